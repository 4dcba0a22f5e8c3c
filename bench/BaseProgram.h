// The build a benchmark compares with: DUSKMARCH_BENCH_BASE in the
// environment names another build's game program (with its installation
// beside it, as its build leaves it). The benchmarks that run the game run
// that program too, in the same run and under the same load, and report its
// figures beside this build's, their names led by "base_".
#pragma once

#include <cstdlib>
#include <string>

// The other build's program; empty when none is named.
inline std::string BaseProgram()
{
    const char* base = std::getenv("DUSKMARCH_BENCH_BASE");
    return base != nullptr ? std::string(base) : std::string();
}
