// Applying one step of an action to its target: a move, a strike of any
// kind, a shot, a spell, a potion or a special attack, then morale, the
// recomputation of those involved and the side effects of a death.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "battle/Battle.h"
#include "battle/rules/Battle_Tables.h"
#include "model/FixedPoint.h"
#include "model/personage/Personage_Rules.h"

namespace {

// Clears every active effect whose spell passes a test.
template <typename F> void ClearEffects(TPersonage& p, F test)
{
    // Entry 0 is not used. FindSpell's null result skips an entry that names no known spell. Just
    // the entry is reset; a bonus that the spell put into BonusSet is not taken out here.
    for (int k = 1; k <= 5; ++k) {
        const TSpell* spell = FindSpell(p.Effects[k].Spell);
        if (spell != nullptr && test(*spell))
            p.Effects[k] = TPersonageEffect{};
    }
}

bool IsDeathReaction(uint8_t reaction)
{
    return reaction == mDie || reaction == mHorseDie;
}

} // namespace

// Leaves the move vector for the step, carries the map entry to the new cell and brings the
// formation fields into line with it. The returned 0 means that a move deals no damage.
int32_t TBattle::ApplyMove(int32_t side, int32_t n, uint8_t mode, THexCell cell)
{
    TPersonage& p = Personage(side, n);
    // Copied first, because the vector and the clearing of the old map entry both need the
    // starting cell after the formation fields have changed.
    const THexCell from = PersonageCell(side, n);
    TVec3 a, b;
    GetHexCellPosition(from.Row, from.Column, a);
    GetHexCellPosition(cell.Row, cell.Column, b);
    p.SetMoveVector(0, b.x - a.x);
    p.SetMoveVector(1, 0);
    p.SetMoveVector(2, b.z - a.z);
    // A cell outside the grid has a negative index; then map and formation keep the old position,
    // though the step below is still counted.
    if (!IsSameHexCell(from, cell) && CellMapIndex(cell.Row, cell.Column) >= 0) {
        // Read before the entry is cleared, so that the same value moves on. If the map held 0
        // here, the entry is made anew with the side as its sign: slot 4 of side 2 is written as
        // -4.
        const int32_t occupant = ReadCellMapInt(Cells, from);
        WriteCellMapInt(Cells, from, 0);
        WriteCellMapInt(Cells, cell, occupant != 0 ? occupant : (side == 1 ? n : -n));
        p.FormationRow = cell.Row;
        p.FormationColumn = cell.Column;
    }
    // Counts every call, even one that ends on the starting cell. Contact made by an earlier blow
    // (ApplyStrike sets it) ends with the move.
    ++p.RoundSteps;
    p.InContact = 0;
    p.PikeBraced = 0;
    if (mode == mRetreat) {
        // A retreat keeps a part of the personage's worth as merit that earns
        // no experience.
        const int64_t v = GetAssessment(p, false).Value;
        // At least 1, since it becomes a divisor below.
        const int64_t health = p.Stats[statHits] > 0 ? p.Stats[statHits] : 1;
        // The square of v can exceed 64 bits, hence the wide type. Squaring also doubles v's scale
        // of 10000, and the 10000 in the divisor takes it back: v = 2000000 with health 50 gives
        // 4000000000000 / 500000 = 8000000, to which 200000 is added.
        const __int128 share =
            RoundDivHalfEvenWide(static_cast<__int128>(v) * v, static_cast<__int128>(health) * 10000);
        p.StartMerit = TFx::Sat(static_cast<__int128>(p.StartMerit) + share + 200000);
    }
    return 0;
}

