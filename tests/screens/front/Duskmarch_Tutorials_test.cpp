// The tutorials: the list and its pictures from the file, the pop-ups a
// screen asks for (once per game, page by page), the browser and its keys,
// and the prologue's completion in the settings.
#include "screens/front/menus/Duskmarch_Tutorials.h"
#include "screens/front/menus/Duskmarch_OptionsState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <type_traits>

#include "engine/files/QX9_System_Ini.h"
#include "model/Support.h"
#include "model/scenario/ScenarioMap_Records.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "platform/window/Window.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Scenes.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/front/Duskmarch_GameLoading.h"
#include "screens/front/menus/Duskmarch_MainMenu.h"
#include "screens/front/menus/Duskmarch_Options.h"
#include "screens/front/menus/Duskmarch_TutorialsState.h"
#include "screens/kit/Duskmarch_Base.h"
#include "tests/screens/ScreenHarness.h"
#include "tests/support/TestSupport.h"
#include "screens/map/Duskmarch_MapState.h"
#include "screens/kit/Duskmarch_KitState.h"

namespace {

// Rows pin the order of choice: the file with the asked suffix, then the one with _eng, then the
// bare name, and with none of them the image name comes back unchanged. A name holding a slash, a
// backslash or two dots gives an empty string, even when, as with ..\Both, the rest names a
// picture in the folder.
TEST(TutorialsTest, PictureFallsBackToEnglishThenTheBaseName)
{
    TTempFolder folder;
    // One byte is content enough, since the choice rests on which files exist and not on what is
    // in them.
    folder.WriteFile("Both_Rus.DDS", "x");
    folder.WriteFile("Both_eng.DDS", "x");
    folder.WriteFile("EngOnly_eng.DDS", "x");
    // Stands beside EngOnly_eng.DDS so that the row for _Rus shows the English picture winning
    // over the bare name.
    folder.WriteFile("EngOnly.DDS", "x");
    folder.WriteFile("BaseOnly.DDS", "x");
    struct Row {
        const char* Image;
        const char* Suffix;
        const char* Expected;
    };
    // The result carries the suffix as the caller spelt it: _Eng finds Both_eng.DDS on the disk,
    // yet the expected name is Both_Eng.DDS.
    const Row rows[] = {
        {"Both", "_Rus", "Both_Rus.DDS"},
        {"Both", "_Eng", "Both_Eng.DDS"}, // file names match in any case
        {"EngOnly", "_Rus", "EngOnly_eng.DDS"},
        {"BaseOnly", "_Rus", "BaseOnly.DDS"},
        {"Missing", "_Rus", "Missing"},
        {"", "_Rus", ""},
        {"..\\Both", "_Rus", ""},
        {"Sub\\Both", "_Rus", ""},
        {"Sub/Both", "_Rus", ""},
        {"a..b", "_Rus", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ChooseTutorialPicture(folder.ProgramPath(), row.Image, row.Suffix), row.Expected) << row.Image;
}

// A missing, zero or negative TutorialsCount gives the 13 entries that stand in for a file's own,
// and a positive one is taken up to 1000. Each read replaces the global list instead of adding to
// it: the counts go 13, 13, 13, 2 with no clearing in between.
TEST(TutorialsTest, ListEntriesFromTheFile)
{
    struct Row {
        const char* File;
        size_t Count;
    };
    const Row rows[] = {
        {"", 13},
        {"[Hints]\nTutorialsCount=0\n", 13},
        {"[Hints]\nTutorialsCount=-4\n", 13},
        {"[Hints]\nTutorialsCount=2\nUID1=7\nWindow1=Battle_Window\nImage1=Pic\nUID2=7\nWindow2=Battle_Window\n", 2},
        // A count far beyond the keys is held to a sane bound.
        {"[Hints]\nTutorialsCount=2000000000\n", 1000},
    };
    for (const Row& row : rows) {
        TIniFile ini;
        ini.LoadFromMemory("tutorials.ini", row.File);
        ReadTutorialsList(ini, "");
        EXPECT_EQ(TutorialsList.size(), row.Count) << row.File;
    }
    // The last row left its 1000 entries in the global list, so the row with two tutorials is read
    // once more before its fields are checked.
    TIniFile ini;
    ini.LoadFromMemory("tutorials.ini", rows[3].File);
    ReadTutorialsList(ini, "");
    EXPECT_EQ(TutorialsList[0].UID, 7);
    EXPECT_EQ(TutorialsList[0].Window, "Battle_Window");
    EXPECT_EQ(TutorialsList[0].Image, "Pic");
    // The file has no Image2 key, which leaves the second entry's picture name empty and keeps the
    // entry itself.
    EXPECT_EQ(TutorialsList[1].Image, "");
    // The list is global, so it is emptied here for the tests that follow; this test has no
    // fixture to do it.
    TutorialsList.clear();
}

// A stand-in for a screen that asks for its tutorial when it opens, and
// runs the script's action inside its next frame as a click would.
TGUI_Window* Screen = nullptr;
// Holds one action at a time: Run sets it and ScreenHandler takes it. As a plain function pointer
// it accepts just lambdas without captures, so the actions reach their data through globals.
void (*ScreenAction)() = nullptr;
void ScreenHandler(int32_t state, TGUI_Window* window)
{
    // The request goes out while the screen is still opening, which is why a test sets
    // MapStory.Tutorial and OptionsState.UseTutorial before it calls OpenScreen.
    if (state == GUI_STATE_OPEN)
        ShowEventTutorial(-1);
    if (state != GUI_STATE_ACTIVE)
        return;
    RenderAndPresentScene(window->DrawScene);
    if (void (*action)() = ScreenAction) {
        // Cleared before the call, so the action runs once even if it brings on another frame of
        // this screen.
        ScreenAction = nullptr;
        action();
    }
}

// The pop-ups' flow, keys and settings, the shade probed at the screen's
// corner: the smallest screen.
class TutorialsScreenTest : public TScreenHarness {
protected:
    // The small screen is the default; the layout tests pass the size of their own case through
    // here.
    explicit TutorialsScreenTest(const TPlayScreen& screen = SmallScreen) : TScreenHarness(screen) {}
    // Undoes the globals a test may have touched, in an order that matters: windows leave the open
    // list before they are freed, pointers to them are cleared next, and the harness itself goes
    // down last.
    void TearDown() override
    {
        for (TGUI_Window** window : {&TutorialsState.Window, &Screen}) {
            if (*window == nullptr)
                continue;
            // A window that a test left open would otherwise stay in GUI_OpenWindows as a pointer
            // to freed memory. For a window already closed this removes nothing.
            GUI_OpenWindows.erase(std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), *window),
                                  GUI_OpenWindows.end());
            if (*window == TutorialsState.Window)
                TutorialsScreen_Free();
            else
                delete *window;
        }
        // Goes through the pointer kept by Build and runs after TutorialsScreen_Free has had its
        // turn. In a test without Build it is null and the delete does nothing.
        delete TutorialsWindowToDelete;
        TutorialsWindowToDelete = nullptr;
        Screen = nullptr;
        MapState.Window = nullptr;
        ScreenAction = nullptr;
        TutorialsList.clear();
        MapStory.Tutorial = 0;
        OptionsState.UseTutorial = 0;
        ResetPlayServices();
        TScreenHarness::TearDown();
    }
    // Needs a started harness. It keeps a second pointer to the window for TearDown, and the tests
    // look up their tutorials with FirstOf after it.
    void Build()
    {
        TutorialsScreen_Create();
        TutorialsWindowToDelete = TutorialsState.Window;
    }
    // The name matters: a request with -1 picks the tutorials whose Window field equals the name
    // of the asking screen. The window is made but not opened, and the caller hands it to
    // OpenScreen. One call a test, because the global Screen holds a single pointer for TearDown
    // to delete.
    TGUI_GraphicWindow* MakeScreen(const std::string& name)
    {
        auto* screen = new TGUI_GraphicWindow(MainRender, name);
        Screen = screen;
        Screen->Handler = ScreenHandler;
        // ScreenHandler renders this scene itself in the active state, so the index must be set
        // before the window opens.
        Screen->DrawScene = MainRender->Scene_Find("2D")->Index;
        return screen;
    }
    void Run(void (*action)())
    {
        ScreenAction = action;
        WaitFrames(3);
    }
    // One frame passes with the key down, so that it is seen as held, and two more after the
    // release, so that its effect is in place when the caller checks.
    void Key(int32_t key)
    {
        KeyDown(key);
        WaitFrames(1);
        KeyUp(key);
        WaitFrames(2);
    }
    // Pages of one tutorial are neighbouring entries with the same Window, so the lowest index is
    // the first page. Gives -1 when no entry names the window; callers check that before using it
    // as an index.
    int32_t FirstOf(const std::string& window) const
    {
        for (size_t i = 0; i < TutorialsList.size(); i++)
            if (TutorialsList[i].Window == window)
                return static_cast<int32_t>(i);
        return -1;
    }
    // The browser opened over a screen, with the installation's pictures;
    // its page object.
    void OpenTheBrowser(const TGUI_Object*& page)
    {
        // A failed ASSERT leaves just this helper, not the test. Callers therefore wrap the call
        // in ASSERT_NO_FATAL_FAILURE, or they would go on with a null page.
        ASSERT_TRUE(Start());
        Build();
        OpenScreen(MakeScreen("Battle_Window"));
        WaitFrames(3);
        // Opening the window this way gives the browser (FromList is 1), where ShowEventTutorial
        // gives a pop-up (FromList is 0).
        Run([] { TutorialsScreen_Open(nullptr); });
        ASSERT_TRUE(IsOpen(TutorialsState.Window));
        // The page is the first object in the window; TutorialsInputTest relies on the same
        // position.
        page = TutorialsState.Window->Objects.front();
    }
    TGUI_Window* TutorialsWindowToDelete = nullptr;
};

