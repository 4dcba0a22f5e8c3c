/*
 * Runs the chain of story events: it picks the next event, opens its dialogue or carries out a
 * window-less one at once, applies the player's answer and goes on when the window has closed.
 * OpenNextStoryEvent leads to OpenEventWindow and ShowEventPage; EventScreen_Next and
 * EventScreen_No execute the answer's results and request the close; EventScreen_Closed then calls
 * OpenNextStoryEvent again. EventState carries the chain between these calls: a negative
 * CurrentStoryEvent is a request still to be shown, and ContinueStage says that the answered event
 * may have a stage text to follow. An answer does not open the next window itself; that waits for
 * the close.
 */
#include <algorithm>

#include "model/SceneHooks.h"
#include "model/save/BetaLog.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/story/StoryEvents.h"
#include "model/world/World_Tables.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Sound.h"
#include "screens/kit/panels/Duskmarch_Companions.h"
#include "screens/map/events/Duskmarch_Event.h"
#include "screens/map/events/Duskmarch_EventText_Private.h"
#include "screens/map/events/Duskmarch_EventWindow.h"
#include "screens/map/journal/Duskmarch_Journal.h"
#include "screens/map/Duskmarch_Map_Private.h"
#include "screens/map/Duskmarch_MapScript.h"
#include "screens/map/events/Duskmarch_EventState.h"
#include "screens/map/Duskmarch_MapScriptState.h"
#include "screens/map/Duskmarch_MapState.h"

TEventState EventState;

bool StoryEventWindowShown()
{
    return EventState.WindowShown != 0;
}

SCREEN_INTERFACE_INSTANCE(TEventWindowHooks, EventWindowHooks);

namespace {

// The window shows a stage text of the answered event.
bool ShowingStageText = false;

// These two forms change what the last page offers. Another form gets plain Next, and
// EventScreen_Next compares the higher ones by number.
enum TEventForm : uint8_t {
    FormYesNo = 1,
    FormChoiceList = 2,
};

// Event numbers start at 1, so 0 and a still negative request give null.
const TStoryEvent* EventRecord(int32_t e)
{
    return e >= 1 && static_cast<size_t>(e) < StoryEvents.size() ? &StoryEvents[static_cast<size_t>(e)] : nullptr;
}

// Bounded by its own table: an event can have a record and yet no texts.
const TStoryEventText* EventTexts(int32_t e)
{
    return e >= 1 && static_cast<size_t>(e) < StoryEventTexts.size() ? &StoryEventTexts[static_cast<size_t>(e)]
                                                                     : nullptr;
}

// Asked before UpdateQuestEntry, so an event whose results did not count as a firing leaves its
// journal entry alone.
bool HasFiredOnce(int32_t e)
{
    return e >= 1 && static_cast<size_t>(e) < GameEvents.size() && GameEvents[static_cast<size_t>(e)].TimesFired > 0;
}

// An empty string stands for no stage text, whether the event, the stage or the text itself is
// missing; callers test just for empty.
std::u16string StageText(int32_t e, int32_t stage)
{
    const TStoryEventText* texts = EventTexts(e);
    if (texts == nullptr || stage < 0 || static_cast<size_t>(stage) >= texts->StageTexts.size())
        return std::u16string();
    return texts->StageTexts[static_cast<size_t>(stage)];
}

bool BuildingShown()
{
    return EventWindowHooks.BuildingScreenShown();
}

void RefreshPanels()
{
    UpdateResourcePanel();
    AdditionalPersonage.Refresh();
}

// The window stays shown until its close has run: a window under it (the
// building's) draws nothing of its own meanwhile.
void CloseEventWindow()
{
    CloseEventWindowRequest();
}

// A clock flight at the head stops for the dialogue and resumes after it
// with what is left of its time and its delta.
void SuspendClockFlight()
{
    // Acts only on a running flight at the head of the queue; an action of another kind there is
    // left alone.
    if (MapScriptState.Queue.empty() || MapScriptState.Queue.front().Kind != MapScriptClockFlight || MapScriptState.ClockFlight.On == 0)
        return;
    MapScriptState.ClockFlight.On = 0;
    // With a delta of 10000 or less the flight is just switched off, and the head keeps its own
    // time and value.
    if (MapScriptState.ClockFlight.Delta <= 10000)
        return;
    TMapScriptAction& head = MapScriptState.Queue.front();
    // Computed in 64 bits so the sum cannot overflow. Start 1000, Duration 5000 and a frame time
    // of 4000 leave 2000; at 5900 the 100 left are raised to 500, and an overdue flight gets 500
    // too.
    const int64_t left = int64_t{MapScriptState.ClockFlight.Start} + MapScriptState.ClockFlight.Duration - GetFrameTime(true);
    head.Start = 0;
    head.Duration = static_cast<int32_t>(std::clamp<int64_t>(left, 500, INT32_MAX));
    // The delta is measured again from the present clock: a target of 90000 with GameClock at
    // 50000 leaves 40000.
    head.Value = MapScriptState.ClockFlight.Target - GameClock;
}

void OpenEventWindow(int32_t event, const std::u16string& text, bool stageText)
{
    SuspendClockFlight();
    // With the building screen shown, the camera, the army and the scripted march are left as they
    // are.
    if (!BuildingShown()) {
        ResetMapCameraMotion();
        StopMapPlayerArmy(false);
        EndScriptedMarch();
    }
    (void)event;
    // Set before ShowEventPage, which reads it to hold back the choices and Yes/No on a stage
    // text.
    ShowingStageText = stageText;
    EventState.DialoguePages.clear();
    EventState.Speakers.clear();
    SplitDialoguePages(text);
    // A single page without a speaker is plain narration and is shown as page -1.
    const bool pageLess =
        EventState.DialoguePages.size() == 1 && EventState.DialoguePages[0].Side == TSpeakerSide::None;
    ShowEventPage(pageLess ? -1 : 0);
    EventState.WindowShown = 1;
    SetMapFrozen(true);
    OpenEventWindowRequest();
}

} // namespace

