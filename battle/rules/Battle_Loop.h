// The battle played to its end without animation: the loop the battle
// screen's fast battle and the headless tools share, so that both give the
// same battle for the same seed and the same decisions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "battle/Battle.h"

// Answers a decision that waits for the player; it may change the decision
// in place (it holds the engine's suggestion). nullptr: the suggestion stands.
// A source that hands the side to the computer instead (BeginFastBattle)
// leaves the turn to the computer's own choice.
using TPlayerDecisionSource = std::function<void(TBattleDecision& decision)>;

// The same actor selected this many times in a row means the battle froze.
constexpr int32_t BattleFreezeRepeats = 50;

// Runs select, perform, queue until the battle is over or nobody can be
// selected. After each decision the timeline is emptied and, in a battle
// that is shown, the models are settled (facing where they were turned,
// standing in their cells, as the screen leaves them once its timeline has
// run out). A frozen battle stops with Report "freeze." and false;
// otherwise true.
bool PlayBattleLoop(TBattle& battle, const TPlayerDecisionSource& player = nullptr);

// The fast battle's hand-over: the player's side goes to the computer, the
// shown battle's timeline and pauses are dropped, and the aftermath knows
// the battle was not played to its end by hand. PlayBattleLoop then plays
// the rest as the computer would.
void BeginFastBattle(TBattle& battle);
// The fast battle of a shown battle: the hand-over above, the rest played by
// the computer, and the timeline left empty for the window that goes on with
// the finished battle. False when the battle froze (PlayBattleLoop).
bool PlayFastBattle(TBattle& battle);

// Bytes as lower-case hex, two digits a byte.
std::string BytesToHex(const void* data, size_t size);
// The two finished side records of a battle (TBattle.Finish), one after the
// other, as hex: the form in which the battle screen's test mode and the
// harness print them, so that a test compares them byte for byte.
std::string BattleSidesToHex(const TBattleSide& side1, const TBattleSide& side2);

// The decision's bytes as lower-case hex (112 characters), and back; false
// for a line of any other length or with a non-hex character.
std::string DecisionToHex(const TBattleDecision& decision);
bool DecisionFromHex(const std::string& line, TBattleDecision& decision);
