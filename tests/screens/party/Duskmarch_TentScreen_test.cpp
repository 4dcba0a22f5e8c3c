// The camp window under the screen harness, on the sample tables: a knight
// hero with a level to spend, a village levy that may be promoted, a
// household knight on horseback who carries a lance and a sword, and a bag
// of twenty items. The camp is opened as the map's camp button opens it and
// closed with Esc.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/QX9_Math.h"
#include "model/Support.h"
#include "model/personage/Personage_Rules.h"
#include "model/save/BetaLog.h"
#include "model/save/SavedGame.h"
#include "model/tables/BonusType.h"
#include "model/tables/Global.h"
#include "model/world/Army_Operations.h"
#include "model/world/World_Tables.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_SceneMeshes.h"
#include "render/QX9_Render_Scenes.h"
#include "render/resources/QX9_Render_Textures.h"
#include "scenes/arena/Arena_Personages.h"
#include "scenes/arena/Arena_Scene.h"
#include "scenes/arena/Arena_SceneFile.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/map/Landscape_Armies.h"
#include "scenes/terrain/Landscape_Models.h"
#include "scenes/personage/PersonageRender.h"
#include "screens/kit/Duskmarch_PartyScreen.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/front/Duskmarch_GameLoading.h"
#include "screens/kit/Duskmarch_SharedSprites.h"
#include "screens/kit/Duskmarch_SharedTables.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_HintTexts.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/kit/Duskmarch_Base_Sound.h"
#include "screens/kit/Duskmarch_DragItem.h"
#include "screens/kit/panels/Duskmarch_InfoWindows.h"
#include "screens/kit/Duskmarch_Inventory.h"
#include "screens/kit/panels/Duskmarch_PersIcon.h"
#include "screens/kit/panels/Duskmarch_PersPanels.h"
#include "screens/map/Duskmarch_Map.h"
#include "screens/party/Duskmarch_Building.h"
#include "screens/party/Duskmarch_Tent.h"
#include "screens/party/Duskmarch_TentState.h"
#include "screens/party/Duskmarch_Tent_Trees.h"
#include "tests/screens/ScreenHarness.h"
#include "tests/screens/party/InputRowTest.h"
#include "screens/map/Duskmarch_MapState.h"
#include "screens/kit/Duskmarch_SoundState.h"

namespace {

constexpr int32_t HeroSlot = 1;
constexpr int32_t LevySlot = 2;
constexpr int32_t RiderSlot = 3;

// A personage of the unit type as the army hires it: its type's record,
// its equipment and its full hits.
void MakePersonageOfType(TPersonage& p, int32_t type)
{
    p.UnitType = type;
    TIntArray removed;
    ReloadPersonage(p, 4, -1, removed);
    p.Hits = static_cast<int16_t>(p.Stats[statHits]);
    p.FullHits = p.Stats[statHits];
}

// By the tag and file names the tables keep in every language.
int32_t TentUnitTypeTagged(const std::string& tag)
{
    for (int32_t t = 1; t <= UnitTypeCount; t++)
        if (UnitTypes[t].TagName.Str() == tag)
            return t;
    return 0;
}

int32_t TentItemOfFile(const std::string& file)
{
    for (int32_t i = 1; i <= ItemCount; i++)
        if (ItemTable[i].FileName == file)
            return i;
    return 0;
}

// The window asked for the sound since the log was last cleared.
bool TentHeard(int32_t sound)
{
    const std::vector<int32_t>& asked = SoundState.ScreenSoundsAsked;
    return std::find(asked.begin(), asked.end(), sound) != asked.end();
}

bool PendingCampOpen = false;

// The map window stands in for the real one: it is closed and opened again,
// and its camp button opens the camp.
void TentStandInMapHandler(int32_t state, TGUI_Window* window)
{
    if (state != GUI_STATE_ACTIVE)
        return;
    if (PendingCampOpen) {
        PendingCampOpen = false;
        TentScreen_Open(nullptr);
    }
    RenderAndPresentScene(window->DrawScene);
}

// The camp's rules, drags and hints: drawn on the small screen.
class TentScreenTest : public TScreenHarness {
protected:
    explicit TentScreenTest(const TPlayScreen& screen = SmallScreen) : TScreenHarness(screen) {}
    void TearDown() override
    {
        DragItem.Init();
        for (TGUI_Window* window : {static_cast<TGUI_Window*>(TentState.Window), static_cast<TGUI_Window*>(MapState.Window)})
            if (window != nullptr)
                GUI_OpenWindows.erase(std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), window),
                                      GUI_OpenWindows.end());
        delete MapState.Window;
        MapState.Window = nullptr;
        if (PopupCreated) {
            GUI_OpenWindows.erase(
                std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), PersonageInfoPopup.Window),
                GUI_OpenWindows.end());
            PersonageInfoScreen_Free(PersonageInfoPopup);
            PopupCreated = false;
        }
        TentScreen_Free();
        // The map models lived in this test's map scene.
        ResizeMapArmyRenders(0);
        PersonageMapMeshes.clear();
        // The shared sprites belong to this test's renderer: the next test
        // starts from the table as it was.
        std::copy(SavedSharedSprites.begin(), SavedSharedSprites.end(), SharedSprites);
        SavedSharedSprites.clear();
        BetaLogReset();
        SetCurrentPartyScreen(nullptr);
        ResetPlayServices();
        TScreenHarness::TearDown();
    }

    bool Build(int32_t heroPoints)
    {
        if (!Start())
            return false;
        BetaLogOpen(::testing::TempDir() + "tent_beta.dat", 1 << 20);
        LoadBonuses();
        LoadSpells();
        LoadItems();
        LoadUnitTypes();
        Knight = TentUnitTypeTagged("hero_knight");
        Levy = TentUnitTypeTagged("levy");
        Spearman = TentUnitTypeTagged("militia_spear");
        Rider = TentUnitTypeTagged("household_knight");
        Mace = TentItemOfFile("Mace_Rider");
        Palfrey = TentItemOfFile("Horse_Grey");
        LongSword = TentItemOfFile("Sword_Long");
        if (Knight == 0 || Levy == 0 || Spearman == 0 || Rider == 0 || Mace == 0 || Palfrey == 0 || LongSword == 0)
            return false;

        for (int32_t slot = 1; slot <= ArmySlotCount; slot++)
            std::memset(static_cast<void*>(&ArmyUnits[PlayerArmy][slot]), 0, sizeof(TPersonage));
        const int32_t types[4] = {0, Knight, Levy, Rider};
        for (int32_t slot = 1; slot <= 3; slot++)
            MakePersonageOfType(ArmyUnits[PlayerArmy][slot], types[slot]);
        ArmyUnits[PlayerArmy][HeroSlot].UpgradePoints = heroPoints;
        ArmyUnits[PlayerArmy][HeroSlot].Level = 1 + heroPoints;
        ArmyUnits[PlayerArmy][LevySlot].UpgradePoints = 1;
        // The rider on his palfrey, the sword in hand and the lance aside.
        TPersonage& rider = ArmyUnits[PlayerArmy][RiderSlot];
        rider.Equipment[13] = Palfrey;
        rider.Equipment[14] = LongSword;
        TIntArray removed;
        ReloadPersonage(rider, 0, -1, removed);
        SwitchWeaponSet(PlayerArmy, RiderSlot, false, removed);

        TGameArmy& army = GameArmies[PlayerArmy];
        army.PersonageCount = army.LivingCount = army.AbleCount = 3;
        std::memset(army.Formation, 0, sizeof army.Formation);
        army.Formation[0][0] = HeroSlot;
        army.Formation[0][1] = LevySlot;
        army.Formation[0][2] = RiderSlot;
        TIntArray& bag = ArmyItems[PlayerArmy];
        bag = {0, Mace};
        for (int32_t item = 1; item <= ItemCount && bag.size() < 21; item++)
            if (item != Mace && ItemTable[item].Image >= 1 && GetItemCategory(item) != CategoryOther)
                bag.push_back(item);
        army.ItemCount = static_cast<int32_t>(bag.size()) - 1;
        GameClock = int64_t{12} * 60 * 10000;

        SavedSharedSprites.assign(SharedSprites, SharedSprites + SharedSpriteCount);
        LoadSharedSprites();
        LoadIconSprites();
        LoadInventorySprites();
        LoadPanelSprites();
        TentScreen_Create();
        BuildTalentTree();
        SoundState.ScreenSoundsAsked.clear();
        MapState.Window = new TGUI_GraphicWindow(MainRender, "Map_Window");
        MapState.Window->Handler = TentStandInMapHandler;
        MapState.Window->DrawScene = MainRender->Scene_Find("2D")->Index;
        // A record per army for its model on the map, as the world's set-up
        // makes them; the map has made none yet.
        ResizeMapArmyRenders(static_cast<int32_t>(GameArmies.size()));
        return TentState.Window != nullptr;
    }

    // The camp opened from inside a frame of the map, as its camp button
    // opens it; the first time the map window is opened for it.
    void Open()
    {
        PendingCampOpen = true;
        if (!IsOpen(MapState.Window))
            OpenScreen(MapState.Window);
        WaitFrames(4);
    }

    void Esc()
    {
        KeyDown(HotkeyEscape);
        WaitFrames(2);
        KeyUp(HotkeyEscape);
        WaitFrames(3);
    }

    int32_t IconOfSlot(int32_t slot) const
    {
        for (int32_t n = 0; n < PanelIconCount; n++)
            if (TentState.ArmyPanel.Icons[n].Personage != nullptr && TentState.ArmyPanel.Icons[n].Slot == slot)
                return n;
        return -1;
    }

    void SelectSlot(int32_t slot)
    {
        const int32_t n = IconOfSlot(slot);
        ASSERT_GE(n, 0) << "slot " << slot;
        ClickObject(TentState.ArmyPanel.Icons[n].GuiObject);
        WaitFrames(2);
    }

    // The player's army's model on the map.
    static const TMapArmyGameRender& MapModel() { return ArmyRenders[static_cast<size_t>(PlayerArmy)]; }

    // The army's model stands on the map as its leader, carrying what the
    // leader carries now.
    static void ExpectMapModelOfLeader()
    {
        const TPersonage& leader = ArmyUnits[PlayerArmy][HeroSlot];
        const TMapArmyGameRender& model = MapModel();
        EXPECT_EQ(model.UpdatePending, 0);
        EXPECT_EQ(model.Render.UnitType, UnitTypes[leader.UnitType].UnitType);
        EXPECT_GE(model.Render.Instance, 0);
        EXPECT_EQ(model.Visible, 1);
        EXPECT_TRUE(PersonageEquipmentMatches(leader, model.Render));
    }

    // The first node in that state, -1 none.
    static int32_t NodeIn(const TUpgradeTree& tree, uint8_t state)
    {
        for (size_t i = 0; i < tree.Nodes.size(); i++)
            if (tree.Nodes[i].State == state && tree.Nodes[i].Object != nullptr)
                return static_cast<int32_t>(i);
        return -1;
    }

    // How often the item is owned: the bag (or the camp's list while it is
    // open) and every personage's equipment.
    int32_t Owned(int32_t item, bool listed) const
    {
        int32_t n = 0;
        if (listed) {
            for (const TItemBucket& bucket : TentState.ArmyItems.Buckets)
                n += static_cast<int32_t>(std::count(bucket.Items.begin(), bucket.Items.end(), item));
        } else {
            const TIntArray& bag = ArmyItems[PlayerArmy];
            for (size_t i = 1; i < bag.size(); i++)
                n += bag[i] == item ? 1 : 0;
        }
        for (int32_t slot = 1; slot <= ArmySlotCount; slot++)
            for (int32_t e = 1; e <= 14; e++)
                n += ArmyUnits[PlayerArmy][slot].Equipment[e] == item ? 1 : 0;
        return n;
    }

    int32_t TotalOwned(bool listed) const
    {
        int32_t n = listed ? static_cast<int32_t>(BagList().size()) : static_cast<int32_t>(ArmyBag().size());
        for (int32_t slot = 1; slot <= ArmySlotCount; slot++)
            for (int32_t e = 1; e <= 14; e++)
                n += ArmyUnits[PlayerArmy][slot].Equipment[e] != 0 ? 1 : 0;
        return n;
    }

    // The telemetry records of a kind written since `from`: their army, unit
    // type and value.
    static std::vector<std::array<int32_t, 3>> PersonageEvents(uint32_t from, uint8_t kind)
    {
        std::vector<std::array<int32_t, 3>> found;
        for (uint32_t at = from; at + 3 <= BetaLog.Size;) {
            uint16_t size = 0;
            std::memcpy(&size, BetaLog.Data.data() + at, 2);
            if (size < 3 || at + size > BetaLog.Size)
                break;
            if (BetaLog.Data[at + 2] == kind && size == 15) {
                std::array<int32_t, 3> fields{};
                std::memcpy(fields.data(), BetaLog.Data.data() + at + 3, 12);
                found.push_back(fields);
            }
            at += size;
        }
        return found;
    }

    std::vector<int32_t> BagList() const
    {
        std::vector<int32_t> items;
        for (int32_t b = 1; b <= BucketCount; b++)
            for (int32_t item : TentState.ArmyItems.Buckets[static_cast<size_t>(b)].Items)
                if (item != 0)
                    items.push_back(item < 0 ? -item : item);
        std::sort(items.begin(), items.end());
        return items;
    }

    std::vector<int32_t> ArmyBag() const
    {
        const TIntArray& bag = ArmyItems[PlayerArmy];
        std::vector<int32_t> items(bag.begin() + 1, bag.end());
        items.erase(std::remove(items.begin(), items.end(), 0), items.end());
        std::sort(items.begin(), items.end());
        return items;
    }

    // Grabs what the cell shows, moves it a little so that the drag begins.
    void Grab(const TInventoryCell& cell)
    {
        MoveOver(*cell.Object);
        WaitFrames(2);
        Press();
        WaitFrames(1);
        MoveOver(*cell.Object, 14, 10);
        WaitFrames(2);
    }

    // The view the arena renders with is the one the camp asked for: the
    // standing or the mounted camera, whatever the scene file's own camera.
    static void ExpectTentView(bool mounted)
    {
        TMatrix4 expected, step;
        MatrixTranslation(expected, 0.022f, mounted ? -1.5f : -1.1f, 4.278f);
        MatrixRotationY(step, 0.02f);
        MatrixMultiply(expected, step, expected);
        MatrixRotationX(step, -0.12f);
        MatrixMultiply(expected, step, expected);
        MatrixTranslation(step, 0, 0, mounted ? -1.05f : -2.15f);
        MatrixMultiply(expected, step, expected);
        for (int i = 0; i < 16; i++)
            EXPECT_NEAR(SceneInfo.View.e[i], expected.e[i], 1e-4f) << (mounted ? "mounted " : "on foot ") << i;
    }

    std::string HintText() const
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

    std::string LabelText(const std::string& name) const
    {
        const auto* label = dynamic_cast<const TGUI_Label*>(TentState.Window->FindObject(name));
        if (label == nullptr)
            return "(none)";
        const std::u16string& t = label->GetText();
        return std::string(t.begin(), t.end());
    }

    void Hover(const TGUI_Object& object)
    {
        MoveOver(object);
        WaitFrames(2);
    }

    // A personage of a unit type no promotion chain leads to or from, in
    // the slot and the front row's fourth cell, the army counting it: its
    // tree is itself alone. The unit type, 0 when the sample has none.
    static int32_t AddLoneUnit(int32_t slot)
    {
        int32_t lone = 0;
        for (int32_t t = 7; t <= UnitTypeCount && lone == 0; t++) {
            bool linked = false;
            for (int32_t o = 1; o <= UnitTypeCount && !linked; o++)
                for (int32_t k = 1; k <= 3; k++)
                    linked = linked || UnitTypes[o].NextUnit[k] == t || (o == t && UnitTypes[t].NextUnit[k] > 0);
            if (!linked && UnitTypes[t].Name.Str() != "")
                lone = t;
        }
        if (lone == 0)
            return 0;
        MakePersonageOfType(ArmyUnits[PlayerArmy][slot], lone);
        TGameArmy& army = GameArmies[PlayerArmy];
        army.PersonageCount = army.LivingCount = army.AbleCount = static_cast<uint8_t>(slot);
        army.Formation[0][3] = slot;
        return lone;
    }

    bool PopupCreated = false;
    std::vector<int32_t> SavedSharedSprites;
    int32_t Knight = 0, Levy = 0, Spearman = 0, Rider = 0;
    int32_t Mace = 0, Palfrey = 0, LongSword = 0;
};

