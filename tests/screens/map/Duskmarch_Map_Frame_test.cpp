// The map's live frame on a small walking world: the encounters the frame
// hands to the battle screens and the silent battles it leaves to the
// computer armies, and the clock flight's jumps that move no army.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "battle/BattleSide.h"
#include "model/ai/AIMain_Encounters.h"
#include "model/ai/AIMain_Movement.h"
#include "model/ai/AIMain_Walking.h"
#include "model/world/World_Digest.h"
#include "model/world/World_Frame.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/map/Duskmarch_Map_Private.h"
#include "screens/map/Duskmarch_MapHooks.h"
#include "tests/model/MapWorldTestSupport.h"
#include "screens/map/Duskmarch_MapScriptState.h"
#include "screens/map/Duskmarch_MapState.h"

namespace {

std::vector<std::pair<int32_t, int32_t>> SilentBattles;

uint8_t RecordSilentBattle(int32_t army, int32_t party)
{
    SilentBattles.emplace_back(army, party);
    return 1; // undecided: nothing changes on the map
}

class MapFrame : public TMapWorldTest {
protected:
    void SetUp() override
    {
        TMapWorldTest::SetUp();
        MakeMapWorld(5, 1);
        GameClock = 12 * 60 * 10000;
        ResetMapScreenHooks();
        SetMapBattle(RecordSilentBattle);
        SilentBattles.clear();
        EncounterList.clear();
        AssaultParams = NoAssaultParams;
        BattleIsAssault = 0;
        SetGameSpeed(1);
        SetMapPause(0);
        MapState.ClockRun = 1;
        MapState.LastFrameTime = 1;
        PlaceArmy(PlayerArmy, 300, 300);
        for (int32_t a = 1; a <= 5; ++a)
            PlaceArmy(a, 100 + 40 * a, 500);
    }
    void TearDown() override
    {
        SetMapBattle(nullptr);
        ResetMapScreenHooks();
        EncounterList.clear();
        MapState.ClockRun = 0;
        MapScriptState.ClockFlight = TClockFlight{};
        MapState.Frozen = 0;
        TMapWorldTest::TearDown();
    }

