// The harness keeps its video connection between the tests on one server:
// a second start on it begins as the first did, with no input left over from
// the last test and the same first frame.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "tests/screens/ScreenHarness.h"

namespace {

class HarnessRestartTest : public TScreenHarness {
protected:
    HarnessRestartTest() : TScreenHarness(SmallScreen) {}
};

TEST_F(HarnessRestartTest, ASecondStartOnTheKeptConnectionBeginsAsTheFirst)
{
    ASSERT_TRUE(Start());
    const std::vector<uint32_t> first = LastFrame();
    ASSERT_EQ(first.size(), static_cast<size_t>(Width) * Height);

    // Input the first run's window was sent and never read.
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = SDLK_ESCAPE;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    event = {};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = SDL_PRESSED;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    TearDown();
    Started = false;

    // The connection stays, and nothing of the first run is waiting on it.
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    SDL_PumpEvents();
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 0);

    SetUp();
    ASSERT_TRUE(Start());
    const std::vector<uint32_t>& second = LastFrame();
    ASSERT_EQ(second.size(), first.size());
    size_t differing = 0;
    for (size_t i = 0; i < first.size(); i++)
        differing += (first[i] & 0xFFFFFF) != (second[i] & 0xFFFFFF) ? 1 : 0;
    EXPECT_EQ(differing, 0u);
}

} // namespace
