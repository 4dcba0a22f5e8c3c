// The battle window's input: what the cursor designates on the field (from
// the two picking passes), the order a click gives, the action slots'
// choices and hints, and the forecast shown over a target. What only the
// battle's own files use is in Duskmarch_Battle_Input_Private.h.
#pragma once

#include <cstdint>
#include <string>

#include "battle/Battle.h"
#include "screens/Duskmarch_ScreenInterfaces.h"
#include "screens/battle/field/Duskmarch_Battle_Field.h"

class TGUI_Object;

// What the cursor designates.
struct TCursorTarget {
    int32_t Side = 0, Slot = 0; // a personage, or 0
    // A cell target of a spell, or the personage's cell.
    THexCell Cell{0, 0};
    bool CellOnly = false;   // an empty cell (a spell's cell target)
    int32_t Direction = 0;   // the melee approach direction 1..18; 0 none (a melee target: no strike)
    THexCell Approach{0, 0}; // the cell the actor strikes from
    float Angle = 0;         // the direction arrow's turn
    bool Melee = false;
};

// What a test run's battle report (app/BattleReport.cpp) puts in: the
// window reads the picks under the cursor itself (ReadArenaPicks,
// hud/Duskmarch_Battle_HudWindow.h) and places the field's direction arrow
// (PlaceDirectionArrow, field/Duskmarch_Battle_FieldHooks.h).
#define BATTLE_INPUT_HOOKS_ENTRIES(X)                                                                              \
    /* The cursor's target as the window shows it, each frame the pointer is over the field and when it */       \
    /* leaves it for a control: a test run prints it. */                                                           \
    X(void, CursorShown, (bool overField))
SCREEN_INTERFACE_RECORD(TBattleInputHooks, BATTLE_INPUT_HOOKS_ENTRIES)
extern TBattleInputHooks BattleInputHooks;
// What the cursor rests on, and whether it rests on a target at all.
const TCursorTarget& BattleCursorTarget();
bool BattleCursorHasTarget();
// The hint text of an action slot (empty for none).
std::u16string ActionSlotHintText(int32_t slot);
// The item an item slot offers (0 for another slot or an empty belt place).
int32_t ActionSlotItem(int32_t slot);
