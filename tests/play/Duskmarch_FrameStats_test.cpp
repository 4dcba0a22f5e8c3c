// The per-screen frame statistics of --frame-stats from given frame times:
// the mean, the nearest-rank 95th percentile, and for the map's screen the
// render's mean per frame and its share of the frame time, as printed; the
// processor time per frame of each visit of a window, counted by the frame
// step's hook.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "app/FrameStats.h"
#include "render/gui/QX9_GUI.h"
#include "screens/kit/Duskmarch_Base.h"

namespace {

std::vector<double> OneTo(int n)
{
    std::vector<double> times(static_cast<size_t>(n));
    std::iota(times.begin(), times.end(), 1.0);
    return times;
}

TEST(FrameStats, LinesOfFrameTimes)
{
    struct TCase {
        const char* Name;
        std::vector<double> Frames, Render;
        const char* Line;
    };
    const TCase cases[] = {
        {"a screen without the map", {40, 10, 30, 20}, {}, "frame-stats W frames 4 mean 25.0 p95 40.0"},
        {"the map's screen: the render's mean per frame and its part of the time",
         {40, 10, 30, 20},
         {10, 5, 5, 0},
         "frame-stats W frames 4 mean 25.0 p95 40.0 render-mean 5.0 render-share 20.0%"},
        // 19 of 20 frames reach 19; 95 % of 21 frames is 19.95, so the 20th.
        {"twenty frames", OneTo(20), {}, "frame-stats W frames 20 mean 10.5 p95 19.0"},
        {"twenty-one frames", OneTo(21), {}, "frame-stats W frames 21 mean 11.0 p95 20.0"},
        {"one frame", {7.5}, {7.5}, "frame-stats W frames 1 mean 7.5 p95 7.5 render-mean 7.5 render-share 100.0%"},
        {"frames of no time",
         {0, 0},
         {0, 0},
         "frame-stats W frames 2 mean 0.0 p95 0.0 render-mean 0.0 render-share 0.0%"},
        {"a window without frames", {}, {}, "frame-stats W frames 0 mean 0.0 p95 0.0"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FormatFrameStats(FrameStatsOf("W", c.Frames, c.Render)), c.Line);
    }
}

// A visit's line counts the renderer's live objects; before the renderer is
// made there are none.
TEST(FrameStats, VisitLines)
{
    const TFrameStatsVisit none = FrameStatsVisitOf("MainMenu_Window", nullptr);
    EXPECT_EQ(FormatFrameStatsVisit(none, 1), "frame-stats MainMenu_Window visit 1 sprites 0 textures 0 meshes 0");
    const TFrameStatsVisit counted{"Map_Window", 120, 64, 9};
    EXPECT_EQ(FormatFrameStatsVisit(counted, 2), "frame-stats Map_Window visit 2 sprites 120 textures 64 meshes 9");
}

TEST(FrameStats, FrameCpuLines)
{
    struct TCase {
        TFrameStatsVisit Visit;
        const char* Line;
    };
    const TCase cases[] = {
        {{"Map_Window", 0, 0, 0, 100, 6850.0}, "frame-cpu Map_Window frames 100 cpu-ms-per-frame 68.5"},
        {{"Battle_Window", 0, 0, 0, 3, 100.0}, "frame-cpu Battle_Window frames 3 cpu-ms-per-frame 33.3"},
        {{"MainMenu_Window", 0, 0, 0, 0, 0.0}, "frame-cpu MainMenu_Window frames 0 cpu-ms-per-frame 0.0"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FormatFrameCpu(c.Visit), c.Line);
    // The first frame alone: a loading window's visit is its load.
    const TFrameStatsVisit loading{"ScenarioLoading_Window", 0, 0, 0, 3, 900.0, 812.3};
    EXPECT_EQ(FormatFirstFrameCpu(loading, 2), "frame-cpu-first ScenarioLoading_Window visit 2 cpu-ms 812.3");
}

// Keeps this thread busy for about the given processor time.
void BurnCpuMs(double ms)
{
    timespec start{}, now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    do
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    while ((now.tv_sec - start.tv_sec) * 1000.0 + (now.tv_nsec - start.tv_nsec) / 1e6 < ms);
}

// Through the frame step's hook: each frame counts for the visit of the
// window that was active when it started, with the processor time spent
// until the next frame's start; a window seen again is a visit of its own.
TEST(FrameStats, FrameCpuPerVisitThroughTheFrameHook)
{
    TGUI_Processor processor("FrameStatsTest");
    TGUI_Window menu(nullptr, "Menu_Window"), map(nullptr, "Map_Window");
    TGUI_Processor* const savedProcessor = GUI_Input.Processor;
    const TGUI_Hook savedHook = GUI_FrameStartHook;
    GUI_Input.Processor = &processor;
    FrameStats_Begin(true);
    // Frame starts: menu x3, map x3 (each map frame busy for 20 ms), menu x2.
    const struct {
        TGUI_Window* Window;
        double BusyMs;
    } starts[] = {{&menu, 0}, {&menu, 0}, {&menu, 0}, {&map, 20}, {&map, 20}, {&map, 20}, {&menu, 0}, {&menu, 0}};
    for (const auto& start : starts) {
        processor.ActiveWindow = start.Window;
        GUI_FrameStartHook();
        BurnCpuMs(start.BusyMs);
    }
    testing::internal::CaptureStdout();
    FrameStats_End();
    const std::string out = testing::internal::GetCapturedStdout();
    GUI_Input.Processor = savedProcessor;
    EXPECT_EQ(GUI_FrameStartHook, savedHook) << "the hook is handed back";

    struct TSeen {
        std::string Window;
        long long Frames = 0;
        double CpuMs = 0;
    };
    std::vector<TSeen> seen;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        char window[64] = {};
        TSeen visit;
        if (std::sscanf(line.c_str(), "frame-cpu %63s frames %lld cpu-ms-per-frame %lf", window, &visit.Frames,
                        &visit.CpuMs) == 3) {
            visit.Window = window;
            seen.push_back(visit);
        }
    }
    ASSERT_EQ(seen.size(), 3u) << out;
    EXPECT_EQ(seen[0].Window, "Menu_Window");
    EXPECT_EQ(seen[0].Frames, 3);
    EXPECT_EQ(seen[1].Window, "Map_Window");
    EXPECT_EQ(seen[1].Frames, 3);
    // Processor time can only be more than the work done, never less.
    EXPECT_GE(seen[1].CpuMs, 19.5) << out;
    EXPECT_EQ(seen[2].Window, "Menu_Window");
    EXPECT_EQ(seen[2].Frames, 1) << "the last frame never ended";
    EXPECT_LT(seen[0].CpuMs, seen[1].CpuMs) << out;
}

// The way to a window's first picture starts with the last frame of the
// window before it (the one that asked for it): the frames started since,
// the pictures the other window still showed, and the processor time. A
// visit that shows no picture has no line.
TEST(FrameStats, FirstPictureOfAVisitThroughTheHooks)
{
    struct TCase {
        const char* Name;
        bool AskingFramePresents; // the window that asked draws once more
        const char* Line;
    };
    const TCase cases[] = {
        {"the next picture is the new window's", false, "frame-first-present Loading_Window visit 1 frames 1 presents-before 0"},
        {"the old window shows itself once more", true, "frame-first-present Loading_Window visit 1 frames 1 presents-before 1"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TGUI_Processor processor("FrameStatsTest");
        TGUI_Window hero(nullptr, "Hero_Window"), loading(nullptr, "Loading_Window"), silent(nullptr, "Silent_Window");
        TGUI_Processor* const savedProcessor = GUI_Input.Processor;
        const TScreenPresent savedPresent = ScreenPresent;
        GUI_Input.Processor = &processor;
        FrameStats_Begin(true);
        // Two frames of the hero window, each shown; the second asks for the
        // loading window; its first frame shows it after 20 ms of work; then
        // a window that shows nothing.
        processor.ActiveWindow = &hero;
        GUI_FrameStartHook();
        BeforeScreenPresent();
        GUI_FrameStartHook();
        if (c.AskingFramePresents)
            BeforeScreenPresent();
        processor.ActiveWindow = &loading;
        GUI_FrameStartHook();
        BurnCpuMs(20);
        BeforeScreenPresent();
        processor.ActiveWindow = &silent;
        GUI_FrameStartHook();
        testing::internal::CaptureStdout();
        FrameStats_End();
        const std::string out = testing::internal::GetCapturedStdout();
        GUI_Input.Processor = savedProcessor;
        EXPECT_EQ(ScreenPresent.BeforePresent, savedPresent.BeforePresent) << "the present step is handed back";
        std::vector<std::string> lines;
        std::istringstream text(out);
        for (std::string line; std::getline(text, line);)
            if (line.rfind("frame-first-present ", 0) == 0)
                lines.push_back(line);
        ASSERT_EQ(lines.size(), 2u) << out;
        EXPECT_EQ(lines[0].rfind("frame-first-present Hero_Window visit 1 frames 0 presents-before 0", 0), 0u) << out;
        EXPECT_EQ(lines[1].rfind(c.Line, 0), 0u) << out;
        double ms = 0;
        ASSERT_EQ(std::sscanf(lines[1].c_str() + lines[1].find("cpu-ms"), "cpu-ms %lf", &ms), 1) << out;
        EXPECT_GE(ms, 19.5) << out;
    }
}

} // namespace
