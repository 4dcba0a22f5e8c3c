/*
 * Moves armies along their planned routes, keeps the queue that decides who gets a new route and
 * when, and brings beaten armies back at a building. AI_Army_Move spends a slice of game time on
 * the waypoints of the army's tracker, with StartPathStep aiming it at the next one. A finished
 * route, a fulfilled order or another army closing in ends in RequestReplan, and AI_ProcessReplans
 * later drains that queue by priority into the route planner. The tables are indexed by army
 * number, except that ArmyDistances holds the distances from one army, the last one measured.
 * Positions are in cells, while headings and clocks are scaled by 10000.
 */
#include "model/ai/AIMain_Walking.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "engine/QX9_System.h"
#include "model/ai/AIMain.h"
#include "model/ai/AIMain_Buildings.h"
#include "model/ai/AIMain_Movement.h"
#include "model/ai/AIMain_Planning.h"
#include "model/ai/AIMain_Random.h"
#include "model/ai/AIMain_Strategy.h"
#include "model/ai/AIMain_Targets.h"
#include "model/world/Army_Formation.h"
#include "model/FixedPoint.h"
#include "model/tables/Global_Texts.h"
#include "model/personage/Personage_Rules.h"
#include "model/SceneHooks.h"
#include "model/Support.h"
#include "model/world/World_Access.h"
#include "model/world/World_Economy.h"
#include "model/world/World_Log.h"

// Switches DetectApproach on: while zero, AI_Army_Move skips the check for armies closing in.
uint8_t ApproachCheck = 0;
// Priority holds one request level per army, 0 for none and 5 for the most urgent. Queued must
// equal the number of nonzero entries, so every change between zero and nonzero has to adjust it.
TReplanQueue ReplanQueue;
// Element 0 holds the number of armies that follow it, so an empty list is {0} and walks over a
// list start at index 1.
TIntArray ReplanLists[2] = {TIntArray{0}, TIntArray{0}};
// An entry of 0 means the army is not to be considered: it is the measured army itself, inactive,
// hidden or without a distance.
TIntArray ArmyDistances;
int32_t ArmyDistanceMin = NoArmyDistance;
std::vector<TArmyTurn> ArmyTurns;

namespace {

constexpr long double TurnThreshold = 2618;     // 15 degrees, x 10000
constexpr long double TurnMsPerRadian = 159.2L; // shown turning speed
constexpr long double Pi = 31415.93L;           // x 10000
constexpr long double TwoPi = 62831.85L;        // x 10000
// Odometer units per cell walked.
constexpr long double OdometerFactor = 190;
constexpr int32_t PatrolAttempts = 1000;

// The per-army tables follow the army count: the world set-up sizes them,
// and a table found shorter is grown here.
void EnsureArmyMovement()
{
    // One more than the army count, because armies are indexed by their own number up to and
    // including ArmyCount.
    const size_t n = static_cast<size_t>(std::max(ArmyCount, 0) + 1);
    if (ReplanQueue.Priority.size() < n)
        ReplanQueue.Priority.resize(n, 0);
    if (ArmyDistances.size() < n)
        ArmyDistances.resize(n, 0);
    // Growing moves the elements, so a reference into ArmyTurns holds only while the table is
    // already long enough. AI_Army_Move calls this before it takes its reference, which keeps that
    // reference valid through the later call in StartPathStep.
    if (ArmyTurns.size() < n)
        ArmyTurns.resize(n);
}

// The cosine and sine of each army's last heading. An army walks many
// frames on one heading, and the extended-precision pair was a share of
// every frame's step. The pair is a function of the heading alone, so an
// entry is used only for the very heading it was worked out for, whatever
// happened in between (a load, a new world).
struct THeadingTurn {
    int64_t Heading = 0;
    long double Cos = 0, Sin = 0;
    bool Known = false;
};
std::vector<THeadingTurn> HeadingTurns;

// Headings recur across armies and routes: a route runs between
// neighbouring cells, so a year of walking takes a few thousand headings
// for tens of thousands of turns. Entries by a hash of the heading, each
// used only for its own heading, as above.
constexpr size_t SharedTurnCount = 1024;

size_t HeadingSlot(uint64_t key)
{
    // The shift leaves the top ten bits of the product, 0 to 1023, which already fits 1024 slots;
    // the remainder keeps the index in range should the table be made smaller.
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 54) % SharedTurnCount;
}

// Looks in the army's own entry first, then in the shared table, and computes the pair only when
// both hold another heading. The army number must not be negative, and the returned reference is
// good until the table grows for a higher number.
const THeadingTurn& HeadingTurnOf(int32_t a, int64_t heading)
{
    if (HeadingTurns.size() <= static_cast<size_t>(a))
        HeadingTurns.resize(static_cast<size_t>(a) + 1);
    THeadingTurn& kept = HeadingTurns[static_cast<size_t>(a)];
    if (!kept.Known || kept.Heading != heading) {
        static std::vector<THeadingTurn> shared(SharedTurnCount);
        THeadingTurn& known = shared[HeadingSlot(static_cast<uint64_t>(heading))];
        if (!known.Known || known.Heading != heading) {
            const long double h = static_cast<long double>(heading) / MinuteFx;
            known = THeadingTurn{heading, std::cos(h), std::sin(h), true};
        }
        kept = known;
    }
    return kept;
}

