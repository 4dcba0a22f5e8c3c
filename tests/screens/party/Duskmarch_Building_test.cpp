// The building window: the flight's poses and the picture table as rules,
// then the window under the screen harness in a town (flight, trade, a
// close during a drag, Esc) and in a castle (actions, garrison).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <tuple>
#include <numbers>
#include <utility>

#include "model/Support.h"
#include "model/ai/AIMain_Settings.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/tables/BonusType.h"
#include "model/tables/BuildingType.h"
#include "model/tables/Global.h"
#include "model/world/Prices.h"
#include "model/world/World_Tables.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Sprites.h"
#include "screens/front/Duskmarch_Loading.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/kit/Duskmarch_PartyScreen.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Sound.h"
#include "screens/kit/Duskmarch_DragItem.h"
#include "screens/kit/panels/Duskmarch_PersIcon.h"
#include "screens/kit/panels/Duskmarch_PersPanels.h"
#include "screens/map/Duskmarch_Map.h"
#include "screens/party/Duskmarch_Building.h"
#include "screens/party/Duskmarch_BuildingState.h"
#include "tests/screens/ScreenHarness.h"
#include "tests/screens/party/BuildingWindowTest.h"
#include "screens/front/Duskmarch_GameWiring.h"
#include "screens/map/Duskmarch_MapScriptState.h"
#include "screens/map/Duskmarch_MapState.h"
#include "screens/kit/Duskmarch_SoundState.h"

namespace {

// ---------------------------------------------------------------------------
// Rules

TEST(BuildingFlight, YawTurnsTheShortWay)
{
    struct TCase {
        float MapYaw;
        float Angle; // the building record's; its view's yaw is the negation
        float Start;
        float Turn;
    };
    const TCase cases[] = {
        {6.0f, -0.2f, 6.0f - 2 * std::numbers::pi_v<float>, 0.4832f},
        {-7.0f, -0.2f, -7.0f + 2 * std::numbers::pi_v<float>, 0.2f + 0.7168f},
        {0.1f, -6.2f, 0.1f + 2 * std::numbers::pi_v<float>, 6.2f - 0.1f - 2 * std::numbers::pi_v<float>},
        {1.0f, 0.0f, 1.0f, -1.0f},
    };
    for (const TCase& c : cases) {
        TBuildingCameraPose current{20, c.MapYaw, 0.8f, 1, 2, 3};
        const float position[3] = {100, 10, 200};
        TBuildingCameraPose poses[2];
        ComputeBuildingCameraPoses(current, c.Angle, position, poses);
        EXPECT_NEAR(poses[0].Yaw, c.Start, 1e-3f) << c.MapYaw;
        EXPECT_NEAR(poses[1].Yaw - poses[0].Yaw, c.Turn, 1e-3f) << c.MapYaw;
        EXPECT_LE(std::fabs(poses[1].Yaw - poses[0].Yaw), std::numbers::pi_v<float> + 1e-4f);
        EXPECT_EQ(poses[1].Pitch, 34.0f);
        EXPECT_FLOAT_EQ(poses[1].Zoom, 0.4f);
        EXPECT_FLOAT_EQ(poses[1].X, -100.0f);
        EXPECT_FLOAT_EQ(poses[1].Y, -15.0f);
        EXPECT_FLOAT_EQ(poses[1].Z, -200.0f);
    }
    EXPECT_NEAR(NormalizeBuildingYaw(-7.0f), -7.0f + 2 * std::numbers::pi_v<float>, 1e-5f);
    EXPECT_EQ(NormalizeBuildingYaw(NAN), 0.0f);
}

TEST(BuildingFlight, PoseAtAFraction)
{
    const TBuildingCameraPose a{10, -1, 0.2f, 0, 0, 0}, b{30, 1, 0.6f, 10, -20, 40};
    const TBuildingCameraPose mid = InterpolateBuildingPose(a, b, 0.5f);
    EXPECT_FLOAT_EQ(mid.Pitch, 20);
    EXPECT_FLOAT_EQ(mid.Yaw, 0);
    EXPECT_FLOAT_EQ(mid.Zoom, 0.4f);
    EXPECT_FLOAT_EQ(mid.X, 5);
    EXPECT_FLOAT_EQ(mid.Y, -10);
    EXPECT_FLOAT_EQ(mid.Z, 20);
    EXPECT_EQ(InterpolateBuildingPose(a, b, -0.1f).Pitch, 10);
    EXPECT_EQ(InterpolateBuildingPose(a, b, 1.5f).Pitch, 30);
}

TEST(BuildingPicture, DayNightAndTable)
{

    struct TCase {
        TBuildingType Type;
        int32_t Model;
        int32_t Variant;
        bool Day;
        const char* Name;
        uint8_t SubKind;
        uint8_t Tag;
    };
    const TCase cases[] = {
        {TBuildingType::Town, 1, 0, true, "town", 6, 1},
        {TBuildingType::Town, 1, 0, false, "town_night", 6, 2},
        {TBuildingType::Castle, 2, 0, false, "castle_night", 0, 2},
        {TBuildingType::Tavern, 9, 0, false, "inn", 5, 0},
        {TBuildingType::Farm, 8, 6, false, "Forge", 10, 0},
        {TBuildingType::Farm, 8, 2, false, "house_night", 12, 2},
        {TBuildingType::Church, 5, 0, false, "church", 1, 0},
        {TBuildingType::Town, 21, 0, true, "village_ruins", 8, 0},
        {TBuildingType::Mine, 23, 0, false, "village_ruins", 8, 0},
        {TBuildingType::Castle, 25, 0, true, "village_ruins", 8, 0},
        {TBuildingType::Castle, 27, 0, true, "village_ruins", 8, 0},
        {TBuildingType::Castle, 24, 0, true, "castle", 0, 1},
        {TBuildingType::Bridge, 31, 0, true, "", 0, 0},
        {TBuildingType::None, 0, 0, true, "", 0, 0},
    };
    for (const TCase& c : cases) {
        const TBuildingPicture p = ChooseBuildingPicture(static_cast<uint8_t>(c.Type), c.Model, c.Variant, c.Day);
        EXPECT_EQ(p.Name, c.Name) << static_cast<int>(c.Type) << " model " << c.Model;
        EXPECT_EQ(p.SubKind, c.SubKind) << c.Name;
        EXPECT_EQ(p.Tag, c.Tag) << c.Name;
    }
}

TEST(BuildingTabs, FirstTabByType)
{
    struct TCase {
        TBuildingType Type;
        bool Enc, Hire, Trade, Actions, Garrison;
        bool HireWithStock;
        int32_t First;
    };
    const TCase cases[] = {
        {TBuildingType::Castle, false, true, true, true, true, true, TabHire},
        {TBuildingType::Castle, false, false, true, true, true, false, TabActions},
        {TBuildingType::Castle, false, false, false, false, true, false, TabGarrison},
        {TBuildingType::Village, false, true, true, true, false, true, TabActions},
        {TBuildingType::Village, false, true, true, false, false, true, TabHire},
        {TBuildingType::Village, false, true, true, false, false, false, TabTrade},
        {TBuildingType::Town, false, true, true, true, false, true, TabTrade},
        {TBuildingType::Town, false, true, false, true, false, true, TabHire},
        {TBuildingType::Port, false, true, true, true, false, true, TabActions},
        {TBuildingType::Mine, false, true, true, true, true, true, TabNone},
        {TBuildingType::Mine, true, false, false, false, false, false, TabEncounters},
        {TBuildingType::Town, true, true, true, true, true, true, TabEncounters},
    };
    for (const TCase& c : cases) {
        const bool offered[BuildingTabCount + 1] = {false, c.Enc, c.Hire, c.Trade, c.Actions, c.Garrison};
        EXPECT_EQ(ChooseFirstBuildingTab(static_cast<uint8_t>(c.Type), offered, c.HireWithStock), c.First)
            << static_cast<int>(c.Type);
    }
}

// ---------------------------------------------------------------------------
// The window under the harness

// The window asked for the sound since the log was last cleared.
bool BuildingHeard(int32_t sound)
{
    const std::vector<int32_t>& asked = SoundState.ScreenSoundsAsked;
    return std::find(asked.begin(), asked.end(), sound) != asked.end();
}

constexpr int32_t BuildingTown = 1;
constexpr int32_t BuildingCastle = 2;

// The building's rules, trade and flow: drawn on the small screen.
class BuildingScreenTest : public TBuildingWindowTest {
protected:
    explicit BuildingScreenTest(const TPlayScreen& screen = SmallScreen) : TBuildingWindowTest(screen) {}

