// The journal's quest entries and rows without the window: stages and
// journal flags, marks set by other events, markers by target kind, the
// new-quest marker, the filter table, row kinds, track boxes and titles.
#include "screens/map/journal/Duskmarch_Journal.h"

#include <gtest/gtest.h>

#include "model/scenario/ScenarioMap_Tables.h"
#include "model/world/World_Tables.h"
#include "screens/Duskmarch_PlayServices.h"
#include "tests/support/WorldBuilder.h"
#include "screens/map/journal/Duskmarch_JournalState.h"

namespace {

class JournalTest : public testing::Test {
protected:
    static constexpr int32_t Events = 8;
    void SetUp() override
    {
        SizeWorldTables(2, 2);
        StoryEventCount = Events;
        StoryEvents.assign(Events + 1, TStoryEvent{});
        StoryEventTexts.assign(Events + 1, TStoryEventText{});
        GameEvents.assign(Events + 1, TGameEvent{});
        for (int32_t e = 0; e <= Events; e++) {
            GameEvents[e].Stage = -1;
            GameEvents[e].LastClock = -10000;
            StoryEvents[e].Stages.resize(3);
            StoryEventTexts[e].Title = u"Quest " + std::u16string(1, static_cast<char16_t>(u'0' + e));
            for (int32_t s = 0; s < 3; s++)
                StoryEventTexts[e].JournalTexts.push_back(u"stage text " + std::u16string(1, static_cast<char16_t>(u'0' + s)));
        }
        JournalState.GettingQuestText = u"received %% ago";
        JournalState.QuestList.Rows.clear();
        JournalState.QuestFilter = QuestFilterAll;
        JournalState.NewQuestCounter = JournalState.SeenQuestCounter = 0;
        JournalState.QuestEntries.clear();
    }
    void TearDown() override
    {
        JournalState.QuestEntries.clear();
        JournalState.QuestList.Rows.clear();
        StoryEventCount = 0;
        StoryEvents.clear();
        StoryEventTexts.clear();
        GameEvents.clear();
    }
    // The event fired (once more) at stage with the journal flags given.
    static TStoryStage& Fire(int32_t e, int32_t stage, uint8_t quest, uint8_t note)
    {
        GameEvents[e].TimesFired++;
        GameEvents[e].Stage = stage;
        GameEvents[e].LastClock = GameClock;
        TStoryStage& s = StoryEvents[e].Stages[stage];
        s.JournalQuest = quest;
        s.JournalNote = note;
        return s;
    }
    static void Journal(uint8_t sub, int32_t value, uint8_t target = 0, TStoryStage* stage = nullptr)
    {
        stage->Results.push_back(MakeStoryRule(JournalResultKind, sub, target, 0, 0, value));
    }
};

TEST_F(JournalTest, AStageWithAJournalFlagMakesAQuestWithThatStagesText)
{
    Fire(1, 2, 1, 0);
    Fire(2, 1, 0, 1);
    Fire(3, 0, 0, 0); // no flags: no quest
    Fire(4, 1, 1, 1); // both: the first wins
    RebuildQuestEntries();
    EXPECT_EQ(JournalState.QuestEntries[1].State, QuestMain);
    EXPECT_EQ(JournalState.QuestEntries[1].Text, u"stage text 2");
    EXPECT_EQ(JournalState.QuestEntries[2].State, QuestOther);
    EXPECT_EQ(JournalState.QuestEntries[3].State, QuestNone);
    EXPECT_EQ(JournalState.QuestEntries[4].State, QuestMain);
    RebuildJournal();
    std::vector<int32_t> listed;
    for (const TQuestRow& r : JournalState.QuestList.Rows)
        listed.push_back(r.Event);
    EXPECT_EQ(listed, (std::vector<int32_t>{1, 2, 4}));
}

TEST_F(JournalTest, AnEventWithOneCaptionKeepsOneJournalTextForEveryStage)
{
    StoryEvents[1].SingleCaption = 1;
    StoryEventTexts[1].JournalTexts = {u"the only text"};
    Fire(1, 2, 1, 0);
    RebuildQuestEntries();
    EXPECT_EQ(JournalState.QuestEntries[1].Text, u"the only text");
}

TEST_F(JournalTest, MarksFromOtherEventsResultsAndOutOfRangeQuests)
{
    struct TCase {
        std::vector<uint8_t> Subs; // results of kind 8 naming quest 5
        uint8_t Marks;
        bool Done;
        uint32_t Colour;
    } cases[] = {
        {{}, 0, false, 0x000000FFu},
        {{JournalCompletes}, QuestCompleted, true, QuestCompletedInk},
        {{JournalFails}, QuestFailed, true, QuestFailedInk},
        {{JournalCompletes, JournalFails}, QuestCompleted | QuestFailed, true, QuestFailedInk},
    };
    for (const TCase& c : cases) {
        SetUp();
        Fire(5, 0, 1, 0);
        TStoryStage& s = Fire(6, 0, 0, 1);
        for (uint8_t sub : c.Subs)
            Journal(sub, 5, 0, &s);
        // Quests this scenario does not have mark nothing.
        Journal(JournalCompletes, 0, 0, &s);
        Journal(JournalFails, Events + 1, 0, &s);
        Journal(JournalFails, -3, 0, &s);
        RebuildQuestEntries();
        EXPECT_EQ(JournalState.QuestEntries[5].Marks, c.Marks) << c.Subs.size();
        EXPECT_EQ(QuestRowVisible(QuestFilterDone, false, QuestMain, JournalState.QuestEntries[5].Marks, 0), c.Done);
        EXPECT_EQ(QuestRowColour(JournalState.QuestEntries[5].Marks), c.Colour);
        EXPECT_EQ(JournalState.QuestEntries[0].Marks, 0);
    }
}

TEST_F(JournalTest, MarkersByTargetKind)
{
    MapBuildings[2].Pos[0] = 300;
    MapBuildings[2].Pos[2] = 310;
    MapPoints.Count = 1;
    MapPoints[1].Pos[0] = 150;
    MapPoints[1].Pos[2] = 160;
    TStoryStage& s = Fire(1, 0, 1, 0);
    Journal(JournalMarker, 2, 1, &s); // a building
    Journal(JournalMarker, 1, 2, &s); // a map point
    Journal(JournalMarker, 1, 3, &s); // an army
    Journal(JournalMarker, 1, 9, &s); // something else
    // The army has moved on since the event fired: the marker is where it is now.
    GameArmies[1].Pos[0] = 222;
    GameArmies[1].Pos[2] = 233;
    RebuildQuestEntries();
    const auto& m = JournalState.QuestEntries[1].Markers;
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(JournalState.QuestEntries[1].HasMarkers, 1);
    const TQuestMarker want[] = {{300, 310, QuestMarkerBuilding}, {150, 160, QuestMarkerPoint},
                                 {222, 233, QuestMarkerArmy}, {0, 0, QuestMarkerNone}};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(m[i].Kind, want[i].Kind) << i;
        EXPECT_FLOAT_EQ(m[i].X, want[i].X) << i;
        EXPECT_FLOAT_EQ(m[i].Z, want[i].Z) << i;
    }
}

