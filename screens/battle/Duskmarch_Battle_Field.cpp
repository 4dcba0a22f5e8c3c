/*
 * Defines the hexagonal field's cell layout and packs personages and cells into 16-bit pick ids
 * that DecodePick turns back into targets. Bits 0-4 hold the slot or column, bits 5-10 the side
 * and bits 11-15 the sub-hex or row, so encoders and decoder must change together.
 */
#include "screens/battle/Duskmarch_Battle_Field.h"

#include <cstdlib>

int32_t HexRowCells(int32_t row)
{
    if (row < -3 || row > 3)
        return 0;
    // Row 0 has 6 cells, rows -3 and 3 have 3.
    return 6 - std::abs(row);
}

int32_t HexCellColumn(int32_t row, int32_t k)
{
    // Division truncating toward zero, as the field's layout is defined.
    return std::abs(row / 2) + k + 1;
}

bool IsHexFieldCell(int32_t row, int32_t column)
{
    const int32_t cells = HexRowCells(row);
    const int32_t first = HexCellColumn(row, 0);
    return cells > 0 && column >= first && column < first + cells;
}

int32_t PersonagePickId(int32_t subHex, int32_t side, int32_t slot)
{
    return subHex * 2048 + side * 32 + slot;
}

int32_t CellPickId(int32_t row, int32_t k)
{
    // 6240 is 3 * 2048 + 3 * 32: it shifts rows to 0..6 and sets side 3. Row -2, k 0 gives 2145,
    // decoded as row -2, column 2.
    return 6240 + row * 2048 + (HexCellColumn(row, k) - 1);
}

TPickTarget DecodePick(uint32_t id, int32_t (*slotsOnSide)(int32_t side))
{
    TPickTarget t;
    const int32_t side = static_cast<int32_t>((id >> 5) & 63);
    const int32_t low = static_cast<int32_t>(id & 31);
    const int32_t high = static_cast<int32_t>((id >> 11) & 0x1F);
    if (id > 0xFFFF)
        return t;
    if (side == 1 || side == 2) {
        const int32_t count = slotsOnSide != nullptr ? slotsOnSide(side) : 15;
        // Without a callback, slots 1 to 15 are accepted.
        if (low < 1 || low > count || low > 15 || high >= PickSubHexes)
            return t;
        t.Kind = 1;
        t.Side = side;
        t.Slot = low;
        t.SubHex = high;
        return t;
    }
    if (side == PickCellSide) {
        const int32_t row = high - 3;
        const int32_t column = low + 1;
        if (!IsHexFieldCell(row, column))
            return t;
        t.Kind = 2;
        t.Side = side;
        t.Row = row;
        t.Column = column;
    }
    return t;
}

float DirectionArrowAngle(int32_t direction)
{
    // Entry 0 is a filler; directions 13-18 repeat the angles of 1-6.
    static const int16_t Degrees[19] = {0,   -30, 30, 90, 150, -150, -90, 0,   60,  120,
                                        180, -120, -60, -30, 30, 90,  150, -150, -90};
    if (direction < 1 || direction > 18)
        return 0.0f;
    return static_cast<float>(Degrees[direction]) * 3.14159265358979f / 180.0f;
}
