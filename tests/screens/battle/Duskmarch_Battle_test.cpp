// The battle window's pure rules: the ambient loop by arena and time of day,
// the idle behaviour of standing models, and where a battle position lies
// in the arena.
#include "screens/battle/Duskmarch_Battle_Private.h"

#include <gtest/gtest.h>

#include "battle/rules/Battle_Field.h"
#include "screens/battle/field/Duskmarch_Battle_Field_Private.h"

namespace {

TEST(BattleAmbientTest, EntryByArenaAndDay)
{
    const struct {
        const char* Arena;
        int32_t Day, Night;
    } rows[] = {
        {"Plain", 86, 87}, {"PlainVillage", 86, 87}, {"PlainWild", 86, 87}, {"Castle", 80, 81},
        {"Tower", 93, 94}, {"Ruins", 89, 90},        {"Forest", 82, 83},    {"PineForest", 82, 83},
        {"Swamp", 91, 92}, {"Lake", 84, 85},         {"Tent", 0, 0},        {"", 0, 0},
        {"plain", 0, 0}, // names are compared as written
    };
    for (const auto& row : rows) {
        EXPECT_EQ(BattleAmbientOf(row.Arena, true), row.Day) << row.Arena;
        EXPECT_EQ(BattleAmbientOf(row.Arena, false), row.Night) << row.Arena;
    }
}


TPersRenderAnimationData IdleModel(int32_t current, int32_t start, int32_t length)
{
    TPersRenderAnimationData m;
    m.StandClip = 0;
    m.IdleClip = 1;
    m.DeathClip = 2;
    for (int32_t i = 0; i < 4; i++)
        m.Anims.Anims.push_back(TAnimData{"clip", i, length, start, start + length});
    m.Anims.Current = current;
    return m;
}

TEST(BattleIdleTest, StandThenIdleThenStandAgainButTheDeadStayDown)
{
    const struct {
        const char* Case;
        int32_t Current, Start, Length, Now, Wait;
        TIdleStep Step;
    } rows[] = {
        {"standing, not long enough", 0, 1000, 800, 3500, 2500, TIdleStep::Keep},
        {"standing, just past the wait", 0, 1000, 800, 3501, 2500, TIdleStep::StartIdle},
        {"idle playing", 1, 1000, 800, 1500, 2500, TIdleStep::Keep},
        {"idle ended", 1, 1000, 800, 1800, 2500, TIdleStep::StartStand},
        {"a strike ended", 3, 1000, 500, 1600, 2500, TIdleStep::StartStand},
        {"dead for long", 2, 1000, 500, 90000, 2500, TIdleStep::Keep},
        {"no clip", -1, 0, 0, 90000, 2500, TIdleStep::Keep},
    };
    for (const auto& row : rows)
        EXPECT_EQ(IdleAnimationStep(IdleModel(row.Current, row.Start, row.Length), row.Now, row.Wait), row.Step)
            << row.Case;
    // A model without an idle clip keeps standing.
    TPersRenderAnimationData still = IdleModel(0, 0, 800);
    still.IdleClip = -1;
    EXPECT_EQ(IdleAnimationStep(still, 100000, 2500), TIdleStep::Keep);
}

// The field's cells lie on the arena's battlefield: the battle's x runs
// along the arena's z, one unit back, and the middle row stays on z = 0.
TEST(BattleFieldPlaceTest, CellsTurnIntoTheArenaFrame)
{
    TVec3 cell;
    GetHexCellPosition(0, 3, cell);
    const TVec3 at = ArenaPointOfBattle(cell.x, 0, cell.z);
    EXPECT_FLOAT_EQ(at.x, cell.z);
    EXPECT_FLOAT_EQ(at.z, cell.x - 1.0f);
    EXPECT_FLOAT_EQ(at.x, 0.0f);
    // The two sides' home columns lie on either side of the middle.
    TVec3 left, right;
    GetHexCellPosition(0, 1, left);
    GetHexCellPosition(0, 6, right);
    EXPECT_LT(ArenaPointOfBattle(left.x, 0, left.z).z, 0.0f);
    EXPECT_GT(ArenaPointOfBattle(right.x, 0, right.z).z, 0.0f);
}

} // namespace