// The damage is worked out first, then taken from the target through hit, which also sets the
// reaction; stun, wear, poison and the lance test follow on the same record, even if the blow
// killed. The result is the calculated damage, not the health really lost. Target side and slot
// must be in range, which ApplyAction checks.
int32_t TBattle::ApplyStrike(int32_t side, int32_t n, uint8_t mode, int32_t targetN, int32_t targetSide,
                             uint8_t& reaction)
{
    TPersonage& actor = Personage(side, n);
    TPersonage& target = Personage(targetSide, targetN);
    int32_t damage = 0;
    auto hit = [&](int32_t amount) { reaction = ApplyHealthChange(targetSide, targetN, -amount, mode, side, n); };
    // Silver and poison, for blows and shots alike.
    auto silverAndPoison = [&]() {
        if (HasBonus(side, n, SilverWeapon))
            target.NoRegeneration = 1;
        // One more dose per hit, held at 255 because another would wrap the byte to 0. A target
        // with one of the listed bonuses takes none.
        if ((HasBonus(side, n, PoisonStrike) || HasBonus(side, n, pPoisonStrike)) &&
            !HoldsAny(target.BonusSet, {ThePhantom, TheUndead, pLifesteal, bUndead, bStone, bVampire}))
            target.Poison = static_cast<uint8_t>(target.Poison < 255 ? target.Poison + 1 : 255);
    };

    switch (mode) {
    case mFight: {
        damage = CalcAttackDamage(side, n, targetSide, targetN, mNone, 0, 0, 0, 0);
        hit(damage);
        const uint8_t weapon = WeaponBonus(side, n);
        int32_t stun = target.StunLevel;
        // Mace and hammer raise the level to a minimum, while StunBlow adds to it and StrongHelm
        // takes one off, so the order matters: from 0, a mace with StunBlow against StrongHelm
        // goes 1, 2, 1. Undead and stone targets end at 0 whatever came before.
        if ((weapon == bMace || weapon == bMaceDagger) && stun < 1)
            stun = 1;
        if (HasBonus(side, n, bHammer) && stun < 2)
            stun = 2;
        if (HasBonus(side, n, StunBlow))
            ++stun;
        if (target.BonusSet.Has(StrongHelm))
            --stun;
        if (target.BonusSet.Has(bUndead) || target.BonusSet.Has(bStone))
            stun = 0;
        target.StunLevel = stun < 0 ? 0 : stun;
        if ((weapon == bCrowbill || weapon == bCrowbillDagger) &&
            !HoldsAny(target.BonusSet, {ThePhantom, bStone, bClaws, bPaw, bInvincible})) {
            // The share of armour left after this blow. StrongArmor scales the crowbill's
            // percentage by its own: values of 20 and 50 take 1000 / 10000, so 0.9 is kept instead
            // of 0.8.
            const long double keep = target.BonusSet.Has(StrongArmor)
                                         ? 1 - static_cast<long double>(BV(bCrowbill)) * BV(StrongArmor) / 10000
                                         : 1 - BV(bCrowbill) / 100.0L;
            // Wear is counted in ten-thousandths and each blow works on what is left: with 0.8
            // kept, wear goes from 0 to 2000 and then to 3600, so repeated blows approach 10000
            // without passing it.
            target.ArmourWear = RoundHalfEven(10000 - (10000 - target.ArmourWear) * keep);
        }
        // Must follow the crowbill step: pLifesteal is not among its exceptions, so wear just
        // added to such a target is wiped here.
        if (HoldsAny(target.BonusSet, {ThePhantom, pLifesteal, bInvincible}))
            target.ArmourWear = 0;
        // 253 is the highest count that can take 2 more and still fit the byte; 254 goes to 255.
        if (weapon == bSpectral && target.Stats[statWill] < 0)
            target.Paralysed = static_cast<uint8_t>(target.Paralysed <= 253 ? target.Paralysed + 2 : 255);
        silverAndPoison();
        // Has to come after hit, which overwrites the reaction; the lance test receives that
        // reaction and returns the one to keep.
        reaction = LanceTest(side, n, targetSide, targetN, reaction);
        actor.InContact = 1;
        break;
    }
    case mFightGroup:
    case mFightLong:
    case mFightCounter:
    case mFightBack:
    case mFightMirror:
    case mFightRecoil: {
        // The strike variant of the damage formula for each kind of blow.
        uint8_t variant = mode;
        // mFightBack and mFightMirror pass their own mode to the formula. For mFightRecoil the
        // variant is not used, as its damage is a fixed bonus value.
        if (mode == mFightGroup)
            variant = mFightLeft;
        else if (mode == mFightCounter)
            variant = mFightRight;
        else if (mode == mFightLong)
            variant = mNone;
        if (mode == mFightRecoil)
            damage = BV(pMagicRecoil);
        else if (mode == mFightMirror) // the target's own strike on the actor, turned back on it
            damage = CalcAttackDamage(targetSide, targetN, side, n, variant, 0, 0, 0, 0);
        else
            damage = CalcAttackDamage(side, n, targetSide, targetN, variant, 0, 0, 0, 0);
        hit(damage);
        // A long strike lands from a distance, so it leaves the actor out of contact; the other
        // blows of this group put it in contact.
        actor.InContact = mode == mFightLong ? 0 : 1;
        if (mode == mFightLong || mode == mFightCounter)
            reaction = LanceTest(side, n, targetSide, targetN, reaction);
        break;
    }
    case mShoot:
    case mShootSlow:
    case mShootAimed: {
        // mFightRecoil serves here just as the formula's variant for a slow shot; no recoil is
        // dealt.
        damage = CalcAttackDamage(side, n, targetSide, targetN, mode == mShootSlow ? mFightRecoil : mNone, 0, 0, 0, 0);
        hit(damage);
        int32_t stun = target.StunLevel;
        // Bonuses of a shot set minimum levels of 1 and 2 and never add up: from 0, tStunningShot
        // against StrongHelm gives 1, then 0.
        if (HasBonus(side, n, tStunningShot) && stun < 1)
            stun = 1;
        if (HasBonus(side, n, eWaitPos) && stun < 2)
            stun = 2;
        if (target.BonusSet.Has(StrongHelm))
            --stun;
        if (target.BonusSet.Has(bUndead))
            stun = 0;
        target.StunLevel = stun < 0 ? 0 : stun;
        silverAndPoison();
        break;
    }
    case mFightWill: {
        // Copied before the health change, so that the damage returned matches the amount applied.
        // With a will of 3 and a bonus value of 10, health changes by -7 and 7 is returned.
        const int32_t w = target.Stats[statWill];
        reaction = ApplyHealthChange(targetSide, targetN, w - BV(pSuppressionWill), mode, side, n);
        target.WillSuppression = static_cast<uint8_t>(target.WillSuppression < 255 ? target.WillSuppression + 1 : 255);
        damage = BV(pSuppressionWill) - w;
        break;
    }
    case mEnemySpecial:
        damage = BV(pCharming);
        hit(damage);
        break;
    case mQuake:
        // Multiplied before dividing, and the fraction is dropped: a defence of 15 at 50 percent
        // gives 7.
        damage = target.Stats[statDefense] * BV(bQuake) / 100;
        hit(damage);
        break;
    default:
        break;
    }
    return damage;
}

