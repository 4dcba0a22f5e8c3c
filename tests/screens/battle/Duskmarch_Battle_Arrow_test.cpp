// The direction arrow: the field's builder adds it hidden, the cursor on an
// enemy of a melee actor shows it on the approach cell pointing at the
// target, and anything else hides it again.
#include <gtest/gtest.h>

#include <cmath>

#include "battle/Battle.h"
#include "battle/rules/Battle_Field.h"
#include "engine/QX9_Math.h"
#include "render/QX9_Render_SceneMeshes.h"
#include "render/QX9_Render_Scenes.h"
#include "scenes/arena/Arena_Personages.h"
#include "scenes/arena/Arena_Scene.h"
#include "screens/battle/Duskmarch_BattleInputState.h"
#include "screens/battle/Duskmarch_BattleTurnDriverState.h"
#include "screens/front/Duskmarch_GameWiring.h"
#include "screens/battle/field/Duskmarch_BattleFieldState.h"
#include "screens/battle/field/Duskmarch_Battle_Field_Private.h"
#include "screens/battle/field/Duskmarch_Battle_FieldHooks_Private.h"
#include "screens/battle/Duskmarch_Battle_Input_Private.h"
#include "screens/battle/hud/Duskmarch_BattleHudState.h"
#include "screens/battle/hud/Duskmarch_Battle_Hud.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/kit/Duskmarch_SharedSprites.h"
#include "tests/screens/battle/BattleHudTestSupport.h"

namespace {

// Where a point lands through an instance's world matrix.
TVec3 ArrowTestThrough(const T3D_SceneMesh& mesh, const TVec3& p)
{
    TVec3 out;
    Vec3TransformCoord(p, *mesh.World, out);
    return out;
}

// For every direction the arrow, turned as the field turns it and standing
// on the approach cell, points from that cell at the target's cell in the
// arena's frame.
TEST(BattleArrowTurn, PointsFromTheApproachCellAtTheTarget)
{
    const THexCell targets[] = {{0, 3}, {1, 3}, {-1, 3}};
    for (const THexCell target : targets)
        for (int32_t d = 1; d <= 18; ++d) {
            THexCell from;
            if (!StepHexCell(target.Row, target.Column, d, from))
                continue;
            TVec3 a, b;
            GetHexCellPosition(from.Row, from.Column, a);
            GetHexCellPosition(target.Row, target.Column, b);
            const TVec3 at = ArenaPointOfBattle(a.x, 0, a.z), to = ArenaPointOfBattle(b.x, 0, b.z);
            TMatrix4 turn;
            MatrixRotationY(turn, DirectionArrowTurn(DirectionArrowAngle(d)));
            TVec3 tip;
            Vec3TransformCoord(TVec3{1, 0, 0}, turn, tip);
            const float wx = to.x - at.x, wz = to.z - at.z;
            const float cosine = (tip.x * wx + tip.z * wz) / std::sqrt(wx * wx + wz * wz);
            EXPECT_GT(cosine, 0.999f) << "direction " << d << " from row " << target.Row;
        }
}

// The direction arrow follows the cursor's target: rules, drawn on the
// small screen.
class BattleArrowTest : public BattleHudTest {
protected:
    BattleArrowTest() : BattleHudTest(SmallScreen) {}

