// Battle set-up, the silent test run, the snapshot file and the aftermath,
// and whole battles played to the end by a scripted decider.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "battle/Battle.h"
#include "engine/QX9_System.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/Support.h"
#include "tests/battle/BattleTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

// The cells of a side's 12 places: lines 1, 2, 3 of its half.
const THexCell Places[12] = {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 2},
                             {2, 3}, {2, 4}, {2, 5}, {3, 2}, {3, 3}, {3, 4}};

class BattleSetupTest : public ::testing::Test, protected TEffectsFixture {
protected:
    std::unique_ptr<TBattleSide[]> SidesIn = std::make_unique<TBattleSide[]>(2);
    TTempFolder Folder;
    std::string SavedSaves = SavesFolder;

    void SetUp() override
    {
        std::memset(static_cast<void*>(SidesIn.get()), 0, 2 * sizeof(TBattleSide));
        SavesFolder = Folder.ProgramPath();
    }
    void TearDown() override { SavesFolder = SavedSaves; }
    TBattleSide& In(int32_t side) { return SidesIn[side - 1]; }
    // Personage k of a side record on its k-th place, with 30 health and
    // every other stat 10.
    TPersonage& Put(int32_t side, int32_t k, uint8_t attackMode = mFight)
    {
        TBattleSide& s = In(side);
        TPersonage& p = s.Personages[k];
        std::memset(&p, 0, sizeof p);
        p.UnitType = 1;
        p.AttackMode = attackMode;
        for (int i = 1; i <= 8; ++i)
            p.Stats[i] = 10;
        p.Stats[1] = p.Hits = 30;
        p.FullHits = 30;
        p.WoundLimit = 3;
        p.Strength = 100;
        p.RoundActionPoints = p.ActionPointsLeft = 1;
        const THexCell c = Places[(k - 1) % 12];
        p.FormationRow = side == 1 ? -c.Row : c.Row;
        p.FormationColumn = c.Column;
        Settle(p);
        p.BattleStartHits = p.Hits;
        s.ArmySlot[k] = k;
        if (s.PersonageCount < k)
            s.PersonageCount = k;
        return p;
    }
    void Start(uint8_t mode, uint8_t arena = 1) { B().Init(In(1), In(2), arena, 1, mode); }
    int Hits(int32_t side, int32_t k) { return B().Personage(side, k).Hits; }
};

bool FrozenDecider(TBattle& b, TBattleDecision& d)
{
    d.Mode = mMove;
    d.MoveCell = b.PersonageCell(d.Side, d.Slot);
    return true;
}

} // namespace

TEST_F(BattleSetupTest, OnlyTwelvePersonagesTakePart)
{
    for (int k = 1; k <= 14; ++k)
        Put(1, k);
    Put(2, 1);
    Start(Silent);
    const TBattleSide& s = B().Sides[1];
    const int32_t living = s.StartCount, count = s.PersonageCount, startHits = s.Stats.StartHits;
    EXPECT_EQ(living, 12);
    EXPECT_EQ(count, 12);
    EXPECT_EQ(startHits, 12 * 30);
    for (int32_t v : B().Cells)
        EXPECT_LE(std::abs(v), 12);
    const int32_t result = s.Result;
    EXPECT_EQ(result, SideFighting); // everyone skipped to the round limit
    EXPECT_EQ(B().Over, 1);
    const int32_t estimate = s.Estimate.StartHits;
    EXPECT_EQ(estimate, 360);
}

TEST_F(BattleSetupTest, AnEmptySideEndsTheBattleAtOnce)
{
    Put(1, 1);
    Start(PlayerSide1);
    EXPECT_EQ(B().Over, 1);
}

