// The story event window under the screen harness: a dialogue answered page
// by page with Space, a yes/no question answered with Esc, a choice list
// whose first item starts a follow-up, and the results panel of an answer.
#include "screens/map/events/Duskmarch_EventWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "model/save/SavedGame.h"
#include "model/scenario/ScenarioMap_Records.h"
#include "model/story/StoryEvents.h"
#include "model/tables/Global.h"
#include "model/world/World_Tables.h"
#include "engine/QX9_Math.h"
#include "model/Support.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_SceneMeshes.h"
#include "render/QX9_Render_Scenes.h"
#include "render/QX9_Render_Sprites.h"
#include "scenes/arena/Arena_Personages.h"
#include "scenes/arena/Arena_Scene.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_SharedTables.h"
#include "screens/map/Duskmarch_Map.h"
#include "screens/map/events/Duskmarch_Event.h"
#include "screens/map/events/Duskmarch_EventText.h"
#include "screens/map/Duskmarch_MapScript.h"
#include "tests/screens/ScreenHarness.h"
#include "screens/front/Duskmarch_GameWiring.h"
#include "screens/map/events/Duskmarch_EventState.h"
#include "screens/map/Duskmarch_MapScriptState.h"
#include "screens/map/Duskmarch_MapState.h"
#include "screens/kit/Duskmarch_KitState.h"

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

// The speaker's name in its red-brown ink on the light plate.
bool EventSpeakerInk(uint32_t rgb)
{
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return r < 170 && r > g + 30 && g >= b - 10;
}
// The body text's dark ink.
bool EventTextInk(uint32_t rgb)
{
    return ((rgb >> 16) & 0xFF) < 110 && ((rgb >> 8) & 0xFF) < 100 && (rgb & 0xFF) < 90;
}

