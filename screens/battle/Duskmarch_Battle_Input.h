// The battle window's input: what the cursor designates on the field (from
// the two picking passes), the order a click gives, the action slots'
// choices and hints, and the forecast shown over a target.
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

// Whether the personage attacks in melee: the attack mode mFight.
bool IsMeleeActor(const TBattle& battle, int32_t side, int32_t slot);

// Resolves the two pick values read under the cursor (the personage pass
// and the direction pass) for the acting personage of the decision; whether
// they designate a valid target. Only in the player's turn.
bool ResolvePick(const TBattle& battle, const TBattleDecision& decision, uint32_t indexPick, uint32_t directPick,
                 TCursorTarget& target);

// The decision a click on the target gives: true when the player's order is
// given (turn state 2), false when the click is ignored. Without a target
// (nullptr) the click counts only for a personage with nothing to do.
bool GiveOrderAt(TBattle& battle, TBattleDecision& decision, const TCursorTarget* target);

// The slot's choice: fills the decision; true when the order is given
// (turn state 2), false for a spell slot, which waits for its target.
bool ChooseActionSlot(TBattle& battle, TBattleDecision& decision, uint8_t kind, int32_t value);
// The telemetry kind a slot's choice writes.
uint8_t ActionSlotTelemetryKind(uint8_t kind);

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
// The cursor rests on no target any more (the field left, the window closed).
void ForgetCursorTarget();

// The cursor's target from the picks read under it (x, y): false without a
// battle, outside the player's turn or when nothing is read.
bool ResolvePick(int32_t x, int32_t y);
// The same from two pick values (the personage pass, the direction pass).
bool ResolveCursorPick(uint32_t indexPick, uint32_t directPick);
// The living personage straight under the cursor (the personage pass),
// whatever the acting personage may do to it: the right button's info.
bool PersonageUnderCursor(int32_t x, int32_t y, int32_t& side, int32_t& slot);
void GiveOrder();
void ShowCursorTarget();
void SelectActionSlot(int32_t slot);
// The slot's hint, belonging to owner (the slot's button: it closes when
// the pointer leaves it); nothing for a slot without a hint.
void ShowActionSlotHint(int32_t slot, TGUI_Object* owner = nullptr);
// The hint text of an action slot (empty for none).
std::u16string ActionSlotHintText(int32_t slot);
// The item an item slot offers (0 for another slot or an empty belt place).
int32_t ActionSlotItem(int32_t slot);
