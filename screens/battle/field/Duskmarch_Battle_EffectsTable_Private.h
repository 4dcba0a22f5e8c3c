// Duskmarch_Battle_EffectsTable_Private: the effect table's loading from a
// given folder and the spells' effect indexes, for the battle group's files and
// its tests. The start-up loader's step is in Duskmarch_Battle_EffectsTable.h.
#pragma once

#include <string>

#include "scenes/arena/Arena_Personages.h"
#include "screens/battle/field/Duskmarch_Battle_EffectsTable.h"

// The same from a given folder (ending in "\"). Without a renderer the
// descriptions are read but no mesh is made (every part's mesh stays -1).
void LoadBattleEffectsFrom(const std::string& folder);
// Each spell that names an effect takes the index of the last effect of that
// name; a spell whose effect is missing keeps -1.
void ApplySpellEffectIndexes();
