// The map menu under the screen harness: the restart button by the start
// save's presence, restarting, continuing with Esc, the save button's
// placeholder, leaving for the main menu and the blurred map behind it.
#include "screens/map/Duskmarch_MapMenu.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "model/Support.h"
#include "model/save/SavedGame.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "platform/os/OS.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/front/Duskmarch_GameLoading.h"
#include "screens/front/Duskmarch_Loading.h"
#include "screens/front/menus/Duskmarch_MainMenu.h"
#include "screens/front/menus/Duskmarch_Options.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/map/Duskmarch_Map.h"
#include "screens/map/saves/Duskmarch_SaveLoad.h"
#include "tests/screens/ScreenHarness.h"
#include "screens/map/Duskmarch_MapMenuState.h"
#include "screens/map/Duskmarch_MapState.h"
#include "screens/map/saves/Duskmarch_SaveLoadState.h"
#include "screens/kit/Duskmarch_KitState.h"

namespace {

// The menu's saves, restart and exits, clicked through its controls' names:
// the smallest screen.
class MapMenuScreenTest : public TScreenHarness {
protected:
    MapMenuScreenTest() : TScreenHarness(SmallScreen) {}
    void TearDown() override
    {
        if (MapMenuState.Window != nullptr) {
            GUI_OpenWindows.erase(std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), MapMenuState.Window),
                                  GUI_OpenWindows.end());
            delete MapMenuState.Window;
            MapMenuState.Window = nullptr;
        }
        DestroySaveLoadWindow();
        SaveLoadState.PlaceholderSaveFile.clear();
        StartSaveName.clear();
        SaveWriterSynchronous = false;
        PendingSave.clear();
        SaveCounter = 0;
        MapState.Frozen = 0;
        TScreenHarness::TearDown();
    }
    bool StartMenu()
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
        SaveWriterSynchronous = true;
        SaveLoadScreen_Create();
        MapMenuScreen_Create();
        return MapMenuState.Window != nullptr;
    }
    void OpenMenu()
    {
        OpenScreen(MapMenuState.Window, &MapMenuState.HotkeyHeld);
        MapState.Frozen = 1;
        WaitFrames(3);
    }
    void Click(const char* name) { TScreenHarness::ClickControl(*MapMenuState.Window, name); }
};

TEST_F(MapMenuScreenTest, RestartFollowsTheStartSave)
{
    ASSERT_TRUE(StartMenu());
    const struct {
        const char* Case;
        std::string Name;
        bool Write;
        bool Enabled;
    } rows[] = {{"no start save name", "", false, false},
                {"its file is missing", "Tester123", false, false},
                {"its file is there", "Tester456", true, true}};
    for (const auto& row : rows) {
        StartSaveName = row.Name;
        if (row.Write) {
            ASSERT_TRUE(WriteStartSave(row.Name));
        }
        OpenMenu();
        EXPECT_EQ(Control(*MapMenuState.Window, "b_RestartScenario")->Enabled, row.Enabled ? 1 : 0) << row.Case;
        if (row.Enabled)
            Shot("map_menu_restart");
        // Esc continues the game.
        KeyDown(27);
        WaitFrames(1);
        KeyUp(27);
        WaitFrames(2);
        EXPECT_FALSE(IsOpen(MapMenuState.Window)) << row.Case;
        EXPECT_EQ(MapState.Frozen, 0) << row.Case;
    }

    SaveCounter = 0;
    OpenMenu();
    Click("b_RestartScenario");
    EXPECT_EQ(SaveCounter, 1);
    EXPECT_EQ(PendingSave, "Tester456.startscenario");
}

TEST_F(MapMenuScreenTest, SaveWritesThePlaceholderAndOpensTheSaveWindow)
{
    ASSERT_TRUE(StartMenu());
    OpenMenu();
    Click("b_SaveGame");
    WaitFrames(2);
    EXPECT_FALSE(IsOpen(MapMenuState.Window));
    EXPECT_TRUE(IsOpen(SaveLoad_Window));
    EXPECT_EQ(SaveLoadState.Mode, SaveLoadSave);
    EXPECT_EQ(SaveLoadState.PlaceholderSaveFile, "New Save.sav");
    EXPECT_TRUE(std::filesystem::exists(OS_ResolvePath(SavesFolder + "New Save.sav")));
    TGUI_Object* cancel = Control(*SaveLoad_Window, "b_No");
    MoveOver(*cancel);
    WaitFrames(2);
    Press();
    WaitFrames(1);
    Release();
    WaitFrames(2);
    EXPECT_FALSE(IsOpen(SaveLoad_Window));
    EXPECT_FALSE(std::filesystem::exists(OS_ResolvePath(SavesFolder + "New Save.sav")));

    // Load opens the same window on the own saves.
    OpenMenu();
    Click("b_LoadGame");
    WaitFrames(2);
    EXPECT_TRUE(IsOpen(SaveLoad_Window));
    EXPECT_EQ(SaveLoadState.Mode, SaveLoadOwn);
}

