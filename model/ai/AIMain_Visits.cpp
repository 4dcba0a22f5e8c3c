// The building visit of a computer army: it takes the treasury of its own
// building, sells what it can spare, buys what makes its personages
// stronger, heals, swaps recruits with the garrison, hires and rests.
#include <algorithm>
#include <exception>
#include <numeric>

#include "model/ai/AIMain_Buildings.h"
#include "model/ai/AIMain_Checked.h"
#include "model/ai/AIMain_Movement.h"
#include "model/ai/AIMain_Targets.h"
#include "model/ai/AIMain_Walking.h"
#include "model/world/Army_Operations.h"
#include "model/FixedPoint.h"
#include "model/tables/GameEnums.h"
#include "model/tables/Global_Texts.h"
#include "model/world/Prices.h"
#include "model/SceneHooks.h"
#include "model/world/World_Clock.h"
#include "model/world/World_Economy.h"
#include "model/world/World_Log.h"

// A computer army standing in a building is run through a fixed chain of steps by
// AI_Army_MoveInBuilding, and its gold links them: treasury and sales raise it, then purchases,
// healing and hiring spend what is left. HireUnits repeatedly takes the slot that HireScore rates
// highest, using the totals CountHireTotals gathers from the army's present make-up. LastVisit is
// shared by the steps, which add their counts to it; it is reset at the start of each visit and
// read by LogVisit at the end.
TVisitReport LastVisit;

