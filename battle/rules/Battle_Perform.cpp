// Carrying out a decision: the rule steps of an action in order (who
// strikes first, who strikes back, who else is hit) and the visual elements
// the battle screen plays, one per animation.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "battle/Battle.h"
#include "battle/rules/Battle_Tables.h"
#include "model/ai/AIMain_Settings.h"
#include "model/personage/Personage_Rules.h"

namespace {

// Read after ApplyAction, when the variable that went in as the way of striking holds the victim's
// reaction; mDie and mHorseDie both count as felled.
bool Fells(uint8_t reaction)
{
    return reaction == mDie || reaction == mHorseDie;
}

// Slot number of whoever stands on the cell, 0 for nobody. The sign, which tells the side
// (positive for side 1, negative for side 2), is dropped, so -4 gives 4. The caller must know the
// side already.
int32_t Occupant(const TCellMapInt& cells, THexCell cell)
{
    const int32_t v = std::abs(ReadCellMapInt(cells, cell));
    // An entry beyond the last army slot names no personage and counts as empty.
    return v <= ArmySlotCount ? v : 0;
}

} // namespace

// Every AddAction overload ends here. The type places the entry in time: 0 and 1 join the current
// step, 2 and 3 open a new one, and 1 and 3 store the step negated. From step 0, types 1, 0, 2, 1
// give steps 0, 0, 2, -2; in the first step the sign cannot be seen.
void TBattle::AppendAction(uint8_t type, TActionList& list, int32_t side, int32_t slot, int32_t targetSide,
                           int32_t targetSlot, uint8_t mode, uint8_t subMode, const TPersonageDelta* delta,
                           uint8_t targetMark)
{
    // A mode below mMove has nothing to show. Returning before the step count is touched means
    // that a dropped entry opens no new step either.
    if (mode < mMove)
        return;
    if (type == 2 || type == 3)
        ActionStep += 2;
    TBattleAction a;
    // Clears the padding too, and leaves Delta all zero for the entries that pass none.
    std::memset(&a, 0, sizeof a);
    a.Side = side;
    a.Slot = slot;
    a.TargetSide = targetSide;
    a.TargetSlot = targetSlot;
    a.Mode = mode;
    a.SubMode = subMode;
    if (delta != nullptr)
        a.Delta = *delta;
    a.Step = type == 1 || type == 3 ? -ActionStep : ActionStep;
    a.TargetMark = targetMark;
    list.push_back(a);
}

void TBattle::AddAction(uint8_t type, TActionList& list, int32_t side, int32_t slot, uint8_t mode, uint8_t targetMark)
{
    AppendAction(type, list, side, slot, 0, 0, mode, 0, nullptr, targetMark);
}

void TBattle::AddAction(uint8_t type, TActionList& list, int32_t side, int32_t slot, int32_t targetSide,
                        int32_t targetSlot, uint8_t mode, uint8_t subMode)
{
    AppendAction(type, list, side, slot, targetSide, targetSlot, mode, subMode, nullptr, 0);
}

void TBattle::AddAction(uint8_t type, TActionList& list, int32_t side, int32_t slot, uint8_t mode, uint8_t subMode,
                        const TPersonageDelta& delta)
{
    AppendAction(type, list, side, slot, 0, 0, mode, subMode, &delta, 0);
}

void TBattle::AddAction(uint8_t type, TActionList& list, int32_t side, int32_t slot, int32_t targetSide,
                        int32_t targetSlot, uint8_t mode, uint8_t subMode, const TPersonageDelta& delta)
{
    AppendAction(type, list, side, slot, targetSide, targetSlot, mode, subMode, &delta, 0);
}

// A loose test for the group strike: it asks only for a bonus that allows a counter-attack, not
// for distance or facing. CanCounter decides later for each personage.
bool TBattle::CanCounterAny(int32_t side, int32_t n) const
{
    const TPersonage& p = Personage(side, n);
    // A pitchfork counters once: PerformCounter raises CounterCount, and from 1 on this bonus bars
    // the counter, even when the personage also holds another bonus from the list below.
    if (p.BonusSet.Has(bPitchfork) && SlotState(side, n).CounterCount >= 1)
        return false;
    return HoldsAny(p.BonusSet, {bPitchfork, bSpear, bPike, bPaw, tFencingMaster});
}

// Whether this personage may strike the attacker first, given where the attacker stands. Unlike
// CanCounterAny it checks reach and facing as well as the bonuses.
bool TBattle::CanCounter(int32_t side, int32_t n, THexCell attackerCell) const
{
    const TPersonage& p = Personage(side, n);
    const THexCell own = PersonageCell(side, n);
    bool r = HoldsAny(p.BonusSet, {bPitchfork, bSpear, bPike, bPaw, tFencingMaster});
    // Beyond the neighbouring cells only a personage whose weapon is a pike can answer; at
    // distance 2 a spear fails here.
    if (GetHexDistance(own, attackerCell) > 1 && WeaponBonus(side, n) != bPike)
        r = false;
    // An attack from behind prevents the counter, except for a holder of bPaw, whose heading does
    // not matter.
    if (!p.BonusSet.Has(bPaw))
        r = r && !IsBackAttack(attackerCell, own, p.Heading);
    if (p.BonusSet.Has(bPitchfork) && SlotState(side, n).CounterCount >= 1)
        r = false;
    return r;
}

