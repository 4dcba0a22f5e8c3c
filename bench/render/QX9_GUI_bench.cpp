// The interface toolkit's frame: one frame step of an active window of 300
// controls (100 labels, 100 buttons, 50 check boxes, 50 scroll bars) with the
// mouse over a button mid cross-fade, the window's drawing into the 2D list
// included; and the same followed by the pass that draws the list, on a
// device that only counts.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/os/OS.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/resources/QX9_Render_Fonts.h"
#include "render/QX9_Render_Passes.h"
#include "render/QX9_Render_Scenes.h"
#include "render/QX9_Render_StateKey.h"
#include "render/resources/QX9_Render_Textures.h"
#include "tests/fakes/CountingDevice.h"
#include "tools/NullRender.h"

namespace {

// Times the frame step of a window full of controls, with and without the pass that draws its
// list. TGuiBench builds renderer, counting device, processor and window, then runs one frame with
// the mouse over a button and moves this clock on by 50, half of the button's fade time of 100.
// The clock stands still while the benchmarks loop, so each iteration meets the fade at the same
// point. GUI_ProcessFrame takes no argument: it works on global interface state, which the fixture
// has to prepare.
int32_t Now = 1000;
int32_t BenchTime(bool)
{
    return Now;
}

const std::string Install = OS_ToProgramPath(DUSKMARCH_INSTALL);

// Objects owns the controls, while Window->Objects holds plain pointers to the same ones. Device
// is declared after Render and so is destroyed before it, which is why the destructor detaches it
// by hand.
struct TGuiBench {
    std::unique_ptr<T3D_Render> Render;
    TCountingDevice Device;
    std::unique_ptr<TGUI_Processor> Processor;
    T3D_Scene* Scene = nullptr;
    TGUI_Window* Window = nullptr;
    std::vector<std::unique_ptr<TGUI_Object>> Objects;

    // Makes a textured, alpha-blended sprite and returns its index. Controls refer to their looks
    // by this index, so one sprite can serve many controls.
    int32_t Look(int32_t texture, int32_t width, int32_t height)
    {
        const int32_t index = Render->Sprite_Add(width, height);
        T3D_Sprite* sprite = Render->Sprite_Get(index);
        sprite->SetStageTexture(texture, 0, 1);
        sprite->SetShader(Install + "\\Interface\\Shaders\\Sprite_VS.bin", "GUI", 1);
        sprite->SetShader(Install + "\\Interface\\Shaders\\Sprite_PS.bin", "GUI", 0);
        sprite->SetRenderState(RSK_ALPHAMODE, static_cast<int32_t>(RSK_ALPHA_BLEND));
        sprite->SetRenderState(RSK_CULL, 0x4);
        return index;
    }
    // Places control i in a grid whose columns share a width of 1500 and whose rows are 30 apart:
    // with 10 columns, i = 103 lands at X = 450, Y = 300. The plain pointer is taken before the
    // move, which leaves the unique_ptr empty.
    template <class T> T* Add(int32_t i, int32_t columns)
    {
        auto object = std::make_unique<T>(Render.get());
        object->X = (i % columns) * (1500 / columns);
        object->Y = (i / columns) * 30;
        T* raw = object.get();
        Window->Objects.push_back(raw);
        Objects.push_back(std::move(object));
        return raw;
    }