// The heading of a step by its offset, in ten-thousandths of a cell on
// each axis: the extended-precision arc tangent of each waypoint's step,
// worked out once per offset seen (a route's steps are a few short offsets
// between neighbouring cells, repeated). Each thread has its own table.
int64_t StepHeading(int64_t dx, int64_t dz)
{
    struct TEntry {
        int64_t Dx = 0, Dz = 0, Heading = 0;
        bool Known = false;
    };
    thread_local std::vector<TEntry> memo;
    if (memo.empty())
        memo.resize(SharedTurnCount);
    // Two offsets may fall into the same slot. The later one then overwrites the earlier, and the
    // comparison below keeps either from being given the other's heading.
    TEntry& e = memo[HeadingSlot(static_cast<uint64_t>(dx) * 0xC2B2AE3D27D4EB4Full ^ static_cast<uint64_t>(dz))];
    if (!e.Known || e.Dx != dx || e.Dz != dz) {
        const long double x = dx / static_cast<long double>(MinuteFx);
        const long double z = dz / static_cast<long double>(MinuteFx);
        // Headings are radians x 10000 counted from the x axis towards z. An offset of 10000 on
        // both axes gives atan2 = 0.785398 and so a heading of 7854.
        e = TEntry{dx, dz, RoundHalfEven(std::atan2(z, x) * MinuteFx), true};
    }
    return e.Heading;
}

} // namespace

// Takes the offset in cells but t in ten-thousandths of a cell, hence the division by 1e8 once t
// is squared. The distance is written only when the quick test does not settle the matter, so
// callers may use it only after a true result. With t at 0 the answer is false even on the point
// itself, which spares callers a division by zero.
bool StepReachesPoint(long double ex, long double ez, long double t, long double& distance)
{
    // Most frames end short of the waypoint. The sum of squares decides
    // those without the library's distance when it lies well clear of t
    // squared (far beyond the roundings of either); at the margin, and
    // whenever the point is reached and its distance is used, the distance
    // itself decides.
    if (ex * ex + ez * ez > t * t * (1 + 1e-9L) / 1e8L)
        return false;
    distance = std::hypot(ex, ez) * 10000;
    return distance < t;
}

