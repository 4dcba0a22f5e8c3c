// The developer console: one shown frame (statistics, object and log panes,
// the edit line and the version label) drawn on a device that only counts,
// with 200 lines in the log of which only the visible ones draw; "varscan"
// over 1,000 scenario variables; and the top scores file: the demonstration
// entries written to "topscore.dat" and read back, and, for its share,
// bzip2 alone on the same bytes (both sections packed at level 1 and
// unpacked).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

#include "engine/files/QX9_System_ZipFile.h"
#include "model/Support.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/world/World_Tables.h"
#include "platform/os/OS.h"
#include "render/gui/QX9_GUI.h"
#include "render/QX9_Render_Constants.h"
#include "render/QX9_Render_Passes.h"
#include "render/QX9_Render_Scenes.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/front/Duskmarch_Console.h"
#include "screens/front/Duskmarch_ConsoleState.h"
#include "screens/front/Duskmarch_Loading.h"
#include "screens/front/Duskmarch_LoadingState.h"
#include "screens/front/menus/Duskmarch_TopScores.h"
#include "screens/front/menus/Duskmarch_TopScoresState.h"
#include "screens/kit/Duskmarch_Base.h"
#include "tests/fakes/CountingDevice.h"
#include "tools/NullRender.h"
#include "screens/kit/Duskmarch_KitState.h"

namespace {

int32_t ConsoleBenchNow = 1000;
int32_t ConsoleBenchTime(bool)
{
    return ConsoleBenchNow;
}

// The console made on a renderer without a real device, shown over an empty
// window of the "2D" scene.
struct TConsoleBench {
    std::unique_ptr<T3D_Render> Render;
    TCountingDevice Device;
    std::unique_ptr<TGUI_Processor> Processor;
    std::unique_ptr<TGUI_Window> Window;
    T3D_Scene* Scene = nullptr;

    TConsoleBench()
    {
        QX9_Render_Initialization();
        QX9_GUI_Initialization();
        SetGameFolders(OS_ToProgramPath(DUSKMARCH_INSTALL));
        KitState.LanguageName = "eng";
        Render = MakeNullRender();
        Render->Device = &Device;
        Render->ScreenWidth = 1600;
        Render->ScreenHeight = 1200;
        Render->UploadQueue_End();
        MainRender = Render.get();
        GUIVirtualSize = {1, "GUI", 1600, 1200};
        Scene = Render->Scene_Get(Render->Scene_Add("2D"));
        T3D_RenderPass* pass = Scene->Passes[static_cast<size_t>(Scene->AddPass("GUI", 0, 0, 0, 0))];
        pass->SetDraw2D(1);
        Processor = std::make_unique<TGUI_Processor>("bench");
        Processor->Render = Render.get();
        Processor->TimeSource = ConsoleBenchTime;
        GUI_ResetInput(Processor.get());
        Window = std::make_unique<TGUI_Window>(Render.get(), "Bench_Window");
        Window->DrawScene = Scene->Index;
        Processor->ActiveWindow = Window.get();
        CreateConsole();
        for (int32_t i = 0; i < 200; ++i) {
            ConsoleScreen.LogPane->NewLine();
            ConsoleScreen.LogPane->Write("console>", 0, ConsoleGrey);
            ConsoleScreen.LogPane->Write(" line " + std::to_string(i), 0, ConsoleWhite);
        }
        // Down and settled.
        GUI_Keys[ConsoleKey].Released = 1;
        UpdateConsoleFrame();
        GUI_Keys[ConsoleKey].Released = 0;
        ConsoleBenchNow += 500;
        UpdateConsoleFrame();
        Scene->Render(false);
    }
    ~TConsoleBench()
    {
        FreeConsole();
        QX9_GUI_Initialization();
        FreeConstants(Render->Constants);
        Render->Device = nullptr;
        MainRender = nullptr;
    }
};

void BM_ConsoleFrame(benchmark::State& state)
{
    TConsoleBench bench;
    const int64_t before = bench.Device.Triangles;
    for (auto _ : state) {
        ConsoleBenchNow += 16;
        UpdateConsoleFrame();
        bench.Scene->Render(false);
    }
    state.counters["triangles"] = static_cast<double>(bench.Device.Triangles - before) /
                                  static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_ConsoleFrame)->Unit(benchmark::kMicrosecond);

// The listing's lines go to a text-only pane, emptied before each run.
void BM_VarScan_1000(benchmark::State& state)
{
    ScenarioVariableCount = 1000;
    ScenarioVariables.assign(1001, 7);
    ScenarioVariableNames.assign(1001, u"variable_name");
    LoadingState.Stage = TLoaderThreadState::Joined;
    GUI_OpenWindows.clear();
    CreateConsoleLog(nullptr, 0, 1);
    RegisterConsoleCommands();
    for (auto _ : state) {
        ConsoleScreen.LogPane->Clear();
        ExecuteConsoleLine("varscan");
    }
    state.counters["lines"] = static_cast<double>(ConsoleScreen.LogPane->Lines.size());
    ConsoleScreen.LogPane.reset();
    ConsoleScreen.Commands.clear();
    LoadingState.Stage = TLoaderThreadState::NotStarted;
}
BENCHMARK(BM_VarScan_1000)->Unit(benchmark::kMicrosecond);

// A temporary per-user folder, removed when the program ends.
struct TTopScoresBenchFolder {
    std::filesystem::path Path =
        std::filesystem::temp_directory_path() / ("dm_topscores_bench_" + std::to_string(getpid()));
    TTopScoresBenchFolder() { std::filesystem::create_directories(Path); }
    ~TTopScoresBenchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
};

std::string TopScoresBenchFolder()
{
    static const TTopScoresBenchFolder folder;
    return OS_ToProgramPath(folder.Path.string()) + "\\";
}

void BM_TopScoresFile(benchmark::State& state)
{
    SavesFolder = TopScoresBenchFolder();
    std::mt19937 generator(7);
    MakeDemoTopScores(generator);
    for (auto _ : state) {
        WriteTopScores();
        benchmark::DoNotOptimize(ReadTopScores());
    }
}
BENCHMARK(BM_TopScoresFile)->Unit(benchmark::kMicrosecond);

// bzip2's part of the above: the same two sections packed and unpacked.
void BM_TopScoresFile_Bzip2Only(benchmark::State& state)
{
    std::mt19937 generator(7);
    MakeDemoTopScores(generator);
    TByteBuffer main(TopScoresState.Entries.size() * sizeof(TTopScoreEntry));
    std::memcpy(main.data(), TopScoresState.Entries.data(), main.size());
    TByteBuffer values;
    for (const auto& list : TopScoresState.Achievements)
        for (int32_t v : list) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(&v);
            values.insert(values.end(), bytes, bytes + sizeof(v));
        }
    for (auto _ : state) {
        for (const TByteBuffer* section : {&main, &values}) {
            TByteBuffer packed;
            uint32_t length = 0;
            BzCompressAppend(section->data(), section->size(), 1, packed, length);
            TByteBuffer unpacked;
            BzDecompressAppend(packed.data(), packed.size(), unpacked, section->size(), section->size());
            benchmark::DoNotOptimize(unpacked.data());
        }
    }
}
BENCHMARK(BM_TopScoresFile_Bzip2Only)->Unit(benchmark::kMicrosecond);

} // namespace
