// Recomputing a personage's statistics in a battle: never edited in place,
// they are rebuilt from the values the personage brought into the battle,
// with walls, potions, terrain and time of day, neighbours and leaders,
// stun, stance, the active spell effects and fear applied in a fixed order.
// Percent products are whole numbers truncated toward zero unless they are
// rounded.
#include <cmath>
#include <cstdlib>

#include "battle/Battle.h"
#include "battle/rules/Battle_Tables.h"
#include "model/FixedPoint.h"
#include "model/tables/Global.h"
#include "model/personage/Personage_Rules.h"
#include "model/world/World_Tables.h"

namespace {

// value x percent / 100, truncated.
int64_t PercentOf(int64_t value, int64_t percent)
{
    // The product is taken before the division: 20 at 82 percent gives 1640 / 100 = 16, while
    // dividing first would turn every percentage below 100 into 0.
    return value * percent / 100;
}

// Translates a stance into the bonus that RecalcStunAndStance puts in the set. Several stances
// share one bonus, and a stance without one gives NoBonus, which the caller must test for before
// including it.
TBonusType StanceEffect(uint8_t stance)
{
    switch (stance) {
    case pCounterSpear:
        return eCounterPos;
    case pPowerfulStrike:
    case tPowerfulPunch:
        return eAttackPos;
    case pAimedShot:
        return eShootPos;
    case pPiercingShot:
        return eWaitPos;
    case pParry:
        return eParryPos;
    case pCover:
        return eCoverPos;
    case pDefense:
        return eDefensePos;
    case pMeditation:
    case bMeditation:
        return eManaPos;
    case tEnergyBursts:
        return eManaBurnPos;
    default:
        return NoBonus;
    }
}

} // namespace

// Puts a rider on foot by changing the equipment, reloading the record and taking the result as
// the new starting values. Call it only while Mounted is set: a second call would flip slot 13
// back and swap the weapons again. The knock-out effect runs it on a copy for this reason among
// others.
void LoseHorse(TPersonage& p)
{
    // The sign is flipped instead of the slot being cleared, so the item number can still be read
    // from it.
    p.Equipment[13] = -p.Equipment[13];
    const int32_t oldMain = p.Equipment[1];
    int32_t main = p.Equipment[14];
    // Slots 1 and 14 trade places. With nothing in slot 14, the default item for slot 1 takes the
    // hand, unless it is a lance.
    if (main == 0) {
        main = p.DefaultItems[1];
        const TItems* item = FindItem(main);
        if (item != nullptr && item->MainType == static_cast<uint8_t>(TItemType::Lance)) {
            // A lance is of no use on foot: the first hand weapon the
            // personage can wield instead.
            main = 0;
            // Items count from 1, and both limits are checked so that the search stays inside the
            // table. The lowest matching number wins; if none matches, main stays 0 and the hand
            // is empty.
            for (int32_t i = 1; i <= ItemCount && i <= ItemMax; ++i)
                if (ItemTable[i].MainType < static_cast<uint8_t>(TItemType::Lance) && IsItemUsableByType(p, i, false)) {
                    main = i;
                    break;
                }
        }
    }
    p.Equipment[1] = main;
    p.Equipment[14] = oldMain;
    p.Mounted = 0;
    ReloadPersonage(p, 2);
    // RecalcPersonage starts from these reference values, so they must be copied after the reload.
    // Left alone, they would bring the mounted statistics back at the next recomputation.
    p.RefStats = p.Stats;
    p.RefPersBonus = p.PersBonus;
    p.RefPersBonusAdd = p.PersBonusAdd;
    p.BattleBonusSet = p.BonusSet;
}

// The steps mix loops over 1..8, S[stat...] and names bound to S by position. Renumbering a
// statistic would make the bound names and the constants point at different elements without any
// other error.
static_assert(statHits == 1 && statInitiative == 2 && statAttackBlow == 3 && statAttackShot == 4 &&
              statMagicPower == 5 && statDefense == 6 && statProtect == 7 && statWill == 8);