namespace {

using TN = TPersNature;

constexpr uint8_t K(TN kind)
{
    return static_cast<uint8_t>(kind);
}

// One row of the hire score table: the scores of the leader kinds listed
// (None ends the list) for unit kinds.
struct THireRow {
    TN Leaders[3];
    struct {
        TN Unit;
        // Rows shorter than eight entries are padded with zero scores, and HireKindScore skips
        // those so that padding cannot match a unit kind.
        int32_t Score;
    } Scores[8];
};

// Each leader kind stands in one row only. HireKindScore stops at the first row that holds the
// kind, so a second row for it would never be read.
const THireRow HireRows[] = {
    {{TN::Animal, TN::Monster, TN::Beast}, {{TN::Animal, 10}, {TN::Monster, 10}, {TN::Beast, 10}}},
    {{TN::Recruit}, {{TN::Recruit, 10}, {TN::Hiler, 5}}},
    {{TN::Military},
     {{TN::Recruit, 10},
      {TN::Military, 10},
      {TN::Hiler, 8},
      {TN::Chruchman, 5},
      {TN::Witch, 4},
      {TN::Heretic, 4},
      {TN::Necromant, 4}}},
    {{TN::Leader, TN::Hero},
     {{TN::Recruit, 10},
      {TN::Military, 10},
      {TN::Leader, 10},
      {TN::Hiler, 8},
      {TN::Chruchman, 7},
      {TN::Witch, 6},
      {TN::Heretic, 6},
      {TN::Necromant, 6}}},
    {{TN::Rogue}, {{TN::Rogue, 10}}},
    {{TN::Chruchman}, {{TN::Recruit, 10}, {TN::Military, 10}, {TN::Chruchman, 10}, {TN::Hiler, 5}}},
    {{TN::Witch}, {{TN::Recruit, 10}, {TN::Witch, 10}, {TN::Rogue, 7}, {TN::Heretic, 6}, {TN::Necromant, 6}, {TN::Hiler, 5}}},
    {{TN::Heretic}, {{TN::Recruit, 10}, {TN::Heretic, 10}, {TN::Rogue, 7}, {TN::Witch, 6}, {TN::Necromant, 6}, {TN::Hiler, 5}}},
    {{TN::Necromant}, {{TN::Recruit, 10}, {TN::Necromant, 10}, {TN::Rogue, 7}, {TN::Witch, 6}, {TN::Heretic, 6}, {TN::Hiler, 5}}},
    {{TN::Lich}, {{TN::Undead, 10}, {TN::Vampire, 10}, {TN::Ghost, 10}, {TN::Lich, 10}, {TN::Necromant, 2}}},
};

// Building types and the behaviours whose recruits they swap.
struct TSwapPair {
    TBuildingType Types[3];
    TArmyBehavior Behaviors[4];
    // Only the first BehaviorCount entries are compared; the later ones repeat an earlier
    // behaviour to fill the array.
    int BehaviorCount;
};
const TSwapPair SwapPairs[] = {
    {{TBuildingType::Town, TBuildingType::Castle, TBuildingType::Fort},
     {TArmyBehavior::Hero, TArmyBehavior::Feudal, TArmyBehavior::Guard, TArmyBehavior::Watch},
     4},
    {{TBuildingType::Monastery, TBuildingType::Church, TBuildingType::Chapel},
     {TArmyBehavior::Chruch, TArmyBehavior::Monk, TArmyBehavior::Chruch, TArmyBehavior::Chruch},
     2},
    {{TBuildingType::Village, TBuildingType::Farm, TBuildingType::House},
     {TArmyBehavior::Bandits, TArmyBehavior::Heretic, TArmyBehavior::Peasant, TArmyBehavior::Peasant},
     3},
};

// A UnitType of 0 counts as an empty slot, while a personage without hits still occupies its slot.
// Both are passed over when items, healing and hire totals are worked out.
bool IsLiving(const TPersonage& p)
{
    return p.UnitType != 0 && p.Hits > 0;
}

void TakeTreasury(int32_t a, TGameArmy& army, int32_t b)
{
    TGameBuilding& state = BuildingAt(b);
    if (MapStory.TreasuryMode == 0 || state.OwnerArmy != a || state.Treasury <= 0)
        return;
    // The sum is made in 64 bits and then clamped, so a very rich army stays at the int32 limit
    // instead of wrapping to a negative amount.
    army.Gold = ClampToInt32(static_cast<int64_t>(army.Gold) + state.Treasury);
    state.Treasury = 0;
    // The garrison army's gold is cleared together with the treasury, so neither keeps an amount
    // after the owner has collected.
    ArmyAt(GetGarrisonArmyIndex(b)).Gold = 0;
}

void SellItems(int32_t a, TGameArmy& army, int32_t b)
{
    TIntArray& bag = ArmyItems.at(static_cast<size_t>(a));
    // Items are numbered from 1, so the bag needs ItemCount + 1 elements. Growing it here keeps
    // the index reads below in range when the count is ahead of the array.
    if (army.ItemCount < 0 || bag.size() <= static_cast<size_t>(army.ItemCount))
        bag.resize(static_cast<size_t>(std::max(army.ItemCount, 0)) + 1, 0);
    TRangeArray<int32_t, 1, 40>& shop = BuildingAt(b).ShopItems;
    int32_t i = 1;
    while (i <= army.ItemCount) {
        const int32_t item = bag[static_cast<size_t>(i)];
        const int32_t index = GetItemIndex(item);
        const int32_t price = GetItemTradePrice(TradeSell, index, a, b);
        const TItems* table = FindItem(item);
        // The test is repeated with the gold already earned, so each sale makes the next one less
        // likely and selling can stop partway through the bag.
        if (!ShouldSellItem(army.Gold, army.DailyBalance, price, table != nullptr ? table->Cost : 0)) {
            ++i;
            continue;
        }
        army.Gold = ClampToInt32(static_cast<int64_t>(army.Gold) + price);
        // The army is paid in either case, but the item reaches the shelf only if the shop's kind
        // flag allows it and one of the 40 cells is free; otherwise it is gone.
        if (GetShopKindFlag(b, item) != 0)
            for (int32_t e = 1; e <= 40; ++e)
                if (shop[e] == 0) {
                    shop[e] = item;
                    break;
                }
        // The last item fills the gap, and i stays put so that the moved item is judged too. With
        // items 5, 7, 9 and a sale at i = 1, the bag becomes 9, 7 and the 9 is looked at next.
        bag[static_cast<size_t>(i)] = bag[static_cast<size_t>(army.ItemCount)];
        bag.resize(static_cast<size_t>(army.ItemCount));
        --army.ItemCount;
        ++LastVisit.Sold;
    }
}

void BuyItems(int32_t a, TGameArmy& army, int32_t b)
{
    TRangeArray<int32_t, 1, 40>& shop = BuildingAt(b).ShopItems;
    if (shop[1] == 0)
        return;
    SortShopItems(b);
    bool leaderChanged = false;
    // Items of the stock no personage gains by, since the last purchase: a
    // stock holds the same item several times, and a trial reads only the
    // personages, which nothing but a purchase changes.
    std::vector<int32_t> gainless;
    for (int32_t e = 1; e <= 40 && shop[e] > 0; ++e) {
        const int32_t item = shop[e];
        const int32_t price = GetItemTradePrice(TradeBuy, GetItemIndex(item), a, b);
        // The price must be strictly below the gold, so a purchase leaves at least 1. Items
        // skipped for price are not put in gainless, since they were never tried on anyone.
        if (army.Gold <= price || std::find(gainless.begin(), gainless.end(), item) != gainless.end())
            continue;
        int32_t best = 0, bestGain = 0;
        for (int32_t s = 1; s <= UsedSlots(army); ++s) {
            if (!IsLiving(PersonageAt(a, s)))
                continue;
            const int32_t gain = CalcSlotItemGain(a, s, item);
            // Only a positive gain counts, and on a tie the lower slot keeps the item.
            if (gain > bestGain) {
                best = s;
                bestGain = gain;
            }
        }
        if (best == 0) {
            gainless.push_back(item);
            continue;
        }
        // The purchase changes a personage, so items that helped nobody before may help now and
        // must be tried again.
        gainless.clear();
        TIntArray removed;
        EquipItem(PersonageAt(a, best), item, -1, removed, 1.0f);
        // Whatever the new item displaces goes to the army's bag rather than being lost.
        for (const int32_t off : removed)
            AddArmyItem(a, off);
        army.Gold = ClampToInt32(static_cast<int64_t>(army.Gold) - price);
        shop[e] = 0;
        // Slot 1 is the leader. The army's model is refreshed once after the loop, and only if the
        // leader's equipment changed.
        leaderChanged = leaderChanged || best == 1;
        ++LastVisit.Bought;
    }
    if (leaderChanged)
        SceneHooks().UpdateArmyModel(a);
}

void Heal(int32_t a, TGameArmy& army)
{
    std::vector<int32_t> order;
    for (int32_t s = 1; s <= UsedSlots(army); ++s)
        if (IsLiving(PersonageAt(a, s)))
            order.push_back(s);
    // The strongest are treated first, so when gold runs short it has gone to them. The stable
    // sort keeps slot order among equals.
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t x, int32_t y) { return PersonageAt(a, x).Strength > PersonageAt(a, y).Strength; });
    for (const int32_t s : order) {
        const int32_t gold = army.Gold;
        // The call can itself take the gold, which is why the amount is saved beforehand: a visit
        // counts as healing only if a cost came back and the gold really changed.
        if (GetHealingCost(a, s, HealBoth) > 0 && army.Gold != gold)
            ++LastVisit.Healed;
    }
    UpdateArmyTotals(a);
}

