// The building window's tabs: which a building offers, the first one, the
// switch between them, the Trade fill and the per-frame drawing.
#include "screens/party/Duskmarch_Building.h"
#include "screens/party/Duskmarch_BuildingState.h"
#include "screens/party/Duskmarch_Building_EncountersTab.h"
#include "screens/party/Duskmarch_Building_HireTab.h"
#include "screens/map/events/Duskmarch_Event.h"
#include "model/story/StoryEvents.h"

#include "model/world/Prices.h"
#include "model/world/World_Access.h"
#include "model/world/World_Economy.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "screens/kit/Duskmarch_SharedTables.h"
#include "screens/kit/Duskmarch_Base.h"

namespace {

// Indexed by tab number, so the order must match the Tab constants. Tab numbers start at 1, and
// slot 0 only fills the gap.
const char* const TabButtons[BuildingTabCount + 1] = {"", "b_Enc", "b_Hire", "b_Trade", "b_Actions", "b_Garrison"};

void SetVar(const std::string& name, int32_t value)
{
    if (BuildingState.Window != nullptr)
        BuildingState.Window->SetVariableInt(name, value, true);
}

// The range test runs before the array is read, so a tab number outside 1..BuildingTabCount counts
// as not offered.
bool Offered(int32_t tab, const bool offered[])
{
    return tab >= 1 && tab <= BuildingTabCount && offered[tab];
}

void HideListCells(TInventoryList& list)
{
    for (auto& cell : list.Cells)
        cell->Hide();
    list.Hide();
}

// Fills both item lists for the Trade tab. The window is arranged first because
// ShowBuildingItemList reads each list's rectangle from the window's variables. The cells are laid
// out and the clicks bound only after both lists hold their items.
void TradeFill()
{
    const int32_t b = BuildingState.OpenBuilding;
    SetVar("Trade.vis", 1);
    ArrangeBuildingWindow();
    BuildingState.ArmyItems.Fill(PlayerArmy);
    // The Hire tab shows the same cells plain; here they sell.
    BuildingState.ArmyItems.SetPlainCells(false);
    BuildingState.ArmyItems.Category = 0;
    BuildingState.ArmyItems.ShowCategory(1);
    ShowBuildingItemList(BuildingState.ArmyItems, "_Army_Items");
    BuildingState.MarketItems.Fill(b);
    BuildingState.MarketItems.Category = 0;
    BuildingState.MarketItems.ShowCategory(1);
    ShowBuildingItemList(BuildingState.MarketItems, "_Market_Items");
    RefreshTradeFlags();
    BuildingState.ArmyItems.LayoutCells(true);
    BuildingState.MarketItems.LayoutCells(true);
    BindTradeClicks();
}

} // namespace

// The list's place comes from four window variables built from the name, for example
// "_Army_Items.X" and "_Army_Items.Width". Without a window the list is left as it is.
void ShowBuildingItemList(TInventoryList& list, const std::string& name)
{
    if (BuildingState.Window == nullptr)
        return;
    const TGUI_GraphicWindow& w = *BuildingState.Window;
    list.Show(w.GetValue(name + ".X"), w.GetValue(name + ".Y"), w.GetValue(name + ".Width"),
              w.GetValue(name + ".Height"));
}

// Encounters win for every building type; after that each group of types has its own order of
// preference. Garrison is a choice only for the castle and church group, so a Village that offers
// nothing but Garrison gets TabNone. A type outside the listed cases also gets TabNone unless
// Encounters is offered.
int32_t ChooseFirstBuildingTab(uint8_t type, const bool offered[BuildingTabCount + 1], bool hireWithStock)
{
    if (Offered(TabEncounters, offered))
        return TabEncounters;
    const auto first = [&](std::initializer_list<int32_t> order) {
        for (int32_t tab : order)
            if (Offered(tab, offered))
                return tab;
        // The cast gives both returns of the lambda the type int32_t, which its deduced return
        // type requires.
        return static_cast<int32_t>(TabNone);
    };
    switch (static_cast<TBuildingType>(type)) {
    case TBuildingType::Castle:
    case TBuildingType::Fort:
    case TBuildingType::Monastery:
    case TBuildingType::Church:
    case TBuildingType::Chapel:
        return first({TabHire, TabActions, TabTrade, TabGarrison});
    case TBuildingType::Village:
    case TBuildingType::Farm:
    case TBuildingType::Tavern:
    case TBuildingType::House:
        if (Offered(TabActions, offered))
            return TabActions;
        // Here Hire also needs stock. A Tavern offering Hire and Trade opens on Hire when
        // hireWithStock is true and on Trade when it is false.
        if (Offered(TabHire, offered) && hireWithStock)
            return TabHire;
        return first({TabTrade});
    case TBuildingType::Port:
    case TBuildingType::Ruin:
    case TBuildingType::Cementry:
    case TBuildingType::Altar:
    case TBuildingType::Camp:
        return first({TabActions, TabHire, TabTrade});
    case TBuildingType::Town:
    case TBuildingType::Market:
        return first({TabTrade, TabHire, TabActions});
    default:
        return TabNone;
    }
}

