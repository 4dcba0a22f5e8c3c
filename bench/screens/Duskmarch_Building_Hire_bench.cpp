// The Hire and Encounters tabs: their rules alone (one wheel step with the
// nine cards' tops and visibility, twenty encounter rows' preambles, talk
// texts and offsets), and the tabs in the building window on a device that
// only counts (the Hire tab's fill over nine offered slots, one wheel step
// with the cards laid out, twenty encounter rows filled and laid out).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/ScreenBench.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/story/StoryEvents.h"
#include "model/tables/Global.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/kit/Duskmarch_Inventory.h"
#include "screens/kit/panels/Duskmarch_PersIcon.h"
#include "screens/kit/panels/Duskmarch_PersPanels.h"
#include "screens/party/Duskmarch_Building.h"
#include "screens/party/Duskmarch_BuildingState.h"
#include "screens/party/Duskmarch_Building_Encounters.h"
#include "screens/party/Duskmarch_Building_EncountersTab.h"
#include "screens/party/Duskmarch_Building_Hire.h"
#include "screens/party/Duskmarch_Building_HireTab.h"
#include "tests/support/WorldBuilder.h"

namespace {

// Times the two tabs at two levels: the layout and text rules called with plain numbers, and the
// fill and wheel handlers run on a building window. THireTabBench writes a castle, the player's
// army and twenty events into the global tables before it creates the window. The window
// benchmarks share that one fixture through HireBench and the global BuildingState, so each
// selects its tab before its loop. The two fill benchmarks check the row or slot count afterwards
// and report an error when it is wrong.
void BM_HireWheelRules(benchmark::State& state)
{
    double position = 0;
    int32_t delta = -120;
    for (auto _ : state) {
        position = HireWheelPosition(9, position, delta);
        // Turning at either end keeps the position sweeping between 0 and 1; with a fixed sign it
        // would stay at one end and the loop would time the same layout again and again.
        if (position >= 1.0 || position <= 0.0)
            delta = -delta;
        const int32_t range = HireScrollRange(9, 150);
        for (int32_t n = 1; n <= HireCardCount; n++) {
            const THireCardVisibility v = ComputeHireCardVisibility(75, HireCardTop(75, n, 150, range, position));
            benchmark::DoNotOptimize(v);
        }
    }
}
BENCHMARK(BM_HireWheelRules);

void BM_EncounterRowsRules_20(benchmark::State& state)
{
    std::vector<std::u16string> texts;
    // Each text gets its own tag, from Knighta for row 0 to Knightt for row 19.
    for (int32_t i = 0; i < 20; i++)
        texts.push_back(u"The hall is loud tonight. <preamb=Knight" + std::u16string(1, static_cast<char16_t>(u'a' + i)) +
                        u">A tall knight in a grey cloak waits by the fire and nods to you.</preamb> More text "
                        u"follows the block, as story texts do.");
    const std::u16string with = u"Speak with <MetArmy>.";
    const std::u16string leader = u"Hail the leader of <MetArmy>.";
    for (auto _ : state) {
        const int32_t offset = EncounterScrollOffset(20, 0.5);
        int32_t sum = 0;
        for (int32_t i = 0; i < 20; i++) {
            const TPreamble p = ParsePreamble(texts[static_cast<size_t>(i)]);
            benchmark::DoNotOptimize(EncounterCaptionKey(p.Tag, false));
            benchmark::DoNotOptimize(IsPreambleTagFileName(p.Tag));
            // Odd rows pass a name and even rows an empty one, so both cases of the talk text are
            // timed, ten rows each.
            const std::u16string talk = ArmyTalkText(i % 2 != 0 ? u"the grey riders" : u"", u"Army 7", with, leader);
            sum += EncounterRowOffset(i, offset) + static_cast<int32_t>(talk.size() + p.Text.size());
        }
        // The sum takes in the offsets and text lengths of all rows, which keeps the compiler from
        // dropping the work behind them.
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_EncounterRowsRules_20);

// The harness world's castle offering nine slots and the tavern with twenty
// due events, in the building window.
struct THireTabBench : TScreenBench {
    THireTabBench() : TScreenBench(100000)
    {
        LoadIconSprites();
        LoadInventorySprites();
        LoadPanelSprites();
        CreateHintList();
        BuildScreenWorld();
        // Index 2 has to agree in MapBuildings, GameBuildings, the army's Building and
        // OpenBuilding, as all four mean the same castle.
        TMapBuilding& castle = MapBuildings[2];
        castle.HasHire = 1;
        GameBuildings[2].HireOpen = 1;
        // The unit type runs through 1 to 4: slot 1 gets 2, slot 4 gets 1 and slot 9 gets 2 again.
        // Both tables receive the same type for a slot.
        for (int32_t s = 1; s <= HireCardCount; s++) {
            castle.HireSlots[s].UnitType = static_cast<int16_t>(1 + s % 4);
            castle.HireSlots[s].PlayerMayHire = 1;
            castle.HireSlots[s].HireKind = static_cast<uint8_t>(s % 2);
            GameBuildings[2].HireSlots[s].UnitType = static_cast<int16_t>(1 + s % 4);
            GameBuildings[2].HireSlots[s].Stock = 3;
        }
        GameArmies[PlayerArmy].Building = 2;
        GameArmies[PlayerArmy].Gold = 100000;
        GameArmies[PlayerArmy].SupportLimit = 10;

        // Events are numbered from 1, so 21 entries are needed for event 20 to be a valid index;
        // entry 0 stays empty.
        StoryEventTexts.assign(21, TStoryEventText{});
        ActionEvents.clear();
        for (int32_t e = 1; e <= 20; e++) {
            StoryEventTexts[static_cast<size_t>(e)].Title = u"A voice at the fire";
            StoryEventTexts[static_cast<size_t>(e)].Text =
                u"<preamb=" + std::u16string(e % 2 != 0 ? u"Knight" : u"beer") +
                u">A tall figure in a grey cloak waits by the fire and nods to you as you come in.</preamb>"
                u" The rest of the talk follows.";
            ActionEvents.push_back(e);
        }
        BuildingScreen_Create();
        Activate(BuildingState.Window);
        BuildingState.Window->State = GUI_STATE_ACTIVE;
        BuildingState.OpenBuilding = 2;
        BuildingState.ArmyPanel.SetArmy(PlayerArmy);
        BuildingScreen_ShowTab(TabHire);
    }
};

THireTabBench& HireBench()
{
    // Built on the first call and kept until the program ends, so the setup is paid once and
    // whatever a benchmark changes in the window is still there for the next.
    static THireTabBench bench;
    return bench;
}

void BM_HireTabFill_9(benchmark::State& state)
{
    HireBench();
    BuildingState.CurrentTab = TabHire;
    for (auto _ : state)
        FillHireTab();
    // Checked after the loop, so that the timing of a fill with fewer cards is not reported as a
    // result for nine.
    if (BuildingState.HireOfferedCount != HireCardCount)
        state.SkipWithError("the castle does not offer nine slots");
}
BENCHMARK(BM_HireTabFill_9)->Unit(benchmark::kMicrosecond);

void BM_HireWheel(benchmark::State& state)
{
    HireBench();
    BuildingState.CurrentTab = TabHire;
    // Lays out the cards once outside the timing, so the loop measures wheel steps only.
    FillHireTab();
    int32_t delta = -120;
    for (auto _ : state) {
        const float before = BuildingState.HireScrollBar != nullptr ? BuildingState.HireScrollBar->Position : 0;
        GUI_Input.Wheel = delta;
        HireAreaWheel(BuildingState.HireArea);
        const float after = BuildingState.HireScrollBar != nullptr ? BuildingState.HireScrollBar->Position : 0;
        // A bar that did not move has reached an end, so the next step goes the other way. Without
        // a scroll bar both readings are 0 and the direction changes on every pass.
        if (after == before)
            delta = -delta;
    }
    // The input record is global; a step left in it would still be there for whatever reads the
    // wheel next.
    GUI_Input.Wheel = 0;
}
BENCHMARK(BM_HireWheel)->Unit(benchmark::kMicrosecond);

void BM_EncounterFill_20(benchmark::State& state)
{
    HireBench();
    // Switched before the loop, so the timing covers filling the list and not the change of tab.
    BuildingScreen_ShowTab(TabEncounters);
    for (auto _ : state)
        FillBuildingEncounterList();
    if (BuildingState.EncounterShownRows != 20)
        state.SkipWithError("the tavern does not show twenty rows");
}
BENCHMARK(BM_EncounterFill_20)->Unit(benchmark::kMicrosecond);

} // namespace
