#include "screens/front/Duskmarch_GameWiring.h"

#include <iterator>

#include "screens/battle/Duskmarch_BattleWiring.h"
#include "screens/front/Duskmarch_FrontWiring.h"
#include "screens/map/Duskmarch_MapWiring.h"
#include "screens/party/Duskmarch_PartyWiring.h"

namespace {

// Group by group from the map up; within a group, in the order its screens
// are built. No two rows set the same entry, so the order is the reader's.
const TWiring Rows[] = {
    // The map: its control for the groups above and for the kit, the play
    // services' resource panel, then the story events' play services.
    {"MapControl", WireMapControl},
    {"MapResourcePanel", WireMapResourcePanel},
    {"MapEventScreen", WireMapEventScreen},
    // The party screens: the camp and the building window, opened from the
    // map and from the story events.
    {"PartyTent", WirePartyTent},
    {"PartyBuilding", WirePartyBuilding},
    // The battle: the texts of the HUD's log, the world's steps after a
    // shown battle, the show's scene services, the loading window the map
    // opens.
    {"BattleLog", WireBattleLog},
    {"BattleWorld", WireBattleWorld},
    {"BattleShow", WireBattleShow},
    {"BattleLoading", WireBattleLoading},
    // The front end: the console, the tutorials, the scenario list's
    // caption and the story's end.
    {"Console", WireConsole},
    {"Tutorials", WireTutorials},
    {"SelectScenario", WireSelectScenario},
    {"Transfer", WireTransfer},
};

bool WireRow(std::string_view name, TWireWay way)
{
    for (const TWiring& row : Rows)
        if (name == row.Name) {
            row.Wire(way);
            return true;
        }
    return false;
}

} // namespace

std::span<const TWiring> GameWiring()
{
    return Rows;
}

void InstallGameWiring()
{
    for (const TWiring& row : Rows)
        row.Wire(TWireWay::Install);
}

void UninstallGameWiring()
{
    for (auto row = std::rbegin(Rows); row != std::rend(Rows); ++row)
        row->Wire(TWireWay::Uninstall);
}

bool InstallWiring(std::string_view name)
{
    return WireRow(name, TWireWay::Install);
}

bool UninstallWiring(std::string_view name)
{
    return WireRow(name, TWireWay::Uninstall);
}
