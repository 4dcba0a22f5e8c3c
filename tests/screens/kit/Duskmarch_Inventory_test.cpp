// Inventory cells and lists on the recording renderer with small rule
// tables: equipment slots by kind, the drag threshold, an equipment cell's
// drag to its own cell, to a refusing cell and its cancel, hints of empty
// cells, the trade button of a free item, sort keys, bucket moves, the
// wheel, visibility at the list's edges and the round trip to the tables.
#include "screens/kit/Duskmarch_Inventory.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "screens/kit/Duskmarch_Base.h"
#include "tests/screens/kit/PartyTestSupport.h"
#include "screens/kit/Duskmarch_KitState.h"

namespace {

// Fixture with one bag list and its scroll bar, plus equipment cells made on demand. Tests call
// the mouse handlers directly and set the pointer through GUI_Input, so no event loop takes part.
class InventoryTest : public TPartyKitTest {
protected:
    void SetUp() override
    {
        TPartyKitTest::SetUp();
        Bag.Create(Window, ListBag);
        Bar = new TGUI_ScrollBar(Render.get());
        // The bar has to be in the window under this name before the list looks it up by name on
        // the next line.
        Window->AddObject(Bar, "sb_Bar", 0);
        Bag.BindScrollBar("sb_Bar", "s_SBBody");
        GUI_Input.Wheel = 0;
    }
    void TearDown() override
    {
        // The cells link to Bag, so they go first, then the list, then the bar it scrolled with.
        // The bar is taken out of the window before it is deleted, so the window keeps no pointer
        // to it.
        for (TInventoryCell* cell : Equipment) {
            cell->Destroy();
            delete cell;
        }
        Bag.Destroy();
        Window->RemoveObject(Bar);
        delete Bar;
        // Sorting by usability is a shared setting; left on, it would change the order of items in
        // later tests.
        KitState.SortByUsability = 0;
        GUI_Input.Wheel = 0;
        TPartyKitTest::TearDown();
    }

    // Makes a cell that the fixture owns until TearDown. The vector holds pointers, so a returned
    // reference stays good when more cells are added.
    TInventoryCell& EquipmentCell(uint8_t kind, int32_t x, int32_t y)
    {
        auto* cell = new TInventoryCell();
        cell->Create(Window, kind, x, y, nullptr);
        // The linked list is where an item ends up when it cannot go back on the personage.
        cell->LinkedList = &Bag;
        cell->SetPosition(x, y);
        Equipment.push_back(cell);
        return *cell;
    }

    void MouseAt(int32_t x, int32_t y)
    {
        GUI_Input.VirtualX = x;
        GUI_Input.VirtualY = y;
    }

    // Counts over all buckets, so an item that was doubled or put in the wrong category is still
    // found.
    int32_t BagCount(int32_t item)
    {
        int32_t n = 0;
        for (const TItemBucket& bucket : Bag.Buckets)
            n += static_cast<int32_t>(std::count(bucket.Items.begin(), bucket.Items.end(), item));
        return n;
    }

    // Puts all the hint's texts into one string with a | after each, so a single row reads "Left
    // hand (empty)|". Like other narrow copies it suits ASCII only.
    std::string HintText()
    {
        std::string text;
        for (const THintLine& line : MainHint().Lines)
            if (line.List != nullptr)
                for (int32_t i = 0; i < line.List->Count; i++) {
                    const std::u16string& t = line.List->Texts[static_cast<size_t>(i)];
                    text += std::string(t.begin(), t.end()) + "|";
                }
        return text;
    }

    // A swordsman with his sword in the right hand and its cell.
    TInventoryCell& ArmedRightHand()
    {
        // Receives whatever equipping pushes out of the slot; the tests do not use it.
        TIntArray removed;
        EquipItem(*Hero, Sword, 1, removed, 1.0f);
        EXPECT_EQ(Hero->Equipment[1], Sword);
        TInventoryCell& cell = EquipmentCell(CellHandRight, 500, 100);
        // The cell is only a display of the slot, so it has to be told what the slot holds.
        cell.SetItem(Hero->Equipment[1]);
        return cell;
    }