// Matches the whole name, which must already be lower case; 0 means no track belongs to the
// picture. EventScreen_Closed recognises these tracks by the range 60 to 68, so a number added
// here must fit that range or widen it there.
int32_t PictureMusicTrack(const std::u16string& lowerName)
{
    static const std::pair<const char16_t*, int32_t> tracks[] = {
        {u"court", 60},  {u"execution", 61}, {u"fire", 62},           {u"forestking", 63}, {u"hanged", 64},
        {u"stlandary", 65}, {u"swan", 66},   {u"unsleepingduke", 67}, {u"zmicer", 68},
    };
    for (const auto& [name, track] : tracks)
        if (lowerName == name)
            return track;
    return 0;
}

// Turns a line of the choice list into its meaning. ShowEventPage lists the follow-up events in
// reverse and the event's own answers after them, so with follow-ups {12, 15} item 0 is event 15,
// item 1 is event 12, item 2 is stage 0 and item 3 is stage 1.
TChoiceTarget ChoiceTarget(int32_t item, const TIntArray& followUps)
{
    const int32_t count = static_cast<int32_t>(followUps.size());
    TChoiceTarget target;
    if (item >= 0 && item < count)
        target.FollowUp = followUps[static_cast<size_t>(count - 1 - item)];
    else
        target.Stage = item < 0 ? 0 : item - count; // nothing selected: the first answer
    return target;
}

// Prepares text, picture, choices and answer mode of one page, then has the window lay it out.
// Page -1 takes the text of page 0 but leaves its ShownAt unstamped.
void ShowEventPage(int32_t page)
{
    const TStoryEvent* record = EventRecord(EventState.CurrentStoryEvent);
    std::u16string text;
    if (!EventState.DialoguePages.empty()) {
        TDialoguePage& shown = EventState.DialoguePages[static_cast<size_t>(std::max(page, 0))];
        text = shown.Text;
        if (page >= 0)
            shown.ShownAt = GetFrameTime(true);
    }
    EventState.ImageShown = 0;
    const size_t image = text.find(u"<image=");
    // The tag's opening is 7 characters long; a tag with fewer than 3 more behind it stays in the
    // text.
    if (image != std::u16string::npos && text.size() - image >= 10) {
        const size_t close = text.find(u'>', image);
        const size_t end = close == std::u16string::npos ? text.size() : close;
        // For "<image=Swan>Text" the closing bracket is at 11, so the name is the 4 characters
        // from 7 on, "swan" in lower case, and track 66 starts. Without a closing bracket the name
        // runs to the end of the text.
        EventState.ImageName = LowerCaseWide(TrimWide(text.substr(image + 7, end - image - 7)));
        // A name that reaches out of the picture folder is no picture.
        if (EventState.ImageName.find(u'\\') != std::u16string::npos || EventState.ImageName.find(u'/') != std::u16string::npos ||
            EventState.ImageName.find(u"..") != std::u16string::npos || EventState.ImageName.empty())
            EventState.ImageName = u"book_candle";
        EventState.ImageShown = 1;
        if (const int32_t track = PictureMusicTrack(EventState.ImageName); track != 0)
            PlayMusicTrack(track, 10000000);
        // Cuts the tag with its bracket, 12 characters in that example; an unclosed tag takes the
        // rest of the text with it.
        text.erase(image, close == std::u16string::npos ? std::u16string::npos : close + 1 - image);
    }
    FilterEventText(text, EventState.PageText);

    // Answers are offered only on the last page, so earlier pages offer Next alone. Page -1 counts
    // as last.
    const bool last = page < 0 || static_cast<size_t>(page) + 1 >= EventState.DialoguePages.size();
    EventState.Choices.clear();
    EventState.ChoiceFollowUps.clear();
    EventState.ChoiceSelection = -1;
    if (record != nullptr && record->Form == FormChoiceList && !ShowingStageText && last) {
        FilterFollowUpEvents(EventState.CurrentStoryEvent);
        // Kept as a copy, because EventScreen_Next resolves the selection against the list as it
        // was shown.
        EventState.ChoiceFollowUps = DueFollowUps;
        std::u16string filtered;
        for (auto f = EventState.ChoiceFollowUps.rbegin(); f != EventState.ChoiceFollowUps.rend(); ++f) {
            const TStoryEventText* texts = EventTexts(*f);
            FilterEventText(texts != nullptr ? texts->Title : std::u16string(), filtered);
            // Pushed even when the title is empty: a skipped line would shift the later ones
            // against ChoiceTarget.
            EventState.Choices.push_back(filtered);
        }
        // The captions follow in stage order, so a caption's place after the follow-ups is its
        // stage.
        if (const TStoryEventText* texts = EventTexts(EventState.CurrentStoryEvent); texts != nullptr)
            for (const std::u16string& caption : texts->Captions)
                EventState.Choices.push_back(caption);
    }
    EventState.AnswerMode =
        record != nullptr && record->Form == FormYesNo && !ShowingStageText && last ? AnswerYesNo : AnswerContinue;
    EventState.CurrentPage = page;
    LayoutEventPage();
}

