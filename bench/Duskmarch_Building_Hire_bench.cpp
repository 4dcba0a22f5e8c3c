// The Hire and Encounters tabs' rules: one wheel step with the nine cards'
// tops and visibility, and twenty encounter rows' preambles, talk texts and
// offsets. The window's objects are not moved here.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "screens/party/Duskmarch_Building_Encounters.h"
#include "screens/party/Duskmarch_Building_Hire.h"

namespace {

void BM_HireWheelRules(benchmark::State& state)
{
    // Position carries over between iterations, so successive steps measure different scroll
    // positions.
    double position = 0;
    int32_t delta = -120;
    for (auto _ : state) {
        position = HireWheelPosition(9, position, delta);
        // Reaching either end reverses the wheel, which keeps the cards sweeping back and forth
        // instead of resting at a limit.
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
    // Built before timing starts. Each text gets its own tag, from Knighta for i = 0 to Knightt
    // for i = 19, with words before and after the block for ParsePreamble to separate.
    for (int32_t i = 0; i < 20; i++)
        texts.push_back(u"The hall is loud tonight. <preamb=Knight" + std::u16string(1, static_cast<char16_t>(u'a' + i)) +
                        u">A tall knight in a grey cloak waits by the fire and nods to you.</preamb> More text "
                        u"follows the block, as story texts do.");
    const std::u16string with = u"Speak with <MetArmy>.";
    const std::u16string leader = u"Hail the leader of <MetArmy>.";
    for (auto _ : state) {
        // One offset, taken at 0.5, serves all twenty rows of the pass.
        const int32_t offset = EncounterScrollOffset(20, 0.5);
        int32_t sum = 0;
        for (int32_t i = 0; i < 20; i++) {
            const TPreamble p = ParsePreamble(texts[static_cast<size_t>(i)]);
            benchmark::DoNotOptimize(EncounterCaptionKey(p.Tag, false));
            benchmark::DoNotOptimize(IsPreambleTagFileName(p.Tag));
            const std::u16string talk = ArmyTalkText(i % 2 != 0 ? u"the grey riders" : u"", u"Army 7", with, leader);
            sum += EncounterRowOffset(i, offset) + static_cast<int32_t>(talk.size() + p.Text.size());
        }
        // Row offsets and text lengths meet in this sum; using it here keeps the compiler from
        // dropping the work behind them.
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_EncounterRowsRules_20);

} // namespace

BENCHMARK_MAIN();
