// The top scores and achievements windows opened through the screen harness,
// and the developer console sliding over them: what the player sees, what
// the keys and the wheel do, and the shots a reviewer looks at.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/QX9_System_Window.h"
#include "model/Support.h"
#include "platform/os/OS.h"
#include "platform/window/WindowSDL.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/front/Duskmarch_ConsoleState.h"
#include "screens/front/menus/Duskmarch_Achievements.h"
#include "screens/front/Duskmarch_Console.h"
#include "screens/front/menus/Duskmarch_AchievementsState.h"
#include "screens/front/menus/Duskmarch_TopScores.h"
#include "screens/front/menus/Duskmarch_TopScoresState.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/map/Duskmarch_Map.h"
#include "tests/screens/ScreenHarness.h"
#include "tests/support/TestSupport.h"
#include "screens/map/Duskmarch_MapState.h"

namespace {

bool Golden(uint32_t rgb)
{
    return ((rgb >> 16) & 255) > 190 && ((rgb >> 8) & 255) > 140 && (rgb & 255) < 110;
}

bool Reddish(uint32_t rgb)
{
    return ((rgb >> 16) & 255) > 180 && ((rgb >> 8) & 255) < 70 && (rgb & 255) < 70;
}

bool Light(uint32_t rgb)
{
    return ((rgb >> 16) & 255) > 200 && ((rgb >> 8) & 255) > 200 && (rgb & 255) > 200;
}

class FrontWinsTest : public TScreenHarness {
protected:
    explicit FrontWinsTest(const TPlayScreen& screen = LayoutScreen) : TScreenHarness(screen) {}
    void SetUp() override
    {
        TScreenHarness::SetUp();
        SavedSaves = SavesFolder;
        ResetTopScores();
        AchievementsState.Unlocked.clear();
    }
    void TearDown() override
    {
        TopScoresScreen_Free();
        AchievementsScreen_Free();
        FreeConsole();
        ResetTopScores();
        AchievementsState.Unlocked.clear();
        SavesFolder = SavedSaves;
        MapState.Frozen = 0;
        TScreenHarness::TearDown();
    }
    bool StartWithConsole()
    {
        if (!Start())
            return false;
        // The start-up sets the folders; the scores file goes to the test's own.
        SavesFolder = Saves.ProgramPath();
        CreateConsole();
        return true;
    }
    static uint32_t WindowId()
    {
        return GetMainWindow() != nullptr ? SDL_GetWindowID(Window_GetSDLWindow(GetMainWindow())) : 0;
    }
    // The key left of "1" on a US keyboard, as the player presses it.
    void ConsoleKeyEvent(bool down)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = WindowId();
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = SDLK_BACKQUOTE;
        event.key.keysym.scancode = SDL_SCANCODE_GRAVE;
        SDL_PushEvent(&event);
        WaitFrames(1);
    }
    void PressConsoleKey()
    {
        ConsoleKeyEvent(true);
        ConsoleKeyEvent(false);
    }
    void ToggleConsole()
    {
        PressConsoleKey();
        Advance(250);
        WaitFrames(2);
    }
    // The line as typed text, then Enter.
    void Type(const std::string& line)
    {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = WindowId();
        std::snprintf(event.text.text, sizeof event.text.text, "%s", line.c_str());
        SDL_PushEvent(&event);
        WaitFrames(1);
        KeyDown(13);
        WaitFrames(1);
        KeyUp(13);
        WaitFrames(1);
    }
    static std::string LogText()
    {
        std::string text;
        for (const TGUI_ConsoleLine& line : ConsoleScreen.LogPane->Lines)
            text += ConsoleLineText(line) + "\n";
        return text;
    }

    TTempFolder Saves;
    std::string SavedSaves;
};

