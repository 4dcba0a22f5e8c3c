// The camp's rules apart from its window: the backdrop bands, the camera on
// a standing or mounted model, the lance test and what the equipment cells
// show.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>
#include <vector>

#include "model/tables/BonusType.h"
#include "model/world/World_Tables.h"
#include "scenes/arena/Arena_SceneFile.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/kit/Duskmarch_Inventory.h"
#include "screens/party/Duskmarch_Building.h"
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

// The texels of the blur target that the bands read: each band's with two
// of room, in rectangles that do not overlap, at both screen sizes; the inner
// area less that room is left to the camp's window.
TEST(TentBackdrop, TexelsTheBandsRead)
{
    const struct {
        float GuiWidth, GuiHeight;
        int32_t ScreenWidth, ScreenHeight;
    } sizes[] = {{1600, 1200, 1600, 1200}, {1500, 1200, 1280, 1024}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.ScreenWidth);
        // The target is screen width square.
        const int32_t side = size.ScreenWidth;
        const auto bands = TentBackdropBands(size.GuiWidth, size.GuiHeight, static_cast<float>(size.ScreenWidth),
                                             static_cast<float>(size.ScreenHeight));
        const std::vector<TRect> texels = TentBackdropTexels(bands, side, side);
        std::vector<uint8_t> held(static_cast<size_t>(side) * side, 0);
        for (const TRect& r : texels) {
            ASSERT_TRUE(r.Left >= 0 && r.Top >= 0 && r.Right <= side && r.Bottom <= side);
            for (int32_t y = r.Top; y < r.Bottom; y++)
                for (int32_t x = r.Left; x < r.Right; x++)
                    ASSERT_EQ(held[static_cast<size_t>(y) * side + x]++, 0) << x << "," << y;
        }
        const float sx = static_cast<float>(side) / size.GuiWidth;
        const float sy = static_cast<float>(size.ScreenHeight) / size.GuiHeight;
        for (const TBackdropQuad& q : bands) {
            const int32_t left = std::max(0, static_cast<int32_t>(q.X * sx) - 2);
            const int32_t top = std::max(0, static_cast<int32_t>(q.Y * sy) - 2);
            const int32_t right = std::min(side, static_cast<int32_t>((q.X + q.Width) * sx) + 2);
            const int32_t bottom = std::min(side, static_cast<int32_t>((q.Y + q.Height) * sy) + 2);
            for (int32_t y = top; y < bottom; y++)
                for (int32_t x = left; x < right; x++)
                    ASSERT_EQ(held[static_cast<size_t>(y) * side + x], 1) << x << "," << y;
        }
        const float a = (size.GuiWidth - TentInnerWidth) / 2, b = (size.GuiHeight - TentInnerHeight) / 2;
        int64_t open = 0;
        for (int32_t y = static_cast<int32_t>(b * sy) + 4; y < static_cast<int32_t>((b + TentInnerHeight) * sy) - 4; y++)
            for (int32_t x = static_cast<int32_t>(a * sx) + 4; x < static_cast<int32_t>((a + TentInnerWidth) * sx) - 4;
                 x++) {
                ASSERT_EQ(held[static_cast<size_t>(y) * side + x], 0) << x << "," << y;
                open++;
            }
        EXPECT_GT(open, int64_t{side} * size.ScreenHeight / 2);
    }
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
        int32_t Gold, Balance, Castles, Count, Limit, Mercenaries, Others;
        const char16_t* Texts[5];
    };
    // The personages against the army's support limit, not its 15 slots.
    const TRow rows[] = {
        {1234, 35, 2, 4, 12, 1, 2, {u"1234", u"+35", u"2", u"4/12", u"3"}},
        {0, 0, 0, 1, 5, 0, 0, {u"0", u"+0", u"0", u"1/5", u"0"}},
        {-50, -120, 0, 15, 15, 0, 3, {u"-50", u"-120", u"0", u"15/15", u"3"}},
        {10, 0, 1, 7, 6, 0, 0, {u"10", u"+0", u"1", u"7/6", u"0"}},
    };
    for (const TRow& row : rows) {
        TGameArmy army{};
        army.Gold = row.Gold;
        army.DailyBalance = row.Balance;
        army.StrongholdCount = row.Castles;
        army.PersonageCount = static_cast<uint8_t>(row.Count);
        army.SupportLimit = row.Limit;
        army.MercenaryCount = row.Mercenaries;
        army.OtherHireCount = row.Others;
        const TTentResourceTexts texts = TentResourceTexts(army);
        const std::u16string got[5] = {texts.Gold, texts.Income, texts.Castles, texts.Units, texts.Followers};
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(got[i], std::u16string(row.Texts[i])) << "gold " << row.Gold << " field " << i;
    }
}

