// The journal's rebuild on every filter change with 1,000 fired events (a
// third of them sub-quests, 200-unit journal texts, markers), with and
// without the rows' text layout; the mini-map's view update and drawing
// with 250 armies and 1,500 named buildings, names and coats on, drawn on
// the counting device the screen benchmarks use.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "bench/ScreenBench.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/world/World_Tables.h"
#include "screens/map/journal/Duskmarch_Journal.h"
#include "screens/map/Duskmarch_MiniMap_Private.h"
#include "tests/support/WorldBuilder.h"
#include "screens/map/journal/Duskmarch_JournalState.h"
#include "screens/map/Duskmarch_MiniMapState.h"

namespace {

constexpr int32_t JournalBenchEvents = 1000;

// The rows' text layout as the window does it: words wrapped into lines of
// the list's width with a fixed advance per character.
int32_t BenchTextHeight(const std::u16string& text)
{
    constexpr int32_t advance = 9, width = 440, lineHeight = 20;
    int32_t lines = 1, x = 0, word = 0;
    for (char16_t c : text) {
        word += advance;
        if (c == u' ') {
            if (x + word > width) {
                lines++;
                x = 0;
            }
            x += word;
            word = 0;
        }
    }
    if (x + word > width)
        lines++;
    return lines * lineHeight;
}
int32_t BenchTitleWidth(const std::u16string& text)
{
    return static_cast<int32_t>(text.size()) * 12;
}

void BuildJournalBenchWorld()
{
    SizeWorldTables(4, 4);
    StoryEventCount = JournalBenchEvents;
    StoryEvents.assign(JournalBenchEvents + 1, TStoryEvent{});
    StoryEventTexts.assign(JournalBenchEvents + 1, TStoryEventText{});
    GameEvents.assign(JournalBenchEvents + 1, TGameEvent{});
    std::u16string text;
    while (text.size() < 200)
        text += u"Ride north past the mill and ask the miller's widow. ";
    text.resize(200);
    for (int32_t e = 1; e <= JournalBenchEvents; e++) {
        TStoryEvent& ev = StoryEvents[e];
        ev.Stages.resize(2);
        TStoryStage& s = ev.Stages[1];
        s.JournalQuest = e % 2 == 0 ? 1 : 0;
        s.JournalNote = e % 2 == 0 ? 0 : 1;
        // Every third event is a sub-quest of the event before it.
        if (e % 3 == 0)
            s.Results.push_back(MakeStoryRule(JournalResultKind, JournalParent, 0, 0, 0, e - 1));
        s.Results.push_back(MakeStoryRule(JournalResultKind, JournalMarker, static_cast<uint8_t>(1 + e % 3), 0, 0, 1));
        if (e % 7 == 0)
            s.Results.push_back(MakeStoryRule(JournalResultKind, JournalCompletes, 0, 0, 0, e - 5));
        StoryEventTexts[e].Title = u"The quest of the harbour number " + std::u16string(1, static_cast<char16_t>(u'0' + e % 10));
        StoryEventTexts[e].JournalTexts = {u"", text};
        GameEvents[e] = TGameEvent{};
        GameEvents[e].TimesFired = 1;
        GameEvents[e].Stage = 1;
        GameEvents[e].LastClock = static_cast<int64_t>(e) * 600000;
    }
    GameClock = static_cast<int64_t>(JournalBenchEvents + 10) * 600000;
    JournalState.GettingQuestText = u"Received %% ago";
    ResetQuestEntries();
    RebuildQuestEntries();
}

void BM_JournalRebuild_1000(benchmark::State& state)
{
    BuildJournalBenchWorld();
    const bool layout = state.range(0) != 0;
    TQuestRowMeasure measure;
    if (layout) {
        measure.FitTitle = [](const std::u16string& title) { return FitQuestTitle(title, 400, BenchTitleWidth); };
        measure.TextHeight = BenchTextHeight;
    }
    int32_t filter = QuestFilterAll;
    for (auto _ : state) {
        SetQuestFilter(filter, measure);
        LayoutQuestRows(0);
        filter = filter % 4 + 1;
        benchmark::DoNotOptimize(JournalState.QuestList.Rows.data());
    }
    state.counters["rows"] = static_cast<double>(JournalState.QuestList.Rows.size());
}
BENCHMARK(BM_JournalRebuild_1000)->ArgName("layout")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The journal's mini-map on a counting device: its icon sheet, backings,
// hero and quest pictures from the installation, the names in their font,
// a coat of arms on every army and building. Made once: the benchmark's
// function runs several times.
struct TMiniMapBench : TScreenBench {
    static constexpr int32_t Armies = 250, Buildings = 1500;
    TGUI_Window Window{Render.get(), "JournalBench"};

    TMiniMapBench()
    {
        Activate(&Window);
        FontSlots[18] = Render->Font_Load(InterfaceFolder + "Common\\Fonts\\Candara_17px_white.ini");
        CoatIcons.assign(7, TCoatIcon{});
        for (TCoatIcon& coat : CoatIcons)
            coat.Icon54 = Render->Sprite_Add(54, 54);
        CoatLast = 6;
        SizeWorldTables(Armies, Buildings);
        MapInit.MapSizeMinus1 = 1024;
        PlayableLimit = 1024 - 128;
        for (int32_t a = 0; a <= Armies; a++) {
            GameArmies[a].Pos[0] = static_cast<float>(140 + (a * 37) % 740);
            GameArmies[a].Pos[2] = static_cast<float>(140 + (a * 53) % 740);
            GameArmies[a].Cell = {static_cast<uint16_t>(GameArmies[a].Pos[0]),
                                  static_cast<uint16_t>(GameArmies[a].Pos[2])};
            GameArmies[a].Active = 1;
            GameArmies[a].Group = static_cast<uint8_t>(a % 4);
            GameArmies[a].Banner = 1 + a % 6;
        }
        for (int32_t b = 1; b <= Buildings; b++) {
            MapBuildings[b].Pos[0] = static_cast<float>(140 + (b * 41) % 740);
            MapBuildings[b].Pos[2] = static_cast<float>(140 + (b * 29) % 740);
            MapBuildings[b].BuildingType = static_cast<uint8_t>(b % 18);
            BuildingTexts[b].Name = u"Holdfast";
            GameBuildings[b].Banner = 1 + b % 6;
        }
        StoryEventCount = 0;
        ResetQuestEntries();
        JournalScreen_CreateMiniMap();
        BuildMiniMapIcons();
        PlaceMiniMap(600, 120, 560, 560, false);
        MiniMapState.ShowCoats = 1;
        MiniMapState.ShowTitles = 1;
        SetMiniMapZoom(true, 2, 880, 400);
    }
};

// Each frame's sprites go through the 2D scene outside the timing.
void BM_MiniMapDraw(benchmark::State& state)
{
    static TMiniMapBench bench;
    size_t items = 0;
    for (auto _ : state) {
        UpdateMiniMapView();
        DrawMiniMap(true);
        state.PauseTiming();
        items += bench.Scene->DrawList.size();
        bench.Scene->Render(false);
        Now += 16;
        state.ResumeTiming();
    }
    int32_t shown = 0;
    for (const TMiniMapIcon& icon : MiniMapState.Icons)
        shown += icon.Visible;
    state.counters["icons shown"] = shown;
    const double frames = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    // Sprites, labels and clip changes handed to the 2D scene.
    state.counters["draw items/frame"] = static_cast<double>(items) / frames;
}
BENCHMARK(BM_MiniMapDraw)->Unit(benchmark::kMicrosecond);

} // namespace
