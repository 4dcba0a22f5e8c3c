// Duskmarch_MapWiring: the map group's one composition place. Each function
// installs the entries of the interface records (and the loader slots) that
// the map group answers, at the time its screen is built; every record
// header names the function here that fills its entries.
//
// Threads: the start-up loader thread (the screens' create procedures) and
// the main thread; never both at once.
#pragma once

#include <string>

#include "screens/Duskmarch_ScreenInterfaces.h"

// MapScreen_Create: the map's control (MapControl), what the map answers for
// the script queue (MapScriptHooks) and for the story events (the map's
// EventScreenHooks and EventWindowHooks entries), and the play services'
// resource panel.
void InstallMapWindowWiring();
// Its parts (tests install them alone).
void InstallMapControl();
void InstallMapScriptHooks();
void InstallMapEventHooks();
// MapMenuScreen_Create, AssaultScreen_Create, JournalScreen_Create
// (JournalRowHooks and the journal's MapScreenHooks entries),
// SaveLoadScreen_Create (the saved games' MapScreenHooks entries): each
// screen's openers and answers for the map.
void InstallMapMenuWiring();
void InstallMapAssaultWiring();
void InstallMapJournalWiring();
void InstallMapSaveWiring();
// EventScreen_Create: the story events' play services (the text filter, the
// next event's opener).
void InstallMapEventScreenWiring();
// The event window's own EventWindowHooks entries: installed when the window
// is built, back to their least behaviour when it is freed.
void InstallMapEventWindowWiring();
void UninstallMapEventWindowWiring();

// The journal's window and the scroll's mini-map made at start-up, the
// quest entries and mini-map icons of every started or loaded game, and the
// companions panel (InstallCompanionsPanelWiring).
void InstallMapLoaderSlots(TLoaderSlotSetter setLoaderSlot, TLoaderSlotSetter setPostLoadSlot);
// The companions panel: made in the map window at start-up, refreshed for
// every started or loaded game.
void InstallCompanionsPanelWiring(TLoaderSlotSetter setLoaderSlot, TLoaderSlotSetter setPostLoadSlot);
