/*
 * Finds the selected personage and passes the kit's party calls on to the functions PartyContext
 * holds at that moment. The selection is asked for afresh on each call and checked before it
 * indexes ArmyUnits, so a stale army or slot number counts as no selection.
 */
#include "screens/Duskmarch_PartyContext.h"

#include "model/personage/Personage.h"
#include "model/world/World_Tables.h"

TPartyContext PartyContext;

namespace {

bool SelectedArmySlot(int32_t& army, int32_t& slot)
{
    army = -1;
    slot = 0;
    if (!PartyContext.SelectedPersonage(army, slot))
        return false;
    // Slot 0 is refused, which lets PartySelectedSlot return 0 for no selection.
    return army >= 0 && static_cast<size_t>(army) < ArmyUnits.size() && slot >= 1 && slot <= ArmySlotCount;
}

} // namespace

TPersonage* PartySelectedPersonage()
{
    int32_t army = 0, slot = 0;
    if (!SelectedArmySlot(army, slot))
        return nullptr;
    return &ArmyUnits[static_cast<size_t>(army)][slot];
}

int32_t PartySelectedSlot()
{
    int32_t army = 0, slot = 0;
    return SelectedArmySlot(army, slot) ? slot : 0;
}

bool PartyInBuilding()
{
    return PartyContext.InBuilding();
}

void PartyFillEquipmentCells()
{
    PartyContext.FillEquipmentCells();
}

void PartyRefreshTradeFlags()
{
    PartyContext.RefreshTradeFlags();
}

void PartyRefreshTentPersonageModel(int32_t slot, int32_t item, bool selected)
{
    PartyContext.RefreshTentPersonageModel(slot, item, selected);
}

bool PartyTakeHorse()
{
    return PartyContext.TakeHorse();
}

void PartyEquipmentChanged(int32_t item)
{
    // In the camp the slot passed on is 0 when nothing valid is selected.
    if (PartyInBuilding())
        PartyFillEquipmentCells();
    else
        PartyRefreshTentPersonageModel(PartySelectedSlot(), item, true);
}

bool CopySelectedPersonage(TPersonage& destination)
{
    const TPersonage* selected = PartySelectedPersonage();
    // On false the destination keeps what it held before.
    if (selected == nullptr)
        return false;
    destination = *selected;
    return true;
}
