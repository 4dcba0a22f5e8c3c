/*
 * Traces the stacks of running test threads, of prepared address lists and of saved registers, and
 * compares names, text and checksums with what the helper functions here must give. The helpers
 * are real call sites: they are not inlined, and their addresses feed the prepared stacks, the
 * line formatting and the internal-error text. Expected names are spelled out with module and
 * unit, so the tests need a binary whose symbols and line information can be found. Some tests
 * share state that outlives a call: LastTrace carries a trace out of TraceLevelC, and the thread's
 * recorded exception address is put back after use.
 */
#include "crashreport/diagnostics/stacktrace/zorStackTrace.h"

#include <gtest/gtest.h>
#include <ucontext.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "crashreport/core/exception/zorExcept_Examine.h"
#include "crashreport/core/handling/zorExcept_Threads.h"
#include "crashreport/core/report/zorReportText.h"
#include "crashreport/diagnostics/stacktrace/zorMapFile.h"
#include "crashreport/diagnostics/support/zorStrings.h"
#include "crashreport/diagnostics/support/zorTools.h"

namespace {

// Three frames of our own, each kept by a call that is no tail call.
TTraceStackOutput LastTrace;
// Volatile, so a write placed after an inner call must really happen after it. That keeps the
// caller's frame on the stack while the inner call runs; without such a write the compiler could
// turn the call into a jump and the frame would be missing from the trace.
volatile int Side = 0;

// Both branches take the same trace but from different source lines, so the position inside this
// function depends on the flag. The result goes through LastTrace because returning it would have
// to pass through the two outer levels.
__attribute__((noinline)) void TraceLevelC(bool otherSite)
{
    TTraceStackInput input;
    if (otherSite) {
        Side = Side + 1;
        LastTrace = TraceStack(input);
    } else {
        LastTrace = TraceStack(input);
    }
    Side = Side + 1;
}
__attribute__((noinline)) void TraceLevelB(bool otherSite)
{
    TraceLevelC(otherSite);
    Side = Side + 1;
}
__attribute__((noinline)) void TraceLevelA(bool otherSite)
{
    TraceLevelB(otherSite);
    Side = Side + 1;
}

std::string Narrow(const std::u16string& text)
{
    return WideToUtf8(text);
}

TEST(zorStackTrace, TraceOfTheCallingThreadListsItsFramesNewestFirst)
{
    TTraceStackOutput traces[2];
    // One call in a loop, so both rounds come from the same source line. Two calls written out
    // would already differ in the test's own frame, and equal checksums could not be expected.
    for (TTraceStackOutput& trace : traces) {
        TraceLevelA(false);
        trace = LastTrace;
    }
    const TTraceStackOutput& first = traces[0];
    // Fatal on failure, since the loop below indexes the first three entries.
    ASSERT_GE(first.Stack.size(), 3u) << first.Text;
    const char* const names[] = {"(anonymous namespace).TraceLevelC(bool)", "(anonymous namespace).TraceLevelB(bool)",
                                 "(anonymous namespace).TraceLevelA(bool)"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Narrow(first.Stack[i].FunctionName), names[i]) << first.Text;
        EXPECT_EQ(Narrow(first.Stack[i].Module), "test_crashreport") << i;
        EXPECT_EQ(Narrow(first.Stack[i].Unit), "zorStackTrace_test") << i;
        EXPECT_GT(first.Stack[i].Line, 0) << i;
    }
    EXPECT_TRUE(first.HasLineInfo);
    // Every printed line is one entry of the call stack.
    EXPECT_EQ(SplitLinesA(first.Text).size(), first.Stack.size()) << first.Text;

    EXPECT_EQ(traces[1].Checksum1, first.Checksum1);
    EXPECT_EQ(traces[1].Checksum2, first.Checksum2) << first.Text << "\n---\n" << traces[1].Text;
    // The flag moves the innermost position to TraceLevelC's other call, and this call itself
    // stands on another line than the one in the loop. The function names stay the same, so the
    // checksum has to depend on positions within functions too.
    TraceLevelA(true);
    EXPECT_NE(LastTrace.Checksum1, first.Checksum1) << LastTrace.Text;
}

