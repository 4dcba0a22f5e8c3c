// Function analysis: which bytes belong to a function, in which code ranges,
// where its case tables lie, and which branches leave it or cannot be known.
//
// Two ways to the answer. Without a known extent the control flow is
// followed from the entry (the only way for 32-bit code and for code without
// unwind tables). For this program's own 64-bit code the unwind tables (or
// the symbol table) say exactly which bytes the function has; then those
// bytes are read in order and the control flow only places the labels.
//
// Normal context (the reporter's handler thread): allocates.
#include <algorithm>
#include <cerrno>
#include <map>

#include "crashreport/diagnostics/disasm/zorDisAsm_Internal.h"
#include "crashreport/diagnostics/support/zorStrings.h"

using namespace zordisasm;

namespace {

// A case table or handler table longer than this is garbage, not a table.
constexpr uint32_t MostTableEntries = 4096;
// The gap search gives up this far before the known end.
constexpr uintptr_t GapSearchReach = 1024;
// A bound on the main loop's rounds, against pathological inputs.
constexpr int MostRounds = 100000;

// One vector holds code and tables alike, so every walk that parses code or looks up a branch
// target has to filter with this first. A table has no register state and is not decoded.
bool IsTable(const TCodeRange& range)
{
    return range.isCaseTable || range.isHandlerTable;
}

// Keeps only the entries on which both states agree.
void Intersect(TRegState& into, const TRegState& other)
{
    // Used where two paths meet: a register whose value differs between them goes back to the
    // default entry, so later decoding can't rest on a value that holds on one path only.
    for (size_t i = 0; i < into.regs.size(); ++i)
        if (!(into.regs[i] == other.regs[i]))
            into.regs[i] = TRegEntry{};
}

// Opcode 0xFF is shared by several instructions, and the middle three bits of the ModRM byte tell
// them apart. FF E0 gives (0xE0 >> 3) & 7 = 4, a jump; FF D0 gives 2, a call, which must not end a
// range.
bool IsUnconditionalJump(const TDecoded& d)
{
    if (d.info.opcodeMap != 0)
        return false;
    const uint8_t reg = (d.modRm >> 3) & 7;
    return d.opcode == 0xE9 || d.opcode == 0xEA || d.opcode == 0xEB || (d.opcode == 0xFF && (reg == 4 || reg == 5));
}

// The hook is optional. Without it every address counts as having no export name, so AddExternal
// then leaves thunks unfollowed.
std::string ExportName(const TDisAsmEnvironment& env, uintptr_t address)
{
    return env.exportNameOf != nullptr ? env.exportNameOf(env, address) : std::string();
}

// Sets the source of a range that a branch leads to: the first one, or one
// that lies between the old source and the range's start.
void OfferSource(TCodeRange& range, uintptr_t source)
{
    // Zero means that no branch leads here, as when code is reached by falling through. It must
    // not wipe out a real source.
    if (source == 0)
        return;
    if (range.source == 0) {
        range.source = source;
        return;
    }
    // With start 100 and source 10, a branch at 50 becomes the new source, while one at 120 leaves
    // it alone. The source thus moves closer to the start but stays on the side where the first
    // one was.
    const uintptr_t low = std::min(range.source, range.start), high = std::max(range.source, range.start);
    if (source > low && source < high)
        range.source = source;
}

// The result is one span from the lowest to the highest byte, so gaps between ranges count towards
// codeSize. With codeOnly the tables are left out, since in 64-bit code they may lie far from the
// instructions and would stretch the span.
void ComputeExtent(TFunctionInfo& info, bool codeOnly)
{
    uintptr_t low = ~uintptr_t(0), high = 0;
    for (const TCodeRange& r : info.ranges) {
        if (codeOnly && IsTable(r))
            continue;
        low = std::min(low, r.start);
        high = std::max(high, r.last);
    }
    // The starting values leave high below low when no range was counted; codeStart and codeSize
    // then stay as they were.
    if (high < low)
        return;
    info.codeStart = low;
    info.codeSize = static_cast<uint32_t>(high - low + 1);
}

// Step 7: may the entry be overwritten by a 5-byte jump?
void ComputePatchability(const TDisAsmEnvironment& env, TFunctionInfo& info)
{
    info.patchable = false;
    if (info.ranges.empty())
        return;
    uint64_t sum = 0;
    // Both ways of analysis add the entry's range first, so index 0 is where execution starts.
    const TCodeRange* range = &info.ranges[0];
    // Adds up the bytes that follow the entry without a gap and without a branch leading into
    // them. A range of 4 bytes followed by one of 3 gives 7 if the second has no source; if a
    // branch leads to the second, the sum stays 4 and the entry is not patchable. The guard limits
    // the steps to the number of ranges.
    for (size_t guard = 0; guard < info.ranges.size(); ++guard) {
        if (IsTable(*range) || range->source != 0)
            break;
        sum += range->last - range->start + 1;
        const TCodeRange* next = nullptr;
        for (size_t i = 1; i < info.ranges.size(); ++i)
            if (info.ranges[i].start == range->last + 1)
                next = &info.ranges[i];
        if (next == nullptr)
            break;
        range = next;
    }
    if (sum < 6)
        return;
    info.patchable = true;
    // The instructions that start in the first 6 bytes are looked at once more. A branch with a
    // destination field under 4 bytes that is not redirectable rules patching out, as such a field
    // can't reach an arbitrary new place.
    for (uintptr_t at = info.entry; at < info.entry + 6;) {
        const TInstrInfo in = DecodeInstructionIn(*env.memory, at, nullptr, false, env.mode);
        if (!in.valid)
            break;
        if ((in.isCall || in.isJump) && (in.targetField != 0 || in.targetSlotField != 0) && !in.redirectable &&
            in.targetSize < 4)
            info.patchable = false;
        at = in.next;
    }
}

// Holds the state of one analysis. Run picks one of the two ways, and both fill the same Info. The
// environment, the known routines and the result are held by reference, so they must outlive the
// object.
class TAnalyser {
public:
    TAnalyser(const TDisAsmEnvironment& env, const TKnownRoutines& known, TFunctionInfo& info)
        : Env(env), Mem(*env.memory), Known(known), Info(info)
    {
    }