// Follows one tutorial through its whole life: opened by the screen, paged to its end, refused a
// second time, and shown again after the reset that a new game makes. Both switches, the
// scenario's MapStory.Tutorial and the player's OptionsState.UseTutorial, have to be 1 for it to
// appear.
TEST_F(TutorialsScreenTest, PopUpOncePerGamePageByPage)
{
    ASSERT_TRUE(Start());
    Build();
    const int32_t battle = FirstOf("Battle_Window");
    ASSERT_GE(battle, 0);
    // Guards the page counts below: the loops step from battle to battle + 2 and expect the next
    // key to close the window.
    ASSERT_EQ(TutorialsList[static_cast<size_t>(battle) + 2].Window, "Battle_Window"); // three pages
    MapStory.Tutorial = 1;
    OptionsState.UseTutorial = 1;

    Move(20, 20);
    OpenScreen(MakeScreen("Battle_Window"));
    WaitFrames(3);
    ASSERT_TRUE(IsOpen(TutorialsState.Window));
    EXPECT_EQ(TutorialsState.Page.Current, battle);
    EXPECT_EQ(TutorialsState.FromList, 0);
    Shot("tutorial_popup_battle");
    // The picture fills the middle; the shade darkens the rest.
    EXPECT_LT(Pixel(10, 10) & 0xFF, 0x40u);
    // Space moves on a page while one is left. With the first page at index 4, two presses show 5
    // and 6, and the third press, after the loop, closes the window.
    for (int32_t page = 1; page < 3; page++) {
        Key(32);
        EXPECT_TRUE(IsOpen(TutorialsState.Window)) << page;
        EXPECT_EQ(TutorialsState.Page.Current, battle + page);
    }
    Key(32);
    EXPECT_FALSE(IsOpen(TutorialsState.Window));
    EXPECT_EQ(TutorialsState.Page.Active, 0);
    for (int32_t page = 0; page < 3; page++)
        EXPECT_EQ(TutorialsList[static_cast<size_t>(battle + page)].Shown, 1);

    // The same screen again in this game: no pop-up.
    Run([] { ShowEventTutorial(-1); });
    // The pages were marked as shown while the player went through them, so the same request from
    // the same screen now opens nothing.
    EXPECT_FALSE(IsOpen(TutorialsState.Window));
    // A new game: shown again.
    ResetTutorialsShown();
    Run([] { ShowEventTutorial(-1); });
    EXPECT_TRUE(IsOpen(TutorialsState.Window));
    // Escape does not leave a pop-up at once; like space it moves a page on, so three pages take
    // three presses.
    Key(27);
    Key(27);
    Key(27);
    EXPECT_FALSE(IsOpen(TutorialsState.Window));
}

