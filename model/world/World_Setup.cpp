/*
 * Builds the world tables from the scenario for a new game, or completes those a save brought.
 * InitWorld runs the steps in the order they depend on: events, counts and clock first, then the
 * table sizes, the armies, the buildings with their garrisons, the barriers and the first routes.
 * New and loaded games share the sizing and the path trackers but part ways in how armies and
 * buildings get their state. The steps hand data on through the world's global tables, so moving
 * one can make it read values not yet set.
 */
#include "model/world/World_Setup.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "engine/QX9_System.h"
#include "model/ai/AIMain.h"
#include "model/ai/AIMain_Buildings.h"
#include "model/ai/AIMain_Movement.h"
#include "model/ai/AIMain_Random.h"
#include "model/ai/AIMain_Strategy.h"
#include "model/ai/AIMain_Targets.h"
#include "model/ai/AIMain_Walking.h"
#include "model/world/Army_Formation.h"
#include "model/world/Army_Operations.h"
#include "model/FixedPoint.h"
#include "model/personage/Personage_Rules.h"
#include "model/world/Prices.h"
#include "model/scenario/ScenarioMap.h"
#include "model/SceneHooks.h"
#include "model/story/StoryEvents.h"
#include "model/world/World_Access.h"
#include "model/world/World_Clock.h"
#include "model/world/World_Economy.h"

