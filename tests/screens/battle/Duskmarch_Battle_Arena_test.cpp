// The real battle window over the plain arena, loaded as the battle's
// loader loads it, under the harness: the player's turn with the HUD over
// the drawn field, the cursor resting on an enemy found through the real
// picking passes (highlight, direction arrow, forecast), the log opened,
// and an order given by a click on the enemy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "battle/Battle.h"
#include "model/tables/Global.h"
#include "model/world/World_Tables.h"
#include "render/QX9_GUI.h"
#include "render/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_SceneMeshes.h"
#include "render/QX9_Render_Scenes.h"
#include "scenes/Arena_Personages.h"
#include "scenes/Arena_Scene.h"
#include "scenes/Arena_SceneFile.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/battle/Duskmarch_Battle.h"
#include "screens/battle/Duskmarch_BattleHooks.h"
#include "screens/battle/Duskmarch_BattleLoading.h"
#include "screens/battle/Duskmarch_Battle_Effects.h"
#include "screens/battle/Duskmarch_Battle_Field.h"
#include "screens/battle/Duskmarch_Battle_FieldHooks.h"
#include "screens/battle/Duskmarch_Battle_HudWindow.h"
#include "screens/battle/Duskmarch_Battle_Input.h"
#include "screens/battle/Duskmarch_Battle_Log.h"
#include "screens/front/Duskmarch_SharedSprites.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/map/Duskmarch_MapHooks.h"
#include "tests/screens/battle/BattleHudTestSupport.h"

namespace {

class BattleArenaScreenTest : public BattleHudTest {
protected:
    void TearDown() override
    {
        if (Battle_Window != nullptr) {
            GUI_OpenWindows.erase(std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), Battle_Window),
                                  GUI_OpenWindows.end());
            delete Battle_Window;
        }
        BattleWindow = nullptr;
        Battle_Window = nullptr;
        PlayComplexActionHook = nullptr;
        AnimationLengthHook = nullptr;
        EffectsManager.Scene = TEffectsScene{};
        EffectsManager.Clear();
        DirectionArrowHook = nullptr;
        ApplyMarkerHook = nullptr;
        ProjectArenaPoint = nullptr;
        PickReader = nullptr;
        ForecastHintOwner = nullptr;
        BattleScreenHooks = {};
        if (ArenaScene() != nullptr)
            ClearArenaScene();
        HexCells.clear();
        for (int32_t side = 1; side <= 2; ++side) {
            BattleViews(side).clear();
            BattleModels(side).clear();
        }
        BattleFieldReady = 0;
        DirectionArrow = -1;
        BattleHudTest::TearDown();
    }

    // The battle of a fixture on the plain arena, as the loading window
    // leaves it, and the battle window open over it.
    bool OpenArenaBattle(const std::string& fixture, int32_t seed)
    {
        if (!StartWithTables(false))
            return false;
        CreateGameArenaScene();
        if (ArenaScene() == nullptr) {
            ADD_FAILURE() << "no arena scene";
            return false;
        }
        LoadSharedMeshes();
        Prepare(fixture, seed);
        BattleArenaName = "Plain";
        BattleEnemyArmy = 0;
        GameClock = int64_t{12 * 60} * 10000; // noon: the day's arena
        BattleArenaLoadingThread();
        // The loading window's frames hand the loader's uploads to the device.
        MainRender->UploadQueue_Process(INT32_MAX);
        InstallBattleHudHooks();
        BattleScreen_Create();
        OpenScreen(Battle_Window);
        return IsOpen(Battle_Window);
    }

    // Frames until the player is asked, the clock moving 200 ms a frame.
    bool WaitForPlayersTurn(int32_t frames)
    {
        for (int32_t i = 0; i < frames && BattleTurn.State != 1; ++i) {
            Advance(200);
            WaitFrames(1);
        }
        return BattleTurn.State == 1;
    }

    // Where a personage's body is on the screen: half way up to its bars.
    bool PersonageOnScreen(int32_t side, int32_t slot, int32_t& x, int32_t& y)
    {
        const TPersonage& p = CurrentBattle->Personage(side, slot);
        float head[3];
        PersonageHeadPoint(p, 100, head);
        head[1] *= 0.5f;
        float sx = 0, sy = 0, depth = 0;
        if (ProjectArenaPoint == nullptr || !ProjectArenaPoint(head, sx, sy, depth))
            return false;
        x = static_cast<int32_t>(std::lround(sx * Width));
        y = static_cast<int32_t>(std::lround(sy * Height));
        return x > 0 && x < Width && y > 0 && y < Height;
    }

    // The first living personage of a side whose cell the acting
    // personage's action map lets it act on.
    int32_t ActionTarget(int32_t side)
    {
        for (int32_t slot = 1; slot <= CurrentBattle->Sides[side].PersonageCount; ++slot) {
            if (CurrentBattle->Personage(side, slot).Hits <= 0)
                continue;
            const uint8_t mode = ReadCellMapByte(CurrentBattle->TargetMap, CurrentBattle->PersonageCell(side, slot));
            if (mode != 0 && mode != 1)
                return slot;
        }
        return 0;
    }
};

