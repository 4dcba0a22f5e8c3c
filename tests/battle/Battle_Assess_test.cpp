// The computer's assessment of the field.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "battle/Battle.h"
#include "tests/battle/BattleTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

class BattleAssessTest : public ::testing::Test, protected TEffectsFixture {
protected:
    TThreatAssessment Of(int32_t side, int32_t n) { return GetAssessment(B().Personage(side, n), false); }
    // A bystander: alive, no attack mode, so it neither strikes nor is
    // struck by a spell.
    TPersonage& Bystander(int32_t side, int32_t n, int32_t row, int32_t column)
    {
        return Fighter(side, n, row, column, mNone);
    }
    // The personage walks to a cell, its occupancy with it.
    void Step(int32_t side, int32_t n, THexCell to)
    {
        TPersonage& p = B().Personage(side, n);
        WriteCellMapInt(B().Cells, {p.FormationRow, p.FormationColumn}, 0);
        p.FormationRow = to.Row;
        p.FormationColumn = to.Column;
        WriteCellMapInt(B().Cells, to, side == 1 ? n : -n);
    }
    // Every personage's assessment bytes, side by side (with the actor's
    // own assessment of each: withActor).
    std::vector<uint8_t> Assessments(bool withActor)
    {
        std::vector<uint8_t> all;
        for (int32_t s = 1; s <= 2; ++s)
            for (int32_t k = 1; k <= B().Sides[s].PersonageCount; ++k) {
                const TPersonage& p = B().Personage(s, k);
                all.insert(all.end(), std::begin(p.Assessment), std::end(p.Assessment));
                if (withActor)
                    all.insert(all.end(), std::begin(p.ActorAssessment), std::end(p.ActorAssessment));
            }
        return all;
    }
};

} // namespace

TEST_F(BattleAssessTest, TheFallenAndTheParalysedAreWorthTheirAttackAndNothingElse)
{
    Fighter(1, 1, -2, 3);
    TPersonage& shooter = Fighter(2, 1, 2, 3, mShoot, 7);
    TPersonage& fighter = Fighter(2, 2, 2, 4, mFight, 9);
    shooter.Hits = 0;
    Give(fighter, eParalysation);
    B().AssessThreats(1, 1);
    for (int n : {1, 2}) {
        const TThreatAssessment a = Of(2, n);
        EXPECT_EQ(V(a.KillWorth), n == 1 ? 7 : 9) << n;
        EXPECT_EQ(V(a.TargetCount), 1) << n;
        EXPECT_EQ(V(a.Value), 0) << n;
    }
}

TEST_F(BattleAssessTest, RegenerationAndPoisonOverTheRound)
{
    BonusValues[bRegeneration] = 10;
    BonusValues[ePoison] = 10;
    struct Case {
        bool Regenerates;
        bool Silver; // struck by silver this turn: no regeneration
        bool Poison;
        bool Poisoned;
        int32_t RoundDamage;
    } cases[] = {
        {true, false, false, false, -3}, {true, true, false, false, 0}, {false, false, true, false, 3},
        {false, false, true, true, 6},   {true, false, true, true, 3},
    };
    for (const Case& c : cases) {
        TPersonage& x = Bystander(1, 1, -2, 3);
        Bystander(2, 1, 2, 3);
        if (c.Regenerates)
            Give(x, bRegeneration);
        if (c.Poison)
            Give(x, ePoison);
        if (c.Poisoned)
            Give(x, Poisoned);
        x.NoRegeneration = c.Silver ? 1 : 0;
        B().AssessThreats(1, 1);
        EXPECT_EQ(V(Of(1, 1).RoundDamage), c.RoundDamage) << c.Regenerates << c.Silver << c.Poison << c.Poisoned;
    }
}

TEST_F(BattleAssessTest, ACasterWithoutSpellValueIsWorthItsPowerAndMana)
{
    // Nobody threatens it: danger 1, q = Hits squared.
    TPersonage& mage = Fighter(1, 1, -2, 3, mSpell);
    mage.Mana = 40;
    Bystander(2, 1, 2, 3);
    B().AssessThreats(1, 1);
    const TThreatAssessment a = Of(1, 1);
    EXPECT_EQ(V(a.KillWorth), 20); // 10 x sqrt(40 / 10)
    // w = 30^2 = 9,000,000 raw; w2 = round(w / (w / 12036 + 0.17)) = 12033.
    EXPECT_EQ(V(a.Value), 240660);
    EXPECT_EQ(V(a.TargetCount), 0);
}

