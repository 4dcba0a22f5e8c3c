// Function analysis: 32-bit fixtures at a fake address with injected memory
// and routines, and this program's own 64-bit functions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "crashreport/diagnostics/disasm/zorDisAsm.h"
#include "tests/crashreport/diagnostics/zorDisAsm_Switch8.h"
#include "tests/crashreport/diagnostics/zorDisAsm_TestImage.h"

namespace {

// Runs the analysis on the code at `offset` in the fake image, through image.env. A test that
// swaps the memory or sets a callback must do so before this call. With the default `known`, no
// address is named as a special routine.
TFunctionInfo Analyse(TFakeImage& image, size_t offset = 0, const TKnownRoutines& known = {})
{
    return AnalyseFunctionIn(image.env, TFakeImage::At(offset), known);
}

// Matches the exact start address only. An address in the middle of a range gives null, which is
// how the tests show that no separate range begins there. The pointer refers into info.ranges, so
// it must not outlive `info`.
const TCodeRange* RangeAt(const TFunctionInfo& info, uintptr_t start)
{
    for (const TCodeRange& r : info.ranges)
        if (r.start == start)
            return &r;
    return nullptr;
}

// cmp eax, 5; ja default; jmp [eax*4+table]; table of six; six cases; default.
void PutCaseFunction(TFakeImage& image, uint8_t conditional)
{
    // The compare takes three bytes and the short jump two, so the jump's displacement counts from
    // 0x05: 0x05 + 0x43 = 0x48, the default. The caller picks the condition, which decides whether
    // index 5 still reaches the table.
    image.Put(0x00, {0x83, 0xF8, 0x05});
    image.Put(0x03, {conditional, 0x43}); // to 0x48
    image.Put(0x05, {0xFF, 0x24, 0x85});
    // The address field fills 0x08 to 0x0B, so the table follows the jump without a gap. Its six
    // entries of 4 bytes take 0x0C to 0x23, and the first case begins at 0x24.
    image.Put32(0x08, static_cast<uint32_t>(TFakeImage::At(0x0C)));
    for (int i = 0; i < 6; ++i) {
        // Each case is a five-byte mov and a one-byte ret, hence the step of 6. Case 5 begins at
        // 0x42 and ends at 0x47, right before the default. Moving one part means recomputing the
        // displacement and the table.
        image.Put32(0x0C + 4 * i, static_cast<uint32_t>(TFakeImage::At(0x24 + 6 * i)));
        image.Put(0x24 + 6 * i, {0xB8, uint8_t(i), 0, 0, 0, 0xC3}); // mov eax, i; ret
    }
    image.Put(0x48, {0xC3});
}

} // namespace

TEST(ZorDisAsmFunction, SingleReturn)
{
    TFakeImage image;
    image.Put(0, {0xC3});
    const TFunctionInfo info = Analyse(image);
    ASSERT_TRUE(info.valid);
    EXPECT_EQ(info.entry, TFakeImage::At(0));
    EXPECT_EQ(info.codeStart, TFakeImage::At(0));
    EXPECT_EQ(info.codeSize, 1u);
    ASSERT_EQ(info.ranges.size(), 1u);
    EXPECT_EQ(info.ranges[0].last, TFakeImage::At(0));
    // One byte of code leaves no room for a patch at the entry, yet the function can still be
    // copied.
    EXPECT_FALSE(info.patchable);
    EXPECT_TRUE(info.copyPlan.possible);
    // The plan asks for the code size plus 4 bytes: 1 + 4 = 5. No branch goes through a pointer
    // here, which would add to it.
    EXPECT_EQ(info.copyPlan.size, 5u);
}

// Checks that the size of a case table comes from the compare and the condition before the jump,
// not from what the bytes behind it look like. The same image, with six plausible entries in it,
// is analysed under two conditions.
TEST(ZorDisAsmFunction, CaseTables)
{
    struct TRow {
        uint8_t conditional;
        size_t entries;
    };
    // 0x77 is ja, which lets the indexes 0 to 5 through: six entries. 0x73 is jae, which also
    // sends 5 to the default, so five entries remain and the table ends at 0x1F instead of 0x23.
    for (const TRow row : {TRow{0x77, 6}, TRow{0x73, 5}}) {
        SCOPED_TRACE(row.entries);
        TFakeImage image;
        PutCaseFunction(image, row.conditional);
        const TFunctionInfo info = Analyse(image);
        ASSERT_TRUE(info.valid) << info.errorText;
        const TCodeRange* table = RangeAt(info, TFakeImage::At(0x0C));
        ASSERT_NE(table, nullptr);
        EXPECT_TRUE(table->isCaseTable);
        EXPECT_EQ(table->last - table->start + 1, 4 * row.entries);
        for (size_t i = 0; i < 6; ++i) {
            const TCodeRange* c = RangeAt(info, TFakeImage::At(0x24 + 6 * i));
            // Under jae the sixth case at 0x42 is still present and its address is still in memory
            // behind the table, but no path leads to it, so it must not become a range. The cases
            // that are reached name the indirect jump at 0x05 as their source, not the table.
            if (i < row.entries) {
                ASSERT_NE(c, nullptr) << i;
                EXPECT_EQ(c->source, TFakeImage::At(0x05));
            } else {
                EXPECT_EQ(c, nullptr);
            }
        }
        // The default is reached by the conditional jump and not through the table, so it is found
        // under both conditions.
        EXPECT_NE(RangeAt(info, TFakeImage::At(0x48)), nullptr);
    }
}

