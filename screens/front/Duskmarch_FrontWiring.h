// Where the front end's screens are joined to the screens below them: every
// entry of an interface record that the front end fills, each set
// (TWireWay::Install) and taken back (TWireWay::Uninstall) by the same line.
// The game's wiring list (Duskmarch_GameWiring.cpp) runs them in their
// order; the replay's step is the reproducible run's own.
//
// Threads: main thread, or the start-up loader thread before the check.
#pragma once

#include "screens/Duskmarch_ScreenInterfaces.h"

// The console: the play screens' frame step of the console, whether it is
// open and its edit line.
void WireConsole(TWireWay way);

// The tutorials' browser: the story events' tutorial pop-up, the browser
// from the map and the play services, the prologue's end, and the main
// menu's reset of the tutorials shown.
void WireTutorials(TWireWay way);

// The scenario list: the caption of its selected entry.
void WireSelectScenario(TWireWay way);

// The transfer window: the story's end opens it or the scenario end window.
void WireTransfer(TWireWay way);

// While a replay or a recorded test run goes (Replay_Begin to Replay_Reset):
// its screenshot step before each shown frame.
void WireReplay(TWireWay way);