TEST_F(BattleAssessTest, TargetsThatCannotBeHurtMarkTheAttackerImmune)
{
    Fighter(1, 1, 0, 3, mShoot);
    TPersonage& ghost = Fighter(2, 1, 2, 3, mNone);
    Give(ghost, bInvincible);
    ghost.Stats[6] = 1000; // its defence stops every shot
    ghost.Stats[7] = 1000;
    B().AssessThreats(1, 1);
    ASSERT_EQ(B().CalcAttackDamage(1, 1, 2, 1, mNone, 0, 0, 0, 0), 0);
    EXPECT_EQ(V(Of(1, 1).MetImmune), 1);
    Give(ghost, ThePhantom);
    ghost.BonusSet.Exclude(bInvincible);
    B().AssessThreats(1, 1);
    EXPECT_EQ(V(Of(1, 1).MetImmune), 1);
    ghost.BonusSet.Exclude(ThePhantom);
    B().AssessThreats(1, 1);
    EXPECT_EQ(V(Of(1, 1).MetImmune), 0);
}

TEST_F(BattleAssessTest, TwoFightersWithOneWayInCountOnce)
{
    // X in the middle, harmless enemies on every neighbour but one.
    Bystander(1, 1, 0, 3);
    int32_t n = 2;
    THexCell open{0, 0};
    for (int32_t d = 1; d <= 6; ++d) {
        THexCell c;
        if (!StepHexCell(0, 3, d, c))
            continue;
        if (open.Column == 0 && c.Row > 0) {
            open = c;
            continue;
        }
        Bystander(2, ++n, c.Row, c.Column);
    }
    ASSERT_GT(open.Column, 0);
    Fighter(2, 1, 3, 2);
    Fighter(2, 2, -3, 3);
    B().Personage(2, 2).Hits = 0;
    Relist(2);
    B().AssessThreats(1, 1);
    const TThreatAssessment one = Of(1, 1);
    Fighter(2, 2, 3, 4);
    B().AssessThreats(1, 1);
    const TThreatAssessment two = Of(1, 1);
    EXPECT_GT(V(one.RoundDamage), 0);
    EXPECT_EQ(V(two.RoundDamage), V(one.RoundDamage));
    EXPECT_EQ(V(two.RoundMeleeAttackers), 1);
}

TEST_F(BattleAssessTest, OneMovementMapAPersonageAtMost)
{
    // Fighters far apart on both sides: every one of them walks, and each
    // walker's map serves every target it is weighed against.
    for (int32_t k = 1; k <= 5; ++k) {
        Fighter(1, k, -3 + (k > 3 ? 1 : 0), 1 + k);
        Fighter(2, k, 3 - (k > 3 ? 1 : 0), 1 + k);
    }
    const int64_t before = B().Counters.BuildDistanceMap;
    B().AssessThreats(1, 1);
    EXPECT_GT(B().Counters.BuildDistanceMap, before);
    EXPECT_LE(B().Counters.BuildDistanceMap - before, 10);
}

