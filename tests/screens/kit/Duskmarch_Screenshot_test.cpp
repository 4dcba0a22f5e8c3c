// The F11 screenshot inside the harness: a window-sized 24-bit picture in the
// program folder named after the local time, and a folder it cannot be
// written to costs one line on stderr and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "model/Support.h"
#include "platform/os/OS.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "screens/kit/Duskmarch_Base.h"
#include "tests/screens/ScreenHarness.h"
#include "tests/support/TestSupport.h"

namespace {

// Opens a small demo screen in the harness, presses F11 under a fixed clock and compares the
// written TGA file with the frame on the screen, then repeats the key press with a folder that
// does not exist. The window and its background are globals because the screen handler is a plain
// function with no access to the fixture. The window must be stored here before the screen is
// opened, since the handler dereferences it.
TGUI_GraphicWindow* ShotScreen = nullptr;
int32_t ShotBackground = 0;

void ShotScreenHandler(int32_t state, TGUI_Window* window)
{
    if (state == GUI_STATE_OPEN)
        ShotBackground = LoadRandomBackground(*ShotScreen, ShotBackground);
    else if (state == GUI_STATE_ACTIVE)
        RunScreenActiveFrame(*window, nullptr, nullptr);
}

TOSLocalTime FixedTime()
{
    // In the file name these become 2024-03-07-1405090042: two digits each for month to second,
    // and the final 42 padded to four.
    return {2024, 3, 7, 14, 5, 9, 42};
}

class ScreenshotTest : public TScreenHarness {
protected:
    void TearDown() override
    {
        OS_SetLocalTimeSource(nullptr);
        if (ShotScreen != nullptr) {
            // The window leaves the open list before it is deleted, or the list would keep a
            // dangling pointer into the base tear-down.
            GUI_OpenWindows.erase(std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), ShotScreen),
                                  GUI_OpenWindows.end());
            delete ShotScreen;
            ShotScreen = nullptr;
        }
        ShotBackground = 0;
        TScreenHarness::TearDown();
    }
    void PressF11()
    {
        // A frame runs after the press and another after the release, so the second call in the
        // test counts as a new key press.
        KeyDown(122);
        WaitFrames(1);
        KeyUp(122);
        WaitFrames(1);
    }
};

TEST_F(ScreenshotTest, F11WritesTheFrameOrOneLine)
{
    InstallFixture("screens/KitDemo.ini", "Interface/KitDemo.ini");
    ASSERT_TRUE(Start());
    ShotScreen = CreateScreenWindow("KitDemo", ShotScreenHandler);
    OpenScreen(ShotScreen);
    OS_SetLocalTimeSource(FixedTime);
    PressF11();
    std::string file = GameFolder + "Duskmarch_ScreenShot_2024-03-07-1405090042.tga";
    std::replace(file.begin(), file.end(), '\\', '/');
    const std::string bytes = ReadWholeFile(file);
    // An 18-byte header and three bytes a pixel, nothing more. This is an assertion because the
    // reads below index into the bytes.
    ASSERT_EQ(bytes.size(), 18u + static_cast<size_t>(Width) * Height * 3) << file;
    EXPECT_EQ(bytes[2], 2);
    // Sizes are stored low byte first. The casts stop a byte above 127 from being sign-extended
    // and spoiling the sum.
    EXPECT_EQ(static_cast<uint8_t>(bytes[12]) | static_cast<uint8_t>(bytes[13]) << 8, Width);
    EXPECT_EQ(static_cast<uint8_t>(bytes[14]) | static_cast<uint8_t>(bytes[15]) << 8, Height);
    EXPECT_EQ(bytes[16], 24);
    // The frame that was shown: the picture's pixels are the frame's (read
    // before it was presented), top row first.
    int32_t same = 0, probes = 0;
    for (int32_t y = 50; y < Height; y += 150)
        for (int32_t x = 70; x < Width; x += 170) {
            const size_t at = 18 + (static_cast<size_t>(y) * Width + static_cast<size_t>(x)) * 3;
            // TGA stores blue, green, red, so this builds the 0xRRGGBB value that Pixel returns.
            const uint32_t rgb = static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
                                 static_cast<uint8_t>(bytes[at + 2]) << 16;
            same += rgb == Pixel(x, y) ? 1 : 0;
            probes++;
        }
    EXPECT_EQ(same, probes);
    // An all-black picture would match an all-black frame, so a quarter of the upper half must
    // also be lit.
    EXPECT_GT(Count(0, 0, Width, Height / 2, [](uint32_t c) { return c != 0; }), Width * Height / 8)
        << "the landscape fills the frame";

    const std::string saved = GameFolder;
    GameFolder = saved + "missing\\";
    testing::internal::CaptureStderr();
    PressF11();
    const std::string err = testing::internal::GetCapturedStderr();
    // Put back before the checks, so the frames that follow run with the real folder.
    GameFolder = saved;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("Screenshot: cannot write"), std::string::npos) << err;
    WaitFrames(2); // the game goes on
}

} // namespace
