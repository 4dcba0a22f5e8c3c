// The party kit's demonstration screen under the screen harness: army icons
// with their bars and marks, a hire card, a bag list, equipment cells and
// the two personage panels, built the way a party screen builds them. The
// script hovers a sword in the bag (its hint shows), drags it onto the
// right-hand cell and wheels the bag; the model, the bars' pixels and two
// pictures are looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "model/personage/Personage_Rules.h"
#include "model/tables/GameEnums.h"
#include "model/tables/Global.h"
#include "model/world/World_Tables.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "screens/kit/Duskmarch_PartyScreen.h"
#include "screens/front/Duskmarch_Loading.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/kit/Duskmarch_DragItem.h"
#include "screens/kit/Duskmarch_Inventory.h"
#include "screens/kit/panels/Duskmarch_PersIcon.h"
#include "screens/kit/panels/Duskmarch_PersPanels.h"
#include "tests/screens/ScreenHarness.h"

namespace {

// Icon i shows army slot i + 1, so these twelve icons cover slots 1 to 12.
constexpr int32_t IconCount = 12;
constexpr int32_t EquipCount = 8;

// Everything the demo screen owns, kept in one heap object. The test creates it before the army is
// built, and TearDown takes it apart and deletes it.
struct TPartyDemo {
    TGUI_GraphicWindow* Window = nullptr;
    TInventoryList Bag;
    TInventoryCell Equipment[EquipCount];
    TPersIcon Icons[IconCount];
    TPersIcon Hire;
    // The hire icon is bound to the address of this copy and reads it at each draw, so it has to
    // live as long as the icon does.
    TPersonage HirePersonage{};
    TPersInfoPanel Info;
    TSignsPanel Signs;
};
// The window handler, the draw callback and the filter callback are plain functions with no user
// data, so they reach the screen through this pointer. It is null while no demo exists, which
// TearDown checks.
TPartyDemo* Demo = nullptr;

void PartyDemo_Draw()
{
    Demo->Bag.Draw();
    for (TInventoryCell& cell : Demo->Equipment)
        cell.Draw();
    for (TPersIcon& icon : Demo->Icons)
        icon.Draw(0, 0);
    Demo->Hire.Draw(0, 0);
    Demo->Info.Draw();
    // Comes last so that the carried item is queued after the bag, the cells and the icons it
    // passes over.
    DragItem.Draw();
}

void PartyDemo_WindowHandler(int32_t state, TGUI_Window* window)
{
    if (state == GUI_STATE_ACTIVE)
        RunScreenActiveFrame(*window, PartyDemo_Draw, nullptr);
}

// Finds the clicked box by its address and turns its index into a category code. The third box
// after the first, cb_Filter3, has index 3 and so shows code 5, the talismans. An object that is
// not in the array changes nothing.
void PartyDemo_Filter(TGUI_Object* box)
{
    // The boxes stand for the codes of all, weapons, armour, talismans,
    // potions, horses and goods.
    static constexpr uint8_t codes[FilterBoxCount] = {1, 2, 3, 5, 6, 7, 4};
    for (int32_t i = 0; i < FilterBoxCount; i++)
        if (Demo->Bag.FilterBoxes[static_cast<size_t>(i)] == box) {
            Demo->Bag.ShowCategory(codes[i]);
            // The cells are laid out after the category is chosen, because the choice decides
            // which items they have to show.
            Demo->Bag.LayoutCells(true);
        }
}

// The demo's selection is the hero, in the camp.
bool PartyDemo_Selected(int32_t& army, int32_t& slot)
{
    army = PlayerArmy;
    slot = 1;
    return true;
}

// Copies the hero's equipment from the model into the cells. It runs when the screen is bound and
// again as the party context's refresh callback, which is how a cell comes to show an item dropped
// on it.
void PartyDemo_FillEquipment()
{
    // Must keep the same order as the array in PartyDemo_Create: cell i was created there with
    // kind i, and here the same index picks the equipment slot to read.
    static constexpr uint8_t kinds[EquipCount] = {CellHandRight, CellHandLeft, CellBody,    CellHead,
                                                  CellHorse,     CellAlterWeapon, CellAmulet1, CellBelt1};
    const TPersonage& hero = ArmyUnits[PlayerArmy][1];
    for (int32_t i = 0; i < EquipCount; i++)
        Demo->Equipment[i].SetItem(hero.Equipment[GetCellEquipSlot(kinds[i], false)]);
}

// Builds the controls inside the window without any personage data. PartyDemo_Bind supplies that
// afterwards and relies on the objects made here.
void PartyDemo_Create()
{
    Demo->Window = CreateScreenWindow("PartyDemo", PartyDemo_WindowHandler);
    TGUI_GraphicWindow& w = *Demo->Window;
    const int32_t bagX = w.GetValue("bag.x"), bagY = w.GetValue("bag.y");

    for (int32_t i = 0; i < IconCount; i++) {
        Demo->Icons[i].Create(&w, IconArmySlot, "ArmyPersIcon" + std::to_string(i));
        Demo->Icons[i].SetPosition(40 + i * 90, 60);
    }
    Demo->Hire.Create(&w, IconHireCard, "HirePersIcon0");
    Demo->Hire.SetPosition(1200, 300);

    Demo->Bag.Create(&w, ListBag);
    Demo->Bag.BindScrollBar("sb_Bar", "s_SBBody");
    for (int32_t i = 0; i < FilterBoxCount; i++) {
        // The cast gives null when the window has no such object or it is not a check box. The
        // null is stored as it is, and the block below then sets no handlers.
        auto* box = dynamic_cast<TGUI_CheckBox*>(w.FindObject("cb_Filter" + std::to_string(i)));
        Demo->Bag.FilterBoxes[static_cast<size_t>(i)] = box;
        if (box != nullptr) {
            box->Tag = FilterBoxCategories[i] == CategoryAll ? 8 : FilterBoxCategories[i];
            box->OnEnter = FilterBoxHint;
            box->OnClick = PartyDemo_Filter;
        }
    }

    static constexpr uint8_t kinds[EquipCount] = {CellHandRight, CellHandLeft, CellBody,    CellHead,
                                                  CellHorse,     CellAlterWeapon, CellAmulet1, CellBelt1};
    const int32_t ex = w.GetValue("equip.x"), ey = w.GetValue("equip.y");
    // Three rows of two cells, 100 pixels apart, with the amulet and belt cells in a separate
    // column 210 to the right. The entries follow the order of kinds.
    const int32_t at[EquipCount][2] = {{ex, ey},       {ex + 100, ey},       {ex, ey + 100}, {ex + 100, ey + 100},
                                       {ex, ey + 200}, {ex + 100, ey + 200}, {ex + 210, ey}, {ex + 210, ey + 80}};
    for (int32_t i = 0; i < EquipCount; i++) {
        Demo->Equipment[i].Create(&w, kinds[i], at[i][0], at[i][1], nullptr);
        Demo->Equipment[i].LinkedList = &Demo->Bag;
        Demo->Equipment[i].SetPosition(at[i][0], at[i][1]);
    }
    Demo->Info.Create(&w);
    Demo->Signs.Create(&w);
    Demo->Bag.Show(bagX, bagY, w.GetValue("bag.width"), w.GetValue("bag.height"));
}

// Binds the army and fills the panels, as a party screen does when it opens.
void PartyDemo_Bind()
{
    TGUI_GraphicWindow& w = *Demo->Window;
    for (int32_t i = 0; i < IconCount; i++) {
        TPersonage& p = ArmyUnits[PlayerArmy][i + 1];
        // Slots 1 to 5 are row 1, 6 to 9 row 2 and 10 to 12 row 3. For i = 5, slot 6, the first
        // test fails and the second gives row 2.
        const int32_t row = i < 5 ? 1 : i < 9 ? 2 : 3;
        // A zero UnitType marks an empty slot. It is bound as null so that the icon draws an empty
        // frame for its row instead of a blank personage.
        Demo->Icons[i].SetPersonage(p.UnitType != 0 ? &p : nullptr, PlayerArmy, i + 1, row, 1);
    }
    // Icon 0 is slot 1, the slot that PartyDemo_Selected reports; the two have to agree.
    Demo->Icons[0].Flags |= IconSelected;
    Demo->Hire.SetPersonage(&Demo->HirePersonage, -1, 1, 0, 0);
    // Filling comes first: it loads the army's items into the list, and the category and the cell
    // layout are then worked out from them.
    Demo->Bag.Fill(PlayerArmy);
    Demo->Bag.ShowCategory(1);
    Demo->Bag.LayoutCells(true);
    PartyDemo_FillEquipment();
    const TPersonage& hero = ArmyUnits[PlayerArmy][1];
    Demo->Info.SetPersonage(hero);
    Demo->Info.Show(w.GetValue("info.x"), w.GetValue("info.y"), false);
    Demo->Signs.SetPosition(w.GetValue("signs.x"), w.GetValue("signs.y"));
    Demo->Signs.SetPersonage(hero, 3, false);
    Demo->Signs.Show();
}

// Takes the colour as 0xRRGGBB and asks for a clear lead of one channel, so shading within the bar
// does not matter. For 0x20A030 the channels are 32, 160 and 48, and 160 exceeds both others by
// more than 40.
bool Green(uint32_t rgb)
{
    const int r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
    return g > r + 40 && g > b + 40;
}
bool Red(uint32_t rgb)
{
    const int r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
    return r > g + 60 && r > b + 60;
}
// Neighbouring channels may differ by up to 23, so 100, 123, 146 still passes. The lower bound on
// red keeps black and very dark pixels from counting as grey.
bool Grey(uint32_t rgb)
{
    const int r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
    return std::abs(r - g) < 24 && std::abs(g - b) < 24 && r > 80;
}

class PartyDemoTest : public TScreenHarness {
protected:
    // Also runs when an assertion ends the test early, hence the checks for a missing demo or
    // window. The kit objects are destroyed while their window still exists, and the window is
    // deleted after them.
    void TearDown() override
    {
        if (Demo != nullptr) {
            DragItem.Init();
            if (Demo->Window != nullptr) {
                // The list holds plain pointers, so the window has to leave it before being
                // deleted. If the window was not opened, nothing matches and the list stays as it
                // was.
                GUI_OpenWindows.erase(std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), Demo->Window),
                                      GUI_OpenWindows.end());
                for (TPersIcon& icon : Demo->Icons)
                    icon.Destroy();
                Demo->Hire.Destroy();
                for (TInventoryCell& cell : Demo->Equipment)
                    cell.Destroy();
                Demo->Bag.Destroy();
                Demo->Info.Destroy();
                Demo->Signs.Destroy();
                delete Demo->Window;
            }
            delete Demo;
            Demo = nullptr;
        }
        // The registered screen's callbacks use Demo, which is gone by now.
        SetCurrentPartyScreen(nullptr);
        TScreenHarness::TearDown();
    }

    // The sample tables, and an army whose hero may wield a sword of them.
    bool BuildArmy()
    {
        LoadBonuses();
        LoadSpells();
        LoadItems();
        LoadUnitTypes();
        // Looks for the first unit type and sword that fit together. Both loop conditions test
        // SwordType, so one find ends both loops.
        for (int32_t type = 1; type <= UnitTypeCount && SwordType == 0; type++)
            for (int32_t item = 1; item <= ItemCount && SwordType == 0; item++) {
                if (ItemTable[item].MainType != static_cast<uint8_t>(TItemType::Sword) || ItemTable[item].Image < 1)
                    continue;
                TPersonage p{};
                std::memset(static_cast<void*>(&p), 0, sizeof p);
                p.UnitType = type;
                TIntArray removed;
                ReloadPersonage(p, 4, -1, removed);
                // The sword must differ from what the unit already holds in slot 1. Otherwise the
                // check after the drop would pass even if the drag had done nothing.
                if (p.Equipment[1] != item && GetItemEquipRefusal(p, item, 1) == ieMayEquip) {
                    SwordType = type;
                    Sword = item;
                }
            }
        if (SwordType == 0)
            return false;
        for (int32_t slot = 1; slot <= ArmySlotCount; slot++)
            std::memset(static_cast<void*>(&ArmyUnits[PlayerArmy][slot]), 0, sizeof(TPersonage));
        for (int32_t slot = 1; slot <= 9; slot++) {
            TPersonage& p = ArmyUnits[PlayerArmy][slot];
            // The remainder lies between 0 and UnitTypeCount - 1, so adding 1 gives a valid type
            // whatever the size of the table.
            p.UnitType = slot == 1 ? SwordType : 1 + (slot * 3) % UnitTypeCount;
            TIntArray removed;
            ReloadPersonage(p, 4, -1, removed);
            p.Hits = static_cast<int16_t>(p.Stats[statHits]);
            p.FullHits = p.Stats[statHits];
        }
        // Bars with every part; a dead, a wounded and an unpaid personage; a
        // level to spend.
        auto hurt = [](TPersonage& p, int32_t full, int32_t capped, int32_t hits, int32_t wounds) {
            p.FullHits = full;
            p.Stats[statHits] = static_cast<int16_t>(capped);
            p.Hits = static_cast<int16_t>(hits);
            p.Wounds = wounds;
            p.WoundLimit = 4;
        };
        // This is the bar whose pixels the test samples through Icons[1]. The 30, 45 and 60 are
        // repeated in the arithmetic there and must change together.
        hurt(ArmyUnits[PlayerArmy][2], 60, 45, 30, 0);
        hurt(ArmyUnits[PlayerArmy][3], 60, 45, 30, 2);
        // No hits at all gives the dead mark, while the single hit of the next slot gives the
        // wounded mark.
        hurt(ArmyUnits[PlayerArmy][4], 60, 60, 0, 0);
        hurt(ArmyUnits[PlayerArmy][5], 60, 60, 1, 1);
        ArmyUnits[PlayerArmy][6].UpkeepDebt = 2;
        ArmyUnits[PlayerArmy][7].UpgradePoints = 1;
        ArmyUnits[PlayerArmy][8].HireKind = 1;
        ArmyUnits[PlayerArmy][9].HireKind = 3;
        // Copied after the wounds are set, so the hire card shows the same three-part bar.
        // HireKind is then changed on the copy alone.
        Demo->HirePersonage = ArmyUnits[PlayerArmy][2];
        Demo->HirePersonage.HireKind = 1;

        TIntArray& bag = ArmyItems[PlayerArmy];
        // Entry 0 is a placeholder and items start at index 1, which is why ItemCount below is the
        // size less one.
        bag = {0, Sword};
        // Stops at 16 entries, that is 15 items. The sword is skipped so that the bag holds
        // exactly one, which the search for its cell and the final count of zero depend on.
        for (int32_t item = 1; item <= ItemCount && bag.size() < 16; item++)
            if (item != Sword && ItemTable[item].Image >= 1 && GetItemCategory(item) != CategoryOther)
                bag.push_back(item);
        GameArmies[PlayerArmy].ItemCount = static_cast<int32_t>(bag.size()) - 1;
        return true;
    }

    int32_t BagItems() const
    {
        int32_t n = 0;
        for (const TItemBucket& bucket : Demo->Bag.Buckets)
            n += static_cast<int32_t>(bucket.Items.size());
        return n;
    }

    // Zero means that no fitting pair has been found; BuildArmy uses it as its stop condition and
    // its failure test.
    int32_t SwordType = 0;
    int32_t Sword = 0;
};

