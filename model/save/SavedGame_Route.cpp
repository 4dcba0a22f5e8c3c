/*
 * Flattens the armies' routes, turns and replan priorities, with the clock marks, random seed and
 * player's target, into a list of 32-bit words, and brings them back. Saving reads the live
 * tables; parsing checks the words into a separate record and leaves the world alone; restoring
 * copies that record into the tables once the world has been set up around the loaded armies.
 * Writer and parser share one layout by position: a head, then for each army a fixed block
 * followed by its waypoints. A change to one side must be made to the other.
 */
#include "model/save/SavedGame_Route.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/QX9_System.h"
#include "model/ai/AIMain_Walking.h"
#include "model/FixedPoint.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/Support.h"
#include "model/world/World_Frame.h"
#include "model/world/World_Tables.h"

namespace {

// Words of one army before its waypoints.
constexpr size_t ArmyWords = 14;
// Seven single words and four 64-bit values of two words each: 7 + 4 * 2 = 15.
constexpr size_t HeadWords = 15;
constexpr int64_t HourFx = 60 * MinuteFx;
constexpr int64_t DayFx = 24 * HourFx;

// Engine time with each millisecond counted as MinuteFx units. Saving subtracts it and restoring
// adds it, so both must use this scale. The reading is widened before the multiplication, which
// could overflow 32 bits.
int64_t EngineNowFx()
{
    const int32_t ms = GameTimeSource != nullptr ? GameTimeSource(false) : GetTimeMs(false);
    return static_cast<int64_t>(ms) * MinuteFx;
}

// Low half first, the order TakeWide expects.
void PutWide(std::vector<int32_t>& words, int64_t value)
{
    const uint64_t bits = static_cast<uint64_t>(value);
    words.push_back(static_cast<int32_t>(static_cast<uint32_t>(bits)));
    words.push_back(static_cast<int32_t>(static_cast<uint32_t>(bits >> 32)));
}

// Each word goes through uint32_t before it is widened: a low word with its top bit set would
// otherwise be sign-extended and fill the high half with ones.
int64_t TakeWide(const int32_t* at)
{
    return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(at[0])) |
                                (static_cast<uint64_t>(static_cast<uint32_t>(at[1])) << 32));
}

// X in the low 16 bits, Z in the high 16: x 3, z 2 gives 2 * 65536 + 3 = 131075.
uint32_t PackXZ(uint32_t x, uint32_t z)
{
    return (x & 0xFFFFu) | (z << 16);
}

// Within the map grids (the scenario may not be loaded yet when a save is
// read; every map lies within them).
bool OnMap(uint32_t packed)
{
    // Either half is at most 65535, so the casts can't turn negative and the upper bound is the
    // only one to test.
    return static_cast<int32_t>(packed & 0xFFFFu) < MapGridSide && static_cast<int32_t>(packed >> 16) < MapGridSide;
}

} // namespace

