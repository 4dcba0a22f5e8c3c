/*
 * Times the program's frames from the GUI's frame-start hook and books each one under the window
 * that was active when it started. FrameStats_Begin chains the hooks and FrameStats_End prints the
 * report and unchains them; in between, the state shared by both hooks lives in FrameRun. A frame
 * is booked only when the next one starts, so the frame still running at the end is not in the
 * figures. The present hook adds how long a newly shown window took to reach its first picture.
 * The remaining functions work only on their arguments, counting a renderer's resources or turning
 * figures into lines.
 */
#include "app/FrameStats.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>

#include "crashreport/core/handling/zorExcept_Watchdog.h"
#include "crashreport/core/settings/zorExcept_Settings.h"
#include "render/QX9_Render.h"
#include "render/gui/QX9_GUI.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/front/Duskmarch_Replay.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/map/Duskmarch_Map.h"

namespace {

using TFrameClock = std::chrono::steady_clock;

// The processor time of the whole process so far, ms.
double ProcessCpuMs()
{
    timespec now{};
    // This clock adds up the time of all threads, so with workers busy the difference between two
    // readings can exceed the wall time between them.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// A screen's frame times and the map render's time of each, ms.
struct TWindowFrames {
    // The two lists run in parallel, one entry per frame; a frame without a map render has 0 in
    // RenderMs.
    std::vector<double> FrameMs, RenderMs;
    bool DrewMap = false;
};

// Both hooks work on this state, and assigning a fresh value is how a run is started and cleared.
struct TFrameStatsRun {
    bool Installed = false;
    bool Enabled = false;
    // Starts as GUI_EmptyHook because the frame-start hook calls it without a null test.
    TGUI_Hook Previous = GUI_EmptyHook;
    bool Started = false;
    TFrameClock::time_point LastStart;
    double LastCpuMs = 0;
    std::string LastWindow;
    std::map<std::string, TWindowFrames> Frames; // by window
    // The Frame number of the last map render already booked; a different number means the map was
    // drawn again.
    int64_t MapFramesSeen = 0;
    bool MapByWorker = false;
    std::vector<TFrameStatsVisit> Visits; // in the order the windows came
    // The pictures presented so far, and at the start of the last frame.
    int64_t Presents = 0;
    int64_t PresentsAtLastStart = 0;
    // Where the latest visit's way to its first picture starts: the frame
    // before its first, its processor time and pictures.
    int32_t AskedFrame = 0;
    double AskedCpuMs = 0;
    int64_t AskedPresents = 0;
    TScreenPresent PreviousPresent;
    bool PresentInstalled = false;
    // -1 means no stall, as FrameCount is 1 or more when the two are compared.
    int32_t StallFrame = -1;
    int32_t FrameCount = 0;
};
TFrameStatsRun FrameRun;

std::string FrameStatsWindowName()
{
    // The input's processor wins whenever it is set: if it has no active window the answer is
    // "(none)", even when GUIProcessor has one.
    const TGUI_Processor* processor = GUI_Input.Processor != nullptr ? GUI_Input.Processor : GUIProcessor;
    if (processor != nullptr && processor->ActiveWindow != nullptr)
        return processor->ActiveWindow->Name;
    return "(none)";
}

// The test mode's stall: a frame step that does not come back until the
// watchdog has seen the loop stand still. Kept out of line so that the
// report's stack names it.
__attribute__((noinline)) void StallMainThreadForWatchdog()
{
    auto settings = MainSettings();
    const int64_t timeout = settings ? settings->ReadSettingInt("FreezeTimeout") : 0;
    // In milliseconds: a timeout of 5000 gives 15000, and a missing or zero setting gives 1000, so
    // the stall ends even if no report comes.
    const int64_t limit = std::max<int64_t>(3 * timeout, 1000);
    // Taken before the wait, so that only a report made during this stall ends it.
    const uint32_t before = FreezeReportCount();
    std::fprintf(stderr, "test stall: the main thread stands still (frame %d)\n", FrameRun.FrameCount);
    for (int64_t waited = 0; FreezeReportCount() == before && waited < limit; waited += 10)
        usleep(10000);
    std::fprintf(stderr, "test stall: over, %u freeze report(s)\n", FreezeReportCount() - before);
}

void FrameStatsFrameStart()
{
    // Called before the clocks are read, so its time, like that of a stall, counts in the frame
    // that ends here.
    FrameRun.Previous();
    FrameRun.FrameCount++;
    if (FrameRun.FrameCount == FrameRun.StallFrame)
        StallMainThreadForWatchdog();
    // With only a stall asked for, the hook is installed but nothing is timed.
    if (!FrameRun.Enabled)
        return;
    const TFrameClock::time_point now = TFrameClock::now();
    const double cpuMs = ProcessCpuMs();
    // A map frame timed since the last start ran inside the frame that ends
    // here.
    const TMapRenderShare share = LastMapRenderShare();
    const bool drewMap = share.Frame != FrameRun.MapFramesSeen;
    FrameRun.MapFramesSeen = share.Frame;
    // The first call has no earlier start to measure from. Once Started is set Visits has an
    // entry, which the back() below relies on.
    if (FrameRun.Started) {
        const double ms = std::chrono::duration<double, std::milli>(now - FrameRun.LastStart).count();
        // LastWindow still names the window seen at the frame's start; it is replaced only at the
        // end of this function.
        TWindowFrames& frames = FrameRun.Frames[FrameRun.LastWindow];
        frames.FrameMs.push_back(ms);
        // The 0 keeps this list as long as FrameMs.
        frames.RenderMs.push_back(drewMap ? share.Ms : 0);
        if (drewMap) {
            frames.DrewMap = true;
            FrameRun.MapByWorker = share.Worker;
        }
        // The frame that ends here started in the latest visit.
        TFrameStatsVisit& visit = FrameRun.Visits.back();
        if (visit.Frames == 0)
            visit.FirstFrameCpuMs = cpuMs - FrameRun.LastCpuMs;
        visit.Frames++;
        visit.CpuMs += cpuMs - FrameRun.LastCpuMs;
    }
    const std::string window = FrameStatsWindowName();
    // Returning to a window seen before opens a new visit, while its frame times go on in the same
    // Frames entry.
    if (window != FrameRun.LastWindow || FrameRun.Visits.empty()) {
        FrameRun.Visits.push_back(FrameStatsVisitOf(window, MainRender));
        // The window was asked for in the frame that ends here (or, for the
        // first, comes now).
        const bool before = FrameRun.Started;
        // If frame 10 is the first to start with the new window, AskedFrame is 9, and a picture
        // presented during frame 10 gives FramesToPresent 1. The very first visit counts from its
        // own frame and would give 0.
        FrameRun.AskedFrame = before ? FrameRun.FrameCount - 1 : FrameRun.FrameCount;
        FrameRun.AskedCpuMs = before ? FrameRun.LastCpuMs : cpuMs;
        FrameRun.AskedPresents = before ? FrameRun.PresentsAtLastStart : FrameRun.Presents;
    }
    // These must follow the block above, which still needs the previous frame's processor time and
    // picture count.
    FrameRun.Started = true;
    FrameRun.LastStart = now;
    FrameRun.LastCpuMs = cpuMs;
    FrameRun.PresentsAtLastStart = FrameRun.Presents;
    FrameRun.LastWindow = window;
}

// A picture goes to the screen: the first of the latest visit's window ends
// its way there.
void FrameStatsBeforePresent()
{
    if (FrameRun.PreviousPresent.BeforePresent)
        FrameRun.PreviousPresent.BeforePresent();
    if (!FrameRun.Enabled || FrameRun.Visits.empty())
        return;
    TFrameStatsVisit& visit = FrameRun.Visits.back();
    // A window may change in the middle of a frame. Its picture then doesn't count for the visit
    // that is still the latest, as the names differ.
    if (!visit.Presented && visit.Window == FrameStatsWindowName()) {
        visit.Presented = true;
        visit.FramesToPresent = FrameRun.FrameCount - FrameRun.AskedFrame;
        visit.PresentsBefore = FrameRun.Presents - FrameRun.AskedPresents;
        visit.CpuMsToPresent = ProcessCpuMs() - FrameRun.AskedCpuMs;
    }
    // Raised after the visit is filled in, so PresentsBefore leaves out the picture now being
    // presented.
    FrameRun.Presents++;
}

int32_t StallFrameFromEnvironment()
{
    const char* value = std::getenv("DUSKMARCH_TEST_STALL_FRAME");
    if (value == nullptr || *value == 0 || !TestMode())
        return -1;
    char* end = nullptr;
    const long frame = std::strtol(value, &end, 10);
    // The whole value must be a number: "12" is taken, while "12a", "0" and an overflowing value
    // give -1.
    return end != nullptr && *end == 0 && frame > 0 && frame < 1000000000 ? static_cast<int32_t>(frame) : -1;
}

} // namespace

// Removes each exact "--frame-stats" from the list and tells whether there was at least one; other
// parameters keep their order.
bool TakeFrameStatsOption(std::vector<std::string>& parameters)
{
    const size_t before = parameters.size();
    std::erase(parameters, std::string("--frame-stats"));
    return parameters.size() != before;
}

void FrameStats_Begin(bool enabled)
{
    FrameRun = TFrameStatsRun{};
    FrameRun.Enabled = enabled;
    FrameRun.StallFrame = StallFrameFromEnvironment();
    // A map render from before the run must not be booked to its first frame.
    FrameRun.MapFramesSeen = LastMapRenderShare().Frame;
    // Without statistics or a stall no hook is touched.
    if (!enabled && FrameRun.StallFrame < 0)
        return;
    FrameRun.Previous = GUI_FrameStartHook;
    GUI_FrameStartHook = FrameStatsFrameStart;
    FrameRun.Installed = true;
    if (enabled) {
        FrameRun.PreviousPresent = ScreenPresent;
        ScreenPresent.BeforePresent = FrameStatsBeforePresent;
        FrameRun.PresentInstalled = true;
    }
}

void FrameStats_End()
{
    if (FrameRun.Enabled) {
        bool drewMap = false;
        // Goes by window name, the map's order, while the visits below come in the order they
        // happened.
        for (auto& [window, frames] : FrameRun.Frames) {
            // An empty list makes FrameStatsOf leave out the render figures for a window that
            // never drew the map.
            static const std::vector<double> none;
            std::printf("%s\n",
                        FormatFrameStats(FrameStatsOf(window, frames.FrameMs, frames.DrewMap ? frames.RenderMs : none))
                            .c_str());
            drewMap = drewMap || frames.DrewMap;
        }
        if (!drewMap)
            std::printf("frame-stats map render: no map frames\n");
        else if (FrameRun.MapByWorker)
            std::printf("frame-stats map render: worker; render-mean is the main thread's wait for it at the frame's "
                        "render step\n");
        else
            std::printf("frame-stats map render: inline; render-mean is the render's own time on the main thread\n");
        // Numbers the visits of each window from 1: windows A, B, A give A 1, B 1, A 2.
        std::map<std::string, int32_t> visitNumbers;
        for (const TFrameStatsVisit& visit : FrameRun.Visits)
            std::printf("%s\n", FormatFrameStatsVisit(visit, ++visitNumbers[visit.Window]).c_str());
        for (const TFrameStatsVisit& visit : FrameRun.Visits)
            std::printf("%s\n", FormatFrameCpu(visit).c_str());
        visitNumbers.clear();
        for (const TFrameStatsVisit& visit : FrameRun.Visits)
            std::printf("%s\n", FormatFirstFrameCpu(visit, ++visitNumbers[visit.Window]).c_str());
        // Cleared before each pass so that a visit has the same number in all its lines. Here the
        // number also advances for a visit that prints nothing.
        visitNumbers.clear();
        for (const TFrameStatsVisit& visit : FrameRun.Visits)
            if (const std::string line = FormatFirstPresent(visit, ++visitNumbers[visit.Window]); !line.empty())
                std::printf("%s\n", line.c_str());
        rusage usage{};
        // Linux gives ru_maxrss in kilobytes.
        if (getrusage(RUSAGE_SELF, &usage) == 0)
            std::printf("frame-stats peak-resident %ld MB\n", usage.ru_maxrss / 1024);
        const TD3D9StorageFigures storage = D3D9_StorageFigures();
        const auto mb = [](int64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); };
        std::printf("frame-stats gl-storage-peak %.1f MB textures %.1f targets %.1f depth %.1f buffers %.1f\n",
                    mb(storage.PeakTotal), mb(storage.AtPeak[TD3D9StorageFigures::Textures]),
                    mb(storage.AtPeak[TD3D9StorageFigures::Targets]), mb(storage.AtPeak[TD3D9StorageFigures::Depths]),
                    mb(storage.AtPeak[TD3D9StorageFigures::Buffers]));
        std::fflush(stdout);
    }
    // Unhooked only while the hook is still this one; a hook set over it since then stays.
    if (FrameRun.Installed && GUI_FrameStartHook == FrameStatsFrameStart)
        GUI_FrameStartHook = FrameRun.Previous;
    if (FrameRun.PresentInstalled && ScreenPresent.BeforePresent == FrameStatsBeforePresent)
        ScreenPresent = FrameRun.PreviousPresent;
    FrameRun = TFrameStatsRun{};
}