bool IsPoolMember(int32_t pool, int32_t type)
{
    if (pool < 0 || pool >= RecruitPoolCount)
        return false;
    const TIntArray& list = RecruitPools[pool].Unique;
    // Element 0 of the list holds its length and the types start at 1; the size check guards
    // against a length larger than the array.
    for (size_t k = 1; k < list.size() && static_cast<int32_t>(k) <= list[0]; ++k)
        if (list[k] == type)
            return true;
    return false;
}

// Recruits of the army change places with stronger recruits of the same
// kind that the garrison's closed slots raised.
void SwapWithGarrison(int32_t a, TGameArmy& army, int32_t b, const TMapBuilding& record)
{
    const int32_t g = GetGarrisonArmyIndex(b);
    const TGameArmy& garrison = ArmyAt(g);
    int32_t k = 0, m = 0;
    // Indexed by garrison slot from 1, so the garrison may use at most 15 slots. The mark also
    // keeps a personage that fits two closed slots from being counted twice.
    bool marked[16] = {};
    for (int32_t s = 1; s <= 9; ++s) {
        const TMapHireSlot& slot = record.HireSlots[s];
        if (slot.Closed == 0)
            continue;
        k += slot.MaxStock;
        for (int32_t j = 1; j <= UsedSlots(garrison); ++j) {
            const int32_t type = PersonageAt(g, j).UnitType;
            if (marked[j] || type == 0)
                continue;
            // Slot types from 250 up name a recruit pool instead of a unit: 252 accepts any type
            // listed in RecruitPools[2].
            if (type == slot.UnitType || (slot.UnitType >= 250 && IsPoolMember(slot.UnitType - 250, type))) {
                marked[j] = true;
                ++m;
            }
        }
    }
    // Swapping needs more than half of the closed slots' total stock to be present. With MaxStock
    // 4 and 3, k is 7 and k / 2 is 3, so at least four marked recruits are required.
    if (army.PersonageCount >= ArmyHireSlots || m <= k / 2)
        return;
    for (int32_t s = 1; s <= UsedSlots(army); ++s) {
        TPersonage& own = PersonageAt(a, s);
        if (own.UnitType == 0 || own.HireKind != hireRecruit)
            continue;
        for (int32_t j = 1; j <= UsedSlots(garrison); ++j) {
            TPersonage& other = PersonageAt(g, j);
            // The reference own stays on the same army slot, so after a swap the newcomer is
            // compared with the remaining garrison recruits and may be replaced again. Strictly
            // greater strength is needed, so equals do not trade places.
            if (marked[j] && other.Kind == own.Kind && other.Strength > own.Strength) {
                SwapPersonages(own, other);
                ++LastVisit.Swapped;
            }
        }
    }
    if (LastVisit.Swapped > 0) {
        UpdateArmyTotals(a);
        UpdateArmyTotals(g);
    }
}

