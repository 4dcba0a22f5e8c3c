// The upgrade trees without a window: unit chains made in the unit table,
// their layout and states, the talent tree on the sample bonus table and
// the refusal rule of a press.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "model/tables/BonusType.h"
#include "model/tables/Global.h"
#include "model/world/World_Tables.h"
#include "screens/party/Duskmarch_Tent.h"
#include "screens/party/Duskmarch_Tent_Trees.h"
#include "tests/model/ModelTestSupport.h"
#include "screens/party/Duskmarch_TentState.h"

namespace {

// Unit types 1..count with the promotions given as {type, next1, next2,
// next3}; the table is put back afterwards.
class TUnitChains : public ::testing::Test {
protected:
    // Unit types 1 to 40 are copied aside and then blanked, so a test sees only the links it makes
    // itself. Slot 0 is neither saved nor changed. The saving has to come before the blanking
    // loop, because TearDown puts the table back from this copy.
    void SetUp() override
    {
        Saved = std::make_unique<TSavedTypes>();
        for (int32_t t = 1; t <= 40; t++)
            Saved->Types[t] = UnitTypes[t];
        Saved->Count = UnitTypeCount;
        Saved->Origin = TentState.TreeOrigin;
        // The expected coordinates rest on this origin: the tests look for X 700 on a straight
        // chain and count Y from 75.
        TentState.TreeOrigin = {100, 75, 600};
        for (int32_t t = 1; t <= 40; t++) {
            UnitTypes[t] = {};
            // Each blank entry carries its own index as its type, so a type number and its table
            // position agree.
            UnitTypes[t].UnitType = t;
        }
        UnitTypeCount = 40;
    }
    void TearDown() override
    {
        ClearTree(Tree);
        for (int32_t t = 1; t <= 40; t++)
            UnitTypes[t] = Saved->Types[t];
        UnitTypeCount = Saved->Count;
        TentState.TreeOrigin = Saved->Origin;
    }
    // The first number of a link is the type, so positions 1 to 3 line up with NextUnit[1] to
    // NextUnit[3]. Only the listed types are written; links from an earlier call in the same test
    // stay in place unless named again.
    void Chain(std::initializer_list<std::array<int32_t, 4>> links)
    {
        for (const auto& l : links)
            for (int32_t k = 1; k <= 3; k++)
                UnitTypes[l[0]].NextUnit[k] = l[static_cast<size_t>(k)];
    }
    // Takes any type of a chain, not just its root. A test that builds a second time calls
    // ClearTree first.
    void Build(int32_t type)
    {
        InitUpgradeTree(Tree, nullptr);
        BuildUnitTree(Tree, type);
        LinkAndLayoutTree(Tree);
    }
    const TUpgradeNode& Node(int32_t type)
    {
        const int32_t n = FindUnitNode(Tree, type);
        // EXPECT_GE records the failure but does not stop the test, so a missing type falls back
        // to node 0 to keep the index in range. That needs a tree with at least one node. The
        // reference points into Tree.Nodes and must not be kept across a rebuild.
        EXPECT_GE(n, 0) << "type " << type;
        return Tree.Nodes[static_cast<size_t>(n < 0 ? 0 : n)];
    }
    // x offset from the node's parent and its link mark.
    void ExpectPlaced(int32_t type, int32_t parentType, int32_t dx, int32_t link)
    {
        EXPECT_EQ(Node(type).X - Node(parentType).X, dx) << "type " << type;
        EXPECT_EQ(Node(type).Link, link) << "type " << type;
    }

