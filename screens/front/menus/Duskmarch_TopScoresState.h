// The top scores' state: the table, the rows and icons shown, the scroll bar.
// Written by the top scores (screens/front/menus/Duskmarch_TopScores.cpp) only.
#pragma once

#include <cstdint>
#include <vector>

#include "screens/front/menus/Duskmarch_TopScores.h"

struct TTopScoresState {
    std::vector<TTopScoreEntry> Entries;            // 101 once reset
    std::vector<std::vector<int32_t>> Achievements; // one list per entry
    TGUI_GraphicWindow* Window = nullptr;
    std::vector<TTopScoreRow> Rows; // 101, rows 0..9 shown
    int32_t Icons[TopScoreIconCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    bool HotkeyHeld = false;
    TGUI_ScrollBar* Bar = nullptr;
    TGUI_Object* WheelCatcher = nullptr;
};
extern TTopScoresState TopScoresState;
