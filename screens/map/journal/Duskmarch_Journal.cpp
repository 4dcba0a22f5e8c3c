/*
 * Keeps the quest journal: one entry per story event, and the rows the journal window lists from
 * them. RebuildQuestEntries takes state, parent and markers from the fired events,
 * UpdateQuestEntry the texts and the completed or failed marks. RebuildJournal then makes the
 * rows, each top-level quest followed by its sub-quests, and ApplyQuestFilter decides which are
 * visible; LayoutQuestRows has to follow to give them their places. Expanded and Tracked live in
 * the entries, so they outlast the rows, which are made anew each time. Clicks go through
 * QuestBoxAt to SetQuestTracked or SetQuestExpanded, which change entry and row together.
 */
#include "screens/map/journal/Duskmarch_Journal.h"

#include <algorithm>

#include "engine/sound/QX9_Sound.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/world/World_Tables.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Sound.h"
#include "screens/map/journal/Duskmarch_JournalState.h"

TJournalState JournalState;

TGUI_GraphicWindow* JournalWindow()
{
    return JournalState.Window;
}

namespace {

// The stage an event stands at when it is one of its stages, else -1.
int32_t JournalStageOf(int32_t event)
{
    // Both tables are checked, since their sizes may differ; past this point the event is a valid
    // index into each.
    if (event < 1 || event >= static_cast<int32_t>(GameEvents.size()) ||
        event >= static_cast<int32_t>(StoryEvents.size()))
        return -1;
    const int32_t stage = GameEvents[event].Stage;
    if (stage < 0 || stage >= static_cast<int32_t>(StoryEvents[event].Stages.size()))
        return -1;
    return stage;
}

// Index 0 is never a quest, so a Parent of 0 means no parent.
bool JournalEntryExists(int32_t event)
{
    return event >= 1 && event < static_cast<int32_t>(JournalState.QuestEntries.size());
}

// The journal text of a stage; an event with one caption keeps one journal
// text, which serves all of its stages.
std::u16string JournalTextOf(int32_t event, int32_t stage)
{
    // Expects an event and stage that JournalStageOf has accepted; only the text tables may be
    // shorter, and that gives an empty text.
    if (event >= static_cast<int32_t>(StoryEventTexts.size()))
        return {};
    const auto& texts = StoryEventTexts[event].JournalTexts;
    if (StoryEvents[event].SingleCaption != 0 && !texts.empty())
        return texts.front();
    return stage < static_cast<int32_t>(texts.size()) ? texts[stage] : std::u16string();
}

std::u16string JournalTitleOf(int32_t event)
{
    return event < static_cast<int32_t>(StoryEventTexts.size()) ? StoryEventTexts[event].Title : std::u16string();
}

// Op chooses what ValueA points at. Buildings and points count from 1, armies from 0. A number out
// of range keeps the marker's kind but leaves its default position.
TQuestMarker JournalMarkerOf(const TStoryResult& result)
{
    TQuestMarker marker;
    const int32_t id = result.ValueA;
    switch (result.Op) {
    case 1:
        marker.Kind = QuestMarkerBuilding;
        if (id >= 1 && id <= MapBuildings.Count) {
            marker.X = MapBuildings[id].Pos[0];
            marker.Z = MapBuildings[id].Pos[2];
        }
        break;
    case 2:
        marker.Kind = QuestMarkerPoint;
        if (id >= 1 && id <= MapPoints.Count) {
            marker.X = MapPoints[id].Pos[0];
            marker.Z = MapPoints[id].Pos[2];
        }
        break;
    case 3:
        marker.Kind = QuestMarkerArmy;
        if (id >= 0 && id < static_cast<int32_t>(GameArmies.size())) {
            marker.X = GameArmies[id].Pos[0];
            marker.Z = GameArmies[id].Pos[2];
        }
        break;
    default:
        break;
    }
    return marker;
}

bool RowListed(const TQuestList& list, int32_t event)
{
    return std::any_of(list.Rows.begin(), list.Rows.end(), [&](const TQuestRow& r) { return r.Event == event; });
}

// Looks one level up only; a quest without a parent gets 0.
uint8_t ParentMarksOf(int32_t event)
{
    if (!JournalEntryExists(event))
        return 0;
    const int32_t parent = JournalState.QuestEntries[event].Parent;
    return JournalEntryExists(parent) ? JournalState.QuestEntries[parent].Marks : 0;
}

// A sub-quest also counts as done when its parent is, whatever its own marks say.
bool QuestDone(int32_t event)
{
    return JournalEntryExists(event) && ((JournalState.QuestEntries[event].Marks | ParentMarksOf(event)) & 3) != 0;
}

// A row's track box shows only for a quest with markers that is not done;
// a quest stays tracked only while its box shows.
void RefreshTrackBox(TQuestRow& row)
{
    if (!JournalEntryExists(row.Event))
        return;
    TEventStructure& entry = JournalState.QuestEntries[row.Event];
    bool shown = entry.HasMarkers != 0 && !QuestDone(row.Event);
    // A sub-quest under a closed parent shows no box, so the line below drops its tracking as
    // well.
    if (row.Sub && JournalEntryExists(entry.Parent) && JournalState.QuestEntries[entry.Parent].Expanded == 0)
        shown = false;
    row.TrackShown = shown;
    if (!shown)
        entry.Tracked = 0;
    row.TrackTicked = entry.Tracked != 0;
}

} // namespace

