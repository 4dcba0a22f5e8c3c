// The computer's decision for one personage: prepared actions of the
// player, potions, abilities, retreat, the melee approach, the strike
// target of fighters and shooters, and the spells of casters. For a
// player's personage the same routine computes the suggestion and the
// maps the battle screen shows.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "battle/Battle.h"
#include "battle/rules/Battle_Rules.h"
#include "battle/rules/Battle_Tables.h"
#include "model/ai/AIMain_Settings.h"
#include "model/personage/Personage_Rules.h"

namespace {

// Further strikes after the first to take health h with blows of d.
int32_t StrikesToKill(int32_t h, int32_t d)
{
    // A blow that does nothing counts as eight further strikes, the same ceiling the callers clamp
    // to, and the early return keeps a zero d out of the division.
    if (d < 1)
        return 8;
    // The small subtraction makes an exact multiple cost one strike less: 30 health at 10 a blow
    // gives 2.999999, so 2 further strikes after the first. 25 health also gives 2, and 10 health
    // gives 0.
    const double v = static_cast<double>(h) / d - 0.000001;
    // Zero health gives a slightly negative v and becomes 0. The upper bound is applied before the
    // cast, because converting a double that does not fit int32_t is undefined.
    return v < 0 ? 0 : v > 1e6 ? 1000000 : static_cast<int32_t>(v);
}

// Column 0 stands for "no cell" in this code; the callers test Column < 1 or Column == 0 and
// ignore the row.
THexCell NoCell()
{
    return THexCell{0, 0};
}

// The working state of one decision.
class TChoice {
public:
    // Both references must outlive the object. The decision is filled in place, so a step that
    // gives up may already have written some of its fields.
    TChoice(TBattle& battle, TBattleDecision& decision) : B(battle), D(decision) {}
    bool Run();

private:
    TBattle& B;
    TBattleDecision& D;
    // Side and N name the actor. ES is the side it treats as hostile and FS the side it treats as
    // its own; Run swaps them under eInsanity. For side 1 that is ES 2 and FS 1 when sane, ES 1
    // and FS 2 when insane.
    int32_t Side = 0, N = 0, ES = 0, FS = 0;
    bool Sane = true;
    bool Player = false;
    // Set by Spells as soon as one slot marks a target. SetDecisionMode reads it to choose
    // AutoSkip for a caster's mSkip.
    bool HadTargets = false;
    // Distance maps from the actor's cell, filled by Run. A value below MapFree is taken as a cell
    // that can be walked to. Retreat edits M in place.
    TCellMapInt M{}, MA{};
    // Approach is the distance in MA at which the approach cells lie. Reach is how many neighbour
    // directions a blow covers: 6, or 18 with bPike.
    int32_t Approach = 0, Reach = 6;
    // Cells the melee approach may end on, nonzero for a candidate. Melee fills it, and the two
    // scoring methods and MoveTo read it.
    TCellMapByte Candidates{};
    // What Run returns once a step has settled the decision. SetDecisionMode overwrites it, and it
    // is false there just for mError.
    bool Result = true;
    // The enemy healers' cures (spell, effect, power, mana), for the evil
    // eye; the last enemy that steals life (0 none).
    struct THealing {
        int32_t Spell, Effect, Power, Mana;
    };
    // Refilled by Spells for each slot that has targets, and left empty unless the spell carries
    // eEvilEye, which makes that bonus add nothing.
    std::vector<THealing> Healers;
    int32_t LifeStealer = 0;

