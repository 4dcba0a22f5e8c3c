/*
 * Fills entries of the play services, map, event and present records with front-end functions, so
 * the screens below reach the console, tutorials and scenario windows through those records; small
 * adapters bridge entries whose parameters differ from their target's.
 */
#include "screens/front/Duskmarch_FrontWiring.h"

#include <cstdint>

#include "screens/Duskmarch_PlayServices.h"
#include "screens/front/Duskmarch_Console.h"
#include "screens/front/Duskmarch_GameLoading.h"
#include "screens/front/Duskmarch_Replay.h"
#include "screens/front/menus/Duskmarch_MainMenu.h"
#include "screens/front/menus/Duskmarch_SelectScenario.h"
#include "screens/front/menus/Duskmarch_Tutorials.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/map/Duskmarch_MapHooks.h"
#include "screens/map/events/Duskmarch_Event.h"

namespace {

// The entry passes only the event, so the second argument is fixed at 0 here.
void ShowEventTutorialPopup(int32_t event)
{
    ShowEventTutorial(event, 0);
}

void OpenTutorialsBrowser()
{
    TutorialsScreen_Open(nullptr);
}

// Drops the map's argument: both ways in open the browser with nullptr.
void OpenTutorialsFromMap(int32_t)
{
    TutorialsScreen_Open(nullptr);
}

} // namespace

void WireConsole(TWireWay way)
{
    Wire(way, PlayServices, &TPlayServices::UpdateConsole, UpdateConsoleFrame);
    Wire(way, PlayServices, &TPlayServices::IsConsoleOpen, ConsoleIsOpen);
    // The getter is wired, not the edit itself, so wiring may precede CreateConsole; until the
    // edit is made, callers get nullptr.
    Wire(way, PlayServices, &TPlayServices::ConsoleEditLine, ConsoleEditObject);
}

void WireTutorials(TWireWay way)
{
    Wire(way, PlayServices, &TPlayServices::ShowEventTutorial, ShowEventTutorialPopup);
    Wire(way, PlayServices, &TPlayServices::OpenTutorials, OpenTutorialsBrowser);
    Wire(way, PlayServices, &TPlayServices::MarkTutorialCompleted, MarkTutorialCompleted);
    Wire(way, MapScreenHooks, &TMapScreenHooks::TutorialsScreen_Open, OpenTutorialsFromMap);
}

void WireSelectScenario(TWireWay way)
{
    Wire(way, PlayServices, &TPlayServices::SelectedScenarioCaption, ShownScenarioCaption);
}

void WireTransfer(TWireWay way)
{
    // One function serves both endings: true requests the transfer window, false the scenario end
    // window.
    Wire(way, EventScreenHooks, &TEventScreenHooks::OpenScenarioEnd, OpenScenarioEndWindow);
}

void WireReplay(TWireWay way)
{
    Wire(way, ScreenPresent, &TScreenPresent::BeforePresent, Replay_BeforePresent);
}
