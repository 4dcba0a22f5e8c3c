// Movement maps on the hex field, the player's click turned into a move, the
// contact flag and the occupancy tests.
#include <algorithm>
#include <bit>
#include <cstdlib>

#include "battle/Battle.h"

namespace {

// Every cell of the grid in scan order: rows -3..3, columns 1..6.
template <typename F> void ForEachCell(F f)
{
    for (int32_t row = HexRowMin; row <= HexRowMax; ++row)
        for (int32_t column = HexColumnMin; column <= HexColumnMax; ++column)
            f(THexCell{row, column});
}

// The usable cells one step (directions 1..6) from each cell of the grid,
// by map index; -1 where the step leaves the field.
struct TDistanceSteps {
    int8_t Next[CellMapSize][6];
    uint64_t Around[CellMapSize]; // the same steps as a set of map indexes
    TCellMapInt Empty;            // MapFree on the field, MapOff elsewhere
    // A pike's reach beyond the six steps: the cells of directions 7..12,
    // and for 13..18 the cell two steps straight on (-1 off the field) and
    // the middle cell that must be empty (-1 outside the grid: never full).
    uint64_t Between[CellMapSize];
    int8_t Straight[CellMapSize][6];
    int8_t Middle[CellMapSize][6];
    TDistanceSteps()
    {
        static_assert(CellMapSize <= 64);
        for (int i = 0; i < CellMapSize; ++i) {
            const THexCell c = CellMapCell(i);
            Empty[i] = IsHexCellOnField(c.Row, c.Column, 0) ? MapFree : MapOff;
            Around[i] = 0;
            Between[i] = 0;
            for (int32_t d = 1; d <= 6; ++d) {
                THexCell next;
                Next[i][d - 1] = static_cast<int8_t>(
                    StepHexCell(c.Row, c.Column, d, next) ? CellMapIndex(next.Row, next.Column) : -1);
                if (Next[i][d - 1] >= 0)
                    Around[i] |= uint64_t{1} << Next[i][d - 1];
                if (StepHexCell(c.Row, c.Column, d + 6, next))
                    Between[i] |= uint64_t{1} << CellMapIndex(next.Row, next.Column);
                Straight[i][d - 1] = static_cast<int8_t>(
                    StepHexCell(c.Row, c.Column, d + 12, next) ? CellMapIndex(next.Row, next.Column) : -1);
                StepHexCell(c.Row, c.Column, d, next);
                Middle[i][d - 1] = static_cast<int8_t>(CellMapIndex(next.Row, next.Column));
            }
        }
    }
    // The cells GetNeighbourCell gives round map index i for directions
    // 1..reach (6 or 18), the occupancy of the middle cells read in cells.
    uint64_t Reach(int i, int32_t reach, const TCellMapInt& cells) const
    {
        uint64_t set = Around[i];
        if (reach <= 6)
            return set;
        set |= Between[i];
        for (int d = 0; d < 6; ++d)
            if (Straight[i][d] >= 0 && (Middle[i][d] < 0 || cells[Middle[i][d]] == 0))
                set |= uint64_t{1} << Straight[i][d];
        return set;
    }
};
const TDistanceSteps& DistanceSteps()
{
    static const TDistanceSteps steps;
    return steps;
}

} // namespace

void TBattle::BuildDistanceMap(int32_t side, int32_t n, TCellMapInt& map, THexCell stopCell, THexCell startCell) const
{
    ++Counters.BuildDistanceMap;
    const TDistanceSteps& steps = DistanceSteps();
    map = steps.Empty;
    for (int32_t s = 1; s <= 2; ++s)
        for (int32_t k = 1; k <= Sides[s].PersonageCount && k <= ArmySlotCount; ++k)
            if (Personage(s, k).Hits > 0)
                WriteCellMapInt(map, PersonageCell(s, k), MapOccupied);
    if (side > 0) {
        if (startCell.Column > 0)
            WriteCellMapInt(map, startCell, MapFree);
        WriteCellMapInt(map, PersonageCell(side, n), 0);
    } else {
        WriteCellMapInt(map, startCell, 0);
    }
    // Breadth first, level by level, each level's cells taken in the grid's
    // scan order; a level that numbers nothing, or whose last numbered cell
    // is the stop cell, ends the search. A level is a set of map indexes, so
    // taking its lowest index first is the scan order.
    // The free cells are a set too: a cell of the level whose steps reach
    // none of them (most, once the search has passed) costs one test.
    static_assert(CellMapSize <= 64);
    const int stop = CellMapIndex(stopCell.Row, stopCell.Column);
    uint64_t level = 0, free = 0;
    for (int i = 0; i < CellMapSize; ++i) {
        if (map[i] == 0)
            level |= uint64_t{1} << i;
        else if (map[i] == MapFree)
            free |= uint64_t{1} << i;
    }
    for (int32_t value = 0; value < MapFree - 1 && level != 0; ++value) {
        bool done = true;
        uint64_t next = 0;
        for (uint64_t rest = level; rest != 0; rest &= rest - 1) {
            const int i = std::countr_zero(rest);
            const uint64_t reached = steps.Around[i] & free;
            if (reached == 0)
                continue;
            free &= ~reached;
            next |= reached;
            // Numbered in the steps' order; the last one numbered decides
            // whether the level ends the search.
            for (const int8_t j : steps.Next[i])
                if (j >= 0 && (reached >> j & 1) != 0) {
                    map[j] = value + 1;
                    done = j == stop;
                }
        }
        if (done)
            break;
        level = next;
    }
}

