// zorBitmap: screenshots of the X display. Normal context (the handler
// thread): the X connection is opened for the one capture and closed again.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <SDL_syswm.h>

#include <algorithm>
#include <atomic>

#include "crashreport/core/exception/zorExcept_Slots.h"
#include "crashreport/diagnostics/screenshot/zorBitmap.h"

namespace {

// It is atomic because the window may be set on one thread and read by the thread that makes the
// capture. The value 0 makes CaptureScreen ask for the game's main window instead.
std::atomic<unsigned long> CaptureWindow{0};

// Right and Bottom lie just outside the rectangle, so the width is Right - Left. Rectangles that
// don't meet intersect to one with Right <= Left or Bottom <= Top, which Empty reports.
struct TRectI {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool Empty() const { return Right <= Left || Bottom <= Top; }
    TRectI Intersect(const TRectI& o) const
    {
        return {std::max(Left, o.Left), std::max(Top, o.Top), std::min(Right, o.Right), std::min(Bottom, o.Bottom)};
    }
};

// Xlib's default handler ends the process on a protocol error, and another program's window can
// vanish between two requests. With this handler the failed request just returns its failure
// value, which the callers test.
int ErrorIgnored(Display*, XErrorEvent*)
{
    return 0;
}

class TDisplay {
public:
    TDisplay() : Dpy(XOpenDisplay(nullptr)) {}
    ~TDisplay()
    {
        if (Dpy)
            XCloseDisplay(Dpy);
    }
    Display* Dpy;
};

// The root's child that holds the window (the window manager's frame when
// there is one), or 0.
Window TopLevelOf(Display* dpy, Window root, Window window)
{
    // Each step climbs one parent. The limit of 64 ends the climb should the tree change under it,
    // and asking for the root itself ends with parent 0 and the answer 0.
    for (int depth = 0; depth < 64 && window != 0; ++depth) {
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(dpy, window, &rootReturn, &parent, &children, &count))
            return 0;
        // Only the parent matters here, but Xlib allocates the child list on each query and the
        // caller has to free it.
        if (children)
            XFree(children);
        if (parent == root)
            return window;
        window = parent;
    }
    return 0;
}

bool ViewableRect(Display* dpy, Window root, Window window, TRectI& rect)
{
    XWindowAttributes a;
    // IsViewable also requires every ancestor to be mapped, so a window inside a minimised frame
    // is refused.
    if (!XGetWindowAttributes(dpy, window, &a) || a.map_state != IsViewable)
        return false;
    int x = 0, y = 0;
    Window child;
    if (!XTranslateCoordinates(dpy, window, root, 0, 0, &x, &y, &child))
        return false;
    // The translated point is the corner inside the border, so the border is added on every side.
    // With x = 100, a width of 300 and a border of 2, the rectangle runs from 98 to 402.
    rect = {x - a.border_width, y - a.border_width, x + a.width + a.border_width, y + a.height + a.border_width};
    return true;
}

