// The battle input's state: what the cursor is on and the forecast hint's
// owner. Written by the battle input (screens/battle/Duskmarch_Battle_Input.cpp).
#pragma once

#include "screens/battle/Duskmarch_Battle_Input.h"

struct TBattleInputState {
    TCursorTarget CursorTarget;
    bool CursorHasTarget = false;
    // The object the forecast hint belongs to (the field's mouse catcher): the
    // hint stays while the cursor is over it and closes when it leaves.
    TGUI_Object* ForecastHintOwner = nullptr;
};
extern TBattleInputState BattleInputState;