void TBattle::BuildDistanceMapFreeing(int32_t side, int32_t n, TCellMapInt& map, THexCell cell) const
{
    BuildDistanceMap(side, n, map, THexCell{0, 0}, cell);
}

void TBattle::BuildMoveMap(int32_t side, int32_t n, TCellMapInt& map) const
{
    BuildDistanceMap(side, n, map, THexCell{0, 0}, THexCell{0, 0});
}

int32_t MaxCellMapDistance(const TCellMapInt& map)
{
    int32_t best = 0;
    for (int32_t v : map)
        if (v < MapFree && v > best)
            best = v;
    return best;
}

void TBattle::PruneUnlinkedCells(TCellMapInt& map) const
{
    const TDistanceSteps& steps = DistanceSteps();
    const int32_t m = MaxCellMapDistance(map);
    // Distances as sets of cells, gathered in one pass: a level is pruned
    // against the one below as that was left, and pruning a level changes
    // no other. A map with distances past the grid's size goes the long way.
    constexpr int32_t Levels = CellMapSize;
    if (m < Levels) {
        uint64_t at[Levels] = {};
        for (int i = 0; i < CellMapSize; ++i)
            if (map[i] >= 0 && map[i] <= m)
                at[map[i]] |= uint64_t{1} << i;
        uint64_t below = at[0];
        for (int32_t k = 1; k <= m; ++k) {
            uint64_t linked = 0;
            for (uint64_t rest = at[k]; rest != 0; rest &= rest - 1) {
                const int i = std::countr_zero(rest);
                if ((steps.Around[i] & below) != 0)
                    linked |= uint64_t{1} << i;
                else
                    map[i] = MapFree;
            }
            below = linked;
        }
        return;
    }
    for (int32_t k = 1; k <= m; ++k)
        for (int i = 0; i < CellMapSize; ++i) {
            if (map[i] != k)
                continue;
            const int8_t* next = steps.Next[i];
            if (std::none_of(next, next + 6, [&](int8_t j) { return j >= 0 && map[j] == k - 1; }))
                map[i] = MapFree;
        }
}

int32_t TBattle::BuildAttackApproachMap(int32_t side, int32_t n, bool force, THexCell cell, TCellMapInt& map) const
{
    const bool insane = HasBonus(side, n, eInsanity);
    const int32_t enemySide = insane ? side : 3 - side;
    const int32_t reach = HasBonus(side, n, bPike) ? 18 : 6;

    // The cells from which an enemy is struck, as one set: the nearest of
    // them is the approach whatever the order they are looked at in.
    const TDistanceSteps& steps = DistanceSteps();
    int32_t result = NoApproach;
    uint64_t from = 0;
    for (int32_t k = 1; k <= Sides[enemySide].PersonageCount && k <= ArmySlotCount; ++k) {
        if (Personage(enemySide, k).Hits <= 0 || (enemySide == side && k == n))
            continue;
        const THexCell at = PersonageCell(enemySide, k);
        if (IsSameHexCell(at, cell))
            continue;
        const int i = CellMapIndex(at.Row, at.Column);
        if (i >= 0) {
            from |= steps.Reach(i, reach, Cells);
            continue;
        }
        for (int32_t d = 1; d <= reach; ++d) {
            THexCell c;
            if (!GetNeighbourCell(at, d, c))
                continue;
            const int32_t v = ReadCellMapInt(map, c);
            if (v >= 0 && v < result)
                result = v;
        }
    }
    for (uint64_t rest = from; rest != 0; rest &= rest - 1) {
        const int32_t v = map[std::countr_zero(rest)];
        if (v >= 0 && v < result)
            result = v;
    }
    if (!force && Personage(side, n).AttackMode != mFight)
        return result;

    for (int32_t& v : map)
        if (v < MapFree && v > result)
            v = MapFree;
    if (cell.Column == 0) {
        // Only the cells from which an enemy can actually be struck stay.
        const int32_t testSide = insane ? 3 - side : side;
        uint64_t enemies = 0;
        if (testSide == 1 || testSide == 2)
            for (int i = 0; i < CellMapSize; ++i)
                if (testSide == 1 ? Cells[i] < 0 : Cells[i] > 0)
                    enemies |= uint64_t{1} << i;
        for (int i = 0; i < CellMapSize; ++i)
            if (map[i] == result && (steps.Reach(i, reach, Cells) & enemies) == 0)
                map[i] = MapFree;
    }
    PruneUnlinkedCells(map);
    return result;
}

