// Movement maps on the hex field, the player's click turned into a move, the
// contact flag and the occupancy tests.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <optional>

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
    // Each direction moves every cell of one row parity by the same number
    // of map indexes: the cells of that parity whose step stays on the
    // field, and that number. The search spreads a whole level with them.
    uint64_t StepFrom[6][2];
    int StepBy[6][2];
    uint64_t Usable; // the field's cells as a set of map indexes
    TDistanceSteps()
    {
        static_assert(CellMapSize <= 64);
        Usable = 0;
        for (auto& by : StepBy)
            by[0] = by[1] = 0;
        for (auto& from : StepFrom)
            from[0] = from[1] = 0;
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
            if (Empty[i] == MapFree)
                Usable |= uint64_t{1} << i;
            const int odd = c.Row % 2 != 0 ? 1 : 0;
            for (int d = 0; d < 6; ++d)
                if (Next[i][d] >= 0) {
                    StepFrom[d][odd] |= uint64_t{1} << i;
                    StepBy[d][odd] = Next[i][d] - i;
                }
        }
        // Every cell of a parity steps by the same number, or Spread would
        // not be the union of the cells' steps.
        for (int i = 0; i < CellMapSize; ++i)
            for (int d = 0; d < 6; ++d)
                if (Next[i][d] >= 0 && Next[i][d] - i != StepBy[d][CellMapCell(i).Row % 2 != 0 ? 1 : 0])
                    std::abort();
    }
    // The cells one step from any cell of the set: the union of their
    // Around sets.
    uint64_t Spread(uint64_t set) const
    {
        uint64_t reached = 0;
        for (int d = 0; d < 6; ++d)
            for (int odd = 0; odd < 2; ++odd) {
                const uint64_t from = set & StepFrom[d][odd];
                const int by = StepBy[d][odd];
                reached |= by >= 0 ? from << by : from >> -by;
            }
        return reached;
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
    uint64_t levels[CellMapSize];
    DistanceLevels(side, n, map, stopCell, startCell, levels);
}