// One recomputation of a personage: what it was asked for, and the values
// its steps build up in order.
struct TBattle::TRecalc {
    int32_t Side;
    int32_t N;
    int32_t Other; // the enemy side
    // The live record, not a copy: steps that store something in it directly, such as WallsBonus
    // or Mana, must first check Forecast.
    TPersonage& P;
    int32_t Spell; // of a forecast; 0 none
    int32_t Power;
    int32_t Percent;
    // Decides what eRemoveSpell cancels: curses when true, blessings when false.
    bool SameSide;
    bool Forecast;
    const TPersonage& Leader;
    bool LeaderAlive;
    // Null when nothing is forecast, when the spell number is negative, or when no such spell is
    // found; RecalcEffects then adds no sixth effect.
    const TSpell* ForecastSpell;
    bool Keep = false; // the forecast spell does not lift curses: stun, poison and fear stay
    bool Afraid = false;
    bool NearCommander = false;
    // Current health, kept apart from S[statHits], which is its maximum.
    int64_t Hits = 0;
    // The statistics being written, with the two bonus lists that follow
    // them in the record. A step names the statistics it changes by binding
    // S as [none, maxHits, init, blow, shot, magic, def, prot, will].
    int64_t S[9] = {}; // 1..8
    TBonusList PersBonus{};
    TBonusList PersBonusAdd{};
    // Bonuses gathered so far in this run. P.BonusSet, which some steps read instead, still holds
    // the result of the last full recomputation until RecalcWrite replaces it.
    TBonusSet Set{};

    bool LeaderHolds(int32_t bonus) const { return LeaderAlive && Leader.BonusSet.Has(bonus); }
};

// An active effect taking part in the recomputation.
struct TBattle::TRecalcEffect {
    int32_t Spell;
    int32_t Power;
    int32_t Percent;
    bool Forecast; // the spell of a forecast
};

// Loads the starting values into a TRecalc, lets each step change it and has RecalcWrite store the
// outcome. Spell 0 asks for a full recomputation; any other number is a forecast that leaves the
// stored statistics alone, and a negative one forecasts without adding a spell. Side must be 1 or
// 2, since 3 - side names the enemy.
void TBattle::RecalcPersonage(int32_t side, int32_t n, int32_t spell, int32_t power, int32_t percent, bool sameSide)
{
    ++Counters.RecalcPersonage;
    TPersonage& p = Personage(side, n);
    const bool forecast = spell != 0;
    ActorSide = forecast ? side : 0;
    ActorSlot = forecast ? n : 0;
    const TPersonage& leader = Personage(side, 1);
    const bool leaderAlive = leader.Hits > 0;
    const TSpell* forecastSpell = spell > 0 ? FindSpell(spell) : nullptr;
    TRecalc r{side, n, 3 - side, p, spell, power, percent, sameSide, forecast, leader, leaderAlive, forecastSpell};
    r.Keep = !SpellHasEffect(forecastSpell, eRemoveCurse);
    r.Afraid = p.Fear > 0;
    // Health comes from the stored value and not from WorkHits, so repeated forecasts do not pile
    // up on this personage.
    r.Hits = p.Hits;
    // Stats already holds the previous result, so starting from it would count every bonus again:
    // a defence of 20 behind walls of 5 would become 25, then 30.
    for (int i = 1; i <= 8; ++i)
        r.S[i] = p.RefStats[i];
    r.PersBonus = p.RefPersBonus;
    r.PersBonusAdd = p.RefPersBonusAdd;
    r.Set = p.BattleBonusSet;
    if (!leaderAlive && !forecast)
        p.NearCommander = 0;
    r.NearCommander = leaderAlive && p.NearCommander != 0;

    // The order matters, because percentages act on whatever has been added before them and later
    // steps test bonuses that earlier ones put in the set.
    RecalcWalls(r);
    RecalcPotions(r);
    RecalcFieldAndPosition(r);
    RecalcPreachers(r);
    RecalcLeaders(r);
    RecalcNeighbours(r);
    RecalcStunAndStance(r);
    RecalcEffects(r);
    RecalcFear(r);
    RecalcCrippling(r);
    RecalcWillAndFloors(r);
    RecalcWrite(r);
}

