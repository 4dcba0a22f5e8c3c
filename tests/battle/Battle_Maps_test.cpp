// Movement maps, approach maps, the click decision and the occupancy tests.
#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <vector>

#include "battle/Battle.h"
#include "engine/QX9_System.h"
#include "tests/battle/BattleTestSupport.h"

namespace {

int32_t At(const TCellMapInt& map, int32_t row, int32_t column)
{
    return ReadCellMapInt(map, {row, column});
}

// Counts the cells a search has numbered. The boxed-in test expects 1 on a map that also holds
// occupied and off-field cells, so those marks must not lie below MapFree.
int CountBelowFree(const TCellMapInt& map)
{
    int count = 0;
    for (int32_t v : map)
        count += v < MapFree;
    return count;
}

// Surrounds (row, column) with personages of side 1 numbered from `first`.
void Surround(TBattleFixture& f, int32_t row, int32_t column, int32_t first)
{
    // `first` goes up only when the step gives a cell, so the numbers follow the directions
    // without gaps. Round (0, 3) with first = 2, direction 3 gets number 2 + 3 - 1 = 4, which the
    // boxed-in test relies on when it swaps that personage for an enemy.
    for (int32_t d = 1; d <= 6; ++d) {
        THexCell c;
        if (StepHexCell(row, column, d, c))
            f.Place(1, first++, c.Row, c.Column);
    }
}

// Now and then, by the game's generator, a pike, insanity, or the
// personage gone from the field.
void VaryAtRandom(TBattleFixture& f, int32_t side, int32_t k, TPersonage& p)
{
    // The three draws are made one after the other whatever their results, so each call takes the
    // same number of draws from the generator. Adding or reordering a draw changes every field
    // that follows for a given seed.
    if (RandomInt(3) == 0)
        p.BonusSet.Include(bPike);
    if (RandomInt(12) == 0)
        p.BonusSet.Include(eInsanity);
    if (RandomInt(10) == 0)
        f.Remove(side, k);
}

} // namespace

// Checks distances on a small field with known numbers: 0 at the personage's own cell, one more
// for each step, and marks for cells that cannot be entered.
TEST(BattleMapsTest, MoveMapCountsStepsAroundPersonages)
{
    TBattleFixture f;
    f.Place(1, 1, 0, 1);
    f.Place(2, 1, 0, 3);
    TCellMapInt map;
    f.Battle->BuildMoveMap(1, 1, map);
    EXPECT_EQ(At(map, 0, 1), 0);
    EXPECT_EQ(At(map, 0, 2), 1);
    EXPECT_EQ(At(map, 0, 3), MapOccupied);
    // The straight way along the row would take 3 steps; the enemy on (0, 3) makes it 4.
    EXPECT_EQ(At(map, 0, 4), 4); // around the enemy
    EXPECT_EQ(At(map, 3, 1), MapOff);
    EXPECT_EQ(At(map, -3, 4), 5);
    // A dead personage's cell is free.
    f.Battle->Personage(2, 1).Hits = 0;
    // The map is a snapshot, so it has to be built again after Hits changes. Zero Hits alone opens
    // the cell, without a call to Remove.
    f.Battle->BuildMoveMap(1, 1, map);
    EXPECT_EQ(At(map, 0, 3), 2);
    // The marks for free, occupied and off-field cells do not count as distances. The farthest
    // cells are 5 steps away, (0, 6) at the end of the row being one of them.
    EXPECT_EQ(MaxCellMapDistance(map), 5);
}

TEST(BattleMapsTest, BoxedInPersonageAndFreeingACell)
{
    TBattleFixture f;
    f.Place(1, 1, 0, 3);
    Surround(f, 0, 3, 2);
    // The personage on (0, 4) has to go before the enemy is put there, or the cell would be given
    // to two living personages.
    f.Remove(1, 4);
    f.Place(2, 1, 0, 4); // direction 3 is an enemy
    TCellMapInt map;
    f.Battle->BuildMoveMap(1, 1, map);
    // The one numbered cell is the personage's own, with distance 0, because friends and the enemy
    // block alike.
    EXPECT_EQ(CountBelowFree(map), 1);
    EXPECT_EQ(At(map, 0, 3), 0);
    EXPECT_EQ(MaxCellMapDistance(map), 0);

    // Freeing (0, 4) lets the search pass through the enemy standing there: the cell itself gets 1
    // and (0, 5) behind it gets 2. The other five neighbours keep their mark.
    f.Battle->BuildDistanceMapFreeing(1, 1, map, {0, 4});
    EXPECT_EQ(At(map, 0, 4), 1);
    EXPECT_EQ(At(map, 0, 5), 2);
    EXPECT_EQ(At(map, 0, 2), MapOccupied);
}

