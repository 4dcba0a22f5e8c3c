// The screen side of story event results: the world model's map effects
// turned into script actions and encounters, the end of the scenario, and
// the results panel's layout.
#include "screens/map/events/Duskmarch_Event.h"

#include <gtest/gtest.h>

#include "model/story/StoryEvents.h"
#include "scenes/terrain/Landscape_Camera.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/front/Duskmarch_GameLoading.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/map/Duskmarch_Map.h"
#include "screens/map/Duskmarch_MapScript.h"
#include "tests/support/WorldBuilder.h"
#include "screens/map/events/Duskmarch_EventState.h"
#include "screens/map/Duskmarch_MapScriptState.h"
#include "screens/map/Duskmarch_MapState.h"

namespace {

// What the scenario end hook was told: -1 while it has not been called, 0 for an end without a
// next scenario, 1 for an end that leads on to one.
int ScenarioEndOpened = -1;

// The effects, the queue, the encounters and the hooks are globals, so the fixture clears them on
// both sides of a test. The tests fill MapEffects by hand and call ProcessEventResults directly,
// without an event window.
class EventResultsTest : public testing::Test {
protected:
    void SetUp() override
    {
        BuildScreenWorld();
        ResetMapScript();
        MapEffects.clear();
        EncounterList.clear();
        // Eight entries cover events 1 to 5 of the scenario end table, which are used as indices.
        GameEvents.assign(8, TGameEvent{});
        MapStory = TMapStoryData{};
        ScenarioEndOpened = -1;
        EventScreenHooks = TEventScreenHooks{};
        // Replaces the opening of the end window with a note of its argument, so the end can be
        // checked without any screen.
        EventScreenHooks.OpenScenarioEnd = [](bool next) { ScenarioEndOpened = next ? 1 : 0; };
        MapState.Frozen = 0;
    }
    void TearDown() override
    {
        ResetMapScript();
        EventScreenHooks = TEventScreenHooks{};
        MapStory = TMapStoryData{};
        GameEvents.clear();
        EncounterList.clear();
        MapState.Frozen = 0;
        CampaignTransfer = 0;
        NextScenarioName.clear();
        EventGoldChange = 0;
        EventItemChanges.clear();
        EventUnitChanges.clear();
        EventResultsPanel_Hide();
    }
};

// ProcessEventResults only queues these effects; nothing runs here, so each row finds its complete
// list of actions in order. A clock flight's value is multiplied by 10000. Its duration is 80 ms
// per unit up to 60, so 30 gives 2400 and 60 gives 4800; from 61 on it is a flat 2000.
TEST_F(EventResultsTest, MapEffectsBecomeScriptActions)
{
    struct Expect {
        uint8_t Kind;
        int64_t Value;
        int32_t Duration;
        int32_t Aux;
    };
    struct Row {
        std::vector<TMapEffect> Effects;
        // The march effect carries no target of its own. Kind and target are read from the order
        // of the player's army, so this field decides the action's Aux, and 0 leads to no action.
        uint8_t OrderKind;
        std::vector<Expect> Actions;
    };
    const Row rows[] = {
        {{{MapEffectClockFlight, MapEffectScriptSub, 30}, {MapEffectFadeIn, 0, 0}, {MapEffectFadeOut, 0, 0}},
         0,
         {{MapScriptClockFlight, 300000, 2400, 0}, {MapScriptFadeIn, 0, 1000, 0}, {MapScriptFadeOut, 0, 1000, 0}}},
        {{{MapEffectClockFlight, MapEffectScriptSub, 60},
          {MapEffectClockFlight, MapEffectScriptSub, 61},
          {MapEffectClockFlight, MapEffectScriptSub, 90}},
         0,
         {{MapScriptClockFlight, 600000, 4800, 0},
          {MapScriptClockFlight, 610000, 2000, 0},
          {MapScriptClockFlight, 900000, 2000, 0}}},
        {{{MapEffectClicksOff, 0, 0},
          {MapEffectClicksOn, 0, 0},
          {MapEffectInputOff, 0, 0},
          {MapEffectInputOn, 0, 0},
          {MapEffectRun, 0, 0},
          {MapEffectPause, 0, 0}},
         0,
         {{MapScriptClicksOff, 0, 0, 0},
          {MapScriptClicksOn, 0, 0, 0},
          {MapScriptInputOff, 0, 0, 0},
          {MapScriptInputOn, 0, 0, 0},
          {MapScriptRun, 0, 0, 0},
          {MapScriptPause, 0, 0, 0}}},
        {{{MapEffectMarch, 0, 0}}, OrderToBuilding, {{MapScriptMarch, 5, 1, MarchToBuilding}}},
        {{{MapEffectMarch, 0, 0}}, OrderToArmy, {{MapScriptMarch, 5, 1, MarchToArmy}}},
        {{{MapEffectMarch, 0, 0}}, OrderToPoint, {{MapScriptMarch, 5, 1, MarchToPoint}}},
        // Without an order the march has no target.
        {{{MapEffectMarch, 0, 0}}, 0, {}},
    };
    for (size_t r = 0; r < std::size(rows); ++r) {
        // Actions are appended to the queue, so those of the row before have to go first.
        ResetMapScript();
        GameArmies[PlayerArmy].OrderKind = rows[r].OrderKind;
        // Comes back as the Value of the march actions, whichever kind of target the order names.
        GameArmies[PlayerArmy].OrderTarget = 5;
        MapEffects = rows[r].Effects;
        ProcessEventResults();
        EXPECT_TRUE(MapEffects.empty());
        // Stops the test on a wrong count, since the loop below indexes the queue by the expected
        // actions.
        ASSERT_EQ(MapScriptState.Queue.size(), rows[r].Actions.size()) << "row " << r;
        for (size_t i = 0; i < rows[r].Actions.size(); ++i) {
            const Expect& e = rows[r].Actions[i];
            EXPECT_EQ(MapScriptState.Queue[i].Kind, e.Kind) << "row " << r << " action " << i;
            EXPECT_EQ(MapScriptState.Queue[i].Value, e.Value) << "row " << r << " action " << i;
            EXPECT_EQ(MapScriptState.Queue[i].Duration, e.Duration) << "row " << r << " action " << i;
            EXPECT_EQ(MapScriptState.Queue[i].Aux, e.Aux) << "row " << r << " action " << i;
        }
    }
}

TEST_F(EventResultsTest, EncountersArmiesAndMovesAreHandledAtOnce)
{
    // An army changed: the map picks afresh. The player's army moved: the
    // map stops its march (its picking settles) and follows it.
    const struct {
        const char* What;
        TMapEffect Effect;
        TPickState Pick;
        bool Followed;
    } cases[] = {
        {"an army changed", {MapEffectArmyChanged, 0, 0}, TPickState::Picking, false},
        {"the player's army moved", {MapEffectArmyMoved, MapEffectArmySub, 0}, TPickState::Settling, true},
    };
    for (const auto& c : cases) {
        // Valid is neither of the two expected states, so both cases have to change it.
        MapState.PickState = TPickState::Valid;
        // A marker height: it stays at 1000 unless the camera is moved to the army, which sets it
        // from the army's height and the camera offset.
        MapCamera.ViewOffset.y = 1000;
        MapEffects = {c.Effect};
        ProcessEventResults();
        EXPECT_EQ(MapState.PickState, c.Pick) << c.What;
        const TGameArmy& army = GameArmies[static_cast<size_t>(PlayerArmy)];
        EXPECT_EQ(MapCamera.ViewOffset.y == -army.Pos[1] - MapState.CameraHeightOffset, c.Followed) << c.What;
    }

    // The order matters for the picking: the changed army asks for a fresh pick, then the moved
    // army, coming later, turns that into Settling. The encounter goes to its own list and not to
    // the script queue.
    MapEffects = {{MapEffectEncounter, MapEffectArmySub, 1},
                  {MapEffectArmyChanged, 0, 0},
                  {MapEffectArmyMoved, MapEffectArmySub, 0}};
    ProcessEventResults();
    EXPECT_EQ(EventState.EncounterPending, 1);
    ASSERT_EQ(EncounterList.size(), 1u);
    EXPECT_EQ(EncounterList[0], 1);
    EXPECT_EQ(MapState.PickState, TPickState::Settling);
    EXPECT_TRUE(MapScriptState.Queue.empty());
    // The next batch starts without a pending encounter.
    MapEffects = {{MapEffectClicksOff, 0, 0}};
    ProcessEventResults();
    EXPECT_EQ(EventState.EncounterPending, 0);
}

// The end needs the victory event or the end event. After a victory the lowest fired branch that
// names a scenario decides, so {1, 3, 4} takes "first.Tdm" over the second. The end event leaves
// the branches out of account, as {2, 4} shows.
TEST_F(EventResultsTest, ScenarioEndTable)
{
    struct Row {
        std::vector<int32_t> Fired;
        bool Ends;
        int32_t Transfer;
        std::string Next;
    };
    const Row rows[] = {
        {{}, false, 0, ""},
        {{3}, false, 0, ""},     // a branch alone ends nothing
        {{1}, true, 0, ""},      // victory without a branch: the end window
        {{1, 4}, true, 1, "second.Tdm"},
        {{1, 3, 4}, true, 1, "first.Tdm"},
        {{2}, true, 0, ""},      // the end event: no next scenario
        {{2, 4}, true, 0, ""},
        {{1, 5}, true, 0, ""},   // the third branch names no scenario
    };
    for (size_t r = 0; r < std::size(rows); ++r) {
        GameEvents.assign(8, TGameEvent{});
        // These numbers hold the event times ten, so 10 is event 1 and 30 is event 3. The last
        // digit does not change the event looked up: 41 is met by event 4.
        MapStory.VictoryEvent = 10;
        MapStory.EndEvent = 20;
        MapStory.NextEvent[1] = 30;
        MapStory.NextEvent[2] = 41;
        MapStory.NextEvent[3] = 50;
        MapStory.NextScenario[1] = u"first.Tdm";
        MapStory.NextScenario[2] = u"second.Tdm";
        MapStory.NextScenario[3] = u"";
        for (int32_t e : rows[r].Fired)
            GameEvents[static_cast<size_t>(e)].TimesFired = 1;
        ScenarioEndOpened = -1;
        MapState.Frozen = 0;
        // The answer's results, shown over its page; the window that shows
        // them does not come back once the scenario ends, and the next
        // scenario's first event must not find them.
        EventGoldChange = 250;
        // Puts the panel up before the results are processed, so that a scenario end has something
        // to take down.
        EventResultsPanel_Layout(1, 0, 1024);
        ASSERT_EQ(EventState.Collect.Visible, 1);
        ProcessEventResults();
        EXPECT_EQ(EventState.Collect.Visible, rows[r].Ends ? 0 : 1) << "row " << r;
        EXPECT_EQ(EventState.Collect.GoldReceived, rows[r].Ends ? 0 : 250) << "row " << r;
        // The hook's flag equals the transfer: 1 when a next scenario was found, 0 when not. A row
        // that does not end must leave the -1 in place.
        EXPECT_EQ(ScenarioEndOpened, rows[r].Ends ? rows[r].Transfer : -1) << "row " << r;
        EXPECT_EQ(MapState.Frozen, rows[r].Ends ? 1 : 0) << "row " << r;
        // Neither this nor the name is reset between rows. The row {2} follows one that
        // transferred, so it also shows that an end without a next scenario clears both.
        EXPECT_EQ(CampaignTransfer, rows[r].Transfer) << "row " << r;
        EXPECT_EQ(NextScenarioName, rows[r].Next) << "row " << r;
    }
}

// Group 0 holds gold and items gained, 1 those lost, 2 units gained and 3 units lost. Groups in
// use are stacked 120 apart from 83, and an empty one takes no room: in the last row the units
// gained stand at 203, directly below group 0. The height is 130 per group plus 10, so three
// groups give 400.
TEST_F(EventResultsTest, ResultsPanelLayoutTable)
{
    struct Row {
        int32_t Gold;
        std::vector<TEventItemChange> Items;
        std::vector<TEventUnitChange> Units;
        // The longest group sets the width at 100 per entry plus 20, but not less than 220. Gold
        // counts as an entry, so gold and two items give 320. The origin centres the entries
        // together with a further 200 in the 1024 wide screen: (1024 - 300 - 200) / 2 + 10 = 272.
        int32_t Visible, Width, Height, XOrigin;
        int32_t CaptionY[4];
    };
    const Row rows[] = {
        {0, {}, {}, 0, 0, 0, (1024 - 200) / 2 + 10, {0, 0, 0, 0}},
        {50, {}, {}, 1, 220, 140, (1024 - 100 - 200) / 2 + 10, {83, 0, 0, 0}},
        {-20, {{3, 2, 1}}, {{2, -1}}, 1, 220, 400, (1024 - 100 - 200) / 2 + 10, {83, 203, 0, 323}},
        {10, {{3, 2, 1}, {4, 1, 1}}, {{2, 1}}, 1, 320, 270, (1024 - 300 - 200) / 2 + 10, {83, 0, 203, 0}},
    };
    for (size_t r = 0; r < std::size(rows); ++r) {
        EventGoldChange = rows[r].Gold;
        EventItemChanges = rows[r].Items;
        EventUnitChanges = rows[r].Units;
        EventResultsPanel_Layout(1, 0, 1024);
        const tEventCollect& c = EventState.Collect;
        EXPECT_EQ(c.Visible, rows[r].Visible) << "row " << r;
        EXPECT_EQ(c.AreaWidth, rows[r].Width) << "row " << r;
        EXPECT_EQ(c.AreaHeight, rows[r].Height) << "row " << r;
        EXPECT_EQ(c.XOrigin, rows[r].XOrigin) << "row " << r;
        for (int g = 0; g < 4; ++g) {
            // A CaptionY of 0 in the table stands for a hidden group, as the first visible caption
            // lies at 83.
            EXPECT_EQ(c.CaptionVisible[g], rows[r].CaptionY[g] != 0 ? 1 : 0) << "row " << r << " group " << g;
            EXPECT_EQ(c.CaptionY[g], rows[r].CaptionY[g]) << "row " << r << " group " << g;
        }
    }
    // The gold entry leads its list with its amount.
    EXPECT_EQ(EventState.Collect.ItemsReceived[0], GoldMarkerId);
    EXPECT_EQ(EventState.Collect.ReceivedCounts[0], 10);
    EXPECT_EQ(EventState.Collect.GoldReceived, 10);
    // Hiding also empties the lists, so a later window does not find entries of this answer.
    EventResultsPanel_Hide();
    EXPECT_EQ(EventState.Collect.Visible, 0);
    EXPECT_TRUE(EventState.Collect.ItemsReceived.empty());
}

} // namespace