namespace {

// The gate before GameArmies is indexed directly: the number must lie within 0 to ArmyCount and
// FindArmy must know it.
bool IsMapArmy(int32_t a)
{
    return a >= 0 && a <= ArmyCount && FindArmy(a) != nullptr;
}

TPF_Tracker* TrackerOf(int32_t a)
{
    return a >= 0 && static_cast<size_t>(a) < ArmyTrackers.size() ? &ArmyTrackers[static_cast<size_t>(a)] : nullptr;
}

void ResetPathAtCell(int32_t a)
{
    if (TPF_Tracker* tracker = TrackerOf(a))
        tracker->ResetPath(CellOfArmy(GameArmies[static_cast<size_t>(a)]));
}

// Scenario records are numbered from 1 and may be fewer than the armies, so an army without a
// record gives null.
const TMapArmy* ScenarioArmyOf(int32_t a)
{
    return a >= 1 && a <= MapArmies.Count && a <= MapArmyMax ? &MapArmies[a] : nullptr;
}

int32_t FieldWait(const TGameArmy& army)
{
    return AIProfiles.InRange(army.Profile) ? AIProfiles[army.Profile].TimeWaitInField : 0;
}

// The engine clock in ms x 10000; headless runs drive it through GameTimeSource.
int64_t EngineClockFx()
{
    const int32_t ms = GameTimeSource != nullptr ? GameTimeSource(false) : GetTimeMs(false);
    return static_cast<int64_t>(ms) * MinuteFx;
}

// The waypoint the army heads for, false without one.
bool CurrentPoint(const TPF_Tracker& tracker, long double& x, long double& z)
{
    const int32_t i = tracker.WaypointIndex;
    if (i < 0 || static_cast<size_t>(i) >= tracker.Waypoints.size())
        return false;
    x = tracker.Waypoints[static_cast<size_t>(i)].X;
    z = tracker.Waypoints[static_cast<size_t>(i)].Y;
    return true;
}

// The step cost at the tracker's current waypoint (CurrentPoint found
// one). Its cell comes from the waypoint's own coordinates: truncating the
// long double copies gave the same cell, but each conversion switched the
// x87 rounding mode twice, a fifth of the army move's time.
long double PointCost(const TPF_Tracker& tracker)
{
    const TPF_Waypoint& point = tracker.Waypoints[static_cast<size_t>(tracker.WaypointIndex)];
    const int16_t cost = GetPathCost(PF_PackCell(point.X, point.Y));
    // A cost of 0 is replaced by 4, because the caller divides by the result.
    return cost != 0 ? cost : 4;
}

// At the end of a route or without one: ask for the next route, new patrol
// points and, when the army waits at its route's end, a wait.
void RouteEnded(int32_t a, TGameArmy& army, int32_t priority)
{
    // An army following another army (order kind 6) asks at the top priority, which
    // AI_ProcessReplans serves without regard to its quota. The request is made before the wait
    // starts and stays queued through it, since waiting armies are passed over and not dropped.
    RequestReplan(a, army.OrderKind == 6 ? 5 : priority);
    ChoosePatrolPoints(a);
    if (army.WaitAtRouteEnd != 0 && army.OrderKind == 0)
        SetArmyWait(a, 1, FieldWait(army));
}

void OrderDone(TGameArmy& army)
{
    army.OrderKind = 0;
    army.OrderTarget = 0;
}

// Arrival at the target of an order after a cell step.
void CheckOrderArrival(int32_t a, TGameArmy& army)
{
    const int32_t cell = CellOfArmy(army);
    switch (army.OrderKind) {
    case 4:
    case 6: {
        bool arrived = false;
        if (army.OrderKind == 4) {
            arrived = IsWorldBuilding(army.OrderTarget) &&
                      GetCellDistance(cell, BuildingCell(army.OrderTarget)) <= OrderArrivalRange &&
                      army.Building == army.OrderTarget;
        } else if (const TGameArmy* t = IsMapArmy(army.OrderTarget) ? FindArmy(army.OrderTarget) : nullptr) {
            arrived = GetCellDistance(cell, CellOfArmy(*t)) <= OrderArrivalRange && t->Building == army.Building;
        }
        if (arrived) {
            // The order is cleared first because the calls below read OrderKind. An army other
            // than the player's with no zones is then refused by RequestReplan and made stationary
            // by UpdateStationary, so it stays where its order ended.
            OrderDone(army);
            ResetPathAtCell(a);
            RequestReplan(a, 1);
            UpdateStationary(a);
        }
        break;
    }
    case 7:
        if (army.OrderTarget >= 1 && army.OrderTarget <= MapPoints.Count && army.OrderTarget <= MapPointMax) {
            const TMapCellXZ p = MapPoints[army.OrderTarget].Cell;
            if (GetCellDistance(cell, PF_PackCell(static_cast<uint16_t>(p.X), static_cast<uint16_t>(p.Z))) <=
                OrderArrivalRange) {
                OrderDone(army);
                RequestReplan(a, 1);
                if (army.WaitAtRouteEnd != 0)
                    SetArmyWait(a, 1, FieldWait(army));
                UpdateStationary(a);
            }
        }
        break;
    default:
        break;
    }
}

// The army's cell step: building entry, the visit clock, orders, the player's discoveries.
void StepIntoCell(int32_t a, TGameArmy& army, int32_t newCell)
{
    // The new cell must be stored before CheckOrderArrival, which measures from the cell kept in
    // the army.
    army.Cell = TCellXZ{static_cast<uint16_t>(CellX(newCell)), static_cast<uint16_t>(CellZ(newCell))};
    if (TPF_Tracker* tracker = TrackerOf(a))
        ++tracker->StepCount;
    if (a != PlayerArmy) {
        // StartPathStep sets the countdown when a route begins. Each change of cell takes one off,
        // and at zero the army asks for a fresh route at the lowest priority while it keeps
        // walking the old one.
        if (army.ReplanCountdown < 1)
            RequestReplan(a, 1);
        else
            --army.ReplanCountdown;
    }
    // Only a vertex with a nonzero cost updates the building state; on others the army keeps the
    // building it had.
    if (const TTerrainVertex* v = FindTerrainVertex(newCell); v != nullptr && v->Cost != 0) {
        // Any change of cover sets the flags, so walking out to a cover of 0 marks them as well as
        // walking in.
        const bool entered = army.Building != v->Cover;
        army.EnteredBuilding = entered ? 1 : 0;
        army.EnteredThisFrame = army.EnteredBuilding;
        if (entered) {
            army.Building = BuildingOfCover(v->Cover);
            if (army.Building > 0 && static_cast<size_t>(a) < ArmyTargets.size() &&
                static_cast<size_t>(army.Building) < ArmyTargets[static_cast<size_t>(a)].size())
                ArmyTargets[static_cast<size_t>(a)][static_cast<size_t>(army.Building)].LastVisit = GameClock;
        }
    }
    CheckOrderArrival(a, army);
    if (a == PlayerArmy) {
        for (int32_t b = 1; b <= LastWorldBuilding(); ++b) {
            TGameBuilding& building = GameBuildings[static_cast<size_t>(b)];
            if (building.Undiscovered != 0 && GetCellDistance(newCell, BuildingCell(b)) <= DetectionRange)
                building.Undiscovered = 0;
        }
        LastPlayerStepClock = GameClock;
    }
}

// Another army closing in on a walking army near the player asks it to plan anew.
void DetectApproach(int32_t a, const TGameArmy& army)
{
    const long double ax = army.Pos[0], az = army.Pos[2];
    const long double ah = static_cast<long double>(army.Heading) / MinuteFx;
    for (int32_t v = FirstArmy; v <= ArmyCount; ++v) {
        const int32_t d = ArmyDistances[static_cast<size_t>(v)];
        if (d < 1 || d > ApproachRange)
            continue;
        const TGameArmy& other = GameArmies[static_cast<size_t>(v)];
        const long double vx = other.Pos[0], vz = other.Pos[2];
        const long double h = std::hypot(vx - ax, vz - az) / 2;
        const long double px = ax + h * std::cos(ah), pz = az + h * std::sin(ah);
        // An army without a route gets half of h, which is below h, so a standing army counts as
        // closing whichever way this one walks.
        long double predicted = h / 2;
        if (ArmyHasPath(v)) {
            const long double vh = static_cast<long double>(other.Heading) / MinuteFx;
            predicted = std::hypot(vx + h * std::cos(vh) - px, vz + h * std::sin(vh) - pz);
        }
        if (h <= predicted)
            continue;
        // Very near armies ask at priority 5 and those at the outer edge of the range at 4.
        // Distances in between ask for nothing.
        if (d <= ApproachUrgent)
            RequestReplan(a, 5);
        else if (d >= ApproachRange - 1)
            RequestReplan(a, 4);
    }
}

// The hire value of a building: its stock weighted by the unit types' strength.
int64_t HireValue(int32_t b)
{
    int64_t value = 0;
    const TGameBuilding& building = GameBuildings[static_cast<size_t>(b)];
    for (int32_t s = 1; s <= 9; ++s) {
        const THireSlot& slot = building.HireSlots[s];
        if (slot.UnitType < 0)
            continue;
        if (const TPersonage* type = FindUnitType(slot.UnitType))
            value += static_cast<int64_t>(slot.Stock) * type->Strength;
    }
    return value;
}

// The building a beaten army comes back to, 0 when none qualifies.
int32_t ChooseRespawnBuilding(int32_t a, const TGameArmy& army, const TIntArray& list)
{
    // Element 0 gives the count, limited here to the entries the list really has.
    const int32_t count = std::min<int32_t>(list.at(0), static_cast<int32_t>(list.size()) - 1);
    auto building = [&](int32_t i) {
        const int32_t b = list.at(static_cast<size_t>(i));
        if (!IsWorldBuilding(b))
            throw std::out_of_range("home building " + std::to_string(b));
        return b;
    };
    // The first building of the list with the largest value above start;
    // a building without a value does not qualify.
    auto largest = [&](int64_t start, auto valueOf) {
        int32_t best = 0;
        for (int32_t i = 1; i <= count; ++i) {
            const int32_t b = building(i);
            // The strict comparison leaves a tie with the building that comes first in the list.
            if (const std::optional<int64_t> value = valueOf(b); value && *value > start) {
                start = *value;
                best = b;
            }
        }
        return best;
    };
    int32_t best = 0;
    if (army.RespawnAtOwn != 0)
        best = largest(-1, [&](int32_t b) -> std::optional<int64_t> {
            const int32_t owner = GameBuildings[static_cast<size_t>(b)].OwnerArmy;
            const TGameArmy* lord = IsMapArmy(owner) ? FindArmy(owner) : nullptr;
            if (owner != a && (lord == nullptr || lord->LordArmy != a))
                return std::nullopt;
            const TGameArmy* garrison = FindArmy(GetGarrisonArmyIndex(b));
            return garrison != nullptr ? garrison->Strength : 0;
        });
    if (best == 0 && army.RespawnAtGroup != 0)
        best = largest(0, [&](int32_t b) -> std::optional<int64_t> {
            if (GameBuildings[static_cast<size_t>(b)].OwnerGroup != army.Group)
                return std::nullopt;
            return HireValue(b);
        });
    if (best == 0 && army.RespawnAtFriend != 0)
        best = largest(0, [&](int32_t b) -> std::optional<int64_t> {
            if (GetRelation(a, -b, false) < 0)
                return std::nullopt;
            // Distance counts against the value: 400 at 3 cells gives 400 / 4 = 100 and loses to
            // 300 at 1 cell, 300 / 2 = 150. The division is whole, so a value smaller than the
            // distance plus one becomes 0 and drops out.
            return HireValue(b) / (GetCellDistance(CellOfArmy(army), BuildingCell(b)) + 1);
        });
    return best;
}

} // namespace