std::vector<int32_t> SaveArmyRoutes()
{
    // Entry 0 has a record too, so the count is one more than ArmyCount; the parser refuses any
    // other count than that of the armies loaded.
    const int32_t armies = std::max(ArmyCount, 0) + 1;
    // Read once, so that every turn is measured from the same moment.
    const int64_t now = EngineNowFx();
    std::vector<int32_t> words{SaveRouteFormat, armies, PlayerTargetArmy,
                               static_cast<int32_t>(PackXZ(PlayerTargetCell.X, PlayerTargetCell.Z)),
                               static_cast<int32_t>(RandomSeed), std::bit_cast<int32_t>(TargetPosition.x),
                               std::bit_cast<int32_t>(TargetPosition.z)};
    // These four land at words 7, 9, 11 and 13, where the parser picks them up.
    PutWide(words, LastPlayerStepClock);
    PutWide(words, LastClockStep);
    PutWide(words, NextHourMark);
    PutWide(words, NextDayMark);
    for (int32_t a = 0; a < armies; ++a) {
        const size_t i = static_cast<size_t>(a);
        // An army without a tracker or turn entry still gets a full block of default values, since
        // the parser expects one block for each army.
        const TPF_Tracker* tracker = i < ArmyTrackers.size() ? &ArmyTrackers[i] : nullptr;
        const TArmyTurn turn = i < ArmyTurns.size() ? ArmyTurns[i] : TArmyTurn{};
        const size_t held = tracker != nullptr ? tracker->Waypoints.size() : 0;
        const int32_t count = tracker != nullptr ? std::clamp<int32_t>(tracker->WaypointCount, 0, int32_t(held) - 1) : 0;
        words.push_back(held > 0 ? count : 0);
        words.push_back(tracker != nullptr ? tracker->WaypointIndex : 0);
        words.push_back(tracker != nullptr ? tracker->StepCount : 0);
        words.push_back(i < ReplanQueue.Priority.size() ? ReplanQueue.Priority[i] : 0);
        words.push_back(turn.Turning);
        words.push_back(turn.Moved);
        words.push_back(turn.Odometer);
        PutWide(words, turn.Angle);
        // The engine clock of another run starts elsewhere: the turn is kept
        // as its times from now.
        PutWide(words, turn.Turning != 0 ? turn.Start - now : 0);
        // For a turn under way the start is negative: begun 200 ms ago with 300 ms to go, it is
        // kept as -200 * MinuteFx and 300 * MinuteFx.
        PutWide(words, turn.Turning != 0 ? turn.End - now : 0);
        // Waypoints 0..count are written, so a count of 4 gives 5 words; whatever the tracker
        // holds beyond them is dropped.
        const size_t kept = held > 0 ? static_cast<size_t>(count) + 1 : 0;
        words.push_back(static_cast<int32_t>(kept));
        for (size_t w = 0; w < kept; ++w)
            words.push_back(static_cast<int32_t>(PackXZ(tracker->Waypoints[w].X, tracker->Waypoints[w].Y)));
    }
    return words;
}

bool ParseArmyRoutes(const std::vector<int32_t>& words, int32_t armies, TSavedRoutes& routes)
{
    // Emptied first, so a refusal at any point below leaves no routes. ReadSections ignores the
    // return value and relies on this.
    routes = TSavedRoutes{};
    // The size is tested first, which makes the fixed head positions below safe to read.
    if (words.size() < HeadWords || words[0] != SaveRouteFormat || words[1] != armies || armies < 1)
        return false;
    TSavedRoutes parsed;
    parsed.PlayerTargetArmy = words[2];
    parsed.PlayerTargetCell = static_cast<uint32_t>(words[3]);
    parsed.RandomSeed = static_cast<uint32_t>(words[4]);
    parsed.TargetX = std::bit_cast<float>(words[5]);
    parsed.TargetZ = std::bit_cast<float>(words[6]);
    parsed.LastPlayerStepClock = TakeWide(words.data() + 7);
    parsed.LastClockStep = TakeWide(words.data() + 9);
    parsed.NextHourMark = TakeWide(words.data() + 11);
    parsed.NextDayMark = TakeWide(words.data() + 13);
    if (!std::isfinite(parsed.TargetX) || !std::isfinite(parsed.TargetZ) || parsed.LastClockStep < 0)
        return false;
    if (parsed.PlayerTargetArmy < 0 || parsed.PlayerTargetArmy >= armies || !OnMap(parsed.PlayerTargetCell))
        return false;
    size_t at = HeadWords;
    for (int32_t a = 0; a < armies; ++a) {
        // The subtraction can't wrap: at starts within the list and moves on only over words
        // already known to be there.
        if (words.size() - at < ArmyWords)
            return false;
        const int32_t* w = words.data() + at;
        TSavedArmyRoute route;
        route.WaypointCount = w[0];
        route.WaypointIndex = w[1];
        route.StepCount = w[2];
        route.ReplanPriority = w[3];
        route.Turning = w[4];
        route.Moved = w[5];
        route.Odometer = w[6];
        route.TurnAngle = TakeWide(w + 7);
        route.TurnStart = TakeWide(w + 9);
        route.TurnEnd = TakeWide(w + 11);
        const int32_t kept = w[13];
        at += ArmyWords;
        // A negative count is refused before the cast, which would turn it into a huge one.
        if (kept < 0 || kept > SaveRouteWaypointMax || words.size() - at < static_cast<size_t>(kept))
            return false;
        // Waypoints 0..WaypointCount are held; the walk heads for index
        // 1..WaypointCount (one past the last once it has arrived).
        if (route.WaypointCount < 0 || (kept > 0 && route.WaypointCount != kept - 1) ||
            (kept == 0 && route.WaypointCount != 0) || route.WaypointIndex < 0 ||
            route.WaypointIndex > route.WaypointCount + 1 || route.ReplanPriority < 0 || route.ReplanPriority > 5 ||
            (route.Turning != 0 && route.Turning != 1) || (route.Moved != 0 && route.Moved != 1))
            return false;
        route.Waypoints.assign(words.begin() + static_cast<std::ptrdiff_t>(at),
                               words.begin() + static_cast<std::ptrdiff_t>(at) + kept);
        // One cell off the grids refuses the routes of all armies, not just this one.
        if (!std::all_of(route.Waypoints.begin(), route.Waypoints.end(), OnMap))
            return false;
        at += static_cast<size_t>(kept);
        parsed.Armies.push_back(std::move(route));
    }
    // Words left over mean the blocks were not laid out as read here.
    if (at != words.size())
        return false;
    // Set only after every check has passed; RestoreArmyRoutes does nothing without it.
    parsed.Present = true;
    routes = std::move(parsed);
    return true;
}