TEST(ZorDisAsmFunction, ACaseTableEndsWhereItsMemoryDoes)
{
    // cmp eax, 5; ja; jmp [eax*4+table]: of six entries only two lie in the image.
    TFakeImage image(TCodeMode::Bits32, 0x16);
    image.Put(0x00, {0x83, 0xF8, 0x05, 0x77, 0x0F, 0xFF, 0x24, 0x85});
    image.Put32(0x08, static_cast<uint32_t>(TFakeImage::At(0x0C)));
    image.Put32(0x0C, static_cast<uint32_t>(TFakeImage::At(0x14)));
    image.Put32(0x10, static_cast<uint32_t>(TFakeImage::At(0x14)));
    // Both entries and the ja (0x05 + 0x0F) lead to this ret at 0x14. The nop behind it is reached
    // by nothing, so the code size is 0x15 and not 0x16.
    image.Put(0x14, {0xC3, 0x90});
    const TFunctionInfo info = Analyse(image);
    ASSERT_TRUE(info.valid) << info.errorText;
    const TCodeRange* table = RangeAt(info, TFakeImage::At(0x0C));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->last, TFakeImage::At(0x13));
    EXPECT_EQ(info.codeSize, 0x15u);
}

// The rows pin down what makes an entry patchable: enough bytes, no jump back to the entry, no
// range that starts within the first bytes, and no instruction there such as loop. Each row must
// be valid code, so that a false result comes from the patch rule and not from a failed analysis.
TEST(ZorDisAsmFunction, Patchability)
{
    struct TRow {
        const char* what;
        std::vector<uint8_t> code;
        bool patchable;
    };
    // Displacements count from the next instruction. The jnz at offset 8 ends at 10, and 10 - 10
    // gives the entry. The loop and jz rows differ in the opcode alone and both lead to offset 7:
    // loop has just an 8-bit displacement, while jz also exists with a 32-bit one. The last row's
    // jz leads to 2 + 1 = 3, inside the first bytes.
    const TRow rows[] = {
        {"a single return", {0xC3}, false},
        {"seven nops and a return", {0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0xC3}, true},
        // nop x7; dec ecx; jnz entry; ret
        {"a jump back to the entry", {0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x49, 0x75, 0xF6, 0xC3}, false},
        // loop +5; nop x5; ret
        {"a loop in the first six bytes", {0xE2, 0x05, 0x90, 0x90, 0x90, 0x90, 0x90, 0xC3}, false},
        // jz +5; nop x5; ret
        {"a jz in the first six bytes", {0x74, 0x05, 0x90, 0x90, 0x90, 0x90, 0x90, 0xC3}, true},
        // jz +1: a range with a source three bytes after the entry
        {"a label after three bytes", {0x74, 0x01, 0x90, 0x90, 0x90, 0x90, 0x90, 0xC3}, false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.what);
        TFakeImage image;
        image.Put(0, row.code);
        const TFunctionInfo info = Analyse(image);
        ASSERT_TRUE(info.valid);
        EXPECT_EQ(info.patchable, row.patchable);
    }
}

namespace {
// Counts how often each address is decoded.
class TCountingMemory final : public TCodeMemory {
public:
    // Keeps a reference, so the wrapped memory must outlive this object.
    explicit TCountingMemory(const TCodeMemory& inner) : Inner(inner) {}
    // Plain reads pass through uncounted, so that reading a table or a pointer does not look like
    // a decode.
    bool Read(uintptr_t address, void* dest, size_t count) const override { return Inner.Read(address, dest, count); }
    size_t ReadPrefix(uintptr_t address, void* dest, size_t max) const override
    {
        // The prefix read stands for one decode of the instruction at `address`. The method is
        // const in the interface, which is why the map is mutable.
        ++Decodes[address];
        return Inner.ReadPrefix(address, dest, max);
    }
    mutable std::map<uintptr_t, int> Decodes;

private:
    const TCodeMemory& Inner;
};
} // namespace