TEST_F(FrontWinsTest, TopScoresShowTheDemonstrationRowsWithTheirIcons)
{
    ASSERT_TRUE(StartWithConsole());
    TopScoresScreen_Create();
    ASSERT_NE(TopScoresState.Window, nullptr);
    ASSERT_NE(TopScoresState.Bar, nullptr);
    ASSERT_EQ(TopScoresState.Rows.size(), 101u);
    // The console's edit line is part of the window.
    const auto& objects = TopScoresState.Window->Objects;
    EXPECT_NE(std::find(objects.begin(), objects.end(), ConsoleScreen.Edit), objects.end());
    const int32_t innerY = TopScoresState.Window->GetValue("s_inner_border.Y");
    EXPECT_EQ(TopScoresState.Rows[3].Y, innerY + 80 + 150);
    EXPECT_EQ(TopScoresState.Rows[3].Labels[TopScoreTime]->Y, TopScoresState.Rows[3].Y + 20);
    EXPECT_EQ(TopScoresState.Rows[3].Labels[TopScoreScore]->Y, TopScoresState.Rows[3].Y);
    EXPECT_EQ(TopScoresState.Rows[3].Labels[TopScoreName]->X, TopScoresState.Window->GetValue("c_UserName.X"));

    MapState.Frozen = 1;
    OpenScreen(TopScoresState.Window, &TopScoresState.HotkeyHeld);
    ASSERT_TRUE(IsOpen(TopScoresState.Window));
    WaitFrames(2);
    // The first opening made and wrote the demonstration file.
    EXPECT_TRUE(FileExistsMask(TopScoreFilePath()));
    EXPECT_EQ(TopScoresState.Achievements[9].size(), 9u);
    EXPECT_TRUE(TopScoresState.Rows[0].Labels[TopScoreName]->GetText() == u"Hero Player");
    EXPECT_TRUE(TopScoresState.Rows[9].Labels[TopScoreNumber]->GetText() == u"9");
    EXPECT_TRUE(TopScoresState.Rows[10].Labels[TopScoreName]->GetText().empty());
    const std::u16string quests = TopScoresState.Rows[4].Labels[TopScoreQuests]->GetText();
    EXPECT_EQ(quests.back(), u'%');
    Shot("topscores");

    // Row 9 shows nine icons one after another, row 0 none: the bronze rims
    // of the round icons stand right of the divider.
    const int32_t iconX = TopScoresState.Window->GetValue("s_ml5.X") + 10;
    auto iconPixels = [&](int32_t row, int32_t k) {
        const int32_t x = iconX + 40 * k, y = TopScoresState.Rows[static_cast<size_t>(row)].Y;
        return Count(x, y, x + 36, y + 36, [](uint32_t rgb) { return ((rgb >> 16) & 255) > 120; });
    };
    EXPECT_EQ(iconPixels(0, 0), 0);
    for (int32_t k = 0; k < 9; ++k)
        EXPECT_GT(iconPixels(9, k), 60) << k;
    EXPECT_EQ(iconPixels(9, 9), 0);
    EXPECT_EQ(iconPixels(5, 5), 0);

    // The wheel over the table: one step of 1/200 per frame, never past 0.
    Move(TopScoresState.Window->GetValue("c_Scenario.X"), TopScoresState.Rows[4].Y + 8);
    WaitFrames(1);
    Wheel(-1);
    WaitFrames(1);
    EXPECT_FLOAT_EQ(TopScoresState.Bar->Position, 1.0f / 200.0f);
    Wheel(-3);
    WaitFrames(1);
    EXPECT_FLOAT_EQ(TopScoresState.Bar->Position, 2.0f / 200.0f);
    Wheel(1);
    WaitFrames(1);
    Wheel(1);
    WaitFrames(1);
    Wheel(1);
    WaitFrames(1);
    EXPECT_FLOAT_EQ(TopScoresState.Bar->Position, 0.0f);
    EXPECT_TRUE(TopScoresState.Rows[0].Labels[TopScoreNumber]->GetText() == u"0");

    // Space with the console open is the console's.
    ToggleConsole();
    ASSERT_TRUE(IsConsoleOpen());
    KeyDown(32);
    WaitFrames(1);
    KeyUp(32);
    WaitFrames(2);
    EXPECT_TRUE(IsOpen(TopScoresState.Window));
    EXPECT_EQ(MapState.Frozen, 1);
    ToggleConsole();
    ASSERT_FALSE(IsConsoleOpen());

    KeyDown(32);
    WaitFrames(1);
    KeyUp(32);
    WaitFrames(2);
    EXPECT_FALSE(IsOpen(TopScoresState.Window));
    EXPECT_EQ(MapState.Frozen, 0);
}

