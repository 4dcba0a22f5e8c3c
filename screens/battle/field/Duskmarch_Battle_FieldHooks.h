// The field's side of the HUD and the input: how the HUD's markers reach the
// field's instances, how its bars find their place on the screen, and the
// input's direction arrow; both call them directly. What only the battle's
// own files use is in Duskmarch_Battle_FieldHooks_Private.h.
#pragma once

#include <cstdint>

#include "battle/rules/Battle_Field.h"
#include "engine/QX9_Math.h"
#include "screens/battle/hud/Duskmarch_Battle_Hud.h"

// Where the arena camera shows a point of the arena: across and down the
// screen (0..1 each) and its depth; false behind the camera.
bool ProjectArenaToScreen(const TVec3& at, float& sx, float& sy, float& depth);
