// The current party screen: the camp or the building window, whichever takes
// input (the screen harness's demo screen its own). Each party screen keeps
// one TPartyScreen of its own records (each checked at start-up) and makes it
// current with SetCurrentPartyScreen when it opens, and leaves it with
// LeavePartyScreen when it closes or goes; the kit's cells, lists and panels
// reach the selected personage, the equipment cells, the trade flags, the
// camp's model and take-horse box, the panels' hooks and the trees' hooks
// through CurrentPartyScreen() alone, without knowing the screens. With no
// party screen the entries have the least behaviour: no selection, nothing
// refreshed, the box not ticked.
//
// Threads: main thread only.
#pragma once

#include <cstdint>

#include "screens/Duskmarch_PartyContext.h"
#include "screens/kit/panels/Duskmarch_ArmyPanel.h"

struct TPersonage;

struct TPartyScreen {
    const TPartyContext* Context = nullptr;
    const TArmyPanelHooks* ArmyPanel = nullptr;
    // The screen shows the upgrade trees (the camp): a level-up taken there
    // reaches its bag, tabs and icons.
    bool HasUpgradeTrees = false;
};

// nullptr: no party screen takes input.
void SetCurrentPartyScreen(const TPartyScreen* screen);
// The current party screen only: a screen that is no longer current leaves
// its successor in place.
void LeavePartyScreen(const TPartyScreen* screen);
// Never nullptr: without a party screen, one whose records have the least
// behaviour, without upgrade trees.
const TPartyScreen* CurrentPartyScreen();
const TPartyContext& CurrentPartyContext();
const TArmyPanelHooks& CurrentArmyPanelHooks();

// The selected personage's record in ArmyUnits, nullptr without a selection
// or when the army or slot is not in the tables.
TPersonage* PartySelectedPersonage();
int32_t PartySelectedSlot();
bool PartyInBuilding();
void PartyFillEquipmentCells();
void PartyRefreshTradeFlags();
void PartyRefreshTentPersonageModel(int32_t slot, int32_t item, bool selected);
bool PartyTakeHorse();
// The equipment changed on the selected personage: the building refills its
// equipment cells, the camp re-dresses its model.
void PartyEquipmentChanged(int32_t item);
// Copies the selected personage into destination (the party screens only);
// false, destination untouched, without a selection.
bool CopySelectedPersonage(TPersonage& destination);
// The play's resource panel refreshed, then the current party screen's own
// resource labels.
void UpdatePartyResourcePanel();