    void Run(uintptr_t entry)
    {
        // Assigning to Info empties its vector but leaves the vector object in place, so the
        // Ranges reference stays valid.
        Info = TFunctionInfo{};
        uint8_t probe;
        if (!Mem.Read(entry, &probe, 1)) {
            Info.errorAddress = entry;
            Info.errorCode = AnalysisErrorNoMemory;
            // 87 is the code callers know; the text is this system's for an address without memory.
            Info.errorText = ErrorCodeTextA(EFAULT);
            return;
        }
        Info.entry = entry;
        Info.copyPlan.possible = true;
        TFunctionExtent extent;
        // An extent is used only if the entry lies in its main part; otherwise the control flow is
        // followed. Once an extent is accepted, a failure to read it is final and the other way is
        // not tried.
        if (Env.mode == TCodeMode::Bits64 && Env.functionExtentOf != nullptr &&
            Env.functionExtentOf(Env, entry, extent) && entry >= extent.start && entry < extent.end) {
            if (!ReadExtent(entry, extent))
                return Fail();
        } else if (!FollowControlFlow(entry)) {
            return Fail();
        }
        Info.ranges.shrink_to_fit();
        Info.valid = true;
        ComputeExtent(Info, Env.mode == TCodeMode::Bits64);
        // AddExternal has already put 4 bytes into the size for each branch through a slot. With
        // two of those and 100 bytes of code the result is 8 + 100 + 4 = 112, so this must add to
        // the size and come after ComputeExtent.
        Info.copyPlan.size += Info.codeSize + 4;
        ComputePatchability(Env, Info);
    }

private:
    const TDisAsmEnvironment& Env;
    const TCodeMemory& Mem;
    const TKnownRoutines& Known;
    TFunctionInfo& Info;
    // Another name for Info.ranges. Info has to be declared before it, because members are
    // initialised in the order of their declaration.
    std::vector<TCodeRange>& Ranges = Info.ranges;
    // The register state at the point being decoded. AddRange takes it as a hidden argument:
    // whoever adds a range must first have set Work to the state with which that code is reached.
    TRegState Work;
    // Index of the range that ParseRange is working on, or -1. AddRange changes it when it splits
    // that very range.
    int Parsing = -1;
    // The bounds are inclusive. Until FollowControlFlow narrows them they cover the whole address
    // space, so no branch counts as leaving the image.
    uintptr_t ImageLow = 0, ImageLast = ~uintptr_t(0);
    // Has to be set before a step returns false, since Fail reports it as the error address.
    uintptr_t FailAddress = 0;

    void Fail()
    {
        Info.valid = false;
        Info.errorAddress = FailAddress;
        Info.errorCode = AnalysisErrorInvalidCode;
        Info.errorText = "Invalid code!";
    }

    bool Read32(uintptr_t address, uint32_t& value) const { return Mem.Read(address, &value, 4); }

    // -----------------------------------------------------------------------
    // Ranges

    bool AnyWaiting() const
    {
        // A last of 0 marks a range that has been found but not yet parsed. Ranges work as the
        // list of pending work and as the result at once.
        for (const TCodeRange& r : Ranges)
            if (r.last == 0 && !IsTable(r))
                return true;
        return false;
    }

    // Three cases: the address already starts a range, it lies inside a parsed range and splits
    // it, or it is new and waits to be parsed. Tables are passed over, so a branch never splits
    // one.
    void AddRange(uintptr_t address, uintptr_t source)
    {
        for (TCodeRange& r : Ranges) {
            if (!IsTable(r) && r.start == address) {
                OfferSource(r, source);
                // The range may be reached with different register values now, so only what holds
                // on both paths is kept. A range that was already parsed is not parsed again.
                Intersect(r.regState, Work);
                return;
            }
        }
        for (size_t i = 0; i < Ranges.size(); ++i) {
            TCodeRange& r = Ranges[i];
            if (IsTable(r) || r.last == 0 || address <= r.start || address > r.last)
                continue;
            // Splitting 0x100-0x1FF at 0x140 leaves 0x100-0x13F and adds 0x140-0x1FF. The new half
            // takes over a last other than 0 and so does not wait for parsing.
            TCodeRange split;
            split.start = address;
            split.last = r.last;
            split.source = source;
            r.last = address - 1;
            // Work itself is narrowed here, so a range still being parsed goes on with the reduced
            // state as well.
            Intersect(Work, r.regState);
            split.regState = Work;
            // This may move the elements and leave r dangling, which is why r.last is set and
            // r.regState read before it.
            Ranges.push_back(split);
            // A jump backwards into the range being parsed cuts that range in two. The parser
            // stands in the upper half, so the index follows it there; otherwise the next
            // instruction would stretch the lower half over the upper one.
            if (Parsing == static_cast<int>(i))
                Parsing = static_cast<int>(Ranges.size()) - 1;
            return;
        }
        TCodeRange range;
        range.start = address;
        range.source = source;
        range.regState = Work;
        Ranges.push_back(range);
    }