// Copies the part of the root window into the bitmap at the offset, only
// where the mask (when given) allows.
bool CopyArea(Display* dpy, Window root, const TRectI& area, TINVBitmap& bitmap, const std::vector<uint8_t>* mask)
{
    // The X server refuses an area reaching outside the screen, so callers pass one already
    // clipped to it.
    XImage* image = XGetImage(dpy, root, area.Left, area.Top, static_cast<unsigned>(area.Right - area.Left),
                              static_cast<unsigned>(area.Bottom - area.Top), AllPlanes, ZPixmap);
    if (!image)
        return false;
    const int width = area.Right - area.Left, height = area.Bottom - area.Top;
    const unsigned long rm = image->red_mask, gm = image->green_mask, bm = image->blue_mask;
    // Counts the zero bits below a channel's mask, for example 11 for 0xF800. An empty mask gives
    // 0.
    auto shiftOf = [](unsigned long m) {
        int s = 0;
        while (m && !(m & 1)) {
            m >>= 1;
            ++s;
        }
        return s;
    };
    const int rs = shiftOf(rm), gs = shiftOf(gm), bs = shiftOf(bm);
    // Stretches a channel of any width to 0..255: 16 of a 5-bit channel becomes 16 * 255 / 31 =
    // 131. A missing channel gives 0 rather than a division by zero.
    auto scale = [](unsigned long v, unsigned long m) { return m == 0 ? 0u : static_cast<uint32_t>(v * 255 / m); };
    // In this layout the image's bytes already stand in the bitmap's blue, green, red order and
    // can be copied. Any other depth, mask or byte order goes through XGetPixel.
    const bool fast =
        image->bits_per_pixel == 32 && rm == 0xFF0000 && gm == 0xFF00 && bm == 0xFF && image->byte_order == LSBFirst;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bitmap.Row(y);
        for (int x = 0; x < width; ++x) {
            // The mask counts from the area's top left, not the screen's. A skipped pixel keeps
            // what the bitmap was filled with.
            if (mask && !(*mask)[static_cast<size_t>(y) * width + x])
                continue;
            uint8_t* p = row + static_cast<size_t>(x) * 4;
            if (fast) {
                // Rows are stepped by bytes_per_line because X may pad them beyond width * 4.
                const uint8_t* s = reinterpret_cast<const uint8_t*>(image->data) +
                                   static_cast<size_t>(y) * image->bytes_per_line + static_cast<size_t>(x) * 4;
                p[0] = s[0];
                p[1] = s[1];
                p[2] = s[2];
            } else {
                const unsigned long v = XGetPixel(image, x, y);
                p[2] = static_cast<uint8_t>(scale((v & rm) >> rs, rm >> rs));
                p[1] = static_cast<uint8_t>(scale((v & gm) >> gs, gm >> gs));
                p[0] = static_cast<uint8_t>(scale((v & bm) >> bs, bm >> bs));
            }
            p[3] = 0;
        }
    }
    XDestroyImage(image);
    return true;
}

// Blends the cursor (premultiplied ARGB) over the bitmap whose top left is
// at the origin.
void DrawCursor(Display* dpy, int originX, int originY, TINVBitmap& bitmap)
{
    int event = 0, error = 0;
    if (!XFixesQueryExtension(dpy, &event, &error))
        return;
    XFixesCursorImage* cursor = XFixesGetCursorImage(dpy);
    if (!cursor)
        return;
    // The reported position is that of the hotspot, in screen coordinates. With the pointer at
    // 500, a hotspot of 4 and an origin of 300, the picture starts at bitmap column 196.
    const int left = cursor->x - cursor->xhot - originX, top = cursor->y - cursor->yhot - originY;
    for (int cy = 0; cy < cursor->height; ++cy) {
        for (int cx = 0; cx < cursor->width; ++cx) {
            const int x = left + cx, y = top + cy;
            if (x < 0 || y < 0 || x >= bitmap.PixelWidth() || y >= bitmap.PixelHeight())
                continue;
            // XFixes delivers each pixel in an unsigned long, which may be 64 bits wide; the ARGB
            // value is in the low 32.
            const auto argb = static_cast<uint32_t>(cursor->pixels[static_cast<size_t>(cy) * cursor->width + cx]);
            const uint32_t alpha = argb >> 24;
            if (alpha == 0)
                continue;
            const uint32_t under = bitmap.PixelAt(x, y);
            uint32_t out = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                const uint32_t s = (argb >> shift) & 0xFF, d = (under >> shift) & 0xFF;
                // The cursor's colour already contains its alpha, so only the background is
                // weighted. With alpha 128, cursor 100 and background 200 the result is 100 + 200
                // * 127 / 255 = 199. The cap keeps a sum from spilling into the next channel.
                out |= std::min<uint32_t>(255, s + d * (255 - alpha) / 255) << shift;
            }
            bitmap.SetPixel(x, y, out);
        }
    }
    XFree(cursor);
}

} // namespace

void SetScreenCaptureWindow(unsigned long window)
{
    CaptureWindow = window;
}

