// The save/load window: its layout rules, and under the screen harness the
// rows of a real save folder, loading, saving over the map menu's
// placeholder, cancelling, deleting and refusing unreadable saves.
#include "screens/map/saves/Duskmarch_SaveLoad.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "model/Support.h"
#include "model/save/SavedGame.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "platform/os/OS.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/front/Duskmarch_GameLoading.h"
#include "screens/front/Duskmarch_Loading.h"
#include "screens/front/menus/Duskmarch_MainMenu.h"
#include "tests/screens/ScreenHarness.h"
#include "screens/map/saves/Duskmarch_SaveLoadState.h"

namespace {

TEST(SaveLoadLayoutTest, RowsSnappingAndScrollStep)
{
    const TSaveListRegion region{100, 200, 860, 400};
    // Three rows fit: the last on top, 94 apart, centred.
    const struct {
        int32_t I, N;
        float Position;
        int32_t Y;
        bool Visible, Enabled;
    } rows[] = {
        {2, 3, 0, 216, true, true},
        {1, 3, 0, 310, true, true},
        {0, 3, 0.7f, 404, true, true}, // all fit: the position does nothing
        // Twelve rows in 400 pixels: 1128 + 32 - 400 - 8 = 752 pixels of travel.
        {11, 12, 0, 216, true, true},
        {8, 12, 0, 498, true, true},      // touching the lower edge (498 + 86 = 584)
        {7, 12, 0, 592, false, false},    // wholly below
        {11, 12, 0.1f, 141, true, false}, // cut by the upper edge
        {0, 12, 1, 1250 - 752, true, true},
        {11, 12, 1, 216 - 752, false, false},
        {5, 12, 0.5f, 216 + 6 * 94 - 376, true, true},
    };
    for (const auto& r : rows) {
        const TSaveRowPlace p = SaveRowPlace(region, r.I, r.N, r.Position);
        EXPECT_EQ(p.X, 129) << r.I << "/" << r.N;
        EXPECT_EQ(p.Y, r.Y) << r.I << "/" << r.N << " at " << r.Position;
        EXPECT_EQ(p.Visible, r.Visible) << r.I << "/" << r.N << " at " << r.Position;
        EXPECT_EQ(p.Enabled, r.Enabled) << r.I << "/" << r.N << " at " << r.Position;
    }
    // Snapping to whole rows from ten rows on: 12 rows, 4 steps.
    EXPECT_FLOAT_EQ(SnapSaveListPosition(12, 0.3f), 0.25f);
    EXPECT_FLOAT_EQ(SnapSaveListPosition(12, 0.4f), 0.5f);
    EXPECT_FLOAT_EQ(SnapSaveListPosition(9, 0.3f), 0.3f);
    // The step: one over the rows that don't fit ((400 + 8) div 94 = 4 fit).
    EXPECT_FLOAT_EQ(SaveListScrollStep(12, 400), 1.0f / 8);
    EXPECT_FLOAT_EQ(SaveListScrollStep(4, 400), 0);
}

TEST(SaveLoadLayoutTest, TheDateLine)
{
    for (int32_t i = 0; i < 12; i++)
        MonthNames[i] = u"M" + std::u16string(1, static_cast<char16_t>(u'a' + i));
    // Every field from the game's calendar (360-day years of 30-day months
    // from the year 1000), none from the file's time (7 March 2026 here);
    // without a game time or a file month there is no line.
    struct TCase {
        int32_t GameMinutes, FileMonth;
        const char16_t* Line;
    } const cases[] = {
        {5 * 1440 + 9 * 60 + 5, 3, u"09:05 6 Ma 1000"},
        {1, 3, u"00:01 1 Ma 1000"},
        {((3 * 360 + 4 * 30 + 29) * 1440) + 23 * 60 + 59, 3, u"23:59 30 Me 1003"},
        {(11 * 30 + 2) * 1440 + 12 * 60, 1, u"12:00 3 Ml 1000"},
        {0, 3, u""},
        {-1440, 3, u""},
        {10, 0, u""},
    };
    for (const TCase& c : cases) {
        TSavedGameEntry e;
        e.Day = 7;
        e.Month = c.FileMonth;
        e.Year = 2026;
        e.Hour = 17;
        e.Minute = 42;
        e.GameMinutes = c.GameMinutes;
        EXPECT_EQ(SaveDateLine(e), c.Line) << c.GameMinutes;
    }
    for (std::u16string& name : MonthNames)
        name.clear();
}

TOSLocalTime SaveLoadClock()
{
    static int32_t minutes = 0;
    const int32_t m = minutes++;
    return TOSLocalTime{2026, 5, 1 + m / 1440, (m / 60) % 24, m % 60, 0, 0};
}

// Loading, saving and scrolling: flow and files, drawn small; rows and
// places are found in the interface's space.
class SaveLoadScreenTest : public TScreenHarness {
protected:
    SaveLoadScreenTest() : TScreenHarness(SmallScreen) {}
    void SetUp() override
    {
        TScreenHarness::SetUp();
        OS_SetLocalTimeSource(SaveLoadClock);
        SaveWriterSynchronous = true;
    }
    void TearDown() override
    {
        DestroySaveLoadWindow();
        SaveLoadState.PlaceholderSaveFile.clear();
        SaveWriterSynchronous = false;
        OS_SetLocalTimeSource(nullptr);
        PendingSave.clear();
        TScreenHarness::TearDown();
    }
    // A folder of saves of a scenario whose map file is there.
    bool StartWithSaves()
    {
        if (!Start())
            return false;
        LastScenarioName = "Harness";
        MapStory.Name = u"The Harness Road";
        OS_CreateDirectoryTree(ScenariosFolder);
        const char map[] = "map";
        OS_WriteFileAtomic(ScenariosFolder + "Harness.Tdm", map, sizeof map);
        UserFolder = GameFolder + "User\\";
        CurrentUserName = "Tester";
        SaveLoadScreen_Create();
        return SaveLoad_Window != nullptr;
    }
    std::string SavePath(const std::string& name) const { return OS_ResolvePath(SavesFolder + name); }
    void ClickRow(const TSavedGameEntry& entry)
    {
        ClickAt(TestScreen.X(entry.Row->X + 200), TestScreen.Y(entry.Row->Y + 40));
    }
    void ClickControl(const char* name) { TScreenHarness::ClickControl(*SaveLoad_Window, name); }
};

bool RowPaper(uint32_t rgb)
{
    // The rows' light parchment.
    return ((rgb >> 16) & 255) > 180 && ((rgb >> 8) & 255) > 150 && (rgb & 255) > 90 && (rgb & 255) < 200;
}
bool DarkText(uint32_t rgb)
{
    return ((rgb >> 16) & 255) < 90 && ((rgb >> 8) & 255) < 90 && (rgb & 255) < 90;
}

TEST_F(SaveLoadScreenTest, LoadingShowsRowsAndRefusesUnreadableSaves)
{
    ASSERT_TRUE(StartWithSaves());
    GameClock = (3 * 1440 + 8 * 60 + 30) * int64_t{10000};
    GameStartDate = 1440;
    ASSERT_TRUE(SaveGame(u"Before the bridge", true, -1));
    ASSERT_TRUE(SaveGame(u"At the mill", true, -1));
    const char junk[] = "not a save";
    OS_WriteFileAtomic(SavesFolder + "Damaged.sav", junk, sizeof junk);
    ScanSavedGames();
    ASSERT_EQ(SaveLoadState.PrivateSaves.size(), 3u);

    SaveLoadScreen_SetMode(SaveLoadOwn);
    OpenScreen(SaveLoad_Window);
    WaitFrames(3);
    ASSERT_TRUE(IsOpen(SaveLoad_Window));
    Shot("load_window");
    // Rows stacked from the region's top, each on its paper, with its name.
    for (size_t i = 0; i < SaveLoadState.PrivateSaves.size(); i++) {
        const TGUI_Button* row = SaveLoadState.PrivateSaves[i].Row;
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->Y, SaveLoadState.ListRegion.Y + 16 + static_cast<int32_t>(SaveLoadState.PrivateSaves.size() - i - 1) * 94);
        EXPECT_GT(CountInterface(row->X + 10, row->Y + 10, row->X + 790, row->Y + 76, RowPaper),
                  TestScreen.InterfaceCount(20000))
            << i;
        EXPECT_GT(CountInterface(row->X + 200, row->Y + 12, row->X + 600, row->Y + 40, DarkText),
                  TestScreen.InterfaceCount(40))
            << i;
    }