bool BuildingGarrisonAllowed(int32_t building)
{
    // The index must be checked before MapBuildings and GameBuildings are read with it.
    if (!IsWorldBuilding(building))
        return false;
    const TMapBuilding& record = MapBuildings[building];
    return GameBuildings[static_cast<size_t>(building)].OwnerArmy == PlayerArmy && record.HasGarrison != 0 &&
           record.ServiceE == 0;
}

// Works out which tabs the building of the player's army offers, passes that to the folder
// variables and the tab buttons, then opens the preferred tab as if its button had been pressed.
void UpdateBuildingTabs()
{
    // A set flag uses up this one call: it is cleared and nothing else happens, so the call after
    // it does the full update again.
    if (BuildingState.TabsReentry) {
        BuildingState.TabsReentry = false;
        return;
    }
    const int32_t b = GameArmies[PlayerArmy].Building;
    if (!IsWorldBuilding(b) || BuildingState.Window == nullptr)
        return;
    const TMapBuilding& record = MapBuildings[b];
    const TGameBuilding& state = GameBuildings[static_cast<size_t>(b)];
    bool offered[BuildingTabCount + 1] = {};
    offered[TabEncounters] = !BuildingState.ArmiesInBuilding.empty() || !ActionEvents.empty();
    // This count feeds both the Hire offer below and the choice of the first tab.
    const int32_t withStock = CountPlayerHireSlots(false);
    offered[TabHire] = record.HasHire != 0 && state.HireOpen != 0 && withStock > 0 && CountOpenHireSlots(b, PlayerArmy) > 0;
    offered[TabTrade] = record.HasShop != 0 && state.ShopOpen != 0;
    // One shared bit with the mask is enough to offer Actions. A service value of 0x0002 gives the
    // tab, while 0x0004 alone shares no bit and does not.
    offered[TabActions] = (static_cast<uint16_t>(GetBuildingServices(b, PlayerArmy)) & 0x401B) != 0;
    const int32_t garrison = GetGarrisonArmyIndex(b);
    // The garrison index is tested against both ends of GameArmies before the last condition reads
    // the army, so the order of these conditions matters.
    offered[TabGarrison] = BuildingGarrisonAllowed(b) && record.ServiceF == 0 && garrison >= 0 &&
                           static_cast<size_t>(garrison) < GameArmies.size() &&
                           GameArmies[static_cast<size_t>(garrison)].Active != 0;
    SetVar("Folder_Hire.vis", offered[TabHire] ? 1 : 0);
    SetVar("Folder_Enc.vis", offered[TabEncounters] ? 1 : 0);
    SetVar("Folder_Trade.vis", offered[TabTrade] ? 1 : 0);
    SetVar("Folder_Actions.vis", offered[TabActions] ? 1 : 0);
    SetVar("Folder_Garrison.vis", offered[TabGarrison] ? 1 : 0);
    for (int32_t t = 1; t <= BuildingTabCount; t++)
        if (TGUI_Object* button = FindBuildingObject(TabButtons[t]))
            button->Enabled = offered[t] ? 1 : 0;
    ArrangeBuildingWindow();
    const int32_t tab = ChooseFirstBuildingTab(record.BuildingType, offered, withStock > 0);
    if (tab != TabNone) {
        // The press shows the tab named by the button's Tag, so that Tag has to equal the button's
        // index in TabButtons.
        PressBuildingTab(FindBuildingObject(TabButtons[tab]));
        BuildingState.CurrentTab = tab;
    } else {
        BuildingScreen_ShowTab(TabNone);
    }
    // Any result but Hire, TabNone included, makes the next call of this function return early.
    BuildingState.TabsReentry = tab != TabHire;
}

