#include "screens/front/Duskmarch_InterfaceCheck.h"

#include <cstdio>

#include "engine/QX9_System.h"
#include "screens/Duskmarch_MapControl.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/Duskmarch_ScreenInterfaces.h"
#include "screens/battle/Duskmarch_BattleHooks.h"
#include "screens/front/Duskmarch_Replay.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/map/Duskmarch_MapHooks.h"
#include "screens/map/Duskmarch_MapScript.h"
#include "screens/map/events/Duskmarch_Event.h"

namespace {

void Append(std::vector<std::string>& to, std::vector<std::string> from)
{
    to.insert(to.end(), from.begin(), from.end());
}

std::vector<TInterfaceEntry> Entries(const TMapScreenHooks& h)
{
    return {SCREEN_INTERFACE_ENTRY(h, AssaultScreen_Open),   SCREEN_INTERFACE_ENTRY(h, BattleLoading_Open),
            SCREEN_INTERFACE_ENTRY(h, MapMenuScreen_Open),   SCREEN_INTERFACE_ENTRY(h, JournalScreen_Open),
            SCREEN_INTERFACE_ENTRY(h, TentScreen_Open),      SCREEN_INTERFACE_ENTRY(h, BuildingScreen_Open),
            SCREEN_INTERFACE_ENTRY(h, TutorialsScreen_Open), SCREEN_INTERFACE_ENTRY(h, RunMapScript),
            SCREEN_INTERFACE_ENTRY(h, DrawMapScriptEffects), SCREEN_INTERFACE_ENTRY(h, ResetMapScript),
            SCREEN_INTERFACE_ENTRY(h, DrawMiniMap),          SCREEN_INTERFACE_ENTRY(h, HasNewQuests),
            SCREEN_INTERFACE_ENTRY(h, SaveWriterBusy),       SCREEN_INTERFACE_ENTRY(h, SaveGame),
            SCREEN_INTERFACE_ENTRY(h, Autosave),             SCREEN_INTERFACE_ENTRY(h, PrivateSaves),
            SCREEN_INTERFACE_ENTRY(h, LoadGame)};
}

std::vector<TInterfaceEntry> Entries(const TMapScriptHooks& h)
{
    return {SCREEN_INTERFACE_ENTRY(h, SetMapPause),        SCREEN_INTERFACE_ENTRY(h, EnableMapButtons),
            SCREEN_INTERFACE_ENTRY(h, RequestEventCheck),  SCREEN_INTERFACE_ENTRY(h, ShowPlayerArmy),
            SCREEN_INTERFACE_ENTRY(h, StartScriptedMarch), SCREEN_INTERFACE_ENTRY(h, DrawBlackSprite)};
}

std::vector<TInterfaceEntry> Entries(const TEventScreenHooks& h)
{
    return {SCREEN_INTERFACE_ENTRY(h, RequestPick),
            SCREEN_INTERFACE_ENTRY(h, JumpToPlayerArmy),
            SCREEN_INTERFACE_ENTRY(h, BuildingScreenCovered),
            SCREEN_INTERFACE_ENTRY(h, BuildingScreenShown),
            SCREEN_INTERFACE_ENTRY(h, RebindBuildingArmyPanel),
            SCREEN_INTERFACE_ENTRY(h, CloseBuildingScreenLater),
            SCREEN_INTERFACE_ENTRY(h, PlayerInHostileBuilding),
            SCREEN_INTERFACE_ENTRY(h, PlayerInBuilding),
            SCREEN_INTERFACE_ENTRY(h, CloseBuildingScreen),
            SCREEN_INTERFACE_ENTRY(h, OpenScenarioEnd)};
}

std::vector<TInterfaceEntry> Entries(const TEventWindowHooks& h)
{
    return {SCREEN_INTERFACE_ENTRY(h, Open),
            SCREEN_INTERFACE_ENTRY(h, Close),
            SCREEN_INTERFACE_ENTRY(h, LayoutPage),
            SCREEN_INTERFACE_ENTRY(h, BuildingScreenShown),
            SCREEN_INTERFACE_ENTRY(h, ProcessPlayerEncounters),
            SCREEN_INTERFACE_ENTRY(h, BuildingChainEnded)};
}

std::vector<TInterfaceEntry> Entries(const TBattleScreenHooks& h)
{
    return {SCREEN_INTERFACE_ENTRY(h, CreateHud), SCREEN_INTERFACE_ENTRY(h, OpenHud),
            SCREEN_INTERFACE_ENTRY(h, HudFrame), SCREEN_INTERFACE_ENTRY(h, OpenMenu),
            SCREEN_INTERFACE_ENTRY(h, ShowResult)};
}

} // namespace

std::vector<std::string> MissingScreenInterfaces()
{
    std::vector<std::string> missing;
    Append(missing, MissingInterfaceEntries("MapControl", InterfaceEntries(MapControl)));
    Append(missing, MissingInterfaceEntries("PlayServices", InterfaceEntries(PlayServices)));
    Append(missing, MissingInterfaceEntries("ScreenPresent", InterfaceEntries(ScreenPresent)));
    Append(missing, MissingInterfaceEntries("MapScreenHooks", Entries(MapScreenHooks)));
    Append(missing, MissingInterfaceEntries("MapScriptHooks", Entries(MapScriptHooks)));
    Append(missing, MissingInterfaceEntries("EventScreenHooks", Entries(EventScreenHooks)));
    Append(missing, MissingInterfaceEntries("EventWindowHooks", Entries(EventWindowHooks)));
    Append(missing, MissingInterfaceEntries("BattleScreenHooks", Entries(BattleScreenHooks)));
    return missing;
}

void CheckScreenInterfaces()
{
    const std::string message = MissingInterfacesMessage(MissingScreenInterfaces());
    if (message.empty())
        return;
    if (TestMode())
        FatalError("CheckScreenInterfaces", "", message);
    std::fprintf(stderr, "%s\n", message.c_str());
}
