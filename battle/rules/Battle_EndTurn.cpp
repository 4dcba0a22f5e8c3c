// The end of an action: the action point is spent, bonus actions are
// granted, and a personage without points left closes its turn: lasting
// states count down, mana and health recover or drain, a chosen ability
// takes effect, and when someone fell the side that lost it may break.
#include <cmath>
#include <cstdlib>

#include "battle/Battle.h"
#include "battle/rules/Battle_Tables.h"
#include "model/FixedPoint.h"
#include "model/world/World_Tables.h"

namespace {

// Caps from above only: 45 against a cap of 40 gives 40, while a sum below the cap, even a
// negative one, goes on to ClampToInt16 unchanged. The 64-bit arguments let callers add before the
// cap applies.
int16_t CappedMana(int64_t mana, int64_t cap)
{
    return ClampToInt16(mana > cap ? cap : mana);
}

} // namespace

// Works on the stance FinishTurn has just stored in p.Stance, so it must run after that
// assignment. A stance without a case here has no immediate effect and simply stays set.
void TBattle::ApplyAbility(int32_t side, int32_t n, uint8_t& reaction, TActionList& list)
{
    TPersonage& p = Personage(side, n);
    const THexCell cell = PersonageCell(side, n);
    // Visits the neighbour cells held by one kind of personage, passing side, slot and cell. The
    // centre cell was read beforehand, so the ring stays the same whatever a visit does.
    auto eachNeighbour = [&](int32_t kind, auto visit) {
        for (int32_t d = 1; d <= 6; ++d) {
            THexCell next;
            if (!StepHexCell(cell.Row, cell.Column, d, next) || !IsCellOfSide(side, next, 0, kind))
                continue;
            // An entry is a slot number signed by side, so -4 is slot 4 of side 2. The range check
            // below keeps other values from being used as a slot.
            const int32_t k = std::abs(ReadCellMapInt(Cells, next));
            if (k >= 1 && k <= ArmySlotCount)
                visit(kind == mEnemy ? 3 - side : side, k, next);
        }
    };
    switch (p.Stance) {
    case bQuake:
        AddAction(0, list, side, n, mQuake, 0);
        eachNeighbour(mEnemy, [&](int32_t es, int32_t e, THexCell at) {
            // Set anew for each neighbour, so that every strike starts as mQuake whatever the one
            // before left in the variable.
            reaction = mQuake;
            ApplyAction(side, n, reaction, 0, at, e, es);
            AddAction(0, list, es, e, side, n, reaction, 0, ActionDelta);
        });
        break;
    case pCover:
        // The bonus goes in before the neighbours are recomputed, so their new values are worked
        // out with it in place.
        p.BonusSet.Include(eCoverPos);
        eachNeighbour(mAlly, [&](int32_t os, int32_t k, THexCell) { RecalcPersonage(os, k, 0, 0, 0, false); });
        break;
    case pSuppressionWill:
        reaction = mAction;
        eachNeighbour(mEnemy, [&](int32_t es, int32_t e, THexCell at) {
            // Will that covers the bonus value resists: against a value of 10, a will of 10 holds
            // and a will of 9 gives way.
            if (Personage(es, e).Stats[statWill] - BV(pSuppressionWill) >= 0)
                return;
            AddAction(0, list, side, n, reaction, 0);
            reaction = mFightWill;
            ApplyAction(side, n, reaction, 0, at, e, es);
            AddAction(0, list, es, e, reaction, 0);
        });
        break;
    case pMeditation:
    case bMeditation: {
        // Both meditation bonuses add up whichever of the two stances was chosen. Mana 20 with
        // values 10 and 15 makes 45, which a magic power of 40 caps at 40.
        int64_t mana = p.Mana;
        if (p.BonusSet.Has(bMeditation))
            mana += BV(bMeditation);
        if (p.BonusSet.Has(pMeditation))
            mana += BV(pMeditation);
        p.Mana = CappedMana(mana, p.Stats[statMagicPower]);
        // Meditation pays out once and ends here, while the other stances handled above stay set.
        p.Stance = 0;
        break;
    }
    default:
        break;
    }
}