// The markers of the quests the player has, before the journal was ever
// opened (the mini-map's names read them from the first frame after an
// event): those of every fired event whose stage carries a journal flag,
// tracked or not, from the current stage only; a finished quest's only while
// it is tracked.
TEST_F(JournalTest, OpenQuestMarkersBeforeTheJournalOpens)
{
    const struct {
        const char* What;
        bool Fired, Flag, Completed, Failed, Tracked;
        size_t Expected; // markers of quest 1 (building 2)
    } cases[] = {
        {"an open quest", true, true, false, false, false, 1},
        {"an open quest, tracked", true, true, false, false, true, 1},
        {"not fired", false, true, false, false, false, 0},
        {"a stage without a journal flag", true, false, false, false, false, 0},
        {"completed", true, true, true, false, false, 0},
        {"failed", true, true, false, true, false, 0},
        {"completed, still tracked", true, true, true, false, true, 1},
    };
    for (const auto& c : cases) {
        SetUp();
        ResetQuestEntries();
        MapBuildings[1].Pos[0] = 140;
        MapBuildings[1].Pos[2] = 150;
        MapBuildings[2].Pos[0] = 300;
        MapBuildings[2].Pos[2] = 310;
        // An earlier stage's marker (building 1) is not the current one's.
        Journal(JournalMarker, 1, 1, &StoryEvents[1].Stages[0]);
        TStoryStage& s = StoryEvents[1].Stages[1];
        s.JournalQuest = c.Flag ? 1 : 0;
        Journal(JournalMarker, 2, 1, &s);
        if (c.Fired) {
            GameEvents[1].TimesFired = 1;
            GameEvents[1].Stage = 1;
        }
        if (c.Completed || c.Failed) {
            TStoryStage& other = Fire(2, 0, 0, 0);
            Journal(c.Completed ? JournalCompletes : JournalFails, 1, 0, &other);
            UpdateQuestEntry(2);
        }
        JournalState.QuestEntries[1].Tracked = c.Tracked ? 1 : 0;
        const std::vector<TOpenQuestMarker> markers = OpenQuestMarkers();
        ASSERT_EQ(markers.size(), c.Expected) << c.What;
        if (c.Expected == 0)
            continue;
        EXPECT_EQ(markers[0].Marker.Kind, QuestMarkerBuilding) << c.What;
        EXPECT_FLOAT_EQ(markers[0].Marker.X, 300) << c.What;
        EXPECT_FLOAT_EQ(markers[0].Marker.Z, 310) << c.What;
        EXPECT_EQ(markers[0].Tracked, c.Tracked) << c.What;
        EXPECT_TRUE(JournalState.QuestEntries[1].Markers.empty()) << c.What << ": the entries are left as they are";
    }
}