TEST_F(TentScreenTest, TreesUpgradeTheHeroAndTheLevy)
{
    ASSERT_TRUE(Build(1)) << "the sample tables lack the camp's units or items";
    // The levy holds an item a spearman gives up (found by promoting a copy
    // of him): the promotion displaces it into the bag.
    TPersonage& levy = ArmyUnits[PlayerArmy][LevySlot];
    const auto ownedElsewhere = [&](int32_t item) {
        for (int32_t slot = 1; slot <= ArmySlotCount; slot++)
            for (int32_t e = 1; e <= 14; e++)
                if (ArmyUnits[PlayerArmy][slot].Equipment[e] == item)
                    return true;
        return false;
    };
    int32_t displaced = 0, displacedSlot = 0;
    for (int32_t slot = 1; slot <= 4 && displaced == 0; slot++)
        for (int32_t item = 1; item <= ItemCount && displaced == 0; item++) {
            if (ItemTable[item].Image < 1 || item == levy.DefaultItems[slot] || ownedElsewhere(item) ||
                GetItemEquipRefusal(levy, item, slot) != 0)
                continue;
            TPersonage copy = levy;
            copy.Equipment[slot] = item;
            copy.UnitType = Spearman;
            TIntArray gone;
            ReloadPersonage(copy, 1, -1, gone);
            if (std::find(gone.begin(), gone.end(), item) != gone.end()) {
                displaced = item;
                displacedSlot = slot;
            }
        }
    ASSERT_NE(displaced, 0) << "the sample has no item a levy wears and a spearman gives up";
    {
        TIntArray& bag = ArmyItems[PlayerArmy];
        bag.erase(std::remove(bag.begin() + 1, bag.end(), displaced), bag.end());
        GameArmies[PlayerArmy].ItemCount = static_cast<int32_t>(bag.size()) - 1;
        levy.Equipment[displacedSlot] = displaced;
    }
    Open();
    ASSERT_TRUE(IsOpen(TentState.Window));
    EXPECT_FALSE(IsOpen(MapState.Window));
    EXPECT_EQ(MapState.Frozen, 1);
    EXPECT_EQ(TentSceneLoaded, 1);
    EXPECT_GT(ArenaObjectCount, 0);
    EXPECT_TRUE(TentHeard(SoundState.Library.Screen.WindowMAppear));

    // The hero has a level to spend: the camp opens on his talents, and his
    // model stands in the tent.
    EXPECT_EQ(TentSelectedSlot(), HeroSlot);
    EXPECT_TRUE(TentState.TreeShown);
    EXPECT_EQ(TentState.TalentTree.Shown, 1);
    EXPECT_EQ(TentState.Window->GetValue("Upg.vis"), 1);
    EXPECT_EQ(TentState.Window->GetValue("UpgKnight.vis"), 1);
    EXPECT_EQ(TentState.Window->GetValue("UpgMystic.vis"), 0);
    const int32_t heroIcon = IconOfSlot(HeroSlot);
    ASSERT_GE(heroIcon, 0);
    ASSERT_LT(static_cast<size_t>(heroIcon), ArenaPersonageModels.size());
    EXPECT_GE(ArenaPersonageModels[static_cast<size_t>(heroIcon)].Instance, 0);
    EXPECT_EQ(TentState.TalentTree.Nodes.size(), 14u);
    WaitFrames(2);
    Shot("camp_tree_talents");

    // A talent taken by a click on its node: the point is spent, the talent
    // owned, nothing is left to take.
    const int32_t talent = NodeIn(TentState.TalentTree, NodeAvailable);
    ASSERT_GE(talent, 0);
    const int32_t code = TentState.TalentTree.Nodes[static_cast<size_t>(talent)].Talent;
    const uint32_t logged = BetaLog.Size;
    ClickObject(TentState.TalentTree.Nodes[static_cast<size_t>(talent)].Object);
    WaitFrames(2);
    // The upgrade is logged once as kind 45 of the knight, the value with
    // only its two top bits set.
    const auto events = PersonageEvents(logged, UpgradeTakenLogKind);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0][0], PlayerArmy);
    EXPECT_EQ(events[0][1], Knight);
    EXPECT_EQ(events[0][2], -1073741824);
    const TPersonage& hero = ArmyUnits[PlayerArmy][HeroSlot];
    EXPECT_EQ(hero.UpgradePoints, 0);
    EXPECT_EQ(TentState.TalentTree.Nodes[static_cast<size_t>(talent)].State, NodeOwned) << "talent " << code;
    EXPECT_EQ(NodeIn(TentState.TalentTree, NodeAvailable), -1);
    // A second click does nothing.
    const TPersonage before = hero;
    ClickObject(TentState.TalentTree.Nodes[static_cast<size_t>(NodeIn(TentState.TalentTree, NodeLocked))].Object);
    WaitFrames(1);
    EXPECT_EQ(std::memcmp(&before, &hero, sizeof before), 0);

    // The levy opens on its unit tree: the levy owned, the spearman above
    // it available, everything further locked.
    SelectSlot(LevySlot);
    EXPECT_EQ(TentSelectedSlot(), LevySlot);
    EXPECT_TRUE(TentState.TreeShown);
    EXPECT_EQ(TentState.TalentTree.Shown, 0);
    const int32_t treeIndex = TentState.UnitTreeOfSlot[LevySlot];
    ASSERT_GE(treeIndex, 0);
    TUpgradeTree& tree = TentState.UnitTrees[static_cast<size_t>(treeIndex)];
    EXPECT_EQ(tree.Shown, 1);
    ASSERT_GE(tree.Nodes.size(), 4u) << "the levy's chain has at least four ranks";
    EXPECT_EQ(tree.Nodes[0].Index, Levy);
    EXPECT_EQ(tree.Nodes[0].State, NodeOwned);
    const int32_t spear = FindUnitNode(tree, Spearman);
    ASSERT_GE(spear, 0);
    EXPECT_EQ(tree.Nodes[static_cast<size_t>(spear)].State, NodeAvailable);
    // The tree grows upwards from the root.
    EXPECT_LT(tree.Nodes[static_cast<size_t>(spear)].Y, tree.Nodes[0].Y);
    WaitFrames(2);
    Shot("camp_tree_unit");

    // Promoted by a click: the levy is a spearman, with the new model and
    // portrait, and the spearman's node is the owned one now.
    ClickObject(tree.Nodes[static_cast<size_t>(spear)].Object);
    WaitFrames(2);
    EXPECT_EQ(ArmyUnits[PlayerArmy][LevySlot].UnitType, Spearman);
    const int32_t levyIcon = IconOfSlot(LevySlot);
    ASSERT_GE(levyIcon, 0);
    EXPECT_EQ(ArenaPersonageModels[static_cast<size_t>(levyIcon)].UnitType, Spearman);
    EXPECT_GE(ArenaPersonageModels[static_cast<size_t>(levyIcon)].Instance, 0);
    EXPECT_EQ(TentState.ArmyPanel.Icons[levyIcon].Personage->UnitType, Spearman);
    EXPECT_NE(ArmyUnits[PlayerArmy][LevySlot].Equipment[displacedSlot], displaced);
    EXPECT_EQ(Owned(displaced, true), 1) << "item " << displaced << " in the bag once";
    // Its point spent, the camp shows its equipment; its tree, opened again,
    // owns the spearman and offers nothing.
    EXPECT_FALSE(TentState.TreeShown);
    ClickControl(*TentState.Window, "b_Tree");
    WaitFrames(2);
    ASSERT_TRUE(TentState.TreeShown);
    EXPECT_EQ(tree.Nodes[static_cast<size_t>(spear)].State, NodeOwned);
    EXPECT_EQ(tree.Nodes[0].State, NodeOwned);
    EXPECT_EQ(NodeIn(tree, NodeAvailable), -1);

    // The equipment tab, then Esc: the camp is closed, the bag written back,
    // the map open again and running.
    ClickControl(*TentState.Window, "b_Equip");
    WaitFrames(2);
    EXPECT_FALSE(TentState.TreeShown);
    EXPECT_EQ(TentState.Window->GetValue("Upg.vis"), 0);
    const std::vector<int32_t> listed = BagList();
    // The levy's place in the formation lost while the camp is open: the
    // close validates the formation, which gives it a place again.
    const auto inFormation = [](int32_t slot) {
        const TGameArmy& army = GameArmies[PlayerArmy];
        for (const auto& row : army.Formation)
            for (int32_t cell : row)
                if (cell == slot)
                    return true;
        return false;
    };
    for (auto& row : GameArmies[PlayerArmy].Formation)
        for (int32_t& cell : row)
            if (cell == LevySlot)
                cell = 0;
    ASSERT_FALSE(inFormation(LevySlot));
    // Nothing in the camp has made the army's map model: the close does.
    ASSERT_LT(MapModel().Render.Instance, 0);
    Esc();
    EXPECT_FALSE(IsOpen(TentState.Window));
    EXPECT_TRUE(IsOpen(MapState.Window));
    ExpectMapModelOfLeader();
    EXPECT_TRUE(inFormation(LevySlot));
    EXPECT_EQ(MapState.Frozen, 0);
    EXPECT_EQ(ArmyBag(), listed);
    EXPECT_EQ(Owned(displaced, false), 1) << "item " << displaced << " once among the army's items";
    EXPECT_TRUE(ArenaPersonageModels.empty());
    EXPECT_TRUE(TentHeard(SoundState.Library.Screen.WindowMDisappear));
}

