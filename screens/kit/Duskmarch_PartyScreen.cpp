/*
 * Routes calls from the kit to whichever party screen is current, through one pointer that is
 * never null. Setting null or leaving the current screen puts a built-in screen with default
 * records in its place, and a screen with a null record falls back to the same defaults. Callers
 * therefore need no null checks on the records. Selection queries all pass through one check
 * against the army tables before a personage or slot is handed out.
 */
#include "screens/kit/Duskmarch_PartyScreen.h"

#include "model/personage/Personage.h"
#include "model/world/World_Tables.h"
#include "screens/Duskmarch_PlayServices.h"

namespace {

// The forwarding functions below call a context's entries without testing them, so the
// default-built record must have every one callable.
const TPartyContext LeastPartyContext{};
const TArmyPanelHooks LeastArmyPanelHooks{};
const TPartyScreen NoPartyScreen{&LeastPartyContext, &LeastArmyPanelHooks};
const TPartyScreen* CurrentScreen = &NoPartyScreen;

// True only for an army in ArmyUnits and a slot from 1 to ArmySlotCount; slot 0 is therefore free
// to mean no selection in PartySelectedSlot.
bool SelectedArmySlot(int32_t& army, int32_t& slot)
{
    army = -1;
    slot = 0;
    if (!CurrentPartyContext().SelectedPersonage(army, slot))
        return false;
    return army >= 0 && static_cast<size_t>(army) < ArmyUnits.size() && slot >= 1 && slot <= ArmySlotCount;
}

} // namespace

void SetCurrentPartyScreen(const TPartyScreen* screen)
{
    CurrentScreen = screen != nullptr ? screen : &NoPartyScreen;
}

void LeavePartyScreen(const TPartyScreen* screen)
{
    if (CurrentScreen == screen)
        CurrentScreen = &NoPartyScreen;
}

const TPartyScreen* CurrentPartyScreen()
{
    return CurrentScreen;
}

const TPartyContext& CurrentPartyContext()
{
    return CurrentScreen->Context != nullptr ? *CurrentScreen->Context : LeastPartyContext;
}

const TArmyPanelHooks& CurrentArmyPanelHooks()
{
    return CurrentScreen->ArmyPanel != nullptr ? *CurrentScreen->ArmyPanel : LeastArmyPanelHooks;
}

TPersonage* PartySelectedPersonage()
{
    int32_t army = 0, slot = 0;
    if (!SelectedArmySlot(army, slot))
        return nullptr;
    // Points into the table itself, so changes through it alter the army's record.
    return &ArmyUnits[static_cast<size_t>(army)][slot];
}

int32_t PartySelectedSlot()
{
    int32_t army = 0, slot = 0;
    return SelectedArmySlot(army, slot) ? slot : 0;
}

bool PartyInBuilding()
{
    return CurrentPartyContext().InBuilding();
}

void PartyFillEquipmentCells()
{
    CurrentPartyContext().FillEquipmentCells();
}

void PartyRefreshTradeFlags()
{
    CurrentPartyContext().RefreshTradeFlags();
}

void PartyRefreshTentPersonageModel(int32_t slot, int32_t item, bool selected)
{
    CurrentPartyContext().RefreshTentPersonageModel(slot, item, selected);
}

bool PartyTakeHorse()
{
    return CurrentPartyContext().TakeHorse();
}

void PartyEquipmentChanged(int32_t item)
{
    if (PartyInBuilding())
        PartyFillEquipmentCells();
    else
        PartyRefreshTentPersonageModel(PartySelectedSlot(), item, true);
}

bool CopySelectedPersonage(TPersonage& destination)
{
    const TPersonage* selected = PartySelectedPersonage();
    if (selected == nullptr)
        return false;
    destination = *selected;
    return true;
}

void UpdatePartyResourcePanel()
{
    UpdateResourcePanel();
    CurrentPartyContext().ResourcesChanged();
}
