// Army personage operations: rating items, equipping from the army's
// items, the rider's weapon switch and leaving the army.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

#include "model/ai/AIMain_Buildings.h"
#include "model/ai/AIMain_Settings.h"
#include "model/world/Army_Formation.h"
#include "model/world/Army_Operations.h"
#include "tests/model/WorldTestSupport.h"

namespace {

// Prepares a small set of items and three unit types, then an empty world, from which each test
// recruits its army. The gains in the tests follow from the few stats set here, so changing one of
// them can change which item is preferred.
class ArmyOperationsTest : public TWorldTest {
protected:
    // Item numbers, used as indices into ItemTable. They are assigned in SetUp, so a test must not
    // rely on particular values.
    int32_t Sword = 0, Lance = 0, Horse = 0, WeakHelm = 0, GoodHelm = 0, WeakArmour = 0, GoodArmour = 0;
    int32_t RingA = 0, RingB = 0, Curse = 0;
    int32_t Swordsman = 0, Knight = 0, Bear = 0;

    void SetUp() override
    {
        TWorldTest::SetUp();
        SetKindBonuses();
        Sword = AddItem(TItemType::Sword);
        Lance = AddItem(TItemType::Lance);
        Horse = AddItem(TItemType::Horse);
        WeakHelm = AddItem(TItemType::Helm, 1);
        GoodHelm = AddItem(TItemType::Helm, 1);
        // Both helmets are created alike, and this higher defence is what makes one better than
        // the other. The two armours are told apart in the same way.
        ItemTable[GoodHelm].Abs[statDefense] = 6;
        WeakArmour = AddItem(TItemType::Armor, 1);
        GoodArmour = AddItem(TItemType::Armor, 1);
        ItemTable[GoodArmour].Abs[statDefense] = 8;
        RingA = AddItem(TItemType::Ring);
        ItemTable[RingA].Abs[statAttackBlow] = 5;
        RingB = AddItem(TItemType::Ring);
        ItemTable[RingB].Abs[statAttackBlow] = 4;
        Curse = AddItem(TItemType::Ring);
        // A negative attack makes an item that equipping must leave in the army's list.
        ItemTable[Curse].Abs[statAttackBlow] = -5;

        TPersonage& s = AddType("Swordsman");
        s.Weapon[1] = static_cast<uint8_t>(TWeaponClass::Sword);
        s.Armor = static_cast<uint8_t>(TArmorKind::LightArmor);
        // The swordsman is recruited with this sword in hand, which is why trying the same sword
        // later gains nothing.
        s.DefaultItems[1] = Sword;
        s.BaseStats[statDefense] = 5;
        // AddType appends to the type table, so the count right after the call is the new type's
        // number. It has to be read before the next type is added.
        Swordsman = UnitTypeCount;

        TPersonage& k = AddType("Knight");
        k.Weapon[1] = static_cast<uint8_t>(TWeaponClass::Sword);
        k.Horse = 1;
        // A knight is a rider whose default weapon is the lance. Once recruited, it has the lance
        // in hand and the plain sword as its default hand weapon.
        k.DefaultItems[1] = Lance;
        Knight = UnitTypeCount;

        TPersonage& b = AddType("Bear");
        b.Kind = static_cast<uint8_t>(TPersNature::Beast);
        Bear = UnitTypeCount;

        MakeWorld(1, 0);
    }

    void GiveItems(int32_t army, std::initializer_list<int32_t> items)
    {
        for (int32_t item : items)
            AddArmyItem(army, item);
    }
    TIntArray CarriedItems(int32_t army)
    {
        // Place 0 of an army's list is not an item, so the copy starts at 1. It ends after
        // ItemCount entries, because the list may be longer than the items it currently holds.
        const TIntArray& list = ArmyItems[static_cast<size_t>(army)];
        return TIntArray(list.begin() + 1, list.begin() + 1 + Army(army).ItemCount);
    }
};

} // namespace

// A trial works out what an item would bring without leaving a trace, so it can be run on the live
// record. It must also agree with CalcItemGain run on a copy.
TEST_F(ArmyOperationsTest, TrialGainLeavesTheRecordUntouched)
{
    const int32_t knight = Recruit(1, Knight, 0);
    const int32_t swordsman = Recruit(1, Swordsman, 0);
    for (int32_t slot : {knight, swordsman})
        for (int32_t item : {Sword, Lance, Horse, GoodHelm, RingA, Curse}) {
            TPersonage before;
            // The record is copied and compared byte by byte. Plain assignment need not copy the
            // padding between fields, and the later comparison could then fail without a real
            // difference.
            std::memcpy(static_cast<void*>(&before), &Unit(1, slot), sizeof before);
            const int32_t gain = CalcSlotItemGain(1, slot, item);
            EXPECT_EQ(std::memcmp(&before, &Unit(1, slot), sizeof before), 0) << slot << " " << item;
            EXPECT_EQ(gain, CalcItemGain(before, item)) << slot << " " << item;
        }
    EXPECT_GT(CalcSlotItemGain(1, swordsman, RingA), 0);
    EXPECT_LE(CalcSlotItemGain(1, swordsman, Curse), 0);
    // An item already worn in its slot gains nothing.
    EXPECT_EQ(CalcSlotItemGain(1, swordsman, Sword), 0);
}