// The entry is first read as one straight range; the jnz at its end then turns out to lead into
// its middle. The range must be cut in two there, with the instructions already read shared out
// rather than decoded a second time.
TEST(ZorDisAsmFunction, AJumpIntoAParsedRangeSplitsItWithoutParsingAgain)
{
    TFakeImage image;
    // inc eax; inc ecx; inc edx; inc ebx; dec ecx; jnz $401001; ret
    image.Put(0, {0x40, 0x41, 0x42, 0x43, 0x49, 0x75, 0xFA, 0xC3});
    TCountingMemory counting(image.memory);
    // The environment now points to a local object, so it must not be used once this test has
    // ended.
    image.env.memory = &counting;
    const TFunctionInfo info = Analyse(image);
    ASSERT_TRUE(info.valid);
    const TCodeRange* first = RangeAt(info, TFakeImage::At(0));
    const TCodeRange* second = RangeAt(info, TFakeImage::At(1));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The jnz at offset 5 ends at 7, and 7 - 6 = 1. The old range keeps just the inc at offset 0,
    // and the new one takes offsets 1 to 7 with the jnz as its source, although that jnz lies
    // inside it.
    EXPECT_EQ(first->last, TFakeImage::At(0));
    EXPECT_EQ(second->last, TFakeImage::At(7));
    EXPECT_EQ(second->source, TFakeImage::At(5));
    // An address that was not decoded reads as 0 from the map, so this catches both a second
    // decode and a missing one.
    for (size_t offset = 1; offset <= 4; ++offset)
        EXPECT_EQ(counting.Decodes[TFakeImage::At(offset)], 1) << offset;
    EXPECT_EQ(info.codeSize, 8u);
}

TEST(ZorDisAsmFunction, Failures)
{
    TFakeImage image;
    // This address lies outside the fake image. The error names the address asked for, since
    // nothing could be read there.
    const TFunctionInfo unmapped = AnalyseFunctionIn(image.env, 0x10000000, {});
    EXPECT_FALSE(unmapped.valid);
    EXPECT_EQ(unmapped.errorCode, AnalysisErrorNoMemory);
    EXPECT_EQ(unmapped.errorAddress, 0x10000000u);
    EXPECT_FALSE(unmapped.errorText.empty());

    // nop; ud2 (not in the map): invalid where decoding stopped.
    image.Put(0, {0x90, 0x0F, 0x0B});
    const TFunctionInfo invalid = Analyse(image);
    EXPECT_FALSE(invalid.valid);
    EXPECT_EQ(invalid.errorCode, AnalysisErrorInvalidCode);
    EXPECT_EQ(invalid.errorText, "Invalid code!");
    // The nop takes offset 0 and the two refused bytes 1 and 2. The address reported is the one
    // behind them, not the start of the bad instruction.
    EXPECT_EQ(invalid.errorAddress, TFakeImage::At(3));

    // An instruction that runs into a range found before it: jz +1 lands
    // inside the mov that follows it.
    TFakeImage overlap;
    // The jz ends at 2 and leads to 3, where 0xC3 is a ret. The fall-through at 2 reads the same
    // byte as part of a mov that covers 2 to 6. Both readings cannot hold at once, so the whole
    // analysis fails.
    overlap.Put(0, {0x74, 0x01, 0xB8, 0xC3, 0x00, 0x00, 0x00, 0xC3});
    const TFunctionInfo runs = Analyse(overlap);
    EXPECT_FALSE(runs.valid);
    EXPECT_EQ(runs.errorCode, AnalysisErrorInvalidCode);
}

TEST(ZorDisAsmFunction, TheRoutinesTheAnalysisKnows)
{
    const uintptr_t halt = 0x00402000;
    // call halt; then bytes that are no code
    TFakeImage image(TCodeMode::Bits32, 0x3000);
    image.Put(0, {0xE8});
    image.Put(1, Rel32(TFakeImage::At(5), halt));
    image.Put(5, {0x0F, 0x0B});
    image.Put(0x2000, {0xC3});
    // Without the hint the call is expected to return, so decoding goes on at offset 5 and meets
    // bytes that are refused.
    EXPECT_FALSE(Analyse(image).valid);
    TKnownRoutines known;
    known.haltRoutine = halt;
    const TFunctionInfo info = Analyse(image, 0, known);
    ASSERT_TRUE(info.valid);
    // With the hint the call ends its range, and the bytes at 5 are not looked at. The routine
    // itself is listed as an external branch and adds nothing to the code size.
    EXPECT_EQ(info.codeSize, 5u);
    ASSERT_EQ(info.externalBranches.size(), 1u);
    EXPECT_TRUE(info.externalBranches[0].isCall);
    EXPECT_EQ(info.externalBranches[0].target, halt);
}