// Reads the markers from the event records instead of the entries, so an event fired since the
// last rebuild is included. Tracked and the marks still come from the entries.
std::vector<TOpenQuestMarker> OpenQuestMarkers()
{
    std::vector<TOpenQuestMarker> found;
    const int32_t events = static_cast<int32_t>(std::min(StoryEvents.size(), GameEvents.size()));
    for (int32_t e = 1; e < events; e++) {
        if (GameEvents[e].TimesFired <= 0 || StoryEvents[e].Stages.empty())
            continue;
        const bool tracked = JournalEntryExists(e) && JournalState.QuestEntries[e].Tracked != 0;
        // A done quest drops out unless its entry is still marked as tracked.
        if (!tracked && QuestDone(e))
            continue;
        // The stage as RebuildQuestEntries takes it.
        const TStoryStage& s = StoryEvents[e].Stages[static_cast<size_t>(std::max(JournalStageOf(e), 0))];
        if (s.JournalQuest == 0 && s.JournalNote == 0)
            continue;
        for (const TStoryResult& r : s.Results)
            if (r.Kind == JournalResultKind && r.Sub == JournalMarker)
                found.push_back({JournalMarkerOf(r), tracked});
    }
    return found;
}

void ResetQuestEntries()
{
    // One more than the event count, because entries are indexed by event number and 0 stays
    // unused. Marks, tracking and open parents are all lost here.
    JournalState.QuestEntries.assign(static_cast<size_t>(std::max(StoryEventCount, 0)) + 1, TEventStructure{});
    for (size_t e = 0; e < JournalState.QuestEntries.size(); e++)
        JournalState.QuestEntries[e].Event = static_cast<int32_t>(e);
}

// Takes over the texts of the event's present stage and marks the quests that stage completes or
// fails, which may be other events than this one.
void UpdateQuestEntry(int32_t event)
{
    if (!JournalEntryExists(event))
        return;
    const int32_t stage = JournalStageOf(event);
    if (stage < 0)
        return;
    const TStoryStage& s = StoryEvents[event].Stages[stage];
    TEventStructure& entry = JournalState.QuestEntries[event];
    entry.Text = JournalTextOf(event, stage);
    entry.Title = JournalTitleOf(event);
    bool news = s.JournalQuest != 0 || s.JournalNote != 0;
    // A stage with more than 32 results marks no quest, though its texts are still taken.
    if (s.Results.size() <= 32)
        for (const TStoryResult& r : s.Results) {
            if (r.Kind != JournalResultKind || (r.Sub != JournalCompletes && r.Sub != JournalFails))
                continue;
            // A result naming no quest of this scenario marks nothing.
            if (!JournalEntryExists(r.ValueA))
                continue;
            // Marks are only added, so running the same event again changes nothing, and a quest
            // can carry both marks.
            JournalState.QuestEntries[r.ValueA].Marks |= r.Sub == JournalCompletes ? QuestCompleted : QuestFailed;
            news = true;
        }
    // One call counts as one piece of news, however many quests it marked.
    if (news)
        JournalState.NewQuestCounter++;
}

