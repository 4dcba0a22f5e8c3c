// The battle menu under the screen harness, opened as the battle window
// opens it, over a stand-in battle window: the close key
// (pressed and released, and not while the console is open), the menu's
// backdrop, loading a game and leaving for the main menu, both of which end
// the battle first.
#include "screens/battle/Duskmarch_BattleMenu_Private.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/QX9_System.h"
#include "render/gui/QX9_GUI.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Passes.h"
#include "render/QX9_Render_Scenes.h"
#include "scenes/arena/Arena_Objects.h"
#include "scenes/arena/Arena_Personages.h"
#include "scenes/arena/Arena_Scene.h"
#include "scenes/arena/Arena_SceneFile.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/battle/Duskmarch_BattleMenuState.h"
#include "screens/battle/Duskmarch_Battle_Turn.h"
#include "screens/front/Duskmarch_Loading.h"
#include "screens/front/menus/Duskmarch_MainMenu.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/map/saves/Duskmarch_SaveLoad.h"
#include "tests/screens/ScreenHarness.h"
#include "screens/map/saves/Duskmarch_SaveLoadState.h"
#include "screens/kit/Duskmarch_KitState.h"

namespace {

bool ConsoleOpenForTest = false;
std::vector<int32_t> EndedBattles;

// What the battle window does in its next frame: requests made between
// frame steps are dropped, so its Esc is played from inside one.
void (*BattleStandInAction)() = nullptr;

void BattleStandInHandler(int32_t state, TGUI_Window* window)
{
    if (state != GUI_STATE_ACTIVE && state != GUI_STATE_INACTIVE)
        return;
    window->Draw();
    if (state == GUI_STATE_ACTIVE)
        RenderAndPresentScene(window->DrawScene);
    if (void (*action)() = BattleStandInAction) {
        BattleStandInAction = nullptr;
        action();
    }
}

// The battle menu's keys, options and leaving: flow, drawn on the small
// screen.
class BattleMenuScreenTest : public TScreenHarness {
protected:
    BattleMenuScreenTest() : TScreenHarness(SmallScreen) {}

