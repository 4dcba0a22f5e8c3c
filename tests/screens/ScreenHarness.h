// The screen harness: a screen opened as the game opens it, on a small world
// built in code, driven by scripted input that enters through the window
// layer as the player's does, and looked at through the model, the controls,
// the main hint and the frame's pixels.
//
// Each test draws on the test program's Xvfb of its fixture's screen, one
// kept per size (by default 1600 x 1200, the size the window layouts are
// written for, where the interface's virtual size equals the screen's; a
// fixture whose tests check rules, flow or state rather than layout draws on
// a smaller screen, where the interface is drawn at a larger virtual size
// and scaled down), in a real window of its own with the renderer's device
// on Mesa, SDL's dummy audio with music on, and a copy of the sample
// installation that the test may add description files to. The clock is the platform's time
// source, set by the script; every frame moves it on by at least 1 ms.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/os/OS.h"
#include "tests/support/GameProcess.h"
#include "tests/support/PlayScreen.h"
#include "tests/support/Xvfb.h"

class TGUI_Window;
class TGUI_GraphicWindow;
class TGUI_Object;
struct TWindowObject;

// The sizes a layout test draws at: the two the layouts are written for.
// Under the sanitizers only the narrower one: a layout is the same code at
// either size with other numbers, the 1600 x 1200 screen's way through the
// interface (its virtual size the screen's) is every other harness test's
// at that size, and a frame there costs half as much again; the positions
// at 1600 x 1200 are the normal build's to check.
inline auto LayoutSizes()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return ::testing::Values(NarrowScreen);
#else
    return ::testing::Values(LayoutScreen, NarrowScreen);
#endif
}

// A layout test's cases: the layout sizes in both languages, each named by
// its language and width ("rus_1280").
using TLayoutCase = std::tuple<TPlayScreen, const char*>;
inline auto LayoutCasesInBothLanguages()
{
    return ::testing::Combine(LayoutSizes(), ::testing::Values("eng", "rus"));
}
inline std::string LayoutCaseName(const ::testing::TestParamInfo<TLayoutCase>& info)
{
    return std::string(std::get<1>(info.param)) + "_" + std::to_string(std::get<0>(info.param).Width);
}

class TScreenHarness : public ::testing::Test {
protected:
    // A fixture of rules, flow or state passes a smaller screen: a frame of
    // the software rasteriser costs about its pixels.
    explicit TScreenHarness(const TPlayScreen& screen = LayoutScreen)
        : TestScreen(screen), Width(screen.Width), Height(screen.Height)
    {
    }

    // The screen the test draws at, and its size in pixels. Script and probe
    // positions are the screen's pixels; a place of the interface (a
    // control's X and Y) maps to them through TestScreen.X and TestScreen.Y.
    const TPlayScreen TestScreen;
    const int32_t Width;
    const int32_t Height;

    void SetUp() override;
    void TearDown() override;

    // The language the game runs in ("eng", "rus"): set before Start, as the
    // game sets it from its options before it makes any screen, so that the
    // screens' captions come from Texts.ini in that language. A test that
    // changes it later makes its screen again, as a game started in the
    // other language would have made it.
    std::string Language = "eng";

    // Files of the test's own in the installation copy (a description file
    // from tests/fixtures, "/"-separated relative paths).
    void InstallFixture(const std::string& fixture, const std::string& relative);
    // The start-up steps the screens need, the world, the driver window.
    // Call after InstallFixture; false (with a failure) when it cannot run.
    bool Start();

    // The driver window posts the screen's open request inside the next
    // frame step, as a handler or a click does in the game.
    void OpenScreen(TGUI_Window* window, bool* hotkeyHeld = nullptr);
    // The same for the close request, as a screen that replaces it posts it.
    void CloseScreen(TGUI_Window* window);

