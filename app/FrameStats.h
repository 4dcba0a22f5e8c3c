// The playing frame's speed: with --frame-stats the program times every
// frame step on the main thread (real time, also under the test mode's fixed
// clock) and, at its end, prints one stdout line per screen:
//   frame-stats <window> frames <n> mean <ms> p95 <ms>
// A frame counts for the window that was active when it started. The map is
// drawn on the main thread (no render worker draws it), so its line is the
// main thread's whole frame; one more line says so.
//
// Also the test mode's stall: DUSKMARCH_TEST_STALL_FRAME=<n> in test mode
// holds the main thread inside its frame step <n> until the crash
// reporter's freeze watchdog has reported it (at most a few of its
// timeouts), then lets the game go on. Nothing outside test mode.
//
// Threads: main thread only.
#pragma once

#include <string>
#include <vector>

// Removes every "--frame-stats" from the parameters; true when there was one.
bool TakeFrameStatsOption(std::vector<std::string>& parameters);

// After Replay_Begin: chains the frame step's first hook (the replay's stays
// in force, called first). enabled: the statistics are kept.
void FrameStats_Begin(bool enabled);
// At the program's end: prints the lines (only when enabled) and takes the
// hook back.
void FrameStats_End();

// The statistics of one screen, from its frame times in milliseconds.
struct TFrameStatsLine {
    std::string Window;
    size_t Frames = 0;
    double MeanMs = 0;
    double P95Ms = 0; // the nearest-rank 95th percentile
};
TFrameStatsLine FrameStatsOf(const std::string& window, std::vector<double> frameMs);
std::string FormatFrameStats(const TFrameStatsLine& line);
