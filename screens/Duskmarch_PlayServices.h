// What the party screens and the screen kit use of the play screens (the
// story events, the battle window, the resource labels) and of the front end
// (the console, the options, the scenario list). The state lives here once;
// the procedures are hooks that the owning screens install when they are
// built, with the least behaviour until then (nothing, or the text handed
// in). Tests replace them with recording ones. What they use of the map
// itself goes through the map's control (Duskmarch_MapControl.h); the
// wrappers below that reach the map call it.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screens/Duskmarch_ScreenInterfaces.h"

class TGUI_Window;
class TGUI_GraphicWindow;
class TGUI_Object;

// ---------------------------------------------------------------------------
// State

extern int32_t MapScriptQueueCount;  // entries of the map's script queue
// A map hot key pressed its button and waits for the key's release; a
// screen that closed the map clears it when the map opens again.
extern bool MapHotkeyHeld;
extern std::u16string DayCharText;   // the localized "DayChar" (days in time spans)
extern TGUI_GraphicWindow* Battle_Window;   // the battle screen's window, nullptr before it exists
// The opponent of the battle the map starts (0 none) and whether it is an
// assault: the map sets them, the battle loading window reads the opponent.
extern int32_t BattleEnemyArmy;
extern uint8_t BattleIsAssault;
// The map window's slot: nullptr until the strategic map is built; then the
// loading windows and the battle's end hand over to it.
extern TGUI_GraphicWindow* Map_Window;
extern int32_t OptionsDifficulty;    // the difficulty the options remember, 1..4
extern TGUI_Object* ConsoleEditLine; // the developer console's edit line, nullptr none

// The scenario names of the front end.
extern std::u16string LocalizedScenarioName;
extern std::u16string SelectedScenarioName;

// ---------------------------------------------------------------------------
// Hooks

// The event text unfiltered: what the texts show before the event screen is
// built.
inline std::u16string EventTextAsGiven(const std::u16string& text)
{
    return text;
}

#define PLAY_SERVICES_ENTRIES(X)                                                                               \
    /* The map's labels, or the camp's while the camp is open. */                                              \
    X(void, UpdateResourcePanel, ())                                                                           \
    X(void, EventScreen_OpenNextEvent, ())                                                                     \
    X(std::u16string, FilterEventText, (const std::u16string& text), EventTextAsGiven)                         \
    X(void, UpdateConsole, ())                                                                                 \
    X(bool, IsConsoleOpen, ())                                                                                 \
    X(void, ShowEventTutorial, (int32_t event))                                                                \
    /* The caption of the selected entry of the scenario list in use. */                                       \
    X(std::u16string, SelectedScenarioCaption, ())
SCREEN_INTERFACE_RECORD(TPlayServices, PLAY_SERVICES_ENTRIES)
// The installed hooks; an entry nothing installed has the least behaviour.
extern TPlayServices PlayServices;

// Through the map's control; nothing while the map is not built.
// Stops the player's army; with freeze the map scene freezes and its clock
// stops too, for a window that takes the map's place.
void StopMapPlayerArmy(bool freeze);
// The map's clock and armies stand (true) or go on (false): a window opens
// over the map or takes its place, or hands the map back.
void SetMapFrozen(bool frozen);
void ResetMapCameraMotion();
void RefreshMapScene();
void PlaceResourcePanelForMap();
// The personage count as the resource panels show it: the count in
// decimal, "/" and the support limit.
std::u16string FormatPersonageCount(int32_t count, int32_t limit);
void UpdateResourcePanel();
void EventScreen_OpenNextEvent();
std::u16string FilterEventText(const std::u16string& text);
void UpdateConsole();
bool IsConsoleOpen();
void ShowEventTutorial(int32_t event);
std::u16string SelectedScenarioCaption();

// Every state value and hook back to its first value, and the map's control
// emptied (the unit's end; tests).
void ResetPlayServices();
