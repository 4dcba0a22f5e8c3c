// Gathering and timing of the actions of a decision.
#include "screens/battle/field/Duskmarch_Battle_Playback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Checks how a battle's actions are grouped per personage, given animation names and laid out in
// time, then the rules for footsteps, death sounds and floating texts. Action makes a zeroed
// action with just the fields a case needs; BuildComplexActions groups such actions, and
// PlanComplexAction turns one group into starts and durations. Plans of different personages meet
// through a shared TStepTable, which the first call fills and a later one reads, so the order of
// those calls matters. The contrast test alone reads an installed file, a font image.
TBattleAction Action(int32_t side, int32_t slot, uint8_t mode, int32_t step = 0, uint8_t subMode = 0)
{
    TBattleAction a{};
    a.Side = side;
    a.Slot = slot;
    a.Mode = mode;
    a.Step = step;
    a.SubMode = subMode;
    return a;
}

TEST(BuildComplexActionsTest, PreModeSplitDeathCutNegativeStepFirst)
{
    TActionList list;
    list.push_back(Action(1, 2, mFight, 1, mMove));
    list.back().Delta.HitsChange = -3;
    list.push_back(Action(2, 5, mDefense, 2));
    list.push_back(Action(2, 5, mDie, 3));
    list.push_back(Action(2, 5, mDefense, 4)); // after the death: dropped
    list.push_back(Action(2, 7, mFightCounter, -2));
    const std::vector<TComplexAction> c = BuildComplexActions(list);
    // Five actions fall into three groups by side and slot: 1/2, 2/5 and 2/7. Swapping the last
    // with the first, rather than sorting, gives 7, 5, 2.
    ASSERT_EQ(c.size(), 3u);
    // The negative step's personage plays first, its step made positive.
    EXPECT_EQ(c[0].Side, 2);
    EXPECT_EQ(c[0].Slot, 7);
    EXPECT_EQ(c[0].Actions[0].Action.Step, 2);
    // It swapped places with the first.
    EXPECT_EQ(c[2].Slot, 2);
    const auto& actor = c[2].Actions;
    // One action with a sub mode becomes two. The pre-action comes first and takes the hit change,
    // so the loss is not counted twice; the main action moves from step 1 to step 2 and its sub
    // mode is cleared.
    ASSERT_EQ(actor.size(), 2u);
    EXPECT_EQ(actor[0].Action.Mode, mMove);
    EXPECT_EQ(actor[0].PreAction, 1);
    EXPECT_EQ(actor[0].Action.Delta.HitsChange, -3);
    EXPECT_EQ(actor[1].Action.Mode, mFight);
    EXPECT_EQ(actor[1].PreAction, 0);
    EXPECT_EQ(actor[1].Action.Delta.HitsChange, 0);
    EXPECT_EQ(actor[1].Action.Step, 2);
    EXPECT_EQ(actor[1].Action.SubMode, 0);
    ASSERT_EQ(c[1].Actions.size(), 2u);
    EXPECT_EQ(c[1].Actions[1].Action.Mode, mDie);
}

TEST(BuildComplexActionsTest, APreModeOnANegativeStep)
{
    TActionList list{Action(1, 1, mFight, -3, mMove)};
    const auto c = BuildComplexActions(list);
    ASSERT_EQ(c[0].Actions.size(), 2u);
    EXPECT_EQ(c[0].Actions[0].Action.Step, 3);
    EXPECT_EQ(c[0].Actions[1].Action.Step, 4); // |step| + 1
}

