// The assault dialog: which battle copies the preview writes back, then the
// dialog under the screen harness over a castle's garrison: opened as the
// map opens it, both panels bound to the armies as the opening volley
// leaves them, Withdraw restoring both armies byte for byte and marching
// back to the last free cell, and Space beginning the battle only after the
// armies are whole again.
#include "screens/map/Duskmarch_Assault.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "battle/Battle.h"
#include "battle/BattleSide.h"
#include "engine/QX9_System.h"
#include "model/ai/AIMain_PlayerBattle.h"
#include "model/world/World_Tables.h"
#include "model/Support.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Sprites.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/panels/Duskmarch_PersIcon.h"
#include "screens/map/Duskmarch_Map.h"
#include "screens/map/Duskmarch_MapHooks.h"
#include "tests/screens/ScreenHarness.h"
#include "tests/support/WorldBuilder.h"
#include "screens/map/Duskmarch_AssaultState.h"
#include "screens/map/Duskmarch_MapState.h"

namespace {

bool SameUnits(const TArmyUnits& a, const TArmyUnits& b)
{
    return std::memcmp(&a, &b, sizeof(TArmyUnits)) == 0;
}

TEST(AssaultPreview, CopiesTheStandingAndClearsTheirDebts)
{
    SizeWorldTables(1, 2);
    TPersonage& standing = ArmyUnits[PlayerArmy][3];
    TPersonage& wounded = ArmyUnits[PlayerArmy][4];
    standing.UnitType = wounded.UnitType = 1;
    standing.Hits = wounded.Hits = 50;
    standing.Mana = wounded.Mana = 7;
    standing.UpkeepDebt = wounded.UpkeepDebt = 2;
    standing.HitsDebt = wounded.HitsDebt = 3;
    const TArmyUnits before = ArmyUnits[PlayerArmy];

    auto battle = std::make_unique<TBattle>();
    TBattleSide& side = battle->Sides[1];
    std::memset(static_cast<void*>(&side), 0, sizeof side);
    std::memset(static_cast<void*>(&battle->Sides[2]), 0, sizeof(TBattleSide));
    battle->Sides[2].Army = -5; // no such army: left alone
    side.Army = PlayerArmy;
    side.PersonageCount = 3;
    // Battle numbers are not slots: copy 1 came from slot 3, copy 2 from
    // slot 4, copy 3 names a slot outside the army.
    side.ArmySlot[1] = 3;
    side.ArmySlot[2] = 4;
    side.ArmySlot[3] = 40;
    side.Personages[1].Hits = 21;
    side.Personages[1].Mana = 4;
    side.Personages[1].Effects[1] = TPersonageEffect{9, 12, 0, 3};
    side.Personages[2].Hits = 1; // wounded by the volley: its record stays
    side.Personages[3].Hits = 30;
    ApplyAssaultPreview(*battle);

    EXPECT_EQ(standing.Hits, 21);
    EXPECT_EQ(standing.Mana, 4);
    EXPECT_EQ(standing.Effects[1].Spell, 9);
    EXPECT_EQ(standing.UpkeepDebt, 0);
    EXPECT_EQ(standing.HitsDebt, 0);
    EXPECT_EQ(std::memcmp(&wounded, &before[4], sizeof(TPersonage)), 0);
    for (int32_t slot : {1, 2, 5, 12})
        EXPECT_EQ(std::memcmp(&ArmyUnits[PlayerArmy][slot], &before[slot], sizeof(TPersonage)), 0) << slot;

    // Saved blocks go back once; a second restore finds nothing.
    SaveAssaultBlocks(PlayerArmy, -5);
    ArmyUnits[PlayerArmy][1].Hits = 99;
    EXPECT_TRUE(RestoreAssaultBlocks());
    EXPECT_EQ(ArmyUnits[PlayerArmy][1].Hits, 0);
    EXPECT_FALSE(RestoreAssaultBlocks());
    SizeWorldTables(0, 0);
}

int32_t BattlesBegun = 0;
bool ArmiesWholeAtBegin = false;
TArmyUnits ArmyBeforeOpen, EnemyBeforeOpen;
int32_t AssaultGarrison = 0;

// The dialog's rules and flow, drawn small: its frames are counted in the
// interface's space.
class AssaultScreenTest : public TScreenHarness {
protected:
    AssaultScreenTest() : TScreenHarness(SmallScreen) {}
    void TearDown() override
    {
        if (AssaultState.Window != nullptr) {
            GUI_OpenWindows.erase(std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), AssaultState.Window),
                                  GUI_OpenWindows.end());
            AssaultState.ArmyPanel.Destroy();
            AssaultState.EnemyPanel.Destroy();
            delete AssaultState.Window;
            AssaultState.Window = nullptr;
        }
        RestoreAssaultBlocks();
        ResetMapScreenHooks();
        EncounterList.clear();
        AssaultParams = NoAssaultParams;
        MapState.Frozen = 0;
        TargetBuilding = 0;
        CurrentBattle.reset();
        TScreenHarness::TearDown();
    }

    // The harness's castle (building 2) held by three defenders, the
    // player's army with a bowman, the castle's walls firing: the player's
    // army stands at its gate.
    bool StartAssault()
    {
        if (!Start())
            return false;
        LoadIconSprites();
        static const char* const portraits[] = {"Knight02", "LevyArcher01", "Pikeman01", "Healer01"};
        for (int32_t type = 1; type <= 4; type++) {
            const int32_t sprite =
                LoadSprite(InterfaceFolder + "Common\\Icons\\Personages\\" + portraits[type - 1] + ".DDS", 1);
            if (T3D_Sprite* portrait = MainRender->Sprite_Get(sprite))
                portrait->SetSize(-1, 104, 88);
            UnitTypes[type].Icons[1] = sprite;
            UnitTypes[type].FullHits = 50;
            UnitTypes[type].Stats[1] = 50;
        }
        for (int32_t slot = 1; slot <= 4; slot++) {
            TPersonage& p = ArmyUnits[PlayerArmy][slot];
            p.Icons[1] = UnitTypes[p.UnitType].Icons[1];
            p.FullHits = 50;
            p.Stats[1] = 50;
        }
        AssaultScreen_Create();
        if (AssaultState.Window == nullptr)
            return false;
        AssaultGarrison = GetGarrisonArmyIndex(2);
        TGameArmy& garrison = GameArmies[static_cast<size_t>(AssaultGarrison)];
        for (int32_t slot = 1; slot <= 3; slot++) {
            TPersonage& p = ArmyUnits[static_cast<size_t>(AssaultGarrison)][slot];
            p = UnitTypes[slot == 2 ? 2 : 3];
            p.Hits = p.BaseStats[1];
            garrison.Formation[0][slot - 1] = slot;
        }
        garrison.PersonageCount = garrison.LivingCount = garrison.AbleCount = 3;
        TPersonage& bowman = ArmyUnits[PlayerArmy][2];
        bowman.AttackMode = 13; // shoots
        bowman.BaseStats[4] = bowman.Stats[4] = 60;
        GameArmies[PlayerArmy].Cell = {200, 210};
        GameArmies[PlayerArmy].Building = 2;
        AssaultParams = NoAssaultParams;
        AssaultParams.Attacker = PlayerArmy;
        AssaultParams.DefenceFire = 24;
        AssaultParams.AssaultB = 30;
        AssaultParams.AssaultC = 4;
        EncounterList = {-2};
        BattleEnemyArmy = AssaultGarrison;
        TargetBuilding = 2;
        MapState.LastFreeCell = {196, 207};
        BuildPlayerBattleSides(PlayerArmy, AssaultGarrison);
        ArmyBeforeOpen = ArmyUnits[PlayerArmy];
        EnemyBeforeOpen = ArmyUnits[static_cast<size_t>(AssaultGarrison)];
        return true;
    }

    void OpenAssault()
    {
        OpenScreen(AssaultState.Window, &AssaultState.HotkeyHeld);
        MapState.Frozen = 1;
        WaitFrames(3);
    }

    void Click(const char* name) { TScreenHarness::ClickControl(*AssaultState.Window, name); }
};