TEST_F(BattleAssessTest, SharedMapsGiveTheRecordsOfThePerPairForm)
{
    // Walkers, a pikeman, shooters and a caster on both sides; the one map
    // per personage must give what a map built for every pair gives.
    for (int32_t k = 1; k <= 5; ++k) {
        Fighter(1, k, -3 + (k > 3 ? 1 : 0), 1 + k);
        Fighter(2, k, 3 - (k > 3 ? 1 : 0), 1 + k);
    }
    Give(B().Personage(1, 2), bPike);
    Fighter(1, 6, -3, 1, mShoot);
    Fighter(2, 6, 1, 1, mShoot);
    Fighter(2, 7, 3, 1, mSpell).Mana = 30;
    B().Personage(2, 3).Hits = 12;
    const struct {
        int32_t Side, Slot;
    } actors[] = {{1, 1}, {2, 4}};
    for (const auto& actor : actors) {
        TThreatAssessment shared[3][16]{}, literal[3][16]{};
        int64_t maps[2]{};
        for (uint8_t perPair : {0, 1}) {
            B().AssessMapsPerPair = perPair;
            const int64_t before = B().Counters.BuildDistanceMap;
            B().AssessThreats(actor.Side, actor.Slot);
            maps[perPair] = B().Counters.BuildDistanceMap - before;
            for (int32_t s = 1; s <= 2; ++s)
                for (int32_t n = 1; n <= B().Sides[s].PersonageCount; ++n)
                    (perPair != 0 ? literal : shared)[s][n] = Of(s, n);
        }
        B().AssessMapsPerPair = 0;
        EXPECT_LT(maps[0], maps[1]) << actor.Side;
        for (int32_t s = 1; s <= 2; ++s)
            for (int32_t n = 1; n <= B().Sides[s].PersonageCount; ++n)
                EXPECT_EQ(std::memcmp(&shared[s][n], &literal[s][n], sizeof(TThreatAssessment)), 0)
                    << actor.Side << "/" << actor.Slot << ": personage " << s << "/" << n;
    }
}

TEST_F(BattleAssessTest, MapsKeptFromTheLastAssessmentFollowEveryChangeOfTheField)
{
    // The approach maps of one assessment serve the next while the field is
    // the same: after each change the records must be those of maps built
    // anew for every pair.
    auto field = [this] {
        B().Cells.fill(0);
        for (int32_t k = 1; k <= 4; ++k) {
            Fighter(1, k, -3, 1 + k);
            Fighter(2, k, 3, 1 + k);
        }
        Fighter(1, 5, -2, 3, mShoot);
        Fighter(2, 5, 2, 3, mShoot);
    };
    struct TCase {
        const char* Name;
        std::function<void()> Change;
    };
    const TCase cases[] = {
        {"an enemy walker steps up", [&] { Step(2, 2, {0, 3}); }},
        {"one of the own walkers steps up", [&] { Step(1, 3, {-1, 3}); }},
        {"an enemy falls", [&] {
             Remove(2, 5);
             Relist(2);
         }},
        {"an enemy walker turns insane", [&] { Give(B().Personage(2, 2), eInsanity); }},
        {"an enemy walker takes a pike", [&] { Give(B().Personage(2, 3), bPike); }},
        {"an enemy shooter draws a sword", [&] { B().Personage(2, 5).AttackMode = mFight; }},
    };
    auto records = [this](std::vector<TThreatAssessment>& out) {
        out.clear();
        for (int32_t s = 1; s <= 2; ++s)
            for (int32_t n = 1; n <= B().Sides[s].PersonageCount; ++n)
                out.push_back(Of(s, n));
    };
    auto same = [](const std::vector<TThreatAssessment>& a, const std::vector<TThreatAssessment>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(TThreatAssessment)) == 0;
    };
    for (const TCase& c : cases) {
        field();
        B().AssessThreats(1, 1);
        std::vector<TThreatAssessment> before, kept, fresh;
        records(before);
        c.Change();
        B().AssessThreats(1, 1);
        records(kept);
        B().AssessMapsPerPair = 1;
        B().AssessThreats(1, 1);
        B().AssessMapsPerPair = 0;
        records(fresh);
        EXPECT_FALSE(same(before, fresh)) << c.Name << ": the change does not show in the records";
        EXPECT_TRUE(same(kept, fresh)) << c.Name;
    }
}