TFrameStatsVisit FrameStatsVisitOf(const std::string& window, const T3D_Render* render)
{
    TFrameStatsVisit visit;
    visit.Window = window;
    if (render == nullptr)
        return visit;
    for (const T3D_Sprite* sprite : render->Sprites)
        visit.Sprites += sprite != nullptr ? 1 : 0;
    // Bounded by both the count and the list's size, and empty slots are not counted.
    for (int32_t slot = 0; slot < render->TextureCount && slot < static_cast<int32_t>(render->Textures.size()); ++slot)
        visit.Textures += render->Textures[static_cast<size_t>(slot)] != nullptr ? 1 : 0;
    for (const T3D_Mesh* mesh : render->_r_Meshes)
        visit.Meshes += mesh != nullptr ? 1 : 0;
    return visit;
}

std::string FormatFrameStatsVisit(const TFrameStatsVisit& visit, int32_t number)
{
    char text[256];
    std::snprintf(text, sizeof text, "frame-stats %s visit %d sprites %d textures %d meshes %d", visit.Window.c_str(),
                  number, visit.Sprites, visit.Textures, visit.Meshes);
    return text;
}

std::string FormatFrameCpu(const TFrameStatsVisit& visit)
{
    char text[256];
    std::snprintf(text, sizeof text, "frame-cpu %s frames %lld cpu-ms-per-frame %.1f", visit.Window.c_str(),
                  static_cast<long long>(visit.Frames),
                  visit.Frames > 0 ? visit.CpuMs / static_cast<double>(visit.Frames) : 0.0);
    return text;
}