// Over the map (here a screen standing in for it asks for its tutorial) the
// shade lies over the blurred map instead of black: the map's colour shows
// through it, darkened, in the first frame and in later ones.
TEST_F(TutorialsScreenTest, PopUpOverTheMapShowsTheBlurredMapUnderTheShade)
{
    ASSERT_TRUE(Start());
    Build();
    MapStory.Tutorial = 1;
    OptionsState.UseTutorial = 1;
    // Under the shade's 204 of 255, a fifth of (60, 140, 200) is left.
    PaintMapColour(0xFF3C8CC8u);
    Move(20, 20);
    MapState.Window = MakeScreen("Assault_Window");
    OpenScreen(MapState.Window);
    WaitFrames(3);
    ASSERT_TRUE(IsOpen(TutorialsState.Window));
    Shot("tutorial_popup_over_map");
    // The first pass looks at the pop-up as it stands after opening, the second two frames later,
    // so a backdrop that is right just once is caught.
    for (int32_t frame = 0; frame < 2; frame++) {
        const uint32_t corner = Pixel(10, 10);
        // The pixel holds red, green and blue in its lower three bytes. A fifth of (60, 140, 200)
        // is (12, 28, 40): blue 40 lies within 30 to 50, and it beats red by 28 and green beats
        // red by 16, more than the 15 and 8 asked for. Black would fail the first check, an
        // unshaded map the second.
        const uint32_t r = (corner >> 16) & 0xFF, g = (corner >> 8) & 0xFF, b = corner & 0xFF;
        EXPECT_GE(b, 30u) << frame;
        EXPECT_LE(b, 50u) << frame;
        EXPECT_GT(b, r + 15) << frame;
        EXPECT_GT(g, r + 8) << frame;
        WaitFrames(2);
    }
    Key(27);
    Key(27);
    EXPECT_FALSE(IsOpen(TutorialsState.Window));
}

// Turns off one switch at a time, the player's setting first and the scenario's flag second, and
// expects no pop-up in either case. The browser is then opened with the scenario's flag still 0,
// which does not hold it back.
TEST_F(TutorialsScreenTest, NoPopUpsWithoutTheSettingButTheBrowserOpens)
{
    ASSERT_TRUE(Start());
    Build();
    MapStory.Tutorial = 1;
    OptionsState.UseTutorial = 0;
    OpenScreen(MakeScreen("Battle_Window"));
    WaitFrames(3);
    EXPECT_FALSE(IsOpen(TutorialsState.Window));
    // A scenario without tutorials: none either.
    MapStory.Tutorial = 0;
    OptionsState.UseTutorial = 1;
    Run([] { ShowEventTutorial(-1); });
    EXPECT_FALSE(IsOpen(TutorialsState.Window));

    Move(20, 20);
    Run([] { TutorialsScreen_Open(nullptr); });
    ASSERT_TRUE(IsOpen(TutorialsState.Window));
    EXPECT_EQ(TutorialsState.FromList, 1);
    // The browser starts at the first entry of the whole list, not at the tutorial of the screen
    // underneath.
    EXPECT_EQ(TutorialsState.Page.Current, 0);
    Shot("tutorials_menu");
    const int32_t last = static_cast<int32_t>(TutorialsList.size()) - 1;
    struct Step {
        int32_t Key;
        int32_t Expected;
    };
    // The selection stops at both ends and does not wrap round: Up on entry 0 stays at 0, and Down
    // on the last entry stays there. The steps build on each other, so their order is part of the
    // test.
    const Step steps[] = {{VK_UP, 0},      {VK_DOWN, 1},      {VK_DOWN, 2}, {VK_END, last},
                          {VK_DOWN, last}, {VK_UP, last - 1}, {VK_HOME, 0}, {VK_UP, 0}};
    for (const Step& step : steps) {
        Key(step.Key);
        EXPECT_EQ(TutorialsState.Page.Current, step.Expected) << step.Key;
        EXPECT_TRUE(IsOpen(TutorialsState.Window));
    }
    Key(VK_DOWN);
    Shot("tutorials_menu_next");
    // Browsing marks nothing as shown.
    for (const tTutorialsList& entry : TutorialsList)
        EXPECT_EQ(entry.Shown, 0);
    Key(27);
    EXPECT_FALSE(IsOpen(TutorialsState.Window));
    // Closing puts the current page back to -1, which stands for no page at all.
    EXPECT_EQ(TutorialsState.Page.Current, -1);
}