// Return addresses just after real call sites of two functions.
__attribute__((noinline)) uintptr_t ReturnAddressOfCaller()
{
    // Level 0 is the address this function returns to, just behind the call in CallSiteA or
    // CallSiteB. If it were inlined there, the builtin would give the return address of that
    // caller instead, which lies in the test.
    return reinterpret_cast<uintptr_t>(__builtin_extract_return_addr(__builtin_return_address(0)));
}
__attribute__((noinline)) uintptr_t CallSiteA()
{
    const uintptr_t address = ReturnAddressOfCaller();
    Side = Side + 1;
    return address;
}
__attribute__((noinline)) uintptr_t CallSiteB()
{
    const uintptr_t address = ReturnAddressOfCaller();
    Side = Side + 3; // not the same code as A's, which the compiler would fold into one
    return address;
}

// The records are oldest first, while the resulting trace is newest first. The listed frames come
// from the prepared text, not from the calls that lead here.
TTraceStackOutput TracePrepared(const std::vector<std::pair<bool, uintptr_t>>& records)
{
    TTraceStackInput input;
    input.PlainThread = true;
    input.PreparedStackText = PreparedStackText(records);
    return TraceStack(input);
}

std::vector<std::string> FunctionNames(const TTraceStackOutput& trace)
{
    std::vector<std::string> names;
    for (const TStackItem& item : trace.Stack)
        names.push_back(Narrow(item.FunctionName));
    return names;
}

TEST(zorStackTrace, PreparedStacksCollapseRepetitions)
{
    const uintptr_t a = CallSiteA(), b = CallSiteB();
    const std::string nameA = "(anonymous namespace).CallSiteA()", nameB = "(anonymous namespace).CallSiteB()";
    struct Case {
        const char* name;
        std::vector<std::pair<bool, uintptr_t>> records; // oldest first
        std::vector<std::string> expected;               // newest first
    };
    // Repeats are judged on neighbouring runs, not on names seen before. A B A B reads B A B A
    // from the newest, and the repeated pair stays once as B A. In A B B A just the inner B B
    // shrinks; the two A are not neighbours, so both stay.
    const Case cases[] = {
        {"A B", {{true, a}, {true, b}}, {nameB, nameA}},
        {"A B A B", {{true, a}, {true, b}, {true, a}, {true, b}}, {nameB, nameA}},
        {"A A A", {{true, a}, {true, a}, {true, a}}, {nameA}},
        {"A B B A", {{true, a}, {true, b}, {true, b}, {true, a}}, {nameA, nameB, nameA}},
    };
    for (const Case& c : cases) {
        const TTraceStackOutput trace = TracePrepared(c.records);
        EXPECT_EQ(FunctionNames(trace), c.expected) << c.name << "\n" << trace.Text;
    }
}

// A stack range that was given but cannot be read yields an empty result. It does not fall back to
// the calling thread's stack, which is what an input left at its defaults gets in TraceLevelC.
TEST(zorStackTrace, UnreadableStackGivesNothing)
{
    TTraceStackInput input;
    input.Stack.StackStart = 0x10000;
    input.Stack.StackEnd = 0x20000;
    const TTraceStackOutput trace = TraceStack(input);
    EXPECT_EQ(trace.Text, "");
    EXPECT_EQ(trace.Checksum1, 0u);
    EXPECT_EQ(trace.Checksum2, 0u);
    EXPECT_TRUE(trace.Stack.empty());
}

TEST(zorStackTrace, FormatStackItem)
{
    // Memory of no module: the address, " +0" with relative addresses, " ???".
    std::vector<char> heap(64);
    const auto address = reinterpret_cast<uintptr_t>(heap.data());
    EXPECT_EQ(FormatStackItem(address, true, false), AddressTextA(address) + " +0 ???");
    EXPECT_EQ(FormatStackItem(address, false, false), AddressTextA(address) + " ???");
    EXPECT_EQ(AddressTextA(address).size(), 16u);

    const uintptr_t b = CallSiteB();
    const std::string line = FormatStackItem(b, true, true);
    // Searching backwards from position 0 can match at the very start alone, so this is a test for
    // a prefix.
    EXPECT_EQ(line.rfind(AddressTextA(b) + " +", 0), 0u) << line;
    EXPECT_NE(line.find(" test_crashreport zorStackTrace_test "), std::string::npos) << line;
    EXPECT_NE(line.find(" +"), std::string::npos) << line;
    // 33 is the length of the expected name: 21 for the namespace part, 1 for the dot and 11 for
    // CallSiteB(). The name must therefore end the line.
    EXPECT_EQ(line.substr(line.size() - 33), "(anonymous namespace).CallSiteB()") << line;
}