namespace {

// The turn of a model toward a point of the arena.
void TurnTowardPoint(TPersonage& p, double x, double z)
{
    // The offsets are rounded to four decimals before the angle is taken, so that tiny differences
    // in the shown position do not change the heading.
    const double dx = std::nearbyint((x - p.GetShownPosition(0)) * 10000) / 10000;
    const double dz = std::nearbyint((z - p.GetShownPosition(2)) * 10000) / 10000;
    // Headings are counted in ten-thousandths of a radian, a full circle being about 62832. The
    // half turn added moves atan2's range of -pi to pi up to 0 to 62832; a point straight along
    // positive z gives 31416.
    const double h = std::nearbyint((std::atan2(dx, dz) + M_PI) * 10000);
    double t = std::nearbyint(h - static_cast<double>(p.Heading));
    // Takes the shorter way round. With a heading of 60000 and a wanted 2000 the difference is
    // -58000, which becomes 4832: a small turn across zero instead of nearly a full one.
    if (t > 31415.9265)
        t = std::nearbyint(t - 62831.853);
    else if (t < -31415.9265)
        t = std::nearbyint(t + 62831.853);
    // Only the turn is recorded, as a start and a signed difference; Heading itself is left as it
    // is here.
    p.TurnDelta = static_cast<int64_t>(t);
    p.TurnStartHeading = p.Heading;
}

} // namespace

// Aims at the centre of the other's cell, measured from this personage's own shown position.
// PlaceAndTurn therefore sets that position before it calls this.
void TBattle::TurnToward(int32_t side, int32_t n, int32_t otherSide, int32_t otherN)
{
    TPersonage& p = Personage(side, n);
    // Someone acting on himself has no direction to turn to; the turn is set to zero so that an
    // earlier one is not left standing.
    if (side == otherSide && n == otherN) {
        p.TurnDelta = 0;
        p.TurnStartHeading = p.Heading;
        return;
    }
    TVec3 target;
    const THexCell cell = PersonageCell(otherSide, otherN);
    GetHexCellPosition(cell.Row, cell.Column, target);
    TurnTowardPoint(p, target.x, target.z);
}

// Puts the model on the centre of its formation cell, then turns it toward a personage or, when
// otherSide is below 1, toward a cell. Mind the order of the arguments: column before row, slot
// before side. With all four zero it is only placed and its turn fields stay as they were.
void TBattle::PlaceAndTurn(int32_t side, int32_t n, int32_t column, int32_t row, int32_t otherN, int32_t otherSide)
{
    TPersonage& p = Personage(side, n);
    TVec3 centre;
    GetHexCellPosition(p.FormationRow, p.FormationColumn, centre);
    p.SetShownPosition(0, centre.x);
    p.SetShownPosition(1, centre.y);
    p.SetShownPosition(2, centre.z);
    if (otherSide >= 1 && otherSide <= 2 && otherN >= 1 && otherN <= ArmySlotCount) {
        TurnToward(side, n, otherSide, otherN);
    } else if (otherSide < 1 && column > 0) {
        TVec3 target;
        GetHexCellPosition(row, column, target);
        // A click on the own cell gives no direction, so the turn is cleared as in TurnToward.
        if (IsSameHexCell({row, column}, PersonageCell(side, n))) {
            p.TurnDelta = 0;
            p.TurnStartHeading = p.Heading;
        } else {
            TurnTowardPoint(p, target.x, target.z);
        }
    }
}

// One action being carried out: the parts of its decision and what its
// steps find out for the later ones.
struct TBattle::TPerform {
    // A reference, as are List and Actor: the structure must not outlive the PerformAction call
    // that fills it.
    const TBattleDecision& Decision;
    TActionList& List;
    int32_t As; // the actor
    int32_t An;
    int32_t Ts; // the target
    int32_t Tn;
    bool HasTarget;
    THexCell C; // the decision's move cell
    int32_t S;  // the spell slot
    uint8_t Mode;
    TPersonage& Actor;
    // Copied before anything is carried out, so it stays the cell the action began in even after a
    // move.
    THexCell ActorCell;
    // Goes into ApplyAction as the way of acting and is read afterwards as the reaction of the one
    // acted on. It must be set anew before each ApplyAction, or the last victim's reaction would
    // be taken for the next way of striking.
    uint8_t R;     // the reaction of the last step
    // Kept apart from R because R is overwritten by the strike before the actor's own entry is
    // added.
    uint8_t Shown; // the actor's shown action
    int32_t Dealt = 0;
    bool Group = false; // a long sword's strike on the target and its flanks
    bool CounterFirst = false;
    bool FightBack = false;
    // Stays true once any strike made through PerformStrike has felled someone, while R tells only
    // of the last.
    bool Killed = false;
    int32_t Circle = 0; // eCureCircle or eStrikeCircle of the spell
    // Slot numbers on the target's side, 0 where nobody is struck.
    int32_t FlankLeft = 0;
    int32_t FlankRight = 0;
    bool Felled = false; // a counter-attack felled the actor
};

