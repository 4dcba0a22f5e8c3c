// The armies' walking state in a saved game: each army's route (its
// tracker's waypoints and how far along them it is), its queued re-plan, the
// turn of its shown heading, the player's order target (the army it
// follows, the cell and the place it marches to), the clocks of the player's
// last step and of the last clock step, the hour and day marks, and the
// random generator's state. The world tables
// alone can't carry it, and a load without it plans every route anew, so the
// armies set off on other paths than the saved game's would have taken.
// Section "GameArmyRoute" holds it as 32-bit words; a save without it loads
// as before.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/files/QX9_System_DatFile.h"

constexpr char SaveRouteSection[] = "GameArmyRoute";
constexpr int32_t SaveRouteFormat = 1;
// Waypoints of one route a load accepts; a longer list is damage.
constexpr int32_t SaveRouteWaypointMax = 1 << 16;

// One army's walking state as the save holds it.
struct TSavedArmyRoute {
    int32_t WaypointCount = 0;
    int32_t WaypointIndex = 0;
    int32_t StepCount = 0;
    int32_t ReplanPriority = 0;
    int32_t Turning = 0;
    int32_t Moved = 0;
    int32_t Odometer = 0;
    int64_t TurnAngle = 0;
    int64_t TurnStart = 0; // engine ms x 10000, from the moment of saving
    int64_t TurnEnd = 0;
    std::vector<uint32_t> Waypoints; // x | y << 16, entries 0..WaypointCount
};

struct TSavedRoutes {
    bool Present = false;
    int32_t PlayerTargetArmy = 0;
    uint32_t PlayerTargetCell = 0; // x | z << 16
    uint32_t RandomSeed = 0;
    float TargetX = 0; // TargetPosition, on the ground plane
    float TargetZ = 0;
    int64_t LastPlayerStepClock = 0;
    int64_t LastClockStep = 0;
    int64_t NextHourMark = 0;
    int64_t NextDayMark = 0;
    std::vector<TSavedArmyRoute> Armies; // 0..ArmyCount
};

// The walking state of armies 0..ArmyCount as it is now, as section words.
std::vector<int32_t> SaveArmyRoutes();
// The words of a route section back into routes for `armies` armies; false
// (routes not present) when the words are damaged, cut short, or were
// written for another army count or beyond the map.
bool ParseArmyRoutes(const std::vector<int32_t>& words, int32_t armies, TSavedRoutes& routes);
// Puts the routes into the trackers and the movement tables of the world
// just set up from the save, after its schedule marks were set.
void RestoreArmyRoutes(const TSavedRoutes& routes);