int32_t CellOfArmy(const TGameArmy& army)
{
    return PF_PackCell(army.Cell.X, army.Cell.Z);
}

void ResetArmyMovement()
{
    const size_t n = static_cast<size_t>(std::max(ArmyCount, 0) + 1);
    ReplanQueue.Priority.assign(n, 0);
    ReplanQueue.Queued = 0;
    ReplanLists[0] = TIntArray{0};
    ReplanLists[1] = TIntArray{0};
    ArmyDistances.assign(n, 0);
    ArmyDistanceMin = NoArmyDistance;
    ArmyTurns.assign(n, TArmyTurn{});
}

// Null for a cell beyond the grid or before the terrain is loaded, so callers must test the
// result.
TTerrainVertex* FindTerrainVertex(int32_t cell)
{
    const int32_t x = CellX(cell), z = CellZ(cell);
    if (x >= MapGridSide || z >= MapGridSide || TerrainVertices.empty())
        return nullptr;
    return &TerrainVertex(x, z);
}

// An army on a bridge is treated as being in no building, so a bridge's number is turned into 0
// and other numbers pass unchanged.
int32_t BuildingOfCover(int32_t building)
{
    if (building > 0 && building <= MapBuildings.Count && building <= MapBuildingMax &&
        MapBuildings[building].Model == static_cast<int32_t>(TBuildingModel::Bridge))
        return 0;
    return building;
}

// Waypoints are walked from index 1 up to WaypointCount, so an index below 1 means that no route
// is under way.
bool ArmyHasPath(int32_t army)
{
    const TPF_Tracker* tracker = TrackerOf(army);
    return tracker != nullptr && tracker->WaypointCount >= 1 && tracker->WaypointIndex >= 1;
}

// An army stands still for good when it has nothing to do, with neither zones nor an order, or
// when its single zone has radius 0. The player's army is exempt from the first rule only. Call
// this after changing zones or orders, since AI_Army_Move trusts the stored flag.
bool UpdateStationary(int32_t a)
{
    TGameArmy* army = FindArmy(a);
    if (army == nullptr)
        return false;
    if (a != PlayerArmy && army->ZoneCount == 0 && army->OrderKind == 0)
        army->Stationary = 1;
    else
        army->Stationary = (army->ZoneCount == 1 && army->Zones[1].Radius == 0) ? 1 : 0;
    return army->Stationary != 0;
}

// Refuses the armies that UpdateStationary would hold in place, then raises the queued priority. A
// request no higher than the one already queued changes nothing, so repeated calls are harmless
// and Queued counts an army once. Priorities above 5 are stored as 5.
void RequestReplan(int32_t a, int32_t priority)
{
    if (!IsMapArmy(a))
        return;
    const TGameArmy& army = GameArmies[static_cast<size_t>(a)];
    if (a != PlayerArmy && army.ZoneCount == 0 && army.OrderKind == 0)
        return;
    if (army.ZoneCount == 1 && army.Zones[1].Radius == 0)
        return;
    EnsureArmyMovement();
    uint8_t& queued = ReplanQueue.Priority[static_cast<size_t>(a)];
    if (queued < priority) {
        if (queued == 0)
            ++ReplanQueue.Queued;
        queued = static_cast<uint8_t>(std::min(priority, 5));
    }
}

void CancelReplan(int32_t a)
{
    if (a < 0 || static_cast<size_t>(a) >= ReplanQueue.Priority.size())
        return;
    uint8_t& queued = ReplanQueue.Priority[static_cast<size_t>(a)];
    if (queued != 0) {
        queued = 0;
        --ReplanQueue.Queued;
    }
}

