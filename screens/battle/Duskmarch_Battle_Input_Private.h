// Duskmarch_Battle_Input_Private: the battle window's input steps, for the
// battle group's files and its tests: a pick resolved into a target, the
// order a click or a slot gives, the cursor's target shown and forgotten, the
// slots' choice and hint. The input's face to the other groups is
// Duskmarch_Battle_Input.h.
#pragma once

#include <cstdint>
#include <string>

#include "battle/Battle.h"
#include "screens/Duskmarch_ScreenInterfaces.h"
#include "screens/battle/Duskmarch_Battle_Input.h"
#include "screens/battle/field/Duskmarch_Battle_Field_Private.h"

// Whether the personage attacks in melee: the attack mode mFight.
bool IsMeleeActor(const TBattle& battle, int32_t side, int32_t slot);

// Resolves the two pick values read under the cursor (the personage pass
// and the direction pass) for the acting personage of the decision; whether
// they designate a valid target. Only in the player's turn.
bool ResolvePick(const TBattle& battle, const TBattleDecision& decision, uint32_t indexPick, uint32_t directPick,
                 TCursorTarget& target);

// The decision a click on the target gives: true when the player's order is
// given (the turn goes on to Perform), false when the click is ignored. Without a target
// (nullptr) the click counts only for a personage with nothing to do.
bool GiveOrderAt(TBattle& battle, TBattleDecision& decision, const TCursorTarget* target);

// The slot's choice: fills the decision; true when the order is given (the
// turn goes on to Perform), false for a spell slot, which waits for its target.
bool ChooseActionSlot(TBattle& battle, TBattleDecision& decision, uint8_t kind, int32_t value);
// The telemetry kind a slot's choice writes.
uint8_t ActionSlotTelemetryKind(uint8_t kind);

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