TEST_F(TentScreenTest, EquipmentTabLanceAndTheArena)
{
    ASSERT_TRUE(Build(0)) << "the sample tables lack the camp's units or items";
    Open();
    ASSERT_TRUE(IsOpen(TentState.Window));
    // Without a level to spend the hero opens on his equipment.
    EXPECT_FALSE(TentState.TreeShown);
    EXPECT_EQ(TentSelectedSlot(), HeroSlot);
    // A knight may ride: his horse cells are there. He wears exactly his
    // unit's items, which show in the small cells 15..18 only; every other
    // cell is empty.
    EXPECT_EQ(TentState.Window->GetValue("Horse.vis"), 1);
    const TPersonage& hero = ArmyUnits[PlayerArmy][HeroSlot];
    ASSERT_NE(hero.Horse, 0);
    for (int32_t slot = 1; slot <= 14; slot++)
        ASSERT_EQ(hero.Equipment[slot], slot <= 4 ? hero.DefaultItems[slot] : 0) << "the hero's slot " << slot;
    ASSERT_NE(hero.DefaultItems[1], 0) << "the knight has no sword of his own";
    // Cells 15..18 (0-based 14..17) beside the left hand, the right hand,
    // the helmet and the armour.
    const int32_t smallCellSlots[4] = {2, 1, 3, 4};
    for (int32_t cell = 0; cell < TentCellCount; cell++) {
        const int32_t expected = cell >= 14 ? hero.DefaultItems[smallCellSlots[cell - 14]] : 0;
        EXPECT_EQ(TentState.EquipmentCells[cell].Item, expected) << "cell " << cell + 1;
    }
    WaitFrames(2);
    Shot("camp");
    ExpectTentView(false);
    // The blurred map's bands differ from the tent in the middle, and the
    // tent from the clear colour.
    const uint32_t band = Pixel(TestScreen.ViewX(20), Height / 2),
                   centre = Pixel(Width / 2, Height / 2 - TestScreen.ViewY(150));
    EXPECT_NE(band, centre);
    EXPECT_NE(centre & 0xFFFFFF, 0u);

    // The levy cannot ride: no horse cells.
    SelectSlot(LevySlot);
    ClickControl(*TentState.Window, "b_Equip");
    WaitFrames(2);
    EXPECT_EQ(TentState.Window->GetValue("Horse.vis"), 0);
    for (int32_t cell : {11, 12, 13})
        EXPECT_EQ(TentState.EquipmentCells[cell].Shown, 0) << cell;

    // The rider: the box takes the lance into his hand, which mounts him,
    // and swaps the right-hand and pike cells.
    SelectSlot(RiderSlot);
    ClickControl(*TentState.Window, "b_Equip");
    WaitFrames(2);
    EXPECT_EQ(TentSelectedSlot(), RiderSlot);
    const int32_t riderIcon = IconOfSlot(RiderSlot);
    ASSERT_GE(riderIcon, 0);
    // On foot with the sword: no horse under him yet.
    EXPECT_LT(ArenaPersonageModels[static_cast<size_t>(riderIcon)].Horse.Instance, 0);
    EXPECT_FALSE(HasLanceEquipped(PlayerArmy, RiderSlot));
    const int32_t handX = TentState.EquipmentCells[TentRightHandCell].Object->X;
    const int32_t pikeX = TentState.EquipmentCells[TentPikeCell].Object->X;
    ClickControl(*TentState.Window, "cb_TakeHorse");
    WaitFrames(2);
    EXPECT_TRUE(HasLanceEquipped(PlayerArmy, RiderSlot));
    auto* box = dynamic_cast<TGUI_CheckBox*>(TentState.Window->FindObject("cb_TakeHorse"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Checked, 1);
    EXPECT_EQ(TentState.EquipmentCells[TentRightHandCell].Object->X, pikeX);
    EXPECT_EQ(TentState.EquipmentCells[TentPikeCell].Object->X, handX);
    // With the lance he rides: the model is dressed again with its horse.
    EXPECT_GE(ArenaPersonageModels[static_cast<size_t>(riderIcon)].Horse.Instance, 0);
    EXPECT_EQ(Owned(LongSword, true), 1);
    WaitFrames(2);
    Shot("camp_mounted");
    ExpectTentView(true);

    // The second opening reloads only the light; once another screen has
    // emptied the arena, the whole tent again.
    Esc();
    ASSERT_FALSE(IsOpen(TentState.Window));
    // A tent object hidden by hand shows which load ran.
    const auto tentObject = []() -> T3D_SceneMesh* {
        for (const TObjectInfo& object : SceneInfo.Objects)
            if (T3D_SceneMesh* mesh = ArenaScene()->GetMesh(object.Instance))
                return mesh;
        return nullptr;
    };
    ASSERT_NE(tentObject(), nullptr);
    tentObject()->Visible = 0;
    Open();
    ASSERT_TRUE(IsOpen(TentState.Window));
    ASSERT_NE(tentObject(), nullptr);
    EXPECT_EQ(tentObject()->Visible, 0) << "the tent was loaded again instead of its parameters";
    Esc();
    ClearArenaScene();
    EXPECT_EQ(TentSceneLoaded, 0);
    Open();
    ASSERT_TRUE(IsOpen(TentState.Window));
    EXPECT_EQ(TentSceneLoaded, 1);
    ASSERT_NE(tentObject(), nullptr);
    EXPECT_EQ(tentObject()->Visible, 1);
    Esc();
}

TEST_F(TentScreenTest, NoItemLostByDragOrClose)
{
    ASSERT_TRUE(Build(0)) << "the sample tables lack the camp's units or items";
    // The map shows the army with the hero's own sword.
    UpdateArmyModel(PlayerArmy);
    Open();
    ASSERT_TRUE(IsOpen(TentState.Window));
    ASSERT_FALSE(TentState.TreeShown);

    // The mace from the bag onto the hero's right hand.
    TInventoryCell* source = nullptr;
    for (auto& cell : TentState.ArmyItems.Cells)
        if (cell->Item == Mace && cell->Shown != 0)
            source = cell.get();
    ASSERT_NE(source, nullptr);
    Grab(*source);
    ASSERT_EQ(DragItem.Active, 1);
    const TInventoryCell& hand = TentState.EquipmentCells[TentRightHandCell];
    MoveOver(*hand.Object);
    WaitFrames(2);
    Release();
    WaitFrames(2);
    EXPECT_EQ(DragItem.Active, 0);
    ASSERT_EQ(ArmyUnits[PlayerArmy][HeroSlot].Equipment[1], Mace);
    EXPECT_EQ(Owned(Mace, true), 1);
    // The mace shows in the right hand's cell, the sword of the knight's
    // own beside it.
    EXPECT_EQ(TentState.EquipmentCells[TentRightHandCell].Item, Mace);
    EXPECT_EQ(TentState.EquipmentCells[15].Item, ArmyUnits[PlayerArmy][HeroSlot].DefaultItems[1]);
    // The map's model of the army still carries the sword.
    ASSERT_GE(MapModel().Render.Instance, 0);
    EXPECT_NE(MapModel().Render.Right.Item, Mace);

    // It stays on after the camp closes and opens again, and the army walks
    // the map with it.
    Esc();
    ASSERT_FALSE(IsOpen(TentState.Window));
    EXPECT_EQ(ArmyUnits[PlayerArmy][HeroSlot].Equipment[1], Mace);
    EXPECT_EQ(Owned(Mace, false), 1);
    ExpectMapModelOfLeader();
    EXPECT_EQ(MapModel().Render.Right.Item, Mace);
    Open();
    ASSERT_TRUE(IsOpen(TentState.Window));
    EXPECT_EQ(TentState.EquipmentCells[TentRightHandCell].Item, Mace);

    // Dragged off the hand and Esc pressed mid-drag: the mace still exists
    // once, on the hand or in the bag, and nothing else went either.
    const int32_t total = TotalOwned(true);
    Grab(TentState.EquipmentCells[TentRightHandCell]);
    ASSERT_EQ(DragItem.Active, 1);
    Esc();
    EXPECT_FALSE(IsOpen(TentState.Window));
    EXPECT_EQ(DragItem.Active, 0);
    Release();
    WaitFrames(1);
    EXPECT_EQ(Owned(Mace, false), 1);
    EXPECT_EQ(TotalOwned(false), total);
}

TEST_F(TentScreenTest, TreeHintPreviewAndResourceLine)
{
    ASSERT_TRUE(Build(0)) << "the sample tables lack the camp's units or items";
    PersonageInfoScreen_Create(PersonageInfoPopup);
    PopupCreated = true;
    // A fourth personage of a unit type no chain leads to or from: its tree
    // is itself alone, so the tree button explains why it offers nothing.
    constexpr int32_t LoneSlot = 4;
    ASSERT_NE(AddLoneUnit(LoneSlot), 0) << "the sample has no unit outside every promotion chain";
    const TPersonage& loner = ArmyUnits[PlayerArmy][LoneSlot];
    TGameArmy& army = GameArmies[PlayerArmy];
    army.Gold = 1234;
    army.DailyBalance = 35;
    army.StrongholdCount = 2;
    army.MercenaryCount = 1;
    army.OtherHireCount = 2;
    army.SupportLimit = 9;
    Open();
    ASSERT_TRUE(IsOpen(TentState.Window));

    // The map's resource labels on the camp's line: the gold at its anchor,
    // the others on its height, each with the army's figure.
    const struct {
        const char* Label;
        const char* Text;
    } line[] = {{"c_Gold", "1234"}, {"c_Income", "+35"}, {"c_Castles", "2"}, {"c_Units", "4/9"}, {"c_Units2", "3"}};
    for (const auto& row : line) {
        EXPECT_EQ(LabelText(row.Label), row.Text) << row.Label;
        const TGUI_Object* label = TentState.Window->FindObject(row.Label);
        ASSERT_NE(label, nullptr) << row.Label;
        EXPECT_EQ(label->Visible, 1) << row.Label;
        EXPECT_EQ(label->Y, TentState.Window->GetValue("c_Gold.Y")) << row.Label;
    }
    EXPECT_EQ(TentState.Window->FindObject("c_Gold")->X, TentState.Window->GetValue("c_Gold.X"));

    // The levy dragged onto a free place of the panel: its model moves with
    // its icon, so the camp goes on showing each personage's own model.
    SelectSlot(LevySlot);
    const int32_t from = IconOfSlot(LevySlot);
    ASSERT_GE(from, 0);
    ASSERT_LT(static_cast<size_t>(from), ArenaPersonageModels.size());
    ASSERT_EQ(ArenaPersonageModels[static_cast<size_t>(from)].UnitType, Levy);
    int32_t to = -1;
    for (int32_t n = 0; n < PanelIconCount && to < 0; n++)
        if (n != from && TentState.ArmyPanel.Icons[n].Personage == nullptr && TentState.ArmyPanel.Icons[n].GuiObject != nullptr &&
            TentState.ArmyPanel.Icons[n].GuiObject->Visible != 0)
            to = n;
    ASSERT_GE(to, 0);
    const TGUI_Object& source = *TentState.ArmyPanel.Icons[from].GuiObject;
    const TGUI_Object& target = *TentState.ArmyPanel.Icons[to].GuiObject;
    Hover(source);
    Press();
    WaitFrames(1);
    MoveOver(source, 14, 10);
    WaitFrames(2);
    Hover(target);
    Release();
    WaitFrames(2);
    ASSERT_EQ(IconOfSlot(LevySlot), to);
    EXPECT_EQ(ArenaPersonageModels[static_cast<size_t>(to)].UnitType, Levy);
    EXPECT_NE(ArenaPersonageModels[static_cast<size_t>(from)].UnitType, Levy);

    // The lone unit's tree button: the hint names it.
    SelectSlot(LoneSlot);
    ASSERT_EQ(TentSelectedSlot(), LoneSlot);
    TGUI_Object* treeButton = TentState.Window->FindObject("b_Tree");
    ASSERT_NE(treeButton, nullptr);
    Hover(*treeButton);
    EXPECT_EQ(MainHint().Owner, treeButton);
    const std::u16string name = PersonageDisplayName(loner);
    EXPECT_NE(HintText().find(std::string(name.begin(), name.end())), std::string::npos) << HintText();
    MainHint().Close();
    MainHint().Reset();
    Move(5, 5);
    WaitFrames(2);

    // The rider's chain has ranks to show: no such hint.
    SelectSlot(RiderSlot);
    Hover(*treeButton);
    EXPECT_NE(MainHint().Owner, treeButton);

    // His tree, and a right click on a rank he does not hold: the personage
    // pop-up shows him as that unit type; his own record is untouched.
    ClickObject(treeButton);
    WaitFrames(2);
    ASSERT_TRUE(TentState.TreeShown);
    const int32_t treeIndex = TentState.UnitTreeOfSlot[RiderSlot];
    ASSERT_GE(treeIndex, 0);
    const TUpgradeTree& tree = TentState.UnitTrees[static_cast<size_t>(treeIndex)];
    ASSERT_EQ(tree.Shown, 1);
    const int32_t other = NodeIn(tree, NodeLocked);
    ASSERT_GE(other, 0);
    const int32_t otherType = tree.Nodes[static_cast<size_t>(other)].Index;
    ASSERT_NE(otherType, Rider);
    Hover(*tree.Nodes[static_cast<size_t>(other)].Object);
    Press(true);
    WaitFrames(3);
    ASSERT_NE(PersonageInfoPopup.Shown, nullptr);
    EXPECT_EQ(PersonageInfoPopup.Shown->UnitType, otherType);
    EXPECT_TRUE(IsOpen(PersonageInfoPopup.Window));
    EXPECT_EQ(ArmyUnits[PlayerArmy][RiderSlot].UnitType, Rider);
    Shot("camp_tree_preview");
    // It stands while the button is held.
    Release(true);
    WaitFrames(3);
    EXPECT_FALSE(IsOpen(PersonageInfoPopup.Window));
    ASSERT_TRUE(IsOpen(TentState.Window));

    // A map hot key whose press the map saw before it closed: the camp's
    // close lets the map start with no key held.
    MapState.HotkeyHeld = true;
    Esc();
    EXPECT_FALSE(IsOpen(TentState.Window));
    EXPECT_TRUE(IsOpen(MapState.Window));
    EXPECT_FALSE(MapState.HotkeyHeld);
}

// A scenario's own personage (a knight who joined the company) names no
// figure file: selected in the camp, it stands in the tent in the figure of
// the unit type its template names.
TEST_F(TentScreenTest, AScenarioPersonageStandsInTheTent)
{
    ASSERT_TRUE(Build(0)) << "the sample tables lack the camp's units or items";
    TPersonage& type = UnitTypes[-3];
    type = UnitTypes[Rider];
    type.FileName = "";
    type.UnitType = Rider;
    TPersonage& knight = ArmyUnits[PlayerArmy][LevySlot];
    knight.UnitType = -3;
    knight.UpgradePoints = 0;
    Open();
    ASSERT_TRUE(IsOpen(TentState.Window));
    SelectSlot(LevySlot);
    const int32_t icon = IconOfSlot(LevySlot);
    ASSERT_GE(icon, 0);
    ASSERT_LT(static_cast<size_t>(icon), ArenaPersonageModels.size());
    const TPersRenderAnimationData& model = ArenaPersonageModels[static_cast<size_t>(icon)];
    EXPECT_EQ(model.UnitType, -3);
    EXPECT_GE(model.Instance, 0) << "a figure in the tent";
    WaitFrames(2);
    Shot("camp_scenario_personage");
    Esc();
    type = TPersonage{};
}

// What a screen loads after the camp (a building's picture) is not the
// arena's: the next arena scene, a story event's over the building, frees
// the arena's textures and would leave the building drawing whatever file
// takes the freed slot next. Each row is a way the camp loads into the
// arena before the picture loads.
TEST_F(TentScreenTest, WhatLoadsAfterTheCampOutlivesTheNextArena)
{
    struct TRow {
        const char* Name;
        bool SecondPersonage; // another personage's model loaded and dressed
        bool Closed;          // the camp closed before the picture loads
    };
    const TRow rows[] = {
        {"camp closed after its first personage", false, true},
        {"camp closed after a second personage", true, true},
        {"camp still open after a second personage", true, false},
    };
    ASSERT_TRUE(Build(0)) << "the sample tables lack the camp's units or items";
    const char* pictures[] = {"inn.dds", "market.dds", "tower.dds"};
    size_t n = 0;
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        Open();
        ASSERT_TRUE(IsOpen(TentState.Window));
        if (row.SecondPersonage)
            SelectSlot(n % 2 == 0 ? LevySlot : RiderSlot);
        if (row.Closed) {
            Esc();
            ASSERT_FALSE(IsOpen(TentState.Window));
        }
        const int32_t picture = MainRender->Texture_Load(InterfaceFolder + "Common\\Images\\" + pictures[n++]);
        ASSERT_NE(TextureAt(*MainRender, picture), nullptr);
        ClearArenaScene();
        EXPECT_NE(TextureAt(*MainRender, picture), nullptr) << "the picture was freed with the arena";
        MainRender->Texture_Free(picture, 1);
        if (!row.Closed)
            Esc();
    }
}