// 1. Walls of a besieged castle help its defenders.
void TBattle::RecalcWalls(TRecalc& r)
{
    auto& [none, maxHits, init, blow, shot, magic, def, prot, will] = r.S;
    const int32_t walls = AssaultParams.AssaultC;
    // The walls count only for the side that is not LastAttacker, and an enemy in slot 1 with
    // tSiegesMaster cancels them altogether.
    const bool wallsHold = Sides[r.Side].Army != AssaultParams.LastAttacker && walls > 0 &&
                           !Personage(r.Other, 1).BonusSet.Has(tSiegesMaster);
    if (wallsHold) {
        def += walls;
        prot += walls;
        r.Set.Include(eCastleDefense);
    }
    // Stored as 0 when the walls do not hold, so that an earlier bonus does not linger in the
    // record.
    if (!r.Forecast)
        r.P.WallsBonus = static_cast<uint8_t>(wallsHold ? walls : 0);
}

// 2. Potions drunk in this battle.
void TBattle::RecalcPotions(TRecalc& r)
{
    const TPersonage& p = r.P;
    // Scales all three numeric parts of a potion: if BV(tAlchemy) is 20, f is 1.2. It asks for the
    // bonus of slot 1 directly, without the living-leader condition of LeaderHolds.
    const double f = 1 + (r.Leader.BonusSet.Has(tAlchemy) ? BV(tAlchemy) / 100.0 : 0.0);
    // PotionItems is read from 1 to 4, so the count is forced into 0..4 before it becomes a loop
    // limit.
    const int32_t drinks = p.PotionCount < 0 ? 0 : p.PotionCount > 4 ? 4 : p.PotionCount;
    for (int k = 1; k <= drinks; ++k) {
        const TItems* item = FindItem(p.PotionItems[k]);
        if (item == nullptr)
            continue;
        for (int i = 1; i <= 8; ++i) {
            // For each statistic a nonzero Max replaces the value, Abs is added, and the
            // percentage then applies to the sum. With f = 1, a value of 10 and a potion of Max
            // 30, Abs 5, Prc 20 gives 30, 35 and then 42. The next potion works on that result.
            const int64_t m = item->Max[i] != 0 ? Round32(item->Max[i] * f) : 0;
            const int64_t a = Round32(item->Abs[i] * f);
            const double factor = 1 + item->Prc[i] * f / 100;
            if (item->Bonus[i] != 0)
                r.Set.Include(item->Bonus[i]);
            if (m != 0)
                r.S[i] = std::llabs(m);
            if (a != 0)
                r.S[i] += a;
            r.S[i] = RoundHalfEven(static_cast<double>(r.S[i]) * factor);
        }
    }
}

// 3..10. Terrain, time of day and position.
void TBattle::RecalcFieldAndPosition(TRecalc& r)
{
    const TPersonage& p = r.P;
    TBonusSet& set = r.Set;
    auto& [none, maxHits, init, blow, shot, magic, def, prot, will] = r.S;
    // The test reads the set being built, so a bonus gained from a potion in the previous step
    // counts here too.
    if (set.Has(tTraveler) && ArenaKind >= 8 && ArenaKind <= 11)
        init += BV(tTraveler);
    // Any one of these six bonuses spares the personage the darkness. Otherwise, if BV(eDarkness)
    // is 3, initiative falls to 82 percent, shooting to 91 percent and will by 1: an initiative of
    // 20 becomes 16.
    if (TimeOfDay >= 7 && TimeOfDay <= 9 && !set.Has(NightFight) && !set.Has(pNightFight) && !set.Has(bUndead) &&
        !set.Has(bVampire) && !set.Has(bClaws) && !set.Has(bPaw)) {
        set.Include(eDarkness);
        init = PercentOf(init, 100 - 6 * BV(eDarkness));
        shot = PercentOf(shot, 100 - 3 * BV(eDarkness));
        will -= Round32(BV(eDarkness) / 3.0);
    }
    if (Round == 0 && (p.BonusSet.Has(Ambush) || p.BonusSet.Has(pAmbush)) && ArenaKind >= 8 && ArenaKind <= 10 &&
        p.ActionPointsLeft > 0)
        for (int64_t* s : {&init, &blow, &shot, &magic})
            *s = PercentOf(*s, BV(pAmbush) + 100);
    // The lance bonus is withheld only from a personage that is in contact and has made no steps
    // this round.
    if (set.Has(bLance) && (p.RoundSteps > 0 || p.InContact == 0))
        blow = Round32(blow * (BV(bLance) + 100) / 100.0);
    if (set.Has(pGuard) && (ArenaKind == 5 || ArenaKind == 7)) {
        def += BV(pGuard);
        prot += BV(pGuard);
    }
    // Wear is counted in ten-thousandths: 2500 leaves 75 percent, so a defence of 40 becomes 30.
    // Coming after the walls and the guard bonus, it reduces those as well.
    if (p.ArmourWear > 0) {
        def = RoundDivHalfEven((10000 - p.ArmourWear) * def, 10000);
        prot = RoundDivHalfEven((10000 - p.ArmourWear) * prot, 10000);
        set.Include(eDamagedArmor);
    }
    if (set.Has(tReadyCrossbow) && Round == 0 && p.ActionPointsLeft > 0)
        init += BV(tReadyCrossbow);
    // Spell effects enter the new set only in RecalcEffects, which runs later, so the fog is
    // looked up in the set stored by the last full recomputation.
    if (p.AttackMode == mShoot && p.BonusSet.Has(eFogView))
        shot = PercentOf(shot, 100 - BV(eFogView));
    if (r.Keep && p.Poison > 0)
        set.Include(ePoison);
}