TEST(BattleMapsTest, SearchFromACellStopsAtTheStopCell)
{
    TBattleFixture f;
    TCellMapInt full, stopped;
    // The last two arguments are the stop cell and the start cell. A stop cell of {0, 0} stands
    // for none, since columns begin at 1, so this search runs over the whole field.
    f.Battle->BuildDistanceMap(0, 0, full, {0, 0}, {0, 1});
    EXPECT_EQ(At(full, 0, 1), 0);
    EXPECT_EQ(At(full, 0, 6), 5);
    // (-1, 1) is the last cell level 0 numbers (direction 4 comes last on
    // the field from (0, 1)), so the search ends after level 0.
    f.Battle->BuildDistanceMap(0, 0, stopped, {-1, 1}, {0, 1});
    EXPECT_EQ(At(stopped, -1, 1), 1);
    EXPECT_EQ(At(stopped, 0, 2), 1);
    // Cells two steps away keep MapFree, because level 1 is numbered but not searched from.
    EXPECT_EQ(At(stopped, 0, 3), MapFree);
    EXPECT_EQ(MaxCellMapDistance(stopped), 1);
}

// Every start and stop cell on a field with a few personages: the search
// numbers what a level-by-level scan of the whole grid numbers, and stops
// where it stops (after a level whose last numbered cell, in scan order of
// the level's cells and then by direction, is the stop cell).
TEST(BattleMapsTest, SearchMatchesALevelByLevelScan)
{
    TBattleFixture f;
    f.Place(1, 1, 0, 3);
    f.Place(1, 2, -1, 3);
    f.Place(2, 1, 1, 2);
    f.Place(2, 2, 2, 4);
    // The reference search. It finds the cells of a level by scanning the whole grid for that
    // number instead of keeping a list of them, which is slow but leaves little to get wrong. It
    // captures the fixture by reference and reads the occupancy at each call.
    auto scan = [&](THexCell stop, THexCell start) {
        TCellMapInt map;
        for (int i = 0; i < CellMapSize; ++i) {
            const THexCell c = CellMapCell(i);
            map[i] = IsHexCellOnField(c.Row, c.Column, 0) ? MapFree : MapOff;
        }
        for (int32_t s = 1; s <= 2; ++s)
            for (int32_t k = 1; k <= f.Battle->Sides[s].PersonageCount; ++k)
                if (f.Battle->Personage(s, k).Hits > 0)
                    WriteCellMapInt(map, f.Battle->PersonageCell(s, k), MapOccupied);
        // The start is written after the occupied marks, so a start on a taken cell or on a corner
        // still becomes 0 and the search leaves from there.
        WriteCellMapInt(map, start, 0);
        // The bound keeps level + 1 below MapFree, so a distance cannot be mistaken for a mark.
        for (int32_t level = 0; level < MapFree - 1; ++level) {
            // True at first, so a level that numbers nothing ends the search. Otherwise each newly
            // numbered cell overwrites it, and the last one decides.
            bool done = true;
            for (int i = 0; i < CellMapSize; ++i) {
                const THexCell c = CellMapCell(i);
                if (map[i] != level)
                    continue;
                for (int32_t d = 1; d <= 6; ++d) {
                    THexCell next;
                    if (StepHexCell(c.Row, c.Column, d, next) && ReadCellMapInt(map, next) == MapFree) {
                        // Writing into the grid while it is being scanned is harmless: the new
                        // cells hold level + 1 and are skipped until the next level.
                        WriteCellMapInt(map, next, level + 1);
                        // This is an assignment and not an "or": a stop cell numbered in the
                        // middle of a level does not end the search if another cell is numbered
                        // after it.
                        done = next.Row == stop.Row && next.Column == stop.Column;
                    }
                }
            }
            if (done)
                break;
        }
        return map;
    };
    int stoppedEarly = 0;
    // Pairs each start with no stop (b = -1) and then with each cell of the grid as the stop,
    // corners and taken cells included.
    for (int a = 0; a < CellMapSize; ++a)
        for (int b = -1; b < CellMapSize; ++b) {
            const THexCell start = CellMapCell(a);
            const THexCell stop = b < 0 ? THexCell{0, 0} : CellMapCell(b);
            TCellMapInt map;
            f.Battle->BuildDistanceMap(0, 0, map, stop, start);
            const TCellMapInt expected = scan(stop, start);
            ASSERT_EQ(map, expected) << "start " << start.Row << "," << start.Column << " stop " << stop.Row << ","
                                     << stop.Column;
            // Counts the stop cells that changed the map compared with a full search. Without this
            // count the test could pass with stops that have no effect.
            stoppedEarly += b >= 0 && map != scan(THexCell{0, 0}, start);
        }
    EXPECT_GT(stoppedEarly, 0) << "some stop cells end a search early";
}

