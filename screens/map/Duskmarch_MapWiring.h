// Duskmarch_MapWiring: the map group's wiring. Each function sets the
// entries of the interface records that one part of the map group answers
// (TWireWay::Install) or takes them back (TWireWay::Uninstall), from the same
// lines; the game's wiring list (screens/front/Duskmarch_GameWiring.cpp)
// runs them in their order, and every record header names the function here
// that fills its entries.
//
// Threads: the start-up loader thread (the wiring list's step) and the main
// thread; never both at once.
#pragma once

#include "screens/Duskmarch_ScreenInterfaces.h"

// The map's control (MapControl) and the play services' resource panel.
void WireMapControl(TWireWay way);
void WireMapResourcePanel(TWireWay way);
// The story events' play services (the text filter, the next event's
// opener).
void WireMapEventScreen(TWireWay way);

// The companions panel: made in the map window by the start-up loader,
// refreshed for every started or loaded game.
void CreateCompanionsPanel();
void RefreshCompanionsPanel();