// 12. Preachers and the ungodly of the side.
void TBattle::RecalcPreachers(TRecalc& r)
{
    const TPersonage& p = r.P;
    const int32_t side = r.Side, n = r.N;
    const TBonusSet& set = r.Set;
    int64_t& will = r.S[statWill];
    bool otherPreacher = false;
    bool otherUngodly = false;
    // Only living companions count, never the personage itself, and several preachers or ungodly
    // have no more effect than one.
    for (int32_t k = 1; k <= Sides[side].PersonageCount && k <= ArmySlotCount; ++k) {
        const TPersonage& q = Personage(side, k);
        if (k == n || q.Hits <= 0)
            continue;
        otherPreacher = otherPreacher || q.BonusSet.Has(pPreacher);
        otherUngodly = otherUngodly || q.BonusSet.Has(pUngodly);
    }
    if (otherPreacher) {
        // The gain goes to those who are neither preacher nor ungodly and are either noble or of
        // kinds 5 to 8 with LevelUp below 2. The ungodly lose the same amount instead.
        if (!set.Has(pPreacher) && !set.Has(pUngodly) &&
            ((p.Kind >= 5 && p.Kind <= 8 && p.LevelUp < 2) || set.Has(pNoble)))
            will += BV(pPreacher);
        if (set.Has(pUngodly))
            will -= BV(pPreacher);
    }
    if (otherUngodly && set.Has(pPreacher))
        will -= BV(pUngodly);
}

// 13..15. Leaders.
void TBattle::RecalcLeaders(TRecalc& r)
{
    const TPersonage& p = r.P;
    const int32_t side = r.Side, n = r.N;
    TBonusSet& set = r.Set;
    auto& [none, maxHits, init, blow, shot, magic, def, prot, will] = r.S;
    // RecalcPersonage has already made this false for a dead leader, so no further check is
    // needed.
    if (r.NearCommander) {
        init += 2 * BV(tCommander);
        will += BV(tCommander);
        set.Include(eCommander);
    }
    const int32_t kills = SlotStates[side].KillCount;
    // The leader in slot 1 does not encourage himself. Each kill of the side counts: if
    // BV(tEncouragement) is 2, three kills add 6 to initiative, and 6 to the blow in fight mode
    // only.
    if (r.LeaderHolds(tEncouragement) && n != 1 && kills > 0) {
        init += static_cast<int64_t>(BV(tEncouragement)) * kills;
        if (p.AttackMode == mFight)
            blow += static_cast<int64_t>(BV(tEncouragement)) * kills;
        set.Include(eEncouragement);
    }
    if (r.LeaderHolds(tCohesion) && p.CohesionCount > 0) {
        set.Include(eCohesion);
        if (p.AttackMode == mFight)
            blow += static_cast<int64_t>(BV(tCohesion)) * p.CohesionCount;
        def += static_cast<int64_t>(BV(tCohesion)) * p.CohesionCount;
    }
}