    TGuiBench()
    {
        QX9_Render_Initialization();
        QX9_GUI_Initialization();
        Render = MakeNullRender();
        Render->Device = &Device;
        Render->ScreenWidth = 1500;
        Render->ScreenHeight = 1050;
        Render->UploadQueue_End();
        Scene = Render->Scene_Get(Render->Scene_Add("2D"));
        T3D_RenderPass* pass = Scene->Passes[static_cast<size_t>(Scene->AddPass("GUI", 0, 0, 0, 0))];
        pass->SetDraw2D(1);
        const int32_t font = Render->Font_Load(Install + "\\Interface\\Common\\Fonts\\Candara_15px_white.ini");
        const int32_t texture = Render->Texture_Create(TEXTURE_DEFAULT, 16, 16, 1, D3DFMT_A8R8G8B8, 0);

        Processor = std::make_unique<TGUI_Processor>("bench");
        Processor->Render = Render.get();
        // The processor reads the bench's own clock, so fades advance only when Now is changed.
        Processor->TimeSource = BenchTime;
        GUI_ResetInput(Processor.get());
        Window = new TGUI_Window(Render.get(), "bench");
        Window->DrawScene = Scene->Index;
        Window->Background = Look(texture, 1500, 1050);

        const int32_t normal = Look(texture, 80, 24), hover = Look(texture, 80, 24), pressed = Look(texture, 80, 24);
        const int32_t box = Look(texture, 16, 16), checked = Look(texture, 16, 16);
        const int32_t arrow = Look(texture, 14, 14), slider = Look(texture, 20, 14);
        // Counts the grid rows already used, ten controls to a row: buttons start at row 10, check
        // boxes at row 20 and scroll bars at row 25, so the kinds do not overlap.
        int32_t row = 0;
        for (int32_t i = 0; i < 100; i++) {
            auto* label = Add<TGUI_Label>(row * 10 + i, 10);
            label->SetFont(font);
            label->SetText(u"Label number " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)));
        }
        row += 10;
        for (int32_t i = 0; i < 100; i++) {
            auto* button = Add<TGUI_Button>(row * 10 + i, 10);
            button->Normal = normal;
            button->Hover = hover;
            button->Pressed = pressed;
            button->FadeEnter = button->FadeLeave = 100;
        }
        row += 10;
        for (int32_t i = 0; i < 50; i++) {
            auto* check = Add<TGUI_CheckBox>(row * 10 + i, 10);
            check->Unchecked = check->UncheckedPressed = box;
            check->CheckedNormal = check->CheckedPressed = checked;
            check->Checked = static_cast<uint8_t>(i % 2);
        }
        row += 5;
        for (int32_t i = 0; i < 50; i++) {
            auto* bar = Add<TGUI_ScrollBar>(row * 10 + i, 10);
            bar->Orientation = 1;
            // Leaves a gap of 10 in the grid's column width of 150.
            bar->Width = 140;
            bar->Height = 14;
            bar->ArrowSize = 14;
            bar->SliderWidth = 20;
            bar->SliderHeight = 14;
            bar->ArrowANormal = bar->ArrowBNormal = arrow;
            bar->SliderNormal = slider;
            bar->SetPosition(static_cast<float>(i) / 50);
        }
        // This list is global and outlives the fixture, so it is emptied before Show to keep out
        // windows of an earlier set-up.
        GUI_OpenWindows.clear();
        Window->Show();
        Window->State = GUI_STATE_ACTIVE;
        // The mouse over the first button, which starts its fade.
        const TGUI_Object* first = Window->Objects[100];
        // Index 100 is the first button only because the 100 labels were added before it. It
        // stands at (0, 300), so the mouse goes to (5, 305), inside its 80 x 24 look.
        GUI_WindowProc(nullptr, WM_MOUSEMOVE, 0, MakeLParam(first->X + 5, first->Y + 5));
        GUI_ProcessFrame();
        Scene->ClearDrawList();
        // Moved after the frame that starts the fade; moved before it, the fade would still be at
        // its beginning.
        Now += 50;
    }
    ~TGuiBench()
    {
        // The window goes first, while the controls it points to still exist.
        delete Window;
        Objects.clear();
        QX9_GUI_Initialization();
        FreeConstants(Render->Constants);
        Render->Device = nullptr;
    }
};

void BM_GuiFrameStep300Controls(benchmark::State& state)
{
    TGuiBench bench;
    for (auto _ : state) {
        GUI_ProcessFrame();
        // Nothing draws the list in this benchmark, so it is emptied here to keep every
        // iteration's work equal.
        bench.Scene->ClearDrawList();
    }
    state.counters["controls"] = static_cast<double>(bench.Window->Objects.size());
}
BENCHMARK(BM_GuiFrameStep300Controls)->Unit(benchmark::kMicrosecond);

void BM_GuiFrameStep300ControlsAndPass(benchmark::State& state)
{
    TGuiBench bench;
    for (auto _ : state) {
        GUI_ProcessFrame();
        // Takes the place of ClearDrawList in the benchmark above, so the difference between the
        // two times is about the cost of the pass.
        bench.Scene->Render(false);
    }
    // The device counts over the whole run, so the sum is divided by the iterations to give
    // triangles per frame; the lower bound of 1 avoids a division by zero.
    state.counters["triangles"] =
        static_cast<double>(bench.Device.Triangles) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_GuiFrameStep300ControlsAndPass)->Unit(benchmark::kMicrosecond);

} // namespace
