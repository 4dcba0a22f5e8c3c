// The camp's upgrade trees: building, linking, laying out and marking a
// synthetic 40-node unit tree (a binary tree of promotions over unit types
// 1..40), without a window.
#include <benchmark/benchmark.h>

#include "model/tables/Global.h"
#include "screens/party/Duskmarch_Tent_Trees.h"

namespace {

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