// 16..18. Rednecks and nobles, rage, cover.
void TBattle::RecalcNeighbours(TRecalc& r)
{
    const TPersonage& p = r.P;
    const int32_t side = r.Side, n = r.N;
    TBonusSet& set = r.Set;
    auto& [none, maxHits, init, blow, shot, magic, def, prot, will] = r.S;
    const THexCell cell = PersonageCell(side, n);
    // Calls visit for each companion on the six adjoining cells. The cell map holds side 1 as
    // positive slot numbers and side 2 as negative ones, so after the sign change for side 2 a
    // stored -4 becomes slot 4, while enemies and empty cells fall below 1 and drop out.
    auto ownNeighbours = [&](auto visit) {
        for (int32_t d = 1; d <= 6; ++d) {
            THexCell next;
            if (!StepHexCell(cell.Row, cell.Column, d, next))
                continue;
            const int32_t occupant = ReadCellMapInt(Cells, next);
            const int32_t k = side == 1 ? occupant : -occupant;
            if (k >= 1 && k <= ArmySlotCount && k != n)
                visit(Personage(side, k));
        }
    };
    if (set.Has(pRedneck)) {
        int64_t l = 0;
        for (int32_t k = 1; k <= Sides[side].PersonageCount && k <= ArmySlotCount; ++k)
            if (Personage(side, k).Hits > 0 && Personage(side, k).BonusSet.Has(pRedneck))
                ++l;
        // The count includes the personage itself, so at least five living rednecks are needed;
        // five add 5 x BV(pRedneck). A blow of 0 or less gets nothing.
        if (l > 4 && blow > 0)
            blow += l * BV(pRedneck);
        bool noble = false;
        ownNeighbours([&](const TPersonage& q) { noble = noble || q.BonusSet.Has(pNoble); });
        if (noble)
            SlotState(side, n).TurnFlag = 1;
        // The flag lives in the slot state, not in this run: once a noble neighbour has set it,
        // the percentage also applies in later recomputations for as long as the flag stays, even
        // if the noble has moved away.
        if (SlotState(side, n).TurnFlag != 0) {
            blow = PercentOf(blow, BV(pNoble) + 100);
            init = PercentOf(init, BV(pNoble) + 100);
        }
    }
    if (set.Has(tRage) && p.HitsTaken > 0) {
        blow += static_cast<int64_t>(p.HitsTaken) * BV(tRage);
        set.Include(eRage);
    }
    auto& defense = def; // for the lambda below: clang 14 cannot capture a structured binding
    // Each covering neighbour adds a share of its own stored defence: 20 at 50 percent adds 10.
    // Since q.Stats is the neighbour's last full result, a change in its defence shows here only
    // after it has been recomputed first.
    ownNeighbours([&](const TPersonage& q) {
        if (q.BonusSet.Has(eCoverPos))
            defense += PercentOf(q.Stats[statDefense], BV(eCoverPos));
    });
}

// 19..24. Stun, paralysis, stance, extra move, attack stance, will
// suppression.
void TBattle::RecalcStunAndStance(TRecalc& r)
{
    const TPersonage& p = r.P;
    TBonusSet& set = r.Set;
    auto& [none, maxHits, init, blow, shot, magic, def, prot, will] = r.S;
    // Levels 1 to 3 are turned into a bonus by adding to eStunedLight, so the three stun bonuses
    // must stay consecutive and in order of level. The loss is rounded here, not truncated, and
    // magic power is spared.
    if (r.Keep && p.StunLevel >= 1 && p.StunLevel <= 3) {
        const int32_t stun = eStunedLight + p.StunLevel - 1;
        set.Include(stun);
        for (int64_t* s : {&init, &blow, &shot})
            *s = Round32(*s * (100 - BV(stun)) / 100.0);
    }
    if (r.Keep && p.Paralysed != 0)
        set.Include(eParalysation);
    const TBonusType stance = StanceEffect(p.Stance);
    if (stance != NoBonus) {
        set.Include(stance);
        if (p.Stance == pDefense)
            def += BV(eDefensePos);
    }
    // Replaces the initiative outright, discarding what earlier steps did to it. Spell effects,
    // fear and the floor of 1 still apply afterwards.
    if (p.ExtraMove != 0)
        init = ActorInitiative;
    // The defence becomes this percentage of itself and is not lowered by it: if BV(eAttackPos) is
    // 70, a defence of 40 becomes 28.
    if (set.Has(eAttackPos))
        def = PercentOf(def, BV(eAttackPos));
    if (p.WillSuppression > 0)
        will -= static_cast<int64_t>(BV(pSuppressionWill)) * p.WillSuppression;
}

