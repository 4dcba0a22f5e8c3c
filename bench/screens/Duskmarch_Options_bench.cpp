// The front end's options, credits and tutorials on a device that only
// counts: applying the options (every key written and the file saved, on a
// disk and in memory), one credits frame with a full list, and a screen's
// tutorial request over a long tutorial list up to its page set-up (no
// picture to load).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench/ScreenBench.h"
#include "engine/files/QX9_System_Ini.h"
#include "model/Support.h"
#include "model/scenario/ScenarioMap_Records.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "platform/os/OS.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "render/QX9_Render_Passes.h"
#include "render/QX9_Render_Scenes.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/front/menus/Duskmarch_Credits.h"
#include "screens/front/menus/Duskmarch_Options.h"
#include "screens/front/menus/Duskmarch_OptionsState.h"
#include "screens/front/menus/Duskmarch_Tutorials.h"
#include "screens/front/menus/Duskmarch_TutorialsState.h"

namespace {

struct TFrontBench : TScreenBench {
    TGUI_Window* Window = nullptr;

    explicit TFrontBench(const std::string& activeWindow) : TScreenBench(1000)
    {
        const std::string fonts = InterfaceFolder + "Common\\Fonts\\";
        FontSlots[28] = Render->Font_Load(fonts + "Candara_19px_white.ini");
        FontSlots[32] = Render->Font_Load(fonts + "Candara_25px_white.ini");
        FontSlots[33] = Render->Font_Load(fonts + "Candara_30px_white.ini");
        GUIProcessor = Processor.get();
        Window = Activate(new TGUI_Window(Render.get(), activeWindow));
    }
    ~TFrontBench()
    {
        delete Window;
        GUIProcessor = nullptr;
    }
};

// The options file is saved durably (written, flushed to the disk, then put
// in place): on a disk the flush's wait is most of the wall time and little
// of the CPU time. Argument 0 saves into the temporary folder, 1 into a
// memory file system where one exists, where the flush costs nothing and
// the wall time is the apply's own work.
std::filesystem::path OptionsBenchFolder(int64_t memory)
{
    std::error_code error;
    if (memory != 0 && std::filesystem::is_directory("/dev/shm", error))
        return "/dev/shm/duskmarch_options_bench";
    return std::filesystem::temp_directory_path() / "duskmarch_options_bench";
}

void BM_OptionsApply(benchmark::State& state)
{
    const std::filesystem::path folder = OptionsBenchFolder(state.range(0));
    std::filesystem::create_directories(folder);
    TIniFile options;
    options.LoadFromMemory(OS_ToProgramPath((folder / "Options_Game.ini").string()),
                           "[Main]\r\nGlobal_Language=eng\r\nMusic_MusicVolume=700\r\nGame_DifficultyLevel=3\r\n"
                           "Loading_ProgressBarSize=3790633\r\n\r\n[Arenas]\r\nCastle=0\r\n");
    GameOptions = &options;
    ReadSettings();
    for (auto _ : state)
        OptionsScreen_Apply(nullptr);
    GameOptions = nullptr;
    OptionsScreen_Free();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_OptionsApply)->ArgName("memory")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CreditsFrame(benchmark::State& state)
{
    TFrontBench bench("ScenarioEnd_Window");
    TGUI_StringList list(bench.Render.get(), CreditsCapacity);
    list.Width = 800;
    list.X = 800;
    list.SetHeight(1200);
    list.Blending = 2;
    for (TCreditsStyle style : {CreditsPlain, CreditsSmall, CreditsTitle})
        list.SetLineSpacing(CreditsFont(style), 4.0f / 3.0f);
    for (int32_t i = 0; i < CreditsLeadLines; i++)
        list.AddText(u"", CreditsFont(CreditsPlain), -1, 2, CreditsColour(CreditsPlain), -1000);
    for (int32_t i = CreditsLeadLines; i < CreditsCapacity; i++) {
        const TCreditsStyle style = i % 7 == 0 ? CreditsTitle : i % 3 == 0 ? CreditsSmall : CreditsPlain;
        list.AddText(u"The Duskmarch workshop " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)),
                     CreditsFont(style), -1, 2, CreditsColour(style), -1000);
    }
    int32_t elapsed = 20000; // well into the text
    int64_t drawn = 0;
    for (auto _ : state) {
        elapsed += 16;
        list.SetScroll(CreditsScrollOffset(elapsed));
        list.Draw(bench.Scene->Index);
        drawn += static_cast<int64_t>(bench.Scene->DrawList.size());
        bench.Scene->ClearDrawList();
    }
    state.counters["items_per_frame"] =
        benchmark::Counter(static_cast<double>(drawn), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CreditsFrame)->Unit(benchmark::kMicrosecond);

void BM_ShowEventTutorial(benchmark::State& state)
{
    TFrontBench bench("Window199");
    TutorialsScreen_CreateWindow();
    TutorialsList.assign(200, tTutorialsList{});
    for (int32_t i = 0; i < 200; i++) {
        TutorialsList[static_cast<size_t>(i)].UID = 1000 + i;
        TutorialsList[static_cast<size_t>(i)].Window = "Window" + std::to_string(i);
    }
    MapStory.Tutorial = 1;
    OptionsState.UseTutorial = 1;
    for (auto _ : state) {
        TutorialsState.Page = {};
        TutorialsList.back().Shown = 0;
        ShowEventTutorial(-1, 0);
        bench.Processor->Pending.clear();
    }
    state.counters["current"] = TutorialsState.Page.Current;
    MapStory.Tutorial = 0;
    OptionsState.UseTutorial = 0;
    TutorialsList.clear();
    TutorialsScreen_Free();
}
BENCHMARK(BM_ShowEventTutorial)->Unit(benchmark::kMicrosecond);

} // namespace