TEST(AnimationNameTest, AllModesFarOnAndOff)
{
    for (int far = 0; far <= 1; ++far)
        for (int mode = 0; mode < ActionModeCount; ++mode) {
            TAnimationContext c;
            c.Far = far != 0;
            // Set in both passes, so the death modes must return this name as given, even when Far
            // is false.
            c.DeathName = "death_far";
            const std::string name = GetActionAnimationName(static_cast<uint8_t>(mode), c);
            std::string expected;
            switch (mode) {
            case mMove: case mMoveTo: case mRetreat: expected = "walk"; break;
            case mFight: expected = far ? "attack_far" : "attack"; break;
            case mFightGroup: expected = "attack_multi"; break;
            case mFightLong: expected = "attack_far"; break;
            case mFightCounter: case mFightBack: case mShootSlow: case mShootAimed: case mSpell: case mEnemy:
            case mEnemyInstantly: case mAlly: case mSpellSummon: case mShoot: expected = "attack"; break;
            case mEnemyAll: case mAllyAll: case mQuake: expected = "attack02"; break;
            case mDefense: case mCursed: expected = far ? "wound_far" : "wound"; break;
            case mDie: case mHorseFall: case mHorseDie: case mDieGhost: expected = "death_far"; break;
            case mAction: expected = "idle01"; break;
            case mPotion: expected = "drink"; break;
            case mSummon: expected = "stand"; break;
            case mDieGhostHorse: expected = "runaway"; break;
            // A mode not listed above leaves the expected name empty: it has no animation.
            default: break;
            }
            EXPECT_EQ(name, expected) << ActionModeNames[mode] << " far " << far;
        }
    TAnimationContext c;
    c.Bow = true;
    EXPECT_EQ(GetActionAnimationName(mShoot, c), "attack_double");
    c.DefenceStance = true;
    EXPECT_EQ(GetActionAnimationName(mAction, c), "defend");
}

// Only "death" answers 1200, so a planned duration also tells which animation name the planner
// asked for.
int32_t Length(const std::string& name)
{
    return name == "death" ? 1200 : 900;
}

TEST(PlanComplexActionTest, StepTableAndPreActionOverlap)
{
    // Both plans below must use this one table: the actor's plan writes the step times that the
    // target's plan starts from.
    TStepTable steps;
    const TComplexAction actor = BuildComplexActions({Action(1, 1, mFight, 1, mMove)})[0];
    const auto plan = PlanComplexAction(actor, steps, 10000, TAnimationContext{}, Length);
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[0].Start, 10000);
    EXPECT_EQ(plan[0].Duration, WalkDuration);
    // The main action starts a third of the walk after the walk's start.
    EXPECT_EQ(plan[1].Start, 10000 + WalkDuration / 3);
    // The reference stays at the walk's start although the action itself begins a third of the
    // walk later.
    EXPECT_EQ(plan[1].Reference, 10000);
    EXPECT_EQ(plan[1].Duration, 900);
    EXPECT_EQ(steps.Start[1], 10000);
    // Step 2 is entered at the walk's full end, not at the overlapped start of the main action, so
    // those who react on step 2 begin later than the blow does.
    EXPECT_EQ(steps.Start[2], 10000 + WalkDuration);
    // Another personage on step 2 starts at the table's time.
    TComplexAction target;
    target.Actions.push_back(TComplexElement{Action(2, 1, mDefense, 2), 0, 0});
    target.Actions.push_back(TComplexElement{Action(2, 1, mDie, 3), 0, 0});
    const auto second = PlanComplexAction(target, steps, 10000, TAnimationContext{}, Length);
    EXPECT_EQ(second[0].Start, 10000 + WalkDuration);
    // The death waits for the 900 of the wound before it to run out.
    EXPECT_EQ(second[1].Start, second[0].Start + 900);
    EXPECT_EQ(second[1].Duration, 1200);
}

TEST(PlanComplexActionTest, HorseFallLastsUntilTheRiderStands)
{
    TStepTable steps;
    TComplexAction c;
    c.Actions.push_back(TComplexElement{Action(1, 1, mHorseFall), 0, 0});
    const auto plan = PlanComplexAction(c, steps, 5000, TAnimationContext{}, Length);
    // 1200 is Length's answer for "death"; Length never gives 2300 or 700, so the planner adds
    // those itself, 4200 in all.
    EXPECT_EQ(plan[0].Duration, 1200 + 2300 + 700);
}