    // Holds 41 entries so that types 1 to 40 can be used directly as indexes.
    struct TSavedTypes {
        TPersonage Types[41];
        int32_t Count = 0;
        TTreeOrigin Origin;
    };
    std::unique_ptr<TSavedTypes> Saved;
    TUpgradeTree Tree;
};

TEST_F(TUnitChains, StraightChainStandsUpright)
{
    Chain({{1, 2, 0, 0}, {2, 3, 0, 0}, {3, 4, 0, 0}});
    Build(3); // from the middle: the climb finds the root
    ASSERT_EQ(Tree.Nodes.size(), 4u);
    EXPECT_EQ(Tree.Nodes[0].Index, 1);
    for (int32_t d = 0; d < 4; d++) {
        const TUpgradeNode& n = Node(d + 1);
        EXPECT_EQ(n.Link, 0);
        EXPECT_EQ(n.X, 700);
        EXPECT_EQ(n.Depth, d);
        // Deeper nodes stand higher on the screen, 115 apart: the root is at 75 + 905 = 980 and
        // depth 3 at 75 - 345 + 905 = 635.
        EXPECT_EQ(n.Y, 75 - 115 * d + 905);
    }
}

TEST_F(TUnitChains, TwoChildRows)
{
    // Two single leaves under the root of a two-leaf tree: wide.
    Chain({{1, 2, 3, 0}});
    Build(1);
    // The sign of the link mark gives the side of the parent, and its size goes with the distance:
    // 1 for 50, 2 for 97 and, in the three-child rows, 3 for 145.
    ExpectPlaced(2, 1, -97, -2);
    ExpectPlaced(3, 1, 97, 2);
    EXPECT_EQ(Tree.Nodes[0].Leaves, 2);
    ClearTree(Tree);

    // Deeper: the root has three leaves, the two leaf siblings sit close.
    Chain({{1, 2, 5, 0}, {2, 3, 4, 0}, {3, 0, 0, 0}});
    // Starts from a leaf two levels up. Leaves 3, 4 and 5 make the root's count 3. Measured from
    // the root, type 2 stands at -50, so its children land at -100 and 0, while type 5 stands at
    // 97, and the three leaves do not overlap.
    Build(4);
    EXPECT_EQ(Tree.Nodes[0].Leaves, 3);
    ExpectPlaced(2, 1, -50, -1);
    ExpectPlaced(5, 1, 97, 2);
    ExpectPlaced(3, 2, -50, -1);
    ExpectPlaced(4, 2, 50, 1);
}

TEST_F(TUnitChains, ThreeChildRows)
{
    struct TCase {
        const char* Name;
        std::vector<std::array<int32_t, 4>> Links;
        int32_t DX[3];
        int32_t Link[3];
    };
    // The children are 2, 3, 4; 10.. and 20.. are grandchildren.
    const TCase cases[] = {
        {"first a leaf", {{1, 2, 3, 4}}, {0, -97, 97}, {0, -2, 2}},
        {"second a leaf", {{1, 2, 3, 4}, {2, 10, 11, 0}}, {-97, 0, 97}, {-2, 0, 2}},
        {"third a leaf", {{1, 2, 3, 4}, {2, 10, 11, 0}, {3, 20, 21, 0}}, {-97, 97, 0}, {-2, 2, 0}},
        {"none a leaf", {{1, 2, 3, 4}, {2, 10, 11, 0}, {3, 20, 21, 0}, {4, 30, 31, 0}}, {0, -145, 145}, {0, -3, 3}},
    };
    for (const TCase& c : cases) {
        // The cases share one table, so the links of the case before must go first; otherwise its
        // grandchildren would still hang under children that should now be leaves.
        for (int32_t t = 1; t <= 40; t++)
            UnitTypes[t].NextUnit[1] = UnitTypes[t].NextUnit[2] = UnitTypes[t].NextUnit[3] = 0;
        // Same write as Chain, which takes an initializer list and so cannot be given the vector
        // of a case.
        for (const auto& l : c.Links)
            for (int32_t k = 1; k <= 3; k++)
                UnitTypes[l[0]].NextUnit[k] = l[static_cast<size_t>(k)];
        ClearTree(Tree);
        Build(1);
        for (int32_t i = 0; i < 3; i++) {
            SCOPED_TRACE(c.Name);
            ExpectPlaced(2 + i, 1, c.DX[i], c.Link[i]);
        }
        // Every node has a place on its row.
        for (const TUpgradeNode& n : Tree.Nodes)
            EXPECT_EQ(n.Y, 75 - 115 * n.Depth + 905) << c.Name;
    }
}

TEST_F(TUnitChains, LoopsOfPromotionsEnd)
{
    // 1 -> 2 -> 3 -> 1, and 5 names itself.
    Chain({{1, 2, 0, 0}, {2, 3, 0, 0}, {3, 1, 0, 0}, {5, 5, 6, 0}});
    // Type 2 lies on a ring without a root, so the climb to the parents has to stop by itself, and
    // each of the three types may appear only once.
    Build(2);
    EXPECT_EQ(Tree.Nodes.size(), 3u);
    TPersonage p{};
    p.UnitType = 3;
    // Marking follows the same ring, so returning from this call is part of what is tested.
    MarkTreeStates(Tree, p, true);
    for (const TUpgradeNode& n : Tree.Nodes)
        EXPECT_LE(n.State, NodeAvailable);
    ClearTree(Tree);
    Build(5);
    // The link from 5 to itself adds no node, which leaves 5 and 6.
    EXPECT_EQ(Tree.Nodes.size(), 2u);
    p.UnitType = 6;
    MarkTreeStates(Tree, p, false);
    EXPECT_EQ(Node(5).State, NodeOwned);
    EXPECT_EQ(Node(6).State, NodeOwned);
    // Types outside the table end the chain.
    ClearTree(Tree);
    // Only 8 lies within 1 to 40. The negative and the too large type must be dropped without
    // being used as an index.
    Chain({{7, 8, -3, 900}});
    Build(7);
    EXPECT_EQ(Tree.Nodes.size(), 2u);
}

TEST_F(TUnitChains, CurrentTypeOwnsItsPathAndOffersItsChildren)
{
    Chain({{1, 2, 0, 0}, {2, 3, 4, 0}, {3, 5, 0, 0}});
    Build(1);
    TPersonage p{};
    p.UnitType = 2;
    // The same tree is marked twice, so the second pass has to replace the states of the first.
    // Type 5 is two steps from the current type 2 and stays locked either way.
    for (bool may : {false, true}) {
        MarkTreeStates(Tree, p, may);
        EXPECT_EQ(Node(1).State, NodeOwned);
        EXPECT_EQ(Node(2).State, NodeOwned);
        EXPECT_EQ(Node(3).State, may ? NodeAvailable : NodeLocked);
        EXPECT_EQ(Node(4).State, may ? NodeAvailable : NodeLocked);
        EXPECT_EQ(Node(5).State, NodeLocked);
    }
}

TEST_F(TUnitChains, ArmySlotsShareTheTreeOfTheirChain)
{
    Chain({{1, 2, 0, 0}, {2, 3, 0, 0}, {10, 11, 0, 0}});
    const std::vector<TArmyUnits> saved = ArmyUnits;
    ArmyUnits.assign(1, TArmyUnits{});
    // Indexed by slot, with entry 0 as filler. Slots 2, 3 and 5 hold types 3, 1 and 2 of one
    // chain, slot 4 holds 11 of the other, and slot 1 holds type 7, which has no promotions and
    // gets -1. Slot 6 is left empty and gets -1 too.
    const int32_t types[] = {0, 7, 3, 1, 11, 2};
    for (int32_t i = 1; i <= 5; i++)
        ArmyUnits[0][i].UnitType = types[i];
    int32_t trees[13];
    AssignUnitTrees(0, trees, nullptr);
    EXPECT_EQ(trees[1], -1);
    EXPECT_EQ(trees[2], trees[3]);
    EXPECT_EQ(trees[2], trees[5]);
    EXPECT_NE(trees[2], trees[4]);
    EXPECT_EQ(trees[6], -1);
    // Counts the whole shared list, so it must be empty when the test starts; the end of the test
    // leaves it that way.
    EXPECT_EQ(TentState.UnitTrees.size(), 2u);
    // A second visit finds the trees it made.
    AssignUnitTrees(0, trees, nullptr);
    EXPECT_EQ(TentState.UnitTrees.size(), 2u);
    for (TUpgradeTree& tree : TentState.UnitTrees)
        ClearTree(tree);
    TentState.UnitTrees.clear();
    ArmyUnits = saved;
}

TEST(UpgradePress, RefusalRule)
{
    struct TCase {
        uint8_t State;
        int32_t Slot;
        int32_t Level;
        int32_t Unspent;
        bool Taken;
    };
    // For slot 1 the points spent are the level minus the unspent points plus 1, and 25 is the
    // limit. Level 30 with 8 unspent gives 30 - 8 + 1 = 23, so the press is taken. In any slot the
    // node must also be available.
    const TCase cases[] = {
        {NodeAvailable, 1, 24, 1, true},  // 24 - 1 + 1 = 24: the last talent
        {NodeAvailable, 1, 25, 1, false}, // 25 spent already
        {NodeAvailable, 1, 30, 8, true},  {NodeLocked, 1, 5, 1, false},
        {NodeOwned, 1, 5, 1, false},      {NodeAvailable, 3, 40, 1, true}, // the cap is the hero's only
        {NodeLocked, 3, 4, 1, false},
    };
    for (const TCase& c : cases) {
        TUpgradeNode node;
        node.State = c.State;
        TPersonage p{};
        p.Level = c.Level;
        p.UpgradePoints = c.Unspent;
        EXPECT_EQ(CanTakeUpgrade(node, p, c.Slot), c.Taken)
            << "state " << int(c.State) << " slot " << c.Slot << " level " << c.Level;
    }
}

TEST(UpgradeDrawing, PulsesAndConnectors)
{
    EXPECT_EQ(TalentPulseAlpha(0), 255);
    // The talent pulse is lowest at 600 and back at full at 1200. The unit pulse and the glow are
    // checked at the same two points, 0 and 600, with their own limits.
    EXPECT_EQ(TalentPulseAlpha(600), 128);
    EXPECT_EQ(TalentPulseAlpha(1200), 255);
    EXPECT_EQ(UnitPulseAlpha(600), 65);
    EXPECT_EQ(UnitPulseAlpha(0), 255);
    EXPECT_EQ(GlowPulseAlpha(600), 0);
    EXPECT_EQ(GlowPulseAlpha(0), 140);
    // Row link + 3 belongs to a link, so -3 reads row 0 and 0 reads row 3. The x offsets are not
    // mirrored between left and right (47 against -70), which is why each link has its own row.
    const int32_t expected[7][2] = {{47, 86}, {46, 86}, {43, 85}, {22, 84}, {-1, 85}, {-24, 86}, {-70, 86}};
    for (int32_t link = -3; link <= 3; link++) {
        int32_t dx = 0, dy = 0;
        LinkConnectorOffset(link, dx, dy);
        EXPECT_EQ(dx, expected[link + 3][0]) << link;
        EXPECT_EQ(dy, expected[link + 3][1]) << link;
    }
}

// The hero's talent tree on the sample bonus table.
class TTalentTreeTest : public TSampleInstallationTest {
protected:
    void SetUp() override
    {
        TSampleInstallationTest::SetUp();
        LoadBonuses();
        SavedUnits = ArmyUnits;
        // Sized so that PlayerArmy is a valid index; BuildTalentTreeFor writes the hero there.
        ArmyUnits.assign(static_cast<size_t>(PlayerArmy) + 1, TArmyUnits{});
    }
    void TearDown() override
    {
        // Must run while the test's army is still in place, so it comes before ArmyUnits is put
        // back.
        BuildTalentTreeFor(0);
        ClearTree(TentState.TalentTree);
        ArmyUnits = SavedUnits;
        TSampleInstallationTest::TearDown();
    }
    // BuildTalentTree takes no arguments, so the hero type reaches it through slot 1 of the
    // player's army and the result lands in TentState.TalentTree.
    void BuildTalentTreeFor(int32_t heroType)
    {
        if (!ArmyUnits.empty())
            ArmyUnits[static_cast<size_t>(PlayerArmy)][1].UnitType = heroType;
        InitUpgradeTree(TentState.TalentTree, nullptr);
        BuildTalentTree();
    }
    // Returns null when the tree lacks the talent. The pointer goes into the node list, so look it
    // up again after a rebuild.
    const TUpgradeNode* Talent(int32_t talent)
    {
        for (const TUpgradeNode& n : TentState.TalentTree.Nodes)
            if (n.Talent == talent)
                return &n;
        return nullptr;
    }
    std::vector<TArmyUnits> SavedUnits;
};

TEST_F(TTalentTreeTest, ClassTalentsByHeroType)
{
    struct TCase {
        int32_t HeroType;
        size_t Count;
        int32_t First;
    };
    // Nodes 0 to 7 are common to these hero types, and a class adds six more from node 8, making
    // 14. Types 3 and 40 have no class talents, so their First is not read.
    const TCase cases[] = {{1, 14, tIronHealth}, {2, 14, tStream}, {6, 14, tExposure}, {3, 8, 0}, {40, 8, 0}};
    for (const TCase& c : cases) {
        BuildTalentTreeFor(c.HeroType);
        // An assertion that stops the test, because the lines below index the nodes directly.
        ASSERT_EQ(TentState.TalentTree.Nodes.size(), c.Count) << c.HeroType;
        EXPECT_EQ(TentState.TalentTree.Nodes[0].Talent, tCommander);
        EXPECT_EQ(TentState.TalentTree.Nodes[7].Talent, tFeudal);
        if (c.Count == 14) {
            EXPECT_EQ(TentState.TalentTree.Nodes[8].Talent, c.First) << c.HeroType;
        }
    }
}

TEST_F(TTalentTreeTest, AvailabilityFollowsPrerequisites)
{
    BuildTalentTreeFor(1);
    TPersonage hero{};
    hero.UnitType = 1;
    // Without a level-up to spend even the talents with no prerequisite stay locked.
    MarkTreeStates(TentState.TalentTree, hero, false);
    for (const TUpgradeNode& n : TentState.TalentTree.Nodes)
        EXPECT_EQ(n.State, NodeLocked) << n.Talent;

    // Roots are open; a talent whose prerequisite is not owned is not.
    MarkTreeStates(TentState.TalentTree, hero, true);
    ASSERT_NE(Talent(tCommander), nullptr);
    EXPECT_EQ(Talent(tCommander)->State, NodeAvailable);
    EXPECT_EQ(Talent(tIronHealth)->State, NodeAvailable);
    EXPECT_EQ(Talent(tEncouragement)->State, NodeLocked);
    EXPECT_EQ(Talent(tMountedCombat)->State, NodeLocked);

    // Owning tCommander opens the two talents that depend on it, while tMountedCombat stays locked
    // because its prerequisite is still not owned.
    hero.BonusSet.Include(tCommander);
    MarkTreeStates(TentState.TalentTree, hero, true);
    EXPECT_EQ(Talent(tCommander)->State, NodeOwned);
    EXPECT_EQ(Talent(tEncouragement)->State, NodeAvailable);
    EXPECT_EQ(Talent(tCohesion)->State, NodeAvailable);
    EXPECT_EQ(Talent(tMountedCombat)->State, NodeLocked);
    // Owned stays owned without a level-up to spend.
    MarkTreeStates(TentState.TalentTree, hero, false);
    EXPECT_EQ(Talent(tCommander)->State, NodeOwned);
    // Availability is worked out anew at each marking, so the talent opened above is locked again.
    EXPECT_EQ(Talent(tEncouragement)->State, NodeLocked);
}

} // namespace
