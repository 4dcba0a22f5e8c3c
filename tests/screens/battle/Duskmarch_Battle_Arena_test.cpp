// The real battle window over the plain arena, loaded as the battle's
// loader loads it, under the harness: the player's turn with the HUD over
// the drawn field, the cursor resting on an enemy found through the real
// picking passes (highlight, direction arrow, forecast), the log opened,
// and orders given by clicks: on an enemy, a spell slot and its target, the
// wait slot; the tool, fed the player's decisions, plays the same battle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "battle/Battle.h"
#include "battle/rules/Battle_Loop.h"
#include "battle/BattleFile.h"
#include "engine/QX9_System.h"
#include "model/tables/Global.h"
#include "model/world/World_Tables.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_SceneMeshes.h"
#include "render/QX9_Render_Scenes.h"
#include "scenes/arena/Arena_Personages.h"
#include "scenes/arena/Arena_Scene.h"
#include "scenes/arena/Arena_SceneFile.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/battle/Duskmarch_Battle.h"
#include "screens/battle/Duskmarch_BattleInputState.h"
#include "screens/battle/Duskmarch_BattleLoading.h"
#include "screens/battle/Duskmarch_BattleTurnDriverState.h"
#include "screens/battle/field/Duskmarch_Battle_Effects.h"
#include "screens/battle/field/Duskmarch_Battle_Field.h"
#include "screens/battle/field/Duskmarch_Battle_FieldHooks_Private.h"
#include "screens/battle/hud/Duskmarch_BattleHudState.h"
#include "screens/battle/hud/Duskmarch_BattleHudWindowState.h"
#include "screens/battle/hud/Duskmarch_Battle_Hud.h"
#include "screens/battle/hud/Duskmarch_Battle_HudWindow.h"
#include "screens/battle/Duskmarch_Battle_Input.h"
#include "screens/battle/Duskmarch_Battle_Log.h"
#include "screens/kit/Duskmarch_SharedSprites.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/kit/panels/Duskmarch_PersIcon.h"
#include "tests/screens/battle/BattleArenaTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {


// The acting personage's portrait at the top left lies over the queue's first
// tile. Whatever the queue drew last (a tile's additive highlight among it),
// the portrait covers what is under it: the same pixels with the queue as it
// stands, with only the first tile, and with no tile under it.
TEST_F(BattleArenaScreenTest, TheActorsPortraitCoversTheQueueUnderIt)
{
    ASSERT_TRUE(OpenArenaBattle("melee.ini", 1));
    LoadIconSprites(); // the tiles' hover highlight, as the game loads it
    ASSERT_TRUE(WaitForPlayersTurn(200)) << "the player's first turn";
    Advance(1000); // the queue's tiles slide into place
    WaitFrames(2);
    ASSERT_TRUE(BattleHudState.PersonagePanels[1].Shows);
    ASSERT_FALSE(BattleHudState.InitiativeQueue.empty());
    ASSERT_LT(BattleHudState.InitiativeQueue[0].Y, 126) << "the first tile stands under the portrait";

    // The portrait's inside, the frame's edge left out.
    const auto portrait = [this] {
        std::vector<uint32_t> pixels;
        for (int32_t y = TestScreen.Y(16); y < TestScreen.Y(116); ++y)
            for (int32_t x = TestScreen.X(16); x < TestScreen.X(136); ++x)
                pixels.push_back(Pixel(x, y));
        return pixels;
    };
    const auto differing = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        int32_t count = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            for (int shift : {0, 8, 16})
                if (std::abs(static_cast<int32_t>((a[i] >> shift) & 0xFF) - static_cast<int32_t>((b[i] >> shift) & 0xFF)) > 2) {
                    ++count;
                    break;
                }
        return count;
    };
    const std::vector<uint32_t> asItStands = portrait();

    // Only the first tile, with no highlight after its hover frame: the last
    // sprite before the portrait is the additive one.
    for (size_t i = 1; i < BattleHudState.InitiativeQueue.size(); ++i)
        BattleHudState.InitiativeQueue[i].Visible = false;
    std::memset(BattleHudState.QueueTileFlags, 0, sizeof BattleHudState.QueueTileFlags);
    WaitFrames(2);
    const std::vector<uint32_t> firstTileOnly = portrait();

    BattleHudState.InitiativeQueue[0].Visible = false;
    WaitFrames(2);
    const std::vector<uint32_t> noTile = portrait();

    EXPECT_EQ(differing(firstTileOnly, noTile), 0) << "the first tile shows through the portrait";
    EXPECT_EQ(differing(asItStands, noTile), 0) << "the queue shows through the portrait";
}

