// The assault dialog's state: one record that Duskmarch_Assault.cpp owns.
// Only the map group's files (and tests) include this header.
//
// Threads: main thread only.
#pragma once

#include <cstdint>

#include "screens/map/Duskmarch_Assault.h"

class TGUI_GraphicWindow;

struct TAssaultState {
    TGUI_GraphicWindow* Window = nullptr;
    bool HotkeyHeld = false;
    // The player's army and the defenders.
    TArmyPanel ArmyPanel;
    TArmyPanel EnemyPanel;
    // The personage blocks as they were when the dialog opened, and whose
    // they are (-1: nothing saved).
    TArmyUnits SavedArmyUnits;
    TArmyUnits SavedEnemyUnits;
    int32_t SavedArmy = -1;
    int32_t SavedEnemy = -1;
};
extern TAssaultState AssaultState;