// Runs one decision in three parts: PerformPrepare, the branch for the mode, PerformClose. The
// list is emptied first and the steps restart at 0, so it holds this action alone.
void TBattle::PerformAction(const TBattleDecision& decision, TActionList& list)
{
    list.clear();
    ActionStep = 0;
    DeathThisAction = 0;
    const int32_t as = decision.Side;
    const int32_t an = decision.Slot;
    // Without a valid actor nothing happens and the list stays empty. An invalid target is no
    // reason to stop: it only clears hasTarget.
    if (as < 1 || as > 2 || an < 1 || an > ArmySlotCount)
        return;
    const int32_t ts = decision.TargetSide;
    const int32_t tn = decision.TargetSlot;
    const bool hasTarget = ts >= 1 && ts <= 2 && tn >= 1 && tn <= ArmySlotCount;
    // The decision is packed: its cells are read field by field.
    const THexCell c{decision.MoveCell.Row, decision.MoveCell.Column};
    const int32_t s = decision.SpellSlot;
    const uint8_t mode = decision.Mode;
    TPersonage& actor = Personage(as, an);
    const THexCell actorCell = PersonageCell(as, an);
    // R and Shown both start as the decision's mode; the preparation may replace them, for
    // instance with mShootSlow.
    TPerform x{decision, list, as, an, ts, tn, hasTarget, c, s, mode, actor, actorCell, mode, mode};

    // Preparation.
    if (!PerformPrepare(x))
        return;

    // Execution.
    const bool strikeMode = mode == mFight || mode == mShoot || mode == mEnemy || mode == mAlly;
    // A strike mode without a valid target matches none of these branches, so nothing is struck,
    // but PerformClose still runs.
    if (strikeMode && hasTarget) {
        PerformStrikes(x);
    } else if (mode == mSpell) {
        PerformSummon(x);
    } else if (mode == mAction) {
        AddAction(1, list, as, an, mAction, 0);
        UpdateMorale(as, an);
    } else if (mode == mPotion) {
        PerformPotion(x);
    }

    PerformClose(x);
}

// A counter-attack by personage k of the target's side on the actor.
void TBattle::PerformCounter(TPerform& x, int32_t k)
{
    const int32_t as = x.As, an = x.An, ts = x.Ts;
    uint8_t& r = x.R;
    r = mFightCounter;
    TBattleSlotState& state = SlotState(ts, k);
    // Held at 255, since wrapping round to 0 would let a pitchfork counter again.
    state.CounterCount = static_cast<uint8_t>(state.CounterCount < 255 ? state.CounterCount + 1 : 255);
    TurnToward(ts, k, as, an);
    // The roles are swapped: the personage of the target's side acts and the actor is the one
    // struck, so r comes back as the actor's reaction.
    ApplyAction(ts, k, r, x.S, x.C, an, as);
    // Throughout these methods the one who acts is listed with CounterDelta and the one acted on
    // with ActionDelta. The actor's own entry for this counter is added by the caller.
    AddAction(0, x.List, ts, k, as, an, mFightCounter, 0, CounterDelta);
    x.Felled = Fells(r);
}

// The target's answer to the actor's strike.
void TBattle::PerformRetort(TPerform& x)
{
    const int32_t as = x.As, an = x.An, ts = x.Ts, tn = x.Tn;
    uint8_t& r = x.R;
    const TPersonage& t = Personage(ts, tn);
    uint8_t answer;
    // eEvilProtect goes before pMagicRecoil, and both answer even when the strike has felled their
    // holder. The ordinary strike back needs a target still standing, and only it turns the target
    // toward the actor.
    if (t.BonusSet.Has(eEvilProtect))
        answer = mFightMirror;
    else if (t.BonusSet.Has(pMagicRecoil))
        answer = mFightRecoil;
    else if (!Fells(r)) {
        TurnToward(ts, tn, as, an);
        answer = mFightBack;
    } else
        return;
    r = answer;
    ApplyAction(ts, tn, r, x.S, x.C, an, as);
    // Type 2 opens a new step, so the answer follows the strike; the actor's reaction then joins
    // that same step.
    AddAction(2, x.List, ts, tn, as, an, answer, 0, CounterDelta);
    AddAction(1, x.List, as, an, ts, tn, r, 0, ActionDelta);
}

// One strike of the actor on the target's side's personage targetN; the
// damage dealt.
int32_t TBattle::PerformStrike(TPerform& x, uint8_t how, int32_t targetN, THexCell cell)
{
    x.R = how;
    // The reaction lands in x.R, where callers read it for the victim's entry right after this
    // returns.
    const int32_t d = ApplyAction(x.As, x.An, x.R, x.S, cell, targetN, x.Ts);
    x.Killed = x.Killed || Fells(x.R);
    return d;
}

