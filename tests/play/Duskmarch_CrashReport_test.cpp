// The game under its crash reporter: a fault in the running game, while the
// map screen runs, gives exactly one bug report with the main thread's and
// the map render worker's sections and stacks, every frame of the game's own
// code named with its unit and line, and the program ends through the
// reporter.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/support/EnvOverride.h"
#include "tests/support/GameProcess.h"
#include "tests/support/PlayScreen.h"
#include "tests/support/ReportFrames.h"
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

// The function's name without its parameters is the name, or ends with "."
// and the name.
bool Names(const TReportFrame& frame, const std::string& name)
{
    const std::string function = frame.Function.substr(0, frame.Function.find('('));
    return function == name ||
           (function.size() > name.size() && function.compare(function.size() - name.size(), name.size(), name) == 0 &&
            function[function.size() - name.size() - 1] == '.');
}

// Every frame of the game's own code in the section (its creator's too)
// names its unit and line, and the thread's own stack holds the frames
// named, newest first.
void ExpectOwnFramesWithLines(const std::string& section, const std::vector<std::string>& names)
{
    for (const TReportFrame& frame : ReportFrames(section))
        if (frame.Module == "duskmarch") {
            EXPECT_FALSE(frame.Unit.empty()) << frame.Function << "\n" << section;
            EXPECT_GT(frame.Line, 0) << frame.Function << "\n" << section;
        }
    const std::vector<TReportFrame> frames = ReportFrames(section.substr(0, section.find(">> created by")));
    size_t at = 0;
    for (const std::string& name : names) {
        while (at < frames.size() && !Names(frames[at], name))
            at++;
        ASSERT_LT(at, frames.size()) << name << "\n" << section;
        EXPECT_EQ(frames[at].Module, "duskmarch") << name;
        at++;
    }
}

TEST(GameCrashReport, AFaultOnTheMapGivesOneReportWithTheMainAndRenderThreadsStacks)
{
    if (SanitizerBuild())
        GTEST_SKIP() << "a long play of drawn frames: the normal build runs it";
    // A test of the reporter, not of the map's layout: the smallest screen.
    TXvfb x{false, SmallScreen.Xvfb()};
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
    // The main thread's stack, from wherever in the frame step the signal
    // found it, down through the loop to the program's start (main, which
    // the reporter calls its unit's "initialization").
    ExpectOwnFramesWithLines(stack, {"RunMessageLoop", "MainProgram"});
    const std::vector<TReportFrame> frames = ReportFrames(stack);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().Unit, "main") << stack;
    EXPECT_GT(frames.back().Line, 0) << stack;
    // The map's render worker has its own named section with its stack.
    EXPECT_EQ(CountSections(report, "MapRenderThread ($"), 1) << report;
    const size_t worker = report.find("\nMapRenderThread ($");
    ASSERT_NE(worker, std::string::npos);
    const std::string workerStack = report.substr(worker, report.find("\r\n\r\n", worker) - worker);
    ExpectOwnFramesWithLines(workerStack, {"MapRenderThread", "ThreadStartWrapper"});
}

} // namespace