    // Presses at 40, 40 inside the cell, moves sideways by moveBy and asks for a drag. Whether one
    // starts depends on the distance, so callers check DragItem.Active before going on.
    void Grab(TInventoryCell& cell, int32_t moveBy)
    {
        MouseAt(cell.X + 40, cell.Y + 40);
        CellMouseDown(cell.Object);
        MouseAt(cell.X + 40 + moveBy, cell.Y + 40);
        CellDragStart(cell.Object);
    }

    TInventoryList Bag;
    TGUI_ScrollBar* Bar = nullptr;
    std::vector<TInventoryCell*> Equipment;
};

TEST_F(InventoryTest, EquipmentSlotsOfTheCellKinds)
{
    // Indexed by cell kind; the value is the equipment slot, and 0 means the kind has none.
    const uint8_t slots[CellKindCount] = {0, 0, 0, 0, 0, 2, 1, 4, 3, 13, 14, 5, 6, 7, 8, 9, 10, 11, 12, 12, 0, 0};
    for (uint8_t kind = 0; kind < CellKindCount; kind++) {
        EXPECT_EQ(GetCellEquipSlot(kind, false), slots[kind]) << int(kind);
        // The second argument changes nothing as long as TakeHorseFlag is off.
        EXPECT_EQ(GetCellEquipSlot(kind, true), slots[kind]) << int(kind) << " box not ticked";
    }
    TakeHorseFlag = true;
    // With the flag and the argument both set, the right hand and the alternative weapon trade
    // slots 1 and 14. Either one alone leaves the table as it is, and the other kinds are not
    // touched.
    EXPECT_EQ(GetCellEquipSlot(CellHandRight, true), 14);
    EXPECT_EQ(GetCellEquipSlot(CellAlterWeapon, true), 1);
    EXPECT_EQ(GetCellEquipSlot(CellHandRight, false), 1);
    EXPECT_EQ(GetCellEquipSlot(CellAlterWeapon, false), 14);
    EXPECT_EQ(GetCellEquipSlot(CellHandLeft, true), 2);
    // The first number past the last kind gives 0 instead of reading beyond the table.
    EXPECT_EQ(GetCellEquipSlot(CellKindCount, true), 0);
}

TEST_F(InventoryTest, ADragStartsAtThreePixels)
{
    TInventoryCell& cell = ArmedRightHand();
    // Two pixels are below the threshold, so the sword must stay equipped.
    Grab(cell, 2);
    EXPECT_EQ(DragItem.Active, 0);
    EXPECT_EQ(Hero->Equipment[1], Sword);
    // No new press is made: the distance is still measured from the press at 40, so 43 makes
    // exactly 3.
    MouseAt(cell.X + 43, cell.Y + 40);
    CellDragStart(cell.Object);
    EXPECT_EQ(DragItem.Active, 1);
    EXPECT_EQ(DragItem.ItemNumber, Sword);
    EXPECT_EQ(DragItem.SourceCell, &cell);
    // The grab point is the pointer's place inside the cell when the drag starts, 43, and not
    // where the button went down.
    EXPECT_EQ(DragItem.GrabX, 43);
    EXPECT_EQ(DragItem.GrabY, 40);
    // The item leaves the personage as soon as the drag starts. The check is only that the sword
    // is gone, not that the slot is empty, since something else may take its place.
    EXPECT_NE(Hero->Equipment[1], Sword);
    EXPECT_EQ(cell.Item, 0);
}

TEST_F(InventoryTest, ReleasingOnTheSameCellReequips)
{
    TInventoryCell& cell = ArmedRightHand();
    Grab(cell, 5);
    ASSERT_EQ(DragItem.Active, 1);
    // The source cell's click ends a drag: it first tries to equip the item again in the slot it
    // came from.
    CellClick(cell.Object);
    EXPECT_EQ(DragItem.Active, 0);
    EXPECT_EQ(Hero->Equipment[1], Sword);
    // Back in the hand and also in the bag would mean the sword had been doubled.
    EXPECT_EQ(BagCount(Sword), 0);
    EXPECT_GE(Redressed, 1);
}

TEST_F(InventoryTest, ARefusingSlotShowsWhyAndEquipsNothing)
{
    TInventoryCell& hand = ArmedRightHand();
    TInventoryCell& head = EquipmentCell(CellHead, 600, 100);
    Grab(hand, 5);
    ASSERT_EQ(DragItem.Active, 1);
    // Moving over a cell during a drag already tests the item against it, before any release.
    CellEnter(head.Object);
    EXPECT_EQ(head.Flags & CellRefused, CellRefused);
    EXPECT_EQ(MainHint().Owner, head.Object);
    EXPECT_FALSE(HintText().empty());
    // The release over it equips nothing; the hint is shown again (and
    // still refuses).
    CellDrop(head.Object);
    EXPECT_EQ(head.Flags & CellRefused, CellRefused);
    EXPECT_NE(Hero->Equipment[3], Sword);
    EXPECT_EQ(DragItem.Active, 1) << "the drag goes on";
    // Released elsewhere: the source cell's click puts it back.
    CellClick(hand.Object);
    EXPECT_EQ(DragItem.Active, 0);
    EXPECT_EQ(Hero->Equipment[1], Sword);
    EXPECT_EQ(BagCount(Sword), 0);
}

TEST_F(InventoryTest, ACancelThatCannotReequipPutsTheItemInTheBagOnce)
{
    TInventoryCell& hand = ArmedRightHand();
    Grab(hand, 5);
    ASSERT_EQ(DragItem.Active, 1);
    // The personage can no longer wield it (his class changed meanwhile).
    Hero->Weapon[1] = static_cast<uint8_t>(TWeaponClass::Axe);
    // Makes sure the class change really causes a refusal; otherwise the click below would simply
    // equip the sword again.
    ASSERT_NE(GetItemEquipRefusal(*Hero, Sword, 1), ieMayEquip);
    CellClick(hand.Object);
    EXPECT_EQ(DragItem.Active, 0);
    EXPECT_NE(Hero->Equipment[1], Sword);
    // Exactly one: 0 would mean the sword was lost and 2 that it was doubled.
    EXPECT_EQ(BagCount(Sword), 1);
    EXPECT_EQ(hand.Item, 0) << "never into the display cell alone";

    // A screen closing mid-drag ends it the same way.
    TInventoryCell& head = EquipmentCell(CellHead, 600, 100);
    TIntArray removed;
    // Brings back the state before the drag: the class fits again, the sword is equipped and
    // shown, and the bag is emptied so that the final sum starts from nothing.
    Hero->Weapon[1] = static_cast<uint8_t>(TWeaponClass::Sword);
    EquipItem(*Hero, Sword, 1, removed, 1.0f);
    hand.SetItem(Sword);
    Bag.Buckets[CategoryWeapons].Items.clear();
    Grab(hand, 5);
    ASSERT_EQ(DragItem.Active, 1);
    DragItem.Finish(true);
    // Either place is accepted, but the sum must be 1, so the sword is neither lost nor doubled.
    EXPECT_EQ((Hero->Equipment[1] == Sword ? 1 : 0) + BagCount(Sword), 1);
    (void)head;
}

TEST_F(InventoryTest, EmptyCellHints)
{
    TInventoryCell& left = EquipmentCell(CellHandLeft, 300, 300);
    CellEnter(left.Object);
    EXPECT_EQ(MainHint().Owner, left.Object);
    EXPECT_EQ(HintText(), "Left hand (empty)|");
    EXPECT_EQ(left.Flags, 0) << "nothing to highlight";

    MainHint().Close();
    // Without the reset the hint would still belong to the left hand, and its old text could hide
    // what the next cell does.
    MainHint().Reset();
    TInventoryCell& slot11 = EquipmentCell(CellSlot11, 400, 300);
    CellEnter(slot11.Object);
    // An empty cell of this kind has no text of its own and must not take over the hint.
    EXPECT_NE(MainHint().Owner, slot11.Object);
}

TEST_F(InventoryTest, CellHoverFadeAndAFreeItemsTradeButton)
{
    TInventoryCell& hand = ArmedRightHand();
    hand.Flags = CellHovered;
    // A time of 60 in the past puts the fade about halfway: 127 of 255 while coming in, and 255 -
    // 127 = 128 while going out.
    hand.Object->EnterTime = Now - 60;
    hand.Draw();
    EXPECT_EQ(Of(Drawn(), KitState.InventorySprites.Selection),
              (std::vector<TDrawn>{{KitState.InventorySprites.Selection, hand.X, hand.Y, 127}}));
    // The enter time is cleared so that only the leave time drives the second fade.
    hand.Object->EnterTime = -1;
    hand.Object->LeaveTime = Now - 60;
    hand.Draw();
    EXPECT_EQ(Of(Drawn(), KitState.InventorySprites.Selection).at(0).Alpha, 128);

    TInventoryCell& shop = EquipmentCell(CellShopSell, 100, 100);
    shop.SetItem(Sword);
    EXPECT_EQ(shop.Price, 0) << "no building, no price";
    shop.SetPosition(100, 100);
    // The button exists even for a free item; it is hidden and disabled, so there is nothing to
    // press.
    ASSERT_NE(shop.TradeButton, nullptr);
    EXPECT_EQ(shop.TradeButton->Visible, 0);
    EXPECT_EQ(shop.TradeButton->Enabled, 0);
}

TEST_F(InventoryTest, SortKeysAre64Bit)
{
    // Fills the table up to entry 5, which the lines below overwrite, so the item number in the
    // expected keys is fixed.
    while (ItemCount < 5)
        AddItem(TItemType::Item);
    ItemTable[5] = TItems{};
    ItemTable[5].MainType = static_cast<uint8_t>(TItemType::Sword);
    ItemTable[5].EquipmentType = 1;
    ItemTable[5].Cost = 100;
    ItemTable[5].Strength = 20;
    ItemTable[5].Abs[statAttackBlow] = 30;
    // The key is made of cost, strength and item number: 100 * 1,000,000 + 20 * 1,000 + 5 =
    // 100,020,005.
    EXPECT_EQ(ItemSortKey(5), 100'020'005);

    KitState.SortByUsability = 1;
    TIntArray removed;
    // The sword slot goes back to its default item before the personage is used for the rating, so
    // item 5 is compared with that.
    RestoreDefaultItem(*Hero, 1, removed);
    KitState.UsabilityPersonage = *Hero;
    ASSERT_EQ(RateItem(5), 1);
    // With usability in front the key passes 20 billion, far above the 2,147,483,647 a 32-bit
    // integer can hold. The cost of 100 now sits in the thousands and the item number still comes
    // last.
    EXPECT_EQ(ItemSortKey(5), int64_t{20'200'100'005});

    // An item he cannot use goes after everything usable or neutral.
    ItemTable[Axe].Cost = 100000;
    // The axe is by far the dearest item here, so it can come last only because its rating goes
    // before its cost.
    ASSERT_EQ(RateItem(Axe), -1);
    std::vector<int32_t> items = {Axe, Potion, 5};
    SortItems(items);
    EXPECT_EQ(items.back(), Axe);
    KitState.SortByUsability = 0;
    // With usability off the cost leads, and the same axe moves from last to first. The two copies
    // are given apart to show that sorting brings them together.
    items = {Potion, Axe, 5, Axe};
    SortItems(items);
    EXPECT_EQ(items, (std::vector<int32_t>{Axe, Axe, 5, Potion})) << "dearer first, copies together";
}

TEST_F(InventoryTest, AllBackToWeaponsKeepsTheOrder)
{
    const int32_t Bow = AddItem(TItemType::Bow);
    const int32_t Helm = AddItem(TItemType::Helm);
    // The two costs fix the order of helm and bow in the merged list: 60 stands before 50,
    // although the items are weapons and armour.
    ItemTable[Bow].Cost = 50;
    ItemTable[Helm].Cost = 60;
    for (int32_t item : {Sword, Helm, Bow, Potion, Axe})
        Bag.AddItem(item);
    Bag.Show(0, 0, 384, 384);
    // The argument is a code and not a category: 1 opens the category of everything, 2 the
    // weapons, and 0 the one that is never shown.
    Bag.ShowCategory(1);
    EXPECT_EQ(Bag.Category, CategoryAll);
    EXPECT_EQ(Bag.Buckets[CategoryAll].Items, (std::vector<int32_t>{Sword, Axe, Helm, Bow, Potion}));
    Bag.ShowCategory(2);
    EXPECT_EQ(Bag.Category, CategoryWeapons);
    // Items are moved between buckets, not copied, so the bucket of everything must be empty once
    // a single category is open.
    EXPECT_TRUE(Bag.Buckets[CategoryAll].Items.empty());
    // The weapons keep the order they had in the merged list, with the helm between them taken
    // out.
    EXPECT_EQ(Bag.Buckets[CategoryWeapons].Items, (std::vector<int32_t>{Sword, Axe, Bow}));
    EXPECT_EQ(Bag.Buckets[CategoryArmour].Items, (std::vector<int32_t>{Helm}));
    EXPECT_EQ(Bag.Buckets[CategoryPotions].Items, (std::vector<int32_t>{Potion}));
    ASSERT_GE(Bag.Cells.size(), 3u);
    EXPECT_EQ(Bag.Cells[0]->Item, Sword);
    EXPECT_EQ(Bag.Cells[2]->Item, Bow);
    // The list may keep spare cells or none, so a missing fourth cell counts the same as an empty
    // one.
    EXPECT_EQ(Bag.Cells.size() > 3 ? Bag.Cells[3]->Item : 0, 0);

    // Code 0 (the category never shown) shows no cell.
    Bag.ShowCategory(0);
    EXPECT_EQ(Bag.Category, CategoryOther);
    Bag.LayoutCells(true);
    Bag.Draw();
    EXPECT_TRUE(Of(Drawn(), KitState.InventorySprites.SlotInventory).empty());
}

TEST_F(InventoryTest, NineItemsInTwoRowsScrollOneRow)
{
    for (int32_t i = 0; i < 9; i++)
        Bag.AddItem(Sword);
    // Cells are 96 pixels, so 384 by 192 holds four across and two down. Nine items need three
    // rows, and one row is left to scroll.
    Bag.Show(100, 100, 384, 192);
    Bag.ShowCategory(2);
    Bag.LayoutCells(true);
    EXPECT_EQ(Bar->Enabled, 1);
    EXPECT_EQ(Bag.ScrollOffset, 0);
    EXPECT_EQ(Bag.Cells[8]->Shown, 0) << "the third row is outside";

    // One wheel notch is 120, and a negative value goes down the list.
    GUI_Input.Wheel = -120;
    ListWheel(Bag.BackArea);
    EXPECT_FLOAT_EQ(Bar->Position, 1.0f);
    EXPECT_EQ(Bag.ScrollOffset, 96);
    EXPECT_EQ(Bag.Cells[0]->Shown, 0);
    // Cell 4 is the first of the second row; after one step it stands at the list's top edge, 100.
    EXPECT_EQ(Bag.Cells[4]->Y, 100);
    EXPECT_EQ(Bag.Cells[4]->Object->Enabled, 1);
    EXPECT_EQ(Bag.Cells[8]->Object->Enabled, 1);
    GUI_Input.Wheel = -120;
    // The wheel is turned over a cell this time, which must scroll the list just as the background
    // does.
    ListWheel(Bag.Cells[4]->Object);
    EXPECT_FLOAT_EQ(Bar->Position, 1.0f) << "not beyond the end";
    GUI_Input.Wheel = 120;
    ListWheel(Bag.BackArea);
    EXPECT_EQ(Bag.ScrollOffset, 0);

    // A list 150 high: the second row overlaps its edge and takes no click.
    Bag.Show(100, 100, 384, 150);
    Bag.LayoutCells(true);
    // The list ends at 250, while the second row covers 196 to 292. It is still drawn, but only
    // cells that lie fully inside can be clicked.
    EXPECT_EQ(Bag.Cells[0]->Object->Enabled, 1);
    EXPECT_EQ(Bag.Cells[4]->Object->Enabled, 0);
    EXPECT_EQ(Bag.Cells[4]->Shown, 1);
}

// The army's goods shown plain (as the Hire tab shows them) and then for
// sale again: the same nine cells in rows of 96 without a price or a trade
// button, then in rows of 144 with them; the wheel steps a row of each.
TEST_F(InventoryTest, GoodsCellsShownPlainAndForSale)
{
    TInventoryList goods;
    goods.Create(Window, ListArmyGoods);
    goods.BindScrollBar("sb_Bar", "s_SBBody");
    for (int32_t i = 0; i < 9; i++)
        goods.AddItem(Sword);
    // The plain mode comes twice so that the last round shows nothing left over from the one for
    // sale. The visible cells are whole rows times four: 300 / 96 gives 3 rows and 12 cells, 300 /
    // 144 gives 2 rows and 8.
    const struct {
        bool Plain;
        int32_t Row;          // pixels between rows
        int32_t Visible;      // cells that fit 300 pixels
        int32_t Background;   // the cells' slot picture
        int32_t ButtonsShown; // trade buttons of the first row
    } modes[] = {
        {true, BagRowHeight, 12, KitState.InventorySprites.SlotInventory, 0},
        {false, ShopRowHeight, 8, KitState.InventorySprites.SlotShop, 4},
        {true, BagRowHeight, 12, KitState.InventorySprites.SlotInventory, 0},
    };
    for (const auto& mode : modes) {
        goods.SetPlainCells(mode.Plain);
        goods.Category = 0;
        goods.ShowCategory(1);
        goods.Show(100, 100, 384, 300);
        for (auto& cell : goods.Cells) {
            // The price is set in the plain mode too, so a missing trade button there comes from
            // the mode and not from a price of 0.
            cell->Price = 50;    // as a building would price them
            cell->Usability = 0; // the neutral slot picture
        }
        // The previous mode may have left the bar scrolled, which would shift the rows checked
        // below.
        Bar->SetPosition(0);
        goods.LayoutCells(true);
        ASSERT_EQ(goods.Cells.size(), 9u);
        EXPECT_EQ(goods.RowHeight(), mode.Row) << mode.Plain;
        EXPECT_EQ(goods.VisibleCells(), mode.Visible) << mode.Plain;
        EXPECT_EQ(goods.Cells[4]->Y, 100 + mode.Row) << mode.Plain;
        EXPECT_EQ(goods.Cells[8]->Y, 100 + 2 * mode.Row) << mode.Plain;
        int32_t buttons = 0;
        for (int32_t i = 0; i < 4; i++) {
            EXPECT_EQ(goods.Cells[static_cast<size_t>(i)]->Object->Height, mode.Row) << mode.Plain;
            const TGUI_Button* button = goods.Cells[static_cast<size_t>(i)]->TradeButton;
            buttons += button != nullptr && button->Visible != 0 ? 1 : 0;
        }
        EXPECT_EQ(buttons, mode.ButtonsShown) << mode.Plain;
        // Throws away what was recorded so far, so that the next call returns only these nine
        // cells' drawing.
        Drawn();
        for (auto& cell : goods.Cells)
            cell->Draw();
        const std::vector<TDrawn> drawn = Drawn();
        EXPECT_EQ(Of(drawn, mode.Background).size(), 9u) << mode.Plain;
        EXPECT_TRUE(Of(drawn, mode.Plain ? KitState.InventorySprites.SlotShop : KitState.InventorySprites.SlotInventory).empty())
            << mode.Plain;
        // The list scrolls when its rows overflow: one row of its own height.
        GUI_Input.Wheel = -120;
        ListWheel(goods.BackArea);
        // Plain, the nine cells take three rows that all fit, so the wheel does nothing. For sale,
        // only two of the three rows fit, and one notch moves the list by 144.
        EXPECT_EQ(goods.ScrollOffset, mode.Plain ? 0 : ShopRowHeight) << mode.Plain;
        GUI_Input.Wheel = 0;
    }
    goods.Destroy();
}

TEST_F(InventoryTest, FillAndStoreAnArmy)
{
    // Entry 0 is not an item and has to survive the round trip. With a count of 4 the entries 1 to
    // 4 are read: the sword, a 0 that is skipped, -Axe and the potion. The last sword lies beyond
    // the count and is not read.
    ArmyItems[PlayerArmy] = {7, Sword, 0, -Axe, Potion, Sword};
    GameArmies[PlayerArmy].ItemCount = 4;
    Bag.Fill(PlayerArmy);
    // The minus sign is kept while the item is in the list; storing writes the plain number.
    EXPECT_EQ(Bag.Buckets[CategoryWeapons].Items, (std::vector<int32_t>{Sword, -Axe}));
    EXPECT_EQ(Bag.Buckets[CategoryPotions].Items, (std::vector<int32_t>{Potion}));
    Bag.Store(PlayerArmy);
    // The stored list is rewritten without the gap and without the old tail, and the count falls
    // from 4 to 3.
    EXPECT_EQ(ArmyItems[PlayerArmy], (TIntArray{7, Sword, Axe, Potion}));
    EXPECT_EQ(GameArmies[PlayerArmy].ItemCount, 3);

    // A count beyond the list reads what is there.
    ArmyItems[PlayerArmy] = {0, Sword};
    // Reading has to stop at the end of the list, whatever the count says.
    GameArmies[PlayerArmy].ItemCount = 50;
    Bag.Fill(PlayerArmy);
    EXPECT_EQ(Bag.Buckets[CategoryWeapons].Items, (std::vector<int32_t>{Sword}));
}

TEST_F(InventoryTest, AShopStoresAtMostForty)
{
    TInventoryList shop;
    shop.Create(Window, ListShop);
    // The axe is added last as number 41, so any place it took among the forty would show.
    for (int32_t i = 0; i < 41; i++)
        shop.AddItem(i == 40 ? Axe : Sword);
    shop.Store(1);
    // Shop places count from 1, which makes 40 the last one.
    EXPECT_EQ(GameBuildings[1].ShopItems[40], Sword);
    shop.Fill(1);
    EXPECT_EQ(shop.Buckets[CategoryWeapons].Items.size(), 40u);
    shop.Destroy();
}

TEST_F(InventoryTest, ABagItemDroppedOnAnotherListMoves)
{
    TInventoryList other;
    other.Create(Window, ListBag);
    Bag.AddItem(Sword);
    Bag.Show(0, 0, 384, 192);
    Bag.ShowCategory(2);
    other.Show(500, 0, 384, 192);
    Bag.LayoutCells(true);
    TInventoryCell& cell = *Bag.Cells[0];
    Grab(cell, 4);
    ASSERT_EQ(DragItem.Active, 1);
    // The pointer is at 44, yet the grab point is 48, half of a 96 pixel cell: an item from a list
    // is held by its middle, one from an equipment cell by the point under the mouse.
    EXPECT_EQ(DragItem.GrabX, 48);
    EXPECT_TRUE(Bag.Buckets[CategoryWeapons].Items.empty()) << "out of the list at once";
    // The drop goes to the other list's drop region, and that list files the item by its own
    // category.
    ListDrop(other.DropRegion);
    EXPECT_EQ(DragItem.Active, 0);
    EXPECT_EQ(other.Buckets[CategoryWeapons].Items, (std::vector<int32_t>{Sword}));
    EXPECT_TRUE(Bag.Buckets[CategoryWeapons].Items.empty());
    other.Destroy();
}

TEST_F(InventoryTest, AListItemReleasedWhereNothingTakesItGoesBack)
{
    Bag.AddItem(Sword);
    Bag.Show(0, 0, 384, 192);
    Bag.ShowCategory(2);
    Bag.LayoutCells(true);
    TInventoryCell& cell = *Bag.Cells[0];
    Grab(cell, 4);
    ASSERT_EQ(DragItem.Active, 1);
    // For a list cell the source's click puts the item back in its bucket, and the cell shows it
    // again at once.
    CellClick(cell.Object);
    EXPECT_EQ(DragItem.Active, 0);
    EXPECT_EQ(Bag.Buckets[CategoryWeapons].Items, (std::vector<int32_t>{Sword}));
    EXPECT_EQ(Bag.Cells[0]->Item, Sword);
}

TEST_F(InventoryTest, CategoriesAndFilterBoxes)
{
    const struct {
        TItemType Type;
        int32_t Category;
    } cases[] = {{TItemType::Sword, 1},  {TItemType::Lance, 1},    {TItemType::Spectral, 7}, {TItemType::Arrow, 1},
                 {TItemType::Shield, 2}, {TItemType::Clothes, 2},  {TItemType::Amulet, 4},   {TItemType::Ring, 4},
                 {TItemType::Potion, 5}, {TItemType::Scroll, 1},   {TItemType::SpellBook, 1}, {TItemType::Horse, 6},
                 {TItemType::HorseItem, 6}, {TItemType::Item, 3}, {TItemType::Head, 7},    {TItemType::NPC, 7}};
    for (const auto& c : cases)
        EXPECT_EQ(GetItemCategory(AddItem(c.Type)), c.Category) << int(c.Type);
    // A number past the end of the item table is put in the category that is never shown instead
    // of being looked up.
    EXPECT_EQ(GetItemCategory(ItemCount + 1), CategoryOther);

    // The vector owns the boxes and the list only points at them, so the list must let go of them
    // before this function ends.
    std::vector<std::unique_ptr<TGUI_CheckBox>> boxes;
    for (int32_t i = 0; i < FilterBoxCount; i++) {
        boxes.push_back(std::make_unique<TGUI_CheckBox>(Render.get()));
        Bag.FilterBoxes[static_cast<size_t>(i)] = boxes.back().get();
    }
    // Showing a category also sets the boxes: those that stand for it are ticked and all others
    // cleared.
    Bag.ShowCategory(5); // talismans
    for (int32_t i = 0; i < FilterBoxCount; i++)
        EXPECT_EQ(boxes[static_cast<size_t>(i)]->Checked, FilterBoxCategories[i] == CategoryTalismans ? 1 : 0) << i;
    // TearDown still works on Bag after the boxes are gone, so the pointers are cleared here.
    Bag.FilterBoxes = {};
}

TEST_F(InventoryTest, FilterBoxHints)
{
    TGUI_CheckBox box(Render.get());
    box.Tag = 1;
    FilterBoxHint(&box);
    EXPECT_EQ(MainHint().Owner, &box);
    EXPECT_EQ(HintText(), "Weapons|");
    // The hint would otherwise still belong to the box, and the checks below would fail without
    // any new hint. It also keeps the hint from pointing at a local box after the test.
    MainHint().Reset();
    // A text of one letter, and tags outside the boxes', show nothing.
    for (int32_t tag : {2, 7, 0, 9}) {
        box.Tag = tag;
        FilterBoxHint(&box);
        EXPECT_NE(MainHint().Owner, &box) << tag;
    }
}

} // namespace