    void TearDown() override
    {
        ClearArenaScene();
        BattleFieldState.HexCells.clear();
        BattleViews(1).clear();
        BattleViews(2).clear();
        BattleModels(1).clear();
        BattleModels(2).clear();
        DirectionArrow = -1;
        BattleHudTest::TearDown();
    }
    // The direction pass's value under the cursor (the personage pass reads
    // nothing).
    uint32_t UnderCursor = 0;
    bool ResolveUnderCursor() { return ResolveCursorPick(0, UnderCursor); }
    // Moves the actor (side 1, slot 1) and one enemy onto an empty field,
    // every other cell open at cost 1, and the cursor over a sub-hex of the
    // enemy.
    void Scene(THexCell actorCell, THexCell targetCell, int32_t subHex)
    {
        TBattle& b = *CurrentBattle;
        b.Cells.fill(0);
        b.ActorSide = 0;
        for (const auto& [side, cell] : {std::pair{1, actorCell}, std::pair{2, targetCell}}) {
            TPersonage& p = b.Personage(side, 1);
            p.FormationRow = cell.Row;
            p.FormationColumn = cell.Column;
            WriteCellMapInt(b.Cells, cell, side == 1 ? 1 : -1);
        }
        b.PlayerMoveMap.fill(1);
        WriteCellMapInt(b.PlayerMoveMap, actorCell, 0);
        WriteCellMapInt(b.PlayerMoveMap, targetCell, MapOccupied);
        b.TargetMap.fill(0);
        b.Personage(1, 1).AttackMode = mFight;
        BattleDecision = TBattleDecision{};
        BattleDecision.Side = 1;
        BattleDecision.Slot = 1;
        BattleTurnDriverState.Turn.State = TBattleTurnState::AwaitOrder;
        UnderCursor = static_cast<uint32_t>(PersonagePickId(subHex, 2, 1));
    }
};

TEST_F(BattleArrowTest, TheCursorOnAnEnemyShowsTheArrowOnTheApproachCell)
{
    ASSERT_TRUE(StartWithTables());
    T3D_Scene* scene = ArenaScene();
    ASSERT_NE(scene, nullptr);
    LoadSharedMeshes();
    Prepare("melee.ini", 1);
    BuildBattleField(0);
    ASSERT_GE(DirectionArrow, 0);
    T3D_SceneMesh* arrow = scene->GetMesh(DirectionArrow);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(scene->FindMesh("Direction_Arrow"), arrow);
    EXPECT_EQ(arrow->Visible, 0) << "hidden until the cursor rests on an enemy";
    EXPECT_EQ(arrow->SortPriority, 4);
    EXPECT_EQ(arrow->GroupBits, 73u);

    const THexCell target{0, 3};
    for (int32_t subHex : {0, 2, 4}) {
        Scene(THexCell{0, 1}, target, subHex);
        ASSERT_TRUE(ResolveUnderCursor());
        ShowCursorTarget();
        ASSERT_TRUE(BattleInputState.CursorTarget.Melee);
        EXPECT_EQ(arrow->Visible, 1) << "sub-hex " << subHex;
        // It stands on the approach cell and its tip points at the target.
        TVec3 a, b;
        GetHexCellPosition(BattleInputState.CursorTarget.Approach.Row, BattleInputState.CursorTarget.Approach.Column,
                           a);
        GetHexCellPosition(target.Row, target.Column, b);
        const TVec3 cell = ArenaPointOfBattle(a.x, 0, a.z), to = ArenaPointOfBattle(b.x, 0, b.z);
        const TVec3 foot = ArrowTestThrough(*arrow, TVec3{0, 0, 0});
        const TVec3 tip = ArrowTestThrough(*arrow, TVec3{1, 0, 0});
        EXPECT_NEAR(foot.x, cell.x, 1e-3f);
        EXPECT_NEAR(foot.z, cell.z, 1e-3f);
        const float before = std::hypot(to.x - foot.x, to.z - foot.z);
        const float after = std::hypot(to.x - tip.x, to.z - tip.z);
        EXPECT_NEAR(before - after, 1.0f, 1e-3f) << "the tip heads straight for the target";
    }

    // A personage of the actor's own side: no melee target, no arrow.
    UnderCursor = static_cast<uint32_t>(PersonagePickId(0, 1, 2));
    CurrentBattle->Personage(1, 2).Hits = std::max<int32_t>(CurrentBattle->Personage(1, 2).Hits, 1);
    ASSERT_TRUE(ResolveUnderCursor());
    ShowCursorTarget();
    EXPECT_EQ(arrow->Visible, 0) << "an ally";

    // Nothing under the cursor hides it too.
    Scene(THexCell{0, 1}, target, 0);
    ASSERT_TRUE(ResolveUnderCursor());
    ShowCursorTarget();
    ASSERT_EQ(arrow->Visible, 1);
    UnderCursor = 0;
    EXPECT_FALSE(ResolveUnderCursor());
    ShowCursorTarget();
    EXPECT_EQ(arrow->Visible, 0) << "nothing under the cursor";

    // The ring's side out of reach and several others open: the enemy is
    // still the one under the cursor, named in the panel, but with no side
    // to strike from there is no arrow and no forecast.
    Scene(THexCell{0, 1}, target, 0);
    THexCell pointed;
    ASSERT_TRUE(StepHexCell(target.Row, target.Column, HexSectorDirection[0], pointed));
    WriteCellMapInt(CurrentBattle->PlayerMoveMap, pointed, MapFree);
    WriteCellMapByte(CurrentBattle->TargetMap, target, mFight);
    ASSERT_TRUE(ResolveUnderCursor());
    ShowCursorTarget();
    EXPECT_EQ(BattleInputState.CursorTarget.Direction, 0);
    EXPECT_EQ(arrow->Visible, 0) << "no approach";
    EXPECT_TRUE(BattleHudState.PersonagePanels[2].Shows);
    EXPECT_EQ(BattleHudState.PersonagePanels[2].Side, 2);
    EXPECT_EQ(BattleHudState.PersonagePanels[2].Slot, 1);
    EXPECT_NE(MainHint().State, HintShown) << "no forecast without a strike";

    // A ranged actor on the same enemy: no arrow.
    Scene(THexCell{0, 1}, target, 0);
    CurrentBattle->Personage(1, 1).AttackMode = mShoot;
    ASSERT_TRUE(ResolveUnderCursor());
    ShowCursorTarget();
    EXPECT_EQ(arrow->Visible, 0) << "a shooter";
}

} // namespace
