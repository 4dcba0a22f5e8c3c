// The battle turn driver: once a frame it asks the engine for the next
// actor, waits for the player's order or takes the engine's decision, lets
// the engine carry it out and hands the resulting actions to the playback.
// What only the battle's own files use is in Duskmarch_Battle_Turn_Private.h.
#pragma once

#include <cstdint>

#include "battle/Battle.h"
#include "screens/Duskmarch_ScreenInterfaces.h"

// The turn driver's stage: choose the next actor, wait for the player's
// order, perform the decision.
enum class TBattleTurnState : uint8_t { ChooseActor, AwaitOrder, Perform };
struct TBattleTurnRecord {
    TBattleTurnState State = TBattleTurnState::ChooseActor;
    int32_t SelectedSide = 0;
    int32_t SelectedSlot = 0;
};
// The driver's stage and the actor it waits for or plays.
const TBattleTurnRecord& BattleTurn();

// The battle's end without the map's world steps: a log line.
void EndBattleWithoutWorld(uint8_t result);

// What the driver asks of the game around the battle. Installed by
// WireBattleWorld (EndBattleWorld) (screens/battle/Duskmarch_BattleWiring.cpp);
// PlayerDecision only by app/FixtureBattle.cpp, which replaces EndBattleWorld in a fixture battle too.
// The show of the battle window is called directly, as the window's state
// says (TBattleShow, Duskmarch_BattleScreenState.h).
#define BATTLE_TURN_HOOKS_ENTRIES(X)                                                                               \
    /* A decision the player was asked for, as the driver performs it (the player's order or the suggestion */     \
    /* the window let stand): a test run prints it. */                                                             \
    X(void, PlayerDecision, (const TBattleDecision& decision))                                                     \
    /* The battle's outcome to the world: the map screen's world steps. */                                         \
    X(void, EndBattleWorld, (uint8_t result), EndBattleWithoutWorld)
SCREEN_INTERFACE_RECORD(TBattleTurnHooks, BATTLE_TURN_HOOKS_ENTRIES)
extern TBattleTurnHooks BattleTurnHooks;

// One frame of the driver on CurrentBattle and BattleDecision.
void RunBattleTurn();
// Resolves the rest of the battle without animation, the computer deciding
// for both sides.
void BattleScreen_FastBattle();
// Whether the battle is finished for the screen: over and the timeline empty.
bool BattleScreenFinished(const TBattle& battle);
