// The story event window under the screen harness: a dialogue answered page
// by page with Space, a yes/no question answered with Esc, a choice list
// whose first item starts a follow-up, and the results panel of an answer.
#include "screens/map/Duskmarch_EventWindow.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "model/save/SavedGame.h"
#include "model/story/StoryEvents.h"
#include "model/tables/Global.h"
#include "model/world/World_Tables.h"
#include "render/QX9_GUI.h"
#include "render/QX9_GUI_Controls.h"
#include "render/QX9_GUI_GraphicWindow.h"
#include "render/QX9_GUI_StringList.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/map/Duskmarch_Event.h"
#include "screens/map/Duskmarch_EventText.h"
#include "screens/map/Duskmarch_MapScript.h"
#include "tests/screens/ScreenHarness.h"

namespace {

enum : int32_t { WinDialogue = 1, WinQuestion = 2, WinChoice = 3, WinFollowUpA = 4, WinFollowUpB = 5, WinPlain = 6 };

void AddWindowEvent(int32_t e, uint8_t form, const std::u16string& text, std::vector<std::u16string> captions = {})
{
    TStoryEvent& record = StoryEvents[static_cast<size_t>(e)];
    record = TStoryEvent{};
    record.Form = form;
    record.HasText = 1;
    record.RepeatLimit = -1;
    record.StageCount = std::max<int32_t>(2, static_cast<int32_t>(captions.size()));
    record.Stages.resize(static_cast<size_t>(record.StageCount));
    TStoryEventText& texts = StoryEventTexts[static_cast<size_t>(e)];
    texts = TStoryEventText{};
    texts.Text = text;
    texts.Title = e == WinFollowUpA ? u"Take the ferry" : u"Climb the pass";
    texts.Captions = std::move(captions);
}

bool EventTextBright(uint32_t rgb)
{
    return ((rgb >> 16) & 0xFF) > 180 && ((rgb >> 8) & 0xFF) > 150;
}

class EventWindowTest : public TScreenHarness {
protected:
    void TearDown() override
    {
        if (Event_Window != nullptr) {
            GUI_OpenWindows.erase(std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), Event_Window),
                                  GUI_OpenWindows.end());
            EventScreen_Free();
            delete Event_Window;
            Event_Window = nullptr;
        }
        EventWindowHooks = TEventWindowHooks{};
        EventResultsPanel_Hide();
        ResetMapScript();
        CurrentStoryEvent = 0;
        ContinueStage = 0;
        EventWindowShown = 0;
        EventGoldChange = 0;
        EventItemChanges.clear();
        StoryEvents.clear();
        StoryEventTexts.clear();
        GameEvents.clear();
        FollowUpEvents.clear();
        StoryEventCount = 0;
        MapFrozen = 0;
        TScreenHarness::TearDown();
    }
    bool StartEvents()
    {
        if (!Start())
            return false;
        HeroName = u"Ada";
        HeroKind = 1;
        // The hero leads the player's army: "<p=hero>" pages show its type.
        if (static_cast<size_t>(PlayerArmy) < ArmyUnits.size())
            ArmyUnits[static_cast<size_t>(PlayerArmy)][1].UnitType = 1;
        UnitTypeCount = std::max(UnitTypeCount, 1);
        StoryEventCount = 6;
        StoryEvents.assign(7, TStoryEvent{});
        StoryEventTexts.assign(7, TStoryEventText{});
        GameEvents.assign(7, TGameEvent{});
        for (TGameEvent& g : GameEvents) {
            g.Stage = -1;
            g.LastClock = -10000;
        }
        FollowUpEvents.assign(7, TIntArray{});
        FollowUpEvents[WinChoice] = {WinFollowUpA, WinFollowUpB};
        AddWindowEvent(WinDialogue, 0,
                       u"<p=hero>: #heroname here. The bridge is down and the river runs high.<p=Ferryman>"
                       u"I can take you across, <a>for a price</a>.<p=hero>Then we pay.");
        AddWindowEvent(WinQuestion, 1, u"A stranger asks to join the army. Take him along?");
        AddWindowEvent(WinChoice, 2, u"Two roads lead north.", {u"Wait for the spring", u"Turn back"});
        AddWindowEvent(WinFollowUpA, 0, u"The ferry creaks across the dark water.");
        AddWindowEvent(WinFollowUpB, 0, u"Snow lies on the pass.");
        AddWindowEvent(WinPlain, 0, u"The night is quiet.");
        ResetMapScript();
        InstallEventScreen();
        EventScreen_Create();
        EventResultsPanel_Create();
        return Event_Window != nullptr;
    }
    // The map frame's call: the driver opens the window inside a frame step.
    void Request(int32_t event)
    {
        void (*open)() = EventWindowHooks.Open;
        EventWindowHooks.Open = [] {};
        CurrentStoryEvent = -event;
        EventScreen_OpenNextEvent();
        EventWindowHooks.Open = open;
        ASSERT_EQ(EventWindowShown, 1);
        OpenScreen(Event_Window, &EventHotkeyHeld);
        WaitFrames(2);
    }
    void Tap(int32_t key)
    {
        KeyDown(key);
        WaitFrames(2);
        KeyUp(key);
        WaitFrames(3);
    }
    TGUI_StringList* TextList() { return dynamic_cast<TGUI_StringList*>(Event_Window->FindObject("Event_Text")); }
};

