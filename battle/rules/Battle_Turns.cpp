// The turn engine: who acts next, the start of a round, the end of the
// battle at an empty side or the round limit, and the timeline of running
// visual events that keeps a shown battle waiting while models move, turn
// and strike.
#include <cmath>

#include "battle/Battle.h"
#include "battle/rules/Battle_Rules.h"
#include "model/FixedPoint.h"
#include "model/Support.h"

namespace {

int32_t BattleNow()
{
    // An installed GameTimeSource replaces the system clock for the whole timeline. Start times of
    // queued actions must come from the same clock.
    return GameTimeSource != nullptr ? GameTimeSource(true) : GetTimeMs(true);
}

bool IsMoveMode(uint8_t mode)
{
    return mode == mMove || mode == mMoveTo || mode == mRetreat;
}

// The events that keep the battle busy: strikes, shots and spells.
bool IsBusyMode(uint8_t mode)
{
    // The range relies on the order of the modes: everything from mShoot to mAllyAll counts as
    // busy.
    return mode == mFight || mode == mFightGroup || mode == mFightLong || mode == mFightCounter ||
           (mode >= mShoot && mode <= mAllyAll);
}

} // namespace

// Gives each personage a different number. Slot and side add at most 2 * ArmySlotCount - 1, less
// than one point of initiative. With 12 slots, initiative 10 and slot 3 give 240 + 18 + 1 = 259 on
// side 1 and 258 on side 2. The 3000 puts those who have not waited first, as long as initiative
// makes less difference than that.
int32_t TBattle::GetTurnPriority(int32_t side, int32_t n) const
{
    const int32_t priority =
        GetPersonageStat(side, n, statInitiative) * (2 * ArmySlotCount) + 2 * (ArmySlotCount - n) + (2 - side);
    return Personage(side, n).Waited == 0 ? priority + 3000 : priority;
}

bool TBattle::StartNewRound()
{
    ++Round;
    for (int32_t s = 1; s <= 2; ++s) {
        TBattleSide& side = Sides[s];
        // RoundDamage still holds the round just ended, so the highest loss is taken before it is
        // set to 0.
        if (side.Stats.MaxRoundLoss < RoundDamage[s])
            side.Stats.MaxRoundLoss = RoundDamage[s];
        RoundDamage[s] = 0;
        for (int32_t i = 1; i <= side.LivingCount && i <= ArmySlotCount; ++i) {
            const int32_t n = side.Living[i];
            if (n < 1 || n > ArmySlotCount)
                continue;
            TPersonage& p = side.Personages[n];
            p.ActionPointsLeft = p.RoundActionPoints;
            p.RoundSteps = 0;
        }
    }
    // Round is already raised here: with a BattleEndTurn of 30, the call that brings it to 30 ends
    // the battle.
    if (Sides[1].LivingCount == 0 || Sides[2].LivingCount == 0 || Round >= BattleEndTurn)
        Over = 1;
    return Over != 0;
}

// True means the decision can be carried out. On false, mBusy asks the caller to try again later,
// and mError says that nobody can act or the battle is over.
bool TBattle::SelectNextActor(TBattleDecision& decision)
{
    std::memset(&decision, 0, sizeof decision);
    UpdateTimeline();
    if (Over != 0) {
        decision.Mode = mError;
        return false;
    }
    // The ready scan alternates the sides: 1, 2 for personage 1, then 2 ...
    auto best = [&](int32_t& side, int32_t& n) {
        bool found = false;
        int32_t top = 0;
        for (int32_t k = 1; k <= ScanCount && k <= 2 * ArmySlotCount; ++k) {
            // Odd k is side 1, even k side 2: k = 5 gives side 1, slot 3, and k = 6 side 2, slot
            // 3.
            const int32_t s = k % 2 == 1 ? 1 : 2;
            const int32_t i = (k - 1) / 2 + 1;
            const TPersonage& p = Personage(s, i);
            if (p.UnitType == 0 || p.Hits <= 0 || p.ActionPointsLeft <= 0)
                continue;
            const int32_t priority = GetTurnPriority(s, i);
            if (!found || priority > top) {
                found = true;
                top = priority;
                side = s;
                n = i;
            }
        }
        return found;
    };
    int32_t side = 0, n = 0;
    if (!best(side, n)) {
        StartNewRound();
        if (!best(side, n)) {
            decision.Mode = mError;
            return false;
        }
    }
    decision.Side = side;
    decision.Slot = n;
    ActorInitiative = GetPersonageStat(side, n, statInitiative);
    // The actor is tested before ChooseAction, so no action is worked out while it is still
    // moving. The target is known only afterwards and can hold the action back as well.
    if (IsBusy(side, n)) {
        decision.Mode = mBusy;
    } else if (ChooseAction(decision) && IsBusy(decision.TargetSide, decision.TargetSlot)) {
        decision.Mode = mBusy;
    }
    return decision.Mode != mError && decision.Mode != mBusy;
}

bool TBattle::ChooseAction(TBattleDecision& decision)
{
    if (Decider != nullptr)
        return Decider(*this, decision);
    return ComputeAction(decision);
}