// No branch leads to the handler. Its address appears just as the pushed immediate of a 32-bit
// exception frame, so the analysis has to recognise the three instructions together, linked
// through fs:[0], and follow that immediate.
TEST(ZorDisAsmFunction, ExceptionFrameHandler)
{
    TFakeImage image;
    image.Put(0x00, {0x68});
    image.Put32(0x01, static_cast<uint32_t>(TFakeImage::At(0x20))); // push handler
    image.Put(0x05, {0x64, 0xFF, 0x35, 0, 0, 0, 0});                // push fs:[0]
    image.Put(0x0C, {0x64, 0x89, 0x25, 0, 0, 0, 0});                // mov fs:[0], esp
    image.Put(0x13, {0xC3});
    image.Put(0x20, {0x31, 0xC0, 0xC3}); // the handler: xor eax, eax; ret
    const TFunctionInfo info = Analyse(image);
    ASSERT_TRUE(info.valid);
    EXPECT_NE(RangeAt(info, TFakeImage::At(0x20)), nullptr);
}

TEST(ZorDisAsmFunction, HandlerTable)
{
    const uintptr_t typed = 0x00402100;
    TFakeImage image(TCodeMode::Bits32, 0x3000);
    PutHandlerTableFunction(image, typed);
    TKnownRoutines known;
    // The table can be told from code only by the routine that reads it, so the analysis needs its
    // address. It lies inside the image, at offset 0x2100.
    known.typedHandlerTableHandler = typed;
    const TFunctionInfo info = Analyse(image, 0, known);
    ASSERT_TRUE(info.valid);
    const TCodeRange* table = RangeAt(info, TFakeImage::At(5));
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->isHandlerTable);
    // The table takes the 20 bytes from 5 to 0x18 and must be set apart as data. Its two handlers
    // at 0x20 and 0x30 become ranges of the function.
    EXPECT_EQ(table->last, TFakeImage::At(0x18));
    EXPECT_NE(RangeAt(info, TFakeImage::At(0x20)), nullptr);
    EXPECT_NE(RangeAt(info, TFakeImage::At(0x30)), nullptr);
    ASSERT_EQ(info.externalBranches.size(), 1u);
}

// A branch through a register cannot be settled from its own bytes. It is tried again with the
// register values held by the range it lies in, which covers a constant loaded just before a call.
TEST(ZorDisAsmFunction, UnresolvedBranchesAreRetriedWithTheRangeState)
{
    const uintptr_t routine = 0x00500000;
    TFakeImage image;
    image.Put(0x00, {0xB8});
    image.Put32(0x01, static_cast<uint32_t>(routine)); // mov eax, $500000
    image.Put(0x05, {0xFF, 0xD0, 0xC3});               // call eax; ret
    const TFunctionInfo info = Analyse(image);
    ASSERT_TRUE(info.valid);
    EXPECT_TRUE(info.unresolvedBranches.empty());
    ASSERT_EQ(info.externalBranches.size(), 1u);
    EXPECT_EQ(info.externalBranches[0].target, routine);
    // The target is not in the call but in the immediate of the mov, one byte after its opcode.
    // That field is what would have to change to redirect the call.
    EXPECT_EQ(info.externalBranches[0].targetField, TFakeImage::At(1));
    // The load changes the state, so a range starts after it and holds it.
    const TCodeRange* after = RangeAt(info, TFakeImage::At(5));
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->regState.regs[0].value, routine);

    // A jump that ends its range is not tried again; an unknown register stays open.
    TFakeImage jump;
    jump.Put(0x00, {0xB8});
    jump.Put32(0x01, static_cast<uint32_t>(TFakeImage::At(0x10)));
    jump.Put(0x05, {0xFF, 0xE0}); // jmp eax
    jump.Put(0x10, {0xC3});
    const TFunctionInfo open = Analyse(jump);
    ASSERT_TRUE(open.valid);
    ASSERT_EQ(open.unresolvedBranches.size(), 1u);
    EXPECT_FALSE(open.unresolvedBranches[0].isCall);
    // The jmp takes offsets 5 and 6. The constant in eax is known to the reader, yet the branch
    // stays on the open list, in contrast to the call above.
    EXPECT_EQ(open.unresolvedBranches[0].next, TFakeImage::At(7));
}

