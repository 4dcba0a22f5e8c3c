// World_Orders: the player's orders, beside the computer armies' own. The
// map's click, the map script's march, the assault's withdrawal, the story
// event's march-out and the headless harness all give the player's march
// through these functions, so a march ordered on screen and one ordered by
// dmtool set the same targets and start the same route.
#pragma once

#include <cstdint>

#include "engine/QX9_Math.h"
#include "model/world/World_Tables.h" // TCellXZ

// The building the player's march enters, 0 none. Its army and cell are
// PlayerTargetArmy and PlayerTargetCell (World_Tables.h), its point
// TargetPosition (World_Frame.h).
extern int32_t TargetBuilding;

// What the march targets: an army followed, a building entered, or neither
// (the ground at Position). Position is where the order points: the army's
// or the building's map position, or the ground's.
struct TMarchOrder {
    int32_t Army = 0;
    int32_t Building = 0;
    TVec3 Position{};
};

enum class TMarchResult : uint8_t {
    Refused,      // outside the map, a closed building, or unwalkable ground
    AlreadyThere, // the building targeted is the one the army stands in
    NoRoute,      // the targets are set, but no way leads there
    Marching,     // the route is planned and its first step started
};

// True inside 128 < x, z < PlayableLimit; y := 0 in every case.
bool IsInsideMap(TVec3& position);

// The player's march order: the old followed army loses its targeted mark,
// the targets are set from the order, the route planned and its first path
// step started (the route's progress starting anew).
TMarchResult OrderPlayerMarch(const TMarchOrder& order);
// A march to a cell with no army or building targeted: the assault's
// withdrawal and the story event's march-out to the last free cell.
TMarchResult OrderPlayerMarchToCell(TCellXZ cell);

// A hostile building whose garrison has able personages: the army that
// walks in fights instead of entering. The garrison's totals are recounted.
bool IsGarrisonDefended(int32_t building);

// Day from 06:46 to 20:09 (minute of the day 406..1209), night otherwise:
// the pictures, the music and the battle's ambience follow it.
bool IsDaytime(int64_t gameClock);