    // Both addresses are inclusive. The table is added complete and never waits for parsing.
    void AddTable(uintptr_t first, uintptr_t last, bool caseTable)
    {
        TCodeRange table;
        table.start = first;
        table.last = last;
        table.isCaseTable = caseTable;
        table.isHandlerTable = !caseTable;
        Ranges.push_back(table);
    }

    // The same branch can be met again when its destination is retried, so the address serves as
    // its key.
    void AddUnresolved(const TInstrInfo& in)
    {
        for (const TUnresolvedBranch& u : Info.unresolvedBranches)
            if (u.address == in.address)
                return;
        Info.unresolvedBranches.push_back({in.isCall, in.address, in.next});
    }

    void RemoveUnresolved(uintptr_t address)
    {
        auto& list = Info.unresolvedBranches;
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i].address == address) {
                // The last element fills the hole, so the order of the list is not kept.
                // RetryUnresolved copes by walking from the end and checking its index again.
                list[i] = list.back();
                list.pop_back();
                return;
            }
        }
    }

    // A call or jump that leaves the function, with an import thunk followed
    // to the routine it stands for.
    void AddExternal(const TInstrInfo& in)
    {
        TExternalBranch branch{in.isCall,     in.address,     in.next,           in.target,
                               in.isRelative, in.targetField, in.targetSlotField};
        uint8_t first = 0;
        // The first byte is a cheap test for a jump before decoding. The destination is replaced
        // only if the thunk has no export name of its own and the place it jumps to has one; a
        // named routine that merely begins with a jump stays the target.
        if (in.target != 0 && Mem.Read(in.target, &first, 1) && (first == 0xE9 || first == 0xEB || first == 0xFF)) {
            const TInstrInfo thunk = DecodeInstructionIn(Mem, in.target, nullptr, false, Env.mode);
            if (thunk.valid && thunk.target != 0 && ExportName(Env, in.target).empty() &&
                !ExportName(Env, thunk.target).empty())
                branch.target = thunk.target;
        }
        // Returning here also skips the 4 bytes below, so a branch handled twice is counted once
        // in the copy size.
        for (const TExternalBranch& e : Info.externalBranches)
            if (e.next == branch.next)
                return;
        Info.externalBranches.push_back(branch);
        if (in.targetSlotField != 0)
            Info.copyPlan.size += 4;
    }

    // -----------------------------------------------------------------------
    // Following the control flow (32-bit code, and code without an extent)

    // Step 5. Returns true when the branch ends the range.
    bool HandleBranch(const TDecoded& d)
    {
        const TInstrInfo& in = d.info;
        if (!in.isCall && !in.isJump)
            return false;
        bool ends = IsUnconditionalJump(d);
        // No field that yields a destination means that it depends on something not known yet. The
        // branch is noted and may be settled by RetryUnresolved once more is known.
        if (in.targetField == 0 && in.targetSlotField == 0) {
            AddUnresolved(in);
            return ends;
        }
        const uintptr_t target = in.target;
        bool special = false;
        // The test for 0 also keeps the routines that were not given, whose address is 0, from
        // matching.
        if (target != 0) {
            if (in.isJump && target == Known.anyExceptionHandler) {
                AddRange(in.next, in.address);
                special = true;
            } else if (in.isJump && target == Known.finallyHandler) {
                AddRange(in.next, in.address);
                FinallyReturnPoint(in);
                special = true;
            } else if (target == Known.typedHandlerTableHandler) {
                // What follows this branch is data, so in.next is read as a table and not added as
                // code.
                HandlerTable(in.next, in.address);
                special = true;
            } else if (target == Known.autoExceptionHandler) {
                special = true;
            }
            // These routines don't come back, and the bytes after the call need not be code.
            // Reading on could fail the whole analysis.
            if (target == Known.haltRoutine || target == Known.cxxThrowException)
                ends = true;
            if (in.isCall && Env.mode == TCodeMode::Bits64 && Env.isNonReturning != nullptr &&
                Env.isNonReturning(Env, target))
                ends = true;
        }
        const bool leavesImage = target < ImageLow || target > ImageLast;
        // A jump that stays within the image is followed as part of this function, while a call is
        // noted as external even if it goes to the same image. Jumps to the special handlers are
        // external too; the code they lead to was added above.
        if (in.targetSize >= 4 && (in.isCall || leavesImage || special))
            AddExternal(in);
        else if (target != 0)
            AddRange(target, in.address);
        // Needed when RetryUnresolved comes here with a branch whose destination has now been
        // found; for others there is nothing to remove.
        RemoveUnresolved(in.address);
        return ends;
    }

    // A jump to the finally handler followed by a jump back into the function:
    // the code after the finally block starts where the value pushed before
    // that jump's destination points.
    void FinallyReturnPoint(const TInstrInfo& in)
    {
        const TInstrInfo back = DecodeInstructionIn(Mem, in.next, nullptr, false, Env.mode);
        if (!back.valid || !back.isJump || back.target <= Info.entry || back.target >= in.address)
            return;
        uint8_t push = 0;
        uint32_t value = 0;
        // The push is 5 bytes, opcode 0x68 and a 32-bit value, and ends right before the
        // destination. For a destination of 0x1050 the opcode is read at 0x104B and the value at
        // 0x104C. The range gets no source, as it is entered through the pushed address and not by
        // a branch.
        if (Mem.Read(back.target - 5, &push, 1) && push == 0x68 && Read32(back.target - 4, value) && value > Info.entry)
            AddRange(value, 0);
    }

    // A typed handler table: a count, then pairs of class and handler address.
    void HandlerTable(uintptr_t at, uintptr_t source)
    {
        uint32_t count = 0;
        if (!Read32(at, count) || count == 0 || count > MostTableEntries)
            return;
        // All handlers are read before anything is added, so a table that is only partly readable
        // leaves no trace in the ranges.
        std::vector<uint32_t> handlers;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t handler = 0;
            if (!Read32(at + 4 + 8 * static_cast<uintptr_t>(i) + 4, handler))
                return;
            handlers.push_back(handler);
        }
        // With a count of 2 the handlers are read at offsets 8 and 16, and the table takes 20
        // bytes, so its last byte is at offset 19.
        AddTable(at, at + 8 * static_cast<uintptr_t>(count) + 4 - 1, false);
        for (uint32_t handler : handlers)
            AddRange(handler, source);
    }

    // The nearest start of another range above this one, tables included, or the end of the image.
    // Parsing must stop there, or two ranges would cover the same bytes.
    uintptr_t LimitOf(int index) const
    {
        const uintptr_t start = Ranges[static_cast<size_t>(index)].start;
        uintptr_t limit = ImageLast;
        for (size_t i = 0; i < Ranges.size(); ++i)
            if (static_cast<int>(i) != index && Ranges[i].start > start && Ranges[i].start < limit)
                limit = Ranges[i].start;
        return limit;
    }

    // Step 4: parses one waiting range.
    bool ParseRange(int index)
    {
        // Decodes from the range's start until something ends it: a return, a jump, a case jump, a
        // call that doesn't return, a change in the register state or the limit. Returns false for
        // bytes that don't decode or that run into another range.
        Parsing = index;
        Work = Ranges[static_cast<size_t>(index)].regState;
        uintptr_t limit = LimitOf(index);
        uintptr_t address = Ranges[static_cast<size_t>(index)].start;
        // Exception frames: push handler; push fs:[...].
        bool framePending = false;
        uint32_t frameHandler = 0;
        // Case tables: cmp reg, n; ja/jae; jmp [reg*4+table].
        int caseStage = 0, caseReg = 0;
        uint32_t caseCount = 0;
        uint8_t caseN = 0;
        uintptr_t stopAt = 0;
        for (;;) {
            TDecoded d;
            DecodeFull(Mem, address, &Work, false, Env.mode, d);
            const TInstrInfo& in = d.info;
            if (!in.valid) {
                FailAddress = in.next;
                return false;
            }
            // Goes through Parsing and not through index, because a split may have moved the work
            // to another element.
            Ranges[static_cast<size_t>(Parsing)].last = in.next - 1;
            if (in.isReturn) {
                stopAt = address;
                break;
            }
            // The frame's handler.
            const bool wasPending = framePending;
            // Holds for one instruction only: the push of fs:[...] has to follow the push of the
            // handler directly.
            framePending = false;
            if (wasPending && d.segment == 0x64 && d.info.opcodeMap == 0 && d.opcode == 0xFF) {
                // A push changes no register: the state after it is the state before.
                const bool viaRegister = in.length == 3 && d.modRm >= 0x30 && d.modRm <= 0x37 && d.modRm != 0x34 &&
                                         d.modRm != 0x35 && Work.regs[d.rm].field == 0;
                // Seven bytes: the 0x64 prefix, the opcode, the ModRM byte 0x35 and a 32-bit
                // displacement, which must be 0.
                const bool viaZero = in.length == 7 && d.modRm == 0x35 && d.disp == 0;
                if (viaRegister || viaZero)
                    AddRange(frameHandler, 0);
            }
            if (d.info.opcodeMap == 0 && d.opcode == 0x68 && in.length == 5) {
                uint8_t nextByte = 0;
                if (Mem.Read(in.next, &nextByte, 1) && nextByte == 0x64) {
                    framePending = true;
                    frameHandler = static_cast<uint32_t>(d.imm);
                }
            }
            // Case tables.
            bool caseJump = false;
            // The stage is taken and reset at each instruction, so the compare, the conditional
            // jump and the table jump count only when nothing stands between them.
            const int stage = caseStage;
            caseStage = 0;
            // Only a table that starts right after the jump is accepted: the displacement in the
            // operand has to equal in.next.
            if (stage == 2 && d.info.opcodeMap == 0 && d.opcode == 0xFF && d.modRm == 0x24 && d.base == RegNone &&
                d.index == caseReg && d.scale == 4 &&
                static_cast<uintptr_t>(WrapAddress(Env.mode, d.disp)) == in.next) {
                caseJump = true;
                // The table ends where its memory does.
                const uintptr_t table = in.next;
                std::vector<uint32_t> entries;
                uint32_t value = 0;
                while (entries.size() < caseCount && Read32(table + 4 * entries.size(), value))
                    entries.push_back(value);
                // The table becomes a range before its entries do, so LimitOf sees it. Five
                // entries at 0x2000 take up 0x2000 to 0x2013.
                if (!entries.empty())
                    AddTable(table, table + 4 * entries.size() - 1, true);
                for (uint32_t entry : entries)
                    AddRange(entry, address);
            } else if (stage == 1) {
                const uint16_t op = d.opcode;
                if (op == 0x77 || op == 0x7F || op == 0x0F87 || op == 0x0F8F) {
                    // After cmp reg, 4 a ja lets 0 to 4 through, which makes 5 entries, while the
                    // jae below lets 0 to 3 through, which makes 4. For n = 255 the sum wraps to 0
                    // and the sequence is dropped.
                    caseCount = static_cast<uint8_t>(caseN + 1);
                    caseStage = caseCount != 0 ? 2 : 0;
                } else if (op == 0x73 || op == 0x7D || op == 0x0F83 || op == 0x0F8D) {
                    caseCount = caseN;
                    caseStage = 2;
                }
            }
            // ModRM values from 0xF8 on are the compare of a register with an immediate; the low
            // three bits name the register.
            if (d.info.opcodeMap == 0 && d.opcode == 0x83 && d.modRm >= 0xF8 && static_cast<uint8_t>(d.imm) != 0) {
                caseReg = d.rm;
                caseN = static_cast<uint8_t>(d.imm);
                caseStage = 1;
            }
            // Leaving before HandleBranch keeps a case jump out of the unresolved and the external
            // branches, as its destinations are known.
            if (caseJump) {
                stopAt = address;
                break;
            }
            // Step 5, then the limit may come closer.
            const bool ends = HandleBranch(d);
            if (in.isCall || in.isJump) {
                // A branch forward may just have added a range between here and the old limit.
                // Without the closer limit this range would run over it.
                const TCodeRange& added = Ranges.back();
                if (added.start > Ranges[static_cast<size_t>(Parsing)].start && added.start < limit)
                    limit = added.start;
            }
            if (ends) {
                stopAt = address;
                break;
            }
            // Breaking at each change of state keeps regState true for every instruction of a
            // range, the last one being the one that changes it. RetryUnresolved relies on that
            // when it decodes a branch in the middle with the state of its range.
            if (d.stateChanged || in.next >= limit) {
                AddRange(in.next, 0);
                stopAt = in.next;
                break;
            }
            address = in.next;
        }
        Parsing = -1;
        // The last instruction reached past the start of another range. With a limit of 0x120, an
        // instruction from 0x11E to 0x122 gives a stopAt of 0x123 and fails; one that ends at
        // 0x11F gives 0x120 and passes.
        if (stopAt > limit) {
            FailAddress = stopAt;
            return false;
        }
        return true;
    }

    // Step 2.2: branches whose destination may now be known from the state
    // of the range that holds them.
    bool RetryUnresolved()
    {
        for (size_t j = Info.unresolvedBranches.size(); j-- > 0;) {
            if (j >= Info.unresolvedBranches.size())
                continue;
            const TUnresolvedBranch branch = Info.unresolvedBranches[j];
            const TCodeRange* holder = nullptr;
            for (const TCodeRange& r : Ranges) {
                if (!IsTable(r) && r.last != 0 && r.start <= branch.address && r.last >= branch.next) {
                    holder = &r;
                    break;
                }
            }
            if (holder == nullptr)
                continue;
            TRegState state = holder->regState;
            // HandleBranch hands Work to the ranges it adds, so it must hold the state at the
            // branch and not what the last parsed range left behind. The decoder gets a copy of
            // its own.
            Work = holder->regState;
            TDecoded d;
            DecodeFull(Mem, branch.address, &state, true, Env.mode, d);
            if (!d.info.valid || (d.info.targetField == 0 && d.info.targetSlotField == 0))
                continue;
            HandleBranch(d);
            // New code may change what is known about the other branches, so it is parsed before
            // any more of them are tried.
            if (AnyWaiting())
                return true;
        }
        return false;
    }

    // Everything that parsing a guessed range can change, so that a wrong guess leaves nothing
    // behind, including the bytes added to the copy size.
    struct TSaved {
        std::vector<TCodeRange> ranges;
        std::vector<TExternalBranch> external;
        std::vector<TUnresolvedBranch> unresolved;
        uint32_t copySize = 0;
    };

    // Step 2.3: a range at the first gap of the function, not too far before its end.
    bool OpenGap(TSaved& saved)
    {
        uintptr_t low = ~uintptr_t(0), high = 0;
        for (const TCodeRange& r : Ranges) {
            low = std::min(low, r.start);
            high = std::max(high, r.last);
        }
        // Steps from range to range as long as each starts right behind the one before. With
        // 0x1000-0x10FF and 0x1120-0x11FF the walk stops at 0x1100, and as 0x1200 - 0x1100 is less
        // than GapSearchReach the gap is tried as code.
        uintptr_t walk = low;
        for (size_t guard = 0; guard <= Ranges.size(); ++guard) {
            const TCodeRange* here = nullptr;
            for (const TCodeRange& r : Ranges)
                if (r.start == walk && r.last >= walk)
                    here = &r;
            if (here == nullptr)
                break;
            walk = here->last + 1;
        }
        if (walk == high + 1 || walk > high || high + 1 - walk >= GapSearchReach)
            return false;
        // The copy has to be taken before AddRange, or the guess itself would survive the way
        // back.
        saved = {Ranges, Info.externalBranches, Info.unresolvedBranches, Info.copyPlan.size};
        // No branch is known to lead to the gap, so nothing can be assumed about the registers
        // there.
        Work.Clear();
        AddRange(walk, 0);
        return true;
    }

    bool FollowControlFlow(uintptr_t entry)
    {
        uintptr_t base = 0, size = 0;
        // The image is asked for first and the memory region is the fallback. If neither is found,
        // the bounds stay wide open.
        if ((Env.imageOf != nullptr && Env.imageOf(Env, entry, base, size)) ||
            (Env.regionOf != nullptr && Env.regionOf(Env, entry, base, size))) {
            ImageLow = base;
            ImageLast = base + size - 1;
        }
        Ranges.reserve(8);
        Work.Clear();
        AddRange(entry, 0);
        TSaved saved;
        bool gapOpen = false;
        // Each round parses one waiting range, or else retries the unresolved branches, or else
        // opens a gap. The order matters: a gap is a guess and comes last, when nothing certain is
        // left to do.
        for (int round = 0; round < MostRounds; ++round) {
            int waiting = -1;
            for (size_t i = 0; i < Ranges.size(); ++i) {
                if (Ranges[i].last == 0 && !IsTable(Ranges[i])) {
                    waiting = static_cast<int>(i);
                    break;
                }
            }
            if (waiting >= 0) {
                if (ParseRange(waiting))
                    continue;
                // Before any gap was opened, each range came from the entry or from a branch, so
                // bytes that don't decode there mean that the analysis failed.
                if (!gapOpen)
                    return false;
                // The guess at the gap was no code: back to before it.
                Ranges = saved.ranges;
                Info.externalBranches = saved.external;
                Info.unresolvedBranches = saved.unresolved;
                Info.copyPlan.size = saved.copySize;
                return true;
            }
            if (RetryUnresolved())
                continue;
            bool jumpLeft = false;
            // Only a jump with unknown destinations hints at code that no known branch reaches. An
            // unknown call comes back to the code behind it and leaves no gap.
            for (const TUnresolvedBranch& u : Info.unresolvedBranches)
                jumpLeft = jumpLeft || !u.isCall;
            if (!jumpLeft || !OpenGap(saved))
                return true;
            gapOpen = true;
        }
        // When the rounds run out, what was found so far still counts as a result.
        return true;
    }

    // -----------------------------------------------------------------------
    // Reading a known extent (this program's 64-bit code)

    struct TInstructionMark {
        uintptr_t address;
        uintptr_t next;
        bool endsRange;
    };

    bool Inside(const TFunctionExtent& e, uintptr_t a) const
    {
        // The ends are exclusive, unlike TCodeRange::last. A function without a cold part has
        // equal bounds there, and nothing lies inside them.
        return (a >= e.start && a < e.end) || (a >= e.coldStart && a < e.coldEnd);
    }

    // clang's check of the type of a function called through a pointer
    // (-fsanitize=function) lays 8 bytes at the entry: a 2-byte jump over
    // its signature ('v', '2') and the 32-bit offset of the function's type.
    // Those 6 bytes are data. Read as code, their last bytes run into the
    // function's first instructions, and the reading in order lost step
    // with them: calls were left out or misread, and a return address into
    // the function matched none of them. Gives where the code goes on.
    uintptr_t CodeAfterTypeSignature(uintptr_t entry, uintptr_t end) const
    {
        uint8_t bytes[4];
        if (end - entry > 8 && Mem.Read(entry, bytes, sizeof(bytes)) && bytes[0] == 0xEB && bytes[1] == 0x06 &&
            bytes[2] == 'v' && bytes[3] == '2')
            return entry + 8;
        return entry;
    }

    bool ReadExtent(uintptr_t entry, const TFunctionExtent& given)
    {
        TFunctionExtent extent = given;
        // Bytes of the extent before the entry are left out, so a jump to them counts as leaving
        // the function.
        extent.start = entry;
        std::vector<std::pair<uintptr_t, uintptr_t>> pieces = {{extent.start, extent.end}};
        const uintptr_t body = CodeAfterTypeSignature(entry, extent.end);
        // The 2-byte jump stays a piece of its own, and the 6 data bytes behind it belong to no
        // range.
        if (body != entry)
            pieces = {{entry, entry + 2}, {body, extent.end}};
        if (extent.coldEnd > extent.coldStart)
            pieces.push_back({extent.coldStart, extent.coldEnd});
        // Labels: where branches inside the function go, with the branch that leads there.
        std::map<uintptr_t, uintptr_t> labels;
        // The same rule as for ranges picks the source when several branches share a label; the
        // probe range is there only to use OfferSource.
        auto offerLabel = [&](uintptr_t target, uintptr_t source) {
            auto it = labels.find(target);
            if (it == labels.end()) {
                labels[target] = source;
                return;
            }
            TCodeRange probe;
            probe.start = target;
            probe.source = it->second;
            OfferSource(probe, source);
            it->second = probe.source;
        };
        // A first reading just for the direct jumps. The second one has to forget the registers at
        // each label, and the label of a loop is met before the jump that leads back to it.
        for (const auto& piece : pieces) {
            for (uintptr_t at = piece.first; at < piece.second;) {
                const TInstrInfo in = DecodeInstructionIn(Mem, at, nullptr, false, Env.mode);
                // An instruction that crosses the end of its piece shows that the reading is out
                // of step, so it fails like an invalid one.
                if (!in.valid || in.next > piece.second) {
                    FailAddress = in.next;
                    return false;
                }
                if (in.isJump && in.isRelative && Inside(extent, in.target))
                    offerLabel(in.target, at);
                at = in.next;
            }
        }
        // The walk with register tracking: indirect targets, case tables, what leaves.
        std::vector<TInstructionMark> marks;
        std::vector<std::pair<uintptr_t, uintptr_t>> tables;
        for (const auto& piece : pieces) {
            Work.Clear();
            // Three notes lead to a case table: compare holds cmp reg, n for one instruction,
            // bound the number of cases once ja or jae has followed, and load the register filled
            // from the table. The last two survive the instructions in between, since the table's
            // address may be loaded there.
            struct {
                int stage = 0;
                int reg = -1;
                int64_t n = 0;
            } compare;
            struct {
                bool valid = false;
                int reg = -1;
                uint64_t count = 0;
            } bound;
            struct {
                bool valid = false;
                int dest = -1, index = -1;
                uintptr_t table = 0;
            } load;
            for (uintptr_t at = piece.first; at < piece.second;) {
                // Other paths join here, so neither the registers nor the bound of a case index
                // seen above can be relied on.
                if (labels.count(at) != 0) {
                    Work.Clear();
                    bound.valid = load.valid = false;
                }
                TDecoded d;
                DecodeFull(Mem, at, &Work, true, Env.mode, d);
                const TInstrInfo& in = d.info;
                // Besides returns and jumps, ud2 (0F 0B) and hlt (F4) end a range, as execution
                // doesn't go on behind them.
                bool ends = in.isReturn || IsUnconditionalJump(d) || (in.opcodeMap == 1 && d.opcode == 0x0F0B) ||
                            (in.opcodeMap == 0 && d.opcode == 0xF4);
                const bool registerForm = d.hasModRm && !d.memory;
                const uint8_t reg3 = (d.modRm >> 3) & 7;
                // cmp reg, n directly followed by ja/jae bounds a case index.
                const int stage = compare.stage;
                compare.stage = 0;
                if (stage == 1 && in.opcodeMap <= 1 &&
                    (d.opcode == 0x77 || d.opcode == 0x0F87 || d.opcode == 0x73 || d.opcode == 0x0F83)) {
                    const bool above = d.opcode == 0x77 || d.opcode == 0x0F87;
                    bound.valid = compare.n >= 0;
                    bound.reg = compare.reg;
                    // For cmp reg, 5 a ja leaves the cases 0 to 5, a count of 6; a jae leaves 0 to
                    // 4, a count of 5. A negative n gives no usable bound.
                    bound.count = static_cast<uint64_t>(compare.n) + (above ? 1 : 0);
                }
                if (in.opcodeMap == 0 && (d.opcode == 0x83 || d.opcode == 0x81) && registerForm && reg3 == 7) {
                    compare = {1, d.rm, static_cast<int64_t>(d.imm)};
                } else if (in.opcodeMap == 0 && d.opcode == 0x3D) {
                    // The short form for eax or rax has no ModRM byte, so the register is given as
                    // 0.
                    compare = {1, 0, static_cast<int64_t>(d.imm)};
                }
                // movsxd rX, [rB+rI*4] with rB holding the table's address (the load
                // changes only rX, so rB's entry is still the one from before it).
                if (in.opcodeMap == 0 && d.opcode == 0x63 && d.RexW() && d.memory && d.scale == 4 &&
                    d.index != RegNone && d.base >= 0 && d.base < 16 && d.base != d.reg && d.dispSize == 0 &&
                    Work.regs[static_cast<size_t>(d.base)].field != 0) {
                    load = {true, d.reg, d.index, static_cast<uintptr_t>(Work.regs[static_cast<size_t>(d.base)].value)};
                }
                bool caseJump = false;
                // The pieces must fit together: the jump goes through the register that was
                // loaded, and the index of that load is the register that was bounded. Otherwise
                // the jump is treated like any other.
                if (in.opcodeMap == 0 && d.opcode == 0xFF && reg3 == 4 && registerForm && load.valid &&
                    load.dest == d.rm && bound.valid && bound.reg == load.index && bound.count > 0 &&
                    bound.count <= MostTableEntries) {
                    caseJump = true;
                    const uintptr_t table = load.table;
                    uint64_t count = 0;
                    for (int32_t offset = 0; count < bound.count && Mem.Read(table + 4 * count, &offset, 4); ++count) {
                        // The entries are signed offsets from the table's start. For a table at
                        // 0x5000 an entry of -0x1000 leads to 0x4000; without the sign extension
                        // it would point far beyond.
                        const uintptr_t target = table + static_cast<uintptr_t>(static_cast<int64_t>(offset));
                        // A target outside the function gets no label, but its entry still counts
                        // towards the length of the table.
                        if (Inside(extent, target))
                            offerLabel(target, at);
                    }
                    if (count > 0)
                        tables.push_back({table, table + 4 * count - 1});
                    bound.valid = load.valid = false;
                }
                if ((in.isCall || in.isJump) && !caseJump) {
                    if (in.targetField == 0 && in.targetSlotField == 0) {
                        AddUnresolved(in);
                    } else if (in.isJump && in.target != 0 && Inside(extent, in.target)) {
                        offerLabel(in.target, at);
                    } else {
                        AddExternal(in);
                        const uintptr_t target = in.target;
                        // The code behind such a call need not be reached from it, so the range
                        // ends here.
                        if (target != 0 &&
                            (target == Known.haltRoutine || target == Known.cxxThrowException ||
                             (in.isCall && Env.isNonReturning != nullptr && Env.isNonReturning(Env, target))))
                            ends = true;
                    }
                }
                marks.push_back({at, in.next, ends});
                at = in.next;
            }
        }
        // Ranges: split at labels and after instructions that end one.
        size_t mark = 0;
        for (const auto& piece : pieces) {
            TCodeRange current;
            bool open = false;
            for (; mark < marks.size() && marks[mark].address < piece.second; ++mark) {
                const TInstructionMark& m = marks[mark];
                auto label = labels.find(m.address);
                // A label starts a new range even if the code before falls through into it, so
                // branches always lead to the start of a range.
                if (open && label != labels.end()) {
                    Ranges.push_back(current);
                    open = false;
                }
                if (!open) {
                    current = TCodeRange{};
                    current.start = m.address;
                    // A range that merely follows the end of another has no label and gets 0.
                    // ComputePatchability reads that as not being a branch target.
                    current.source = label != labels.end() ? label->second : 0;
                    open = true;
                }
                current.last = m.next - 1;
                if (m.endsRange) {
                    Ranges.push_back(current);
                    open = false;
                }
            }
            if (open)
                Ranges.push_back(current);
        }
        for (const auto& table : tables) {
            // Two jumps can use the same table, which must appear among the ranges once.
            bool known = false;
            for (const TCodeRange& r : Ranges)
                known = known || (IsTable(r) && r.start == table.first);
            if (!known)
                AddTable(table.first, table.second, true);
        }
        return !Ranges.empty();
    }
};

} // namespace