void UpdateAllQuestEntries()
{
    // Counts again from zero: the counter ends as the number of fired events whose stage brings
    // news.
    JournalState.NewQuestCounter = 0;
    for (int32_t e = 1; e < static_cast<int32_t>(JournalState.QuestEntries.size()); e++)
        if (e < static_cast<int32_t>(GameEvents.size()) && GameEvents[e].TimesFired > 0)
            UpdateQuestEntry(e);
}

void RebuildQuestEntries()
{
    // Entries are thrown away only if their number no longer fits the scenario; otherwise marks,
    // tracking and open parents survive the rebuild.
    if (static_cast<int32_t>(JournalState.QuestEntries.size()) != StoryEventCount + 1)
        ResetQuestEntries();
    // The existing rows lose their track boxes until ApplyQuestFilter works them out again.
    for (TQuestRow& row : JournalState.QuestList.Rows) {
        row.TrackShown = false;
        row.TrackTicked = false;
    }
    for (int32_t e = 1; e < static_cast<int32_t>(JournalState.QuestEntries.size()); e++) {
        TEventStructure& entry = JournalState.QuestEntries[e];
        entry.Fired = e < static_cast<int32_t>(GameEvents.size()) ? GameEvents[e].TimesFired : 0;
        if (entry.Fired <= 0 || e >= static_cast<int32_t>(StoryEvents.size()))
            continue;
        int32_t stage = JournalStageOf(e);
        // A fired event whose stage is out of range is listed by its first stage; the check for
        // empty Stages below must come before that index is used.
        if (stage < 0)
            stage = 0;
        // Cleared before the checks that skip the event, so markers of an earlier stage do not
        // linger.
        entry.Markers.clear();
        entry.HasMarkers = 0;
        if (StoryEvents[e].Stages.empty())
            continue;
        const TStoryStage& s = StoryEvents[e].Stages[stage];
        if (s.JournalQuest == 0 && s.JournalNote == 0)
            continue;
        if (s.JournalNote != 0)
            entry.State = QuestOther;
        // Tested after the note, so a stage with both counts as a main quest.
        if (s.JournalQuest != 0)
            entry.State = QuestMain;
        for (const TStoryResult& r : s.Results) {
            if (r.Kind != JournalResultKind)
                continue;
            // A stage that names no parent keeps the one set by an earlier rebuild.
            if (r.Sub == JournalParent)
                entry.Parent = r.ValueA;
            else if (r.Sub == JournalMarker) {
                entry.Markers.push_back(JournalMarkerOf(r));
                entry.HasMarkers = 1;
            }
        }
    }
    UpdateAllQuestEntries();
}

void MarkParentQuests()
{
    // All flags are cleared in a pass of their own; in a single loop a later sub-quest would wipe
    // the flag an earlier one had set.
    for (TEventStructure& entry : JournalState.QuestEntries)
        if (JournalEntryExists(entry.Parent))
            JournalState.QuestEntries[entry.Parent].HasSubQuests = 0;
    for (const TEventStructure& entry : JournalState.QuestEntries) {
        const int32_t p = entry.Parent;
        // Only a quest without a parent can hold sub-quests, which keeps the journal at two
        // levels.
        if (JournalEntryExists(p) && JournalState.QuestEntries[p].Parent == 0)
            JournalState.QuestEntries[p].HasSubQuests = 1;
    }
}

void PlayJournalSound(int32_t sound)
{
    if (sound != 0)
        Sound_Play(sound, true, false);
}

// Compares for difference and not for more, since the recount in UpdateAllQuestEntries can also
// lower the counter. RebuildJournal makes both equal.
bool HasNewQuests()
{
    return JournalState.NewQuestCounter != JournalState.SeenQuestCounter;
}

// ---------------------------------------------------------------------------
// Rows

bool QuestRowVisible(int32_t filter, bool sub, uint8_t questKind, uint8_t marks, uint8_t parentMarks)
{
    const bool done = (marks & 3) != 0;
    const bool parentDone = (parentMarks & 3) != 0;
    switch (filter) {
    case QuestFilterAll:
        return true;
    case QuestFilterMain:
        // Sub-quests follow their parent. A completed one under an open parent stays in the main
        // list and is missing from the done list until the parent is done.
        return sub ? !parentDone : questKind == QuestMain && !done;
    case QuestFilterOther:
        return !sub && questKind == QuestOther;
    case QuestFilterDone:
        return sub ? parentDone : done;
    default:
        return true;
    }
}

