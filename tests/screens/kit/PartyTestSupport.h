// The party kit under test on the recording renderer: a window drawing into
// the scene "2D" made the active window, the kit's shared sprites as plain
// sprites of known indices, bar pictures of a known width loaded from a
// temporary installation, small rule tables with a swordsman in the player's
// army, and party-screen hooks that select him.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/Support.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/kit/Duskmarch_PartyScreen.h"
#include "screens/front/Duskmarch_Loading.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/kit/Duskmarch_DragItem.h"
#include "screens/kit/Duskmarch_Inventory.h"
#include "screens/kit/panels/Duskmarch_PersIcon.h"
#include "tests/model/RulesTestSupport.h"
#include "tests/render/GUITestSupport.h"
#include "tools/TextureFiles.h"
#include "screens/kit/Duskmarch_KitState.h"

// Builds the surroundings the party kit needs: a temporary installation, a window, shared sprites,
// rule tables and a current party screen. SetUp fills global state in dependency order and
// TearDown empties it again, so each test starts from the same swordsman, items and hooks. The
// hooks are lambdas without captures that read static flags, so a test steers the kit by changing
// a flag and reads its calls from a counter. Drawn sprites are recognised by their index, which Of
// uses to pick them out of a batch.
class TPartyKitTest : public TGUITest, protected TRuleTables {
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the renderer, folder and processor used below are
        // its own.
        TGUITest::SetUp();
        ResetTables();
        // The game folders must point at the temporary installation before any sprite is loaded
        // from it.
        SetGameFolders(Folder.ProgramPath());
        Folder.WriteProgramFile("Interface\\Shaders\\Sprite_VS.bin", "//GLSL-VS\nvoid vs_main() {}\n");
        Folder.WriteProgramFile("Interface\\Shaders\\Sprite_PS.bin", "//GLSL-PS\nvoid ps_main() {}\n");
        Image("Interface\\Unknown.tga", 2, 2);
        MainRender = Render.get();
        GUIVirtualSize = {1, "GUI", 1600, 1200};
        Font = AddFixedFont(*Render, 8, 16);
        // Font slots are numbered from 1. All share one fixed font, so text measures the same
        // whichever slot is used.
        for (int32_t slot = 1; slot <= FontSlotCount; slot++)
            FontSlots[slot] = Font;
        HintFont = Font;
        TextsIni = new TIniFile();
        // The texts exist before the hint list is created, and TearDown goes the other way: hints
        // first, then the texts.
        TextsIni->LoadFromMemory("Texts.ini", "[Texts]\nicHandLeft_Eng=Left hand\nsNoItem_Eng=(empty)\n"
                                              "BA_Cost_Eng=Cost: %%\nicSell_Eng=Sell\nicBuy_Eng=Buy\n"
                                              "UnitExpirience_Eng=Experience\nUnitLevel_Eng=Level\n"
                                              "Tent_Skills_Eng=Skills\n"
                                              "[Hints]\nInventoryButtonHint1_Eng=Weapons\nInventoryButtonHint2_Eng=x\n"
                                              "ItemEquip_NotSkill_Eng=Cannot use this\n");
        CreateHintList();

        // The window is handed to the base fixture's list; this class does not delete it in
        // TearDown.
        Window = new TGUI_GraphicWindow(Render.get(), "Party_Window");
        Window->DrawScene = Scene;
        Windows.push_back(Window);
        OpenFirst(Window);
        Processor->ActiveWindow = Window;

        // The shared sprites: sprites of their own whose indices the draw
        // list shows.
        int32_t* icons[] = {&KitState.IconSprites.Selection,     &KitState.IconSprites.SelectionBattle, &KitState.IconSprites.SelectionHire,
                            &KitState.IconSprites.Locked,        &KitState.IconSprites.SlotArmy,        &KitState.IconSprites.SlotArmyActive,
                            &KitState.IconSprites.SlotMelee,     &KitState.IconSprites.SlotRange,       &KitState.IconSprites.SlotSupport,
                            &KitState.IconSprites.StatusWounded, &KitState.IconSprites.HorseShoe,       &KitState.IconSprites.ArrowUp,
                            &KitState.IconSprites.ArrowDown,     &KitState.IconSprites.ArrowsBoth,      &KitState.IconSprites.Mercenary,
                            &KitState.IconSprites.Companion,     &KitState.IconSprites.Dead,            &KitState.IconSprites.Wounded,
                            &KitState.IconSprites.NoMoney,       &KitState.IconSprites.NewLevelSign};
        for (int32_t* sprite : icons)
            *sprite = Look(8, 8);
        int32_t* kit[] = {&KitState.InventorySprites.SlotInventory, &KitState.InventorySprites.SlotInventoryGreen,
                          &KitState.InventorySprites.SlotInventoryRed, &KitState.InventorySprites.SlotShop,
                          &KitState.InventorySprites.SlotShopGreen, &KitState.InventorySprites.SlotShopRed,
                          &KitState.InventorySprites.SlotDefault, &KitState.InventorySprites.SlotCharacter,
                          &KitState.InventorySprites.SlotAmulets, &KitState.InventorySprites.Selection,
                          &KitState.InventorySprites.SelectionSmall, &KitState.InventorySprites.Locked,
                          &KitState.InventorySprites.SelectionList, &KitState.InventorySprites.TradeNormal,
                          &KitState.InventorySprites.TradePressed, &KitState.InventorySprites.TradeHover,
                          &KitState.InventorySprites.TradeDisabled};
        for (int32_t* sprite : kit)
            *sprite = Look(96, 96);
        // The picture has to be on disk before the three loads below. Its width of 60 is the full
        // length of a bar.
        Image("Interface\\Windows\\Common\\Bar.tga", 60, 8);
        BarFull = LoadSprite(WindowsFolder + "Common\\Bar.tga", 0);
        BarMissing = LoadSprite(WindowsFolder + "Common\\Bar.tga", 0);
        BarLost = LoadSprite(WindowsFolder + "Common\\Bar.tga", 0);

