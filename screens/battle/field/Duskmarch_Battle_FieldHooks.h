// The field's side of the HUD: how the HUD's markers reach the field's
// instances and how its bars find their place on the screen
// (InstallBattleFieldHooks of screens/battle/Duskmarch_BattleWiring.cpp puts
// them into the HUD's and the input's records). What only the battle's own
// files use is in Duskmarch_Battle_FieldHooks_Private.h.
#pragma once

#include <cstdint>

#include "battle/rules/Battle_Field.h"
#include "engine/QX9_Math.h"
#include "screens/battle/hud/Duskmarch_Battle_Hud.h"

// Where the arena camera shows a point of the arena: across and down the
// screen (0..1 each) and its depth; false behind the camera.
bool ProjectArenaToScreen(const TVec3& at, float& sx, float& sy, float& depth);
