// The amount one battle's loading measured is the next battle's arena
// estimate: battles in a row through the loading window's own steps.
// Apart from the other loading tests, whose loader thread test is built
// alone under the thread checker without the screen harness.
#include "screens/Duskmarch_PlayServices.h"
#include "screens/battle/Duskmarch_BattleLoading_Private.h"

#include <gtest/gtest.h>

#include "engine/files/QX9_System_Ini.h"
#include "model/Support.h"
#include "model/ai/AIMain.h"
#include "model/ai/AIMain_Settings.h"
#include "model/tables/Global.h"
#include "render/QX9_Render.h"
#include "render/resources/QX9_Render_Textures.h"
#include "scenes/arena/Arena_Scene.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/battle/Duskmarch_Battle.h"
#include "screens/battle/Duskmarch_BattleLoadingState.h"
#include "screens/battle/field/Duskmarch_Battle_Effects.h"
#include "screens/battle/field/Duskmarch_Battle_Field_Private.h"
#include "screens/battle/field/Duskmarch_Battle_FieldHooks_Private.h"
#include "screens/kit/Duskmarch_SharedSprites.h"
#include "tests/screens/ScreenHarness.h"
#include "tests/support/TestSupport.h"

namespace {

// Battles in a row, each opened and loaded as the loading window does it
// (its open steps, then its frames' loader steps until the hand-over) on
// the harness's world, the installation's tables and the arena scene. There
// is no map, so the arena name stays as set. The amount counts from the
// open: what the test itself uploads in between, as the window's frames
// would, and the arena's own uploads, which are still queued for the main
// thread when the loader (joined in the frame that starts it) measures.
// The personage models come after the measure and are not in it. Each
// battle stores what it measured; the next battle on the arena takes the
// last stored amount as its estimate; another arena has its own key, none
// yet.
class BattleLoadingNextOpenTest : public TScreenHarness {
protected:
    void TearDown() override
    {
        if (KeptOptions != nullptr) {
            GameOptions = KeptOptions;
            KeptOptions = nullptr;
        }
        CloseLoadedBattle();
        DirectionArrow = -1;
        EffectsManager.Clear();
        CurrentBattle.reset();
        BattleLoadingState.ArenaLoadEstimate = 0;
        BattleLoadingState.ModelLoadEstimate = 0;
        BattleLoadingState.LoaderStage = 0;
        BattleLoadingState.ArenaName = "Plain";
        BattleEnemyArmy = 0;
        TScreenHarness::TearDown();
    }
    // What the battle window's close leaves for the next battle.
    void CloseLoadedBattle()
    {
        ClearBattleField();
    }
    // The loading window's open on an arena.
    void OpenBattle(const std::string& arena)
    {
        BattleLoadingState.ArenaName = arena;
        OpenBattleLoading();
    }
    // A texture of side x side made on the main thread: the bytes it adds to
    // the renderer's loaded amount.
    int32_t UploadOnTheMainThread(int32_t side)
    {
        const int64_t before = RendererLoadedAmount();
        MainRender->Texture_Create(TEXTURE_DEFAULT, side, side, 1, D3DFMT_A8R8G8B8, 0);
        return static_cast<int32_t>(RendererLoadedAmount() - before);
    }
    // The window's frames until it hands over; Total is then what the
    // renderer loaded since the open, the field's models included.
    bool LoadBattle()
    {
        for (int32_t frame = 0; frame < 100; ++frame)
            if (BattleLoadingFrameStep(true)) {
                Total = static_cast<int32_t>(RendererLoadedAmount() - BattleLoadingState.ArenaLoadStart);
                return true;
            }
        return false;
    }
    int32_t Total = 0;
    TIniFile* KeptOptions = nullptr;
};

TEST_F(BattleLoadingNextOpenTest, TheNextBattleOnTheArenaTakesTheAmountTheLastOneMeasured)
{
    ASSERT_TRUE(Start());
    Global_Initialization();
    LoadBonuses();
    LoadSpells();
    LoadItems();
    LoadUnitTypes();
    AIMain_Initialization();
    AI_LoadSettings();
    CreateGameArenaScene();
    ASSERT_NE(ArenaScene(), nullptr);
    LoadSharedMeshes();
    TTempFolder folder;
    TIniFile options;
    options.LoadFromMemory(folder.Path() + "/Options_Game.ini", "[Main]\nA=1\n");
    KeptOptions = GameOptions;
    GameOptions = &options;
    GameClock = int64_t{12 * 60} * 10000; // noon: the day's arena
    BattleEnemyArmy = 1;

    // The first battle there: no stored amount, the bar goes by the models.
    OpenBattle("Plain");
    ASSERT_TRUE(CurrentBattle);
    EXPECT_EQ(BattleLoadingState.ArenaLoadEstimate, 0);
    EXPECT_GT(BattleLoadingState.ModelLoadEstimate, 0);
    const int32_t first = UploadOnTheMainThread(256);
    ASSERT_GT(first, 0);
    ASSERT_TRUE(LoadBattle());
    const int32_t measured = ReadArenaLoadAmount("Plain");
    EXPECT_GT(measured, first) << "the arena's queued uploads count";
    EXPECT_LT(measured, Total) << "the models loaded after the measure do not";
    CloseLoadedBattle();

    // The second takes the first's amount, and measures its own: the same
    // arena again, with the test's smaller upload.
    OpenBattle("Plain");
    EXPECT_EQ(BattleLoadingState.ArenaLoadEstimate, measured);
    const int32_t second = UploadOnTheMainThread(128);
    ASSERT_GT(second, 0);
    ASSERT_LT(second, first);
    ASSERT_TRUE(LoadBattle());
    const int32_t again = ReadArenaLoadAmount("Plain");
    EXPECT_GT(again, second);
    EXPECT_LT(again, Total);
    EXPECT_NE(again, measured);
    CloseLoadedBattle();

    // Another arena: its own key, none stored yet. The next plain battle
    // takes the last amount measured there.
    OpenBattle("Castle");
    EXPECT_EQ(BattleLoadingState.ArenaLoadEstimate, 0);
    OpenBattle("Plain");
    EXPECT_EQ(BattleLoadingState.ArenaLoadEstimate, again);
}

} // namespace