namespace {

// Missing data reads as zero: a hero kind the header has no block for
// starts from this one.
const TMapHero NoHeroBlock{};

const TMapHero& HeroBlock()
{
    return HeroKind >= 1 && HeroKind <= 6 ? MapStory.Heroes[HeroKind] : NoHeroBlock;
}

// The map's count is clamped to what its table can hold, so loops from 1 up to the result stay
// inside it. The building and point counts below work the same way.
int32_t ScenarioArmyCount()
{
    return std::clamp(MapArmies.Count, 0, MapArmyMax);
}

int32_t ScenarioBuildingCount()
{
    return std::clamp(MapBuildings.Count, 0, MapBuildingMax);
}

int32_t ScenarioPointCount()
{
    return std::clamp(MapPoints.Count, 0, MapPointMax);
}

// The chosen coat, else the hero's start block's banner.
int32_t HeroBanner()
{
    return ChosenCoat > 0 ? ChosenCoat : HeroBlock().Banner;
}

// The header's attitude of group g towards group h, 0 for groups it lacks.
int32_t GroupAttitude(int32_t g, int32_t h)
{
    if (g < 0 || h < 0 || static_cast<size_t>(g) >= Diplomacy.size())
        return 0;
    const TIntArray& row = Diplomacy[static_cast<size_t>(g)];
    return static_cast<size_t>(h) < row.size() ? row[static_cast<size_t>(h)] : 0;
}

void ClearArmy(int32_t a)
{
    GameArmies[static_cast<size_t>(a)] = TGameArmy{};
    // Zeroed bytes leave UnitType 0 in the slots, which the loops over an army's slots read as an
    // empty slot.
    std::memset(static_cast<void*>(&ArmyUnits[static_cast<size_t>(a)]), 0, sizeof(TArmyUnits));
    // The braces make a list with the single element 0, not an empty list.
    ArmyItems[static_cast<size_t>(a)] = TIntArray{0};
}

// Date requirements schedule their event; the last one wins.
void ScheduleEvents()
{
    GameEvents.assign(static_cast<size_t>(StoryEventCount) + 1, TGameEvent{});
    for (int32_t e = 1; e <= StoryEventCount && static_cast<size_t>(e) < StoryEvents.size(); ++e) {
        TGameEvent& state = GameEvents[static_cast<size_t>(e)];
        const TStoryEvent& event = StoryEvents[static_cast<size_t>(e)];
        state.TimesFired = 0;
        state.Stage = -1;
        state.LastClock = -MinuteFx;
        state.ScheduledClock = InitialEventSchedule(event);
        // MergeSavedEvents finds its events by this uid, so the schedule is built for a loaded
        // game as well.
        state.EventUid = event.Uid;
    }
}

// The saved events take the place of the scenario's by uid; a stage the
// event no longer has starts over.
void MergeSavedEvents()
{
    // Element 0 holds no record, so a list of 5 entries gives at most 4. An empty list gives -1
    // and the loop does not run.
    const int32_t saved = std::min<int32_t>(SavedEventCount, static_cast<int32_t>(SavedEvents.size()) - 1);
    for (int32_t i = 1; i <= saved; ++i) {
        const TGameEvent& record = SavedEvents[static_cast<size_t>(i)];
        if (record.EventUid <= 0)
            continue;
        for (int32_t e = 1; e < static_cast<int32_t>(GameEvents.size()); ++e) {
            if (GameEvents[static_cast<size_t>(e)].EventUid != record.EventUid)
                continue;
            TGameEvent& state = GameEvents[static_cast<size_t>(e)];
            state = record;
            // Stages count from 0. With a StageCount of 3, stage 2 stands, as 3 < 3 is false,
            // while stage 3 starts over, as 3 < 4. The 64-bit sum keeps the + 1 from overflowing.
            if (StoryEvents[static_cast<size_t>(e)].StageCount < static_cast<int64_t>(state.Stage) + 1)
                state.Stage = 0;
            break;
        }
    }
    // For a save of any version but 4, healing is opened wherever the map's record has ServiceC,
    // whatever the save held.
    if (LoadedSaveVersion != 4)
        for (int32_t b = 1; b <= LastWorldBuilding(); ++b)
            if (MapBuildings[b].ServiceC != 0)
                GameBuildings[static_cast<size_t>(b)].HealingOpen = 1;
    // The swap with an empty vector gives the memory back, which clear() would not do.
    std::vector<TGameEvent>().swap(SavedEvents);
    SavedEventCount = 0;
}

// The game's seed, clock, counts, diplomacy and variables of a new game.
void StartNewGame(int32_t seed)
{
    // The generator is randomized first so that a drawn seed differs between games. A given seed
    // above 0 is used as it is; otherwise a draw of 123 makes the seed 1230000.
    RandomizeSeed();
    GameSeed = seed > 0 ? seed : RandomInt(100000) * 10000;
    // Every later draw of the set-up follows from the game's seed, so a game
    // started again with the seed it drew is the same game.
    SetRandomSeed(static_cast<uint32_t>(GameSeed));
    // The clock takes the time of day alone: a StartDate of 1940 minutes starts it at minute 500.
    // The full date stays in GameStartDate.
    GameClock = static_cast<int64_t>(MapStory.StartDate % 1440) * MinuteFx;
    GameStartDate = MapStory.StartDate;
    SetScheduleMarks();
    LastClockStep = 0;
    LastPlayerStepClock = 0;
    ArmyCount = ScenarioArmyCount();
    // There is one garrison for each building, so the two counts are equal in a new game.
    BuildingCount = GarrisonCount = ScenarioBuildingCount();
    const int32_t groups = MapStory.GroupCount;
    Diplomacy.assign(static_cast<size_t>(groups) + 1, TIntArray(static_cast<size_t>(groups) + 1, 0));
    for (int32_t g = 0; g <= groups && static_cast<size_t>(g) < MapStory.GroupRelations.size(); ++g) {
        const TIntArray& row = MapStory.GroupRelations[static_cast<size_t>(g)];
        // A header row shorter than the group count leaves zeros at its end, and a longer one is
        // cut, so the table stays square.
        std::copy_n(row.begin(), std::min(row.size(), static_cast<size_t>(groups) + 1),
                    Diplomacy[static_cast<size_t>(g)].begin());
    }
    ScenarioVariables.assign(static_cast<size_t>(std::max(ScenarioVariableCount, 0)) + 1, 0);
    DayBattleCount = 0;
}

// The clock's minute, hour and time of day follow the clock.
void DeriveClockParts()
{
    GameMinute = ClampToInt32(GameClock / MinuteFx);
    // The remainder of a negative clock is negative too: hour -3 becomes 21.
    const int64_t hour = GameClock / 60 / MinuteFx % 24;
    GameHour = static_cast<int32_t>(hour < 0 ? hour + 24 : hour);
    // SetUpScenarioArmy reads DayPeriod to hide or show night armies, so this must be set before
    // the armies are.
    DayPeriod = GetDayPeriod(GameHour);
}

// Whether the table has the rows, each of the columns.
template <typename T> bool IsSquare(const std::vector<std::vector<T>>& table, size_t rows, size_t columns)
{
    // The rows are checked one by one, because a table with the right number of rows may still
    // hold one of another length.
    return table.size() == rows && std::all_of(table.begin(), table.end(),
                                               [columns](const std::vector<T>& row) { return row.size() == columns; });
}

void SizeTables(bool fromSave)
{
    // Counts a damaged save brought stay within what a scenario can hold.
    ArmyCount = std::clamp(ArmyCount, 0, MapArmyMax);
    BuildingCount = std::clamp(BuildingCount, 0, MapBuildingMax);
    GarrisonCount = std::clamp(GarrisonCount, 0, MapBuildingMax);
    // Index 0 is a spare row, and garrisons share the army tables. With 10 armies and 4 garrisons
    // these have 15 rows, while the trackers, which garrisons do without, have 11.
    const size_t all = static_cast<size_t>(ArmyCount + GarrisonCount + 1);
    const size_t armies = static_cast<size_t>(ArmyCount + 1);
    const size_t buildings = static_cast<size_t>(BuildingCount + 1);
    // Tables that already fit are left as they are, since a save may have filled them. A new game
    // clears the rows later, army by army and garrison by garrison.
    if (GameArmies.size() != all || ArmyUnits.size() != all || ArmyItems.size() != all) {
        GameArmies.resize(all);
        ArmyUnits.resize(all);
        ArmyItems.resize(all, TIntArray{0});
    }
    // The map's army renders are resized together with the trackers, so that both have room for
    // the same armies.
    if (ArmyTrackers.size() != armies) {
        ArmyTrackers.resize(armies);
        SceneHooks().ResizeMapArmyRenders(ArmyCount + 1);
    }
    ResetArmyMovement();
    // A new game starts without the relations of a game before it on the
    // same map; a loaded game brought its own, unless a row has another size.
    if (!fromSave || !IsSquare(ArmyTargets, armies, buildings))
        ArmyTargets.assign(armies, std::vector<TGameArmyTarget>(buildings));
    if (!fromSave || !IsSquare(ArmyMoves, armies, armies))
        ArmyMoves.assign(armies, std::vector<TGameArmyMove>(armies));
    // Rows that exist keep their content here; in a new game InitBuildingState overwrites them.
    GameBuildings.resize(buildings);
}

// Turns the requirements of kind 11 around: when event 7 requires event 3, 7 is put into
// FollowUpEvents[3]. A requirement naming an event outside 1..StoryEventCount is passed over.
void BuildFollowUps()
{
    FollowUpEvents.assign(static_cast<size_t>(StoryEventCount) + 1, TIntArray{});
    for (int32_t e = 1; e <= StoryEventCount && static_cast<size_t>(e) < StoryEvents.size(); ++e)
        for (const TStoryRequire& r : StoryEvents[static_cast<size_t>(e)].Requires)
            if (r.Kind == 11 && r.ValueA > 0 && r.ValueA <= StoryEventCount)
                FollowUpEvents[static_cast<size_t>(r.ValueA)].push_back(e);
}

void SetUpHeroArmy()
{
    TGameArmy& army = GameArmies[PlayerArmy];
    const TMapHero& block = HeroBlock();
    for (int32_t p = 1; p <= ScenarioPointCount(); ++p) {
        const TMapPoint& point = MapPoints[p];
        // The first start point that suits the hero wins, and a point with HeroKind 0 suits any
        // hero. Without a match the army keeps the position ClearArmy gave it.
        if (point.Kind == 1 && (point.HeroKind == 0 || point.HeroKind == HeroKind)) {
            std::memcpy(army.Pos, point.Pos, sizeof army.Pos);
            break;
        }
    }
    army.Heading = 0;
    army.ShownHeading = army.Heading;
    army.RouteFlags[2] = 4;
    army.SeeksTalk = 1;
    army.ScenarioByte172 = 1;
    army.Active = 1;
    army.Gold = block.Gold;
    // The samples start at the hero's own gold, so none is left over from a game before this one.
    const int32_t gold = army.Gold;
    std::fill(std::begin(HourlyGoldSamples), std::end(HourlyGoldSamples), gold);
    army.SpeedPercent = 100;
    army.PersonageCount = 0;
    AddSlotPersonages(PlayerArmy, block.Slots, CampaignContinued == 0);
    // A continued campaign gets no start items. An entry of 0 is a gap and does not end the list.
    if (CampaignContinued == 0) {
        army.ItemCount = 0;
        for (int32_t r = 1; r <= 8; ++r)
            if (const int16_t item = block.Items[r]; item != 0)
                AddArmyItem(PlayerArmy, item);
    }
    army.Banner = HeroBanner();
}

void SetUpScenarioArmy(int32_t a)
{
    TGameArmy& army = GameArmies[static_cast<size_t>(a)];
    const TMapArmy& record = MapArmies[a];
    std::memcpy(army.Pos, record.Pos, sizeof army.Pos);
    // The heading is held in fixed point, scaled by MinuteFx, with ties rounded to the even
    // number.
    army.Heading = RoundHalfEven(static_cast<long double>(record.Heading) * MinuteFx);
    army.ShownHeading = army.Heading;
    army.Behavior = record.Behavior;
    army.Group = record.Group;
    army.Banner = record.Banner;
    const TGameArmy& player = GameArmies[PlayerArmy];
    // An army of the player's group that has the player as its lord under LordKind 2 bears the
    // player's banner: the chosen coat first, else the hero block's. With neither a coat nor a
    // hero kind the record's banner stays, which is why HeroBanner is not called here.
    if (army.Group == player.Group && record.LordArmy == PlayerArmy && record.LordKind == 2) {
        if (ChosenCoat > 0)
            army.Banner = ChosenCoat;
        else if (HeroKind > 0)
            army.Banner = HeroBlock().Banner;
    }
    army.Profile = record.Profile;
    army.ZoneCount = record.ZoneCount;
    for (int32_t i = 1; i <= 4; ++i)
        army.Zones[i] = record.Zones[i];
    // The record counts its flags from 1 and the army from 0, so the record's flag 3 becomes
    // RouteFlags[2].
    for (int32_t i = 1; i <= 3; ++i)
        army.RouteFlags[i - 1] = record.RouteFlags[i];
    army.SeeksTalk = record.SeeksTalk;
    army.SeeksBattles = record.SeeksBattles;
    army.ScenarioByte172 = record.ScenarioByte172;
    army.ScenarioByte226 = record.ScenarioByte226;
    army.BypassFlag = record.BypassFlag;
    army.TalkAlways = record.TalkAlways;
    army.WaitAtRouteEnd = record.WaitAtRouteEnd;
    army.Active = record.Active;
    army.Gold = record.Gold;
    army.Boldness = record.Boldness;
    army.ScenarioByte216 = record.ScenarioByte216;
    army.LordKind = record.LordKind;
    army.LordArmy = record.LordArmy;
    army.ScenarioByte220 = record.ScenarioByte220;
    army.ScenarioByte221 = record.ScenarioByte221;
    army.AnchorBuilding = static_cast<int16_t>(record.AnchorBuilding);
    AddScenarioArmyPersonages(a);
    army.ItemCount = 0;
    for (int32_t r = 1; r <= 8; ++r)
        if (const int16_t item = record.Items[r]; item != 0)
            AddArmyItem(a, item);
    army.SpeedPercent = record.SpeedPercent;
    army.RespawnEnabled = record.RespawnEnabled;
    army.RespawnDays = record.RespawnDays;
    army.RespawnFull = record.RespawnFull;
    army.RespawnAtOwn = record.RespawnAtOwn;
    army.RespawnAtGroup = record.RespawnAtGroup;
    army.RespawnAtFriend = record.RespawnAtFriend;
    army.CanRespawn = army.RespawnEnabled != 0 ? 1 : 0;
    // Armies of these two behaviours show themselves in day periods 5, 6 and 7 and start hidden in
    // the others.
    if (record.Behavior == static_cast<uint8_t>(TArmyBehavior::Ghosts) ||
        record.Behavior == static_cast<uint8_t>(TArmyBehavior::Undeads))
        army.Hidden = (DayPeriod == 5 || DayPeriod == 6 || DayPeriod == 7) ? 0 : 1;
}

// The set-up every army of a new game shares after its own.
void FinishNewArmy(int32_t a)
{
    TGameArmy& army = GameArmies[static_cast<size_t>(a)];
    army.ReplanCountdown = 0;
    army.PlanMark = 0;
    // SpeedPercent must be set by now. A time scale of 4 at 100 percent gives 4 * 2.5 * 100 / 100
    // = 10, and at 50 percent 5. The long double arithmetic keeps the fraction until the rounding.
    army.WalkSpeed = RoundHalfEven(static_cast<long double>(GameTimeScale) * 2.5L * army.SpeedPercent / 100);
    const int32_t cell = CellOfPosition(army.Pos[0], army.Pos[2]);
    army.Cell = TCellXZ{static_cast<uint16_t>(CellX(cell)), static_cast<uint16_t>(CellZ(cell))};
    // The leader is the personage in slot 1, so the personages must have been added before this.
    army.LeaderType = ArmyUnits[static_cast<size_t>(a)][1].UnitType;
    army.LastFoe = -1;
    // Armies numbered after the player's get their equipment chosen for them, ahead of the
    // formation; the player's army is left as it is.
    if (a > PlayerArmy)
        AutoEquipArmy(a);
    ArrangeFormation(a, a == PlayerArmy ? 7 : 6); // recounts the army first
    army.RouteDone = 0;
}

void ReloadArmy(int32_t a, uint8_t mode)
{
    TArmyUnits& units = ArmyUnits[static_cast<size_t>(a)];
    for (int32_t s = 1; s <= UsedSlots(GameArmies[static_cast<size_t>(a)]); ++s)
        if (units[s].UnitType != 0)
            ReloadPersonage(units[s], mode);
}

void SetUpArmies(bool fromSave)
{
    for (int32_t a = FirstArmy; a <= ArmyCount; ++a) {
        if (!fromSave) {
            ClearArmy(a);
            if (a == PlayerArmy)
                SetUpHeroArmy();
            else
                SetUpScenarioArmy(a);
            FinishNewArmy(a);
        }
        UpdateStationary(a);
        if (fromSave)
            ReloadArmy(a, 7);
        TPF_Tracker& tracker = ArmyTrackers[static_cast<size_t>(a)];
        // The tracker is tied to the path map and then set on the army's own cell, with no path to
        // walk. Cell must be known here: FinishNewArmy derives it for a new army, and a loaded one
        // brings it along.
        tracker.Init(PathMap, PathGridBorder, false);
        const TCellXZ cell = GameArmies[static_cast<size_t>(a)].Cell;
        tracker.ResetPath(PF_PackCell(cell.X, cell.Z));
        InvalidateArmyTargets(a);
    }
}

void CompleteLoadedGame()
{
    UpdateSpeedFactor(PlayerArmy);
    for (int32_t a = 1; a <= ArmyCount; ++a)
        ArrangeFormation(a, 5);
    for (int32_t b = 1; b <= BuildingCount; ++b) {
        const int32_t g = GetGarrisonArmyIndex(b);
        if (FindArmy(g) == nullptr)
            continue;
        // Garrisons lie beyond ArmyCount, so the loop in SetUpArmies has not reached them and
        // their personages are reloaded here.
        ReloadArmy(g, 7);
        AutoEquipArmy(g);
        ArrangeFormation(g, 5);
    }
    TGameArmy& player = GameArmies[PlayerArmy];
    // A march under way when the game was saved is not taken up again: the army stands, with its
    // own cell as the target.
    PlayerTargetCell = player.Cell;
    ArmyTrackers[PlayerArmy].ResetPath(PF_PackCell(player.Cell.X, player.Cell.Z));
}

void CompleteNewGame()
{
    for (int32_t b = 1; b <= BuildingCount; ++b)
        InitBuildingState(b);
    for (int32_t a = FirstArmy; a <= ArmyCount; ++a) {
        CalcArmyEconomy(a, -1);
        const int32_t group = GameArmies[static_cast<size_t>(a)].Group;
        std::vector<TGameArmyMove>& row = ArmyMoves[static_cast<size_t>(a)];
        // The attitudes need the groups of both armies, so they wait until SetUpArmies has gone
        // through the whole table.
        for (int32_t c = FirstArmy; c <= ArmyCount; ++c)
            row[static_cast<size_t>(c)].Attitude =
                static_cast<int16_t>(GroupAttitude(group, GameArmies[static_cast<size_t>(c)].Group));
        UpdateSpeedFactor(a);
    }
    // This must follow InitBuildingState, which replaces the building's whole state and would
    // empty the shelves again. The reset puts in the fixed items before the first draw.
    RestockBuildings(true);
    PointCount = ScenarioPointCount();
    PointStates.assign(static_cast<size_t>(PointCount) + 1, TPointState{});
    for (int32_t p = 1; p <= PointCount; ++p) {
        const TMapPoint& point = MapPoints[p];
        // Radius 0 means the point has no barrier; ApplyBarriers uses the same test.
        if (point.Radius == 0)
            continue;
        PointStates[static_cast<size_t>(p)][0] = point.ClosedAtStart != 0 ? 1 : 0;
        PointStates[static_cast<size_t>(p)][1] = point.StateFlag != 0 ? 1 : 0;
    }
}

// Behaviour n takes bit n, so value 3 gives 8. The result has 16 bits, so a behaviour numbered 16
// or more would be lost.
constexpr uint16_t Bit(TArmyBehavior behaviour)
{
    return static_cast<uint16_t>(1u << static_cast<unsigned>(behaviour));
}

// The behaviours whose armies may come back to a hiring building of a type.
uint16_t HomeBehaviours(uint8_t type)
{
    using B = TArmyBehavior;
    const uint16_t lords = Bit(B::Hero) | Bit(B::Feudal) | Bit(B::Guard) | Bit(B::Watch);
    const uint16_t dark = Bit(B::Heretic) | Bit(B::Werwolf) | Bit(B::Ghosts) | Bit(B::Undeads);
    const uint16_t trade = Bit(B::Trader) | Bit(B::Traveler) | Bit(B::Courier);
    switch (static_cast<TBuildingType>(type)) {
    case TBuildingType::Town:
    case TBuildingType::Castle:
        return lords;
    case TBuildingType::Fort:
        return lords | Bit(B::Bandits);
    case TBuildingType::Monastery:
        return Bit(B::Hero) | Bit(B::Feudal) | Bit(B::Chruch) | Bit(B::Monk);
    case TBuildingType::Church:
        return Bit(B::Chruch) | Bit(B::Monk);
    case TBuildingType::Chapel:
        return Bit(B::Watch) | Bit(B::Chruch) | Bit(B::Monk) | Bit(B::Courier);
    case TBuildingType::Tavern:
    case TBuildingType::Market:
    case TBuildingType::Port:
        return trade;
    case TBuildingType::Ruin:
        return Bit(B::Bandits) | dark;
    case TBuildingType::Cementry:
    case TBuildingType::Altar:
        return dark;
    case TBuildingType::Village:
    case TBuildingType::Farm:
    case TBuildingType::House:
        return Bit(B::Courier) | Bit(B::Bandits) | Bit(B::Heretic) | Bit(B::Peasant);
    default:
        // With no bit set AddHomeBuilding adds the building to no list.
        return 0;
    }
}

bool IsOneOf(uint8_t type, std::initializer_list<TBuildingType> types)
{
    return std::any_of(types.begin(), types.end(), [type](TBuildingType t) { return static_cast<uint8_t>(t) == type; });
}

// The home lists and the strongholds whose influence covers each building;
// they follow the map alone.
void BuildMapLists()
{
    // Element 0 is the list's count, so an empty list is the single element 0.
    for (TIntArray& list : HomeBuildingLists)
        list.assign(1, 0);
    const int32_t last = LastWorldBuilding();
    for (int32_t b = 1; b <= last; ++b)
        if (MapBuildings[b].HasHire != 0)
            AddHomeBuilding(b, HomeBehaviours(MapBuildings[b].BuildingType));
    // Unlike the home lists these carry no count in front: the first stronghold is at index 0.
    BuildingNeighbours.assign(static_cast<size_t>(BuildingCount) + 1, TIntArray{});
    using T = TBuildingType;
    for (int32_t t = 1; t <= last; ++t) {
        if (!BuildingExists(t) ||
            !IsOneOf(MapBuildings[t].BuildingType, {T::Village, T::Farm, T::Tavern, T::House, T::Market}))
            continue;
        for (int32_t s = 1; s <= last; ++s) {
            const TMapBuilding& stronghold = MapBuildings[s];
            if (s == t || !BuildingExists(s) ||
                !IsOneOf(stronghold.BuildingType, {T::Town, T::Castle, T::Fort, T::Monastery, T::Church}))
                continue;
            // The edge of the radius counts: a radius of 20 covers a building 20 cells away but
            // not one at 21. Radius 0 covers nothing.
            if (stronghold.InfluenceRadius > 0 &&
                stronghold.InfluenceRadius >= GetCellDistance(BuildingCell(s), BuildingCell(t)))
                BuildingNeighbours[static_cast<size_t>(t)].push_back(s);
        }
    }
}

// The treasury a building starts with in a treasury scenario.
void ResetTreasury(int32_t b)
{
    const TMapBuilding& record = MapBuildings[b];
    TGameBuilding& state = GameBuildings[static_cast<size_t>(b)];
    // The sum is made in 64 bits and then clamped, so 40000 is stored as 32767.
    if (record.HasTreasury != 0)
        state.Treasury = ClampToInt16(static_cast<int64_t>(record.Gold) + record.IncomeBonus);
    // For a building that has both, this second value stands: with Gold 500 and IncomeBonus 50 the
    // treasury is 500, where one without a garrison gets 550.
    if (record.HasGarrison != 0)
        state.Treasury = ClampToInt16(record.Gold);
}

void ApplyBarriers()
{
    // StartNewGame's path sets PointCount from the map, but a loaded game does not, so the smaller
    // count keeps both tables in range.
    for (int32_t p = 1; p <= std::min(PointCount, ScenarioPointCount()); ++p)
        if (MapPoints[p].Radius != 0) {
            ShowPointBarrierObjects(p);
            ApplyPointBarrier(p);
        }
}

void PlanFirstRoutes(bool planRoutes)
{
    MapNotices.clear();
    MapEffects.clear();
    for (int32_t a = FirstArmy; a <= ArmyCount; ++a) {
        // The player's army gets no route of its own here; it waits for an order.
        if (planRoutes && a != PlayerArmy && AI_Army_Active(a))
            AI_PlanRoute(a);
        // Progress counts the skipped armies too, so its total is the same with and without
        // routes. The atomic add lets another thread read it meanwhile.
        LoadingProgress.fetch_add(1);
    }
}

} // namespace