void HireUnits(int32_t a, TGameArmy& army, int32_t b, const TMapBuilding& record)
{
    for (bool hired = true; hired;) {
        hired = false;
        if (army.PersonageCount >= ArmyHireSlots)
            return;
        // Recounted in every round because the last hire shifted the balance between fighters,
        // shooters and casters that the scores depend on.
        const THireTotals totals = CountHireTotals(a);
        int32_t best = 0;
        int64_t bestScore = 0;
        for (int32_t s = 1; s <= 9; ++s) {
            if (record.HireSlots[s].ComputerMayHire == 0)
                continue;
            const int64_t score = HireScore(a, b, s, totals);
            if (score > bestScore) {
                best = s;
                bestScore = score;
            }
        }
        if (best == 0)
            return;
        const int32_t price = GetHirePrice(b, best, a);
        // A refused hire ends the loop; nothing would have changed, so the next round would choose
        // the same slot again.
        if (HireIntoArmy(a, b, best) == 0)
            return;
        army.Gold = ClampToInt32(static_cast<int64_t>(army.Gold) - price);
        --BuildingAt(b).HireSlots[best].Stock;
        // The economy and totals are refreshed before the next round, since HireScore reads the
        // daily balance and the counts of the army.
        CalcArmyEconomy(a, -1);
        UpdateArmyTotals(a);
        ++LastVisit.Hired;
        hired = true;
    }
}

void Rest(int32_t a, TGameArmy& army, int32_t b)
{
    const TMapArmy& scenario = ScenarioArmy(a);
    const TArmyBehaviorRules& rules = BehaviorRulesOf(scenario);
    const uint8_t type = MapBuildings[b].BuildingType;
    // RestBuildings holds one bit per building type, so type 3 tests the mask 8. Types from 32 up
    // are rejected first because the shift would be undefined for them.
    if (scenario.WaitsInBuildings == 0 || type >= 32 || (rules.RestBuildings & (1 << type)) == 0)
        return;
    if (RestTimeOffset(a) != 0) {
        SetArmyWait(a, 2, rules.RestTime);
        LastVisit.Rested = true;
    }
    const auto behavior = static_cast<TArmyBehavior>(scenario.Behavior);
    // Ghosts and undead hide in a suitable building even when no rest was set above. The Hidden
    // test avoids refreshing the model again on later visits.
    if ((behavior == TArmyBehavior::Ghosts || behavior == TArmyBehavior::Undeads) && army.Hidden == 0) {
        army.Hidden = 1;
        SceneHooks().UpdateArmyModel(a);
    }
}

