// The battle field's state: the cells' views and whether the field is built.
// Written by the field (screens/battle/field/Duskmarch_Battle_Field.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "screens/battle/field/Duskmarch_Battle_Field.h"

struct TBattleFieldState {
    // The 30 cells' views, row by row from -3, cell by cell.
    std::vector<TPersFieldView> HexCells;
    // Set by the loader once the field is built; the bars and the picking wait
    // for it.
    uint8_t Ready = 0;
};
extern TBattleFieldState BattleFieldState;
