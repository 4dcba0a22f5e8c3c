// The camp on a device that only counts:
// - BM_CampFrame: one active frame's own drawing (the backdrop, the window,
//   the panels, a bag of 60 items, the 18 cells and the tree tab with the
//   talent tree and one unit tree); the arena's render and the model's
//   posing are measured apart:
// - BM_CampArenaRender: the tent arena as the camp's opening makes it, the
//   hero (a knight of the sample tables) standing in it; one frame's arena
//   step, its attachments brought up to date and the "ARENA" scene rendered.
//   Argument 1: the frame after a selection or a re-dress, which re-sorts
//   and invalidates the passes and rebuilds the pipeline first.
// - BM_CampPosing: the selected model's animation advanced by one frame.
// - BM_UnitTree_40: the upgrade trees' building, linking, laying out and
//   marking of a synthetic 40-node unit tree (a binary tree of promotions
//   over unit types 1..40), without a window.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "bench/SampleTables.h"
#include "bench/ScreenBench.h"
#include "model/personage/Personage_Rules.h"
#include "model/tables/Global.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render_SceneMeshes.h"
#include "scenes/arena/Arena_Personages.h"
#include "scenes/arena/Arena_Scene.h"
#include "scenes/personage/PersonageRender.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/kit/panels/Duskmarch_PersIcon.h"
#include "screens/kit/panels/Duskmarch_PersPanels.h"
#include "screens/party/Duskmarch_Building.h"
#include "screens/party/Duskmarch_Tent.h"
#include "screens/party/Duskmarch_TentState.h"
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
        Activate(TentState.Window);
        TentState.Window->State = GUI_STATE_ACTIVE;
        BuildTalentTree();
        AssignUnitTrees(PlayerArmy, TentState.UnitTreeOfSlot, TentState.Window);
        TentState.ArmyPanel.SetArmy(PlayerArmy);
        TentState.ArmyPanel.SelectedSlot = 0;
        TentState.ArmyItems.Fill(PlayerArmy);
        TentState.ArmyItems.Category = 0;
        TentState.ArmyItems.ShowCategory(1);
        TentState.ArmyItems.Show(TentState.Window->GetValue("_Army_Items.X"), TentState.Window->GetValue("_Army_Items.Y"),
                           TentState.Window->GetValue("_Army_Items.Width"), TentState.Window->GetValue("_Army_Items.Height"));
        TentState.ArmyItems.LayoutCells(true);
        ShowTentTab(-1);
        ShowTentTab(1);
        if (!TentState.UnitTrees.empty())
            ShowTree(TentState.UnitTrees.front());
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
    if (TentState.UnitTrees.empty() || TentState.TalentTree.Shown == 0) {
        state.SkipWithError("the tree tab is not shown");
        return;
    }
    // The device counts across runs: each repetition reports its own.
    const int64_t before = b.Device.Triangles;
    for (auto _ : state) {
        DrawTentWindow(*TentState.Window);
        UpdateAllHints();
        state.PauseTiming();
        b.Scene->Render(false);
        Now += 16;
        state.ResumeTiming();
    }
    state.counters["triangles/frame"] = static_cast<double>(b.Device.Triangles - before) /
                                        static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_CampFrame)->Unit(benchmark::kMicrosecond);

// The camp opened on the frame benchmark's window as the game opens it, on
// the installation's tables: the whole tent scene loaded and the hero's
// model dressed and placed in it. It takes the place of the synthetic
// tables, so it comes after the frame benchmark.
struct TTentArenaBench {
    bool Ready = false;
    T3D_Scene* Scene = nullptr;
    TPersRenderAnimationData* Model = nullptr;
    std::string Error;
    TTentArenaBench()
    {
        TentBench();
        RenderSettings.ScreenWidth = 1600;
        RenderSettings.ScreenHeight = 1200;
        LoadSampleTables();
        int32_t knight = 0;
        for (int32_t t = 1; t <= UnitTypeCount; t++)
            if (UnitTypes[t].Name.Str() == "Knight")
                knight = t;
        if (knight == 0) {
            Error = "the sample has no knight";
            return;
        }
        TPersonage& hero = ArmyUnits[PlayerArmy][1];
        hero = UnitTypes[knight];
        hero.UnitType = knight;
        TIntArray removed;
        ReloadPersonage(hero, 4, -1, removed);
        hero.UpgradePoints = 0;
        TentScreen_WindowHandler(GUI_STATE_OPEN, TentState.Window);
        Scene = ArenaScene();
        const int32_t n = TentState.ArmyPanel.SelectedSlot;
        if (Scene == nullptr || n < 0 || static_cast<size_t>(n) >= ArenaPersonageModels.size()) {
            Error = "the camp made no arena";
            return;
        }
        Model = &ArenaPersonageModels[static_cast<size_t>(n)];
        if (Model->Instance < 0) {
            Error = "the hero has no model in the tent";
            return;
        }
        Ready = true;
    }
};

TTentArenaBench* TentArena(benchmark::State& state)
{
    static TTentArenaBench arena;
    if (!arena.Ready) {
        state.SkipWithError(arena.Error.c_str());
        return nullptr;
    }
    return &arena;
}

void BM_CampArenaRender(benchmark::State& state)
{
    TTentArenaBench* a = TentArena(state);
    if (a == nullptr)
        return;
    const bool rebuilt = state.range(0) != 0;
    T3D_Scene& scene = *a->Scene;
    const int64_t before = TentBench().Device.Triangles;
    for (auto _ : state) {
        // The camp frame's arena step.
        scene.UpdateAttachments();
        if (rebuilt) {
            scene.SortPass("MAIN");
            scene.SortPass("PIPE");
            for (const char* name : {"1DEPTH", "2DEPTH", "3DEPTH", "MAIN", "PIPE"})
                if (T3D_RenderPass* pass = scene.FindPass(name))
                    pass->Invalidate();
            if (T3D_RenderPass* pipe = scene.FindPass("PIPE"))
                pipe->BuildPipeline();
        }
        scene.Render(false);
        Now += 16;
    }
    state.counters["triangles/frame"] = static_cast<double>(TentBench().Device.Triangles - before) /
                                        static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["objects"] = ArenaObjectCount;
}
BENCHMARK(BM_CampArenaRender)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_CampPosing(benchmark::State& state)
{
    TTentArenaBench* a = TentArena(state);
    if (a == nullptr)
        return;
    int32_t now = GetFrameTime(false);
    for (auto _ : state) {
        now += 16;
        UpdatePersonageAnimation("ARENA", *a->Model, now, 0);
    }
    const T3D_Mesh* mesh = MainRender->Mesh_Get(a->Model->RenderMesh);
    state.counters["bones"] = mesh != nullptr ? static_cast<double>(mesh->Skin.Bones.size()) : 0;
}
BENCHMARK(BM_CampPosing)->Unit(benchmark::kMicrosecond);

void BM_UnitTree_40(benchmark::State& state)
{
    for (int32_t t = 1; t <= 40; t++) {
        UnitTypes[t] = {};
        UnitTypes[t].UnitType = t;
        for (int32_t k = 1; k <= 2; k++)
            UnitTypes[t].NextUnit[k] = 2 * t + k - 1 <= 40 ? 2 * t + k - 1 : 0;
    }
    UnitTypeCount = 40;
    TentState.TreeOrigin = {100, 75, 600};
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