bool HintFrame(uint32_t pixel)
{
    const int32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    return r > 110 && r > g + 20 && g > b + 20;
}

TEST_F(BattleArenaScreenTest, ThePlayersTurnOverTheArenaWithTheForecastAndAnOrderByClick)
{
    ASSERT_TRUE(OpenArenaBattle("melee.ini", 1));
    ASSERT_TRUE(WaitForPlayersTurn(200)) << "the player's first turn";
    Advance(1000); // the queue's tiles slide into place
    WaitFrames(2);
    const int32_t actor = BattleTurn.SelectedSlot;
    ASSERT_EQ(BattleTurn.SelectedSide, 1);
    EXPECT_TRUE(PersonagePanels[1].Shows);
    EXPECT_EQ(ActionSlots[0].Kind, SlotWait);

    // The cursor on one of the player's own: both panels, no forecast.
    int32_t x = 0, y = 0;
    const int32_t ally = actor == 1 ? 2 : 1;
    ASSERT_TRUE(PersonageOnScreen(1, ally, x, y));
    Move(x, y);
    WaitFrames(3);
    EXPECT_EQ(HighlightedPersonage.Side, 1);
    EXPECT_EQ(HighlightedPersonage.Slot, ally);
    EXPECT_TRUE(PersonagePanels[2].Shows);
    EXPECT_EQ(PersonagePanels[2].Slot, ally);
    Shot("battle_hud");

    // The cursor on an enemy the actor can reach: read back from the
    // picking passes, it designates that enemy; the arrow stands on the
    // approach cell and the forecast is pinned.
    const int32_t enemy = ActionTarget(2);
    ASSERT_GT(enemy, 0) << "an enemy to act on";
    ASSERT_TRUE(PersonageOnScreen(2, enemy, x, y));
    Move(x, y);
    WaitFrames(2);
    Advance(1500); // the hint's delay
    WaitFrames(2);
    ASSERT_TRUE(CursorHasTarget);
    EXPECT_EQ(CursorTarget.Side, 2);
    EXPECT_EQ(CursorTarget.Slot, enemy);
    EXPECT_EQ(HighlightedPersonage.Side, 2);
    EXPECT_EQ(PersonagePanels[2].Slot, enemy);
    T3D_SceneMesh* arrow = ArenaScene()->GetMesh(DirectionArrow);
    ASSERT_NE(arrow, nullptr);
    if (CursorTarget.Melee)
        EXPECT_EQ(arrow->Visible, 1) << "a melee actor strikes from the approach cell";
    EXPECT_EQ(MainHint().State, HintShown) << "the forecast";
    // The hint's golden frame runs along its lower edge, beside the cursor.
    const THint& hint = MainHint();
    EXPECT_LT(std::abs(hint.X - x), 120);
    EXPECT_LT(std::abs(hint.Y - y), 120);
    int32_t framed = 0;
    for (int32_t row = hint.Y + hint.Height - 4; row <= hint.Y + hint.Height + 4; ++row)
        framed = std::max(framed, Count(hint.X + 8, row, hint.X + hint.Width - 8, row + 1, HintFrame));
    EXPECT_GT(framed, (hint.Width - 16) / 2) << "the forecast's frame";
    Shot("battle_forecast");

    // The log opened over the field.
    ClickControl(*BattleWindow, "log_toggle");
    EXPECT_EQ(BattleLogTop, GUIVirtualSize.Height - 335);
    Move(x, y);
    WaitFrames(2);
    Shot("battle_log");
    ClickControl(*BattleWindow, "log_toggle");
    EXPECT_EQ(BattleLogTop, GUIVirtualSize.Height - 45);

    // A click on the enemy gives the order: the actor acts on it.
    Move(x, y);
    WaitFrames(2);
    ASSERT_EQ(BattleTurn.State, 1);
    ClickAt(x, y);
    EXPECT_NE(BattleTurn.State, 1) << "the order is given";
    EXPECT_EQ(BattleDecision.TargetSide, 2);
    EXPECT_EQ(BattleDecision.TargetSlot, enemy);
}

} // namespace
