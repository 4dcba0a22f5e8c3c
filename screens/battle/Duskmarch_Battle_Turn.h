// The battle turn driver: once a frame it asks the engine for the next
// actor, waits for the player's order or takes the engine's decision, lets
// the engine carry it out and hands the resulting actions to the playback.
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
// The player's decision stands: the driver performs it at its next frame.
void PerformBattleDecision();
// The driver back at its first stage, no actor (a new battle).
void ResetBattleTurn();
// F3 or the fast battle's button asked for the rest of the battle unshown
// (true), or the battle window opened (false).
void RequestFastBattle(bool on);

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
// Plays one complex action: times its elements against the step table
// (PlanComplexAction), queues the animated ones on the battle's timeline and
// in the battle log, and hands the plan to the show (BattleTurnHooks.PlayComplexAction).
void PlayComplexAction(TBattle& battle, const TComplexAction& complex, TStepTable& steps, int32_t now);
// Builds the complex actions of one decision and plays them in order.
void PlayDecisionActions(TBattle& battle, const TActionList& actions, int32_t cellsWalked, int32_t now);
// Resolves the rest of the battle without animation, the computer deciding
// for both sides.
void BattleScreen_FastBattle();
// Whether the battle is finished for the screen: over and the timeline empty.
bool BattleScreenFinished(const TBattle& battle);

// The HUD and the log of a later screen; empty until then.
void ShowPersonagePanel(int32_t panel, int32_t side, int32_t slot, bool active);
void UpdatePanelStats(int32_t panel);
void RefreshInitiativeQueue();
void RefreshPersonageMarkers();
bool AnimateMarkers();
void QueueBattleLogEntry(const TBattleAction& action, int32_t due);
void FlushBattleLog(int32_t now);

// The battle's end: the outcome goes to the world through the map screen's
// world steps (BattleTurnHooks.EndBattleWorld), then the screen is tidied.
void EndBattle(uint8_t result);
