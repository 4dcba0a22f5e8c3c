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

void ShowEventTutorialPopup(int32_t event)
{
    ShowEventTutorial(event, 0);
}

void OpenTutorialsBrowser()
{
    TutorialsScreen_Open(nullptr);
}

void OpenTutorialsFromMap(int32_t)
{
    TutorialsScreen_Open(nullptr);
}

} // namespace

void InstallConsoleWiring()
{
    PlayServices.UpdateConsole = UpdateConsoleFrame;
    PlayServices.IsConsoleOpen = ConsoleIsOpen;
    PlayServices.ConsoleEditLine = ConsoleEditObject;
}

void UninstallConsoleWiring()
{
    UninstallInterfaceEntry(PlayServices, &TPlayServices::UpdateConsole, UpdateConsoleFrame);
    UninstallInterfaceEntry(PlayServices, &TPlayServices::IsConsoleOpen, ConsoleIsOpen);
    UninstallInterfaceEntry(PlayServices, &TPlayServices::ConsoleEditLine, ConsoleEditObject);
}

void InstallTutorialsWiring()
{
    PlayServices.ShowEventTutorial = ShowEventTutorialPopup;
    PlayServices.OpenTutorials = OpenTutorialsBrowser;
    PlayServices.MarkTutorialCompleted = MarkTutorialCompleted;
    MainMenuHooks.ClearTutorialsShown = ResetTutorialsShown;
    MapScreenHooks.TutorialsScreen_Open = OpenTutorialsFromMap;
}

void InstallSelectScenarioWiring()
{
    PlayServices.SelectedScenarioCaption = ShownScenarioCaption;
}

void InstallTransferWiring()
{
    EventScreenHooks.OpenScenarioEnd = OpenScenarioEndWindow;
}

void InstallReplayWiring()
{
    ScreenPresent.BeforePresent = Replay_BeforePresent;
}

void UninstallReplayWiring()
{
    UninstallInterfaceEntry(ScreenPresent, &TScreenPresent::BeforePresent, Replay_BeforePresent);
}
