// The camp screen's rules that stand apart from its window: the arena
// camera on the selected model, the four bands of the blurred map around
// the camp's frame, and the lance test of the take-horse box.
//
// Threads: main thread only.
#pragma once

#include <array>
#include <cstdint>

// One opaque quad of the backdrop: its place in GUI pixels and its texture
// coordinates on the "BLUR" target.
struct TBackdropQuad {
    float X = 0;
    float Y = 0;
    float Width = 0;
    float Height = 0;
    float U0 = 0;
    float V0 = 0;
    float U1 = 0;
    float V1 = 0;
};
// The camp's inner area the bands leave open.
inline constexpr float TentInnerWidth = 1380;
inline constexpr float TentInnerHeight = 1030;

// The top, left, right and bottom bands over a GUI space of guiWidth x
// guiHeight around the centred inner area; v is scaled by the screen's
// height over its width, as the blur target is square.
std::array<TBackdropQuad, 4> TentBackdropBands(float guiWidth, float guiHeight, float screenWidth, float screenHeight);

// The arena camera on a mounted or standing model (the scene record), then
// the camera brought up to date when the arena exists.
void SetTentCamera(bool mounted);

// The personage of that army slot carries a lance (its weapon bonus).
bool HasLanceEquipped(int32_t army, int32_t slot);

// For army slots 2..12 the unit tree holding the slot's unit type, a new
// tree appended for a chain none holds yet; -1 for the hero's slot and free
// slots. Index 0 of the array is unused.
class TGUI_GraphicWindow;
void AssignUnitTrees(int32_t army, int32_t unitTreeOfSlot[13], TGUI_GraphicWindow* window);
