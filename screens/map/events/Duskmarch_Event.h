// The story event screen's side of the scenario's scripted moments: the
// world model's visual results turned into map effects and map-script
// actions, the end of a scenario or campaign step, and the results panel
// that shows what an answer gave and took.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TGUI_Object;

#include "engine/QX9_System.h"
#include "model/story/Campaign.h" // TScenarioEnd, FindScenarioEnd
#include "screens/Duskmarch_ScreenInterfaces.h"

// The event screen's state is its record TEventState (Duskmarch_EventState.h,
// the map group's own); the others use these functions.
// Another screen asks for a story event (the console by its number, a talk
// in a building with the army talked to): the event screen opens it when
// the map or the building next looks for one.
void RequestStoryEvent(int32_t event);
void RequestStoryTalk(int32_t event, int32_t partnerArmy);
// The map takes the player's encounters: none waits behind the event any
// more.
void TakePendingEncounter();
// No story event handled or asked for and no encounter waiting (a new
// game's hooks, tests).
void ResetStoryEventState();

// What the results need of the building screen and the front end (the map
// they reach directly); each empty hook does nothing (false for the
// questions). Installed by the party's WirePartyBuilding: the building's
// entries; by the front end's WireTransfer: OpenScenarioEnd.
#define EVENT_SCREEN_HOOKS_ENTRIES(X)                                                                              \
    X(bool, BuildingScreenCovered, ())                                                                             \
    X(bool, BuildingScreenShown, ())                                                                               \
    X(void, RebindBuildingArmyPanel, ())                                                                           \
    /* Asks the building screen to close when it is active again; marchOut: */                                     \
    /* the army leaves a hostile building to its last free cell. */                                                \
    X(void, CloseBuildingScreenLater, (bool marchOut))                                                             \
    X(bool, PlayerInHostileBuilding, ())                                                                           \
    X(bool, PlayerInBuilding, ())                                                                                  \
    X(void, CloseBuildingScreen, ())                                                                               \
    /* Closes the map window and opens the transfer window (nextScenario) or */                                    \
    /* the scenario end window. */                                                                                 \
    X(void, OpenScenarioEnd, (bool nextScenario))
SCREEN_INTERFACE_RECORD(TEventScreenHooks, EVENT_SCREEN_HOOKS_ENTRIES)
extern TEventScreenHooks EventScreenHooks;

// Works off the world model's MapEffects (emptied), then checks the end of
// the scenario.
void ProcessEventResults();

// Sets CampaignTransfer and NextScenarioName, and on an end closes the map
// for the transfer or the end window.
void CheckScenarioEnd();

// ---------------------------------------------------------------------------
// The results panel

inline constexpr int32_t ResultLabelCount = 33; // count labels per item group
inline constexpr int32_t ResultCellWidth = 100;
inline constexpr int32_t ResultRowHeight = 120;
// An item's or personage's cell (its picture's size when it has none), and
// how far its count keeps from the cell's right and lower edges.
inline constexpr int32_t ResultCellSize = 96;
inline constexpr int32_t ResultCountInset = 8;
// The gold entry's id in the received and lost lists.
inline constexpr int32_t GoldMarkerId = -1;

struct tEventCollect {
    int32_t GoldReceived = 0;
    int32_t GoldLost = 0;
    int32_t ItemsReceivedCount = 0, ItemsLostCount = 0, UnitsAddedCount = 0, UnitsLeftCount = 0;
    TIntArray ItemsReceived, ItemsLost, UnitsAdded, UnitsLeft;
    TIntArray ReceivedCounts, LostCounts;
    int32_t CellWidth = ResultCellWidth;
    int32_t RowHeight = ResultRowHeight;
    int32_t XOrigin = 0;
    int32_t YCursor = 0;
    // The panel's window variables.
    int32_t Visible = 0;
    int32_t AreaWidth = 0, AreaHeight = 0, AreaY = 0;
    int32_t CaptionVisible[4] = {0, 0, 0, 0};
    int32_t CaptionY[4] = {0, 0, 0, 0};
};

void EventResultsPanel_Hide();
// The panel for the last results (EventGoldChange, EventItemChanges,
// EventUnitChanges) on a screen screenWidth wide.
void EventResultsPanel_Layout(int32_t event, int32_t stage, int32_t screenWidth);

// ---------------------------------------------------------------------------
// The window and the flow between events

// The event window's answer modes.
inline constexpr int32_t AnswerContinue = 1; // b_Close
inline constexpr int32_t AnswerYesNo = 2;    // b_Yes, b_No

// The event window stands open (its flow's state).
bool StoryEventWindowShown();
// What the window's close does: the next event, the speakers freed, and the
// map handed back when nothing follows.
void EventScreen_Closed();

// What the flow needs of the building screen above the map; the event
// window itself (Duskmarch_EventWindow.h) and the map's encounters it calls
// directly, and the flow runs without a built window (its open is said on
// the log, its close handled at once). Installed by the party's
// WirePartyBuilding: BuildingScreenShown, BuildingChainEnded.
#define EVENT_WINDOW_HOOKS_ENTRIES(X)                                                                              \
    X(bool, BuildingScreenShown, ())                                                                               \
    /* The chain ended over the building screen: with an empty script queue */                                     \
    /* it shows its Encounters tab again with what the answers left; */                                            \
    /* otherwise (queueEmpty false) it closes once it is active again. */                                          \
    X(void, BuildingChainEnded, (bool queueEmpty))
SCREEN_INTERFACE_RECORD(TEventWindowHooks, EVENT_WINDOW_HOOKS_ENTRIES)
extern TEventWindowHooks EventWindowHooks;

// The music tracks of the named story pictures, 0 none.
int32_t PictureMusicTrack(const std::u16string& lowerName);
// Choice item to follow-up event (item < follow-up count) or answer stage.
struct TChoiceTarget {
    int32_t FollowUp = 0; // the event, 0 when the item is an answer
    int32_t Stage = 0;
};
TChoiceTarget ChoiceTarget(int32_t item, const TIntArray& followUps);

// Takes the next due event and opens the window, or applies window-less
// events one after the other while the map may go on. The screen kit's
// EventScreen_OpenNextEvent calls it once WireMapEventScreen (Duskmarch_MapWiring.h) has run.
void OpenNextStoryEvent();
void EventScreen_Next(TGUI_Object* button);
void EventScreen_No(TGUI_Object* button);
void ShowEventPage(int32_t page);
// Space and Esc on the window as its answer mode makes them.
void EventScreen_Key(bool escape);
