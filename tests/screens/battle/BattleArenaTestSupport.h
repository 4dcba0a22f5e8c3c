// The real battle window over the plain arena, loaded as the battle's
// loader loads it, under the harness: the fixture the arena's screen tests
// share, with the places of a personage and of the field on the screen.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "battle/Battle.h"
#include "battle/rules/Battle_Loop.h"
#include "engine/QX9_System.h"
#include "model/tables/Global.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Scenes.h"
#include "scenes/arena/Arena_Personages.h"
#include "scenes/arena/Arena_Scene.h"
#include "scenes/arena/Arena_SceneFile.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/battle/Duskmarch_Battle.h"
#include "screens/battle/Duskmarch_BattleInputState.h"
#include "screens/battle/Duskmarch_BattleLoading_Private.h"
#include "screens/battle/Duskmarch_BattleLoadingState.h"
#include "screens/battle/Duskmarch_BattleTurnDriverState.h"
#include "screens/front/Duskmarch_GameWiring.h"
#include "screens/battle/field/Duskmarch_Battle_Effects.h"
#include "screens/battle/field/Duskmarch_Battle_Field_Private.h"
#include "screens/battle/field/Duskmarch_Battle_FieldHooks_Private.h"
#include "screens/battle/hud/Duskmarch_Battle_Hud.h"
#include "screens/battle/hud/Duskmarch_Battle_HudWindow_Private.h"
#include "screens/battle/Duskmarch_Battle_Input.h"
#include "screens/kit/Duskmarch_SharedSprites.h"
#include "screens/map/events/Duskmarch_EventWindow.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "tests/screens/battle/BattleHudTestSupport.h"

inline bool ArenaHintFrame(uint32_t pixel)
{
    const int32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    return r > 110 && r > g + 20 && g > b + 20;
}

class BattleArenaScreenTest : public BattleHudTest {
protected:
    explicit BattleArenaScreenTest(const TPlayScreen& screen = LayoutScreen) : BattleHudTest(screen) {}

