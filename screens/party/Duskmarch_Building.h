// The building screen: the window the player sees while the army stands in
// a building of the map. It flies the map camera onto the building and
// back, shows the building's picture, name and description over the
// resource labels and the army panel, and offers up to five tabs:
// Encounters, Hire, Trade, Actions and Garrison. This unit holds the window
// itself, its camera flight and its trade; the tab choice, the Actions and
// Garrison tabs are in Duskmarch_Building_Tabs.cpp and _Actions.cpp, the
// Hire and Encounters tabs in Duskmarch_Building_HireTab.h and
// Duskmarch_Building_EncountersTab.h.
//
// Threads: main thread only (the flights render "MAP" from the main thread
// while the map render worker is idle).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/story/StoryEvents.h"
#include "model/world/World_Tables.h"
#include "screens/Duskmarch_MapControl.h"
#include "screens/Duskmarch_ScreenInterfaces.h"
#include "screens/kit/panels/Duskmarch_ArmyPanel.h"
#include "screens/kit/Duskmarch_Inventory.h"

class TGUI_GraphicWindow;
class TGUI_Window;
class TGUI_Object;
class TGUI_StringList;

// ---------------------------------------------------------------------------
// Window state

enum TBuildingTab : int32_t {
    TabNone = 0,
    TabEncounters = 1,
    TabHire = 2,
    TabTrade = 3,
    TabActions = 4,
    TabGarrison = 5,
};
inline constexpr int32_t BuildingTabCount = 5;

// The flight's window states between open and active, and active and close.
inline constexpr int32_t BuildingStateIntro = 1;
inline constexpr int32_t BuildingStateOutro = 2;
inline constexpr int32_t BuildingFlightMs = 1000;

// The two poses of a flight are map camera poses (pose 0 the map view at
// the opening, pose 1 the building view).
using TBuildingCameraPose = TMapCameraPose;

inline constexpr int32_t EquipmentCellCount = 18;

// The building window (nullptr until BuildingScreen_Create made it); its
// state is the building screen's own (Duskmarch_BuildingState.h).
TGUI_GraphicWindow* BuildingWindow();


// ---------------------------------------------------------------------------
// The rules of the flight and the picture, free of the window

// Brings a yaw into (-2 pi, 2 pi) by whole steps of 2 pi.
float NormalizeBuildingYaw(float yaw);
// The two poses of a visit: from the current one to the view of a building
// whose map record turns by `angle` and stands at `position`. The current
// yaw is moved by 2 pi so that it lies within pi of the target yaw.
void ComputeBuildingCameraPoses(const TBuildingCameraPose& current, float angle, const float position[3],
                                TBuildingCameraPose poses[2]);
// The pose at fraction t of the flight: the start before 0, the end after 1.
TBuildingCameraPose InterpolateBuildingPose(const TBuildingCameraPose& from, const TBuildingCameraPose& to, float t);

struct TBuildingPicture {
    std::string Name; // "" keeps the previous picture and music
    uint8_t SubKind = 0;
    uint8_t Tag = 0; // 0 any time, 1 day, 2 night
};
// The picture ("town_night", ...) and the music of a building's type, its
// map model number and variant at a time of day.
TBuildingPicture ChooseBuildingPicture(uint8_t type, int32_t model, int32_t variant, bool day);

// ---------------------------------------------------------------------------
// The window

bool IsBuildingEnterable(int32_t building);
// The window's object of that name, nullptr none.
TGUI_Object* FindBuildingObject(const std::string& name);
void PlayBuildingSound(int32_t sound);
void BuildingScreen_Create();
void BuildingScreen_Open();
void BuildingScreen_WindowHandler(int32_t state, TGUI_Window* window);
void BuildingScreen_Close(TGUI_Object* sender);
void BuildingButtonEnter(TGUI_Object* button);
void AnimateBuildingCamera(const TBuildingCameraPose& from, const TBuildingCameraPose& to, float t);
// The window and its objects freed (the program's end, tests).
void BuildingScreen_Free();

// What the building answers for the map and the story events (installed by
// WirePartyBuilding, screens/party/Duskmarch_PartyWiring.cpp).
// The building window is open (its flight in, active, or under a window of
// its own).
bool EventBuildingShown();
// Another window (the event's) stands over the building window.
bool EventBuildingCovered();
bool EventPlayerInBuilding();
bool EventPlayerInHostileBuilding();
// The building window leaves at its next active frame; marching out, the
// army walks back to the last free cell it stood on.
void EventCloseBuildingLater(bool marchOut);
// A story event's chain ended: back to the encounters tab, or out of the
// building while the map's script queue still holds steps.
void EventBuildingChainEnded(bool queueEmpty);
// The resource panel placed for the building while the building window is
// the top window or the one just below it (under a dialogue of its own).
void RefreshBuildingResourcePanel();

// Trade
void RefreshTradeFlags();
void SellItemToMarket(TGUI_Object* button);
void BuyItemFromMarket(TGUI_Object* button);
void ArmyFilterClick(TGUI_Object* box);
void MarketFilterClick(TGUI_Object* box);
// The trade's steps on a cell of the list (the handlers' work).
bool SellListCell(int32_t index);
bool BuyListCell(int32_t index);
void ShowPersonageEquipment(TInventoryCell* cells, const TPersonage& personage);
void EnsurePanelSelection();
void ArrangeBuildingWindow();
// The shop cells pass clicks over their trade buttons on to the trade; run
// after the lists made new cells (the cell counts bound then).
void BindTradeClicks();
// The gold label while the map screen does not fill the resource labels.
void ShowBuildingGold();
void PlaceResourcePanelForBuilding();

// The 18 equipment cells of a party screen from a personage: items equal to
// the unit type's defaults only in the four small cells, the riding cells
// only for a unit that may ride, and the personage panels of the screen.
void FillEquipmentCells(TInventoryCell* cells, const TPersonage& personage);

// Tabs
// The offer and first tab rule: offered[1..5] by tab number.
int32_t ChooseFirstBuildingTab(uint8_t type, const bool offered[BuildingTabCount + 1], bool hireWithStock);
void UpdateBuildingTabs();
void BuildingTabPress(TGUI_Object* button);
void PressBuildingTab(TGUI_Object* button);
void BuildingScreen_ShowTab(int32_t tab);
void StoreBuildingLists();
// A list shown in the window's rectangle of that name ("_Army_Items",
// "_Market_Items").
void ShowBuildingItemList(TInventoryList& list, const std::string& name);
void SetEquipmentCellsEnabled(bool enabled);
void DrawBuildingTab();

// Actions and garrison
enum TBuildingActionKind : uint8_t {
    ActionTreatOne = 0,
    ActionTreatAll = 1,
    ActionServage = 7,
    ActionCoffers = 8,
};
struct TBuildingAction {
    int32_t Target = 0;
    int32_t Value = 0;
    uint8_t Kind = 0;
};
inline constexpr int32_t ActionRowCount = 7;
void FillActionsTab();
void ActionButtonClick(TGUI_Object* button);
void ShowGarrisonPanel(bool show);
// Whether the building offers its garrison to the player's army.
bool BuildingGarrisonAllowed(int32_t building);