// A numbered cell keeps its number while some neighbour holds one less; 0 needs no such link. The
// map is written by hand, so the fixture's battle serves only to call the method.
TEST(BattleMapsTest, PruneCutsWhatLostItsLink)
{
    TCellMapInt map;
    map.fill(MapFree);
    WriteCellMapInt(map, {0, 1}, 0);
    WriteCellMapInt(map, {0, 2}, 1);
    WriteCellMapInt(map, {0, 3}, 2);
    WriteCellMapInt(map, {0, 4}, 3);
    WriteCellMapInt(map, {0, 6}, 2); // no neighbour numbered 1
    TBattleFixture f;
    f.Battle->PruneUnlinkedCells(map);
    EXPECT_EQ(At(map, 0, 4), 3);
    EXPECT_EQ(At(map, 0, 6), MapFree);
    // With the 1 gone, the 2 on (0, 3) has no link and is freed, and the 3 on (0, 4) then loses
    // its own. The cut must therefore run on until nothing more falls.
    WriteCellMapInt(map, {0, 2}, MapFree);
    f.Battle->PruneUnlinkedCells(map);
    EXPECT_EQ(At(map, 0, 3), MapFree);
    EXPECT_EQ(At(map, 0, 4), MapFree);
    EXPECT_EQ(At(map, 0, 1), 0);

    // Distances past the grid's size cascade the same way.
    map.fill(MapFree);
    WriteCellMapInt(map, {0, 1}, 0);
    // 70 would need a neighbour holding 69, but (0, 1) holds 0, so 70 falls and 71 falls after it.
    WriteCellMapInt(map, {0, 2}, 70);
    WriteCellMapInt(map, {0, 3}, 71);
    f.Battle->PruneUnlinkedCells(map);
    EXPECT_EQ(At(map, 0, 2), MapFree);
    EXPECT_EQ(At(map, 0, 3), MapFree);
    EXPECT_EQ(At(map, 0, 1), 0);
}

TEST(BattleMapsTest, ApproachWithoutEnemies)
{
    TBattleFixture f;
    f.Place(1, 1, -2, 3, mFight);
    f.Place(2, 1, 2, 3, mFight);
    // Side 2 keeps no living personage, so there is nobody to approach.
    f.Remove(2, 1);
    TCellMapInt map;
    f.Battle->BuildMoveMap(1, 1, map);
    const TCellMapInt before = map;
    // Side 1's personage is a fighter, whose map is normally cut. With no approach found the map
    // must stay as it was, both here and with the cut forced below.
    EXPECT_EQ(f.Battle->GetAttackApproach(1, 1, false, map), NoApproach);
    EXPECT_EQ(map, before);
    EXPECT_EQ(f.Battle->GetAttackApproach(1, 1, true, map), NoApproach);
    EXPECT_EQ(map, before);
}

TEST(BattleMapsTest, ApproachCutsAFightersMapOnly)
{
    TBattleFixture f;
    f.Place(1, 1, -2, 3, mShoot);
    f.Place(2, 1, 1, 3, mFight);
    TCellMapInt map;
    f.Battle->BuildMoveMap(1, 1, map);
    const TCellMapInt before = map;
    // A shooter gets the approach distance like anyone else, but its map is left alone because the
    // cut is not forced.
    const int32_t result = f.Battle->GetAttackApproach(1, 1, false, map);
    EXPECT_EQ(result, 2); // (0, 3) and (0, 4) touch the enemy
    EXPECT_EQ(map, before);

    // Only the mode changes. The map can be used again because the call before left it uncut.
    f.Battle->Personage(1, 1).AttackMode = mFight;
    EXPECT_EQ(f.Battle->GetAttackApproach(1, 1, false, map), 2);
    // After the cut, a cell at distance 2 must touch the enemy, 0 and 1 may stay as the way there,
    // and the rest must hold marks of MapFree or more.
    for (int32_t row = -3; row <= 3; ++row)
        for (int32_t column = 1; column <= 6; ++column) {
            const int32_t v = At(map, row, column);
            if (v == 2) {
                EXPECT_EQ(GetHexDistance({row, column}, {1, 3}), 1) << row << "," << column;
            } else if (v != 0 && v != 1) {
                EXPECT_GE(v, MapFree) << row << "," << column;
            }
        }
    EXPECT_EQ(At(map, 0, 3), 2);
    EXPECT_EQ(At(map, 0, 4), 2);
    EXPECT_EQ(At(map, -1, 3), 1);
    EXPECT_EQ(At(map, 0, 2), MapFree); // two steps away, but no enemy next to it
}