// Here the first argument of ShowEventTutorial is the number of a story event, and the tutorial is
// found by the event's Uid instead of by the screen's name.
TEST_F(TutorialsScreenTest, AStoryEventShowsTheTutorialItNames)
{
    ASSERT_TRUE(Start());
    Build();
    MapStory.Tutorial = 1;
    OptionsState.UseTutorial = 1;
    const int32_t journal = FirstOf("Journal_Window");
    ASSERT_GE(journal, 0);
    // The story events are global, so their size and count are kept and put back at the end.
    const size_t saved = StoryEvents.size();
    const int32_t savedCount = StoryEventCount;
    // Events are numbered from 1: three slots serve a count of two, and slot 0 stays unused.
    StoryEvents.resize(3);
    StoryEventCount = 2;
    StoryEvents[1].Uid = 999999; // names no tutorial
    StoryEvents[2].Uid = TutorialsList[static_cast<size_t>(journal)].UID;
    // No tutorial belongs to this window name, so the request the screen makes on opening shows
    // nothing and cannot be mistaken for the event's.
    OpenScreen(MakeScreen("Other_Window"));
    Run([] {
        ShowEventTutorial(1, 0);
        ShowEventTutorial(7, 0); // no such event
    });
    EXPECT_FALSE(IsOpen(TutorialsState.Window));
    // Event 2 carries the UID of the journal's entry, so the window opens at that index although
    // the screen below is another one.
    Run([] { ShowEventTutorial(2, 0); });
    EXPECT_TRUE(IsOpen(TutorialsState.Window));
    EXPECT_EQ(TutorialsState.Page.Current, journal);
    // A request while it is open is dropped.
    ShowEventTutorial(-1, 0);
    EXPECT_EQ(TutorialsState.Page.Current, journal);
    // This tutorial has a single page, so the first press already closes it.
    Key(32);
    EXPECT_FALSE(IsOpen(TutorialsState.Window));
    StoryEvents.resize(saved);
    StoryEventCount = savedCount;
}

// Finishing the prologue sets TutorialCompleted and also turns UseTutorial from Yes to No.
// AutoSave is in the file to show that settings which are not concerned survive the write.
TEST_F(TutorialsScreenTest, CompletionIsWrittenToTheSettings)
{
    ASSERT_TRUE(Start());
    TTempFolder folder;
    const std::string file =
        folder.WriteProgramFile("Options_Game.ini", "[Main]\r\nUseTutorial=Yes\r\nAutoSave=Yes\r\n");
    // Loading from the temporary file makes it the one that MarkTutorialCompleted writes to.
    GameOptions->Load(file);
    MarkTutorialCompleted();
    // Read straight after the call, with no frame or shutdown between, so the settings must be on
    // the disk by the time it returns.
    const std::string text = folder.ReadFile("Options_Game.ini");
    EXPECT_NE(text.find("TutorialCompleted=Yes"), std::string::npos) << text;
    EXPECT_NE(text.find("UseTutorial=No"), std::string::npos) << text;
    EXPECT_NE(text.find("AutoSave=Yes"), std::string::npos) << text;
}

