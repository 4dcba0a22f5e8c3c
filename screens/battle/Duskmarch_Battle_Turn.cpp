/*
 * Steps the shown battle once a frame and turns each performed decision into timed playback.
 * RunBattleTurn takes Turn.State from ChooseActor through AwaitOrder, or straight, to Perform and
 * back; PerformBattleDecision ends the wait for an order. The actions of a decision pass through
 * PlayDecisionActions and PlayComplexAction to the timeline, the log and, while the window shows,
 * the show. A new actor is chosen only once the timeline is empty. The walked cells, the playback
 * actor and the freeze count are file variables that outlive a call.
 */
#include "screens/battle/Duskmarch_Battle_Turn_Private.h"

#include <cstdio>
#include <deque>
#include <utility>

#include "battle/rules/Battle_Loop.h"
#include "engine/QX9_System.h"
#include "model/Support.h"
#include "screens/battle/Duskmarch_BattleScreenState.h"
#include "screens/battle/Duskmarch_BattleTurnDriverState.h"
#include "screens/battle/field/Duskmarch_Battle_Effects.h"
#include "screens/battle/field/Duskmarch_Battle_PlaybackShow.h"

TBattleTurnDriverState BattleTurnDriverState;

// Moves the stage only: BattleDecision must already hold the order, and PlayerTurnAsked stays set
// so that the hook still hears of it.
void PerformBattleDecision()
{
    BattleTurnDriverState.Turn.State = TBattleTurnState::Perform;
}

// IdleLatch, Played, FastBattleRequested and the freeze count keep their values.
void ResetBattleTurn()
{
    BattleTurnDriverState.Turn = TBattleTurnRecord{};
}

void RequestFastBattle(bool on)
{
    BattleTurnDriverState.FastBattleRequested = on ? 1 : 0;
}

const TBattleTurnRecord& BattleTurn()
{
    return BattleTurnDriverState.Turn;
}
SCREEN_INTERFACE_INSTANCE(TBattleTurnHooks, BattleTurnHooks);

int32_t UnshownAnimationLength(int32_t, int32_t, const std::string&)
{
    return 1000;
}

void EndBattleWithoutWorld(uint8_t)
{
    std::fprintf(stderr, "EndBattle: no world steps installed; the outcome is not applied\n");
}

namespace {

int32_t Now()
{
    return GameTimeSource != nullptr ? GameTimeSource(true) : 0;
}

bool TimelineRunning(const TBattle& battle)
{
    return battle.EventCount > 0;
}

int32_t WalkedCells = 0;
int32_t WalkedSide = 0, WalkedSlot = 0;
// Callback for BuildComplexActions; PlayDecisionActions must set the three Walked values first. A
// personage other than the decision's actor gets 0.
int32_t CellsOf(int32_t side, int32_t slot)
{
    return side == WalkedSide && slot == WalkedSlot ? WalkedCells : 0;
}

// The decision in hand is the answer to a player's turn.
bool PlayerTurnAsked = false;

// The freeze guard: the same actor chosen BattleFreezeRepeats times in a
// row means the battle froze, as the headless loop judges it.
const TBattle* RepeatBattle = nullptr;
int32_t RepeatCount = 0, RepeatSide = 0, RepeatSlot = 0;
// Counts the repeats after the first choice: three choices of one personage in a row give 0, 1, 2.
// Another personage or another battle object starts again at 0.
bool ActorChosenTooOften(const TBattle& battle, const TBattleDecision& decision)
{
    if (&battle != RepeatBattle) {
        RepeatBattle = &battle;
        RepeatCount = RepeatSide = RepeatSlot = 0;
    }
    RepeatCount = decision.Side == RepeatSide && decision.Slot == RepeatSlot ? RepeatCount + 1 : 0;
    RepeatSide = decision.Side;
    RepeatSlot = decision.Slot;
    return RepeatCount >= BattleFreezeRepeats;
}

bool Shown()
{
    return BattleScreenState.Show == TBattleShow::Shown;
}

int32_t PlaybackSide = 0, PlaybackSlot = 0;
// The callback gets only an animation name, so PlayComplexAction has to set PlaybackSide and
// PlaybackSlot before it plans.
int32_t LengthOf(const std::string& animation)
{
    return Shown() ? ShowAnimationLength(PlaybackSide, PlaybackSlot, animation)
                   : UnshownAnimationLength(PlaybackSide, PlaybackSlot, animation);
}

} // namespace