// 25. Active effects: the five entries and the forecast spell.
void TBattle::RecalcEffects(TRecalc& r)
{
    const TPersonage& p = r.P;
    // Room for the five stored effects and the forecast spell; raising the number of stored
    // effects means enlarging this array too.
    TRecalcEffect active[6];
    int count = 0;
    for (int k = 1; k <= 5; ++k)
        if (p.Effects[k].Spell != 0)
            active[count++] = {p.Effects[k].Spell, p.Effects[k].Power, p.Effects[k].Percent, false};
    if (r.ForecastSpell != nullptr)
        active[count++] = {r.Spell, r.Power, r.Percent, true};
    // The cancelling effects are collected from the whole list before any effect is applied, so a
    // spell that lifts curses also cancels a curse standing earlier in the list.
    bool removeCurse = false, removeBless = false, removeSpell = false, exorcism = false;
    for (int i = 0; i < count; ++i) {
        const TSpell* s = FindSpell(active[i].Spell);
        removeCurse = removeCurse || SpellHasEffect(s, eRemoveCurse);
        removeBless = removeBless || SpellHasEffect(s, eRemoveBless);
        removeSpell = removeSpell || SpellHasEffect(s, eRemoveSpell);
        exorcism = exorcism || SpellHasEffect(s, eExorcism);
    }
    for (int i = 0; i < count; ++i) {
        const TRecalcEffect& a = active[i];
        const TSpell* s = FindSpell(a.Spell);
        if (s == nullptr)
            continue;
        if ((removeCurse && s->CurseSpell) || (removeBless && s->BlessSpell) ||
            (removeSpell && (r.SameSide ? s->CurseSpell : s->BlessSpell)) ||
            (exorcism && SpellHasEffectBonus(s, eDemoniac, eRevenge)))
            continue;
        for (int e = 1; e <= 3; ++e)
            RecalcEffectPart(r, a, s, e);
    }
    // Effects may have lowered the maximum, so health is cut down to it; a raised maximum does not
    // heal by itself.
    if (r.Hits > r.S[statHits])
        r.Hits = r.S[statHits];
}

// Part e (1..3) of an active effect: its bonus, its change of the
// statistics and, for the spell of a forecast, what it does at once.
void TBattle::RecalcEffectPart(TRecalc& r, const TRecalcEffect& a, const TSpell* s, int e)
{
    const int32_t side = r.Side, n = r.N;
    int64_t& hits = r.Hits;
    auto& [none, maxHits, init, blow, shot, magic, def, prot, will] = r.S;
    const int32_t kind = s->Effect[e];
    if (kind == eNone)
        return;
    const int32_t bonus = s->EffectBonus[e];
    // Fear is only noted here and not put in the set, because RecalcFear must first look for
    // bonuses that protect from it, and a later effect may still supply one.
    if (bonus == eFear)
        r.Afraid = true;
    else if (bonus != NoBonus)
        r.Set.Include(bonus);
    RecalcEffectChange(r, a, e, kind, bonus);
    if (!a.Forecast)
        return;
    // This follows RecalcEffectChange, so will already includes the loss from this part. Each
    // point below zero is taken from health: a will of -3 costs 3.
    if (bonus == eWillLost && will < 0)
        hits += will;
    // x is a share in ten-thousandths. If the multiplier is 10000, Percent 0 and BV(eRust) 20, x
    // is 2000 and a defence of 40 loses 8. The loss is truncated, so small values may lose
    // nothing.
    if (bonus == eRust) {
        const long double x =
            static_cast<long double>(GetEffectMultiplier(side, n, eRust)) * (a.Percent / 100.0L + 1) * BV(eRust) / 100;
        def -= TruncToInt64(def * x / 10000);
        prot -= TruncToInt64(prot * x / 10000);
    }
    if (bonus == eInvalid)
        maxHits = RoundHalfEven(maxHits *
                                std::pow(static_cast<long double>(r.P.InvalidCount) + 1, 1 - BV(eInvalid) / 100.0L));
}