TEST_F(BattleSetupTest, ArmourWearOfADamagedRecordIsBroughtIntoRange)
{
    // Wear in hundredths of a percent of the armour lost; a saved record's
    // wear outside 0..10000 must neither overflow the defence scaling nor
    // turn it into a gain.
    struct Case {
        int64_t Wear;
        int64_t Kept;
        int32_t Defence;
    };
    const Case cases[] = {{0, 0, 10},
                          {5000, 5000, 5},
                          {10000, 10000, 0},
                          {-7000, 0, 10},
                          {8608480567731124087, 10000, 0},
                          {INT64_MIN, 0, 10}};
    for (const Case& c : cases) {
        TPersonage& p = Put(1, 1);
        p.ArmourWear = c.Wear;
        Put(2, 1);
        Start(Silent);
        const TPersonage& fighter = B().Personage(1, 1);
        const int64_t kept = fighter.ArmourWear;
        EXPECT_EQ(kept, c.Kept) << c.Wear;
        EXPECT_EQ(fighter.Stats[statDefense], c.Defence) << c.Wear;
    }
}

TEST_F(BattleSetupTest, LancersDismountWhereHorsesCannotGo)
{
    struct Case {
        uint8_t Arena;
        bool HorseMaster;
        bool Mounted;
    };
    const Case cases[] = {{8, true, true}, {8, false, false}, {1, true, true}, {1, false, true}, {5, true, false}};
    for (const Case& c : cases) {
        TPersonage& rider = Put(1, 1);
        rider.UnitType = 0; // no template: the dismount keeps the record's values
        rider.PersBonus[3] = bLance;
        rider.Mounted = 1;
        rider.Equipment[13] = 40;
        rider.Equipment[14] = 41;
        rider.Equipment[1] = 42;
        if (c.HorseMaster)
            rider.BonusSet.Include(HorseMaster);
        Put(2, 1);
        Start(Silent, c.Arena);
        const TPersonage& p = B().Personage(1, 1);
        EXPECT_EQ(p.Mounted != 0, c.Mounted) << int(c.Arena) << " " << c.HorseMaster;
        const int32_t main = p.Equipment[1];
        EXPECT_EQ(main, c.Mounted ? 42 : 41) << int(c.Arena);
        const int32_t wounds = p.Wounds;
        EXPECT_EQ(wounds, 0);
        const int32_t caller = In(1).Personages[1].Equipment[1];
        EXPECT_EQ(caller, 42); // the caller's record is untouched
    }
}

TEST_F(BattleSetupTest, AssaultOpeningLosses)
{
    AssaultParams = TAssaultParams{7, 7, 30, 20, 0, {}};
    In(1).Army = 7;
    In(2).Army = 8;
    Put(1, 1);
    Put(1, 2);
    Put(1, 3).Hits = 8;
    Put(2, 1);
    Put(2, 2, mShoot);
    // A = 30, F = (20 / 30 + 1) x 10000 = 16667, X = 30 x 1.6667 / 3 = 17;
    // 17 - Protect 10 - 5 on line 1 is below the minimum loss of 5.
    Start(Silent);
    EXPECT_EQ(Hits(1, 1), 25);
    EXPECT_EQ(Hits(1, 3), MinDamage); // never below it
    const int32_t startHits = B().Personage(1, 1).BattleStartHits;
    EXPECT_EQ(startHits, 25);
    // Without shooters the defenders lose nothing.
    EXPECT_EQ(Hits(2, 1), 30);
    EXPECT_EQ(Hits(2, 2), 30);

    // With a shooter: A = 25, F = 18000, D = 18000 a head, Y = 10 x 18000 /
    // 2 / 10000 = 9: a defending fighter's loss is exactly the minimum and
    // falls away, a shooter's stays.
    Put(1, 3, mShoot).Hits = 8;
    Start(Silent);
    EXPECT_EQ(Hits(2, 1), 30);
    EXPECT_EQ(Hits(2, 2), 30 - MinDamage);
    // Attackers without any strike weigh nothing: no opening loss.
    for (int k = 1; k <= 3; ++k) {
        TPersonage& p = In(1).Personages[k];
        p.AttackMode = mFight;
        p.Stats[3] = p.RefStats[3] = 0;
    }
    Start(Silent);
    EXPECT_EQ(Hits(1, 1), 30);
}