TEST_F(BattleAssessTest, TheDecisionsMapsFromTheKeptOnesAreThoseBuiltAnew)
{
    // The actor's move map, approach map and approach come from the maps an
    // assessment of the same field kept; after each change of the field
    // they must be what BuildMoveMap and GetAttackApproach give.
    for (int32_t k = 1; k <= 4; ++k) {
        Fighter(1, k, -3, 1 + k);
        Fighter(2, k, 3, 1 + k);
    }
    Fighter(1, 5, -2, 3, mShoot);
    Fighter(2, 5, 2, 3, mShoot);
    const std::function<void()> changes[] = {
        [] {},
        [&] { Step(2, 2, {0, 3}); },
        [&] { Step(1, 3, {-1, 3}); },
        [&] { Give(B().Personage(2, 2), eInsanity); },
        [&] { Give(B().Personage(1, 1), bPike); },
        [&] { B().Personage(1, 5).AttackMode = mFight; },
        [&] {
            Remove(2, 1);
            Relist(2);
        },
    };
    const struct {
        int32_t Side, Slot;
    } actors[] = {{1, 1}, {1, 3}, {1, 5}, {2, 2}, {2, 5}};
    int step = 0;
    for (const auto& change : changes) {
        change();
        B().AssessThreats(1, 1);
        for (const auto& actor : actors) {
            TCellMapInt move{}, approach{}, freshMove{}, freshApproach{};
            const int32_t kept = B().MoveAndApproachMaps(actor.Side, actor.Slot, move, approach);
            B().BuildMoveMap(actor.Side, actor.Slot, freshMove);
            freshApproach = freshMove;
            const int32_t fresh = B().GetAttackApproach(actor.Side, actor.Slot, false, freshApproach);
            EXPECT_EQ(kept, fresh) << "change " << step << ", actor " << actor.Side << "/" << actor.Slot;
            EXPECT_EQ(move, freshMove) << "change " << step << ", actor " << actor.Side << "/" << actor.Slot;
            EXPECT_EQ(approach, freshApproach) << "change " << step << ", actor " << actor.Side << "/" << actor.Slot;
        }
        ++step;
    }
}

TEST_F(BattleAssessTest, EachAssessmentTakesTheFiguresOfTheFieldAsItIsThen)
{
    // Two fighters side by side: X's worth is its estimate on the enemy,
    // and the enemy's worth its estimate on X. The figures an assessment
    // shares between the two are made again by the next one.
    TPersonage& x = Fighter(1, 1, 0, 3);
    THexCell next{0, 0};
    for (int32_t d = 1; d <= 6 && next.Column == 0; ++d)
        if (!StepHexCell(0, 3, d, next))
            next = {0, 0};
    ASSERT_GT(next.Column, 0);
    TPersonage& enemy = Fighter(2, 1, next.Row, next.Column);
    struct Case {
        int16_t XAttack;
        int16_t EnemyAttack;
    } cases[] = {{25, 25}, {40, 25}, {40, 60}, {18, 60}};
    for (const Case& c : cases) {
        x.Stats[statAttackBlow] = c.XAttack;
        enemy.Stats[statAttackBlow] = c.EnemyAttack;
        B().AssessThreats(1, 1);
        const int32_t onEnemy = B().CalcAttackDamage(1, 1, 2, 1, mNone, 0, 0, 0, 0);
        const int32_t onX = B().CalcAttackDamage(2, 1, 1, 1, mNone, 0, 0, 0, 0);
        ASSERT_GT(onEnemy, 0) << c.XAttack;
        ASSERT_GT(onX, 0) << c.EnemyAttack;
        EXPECT_EQ(V(Of(1, 1).KillWorth), onEnemy) << c.XAttack << " " << c.EnemyAttack;
        EXPECT_EQ(V(Of(2, 1).KillWorth), onX) << c.XAttack << " " << c.EnemyAttack;
        EXPECT_EQ(V(Of(1, 1).RoundDamage), onX) << c.XAttack << " " << c.EnemyAttack;
    }
}

TEST_F(BattleAssessTest, EachPairReachesTheOtherOnItsOwnTermsAsTheFieldStandsThen)
{
    // A shooter across the field reaches X, a bystander who strikes no
    // one; an enemy fighter stepping beside the shooter holds its shots to
    // its neighbours. An assessment asks each pair's reach once each way:
    // the two ways stay apart, and the next assessment sees the new field.
    Bystander(1, 1, -2, 3);
    Fighter(2, 1, 2, 3, mShoot);
    THexCell beside{0, 0};
    for (int32_t d = 1; d <= 6 && beside.Column == 0; ++d)
        if (!StepHexCell(2, 3, d, beside))
            beside = {0, 0};
    ASSERT_GT(beside.Column, 0);
    struct Case {
        bool Blocked;
        int32_t XAttackers, ShooterTargets, ShooterAttackers;
    } cases[] = {{false, 1, 1, 0}, {true, 0, 1, 1}};
    for (const Case& c : cases) {
        if (c.Blocked)
            Fighter(1, 2, beside.Row, beside.Column);
        B().AssessThreats(1, 1);
        EXPECT_EQ(V(Of(1, 1).RoundAttackers), c.XAttackers) << c.Blocked;
        EXPECT_EQ(V(Of(1, 1).TargetCount), 0) << c.Blocked;
        EXPECT_EQ(V(Of(2, 1).TargetCount), c.ShooterTargets) << c.Blocked;
        EXPECT_EQ(V(Of(2, 1).RoundAttackers), c.ShooterAttackers) << c.Blocked;
    }
}

