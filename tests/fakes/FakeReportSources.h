// Stand-ins for the thread, stack and listing sources of the bug report text:
// fixed threads with fixed states, call stacks made from a table, and a
// listing that names what it was asked for.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "crashreport/core/report/zorReportText.h"
#include "crashreport/diagnostics/support/zorStrings.h"

// Answers the report's questions about threads from a table that the test fills through Add or
// directly. An unknown id is no error: it has an empty caption, a creator of 0 and no readable
// state.
class TFakeThreadSource final : public IReportThreadSource {
public:
    struct TThread {
        std::u16string Caption;
        // False makes ReadState fail, as for a thread whose state cannot be had.
        bool Readable = true;
        TThreadState State;
        uintptr_t CreatorAddress = 0;
        uint32_t CreatorThread = 0;
    };
    uint32_t Main = 1;
    // Keeps the order of the Add calls, which the map, sorted by id, would lose.
    std::vector<uint32_t> Ids;
    std::map<uint32_t, TThread> Threads;

    // Gives each thread its own stack range: id 2 gets 0x2000 to 0x2800. The start is also the key
    // under which TFakeStackSource::ByStackStart looks for that thread's text.
    void Add(uint32_t id, std::u16string caption, bool readable = true)
    {
        Ids.push_back(id);
        TThread& t = Threads[id];
        t.Caption = std::move(caption);
        t.Readable = readable;
        t.State.StackStart = 0x1000 * id;
        t.State.StackEnd = 0x1000 * id + 0x800;
    }
    std::vector<uint32_t> ThreadIds() override { return Ids; }
    uint32_t MainThreadId() override { return Main; }
    std::u16string Caption(uint32_t id) override
    {
        const auto it = Threads.find(id);
        return it == Threads.end() ? std::u16string() : it->second.Caption;
    }
    // For an unknown id the lookup adds an empty record to Threads, but not to Ids.
    uintptr_t CreatorAddress(uint32_t id) override { return Threads[id].CreatorAddress; }
    uint32_t CreatorThread(uint32_t id) override { return Threads[id].CreatorThread; }
    bool ReadState(uint32_t id, TThreadState& state) override
    {
        const auto it = Threads.find(id);
        // On failure the caller's state is left as it was.
        if (it == Threads.end() || !it->second.Readable)
            return false;
        state = it->second.State;
        return true;
    }
};

// Each thread's stack is the lines given for it (by the record's start
// pointer), its checksums those given.
class TFakeStackSource final : public IReportStackSource {
public:
    struct TStack {
        std::string Text;
        uint32_t Checksum1 = 0, Checksum2 = 0;
        bool HasLineInfo = false;
        uintptr_t FunctionStart = 0;
    };
    // A thread whose stack start is not listed here gets Default.
    std::map<uintptr_t, TStack> ByStackStart;
    TStack Default{"0000000000401000 duskmarch main\r\n0000000000401100 duskmarch start", 0x11111111, 0x22222222, true,
                   0x401000};
    // Lets a test see how often a stack was traced.
    int Calls = 0;

    TTraceResult TraceStack(const TTraceRequest& request) override
    {
        ++Calls;
        // The request must carry a record; it is read without a check.
        const auto it = ByStackStart.find(request.Record->StackStart);
        const TStack& s = it == ByStackStart.end() ? Default : it->second;
        TTraceResult r;
        r.Text = s.Text;
        r.Checksum1 = s.Checksum1;
        r.Checksum2 = s.Checksum2;
        r.HasLineInfo = s.HasLineInfo;
        r.FunctionStart = s.FunctionStart;
        // Echoed from the request, so a test can follow the exception address into the report.
        r.FunctionAddress = request.Record->ExceptionAddress;
        return r;
    }
    std::string FormatStackItem(uintptr_t address) override { return AddressTextA(address); }
};

// The text holds both addresses in decimal, so 0x401000 appears as 4198400.
class TFakeListingSource final : public IReportListingSource {
public:
    std::string GetCleartextDisAsm(uintptr_t start, uintptr_t marked, int32_t, bool) override
    {
        return "listing of " + std::to_string(start) + " at " + std::to_string(marked);
    }
};

// Puts fake sources in for one test and the real ones back afterwards.
struct TFakeReportSources {
    std::shared_ptr<TFakeThreadSource> Threads = std::make_shared<TFakeThreadSource>();
    std::shared_ptr<TFakeStackSource> Stacks = std::make_shared<TFakeStackSource>();
    std::shared_ptr<TFakeListingSource> Listing = std::make_shared<TFakeListingSource>();
    // The sources are shared by the whole program, so two of these objects must not overlap: the
    // first to go also takes out the other's sources. The members stay open to the test, which can
    // fill them after this call.
    TFakeReportSources() { SetReportSources(Threads, Stacks, Listing); }
    ~TFakeReportSources() { SetReportSources(nullptr, nullptr, nullptr); }
};