TEST_F(BattleSetupTest, AFrozenTestRunStopsAndTheShownBattleStartsAfresh)
{
    B().Decider = FrozenDecider;
    In(1).Army = -1;
    In(2).Army = -2;
    Put(1, 1).Name.Assign("Alf");
    Put(1, 2);
    Put(2, 1);
    Start(PlayerSide1);
    EXPECT_EQ(B().Report, "Battle AI test battle freeze.\nCurTurn 0, army #1, unit #1 Alf");
    // Back at the start, with the estimate kept.
    EXPECT_EQ(B().Over, 0);
    EXPECT_EQ(B().Animated, 1);
    EXPECT_EQ(B().PlayerPresent, 1);
    EXPECT_EQ(B().ActionPause, 400);
    EXPECT_EQ(B().TestRounds, 0);
    const int32_t steps = B().Personage(1, 1).RoundSteps, estimate = B().Sides[1].Estimate.StartHits;
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(estimate, 60);
    EXPECT_EQ(B().Sides[1].PlayerControlled, 1);
    EXPECT_EQ(std::memcmp(&B().StartSides[1], &B().Sides[1], sizeof(TBattleSide)), 0);
    EXPECT_EQ(ReadCellMapInt(B().StartCells, {-1, 1}), 1);
}

TEST_F(BattleSetupTest, TheSnapshotHoldsBothSidesAsReceived)
{
    ArmyCount = 3;
    ArmyTexts[2].Name = u"Red/..Band";
    AssaultParams = TAssaultParams{1, 1, 0, 9, 4, {}};
    In(1).Army = 1;
    In(2).Army = 2;
    In(1).ExpFactor = 0.0f;
    In(1).HeroExpFactor = 2.0f;
    Put(1, 1);
    Put(2, 1);
    Start(PlayerSide1);
    const std::string file = Folder.ReadFile("Red__Band.Bgd");
    ASSERT_EQ(file.size(), static_cast<size_t>(BattleSnapshotSize));
    for (int i = 0; i < 672; ++i)
        ASSERT_EQ(file[i], 0) << i;
    auto expected = std::make_unique<TBattleSide[]>(2);
    expected[0] = In(1);
    expected[1] = In(2);
    expected[0].ExpFactor = 1.0f;
    expected[0].AssaultB = 9;
    expected[0].AssaultC = 4;
    expected[0].AssaultA = 0;
    expected[1].ExpFactor = expected[1].HeroExpFactor = 1.0f;
    EXPECT_EQ(std::memcmp(file.data() + 672, &expected[0], sizeof(TBattleSide)), 0);
    EXPECT_EQ(std::memcmp(file.data() + 26696, &expected[1], sizeof(TBattleSide)), 0);
}

// The snapshot is named after the enemy army in the language played, and
// every name on disk is UTF-8: a Russian band's file lists in its letters.
TEST_F(BattleSetupTest, TheSnapshotIsNamedInUtf8InEveryLanguage)
{
    const struct {
        const char* Language;
        std::u16string Army;
        std::string File;
    } rows[] = {
        {"rus", u"Рыжий Джори", "Рыжий Джори.Bgd"},
        {"eng", u"Red Jory", "Red Jory.Bgd"},
        {"fra", u"Jory le Roux à l'été", "Jory le Roux à l'été.Bgd"},
    };
    ArmyCount = 3;
    for (const auto& row : rows) {
        SetGameLanguage(row.Language);
        ArmyTexts[2].Name = row.Army;
        In(1).Army = 1;
        In(2).Army = 2;
        Put(1, 1);
        Put(2, 1);
        ASSERT_TRUE(SaveBattleSnapshot(In(1), In(2), PlayerSide1, false)) << row.Language;
        EXPECT_TRUE(std::filesystem::exists(Folder.Path() + "/" + row.File))
            << row.Language << ": " << row.File;
    }
    SetGameLanguage("eng");
}

TEST(BattleSnapshotNameTest, NamesAreMadeSafe)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Red Band", "Red Band"}, {"a/b\\c", "a_b_c"},       {"..", "_"},          {"../../x", "____x"},
        {"", "Battle"},           {"tab\there", "tab_here"}, {"x:y*z?", "x_y_z_"}, {"end. ", "end"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(SnapshotFileName(in), out) << in;
    EXPECT_EQ(SnapshotFileName(std::string(200, 'a')).size(), 64u);
}

