// Story events: the results of a chosen stage, the effects queued for the
// map screen and the lists of what the player's army gained and lost.
#include <algorithm>
#include <cmath>
#include <limits>

#include "model/ai/AIMain.h"
#include "model/ai/AIMain_Buildings.h"
#include "model/ai/AIMain_Movement.h"
#include "model/ai/AIMain_Random.h"
#include "model/ai/AIMain_Walking.h"
#include "model/world/Army_Formation.h"
#include "model/world/Army_Operations.h"
#include "model/personage/Personage_Rules.h"
#include "model/SceneHooks.h"
#include "model/story/StoryEvents.h"
#include "model/story/StoryEvents_Internal.h"
#include "model/story/StoryEvents_MapEffects.h"
#include "model/Support.h"
#include "model/world/World_Access.h"
#include "model/world/World_Economy.h"
#include "model/world/World_Log.h"
#include "model/world/World_Orders.h"

// Carries out the results of one event stage on the world's tables. ExecuteEventResults empties
// the change lists and records the firing, then hands the stage's results in order to ApplyResult,
// which picks a handler by Kind. The handlers write straight into armies, buildings, variables and
// event states, so a later result sees what an earlier one did. What the map must show is queued
// in MapEffects and waits for WorkOffMapEffects, while gains and losses of the player's army go
// into the change lists for the event screen. Armies whose items changed are gathered during the
// run and brought up to date once at its end.
int32_t EventGoldChange = 0;
std::vector<TEventUnitChange> EventUnitChanges;
std::vector<TEventItemChange> EventItemChanges;

// The order of the entries is the order of preference, read backwards: next to an army at cell
// (10, 10) the first cell tried is (10, 7) and the last is (10, 10) itself. Reordering the table
// changes where moved armies end up.
const int32_t NearOffsets[NearOffsetCount][2] = {
    {0, 0},  {1, 0},  {0, 1},  {-1, 0},  {0, -1}, {1, 1},  {1, -1}, {-1, -1}, {-1, 1},  {2, 0},
    {0, 2},  {-2, 0}, {0, -2}, {1, 2},   {2, 1},  {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1},
    {-1, 2}, {2, 2},  {2, -2}, {-2, -2}, {-2, 2}, {3, 0},  {0, 3},  {-3, 0},  {0, -3},
};