    // The screen world, the sample tables, a town with a shop one item short
    // of full, and the castle owned by the player with its garrison, a
    // treasury and a wounded personage to treat.
    bool Build(int32_t building)
    {
        if (!Start())
            return false;
        LoadBonuses();
        LoadSpells();
        LoadItems();
        for (int32_t item = 1; item <= ItemCount && Goods.size() < 60; item++)
            if (ItemTable[item].Image >= 1 && ItemTable[item].Cost >= 10 && GetItemCategory(item) != CategoryOther)
                Goods.push_back(item);
        if (Goods.size() < 6)
            return false;
        TIntArray& bag = ArmyItems[PlayerArmy];
        bag = {0};
        for (int32_t i = 0; i < 6; i++)
            bag.push_back(Goods[static_cast<size_t>(i)]);
        GameArmies[PlayerArmy].ItemCount = 6;
        GameArmies[PlayerArmy].Gold = 1000;
        GameArmies[PlayerArmy].Building = building;
        GameClock = int64_t{12} * 60 * 10000;

        for (int32_t b : {BuildingTown, BuildingCastle}) {
            MakeTradingBuilding(MapBuildings[b]);
            MapBuildings[b].Angle = -0.2f;
        }
        MapBuildings[BuildingTown].HasShop = 1;
        MapBuildings[BuildingTown].ServiceC = 0; // a test may make the town treat
        GameBuildings[BuildingTown].ShopOpen = 1;
        GameBuildings[BuildingTown].OwnerArmy = -1;
        for (int32_t i = 1; i <= ShopItemCapacity; i++)
            GameBuildings[BuildingTown].ShopItems[i] = i <= 39 ? Goods[static_cast<size_t>(5 + i) % Goods.size()] : 0;
        BuildingTexts[BuildingTown].Name = u"Ashford";
        BuildingTexts[BuildingTown].Description = u"A market town on the river, loud with carts and bells.";

        TMapBuilding& castle = MapBuildings[BuildingCastle];
        castle.HasGarrison = 1;
        castle.HasTreasury = 1;
        castle.ServiceC = 1;
        GameBuildings[BuildingCastle].OwnerArmy = PlayerArmy;
        GameBuildings[BuildingCastle].HealingOpen = 1;
        GameBuildings[BuildingCastle].Treasury = 250;
        MapStory.TreasuryMode = 1;
        BuildingTexts[BuildingCastle].Name = u"Greywatch";
        BuildingTexts[BuildingCastle].Description = u"A stone keep above the pass.";
        TPersonage& hurt = ArmyUnits[PlayerArmy][2];
        hurt.Hits = static_cast<int16_t>(hurt.BaseStats[1] / 2);
        hurt.Stats[statHits] = static_cast<int16_t>(hurt.BaseStats[1]);
        PeasantHealing = RecruitHealing = NobleHealing = 40;
        HealingCostPercent = 100;
        UnitLevelPercent = 0;
        MinHealingCost = 0;

        LoadIconSprites();
        LoadInventorySprites();
        LoadPanelSprites();
        if (!CreateBuildingWindow())
            return false;
        SoundState.ScreenSoundsAsked.clear();
        return true;
    }

    int32_t MarketItems() const
    {
        int32_t n = 0;
        for (const TItemBucket& bucket : BuildingState.MarketItems.Buckets)
            n += static_cast<int32_t>(bucket.Items.size());
        return n;
    }

    int32_t ArmyListItems() const
    {
        int32_t n = 0;
        for (const TItemBucket& bucket : BuildingState.ArmyItems.Buckets)
            n += static_cast<int32_t>(bucket.Items.size());
        return n;
    }

    // How often the item is owned: the army's items, the shop, equipment.
    int32_t Owned(int32_t item) const
    {
        int32_t n = 0;
        const TIntArray& bag = ArmyItems[PlayerArmy];
        for (size_t i = 1; i < bag.size(); i++)
            n += bag[i] == item ? 1 : 0;
        for (int32_t i = 1; i <= ShopItemCapacity; i++)
            n += std::abs(GameBuildings[BuildingTown].ShopItems[i]) == item ? 1 : 0;
        for (int32_t slot = 1; slot <= 15; slot++)
            for (int32_t e = 1; e <= 14; e++)
                n += ArmyUnits[PlayerArmy][slot].Equipment[e] == item ? 1 : 0;
        return n;
    }

    // The same while the window holds the lists: its two lists and the
    // equipment.
    int32_t Listed(int32_t item) const
    {
        int32_t n = 0;
        for (const TInventoryList* list : {&BuildingState.ArmyItems, &BuildingState.MarketItems})
            for (const TItemBucket& bucket : list->Buckets)
                n += static_cast<int32_t>(std::count(bucket.Items.begin(), bucket.Items.end(), item));
        for (int32_t slot = 1; slot <= 15; slot++)
            for (int32_t e = 1; e <= 14; e++)
                n += ArmyUnits[PlayerArmy][slot].Equipment[e] == item ? 1 : 0;
        return n;
    }