// A pike strikes over one cell between. From (-1, 3), one step away, the enemy on (1, 3) is two
// cells off, so the approach is 1 where a fighter without a pike needs 2.
TEST(BattleMapsTest, PikeReachesTwoCells)
{
    TBattleFixture f;
    TPersonage& pike = f.Place(1, 1, -2, 3, mFight);
    pike.BonusSet.Include(bPike);
    f.Place(2, 1, 1, 3, mFight);
    TCellMapInt map;
    f.Battle->BuildMoveMap(1, 1, map);
    EXPECT_EQ(f.Battle->GetAttackApproach(1, 1, false, map), 1);
    EXPECT_EQ(At(map, -1, 3), 1);
}

TEST(BattleMapsTest, ApproachMatchesALookRoundEveryEnemy)
{
    // Crowded fields of walkers, pikemen (whose long reach a personage in
    // the middle cell blocks), shooters, the insane and the fallen: the
    // approach and its cut map must be those of looking round every enemy
    // direction by direction and round every cell of the approach.
    auto literal = [](const TBattle& b, int32_t side, int32_t n, bool force, THexCell cell, TCellMapInt& map) {
        // An insane personage takes its own side for the enemy, so the loop below goes over that
        // side and has to leave out the personage itself.
        const bool insane = b.HasBonus(side, n, eInsanity);
        const int32_t enemySide = insane ? side : 3 - side;
        // Directions 1 to 6 are the neighbours; a pike adds the 12 cells of the second ring, 18 in
        // all.
        const int32_t reach = b.HasBonus(side, n, bPike) ? 18 : 6;
        int32_t result = NoApproach;
        for (int32_t k = 1; k <= b.Sides[enemySide].PersonageCount; ++k) {
            if (b.Personage(enemySide, k).Hits <= 0 || (enemySide == side && k == n))
                continue;
            const THexCell at = b.PersonageCell(enemySide, k);
            // An enemy on the freed cell is passed over, since that cell counts as empty here.
            if (at.Row == cell.Row && at.Column == cell.Column)
                continue;
            // Looks from the enemy outwards for the cells it can be struck from, and keeps the
            // smallest distance among them. This relies on reach being the same in both
            // directions.
            for (int32_t d = 1; d <= reach; ++d) {
                THexCell from;
                if (!b.GetNeighbourCell(at, d, from))
                    continue;
                const int32_t v = ReadCellMapInt(map, from);
                if (v >= 0 && v < result)
                    result = v;
            }
        }
        // Unless forced, the cut is made for fighters alone; the others get the distance and keep
        // the map.
        if (!force && b.Personage(side, n).AttackMode != mFight)
            return result;
        // Cells farther than the approach are of no use for reaching an enemy and become free
        // again. Marks are left as they are.
        for (int32_t& v : map)
            if (v < MapFree && v > result)
                v = MapFree;
        // Without a freed cell, cells at exactly the approach distance must also have an enemy in
        // reach. With a freed cell this step is left out, and the farther cells are still cut.
        if (cell.Column == 0) {
            // IsCellOfSide is asked about enemies of testSide, so for an insane personage the side
            // is swapped to make its own comrades the targets.
            const int32_t testSide = insane ? 3 - side : side;
            for (int i = 0; i < CellMapSize; ++i) {
                if (map[i] != result)
                    continue;
                bool strikes = false;
                for (int32_t d = 1; d <= reach && !strikes; ++d) {
                    THexCell target;
                    strikes =
                        b.GetNeighbourCell(CellMapCell(i), d, target) && b.IsCellOfSide(testSide, target, 0, mEnemy);
                }
                if (!strikes)
                    map[i] = MapFree;
            }
        }
        // Comes last, because the cuts above may have taken away the cells that others are linked
        // to.
        b.PruneUnlinkedCells(map);
        return result;
    };
    const std::vector<THexCell> usable = FieldCells();
    // A fixed seed gives the same fields at each run, so the field number in a failure message is
    // enough to find the case again.
    RandomSeed = 4242;
    int fields = 0, cut = 0;
    for (int round = 0; round < 300; ++round) {
        TBattleFixture f;
        std::vector<THexCell> free = usable;
        auto take = [&] { return TakeRandomCell(free); };
        for (int32_t side = 1; side <= 2; ++side) {
            // From 3 to 9 personages a side, so at most 18 stand on the field.
            const int32_t count = 3 + RandomInt(7);
            for (int32_t k = 1; k <= count; ++k) {
                const THexCell c = take();
                TPersonage& p = f.Place(side, k, c.Row, c.Column, RandomInt(4) == 0 ? mShoot : mFight);
                VaryAtRandom(f, side, k, p);
            }
        }
        ++fields;
        for (int32_t side = 1; side <= 2; ++side)
            for (int32_t n = 1; n <= f.Battle->Sides[side].PersonageCount; ++n)
                for (const bool force : {false, true})
                    for (const bool freeing : {false, true}) {
                        // Any cell, taken or not, may be the one freed.
                        const THexCell cell =
                            freeing ? usable[static_cast<size_t>(RandomInt(static_cast<int32_t>(usable.size())))]
                                    : THexCell{0, 0};
                        TCellMapInt map, expected;
                        f.Battle->BuildDistanceMapFreeing(side, n, map, cell);
                        // The reference works on a copy of the same distance map, so a difference
                        // can come only from the approach and its cut, not from the search.
                        expected = map;
                        const int32_t want = literal(*f.Battle, side, n, force, cell, expected);
                        const TCellMapInt before = map;
                        ASSERT_EQ(f.Battle->BuildAttackApproachMap(side, n, force, cell, map), want)
                            << "field " << round << ", personage " << side << "/" << n << " force " << force;
                        ASSERT_EQ(map, expected) << "field " << round << ", personage " << side << "/" << n << " force "
                                                 << force << " cell " << cell.Row << "," << cell.Column;
                        cut += map != before;
                    }
    }
    // More than one cut map per field on average is asked for, so the comparison is not made on
    // untouched maps alone.
    EXPECT_GT(cut, fields) << "the fields cut some maps";
}