    // The script.
    void Move(int32_t x, int32_t y);
    void Press(bool right = false);
    void Release(bool right = false);
    void Wheel(int32_t notches);
    void KeyDown(int32_t virtualKey);
    void KeyUp(int32_t virtualKey);
    // A key pressed for a frame and let go.
    void TapKey(int32_t virtualKey);
    // A character typed on the keyboard: its key and its text, with the
    // frames a typing hand leaves.
    void Type(int32_t virtualKey, const char* text);
    void WaitFrames(int32_t frames);
    // A left click at a point, or in the middle of an object or of a
    // window's named control (a failure when it has none; the object's place
    // is the interface's, mapped to the screen), with the frames
    // a player's hand leaves between moving, pressing and letting go.
    void ClickAt(int32_t x, int32_t y);
    // The pointer to a point of the interface's virtual space, or over the
    // middle of an object moved by (dx, dy) of the interface (a drag's first
    // step).
    void MoveToInterface(double x, double y);
    void MoveOver(const TGUI_Object& object, int32_t dx = 0, int32_t dy = 0);
    // The screen point over the middle of an object, moved by (dx, dy) of
    // the interface.
    TPoint PointOver(const TGUI_Object& object, int32_t dx = 0, int32_t dy = 0) const;
    void ClickObject(const TGUI_Object* object);
    void ClickControl(TGUI_GraphicWindow& window, const std::string& name);
    void Advance(int32_t milliseconds);

    // Probes.
    TGUI_Object* Control(TGUI_GraphicWindow& window, const std::string& name);
    bool IsOpen(const TGUI_Window* window) const;
    // The last frame's pixels (0xRRGGBB), as it was shown; 0 outside.
    uint32_t Pixel(int32_t x, int32_t y) const;
    // Pixels of [left, right) x [top, bottom) that satisfy the test.
    int32_t Count(int32_t left, int32_t top, int32_t right, int32_t bottom, bool (*test)(uint32_t)) const;
    // The same over a rectangle of the interface's virtual space: the pixels
    // of the screen it covers (compare with TestScreen.InterfaceCount).
    int32_t CountInterface(int32_t left, int32_t top, int32_t right, int32_t bottom, bool (*test)(uint32_t)) const;
    // shots/screens/<name>.png in the build folder, from the last frame.
    void Shot(const std::string& name);

    // The last frame shown (0xXXRRGGBB, top row first). It is read back
    // from the device only when a probe or a screenshot asks for it, once
    // per frame shown: reading every frame cost the drawn tests much of
    // their time. Between frames nothing draws into the back buffer, which
    // keeps the last frame after it is shown.
    static const std::vector<uint32_t>& LastFrame();

    bool Started = false;

    // The map's picture a flat colour (0xAARRGGBB; its passes clear to it
    // and the harness's world has nothing in view): a window over the map
    // shows that colour through the blur wherever its own pictures leave the
    // screen free.
    static void PaintMapColour(uint32_t colour);
    // Within 12 of each channel of the colour the map was last painted.
    static bool NearPaintedMap(uint32_t rgb);
    // Pixels of the painted map's colour at the screen's left edge, beside a
    // window's frame: a band 20 wide and 100 high of the interface in the
    // middle of the screen's height (compare with TestScreen.InterfaceCount).
    int32_t PaintedMapAtLeftEdge() const;

private:
    static void FrameShown();
    static inline std::vector<uint32_t> Frame;
    static inline int32_t FrameWidth = 0;
    static inline int32_t FrameHeight = 0;
    // Frames shown since the start, and the one Frame holds.
    static inline uint64_t FramesShown = 0;
    static inline uint64_t FrameRead = 0;

    bool StartSteps();
    void Step();
    void Pump();

    // The display of the program's shared server of this screen size.
    std::string ServerName;
    std::unique_ptr<TGameInstallation> Installation;
    TGUI_Window* Driver = nullptr;
    std::string SavedEnvironment[4];
    bool HadEnvironment[4] = {};
};

// Closes the story event's window as the tests leave it: out of the open
// windows, its screen freed and the window deleted (nothing when none).
void DestroyEventWindow();
// The same for the options window.
void DestroyOptionsWindow();
// The map window and the save/load window likewise (nothing when none): out
// of the open windows, the map's handler told of its end or the save window's
// screen freed, the window deleted and both of its pointers cleared.
void DestroyMapWindow();
// The harness's map scene has no pipeline to carry the map window's list: the
// window is drawn through the interface scene instead, by the map's render
// stand-in.
void DrawMapThroughInterface();
void DestroySaveLoadWindow();