// Which achievements a scores file unlocks, and their tiles' pictures and
// hints: rules and flow, drawn small; the tiles are found in the
// interface's space.
class AchievementsScreenTest : public FrontWinsTest {
protected:
    AchievementsScreenTest() : FrontWinsTest(SmallScreen) {}
};

TEST_F(AchievementsScreenTest, AchievementsUnlockTheFixedSetWhenTheScoresFileExists)
{
    ASSERT_TRUE(StartWithConsole());
    // A top scores file from an earlier opening of the scores window.
    MakeDemoTopScores();
    ASSERT_TRUE(WriteTopScores());
    AchievementsScreen_Create();
    ASSERT_NE(AchievementsState.Window, nullptr);
    EXPECT_EQ(AchievementsState.All[0].Number, 0);
    EXPECT_EQ(AchievementsState.All[50].Number, 50);

    OpenScreen(AchievementsState.Window, &AchievementsState.HotkeyHeld);
    ASSERT_TRUE(IsOpen(AchievementsState.Window));
    WaitFrames(2);
    std::vector<int32_t> unlocked;
    for (const TUnlockedAchievement& entry : AchievementsState.Unlocked)
        unlocked.push_back(entry.Number);
    EXPECT_EQ(unlocked, (std::vector<int32_t>{1, 2, 5, 14, 23}));
    const int32_t x0 = AchievementsState.Window->GetValue("w_.X") + 40;
    const int32_t y0 = AchievementsState.Window->GetValue("w_.Y") + 40;
    const struct {
        int32_t Tile, X, Y;
    } places[] = {{1, x0, y0}, {7, x0 + 600, y0}, {11, x0, y0 + 100}, {50, x0 + 900, y0 + 400}};
    for (const auto& p : places) {
        EXPECT_EQ(AchievementsState.Tiles[p.Tile]->X, p.X) << p.Tile;
        EXPECT_EQ(AchievementsState.Tiles[p.Tile]->Y, p.Y) << p.Tile;
    }
    for (int32_t i = 1; i <= AchievementTileCount; ++i) {
        const bool open = i == 1 || i == 2 || i == 5 || i == 14 || i == 23;
        EXPECT_EQ(AchievementsState.Tiles[i]->Sprite,
                  open ? AchievementsState.All[i].UnlockedSprite : AchievementsState.All[i].LockedSprite)
            << i;
    }
    // Every tile shows its picture: the star of tile 3 and tile 8 alike.
    EXPECT_GT(CountInterface(x0 + 200 + 20, y0 + 20, x0 + 200 + 60, y0 + 60, Golden), TestScreen.InterfaceCount(100));
    EXPECT_GT(CountInterface(x0 + 700 + 20, y0 + 20, x0 + 700 + 60, y0 + 60, Golden), TestScreen.InterfaceCount(100));

    // Hovering tile 3, then tile 8: the same hint text.
    for (int32_t tile : {3, 8}) {
        MoveToInterface(AchievementsState.Tiles[tile]->X + 40, AchievementsState.Tiles[tile]->Y + 40);
        WaitFrames(2);
        Advance(1500);
        WaitFrames(2);
        THint& hint = MainHint();
        EXPECT_EQ(hint.Owner, AchievementsState.Tiles[tile]);
        ASSERT_NE(hint.GetLineList(), nullptr);
        ASSERT_GE(hint.GetLineList()->Texts.size(), 1u);
        EXPECT_TRUE(hint.GetLineList()->Texts[0] == u"Front long hint") << tile;
    }
    Shot("achievements");

    // Opening again adds nothing; Esc closes.
    KeyDown(27);
    WaitFrames(1);
    KeyUp(27);
    WaitFrames(2);
    EXPECT_FALSE(IsOpen(AchievementsState.Window));
    OpenScreen(AchievementsState.Window, &AchievementsState.HotkeyHeld);
    WaitFrames(2);
    EXPECT_EQ(AchievementsState.Unlocked.size(), 5u);
}

TEST_F(AchievementsScreenTest, AchievementsWithoutTheScoresFileUnlockNothing)
{
    ASSERT_TRUE(StartWithConsole());
    AchievementsScreen_Create();
    OpenScreen(AchievementsState.Window, &AchievementsState.HotkeyHeld);
    WaitFrames(2);
    EXPECT_TRUE(AchievementsState.Unlocked.empty());
    for (int32_t i = 1; i <= AchievementTileCount; ++i)
        EXPECT_EQ(AchievementsState.Tiles[i]->Sprite, AchievementsState.All[i].LockedSprite) << i;
    // An empty container stands in its place: the header only.
    EXPECT_EQ(ReadWholeFile(Saves.Path() + TopScoreFileName).size(), 15u);
}