TEST(FootstepTest, OneTwoThreeCells)
{
    const auto three = FootstepTimes(3);
    // Multiples of 466.667, rounded: 2 x 466.667 = 933.33 gives 933, and 4 x 466.667 = 1866.67
    // gives 1867. A sixth step would fall at 2800, past 3 x 933 = 2799, so there are five.
    const int32_t times[] = {467, 933, 1400, 1867, 2333};
    ASSERT_EQ(three.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(three[i].Time, times[i]);
        EXPECT_EQ(three[i].Foley, i % 2 == 0 ? 1 : 0);
        EXPECT_EQ(three[i].Second, i % 2 == 0 ? 1 : 0);
    }
    // The second step, at 933.33, already lies past the 933 of a single cell.
    EXPECT_EQ(FootstepTimes(1).size(), 1u);
    // 2 x 933 = 1866 < 1866.668 (four steps in 32-bit floats): three steps.
    EXPECT_EQ(FootstepTimes(2).size(), 3u);
    EXPECT_TRUE(FootstepTimes(0).empty());
}

TEST(DeathSoundTest, Delays)
{
    // With the flag set the sword gives 70 and the passed delay of 12 is ignored; with it clear,
    // the 12 comes back.
    EXPECT_EQ(DeathDropFrames(bSword, true, 12), 70);
    EXPECT_EQ(DeathDropFrames(bSword, false, 12), 12);
    EXPECT_EQ(DeathDropFrames(bPike, false, 0), 36);
    EXPECT_EQ(DeathDropFrames(bHand, false, 0), 0); // unnamed: own delay, else 0
    EXPECT_EQ(BodyFallFrames(bArbalet, false, false, 0), 73);
    EXPECT_EQ(BodyFallFrames(bSword, true, false, 0), 58);
    // The third argument alone moves this weapon from 55 to 56; for bBook below it makes the
    // passed delay count instead of 52.
    EXPECT_EQ(BodyFallFrames(bStaff + 2, false, true, 0), 56);
    EXPECT_EQ(BodyFallFrames(bStaff + 2, false, false, 0), 55);
    EXPECT_EQ(BodyFallFrames(bBook, false, false, 0), 52);
    EXPECT_EQ(BodyFallFrames(bBook, false, true, 9), 9);
    EXPECT_EQ(BodyFallFrames(bCrowbillDagger, false, false, 0), 0);
}

