// The battle effect descriptions: one sectioned text file per effect in the
// installation's "Effects" folder, loaded once at start-up into
// BattleEffectTable. Spells name their effect; the loader gives each spell
// the index of its effect, and the sound library finds each effect's sound
// through the table.
#pragma once

#include <string>

#include "scenes/arena/Arena_Personages.h"

// Builds BattleEffectTable from GameFolder + "Effects\" and gives the spells
// their effect index; the start-up loader's step, after the game tables.
void LoadBattleEffects();
// The same from a given folder (ending in "\"). Without a renderer the
// descriptions are read but no mesh is made (every part's mesh stays -1).
void LoadBattleEffectsFrom(const std::string& folder);
// Each spell that names an effect takes the index of the last effect of that
// name; a spell whose effect is missing keeps -1.
void ApplySpellEffectIndexes();
