// The battle turn driver: once a frame it asks the engine for the next
// actor, waits for the player's order or takes the engine's decision, lets
// the engine carry it out and hands the resulting actions to the playback.
// What only the battle's own files use is in Duskmarch_Battle_Turn_Private.h.
#pragma once

#include <cstdint>
#include <vector>

#include "battle/Battle.h"
#include "screens/Duskmarch_ScreenInterfaces.h"
#include "screens/battle/field/Duskmarch_Battle_Playback.h"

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

// The animation length the timing takes without the show: 1000 ms.
int32_t UnshownAnimationLength(int32_t side, int32_t slot, const std::string& animation);
// The battle's end without the map's world steps: a log line.
void EndBattleWithoutWorld(uint8_t result);

// What the driver asks of the show and of the game around the battle.
// Installed by WireBattleShow (PlayComplexAction, AnimationLength, AnimationContext) and
// WireBattleWorld (EndBattleWorld) (screens/battle/Duskmarch_BattleWiring.cpp);
// PlayerDecision only by app/FixtureBattle.cpp, which replaces EndBattleWorld in a fixture battle too.
#define BATTLE_TURN_HOOKS_ENTRIES(X)                                                                               \
    /* The playback of one performed decision; the window installs the show (animations, sounds, effects, */       \
    /* texts). Without one the elements are only timed and queued on the engine's timeline. */                     \
    X(void, PlayComplexAction, (const TComplexAction& complex, const std::vector<TPlannedElement>& plan))          \
    /* The animation length by name for the timing. */                                                             \
    X(int32_t, AnimationLength, (int32_t side, int32_t slot, const std::string& animation), UnshownAnimationLength) \
    /* The model's side of an animation's choice before a complex action is timed: the pike's stance (the */       \
    /* model switches its base set) giving the far flag, and the model's death animation (left: not far, */        \
    /* "death"). */                                                                                                \
    X(void, AnimationContext, (int32_t side, int32_t slot, TAnimationContext& context))                            \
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
