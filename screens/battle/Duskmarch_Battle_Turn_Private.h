// Duskmarch_Battle_Turn_Private: the turn driver's own steps, for the battle
// group's files and its tests: the decision performed, the driver reset, the
// fast battle asked for, a decision's complex actions played, the HUD and log
// calls it makes, the battle's end. The driver's face to the other groups is
// Duskmarch_Battle_Turn.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battle/Battle.h"
#include "screens/Duskmarch_ScreenInterfaces.h"
#include "screens/battle/Duskmarch_Battle_Turn.h"
#include "screens/battle/field/Duskmarch_Battle_Playback.h"

// The player's decision stands: the driver performs it at its next frame.
void PerformBattleDecision();
// The driver back at its first stage, no actor (a new battle).
void ResetBattleTurn();
// F3 or the fast battle's button asked for the rest of the battle unshown
// (true), or the battle window opened (false).
void RequestFastBattle(bool on);

// The animation length the timing takes without the show: 1000 ms.
int32_t UnshownAnimationLength(int32_t side, int32_t slot, const std::string& animation);
// Plays one complex action: times its elements against the step table
// (PlanComplexAction), queues the animated ones on the battle's timeline and
// in the battle log, hands the plan to the show while the window shows
// (BattleScreenState.Show, ShowComplexAction) and keeps it among the
// actions played (BattleTurnDriverState.Played).
void PlayComplexAction(TBattle& battle, const TComplexAction& complex, TStepTable& steps, int32_t now);
// Builds the complex actions of one decision and plays them in order.
void PlayDecisionActions(TBattle& battle, const TActionList& actions, int32_t cellsWalked, int32_t now);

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