    void TearDown() override
    {
        // The tiles live in the window: they go first.
        FreeBattleHudTiles();
        FreeHudObjects(Battle_Window);
        if (Battle_Window != nullptr) {
            GUI_OpenWindows.erase(std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), Battle_Window),
                                  GUI_OpenWindows.end());
            // The window's own kind: its destructor frees its objects.
            delete Battle_Window;
        }
        Battle_Window = nullptr;
        EffectsManager.Scene = TEffectsScene{};
        EffectsManager.Clear();
        ClearBattleField();
        DirectionArrow = -1;
        BattleHudTest::TearDown();
    }

    // The battle of a fixture on the plain arena, as the loading window
    // leaves it, and the battle window open over it.
    // afterEvent: a story event showed its speakers on the arena before the
    // battle, as the game's opening event does.
    bool OpenArenaBattle(const std::string& fixture, int32_t seed, bool afterEvent = false)
    {
        if (!StartWithTables(false))
            return false;
        CreateGameArenaScene();
        if (ArenaScene() == nullptr) {
            ADD_FAILURE() << "no arena scene";
            return false;
        }
        LoadSharedMeshes();
        GameClock = int64_t{12 * 60} * 10000; // noon: the day's arena
        if (afterEvent) {
            if (GUIQuadMesh < 0)
                CreateGUIQuadMesh(RenderSettings.ScreenWidth, RenderSettings.ScreenHeight);
            OpenEventArena();
        }
        Prepare(fixture, seed);
        BattleLoadingState.ArenaName = "Plain";
        BattleEnemyArmy = 0;
        // The loading window's open, on the fixture's battle.
        BattleLoadingHooks.PrepareBattle = [](int32_t, int32_t) {};
        OpenBattleLoading();
        BattleLoadingHooks.PrepareBattle = PrepareBattle;
        BattleArenaLoadingThread();
        // The loading window's frames hand the loader's uploads to the device.
        MainRender->UploadQueue_Process(INT32_MAX);
        InstallWiring("BattleLog");
        BattleScreen_Create();
        OpenScreen(Battle_Window);
        return IsOpen(Battle_Window);
    }

    // Frames until the player is asked, the clock moving 400 ms a frame.
    bool WaitForPlayersTurn(int32_t frames)
    {
        for (int32_t i = 0; i < frames && BattleTurnDriverState.Turn.State != TBattleTurnState::AwaitOrder; ++i) {
            Advance(400);
            WaitFrames(1);
        }
        return BattleTurnDriverState.Turn.State == TBattleTurnState::AwaitOrder;
    }

    // A point of the battle's frame on the screen; whether it falls inside.
    bool ArenaPointOnScreen(const float point[3], int32_t& x, int32_t& y) const
    {
        float sx = 0, sy = 0, depth = 0;
        if (!ProjectFieldPoint(point, sx, sy, depth))
            return false;
        x = static_cast<int32_t>(std::lround(sx * Width));
        y = static_cast<int32_t>(std::lround(sy * Height));
        return x > 0 && x < Width && y > 0 && y < Height;
    }

    // Where a personage's body is on the screen: half way up to its bars.
    bool PersonageOnScreen(int32_t side, int32_t slot, int32_t& x, int32_t& y)
    {
        const TPersonage& p = CurrentBattle->Personage(side, slot);
        float head[3];
        PersonageHeadPoint(p, 100, head);
        head[1] *= 0.5f;
        return ArenaPointOnScreen(head, x, y);
    }

    // A click at a point, the order caught in the frame that gives it (the
    // next frames may already ask the next personage); whether one was given.
    bool OrderAt(int32_t x, int32_t y, TBattleDecision& order)
    {
        Move(x, y);
        WaitFrames(2);
        Press();
        WaitFrames(1);
        bool given = BattleTurnDriverState.Turn.State != TBattleTurnState::AwaitOrder;
        if (given) {
            order = BattleDecision;
            OrderTarget = BattleInputState.CursorTarget;
        }
        Release();
        WaitFrames(1);
        if (!given && BattleTurnDriverState.Turn.State != TBattleTurnState::AwaitOrder) {
            given = true;
            order = BattleDecision;
            OrderTarget = BattleInputState.CursorTarget;
        }
        return given;
    }
    // What the cursor designated when the last order was given.
    TCursorTarget OrderTarget;
    bool OrderBySlot(int32_t slot, TBattleDecision& order)
    {
        const TGUI_Object* button = Control(*Battle_Window, "action_slot_" + std::to_string(slot));
        if (button == nullptr)
            return false;
        const TPoint point = PointOver(*button);
        return OrderAt(point.X, point.Y, order);
    }
    bool OrderOnPersonage(int32_t side, int32_t slot, TBattleDecision& order)
    {
        int32_t x = 0, y = 0;
        return PersonageOnScreen(side, slot, x, y) && OrderAt(x, y, order);
    }

    // The most pixels of the hint's golden frame in one row along its lower
    // edge.
    int32_t FramedBelow(const THint& hint)
    {
        int32_t framed = 0;
        for (int32_t row = hint.Y + hint.Height - 4; row <= hint.Y + hint.Height + 4; ++row)
            framed = std::max(framed, Count(hint.X + 8, row, hint.X + hint.Width - 8, row + 1, ArenaHintFrame));
        return framed;
    }

    // The first living personage of a side whose cell the acting
    // personage's action map lets it act on.
    int32_t ActionTarget(int32_t side)
    {
        for (int32_t slot = 1; slot <= CurrentBattle->Sides[side].PersonageCount; ++slot) {
            if (CurrentBattle->Personage(side, slot).Hits <= 0)
                continue;
            const uint8_t mode = ReadCellMapByte(CurrentBattle->TargetMap, CurrentBattle->PersonageCell(side, slot));
            if (mode != 0 && mode != 1)
                return slot;
        }
        return 0;
    }
};