TEST_F(ArmyOperationsTest, AutoEquipShrinksTheListByWhatItKeeps)
{
    const int32_t slot = Recruit(1, Swordsman, 0);
    // Two useful rings go into the two ring places, 5 and 6, and only the harmful one stays
    // behind, so the list shrinks from three items to one.
    GiveItems(1, {RingA, RingB, Curse});
    AutoEquipPersonage(1, slot);
    EXPECT_EQ(CarriedItems(1), (TIntArray{Curse}));
    EXPECT_EQ(Unit(1, slot).Equipment[5], RingA);
    EXPECT_EQ(Unit(1, slot).Equipment[6], RingB);
}

TEST_F(ArmyOperationsTest, AutoEquipPutsReplacedItemsInPlace)
{
    const int32_t slot = Recruit(1, Swordsman, 0);
    TIntArray removed;
    // The weaker pieces are put on directly, past the army's list, so that the automatic pass has
    // something to replace.
    EquipItem(Unit(1, slot), WeakHelm, -1, removed, 1.0f);
    EquipItem(Unit(1, slot), WeakArmour, -1, removed, 1.0f);
    GiveItems(1, {GoodHelm, GoodArmour, Curse});
    AutoEquipPersonage(1, slot);
    // A replaced item takes the list place of the one that replaced it: the weak helmet stands
    // where the good one was. The list keeps its length and order, and the untouched third item
    // doesn't move.
    EXPECT_EQ(CarriedItems(1), (TIntArray{WeakHelm, WeakArmour, Curse}));
    EXPECT_EQ(Unit(1, slot).Equipment[3], GoodHelm);
    EXPECT_EQ(Unit(1, slot).Equipment[4], GoodArmour);
}

TEST_F(ArmyOperationsTest, PawFighterIsNeverEquipped)
{
    const int32_t slot = Recruit(1, Bear, 0);
    // The refusal tested here hangs on this bonus. Without it the bear would be an ordinary
    // fighter and the checks below would say nothing about paws.
    ASSERT_TRUE(Unit(1, slot).BonusSet.Has(bPaw));
    GiveItems(1, {RingA, GoodHelm});
    EXPECT_EQ(CalcSlotItemGain(1, slot, RingA), 0);
    AutoEquipArmy(1);
    EXPECT_EQ(CarriedItems(1), (TIntArray{RingA, GoodHelm}));
}

TEST_F(ArmyOperationsTest, AutoEquipArmyEquipsEveryPersonage)
{
    // Two swordsmen are recruited, but there are rings for only one. Slots are served in order, so
    // the first takes both and the second goes without.
    Recruit(1, Swordsman, 0, 2);
    GiveItems(1, {RingA, RingB});
    AutoEquipArmy(1);
    EXPECT_EQ(Army(1).ItemCount, 0);
    EXPECT_EQ(Unit(1, 1).Equipment[5], RingA);
    EXPECT_EQ(Unit(1, 1).Equipment[6], RingB);
}

TEST_F(ArmyOperationsTest, RiderSwitchesBetweenLanceAndHandWeapon)
{
    const int32_t slot = Recruit(1, Knight, 0);
    TPersonage& p = Unit(1, slot);
    // Starting state for the switch: lance in hand (place 1), horse in place 13, and the sword as
    // the default weapon that costs no item.
    ASSERT_EQ(p.Equipment[1], Lance);
    ASSERT_EQ(p.Equipment[13], Horse);
    ASSERT_EQ(p.DefaultItems[1], Sword);
    TIntArray removed;
    // False asks for the hand weapon. The lance is a real item, so it is put aside in place 14 and
    // not lost; the weapon bonus in PersBonus[3] must change along with the weapon.
    SwitchWeaponSet(1, slot, false, removed);
    EXPECT_EQ(p.Equipment[1], Sword);
    EXPECT_EQ(p.Equipment[14], Lance);
    EXPECT_EQ(p.PersBonus[3], bSword);
    SwitchWeaponSet(1, slot, true, removed);
    EXPECT_EQ(p.Equipment[1], Lance);
    EXPECT_EQ(p.Equipment[14], 0); // the free default is not kept aside
    EXPECT_EQ(p.PersBonus[3], bLance);

    // Without a horse nothing changes.
    SwitchWeaponSet(1, slot, false, removed);
    p.Equipment[13] = 0;
    // The sword is in hand and the horse has been taken away, so asking for the lance must leave
    // the sword where it is.
    SwitchWeaponSet(1, slot, true, removed);
    EXPECT_EQ(p.Equipment[1], Sword);
}

