// Every test program runs headless, however it is started (ctest, by hand, a
// debugger): no window appears, no sound is played, message boxes go to
// stderr. A variable the caller set explicitly is kept (the Xvfb tests choose
// their own video driver).
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

// The build folder this test program lies in (<build>/tests/<program>), or
// empty when the program was started from anywhere else.
std::string BuildFolderOfThisProgram()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    path[length] = 0;
    std::string folder = path;
    for (int up = 0; up < 2; up++) {
        const size_t slash = folder.rfind('/');
        if (slash == std::string::npos || slash == 0)
            return {};
        folder.resize(slash);
    }
    return access((folder + "/CMakeCache.txt").c_str(), F_OK) == 0 ? folder : std::string();
}

struct TTestEnvironment {
    TTestEnvironment()
    {
        setenv("DUSKMARCH_HEADLESS", "1", 1);
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        // Mesa's software rasteriser draws on the calling thread. CTest runs
        // as many tests side by side as there are processors, and a
        // rasteriser thread per processor in each of them only adds its
        // hand-overs (a sixth more processor time for the same frames); the
        // sanitizers have no driver threads to trip over either (the leak
        // checker's stop-the-world at exit, the race detector inside the
        // driver). The pictures do not depend on it.
        setenv("LP_NUM_THREADS", "0", 0);
        // The software rasteriser compiles every GL program to machine code,
        // seconds per game start. Its on-disk cache lives in the user's home
        // by default, where a test run must not write and which may be
        // missing or read-only on a test machine; one cache in the build
        // folder, shared by the build's test programs and the games they
        // start (the cache is safe for processes running side by side),
        // compiles each program once per build. The programs drawn are the
        // same, so the pictures are too.
        const std::string build = BuildFolderOfThisProgram();
        if (!build.empty())
            setenv("MESA_SHADER_CACHE_DIR", (build + "/mesa-shader-cache").c_str(), 0);
    }
};

const TTestEnvironment TestEnvironment;

// CTest runs each program in shards, named by GTEST_TOTAL_SHARDS and
// GTEST_SHARD_INDEX. The shard's tests are chosen before any test runs; a test
// that starts this program again for one test of its own must not have that
// test sharded away in the child, so the variables go before the first test.
class TShardVariables : public ::testing::Environment {
public:
    void SetUp() override
    {
        unsetenv("GTEST_TOTAL_SHARDS");
        unsetenv("GTEST_SHARD_INDEX");
    }
};

::testing::Environment* const ShardVariables = ::testing::AddGlobalTestEnvironment(new TShardVariables);

} // namespace

// Leaks inside system libraries the tests load (Mesa's GL drivers, D-Bus
// through SDL's X11 driver, SDL's per-thread storage of threads it did not
// start) are not ours; our own code has no entry here.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libEGL_mesa.so\n"
           "leak:libGLX_mesa.so\n"
           "leak:libgallium\n"
           "leak:swrast_dri.so\n"
           "leak:libLLVM\n"
           "leak:libdbus-1.so\n"
           "leak:libX11.so\n"
           "leak:libSDL2\n"
           "leak:libxcb\n";
}

// Races inside the system's GL driver (not built with the race detector, so
// only its calls into intercepted functions are seen) are not ours.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:swrast_dri.so\n"
           "race:libgallium\n"
           "race:libEGL_mesa.so\n"
           "race:libGLX_mesa.so\n"
           "race:libLLVM\n";
}

#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer, libraries stay loaded until the program ends:
// a leak inside a driver that SDL loaded and unloaded would otherwise be
// reported with no library name, and no suppression above could match it.
extern "C" int dlclose(void*)
{
    return 0;
}
#endif

// The leak check reads every thread's dynamic TLS as the sanitizer tracked it
// through __tls_get_addr. With the GL and X11 libraries opened at run time
// that tracking can hold a block the library has since moved, and the check
// then faults while it stops the world (seen as "Tracer caught signal 11"
// after a "DTLS" line, depending on which tests ran in the process). Our own
// code keeps nothing in the dynamic TLS of a library opened at run time, so
// the tracking is left off; static TLS and every stack are still scanned.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}

namespace {

// DUSKMARCH_TEST_CPU_LOG=<file>: each test appends a line "<program>
// <suite.test> <user s> <system s>" to the file, its processor time in this
// process (every thread, the GL driver's included) and in the child
// processes it waited for (the game, the tools it ran). An X server kept for
// the whole program is counted nowhere here: the program's own total holds it.
// The suite's processor time is found and watched this way, test by test.
class TProcessorTimeLog : public ::testing::EmptyTestEventListener {
public:
    explicit TProcessorTimeLog(std::string file) : File(std::move(file)) {}

    void OnTestStart(const ::testing::TestInfo&) override { Start = Now(); }
    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        const TTimes end = Now();
        if (FILE* out = std::fopen(File.c_str(), "a")) {
            std::fprintf(out, "%s %s.%s %.3f %.3f\n", program_invocation_short_name, info.test_suite_name(),
                         info.name(), end.User - Start.User, end.System - Start.System);
            std::fclose(out);
        }
    }

private:
    struct TTimes {
        double User = 0;
        double System = 0;
    };
    static double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }
    static TTimes Now()
    {
        TTimes times;
        for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
            rusage usage{};
            getrusage(who, &usage);
            times.User += Seconds(usage.ru_utime);
            times.System += Seconds(usage.ru_stime);
        }
        return times;
    }
    std::string File;
    TTimes Start;
};

class TProcessorTimeEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        const char* file = getenv("DUSKMARCH_TEST_CPU_LOG");
        if (file != nullptr && *file != 0 && !Added) {
            ::testing::UnitTest::GetInstance()->listeners().Append(new TProcessorTimeLog(file));
            Added = true;
            // A test that starts this program again for a test of its own
            // already counts that child's time: the child writes no line.
            unsetenv("DUSKMARCH_TEST_CPU_LOG");
        }
    }

private:
    bool Added = false;
};

::testing::Environment* const ProcessorTimeEnvironment =
    ::testing::AddGlobalTestEnvironment(new TProcessorTimeEnvironment);

} // namespace