// An open jump leaves two bytes between the known code that nothing leads to. They become a range
// when they decode and are passed over when they do not, without failing the analysis.
TEST(ZorDisAsmFunction, GapSearch)
{
    // test eax, eax; jz +4; jmp eax; [gap]; ret
    for (const bool codeInGap : {true, false}) {
        SCOPED_TRACE(codeInGap);
        TFakeImage image;
        // The jz ends at 4 and leads to the ret at 8, while the jmp ends at 6. Offsets 6 and 7 are
        // the gap.
        image.Put(0, {0x85, 0xC0, 0x74, 0x04, 0xFF, 0xE0});
        image.Put(6, codeInGap ? std::vector<uint8_t>{0x90, 0x90} : std::vector<uint8_t>{0x0F, 0x0B});
        image.Put(8, {0xC3});
        const TFunctionInfo info = Analyse(image);
        ASSERT_TRUE(info.valid);
        // The size runs to the last known byte, so it is 9 in both cases and includes a gap that
        // holds no code.
        EXPECT_EQ(info.codeSize, 9u);
        EXPECT_EQ(RangeAt(info, TFakeImage::At(6)) != nullptr, codeInGap);
        EXPECT_EQ(info.unresolvedBranches.size(), 1u);
    }
}

// Two calls reach the same routine, one through a thunk inside the image and one straight through
// the pointer slot. Both must report the routine itself as target, or the same import would show
// up under two addresses.
TEST(ZorDisAsmFunction, ExternalBranchesFollowImportThunks)
{
    TFakeImage image(TCodeMode::Bits32, 0x3000);
    const uintptr_t thunk = TFakeImage::At(0x100);
    const uintptr_t slot = TFakeImage::At(0x200);
    const uintptr_t routine = 0x7F001000;
    image.Put(0x00, {0xE8});
    image.Put(0x01, Rel32(TFakeImage::At(5), thunk)); // call thunk
    image.Put(0x05, {0xFF, 0x15});
    image.Put32(0x07, static_cast<uint32_t>(slot)); // call [slot]
    image.Put(0x0B, {0xC3});
    image.Put(0x100, {0xFF, 0x25});
    image.Put32(0x102, static_cast<uint32_t>(slot)); // thunk: jmp [slot]
    image.Put32(0x200, static_cast<uint32_t>(routine));
    image.names[routine] = "ImportedRoutine";
    const TFunctionInfo info = Analyse(image);
    ASSERT_TRUE(info.valid);
    ASSERT_EQ(info.externalBranches.size(), 2u);
    EXPECT_EQ(info.externalBranches[0].target, routine); // through the thunk
    EXPECT_TRUE(info.externalBranches[0].isRelative);
    EXPECT_EQ(info.externalBranches[1].target, routine);
    // The slot's address is the operand of the second call, two bytes after its start at 5. It is
    // kept apart from the target, which is the value read from the slot.
    EXPECT_EQ(info.externalBranches[1].targetSlotField, TFakeImage::At(7));
    // codeSize + 4, and 4 for the branch through a pointer.
    EXPECT_EQ(info.copyPlan.size, info.codeSize + 4 + 4);
}

// The walk goes by address while the ranges stay in the order in which they were added. It takes
// and returns indexes: -1 asks for the first range and also marks the end, so an empty list ends
// at once.
TEST(ZorDisAsmFunction, NextRangeInOrder)
{
    TFunctionInfo info;
    EXPECT_EQ(NextRangeInOrder(-1, info), -1);
    for (uintptr_t start : {0x30, 0x10, 0x20}) {
        TCodeRange r;
        r.start = start;
        r.last = start + 0xF;
        info.ranges.push_back(r);
    }
    // The starts 0x30, 0x10 and 0x20 have the indexes 0, 1 and 2, which gives the walk 1, 2, 0.
    EXPECT_EQ(NextRangeInOrder(-1, info), 1);
    EXPECT_EQ(NextRangeInOrder(1, info), 2);
    EXPECT_EQ(NextRangeInOrder(2, info), 0);
    EXPECT_EQ(NextRangeInOrder(0, info), -1);
}

// ---------------------------------------------------------------------------
// This program's own functions

volatile int ZorTestSink;

// C linkage keeps the plain name that the symbol lookup searches for, and noinline keeps a body of
// its own. Multiples of 7 are added and the rest subtracted: {7, 3} gives 4. A count of zero or
// less gives 0 without reading `values`.
extern "C" __attribute__((noinline)) int ZorTestLoop(const int* values, int count)
{
    int sum = 0;
    for (int i = 0; i < count; ++i)
        sum += values[i] % 7 == 0 ? values[i] : -values[i];
    return sum;
}

