// The map window's saves under the screen harness: a new game's start save
// lives as long as its game (the camp and the saves leave it, the main menu
// takes it) and the start saves of games that ended unleft are cleaned when
// the save window is built at start-up; a save that cannot be written is
// said on the screen that asked for it, and the saves before it stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include "model/Support.h"
#include "model/save/SavedGame.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "platform/os/OS.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Scenes.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/front/menus/Duskmarch_MainMenu.h"
#include "screens/front/menus/Duskmarch_Options.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/kit/Duskmarch_SharedTables.h"
#include "screens/map/Duskmarch_Map.h"
#include "screens/map/Duskmarch_MapHooks.h"
#include "screens/map/Duskmarch_MapMenu.h"
#include "screens/map/saves/Duskmarch_SaveLoad.h"
#include "screens/map/saves/Duskmarch_SavedGames.h"
#include "tests/screens/ScreenHarness.h"

namespace {

// While the disk is full it takes no saved game: a save's bytes are lost
// just before they would replace its file, so the file under that name
// stays as it was.
bool DiskFull = false;
void LoseSavedGames(const std::string& temporary, const std::string& target)
{
    if (DiskFull && target.ends_with(".sav"))
        std::filesystem::remove(temporary);
}

class MapSavesTest : public TScreenHarness {
protected:
    MapSavesTest() : TScreenHarness(SmallScreen) {}
    void TearDown() override
    {
        DestroyMapWindow();
        if (MapMenu_Window != nullptr) {
            GUI_OpenWindows.erase(std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), MapMenu_Window),
                                  GUI_OpenWindows.end());
            delete MapMenu_Window;
            MapMenu_Window = nullptr;
        }
        DestroySaveLoadWindow();
        OS_SetRenameHook(nullptr);
        DiskFull = false;
        ResetMapScreenHooks();
        AutoSave = 0;
        WaitForSaveWriter();
        ClearSavedGames();
        StartSaveName.clear();
        SaveWriterSynchronous = false;
        SaveLastFailed = false;
        SaveCounter = 0;
        QuicksaveCounter = 0;
        MapFrozen = 0;
        MapRenderHooks.DrawScene = DrawMapSceneIfBuilt;
        TScreenHarness::TearDown();
    }
    // The user's folder with what the test leaves in it, then the save window
    // built as the start-up builds it.
    bool StartSaves(const std::vector<std::string>& files)
    {
        if (!Start())
            return false;
        UserFolder = GameFolder + "User\\";
        OS_CreateDirectoryTree(UserFolder);
        for (const std::string& name : files)
            OS_WriteFileAtomic(UserFolder + name, "x", 1);
        CurrentUserName = "Tester";
        LastScenarioName = "Harness";
        MapStory.Name = u"The Harness Road";
        SaveWriterSynchronous = true;
        SaveLoadScreen_Create();
        return true;
    }
    // The map window made as the start-up makes it and opened.
    void OpenMapWindow()
    {
        if (Map_Window == nullptr)
            MapScreen_Create();
        ASSERT_NE(Map_Window, nullptr);
        DrawMapThroughInterface();
        MapFrozen = 1;
        OpenScreen(Map_Window, &MapHotkeyHeld);
        WaitFrames(3);
    }
    bool UserFile(const std::string& name) const
    {
        return std::filesystem::exists(OS_ResolvePath(UserFolder + name));
    }
    // Every file of the user's folder and its bytes.
    std::map<std::string, std::string> UserFiles() const
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(OS_ResolvePath(UserFolder))) {
            std::ifstream in(entry.path(), std::ios::binary);
            files[entry.path().filename().string()] = {std::istreambuf_iterator<char>(in), {}};
        }
        return files;
    }
    void TapKey(int32_t key)
    {
        KeyDown(key);
        WaitFrames(1);
        KeyUp(key);
        WaitFrames(3);
    }
};

std::vector<std::string> FileNames(const TSavedGameArr& list)
{
    std::vector<std::string> names;
    for (const TSavedGameEntry& entry : list)
        names.push_back(entry.FileName);
    return names;
}