TEST_F(BattleArenaScreenTest, ThePlayersTurnOverTheArenaWithTheForecastAndAnOrderByClick)
{
    ASSERT_TRUE(OpenArenaBattle("melee.ini", 1));
    ASSERT_TRUE(WaitForPlayersTurn(200)) << "the player's first turn";
    Advance(1000); // the queue's tiles slide into place
    WaitFrames(2);
    const int32_t actor = BattleTurnDriverState.Turn.SelectedSlot;
    ASSERT_EQ(BattleTurnDriverState.Turn.SelectedSide, 1);
    EXPECT_TRUE(BattleHudState.PersonagePanels[1].Shows);
    EXPECT_EQ(BattleHudState.ActionSlots[0].Kind, SlotWait);

    // The cursor on one of the player's own: both panels, no forecast.
    int32_t x = 0, y = 0;
    const int32_t ally = actor == 1 ? 2 : 1;
    ASSERT_TRUE(PersonageOnScreen(1, ally, x, y));
    Move(x, y);
    WaitFrames(3);
    EXPECT_EQ(BattleHudState.HighlightedPersonage.Side, 1);
    EXPECT_EQ(BattleHudState.HighlightedPersonage.Slot, ally);
    EXPECT_TRUE(BattleHudState.PersonagePanels[2].Shows);
    EXPECT_EQ(BattleHudState.PersonagePanels[2].Slot, ally);
    Shot("battle_hud_fixture");

    // The pointer on the wait slot: its hint beside the slot.
    const TGUI_Object* waitSlot = Control(*Battle_Window, "action_slot_0");
    ASSERT_NE(waitSlot, nullptr);
    Move(waitSlot->X + waitSlot->Width / 2, waitSlot->Y + waitSlot->Height / 2);
    WaitFrames(2);
    Advance(1500);
    WaitFrames(2);
    EXPECT_EQ(MainHint().State, HintShown) << "the wait slot's hint";
    EXPECT_LT(std::abs(MainHint().X - waitSlot->X), 200);
    EXPECT_GT(FramedBelow(MainHint()), (MainHint().Width - 16) / 2) << "the wait slot's hint is drawn";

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
    ASSERT_TRUE(BattleInputState.CursorHasTarget);
    EXPECT_EQ(BattleInputState.CursorTarget.Side, 2);
    EXPECT_EQ(BattleInputState.CursorTarget.Slot, enemy);
    EXPECT_EQ(BattleHudState.HighlightedPersonage.Side, 2);
    EXPECT_EQ(BattleHudState.PersonagePanels[2].Slot, enemy);
    T3D_SceneMesh* arrow = ArenaScene()->GetMesh(DirectionArrow);
    ASSERT_NE(arrow, nullptr);
    if (BattleInputState.CursorTarget.Melee) {
        EXPECT_EQ(arrow->Visible, 1) << "a melee actor strikes from the approach cell";
    }
    EXPECT_EQ(MainHint().State, HintShown) << "the forecast";
    // The hint's golden frame runs along its lower edge, beside the cursor.
    const THint& hint = MainHint();
    EXPECT_LT(std::abs(hint.X - x), 120);
    EXPECT_LT(std::abs(hint.Y - y), 120);
    EXPECT_GT(FramedBelow(hint), (hint.Width - 16) / 2) << "the forecast's frame";
    Shot("battle_forecast_fixture");

    // Onto a control: the field's target, its highlight and the forecast go.
    const TGUI_Object* toggle = Control(*Battle_Window, "log_toggle");
    ASSERT_NE(toggle, nullptr);
    Move(toggle->X + toggle->Width / 2, toggle->Y + toggle->Height / 2);
    WaitFrames(2);
    EXPECT_FALSE(BattleInputState.CursorHasTarget);
    EXPECT_NE(MainHint().State, HintShown) << "no forecast over the log's button";
    EXPECT_EQ(BattleHudState.HighlightedPersonage.Side, 0);

    // The log opened over the field.
    ClickControl(*Battle_Window, "log_toggle");
    EXPECT_EQ(BattleHudWindowState.LogTop, GUIVirtualSize.Height - 335);
    Move(x, y);
    WaitFrames(2);
    Shot("battle_log_fixture");
    ClickControl(*Battle_Window, "log_toggle");
    EXPECT_EQ(BattleHudWindowState.LogTop, GUIVirtualSize.Height - 45);

    // A click on the enemy gives the order: the actor acts on it.
    Move(x, y);
    WaitFrames(2);
    ASSERT_EQ(BattleTurnDriverState.Turn.State, TBattleTurnState::AwaitOrder);
    ClickAt(x, y);
    EXPECT_NE(BattleTurnDriverState.Turn.State, TBattleTurnState::AwaitOrder) << "the order is given";
    EXPECT_EQ(int32_t{BattleDecision.TargetSide}, 2);
    EXPECT_EQ(int32_t{BattleDecision.TargetSlot}, enemy);
}

// Orders given as a player gives them, through the real window's controls
// and picking: a spell slot and a click on its target, the wait slot, and a
// click on an enemy; each order is the decision the turn driver performs.
// The orders are rules: drawn on the small screen.
class BattleArenaOrdersTest : public BattleArenaScreenTest {
protected:
    BattleArenaOrdersTest() : BattleArenaScreenTest(SmallScreen) {}
};