    // The damaged save: selected and deletable, never loaded.
    TSavedGameEntry* damaged = nullptr;
    for (TSavedGameEntry& e : SaveLoadState.PrivateSaves)
        if (e.FileName == "Damaged.sav")
            damaged = &e;
    ASSERT_NE(damaged, nullptr);
    EXPECT_EQ(damaged->Personages, -1);
    ClickRow(*damaged);
    EXPECT_EQ(SaveLoadState.PrivateSaves[static_cast<size_t>(SaveLoadState.SelectedSave)].FileName, "Damaged.sav");
    SaveLoadScreen_Accept(nullptr);
    EXPECT_TRUE(PendingSave.empty());
    EXPECT_TRUE(IsOpen(SaveLoad_Window));
    ClickControl("b_D");
    EXPECT_FALSE(std::filesystem::exists(SavePath("Damaged.sav")));
    EXPECT_EQ(SaveLoadState.PrivateSaves.size(), 2u);
    EXPECT_EQ(SaveLoadState.SelectedSave, -1);

    // A readable one loads.
    ClickRow(SaveLoadState.PrivateSaves[0]);
    const std::string chosen = SaveLoadState.PrivateSaves[0].FileName;
    KeyDown(13);
    WaitFrames(1);
    KeyUp(13);
    WaitFrames(2);
    EXPECT_EQ(PendingSave, chosen);
    EXPECT_EQ(SaveCounter, 1);
}

