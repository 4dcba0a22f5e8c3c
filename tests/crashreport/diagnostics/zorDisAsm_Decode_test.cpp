// The instruction decoder on byte fixtures at a fake 32-bit address, register
// tracking, the 64-bit mode, and reading memory that may not be there.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "crashreport/diagnostics/disasm/zorDisAsm.h"

namespace {

// The code is never run, so this is just the number that relative targets are counted from.
constexpr uintptr_t CodeBase = 0x00401000;

struct TFixture {
    std::vector<uint8_t> bytes;
    // A second block of readable memory (pointer slots), at SlotBase.
    std::vector<uint8_t> slots;
};

// Far enough from CodeBase that the short fixtures can't overlap, so an address belongs to one
// block at most.
constexpr uintptr_t SlotBase = 0x00500000;

// Memory made of the code at CodeBase and a small data block at SlotBase.
class TTwoBlocks final : public TCodeMemory {
public:
    TTwoBlocks(const std::vector<uint8_t>& code, const std::vector<uint8_t>& data)
        : Code(CodeBase, code.data(), code.size()), Data(SlotBase, data.data(), data.size())
    {
    }
    // One block has to serve the whole request; a range is never pieced together from both.
    bool Read(uintptr_t address, void* dest, size_t count) const override
    {
        return Code.Read(address, dest, count) || Data.Read(address, dest, count);
    }
    size_t ReadPrefix(uintptr_t address, void* dest, size_t max) const override
    {
        // A count of 0 means that the code block has nothing at this address, and then the data
        // block is asked.
        const size_t n = Code.ReadPrefix(address, dest, max);
        return n != 0 ? n : Data.ReadPrefix(address, dest, max);
    }

private:
    TBufferMemory Code;
    TBufferMemory Data;
};

// useRegs decides whether a call or jump may take its target from regs. The state itself is
// updated either way, which the tracking tests rely on when they pass a state and leave useRegs
// false.
TInstrInfo Decode32(const std::vector<uint8_t>& code, const std::vector<uint8_t>& data = {}, TRegState* regs = nullptr,
                    bool useRegs = false, uintptr_t at = CodeBase)
{
    TTwoBlocks memory(code, data);
    return DecodeInstructionIn(memory, at, regs, useRegs, TCodeMode::Bits32);
}

TInstrInfo Decode64(const std::vector<uint8_t>& code, TRegState* regs = nullptr, bool useRegs = false)
{
    // The address lies above 4 GB, so a target cut to 32 bits would be noticed.
    TBufferMemory memory(0x555555554000, code.data(), code.size());
    return DecodeInstructionIn(memory, 0x555555554000, regs, useRegs, TCodeMode::Bits64);
}

std::vector<uint8_t> LE32(uint32_t v)
{
    // Lowest byte first: 0x00402345 becomes 45 23 40 00.
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    // The first vector was passed by value, so the caller's own stays unchanged.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(ZorDisAsmDecode, BranchesAndValidityTable)
{
    struct TRow {
        const char* what;
        std::vector<uint8_t> bytes;
        bool valid;
        // Bytes consumed, also for invalid rows: the run of sixteen prefixes stops at 15, the
        // longest instruction x86 allows.
        int length;
        // Two-byte opcodes keep their 0F in the high byte, so 0F 85 is 0x0F85.
        uint16_t opcode;
        // A call or a conditional jump to the very next instruction counts as neither, since
        // control arrives there anyway.
        bool isCall, isJump;
        uintptr_t target;
        // Bytes that hold the destination: 1 for a short jump, 4 for rel32 or a 32-bit slot, 0
        // when no target is reported.
        int32_t targetSize;
        // False for loop although its target is known, and false for the far call, which reports
        // no target.
        bool redirectable;
    };
    const std::vector<uint8_t> slot = LE32(0x00402345);
    // Relative targets count from the end of the instruction: the jnz has FFFFFFFA = -6 and is 6
    // bytes long, so it leads back to CodeBase. A jump through an unreadable slot is invalid, but
    // with a cs prefix it is accepted as a jump with target 0.
    const TRow rows[] = {
        {"call to the next instruction", {0xE8, 0, 0, 0, 0}, true, 5, 0xE8, false, false, 0, 0, false},
        {"call rel32", {0xE8, 0x10, 0, 0, 0}, true, 5, 0xE8, true, false, CodeBase + 5 + 0x10, 4, true},
        {"jnz rel32 backwards", {0x0F, 0x85, 0xFA, 0xFF, 0xFF, 0xFF}, true, 6, 0x0F85, false, true, CodeBase, 4, true},
        {"jmp to itself", {0xEB, 0xFE}, true, 2, 0xEB, false, true, CodeBase, 1, true},
        {"jmp [unreadable]", Cat({0xFF, 0x25}, LE32(0x10000000)), false, 6, 0xFF, false, false, 0, 0, false},
        {"jmp cs:[unreadable]", Cat({0x2E, 0xFF, 0x25}, LE32(0x10000000)), true, 7, 0xFF, false, true, 0, 4, true},
        {"jmp [slot]", Cat({0xFF, 0x25}, LE32(SlotBase)), true, 6, 0xFF, false, true, 0x00402345, 4, true},
        {"call [slot]", Cat({0xFF, 0x15}, LE32(SlotBase)), true, 6, 0xFF, true, false, 0x00402345, 4, true},
        {"lea with a register operand", {0x8D, 0xC0}, false, 2, 0x8D, false, false, 0, 0, false},
        {"FF /7", {0xFF, 0xF8}, false, 2, 0xFF, false, false, 0, 0, false},
        {"punpcklqdq without 66", {0x0F, 0x6C, 0xC1}, false, 3, 0x0F6C, false, false, 0, 0, false},
        {"punpcklqdq with 66", {0x66, 0x0F, 0x6C, 0xC1}, true, 4, 0x0F6C, false, false, 0, 0, false},
        {"loop", {0xE2, 0xFE}, true, 2, 0xE2, false, true, CodeBase, 1, false},
        {"jecxz to the next instruction", {0xE3, 0x00}, true, 2, 0xE3, false, false, 0, 0, false},
        {"undefined 0F 0B", {0x0F, 0x0B}, false, 2, 0x0F0B, false, false, 0, 0, false},
        {"call far", {0x9A, 1, 2, 3, 4, 5, 6}, true, 7, 0x9A, true, false, 0, 0, false},
        {"enter", {0xC8, 0x10, 0x00, 0x01}, true, 4, 0xC8, false, false, 0, 0, false},
        {"mov al, [moffs]", Cat({0xA0}, LE32(0x1000)), true, 5, 0xA0, false, false, 0, 0, false},
        {"mov ax, [moffs16] with 67", {0x67, 0xA1, 0x00, 0x10}, true, 4, 0xA1, false, false, 0, 0, false},
        {"16-bit addressing [bp+si+disp8]", {0x67, 0x8B, 0x42, 0x08}, true, 4, 0x8B, false, false, 0, 0, false},
        {"16-bit [disp16]", {0x67, 0x8B, 0x06, 0x34, 0x12}, true, 5, 0x8B, false, false, 0, 0, false},
        {"SIB with disp32 and no base", {0x8B, 0x04, 0x85, 0, 0, 0, 0}, true, 7, 0x8B, false, false, 0, 0, false},
        {"f6 /0 carries an imm8", {0xF6, 0x00, 0x12}, true, 3, 0xF6, false, false, 0, 0, false},
        {"f7 /0 with 66 carries an imm16", {0x66, 0xF7, 0xC0, 0x34, 0x12}, true, 5, 0xF7, false, false, 0, 0, false},
        {"f7 /1 is undefined", {0xF7, 0xC8, 0, 0, 0, 0}, false, 2, 0xF7, false, false, 0, 0, false},
        {"fld1", {0xD9, 0xE8}, true, 2, 0xD9, false, false, 0, 0, false},
        {"d9 d1 is rejected", {0xD9, 0xD1}, false, 2, 0xD9, false, false, 0, 0, false},
        {"3DNow! pfadd", {0x0F, 0x0F, 0xC1, 0x9E}, true, 4, 0x0F0F, false, false, 0, 0, false},
        {"3DNow! unknown suffix", {0x0F, 0x0F, 0xC1, 0x00}, false, 4, 0x0F0F, false, false, 0, 0, false},
        {"bytes run out inside the immediate", {0xB8, 0x01, 0x02}, false, 3, 0xB8, false, false, 0, 0, false},
        {"sixteen prefixes", std::vector<uint8_t>(16, 0x66), false, 15, 0, false, false, 0, 0, false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.what);
        const TInstrInfo info = Decode32(row.bytes, slot);
        EXPECT_EQ(info.valid, row.valid);
        EXPECT_EQ(info.address, CodeBase);
        // next is set for invalid instructions too and then tells how far the decoder got.
        EXPECT_EQ(info.next - info.address, static_cast<uintptr_t>(row.length));
        EXPECT_EQ(info.opcode, row.opcode);
        EXPECT_EQ(info.isCall, row.isCall);
        EXPECT_EQ(info.isJump, row.isJump);
        EXPECT_EQ(info.target, row.target);
        EXPECT_EQ(info.targetSize, row.targetSize);
        EXPECT_EQ(info.redirectable, row.redirectable);
    }
}

// A slot that holds the address right after the instruction: a lazily bound
// linkage stub's jump (its slot still points at the stub's next
// instruction until the first call) stays a jump to its slot; a call through
// such a slot only pushes its address, like a call to the next instruction.
TEST(ZorDisAsmDecode, ASlotHoldingTheNextAddress)
{
    struct TRow {
        const char* what;
        std::vector<uint8_t> bytes;
        bool isCall, isJump;
        // slotField is where the instruction codes the slot's address, right after the two bytes
        // FF 25, and not the slot itself.
        uintptr_t target, slotField;
    };
    const TRow rows[] = {
        {"jmp [slot]", Cat({0xFF, 0x25}, LE32(SlotBase)), false, true, CodeBase + 6, CodeBase + 2},
        {"call [slot]", Cat({0xFF, 0x15}, LE32(SlotBase)), false, false, 0, 0},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.what);
        // Both instructions are 6 bytes long, so the slot holds 0x00401006, the address behind
        // either of them.
        const TInstrInfo info = Decode32(row.bytes, LE32(static_cast<uint32_t>(CodeBase + 6)));
        EXPECT_TRUE(info.valid);
        EXPECT_EQ(info.isCall, row.isCall);
        EXPECT_EQ(info.isJump, row.isJump);
        EXPECT_EQ(info.target, row.target);
        EXPECT_EQ(info.targetSlotField, row.slotField);
    }
}

// A direct branch reports the place of its displacement in targetField, an indirect one the place
// of its slot address in targetSlotField. The other field is 0 in each case, so a caller can tell
// the two forms apart.
TEST(ZorDisAsmDecode, TargetFieldsSayWhereTheDestinationIsCoded)
{
    const TInstrInfo rel = Decode32({0xE8, 0x10, 0, 0, 0});
    EXPECT_TRUE(rel.isRelative);
    EXPECT_EQ(rel.targetField, CodeBase + 1);
    EXPECT_EQ(rel.targetSlotField, 0u);

    const TInstrInfo slot = Decode32(Cat({0xFF, 0x25}, LE32(SlotBase)), LE32(0x00402345));
    EXPECT_FALSE(slot.isRelative);
    EXPECT_EQ(slot.targetField, 0u);
    EXPECT_EQ(slot.targetSlotField, CodeBase + 2);
}

TEST(ZorDisAsmDecode, RegisterTracking)
{
    // mov eax, 12345678h; call eax
    const std::vector<uint8_t> code = Cat(Cat({0xB8}, LE32(0x12345678)), {0xFF, 0xD0});
    // The index is the x86 register number: 0 eax, 1 ecx, 2 edx, 4 esp, 6 esi, 7 edi.
    TRegState regs;
    TTwoBlocks memory(code, {});
    const TInstrInfo load = DecodeInstructionIn(memory, CodeBase, &regs, true, TCodeMode::Bits32);
    // field is the address of the immediate inside the mov, one byte after its opcode. A field of
    // 0 means that the register's content is not known.
    EXPECT_EQ(regs.regs[0].field, CodeBase + 1);
    EXPECT_EQ(regs.regs[0].value, 0x12345678u);
    // Continues at load.next with the same state, because the target can only be known if the mov
    // was decoded first.
    const TInstrInfo call = DecodeInstructionIn(memory, load.next, &regs, true, TCodeMode::Bits32);
    EXPECT_TRUE(call.isCall);
    EXPECT_EQ(call.target, 0x12345678u);
    // The call's own two bytes hold no address, so the field points back at the immediate of the
    // mov.
    EXPECT_EQ(call.targetField, CodeBase + 1);
    EXPECT_EQ(call.targetSize, 4);
    // Without use of the state the target stays unknown.
    TRegState again = regs;
    const TInstrInfo blind = DecodeInstructionIn(memory, load.next, &again, false, TCodeMode::Bits32);
    EXPECT_EQ(blind.target, 0u);
    EXPECT_EQ(blind.targetField, 0u);

    // Each register gets a different field and value, so that a copy from the wrong register can't
    // pass.
    TRegState s;
    s.regs[0] = {CodeBase + 1, 0x12345678};
    s.regs[1] = {0x1111, 1};
    s.regs[2] = {0x2222, 2};
    s.regs[6] = {0x6666, 6};
    s.regs[7] = {0x7777, 7};

    TRegState copy = s; // mov ecx, eax
    Decode32({0x8B, 0xC8}, {}, &copy);
    // Both parts are copied: ecx now also names the mov that loaded eax as its source.
    EXPECT_EQ(copy.regs[1], s.regs[0]);

    TRegState cdq = s;
    // cdq fills edx with the sign of eax, so edx is forgotten while eax stays known.
    Decode32({0x99}, {}, &cdq);
    EXPECT_EQ(cdq.regs[2].field, 0u);
    EXPECT_EQ(cdq.regs[0], s.regs[0]);

    TRegState movs = s; // rep movsb
    // The repeat counts ecx down and the move advances esi and edi, so three registers are lost
    // through one instruction.
    Decode32({0xF3, 0xA4}, {}, &movs);
    EXPECT_EQ(movs.regs[1].field, 0u);
    EXPECT_EQ(movs.regs[6].field, 0u);
    EXPECT_EQ(movs.regs[7].field, 0u);
    EXPECT_EQ(movs.regs[0], s.regs[0]);

    // Writing ah changes eax, not esp.
    TRegState high = s;
    // In byte instructions register number 4 is ah, while in wider ones it is esp. A tracker that
    // used the number alone would forget the wrong register.
    high.regs[4] = {0x4444, 4};
    Decode32({0xB4, 0x01}, {}, &high);
    EXPECT_EQ(high.regs[0].field, 0u);
    EXPECT_EQ(high.regs[4].field, 0x4444u);

    // A compare writes nothing; an add to ecx forgets it.
    TRegState cmp = s;
    // Both instructions have opcode 83 and differ in the middle bits of the next byte: F9 selects
    // 7, the compare, and C1 selects 0, the add.
    Decode32({0x83, 0xF9, 0x05}, {}, &cmp);
    EXPECT_EQ(cmp, s);
    Decode32({0x83, 0xC1, 0x05}, {}, &cmp);
    EXPECT_EQ(cmp.regs[1].field, 0u);
}

TEST(ZorDisAsmDecode, Mode64)
{
    struct TRow {
        const char* what;
        std::vector<uint8_t> bytes;
        bool valid;
        int length;
    };
    // Lengths show what the mode changes: the moffs form carries 8 address bytes, and REX.W widens
    // the mov immediate from 4 to 8. Opcodes that are gone stop after one byte without reading
    // operands. In the last row 66 makes the immediate 2 bytes, giving 5 in all; had the REX
    // counted, 8 immediate bytes would be needed and the bytes would run out. ud2 is valid here,
    // unlike in the 32-bit table.
    const TRow rows[] = {
        {"REX.W mov r64, imm64", {0x48, 0xB8, 1, 2, 3, 4, 5, 6, 7, 8}, true, 10},
        {"mov r32, imm32", {0xB8, 1, 2, 3, 4}, true, 5},
        {"push r8", {0x41, 0x50}, true, 2},
        {"movsxd", {0x48, 0x63, 0xC7}, true, 3},
        {"mov eax, [moffs64]", {0xA1, 1, 2, 3, 4, 5, 6, 7, 8}, true, 9},
        {"endbr64", {0xF3, 0x0F, 0x1E, 0xFA}, true, 4},
        {"ud2", {0x0F, 0x0B}, true, 2},
        {"syscall", {0x0F, 0x05}, true, 2},
        {"push es is gone", {0x06}, false, 1},
        {"daa is gone", {0x27}, false, 1},
        {"jmp far is gone", {0xEA, 1, 2, 3, 4, 5, 6}, false, 1},
        {"vzeroupper", {0xC5, 0xF8, 0x77}, true, 3},
        {"vpshufb", {0xC4, 0xE2, 0x79, 0x00, 0xC1}, true, 5},
        {"vpalignr imm8", {0xC4, 0xE3, 0x79, 0x0F, 0xC1, 0x04}, true, 6},
        {"pshufb 0F 38", {0x66, 0x0F, 0x38, 0x00, 0xC1}, true, 5},
        {"palignr 0F 3A", {0x66, 0x0F, 0x3A, 0x0F, 0xC1, 0x04}, true, 6},
        {"rip-relative mov", {0x48, 0x8B, 0x05, 0x10, 0, 0, 0}, true, 7},
        {"nopw with 66 and SIB", {0x66, 0x0F, 0x1F, 0x44, 0x00, 0x00}, true, 6},
        {"REX before a legacy prefix does not count", {0x48, 0x66, 0xB8, 1, 2}, true, 5},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.what);
        const TInstrInfo info = Decode64(row.bytes);
        EXPECT_EQ(info.valid, row.valid);
        EXPECT_EQ(static_cast<int>(info.next - info.address), row.length);
    }
}

