#pragma once

// Connects the map screen's calls to the screens that answer them: the map
// menu, the tutorials, the building screen, the saved games and the story
// event driver. Called once at start-up, after the screens are created; it
// sits with the start-up, above every screen it connects.
void InstallMapScreenHooks();

// The story event screen's hooks into the map screen, the building screen
// and the scenario end (part of InstallMapScreenHooks; tests call it alone).
void InstallEventScreenWiring();

// The companions panel: made in the map window at start-up, refreshed for
// every started or loaded game (part of InstallMapScreenHooks; tests call it
// alone).
void InstallCompanionsPanelWiring();

// The map script's hooks into the map screen: the pause, the map's buttons,
// the event check, the scripted march and the fades' black (part of
// InstallMapScreenHooks).
void InstallMapScriptWiring();
