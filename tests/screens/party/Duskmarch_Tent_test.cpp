// The camp's rules apart from its window: the backdrop bands, the camera on
// a standing or mounted model, and the lance test.
#include <gtest/gtest.h>

#include "model/tables/BonusType.h"
#include "model/world/World_Tables.h"
#include "scenes/Arena_SceneFile.h"
#include "screens/party/Duskmarch_Tent.h"

namespace {

TEST(TentBackdrop, BandsAt1600x1200)
{
    const auto bands = TentBackdropBands(1600, 1200, 1600, 1200);
    // a = 110, b = 85.
    struct TRow {
        float X, Y, W, H;
    };
    const TRow rows[4] = {{0, 0, 1600, 85}, {0, 85, 110, 1030}, {1490, 85, 110, 1030}, {0, 1115, 1600, 85}};
    for (int i = 0; i < 4; i++) {
        const TBackdropQuad& q = bands[static_cast<size_t>(i)];
        EXPECT_FLOAT_EQ(q.X, rows[i].X) << i;
        EXPECT_FLOAT_EQ(q.Y, rows[i].Y) << i;
        EXPECT_FLOAT_EQ(q.Width, rows[i].W) << i;
        EXPECT_FLOAT_EQ(q.Height, rows[i].H) << i;
        // u = x / W, v = (y / H) * (screen height / screen width).
        EXPECT_FLOAT_EQ(q.U0, rows[i].X / 1600) << i;
        EXPECT_FLOAT_EQ(q.U1, (rows[i].X + rows[i].W) / 1600) << i;
        EXPECT_FLOAT_EQ(q.V0, rows[i].Y / 1200 * 0.75f) << i;
        EXPECT_FLOAT_EQ(q.V1, (rows[i].Y + rows[i].H) / 1200 * 0.75f) << i;
    }
    // Together they cover everything outside the inner area once.
    float area = 0;
    for (const TBackdropQuad& q : bands)
        area += q.Width * q.Height;
    EXPECT_FLOAT_EQ(area, 1600.0f * 1200 - 1380.0f * 1030);
}

TEST(TentCamera, StandingAndMounted)
{
    const TSceneInfo saved = SceneInfo;
    SetTentCamera(false);
    EXPECT_FLOAT_EQ(SceneInfo.Distance, -2.15f);
    EXPECT_FLOAT_EQ(SceneInfo.Target_pos.y, -1.1f);
    EXPECT_FLOAT_EQ(SceneInfo.Angle_X, -0.12f);
    EXPECT_FLOAT_EQ(SceneInfo.Angle_Y, 0.02f);
    SetTentCamera(true);
    EXPECT_FLOAT_EQ(SceneInfo.Distance, -1.05f);
    EXPECT_FLOAT_EQ(SceneInfo.Target_pos.y, -1.5f);
    EXPECT_FLOAT_EQ(SceneInfo.Target_pos.x, 0.022f);
    EXPECT_FLOAT_EQ(SceneInfo.Target_pos.z, 4.278f);
    SceneInfo = saved;
}

TEST(TentLance, WeaponBonusDecides)
{
    const std::vector<TArmyUnits> saved = ArmyUnits;
    ArmyUnits.assign(1, TArmyUnits{});
    ArmyUnits[0][2].UnitType = 5;
    ArmyUnits[0][2].PersBonus[3] = bLance;
    ArmyUnits[0][3].UnitType = 5;
    ArmyUnits[0][3].PersBonus[3] = bSword;
    EXPECT_TRUE(HasLanceEquipped(0, 2));
    EXPECT_FALSE(HasLanceEquipped(0, 3));
    EXPECT_FALSE(HasLanceEquipped(0, 0));
    EXPECT_FALSE(HasLanceEquipped(1, 2));
    EXPECT_FALSE(HasLanceEquipped(-1, 2));
    ArmyUnits = saved;
}

TEST(TentResourceLine, TextsOfTheArmy)
{
    struct TRow {
        int32_t Gold, Balance, Castles, Count, Mercenaries, Others;
        const char16_t* Texts[5];
    };
    const TRow rows[] = {
        {1234, 35, 2, 4, 1, 2, {u"1234", u"+35", u"2", u"4/15", u"3"}},
        {0, 0, 0, 1, 0, 0, {u"0", u"+0", u"0", u"1/15", u"0"}},
        {-50, -120, 0, 15, 0, 3, {u"-50", u"-120", u"0", u"15/15", u"3"}},
    };
    for (const TRow& row : rows) {
        TGameArmy army{};
        army.Gold = row.Gold;
        army.DailyBalance = row.Balance;
        army.StrongholdCount = row.Castles;
        army.PersonageCount = static_cast<uint8_t>(row.Count);
        army.MercenaryCount = row.Mercenaries;
        army.OtherHireCount = row.Others;
        const TTentResourceTexts texts = TentResourceTexts(army);
        const std::u16string got[5] = {texts.Gold, texts.Income, texts.Castles, texts.Units, texts.Followers};
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(got[i], std::u16string(row.Texts[i])) << "gold " << row.Gold << " field " << i;
    }
}

} // namespace