    void TearDown() override
    {
        for (TGUI_GraphicWindow** w : {&BattleMenuState.Window, &SaveLoad_Window}) {
            if (*w == nullptr)
                continue;
            GUI_OpenWindows.erase(std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), *w),
                                  GUI_OpenWindows.end());
            if (*w == SaveLoad_Window)
                SaveLoadScreen_Free();
            delete *w;
            *w = nullptr;
        }
        SaveLoad_Window = nullptr;
        for (TGUI_Window** w : {reinterpret_cast<TGUI_Window**>(&Battle_Window), &Options_Window}) {
            GUI_OpenWindows.erase(std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), *w),
                                  GUI_OpenWindows.end());
            delete *w;
            *w = nullptr;
        }
        BattleMenuState.BlurTarget = -1;
        if (ArenaSceneIndex >= 0) {
            ClearArenaScene();
            SceneInfo = TSceneInfo{};
            ArenaSettings = TArenaSettings{};
            ArenaSceneIndex = -1;
            ArenaMainPass = -1;
        }
        UninstallInterfaceEntry(BattleTurnHooks, &TBattleTurnHooks::EndBattleWorld);
        EndedBattles.clear();
        BattleStandInAction = nullptr;
        ConsoleOpenForTest = false;
        TScreenHarness::TearDown();
    }

    bool StartMenu()
    {
        if (!Start())
            return false;
        UserFolder = GameFolder + "User\\";
        CurrentUserName = "Tester";
        SaveLoadScreen_Create();
        BattleMenuScreen_Create();
        if (BattleMenuState.Window == nullptr)
            return false;
        PlayServices.IsConsoleOpen = [] { return ConsoleOpenForTest; };
        BattleTurnHooks.EndBattleWorld = [](uint8_t result) { EndedBattles.push_back(result); };
        Battle_Window = new TGUI_GraphicWindow(MainRender, "Battle_Window");
        Battle_Window->Handler = BattleStandInHandler;
        Battle_Window->DrawScene = MainRender->Scene_Find("2D")->Index;
        OpenScreen(Battle_Window);
        return IsOpen(Battle_Window);
    }

    // The plain arena as the battle shows it, built as the start-up builds
    // the arena scene.
    void LoadPlainArena()
    {
        InitArenaDefaults();
        ArenaSettings.PickingSize = 512;
        CreateArenaScene();
        SetArenaSunPower();
        SetArenaColors();
        SetArenaViewport(Width, Height);
        SetArenaProjection(0, 0);
        UpdateArenaCamera(true, true);
        MainRender->Texture_SetLoadOptions(1, ARENA_TEXTURE_GROUP);
        ClearArenaScene();
        LoadArenaScene(GameFolder + "Arenas\\Plain\\Plain.qxs");
        SetArenaObjectTags(" -collision");
        MainRender->Texture_SetLoadOptions(0, 0);
        T3D_Scene* scene = ArenaScene();
        scene->UpdateAttachments();
        for (int32_t i = 0; i < scene->PassCount; i++)
            scene->Passes[static_cast<size_t>(i)]->Invalidate();
        ArenaPass("PIPE")->BuildPipeline();
        scene->SortPass("MAIN");
    }

    // Esc in the battle window: the menu opens as the window opens it.
    void OpenMenu()
    {
        BattleStandInAction = [] { BattleMenuScreen_Open(); };
        WaitFrames(3);
    }
    // The mean difference of the red, green and blue levels of
    // horizontally neighbouring pixels of [left, right) x [top, bottom).
    double NeighbourDifference(int32_t left, int32_t top, int32_t right, int32_t bottom) const
    {
        double sum = 0;
        int32_t count = 0;
        for (int32_t y = top; y < bottom; y++)
            for (int32_t x = left; x + 1 < right; x++) {
                const uint32_t a = Pixel(x, y), b = Pixel(x + 1, y);
                for (int32_t shift : {0, 8, 16})
                    sum += std::abs(static_cast<int32_t>((a >> shift) & 0xFF) - static_cast<int32_t>((b >> shift) & 0xFF));
                count++;
            }
        return count > 0 ? sum / count : 0;
    }
    void Key(int32_t key)
    {
        KeyDown(key);
        WaitFrames(1);
        KeyUp(key);
        WaitFrames(2);
    }
};

TEST_F(BattleMenuScreenTest, SpaceOrEscPressedAndReleasedClosesTheMenuButNotUnderTheConsole)
{
    ASSERT_TRUE(StartMenu());
    const struct {
        const char* Case;
        int32_t Key;
        bool Console;
        bool Closes;
    } rows[] = {{"Space", 32, false, true},
                {"Esc", 27, false, true},
                {"Space while typing in the console", 32, true, false},
                {"Esc while typing in the console", 27, true, false}};
    for (const auto& row : rows) {
        OpenMenu();
        ASSERT_TRUE(IsOpen(BattleMenuState.Window)) << row.Case;
        ConsoleOpenForTest = row.Console;
        // Down alone does not close it: the release does.
        KeyDown(row.Key);
        WaitFrames(2);
        EXPECT_TRUE(IsOpen(BattleMenuState.Window)) << row.Case;
        KeyUp(row.Key);
        WaitFrames(2);
        EXPECT_EQ(IsOpen(BattleMenuState.Window), !row.Closes) << row.Case;
        EXPECT_TRUE(IsOpen(Battle_Window)) << row.Case;
        ConsoleOpenForTest = false;
        if (IsOpen(BattleMenuState.Window)) {
            ClickControl(*BattleMenuState.Window, "b_Close");
            WaitFrames(2);
            ASSERT_FALSE(IsOpen(BattleMenuState.Window)) << row.Case;
        }
    }
    EXPECT_TRUE(EndedBattles.empty());
}