// Releases every tab button before holding the pressed one, so at most one stays held. A null
// button only releases them.
void BuildingTabPress(TGUI_Object* button)
{
    for (int32_t t = 1; t <= BuildingTabCount; t++)
        if (auto* tab = dynamic_cast<TGUI_Button*>(FindBuildingObject(TabButtons[t])))
            tab->ClearHeld();
    if (button == nullptr)
        return;
    BuildingScreen_ShowTab(button->Tag);
    if (auto* tab = dynamic_cast<TGUI_Button*>(button))
        tab->SetHeld();
}

// Presses a tab from code: the button is made visible and its enter time set to the frame time,
// then it takes the same path as a click.
void PressBuildingTab(TGUI_Object* button)
{
    if (button == nullptr)
        return;
    button->Visible = 1;
    button->EnterTime = GetFrameTime(false);
    BuildingTabPress(button);
}

// Goes by CurrentTab, so it must run while that still names the tab being left. Trade writes back
// both lists, the market's only when OpenBuilding is not 0; Hire writes back just the army's
// items, the other tabs nothing.
void StoreBuildingLists()
{
    if (BuildingState.CurrentTab == TabTrade) {
        BuildingState.ArmyItems.Store(PlayerArmy);
        if (BuildingState.OpenBuilding != 0)
            BuildingState.MarketItems.Store(BuildingState.OpenBuilding);
    } else if (BuildingState.CurrentTab == TabHire) {
        BuildingState.ArmyItems.Store(PlayerArmy);
    }
}

void SetEquipmentCellsEnabled(bool enabled)
{
    for (TInventoryCell& cell : BuildingState.EquipmentCells) {
        if (enabled) {
            cell.Shown = 1;
            cell.Enable();
        } else {
            cell.Disable();
        }
    }
}

