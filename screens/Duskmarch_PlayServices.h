// What the screen groups use of the groups above them: the party screens and
// the screen kit of the play screens (the story events, the battle window,
// the resource labels), and the map, the battle and the party screens of the
// front end (the console, the options, the tutorials, the scenario list,
// the front end's window slots, the game loading's hand-over and the return
// to the main menu). The state lives here once;
// the procedures are hooks that the owning screens install when they are
// built, with the least behaviour until then (nothing, or the text handed
// in). Tests replace them with recording ones. What they use of the map
// itself goes through the map's control (Duskmarch_MapControl.h); the
// wrappers below that reach the map call it.
//
// Threads: main thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "screens/Duskmarch_ScreenInterfaces.h"

class TGUI_Window;
class TGUI_GraphicWindow;
class TGUI_Object;
struct TGameArmy;

// ---------------------------------------------------------------------------
// State

// Entries of the map's script queue (the map script's state).
int32_t MapScriptQueueLength();
extern std::u16string DayCharText;   // the localized "DayChar" (days in time spans)
extern TGUI_GraphicWindow* Battle_Window;   // the battle screen's window, nullptr before it exists
// The opponent of the battle the map starts (0 none) and whether it is an
// assault: the map sets them, the battle loading window reads the opponent.
extern int32_t BattleEnemyArmy;
extern uint8_t BattleIsAssault;
// The map window: nullptr until the strategic map is built; then the
// loading windows and the battle's end hand over to it. The map owns it
// (its state); RequestMapScreenOpen opens it with the map's hot-key flag.
TGUI_GraphicWindow* MapWindow();
void RequestMapScreenOpen();
extern int32_t OptionsDifficulty;    // the difficulty the options remember, 1..4

// The scenario names of the front end.
extern std::u16string LocalizedScenarioName;
extern std::u16string SelectedScenarioName;

// The front end's window slots: each screen's unit sets its own when it is
// built; a button whose window does not exist yet logs a line instead.
extern TGUI_GraphicWindow* MainMenu_Window;
extern TGUI_GraphicWindow* SaveLoad_Window;
extern TGUI_Window* Options_Window;
extern TGUI_GraphicWindow* ScenarioLoading_Window;
extern int32_t SaveCounter;

// Where a loader's thread stands: the start-up loader's (LoadingState.Stage)
// and the game loading's worker (GameLoadingState).
enum class TLoaderThreadState : int32_t {
    NotStarted = 0,
    Running = 1,
    Finished = 3, // the thread's last step is done
    Joined = 4,   // the loading window's procedure joined the thread
};
// The game loading's hand-over (the loading worker owns the state; the map,
// its saves and the story results read or set it).
extern std::atomic<TLoaderThreadState> GameLoadingState;
// No load under way: never started, or the last one joined (a game on the
// map stands at Joined until the next load begins).
inline bool GameLoadingIdle()
{
    const TLoaderThreadState state = GameLoadingState.load(std::memory_order_acquire);
    return state == TLoaderThreadState::NotStarted || state == TLoaderThreadState::Joined;
}
extern std::string PendingSave;        // relative to SavesFolder; empty for a new game
extern uint8_t CampaignTransfer;       // the campaign goes on with NextScenarioName
extern std::string NextScenarioName;
extern std::string LoadedScenarioName; // the scenario file whose map is in memory

// The options the map and its saves read.
extern uint8_t AutoSave;
extern uint8_t TimeLiturgia; // the map panels' liturgy time display

// ---------------------------------------------------------------------------
// Hooks

// The event text unfiltered: what the texts show before the event screen is
// built.
inline std::u16string EventTextAsGiven(const std::u16string& text)
{
    return text;
}