TEST(zorStackTrace, InternalErrorsNameTheThrowSiteWhileAnExceptionIsHandled)
{
    EXPECT_EQ(ReportInternalError("Phase"), ">> internal error in Phase");
    const uintptr_t site = CallSiteB();
    // The recorded address outlives this test, so it is kept here and restored after each time a
    // planted one has been used.
    const uintptr_t saved = ThreadExceptionState().Address;
    std::string inside;
    try {
        throw std::runtime_error("inside");
    } catch (const std::exception&) {
        ThreadExceptionState().Address = site; // as the throw hook records it
        inside = ReportInternalError("Phase", true, false);
    }
    ThreadExceptionState().Address = saved;
    // The second line must describe the planted address in CallSiteB, not the place of the throw
    // above, which shows that the text is built from the recorded state.
    EXPECT_EQ(inside, ">> internal error in Phase:\r\n" + FormatStackItem(site, true, false));
    EXPECT_NE(inside.find("CallSiteB()"), std::string::npos) << inside;
    // Outside a handler the site kept from an earlier throw says nothing.
    ThreadExceptionState().Address = site;
    EXPECT_EQ(ReportInternalError("Phase"), ">> internal error in Phase");
    ThreadExceptionState().Address = saved;
}

TEST(zorStackTrace, CallInstructionsBeforeAnAddress)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes; // ending at the address
        bool call;
    };
    // Opcode FF is shared by several instructions; the middle three bits of the next byte choose
    // one. D0 holds 2 there, a call, E0 holds 4, a jmp, and 75 holds 6, a push. FF 55 still needs
    // a displacement byte, so that call would end one byte past the address and must not count.
    const Case cases[] = {
        {"call rel32", {0xE8, 1, 2, 3, 4}, true},
        {"call rax", {0xFF, 0xD0}, true},
        {"call r11", {0x41, 0xFF, 0xD3}, true},
        {"call [rip+disp32]", {0xFF, 0x15, 1, 2, 3, 4}, true},
        {"call [rbp+8]", {0xFF, 0x55, 0x08}, true},
        {"call [rsp]", {0xFF, 0x14, 0x24}, true},
        {"call [rsp+disp32]", {0xFF, 0x94, 0x24, 1, 2, 3, 4}, true},
        {"call [rax+disp32]", {0xFF, 0x90, 1, 2, 3, 4}, true},
        {"jmp rax", {0xFF, 0xE0}, false},
        {"push [rbp+8]", {0xFF, 0x75, 0x08}, false},
        {"nops", {0x90, 0x90}, false},
        {"call [rbp+8] cut short", {0xFF, 0x55}, false},
    };
    for (const Case& c : cases) {
        // The bytes end 4 before the buffer's end, with nops on both sides. The longest case, 7
        // bytes, fills offsets 5 to 11 and the address is offset 12, so a look backwards still
        // finds 5 nops inside the buffer.
        std::vector<uint8_t> buffer(16, 0x90);
        std::copy(c.bytes.begin(), c.bytes.end(), buffer.end() - static_cast<ptrdiff_t>(c.bytes.size()) - 4);
        const auto address = reinterpret_cast<uintptr_t>(buffer.data()) + buffer.size() - 4;
        EXPECT_EQ(FollowsCallInstruction(address), c.call) << c.name;
    }
}

// A context saved in the thread itself stands for one the capture layer keeps.
__attribute__((noinline)) TTraceStackOutput TraceFromSavedContext()
{
    ucontext_t context;
    // The saved rip and rsp are those after getcontext returns, so this function is the top frame.
    // The context describes the live stack without copying it, which is why the trace must be
    // taken before this function returns.
    getcontext(&context);
    TTraceStackInput input;
    input.Failing = true;
    input.Stack.Context = &context;
    input.Stack.Rip = static_cast<uintptr_t>(context.uc_mcontext.gregs[REG_RIP]);
    input.FailureAddress = input.Stack.Rip;
    input.Stack.StackStart = static_cast<uintptr_t>(context.uc_mcontext.gregs[REG_RSP]);
    input.Stack.StackEnd = StackEndOf(input.Stack.StackStart);
    TTraceStackOutput trace = TraceStack(input);
    Side = Side + 1;
    return trace;
}