// The hints' pale yellow letters.
bool PaleText(uint32_t rgb)
{
    return ((rgb >> 16) & 255) > 150 && ((rgb >> 8) & 255) > 150 && (rgb & 255) < 140;
}

// The notices shown now that say a save could not be written.
std::vector<const THint*> SaveFailedNotices()
{
    const std::u16string text = InterfaceTexts()("SaveFailed");
    std::vector<const THint*> shown;
    for (size_t i = 1; i < HintList.size(); i++) {
        if (HintList[i].State != HintShown)
            continue;
        // The list wraps the text at blanks.
        std::u16string said;
        for (const THintLine& line : HintList[i].Lines)
            for (int32_t k = 0; line.List != nullptr && k < line.List->Count; k++)
                said += (said.empty() ? u"" : u" ") + line.List->Texts[static_cast<size_t>(k)];
        if (said == text)
            shown.push_back(&HintList[i]);
    }
    return shown;
}

TEST_F(MapSavesTest, TheStartSaveLivesAsLongAsItsGame)
{
    // Left by copies that ended without leaving their games.
    ASSERT_TRUE(StartSaves({"Tester111.startscenario", "Tester222.startscenario", "Kept.sav"}));
    EXPECT_FALSE(UserFile("Tester111.startscenario"));
    EXPECT_FALSE(UserFile("Tester222.startscenario"));
    EXPECT_TRUE(UserFile("Kept.sav"));

    // A new game, as the loading worker leaves it.
    ASSERT_TRUE(WriteStartSave("Tester789"));
    SaveCounter = 0;
    const std::string start = std::string("Tester789") + StartSaveExtension;
    ASSERT_TRUE(UserFile(start));
    ASSERT_NO_FATAL_FAILURE(OpenMapWindow());
    // The camp (a building, a battle) closes the map while the game goes on.
    CloseScreen(Map_Window);
    ASSERT_EQ(Map_Window->State, GUI_STATE_CLOSED);
    EXPECT_TRUE(UserFile(start)) << "the camp's visit";
    ASSERT_NO_FATAL_FAILURE(OpenMapWindow());
    ASSERT_TRUE(MapQuicksave());
    EXPECT_TRUE(SaveGame(u"Evening", true, -1));
    CloseScreen(Map_Window);
    EXPECT_TRUE(UserFile(start)) << "after the saves";

    // Leaving for the main menu leaves the game.
    OpenMainMenu();
    WaitFrames(1);
    EXPECT_FALSE(UserFile(start));
    EXPECT_EQ(StartSaveName, "");
    EXPECT_TRUE(UserFile("Evening.sav"));
}