namespace {

// The X id of an SDL window; 0 for none and for windows of other drivers.
unsigned long X11WindowOf(SDL_Window* window)
{
    SDL_SysWMinfo info;
    // SDL reads this version to learn which layout of the structure the caller was built with, so
    // it must be set before the query.
    SDL_VERSION(&info.version);
    const bool x11 = window && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11;
    return x11 ? static_cast<unsigned long>(info.info.x11.window) : 0;
}

} // namespace

void SetScreenCaptureSdlWindow(SDL_Window* window)
{
    SetScreenCaptureWindow(X11WindowOf(window));
}

std::shared_ptr<INVBitmap> CaptureScreen(bool appOnly)
{
    TDisplay display;
    Display* dpy = display.Dpy;
    if (!dpy)
        return nullptr;
    // The handler belongs to the whole process, not to this connection, so the guard below puts
    // the former one back on every way out.
    XErrorHandler previous = XSetErrorHandler(ErrorIgnored);
    struct TRestore {
        XErrorHandler Handler;
        ~TRestore() { XSetErrorHandler(Handler); }
    } restore{previous};

    const Window root = DefaultRootWindow(dpy);
    const TRectI screen{0, 0, DisplayWidth(dpy, DefaultScreen(dpy)), DisplayHeight(dpy, DefaultScreen(dpy))};
    if (screen.Empty())
        return nullptr;

    TRectI area = screen;
    std::vector<uint8_t> mask;
    if (appOnly) {
        Window own = CaptureWindow.load();
        if (own == 0)
            own = X11WindowOf(GameMainSdlWindow());
        TRectI ownRect;
        if (own == 0 || !ViewableRect(dpy, root, own, ownRect))
            return nullptr;
        area = ownRect.Intersect(screen);
        if (area.Empty())
            return nullptr;
        // Stacking order is only known among the root's children, so the comparison needs the
        // ancestor of our window at that level.
        const Window top = TopLevelOf(dpy, root, own);
        const int w = area.Right - area.Left, h = area.Bottom - area.Top;
        // One byte per pixel of the area, 1 for visible. When the stacking order can't be read,
        // everything stays 1 and nothing counts as covered.
        mask.assign(static_cast<size_t>(w) * h, 1);
        // Windows later in the root's child list lie above ours.
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (top != 0 && XQueryTree(dpy, root, &rootReturn, &parent, &children, &count)) {
            bool above = false;
            for (unsigned i = 0; i < count; ++i) {
                if (children[i] == top) {
                    above = true;
                    continue;
                }
                TRectI other;
                if (!above || !ViewableRect(dpy, root, children[i], other))
                    continue;
                const TRectI cut = other.Intersect(area);
                // Clears the covered stretch of each row. With the area at 100, 50 and 200 wide, a
                // window starting at x = 150 clears row 52 from index 2 * 200 + 50 = 450.
                for (int y = cut.Top; y < cut.Bottom; ++y)
                    std::fill_n(mask.begin() + (static_cast<size_t>(y - area.Top) * w + (cut.Left - area.Left)),
                                std::max(0, cut.Right - cut.Left), uint8_t{0});
            }
            if (children)
                XFree(children);
        }
        // A window covered completely gives no picture rather than a white one.
        if (std::find(mask.begin(), mask.end(), uint8_t{1}) == mask.end())
            return nullptr;
    }

    auto bitmap = std::make_shared<TINVBitmap>(area.Right - area.Left, area.Bottom - area.Top);
    if (appOnly)
        bitmap->Fill(255); // hidden parts stay white
    if (!CopyArea(dpy, root, area, *bitmap, appOnly ? &mask : nullptr))
        return nullptr;
    // Drawn after the copy, which would overwrite it, and without the mask, so the cursor also
    // shows over white parts.
    DrawCursor(dpy, area.Left, area.Top, *bitmap);
    return bitmap;
}

void LinkScreenCapture()
{
    ZorSlots().CaptureScreenImage = [](bool appOnly) { return CaptureScreen(appOnly); };
}
