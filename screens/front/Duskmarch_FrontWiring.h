// Where the front end's screens are joined to the screens below them: every
// entry of an interface record that the front end fills is assigned here,
// one function per moment it happens. (The loader slots of the journal, the
// camp and the companions are filled by their own groups' wiring.)
//
// Threads: main thread, except where a screen's create procedure runs on the
// start-up loader thread (it then installs from there, before the check).
#pragma once

// When the console is built: the play screens' frame step of the console,
// whether it is open and its edit line; taken back when it is freed.
void InstallConsoleWiring();
void UninstallConsoleWiring();

// When the tutorials' browser is built: the story events' tutorial pop-up,
// the browser from the map and the play services, the prologue's end, and
// the main menu's reset of the tutorials shown.
void InstallTutorialsWiring();

// When the scenario list is built: the caption of its selected entry.
void InstallSelectScenarioWiring();

// When the transfer window is built: the story's end opens it or the
// scenario end window.
void InstallTransferWiring();

// While a replay or a recorded test run goes: its screenshot step before each
// shown frame.
void InstallReplayWiring();
void UninstallReplayWiring();