int32_t TBattle::GetAttackApproach(int32_t side, int32_t n, bool force, TCellMapInt& map) const
{
    return BuildAttackApproachMap(side, n, force, THexCell{0, 0}, map);
}

namespace {

THexCell FindExtremeCell(const TCellMapInt& map, bool highest)
{
    THexCell found{0, 0};
    int32_t best = 0;
    ForEachCell([&](THexCell c) {
        const int32_t v = ReadCellMapInt(map, c);
        if (v <= 0)
            return;
        if (best == 0 || (highest ? v > best : v < best)) {
            best = v;
            found = c;
        }
    });
    return found;
}

} // namespace

THexCell FindHighestCell(const TCellMapInt& map)
{
    return FindExtremeCell(map, true);
}

THexCell FindLowestCell(const TCellMapInt& map)
{
    return FindExtremeCell(map, false);
}

THexCell StepTowardStart(const TCellMapInt& map, THexCell cell)
{
    THexCell at = cell;
    while (ReadCellMapInt(map, at) > 1) {
        const int32_t here = ReadCellMapInt(map, at);
        THexCell candidate{0, 0};
        for (int32_t d = 1; d <= 6; ++d) {
            THexCell next;
            if (StepHexCell(at.Row, at.Column, d, next) && ReadCellMapInt(map, next) < here)
                candidate = next;
        }
        // A cell in a closed pocket has no nearer neighbour: no way there.
        if (candidate.Column == 0)
            return candidate;
        at = candidate;
    }
    return at;
}

bool TBattle::DecideFromClick(const TCellMapInt& map, THexCell cell, TBattleDecision& decision) const
{
    if (cell.Column <= 0)
        return true;
    const int32_t side = decision.Side;
    const int32_t n = decision.Slot;
    const TBattleSlotState& state = SlotState(side, n);
    if (state.Target != 0) {
        decision.TargetSide = state.Target > 0 ? side : 3 - side;
        decision.TargetSlot = std::abs(state.Target);
        decision.SpellSlot = state.SpellSlot;
    }
    if (IsSameHexCell(cell, PersonageCell(side, n)))
        return true;
    decision.ClickCell = cell;
    decision.MoveCell = cell;
    if (HasBonus(side, n, bLevitation)) {
        decision.Mode = mMoveTo;
        return true;
    }
    const THexCell step = StepTowardStart(map, cell);
    decision.MoveCell = step;
    if (step.Column == 0) {
        decision.Mode = mNone;
        return true;
    }
    decision.Mode = IsSameHexCell(step, cell) ? mMoveTo : mMove;
    return true;
}

bool TBattle::IsCellOfSideFor(int32_t side, int32_t n, int32_t attackMode, int32_t kind, THexCell cell) const
{
    // An insane personage takes its own side for the enemy and the enemy
    // for its own side: the tests of the other side.
    if (HasBonus(side, n, eInsanity))
        return IsCellOfSide(3 - side, cell, attackMode, kind);
    return IsCellOfSide(side, cell, attackMode, kind);
}

void TBattle::UpdateContact(int32_t side, int32_t n)
{
    TPersonage& p = Personage(side, n);
    p.InContact = 0;
    const int32_t testSide = HasBonus(side, n, eInsanity) ? 3 - side : side;
    const THexCell cell = PersonageCell(side, n);
    const int i = CellMapIndex(cell.Row, cell.Column);
    // Asked for every personage before each of the computer's decisions: the
    // neighbours from the table of steps, an enemy by the sign of its entry.
    if (i >= 0 && (testSide == 1 || testSide == 2)) {
        for (const int8_t j : DistanceSteps().Next[i])
            if (j >= 0 && (testSide == 1 ? Cells[j] < 0 : Cells[j] > 0)) {
                p.InContact = 1;
                return;
            }
        return;
    }
    if (CountNeighbourCells(cell, [&](THexCell next) { return IsCellOfSide(testSide, next, 0, mEnemy); }) > 0)
        p.InContact = 1;
}