// The preparation of the action: the actor placed and turned, and what the
// execution needs to know. False when the action ends with it (a move).
bool TBattle::PerformPrepare(TPerform& x)
{
    const int32_t as = x.As, an = x.An, ts = x.Ts, tn = x.Tn, s = x.S;
    const THexCell c = x.C;
    TPersonage& actor = x.Actor;
    switch (x.Mode) {
    case mMove:
    case mMoveTo:
    case mRetreat:
        return PerformPrepareMove(x);
    case mFight:
        if (!x.HasTarget)
            break;
        PerformPrepareFight(x);
        break;
    case mShoot:
        if (!x.HasTarget)
            break;
        PlaceAndTurn(as, an, 0, 0, tn, ts);
        // The aimed stance is tested last and wins: an archer in contact who holds pAimedShot
        // shoots aimed, not slowed.
        if (actor.InContact != 0)
            x.R = mShootSlow;
        if (actor.Stance == pAimedShot)
            x.R = mShootAimed;
        x.Shown = x.R;
        break;
    case mSpell:
        PlaceAndTurn(as, an, c.Column, c.Row, 0, 0);
        break;
    case mEnemy:
    case mAlly: {
        if (x.HasTarget)
            PlaceAndTurn(as, an, 0, 0, tn, ts);
        // Spell slots run from 1 to 7; any other number means no spell, and Circle stays 0.
        const TSpell* spell = s >= 1 && s <= 7 ? FindSpell(actor.Spells[s].Spell) : nullptr;
        if (spell != nullptr)
            for (int j = 1; j <= 3; ++j)
                if (spell->EffectBonus[j] == eCureCircle || spell->EffectBonus[j] == eStrikeCircle)
                    x.Circle = spell->EffectBonus[j];
        break;
    }
    default:
        break;
    }
    return true;
}

// A move, a move to a target or a retreat: the prepared action kept for
// the arrival, the move itself and the pikes set against one who comes
// close. True only for a retreat, which goes on as an action.
bool TBattle::PerformPrepareMove(TPerform& x)
{
    const TBattleDecision& decision = x.Decision;
    const int32_t as = x.As, an = x.An, ts = x.Ts, tn = x.Tn;
    const bool hasTarget = x.HasTarget;
    const THexCell c = x.C;
    const int32_t s = x.S;
    const uint8_t mode = x.Mode;
    TPersonage& actor = x.Actor;
    TActionList& list = x.List;
    // Must come before ApplyAction: the model is placed on the cell it leaves and turned from
    // there toward the one it goes to.
    PlaceAndTurn(as, an, c.Column, c.Row, 0, 0);
    TBattleSlotState& state = SlotState(as, an);
    // The sign tells the side as seen from the actor: slot 4 of the other side is kept as -4, slot
    // 4 of his own as 4. DecideFromClick reads it back the same way.
    const int32_t target = hasTarget ? (ts == as ? tn : -tn) : 0;
    // A move that stops short of the clicked cell keeps the whole order for later turns. Without a
    // target in this decision the one already stored stays.
    if (mode == mMove) {
        state.Mode = mMove;
        state.ClickCell = THexCell{decision.ClickCell.Row, decision.ClickCell.Column};
        state.SpellSlot = decision.SpellSlot;
        state.AbilityIndex = decision.AbilityIndex;
        state.ItemIndex = decision.ItemIndex;
        if (hasTarget)
            state.Target = target;
    } else if (mode == mMoveTo) {
        ClearPreparedAction(state);
        // A prepared strike is kept only for a side the player controls, a prepared spell for
        // either side. When neither applies the mode stays 0 and no target is stored.
        if (actor.AttackMode == mFight && Sides[as].PlayerControlled != 0) {
            state.Mode = mFight;
        } else if (actor.AttackMode == mSpell) {
            state.Mode = mSpell;
            state.SpellSlot = s;
        }
        if (state.Mode != 0 && hasTarget)
            state.Target = target;
    }
    ApplyAction(as, an, x.R, s, c, tn, ts);
    AddAction(1, list, as, an, mode, decision.TargetMark);
    // A plain mMove, which ends short of its goal, sets no pikes.
    if (mode == mMoveTo || mode == mRetreat) {
        // Pikes are set against one who comes close.
        const int32_t other = 3 - as;
        // Read again after ApplyAction, because ActorCell still holds the cell the action began
        // in.
        const THexCell now = PersonageCell(as, an);
        for (int32_t k = 1; k <= Sides[other].PersonageCount && k <= ArmySlotCount; ++k) {
            TPersonage& p = Personage(other, k);
            // A pike already braced is passed over, so its bearer is not shown sitting down twice.
            if (p.Hits > 0 && WeaponBonus(other, k) == bPike && p.PikeBraced == 0 &&
                GetHexDistance(PersonageCell(other, k), now) == 1) {
                p.PikeBraced = 1;
                AddAction(0, list, other, k, mSitDown, 0);
            }
        }
    }
    // False ends PerformAction before PerformClose, so a move does not reach the FinishTurn there.
    return mode == mRetreat;
}