class EventWindowTest : public TScreenHarness {
protected:
    explicit EventWindowTest(const TPlayScreen& screen = LayoutScreen) : TScreenHarness(screen) {}
    void TearDown() override
    {
        DestroyEventWindow();
        EventWindowHooks = TEventWindowHooks{};
        // Models of a window left open go with the renderer the test made.
        FreeEventSpeakers();
        EventState.Speakers.clear();
        EventResultsPanel_Hide();
        ResetMapScript();
        EventState.CurrentStoryEvent = 0;
        EventState.ContinueStage = 0;
        EventState.WindowShown = 0;
        EventGoldChange = 0;
        EventItemChanges.clear();
        StoryEvents.clear();
        StoryEventTexts.clear();
        GameEvents.clear();
        FollowUpEvents.clear();
        StoryEventCount = 0;
        MapState.Frozen = 0;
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
        InstallWiring("MapEventScreen");
        EventScreen_Create();
        EventResultsPanel_Create();
        return EventState.Window != nullptr;
    }
    // A results fixture: the answer's gold, items and personages, the page
    // shown under them and the number of groups the panel shows.
    struct TResultsCase {
        const char* Case;
        int32_t Gold;
        int32_t Event;
        std::vector<TEventItemChange> Items;
        std::vector<TEventUnitChange> Units;
        int32_t Groups;
    };
    // Each case's results over its page, in English and then in Russian:
    // `check` looks at the window, a shot is left, the page is answered.
    void ShowResults(const std::vector<TResultsCase>& cases, const std::string& shot,
                     const std::function<void(const TResultsCase&)>& check)
    {
        for (const char* language : {"eng", "rus"}) {
            MakeEventScreenIn(language);
            // The answers read in the pass's language, not in the window
            // file's English.
            TextsIni->SelectSection("Texts");
            for (const auto& [caption, key] :
                 {std::pair{"c_Close", "EventNext"}, std::pair{"c_Yes", "EventYes"}, std::pair{"c_No", "EventNo"}}) {
                const auto* text = dynamic_cast<const TGUI_Label*>(EventState.Window->FindObject(caption));
                ASSERT_NE(text, nullptr) << caption;
                EXPECT_EQ(text->GetText(), GetLocalizedText(*TextsIni, key)) << language << " " << caption;
            }
            for (size_t i = 0; i < cases.size(); i++) {
                const TResultsCase& c = cases[i];
                SCOPED_TRACE(std::string(language) + ": " + c.Case);
                EventGoldChange = c.Gold;
                EventItemChanges = c.Items;
                EventUnitChanges = c.Units;
                EventResultsPanel_Layout(WinDialogue, 0, GUIVirtualSize.Width);
                Request(c.Event);
                ASSERT_EQ(EventState.Collect.Visible, 1);
                check(c);
                Shot(shot + language + "_" + std::to_string(i));
                Tap(32);
            }
        }
        EventUnitChanges.clear();
        MakeEventScreenIn("eng");
    }
    // The event screen made again in a language, as a game started in that
    // language makes it: its buttons' captions and the results panel's come
    // from Texts.ini when the screen is made.
    void MakeEventScreenIn(const char* language)
    {
        Language = language;
        SetGameLanguage(language);
        KitState.LanguageName = language;
        DestroyEventWindow();
        EventScreen_Create();
        EventResultsPanel_Create();
    }
    // The map frame's call: the driver opens the window inside a frame step.
    void Request(int32_t event)
    {
        EventState.CurrentStoryEvent = -event;
        // Its own open request, made outside a frame step, is dropped.
        EventScreen_OpenNextEvent();
        ASSERT_EQ(EventState.WindowShown, 1);
        OpenScreen(EventState.Window, &EventState.HotkeyHeld);
        WaitFrames(2);
    }
    void Tap(int32_t key)
    {
        KeyDown(key);
        WaitFrames(2);
        KeyUp(key);
        WaitFrames(3);
    }
    TGUI_StringList* TextList() { return dynamic_cast<TGUI_StringList*>(EventState.Window->FindObject("Event_Text")); }
    // The contrast ratio (of relative luminances, as accessibility measures
    // it) between the pixel of [left, right) x [top, bottom) farthest from
    // the region's median and that median: the text and what lies under it.
    double LineContrast(int32_t left, int32_t top, int32_t right, int32_t bottom) const
    {
        auto linear = [](uint32_t channel) {
            const double c = channel / 255.0;
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        std::vector<double> luminances;
        for (int32_t y = top; y < bottom; y++)
            for (int32_t x = left; x < right; x++) {
                const uint32_t rgb = Pixel(x, y);
                luminances.push_back(0.2126 * linear((rgb >> 16) & 0xFF) + 0.7152 * linear((rgb >> 8) & 0xFF) +
                                     0.0722 * linear(rgb & 0xFF));
            }
        if (luminances.empty())
            return 0;
        std::vector<double> sorted = luminances;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
        const double under = sorted[sorted.size() / 2];
        double text = under;
        for (const double l : luminances)
            if (std::abs(l - under) > std::abs(text - under))
                text = l;
        return (std::max(text, under) + 0.05) / (std::min(text, under) + 0.05);
    }
};

// Pages, answers and results as the model leaves them: flow and state,
// drawn small; the window's layout is checked at the sizes it is written
// for by the other fixtures.
class EventPagesTest : public EventWindowTest {
protected:
    EventPagesTest() : EventWindowTest(SmallScreen) {}
};

TEST_F(EventPagesTest, DialoguePagesThenTheAnswer)
{
    ASSERT_TRUE(StartEvents());
    Request(WinDialogue);
    ASSERT_TRUE(IsOpen(EventState.Window));
    ASSERT_EQ(EventState.CurrentPage, 0);
    TGUI_StringList* list = TextList();
    ASSERT_NE(list, nullptr);
    ASSERT_FALSE(list->Texts.empty());
    EXPECT_EQ(list->Texts[0], u"Ada") << "the hero's page is headed by the hero's name";
    // The header in the speaker's ink, the text in its own: the colours the
    // description asks for, not black.
    EXPECT_GT(CountInterface(list->X, list->Y, list->X + list->Width, list->Y + 45, EventSpeakerInk),
              TestScreen.InterfaceCount(30));
    EXPECT_GT(CountInterface(list->X, list->Y + 60, list->X + list->Width, list->Y + 120, EventTextInk),
              TestScreen.InterfaceCount(50));
    Shot("event_pages");

    Tap(32);
    EXPECT_EQ(EventState.CurrentPage, 1);
    EXPECT_EQ(TextList()->Texts[0], u"Ferryman");
    Tap(27); // Esc on a plain event also goes on
    EXPECT_EQ(EventState.CurrentPage, 2);
    EXPECT_EQ(GameEvents[WinDialogue].TimesFired, 0);
    Tap(32);
    EXPECT_EQ(GameEvents[WinDialogue].TimesFired, 1);
    EXPECT_EQ(EventState.Stage, 0);
    WaitFrames(2);
    EXPECT_FALSE(IsOpen(EventState.Window));
    EXPECT_EQ(MapState.Frozen, 0);
}

// Every row of the story event window's table (docs/inputs/map.md), one
// harness window: each row opens its event afresh, gives its input as a
// player gives it and reads the page, the answer and whether the window
// closed onto the map.
TEST_F(EventPagesTest, EveryRowOfTheEventWindow)
{
    ASSERT_TRUE(StartEvents());
    const struct {
        const char* Row;
        int32_t Event;
        int32_t Key;          // tapped, or 0
        const char* Control;  // clicked, or nullptr
        int32_t ChoiceLine;   // a line of the answers list clicked first (-1 none), then the key
        int32_t Page;         // the page shown afterwards (-1: the window closed)
        int32_t Stage;        // the answer taken (-2: none yet)
    } rows[] = {
        {"event.key.space.next-page", WinDialogue, 32, nullptr, -1, 1, -2},
        {"event.key.esc.next-page", WinDialogue, 27, nullptr, -1, 1, -2},
        {"event.left-click.next-page", WinDialogue, 0, "b_Close", -1, 1, -2},
        {"event.key.space.last-page", WinPlain, 32, nullptr, -1, -1, 0},
        {"event.key.esc.last-page", WinPlain, 27, nullptr, -1, -1, 0},
        {"event.left-click.next.last-page", WinPlain, 0, "b_Close", -1, -1, 0},
        {"event.key.space.yes", WinQuestion, 32, nullptr, -1, -1, 0},
        {"event.key.esc.no", WinQuestion, 27, nullptr, -1, -1, 1},
        {"event.left-click.yes", WinQuestion, 0, "b_Yes", -1, -1, 0},
        {"event.left-click.no", WinQuestion, 0, "b_No", -1, -1, 1},
        {"event.left-click.choice", WinChoice, 32, nullptr, 1, -1, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Row);
        for (TGameEvent& g : GameEvents) {
            g.Stage = -1;
            g.TimesFired = 0;
        }
        Request(row.Event);
        ASSERT_TRUE(IsOpen(EventState.Window));
        if (row.ChoiceLine >= 0) {
            auto* choices = dynamic_cast<TGUI_StringList*>(EventState.Window->FindObject("Event_Choices"));
            ASSERT_NE(choices, nullptr);
            const int32_t lineHeight = choices->GetTextHeight() / static_cast<int32_t>(EventState.Choices.size());
            MoveToInterface(choices->X + 40, choices->Y + lineHeight * row.ChoiceLine + lineHeight / 2);
            WaitFrames(2);
            Press();
            WaitFrames(1);
            Release();
            WaitFrames(2);
            EXPECT_EQ(EventState.ChoiceSelection, row.ChoiceLine);
        }
        if (row.Key != 0)
            Tap(row.Key);
        else
            ClickControl(*EventState.Window, row.Control);
        WaitFrames(2);
        if (row.Page >= 0) {
            EXPECT_TRUE(IsOpen(EventState.Window));
            EXPECT_EQ(EventState.CurrentPage, row.Page);
        } else {
            EXPECT_FALSE(IsOpen(EventState.Window));
            EXPECT_EQ(MapState.Frozen, 0);
        }
        if (row.Stage >= -1) {
            EXPECT_EQ(GameEvents[static_cast<size_t>(row.Event)].Stage, row.Stage);
        }
        // The window closed before the next row.
        for (int tap = 0; tap < 6 && IsOpen(EventState.Window); ++tap)
            Tap(32);
        ASSERT_FALSE(IsOpen(EventState.Window));
        EventState.CurrentStoryEvent = 0;
        MapState.Frozen = 0;
    }

    // The scroll bar's and the wheel's rows, over a text taller than its list.
    std::u16string longText;
    for (int32_t i = 0; i < 60; i++)
        longText += u"The rain has not stopped for three days and the river rises by the hour. ";
    StoryEventTexts[WinPlain].Text = longText + u"The last line.";
    enum TScroll : uint8_t { DragSlider, PressArrowDown, WheelDown };
    const struct {
        const char* Row;
        TScroll Input;
    } scrollRows[] = {
        {"event.drag.scroll-bar", DragSlider},
        {"event.left-press.scroll-arrow-down", PressArrowDown},
        {"event.wheel.text", WheelDown},
    };
    for (const auto& row : scrollRows) {
        SCOPED_TRACE(row.Row);
        for (TGameEvent& g : GameEvents) {
            g.Stage = -1;
            g.TimesFired = 0;
        }
        Request(WinPlain);
        ASSERT_TRUE(IsOpen(EventState.Window));
        TGUI_StringList* list = TextList();
        auto* bar = dynamic_cast<TGUI_ScrollBar*>(EventState.Window->FindObject("sb_Bar"));
        ASSERT_NE(list, nullptr);
        ASSERT_NE(bar, nullptr);
        ASSERT_EQ(EventState.Window->GetValue("Scroll.vis"), 1);
        ASSERT_GT(list->MaxScroll, 0);
        ASSERT_EQ(list->ScrollY, 0);
        const double barX = bar->X + bar->Width / 2.0;
        switch (row.Input) {
        case DragSlider:
            // The slider at the bar's top, dragged half the bar down.
            MoveToInterface(barX, bar->Y + bar->ArrowSize + bar->SliderHeight / 2.0);
            WaitFrames(1);
            Press();
            WaitFrames(1);
            MoveToInterface(barX, bar->Y + bar->Height / 2.0 + bar->SliderHeight / 2.0);
            WaitFrames(2);
            Release();
            break;
        case PressArrowDown:
            MoveToInterface(barX, bar->Y + bar->Height - bar->ArrowSize / 2.0);
            WaitFrames(1);
            Press();
            WaitFrames(3);
            Release();
            break;
        case WheelDown:
            MoveToInterface(list->X + list->Width / 2.0, list->Y + list->Height / 2.0);
            WaitFrames(1);
            Wheel(-1);
            break;
        }
        WaitFrames(2);
        // The text scrolled down, the bar and the list agreeing; the event is
        // not answered.
        EXPECT_GT(list->ScrollY, 0) << "the text scrolled";
        EXPECT_LT(list->ScrollY, list->MaxScroll) << "not to its end";
        EXPECT_GT(bar->Position, 0.0f) << "the bar moved";
        EXPECT_NEAR(bar->Position, static_cast<float>(list->ScrollY) / list->MaxScroll, 0.02f);
        EXPECT_TRUE(IsOpen(EventState.Window));
        EXPECT_EQ(GameEvents[WinPlain].Stage, -1);
        for (int tap = 0; tap < 6 && IsOpen(EventState.Window); ++tap)
            Tap(32);
        ASSERT_FALSE(IsOpen(EventState.Window));
        EventState.CurrentStoryEvent = 0;
        MapState.Frozen = 0;
    }
}

TEST_F(EventPagesTest, QuestionAnsweredNoWithEsc)
{
    ASSERT_TRUE(StartEvents());
    Request(WinQuestion);
    ASSERT_EQ(EventState.AnswerMode, AnswerYesNo);
    EXPECT_EQ(EventState.Window->GetValue("YesNo.vis"), 1);
    EXPECT_EQ(EventState.Window->FindObject("b_Close")->Visible, 0);
    EXPECT_EQ(EventState.Window->FindObject("b_No")->Visible, 1);
    Shot("event_question");
    Tap(27);
    EXPECT_EQ(GameEvents[WinQuestion].Stage, 1);
    WaitFrames(2);
    EXPECT_FALSE(IsOpen(EventState.Window));
}

TEST_F(EventWindowTest, ChoiceListClickPicksTheAnswer)
{
    ASSERT_TRUE(StartEvents());
    Request(WinChoice);
    auto* choices = dynamic_cast<TGUI_StringList*>(EventState.Window->FindObject("Event_Choices"));
    ASSERT_NE(choices, nullptr);
    ASSERT_EQ(choices->Visible, 1);
    ASSERT_EQ(EventState.Choices.size(), 2u) << "no follow-up is due: the answers alone";
    EXPECT_EQ(EventState.Choices[1], u"Turn back");
    // The last choice, with its descenders, stands clear of the plate's rim
    // (its bronze edge, about 6 pixels) and of the buttons under the plate.
    const int32_t plateBottom = EventState.Window->GetValue("s_Plate.y") + EventState.Window->GetValue("s_Plate.height");
    const int32_t lastLineBottom = choices->Y + choices->GetTextHeight();
    EXPECT_GE(plateBottom - lastLineBottom, 20) << "the last choice on the paper's lower edge";
    EXPECT_GE(EventState.Window->FindObject("b_Close")->Y, plateBottom + 8);
    Shot("event_choices");
    // A click on the second line picks it; Next applies that answer.
    const int32_t lineHeight = choices->GetTextHeight() / 2;
    Move(choices->X + 40, choices->Y + lineHeight + lineHeight / 2);
    WaitFrames(2);
    Press();
    WaitFrames(1);
    Release();
    WaitFrames(2);
    ASSERT_EQ(EventState.ChoiceSelection, 1);
    // The chosen line reads on its mark: its brightest or darkest pixel
    // against the mark under it (the line's middle value) at the contrast
    // running text wants.
    ASSERT_EQ(choices->HighlightedItem, choices->Lines[1].ItemId);
    const double contrast = LineContrast(choices->X + choices->MarginX, choices->Y + lineHeight,
                                         choices->X + choices->Width, choices->Y + 2 * lineHeight);
    EXPECT_GE(contrast, 4.5) << "the chosen answer on its mark";
    Shot("event_choice_chosen");
    Tap(32);
    EXPECT_EQ(GameEvents[WinChoice].Stage, 1);
    WaitFrames(2);
    EXPECT_FALSE(IsOpen(EventState.Window));
}

// The chosen answer is drawn in the emphasis font, larger than the text
// font: its line's slot, and the band over the slot, must hold it whole,
// descenders and all, or they are cut at the list's foot or run under the
// next answer (white on the plate's light paper, where they do not read).
// In the languages the sample speaks, with the letters that reach lowest
// (p, y, g, q; д, у, р, ц, щ, ф), the middle of three answers chosen.
TEST_F(EventWindowTest, TheChosenAnswerStandsWholeOnItsBand)
{
    ASSERT_TRUE(StartEvents());
    const struct {
        const char* Language;
        std::vector<std::u16string> Answers;
    } cases[] = {
        {"eng", {u"Wait for the spring", u"Pay the ferryman, quickly", u"Go back"}},
        {"rus", {u"Ждать весны", u"Дружно уплатить у брода", u"Вернуться"}},
        {"rus", {u"Ждать весны", u"Щедро уплатить цену", u"Уйти"}},
    };
    // Light, almost grey pixels: the chosen line's white letters (the
    // paper's and the band's colours are warm, their blue far below red).
    const auto white = [](uint32_t rgb) {
        const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
        return std::min({r, g, b}) > 170 && std::max({r, g, b}) - std::min({r, g, b}) < 40;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Language) + ": " + std::to_string(&c - cases));
        MakeEventScreenIn(c.Language);
        AddWindowEvent(WinChoice, 2, u"Three roads lead north.", c.Answers);
        Request(WinChoice);
        auto* choices = dynamic_cast<TGUI_StringList*>(EventState.Window->FindObject("Event_Choices"));
        ASSERT_NE(choices, nullptr);
        ASSERT_EQ(choices->Count, 3) << "each answer on one line";
        // The band spans the chosen line's slot.
        const int32_t bandTop = choices->Y + choices->MarginY + Rounded(choices->Lines[1].Top);
        const int32_t bandBottom = choices->Y + choices->MarginY + Rounded(choices->Lines[2].Top);
        Move(choices->X + 40, (bandTop + bandBottom) / 2);
        WaitFrames(2);
        Press();
        WaitFrames(1);
        Release();
        WaitFrames(2);
        ASSERT_EQ(choices->HighlightedItem, choices->Lines[1].ItemId);
        // The pointer off the line, so that it hides none of it.
        Move(choices->X + choices->Width + 40, bandBottom + 80);
        WaitFrames(2);
        // The line as printed in the emphasis font, in its slot.
        const T3D_Sprite* printed = MainRender->Sprite_Get(choices->Lines[1].Sprite);
        ASSERT_NE(printed, nullptr);
        EXPECT_LE(Rounded(choices->Lines[1].Y) + Rounded(printed->Height), Rounded(choices->Lines[2].Top))
            << "the chosen line runs past its slot";
        // And on the screen: letters on the band, none under it.
        const int32_t left = choices->X + choices->MarginX, right = choices->X + choices->Width - choices->MarginX;
        EXPECT_GT(Count(left, bandTop, right, bandBottom, white), 100) << "the chosen line's letters on the band";
        const int32_t below = Count(left, bandBottom, right, bandBottom + 8, white);
        EXPECT_EQ(below, 0) << "letters of the chosen line under its band, from row " << bandBottom;
        Shot(std::string("event_choice_chosen_") + c.Language + "_" + std::to_string(&c - cases));
        Tap(32);
    }
}

