// The battle effect descriptions: one sectioned text file per effect in the
// installation's "Effects" folder, loaded once at start-up into
// BattleEffectTable. Spells name their effect; the loader gives each spell
// the index of its effect, and the sound library finds each effect's sound
// through the table. The rest of the loading, the battle's own, is in
// Duskmarch_Battle_EffectsTable_Private.h.
#pragma once

#include <string>

#include "scenes/arena/Arena_Personages.h"

// Builds BattleEffectTable from GameFolder + "Effects\" and gives the spells
// their effect index; the start-up loader's step, after the game tables.
void LoadBattleEffects();