// The move and approach maps made together over the search's levels are
// the move map and the cut of it made one after the other: on crowded
// random fields, with any cell freed, and with personages standing on the
// grid's corners and off it, where the search has no way round.
TEST(BattleMapsTest, MoveAndApproachMapsMadeTogetherMatchThoseMadeApart)
{
    std::vector<THexCell> cells;
    for (int i = 0; i < CellMapSize; ++i)
        cells.push_back(CellMapCell(i));
    // These cells lie off the grid: row -4, column 7 and column 0.
    const THexCell outside[] = {{-4, 3}, {0, 7}, {2, 0}};
    RandomSeed = 777;
    int approaches = 0, cut = 0, strange = 0;
    for (int round = 0; round < 300; ++round) {
        TBattleFixture f;
        // Field cells go in always, the corners with a chance of 1 in 6, so that now and then a
        // personage stands where the search would not normally lead.
        std::vector<THexCell> free;
        for (const THexCell c : cells)
            if (IsHexCellOnField(c.Row, c.Column, 0) || RandomInt(6) == 0)
                free.push_back(c);
        auto take = [&] {
            // About 1 in 25 personages goes off the grid. Those cells are not drawn from the free
            // list, so several personages may get the same one.
            if (RandomInt(25) == 0) {
                ++strange;
                return outside[RandomInt(static_cast<int32_t>(std::size(outside)))];
            }
            const THexCell c = TakeRandomCell(free);
            strange += !IsHexCellOnField(c.Row, c.Column, 0);
            return c;
        };
        for (int32_t side = 1; side <= 2; ++side) {
            const int32_t count = 2 + RandomInt(8);
            for (int32_t k = 1; k <= count; ++k) {
                const THexCell c = take();
                // The second draw is made only if the first fails: 1 in 5 shoot, 1/8 of the
                // remaining 4/5 (1 in 10) cast spells, and the other 7 in 10 fight.
                const uint8_t mode = RandomInt(5) == 0 ? mShoot : RandomInt(8) == 0 ? mSpell : mFight;
                TPersonage& p = f.Place(side, k, c.Row, c.Column, mode);
                VaryAtRandom(f, side, k, p);
            }
        }
        for (int32_t side = 1; side <= 2; ++side)
            for (int32_t n = 1; n <= f.Battle->Sides[side].PersonageCount; ++n)
                for (const bool freeing : {false, true}) {
                    const THexCell cell = freeing ? cells[static_cast<size_t>(RandomInt(CellMapSize))] : THexCell{0, 0};
                    TCellMapInt move, approach, expectedMove, expectedApproach;
                    // The expected maps are made apart: the move map first, then a copy of it cut
                    // for the approach. The previous test checks that cut against its own
                    // reference.
                    f.Battle->BuildDistanceMapFreeing(side, n, expectedMove, cell);
                    expectedApproach = expectedMove;
                    const int32_t want = f.Battle->BuildAttackApproachMap(side, n, false, cell, expectedApproach);
                    // -5 is neither a distance nor a mark, so a cell the method fails to write
                    // shows up as a difference.
                    move.fill(-5);
                    approach.fill(-5);
                    ASSERT_EQ(f.Battle->BuildMoveAndApproachMaps(side, n, cell, move, approach), want)
                        << "field " << round << ", personage " << side << "/" << n;
                    ASSERT_EQ(move, expectedMove) << "field " << round << ", personage " << side << "/" << n;
                    ASSERT_EQ(approach, expectedApproach) << "field " << round << ", personage " << side << "/" << n
                                                          << " cell " << cell.Row << "," << cell.Column;
                    approaches += want != NoApproach;
                    cut += approach != move;
                }
    }
    EXPECT_GT(approaches, 1000) << "most personages find an approach";
    EXPECT_GT(cut, 1000) << "and most approach maps are cut";
    EXPECT_GT(strange, 50) << "some personages stand on a corner or off the grid";
}