// The floating figures read over the arena's grass, sand and stone, whose
// light greens and yellows give an orange loss next to no contrast: the
// font they are printed in (the font slots' stroked 23-pixel face) edges
// every glyph with a dark rim that each floating colour stands out from by
// the contrast running text wants, at a height a player reads.
TEST(FloatingTextTest, FiguresStandOutFromTheirRimAtAReadableSize)
{
    // The image below is opened by its file name, not through the slot, so this check is what ties
    // the two: a change of slot needs a change of path too.
    ASSERT_EQ(FloatingTextFontSlot, 31) << "the stroked face's slot";
    std::ifstream in(std::string(DUSKMARCH_INSTALL) + "/Interface/Common/Fonts/Candara_23px_stroke.tga",
                     std::ios::binary);
    const std::string tga((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened reads as an empty string and stops here, before the 18-byte TGA
    // header is indexed.
    ASSERT_GE(tga.size(), 18u);
    ASSERT_EQ(static_cast<uint8_t>(tga[16]), 32);
    // Sizes are stored low byte first. The casts come before the shift because a plain char may be
    // signed, and a byte of 0x80 or more would turn negative.
    const int width = static_cast<uint8_t>(tga[12]) | static_cast<uint8_t>(tga[13]) << 8;
    const int height = static_cast<uint8_t>(tga[14]) | static_cast<uint8_t>(tga[15]) << 8;
    // The loop below takes four bytes per pixel straight after the header, so the image must be
    // uncompressed, with no id field or colour map.
    ASSERT_GE(tga.size(), 18u + static_cast<size_t>(width) * height * 4);
    EXPECT_GE(height, 20) << "the band of the glyphs";
    // The glyphs' grey where they are opaque: white inside, the rim dark.
    int inside = 0, rim = 255;
    for (size_t at = 18; at + 4 <= 18 + static_cast<size_t>(width) * height * 4; at += 4) {
        const int grey = static_cast<uint8_t>(tga[at + 1]), alpha = static_cast<uint8_t>(tga[at + 3]);
        // Half-transparent edge pixels are left out, as their grey belongs to neither the fill nor
        // the rim.
        if (alpha >= 230) {
            inside = std::max(inside, grey);
            rim = std::min(rim, grey);
        }
    }
    const auto luminance = [](double channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // The font's grey scales the text colour before the luminance is taken, so a grey of 0 is
    // black under any colour. The colour's alpha byte is ignored.
    const auto relative = [&](uint32_t argb, int grey) {
        const double k = grey / 255.0;
        return 0.2126 * luminance(((argb >> 16) & 0xFF) * k) + 0.7152 * luminance(((argb >> 8) & 0xFF) * k) +
               0.0722 * luminance((argb & 0xFF) * k);
    };
    struct Row {
        const char* What;
        bool HasNumber;
        int32_t Number;
    };
    for (const Row& row : {Row{"a loss", true, -4}, Row{"a gain", true, 4}, Row{"a name", false, 0}}) {
        TFloatingLine line;
        line.HasNumber = row.HasNumber;
        line.Number = row.Number;
        const uint32_t colour = FloatingTextColor(line);
        const double ink = relative(colour, inside), edge = relative(colour, rim);
        // Larger over smaller, so it does not matter which is lighter. With a fill of 255 and a
        // rim of 0, the loss colour 0xFFFF4000 has a luminance near 0.249, giving 0.299 / 0.05,
        // about 6.
        EXPECT_GE((std::max(ink, edge) + 0.05) / (std::min(ink, edge) + 0.05), 4.5) << row.What;
    }
}

TEST(FloatingTextTest, HeightsColoursAndLines)
{
    // A size of 0 gives 1.8 x 1 + 0.2, so the text does not sink to 0.2; 150 is read as a
    // percentage below.
    EXPECT_FLOAT_EQ(FloatingTextHeight(false, 0), 2.0f);
    EXPECT_FLOAT_EQ(FloatingTextHeight(true, 100), 2.9f);
    EXPECT_FLOAT_EQ(FloatingTextHeight(false, 150), 1.8f * 1.5f + 0.2f);
    TFloatingLine line;
    EXPECT_EQ(FloatingTextColor(line), 0xFFFFFFFFu);
    line.HasNumber = true;
    line.Number = -5;
    EXPECT_EQ(FloatingTextColor(line), 0xFFFF4000u);
    line.Number = 5;
    EXPECT_EQ(FloatingTextColor(line), 0xFF40FF40u);

    TPersonageDelta d{};
    // The stored value, not the index, names the spell: 4 at index 1 gives "spell4".
    d.AddedEffects[1] = 4;
    d.EffectChange[2] = 9;
    d.GainedBonuses.Include(20); // not shown: a spell line stands first
    d.HitsChange = -7;
    const auto lines = FloatingTextLines(
        d, [](int32_t s) { return "spell" + std::to_string(s); }, [](int32_t b) { return "bonus" + std::to_string(b); },
        nullptr, "Lost", "Gained");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].Text, "spell4");
    EXPECT_EQ(lines[1].Text, "spell9");
    EXPECT_EQ(lines[2].Text, "Lost -7");
    // Cleared so that no spell line is left, since one would keep the bonuses from being shown.
    d = TPersonageDelta{};
    d.GainedBonuses.Include(20);
    d.MarkedBonuses.Include(21);
    d.MarkedBonuses.Include(22);
    // The filter turns down 22, leaving two of the three bonuses. The spell namer may be null here
    // because the delta holds no effects.
    const auto bonuses = FloatingTextLines(
        d, nullptr, [](int32_t b) { return "bonus" + std::to_string(b); }, [](int32_t b) { return b != 22; }, "L",
        "G");
    ASSERT_EQ(bonuses.size(), 2u);
    EXPECT_EQ(bonuses[1].Text, "bonus21");
    EXPECT_EQ(FloatingTextTime(1000, 2), 2100);
}

} // namespace