TEST_F(EventWindowTest, ALongTextScrollsInsideTheScreen)
{
    ASSERT_TRUE(StartEvents());
    std::u16string longText;
    for (int32_t i = 0; i < 60; i++)
        longText += u"The rain has not stopped for three days and the river rises by the hour. ";
    StoryEventTexts[WinPlain].Text = longText + u"The last line.";
    Request(WinPlain);
    TGUI_StringList* list = TextList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(EventState.Window->GetValue("Scroll.vis"), 1);
    ASSERT_GT(list->MaxScroll, 0) << "the text is taller than its list";
    EXPECT_LE(list->Y + list->Height, Height - 90) << "the list ends above the buttons";
    // The bar moved to its end shows the text's end.
    auto* bar = dynamic_cast<TGUI_ScrollBar*>(EventState.Window->FindObject("sb_Bar"));
    ASSERT_NE(bar, nullptr);
    bar->SetPosition(1.0f);
    bar->OnOverPressed(bar);
    EXPECT_EQ(list->ScrollY, list->MaxScroll);
    WaitFrames(3);
    Shot("event_scroll");
    Tap(32);
    WaitFrames(2);

    StoryEventTexts[WinPlain].Text = u"The night is quiet.";
    Request(WinPlain);
    EXPECT_EQ(EventState.Window->GetValue("Scroll.vis"), 0);
    EXPECT_EQ(TextList()->MaxScroll, 0);
}