    std::u16string LabelText(const std::string& name)
    {
        auto* label = dynamic_cast<TGUI_Label*>(FindBuildingObject(name));
        return label != nullptr ? label->GetText() : u"?";
    }

    void Click(const TGUI_Object* object) { ClickObject(object); }

    std::vector<int32_t> Goods;
};

TEST_F(BuildingScreenTest, TownFlightTradeAndLeave)
{
    ASSERT_TRUE(Build(BuildingTown)) << "the sample tables lack priced goods";
    OpenBuildingWindow();
    ASSERT_TRUE(IsOpen(BuildingState.Window));
    EXPECT_EQ(BuildingState.OpenBuilding, BuildingTown);
    EXPECT_EQ(MapScriptState.InputEnabled, 0);
    // The map stands still behind the window: frozen, its clock stopped, so
    // the visit's time does not run on in the world.
    EXPECT_EQ(MapState.Frozen, 1);
    EXPECT_EQ(MapState.ClockRun, 0);

    // Halfway through the intro the camera stands at the middle of the two
    // poses.
    EXPECT_NEAR(BuildingState.CameraPoses[0].Yaw, 6.0f - 2 * std::numbers::pi_v<float>, 1e-3f);
    EXPECT_NEAR(BuildingState.CameraPoses[1].Yaw, 0.2f, 1e-5f);
    Advance(BuildingState.AnimStart + 500 - GetFrameTime(true) - 1);
    WaitFrames(1);
    const TBuildingCameraPose mid = InterpolateBuildingPose(BuildingState.CameraPoses[0], BuildingState.CameraPoses[1], 0.5f);
    // The map's camera itself flies (the pose in degrees and the share of
    // the zoom range, the camera in radians and its distance).
    EXPECT_NEAR(MapCamera.Yaw, mid.Yaw, 1e-3f);
    EXPECT_NEAR(MapCamera.Pitch, mid.Pitch * std::numbers::pi_v<float> / 180, 1e-3f);
    EXPECT_NEAR(MapCamera.Distance, 70 + 60 * mid.Zoom, 1e-1f);
    EXPECT_NEAR(MapCamera.ViewOffset.x, mid.X, 1e-2f);
    Shot("building_flight_mid");

    FinishBuildingIntro();
    ASSERT_EQ(BuildingState.Window->State, GUI_STATE_ACTIVE);
    // At the end of the intro the map's camera shows the building: pitch 34,
    // the building's yaw, zoom 0.4, looking at the building lowered by 5.
    TMapCameraPose pose;
    MapControl.GetCameraPose(pose);
    const TMapBuilding& town = MapBuildings[BuildingTown];
    EXPECT_NEAR(pose.Pitch, 34, 1e-4f);
    EXPECT_FLOAT_EQ(pose.Yaw, BuildingState.CameraPoses[1].Yaw);
    EXPECT_NEAR(pose.Zoom, 0.4f, 1e-5f);
    EXPECT_FLOAT_EQ(pose.X, -town.Pos[0]);
    EXPECT_FLOAT_EQ(pose.Y, -town.Pos[1] - 5);
    EXPECT_FLOAT_EQ(pose.Z, -town.Pos[2]);
    // In the camera's own units: 34 degrees, 94 of the wheel's 70 to 130.
    EXPECT_NEAR(MapCamera.Pitch, 34 * std::numbers::pi_v<float> / 180, 1e-5f);
    EXPECT_NEAR(MapCamera.Distance, 94, 1e-3f);
    EXPECT_EQ(BuildingState.CurrentTab, TabTrade);
    EXPECT_EQ(LabelText("c_Name"), u"Ashford");
    // The picture shows the middle band of its texture, full height.
    if (const T3D_Sprite* picture = MainRender->Sprite_Get(BuildingState.Window->FindSprite("s_Background"))) {
        ASSERT_GE(picture->Vertices.size(), 4u);
        EXPECT_FLOAT_EQ(picture->Vertices[0].U, 0.1224f);
        EXPECT_FLOAT_EQ(picture->Vertices[1].U, 0.8776f);
        EXPECT_FLOAT_EQ(picture->Vertices[0].V, 0.0f);
        EXPECT_FLOAT_EQ(picture->Vertices[2].V, 1.0f);
    } else {
        ADD_FAILURE() << "no picture sprite";
    }
    EXPECT_EQ(ArmyListItems(), 6);
    EXPECT_EQ(MarketItems(), 39);
    EXPECT_TRUE(BuildingHeard(SoundState.Library.Screen.WindowMAppear));
    WaitFrames(2);
    Shot("building_trade");

    // Buying is refused while the gold is below the price: the flags.
    GameArmies[PlayerArmy].Gold = 0;
    RefreshTradeFlags();
    for (auto& cell : BuildingState.MarketItems.Cells)
        if (cell->Item != 0) {
            EXPECT_EQ(cell->TradeFlag, 0) << cell->Item;
        }
    EXPECT_FALSE(BuyListCell(0));
    GameArmies[PlayerArmy].Gold = 1000;
    RefreshTradeFlags();

    // A sale by a click on the first army cell's trade button.
    TInventoryCell& first = *BuildingState.ArmyItems.Cells[0];
    const int32_t sold = first.Item;
    const int32_t price = GetItemTradePrice(TradeSell, sold, PlayerArmy, BuildingTown);
    ASSERT_GT(price, 0);
    ASSERT_EQ(first.TradeFlag, 1);
    SoundState.ScreenSoundsAsked.clear();
    Click(first.TradeButton);
    EXPECT_EQ(GameArmies[PlayerArmy].Gold, 1000 + price);
    EXPECT_EQ(MarketItems(), 40);
    EXPECT_EQ(ArmyListItems(), 5);
    EXPECT_TRUE(BuildingHeard(SoundState.Library.Screen.InvSell));
    EXPECT_EQ(
        LabelText("cGold"), std::u16string(u"") + [&] {
            const std::string s = std::to_string(1000 + price);
            return std::u16string(s.begin(), s.end());
        }());

    // The shop holds 40: no more sales, and every army cell shows it.
    for (auto& cell : BuildingState.ArmyItems.Cells)
        if (cell->Item != 0) {
            EXPECT_EQ(cell->TradeFlag, 0);
        }
    EXPECT_FALSE(SellListCell(0));
    EXPECT_EQ(MarketItems(), 40);
    WaitFrames(2);
    // A refused trade label is red.
    const TGUI_Object* label = BuildingState.ArmyItems.Cells[0]->TradeButton;
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(BuildingState.ArmyItems.Cells[0]->TradeLabel->Color & 0xFFFFFF, 0xFF0000u);

    // A filter keeps the flags.
    ArmyFilterClick(FindBuildingObject("cb_Weapon"));
    ArmyFilterClick(FindBuildingObject("cb_All"));
    for (auto& cell : BuildingState.ArmyItems.Cells)
        if (cell->Item != 0) {
            EXPECT_EQ(cell->TradeFlag, 0);
        }

    // A close during an item drag from the army list: the item stays owned
    // once.
    TInventoryCell& dragged = *BuildingState.ArmyItems.Cells[0];
    const int32_t carried = dragged.Item;
    const int32_t carriedCount = Listed(carried), soldCount = Listed(sold);
    MoveToInterface(dragged.X + 48, dragged.Y + 40);
    WaitFrames(2);
    Press();
    WaitFrames(1);
    MoveToInterface(dragged.X + 60, dragged.Y + 50);
    WaitFrames(2);
    ASSERT_EQ(DragItem.Active, 1);
    // Esc is a click on "b_Exit".
    KeyDown(HotkeyEscape);
    WaitFrames(2);
    KeyUp(HotkeyEscape);
    WaitFrames(2);
    EXPECT_EQ(BuildingState.OpenBuilding, 0);
    EXPECT_EQ(BuildingState.Window->State, BuildingStateOutro);
    EXPECT_EQ(DragItem.Active, 0);
    EXPECT_EQ(Owned(carried), carriedCount);
    EXPECT_EQ(Owned(sold), soldCount);
    EXPECT_EQ(GameArmies[PlayerArmy].ItemCount, 5);
    Release();
    WaitFrames(1);

    Advance(BuildingFlightMs + 10);
    WaitFrames(3);
    EXPECT_FALSE(IsOpen(BuildingState.Window));
    // Back at the view before the visit (the yaw by whole turns).
    EXPECT_NEAR(MapCamera.Yaw, BuildingState.CameraPoses[0].Yaw, 1e-5f);
    EXPECT_NEAR(MapCamera.Yaw + 2 * std::numbers::pi_v<float>, 6.0f, 1e-5f);
    EXPECT_NEAR(MapCamera.Distance, 70 + 60 * 0.8f, 1e-3f);
    EXPECT_NEAR(MapCamera.Pitch, 20 * std::numbers::pi_v<float> / 180, 1e-5f);
    EXPECT_FLOAT_EQ(MapCamera.ViewOffset.x, -10);
    EXPECT_FLOAT_EQ(MapCamera.ViewOffset.y, -2);
    EXPECT_FLOAT_EQ(MapCamera.ViewOffset.z, -30);
    EXPECT_EQ(MapScriptState.InputEnabled, 1);
    EXPECT_EQ(MapState.Frozen, 0);
    EXPECT_EQ(BuildingState.CurrentTab, 0);

    // Reopened, the shop shows the sold item.
    OpenBuildingWindowActive();
    ASSERT_EQ(BuildingState.CurrentTab, TabTrade);
    bool found = false;
    for (auto& cell : BuildingState.MarketItems.Cells)
        found = found || cell->Item == sold;
    EXPECT_TRUE(found);
}

// A hint read just before leaves the texts file's cursor on "Hints": the
// window's captions are still the interface texts, and the cursor is where
// that reader left it.
TEST_F(BuildingScreenTest, TheCaptionsReadTheirSectionWhereverTheCursorIs)
{
    ASSERT_TRUE(Build(BuildingTown));
    ASSERT_TRUE(TextsIni->SelectSection("Hints"));
    const int32_t hints = TextsIni->CurrentSection;
    OpenBuildingWindowActive();
    ASSERT_EQ(BuildingState.Window->State, GUI_STATE_ACTIVE);
    for (const auto& [label, key] : {std::pair{"c_Army", "YouArmy"}, std::pair{"c_Garrison", "Build_Garrison"}})
        EXPECT_EQ(LabelText(label), GetLocalizedText(*TextsIni, "Texts", key)) << label;
    EXPECT_FALSE(LabelText("c_Army").empty());
    EXPECT_EQ(TextsIni->CurrentSection, hints);
    TextsIni->SelectSection("Texts");
}

// The tab row with every tab offered: each tab and the leave button is as
// wide as the picture it draws (its clicks land on what the player sees),
// and each stands clear of the next, its pointed ends a gap apart, inside
// the window's frame.
TEST_F(BuildingScreenTest, TheTabsAndTheLeaveButtonStandApartInOneRow)
{
    ASSERT_TRUE(Build(BuildingTown));
    for (const char* offered :
         {"Folder_Enc.vis", "Folder_Hire.vis", "Folder_Trade.vis", "Folder_Actions.vis", "Folder_Garrison.vis"})
        BuildingState.Window->SetVariableInt(offered, 1, true);
    ArrangeBuildingWindow();
    constexpr int32_t Gap = 16;
    const int32_t windowX = BuildingState.Window->GetValue("Window.X");
    int32_t previousRight = windowX + 25; // the frame's inner edge
    std::string previous = "the frame";
    for (const char* name : {"b_Enc", "b_Hire", "b_Trade", "b_Actions", "b_Garrison", "b_Exit"}) {
        const auto* button = dynamic_cast<const TGUI_Button*>(Control(*BuildingState.Window, name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_NE(button->Visible, 0) << name;
        EXPECT_EQ(button->Width, SpriteWidth(button->Normal)) << name;
        EXPECT_EQ(button->Y, Control(*BuildingState.Window, "b_Enc")->Y) << name << " leaves the row";
        EXPECT_GE(button->X - previousRight, Gap) << name << " against " << previous;
        previousRight = button->X + button->Width;
        previous = name;
    }
    EXPECT_LE(previousRight + Gap, windowX + 1400 - 25) << "the row leaves the frame";
}

// The resource line of the window: the player's gold, income, castles,
// personages against the support limit and followers, as the map's panel
// shows them, refreshed whenever the map's panel is.
TEST_F(BuildingScreenTest, ResourceLineShowsThePlayersFigures)
{
    ASSERT_TRUE(Build(BuildingTown));
    TGameArmy& army = GameArmies[PlayerArmy];
    army.Gold = 4321;
    army.StrongholdCount = 3;
    army.MercenaryCount = 2;
    army.OtherHireCount = 5;
    OpenBuildingWindow();
    FinishBuildingIntro();
    ASSERT_EQ(BuildingState.Window->State, GUI_STATE_ACTIVE);
    const auto number = [](int64_t value) {
        const std::string s = std::to_string(value);
        return std::u16string(s.begin(), s.end());
    };
    const struct {
        const char* Label;
        std::u16string Text;
    } line[] = {
        {"cGold", u"4321"},
        {"cIncome", (army.DailyBalance >= 0 ? u"+" : u"") + number(army.DailyBalance)},
        {"cCastles", u"3"},
        {"cUnits", number(army.PersonageCount) + u"/" + number(army.SupportLimit)},
        {"cUnits2", u"7"},
    };
    for (const auto& row : line) {
        EXPECT_EQ(LabelText(row.Label), row.Text) << row.Label;
        EXPECT_EQ(FindBuildingObject(row.Label)->Visible, 1) << row.Label;
    }

    // Each figure but the income stands right of its icon, as on the camp's
    // line; along the band's middle, figures and icons in a row, none over
    // the next. Wide figures: the most gold and personages a game shows.
    army.Gold = 999999;
    army.PersonageCount = 12;
    army.SupportLimit = 12;
    UpdateMapResourcePanel();
    const struct {
        const char* Icon; // nullptr: none
        const char* Label;
    } strip[] = {{"s_GoldCoins", "cGold"},
                 {nullptr, "cIncome"},
                 {"s_CastlesIcon", "cCastles"},
                 {"s_UnitsIcon", "cUnits"},
                 {"s_FollowersIcon", "cUnits2"}};
    const int32_t bandX = BuildingState.Window->GetValue("s_Band.x"), bandY = BuildingState.Window->GetValue("s_Band.y");
    const int32_t band = BuildingState.Window->FindSprite("s_Band");
    const int32_t bandRight = bandX + SpriteWidth(band), bandBottom = bandY + SpriteHeight(band);
    int32_t right = bandX;
    for (const auto& item : strip) {
        SCOPED_TRACE(item.Label);
        if (item.Icon != nullptr) {
            const std::string icon = item.Icon;
            ASSERT_TRUE(BuildingState.Window->FindSprite(icon) >= 0) << icon;
            const int32_t x = BuildingState.Window->GetValue(icon + ".x"), y = BuildingState.Window->GetValue(icon + ".y");
            EXPECT_GE(x, right) << icon << " clear of the figure before it";
            EXPECT_GE(y, bandY);
            EXPECT_LE(y + BuildingState.Window->GetValue(icon + ".height"), bandBottom);
            right = x + BuildingState.Window->GetValue(icon + ".width");
        }
        const TGUI_Object* label = FindBuildingObject(item.Label);
        ASSERT_GT(label->Width, 0);
        EXPECT_GE(label->X, right + 2) << "the figure right of its icon or the figure before it";
        EXPECT_GE(label->Y, bandY);
        EXPECT_LE(label->Y + label->Height, bandBottom);
        right = label->X + label->Width;
    }
    EXPECT_LE(right, bandRight);

    // The map's panel refreshed (after a purchase, a hire, a day) refreshes
    // the window's line with it.
    army.Gold = 77;
    UpdateMapResourcePanel();
    EXPECT_EQ(LabelText("cGold"), u"77");
}

TEST_F(BuildingScreenTest, ScriptQueueKeepsTheWindowShut)
{
    ASSERT_TRUE(Build(BuildingTown)) << "the sample tables lack priced goods";
    MapScriptState.QueueCount = 2;
    InstallWiring("MapControl");
    TargetBuilding = BuildingTown;
    MapState.Click.Pending = TMapClickPending::AwaitsPick;
    MapState.Frozen = 1;
    OpenBuildingWindow();
    EXPECT_FALSE(IsOpen(BuildingState.Window));
    EXPECT_EQ(BuildingState.OpenBuilding, 0);
    EXPECT_EQ(TargetBuilding, 0);
    EXPECT_EQ(MapState.Click.Pending, TMapClickPending::None);
    EXPECT_EQ(MapState.Frozen, 0);
    MapScriptState.QueueCount = 0;
}

TEST_F(BuildingScreenTest, CastleActionsAndGarrison)
{
    ASSERT_TRUE(Build(BuildingCastle)) << "the sample tables lack priced goods";
    OpenBuildingWindowActive();
    ASSERT_EQ(BuildingState.Window->State, GUI_STATE_ACTIVE);
    EXPECT_EQ(BuildingState.CurrentTab, TabActions);
    EXPECT_EQ(BuildingState.Window->GetValue("Folder_Garrison.vis"), 1);
    EXPECT_EQ(BuildingState.Window->GetValue("Folder_Trade.vis"), 0);

    // Treatment of all and the coffers: rows 1 and 3.
    ASSERT_GE(BuildingState.Actions.size(), 2u);
    EXPECT_EQ(BuildingState.Actions[0].Kind, ActionTreatAll);
    EXPECT_EQ(BuildingState.Actions.back().Kind, ActionCoffers);
    EXPECT_EQ(BuildingState.Actions.back().Value, 250);
    EXPECT_EQ(BuildingState.Window->GetValue("Actions1.vis"), 1);
    EXPECT_EQ(BuildingState.Window->GetValue("Actions1.Enable"), 1);
    EXPECT_EQ(BuildingState.Window->GetValue("Actions3.vis"), 1);
    EXPECT_EQ(LabelText("c_acActionCost3"), u"250");
    const int32_t treatment = BuildingState.Actions[0].Value;
    EXPECT_GT(treatment, 0);
    WaitFrames(2);
    Shot("building_actions");

    // Treating all pays and heals.
    const int32_t before = GameArmies[PlayerArmy].Gold;
    Click(FindBuildingObject("b_acAction1"));
    EXPECT_EQ(GameArmies[PlayerArmy].Gold, before - treatment);
    EXPECT_EQ(ArmyUnits[PlayerArmy][2].Hits, ArmyUnits[PlayerArmy][2].Stats[statHits]);
    EXPECT_EQ(BuildingState.Actions.front().Kind, ActionCoffers);

    // The coffers go to the army's gold and the tab is rebuilt.
    const int32_t gold = GameArmies[PlayerArmy].Gold;
    Click(FindBuildingObject("b_acAction3"));
    EXPECT_EQ(GameArmies[PlayerArmy].Gold, gold + 250);
    EXPECT_EQ(GameBuildings[BuildingCastle].Treasury, 0);
    EXPECT_EQ(BuildingState.Window->GetValue("Actions3.vis"), 0);

    // A button whose number names no action does nothing.
    TGUI_Object* stray = FindBuildingObject("b_acAction5");
    ASSERT_NE(stray, nullptr);
    stray->Tag = 40;
    ActionButtonClick(stray);
    EXPECT_EQ(GameArmies[PlayerArmy].Gold, gold + 250);

    // The garrison tab shows the second panel bound to the garrison.
    Click(FindBuildingObject("b_Garrison"));
    EXPECT_EQ(BuildingState.CurrentTab, TabGarrison);
    EXPECT_EQ(BuildingState.Window->GetValue("Garrison.vis"), 1);
    EXPECT_EQ(BuildingState.GarrisonPanel.Army, GetGarrisonArmyIndex(BuildingCastle));
    WaitFrames(2);
    Shot("building_garrison");

    // The archer dragged from the army into an empty garrison cell is in
    // the garrison after the close.
    const int32_t garrison = GetGarrisonArmyIndex(BuildingCastle);
    const TGUI_Object* from = BuildingState.ArmyPanel.Icons[1].GuiObject;
    const TGUI_Object* to = BuildingState.GarrisonPanel.Icons[2].GuiObject;
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);
    ASSERT_EQ(BuildingState.ArmyPanel.Icons[1].Slot, 2);
    const int32_t archerType = ArmyUnits[PlayerArmy][2].UnitType;
    MoveOver(*from);
    WaitFrames(2);
    Press();
    WaitFrames(2);
    MoveOver(*from, 8, 6);
    WaitFrames(2);
    MoveOver(*to);
    WaitFrames(3);
    Release();
    WaitFrames(3);

    KeyDown(HotkeyEscape);
    WaitFrames(2);
    KeyUp(HotkeyEscape);
    WaitFrames(2);
    Advance(BuildingFlightMs + 10);
    WaitFrames(3);
    EXPECT_FALSE(IsOpen(BuildingState.Window));
    int32_t inGarrison = 0;
    for (int32_t slot = 1; slot <= 15; slot++)
        inGarrison += ArmyUnits[static_cast<size_t>(garrison)][slot].UnitType == archerType ? 1 : 0;
    EXPECT_EQ(inGarrison, 1);
    EXPECT_EQ(GameArmies[static_cast<size_t>(garrison)].PersonageCount, 2);
    EXPECT_EQ(GameArmies[PlayerArmy].PersonageCount, 3);
}

// The text of an action row's list, its lines joined.
std::u16string ActionRowText(int32_t n)
{
    std::u16string text;
    if (auto* list = dynamic_cast<TGUI_StringList*>(FindBuildingObject("Building_SL_Actions[" + std::to_string(n) + "]")))
        for (int32_t i = 0; i < list->Count; i++)
            text += list->Texts[static_cast<size_t>(i)] + u"|";
    return text;
}

std::u16string ActionTextOf(const char* key)
{
    TextsIni->SelectSection("Texts");
    return GetLocalizedText(*TextsIni, key);
}

TEST_F(BuildingScreenTest, ActionRowsByWhatTheArmyNeedsAndCanPay)
{
    ASSERT_TRUE(Build(BuildingCastle)) << "the sample tables lack priced goods";
    OpenBuildingWindowActive();
    ASSERT_EQ(BuildingState.CurrentTab, TabActions);
    const int32_t treatment = BuildingState.Actions.front().Value;
    ASSERT_GT(treatment, 0);

    struct TCase {
        const char* Name;
        int32_t Gold;
        bool Wounded;
        int32_t Visible, Enabled;
        const char* Cost;   // nullptr: the treatment's price
        const char* Note;   // a refusal note the row shows, nullptr none
    };
    const TCase cases[] = {
        {"affordable", 1000, true, 1, 1, nullptr, nullptr},
        {"too dear", 0, true, 1, 0, nullptr, "BA_NoMoney"},
        {"nobody wounded", 1000, false, 1, 0, "0", nullptr},
    };
    for (const TCase& c : cases) {
        GameArmies[PlayerArmy].Gold = c.Gold;
        TPersonage& archer = ArmyUnits[PlayerArmy][2];
        archer.Hits = c.Wounded ? static_cast<int16_t>(archer.Stats[statHits] / 2) : archer.Stats[statHits];
        FillActionsTab();
        EXPECT_EQ(BuildingState.Window->GetValue("Actions1.vis"), c.Visible) << c.Name;
        EXPECT_EQ(BuildingState.Window->GetValue("Actions1.Enable"), c.Enabled) << c.Name;
        EXPECT_EQ(FindBuildingObject("b_acAction1")->Enabled, c.Enabled) << c.Name;
        const std::string cost = c.Cost != nullptr ? c.Cost : "-" + std::to_string(treatment);
        EXPECT_EQ(LabelText("c_acActionCost1"), std::u16string(cost.begin(), cost.end())) << c.Name;
        const bool noted = ActionRowText(1).find(ActionTextOf("BA_NoMoney")) != std::u16string::npos;
        EXPECT_EQ(noted, c.Note != nullptr) << c.Name;
    }
}

TEST_F(BuildingScreenTest, ServageAndCoffersShareRowThree)
{
    ASSERT_TRUE(Build(BuildingCastle)) << "the sample tables lack priced goods";
    // The leader may levy servage and it is due; the coffers hold 250.
    ArmyUnits[PlayerArmy][1].BonusSet.Include(tFeudal);
    GameBuildings[BuildingCastle].TaxClock = 0;
    MapBuildings[BuildingCastle].Income = 40;
    OpenBuildingWindowActive();
    ASSERT_EQ(BuildingState.CurrentTab, TabActions);
    const std::u16string row = ActionRowText(3);
    EXPECT_NE(row.find(ActionTextOf("BA_Servage")), std::u16string::npos);
    EXPECT_NE(row.find(ActionTextOf("BA_Coffers")), std::u16string::npos);
    EXPECT_EQ(LabelText("c_acActionCost3"), u"250");
    TGUI_Object* button = FindBuildingObject("b_acAction3");
    ASSERT_NE(button, nullptr);
    ASSERT_GE(button->Tag, 0);
    ASSERT_LT(static_cast<size_t>(button->Tag), BuildingState.Actions.size());
    EXPECT_EQ(BuildingState.Actions[static_cast<size_t>(button->Tag)].Kind, ActionCoffers);
    // The button takes the coffers; the servage stays due.
    const int32_t gold = GameArmies[PlayerArmy].Gold;
    Click(button);
    EXPECT_EQ(GameArmies[PlayerArmy].Gold, gold + 250);
    EXPECT_EQ(GameBuildings[BuildingCastle].Treasury, 0);
    EXPECT_EQ(GameBuildings[BuildingCastle].TaxClock, 0);
    // Rebuilt: row 3 now holds the servage alone, and collects it.
    ASSERT_EQ(BuildingState.Window->GetValue("Actions3.vis"), 1);
    EXPECT_EQ(ActionRowText(3).find(ActionTextOf("BA_Coffers")), std::u16string::npos);
    ASSERT_EQ(BuildingState.Actions[static_cast<size_t>(button->Tag)].Kind, ActionServage);
    Click(button);
    EXPECT_GT(GameBuildings[BuildingCastle].TaxClock, GameClock);
}

TEST_F(BuildingScreenTest, TreatingAllHealsWhomTheGoldReaches)
{
    ASSERT_TRUE(Build(BuildingCastle)) << "the sample tables lack priced goods";
    PeasantHealing = RecruitHealing = NobleHealing = 200;
    // Three wounded personages whose treatment costs 50, 40 and 30.
    const int16_t hits[3] = {50, 60, 70};
    for (int32_t slot = 1; slot <= 4; slot++) {
        TPersonage& p = ArmyUnits[PlayerArmy][slot];
        p.Stats[statHits] = 100;
        p.Hits = slot <= 3 ? hits[slot - 1] : 100;
        p.Wounds = 0;
        p.Level = 1;
    }
    const int32_t expected[3] = {50, 40, 30};
    for (int32_t slot = 1; slot <= 3; slot++)
        ASSERT_EQ(GetHealingCost(PlayerArmy, slot, HealPriceOnly), expected[slot - 1]) << slot;
    OpenBuildingWindowActive();
    ASSERT_EQ(BuildingState.CurrentTab, TabActions);
    ASSERT_EQ(BuildingState.Actions.front().Kind, ActionTreatAll);
    EXPECT_EQ(BuildingState.Actions.front().Value, 120);
    // 85 gold: the row refuses; the action itself heals in order while the
    // gold lasts.
    GameArmies[PlayerArmy].Gold = 85;
    FillActionsTab();
    EXPECT_EQ(BuildingState.Window->GetValue("Actions1.Enable"), 0);
    TGUI_Object* button = FindBuildingObject("b_acAction1");
    ASSERT_NE(button, nullptr);
    ActionButtonClick(button);
    EXPECT_EQ(GameArmies[PlayerArmy].Gold, 5);
    EXPECT_EQ(ArmyUnits[PlayerArmy][1].Hits, ArmyUnits[PlayerArmy][1].Stats[statHits]);
    EXPECT_EQ(ArmyUnits[PlayerArmy][2].Hits, 60);
    EXPECT_EQ(ArmyUnits[PlayerArmy][3].Hits, ArmyUnits[PlayerArmy][3].Stats[statHits]);
}

TEST_F(BuildingScreenTest, TabsChooseOnceAndLeavingTradeWritesBothLists)
{
    ASSERT_TRUE(Build(BuildingTown)) << "the sample tables lack priced goods";
    // The town also treats: Actions is offered beside Trade.
    MapBuildings[BuildingTown].ServiceC = 1;
    GameBuildings[BuildingTown].HealingOpen = 1;
    OpenBuildingWindowActive();
    ASSERT_EQ(BuildingState.CurrentTab, TabTrade);
    EXPECT_EQ(BuildingState.Window->GetValue("Folder_Actions.vis"), 1);

    // The re-entry flag: a second choice right after the first does nothing
    // and clears the flag; the one after decides again.
    ASSERT_TRUE(BuildingState.TabsReentry);
    Click(FindBuildingObject("b_Actions"));
    ASSERT_EQ(BuildingState.CurrentTab, TabActions);
    UpdateBuildingTabs();
    EXPECT_EQ(BuildingState.CurrentTab, TabActions);
    EXPECT_FALSE(BuildingState.TabsReentry);
    UpdateBuildingTabs();
    EXPECT_EQ(BuildingState.CurrentTab, TabTrade);

    // A sale: the model's lists change only when the tab is left.
    TInventoryCell& first = *BuildingState.ArmyItems.Cells[0];
    const int32_t sold = first.Item;
    const int32_t owned = Owned(sold);
    Click(first.TradeButton);
    ASSERT_EQ(ArmyListItems(), 5);
    const auto inShop = [&] {
        int32_t n = 0;
        for (int32_t i = 1; i <= ShopItemCapacity; i++)
            n += GameBuildings[BuildingTown].ShopItems[i] == sold ? 1 : 0;
        return n;
    };
    const int32_t shopBefore = inShop();
    Click(FindBuildingObject("b_Actions"));
    ASSERT_EQ(BuildingState.CurrentTab, TabActions);
    EXPECT_EQ(GameArmies[PlayerArmy].ItemCount, 5);
    EXPECT_EQ(inShop(), shopBefore + 1);
    EXPECT_EQ(Owned(sold), owned);
    // No sale outside the Trade tab.
    EXPECT_FALSE(SellListCell(0));

    // Tab 0 leaves the hire area as it was.
    TGUI_Object* area = FindBuildingObject("AllHireObject");
    ASSERT_NE(area, nullptr);
    area->Enabled = 1;
    BuildingScreen_ShowTab(TabNone);
    EXPECT_EQ(area->Enabled, 1);
    area->Enabled = 0;
    BuildingScreen_ShowTab(TabNone);
    EXPECT_EQ(area->Enabled, 0);
}

TEST_F(BuildingScreenTest, CloseDuringAnEquipmentCellDragKeepsTheItem)
{
    ASSERT_TRUE(Build(BuildingTown)) << "the sample tables lack priced goods";
    // The hero carries a weapon the equipment cells show.
    TPersonage& hero = ArmyUnits[PlayerArmy][1];
    int32_t weapon = 0;
    for (size_t i = 6; i < Goods.size() && weapon == 0; i++)
        if (GetItemCategory(Goods[i]) == CategoryWeapons)
            weapon = Goods[i];
    ASSERT_NE(weapon, 0) << "the sample goods hold no weapon";
    hero.Equipment[1] = weapon;
    const int32_t owned = Owned(weapon);
    OpenBuildingWindowActive();
    ASSERT_EQ(BuildingState.CurrentTab, TabTrade);
    TInventoryCell* cell = nullptr;
    for (TInventoryCell& c : BuildingState.EquipmentCells)
        if (c.Item == weapon && c.Object != nullptr && c.Object->Enabled != 0)
            cell = &c;
    ASSERT_NE(cell, nullptr);
    MoveToInterface(cell->X + 40, cell->Y + 40);
    WaitFrames(2);
    Press();
    WaitFrames(1);
    MoveToInterface(cell->X + 60, cell->Y + 55);
    WaitFrames(2);
    ASSERT_EQ(DragItem.Active, 1);
    KeyDown(HotkeyEscape);
    WaitFrames(2);
    KeyUp(HotkeyEscape);
    WaitFrames(2);
    EXPECT_EQ(DragItem.Active, 0);
    Release();
    WaitFrames(1);
    Advance(BuildingFlightMs + 10);
    WaitFrames(3);
    EXPECT_FALSE(IsOpen(BuildingState.Window));
    // Exactly once, and with the army: on the hero or among its goods.
    EXPECT_EQ(Owned(weapon), owned);
    const TIntArray& bag = ArmyItems[PlayerArmy];
    const bool carried = std::find(bag.begin() + 1, bag.end(), weapon) != bag.end();
    EXPECT_TRUE(hero.Equipment[1] == weapon || carried);
}

// The character's cells on the trade tab: each cell a personage may fill
// on foot has its floor from the window's description under it, 2 inside,
// so that an empty cell shows where it is and the small cells of a unit's
// own items hang on their cells' floors. The cells' places come from the
// camp's description, the floors from the building's: they must agree.
TEST_F(BuildingScreenTest, TheCharactersCellsStandOnTheirFloors)
{
    ASSERT_TRUE(Build(BuildingTown)) << "the sample tables lack priced goods";
    OpenBuildingWindowActive();
    ASSERT_EQ(BuildingState.CurrentTab, TabTrade);
    const char* floors[] = {"s_t1Floor", "s_t2Floor",     "s_t3Floor",    "s_t4Floor", "s_w2Floor",
                            "s_w1Floor", "s_HelmetFloor", "s_ArmorFloor", "s_b1Floor", "s_b2Floor"};
    for (size_t cell = 0; cell < std::size(floors); cell++) {
        const TGUI_Object* object = BuildingState.EquipmentCells[cell].Object;
        ASSERT_NE(object, nullptr) << cell;
        const std::string floor = floors[cell];
        EXPECT_EQ(BuildingState.Window->GetValue(floor + ".x"), object->X + 2) << floor;
        EXPECT_EQ(BuildingState.Window->GetValue(floor + ".y"), object->Y + 2) << floor;
        EXPECT_EQ(BuildingState.Window->GetValue(floor + ".visible"), 1) << floor << " on the trade tab";
    }
    // The hands', head's and body's wells hold their big cells and the small
    // cells on their corners (cells 5..8 and 15..18).
    const char* wells[] = {"s_w2Well", "s_w1Well", "s_HelmetWell", "s_ArmorWell"};
    for (size_t big = 4; big < 8; big++) {
        const std::string well = wells[big - 4];
        const int32_t x = BuildingState.Window->GetValue(well + ".x"), y = BuildingState.Window->GetValue(well + ".y");
        const int32_t sprite = BuildingState.Window->FindSprite(well);
        const int32_t width = SpriteWidth(sprite), height = SpriteHeight(sprite);
        EXPECT_GT(width, 0) << well;
        EXPECT_EQ(BuildingState.Window->GetValue(well + ".visible"), 1) << well;
        for (size_t cell : {big, big + 10}) {
            const TGUI_Object& o = *BuildingState.EquipmentCells[cell].Object;
            EXPECT_TRUE(o.X >= x && o.Y >= y && o.X + o.Width <= x + width && o.Y + o.Height <= y + height)
                << well << " and cell " << cell + 1;
        }
    }
    Shot("building_trade_floors");
}

// The town's market as a player meets it at the sizes the layouts are made
// for, in either language the sample speaks: the window made in that
// language reads its tabs in it, and every shop and army cell, its trade
// button and the button's caption stand on the screen, the caption inside
// its button with air between it and the button's rim (the Russian
// "Продать" is the longest).
class MarketLayoutTest : public BuildingScreenTest,
                         public ::testing::WithParamInterface<std::tuple<TPlayScreen, const char*>> {
protected:
    MarketLayoutTest() : BuildingScreenTest(std::get<0>(GetParam())) {}
};

TEST_P(MarketLayoutTest, TheTradeTabStandsOnTheScreenInItsLanguage)
{
    const char* language = std::get<1>(GetParam());
    Language = language;
    ASSERT_TRUE(Build(BuildingTown)) << "the sample tables lack priced goods";
    OpenBuildingWindowActive();
    ASSERT_EQ(BuildingState.CurrentTab, TabTrade);
    TextsIni->SelectSection("Texts");
    for (const auto& [caption, key] : {std::pair{"c_TradeTab", "Build_Trade"}, std::pair{"c_Exit", "ButtonLeave"}}) {
        const auto* text = dynamic_cast<const TGUI_Label*>(FindBuildingObject(caption));
        ASSERT_NE(text, nullptr) << caption;
        EXPECT_EQ(text->GetText(), GetLocalizedText(*TextsIni, key)) << caption;
    }
    // The face's rim is 6 pixels: the caption keeps 5 more from it.
    constexpr int32_t Rim = 11;
    const auto onScreen = [](const TGUI_Object& o) {
        return o.X >= 0 && o.Y >= 0 && o.X + o.Width <= GUIVirtualSize.Width && o.Y + o.Height <= GUIVirtualSize.Height;
    };
    int32_t cells = 0;
    for (const TInventoryList* list : {&BuildingState.MarketItems, &BuildingState.ArmyItems}) {
        // The list's area on the screen; its cells scroll through it.
        EXPECT_TRUE(list->X >= 0 && list->Y >= 0 && list->X + list->Width <= GUIVirtualSize.Width &&
                    list->Y + list->Height <= GUIVirtualSize.Height)
            << "a list at " << list->X << "," << list->Y << ", " << list->Width << " by " << list->Height;
        for (const auto& cell : list->Cells) {
            if (cell->Item == 0 || cell->Object == nullptr || cell->Object->Visible == 0 ||
                cell->Object->Y < list->Y || cell->Object->Y >= list->Y + list->Height)
                continue;
            cells++;
            EXPECT_TRUE(onScreen(*cell->Object)) << "cell at " << cell->Object->X << "," << cell->Object->Y;
            ASSERT_NE(cell->TradeButton, nullptr);
            ASSERT_NE(cell->TradeLabel, nullptr);
            const TGUI_Button& button = *cell->TradeButton;
            const TGUI_Label& label = *cell->TradeLabel;
            EXPECT_TRUE(onScreen(button)) << "trade button at " << button.X << "," << button.Y;
            const int32_t left = label.X - label.Width / 2, right = left + label.Width;
            EXPECT_GE(left, button.X + Rim) << "caption at " << label.X << "," << label.Y;
            EXPECT_LE(right, button.X + button.Width - Rim) << "caption at " << label.X << "," << label.Y;
        }
    }
    EXPECT_GT(cells, 6) << "the shop's goods and the army's shown";
    WaitFrames(2);
    Shot(std::string("building_trade_") + language + "_" + std::to_string(Width));
}

INSTANTIATE_TEST_SUITE_P(LayoutSizes, MarketLayoutTest,
                         LayoutCasesInBothLanguages(), LayoutCaseName);

} // namespace