TEST_F(ArmyOperationsTest, RemovePersonageShiftsSlotsAndRebuildsTheGrid)
{
    Recruit(1, Swordsman, 0, 3);
    // Different strengths mark the records, so the three swordsmen, otherwise of one type, can be
    // told apart while setting up.
    Unit(1, 1).Strength = 1;
    Unit(1, 2).Strength = 2;
    Unit(1, 3).Strength = 3;
    TIntArray removed;
    EquipItem(Unit(1, 1), RingA, -1, removed, 1.0f);
    // The third personage's cell is noted before the removal. Afterwards it is slot 2, and the
    // grid must show 2 in that same cell: people keep their positions while their numbers change.
    const int32_t row3 = Unit(1, 3).FormationRow, column3 = Unit(1, 3).FormationColumn;
    RemovePersonage(1, 1, false, removed);
    EXPECT_TRUE(removed.empty());
    EXPECT_EQ(CarriedItems(1), (TIntArray{RingA})); // a computer army keeps the items
    EXPECT_EQ(Army(1).PersonageCount, 2);
    EXPECT_EQ(Unit(1, 2).UnitType, Swordsman);
    EXPECT_EQ(Unit(1, 3).UnitType, 0);
    EXPECT_EQ(FormationCell(Army(1), row3, column3), 2);
    // Counts the occupied cells, since the removed personage's cell must have been emptied and not
    // just given another number.
    int32_t cells = 0;
    for (auto& row : Army(1).Formation)
        for (int32_t cell : row)
            cells += cell != 0;
    EXPECT_EQ(cells, 2);

    RemovePersonage(1, 3, false, removed); // outside 1..PersonageCount
    RemovePersonage(1, 0, false, removed);
    EXPECT_EQ(Army(1).PersonageCount, 2);
}

TEST_F(ArmyOperationsTest, PlayerKeepsRemovedItemsUnlessGiven)
{
    Recruit(PlayerArmy, Swordsman, 0, 2);
    TIntArray removed;
    EquipItem(Unit(PlayerArmy, 1), RingA, -1, removed, 1.0f);
    EquipItem(Unit(PlayerArmy, 2), GoodHelm, -1, removed, 1.0f);
    // For the player's army, false hands the items back in the list and leaves the army's store
    // alone; the caller decides what becomes of them.
    RemovePersonage(PlayerArmy, 1, false, removed);
    EXPECT_EQ(removed, (TIntArray{RingA}));
    EXPECT_EQ(Army(PlayerArmy).ItemCount, 0);
    // Slot 1 again, because the second swordsman has moved down into it. True puts his helmet into
    // the army's items, and the ring left in the list from the previous call must be gone.
    RemovePersonage(PlayerArmy, 1, true, removed);
    EXPECT_TRUE(removed.empty());
    EXPECT_EQ(CarriedItems(PlayerArmy), (TIntArray{GoodHelm}));
}