// Shared by cures from spells and potions. The evil eye is tested last, so a personage with both
// bonuses loses the action point it was just given.
void TBattle::CureMoveAndEvilEye(int32_t side, int32_t n)
{
    TPersonage& p = Personage(side, n);
    if (HasBonus(side, n, eCureAndMove)) {
        p.ExtraMove = 1;
        ++p.ActionPointsLeft;
    }
    if (HasBonus(side, n, eEvilEye)) {
        p.Paralysed = 1;
        p.ActionPointsLeft = 0;
    }
}

// Works through the spell's three effects, each by its kind and then by its bonus. The result
// counts damage as positive and healing as negative; health changed by eHit or by a bonus is not
// in it. The reaction arrives holding the action's mode and is replaced when the target's health
// change yields another.
int32_t TBattle::ApplySpell(int32_t side, int32_t n, uint8_t mode, int32_t spellSlot, int32_t targetN,
                            int32_t targetSide, uint8_t& reaction)
{
    if (spellSlot < 1 || spellSlot > 7 || targetSide < 1 || targetSide > 2 || targetN < 1 || targetN > ArmySlotCount)
        return 0;
    TPersonage& actor = Personage(side, n);
    TPersonage& target = Personage(targetSide, targetN);
    const int32_t s = actor.Spells[spellSlot].Spell;
    const TSpell* spell = FindSpell(s);
    if (spell == nullptr)
        return 0;
    const int32_t power = actor.Spells[spellSlot].Power;
    const uint8_t weapon = WeaponBonus(side, n);
    const int32_t percent = actor.Mana + (weapon == bWand ? BV(bWand) : 0);
    // The staff lengthens a lasting spell by one round, 3 to 4; an instant one stays at 0, as Time
    // decides below whether an entry is made.
    const int32_t rounds = spell->Time + (spell->Time > 0 && weapon == bStaff ? 1 : 0);

    if (spell->Time > 0 && mode != mEnemyInstantly)
        for (int k = 1; k <= 5; ++k)
            if (target.Effects[k].Spell == 0) {
                target.Effects[k] = TPersonageEffect{s, power, percent, rounds};
                break;
            }
    // With all five entries in use the effect is not recorded; its
    // immediate changes still apply.

    int32_t result = 0;
    bool healthChanged = false;
    // Each health change of the spell passes through here. A life steal also changes the caster,
    // whose reaction must not replace the target's, but whose change of Hits does count for
    // healthChanged.
    auto change = [&](int32_t side2, int32_t n2, int32_t amount) {
        const int16_t before = Personage(side2, n2).Hits;
        const uint8_t r = ApplyHealthChange(side2, n2, amount, mode, side, n);
        if (side2 == targetSide && n2 == targetN && r != mNone)
            reaction = r;
        healthChanged = healthChanged || Personage(side2, n2).Hits != before;
    };
    for (int e = 1; e <= 3; ++e) {
        const int32_t kind = spell->Effect[e];
        if (kind == eNone)
            continue;
        const int32_t bonus = spell->EffectBonus[e];
        // Included before the value is worked out, so the target already holds the bonus at that
        // point.
        if (bonus != NoBonus)
            target.BonusSet.Include(bonus);
        const int32_t v = CalcSpellValue(s, e, power, percent, targetSide, targetN, 0);
        switch (kind) {
        case eHit:
            if (v != 0) {
                // The limit moves first. A gain raises Hits too; a loss touches them just when
                // they now exceed the limit: from 50 with v = -10, the limit is 40, so 35 Hits
                // stay while 45 Hits are given the whole -10.
                target.Stats[statHits] = ClampToInt16(target.Stats[statHits] + v);
                if (v > 0 || target.Hits > target.Stats[statHits])
                    change(targetSide, targetN, v);
            }
            break;
        case eCure:
            change(targetSide, targetN, v);
            result -= v;
            CureMoveAndEvilEye(targetSide, targetN);
            break;
        case eDamage: {
            // The circle's damage grows with percent instead of using v: 50 percent and a bonus
            // value of 20 give 1.5 * 20 = 30. Otherwise v is negative for harm, hence the sign.
            const int32_t damage = bonus == eStrikeCircle && (mode == mEnemy || mode == mEnemyInstantly)
                                       ? Round32((percent / 100.0 + 1) * BV(eStrikeCircle))
                                       : -v;
            change(targetSide, targetN, -damage);
            result += damage;
            break;
        }
        case eWillLifeSteal:
            // Works when v is negative: -8 gives the caster 8, takes 8 from the target and adds 8
            // to the result.
            if (-v >= 1) {
                change(side, n, -v);
                change(targetSide, targetN, v);
                result -= v;
            }
            break;
        case eDefense:
            if (bonus == eRust) {
                // Same scale as the crowbill's wear. A multiplier of 10000 and a bonus value of 20
                // keep 8000; wear of 1000 then becomes (100000000 - 8000 * 9000) / 10000 = 2800.
                const int64_t keep = 10000 - GetEffectMultiplier(targetSide, targetN, eRust) * BV(eRust) / 100;
                target.ArmourWear = RoundDivHalfEven(100000000 - keep * (10000 - target.ArmourWear), 10000);
            }
            break;
        case eRemoveCurse:
            ClearEffects(target, [](const TSpell& x) { return x.CurseSpell; });
            // These states live in fields of their own, so emptying the effect entries would not
            // end them.
            target.Fear = 0;
            target.StunLevel = 0;
            target.Poison = 0;
            target.Paralysed = 0;
            break;
        case eRemoveBless:
            ClearEffects(target, [](const TSpell& x) { return x.BlessSpell; });
            break;
        case eKnockOut:
            // The horse is struck down whatever the caster wields.
            if (target.Mounted != 0 && target.PersBonus[5] != bInvincible) {
                target.HorseHits = 0;
                reaction = HorseFall(targetSide, targetN, reaction);
            }
            break;
        case eExorcism:
            ClearEffects(target, [](const TSpell& x) { return SpellHasEffectBonus(&x, eDemoniac, eRevenge); });
            break;
        case eImmediatelyAttack:
            target.ExtraMove = 1;
            ++target.ActionPointsLeft;
            break;
        default:
            break;
        }
        // Runs in addition to the switch on kind, so one effect can act through both.
        switch (bonus) {
        case Reserved034: // an effect bonus that works on health
            change(targetSide, targetN, v);
            break;
        case eInsanity:
            SlotState(targetSide, targetN).Countdown = static_cast<uint8_t>(rounds < 0     ? 0
                                                                            : rounds > 255 ? 255
                                                                                           : rounds);
            break;
        case eFear:
            target.Fear = rounds;
            break;
        case eWillLost: {
            // The spell's value is added to the will the target has: -8 on a will of 5 leaves -3,
            // which is taken from health, while on a will of 10 nothing is lost.
            const int32_t w =
                CalcSpellValue(s, e, power, percent, targetSide, targetN, statWill) + target.Stats[statWill];
            // Will below zero costs health.
            if (-w > 0)
                change(targetSide, targetN, w);
            break;
        }
        case eCourage:
            target.Fear = 0;
            break;
        case eInvalid:
            target.InvalidCount = static_cast<uint8_t>(target.InvalidCount < 255 ? target.InvalidCount + 1 : 255);
            break;
        default:
            break;
        }
    }
    // Reached with 0 when nobody's Hits moved, the caster's included.
    if (!healthChanged)
        AddMerit(side, n, 0, targetN, targetSide);
    // The reaction is still the mode passed in, so no health change set one; a reaction set above
    // is kept.
    if (reaction == mEnemy)
        reaction = mCursed;
    else if (reaction == mAlly)
        reaction = mBlessed;
    // An instant spell leaves no entry in Effects, so it is noted in the target's snapshot.
    if (spell->Time == 0)
        AddSnapshotEffect(Forecasts[1], s);
    return result;
}