namespace {

// The count is tested before each addition, so an army counted at 11 still gets one more, and one
// counted at 12 gets none.
constexpr int32_t ArmyLimitForAdding = 11; // personages are added while the army holds at most this many

// State of a single run of ExecuteEventResults. Event serves the log line of Skip; Touched holds
// the armies whose items changed, so that three item results for one army lead to one refit at the
// end, not three.
struct TExecution {
    int32_t Event = 0;
    TIntArray Touched;
};

// Returns void so that a handler can leave with "return Skip(...)". Only the one result is
// dropped; the results after it still run. The text is put together only while the log is active.
void Skip(const TExecution& ex, const TStoryResult& r, const char* why)
{
    if (WorldLogActive())
        WorldLog("event " + std::to_string(ex.Event) + ": result of kind " + std::to_string(r.Kind) + " skipped, " +
                 why);
}

// Adds in 64 bits and cuts the sum to the int32_t range, so 2147483000 + 1000 gives 2147483647
// instead of wrapping to a negative number. The second operand is 64 bits wide so that a caller
// can pass a negated int32_t, even the lowest one.
int32_t SaturatingAdd(int32_t a, int64_t b)
{
    return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(a) + b, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// An army the scenario has a record for (1..the scenario's count).
const TMapArmy* ScenarioArmy(int32_t a)
{
    return a >= 1 && a <= ArmyCount && a <= std::min(MapArmies.Count, MapArmyMax) ? &MapArmies[a] : nullptr;
}

bool IsMapPoint(int32_t p)
{
    return p >= 1 && p <= std::min(MapPoints.Count, MapPointMax);
}

TCellXZ CellOf(int32_t packed)
{
    return TCellXZ{static_cast<uint16_t>(CellX(packed)), static_cast<uint16_t>(CellZ(packed))};
}

// The building a map cell's terrain vertex stands for, 0 none.
int32_t CellBuilding(const TCellXZ cell)
{
    // A cell without a terrain vertex counts as open ground and gives 0, the same as a vertex
    // whose cover belongs to no building.
    const TTerrainVertex* v = FindTerrainVertex(PF_PackCell(cell.X, cell.Z));
    return v != nullptr ? BuildingOfCover(v->Cover) : 0;
}

void MarkModel(int32_t a)
{
    SceneHooks().MarkArmyModelRebuild(a);
}

// Keeps Touched free of duplicates, so the work at the end of the run is done once per army.
void Touch(TExecution& ex, int32_t a)
{
    if (std::find(ex.Touched.begin(), ex.Touched.end(), a) == ex.Touched.end())
        ex.Touched.push_back(a);
}

// The list of carried items, made as long as its count says.
TIntArray& CarriedItems(int32_t a)
{
    TGameArmy& army = GameArmies[static_cast<size_t>(a)];
    TIntArray& items = ArmyItems[static_cast<size_t>(a)];
    // A negative count is set to 0 before the size is worked out; cast to size_t it would ask for
    // an enormous list.
    if (army.ItemCount < 0)
        army.ItemCount = 0;
    // Carried items sit at 1..ItemCount and entry 0 is unused, hence the + 1: an army with 3 items
    // has a list of 4. A list that is too short is filled up with zeros, one that is too long is
    // cut.
    if (items.size() != static_cast<size_t>(army.ItemCount) + 1)
        items.resize(static_cast<size_t>(army.ItemCount) + 1, 0);
    return items;
}

// The carried item at i is replaced by the last one.
void DropCarriedItem(int32_t a, int32_t i)
{
    TGameArmy& army = GameArmies[static_cast<size_t>(a)];
    TIntArray& items = CarriedItems(a);
    // Needs i within 1..ItemCount. Dropping entry 2 of A B C D leaves A D C, so a caller walking
    // upwards must look at index i again before going on. The list and the count shrink together,
    // which keeps the size at ItemCount + 1.
    items[static_cast<size_t>(i)] = items[static_cast<size_t>(army.ItemCount)];
    items.pop_back();
    army.ItemCount -= 1;
}

// Takes the item out of an equipment slot: slots 1..4 and 14 get their
// default item back.
void EmptyEquipmentSlot(TPersonage& p, int32_t k)
{
    p.Equipment[k] = (k <= 4 || k == 14) ? p.DefaultItems[k] : 0;
}

// Tells a default item of slots 1 to 4 from one that can be taken away. Without this test the
// search would take the default, EmptyEquipmentSlot would put it straight back, and a loss would
// be listed that never happened.
bool IsOwnDefault(const TPersonage& p, int32_t k, int32_t item)
{
    return k <= 4 && item == p.DefaultItems[k];
}

// Result kind 0.
void GoldResult(const TExecution& ex, const TStoryResult& r)
{
    TGameArmy* army = FindArmy(r.ValueB);
    if (army == nullptr)
        return Skip(ex, r, "no such army");
    const int32_t before = army->Gold;
    // Summed in 64 bits, then held at 0 or above. With 100 gold and a ValueA of -150 the sum is
    // -50, the army ends with 0, and the change reported for the player is -100, what it really
    // had to give.
    const int64_t sum = static_cast<int64_t>(before) + r.ValueA;
    army->Gold = sum < 0 ? 0 : SaturatingAdd(0, sum);
    if (r.ValueB == PlayerArmy)
        EventGoldChange = sum < 0 ? -before : r.ValueA;
}

// Result kind 1.
void ExperienceResult(const TExecution& ex, const TStoryResult& r)
{
    const TGameArmy* army = FindArmy(r.ValueB);
    if (army == nullptr)
        return Skip(ex, r, "no such army");
    TIntArray removed;
    for (int32_t s = 1; s <= UsedSlots(*army); ++s) {
        TPersonage& p = ArmyUnits[static_cast<size_t>(r.ValueB)][s];
        // Each slot in use gets the full amount, not a share: a ValueA of 500 on an army with four
        // used slots hands out 2000 in all. The level-up follows at once, on the new total.
        p.Experience = SaturatingAdd(p.Experience, r.ValueA);
        LevelUp(r.ValueB, s, r.ValueB == PlayerArmy ? -1 : 0, removed);
    }
}

// Result kind 2.
void ItemResult(TExecution& ex, const TStoryResult& r)
{
    const int32_t a = r.ValueB, item = r.ValueA;
    if (FindArmy(a) == nullptr)
        return Skip(ex, r, "no such army");
    if (FindItem(item) == nullptr)
        return Skip(ex, r, "no such item");
    // Op2 is the number of pieces, with 0 read as one. Op decides the direction: 0 gives the item,
    // anything else takes it away.
    int32_t n = r.Op2 == 0 ? 1 : r.Op2;
    const bool player = a == PlayerArmy;
    if (r.Op == 0) {
        if (player)
            EventItemChanges.push_back(TEventItemChange{item, n, +1});
        for (int32_t i = 0; i < n; ++i)
            AddArmyItem(a, item);
    } else {
        int32_t taken = 0;
        // The index moves on only when nothing was dropped, because DropCarriedItem puts the last
        // item at i and that one has to be tested too. ItemCount is read afresh on each pass since
        // it shrinks.
        for (int32_t i = 1; i <= GameArmies[static_cast<size_t>(a)].ItemCount && n > 0;) {
            if (CarriedItems(a)[static_cast<size_t>(i)] == item) {
                DropCarriedItem(a, i);
                --n;
                ++taken;
                continue;
            }
            ++i;
        }
        TArmyUnits& units = ArmyUnits[static_cast<size_t>(a)];
        // Worn equipment is touched only when the carried items did not cover the number asked
        // for. The walk goes from the last used slot down, so the personage in slot 1 is stripped
        // last.
        for (int32_t s = UsedSlots(GameArmies[static_cast<size_t>(a)]); s >= 1 && n > 0; --s) {
            TPersonage& p = units[s];
            for (int32_t k = 1; k <= 14 && n > 0; ++k) {
                if (p.Equipment[k] != item || IsOwnDefault(p, k, item))
                    continue;
                EmptyEquipmentSlot(p, k);
                ReloadPersonage(p, 0);
                --n;
                ++taken;
            }
        }
        // The list shows what was found, not what was asked for: a result taking 5 from an army
        // that has 2 lists a loss of 2, and one that finds none lists nothing.
        if (player && taken > 0)
            EventItemChanges.push_back(TEventItemChange{item, taken, -1});
    }
    QueueMapEffect(MapEffectArmyChanged, MapEffectArmySub, a);
    // Refitting and totals wait for the end of the run, after all results of the stage have given
    // or taken their items.
    Touch(ex, a);
}

// The slot of the qualifying personage with the lowest Strength (the first
// among equals), 0 when none qualifies.
template <typename F> int32_t WeakestSlot(int32_t a, F qualifies)
{
    const TArmyUnits& units = ArmyUnits[static_cast<size_t>(a)];
    int32_t found = 0;
    for (int32_t s = 1; s <= UsedSlots(GameArmies[static_cast<size_t>(a)]); ++s)
        if (units[s].UnitType != 0 && qualifies(s, units[s]) &&
            (found == 0 || units[s].Strength < units[found].Strength))
            found = s;
    return found;
}

void TakeOut(int32_t a, int32_t slot)
{
    // The type is read before the removal, because afterwards the slot need not hold this
    // personage any more and the change list would name the wrong one.
    const int32_t type = ArmyUnits[static_cast<size_t>(a)][slot].UnitType;
    TIntArray removed;
    RemovePersonage(a, slot, true, removed);
    if (a == PlayerArmy)
        EventUnitChanges.push_back(TEventUnitChange{type, -1});
}

// The personages given up to make room for new followers. Followers already in the army are not
// among them.
bool IsRecruitLike(const TPersonage& p)
{
    return p.HireKind == hireRecruit || IsMercenaryHire(p.HireKind);
}

// Result kind 3.
void PersonageResult(const TExecution& ex, const TStoryResult& r)
{
    // A negative ValueB names a building and means its garrison: -12 is the garrison of building
    // 12. The building is checked before the army is looked up, so a bad number ends in Skip.
    const int32_t a = r.ValueB < 0 ? GetGarrisonArmyIndex(-r.ValueB) : r.ValueB;
    if ((r.ValueB < 0 && !IsWorldBuilding(-r.ValueB)) || FindArmy(a) == nullptr)
        return Skip(ex, r, "no such army");
    TGameArmy& army = GameArmies[static_cast<size_t>(a)];
    const int32_t n = r.Op2 == 0 ? 1 : r.Op2;
    const int16_t h = r.Mode;
    if (r.Op != 0) {
        if (r.ValueA < 250 && !UnitTypeExists(r.ValueA))
            return Skip(ex, r, "no such unit type");
        // Below 250 ValueA is a unit type; from 250 on it names a class of personage. 251 gives m
        // = 1, the recruits, 252 the mercenaries, 253 the followers, and any other value falls to
        // the default case.
        const int32_t m = r.ValueA - 250;
        auto qualifies = [&](int32_t slot, const TPersonage& p) {
            if (r.ValueA < 250)
                return p.UnitType == r.ValueA;
            switch (m) {
            case 1:
                return p.HireKind == hireRecruit;
            case 2:
                return IsMercenaryHire(p.HireKind);
            case 3:
                return IsFollowerHire(p.HireKind);
            default:
                // The open class spares the personage in slot 1 of an army numbered up to
                // ArmyCount, unit types below 7 and important NPCs, so such a result cannot take
                // an army's first personage.
                return !(slot == 1 && a <= ArmyCount) && p.UnitType >= 7 && p.ImportantNPC == 0;
            }
        };
        for (int32_t i = 0; i < n; ++i) {
            // Searched anew for each removal, since a slot number found earlier may not fit once
            // somebody has left. The loop ends early when nobody qualifies any more.
            const int32_t slot = WeakestSlot(a, qualifies);
            if (slot == 0)
                break;
            TakeOut(a, slot);
        }
    } else {
        if (r.ValueA >= 250)
            return Skip(ex, r, "no unit type to add");
        if (!UnitTypeExists(r.ValueA))
            return Skip(ex, r, "no such unit type");
        // Only new followers push others out. With 1 free hire place and 3 followers to add, room
        // is 2, so the two weakest recruits or mercenaries leave first.
        if (IsFollowerHire(h) && ArmyHireSlots - army.PersonageCount < n) {
            // Fixed before the loop, because PersonageCount changes as personages are taken out
            // and a bound worked out on each pass would shift with it.
            const int32_t room = n - (ArmyHireSlots - army.PersonageCount);
            for (int32_t i = 0; i < room; ++i) {
                const int32_t slot = WeakestSlot(a, [](int32_t, const TPersonage& p) { return IsRecruitLike(p); });
                if (slot == 0)
                    break;
                TakeOut(a, slot);
            }
        }
        for (int32_t i = 0; i < n && army.PersonageCount <= ArmyLimitForAdding; ++i) {
            if (a == PlayerArmy)
                EventUnitChanges.push_back(TEventUnitChange{r.ValueA, +1});
            const int32_t slot = AddPersonageSimple(a, r.ValueA, h);
            if (slot == 0)
                break;
            TPersonage& p = ArmyUnits[static_cast<size_t>(a)][slot];
            ReloadPersonage(p, (p.SortGroup == 13 || p.UnitType < 1) ? 4 : 5);
            ArrangeFormation(a, 5);
        }
    }
    UpdateArmyTotals(a);
    if (a <= ArmyCount) {
        CalcArmyEconomy(a, -1);
        // The model and the map entry are updated only when the result named the army itself; a
        // garrison reached through its building number is not announced to the map.
        if (r.ValueB >= 0) {
            MarkModel(a);
            QueueMapEffect(MapEffectArmyChanged, MapEffectArmySub, a);
        }
    }
}

// Healing (delta <= 0) or wounding of an army by target mode.
void ApplyEventWounds(int32_t a, int32_t delta, uint8_t mode)
{
    const TGameArmy* army = FindArmy(a);
    if (army == nullptr)
        return;
    TArmyUnits& units = ArmyUnits[static_cast<size_t>(a)];
    const int32_t count = UsedSlots(*army);
    // Wounding can hit anyone present with hits left. Healing, which includes a delta of 0, also
    // asks for hits below the full value, so no random pick is wasted on a healthy personage.
    auto qualifies = [&](int32_t s) {
        const TPersonage& p = units[s];
        return p.UnitType != 0 && p.Hits > 0 && (delta > 0 || p.Hits < p.Stats[statHits]);
    };
    auto anyQualifies = [&] {
        for (int32_t s = 1; s <= count; ++s)
            if (qualifies(s))
                return true;
        return false;
    };
    // Draws slots 1..count until one qualifies, so it would never return if none did. Every caller
    // must make sure with anyQualifies first, and again after each change, as mode 4 does.
    auto drawQualifying = [&] {
        for (;;) {
            const int32_t s = RandomBelow(count) + 1;
            if (qualifies(s))
                return s;
        }
    };
    switch (mode) {
    case 0:
        for (int32_t s = 1; s <= count; ++s)
            if (units[s].UnitType != 0 && units[s].Hits > 0)
                ChangeWounds(a, s, delta);
        return;
    case 1: {
        AI_SeedRandom(a, 0, 0);
        // The chance swings against the last outcome: a hit halves it, a miss moves it halfway to
        // 100. Starting at 50, a miss gives 75 and a hit after that 37; two misses give 75 and
        // then 87. This spreads the hits along the army, but does not promise that anyone is hit.
        int32_t chance = 50;
        for (int32_t s = 1; s <= count; ++s) {
            if (!qualifies(s))
                continue;
            if (RandomBelow(100) < chance) {
                ChangeWounds(a, s, delta);
                chance /= 2;
            } else {
                chance += (100 - chance) / 2;
            }
        }
        return;
    }
    case 2:
        AI_SeedRandom(a, 0, 0);
        if (anyQualifies())
            ChangeWounds(a, drawQualifying(), delta);
        return;
    case 3:
        // Mode 3 concerns the personage in slot 1 alone and draws nothing.
        if (count >= 1)
            ChangeWounds(a, 1, delta);
        return;
    case 4: {
        // Mode 4 hands out the amount one point at a time, each to a fresh draw: a delta of 5
        // means up to five single wounds, several of which may land on the same personage. It
        // stops early when nobody qualifies, for instance once all are healed. The absolute value
        // is taken in 64 bits because the lowest int32_t has no positive counterpart.
        const int32_t sign = delta > 0 ? 1 : delta < 0 ? -1 : 0;
        for (int64_t i = 0; i < std::abs(static_cast<int64_t>(delta)) && anyQualifies(); ++i)
            ChangeWounds(a, drawQualifying(), sign);
        return;
    }
    default:
        return;
    }
}

// The building an activated army (ValueB 2) comes out of, 0 when none fits.
int32_t ChooseActivationBuilding(int32_t a)
{
    const TGameArmy& army = GameArmies[static_cast<size_t>(a)];
    // The anchor building wins without any search as long as the army still owns it. If it is
    // lost, it still serves below as the place distances are measured from.
    const int32_t anchor = army.AnchorBuilding;
    if (anchor > 0 && IsWorldBuilding(anchor) && GameBuildings[static_cast<size_t>(anchor)].OwnerArmy == a)
        return anchor;
    const int32_t from = anchor > 0 && IsWorldBuilding(anchor) ? BuildingCell(anchor) : CellOfArmy(army);
    // Four searches run in one pass, best class first: own with treasury, own, the group's with
    // treasury, the group's. Distance counts only within a class, so an own treasury building 40
    // cells away beats a plain own building 5 cells away. At equal distance the lower building
    // number stays.
    int32_t best[4] = {0, 0, 0, 0};
    int32_t bestDistance[4] = {0, 0, 0, 0};
    for (int32_t b = 1; b <= LastWorldBuilding(); ++b) {
        if (!BuildingExists(b))
            continue;
        const TGameBuilding& state = GameBuildings[static_cast<size_t>(b)];
        const bool treasury = MapBuildings[b].HasTreasury != 0;
        const bool owned = state.OwnerArmy == a;
        const bool group = state.OwnerGroup == army.Group;
        const bool fits[4] = {owned && treasury, owned, group && treasury, group};
        const int32_t distance = GetCellDistance(from, BuildingCell(b));
        for (int t = 0; t < 4; ++t)
            if (fits[t] && (best[t] == 0 || distance < bestDistance[t])) {
                best[t] = b;
                bestDistance[t] = distance;
            }
    }
    for (const int32_t b : best)
        if (b != 0)
            return b;
    return 0;
}

// Sets position and cell together so that they cannot disagree; the cell follows from x and z, the
// height plays no part.
void PlaceArmyAt(TGameArmy& army, const float (&pos)[3])
{
    std::copy(pos, pos + 3, army.Pos);
    army.Cell = CellOf(CellOfPosition(pos[0], pos[2]));
}

void ActivateResult(const TExecution& ex, const TStoryResult& r, int32_t a)
{
    TGameArmy& army = GameArmies[static_cast<size_t>(a)];
    // An army already active is left as it is, so a repeated result does not throw it back to its
    // starting place.
    if (army.Active != 0)
        return;
    const TMapArmy* record = ScenarioArmy(a);
    // ValueB 0 puts the army at its place in the scenario record, 2 in a building chosen for it;
    // with any other value, or 0 without a record, it appears where it last stood.
    if (r.ValueB == 0 && record != nullptr) {
        PlaceArmyAt(army, record->Pos);
    } else if (r.ValueB == 2) {
        const int32_t b = ChooseActivationBuilding(a);
        // Leaves before Active is set, so an army with nowhere to come out of stays inactive and a
        // later result can try again.
        if (b == 0)
            return Skip(ex, r, "no building to come out of");
        std::copy(MapBuildings[b].Pos, MapBuildings[b].Pos + 3, army.Pos);
        army.Cell = CellOf(BuildingCell(b));
    }
    army.Active = 1;
    // Defeated has to be tested before it is cleared below, as it decides whether ActivateArmy is
    // called.
    if (army.Defeated != 0)
        ActivateArmy(a, 0);
    army.Defeated = 0;
    // Ghosts and undeads are visible only in day periods 5, 6 and 7; activated at any other time,
    // they are on the map but hidden.
    if (record != nullptr && (record->Behavior == static_cast<uint8_t>(TArmyBehavior::Ghosts) ||
                              record->Behavior == static_cast<uint8_t>(TArmyBehavior::Undeads)))
        army.Hidden = (DayPeriod == 5 || DayPeriod == 6 || DayPeriod == 7) ? 0 : 1;
    RequestReplan(a, 5);
    MarkModel(a);
    QueueMapEffect(MapEffectArmyChanged, MapEffectArmySub, a);
}

void DeactivateResult(int32_t a)
{
    TGameArmy& army = GameArmies[static_cast<size_t>(a)];
    if (army.Active == 0)
        return;
    army.Active = 0;
    // An army waiting in the replan queue is taken out of it. Queued drops only when a priority
    // was really set, which keeps it equal to the number of waiting armies.
    if (static_cast<size_t>(a) < ReplanQueue.Priority.size() && ReplanQueue.Priority[static_cast<size_t>(a)] != 0) {
        ReplanQueue.Priority[static_cast<size_t>(a)] = 0;
        --ReplanQueue.Queued;
    }
    if (MetPlayerArmy == a)
        MetPlayerArmy = 0;
    MarkModel(a);
    QueueMapEffect(MapEffectArmyChanged, MapEffectArmySub, a);
}

// Turns the numbering of the results (1 building, 2 point, 3 army) into order kinds; anything else
// cancels the order. Orders to other armies and the player's march both use it.
uint8_t OrderKindOf(uint8_t op)
{
    return op == 1 ? OrderToBuilding : op == 2 ? OrderToPoint : op == 3 ? OrderToArmy : OrderNone;
}

void OrderResult(const TStoryResult& r, int32_t a)
{
    TGameArmy& army = GameArmies[static_cast<size_t>(a)];
    if (army.Active == 0)
        return;
    SetArmyWait(a, 0, 0);
    // The old kind and target are kept for the comparison at the end: an army told again to do
    // what it is doing keeps its plan, and only a real change asks for a new one.
    const uint8_t kind = army.OrderKind;
    const int32_t target = army.OrderTarget;
    army.OrderKind = OrderKindOf(r.Op2);
    UpdateStationary(a);
    army.OrderTarget = r.ValueB;
    army.OrderAllowsTargets = r.Mode;
    if (army.OrderKind != kind || army.OrderTarget != target)
        RequestReplan(a, 5);
}

void ZoneResult(const TExecution& ex, const TStoryResult& r, int32_t a)
{
    const TMapArmy* record = ScenarioArmy(a);
    if (record == nullptr)
        return Skip(ex, r, "no scenario army");
    TGameArmy& army = GameArmies[static_cast<size_t>(a)];
    // A zone counts as defined when the low 16 bits of its cell are not 0.
    auto hasZone = [record](int32_t z) { return (record->Zones[z].Cell & 0xFFFF) != 0; };
    if (r.Op2 == 0) {
        // The new radius starts from the scenario's value, not from the army's present one, so
        // repeating the result does not add up: a recorded 5 with a ValueB of 3 gives 8 each time.
        for (int32_t z = 1; z <= 4; ++z)
            if (hasZone(z))
                army.Zones[z].Radius = static_cast<uint8_t>(record->Zones[z].Radius + r.ValueB);
    } else if (r.Op2 == 1) {
        // The army has room for four zones.
        army.ZoneCount = static_cast<uint8_t>(std::min<int32_t>(static_cast<uint8_t>(r.ValueB), 4));
        // Cut back to the last zone the scenario defines: when 4 are asked for but zones 3 and 4
        // have no cell, the count ends at 2. The test for > 0 stops the walk before entry 0.
        while (army.ZoneCount > 0 && !hasZone(army.ZoneCount))
            --army.ZoneCount;
    }
    UpdateStationary(a);
    RequestReplan(a, 5);
}

void MoveResult(const TExecution& ex, const TStoryResult& r, int32_t a)
{
    TGameArmy& army = GameArmies[static_cast<size_t>(a)];
    if (r.Op2 == 1) {
        if (!IsWorldBuilding(r.ValueB))
            return Skip(ex, r, "no such building");
        std::copy(MapBuildings[r.ValueB].Pos, MapBuildings[r.ValueB].Pos + 3, army.Pos);
        army.Cell = CellOf(BuildingCell(r.ValueB));
    } else if (r.Op2 == 2) {
        if (!IsMapPoint(r.ValueB))
            return Skip(ex, r, "no such map point");
        PlaceArmyAt(army, MapPoints[r.ValueB].Pos);
    } else if (r.Op2 == 3) {
        const TGameArmy* other = r.ValueB >= 0 && r.ValueB <= ArmyCount ? FindArmy(r.ValueB) : nullptr;
        if (other == nullptr)
            return Skip(ex, r, "no such army");
        const int32_t x = other->Cell.X, z = other->Cell.Z;
        // The other army's own cell is the fallback when no cell around it can be walked on.
        int32_t cell = PF_PackCell(static_cast<uint16_t>(x), static_cast<uint16_t>(z));
        for (int32_t k = NearOffsetCount - 1; k >= 0; --k) {
            const int32_t nx = x + NearOffsets[k][0], nz = z + NearOffsets[k][1];
            // Cell coordinates are 16 bits wide, so a neighbour beyond the edge, such as x = -1,
            // is passed over before the cast could turn it into 65535.
            if (nx < 0 || nz < 0 || nx > 0xFFFF || nz > 0xFFFF)
                continue;
            const int32_t candidate = PF_PackCell(static_cast<uint16_t>(nx), static_cast<uint16_t>(nz));
            if (GetPathCost(candidate) != 0) {
                cell = candidate;
                break;
            }
        }
        army.Cell = CellOf(cell);
        TVec3 point{};
        SceneHooks().GetTerrainPoint(TVec3{static_cast<float>(army.Cell.X), 0, static_cast<float>(army.Cell.Z)}, true,
                                     point);
        army.Pos[0] = point.x;
        army.Pos[1] = point.y;
        army.Pos[2] = point.z;
    } else {
        return;
    }
    // An inactive army is only put in its new place. It needs no plan and no map entry until a
    // result activates it.
    if (army.Active == 0)
        return;
    RequestReplan(a, 5);
    const int32_t building = CellBuilding(army.Cell);
    // Has to be compared before Building is overwritten. An army moved within the same building
    // does not count as entering it.
    army.EnteredBuilding = building != army.Building ? 1 : 0;
    army.Building = building;
    QueueMapEffect(MapEffectArmyChanged, MapEffectArmySub, a);
}

// The army a kind-4 result acts on: -2 the nearest other active army, -1
// the one that met the player; -1 when there is none.
int32_t ActingArmy(int32_t value)
{
    if (value == -1)
        return MetPlayerArmy != PlayerArmy && FindArmy(MetPlayerArmy) != nullptr ? MetPlayerArmy : -1;
    if (value != -2)
        return FindArmy(value) != nullptr ? value : -1;
    const int32_t from = CellOfArmy(GameArmies[PlayerArmy]);
    int32_t nearest = -1, nearestDistance = 0;
    for (int32_t a = 1; a <= ArmyCount; ++a) {
        const TGameArmy* army = FindArmy(a);
        if (army == nullptr || army->Active == 0)
            continue;
        const int32_t distance = GetCellDistance(from, CellOfArmy(*army));
        if (nearest < 0 || distance < nearestDistance) {
            nearest = a;
            nearestDistance = distance;
        }
    }
    return nearest;
}

// Result kind 4.
void ArmyActionResult(const TExecution& ex, const TStoryResult& r)
{
    const int32_t a = ActingArmy(r.ValueA);
    if (a < 0) {
        // Only a missing army named by its number is logged. The special values -1 and -2 may well
        // find nobody, which passes in silence.
        if (r.ValueA >= 0)
            Skip(ex, r, "no such army");
        return;
    }
    switch (r.Sub) {
    case 0:
        return ActivateResult(ex, r, a);
    case 1:
        return DeactivateResult(a);
    case 2:
        return OrderResult(r, a);
    case 3:
        return ZoneResult(ex, r, a);
    case 4:
        return QueueMapEffect(MapEffectEncounter, MapEffectArmySub, a);
    case 5:
        return MoveResult(ex, r, a);
    // Subs 6 and 7 share one routine and differ in sign: the negated amount heals, the plain one
    // wounds.
    case 6:
        return ApplyEventWounds(a, -r.ValueB, r.Op2);
    case 7:
        return ApplyEventWounds(a, r.ValueB, r.Op2);
    default:
        return;
    }
}

// Result kind 5.
void BuildingResult(const TExecution& ex, const TStoryResult& r)
{
    if (!IsWorldBuilding(r.ValueA))
        return Skip(ex, r, "no such building");
    TGameBuilding& state = GameBuildings[static_cast<size_t>(r.ValueA)];
    TGameArmy* garrison = FindArmy(GetGarrisonArmyIndex(r.ValueA));
    const uint8_t open = r.Op == 0 ? 1 : 0;
    switch (r.Sub) {
    case 0:
        state.Closed = r.Op == 1 ? 1 : 0;
        return;
    case 1:
        if (garrison != nullptr)
            garrison->Active = open;
        return;
    case 2:
        state.HireOpen = open;
        return;
    case 3:
        state.ShopOpen = open;
        return;
    case 4:
        state.HealingOpen = open;
        return;
    case 5:
        state.ServiceSwitch4 = open;
        return;
    case 6:
        // The clock runs in units of MinuteFx per game minute. Any Op but 0 sets the tax clock 30
        // days (43200 minutes) ahead of now, Op 0 one day behind it.
        state.TaxClock = r.Op != 0 ? GameClock + 30 * 1440 * MinuteFx : GameClock - 1440 * MinuteFx;
        return;
    case 7: {
        const TGameArmy* captor = FindArmy(r.ValueB);
        if (captor == nullptr)
            return Skip(ex, r, "no such army");
        // Owner, group and banner change together, and the garrison takes over the banner, so
        // building and garrison show the same captor.
        state.OwnerArmy = r.ValueB;
        state.OwnerGroup = captor->Group;
        state.Banner = captor->Banner;
        if (garrison != nullptr)
            garrison->Banner = state.Banner;
        return;
    }
    default:
        return;
    }
}

// Result kind 6.
void VariableResult(const TExecution& ex, const TStoryResult& r)
{
    // Variables are numbered from 1, so 0 is refused along with numbers past the end. Of the
    // operations, 0 adds, 1 subtracts and 2 sets; others leave the variable alone.
    if (r.ValueA < 1 || static_cast<size_t>(r.ValueA) >= ScenarioVariables.size())
        return Skip(ex, r, "no such variable");
    int32_t& v = ScenarioVariables[static_cast<size_t>(r.ValueA)];
    if (r.Op == 0)
        v = SaturatingAdd(v, r.ValueB);
    else if (r.Op == 1)
        v = SaturatingAdd(v, -static_cast<int64_t>(r.ValueB));
    else if (r.Op == 2)
        v = r.ValueB;
}

// An attitude changed by x, cut only at the bound the change heads for.
int64_t ChangeAttitude(int64_t value, int64_t x, bool takeAway)
{
    // 90 plus 20 is cut to 100, but 0 plus a negative x of -150 stays at -150, since adding checks
    // only the upper bound. That is why the caller still fits the result into int32_t.
    return takeAway ? std::max<int64_t>(value - x, -100) : std::min<int64_t>(value + x, 100);
}

// Result kind 9.
void AttitudeResult(const TExecution& ex, const TStoryResult& r)
{
    const bool takeAway = r.Mode != 0;
    const int64_t x = r.ValueC;
    // The attitudes between armies are 16 bits wide, so they take the low 16 bits of ValueC as a
    // signed number; 65535 acts as -1 there.
    const int16_t x16 = static_cast<int16_t>(static_cast<uint16_t>(r.ValueC & 0xFFFF));
    auto changeMove = [takeAway](TGameArmyMove& move, int64_t by) {
        move.Attitude = static_cast<int16_t>(static_cast<uint16_t>(ChangeAttitude(move.Attitude, by, takeAway)));
    };
    if (r.Sub == 0) {
        if (r.ValueA < 0 || r.ValueB < 0 || static_cast<size_t>(r.ValueA) >= Diplomacy.size() ||
            static_cast<size_t>(r.ValueB) >= Diplomacy[static_cast<size_t>(r.ValueA)].size())
            return Skip(ex, r, "no such group");
        // Only the view of group ValueA on group ValueB changes; the opposite direction needs a
        // result of its own. The armies of the first group then follow with the same change toward
        // each army of the second.
        int32_t& d = Diplomacy[static_cast<size_t>(r.ValueA)][static_cast<size_t>(r.ValueB)];
        d = static_cast<int32_t>(std::clamp<int64_t>(
            ChangeAttitude(d, x, takeAway), std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
        const int32_t last = std::min<int32_t>(ArmyCount, static_cast<int32_t>(ArmyMoves.size()) - 1);
        for (int32_t p = 0; p <= last; ++p) {
            const TGameArmy& from = GameArmies[static_cast<size_t>(p)];
            // Armies with ScenarioByte216 set keep their own attitudes when those of their group
            // change.
            if (from.Group != r.ValueA || from.ScenarioByte216 != 0)
                continue;
            for (int32_t q = 0; q <= last && static_cast<size_t>(q) < ArmyMoves[static_cast<size_t>(p)].size(); ++q)
                if (GameArmies[static_cast<size_t>(q)].Group == r.ValueB)
                    changeMove(ArmyMoves[static_cast<size_t>(p)][static_cast<size_t>(q)], x16);
        }
    } else if (r.Sub == 3) {
        if (r.ValueA < 0 || r.ValueB < 0 || static_cast<size_t>(r.ValueA) >= ArmyMoves.size() ||
            static_cast<size_t>(r.ValueB) >= ArmyMoves[static_cast<size_t>(r.ValueA)].size())
            return Skip(ex, r, "no such army");
        changeMove(ArmyMoves[static_cast<size_t>(r.ValueA)][static_cast<size_t>(r.ValueB)], x16);
    }
}

bool WaitsForReschedule(const TStoryEvent& event)
{
    return std::any_of(event.Requires.begin(), event.Requires.end(),
                       [](const TStoryRequire& q) { return q.Kind == 2 && q.Sub == 2; });
}

// Result kind 10.
void RescheduleResult(const TExecution& ex, const TStoryResult& r)
{
    const TStoryEvent* event = FindStoryEvent(r.ValueA);
    if (event == nullptr)
        return Skip(ex, r, "no such event");
    // Days and signed hours: a ValueB of 2 with an Op2 of 254, read as -2, gives 2880 - 120 = 2760
    // minutes, so an event can also be shifted by a little less than whole days.
    const int64_t d = (static_cast<int64_t>(r.ValueB) * 1440 + static_cast<int8_t>(r.Op2) * 60) * MinuteFx;
    TGameEvent& state = GameEvents[static_cast<size_t>(r.ValueA)];
    // An event with a kind-2, sub-kind-2 requirement has its date counted from now; any other has
    // its present date moved by d, so repeated results add up.
    state.ScheduledClock = WaitsForReschedule(*event) ? GameClock + d : state.ScheduledClock + d;
}

// Result kind 11.
void MapPointResult(const TExecution& ex, const TStoryResult& r)
{
    const int32_t p = r.ValueA;
    if (p < 1 || p > PointCount || static_cast<size_t>(p) >= PointStates.size() || !IsMapPoint(p))
        return Skip(ex, r, "no such map point");
    // Ops 0 and 1 clear or set the point's first state and apply the barrier; 3 sets the second
    // state and other higher values clear it, which concerns the barrier's objects.
    if (r.Op <= 1) {
        PointStates[static_cast<size_t>(p)][0] = r.Op == 1 ? 1 : 0;
        ApplyPointBarrier(p);
    } else {
        PointStates[static_cast<size_t>(p)][1] = r.Op == 3 ? 1 : 0;
        ShowPointBarrierObjects(p);
    }
}

// Result kind 12.
void EventResult(const TExecution& ex, const TStoryResult& r)
{
    if (FindStoryEvent(r.ValueA) == nullptr)
        return Skip(ex, r, "no such event");
    if (r.Op == 0) {
        // Outlives this run because ExecuteEventResults clears the flag before the results, not
        // after them.
        ForcedEvent.Flag = 1;
        ForcedEvent.Event = r.ValueA;
    } else if (r.Op == 1) {
        TGameEvent& state = GameEvents[static_cast<size_t>(r.ValueA)];
        // Books the event as having fired now with stage 0, without carrying out any of its
        // results.
        state.TimesFired += 1;
        state.Stage = 0;
        state.LastClock = GameClock;
    }
}

// Result kind 13, Sub 6: every item with a price leaves the player's army.
void LosePricedItems()
{
    // An empty slot, an unknown item and an item that costs nothing all count as unpriced and
    // stay.
    auto priced = [](int32_t item) {
        const TItems* found = item != 0 ? FindItem(item) : nullptr;
        return found != nullptr && found->Cost != 0;
    };
    for (int32_t i = 1; i <= GameArmies[PlayerArmy].ItemCount;) {
        const int32_t item = CarriedItems(PlayerArmy)[static_cast<size_t>(i)];
        if (priced(item)) {
            DropCarriedItem(PlayerArmy, i);
            // One entry per piece, so three equal items appear as three losses of one.
            EventItemChanges.push_back(TEventItemChange{item, 1, -1});
            continue;
        }
        ++i;
    }
    TArmyUnits& units = ArmyUnits[PlayerArmy];
    for (int32_t s = UsedSlots(GameArmies[PlayerArmy]); s >= 1; --s) {
        TPersonage& p = units[s];
        if (p.UnitType == 0)
            continue;
        for (int32_t k = 1; k <= 14; ++k) {
            const int32_t item = p.Equipment[k];
            if (!priced(item) || IsOwnDefault(p, k, item))
                continue;
            EmptyEquipmentSlot(p, k);
            EventItemChanges.push_back(TEventItemChange{item, 1, -1});
        }
        // Reloaded once per personage, after all its slots have been gone through.
        ReloadPersonage(p, 0);
    }
}

void PlacePlayerResult(const TExecution& ex, const TStoryResult& r)
{
    TGameArmy& player = GameArmies[PlayerArmy];
    if (r.Op == 1) {
        if (!IsWorldBuilding(r.ValueA))
            return Skip(ex, r, "no such building");
        std::copy(MapBuildings[r.ValueA].Pos, MapBuildings[r.ValueA].Pos + 3, player.Pos);
        player.Cell = CellOf(BuildingCell(r.ValueA));
        // Building must be right by the time the queued effect is worked off, since it is then
        // taken as the march's target building. Here it is known from the result; for a map point
        // it is looked up from the cell.
        player.Building = r.ValueA;
    } else if (r.Op == 2) {
        if (!IsMapPoint(r.ValueA))
            return Skip(ex, r, "no such map point");
        std::copy(MapPoints[r.ValueA].Pos, MapPoints[r.ValueA].Pos + 3, player.Pos);
        const TMapCellXZ cell = MapPoints[r.ValueA].Cell;
        player.Cell = TCellXZ{static_cast<uint16_t>(cell.X), static_cast<uint16_t>(cell.Z)};
        player.Building = CellBuilding(player.Cell);
    } else {
        return;
    }
    QueueMapEffect(MapEffectArmyMoved, MapEffectArmySub, PlayerArmy);
}

// Result kind 13.
void PlayerAndMapResult(const TExecution& ex, const TStoryResult& r)
{
    switch (r.Sub) {
    case 0:
        // The four entries play in the order they are queued. A ValueA of 1 and an Op of 6 let
        // 1440 + 360 = 1800 minutes pass between the fades, which takes the map two seconds as it
        // is over an hour; the closing flight of one minute takes 80 ms.
        QueueMapEffect(MapEffectFadeIn, MapEffectScriptSub, 0);
        QueueMapEffect(MapEffectClockFlight, MapEffectScriptSub, r.ValueA * 1440 + static_cast<int8_t>(r.Op) * 60);
        QueueMapEffect(MapEffectFadeOut, MapEffectScriptSub, 0);
        QueueMapEffect(MapEffectClockFlight, MapEffectScriptSub, 1);
        return;
    case 1:
        return PlacePlayerResult(ex, r);
    case 2: {
        TGameArmy& player = GameArmies[PlayerArmy];
        // The march entry carries no target: kind and target are read from the player's army when
        // the effect is worked off, and with no order there the entry does nothing.
        player.OrderKind = OrderKindOf(r.Op);
        UpdateStationary(PlayerArmy);
        player.OrderTarget = r.ValueA;
        QueueMapEffect(MapEffectMarch, MapEffectScriptSub, 0);
        return;
    }
    case 3:
        // Op 0 hands control back to the player and pauses, Op 1 takes it away and lets the game
        // run. The two sets mirror each other, so a scene begun with 1 is closed with 0.
        if (r.Op == 0) {
            QueueMapEffect(MapEffectClicksOn, MapEffectScriptSub, 0);
            QueueMapEffect(MapEffectInputOn, MapEffectScriptSub, 0);
            QueueMapEffect(MapEffectPause, MapEffectScriptSub, 0);
        } else if (r.Op == 1) {
            QueueMapEffect(MapEffectClicksOff, MapEffectScriptSub, 0);
            QueueMapEffect(MapEffectInputOff, MapEffectScriptSub, 0);
            QueueMapEffect(MapEffectRun, MapEffectScriptSub, 0);
        }
        return;
    case 4:
        if (r.ValueA == 0)
            QueueMapEffect(MapEffectFadeOut, MapEffectScriptSub, 0);
        else if (r.ValueA == 1)
            QueueMapEffect(MapEffectFadeIn, MapEffectScriptSub, 0);
        return;
    case 5:
        if (r.ValueA < 0 || static_cast<size_t>(r.ValueA) >= AchievementDefs.size())
            return Skip(ex, r, "no such achievement");
        StoreSetAchievement(AchievementDefs[static_cast<size_t>(r.ValueA)].UID);
        return;
    case 6:
        return LosePricedItems();
    case 7:
        GameArmies[PlayerArmy].Active = 1;
        return;
    case 8:
        return ApplyEventWounds(PlayerArmy, -r.ValueB, r.Op2);
    case 9:
        return ApplyEventWounds(PlayerArmy, r.ValueB, r.Op2);
    default:
        return;
    }
}

// Takes ex as changeable because item results add to Touched; the other handlers only read it for
// the log.
void ApplyResult(TExecution& ex, const TStoryResult& r)
{
    switch (r.Kind) {
    case 0:
        return GoldResult(ex, r);
    case 1:
        return ExperienceResult(ex, r);
    case 2:
        return ItemResult(ex, r);
    case 3:
        return PersonageResult(ex, r);
    case 4:
        return ArmyActionResult(ex, r);
    case 5:
        return BuildingResult(ex, r);
    case 6:
        return VariableResult(ex, r);
    case 9:
        return AttitudeResult(ex, r);
    case 10:
        return RescheduleResult(ex, r);
    case 11:
        return MapPointResult(ex, r);
    case 12:
        return EventResult(ex, r);
    case 13:
        return PlayerAndMapResult(ex, r);
    default:
        return; // 7, 8 (read by the journal) and 14 and above change nothing here
    }
}

} // namespace

void ExecuteEventResults(int32_t e, int32_t stage)
{
    // Cleared before the results run, so that a kind-12 result among them can force the next
    // event.
    ForcedEvent.Flag = 0;
    // The lists are emptied before the early returns, so even an event that cannot run leaves no
    // changes of the previous one on the screen.
    EventGoldChange = 0;
    EventUnitChanges.clear();
    EventItemChanges.clear();
    const TStoryEvent* event = FindStoryEvent(e);
    if (event == nullptr || FindArmy(PlayerArmy) == nullptr)
        return;
    TGameEvent& state = GameEvents[static_cast<size_t>(e)];
    // Booked before the results, so a result aimed at this same event works on the updated state.
    // A stage out of range still counts as a firing, only without results.
    state.TimesFired += 1;
    state.Stage = stage;
    state.LastClock = GameClock;
    if (stage < 0 || static_cast<size_t>(stage) >= event->Stages.size())
        return;
    TExecution ex;
    ex.Event = e;
    // A copy: the results never change the scenario's records, but a
    // result's calls must not see the list move under them either.
    const std::vector<TStoryResult> results = event->Stages[static_cast<size_t>(stage)].Results;
    for (const TStoryResult& r : results)
        ApplyResult(ex, r);
    // The player's army keeps the equipment as the player arranged it; other armies put on what
    // they got. Totals come last because they have to reflect the new equipment.
    for (const int32_t t : ex.Touched) {
        if (t != PlayerArmy)
            AutoEquipArmy(t);
        UpdateArmyTotals(t);
    }
}

void QueueMapEffect(uint8_t kind, uint8_t sub, int32_t value)
{
    // Only appends. Entries are handled in the order queued, once WorkOffMapEffects takes the
    // list.
    MapEffects.push_back(TMapEffect{kind, sub, value});
}

void ChangeWounds(int32_t army, int32_t slot, int32_t delta)
{
    const TGameArmy* record = FindArmy(army);
    // Slots start at 1. A bad army or slot is ignored without a log line.
    if (record == nullptr || slot < 1 || slot > TArmyUnits::HighIndex)
        return;
    TPersonage& p = ArmyUnits[static_cast<size_t>(army)][slot];
    // Added in 64 bits, then held within bounds: 3 wounds with a delta of -5 give 0, and 8 with +5
    // under a limit of 10 give 10.
    int64_t wounds = static_cast<int64_t>(p.Wounds) + delta;
    if (wounds < 0)
        wounds = 0;
    if (wounds > p.WoundLimit)
        wounds = p.WoundLimit;
    p.Wounds = static_cast<int32_t>(wounds);
    // Runs even when the bounds left the wounds unchanged. A delta of 0 counts as healing and
    // takes the raising branch.
    ApplyWoundStats(p, delta <= 0 ? 25 : 26);
}
