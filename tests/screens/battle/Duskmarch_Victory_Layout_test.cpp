/*
 * Checks the victory window's layout and input rules as plain calculations, without creating a
 * window. Reward visibility and list width come from one call on gold, trophy count and GUI width.
 * Scrolling goes through an offset the caller owns: the scroll functions change it in place and
 * the placement reads it, so the order of those calls matters. The close key also carries state
 * from one step to the next.
 */
#include <gtest/gtest.h>

#include "screens/battle/hud/Duskmarch_Victory_Layout.h"

TEST(VictoryRewardArea, ByGoldAndTrophies)
{
    const struct {
        int32_t Gold, Trophies, GuiWidth;
        bool Reward, Items, Height;
        int32_t Width;
    } cases[] = {
        {0, 0, 1600, false, false, false, 0},   // nothing won: the area is hidden
        {150, 0, 1600, true, false, false, 0},  // gold only
        {0, 1, 1600, true, true, true, 208},    // one or two trophies: the narrow list
        {0, 2, 1600, true, true, true, 208},
        {10, 5, 1600, true, true, true, 515},   // 5 x 99 + 20
        {10, 30, 1600, true, true, true, 1590}, // capped at the GUI width - 10
    };
    for (const auto& c : cases) {
        const TRewardArea a = VictoryRewardArea(c.Gold, c.Trophies, c.GuiWidth);
        EXPECT_EQ(a.RewardVisible, c.Reward) << c.Gold << "/" << c.Trophies;
        EXPECT_EQ(a.ItemsVisible, c.Items) << c.Gold << "/" << c.Trophies;
        EXPECT_EQ(a.SetListHeight, c.Height) << c.Gold << "/" << c.Trophies;
        EXPECT_EQ(a.ListWidth, c.Width) << c.Gold << "/" << c.Trophies;
    }
}

TEST(VictoryTrophies, FiveTrophiesScrollOnce)
{
    int32_t scroll = 0;
    EXPECT_FALSE(ScrollTrophiesLeft(scroll));
    EXPECT_EQ(scroll, 0);
    // Four trophies fit at once, so five allow offsets 0 to 5 - 4 = 1. The refused second step
    // must leave the offset at 1 for the placements below.
    EXPECT_TRUE(ScrollTrophiesRight(scroll, 5));
    EXPECT_EQ(scroll, 1);
    EXPECT_FALSE(ScrollTrophiesRight(scroll, 5));
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(PlaceTrophy(i, scroll, 100, 200).Shown, i >= 1) << i;
    const TTrophyPlace second = PlaceTrophy(1, scroll, 100, 200);
    EXPECT_EQ(second.X, 110);
    EXPECT_EQ(second.Y, 210);
    // Index 4 at offset 1 takes the fourth place: (4 - 1) * 96 + 100 + 10 = 398.
    EXPECT_EQ(PlaceTrophy(4, scroll, 100, 200).X, 3 * 96 + 110);
    EXPECT_TRUE(ScrollTrophiesLeft(scroll));
    EXPECT_EQ(scroll, 0);
    // Fewer than four trophies never scroll.
    EXPECT_FALSE(ScrollTrophiesRight(scroll, 3));
}

TEST(VictoryTrophies, OutcomeTexts)
{
    EXPECT_EQ(VictoryOutcomeKey(1), "VictoryDraw");
    EXPECT_EQ(VictoryOutcomeKey(2), "VictoryRetreat");
    EXPECT_EQ(VictoryOutcomeKey(3), "VictoryLose");
    EXPECT_EQ(VictoryOutcomeKey(4), "VictorySurrender");
    EXPECT_EQ(VictoryOutcomeKey(0), "");
    EXPECT_EQ(VictoryOutcomeKey(5), "");
}

TEST(BattleMenuCloseKey, PressThenReleaseClosesButNotWithTheConsoleOpen)
{
    TMenuCloseKey key;
    EXPECT_EQ(key.Step(false, false, false), 0);
    EXPECT_EQ(key.Step(false, false, true), 0); // a release without a press
    EXPECT_EQ(key.Step(false, true, false), 1);
    EXPECT_EQ(key.Step(false, true, false), 0); // held
    EXPECT_EQ(key.Step(false, false, true), 2);

    TMenuCloseKey console;
    // With the first argument true the press is not recorded, so the release after it has nothing
    // to complete and returns 0.
    EXPECT_EQ(console.Step(true, true, false), 0);
    EXPECT_EQ(console.Step(true, false, true), 0);
    EXPECT_FALSE(console.Down);
}
