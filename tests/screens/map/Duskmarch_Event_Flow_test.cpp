// The flow of the story event window without its drawing: pages, answers,
// choice lists with follow-ups, yes/no keys, and a clock flight that a
// dialogue interrupts.
#include "screens/map/events/Duskmarch_Event.h"

#include <gtest/gtest.h>

#include "model/story/StoryEvents.h"
#include "platform/os/OS.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/map/Duskmarch_Map.h"
#include "screens/map/events/Duskmarch_EventText.h"
#include "screens/map/Duskmarch_MapScript.h"
#include "tests/support/WorldBuilder.h"
#include "screens/front/Duskmarch_GameWiring.h"
#include "screens/map/events/Duskmarch_EventState.h"
#include "screens/map/Duskmarch_MapScriptState.h"
#include "screens/map/Duskmarch_MapState.h"

namespace {

// The time these tests run on, in milliseconds. It stands still until a test adds to it, so the
// time left in a clock flight comes out exact.
uint32_t Now = 200000;
uint32_t TestTime()
{
    return Now;
}

// The values index StoryEvents, StoryEventTexts and GameEvents directly, and entry 0 stays unused.
// An event cannot be numbered 0, since Request hands its number over negated and a
// CurrentStoryEvent of 0 means that none is due.
enum : int32_t { PagesEvent = 1, YesNoEvent = 2, ChoiceEvent = 3, FollowUpA = 4, FollowUpB = 5, PlainEvent = 6 };

// Overwrites the record and the text of event e, which must already lie within the vectors SetUp
// has sized. The form decides how the window takes its answer: 0 just continues, 1 asks yes or no,
// 2 offers the captions as a list. The stages get no results here; a test that needs some fills
// them in.
void AddEvent(int32_t e, uint8_t form, int32_t stages, const std::u16string& text,
              std::vector<std::u16string> captions = {})
{
    TStoryEvent& record = StoryEvents[static_cast<size_t>(e)];
    record = TStoryEvent{};
    record.Form = form;
    record.HasText = 1;
    // A limit of -1 does not hold back repeats: the picture test opens PlainEvent four times with
    // no reset in between.
    record.RepeatLimit = -1;
    record.StageCount = stages;
    // Must match StageCount, because an answer picks a stage by its index: a "no" takes stage 1
    // and so needs two entries.
    record.Stages.resize(static_cast<size_t>(stages));
    TStoryEventText& texts = StoryEventTexts[static_cast<size_t>(e)];
    texts = TStoryEventText{};
    texts.Text = text;
    // Makes a single digit from e, so event 3 is called "Title 3"; this holds for numbers up to 9.
    texts.Title = u"Title " + std::u16string(1, static_cast<char16_t>(u'0' + e));
    texts.Captions = std::move(captions);
}

class EventFlowTest : public testing::Test {
protected:
    void SetUp() override
    {
        Now = 200000;
        OS_SetTimeSource(TestTime);
        BuildScreenWorld();
        UnitTypeCount = 4;
        StoryEventCount = 6;
        // Seven entries let events 1 to 6 be used as indices, while the count of 6 leaves out
        // entry 0.
        StoryEvents.assign(7, TStoryEvent{});
        StoryEventTexts.assign(7, TStoryEventText{});
        GameEvents.assign(7, TGameEvent{});
        for (TGameEvent& g : GameEvents) {
            // Starting from -1, a written answer of stage 0 can be told from no answer at all.
            g.Stage = -1;
            g.LastClock = -10000;
        }
        FollowUpEvents.assign(7, TIntArray{});
        AddEvent(PagesEvent, 0, 1, u"<p=hero>One page<p=author>Two pages<p=hero>Three pages");
        AddEvent(YesNoEvent, 1, 2, u"Shall we ride?");
        AddEvent(ChoiceEvent, 2, 2, u"Which road?", {u"North", u"South"});
        AddEvent(FollowUpA, 0, 1, u"The first road.");
        AddEvent(FollowUpB, 0, 1, u"The second road.");
        AddEvent(PlainEvent, 0, 1, u"Nothing but rain.");
        ResetMapScript();
        EventState.CurrentStoryEvent = 0;
        EventState.ContinueStage = 0;
        EventState.WindowShown = 0;
        EventWindowHooks = TEventWindowHooks{};
        MapState.Frozen = 0;
        // Comes after the reset of EventWindowHooks, so that the reset cannot wipe out anything
        // the wiring installs.
        InstallWiring("MapEventScreen");
    }
    void TearDown() override
    {
        ResetMapScript();
        ResetPlayServices();
        EventState.CurrentStoryEvent = 0;
        EventState.ContinueStage = 0;
        EventState.WindowShown = 0;
        StoryEvents.clear();
        StoryEventTexts.clear();
        GameEvents.clear();
        FollowUpEvents.clear();
        StoryEventCount = 0;
        MapState.Frozen = 0;
        // The time source outlives the fixture, so it is taken out here; otherwise later tests in
        // the same program would read the halted clock.
        OS_SetTimeSource(nullptr);
    }
    // A negative number marks the event as requested but not yet open. Once its window is up,
    // CurrentStoryEvent holds the number as a positive value. An event without text is worked off
    // inside this call.
    static void Request(int32_t e)
    {
        EventState.CurrentStoryEvent = -e;
        EventScreen_OpenNextEvent();
    }
};

TEST_F(EventFlowTest, ThreePagesThenTheAnswer)
{
    Request(PagesEvent);
    ASSERT_EQ(EventState.WindowShown, 1);
    EXPECT_EQ(MapState.Frozen, 1);
    EXPECT_EQ(EventState.CurrentPage, 0);
    EXPECT_EQ(EventState.DialoguePages.size(), 3u);
    EventScreen_Key(false);
    EXPECT_EQ(EventState.CurrentPage, 1);
    EventScreen_Key(true); // Esc also goes on: a plain event
    EXPECT_EQ(EventState.CurrentPage, 2);
    // Turning pages does not count as an answer. The event is counted as fired when the last page
    // is left, which is the next call.
    EXPECT_EQ(GameEvents[PagesEvent].TimesFired, 0);
    EventScreen_Next(nullptr);
    EXPECT_EQ(EventState.WindowShown, 0);
    EXPECT_EQ(EventState.LastAnsweredEvent, PagesEvent);
    EXPECT_EQ(EventState.Stage, 0);
    EXPECT_EQ(GameEvents[PagesEvent].TimesFired, 1);
    EXPECT_EQ(EventState.CurrentStoryEvent, 0) << "nothing else is due";
    EXPECT_EQ(MapState.Frozen, 0);
}

TEST_F(EventFlowTest, YesNoKeysAnswerYesAndNo)
{
    struct Row {
        bool Escape;
        int32_t Stage;
    };
    for (const Row row : {Row{false, 0}, Row{true, 1}}) {
        // The first pass leaves its answer in this record, so the second pass needs it put back to
        // the unanswered state.
        GameEvents[YesNoEvent] = TGameEvent{0, -1, 0, -10000, 0, 0};
        Request(YesNoEvent);
        ASSERT_EQ(EventState.WindowShown, 1);
        EXPECT_EQ(EventState.AnswerMode, AnswerYesNo);
        EXPECT_EQ(EventState.CurrentPage, -1) << "a text without speakers is one page-less page";
        EventScreen_Key(row.Escape);
        EXPECT_EQ(EventState.Stage, row.Stage);
        EXPECT_EQ(GameEvents[YesNoEvent].Stage, row.Stage);
        EXPECT_EQ(EventState.WindowShown, 0);
    }
    // Opened right after a yes/no event to show that the answer mode is set anew for each window
    // and not carried over.
    Request(PlainEvent);
    EXPECT_EQ(EventState.AnswerMode, AnswerContinue);
}

// The list shows the follow-ups first, in reverse, and the event's own answers after them. With
// two follow-ups, item 0 gives the second one and item 1 the first; item 3 is past both, so its
// stage is 3 - 2 = 1. No selection (-1) falls back to stage 0 without a follow-up.
TEST_F(EventFlowTest, ChoiceItemsMapToFollowUpsLastToFirstThenAnswers)
{
    const TIntArray followUps{FollowUpA, FollowUpB};
    const struct {
        int32_t Item, FollowUp, Stage;
    } rows[] = {{0, FollowUpB, 0}, {1, FollowUpA, 0}, {2, 0, 0}, {3, 0, 1}, {-1, 0, 0}};
    for (const auto& row : rows) {
        const TChoiceTarget target = ChoiceTarget(row.Item, followUps);
        EXPECT_EQ(target.FollowUp, row.FollowUp) << row.Item;
        EXPECT_EQ(target.Stage, row.Stage) << row.Item;
    }
}

TEST_F(EventFlowTest, ChoiceListStartsTheChosenFollowUpOrAppliesAnAnswer)
{
    Request(ChoiceEvent);
    ASSERT_EQ(EventState.Choices.size(), 2u);
    EXPECT_EQ(EventState.Choices[0], u"North");
    // The follow-ups the list offers, as the world model found them due.
    EventState.ChoiceFollowUps = {FollowUpA, FollowUpB};
    // Item 0 stands for the last follow-up, FollowUpB, and not for the first caption, "North".
    EventState.ChoiceSelection = 0;
    EventScreen_Next(nullptr);
    EXPECT_EQ(EventState.CurrentStoryEvent, FollowUpB);
    EXPECT_EQ(EventState.WindowShown, 1) << "the follow-up opens at the close";
    EXPECT_EQ(GameEvents[ChoiceEvent].TimesFired, 0) << "the choice list's own results wait";
    // Answers the follow-up and closes its window, so that the second half starts from a closed
    // one.
    EventScreen_Next(nullptr);

    Request(ChoiceEvent);
    EventState.ChoiceFollowUps = {FollowUpA, FollowUpB};
    // Two follow-ups come before the answers, so item 3 is answer 3 - 2 = 1.
    EventState.ChoiceSelection = 3;
    EventScreen_Next(nullptr);
    EXPECT_EQ(EventState.Stage, 1);
    EXPECT_EQ(GameEvents[ChoiceEvent].Stage, 1);
}

TEST_F(EventFlowTest, DialogueInterruptsAClockFlightThatResumesAfterIt)
{
    GameClock = 100000;
    AddMapScriptAction(MapScriptClockFlight, 90, 2000, 0);
    RunMapScript();
    ASSERT_EQ(MapScriptState.ClockFlight.On, 1);
    // 1900 of the 2000 ms have passed and 800000 of the flight's 900000 clock units are flown.
    // That leaves 100 ms, which is raised to 500, and 100000 units.
    Now += 1900;
    GameClock += 800000;
    Request(PlainEvent);
    ASSERT_EQ(EventState.WindowShown, 1);
    ASSERT_FALSE(MapScriptState.Queue.empty());
    EXPECT_EQ(MapScriptState.ClockFlight.On, 0);
    // A start of 0 marks the action as not begun, so the shortened flight takes its start time
    // when the queue next runs it.
    EXPECT_EQ(MapScriptState.Queue.front().Start, 0);
    EXPECT_EQ(MapScriptState.Queue.front().Duration, 500) << "at least 500 ms";
    EXPECT_EQ(MapScriptState.Queue.front().Value, 100000) << "the delta still to fly";
}

// The name in the tag is trimmed and put in lower case. A name with a slash or backslash is
// replaced by the stock picture, so a text cannot reach outside the folder. The tag itself is cut
// from the page text in all three rows.
TEST_F(EventFlowTest, PictureTagsNameAPictureInsideItsFolder)
{
    const struct {
        std::u16string Text;
        std::u16string Picture;
    } rows[] = {
        {u"<image= Swan >The lake at dawn.", u"swan"},
        {u"<image=..\\..\\Config\\Texts>Out of the folder.", u"book_candle"},
        {u"<image=a/b>Out of the folder.", u"book_candle"},
    };
    for (const auto& row : rows) {
        StoryEventTexts[PlainEvent].Text = row.Text;
        Request(PlainEvent);
        EXPECT_EQ(EventState.ImageShown, 1);
        EXPECT_EQ(EventState.ImageName, row.Picture);
        EXPECT_EQ(EventState.PageText.find(u"<image="), std::u16string::npos);
        EventScreen_Next(nullptr);
    }
    // The picture of the row before must not stay on a page that names none.
    StoryEventTexts[PlainEvent].Text = u"No picture here.";
    Request(PlainEvent);
    EXPECT_EQ(EventState.ImageShown, 0);
}

TEST_F(EventFlowTest, WindowLessChainRunsInOneCallWithItsScriptActions)
{
    // Events 4 and 5 force the next one; 6 locks the map (clicks, input,
    // then a run). None opens the window.
    for (int32_t e : {FollowUpA, FollowUpB, PlainEvent})
        StoryEvents[static_cast<size_t>(e)].HasText = 0;
    // Rule 12 forces the event given in its last argument, which makes the chain 4, 5, 6. The
    // links are followed within the single Request below.
    StoryEvents[FollowUpA].Stages[0].Results = {MakeStoryRule(12, 0, 0, 0, 0, FollowUpB)};
    StoryEvents[FollowUpB].Stages[0].Results = {MakeStoryRule(12, 0, 0, 0, 0, PlainEvent)};
    StoryEvents[PlainEvent].Stages[0].Results = {MakeStoryRule(13, 3, 1, 0, 0, 0)};
    Request(FollowUpA);
    EXPECT_EQ(EventState.WindowShown, 0);
    for (int32_t e : {FollowUpA, FollowUpB, PlainEvent})
        EXPECT_EQ(GameEvents[static_cast<size_t>(e)].TimesFired, 1) << e;
    // The last event's actions: clicks off ran at once, input off and the
    // run wait at the queue.
    EXPECT_EQ(MapScriptState.ClicksEnabled, 0);
    ASSERT_EQ(MapScriptState.Queue.size(), 2u);
    EXPECT_EQ(MapScriptState.Queue[0].Kind, MapScriptInputOff);
    EXPECT_EQ(MapScriptState.Queue[1].Kind, MapScriptRun);
}

TEST_F(EventFlowTest, EachEventOfAWindowLessChainRunsItsScriptActionsBeforeTheNext)
{
    // The map already runs under a script, so the queue drives the clock and
    // the chain goes on while actions wait. Each event appends its actions
    // and the queue's head runs before the next event: after three events
    // three heads have run, one per event, in the order queued.
    MapScriptState.ForcedRun = 1;
    // Both start switched off, so the values of 1 checked at the end can come only from A's
    // actions.
    MapScriptState.ClicksEnabled = 0;
    MapScriptState.InputEnabled = 0;
    for (int32_t e : {FollowUpA, FollowUpB, PlainEvent})
        StoryEvents[static_cast<size_t>(e)].HasText = 0;
    // A gives the map back (clicks on, input on, pause), B locks it again
    // (clicks off, input off, run), C fades to black.
    StoryEvents[FollowUpA].Stages[0].Results = {MakeStoryRule(13, 3, 0, 0, 0, 0),
                                                MakeStoryRule(12, 0, 0, 0, 0, FollowUpB)};
    StoryEvents[FollowUpB].Stages[0].Results = {MakeStoryRule(13, 3, 1, 0, 0, 0),
                                                MakeStoryRule(12, 0, 0, 0, 0, PlainEvent)};
    StoryEvents[PlainEvent].Stages[0].Results = {MakeStoryRule(13, 4, 0, 0, 0, 1)};
    Request(FollowUpA);
    EXPECT_EQ(EventState.WindowShown, 0);
    for (int32_t e : {FollowUpA, FollowUpB, PlainEvent})
        EXPECT_EQ(GameEvents[static_cast<size_t>(e)].TimesFired, 1) << e;
    // A's clicks-on, then A's input-on, then A's pause: the pause stops the
    // forced run, so the chain ends with C and B's lock waits in the queue.
    EXPECT_EQ(MapScriptState.ClicksEnabled, 1);
    EXPECT_EQ(MapScriptState.InputEnabled, 1);
    EXPECT_EQ(MapScriptState.ForcedRun, 0);
    std::vector<uint8_t> kinds;
    for (const TMapScriptAction& action : MapScriptState.Queue)
        kinds.push_back(action.Kind);
    // Seven actions were queued, three by A, three by B and one by C. Three heads have run, all of
    // them A's, which leaves these four in their queued order.
    EXPECT_EQ(kinds, (std::vector<uint8_t>{MapScriptClicksOff, MapScriptInputOff, MapScriptRun, MapScriptFadeIn}));
}

} // namespace
