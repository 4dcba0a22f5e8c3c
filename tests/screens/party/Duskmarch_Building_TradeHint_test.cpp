// The item hint of the building's trade lists closes when the item it
// describes is sold or bought: it does not stay over the cell the item left,
// nor come back over it for an item that is no longer there.
// The trade buttons' captions lie inside their buttons in the languages
// the sample speaks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/Support.h"
#include "model/tables/Global.h"
#include "model/world/Prices.h"
#include "model/world/World_Tables.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/kit/Duskmarch_Inventory.h"
#include "screens/kit/panels/Duskmarch_PersIcon.h"
#include "screens/kit/panels/Duskmarch_PersPanels.h"
#include "screens/party/Duskmarch_Building.h"
#include "screens/party/Duskmarch_BuildingState.h"
#include "tests/screens/party/BuildingWindowTest.h"

namespace {

constexpr int32_t Town = 1;

// The trade's hints and captions, pointed at in the interface's space and
// measured on the controls: the smallest screen.
class BuildingTradeHintTest : public TBuildingWindowTest {
protected:
    BuildingTradeHintTest() : TBuildingWindowTest(SmallScreen) {}
    // A town with a shop of two goods and an army carrying two, on the Trade
    // tab; false when the sample tables hold too few priced goods.
    bool Build()
    {
        if (!Start())
            return false;
        LoadBonuses();
        LoadSpells();
        LoadItems();
        std::vector<int32_t> goods;
        for (int32_t item = 1; item <= ItemCount && goods.size() < 4; item++)
            if (ItemTable[item].Image >= 1 && ItemTable[item].Cost >= 10 && GetItemCategory(item) != CategoryOther)
                goods.push_back(item);
        if (goods.size() < 4)
            return false;
        ArmyItems[PlayerArmy] = {0, goods[0], goods[1]};
        GameArmies[PlayerArmy].ItemCount = 2;
        GameArmies[PlayerArmy].Gold = 5000;
        GameArmies[PlayerArmy].Building = Town;
        GameClock = int64_t{12} * 60 * 10000;
        MakeTradingBuilding(MapBuildings[Town]);
        MapBuildings[Town].HasShop = 1;
        GameBuildings[Town].ShopOpen = 1;
        GameBuildings[Town].OwnerArmy = -1;
        for (int32_t i = 1; i <= ShopItemCapacity; i++)
            GameBuildings[Town].ShopItems[i] = i <= 2 ? goods[static_cast<size_t>(1 + i)] : 0;
        BuildingTexts[Town].Name = u"Ashford";
        BuildingTexts[Town].Description = u"A market town.";
        LoadIconSprites();
        LoadInventorySprites();
        LoadPanelSprites();
        return CreateBuildingWindow();
    }

    // The main hint's texts, line after line.
    static std::u16string HintText()
    {
        std::u16string text;
        for (const THintLine& line : MainHint().Lines) {
            if (line.List != nullptr)
                for (int32_t i = 0; i < line.List->Count && i < static_cast<int32_t>(line.List->Texts.size()); i++)
                    text += line.List->Texts[static_cast<size_t>(i)] + u"\n";
            if (line.Label != nullptr)
                text += line.Label->GetText() + u"\n";
        }
        return text;
    }