// Under a hold, the trials kept answer exactly as the trial does, whatever
// changed in the personage between two trials (the fields a trial never
// reads and those it does), for personal variations drawn at each reload,
// and for a ghost, whose refusals draw from the generator: the same gain,
// the same generator afterwards, the record untouched.
TEST_F(ArmyOperationsTest, KeptTrialsAnswerAsTheTrial)
{
    // The settings below are globals shared with other tests, so their values are saved here and
    // put back at the end.
    const bool savedUse = UseUnitPersonalization;
    const int32_t savedCount = SmallRandomCount, savedLevel = PersonalizationLevel;
    const uint8_t savedEnabled = PersonalizationEnabled;
    const auto savedDelta = SmallRandomMaxDelta;
    UseUnitPersonalization = true;
    PersonalizationEnabled = 1;
    PersonalizationLevel = 2;
    SmallRandomCount = 4;
    for (int i = 1; i <= 8; ++i)
        SmallRandomMaxDelta[i] = 3;
    UnitTypes[Swordsman].WoundLimit = 4;
    TPersonage& g = AddType("Ghost");
    g.Kind = static_cast<uint8_t>(TPersNature::Ghost);
    g.Weapon[1] = static_cast<uint8_t>(TWeaponClass::Sword);
    g.DefaultItems[1] = Sword;
    const int32_t ghostType = UnitTypeCount;

    const int32_t slots[] = {Recruit(1, Knight, 0), Recruit(1, Swordsman, 0), Recruit(1, Swordsman, 0),
                             Recruit(1, ghostType, 0), Recruit(1, Bear, 0)};
    // Each personage gets a seed of its own, and the reload draws its variations from it. Even the
    // two swordsmen of one type can then differ, so a trial kept for one must not be used blindly
    // for the other.
    for (const int32_t slot : slots) {
        Unit(1, slot).PersonalSeed = 10 + slot;
        ReloadPersonage(Unit(1, slot), 0);
    }
    const int32_t items[] = {Sword, Lance, Horse, WeakHelm, GoodHelm, WeakArmour, GoodArmour, RingA, RingB, Curse};
    // The test draws its choices from a generator of its own. Using the game's would shift
    // RandomSeed, which is one of the things compared. The fixed start makes each run take the
    // same path.
    uint32_t state = 0x9E3779B9u;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so they are dropped before
        // the remainders are taken.
        return state >> 8;
    };
    // Runs the plain calculation first and notes where it leaves the generator, then rewinds and
    // asks for the possibly kept answer. Gain, generator and record must all match.
    auto checkTrial = [&](int32_t slot, int32_t item, int round) {
        const uint32_t seed = RandomSeed;
        const int32_t expected = CalcItemGain(Unit(1, slot), item);
        const uint32_t expectedSeed = RandomSeed;
        // Without the rewind the second calculation would start from a different generator state,
        // and a ghost's refusals could come out differently.
        SetRandomSeed(seed);
        TPersonage before;
        std::memcpy(static_cast<void*>(&before), &Unit(1, slot), sizeof before);
        EXPECT_EQ(CalcSlotItemGain(1, slot, item), expected) << "round " << round << ", slot " << slot;
        EXPECT_EQ(RandomSeed, expectedSeed) << "round " << round;
        EXPECT_EQ(std::memcmp(&before, &Unit(1, slot), sizeof before), 0) << "round " << round;
    };
    {
        // Trials are kept for as long as this object lives, so the block around it marks the
        // extent of one hold.
        const TItemTrialsHold hold;
        for (int round = 0; round < 600; ++round) {
            const int32_t slot = slots[next() % std::size(slots)];
            TPersonage& p = Unit(1, slot);
            // One of nine equally treated choices: eight change the personage, and the ninth
            // leaves it alone so that an earlier answer may be used again.
            switch (next() % 9) {
            case 0:
                p.Hits = static_cast<int16_t>(next() % 60);
                break;
            case 1:
                p.Experience = static_cast<int32_t>(next() % 5000);
                break;
            case 2:
                p.Mana = static_cast<int16_t>(next() % 20);
                break;
            case 3:
                p.Strength = static_cast<int16_t>(next() % 300);
                p.ItemStrength = static_cast<uint16_t>(next() % 300);
                break;
            case 4:
                p.Wounds = static_cast<int32_t>(next() % 4);
                break;
            case 5:
                p.ExpLevel = static_cast<int32_t>(next() % 4);
                break;
            case 6: {
                TIntArray removed;
                // Really puts a random item on, which changes equipment and the stats that depend
                // on it; the replaced items are dropped with the local list.
                EquipItem(p, items[next() % std::size(items)], -1, removed, 1.0f);
                break;
            }
            case 7:
                p.PersonalSeed = static_cast<int32_t>(next() % 50);
                break;
            default:
                break; // the same personage again
            }
            checkTrial(slot, items[next() % std::size(items)], round);
        }
        // Tries the ring once more on all five personages, so its old rating has certainly been
        // asked for under this hold before the item changes. The 600 merely labels the messages.
        for (const int32_t slot : slots)
            checkTrial(slot, RingA, 600);
    }
    // A new hold starts from nothing: an item changed in between is rated
    // as it is now.
    ItemTable[RingA].Abs[statAttackBlow] = 40;
    {
        // The ring's attack is now 40 instead of 5. An answer surviving from the first hold would
        // differ from the fresh calculation.
        const TItemTrialsHold hold;
        for (const int32_t slot : slots)
            checkTrial(slot, RingA, -1);
    }

    UseUnitPersonalization = savedUse;
    SmallRandomCount = savedCount;
    PersonalizationLevel = savedLevel;
    PersonalizationEnabled = savedEnabled;
    SmallRandomMaxDelta = savedDelta;
}
