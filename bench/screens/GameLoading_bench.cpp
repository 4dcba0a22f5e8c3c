// The scenario lists and the game loading worker.
//
// BM_ScenarioLists_40: forty generated headers listed and sorted as the
// start-up builds the standard list (on a renderer without a device, with
// the installation's fonts).
// BM_GameLoading_Sample: the game on its own X server in test mode plays a
// new game of the installation's plain sample from the main menu; the
// worker's phases are read from its "game-loading" line, its uploads from
// its "game-loading-uploads" line and the hand-over's wait for the start
// save's writer from its "game-loading-handover" line (one of the worker's
// own steps: what the writer took beyond the uploads it ran beside), and
// reported as counters (milliseconds;
// the uploads' bytes and the frames they take at the loading window's
// budget), the whole run's time as the iteration's.
// BM_GameLoading_1025: the same for the full-size sample (1025 x 1025),
// made as "dmtool make-scenario --size 1025" makes it.
// BM_FirstMapFrame_Sample: the program's processor time (all its threads,
// the rasteriser's too) from a new game's Accept to its first map frame, and
// from a quick load on the map to the map's first frame after it, read from
// its --frame-stats lines (the loading window's visit, which loads in its
// one frame in test mode, plus the map window's first frame after it), the
// way from the hero window's Accept to the loading window's first picture
// (the processor time, and the pictures of other windows shown in between),
// the story event window's first frame over the map (its blurred backdrop),
// the camp's first frame, the run's peak resident memory and its GL
// storage at the largest (by kind); with
// DUSKMARCH_BENCH_BASE set, the same for that build beside them.
// BM_PlaythroughPeak_Sample: the peak resident memory of the playthrough's
// scripted evening (the tests' long play), and of the base build's.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "bench/BaseProgram.h"
#include "bench/InstallationCopy.h"
#include "model/Support.h"
#include "platform/os/OS.h"
#include "render/QX9_Render.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/front/menus/Duskmarch_SelectScenario.h"
#include "screens/front/menus/Duskmarch_SelectScenarioState.h"
#include "tests/fakes/CountingDevice.h"
#include "tests/support/PlayScripts.h"
#include "tests/support/PlaythroughScript.h"
#include "tests/support/Xvfb.h"
#include "tools/NullRender.h"
#include "tools/dmtool/MakeScenario.h"