TEST(BattleMapsTest, NearCellsAreTheNumberedNeighboursInTheDirectionsOrder)
{
    // Random occupancy (a taken middle cell shortens a pike's reach) and
    // random map entries round every cell of the grid and a few beyond it.
    TBattleFixture f;
    TBattle& b = *f.Battle;
    // The values lie on both sides of the limits. Of these, 1, 2, 5 and MapFree - 1 count as
    // numbered; 0, the marks and -1 must be left out.
    const int32_t entries[] = {0, 1, 2, 5, MapFree - 1, MapFree, MapOccupied, MapOff, -1};
    std::vector<THexCell> around;
    for (int i = 0; i < CellMapSize; ++i)
        around.push_back(CellMapCell(i));
    for (const THexCell c : {THexCell{-4, 3}, THexCell{4, 6}, THexCell{0, 7}, THexCell{2, 0}})
        around.push_back(c);
    RandomSeed = 99;
    for (int round = 0; round < 100; ++round) {
        TCellMapInt map;
        for (int i = 0; i < CellMapSize; ++i) {
            // Cells is filled directly with signed personage numbers from 1 to 15, about a third
            // of the cells being taken. No personages are placed, as the occupancy alone is wanted
            // here.
            b.Cells[i] = RandomInt(3) == 0 ? (RandomInt(2) == 0 ? 1 : -1) * (1 + RandomInt(15)) : 0;
            map[i] = entries[RandomInt(static_cast<int32_t>(std::size(entries)))];
        }
        for (const THexCell c : around)
            for (const int32_t reach : {6, 18}) {
                // The expected cells are gathered in the order of the directions and compared as
                // vectors, so the order counts as well as the set.
                std::vector<int> expected;
                for (int32_t dir = 1; dir <= reach; ++dir) {
                    THexCell next;
                    if (b.GetNeighbourCell(c, dir, next) && ReadCellMapInt(map, next) > 0 &&
                        ReadCellMapInt(map, next) < MapFree)
                        expected.push_back(CellMapIndex(next.Row, next.Column));
                }
                // Room for the longest reach, 18 cells; the method returns how many it wrote.
                int8_t cells[18];
                const int count = b.NearCells(c, reach, map, cells);
                ASSERT_EQ(std::vector<int>(cells, cells + count), expected)
                    << "round " << round << " cell " << c.Row << "," << c.Column << " reach " << reach;
            }
    }
}