TEST_F(SaveLoadScreenTest, ThePlaceholderComesAndGoesAlone)
{
    ASSERT_TRUE(StartWithSaves());
    ASSERT_TRUE(SaveGame(u"New Save 2", true, -1));
    ASSERT_TRUE(SaveGame(u"New Save before the bridge", true, -1));
    ASSERT_TRUE(SaveGame(u"Tester 001 (autosave)", false, -1));

    // The map menu's save: the placeholder is written at once.
    auto openForSave = [&] {
        SaveLoadScreen_SetMode(SaveLoadSave);
        ASSERT_TRUE(SaveGame(PlaceholderSaveName, true, -1));
        SaveLoadState.PlaceholderSaveFile = SaveLoadState.PrivateSaves.back().FileName;
        SaveLoadState.SelectedSave = -1;
        ResetSaveListButtons();
        OpenScreen(SaveLoad_Window);
        WaitFrames(3);
    };
    openForSave();
    EXPECT_EQ(SaveLoadState.PlaceholderSaveFile, "New Save.sav");
    EXPECT_TRUE(std::filesystem::exists(SavePath("New Save.sav")));
    ClickControl("b_No");
    EXPECT_FALSE(IsOpen(SaveLoad_Window));
    EXPECT_FALSE(std::filesystem::exists(SavePath("New Save.sav")));
    for (const char* kept : {"New Save 2.sav", "New Save before the bridge.sav", "Tester 001 (autosave).sav"})
        EXPECT_TRUE(std::filesystem::exists(SavePath(kept))) << kept;

    // Accept with a typed name.
    openForSave();
    ClickRow(SaveLoadState.PrivateSaves.back());
    SetSaveNameEditText(u"Before the bridge");
    WaitFrames(2);
    Shot("save_window");
    const int32_t before = SaveCounter;
    KeyDown(13);
    WaitFrames(1);
    KeyUp(13);
    WaitFrames(2);
    EXPECT_FALSE(IsOpen(SaveLoad_Window));
    EXPECT_TRUE(std::filesystem::exists(SavePath("Before the bridge.sav")));
    EXPECT_FALSE(std::filesystem::exists(SavePath("New Save.sav")));
    for (const char* kept : {"New Save 2.sav", "New Save before the bridge.sav", "Tester 001 (autosave).sav"})
        EXPECT_TRUE(std::filesystem::exists(SavePath(kept))) << kept;
    EXPECT_EQ(SaveCounter, before + 1);
    EXPECT_EQ(SaveLoadState.AutoSaves.size(), 1u);

    // An overwrite keeps the file's name; after a restart its row shows it.
    openForSave();
    TSavedGameEntry* target = nullptr;
    for (TSavedGameEntry& e : SaveLoadState.PrivateSaves)
        if (e.FileName == "New Save 2.sav")
            target = &e;
    ASSERT_NE(target, nullptr);
    ClickRow(*target);
    SaveLoadScreen_Accept(nullptr);
    EXPECT_FALSE(std::filesystem::exists(SavePath("New Save.sav")));
    EXPECT_FALSE(std::filesystem::exists(SavePath("New Save 2[1].sav")));
    ScanSavedGames();
    bool found = false;
    for (const TSavedGameEntry& e : SaveLoadState.PrivateSaves)
        if (e.FileName == "New Save 2.sav") {
            found = true;
            EXPECT_EQ(e.DisplayName, u"New Save 2");
        }
    EXPECT_TRUE(found);
}