// The personages of the army whose formation cell the panel shows.
int32_t ShownPersonages(int32_t army)
{
    int32_t n = 0;
    for (int32_t slot = 1; slot <= ArmySlotCount; slot++) {
        const TPersonage& p = ArmyUnits[static_cast<size_t>(army)][slot];
        if (p.UnitType != 0 && p.Hits > 0 && PanelIconOfCell(p.FormationRow, p.FormationColumn) >= 0)
            n++;
    }
    return n;
}

int32_t BoundIcons(const TArmyPanel& panel)
{
    int32_t n = 0;
    for (const TPersIcon& icon : panel.Icons)
        if (icon.Personage != nullptr)
            n++;
    return n;
}

TEST_F(AssaultScreenTest, OpenThenWithdrawLeavesBothArmiesAsTheyWere)
{
    ASSERT_TRUE(StartAssault());
    OpenAssault();
    ASSERT_TRUE(IsOpen(AssaultState.Window));

    // The panels show both armies as the walls' volley and the bowman's
    // answer leave them.
    EXPECT_EQ(AssaultState.ArmyPanel.Army, PlayerArmy);
    EXPECT_EQ(AssaultState.EnemyPanel.Army, AssaultGarrison);
    EXPECT_EQ(BoundIcons(AssaultState.ArmyPanel), ShownPersonages(PlayerArmy));
    EXPECT_EQ(BoundIcons(AssaultState.EnemyPanel), ShownPersonages(AssaultGarrison));
    EXPECT_GE(BoundIcons(AssaultState.EnemyPanel), 2);
    EXPECT_LT(ArmyUnits[PlayerArmy][1].Hits, ArmyBeforeOpen[1].Hits);
    EXPECT_GT(ArmyUnits[PlayerArmy][1].Hits, 1);
    EXPECT_LT(ArmyUnits[static_cast<size_t>(AssaultGarrison)][1].Hits, EnemyBeforeOpen[1].Hits);
    Shot("assault_preview");
    // Both frames are on the screen: the player's bluish, the defenders'
    // reddish, each with its personages' portraits in it.
    const int32_t ax = AssaultState.Window->GetValue("s_Army.X"), ay = AssaultState.Window->GetValue("s_Army.Y");
    const int32_t ex = AssaultState.Window->GetValue("s_Enemy.X"), ey = AssaultState.Window->GetValue("s_Enemy.Y");
    const auto bluish = [](uint32_t c) { return (c & 255) > ((c >> 16) & 255) + 8; };
    const auto reddish = [](uint32_t c) { return ((c >> 16) & 255) > (c & 255) + 8; };
    EXPECT_GT(CountInterface(ax + 300, ay + 300, ax + 540, ay + 400, bluish), TestScreen.InterfaceCount(20000));
    EXPECT_GT(CountInterface(ex + 300, ey + 300, ex + 540, ey + 400, reddish), TestScreen.InterfaceCount(20000));
    // Portraits stand in both frames' first rows.
    const auto lit = [](uint32_t c) { return ((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255) > 200; };
    EXPECT_GT(CountInterface(ax + 3, ay + 2, ax + 210, ay + 90, lit), TestScreen.InterfaceCount(1000));
    EXPECT_GT(CountInterface(ex + 3, ey + 2, ex + 210, ey + 90, lit), TestScreen.InterfaceCount(1000));

    Click("b_No");
    EXPECT_FALSE(IsOpen(AssaultState.Window));
    EXPECT_TRUE(SameUnits(ArmyUnits[PlayerArmy], ArmyBeforeOpen));
    EXPECT_TRUE(SameUnits(ArmyUnits[static_cast<size_t>(AssaultGarrison)], EnemyBeforeOpen));
    EXPECT_TRUE(EncounterList.empty());
    EXPECT_EQ(PlayerTargetCell.X, MapState.LastFreeCell.X);
    EXPECT_EQ(PlayerTargetCell.Z, MapState.LastFreeCell.Z);
    EXPECT_EQ(TargetBuilding, 0);
    EXPECT_EQ(MapState.Frozen, 0);
}

TEST_F(AssaultScreenTest, SpaceBeginsTheBattleWithTheArmiesWhole)
{
    ASSERT_TRUE(StartAssault());
    BattlesBegun = 0;
    ArmiesWholeAtBegin = false;
    MapScreenHooks.BattleLoading_Open = [] {
        BattlesBegun++;
        ArmiesWholeAtBegin = SameUnits(ArmyUnits[PlayerArmy], ArmyBeforeOpen) &&
                             SameUnits(ArmyUnits[static_cast<size_t>(AssaultGarrison)], EnemyBeforeOpen);
    };
    OpenAssault();
    ASSERT_TRUE(IsOpen(AssaultState.Window));
    EXPECT_FALSE(SameUnits(ArmyUnits[PlayerArmy], ArmyBeforeOpen)) << "the preview is shown";
    KeyDown(32);
    WaitFrames(1);
    KeyUp(32);
    WaitFrames(3);
    EXPECT_FALSE(IsOpen(AssaultState.Window));
    EXPECT_EQ(BattlesBegun, 1);
    EXPECT_TRUE(ArmiesWholeAtBegin) << "the battle takes the armies as they were, not the preview";
    EXPECT_TRUE(SameUnits(ArmyUnits[PlayerArmy], ArmyBeforeOpen));
    EXPECT_EQ(EncounterList.size(), 1u) << "the encounter waits for the battle";
}

// Every row of the assault dialog's table (docs/inputs/map.md), one harness
// window: the dialog opened over the same encounter for each row, the row's
// key or click given as a player gives it, and what followed: the battle
// begun with both armies whole, or the withdrawal with the march back.
TEST_F(AssaultScreenTest, EveryRowOfTheAssaultDialog)
{
    ASSERT_TRUE(StartAssault());
    MapScreenHooks.BattleLoading_Open = [] {
        BattlesBegun++;
        ArmiesWholeAtBegin = SameUnits(ArmyUnits[PlayerArmy], ArmyBeforeOpen) &&
                             SameUnits(ArmyUnits[static_cast<size_t>(AssaultGarrison)], EnemyBeforeOpen);
    };
    const struct {
        const char* Row;
        int32_t Key;         // pressed and released, or 0
        const char* Control; // clicked, or nullptr
        bool Begins;         // else withdraws
    } rows[] = {
        {"assault.key.space", 32, nullptr, true},
        {"assault.key.esc", 27, nullptr, false},
        {"assault.left-click.begin", 0, "b_Yes", true},
        {"assault.left-click.withdraw", 0, "b_No", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Row);
        EncounterList = {-2};
        TargetBuilding = 2;
        PlayerTargetCell = {0, 0};
        BuildPlayerBattleSides(PlayerArmy, AssaultGarrison);
        BattlesBegun = 0;
        ArmiesWholeAtBegin = false;
        OpenAssault();
        ASSERT_TRUE(IsOpen(AssaultState.Window));
        if (row.Key != 0)
            TapKey(row.Key);
        else
            Click(row.Control);
        WaitFrames(3);
        EXPECT_FALSE(IsOpen(AssaultState.Window));
        EXPECT_TRUE(SameUnits(ArmyUnits[PlayerArmy], ArmyBeforeOpen));
        EXPECT_TRUE(SameUnits(ArmyUnits[static_cast<size_t>(AssaultGarrison)], EnemyBeforeOpen));
        EXPECT_EQ(BattlesBegun, row.Begins ? 1 : 0);
        if (row.Begins) {
            EXPECT_TRUE(ArmiesWholeAtBegin);
            EXPECT_EQ(EncounterList.size(), 1u) << "the encounter waits for the battle";
        } else {
            EXPECT_TRUE(EncounterList.empty());
            EXPECT_EQ(TargetBuilding, 0);
            EXPECT_EQ(PlayerTargetCell.X, MapState.LastFreeCell.X);
            EXPECT_EQ(PlayerTargetCell.Z, MapState.LastFreeCell.Z);
            EXPECT_EQ(MapState.Frozen, 0);
        }
        MapState.Frozen = 0;
    }
}

} // namespace
