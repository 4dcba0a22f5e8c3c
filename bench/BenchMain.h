// The benchmark programs' entry: one program per library runs the benchmarks
// of all its files. A file that prints figures of its own after the runs
// (figures Google Benchmark's table has no column for) registers them here.
#pragma once

namespace BenchMain {

// Runs after every benchmark has run, in the order of registration.
struct TAfterRuns {
    explicit TAfterRuns(void (*report)());
};

} // namespace BenchMain