// Failed is tested first, so a quest with both marks shows as failed.
uint32_t QuestRowColour(uint8_t marks)
{
    if (marks & QuestFailed)
        return QuestFailedInk;
    if (marks & QuestCompleted)
        return QuestCompletedInk;
    return 0x000000FFu;
}

// Drops characters from the end until the title fits: at 10 a character and a width of 45,
// "Ravens" becomes "Rave". If nothing is left, a dot keeps the row from having no title.
std::u16string FitQuestTitle(const std::u16string& title, int32_t width,
                             const std::function<int32_t(const std::u16string&)>& measure)
{
    std::u16string t = title;
    while (!t.empty() && measure(t) > width)
        t.pop_back();
    return t.empty() ? std::u16string(u".") : t;
}

// A time in the future, as after the clock was set back, reads as zero.
std::u16string QuestReceivedText(const std::u16string& pattern, double sinceMinutes)
{
    return ReplaceAll(pattern, u"%%", FormatGameTime(std::max(sinceMinutes, 0.0)));
}

void AddQuestRow(TQuestList& list, int32_t event, const TQuestRowMeasure& measure)
{
    // The second test keeps an event from being listed twice.
    if (!JournalEntryExists(event) || RowListed(list, event))
        return;
    const TEventStructure& entry = JournalState.QuestEntries[event];
    TQuestRow row;
    row.Event = event;
    row.Visible = 1;
    // RebuildJournal adds sub-quests without looking at their State, so one that is neither main
    // nor other is taken as other here.
    row.QuestKind = entry.State == QuestMain ? QuestMain : QuestOther;
    row.Sub = JournalEntryExists(entry.Parent);
    // A sub-quest shows its own marks only once its parent has marks; until then it looks open.
    row.Marks = (!row.Sub || JournalState.QuestEntries[entry.Parent].Marks != 0) ? entry.Marks : 0;
    row.Expanded = entry.Expanded != 0;
    row.TrackTicked = entry.Tracked != 0;
    const std::u16string title = StripTextComment(entry.Title);
    row.Title = measure.FitTitle(title);
    const std::u16string text = FilterEventText(entry.Text);
    // Texts under 5 characters get a dot instead of the indent, so even an empty one has something
    // to measure.
    row.Text = text.size() < 5 ? text + u"." : u"    " + text;
    row.Height = measure.TextHeight(row.Text) + 10;
    if (event < static_cast<int32_t>(GameEvents.size()))
        row.ReceivedClock = static_cast<double>(GameEvents[event].LastClock) / 10000.0;
    // Both clocks are divided by 10000 first: a GameClock of 900000 and a LastClock of 300000 give
    // 90 - 30 = 60.
    row.TimeText = QuestReceivedText(JournalState.GettingQuestText, static_cast<double>(GameClock) / 10000.0 - row.ReceivedClock);
    list.Rows.push_back(std::move(row));
}

void ApplyQuestFilter()
{
    std::vector<TQuestRow>& rows = JournalState.QuestList.Rows;
    for (TQuestRow& row : rows)
        row.Visible = QuestRowVisible(JournalState.QuestFilter, row.Sub, row.QuestKind, row.Marks, ParentMarksOf(row.Event)) ? 1 : 0;
    // A row's kind depends on the row after it, so sub-quests must directly follow their parent.
    // The rows P, S1, S2, Q become parent, sub, last sub and single.
    for (size_t i = 0; i < rows.size(); i++) {
        TQuestRow& row = rows[i];
        const bool nextSub = i + 1 < rows.size() && rows[i + 1].Sub;
        if (row.Sub)
            row.Kind = nextSub ? RowSub : RowLastSub;
        else
            row.Kind = nextSub && JournalState.QuestEntries[row.Event].HasSubQuests != 0 ? RowParent : RowSingle;
        RefreshTrackBox(row);
    }
}

