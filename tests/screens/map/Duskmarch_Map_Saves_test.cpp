// The map window's saves under the screen harness: a new game's start save
// lives as long as its game (the camp and the saves leave it, the main menu
// takes it) and the start saves of games that ended unleft are cleaned when
// the save window is built at start-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "model/Support.h"
#include "model/save/SavedGame.h"
#include "platform/os/OS.h"
#include "render/QX9_GUI.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Scenes.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/front/Duskmarch_MainMenu.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/map/Duskmarch_Map.h"
#include "screens/map/saves/Duskmarch_SaveLoad.h"
#include "screens/map/saves/Duskmarch_SavedGames.h"
#include "tests/screens/ScreenHarness.h"

namespace {

class MapSavesTest : public TScreenHarness {
protected:
    MapSavesTest() : TScreenHarness(SmallScreen) {}
    void TearDown() override
    {
        if (MapWindow != nullptr) {
            GUI_OpenWindows.erase(std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), MapWindow),
                                  GUI_OpenWindows.end());
            MapScreen_WindowHandler(GUI_STATE_DESTROY, MapWindow);
            delete MapWindow;
            MapWindow = nullptr;
            Map_Window = nullptr;
        }
        if (SaveLoadWindow != nullptr) {
            GUI_OpenWindows.erase(std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), SaveLoadWindow),
                                  GUI_OpenWindows.end());
            SaveLoadScreen_Free();
            delete SaveLoadWindow;
            SaveLoadWindow = nullptr;
            SaveLoad_Window = nullptr;
        }
        WaitForSaveWriter();
        ClearSavedGames();
        StartSaveName.clear();
        SaveWriterSynchronous = false;
        SaveLastFailed = false;
        SaveCounter = 0;
        QuicksaveCounter = 0;
        MapFrozen = 0;
        MapRenderStandIn = nullptr;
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
        if (MapWindow == nullptr)
            MapScreen_Create();
        ASSERT_NE(MapWindow, nullptr);
        // The harness's map scene has no pipeline to carry the window's list:
        // the window is drawn through the interface scene instead.
        if (T3D_Scene* interface = MainRender->Scene_Find("2D")) {
            MapWindow->DrawScene = interface->Index;
            MapRenderStandIn = [](bool) {
                if (T3D_Scene* scene = MainRender->Scene_Find("2D"))
                    scene->Render(false);
            };
        }
        MapFrozen = 1;
        OpenScreen(MapWindow, &MapHotkeyHeld);
        WaitFrames(3);
    }
    bool UserFile(const std::string& name) const
    {
        return std::filesystem::exists(OS_ResolvePath(UserFolder + name));
    }
};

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
    CloseScreen(MapWindow);
    ASSERT_EQ(MapWindow->State, GUI_STATE_CLOSED);
    EXPECT_TRUE(UserFile(start)) << "the camp's visit";
    ASSERT_NO_FATAL_FAILURE(OpenMapWindow());
    ASSERT_TRUE(MapQuicksave());
    EXPECT_TRUE(SaveGame(u"Evening", true, -1));
    CloseScreen(MapWindow);
    EXPECT_TRUE(UserFile(start)) << "after the saves";

    // Leaving for the main menu leaves the game.
    OpenMainMenu();
    WaitFrames(1);
    EXPECT_FALSE(UserFile(start));
    EXPECT_EQ(StartSaveName, "");
    EXPECT_TRUE(UserFile("Evening.sav"));
}

} // namespace
