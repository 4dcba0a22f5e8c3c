// The window at a battle's end under the screen harness, opened through the
// battle window's call at a battle's end over a stand-in battle window: the reward
// area by gold and trophies, the trophy list and its arrows (and a list
// longer than the slots made at the start), the outcome line, defeat with and
// without a save to load, and Continue back to the map.
#include "screens/battle/hud/Duskmarch_Victory_Private.h"
#include "screens/battle/Duskmarch_BattleLoadingState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "battle/BattleAftermath.h"
#include "engine/QX9_System.h"
#include "model/Support.h"
#include "model/tables/Global.h"
#include "model/world/World_Tables.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Scenes.h"
#include "render/QX9_Render_Sprites.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/battle/Duskmarch_BattleLoading_Private.h"
#include "screens/battle/hud/Duskmarch_VictoryState.h"
#include "screens/front/Duskmarch_GameLoading.h"
#include "screens/front/Duskmarch_Loading.h"
#include "screens/front/menus/Duskmarch_MainMenu.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_HintTexts.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/kit/Duskmarch_Base_Sound.h"
#include "screens/kit/panels/Duskmarch_PersIcon.h"
#include "screens/map/Duskmarch_Map.h"
#include "screens/map/saves/Duskmarch_SavedGames.h"
#include "tests/screens/ScreenHarness.h"
#include "tests/support/WorldBuilder.h"
#include "screens/map/Duskmarch_MapState.h"
#include "screens/map/saves/Duskmarch_SaveLoadState.h"
#include "screens/kit/Duskmarch_SoundState.h"
#include "screens/kit/Duskmarch_KitState.h"

