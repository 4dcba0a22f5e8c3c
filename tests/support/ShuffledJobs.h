// A job runner for code that hands work out in independent pieces
// (TTerrainJobRunner's shape): the pieces run from the last to the first,
// spread over a few threads, so a result that leaned on their order or on
// running alone would show.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

inline void RunJobsBackwardsOnThreads(int32_t count, const std::function<void(int32_t)>& job)
{
    std::atomic<int32_t> next{count - 1};
    auto work = [&] {
        for (int32_t i = next.fetch_sub(1); i >= 0; i = next.fetch_sub(1))
            job(i);
    };
    std::vector<std::thread> threads;
    for (int k = 0; k < 3; k++)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();
}
