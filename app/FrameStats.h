// The playing frame's speed: with --frame-stats the program times every
// frame step on the main thread (real time, also under the test mode's fixed
// clock) and, at its end, prints one stdout line per screen:
//   frame-stats <window> frames <n> mean <ms> p95 <ms>
// A frame counts for the window that was active when it started. The line of
// a screen whose frames drew the map (the map window) ends with the map
// render's share:
//   ... render-mean <ms> render-share <percent>%
// the mean per frame of the main thread's wait for the render worker at the
// frame's render step, or, when the map is drawn inline, of the render's own
// time, and that time's part of the whole frame time. One more line says
// which of the two it was.
// Then a line per visit of a window, with the renderer's live sprites,
// textures and meshes at the visit's first frame (a screen that leaks shows a
// growing count between two visits of another), and the process's peak
// resident memory:
//   frame-stats <window> visit <n> sprites <s> textures <t> meshes <m>
//   frame-stats peak-resident <MB> MB
// and the GL storage the Direct3D-like layer held when its sum was largest,
// by kind (D3D9_StorageFigures):
//   frame-stats gl-storage-peak <MB> MB textures <MB> targets <MB> depth <MB> buffers <MB>
// and a line per visit with the process's processor time (all its threads,
// the rasteriser's too) per frame of the visit, which a loaded machine does
// not inflate the way it inflates the frame's real time:
//   frame-cpu <window> frames <n> cpu-ms-per-frame <ms>
// and the processor time of each visit's first frame alone (a loading
// window's load, the first frame of a screen that opens after one):
//   frame-cpu-first <window> visit <n> cpu-ms <ms>
// and, for each visit that showed a picture, the way to its first one from
// the start of the last frame before it (the frame in which the window was
// asked for, such as the hero window's Accept): the frames started since, the
// pictures of other windows presented in between (0: the next picture shown
// was this window's) and the processor time:
//   frame-first-present <window> visit <n> frames <f> presents-before <p> cpu-ms <ms>
//
// Also the test mode's stall: DUSKMARCH_TEST_STALL_FRAME=<n> in test mode
// holds the main thread inside its frame step <n> until the crash
// reporter's freeze watchdog has reported it (at most a few of its
// timeouts), then lets the game go on. Nothing outside test mode.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class T3D_Render;

// Removes every "--frame-stats" from the parameters; true when there was one.
bool TakeFrameStatsOption(std::vector<std::string>& parameters);

// After Replay_Begin: chains the frame step's first hook (the replay's stays
// in force, called first). enabled: the statistics are kept.
void FrameStats_Begin(bool enabled);
// At the program's end: prints the lines (only when enabled) and takes the
// hook back.
void FrameStats_End();

// The statistics of one screen, from its frame times in milliseconds and,
// for a screen that drew the map, the map render's time of each frame (the
// same count; empty for other screens).
struct TFrameStatsLine {
    std::string Window;
    size_t Frames = 0;
    double MeanMs = 0;
    double P95Ms = 0; // the nearest-rank 95th percentile
    bool HasRender = false;
    double RenderMeanMs = 0;
    double RenderSharePercent = 0; // of the sum of the frame times
};
TFrameStatsLine FrameStatsOf(const std::string& window, std::vector<double> frameMs,
                             const std::vector<double>& renderMs = {});
std::string FormatFrameStats(const TFrameStatsLine& line);

// The renderer's live objects when a window's visit began, and the frames
// of the visit with the process's processor time over them.
struct TFrameStatsVisit {
    std::string Window;
    int32_t Sprites = 0, Textures = 0, Meshes = 0;
    int64_t Frames = 0;
    double CpuMs = 0;
    double FirstFrameCpuMs = 0;
    // From the start of the frame before the visit's first to its first
    // presented picture (Presented 0: none yet).
    bool Presented = false;
    int64_t FramesToPresent = 0;
    int64_t PresentsBefore = 0;
    double CpuMsToPresent = 0;
};
// Counts the renderer's live objects (none without a renderer).
TFrameStatsVisit FrameStatsVisitOf(const std::string& window, const T3D_Render* render);
std::string FormatFrameStatsVisit(const TFrameStatsVisit& visit, int32_t number);
std::string FormatFrameCpu(const TFrameStatsVisit& visit);
std::string FormatFirstFrameCpu(const TFrameStatsVisit& visit, int32_t number);
// The visit's line of its first picture; empty for a visit that showed none.
std::string FormatFirstPresent(const TFrameStatsVisit& visit, int32_t number);
