// The building window's state: one record that Duskmarch_Building.cpp owns,
// read and written by the building screen's own files (its tabs, trade,
// hire and actions) and by tests. Other groups reach the building through
// the functions of Duskmarch_Building.h.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "screens/party/Duskmarch_Building.h"
#include "screens/party/Duskmarch_Building_EncountersTab.h"
#include "screens/party/Duskmarch_Building_HireTab.h"

struct TBuildingState {
    TGUI_GraphicWindow* Window = nullptr;
    // The building the window shows (0 while closed).
    int32_t OpenBuilding = 0;
    // The tab shown (TBuildingTab), 0 none.
    int32_t CurrentTab = 0;
    // The frame time the camera flight in or out started.
    int32_t AnimStart = 0;
    // The flight's two map camera poses (0 the map view, 1 the building's).
    TBuildingCameraPose CameraPoses[2];
    // The window's top left corner in GUI pixels.
    int32_t WinX = 0;
    int32_t WinY = 0;
    TInventoryList ArmyItems;
    TInventoryList MarketItems;
    TInventoryCell EquipmentCells[EquipmentCellCount];
    TArmyPanel ArmyPanel;
    TArmyPanel GarrisonPanel;
    // The player's army at the opening: a change at the close makes the
    // computer armies choose their targets again.
    TArmyUnits ArmySnapshot;
    // The map's hot key held when the window opened.
    bool HotkeyHeld = false;
    // The armies met in the building (the Encounters tab's rows).
    std::vector<TArmyEventEntry> ArmiesInBuilding;
    // The two requests the story-event screen leaves for this window: march
    // out to the target cell, leave.
    bool MoveRequest = false;
    int32_t MoveTargetX = 0;
    int32_t MoveTargetZ = 0;
    bool LeaveRequest = false;
    // The cell counts of the army and market lists when their trade clicks
    // were bound (BindTradeClicks).
    int32_t TradeBoundCells[2] = {};
    // The next tab press comes back to the tab shown (Duskmarch_Building_Tabs.cpp).
    bool TabsReentry = false;
    // The Actions tab's rows (Duskmarch_Building_Actions.cpp).
    std::vector<TBuildingAction> Actions;
    // The Hire tab (Duskmarch_Building_HireTab.cpp): cards 1..9 at [0..8].
    THireUnit HireCards[HireCardCount];
    // The candidate of each hire slot 1..9 as last shown ([0] unused).
    TPersonage HireCandidates[HireCardCount + 1];
    // The refusal codes, the slots bound to the cards and their button flags.
    THireListState HireListState;
    TGUI_ScrollBar* HireScrollBar = nullptr;
    TGUI_Object* HireArea = nullptr;
    int32_t HireScrollRangeValue = 0;
    int32_t HireOfferedCount = 0;
    int32_t HireRowPitch = 150;
    // The Encounters tab's rows (Duskmarch_Building_EncountersTab.cpp). Rows
    // only grow: a fill hides them all and reuses them in order. Their
    // addresses stay (the buttons' numbers index them).
    std::vector<std::unique_ptr<TEncounterEntry>> EncounterEntries;
    // The rows shown by the last fill.
    int32_t EncounterShownRows = 0;
};
extern TBuildingState BuildingState;
