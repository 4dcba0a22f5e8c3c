// The building window's trade on a device that only counts: one active
// frame of the Trade tab (120 army items, a shop of 39, the 18 equipment
// cells, both army panels and a hint over a cell), and one sale with its
// refreshes. The scene's render runs outside the timed part.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "bench/ScreenBench.h"
#include "model/Support.h"
#include "model/tables/GameEnums.h"
#include "model/tables/Global.h"
#include "platform/os/OS.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render_Passes.h"
#include "render/QX9_Render_Scenes.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/kit/panels/Duskmarch_PersIcon.h"
#include "screens/kit/panels/Duskmarch_PersPanels.h"
#include "screens/party/Duskmarch_Building.h"
#include "screens/party/Duskmarch_BuildingState.h"
#include "tests/support/WorldBuilder.h"

namespace {

// Leaves the building window open on the Trade tab in the globals, mainly BuildingState, through
// which both benchmarks then work. The order matters: sprites and the item table first, then the
// army, town and shop, then the window, and last the army panel and the tab that show them.
struct TBuildingBench : TScreenBench {

    TBuildingBench() : TScreenBench(100000)
    {
        LoadIconSprites();
        LoadInventorySprites();
        LoadPanelSprites();
        CreateHintList();

        BuildScreenWorld();
        FillItemTable();
        TIntArray& bag = ArmyItems[PlayerArmy];
        // Slot 0 holds a 0, so the items sit at 1 to 120 and the vector is one longer than the
        // army's ItemCount. Ids start at 1: i = 0 gives 1 and, in a table of more than 7 items, i
        // = 1 gives 8. The table's ItemCount must be above zero, as the modulo divides by it.
        bag = {0};
        for (int32_t i = 0; i < 120; i++)
            bag.push_back(1 + (i * 7) % ItemCount);
        GameArmies[PlayerArmy].ItemCount = 120;
        GameArmies[PlayerArmy].Gold = 1000000;
        GameArmies[PlayerArmy].Building = 1;
        TMapBuilding& town = MapBuildings[1];
        town.HasShop = 1;
        for (int32_t k = 1; k <= 15; k++)
            town.TradeKinds[k] = 1;
        for (int32_t k = 1; k <= 4; k++)
            town.TradePercent[k] = 100;
        // Slots 1 to 39 get an id and slot 40 gets 0, which makes the shop of 39.
        for (int32_t i = 1; i <= 40; i++)
            GameBuildings[1].ShopItems[i] = i <= 39 ? 1 + (i * 11) % ItemCount : 0;

        BuildingScreen_Create();
        // Made active by hand, since the benchmarks call Draw directly and run no interface frame.
        Processor->ActiveWindow = BuildingState.Window;
        BuildingState.Window->State = GUI_STATE_ACTIVE;
        BuildingState.OpenBuilding = 1;
        BuildingState.ArmyPanel.SetArmy(PlayerArmy);
        BuildingScreen_ShowTab(TabTrade);
        // A hint over the first army cell.
        if (!BuildingState.ArmyItems.Cells.empty())
            CellEnter(BuildingState.ArmyItems.Cells[0]->Object);
    }
};

TBuildingBench& Bench()
{
    // Built by whichever benchmark calls first, before its timed loop starts, and then shared, so
    // each benchmark must leave the lists as it found them.
    static TBuildingBench bench;
    return bench;
}

void BM_BuildingFrame_Trade(benchmark::State& state)
{
    TBuildingBench& b = Bench();
    for (auto _ : state) {
        BuildingState.Window->Draw();
        DrawBuildingTab();
        UpdateAllHints();
        state.PauseTiming();
        b.Scene->Render(false);
        Now += 16;
        state.ResumeTiming();
    }
    state.counters["triangles/frame"] =
        static_cast<double>(b.Device.Triangles) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_BuildingFrame_Trade)->Unit(benchmark::kMicrosecond);

void BM_SellItem(benchmark::State& state)
{
    // Called only so that the window exists; the loop reaches it through BuildingState.
    Bench();
    for (auto _ : state) {
        // Copied by value before the sale changes the list. The bucket must not be empty, as
        // front() has no check.
        const int32_t item = BuildingState.ArmyItems.ShownBucket()->Items.front();
        if (!SellListCell(0)) {
            state.SkipWithError("the sale was refused");
            break;
        }
        state.PauseTiming();
        // Bought back, so the next sale finds the same lists.
        const std::vector<int32_t>& market = BuildingState.MarketItems.ShownBucket()->Items;
        for (size_t i = 0; i < market.size(); i++)
            if (market[i] == item) {
                // The purchase may change the vector that market refers to, so the loop has to end
                // right after it.
                BuyListCell(static_cast<int32_t>(i));
                break;
            }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SellItem)->Unit(benchmark::kMicrosecond);

} // namespace