// Installed by each group's wiring, rows of the game's wiring list (screens/front/Duskmarch_GameWiring.cpp):
// - the front end (screens/front/Duskmarch_FrontWiring.cpp): WireConsole (UpdateConsole,
//   IsConsoleOpen, ConsoleEditLine), WireTutorials (ShowEventTutorial, OpenTutorials, MarkTutorialCompleted)
//   and WireSelectScenario (SelectedScenarioCaption);
// - the map (screens/map/Duskmarch_MapWiring.cpp): WireMapResourcePanel (UpdateResourcePanel),
//   WireMapEventScreen (EventScreen_OpenNextEvent and FilterEventText).
#define PLAY_SERVICES_ENTRIES(X)                                                                               \
    /* The map's resource labels (the kit's UpdatePartyResourcePanel adds the open party screen's). */                                              \
    X(void, UpdateResourcePanel, ())                                                                           \
    X(void, EventScreen_OpenNextEvent, ())                                                                     \
    X(std::u16string, FilterEventText, (const std::u16string& text), EventTextAsGiven)                         \
    X(void, UpdateConsole, ())                                                                                 \
    X(bool, IsConsoleOpen, ())                                                                                 \
    /* The developer console's edit line, which every screen's window shows; nullptr before it is made. */      \
    X(TGUI_Object*, ConsoleEditLine, ())                                                                       \
    X(void, ShowEventTutorial, (int32_t event))                                                                \
    /* The tutorials' browser at its first entry. */                                                           \
    X(void, OpenTutorials, ())                                                                                 \
    /* The prologue's end: the tutorial is done and no longer offered. */                                      \
    X(void, MarkTutorialCompleted, ())                                                                         \
    /* The caption of the selected entry of the scenario list in use. */                                       \
    X(std::u16string, SelectedScenarioCaption, ())
SCREEN_INTERFACE_RECORD(TPlayServices, PLAY_SERVICES_ENTRIES)
// The installed hooks; an entry nothing installed has the least behaviour.
extern TPlayServices PlayServices;

// Through the map's control; nothing while the map is not built.
// Stops the player's army; with freeze the map scene freezes and its clock
// stops too, for a window that takes the map's place.
void StopMapPlayerArmy(bool freeze);
void ResetMapCameraMotion();
void RefreshMapScene();
void PlaceResourcePanelForMap();
// The personage count as the resource panels show it: the count in
// decimal, "/" and the support limit.
std::u16string FormatPersonageCount(int32_t count, int32_t limit);
// The texts of the resource labels for an army: its gold, its daily
// balance with its sign, its castles, its personages against its support
// limit and its followers (mercenaries and other hirelings).
struct TTentResourceTexts {
    std::u16string Gold;
    std::u16string Income;
    std::u16string Castles;
    std::u16string Units;
    std::u16string Followers;
};
TTentResourceTexts TentResourceTexts(const TGameArmy& army);
void UpdateResourcePanel();
void EventScreen_OpenNextEvent();
std::u16string FilterEventText(const std::u16string& text);
void UpdateConsole();
bool IsConsoleOpen();
TGUI_Object* ConsoleEditLine();
void ShowEventTutorial(int32_t event);
std::u16string SelectedScenarioCaption();

// Posts a window state and logs it for the beta log.
void PostWindowState(TGUI_Window* window, int32_t state);
// Opens a screen's window, or logs that it does not exist yet. False then.
bool OpenScreenWindow(TGUI_Window* window, const char* name);
// The start save lives while its game runs (over the camp, a building, a
// battle); a game left keeps it only once it was saved or loaded in the save
// window, continued or restarted (SaveCounter >= 1): then a save of that
// game can still restart the scenario.
bool StartSaveOutlivesGame();
// Posts the open of the main menu on leaving the game that ran (its start
// save is dropped unless it outlives the game): every return to the menu.
void OpenMainMenu();
// Posts the open of the main menu with the game left as it is.
void ShowMainMenu();

// Every hook and the state values above the front end's window slots back
// to their first values, and the map's control emptied (the unit's end;
// tests). The front end's slots and the game loading's hand-over are set
// and cleared by the screens that own them.
void ResetPlayServices();