// A full disk: the quicksave (F5) and the autosave say so on the map, a save
// from the save window in the window, which stays open; every save written
// before is still there, byte for byte, and still listed.
TEST_F(MapSavesTest, ASaveThatCannotBeWrittenIsSaidAndTheEarlierSavesStay)
{
    ASSERT_TRUE(StartSaves({}));
    MapMenuScreen_Create();
    InstallSavedGameHooks();
    AutoSave = 1;
    // The last autosave was now, as a game's start or load leaves it: an
    // earlier test's clock must not make the map save at once.
    LastAutosaveClock = GameClock;
    ASSERT_NO_FATAL_FAILURE(OpenMapWindow());
    MapFrozen = 0;
    constexpr int32_t F5 = 0x74;
    TapKey(F5);
    ASSERT_TRUE(SaveGame(u"Evening", true, -1));
    LastAutosaveClock = GameClock - (AutosaveInterval + 1) * int64_t{10000};
    WaitFrames(2);
    ASSERT_EQ(FileNames(PrivateSaves), (std::vector<std::string>{"Tester 001 (quicksave).sav", "Evening.sav"}));
    ASSERT_EQ(FileNames(AutoSaves), std::vector<std::string>{"Tester 001 (autosave).sav"});
    EXPECT_TRUE(SaveFailedNotices().empty());
    const std::map<std::string, std::string> before = UserFiles();
    TGUI_Object* castles = Control(*Map_Window, "c_Castles");
    TGUI_Object* accept = Control(*SaveLoad_Window, "b_Yes");

    OS_SetRenameHook(LoseSavedGames);
    DiskFull = true;
    // The saves are written in the background, as in the game.
    SaveWriterSynchronous = false;
    // The map menu's save: the save window over the map, its placeholder row
    // written as it opens.
    const auto openSaveWindow = [&] {
        TapKey(27);
        ASSERT_TRUE(IsOpen(MapMenu_Window));
        ClickControl(*MapMenu_Window, "b_SaveGame");
        WaitFrames(3);
        ASSERT_TRUE(IsOpen(SaveLoad_Window));
    };
    const auto clickRow = [&](const TSavedGameEntry& entry) {
        ClickAt(TestScreen.X(entry.Row->X + 200), TestScreen.Y(entry.Row->Y + 40));
    };
    // Each row fails once; its notice stands at the control the screen names.
    const struct {
        const char* Row;
        std::function<void()> Save;
        TGUI_Object* Anchor;
        bool WindowOpen; // the save window, after the save
    } rows[] = {
        {"the quicksave", [&] { TapKey(F5); }, castles, false},
        {"the autosave",
         [&] {
             LastAutosaveClock = GameClock - (AutosaveInterval + 1) * int64_t{10000};
             WaitFrames(3);
         },
         castles, false},
        {"a new save from the save window",
         [&] {
             DiskFull = false;
             openSaveWindow();
             DiskFull = true;
             clickRow(PrivateSaves.back());
             ASSERT_EQ(PrivateSaves.back().FileName, PlaceholderSaveFile);
             TapKey(13);
         },
         accept, true},
        {"a save over an earlier one",
         [&] {
             clickRow(PrivateSaves[1]);
             ASSERT_EQ(PrivateSaves[static_cast<size_t>(SelectedSave)].FileName, "Evening.sav");
             TapKey(13);
         },
         accept, true},
        // The placeholder fails as the window opens.
        {"the save window's placeholder",
         [&] {
             ClickControl(*SaveLoad_Window, "b_No");
             WaitFrames(2);
             openSaveWindow();
         },
         accept, true},
    };
    for (const auto& row : rows) {
        // The notice before lived its time.
        Advance(NoticeLife + 1000);
        WaitFrames(3);
        ASSERT_TRUE(SaveFailedNotices().empty()) << row.Row;
        row.Save();
        for (int32_t frame = 0; frame < 1000 && SaveWriterState.load() != 0; frame++)
            WaitFrames(1);
        // The failure is taken in the next frame; its notice shows two later.
        WaitFrames(4);
        const std::vector<const THint*> notices = SaveFailedNotices();
        ASSERT_EQ(notices.size(), 1u) << row.Row;
        EXPECT_EQ(notices[0]->Owner, row.Anchor) << row.Row;
        // Its letters are drawn in the box.
        const THint& notice = *notices[0];
        EXPECT_GT(CountInterface(notice.X, notice.Y, notice.X + notice.Width, notice.Y + notice.Height, PaleText),
                  TestScreen.InterfaceCount(300))
            << row.Row;
        EXPECT_EQ(IsOpen(SaveLoad_Window), row.WindowOpen) << row.Row;
        EXPECT_EQ(UserFiles(), before) << row.Row;
        EXPECT_EQ(FileNames(PrivateSaves), (std::vector<std::string>{"Tester 001 (quicksave).sav", "Evening.sav"}))
            << row.Row;
        EXPECT_EQ(FileNames(AutoSaves), std::vector<std::string>{"Tester 001 (autosave).sav"}) << row.Row;
        Shot(std::string("save_failed_") + (row.WindowOpen ? "window" : "map"));
    }
    EXPECT_EQ(SaveCounter, 0) << "no save was written from the window";
    // Back on the map, which does not say it again.
    ClickControl(*SaveLoad_Window, "b_No");
    Advance(NoticeLife + 1000);
    WaitFrames(3);
    EXPECT_FALSE(IsOpen(SaveLoad_Window));
    EXPECT_TRUE(SaveFailedNotices().empty());
    EXPECT_EQ(UserFiles(), before);
}

} // namespace