TEST_F(BattleSetupTest, TheAftermathPaysForTheStrengthDestroyed)
{
    TBattle& b = B();
    for (int32_t s = 1; s <= 2; ++s) {
        TBattleSide& side = b.Sides[s];
        side.Army = 4 + s;
        side.ExpFactor = 1.0f;
        side.StartCount = side.PersonageCount = 2;
        side.Result = SideFighting;
        for (int k = 1; k <= 2; ++k) {
            TPersonage& p = side.Personages[k];
            p.Strength = 10000;
            p.FullHits = 30;
            p.BattleStartHits = p.Hits = 30;
            p.NextLevelExp = 1000;
        }
    }
    b.Sides[1].Personages[1].Merit = 30000;
    b.Sides[1].Personages[2].Merit = 10000;
    b.Sides[2].Personages[1].Hits = 0;
    b.Sides[2].Personages[1].BattleState = 6;
    b.Sides[2].Personages[2].Hits = 15;
    b.Sides[2].Personages[2].BattleState = 2;
    auto out = std::make_unique<TBattleSide[]>(2);
    b.Finish(out[0], out[1]);
    const int32_t start = out[0].StartStrength, end = out[1].EndStrength;
    EXPECT_EQ(start, 20000);
    EXPECT_EQ(end, 5500);
    // Equal strengths: (20000 - 5500) / 80 = 181.25, split 3 : 1 by merit.
    float base = out[0].ExpBase;
    EXPECT_FLOAT_EQ(base, 181.25f);
    const int32_t e1 = out[0].Personages[1].BattleExperience, e2 = out[0].Personages[2].BattleExperience;
    EXPECT_EQ(e1, 136);
    EXPECT_EQ(e2, 45);
    const int32_t gained = out[0].ExperienceGained, none = out[1].ExperienceGained;
    EXPECT_EQ(gained, 181);
    EXPECT_EQ(none, 0); // no merit, no experience
    EXPECT_EQ(out[0].Result, SideFighting);

    // A side that brought no strength still gets a bounded factor.
    for (int k = 1; k <= 2; ++k)
        b.Sides[1].Personages[k].Strength = 0;
    b.Finish(out[0], out[1]);
    base = out[0].ExpBase;
    EXPECT_FLOAT_EQ(base, 14500 * 4 / 80.0f);
    // A side with nobody standing has lost.
    b.Sides[2].Personages[2].BattleState = 3;
    b.Finish(out[0], out[1]);
    EXPECT_EQ(out[0].Result, SideWon);
    EXPECT_EQ(out[1].Result, SideLost);
}