// The equipment cells as the player sees them, on the screens the layouts
// are written for and the narrower one: with an item in every cell, each
// icon stands on its slot's floor inside its own cell, each small cell of a
// unit's own item hangs on its own big cell and over no other cell, and the
// two stand, icons and all, inside their slot's well, which no other cell
// or well reaches into.
class TentCellLayoutTest : public TentScreenTest, public ::testing::WithParamInterface<TPlayScreen> {
protected:
    TentCellLayoutTest() : TentScreenTest(GetParam()) {}

    // An item with a picture in every cell, as a personage wearing a full
    // set shows them (the cell of slot 11 is never filled).
    void FillEveryCellWithAPicture()
    {
        std::vector<int32_t> pictured;
        for (int32_t item = 1; item <= ItemCount; item++)
            if (ItemTable[item].Image >= 1)
                pictured.push_back(item);
        ASSERT_FALSE(pictured.empty());
        for (int32_t cell = 0; cell < TentCellCount; cell++)
            if (TentState.EquipmentCells[cell].Kind != CellSlot11)
                TentState.EquipmentCells[cell].SetItem(pictured[static_cast<size_t>(cell) % pictured.size()]);
        WaitFrames(2);
    }
};

bool Inside(const TInventoryCell::TRect& inner, int32_t x, int32_t y, int32_t width, int32_t height)
{
    return inner.X >= x && inner.Y >= y && inner.X + inner.Width <= x + width && inner.Y + inner.Height <= y + height;
}