TEST_F(EventPagesTest, ATextPastTheListsLinesIsCutNotFatal)
{
    // A scenario's text that wraps past every line of the list: the window
    // shows what fits and the event can still be answered.
    ASSERT_TRUE(StartEvents());
    std::u16string endless;
    for (int32_t i = 0; i < 400; i++)
        endless += u"The rain has not stopped for three days and the river rises by the hour. ";
    StoryEventTexts[WinPlain].Text = endless;
    ASSERT_NO_THROW(Request(WinPlain));
    TGUI_StringList* list = TextList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count, list->LastIndex + 1) << "every line is used";
    EXPECT_GT(list->MaxScroll, 0);
    Tap(32);
    WaitFrames(2);
    EXPECT_FALSE(IsOpen(EventState.Window));
}

TEST_F(EventPagesTest, ResultsPanelShowsGoldAndItems)
{
    ASSERT_TRUE(StartEvents());
    // The last answer's results as the model leaves them.
    EventGoldChange = 150;
    EventItemChanges = {{3, 2, 1}, {5, 1, 1}, {7, 1, -1}};
    EventResultsPanel_Layout(WinDialogue, 0, GUIVirtualSize.Width);
    Request(WinPlain);
    ASSERT_EQ(EventState.Collect.Visible, 1);
    EXPECT_EQ(EventState.Collect.GoldReceived, 150);
    EXPECT_EQ(EventState.Window->FindObject("c_1")->Visible, 1);
    EXPECT_EQ(EventState.Window->FindObject("c_2")->Visible, 1);
    EXPECT_EQ(EventState.Window->FindObject("c_3")->Visible, 0);
    auto* amount = dynamic_cast<TGUI_Label*>(EventState.Window->FindObject("Event_Amount"));
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(amount->GetText(), u"150");
    Shot("event_results");
}