// The list's titles stand centred in the list, whose right edge the page
// overlaps: a title that wraps, or whose line reaches the page, runs under
// the page's frame. Every title of the installation's file, in each
// language, is laid out as the browser's list lays it out.
TEST_F(TutorialsScreenTest, EveryTitleFitsInTheListBesideThePageInEachLanguage)
{
    const TGUI_Object* page = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenTheBrowser(page));
    const TGUI_StringList* list = nullptr;
    for (TGUI_Object* object : TutorialsState.Window->Objects)
        if (const auto* found = dynamic_cast<const TGUI_StringList*>(object))
            list = found;
    ASSERT_NE(list, nullptr);
    TIniFile ini;
    // The titles come from the file directly, because the list in the window holds them in one
    // language and the test needs both.
    ini.Load(GetConfigFilePath("tutorials.ini"));
    ASSERT_TRUE(ini.SelectSection("Hints"));
    const int32_t count = ini.ReadInteger("TutorialsCount", -1, 0);
    ASSERT_GT(count, 0);
    for (const char* language : {"eng", "rus"}) {
        SetGameLanguage(language);
        KitState.LanguageName = language;
        for (int32_t n = 1; n <= count; n++) {
            // Selected again in each pass, so that the reading does not depend on the section the
            // previous lookup left selected.
            ini.SelectSection("Hints");
            const std::u16string title = GetLocalizedText(ini, "Line" + std::to_string(n));
            // A scratch list for one title. It takes over the width and side margin of the real
            // list, because these decide where a title wraps.
            TGUI_StringList lines(MainRender, 4);
            lines.Width = list->Width;
            lines.MarginX = list->MarginX;
            lines.Add_Item(title, FontSlots[32], -1, 2, false, 0xFF000000u, -1000);
            // Stops the test before Lines[0] is read from an empty list.
            ASSERT_GE(lines.Count, 1);
            EXPECT_EQ(lines.Count, 1) << language << " line " << n << " wraps";
            // A centred line has the same space on both sides, so its right end is found from its
            // left offset. For a list at 100, 300 wide, with a margin of 10 and a line offset of
            // 40, that is 100 + 300 - 10 - 40 = 350, and the page may then start no further left
            // than 358.
            const int32_t right = list->X + list->Width - list->MarginX - lines.Lines[0].X;
            EXPECT_LE(right, page->X - 8) << language << " line " << n << " reaches the page";
        }
    }
    // The language is global, so English is set again for the tests that follow.
    SetGameLanguage("eng");
    KitState.LanguageName = "eng";
}

// The browser's two buttons stand on its frame apart from the page: the
// exit button in the frame's top right corner, where a wider page's corner
// lay under it, and the close button under the list.
TEST_F(TutorialsScreenTest, TheButtonsStandClearOfThePageInsideTheFrame)
{
    const TGUI_Object* page = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenTheBrowser(page));
    // A page without a size would overlap next to nothing, and the checks below would pass without
    // meaning.
    ASSERT_GT(page->Width, 0);
    ASSERT_GT(page->Height, 0);
    const TGUI_Window& frame = *TutorialsState.Window;
    int32_t buttons = 0;
    for (const TGUI_Object* object : TutorialsState.Window->Objects) {
        if (dynamic_cast<const TGUI_Button*>(object) == nullptr)
            continue;
        buttons++;
        SCOPED_TRACE("the button at " + std::to_string(object->X) + "," + std::to_string(object->Y));
        // Two rectangles are apart when one lies wholly to the left, right, above or below the
        // other. Touching edges count as apart: a button from 100 to 150 passes beside a page that
        // starts at 150.
        EXPECT_TRUE(object->X + object->Width <= page->X || object->X >= page->X + page->Width ||
                    object->Y + object->Height <= page->Y || object->Y >= page->Y + page->Height)
            << "over the page at " << page->X << "," << page->Y << " " << page->Width << " x " << page->Height;
        EXPECT_GE(object->X, frame.X);
        EXPECT_GE(object->Y, frame.Y);
        EXPECT_LE(object->X + object->Width, frame.X + frame.Width);
        EXPECT_LE(object->Y + object->Height, frame.Y + frame.Height);
    }
    // Fails when the loop met no buttons and so checked nothing, and also when a new button is
    // added that this test should know about.
    EXPECT_EQ(buttons, 2);
}

// The browser as a player reads it, at the layouts' sizes in each language:
// the close button's caption and the heading centred on the button and on
// the list whatever their length, and the page beside the list's paper,
// never over its right edge (the page's picture stands a little over the
// list, so its edge must be clear).
class TutorialsBrowserLayoutTest : public TutorialsScreenTest, public ::testing::WithParamInterface<TLayoutCase> {
protected:
    // The size and language of the case are set while the fixture is built, before the test calls
    // Start.
    TutorialsBrowserLayoutTest() : TutorialsScreenTest(std::get<0>(GetParam())) { Language = std::get<1>(GetParam()); }
};