TInventoryCell::TRect RectOf(const TGUI_Object& o)
{
    return {o.X, o.Y, o.Width, o.Height};
}

bool Overlap(const TInventoryCell::TRect& a, const TInventoryCell::TRect& b)
{
    return a.X < b.X + b.Width && b.X < a.X + a.Width && a.Y < b.Y + b.Height && b.Y < a.Y + a.Height;
}

// A sprite of the window's description, where the description places it.
TInventoryCell::TRect WellOf(const std::string& name)
{
    const int32_t sprite = TentState.Window->FindSprite(name);
    return {TentState.Window->GetValue(name + ".x"), TentState.Window->GetValue(name + ".y"), SpriteWidth(sprite),
            SpriteHeight(sprite)};
}

TEST_P(TentCellLayoutTest, EveryItemInItsCell)
{
    ASSERT_TRUE(Build(0)) << "the sample tables lack the camp's units or items";
    Open();
    ASSERT_TRUE(IsOpen(TentState.Window));
    ASSERT_EQ(TentState.Window->GetValue("Horse.vis"), 1) << "the knight's riding cells";
    ASSERT_NO_FATAL_FAILURE(FillEveryCellWithAPicture());
    Shot("camp_every_cell_" + std::to_string(Width));

    int32_t checked = 0;
    for (int32_t cell = 0; cell < TentCellCount; cell++) {
        const TInventoryCell& c = TentState.EquipmentCells[cell];
        if (c.Shown == 0 || c.Item == 0)
            continue;
        const TGUI_Object& o = *c.Object;
        const TInventoryCell::TRect icon = c.SlotIconRect(), floor = c.SlotFloorRect();
        SCOPED_TRACE("cell " + std::to_string(cell + 1) + " of kind " + std::to_string(c.Kind));
        ASSERT_GT(icon.Width, 0) << "the item's icon is drawn";
        EXPECT_TRUE(Inside(icon, o.X, o.Y, o.Width, o.Height))
            << "icon " << icon.X << "," << icon.Y << " " << icon.Width << "x" << icon.Height << " in the cell "
            << o.X << "," << o.Y << " " << o.Width << "x" << o.Height;
        if (floor.Width > 0) {
            EXPECT_TRUE(Inside(floor, o.X, o.Y, o.Width, o.Height)) << "the floor in the cell";
            EXPECT_TRUE(Inside(icon, floor.X, floor.Y, floor.Width, floor.Height)) << "the icon on its floor";
        }
        checked++;
    }
    EXPECT_EQ(checked, TentCellCount - 1) << "every cell but slot 11's shown";

    // Cells 15..18 beside cells 5..8 (0-based 14..17 and 4..7).
    for (int32_t small = 14; small < TentCellCount; small++) {
        const TGUI_Object& badge = *TentState.EquipmentCells[small].Object;
        for (int32_t other = 0; other < TentCellCount; other++) {
            if (other == small || TentState.EquipmentCells[other].Shown == 0)
                continue;
            EXPECT_EQ(Overlap(RectOf(badge), RectOf(*TentState.EquipmentCells[other].Object)), other == small - 10)
                << "small cell " << small + 1 << " and cell " << other + 1;
        }
    }

    // Cells 5..8 (0-based 4..7), their small cells 10 further on.
    const char* wells[] = {"s_w2Well", "s_w1Well", "s_HelmetWell", "s_ArmorWell"};
    for (int32_t big = 4; big < 8; big++) {
        const TInventoryCell::TRect well = WellOf(wells[big - 4]);
        SCOPED_TRACE(std::string(wells[big - 4]) + " at " + std::to_string(well.X) + "," + std::to_string(well.Y) +
                     " " + std::to_string(well.Width) + "x" + std::to_string(well.Height));
        ASSERT_GT(well.Width, 0);
        EXPECT_EQ(TentState.Window->GetValue(std::string(wells[big - 4]) + ".visible"), 1);
        for (const TInventoryCell* c : {&TentState.EquipmentCells[big], &TentState.EquipmentCells[big + 10]}) {
            EXPECT_TRUE(Inside(RectOf(*c->Object), well.X, well.Y, well.Width, well.Height))
                << "cell of kind " << static_cast<int>(c->Kind);
            EXPECT_TRUE(Inside(c->SlotIconRect(), well.X, well.Y, well.Width, well.Height))
                << "the icon of the cell of kind " << static_cast<int>(c->Kind);
        }
        for (int32_t other = 0; other < TentCellCount; other++) {
            if (other != big && other != big + 10 && TentState.EquipmentCells[other].Shown != 0) {
                EXPECT_FALSE(Overlap(well, RectOf(*TentState.EquipmentCells[other].Object))) << "cell " << other + 1;
            }
        }
        for (const char* name : wells) {
            if (name != wells[big - 4]) {
                EXPECT_FALSE(Overlap(well, WellOf(name))) << name;
            }
        }
    }
    Esc();
}

// The texts printed in black stand on their light plates or not at all:
// the selected personage's name (the longest the hero selection takes),
// type, level and experience on the name plate, one line each; the
// figures on their plate on the equipment tab and hidden with it on the
// tree tab, a rider's too; the skills' icons inside the frame, under their
// caption and clear of the cells.
TEST_P(TentCellLayoutTest, BlackTextsStandOnTheirPlates)
{
    ASSERT_TRUE(Build(0)) << "the sample tables lack the camp's units or items";
    const std::u16string savedName = HeroName;
    const TPersInfoPanel& panel = TentState.InfoPanel;
    int32_t shot = 0;
    for (const char16_t* name : {u"Wren of the Long Name Ma", u"WWWWWWWWWWWWWWWWWWWWWWWW", u"Aldric"}) {
        HeroName = name;
        Open();
        ASSERT_TRUE(IsOpen(TentState.Window));
        SelectSlot(LevySlot);
        SelectSlot(HeroSlot);
        Shot("camp_name_plate_" + std::to_string(Width) + "_" + std::to_string(++shot));
        const std::string what(HeroName.begin(), HeroName.end());
        SCOPED_TRACE(what);
        const TInventoryCell::TRect plate = WellOf("s_NamePlate");
        const TGUI_StringList& list = *panel.NameList;
        ASSERT_EQ(list.Count, 2) << "the name on one line, the type on the next";
        const int32_t top = list.Y + list.MarginY, bottom = top + list.GetTextHeight();
        EXPECT_GE(top, plate.Y + 4) << "the name's line clear of the plate's top";
        EXPECT_LE(bottom, panel.LevelY) << "the type's line above the level's";
        EXPECT_LE(list.GetTextWidth(), list.Width);
        EXPECT_TRUE(Inside({list.X, top, list.Width, bottom - top}, plate.X, plate.Y, plate.Width, plate.Height));
        const int32_t levelW = SpriteWidth(panel.LevelText), expW = SpriteWidth(panel.ExperienceText);
        EXPECT_TRUE(
            Inside({panel.LevelX, panel.LevelY, panel.ExperienceX + expW - panel.LevelX, SpriteHeight(panel.LevelText)},
                   plate.X, plate.Y, plate.Width, plate.Height))
            << "level and experience on the plate";
        EXPECT_GE(panel.ExperienceX, panel.LevelX + levelW);
        Esc();
    }
    HeroName = savedName;

    Open();
    SelectSlot(HeroSlot);
    // The skills' icons.
    const int32_t windowX = TentState.Window->GetValue("Window.X");
    const int32_t captionY = TentState.Window->GetValue("c_Skills.y");
    int32_t signs = 0;
    for (const TSignEntry& sign : TentState.SignsPanel.Signs) {
        if (sign.Kind == 0 || sign.Object == nullptr || sign.Object->Visible == 0)
            continue;
        const TGUI_Object& o = *sign.Object;
        SCOPED_TRACE("sign at " + std::to_string(o.X) + "," + std::to_string(o.Y));
        EXPECT_GE(o.X, windowX + 30) << "right of the frame's left side";
        EXPECT_LE(o.X + o.Width, windowX + 1370);
        EXPECT_GE(o.Y, captionY + 20) << "under the caption";
        for (int32_t cell = 0; cell < TentCellCount; cell++)
            if (TentState.EquipmentCells[cell].Shown != 0) {
                EXPECT_FALSE(Overlap(RectOf(o), RectOf(*TentState.EquipmentCells[cell].Object))) << "cell " << cell + 1;
            }
        signs++;
    }
    EXPECT_GT(signs, 0) << "the hero shows a skill";

    // The figures: on their plate, then gone with it on the tree tab.
    const TInventoryCell::TRect stats = WellOf("s_StatsPlate");
    for (int32_t slot : {HeroSlot, RiderSlot}) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        SelectSlot(slot);
        ClickControl(*TentState.Window, "b_Equip");
        WaitFrames(2);
        ASSERT_FALSE(TentState.TreeShown);
        EXPECT_EQ(TentState.Window->GetValue("s_StatsPlate.visible"), 1);
        EXPECT_EQ(panel.ShowStats, 1);
        for (size_t i = 0; i < 6; i++)
            EXPECT_TRUE(
                Inside({panel.StatX[i] - 20, panel.StatY[i], 40, 20}, stats.X, stats.Y, stats.Width, stats.Height))
                << "figure " << i;
        ClickControl(*TentState.Window, "b_Tree");
        WaitFrames(2);
        ASSERT_TRUE(TentState.TreeShown);
        Shot("camp_tree_figures_" + std::to_string(Width) + "_" + std::to_string(slot));
        EXPECT_EQ(TentState.Window->GetValue("s_StatsPlate.visible"), 0);
        EXPECT_EQ(panel.ShowStats, 0) << "no figures without their plate";
        for (const TGUI_Object* o : {panel.HitsObject, panel.AttackObject, panel.InitiativeObject,
                                     panel.MeleeDefenseObject, panel.RangedDefenseObject, panel.WillObject})
            EXPECT_EQ(o->Visible, 0);
    }
    Esc();
}