// A melee strike: the flanks of a long sword, a pike's long reach, and
// whether the target strikes back or counters first.
void TBattle::PerformPrepareFight(TPerform& x)
{
    const int32_t as = x.As, an = x.An, ts = x.Ts, tn = x.Tn;
    const THexCell c = x.C;
    const THexCell actorCell = x.ActorCell;
    TPersonage& actor = x.Actor;
    PlaceAndTurn(as, an, 0, 0, tn, ts);
    const THexCell targetCell = PersonageCell(ts, tn);
    if (HasBonus(as, an, bLongSword)) {
        // Steps from the actor's cell, not the target's: the flanks are neighbours of the one who
        // strikes. Direction 0 or a step off the field gives 0.
        auto flank = [&](int32_t kind) {
            const int32_t d = GetFlankDirection(as, an, kind, tn, ts);
            THexCell at;
            return d != 0 && StepHexCell(actorCell.Row, actorCell.Column, d, at) ? Occupant(Cells, at) : 0;
        };
        x.FlankLeft = flank(3);
        x.FlankRight = flank(2);
        // With both flanks empty a long sword strikes like any other weapon, counters and answers
        // included.
        x.Group = x.FlankLeft + x.FlankRight > 0;
    }
    if (HasBonus(as, an, bPike) && GetHexDistance(actorCell, c) == 2) {
        x.R = mFightLong;
        actor.PikeBraced = 0;
    }
    const TPersonage& t = Personage(ts, tn);
    // Only a neighbour answers. The first set of bonuses works whatever the heading; the second
    // needs the attack not to come from behind.
    x.FightBack =
        GetHexDistance(actorCell, targetCell) == 1 &&
        (HoldsAny(t.BonusSet, {eEvilProtect, bPaw, pMagicRecoil}) ||
         (HoldsAny(t.BonusSet, {BackStrike, bSword, bSwordDagger}) && !IsBackAttack(actorCell, targetCell, t.Heading)));
    // Against an actor with no steps this round only eCounterPos, bPaw or tFencingMaster lets the
    // target strike first. A plain bSpear counters when RoundSteps is 1 but not when it is 0.
    if (actor.RoundSteps < 1 && !HoldsAny(t.BonusSet, {eCounterPos, bPaw, tFencingMaster}))
        x.CounterFirst = false;
    else
        x.CounterFirst = CanCounter(ts, tn, actorCell);
}

// A strike, shot or spell on a target, in the order its rules give, and the
// aim count.
void TBattle::PerformStrikes(TPerform& x)
{
    const int32_t as = x.As, an = x.An, ts = x.Ts, tn = x.Tn, s = x.S;
    const THexCell c = x.C;
    const uint8_t mode = x.Mode;
    TPersonage& actor = x.Actor;
    TActionList& list = x.List;
    uint8_t& r = x.R;
    int32_t& dealt = x.Dealt;
    // The order of the tests matters. A group strike handles counters itself and gives no retort;
    // CounterFirst and FightBack are set only for mFight, so shots and spells pass on to the later
    // branches.
    if (x.Group) {
        PerformGroupStrike(x);
    } else if (x.CounterFirst) {
        PerformCounter(x, tn);
        AddAction(1, list, as, an, ts, tn, r, mode, ActionDelta);
        // An actor felled by the counter never strikes. Otherwise a target with both flags
        // counters, is struck, and then answers as well, each in a step of its own.
        if (!x.Felled) {
            dealt = PerformStrike(x, mFight, tn, c);
            AddAction(3, list, as, an, ts, tn, mFight, 0, CounterDelta);
            AddAction(0, list, ts, tn, as, an, r, 0, ActionDelta);
            if (x.FightBack)
                PerformRetort(x);
        }
    } else if (x.FightBack) {
        dealt = PerformStrike(x, r, tn, c);
        AddAction(1, list, as, an, ts, tn, mFight, 0, CounterDelta);
        AddAction(0, list, ts, tn, as, an, r, 0, ActionDelta);
        PerformRetort(x);
    } else if (x.Circle == eCureCircle) {
        ApplyAction(as, an, r, s, c, tn, ts);
        AddAction(1, list, as, an, mode, 0, CounterDelta);
        AddAction(0, list, ts, tn, r, 0, ActionDelta);
        actor.Mana = ClampToInt16(actor.Mana - GetManaCost(as, an, s, ts, tn));
    } else if (x.Circle == eStrikeCircle) {
        PerformStrikeCircle(x);
    } else {
        const TSpell* spell = s >= 1 && s <= 7 ? FindSpell(actor.Spells[s].Spell) : nullptr;
        const bool spellMode = mode == mEnemy || mode == mAlly;
        const int32_t plainCost = GetManaCost(as, an, s, 0, 0);
        const bool burn = HasBonus(as, an, eManaBurnPos);
        // Mana burning turns a single spell into one on every marked personage, if the mana covers
        // the multiplied price: a plain cost of 6 with a factor of 3 needs 18. With less it is
        // cast as usual.
        if (spellMode && spell != nullptr &&
            (spell->MassEffect || (burn && actor.Mana >= static_cast<int64_t>(plainCost) * BV(eManaBurnPos))))
            PerformMassSpell(x, burn, plainCost);
        else
            PerformSingleStrike(x, spellMode);
    }
    // The aim count.
    if (ts == as) {
        // Acting on one's own side breaks the aim. Against enemies, slot 3 twice in a row gives a
        // count of 2, and a change to slot 5 starts again at 1.
        actor.AimTarget = 0;
        actor.AimCount = 0;
    } else if (actor.AimTarget == tn) {
        ++actor.AimCount;
    } else {
        actor.AimTarget = tn;
        actor.AimCount = 1;
    }
}