        SetKindBonuses();
        Sword = AddItem(TItemType::Sword);
        ItemTable[Sword].Cost = 100;
        Axe = AddItem(TItemType::Axe);
        ItemTable[Axe].Cost = 80;
        Potion = AddItem(TItemType::Potion);
        ItemTable[Potion].Cost = 30;
        TPersonage& type = AddType("Swordsman");
        // The weapon class is set on the type before a personage is made from it.
        type.Weapon[1] = static_cast<uint8_t>(TWeaponClass::Sword);
        SizeWorldTables(1, 1);
        // AddType has just added the swordsman, so UnitTypeCount is his type number. The tables
        // are sized first, because slot 1 of the army must exist.
        ArmyUnits[PlayerArmy][1] = Make(UnitTypeCount);
        // Points into the army table itself: changes through Hero are changes to the army, and the
        // pointer holds only while the table is not resized.
        Hero = &ArmyUnits[PlayerArmy][1];

        Context = {};
        // Army and slot are written even when SelectionOn is false; only the return value says
        // whether anyone is selected.
        Context.SelectedPersonage = [](int32_t& army, int32_t& slot) {
            army = PlayerArmy;
            slot = 1;
            return SelectionOn;
        };
        Context.InBuilding = [] { return InBuildingFlag; };
        // Stands in for redressing the model and only counts, so a test can check how often the
        // kit asked for it.
        Context.RefreshTentPersonageModel = [](int32_t, int32_t, bool) { Redressed++; };
        Context.TakeHorse = [] { return TakeHorseFlag; };
        PanelHooks = {};
        SetCurrentPartyScreen(&Screen);
        // Static members keep their values from one test to the next, so each flag and the counter
        // are set again here.
        SelectionOn = true;
        InBuildingFlag = false;
        TakeHorseFlag = false;
        Redressed = 0;
        DragItem.Init();
        Drawn();
    }

    void TearDown() override
    {
        DragItem.Init();
        // The screen is withdrawn before its context and hooks are emptied, so nothing finds a
        // current screen with blank callbacks.
        SetCurrentPartyScreen(nullptr);
        Context = {};
        PanelHooks = {};
        // The indices belong to this test's renderer and would mean nothing to the next one.
        KitState.IconSprites = {};
        KitState.InventorySprites = {};
        FreeHintList();
        delete TextsIni;
        TextsIni = nullptr;
        for (int32_t slot = 1; slot <= FontSlotCount; slot++)
            FontSlots[slot] = -1;
        HintFont = -1;
        ResetTables();
        TGUITest::TearDown();
        // Cleared only after the base tear-down, so the global renderer stays set while the
        // interface is taken apart.
        MainRender = nullptr;
        GUIVirtualSize = {};
    }

    void Image(const std::string& relative, int width, int height)
    {
        // Four bytes a pixel, all 0xFF, give an opaque white picture: 60 by 8 needs 1920 bytes.
        Write(relative, TextureFiles::MakeTGA32(static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                                                std::vector<uint8_t>(static_cast<size_t>(width * height * 4), 0xFF)));
    }

    // The draws of one sprite in the last batch.
    static std::vector<TDrawn> Of(const std::vector<TDrawn>& drawn, int32_t sprite)
    {
        // The matches keep the order in which they were drawn, and a sprite that was not drawn
        // gives an empty list.
        std::vector<TDrawn> found;
        for (const TDrawn& d : drawn)
            if (d.Sprite == sprite)
                found.push_back(d);
        return found;
    }

    // -1 marks a font or sprite not yet loaded; SetUp gives the real indices.
    int32_t Font = -1;
    TGUI_GraphicWindow* Window = nullptr;
    int32_t BarFull = -1, BarMissing = -1, BarLost = -1;
    int32_t Sword = 0, Axe = 0, Potion = 0;
    TPersonage* Hero = nullptr;
    // The test's party screen: its context and panel hooks, current from
    // SetUp to TearDown.
    static inline TPartyContext Context;
    static inline TArmyPanelHooks PanelHooks;
    // Holds the addresses of the two objects above, so refilling them in place is enough and the
    // screen itself never changes.
    static inline const TPartyScreen Screen{&Context, &PanelHooks};
    static inline bool SelectionOn = true;
    static inline bool InBuildingFlag = false;
    static inline bool TakeHorseFlag = false;
    static inline int32_t Redressed = 0;
};
