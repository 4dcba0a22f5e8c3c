// The HUD's and the input's tests: the harness with the installation's own
// tables, a fixture battle as the loader prepares it, and a test clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "battle/BattleFile.h"
#include "battle/BattleSide.h"
#include "battle/rules/Battle_Loop.h"
#include "model/Support.h"
#include "model/ai/AIMain.h"
#include "model/ai/AIMain_Settings.h"
#include "model/tables/Global.h"
#include "render/gui/QX9_GUI_Console.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "screens/battle/Duskmarch_BattleInputState.h"
#include "screens/battle/Duskmarch_BattleTurnDriverState.h"
#include "screens/battle/hud/Duskmarch_BattleHudWindowState.h"
#include "screens/battle/hud/Duskmarch_Battle_Hud_Private.h"
#include "screens/battle/hud/Duskmarch_Battle_HudWindow_Private.h"
#include "screens/battle/Duskmarch_Battle_Input.h"
#include "screens/battle/Duskmarch_Battle_Turn.h"
#include "tests/screens/ScreenHarness.h"
#include "tests/support/TestSupport.h"

class BattleHudTest : public TScreenHarness {
protected:
    explicit BattleHudTest(const TPlayScreen& screen = LayoutScreen) : TScreenHarness(screen) {}

    // The HUD adds its buttons, pictures and log to its window by code, and a
    // window frees only the objects its description made: a test frees them
    // with the window, or the next test's HUD leaves them unreachable. The
    // queue's tiles (FreeBattleHudTiles) go before this.
    static void FreeHudObjects(TGUI_GraphicWindow* window)
    {
        if (window == nullptr)
            return;
        for (size_t i = 0; i < window->Objects.size() && i < window->ObjectInfos.size(); i++)
            if (window->ObjectInfos[i].Kind == GUI_ELEMENT_ADDED)
                delete window->Objects[i];
    }

    static inline int32_t Clock = 60000;
    static int32_t ClockOf(bool) { return Clock; }

    void TearDown() override
    {
        CurrentBattle.reset();
        ResetBattleHud();
        // The catcher that owned the forecast goes with the test's window.
        BattleInputState.ForecastHintOwner = nullptr;
        FreeBattleHudTiles();
        // The log's console holds sprites of this test's renderer: it goes
        // before the renderer does.
        delete BattleHudWindowState.Log.Console;
        BattleHudWindowState.Log.Console = nullptr;
        BattleTurnDriverState.Turn = TBattleTurnRecord{};
        if (KeptClock != nullptr)
            GameTimeSource = KeptClock;
        TScreenHarness::TearDown();
    }

    // ownClock: the test's clock drives the battle; else the harness's.
    bool StartWithTables(bool ownClock = true)
    {
        if (!Start())
            return false;
        Global_Initialization();
        LoadBonuses();
        LoadSpells();
        LoadItems();
        LoadUnitTypes();
        AIMain_Initialization();
        AI_LoadSettings();
        if (ownClock) {
            KeptClock = GameTimeSource;
            GameTimeSource = ClockOf;
            Clock = 60000;
        }
        return true;
    }

    // CurrentBattle from a fixture file, as the battle loading prepares it.
    void Prepare(const std::string& fixture, int32_t seed)
    {
        Sides = std::make_unique<TBattleSide[]>(2);
        TPreparedBattle prepared;
        std::string error;
        ASSERT_TRUE(LoadBattleFile(FixturePath("battle/" + fixture), seed, true, Sides[0], Sides[1], prepared, error))
            << error;
        CurrentBattle = std::make_unique<TBattle>();
        CurrentBattle->Init(Sides[0], Sides[1], prepared.Arena, prepared.Light, PlayerSide1);
        BattleTurnDriverState.Turn = TBattleTurnRecord{};
        ResetBattleHud();
    }

    // Frames of the turn driver until the player is asked (state 1); the
    // player's turns on the way answer with the suggestion unless it is the
    // wanted actor (side 1, slot; 0 any).
    bool RunToPlayersTurn(int32_t slot = 0)
    {
        for (int i = 0; i < 20000; ++i) {
            RunBattleTurn();
            if (BattleTurnDriverState.Turn.State == TBattleTurnState::AwaitOrder) {
                if (slot == 0 || BattleTurnDriverState.Turn.SelectedSlot == slot)
                    return true;
                BattleTurnDriverState.Turn.State = TBattleTurnState::Perform;
            }
            Clock += 40;
            if (BattleScreenFinished(*CurrentBattle))
                return false;
        }
        return false;
    }

    std::unique_ptr<TBattleSide[]> Sides;
    int32_t (*KeptClock)(bool) = nullptr;
};