TEST(zorStackTrace, TraceFromASavedContext)
{
    ucontext_t context;
    getcontext(&context);
    // Checked on its own first, so a missing unwinder fails with its own message instead of as a
    // wrong name further down.
    const std::vector<TUnwoundFrame> frames = UnwindContext(context);
    ASSERT_GE(frames.size(), 2u) << "libunwind is not there";
    const TTraceStackOutput trace = TraceFromSavedContext();
    ASSERT_GE(trace.Stack.size(), 2u) << trace.Text;
    EXPECT_EQ(Narrow(trace.Stack[0].FunctionName), "(anonymous namespace).TraceFromSavedContext()") << trace.Text;
    // TEST builds its class name from the suite and test names, so renaming this test changes the
    // expected text.
    EXPECT_EQ(Narrow(trace.Stack[1].FunctionName),
              "(anonymous namespace).zorStackTrace_TraceFromASavedContext_Test.TestBody()")
        << trace.Text;
}

// The unwinder is loaded beside the run-time's own: exceptions still travel
// through several frames, in several threads at once.
__attribute__((noinline)) void ThrowFrom(int depth)
{
    if (depth == 0)
        throw std::runtime_error("deep");
    ThrowFrom(depth - 1);
    Side = Side + 1;
}

TEST(zorStackTrace, ExceptionsStillUnwindWithTheUnwinderLoaded)
{
    ucontext_t context;
    getcontext(&context);
    // The result is not needed; the call makes sure the unwinder is loaded before the first throw.
    UnwindContext(context);
    std::atomic<int> caught{0};
    auto body = [&caught] {
        for (int i = 0; i < 50; ++i) {
            try {
                ThrowFrom(8);
            } catch (const std::runtime_error& e) {
                if (std::string(e.what()) == "deep")
                    ++caught;
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(body);
    body();
    for (std::thread& t : threads)
        t.join();
    // Four threads and this one run the body, 50 throws each: 5 * 50 = 250. Each throw passes
    // through nine frames of ThrowFrom, depths 0 to 8.
    EXPECT_EQ(caught.load(), 250);
}

// The report's stack source traces a thread record of the report: here the
// failing thread is this one, with registers saved on the spot.
__attribute__((noinline)) TTraceResult ReportTraceOfThisThread()
{
    ucontext_t context;
    getcontext(&context);
    const TZorRegisters registers = RegistersFromContext(context.uc_mcontext);
    TThreadStack record;
    record.IsFailingThread = true;
    record.ExceptionAddress = registers.Rip;
    record.StackStart = registers.Rsp;
    TTraceRequest request;
    // The request holds pointers to locals, so record and registers must live until the trace is
    // done.
    request.Record = &record;
    request.Registers = &registers;
    TTraceResult result = MakeStackTraceSource()->TraceStack(request);
    Side = Side + 1;
    return result;
}

TEST(zorStackTrace, ReportSourceTracesTheRecordsStack)
{
    const TTraceResult result = ReportTraceOfThisThread();
    ASSERT_FALSE(result.Stack.empty()) << result.Text;
    EXPECT_EQ(Narrow(result.Stack[0].FunctionName), "(anonymous namespace).ReportTraceOfThisThread()") << result.Text;
    EXPECT_NE(result.Text.find(" zorStackTrace_test "), std::string::npos) << result.Text;
    EXPECT_NE(result.Checksum1, 0u);
    EXPECT_TRUE(result.HasLineInfo);
    EXPECT_NE(result.FunctionStart, 0u);

    // A record without a readable stack gives the placeholder text.
    TThreadStack none;
    TTraceRequest request;
    request.Record = &none;
    // TraceStack itself answers an unreadable stack with empty text; the report source puts a
    // visible line in its place.
    EXPECT_EQ(MakeStackTraceSource()->TraceStack(request).Text, ">> stack not accessible");
}

} // namespace