void LogVisit(int32_t a, int32_t b)
{
    if (!WorldLogActive())
        return;
    const TVisitReport& v = LastVisit;
    WorldLog("visit: " + GetArmyLogName(a) + " in " + GetBuildingLogName(b) + ": sold " + std::to_string(v.Sold) +
             ", bought " + std::to_string(v.Bought) + ", healed " + std::to_string(v.Healed) + ", swapped " +
             std::to_string(v.Swapped) + ", hired " + std::to_string(v.Hired) + ", rested " +
             std::to_string(v.Rested ? 1 : 0));
}

} // namespace

int32_t HireKindScore(uint8_t leaderKind, uint8_t unitKind, bool garrisonOwner)
{
    for (const THireRow& row : HireRows) {
        if (std::none_of(std::begin(row.Leaders), std::end(row.Leaders),
                         [&](TN kind) { return kind != TN::None && K(kind) == leaderKind; }))
            continue;
        for (const auto& entry : row.Scores)
            if (entry.Score > 0 && K(entry.Unit) == unitKind)
                return entry.Score;
        // A leader or hero also takes garrison troops of its own building.
        const bool leads = row.Leaders[0] == TN::Leader;
        return leads && garrisonOwner && unitKind == K(TN::Garrison) ? 5 : 0;
    }
    return 0;
}

// Type and behaviour must match within the same row: a Guard army swaps in a Castle, but not in a
// Village.
bool IsGarrisonSwapPair(uint8_t buildingType, uint8_t behavior)
{
    for (const TSwapPair& pair : SwapPairs) {
        const bool type = std::any_of(std::begin(pair.Types), std::end(pair.Types),
                                      [&](TBuildingType t) { return static_cast<uint8_t>(t) == buildingType; });
        const bool kind = std::any_of(pair.Behaviors, pair.Behaviors + pair.BehaviorCount,
                                      [&](TArmyBehavior h) { return static_cast<uint8_t>(h) == behavior; });
        if (type && kind)
            return true;
    }
    return false;
}

// The thresholds apply to gold plus five days of balance, so a losing army sells sooner. With gold
// 700 and balance 40, m is 900, and an item costing 100 that brings 60 has r = 6000 and is sold;
// at m = 1000 it would need 7000. Below 250 everything goes.
bool ShouldSellItem(int64_t gold, int64_t dailyBalance, int64_t price, int64_t cost)
{
    const int64_t m = gold + 5 * dailyBalance;
    // A priceless item has no ratio: only need sells it.
    const long double r = cost > 0 ? static_cast<long double>(price) / cost * 10000 : 0;
    return m < 250 || (m < 500 && r >= 5000) || (m < 1000 && r >= 6000) || (m < 2000 && r >= 7000);
}

// Shooters weigh one and a half times their strength and casters twice: a strength of 30 adds 30,
// 45 or 60 by attack mode. An army that is not found gives zero totals.
THireTotals CountHireTotals(int32_t a)
{
    THireTotals t;
    const TGameArmy* army = FindArmy(a);
    if (army == nullptr)
        return t;
    for (int32_t s = 1; s <= UsedSlots(*army); ++s) {
        const TPersonage& p = ArmyUnits[static_cast<size_t>(a)][s];
        if (!IsLiving(p))
            continue;
        if (p.AttackMode == AttackModeFight) {
            t.F += p.Strength;
            ++t.f;
        } else if (p.AttackMode == AttackModeShoot) {
            t.S += p.Strength * 3 / 2;
            ++t.s;
        } else if (p.AttackMode == AttackModeSpell) {
            t.C += 2 * p.Strength;
            ++t.c;
        }
    }
    return t;
}

