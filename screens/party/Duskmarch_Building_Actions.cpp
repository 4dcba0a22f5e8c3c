// The building window's Actions tab (treatment, servage, the coffers) and
// its garrison panel.
#include "screens/party/Duskmarch_Building.h"
#include "screens/party/Duskmarch_BuildingState.h"

#include "model/ai/AIMain_Buildings.h"
#include "model/tables/BonusType.h"
#include "model/Support.h"
#include "model/tables/Global.h"
#include "model/world/Army_Formation.h"
#include "model/world/Prices.h"
#include "model/world/World_Access.h"
#include "model/save/SavedGame.h"
#include "model/world/World_Economy.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/kit/Duskmarch_SharedTables.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/panels/Duskmarch_PersPanels.h"


namespace {

constexpr uint32_t OpaqueBlack = 0xFF000000;
constexpr uint32_t OpaqueRed = 0xFFFF0000;
constexpr uint8_t AlignLeft = 1;
constexpr uint8_t AlignCentre = 2;

// Gives nullptr both when the window has no object of that name and when the object is not a
// string list, so callers test the result before use.
TGUI_StringList* Row(int32_t n)
{
    return dynamic_cast<TGUI_StringList*>(FindBuildingObject("Building_SL_Actions[" + std::to_string(n) + "]"));
}

TGUI_Object* Button(int32_t n)
{
    return FindBuildingObject("b_acAction" + std::to_string(n));
}

std::u16string ActionText(const std::string& key)
{
    return InterfaceTexts()(key);
}

// Widening char by char is enough here because std::to_string yields only ASCII digits and a minus
// sign.
std::u16string ActionNumber(int64_t value)
{
    const std::string s = std::to_string(value);
    return std::u16string(s.begin(), s.end());
}

// Appends one line to row n's text list. The font slot must lie in 1..FontSlotCount and hold a
// font that is not negative. Otherwise, or when the row has no list, nothing is added and the row
// stays as it was.
void Line(int32_t n, const std::u16string& text, int32_t fontSlot, uint8_t align, uint32_t colour)
{
    TGUI_StringList* list = Row(n);
    if (list == nullptr)
        return;
    const int32_t font = fontSlot >= 1 && fontSlot <= FontSlotCount ? FontSlots[fontSlot] : -1;
    if (font < 0)
        return;
    list->Add_Item(text, font, font, align, false, colour, -1000);
}

void Title(int32_t n, const char* title, const char* line)
{
    Line(n, ActionText(title), 27, AlignCentre, OpaqueBlack);
    Line(n, ActionText(line), 27, AlignCentre, OpaqueBlack);
}

// Puts an empty line and then the text in red under whatever the row already holds, so it has to
// run after Title for the reason to stand below the offer.
void Note(int32_t n, const char* key)
{
    std::u16string text = ActionText(key);
    for (int i = 0; i < 5; i++)
        text += u"\t ";
    Line(n, u"", 25, AlignCentre, OpaqueRed);
    Line(n, text, 25, AlignCentre, OpaqueRed);
}

void Cost(int32_t n, const std::u16string& text)
{
    if (BuildingState.Window != nullptr)
        SetWindowLabelText(*BuildingState.Window, "c_acActionCost" + std::to_string(n), text);
}

// Row states: shown and enabled, or shown with the button disabled.
void ShowRow(int32_t n, bool buttonEnabled)
{
    // Uses the window without a test, so callers must have made sure it exists, as FillActionsTab
    // does at its start. The ".Enable" variable set below is more than display state: the last
    // loop of FillActionsTab reads it back to decide whether the button may be pressed.
    BuildingState.Window->SetVariableInt("Actions" + std::to_string(n) + ".vis", 1, true);
    BuildingState.Window->SetVariableInt("Actions" + std::to_string(n) + ".Enable", buttonEnabled ? 1 : 0, true);
    if (TGUI_StringList* list = Row(n)) {
        list->Visible = 1;
        list->Enabled = 1;
    }
    if (TGUI_Object* button = Button(n)) {
        button->Visible = 1;
        button->Enabled = buttonEnabled ? 1 : 0;
    }
}

// Returns the index of the new action. The fill stores it in the row button's Tag, and
// ActionButtonClick uses that Tag to find the action again, so the list may only change together
// with the buttons.
int32_t Add(TBuildingAction action)
{
    BuildingState.Actions.push_back(action);
    return static_cast<int32_t>(BuildingState.Actions.size()) - 1;
}

int32_t Gold()
{
    return GameArmies[PlayerArmy].Gold;
}

int32_t TaxMultiplier()
{
    return BonusValue(tFeudal);
}

} // namespace

