// What a moving army runs into, and the silent battles against the parties
// it met.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "model/ai/AIMain_Encounters.h"
#include "model/ai/AIMain_Strategy.h"
#include "battle/BattleSide.h"
#include "model/personage/Personage_Rules.h"
#include "tests/model/MapWorldTestSupport.h"

namespace {

// Army indexes by role: the one that moves, the one it runs into, and the one that owns the
// building in the assault test.
constexpr int32_t EncMover = 1, EncOther = 2, EncOwner = 3;
constexpr int32_t EncX = 200, EncZ = 200;

// Fixture that puts the mover on the cell of building 1 and the two other armies far away, so
// nothing is met until a test arranges it. Tests combine the small helpers, measure the distances
// and then ask for the encounter. Standing on the cell is not yet being inside: that takes Enter.
class EncounterTest : public TMapWorldTest {
protected:
    void SetUp() override
    {
        TMapWorldTest::SetUp();
        MakeMapWorld(3, 1);
        PlaceArmy(EncMover, EncX, EncZ);
        PlaceArmy(EncOther, 100, 100);
        PlaceArmy(EncOwner, 400, 400);
        PlaceBuilding(1, EncX, EncZ);
        TerrainVertex(EncX, EncZ).Cover = 1;
        // A clock value that is easy to recognise, as meetings are stamped with it.
        GameClock = 777 * MinuteFx;
    }

    // The mover has just stepped into building 1.
    static void Enter()
    {
        Army(EncMover).EnteredBuilding = 1;
        Army(EncMover).Building = 1;
    }

    // Army a stands in the building near the mover.
    static void Inside(int32_t a)
    {
        PlaceArmy(a, EncX + 2, EncZ);
        Army(a).Building = 1;
    }

    // Both directions are set at once, so neither army sees the other differently.
    static void Hostile(int32_t a, int32_t b) { SetMutualAttitude(a, b, -100); }
    static void Friendly(int32_t a, int32_t b) { SetMutualAttitude(a, b, 100); }

    // Writes a slot directly, without the rules for adding personages. The returned reference lets
    // a caller adjust one more field in the same statement, such as Hits or BonusSet. AbleCount is
    // not touched, so tests that need it set it themselves.
    static TPersonage& Fighter(int32_t army, int32_t slot, uint8_t mode, int16_t blow, int16_t shot)
    {
        TPersonage& p = Unit(army, slot);
        p.UnitType = 1;
        p.Hits = 10;
        p.AttackMode = mode;
        p.Stats[statAttackBlow] = blow;
        p.Stats[statAttackShot] = shot;
        // The count only grows: filling slot 1 after slot 3 leaves it at 3.
        Army(army).PersonageCount = static_cast<uint8_t>(std::max<int32_t>(Army(army).PersonageCount, slot));
        return p;
    }
};

} // namespace