// An item's hint stands clear of the other equipment cells, frame and
// all, so that the item it is compared with stays in view: each filled
// cell hovered in turn (a small cell shares its large cell's well, and the
// two do not count as each other's neighbours).
TEST_P(TentCellLayoutTest, AnItemsHintLeavesTheOtherCellsShowing)
{
    ASSERT_TRUE(Build(0)) << "the sample tables lack the camp's units or items";
    Open();
    ASSERT_TRUE(IsOpen(TentState.Window));
    ASSERT_NO_FATAL_FAILURE(FillEveryCellWithAPicture());
    int32_t hovered = 0;
    for (int32_t cell = 0; cell < TentCellCount; cell++) {
        const TInventoryCell& c = TentState.EquipmentCells[cell];
        if (c.Shown == 0 || c.Item == 0)
            continue;
        SCOPED_TRACE("cell " + std::to_string(cell + 1));
        Hover(*c.Object);
        WaitFrames(2);
        const THint& hint = MainHint();
        if (hint.State != HintShown || hint.Owner != c.Object)
            continue; // a cell without a hint of its own
        hovered++;
        const TInventoryCell::TRect box{hint.X - TooltipRim, hint.Y - TooltipRim, hint.Width + 2 * TooltipRim,
                                        hint.Height + 2 * TooltipRim};
        for (int32_t other = 0; other < TentCellCount; other++) {
            if (other != cell && TentState.EquipmentCells[other].Shown != 0 &&
                !Overlap(RectOf(*c.Object), RectOf(*TentState.EquipmentCells[other].Object))) {
                EXPECT_FALSE(Overlap(box, RectOf(*TentState.EquipmentCells[other].Object)))
                    << "the hint at " << hint.X << "," << hint.Y << " " << hint.Width << "x" << hint.Height
                    << " over cell " << other + 1;
            }
        }
        if (cell == 5 || cell == 17)
            Shot("camp_cell_hint_" + std::to_string(cell + 1) + "_" + std::to_string(Width));
    }
    EXPECT_GT(hovered, 0) << "the filled cells show their items' hints";
    Esc();
}

INSTANTIATE_TEST_SUITE_P(Screens, TentCellLayoutTest, LayoutSizes(),
                         [](const ::testing::TestParamInfo<TPlayScreen>& info) {
                             return std::to_string(info.param.Width) + "x" + std::to_string(info.param.Height);
                         });

// Every input the camp takes, row by row as the player gives it: one camp
// over the knight with a talent to take, the levy with a rank to take, the
// rider with his lance, and a lone unit no chain leads to; the rows in the
// order a visit meets them. Each row is its input and what the camp must do
// with it.
class CampInputTest : public TInputRowTest<TentScreenTest> {
protected:
    static std::string HintOf(const char* section, const char* key)
    {
        const std::u16string text = GetLocalizedText(*TextsIni, section, key);
        return std::string(text.begin(), text.end());
    }

    static TInventoryCell* BagCell(int32_t item) { return ListCell(TentState.ArmyItems, item); }

    int32_t BagSize() const { return static_cast<int32_t>(BagList().size()); }
};