// Holds a call that does not return next to a path that does, so an analysis that read on after
// the call to abort could run past the end of the function.
extern "C" __attribute__((noinline)) int ZorTestAbortIfNegative(int x)
{
    if (x < 0)
        abort();
    ZorTestSink = x;
    return ZorTestSink + 1;
}

namespace {

// The sizes of this program's symbols, from nm; empty without binutils.
std::map<std::string, std::pair<uintptr_t, uintptr_t>> SymbolSizes()
{
    std::map<std::string, std::pair<uintptr_t, uintptr_t>> sizes;
    char self[4096];
    // readlink writes no terminating zero, so one byte is held back and set below.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0)
        return sizes;
    self[n] = 0;
    FILE* pipe = popen(("nm --defined-only --print-size '" + std::string(self) + "' 2>/dev/null").c_str(), "r");
    // A missing nm does not show here, because popen starts a shell first. Its message is dropped
    // and no lines arrive, which leaves the map empty.
    if (pipe == nullptr)
        return sizes;
    char line[1024];
    while (fgets(line, sizeof(line), pipe) != nullptr) {
        std::istringstream in(line);
        std::string value, size, type, name;
        // Symbols with a size have four fields: value, size, type, name. Those without have three,
        // so reading the name fails and the line is skipped before the type letter could be parsed
        // as a number.
        if (in >> value >> size >> type >> name)
            sizes[name] = {std::stoull(value, nullptr, 16), std::stoull(size, nullptr, 16)};
    }
    pclose(pipe);
    return sizes;
}

} // namespace

TEST(ZorDisAsmFunction64, ExtentIsTheSymbolSize)
{
    const auto sizes = SymbolSizes();
    if (sizes.empty())
        GTEST_SKIP() << "binutils (nm) not installed";
    const std::pair<const char*, uintptr_t> functions[] = {
        {"ZorTestSwitch8", reinterpret_cast<uintptr_t>(&ZorTestSwitch8)},
        {"ZorTestLoop", reinterpret_cast<uintptr_t>(&ZorTestLoop)},
        {"ZorTestAbortIfNegative", reinterpret_cast<uintptr_t>(&ZorTestAbortIfNegative)},
    };
    for (const auto& [name, address] : functions) {
        SCOPED_TRACE(name);
        auto it = sizes.find(name);
        ASSERT_NE(it, sizes.end());
        const TFunctionInfo info = ScanFunctionAt(address);
        ASSERT_TRUE(info.valid) << info.errorText;
        EXPECT_EQ(info.codeStart, address);
        // Only the size from nm is compared. Its address is the one in the file, which differs
        // from the running one when the program is loaded elsewhere.
        EXPECT_EQ(info.codeSize, it->second.second);
        EXPECT_EQ(info.ranges[0].start, address);
    }
}

TEST(ZorDisAsmFunction64, SwitchOfEightCases)
{
    const uintptr_t entry = reinterpret_cast<uintptr_t>(&ZorTestSwitch8);
    const TFunctionInfo info = ScanFunctionAt(entry);
    ASSERT_TRUE(info.valid) << info.errorText;
    const TCodeRange* table = nullptr;
    for (const TCodeRange& r : info.ranges)
        if (r.isCaseTable)
            table = &r;
    ASSERT_NE(table, nullptr);
    // Eight entries of 4 bytes. They are offsets here and not addresses as in the 32-bit fixtures.
    EXPECT_EQ(table->last - table->start + 1, 32u);
    std::set<uintptr_t> targets;
    for (int i = 0; i < 8; ++i) {
        int32_t offset;
        memcpy(&offset, reinterpret_cast<const void*>(table->start + 4 * i), 4);
        // Each entry is signed and counts from the start of the table. It is widened with its sign
        // before the addition, so that cases below the table work: a table at 0x2000 with the
        // entry -0xE00 gives 0x1200.
        targets.insert(table->start + static_cast<intptr_t>(offset));
    }
    EXPECT_EQ(targets.size(), 8u);
    for (uintptr_t target : targets) {
        const TCodeRange* c = RangeAt(info, target);
        ASSERT_NE(c, nullptr);
        EXPECT_NE(c->source, 0u);
        EXPECT_GE(target, info.codeStart);
        EXPECT_LT(target, info.codeStart + info.codeSize);
    }
    // The dispatch through the table is resolved, not left open.
    for (const TUnresolvedBranch& u : info.unresolvedBranches)
        EXPECT_TRUE(u.isCall);
    for (int k = 0; k < 9; ++k)
        ZorTestSwitch8(k, 100);
}