    // A march along x that takes the army some 7 cells in one frame.
    static void Walk(int32_t army, int32_t fromX, int32_t toX, int32_t z)
    {
        PlaceArmy(army, fromX, z);
        SetWaypoints(army, {{static_cast<uint16_t>(fromX), static_cast<uint16_t>(z)},
                            {static_cast<uint16_t>(toX), static_cast<uint16_t>(z)}});
        StartPathStep(army, false);
    }
};

TEST_F(MapFrame, ThePlayerWalksIntoABand)
{
    Walk(PlayerArmy, 292, 330, 300);
    PlaceArmy(1, 300, 300);
    Army(1).Stationary = 1;
    SetMutualAttitude(PlayerArmy, 1, -100);
    RunMapWorldStep(1000);
    EXPECT_GT(Army(PlayerArmy).Pos[0], 292.0f) << "the player's army walked";
    EXPECT_EQ(EncounterList, (std::vector<int32_t>{1}));
    EXPECT_EQ(BattleIsAssault, 0);
    EXPECT_TRUE(SilentBattles.empty()) << "the player's fight is the battle screens'";
}

TEST_F(MapFrame, TwoArmiesMeetThePlayerAndOthersFightSilently)
{
    // Armies 1 and 2 walk into the standing player's army from both sides;
    // army 3 walks into army 4 far from it.
    // They stop 3 cells from it on either side: each meets the player's army
    // alone.
    Walk(1, 290, 297, 300);
    Walk(2, 310, 303, 300);
    SetMutualAttitude(PlayerArmy, 1, -100);
    SetMutualAttitude(PlayerArmy, 2, -100);
    SetMutualAttitude(1, 2, 100);
    Walk(3, 592, 630, 600);
    PlaceArmy(4, 600, 600);
    Army(4).Stationary = 1;
    SetMutualAttitude(3, 4, -100);
    // Everyone has a fighter: the player's army is a party worth a battle.
    for (const int32_t a : {PlayerArmy, 1, 2, 3, 4}) {
        Unit(a, 1).UnitType = 1;
        Unit(a, 1).Hits = 10;
        Army(a).PersonageCount = 1;
        UpdateArmyTotals(a);
    }
    RunMapWorldStep(1000);
    EXPECT_EQ(EncounterList, (std::vector<int32_t>{1, 2}));
    // Only the meeting without the player is fought on the map.
    EXPECT_EQ(SilentBattles, (std::vector<std::pair<int32_t, int32_t>>{{3, 4}}));
}

// The player's army walks into a walled treasury nobody holds: an assault.
// Army 1 walks later in the same frame and meets nothing, and its encounter
// step clears the assault values; the frame's end gives the player's back,
// so the next live frame opens the assault dialog, not a plain battle.
TEST_F(MapFrame, ThePlayersAssaultValuesSurviveLaterEncounters)
{
    PlaceBuilding(1, 320, 300);
    TerrainVertex(320, 300).Cover = 1;
    MapBuildings[1].HasTreasury = 1;
    State(1).AssaultA = 20;
    State(1).AssaultB = 30;
    State(1).AssaultC = 4;
    const int32_t garrison = GetGarrisonArmyIndex(1);
    Unit(garrison, 1).UnitType = 1;
    Unit(garrison, 1).Hits = 10;
    Army(garrison).PersonageCount = 1;
    UpdateArmyTotals(garrison);
    Walk(PlayerArmy, 316, 320, 300);
    Walk(1, 140, 170, 500);

    RunMapWorldStep(1000);
    ASSERT_EQ(Army(PlayerArmy).Building, 1) << "the player's army entered the building";
    ASSERT_GT(Army(1).Pos[0], 140.0f) << "army 1 walked after it";
    EXPECT_EQ(EncounterList, (std::vector<int32_t>{-1}));
    EXPECT_EQ(BattleIsAssault, 1);
    EXPECT_EQ(AssaultParams.Attacker, PlayerArmy);
    EXPECT_EQ(AssaultParams.DefenceFire, 20);
    EXPECT_EQ(AssaultParams.AssaultB, 30);
    EXPECT_EQ(AssaultParams.AssaultC, 4);

    // The assault dialog (not built here) opens on both sides built, the
    // garrison defending.
    static int32_t battles;
    battles = 0;
    DefenderSide.Army = -1;
    MapScreenHooks.BattleLoading_Open = [] { battles++; };
    EXPECT_TRUE(ProcessPlayerEncounters());
    EXPECT_EQ(BattleEnemyArmy, garrison);
    EXPECT_EQ(AttackerSide.Army, PlayerArmy);
    EXPECT_EQ(DefenderSide.Army, garrison);
    EXPECT_EQ(battles, 0);
    MapState.Frozen = 0;
}

// A clock flight's step cut to its largest moves the clock by all of it but
// leaves every army where it stands and every re-plan queued; the next
// ordinary frame walks them again.
TEST_F(MapFrame, AClockFlightsCutStepMovesTheClockAndNoArmy)
{
    Walk(PlayerArmy, 292, 330, 300);
    Walk(1, 140, 180, 500);
    SetZone(2, 180, 500, 20);
    RequestReplan(2, 5);
    const int32_t queued = ReplanQueue.Queued;
    ASSERT_GT(queued, 0);
    const float player = Army(PlayerArmy).Pos[0], walker = Army(1).Pos[0];
    const int64_t before = GameClock;
    // Half-way through a long flight over a thousand game minutes: the
    // curve asks for far more than the cut allows.
    const int32_t now = GetFrameTime(false);
    MapScriptState.ClockFlight = TClockFlight{1, 10000000, before + 10000000, now - 500000, 1000000};

    RunMapWorldStep(1000);
    EXPECT_EQ(GameClock, before + MaxClockFlightStep);
    EXPECT_EQ(MapScriptState.ClockFlight.On, 1) << "the flight goes on";
    EXPECT_EQ(Army(PlayerArmy).Pos[0], player);
    EXPECT_EQ(Army(1).Pos[0], walker);
    EXPECT_EQ(ReplanQueue.Queued, queued);
    EXPECT_TRUE(EncounterList.empty());

    MapScriptState.ClockFlight = TClockFlight{};
    RunMapWorldStep(1000);
    EXPECT_GT(Army(PlayerArmy).Pos[0], player);
    EXPECT_GT(Army(1).Pos[0], walker);
}

// The player marches on army 1, which walks away: the next frame's follow
// order moves the target after it and shows the new route.
TEST_F(MapFrame, TheFollowOrderShowsTheNewRoute)
{
    Walk(PlayerArmy, 300, 330, 300);
    Walk(1, 340, 380, 300);
    PlayerTargetArmy = 1;
    TargetPosition = {340, 0, 300};
    RunMapWorldStep(1000);
    const float walked = Army(1).Pos[0];
    ASSERT_GT(walked, 340.0f);
    VisualArmyPath_Hide();
    RunMapWorldStep(1000);
    EXPECT_EQ(TargetPosition.x, walked);
    EXPECT_EQ(PlayerTargetCell.X, static_cast<uint16_t>(std::lround(walked)));
    EXPECT_FALSE(MapState.ArmyPath.Points.empty()) << "the new route is shown";
    EXPECT_EQ(MapState.RouteRequest, TRouteRequest::None) << "the request was carried out";
    PlayerTargetArmy = 0;
}

// The click order of a valid pick: what it targets, where the army is sent,
// and the clicks that give no order or no plan.
TEST_F(MapFrame, OrdersOfAClick)
{
    ASSERT_GT(PlayableLimit, 350);
    PlaceArmy(PlayerArmy, 300, 300);
    PlaceArmy(2, 340, 320);
    PlaceBuilding(1, 320, 280);
    struct TCase {
        const char* What;
        int32_t Hovered;      // MapState.HoveredPickId
        TVec3 Ground;         // the picked ground, when nothing is hovered
        int32_t Model = 1;    // building 1's model
        uint8_t Closed = 0;   // building 1's closed flag
        int32_t StandsIn = 0; // the player's army's building
        bool Ordered = true;  // TargetPosition taken
        bool Planned = true;  // a route planned
        int32_t WantBuilding = 0, WantArmy = 0;
        TVec3 WantPosition{};
    };
    const TCase cases[] = {
        {"ground", 0, {310, 0, 330}, 1, 0, 0, true, true, 0, 0, {310, 0, 330}},
        {"ground outside the map", 0, {100, 0, 330}, 1, 0, 0, false, false},
        {"a building", 1, {}, 1, 0, 0, true, true, 1, 0, {320, 0, 280}},
        {"an object-library building", 1, {}, NeverPickedModel, 0, 0, false, false},
        {"a closed building", 1, {}, 1, 1, 0, false, false, 1},
        {"the building it stands in", 1, {}, 1, 0, 1, true, false, 1, 0, {320, 0, 280}},
        {"an army", 6002, {}, 1, 0, 0, true, true, 0, 2, {340, 0, 320}},
        {"a pick id of nothing", 3000, {}, 1, 0, 0, false, false},
    };
    for (const TCase& c : cases) {
        StopPlayerArmy(0);
        MapState.Frozen = 0;
        Army(PlayerArmy).Building = c.StandsIn;
        MapBuildings[1].Model = c.Model;
        MapBuildings[1].Closed = c.Closed;
        const TVec3 before{1, 2, 3};
        TargetPosition = before;
        MapState.HoveredPickId = c.Hovered;
        TVec3 ground = c.Ground;
        IssueMapOrder(c.Hovered == 0 ? &ground : nullptr);
        EXPECT_EQ(TargetBuilding, c.WantBuilding) << c.What;
        EXPECT_EQ(PlayerTargetArmy, c.WantArmy) << c.What;
        const TVec3 want = c.Ordered ? c.WantPosition : before;
        EXPECT_EQ(TargetPosition.x, want.x) << c.What;
        EXPECT_EQ(TargetPosition.z, want.z) << c.What;
        EXPECT_EQ(ArmyHasPath(PlayerArmy), c.Planned) << c.What;
    }
    StopPlayerArmy(0);
    MapState.Frozen = 0;
    Army(PlayerArmy).Building = 0;
    MapBuildings[1].Model = 1;
    MapBuildings[1].Closed = 0;
    MapState.HoveredPickId = 0;
    TargetBuilding = 0;
    PlayerTargetArmy = 0;
}

// A left click on a building marches on it: the click waits while a pick is
// under way, keeps what the cursor is over through the camera's reset, and
// orders the march on the building when the pick is done.
TEST_F(MapFrame, AClickOnABuildingMarchesOnIt)
{
    ASSERT_GT(PlayableLimit, 350);
    PlaceArmy(PlayerArmy, 300, 300);
    PlaceBuilding(1, 320, 280);
    StopPlayerArmy(0);
    Army(PlayerArmy).Building = 0;
    MapState.HoveredPickId = 1;
    MapState.Click.Pending = TMapClickPending::AwaitsPick;
    MapState.PickState = TPickState::Picking;
    ClickOrder();
    EXPECT_EQ(MapState.Click.Pending, TMapClickPending::AwaitsPick) << "the click waits for the pick";
    EXPECT_EQ(MapState.HoveredPickId, 1);
    MapState.PickState = TPickState::Valid;
    ClickOrder();
    EXPECT_EQ(MapState.Click.Pending, TMapClickPending::None);
    EXPECT_EQ(TargetBuilding, 1);
    EXPECT_EQ(PlayerTargetCell.X, 320);
    EXPECT_EQ(PlayerTargetCell.Z, 280);
    EXPECT_TRUE(ArmyHasPath(PlayerArmy)) << "a route to the building";
    StopPlayerArmy(0);
    MapState.HoveredPickId = 0;
    TargetBuilding = 0;
}

} // namespace