// Picks armies from priority 5 down to 1, splits them alternately over the two lists and only then
// plans their routes. The result tells whether the player's army was among them.
bool AI_ProcessReplans()
{
    EnsureArmyMovement();
    ReplanLists[0] = TIntArray{0};
    ReplanLists[1] = TIntArray{0};
    const int32_t quota = (ArmyCount + 1) / ReplanStep;
    int32_t served = 0;
    int next = 0;
    for (int32_t p = 5; p >= 1; --p)
        for (int32_t k = std::max(FirstArmy, 0); k <= ArmyCount; ++k) {
            uint8_t& queued = ReplanQueue.Priority[static_cast<size_t>(k)];
            // A waiting army keeps its request and its priority until its wait is over.
            if (queued != p || GameArmies[static_cast<size_t>(k)].WaitUntil > GameClock)
                continue;
            // Priority 5 is served without limit but still uses up the quota. With a quota of 10
            // and four urgent armies, seven lower ones follow before the limit of 11 is reached.
            if (p == 5 || served < quota + 1) {
                TIntArray& list = ReplanLists[next];
                list.push_back(k);
                ++list[0];
                next ^= 1;
                queued = 0;
                --ReplanQueue.Queued;
                ++served;
            } else {
                // An army left out moves up one level, so it reaches 5 after a few passes and is
                // then sure to be served. As the levels are walked downwards, the raised entry is
                // not met again in this pass.
                queued = static_cast<uint8_t>(p + 1);
            }
        }
    bool player = false;
    const bool sideBySide = PlanningThreads() > 1;
    TRouteBatch batch;
    for (const TIntArray& list : ReplanLists)
        for (size_t i = 1; i < list.size(); ++i) {
            // With more than one planning thread the routes are gathered and worked out together
            // in batch.Run; with a single thread they are planned here in list order and the batch
            // stays empty.
            if (sideBySide)
                batch.Add(list[i]);
            else
                AI_PlanRoute(list[i]);
            player = player || list[i] == PlayerArmy;
        }
    batch.Run();
    return player;
}

// Aims the army at its next waypoint, or at waypoint 1 of a new route when advance is false. The
// real heading changes at once and steers the walk; only ShownHeading lags behind, turning over
// time in AI_Army_Move.
void StartPathStep(int32_t a, bool advance)
{
    TGameArmy* army = FindArmy(a);
    TPF_Tracker* tracker = TrackerOf(a);
    if (army == nullptr || tracker == nullptr)
        return;
    if (advance) {
        ++tracker->WaypointIndex;
    } else {
        tracker->WaypointIndex = 1;
        // An army following another army replans twice as often, because its target moves.
        army->ReplanCountdown = static_cast<uint8_t>(army->OrderKind == 6 ? ReplanStep / 2 : ReplanStep);
    }
    long double px = 0, pz = 0;
    if (!CurrentPoint(*tracker, px, pz))
        return;
    army->Heading =
        StepHeading(RoundHalfEven((px - army->Pos[0]) * MinuteFx), RoundHalfEven((pz - army->Pos[2]) * MinuteFx));
    // The difference is brought into the half circle either side of zero so that the army turns
    // the short way. From 30000 shown as -30000 the raw turn is 60000; one full circle less gives
    // about -2832.
    long double turn = static_cast<long double>(army->Heading - army->ShownHeading);
    if (turn > Pi)
        turn -= TwoPi * std::ceil((turn - Pi) / TwoPi);
    if (turn < -Pi)
        turn += TwoPi * std::ceil((-Pi - turn) / TwoPi);
    EnsureArmyMovement();
    TArmyTurn& t = ArmyTurns[static_cast<size_t>(a)];
    if (std::fabs(turn) <= TurnThreshold) {
        army->ShownHeading = army->Heading;
        t.Turning = 0;
        return;
    }
    t.Turning = 1;
    t.Angle = RoundHalfEven(turn);
    t.Start = EngineClockFx();
    // The length of the turn is rounded to whole milliseconds before scaling. A turn of 2832 is
    // 0.2832 radians, times 159.2 about 45 ms, stored as 450000.
    t.End = t.Start + RoundHalfEven(std::fabs(turn) / MinuteFx * TurnMsPerRadian) * MinuteFx;
}

// A kind above 0 starts a wait and resets the route at the army's present cell; kind 0 ends a wait
// and leaves the route alone. With 0 minutes the wait is over as soon as it is set, since waiting
// means WaitUntil lies beyond GameClock.
void SetArmyWait(int32_t a, uint8_t kind, int32_t minutes)
{
    TGameArmy* army = FindArmy(a);
    if (army == nullptr)
        return;
    if (kind > 0) {
        army->WaitUntil = GameClock + static_cast<int64_t>(minutes) * MinuteFx;
        army->WaitKind = kind;
        ResetPathAtCell(a);
        army->RouteDone = 0;
    } else {
        army->WaitKind = 0;
        army->WaitUntil = 0;
    }
}