TEST_F(BattleArenaOrdersTest, OrdersByClicksBecomeTheDriversDecisions)
{
    ASSERT_TRUE(OpenArenaBattle("casters.ini", 1));
    bool spell = false, waited = false, struck = false;
    std::vector<TBattleDecision> given, performed;
    for (int32_t turn = 0; turn < 12 && !(spell && waited && struck); ++turn) {
        ASSERT_TRUE(WaitForPlayersTurn(300)) << "turn " << turn;
        Advance(1000);
        WaitFrames(1);
        TBattle& b = *CurrentBattle;
        const int32_t actor = BattleTurnDriverState.Turn.SelectedSlot;
        bool ordered = false;
        // A caster with a spell slot: the slot, then a personage it marks.
        int32_t spellSlot = -1;
        for (int32_t i = 0; i < ActionSlotCount; ++i)
            if (BattleHudState.ActionSlots[static_cast<size_t>(i)].Kind == SlotSpell &&
                BattleHudState.ActionSlots[static_cast<size_t>(i)].Enabled)
                spellSlot = i;
        TBattleDecision order{};
        if (!spell && spellSlot >= 0) {
            ASSERT_FALSE(OrderBySlot(spellSlot, order)) << "a spell waits for its target";
            const int32_t chosen = BattleHudState.ActionSlots[static_cast<size_t>(spellSlot)].Value;
            EXPECT_EQ(int32_t{BattleDecision.SpellSlot}, chosen);
            for (int32_t side = 2; side >= 1 && !ordered; --side) {
                const int32_t target = ActionTarget(side);
                if (target > 0 && OrderOnPersonage(side, target, order)) {
                    ordered = spell = true;
                    EXPECT_EQ(int32_t{order.SpellSlot}, chosen);
                    EXPECT_EQ(int32_t{order.TargetSide}, side);
                    EXPECT_EQ(int32_t{order.TargetSlot}, target);
                }
            }
        }
        if (!ordered && !waited && BattleHudState.ActionSlots[0].Kind == SlotWait &&
            BattleHudState.ActionSlots[0].Enabled) {
            ordered = waited = OrderBySlot(0, order);
            EXPECT_EQ(int32_t{order.Mode}, mWait);
        }
        if (!ordered && b.Personage(1, actor).AttackMode != mSpell) {
            const int32_t enemy = ActionTarget(2);
            if (enemy > 0 && OrderOnPersonage(2, enemy, order)) {
                ordered = struck = true;
                EXPECT_EQ(int32_t{order.TargetSide}, 2);
                EXPECT_EQ(int32_t{order.TargetSlot}, enemy);
            }
        }
        if (ordered) {
            given.push_back(order);
            performed.push_back(order);
            EXPECT_EQ(int32_t{order.Side}, 1);
            EXPECT_EQ(int32_t{order.Slot}, actor);
        } else {
            performed.push_back(BattleDecision);
            BattleTurnDriverState.Turn.State =
                TBattleTurnState::Perform; // the engine's suggestion, as a player might leave it
        }
    }
    EXPECT_TRUE(spell) << "a spell slot and its target";
    EXPECT_TRUE(waited) << "the wait slot";
    EXPECT_TRUE(struck) << "a click on an enemy";
    EXPECT_GE(given.size(), 3u);

    // The rest of the battle on the same driver, without drawing, each of
    // the player's turns left to the suggestion; then the tool, fed every
    // decision the player's side took, plays the same battle to the byte.
    for (int32_t frame = 0; frame < 200000 && !BattleScreenFinished(*CurrentBattle); ++frame) {
        RunBattleTurn();
        if (BattleTurnDriverState.Turn.State == TBattleTurnState::AwaitOrder) {
            performed.push_back(BattleDecision);
            BattleTurnDriverState.Turn.State = TBattleTurnState::Perform;
        }
        Advance(40);
    }
    ASSERT_TRUE(BattleScreenFinished(*CurrentBattle));
    CurrentBattle->Finish(Sides[0], Sides[1]);
    char expected[16];
    std::snprintf(expected, sizeof expected, "crc %08X", static_cast<unsigned>(BattleSidesCrc(&Sides[0])));
    std::string lines;
    for (const TBattleDecision& d : performed)
        lines += DecisionToHex(d) + "\n";
    TTempFolder work;
    const std::string decisions = work.WriteFile("decisions.txt", lines);
    int status = 0;
    const std::string tool =
        RunProgram(DUSKMARCH_DMTOOL, "battle --file " + FixturePath("battle/casters.ini") +
                                         " --seeds 1-1 --mode player1 --decisions " + decisions, status);
    EXPECT_EQ(status, 0) << tool;
    EXPECT_NE(tool.find(expected), std::string::npos) << expected << " / " << tool;
}

} // namespace