void TBattle::UpdateTimeline()
{
    const int32_t now = BattleNow();
    int32_t i = 1;
    while (i <= EventCount && i <= TimelineCapacity) {
        TTimelineEvent& e = Events[i];
        if (Animated != 0 && e.Side >= 1 && e.Side <= 2 && e.Slot >= 1 && e.Slot <= ArmySlotCount) {
            TPersonage& p = Personage(e.Side, e.Slot);
            // Widened to 64 bits so that the subtraction cannot overflow.
            const int64_t span = static_cast<int64_t>(e.Finish) - e.Start;
            if (IsMoveMode(e.Mode)) {
                // The share of the walk still ahead, from 1 down to 0. The formation cell is
                // already the goal and the model is drawn back from it: start 1000, finish 1400,
                // now 1100 gives 0.75, three quarters of the move vector short of the centre. Past
                // the finish the vector is zeroed, which leaves the model on the centre.
                const float f = span != 0 ? static_cast<float>(static_cast<double>(e.Finish - now) / span) : 0.0f;
                if (f < 0)
                    for (int axis = 0; axis < 3; ++axis)
                        p.SetMoveVector(axis, 0);
                TVec3 centre;
                GetHexCellPosition(p.FormationRow, p.FormationColumn, centre);
                p.SetShownPosition(0, centre.x - f * p.GetMoveVector(0));
                p.SetShownPosition(1, centre.y);
                p.SetShownPosition(2, centre.z - f * p.GetMoveVector(2));
            }
            if (p.TurnDelta != 0) {
                double g;
                // A strike's turn starts 330 after the event and lasts 500, so at 580 it is half
                // done. Other events turn within the first fifth of their span; without a span,
                // 2.0 finishes the turn at once.
                if (e.Mode == mFight)
                    g = (static_cast<double>(now) - e.Start - 330) / 500;
                else
                    g = span != 0 ? 5.0 * (static_cast<double>(now) - e.Start) / span : 2.0;
                if (g > 1) {
                    p.Heading = p.TurnStartHeading + p.TurnDelta;
                    p.TurnDelta = 0;
                } else if (g > 0) {
                    p.Heading = RoundHalfEven(static_cast<long double>(p.TurnDelta) * g + p.TurnStartHeading);
                }
            }
        }
        // The later events move down one place, so i must stay to meet the one that took this
        // place. An event finishing exactly now is kept for another pass.
        if (e.Finish < now) {
            for (int32_t k = i; k < EventCount && k < TimelineCapacity; ++k)
                Events[k] = Events[k + 1];
            --EventCount;
        } else {
            ++i;
        }
    }
    // A turn counts in the rules (shields, blows from behind) as soon as
    // nothing runs any more: an empty timeline leaves every model facing
    // where it was turned and standing in its cell, however few frames the
    // turn or the walk was shown in, so that the shown battle and the one
    // played without frames are the same.
    if (Animated != 0 && EventCount <= 0)
        SettleModels();
}

// BusyUntil is left alone, so IsBusy can still answer true on an empty timeline.
void TBattle::ClearTimeline()
{
    EventCount = 0;
}

void TBattle::SettleModels()
{
    for (int32_t s = 1; s <= 2; ++s)
        for (int32_t n = 1; n <= ArmySlotCount; ++n) {
            TPersonage& p = Personage(s, n);
            if (p.TurnDelta != 0) {
                p.Heading = p.TurnStartHeading + p.TurnDelta;
                p.TurnDelta = 0;
            }
            if (p.GetMoveVector(0) != 0 || p.GetMoveVector(1) != 0 || p.GetMoveVector(2) != 0) {
                TVec3 centre;
                GetHexCellPosition(p.FormationRow, p.FormationColumn, centre);
                for (int axis = 0; axis < 3; ++axis)
                    p.SetMoveVector(axis, 0);
                p.SetShownPosition(0, centre.x);
                p.SetShownPosition(1, centre.y);
                p.SetShownPosition(2, centre.z);
            }
        }
}

// Busy through an event of its own, or through BusyUntil, which holds back both sides alike.
bool TBattle::IsBusy(int32_t side, int32_t n) const
{
    for (int32_t i = 1; i <= EventCount && i <= TimelineCapacity; ++i)
        if (Events[i].Side == side && Events[i].Slot == n)
            return true;
    return BattleNow() <= BusyUntil;
}

// A refused action returns false and changes neither the timeline nor BusyUntil.
bool TBattle::QueueAction(const TBattleAction& action)
{
    if (action.Duration < 1)
        return false;
    // The timeline holds 24 events; a further one is refused rather than
    // written past it.
    if (EventCount >= TimelineCapacity)
        return false;
    TTimelineEvent& e = Events[++EventCount];
    e.Side = action.Side;
    e.Slot = action.Slot;
    e.Mode = action.Mode;
    e.SubMode = action.SubMode;
    e.Start = action.Start;
    e.Finish = ClampToInt32(static_cast<int64_t>(action.Start) + action.Duration);
    if (IsBusyMode(action.Mode)) {
        // With AnimationWait the pause lasts to the latest finish and is never shortened. Without
        // it, each busy action sets the pause anew from the present moment, whatever its own
        // length. Moves do not touch it.
        if (AnimationWait) {
            if (BusyUntil < e.Finish)
                BusyUntil = e.Finish;
        } else {
            BusyUntil = ClampToInt32(static_cast<int64_t>(BattleNow()) + ActionPause);
        }
    }
    return true;
}

// Overwrites the duration in the caller's list too. Refused actions are dropped without notice,
// and the rest are still tried.
void TBattle::QueueActions(TActionList& list, int32_t duration)
{
    for (TBattleAction& action : list) {
        action.Duration = duration;
        QueueAction(action);
    }
}