// Rebuilds the whole tab from the present state of the world: it hides and empties all rows, drops
// the old actions, then asks for the building's services and fills rows 1 to 3 from the service
// flags. It can be called again at any time, as ActionButtonClick does after each action it
// carries out.
void FillActionsTab()
{
    if (BuildingState.Window == nullptr)
        return;
    EnsurePanelSelection();
    for (int32_t n = 1; n <= ActionRowCount; n++) {
        BuildingState.Window->SetVariableInt("Actions" + std::to_string(n) + ".vis", 0, true);
        BuildingState.Window->SetVariableInt("Actions" + std::to_string(n) + ".Enable", 0, true);
        if (TGUI_StringList* list = Row(n)) {
            list->Clear();
            list->Width = 260;
            list->SetHeight(90);
            list->Visible = 0;
            list->Enabled = 0;
        }
        if (TGUI_Object* button = Button(n)) {
            button->Tag = n;
            button->Visible = 0;
            button->Enabled = 0;
        }
    }
    // Cleared before the early return below, so a fill while another tab is shown leaves no
    // actions, and ActionButtonClick then turns down every Tag.
    BuildingState.Actions.clear();
    if (BuildingState.Window->GetValue("Actions.vis") != 1 ||
        (BuildingState.CurrentTab != TabNone && BuildingState.CurrentTab != TabActions))
        return;
    const int32_t b = GameArmies[PlayerArmy].Building;
    // The flags are tested one by one rather than as alternatives, since a building may offer
    // several services in the same visit.
    const uint16_t services = static_cast<uint16_t>(GetBuildingServices(b, PlayerArmy));

    if ((services & bsHealingNeeded) != 0) {
        // Adds up the price of healing over the occupied slots 1 to 15. HealPriceOnly asks for the
        // price; the click later calls the same function with HealBoth.
        int32_t total = 0;
        const TArmyUnits& units = ArmyUnits[PlayerArmy];
        for (int32_t p = 1; p <= 15; p++)
            if (units[p].UnitType != 0)
                total += GetHealingCost(PlayerArmy, p, HealPriceOnly);
        // Nothing to pay for means there is no treatment to sell: the row shows a red note and its
        // button stays disabled, with no action added.
        if (total <= 0) {
            Line(1, u"", 25, AlignCentre, OpaqueRed);
            std::u16string text = ActionText("BA_NoTreatment");
            for (int i = 0; i < 5; i++)
                text += u"\t ";
            Line(1, text, 25, AlignCentre, OpaqueRed);
            ShowRow(1, false);
        } else {
            // Target is 0 because this action names no single slot; the click walks over the army
            // itself.
            const int32_t index = Add({0, total, ActionTreatAll});
            // The price is shown as a loss, so a total of 250 reads "-250". Widening to 64 bits
            // comes before the minus sign, so the negation cannot overflow.
            Cost(1, ActionNumber(-int64_t{total}));
            Title(1, "BA_Treatment", "BA_Treatment_All");
            // Gold equal to the price is enough. A row the player cannot afford is still shown
            // with its price, but with a red note and a disabled button.
            const bool affordable = Gold() >= total;
            if (!affordable)
                Note(1, "BA_NoMoney");
            ShowRow(1, affordable);
            if (TGUI_Object* button = Button(1))
                button->Tag = index;
        }
        const TArmyPanel& panel = BuildingState.ArmyPanel;
        // SelectedSlot counts the panel's icons, not the army's slots. The icon's own Slot gives
        // the army slot, and a value below 1 means there is nobody under the selection to treat.
        if (panel.SelectedSlot >= 0 && panel.SelectedSlot < PanelIconCount && panel.Icons[panel.SelectedSlot].Slot >= 1) {
            const int32_t slot = panel.Icons[panel.SelectedSlot].Slot;
            const int32_t cost = GetHealingCost(panel.Army, slot, HealPriceOnly);
            // A unit that costs nothing to heal gets no offer, so row 2 stays hidden.
            if (cost >= 1) {
                const int32_t index = Add({slot, cost, ActionTreatOne});
                Cost(2, ActionNumber(-int64_t{cost}));
                Line(2, ActionText("BA_Treatment"), 27, AlignCentre, OpaqueBlack);
                Line(2, ReplaceAll(ActionText("BA_Treatment_One"), u"%%",
                                   PersonageDisplayName(ArmyUnits[static_cast<size_t>(panel.Army)][slot])),
                     27, AlignCentre, OpaqueBlack);
                const bool affordable = Gold() >= cost;
                if (!affordable)
                    Note(2, "BA_NoMoney");
                ShowRow(2, affordable);
                if (TGUI_Object* button = Button(2))
                    button->Tag = index;
            }
        }
    }
    if ((services & bsHealingOffered) != 0) {
        Cost(1, u"0");
        Title(1, "BA_Treatment", "BA_Treatment_All");
        ShowRow(1, false);
        if (TGUI_Object* button = Button(1))
            button->Tag = 0;
    }
    if ((services & bsTaxesDue) != 0) {
        const int32_t index = Add({b, MapBuildings[b].Income * TaxMultiplier(), ActionServage});
        // Shown without a minus sign, unlike the treatment prices, because this gold comes to the
        // player.
        Cost(3, ActionNumber(int64_t{GetBuildingIncome(PlayerArmy, b)} * TaxMultiplier()));
        Title(3, "BA_Servage", "BA_Collect_Servage");
        ShowRow(3, true);
        if (TGUI_Object* button = Button(3))
            button->Tag = index;
    }
    if ((services & bsTaxesLater) != 0) {
        Cost(3, u"0");
        Title(3, "BA_Servage", "BA_Impossible_Collect_Servage");
        // Done by hand instead of through ShowRow, which would show the button greyed out: here
        // the text is visible and the button is hidden altogether.
        if (TGUI_StringList* list = Row(3)) {
            list->Visible = 1;
            list->Enabled = 1;
        }
        if (TGUI_Object* button = Button(3)) {
            button->Visible = 0;
            button->Enabled = 0;
            button->Tag = 0;
        }
        BuildingState.Window->SetVariableInt("Actions3.vis", 1, true);
        BuildingState.Window->SetVariableInt("Actions3.Enable", 0, true);
    }
    if ((services & bsTreasury) != 0) {
        // The coffers use row 3 as well, the row of the servage.
        const int32_t treasury = GameBuildings[static_cast<size_t>(b)].Treasury;
        const int32_t index = Add({b, treasury, ActionCoffers});
        Cost(3, ActionNumber(treasury));
        Title(3, "BA_Coffers", "BA_Take_Coffers");
        ShowRow(3, true);
        if (TGUI_Object* button = Button(3))
            button->Tag = index;
    }
    // Has to come before the loop below, which reads the places of the row backgrounds that the
    // arrangement sets. The texts follow them: a background at 40, 200 puts its text at 140, 220.
    ArrangeBuildingWindow();
    for (int32_t n = 1; n <= ActionRowCount; n++) {
        TGUI_StringList* list = Row(n);
        if (list == nullptr || list->Visible == 0)
            continue;
        list->X = BuildingState.Window->GetValue("s_acSubstrate" + std::to_string(n) + ".X") + 100;
        list->Y = BuildingState.Window->GetValue("s_acSubstrate" + std::to_string(n) + ".Y") + 20;
        // The arrangement placed the buttons; the row's state decides them.
        if (TGUI_Object* button = Button(n))
            button->Enabled = BuildingState.Window->GetValue("Actions" + std::to_string(n) + ".Enable") == 1 ? 1 : 0;
    }
}