TEST_P(TutorialsBrowserLayoutTest, CaptionsCentredAndThePageBesideTheList)
{
    const TGUI_Object* page = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenTheBrowser(page));
    // Takes the pointer off the buttons and the list, so that no hover picture gets into the
    // frames compared below.
    Move(1, 1);
    WaitFrames(2);
    const TGUI_Button* close = nullptr;
    const TGUI_StringList* list = nullptr;
    const TGUI_Label* caption = nullptr;
    const TGUI_Label* heading = nullptr;
    const TTextSection texts = InterfaceTexts();
    for (const TGUI_Object* object : TutorialsState.Window->Objects) {
        // The window has two buttons, and the width tells them apart: the close button is the one
        // wider than 100.
        if (const auto* button = dynamic_cast<const TGUI_Button*>(object); button != nullptr && button->Width > 100)
            close = button;
        if (const auto* found = dynamic_cast<const TGUI_StringList*>(object))
            list = found;
        if (const auto* label = dynamic_cast<const TGUI_Label*>(object)) {
            // Labels are recognised by their text, looked up in the interface texts, so a caption
            // that differs from its entry there ends in the null checks below.
            if (label->GetText() == texts("ButtonClose"))
                caption = label;
            if (label->GetText() == texts("Tutorial_Section"))
                heading = label;
        }
    }
    ASSERT_NE(close, nullptr);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(caption, nullptr);
    ASSERT_NE(heading, nullptr);
    const std::u16string text = caption->GetText();
    // U+0400 to U+04FF is the Cyrillic block. The comparison works both ways: a Russian run must
    // have such a letter in the caption, and an English run must have none.
    EXPECT_EQ(std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= 0x0400 && c <= 0x04FF; }),
              Language == "rus");

    struct Centred {
        const char* What;
        const TGUI_Label* Label;
        int32_t Left, Width;
    };
    for (const Centred& row : {Centred{"the close caption", caption, close->X, close->Width},
                               Centred{"the heading", heading, list->X, list->Width}}) {
        SCOPED_TRACE(row.What);
        // A label of width 0 would pass the centring check without showing any text.
        ASSERT_GT(row.Label->Width, 0);
        EXPECT_LE(row.Label->Width, row.Width);
        // Compares middles, using where the text is drawn. A label 61 wide drawn at 170 has its
        // middle at 200.5; on a button at 100 that is 200 wide the middle is 200, so the half
        // pixel is within the 2 allowed.
        EXPECT_NEAR(row.Label->DrawX + row.Label->Width / 2.0, row.Left + row.Width / 2.0, 2.0);
    }

    // What the page's picture changes of the list's pixels: nothing.
    const std::vector<uint32_t> withPage = LastFrame();
    // The frame with the page was copied before this, since the next one replaces it. The cast is
    // needed because OpenTheBrowser hands the page out as const.
    const_cast<TGUI_Object*>(page)->Visible = 0;
    WaitFrames(2);
    const std::vector<uint32_t>& without = LastFrame();
    ASSERT_EQ(withPage.size(), without.size());
    // Objects are placed in layout units and the frame is in pixels, so the list's edges are
    // converted for the screen size under test.
    const int32_t left = TestScreen.X(list->X), right = TestScreen.X(list->X + list->Width);
    // Just the rows that the list and the page share are compared, from the lower of the two tops
    // to the higher of the two bottoms.
    const int32_t top = TestScreen.Y(std::max(list->Y, page->Y)),
                  bottom = TestScreen.Y(std::min(list->Y + list->Height, page->Y + page->Height));
    // Without a shared row the loop would find nothing covered and prove nothing.
    ASSERT_LT(top, bottom);
    int32_t covered = 0, rightmost = -1;
    for (int32_t y = top; y < bottom; y++)
        for (int32_t x = left; x < right; x++) {
            // The frame is stored row by row: at a width of 800, the pixel at x 5, y 2 has index 2
            // * 800 + 5 = 1605.
            const size_t i = static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x);
            // The mask drops the top byte, so a difference in alpha alone does not count as a
            // covered pixel.
            if ((withPage[i] & 0xFFFFFFu) != (without[i] & 0xFFFFFFu)) {
                covered++;
                rightmost = std::max(rightmost, x);
            }
        }
    // The page is shown again and drawn before the picture is taken.
    const_cast<TGUI_Object*>(page)->Visible = 1;
    WaitFrames(2);
    EXPECT_EQ(covered, 0) << "the page covers the list up to x " << rightmost << " of " << left << ".." << right;
    Shot("tutorials_browser_" + Language + "_" + std::to_string(Width));
}

INSTANTIATE_TEST_SUITE_P(LayoutSizes, TutorialsBrowserLayoutTest, LayoutCasesInBothLanguages(), LayoutCaseName);

// ---------------------------------------------------------------------------
// Every input the tutorials window takes, a row each, as the player gives it:
// the browser over a screen, and a pop-up of three pages.

class TutorialsInputTest : public TutorialsScreenTest {
protected:
    // These accessors go by position in the window's object list: 0 the page, 1 the close button,
    // 3 the exit button, 5 the list. A change in the order in which the window adds its objects
    // has to be followed here, since a cast to the wrong type gives null and the callers use the
    // result unchecked.
    TGUI_StringList* List() const { return dynamic_cast<TGUI_StringList*>(TutorialsState.Window->Objects[5]); }
    TGUI_Object* Page() const { return TutorialsState.Window->Objects[0]; }
    TGUI_Button* CloseButton() const { return dynamic_cast<TGUI_Button*>(TutorialsState.Window->Objects[1]); }
    TGUI_Button* ExitButton() const { return dynamic_cast<TGUI_Button*>(TutorialsState.Window->Objects[3]); }
    int32_t Last() const { return static_cast<int32_t>(TutorialsList.size()) - 1; }
    // The lines of an entry (an empty line, its title, an empty line).
    int32_t TitleLine(int32_t entry) const { return 3 * entry + 1; }
    // The whole entry stands inside the list's text area.
    bool InView(int32_t entry) const
    {
        const TGUI_StringList& list = *List();
        const float top = list.Lines[static_cast<size_t>(3 * entry)].Top - static_cast<float>(list.ScrollY);
        const float bottom = list.Lines[static_cast<size_t>(3 * entry + 3)].Top - static_cast<float>(list.ScrollY);
        return top >= -0.5f && bottom <= static_cast<float>(list.Height) + 0.5f;
    }
    // The middle of an entry's title, on the screen.
    TPoint TitlePoint(int32_t entry) const
    {
        const TGUI_StringList& list = *List();
        const TGUI_ListLine& line = list.Lines[static_cast<size_t>(TitleLine(entry))];
        // Line positions count from the top of the text, so margin and scroll both enter. A list
        // at 100 with margin 10, a line at 140 that is 20 high and a scroll of 40 give 100 + 10 +
        // 140 + 10 - 40 = 220 before conversion to pixels.
        return {TestScreen.X(list.X + list.Width / 2.0),
                TestScreen.Y(list.Y + list.MarginY + line.Y + line.Height / 2.0 - list.ScrollY)};
    }
    void CloseTheWindow()
    {
        // The browser closes on the first Escape and a pop-up of three pages on the third; the
        // limit of four keeps a window that will not close from hanging the test.
        for (int32_t i = 0; i < 4 && IsOpen(TutorialsState.Window); i++)
            Key(HotkeyEscape);
        ASSERT_FALSE(IsOpen(TutorialsState.Window));
    }
};