// The 18 cells of a personage whose unit type gives it a sword (101), a
// shield (102), a helmet (103) and armour (104). The small cells 15..18 show
// those defaults whatever is worn; the big cells of the hands, the helmet
// and the armour only an item that is not the default of their own slot;
// the others their slot, cell 11 nothing, cells 12..14 only for a unit that
// may ride. Cells are numbered from 1 as on the character panel.
TEST(TentEquipmentCells, DefaultsOnlyInTheSmallCells)
{
    using TSlots = std::initializer_list<std::pair<int32_t, int32_t>>;
    struct TRow {
        const char* Name;
        bool Rides;
        bool NoDefaults;
        TSlots Worn;  // equipment slot, item, over the defaults worn
        TSlots Cells; // cell, item: every other big cell is empty
    };
    const TSlots defaults = {{15, 102}, {16, 101}, {17, 103}, {18, 104}};
    const TRow rows[] = {
        {"wears its defaults", true, false, {}, {}},
        {"wears its defaults, on foot", false, false, {}, {}},
        {"a new sword", true, false, {{1, 201}}, {{6, 201}}},
        {"a new shield", true, false, {{2, 202}}, {{5, 202}}},
        {"a new helmet", true, false, {{3, 203}}, {{7, 203}}},
        {"new armour", true, false, {{4, 204}}, {{8, 204}}},
        {"all four new",
         false,
         false,
         {{1, 201}, {2, 202}, {3, 203}, {4, 204}},
         {{5, 202}, {6, 201}, {7, 203}, {8, 204}}},
        {"the right hand empty", true, false, {{1, 0}}, {}},
        {"the default sword in the left hand", true, false, {{2, 101}}, {{5, 101}}},
        {"talismans and belts",
         false,
         false,
         {{5, 205}, {6, 206}, {7, 207}, {8, 208}, {9, 209}, {10, 210}, {11, 211}},
         {{1, 205}, {2, 206}, {3, 207}, {4, 208}, {9, 209}, {10, 210}}},
        {"a rider's gear", true, false, {{12, 212}, {13, 213}, {14, 214}}, {{12, 212}, {13, 213}, {14, 214}}},
        {"the same gear on a unit that cannot ride", false, false, {{12, 212}, {13, 213}, {14, 214}}, {}},
        {"no defaults, a sword", true, true, {{1, 201}}, {{6, 201}}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TPersonage p{};
        p.Horse = row.Rides ? 1 : 0;
        if (!row.NoDefaults)
            for (int32_t slot = 1; slot <= 4; slot++)
                p.DefaultItems[slot] = p.Equipment[slot] = 100 + slot;
        for (const auto& [slot, item] : row.Worn)
            p.Equipment[slot] = item;
        std::array<int32_t, 19> expected{};
        if (!row.NoDefaults)
            for (const auto& [cell, item] : defaults)
                expected[static_cast<size_t>(cell)] = item;
        for (const auto& [cell, item] : row.Cells)
            expected[static_cast<size_t>(cell)] = item;
        // Whatever the cells showed before is gone.
        TInventoryCell cells[EquipmentCellCount];
        for (TInventoryCell& cell : cells)
            cell.SetItem(999);
        FillEquipmentCells(cells, p);
        for (int32_t cell = 1; cell <= EquipmentCellCount; cell++)
            EXPECT_EQ(cells[cell - 1].Item, expected[static_cast<size_t>(cell)]) << "cell " << cell;
    }
}

} // namespace