TEST_F(SaveLoadScreenTest, TwelveRowsScrollAndSnap)
{
    ASSERT_TRUE(StartWithSaves());
    for (int i = 0; i < 12; i++)
        ASSERT_TRUE(SaveGame(u"Row " + std::u16string(1, static_cast<char16_t>(u'A' + i)), true, -1));
    SaveLoadScreen_SetMode(SaveLoadOwn);
    OpenScreen(SaveLoad_Window);
    WaitFrames(2);
    const float step = SaveListScrollStep(12, SaveLoadState.ListRegion.Height);
    ASSERT_GT(step, 0);
    // The newest row on top; the oldest out of sight.
    EXPECT_EQ(SaveLoadState.PrivateSaves.back().Row->Visible, 1);
    EXPECT_EQ(SaveLoadState.PrivateSaves.front().Row->Visible, 0);
    // The wheel over the list: down scrolls one step towards the oldest.
    MoveToInterface(SaveLoadState.ListRegion.X + 400, SaveLoadState.ListRegion.Y + 300);
    WaitFrames(1);
    Wheel(-1);
    WaitFrames(2);
    EXPECT_FLOAT_EQ(SaveLoadState.ListPosition, step);
    for (int i = 0; i < 20; i++) {
        Wheel(-1);
        WaitFrames(1);
    }
    EXPECT_FLOAT_EQ(SaveLoadState.ListPosition, 1);
    EXPECT_EQ(SaveLoadState.PrivateSaves.front().Row->Visible, 1);
    EXPECT_EQ(SaveLoadState.PrivateSaves.front().Row->Enabled, 1);
    Shot("save_list_scrolled");
}