// Runs after each action. The first part spends the point and may grant another; if points remain
// it returns early, and the countdowns, healing and drains below wait until the turn really
// closes.
void TBattle::FinishTurn(const TBattleDecision& decision, uint8_t reaction, bool killed, int32_t dealt,
                         TActionList& list)
{
    const int32_t as = decision.Side;
    const int32_t an = decision.Slot;
    const uint8_t mode = decision.Mode;
    TPersonage& p = Personage(as, an);
    // Taken before anything changes, so that DiffSnapshot can report what the end of the turn did.
    // It must also precede the marks made below, because TakeSnapshot zeroes the whole record.
    if (PlayerPresent != 0)
        TakeSnapshot(as, an, Forecasts[3]);
    // Spent before bonuses are granted: a personage on its last point goes from 1 to 0 and, with a
    // bonus, back to 1, which keeps its turn open.
    --p.ActionPointsLeft;
    // A lance charge that fells its target earns one more action.
    if (WeaponBonus(as, an) == bLance && (HasBonus(as, an, pRammingAttack) || HasBonus(as, an, tTournamentHero)) &&
        p.RoundSteps > 0 && (reaction == mDie || reaction == mHorseDie) && p.BonusActionTaken == 0) {
        ++p.ActionPointsLeft;
        // Counted here so that the rage test below finds it above 0: one kill cannot earn both
        // bonus actions.
        ++p.BonusActionTaken;
    }
    if (HasBonus(as, an, eBloodyRage) || HasBonus(as, an, pBloodRage)) {
        if (killed && p.BonusActionTaken == 0) {
            ++p.ActionPointsLeft;
            ++p.BonusActionTaken;
            MarkSnapshotBonus(Forecasts[3], pBloodRage);
        }
        // Cleared only once the points run out. With one point, a first kill gives 0, then 1 with
        // the bonus marked as taken; a second kill leaves 0 points and resets the mark for the
        // next turn.
        if (p.ActionPointsLeft == 0)
            p.BonusActionTaken = 0;
    }
    if (mode != mSkip && mode != mAction && mode != mPotion)
        p.HitsTaken = 0;
    // Stands before the early return, so contact is brought up to date also when the turn goes on.
    UpdateContact(as, an);
    if (p.ActionPointsLeft > 0)
        return;

    // The end of the turn.
    p.NextTurnRound = Round + 1;
    // Cleared before the healing further down, which may set it again.
    p.ExtraMove = 0;
    p.Waited = 0;
    TBattleSlotState& state = SlotState(as, an);
    ClearPreparedAction(state);
    if (HasBonus(as, an, PowerRecovering))
        p.Mana = CappedMana(static_cast<int64_t>(p.Mana) + BV(PowerRecovering), p.Stats[statMagicPower]);
    // Works on the mana left by the flat recovery above and is capped again. The share is cut to a
    // whole number: 10 percent of a magic power of 55 gives 5.
    if (HasBonus(as, an, pPowerRecovering))
        p.Mana = CappedMana(static_cast<int64_t>(p.Mana) + p.Stats[statMagicPower] * BV(pPowerRecovering) / 100,
                            p.Stats[statMagicPower]);
    // The lance test above needs the steps walked, so they are forgotten only when the turn
    // closes.
    p.RoundSteps = 0;
    // These two effects take precedence over a chosen ability: the stance is dropped and
    // ApplyAbility is not called.
    if (HasBonus(as, an, eInvulnerability) || HasBonus(as, an, eParalysation)) {
        p.Stance = 0;
    } else if (mode == mAction) {
        const int32_t index = decision.AbilityIndex;
        const int32_t count = p.AbilityCount < 6 ? p.AbilityCount : 6;
        // Abilities are numbered from 1, at most 6. An index outside the known ones, such as 4 of
        // 3, gives stance 0, for which ApplyAbility does nothing.
        p.Stance = index >= 1 && index <= count ? p.Abilities[index] : 0;
        ApplyAbility(as, an, reaction, list);
    } else if (mode != mSkip && mode != mPotion) {
        // Other actions break the stance; mSkip and mPotion leave the earlier one standing.
        p.Stance = 0;
    }
    if (p.StunLevel > 0)
        --p.StunLevel;
    if (HasBonus(as, an, eRust)) {
        // Rust eats a share of the armour still intact, counted in ten-thousandths. With a
        // multiplier of 10000 and a value of 10, keep is 9000: wear goes from 0 to 1000, then to
        // 1900, coming ever closer to 10000 without passing it.
        const int64_t keep = 10000 - GetEffectMultiplier(as, an, eRust) * BV(eRust) / 100;
        p.ArmourWear = RoundDivHalfEven(100000000 - keep * (10000 - p.ArmourWear), 10000);
    }
    // Stops at 255, since one more would wrap the byte to 0.
    if (HasBonus(as, an, eInvalid))
        p.InvalidCount = static_cast<uint8_t>(p.InvalidCount < 255 ? p.InvalidCount + 1 : 255);
    if (p.Paralysed > 0)
        --p.Paralysed;
    // Read before the flag is cleared on the next line: a block on regeneration holds for one turn
    // end.
    const bool regen = p.NoRegeneration == 0;
    p.NoRegeneration = 0;
    state.TurnFlag = 0;
    if (state.Countdown > 0)
        --state.Countdown;
    state.CounterCount = 0;

    if (p.Hits > 0) {
        // Healing over time, then the effects run down.
        for (int k = 1; k <= 5; ++k) {
            // This pass only reads the effects. The countdown has its own loop afterwards, so an
            // effect in its last round still heals before it ends.
            const TPersonageEffect effect = p.Effects[k];
            const TSpell* spell = FindSpell(effect.Spell);
            if (spell == nullptr)
                continue;
            for (int j = 1; j <= 3; ++j) {
                // Only plain cures repeat at each turn end; the circle cure is left out.
                if (spell->Effect[j] != eCure || spell->EffectBonus[j] == eCureCircle)
                    continue;
                const int32_t h = CalcSpellValue(effect.Spell, j, effect.Power, effect.Percent, as, an, 0);
                int64_t hits = static_cast<int64_t>(p.Hits) + h;
                // The change may be negative, so the sum is held between 0 and the health
                // statistic.
                hits = hits < 0 ? 0 : hits > p.Stats[statHits] ? p.Stats[statHits] : hits;
                p.Hits = ClampToInt16(hits);
                AddSnapshotEffect(Forecasts[3], effect.Spell);
                if (spell->EffectValue2[j] > 0 && HasBonus(as, an, eCureAndMove)) {
                    p.ExtraMove = 1;
                    // The test that closed the turn is already past, so the point does not stop
                    // the rest of this function; it remains for the personage afterwards.
                    ++p.ActionPointsLeft;
                }
            }
        }
        for (int k = 1; k <= 5; ++k) {
            // A reference this time, because the rounds are written back. Spell number 0 is what
            // marks an entry as free.
            TPersonageEffect& effect = p.Effects[k];
            if (effect.Spell == 0)
                continue;
            // An entry without rounds left ends too, so that none lasts
            // for ever.
            if (--effect.Rounds <= 0)
                effect.Spell = 0;
        }
        // Life drain, from this action's damage only.
        const int32_t ts = decision.TargetSide, tn = decision.TargetSlot;
        // The checks on ts and tn must come before Personage(ts, tn), which is reached only with a
        // valid target. Only blows and shots drain, and targets holding one of the listed bonuses
        // give nothing.
        if (dealt != 0 && (p.AttackMode == mFight || p.AttackMode == mShoot) &&
            (HasBonus(as, an, VampireBat) || HasBonus(as, an, bVampire)) && ts >= 1 && ts <= 2 && tn >= 1 &&
            tn <= ArmySlotCount &&
            !HoldsAny(Personage(ts, tn).BonusSet, {ThePhantom, TheUndead, bUndead, bStone, bVampire})) {
            int64_t q = 0;
            if (HasBonus(as, an, bVampire))
                q += BV(bVampire);
            if (HasBonus(as, an, VampireBat))
                q += BV(VampireBat);
            // The two percentages are added first: 30 damage at 20 plus 30 percent returns 15
            // health.
            ApplyHealthChange(as, an, ClampToInt32(static_cast<int64_t>(dealt) * q / 100), mNone, 0, 0);
            MarkSnapshotBonus(Forecasts[3], bVampire);
        }
        // Regeneration and poison.
        int64_t q = 0;
        // Blocks the healing only; poison below counts in either case.
        if (regen) {
            if (HasBonus(as, an, Regeneration))
                q += BV(Regeneration);
            if (HasBonus(as, an, bRegeneration))
                q += BV(bRegeneration);
            if (HasBonus(as, an, pRegeneration))
                q += BV(pRegeneration);
            if (q > 0)
                MarkSnapshotBonus(Forecasts[3], bRegeneration);
        }
        if (HasBonus(as, an, Poisoned) || HasBonus(as, an, ePoison)) {
            if (HasBonus(as, an, ePoison))
                q -= BV(ePoison);
            if (HasBonus(as, an, Poisoned))
                q -= BV(Poisoned);
            MarkSnapshotBonus(Forecasts[3], ePoison);
        }
        // Healing and poison are netted and applied once. With 10 percent healing, 15 percent
        // poison and 40 health, the change is -2. When they cancel out, nothing is applied.
        if (q != 0)
            ApplyHealthChange(as, an, ClampToInt32(p.Stats[statHits] * q / 100), mNone, 0, 0);
        // The changes above may already have brought the personage down, so health is tested again
        // before each further loss.
        if (p.Hits > 0 && HasBonus(as, an, pDegenerate)) {
            ApplyHealthChange(as, an, -BV(pDegenerate), mNone, 0, 0);
            MarkSnapshotBonus(Forecasts[3], pDegenerate);
        }
        if (p.Hits > 0 && HasBonus(as, an, eWillLost) && p.Stats[statWill] < 0) {
            // The negative will itself is the loss: a will of -3 takes 3 health.
            ApplyHealthChange(as, an, p.Stats[statWill], mNone, 0, 0);
            MarkSnapshotBonus(Forecasts[3], eWillLost);
        }
    }
    // Also reached by a personage that had no health left on entry. The difference is worked out
    // first, because the death record is passed CounterDelta.
    if (p.Hits <= 0) {
        if (PlayerPresent != 0)
            DiffSnapshot(Forecasts[3], as, an, CounterDelta);
        AddAction(3, list, as, an, GetDeathMode(as, an), 0, CounterDelta);
    } else {
        // Recomputed before the comparison, so that the difference is taken from up-to-date
        // values.
        RecalcPersonage(as, an, 0, 0, 0, false);
        if (PlayerPresent != 0)
            DiffSnapshot(Forecasts[3], as, an, CounterDelta);
    }
    // The commander's end of turn can alter the values of its whole side, so all living members
    // are recomputed, whether or not the commander itself still stands.
    if (HasBonus(as, an, tCommander))
        for (int32_t k = 1; k <= Sides[as].PersonageCount && k <= ArmySlotCount; ++k)
            if (Personage(as, k).Hits > 0)
                RecalcPersonage(as, k, 0, 0, 0, false);
    // Comes last, when the deaths and health of this turn are settled.
    RoutTest(as);
}