    TPersonage& Actor() { return B.Personage(Side, N); }
    // The false flag reads the standing assessment that Run made before scoring. The spell scoring
    // passes true to read the forecast instead, so both can be compared after a forecast.
    TThreatAssessment As(int32_t side, int32_t n) const { return GetAssessment(B.Personage(side, n), false); }
    TThreatAssessment Mine() const { return As(Side, N); }
    THexCell Cell() const { return B.PersonageCell(Side, N); }
    // The actor is excluded by hand because an insane actor has its own side as ES and would
    // otherwise count itself among its enemies.
    bool IsOtherLiving(int32_t n, int32_t side) const
    {
        return B.Personage(side, n).Hits > 0 && !(side == Side && n == N);
    }
    // Clamped because the local arrays hold ArmySlotCount + 1 entries and are indexed by slot
    // number from 1.
    int32_t Count(int32_t side) const { return std::min(B.Sides[side].PersonageCount, ArmySlotCount); }
    bool SetDecisionMode(uint8_t mode, int32_t value);
    void TargetFromMoveCell();
    void Wait();
    bool Stay();
    bool MoveTo(THexCell c);
    bool Prepared();
    bool Potions();
    bool Abilities();
    bool Retreat();
    bool Melee();
    THexCell CostScoring(TCellMapInt& S);
    THexCell SimpleScoring(TCellMapInt& S);
    bool StrikeTarget();
    bool Spells();
    int64_t ScoreTarget(int32_t slot, int32_t ts, int32_t tn, double dur, int64_t& lifeSteal, bool& poor);
    // The parts of ScoreTarget: the figures of the target before and after
    // the forecast, and the spell's gain on them.
    struct TTarget {
        int32_t Side, N;
        const TPersonage& T;
        TThreatAssessment Before, After;
        // H and WH are the hits now and in the forecast, MaxH the full hits. E and R stand for
        // early and whole-round damage, with b before the spell and a after it. KW and KWa are the
        // kill worth before and after.
        int64_t H, WH, MaxH, Eb, Rb, Ea, Ra, KW, KWa;
        // The spell's duration in rounds, cut to the horizon; 0 for a spell without a duration.
        double Dur;
    };
    struct TGain {
        // W is the target's own kill worth won or saved, K the kill worth of others whose fate
        // changes, L the hits taken from enemies (filled for friends), and A the change in threat
        // and hits. ScoreTarget adds the four.
        int64_t W = 0, K = 0, L = 0, A = 0;
    };
    void ForecastOnTarget(int32_t slot, int32_t ts, int32_t tn);
    TGain FriendGain(const TTarget& f, const TSpell* spell, bool& poor);
    TGain EnemyGain(const TTarget& f, const TSpell* spell, bool& poor);
    int64_t ScoreEffectBonus(const TTarget& f, int32_t bonus, int64_t a, int64_t score, bool poor);
    int64_t ScoreImmobility(const TTarget& f, int64_t score);
    int64_t ScoreEvilProtect(const TTarget& f, int64_t score);
    // The steps of Spells.
    float Horizon() const;
    void FindHealers();
    void ScoreSpellTargets(int32_t j, const TSpell* spell, double dur, TCellMapInt (&scores)[8], TCellMapByte& poorMap,
                           int64_t& lifeSteal);
    void SpreadMassScores(const TSpell* spell, TCellMapInt& scores, int64_t lifeSteal);
    int32_t BestSpell(const TCellMapInt (&scores)[8], THexCell& bestCell);
    bool NoSpell();
    bool PunishingFireApproach(THexCell bestCell);
    int64_t ScoreSummon(int32_t slot, THexCell c);
    // With integer set the share of the stat is truncated, as Levitate wants; otherwise it is
    // rounded, as ScoreSummon wants.
    int32_t FearLoss(int32_t side, int32_t n, bool integer) const;
    // The sum of BestHit of the personages of `lookup` on the neighbours of
    // (side, n) that pass the test.
    template <typename F> int64_t NeighbourBestHits(int32_t side, int32_t n, int32_t lookup, F test) const
    {
        int64_t v = 0;
        const THexCell c = B.PersonageCell(side, n);
        for (int32_t d = 1; d <= 6; ++d) {
            THexCell k;
            // mEnemy is judged from `side`, while the slot is looked up on `lookup`. The two agree
            // because callers pass the opposite side: ES for a target of FS, and FS for a target
            // of ES.
            if (!StepHexCell(c.Row, c.Column, d, k) || !B.IsCellOfSide(side, k, 0, mEnemy))
                continue;
            // A cell holds the slot number with the side in its sign, positive for side 1 and
            // negative for side 2, so the absolute value is the slot.
            const int32_t o = std::abs(ReadCellMapInt(B.Cells, k));
            if (o >= 1 && o <= ArmySlotCount && test(lookup, o))
                v += As(lookup, o).BestHit;
        }
        return v;
    }
    bool Levitate(THexCell best);
    bool EnergyBursts(const TCellMapInt (&scores)[8], const TCellMapByte& poor);
    // Whether fear still reaches the personage.
    bool CanBeScared(int32_t side, int32_t n) const
    {
        return B.Personage(side, n).Fear == 0 && !B.HasBonus(side, n, Fearless) && !B.HasBonus(side, n, eCourage) &&
               !B.HasBonus(side, n, pFearless);
    }
};

// Writes the mode and puts `value` in the one field that mode uses: the target mark, the ability
// index or the belt index. Other modes ignore it, so callers pass 0.
bool TChoice::SetDecisionMode(uint8_t mode, int32_t value)
{
    D.Mode = mode;
    switch (mode) {
    case mSkip:
        // A caster that had something to cast on is not skipped automatically; other personages
        // are.
        D.AutoSkip = Actor().AttackMode == mSpell && HadTargets ? 0 : 1;
        break;
    case mMove:
    case mMoveTo:
        D.TargetMark = static_cast<uint8_t>(value);
        break;
    case mAction:
        D.AbilityIndex = value;
        D.AutoSkip = 0;
        break;
    case mPotion:
        D.ItemIndex = value;
        D.AutoSkip = 0;
        break;
    default:
        break;
    }
    Result = mode != mError;
    return Result;
}

// D.MoveCell must be set first. The sign gives the side, so a cell holding -3 yields side 2, slot
// 3, and an empty cell yields side 0, slot 0.
void TChoice::TargetFromMoveCell()
{
    const int32_t v = ReadCellMapInt(B.Cells, D.MoveCell);
    D.TargetSide = v > 0 ? 1 : v < 0 ? 2 : 0;
    D.TargetSlot = std::abs(v);
}

// Nothing to do: a wait, or a skip after a wait.
void TChoice::Wait()
{
    // A personage may wait once; when Waited is already set, the same call ends its turn with a
    // skip.
    SetDecisionMode(Actor().Waited != 0 ? mSkip : mWait, 0);
    D.TargetSide = 0;
    D.TargetSlot = 0;
}

// Closes a decision that acts from the present cell. The caller must have set D.MoveCell to the
// target, or to no cell, and B.TargetMap must hold the marks of this action.
bool TChoice::Stay()
{
    const THexCell move = D.MoveCell;
    if (move.Column < 1) {
        Wait();
        // This changes the personage itself and not just the decision, also when the routine is
        // computing a player's suggestion.
        Actor().Stance = 0;
    } else {
        TargetFromMoveCell();
        // The mark on the target's cell is the mode: StrikeTarget writes the actor's AttackMode
        // there, and MarkSpellTargets writes the marks of a spell.
        SetDecisionMode(ReadCellMapByte(B.TargetMap, move), 0);
    }
    // With no prepared target the result is a suggestion, so the player is awaited. An insane
    // personage acts without waiting, even on the player's side.
    if (Player && B.SlotState(Side, N).Target == 0 && Sane)
        D.WaitForPlayer = 1;
    return Result;
}

// Here c is where the walk should end. D.ClickCell keeps it, while D.MoveCell gets just the next
// step, so a long approach takes several decisions.
bool TChoice::MoveTo(THexCell c)
{
    if (c.Column < 1) {
        Wait();
        if (Player && Sane)
            D.WaitForPlayer = 1;
        return Result;
    }
    D.ClickCell = c;
    // The first step of the path; a cell with no nearer neighbour gives no
    // step at all.
    const THexCell move = StepTowardStart(MA, c);
    if (move.Column == 0) {
        Wait();
        return Result;
    }
    D.MoveCell = move;
    // For the player's map, an enemy loses its mark when none of the candidate cells lies within
    // Reach of it, so the marks left are those the walk can lead to.
    if (Player && B.SlotState(Side, N).Target == 0 && Sane) {
        D.WaitForPlayer = 1;
        for (int32_t x = 1; x <= Count(ES); ++x) {
            if (!IsOtherLiving(x, ES))
                continue;
            const THexCell xc = B.PersonageCell(ES, x);
            bool reaches = false;
            for (int32_t d = 1; d <= Reach && !reaches; ++d) {
                THexCell k;
                reaches = B.GetNeighbourCell(xc, d, k) && ReadCellMapByte(Candidates, k) != 0;
            }
            if (!reaches)
                WriteCellMapByte(B.TargetMap, xc, 0);
        }
    }
    // mMoveTo means this step reaches the destination, mMove that more steps follow.
    SetDecisionMode(IsSameHexCell(move, c) ? mMoveTo : mMove, 0);
    // Must come after SetDecisionMode, which has just set TargetMark to 0 for these modes. The
    // approach distance is reported on the first step of the round; later steps keep 0.
    D.TargetMark = Actor().RoundSteps == 0 ? static_cast<uint8_t>(Approach) : 0;
    return Result;
}

// Carries out what was stored in the slot state earlier. True means the decision is made and Run
// returns Result; false sends Run on to choose for itself.
bool TChoice::Prepared()
{
    TBattleSlotState& st = B.SlotState(Side, N);
    const THexCell click = st.ClickCell;
    // A walk under way goes on to its clicked cell; DecideFromClick works out the step and fills
    // D.
    if (st.Mode == mMove && click.Column > 0) {
        Result = B.DecideFromClick(MA, click, D);
        return true;
    }
    // These modes need no target or path, so they are copied as stored. SetDecisionMode is
    // bypassed, which leaves D.AutoSkip as it was.
    if (st.Mode == mSkip || st.Mode == mWait || st.Mode == mAction || st.Mode == mPotion) {
        D.Mode = st.Mode;
        D.AbilityIndex = st.AbilityIndex;
        D.ItemIndex = st.ItemIndex;
        Result = true;
        return true;
    }
    if (st.Mode == 0)
        return false;
    // Taken before the target fields are filled, so a caster whose prepared spell has no target
    // can start again with an untouched decision.
    const TBattleDecision unprepared = D;
    const int32_t t = st.Target;
    if (t != 0) {
        // The sign is relative here, unlike in the cell map: positive is the actor's own side. For
        // an actor of side 1, -4 is slot 4 of side 2.
        D.TargetSide = t > 0 ? Side : 3 - Side;
        D.TargetSlot = std::abs(t);
        D.MoveCell = B.PersonageCell(D.TargetSide, D.TargetSlot);
        D.SpellSlot = st.SpellSlot;
    }
    // No cell was clicked, or the actor already stands on it, so it acts from where it is in its
    // own attack mode.
    if (click.Column < 1 || IsSameHexCell(click, Cell())) {
        switch (Actor().AttackMode) {
        case mFight:
            SetDecisionMode(mFight, 0);
            break;
        case mShoot:
            SetDecisionMode(mShoot, 0);
            break;
        case mSpell: {
            // Run has cleared TargetMap, so the marks of this slot must be made before the
            // target's cell can be read.
            B.MarkSpellTargets(Side, N, D.SpellSlot);
            const uint8_t mark = ReadCellMapByte(B.TargetMap, D.MoveCell);
            if (mark == mNone) {
                // Nothing to cast on: a caster who walked to an empty cell, or
                // whose target fell meanwhile. Casting "nothing" would leave
                // the prepared spell in place and select the same caster
                // again for ever; the turn is chosen anew instead.
                ClearPreparedAction(st);
                // The marks of the abandoned spell must go, or the fresh choice that follows would
                // find them on the map.
                B.TargetMap.fill(0);
                D = unprepared;
                return false;
            }
            SetDecisionMode(mark, 0);
            break;
        }
        default:
            Result = false;
            break;
        }
        return true;
    }
    TCellMapInt map;
    // The loop below steps to the neighbour with the lowest value, so this map has to fall toward
    // the clicked cell.
    B.BuildDistanceMap(0, 0, map, Cell(), click);
    const THexCell own = Cell();
    const int32_t ownValue = ReadCellMapInt(map, own);
    THexCell best{0, 0};
    // Starting from the actor's own value means a neighbour must be strictly nearer; without that
    // the actor could step sideways and back.
    int32_t bestValue = ownValue;
    for (int32_t d = 1; d <= 6; ++d) {
        THexCell k;
        if (StepHexCell(own.Row, own.Column, d, k) && ReadCellMapInt(map, k) < bestValue) {
            bestValue = ReadCellMapInt(map, k);
            best = k;
        }
    }
    // This turn just walks, so the target copied above is dropped from the decision. The slot
    // state still holds it for the turn when the walk is done.
    D.TargetSide = 0;
    D.TargetSlot = 0;
    if (best.Column == 0) {
        // No neighbour leads there: nothing to walk.
        D.MoveCell = NoCell();
        Wait();
        return true;
    }
    D.MoveCell = best;
    D.Mode = IsSameHexCell(best, click) ? mMoveTo : mMove;
    Result = true;
    return true;
}

// Gives each usable belt potion a score from the threat assessment and drinks the best one with a
// positive score. Healing counts when the round's damage would kill, stat boosts when it would
// not.
bool TChoice::Potions()
{
    TPersonage& p = Actor();
    // Drinking is decided for the computer alone, before the first step of the round, and not by
    // the insane.
    if (Player || p.BeltPotionCount <= 0 || p.RoundSteps != 0 || !Sane)
        return false;
    // The bonus is read from slot 1 of the side, whoever drinks. A BV of 20 would give a factor of
    // 1.2.
    const float mult = B.Personage(Side, 1).BonusSet.Has(tAlchemy) ? 1 + BV(tAlchemy) / 100.0f : 1.0f;
    const TThreatAssessment a = Mine();
    // The scaled worth of the actor serves as the price of drinking: gains must exceed it before
    // they count.
    const float value = static_cast<float>(a.Value) / 10000;
    const int32_t tr = B.TestRounds;
    const int32_t hits = p.Hits;
    float best = 0;
    int32_t chosen = 0;
    for (int32_t j = 1; j <= std::min<int32_t>(p.BeltPotionCount, 4); ++j) {
        const int32_t k = p.BeltPotionSlots[j];
        // A belt entry of 1 or 2 points at Equipment[9] or Equipment[10]; other values are passed
        // over.
        if (k < 1 || k > 2)
            continue;
        const TItems* item = FindItem(p.Equipment[8 + k]);
        if (item == nullptr)
            continue;
        float s = 0;
        const float h = item->dHit * mult;
        // Healing counts just when it changes the outcome. With 20 hits and 30 damage coming, a
        // potion of 15 saves the actor and one of 8 does not.
        if (h > 0 && hits < a.RoundDamage && a.RoundDamage < hits + h) {
            // Hits above the maximum are worth nothing, so the gain is capped at what is missing.
            s = std::min(h, static_cast<float>(p.Stats[statHits] - hits)) - value / 2;
            if (p.AttackMode == mFight && a.KillCount != 0) {
                // A fighter that can kill drinks only if it would still fall with one attacker
                // fewer. 30 melee damage from 3 attackers leaves 20 after one dies; with 25 hits
                // it survives that and scores 0. Testing r < 2 first also keeps the division away
                // from zero.
                const int32_t r = a.RoundMeleeAttackers;
                if (r < 2 || (a.RoundMeleeDamage / r) * (r - 1) < hits)
                    s = 0;
            }
        }
        if (a.RoundDamage < hits) {
            const float blow = item->Abs[statAttackBlow] * mult, shot = item->Abs[statAttackShot] * mult;
            const float def = item->Abs[statDefense] * mult, prot = item->Abs[statProtect] * mult;
            const bool blessed = item->Bonus[3] == BlessedWeapon || item->Bonus[4] == BlessedWeapon;
            // Worth the bonus for each round left after this one, with TestRounds as the assumed
            // length of the battle.
            if (a.MetImmune != 0 && blessed)
                s += static_cast<float>(tr - B.Round - 1) * BV(BlessedWeapon);
            if (B.Round == 0) {
                // A boost must repay its price over the remaining rounds. With TestRounds 4, a
                // blow bonus of 5 and a value of 10, 15 beats 10 and adds 5.
                if (p.AttackMode == mFight && value < (tr - 1) * blow)
                    s += (tr - 1) * blow - value;
                if (p.AttackMode == mShoot) {
                    if (value < (tr - 1) * shot)
                        s += (tr - 1) * shot - value;
                    if (p.BonusSet.Has(eDarkness) && (item->Bonus[3] == NightFight || item->Bonus[4] == NightFight))
                        s += (tr - 1) * value * 3 * BV(eDarkness) / 100 - value;
                }
                // When melee makes up at most half of the expected damage, protection is what
                // matters; otherwise defence. The stat that matters is weighted by 1.5 and the
                // other by 1.
                const bool shots = a.RoundDamage * 0.5 >= a.RoundMeleeDamage;
                const float need = shots ? prot : def;
                const float q = shots ? 1.5f * prot + def : 1.5f * def + prot;
                if (value < (tr - 1) * need)
                    s += (tr - 1) * q - value;
            }
        }
        // Starting from 0 with a strict comparison drops potions without gain and keeps the first
        // of equals.
        if (s > best) {
            best = s;
            chosen = j;
        }
    }
    if (chosen == 0)
        return false;
    SetDecisionMode(mPotion, chosen);
    return true;
}

// Takes the first ability in the personage's list whose test passes, not the best of them, so the
// order of the list decides when several fit.
bool TChoice::Abilities()
{
    TPersonage& p = Actor();
    if (Player || B.Sides[Side].BattleAction == 0 || p.RoundSteps != 0 || p.Stance != 0 || p.AbilityCount <= 0 || !Sane)
        return false;
    const TThreatAssessment a = Mine();
    const THexCell own = Cell();
    // Calls fn with the side and slot of each neighbour that IsCellOfSide accepts as `kind`,
    // mEnemy or mAlly.
    auto adjacent = [&](int32_t kind, auto fn) {
        for (int32_t d = 1; d <= 6; ++d) {
            THexCell k;
            if (!StepHexCell(own.Row, own.Column, d, k) || !B.IsCellOfSide(Side, k, 0, kind))
                continue;
            const int32_t v = ReadCellMapInt(B.Cells, k);
            fn(v > 0 ? 1 : 2, std::abs(v));
        }
    };
    for (int32_t i = 1; i <= std::min<int32_t>(p.AbilityCount, 6); ++i) {
        bool chosen = false;
        switch (p.Abilities[i]) {
        // Worth it when the defence taken from all adjacent enemies together exceeds the best
        // single blow the actor could strike instead.
        case bQuake: {
            int64_t sum = 0, largest = 0;
            adjacent(mEnemy, [&](int32_t s, int32_t n) {
                sum += B.GetPersonageStat(s, n, statDefense) * BV(bQuake) / 100;
                largest = std::max<int64_t>(largest, B.CalcAttackDamage(Side, N, s, n, mNone, 0, 0, 0, 0));
            });
            chosen = sum > largest;
            break;
        }
        case pCounterSpear: {
            // gain gathers what an ordinary attack offers, loss what the enemies' counters and
            // longer reach cost.
            int64_t gain = a.BestHit, loss = 0;
            for (int32_t x = 1; x <= Count(ES); ++x) {
                if (!IsOtherLiving(x, ES))
                    continue;
                const TThreatAssessment e = As(ES, x);
                gain += e.ActorCounterStance;
                if (B.Personage(ES, x).Hits < e.ActorDamage)
                    gain += e.KillWorth;
                loss += static_cast<int64_t>(e.ActorCounter) + e.LongReachLoss;
            }
            // Chosen when attacking costs at least as much as it brings, and the damage that is
            // not melee leaves the actor alive.
            chosen = a.RoundDamage - a.RoundMeleeDamage < p.Hits && loss >= gain;
            break;
        }
        case pPowerfulStrike:
        case tPowerfulPunch: {
            // The extra damage the exposed stance lets in, by attacker. Protection 50 with a BV of
            // 20 costs 11 for each one that is not a melee attacker; defence is priced the same
            // way for melee.
            const int64_t cost =
                static_cast<int64_t>(p.Stats[statProtect] * BV(eAttackPos) / 100 + 1) *
                    (a.RoundAttackers - a.RoundMeleeAttackers) +
                static_cast<int64_t>(p.Stats[statDefense] * BV(eAttackPos) / 100 + 1) * a.RoundMeleeAttackers;
            // Given up if the added damage would kill the actor, or if it holds a bLance and still
            // has ground to cover. The break leaves the switch with chosen still false.
            if (a.RoundDamage + cost >= p.Hits || (B.WeaponBonus(Side, N) == bLance && Approach > 0))
                break;
            for (int32_t x = 1; x <= Count(ES) && !chosen; ++x) {
                if (!IsOtherLiving(x, ES))
                    continue;
                const TThreatAssessment e = As(ES, x);
                const int32_t h = B.Personage(ES, x).Hits;
                // Passes over enemies the actor cannot hurt, and those that would fall to an
                // ordinary blow together with the early damage.
                if (e.ActorDamage <= 0 || static_cast<int64_t>(e.EarlyDamage) + e.ActorDamage >= h)
                    continue;
                // The strong blow must beat the best ordinary result. A shooter's own kill worth
                // lowers the bar, which favours striking shooters.
                const int64_t bar = static_cast<int64_t>(a.BestHit) + a.KillWorth -
                                    (B.Personage(ES, x).AttackMode == mShoot ? e.KillWorth : 0);
                chosen = B.CalcAttackDamage(Side, N, ES, x, mShootSlow, 0, 0, 0, 0) > bar;
            }
            break;
        }
        case pAimedShot: {
            if (a.RoundDamage >= p.Hits)
                break;
            // Starts as chosen. A single enemy that meets all three conditions, a weak shot on
            // both measures and few enough hits for the actor to kill it outright, turns it down.
            chosen = true;
            for (int32_t x = 1; x <= Count(ES); ++x) {
                if (!IsOtherLiving(x, ES))
                    continue;
                const int32_t q = B.CalcAttackDamage(Side, N, ES, x, mShoot, 0, 0, 0, 0);
                if (q < a.BestHit && q < static_cast<int64_t>(p.RoundActionPoints) * MinDamage * 4 &&
                    B.Personage(ES, x).Hits < As(ES, x).ActorDamage)
                    chosen = false;
            }
            break;
        }
        case pParry:
            // Parrying is chosen when it makes the difference: with 30 hits, 40 melee damage and a
            // BV of 50, the actor would fall, but takes just 20 when parrying.
            chosen = a.RoundMeleeDamage >= p.Hits &&
                     (100 - BV(eParryPos)) * static_cast<int64_t>(a.RoundMeleeDamage) / 100 < p.Hits;
            break;
        case pCover: {
            const int64_t cover = static_cast<int64_t>(p.Stats[statDefense]) * BV(eCoverPos) / 100;
            int64_t sum = 0;
            adjacent(mAlly, [&](int32_t s, int32_t n) {
                const TThreatAssessment e = As(s, n);
                const int32_t h = B.Personage(s, n).Hits;
                // An ally counts if it would fall uncovered and live covered. 30 damage from 3
                // attackers with a cover of 5 each drops to 15, which saves one with 20 hits. The
                // early and the whole-round test can both add the same ally.
                if (e.EarlyMeleeDamage >= h && e.EarlyMeleeDamage - e.EarlyMeleeAttackers * cover < h)
                    sum += e.Value;
                if (e.RoundMeleeDamage >= h && e.RoundMeleeDamage - e.RoundMeleeAttackers * cover < h)
                    sum += e.Value;
            });
            chosen = sum > a.Value;
            break;
        }
        case pDefense: {
            // Defending suits an actor that takes more early damage than its best hit deals, but
            // an enemy it could kill now cancels it.
            chosen = a.BestHit < a.EarlyDamage;
            for (int32_t x = 1; x <= Count(ES); ++x)
                if (IsOtherLiving(x, ES)) {
                    const int32_t h = B.Personage(ES, x).Hits;
                    if (h > 0 && h < As(ES, x).ActorDamage)
                        chosen = false;
                }
            break;
        }
        case pSuppressionWill: {
            int64_t sum = 0;
            adjacent(mEnemy, [&](int32_t s, int32_t n) {
                // Only enemies whose will is below the bonus add to the sum; a strong will does
                // not cancel the gain from a weak one.
                const int64_t v = BV(pSuppressionWill) - B.GetPersonageStat(s, n, statWill);
                if (v > 0)
                    sum += v;
            });
            chosen = sum >= 1;
            break;
        }
        default:
            break;
        }
        if (chosen) {
            SetDecisionMode(mAction, i);
            return true;
        }
    }
    return false;
}

// Marks the cells behind the actor that no enemy touches, adds up the damage to expect on each and
// takes the lowest. Whether to go there then depends on the attack mode. D.SecondCell is filled
// even when the answer is false, so a player's screen has it too.
bool TChoice::Retreat()
{
    TPersonage& p = Actor();
    if (p.RoundSteps == 0)
        B.UpdateContact(Side, N);
    // Falling back needs contact with an enemy and must be the first act of the round; the listed
    // kinds of personage and the insane do not do it.
    if (!UseRetreat || !Sane || p.InContact == 0 || p.RoundSteps != 0 ||
        HoldsAny(p.BonusSet, {ThePhantom, TheUndead, bUndead, bVampire}))
        return false;
    // R is another name for M, not a copy. The cells closed below stay closed after a false
    // return, and Levitate and PunishingFireApproach read that map later in the same decision.
    TCellMapInt& R = M;
    for (int32_t x = 1; x <= Count(ES); ++x) {
        if (!IsOtherLiving(x, ES))
            continue;
        const THexCell xc = B.PersonageCell(ES, x);
        for (int32_t d = 1; d <= 6; ++d) {
            THexCell k;
            // Cells beside an enemy are closed, since moving there would not break contact.
            if (StepHexCell(xc.Row, xc.Column, d, k) && ReadCellMapInt(R, k) < MapFree)
                WriteCellMapInt(R, k, MapFree);
        }
    }
    const THexCell own = Cell();
    // The actor is in contact, so the loop above may have closed its own cell. It must be open
    // again at distance 0 before the map is pruned.
    WriteCellMapInt(R, own, 0);
    B.PruneUnlinkedCells(R);
    // Closes the rows on the enemy's side: for side 1 standing on row 4, rows above 4 by number;
    // for side 2, those below its own. Sideways moves along the same row stay possible.
    for (int32_t row = HexRowMin; row <= HexRowMax; ++row)
        for (int32_t col = HexColumnMin; col <= HexColumnMax; ++col)
            if (IsHexCellOnField(row, col, 0) && (Side == 1 ? row > own.Row : row < own.Row))
                WriteCellMapInt(R, {row, col}, MapFree);
    if (MaxCellMapDistance(R) == 0)
        return false;
    TCellMapInt T1{}, T2{};
    int32_t nm = 0;
    for (int32_t x = 1; x <= Count(ES); ++x) {
        if (!IsOtherLiving(x, ES) || B.Personage(ES, x).AttackMode != mFight)
            continue;
        // Counts the living enemy fighters; a fighter retreats only from more than two.
        ++nm;
        // T1 holds one fighter's threat. Cells are written, not added to, so a fighter counts once
        // on a cell it can strike from several places.
        T1.fill(0);
        TCellMapInt xmove, xm;
        const int32_t r = B.BuildMoveAndApproachMaps(ES, x, own, xmove, xm);
        const int32_t u = B.CalcAttackDamage(ES, x, Side, N, mMoveTo, own.Row, own.Column, 0, 0);
        for (int32_t row = HexRowMin; row <= HexRowMax; ++row)
            for (int32_t col = HexColumnMin; col <= HexColumnMax; ++col) {
                const THexCell c{row, col};
                // Limits the scan to cells this fighter can get to within its range r; it then
                // threatens that cell and its six neighbours.
                if (!IsHexCellOnField(row, col, 0) || ReadCellMapInt(xm, c) > r)
                    continue;
                if (ReadCellMapInt(R, c) < MapFree)
                    WriteCellMapInt(T1, c, u);
                for (int32_t d = 1; d <= 6; ++d) {
                    THexCell k;
                    if (StepHexCell(row, col, d, k) && ReadCellMapInt(R, k) < MapFree)
                        WriteCellMapInt(T1, k, u);
                }
            }
        for (int i = 0; i < CellMapSize; ++i)
            if (T1[i] > 0)
                T2[i] += T1[i];
    }
    for (int32_t row = HexRowMin; row <= HexRowMax; ++row)
        for (int32_t col = HexColumnMin; col <= HexColumnMax; ++col) {
            const THexCell c{row, col};
            if (!IsHexCellOnField(row, col, 0) || ReadCellMapInt(R, c) >= MapFree)
                continue;
            // Shooters need no approach, so their damage is worked out for each open cell and
            // added to that of the fighters.
            for (int32_t x = 1; x <= Count(ES); ++x)
                if (IsOtherLiving(x, ES) && B.Personage(ES, x).AttackMode == mShoot)
                    AddCellMapInt(T2, c, B.CalcAttackDamage(ES, x, Side, N, mFight, row, col, own.Row, own.Column));
        }
    // Keeps the actor's cell and those one step away. The added 1 separates a cell without damage
    // from one that is out of the question: no damage gives 1, 12 damage gives 13, and a cell two
    // steps off gives 0.
    for (int i = 0; i < CellMapSize; ++i)
        T2[i] = R[i] < 2 ? T2[i] + 1 : 0;
    const THexCell second = FindLowestCell(T2);
    D.SecondCell = second;
    // Moving must lower the expected damage; a tie with the present cell means staying. For a
    // player the map work above was all that was wanted.
    if (second.Column <= 0 || Player || ReadCellMapInt(T2, own) == ReadCellMapInt(T2, second))
        return false;
    const TThreatAssessment a = Mine();
    uint8_t mode = 0;
    if (p.AttackMode == mShoot) {
        for (int32_t d = 1; d <= 6; ++d) {
            THexCell k;
            if (!StepHexCell(own.Row, own.Column, d, k) || !B.IsCellOfSide(Side, k, mFight, mEnemy))
                continue;
            const int32_t x = std::abs(ReadCellMapInt(B.Cells, k));
            const TThreatAssessment e = As(ES, x);
            // A shooter leaves if one adjacent enemy will survive the early damage plus its own
            // shot, or cannot be hurt by it at all.
            if (e.ActorDamage == 0 || static_cast<int64_t>(e.ActorDamage) + e.EarlyDamage < B.Personage(ES, x).Hits)
                mode = mRetreat;
        }
    } else if (p.AttackMode == mSpell) {
        // A caster falls back while the early damage leaves it alive to do so.
        if (a.EarlyDamage < p.Hits)
            mode = mRetreat;
    } else if (p.AttackMode == mFight) {
        // A fighter gives ground only when melee would kill it, an untouched cell is at hand
        // (value 1, see the added 1 above) and at least three enemy fighters live.
        if (p.Hits < a.RoundMeleeDamage && ReadCellMapInt(T2, second) == 1 && nm > 2) {
            mode = mRetreat;
            for (int32_t d = 1; d <= 6; ++d) {
                THexCell k;
                if (!StepHexCell(own.Row, own.Column, d, k) || !B.IsCellOfSide(Side, k, mFight, mEnemy))
                    continue;
                const int32_t x = std::abs(ReadCellMapInt(B.Cells, k));
                // mError serves as a veto here and does not reach SetDecisionMode, because the
                // test below returns first.
                if (B.Personage(ES, x).Hits < As(ES, x).ActorDamage)
                    mode = mError;
            }
        }
    }
    // A fighter that could kill a neighbour holds its ground.
    if (mode != mRetreat)
        return false;
    D.MoveCell = second;
    SetDecisionMode(mRetreat, 0);
    return true;
}

// Estimates for each candidate cell the damage the actor will take until its enemies are dead,
// striking the cheapest target first, and picks the lowest total. Enemies that can be struck are
// marked mFight on the way.
THexCell TChoice::CostScoring(TCellMapInt& S)
{
    const TPersonage& p = Actor();
    const THexCell own = Cell();
    S.fill(0);
    TCellMapInt Dm{};
    for (int32_t row = HexRowMin; row <= HexRowMax; ++row)
        for (int32_t col = HexColumnMin; col <= HexColumnMax; ++col) {
            const THexCell K{row, col};
            if (ReadCellMapByte(Candidates, K) == 0)
                continue;
            // threat is what each enemy deals per round to an actor on K. cost is the total if
            // that enemy is struck first. dk is the damage K brings whoever is chosen.
            int64_t threat[ArmySlotCount + 1]{}, cost[ArmySlotCount + 1]{};
            int64_t dk = 0;
            bool strikable[ArmySlotCount + 1]{};
            for (int32_t x = 1; x <= Count(ES); ++x) {
                if (!IsOtherLiving(x, ES))
                    continue;
                const TPersonage& xp = B.Personage(ES, x);
                auto threatOf = [&]() {
                    int64_t u = B.CalcAttackDamage(ES, x, Side, N, mFight, K.Row, K.Column, own.Row, own.Column);
                    // A held enemy that touches nobody is half as dangerous, and an insane one is
                    // taken as no danger.
                    if (B.HasBonus(ES, x, eImmobility) && xp.InContact == 0)
                        u /= 2;
                    if (B.HasBonus(ES, x, eInsanity))
                        u = 0;
                    return u;
                };
                const THexCell xc = B.PersonageCell(ES, x);
                if (B.CanAttackFromCell(Side, N, xc, K)) {
                    strikable[x] = true;
                    // Recorded even when the enemy cannot strike K itself, since its threat still
                    // decides how much its death is worth.
                    threat[x] = std::max(threat[x], threatOf());
                    WriteCellMapByte(B.TargetMap, xc, mFight);
                }
                if (B.CanAttackCell(ES, x, K)) {
                    const int64_t u = threatOf();
                    threat[x] = std::max(threat[x], u);
                    dk += u;
                }
                if (B.CanCounter(ES, x, K)) {
                    const int64_t v = B.CalcAttackDamage(ES, x, Side, N, mFightRight, 0, 0, 0, 0);
                    dk += v;
                    // A counter that would kill the actor weighs eleven times: with v 30 and 25
                    // hits, dk grows by 330.
                    if (p.Hits < v)
                        dk += 10 * v;
                }
            }
            for (int32_t x = 1; x <= Count(ES); ++x) {
                if (!strikable[x])
                    continue;
                const TPersonage& xp = B.Personage(ES, x);
                const int32_t d = B.CalcAttackDamage(Side, N, ES, x, mFightGroup, K.Row, K.Column, 0, 0);
                const int32_t a = StrikesToKill(xp.Hits, d);
                int32_t c = std::min(a, 8);
                // An enemy that dies from the first blow deals no damage afterwards, so its share
                // is taken out again.
                if (c == 0)
                    dk -= threat[x];
                // Strikes that fall within the enemy's remaining insanity cost nothing, up to the
                // number needed to kill it.
                const int32_t pc =
                    B.HasBonus(ES, x, eInsanity) ? std::min<int32_t>(B.SlotState(ES, x).Countdown, c) : 0;
                // A target whose counter would kill the actor is priced as if it took 16 strikes,
                // which pushes it behind the others.
                if (B.CanCounter(ES, x, K) && p.Hits < B.CalcAttackDamage(ES, x, Side, N, mFightRight, 0, 0, 0, 0))
                    c = 16;
                cost[x] += (c - pc) * threat[x];
                int64_t extra = 0;
                for (int32_t o = 1; o <= Count(ES); ++o) {
                    if (o == x || threat[o] <= 0 || !IsOtherLiving(o, ES) ||
                        ReadCellMapByte(B.TargetMap, B.PersonageCell(ES, o)) != mFight)
                        continue;
                    // When the first target takes more than seven further strikes, the others are
                    // not planned for and count nine rounds of their threat.
                    if (a > 7) {
                        extra += 9 * threat[o];
                        continue;
                    }
                    const int32_t dn = B.CalcAttackDamage(Side, N, ES, o, mFightGroup, K.Row, K.Column, 0, 0);
                    // l is the time for the second target within the eight strikes left after the
                    // first. It threatens for c + l + 1 rounds: c 1, l 2 and threat 10 cost 40.
                    // With c raised to 16, l becomes -8 and the factor is again 9.
                    const int32_t l = dn < 1 ? 8 - c : std::min(8 - c, StrikesToKill(B.Personage(ES, o).Hits, dn));
                    const int32_t pn =
                        B.HasBonus(ES, o, eInsanity) ? std::min<int32_t>(B.SlotState(ES, o).Countdown, l) : 0;
                    extra += static_cast<int64_t>(c + l - pn + 1) * threat[o];
                }
                cost[x] += extra;
                // Zero means "not strikable" in the search below, so a target that dies at once
                // but had a threat gets 1 and stays in the running.
                if ((c - pc + 1) * threat[x] + extra > 0 && cost[x] == 0)
                    cost[x] = 1;
            }
            // The starting value doubles as the sign that no target was found; such a cell gets no
            // score in S.
            int64_t least = 100000;
            for (int32_t x = 1; x <= ArmySlotCount; ++x)
                if (cost[x] > 0 && cost[x] < least)
                    least = cost[x];
            WriteCellMapInt(Dm, K, ClampToInt32(dk));
            if (least >= 1 && least < 100000)
                WriteCellMapInt(S, K, ClampToInt32(least + dk));
        }
    if (!Sane)
        WriteCellMapInt(S, own, 0);
    return FindLowestCell(S);
}

// Gives each candidate cell the actor's defence and hits, plus the damage it can deal from there
// and the help of its neighbours, minus the damage expected there; the highest wins. Unlike
// CostScoring it looks at a single round, and it also serves the insane.
THexCell TChoice::SimpleScoring(TCellMapInt& S)
{
    const TPersonage& p = Actor();
    const THexCell own = Cell();
    // Per cell: SS is the sum of the blows possible from it, BS the largest of them, SP the
    // support, PK the fighters held at pike length, KS the kill figures and Dm the damage
    // expected.
    TCellMapInt SS{}, BS{}, SP{}, PK{}, KS{}, Dm{};
    const bool pike = p.BonusSet.Has(bPike);
    for (int32_t x = 1; x <= Count(ES); ++x) {
        if (!IsOtherLiving(x, ES))
            continue;
        const TPersonage& xp = B.Personage(ES, x);
        const THexCell xc = B.PersonageCell(ES, x);
        bool s = false;
        for (int32_t d = 1; d <= Reach; ++d) {
            THexCell K;
            if (!B.GetNeighbourCell(xc, d, K) || ReadCellMapByte(Candidates, K) == 0)
                continue;
            const int32_t m = B.CalcAttackDamage(Side, N, ES, x, mNone, 0, 0, 0, 0);
            AddCellMapInt(SS, K, m);
            WriteCellMapInt(BS, K, std::max(ReadCellMapInt(BS, K), m));
            if (B.Sides[Side].BattleKillTarget != 0) {
                const int32_t k = B.CalcAttackDamage(Side, N, ES, x, mMove, 0, 0, 0, 0);
                // The arguments do not depend on K, so s has the same value for each candidate
                // cell of this enemy. It tells the code below to leave out the threat of an enemy
                // that has a kill figure.
                s = k > 0;
                AddCellMapInt(KS, K, k);
            }
            // At two cells a pike strikes a fighter without one that cannot strike back, so that
            // fighter's attack stat is credited to the cell.
            if (pike && GetHexDistance(K, xc) == 2 && xp.AttackMode == mFight && !B.HasBonus(ES, x, bPike)) {
                AddCellMapInt(SP, K, B.GetPersonageStat(ES, x, statByAttackMode));
                AddCellMapInt(PK, K, 1);
            }
            WriteCellMapByte(B.TargetMap, xc, mFight);
        }
        // The insane ignore danger; just the blows they can strike count for them.
        if (!Sane)
            continue;
        if (xp.AttackMode == mFight) {
            if (s || B.HasBonus(ES, x, eInsanity))
                continue;
            // A fighter endangers the cells its weapon covers, 18 with a pike and 6 without; a
            // shooter, handled below, endangers all the candidates.
            const int32_t xr = B.HasBonus(ES, x, bPike) ? 18 : 6;
            for (int32_t d = 1; d <= xr; ++d) {
                THexCell K;
                if (B.GetNeighbourCell(xc, d, K) && ReadCellMapByte(Candidates, K) != 0)
                    AddCellMapInt(Dm, K, B.CalcAttackDamage(ES, x, Side, N, mNone, 0, 0, 0, 0));
            }
        } else if (xp.AttackMode == mShoot && !s) {
            for (int i = 0; i < CellMapSize; ++i)
                if (Candidates[i] != 0) {
                    const THexCell c = CellMapCell(i);
                    Dm[i] += B.CalcAttackDamage(ES, x, Side, N, mFight, c.Row, c.Column, own.Row, own.Column);
                }
        }
    }
    // Standing beside a friendly shooter or caster earns the cell its best blow once more. For a
    // pikeman, a friendly fighter in contact earns the same, but only on cells at pike length from
    // an enemy.
    for (int32_t o = 1; o <= Count(Side); ++o) {
        if (!IsOtherLiving(o, Side))
            continue;
        const TPersonage& op = B.Personage(Side, o);
        const bool helper = op.AttackMode != mFight;
        const bool pikeHelp = pike && op.AttackMode == mFight && op.InContact != 0;
        if (!helper && !pikeHelp)
            continue;
        const THexCell oc = B.PersonageCell(Side, o);
        for (int32_t d = 1; d <= 6; ++d) {
            THexCell K;
            if (!StepHexCell(oc.Row, oc.Column, d, K) || ReadCellMapByte(Candidates, K) == 0)
                continue;
            // Needs BS and PK complete, so this loop must follow the one over the enemies.
            if (helper || ReadCellMapInt(PK, K) > 0)
                AddCellMapInt(SP, K, ReadCellMapInt(BS, K));
        }
    }
    S.fill(0);
    const int64_t base = static_cast<int64_t>(B.GetPersonageStat(Side, N, statDefense)) + p.Hits;
    for (int i = 0; i < CellMapSize; ++i) {
        if (SS[i] < 1)
            continue;
        // With a base of 60, blows of 20 and 95 damage expected, v is -15 and becomes 1, so a
        // dangerous cell can still be chosen when there is no better one.
        const int64_t v = base + KS[i] + SS[i] + SP[i] - Dm[i];
        S[i] = v < 0 ? 1 : ClampToInt32(v);
    }
    if (!Sane)
        WriteCellMapInt(S, own, 0);
    return FindHighestCell(S);
}

// Strikes from the present cell if an enemy is in reach or no advance is possible; otherwise
// scores the approach cells and walks to the best.
bool TChoice::Melee()
{
    const TPersonage& p = Actor();
    const THexCell own = Cell();
    bool advance = Approach >= 1 && Approach != NoApproach;
    // A tBugurtVeteran skips this test and may look for a better cell even with an enemy already
    // in reach.
    if (!p.BonusSet.Has(tBugurtVeteran))
        for (int32_t d = 1; d <= Reach; ++d) {
            THexCell k;
            if (B.GetNeighbourCell(own, d, k) && B.IsCellOfSideFor(Side, N, 0, mEnemy, k)) {
                advance = false;
                WriteCellMapByte(B.TargetMap, k, mFight);
                WriteCellMapByte(B.TargetMap, own, mPoint);
            }
        }
    // Held in place, the actor can only strike what it reaches from here.
    if (p.BonusSet.Has(eImmobility))
        advance = false;
    if (!advance)
        return StrikeTarget();
    Candidates.fill(0);
    if (p.BonusSet.Has(tBugurtVeteran)) {
        // The veteran may pick from all the cells it can walk to that have an enemy in reach; the
        // others are bound to the cells at exactly the Approach distance.
        for (int32_t x = 1; x <= Count(ES); ++x) {
            if (!IsOtherLiving(x, ES))
                continue;
            for (int32_t d = 1; d <= Reach; ++d) {
                THexCell k;
                if (B.GetNeighbourCell(B.PersonageCell(ES, x), d, k) && ReadCellMapInt(MA, k) < MapFree)
                    WriteCellMapByte(Candidates, k, 1);
            }
        }
    } else {
        for (int i = 0; i < CellMapSize; ++i)
            if (MA[i] == Approach)
                Candidates[i] = 1;
    }
    // Marked before the scoring, which then writes mFight on the enemies' cells.
    for (int i = 0; i < CellMapSize; ++i)
        if (Candidates[i] != 0)
            B.TargetMap[i] = mPoint;
    TCellMapInt S{};
    THexCell c{0, 0};
    if (B.Sides[Side].AIFlag != 0 && Sane)
        c = CostScoring(S);
    // SimpleScoring steps in when the side has no AIFlag, the actor is insane, or CostScoring
    // found no cell.
    if (c.Column == 0)
        c = SimpleScoring(S);
    B.MoveMap = S;
    // The best cell is the one the actor stands on, so it strikes without walking.
    if (IsSameHexCell(c, own))
        return StrikeTarget();
    return MoveTo(c);
}

// Ranks the enemies within reach in up to two passes and hands the winner to Stay. The first, for
// a sane actor of a side with AIFlag, compares the damage suffered until all are dead; the second
// weighs damage and kill worth for one round.
bool TChoice::StrikeTarget()
{
    TPersonage& p = Actor();
    const THexCell own = Cell();
    const TThreatAssessment me = Mine();
    TCellMapInt S{};
    THexCell chosen{0, 0};
    if (B.Sides[Side].AIFlag != 0 && Sane) {
        int64_t threat[ArmySlotCount + 1]{};
        int32_t count = 0;
        for (int32_t x = 1; x <= Count(ES); ++x)
            if (IsOtherLiving(x, ES) && B.CanAttackPersonage(Side, N, ES, x)) {
                threat[x] = As(ES, x).BestHit;
                ++count;
                WriteCellMapByte(B.TargetMap, B.PersonageCell(ES, x), p.AttackMode);
            }
        int64_t o[ArmySlotCount + 1]{}, u[ArmySlotCount + 1]{};
        bool candidate[ArmySlotCount + 1]{};
        // The largest u among the candidates. The score is U - o[x], which turns the lowest cost
        // into the highest score.
        int64_t U = 0;
        for (int32_t x = 1; x <= ArmySlotCount; ++x) {
            if (threat[x] <= 0)
                continue;
            const TThreatAssessment e = As(ES, x);
            const THexCell xc = B.PersonageCell(ES, x);
            const int32_t h = B.Personage(ES, x).Hits;
            const int32_t d = B.CalcAttackDamage(Side, N, ES, x, mNone, 0, 0, 0, 0);
            if (d < 1) {
                // The first loop marked the enemy as a target; one the actor cannot hurt loses the
                // mark and stays out of the candidates.
                WriteCellMapByte(B.TargetMap, xc, 0);
                continue;
            }
            const int32_t a = StrikesToKill(h, d);
            const int32_t c = std::min(a, 8);
            o[x] = threat[x] * c;
            // A counter is added only when the actor has already walked this round.
            if (p.RoundSteps > 0 && B.CanCounterAny(ES, x))
                o[x] += B.CalcAttackDamage(ES, x, Side, N, mFightRight, 0, 0, 0, 0);
            // u is the cost with one more round of the target's threat. For a lone target with c
            // 2, threat 10 and no counter, o is 20 and u is 30, leaving a score of 10 rather than
            // 0.
            u[x] = (c + 1) * threat[x];
            for (int32_t o2 = 1; o2 <= ArmySlotCount; ++o2) {
                if (o2 == x || threat[o2] <= 0)
                    continue;
                if (a > 7) {
                    o[x] += 9 * threat[o2];
                    u[x] += 9 * threat[o2];
                    continue;
                }
                const int32_t dn = B.CalcAttackDamage(Side, N, ES, o2, mNone, 0, 0, 0, 0);
                if (dn > 0) {
                    const int32_t l = std::min(8 - c, StrikesToKill(B.Personage(ES, o2).Hits, dn));
                    o[x] += (c + l + 1) * threat[o2];
                    u[x] += (c + l + 1) * threat[o2];
                }
            }
            // A lone target is accepted without further tests. Otherwise the cost must stay below
            // 2000, and an enemy already due to fall to a single early attacker is left to that
            // attacker.
            candidate[x] = count == 1 || (o[x] < 2000 && (e.EarlyDamage < h || e.EarlyAttackers > 1) &&
                                          (me.KillWorth * 0.5 < h || e.EarlyDamage < h));
            if (candidate[x])
                U = std::max(U, u[x]);
        }
        int32_t minE = 10000, minR = 10000;
        for (int32_t x = 1; x <= ArmySlotCount; ++x)
            if (threat[x] > 0) {
                const TThreatAssessment e = As(ES, x);
                minE = std::min(minE, e.EarlyDamage);
                minR = std::min(minR, e.RoundDamage);
            }
        for (int32_t x = 1; x <= ArmySlotCount; ++x) {
            if (!candidate[x])
                continue;
            const TThreatAssessment e = As(ES, x);
            int64_t v = U - o[x];
            // The two extra points settle near ties in favour of enemies that others also strike.
            // They are held back at 0 or less, where they could make a rejected target eligible.
            if (v > 0) {
                if (minE < e.EarlyDamage)
                    ++v;
                if (minR < e.RoundDamage)
                    ++v;
            }
            WriteCellMapInt(S, B.PersonageCell(ES, x), ClampToInt32(v));
        }
        if (!Sane)
            WriteCellMapInt(S, own, 0);
        chosen = FindHighestCell(S);
    }
    // Reached when the first pass was not run or gave no target with a positive score.
    if (chosen.Column == 0) {
        S.fill(0);
        const bool kill = B.Sides[Side].BattleKillTarget != 0;
        const bool aiFlag = B.Sides[Side].AIFlag != 0;
        for (int32_t x = 1; x <= Count(ES); ++x) {
            if (!IsOtherLiving(x, ES) || !B.CanAttackPersonage(Side, N, ES, x))
                continue;
            const TThreatAssessment e = As(ES, x);
            const THexCell xc = B.PersonageCell(ES, x);
            const int32_t h = B.Personage(ES, x).Hits;
            const int64_t m = B.CalcAttackDamage(Side, N, ES, x, mMoveTo, xc.Row, xc.Column, 0, 0);
            int64_t k = B.CalcAttackDamage(Side, N, ES, x, mMove, 0, 0, 0, 0);
            int64_t ss = m;
            int64_t ks = kill && k > 0 ? k : 0;
            // Being close to death adds part of the kill worth: of 80, 20 if the round's damage
            // exceeds the hits, 10 if twice that damage does.
            if (h < e.RoundDamage)
                ks += e.KillWorth >> 2;
            else if (h < 2 * static_cast<int64_t>(e.RoundDamage))
                ks += e.KillWorth >> 3;
            // The damage counts double, and the kill figure is added, when the enemy outlives the
            // early damage; with no AIFlag this is done for all targets.
            if (e.EarlyDamage < h || !aiFlag) {
                ss += m;
                // Credits a kill shared with others: early damage 10 and a blow of 20 finish an
                // enemy with 25 hits, though neither does so alone.
                if (k == 0 && e.EarlyDamage < h && h < e.EarlyDamage + m)
                    k = e.KillWorth;
                ks += k;
            }
            int64_t v = ss + ks;
            WriteCellMapByte(B.TargetMap, xc, p.AttackMode);
            // A target with no score but one of these bonuses gets 1, so it can still be struck
            // when there is nothing else.
            if (v == 0 && HoldsAny(B.Personage(ES, x).BonusSet, {ThePhantom, pLifesteal, bInvincible}))
                v = 1;
            WriteCellMapInt(S, xc, ClampToInt32(v));
        }
        if (!Sane)
            WriteCellMapInt(S, own, 0);
        chosen = FindHighestCell(S);
    }
    // If both passes came up empty this is no cell, and Stay turns it into a wait.
    D.MoveCell = chosen;
    return Stay();
}

int32_t TChoice::FearLoss(int32_t side, int32_t n, bool integer) const
{
    const TPersonage& p = B.Personage(side, n);
    // Fear takes six times its BV as a percentage of the stat: a BV of 5 means 30 percent, or 15
    // from an attack of 50.
    const int64_t f = static_cast<int64_t>(BV(eFear)) * 6;
    auto part = [&](int32_t stat) {
        return integer ? f * stat / 100 : static_cast<int64_t>(Round32(static_cast<double>(f) * stat / 100));
    };
    switch (p.AttackMode) {
    case mFight:
        return ClampToInt32(part(p.Stats[statAttackBlow]));
    case mShoot:
        return ClampToInt32(part(p.Stats[statAttackShot]));
    case mSpell: {
        // A caster loses just the mana above its lowered power. With power 100, mana 90 and a
        // share of 30 the new limit is 70, so 20 is lost; with mana 60 nothing is.
        const int64_t x = part(p.Stats[statMagicPower]);
        return p.Stats[statMagicPower] - x < p.Mana ? ClampToInt32(p.Mana + x - p.Stats[statMagicPower]) : 0;
    }
    default:
        return 0;
    }
}

// Values an empty cell for a spell that summons a ghost, by what the ghost would do to the six
// neighbours. Spells without eSummonGhost score 0.
int64_t TChoice::ScoreSummon(int32_t slot, THexCell c)
{
    const TPersonage& p = Actor();
    const TSpell* spell = FindSpell(p.Spells[slot].Spell);
    if (!SpellHasEffect(spell, eSummonGhost))
        return 0;
    // Schools count from 1 and the table from 0. A school outside the table leaves g null, and
    // then fear alone is weighed.
    const int32_t school = p.MagicSchool - 1;
    const int32_t ghost =
        school >= 0 && school < static_cast<int32_t>(SummonGhostIndex.size()) ? SummonGhostIndex[school] : 0;
    const TPersonage* g = ghost >= 1 && ghost <= UnitTypeCount ? &UnitTypes[ghost] : nullptr;
    int64_t w = 0, best = 0;
    for (int32_t d = 1; d <= 6; ++d) {
        THexCell k;
        if (!StepHexCell(c.Row, c.Column, d, k))
            continue;
        const int32_t v = ReadCellMapInt(B.Cells, k);
        if (v == 0)
            continue;
        const int32_t ks = v > 0 ? 1 : 2, kn = std::abs(v);
        if (B.Personage(ks, kn).Hits <= 0)
            continue;
        const int64_t kw = As(ks, kn).KillWorth;
        if (ks != Side) {
            // Fear on enemies counts three times and on the caster's own side twice, so
            // frightening equal numbers of both still pays.
            if (CanBeScared(ks, kn))
                w += kw * FearLoss(ks, kn, false) * 3;
            if (g != nullptr && g->MagicSchool < MagicSchoolCount) {
                int64_t q = 0;
                const TSchoolSpells& list = SchoolSpells[g->MagicSchool];
                for (int32_t i = 1; i <= std::min(list.Count, SchoolSpellMax); ++i) {
                    const TSpell* s = FindSpell(list.Spells[i]);
                    if (s == nullptr || !s->DrainsWill)
                        continue;
                    // A drain lowers will, so its value is negative and is turned round to a gain.
                    // The power comes from the ghost's unit type, not from the caster.
                    q = -static_cast<int64_t>(
                        B.CalcSpellValue(list.Spells[i], s->DrainsWillEffect, 1, g->Stats[statMagicPower], ks, kn, 0));
                    if (!HoldsAny(B.Personage(ks, kn).BonusSet, {Fearless, eCourage, pFearless, bUndead, eFear}))
                        q += BV(eFear);
                }
                // Fear adds up over the neighbours, but the drain strikes one of them, so just the
                // best is kept.
                best = std::max(best, q * kw);
            }
        } else if (CanBeScared(ks, kn)) {
            w -= kw * FearLoss(ks, kn, false) * 2;
        }
    }
    return w + best;
}

// The forecast of the spell in the caster's slot on the target (ts, tn):
// the target's working copy recomputed with it, and everyone weighed anew
// into their actor assessments.
void TChoice::ForecastOnTarget(int32_t slot, int32_t ts, int32_t tn)
{
    TPersonage& caster = Actor();
    const int32_t spellNo = caster.Spells[slot].Spell;
    // Undoes the previous forecast: without this reset the hits lost on the last target tried
    // would carry over into this one.
    for (int32_t s = 1; s <= 2; ++s)
        for (int32_t k = 1; k <= Count(s); ++k)
            B.Personage(s, k).WorkHits = B.Personage(s, k).Hits;
    B.RecalcPersonage(ts, tn, spellNo, caster.Spells[slot].Power, caster.Mana, ts == Side);
    // While these two are set, AssessThreats writes the forecast set of assessments. They must
    // return to 0, or the standing set that As reads would no longer be kept apart.
    B.ActorSide = Side;
    B.ActorSlot = N;
    B.AssessThreats(Side, N);
    B.ActorSide = 0;
    B.ActorSlot = 0;
}

// Forecasts the spell on one target and compares the battle before and after it. `poor` reports a
// cast that changes little, and lifeSteal gathers the hits taken for SpreadMassScores.
int64_t TChoice::ScoreTarget(int32_t slot, int32_t ts, int32_t tn, double dur, int64_t& lifeSteal, bool& poor)
{
    TPersonage& caster = Actor();
    const int32_t spellNo = caster.Spells[slot].Spell;
    const TSpell* spell = FindSpell(spellNo);
    if (spell == nullptr)
        return 0;
    ForecastOnTarget(slot, ts, tn);

    const TPersonage& t = B.Personage(ts, tn);
    // Still the state before the spell although the forecast has run, because that went into the
    // other set.
    const TThreatAssessment before = As(ts, tn);
    const TThreatAssessment after = GetAssessment(t, true);
    const int64_t H = t.Hits, WH = t.WorkHits, MaxH = t.Stats[statHits];
    const int64_t Eb = before.EarlyDamage, Rb = before.RoundDamage, Ea = after.EarlyDamage, Ra = after.RoundDamage;
    const int64_t KW = before.KillWorth, KWa = after.KillWorth;
    const TTarget f{ts, tn, t, before, after, H, WH, MaxH, Eb, Rb, Ea, Ra, KW, KWa, dur};
    const TGain g = ts == FS ? FriendGain(f, spell, poor) : EnemyGain(f, spell, poor);
    const int64_t w = g.W, k = g.K, l = g.L, a = g.A;
    // The gain is multiplied by the target's kill worth, but by no less than a fifth of its attack
    // stat: a stat of 60 and a worth of 8 give 12, and a gain of 10 then scores 120.
    int64_t score = std::max<int64_t>(B.GetPersonageStat(ts, tn, statByAttackMode) / 5, KW) * (a + w + k + l);
    for (int32_t e = 1; e <= 3; ++e) {
        if (spell->Effect[e] == 0)
            continue;
        if (spell->Effect[e] == eWillLifeSteal)
            lifeSteal += H - WH;
        score = ScoreEffectBonus(f, spell->EffectBonus[e], a, score, poor);
    }
    // While an enemy with pLifesteal lives, a target with pCharming earns extra, in proportion to
    // what that enemy deals and is worth.
    if (LifeStealer != 0 && t.BonusSet.Has(pCharming)) {
        const TThreatAssessment l = As(ES, LifeStealer);
        score += (static_cast<int64_t>(l.BestHit) + l.KillWorth) * BV(pCharming);
    }
    return score;
}

// The gain of a spell on a personage of the caster's side: its life saved,
// the enemies its side then kills, and its threat eased over the spell's
// duration.
TChoice::TGain TChoice::FriendGain(const TTarget& f, const TSpell* spell, bool& poor)
{
    const int64_t H = f.H, WH = f.WH, Eb = f.Eb, Rb = f.Rb, Ea = f.Ea, Ra = f.Ra, KW = f.KW, KWa = f.KWa;
    const double dur = f.Dur;
    const TBattleSide& fs = B.Sides[FS];
    TGain g;
    int64_t &w = g.W, &k = g.K, &l = g.L, &a = g.A;
    if (fs.BattleCureTarget != 0) {
        // Saving counts when the target would fall now and lives after the spell: 20 hits against
        // 25 damage, healed to 30. If it would fall anyway the cast is poor. Early and whole-round
        // damage are tested in turn, so a target saved from both counts twice.
        if (H < Eb) {
            if (Ea < WH)
                w = KW;
            else
                poor = true;
        }
        if (H < Rb) {
            if (Ra < WH)
                w += KW;
            else
                poor = true;
        }
    }
    if (fs.BattleKillTarget != 0)
        for (int32_t x = 1; x <= Count(ES); ++x) {
            if (B.Personage(ES, x).Hits <= 0)
                continue;
            const TPersonage& xp = B.Personage(ES, x);
            const TThreatAssessment xb = As(ES, x), xa = GetAssessment(xp, true);
            // An enemy that would have lived and now falls is a kill gained through this spell;
            // the largest one counts, not their sum.
            if ((xb.EarlyDamage < xp.Hits && xp.WorkHits < xa.EarlyDamage) ||
                (xb.RoundDamage < xp.Hits && xp.WorkHits < xa.RoundDamage))
                k = std::max<int64_t>(k, xb.KillWorth);
            l += xp.Hits - xp.WorkHits;
            if (xp.WorkHits == 0)
                l += xb.KillWorth;
        }
    // A kill made possible, or hits taken from enemies, lifts the poor verdict even if the target
    // itself is not saved.
    if (k > 0)
        poor = false;
    a = Rb - Ra + KWa - KW;
    // Only the change in threat is spread over the duration; the hits restored, added next, are a
    // single gain.
    if (spell->Time > 0)
        a = RoundHalfEven(a * dur);
    // Healing counts in full for a target in mortal danger, in part for one within twice the
    // damage. With 20 hits healed to 30 and 15 damage, it is worth 3 in the first round and 5
    // later.
    if (H < Ra)
        a += WH - H;
    else if (H < 2 * Ra)
        a += B.Round != 0 ? (WH - H) / 2 : (WH - H) / 3;
    if (l > 0)
        poor = false;
    return g;
}

// The gain of a spell on an enemy: its death brought nearer, the caster's
// side's lives saved, and its threat lessened over the spell's duration.
TChoice::TGain TChoice::EnemyGain(const TTarget& f, const TSpell* spell, bool& poor)
{
    const int64_t H = f.H, WH = f.WH, Eb = f.Eb, Rb = f.Rb, Ea = f.Ea, Ra = f.Ra, KW = f.KW, KWa = f.KWa;
    const double dur = f.Dur;
    const TBattleSide& fs = B.Sides[FS];
    TGain g;
    int64_t &w = g.W, &k = g.K, &a = g.A;
    if (fs.BattleKillTarget != 0) {
        // An enemy that falls to the early damage without the spell is a poor target.
        if (H < Eb)
            poor = true;
        else if (WH < Ea)
            w = KW;
        if (Rb < H && WH < Ra)
            w += KW;
    }
    if (fs.BattleCureTarget != 0)
        for (int32_t o = 1; o <= Count(FS); ++o) {
            if (B.Personage(FS, o).Hits <= 0)
                continue;
            const TPersonage& op = B.Personage(FS, o);
            const TThreatAssessment ob = As(FS, o), oa = GetAssessment(op, true);
            if (op.Hits < ob.EarlyDamage && oa.EarlyDamage < op.Hits && ob.KillWorth > k)
                k += ob.KillWorth;
            if (op.Hits < ob.RoundDamage && oa.RoundDamage < op.Hits && ob.KillWorth > k)
                k += ob.KillWorth;
        }
    // The signs are the reverse of those in FriendGain: more damage taken and less worth left are
    // gains on an enemy.
    a = Ra - Rb + KW - KWa;
    if (spell->Time > 0)
        a = RoundHalfEven(a * dur);
    a += H - WH;
    return g;
}

// The score of a spell on the target changed by the bonus of one of its
// effects; a: the spell's gain on the target's threat.
int64_t TChoice::ScoreEffectBonus(const TTarget& f, int32_t bonus, int64_t a, int64_t score, bool poor)
{
    const int32_t ts = f.Side, tn = f.N;
    const TPersonage& t = f.T;
    const int64_t H = f.H, WH = f.WH, MaxH = f.MaxH, Eb = f.Eb, Rb = f.Rb, Ea = f.Ea, Ra = f.Ra, KW = f.KW;
    const double dur = f.Dur;
    const bool melee = t.AttackMode == mFight;
    switch (bonus) {
    case eInsanity: {
        int64_t v = a;
        // Scores half the square of the attack stat: 20 gives 200. A caster has no such stat here,
        // so its kill worth stands in.
        if (melee)
            v = static_cast<int64_t>(t.Stats[statAttackBlow]) * t.Stats[statAttackBlow] / 2;
        else if (t.AttackMode == mShoot)
            v = static_cast<int64_t>(t.Stats[statAttackShot]) * t.Stats[statAttackShot] / 2;
        else if (t.AttackMode == mSpell)
            v = 3 * KW * KW;
        // Runs from the full figure at full health down to half near death: 20 of 40 hits keep
        // three quarters, so 200 becomes 150.
        if (MaxH > 0)
            v = (MaxH + H) * v / (2 * MaxH);
        score += v;
        // One that cannot reach anybody, or cannot act, would be wasted on this effect.
        if ((t.BonusSet.Has(eImmobility) && melee && t.InContact == 0) || t.BonusSet.Has(eParalysation))
            score = 0;
        break;
    }
    case eCureAndMove:
        // With duration 4 and a wounded target the factor is 3; a kill worth of 10 and 6 damage
        // then add 90.
        score += RoundHalfEven((std::sqrt(dur) + (H < MaxH ? 1 : 0)) * KW * Ra / 2);
        break;
    case eStopCure:
        // Halved when the target will not outlast the spell: 30 hits against 12 a round over 3
        // rounds.
        if (H < Rb * dur)
            score /= 2;
        break;
    case eImmobility:
        score = ScoreImmobility(f, score);
        break;
    case eInvalid:
        score *= 2;
        break;
    case eInvulnerability: {
        if (score < 1)
            break;
        int64_t v = 0;
        if (ts == FS) {
            // A friend that is neither in contact nor in early danger gains nothing from being
            // untouchable.
            if (t.InContact == 0 && Eb < H)
                score = 0;
            v = NeighbourBestHits(ts, tn, ES, [&](int32_t side, int32_t o) {
                return B.Personage(side, o).AttackMode == mFight && As(side, o).TargetCount == 1 &&
                       !B.Personage(side, o).BonusSet.Has(eInsanity);
            });
        } else {
            if (!melee || t.InContact == 0)
                break;
            // For an enemy in contact, counts the caster's neighbours whose single target it is.
            // As for a friend, a sum below the target's kill worth cancels the cast.
            v = NeighbourBestHits(ts, tn, FS, [&](int32_t side, int32_t o) { return As(side, o).TargetCount == 1; });
        }
        if (v < KW)
            score = 0;
        break;
    }
    case eEvilProtect:
        score = ScoreEvilProtect(f, score);
        break;
    case eBloodyRage:
        // A fighter that could kill an enemy in its reach right now scores the square of its
        // worth, replacing the score so far.
        if (melee && !poor)
            for (int32_t x = 1; x <= Count(ES); ++x)
                if (B.Personage(ES, x).Hits > 0 && B.CanAttackPersonage(ts, tn, ES, x) &&
                    B.Personage(ES, x).Hits < B.CalcAttackDamage(ts, tn, ES, x, mNone, 0, 0, 0, 0)) {
                    score = KW * KW;
                    break;
                }
        break;
    case eEvilEye: {
        if (Rb < 1 || Healers.empty())
            break;
        int64_t v = 0, last = 0;
        for (const THealing& h : Healers) {
            last = B.CalcSpellValue(h.Spell, h.Effect, h.Power, h.Mana, ts, tn, 0);
            v = std::max(v, last);
        }
        int64_t c = last < MaxH - H ? 1 : 0;
        // Counts a case where the strongest cure could undo the kill: 12 hits left and a cure of
        // 10 would outlast 20 damage. The whole-round test below adds another, and each is worth
        // KW squared.
        if (H < Eb && Ea < WH + v)
            ++c;
        if (H < Rb && Ra < WH + v)
            ++c;
        score += KW * KW * c;
        break;
    }
    default:
        break;
    }
    return score;
}

// eImmobility: worth little on one already held or beset by fighters, and
// nothing in the first round where the caster's side closes in first.
int64_t TChoice::ScoreImmobility(const TTarget& f, int64_t score)
{
    const int32_t ts = f.Side, tn = f.N;
    const TPersonage& t = f.T;
    const TThreatAssessment& after = f.After;
    const double dur = f.Dur;
    if (t.BonusSet.Has(eInsanity) || t.BonusSet.Has(eParalysation))
        score = 0;
    // A target already struck by early melee gains little from being held. With two such attackers
    // and a duration of 3, a score of 60 falls to 30 and then to 10.
    if (after.EarlyMeleeAttackers > 0) {
        score /= 2;
        if (after.EarlyMeleeAttackers > 1 && dur > 0)
            score = RoundHalfEven(score / dur);
    }
    if (B.Round == 0) {
        // Starting at 1, one nearby friend who acts earlier and stands in the target's formation
        // column brings c to 4; in other columns it takes three.
        int32_t c = 1;
        const THexCell tc = B.PersonageCell(ts, tn);
        const int32_t tp = B.GetTurnPriority(ts, tn);
        for (int32_t o = 1; o <= Count(FS); ++o)
            if (B.Personage(FS, o).Hits > 0 && GetHexDistance(B.PersonageCell(FS, o), tc) <= 2 &&
                B.GetTurnPriority(FS, o) > tp)
                c += B.Personage(FS, o).FormationColumn == t.FormationColumn ? 3 : 1;
        if (c >= 4)
            score = 0;
    }
    return score;
}

// eEvilProtect: the melee damage it turns back on the insane fighters
// beside the target, shared by the number of attackers.
int64_t TChoice::ScoreEvilProtect(const TTarget& f, int64_t score)
{
    const int32_t ts = f.Side, tn = f.N;
    const TThreatAssessment& before = f.Before;
    const int64_t H = f.H, Rb = f.Rb, KW = f.KW;
    const double dur = f.Dur;
    if (before.RoundMeleeDamage < 1)
        return score;
    // Divisors of the shared damage by the number of attackers.
    static constexpr int32_t Divisor[ArmySlotCount + 1] = {0, 1, 3, 5, 8, 11, 14, 18, 22, 26, 31, 35, 41, 46, 51, 57};
    // The clamp keeps the index off entry 0, which would divide by zero, and inside the table. 40
    // damage shared by 3 attackers gives 40 / 5 = 8.
    auto div = [](int64_t a, int64_t n) { return a / Divisor[std::clamp<int64_t>(n, 1, ArmySlotCount)]; };
    int64_t earlySum = 0, earlyCount = 0, lateSum = 0, lateCount = 0;
    const int32_t tp = B.GetTurnPriority(ts, tn);
    const THexCell tc = B.PersonageCell(ts, tn);
    for (int32_t d = 1; d <= 6; ++d) {
        THexCell k;
        if (!StepHexCell(tc.Row, tc.Column, d, k) || !B.IsCellOfSide(ts, k, 0, mEnemy))
            continue;
        const int32_t o = std::abs(ReadCellMapInt(B.Cells, k));
        if (o < 1 || o > ArmySlotCount || B.Personage(ES, o).AttackMode != mFight ||
            !B.Personage(ES, o).BonusSet.Has(eInsanity))
            continue;
        // Insane neighbours are sorted by whether they act before the target, because they are
        // taken out of the early and the late damage separately.
        if (B.GetTurnPriority(ES, o) > tp) {
            earlySum += As(ES, o).KillWorth;
            ++earlyCount;
        } else {
            lateSum += As(ES, o).KillWorth;
            ++lateCount;
        }
    }
    int64_t v = 0;
    const int64_t n = before.EarlyMeleeAttackers - earlyCount;
    if (before.EarlyMeleeDamage >= 1 && n >= 1)
        v = div(before.EarlyMeleeDamage - earlySum, n);
    // What is left after the early attackers: 5 in the round, 2 of them early and 1 late one
    // insane, leaves 2.
    const int64_t m = before.RoundMeleeAttackers - before.EarlyMeleeAttackers - lateCount;
    if (before.EarlyMeleeAttackers < before.RoundMeleeAttackers && m > 0)
        v += div(static_cast<int64_t>(before.RoundMeleeDamage) - before.EarlyMeleeDamage - lateSum, m);
    v = KW * v * BV(eEvilProtect) / 100;
    // With no attackers at all nothing is shared.
    if (before.RoundAttackers >= 1 && div(Rb, before.RoundAttackers) < H)
        v = RoundHalfEven(v * dur);
    score += v;
    return score;
}

bool TChoice::Spells()
{
    TPersonage& p = Actor();
    TBattleSlotState& st = B.SlotState(Side, N);
    // A stored target and spell are used once and cleared, so the next decision is not bound by
    // them. With Target at 0, Stay also asks the player to confirm.
    if (st.Target != 0 && st.SpellSlot != 0) {
        const int32_t t = st.Target;
        D.TargetSide = t > 0 ? Side : 3 - Side;
        D.TargetSlot = std::abs(t);
        D.MoveCell = B.PersonageCell(D.TargetSide, D.TargetSlot);
        D.SpellSlot = st.SpellSlot;
        st.Target = 0;
        st.SpellSlot = 0;
        B.MarkSpellTargets(Side, N, D.SpellSlot);
        return Stay();
    }
    for (int32_t j = 1; j <= 7; ++j)
        p.SpellHasTargets[j] = 0;
    for (int32_t x = 1; x <= Count(ES); ++x)
        if (B.Personage(ES, x).Hits > 0 && B.Personage(ES, x).BonusSet.Has(pLifesteal))
            LifeStealer = x;
    const int32_t staff = B.WeaponBonus(Side, N) == bStaff ? 1 : 0;
    const float horizon = Horizon();

    TCellMapInt scores[8]{};
    TCellMapByte poorMap{};
    int64_t lifeSteal = 0;
    for (int32_t j = 1; j <= 7; ++j) {
        const TSpell* spell = FindSpell(p.Spells[j].Spell);
        if (spell == nullptr)
            continue;
        // One round longer with a staff, but no longer than the fight is expected to last: 3
        // rounds and a horizon of 2.5 give 2.5.
        const double dur = spell->Time < 1 ? 0 : std::min<double>(spell->Time + staff, horizon);
        // Also lays the marks that ScoreSpellTargets walks over, so it must come first for each
        // slot.
        if (B.MarkSpellTargets(Side, N, j) <= 0)
            continue;
        p.SpellHasTargets[j] = 1;
        HadTargets = true;
        Healers.clear();
        if (SpellHasEffectBonus(spell, eEvilEye, eEvilEye))
            FindHealers();
        ScoreSpellTargets(j, spell, dur, scores, poorMap, lifeSteal);
    }
    // A player with a potion or an ability left still has something to do without a spell, so the
    // next lines take the automatic skip back.
    D.AutoSkip = HadTargets ? 0 : 1;
    if (Player && (p.BeltPotionCount > 0 || (p.Stance == 0 && p.AbilityCount > 0)))
        D.AutoSkip = 0;

    THexCell bestCell{0, 0};
    const int32_t best = BestSpell(scores, bestCell);
    D.SpellSlot = best;
    if (best != 0 && EnergyBursts(scores, poorMap))
        return Result;
    if (best == 0)
        return NoSpell();
    D.MoveCell = bestCell;
    // Scoring left the marks of the last slot on the map. Stay and the approaches below read the
    // mode from it, so the chosen slot is marked again.
    B.MarkSpellTargets(Side, N, best);
    const TSpell* spell = FindSpell(p.Spells[best].Spell);
    if (spell->NearbyCondition && p.BonusSet.Has(tPunishingFire) && GetHexDistance(bestCell, Cell()) > 1 &&
        PunishingFireApproach(bestCell))
        return true;
    if (spell->NearbyCondition && p.BonusSet.Has(bLevitation))
        return Levitate(bestCell);
    return Stay();
}

// The horizon: how many rounds the weaker side lasts (1 when neither side
// is threatened).
float TChoice::Horizon() const
{
    float endurance[3] = {0, 0, 0};
    for (int32_t s = 1; s <= 2; ++s) {
        float sum = 0;
        int32_t c = 0, att = 0;
        for (int32_t k = 1; k <= Count(s); ++k) {
            const TPersonage& q = B.Personage(s, k);
            if (q.Hits <= 0)
                continue;
            const TThreatAssessment e = As(s, k);
            // Hits over damage is the part of a round the personage lasts: 10 hits against 20 give
            // 0.5. Early damage is used if it already kills, else the whole round's.
            if (q.Hits < e.EarlyDamage) {
                sum += static_cast<float>(q.Hits) / e.EarlyDamage;
                ++c;
                att += e.EarlyAttackers;
            } else if (e.RoundDamage >= 1) {
                sum += static_cast<float>(q.Hits) / e.RoundDamage;
                ++c;
                att += e.RoundAttackers;
            }
        }
        const int32_t other = B.Sides[3 - s].LivingCount;
        // The mean endurance, scaled by attackers for each living opponent: a sum of 1.5 over 2
        // personages, 4 attackers and 3 opponents give 1.
        endurance[s] = c == 0 || other <= 0 ? 0 : sum * att / c / other;
    }
    // The starting 1 also holds when just one side is threatened or both last equally long.
    float horizon = 1;
    if (endurance[1] > 0 && endurance[1] < endurance[2])
        horizon = endurance[1];
    else if (endurance[2] > 0 && endurance[2] < endurance[1])
        horizon = endurance[2];
    return horizon;
}

// The cures of the living enemy healers, for the evil eye.
void TChoice::FindHealers()
{
    for (int32_t x = 1; x <= Count(ES); ++x) {
        const TPersonage& h = B.Personage(ES, x);
        if (h.Hits <= 0 || h.MagicSchool != 3)
            continue;
        for (int32_t k = 1; k <= 7; ++k) {
            const TSpell* cure = FindSpell(h.Spells[k].Spell);
            // The effect's position is stored with the spell, since CalcSpellValue is asked for
            // the value of that one effect.
            for (int32_t e = 1; cure != nullptr && e <= 3; ++e)
                if (cure->Effect[e] == eCure)
                    Healers.push_back({h.Spells[k].Spell, e, h.Spells[k].Power, h.Mana});
        }
    }
}

// The scores of the spell in slot j on each cell it marks, into scores[j],
// with the cells where it would do poorly.
void TChoice::ScoreSpellTargets(int32_t j, const TSpell* spell, double dur, TCellMapInt (&scores)[8],
                                TCellMapByte& poorMap, int64_t& lifeSteal)
{
    const TPersonage& p = Actor();
    poorMap.fill(0);
    for (int i = 0; i < CellMapSize; ++i) {
        const uint8_t mark = B.TargetMap[i];
        if (mark == 0 || mark == mPoint)
            continue;
        const THexCell c = CellMapCell(i);
        const int32_t v = ReadCellMapInt(B.Cells, c);
        bool poor = false;
        // An occupied cell is scored by its personage; an empty one that the spell marked can only
        // be a place for a summons.
        int64_t s = v != 0 ? ScoreTarget(j, v > 0 ? 1 : 2, std::abs(v), dur, lifeSteal, poor) : ScoreSummon(j, c);
        // A forecast leaves the working copies behind: the marks of this
        // slot are read again from the map below.
        scores[j][i] = ClampToInt32(s);
        poorMap[i] = poor ? 1 : 0;
    }
    // Every forecast and assessment above may have marked other cells:
    // the slot's own marks are made again.
    B.MarkSpellTargets(Side, N, j);
    // Must run before the division below, which then shrinks the mass bonus along with the rest.
    if (spell->MassEffect || p.BonusSet.Has(eManaBurnPos))
        SpreadMassScores(spell, scores[j], lifeSteal);
    for (int i = 0; i < CellMapSize; ++i) {
        const uint8_t mark = B.TargetMap[i];
        if (mark == 0 || mark == mPoint)
            continue;
        // 240 becomes 24, and 8 on a poor cell. The integer division also drops scores below 10 to
        // 0, which BestSpell does not pick.
        scores[j][i] /= 10;
        if (poorMap[i] != 0)
            scores[j][i] /= 3;
    }
}

// A spell that strikes every marked cell at once: each scoring cell scores
// for all of them, with the caster's own gain from a life steal.
void TChoice::SpreadMassScores(const TSpell* spell, TCellMapInt& scores, int64_t lifeSteal)
{
    const TPersonage& p = Actor();
    // Scores of 30, 20 and 10 have a total of 60 and a largest of 30. With the fixed 50 they
    // become 110, 100 and 90: the best cell stands for the whole strike and the order of the cells
    // is kept.
    int64_t total = 0, largest = 0;
    for (int i = 0; i < CellMapSize; ++i) {
        total += scores[i];
        largest = std::max<int64_t>(largest, scores[i]);
    }
    int64_t c = 0;
    if (SpellHasEffect(spell, eWillLifeSteal)) {
        c = lifeSteal;
        const TThreatAssessment me = Mine();
        const TThreatAssessment after = GetAssessment(p, true);
        if (B.Sides[Side].BattleCureTarget != 0) {
            // The stolen hits would save the caster itself, so its own kill worth is added, once
            // for early and once for whole-round damage.
            if (p.Hits < me.EarlyDamage && after.EarlyDamage < p.WorkHits)
                c = me.KillWorth + lifeSteal;
            if (p.Hits < me.RoundDamage && after.RoundDamage < p.WorkHits)
                c += me.KillWorth;
        }
    }
    c = static_cast<int64_t>(Mine().BestHit) * c + 50;
    for (int i = 0; i < CellMapSize; ++i)
        if (scores[i] > 0)
            scores[i] = ClampToInt32(scores[i] + total + c - largest);
}

// The slot whose best cell scores highest (the first on a tie), and that
// cell; 0 when no spell has a cell with a positive score.
int32_t TChoice::BestSpell(const TCellMapInt (&scores)[8], THexCell& bestCell)
{
    const TPersonage& p = Actor();
    int32_t best = 0;
    int32_t bestScore = 0;
    for (int32_t j = 1; j <= 7; ++j) {
        if (FindSpell(p.Spells[j].Spell) == nullptr)
            continue;
        const THexCell c = FindHighestCell(scores[j]);
        if (c.Column < 1)
            continue;
        const int32_t v = ReadCellMapInt(scores[j], c);
        // Slots without a positive cell were passed over above. bestCell is written just here, so
        // it keeps the caller's value when the answer is 0.
        if (best == 0 || v > bestScore) {
            best = j;
            bestScore = v;
            bestCell = c;
        }
    }
    return best;
}

// No spell is worth casting: the computer drinks mana or meditates when it
// can, and otherwise stays.
bool TChoice::NoSpell()
{
    const TPersonage& p = Actor();
    if (!Player) {
        int32_t chosen = 0, most = 0;
        for (int32_t e = 1; e <= std::min<int32_t>(p.BeltPotionCount, 4); ++e) {
            const int32_t k = p.BeltPotionSlots[e];
            const TItems* item = k >= 1 && k <= 2 ? FindItem(p.Equipment[8 + k]) : nullptr;
            // A mana potion is taken only if it fits with room to spare: with 30 missing, 25
            // qualifies and 30 does not. Among those that fit, the largest wins.
            if (item != nullptr && item->dMana > 0 && item->dMana < p.Stats[statMagicPower] - p.Mana &&
                item->dMana > most) {
                most = item->dMana;
                chosen = e;
            }
        }
        if (chosen != 0) {
            SetDecisionMode(mPotion, chosen);
            return Result;
        }
        if (p.Stance == 0 && p.AbilityCount > 0)
            for (int32_t i = 1; i <= std::min<int32_t>(p.AbilityCount, 6); ++i)
                if (p.Abilities[i] == pMeditation || p.Abilities[i] == bMeditation) {
                    if (BV(eManaPos) < p.Stats[statMagicPower] - p.Mana) {
                        SetDecisionMode(mAction, i);
                        return Result;
                    }
                    // The first meditation in the list settles the matter; if it would restore too
                    // much, the others are not tried.
                    break;
                }
    }
    D.MoveCell = NoCell();
    return Stay();
}

// Punishing fire on a cell out of reach: the caster walks to a cell beside
// it first. False when no such cell is found.
bool TChoice::PunishingFireApproach(THexCell bestCell)
{
    // A working copy: GetAttackApproach gets the map by itself and M stays as it was for the rest
    // of the decision.
    TCellMapInt map = M;
    const int32_t a = B.GetAttackApproach(Side, N, true, map);
    B.PlayerMoveMap = map;
    for (int32_t d = 1; d <= 6; ++d) {
        THexCell k;
        if (!StepHexCell(bestCell.Row, bestCell.Column, d, k) || ReadCellMapInt(map, k) != a)
            continue;
        // Spells has already put the target's cell in D.MoveCell. The target and the mode must be
        // taken from it before DecideFromClick turns the decision into a walk to k.
        TargetFromMoveCell();
        SetDecisionMode(ReadCellMapByte(B.TargetMap, bestCell), 0);
        B.DecideFromClick(map, k, D);
        D.TargetMark = static_cast<uint8_t>(a);
        if (Player && Sane)
            D.WaitForPlayer = 1;
        Result = true;
        return true;
    }
    return false;
}

bool TChoice::EnergyBursts(const TCellMapInt (&scores)[8], const TCellMapByte& poor)
{
    TPersonage& p = Actor();
    // Not worth starting when the round's damage would kill the caster.
    if (p.Stance != 0 || !p.BonusSet.Has(tEnergyBursts) || Mine().RoundDamage >= p.Hits)
        return false;
    int64_t total = 0, contributing = 0;
    for (int32_t j = 1; j <= 7; ++j) {
        const TSpell* spell = FindSpell(p.Spells[j].Spell);
        // Mana must exceed the raised cost: at cost 10 and a BV of 3, a caster needs more than 30.
        // Mass spells already strike every marked cell, so they are left out.
        if (spell == nullptr || spell->MassEffect ||
            static_cast<int64_t>(B.GetManaCost(Side, N, j, 0, 0)) * BV(eManaBurnPos) >= p.Mana)
            continue;
        int64_t count = 0, sum = 0, average = 0;
        for (int i = 0; i < CellMapSize; ++i)
            if (poor[i] == 0 && scores[j][i] != 0 && scores[j][i] != -999) {
                ++count;
                sum += scores[j][i];
            }
        // One scoring cell leaves the average at 0, since several targets are the point of this
        // ability.
        if (count > 1)
            average = sum / count;
        // A spell counts with more than three scoring cells or an average above 75; the counted
        // averages must then exceed 50 between them.
        if (count > 3 || average > 75) {
            total += average;
            ++contributing;
        }
    }
    if (contributing == 0 || total / contributing <= 50)
        return false;
    for (int32_t i = 1; i <= std::min<int32_t>(p.AbilityCount, 6); ++i)
        if (p.Abilities[i] == tEnergyBursts) {
            SetDecisionMode(mAction, i);
            if (Player && Sane)
                D.WaitForPlayer = 1;
            return true;
        }
    return false;
}

// A flying caster whose spell needs nearness takes the cell beside the
// target where fear and drained will hurt the enemy most.
bool TChoice::Levitate(THexCell best)
{
    const TPersonage& p = Actor();
    B.PlayerMoveMap = M;
    TCellMapInt sums{};
    for (int32_t d = 1; d <= 6; ++d) {
        THexCell I;
        // Looks at the cells around the target that the caster's map does not rule out, and scores
        // each by its own six neighbours.
        if (!StepHexCell(best.Row, best.Column, d, I) || ReadCellMapInt(M, I) > MapFree)
            continue;
        int64_t sum = 0;
        for (int32_t e = 1; e <= 6; ++e) {
            THexCell K;
            if (!StepHexCell(I.Row, I.Column, e, K))
                continue;
            const int32_t v = ReadCellMapInt(B.Cells, K);
            const int32_t ks = v > 0 ? 1 : v < 0 ? 2 : 0, kn = std::abs(v);
            if (ks == 0 || kn > ArmySlotCount || B.Personage(ks, kn).Hits <= 0)
                continue;
            if (ks == ES && ks != Side) {
                if (CanBeScared(ks, kn))
                    sum += FearLoss(ks, kn, true);
                const TPersonage& np = B.Personage(ks, kn);
                bool drained = false;
                for (int32_t f = 1; f <= 5; ++f) {
                    const TSpell* active = FindSpell(np.Effects[f].Spell);
                    drained = drained || (active != nullptr && active->Mode == 8 && active->DrainsWill);
                }
                // A neighbour already under a draining effect is not counted for another; its fear
                // has been added all the same.
                if (drained)
                    continue;
                for (int32_t j = 1; j <= 7; ++j) {
                    const TSpell* s = FindSpell(p.Spells[j].Spell);
                    if (s == nullptr || !s->DrainsWill)
                        continue;
                    const int64_t w = static_cast<int64_t>(B.CalcSpellValue(p.Spells[j].Spell, s->DrainsWillEffect,
                                                                            p.Spells[j].Power, p.Mana, ks, kn, 0)) +
                                      np.Stats[statWill];
                    // Only the part that pushes will below zero counts: a drain of -30 on a will
                    // of 20 leaves -10 and adds 10.
                    if (w < 0)
                        sum -= w;
                }
            } else if (ks == Side && CanBeScared(ks, kn)) {
                // Friends beside the landing cell would be frightened too, so their loss counts
                // against it.
                sum -= FearLoss(ks, kn, true);
            }
        }
        WriteCellMapInt(sums, I, ClampToInt32(sum));
    }
    const THexCell I = FindHighestCell(sums);
    // No cell scores: the spell is cast from where the caster stands.
    if (I.Column == 0)
        return Stay();
    TargetFromMoveCell();
    SetDecisionMode(ReadCellMapByte(B.TargetMap, best), 0);
    B.DecideFromClick(MA, I, D);
    if (Player && Sane)
        D.WaitForPlayer = 1;
    Result = true;
    return true;
}

// Tries the choices in a fixed order, and the first that settles the decision ends it: prepared
// action, potion, ability, retreat, then the attack mode.
bool TChoice::Run()
{
    Side = D.Side;
    N = D.Slot;
    // Checked before Actor is called, since both numbers are used as indexes.
    if (Side < 1 || Side > 2 || N < 1 || N > ArmySlotCount) {
        D.Mode = mError;
        return false;
    }
    TPersonage& p = Actor();
    B.TargetMap.fill(0);
    B.MoveMap.fill(0);
    Sane = !p.BonusSet.Has(eInsanity);
    ES = Sane ? 3 - Side : Side;
    FS = Sane ? Side : 3 - Side;
    Player = B.Sides[Side].PlayerControlled != 0;
    // One that cannot act gets its skip before the maps are built; the cleared maps are what the
    // screen then shows.
    if (p.BonusSet.Has(eInvulnerability) || p.BonusSet.Has(eParalysation))
        return SetDecisionMode(mSkip, 0);
    if (p.BonusSet.Has(tBugurtVeteran)) {
        B.BuildMoveMap(Side, N, M);
        MA = M;
        // A veteran has no fixed approach distance, so the farthest cell it can walk to stands in;
        // Melee needs a value of 1 or more to advance.
        Approach = MaxCellMapDistance(MA);
    } else {
        Approach = B.MoveAndApproachMaps(Side, N, M, MA);
    }
    if (Player) {
        // The player sees a map of its own, which GetAttackApproach may change without touching
        // MA.
        B.PlayerMoveMap = MA;
        if (!p.BonusSet.Has(tBugurtVeteran))
            B.PlayerMoveLimit = B.GetAttackApproach(Side, N, true, B.PlayerMoveMap);
    }
    Reach = p.BonusSet.Has(bPike) ? 18 : 6;
    // Comes before the assessments because a prepared action does not use them; when it returns
    // false the choice starts from a cleared target map.
    if (Prepared())
        return Result;

    // Contact must be current for all the living on both sides before the threats are assessed and
    // the choices read InContact.
    for (int32_t s = 1; s <= 2; ++s)
        for (int32_t k = 1; k <= Count(s); ++k)
            if (B.Personage(s, k).Hits > 0)
                B.UpdateContact(s, k);
    // With no actor set, AssessThreats fills the standing assessments that As reads.
    B.ActorSide = 0;
    B.AssessThreats(Side, N);
    if (Potions() || Abilities())
        return Result;
    if (Retreat())
        return Result;
    switch (p.AttackMode) {
    case mFight:
        return Melee();
    case mShoot:
        return StrikeTarget();
    case mSpell:
        return Spells();
    default:
        D.MoveCell = NoCell();
        return Stay();
    }
}

} // namespace

bool TBattle::ComputeAction(TBattleDecision& decision)
{
    ++Counters.Decisions;
    // A new TChoice for each call, so nothing but the battle and the decision carries over from
    // one personage to the next.
    TChoice choice(*this, decision);
    return choice.Run();
}