// Every row of the save/load window's table (docs/inputs/map.md), one
// harness window over twelve own saves: the window opened to load when a row
// needs it, each row's input given as a player gives it, and what the window
// did to the list, the selection, the files and the load.
TEST_F(SaveLoadScreenTest, EveryRowOfTheSaveLoadWindow)
{
    ASSERT_TRUE(StartWithSaves());
    for (int i = 0; i < 12; i++)
        ASSERT_TRUE(SaveGame(u"Row " + std::u16string(1, static_cast<char16_t>(u'A' + i)), true, -1));
    const float step = SaveListScrollStep(12, SaveLoadState.ListRegion.Height);
    ASSERT_GT(step, 0);
    const auto tap = [this](int32_t key) {
        TapKey(key);
        WaitFrames(2);
    };
    // A row well inside the list as the rows above scrolled it.
    const auto shownRow = [] { return SaveLoadState.PrivateSaves.size() - 3; };
    const auto selectShown = [&] {
        ClickRow(SaveLoadState.PrivateSaves[shownRow()]);
        ASSERT_EQ(SaveLoadState.SelectedSave, static_cast<int32_t>(shownRow()));
    };
    size_t before = 0;
    std::string chosen;
    // The list's position before each row's input; the list starts at its
    // top whatever a window before it left.
    float position = 0;
    SaveLoadState.ListPosition = 0;
    const struct {
        const char* Row;
        std::function<void()> Input;
        std::function<void()> Check;
    } rows[] = {
        {"saveload.wheel.list",
         [&] {
             MoveToInterface(SaveLoadState.ListRegion.X + 400, SaveLoadState.ListRegion.Y + 300);
             WaitFrames(1);
             Wheel(-1);
             WaitFrames(2);
         },
         [&] { EXPECT_FLOAT_EQ(SaveLoadState.ListPosition, position + step); }},
        {"saveload.key.down", [&] { tap(40); }, [&] { EXPECT_FLOAT_EQ(SaveLoadState.ListPosition, position + step); }},
        {"saveload.key.up", [&] { tap(38); }, [&] { EXPECT_FLOAT_EQ(SaveLoadState.ListPosition, position - step); }},
        {"saveload.left-press.auto", [&] { ClickControl("b_Auto"); },
         [&] {
             EXPECT_EQ(SaveLoadState.Mode, SaveLoadAuto);
             EXPECT_EQ(SaveLoadState.SelectedSave, -1);
         }},
        {"saveload.left-press.private", [&] { ClickControl("b_Private"); },
         [&] { EXPECT_EQ(SaveLoadState.Mode, SaveLoadOwn); }},
        {"saveload.left-click.row", [&] { ClickRow(SaveLoadState.PrivateSaves[shownRow()]); },
         [&] { EXPECT_EQ(SaveLoadState.SelectedSave, static_cast<int32_t>(shownRow())); }},
        {"saveload.left-click.delete",
         [&] {
             chosen = SaveLoadState.PrivateSaves[shownRow()].FileName;
             before = SaveLoadState.PrivateSaves.size();
             ClickControl("b_D");
         },
         [&] {
             EXPECT_FALSE(std::filesystem::exists(SavePath(chosen)));
             EXPECT_EQ(SaveLoadState.PrivateSaves.size(), before - 1);
             EXPECT_EQ(SaveLoadState.SelectedSave, -1);
         }},
        {"saveload.key.enter.load",
         [&] {
             selectShown();
             chosen = SaveLoadState.PrivateSaves[shownRow()].FileName;
             tap(13);
         },
         [&] { EXPECT_EQ(PendingSave, chosen); }},
        {"saveload.left-click.yes.load",
         [&] {
             selectShown();
             chosen = SaveLoadState.PrivateSaves[shownRow()].FileName;
             ClickControl("b_Yes");
         },
         [&] { EXPECT_EQ(PendingSave, chosen); }},
        {"saveload.key.esc", [&] { tap(27); },
         [&] {
             EXPECT_FALSE(IsOpen(SaveLoad_Window));
             EXPECT_TRUE(PendingSave.empty());
         }},
        {"saveload.left-click.no", [&] { ClickControl("b_No"); },
         [&] {
             EXPECT_FALSE(IsOpen(SaveLoad_Window));
             EXPECT_TRUE(PendingSave.empty());
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Row);
        PendingSave.clear();
        if (!IsOpen(SaveLoad_Window)) {
            SaveLoadScreen_SetMode(SaveLoadOwn);
            OpenScreen(SaveLoad_Window);
            WaitFrames(2);
            ASSERT_TRUE(IsOpen(SaveLoad_Window));
        }
        position = SaveLoadState.ListPosition;
        row.Input();
        WaitFrames(1);
        row.Check();
    }
}

} // namespace