// Shows or carries out events until a window opens, the map script has to run first, an encounter
// waits or no event is left.
void OpenNextStoryEvent()
{
    // Window-less events follow each other in this loop rather than by
    // recursion: a long chain cannot exhaust the stack.
    for (;;) {
        bool stageText = false;
        if (EventState.ContinueStage != 0) {
            const TStoryEvent* record = EventRecord(EventState.CurrentStoryEvent);
            // An event with one caption keeps one stage text, so whatever stage was answered,
            // stage 0 is looked up.
            if (record != nullptr && record->SingleCaption != 0)
                EventState.Stage = 0;
            stageText = !StageText(EventState.CurrentStoryEvent, EventState.Stage).empty();
        }
        // Script actions that do not drive the clock play out before a new event. A request keeps
        // its negative number for a later call; a due stage text does not wait.
        if (EventState.ContinueStage == 0 && !MapScriptState.Queue.empty() && !MapScriptDrivesClock())
            return;
        if (!stageText) {
            if (EventState.CurrentStoryEvent < 0) {
                // The request becomes the event in hand. Its outcome is chosen now, because both
                // the window-less path and EventScreen_Next read EventOutcome.
                EventState.CurrentStoryEvent = -EventState.CurrentStoryEvent;
                ChooseEventOutcome(EventState.CurrentStoryEvent);
                FilterFollowUpEvents(EventState.CurrentStoryEvent);
            } else {
                // An answered event ends up here as well, once its stage text is empty or has been
                // shown.
                EventState.CurrentStoryEvent = FindTriggeredEvent();
            }
        }
        const int32_t event = EventState.CurrentStoryEvent;
        const TStoryEvent* record = EventRecord(event);
        const bool hasText = stageText || (record != nullptr && (record->HasText == 1 || record->HasText == 3));
        // Used up here; left set, EventScreen_Next would take the coming page for a stage text and
        // close without executing results.
        EventState.ContinueStage = 0;
        if (hasText) {
            const TStoryEventText* texts = EventTexts(event);
            OpenEventWindow(event, stageText ? StageText(event, EventState.Stage) : texts != nullptr ? texts->Text : u"",
                            stageText);
            return;
        }
        if (record == nullptr)
            return;
        // Nobody answers a window-less event: the chosen outcome gives the stage, else it is stage
        // 0.
        ExecuteEventResults(event, EventOutcome.Chosen != 0 ? EventOutcome.Stage : 0);
        if (HasFiredOnce(event))
            UpdateQuestEntry(event);
        BetaLogWriteEvent(event, 0);
        ShowEventTutorial(event);
        ProcessEventResults();
        RunMapScript();
        RefreshPanels();
        // Goes round again only if the results left no script to wait for and no encounter;
        // otherwise EventScreen_Closed or a later call takes over.
        if (!((MapScriptState.Queue.empty() || MapScriptDrivesClock()) && EventState.EncounterPending == 0))
            return;
    }
}