// Switches tabs in three steps: everything any tab shows is hidden and the edited lists are
// stored, the chosen tab sets its panels and fills itself, then the settings common to all tabs
// are applied. An unknown number, like TabNone, leaves the window with no tab content.
void BuildingScreen_ShowTab(int32_t tab)
{
    if (BuildingState.Window == nullptr)
        return;
    for (const char* name : {"Enc.vis", "Hire.vis", "Hire.count", "Trade.vis", "Actions.vis", "Garrison.vis"})
        SetVar(name, 0);
    HideListCells(BuildingState.ArmyItems);
    HideListCells(BuildingState.MarketItems);
    for (int32_t n = 1; n <= ActionRowCount; n++) {
        SetVar("Actions" + std::to_string(n) + ".vis", 0);
        SetVar("Actions" + std::to_string(n) + ".Enable", 0);
    }
    HideHireCards();
    HideEncounterRows();
    // CurrentTab is still the old tab here. Storing has to come before the switch below, because
    // TradeFill fills ArmyItems afresh from the army.
    StoreBuildingLists();
    TGUI_Object* hireArea = FindBuildingObject("AllHireObject");
    switch (tab) {
    case TabEncounters:
        BuildingState.ArmyPanel.SetEnabled(false);
        ShowGarrisonPanel(false);
        SetEquipmentCellsEnabled(false);
        if (hireArea != nullptr)
            hireArea->Enabled = 0;
        // The list is rebuilt for the open building each time the tab is shown; UpdateBuildingTabs
        // tests the same list to decide whether Encounters is offered.
        BuildingState.ArmiesInBuilding.clear();
        ListBuildingArmyEvents(BuildingState.OpenBuilding, BuildingState.ArmiesInBuilding);
        SetVar("Enc.vis", 1);
        ArrangeBuildingWindow();
        if (auto* bar = dynamic_cast<TGUI_ScrollBar*>(FindBuildingObject("sb_eBar")))
            bar->SetPosition(0);
        BuildingState.CurrentTab = TabEncounters;
        FillBuildingEncounterList();
        break;
    case TabHire:
        BuildingState.ArmyPanel.SetEnabled(true);
        ShowGarrisonPanel(false);
        SetEquipmentCellsEnabled(false);
        if (hireArea != nullptr)
            hireArea->Enabled = 1;
        // Set before the fill, so code called from it already finds the new tab in CurrentTab.
        BuildingState.CurrentTab = TabHire;
        FillHireTab();
        break;
    case TabTrade:
        BuildingState.ArmyPanel.SetEnabled(true);
        ShowGarrisonPanel(false);
        SetEquipmentCellsEnabled(true);
        if (hireArea != nullptr)
            hireArea->Enabled = 0;
        BuildingState.CurrentTab = TabTrade;
        TradeFill();
        break;
    case TabActions:
        BuildingState.ArmyPanel.SetEnabled(true);
        ShowGarrisonPanel(true);
        SetEquipmentCellsEnabled(false);
        if (hireArea != nullptr)
            hireArea->Enabled = 0;
        SetVar("Actions.vis", 1);
        BuildingState.CurrentTab = TabActions;
        FillActionsTab();
        break;
    case TabGarrison:
        BuildingState.ArmyPanel.SetEnabled(true);
        ShowGarrisonPanel(true);
        SetEquipmentCellsEnabled(false);
        if (hireArea != nullptr)
            hireArea->Enabled = 0;
        ArrangeBuildingWindow();
        break;
    default:
        BuildingState.ArmyPanel.SetEnabled(false);
        ShowGarrisonPanel(false);
        SetEquipmentCellsEnabled(false);
        ArrangeBuildingWindow();
        break;
    }
    // The Actions tab is left out because FillActionsTab has just set up its rows.
    if (tab != TabActions)
        for (int32_t n = 1; n <= ActionRowCount; n++)
            if (TGUI_Object* list = FindBuildingObject("Building_SL_Actions[" + std::to_string(n) + "]")) {
                list->Visible = 0;
                list->Enabled = 0;
            }
    // This can only switch the Hire button off. A button that UpdateBuildingTabs disabled stays
    // disabled, and an enabled one is tested again with the other form of the slot count.
    if (TGUI_Object* hire = FindBuildingObject("b_Hire"); hire != nullptr && hire->Enabled != 0)
        hire->Enabled = CountPlayerHireSlots(true) > 0 ? 1 : 0;
    // With no garrison slot selected (a negative index) the drop target takes no input.
    if (BuildingState.GarrisonPanel.SelectedSlot < 0 && BuildingState.GarrisonPanel.DropTarget != nullptr)
        BuildingState.GarrisonPanel.DropTarget->Enabled = 0;
    // The Garrison and default branches have not set CurrentTab themselves, so this line does it
    // for them.
    BuildingState.CurrentTab = tab;
    PlaceResourcePanelForBuilding();
    ShowBuildingGold();
}

// Draws the current tab's content first and the army and garrison panels after it.
void DrawBuildingTab()
{
    if (BuildingState.Window == nullptr)
        return;
    switch (BuildingState.CurrentTab) {
    case TabTrade:
        // The click handlers belong to particular cells, so a list whose cell count differs from
        // the bound one is bound again before drawing. With 20 cells bound and 21 present, for
        // instance, BindTradeClicks runs.
        if (static_cast<int32_t>(BuildingState.ArmyItems.Cells.size()) != BuildingState.TradeBoundCells[0] ||
            static_cast<int32_t>(BuildingState.MarketItems.Cells.size()) != BuildingState.TradeBoundCells[1])
            BindTradeClicks();
        BuildingState.ArmyItems.Draw();
        BuildingState.MarketItems.Draw();
        for (TInventoryCell& cell : BuildingState.EquipmentCells)
            if (cell.Object != nullptr && cell.Object->Enabled != 0)
                cell.Draw();
        break;
    case TabEncounters:
        // The encounter list is not drawn while a story event window is up.
        if (!StoryEventWindowShown())
            DrawEncounterList();
        break;
    case TabHire:
        DrawHireTab();
        for (TInventoryCell& cell : BuildingState.EquipmentCells)
            if (cell.Object != nullptr && cell.Object->Enabled != 0)
                cell.Draw();
        break;
    default:
        break;
    }
    // Encounters is the one tab without these panels; even TabNone draws the army panel. The
    // garrison panel follows the window variable, not the tab number, so it can appear on Actions
    // as well.
    if (BuildingState.CurrentTab != TabEncounters) {
        BuildingState.ArmyPanel.Draw();
        if (BuildingState.Window->GetValue("Garrison.vis") == 1)
            BuildingState.GarrisonPanel.Draw();
    }
}
