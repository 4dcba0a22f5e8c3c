// A long story event text as an author writes it, filtered for the hero and
// split into its dialogue pages: 40 pages in about 6,000 UTF-16 units with
// hero-kind blocks, the hero's name, music, sound, picture and emphasis tags.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "bench/ScreenBench.h"
#include "model/story/StoryEvents.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "screens/map/events/Duskmarch_Event.h"
#include "screens/map/events/Duskmarch_EventText_Private.h"
#include "screens/map/events/Duskmarch_EventWindow.h"
#include "screens/map/Duskmarch_MapScript.h"
#include "tests/support/WorldBuilder.h"
#include "screens/map/events/Duskmarch_EventState.h"
#include "screens/front/Duskmarch_GameWiring.h"

namespace {

std::u16string LongEventText()
{
    std::u16string text = u"<preamb>written for the harbour chapter</preamb><music=12><sfx=1>";
    const char16_t* const keys[] = {u"hero", u"author", u"Old Man", u"leader", u"random"};
    for (int page = 0; page < 40; ++page) {
        text += u"<p=" + std::u16string(keys[page % 5]) + u">: ";
        text += u"#heroname, <m>the tide turns</m><f>it turned</f> ";
        text += u"<knight>wait for your word</knight><mystic>a sign</mystic>. ";
        if (page == 7)
            text += u"<image=swan>";
        text += u"<a>Listen.</a> The harbour bells ring\u2026\r";
    }
    return text;
}

void BM_FilterAndSplit(benchmark::State& state)
{
    const std::u16string text = LongEventText();
    TEventTextCues cues;
    for (auto _ : state) {
        const std::u16string filtered = FilterEventTextFor(text, 1, u"Ada", 3, cues);
        SplitDialoguePages(filtered);
        benchmark::DoNotOptimize(EventState.DialoguePages.data());
    }
    state.counters["units"] = static_cast<double>(text.size());
    state.counters["pages"] = static_cast<double>(EventState.DialoguePages.size());
}
BENCHMARK(BM_FilterAndSplit)->Unit(benchmark::kMicrosecond);

// A 3-page event with a choice list of 12 answers, as the map's driver
// takes it: outcome and follow-ups chosen, the pages split, the first page
// filtered and its choices built.
void SetUpChoiceEvent()
{
    BuildScreenWorld();
    UnitTypeCount = 4;
    StoryEventCount = 1;
    StoryEvents.assign(2, TStoryEvent{});
    StoryEventTexts.assign(2, TStoryEventText{});
    GameEvents.assign(2, TGameEvent{});
    FollowUpEvents.assign(2, TIntArray{});
    TStoryEvent& record = StoryEvents[1];
    record.Form = 2;
    record.HasText = 1;
    record.RepeatLimit = -1;
    record.StageCount = 12;
    record.Stages.resize(12);
    TStoryEventText& texts = StoryEventTexts[1];
    texts.Text = u"<p=hero>: #heroname, the river runs high.<p=Ferryman>I can take you, <a>for a price</a>."
                 u"<p=hero>Then choose the road.";
    for (int i = 0; i < 12; ++i)
        texts.Captions.push_back(u"Road number " + std::u16string(1, static_cast<char16_t>(u'A' + i)));
    ResetMapScript();
}

void RequestChoiceEvent()
{
    GameEvents[1] = TGameEvent{};
    GameEvents[1].Stage = -1;
    EventState.WindowShown = 0;
    EventState.ContinueStage = 0;
    EventState.CurrentStoryEvent = -1;
    OpenNextStoryEvent();
}

// The flow alone, without a window: what the driver costs before anything
// is laid out.
void BM_EventOpenFlow(benchmark::State& state)
{
    SetUpChoiceEvent();
    EventWindowHooks = TEventWindowHooks{};
    for (auto _ : state) {
        RequestChoiceEvent();
        benchmark::DoNotOptimize(EventState.Choices.data());
    }
    state.counters["pages"] = static_cast<double>(EventState.DialoguePages.size());
    state.counters["choices"] = static_cast<double>(EventState.Choices.size());
}
BENCHMARK(BM_EventOpenFlow)->Unit(benchmark::kMicrosecond);

// The real window on a device that only counts: the driver's call, the
// first page laid out in the window's lists (header, body, the 12 choices)
// and the window's first frame drawn into the scene's lists. The arena's
// load and the scene's render stay outside the timed part; the render is
// reported apart.
void BM_EventWindowOpen(benchmark::State& state)
{
    static TScreenBench bench(100000);
    InstallGameWiring();
    EventScreen_Create();
    EventResultsPanel_Create();
    SetUpChoiceEvent();
    bench.Activate(EventState.Window);
    EventState.Window->State = GUI_STATE_ACTIVE;
    double renderMs = 0;
    for (auto _ : state) {
        RequestChoiceEvent();
        EventState.Window->Draw();
        EventResultsPanel_Fill();
        state.PauseTiming();
        const auto start = std::chrono::steady_clock::now();
        bench.Scene->Render(false);
        renderMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        Now += 16;
        state.ResumeTiming();
    }
    state.counters["pages"] = static_cast<double>(EventState.DialoguePages.size());
    state.counters["choices"] = static_cast<double>(EventState.Choices.size());
    state.counters["render_ms"] = renderMs / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    EventScreen_Free();
    delete EventState.Window;
    EventState.Window = nullptr;
}
BENCHMARK(BM_EventWindowOpen)->Unit(benchmark::kMicrosecond);

// The same event's last page: the choice list of 12 answers laid out under
// the text, and its frame drawn.
void BM_EventWindowChoicePage(benchmark::State& state)
{
    static TScreenBench bench(100000);
    InstallGameWiring();
    EventScreen_Create();
    EventResultsPanel_Create();
    SetUpChoiceEvent();
    bench.Activate(EventState.Window);
    EventState.Window->State = GUI_STATE_ACTIVE;
    RequestChoiceEvent();
    for (auto _ : state) {
        ShowEventPage(static_cast<int32_t>(EventState.DialoguePages.size()) - 1);
        EventState.Window->Draw();
        EventResultsPanel_Fill();
        state.PauseTiming();
        bench.Scene->Render(false);
        Now += 16;
        state.ResumeTiming();
    }
    state.counters["choices"] = static_cast<double>(EventState.Choices.size());
    EventScreen_Free();
    delete EventState.Window;
    EventState.Window = nullptr;
}
BENCHMARK(BM_EventWindowChoicePage)->Unit(benchmark::kMicrosecond);

} // namespace
