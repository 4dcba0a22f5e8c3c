// The camp screen: the window in which the player looks after the hero's
// army away from any building. Each personage stands as a model in the tent
// arena; the army panel selects one, the bag and the 18 equipment cells
// dress it, the take-horse box switches a lance bearer's weapon set, and
// the tree tab spends its level-ups. The rules that stand apart from the
// window (the backdrop bands, the camera, the lance test) come first.
//
// Threads: main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/world/World_Tables.h"
#include "screens/Duskmarch_ScreenInterfaces.h"
#include "screens/kit/panels/Duskmarch_ArmyPanel.h"
#include "screens/kit/Duskmarch_Inventory.h"
#include "screens/kit/panels/Duskmarch_PersPanels.h"

class TGUI_Object;
class TGUI_Window;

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
// The texels of a targetWidth x targetHeight "BLUR" target that the bands
// read, with two of room round each band (the linear filter reads one past
// where a band's texture coordinates end), cut to the target: rectangles
// that do not overlap. The blur draws those alone.
std::vector<TRect> TentBackdropTexels(const std::array<TBackdropQuad, 4>& bands, int32_t targetWidth,
                                      int32_t targetHeight);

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

// ---------------------------------------------------------------------------
// The window

inline constexpr int32_t TentCellCount = 18;
// The cells of the right hand and of the pike (0-based), swapped for a
// lance bearer on horseback.
inline constexpr int32_t TentRightHandCell = 5;
inline constexpr int32_t TentPikeCell = 13;


void TentScreen_Create();
// The camp's window made from "Tent.ini" by the screen pattern's first steps
// for its layout values alone, while the camp has not built it (the
// building's equipment cells stand where the camp's do).
void CreateTentLayoutWindow();
// Frees the window CreateTentLayoutWindow made (none: nothing).
void FreeTentLayoutWindow();
// The map's camp button.
void TentScreen_Open(TGUI_Object* sender);
void TentScreen_WindowHandler(int32_t state, TGUI_Window* window);
// "b_Exit" and Esc.
void TentScreen_Close(TGUI_Object* sender);
// The window and what it made, freed (the program's end, tests).
void TentScreen_Free();

// One frame's drawing of the window: the backdrop, the window, the info
// and army panels, the bag, the shown trees and the cells.
void DrawTentWindow(TGUI_Window& window);

// Shows the personage of army-panel icon n (0..11).
void SelectTentSlot(int32_t n);
// Re-dresses the model of icon n after item changed; with refill the cells
// are filled again.
void RefreshTentPersonageModel(int32_t n, int32_t item, bool refill);
// The army slot of the selected icon, 0 none.
int32_t TentSelectedSlot();
// What a level-up taken in the upgrade trees does to the camp: the items it
// took off go to the bag; the hero's tree tab is shown again with its info
// panel; a unit's icon shows its new portrait and its model is loaded again.
void TentAddToBag(const std::vector<int32_t>& items);
void ShowTentHeroTab(int32_t slot);
void TentUnitUpgraded(int32_t slot);

void HoldTentTabButton(TGUI_Object* button);
void TentTabClick(TGUI_Object* button);
// k > 0 opens the tree tab for army slot k, k < 0 the equipment tab for
// slot -k.
void ShowTentTab(int32_t k);
void TreeButtonEnter(TGUI_Object* button);

bool SwitchTentWeaponSet(int32_t army, int32_t slot, int32_t direction);
void TakeHorseClick(TGUI_Object* box);
void SwapPikeCell(bool lance);