int TBattle::DistanceLevels(int32_t side, int32_t n, TCellMapInt& map, THexCell stopCell, THexCell startCell,
                            uint64_t (&levels)[CellMapSize]) const
{
    ++Counters.BuildDistanceMap;
    const TDistanceSteps& steps = DistanceSteps();
    map = steps.Empty;
    uint64_t taken = 0;
    for (int32_t s = 1; s <= 2; ++s)
        for (int32_t k = 1; k <= Sides[s].PersonageCount && k <= ArmySlotCount; ++k)
            if (Personage(s, k).Hits > 0) {
                const THexCell c = PersonageCell(s, k);
                const int i = CellMapIndex(c.Row, c.Column);
                if (i >= 0) {
                    map[i] = MapOccupied;
                    taken |= uint64_t{1} << i;
                }
            }
    // The free cells: the field's cells nobody stands on, and the one
    // freed (on the grid, wherever it lies).
    static_assert(CellMapSize <= 64);
    uint64_t free = steps.Usable & ~taken, level = 0;
    if (side > 0) {
        if (startCell.Column > 0) {
            const int i = CellMapIndex(startCell.Row, startCell.Column);
            if (i >= 0) {
                map[i] = MapFree;
                free |= uint64_t{1} << i;
            }
        }
        const THexCell own = PersonageCell(side, n);
        const int i = CellMapIndex(own.Row, own.Column);
        if (i >= 0) {
            map[i] = 0;
            level = uint64_t{1} << i;
        }
    } else {
        const int i = CellMapIndex(startCell.Row, startCell.Column);
        if (i >= 0) {
            map[i] = 0;
            level = uint64_t{1} << i;
        }
    }
    free &= ~level;
    int count = 0;
    const int stop = CellMapIndex(stopCell.Row, stopCell.Column);
    if (stop < 0) {
        // Breadth first, a whole level at a time: with no stop cell the
        // order in which a level's cells are numbered changes nothing.
        for (int32_t value = 0; level != 0; ++value) {
            levels[count++] = level;
            const uint64_t next = steps.Spread(level) & free;
            free &= ~next;
            for (uint64_t rest = next; rest != 0; rest &= rest - 1)
                map[std::countr_zero(rest)] = value + 1;
            level = next;
        }
        return count;
    }
    // Breadth first, level by level, each level's cells taken in the grid's
    // scan order; a level that numbers nothing, or whose last numbered cell
    // is the stop cell, ends the search. A level is a set of map indexes, so
    // taking its lowest index first is the scan order.
    // The free cells are a set too: a cell of the level whose steps reach
    // none of them (most, once the search has passed) costs one test.
    for (int32_t value = 0; value < MapFree - 1 && level != 0; ++value) {
        levels[count++] = level;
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
        if (done) {
            if (next != 0)
                levels[count++] = next;
            break;
        }
        level = next;
    }
    return count;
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

template <typename OffField>
std::optional<uint64_t> TBattle::StrikingCells(int32_t side, int32_t n, int32_t enemySide, int32_t reach, THexCell cell,
                                               OffField&& offField) const
{
    const TDistanceSteps& steps = DistanceSteps();
    uint64_t from = 0;
    for (int32_t k = 1; k <= Sides[enemySide].PersonageCount && k <= ArmySlotCount; ++k) {
        if (Personage(enemySide, k).Hits <= 0 || (enemySide == side && k == n))
            continue;
        const THexCell at = PersonageCell(enemySide, k);
        if (IsSameHexCell(at, cell))
            continue;
        const int i = CellMapIndex(at.Row, at.Column);
        if (i >= 0)
            from |= steps.Reach(i, reach, Cells);
        else if (!offField(at))
            return std::nullopt;
    }
    return from;
}

uint64_t TBattle::CellsOfSide(int32_t side) const
{
    uint64_t cells = 0;
    if (side == 1 || side == 2)
        for (int i = 0; i < CellMapSize; ++i)
            if (side == 1 ? Cells[i] < 0 : Cells[i] > 0)
                cells |= uint64_t{1} << i;
    return cells;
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
    const uint64_t from = *StrikingCells(side, n, enemySide, reach, cell, [&](THexCell at) {
        for (int32_t d = 1; d <= reach; ++d) {
            THexCell c;
            if (!GetNeighbourCell(at, d, c))
                continue;
            const int32_t v = ReadCellMapInt(map, c);
            if (v >= 0 && v < result)
                result = v;
        }
        return true;
    });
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
        const uint64_t enemies = CellsOfSide(insane ? 3 - side : side);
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

int32_t TBattle::BuildMoveAndApproachMaps(int32_t side, int32_t n, THexCell cell, TCellMapInt& move,
                                          TCellMapInt& approach) const
{
    uint64_t levels[CellMapSize];
    const int count = DistanceLevels(side, n, move, THexCell{0, 0}, cell, levels);
    approach = move;
    const TDistanceSteps& steps = DistanceSteps();
    const bool insane = HasBonus(side, n, eInsanity);
    const int32_t enemySide = insane ? side : 3 - side;
    const int32_t reach = HasBonus(side, n, bPike) ? 18 : 6;
    // Below, every cell of a level steps back to one of the level before,
    // as it did forward: true while the search starts on the field, where
    // steps go both ways. A start off it goes the long way.
    if (count == 0 || (levels[0] & steps.Usable) == 0)
        return BuildAttackApproachMap(side, n, false, cell, approach);
    const std::optional<uint64_t> striking =
        StrikingCells(side, n, enemySide, reach, cell, [](THexCell) { return false; });
    if (!striking)
        return BuildAttackApproachMap(side, n, false, cell, approach);
    const uint64_t from = *striking;
    // The nearest level from which an enemy is struck.
    int32_t result = NoApproach;
    for (int v = 0; v < count; ++v)
        if ((levels[v] & from) != 0) {
            result = v;
            break;
        }
    if (Personage(side, n).AttackMode != mFight || result == NoApproach)
        return result;
    // The levels beyond it go, and so do the cells of its own level from
    // which no enemy can actually be struck.
    uint64_t cut = 0;
    for (int v = result + 1; v < count; ++v)
        cut |= levels[v];
    if (cell.Column == 0) {
        const uint64_t enemies = CellsOfSide(insane ? 3 - side : side);
        for (uint64_t rest = levels[result]; rest != 0; rest &= rest - 1) {
            const int i = std::countr_zero(rest);
            if ((steps.Reach(i, reach, Cells) & enemies) == 0)
                cut |= uint64_t{1} << i;
        }
    }
    for (uint64_t rest = cut; rest != 0; rest &= rest - 1)
        approach[std::countr_zero(rest)] = MapFree;
    // Nothing is left unlinked: each level below the approach stands whole,
    // and the approach's own is the last.
    return result;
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
