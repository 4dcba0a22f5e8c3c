// The map render worker with a stand-in render: the two events hand each
// frame over (what the main thread prepared is seen by the worker, what the
// worker drew is there after the done event), MapState.PickState goes from Picking to Drawn
// only in the worker's frame, MapWorkerBusy covers the world frame, the
// thread carries its name for the crash reporter, and it ends with a clean
// join. The suite runs under ThreadSanitizer.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "scenes/map/Landscape_Placement.h"
#include "screens/front/Duskmarch_Replay.h"
#include "screens/map/Duskmarch_MapState.h"
#include "screens/map/Duskmarch_Map_Private.h"

namespace {

// Written by the main thread before each start, read by the render.
int32_t StandInScene = 0;
// Written by the render only, read by the main thread after the done event.
struct TStandInFrame {
    int32_t Scene = -1;
    bool Picking = false;
    uint8_t Busy = 0;
    pid_t Thread = 0;
};
std::vector<TStandInFrame> StandInFrames;

void StandInRender(bool picking)
{
    StandInFrames.push_back({StandInScene, picking, MapWorkerBusy.load(), static_cast<pid_t>(syscall(SYS_gettid))});
}

class MapRenderThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StandInFrames.clear();
        StandInScene = 0;
        MapRenderHooks.DrawScene = StandInRender;
        MapState.PickState = TPickState::Valid;
    }
    void TearDown() override
    {
        StopMapRenderThread();
        MapRenderHooks.DrawScene = DrawMapSceneIfBuilt;
        MapWorkerBusy = 0;
        MapState.PickState = TPickState::Picking;
    }
};

TEST_F(MapRenderThreadTest, FiveHundredFramesHandOverSceneAndPicks)
{
    StartMapRenderThread();
    ASSERT_TRUE(MapRenderThreadRunning());
    const int64_t before = MapRenderWorkerFrames();
    const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
    int32_t world = 0;
    for (int32_t frame = 0; frame < 500; ++frame) {
        const bool picking = frame % 7 == 0;
        if (picking)
            MapState.PickState = TPickState::Picking;
        StandInScene = frame;
        StartMapFrameRender();
        // The world frame runs meanwhile, with the scene changes deferred.
        EXPECT_EQ(MapWorkerBusy.load(), 1);
        world += frame;
        FinishMapFrameRender();
        EXPECT_EQ(MapWorkerBusy.load(), 0);
        ASSERT_EQ(StandInFrames.size(), static_cast<size_t>(frame + 1));
        const TStandInFrame& drawn = StandInFrames.back();
        EXPECT_EQ(drawn.Scene, frame);
        EXPECT_EQ(drawn.Picking, picking) << frame;
        EXPECT_EQ(drawn.Busy, 1);
        EXPECT_NE(drawn.Thread, self);
        // The pick copies are taken at the next frame's start.
        EXPECT_EQ(MapState.PickState.load(), picking ? TPickState::Drawn : TPickState::Valid) << frame;
        if (MapState.PickState == TPickState::Drawn)
            MapState.PickState = TPickState::Valid;
    }
    EXPECT_EQ(world, 499 * 500 / 2);
    EXPECT_EQ(MapRenderWorkerFrames() - before, 500);

    // The crash reporter lists the worker by its system name.
    std::ifstream comm("/proc/self/task/" + std::to_string(StandInFrames.back().Thread) + "/comm");
    std::string name;
    std::getline(comm, name);
    EXPECT_EQ(name, "MapRenderThread");

    // Joined; the frames then render on the main thread.
    StopMapRenderThread();
    EXPECT_FALSE(MapRenderThreadRunning());
    MapState.PickState = TPickState::Picking;
    StartMapFrameRender();
    FinishMapFrameRender();
    ASSERT_EQ(StandInFrames.size(), 501u);
    EXPECT_EQ(StandInFrames.back().Thread, self);
    EXPECT_TRUE(StandInFrames.back().Picking);
    EXPECT_EQ(MapState.PickState.load(), TPickState::Drawn);
    EXPECT_EQ(MapRenderWorkerFrames() - before, 500);
}

TEST_F(MapRenderThreadTest, StopsCleanlyAtAnyPoint)
{
    // Before any frame, twice, and started again after a stop.
    StartMapRenderThread();
    StartMapRenderThread(); // once only
    StopMapRenderThread();
    StopMapRenderThread();
    EXPECT_FALSE(MapRenderThreadRunning());
    StartMapRenderThread();
    StandInScene = 7;
    StartMapFrameRender();
    FinishMapFrameRender();
    ASSERT_EQ(StandInFrames.size(), 1u);
    EXPECT_EQ(StandInFrames[0].Scene, 7);
    StopMapRenderThread();
    EXPECT_EQ(StandInFrames.size(), 1u) << "the stop draws no frame";
}

// The program's choice: the worker unless a test-mode run draws inline, and
// --map-render names either.
TEST(MapRenderOption, WorkerUnlessATestModeRun)
{
    struct TCase {
        std::vector<std::string> Parameters;
        bool Parsed;
        bool Worker;
    };
    const TCase cases[] = {
        {{}, true, true},
        {{"--script", "a.dmrp"}, true, false},
        {{"--frame-ms", "50"}, true, false},
        {{"--map-render", "inline"}, true, false},
        {{"--map-render=worker", "--script", "a.dmrp"}, true, true},
        {{"--demo", "--map-render", "worker"}, true, true},
        {{"--map-render", "thread"}, false, false},
        {{"--map-render"}, false, false},
        {{"--map-render", "inline", "--map-render", "worker"}, false, false},
    };
    for (const TCase& c : cases) {
        std::string what;
        for (const std::string& p : c.Parameters)
            what += p + " ";
        TRunOptions options;
        std::string error;
        EXPECT_EQ(ParseRunOptions(c.Parameters, options, error), c.Parsed) << what;
        if (c.Parsed) {
            EXPECT_EQ(options.MapRenderWorker, c.Worker) << what;
        } else {
            EXPECT_FALSE(error.empty()) << what;
        }
    }
}

} // namespace
