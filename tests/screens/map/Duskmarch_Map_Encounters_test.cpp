// The player's encounters as the map takes them on a small zero-filled
// world: which entry of EncounterList becomes the opponent, which screen
// opens, and when arriving in the target building opens the building screen
// and with which of the building's talks.
#include <gtest/gtest.h>

#include "battle/BattleSide.h"
#include "model/world/World_Tables.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/map/Duskmarch_Map_Private.h"
#include "screens/map/Duskmarch_MapHooks.h"
#include "tests/model/StoryEventTestSupport.h"
#include "tests/support/WorldBuilder.h"
#include "screens/map/Duskmarch_MapState.h"

namespace {

int32_t BattlesOpened = 0;

// The map builds both sides of the assault for its dialog (which is not
// built here) as it opens it: its defenders are the sign of it.
bool AssaultOpened()
{
    return DefenderSide.Army != -1;
}

class MapEncounters : public ::testing::Test {
protected:
    void SetUp() override
    {
        SizeWorldTables(6, 3);
        ResetMapScreenHooks();
        MapScreenHooks.BattleLoading_Open = [] { BattlesOpened++; };
        BattlesOpened = 0;
        AttackerSide.Army = DefenderSide.Army = -1;
        AssaultParams = NoAssaultParams;
        EncounterList.clear();
        MapState.Frozen = 0;
        TargetBuilding = 0;
    }
    void TearDown() override
    {
        ResetMapScreenHooks();
        EncounterList.clear();
        MapState.Frozen = 0;
    }
};

TEST_F(MapEncounters, OpponentOfTheList)
{
    struct TCase {
        std::vector<int32_t> List;
        int32_t GarrisonAble; // able personages of building 2's garrison
        int32_t Opponent;
    };
    const TCase cases[] = {
        {{5}, 0, 5},
        {{4, 5}, 0, 4},
        {{-2, 5}, 3, 6 + 2}, // the garrison army of building 2
        {{0, 0, 3}, 0, 3},
    };
    for (const TCase& c : cases) {
        SetUp();
        GameArmies[static_cast<size_t>(GetGarrisonArmyIndex(2))].AbleCount = static_cast<uint8_t>(c.GarrisonAble);
        EncounterList = c.List;
        EXPECT_TRUE(ProcessPlayerEncounters());
        EXPECT_EQ(BattleEnemyArmy, c.Opponent);
        EXPECT_EQ(BattlesOpened, 1);
        EXPECT_EQ(MapState.Frozen, 1) << "the map stands while the battle screens run";
        EXPECT_EQ(MapState.ClockRun, 0);
    }
}

TEST_F(MapEncounters, AssaultDialogWhenThePlayerAttacksAWall)
{
    EncounterList = {5};
    AssaultParams = NoAssaultParams;
    AssaultParams.Attacker = PlayerArmy;
    AssaultParams.DefenceFire = 40;
    EXPECT_TRUE(ProcessPlayerEncounters());
    EXPECT_TRUE(AssaultOpened());
    EXPECT_EQ(AttackerSide.Army, PlayerArmy);
    EXPECT_EQ(DefenderSide.Army, 5);
    EXPECT_EQ(BattlesOpened, 0);
}

TEST_F(MapEncounters, NothingToFight)
{
    EncounterList = {0, 0};
    EXPECT_FALSE(ProcessPlayerEncounters());
    EXPECT_EQ(BattleEnemyArmy, 0);
    EXPECT_TRUE(EncounterList.empty()) << "emptied entries are compacted away";
    EXPECT_EQ(BattlesOpened, 0);
    EXPECT_FALSE(AssaultOpened());
    EXPECT_EQ(MapState.Frozen, 0);
}

TEST_F(MapEncounters, BuildingArrival)
{
    for (TGameBuilding& b : GameBuildings)
        b.OwnerArmy = -1;
    uint8_t result = 9;
    EXPECT_FALSE(CheckBuildingArrival(0, result));
    EXPECT_EQ(result, 0);
    TargetBuilding = 2;
    EXPECT_TRUE(CheckBuildingArrival(2, result));
    EXPECT_EQ(result, 1) << "the building the player marched to opens";
    EXPECT_FALSE(CheckBuildingArrival(1, result)) << "a building passed on the way does not";
    EXPECT_EQ(result, 0);
}

// The building screen opened on arrival offers the talks due in that
// building whatever the map's event search saw last: with the clock paused
// no search runs between the step that brings the army in and the arrival,
// and the list of the last search is the one made outside (or in another
// building). The event the search would take is left to the map's next
// search: nothing is chosen for it.
std::vector<int32_t> OpenedWithActions;
int32_t OpenedBuilding = 0;

class ArrivalActions : public TStoryEventWorldTest {
protected:
    void SetUp() override
    {
        TStoryEventWorldTest::SetUp();
        ResetMapScreenHooks();
        MapScreenHooks.BuildingScreen_Open = [](int32_t building) {
            OpenedWithActions = ActionEvents;
            OpenedBuilding = building;
        };
        OpenedWithActions.clear();
        OpenedBuilding = 0;
        for (TGameBuilding& b : GameBuildings)
            b.OwnerArmy = -1;
        TargetBuilding = 0;
    }
    void TearDown() override
    {
        ResetMapScreenHooks();
        ActionEvents.clear();
        TargetBuilding = 0;
        TStoryEventWorldTest::TearDown();
    }
};

TEST_F(ArrivalActions, TheBuildingOpensWithTheTalksDueInIt)
{
    struct TCase {
        const char* What;
        int32_t SearchedIn;   // the building the army stood in at the last search (0 outside)
        int32_t ArrivesIn;    // the building it stands in at the arrival
        bool WithDueEvent;    // an event that the search would take follows the talks
        bool SearchedAgain;   // the map's search also ran in the arrival's frame
    };
    const TCase cases[] = {
        {"searched outside, paused clock", 0, 2, false, false},
        {"searched outside, a due event after the talks", 0, 2, true, false},
        {"searched in another building", 1, 2, false, false},
        {"searched in the building in the same frame", 2, 2, false, true},
        {"searched in the building, then a due event", 2, 2, true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        ClearStoryEvents();
        const int32_t talk1 = AddStoryEvent({StoryRule(8, 0, 0, 0, 0, PlayerArmy, 1)});
        const int32_t talk2 = AddStoryEvent({StoryRule(8, 0, 0, 0, 0, PlayerArmy, 2)});
        const int32_t bard = AddStoryEvent({StoryRule(8, 0, 0, 0, 0, PlayerArmy, 2)});
        for (const int32_t e : {talk1, talk2, bard})
            Event(e).TalkFlag = 1;
        const int32_t due = c.WithDueEvent ? AddStoryEvent({NoTestRule()}, {{}, {}}, {30, 70}) : 0;
        if (due != 0)
            Event(due).Form = 3; // a stage drawn at random when it is taken
        EventOutcome = TEventOutcome{};

        Army(PlayerArmy).Building = c.SearchedIn;
        FindActionEvents();
        Army(PlayerArmy).Building = c.ArrivesIn;
        if (c.SearchedAgain)
            FindActionEvents();
        TargetBuilding = c.ArrivesIn;
        OpenedWithActions = {-1};
        EXPECT_TRUE(EnterTargetBuilding());
        EXPECT_EQ(OpenedBuilding, c.ArrivesIn);
        EXPECT_EQ(OpenedWithActions, (std::vector<int32_t>{talk2, bard}));
        EXPECT_EQ(TargetBuilding, 0);
        EXPECT_EQ(EventOutcome.Chosen, 0) << "an outcome chosen for an event nobody opens";
        if (due != 0) {
            EXPECT_EQ(EventState(due).TimesFired, 0);
        }
    }
}

// The search that lists the actions is the search of the map's event check:
// the same list beside the event it takes.
TEST_F(ArrivalActions, TheActionsAreThoseTheEventSearchFinds)
{
    Army(PlayerArmy).Building = 1;
    const int32_t talk = AddStoryEvent({StoryRule(8, 0, 0, 0, 0, PlayerArmy, 1)});
    Event(talk).TalkFlag = 1;
    const int32_t taken = AddStoryEvent({NoTestRule()});
    const int32_t later = AddStoryEvent({StoryRule(8, 0, 0, 0, 0, PlayerArmy, 1)});
    Event(later).TalkFlag = 1;
    FindActionEvents();
    const std::vector<int32_t> listed = ActionEvents;
    EXPECT_EQ(FindTriggeredEvent(), taken);
    EXPECT_EQ(ActionEvents, listed);
    EXPECT_EQ(listed, (std::vector<int32_t>{talk})) << "the talks after the taken event wait for the next search";
}

} // namespace