TEST(BattleMapsTest, ContactIsAnEnemyOnOneOfTheSixNeighbours)
{
    // Every cell of the field, both sides, sane and insane, over random
    // occupancy: the contact flag is whether a neighbour holds an enemy.
    TBattleFixture f;
    TBattle& b = *f.Battle;
    RandomSeed = 7;
    for (int round = 0; round < 40; ++round) {
        TCellMapInt cells;
        // The numbers run from 2 to 15. Number 1 is left out because the personage under test
        // takes that slot on either side.
        for (int32_t& v : cells)
            v = RandomInt(3) == 0 ? (RandomInt(2) == 0 ? 1 : -1) * (2 + RandomInt(14)) : 0;
        for (int i = 0; i < CellMapSize; ++i) {
            const THexCell c = CellMapCell(i);
            if (!IsHexCellOnField(c.Row, c.Column, 0))
                continue;
            for (int32_t side = 1; side <= 2; ++side)
                for (const bool insane : {false, true}) {
                    // The occupancy is put back before each placing, or the cells would still hold
                    // the personage from the case before.
                    b.Cells = cells;
                    TPersonage& p = f.Place(side, 1, c.Row, c.Column, mFight);
                    if (insane)
                        p.BonusSet.Include(eInsanity);
                    // 7 is neither of the two results, so a call that leaves the flag unwritten
                    // fails the comparison.
                    p.InContact = 7;
                    const int32_t testSide = insane ? 3 - side : side;
                    const bool expected = CountNeighbourCells(c, [&](THexCell next) {
                                              return b.IsCellOfSide(testSide, next, 0, mEnemy);
                                          }) > 0;
                    b.UpdateContact(side, 1);
                    ASSERT_EQ(p.InContact, expected ? 1 : 0)
                        << "round " << round << " cell " << c.Row << "," << c.Column << " side " << side
                        << (insane ? " insane" : "");
                }
        }
    }
}

// The decision is packed: its numbers are compared as copies (+d.X).
TEST(BattleMapsTest, ClickDecisions)
{
    TBattleFixture f;
    f.Place(1, 1, 0, 2);
    TBattle& b = *f.Battle;
    TCellMapInt map;
    b.BuildMoveMap(1, 1, map);

    TBattleDecision d{};
    d.Side = 1;
    d.Slot = 1;
    // A negative target means side 2, so -3 has to come out as TargetSide 2 and TargetSlot 3.
    b.SlotState(1, 1).Target = -3;
    b.SlotState(1, 1).SpellSlot = 4;
    EXPECT_TRUE(b.DecideFromClick(map, {0, 5}, d));
    EXPECT_EQ(+d.Mode, mMove);
    EXPECT_EQ(+d.TargetSide, 2);
    EXPECT_EQ(+d.TargetSlot, 3);
    EXPECT_EQ(+d.SpellSlot, 4);
    // The clicked cell is 3 steps off. The decision holds just the first step of a shortest way: 1
    // from the personage and 2 from the click.
    EXPECT_EQ(GetHexDistance(THexCell(d.MoveCell), {0, 2}), 1);
    EXPECT_EQ(GetHexDistance(THexCell(d.MoveCell), {0, 5}), 2);
    EXPECT_EQ(+d.ClickCell.Row, 0);
    EXPECT_EQ(+d.ClickCell.Column, 5);

    d = {};
    d.Side = 1;
    d.Slot = 1;
    // A neighbouring cell is reached in this one step, so the mode is mMoveTo and the move cell is
    // the clicked cell itself.
    EXPECT_TRUE(b.DecideFromClick(map, {1, 2}, d));
    EXPECT_EQ(+d.Mode, mMoveTo);
    EXPECT_EQ(+d.MoveCell.Row, 1);
    EXPECT_EQ(+d.MoveCell.Column, 2);

    // A click on its own cell or on no cell decides nothing.
    d = {};
    d.Side = 1;
    d.Slot = 1;
    // The call still returns true, so the caller must look at Mode to learn that nothing was
    // decided.
    EXPECT_TRUE(b.DecideFromClick(map, {0, 2}, d));
    EXPECT_TRUE(b.DecideFromClick(map, {0, 0}, d));
    EXPECT_EQ(+d.Mode, mNone);
    EXPECT_EQ(+d.ClickCell.Column, 0);

    b.Personage(1, 1).BonusSet.Include(bLevitation);
    // With levitation the far cell becomes the move cell at once, although the map is the one
    // built before the bonus was given.
    EXPECT_TRUE(b.DecideFromClick(map, {-3, 4}, d));
    EXPECT_EQ(+d.Mode, mMoveTo);
    EXPECT_EQ(+d.MoveCell.Row, -3);
    EXPECT_EQ(+d.MoveCell.Column, 4);
}