namespace {

void BM_ScenarioLists_40(benchmark::State& state)
{
    QX9_Render_Initialization();
    SetGameFolders(OS_ToProgramPath(DUSKMARCH_INSTALL));
    TCountingDevice device;
    std::unique_ptr<T3D_Render> render = MakeNullRender();
    render->Device = &device;
    render->UploadQueue_End();
    MainRender = render.get();
    const std::string fonts = InterfaceFolder + "Common\\Fonts\\";
    FontSlots[19] = render->Font_Load(fonts + "Candara_17px_white.ini");
    FontSlots[20] = render->Font_Load(fonts + "Candara_19px_white.ini");
    FontSlots[22] = render->Font_Load(fonts + "Candara_23px_white.ini");

    char folder[] = "/tmp/duskmarch-lists-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::vector<std::string> files;
    for (int i = 0; i < 40; i++) {
        TScenarioSource source = BuildSampleScenario(ScenarioSizeMin, i % 3 == 0 ? 1 : 0, "Next.Tdm");
        source.Header.NotReady = i % 7 == 0 ? 1 : 0;
        const std::string name = "S" + std::to_string(100 + i) + ".Tdm";
        WriteScenarioFile(source, std::string(folder) + "/" + name);
        files.push_back(name);
    }
    SelectScenarioState.ListArea = TScenarioListArea{0, 0, 500, 660, 642};
    const std::string programFolder = OS_ToProgramPath(std::string(folder) + "/");
    for (auto _ : state) {
        SelectScenarioState.StandardScenarios.Clear();
        AppendScenarioEntries(SelectScenarioState.StandardScenarios, programFolder, files, 0);
        benchmark::DoNotOptimize(SelectScenarioState.StandardScenarios.Count());
    }
    SelectScenarioState.StandardScenarios.Clear();
    std::filesystem::remove_all(folder);
    MainRender = nullptr;
    render->Device = nullptr;
}
BENCHMARK(BM_ScenarioLists_40)->Unit(benchmark::kMillisecond);

// A test run loads in the loading window's first frame and hands over in
// it (the figures are printed by then); what opens next is no part of it.
constexpr const char* Script = DUSKMARCH_SCRIPT_NEW_GAME_OF_THE_SAMPLE "click b_Yes\n"
                                                                       "wait-window SelectHero_Window 300\n"
                                                                       "click b_Yes\n"
                                                                       "wait-window ScenarioLoading_Window 300\n"
                                                                       "frames 2\n"
                                                                       "quit\n";

// The program's new-game run in test mode: the phases of its "game-loading"
// line and its uploads' line, in milliseconds (the uploads also in bytes and
// frames at the loading window's budget).
bool RunNewGame(benchmark::State& state, const std::string& program, std::map<std::string, double>& phases)
{
    TXvfb x{false, "1600x1200x24"};
    if (x.Name.empty()) {
        state.SkipWithError("no Xvfb");
        return false;
    }
    for (auto _ : state) {
        const std::string text = RunGameScript(program, x.Name, Script, {});
        ReadFigureLines(text, "game-loading-uploads", "uploads-", phases);
        ReadFigureLines(text, "game-loading-handover", "", phases);
        if (!ReadFigureLines(text, "game-loading", "", phases)) {
            state.SkipWithError("the run printed no game-loading line");
            return false;
        }
    }
    return true;
}

void ReportPhases(benchmark::State& state, std::map<std::string, double>& phases)
{
    // The map build's phases and the world set-up are the placement and
    // rules' own; what is left of the worker is its own steps.
    static constexpr const char* Built[] = {"clear",     "scenario",  "terrain-model", "chunk-meshes", "plant-meshes",
                                            "placement", "path-grid", "world",         "armies"};
    double worker = 0, built = 0;
    for (const auto& [name, value] : phases) {
        if (name.rfind("uploads-", 0) == 0) {
            state.counters[name] = value;
            continue;
        }
        state.counters[name + "_ms"] = value;
        worker += value;
    }
    for (const char* name : Built)
        built += phases[name];
    const double whole = worker + phases["uploads-ms"];
    state.counters["worker_ms"] = worker;
    state.counters["whole_ms"] = whole;
    state.counters["own_steps_ms"] = worker - built;
    state.counters["own_steps_pct"] = whole > 0 ? 100 * (worker - built) / whole : 0;
}

void BM_GameLoading_Sample(benchmark::State& state)
{
    std::map<std::string, double> phases;
    if (RunNewGame(state, DUSKMARCH_PROGRAM, phases))
        ReportPhases(state, phases);
}
BENCHMARK(BM_GameLoading_Sample)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same on the full-size sample (1025 x 1025), the only scenario of an
// installation copy.
void BM_GameLoading_1025(benchmark::State& state)
{
    static TInstallationWithScenario installation(ScenarioSizeMax);
    if (!installation.Ready) {
        state.SkipWithError("the full-size scenario could not be made");
        return;
    }
    std::map<std::string, double> phases;
    if (RunNewGame(state, installation.Program, phases))
        ReportPhases(state, phases);
}
BENCHMARK(BM_GameLoading_1025)->Unit(benchmark::kMillisecond)->Iterations(1);

// A new game to its map (the opening event closed), a quick save, a quick
// load back to the map, the camp.
constexpr const char* FirstFrameScript = DUSKMARCH_SCRIPT_NEW_GAME_OF_THE_SAMPLE "click b_Yes\n"
                                                                                 "wait-window SelectHero_Window 300\n"
                                                                                 "frames 2\n"
                                                                                 "click b_Yes\n"
                                                                                 "wait-window ScenarioLoading_Window 300\n"
                                                                                 "wait-window Map_Window 600\n"
                                                                                 "frames 3\n"
                                                                                 "click b_Close\n"
                                                                                 "frames 3\n"
                                                                                 "press F5\n"
                                                                                 "frames 3\n"
                                                                                 "press F8\n"
                                                                                 "frames 1\n"
                                                                                 "wait-window ScenarioLoading_Window 30\n"
                                                                                 "wait-window Map_Window 600\n"
                                                                                 "frames 3\n"
                                                                                 "click b_Army\n"
                                                                                 "wait-window Tent_Window 300\n"
                                                                                 "frames 3\n"
                                                                                 "quit\n";

// The "frame-cpu-first <window> visit <n> cpu-ms <ms>" lines by window and
// visit, the peak resident memory's line and the GL storage's.
void ReadFirstFrameLines(const std::string& text, std::map<std::string, double>& figures)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string head, window, visitWord, cpuWord;
        int visit = 0;
        double value = 0;
        std::string framesWord, presentsWord;
        int64_t frames = 0, presents = 0;
        if (line.rfind("frame-cpu-first ", 0) == 0 && words >> head >> window >> visitWord >> visit >> cpuWord >> value)
            figures[window + "#" + std::to_string(visit)] = value;
        else if (line.rfind("frame-first-present ", 0) == 0 &&
                 words >> head >> window >> visitWord >> visit >> framesWord >> frames >> presentsWord >> presents >>
                     cpuWord >> value) {
            const std::string key = "present " + window + "#" + std::to_string(visit);
            figures[key] = value;
            figures[key + " presents-before"] = static_cast<double>(presents);
        }
        else if (line.rfind("frame-stats peak-resident ", 0) == 0 && words >> head >> head >> value)
            figures["peak_resident_MB"] = value;
        else if (line.rfind("frame-stats gl-storage-peak ", 0) == 0 && words >> head >> head >> value >> head) {
            // The GL storage at its largest, and its kinds then.
            figures["gl_storage_peak_MB"] = value;
            for (std::string kind; words >> kind >> value;)
                figures["gl_" + kind + "_MB"] = value;
        }
    }
}