// Compares the fighting power of the two sides after a death. The side opposing the one passed in
// breaks when it has less than a quarter of the other's power and a way out; it then retreats if
// it is the faster one, and routs if not.
void TBattle::RoutTest(int32_t side)
{
    const int32_t K = 3 - side;
    // Without a death in this action nothing is tested, and the player's own army is never made to
    // break.
    if (DeathThisAction == 0 || Sides[K].Army == PlayerArmy || Sides[K].LivingCount <= 0)
        return;
    // Indexed by side 1 and 2; entry 0 is unused.
    int64_t power[3] = {0, 0, 0};
    int32_t count[3] = {0, 0, 0};
    bool mayLeave[3] = {true, true, true};
    bool mayRetreat[3] = {true, true, true};
    for (int32_t P = 1; P <= 2; ++P)
        for (int32_t i = 1; i <= Sides[P].PersonageCount && i <= ArmySlotCount; ++i) {
            const TPersonage& q = Personage(P, i);
            if (q.Hits <= 0)
                continue;
            // The first slot of the tested side weighs three times as much, so that side holds out
            // longer while it lives.
            const double w = P == K && i == 1 ? 3 : 1;
            const double h = q.Hits;
            const double m = q.RefStats[statHits] > 0 ? q.RefStats[statHits] : 1;
            const double S = q.Strength;
            int64_t v = 0;
            switch (q.AttackMode) {
            case mFight:
                // Fighters count 2, shooters 1 and casters nothing. The sum tells further down
                // whether a side still has a front line.
                count[P] += 2;
                // Part of the strength is fixed and part follows health. At half health, a
                // strength of 100 is worth 75 for a fighter, 65 for a shooter and 55 for a caster.
                v = RoundHalfEven((h * 0.5 / m + 0.5) * S * w);
                if (Round == 0)
                    v *= 4;
                else if (Round == 1)
                    v *= 2;
                break;
            case mShoot:
                count[P] += 1;
                v = RoundHalfEven((h * 0.7 / m + 0.3) * S * w);
                if (Round == 0)
                    v *= 2;
                if (q.InContact != 0)
                    v /= 2;
                break;
            case mSpell:
                v = RoundHalfEven((h * 0.9 / m + 0.1) * S * w);
                if (HoldsAny(q.BonusSet, {ThePhantom, pLifesteal, bInvincible})) {
                    v *= 20;
                } else {
                    const int32_t magic = q.RefStats[statMagicPower];
                    // A caster with less than a third of its magic power in mana is scaled down.
                    // With magic power 30, mana 10 keeps the full value, while mana 9 turns 55
                    // into 16. Contact halves the value only in this case.
                    if (magic / 3 > q.Mana) {
                        if (magic > 0)
                            v = RoundDivHalfEven(static_cast<int64_t>(q.Mana) * v, magic);
                        if (q.InContact != 0)
                            v /= 2;
                    }
                }
                break;
            default:
                break;
            }
            power[P] += v;
            if (q.Nature == static_cast<uint8_t>(TPersNature::Undead)) {
                // One undead or animal on either side bars both sides from leaving; undead also
                // bar their own side from retreating.
                mayLeave[1] = mayLeave[2] = false;
                mayRetreat[P] = false;
            } else if (q.Nature == static_cast<uint8_t>(TPersNature::Animal)) {
                mayLeave[1] = mayLeave[2] = false;
            }
        }
    // A side with no fighter and fewer than two shooters counts half.
    for (int32_t P = 1; P <= 2; ++P)
        if (count[P] < 2)
            power[P] /= 2;
    // The tested side is doubled while it has a front line and at least half its starting number,
    // rounded down: 3 of 7 is enough.
    if (count[K] > 1 && Sides[K].LivingCount >= Sides[K].StartCount / 2)
        power[K] *= 2;
    if ((ArenaKind == 5 || ArenaKind == 6) && K == 2)
        mayRetreat[K] = false;
    // Strictly more than four times is needed: 400 against 100 changes nothing, 401 does. A side
    // barred from both ways out fights on.
    if (!(static_cast<double>(power[3 - K]) / 4 > static_cast<double>(power[K]) && (mayLeave[K] || mayRetreat[K])))
        return;

    Over = 1;
    int64_t avg[3] = {0, 0, 0};
    for (int32_t P = 1; P <= 2; ++P) {
        int64_t sum = 0;
        for (int32_t i = 1; i <= Sides[P].PersonageCount && i <= ArmySlotCount; ++i) {
            const TPersonage& q = Personage(P, i);
            // An entry without reference health is skipped, as it would be divided by below.
            if (q.Hits <= 0 || q.RefStats[statHits] <= 0)
                continue;
            const double f = q.AttackMode == mFight   ? 1.0
                             : q.AttackMode == mShoot ? 0.8
                             : q.AttackMode == mSpell ? 0.6
                                                      : 0;
            // Speed is initiative scaled by remaining health and attack mode: a shooter at half
            // health with initiative 50 adds 20.
            sum += RoundHalfEven(static_cast<double>(q.Hits) * f / q.RefStats[statHits] * q.Stats[statInitiative]);
        }
        avg[P] = Sides[P].LivingCount > 0 ? sum / Sides[P].LivingCount : 0;
    }
    // Equal speed is not enough to retreat; the side then routs.
    const bool retreat = mayRetreat[K] && avg[K] > avg[3 - K];
    for (int32_t i = 1; i <= Sides[K].PersonageCount && i <= ArmySlotCount; ++i)
        if (Personage(K, i).Hits > 0)
            Personage(K, i).BattleState = retreat ? 4 : 3;
    Sides[K].Result = retreat ? SideRetreated : SideRouted;
}