// An assessment keeps the plain estimates of the one before and uses them
// again for pairs whose inputs are unchanged. Each case changes one input of
// one pair's estimate between two assessments; the second must then give
// what an assessment with nothing kept gives.
TEST_F(BattleAssessTest, KeptEstimatesFollowEachInputTheyRead)
{
    BonusValues[MagicWeapon] = 50;
    BonusValues[bLance] = 50;
    BonusValues[tAdjustFire] = 3;
    SpellAdding(1, 1, eDamage, -8);
    // Side 1: a shooter, a fighter and a caster; side 2: a fighter and a
    // shooter. Side, slot and enemy slot of the estimate the change moves;
    // what the case sets up on the field first, if anything.
    struct Case {
        const char* Name;
        int32_t Side, N, E;
        std::function<void()> Change;
        std::function<void()> SetUp = nullptr;
    } cases[] = {
        {"a defence", 1, 2, 1, [&] { B().Personage(2, 1).Stats[statDefense] += 5; }},
        {"a bonus", 1, 2, 1, [&] { Give(B().Personage(1, 2), MagicWeapon); }},
        {"the actor's working values", 1, 2, 1,
         [&] {
             B().ActorSide = 1;
             B().ActorSlot = 2;
         }},
        {"a heading", 1, 2, 1, [&] { B().Personage(2, 1).Heading = 31416; }},
        // Neither the near shooter's record nor the far one's changes: only
        // the field around the near one.
        {"an enemy fighter beside a shooter", 1, 1, 2,
         [&] {
             Step(2, 1, {-1, 3});
         }},
        {"a caster's mana", 1, 3, 1, [&] { B().Personage(1, 3).Mana = 0; }},
        {"an effect on the target", 1, 3, 1,
         [&] {
             B().Personage(2, 1).Effects[1] = {1, 1, 0, 2};
         }},
        {"a target's cell", 1, 1, 2,
         [&] {
             Step(2, 2, {-2, 6});
         }},
        // A lance charges a spear only when its bearer has moved or stands
        // clear; aimed fire grows with each shot at the same target.
        {"a lancer's steps", 1, 2, 1, [&] { B().Personage(1, 2).RoundSteps = 1; },
         [&] {
             B().Personage(1, 2).PersBonus[3] = bLance;
             B().Personage(1, 2).InContact = 1;
             B().Personage(2, 1).PersBonus[3] = bSpear;
         }},
        {"aimed fire's count", 1, 1, 2, [&] { B().Personage(1, 1).AimCount = 3; },
         [&] {
             Give(B().Personage(1, 1), tAdjustFire);
             B().Personage(1, 1).AimTarget = 2;
         }},
    };
    for (const Case& c : cases) {
        B().Cells.fill(0);
        Fighter(1, 1, -2, 3, mShoot, 20);
        TPersonage& f = Fighter(1, 2, -2, 5, mFight, 20);
        TPersonage& caster = Fighter(1, 3, -3, 1, mSpell);
        caster.Spells[1] = {1, 1};
        caster.Mana = 40;
        Fighter(2, 1, 2, 3);
        Fighter(2, 2, 3, 6, mShoot);
        f.SetWorkStat(statAttackBlow, 25);
        for (int32_t s = 1; s <= 2; ++s)
            for (int32_t k = 1; k <= B().Sides[s].PersonageCount; ++k)
                B().Personage(s, k).WorkHits = B().Personage(s, k).Hits;
        if (c.SetUp)
            c.SetUp();
        auto assessments = [&] { return Assessments(true); };
        B().ActorSide = B().ActorSlot = 0;
        B().NewSerial();
        B().AssessThreats(1, 1);
        const int32_t before = B().CalcAttackDamage(c.Side, c.N, 3 - c.Side, c.E, mNone, 0, 0, 0, 0);
        c.Change();
        ASSERT_NE(B().CalcAttackDamage(c.Side, c.N, 3 - c.Side, c.E, mNone, 0, 0, 0, 0), before) << c.Name;
        B().AssessThreats(1, 1);
        const std::vector<uint8_t> kept = assessments();
        B().NewSerial();
        B().AssessThreats(1, 1);
        EXPECT_EQ(kept, assessments()) << c.Name;
    }
}