// A cell belongs to a zone when it lies in the zone's circle on ground of a class other than 1 or
// 2, or, for a zone of kind 2, in the corridor joining it to the zone before. Cells on or outside
// the border of the playable square belong to none.
bool IsPointInZones(int32_t a, int32_t cell)
{
    const TGameArmy* army = FindArmy(a);
    if (army == nullptr)
        return false;
    const int32_t x = CellX(cell), z = CellZ(cell);
    if (!(x > PathGridBorder && x < PlayableLimit && z > PathGridBorder && z < PlayableLimit))
        return false;
    const int32_t zones = std::min<int32_t>(army->ZoneCount, 4);
    for (int32_t i = 1; i <= zones; ++i) {
        const TArmyZone zone = army->Zones[i];
        if (GetCellDistance(cell, zone.Cell) <= zone.Radius) {
            const TTerrainVertex* v = FindTerrainVertex(cell);
            if (v != nullptr && v->GroundClass != 1 && v->GroundClass != 2)
                return true;
        }
        // The first zone has no predecessor and so never forms a corridor.
        if (zone.Kind != 2 || i < 2)
            continue;
        const TArmyZone from = army->Zones[i - 1];
        const long double length = GetCellDistance(from.Cell, zone.Cell);
        if (length <= 0)
            continue;
        const long double fx = CellX(from.Cell), fz = CellZ(from.Cell);
        const long double tx = (CellX(zone.Cell) - fx) / length;
        const long double tz = (CellZ(zone.Cell) - fz) / length;
        // How far along the line from the previous zone the cell lies. Values at or beyond either
        // end are left to the circles.
        const long double v = tx * (x - fx) + tz * (z - fz);
        if (v <= 0 || v >= length)
            continue;
        const int32_t nearest = PF_PackCell(static_cast<int32_t>(RoundHalfEven(fx + tx * v)),
                                            static_cast<int32_t>(RoundHalfEven(fz + tz * v)));
        // The corridor's half width runs evenly from one radius to the other. Between radii 2 and
        // 6 over a length of 10, the middle at 5 allows 5 * 4 / 10 + 2 = 4 cells.
        if (GetCellDistance(cell, nearest) < std::fabs(v) * (zone.Radius - from.Radius) / length + from.Radius)
            return true;
    }
    return false;
}

void ChoosePatrolPoints(int32_t a)
{
    TGameArmy* army = FindArmy(a);
    if (army == nullptr)
        return;
    // One hold of the generator for the whole run of draws (up to a
    // thousand a point in a zone of few usable cells).
    std::lock_guard<TCriticalSection> hold(ClockLock);
    const int32_t zones = std::min<int32_t>(army->ZoneCount, 4);
    if (zones == 0) {
        // Without zones the points are drawn from the whole map less a margin of 32 cells. With
        // MapSizeMinus1 at 255 the span is 191, so coordinates run from 32 to 222. Ground is not
        // tested here.
        const int32_t span = std::max(MapInit.MapSizeMinus1 - 64, 1);
        for (int32_t i = 1; i <= 4; ++i) {
            const int32_t x = RandomBelow(span) + 32;
            const int32_t z = RandomBelow(span) + 32;
            army->PatrolPoints[i] = TCellXZ{static_cast<uint16_t>(x), static_cast<uint16_t>(z)};
        }
        return;
    }
    for (int32_t i = 1; i <= 4; ++i) {
        const TArmyZone zone = army->Zones[RandomBelow(zones) + 1];
        int32_t r = zone.Radius;
        // A zone of kind 0 is patrolled near its centre: radius 20 becomes 5, while a radius below
        // 5 is kept.
        if (zone.Kind == 0 && r >= 5)
            r /= 4;
        // A zone of radius 0 has nothing to draw from, so the previous point stays.
        if (r == 0)
            continue;
        // A zone with no usable cell (off the playable square, all water)
        // keeps the previous point rather than drawing for ever.
        for (int32_t attempt = 0; attempt < PatrolAttempts; ++attempt) {
            const int32_t x = CellX(zone.Cell) + RandomBelow(2 * r) - r;
            const int32_t z = CellZ(zone.Cell) + RandomBelow(2 * r) - r;
            // Coordinates below 1 are thrown away before they are packed into a cell number.
            if (x < 1 || z < 1)
                continue;
            if (IsPointInZones(a, PF_PackCell(x, z))) {
                army->PatrolPoints[i] = TCellXZ{static_cast<uint16_t>(x), static_cast<uint16_t>(z)};
                break;
            }
        }
    }
}

// Measures from one army to all others, overwriting the results of the previous call. The minimum
// skips zero entries and stays at NoArmyDistance when nobody else is in the field.
void MeasureArmyDistances(int32_t a)
{
    EnsureArmyMovement();
    const TGameArmy* army = FindArmy(a);
    ArmyDistanceMin = NoArmyDistance;
    for (int32_t i = std::max(FirstArmy, 0); i <= ArmyCount; ++i) {
        int32_t& d = ArmyDistances[static_cast<size_t>(i)];
        const TGameArmy& other = GameArmies[static_cast<size_t>(i)];
        if (army == nullptr || i == a || other.Active == 0 || other.Hidden != 0) {
            d = 0;
            continue;
        }
        d = GetCellDistance(CellOfArmy(*army), CellOfArmy(other));
        if (d > 0)
            ArmyDistanceMin = std::min(ArmyDistanceMin, d);
    }
}

void AddScenarioArmyPersonages(int32_t a)
{
    if (const TMapArmy* record = ScenarioArmyOf(a))
        AddSlotPersonages(a, record->Slots, true);
}