// A result of 0 means the slot must not be hired from. The scenario record supplies the closed
// flag and hire kind, the building's state the current stock and unit type. A slot outside 1 to 9
// throws.
int64_t HireScore(int32_t a, int32_t b, int32_t slot, const THireTotals& t)
{
    const TGameArmy& army = ArmyAt(a);
    if (slot < 1 || slot > 9)
        throw std::out_of_range("hire slot " + std::to_string(slot));
    const TMapHireSlot& record = MapBuildings[b].HireSlots[slot];
    const THireSlot& state = BuildingAt(b).HireSlots[slot];
    if (record.Closed != 0 || state.Stock <= 0 || army.PersonageCount >= ArmyHireSlots)
        return 0;
    const TPersonage* type = FindUnitType(state.UnitType);
    if (type == nullptr)
        return 0;
    const bool owner = BuildingAt(b).OwnerArmy == a;
    int64_t v = HireKindScore(PersonageAt(a, 1).Kind, type->Kind, owner);
    if (v == 0)
        return 0;
    // Dividing by the strength already held in a mode favours the modes the army lacks. With F =
    // 300, S = 150, C = 0, p is 450, and a kind score of 10 becomes 11 for a fighter but 18 for a
    // shooter. From five fighters, four shooters or three casters on, the score is quartered.
    const int64_t p = t.F + t.S + t.C;
    if (type->AttackMode == AttackModeFight) {
        v = v * p / (t.F + 100);
        if (t.f >= 5)
            v /= 4;
    } else if (type->AttackMode == AttackModeShoot) {
        v = v * p / (t.S + 100);
        if (t.s >= 4)
            v /= 4;
    } else if (type->AttackMode == AttackModeSpell) {
        v = v * p / (t.C + 100);
        if (t.c >= 3)
            v /= 4;
    }
    v *= type->Strength;
    const int64_t price = GetHirePrice(b, slot, a);
    if (army.Gold <= price)
        return 0;
    const int64_t gold = army.Gold, balance = army.DailyBalance;
    switch (record.HireKind) {
    case hireRecruit:
        return army.RecruitCount >= army.SupportLimit ? 0 : v;
    case hireMercenary:
        return gold - price - 5 * (balance - static_cast<int64_t>(type->Cost) * MercenaryMaintenance / 100) < 0 ? 0
                                                                                                              : v;
    // A leader must be affordable for five days after the price is paid. With 200 gold left,
    // balance -20 and upkeep 15, the result is 200 - 175 = 25 and the score stands; upkeep 25
    // gives -25 and 0.
    case hireLeader:
        return gold - price + 5 * (balance - static_cast<int64_t>(type->Cost) * LeaderMaintenance / 100) < 0 ? 0
                                                                                                            : v;
    default:
        return v;
    }
}

void AI_Army_MoveInBuilding(int32_t a)
{
    LastVisit = TVisitReport{};
    const TGameArmy* found = FindArmy(a);
    const int32_t b = found != nullptr ? found->Building : 0;
    if (found == nullptr || b == 0)
        return;
    try {
        TGameArmy& army = ArmyAt(a);
        BuildingAt(b);
        const TMapBuilding& record = MapBuildings[b];
        TakeTreasury(a, army, b);
        if (record.HasShop != 0 && army.ItemCount > 0)
            SellItems(a, army, b);
        BuyItems(a, army, b);
        if (record.ServiceC != 0 && army.WoundPercent > 0)
            Heal(a, army);
        if (record.HasHire != 0) {
            if (BuildingAt(b).OwnerArmy == a && record.HasActions != 0 &&
                IsGarrisonSwapPair(record.BuildingType, ScenarioArmy(a).Behavior))
                SwapWithGarrison(a, army, b, record);
            // Hiring follows the swap because SwapWithGarrison does nothing for an army that has
            // reached ArmyHireSlots, which hiring may bring about.
            HireUnits(a, army, b, record);
        }
        Rest(a, army, b);
    } catch (const std::exception&) {
        // Steps finished before the exception are not undone, and the visit is still logged with
        // the counts reached so far.
        ReportMainAIError("AI_Army_MoveInBuilding, time " + FormatGameDate(GameClock) + ", army " +
                          GetArmyLogName(a) + ", building " + GetBuildingLogName(b));
    }
    LogVisit(a, b);
}
