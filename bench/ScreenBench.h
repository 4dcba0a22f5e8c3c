// What every screen benchmark stands on: a null renderer over a device that
// only counts, a 1600 × 1200 virtual screen, a "2D" scene with its GUI pass,
// and a GUI processor whose clock the benchmark moves by hand.
#pragma once

#include <cstdint>
#include <memory>

#include "model/Support.h"
#include "model/tables/GameEnums.h"
#include "model/tables/Global.h"
#include "platform/os/OS.h"
#include "render/gui/QX9_GUI.h"
#include "render/QX9_Render_Constants.h"
#include "render/QX9_Render_Passes.h"
#include "render/QX9_Render_Scenes.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/front/Duskmarch_Loading.h"
#include "tests/fakes/CountingDevice.h"
#include "tools/NullRender.h"

// The GUI clock of the benchmark, in milliseconds.
inline int32_t Now = 1000;

inline int32_t BenchTime(bool)
{
    return Now;
}

struct TScreenBench {
    std::unique_ptr<T3D_Render> Render;
    TCountingDevice Device;
    std::unique_ptr<TGUI_Processor> Processor;
    T3D_Scene* Scene = nullptr;

    explicit TScreenBench(int32_t now = 1000)
    {
        Now = now;
        QX9_Render_Initialization();
        QX9_GUI_Initialization();
        SetGameFolders(OS_ToProgramPath(DUSKMARCH_INSTALL));
        Render = MakeNullRender();
        Render->Device = &Device;
        Render->ScreenWidth = 1600;
        Render->ScreenHeight = 1200;
        Render->UploadQueue_End();
        MainRender = Render.get();
        GUIVirtualSize = {1, "GUI", 1600, 1200};
        Scene = Render->Scene_Get(Render->Scene_Add("2D"));
        Scene->Passes[static_cast<size_t>(Scene->AddPass("GUI", 0, 0, 0, 0))]->SetDraw2D(1);
        Processor = std::make_unique<TGUI_Processor>("bench");
        Processor->Render = Render.get();
        Processor->TimeSource = BenchTime;
        GUI_ResetInput(Processor.get());
    }
    TScreenBench(const TScreenBench&) = delete;
    TScreenBench& operator=(const TScreenBench&) = delete;
    ~TScreenBench()
    {
        MainRender = nullptr;
        QX9_GUI_Initialization();
        FreeConstants(Render->Constants);
        Render->Device = nullptr;
    }

    // Puts `window` on the scene and makes it the active one.
    template <typename Window> Window* Activate(Window* window)
    {
        window->DrawScene = Scene->Index;
        Processor->ActiveWindow = window;
        return window;
    }

    // 200 items of every kind, dearer and stronger by index, drawn with eight
    // blank 89-pixel icons.
    void FillItemTable()
    {
        ItemIconSprites.assign(9, -1);
        for (int32_t i = 1; i <= 8; i++)
            ItemIconSprites[static_cast<size_t>(i)] = Render->Sprite_Add(89, 89);
        const TItemType kinds[] = {TItemType::Sword, TItemType::Bow,    TItemType::Shield, TItemType::Armor,
                                   TItemType::Ring,  TItemType::Potion, TItemType::Horse,  TItemType::Item};
        ItemCount = 200;
        for (int32_t i = 1; i <= ItemCount; i++) {
            TItems& item = ItemTable[i];
            item = TItems{};
            item.MainType = static_cast<uint8_t>(kinds[i % 8]);
            item.Image = 1 + i % 8;
            item.Cost = 20 + (i * 37) % 1000;
            item.Strength = i % 50;
        }
    }
};
