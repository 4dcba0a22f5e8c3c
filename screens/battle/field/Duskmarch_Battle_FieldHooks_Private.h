// Duskmarch_Battle_FieldHooks_Private: the field's side of the HUD that only
// the battle group's files and its tests use: a marker onto its instances, a
// point of the HUD's frame projected, the direction arrow. The face to the
// other groups is Duskmarch_Battle_FieldHooks.h.
#pragma once

#include <cstdint>

#include "battle/rules/Battle_Field.h"
#include "engine/QX9_Math.h"
#include "screens/battle/field/Duskmarch_Battle_FieldHooks.h"
#include "screens/battle/hud/Duskmarch_Battle_Hud_Private.h"

// A personage's marker onto its field view: the border and shadow instances
// turned, placed and shown (textured when asked), its sub-hex rings with it.
void ApplyFieldMarker(int32_t side, int32_t slot, const TFieldMarker& marker, bool textured);
// Where a point of the HUD's frame shows on the screen, once the field is built.
bool ProjectFieldPoint(const float point[3], float& sx, float& sy, float& depth);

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
