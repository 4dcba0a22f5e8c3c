// Frame pacing for a device that asked to wait for the display: a driver
// that does not enforce the swap interval (a software rasteriser, a virtual
// display, a driver setting that overrides it) returns from the swap at
// once, and a menu that changes nothing would otherwise redraw as fast as
// the processor allows. The arithmetic is kept apart from the clock so that
// it can be checked without waiting.
#pragma once

#include <cstdint>

#include "platform/d3d9/D3D9.h"

// Whether a presentation interval waits for the display (DEFAULT and ONE;
// IMMEDIATE never waits).
inline bool D3D9_IntervalWaits(UINT interval)
{
    return interval == D3DPRESENT_INTERVAL_DEFAULT || interval == D3DPRESENT_INTERVAL_ONE;
}

// One refresh period in nanoseconds; 60 Hz when the rate is not known. A
// virtual display may report a rate of 0 or 1: a rate below 20 Hz is not
// believed, as pacing to it would make the program crawl.
inline int64_t D3D9_RefreshPeriodNs(UINT refreshRate)
{
    const UINT rate = refreshRate >= 20 ? refreshRate : 60;
    return 1000000000LL / static_cast<int64_t>(rate);
}

struct TD3D9FramePace {
    bool Started = false;
    int64_t LastNs = 0; // when the previous present counts as shown
};

// The time to wait after a swap that returned at nowNs. A frame that came
// sooner than one period after the previous one waits for the rest of it,
// and then counts as shown at the end of that period, so that a sleep that
// overshoots a little is not added to the next frame's period. A frame that
// came later waits nothing and starts a new count from now: the pacing never
// hurries later frames to catch up with a slow one. A clock that went back
// (which a monotonic clock does not) also restarts the count.
inline int64_t D3D9_PaceFrame(TD3D9FramePace& pace, int64_t nowNs, int64_t periodNs)
{
    if (!pace.Started || periodNs <= 0 || nowNs < pace.LastNs) {
        pace.Started = true;
        pace.LastNs = nowNs;
        return 0;
    }
    const int64_t due = pace.LastNs + periodNs;
    if (nowNs >= due) {
        pace.LastNs = nowNs;
        return 0;
    }
    pace.LastNs = due;
    return due - nowNs;
}
