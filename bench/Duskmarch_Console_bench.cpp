// The top scores file: the demonstration entries written to "topscore.dat"
// and read back, and, for its share, bzip2 alone on the same bytes (both
// sections packed at level 1 and unpacked).
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>

#include "engine/QX9_System_ZipFile.h"
#include "model/Support.h"
#include "platform/os/OS.h"
#include "screens/front/Duskmarch_TopScores.h"

namespace {

// A temporary per-user folder, removed when the program ends.
struct TTopScoresBenchFolder {
    std::filesystem::path Path =
        std::filesystem::temp_directory_path() / ("dm_topscores_bench_" + std::to_string(getpid()));
    TTopScoresBenchFolder() { std::filesystem::create_directories(Path); }
    ~TTopScoresBenchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
};

std::string TopScoresBenchFolder()
{
    static const TTopScoresBenchFolder folder;
    return OS_ToProgramPath(folder.Path.string()) + "\\";
}

void BM_TopScoresFile(benchmark::State& state)
{
    SavesFolder = TopScoresBenchFolder();
    std::mt19937 generator(7);
    MakeDemoTopScores(generator);
    for (auto _ : state) {
        WriteTopScores();
        benchmark::DoNotOptimize(ReadTopScores());
    }
}
BENCHMARK(BM_TopScoresFile)->Unit(benchmark::kMicrosecond);

// bzip2's part of the above: the same two sections packed and unpacked.
void BM_TopScoresFile_Bzip2Only(benchmark::State& state)
{
    std::mt19937 generator(7);
    MakeDemoTopScores(generator);
    TByteBuffer main(TopScoreEntries.size() * sizeof(TTopScoreEntry));
    std::memcpy(main.data(), TopScoreEntries.data(), main.size());
    TByteBuffer values;
    for (const auto& list : TopScoreAchievements)
        for (int32_t v : list) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(&v);
            values.insert(values.end(), bytes, bytes + sizeof(v));
        }
    for (auto _ : state) {
        for (const TByteBuffer* section : {&main, &values}) {
            TByteBuffer packed;
            uint32_t length = 0;
            BzCompressAppend(section->data(), section->size(), 1, packed, length);
            TByteBuffer unpacked;
            BzDecompressAppend(packed.data(), packed.size(), unpacked, section->size(), section->size());
            benchmark::DoNotOptimize(unpacked.data());
        }
    }
}
BENCHMARK(BM_TopScoresFile_Bzip2Only)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