TEST(ZorDisAsmDecode, Mode64TargetsAndTracking)
{
    // Has to be the address that Decode64 places its bytes at.
    const uintptr_t base = 0x555555554000;
    // call rel32
    const TInstrInfo call = Decode64({0xE8, 0x10, 0, 0, 0});
    EXPECT_EQ(call.target, base + 5 + 0x10);

    // jmp [rip+8] over a slot that holds a pointer
    std::vector<uint8_t> code = {0xFF, 0x25, 0x02, 0, 0, 0, 0x90, 0x90};
    // The displacement 2 counts from the end of the 6-byte jump, so the slot is at base + 8,
    // behind the two filler bytes. The pointer is appended there, lowest byte first.
    const uint64_t pointer = 0x7f0000001234;
    for (int i = 0; i < 8; ++i)
        code.push_back(uint8_t(pointer >> (8 * i)));
    const TInstrInfo jmp = Decode64(code);
    EXPECT_TRUE(jmp.valid);
    EXPECT_TRUE(jmp.isJump);
    // Again the place of the displacement, two bytes into the jump, and not base + 8 where the
    // slot lies.
    EXPECT_EQ(jmp.targetSlotField, base + 2);
    EXPECT_EQ(jmp.targetSize, 8);
    EXPECT_EQ(jmp.target, pointer);

    // lea rax, [rip+0x100]; call rax
    const std::vector<uint8_t> leaCall = {0x48, 0x8D, 0x05, 0x00, 0x01, 0, 0, 0xFF, 0xD0};
    TBufferMemory memory(base, leaCall.data(), leaCall.size());
    TRegState regs;
    const TInstrInfo lea = DecodeInstructionIn(memory, base, &regs, true, TCodeMode::Bits64);
    // lea computes an address without reading memory, so the value is known from the code alone:
    // the end of the 7-byte instruction plus 0x100.
    EXPECT_EQ(regs.regs[0].value, base + 7 + 0x100);
    // The displacement follows the REX prefix, the opcode and the operand byte.
    EXPECT_EQ(regs.regs[0].field, base + 3);
    const TInstrInfo viaRax = DecodeInstructionIn(memory, lea.next, &regs, true, TCodeMode::Bits64);
    EXPECT_TRUE(viaRax.isCall);
    EXPECT_EQ(viaRax.target, base + 7 + 0x100);
    // The call clobbers rax for whatever comes after it.
    EXPECT_EQ(regs.regs[0].field, 0u);

    // mov r12, imm64 is tracked in r12
    TRegState wide;
    // BC names register 4, and the lowest bit of the prefix 49 adds 8, which makes it r12.
    Decode64({0x49, 0xBC, 1, 2, 3, 4, 5, 6, 7, 8}, &wide);
    EXPECT_EQ(wide.regs[12].value, 0x0807060504030201u);
}