void InitWorld(bool fromSave, int32_t seed, bool planRoutes)
{
    ForgetItemTrials();
    // A header without a level counts as level 1, and this is written back so that later readers
    // of MapStory see the same.
    if (MapStory.Personalization == 0)
        MapStory.Personalization = 1;
    PersonalizationLevel = MapStory.Personalization;
    PlayableLimit = MapInit.MapSizeMinus1 - PathGridBorder;
    // The path grid's set-up has made the path map anew for a map of
    // another size; the trackers are set up on it below.
    ScheduleEvents();
    if (fromSave)
        MergeSavedEvents();
    else
        StartNewGame(seed);
    // The clock has its value by now, from the save or from StartNewGame.
    DeriveClockParts();
    // Needs the army and building counts, and must come before the steps below, which index the
    // tables it sizes.
    SizeTables(fromSave);
    BuildFollowUps();
    SetUpArmies(fromSave);
    if (fromSave)
        CompleteLoadedGame();
    else
        CompleteNewGame();
    // On an unchanged map the lists of the game before still hold and are kept.
    if (MapChanged)
        BuildMapLists();
    // The pre-run works on the buildings CompleteNewGame has just filled. A loaded game skips it,
    // or the saved treasuries would be overwritten.
    if (!fromSave && MapStory.TreasuryMode != 0)
        PreRunTreasuryDays();
    // The barriers go in before the first routes are planned.
    ApplyBarriers();
    PlanFirstRoutes(planRoutes);
    // What follows drops the leftovers of a game played before: the army met, a forced event, the
    // story event's state and the assault.
    MetPlayerArmy = 0;
    ForcedEvent.Flag = 0;
    ClearStoryEventState();
    AssaultParams = NoAssaultParams;
}

