// The world's daily and hourly work at full scale: 600 items, 250 armies and
// 1,500 buildings with shops and garrisons of 12 personages, all built in
// memory. The daily restock runs both the game's assortment and the plain
// selection sort it replaces, which must give the same shops.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "model/ai/AIMain_Buildings.h"
#include "model/ai/AIMain_Movement.h"
#include "model/ai/AIMain_Settings.h"
#include "model/tables/Global.h"
#include "model/personage/Personage_Rules.h"
#include "model/world/Prices.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/world/World_Clock.h"
#include "model/world/World_Economy.h"
#include "tests/support/ShopAssortmentReference.h"
#include "tests/support/WorldBuilder.h"

namespace {

constexpr int32_t Items = 600;
// MakeUnitTypeTemplate numbers the types from 1, and the armies choose theirs modulo this count.
// It equals the 12 personages in an army, so each army gets every type once.
constexpr int32_t TypesUsed = 12;

// Fills items 1 to 600 by formulas on the index alone, so every run prices and stocks the same
// goods. Slot 0 is left as it was.
void MakeItems()
{
    ItemCount = Items;
    ItemMaxCost = 0;
    for (int32_t i = 1; i <= Items; ++i) {
        TItems& it = ItemTable[i];
        it = TItems{};
        // Kinds run from 0 to 33, with 13 folded into 29: items 13 and 47 both become kind 29.
        int kind = i % 34;
        if (kind == 13)
            kind = 29;
        it.MainType = static_cast<uint8_t>(kind);
        it.SubType = 1 + i % 3;
        it.EquipmentType = 1;
        // Costs stay within 5 to 999, and no two items share one, as 37 and 995 have no common
        // factor. Item 1 costs 42; item 27 wraps round to 9.
        it.Cost = 5 + (i * 37) % 995;
        it.Alignment = static_cast<uint8_t>(i % 7 < 4 ? 0 : i % 5);
        it.Unique = i % 97 == 0 ? 4 : 0;
        it.dHit = kind == 29 && i % 2 == 0 ? 10 : 0;
        it.dMana = kind == 29 && i % 2 != 0 ? 5 : 0;
        it.Abs[statAttackBlow] = static_cast<int16_t>(i % 5);
        it.Abs[statDefense] = static_cast<int16_t>(i % 4);
        it.Name = "item" + std::to_string(i);
        // The running maximum has to start from the 0 set above, or a higher value from earlier
        // tables would survive.
        ItemMaxCost = std::max(ItemMaxCost, it.Cost);
    }
    for (int k = 0; k < 38; ++k)
        ItemKindBonus[k] = 0;
    ItemKindBonus[0] = bSword;
}

// Levels cycle through 1 to 3 and costs run from 60 to 170. Types 3, 6, 9 and 12 also get a shot
// attack.
void MakeTypes()
{
    UnitTypeCount = TypesUsed;
    for (int32_t t = 1; t <= TypesUsed; ++t) {
        TPersonage& p = MakeUnitTypeTemplate(t, "Unit" + std::to_string(t));
        p.Level = 1 + t % 3;
        p.Cost = 50 + 10 * t;
        p.Weapon[1] = static_cast<uint8_t>(TWeaponClass::Sword);
        p.Armor = static_cast<uint8_t>(TArmorKind::MediumArmor);
        p.Shield = static_cast<uint8_t>(TShieldKind::BigShield);
        p.BaseStats[statHits] = static_cast<int16_t>(40 + t);
        p.BaseStats[statAttackBlow] = static_cast<int16_t>(10 + t % 4);
        p.BaseStats[statAttackShot] = static_cast<int16_t>(t % 3 == 0 ? 20 : 0);
        p.BaseStats[statDefense] = 5;
    }
}

// Gives building b a shop whose settings depend on b alone, so the shops differ from one another
// but are the same in every run. It writes the map record and the name; the owner in GameBuildings
// is set by the caller.
void ConfigureShop(int32_t b)
{
    TMapBuilding& r = MapBuildings[b];
    r = TMapBuilding{};
    r.BuildingType = static_cast<uint8_t>(b % 11);
    r.HasShop = 1;
    r.IncomeBonus = static_cast<uint8_t>(b % 30);
    r.Income = static_cast<uint8_t>(b % 3);
    r.OwnerArmy = -1;
    r.OwnerGroup = -1;
    // Lays the buildings out in rows of 37, 20 cells apart, so no two share a cell. Building 38
    // has column 1 and row 1 and stands at 150, 150; building 1500 stands at 530, 930.
    r.Cell = {static_cast<int16_t>(130 + b % 37 * 20), static_cast<int16_t>(130 + b / 37 * 20)};
    // Leaves out every fourth kind, shifted by b: building 1 does not trade kinds 3, 7, 11 and 15.
    for (int k = 1; k <= 15; ++k)
        r.TradeKinds[k] = static_cast<uint8_t>((b + k) % 4 != 0);
    r.TradeKinds2[1] = r.TradeKinds2[2] = static_cast<uint8_t>(b % 2);
    r.ShopAlignment[1] = static_cast<uint8_t>(b % 3 == 0);
    r.ShopAlignment[2] = 1;
    r.ShopAlignment[3] = static_cast<uint8_t>(b % 5 == 0);
    for (int g = 1; g <= 4; ++g) {
        r.ShopGroupLimits[g] = static_cast<uint8_t>(3 + (b + g) % 6);
        // The lower bound stays below 200 and the upper one starts at 400, so the price range is
        // never empty.
        r.ShopMinCost[g] = static_cast<uint16_t>((b * 7) % 200);
        r.ShopMaxCost[g] = static_cast<uint16_t>(400 + (b * 13) % 600);
        r.TradePercent[g] = 100;
    }
    r.ShopLimitS = 2;
    r.ShopMaxCostS = 1000;
    r.TradePercent5 = 100;
    // The modulus keeps the number within 1 to 600, a filled item slot: building 600 wraps round
    // to item 1.
    r.ShopItems[1] = static_cast<uint16_t>(1 + b % Items);
    BuildingTexts[b].Name = u"Building";
}

// The whole world: every army and garrison with 12 personages.
struct TBenchWorld {
    TBenchWorld()
    {
        ClearAISettings();
        RecruitMaintenance = 10;
        MercenaryMaintenance = 20;
        LeaderMaintenance = 50;
        DifficultyRules[2].HeroIncome = 100;
        DifficultyRules[2].EnemyIncome = 100;
        DifficultyRules[2].EnemySupport = 4;
        DifficultyRules[2].EnemyExperienceGrowth = 6;
        DifficultyRules[2].GoldCorrection = 100;
        CastleGoldReservePercent = 300;
        VillageGoldReservePercent = 200;
        OtherBuildingGoldReservePercent = 100;
        MakeItems();
        MakeTypes();
        ClearWorldTables();
        // Resets the TMapStory part before the caps and rates below are set; done later, it would
        // wipe them.
        static_cast<TMapStory&>(MapStory) = TMapStory{};
        MapStory.SupportCap = 12;
        MapStory.PriceDivisor = 10000;
        MapStory.HourlyExpArmy = 100;
        MapStory.HourlyExpGarrison = 100;
        SizeWorldTables(MapArmyMax, MapBuildingMax);
        for (int32_t b = 1; b <= MapBuildingMax; ++b) {
            ConfigureShop(b);
            TGameBuilding& state = GameBuildings[static_cast<size_t>(b)];
            // Every fourth building has no owner. The others go round the armies from 0 to
            // MapArmyMax: with 250 armies, building 251 belongs to army 0.
            state.OwnerArmy = b % 4 == 0 ? -1 : b % (MapArmyMax + 1);
            state.OwnerGroup = 0;
            if (b > 1)
                BuildingNeighbours[static_cast<size_t>(b)] = {b - 1};
        }
        // Fixed before the armies are filled and the shops first stocked, so that draws from this
        // seed repeat from run to run.
        RandomSeed = 7;
        for (size_t a = 0; a < GameArmies.size(); ++a) {
            TGameArmy& army = GameArmies[a];
            army.Gold = 1000000000;
            for (int32_t s = 1; s <= 12; ++s) {
                // The type shifts with the army: army 0 takes types 2 to 12 and then 1. The lines
                // below expect the new personage in slot s, so the army must start empty.
                AddPersonageSimple(static_cast<int32_t>(a), 1 + (static_cast<int32_t>(a) + s) % TypesUsed,
                                   static_cast<int16_t>(s % 3));
                TPersonage& p = ArmyUnits[a][s];
                // Later slots are hurt more, 3 hits for the first and 36 for the twelfth, but at
                // least 2 hits remain. Slots 4, 8 and 12 also carry a wound.
                p.Hits = static_cast<int16_t>(std::max(2, p.Stats[1] - s * 3));
                p.Wounds = s % 4 == 0 ? 1 : 0;
            }
            UpdateArmyTotals(static_cast<int32_t>(a));
            if (a <= static_cast<size_t>(MapArmyMax))
                CalcArmyEconomy(static_cast<int32_t>(a), -1);
            // Written after CalcArmyEconomy, so this fixed figure stands whatever that call
            // computes.
            army.IncomeBase = 1000000;
        }
        // The clock counts 10000 units a minute, so this is 10:00 after five full days. The
        // schedule marks are set after it because they belong to the current time.
        GameClock = 5 * 1440 * 10000 + 10 * 60 * 10000;
        SetScheduleMarks();
        RestockBuildings(true);
    }
};

// Built on the first call and then shared: each benchmark starts from the world the earlier ones
// left.
TBenchWorld& World()
{
    static TBenchWorld world;
    return world;
}

// Copies the stock of buildings 1 to MapBuildingMax, so a later restock cannot change a list
// already taken. Entry 0 is building 1.
std::vector<TRangeArray<int32_t, 1, 40>> Shops()
{
    std::vector<TRangeArray<int32_t, 1, 40>> shops;
    for (int32_t b = 1; b <= MapBuildingMax; ++b)
        shops.push_back(GameBuildings[static_cast<size_t>(b)].ShopItems);
    return shops;
}

// Arg 0: the game's restock; arg 1: the plain selection sort.
void BM_RestockBuildings(benchmark::State& state)
{
    World();
    RestockBuildings(false);
    const auto fast = Shops();
    RestockShopsReference();
    const auto plain = Shops();
    // Compares all 40 slots byte by byte, order included, before any timing starts; one differing
    // shop ends the benchmark with an error.
    for (size_t b = 0; b < fast.size(); ++b)
        if (std::memcmp(&fast[b], &plain[b], sizeof fast[b]) != 0) {
            state.SkipWithError("the plain restock gave other shops");
            return;
        }
    // Counts the filled slots of a single restock, so the counter does not grow with the
    // iterations.
    int64_t filled = 0;
    for (const auto& shop : fast)
        for (int32_t j = 1; j <= 40; ++j)
            filled += shop[j] > 0;
    for (auto _ : state) {
        if (state.range(0) == 0)
            RestockBuildings(false);
        else
            RestockShopsReference();
    }
    state.counters["drawn_items"] = static_cast<double>(filled);
    state.SetLabel(state.range(0) == 0 ? "game" : "plain selection sort");
}
BENCHMARK(BM_RestockBuildings)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The frame that crosses 09:00: the restock and the daily work.
void BM_DayMarkFrame(benchmark::State& state)
{
    World();
    // The work is called directly and the clock is not moved here, so every iteration does a day
    // mark's work without waiting for one.
    for (auto _ : state) {
        RestockBuildings(false);
        DailyWork(true);
    }
}
BENCHMARK(BM_DayMarkFrame)->Unit(benchmark::kMillisecond);

// A clock step across a full hour (not 09:00): healing, experience, the
// stronghold pressure, the gold sample and the player's economy.
void BM_HourlyWork(benchmark::State& state)
{
    World();
    const int64_t hour = 60 * 10000;
    int64_t clock = 6 * 1440 * 10000 + 10 * hour;
    for (auto _ : state) {
        // Moves on a whole day, so the hour crossed is always 10:00. The clock is put at 09:55,
        // the marks are set again for that time, and the ten-minute step ends at 10:05, past one
        // full hour and clear of 09:00.
        clock += 24 * hour;
        GameClock = clock - 5 * 10000;
        SetScheduleMarks();
        // Declared anew in each iteration, so every advance starts from the full ten minutes even
        // if the call changes its argument.
        int64_t step = 10 * 10000;
        benchmark::DoNotOptimize(AdvanceGameClock(step));
    }
}
BENCHMARK(BM_HourlyWork)->Unit(benchmark::kMillisecond);

} // namespace