TEST(ZorDisAsmFunction64, ACallThatNeverReturnsEndsItsRange)
{
    // A function of known extent: call a routine that never returns; nop; ret.
    TFakeImage image(TCodeMode::Bits64);
    const uintptr_t stop = TFakeImage::At(0x100);
    image.Put(0x00, {0xE8});
    image.Put(0x01, Rel32(TFakeImage::At(5), stop));
    image.Put(0x05, {0x90, 0xC3});
    image.Put(0x100, {0xC3});
    // The end is exclusive: the code fills offsets 0 to 6. The callback captures nothing, so it
    // repeats the offsets instead of using the locals above.
    image.env.functionExtentOf = [](const TDisAsmEnvironment&, uintptr_t address, TFunctionExtent& extent) {
        extent.start = TFakeImage::At(0);
        extent.end = TFakeImage::At(7);
        return address >= extent.start && address < extent.end;
    };
    image.env.isNonReturning = [](const TDisAsmEnvironment&, uintptr_t address) {
        return address == TFakeImage::At(0x100);
    };
    const TFunctionInfo info = Analyse(image);
    ASSERT_TRUE(info.valid) << info.errorText;
    ASSERT_EQ(info.ranges.size(), 2u);
    EXPECT_EQ(info.ranges[0].last, TFakeImage::At(4));
    EXPECT_EQ(info.ranges[1].start, TFakeImage::At(5));
    // No branch leads to the nop and the ret; they become a range because they lie in the known
    // extent. A source of 0 records that.
    EXPECT_EQ(info.ranges[1].source, 0u);
    EXPECT_EQ(info.codeSize, 7u);
    image.env.isNonReturning = nullptr;
    // Without the callback the call is taken to return, so all seven bytes form a single range.
    EXPECT_EQ(Analyse(image).ranges.size(), 1u);
}

TEST(ZorDisAsmFunction64, TheTypeSignatureAtTheEntryIsNoCode)
{
    // clang's function type check: jmp +6 over 'v' '2' and a type offset
    // whose bytes read as the start of a lea [rip+disp32], which would run
    // 3 bytes into the code; then call elsewhere; ret.
    TFakeImage image(TCodeMode::Bits64);
    image.Put(0x00, {0xEB, 0x06, 'v', '2', 0x48, 0x8D, 0x05, 0x00});
    image.Put(0x08, {0xE8});
    image.Put(0x09, Rel32(TFakeImage::At(0x0D), TFakeImage::At(0x100)));
    image.Put(0x0D, {0xC3});
    image.Put(0x100, {0xC3});
    image.env.functionExtentOf = [](const TDisAsmEnvironment&, uintptr_t address, TFunctionExtent& extent) {
        extent.start = TFakeImage::At(0);
        extent.end = TFakeImage::At(0x0E);
        return address >= extent.start && address < extent.end;
    };
    const TFunctionInfo info = Analyse(image);
    ASSERT_TRUE(info.valid) << info.errorText;
    // The six bytes at 2 to 7 belong to neither range. Decoding them would read a seven-byte lea
    // from 4 to 0x0A and lose the call that begins at 8.
    ASSERT_EQ(info.ranges.size(), 2u);
    EXPECT_EQ(info.ranges[0].start, TFakeImage::At(0));
    EXPECT_EQ(info.ranges[0].last, TFakeImage::At(1));
    EXPECT_EQ(info.ranges[1].start, TFakeImage::At(8));
    EXPECT_EQ(info.ranges[1].last, TFakeImage::At(0x0D));
    EXPECT_EQ(info.ranges[1].source, TFakeImage::At(0));
    // The call's return address is one the function's calls give.
    ASSERT_EQ(info.externalBranches.size(), 1u);
    EXPECT_TRUE(info.externalBranches[0].isCall);
    EXPECT_EQ(info.externalBranches[0].address, TFakeImage::At(8));
    EXPECT_EQ(info.externalBranches[0].next, TFakeImage::At(0x0D));
    EXPECT_EQ(info.externalBranches[0].target, TFakeImage::At(0x100));
    // A jump over other bytes is not that signature: they are read as code.
    image.Put(0x02, {0x90, 0x90});
    // With two nops in place of the letters, the lea swallows the start of the call and no range
    // begins at 8. The analysis result is a temporary, so the pointer is just compared with null.
    EXPECT_EQ(RangeAt(Analyse(image), TFakeImage::At(8)), nullptr);
}