void InitBuildingState(int32_t b)
{
    if (!IsWorldBuilding(b))
        return;
    const TMapBuilding& record = MapBuildings[b];
    TGameBuilding& state = GameBuildings[static_cast<size_t>(b)];
    // The whole state is replaced, so stock, owner and switches of an earlier game are gone before
    // the record is read.
    state = TGameBuilding{};
    state.OwnerArmy = record.OwnerArmy;
    state.OwnerGroup = record.OwnerGroup;
    state.Banner = record.Banner;
    // A start building of the chosen hero kind belongs to the player, whatever owner its record
    // names.
    if (HeroKind >= 1 && HeroKind <= 6 && record.HeroStart[HeroKind] != 0) {
        state.OwnerArmy = PlayerArmy;
        state.OwnerGroup = 0;
        state.Banner = HeroBanner();
    }
    state.Undiscovered = record.Undiscovered;
    state.Closed = record.Closed;
    state.HireOpen = state.ShopOpen = state.HealingOpen = state.ServiceSwitch4 = 1;

    const int32_t g = GetGarrisonArmyIndex(b);
    // Without a garrison army the rest is skipped, the starting hire stock included.
    if (FindArmy(g) == nullptr)
        return;
    ClearArmy(g);
    TGameArmy& garrison = GameArmies[static_cast<size_t>(g)];
    state.AssaultA = record.AssaultA;
    state.AssaultB = record.AssaultB;
    state.AssaultC = record.AssaultC;
    garrison.Banner = state.Banner;
    garrison.Gold = static_cast<int32_t>(record.Gold) + record.IncomeBonus;
    if (MapStory.TreasuryMode != 0)
        ResetTreasury(b);

    TArmyUnits& units = ArmyUnits[static_cast<size_t>(g)];
    for (int32_t j = 0; j <= 6; ++j) {
        const TMapArmySlot slot = record.Garrison[j];
        if (slot.UnitType == 0)
            continue;
        uint8_t extra[4];
        std::memcpy(extra, &slot.Extra, sizeof extra);
        for (int32_t c = 0; c < slot.Count; ++c) {
            // The type is resolved anew for each personage, so a slot that names a recruit pool
            // can hold mixed types: 252 draws from pool 2. A result of 0 means none was added, and
            // the rest of this slot is dropped.
            const int32_t s = AddPersonage(g, ResolveUnitType(slot.UnitType), slot.HireKind, extra);
            if (s == 0)
                break;
            TIntArray removed;
            ReloadPersonage(units[s], 6, slot.Feature, removed);
        }
    }
    garrison.Active = record.GarrisonInactive != 0 ? 0 : 1;

    // Seeding by the garrison's number keeps the hire draws below apart from however many draws
    // the personages above took.
    AI_SeedRandom(g, 0, 0);
    for (int32_t s = 1; s <= 9; ++s) {
        const TMapHireSlot& hire = record.HireSlots[s];
        // A slot without starting stock gets no type yet; RestockHireSlots draws it when the stock
        // of an open slot first grows from 0.
        if (hire.StartStock > 0) {
            state.HireSlots[s].Stock = hire.StartStock;
            state.HireSlots[s].UnitType = static_cast<int16_t>(ResolveUnitType(hire.UnitType));
        }
    }

    garrison.ItemCount = 0;
    for (int32_t r = 1; r <= 8; ++r)
        if (const int16_t item = record.GarrisonItems[r]; item != 0)
            AddArmyItem(g, item);
    // Runs after the personages and the items are in, as both are needed to hand out equipment.
    AutoEquipArmy(g);
    ArrangeFormation(g, 6);
}