TEST_F(EventWindowTest, DialoguePagesThenTheAnswer)
{
    ASSERT_TRUE(StartEvents());
    Request(WinDialogue);
    ASSERT_TRUE(IsOpen(Event_Window));
    ASSERT_EQ(CurrentEventPage, 0);
    TGUI_StringList* list = TextList();
    ASSERT_NE(list, nullptr);
    ASSERT_FALSE(list->Texts.empty());
    EXPECT_EQ(list->Texts[0], u"Ada") << "the hero's page is headed by the hero's name";
    // The text is drawn: light letters on the dark plate.
    EXPECT_GT(Count(list->X, list->Y, list->X + list->Width, list->Y + 120, EventTextBright), 50);
    Shot("event_dialogue");

    Tap(32);
    EXPECT_EQ(CurrentEventPage, 1);
    EXPECT_EQ(TextList()->Texts[0], u"Ferryman");
    Tap(27); // Esc on a plain event also goes on
    EXPECT_EQ(CurrentEventPage, 2);
    EXPECT_EQ(GameEvents[WinDialogue].TimesFired, 0);
    Tap(32);
    EXPECT_EQ(GameEvents[WinDialogue].TimesFired, 1);
    EXPECT_EQ(EventStage, 0);
    WaitFrames(2);
    EXPECT_FALSE(IsOpen(Event_Window));
    EXPECT_EQ(MapFrozen, 0);
}

TEST_F(EventWindowTest, QuestionAnsweredNoWithEsc)
{
    ASSERT_TRUE(StartEvents());
    Request(WinQuestion);
    ASSERT_EQ(EventAnswerMode, AnswerYesNo);
    EXPECT_EQ(Event_Window->GetValue("YesNo.vis"), 1);
    EXPECT_EQ(Event_Window->FindObject("b_Close")->Visible, 0);
    EXPECT_EQ(Event_Window->FindObject("b_No")->Visible, 1);
    Shot("event_question");
    Tap(27);
    EXPECT_EQ(GameEvents[WinQuestion].Stage, 1);
    WaitFrames(2);
    EXPECT_FALSE(IsOpen(Event_Window));
}

TEST_F(EventWindowTest, ChoiceListClickPicksTheAnswer)
{
    ASSERT_TRUE(StartEvents());
    Request(WinChoice);
    auto* choices = dynamic_cast<TGUI_StringList*>(Event_Window->FindObject("Event_Choices"));
    ASSERT_NE(choices, nullptr);
    ASSERT_EQ(choices->Visible, 1);
    ASSERT_EQ(EventChoices.size(), 2u) << "no follow-up is due: the answers alone";
    EXPECT_EQ(EventChoices[1], u"Turn back");
    Shot("event_choices");
    // A click on the second line picks it; Next applies that answer.
    const int32_t lineHeight = choices->GetTextHeight() / 2;
    Move(choices->X + 40, choices->Y + lineHeight + lineHeight / 2);
    WaitFrames(2);
    Press();
    WaitFrames(1);
    Release();
    WaitFrames(2);
    ASSERT_EQ(EventChoiceSelection, 1);
    Tap(32);
    EXPECT_EQ(GameEvents[WinChoice].Stage, 1);
    WaitFrames(2);
    EXPECT_FALSE(IsOpen(Event_Window));
}

TEST_F(EventWindowTest, ResultsPanelShowsGoldAndItems)
{
    ASSERT_TRUE(StartEvents());
    // The last answer's results as the model leaves them.
    EventGoldChange = 150;
    EventItemChanges = {{3, 2, 1}, {5, 1, 1}, {7, 1, -1}};
    EventResultsPanel_Layout(WinDialogue, 0, GUIVirtualSize.Width);
    Request(WinPlain);
    ASSERT_EQ(EventCollect.Visible, 1);
    EXPECT_EQ(EventCollect.GoldReceived, 150);
    EXPECT_EQ(Event_Window->FindObject("c_1")->Visible, 1);
    EXPECT_EQ(Event_Window->FindObject("c_2")->Visible, 1);
    EXPECT_EQ(Event_Window->FindObject("c_3")->Visible, 0);
    auto* amount = dynamic_cast<TGUI_Label*>(Event_Window->FindObject("Event_Amount"));
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(amount->GetText(), u"150");
    Shot("event_results");
}

} // namespace
