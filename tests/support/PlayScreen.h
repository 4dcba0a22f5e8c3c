// The screen a play test draws at, and where the interface's places lie on
// it. The window layouts are written for 1600 x 1200; a smaller screen draws
// the interface at a larger virtual size (screens/front/Duskmarch_Startup.h)
// and scales it down, so a place a test knows from the 1600 x 1200 layout is
// found on a smaller screen through the virtual size: a centred window keeps
// its place relative to the middle, a corner's panel to its corner. The map's
// and the arena's views keep their vertical field of view whatever the
// screen's shape: a place of the view scales with the screen's height about
// the screen's middle (on a 4:3 screen that is the width's scale too).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "screens/front/Duskmarch_Startup.h"
#include "tests/support/PlayScripts.h"
#include "tests/support/PngProbe.h"

struct TPlayScreen {
    int32_t Width = 1600;
    int32_t Height = 1200;

    // The Xvfb screen of this size ("WxHx24").
    std::string Xvfb() const { return std::to_string(Width) + "x" + std::to_string(Height) + "x24"; }
    TVirtualSize Virtual() const { return ComputeVirtualSize(Width, Height); }
    // The screen point of a point of the interface's virtual space.
    int32_t X(double virtualX) const { return static_cast<int32_t>(virtualX / Virtual().ScaleX); }
    int32_t Y(double virtualY) const { return static_cast<int32_t>(virtualY / Virtual().ScaleY); }
    // A point of a window the interface centres, given where it lies on the
    // 1600 x 1200 screen.
    int32_t CentredX(int32_t x) const { return X(x - (1600 - Virtual().Width) / 2.0); }
    int32_t CentredY(int32_t y) const { return Y(y - (1200 - Virtual().Height) / 2.0); }
    // A point of a panel at the screen's top left, given where it lies on
    // the 1600 x 1200 screen (a panel at another side: RightX, BottomY).
    int32_t CornerX(int32_t x) const { return X(x); }
    int32_t CornerY(int32_t y) const { return Y(y); }
    // The width of a point of a panel at the screen's right.
    int32_t RightX(int32_t x) const { return X(x - (1600 - Virtual().Width)); }
    // The height of a point of a panel at the screen's bottom.
    int32_t BottomY(int32_t y) const { return Y(y - (1200 - Virtual().Height)); }
    // A count of pixels of the 1600 x 1200 screen, for an area of the
    // interface (Interface) or of the view (View) drawn on this screen.
    int32_t InterfaceCount(int32_t count) const
    {
        const TVirtualSize v = Virtual();
        return static_cast<int32_t>(count / (v.ScaleX * v.ScaleY));
    }
    int32_t ViewCount(int32_t count) const
    {
        return static_cast<int32_t>(static_cast<int64_t>(count) * Width * Height / (1600 * 1200));
    }
    // A point of the map's or the arena's view, given where it lies on the
    // 1600 x 1200 screen.
    int32_t ViewX(int32_t x) const { return static_cast<int32_t>(std::floor(Width / 2.0 + (x - 800) * ViewScale())); }
    int32_t ViewY(int32_t y) const { return static_cast<int32_t>(static_cast<int64_t>(y) * Height / 1200); }
    // A point of the arena, given where it lies on the 1600 x 1200 screen.
    // The battle's loading shifts the arena's projection right by 65/height
    // of its clip space and the battle keeps it: 65 * width / (2 * height)
    // of the screen's own pixels whatever its size, so on a smaller screen
    // the field lies further right than ViewX puts it.
    int32_t ArenaX(int32_t x) const
    {
        const double shift = 65.0 * Width / (2.0 * Height), layoutShift = 65.0 * 1600 / (2.0 * 1200);
        return static_cast<int32_t>(std::lround(Width / 2.0 + (x - 800 - layoutShift) * ViewScale() + shift));
    }
    // Screen pixels of the view per pixel of the 1600 x 1200 screen's.
    double ViewScale() const { return Height / 1200.0; }
};

// The size the window layouts are written for: tests of layout draw here.
inline constexpr TPlayScreen LayoutScreen{1600, 1200};
// The smallest screen whose clicks and probes the play tests of rules, flow,
// saves and the crash reporter need: the interface is drawn at its virtual
// size and scaled down, the map and the arena at the screen's own.
inline constexpr TPlayScreen SmallScreen{800, 600};
// The other size the window layouts are written for, of another shape (5:4):
// its virtual size is narrower than the layout's.
inline constexpr TPlayScreen NarrowScreen{1280, 1024};

// DUSKMARCH_SCRIPT_NEW_GAME_OF_THE_SAMPLE on the screen given: the sample's
// scroll clicked where it lies there.
inline std::string ScriptNewGameOfTheSample(const TPlayScreen& screen)
{
    return DUSKMARCH_SCRIPT_TO_THE_SCENARIO_WINDOW "move " + std::to_string(screen.CentredX(500)) + " " +
           std::to_string(screen.CentredY(500)) + "\n" DUSKMARCH_SCRIPT_OPEN_THE_POINTED_SCROLL;
}

// Where a point of the 1600 x 1200 screen lies on the screen a run draws at,
// for the part of the screen the point belongs to (Top: a panel centred
// across the screen's top).
struct TPlacer {
    const TPlayScreen& S;
    enum TPart : uint8_t { Centred, Top, TopLeft, TopRight, BottomLeft, View } Part;
    int32_t X(int32_t x) const
    {
        switch (Part) {
        case Centred:
        case Top:
            return S.CentredX(x);
        case TopLeft:
        case BottomLeft:
            return S.CornerX(x);
        case TopRight:
            return S.RightX(x);
        case View:
            return S.ViewX(x);
        }
        return x;
    }
    int32_t Y(int32_t y) const
    {
        switch (Part) {
        case Centred:
            return S.CentredY(y);
        case Top:
        case TopLeft:
        case TopRight:
            return S.CornerY(y);
        case BottomLeft:
            return S.BottomY(y);
        case View:
            return S.ViewY(y);
        }
        return y;
    }
    TPngPicture::TColour At(const TPngPicture& picture, int32_t x, int32_t y) const { return picture.At(X(x), Y(y)); }
    // The brightest pixel of the box given on the 1600 x 1200 screen.
    TPngPicture::TColour Brightest(const TPngPicture& picture, int32_t x0, int32_t y0, int32_t x1, int32_t y1) const
    {
        return picture.Brightest(X(x0), Y(y0), X(x1), Y(y1));
    }
};

// The points of a grid (every 4th pixel of the 1600 x 1200 screen) in the
// rectangle where two pictures differ clearly: the same grid, and so the same
// counts, on every screen size.
inline int32_t ChangedPoints(const TPlacer& at, const TPngPicture& a, const TPngPicture& b, int32_t x0, int32_t y0,
                             int32_t x1, int32_t y1)
{
    int32_t changed = 0;
    for (int32_t y = y0; y < y1; y += 4)
        for (int32_t x = x0; x < x1; x += 4)
            changed += std::abs(at.At(a, x, y).Sum() - at.At(b, x, y).Sum()) > 60 ? 1 : 0;
    return changed;
}
