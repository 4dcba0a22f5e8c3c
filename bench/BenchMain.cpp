/*
 * Collects report functions and calls them after the benchmarks; an unrecognised argument ends the
 * program with 1 before either.
 */
#include "bench/BenchMain.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace BenchMain {

namespace {

// Function-local, so the list exists even when a static TAfterRuns registers before main.
std::vector<void (*)()>& Reports()
{
    static std::vector<void (*)()> reports;
    return reports;
}

} // namespace

TAfterRuns::TAfterRuns(void (*report)())
{
    Reports().push_back(report);
}

} // namespace BenchMain

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (void (*report)() : BenchMain::Reports())
        report();
    return 0;
}
