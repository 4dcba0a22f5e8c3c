// The HUD over a running fixture battle: the markers from the action map in
// the player's turn and from the timeline otherwise, the highlight, the
// queue's entries, the panels and the action bar of a personage.
#include <gtest/gtest.h>

#include <algorithm>

#include "battle/Battle.h"
#include "battle/rules/Battle_Rules.h"
#include "screens/battle/Duskmarch_BattleTurnDriverState.h"
#include "screens/battle/hud/Duskmarch_BattleHudState.h"
#include "screens/kit/panels/Duskmarch_PersIcon.h"
#include "tests/screens/battle/BattleHudTestSupport.h"

namespace {

// The first living personage of a side, from slot `from` on.
int32_t LivingSlot(const TBattle& b, int32_t side, int32_t from = 1)
{
    for (int32_t n = from; n <= b.Sides[side].PersonageCount; ++n)
        if (b.Personage(side, n).Hits > 0)
            return n;
    // Slots count from 1, so 0 can stand for nobody found. A `from` past the side's last slot
    // gives 0 as well.
    return 0;
}

// The HUD's state, read from the battle and the controls: the smallest screen.
class BattleHudStateTest : public BattleHudTest {
protected:
    BattleHudStateTest() : BattleHudTest(SmallScreen) {}
};

TEST(BattleMarkers, KindAndTextureByMode)
{
    struct Row {
        uint8_t mode;
        uint8_t kind;
    };
    // A mode here says what a personage is doing or undergoing, not what the player could do to
    // it. So mFight and mAlly give the active marker, while in the next test the same bytes in the
    // action map give the enemy's and the ally's target markers. The two readings must stay apart.
    const Row rows[] = {{mFight, MarkerActive},         {mShootSlow, MarkerActive},   {mAlly, MarkerActive},
                        {mDefense, MarkerEnemyTarget},  {mCursed, MarkerEnemyTarget}, {mDie, MarkerEnemyTarget},
                        {mBlessed, MarkerFriendTarget}, {mMove, MarkerNone},          {mWait, MarkerNone}};
    for (const Row& r : rows)
        EXPECT_EQ(MarkerKindForMode(r.mode), r.kind) << ActionModeNames[r.mode];
    EXPECT_EQ(MarkerTextureName(MarkerEnemyTarget, true), "Selections\\Enemy_Aimed");
    EXPECT_EQ(MarkerTextureName(MarkerEnemyTarget, false), "Selections\\Enemy_can_be_Aimed");
    EXPECT_EQ(MarkerTextureName(MarkerActive, false), "Selections\\Unit_Active");
    EXPECT_EQ(MarkerTextureName(MarkerFriendTarget, false), "Selections\\Friend_can_be_Aimed");
    // A personage without a marker gets no texture, even with the aimed look asked for.
    EXPECT_EQ(MarkerTextureName(MarkerNone, true), "");
}

TEST_F(BattleHudStateTest, MarkersInThePlayersTurnFollowTheActionMap)
{
    ASSERT_TRUE(StartWithTables());
    Prepare("melee.ini", 1);
    ASSERT_TRUE(RunToPlayersTurn());
    TBattle& b = *CurrentBattle;
    // Read only after the run to the player's turn, when the selected slot is the personage whose
    // order is awaited.
    const int32_t actor = BattleTurnDriverState.Turn.SelectedSlot;

    // A fixture action map: one enemy to strike, one to shoot, an ally to
    // bless, a move mark on an enemy (no marker) and an empty cell.
    const int32_t e1 = LivingSlot(b, 2), e2 = LivingSlot(b, 2, e1 + 1), e3 = LivingSlot(b, 2, e2 + 1);
    int32_t ally = LivingSlot(b, 1);
    // The actor has a marker of its own, so the ally must be somebody else. With the actor in slot
    // 1 the search goes on from slot 2.
    if (ally == actor)
        ally = LivingSlot(b, 1, actor + 1);
    ASSERT_GT(e3, 0);
    ASSERT_GT(ally, 0);
    // The running battle has filled this map for its own actor. Emptied first, it holds just the
    // four marks written below, and the expected rows don't depend on the fixture's positions.
    b.TargetMap.fill(0);
    WriteCellMapByte(b.TargetMap, b.PersonageCell(2, e1), mFight);
    WriteCellMapByte(b.TargetMap, b.PersonageCell(2, e2), mShoot);
    WriteCellMapByte(b.TargetMap, b.PersonageCell(2, e3), mPoint);
    WriteCellMapByte(b.TargetMap, b.PersonageCell(1, ally), mAlly);
    BattleHudState.PersonageMarkers[2][e3].Kind = MarkerEnemyTarget; // left over: cleared
    BattleHudState.PersonageMarkers[2][e3].Shown = 1;
    RefreshPersonageMarkers();

    struct Row {
        int32_t side, slot;
        uint8_t kind;
        uint8_t tileFlag;
    };
    // The actor's row has no mark in the map: its active marker comes from the selection, and it
    // brings no tile highlight. Enemies to aim at light their queue tiles with flag B, allies with
    // flag A, so tile and field marker must change together.
    const Row rows[] = {{2, e1, MarkerEnemyTarget, IconBattleHighlightB},
                        {2, e2, MarkerEnemyTarget, IconBattleHighlightB},
                        {2, e3, MarkerNone, 0},
                        {1, ally, MarkerFriendTarget, IconBattleHighlightA},
                        {1, actor, MarkerActive, 0}};
    for (const Row& r : rows) {
        const TFieldMarker& m = BattleHudState.PersonageMarkers[r.side][r.slot];
        EXPECT_EQ(m.Kind, r.kind) << r.side << "/" << r.slot;
        EXPECT_EQ(m.Shown, r.kind != MarkerNone ? 1 : 0) << r.side << "/" << r.slot;
        // The mask keeps the tile's other flags, such as IconSelected, out of the comparison.
        EXPECT_EQ(BattleHudState.QueueTileFlags[r.side][r.slot] & (IconBattleHighlightA | IconBattleHighlightB),
                  r.tileFlag)
            << r.side << "/" << r.slot;
        if (r.kind != MarkerNone) {
            EXPECT_EQ(m.Until, MarkerForever);
            EXPECT_EQ(m.Aimed, 1); // without end: the aimed look
        }
    }
    EXPECT_TRUE(AnimateMarkers());
}

TEST_F(BattleHudStateTest, MarkersOutsideThePlayersTurnFollowTheRunningEvents)
{
    ASSERT_TRUE(StartWithTables());
    Prepare("melee.ini", 1);
    TBattle& b = *CurrentBattle;
    // The state is set by hand and no frame runs, so the refresh reads the events written below
    // and nothing of the battle's own timeline.
    BattleTurnDriverState.Turn.State = TBattleTurnState::Perform;
    // The events' last field is compared with this time: 100500 and 100200 still lie ahead, while
    // 99999 has passed by one millisecond and leaves no marker.
    Clock = 100000;
    // Events count from 1 like the slots, so a count of 3 covers entries 1 to 3.
    b.EventCount = 3;
    b.Events[1] = TTimelineEvent{2, 1, mDefense, 0, 99000, 100500}; // still running
    b.Events[2] = TTimelineEvent{1, 2, mFight, 0, 99000, 99999};    // over
    b.Events[3] = TTimelineEvent{1, 3, mBlessed, 0, 99000, 100200};
    BattleHudState.PersonageMarkers[1][4].Kind = MarkerActive; // a marker of the last turn: cleared
    BattleHudState.PersonageMarkers[1][4].Shown = 1;
    RefreshPersonageMarkers();
    EXPECT_EQ(BattleHudState.PersonageMarkers[2][1].Kind, MarkerEnemyTarget);
    EXPECT_EQ(BattleHudState.PersonageMarkers[2][1].Until, 100500);
    EXPECT_EQ(BattleHudState.PersonageMarkers[2][1].Aimed, 0); // with an end: the aimable look
    EXPECT_EQ(BattleHudState.PersonageMarkers[1][2].Kind, MarkerNone);
    EXPECT_EQ(BattleHudState.PersonageMarkers[1][3].Kind, MarkerFriendTarget);
    EXPECT_EQ(BattleHudState.PersonageMarkers[1][4].Shown, 0);

    // With no events left the refresh takes away the markers of the pass before, and the animation
    // reports that nothing is left to animate.
    b.EventCount = 0;
    RefreshPersonageMarkers();
    EXPECT_FALSE(AnimateMarkers());
}

TEST_F(BattleHudStateTest, HighlightMovesTheSelectedFlagAndTheAimedLook)
{
    ASSERT_TRUE(StartWithTables());
    Prepare("melee.ini", 1);
    // Both markers get an end on purpose: one without end has the aimed look already, and the
    // highlight's effect on it could not be seen.
    MarkPersonage(mDefense, 2, 1, 70000);
    MarkPersonage(mDefense, 2, 2, 70000);
    SetHighlightedPersonage(2, 1);
    EXPECT_EQ(BattleHudState.QueueTileFlags[2][1] & IconSelected, IconSelected);
    EXPECT_EQ(BattleHudState.PersonageMarkers[2][1].Aimed, 1);
    SetHighlightedPersonage(2, 2);
    EXPECT_EQ(BattleHudState.QueueTileFlags[2][1] & IconSelected, 0);
    EXPECT_EQ(BattleHudState.PersonageMarkers[2][1].Aimed, 0);
    // Losing the highlight takes away only the aimed look; the marker itself stays until its end.
    EXPECT_EQ(BattleHudState.PersonageMarkers[2][1].Shown, 1);
    EXPECT_EQ(BattleHudState.QueueTileFlags[2][2] & IconSelected, IconSelected);
    SetHighlightedPersonage(7, 40); // a stray value clears it
    EXPECT_EQ(BattleHudState.HighlightedPersonage.Side, 0);
    EXPECT_EQ(BattleHudState.QueueTileFlags[2][2] & IconSelected, 0);
}

TEST_F(BattleHudStateTest, QueueKeysOrderAndTheDead)
{
    ASSERT_TRUE(StartWithTables());
    Prepare("melee.ini", 1);
    TBattle& b = *CurrentBattle;
    RefreshInitiativeQueue();
    // The dead keep their place in the queue, so its length is the full count of both sides and
    // stays the same after a death.
    const size_t count = static_cast<size_t>(b.Sides[1].PersonageCount + b.Sides[2].PersonageCount);
    ASSERT_EQ(BattleHudState.InitiativeQueue.size(), count);
    // Highest key first; equal keys may stand side by side.
    for (size_t i = 1; i < BattleHudState.InitiativeQueue.size(); ++i)
        EXPECT_GE(BattleHudState.InitiativeQueue[i - 1].Key, BattleHudState.InitiativeQueue[i].Key);
    for (size_t i = 0; i < BattleHudState.InitiativeQueue.size(); ++i) {
        EXPECT_EQ(BattleHudState.InitiativeQueue[i].TargetY, QueueTargetY(static_cast<int32_t>(i)));
        EXPECT_EQ(BattleHudState.InitiativeQueue[i].Key,
                  b.GetTurnPriority(BattleHudState.InitiativeQueue[i].Side,
                                    BattleHudState.InitiativeQueue[i].Slot)); // new: plain priority
    }

    // The first one dies, the second's turn lies a round ahead.
    const TQueuePlace first = BattleHudState.InitiativeQueue[0], second = BattleHudState.InitiativeQueue[1];
    // Both places were copied, not referenced, because the next refresh reorders the queue and an
    // entry at the same index may then be another personage.
    b.Personage(first.Side, first.Slot).Hits = 0;
    // A turn in a later round costs 100000 of the key, so a priority of 37 becomes -99963 and
    // sorts behind those still to act in this round.
    b.Personage(second.Side, second.Slot).NextTurnRound = b.Round + 1;
    RefreshInitiativeQueue();
    ASSERT_EQ(BattleHudState.InitiativeQueue.size(), count);
    EXPECT_EQ(BattleHudState.InitiativeQueue.back().Side, first.Side);
    EXPECT_EQ(BattleHudState.InitiativeQueue.back().Slot, first.Slot);
    EXPECT_FALSE(BattleHudState.InitiativeQueue.back().Visible);
    // The dead one's key must sort below even a key lowered by a round, or it would not stand last
    // here.
    EXPECT_EQ(BattleHudState.InitiativeQueue.back().Key, QueueDeadKey);
    for (const TQueuePlace& e : BattleHudState.InitiativeQueue) {
        if (e.Side == second.Side && e.Slot == second.Slot) {
            EXPECT_EQ(e.Key, b.GetTurnPriority(second.Side, second.Slot) - 100000);
        }
    }

    // A battle that is over keeps its queue as it stands.
    b.Over = 1;
    // In a running battle this death would hide the entry at the next refresh. That it stays
    // visible shows the refresh left the queue alone.
    b.Personage(second.Side, second.Slot).Hits = 0;
    RefreshInitiativeQueue();
    for (const TQueuePlace& e : BattleHudState.InitiativeQueue) {
        if (e.Side == second.Side && e.Slot == second.Slot) {
            EXPECT_TRUE(e.Visible);
        }
    }
}

TEST_F(BattleHudStateTest, PanelRepeatWithUnchangedHitsDoesNothing)
{
    ASSERT_TRUE(StartWithTables());
    Prepare("melee.ini", 1);
    TBattle& b = *CurrentBattle;
    // Shown counts how often the panel was really filled anew, which is how the calls below tell a
    // repeat from a fresh showing.
    ShowPersonagePanel(2, 2, 1, false);
    EXPECT_EQ(BattleHudState.PersonagePanels[2].Shown, 1);
    EXPECT_EQ(BattleHudState.PersonagePanels[2].Hits, b.Personage(2, 1).Hits);
    ShowPersonagePanel(2, 2, 1, false);
    EXPECT_EQ(BattleHudState.PersonagePanels[2].Shown, 1);
    ShowPersonagePanel(2, 2, 1, true); // the active personage is shown again
    EXPECT_EQ(BattleHudState.PersonagePanels[2].Shown, 2);
    // The panel keeps the hits it last showed. One hit fewer no longer matches them, so the same
    // personage is shown again without the active flag.
    b.Personage(2, 1).Hits -= 1;
    ShowPersonagePanel(2, 2, 1, false);
    EXPECT_EQ(BattleHudState.PersonagePanels[2].Shown, 3);
    EXPECT_EQ(BattleHudState.PersonagePanels[2].Hits, b.Personage(2, 1).Hits);
    ShowPersonagePanel(2, 0, 3, true); // side 0: nothing
    EXPECT_EQ(BattleHudState.PersonagePanels[2].Slot, 1);
    // Unlike side 0, which leaves the panel as it is, -1 closes it.
    ShowPersonagePanel(2, -1, -1, false);
    EXPECT_FALSE(BattleHudState.PersonagePanels[2].Shows);
    ShowPersonagePanel(2, 2, 40, true); // a stray slot: nothing
    EXPECT_FALSE(BattleHudState.PersonagePanels[2].Shows);
}

TEST_F(BattleHudStateTest, ActionBarOfTheBattlesPersonages)
{
    ASSERT_TRUE(StartWithTables());
    Prepare("casters.ini", 1);
    TBattle& b = *CurrentBattle;
    // The zeroed decision names no second cell, and so no retreat.
    TBattleDecision d{};

    // The hero mystic carries two potions on its belt and casts.
    TPersonage& mystic = b.Personage(1, 5);
    ASSERT_EQ(mystic.AttackMode, mSpell);
    // The spells are put in places 2, 4 and 7 with gaps between, so that a slot's Value is seen to
    // be the place and not the spell's number: place 2 holds spell 1.
    for (int32_t i = 1; i <= 7; ++i)
        mystic.Spells[i].Spell = 0;
    mystic.Spells[2].Spell = 1;
    mystic.Spells[4].Spell = 2;
    mystic.Spells[7].Spell = 3;
    mystic.SpellHasTargets[2] = 1;
    // A spell without targets keeps its slot in the bar but is disabled.
    mystic.SpellHasTargets[4] = 0;
    mystic.SpellHasTargets[7] = 1;
    mystic.Waited = 1;
    const TActionBarSource src = ActionBarSourceFor(b, d, 1, 5);
    EXPECT_FALSE(src.Enemy);
    EXPECT_TRUE(src.Waited);
    EXPECT_FALSE(src.CanRetreat); // no retreat cell
    // The bar takes at most four belt items: two potions give 2, six would give 4.
    EXPECT_EQ(src.Items.size(), static_cast<size_t>(std::min<int32_t>(mystic.BeltPotionCount, 4)));
    EXPECT_FALSE(src.Items.empty());

    BattleHudState.ActionSlots = FillActionBar(src);
    EXPECT_EQ(BattleHudState.ActionSlots[0].Kind, SlotWait);
    EXPECT_FALSE(BattleHudState.ActionSlots[0].Enabled);
    // The wait slot comes first, then the items, then the spells without their gaps. With two
    // potions the spells stand in slots 3, 4 and 5, and slot 6 is empty.
    const size_t firstSpell = 1 + src.Items.size();
    EXPECT_EQ(BattleHudState.ActionSlots[firstSpell].Kind, SlotSpell);
    EXPECT_EQ(BattleHudState.ActionSlots[firstSpell].Value, 2);
    EXPECT_EQ(BattleHudState.ActionSlots[firstSpell + 1].Value, 4);
    EXPECT_FALSE(BattleHudState.ActionSlots[firstSpell + 1].Enabled);
    EXPECT_EQ(BattleHudState.ActionSlots[firstSpell + 2].Value, 7);
    EXPECT_EQ(BattleHudState.ActionSlots[firstSpell + 3].Kind, SlotEmpty);

    // The selection: the last chosen when enabled, the decision's, the first.
    EXPECT_EQ(InitialSpellSelection(BattleHudState.ActionSlots, 7, 2), static_cast<int32_t>(firstSpell + 2));
    // Place 4 was chosen last but is disabled, so the choice falls to the decision's place 7, two
    // slots after the first spell.
    EXPECT_EQ(InitialSpellSelection(BattleHudState.ActionSlots, 4, 7), static_cast<int32_t>(firstSpell + 2));
    EXPECT_EQ(InitialSpellSelection(BattleHudState.ActionSlots, 0, 0), static_cast<int32_t>(firstSpell));
    // A bar with no spells has nothing to select, which is -1, since 0 is a real slot.
    EXPECT_EQ(InitialSpellSelection(FillActionBar(TActionBarSource{}), 1, 1), -1);

    // A retreat cell, where the rules allow retreating, brings the slot.
    d.SecondCell = THexCell{1, 2};
    EXPECT_EQ(ActionBarSourceFor(b, d, 1, 5).CanRetreat, UseRetreat);
    // The enemy's personage has an empty bar.
    EXPECT_TRUE(ActionBarSourceFor(b, d, 2, 1).Enemy);
}

} // namespace