// The menu stands over the blurred map, not over black: the map painted a
// flat colour shows at the screen's left edge, beside the menu's frame, in
// the first frame and in later ones, when the blur has been switched off.
TEST_F(MapMenuScreenTest, TheMenuStandsOverTheBlurredMap)
{
    ASSERT_TRUE(StartMenu());
    PaintMapColour(0xFF3C8CC8u);
    OpenMenu();
    Shot("map_menu_backdrop");
    EXPECT_GT(PaintedMapAtLeftEdge(), TestScreen.InterfaceCount(1000));
    WaitFrames(3);
    EXPECT_GT(PaintedMapAtLeftEdge(), TestScreen.InterfaceCount(1000));
}

TEST_F(MapMenuScreenTest, ExitToTheMenuHoldsTheMenuMusic)
{
    ASSERT_TRUE(StartMenu());
    OpenMenu();
    const int32_t before = GUI_Now();
    Click("b_ExitToMenu");
    EXPECT_FALSE(IsOpen(MapMenuState.Window));
    EXPECT_EQ(MapState.Frozen, 1);
    EXPECT_GE(KitState.NextMusicChange, before + 10000000);
}

} // namespace

namespace {

// Every row of the map menu's table (docs/inputs/map.md): each opens the
// menu over the frozen map, gives its input as a player gives it and reads
// what the menu did. The restart's start save is there in every row but the
// one that takes it away.
struct TMapMenuRow {
    const char* Row;
    int32_t Key;         // a key pressed and released, or 0
    const char* Control; // a control clicked, or nullptr
    bool StartSave;      // the scenario's start save is on disk
    // The window open afterwards (nullptr: the menu closed onto the map),
    // whether the map stays frozen, the save window's mode (-1: not opened)
    // and the restart's load.
    TGUI_Window* (*Open)();
    uint8_t Frozen;
    int32_t SaveMode;
    const char* PendingLoad;
};

TEST_F(MapMenuScreenTest, EveryRowOfTheMapMenu)
{
    ASSERT_TRUE(StartMenu());
    OptionsScreen_Create();
    ASSERT_NE(Options_Window, nullptr);
    StartSaveName = "Tester789";
    const auto saveWindow = []() -> TGUI_Window* { return SaveLoad_Window; };
    const auto options = []() -> TGUI_Window* { return Options_Window; };
    const auto menu = []() -> TGUI_Window* { return MapMenuState.Window; };
    const TMapMenuRow rows[] = {
        {"mapmenu.key.space", 32, nullptr, true, nullptr, 0, -1, ""},
        {"mapmenu.key.esc", 27, nullptr, true, nullptr, 0, -1, ""},
        {"mapmenu.left-click.continue", 0, "b_Close", true, nullptr, 0, -1, ""},
        {"mapmenu.left-click.exit-to-menu", 0, "b_ExitToMenu", true, nullptr, 1, -1, ""},
        {"mapmenu.left-click.load", 0, "b_LoadGame", true, saveWindow, 1, SaveLoadOwn, ""},
        {"mapmenu.left-click.save", 0, "b_SaveGame", true, saveWindow, 1, SaveLoadSave, ""},
        {"mapmenu.left-click.options", 0, "b_Options", true, options, 1, -1, ""},
        {"mapmenu.left-click.restart", 0, "b_RestartScenario", true, nullptr, 1, -1, "Tester789.startscenario"},
        {"mapmenu.left-click.restart-without-start-save", 0, "b_RestartScenario", false, menu, 1, -1, ""},
    };
    for (const TMapMenuRow& row : rows) {
        SCOPED_TRACE(row.Row);
        // Leaving for the main menu ends the game and forgets its start
        // save's name: each row plays in the same game again.
        StartSaveName = "Tester789";
        const std::string startSave = OS_ResolvePath(SavesFolder + StartSaveName + ".startscenario");
        std::filesystem::remove(startSave);
        if (row.StartSave) {
            ASSERT_TRUE(WriteStartSave(StartSaveName));
        }
        PendingSave.clear();
        SaveLoadState.Mode = SaveLoadNone;
        OpenMenu();
        ASSERT_TRUE(IsOpen(MapMenuState.Window));
        if (row.Key != 0) {
            TapKey(row.Key);
        } else {
            Click(row.Control);
        }
        WaitFrames(2);
        TGUI_Window* open = row.Open != nullptr ? row.Open() : nullptr;
        if (open != MapMenuState.Window) {
            EXPECT_FALSE(IsOpen(MapMenuState.Window)) << "the menu closes";
        }
        if (open != nullptr) {
            EXPECT_TRUE(IsOpen(open));
        }
        EXPECT_EQ(MapState.Frozen, row.Frozen);
        if (row.SaveMode >= 0) {
            EXPECT_EQ(SaveLoadState.Mode, row.SaveMode);
        }
        EXPECT_EQ(PendingSave, row.PendingLoad);
        // Back to the bare map for the next row (a window closed from the
        // map menu may hand back to it).
        if (IsOpen(SaveLoad_Window))
            ClickControl(*SaveLoad_Window, "b_No");
        if (IsOpen(Options_Window))
            ClickControl(*static_cast<TGUI_GraphicWindow*>(Options_Window), "b_No");
        for (int round = 0; round < 4; ++round) {
            for (TGUI_Window* window : {menu()})
                if (window != nullptr && IsOpen(window))
                    RequestScreenClose(window);
            WaitFrames(2);
        }
        MapState.Frozen = 0;
    }
    DestroyOptionsWindow();
}

} // namespace
