// The party kit's hot paths on a device that only counts: a bag of 500 items
// switched between weapons and all (bucket moves, the 64-bit sort, cells
// given their items and rated), one wheel step over it, and two rows of
// twelve army icons with bars, wound marks, level signs and hover fades.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "bench/ScreenBench.h"
#include "model/Support.h"
#include "model/tables/GameEnums.h"
#include "model/tables/Global.h"
#include "platform/os/OS.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render_Passes.h"
#include "render/QX9_Render_Scenes.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Inventory.h"
#include "screens/kit/panels/Duskmarch_PersIcon.h"

namespace {

// More items than the list shows at once, so the wheel has something to scroll.
constexpr int32_t BagSize = 500;

// One window with a filled bag, its scroll bar and 24 army icons, kept between benchmarks. The
// constructor leaves the bag on category 2, and the benchmarks that switch it return it there, so
// they can run in any order.
struct TKitBench : TScreenBench {
    TGUI_GraphicWindow* Window = nullptr;
    TGUI_ScrollBar* Bar = nullptr;
    TInventoryList Bag;
    // Declared before Icons because each icon is given a pointer into this array; members are
    // destroyed in reverse order, so the personages outlive the icons.
    TPersonage Personages[24];
    TPersIcon Icons[24];

    TKitBench() : TScreenBench(100000)
    {
        Window = Activate(new TGUI_GraphicWindow(Render.get(), "Bench_Window"));
        LoadIconSprites();
        LoadInventorySprites();

        FillItemTable();
        Bag.Create(Window, ListBag);
        Bar = new TGUI_ScrollBar(Render.get());
        // The bar has to be in the window under this name before BindScrollBar asks for it.
        Window->AddObject(Bar, "sb_Bar", 0);
        Bag.BindScrollBar("sb_Bar", "s_SBBody");
        for (int32_t i = 0; i < BagSize; i++)
            Bag.AddItem(1 + (i * 7) % ItemCount);
        Bag.Show(100, 100, 384, 480);
        Bag.ShowCategory(1); // grows the cells once
        Bag.ShowCategory(2);
        Bag.LayoutCells(true);

        for (int32_t i = 0; i < 24; i++) {
            TPersonage& p = Personages[i];
            // Has to come before the fields below are set, as it clears the whole record.
            std::memset(static_cast<void*>(&p), 0, sizeof p);
            p.UnitType = 7;
            p.FullHits = 60;
            p.Stats[statHits] = 45;
            // Hits run from 10 to 33, below both 45 and 60, so no icon has a full bar. The
            // remainders mix the other marks: icon 13 gets 23 hits, 1 wound, 1 upgrade point and
            // hire kind 1.
            p.Hits = static_cast<int16_t>(10 + i);
            p.Wounds = i % 3;
            p.WoundLimit = 4;
            p.UpgradePoints = i % 2;
            p.HireKind = static_cast<int16_t>(i % 4);
            TPersIcon& icon = Icons[i];
            icon.Create(Window, IconArmySlot, "ArmyPersIcon" + std::to_string(i));
            icon.SetPersonage(&p, 0, 1 + i % 12, 1 + i % 3, 1);
            // Twelve icons to a row: icon 13 is the second of the second row, at x = 181 and y =
            // 810.
            icon.SetPosition(100 + (i % 12) * 81, 700 + (i / 12) * 110);
            // Even icons were entered 60 ago and odd ones left 30 ago, with -1 for the time that
            // does not apply. BM_IconsDraw_24 does not advance Now, so every pass draws the same
            // moment of the fades.
            icon.GuiObject->EnterTime = i % 2 == 0 ? Now - 60 : -1;
            icon.GuiObject->LeaveTime = i % 2 == 1 ? Now - 30 : -1;
        }
    }
};

TKitBench& Bench()
{
    static TKitBench bench;
    return bench;
}

void BM_InventoryRebuild_500(benchmark::State& state)
{
    TKitBench& b = Bench();
    for (auto _ : state) {
        b.Bag.ShowCategory(1);
        b.Bag.ShowCategory(2);
        benchmark::DoNotOptimize(b.Bag.Cells.data());
    }
    // Each pass makes two switches. The inverted rate turns switches per second into seconds per
    // switch: 1,000 passes in one second show as 0.0005.
    state.counters["switch"] = benchmark::Counter(static_cast<double>(state.iterations()) * 2,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_InventoryRebuild_500)->Unit(benchmark::kMicrosecond);

// The sort alone on the all bucket's 500 items, to set against the switch.
void BM_InventorySort_500(benchmark::State& state)
{
    TKitBench& b = Bench();
    b.Bag.ShowCategory(1);
    // A copy rather than a reference, because the switch back to category 2 moves items between
    // the buckets.
    const std::vector<int32_t> items = b.Bag.Buckets[CategoryAll].Items;
    b.Bag.ShowCategory(2);
    for (auto _ : state) {
        // SortItems works in place, so each pass needs a fresh copy to start from the same order.
        // The copying is part of the measured time.
        std::vector<int32_t> copy = items;
        SortItems(copy);
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_InventorySort_500)->Unit(benchmark::kMicrosecond);

void BM_InventoryWheel_500(benchmark::State& state)
{
    TKitBench& b = Bench();
    b.Bag.ShowCategory(1);
    b.Bag.LayoutCells(true);
    bool down = true;
    for (auto _ : state) {
        // Steps alternate between down and up, so the list keeps moving instead of resting at one
        // end.
        GUI_Input.Wheel = down ? -120 : 120;
        ListWheel(b.Bag.BackArea);
        down = !down;
        // At either end the next step is turned inwards, where there is still room to scroll.
        if (b.Bar->Position >= 1.0f)
            down = false;
        else if (b.Bar->Position <= 0.0f)
            down = true;
    }
    // The wheel is global input and would otherwise still read as turned after this run.
    GUI_Input.Wheel = 0;
    b.Bag.ShowCategory(2);
}
BENCHMARK(BM_InventoryWheel_500)->Unit(benchmark::kMicrosecond);

void BM_IconsDraw_24(benchmark::State& state)
{
    TKitBench& b = Bench();
    const int32_t spritesBefore = static_cast<int32_t>(b.Render->Sprites.size());
    for (auto _ : state) {
        // Emptied on each pass, so the list does not grow with the iterations and "draws" reports
        // the last pass alone.
        b.Scene->ClearDrawList();
        for (TPersIcon& icon : b.Icons)
            icon.Draw(0, 0);
        benchmark::DoNotOptimize(b.Scene->DrawCount);
    }
    state.counters["draws"] = static_cast<double>(b.Scene->DrawCount);
    // Drawing must reuse the sprites made when the icons were set up; if the count changed during
    // the loop, the run is reported as an error.
    if (static_cast<int32_t>(b.Render->Sprites.size()) != spritesBefore)
        state.SkipWithError("the bars made sprites");
}
BENCHMARK(BM_IconsDraw_24)->Unit(benchmark::kMicrosecond);

} // namespace
