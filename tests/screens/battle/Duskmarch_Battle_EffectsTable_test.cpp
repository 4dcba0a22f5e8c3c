// The effect descriptions read from a small folder: which sections become
// mesh parts, which the target, which are ignored; the keys' defaults; the
// spells' effect index with the last effect of a name winning; the sound
// library's view of the table.
#include "screens/battle/field/Duskmarch_Battle_EffectsTable_Private.h"

#include <gtest/gtest.h>

#include "model/tables/Global.h"
#include "render/QX9_Render.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/kit/Duskmarch_Base_Sound.h"
#include "tests/support/TestSupport.h"
#include "screens/kit/Duskmarch_SoundState.h"

namespace {

// Saves the global spell entries, spell count and renderer, and puts them back after each test.
// The effect table and the sound library's view of it are not saved but reset to empty and null,
// so no test can count on earlier contents of either.
class BattleEffectsTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KeptCount = SpellCount;
        // Only entries 1 to 3 are kept, under their own one-based index, which is why Kept has
        // four elements. A test that writes SpellTable[4] or above would leak into later tests
        // unless this loop, its twin in TearDown and the array grow together.
        for (int32_t s = 1; s <= 3; ++s)
            Kept[s] = SpellTable[s];
        KeptRender = MainRender;
        // Without a renderer no mesh is created, so the tests check the parsed values alone and
        // expect a part's Mesh to be -1.
        MainRender = nullptr;
    }
    void TearDown() override
    {
        SpellCount = KeptCount;
        for (int32_t s = 1; s <= 3; ++s)
            SpellTable[s] = Kept[s];
        MainRender = KeptRender;
        BattleEffectTable.clear();
        SoundState.BattleEffectSounds = nullptr;
    }
    int32_t KeptCount = 0;
    TSpell Kept[4];
    T3D_Render* KeptRender = nullptr;
};