TFunctionInfo AnalyseFunctionIn(const TDisAsmEnvironment& env, uintptr_t entry, const TKnownRoutines& known)
{
    TFunctionInfo info;
    // The entry is wrapped to the address width of the mode first, so that it compares equal with
    // the wrapped addresses of the code. The analyser writes into info through its reference and
    // is gone before info is returned.
    TAnalyser(env, known, info).Run(WrapAddress(env.mode, entry));
    return info;
}

TFunctionInfo AnalyseFunction(uintptr_t entry, const TDATryRead* snapshot, uintptr_t anyExceptionHandler,
                              uintptr_t haltRoutine, uintptr_t finallyHandler, uintptr_t autoExceptionHandler,
                              uintptr_t typedHandlerTableHandler)
{
    // Sets up the environment of the running process, with the optional snapshot, and gathers the
    // handler addresses. The cxxThrowException entry is not among the parameters and keeps its
    // default.
    TDisAsmEnvironment env;
    SetProcessDisAsmEnvironment(env, snapshot);
    TKnownRoutines known;
    known.anyExceptionHandler = anyExceptionHandler;
    known.haltRoutine = haltRoutine;
    known.finallyHandler = finallyHandler;
    known.autoExceptionHandler = autoExceptionHandler;
    known.typedHandlerTableHandler = typedHandlerTableHandler;
    return AnalyseFunctionIn(env, entry, known);
}

TFunctionInfo ScanFunctionAt(uintptr_t entry)
{
    return AnalyseFunction(entry, nullptr);
}

// The ranges are stored in the order of their discovery, and this gives them by address. Start
// with -1 and pass each result back in; -1 comes back when there is no further range or the index
// is too large. Tables are included.
int NextRangeInOrder(int current, const TFunctionInfo& info)
{
    uintptr_t from = 0;
    if (current >= 0) {
        if (static_cast<size_t>(current) >= info.ranges.size())
            return -1;
        const uintptr_t last = info.ranges[static_cast<size_t>(current)].last;
        // One past the highest address would wrap to 0, and the walk would begin again from the
        // lowest range.
        if (last == ~uintptr_t(0))
            return -1;
        from = last + 1;
    }
    int best = -1;
    for (size_t i = 0; i < info.ranges.size(); ++i) {
        const uintptr_t start = info.ranges[i].start;
        // Accepts a start at or beyond the end of the current range, so gaps are skipped. With
        // ranges at 0x300, 0x100 and 0x200, repeated calls give the indices 1, 2 and 0.
        if (start >= from && (best < 0 || start < info.ranges[static_cast<size_t>(best)].start))
            best = static_cast<int>(i);
    }
    return best;
}