// The screen's world step is the model's frame and nothing more: K frames of
// the map and K direct frames with the same steps and the map's encounter
// hook leave one world. Two computer armies walk and one replans; the
// player walks on a road of its own.
TEST_F(MapFrame, TheScreensFramesAreTheModelsFrames)
{
    class TMapHooks : public TWorldFrameHooks {
    public:
        void Encounter(int32_t army) override { MapEncounter(army); }
    };
    const auto build = [] {
        Walk(PlayerArmy, 292, 340, 300);
        Walk(1, 140, 200, 500);
        Walk(3, 220, 160, 520);
        SetZone(2, 180, 500, 20);
        RequestReplan(2, 5);
    };
    constexpr int32_t Frames = 12;
    const std::vector<int32_t> elapsed = {16, 33, 100, 250, 16, 1000, 40, 60, 500, 16, 33, 700};
    ASSERT_EQ(elapsed.size(), static_cast<size_t>(Frames));
    const int64_t start = GameClock;

    build();
    for (const int32_t ms : elapsed)
        RunMapWorldStep(ms);
    const uint32_t screen = WorldDigest();
    const int64_t screenClock = GameClock;
    ASSERT_GT(screenClock, start);

    TearDown();
    SetUp();
    ASSERT_EQ(GameClock, start);
    build();
    TMapHooks hooks;
    SetWorldFrameHooks(&hooks);
    for (const int32_t ms : elapsed)
        RunWorldFrame(MapClockStep(ms, MapState.ClockTickMsX10000, true, false), false, 1);
    SetWorldFrameHooks(nullptr);
    EXPECT_EQ(GameClock, screenClock);
    EXPECT_EQ(WorldDigest(), screen);
}
