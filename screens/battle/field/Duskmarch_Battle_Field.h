// The battle field as the other groups see it: where a battle position
// stands in the arena, the personages' models and views, and whether the
// loader has built the field. The pick ids, the field view's build and the
// idle behaviour are the battle's own: Duskmarch_Battle_Field_Private.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/QX9_Math.h"
#include "scenes/arena/Arena_Personages.h"

// ---------------------------------------------------------------------------
// The field view the battle loader builds: one model and one view per
// personage (the arena's two model and mark lists, element slot - 1), the
// 30 cells with their sub-hexes, and the idle behaviour of standing models.

// The arena point of a battle position (the field's frame turned into the
// arena's: x along the arena's z, shifted by one cell's offset).
TVec3 ArenaPointOfBattle(float x, float y, float z);

// The model list and the view list of a side (1 or 2).
std::vector<TPersRenderAnimationData>& BattleModels(int32_t side);
std::vector<TPersFieldView>& BattleViews(int32_t side);
// The loader has built the field: the bars and the picking wait for it.
bool BattleFieldReady();