// Uses Fired, State and Parent as RebuildQuestEntries left them, so that has to run first for
// newly fired events to appear. Row numbers from before this call are no longer valid.
void RebuildJournal(const TQuestRowMeasure& measure)
{
    JournalState.QuestList.Rows.clear();
    UpdateAllQuestEntries();
    // Needed before the loop, which looks for sub-quests only where HasSubQuests is set.
    MarkParentQuests();
    JournalState.QuestList.Rows.reserve(JournalState.QuestEntries.size());
    for (int32_t e = 1; e < static_cast<int32_t>(JournalState.QuestEntries.size()); e++) {
        const TEventStructure& entry = JournalState.QuestEntries[e];
        // Sub-quests are left out here and added under their parent below.
        if (entry.Fired <= 0 || (entry.State != QuestMain && entry.State != QuestOther) || entry.Parent != 0)
            continue;
        AddQuestRow(JournalState.QuestList, e, measure);
        if (entry.HasSubQuests == 0)
            continue;
        for (int32_t s = 1; s < static_cast<int32_t>(JournalState.QuestEntries.size()); s++)
            if (JournalState.QuestEntries[s].Parent == e && JournalState.QuestEntries[s].Fired > 0)
                AddQuestRow(JournalState.QuestList, s, measure);
    }
    ApplyQuestFilter();
    // Building the journal counts as having seen its news, so HasNewQuests turns false.
    JournalState.SeenQuestCounter = JournalState.NewQuestCounter;
}

// Stacks the visible rows from listTop and puts the others at -700. With a top of 100, heights of
// 40 and 60 and a hidden row between them, the tops are 100, -700 and 140.
void LayoutQuestRows(int32_t listTop)
{
    JournalState.QuestList.Top = listTop;
    std::vector<TQuestRow>& rows = JournalState.QuestList.Rows;
    int32_t y = listTop;
    for (TQuestRow& row : rows) {
        row.FrameHeight = 0;
        if (row.Visible == 0) {
            row.Top = -700;
            continue;
        }
        row.Top = y;
        y += row.Height;
    }
    // An open parent's frame takes in the sub-rows that follow it.
    for (size_t i = 0; i < rows.size(); i++) {
        TQuestRow& row = rows[i];
        if (row.Visible == 0 || row.Sub)
            continue;
        row.FrameHeight = row.Height;
        if (row.Kind != RowParent || !row.Expanded)
            continue;
        // Stops at the next top-level row. A parent 40 high with visible sub-rows of 30 and 50
        // gets a frame of 120.
        for (size_t j = i + 1; j < rows.size() && rows[j].Sub; j++)
            if (rows[j].Visible != 0)
                row.FrameHeight += rows[j].Height;
    }
}

// An unknown filter is clamped to the nearest valid one. The rows are made anew without places, so
// LayoutQuestRows has to follow.
void SetQuestFilter(int32_t filter, const TQuestRowMeasure& measure)
{
    JournalState.QuestFilter = std::clamp(filter, static_cast<int32_t>(QuestFilterAll), static_cast<int32_t>(QuestFilterDone));
    RebuildJournal(measure);
}

void SetQuestExpanded(int32_t row, bool expanded)
{
    if (row < 0 || row >= static_cast<int32_t>(JournalState.QuestList.Rows.size()))
        return;
    TQuestRow& r = JournalState.QuestList.Rows[row];
    // The sound plays only on a real change, not when the same state is set again.
    if (r.Expanded != expanded)
        PlayJournalSound(expanded ? ScreenSounds().WindowPExpand : ScreenSounds().WindowPCollapse);
    r.Expanded = expanded;
    // Written before the loop below, because RefreshTrackBox reads the parent's Expanded from the
    // entry.
    if (JournalEntryExists(r.Event))
        JournalState.QuestEntries[r.Event].Expanded = expanded ? 1 : 0;
    if (!r.Sub)
        for (TQuestRow& other : JournalState.QuestList.Rows)
            if (other.Sub && JournalEntryExists(other.Event) && JournalState.QuestEntries[other.Event].Parent == r.Event) {
                // On opening, the sub-quests take over the parent's tracking in place of their
                // own; on closing, RefreshTrackBox clears it again.
                JournalState.QuestEntries[other.Event].Tracked = JournalState.QuestEntries[r.Event].Tracked;
                RefreshTrackBox(other);
            }
    LayoutQuestRows(JournalState.QuestList.Top);
}