// The change of the statistics (and, in a forecast, of health) by part e of
// an active effect, of the given kind and bonus.
void TBattle::RecalcEffectChange(TRecalc& r, const TRecalcEffect& a, int e, int32_t kind, int32_t bonus)
{
    const TPersonage& p = r.P;
    const int32_t side = r.Side, n = r.N;
    int64_t& hits = r.Hits;
    auto& [none, maxHits, init, blow, shot, magic, def, prot, will] = r.S;
    // Reads the statistic as it stands at the moment of the call, so each effect builds on what
    // the earlier ones left.
    auto change = [&](int stat) -> int64_t {
        return EffectChange(a.Spell, e, a.Power, ClampToInt32(r.S[stat]), a.Percent, side, n);
    };
    switch (kind) {
    case eHit: {
        // In a forecast, health moves in proportion to the maximum: 20 of 40 with a change of 10
        // gains 20 x 10 / 40 = 5, giving 25 of 50. This has to happen before the maximum changes,
        // as the division needs the old one, and it is skipped when that is not positive.
        const int64_t v = change(statHits);
        if (a.Forecast && maxHits > 0)
            hits += RoundDivHalfEven(hits * v, maxHits);
        maxHits += v;
        break;
    }
    case eCure:
    case eDamage:
        // Cures and damage act on health once. Counting them for stored effects would repeat them
        // at every recomputation.
        if (!a.Forecast)
            break;
        if (bonus == eStrikeCircle) {
            RecalcStrikeCircle(r, a);
        } else {
            const int64_t v = change(statHits);
            // A cure can never take health away, so a negative result counts as 0; damage is added
            // with whatever sign it has.
            hits += kind == eCure && v < 0 ? 0 : v;
        }
        break;
    case eWillLifeSteal:
        if (a.Forecast) {
            const int64_t v = change(statHits);
            if (v < 0)
                hits += v;
        }
        break;
    case eInitiative:
        init += change(statInitiative);
        break;
    case eAttack: {
        const int64_t vb = change(statAttackBlow);
        const int64_t vs = change(statAttackShot);
        blow += vb;
        shot += vs;
        break;
    }
    case eAttackBlow:
        blow += change(statAttackBlow);
        break;
    case eAttackShot:
        shot += change(statAttackShot);
        break;
    case eDefenseAll: {
        const int64_t vd = change(statDefense);
        const int64_t vp = change(statProtect);
        def += vd;
        prot += vp;
        break;
    }
    case eDefense:
        def += change(statDefense);
        break;
    case eProtect:
        prot += change(statProtect);
        break;
    case eMagicPower:
        magic += change(statMagicPower);
        break;
    case eWill:
        will += change(statWill);
        break;
    case eTotal: {
        int64_t v[9] = {};
        // All eight changes are worked out before any is added, so none of them is computed from a
        // half-changed set of statistics.
        for (int stat = 1; stat <= 8; ++stat)
            v[stat] = change(stat);
        for (int stat = 1; stat <= 8; ++stat)
            r.S[stat] += v[stat];
        break;
    }
    case eKnockOut:
        // The statistics it would have on foot, taken from a copy so
        // that the record keeps its horse.
        if (p.Mounted != 0) {
            // LoseHorse rewrites equipment and reference values, which would dismount the
            // personage for good if it were given p. The statistics on foot replace S entirely,
            // and effects later in the list then build on them.
            TPersonage copy = p;
            LoseHorse(copy);
            for (int stat = 1; stat <= 8; ++stat)
                r.S[stat] = copy.Stats[stat];
            r.PersBonus = copy.PersBonus;
            r.PersBonusAdd = copy.PersBonusAdd;
        }
        break;
    default:
        break;
    }
}

// A forecast strike circle: every enemy round the personage loses health.
void TBattle::RecalcStrikeCircle(TRecalc& r, const TRecalcEffect& a)
{
    const int32_t other = r.Other;
    const THexCell cell = PersonageCell(r.Side, r.N);
    // The same loss for every enemy hit: Percent 50 with BV(eStrikeCircle) 10 gives 15.
    const int32_t loss = Round32((a.Percent / 100.0 + 1) * BV(eStrikeCircle));
    for (int32_t d = 1; d <= 6; ++d) {
        THexCell next;
        if (!StepHexCell(cell.Row, cell.Column, d, next))
            continue;
        const int32_t occupant = ReadCellMapInt(Cells, next);
        const int32_t k = other == 1 ? occupant : -occupant;
        // Only the enemy's working health drops; its stored Hits stay. RecalcWrite overwrites
        // WorkHits, so recomputing that enemy afterwards wipes this loss out.
        if (k >= 1 && k <= ArmySlotCount)
            Personage(other, k).WorkHits -= loss;
    }
}