// The results panel as a player sees it, in English and in Russian, with
// one column of cells and with three, and every group shown: each group's
// caption stands inside the dark area behind it, left-aligned at its margin.
TEST_F(EventWindowTest, ResultsCaptionsStandInsideTheirDarkArea)
{
    ASSERT_TRUE(StartEvents());
    const std::vector<TResultsCase> cases = {
        {"gold alone", 150, WinPlain, {}, {}, 1},
        {"one of each group", 150, WinPlain, {{5, 1, -1}}, {{1, 1}, {1, -1}}, 4},
        {"three columns", -40, WinPlain, {{3, 2, 1}, {5, 1, 1}, {7, 1, 1}}, {{1, 1}}, 3},
    };
    ShowResults(cases, "event_results_", [&](const TResultsCase& c) {
        const int32_t areaX = EventState.Window->GetValue("s_Area.x"), areaY = EventState.Window->GetValue("s_Area.y");
        const int32_t areaW = EventState.Window->GetValue("s_Area.width"), areaH = EventState.Window->GetValue("s_Area.height");
        // The area is framed like the plate under the text: a bronze rim
        // on each of its edges around a dark ground.
        const auto bronze = [](uint32_t rgb) {
            return ((rgb >> 16) & 0xFF) > 150 && ((rgb >> 16) & 0xFF) > (rgb & 0xFF) + 60;
        };
        for (const auto& [x, y] :
             {std::pair{areaX + 1, areaY + areaH / 2}, std::pair{areaX + areaW - 2, areaY + areaH / 2},
              std::pair{areaX + areaW / 2, areaY + 1}, std::pair{areaX + areaW / 2, areaY + areaH - 2}})
            EXPECT_TRUE(bronze(Pixel(x, y))) << "no rim at " << x << ", " << y << ": " << std::hex << Pixel(x, y);
        const uint32_t ground = Pixel(areaX + 6, areaY + areaH - 8);
        EXPECT_FALSE(bronze(ground));
        EXPECT_LT((ground >> 16) & 0xFF, 80u) << "a dark ground under the light captions";
        int32_t shown = 0;
        for (int32_t g = 1; g <= 4; g++) {
            const TGUI_Object* caption = EventState.Window->FindObject("c_" + std::to_string(g));
            ASSERT_NE(caption, nullptr);
            if (caption->Visible == 0)
                continue;
            shown++;
            SCOPED_TRACE(g);
            EXPECT_GE(caption->X, areaX + 8) << "not out of the area's left edge";
            EXPECT_LE(caption->X + caption->Width, areaX + areaW - 8) << "nor its right";
            EXPECT_GE(caption->Y, areaY);
            EXPECT_LE(caption->Y + caption->Height, areaY + areaH);
            // Beside its row of cells, which stand centred from the second
            // of n + 2 columns of 100.
            const int32_t cells = static_cast<int32_t>(g == 1   ? EventState.Collect.ItemsReceived.size()
                                                       : g == 2 ? EventState.Collect.ItemsLost.size()
                                                       : g == 3 ? EventState.Collect.UnitsAdded.size()
                                                                : EventState.Collect.UnitsLeft.size());
            EXPECT_LE(caption->X + caption->Width, (GUIVirtualSize.Width - (cells + 2) * 100) / 2 + 110)
                << "over its row's cells";
        }
        EXPECT_EQ(shown, c.Groups);
    });
}

// An answer's results arrive while its page stays open (an answer with a
// text to follow): the panel's dark area with its rim, the captions beside
// its cells and the gold's figure show in the first frame drawn after them,
// together. Before, the window drew its area and captions with the last
// frame's settings while the figure, set after, came up over nothing.
TEST_F(EventWindowTest, TheResultsAreaAndItsCaptionsShowInTheSameFrame)
{
    ASSERT_TRUE(StartEvents());
    Request(WinPlain);
    ASSERT_TRUE(IsOpen(EventState.Window));
    ASSERT_EQ(EventState.Window->GetValue("Items.vis"), 0);
    EventGoldChange = 150;
    EventUnitChanges = {{1, 1}};
    EventResultsPanel_Layout(WinDialogue, 0, GUIVirtualSize.Width);
    WaitFrames(1);
    const int32_t areaX = EventState.Window->GetValue("s_Area.x"), areaY = EventState.Window->GetValue("s_Area.y");
    const int32_t areaW = EventState.Window->GetValue("s_Area.width"), areaH = EventState.Window->GetValue("s_Area.height");
    ASSERT_GT(areaW, 0);
    const auto bronze = [](uint32_t rgb) {
        return ((rgb >> 16) & 0xFF) > 150 && ((rgb >> 16) & 0xFF) > (rgb & 0xFF) + 60;
    };
    for (const auto& [x, y] : {std::pair{areaX + 1, areaY + areaH / 2}, std::pair{areaX + areaW / 2, areaY + 1}})
        EXPECT_TRUE(bronze(Pixel(x, y))) << "no rim at " << x << ", " << y << ": " << std::hex << Pixel(x, y);
    for (const char* name : {"c_1", "c_3", "Event_Amount"}) {
        const TGUI_Object* caption = EventState.Window->FindObject(name);
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->Visible, 1) << name;
        int32_t light = 0;
        for (int32_t y = caption->Y; y < caption->Y + caption->Height; y++)
            for (int32_t x = caption->X; x < caption->X + caption->Width; x++)
                light += ((Pixel(x, y) >> 8) & 0xFF) > 170 ? 1 : 0;
        EXPECT_GT(light, 20) << name << " drawn";
    }
}

// The results panel with every group and the page under it, at both layout
// sizes and in both languages: the text's plate (with its shade) starts
// below the panel's dark area, whose rows of cells stay inside it, and the
// answers under the plate end on the screen, for a short page and for one
// long enough to scroll.
class EventResultsLayoutTest : public EventWindowTest, public ::testing::WithParamInterface<TPlayScreen> {
protected:
    EventResultsLayoutTest() : EventWindowTest(GetParam()) {}
};