TEST_F(BattleMenuScreenTest, TheMenuShowsItsButtonsOverTheBlurredBattle)
{
    ASSERT_TRUE(StartMenu());
    LoadPlainArena();
    OpenMenu();
    ASSERT_TRUE(IsOpen(BattleMenuState.Window));
    // Restarting is not offered; the rest is.
    EXPECT_EQ(Control(*BattleMenuState.Window, "b_Restart")->Visible, 0);
    for (const char* name : {"b_LoadGame", "b_Options", "b_ExitToMenu", "b_Close"})
        EXPECT_EQ(Control(*BattleMenuState.Window, name)->Visible, 1) << name;
    // The blur ran for the first frame only; its picture stays behind the
    // menu.
    const T3D_Scene* scene = MainRender->Scene_Get(BattleMenuState.Window->DrawScene);
    for (int32_t i = 0; i < scene->PassCount; i++)
        if (scene->Passes[static_cast<size_t>(i)]->Name == "BLUR") {
            EXPECT_EQ(scene->PassEnabled[static_cast<size_t>(i)], 0);
        }
    // The battle shows around the panel, not the black of an empty frame.
    EXPECT_NE(Pixel(TestScreen.ViewX(40), TestScreen.ViewY(40)), 0u);
    EXPECT_NE(Pixel(Width - TestScreen.ViewX(40), Height - TestScreen.ViewY(40)), 0u);
    Shot("battle_menu_fixture");
    // And it is out of focus: the houses, the bushes and the field's lines
    // above the panel, sharp in the arena, leave neighbouring pixels close.
    // A blur that only softened the edges by a pixel left some 11 levels
    // between neighbours there; the out-of-focus battle leaves 4.
    const double step = NeighbourDifference(0, 0, Width, TestScreen.ViewY(250));
    EXPECT_LT(step, 6.5) << "the battle behind the menu is sharp";
}

TEST_F(BattleMenuScreenTest, TheOptionsKeepTheBattleLoadingAndLeavingEndIt)
{
    ASSERT_TRUE(StartMenu());
    // The options over the battle, which goes on under them.
    Options_Window = new TGUI_Window(MainRender, "Options_Window");
    Options_Window->Handler = BattleStandInHandler;
    Options_Window->DrawScene = Battle_Window->DrawScene;
    OpenMenu();
    ClickControl(*BattleMenuState.Window, "b_Options");
    WaitFrames(2);
    EXPECT_FALSE(IsOpen(BattleMenuState.Window));
    EXPECT_TRUE(IsOpen(Options_Window));
    EXPECT_TRUE(IsOpen(Battle_Window));
    EXPECT_TRUE(EndedBattles.empty());
    BattleStandInAction = [] { RequestScreenClose(Options_Window); };
    WaitFrames(3);
    ASSERT_FALSE(IsOpen(Options_Window));

    OpenMenu();
    ClickControl(*BattleMenuState.Window, "b_LoadGame");
    WaitFrames(2);
    EXPECT_EQ(EndedBattles, (std::vector<int32_t>{0}));
    EXPECT_FALSE(IsOpen(BattleMenuState.Window));
    EXPECT_FALSE(IsOpen(Battle_Window));
    EXPECT_TRUE(IsOpen(SaveLoad_Window));
    EXPECT_EQ(SaveLoadState.Mode, SaveLoadOwn);
    EXPECT_EQ(SaveLoad_Window->GetValue("MainMenu.mode"), 1);
    ClickControl(*SaveLoad_Window, "b_No");
    WaitFrames(2);
    ASSERT_FALSE(IsOpen(SaveLoad_Window));

    OpenScreen(Battle_Window);
    OpenMenu();
    const int32_t before = GUI_Now();
    ClickControl(*BattleMenuState.Window, "b_ExitToMenu");
    WaitFrames(2);
    EXPECT_EQ(EndedBattles, (std::vector<int32_t>{0, 0}));
    EXPECT_FALSE(IsOpen(BattleMenuState.Window));
    EXPECT_FALSE(IsOpen(Battle_Window));
    EXPECT_GE(KitState.NextMusicChange, before + 10000000);
}

} // namespace