namespace {

// What the battle window (or the map) does in its next frame: requests made
// between frame steps are dropped, so the hooks are called from inside one.
void (*StandInAction)() = nullptr;

void StandInHandler(int32_t state, TGUI_Window* window)
{
    if (state != GUI_STATE_ACTIVE && state != GUI_STATE_INACTIVE)
        return;
    window->Draw();
    if (state == GUI_STATE_ACTIVE)
        RenderAndPresentScene(window->DrawScene);
    if (void (*action)() = StandInAction) {
        StandInAction = nullptr;
        action();
    }
}

// The result windows' rewards, scrolling and ways out, pointed at and
// clicked through their controls: the smallest screen.
class VictoryScreenTest : public TScreenHarness {
protected:
    explicit VictoryScreenTest(const TPlayScreen& screen = SmallScreen) : TScreenHarness(screen) {}
    void TearDown() override
    {
        if (VictoryState.Window != nullptr) {
            GUI_OpenWindows.erase(std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), VictoryState.Window),
                                  GUI_OpenWindows.end());
            VictoryScreen_Free();
            delete VictoryState.Window;
            VictoryState.Window = nullptr;
        }
        for (TGUI_Window** w : {reinterpret_cast<TGUI_Window**>(&Battle_Window), reinterpret_cast<TGUI_Window**>(&MapState.Window),
                                reinterpret_cast<TGUI_Window**>(&MainMenu_Window),
                                reinterpret_cast<TGUI_Window**>(&BattleLoadingState.Window)}) {
            GUI_OpenWindows.erase(std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), *w),
                                  GUI_OpenWindows.end());
            delete *w;
            *w = nullptr;
        }
        StandInAction = nullptr;
        SoundState.Library.Playlist.clear();
        SoundState.CurrentMusicTrack = 0;
        BattleRewards = {};
        SaveLoadState.PrivateSaves.clear();
        SaveLoadState.AutoSaves.clear();
        CurrentUserName.clear();
        PendingSave.clear();
        ItemCount = 0;
        ItemIconSprites.clear();
        for (int32_t i = 1; i <= 5; i++)
            ItemTable[i].Image = 0;
        MapState.Frozen = 0;
        TScreenHarness::TearDown();
    }

    // The harness's army with portraits, five items with icons, the window,
    // and the map and battle windows as stand-ins, the battle one open.
    bool StartVictory()
    {
        if (!Start())
            return false;
        LoadIconSprites();
        static const char* const portraits[] = {"Knight02", "LevyArcher01", "Pikeman01", "Healer01"};
        for (int32_t slot = 1; slot <= 4; slot++) {
            const int32_t sprite =
                LoadSprite(InterfaceFolder + "Common\\Icons\\Personages\\" + portraits[slot - 1] + ".DDS", 1);
            if (T3D_Sprite* portrait = MainRender->Sprite_Get(sprite))
                portrait->SetSize(-1, 104, 88);
            TPersonage& p = ArmyUnits[PlayerArmy][slot];
            UnitTypes[p.UnitType].Icons[1] = sprite;
            p.Icons[1] = sprite;
            p.FullHits = p.Stats[1] = p.Hits = 50;
        }
        // Where the harness's formation puts them: two in the front row,
        // two in the middle.
        const int32_t cells[4][2] = {{1, 1}, {1, 2}, {2, 2}, {2, 3}};
        TGameArmy& army = GameArmies[PlayerArmy];
        std::memset(army.Formation, 0, sizeof army.Formation);
        for (int32_t slot = 1; slot <= 4; slot++) {
            TPersonage& p = ArmyUnits[PlayerArmy][slot];
            p.FormationRow = cells[slot - 1][0];
            p.FormationColumn = cells[slot - 1][1];
            army.Formation[cells[slot - 1][0] - 1][cells[slot - 1][1] - 1] = slot;
        }
        static const char* const icons[] = {"Arrows", "Armor_Mail", "Armor_Plate", "Amulet_Grey", "Armor_Padded"};
        ItemIconSprites.assign(1, -1);
        ItemCount = 5;
        for (int32_t i = 1; i <= 5; i++) {
            ItemIconSprites.push_back(
                LoadSprite(InterfaceFolder + "Common\\Icons\\Items\\" + icons[i - 1] + ".DDS", 1));
            ItemTable[i].Image = i;
        }
        VictoryScreen_Create();
        if (VictoryState.Window == nullptr)
            return false;
        for (TGUI_GraphicWindow** w : {&Battle_Window, &MapState.Window}) {
            *w = new TGUI_GraphicWindow(MainRender, w == &Battle_Window ? "Battle_Window" : "Map_Window");
            (*w)->Handler = StandInHandler;
            (*w)->DrawScene = MainRender->Scene_Find("2D")->Index;
        }
        OpenScreen(Battle_Window);
        return IsOpen(Battle_Window);
    }

    // A playlist of a third map, a third defeat and a third triumph tracks
    // (sounds that are not loaded): the kind of the track chosen shows.
    static void ThreeKindPlaylist()
    {
        SoundState.Library.Playlist.assign(PlaylistLength, TPlaylistEntry());
        const uint8_t kinds[3] = {mkMap, mkDefeat, mkTriumph};
        for (int32_t n = 0; n < PlaylistLength; n++)
            SoundState.Library.Playlist[static_cast<size_t>(n)] = {kinds[n % 3], 0, MusicTagAny, 0, 60000};
    }
    static uint8_t PlayingKind() { return SoundState.Library.Playlist[static_cast<size_t>(SoundState.CurrentMusicTrack)].Kind; }

    // The battle window's end: the result window as the window opens it.
    void ShowResult()
    {
        StandInAction = [] { VictoryScreen_Open(0); };
        WaitFrames(3);
    }
    void CloseResult()
    {
        StandInAction = [] { RequestScreenClose(VictoryState.Window); };
        WaitFrames(3);
    }

    void Click(const char* name) { TScreenHarness::ClickControl(*VictoryState.Window, name); }

    bool SpriteShown(const char* name)
    {
        const std::string lower = LowerCaseStr(name);
        for (const TGUI_SpriteElement& e : VictoryState.Window->SpriteElements)
            if (e.Name == lower)
                return e.Visible != 0;
        ADD_FAILURE() << "no sprite " << name;
        return false;
    }

    TGUI_Label* Label(const char* name) { return dynamic_cast<TGUI_Label*>(Control(*VictoryState.Window, name)); }

    // The trophies shown, by index, and their x positions.
    std::vector<int32_t> ShownTrophies(std::vector<int32_t>* xs = nullptr)
    {
        std::vector<int32_t> shown;
        for (size_t i = 0; i < VictoryState.TrophySlots.size(); i++)
            if (VictoryState.TrophySlots[i].Image != nullptr && VictoryState.TrophySlots[i].Image->Visible != 0) {
                shown.push_back(static_cast<int32_t>(i));
                if (xs != nullptr)
                    xs->push_back(VictoryState.TrophySlots[i].Image->X);
            }
        return shown;
    }
};

std::u16string U16(const char* text)
{
    const std::string s(text);
    return std::u16string(s.begin(), s.end());
}