TEST_F(JournalTest, NewsShowsTheMarkerUntilTheJournalOpens)
{
    ResetQuestEntries();
    EXPECT_FALSE(HasNewQuests());
    Fire(1, 0, 0, 0);
    UpdateQuestEntry(1); // no flags, no marks: no news
    EXPECT_FALSE(HasNewQuests());
    Fire(2, 1, 1, 0);
    UpdateQuestEntry(2);
    EXPECT_TRUE(HasNewQuests());
    UpdateQuestEntry(Events + 5); // past the entries: nothing
    JournalScreen_Open(nullptr);
    EXPECT_FALSE(HasNewQuests());
    // Later news shows it again.
    TStoryStage& s = Fire(3, 0, 0, 0);
    Journal(JournalCompletes, 2, 0, &s);
    UpdateQuestEntry(3);
    EXPECT_TRUE(HasNewQuests());
}

TEST_F(JournalTest, FilterVisibilityTable)
{
    // Rows: top-level main, top-level other, sub-row; marks of the row (or
    // the parent for the sub-row): none, completed, failed, both.
    struct TCase {
        bool Sub;
        uint8_t Kind;
        bool Visible[4][4]; // [filter - 1][marks]
    } cases[] = {
        {false, QuestMain, {{1, 1, 1, 1}, {1, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 1, 1}}},
        {false, QuestOther, {{1, 1, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}, {0, 1, 1, 1}}},
        {true, QuestMain, {{1, 1, 1, 1}, {1, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 1, 1}}},
        {true, QuestOther, {{1, 1, 1, 1}, {1, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 1, 1}}},
    };
    for (const TCase& c : cases)
        for (int32_t f = 1; f <= 4; f++)
            for (uint8_t marks = 0; marks < 4; marks++) {
                const uint8_t own = c.Sub ? 0 : marks;
                const uint8_t parent = c.Sub ? marks : 0;
                EXPECT_EQ(QuestRowVisible(f, c.Sub, c.Kind, own, parent), c.Visible[f - 1][marks])
                    << "sub " << c.Sub << " kind " << int(c.Kind) << " filter " << f << " marks " << int(marks);
            }
}

