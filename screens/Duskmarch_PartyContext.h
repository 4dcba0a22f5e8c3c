// What a party screen (the camp or the building window) answers for the kit's
// inventory cells and lists while it takes input. Each of those screens
// defines its whole record with SCREEN_INTERFACE_INSTANCE (checked at
// start-up) and makes it current through its TPartyScreen
// (SetCurrentPartyScreen, screens/kit/Duskmarch_PartyScreen.h); nothing
// assigns its entries afterwards.
//
// Threads: main thread only.
#pragma once

#include <cstdint>

#include "screens/Duskmarch_ScreenInterfaces.h"

#define PARTY_CONTEXT_ENTRIES(X)                                                                                   \
    /* The selected personage of the current party screen's army panel: its */                                     \
    /* army and slot; false when nothing is selected. */                                                           \
    X(bool, SelectedPersonage, (int32_t& army, int32_t& slot))                                                     \
    /* True while the building window is the GUI processor's current window */                                     \
    /* (else the camp is). */                                                                                      \
    X(bool, InBuilding, ())                                                                                        \
    /* The building screen's equipment cells, filled again from the selection. */                                  \
    X(void, FillEquipmentCells, ())                                                                                \
    /* The building screen's trade flags of its list cells. */                                                     \
    X(void, RefreshTradeFlags, ())                                                                                 \
    /* The camp re-dresses the model of army slot `slot` after item changed */                                     \
    /* (selected: the slot is the selected one). */                                                                \
    X(void, RefreshTentPersonageModel, (int32_t slot, int32_t item, bool selected))                                \
    /* The camp's "cb_TakeHorse" box is ticked. */                                                                 \
    X(bool, TakeHorse, ())                                                                                         \
    /* The screen's own resource labels, after the play's resource panel was */                                    \
    /* refreshed (the camp's gold and counts). */                                                                  \
    X(void, ResourcesChanged, ())
SCREEN_INTERFACE_RECORD(TPartyContext, PARTY_CONTEXT_ENTRIES)