// A long sword's strike on the target and the personages on its flanks,
// after the counter-attacks of those that can.
void TBattle::PerformGroupStrike(TPerform& x)
{
    const int32_t as = x.As, an = x.An, ts = x.Ts, tn = x.Tn;
    const THexCell c = x.C;
    const int32_t flankLeft = x.FlankLeft, flankRight = x.FlankRight;
    TActionList& list = x.List;
    uint8_t& r = x.R;
    bool any = CanCounterAny(ts, tn) || (flankLeft > 0 && CanCounterAny(ts, flankLeft)) ||
               (flankRight > 0 && CanCounterAny(ts, flankRight));
    // Against an actor with no steps, one holder of eCounterPos or tFencingMaster among the three
    // is enough. The loop below then asks only CanCounter, so a neighbour without these bonuses
    // may counter too.
    if (any && x.Actor.RoundSteps == 0) {
        any = false;
        for (int32_t k : {tn, flankLeft, flankRight})
            if (k > 0 && (Personage(ts, k).BonusSet.Has(eCounterPos) || Personage(ts, k).BonusSet.Has(tFencingMaster)))
                any = true;
    }
    if (any) {
        // Left flank, target, right flank; the counters stop as soon as one fells the actor.
        for (int32_t k : {flankLeft, tn, flankRight})
            if (k > 0 && !x.Felled && CanCounter(ts, k, x.ActorCell))
                PerformCounter(x, k);
        // Added even when nobody countered in the end, since CanCounterAny ignores distance and
        // facing.
        AddAction(1, list, as, an, ts, tn, x.Felled ? mDie : mDefense, mFightGroup, ActionDelta);
    }
    if (!x.Felled) {
        r = mFightGroup;
        AddAction(3, list, as, an, ts, tn, mFightGroup, 0);
        // The target takes an ordinary mFight, the flanks the group strike. Dealt sums all three,
        // and Killed is set if any of them falls.
        const std::pair<int32_t, uint8_t> strikes[] = {
            {flankLeft, mFightGroup}, {tn, mFight}, {flankRight, mFightGroup}};
        for (const auto& [k, how] : strikes) {
            if (k <= 0)
                continue;
            const THexCell cell = k == tn ? c : PersonageCell(ts, k);
            x.Dealt += PerformStrike(x, how, k, cell);
            AddAction(0, list, ts, k, as, an, r, 0, ActionDelta);
        }
    }
}

// A strike circle: the target, then every living personage of the other
// side beside it.
void TBattle::PerformStrikeCircle(TPerform& x)
{
    const int32_t as = x.As, an = x.An, ts = x.Ts, tn = x.Tn, s = x.S;
    const THexCell c = x.C;
    const uint8_t mode = x.Mode;
    TActionList& list = x.List;
    uint8_t& r = x.R;
    x.Dealt = ApplyAction(as, an, r, s, c, tn, ts);
    AddAction(1, list, as, an, ts, tn, mode, 0, CounterDelta);
    AddAction(0, list, ts, tn, as, an, r, 0, ActionDelta);
    // Those beside the target are taken from the side opposite the target's: for a target on side
    // 1, its neighbours from side 2 are struck.
    const int32_t other = 3 - ts;
    const THexCell targetCell = PersonageCell(ts, tn);
    for (int32_t k = 1; k <= Sides[other].PersonageCount && k <= ArmySlotCount; ++k) {
        if (Personage(other, k).Hits <= 0 || GetHexDistance(PersonageCell(other, k), targetCell) != 1)
            continue;
        // Set anew for each one, as ApplyAction has left the previous reaction in r. The damage
        // done here is not added to Dealt.
        r = mEnemyInstantly;
        ApplyAction(as, an, r, s, c, k, other);
        AddAction(0, list, other, k, as, an, r, 0, ActionDelta);
    }
    x.Actor.Mana = ClampToInt16(x.Actor.Mana - GetManaCost(as, an, s, ts, tn));
}