TEST_F(CampInputTest, EveryRowOfTheCamp)
{
    ASSERT_TRUE(Build(1)) << "the sample tables lack the camp's units or items";
    PersonageInfoScreen_Create(PersonageInfoPopup);
    PopupCreated = true;
    // A fourth personage of a unit type no chain leads to or from.
    constexpr int32_t LoneSlot = 4;
    ASSERT_NE(AddLoneUnit(LoneSlot), 0) << "the sample has no unit outside every promotion chain";
    const TPersonage& loner = ArmyUnits[PlayerArmy][LoneSlot];
    TGameArmy& army = GameArmies[PlayerArmy];
    army.SupportLimit = 9;
    // A bag of forty, twice the twenty others, for it to scroll.
    TIntArray& bag = ArmyItems[PlayerArmy];
    const size_t first = bag.size();
    for (size_t i = 1; i < first; i++)
        if (bag[i] != Mace)
            bag.push_back(bag[i]);
    army.ItemCount = static_cast<int32_t>(bag.size()) - 1;
    Open();
    ASSERT_TRUE(IsOpen(TentState.Window));
    ASSERT_TRUE(TentState.TreeShown);
    TGUI_Object* treeButton = TentState.Window->FindObject("b_Tree");
    TGUI_Object* equipButton = TentState.Window->FindObject("b_Equip");
    TGUI_Object* exitButton = TentState.Window->FindObject("b_Exit");
    ASSERT_TRUE(treeButton != nullptr && equipButton != nullptr && exitButton != nullptr);
    const auto click = [&](TGUI_Object* object) {
        ClickObject(object);
        WaitFrames(2);
    };
    const auto levyTree = [&]() -> TUpgradeTree& { return TentState.UnitTrees[static_cast<size_t>(TentState.UnitTreeOfSlot[LevySlot])]; };

    const TInputRow rows[] = {
        {"camp.hover.talent-node",
         [&] {
             const int32_t n = NodeIn(TentState.TalentTree, NodeAvailable);
             ASSERT_GE(n, 0);
             const TGUI_Object* node = TentState.TalentTree.Nodes[static_cast<size_t>(n)].Object;
             Hover(*node);
             EXPECT_EQ(MainHint().Owner, node);
             EXPECT_FALSE(HintText().empty());
         }},
        {"camp.left-press.talent-node.locked",
         [&] {
             const int32_t n = NodeIn(TentState.TalentTree, NodeLocked);
             ASSERT_GE(n, 0);
             const TPersonage before = ArmyUnits[PlayerArmy][HeroSlot];
             Hover(*TentState.TalentTree.Nodes[static_cast<size_t>(n)].Object);
             Press();
             WaitFrames(2);
             Release();
             WaitFrames(2);
             EXPECT_EQ(std::memcmp(&before, &ArmyUnits[PlayerArmy][HeroSlot], sizeof before), 0);
         }},
        {"camp.left-press.talent-node",
         [&] {
             // The talent is taken on the press.
             const int32_t n = NodeIn(TentState.TalentTree, NodeAvailable);
             ASSERT_GE(n, 0);
             Hover(*TentState.TalentTree.Nodes[static_cast<size_t>(n)].Object);
             Press();
             WaitFrames(2);
             EXPECT_EQ(ArmyUnits[PlayerArmy][HeroSlot].UpgradePoints, 0);
             EXPECT_EQ(TentState.TalentTree.Nodes[static_cast<size_t>(n)].State, NodeOwned);
             Release();
             WaitFrames(2);
         }},
        {"camp.left-click.equipment-tab",
         [&] {
             click(equipButton);
             EXPECT_FALSE(TentState.TreeShown);
             EXPECT_EQ(TentState.TalentTree.Shown, 0);
             EXPECT_EQ(TentState.Window->GetValue("Upg.vis"), 0);
         }},
        {"camp.left-click.tree-tab",
         [&] {
             click(treeButton);
             EXPECT_TRUE(TentState.TreeShown);
             EXPECT_EQ(TentState.TalentTree.Shown, 1);
             click(equipButton);
         }},
        {"camp.left-press.portrait",
         [&] {
             // The levy has a rank to take: selected, he shows his tree.
             const int32_t n = IconOfSlot(LevySlot);
             ASSERT_GE(n, 0);
             Hover(*TentState.ArmyPanel.Icons[n].GuiObject);
             Press();
             WaitFrames(2);
             Release();
             WaitFrames(2);
             EXPECT_EQ(TentSelectedSlot(), LevySlot);
             EXPECT_TRUE(TentState.TreeShown);
             EXPECT_EQ(levyTree().Shown, 1);
         }},
        {"camp.hover.unit-node",
         [&] {
             // Ranks tell nothing on their own; only the hero's talents do.
             Move(Width - 2, Height - 2);
             WaitFrames(2);
             const int32_t n = FindUnitNode(levyTree(), Spearman);
             ASSERT_GE(n, 0);
             const TGUI_Object* node = levyTree().Nodes[static_cast<size_t>(n)].Object;
             Hover(*node);
             EXPECT_NE(MainHint().Owner, node);
         }},
        {"camp.right-press.unit-node",
         [&] {
             const int32_t n = NodeIn(levyTree(), NodeLocked);
             ASSERT_GE(n, 0);
             const int32_t type = levyTree().Nodes[static_cast<size_t>(n)].Index;
             Hover(*levyTree().Nodes[static_cast<size_t>(n)].Object);
             Press(true);
             WaitFrames(3);
             EXPECT_TRUE(IsOpen(PersonageInfoPopup.Window));
             ASSERT_NE(PersonageInfoPopup.Shown, nullptr);
             EXPECT_EQ(PersonageInfoPopup.Shown->UnitType, type);
             EXPECT_EQ(ArmyUnits[PlayerArmy][LevySlot].UnitType, Levy);
         }},
        {"camp.right-release.popup",
         [&] {
             Release(true);
             WaitFrames(3);
             EXPECT_FALSE(IsOpen(PersonageInfoPopup.Window));
             EXPECT_TRUE(IsOpen(TentState.Window));
         }},
        {"camp.left-press.unit-node",
         [&] {
             const int32_t n = FindUnitNode(levyTree(), Spearman);
             ASSERT_GE(n, 0);
             ASSERT_EQ(levyTree().Nodes[static_cast<size_t>(n)].State, NodeAvailable);
             Hover(*levyTree().Nodes[static_cast<size_t>(n)].Object);
             Press();
             WaitFrames(2);
             EXPECT_EQ(ArmyUnits[PlayerArmy][LevySlot].UnitType, Spearman);
             Release();
             WaitFrames(2);
         }},
        {"camp.hover.tree-button",
         [&] {
             // The lone unit's tree is itself alone: the button says why.
             SelectSlot(LoneSlot);
             ASSERT_EQ(TentSelectedSlot(), LoneSlot);
             Hover(*treeButton);
             EXPECT_EQ(MainHint().Owner, treeButton);
             const std::u16string name = PersonageDisplayName(loner);
             EXPECT_NE(HintText().find(std::string(name.begin(), name.end())), std::string::npos) << HintText();
         }},
        {"camp.right-press.portrait",
         [&] {
             const int32_t n = IconOfSlot(HeroSlot);
             Hover(*TentState.ArmyPanel.Icons[n].GuiObject);
             Press(true);
             WaitFrames(3);
             EXPECT_TRUE(IsOpen(PersonageInfoPopup.Window));
             ASSERT_NE(PersonageInfoPopup.Shown, nullptr);
             EXPECT_EQ(PersonageInfoPopup.Shown->UnitType, Knight);
             Release(true);
             WaitFrames(3);
             EXPECT_FALSE(IsOpen(PersonageInfoPopup.Window));
         }},
        {"camp.right-press.portrait.leave",
         [&] {
             ExpectPopupClosesOnLeaving(*TentState.ArmyPanel.Icons[IconOfSlot(HeroSlot)].GuiObject);
         }},
        {"camp.hover.portrait.wounded",
         [&] {
             TPersonage& rider = ArmyUnits[PlayerArmy][RiderSlot];
             const int16_t hits = rider.Hits;
             rider.Hits = 1;
             Move(Width - 2, Height - 2);
             WaitFrames(2);
             const TGUI_Object* icon = TentState.ArmyPanel.Icons[IconOfSlot(RiderSlot)].GuiObject;
             Hover(*icon);
             EXPECT_EQ(MainHint().Owner, icon);
             EXPECT_EQ(HintText(), HintOf("Hints", "NotFightInBattle_Wounded") + "|");
             rider.Hits = hits;
         }},
        {"camp.hover.bag-cell",
         [&] {
             SelectSlot(HeroSlot);
             ASSERT_FALSE(TentState.TreeShown);
             TInventoryCell* cell = BagCell(Mace);
             ASSERT_NE(cell, nullptr);
             Hover(*cell->Object);
             EXPECT_EQ(MainHint().Owner, cell->Object);
             // The bag's cells end with the item's cost.
             EXPECT_NE(HintText().find(std::to_string(ItemTable[Mace].Cost)), std::string::npos) << HintText();
         }},
        {"camp.hover.empty-slot",
         [&] {
             const TInventoryCell& left = TentState.EquipmentCells[4];
             ASSERT_EQ(left.Kind, 5);
             ASSERT_EQ(left.Item, 0);
             Hover(*left.Object);
             EXPECT_EQ(MainHint().Owner, left.Object);
             const std::string name = HintOf("Texts", "icHandLeft");
             EXPECT_NE(HintText().find(name), std::string::npos) << HintText();
         }},
        {"camp.hover.nothing",
         [&] {
             MoveToInterface(TentState.Window->GetValue("Window.X") + 700, TentState.Window->GetValue("Window.Y") + 300);
             WaitFrames(3);
             Advance(400);
             WaitFrames(3);
             EXPECT_NE(MainHint().State, HintShown);
         }},
        {"camp.hover.filter-box",
         [&] {
             TGUI_Object* box = TentState.Window->FindObject("cb_Armor");
             ASSERT_NE(box, nullptr);
             Hover(*box);
             EXPECT_EQ(MainHint().Owner, box);
             EXPECT_EQ(HintText(), HintOf("Hints", "InventoryButtonHint2") + "|");
         }},
        {"camp.left-click.filter",
         [&] {
             click(TentState.Window->FindObject("cb_Weapon"));
             EXPECT_EQ(TentState.ArmyItems.Category, CategoryWeapons);
             for (auto& cell : TentState.ArmyItems.Cells)
                 if (cell->Item != 0 && cell->Shown != 0) {
                     EXPECT_EQ(GetItemCategory(cell->Item), CategoryWeapons);
                 }
             click(TentState.Window->FindObject("cb_All"));
             EXPECT_EQ(TentState.ArmyItems.Category, CategoryAll);
         }},
        {"camp.wheel.bag",
         [&] {
             ExpectWheelScrolls(TentState.ArmyItems, *BagCell(0)->Object);
         }},
        {"camp.wheel.bag-scroll-bar",
         [&] {
             ASSERT_NE(TentState.ArmyItems.ScrollBar, nullptr);
             ExpectWheelScrolls(TentState.ArmyItems, *TentState.ArmyItems.ScrollBar);
         }},
        {"camp.drag.bag-scroll-bar",
         [&] {
             TGUI_ScrollBar* bar = TentState.ArmyItems.ScrollBar;
             ASSERT_NE(bar, nullptr);
             DragSlider(*bar);
             EXPECT_GT(TentState.ArmyItems.ScrollOffset, 0);
             bar->SetPosition(0);
             TentState.ArmyItems.LayoutCells(true);
             WaitFrames(1);
         }},
        {"camp.press-move-2px.bag-cell",
         [&] {
             TInventoryCell* cell = BagCell(0);
             ASSERT_NE(cell, nullptr);
             const int32_t bag = BagSize();
             EXPECT_FALSE(PressAndNudge(*cell->Object));
             EXPECT_EQ(BagSize(), bag);
         }},
        {"camp.drag.bag-to-equipment",
         [&] {
             TInventoryCell* cell = BagCell(Mace);
             ASSERT_NE(cell, nullptr);
             Drag(*cell->Object, *TentState.EquipmentCells[TentRightHandCell].Object);
             EXPECT_EQ(DragItem.Active, 0);
             EXPECT_EQ(ArmyUnits[PlayerArmy][HeroSlot].Equipment[1], Mace);
             EXPECT_EQ(Owned(Mace, true), 1);
             EXPECT_EQ(TentState.EquipmentCells[TentRightHandCell].Item, Mace);
         }},
        {"camp.drag.equipment-to-bag",
         [&] {
             TInventoryCell* cell = BagCell(0);
             ASSERT_NE(cell, nullptr);
             Drag(*TentState.EquipmentCells[TentRightHandCell].Object, *cell->Object);
             EXPECT_EQ(DragItem.Active, 0);
             EXPECT_NE(ArmyUnits[PlayerArmy][HeroSlot].Equipment[1], Mace);
             EXPECT_EQ(Owned(Mace, true), 1);
             EXPECT_NE(BagCell(Mace), nullptr);
         }},
        {"camp.drag.bag-to-refusing-equipment",
         [&] {
             // Something the hero's right hand refuses with a reason to show.
             const TInventoryCell& hand = TentState.EquipmentCells[TentRightHandCell];
             const uint8_t handSlot = GetCellEquipSlot(hand.Kind, true);
             TInventoryCell* cell = RefusedCell(TentState.ArmyItems, ArmyUnits[PlayerArmy][HeroSlot], handSlot);
             ASSERT_NE(cell, nullptr);
             const int32_t refused = cell->Item;
             const int32_t bag = BagSize();
             Drag(*cell->Object, *hand.Object, false);
             EXPECT_EQ(hand.Flags & 4, 4);
             const uint8_t refusal = GetItemEquipRefusal(ArmyUnits[PlayerArmy][HeroSlot], refused, handSlot);
             EXPECT_EQ(HintText(), [&] {
                 const std::u16string text = GetEquipRefusalText(refusal);
                 return std::string(text.begin(), text.end()) + "|";
             }());
             EXPECT_EQ(MainHint().State, HintShown);
             Shot("camp_input_refused_cell");
             Release();
             WaitFrames(3);
             EXPECT_EQ(DragItem.Active, 0);
             EXPECT_EQ(BagSize(), bag);
             EXPECT_NE(ArmyUnits[PlayerArmy][HeroSlot].Equipment[1], refused);
         }},
        {"camp.drag.bag-to-portrait",
         [&] {
             TInventoryCell* cell = BagCell(Mace);
             ASSERT_NE(cell, nullptr);
             Drag(*cell->Object, *TentState.ArmyPanel.Icons[IconOfSlot(HeroSlot)].GuiObject);
             EXPECT_EQ(DragItem.Active, 0);
             EXPECT_EQ(ArmyUnits[PlayerArmy][HeroSlot].Equipment[1], Mace);
             EXPECT_EQ(Owned(Mace, true), 1);
         }},
        {"camp.drag.bag-to-refusing-portrait",
         [&] {
             const TPersonage& hero = ArmyUnits[PlayerArmy][HeroSlot];
             TInventoryCell* cell = RefusedCell(TentState.ArmyItems, hero, 0);
             ASSERT_NE(cell, nullptr);
             const int32_t item = cell->Item;
             const int32_t bag = BagSize();
             const TPersonage before = hero;
             const int32_t n = IconOfSlot(HeroSlot);
             Drag(*cell->Object, *TentState.ArmyPanel.Icons[n].GuiObject, false);
             EXPECT_EQ(TentState.ArmyPanel.HoverSlot, -1);
             EXPECT_EQ(TentState.ArmyPanel.Icons[n].Flags & 4, 4);
             const std::u16string text = GetEquipRefusalText(GetItemEquipRefusal(hero, item, 0));
             EXPECT_EQ(HintText(), std::string(text.begin(), text.end()) + "|");
             EXPECT_EQ(MainHint().State, HintShown);
             Release();
             WaitFrames(3);
             EXPECT_EQ(DragItem.Active, 0);
             EXPECT_EQ(BagSize(), bag);
             for (int32_t e = 1; e <= 14; e++)
                 EXPECT_EQ(hero.Equipment[e], before.Equipment[e]) << e;
         }},
        {"camp.release.item-nowhere",
         [&] {
             TInventoryCell* cell = BagCell(0);
             ASSERT_NE(cell, nullptr);
             const int32_t item = cell->Item;
             const int32_t bag = BagSize();
             // Out of the bag while it is carried, back when let go.
             EXPECT_TRUE(DragToNothing(*cell->Object, TentState.Window->GetValue("Window.X") + 700,
                                       TentState.Window->GetValue("Window.Y") + 300,
                                       [&] { EXPECT_EQ(BagSize(), bag - 1); }));
             EXPECT_EQ(DragItem.Active, 0);
             EXPECT_EQ(BagSize(), bag);
             EXPECT_NE(BagCell(item), nullptr);
         }},
        {"camp.drag.portrait-within-army",
         [&] {
             const int32_t from = IconOfSlot(LevySlot);
             const int32_t to = FreeIcon(TentState.ArmyPanel);
             ASSERT_GE(to, 0);
             Drag(*TentState.ArmyPanel.Icons[from].GuiObject, *TentState.ArmyPanel.Icons[to].GuiObject);
             EXPECT_EQ(DragItem.Active, 0);
             EXPECT_EQ(IconOfSlot(LevySlot), to);
             EXPECT_EQ(TentSelectedSlot(), LevySlot);
         }},
        {"camp.left-press.empty-place",
         [&] {
             const int32_t before = TentSelectedSlot();
             const int32_t n = FreeIcon(TentState.ArmyPanel);
             ASSERT_GE(n, 0);
             Hover(*TentState.ArmyPanel.Icons[n].GuiObject);
             Press();
             WaitFrames(2);
             Release();
             WaitFrames(2);
             EXPECT_EQ(TentSelectedSlot(), before);
         }},
        {"camp.drag.portrait-onto-portrait",
         [&] {
             // Onto an occupied place of the same army: the two change
             // places, their records stay where they are.
             const int32_t levy = IconOfSlot(LevySlot), rider = IconOfSlot(RiderSlot);
             ASSERT_TRUE(levy >= 0 && rider >= 0);
             const int32_t riderType = ArmyUnits[PlayerArmy][RiderSlot].UnitType;
             Drag(*TentState.ArmyPanel.Icons[levy].GuiObject, *TentState.ArmyPanel.Icons[rider].GuiObject);
             EXPECT_EQ(DragItem.Active, 0);
             EXPECT_EQ(IconOfSlot(LevySlot), rider);
             EXPECT_EQ(IconOfSlot(RiderSlot), levy);
             EXPECT_EQ(ArmyUnits[PlayerArmy][RiderSlot].UnitType, riderType);
         }},
        {"camp.release.portrait-nowhere",
         [&] {
             const int32_t from = IconOfSlot(LevySlot);
             EXPECT_TRUE(DragToNothing(*TentState.ArmyPanel.Icons[from].GuiObject, TentState.Window->GetValue("Window.X") + 700,
                                       TentState.Window->GetValue("Window.Y") + 300));
             EXPECT_EQ(DragItem.Active, 0);
             EXPECT_EQ(IconOfSlot(LevySlot), from);
             EXPECT_EQ(TentSelectedSlot(), LevySlot);
         }},
        {"camp.left-click.take-horse",
         [&] {
             SelectSlot(RiderSlot);
             ClickControl(*TentState.Window, "b_Equip");
             WaitFrames(2);
             ASSERT_FALSE(HasLanceEquipped(PlayerArmy, RiderSlot));
             ClickControl(*TentState.Window, "cb_TakeHorse");
             WaitFrames(2);
             EXPECT_TRUE(HasLanceEquipped(PlayerArmy, RiderSlot));
             ClickControl(*TentState.Window, "cb_TakeHorse");
             WaitFrames(2);
             EXPECT_FALSE(HasLanceEquipped(PlayerArmy, RiderSlot));
         }},
        {"camp.hover.dismiss",
         [&] {
             TGUI_Object* dismiss = TentState.ArmyPanel.DropTarget;
             ASSERT_NE(dismiss, nullptr);
             Hover(*dismiss);
             EXPECT_EQ(MainHint().Owner, dismiss);
             EXPECT_EQ(HintText(), HintOf("Texts", "BanishCharacter") + "|");
         }},
        {"camp.left-click.dismiss.hero",
         [&] {
             SelectSlot(HeroSlot);
             ASSERT_EQ(TentSelectedSlot(), HeroSlot);
             EXPECT_EQ(TentState.ArmyPanel.DropTarget->Enabled, 0);
             const int32_t count = GameArmies[PlayerArmy].PersonageCount;
             click(TentState.ArmyPanel.DropTarget);
             EXPECT_EQ(ArmyUnits[PlayerArmy][HeroSlot].UnitType, Knight);
             EXPECT_EQ(GameArmies[PlayerArmy].PersonageCount, count);
         }},
        {"camp.left-click.dismiss",
         [&] {
             SelectSlot(LoneSlot);
             ASSERT_EQ(TentSelectedSlot(), LoneSlot);
             click(TentState.ArmyPanel.DropTarget);
             EXPECT_EQ(ArmyUnits[PlayerArmy][LoneSlot].UnitType, 0);
             EXPECT_EQ(IconOfSlot(LoneSlot), -1);
             EXPECT_EQ(GameArmies[PlayerArmy].PersonageCount, 3);
             EXPECT_EQ(LabelText("c_Units").rfind("3/", 0), 0u) << LabelText("c_Units");
         }},
        {"camp.left-click.exit",
         [&] {
             click(exitButton);
             WaitFrames(2);
             EXPECT_FALSE(IsOpen(TentState.Window));
             EXPECT_TRUE(IsOpen(MapState.Window));
             EXPECT_EQ(MapState.Frozen, 0);
         }},
        {"camp.key.escape",
         [&] {
             Open();
             ASSERT_TRUE(IsOpen(TentState.Window));
             KeyDown(HotkeyEscape);
             WaitFrames(2);
             // The key is the exit button's click: it closes on release.
             EXPECT_TRUE(IsOpen(TentState.Window));
             KeyUp(HotkeyEscape);
             WaitFrames(3);
             EXPECT_FALSE(IsOpen(TentState.Window));
             EXPECT_TRUE(IsOpen(MapState.Window));
         }},
    };
    RunInputRows(rows);
}


