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

// An army's OrderKind: where its order sends it (OrderTarget names it).
enum TArmyOrderKind : uint8_t {
    OrderNone = 0,
    OrderToBuilding = 4,
    OrderToArmy = 6,
    OrderToPoint = 7,
};

// The targets of a scripted march.
enum TMarchTarget : int32_t {
    MarchToBuilding = 1,
    MarchToPoint = 2,
    MarchToArmy = 3,
};

// Who gives the march: the player's click, or the map's script. A closed
// building refuses the click only; the script leads the army to it all the
// same.
enum class TMarchBy : uint8_t { Click, Script };

// What the march targets: an army followed, a building entered, or neither
// (the ground at Position). Position is where the order points: the army's
// or the building's map position, or the ground's.
struct TMarchOrder {
    int32_t Army = 0;
    int32_t Building = 0;
    TVec3 Position{};
    TMarchBy By = TMarchBy::Click;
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
// The map script's march on a building, a map point or an army (an unknown
// target refuses it): the same order as a click on that target.
TMarchResult OrderScriptedMarch(TMarchTarget kind, int32_t target);

// Stops the player's march where the army stands: the path not yet walked
// is dropped and the target cell becomes the army's own. The army followed
// and the building to enter stay named.
void StopPlayerMarch();
// Forgets the march altogether (a world set up anew): no army followed, no
// building to enter, the target cell the army's own.
void ResetPlayerMarch();
// The building the march enters: the one a story result put the army in,
// or 0 once the army went in or the march was given up.
void SetTargetBuilding(int32_t building);
// The army the player marched on is followed no longer (its battle ended).
void ForgetTargetArmy();

// The building's garrison has able personages, by its totals as last
// counted: an assault on it is a battle, not a capture.
bool HasFitGarrison(int32_t building);
// A hostile building whose garrison has able personages: the army that
// walks in fights instead of entering. The garrison's totals are recounted.
bool IsGarrisonDefended(int32_t building);

// Day from 06:46 to 20:09 (minute of the day 406..1209), night otherwise:
// the pictures, the music and the battle's ambience follow it.
bool IsDaytime(int64_t gameClock);