// Slot 0 is the leader and is added once; slots 1 to 6 are companions, added as many times as
// their count says and only when asked for.
void AddSlotPersonages(int32_t a, const TRangeArray<TMapArmySlot, 0, 6>& slots, bool companions)
{
    TArmyUnits* units = FindArmyUnits(a);
    if (units == nullptr)
        return;
    for (int32_t j = 0; j <= (companions ? 6 : 0); ++j) {
        const TMapArmySlot slot = slots[j];
        if (slot.UnitType == 0)
            continue;
        const int32_t type = ResolveUnitType(slot.UnitType);
        uint8_t extra[4];
        std::memcpy(extra, &slot.Extra, sizeof extra);
        const int32_t copies = j == 0 ? 1 : slot.Count;
        for (int32_t c = 0; c < copies; ++c) {
            const int32_t s = AddPersonage(a, type, slot.HireKind, extra);
            // A 0 from AddPersonage stops the whole filling, later slots included.
            if (s == 0)
                return;
            TPersonage& p = (*units)[s];
            TIntArray removed;
            if (j == 0) {
                // For the leader the count means levels, not heads: a count of 5 adds 4 to the
                // experience level.
                p.ExpLevel += std::max(slot.Count - 1, 0);
                ReloadPersonage(p, 6, slot.Feature, removed);
            } else if (p.SortGroup == 13 || p.UnitType < 1) {
                ReloadPersonage(p, 4, -1, removed);
            } else {
                ReloadPersonage(p, 6, slot.Feature, removed);
            }
        }
    }
    UpdateArmyTotals(a);
}

// Puts an army into the field at a building, or where it stands when none is given. Position and
// cell are set before the route is reset, and the order is cleared before the replan request and
// the stationary check, as those read them. Units are rebuilt ahead of the formation, and the
// model is refreshed last.
void ActivateArmy(int32_t a, int32_t building)
{
    TGameArmy* army = FindArmy(a);
    if (army == nullptr)
        return;
    // The log line comes before the flags are cleared because Defeated chooses its wording.
    if (WorldLogActive())
        WorldLog(std::string(army->Defeated != 0 ? "returns: " : "takes the field: ") + GetArmyLogName(a) +
                 (building > 0 && IsWorldBuilding(building) ? " at " + GetBuildingLogName(building) : ""));
    army->Active = 1;
    army->Defeated = 0;
    army->DefeatClock = 0;
    if (building > 0 && IsWorldBuilding(building)) {
        const TMapBuilding& record = MapBuildings[building];
        std::memcpy(army->Pos, record.Pos, sizeof army->Pos);
        const int32_t cell = CellOfPosition(record.Pos[0], record.Pos[2]);
        army->Cell = TCellXZ{static_cast<uint16_t>(CellX(cell)), static_cast<uint16_t>(CellZ(cell))};
        army->Building = building;
        army->EnteredBuilding = 1;
    } else {
        army->Building = 0;
        army->EnteredBuilding = 0;
    }
    army->OrderKind = 0;
    RequestReplan(a, 5);
    ChoosePatrolPoints(a);
    ResetPathAtCell(a);
    army->RouteDone = 0;
    InvalidateArmyTargets(a);
    UpdateStationary(a);

    TArmyUnits& units = ArmyUnits[static_cast<size_t>(a)];
    if (army->RespawnFull != 0) {
        // The units and the formation are emptied first, so the scenario's slots fill a bare army
        // and nobody from before the defeat remains.
        std::memset(static_cast<void*>(&units), 0, sizeof units);
        army->PersonageCount = 0;
        std::memset(army->Formation, 0, sizeof army->Formation);
        AddScenarioArmyPersonages(a);
    } else {
        // Only the leader comes back, revived; the others are gone.
        for (int32_t s = 2; s <= TArmyUnits::HighIndex; ++s)
            std::memset(static_cast<void*>(&units[s]), 0, sizeof(TPersonage));
        army->PersonageCount = 1;
        ReloadPersonage(units[1], 5);
        UpdateArmyTotals(a);
    }
    ArrangeFormation(a, 6);
    SceneHooks().UpdateArmyModel(a);
}

// Tells whether the army may act now, and revives a beaten one whose time has come. A revived army
// still gets false here and can act from a later call on. An error is reported and also counts as
// not active.
bool AI_Army_Active(int32_t a)
{
    try {
        // Seeded before anything draws: a return through ActivateArmy reaches ChoosePatrolPoints,
        // which picks random cells.
        AI_SeedRandom(a, GameMinute, 0);
        if (!IsMapArmy(a))
            throw std::out_of_range("army " + std::to_string(a));
        TGameArmy& army = GameArmies[static_cast<size_t>(a)];
        if (army.Active != 0)
            return GameClock > static_cast<int64_t>(army.ActiveAfterMinute) * MinuteFx;
        if (army.Defeated == 0 || army.CanRespawn == 0 || army.RespawnEnabled == 0)
            return false;
        const TMapArmy* record = ScenarioArmyOf(a);
        if (record == nullptr)
            return false;
        const TIntArray& list = HomeBuildingLists.at(record->Behavior);
        if (list.empty() || list[0] < 1)
            return false;
        // Days become clock units through 1440 minutes: 2 days are 2880 minutes, or 28800000. The
        // army returns only once the clock has passed that point.
        if (GameClock <= army.DefeatClock + static_cast<int64_t>(army.RespawnDays) * 1440 * MinuteFx)
            return false;
        const int32_t b = ChooseRespawnBuilding(a, army, list);
        // With no building to return to, the army stops trying; later calls leave at the
        // CanRespawn test.
        if (b == 0)
            army.CanRespawn = 0;
        else
            ActivateArmy(a, b);
        return false;
    } catch (const std::exception&) {
        ReportMainAIError("AI_Army_Active, " + GetArmyLogName(a));
        return false;
    }
}

