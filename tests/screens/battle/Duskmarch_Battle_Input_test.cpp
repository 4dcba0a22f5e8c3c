// The battle input on a fixture battle: what the cursor's two pick values
// designate (approach directions, movement limits, the pike's reach, stray
// values, a spell's empty cell), the order a click gives and the decisions
// of the action slots.
#include <gtest/gtest.h>

#include <cstring>

#include "battle/Battle.h"
#include "model/tables/BonusType.h"
#include "model/tables/Global.h"
#include "screens/battle/Duskmarch_BattleTurnDriverState.h"
#include "screens/battle/Duskmarch_Battle_Input_Private.h"
#include "screens/battle/hud/Duskmarch_BattleHudState.h"
#include "screens/front/Duskmarch_Loading.h"
#include "tests/screens/battle/BattleHudTestSupport.h"

namespace {

// What the cursor over the field orders: rules, drawn on the small screen.
class BattleInputTest : public BattleHudTest {
protected:
    BattleInputTest() : BattleHudTest(SmallScreen) {}

    // The field emptied but for the actor (side 1, slot 1) and its target
    // (side 2, slot 1); every cell reachable at cost 1.
    void Scene(THexCell actorCell, THexCell targetCell, int32_t targetSide = 2, int32_t targetSlot = 1)
    {
        TBattle& b = *CurrentBattle;
        // The actor's own bonuses, without what an earlier scene gave it.
        if (!KeptBonuses) {
            ActorBonuses = b.Personage(1, 1).BonusSet;
            KeptBonuses = true;
        }
        b.Personage(1, 1).BonusSet = ActorBonuses;
        b.Cells.fill(0);
        b.ActorSide = 0;
        Place(1, 1, actorCell);
        Place(targetSide, targetSlot, targetCell);
        b.PlayerMoveMap.fill(1);
        WriteCellMapInt(b.PlayerMoveMap, actorCell, 0);
        WriteCellMapInt(b.PlayerMoveMap, targetCell, MapOccupied);
        b.TargetMap.fill(0);
        D = TBattleDecision{};
        D.Side = 1;
        D.Slot = 1;
        b.Personage(1, 1).AttackMode = mFight;
    }
    void Place(int32_t side, int32_t slot, THexCell cell)
    {
        TPersonage& p = CurrentBattle->Personage(side, slot);
        p.FormationRow = cell.Row;
        p.FormationColumn = cell.Column;
        WriteCellMapInt(CurrentBattle->Cells, cell, side == 1 ? slot : -slot);
    }
    void GiveBonus(int32_t bonus) { CurrentBattle->Personage(1, 1).BonusSet.Include(bonus); }
    TBattleDecision D{};
    TBonusSet ActorBonuses{};
    bool KeptBonuses = false;
};

THexCell CellToward(THexCell from, int32_t direction)
{
    THexCell c;
    EXPECT_TRUE(StepHexCell(from.Row, from.Column, direction, c)) << direction;
    return c;
}

TEST_F(BattleInputTest, TheSubHexUnderTheCursorGivesTheApproach)
{
    ASSERT_TRUE(StartWithTables());
    Prepare("melee.ini", 1);
    const THexCell target{0, 3};
    for (const bool pike : {false, true}) {
        Scene(THexCell{0, 1}, target);
        if (pike)
            GiveBonus(bPike);
        for (int32_t i = 0; i < PickSubHexes; ++i) {
            TCursorTarget t;
            ASSERT_TRUE(ResolvePick(*CurrentBattle, D, 0, PersonagePickId(i, 2, 1), t)) << i;
            const int32_t expected = pike ? HexSectorDirectionFine[i] : HexSectorDirection[i];
            EXPECT_EQ(t.Direction, expected) << "sub-hex " << i << (pike ? " pike" : "");
            EXPECT_TRUE(t.Melee);
            EXPECT_EQ(t.Side, 2);
            EXPECT_EQ(t.Slot, 1);
            EXPECT_FLOAT_EQ(t.Angle, DirectionArrowAngle(expected));
            const THexCell from = CellToward(target, expected);
            EXPECT_EQ(t.Approach.Row, from.Row);
            EXPECT_EQ(t.Approach.Column, from.Column);
        }
    }
}

TEST_F(BattleInputTest, MovementLimitsAndFallBacks)
{
    ASSERT_TRUE(StartWithTables());
    Prepare("melee.ini", 1);
    const THexCell actor{0, 1}, target{0, 3};
    const int32_t sub = 0; // the plain table's direction 5, the pike table's 10
    ASSERT_EQ(HexSectorDirection[sub], 5);
    ASSERT_EQ(HexSectorDirectionFine[sub], 10);

    struct Row {
        const char* name;
        bool pike, levitation;
        int32_t costAtCursor; // the cost where the cursor's direction leads
        bool othersReachable; // the other directions
        bool direct;          // the personage under the cursor itself
        int32_t expected;     // the direction, 0 none: the target named with no approach
    };
    const Row rows[] = {
        {"within the walking limit", false, false, 666, true, false, 5},
        {"past the walking limit, others open, its ring: no approach", false, false, 667, true, false, 0},
        {"past the walking limit, others open, its figure: the nearest", false, false, 667, true, true, 6},
        {"past the limit, flying", false, true, 700, true, false, 5},
        {"past the flying limit, nothing else open", false, true, 778, false, false, 0},
        {"past the flying limit, nothing else open, its figure", false, true, 778, false, true, 0},
        {"past the limit, one other open", false, false, 667, false, false, -6},
        {"pike's far cell closed: the plain table", true, false, 667, true, false, 5},
    };
    for (const Row& r : rows) {
        Scene(actor, target);
        if (r.pike)
            GiveBonus(bPike);
        if (r.levitation)
            GiveBonus(bLevitation);
        TBattle& b = *CurrentBattle;
        if (!r.othersReachable)
            b.PlayerMoveMap.fill(900);
        WriteCellMapInt(b.PlayerMoveMap, actor, 0);
        WriteCellMapInt(b.PlayerMoveMap, CellToward(target, r.pike ? 10 : 5), r.costAtCursor);
        if (r.expected < 0) // only the cell of that direction stays open
            WriteCellMapInt(b.PlayerMoveMap, CellToward(target, -r.expected), 2);
        TCursorTarget t;
        const uint32_t ring = static_cast<uint32_t>(PersonagePickId(sub, 2, 1));
        // Whatever the approach, the personage under the cursor is the
        // target, a melee one.
        EXPECT_TRUE(ResolvePick(b, D, r.direct ? ring : 0, ring, t)) << r.name;
        EXPECT_EQ(t.Side, 2) << r.name;
        EXPECT_TRUE(t.Melee) << r.name;
        EXPECT_EQ(t.Direction, r.expected < 0 ? -r.expected : r.expected) << r.name;
        // With no approach a click gives no order, though the action map
        // holds one on its cell.
        b.TargetMap.fill(0);
        WriteCellMapByte(b.TargetMap, target, mFight);
        TBattleDecision d = D;
        EXPECT_EQ(GiveOrderAt(b, d, &t), r.expected != 0) << r.name;
        if (r.expected == 0) { // and leaves the decision as it was
            EXPECT_EQ(std::memcmp(&d, &D, sizeof d), 0) << r.name;
        }
    }

    // Picked directly with several approaches open: the one nearest the
    // actor, here the cell between them.
    Scene(actor, target);
    TBattle& b = *CurrentBattle;
    b.PlayerMoveMap.fill(900);
    WriteCellMapInt(b.PlayerMoveMap, actor, 0);
    WriteCellMapInt(b.PlayerMoveMap, CellToward(target, 3), 3);
    WriteCellMapInt(b.PlayerMoveMap, CellToward(target, 6), 1);
    TCursorTarget t;
    ASSERT_TRUE(ResolvePick(b, D, PersonagePickId(0, 2, 1), 0, t));
    EXPECT_EQ(t.Direction, 6);
    // Seen through another personage's ring, the ring's sub-hex is dropped.
    Place(2, 2, THexCell{-2, 3});
    ASSERT_TRUE(ResolvePick(b, D, PersonagePickId(0, 2, 1), PersonagePickId(4, 2, 2), t));
    EXPECT_EQ(t.Slot, 1);
    EXPECT_EQ(t.Direction, 6);
    // Standing next to the target, the actor strikes from where it is.
    Scene(actor, THexCell{0, 2});
    ASSERT_EQ(HexSectorDirection[3], 6);
    ASSERT_TRUE(ResolvePick(*CurrentBattle, D, 0, PersonagePickId(3, 2, 1), t));
    EXPECT_EQ(t.Direction, 6);
    EXPECT_EQ(t.Approach.Row, actor.Row);
    EXPECT_EQ(t.Approach.Column, actor.Column);
}

// The player's map keeps only the actor's shortest approaches: an enemy
// farther off than the nearest one has every side beyond the limit there,
// and a side of the near one that the actor could walk to but that lies
// farther than its nearest side is beyond the limit too. Pointed at, by
// figure or ring, each is still the target the panel names: the far one with
// no approach and no order, the near one struck from its nearest side.
TEST_F(BattleInputTest, EnemiesBeyondTheNearestApproachAreStillTargets)
{
    ASSERT_TRUE(StartWithTables());
    Prepare("melee.ini", 1);
    const THexCell actor{0, 1}, near{0, 3}, far{0, 5};
    Scene(actor, near);
    Place(2, 2, far);
    TBattle& b = *CurrentBattle;
    b.Personage(2, 2).Hits = std::max<int32_t>(b.Personage(2, 2).Hits, 1);
    // The rest of the company has fallen: only the two stand.
    for (int32_t k = 3; k <= b.Sides[2].PersonageCount; ++k)
        b.Personage(2, k).Hits = 0;
    TCellMapInt move;
    b.BuildMoveMap(1, 1, move);
    b.PlayerMoveMap = move;
    const int32_t approach = b.GetAttackApproach(1, 1, true, b.PlayerMoveMap);
    ASSERT_EQ(approach, 1) << "the near enemy is struck after one step";
    // The far side of the near enemy: walked to in 3 steps, beyond the limit
    // in the player's map.
    const THexCell beyond = CellToward(near, 3);
    ASSERT_LE(ReadCellMapInt(move, beyond), 666);
    ASSERT_EQ(ReadCellMapInt(b.PlayerMoveMap, beyond), MapFree);
    WriteCellMapByte(b.TargetMap, near, mFight);

    struct Row {
        const char* name;
        int32_t index, direct;
        int32_t slot;
        int32_t direction; // 0: no approach
    } rows[] = {
        {"the far enemy's figure", PersonagePickId(0, 2, 2), 0, 2, 0},
        {"the far enemy's ring", 0, PersonagePickId(0, 2, 2), 2, 0},
        {"the near enemy's far side, beyond the limit", 0, PersonagePickId(13, 2, 1), 1, 6},
        {"the near enemy's figure", PersonagePickId(0, 2, 1), 0, 1, 6},
    };
    ASSERT_EQ(HexSectorDirection[13], 3);
    for (const Row& r : rows) {
        TCursorTarget t;
        ASSERT_TRUE(ResolvePick(b, D, static_cast<uint32_t>(r.index), static_cast<uint32_t>(r.direct), t)) << r.name;
        EXPECT_EQ(t.Side, 2) << r.name;
        EXPECT_EQ(t.Slot, r.slot) << r.name;
        EXPECT_TRUE(t.Melee) << r.name;
        EXPECT_EQ(t.Direction, r.direction) << r.name;
        // A click gives an order only where the action map holds one.
        TBattleDecision d = D;
        EXPECT_EQ(GiveOrderAt(b, d, &t), r.slot == 1) << r.name;
    }
}

TEST_F(BattleInputTest, WhatIsNoTarget)
{
    ASSERT_TRUE(StartWithTables());
    Prepare("melee.ini", 1);
    Scene(THexCell{0, 1}, THexCell{0, 3});
    TBattle& b = *CurrentBattle;
    struct Row {
        const char* name;
        uint32_t index, direct;
        bool found;
    };
    const int32_t count2 = b.Sides[2].PersonageCount;
    b.Personage(2, 2).Hits = 0;
    const Row rows[] = {
        {"nothing", 0, 0, false},
        {"side 5", 5 * 32 + 1, 0, false},
        {"slot 0", 2 * 32, 0, false},
        {"past the side's count", static_cast<uint32_t>(2 * 32 + count2 + 1), 0, false},
        {"a dead personage", 2 * 32 + 2, 0, false},
        {"an empty cell in a melee turn", 0, static_cast<uint32_t>(CellPickId(1, 1)), false},
        {"a value past 16 bits", 0x10000u + 2 * 32 + 1, 0, false},
        {"an ally: a target, not a melee one", 1 * 32 + 3, 0, true},
    };
    for (const Row& r : rows) {
        TCursorTarget t;
        EXPECT_EQ(ResolvePick(b, D, r.index, r.direct, t), r.found) << r.name;
        EXPECT_FALSE(t.Melee) << r.name;
    }
}

TEST_F(BattleInputTest, ASpellWithACellTargetTakesAnEmptyCell)
{
    ASSERT_TRUE(StartWithTables());
    Prepare("casters.ini", 1);
    Scene(THexCell{0, 1}, THexCell{0, 3});
    TBattle& b = *CurrentBattle;
    TPersonage& caster = b.Personage(1, 1);
    caster.AttackMode = mSpell;
    caster.Spells[3].Spell = 1;
    const TSpell kept = SpellTable[1];
    SpellTable[1].Condition[2] = 11;
    const uint32_t cell = static_cast<uint32_t>(CellPickId(-1, 2)); // row -1, column 3
    TCursorTarget t;
    EXPECT_FALSE(ResolvePick(b, D, 0, cell, t)); // no spell chosen yet
    D.SpellSlot = 3;
    ASSERT_TRUE(ResolvePick(b, D, 0, cell, t));
    EXPECT_TRUE(t.CellOnly);
    EXPECT_EQ(t.Cell.Row, -1);
    EXPECT_EQ(t.Cell.Column, 3);

    // The order takes the cell when the action map allows it there.
    b.TargetMap.fill(0);
    WriteCellMapByte(b.TargetMap, THexCell{0, 3}, mEnemy);
    EXPECT_FALSE(GiveOrderAt(b, D, &t)); // not on this cell
    WriteCellMapByte(b.TargetMap, THexCell{-1, 3}, mEnemy);
    ASSERT_TRUE(GiveOrderAt(b, D, &t));
    EXPECT_EQ(int32_t{D.Mode}, mEnemy);
    EXPECT_EQ(int32_t{D.TargetSide}, 0);
    const THexCell move{D.MoveCell.Row, D.MoveCell.Column};
    EXPECT_EQ(move.Row, -1);
    EXPECT_EQ(move.Column, 3);
    SpellTable[1] = kept;
}

TEST_F(BattleInputTest, OrdersByClick)
{
    ASSERT_TRUE(StartWithTables());
    Prepare("melee.ini", 1);
    const THexCell actor{0, 1}, target{0, 2};
    Scene(actor, target);
    TBattle& b = *CurrentBattle;

    // Nothing anywhere on the action map: any click ends the turn.
    EXPECT_TRUE(GiveOrderAt(b, D, nullptr));
    // Something to do: an empty cell is ignored, and so is a target whose
    // cell the map does not allow.
    WriteCellMapByte(b.TargetMap, THexCell{2, 2}, mPoint);
    EXPECT_FALSE(GiveOrderAt(b, D, nullptr));
    TCursorTarget t;
    ASSERT_TRUE(ResolvePick(b, D, PersonagePickId(0, 2, 1), 0, t));
    EXPECT_FALSE(GiveOrderAt(b, D, &t));
    // A strike from where the actor stands.
    WriteCellMapByte(b.TargetMap, target, mFight);
    ASSERT_TRUE(GiveOrderAt(b, D, &t));
    EXPECT_EQ(int32_t{D.Mode}, mFight);
    EXPECT_EQ(int32_t{D.TargetSide}, 2);
    EXPECT_EQ(int32_t{D.TargetSlot}, 1);
    EXPECT_EQ(b.SlotState(1, 1).Target, -1);

    // Through the window's calls: the picks under the cursor and the turn
    // state.
    const uint32_t index = static_cast<uint32_t>(PersonagePickId(0, 2, 1));
    BattleDecision = TBattleDecision{};
    BattleDecision.Side = 1;
    BattleDecision.Slot = 1;
    BattleTurnDriverState.Turn.State = TBattleTurnState::ChooseActor;
    EXPECT_FALSE(ResolveCursorPick(index, 0)); // only in the player's turn
    EXPECT_FALSE(BattleCursorHasTarget());
    BattleTurnDriverState.Turn.State = TBattleTurnState::AwaitOrder;
    EXPECT_TRUE(ResolveCursorPick(index, 0));
    EXPECT_TRUE(BattleCursorHasTarget());
    GiveOrder();
    EXPECT_EQ(BattleTurnDriverState.Turn.State, TBattleTurnState::Perform);
    EXPECT_EQ(int32_t{BattleDecision.Mode}, mFight);
}

TEST_F(BattleInputTest, ActionSlotDecisions)
{
    ASSERT_TRUE(StartWithTables());
    Prepare("casters.ini", 1);
    Scene(THexCell{0, 1}, THexCell{0, 3});
    TBattle& b = *CurrentBattle;
    b.Personage(1, 1).AttackMode = mSpell;
    b.Personage(1, 1).Spells[2].Spell = 1;
    struct Row {
        uint8_t kind;
        int32_t value;
        bool ordered;
        uint8_t mode;
        uint8_t telemetry;
    };
    const Row rows[] = {
        {SlotWait, 0, true, mWait, 52},   {SlotRetreat, 0, true, mRetreat, 52}, {SlotAbility, 4, true, mAction, 30},
        {SlotItem, 2, true, mPotion, 29}, {SlotSpell, 2, false, mFight, 28},
    };
    for (const Row& r : rows) {
        D = TBattleDecision{};
        D.Side = 1;
        D.Slot = 1;
        D.Mode = mFight;
        D.TargetSide = 2;
        D.TargetSlot = 1;
        D.MoveCell = THexCell{0, 3};
        D.SecondCell = THexCell{-1, 1};
        EXPECT_EQ(ChooseActionSlot(b, D, r.kind, r.value), r.ordered) << int(r.kind);
        EXPECT_EQ(int32_t{D.Mode}, r.mode) << int(r.kind);
        EXPECT_EQ(ActionSlotTelemetryKind(r.kind), r.telemetry);
        const THexCell move{D.MoveCell.Row, D.MoveCell.Column};
        switch (r.kind) {
        case SlotWait:
        case SlotAbility:
            EXPECT_EQ(int32_t{D.TargetSide}, 0);
            EXPECT_EQ(move.Column, 0);
            break;
        case SlotRetreat:
            EXPECT_EQ(move.Row, -1);
            EXPECT_EQ(move.Column, 1);
            break;
        case SlotSpell:
            EXPECT_EQ(int32_t{D.SpellSlot}, 2);
            EXPECT_EQ(BattleHudState.LastSpellChoice[1][1], 2);
            break;
        default:
            break;
        }
    }
    EXPECT_EQ(int32_t{D.AbilityIndex}, 0);
}

} // namespace
