#include "engine/QX9_PathFinder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace {

// What one search leaves: whether the target was reached and every distance.
struct TWavefrontRun {
    bool Reached = false;
    std::vector<uint16_t> Distances;
    bool operator==(const TWavefrontRun&) const = default;
};

// A run of wavefronts on a map of its own: goals and targets drawn from the
// seed, most searches stopping early at their target (with entries still
// waiting), every fifth one over the whole grid from a single cell.
std::vector<TWavefrontRun> RunWavefronts(uint32_t seed)
{
    uint32_t state = seed;
    auto next = [&state](uint32_t n) {
        state = state * 1103515245u + 12345u;
        return ((state >> 8) & 0xFFFFFF) % n;
    };
    const int32_t w = 30 + static_cast<int32_t>(next(20)), h = 30 + static_cast<int32_t>(next(20));
    TPF_Grid* grid = PF_CreateGrid(w, h);
    for (uint16_t& c : grid->Cells) {
        c = next(8) == 0 ? 0 : static_cast<uint16_t>(1 + next(40));
    }
    PF_GridChanged(grid);
    TPF_Map map;
    PF_CreateMap(grid, map);
    TPF_Tracker tracker;
    tracker.Init(map, 0, false);
    std::vector<TWavefrontRun> runs;
    for (int32_t search = 0; search < 100; ++search) {
        tracker.ResetCosts();
        tracker.ClearSeeds();
        for (int32_t i = 0; i < 3; ++i) {
            const int32_t cost = static_cast<int32_t>(next(100));
            const int32_t y = static_cast<int32_t>(next(static_cast<uint32_t>(h)));
            tracker.AddSeed(PF_PackCell(static_cast<int32_t>(next(static_cast<uint32_t>(w))), y), cost);
        }
        const int32_t y = static_cast<int32_t>(next(static_cast<uint32_t>(h)));
        const int32_t cell = PF_PackCell(static_cast<int32_t>(next(static_cast<uint32_t>(w))), y);
        TWavefrontRun run;
        run.Reached = tracker.Calc(cell, search % 5 != 4);
        run.Distances = map.DistGrid->Cells;
        runs.push_back(std::move(run));
    }
    tracker.Done();
    PF_FreeMap(map);
    PF_FreeAndNil(grid);
    return runs;
}

} // namespace

// The wavefront's working lists are shared by the searches of a thread:
// maps searched on several threads at once give what each gives alone.
TEST(PathFinderThreadTest, WavefrontsOnSeveralThreadsMatchOneAtATime)
{
    constexpr uint32_t threadCount = 4;
    std::vector<std::vector<TWavefrontRun>> expected, got(threadCount);
    for (uint32_t i = 0; i < threadCount; ++i) {
        expected.push_back(RunWavefronts(17u + 31u * i));
    }
    std::vector<std::thread> threads;
    for (uint32_t i = 0; i < threadCount; ++i) {
        threads.emplace_back([i, &got] { got[i] = RunWavefronts(17u + 31u * i); });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (uint32_t i = 0; i < threadCount; ++i) {
        ASSERT_EQ(got[i].size(), expected[i].size()) << "thread " << i;
        for (size_t s = 0; s < expected[i].size(); ++s) {
            EXPECT_EQ(got[i][s], expected[i][s]) << "thread " << i << ", search " << s;
        }
    }
}