TEST_F(VictoryScreenTest, TheRewardAreaFollowsGoldAndTrophies)
{
    ASSERT_TRUE(StartVictory());
    const struct {
        const char* Case;
        int32_t Gold;
        int32_t Trophies;
        bool Reward, Items;
        int32_t ListWidth;
    } rows[] = {{"nothing won", 0, 0, false, false, -1},
                {"gold only", 250, 0, true, false, -1},
                {"two trophies: the narrow list", 0, 2, true, true, 208},
                {"five trophies", 40, 5, true, true, 5 * 99 + 20},
                {"thirty trophies: held to the screen", 40, 30, true, true, TestScreen.Virtual().Width - 10}};
    for (const auto& row : rows) {
        BattleRewards = {};
        BattleRewards.TrophyGold = row.Gold;
        for (int32_t i = 0; i < row.Trophies; i++)
            BattleRewards.Trophies.push_back(static_cast<uint16_t>(1 + i % 5));
        ShowResult();
        ASSERT_TRUE(IsOpen(VictoryState.Window)) << row.Case;
        EXPECT_EQ(VictoryState.Window->GetValue("Defeat.mode"), 0) << row.Case;
        EXPECT_EQ(VictoryState.Window->GetValue("Reward.vis"), row.Reward ? 1 : 0) << row.Case;
        EXPECT_EQ(VictoryState.Window->GetValue("Items.vis"), row.Items ? 1 : 0) << row.Case;
        EXPECT_EQ(SpriteShown("s_Gold"), row.Reward) << row.Case;
        EXPECT_EQ(SpriteShown("s_List"), row.Items) << row.Case;
        EXPECT_EQ(Control(*VictoryState.Window, "b_ArrowRight")->Visible, row.Items ? 1 : 0) << row.Case;
        EXPECT_EQ(Label("c_RewardGold")->Visible, row.Reward ? 1 : 0) << row.Case;
        if (row.Reward) {
            EXPECT_EQ(Label("c_RewardGold")->GetText(), U16(std::to_string(row.Gold).c_str())) << row.Case;
        }
        if (row.ListWidth > 0) {
            EXPECT_EQ(VictoryState.Window->GetValue("List.width"), row.ListWidth) << row.Case;
            EXPECT_EQ(VictoryState.Window->GetValue("s_List.Height"), 109) << row.Case;
        }
        EXPECT_EQ(static_cast<int32_t>(ShownTrophies().size()), std::min(row.Trophies, 4)) << row.Case;
        EXPECT_EQ(Label("c_Title")->GetText(), U16("Victory!")) << row.Case;
        EXPECT_EQ(Label("c_Title")->Color, 0xFF329927u) << row.Case;
        CloseResult();
    }
}

// The army is laid out from its well's corner: the well is as wide as the
// longest row with the same margin on both sides, so the army stands centred
// on the plate (it stood well left of the middle when the plate itself was
// the well), inside the well and above the reward line. In a defeat the
// empty well is not shown.
TEST_F(VictoryScreenTest, TheArmyStandsCentredInItsWell)
{
    ASSERT_TRUE(StartVictory());
    BattleRewards.TrophyGold = 80;
    BattleRewards.Trophies = {1};
    ShowResult();
    ASSERT_TRUE(IsOpen(VictoryState.Window));
    int32_t left = INT32_MAX, right = INT32_MIN, top = INT32_MAX, bottom = INT32_MIN;
    for (const TPersIcon& icon : VictoryState.ArmyPanel.Icons) {
        ASSERT_NE(icon.GuiObject, nullptr);
        left = std::min(left, icon.GuiObject->X);
        right = std::max(right, icon.GuiObject->X + icon.GuiObject->Width);
        top = std::min(top, icon.GuiObject->Y);
        bottom = std::max(bottom, icon.GuiObject->Y + icon.GuiObject->Height);
    }
    // A picture's place from the window, its size from the picture.
    struct TBox {
        int32_t X, Y, Width, Height;
    };
    const auto box = [&](const std::string& name) {
        TBox b{VictoryState.Window->GetValue(name + ".x"), VictoryState.Window->GetValue(name + ".y"), 0, 0};
        for (const TGUI_SpriteElement& e : VictoryState.Window->SpriteElements)
            if (e.Name == LowerCaseStr(name))
                if (const T3D_Sprite* sprite = MainRender->Sprite_Get(e.Sprite)) {
                    b.Width = static_cast<int32_t>(sprite->Width);
                    b.Height = static_cast<int32_t>(sprite->Height);
                }
        return b;
    };
    const TBox plate = box("s_Plate"), well = box("s_Back");
    ASSERT_GT(plate.Width, 0);
    ASSERT_GT(well.Width, 0);
    EXPECT_NEAR((left + right) / 2.0, plate.X + plate.Width / 2.0, 1.0) << "the army from " << left << " to " << right;
    EXPECT_NEAR((left + right) / 2.0, TestScreen.Virtual().Width / 2.0, 1.0);
    EXPECT_TRUE(SpriteShown("s_Back"));
    EXPECT_GE(left, well.X);
    EXPECT_LE(right, well.X + well.Width);
    EXPECT_GT(top, Label("c_Text")->Y + Label("c_Text")->Height) << "under the outcome line";
    EXPECT_LE(bottom, well.Y + well.Height);
    EXPECT_LT(well.Y + well.Height, Label("c_Trophies")->Y) << "above the reward line";
    CloseResult();

    GameArmies[PlayerArmy].Defeated = 1;
    ShowResult();
    ASSERT_TRUE(IsOpen(VictoryState.Window));
    EXPECT_FALSE(SpriteShown("s_Back"));
    EXPECT_TRUE(SpriteShown("s_Plate"));
}