namespace {

// The menu's rows of docs/inputs/battle.md, each from the menu opened over
// the battle by the battle window's Esc.
enum class TMenuInput : uint8_t { Key, Click };
enum class TMenuEffect : uint8_t { Closes, Stays, Options, Load, Exit };
struct TBattleMenuRow {
    const char* Row;
    TMenuInput Input;
    int32_t Key;          // the key pressed and released
    const char* Button;   // the button clicked
    bool Console;         // the developer console is open
    TMenuEffect Effect;
};
const TBattleMenuRow BattleMenuRows[] = {
    {"battlemenu.key.space", TMenuInput::Key, 32, nullptr, false, TMenuEffect::Closes},
    {"battlemenu.key.escape", TMenuInput::Key, 27, nullptr, false, TMenuEffect::Closes},
    {"battlemenu.key.space-console", TMenuInput::Key, 32, nullptr, true, TMenuEffect::Stays},
    {"battlemenu.key.escape-console", TMenuInput::Key, 27, nullptr, true, TMenuEffect::Stays},
    {"battlemenu.left-press.continue", TMenuInput::Click, 0, "b_Close", false, TMenuEffect::Closes},
    {"battlemenu.left-press.options", TMenuInput::Click, 0, "b_Options", false, TMenuEffect::Options},
    {"battlemenu.left-press.load", TMenuInput::Click, 0, "b_LoadGame", false, TMenuEffect::Load},
    {"battlemenu.left-press.exit", TMenuInput::Click, 0, "b_ExitToMenu", false, TMenuEffect::Exit},
};

TEST_F(BattleMenuScreenTest, EveryRowOfTheBattleMenu)
{
    ASSERT_TRUE(StartMenu());
    Options_Window = new TGUI_Window(MainRender, "Options_Window");
    Options_Window->Handler = BattleStandInHandler;
    Options_Window->DrawScene = Battle_Window->DrawScene;
    for (const TBattleMenuRow& row : BattleMenuRows) {
        SCOPED_TRACE(row.Row);
        if (!IsOpen(Battle_Window))
            OpenScreen(Battle_Window);
        OpenMenu();
        ASSERT_TRUE(IsOpen(BattleMenuState.Window));
        EndedBattles.clear();
        ConsoleOpenForTest = row.Console;
        const int32_t before = GUI_Now();
        if (row.Input == TMenuInput::Key) {
            KeyDown(row.Key);
            WaitFrames(2);
            EXPECT_TRUE(IsOpen(BattleMenuState.Window)) << "the press alone keeps it";
            KeyUp(row.Key);
            WaitFrames(2);
        } else {
            ClickControl(*BattleMenuState.Window, row.Button);
            WaitFrames(2);
        }
        ConsoleOpenForTest = false;
        const bool ended = row.Effect == TMenuEffect::Load || row.Effect == TMenuEffect::Exit;
        EXPECT_EQ(IsOpen(BattleMenuState.Window), row.Effect == TMenuEffect::Stays);
        EXPECT_EQ(IsOpen(Battle_Window), !ended);
        EXPECT_EQ(EndedBattles, ended ? std::vector<int32_t>{0} : std::vector<int32_t>{});
        switch (row.Effect) {
        case TMenuEffect::Stays:
            ClickControl(*BattleMenuState.Window, "b_Close");
            WaitFrames(2);
            break;
        case TMenuEffect::Options:
            EXPECT_TRUE(IsOpen(Options_Window));
            BattleStandInAction = [] { RequestScreenClose(Options_Window); };
            WaitFrames(3);
            break;
        case TMenuEffect::Load:
            EXPECT_TRUE(IsOpen(SaveLoad_Window));
            EXPECT_EQ(SaveLoadState.Mode, SaveLoadOwn);
            EXPECT_EQ(SaveLoad_Window->GetValue("MainMenu.mode"), 1);
            ClickControl(*SaveLoad_Window, "b_No");
            WaitFrames(2);
            break;
        case TMenuEffect::Exit:
            EXPECT_GE(KitState.NextMusicChange, before + 10000000);
            break;
        case TMenuEffect::Closes:
            break;
        }
        ASSERT_FALSE(IsOpen(BattleMenuState.Window));
    }
}

} // namespace