// One program's figures over its runs: the means of the processor times,
// the largest of the pictures shown before the loading window and of the
// peak resident memory. A figure the program does not print (an older
// build without the line) is left out.
struct TFirstFrameFigures {
    std::map<std::string, double> Sums, Largest;
    int64_t Runs = 0;

    // False when the run did not reach the camp.
    bool Add(const std::map<std::string, double>& figures)
    {
        const auto at = [&](const char* key) {
            const auto found = figures.find(key);
            return found != figures.end() ? found->second : -1.0;
        };
        if (at("ScenarioLoading_Window#2") < 0 || at("Map_Window#3") < 0 || at("Tent_Window#1") < 0)
            return false;
        // The map window's second visit is the one after the opening event.
        Sums["new_game_cpu_ms"] += at("ScenarioLoading_Window#1") + at("Map_Window#1");
        Sums["load_save_cpu_ms"] += at("ScenarioLoading_Window#2") + at("Map_Window#3");
        Sums["event_first_frame_cpu_ms"] += at("Event_Window#1");
        Sums["camp_first_frame_cpu_ms"] += at("Tent_Window#1");
        if (at("present ScenarioLoading_Window#1") >= 0) {
            Sums["accept_to_loading_cpu_ms"] += at("present ScenarioLoading_Window#1");
            Largest["pictures_before_loading"] = std::max(Largest["pictures_before_loading"],
                                                          at("present ScenarioLoading_Window#1 presents-before"));
        }
        for (const auto& [name, value] : figures)
            if (name == "peak_resident_MB" || name.rfind("gl_", 0) == 0)
                Largest[name] = std::max(Largest[name], value);
        Runs++;
        return true;
    }
    void Report(benchmark::State& state, const std::string& prefix) const
    {
        for (const auto& [name, sum] : Sums)
            state.counters[prefix + name] = sum / static_cast<double>(std::max<int64_t>(Runs, 1));
        for (const auto& [name, value] : Largest)
            state.counters[prefix + name] = value;
    }
};

void BM_FirstMapFrame_Sample(benchmark::State& state)
{
    TXvfb x{false, "1600x1200x24"};
    if (x.Name.empty()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    const std::string base = BaseProgram();
    TFirstFrameFigures own, other;
    for (auto _ : state) {
        std::map<std::string, double> figures;
        ReadFirstFrameLines(RunGameScript(DUSKMARCH_PROGRAM, x.Name, FirstFrameScript, {"--frame-stats"}, true), figures);
        if (!own.Add(figures)) {
            state.SkipWithError("the run did not reach the camp after its quick load");
            return;
        }
        if (base.empty())
            continue;
        figures.clear();
        ReadFirstFrameLines(RunGameScript(base, x.Name, FirstFrameScript, {"--frame-stats"}, true), figures);
        if (!other.Add(figures)) {
            state.SkipWithError(("the base build's run did not reach the camp: " + base).c_str());
            return;
        }
    }
    own.Report(state, "");
    if (!base.empty())
        other.Report(state, "base_");
}
BENCHMARK(BM_FirstMapFrame_Sample)->Unit(benchmark::kMillisecond)->Iterations(3);

// The playthrough's evening at 1600 x 1200 (tests/support/PlaythroughScript.h:
// a new game, the towns, the camp, the journal, saves, Continue, a battle
// and its story events): the peak resident memory of a whole scripted
// play, beside the new game's above.
double PlaythroughPeakMB(const std::string& program, const std::string& display, std::string& error)
{
    const std::string text = RunGameScript(program, display, PlaythroughScript(LayoutScreen),
                                           {"--frame-ms", "200", "--frame-stats"}, true);
    std::map<std::string, double> figures;
    ReadFirstFrameLines(text, figures);
    if (text.find("replay-digest ") == std::string::npos || !figures.contains("peak_resident_MB")) {
        error = "the playthrough did not play to its end: " + program;
        return -1;
    }
    return figures["peak_resident_MB"];
}

void BM_PlaythroughPeak_Sample(benchmark::State& state)
{
    TXvfb x{false, "1600x1200x24"};
    if (x.Name.empty()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    const std::string base = BaseProgram();
    double own = 0, other = 0;
    for (auto _ : state) {
        std::string error;
        own = PlaythroughPeakMB(DUSKMARCH_PROGRAM, x.Name, error);
        if (own >= 0 && !base.empty())
            other = PlaythroughPeakMB(base, x.Name, error);
        if (own < 0 || other < 0) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.counters["peak_resident_MB"] = own;
    if (!base.empty())
        state.counters["base_peak_resident_MB"] = other;
}
BENCHMARK(BM_PlaythroughPeak_Sample)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