TEST_F(VictoryScreenTest, FiveTrophiesScrollOnceWithTheArrows)
{
    ASSERT_TRUE(StartVictory());
    BattleRewards.TrophyGold = 120;
    BattleRewards.Trophies = {1, 2, static_cast<uint16_t>(CapturedGoldItem), 4, 5};
    BattleRewards.Outcome = 2;
    BattleRewards.SlotExperience[1] = 35;
    BattleRewards.SlotExperience[4] = 12;
    ThreeKindPlaylist();
    ShowResult();
    EXPECT_EQ(PlayingKind(), mkTriumph);
    ASSERT_TRUE(IsOpen(VictoryState.Window));
    const int32_t listX = VictoryState.Window->GetValue("s_List.X");
    std::vector<int32_t> xs;
    EXPECT_EQ(ShownTrophies(&xs), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(xs, (std::vector<int32_t>{listX + 10, listX + 106, listX + 202, listX + 298}));
    // The gold stands for the battle's gold: its label carries the amount
    // under the coin's picture, the hint names it.
    TTrophySlot& gold = VictoryState.TrophySlots[2];
    EXPECT_EQ(gold.Count->Visible, 1);
    EXPECT_EQ(gold.Count->GetText(), U16("120"));
    EXPECT_EQ(gold.Count->X, listX + 202 + 48);
    EXPECT_EQ(gold.Image->Tag, CapturedGoldItem);
    EXPECT_NE(gold.Image->Sprite, -1);
    EXPECT_EQ(KitState.CapturedGoldAmount, 120);
    EXPECT_EQ(VictoryState.TrophySlots[0].Image->Sprite, ItemIconSprites[1]);
    // The outcome line: the enemy fled.
    EXPECT_EQ(Label("c_Text")->Visible, 1);
    EXPECT_EQ(Label("c_Text")->GetText(), U16("The enemy fled the field."));
    // Experience over the icons of slots 1 and 4 only.
    int32_t marked = 0;
    for (const TPanelSlotTag& tag : VictoryState.ArmyPanel.SlotTags)
        marked += tag.ShowExp;
    EXPECT_EQ(marked, 2);
    Shot("victory");
    // The pointer over a trophy asks for its item's hint.
    MoveOver(*gold.Image);
    WaitFrames(3);
    EXPECT_EQ(MainHint().Owner, gold.Image);
    MoveToInterface(VictoryState.TrophySlots[1].Image->X + 20, VictoryState.TrophySlots[1].Image->Y + 20);
    WaitFrames(3);
    EXPECT_EQ(MainHint().Owner, VictoryState.TrophySlots[1].Image);

    Click("b_ArrowLeft"); // at the start: nothing
    EXPECT_EQ(VictoryState.TrophyScroll, 0);
    EXPECT_EQ(ShownTrophies(), (std::vector<int32_t>{0, 1, 2, 3}));
    Click("b_ArrowRight");
    xs.clear();
    EXPECT_EQ(VictoryState.TrophyScroll, 1);
    EXPECT_EQ(ShownTrophies(&xs), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(xs.front(), listX + 10);
    Click("b_ArrowRight"); // at the end: nothing
    EXPECT_EQ(VictoryState.TrophyScroll, 1);
    EXPECT_EQ(ShownTrophies(), (std::vector<int32_t>{1, 2, 3, 4}));
    Click("b_ArrowLeft");
    EXPECT_EQ(ShownTrophies(), (std::vector<int32_t>{0, 1, 2, 3}));
    CloseResult();
    // Back to the map's music.
    EXPECT_EQ(PlayingKind(), mkMap);

    // The next battle starts at its first trophy, and an outcome without a
    // text hides the line.
    BattleRewards.Outcome = 0;
    VictoryState.TrophyScroll = 1;
    ShowResult();
    EXPECT_EQ(VictoryState.TrophyScroll, 0);
    EXPECT_EQ(Label("c_Text")->Visible, 0);
}

TEST_F(VictoryScreenTest, MoreTrophiesThanSlotsGetSlotsOfTheirOwn)
{
    ASSERT_TRUE(StartVictory());
    ASSERT_EQ(VictoryState.TrophySlots.size(), static_cast<size_t>(TrophySlotsCreated));
    for (int32_t i = 0; i < 57; i++)
        BattleRewards.Trophies.push_back(static_cast<uint16_t>(1 + i % 5));
    ShowResult();
    ASSERT_GE(VictoryState.TrophySlots.size(), static_cast<size_t>(57));
    for (int32_t i = 0; i < 60; i++)
        VictoryScreen_ScrollRight(nullptr);
    EXPECT_EQ(VictoryState.TrophyScroll, 57 - 4);
    std::vector<int32_t> xs;
    EXPECT_EQ(ShownTrophies(&xs), (std::vector<int32_t>{53, 54, 55, 56}));
    EXPECT_EQ(xs.front(), VictoryState.Window->GetValue("s_List.X") + 10);
    CloseResult();

    // A shorter list afterwards leaves the extra slots hidden.
    BattleRewards.Trophies = {1};
    ShowResult();
    EXPECT_EQ(ShownTrophies(), (std::vector<int32_t>{0}));
}

// The defeat window at the sizes it is laid out for, in either language:
// every way out's words stand between the ornaments at its button's ends,
// with air on either side (words 4 from a diamond's point read as run into
// it).
class DefeatLayoutTest : public VictoryScreenTest, public ::testing::WithParamInterface<TLayoutCase> {
protected:
    DefeatLayoutTest() : VictoryScreenTest(std::get<0>(GetParam())) { Language = std::get<1>(GetParam()); }
};

TEST_P(DefeatLayoutTest, TheWaysOutStayBetweenTheirButtonsOrnaments)
{
    ASSERT_TRUE(StartVictory());
    GameArmies[PlayerArmy].Defeated = 1;
    CurrentUserName = "Tester";
    TSavedGameEntry entry;
    entry.FileName = "Tester 7.sav";
    SaveLoadState.PrivateSaves.push_back(entry);
    ShowResult();
    ASSERT_TRUE(IsOpen(VictoryState.Window));
    // The buttons' plates have diamonds 24 in from either end.
    constexpr int32_t Ornament = 24, Air = 10;
    for (const auto& [button, caption] : {std::pair{"b_LoadBefore", "c_LoadBefore"}, {"b_ResetBattle", "c_ResetBattle"},
                                          {"b_ExitToMenu", "c_ExitToMenu"}, {"b_ExitToWin", "c_ExitToWin"}}) {
        SCOPED_TRACE(caption);
        const TGUI_Object* b = Control(*VictoryState.Window, button);
        const TGUI_Label* c = Label(caption);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->Visible, 1);
        EXPECT_GE(c->X - c->Width / 2, b->X + Ornament + Air) << c->Width << " wide";
        EXPECT_LE(c->X - c->Width / 2 + c->Width, b->X + b->Width - Ornament - Air) << c->Width << " wide";
    }
    Shot("defeat_" + Language + "_" + std::to_string(Width));
}

INSTANTIATE_TEST_SUITE_P(LayoutSizes, DefeatLayoutTest, LayoutCasesInBothLanguages(), LayoutCaseName);

TEST_F(VictoryScreenTest, DefeatOffersTheLastSaveOnlyWhenThereIsOne)
{
    ASSERT_TRUE(StartVictory());
    GameArmies[PlayerArmy].Defeated = 1;
    BattleRewards.TrophyGold = 300; // what the winner took: not shown
    BattleRewards.Trophies = {1, 2};
    CurrentUserName = "Tester";
    ThreeKindPlaylist();
    const struct {
        const char* Case;
        bool Save;
    } rows[] = {{"no save", false}, {"a save of the user", true}};
    for (const auto& row : rows) {
        SaveLoadState.PrivateSaves.clear();
        if (row.Save) {
            TSavedGameEntry entry;
            entry.FileName = "Tester 7.sav";
            SaveLoadState.PrivateSaves.push_back(entry);
        }
        ShowResult();
        ASSERT_TRUE(IsOpen(VictoryState.Window)) << row.Case;
        EXPECT_EQ(VictoryState.Window->GetValue("Defeat.mode"), 1) << row.Case;
        EXPECT_EQ(VictoryState.Window->GetValue("LoadGame.vis"), row.Save ? 1 : 0) << row.Case;
        EXPECT_EQ(Control(*VictoryState.Window, "b_LoadBefore")->Visible, row.Save ? 1 : 0) << row.Case;
        EXPECT_EQ(Control(*VictoryState.Window, "b_ExitToMenu")->Visible, 1) << row.Case;
        EXPECT_EQ(Control(*VictoryState.Window, "b_ExitToWin")->Visible, 1) << row.Case;
        EXPECT_EQ(Control(*VictoryState.Window, "b_Close")->Visible, 0) << row.Case;
        EXPECT_FALSE(SpriteShown("s_List")) << row.Case;
        EXPECT_FALSE(SpriteShown("s_Gold")) << row.Case;
        EXPECT_TRUE(ShownTrophies().empty()) << row.Case;
        EXPECT_EQ(VictoryState.ArmyPanel.Enabled, 0) << row.Case;
        EXPECT_EQ(Label("c_Title")->GetText(), U16("Defeat")) << row.Case;
        EXPECT_EQ(Label("c_Title")->Color, Label("c_DefeatTitle")->Color) << row.Case;
        EXPECT_EQ(Label("c_LoadBefore")->GetText(), U16("Load the last save")) << row.Case;
        EXPECT_EQ(PlayingKind(), mkDefeat) << row.Case;
        if (!row.Save)
            Shot("defeat");
        CloseResult();
    }

    // The load button asks for that save; the battle window goes.
    ShowResult();
    Click("b_LoadBefore");
    WaitFrames(2);
    EXPECT_EQ(PendingSave, "Tester 7.sav");
    EXPECT_FALSE(IsOpen(VictoryState.Window));
    EXPECT_FALSE(IsOpen(Battle_Window));
}

TEST_F(VictoryScreenTest, ContinueClearsEveryLevelUpMarkAndOpensTheMap)
{
    ASSERT_TRUE(StartVictory());
    for (int32_t slot : {1, 4, ArmySlotCount})
        ArmyUnits[PlayerArmy][slot].LevelUp = 1;
    ArmyUnits[1][1].LevelUp = 1; // another army's mark stays
    MapState.Frozen = 1;
    BattleRewards.TrophyGold = 10;
    ShowResult();
    ASSERT_TRUE(IsOpen(VictoryState.Window));
    EXPECT_FALSE(IsOpen(MapState.Window));
    Click("b_Close");
    WaitFrames(2);
    for (int32_t slot = 1; slot <= ArmySlotCount; slot++)
        EXPECT_EQ(ArmyUnits[PlayerArmy][slot].LevelUp, 0) << slot;
    EXPECT_EQ(ArmyUnits[1][1].LevelUp, 1);
    EXPECT_FALSE(IsOpen(VictoryState.Window));
    EXPECT_FALSE(IsOpen(Battle_Window));
    EXPECT_TRUE(IsOpen(MapState.Window));
    EXPECT_EQ(MapState.Frozen, 0);
}

// The whole way round from the map: the loading window takes the map's
// place, hands over to the battle, and Continue opens the map again. A map
// left open under the battle was listed a second time by that open, and its
// handler then ran twice a frame.
TEST_F(VictoryScreenTest, TheMapIsListedOnceAfterTheBattleItStarted)
{
    ASSERT_TRUE(StartVictory());
    StandInAction = [] { RequestScreenClose(Battle_Window); };
    WaitFrames(3);
    OpenScreen(MapState.Window);
    ASSERT_TRUE(IsOpen(MapState.Window));
    BattleLoadingState.Window = new TGUI_GraphicWindow(MainRender, "BattleLoading_Window");
    BattleLoadingState.Window->Handler = StandInHandler;
    BattleLoadingState.Window->DrawScene = MapState.Window->DrawScene;
    const auto listings = [] { return std::count(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), MapState.Window); };

    StandInAction = [] { BattleLoading_Open(); };
    WaitFrames(3);
    EXPECT_TRUE(IsOpen(BattleLoadingState.Window));
    EXPECT_EQ(listings(), 0);
    EXPECT_EQ(MapState.Frozen, 1);
    StandInAction = [] { BattleLoadingHandOver(); };
    WaitFrames(3);
    ASSERT_TRUE(IsOpen(Battle_Window));
    EXPECT_FALSE(IsOpen(BattleLoadingState.Window));
    ShowResult();
    ASSERT_TRUE(IsOpen(VictoryState.Window));
    Click("b_Close");
    WaitFrames(2);
    EXPECT_EQ(listings(), 1);
    EXPECT_EQ(GUI_Input.Processor->ActiveWindow, MapState.Window);
    EXPECT_EQ(MapState.Frozen, 0);
}