// The baroness leads the army: her shot's value stands beside the bow in
// the camp's statistics and in her pop-up, and the pop-up draws nothing
// outside its own picture, at the layouts' sizes in either language.
class TentHeroStatsLayoutTest : public TentScreenTest, public ::testing::WithParamInterface<TLayoutCase> {
protected:
    TentHeroStatsLayoutTest() : TentScreenTest(std::get<0>(GetParam())) { Language = std::get<1>(GetParam()); }

    // The attack's number as the panel drew it: its sprite holds a glyph
    // for each character of the value, all of them inside the sprite.
    static void ExpectAttackNumber(const TPersInfoPanel& panel, const TPersonage& personage)
    {
        const T3D_Sprite* text = MainRender->Sprite_Get(panel.AttackText);
        ASSERT_NE(text, nullptr);
        const int32_t value = personage.Stats[statAttackShot];
        ASSERT_GT(value, 0);
        EXPECT_GE(text->QuadCount(), static_cast<int32_t>(std::to_string(value).size()));
        EXPECT_GT(text->Width, 8.0f) << "the attack's number is not drawn";
        // Its glyphs side by side, left to right ("x2" of the bow's double
        // shot after the value, not over it).
        for (int32_t quad = 1; quad < text->QuadCount(); quad++)
            EXPECT_GE(text->Vertices[4 * static_cast<size_t>(quad)].X,
                      text->Vertices[4 * static_cast<size_t>(quad - 1) + 1].X - 2.0f)
                << "glyph " << quad << " over the one before it";
    }
};

TEST_P(TentHeroStatsLayoutTest, TheBaronessShotValueInTheCampAndHerPopup)
{
    ASSERT_TRUE(Build(0)) << "the sample tables lack the camp's units or items";
    const int32_t baroness = TentUnitTypeTagged("hero_baroness");
    ASSERT_NE(baroness, 0);
    TPersonage& hero = ArmyUnits[PlayerArmy][HeroSlot];
    MakePersonageOfType(hero, baroness);
    EXPECT_EQ(hero.AttackMode, 13) << "she shoots";
    PersonageInfoScreen_Create(PersonageInfoPopup);
    PopupCreated = true;
    Open();
    ASSERT_TRUE(IsOpen(TentState.Window));
    SelectSlot(HeroSlot);
    WaitFrames(2);
    {
        SCOPED_TRACE("the camp");
        ExpectAttackNumber(TentState.InfoPanel, hero);
    }
    const std::string suffix = Language + "_" + std::to_string(Width);
    Shot("camp_baroness_" + suffix);

    // Her pop-up, held open by the right button over her portrait.
    const int32_t icon = IconOfSlot(HeroSlot);
    ASSERT_GE(icon, 0);
    Hover(*TentState.ArmyPanel.Icons[icon].GuiObject);
    Press(true);
    WaitFrames(3);
    ASSERT_TRUE(IsOpen(PersonageInfoPopup.Window));
    ASSERT_EQ(PersonageInfoPopup.Shown, &hero);
    {
        SCOPED_TRACE("the pop-up");
        ExpectAttackNumber(PersonageInfoPopup.InfoPanel, hero);
    }
    // Every caption of the pop-up that shows on the screen lies on its
    // picture (the ones put away stand beyond the screen's top).
    const TGUI_GraphicWindow& popup = *PersonageInfoPopup.Window;
    for (const TGUI_Object* object : popup.Objects) {
        const auto* label = dynamic_cast<const TGUI_Label*>(object);
        if (label == nullptr || label->Visible == 0 || label->GetText().empty())
            continue;
        const int32_t left = label->X - (label->Align == 2 ? label->Width / 2 : label->Align == 3 ? label->Width : 0);
        if (left + label->Width <= 0 || label->Y + label->Height <= 0)
            continue;
        EXPECT_TRUE(left >= popup.X && label->Y >= popup.Y && left + label->Width <= popup.X + popup.Width &&
                    label->Y + label->Height <= popup.Y + popup.Height)
            << OS_WideToMultiByte(CP_UTF8, label->GetText()) << " at " << left << "," << label->Y
            << " off the pop-up at " << popup.X << "," << popup.Y;
    }
    Shot("popup_baroness_" + suffix);
    Release(true);
    WaitFrames(3);
}

INSTANTIATE_TEST_SUITE_P(LayoutSizes, TentHeroStatsLayoutTest, LayoutCasesInBothLanguages(), LayoutCaseName);

} // namespace