// Turns the page while there are more, then takes the answer. Results are executed once, on the
// last page of the event's own text.
void EventScreen_Next(TGUI_Object* button)
{
    (void)button;
    if (EventState.CurrentPage >= 0 && static_cast<size_t>(EventState.CurrentPage) + 1 < EventState.DialoguePages.size()) {
        ShowEventPage(EventState.CurrentPage + 1);
        return;
    }
    const int32_t event = EventState.CurrentStoryEvent;
    EventState.LastAnsweredEvent = event;
    // A stage text belongs to an event whose results have already been executed, so Next just
    // closes it.
    if (EventState.ContinueStage != 0 || ShowingStageText) {
        EventState.ContinueStage = 0;
        ShowingStageText = false;
        CloseEventWindow();
        return;
    }
    const TStoryEvent* record = EventRecord(event);
    const uint8_t form = record != nullptr ? record->Form : 0;
    if (form == FormChoiceList) {
        const TChoiceTarget target = ChoiceTarget(EventState.ChoiceSelection, EventState.ChoiceFollowUps);
        if (target.FollowUp != 0) {
            // Picking a follow-up executes nothing of this event; the negative number makes
            // OpenNextStoryEvent start the chosen one after the close.
            EventState.CurrentStoryEvent = -target.FollowUp;
            BetaLogWriteEvent(EventState.LastAnsweredEvent, 1);
            CloseEventWindow();
            return;
        }
        EventState.Stage = target.Stage;
    } else {
        EventState.Stage = 0;
    }
    // For forms from 3 up the chosen outcome, not the button, decides the stage.
    if (form >= 3 && EventOutcome.Chosen != 0)
        EventState.Stage = EventOutcome.Stage;
    ExecuteEventResults(event, EventState.Stage);
    if (HasFiredOnce(event))
        UpdateQuestEntry(event);
    // Must come before ProcessEventResults: if the scenario ends there, CheckScenarioEnd hides the
    // panel, and a later layout would bring it back.
    EventResultsPanel_Layout(event, EventState.Stage, GUIVirtualSize.Width);
    EventState.ContinueStage = form >= 1 && form <= 4 && !StageText(event, EventState.Stage).empty() ? 1 : 0;
    ProcessEventResults();
    RunMapScript();
    RefreshPanels();
    BetaLogWriteEvent(event, 1);
    CloseEventWindow();
}

// No is the second answer, stage 1. ContinueStage is set without looking for a text;
// OpenNextStoryEvent does that and goes on to the next event if there is none.
void EventScreen_No(TGUI_Object* button)
{
    (void)button;
    const int32_t event = EventState.CurrentStoryEvent;
    EventState.LastAnsweredEvent = event;
    EventState.Stage = 1;
    ExecuteEventResults(event, 1);
    if (HasFiredOnce(event))
        UpdateQuestEntry(event);
    EventState.ContinueStage = 1;
    ProcessEventResults();
    RunMapScript();
    UpdateResourcePanel();
    BetaLogWriteEvent(EventState.LastAnsweredEvent, 1);
    CloseEventWindow();
}

// Escape means No only while Yes/No is offered; on other pages either key acts as Next.
void EventScreen_Key(bool escape)
{
    if (EventState.AnswerMode == AnswerYesNo && escape)
        EventScreen_No(nullptr);
    else
        EventScreen_Next(nullptr);
}

// Runs once the window is gone and either lets the next event take over or hands the map back.
void EventScreen_Closed()
{
    // Cleared before OpenNextStoryEvent, which sets it again if it opens a window; the test below
    // relies on that.
    EventState.WindowShown = 0;
    ShowingStageText = false;
    ShowEventTutorial(EventState.CurrentStoryEvent);
    RunMapScript();
    // A pending encounter stops the chain, but a stage text still due is shown first.
    if (!(EventState.EncounterPending != 0 && EventState.ContinueStage == 0))
        OpenNextStoryEvent();
    if (EventState.WindowShown != 0)
        return; // the next event's window took over
    EventState.Speakers.clear();
    // The chain has ended: the map is released and the results panel cleared, unless the building
    // screen is up, which is told instead.
    if (EventState.ContinueStage == 0 && (!MapScriptState.Queue.empty() || EventState.CurrentStoryEvent == 0 || EventState.EncounterPending != 0)) {
        if (BuildingShown()) {
            // The map stays frozen under the building window.
            EventWindowHooks.BuildingChainEnded(MapScriptState.Queue.empty());
        } else {
            SetMapFrozen(false);
            MetPlayerArmy = 0;
            AdditionalPersonage.Refresh();
            if (EventState.EncounterPending != 0)
                ProcessPlayerEncounters();
        }
        EventResultsPanel_Hide();
    }
    SceneHooks().UpdateArmyModel(PlayerArmy);
    RefreshMapScene();
    // One of the picture tracks is still playing, so the next music change is made due at the
    // current frame time.
    if (PlayingMusicTrack() >= 60 && PlayingMusicTrack() <= 68)
        SetNextMusicChange(GetFrameTime(false));
}