// Walks the army for a step of game time, in minutes x 10000, and returns whether it ended in
// another cell. A negative step only refreshes the visibility of ghosts and undead.
bool AI_Army_Move(int32_t a, int64_t step)
{
    if (!IsMapArmy(a))
        return false;
    EnsureArmyMovement();
    TGameArmy& army = GameArmies[static_cast<size_t>(a)];
    if (army.WaitUntil > GameClock || army.Stationary != 0)
        return false;
    TArmyTurn& turn = ArmyTurns[static_cast<size_t>(a)];

    if (const TMapArmy* record = a != PlayerArmy ? ScenarioArmyOf(a) : nullptr;
        record != nullptr && (record->Behavior == static_cast<uint8_t>(TArmyBehavior::Ghosts) ||
                              record->Behavior == static_cast<uint8_t>(TArmyBehavior::Undeads))) {
        // Ghosts and undead show themselves in day periods 5 to 7 only. The model is refreshed
        // just when that changes.
        const uint8_t hidden = (DayPeriod == 5 || DayPeriod == 6 || DayPeriod == 7) ? 0 : 1;
        if (hidden != army.Hidden) {
            army.Hidden = hidden;
            SceneHooks().UpdateArmyModel(a);
        }
    }

    if (step < 0) {
        turn.Moved = 0;
        return false;
    }
    TPF_Tracker* tracker = TrackerOf(a);
    if (tracker == nullptr || !ArmyHasPath(a)) {
        RequestReplan(a, army.OrderKind == 6 ? 5 : 2);
        ChoosePatrolPoints(a);
        if (army.WaitAtRouteEnd != 0 && army.OrderKind == 0)
            SetArmyWait(a, 1, FieldWait(army));
        turn.Moved = 0;
        return false;
    }

    // With w as the cost, a step covers step * u / w / 1e8 cells. A full minute (10000) at
    // SpeedFactor 2 and cost 4 gives 10000 * 20000 / 4 / 1e8 = half a cell.
    long double u = static_cast<long double>(army.SpeedFactor) * 10000;
    // The army the player is after is slowed to 80 percent when hostile and 90 percent when
    // neutral.
    if (PlayerTargetArmy > 0 && a == PlayerTargetArmy) {
        const int32_t relation = GetRelation(a, PlayerArmy, false);
        if (relation < 0)
            u *= 0.8L;
        else if (relation == 0)
            u *= 0.9L;
    }

    if (turn.Turning != 0) {
        const int64_t now = EngineClockFx();
        if (turn.End > now && turn.End > turn.Start) {
            // The part of the turn still to come is taken off the final heading: halfway through a
            // turn of 9000 the army shows its heading less 4500. Turns run on the engine clock, so
            // the size of the game step does not matter.
            army.ShownHeading = army.Heading - RoundHalfEven(static_cast<long double>(turn.Angle) * (turn.End - now) /
                                                             (turn.End - turn.Start));
        } else {
            army.ShownHeading = army.Heading;
            turn.Turning = 0;
        }
    }

    long double rest = static_cast<long double>(step);
    long double px = 0, pz = 0;
    long double w = CurrentPoint(*tracker, px, pz) ? PointCost(*tracker) : 4;
    long double odometer = turn.Odometer;
    while (CurrentPoint(*tracker, px, pz)) {
        // The reach of the remaining time in ten-thousandths of a cell, at the cost of the
        // waypoint ahead.
        const long double t = rest * u / w / 10000;
        long double o = 0;
        if (!StepReachesPoint(px - army.Pos[0], pz - army.Pos[2], t, o))
            break;
        if (tracker->WaypointIndex < tracker->WaypointCount) {
            // The position is set exactly on the waypoint before StartPathStep, which works out
            // the next heading from it.
            army.Pos[0] = static_cast<float>(px);
            army.Pos[2] = static_cast<float>(pz);
            StartPathStep(a, true);
            // Time is used in proportion to distance: with 10000 left, a reach of 5000 and a
            // waypoint 2000 away, 4000 is spent and 6000 carries over to the next waypoint at its
            // own cost.
            const long double consumed = rest * o / t;
            odometer += consumed * OdometerFactor * u / w / 1e8L;
            rest -= consumed;
            if (CurrentPoint(*tracker, px, pz))
                w = PointCost(*tracker);
            continue;
        }
        // At the last waypoint the time is cut to just what reaches it, so the move below ends on
        // that point instead of running past it.
        rest = rest * o / t;
        if (a == PlayerArmy)
            ResetPathAtCell(a);
        else
            RouteEnded(a, army, 3);
        break;
    }

    const THeadingTurn& heading = HeadingTurnOf(a, army.Heading);
    const long double along = rest * u / w / 1e8L;
    TVec3 position{army.Pos[0] + static_cast<float>(heading.Cos * along), army.Pos[1],
                   army.Pos[2] + static_cast<float>(heading.Sin * along)};
    odometer += rest * OdometerFactor * u / w / 1e8L;
    turn.Odometer = ClampToInt32(RoundHalfEven(odometer));
    TVec3 ground{};
    SceneHooks().GetTerrainPoint(position, false, ground);
    // The height comes from the terrain, and x and z are taken back from the same answer, so the
    // cell below is derived from the stored position.
    army.Pos[0] = ground.x;
    army.Pos[1] = ground.y;
    army.Pos[2] = ground.z;

    bool moved = false;
    const int32_t newCell = CellOfPosition(army.Pos[0], army.Pos[2]);
    // Compared once after the whole walk, so a long step across several cells still counts as a
    // single cell step.
    if (newCell != CellOfArmy(army)) {
        StepIntoCell(a, army, newCell);
        moved = true;
    }

    // Measured after the cell step so that the distances start from the new cell; the two checks
    // below depend on them.
    MeasureArmyDistances(a);
    // Armies already waiting left at the top, so a wait found here began during this call. It is
    // called off when another army is too near.
    if (ArmyDistanceMin < WaitMinArmyDist && army.WaitUntil > GameClock)
        SetArmyWait(a, 0, 0);

    if (moved && ApproachCheck != 0 &&
        GetCellDistance(CellOfArmy(army), CellOfArmy(GameArmies[static_cast<size_t>(PlayerArmy)])) <=
            ApproachNearPlayer)
        DetectApproach(a, army);
    turn.Moved = moved ? 1 : 0;
    return moved;
}