// A spell on every marked personage (a mass spell, or one cast with mana
// burning), paid for once.
void TBattle::PerformMassSpell(TPerform& x, bool burn, int32_t plainCost)
{
    const int32_t as = x.As, an = x.An, ts = x.Ts, tn = x.Tn, s = x.S;
    const uint8_t mode = x.Mode;
    TPersonage& actor = x.Actor;
    TActionList& list = x.List;
    uint8_t& r = x.R;
    x.Shown = mode == mEnemy ? mEnemyAll : mAllyAll;
    AddAction(1, list, as, an, x.Shown, 0);
    // The price without burning is asked for the last personage reached in scan order; if no
    // marked one is found, the decision's target stands in.
    int32_t lastSide = ts, lastN = tn;
    for (int32_t row = HexRowMin; row <= HexRowMax; ++row)
        for (int32_t column = HexColumnMin; column <= HexColumnMax; ++column) {
            const THexCell cell{row, column};
            const uint8_t mark = ReadCellMapByte(TargetMap, cell);
            const int32_t v = ReadCellMapInt(Cells, cell);
            // Passes over unmarked cells, cells marked only as points, and those where no army
            // slot stands.
            if (mark == mNone || mark == mPoint || v == 0 || std::abs(v) > ArmySlotCount)
                continue;
            const int32_t ps = v > 0 ? 1 : 2;
            const int32_t pn = std::abs(v);
            r = mode;
            x.Dealt += ApplyAction(as, an, r, s, cell, pn, ps);
            AddAction(0, list, ps, pn, as, an, r, 0, ActionDelta);
            lastSide = ps;
            lastN = pn;
        }
    const int64_t cost =
        burn ? static_cast<int64_t>(BV(eManaBurnPos)) * plainCost : GetManaCost(as, an, s, lastSide, lastN);
    actor.Mana = ClampToInt16(actor.Mana - cost);
}

// A plain strike, shot or spell on the target.
void TBattle::PerformSingleStrike(TPerform& x, bool spellMode)
{
    const int32_t as = x.As, an = x.An, ts = x.Ts, tn = x.Tn, s = x.S;
    const THexCell c = x.C;
    const uint8_t mode = x.Mode;
    TPersonage& actor = x.Actor;
    TActionList& list = x.List;
    uint8_t& r = x.R;
    int32_t& dealt = x.Dealt;
    // Taken before the strike, while the target is still as it stood when the spell was cast.
    const int32_t cost = spellMode ? GetManaCost(as, an, s, ts, tn) : 0;
    dealt = PerformStrike(x, r, tn, c);
    AddAction(1, list, as, an, ts, tn, x.Shown, 0, CounterDelta);
    AddAction(0, list, ts, tn, as, an, r, 0, ActionDelta);
    if (spellMode)
        actor.Mana = ClampToInt16(actor.Mana - cost);
    if (mode == mAlly && ts != as && Personage(ts, tn).BonusSet.Has(pCharming)) {
        // A charmed enemy's life-stealer pays for the blessing.
        int32_t thief = 0;
        // With several living holders of pLifesteal the last slot wins; it may be the blessed
        // target itself.
        for (int32_t k = 1; k <= Sides[ts].PersonageCount && k <= ArmySlotCount; ++k)
            if (Personage(ts, k).Hits > 0 && Personage(ts, k).BonusSet.Has(pLifesteal))
                thief = k;
        if (thief > 0) {
            r = mEnemySpecial;
            // Replaces the damage of the blessing, so FinishTurn gets what was dealt to the
            // life-stealer.
            dealt = ApplyAction(as, an, r, 0, PersonageCell(ts, thief), thief, ts);
            AddAction(2, list, ts, thief, as, an, r, 0, ActionDelta);
        }
    }
}

