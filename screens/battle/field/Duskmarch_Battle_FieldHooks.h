// The field's side of the HUD and the input: how the HUD's markers reach the
// field's instances, how its bars find their place on the screen, and the
// input's direction arrow; both call them directly.
#pragma once

#include <cstdint>

#include "battle/rules/Battle_Field.h"
#include "engine/QX9_Math.h"
#include "screens/battle/hud/Duskmarch_Battle_Hud.h"

// A personage's marker onto its field view: the border and shadow instances
// turned, placed and shown (textured when asked), its sub-hex rings with it.
void ApplyFieldMarker(int32_t side, int32_t slot, const TFieldMarker& marker, bool textured);
// Where a point of the HUD's frame shows on the screen, once the field is built.
bool ProjectFieldPoint(const float point[3], float& sx, float& sy, float& depth);

// Where the arena camera shows a point of the arena: across and down the
// screen (0..1 each) and its depth; false behind the camera.
bool ProjectArenaToScreen(const TVec3& at, float& sx, float& sy, float& depth);

// The arrow that shows from which cell a melee strike comes: one arena
// instance per battle, hidden until the cursor rests on an enemy.
extern int32_t DirectionArrow;
// Adds the arrow to the battle's field (hidden); the field's builder calls
// it once the cells are in place.
void AddDirectionArrow();
// The arrow's turn about the arena's vertical axis for an approach angle:
// the angle is the bearing of the approach cell seen from the target (0
// along the battle's rows, positive toward higher columns), and the arrow,
// which points along the arena's x, must point back from that cell at the
// target in the arena's frame, where the ground axes are exchanged.
float DirectionArrowTurn(float angle);
// Shows the arrow on the approach cell turned toward the target, or hides it.
void PlaceDirectionArrow(bool shown, float angle, THexCell cell);