// Over may be set while actions are still on the timeline; waiting for it to empty lets them play
// out.
bool BattleScreenFinished(const TBattle& battle)
{
    return battle.Over != 0 && !TimelineRunning(battle);
}

void PlayComplexAction(TBattle& battle, const TComplexAction& complex, TStepTable& steps, int32_t now)
{
    PlaybackSide = complex.Side;
    PlaybackSlot = complex.Slot;
    TAnimationContext context;
    if (complex.Side >= 1 && complex.Side <= 2 && complex.Slot >= 1 && complex.Slot <= ArmySlotCount) {
        const TPersonage& p = battle.Personage(complex.Side, complex.Slot);
        context.Bow = p.BonusSet.Has(bBow);
        context.DefenceStance = p.Stance == pDefense || p.Stance == pCover;
        if (Shown())
            ShowAnimationContext(complex.Side, complex.Slot, context);
    }
    std::vector<TPlannedElement> plan = PlanComplexAction(complex, steps, now, context, LengthOf);
    // plan[i] times complex.Actions[i], so the plan must not be longer than the action list.
    for (size_t i = 0; i < plan.size(); ++i) {
        TBattleAction a = complex.Actions[i].Action;
        a.Start = plan[i].Start;
        a.Duration = plan[i].Duration;
        // Only an animation takes a place on the timeline; an action without
        // one (a blessing, an effect's tick, a blow from the side) was
        // performed all the same and has its line in the log.
        if (!plan[i].Animation.empty())
            battle.QueueAction(a);
        // An action starting at 2000 has its line due at 2800.
        QueueBattleLogEntry(a, a.Start + 800);
    }
    if (Shown())
        ShowComplexAction(complex, plan);
    std::deque<TPlayedComplexAction>& played = BattleTurnDriverState.Played;
    if (played.size() >= PlayedActionLogLength)
        played.pop_front();
    // The plan is moved away here, so this has to come after ShowComplexAction has used it.
    played.push_back({complex, std::move(plan)});
}

void PlayDecisionActions(TBattle& battle, const TActionList& actions, int32_t cellsWalked, int32_t now)
{
    WalkedCells = cellsWalked;
    WalkedSide = BattleDecision.Side;
    WalkedSlot = BattleDecision.Slot;
    const std::vector<TComplexAction> list = BuildComplexActions(actions, CellsOf);
    // One table serves the whole decision, so that later complex actions are timed against the
    // earlier ones.
    TStepTable steps;
    for (const TComplexAction& complex : list)
        PlayComplexAction(battle, complex, steps, now);
}