// Wounds and mana change on the drinker, health on the target. As with spells, healing is returned
// as a negative number.
int32_t TBattle::ApplyPotion(int32_t side, int32_t n, uint8_t mode, int32_t beltEntry, int32_t targetN,
                             int32_t targetSide, uint8_t& reaction)
{
    TPersonage& actor = Personage(side, n);
    // Counted before the checks, so a refused drink is an action too.
    ++Sides[side].Stats.ActionCount;
    // Only a belt entry that is in use and names an equipment slot is drunk.
    const int32_t beltCount = actor.BeltPotionCount < 4 ? actor.BeltPotionCount : 4;
    if (beltEntry < 1 || beltEntry > beltCount)
        return 0;
    const int32_t k = actor.BeltPotionSlots[beltEntry];
    // Belt slots 1 to 6 stand for Equipment 9 to 14; slot 3 is Equipment[11].
    if (k < 1 || 8 + k > 14)
        return 0;
    const int32_t id = actor.Equipment[8 + k];
    const TItems* item = FindItem(id);
    if (item == nullptr)
        return 0;
    const TPersonage& leader = Personage(side, 1);
    // The skill of the side's slot 1 counts, whoever drinks: 20 gives a factor of 1.2, so a dHit
    // of 15 heals 18. Wounds are not scaled.
    const double f = 1 + (leader.BonusSet.Has(tAlchemy) ? BV(tAlchemy) / 100.0 : 0.0);
    if (item->dWound != 0) {
        const int64_t wounds = static_cast<int64_t>(actor.Wounds) - item->dWound;
        actor.Wounds = wounds < 0 ? 0 : ClampToInt32(wounds);
        ApplyWoundStats(actor, 4);
    }
    // Without a valid target the drinker takes the health change itself.
    if (targetSide < 1 || targetSide > 2 || targetN < 1 || targetN > ArmySlotCount) {
        targetSide = side;
        targetN = n;
    }
    const int32_t h = Round32(item->dHit * f);
    // The zeros name no source, unlike strikes and spells, which pass the actor.
    reaction = ApplyHealthChange(targetSide, targetN, h, mode, 0, 0);
    if (h > 0)
        CureMoveAndEvilEye(side, n);
    const int64_t mana = static_cast<int64_t>(actor.Mana) + Round32(item->dMana * f);
    actor.Mana = ClampToInt16(mana < 0 ? 0 : mana > actor.Stats[statMagicPower] ? actor.Stats[statMagicPower] : mana);
    if (actor.PotionCount < 0)
        actor.PotionCount = 0;
    // Four drinks are kept; a fifth is not recorded, so that nothing after
    // the list is overwritten.
    if (actor.PotionCount < 4) {
        // Raised first, so the drinks fill entries 1 to 4 and the count is the index of the
        // latest.
        ++actor.PotionCount;
        actor.PotionItems[actor.PotionCount] = static_cast<int16_t>(id);
    }
    return -h;
}