    // The pointer rests on the cell until its item's hint shows.
    bool HintShownOver(const TInventoryCell& cell)
    {
        MoveToInterface(cell.Object->X + cell.Object->Width / 2, cell.Object->Y + cell.Object->Height / 3);
        for (int i = 0; i < 20 && MainHint().State != HintShown; i++) {
            Advance(100);
            WaitFrames(1);
        }
        return MainHint().State == HintShown && MainHint().Owner == cell.Object;
    }
};

TEST_F(BuildingTradeHintTest, SaleAndPurchaseCloseTheHintOfTheItemTheyMoved)
{
    ASSERT_TRUE(Build()) << "the sample tables lack priced goods";
    OpenBuildingWindowActive();
    ASSERT_EQ(BuildingState.CurrentTab, TabTrade);

    struct {
        const char* What;
        TInventoryList* List;
    } trades[] = {{"sale", &BuildingState.ArmyItems}, {"purchase", &BuildingState.MarketItems}};
    for (const auto& trade : trades) {
        ASSERT_FALSE(trade.List->Cells.empty()) << trade.What;
        TInventoryCell& cell = *trade.List->Cells[0];
        ASSERT_NE(cell.Item, 0) << trade.What;
        ASSERT_TRUE(HintShownOver(cell)) << trade.What << ": no hint over the item";
        const int32_t gold = GameArmies[PlayerArmy].Gold;
        ClickObject(cell.TradeButton);
        ASSERT_NE(GameArmies[PlayerArmy].Gold, gold) << trade.What << " did not happen";
        WaitFrames(2);
        EXPECT_NE(MainHint().State, HintShown) << trade.What << ": the hint stayed over the cell";
        Move(5, 5);
        WaitFrames(2);
    }
}

// The player sells with the pointer resting on the cell's Sell button and
// leaves it there: the hint shown over the cell afterwards, for as long as
// it rests, is that of the item the cell now holds (the next one moved up)
// or none when the cell is empty; never the sold item's.
TEST_F(BuildingTradeHintTest, AfterASaleTheHintFollowsWhatIsUnderThePointer)
{
    ASSERT_TRUE(Build()) << "the sample tables lack priced goods";
    OpenBuildingWindowActive();
    ASSERT_EQ(BuildingState.CurrentTab, TabTrade);
    TInventoryCell& cell = *BuildingState.ArmyItems.Cells[0];
    ASSERT_NE(cell.TradeButton, nullptr);
    ASSERT_NE(BuildingState.ArmyItems.Cells[1]->Item, 0) << "a second item to move up";
    for (const char* sale : {"the next item moves up", "the cell empties"}) {
        // The pointer comes onto the Sell button, where the cell's hint
        // shows.
        Move(5, 5);
        WaitFrames(2);
        const TPoint point = PointOver(*cell.TradeButton);
        Move(point.X, point.Y);
        for (int i = 0; i < 20 && MainHint().State != HintShown; i++) {
            Advance(100);
            WaitFrames(1);
        }
        ASSERT_EQ(MainHint().State, HintShown) << sale << ": no hint over the item";
        ASSERT_EQ(MainHint().Owner, cell.Object) << sale;
        const std::u16string sold = HintText();
        ASSERT_FALSE(sold.empty()) << sale;
        const int32_t gold = GameArmies[PlayerArmy].Gold;
        Press();
        WaitFrames(2);
        Release();
        WaitFrames(2);
        ASSERT_GT(GameArmies[PlayerArmy].Gold, gold) << sale << " did not happen";
        for (int i = 0; i < 20; i++) {
            Advance(100);
            WaitFrames(1);
            if (MainHint().State != HintShown)
                continue;
            if (cell.Item == 0 || HintText() == sold) {
                ADD_FAILURE() << sale << ": "
                              << (cell.Item == 0 ? "a hint over the empty cell" : "the sold item's hint") << ", frame "
                              << i;
                break;
            }
        }
    }
    EXPECT_EQ(cell.Item, 0);
}

// The caption is centred 50 from the button's left edge; its text must
// stay off the button's rim (the face begins about 6 in from each edge), in
// English and in the longer Russian ("Продать").
TEST_F(BuildingTradeHintTest, TradeCaptionsStayInsideTheirButtons)
{
    ASSERT_TRUE(Build()) << "the sample tables lack priced goods";
    constexpr int32_t Rim = 6;
    for (const char* language : {"eng", "rus"}) {
        SetGameLanguage(language);
        for (const uint8_t kind : {CellShopSell, CellShopBuy}) {
            TInventoryCell cell;
            cell.Create(nullptr, kind, 0, 0, nullptr);
            cell.SetPosition(200, 300);
            const TGUI_Button* button = cell.TradeButton;
            const TGUI_Label* label = cell.TradeLabel;
            ASSERT_NE(button, nullptr);
            ASSERT_NE(label, nullptr);
            ASSERT_GT(button->Width, 0) << "no trade button picture";
            ASSERT_FALSE(label->GetText().empty()) << language << ": no caption text";
            const int32_t left = label->X - label->Width / 2, right = left + label->Width;
            EXPECT_GE(left, button->X + Rim) << language << " kind " << int(kind);
            EXPECT_LE(right, button->X + button->Width - Rim) << language << " kind " << int(kind);
        }
    }
    SetGameLanguage("eng");
}

} // namespace