TEST(BattleMapsTest, ClickIntoAClosedPocketGivesNoMove)
{
    TBattleFixture f;
    f.Place(1, 1, -3, 2);
    Surround(f, 1, 3, 2); // (1, 3) is free but closed in
    TBattle& b = *f.Battle;
    TCellMapInt map;
    b.BuildMoveMap(1, 1, map);
    // Makes sure of the case: the cell is free and unnumbered, not occupied, so a click there is a
    // click on ground out of reach.
    ASSERT_EQ(At(map, 1, 3), MapFree);
    TBattleDecision d{};
    d.Side = 1;
    d.Slot = 1;
    // Set beforehand to show that the call clears an old mode. The clicked cell is still recorded,
    // while the move cell stays empty.
    d.Mode = mMove;
    EXPECT_TRUE(b.DecideFromClick(map, {1, 3}, d));
    EXPECT_EQ(+d.Mode, mNone);
    EXPECT_EQ(+d.MoveCell.Column, 0);
    EXPECT_EQ(+d.ClickCell.Column, 3);
}

// Among equal values the first cell in row order wins: (-1, 2) over (1, 4) for 5, and (2, 2) over
// (3, 3) for 3. The lowest search passes over zeros and the -9, and a map of zeros gives {0, 0}.
TEST(BattleMapsTest, HighestAndLowestCells)
{
    TCellMapInt map{};
    WriteCellMapInt(map, {-1, 2}, 5);
    WriteCellMapInt(map, {1, 4}, 5);
    WriteCellMapInt(map, {2, 2}, 3);
    WriteCellMapInt(map, {3, 3}, 3);
    WriteCellMapInt(map, {0, 1}, -9);
    THexCell c = FindHighestCell(map);
    EXPECT_EQ(c.Row, -1);
    EXPECT_EQ(c.Column, 2);
    c = FindLowestCell(map);
    EXPECT_EQ(c.Row, 2);
    EXPECT_EQ(c.Column, 2);
    map.fill(0);
    c = FindHighestCell(map);
    EXPECT_EQ(c.Row, 0);
    EXPECT_EQ(c.Column, 0);
    EXPECT_EQ(FindLowestCell(map).Column, 0);
}

TEST(BattleMapsTest, OccupancyAndContact)
{
    TBattleFixture f;
    f.Place(1, 1, 0, 3, mFight);
    f.Place(1, 2, 0, 4, mShoot);
    f.Place(2, 1, 1, 3, mFight);
    TBattle& b = *f.Battle;
    // The third argument asks for an attack mode, 0 meaning any. The last is mEnemy for the other
    // side's personages or 0 for the side's own.
    EXPECT_TRUE(b.IsCellOfSide(1, {1, 3}, 0, mEnemy));
    EXPECT_TRUE(b.IsCellOfSide(1, {1, 3}, mFight, mEnemy));
    EXPECT_FALSE(b.IsCellOfSide(1, {1, 3}, mShoot, mEnemy));
    EXPECT_TRUE(b.IsCellOfSide(2, {0, 4}, mShoot, mEnemy));
    EXPECT_TRUE(b.IsCellOfSide(1, {0, 4}, mShoot, 0));
    EXPECT_FALSE(b.IsCellOfSide(2, {0, 4}, 0, 0));
    EXPECT_FALSE(b.IsCellOfSide(3, {0, 4}, 0, 0));
    EXPECT_FALSE(b.IsCellOfSide(1, {0, 5}, 0, mEnemy));

    b.UpdateContact(1, 1);
    EXPECT_EQ(b.Personage(1, 1).InContact, 1);
    // A shooter is marked as in contact too; its mode plays no part.
    b.UpdateContact(1, 2);
    EXPECT_EQ(b.Personage(1, 2).InContact, 1);
    f.Remove(2, 1);
    // The flag is worked out at the call, so it has to be asked for again after the enemy is
    // removed.
    b.UpdateContact(1, 1);
    EXPECT_EQ(b.Personage(1, 1).InContact, 0);

    // An insane personage takes its own side for the enemy.
    b.Personage(1, 1).BonusSet.Include(eInsanity);
    b.UpdateContact(1, 1);
    EXPECT_EQ(b.Personage(1, 1).InContact, 1);
    EXPECT_TRUE(b.IsCellOfSideFor(1, 1, mShoot, mEnemy, {0, 4}));
    // Personage 2 is sane, so its comrade on (0, 3) is no enemy to it, though that comrade is
    // insane.
    EXPECT_FALSE(b.IsCellOfSideFor(1, 2, 0, mEnemy, {0, 3}));
}
