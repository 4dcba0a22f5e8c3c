// Call-stack traces and debug-information look-ups:
// - the traces of a report's thread sections: 16 threads, each parked with
//   about 64 KB of used stack, traced from their saved contexts; the first
//   round (functions analysed for the first time) and a later one;
// - a stack overflow: one thread whose 8 MiB stack one recursive function
//   has filled;
// - loading the game's ".zor" file, and 10,000 PublicAt + LineAt look-ups
//   beside std::upper_bound over plain sorted arrays of the same addresses;
// - crashdemo null-write, from its start to its stored report with names and
//   lines.
#include "crashreport/diagnostics/stacktrace/zorStackTrace.h"

#include <benchmark/benchmark.h>
#include <pthread.h>
#include <ucontext.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "crashreport/core/handling/zorExcept_Threads.h"
#include "crashreport/diagnostics/stacktrace/zorMapFile.h"
#include "crashreport/diagnostics/support/zorTools.h"

namespace {

// ---------------------------------------------------------------------------
// Parked threads

struct TParked {
    // Filled by the parked thread and read by TraceAll. The thread keeps a reference to its slot,
    // so a slot must not move while it is parked.
    ucontext_t context{};
    uintptr_t stackEnd = 0;
    bool ready = false;
};

std::mutex ParkLock;
std::condition_variable ParkChanged;
// Guarded by ParkLock, like ready, and shared by all parked threads, so only one TParkedThreads
// may exist at a time.
bool Release = false;
// Being volatile, its reads and writes in Descend can't be optimised away.
volatile uint64_t Sink = 0;

// Saves the registers and then blocks in this same frame, so the saved stack pointer stays good
// until Release is set.
__attribute__((noinline)) void Park(TParked& slot)
{
    getcontext(&slot.context);
    slot.stackEnd = StackEndOf(static_cast<uintptr_t>(slot.context.uc_mcontext.gregs[REG_RSP]));
    std::unique_lock guard(ParkLock);
    slot.ready = true;
    // One condition variable serves both directions, the constructor waiting for ready and the
    // threads for Release; hence notify_all and a predicate in each wait.
    ParkChanged.notify_all();
    ParkChanged.wait(guard, [] { return Release; });
}

// Frames of about 256 bytes each until the stack is used down to the limit.
__attribute__((noinline)) void Descend(TParked& slot, uintptr_t limit)
{
    // The volatile array gives each frame its size.
    volatile char frame[200];
    frame[0] = static_cast<char>(Sink);
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    // The stack grows down, so the recursion goes on while this frame lies above the limit.
    // Comparing addresses rather than counting calls makes the depth right whatever size the
    // compiler gives a frame; 64 KB takes about 256 frames of 256 bytes.
    if (here > limit)
        Descend(slot, limit);
    else
        Park(slot);
    // Work after the call keeps it from becoming a tail call, which would turn the recursion into
    // a loop and leave the stack almost unused.
    Sink = Sink + static_cast<uint64_t>(frame[0]);
}

void ParkedThread(TParked* slot, size_t usedBytes)
{
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    Descend(*slot, here - usedBytes);
}

// Holds a set of threads at a known stack depth for its lifetime. The constructor returns once all
// are parked, TraceAll can then be called any number of times, and the destructor lets them go.
class TParkedThreads {
public:
    TParkedThreads(size_t count, size_t usedBytes, size_t stackBytes) : Slots(count)
    {
        // An earlier object's destructor left this true. It must be false before the first thread
        // starts, or the threads would run straight through Park and end.
        Release = false;
        for (TParked& slot : Slots) {
            pthread_attr_t attributes;
            pthread_attr_init(&attributes);
            pthread_attr_setstacksize(&attributes, stackBytes);
            pthread_t thread;
            // On the heap because the thread may start only after this pass of the loop is over;
            // the thread deletes it once it has been released.
            auto* args = new std::pair<TParked*, size_t>(&slot, usedBytes);
            pthread_create(
                &thread, &attributes,
                [](void* p) -> void* {
                    auto* a = static_cast<std::pair<TParked*, size_t>*>(p);
                    ParkedThread(a->first, a->second);
                    delete a;
                    return nullptr;
                },
                args);
            pthread_attr_destroy(&attributes);
            Threads.push_back(thread);
        }
        // Waiting under the lock also makes the contexts written before ready visible to this
        // thread, so TraceAll can read them without a lock.
        std::unique_lock guard(ParkLock);
        ParkChanged.wait(guard, [this] {
            return std::all_of(Slots.begin(), Slots.end(), [](const TParked& s) { return s.ready; });
        });
    }
    ~TParkedThreads()
    {
        {
            std::lock_guard guard(ParkLock);
            // Set under the lock, so a thread can't test it, miss the notification and then sleep
            // for good.
            Release = true;
        }
        ParkChanged.notify_all();
        // The threads must be gone before Slots is destroyed, as their frames refer to it.
        for (pthread_t thread : Threads)
            pthread_join(thread, nullptr);
    }
    // Traces the parked threads from outside, one after the other, and returns the total of stack
    // entries. Their stacks can't change meanwhile, since all of them wait in Park.
    size_t TraceAll() const
    {
        size_t lines = 0;
        for (const TParked& slot : Slots) {
            TTraceStackInput input;
            input.PlainThread = true;
            input.Stack.Context = &slot.context;
            // The trace starts where getcontext saved the registers in Park, and the stack range
            // runs from that stack pointer up to the thread's stack end.
            input.Stack.Rip = static_cast<uintptr_t>(slot.context.uc_mcontext.gregs[REG_RIP]);
            input.Stack.StackStart = static_cast<uintptr_t>(slot.context.uc_mcontext.gregs[REG_RSP]);
            input.Stack.StackEnd = slot.stackEnd;
            lines += TraceStack(input).Stack.size();
        }
        return lines;
    }

private:
    std::vector<TParked> Slots;
    std::vector<pthread_t> Threads;
};

void BM_ReportThreads(benchmark::State& state)
{
    const TParkedThreads threads(16, 64 * 1024, 1024 * 1024);
    size_t lines = 0;
    for (auto _ : state)
        lines = threads.TraceAll();
    state.counters["lines"] = static_cast<double>(lines);
}
// The first round analyses every function; the later ones find them analysed.
BENCHMARK(BM_ReportThreads)->Name("ReportThreads/first")->Iterations(1)->Unit(benchmark::kMillisecond);
// Depends on running after the entry above in the same process; chosen alone by a filter, its
// first round would include the analysis.
BENCHMARK(BM_ReportThreads)->Name("ReportThreads/later")->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_StackOverflow(benchmark::State& state)
{
    const size_t stackBytes = 8u << 20;
    // Leaves 64 KB of the 8 MiB free for Park and what it calls, so the thread comes close to the
    // end without a real overflow. That makes about 32,500 frames of 256 bytes.
    const TParkedThreads threads(1, stackBytes - 64 * 1024, stackBytes);
    size_t lines = 0;
    for (auto _ : state)
        lines = threads.TraceAll();
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_StackOverflow)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// The game's debug information

std::string GamePackedFile()
{
    // A file that can't be opened gives an empty string, not an error.
    std::ifstream in(DUSKMARCH_GAME_ZOR, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A fixed base for the map; LookUpAddresses starts from the same one, so the results don't depend
// on where a game is loaded.
constexpr uintptr_t GameBase = 0x555500000000;

// Sets the base before reading. If the data can't be read, the map is still returned, but
// unsorted, so callers must be ready for one without entries.
std::unique_ptr<TMapFile> LoadGameMap(const std::string& packed)
{
    auto map = std::make_unique<TMapFile>();
    map->baseOfCode = GameBase;
    if (map->ReadPackedData(packed))
        map->SortLines();
    return map;
}

void BM_LoadGameZor(benchmark::State& state)
{
    const std::string packed = GamePackedFile();
    size_t publics = 0;
    // The map is a temporary, so each round times its destruction as well as the unpacking and
    // sorting; reading the file is outside.
    for (auto _ : state)
        publics = LoadGameMap(packed)->publics.size();
    state.counters["publics"] = static_cast<double>(publics);
    state.counters["bytes"] = static_cast<double>(packed.size());
}
BENCHMARK(BM_LoadGameZor)->Unit(benchmark::kMillisecond);

// The seed is fixed, so both look-up benchmarks get the same 10,000 addresses. Without publics the
// list is empty and they have nothing to look up.
std::vector<uintptr_t> LookUpAddresses(const TMapFile& map)
{
    std::vector<uintptr_t> addresses;
    if (map.publics.empty())
        return addresses;
    // Takes the last public as the highest, so publics must be in address order. With the last one
    // 0x1000 above the base, span is 0x1001 and the offsets run from 0 to 0x1000.
    const uintptr_t span = map.publics.back().address - map.baseOfCode + 1;
    uint64_t seed = 12345;
    for (int i = 0; i < 10000; ++i) {
        // The low bits of such a generator repeat after short periods, so the shift by 17 below
        // drops them.
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        addresses.push_back(map.baseOfCode + static_cast<uintptr_t>((seed >> 17) % span));
    }
    return addresses;
}

void BM_PublicAndLineLookUps(benchmark::State& state)
{
    const auto map = LoadGameMap(GamePackedFile());
    const std::vector<uintptr_t> addresses = LookUpAddresses(*map);
    for (auto _ : state) {
        // Summing the results and handing over the sum keeps the compiler from dropping the
        // look-ups.
        int64_t sum = 0;
        for (uintptr_t address : addresses)
            sum += static_cast<int64_t>(map->PublicAt(address).address) + map->LineAt(address);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PublicAndLineLookUps)->Unit(benchmark::kMicrosecond);

void BM_PlainUpperBounds(benchmark::State& state)
{
    const auto map = LoadGameMap(GamePackedFile());
    const std::vector<uintptr_t> addresses = LookUpAddresses(*map);
    // Only the addresses are copied, so the searches run over dense arrays. This is the lower mark
    // for the look-ups above, which also have to return the entry found.
    std::vector<uintptr_t> publics, lines;
    for (const TMfPublic& p : map->publics)
        publics.push_back(p.address);
    for (const TMfLine& l : map->lines)
        lines.push_back(l.address);
    for (auto _ : state) {
        int64_t sum = 0;
        for (uintptr_t address : addresses) {
            // Gives the index of the first address above the one sought: in 10, 20, 30 a search
            // for 25 gives 2, one past the entry that covers it.
            sum += std::upper_bound(publics.begin(), publics.end(), address) - publics.begin();
            sum += std::upper_bound(lines.begin(), lines.end(), address) - lines.begin();
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PlainUpperBounds)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// crashdemo null-write from start to the stored report (names and lines
// read from its ".zor" file)

void BM_CrashDemoNullWrite(benchmark::State& state)
{
    char name[] = "/tmp/zorbenchXXXXXX";
    const std::string folder = mkdtemp(name) != nullptr ? name : "/tmp";
    // env hands the variables to crashdemo alone and leaves this process's environment unchanged.
    const std::string command = "env DUSKMARCH_HEADLESS=1 TMPDIR='" + folder + "' DUSKMARCH_CRASHDEMO_DIR='" + folder +
                                "' '" + ZOR_CRASHDEMO_TEST + "' null-write >/dev/null 2>&1";
    for (auto _ : state)
        benchmark::DoNotOptimize(std::system(command.c_str()));
    std::system(("rm -rf '" + folder + "'").c_str());
}
// The work is done in a child process, so it shows in the wall time and not in this process's CPU
// time; the fixed count keeps the library from choosing one by the latter.
BENCHMARK(BM_CrashDemoNullWrite)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
