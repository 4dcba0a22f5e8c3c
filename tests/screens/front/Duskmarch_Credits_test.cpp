// The end credits: the file's lines and their looks, the rise of the text
// with the clock, and the way back to the main menu with its music.
#include "screens/front/menus/Duskmarch_Credits.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/sound/QX9_Sound.h"
#include "engine/QX9_System.h"
#include "engine/files/QX9_System_Ini.h"
#include "model/Support.h"
#include "platform/os/OS.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "screens/front/menus/Duskmarch_CreditsState.h"
#include "screens/front/menus/Duskmarch_MainMenu.h"
#include "screens/kit/Duskmarch_Base.h"
#include "tests/screens/ScreenHarness.h"
#include "screens/kit/Duskmarch_KitState.h"

namespace {

// Each row loads a small file from memory and compares text and style line by line. The style
// character is removed from the text, and the --- mark ends the list without appearing in it.
TEST(CreditsTest, ParsesLinesAndStylesUpToTheMark)
{
    struct Row {
        const char* File;
        std::vector<std::pair<std::u16string, TCreditsStyle>> Expected;
    };
    const Row rows[] = {
        {"[Main]\n#Title\n$role\nname\n---\nhidden\n",
         {{u"Title", CreditsTitle}, {u"role", CreditsSmall}, {u"name", CreditsPlain}}},
        // Without the mark every line stays, the empty ones too.
        {"[Main]\nfirst\n\n#last\n", {{u"first", CreditsPlain}, {u"", CreditsPlain}, {u"last", CreditsTitle}}},
        // Only the first character is a style; a lone mark leaves an empty line.
        {"[Main]\n$#both\n#\n", {{u"#both", CreditsSmall}, {u"", CreditsTitle}}},
        {"[Main]\n---\nnothing\n", {}},
        {"[Other]\nline\n", {}},
        // Only section Main, and a key-like line is text as it stands.
        {"[Main]\nMade by=us\n[Next]\nnot this\n", {{u"Made by=us", CreditsPlain}}},
    };
    for (const Row& row : rows) {
        TIniFile ini;
        ini.LoadFromMemory("Credits.txt", row.File);
        const std::vector<TCreditsLine> lines = ParseCreditsLines(ini);
        // Stops here on a wrong count, because the loop below indexes Expected by the parsed
        // lines.
        ASSERT_EQ(lines.size(), row.Expected.size()) << row.File;
        for (size_t i = 0; i < lines.size(); i++) {
            EXPECT_TRUE(lines[i].Text == row.Expected[i].first) << row.File << " line " << i;
            EXPECT_EQ(lines[i].Style, row.Expected[i].second) << row.File << " line " << i;
        }
    }
}

TEST(CreditsTest, LinesBeyondTheListAreDropped)
{
    std::string file = "[Main]\n";
    for (int i = 0; i < 2000; i++)
        file += "line " + std::to_string(i) + "\n";
    TIniFile ini;
    ini.LoadFromMemory("Credits.txt", file);
    const std::vector<TCreditsLine> lines = ParseCreditsLines(ini);
    // The lead lines take their share of the list's capacity, so the parser may return only the
    // rest. Numbering starts at 0, so a last line of 958 means that 959 of the 2000 lines were
    // kept.
    ASSERT_EQ(static_cast<int32_t>(lines.size()), CreditsCapacity - CreditsLeadLines);
    EXPECT_TRUE(lines.back().Text == u"line 958");
}

TEST(CreditsTest, LooksFilesAndScroll)
{
    EXPECT_EQ(CreditsColour(CreditsTitle), 0xFFFFB743u);
    EXPECT_EQ(CreditsColour(CreditsSmall), 0xFFFFFFFFu);
    EXPECT_EQ(CreditsColour(CreditsPlain), 0xFFFFFFFFu);
    EXPECT_EQ(CreditsFileName(true), "CreditsRus.txt");
    EXPECT_EQ(CreditsFileName(false), "CreditsEng.txt");
    // The text rises one step per 15 of elapsed time, rounded down: 14 / 15 gives 0, 15 / 15 gives
    // 1, and both 3000 and 3014 give 200.
    const std::pair<int32_t, int32_t> offsets[] = {{0, 0}, {14, 0}, {15, 1}, {3000, 200}, {3014, 200}};
    for (const auto& [elapsed, offset] : offsets)
        EXPECT_EQ(CreditsScrollOffset(elapsed), offset) << elapsed;
}

// The credits' list, music and ways back: flow, drawn on the small screen.
class CreditsScreenTest : public TScreenHarness {
protected:
    CreditsScreenTest() : TScreenHarness(SmallScreen) {}