TEST_P(EventResultsLayoutTest, ThePlateStandsBelowTheResults)
{
    ASSERT_TRUE(StartEvents());
    std::u16string longText;
    for (int i = 0; i < 40; i++)
        longText += u"The river runs high and the ferryman counts his coins twice. ";
    AddWindowEvent(WinFollowUpA, 0, longText);
    const std::vector<TResultsCase> cases = {
        {"one group", 150, WinPlain, {}, {}, 1},
        {"every group", 150, WinPlain, {{5, 3, -1}, {3, 2, 1}}, {{1, 1}, {1, -1}}, 4},
        {"every group, a yes or no question", 150, WinQuestion, {{5, 1, -1}}, {{1, 1}, {1, -1}}, 4},
        {"every group, a long page", 150, WinFollowUpA, {{5, 1, -1}, {7, 2, -1}}, {{1, 1}, {1, -1}}, 4},
    };
    ShowResults(cases, "event_results_layout_" + std::to_string(Width) + "_", [&](const TResultsCase& c) {
        const int32_t areaBottom = EventState.Window->GetValue("s_Area.y") + EventState.Window->GetValue("s_Area.height");
        int32_t groups = 0;
        for (int32_t g = 0; g < 4; g++)
            groups += EventState.Collect.CaptionVisible[g];
        EXPECT_EQ(groups, c.Groups);
        // Rows of 100-pixel cells, 120 apart from 100 down.
        EXPECT_LE(100 + ResultRowHeight * (groups - 1) + 100, areaBottom) << "the last row in the dark area";
        EXPECT_GE(EventState.Window->GetValue("s_Shade.y"), areaBottom) << "the plate's shade below the area";
        // Every figure label the window holds (the gold's amount, the counts
        // under their cells), those made for another language's captions
        // included: shown only for this answer, on no caption, in the area.
        int32_t counted = 0;
        for (size_t i = 0; i < EventState.Window->Objects.size(); i++) {
            const TGUI_Object* figure = EventState.Window->Objects[i];
            const std::string name = EventState.Window->GetObjectName(static_cast<int32_t>(i));
            if (figure == nullptr || figure->Visible == 0 ||
                (name.rfind("event_count", 0) != 0 && name.rfind("event_amount", 0) != 0))
                continue;
            counted++;
            EXPECT_LE(figure->Y + figure->Height, areaBottom);
            // A count reads inside its cell, clear of the cell's frame.
            if (name.rfind("event_count", 0) == 0) {
                const int32_t row = (figure->Y - 100) / ResultRowHeight, cellTop = 100 + row * ResultRowHeight;
                EXPECT_GE(figure->Y, cellTop + 4) << name;
                EXPECT_LE(figure->Y + figure->Height, cellTop + ResultCellSize - 4) << name << " on the cell's frame";
            }
            for (int32_t g = 1; g <= 4; g++) {
                const TGUI_Object* caption = EventState.Window->FindObject("c_" + std::to_string(g));
                if (caption->Visible != 0) {
                    EXPECT_FALSE(figure->X < caption->X + caption->Width && caption->X < figure->X + figure->Width &&
                                 figure->Y < caption->Y + caption->Height && caption->Y < figure->Y + figure->Height)
                        << "a figure on caption " << g;
                }
            }
        }
        int32_t counts = 0;
        for (const TEventItemChange& item : c.Items)
            counts += item.Count > 1 ? 1 : 0;
        EXPECT_EQ(counted, 2 + 2 * counts) << "the gold's amount, the counts above 1, each with its shadow, no other";
        const std::string answer = c.Event == WinQuestion ? "b_Yes" : "b_Close";
        const int32_t answerY = EventState.Window->GetValue(answer + ".y");
        EXPECT_LE(answerY + EventState.Window->GetValue(answer + ".height"), GUIVirtualSize.Height)
            << "the answers on the screen";
        EXPECT_LE(EventState.Window->GetValue("s_Plate.y") + EventState.Window->GetValue("s_Plate.height"), answerY);
        if (c.Event == WinFollowUpA) {
            EXPECT_EQ(EventState.Window->GetValue("Scroll.vis"), 1) << "the long page scrolls";
        }
    });
}