TEST_F(EncounterTest, WhatAMovingArmyMeets)
{
    struct TCase {
        const char* Name;
        std::function<void()> Arrange;
        TEncounterKind Kind;
        TIntArray Met;
        bool Stamped; // both relation cells of the mover and the other army got the clock
    };
    const TCase cases[] = {
        {"hidden army",
         [] {
             Enter();
             Army(EncMover).Hidden = 1;
             Inside(EncOther);
             Hostile(EncMover, EncOther);
             // 99 is a marker that must survive: for a hidden army the list of met parties is not
             // even cleared.
             MetArmies = {99};
         },
         TEncounterKind::Move,
         {99}, false},
        {"friendly town, friendly army inside",
         [] {
             Enter();
             State(1).OwnerArmy = EncMover;
             Inside(EncOther);
             // A friend inside is stamped as met but not listed, since the list holds only parties
             // to fight.
             Friendly(EncMover, EncOther);
         },
         TEncounterKind::Building,
         {}, true},
        {"friendly town, hostile army inside",
         [] {
             Enter();
             State(1).OwnerArmy = EncMover;
             Inside(EncOther);
             Hostile(EncMover, EncOther);
         },
         TEncounterKind::Battle,
         {EncOther}, true},
        {"unowned building without defenders",
         [] {
             Enter();
             // With this flag the empty building is simply captured. The next case leaves it unset
             // and gets an attack on -1, the entry that stands for the building's own garrison.
             MapBuildings[1].HasGarrison = 1;
         },
         TEncounterKind::Capture,
         {}, false},
        {"unowned building with its garrison",
         [] { Enter(); },
         TEncounterKind::Attack,
         {-1}, false},
        {"a bridge is no building",
         [] {
             Enter();
             MapBuildings[1].Model = static_cast<int32_t>(TBuildingModel::Bridge);
         },
         TEncounterKind::None,
         {}, false},
        {"open map, distance 4",
         [] {
             PlaceArmy(EncOther, EncX + 4, EncZ);
             Hostile(EncMover, EncOther);
         },
         TEncounterKind::None,
         {}, false},
        {"open map, distance 3",
         [] {
             // Three cells is the last distance at which armies meet; the case before, at four,
             // finds nobody.
             PlaceArmy(EncOther, EncX + 3, EncZ);
             Hostile(EncMover, EncOther);
         },
         TEncounterKind::Battle,
         {EncOther}, true},
        {"open map, friends in pursuit talk",
         [] {
             PlaceArmy(EncOther, EncX + 1, EncZ);
             Friendly(EncMover, EncOther);
             // The pursuit is set on the other army's side, towards the mover. Between friends it
             // leads to a talk, with a stamp but no entry in the list.
             ArmyMoves[EncOther][EncMover].Pursuit = 1;
         },
         TEncounterKind::Talk,
         {}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Every case gets a fresh world. The calls stay paired with those the test framework makes
        // around the test body.
        TearDown();
        SetUp();
        c.Arrange();
        // This must come after Arrange, which moves armies; distances measured earlier would
        // belong to their old places.
        MeasureArmyDistances(EncMover);
        const int64_t before = ArmyMoves[EncMover][EncOther].LastMeeting;
        EXPECT_EQ(ResolveEncounter(EncMover), c.Kind);
        EXPECT_EQ(MetArmies, c.Met);
        // None of these cases is an assault, so the parameters must hold the empty marker.
        EXPECT_EQ(AssaultParams.Attacker, NoAssault);
        EXPECT_EQ(ArmyMoves[EncMover][EncOther].LastMeeting, c.Stamped ? GameClock : before);
        EXPECT_EQ(ArmyMoves[EncOther][EncMover].LastMeeting, c.Stamped ? GameClock : before);
    }
}

TEST_F(EncounterTest, AWalledBuildingIsAssaultedAgainstEveryMetPartysShooters)
{
    Enter();
    State(1).OwnerArmy = EncOwner;
    Hostile(EncMover, EncOwner);
    Inside(EncOther);
    Hostile(EncMover, EncOther);
    MapBuildings[1].HasTreasury = 1;
    State(1).AssaultA = 20;
    State(1).AssaultB = 30;
    State(1).AssaultC = 4;
    const int32_t garrison = GetGarrisonArmyIndex(1);
    Fighter(garrison, 1, AttackModeShoot, 0, 7);
    Fighter(garrison, 2, AttackModeShoot, 0, 5).Hits = 0; // the dead shoot as well
    Fighter(garrison, 3, AttackModeFight, 30, 0);         // no guard: nothing
    // A fighter with the guard bonus adds a third of his blow, here 10 / 3 = 3. The garrison's
    // fighter with a blow of 30 has no such bonus and adds nothing.
    Fighter(EncOther, 1, AttackModeFight, 10, 0).BonusSet.Include(pGuard);
    MeasureArmyDistances(EncMover);

    EXPECT_EQ(ResolveEncounter(EncMover), TEncounterKind::Assault);
    // The garrison comes first as -1, then the hostile army inside. The owner is far away and is
    // not listed itself.
    EXPECT_EQ(MetArmies, (TIntArray{-1, EncOther}));
    EXPECT_EQ(AssaultParams.Attacker, EncMover);
    EXPECT_EQ(AssaultParams.LastAttacker, EncMover);
    // AssaultA is the base: 20 + 7 + 5 + 3 = 35.
    EXPECT_EQ(AssaultParams.DefenceFire, 20 + 7 + 5 + 10 / 3);
    EXPECT_EQ(AssaultParams.AssaultB, 30);
    EXPECT_EQ(AssaultParams.AssaultC, 4);

    // The same building planned by the strategic AI: its garrison and the
    // hostile armies stationed in it.
    Army(EncOther).Stationary = 1;
    SetAssaultParams(EncMover, 1);
    EXPECT_EQ(AssaultParams.DefenceFire, 20 + 7 + 5 + 10 / 3);
    // Without the stationary mark the other army drops out of the plan, although it still stands
    // inside, and 35 falls to 32.
    Army(EncOther).Stationary = 0;
    SetAssaultParams(EncMover, 1);
    EXPECT_EQ(AssaultParams.DefenceFire, 20 + 7 + 5);

    // Many shooters stop the sum at its top instead of wrapping it round.
    for (int32_t s = 1; s <= 15; ++s)
        Fighter(garrison, s, AttackModeShoot, 0, 30000);
    // Fifteen shots of 30000 and the base make 450020, far above the 65535 that fits. Wrapped to
    // 16 bits it would be 56804, which could pass for a real value.
    SetAssaultParams(EncMover, 1);
    EXPECT_EQ(AssaultParams.DefenceFire, 0xFFFF);
}

namespace {

// The stubbed battles: the codes to answer in turn and the parties fought.
std::vector<uint8_t> StubCodes;
// Neither list is cleared by the stub, so a test must reset them before each run.
std::vector<int32_t> StubFought;

// Takes the place of a battle: it notes the party and hands out the next prepared code, or 0 once
// they have run out.
uint8_t StubBattle(int32_t army, int32_t party)
{
    (void)army;
    StubFought.push_back(party);
    const uint8_t code = StubCodes.empty() ? 0 : StubCodes.front();
    if (!StubCodes.empty())
        StubCodes.erase(StubCodes.begin());
    return code;
}

} // namespace

TEST_F(EncounterTest, SilentBattlesGoOnWhileTheArmyWinsOrIsRouted)
{
    struct TCase {
        std::vector<uint8_t> Codes;
        size_t Fought;
    };
    // Codes 1, 2 and 3 end the series, while 0 and 4 let it go on. In the last row the first
    // battle is won and the second returns 3, so the third party is never fought.
    const TCase cases[] = {
        {{1, 0, 0}, 1}, {{2, 0, 0}, 1}, {{3, 0, 0}, 1}, {{0, 0, 0}, 3}, {{4, 4, 0}, 3}, {{0, 3, 0}, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Codes));
        for (int32_t a : {EncMover, EncOther, EncOwner})
            Fighter(a, 1, AttackModeFight, 10, 0);
        // Parties with an AbleCount of 0 are skipped, and Fighter does not set it.
        for (int32_t a : {EncOther, EncOwner, PlayerArmy})
            Army(a).AbleCount = 1;
        MetArmies = {EncOther, EncOwner, PlayerArmy};
        StubCodes = c.Codes;
        StubFought.clear();
        FightMetArmies(EncMover, StubBattle);
        EXPECT_EQ(StubFought.size(), c.Fought);
    }

    // A party without an able personage is passed over.
    Army(EncOwner).AbleCount = 0;
    StubCodes.clear();
    StubFought.clear();
    // MetArmies still holds the three parties from the loop, and with no codes left every battle
    // returns 0.
    FightMetArmies(EncMover, StubBattle);
    EXPECT_EQ(StubFought, (std::vector<int32_t>{EncOther, PlayerArmy}));
}