namespace {

// Strikes whom it may, else steps toward the nearest enemy (three steps a
// turn at most), else skips.
bool ScriptedDecider(TBattle& b, TBattleDecision& d)
{
    const int32_t s = d.Side, n = d.Slot, o = 3 - s;
    const TPersonage& p = b.Personage(s, n);
    for (int32_t k = 1; k <= b.Sides[o].PersonageCount; ++k)
        if (b.CanAttackPersonage(s, n, o, k)) {
            d.Mode = p.AttackMode;
            d.TargetSide = o;
            d.TargetSlot = k;
            d.MoveCell = b.PersonageCell(o, k);
            return true;
        }
    auto nearest = [&](THexCell c) {
        int32_t best = 99;
        for (int32_t k = 1; k <= b.Sides[o].PersonageCount; ++k)
            if (b.Personage(o, k).Hits > 0)
                best = std::min(best, GetHexDistance(c, b.PersonageCell(o, k)));
        return best;
    };
    d.Mode = mSkip;
    if (p.RoundSteps >= 3)
        return true;
    TCellMapInt map;
    b.BuildMoveMap(s, n, map);
    const THexCell here = b.PersonageCell(s, n);
    int32_t best = nearest(here);
    for (int32_t dir = 1; dir <= 6; ++dir) {
        THexCell next;
        if (StepHexCell(here.Row, here.Column, dir, next) && ReadCellMapInt(map, next) == 1 && nearest(next) < best) {
            best = nearest(next);
            d.Mode = mMove;
            d.MoveCell = next;
        }
    }
    return true;
}

// 12 fighters and shooters a side with stats drawn from the engine's
// generator.
void DrawSide(TBattleSide& side, int32_t sideNumber)
{
    std::memset(static_cast<void*>(&side), 0, sizeof side);
    side.Army = sideNumber;
    side.ExpFactor = 1.0f;
    for (int32_t k = 1; k <= 12; ++k) {
        TPersonage& p = side.Personages[k];
        p.UnitType = 1;
        p.AttackMode = k % 3 == 0 ? mShoot : mFight;
        for (int i = 1; i <= 8; ++i)
            p.Stats[i] = static_cast<int16_t>(5 + RandomInt(10));
        p.Stats[1] = p.Hits = static_cast<int16_t>(30 + RandomInt(30));
        p.Stats[p.AttackMode == mShoot ? 4 : 3] = static_cast<int16_t>(10 + RandomInt(15));
        p.FullHits = p.Stats[1];
        p.WoundLimit = 3;
        p.Strength = static_cast<int16_t>(50 + RandomInt(100));
        p.NextLevelExp = 1000;
        p.RoundActionPoints = p.ActionPointsLeft = 1;
        p.RefStats = p.Stats;
        p.BattleStartHits = p.Hits;
        const THexCell c = Places[k - 1];
        p.FormationRow = sideNumber == 1 ? -c.Row : c.Row;
        p.FormationColumn = c.Column;
        side.ArmySlot[k] = k;
    }
    side.PersonageCount = 12;
}

uint32_t Crc(const TBattleSide* sides)
{
    uint32_t crc = 0xFFFFFFFFu;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(sides);
    for (size_t i = 0; i < 2 * sizeof(TBattleSide); ++i)
        crc = Crc32Update(bytes[i], crc);
    return ~crc;
}

} // namespace

TEST_F(BattleSetupTest, ScriptedBattlesPlayToAWinnerAndRepeat)
{
    // Pinned digests of both returned sides; they change only with a rule.
    const std::pair<uint32_t, uint32_t> seeds[] = {{1, 0xeb1343a6}, {77, 0xdc3d0190}, {2024, 0x5afbf931}};
    for (const auto& [seed, pinned] : seeds) {
        uint32_t first = 0;
        for (int run = 0; run < 2; ++run) {
            RandomSeed = seed;
            DrawSide(In(1), 1);
            DrawSide(In(2), 2);
            auto battle = std::make_unique<TBattle>();
            battle->Decider = ScriptedDecider;
            battle->Init(In(1), In(2), 1, 1, Silent);
            EXPECT_EQ(battle->Over, 1) << seed;
            EXPECT_TRUE(battle->Report.empty()) << battle->Report;
            auto out = std::make_unique<TBattleSide[]>(2);
            battle->Finish(out[0], out[1]);
            const int winners = (out[0].Result == SideWon) + (out[1].Result == SideWon);
            EXPECT_EQ(winners, 1) << seed << " " << int(out[0].Result) << " " << int(out[1].Result) << " round "
                                  << battle->Round;
            const uint32_t crc = Crc(out.get());
            EXPECT_EQ(crc, pinned) << seed;
            if (run == 0)
                first = crc;
            else
                EXPECT_EQ(crc, first) << seed;
        }
    }
}