// 26. Fear.
void TBattle::RecalcFear(TRecalc& r)
{
    TPersonage& p = r.P;
    TBonusSet& set = r.Set;
    auto& [none, maxHits, init, blow, shot, magic, def, prot, will] = r.S;
    // Runs after the effects because they can both cause fear and grant the courage that blocks
    // it. Any of the four bonuses is enough. If BV(eFear) is 3, the four statistics drop to 82
    // percent.
    if (r.Keep && r.Afraid && !set.Has(Fearless) && !set.Has(eCourage) && !set.Has(pFearless) && !set.Has(bUndead)) {
        set.Include(eFear);
        for (int64_t* s : {&init, &blow, &shot, &magic})
            *s = PercentOf(*s, 100 - 6 * BV(eFear));
        will -= BV(eFear);
        // Mana may not exceed the lowered magic power. The cut goes straight into the record, so
        // it is left out of forecasts, and nothing in these steps gives the mana back when the
        // fear ends.
        if (!r.Forecast && p.Mana > magic)
            p.Mana = ClampToInt16(magic);
    }
}

// 27. Crippling strikes.
void TBattle::RecalcCrippling(TRecalc& r)
{
    const TPersonage& p = r.P;
    int64_t& hits = r.Hits;
    int64_t& maxHits = r.S[statHits];
    // The maximum is multiplied by the count raised to 1 - BV(eInvalid) / 100. A count of 1
    // changes nothing; if BV(eInvalid) is 150, a count of 4 gives a factor of 0.5 and turns 30
    // into 15.
    if (p.InvalidCount > 0) {
        maxHits =
            RoundHalfEven(maxHits * std::pow(static_cast<long double>(p.InvalidCount), 1 - BV(eInvalid) / 100.0L));
        if (hits > maxHits)
            hits = maxHits;
    }
}

// 28, 29. Will in attack and defence; floors.
void TBattle::RecalcWillAndFloors(TRecalc& r)
{
    const TBonusSet& set = r.Set;
    int64_t& hits = r.Hits;
    auto& [none, maxHits, init, blow, shot, magic, def, prot, will] = r.S;
    // Holding both bonuses still adds will only once. Will may be negative and so lower these
    // values, which is why the floors come afterwards.
    if (set.Has(eWillDefense) || set.Has(pGodWarrior)) {
        def += will;
        prot += will;
    }
    if (set.Has(eWillAttack) || set.Has(pGodWarrior)) {
        // A personage without a blow or a shot must not gain one from will alone, so values of 0
        // or less are left as they are.
        if (blow > 0)
            blow += will;
        if (shot > 0)
            shot += will;
    }
    // Initiative never ends below 1, defence and protection never below 0. Health is only limited
    // from above here, so a forecast may show it below zero.
    if (init < 1)
        init = 1;
    if (def < 0)
        def = 0;
    if (prot < 0)
        prot = 0;
    if (hits > maxHits)
        hits = maxHits;
}

// 30. Write the result: the stored values and the working copy, or the
// working copy alone.
void TBattle::RecalcWrite(TRecalc& r)
{
    TPersonage& p = r.P;
    // Joins the two lists, 8 bytes each, in the order in which the working copy keeps them.
    uint8_t lists[16];
    std::memcpy(lists, &r.PersBonus, 8);
    std::memcpy(lists + 8, &r.PersBonusAdd, 8);
    // The steps calculate in 64 bits, and only here are the values clamped to the 16 bits of the
    // record, so a large intermediate sum cannot wrap round.
    for (int i = 1; i <= 8; ++i)
        p.SetWorkStat(i, ClampToInt16(r.S[i]));
    std::memcpy(p.Battle1117, lists, sizeof lists);
    p.WorkBonusSet = r.Set;
    p.WorkHits = ClampToInt32(r.Hits);
    // A forecast stops at the working copy. The stored statistics, bonuses and health stay as the
    // last full recomputation left them, ready for the next forecast to start from.
    if (!r.Forecast) {
        for (int i = 1; i <= 8; ++i)
            p.Stats[i] = ClampToInt16(r.S[i]);
        p.PersBonus = r.PersBonus;
        p.PersBonusAdd = r.PersBonusAdd;
        p.BonusSet = r.Set;
        p.Hits = ClampToInt16(r.Hits);
    }
}