TEST_F(JournalTest, RowKindsTrackBoxesAndTrackingPassedToSubQuests)
{
    // Quest 1 with sub-quests 2 (markers) and 3; quest 4 alone with a
    // marker; quest 5 done with a marker.
    Fire(1, 0, 1, 0);
    TStoryStage& s1 = StoryEvents[1].Stages[0];
    Journal(JournalMarker, 1, 3, &s1);
    TStoryStage& s2 = Fire(2, 0, 1, 0);
    Journal(JournalParent, 1, 0, &s2);
    Journal(JournalMarker, 1, 1, &s2);
    TStoryStage& s3 = Fire(3, 0, 1, 0);
    Journal(JournalParent, 1, 0, &s3);
    TStoryStage& s4 = Fire(4, 0, 0, 1);
    Journal(JournalMarker, 2, 1, &s4);
    TStoryStage& s5 = Fire(5, 0, 1, 0);
    Journal(JournalMarker, 1, 1, &s5);
    TStoryStage& s6 = Fire(6, 0, 0, 0);
    Journal(JournalCompletes, 5, 0, &s6);
    RebuildQuestEntries();
    RebuildJournal();
    std::vector<int32_t> events;
    std::vector<uint8_t> kinds;
    std::vector<bool> track;
    for (const TQuestRow& r : JournalState.QuestList.Rows) {
        events.push_back(r.Event);
        kinds.push_back(r.Kind);
        track.push_back(r.TrackShown);
    }
    EXPECT_EQ(events, (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(kinds, (std::vector<uint8_t>{RowParent, RowSub, RowLastSub, RowSingle, RowSingle}));
    // Sub-rows show their box only while the parent is expanded; the done
    // quest never.
    EXPECT_EQ(track, (std::vector<bool>{true, false, false, true, false}));

    SetQuestTracked(0, true);
    SetQuestExpanded(0, true);
    EXPECT_TRUE(JournalState.QuestList.Rows[1].TrackShown);
    EXPECT_TRUE(JournalState.QuestList.Rows[1].TrackTicked);
    EXPECT_FALSE(JournalState.QuestList.Rows[2].TrackShown); // no markers
    EXPECT_EQ(JournalState.QuestEntries[2].Tracked, 1);
    EXPECT_EQ(JournalState.QuestEntries[3].Tracked, 0);
    SetQuestTracked(0, false);
    EXPECT_EQ(JournalState.QuestEntries[2].Tracked, 0);
    // A done quest cannot be tracked.
    SetQuestTracked(4, true);
    EXPECT_EQ(JournalState.QuestEntries[5].Tracked, 0);

    // Under "other" only quest 4 shows; the rows left stack from the top.
    SetQuestFilter(QuestFilterOther);
    LayoutQuestRows(100);
    for (const TQuestRow& r : JournalState.QuestList.Rows)
        EXPECT_EQ(r.Visible != 0, r.Event == 4) << r.Event;
    EXPECT_EQ(JournalState.QuestList.Rows[3].Top, 100);
    EXPECT_EQ(JournalState.QuestList.Rows[0].Top, -700);
}

// A top-level row's frame is its own height; opening a parent takes in its
// sub-rows (and closing gives them back) without another layout call; a
// hidden row has none.
TEST_F(JournalTest, AnOpenParentsFrameTakesInItsSubRows)
{
    TQuestRowMeasure measure;
    measure.TextHeight = [](const std::u16string&) { return 40; }; // rows 50 high
    Fire(1, 0, 1, 0);
    TStoryStage& s2 = Fire(2, 0, 1, 0);
    Journal(JournalParent, 1, 0, &s2);
    TStoryStage& s3 = Fire(3, 0, 1, 0);
    Journal(JournalParent, 1, 0, &s3);
    Fire(4, 0, 0, 1);
    RebuildQuestEntries();
    RebuildJournal(measure);
    LayoutQuestRows(100);
    auto frames = [] {
        std::vector<int32_t> f;
        for (const TQuestRow& r : JournalState.QuestList.Rows)
            f.push_back(r.FrameHeight);
        return f;
    };
    ASSERT_EQ(JournalState.QuestList.Rows.size(), 4u);
    EXPECT_EQ(frames(), (std::vector<int32_t>{50, 0, 0, 50}));
    SetQuestExpanded(0, true);
    EXPECT_EQ(frames(), (std::vector<int32_t>{150, 0, 0, 50}));
    EXPECT_EQ(JournalState.QuestList.Rows[3].Top, 250);
    SetQuestExpanded(0, false);
    EXPECT_EQ(frames(), (std::vector<int32_t>{50, 0, 0, 50}));
    // A sub-row cannot take in anything.
    SetQuestExpanded(1, true);
    EXPECT_EQ(frames(), (std::vector<int32_t>{50, 0, 0, 50}));

    SetQuestFilter(QuestFilterOther, measure);
    SetQuestExpanded(0, true);
    EXPECT_EQ(frames(), (std::vector<int32_t>{0, 0, 0, 50}));
    EXPECT_EQ(JournalState.QuestList.Rows[3].Top, 100);
}

TEST_F(JournalTest, ALongTitleIsCutToFit)
{
    const auto measure = [](const std::u16string& t) { return static_cast<int32_t>(t.size()) * 10; };
    EXPECT_EQ(FitQuestTitle(u"The Siege of Greyford", 300, measure), u"The Siege of Greyford");
    EXPECT_EQ(FitQuestTitle(u"The Siege of Greyford", 75, measure), u"The Sie");
    EXPECT_EQ(FitQuestTitle(u"The Siege of Greyford", 5, measure), u".");
    EXPECT_EQ(FitQuestTitle(u"", 100, measure), u".");
    // The row's title drops its comment and is cut the same way.
    StoryEventTexts[1].Title = u"A Very Long Quest Title # editor's note";
    TQuestRowMeasure cut;
    cut.FitTitle = [](const std::u16string& t) {
        return FitQuestTitle(t, 100, [](const std::u16string& s) { return static_cast<int32_t>(s.size()) * 10; });
    };
    Fire(1, 0, 1, 0);
    RebuildQuestEntries();
    RebuildJournal(cut);
    ASSERT_EQ(JournalState.QuestList.Rows.size(), 1u);
    EXPECT_EQ(JournalState.QuestList.Rows[0].Title, u"A Very Lon");
    // Without the journal window the rows are kept as data only: the title
    // as given, no text height.
    RebuildJournal();
    ASSERT_EQ(JournalState.QuestList.Rows.size(), 1u);
    EXPECT_EQ(JournalState.QuestList.Rows[0].Title, u"A Very Long Quest Title");
    EXPECT_EQ(JournalState.QuestList.Rows[0].Height, 10);
}

TEST_F(JournalTest, ReceivedTimeAndShortTexts)
{
    DayCharText = u"d";
    GameClock = 0;
    Fire(1, 0, 1, 0);
    StoryEventTexts[1].JournalTexts[0] = u"Go";
    GameClock = (24 * 60 + 90) * 10000LL;
    RebuildQuestEntries();
    RebuildJournal();
    ASSERT_EQ(JournalState.QuestList.Rows.size(), 1u);
    EXPECT_EQ(JournalState.QuestList.Rows[0].TimeText, u"received 1d 1:30 ago");
    EXPECT_EQ(JournalState.QuestList.Rows[0].Text, u"Go.");
    GameClock = 0;
}

TEST_F(JournalTest, ClicksFindTheRowBoxesAndToggleThem)
{
    // Quest 1 (marker) with sub-quest 2 (marker); quest 4 alone (marker);
    // quest 5 done (marker). Rows 100 high stacked from y 100.
    Fire(1, 0, 1, 0);
    Journal(JournalMarker, 1, 3, &StoryEvents[1].Stages[0]);
    TStoryStage& s2 = Fire(2, 0, 1, 0);
    Journal(JournalParent, 1, 0, &s2);
    Journal(JournalMarker, 1, 1, &s2);
    Journal(JournalMarker, 2, 1, &Fire(4, 0, 1, 0));
    Journal(JournalMarker, 1, 1, &Fire(5, 0, 1, 0));
    Journal(JournalCompletes, 5, 0, &Fire(6, 0, 0, 0));
    TQuestRowMeasure measure;
    measure.TextHeight = [](const std::u16string&) { return 90; };
    RebuildQuestEntries();
    RebuildJournal(measure);
    LayoutQuestRows(100);
    ASSERT_EQ(JournalState.QuestList.Rows.size(), 4u); // events 1, 2, 4, 5 at 100, 200, 300, 400

    // List 40..800 by 100..920; track boxes at x 53..81 (a sub-row 30 to the
    // right), expand boxes at 759..787, the expand area 440 wide centred.
    TQuestListGeometry g;
    g.ListX = 40;
    g.ListY = 100;
    const struct {
        int32_t X, Y, Scroll;
        int32_t Hit, Row;
    } cases[] = {
        {60, 110, 0, QuestBoxTrack, 0},   // a quest with markers
        {53, 101, 0, QuestBoxTrack, 0},   // the box's first pixel
        {81, 110, 0, QuestBoxNone, -1},   // just past it
        {90, 210, 0, QuestBoxNone, -1},   // a sub-row's box hides while its parent is closed
        {60, 410, 0, QuestBoxNone, -1},   // a done quest has no track box
        {770, 310, 0, QuestBoxExpand, 2}, // the expand box
        {400, 415, 0, QuestBoxExpand, 3}, // the title line
        {400, 480, 0, QuestBoxNone, -1},  // the text below it
        {30, 110, 0, QuestBoxNone, -1},   // left of the list
        {60, 1010, 0, QuestBoxNone, -1},  // below the list
        {60, 210, 100, QuestBoxTrack, 2}, // scrolled by 100: quest 4 is at 200
        {60, 310, 100, QuestBoxNone, -1}, // the done quest, scrolled up to 300
        {770, 110, 100, QuestBoxExpand, 1}, // the sub-row scrolled to the top
    };
    for (const auto& c : cases) {
        int32_t row = 7;
        EXPECT_EQ(QuestBoxAt(g, c.Scroll, c.X, c.Y, row), c.Hit) << c.X << "," << c.Y << " scroll " << c.Scroll;
        EXPECT_EQ(row, c.Row) << c.X << "," << c.Y << " scroll " << c.Scroll;
    }

    // Ticking the closed parent's box tracks it (its sub-quest's box is
    // hidden, so not the sub-quest); opening it shows the sub-row's box,
    // ticked as the parent; the clicks undo themselves.
    EXPECT_EQ(ClickQuestBox(g, 0, 60, 110), QuestBoxTrack);
    EXPECT_EQ(JournalState.QuestEntries[1].Tracked, 1);
    EXPECT_EQ(JournalState.QuestEntries[2].Tracked, 0);
    EXPECT_EQ(ClickQuestBox(g, 0, 300, 110), QuestBoxExpand);
    EXPECT_EQ(JournalState.QuestEntries[1].Expanded, 1);
    EXPECT_TRUE(JournalState.QuestList.Rows[1].TrackShown);
    EXPECT_TRUE(JournalState.QuestList.Rows[1].TrackTicked);
    EXPECT_EQ(ClickQuestBox(g, 0, 90, 210), QuestBoxTrack);
    EXPECT_EQ(JournalState.QuestEntries[2].Tracked, 0);
    EXPECT_EQ(JournalState.QuestEntries[1].Tracked, 1);
    EXPECT_EQ(ClickQuestBox(g, 0, 770, 110), QuestBoxExpand);
    EXPECT_EQ(JournalState.QuestEntries[1].Expanded, 0);
    EXPECT_FALSE(JournalState.QuestList.Rows[1].TrackShown);
    EXPECT_EQ(ClickQuestBox(g, 0, 60, 410), QuestBoxNone);
    EXPECT_EQ(JournalState.QuestEntries[5].Tracked, 0);

    // Under "other" nothing shows, so nothing is hit where rows were.
    SetQuestFilter(QuestFilterOther, measure);
    LayoutQuestRows(100);
    int32_t row = 0;
    EXPECT_EQ(QuestBoxAt(g, 0, 770, 110, row), QuestBoxNone);
}

} // namespace
