// The per-screen frame statistics of --frame-stats from given frame times:
// the mean, the nearest-rank 95th percentile, and for the map's screen the
// render's mean per frame and its share of the frame time, as printed.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "app/FrameStats.h"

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

} // namespace