TEST(ZorDisAsmFunction64, TheColdPartBelongsToTheFunction)
{
    // test eax, eax; jz cold; ret ... cold: xor eax, eax; ret; and a jump elsewhere.
    TFakeImage image(TCodeMode::Bits64);
    image.Put(0x00, {0x85, 0xC0, 0x0F, 0x84});
    image.Put(0x04, Rel32(TFakeImage::At(8), TFakeImage::At(0x100)));
    image.Put(0x08, {0xC3});
    image.Put(0x100, {0x31, 0xC0, 0xE9});
    image.Put(0x103, Rel32(TFakeImage::At(0x107), TFakeImage::At(0x200))); // jmp to another function
    image.Put(0x200, {0xC3});
    image.env.functionExtentOf = [](const TDisAsmEnvironment&, uintptr_t address, TFunctionExtent& extent) {
        // The last two values are the bounds of the cold part, again with an exclusive end. The
        // callback accepts addresses in the main part only, so the cold part is known through the
        // main part's extent.
        extent = {TFakeImage::At(0), TFakeImage::At(9), TFakeImage::At(0x100), TFakeImage::At(0x107)};
        return address >= extent.start && address < extent.end;
    };
    const TFunctionInfo info = Analyse(image);
    ASSERT_TRUE(info.valid) << info.errorText;
    const TCodeRange* cold = RangeAt(info, TFakeImage::At(0x100));
    ASSERT_NE(cold, nullptr);
    EXPECT_EQ(cold->source, TFakeImage::At(2));
    // The part holds a two-byte xor and a five-byte jmp, so it ends at 0x106. That jmp leaves both
    // parts and is therefore an external branch, while the jz into the cold part is not.
    EXPECT_EQ(cold->last, TFakeImage::At(0x106));
    ASSERT_EQ(info.externalBranches.size(), 1u);
    EXPECT_EQ(info.externalBranches[0].target, TFakeImage::At(0x200));
    EXPECT_FALSE(info.externalBranches[0].isCall);
}

TEST(ZorDisAsmFunction64, TheRoutinesThatNeverReturn)
{
    TDisAsmEnvironment env;
    SetProcessDisAsmEnvironment(env);
    ASSERT_NE(env.isNonReturning, nullptr);
    EXPECT_TRUE(env.isNonReturning(env, reinterpret_cast<uintptr_t>(&abort)));
    EXPECT_TRUE(env.isNonReturning(env, reinterpret_cast<uintptr_t>(&exit)));
    EXPECT_TRUE(env.isNonReturning(env, reinterpret_cast<uintptr_t>(&std::__throw_logic_error)));
    EXPECT_FALSE(env.isNonReturning(env, reinterpret_cast<uintptr_t>(&strlen)));
    EXPECT_FALSE(env.isNonReturning(env, reinterpret_cast<uintptr_t>(&ZorTestLoop)));
    // Calls through this program's linkage stubs: one of the calls the
    // function makes (wherever the compiler put them) is the one to abort.
    const uintptr_t entry = reinterpret_cast<uintptr_t>(&ZorTestAbortIfNegative);
    std::vector<uintptr_t> starts = {entry};
    std::set<uintptr_t> targets;
    // The list grows while it is walked, so it is indexed instead of iterated. Jump targets may
    // repeat, and the limits of 8 starts and 200 instructions each keep a loop in the code from
    // running on.
    for (size_t i = 0; i < starts.size() && i < 8; ++i) {
        uintptr_t at = starts[i];
        for (int n = 0; n < 200; ++n) {
            const TInstrInfo in = DecodeInstruction(at);
            if (!in.valid)
                break;
            if (in.isCall && in.isRelative)
                targets.insert(in.target);
            else if (in.isJump && in.isRelative && in.target != 0)
                starts.push_back(in.target);
            if (in.isReturn)
                break;
            // Decoding goes straight on after jumps and calls and stops at a return. It may thus
            // pick up calls of neighbouring code, so the check below asks for at least one match,
            // not for an exact count.
            at = in.next;
        }
    }
    size_t stops = 0;
    for (uintptr_t target : targets)
        stops += env.isNonReturning(env, target) ? 1 : 0;
    EXPECT_GE(stops, 1u);
}

TEST(ZorDisAsmFunction64, CodeWithoutUnwindTablesIsFollowed)
{
    // Bytes on the heap have no unwind table: the control flow is followed.
    std::vector<uint8_t> code = {0x85, 0xC0, 0x74, 0x02, 0x90, 0x90, 0xC3};
    const TFunctionInfo info = ScanFunctionAt(reinterpret_cast<uintptr_t>(code.data()));
    ASSERT_TRUE(info.valid) << info.errorText;
    EXPECT_EQ(info.codeSize, code.size());
    EXPECT_NE(RangeAt(info, reinterpret_cast<uintptr_t>(code.data()) + 6), nullptr);
}