TEST_F(EncounterTest, AWonBuildingIsCaptured)
{
    Fighter(EncMover, 1, AttackModeFight, 10, 0);
    Army(EncMover).Group = 2;
    const int32_t garrison = GetGarrisonArmyIndex(1);

    // The garrison has nobody able: no battle, and the building is taken.
    MetArmies = {-1};
    StubFought.clear();
    // AI_Army_BattleMetArmies takes no battle argument, so the stub is installed globally. It has
    // to be removed again afterwards, or later tests would run into it.
    SetMapBattle(StubBattle);
    EXPECT_EQ(AI_Army_BattleMetArmies(EncMover), 0);
    SetMapBattle(nullptr);
    EXPECT_TRUE(StubFought.empty());
    EXPECT_EQ(State(1).OwnerArmy, EncMover);

    // A lost battle against it leaves it where it was.
    State(1).OwnerArmy = -1;
    Army(garrison).AbleCount = 1;
    StubCodes = {3};
    EXPECT_EQ(FightMetArmies(EncMover, StubBattle), 3);
    EXPECT_EQ(State(1).OwnerArmy, -1);
    // Won: taken.
    StubCodes = {0};
    EXPECT_EQ(FightMetArmies(EncMover, StubBattle), 0);
    EXPECT_EQ(State(1).OwnerArmy, EncMover);
}