TEST_F(PartyDemoTest, HoverDragAndWheel)
{
    InstallFixture("screens/PartyDemo.ini", "Interface/PartyDemo.ini");
    ASSERT_TRUE(Start());
    // Must exist before BuildArmy, which writes the hire personage into it.
    Demo = new TPartyDemo();
    ASSERT_TRUE(BuildArmy()) << "no sample unit type wields a sample sword";
    LoadIconSprites();
    LoadInventorySprites();
    LoadPanelSprites();
    // Static because the kit keeps a pointer to the screen until TearDown clears it, and TearDown
    // runs after this function's locals are gone.
    static const TPartyContext context{
        .SelectedPersonage = PartyDemo_Selected,
        .RefreshTentPersonageModel = [](int32_t, int32_t, bool) { PartyDemo_FillEquipment(); }};
    static const TPartyScreen screen{&context, nullptr};
    SetCurrentPartyScreen(&screen);
    PartyDemo_Create();
    ASSERT_NE(Demo->Bag.ScrollBar, nullptr);
    PartyDemo_Bind();
    OpenScreen(Demo->Window);
    ASSERT_TRUE(IsOpen(Demo->Window));
    WaitFrames(2);

    // The icons: the bar of icon 1 (hits 30 of 60, capped at 45) in its
    // three colours.
    const TPersIcon& barred = Demo->Icons[1];
    const int32_t bx = barred.GuiObject->X + 3, by = barred.GuiObject->Y + 89 + 3;
    int32_t w = 0, h = 0;
    // The size is asked of the image, because drawing a bar cuts the sprite's own width down to
    // the visible slice.
    ASSERT_TRUE(SpriteImageSize(barred.BarFull, w, h));
    // Splits the width as the bar does. For a width of 80, 30 of 60 hits give 40 healthy pixels
    // and the cap of 45 leaves 20 lost ones at the right end. The samples then fall at 20, 50 and
    // 70, the middle of each part, away from rounding at the edges.
    const int32_t healthy = w / 2, lost = w - w * 45 / 60;
    EXPECT_TRUE(Green(Pixel(bx + healthy / 2, by))) << std::hex << Pixel(bx + healthy / 2, by);
    EXPECT_TRUE(Red(Pixel(bx + (healthy + w - lost) / 2, by))) << std::hex << Pixel(bx + (healthy + w - lost) / 2, by);
    EXPECT_TRUE(Grey(Pixel(bx + w - lost / 2, by))) << std::hex << Pixel(bx + w - lost / 2, by);
    Shot("party_icons");

    // Hovering the sword in the bag shows its hint.
    TInventoryCell* swordCell = nullptr;
    for (auto& cell : Demo->Bag.Cells)
        if (cell->Item == Sword)
            swordCell = cell.get();
    ASSERT_NE(swordCell, nullptr);
    const int32_t sx = swordCell->X + 48, sy = swordCell->Y + 48;
    Move(sx, sy);
    WaitFrames(3);
    ASSERT_EQ(MainHint().State, HintShown);
    EXPECT_EQ(MainHint().Owner, swordCell->Object);

    // The drag onto the right-hand cell.
    const int32_t before = BagItems();
    TInventoryCell& hand = Demo->Equipment[0];
    Press();
    WaitFrames(1);
    // A small move with the button held turns the press into a drag.
    Move(sx + 4, sy + 2);
    WaitFrames(2);
    ASSERT_EQ(DragItem.Active, 1);
    EXPECT_EQ(DragItem.ItemNumber, Sword);
    Move(hand.X + 40, hand.Y + 40);
    WaitFrames(2);
    Advance(200);
    WaitFrames(2);
    EXPECT_EQ(hand.Flags & CellHovered, CellHovered);
    // The cell accepts the sword because BuildArmy chose a unit type that may equip it in this
    // slot.
    EXPECT_EQ(hand.Flags & CellRefused, 0);
    Shot("party_drag");
    Release();
    WaitFrames(3);
    EXPECT_EQ(DragItem.Active, 0);
    // The model is checked first and the cell after it, since the cell is filled from the model by
    // the refresh callback.
    EXPECT_EQ(ArmyUnits[PlayerArmy][1].Equipment[1], Sword);
    EXPECT_EQ(hand.Item, Sword);
    const int32_t after = BagItems();
    // The sword left the bag; what the hand held before came back into it
    // unless it was the unit's own default.
    EXPECT_LE(after, before);
    // With 15 items before, 15 means that the old weapon came back and 14 that it did not.
    EXPECT_GE(after, before - 1);
    // Writes the list back to the army's items so that the count below sees the state after the
    // drop. The count starts past the placeholder at index 0.
    Demo->Bag.Store(PlayerArmy);
    EXPECT_EQ(std::count(ArmyItems[PlayerArmy].begin() + 1, ArmyItems[PlayerArmy].end(), Sword), 0);

    // The wheel over the bag scrolls one row.
    Move(Demo->Bag.X + 100, Demo->Bag.Y + 100);
    WaitFrames(2);
    // Read after the drop, so the check measures the wheel's own step whatever the offset was.
    const int32_t offset = Demo->Bag.ScrollOffset;
    Wheel(-1);
    WaitFrames(2);
    EXPECT_EQ(Demo->Bag.ScrollOffset, offset + BagRowHeight);
}

} // namespace