TEST_F(FrontWinsTest, TheConsoleSlidesOverAWindowAndRunsTypedLines)
{
    ASSERT_TRUE(StartWithConsole());
    TopScoresScreen_Create();
    OpenScreen(TopScoresState.Window, &TopScoresState.HotkeyHeld);
    ASSERT_TRUE(IsOpen(TopScoresState.Window));
    // The statistics and log panes stand above the screen while hidden.
    EXPECT_EQ(ConsoleScreen.StatsPane->Y, -ConsoleSideHeight);

    PressConsoleKey();
    Advance(100);
    WaitFrames(1);
    EXPECT_EQ(ConsoleScreen.State, ConsoleShowing);
    EXPECT_GT(ConsoleScreen.StatsPane->Y, -ConsoleSideHeight);
    EXPECT_LT(ConsoleScreen.StatsPane->Y, 0);
    Advance(150);
    WaitFrames(2);
    ASSERT_EQ(ConsoleScreen.State, ConsoleShown);
    EXPECT_EQ(ConsoleScreen.StatsPane->Y, 0);
    EXPECT_EQ(ConsoleScreen.LastWindow, TopScoresState.Window);
    EXPECT_TRUE(ConsoleScreen.Edit->HasFocus());

    // Lines typed into the edit run on Enter. Outside a scenario varscan is
    // refused; help and an unknown word answer anyway.
    Type("help");
    Type("frob");
    Type("varscan 1 1");
    const std::string log = LogText();
    EXPECT_NE(log.find("console> help"), std::string::npos) << log;
    EXPECT_NE(log.find("Registered commands:"), std::string::npos) << log;
    EXPECT_NE(log.find("Unknown command: frob"), std::string::npos) << log;
    EXPECT_NE(log.find("console> varscan 1 1"), std::string::npos) << log;
    EXPECT_NE(log.find("Error:"), std::string::npos) << log;
    Move(TopScoresState.Window->GetValue("b_Yes.X") + 20, TopScoresState.Window->GetValue("b_Yes.Y") + 20);
    WaitFrames(3);
    Shot("console_over_scores");
    // The log's red refusal and the statistics' light labels are drawn.
    EXPECT_GT(Count(212, 0, 1400, 127, Reddish), 20);
    EXPECT_GT(Count(10, 0, 190, 150, Light), 40);
    EXPECT_GT(Count(1410, 0, 1590, 150, Light), 20);

    ToggleConsole();
    EXPECT_EQ(ConsoleScreen.State, ConsoleHidden);
    EXPECT_TRUE(ConsoleScreen.Edit->Text.empty());
    EXPECT_EQ(ConsoleScreen.StatsPane->Y, -ConsoleSideHeight);
}

// The console's help as the player reads it at the layouts' sizes in either
// language (its own texts are English): the greeting spelt right.
class ConsoleHelpLayoutTest : public FrontWinsTest, public ::testing::WithParamInterface<TLayoutCase> {
protected:
    ConsoleHelpLayoutTest() : FrontWinsTest(std::get<0>(GetParam())) { Language = std::get<1>(GetParam()); }
};

TEST_P(ConsoleHelpLayoutTest, HelpGreetsTheDeveloper)
{
    ASSERT_TRUE(StartWithConsole());
    TopScoresScreen_Create();
    OpenScreen(TopScoresState.Window, &TopScoresState.HotkeyHeld);
    ASSERT_TRUE(IsOpen(TopScoresState.Window));
    ToggleConsole();
    ASSERT_EQ(ConsoleScreen.State, ConsoleShown);
    Type("help");
    const std::string log = LogText();
    EXPECT_NE(log.find("\nWelcome to developers console!\n"), std::string::npos) << log;
    WaitFrames(2);
    Shot("console_help_" + Language + "_" + std::to_string(Width));
}

INSTANTIATE_TEST_SUITE_P(LayoutSizes, ConsoleHelpLayoutTest, LayoutCasesInBothLanguages(), LayoutCaseName);

} // namespace