void PreRunTreasuryDays()
{
    // Three days of daily work fill the stores before play begins. A quarter of them is kept, 10
    // becoming 2 by whole division, and the treasuries go back to their starting value, so the
    // gold of those days does not count.
    for (int d = 0; d < 3; ++d)
        DailyWork(false);
    for (int32_t b = 1; b <= LastWorldBuilding(); ++b) {
        TGameBuilding& state = GameBuildings[static_cast<size_t>(b)];
        state.StoreB = static_cast<int16_t>(state.StoreB / 4);
        state.StoreA = static_cast<int16_t>(state.StoreA / 4);
        ResetTreasury(b);
    }
}

void AddHomeBuilding(int32_t building, uint16_t behaviours)
{
    // Bit d of behaviours stands for list d: the value 5 puts the building into lists 0 and 2. A
    // building added twice is listed twice.
    for (int32_t d = 0; d < HomeBuildingListCount; ++d) {
        if ((behaviours & (1u << d)) == 0)
            continue;
        TIntArray& list = HomeBuildingLists[static_cast<size_t>(d)];
        if (list.empty())
            list.push_back(0);
        list.push_back(building);
        // The count leaves out element 0 itself: after buildings 4 and 9 the list reads 2, 4, 9.
        list[0] = static_cast<int32_t>(list.size()) - 1;
    }
}