    // Takes down whichever of the two windows a test created, then lets the harness finish. The
    // windows sit in globals, so a pointer left behind would reach the next test.
    void TearDown() override
    {
        for (TGUI_Window** window : {reinterpret_cast<TGUI_Window**>(&CreditsState.ScenarioEnd_Window),
                                     reinterpret_cast<TGUI_Window**>(&MainMenu_Window)}) {
            if (*window == nullptr)
                continue;
            // The open list holds plain pointers, so the window must leave it before it is
            // deleted.
            GUI_OpenWindows.erase(std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), *window),
                                  GUI_OpenWindows.end());
            TGUI_Window* doomed = *window;
            // The comparison needs the global pointer still set, which is why the slot is cleared
            // only afterwards.
            if (doomed == CreditsState.ScenarioEnd_Window)
                ScenarioEndScreen_Free();
            *window = nullptr;
            delete doomed;
        }
        // Runs again even when the loop met no credits window, so the call has to bear being
        // repeated.
        ScenarioEndScreen_Free();
        TScreenHarness::TearDown();
    }
};

// Takes a colour packed as red, green, blue from the high byte down. The title colour FFB743 is
// 255, 183, 67 and passes; the white of the other lines fails on its green and blue, so a count of
// these pixels finds titles only.
bool Gold(uint32_t rgb)
{
    return ((rgb >> 16) & 255) > 200 && ((rgb >> 8) & 255) > 140 && ((rgb >> 8) & 255) < 215 && (rgb & 255) < 120;
}

TEST_F(CreditsScreenTest, RisesOverTheCandleAndGoesBackToTheMenu)
{
    ASSERT_TRUE(Start());
    // Both streams are opened before the screens, as the checks below tell the two apart by their
    // handles in KitState.
    Sound_OpenStream(MusicFolder + "01 The Gloamwood.ogg", KitState.MenuMusic, MusicGroup);
    Sound_OpenStream(MusicFolder + "28 The Raven.ogg", KitState.CreditsMusic, MusicGroup);
    MainMenuScreen_Create();
    ScenarioEndScreen_Create();
    ASSERT_NE(CreditsState.ScenarioEnd_Window, nullptr);
    ASSERT_NE(CreditsState.List, nullptr);
    // The lead lines, then the English file's lines up to its mark.
    EXPECT_GT(CreditsState.List->Count, CreditsLeadLines + 10);
    // The list begins with the lead lines, so the file's first line sits at index
    // CreditsLeadLines.
    EXPECT_TRUE(CreditsState.List->Texts[CreditsLeadLines] == u"Duskmarch");
    for (const std::u16string& text : CreditsState.List->Texts)
        EXPECT_EQ(text.find(u"never shown"), std::u16string::npos);
    EXPECT_GT(CreditsState.Candle.SystemsCount, 0);

    // Keeps the pointer in the top left corner, clear of the areas whose pixels are counted below.
    Move(40, 40);
    OpenScreen(CreditsState.ScenarioEnd_Window);
    ASSERT_TRUE(IsOpen(CreditsState.ScenarioEnd_Window));
    EXPECT_EQ(KitState.CurrentMusic, KitState.CreditsMusic);
    Advance(3000);
    WaitFrames(1);
    // 3000 / 15 is 200. One more step is allowed because the frame drawn after the jump may add a
    // little time; 201 holds up to an elapsed 3029.
    EXPECT_GE(CreditsState.List->ScrollY, 200);
    EXPECT_LE(CreditsState.List->ScrollY, 201);
    Shot("credits");
    // The candle burns in the middle; a gold title has risen into the right half.
    EXPECT_GT(Count(Width / 2 - TestScreen.X(40), Height / 2 - TestScreen.Y(80), Width / 2 + TestScreen.X(40),
                    Height / 2 + TestScreen.Y(10),
                    [](uint32_t rgb) { return ((rgb >> 16) & 255) > 200 && ((rgb >> 8) & 255) > 120; }),
              TestScreen.InterfaceCount(50));

    // Brings the elapsed time to at least 12000, an offset of 800, by which other lines have come
    // into view.
    Advance(9000);
    WaitFrames(1);
    Shot("credits_later");
    EXPECT_GT(Count(Width / 2, 0, Width, Height, Gold), TestScreen.InterfaceCount(30));

    KeyDown(27);
    WaitFrames(1);
    EXPECT_TRUE(IsOpen(CreditsState.ScenarioEnd_Window)); // on the release, not the press
    KeyUp(27);
    WaitFrames(3);
    EXPECT_FALSE(IsOpen(CreditsState.ScenarioEnd_Window));
    EXPECT_TRUE(IsOpen(MainMenu_Window));
    EXPECT_EQ(KitState.CurrentMusic, KitState.MenuMusic);
    // Going back also puts the next change of music well ahead of the current frame, so the menu's
    // tune is not replaced at once.
    EXPECT_GT(KitState.NextMusicChange, GetFrameTime(false) + 9000000);
}