// The counts of a lance's charge (steps, contact), of aimed fire and of a
// spell stream are read by a plain estimate only for a personage with that
// weapon or bonus, and only as the attacker: the kept estimates leave them
// out for everyone else. On random fields, changing them all changes no
// other personage's estimate, while those who use them do see a change.
TEST_F(BattleAssessTest, CountsOfACertainWeaponOrBonusMoveNoOtherPlainEstimate)
{
    BonusValues[bLance] = 50;
    BonusValues[tAdjustFire] = 3;
    BonusValues[tStream] = 20;
    SpellAdding(1, 1, eDamage, -8).CostMana = 12;
    SpellAdding(2, 1, eAttack, -3).CostMana = 9;
    const int32_t weapons[] = {0, bLance, bSpear, bPitchfork, bPike, bBow, bArbalet, bAxe};
    const uint8_t modes[] = {mFight, mFight, mShoot, mSpell};
    const std::vector<THexCell> usable = FieldCells();
    auto counts = [](TPersonage& p) {
        p.InContact = static_cast<uint8_t>(RandomInt(2));
        p.RoundSteps = RandomInt(3);
        p.AimTarget = RandomInt(4);
        p.AimCount = RandomInt(4);
        p.StreamSlot = RandomInt(3);
        p.StreamCount = RandomInt(4);
    };
    RandomSeed = 515;
    int users = 0, usersMoved = 0, others = 0;
    for (int round = 0; round < 200; ++round) {
        B().Cells.fill(0);
        std::vector<THexCell> free = usable;
        for (int32_t side = 1; side <= 2; ++side) {
            B().Sides[side].PersonageCount = 0;
            const int32_t count = 2 + RandomInt(4);
            for (int32_t k = 1; k <= count; ++k) {
                const size_t i = static_cast<size_t>(RandomInt(static_cast<int32_t>(free.size())));
                const THexCell c = free[i];
                free.erase(free.begin() + static_cast<std::ptrdiff_t>(i));
                TPersonage& p =
                    Fighter(side, k, c.Row, c.Column, modes[RandomInt(4)], static_cast<int16_t>(8 + RandomInt(8)));
                p.PersBonus[3] = static_cast<uint8_t>(weapons[RandomInt(8)]);
                p.Heading = RandomInt(62832);
                if (RandomInt(3) == 0)
                    Give(p, tAdjustFire);
                if (RandomInt(3) == 0)
                    Give(p, tStream);
                if (p.AttackMode == mSpell) {
                    p.Spells[1] = {1, 1};
                    p.Spells[2] = {2, 1};
                    p.Mana = 6 + RandomInt(10);
                }
                counts(p);
            }
        }
        int32_t before[2][ArmySlotCount + 1][ArmySlotCount + 1]{};
        for (int32_t s = 1; s <= 2; ++s)
            for (int32_t n = 1; n <= B().Sides[s].PersonageCount; ++n)
                for (int32_t e = 1; e <= B().Sides[3 - s].PersonageCount; ++e)
                    before[s - 1][n][e] = B().CalcAttackDamage(s, n, 3 - s, e, mNone, 0, 0, 0, 0);
        for (int32_t s = 1; s <= 2; ++s)
            for (int32_t n = 1; n <= B().Sides[s].PersonageCount; ++n)
                counts(B().Personage(s, n));
        for (int32_t s = 1; s <= 2; ++s)
            for (int32_t n = 1; n <= B().Sides[s].PersonageCount; ++n) {
                const TPersonage& p = B().Personage(s, n);
                const bool user = p.PersBonus[3] == bLance || p.BonusSet.Has(tAdjustFire) || p.BonusSet.Has(tStream);
                for (int32_t e = 1; e <= B().Sides[3 - s].PersonageCount; ++e) {
                    const int32_t after = B().CalcAttackDamage(s, n, 3 - s, e, mNone, 0, 0, 0, 0);
                    if (user) {
                        ++users;
                        usersMoved += after != before[s - 1][n][e];
                    } else {
                        ++others;
                        ASSERT_EQ(after, before[s - 1][n][e])
                            << "field " << round << ", " << s << "/" << n << " on " << e;
                    }
                }
            }
    }
    EXPECT_GT(others, 500);
    EXPECT_GT(usersMoved, users / 20) << "the counts matter to those who use them";
}

