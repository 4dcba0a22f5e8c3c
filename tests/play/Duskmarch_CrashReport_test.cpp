// The game under its crash reporter: a fault in the running game, while the
// map screen runs, gives exactly one bug report with the main thread's and
// the map render worker's sections and stacks, and the program ends through
// the reporter.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/support/EnvOverride.h"
#include "tests/support/GameProcess.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Xvfb.h"

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr int CrashRunMs = 600000;
#else
constexpr int CrashRunMs = 240000;
#endif

// A new game of the sample, onto the map; a shot tells the test the map
// runs, then the map keeps running far longer than the test waits.
constexpr const char* OntoTheMap = "DMRP 1\n"
                                   "wait-window MainMenu_Window 900\n"
                                   "click Btn_NewGame\n"
                                   "wait-window SelectScenario_Window 300\n"
                                   "frames 2\n"
                                   "click b_Yes\n"
                                   "wait-window SelectHero_Window 300\n"
                                   "click b_Yes\n"
                                   "wait-window Map_Window 900\n"
                                   "wait-window Event_Window 300\n"
                                   "click b_Close\n"
                                   "wait-window Map_Window 300\n"
                                   "click cb_Go\n"
                                   "frames 2\n"
                                   "shot on_the_map\n"
                                   "frames 1000000\n"
                                   "quit\n";

// The thread sections' captions of a report: lines ending in ":" that name
// a thread ("main thread ($…):", "thread $…:").
int CountSections(const std::string& report, const std::string& caption)
{
    int count = 0;
    for (size_t at = report.find(caption); at != std::string::npos; at = report.find(caption, at + 1))
        if (at == 0 || report[at - 1] == '\n')
            count++;
    return count;
}

TEST(GameCrashReport, AFaultOnTheMapGivesOneReportWithTheMainAndRenderThreadsStacks)
{
    if (SanitizerBuild())
        GTEST_SKIP() << "a long play of drawn frames: the normal build runs it";
    TXvfb x{false, "1280x1024x24"};
    if (x.Name.empty())
        GTEST_SKIP() << "no Xvfb";
    // In a sanitizer build the reporter's own handlers take the fault.
    TEnvOverride environment;
    environment.Set("ASAN_OPTIONS",
                    "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:use_sigaltstack=0");
    TGameInstallation installation(DUSKMARCH_PROGRAM, {});
    TTempFolder work, home;
    const std::string script = work.WriteFile("map.dmrp", OntoTheMap);
    const std::string shots = work.Path() + "shots";
    // The map is drawn by its render worker, as outside test mode.
    TGameProcess game(installation.Program, x.Name, home.Path(),
                      {"--script", script, "--shots", shots, "--map-render", "worker"});
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(CrashRunMs);
    while (!fs::exists(shots + "/on_the_map.png") && game.Running() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(fs::exists(shots + "/on_the_map.png")) << game.Stderr();
    ASSERT_TRUE(game.Running());
    ASSERT_EQ(kill(game.Pid, SIGSEGV), 0);
    ASSERT_TRUE(game.WaitExit(60000)) << "the reporter ends the program";
    EXPECT_EQ(game.ExitCode, 1) << game.Stdout() << game.Stderr();

    // One report, beside the program, naming the fault and holding the main
    // thread's stack.
    int reports = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(installation.Folder.Path()))
        if (entry.path().filename().string().find("bugreport") != std::string::npos)
            reports++;
    EXPECT_EQ(reports, 1);
    const std::string report = ReadWholeFile(installation.Folder.Path() + "bugreport.txt");
    ASSERT_FALSE(report.empty()) << game.Stdout();
    EXPECT_NE(report.find("External exception b."), std::string::npos) << report.substr(0, 2000);
    EXPECT_EQ(CountSections(report, "main thread ($"), 1) << report;
    const size_t main = report.find("\nmain thread ($");
    ASSERT_NE(main, std::string::npos);
    const std::string stack = report.substr(main, report.find("\r\n\r\n", main) - main);
    // The main thread's section holds its stack: at least the address where
    // the signal found it. Where that is depends on the moment: in the
    // game's frame loop the stack reaches MainProgram, inside a system
    // library without unwind information it may stop there.
    const auto frameCount = [](const std::string& section) {
        size_t frames = 0;
        for (size_t at = section.find("\n0000"); at != std::string::npos; at = section.find("\n0000", at + 1))
            frames++;
        return frames;
    };
    EXPECT_GE(frameCount(stack), 1u) << stack;
    // The map's render worker has its own named section with its stack.
    EXPECT_EQ(CountSections(report, "MapRenderThread ($"), 1) << report;
    const size_t worker = report.find("\nMapRenderThread ($");
    ASSERT_NE(worker, std::string::npos);
    const std::string workerStack = report.substr(worker, report.find("\r\n\r\n", worker) - worker);
    EXPECT_GE(frameCount(workerStack), 1u) << workerStack;
}

} // namespace
