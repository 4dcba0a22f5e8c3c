#include <gtest/gtest.h>

#include <string>

#include "screens/battle/hud/Duskmarch_BattleHudState.h"
#include "screens/battle/hud/Duskmarch_Battle_Hud_Private.h"

TEST(InitiativeQueue, Keys)
{
    EXPECT_EQ(QueueKey(true, 1234, 3, 3), 1234);
    EXPECT_EQ(QueueKey(true, 1234, 4, 3), 1234 - 100000); // its turn is next round
    EXPECT_EQ(QueueKey(false, 1234, 3, 3), QueueDeadKey);
    EXPECT_GT(QueueKey(true, 0, 2000000, 0), QueueDeadKey); // a wild round stays ahead of the dead
}

namespace {

TQueuePlace QueueEntryOf(int32_t slot, int32_t key)
{
    TQueuePlace e;
    e.Side = 1;
    e.Slot = slot;
    e.Key = key;
    return e;
}

} // namespace

TEST(InitiativeQueue, OrderTargetsAndSlides)
{
    std::vector<TQueuePlace> q = {QueueEntryOf(1, 10), QueueEntryOf(2, 30), QueueEntryOf(3, 20)};
    ArrangeQueue(q, 0);
    ASSERT_EQ(q[0].Slot, 2);
    EXPECT_EQ(q[1].Slot, 3);
    EXPECT_EQ(q[2].Slot, 1);
    EXPECT_EQ(q[0].TargetY, 46);
    EXPECT_EQ(q[1].TargetY, 198);
    EXPECT_EQ(q[2].TargetY, 300);
    for (TQueuePlace& e : q) {
        AnimateQueuePlace(e, 0); // new entries come in from the left
        EXPECT_EQ(e.X, QueueSlideFromX);
        EXPECT_EQ(e.Y, e.TargetY);
        AnimateQueuePlace(e, 10000);
        EXPECT_EQ(e.X, 4);
    }

    // Slot 2 acted: it drops to the end and comes in again from the left;
    // slot 3 moves up from where it stands, halfway after half its time.
    q[0].Key = 5;
    ArrangeQueue(q, 20000);
    ASSERT_EQ(q[2].Slot, 2);
    EXPECT_TRUE(q[2].Sliding);
    ASSERT_EQ(q[0].Slot, 3);
    EXPECT_FALSE(q[0].Sliding);
    EXPECT_EQ(q[0].StartY, 198);
    AnimateQueuePlace(q[0], 20000 + 380); // 152 pixels up: 760 ms
    EXPECT_EQ(q[0].X, 4);
    EXPECT_EQ(q[0].Y, 122);
    AnimateQueuePlace(q[2], 20000);
    EXPECT_EQ(q[2].X, QueueSlideFromX);

    // A dead personage goes last with its icon hidden: it keeps its place.
    q[0].Key = QueueDeadKey;
    q[0].Visible = false;
    q[0].Y = 46;
    ArrangeQueue(q, 30000);
    EXPECT_EQ(q[2].Slot, 3);
    EXPECT_EQ(q[2].TargetY, 46);
}

namespace {

// The bar as letters: w wait, r retreat, a ability, i item, s spell, . empty;
// upper case when disabled.
std::string BarText(const std::array<TActionSlot, ActionSlotCount>& bar)
{
    std::string s;
    for (const TActionSlot& slot : bar) {
        const char c = ".siawr"[slot.Kind <= SlotRetreat ? slot.Kind : 0];
        s += slot.Kind != SlotEmpty && !slot.Enabled ? static_cast<char>(c - 32) : c;
    }
    return s;
}

} // namespace

TEST(ActionBar, FillTable)
{
    TActionBarSource plain;
    TActionBarSource waited;
    waited.Waited = true;
    TActionBarSource retreat;
    retreat.CanRetreat = true;
    TActionBarSource rich;
    rich.Abilities = {{11, false}, {12, true}};
    rich.Items = {3, 4};
    rich.SpellMode = true;
    rich.Spells = {5, 0, 7, 0, 9, 0, 0};
    rich.SpellEnabled = {true, false, false, false, true, false, false};
    TActionBarSource spellsWithoutMode = rich;
    spellsWithoutMode.SpellMode = false;
    TActionBarSource enemy = rich;
    enemy.Enemy = true;
    TActionBarSource crowded;
    crowded.CanRetreat = true;
    for (int32_t i = 0; i < 12; ++i)
        crowded.Abilities.push_back({i, false});
    crowded.Items = {1, 2, 3, 4, 5};
    crowded.SpellMode = true;
    crowded.Spells = {1, 2, 3, 4, 5, 6, 7};
    crowded.SpellEnabled = {true, true, true, true, true, true, true};

    const struct {
        const char* Name;
        const TActionBarSource* Source;
        const char* Bar;
    } cases[] = {
        {"plain", &plain, "w.................."},
        {"waited", &waited, "W.................."},
        {"retreat", &retreat, "wr................."},
        {"three spells", &rich, "waAiisSs..........."},
        {"spells without the spell mode", &spellsWithoutMode, "waAii.............."},
        {"enemy", &enemy, "..................."},
        {"more than 19", &crowded, "wraaaaaaaaaaaaiiiii"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BarText(FillActionBar(*c.Source)), c.Bar) << c.Name;

    const auto bar = FillActionBar(rich);
    EXPECT_EQ(bar[1].Value, 11);
    EXPECT_EQ(bar[5].Value, 1); // spell place 1
    EXPECT_EQ(bar[7].Value, 5);
}

// A long queue at the screen sizes the layouts are written for (the GUI's
// height is 1200 at both, 1050 on a wide screen): the tiles shown end above
// the target's panel at the bottom left, and every tile above it is shown.
TEST(InitiativeQueue, TilesStopAboveTheLowerPanel)
{
    for (const int32_t height : {1200, 1050}) {
        SCOPED_TRACE(height);
        const int32_t panelTop = height - LowerPanelTop;
        int32_t shown = 0;
        for (int32_t i = 0; i < 30; i++) {
            const int32_t y = QueueTargetY(i);
            const bool clear = y + QueueTileHeight < panelTop;
            EXPECT_EQ(QueueTileShown(y, height), clear) << "place " << i << " at " << y;
            shown += QueueTileShown(y, height) ? 1 : 0;
        }
        EXPECT_GE(shown, 8) << "the queue still shows most of a battle's turns";
        // A tile sliding up from below comes into view as it clears the panel.
        EXPECT_FALSE(QueueTileShown(panelTop - QueueTileHeight + 1, height));
        EXPECT_TRUE(QueueTileShown(panelTop - QueueTileHeight - 4, height));
    }
}
