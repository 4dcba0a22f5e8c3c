// The camp on a device that only counts: one active frame's own drawing
// (the backdrop, the window, the panels, a bag of 60 items, the 18 cells and
// the tree tab with the talent tree and one unit tree; the arena's render
// and the models' posing are left out), and the upgrade trees' building,
// linking, laying out and marking of a synthetic 40-node unit tree (a
// binary tree of promotions over unit types 1..40), without a window.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "bench/ScreenBench.h"
#include "model/tables/Global.h"
#include "render/QX9_GUI_GraphicWindow.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/kit/Duskmarch_PersIcon.h"
#include "screens/kit/Duskmarch_PersPanels.h"
#include "screens/party/Duskmarch_Building.h"
#include "screens/party/Duskmarch_Tent.h"
#include "screens/party/Duskmarch_Tent_Trees.h"
#include "tests/support/WorldBuilder.h"

namespace {

struct TTentBench : TScreenBench {
    TTentBench() : TScreenBench(100000)
    {
        LoadIconSprites();
        LoadInventorySprites();
        LoadPanelSprites();
        CreateHintList();
        BuildScreenWorld();
        FillItemTable();
        // The hero a mystic with his class talents; unit types 2 -> 3 -> 4 a
        // chain the archer in slot 2 climbs.
        ArmyUnits[PlayerArmy][1].UnitType = 2;
        ArmyUnits[PlayerArmy][1].UpgradePoints = 1;
        UnitTypes[2].NextUnit[1] = 3;
        UnitTypes[3].NextUnit[1] = 4;
        TIntArray& bag = ArmyItems[PlayerArmy];
        bag = {0};
        for (int32_t i = 0; i < 60; i++)
            bag.push_back(1 + (i * 7) % ItemCount);
        GameArmies[PlayerArmy].ItemCount = 60;

        TentScreen_Create();
        Activate(Tent_Window);
        Tent_Window->State = GUI_STATE_ACTIVE;
        BuildTalentTree();
        AssignUnitTrees(PlayerArmy, UnitTreeOfSlot, Tent_Window);
        TentArmyPanel.SetArmy(PlayerArmy);
        TentArmyPanel.SelectedSlot = 0;
        TentArmyItems.Fill(PlayerArmy);
        TentArmyItems.Category = 0;
        TentArmyItems.ShowCategory(1);
        TentArmyItems.Show(Tent_Window->GetValue("_Army_Items.X"), Tent_Window->GetValue("_Army_Items.Y"),
                           Tent_Window->GetValue("_Army_Items.Width"), Tent_Window->GetValue("_Army_Items.Height"));
        TentArmyItems.LayoutCells(true);
        ShowTentTab(-1);
        ShowTentTab(1);
        if (!UnitTrees.empty())
            ShowTree(UnitTrees.front());
    }
};

TTentBench& TentBench()
{
    static TTentBench bench;
    return bench;
}

void BM_CampFrame(benchmark::State& state)
{
    TTentBench& b = TentBench();
    if (UnitTrees.empty() || TalentTree.Shown == 0) {
        state.SkipWithError("the tree tab is not shown");
        return;
    }
    for (auto _ : state) {
        DrawTentWindow(*Tent_Window);
        UpdateAllHints();
        state.PauseTiming();
        b.Scene->Render(false);
        Now += 16;
        state.ResumeTiming();
    }
    state.counters["triangles/frame"] =
        static_cast<double>(b.Device.Triangles) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_CampFrame)->Unit(benchmark::kMicrosecond);

void BM_UnitTree_40(benchmark::State& state)
{
    for (int32_t t = 1; t <= 40; t++) {
        UnitTypes[t] = {};
        UnitTypes[t].UnitType = t;
        for (int32_t k = 1; k <= 2; k++)
            UnitTypes[t].NextUnit[k] = 2 * t + k - 1 <= 40 ? 2 * t + k - 1 : 0;
    }
    UnitTypeCount = 40;
    TreeOrigin = {100, 75, 600};
    TPersonage personage{};
    personage.UnitType = 9;
    TUpgradeTree tree;
    for (auto _ : state) {
        InitUpgradeTree(tree, nullptr);
        BuildUnitTree(tree, 20);
        LinkAndLayoutTree(tree);
        MarkTreeStates(tree, personage, true);
        benchmark::DoNotOptimize(tree.Nodes.data());
        ClearTree(tree);
    }
}
BENCHMARK(BM_UnitTree_40);

} // namespace

BENCHMARK_MAIN();