// Between the assessments of a battle the field changes a little at a time:
// health, mana, a statistic, a bonus, a step. Whatever an assessment keeps
// from the one before (estimates, combat values, maps), it must give what
// an assessment of a new battle on the same field gives.
TEST_F(BattleAssessTest, AnAssessmentAfterSmallChangesGivesWhatAFreshOneGives)
{
    BonusValues[Regeneration] = 10;
    SpellAdding(1, 1, eDamage, -8).CostMana = 6;
    const std::vector<THexCell> usable = FieldCells();
    const uint8_t modes[] = {mFight, mFight, mShoot, mSpell};
    auto assessments = [&] { return Assessments(false); };
    RandomSeed = 2718;
    int compared = 0;
    for (int field = 0; field < 40; ++field) {
        B().Cells.fill(0);
        std::vector<THexCell> free = usable;
        auto take = [&] { return TakeRandomCell(free); };
        for (int32_t side = 1; side <= 2; ++side) {
            B().Sides[side].PersonageCount = 0;
            const int32_t count = 2 + RandomInt(5);
            for (int32_t k = 1; k <= count; ++k) {
                const THexCell c = take();
                TPersonage& p =
                    Fighter(side, k, c.Row, c.Column, modes[RandomInt(4)], static_cast<int16_t>(8 + RandomInt(10)));
                p.Hits = static_cast<int16_t>(5 + RandomInt(40));
                p.ActionPointsLeft = RandomInt(2);
                if (p.AttackMode == mSpell) {
                    p.Spells[1] = {1, 1};
                    p.Mana = RandomInt(20);
                }
            }
        }
        B().NewSerial();
        for (int step = 0; step < 12; ++step) {
            const int32_t s = 1 + RandomInt(2);
            const int32_t k = 1 + RandomInt(B().Sides[s].PersonageCount);
            TPersonage& p = B().Personage(s, k);
            switch (RandomInt(6)) {
            case 0:
                p.Hits = static_cast<int16_t>(std::max(0, p.Hits - RandomInt(12)));
                break;
            case 1:
                p.Mana = RandomInt(20);
                break;
            case 2:
                p.Stats[1 + RandomInt(8)] += static_cast<int16_t>(RandomInt(7) - 3);
                break;
            case 3:
                Give(p, RandomInt(2) == 0 ? Regeneration : eImmobility);
                break;
            case 4:
                if (!free.empty() && p.Hits > 0) {
                    free.push_back({p.FormationRow, p.FormationColumn});
                    Step(s, k, take());
                }
                break;
            default:
                p.ActionPointsLeft = 1 - p.ActionPointsLeft;
                break;
            }
            Relist(s);
            const int32_t as = 1 + RandomInt(2);
            const int32_t an = 1 + RandomInt(B().Sides[as].PersonageCount);
            B().AssessThreats(as, an);
            const std::vector<uint8_t> kept = assessments();
            const uint64_t serial = B().Serial;
            B().NewSerial();
            B().AssessThreats(as, an);
            ASSERT_EQ(kept, assessments()) << "field " << field << ", step " << step;
            ASSERT_NE(B().Serial, serial);
            ++compared;
        }
    }
    EXPECT_EQ(compared, 40 * 12);
}