void ActionButtonClick(TGUI_Object* button)
{
    // Refuses a Tag that is no index into the present action list, which includes every Tag while
    // the list is empty.
    if (button == nullptr || button->Tag < 0 || static_cast<size_t>(button->Tag) >= BuildingState.Actions.size())
        return;
    const TBuildingAction action = BuildingState.Actions[static_cast<size_t>(button->Tag)];
    switch (action.Kind) {
    case ActionTreatOne:
        GetHealingCost(PlayerArmy, action.Target, HealBoth);
        break;
    case ActionTreatAll:
        for (int32_t p = 1; p <= 15; p++)
            if (ArmyUnits[PlayerArmy][p].UnitType != 0)
                GetHealingCost(PlayerArmy, p, HealBoth);
        break;
    case ActionServage:
        CollectTaxes(PlayerArmy, action.Target);
        break;
    case ActionCoffers:
        CollectTreasury(PlayerArmy, action.Target);
        break;
    default:
        return;
    }
    // Both refreshes come after the action, because it can change the gold and with it which rows
    // are offered and affordable. An unknown kind returns above and refreshes nothing.
    UpdateResourcePanel();
    FillActionsTab();
}

void ShowGarrisonPanel(bool show)
{
    // Falls back to the building the player's army stands in while no building is recorded as
    // open.
    const int32_t b = BuildingState.OpenBuilding != 0 ? BuildingState.OpenBuilding : GameArmies[PlayerArmy].Building;
    // A request to show the panel where the garrison is not allowed falls through to the hiding
    // below, so a panel left over from an earlier state goes away too.
    if (show && BuildingGarrisonAllowed(b) && BuildingState.Window != nullptr) {
        BuildingState.Window->SetVariableInt("Garrison.vis", 1, true);
        const int32_t garrison = GetGarrisonArmyIndex(b);
        // The formation is validated before the panel takes the army, so the panel is set up from
        // the checked slots.
        ValidateFormation(garrison);
        BuildingState.GarrisonPanel.SetArmy(garrison);
        BuildingState.GarrisonPanel.SetEnabled(true);
        return;
    }
    if (BuildingState.Window != nullptr)
        BuildingState.Window->SetVariableInt("Garrison.vis", 0, true);
    BuildingState.GarrisonPanel.SetEnabled(false);
}