namespace {

// The records of one assessment, both sides, in slot order.
std::vector<TThreatAssessment> AssessedRecords(const TBattle& b)
{
    std::vector<TThreatAssessment> records;
    for (int32_t s = 1; s <= 2; ++s)
        for (int32_t k = 1; k <= b.Sides[s].PersonageCount; ++k)
            records.push_back(GetAssessment(b.Personage(s, k), false));
    return records;
}

// Before each of the computer's decisions, the field as the decision finds
// it is assessed twice: with what earlier assessments kept, and with every
// map and pair figure made anew. Then the built-in decision is taken.
struct TKeptAgainstFresh {
    int Decisions = 0;
    int Differing = 0;
    std::string First; // the first decision whose records differed
};
TKeptAgainstFresh KeptAgainstFresh;

bool AssessTwiceThenDecide(TBattle& b, TBattleDecision& d)
{
    const int32_t actorSide = b.ActorSide, actorSlot = b.ActorSlot;
    b.ActorSide = 0;
    b.ActorSlot = 0;
    b.AssessThreats(d.Side, d.Slot);
    const std::vector<TThreatAssessment> kept = AssessedRecords(b);
    b.AssessMapsPerPair = 1;
    b.AssessThreats(d.Side, d.Slot);
    b.AssessMapsPerPair = 0;
    const std::vector<TThreatAssessment> fresh = AssessedRecords(b);
    b.ActorSide = actorSide;
    b.ActorSlot = actorSlot;
    ++KeptAgainstFresh.Decisions;
    if (kept.size() != fresh.size() ||
        std::memcmp(kept.data(), fresh.data(), kept.size() * sizeof(TThreatAssessment)) != 0) {
        if (KeptAgainstFresh.Differing++ == 0)
            KeptAgainstFresh.First =
                "round " + std::to_string(b.Round) + ", actor " + std::to_string(d.Side) + "/" + std::to_string(d.Slot);
    }
    return b.ComputeAction(d);
}

bool BuiltInDecision(TBattle& b, TBattleDecision& d)
{
    return b.ComputeAction(d);
}

} // namespace

TEST_F(BattleSetupTest, KeptEstimatesServeEveryDecisionOfABattleAsFreshOnesWould)
{
    // Whole battles of walkers, pikemen and shooters: their fields change
    // with every step, blow and death. At every decision the assessment
    // that uses what earlier ones kept must equal one made from scratch,
    // and a battle that never keeps anything must end the same.
    for (const uint32_t seed : {1u, 77u, 2024u, 31337u}) {
        uint32_t crc[2]{};
        for (int fresh = 0; fresh < 2; ++fresh) {
            RandomSeed = seed;
            DrawSide(In(1), 1);
            DrawSide(In(2), 2);
            for (int32_t side = 1; side <= 2; ++side)
                for (int32_t k : {2, 7})
                    In(side).Personages[k].BonusSet.Include(bPike);
            auto battle = std::make_unique<TBattle>();
            battle->AssessMapsPerPair = static_cast<uint8_t>(fresh);
            battle->Decider = fresh != 0 ? BuiltInDecision : AssessTwiceThenDecide;
            KeptAgainstFresh = TKeptAgainstFresh{};
            battle->Init(In(1), In(2), 1, 1, Silent);
            EXPECT_EQ(battle->Over, 1) << seed;
            EXPECT_TRUE(battle->Report.empty()) << battle->Report;
            if (fresh == 0) {
                EXPECT_GT(KeptAgainstFresh.Decisions, 20) << seed;
                EXPECT_EQ(KeptAgainstFresh.Differing, 0)
                    << seed << ": of " << KeptAgainstFresh.Decisions << ", first at " << KeptAgainstFresh.First;
            }
            auto out = std::make_unique<TBattleSide[]>(2);
            battle->Finish(out[0], out[1]);
            crc[fresh] = Crc(out.get());
        }
        EXPECT_EQ(crc[0], crc[1]) << seed;
    }
}

TEST_F(BattleSetupTest, AnErrorInTheTestRunIsReported)
{
    B().Decider = [](TBattle&, TBattleDecision&) -> bool { throw std::runtime_error("broken decider"); };
    In(1).Army = -1;
    In(2).Army = -1;
    Put(1, 1).Name.Assign("Alf");
    Put(2, 1);
    Start(Silent);
    EXPECT_EQ(B().Report, "Battle AI test battle error.\nCurTurn 0, army #1, unit #1 Alf");
    // An estimate returns the state the run reached.
    EXPECT_EQ(B().Over, 0);
}