std::string FormatFirstFrameCpu(const TFrameStatsVisit& visit, int32_t number)
{
    char text[256];
    std::snprintf(text, sizeof text, "frame-cpu-first %s visit %d cpu-ms %.1f", visit.Window.c_str(), number,
                  visit.FirstFrameCpuMs);
    return text;
}

std::string FormatFirstPresent(const TFrameStatsVisit& visit, int32_t number)
{
    if (!visit.Presented)
        return {};
    char text[256];
    std::snprintf(text, sizeof text, "frame-first-present %s visit %d frames %lld presents-before %lld cpu-ms %.1f",
                  visit.Window.c_str(), number, static_cast<long long>(visit.FramesToPresent),
                  static_cast<long long>(visit.PresentsBefore), visit.CpuMsToPresent);
    return text;
}

// Takes frameMs by value because it sorts it for the percentile; the caller's list keeps its
// order.
TFrameStatsLine FrameStatsOf(const std::string& window, std::vector<double> frameMs,
                             const std::vector<double>& renderMs)
{
    TFrameStatsLine line;
    line.Window = window;
    line.Frames = frameMs.size();
    line.HasRender = !renderMs.empty();
    if (frameMs.empty())
        return line;
    double sum = 0;
    for (double ms : frameMs)
        sum += ms;
    line.MeanMs = sum / static_cast<double>(frameMs.size());
    if (line.HasRender) {
        double render = 0;
        for (double ms : renderMs)
            render += ms;
        // Divided by all the window's frames, not just those with a map render. Frames of 10, 10,
        // 20 and 10 ms with renders of 4, 0, 8 and 0 give a render mean of 3 ms and a share of 24
        // %.
        line.RenderMeanMs = render / static_cast<double>(frameMs.size());
        line.RenderSharePercent = sum > 0 ? 100.0 * render / sum : 0;
    }
    std::sort(frameMs.begin(), frameMs.end());
    // Nearest rank: the smallest time that at least 95 % of the frames reach.
    const size_t rank = static_cast<size_t>(std::ceil(0.95 * static_cast<double>(frameMs.size())));
    // With 10 frames the rank is ceil(9.5) = 10, so index 9, the slowest; with 20 it is 19, so
    // index 18.
    line.P95Ms = frameMs[std::max<size_t>(rank, 1) - 1];
    return line;
}

std::string FormatFrameStats(const TFrameStatsLine& line)
{
    char text[256];
    std::snprintf(text, sizeof text, "frame-stats %s frames %zu mean %.1f p95 %.1f", line.Window.c_str(), line.Frames,
                  line.MeanMs, line.P95Ms);
    // Copied out here because the buffer is used again for the render part.
    std::string formatted = text;
    if (line.HasRender) {
        std::snprintf(text, sizeof text, " render-mean %.1f render-share %.1f%%", line.RenderMeanMs,
                      line.RenderSharePercent);
        formatted += text;
    }
    return formatted;
}