TEST(ZorDisAsmDecode, ReadsNothingPastTheBytes)
{
    // Every prefix of a long instruction decodes as "ran out", never reads on.
    const std::vector<uint8_t> full = {0x66, 0x2E, 0x0F, 0x1F, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00};
    // Starts at 0, so an empty block is covered too. The cuts fall after the prefixes, inside the
    // opcode, before the SIB byte and within the four displacement bytes.
    for (size_t n = 0; n < full.size(); ++n) {
        std::vector<uint8_t> part(full.begin(), full.begin() + static_cast<long>(n));
        const TInstrInfo info = Decode32(part);
        EXPECT_FALSE(info.valid) << n;
        // next may not lie beyond the bytes that were there, even when the instruction needs more.
        EXPECT_LE(info.next - info.address, n);
    }
    EXPECT_TRUE(Decode32(full).valid);
}

TEST(ZorDisAsmMemory, SnapshotMergesAndRefuses)
{
    const long page = sysconf(_SC_PAGESIZE);
    // Three pages: readable, readable, unreadable; the first two merge.
    uint8_t* block = static_cast<uint8_t*>(
        mmap(nullptr, static_cast<size_t>(page) * 4, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(block, MAP_FAILED);
    // Keep the neighbour below and above unreadable so the runs are ours.
    ASSERT_EQ(mprotect(block + 3 * page, static_cast<size_t>(page), PROT_NONE), 0);
    ASSERT_EQ(mprotect(block + 1 * page, static_cast<size_t>(page), PROT_READ), 0);
    ASSERT_EQ(mprotect(block + 2 * page, static_cast<size_t>(page), PROT_NONE), 0);
    // Fills the first page alone: the second is read-only by now and a write to it would crash the
    // test.
    memset(block, 0x5A, static_cast<size_t>(page));
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);

    // Taken after the protections are set, because it describes the memory as it was at that
    // moment.
    TDATryRead snapshot = StartReadSnapshot();
    ASSERT_FALSE(snapshot.empty());
    // A read-write and a read-only page are both kind 2 and form one run.
    EXPECT_EQ(SnapshotKindOf(snapshot, start, static_cast<size_t>(2 * page)), 2);
    EXPECT_EQ(SnapshotKindOf(snapshot, start + static_cast<uintptr_t>(2 * page), 1), 0);

    uint8_t buffer[16];
    // Both ways of reading must give the same answers, with the snapshot and without one.
    for (const TDATryRead* snap :
         {static_cast<const TDATryRead*>(nullptr), static_cast<const TDATryRead*>(&snapshot)}) {
        SCOPED_TRACE(snap ? "with a snapshot" : "without a snapshot");
        EXPECT_TRUE(ReadMemorySafe(start, buffer, sizeof(buffer), snap));
        EXPECT_EQ(buffer[0], 0x5A);
        // Across the end of the readable pages into the unreadable one.
        EXPECT_FALSE(ReadMemorySafe(start + static_cast<uintptr_t>(2 * page) - 8, buffer, 16, snap));
        EXPECT_FALSE(ReadMemorySafe(start + static_cast<uintptr_t>(2 * page), buffer, 1, snap));
        EXPECT_FALSE(ReadMemorySafe(0, buffer, 1, snap));
        // Starts four bytes below the top of the address space, so the end wraps round to 4. A
        // plain comparison of start and end would be misled by that.
        EXPECT_FALSE(ReadMemorySafe(~uintptr_t(0) - 3, buffer, 8, snap));
    }
    EndReadSnapshot(snapshot);
    EXPECT_TRUE(snapshot.empty());
    munmap(block, static_cast<size_t>(page) * 4);
}

TEST(ZorDisAsmMemory, DecodesAtTheEndOfReadableMemory)
{
    const long page = sysconf(_SC_PAGESIZE);
    uint8_t* block = static_cast<uint8_t*>(
        mmap(nullptr, static_cast<size_t>(page) * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(block, MAP_FAILED);
    ASSERT_EQ(mprotect(block + page, static_cast<size_t>(page), PROT_NONE), 0);
    // The last three readable bytes; the next page can't be read.
    uint8_t* last = block + page - 3;
    last[0] = 0x90; // nop
    last[1] = 0xC3; // ret
    last[2] = 0xB8; // mov eax, imm32 cut by the page end
    const uintptr_t at = reinterpret_cast<uintptr_t>(last);
    // One byte is enough for nop and ret, so they must decode although a full-length read from
    // here would run into the unreadable page.
    EXPECT_TRUE(DecodeInstruction(at).valid);
    EXPECT_TRUE(DecodeInstruction(at + 1).valid);
    const TInstrInfo cut = DecodeInstruction(at + 2);
    EXPECT_FALSE(cut.valid);
    // next is the page end: the opcode was read and its immediate was not.
    EXPECT_EQ(cut.next, at + 3);
    const TInstrInfo none = DecodeInstruction(at + 3);
    EXPECT_FALSE(none.valid);
    // Nothing could be read here, so next stays at the start address. A loop that follows next has
    // to test valid as well, or it would never move on.
    EXPECT_EQ(none.next, at + 3);
    munmap(block, static_cast<size_t>(page) * 2);
}
