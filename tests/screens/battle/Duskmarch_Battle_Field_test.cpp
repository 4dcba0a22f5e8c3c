/*
 * Checks the battle field's pure helpers with plain numbers, without building a field. Pick ids
 * are encoded for cells and personages and must decode back to the same target, while stray values
 * must decode to nothing. The remaining tests fix the arrow's angles, the log's position and the
 * camera's wheel and drag arithmetic.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "screens/battle/field/Duskmarch_Battle_Field_Private.h"

TEST(BattleFieldPick, CellIdsDecodeBackToTheirCell)
{
    // An id is (row + 3) * 2048 + 3 * 32 + column - 1. Row -3 begins at column 2, giving 96 + 1 =
    // 97; row 0 begins at column 1, giving 6144 + 96 = 6240.
    EXPECT_EQ(CellPickId(-3, 0), 97);
    EXPECT_EQ(HexCellColumn(-3, 0), 2);
    EXPECT_EQ(CellPickId(0, 0), 6240);
    EXPECT_EQ(HexCellColumn(0, 0), 1);
    int32_t cells = 0;
    std::set<int32_t> ids;
    for (int32_t row = -3; row <= 3; ++row)
        for (int32_t k = 0; k < HexRowCells(row); ++k) {
            ++cells;
            const int32_t id = CellPickId(row, k);
            EXPECT_TRUE(ids.insert(id).second) << "id " << id << " is used twice";
            const TPickTarget t = DecodePick(static_cast<uint32_t>(id));
            EXPECT_EQ(t.Kind, TPickKind::Cell) << row << "," << k;
            EXPECT_EQ(t.Row, row);
            EXPECT_EQ(t.Column, HexCellColumn(row, k));
        }
    EXPECT_EQ(cells, HexFieldCells);
}

TEST(BattleFieldPick, PersonageIdsDecodeBackToTheirPersonage)
{
    // Here the id is sub-hex * 2048 + side * 32 + slot: 2 * 32 + 5 = 69. Sides are 1 and 2, so the
    // 3 in a cell's id keeps the two kinds apart.
    EXPECT_EQ(PersonagePickId(0, 2, 5), 69);
    EXPECT_EQ(PersonagePickId(17, 2, 5), 69 + 17 * 2048);
    for (int32_t side = 1; side <= 2; ++side)
        for (int32_t slot = 1; slot <= 15; ++slot)
            for (int32_t i = 0; i < PickSubHexes; ++i) {
                const TPickTarget t = DecodePick(static_cast<uint32_t>(PersonagePickId(i, side, slot)));
                ASSERT_EQ(t.Kind, TPickKind::Personage);
                EXPECT_EQ(t.Side, side);
                EXPECT_EQ(t.Slot, slot);
                EXPECT_EQ(t.SubHex, i);
            }
}

// Stands in for the count of slots on a side, so slot 4 is the last valid one.
int32_t FourOnEachSide(int32_t)
{
    return 4;
}

TEST(BattleFieldPick, StrayValuesAreNothing)
{
    const struct {
        uint32_t Id;
        const char* What;
    } cases[] = {
        {0, "the background"},
        {0x7FFFFFFF, "a value past 16 bits"},
        {0xFFFF, "side 63"},
        {1 * 32 + 0, "slot 0 of side 1"},
        {2 * 32 + 16, "slot 16 of side 2"},
        {4 * 32 + 1, "side 4"},
        {0 * 32 + 3, "side 0"},
        {static_cast<uint32_t>(18 * 2048 + 32 + 1), "sub-hex 18"},
        {3 * 32 + 0, "row -3 column 1 (not on the field)"},
        {static_cast<uint32_t>(7 * 2048 + 3 * 32 + 1), "row 4"},
        {static_cast<uint32_t>(3 * 2048 + 3 * 32 + 6), "row 0 column 7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodePick(c.Id).Kind, TPickKind::Nothing) << c.What;
    // A slot above the side's count is nothing as well.
    EXPECT_EQ(DecodePick(static_cast<uint32_t>(PersonagePickId(0, 1, 4)), FourOnEachSide).Kind, TPickKind::Personage);
    EXPECT_EQ(DecodePick(static_cast<uint32_t>(PersonagePickId(0, 1, 5)), FourOnEachSide).Kind, TPickKind::Nothing);
}

TEST(BattleFieldPick, ArrowAngleByDirection)
{
    // Entry 0 only fills the place, so that a direction is its own index. Directions 13 to 18
    // repeat the angles of 1 to 6.
    const int32_t degrees[19] = {0,    -30, 30,  90,  150, -150, -90, 0,   60, 120,
                                 180, -120, -60, -30, 30,  90,   150, -150, -90};
    for (int32_t d = 1; d <= 18; ++d)
        EXPECT_NEAR(DirectionArrowAngle(d), degrees[d] * M_PI / 180.0, 1e-5) << d;
    EXPECT_EQ(DirectionArrowAngle(0), 0.0f);
    EXPECT_EQ(DirectionArrowAngle(19), 0.0f);
}

TEST(BattleFieldPick, LogFoldAndOpenPositions)
{
    EXPECT_EQ(BattleLogTopFor(true, 1200), 865);
    EXPECT_EQ(BattleLogTopFor(false, 1200), 1155);
}

TEST(BattleCamera, WheelAndDrag)
{
    // Each wheel step counts as three zoom steps, with the sign kept.
    EXPECT_EQ(WheelZoomStep(-2), -6);
    TCameraDrag drag;
    float pitch = 0.5f, yaw = 1.0f;
    EXPECT_FALSE(drag.Move(10, 10, pitch, yaw)); // no drag yet
    drag.Begin(300, 200, pitch, yaw);
    EXPECT_FALSE(drag.Move(300, 200, pitch, yaw)); // not moved
    EXPECT_TRUE(drag.Move(150, 350, pitch, yaw));
    // x fell by 150 and y rose by 150, and each angle changed by 1.0, so 150 pixels make one
    // radian.
    EXPECT_FLOAT_EQ(pitch, 0.5f - 1.0f);
    EXPECT_FLOAT_EQ(yaw, 1.0f + 1.0f);
    // Angles follow the anchor, not the last move.
    EXPECT_TRUE(drag.Move(300, 200, pitch, yaw));
    // Back at the starting point the move still counts, because movement is judged against the
    // last position.
    EXPECT_FLOAT_EQ(pitch, 0.5f);
    drag.End();
    EXPECT_FALSE(drag.Move(0, 0, pitch, yaw));
}