// Fills trackers that already exist and adds none, so it has to follow InitWorld; routes beyond
// the last tracker are passed over.
void RestoreArmyRoutes(const TSavedRoutes& routes)
{
    if (!routes.Present)
        return;
    const int64_t now = EngineNowFx();
    // The queue length is not saved: it is counted again below, one for each army with a priority
    // above 0.
    ReplanQueue.Queued = 0;
    for (size_t a = 0; a < routes.Armies.size() && a < ArmyTrackers.size(); ++a) {
        const TSavedArmyRoute& route = routes.Armies[a];
        TPF_Tracker& tracker = ArmyTrackers[a];
        if (!route.Waypoints.empty()) {
            tracker.Waypoints.resize(route.Waypoints.size());
            for (size_t w = 0; w < route.Waypoints.size(); ++w)
                tracker.Waypoints[w] = {static_cast<uint16_t>(route.Waypoints[w] & 0xFFFFu),
                                        static_cast<uint16_t>(route.Waypoints[w] >> 16)};
        }
        tracker.WaypointCount = route.WaypointCount;
        tracker.WaypointIndex = route.WaypointIndex;
        tracker.StepCount = route.StepCount;
        if (a < ReplanQueue.Priority.size()) {
            ReplanQueue.Priority[a] = static_cast<uint8_t>(route.ReplanPriority);
            ReplanQueue.Queued += route.ReplanPriority > 0 ? 1 : 0;
        }
        if (a < ArmyTurns.size()) {
            TArmyTurn& turn = ArmyTurns[a];
            turn.Turning = static_cast<uint8_t>(route.Turning);
            turn.Moved = static_cast<uint8_t>(route.Moved);
            turn.Odometer = route.Odometer;
            turn.Angle = route.TurnAngle;
            // The saved offset is laid on this run's clock, so a turn saved 200 ms after its start
            // resumes 200 ms in.
            turn.Start = route.Turning != 0 ? now + route.TurnStart : 0;
            turn.End = route.Turning != 0 ? now + route.TurnEnd : 0;
        }
    }
    // Every draw of the rules reseeds first, so the generator's state only
    // shows in the world digest; it is brought back all the same, so a
    // loaded game's digest is the saved one's.
    SetRandomSeed(routes.RandomSeed);
    PlayerTargetArmy = routes.PlayerTargetArmy;
    TargetPosition = {routes.TargetX, 0, routes.TargetZ};
    // Replaces the zero that RestoreHead put here earlier in the load.
    LastPlayerStepClock = routes.LastPlayerStepClock;
    LastClockStep = routes.LastClockStep;
    // A save made on the stroke of an hour comes before that hour's work
    // (it runs once the clock has passed the mark), which marks worked out
    // from the clock alone would skip. Marks that don't fit the clock are
    // left as worked out.
    if (routes.NextHourMark >= GameClock - HourFx && routes.NextHourMark <= GameClock + HourFx &&
        routes.NextDayMark >= GameClock - DayFx && routes.NextDayMark <= GameClock + DayFx) {
        // Both marks are taken or neither. With the clock at 10:00, an hour mark from 9:00 to
        // 11:00 fits, provided the day mark lies within a day of the clock.
        NextHourMark = routes.NextHourMark;
        NextDayMark = routes.NextDayMark;
    }
    PlayerTargetCell = TCellXZ{static_cast<uint16_t>(routes.PlayerTargetCell & 0xFFFFu),
                               static_cast<uint16_t>(routes.PlayerTargetCell >> 16)};
}