TEST_F(TutorialsInputTest, EveryInputAsThePlayerGivesIt)
{
    ASSERT_TRUE(Start());
    Build();
    const int32_t battle = FirstOf("Battle_Window");
    ASSERT_GE(battle, 0);
    Move(1, 1);
    OpenScreen(MakeScreen("Battle_Window"));
    WaitFrames(2);
    using T = std::remove_reference_t<decltype(*this)>;
    // Drive gives the input and Check looks at the result, with PopUp choosing how the window is
    // opened beforehand. Both are plain function pointers, so the rows' lambdas capture nothing
    // and get the fixture as their argument.
    struct Row {
        const char* Row;
        bool PopUp;
        void (*Drive)(T&);
        void (*Check)(T&);
    };
    const auto closed = [](T& t) { EXPECT_FALSE(t.IsOpen(TutorialsState.Window)); };
    const Row rows[] = {
        {"tutorials.key-down.browser", false,
         [](T& t) {
             // Walks the whole list, because the selected entry must pull the scroll along: an
             // entry below the visible part would be selected but unseen.
             for (int32_t k = 1; k <= t.Last(); k++) {
                 t.Key(VK_DOWN);
                 EXPECT_EQ(TutorialsState.Page.Current, k);
                 EXPECT_EQ(t.List()->HighlightedItem, k);
                 EXPECT_TRUE(t.InView(k)) << "entry " << k << " selected out of view, scrolled " << t.List()->ScrollY;
             }
             t.Key(VK_DOWN);
         },
         [](T& t) {
             EXPECT_EQ(TutorialsState.Page.Current, t.Last()) << "not past the last";
             EXPECT_GT(t.List()->ScrollY, 0);
         }},
        {"tutorials.key-up.browser", false,
         [](T& t) {
             t.Key(VK_END);
             for (int32_t k = t.Last() - 1; k >= 0; k--) {
                 t.Key(VK_UP);
                 EXPECT_EQ(TutorialsState.Page.Current, k);
                 EXPECT_TRUE(t.InView(k)) << "entry " << k << " selected out of view";
             }
             t.Key(VK_UP);
         },
         [](T& t) {
             EXPECT_EQ(TutorialsState.Page.Current, 0);
             EXPECT_EQ(t.List()->ScrollY, 0);
         }},
        {"tutorials.key-end.browser", false, [](T& t) { t.Key(VK_END); },
         [](T& t) {
             EXPECT_EQ(TutorialsState.Page.Current, t.Last());
             EXPECT_EQ(t.List()->HighlightedItem, t.Last());
             EXPECT_TRUE(t.InView(t.Last()));
         }},
        {"tutorials.key-home.browser", false,
         [](T& t) {
             t.Key(VK_END);
             t.Key(VK_HOME);
         },
         [](T& t) {
             EXPECT_EQ(TutorialsState.Page.Current, 0);
             EXPECT_TRUE(t.InView(0));
         }},
        {"tutorials.key-space.browser", false, [](T& t) { t.Key(32); }, closed},
        {"tutorials.key-esc.browser", false, [](T& t) { t.Key(HotkeyEscape); }, closed},
        {"tutorials.left-click.list-entry", false,
         [](T& t) {
             const TPoint point = t.TitlePoint(2);
             t.ClickAt(point.X, point.Y);
         },
         [](T& t) {
             EXPECT_EQ(TutorialsState.Page.Current, 2);
             EXPECT_EQ(t.List()->HighlightedItem, 2);
             EXPECT_TRUE(t.IsOpen(TutorialsState.Window));
         }},
        {"tutorials.key-down.list-focused", false,
         [](T& t) {
             // The click gives the list the focus, so both the list and the window could answer
             // the next key. Going from 1 to 2, and not to 3, shows that one press is acted on
             // once.
             const TPoint point = t.TitlePoint(1);
             t.ClickAt(point.X, point.Y);
             ASSERT_EQ(TutorialsState.Page.Current, 1);
             // The list takes a key a little after the last (its repeat).
             t.Advance(100);
             t.Key(VK_DOWN);
         },
         [](T& t) {
             EXPECT_EQ(TutorialsState.Page.Current, 2) << "one entry a press";
             EXPECT_EQ(t.List()->HighlightedItem, 2);
         }},
        {"tutorials.wheel.list", false,
         [](T& t) {
             t.MoveOver(*t.List());
             t.WaitFrames(1);
             t.Wheel(-5);
             t.WaitFrames(2);
         },
         [](T& t) {
             const TGUI_StringList& list = *t.List();
             ASSERT_GT(list.MaxScroll, 0);
             const int32_t entry = static_cast<int32_t>(list.Lines[3].Top);
             // The scroll stops at MaxScroll. With entries 60 high and a limit of 500, five
             // notches give 300 and two back give 180; with a limit of 250 they give 250 and then
             // 130.
             EXPECT_EQ(list.ScrollY, std::min(5 * entry, list.MaxScroll)) << "five notches, five titles";
             t.Wheel(2);
             t.WaitFrames(2);
             EXPECT_EQ(list.ScrollY, std::min(5 * entry, list.MaxScroll) - 2 * entry);
         }},
        {"tutorials.reopen.browser", false,
         [](T& t) {
             // Leaves the list scrolled and the last entry selected before closing, so that a
             // position kept from the earlier visit would show after reopening.
             t.MoveOver(*t.List());
             t.Wheel(-3);
             t.WaitFrames(2);
             t.Key(VK_END);
             t.Key(HotkeyEscape);
             ASSERT_FALSE(t.IsOpen(TutorialsState.Window));
             t.Run([] { TutorialsScreen_Open(nullptr); });
         },
         [](T& t) {
             ASSERT_TRUE(t.IsOpen(TutorialsState.Window));
             EXPECT_EQ(TutorialsState.Page.Current, 0);
             EXPECT_EQ(t.List()->HighlightedItem, 0) << "the first title selected";
             EXPECT_EQ(t.List()->ScrollY, 0) << "the first title in full view";
         }},
        {"tutorials.left-click.close-button", false, [](T& t) { t.ClickObject(t.CloseButton()); }, closed},
        {"tutorials.left-click.exit-button", false, [](T& t) { t.ClickObject(t.ExitButton()); }, closed},
        {"tutorials.left-click.page", false, [](T& t) { t.ClickObject(t.Page()); }, closed},
        {"tutorials.hover.button", false,
         [](T& t) {
             t.MoveOver(*t.CloseButton());
             t.WaitFrames(2);
         },
         [](T& t) { EXPECT_EQ(t.CloseButton()->Current, t.CloseButton()->Hover); }},
        {"tutorials.hover.nothing", false,
         [](T& t) {
             // Hovers first and then leaves, to show that the button gives up its hover picture
             // and not merely that it starts without one.
             t.MoveOver(*t.ExitButton());
             t.WaitFrames(2);
             t.Move(1, 1);
             t.WaitFrames(2);
         },
         [](T& t) {
             EXPECT_NE(t.ExitButton()->Current, t.ExitButton()->Hover);
             EXPECT_NE(t.CloseButton()->Current, t.CloseButton()->Hover);
             EXPECT_EQ(TutorialsState.Page.Current, 0);
             EXPECT_TRUE(t.IsOpen(TutorialsState.Window));
         }},
        {"tutorials.key-space.popup", true,
         [](T& t) {
             t.Key(32);
             EXPECT_EQ(TutorialsState.Page.Current, t.FirstOf("Battle_Window") + 1) << "the next page";
             t.Key(32);
             t.Key(32);
         },
         closed},
        {"tutorials.key-esc.popup", true,
         [](T& t) {
             t.Key(HotkeyEscape);
             EXPECT_EQ(TutorialsState.Page.Current, t.FirstOf("Battle_Window") + 1) << "the next page";
             t.Key(HotkeyEscape);
             t.Key(HotkeyEscape);
         },
         closed},
        {"tutorials.left-click.popup-page", true, [](T& t) { t.ClickObject(t.Page()); },
         [](T& t) {
             EXPECT_TRUE(t.IsOpen(TutorialsState.Window));
             EXPECT_EQ(TutorialsState.Page.Current, t.FirstOf("Battle_Window") + 1);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Row);
        // Some rows leave the window open, and each must start from a closed one.
        ASSERT_NO_FATAL_FAILURE(CloseTheWindow());
        Move(1, 1);
        if (row.PopUp) {
            // Earlier pop-up rows have marked their pages as shown, and without the reset the
            // request below would open nothing.
            ResetTutorialsShown();
            MapStory.Tutorial = 1;
            OptionsState.UseTutorial = 1;
            Run([] { ShowEventTutorial(-1); });
            // The switches matter at the moment of the request; the open pop-up keeps its pages.
            // Turning them off again keeps further pop-ups out of the later steps.
            MapStory.Tutorial = 0;
            OptionsState.UseTutorial = 0;
            ASSERT_TRUE(IsOpen(TutorialsState.Window));
            ASSERT_EQ(TutorialsState.FromList, 0);
            ASSERT_EQ(TutorialsState.Page.Current, battle);
        } else {
            Run([] { TutorialsScreen_Open(nullptr); });
            ASSERT_TRUE(IsOpen(TutorialsState.Window));
            ASSERT_EQ(TutorialsState.FromList, 1);
            ASSERT_EQ(TutorialsState.Page.Current, 0);
        }
        // A failed ASSERT inside Drive leaves just that lambda, so Check still runs and the loop
        // goes on to the next row.
        row.Drive(*this);
        row.Check(*this);
    }
    ASSERT_NO_FATAL_FAILURE(CloseTheWindow());
    Run([] { TutorialsScreen_Open(nullptr); });
    // The closing picture shows the browser scrolled to its end; TearDown takes the open window
    // away.
    Key(VK_END);
    Shot("tutorials_browser_last");
}

} // namespace
