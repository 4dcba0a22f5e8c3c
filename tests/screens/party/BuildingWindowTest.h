// The building window under the screen harness, as the map screen opens it
// for the army that entered a building: from inside a frame step of another
// window. The fixtures of the building's tests build their world over the
// harness's and share the window's making, opening and putting away.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "model/scenario/ScenarioMap_Records.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "screens/kit/Duskmarch_PartyScreen.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_DragItem.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/terrain/Landscape_Camera.h"
#include "screens/map/Duskmarch_Map.h"
#include "screens/map/Duskmarch_MapScript.h"
#include "screens/party/Duskmarch_Building.h"
#include "screens/party/Duskmarch_BuildingState.h"
#include "tests/screens/ScreenHarness.h"
#include "screens/front/Duskmarch_GameWiring.h"
#include "screens/map/Duskmarch_MapScriptState.h"

class TBuildingWindowTest : public TScreenHarness {
protected:
    explicit TBuildingWindowTest(const TPlayScreen& screen = LayoutScreen) : TScreenHarness(screen) {}

    // The map screen's part: once active, it opens the building window from
    // inside its own frame step.
    static inline bool OpenerFired = false;
    static void OpenerHandler(int32_t state, TGUI_Window* window)
    {
        if (state != GUI_STATE_ACTIVE)
            return;
        RenderAndPresentScene(window->DrawScene);
        if (!OpenerFired) {
            OpenerFired = true;
            BuildingScreen_Open();
        }
    }

    void TearDown() override
    {
        DragItem.Init();
        if (BuildingState.Window != nullptr)
            GUI_OpenWindows.erase(std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), BuildingState.Window),
                                  GUI_OpenWindows.end());
        if (Opener != nullptr) {
            GUI_OpenWindows.erase(std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), Opener),
                                  GUI_OpenWindows.end());
            delete Opener;
            Opener = nullptr;
        }
        BuildingScreen_Free();
        // The map's input, which the open window took; the next test's map
        // takes its hot keys again.
        MapScriptState.InputEnabled = 1;
        MapControl = {};
        MapCamera = {};
        SetCurrentPartyScreen(nullptr);
        TScreenHarness::TearDown();
    }

    // The window made over the world the fixture built, with the
    // map's camera pose its flight starts from.
    bool CreateBuildingWindow()
    {
        BuildingScreen_Create();
        // The map's own control over its camera, as the map window installs it.
        InstallWiring("MapControl");
        MapControl.SetCameraPose({20, 6.0f, 0.8f, -10, -2, -30});
        return BuildingState.Window != nullptr;
    }

    // The window opens; its camera flight is still to come.
    void OpenBuildingWindow()
    {
        OpenerFired = false;
        if (Opener == nullptr) {
            Opener = new TGUI_Window(MainRender, "Opener_Window");
            Opener->Handler = OpenerHandler;
            Opener->DrawScene = BuildingState.Window->DrawScene;
        }
        OpenScreen(Opener);
    }

    // The flight over: the window is active.
    void FinishBuildingIntro()
    {
        Advance(BuildingFlightMs + 10);
        WaitFrames(3);
    }

    void OpenBuildingWindowActive()
    {
        OpenBuildingWindow();
        FinishBuildingIntro();
    }

    // A building at (300, 12, 400) whose shop deals in every kind of goods
    // at their full price.
    static void MakeTradingBuilding(TMapBuilding& record)
    {
        record.Pos[0] = 300;
        record.Pos[1] = 12;
        record.Pos[2] = 400;
        for (int32_t k = 1; k <= 15; k++)
            record.TradeKinds[k] = 1;
        for (int32_t k = 1; k <= 2; k++)
            record.TradeKinds2[k] = 1;
        for (int32_t k = 1; k <= 4; k++)
            record.TradePercent[k] = 100;
        for (int32_t k = 1; k <= 3; k++)
            record.ShopAlignment[k] = 1;
    }

    TGUI_Window* Opener = nullptr;
};