void SetQuestTracked(int32_t row, bool tracked)
{
    if (row < 0 || row >= static_cast<int32_t>(JournalState.QuestList.Rows.size()))
        return;
    TQuestRow& r = JournalState.QuestList.Rows[row];
    if (!JournalEntryExists(r.Event))
        return;
    JournalState.QuestEntries[r.Event].Tracked = tracked ? 1 : 0;
    // May take the tick back: a quest that is done or has no markers shows no box and cannot stay
    // tracked.
    RefreshTrackBox(r);
    if (!r.Sub)
        for (TQuestRow& other : JournalState.QuestList.Rows)
            if (other.Sub && JournalEntryExists(other.Event) && JournalState.QuestEntries[other.Event].Parent == r.Event) {
                // Passes on the requested value and not the parent's result, so sub-quests with
                // markers are tracked even if the parent has none.
                JournalState.QuestEntries[other.Event].Tracked = tracked ? 1 : 0;
                RefreshTrackBox(other);
            }
}

// ---------------------------------------------------------------------------
// Row boxes

TQuestRowBoxes QuestRowBoxes(const TQuestListGeometry& g, int32_t top, bool sub)
{
    const int32_t indent = sub ? g.SubIndent : 0;
    // Centres the box in the title line: a title height of 40 and a box of 20 put it 10 below the
    // row's top.
    const int32_t boxTop = top + (g.TitleHeight - g.BoxSize) / 2;
    TQuestRowBoxes boxes;
    boxes.Track = {g.ListX + g.BoxMargin + indent, boxTop, g.BoxSize, g.BoxSize};
    boxes.Expand = {g.ListX + g.ListWidth - g.BoxMargin - g.BoxSize, boxTop, g.BoxSize, g.BoxSize};
    // The indent moves the track box fully, the expand box not at all and this area by half: with
    // a list width of 500, an area of 100 and an indent of 40 it starts at 220 instead of 200.
    boxes.ExpandArea = {g.ListX + (g.ListWidth + indent - g.ExpandAreaWidth) / 2,
                        top + (g.TitleHeight - g.ExpandAreaHeight) / 2, g.ExpandAreaWidth, g.ExpandAreaHeight};
    return boxes;
}

// Finds the box under a point given in the same coordinates as the list. On a miss row is -1, so
// callers must check the result before using it.
int32_t QuestBoxAt(const TQuestListGeometry& g, int32_t scroll, int32_t x, int32_t y, int32_t& row)
{
    row = -1;
    const TQuestBoxRect list{g.ListX, g.ListY, g.ListWidth, g.ListHeight};
    // Rows scrolled out of the list still have boxes; this test keeps them from being hit.
    if (!list.Contains(x, y))
        return QuestBoxNone;
    for (size_t i = 0; i < JournalState.QuestList.Rows.size(); i++) {
        const TQuestRow& r = JournalState.QuestList.Rows[i];
        if (r.Visible == 0)
            continue;
        // Row tops come from LayoutQuestRows and ignore scrolling: a top of 300 at scroll 120 is
        // tested at 180.
        const TQuestRowBoxes boxes = QuestRowBoxes(g, r.Top - scroll, r.Sub);
        // Tested first, so the track box wins where boxes overlap; a box that is not shown cannot
        // be hit.
        if (r.TrackShown && boxes.Track.Contains(x, y)) {
            row = static_cast<int32_t>(i);
            return QuestBoxTrack;
        }
        if (boxes.Expand.Contains(x, y) || boxes.ExpandArea.Contains(x, y)) {
            row = static_cast<int32_t>(i);
            return QuestBoxExpand;
        }
    }
    return QuestBoxNone;
}

// Flips the state the row shows at present. The box hit is returned even if SetQuestTracked does
// not keep the tick.
int32_t ClickQuestBox(const TQuestListGeometry& g, int32_t scroll, int32_t x, int32_t y)
{
    int32_t row = -1;
    const int32_t hit = QuestBoxAt(g, scroll, x, y, row);
    if (hit == QuestBoxTrack)
        SetQuestTracked(row, !JournalState.QuestList.Rows[static_cast<size_t>(row)].TrackTicked);
    else if (hit == QuestBoxExpand)
        SetQuestExpanded(row, !JournalState.QuestList.Rows[static_cast<size_t>(row)].Expanded);
    return hit;
}