// Runs the whole load on three small files. The sections of Spark.qxs pass or fail the part rule
// for different reasons, so a change to that rule shows up as a wrong part count.
TEST_F(BattleEffectsTableTest, PartsTargetIgnoredSectionsDefaultsAndSpellIndexes)
{
    TTempFolder folder;
    // The first section is the file's own, skipped even when it looks like a
    // part. A part needs Visible and either both transparency ends or an
    // animation drawn with blending.
    folder.WriteFile("Spark.qxs", "[Effect]\nVisible=Yes\nTransparencyShowTo=5\nTransparencyHideTo=5\n"
                                  "[Timed]\nVisible=Yes\nName=Spark\nTransparencyShowFrom=30\nTransparencyShowTo=100\n"
                                  "TransparencyHideTo=900\nX=0.5\nAlpha=alpha-test\nSides=two sided\n"
                                  "[Blended]\nVisible=Yes\nAnimation=turn\nAlpha=alpha-blend\nAnimationDelay=70\n"
                                  "Scale=50\nColorization_Color=255\n"
                                  "[Hidden]\nVisible=No\nTransparencyShowTo=100\nTransparencyHideTo=900\n"
                                  "[OpaqueAnimated]\nVisible=Yes\nAnimation=turn\nAlpha=alpha-test\n"
                                  "[OneEnd]\nVisible=Yes\nTransparencyShowTo=100\n"
                                  "[Target]\nTags=Spell, TARGET\nTextureShowTo=200\nTextureHideTo=600\n"
                                  "GlowBorder=Yes\nGlowBorderStrength=40\nTextureModification=Scorch\n");
    // No section here qualifies as a part, yet the file must still get a table entry that carries
    // its target values.
    folder.WriteFile("OnlyTarget.qxs", "[Effect]\n[Target]\nTags=target\nBorderHardPercent=35\n");
    folder.WriteFile("Glow.qxs", "[Effect]\n[Part]\nVisible=Yes\nTransparencyShowTo=1\nTransparencyHideTo=2\n");

    SpellCount = 3;
    SpellTable[1].VideoEffect = "spark";
    SpellTable[1].VideoEffectIndex = -1;
    SpellTable[2].VideoEffect = "glow";
    SpellTable[2].VideoEffectIndex = -1;
    SpellTable[3].VideoEffect = "missing";
    // Spell 3 names an effect that has no file, so its index must still read -1 after the load.
    SpellTable[3].VideoEffectIndex = -1;
    LoadBattleEffectsFrom(folder.ProgramPath());

    ASSERT_EQ(BattleEffectTable.size(), 3u);
    // Entries are looked up by name because the test assumes no order for the files of a folder.
    // The stored names are lower case: Spark.qxs is found as "spark".
    int32_t spark = -1, onlyTarget = -1, lastGlow = -1;
    for (size_t i = 0; i < BattleEffectTable.size(); ++i) {
        const std::string& name = BattleEffectTable[i].Name;
        if (name == "spark")
            spark = static_cast<int32_t>(i);
        if (name == "onlytarget")
            onlyTarget = static_cast<int32_t>(i);
        if (name == "glow")
            lastGlow = static_cast<int32_t>(i);
    }
    ASSERT_GE(spark, 0);
    ASSERT_GE(onlyTarget, 0);
    ASSERT_GE(lastGlow, 0);

    const TBattleEffect& e = BattleEffectTable[static_cast<size_t>(spark)];
    // Timed passes on its two ends, 100 and 900, although its alpha is only tested. Blended has no
    // transparency keys and passes because it is animated and blended. Hidden is not visible,
    // OpaqueAnimated does not blend, OneEnd has no TransparencyHideTo. Parts keep the order of the
    // file, so Timed is part 0.
    ASSERT_EQ(e.Parts.size(), 2u) << "Timed and Blended; the rest are not parts";
    const TBattleEffectPart& timed = e.Parts[0];
    EXPECT_EQ(timed.TransparencyShowFrom, 30);
    EXPECT_EQ(timed.TransparencyHideTo, 900);
    EXPECT_FLOAT_EQ(timed.X, 0.5f);
    EXPECT_EQ(timed.Alpha, 1);
    EXPECT_EQ(timed.Sides, 1);
    EXPECT_EQ(timed.Scale, 100) << "a missing scale is whole";
    EXPECT_EQ(timed.Colorization_Color, 0xFFFFFFu) << "a missing colour is white";
    EXPECT_EQ(timed.Mesh, -1) << "no renderer, no mesh";
    const TBattleEffectPart& blended = e.Parts[1];
    EXPECT_EQ(blended.Animation, "turn");
    EXPECT_EQ(blended.AnimationDelay, 70);
    EXPECT_EQ(blended.Scale, 50);
    // The key is read as a decimal number: 255 is 0x0000FF.
    EXPECT_EQ(blended.Colorization_Color, 255u);
    // The target section, whatever the case of its tag.
    EXPECT_EQ(e.TextureShowTo, 200);
    EXPECT_EQ(e.TextureHideTo, 600);
    EXPECT_EQ(e.GlowBorder, 1);
    EXPECT_EQ(e.GlowBorderStrength, 40);
    EXPECT_EQ(e.TargetTexture, -1) << "no such picture";

    const TBattleEffect& t = BattleEffectTable[static_cast<size_t>(onlyTarget)];
    EXPECT_TRUE(t.Parts.empty());
    EXPECT_EQ(t.BorderHardPercent, 35);
    // An effect has no sound after loading; the index arrives later through SetSound.
    EXPECT_EQ(t.Sound, -1);

    EXPECT_EQ(SpellTable[1].VideoEffectIndex, spark);
    EXPECT_EQ(SpellTable[2].VideoEffectIndex, lastGlow);
    EXPECT_EQ(BattleEffectTable[static_cast<size_t>(lastGlow)].Parts.size(), 1u);
    EXPECT_EQ(SpellTable[3].VideoEffectIndex, -1);

    // The sound library sees the table by index.
    ASSERT_NE(SoundState.BattleEffectSounds, nullptr);
    EXPECT_EQ(SoundState.BattleEffectSounds->Count(), 3);
    EXPECT_EQ(SoundState.BattleEffectSounds->Name(spark), "spark");
    // The view writes through to the table and holds no copy, so the new index is visible in the
    // entry itself.
    SoundState.BattleEffectSounds->SetSound(spark, 17);
    EXPECT_EQ(BattleEffectTable[static_cast<size_t>(spark)].Sound, 17);
    SoundState.BattleEffectSounds->SetSound(9, 1); // out of range: nothing
    EXPECT_EQ(SoundState.BattleEffectSounds->Name(-1), "");
}

// Two effects of one name: a spell takes the last; a spell without an effect
// name keeps what it had.
TEST_F(BattleEffectsTableTest, TheLastEffectOfANameWins)
{
    // The table is filled by hand to test the lookup without files. With "glow" at 0 and 2, a
    // search that stopped at the first match would give 0 instead of 2.
    BattleEffectTable.assign(3, TBattleEffect{});
    BattleEffectTable[0].Name = "glow";
    BattleEffectTable[1].Name = "spark";
    BattleEffectTable[2].Name = "glow";
    SpellCount = 2;
    SpellTable[1].VideoEffect = "glow";
    SpellTable[1].VideoEffectIndex = -1;
    SpellTable[2].VideoEffect.clear();
    SpellTable[2].VideoEffectIndex = -1;
    ApplySpellEffectIndexes();
    EXPECT_EQ(SpellTable[1].VideoEffectIndex, 2);
    EXPECT_EQ(SpellTable[2].VideoEffectIndex, -1);
}

TEST_F(BattleEffectsTableTest, NoFolderGivesAnEmptyTableAndSpellsKeepNoEffect)
{
    TTempFolder folder;
    SpellCount = 1;
    SpellTable[1].VideoEffect = "spark";
    SpellTable[1].VideoEffectIndex = -1;
    // Two leftover entries, which the load must drop even when it finds nothing to read.
    BattleEffectTable.resize(2);
    LoadBattleEffectsFrom(folder.ProgramPath() + "Effects\\");
    EXPECT_TRUE(BattleEffectTable.empty());
    EXPECT_EQ(SpellTable[1].VideoEffectIndex, -1);
}

} // namespace