// A test that loaded the sample's items and personages leaves the harness
// as the next test finds it: the tables hold no numbers of the renderer that
// went with the first test, so the next one's results panel draws its lost
// items' cells empty (the fixture has no icons) and nothing of its own page
// in them: before, a stale icon number named one of the page's text lines,
// drawn in the cell and on past the panel's right edge.
TEST_F(EventWindowTest, TheNextTestsResultsDrawNothingOfTheSamplesRenderer)
{
    ASSERT_TRUE(Start());
    LoadItems();
    LoadUnitTypes();
    ASSERT_FALSE(ItemIconSprites.empty());
    ASSERT_GT(UnitTypeCount, 0);
    TearDown();
    SetUp();

    EXPECT_TRUE(ItemIconSprites.empty()) << "item icons of a renderer that is gone";
    for (int32_t item : {5, 7})
        EXPECT_EQ(ItemTable[item].Image, 0) << item;
    EXPECT_EQ(UnitTypeCount, 0);
    ASSERT_TRUE(StartEvents());
    std::u16string longText;
    for (int i = 0; i < 40; i++)
        longText += u"The river runs high and the ferryman counts his coins twice. ";
    AddWindowEvent(WinFollowUpA, 0, longText);
    EventGoldChange = 150;
    EventItemChanges = {{5, 1, -1}, {7, 2, -1}};
    EventResultsPanel_Layout(WinDialogue, 0, GUIVirtualSize.Width);
    Request(WinFollowUpA);
    ASSERT_EQ(EventState.Collect.Visible, 1);
    const int32_t areaX = EventState.Window->GetValue("s_Area.x"), areaY = EventState.Window->GetValue("s_Area.y");
    const int32_t areaW = EventState.Window->GetValue("s_Area.width"), areaH = EventState.Window->GetValue("s_Area.height");
    const auto lit = [](uint32_t rgb) { return ((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF) > 40; };
    EXPECT_EQ(Count(areaX + areaW + 2, areaY, Width, areaY + areaH, lit), 0)
        << "the page's ink right of the results panel";
}

// A yes or no question beside a picture (here the stand-in for a missing
// one), with the plate moved right of the middle: both answers stand on the
// screen, apart, and centred under the plate; the caption of each on the
// middle of its button.
TEST_P(EventResultsLayoutTest, TheAnswersBesideAPictureStayOnTheScreen)
{
    ASSERT_TRUE(StartEvents());
    StoryEventTexts[WinQuestion].Text = u"<image=../Unknown>A picture that is not in the picture folder.";
    Request(WinQuestion);
    ASSERT_EQ(EventState.ImageShown, 1);
    ASSERT_EQ(EventState.Window->GetValue("YesNo.vis"), 1);
    // A button is as wide as its picture.
    const auto left = [&](const char* name) { return EventState.Window->FindObject(name)->X; };
    const auto right = [&](const char* name) {
        return EventState.Window->FindObject(name)->X + EventState.Window->FindObject(name)->Width;
    };
    ASSERT_NE(EventState.Window->FindObject("b_Yes"), nullptr);
    ASSERT_NE(EventState.Window->FindObject("b_No"), nullptr);
    EXPECT_GE(left("b_Yes"), 0);
    EXPECT_LE(right("b_No"), GUIVirtualSize.Width) << "No off the screen's right edge";
    EXPECT_LT(right("b_Yes"), left("b_No")) << "the answers apart";
    const int32_t plateMiddle = EventState.Window->GetValue("s_Plate.x") + EventState.Window->GetValue("s_Plate.width") / 2;
    EXPECT_NEAR((left("b_Yes") + right("b_No")) / 2, plateMiddle, 2);
    for (const auto& [button, caption] : {std::pair{"b_Yes", "c_Yes"}, std::pair{"b_No", "c_No"}}) {
        const TGUI_Object* label = EventState.Window->FindObject(caption);
        ASSERT_NE(label, nullptr);
        // A centred caption stands on its middle.
        EXPECT_NEAR(label->X, (left(button) + right(button)) / 2, 2) << caption;
    }
    Shot("event_answers_picture_" + std::to_string(Width));
}

INSTANTIATE_TEST_SUITE_P(Screens, EventResultsLayoutTest, LayoutSizes(),
                         [](const ::testing::TestParamInfo<TPlayScreen>& info) {
                             return std::to_string(info.param.Width) + "x" + std::to_string(info.param.Height);
                         });

// The sample's own figures: the hero speaks first on the left, a pikeman
// answers on the right, each a model of the arena in front of the backdrop.
int32_t SampleUnitType(const char* name)
{
    for (int32_t t = 1; t <= UnitTypeCount; t++)
        if (UnitTypes[t].Name.Str() == name)
            return t;
    return 0;
}

bool NotBlack(uint32_t rgb)
{
    return ((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF) > 40;
}

bool FlameBright(uint32_t rgb)
{
    return ((rgb >> 16) & 0xFF) > 230 && ((rgb >> 8) & 0xFF) > 170;
}

bool SwanWhite(uint32_t rgb)
{
    return ((rgb >> 16) & 0xFF) > 200 && ((rgb >> 8) & 0xFF) > 200 && (rgb & 0xFF) > 190;
}

class EventSpeakersTest : public EventWindowTest {
protected:
    explicit EventSpeakersTest(const TPlayScreen& screen = LayoutScreen) : EventWindowTest(screen) {}
    bool StartSample()
    {
        if (!StartEvents())
            return false;
        LoadBonuses();
        LoadSpells();
        LoadItems();
        LoadUnitTypes();
        Hero = SampleUnitType("Man-at-arms");
        if (Hero <= 0 || SampleUnitType("Pikeman") <= 0) {
            ADD_FAILURE() << "the sample has no man-at-arms or pikeman";
            return false;
        }
        ArmyUnits[static_cast<size_t>(PlayerArmy)][1].UnitType = Hero;
        StoryEventTexts[WinDialogue].Text = u"<p=hero>The bridge is down and the river runs high."
                                            u"<p=Pikeman>I know a ford, <a>for a price</a>.";
        StoryEventTexts[WinPlain].Text = u"<image=swan>A swan crosses the black water.";
        StoryEventTexts[WinQuestion].Text = u"<image=../Unknown>A picture that is not in the picture folder.";
        return true;
    }
    int32_t Hero = 0;
};

TEST_F(EventSpeakersTest, EachPageShowsItsSpeakerBesideTheText)
{
    ASSERT_TRUE(StartSample());
    Request(WinDialogue);
    ASSERT_EQ(EventState.Window->DrawScene, ArenaSceneIndex) << "the window is drawn into the arena";
    ASSERT_EQ(EventState.Speakers.size(), 2u);
    EXPECT_EQ(EventState.Speakers[0].Loaded, 1);
    EXPECT_EQ(EventState.Speakers[0].ShownSide, TSpeakerSide::Left);
    EXPECT_EQ(EventState.Speakers[1].ShownSide, TSpeakerSide::None);
    // The hero stands left of the plate over the empty backdrop; the right
    // side stays empty.
    const int32_t left = Count(40, 300, 380, 1150, NotBlack);
    const int32_t right = Count(1220, 300, 1560, 1150, NotBlack);
    EXPECT_GT(left, 5000);
    EXPECT_LT(right, 500);
    // The speaker faces the camera, which looks along -x: the figure's front
    // (-z in its own frame) turned toward +x, not its back.
    T3D_SceneMesh* body = ArenaScene()->GetMesh(ArenaPersonageModels[0].Instance);
    ASSERT_NE(body, nullptr);
    TVec3 origin, front;
    Vec3TransformCoord(TVec3{0, 0, 0}, *body->World, origin);
    Vec3TransformCoord(TVec3{0, 0, -1}, *body->World, front);
    EXPECT_GT(front.x - origin.x, 0.5f) << "the speaker turns its back to the camera";
    Shot("event_speakers");

    Tap(32);
    ASSERT_EQ(EventState.CurrentPage, 1);
    EXPECT_EQ(EventState.Speakers[0].ShownSide, TSpeakerSide::None);
    EXPECT_EQ(EventState.Speakers[1].ShownSide, TSpeakerSide::Right);
    EXPECT_LT(Count(40, 300, 380, 1150, NotBlack), 500);
    EXPECT_GT(Count(1220, 300, 1560, 1150, NotBlack), 5000);
    Shot("event_speakers_answer");
    Tap(32);
    WaitFrames(2);
    EXPECT_FALSE(IsOpen(EventState.Window));
    EXPECT_TRUE(ArenaPersonageModels.empty()) << "the speakers go with the window";
}

TEST_F(EventSpeakersTest, PicturesFillTheLeftOfTheScreen)
{
    ASSERT_TRUE(StartSample());
    Request(WinPlain);
    ASSERT_EQ(EventState.ImageShown, 1);
    EXPECT_EQ(EventState.ImageName, u"swan");
    EXPECT_EQ(EventState.Window->GetValue("Image.mode"), 1);
    // The swan's white on the left, the plate moved right of the middle.
    EXPECT_GT(Count(100, 200, 800, 1000, SwanWhite), 2000);
    EXPECT_GT(EventState.Window->GetValue("tex.X"), Width / 2);
    Shot("event_picture");
    Tap(32);
    WaitFrames(2);

    // A name that reaches out of the picture folder shows the book and
    // candle, and its flame.
    Request(WinQuestion);
    EXPECT_EQ(EventState.ImageName, u"book_candle");
    EXPECT_GT(Count(Width / 2 - 60, Height / 2 - 120, Width / 2 + 60, Height / 2 + 20, FlameBright), 20)
        << "the flame over the candle";
    Shot("event_picture_missing");
}

// The first item of the tables that has a picture; 0 when none has.
int32_t FirstItemWithPicture()
{
    for (int32_t i = 1; i <= ItemCount; i++)
        if (ItemTable[i].Image > 0)
            return i;
    return 0;
}

int32_t CarriedCount(int32_t item)
{
    int32_t n = 0;
    const TIntArray& items = ArmyItems[PlayerArmy];
    for (int32_t i = 1; i <= GameArmies[PlayerArmy].ItemCount && static_cast<size_t>(i) < items.size(); i++)
        n += items[static_cast<size_t>(i)] == item ? 1 : 0;
    return n;
}

// An answer's rules on the sample's items: drawn small.
class EventSampleRulesTest : public EventSpeakersTest {
protected:
    EventSampleRulesTest() : EventSpeakersTest(SmallScreen) {}
};

TEST_F(EventSampleRulesTest, AnAnswerChangesTheGoldAndItemsTheResultsShow)
{
    ASSERT_TRUE(StartSample());
    const int32_t item = FirstItemWithPicture();
    ASSERT_GT(item, 0);
    // Yes pays forty and takes two of the pedlar's wares; its stage text
    // then shows what changed hands.
    StoryEventTexts[WinQuestion].Text = u"A pedlar offers two of her wares for forty in silver. Buy them?";
    StoryEventTexts[WinQuestion].StageTexts = {u"She counts the coins twice.", u""};
    StoryEvents[WinQuestion].Stages[0].Results = {MakeStoryRule(0, 0, 0, 0, 0, -40, PlayerArmy),
                                                  MakeStoryRule(2, 0, 0, 2, 0, item, PlayerArmy)};
    const int32_t goldBefore = GameArmies[PlayerArmy].Gold;
    const int32_t carriedBefore = CarriedCount(item);
    Request(WinQuestion);
    Tap(32);
    WaitFrames(3);
    ASSERT_TRUE(IsOpen(EventState.Window)) << "the stage text follows the answer";
    EXPECT_EQ(EventGoldChange, -40);
    EXPECT_EQ(GameArmies[PlayerArmy].Gold, goldBefore + EventGoldChange);
    ASSERT_EQ(EventItemChanges.size(), 1u);
    EXPECT_EQ(EventItemChanges[0].Item, item);
    EXPECT_EQ(EventItemChanges[0].Sign, 1);
    EXPECT_EQ(CarriedCount(item), carriedBefore + EventItemChanges[0].Count);
    EXPECT_EQ(EventItemChanges[0].Count, 2);
    // The panel lists the same: the gold lost, the wares received.
    ASSERT_EQ(EventState.Collect.Visible, 1);
    EXPECT_EQ(EventState.Collect.GoldLost, 40);
    EXPECT_EQ(EventState.Collect.ItemsReceived, TIntArray{item});
    EXPECT_EQ(EventState.Collect.ReceivedCounts, TIntArray{2});
    EXPECT_EQ(EventState.Window->FindObject("c_1")->Visible, 1);
    EXPECT_EQ(EventState.Window->FindObject("c_2")->Visible, 1);
    Shot("event_results_answer");
    Tap(32);
    WaitFrames(2);
    EXPECT_FALSE(IsOpen(EventState.Window));
}

TEST_F(EventSpeakersTest, AFadeDarkensThePictureNotTheText)
{
    ASSERT_TRUE(StartSample());
    Request(WinPlain);
    const int32_t whiteBefore = Count(100, 200, 800, 1000, SwanWhite);
    ASSERT_GT(whiteBefore, 2000);
    TGUI_StringList* list = TextList();
    const int32_t inkBefore = Count(list->X, list->Y, list->X + list->Width, list->Y + 40, EventTextInk);
    // Halfway through a fade of one second to black.
    MapScriptState.BlackFade.On = 1;
    MapScriptState.BlackFade.Start = GetFrameTime(true);
    MapScriptState.BlackFade.Duration = 1000;
    Advance(500);
    WaitFrames(1);
    EXPECT_LT(Count(100, 200, 800, 1000, SwanWhite), whiteBefore / 4) << "the swan goes dark";
    EXPECT_GT(Count(list->X, list->Y, list->X + list->Width, list->Y + 40, EventTextInk), inkBefore / 2)
        << "the text stays on its plate";
    Shot("event_fade");
}

TEST_F(EventSpeakersTest, ResultsShowIconsAndPortraits)
{
    ASSERT_TRUE(StartSample());
    const int32_t item = FirstItemWithPicture();
    ASSERT_GT(item, 0);
    EventGoldChange = 150;
    EventItemChanges = {{item, 2, 1}};
    EventUnitChanges = {{Hero, 1}};
    EventResultsPanel_Layout(WinDialogue, 0, GUIVirtualSize.Width);
    Request(WinFollowUpA);
    ASSERT_EQ(EventState.Collect.Visible, 1);
    EXPECT_EQ(EventState.Window->FindObject("c_3")->Visible, 1);
    // Group rows 120 apart from y 100: gold and the item in the first, the
    // hero's portrait in the second; a portrait is more than its frame.
    const int32_t x0 = (GUIVirtualSize.Width - (1 + 2) * ResultCellWidth) / 2 + 10 + ResultCellWidth;
    EXPECT_GT(Count(x0 + 8, 228, x0 + 92, 300, NotBlack), 2000) << "the portrait in its cell";
    Shot("event_results_sample");
    EventUnitChanges.clear();
}

} // namespace