// A spell on a cell: the ghosts it summons there, and its mana.
void TBattle::PerformSummon(TPerform& x)
{
    const int32_t as = x.As, an = x.An, s = x.S;
    const THexCell c = x.C;
    TPersonage& actor = x.Actor;
    TActionList& list = x.List;
    const TSpell* spell = s >= 1 && s <= 7 ? FindSpell(actor.Spells[s].Spell) : nullptr;
    const int32_t cost = GetManaCost(as, an, s, 0, 0);
    if (spell != nullptr)
        for (int j = 1; j <= 3; ++j) {
            if (spell->Effect[j] != eSummonGhost)
                continue;
            // The ghost of the caster's school; a school outside the
            // list has none.
            const size_t school = actor.MagicSchool;
            const int32_t g = school < SummonGhostIndex.size() ? SummonGhostIndex[school] : 0;
            TBattleSide& side = Sides[as];
            // No ghost appears on a full side or without a valid unit type. The mana below is paid
            // all the same.
            if (side.PersonageCount >= ArmySlotCount || g <= 0 || !UnitTypes.InRange(g) || UnitTypes[g].UnitType == 0)
                continue;
            // Living is counted from 1, so the count rises before the entry is written: with 5
            // personages, 4 of them living, the ghost takes slot 6 and Living[5] becomes 6.
            ++side.LivingCount;
            const int32_t n = ++side.PersonageCount;
            side.Living[side.LivingCount] = n;
            TPersonage& ghost = side.Personages[n];
            // Overwrites the whole slot, so everything particular to this ghost has to be set
            // after it.
            ghost = UnitTypes[g];
            TIntArray removed;
            ReloadPersonage(ghost, 5, -1, removed);
            // The reference values are copied once ReloadPersonage is done.
            ghost.RefStats = ghost.Stats;
            ghost.RefPersBonus = ghost.PersBonus;
            ghost.RefPersBonusAdd = ghost.PersBonusAdd;
            ghost.BattleBonusSet = ghost.BonusSet;
            ghost.FormationRow = c.Row;
            ghost.FormationColumn = c.Column;
            ghost.RoundActionPoints = 1;
            ghost.ActionPointsLeft = 1;
            // Keeps the map's sign rule: slot 6 of side 2 is written as -6.
            WriteCellMapInt(Cells, c, as == 1 ? n : -n);
            SlotState(as, an).GhostSlot = static_cast<int8_t>(n);
            // Needs the formation cell set above; the zeros mean that the ghost is placed without
            // a turn.
            PlaceAndTurn(as, n, 0, 0, 0, 0);
            RecalcPersonage(as, n, 0, 0, 0, false);
            AddAction(1, list, as, an, as, n, mSpellSummon, 0);
            AddAction(0, list, as, n, mSummon, 0);
            UpdateMorale(as, n);
            AddSnapshotEffect(Forecasts[1], actor.Spells[s].Spell);
        }
    actor.Mana = ClampToInt16(actor.Mana - cost);
}

// A potion from the belt: drunk, used up, and the belt rebuilt.
void TBattle::PerformPotion(TPerform& x)
{
    const int32_t as = x.As, an = x.An;
    TPersonage& actor = x.Actor;
    uint8_t& r = x.R;
    const int32_t entry = x.Decision.ItemIndex;
    // The belt entry travels in the place of the spell slot, and the drinker is both actor and
    // target.
    ApplyAction(as, an, r, entry, x.C, an, as);
    // A potion that brings no reaction of its own is shown as plain drinking.
    if (r == mNone)
        r = mPotion;
    AddAction(1, x.List, as, an, r, 0, CounterDelta);
    // The potion is used up and the belt rebuilt.
    const int32_t belt = actor.BeltPotionCount < 4 ? actor.BeltPotionCount : 4;
    if (entry >= 1 && entry <= belt) {
        // The belt entry holds a pocket number from 1 to 6, kept in Equipment[9] to Equipment[14];
        // pocket 2 empties Equipment[10].
        const int32_t k = actor.BeltPotionSlots[entry];
        if (k >= 1 && k <= 6)
            actor.Equipment[8 + k] = 0;
    }
    RebuildPotionBelt(actor);
}

// After the action: the spell stream, waiting and standing down, and the
// end of the turn.
void TBattle::PerformClose(TPerform& x)
{
    const int32_t as = x.As, an = x.An, s = x.S;
    const uint8_t mode = x.Mode;
    TPersonage& actor = x.Actor;
    if (mode == mSpell || mode == mEnemy || mode == mAlly) {
        // Counts casts from one slot in a row: slot 2 twice gives 2, then slot 3 starts at 1.
        // Strikes and potions leave the count alone.
        if (actor.StreamSlot == s) {
            ++actor.StreamCount;
        } else {
            actor.StreamSlot = s;
            actor.StreamCount = 1;
        }
    }
    if (mode == mWait)
        actor.Waited = 1;
    // Standing down drops the stance, both running counts and the prepared action; the personage
    // is recalculated only after the stance is gone.
    if (mode == mSkip || mode == mWait || mode == mRetreat) {
        actor.Stance = 0;
        actor.StreamSlot = 0;
        actor.StreamCount = 0;
        actor.AimTarget = 0;
        actor.AimCount = 0;
        SlotState(as, an).Mode = 0;
        UpdateMorale(as, an);
        RecalcPersonage(as, an, 0, 0, 0, false);
    }
    switch (mode) {
    case mSkip:
    case mFight:
    case mFightGroup:
    case mFightLong:
    case mFightCounter:
    case mRetreat:
    case mAction:
    case mPotion:
        // Comes last, with the stream and stance already settled. R is by now the last reaction of
        // the action, Killed and Dealt what its strikes gathered.
        FinishTurn(x.Decision, x.R, x.Killed, x.Dealt, x.List);
        break;
    default:
        // A mode neither listed above nor between mShoot and mAllyAll leaves without FinishTurn.
        if (mode >= mShoot && mode <= mAllyAll)
            FinishTurn(x.Decision, x.R, x.Killed, x.Dealt, x.List);
        break;
    }
}