// Runs in a fixed order: snapshots, the action, morale, recomputation, the effects of a death,
// then the differences. mode comes in as the action and goes out as the target's reaction, so
// callers must keep their own copy of the action.
int32_t TBattle::ApplyAction(int32_t side, int32_t n, uint8_t& mode, int32_t spellSlot, THexCell cell, int32_t targetN,
                             int32_t targetSide)
{
    const uint8_t action = mode;
    const bool hasTarget = targetSide >= 1 && targetSide <= 2 && targetN >= 1 && targetN <= ArmySlotCount;
    if (PlayerPresent != 0) {
        // Taken before anything changes, since the differences at the end are measured against
        // them.
        TakeSnapshot(side, n, Forecasts[2]);
        if (hasTarget)
            TakeSnapshot(targetSide, targetN, Forecasts[1]);
    }

    uint8_t reaction = mNone;
    int32_t result = 0;
    switch (action) {
    case mSkip:
    case mWait:
    case mAction:
        ++Sides[side].Stats.ActionCount;
        break;
    case mMove:
    case mMoveTo:
    case mRetreat:
        result = ApplyMove(side, n, action, cell);
        break;
    case mFight:
    case mFightGroup:
    case mFightLong:
    case mFightCounter:
    case mFightBack:
    case mFightMirror:
    case mFightRecoil:
    case mShoot:
    case mShootSlow:
    case mShootAimed:
    case mFightWill:
    case mEnemySpecial:
    case mQuake:
        if (hasTarget)
            result = ApplyStrike(side, n, action, targetN, targetSide, reaction);
        break;
    case mEnemy:
    case mAlly:
    case mEnemyInstantly:
        // ApplySpell expects the mode as its starting reaction, to tell a plain curse or blessing
        // from a health change.
        reaction = action;
        result = ApplySpell(side, n, action, spellSlot, targetN, targetSide, reaction);
        break;
    case mPotion:
        // For a potion, spellSlot carries the belt entry.
        result = ApplyPotion(side, n, action, spellSlot, targetN, targetSide, reaction);
        break;
    default:
        break;
    }

    // Done before the actor is recomputed. A retreat does spread morale; the two plain moves do
    // not.
    if (action != mMove && action != mMoveTo)
        SpreadMorale(side, n);
    RecalcPersonage(side, n, 0, 0, 0, false);
    if (IsDeathReaction(reaction) && hasTarget) {
        const TPersonage& dead = Personage(targetSide, targetN);
        auto eachLiving = [&](int32_t s, auto visit) {
            const TBattleSide& bs = Sides[s];
            // Both the count and each listed slot are checked against the army size before a
            // record is touched.
            for (int32_t i = 1; i <= bs.LivingCount && i <= ArmySlotCount; ++i) {
                const int32_t k = bs.Living[i];
                if (k >= 1 && k <= ArmySlotCount)
                    visit(k);
            }
        };
        if (dead.BonusSet.Has(pRedneck))
            eachLiving(targetSide, [&](int32_t k) {
                if (Personage(targetSide, k).BonusSet.Has(pRedneck))
                    RecalcPersonage(targetSide, k, 0, 0, 0, false);
            });
        // The dead one's bonus reached its whole side, so each survivor gets its morale updated
        // and then its values recomputed.
        if (dead.BonusSet.Has(tCommander) || dead.BonusSet.Has(tEncouragement) || dead.BonusSet.Has(tCohesion))
            eachLiving(targetSide, [&](int32_t k) {
                UpdateMorale(targetSide, k);
                RecalcPersonage(targetSide, k, 0, 0, 0, false);
            });
        const TPersonage& leader = Personage(side, 1);
        if (leader.Hits > 0 && leader.BonusSet.Has(tEncouragement))
            eachLiving(side, [&](int32_t k) { RecalcPersonage(side, k, 0, 0, 0, false); });
        DeathThisAction = 1;
    } else if (hasTarget) {
        RecalcPersonage(targetSide, targetN, 0, 0, 0, false);
    }
    if (PlayerPresent != 0) {
        DiffSnapshot(Forecasts[2], side, n, CounterDelta);
        // With no target the delta is zeroed, or the previous action's figures would remain in it.
        if (hasTarget)
            DiffSnapshot(Forecasts[1], targetSide, targetN, ActionDelta);
        else
            std::memset(&ActionDelta, 0, sizeof ActionDelta);
    }
    mode = reaction;
    return result;
}