// One pair of windows serves all four inputs. Each round starts from the menu that the round
// before returned to, so a failed return stops the test instead of spoiling the later rows.
TEST_F(CreditsScreenTest, SpaceEscAndEitherMouseButtonGoBackOnTheirRelease)
{
    ASSERT_TRUE(Start());
    MainMenuScreen_Create();
    ScenarioEndScreen_Create();
    OpenScreen(MainMenu_Window);
    ASSERT_TRUE(IsOpen(MainMenu_Window));
    // Key chooses between keyboard and mouse; Right counts only when Key is 0.
    const struct {
        const char* Input;
        int32_t Key; // 0: a mouse button
        bool Right;
    } rows[] = {{"Space", 32, false}, {"Esc", 27, false}, {"left button", 0, false}, {"right button", 0, true}};
    for (const auto& row : rows) {
        // In by the menu's button, as the player comes: its click is no way back.
        ClickControl(*MainMenu_Window, "Btn_Credits");
        WaitFrames(2);
        ASSERT_TRUE(IsOpen(CreditsState.ScenarioEnd_Window)) << row.Input;
        ASSERT_FALSE(IsOpen(MainMenu_Window)) << row.Input;
        // Lets the text rise for a while first, to an offset of 66, so the input meets a running
        // screen and not one just opened.
        Advance(1000);
        if (row.Key != 0)
            KeyDown(row.Key);
        else
            Press(row.Right);
        WaitFrames(2);
        // The frames waited between press and release give a screen that reacts to the press time
        // to close, which would fail here.
        EXPECT_TRUE(IsOpen(CreditsState.ScenarioEnd_Window)) << row.Input << ": on the release, not the press";
        if (row.Key != 0)
            KeyUp(row.Key);
        else
            Release(row.Right);
        WaitFrames(3);
        EXPECT_FALSE(IsOpen(CreditsState.ScenarioEnd_Window)) << row.Input;
        ASSERT_TRUE(IsOpen(MainMenu_Window)) << row.Input;
    }
}

// Covers a missing credits file: the screen must still be built, open and close, and reading must
// not create the file.
TEST_F(CreditsScreenTest, WithoutTheFileTheListIsEmptyAndNoFileIsMade)
{
    ASSERT_TRUE(Start());
    // The installation copy's file is a link to the build's: only the link goes.
    const std::string file = InterfaceFolder + CreditsFileName(false);
    ASSERT_TRUE(FileExistsMask(file));
    ASSERT_TRUE(OS_DeleteFile(file));
    TStringArray before, after;
    // The listing is taken after the deletion, so the comparison at the end shows only what the
    // screens themselves add or remove.
    ListFiles(InterfaceFolder + "*", before, false);

    MainMenuScreen_Create();
    ScenarioEndScreen_Create();
    ASSERT_NE(CreditsState.List, nullptr);
    // Only the lead lines remain, and they carry no text.
    EXPECT_EQ(CreditsState.List->Count, CreditsLeadLines);
    for (const std::u16string& text : CreditsState.List->Texts)
        EXPECT_TRUE(text.empty());
    // It still opens, rises over nothing and goes back.
    OpenScreen(CreditsState.ScenarioEnd_Window);
    ASSERT_TRUE(IsOpen(CreditsState.ScenarioEnd_Window));
    // An elapsed 20000 asks for an offset of 1333 from a list that holds nothing but lead lines.
    Advance(20000);
    WaitFrames(2);
    KeyDown(27);
    WaitFrames(1);
    KeyUp(27);
    WaitFrames(3);
    EXPECT_FALSE(IsOpen(CreditsState.ScenarioEnd_Window));

    EXPECT_FALSE(FileExistsMask(file));
    ListFiles(InterfaceFolder + "*", after, false);
    // Comparing the whole folder also catches a file made under another name, which the check on
    // the one path would miss.
    EXPECT_EQ(after, before);
}

} // namespace