TEST_F(VictoryScreenTest, TheDefeatsWaysToTheMainMenuLeaveTheBattle)
{
    ASSERT_TRUE(StartVictory());
    MainMenu_Window = new TGUI_GraphicWindow(MainRender, "MainMenu_Window");
    MainMenu_Window->Handler = StandInHandler;
    MainMenu_Window->DrawScene = Battle_Window->DrawScene;
    GameArmies[PlayerArmy].Defeated = 1;
    for (const char* button : {"b_ResetBattle", "b_ExitToMenu"}) {
        if (!IsOpen(Battle_Window)) {
            StandInAction = [] { RequestScreenClose(MainMenu_Window); };
            WaitFrames(3);
            OpenScreen(Battle_Window);
        }
        ShowResult();
        ASSERT_TRUE(IsOpen(VictoryState.Window)) << button;
        Click(button);
        WaitFrames(2);
        EXPECT_FALSE(IsOpen(VictoryState.Window)) << button;
        EXPECT_FALSE(IsOpen(Battle_Window)) << button;
        EXPECT_TRUE(IsOpen(MainMenu_Window)) << button;
        EXPECT_FALSE(IsOpen(MapState.Window)) << button;
    }
}

} // namespace

namespace {

// The victory window's rows of docs/inputs/battle.md, each from the window
// shown at the battle's end: a victory with five trophies (the third the
// battle's gold), or a defeat with a save of the user to load.
enum class TVictoryInput : uint8_t { Click, ClickNothing, Hover, HoverNothing, Key };
enum class TVictoryEffect : uint8_t { Map, LoadSave, MainMenu, ProgramEnd, Scroll, Hint, NoHint, Stays };
struct TVictoryRow {
    const char* Row;
    bool Defeat;
    int32_t RightClicksBefore; // the right arrow clicked first, to scroll
    TVictoryInput Input;
    const char* Button; // the button clicked
    int32_t Key;        // the key pressed and released
    TVictoryEffect Effect;
    int32_t Scroll; // the first trophy shown afterwards
};
const TVictoryRow VictoryRows[] = {
    {"victory.left-press.arrow-left-at-start", false, 0, TVictoryInput::Click, "b_ArrowLeft", 0, TVictoryEffect::Scroll, 0},
    {"victory.left-press.arrow-right", false, 0, TVictoryInput::Click, "b_ArrowRight", 0, TVictoryEffect::Scroll, 1},
    {"victory.left-press.arrow-right-at-end", false, 1, TVictoryInput::Click, "b_ArrowRight", 0, TVictoryEffect::Scroll, 1},
    {"victory.left-press.arrow-left", false, 1, TVictoryInput::Click, "b_ArrowLeft", 0, TVictoryEffect::Scroll, 0},
    {"victory.hover.trophy", false, 0, TVictoryInput::Hover, nullptr, 0, TVictoryEffect::Hint, 0},
    {"victory.hover.nothing", false, 0, TVictoryInput::HoverNothing, nullptr, 0, TVictoryEffect::NoHint, 0},
    {"victory.left-press.nothing", false, 0, TVictoryInput::ClickNothing, nullptr, 0, TVictoryEffect::Stays, 0},
    {"victory.key.escape", false, 0, TVictoryInput::Key, nullptr, 27, TVictoryEffect::Stays, 0},
    {"victory.key.space", false, 0, TVictoryInput::Key, nullptr, 32, TVictoryEffect::Stays, 0},
    {"victory.left-press.continue", false, 0, TVictoryInput::Click, "b_Close", 0, TVictoryEffect::Map, 0},
    {"victory.left-press.load-before", true, 0, TVictoryInput::Click, "b_LoadBefore", 0, TVictoryEffect::LoadSave, 0},
    {"victory.left-press.reset-battle", true, 0, TVictoryInput::Click, "b_ResetBattle", 0, TVictoryEffect::MainMenu, 0},
    {"victory.left-press.exit-to-menu", true, 0, TVictoryInput::Click, "b_ExitToMenu", 0, TVictoryEffect::MainMenu, 0},
    {"victory.left-press.exit-to-windows", true, 0, TVictoryInput::Click, "b_ExitToWin", 0, TVictoryEffect::ProgramEnd, 0},
};

bool MapDestroyed = false;

// The map's stand-in, which notes its destruction (the window deletes
// itself then).
void MapStandInHandler(int32_t state, TGUI_Window* window)
{
    if (state == GUI_STATE_DESTROY) {
        MapDestroyed = true;
        MapState.Window = nullptr;
        return;
    }
    StandInHandler(state, window);
}

TEST_F(VictoryScreenTest, EveryRowOfTheVictoryWindow)
{
    ASSERT_TRUE(StartVictory());
    MainMenu_Window = new TGUI_GraphicWindow(MainRender, "MainMenu_Window");
    MainMenu_Window->Handler = StandInHandler;
    MainMenu_Window->DrawScene = Battle_Window->DrawScene;
    MapState.Window->Handler = MapStandInHandler;
    // Owned by the menu, so that its destruction ends no harness program.
    MapState.Window->Owner = MainMenu_Window;
    MapDestroyed = false;
    CurrentUserName = "Tester";
    TSavedGameEntry save;
    save.FileName = "Tester 7.sav";
    SaveLoadState.PrivateSaves = {save};
    for (const TVictoryRow& row : VictoryRows) {
        SCOPED_TRACE(row.Row);
        // The battle under the window again, whatever the row before opened.
        for (TGUI_Window* w : {static_cast<TGUI_Window*>(MapState.Window), static_cast<TGUI_Window*>(MainMenu_Window)})
            if (w != nullptr && IsOpen(w)) {
                CloseScreen(w);
                WaitFrames(2);
            }
        if (!IsOpen(Battle_Window))
            OpenScreen(Battle_Window);
        GameArmies[PlayerArmy].Defeated = row.Defeat ? 1 : 0;
        ArmyUnits[PlayerArmy][1].LevelUp = 1;
        MapState.Frozen = 1;
        PendingSave.clear();
        BattleRewards = {};
        BattleRewards.TrophyGold = 120;
        BattleRewards.Trophies = {1, 2, static_cast<uint16_t>(CapturedGoldItem), 4, 5};
        ShowResult();
        ASSERT_TRUE(IsOpen(VictoryState.Window));
        for (int32_t i = 0; i < row.RightClicksBefore; i++)
            Click("b_ArrowRight");
        const int32_t scrollBefore = VictoryState.TrophyScroll;
        switch (row.Input) {
        case TVictoryInput::Click:
            Click(row.Button);
            WaitFrames(2);
            break;
        case TVictoryInput::ClickNothing:
            ClickAt(2, 2);
            WaitFrames(2);
            break;
        case TVictoryInput::Hover:
            MoveOver(*VictoryState.TrophySlots[1].Image);
            WaitFrames(3);
            break;
        case TVictoryInput::HoverNothing:
            // From a trophy's hint to the screen's corner.
            MoveOver(*VictoryState.TrophySlots[1].Image);
            WaitFrames(3);
            EXPECT_EQ(MainHint().Owner, VictoryState.TrophySlots[1].Image);
            Move(2, 2);
            WaitFrames(3);
            break;
        case TVictoryInput::Key:
            KeyDown(row.Key);
            WaitFrames(2);
            KeyUp(row.Key);
            WaitFrames(2);
            break;
        }
        const bool leaves = row.Effect == TVictoryEffect::Map || row.Effect == TVictoryEffect::LoadSave ||
                            row.Effect == TVictoryEffect::MainMenu || row.Effect == TVictoryEffect::ProgramEnd;
        EXPECT_EQ(IsOpen(VictoryState.Window), !leaves);
        EXPECT_EQ(IsOpen(Battle_Window), !leaves);
        EXPECT_EQ(MapState.Window != nullptr && IsOpen(MapState.Window), row.Effect == TVictoryEffect::Map);
        EXPECT_EQ(IsOpen(MainMenu_Window), row.Effect == TVictoryEffect::MainMenu);
        EXPECT_EQ(PendingSave, row.Effect == TVictoryEffect::LoadSave ? "Tester 7.sav" : "");
        EXPECT_EQ(MapDestroyed, row.Effect == TVictoryEffect::ProgramEnd);
        switch (row.Effect) {
        case TVictoryEffect::Map:
            EXPECT_EQ(ArmyUnits[PlayerArmy][1].LevelUp, 0);
            EXPECT_EQ(MapState.Frozen, 0);
            break;
        case TVictoryEffect::Scroll: {
            EXPECT_EQ(VictoryState.TrophyScroll, row.Scroll);
            std::vector<int32_t> expected;
            for (int32_t i = row.Scroll; i < row.Scroll + 4; i++)
                expected.push_back(i);
            EXPECT_EQ(ShownTrophies(), expected);
            break;
        }
        case TVictoryEffect::Hint:
            EXPECT_EQ(MainHint().Owner, VictoryState.TrophySlots[1].Image);
            break;
        case TVictoryEffect::NoHint:
            EXPECT_EQ(MainHint().Owner, nullptr);
            break;
        case TVictoryEffect::Stays:
            EXPECT_EQ(VictoryState.TrophyScroll, scrollBefore);
            EXPECT_EQ(ArmyUnits[PlayerArmy][1].LevelUp, 1);
            break;
        default:
            break;
        }
        if (IsOpen(VictoryState.Window))
            CloseResult();
        ASSERT_FALSE(IsOpen(VictoryState.Window));
    }
    EXPECT_TRUE(MapDestroyed);
}

} // namespace
