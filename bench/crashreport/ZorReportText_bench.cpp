// Completing and composing a report of about 200 KB from fixed sources with
// one listener: the listener must hear of the complete report once.
#include <benchmark/benchmark.h>

#include <atomic>

#include "crashreport/core/exception/zorExcept_Examine.h"
#include "crashreport/core/report/zorReportText.h"
#include "tests/fakes/FakeReportSources.h"

namespace {

// Global because Listener is a plain function without state of its own; it is set back to 0 before
// each report.
std::atomic<int> Notifications{0};
void Listener(bool complete, const std::u16string&, const std::shared_ptr<IZXException>&)
{
    if (complete)
        ++Notifications;
}

void BM_CompleteAndCompose(benchmark::State& state)
{
    LinkInspection();
    LinkReportText();
    TFakeReportSources sources;
    std::string stack;
    // Starting at 10000 keeps the number at five digits, so each address has 16: i = 7 gives
    // 0000000000410007.
    for (int i = 0; i < 500; ++i)
        stack += "00000000004" + std::to_string(10000 + i) + " duskmarch QX9_Render.cpp 123 TRender.DrawScene\r\n";
    sources.Stacks->Default.Text = stack; // about 40 KB per thread
    // Adding the id to u'0' gives a single digit, which holds for ids up to 9.
    for (uint32_t id = 1; id <= 5; ++id)
        sources.Threads->Add(id, u"thread ($" + std::u16string(1, u'0' + id) + u")");
    int notified = 0, runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new failure for each round, set up while the clock stands, so no round starts from an
        // earlier one's state.
        auto failure = TIZXException::Create(ModuleSettings());
        failure->WriteSettingBool("ListThreads", true);
        failure->SetWantReport(true);
        failure->SetDeferCompletion(true);
        failure->SetFailure(ZorFailureException, std::make_exception_ptr(EAccessViolation("x")), 0x401000, 2);
        failure->AddReportListener(Listener, false);
        // Cleared after the set-up, so only notifications from composing the text are counted.
        Notifications = 0;
        state.ResumeTiming();
        benchmark::DoNotOptimize(failure->ReportTextEx(true).size());
        state.PauseTiming();
        notified += Notifications;
        ++runs;
        // Freed before the clock goes on, which keeps the clean-up out of the time.
        failure.reset();
        state.ResumeTiming();
    }
    // The expected value is 1: ten reports with ten notifications. The test avoids a division by
    // zero when no round ran.
    state.counters["complete notifications per report"] = runs ? static_cast<double>(notified) / runs : 0;
}
BENCHMARK(BM_CompleteAndCompose)->Unit(benchmark::kMillisecond);

} // namespace