TEST_F(EncounterTest, AMapBattleEndsAlikeWhateverWasFoughtBeforeIt)
{
    // Map battles share one battle room per thread: nothing of an earlier
    // battle may reach the next one.
    auto arrange = [] {
        Fighter(EncMover, 1, AttackModeFight, 30, 0).Stats[statHits] = 10;
        Fighter(EncMover, 2, AttackModeShoot, 0, 24).Stats[statHits] = 10;
        Fighter(EncOther, 1, AttackModeFight, 26, 0).Stats[statHits] = 10;
        Fighter(EncOther, 2, AttackModeFight, 22, 0).Stats[statHits] = 10;
        Hostile(EncMover, EncOther);
    };
    struct TOutcome {
        uint8_t Code;
        std::vector<int32_t> Hits;
        bool operator==(const TOutcome&) const = default;
    };
    auto fight = [] {
        // The battle runs while the code is being filled in, before the loop below reads the hits
        // it left behind.
        TOutcome o{SilentMapBattle(EncMover, EncOther), {}};
        for (int32_t a : {EncMover, EncOther})
            for (int32_t slot = 1; slot <= 2; ++slot)
                o.Hits.push_back(Unit(a, slot).Hits);
        return o;
    };
    arrange();
    const TOutcome alone = fight();
    // Something happened: somebody was hurt.
    ASSERT_NE(alone.Hits, (std::vector<int32_t>{10, 10, 10, 10}));

    TearDown();
    SetUp();
    // The battle in between differs in armies, numbers, attack modes and hits, so that anything
    // left over from it would show in the repeat.
    for (int32_t slot = 1; slot <= 5; ++slot)
        Fighter(EncOwner, slot, slot % 2 == 0 ? AttackModeShoot : AttackModeFight, 40, 35).Stats[statHits] = 20;
    Fighter(EncMover, 1, AttackModeShoot, 0, 50).Stats[statHits] = 30;
    Hostile(EncMover, EncOwner);
    // The outcome does not matter here; the call is made for what it may leave in the shared
    // battle room.
    SilentMapBattle(EncOwner, EncMover);

    TearDown();
    SetUp();
    arrange();
    // The world was rebuilt but the battle room was not cleared, so equal codes and equal hits
    // show that the room carries nothing over.
    EXPECT_EQ(fight(), alone);
}