// An actor who needs no order is chosen and performed in one call, because the Perform block
// follows the stage branches. A player's turn stops at AwaitOrder and comes back each frame until
// the stage changes. When SelectNextActor gives false, the stage stays and the next frame asks
// again.
void RunBattleTurn()
{
    if (!CurrentBattle)
        return;
    TBattle& battle = *CurrentBattle;
    if (BattleScreenFinished(battle))
        return;
    bool refreshed = false;
    if (BattleTurnDriverState.Turn.State == TBattleTurnState::ChooseActor && TimelineRunning(battle)) {
        // The engine's choice draws from the battle's random numbers even
        // when it then refuses a busy timeline: ask only once it is idle, so
        // that the shown battle is the one the loop plays.
        battle.UpdateTimeline();
    } else if (BattleTurnDriverState.Turn.State == TBattleTurnState::ChooseActor) {
        // A new choice: whatever was asked before (a battle started anew
        // from the menu) is not this decision's.
        PlayerTurnAsked = false;
        const bool selected = battle.SelectNextActor(BattleDecision);
        if (selected && ActorChosenTooOften(battle, BattleDecision)) {
            // A turn that never finishes would keep the window on this
            // battle for good: it ends here undecided, as the loop stops a
            // frozen battle, and the window goes on to the battle's end.
            std::fprintf(stderr, "Battle: side %d personage %d chosen %d times in a row; the battle froze and ends\n",
                         BattleDecision.Side, BattleDecision.Slot, BattleFreezeRepeats);
            battle.Report = "freeze.";
            battle.Over = 1;
            battle.ClearTimeline();
            // Forgetting the battle makes the next choice count from 0, even if a new battle lies
            // at the same address.
            RepeatBattle = nullptr;
            return;
        }
        if (selected) {
            if (BattleDecision.WaitForPlayer != 0 && battle.Over == 0) {
                if (BattleDecision.AutoSkip == 0) {
                    BattleTurnDriverState.Turn.State = TBattleTurnState::AwaitOrder;
                    PlayerTurnAsked = true;
                    BattleTurnDriverState.Turn.SelectedSide = BattleDecision.Side;
                    BattleTurnDriverState.Turn.SelectedSlot = BattleDecision.Slot;
                    RefreshPersonageMarkers();
                    refreshed = true;
                    ShowPersonagePanel(1, BattleDecision.Side, BattleDecision.Slot, true);
                } else {
                    // The skip is performed in this same call; PlayerTurnAsked stays false, so the
                    // PlayerDecision hook is not told.
                    BattleDecision.Mode = mSkip;
                    BattleTurnDriverState.Turn.State = TBattleTurnState::Perform;
                }
            } else {
                BattleTurnDriverState.Turn.State = TBattleTurnState::Perform;
                ShowPersonagePanel(1, BattleDecision.Side, BattleDecision.Slot, false);
            }
            RefreshInitiativeQueue();
        }
    } else {
        battle.UpdateTimeline();
    }
    if (BattleTurnDriverState.Turn.State == TBattleTurnState::Perform) {
        int32_t cells = 0;
        if (BattleDecision.Side >= 1 && BattleDecision.Side <= 2 && BattleDecision.Slot >= 1 &&
            BattleDecision.Slot <= ArmySlotCount) {
            // Has to be read before PerformAction moves the personage; afterwards both cells would
            // be the same and the distance 0.
            const THexCell before = battle.PersonageCell(BattleDecision.Side, BattleDecision.Slot);
            if (PlayerTurnAsked)
                BattleTurnHooks.PlayerDecision(BattleDecision);
            TActionList actions;
            battle.PerformAction(BattleDecision, actions);
            cells = GetHexDistance(before, battle.PersonageCell(BattleDecision.Side, BattleDecision.Slot));
            PlayDecisionActions(battle, actions, cells, Now());
        }
        // The stage goes back even when side or slot was out of range and nothing was performed,
        // or the driver would stay in Perform.
        BattleTurnDriverState.Turn.State = TBattleTurnState::ChooseActor;
        PlayerTurnAsked = false;
        ShowPersonagePanel(1, BattleDecision.Side, BattleDecision.Slot, true);
        ShowPersonagePanel(2, BattleDecision.TargetSide, BattleDecision.TargetSlot, true);
        if (BattleDecision.Side > 0 && BattleDecision.Slot > 0)
            UpdatePanelStats(1);
        if (BattleDecision.TargetSide > 0 && BattleDecision.TargetSlot > 0)
            UpdatePanelStats(2);
        RefreshPersonageMarkers();
        refreshed = true;
    }
    if (!refreshed)
        AnimateMarkers();
    // IdleLatch gives one marker refresh per quiet spell, on its second idle frame: busy, idle,
    // idle, idle leaves 0, 1, 2, 2, with the refresh on the step to 2.
    if (TimelineRunning(battle)) {
        BattleTurnDriverState.IdleLatch = 0;
    } else if (BattleTurnDriverState.IdleLatch == 0) {
        BattleTurnDriverState.IdleLatch = 1;
    } else if (BattleTurnDriverState.IdleLatch == 1) {
        RefreshPersonageMarkers();
        BattleTurnDriverState.IdleLatch = 2;
    }
}

void BattleScreen_FastBattle()
{
    if (!CurrentBattle)
        return;
    TBattle& battle = *CurrentBattle;
    // An order still awaited is dropped. The stage returns to ChooseActor even after a freeze, so
    // the frame driver can go on from there.
    PlayerTurnAsked = false;
    if (!PlayFastBattle(battle))
        std::fprintf(stderr, "Fast battle: the battle froze; the window goes on with it as it stands\n");
    BattleTurnDriverState.Turn.State = TBattleTurnState::ChooseActor;
}

// Clearing the effects drops their remaining tasks along with the actors, so none of them runs on
// into a later battle.
void EndBattle(uint8_t result)
{
    ShowPersonagePanel(1, -1, -1, false);
    ShowPersonagePanel(2, -1, -1, false);
    BattleTurnHooks.EndBattleWorld(result);
    EffectsManager.Clear();
}
