/*
 * Rebuilds a thread's call stack by scanning its stack memory for values that may be return
 * addresses, helped by an exact unwinder where one is used. The tracer gathers candidates from the
 * oldest caller to the newest, links each to the items its call can have led to, keeps the best
 * scoring chain between the items known to be right, and prints the survivors newest first with
 * checksums. The phases share one item list and depend on their order. Modules and analysed
 * functions stay in process-wide tables, locked for the whole trace.
 */
#include "crashreport/diagnostics/stacktrace/zorStackTrace.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "crashreport/core/exception/zorExcept_Examine.h"
#include "crashreport/diagnostics/disasm/zorDisAsm.h"
#include "crashreport/diagnostics/stacktrace/zorMapFile.h"
#include "crashreport/diagnostics/support/zorStrings.h"
#include "crashreport/diagnostics/support/zorZip.h"

namespace {

// ---------------------------------------------------------------------------
// Process-wide tables: the modules met and the functions analysed. Functions
// are analysed once per process and shared by every later trace.

struct TModuleRow {
    TModuleFacts facts;
    std::u16string name; // file name without folder
    // Null when the module has no usable debug information, so a test of the pointer is enough
    // everywhere below.
    std::shared_ptr<TMapFile> map;
};

// One analysed function. Rows are only appended, so an index into the table stays right while a
// reference may not.
struct TFunctionRow {
    uintptr_t entry = 0;
    std::u16string name;
    int module = -1;
    TFunctionInfo info;
    // True when the entry came from a symbol, a function extent or a call made by a trusted
    // function, not from a guess by decoding bytes.
    bool trusted = false;
    bool dropped = false;
};

struct TTraceTables {
    std::mutex lock; // one trace at a time uses the tables
    std::vector<TModuleRow> modules;
    std::vector<TFunctionRow> functions;
    std::unordered_map<uintptr_t, int> functionOfEntry;
};

constexpr size_t HiddenFunctionCount = 4;
// Atomic because they are set without the tables' lock. 0 marks a free place.
std::atomic<uintptr_t> HiddenFunctions[HiddenFunctionCount];

bool IsHiddenFunction(uintptr_t entry)
{
    for (const std::atomic<uintptr_t>& hidden : HiddenFunctions)
        if (entry != 0 && hidden.load(std::memory_order_relaxed) == entry)
            return true;
    return false;
}

TTraceTables& Tables()
{
    static auto* tables = new TTraceTables; // lives to the end, also for late reports
    return *tables;
}

std::u16string FileNameOnly(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return Utf8ToWide(slash == std::string::npos ? path : path.substr(slash + 1));
}

// The row of the module whose code holds the address; -1 when none. Ranges
// already known are searched first: a stack holds millions of slots.
int ModuleRowOf(TTraceTables& tables, uintptr_t address)
{
    for (size_t i = 0; i < tables.modules.size(); ++i) {
        const TModuleFacts& f = tables.modules[i].facts;
        if (address >= f.baseOfCode && address < f.topOfCode)
            return static_cast<int>(i);
    }
    return -1;
}

// Gives the row of the module whose code holds the address and adds it when new; -1 for an address
// outside such code.
int RegisterModule(TTraceTables& tables, uintptr_t address)
{
    const int known = ModuleRowOf(tables, address);
    if (known >= 0)
        return known;
    TModuleRow row;
    // An address in a module's data would pass the first test. Without the range checks it would
    // add a new row at each call, since ModuleRowOf compares code ranges only.
    if (!ModuleFactsOfAddress(address, row.facts) || address < row.facts.baseOfCode || address >= row.facts.topOfCode)
        return -1;
    row.name = FileNameOnly(row.facts.fileName);
    row.map = MapFileOfModule(row.facts);
    if (!row.map->valid)
        row.map.reset();
    tables.modules.push_back(std::move(row));
    return static_cast<int>(tables.modules.size() - 1);
}

// Gives the index of the function at the entry, analysing it the first time, or -1 when the
// analysis fails. A known row keeps its first name and module.
int EnsureFunctionRow(TTraceTables& tables, TDisAsmEnvironment& env, uintptr_t entry, const std::u16string& name,
                      int module, bool trusted)
{
    auto it = tables.functionOfEntry.find(entry);
    if (it != tables.functionOfEntry.end()) {
        // Trust is only ever gained: a later guess at the same entry does not take it away.
        if (trusted)
            tables.functions[static_cast<size_t>(it->second)].trusted = true;
        return it->second;
    }
    TFunctionRow row;
    row.entry = entry;
    row.name = name;
    row.module = module;
    row.trusted = trusted;
    row.info = AnalyseFunctionIn(env, entry, TKnownRoutines{});
    if (!row.info.valid)
        return -1;
    // The table may move here, so callers go on with the index and not with a reference taken
    // earlier.
    tables.functions.push_back(std::move(row));
    const int index = static_cast<int>(tables.functions.size() - 1);
    tables.functionOfEntry[entry] = index;
    return index;
}

// ---------------------------------------------------------------------------
// The work list

struct TLink {
    // The index of the item at the other end. -1 marks the link AddCandidate makes, which tells of
    // the item itself: the function it lies in and its call.
    int item = -1;
    uintptr_t codeAddress = 0;
    bool targetKnown = false;
    uintptr_t target = 0;
    // For a callee or caller link between items, the function the call led to; -1 when that is
    // unknown.
    int function = -1;
    // Filled by ScoreLinks and used again once "scored" is set.
    int64_t score = 0;
    bool scored = false;
};

// One possible frame. Higher indexes are newer frames: callees lead to higher indexes, callers to
// lower ones or to -1 for the item's own link.
struct TInternalStackItem {
    uintptr_t address = 0;
    // A kept item survives the choice of chains, and links do not reach past it. An exact one is
    // the failure's own address; a creator is where the thread was started.
    bool keep = false, exact = false, creator = false;
    // An exact item that is a raising call's return address (a throw).
    bool afterCall = false;
    int module = -1;
    std::vector<TLink> callees, callers;
    int chosenCallee = -1, chosenCaller = -1;
    bool dropped = false;
    // output
    uintptr_t outAddress = 0;
    std::u16string moduleName, unitName, functionName;
    int32_t line = 0, secondLine = 0;
    uintptr_t functionStart = 0;
};

// Whether the 8 bytes before an address end with a call: E8 rel32, or FF /2
// (a REX prefix stands before FF) whose ModRM form gives exactly that length.
bool CallEndsAt(const uint8_t (&bytes)[8])
{
    // bytes[8 - k] is the byte k before the address.
    if (bytes[3] == 0xE8)
        return true;
    // The lengths an indirect call can have without its prefix, from FF D0 with 2 bytes to a form
    // with SIB byte and 32-bit displacement with 7.
    for (int length : {2, 3, 4, 6, 7}) {
        const uint8_t modRm = bytes[9 - length];
        // The middle three bits of the ModRM byte select the operation; 2 is the near indirect
        // call.
        if (bytes[8 - length] != 0xFF || ((modRm >> 3) & 7) != 2)
            continue;
        const uint8_t mod = modRm >> 6, rm = modRm & 7;
        // The length follows from the ModRM byte: 3 with an 8-bit displacement, 6 with a 32-bit or
        // RIP-relative one, else 2. For FF 54 24 08 the byte 54 has mod 1 and rm 4, so 3 plus 1
        // for the SIB byte gives 4, the length tried.
        int want = mod == 1 ? 3 : mod == 2 ? 6 : (mod == 0 && rm == 5) ? 6 : 2;
        // rm 4 adds a SIB byte, and mod 0 with base 5 in it adds a 32-bit displacement. The length
        // test also keeps the index inside the array: at length 2 it would be 8.
        if (mod != 3 && rm == 4)
            want += 1 + (mod == 0 && length >= 3 && (bytes[10 - length] & 7) == 5 ? 4 : 0);
        if (want == length)
            return true;
    }
    return false;
}

// How a function accounts for an address: the instruction that ends there and, when known, where
// its call leads.
struct TMatch {
    bool matched = false;
    uintptr_t codeAddress = 0;
    uintptr_t target = 0;
    bool targetKnown = false;
};

// Does one trace. It refers to the input and the tables without owning them, so both must outlive
// it and the tables' lock must be held throughout.
class TTracer {
public:
    TTracer(const TTraceStackInput& input, TTraceTables& tables) : In(input), Tables(tables)
    {
        // The environment keeps a pointer to this object's snapshot, so a tracer must not be
        // copied or moved.
        SetProcessDisAsmEnvironment(Env, &Snapshot);
    }
    TTraceStackOutput Run(uintptr_t ownStackPointer, uintptr_t callerAddress);

private:
    const TTraceStackInput& In;
    TTraceTables& Tables;
    // The mappings are read once per trace: the snapshot and the cheap test
    // both come from them.
    std::vector<TMapRegion> Regions = ReadProcessMaps();
    // Made from Regions, which therefore has to be declared before it.
    TDATryRead Snapshot = ReadSnapshotOf(Regions);
    TDisAsmEnvironment Env;
    // Oldest first. Items are appended only while candidates are collected; later phases mark them
    // as dropped, so the indexes in the links stay right.
    std::vector<TInternalStackItem> Items;
    uintptr_t FailureAddress = 0;
    std::vector<std::pair<uintptr_t, uintptr_t>> CodeRuns; // executable mappings, in address order

    // The cheap test: only a value inside executable memory can be a return address.
    bool InCode(uintptr_t address) const
    {
        // Finds the first run starting above the address; the one before it is the only one that
        // can hold it. With runs 0x1000 to 0x2000 and 0x5000 to 0x6000, 0x3000 is checked against
        // the first and refused.
        auto it = std::upper_bound(CodeRuns.begin(), CodeRuns.end(), address,
                                   [](uintptr_t a, const std::pair<uintptr_t, uintptr_t>& r) { return a < r.first; });
        return it != CodeRuns.begin() && address < (it - 1)->second;
    }

    bool Aborted() const { return In.Abort != nullptr && In.Abort->load(); }
    bool Follows(uintptr_t address) const;
    TMatch MatchReturnAddress(int function, uintptr_t address, bool exact) const;
    bool AddCandidate(uintptr_t value, bool force, bool keep, bool creator);
    void RemoveRecursion(bool removeLinks);
    void DropItem(size_t index, bool removeLinks);
    void DeepCheck(size_t index);
    void LinkCallees(size_t index, uintptr_t codeAddress, uintptr_t target, bool trusted);
    int64_t ScoreLinks(size_t from, size_t to);
    void RealiseChain(int lo, size_t hi);
    void FillFinalOutput();
    void Compose(TTraceStackOutput& out);
};

bool TTracer::Follows(uintptr_t address) const
{
    uint8_t bytes[8];
    // The first test keeps the subtraction from wrapping; memory that can't be read counts as no
    // call.
    return address >= 8 && ReadMemorySafe(address - 8, bytes, 8, &Snapshot) && CallEndsAt(bytes);
}

// Looks for the instruction of a function that ends at the address. An ordinary address must
// follow a branch the analysis recorded; an exact one may follow any instruction.
TMatch TTracer::MatchReturnAddress(int function, uintptr_t address, bool exact) const
{
    TMatch match;
    if (function < 0)
        return match;
    const TFunctionRow& row = Tables.functions[static_cast<size_t>(function)];
    if (row.dropped)
        return match;
    // The recorded branches begin at real instruction boundaries, so bytes that merely look like a
    // call in the middle of another instruction do not match.
    if (!exact) {
        for (const TUnresolvedBranch& b : row.info.unresolvedBranches)
            if (b.next == address) {
                match.matched = true;
                match.codeAddress = b.address;
                return match;
            }
        for (const TExternalBranch& b : row.info.externalBranches)
            if (b.next == address) {
                match.matched = true;
                match.codeAddress = b.address;
                match.target = b.target;
                // A branch recorded without target still matches, but LinkCallees then has to
                // allow any newer item.
                match.targetKnown = b.target != 0;
                return match;
            }
        return match;
    }
    // Without analysed code the entry alone can match.
    if (row.info.codeSize == 0) {
        match.matched = row.entry == address;
        match.codeAddress = address;
        return match;
    }
    for (const TCodeRange& range : row.info.ranges) {
        // The address is an instruction's end, so one past the range's last byte still counts.
        // Case tables hold data and can't be decoded.
        if (range.isCaseTable || address < range.start || address > range.last + 1)
            continue;
        // Instruction lengths vary, so boundaries are found only by decoding from the start of the
        // range.
        for (uintptr_t at = range.start; at <= range.last;) {
            const TInstrInfo instr = DecodeInstructionIn(*Env.memory, at, nullptr, false, Env.mode);
            // Stops at an instruction that can't be decoded or does not advance, which would
            // otherwise repeat for ever.
            if (!instr.valid || instr.next <= at)
                break;
            if (instr.next == address) {
                match.matched = true;
                match.codeAddress = at;
                return match;
            }
            at = instr.next;
        }
    }
    return match;
}

// Tests a value and appends it as an item when it is plausible, exact or to be kept. True means
// plausible or exact; a value added just because it must be kept gives false, so the scan also
// compares the item count.
bool TTracer::AddCandidate(uintptr_t value, bool force, bool keep, bool creator)
{
    // In a failing trace the failure's address is recognised by its value wherever the scan meets
    // it.
    const bool exact = force || creator || (In.Failing && value == FailureAddress);
    if (value <= 7)
        return false;
    // A throw's address is where its call returns to: the call, and its line,
    // lie just before it, while the code at the address may be the next line's
    // or, after a call that never returns, the next function's.
    const bool afterCall =
        exact && !creator && In.FailureAfterCall && value == FailureAddress && Follows(value);
    // A return address may already lie in the next function: a 5-byte call at 0x1FFB returns to
    // 0x2000, while 0x1FFF is still inside the caller.
    const uintptr_t lookup = exact && !afterCall ? value : value - 1;
    const int module = RegisterModule(Tables, lookup);
    // An exact value needs neither a module nor a call before it, so a jump to a wild address
    // still gets its frame.
    const bool valid = exact || (module >= 0 && Follows(value));
    TMatch match;
    int function = -1;
    bool containerFound = false;
    if (valid && module >= 0) {
        const TModuleRow& row = Tables.modules[static_cast<size_t>(module)];
        uintptr_t entry = 0;
        std::u16string name;
        if (row.map) {
            const TMfPublic& symbol = row.map->PublicAt(lookup);
            if (symbol.valid) {
                entry = symbol.address;
                name = symbol.name;
            }
        }
        TFunctionExtent extent;
        // Used when no symbol holds the address. The function then has no name yet;
        // FillFinalOutput looks for one.
        if (entry == 0 && Env.functionExtentOf != nullptr && Env.functionExtentOf(Env, lookup, extent))
            entry = extent.start;
        // A hidden function's frames are left out, even those the unwinder vouches for, but not an
        // exact item.
        if (entry != 0 && !exact && IsHiddenFunction(entry))
            return false;
        if (entry != 0) {
            // Once the function is known, its analysis decides and not the bytes before the
            // address.
            containerFound = true;
            function = EnsureFunctionRow(Tables, Env, entry, name, module, true);
            // An exact value is the instruction itself: the match is the
            // instruction that ends where it ends.
            uintptr_t matchAt = value;
            if (exact && !afterCall) {
                const TInstrInfo instr = DecodeInstructionIn(*Env.memory, value, nullptr, false, Env.mode);
                // The failing instruction is looked up by its end, as MatchReturnAddress expects.
                // One that can't be decoded gives 0 and no look-up.
                matchAt = instr.valid ? instr.next : 0;
            }
            if (matchAt != 0)
                match = MatchReturnAddress(function, matchAt, exact);
        }
    }
    // An exact item is never lost for want of a match: it stands at its own address.
    if (exact && !match.matched) {
        match.codeAddress = value;
        match.matched = true;
    }
    // With a known function the match must succeed; without one the call bytes alone have to do.
    const bool accepted = containerFound ? match.matched : valid;
    if (!(exact || accepted || keep))
        return false;
    TInternalStackItem item;
    item.address = value;
    item.keep = exact || keep;
    item.exact = exact && !creator;
    item.afterCall = afterCall;
    item.creator = creator;
    item.module = module;
    // The item's own link, with no item at its other end. DeepCheck takes the call's target from
    // it and FillFinalOutput the function's name.
    if (match.codeAddress != 0) {
        TLink link;
        link.codeAddress = match.codeAddress;
        link.target = match.target;
        link.targetKnown = match.targetKnown;
        link.function = match.matched ? function : -1;
        item.callers.push_back(link);
    }
    Items.push_back(std::move(item));
    return accepted || exact;
}

// Marks an item as dropped unless it is kept. With removeLinks the items linked to it forget it
// too, so no chain can lead through it.
void TTracer::DropItem(size_t index, bool removeLinks)
{
    TInternalStackItem& item = Items[index];
    if (item.keep)
        return;
    item.dropped = true;
    if (!removeLinks)
        return;
    // Links are made in pairs, so the item's own lists name all the items that point back at it.
    // They must be read before they are cleared.
    for (auto* list : {&item.callees, &item.callers})
        for (const TLink& link : *list)
            if (link.item >= 0) {
                TInternalStackItem& other = Items[static_cast<size_t>(link.item)];
                for (auto* back : {&other.callees, &other.callers})
                    back->erase(std::remove_if(back->begin(), back->end(),
                                               [&](const TLink& l) { return l.item == static_cast<int>(index); }),
                                back->end());
            }
    item.callees.clear();
    // The item's own link stays; it refers to no other item.
    item.callers.erase(
        std::remove_if(item.callers.begin(), item.callers.end(), [](const TLink& l) { return l.item >= 0; }),
        item.callers.end());
}

// Repetitions collapse: for an item, the nearest older live item with the
// same address and the j live items between them; when the j items below
// that one hold the same addresses, the item and its j are dropped. Periods
// longer than MaxPeriod frames are not looked for.
void TTracer::RemoveRecursion(bool removeLinks)
{
    constexpr size_t MaxPeriod = 1024;
    bool changed = true;
    while (changed && !Aborted()) {
        changed = false;
        // Positions in this list, not item indexes, measure the distance between repeats, so
        // dropped items do not hide a period.
        std::vector<size_t> live;
        for (size_t i = 0; i < Items.size(); ++i)
            if (!Items[i].dropped)
                live.push_back(i);
        std::vector<bool> gone(live.size(), false);
        // From the newest down to position 1, as position 0 has nothing older. For A B C B C B C,
        // oldest first, the last C finds the C two before it with one B between and a B below
        // that: the last B and C go. The next pair goes likewise and A B C is left.
        for (size_t n = live.size(); n-- > 1;) {
            if (gone[n])
                continue;
            const uintptr_t address = Items[live[n]].address;
            size_t k = n;
            for (size_t back = 1; back <= std::min(MaxPeriod, n); ++back)
                if (!gone[n - back] && Items[live[n - back]].address == address) {
                    k = n - back;
                    break;
                }
            if (k == n)
                continue;
            // The live items between them, and as many below k.
            std::vector<size_t> between, below;
            // Direct recursion leaves nothing between: A B B drops the newer B with both lists
            // empty.
            for (size_t m = n - 1; m > k; --m)
                if (!gone[m])
                    between.push_back(m);
            for (size_t m = k; m-- > 0 && below.size() < between.size();)
                if (!gone[m])
                    below.push_back(m);
            // Too few older items to show that the whole period repeats.
            if (below.size() < between.size())
                continue;
            bool same = true;
            for (size_t x = 0; x < between.size() && same; ++x)
                same = Items[live[between[x]]].address == Items[live[below[x]]].address;
            if (!same)
                continue;
            for (size_t m : between) {
                // Repeats go even when they were to be kept; DropItem would refuse them with the
                // mark still set.
                Items[live[m]].keep = false;
                DropItem(live[m], removeLinks);
                gone[m] = true;
            }
            Items[live[n]].keep = false;
            DropItem(live[n], removeLinks);
            gone[n] = true;
            // Dropping items can bring other repeats together, so another pass follows until one
            // changes nothing.
            changed = true;
        }
    }
}

// Links item i to the newer items that lie in the function its call at
// codeAddress led to (any newer item when the target is unknown), up to the
// first item kept.
void TTracer::LinkCallees(size_t index, uintptr_t codeAddress, uintptr_t target, bool trusted)
{
    int function = -1;
    if (target != 0) {
        const int module = RegisterModule(Tables, target);
        std::u16string name;
        if (module >= 0 && Tables.modules[static_cast<size_t>(module)].map) {
            const TMfPublic& symbol = Tables.modules[static_cast<size_t>(module)].map->PublicAt(target);
            // The name is taken only from a symbol that starts at the target; one that merely
            // contains it belongs to another entry.
            if (symbol.valid && symbol.address == target)
                name = symbol.name;
        }
        function = EnsureFunctionRow(Tables, Env, target, name, module, trusted);
        // A target that can't be analysed as a function gives no links at all.
        if (function < 0)
            return;
        // A routine that jumps on through a register or memory may end anywhere.
        for (const TUnresolvedBranch& b : Tables.functions[static_cast<size_t>(function)].info.unresolvedBranches)
            if (!b.isCall) {
                // With target 0 the inner call does not come here again, so it nests once. The
                // links through the function itself are still added below.
                LinkCallees(index, codeAddress, 0, trusted);
                break;
            }
    } else {
        // The item is already linked to the newer items without a function; a second run would
        // only double those links.
        for (const TLink& link : Items[index].callees)
            if (link.function < 0)
                return;
    }
    // Newer frames have higher indexes, so only items after this one can have been called from it.
    for (size_t j = index + 1; j < Items.size(); ++j) {
        TInternalStackItem& newer = Items[j];
        if (newer.dropped)
            continue;
        TMatch match;
        if (function >= 0)
            match = MatchReturnAddress(function, newer.address, newer.exact);
        // Without a function nothing can be checked, and each newer item up to the first kept one
        // is linked.
        if (function < 0 || match.matched) {
            // An untrusted guess gives way to a call a known function makes.
            bool contradicted = false;
            // A guessed call loses against a trusted function that reached the newer item through
            // another instruction.
            if (!trusted && match.codeAddress != 0)
                for (const TLink& other : newer.callers)
                    contradicted = contradicted || (other.function >= 0 && other.codeAddress != match.codeAddress &&
                                                    Tables.functions[static_cast<size_t>(other.function)].trusted);
            if (!contradicted) {
                TLink up;
                up.item = static_cast<int>(index);
                up.function = function;
                up.codeAddress = match.codeAddress;
                up.target = match.target;
                up.targetKnown = match.targetKnown;
                // Each link is entered at both ends, since ScoreLinks walks the callees one way
                // and the callers the other, and DropItem uses either to find its partner.
                newer.callers.push_back(up);
                TLink down;
                down.item = static_cast<int>(j);
                down.function = function;
                down.codeAddress = codeAddress;
                Items[index].callees.push_back(down);
            }
        }
        // A kept item is certain to be on the stack, so no call can lead past it.
        if (newer.keep)
            break;
    }
}

// The item's caller link names the function it lies in and the call that led
// there; without one, the calls that end at its address are decoded.
void TTracer::DeepCheck(size_t index)
{
    const TInternalStackItem& item = Items[index];
    const TLink* trusted = nullptr;
    for (const TLink& link : item.callers)
        if (link.item < 0 && link.function >= 0 && Tables.functions[static_cast<size_t>(link.function)].trusted) {
            trusted = &link;
            break;
        }
    // A call in a trusted function needs no guessing: its own address and target are used, with 0
    // for a target that is unknown.
    if (trusted != nullptr) {
        const uintptr_t codeAddress = trusted->codeAddress;
        const uintptr_t target = trusted->targetKnown ? trusted->target : 0;
        LinkCallees(index, codeAddress, target, true);
        return;
    }
    const uintptr_t address = item.address;
    // Keeps the subtraction below from wrapping.
    if (address <= 7)
        return;
    // Tries each start from 7 to 2 bytes before the address. More than one can decode to a call
    // that ends there; each gives links marked as guesses.
    for (uintptr_t at = address - 7; at <= address - 2; ++at) {
        const TInstrInfo instr = DecodeInstructionIn(*Env.memory, at, nullptr, false, Env.mode);
        if (instr.valid && instr.isCall && instr.next == address)
            LinkCallees(index, at, instr.target, false);
    }
}

// The best chain from "from" toward "to": a link that reaches "to" scores
// bit 62 (and bit 61 while every link names a function); each link adds
// 2^c, c larger for links into known (trusted) functions and into lines.
int64_t TTracer::ScoreLinks(size_t from, size_t to)
{
    // The score of an item with no usable link. The top digit is 7 for a chain that reaches its
    // goal with every function known, 5 for one that reaches it with gaps and 1 for one that does
    // not.
    constexpr int64_t Floor = 0x1000000000000000LL;
    TInternalStackItem& item = Items[from];
    // The order of the two indexes gives the direction: callees toward newer items, callers toward
    // older ones.
    const bool newer = to > from;
    std::vector<TLink>& list = newer ? item.callees : item.callers;
    int64_t best = Floor;
    int chosen = -1;
    for (size_t n = 0; n < list.size(); ++n) {
        TLink& link = list[n];
        // Passes over the item's own link and links that lead beyond the goal.
        if (link.item < 0 || (newer ? static_cast<size_t>(link.item) > to : static_cast<size_t>(link.item) < to))
            continue;
        // Chains share their later parts. A link keeps its score, so each part is walked once and
        // not again for every chain through it.
        if (!link.scored) {
            int64_t base = 0;
            if (static_cast<size_t>(link.item) == to)
                base = link.function >= 0 ? 0x7000000000000000LL : 0x5000000000000000LL;
            else
                base = ScoreLinks(static_cast<size_t>(link.item), to);
            int c = 0;
            if (link.function < 0) {
                // One link without a function takes the mark of a fully known chain from
                // everything before it.
                base &= ~(int64_t(1) << 61);
            } else {
                // For a chain that reaches its goal through trusted functions, with lines on both
                // sides, c is 28 + 14 + 9 = 51, and the last link scores 0x7008000000000000.
                c = (base & (int64_t(1) << 61)) != 0 ? 28 : 14;
                if (Tables.functions[static_cast<size_t>(link.function)].trusted)
                    c += 14;
            }
            const TInternalStackItem& other = Items[static_cast<size_t>(link.item)];
            if (item.module >= 0 && other.module >= 0 && Tables.modules[static_cast<size_t>(item.module)].map) {
                const auto& map = Tables.modules[static_cast<size_t>(item.module)].map;
                const auto& otherMap = Tables.modules[static_cast<size_t>(other.module)].map;
                // One byte before the return address lies in the call. No line here adds 3, a line
                // here alone 6, lines at both ends 9.
                if (map->LineAt(item.address - 1) <= 0)
                    c += 3;
                else if (otherMap && otherMap->LineAt(other.address - 1) > 0)
                    c += 9;
                else
                    c += 6;
            }
            link.score = static_cast<int64_t>(static_cast<uint64_t>(base) + (uint64_t(1) << c));
            link.scored = true;
        }
        // On equal scores the link entered first wins.
        if (link.score > best) {
            best = link.score;
            chosen = static_cast<int>(n);
        }
    }
    (newer ? item.chosenCallee : item.chosenCaller) = chosen;
    return best;
}

// Chooses what stays between two neighbouring kept items. All others between them are dropped,
// then those on the best chain are brought back. lo is -1 when no older kept item exists.
void TTracer::RealiseChain(int lo, size_t hi)
{
    // Neighbours have nothing between them: 3 and 4 return here, 3 and 5 leave item 4 to decide
    // on.
    if (static_cast<int64_t>(hi) - lo < 2)
        return;
    const int64_t forward = lo < 0 ? 0 : ScoreLinks(static_cast<size_t>(lo), hi);
    // The way back is scored only when the way forward did not reach hi; then the better of two
    // incomplete chains is taken.
    const int64_t backward = (forward & (int64_t(1) << 62)) != 0 ? 0 : ScoreLinks(hi, lo < 0 ? 0 : size_t(lo));
    for (size_t i = static_cast<size_t>(lo + 1); i < hi; ++i)
        if (!Items[i].keep)
            Items[i].dropped = true;
    // Never taken with lo at -1: forward is 0 then, and backward is at least the floor.
    if (backward < forward) {
        size_t at = static_cast<size_t>(lo);
        while (Items[at].chosenCallee >= 0) {
            const int next = Items[at].callees[static_cast<size_t>(Items[at].chosenCallee)].item;
            // Each step must go to a newer item and stay below hi, so the walk ends.
            if (next < 0 || static_cast<size_t>(next) >= hi || static_cast<size_t>(next) <= at)
                break;
            Items[static_cast<size_t>(next)].dropped = false;
            at = static_cast<size_t>(next);
        }
    } else if (lo >= 0 || backward > 0) {
        // The same from hi towards older items. An item's own link, with -1, ends the walk.
        size_t at = hi;
        while (Items[at].chosenCaller >= 0) {
            const int next = Items[at].callers[static_cast<size_t>(Items[at].chosenCaller)].item;
            // Each step must go to an older item and stay above lo.
            if (next < 0 || next <= lo || static_cast<size_t>(next) >= at)
                break;
            Items[static_cast<size_t>(next)].dropped = false;
            at = static_cast<size_t>(next);
        }
    }
}

// Gives the remaining items their printed address, names and lines. A link through a trusted
// function comes first, then the first link with an instruction address, and last the item's own
// value.
void TTracer::FillFinalOutput()
{
    for (TInternalStackItem& item : Items) {
        if (item.dropped)
            continue;
        const TLink* chosen = nullptr;
        for (const TLink& link : item.callers)
            if (link.function >= 0 && link.codeAddress != 0 &&
                Tables.functions[static_cast<size_t>(link.function)].trusted) {
                chosen = &link;
                break;
            }
        if (chosen != nullptr) {
            const TFunctionRow& f = Tables.functions[static_cast<size_t>(chosen->function)];
            // The printed address is that of the call, not the one it returns to.
            item.outAddress = chosen->codeAddress;
            item.functionName = f.name;
            item.functionStart = f.entry;
        } else {
            for (const TLink& link : item.callers)
                if (link.codeAddress != 0) {
                    chosen = &link;
                    break;
                }
            item.outAddress = chosen != nullptr ? chosen->codeAddress : item.address;
        }
        // A caller known only by its return address is named at the byte
        // before it, inside its call: a call that ends a statement, or one
        // that never returns at the end of a function, returns to the next
        // statement's line or the next function. The failing instruction, a
        // thread's start and a frame placed at its call are where they are; a
        // throw's frame is a return address too unless placed at its call.
        const bool returnAddress =
            item.outAddress != 0 && ((chosen == nullptr && !item.exact && !item.creator) ||
                                     (item.afterCall && item.outAddress == item.address));
        const uintptr_t lookup = returnAddress ? item.outAddress - 1 : item.outAddress;
        if (item.module < 0)
            item.module = RegisterModule(Tables, lookup);
        // Compose compares with this text to see that no module is known, so both places must
        // agree.
        item.moduleName = item.module >= 0 ? Tables.modules[static_cast<size_t>(item.module)].name : u"???";
        const std::shared_ptr<TMapFile> map =
            item.module >= 0 ? Tables.modules[static_cast<size_t>(item.module)].map : nullptr;
        if (map) {
            if (item.functionName.empty()) {
                const TMfPublic& symbol = map->PublicAt(lookup);
                if (symbol.valid) {
                    item.functionName = symbol.name;
                    item.functionStart = symbol.address;
                }
            }
            if (const TMfSegment* segment = map->FindSegment(true, lookup))
                item.unitName = segment->unitName;
            item.line = std::max(0, map->LineAt(lookup));
            if (In.ShowRelLines && item.line > 0 && item.functionStart != 0) {
                item.secondLine = map->LineAt(item.functionStart);
                if (item.secondLine > 0) {
                    const int32_t absolute = item.line;
                    item.line = absolute - item.secondLine;
                    item.secondLine = absolute;
                }
            }
        } else if (item.functionName.empty() && item.module >= 0) {
            // Without a map the dynamic symbols may still name the function.
            const TAddressDebugInfo info = AddressDebugInfo(lookup);
            item.functionName = info.functionName;
            item.functionStart = info.functionAddress;
        }
    }
}

// Written byte by byte, lowest first, so the order does not depend on the machine.
void PutLE32(std::string& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Continues a checksum over the name in lower case, two bytes a character with the low one first.
// Names that differ in case alone count as equal.
uint32_t CrcOfName(uint32_t crc, const std::u16string& name)
{
    const std::u16string lower = LowStrW(name);
    std::string bytes;
    bytes.reserve(lower.size() * 2);
    for (char16_t c : lower) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return ZipCrc32Update(crc, bytes.data(), bytes.size());
}

// Left-aligned in a column of the width (as many characters as UTF-16 units).
std::string PadRight(const std::string& text, size_t width)
{
    // Counted in UTF-16 units, because a letter beyond ASCII takes several bytes in UTF-8 and
    // would shift the columns.
    const size_t units = Utf8ToWide(text).size();
    return units >= width ? text : text + std::string(width - units, ' ');
}

std::string HexDigits(uint64_t value, size_t width)
{
    // The helper's first character is cut off here, so that callers can measure columns by the
    // length returned.
    std::string text = Int64ToHexTextA(value, static_cast<int32_t>(width)).substr(1);
    return text;
}

// Goes over the items three times: it chooses what to print, measures the columns, then writes the
// text together with the entries and checksums. The widths depend on all printed items, so no line
// can be written before the second pass ends.
void TTracer::Compose(TTraceStackOutput& out)
{
    std::vector<const TInternalStackItem*> printed;
    uintptr_t last = 0;
    // From the end, so the newest frame is printed first.
    for (size_t n = Items.size(); n-- > 0;) {
        const TInternalStackItem& item = Items[n];
        if (item.dropped)
            continue;
        // With relative lines the line is an offset that may be 0 or below
        // (a call on the function's first line, code inlined from above it):
        // the absolute line tells whether the item has one.
        const int32_t absoluteLine = item.secondLine > 0 ? item.secondLine : item.line;
        // The failure and the thread's creator are always shown. Others need a function name, a
        // line if ugly items are hidden, and an address different from the one printed just
        // before.
        const bool show = item.exact || item.creator ||
                          (!item.functionName.empty() && (absoluteLine > 0 || !In.HideUglyItems) &&
                           (printed.empty() || item.outAddress != last));
        if (!show)
            continue;
        printed.push_back(&item);
        last = item.outAddress;
    }
    size_t relWidth = 0, moduleWidth = 0, unitWidth = 0, secondWidth = 0, lineWidth = 0;
    for (const TInternalStackItem* item : printed) {
        // Two more than the digits, for the plus sign and the blank: an offset of 0x1A4 needs 5
        // characters.
        if (In.ShowRelAddrs && item->functionStart != 0 && item->functionStart < item->outAddress)
            relWidth = std::max(relWidth, HexDigits(item->outAddress - item->functionStart, 1).size() + 2);
        moduleWidth = std::max(moduleWidth, item->moduleName.size() + 1);
        if (!item->unitName.empty())
            unitWidth = std::max(unitWidth, item->unitName.size() + 1);
        if (item->secondLine > 0)
            secondWidth = std::max(secondWidth, IntToDecTextA(item->secondLine).size() + 1);
        // Digits, a blank and, with relative lines, a sign: line -3 takes 1 + 1 + 1 = 3
        // characters.
        if (item->line > 0 || item->secondLine > 0)
            lineWidth = std::max(lineWidth, IntToDecTextA(std::abs(item->line)).size() + 1 +
                                                (In.ShowRelLines && item->secondLine > 0 ? 1 : 0));
    }
    std::string text;
    for (const TInternalStackItem* item : printed) {
        std::string line = "\r\n" + HexDigits(item->outAddress, 16) + " ";
        if (relWidth > 0) {
            const uint64_t offset = item->functionStart != 0 && item->functionStart < item->outAddress
                                        ? item->outAddress - item->functionStart
                                        : 0;
            line += "+" + HexDigits(offset, relWidth - 2) + " ";
        }
        line += PadRight(WideToUtf8(item->moduleName), moduleWidth);
        line += PadRight(WideToUtf8(item->unitName), unitWidth);
        if (secondWidth > 0) {
            const std::string second = item->secondLine > 0 ? IntToDecTextA(item->secondLine) + " " : "";
            // Numbers are aligned to the right. Taking the smaller of the two sizes keeps the
            // unsigned difference from wrapping.
            line += std::string(secondWidth - std::min(secondWidth, second.size()), ' ') + second;
        }
        if (lineWidth > 0) {
            std::string number;
            // A relative line of 0 is printed as "+0", while 0 without an absolute line means that
            // none is known and leaves the column blank.
            if (item->line != 0 || item->secondLine > 0) {
                number = IntToDecTextA(item->line);
                if (In.ShowRelLines && item->secondLine > 0 && item->line >= 0)
                    number = "+" + number;
                number += " ";
            }
            line += std::string(lineWidth - std::min(lineWidth, number.size()), ' ') + number;
        }
        line += WideToUtf8(item->functionName);
        text += line;

        TStackItem entry;
        entry.Address = item->outAddress;
        entry.Offset = item->functionStart != 0 && item->functionStart < item->outAddress
                           ? static_cast<uint32_t>(item->outAddress - item->functionStart)
                           : 0;
        entry.Module = item->moduleName;
        entry.Unit = item->unitName;
        // The entry's line is always the absolute one, whatever the text shows; the offset has its
        // own field.
        entry.Line = item->secondLine > 0 ? item->secondLine : item->line;
        entry.RelativeLine = item->secondLine > 0 ? item->line : 0;
        entry.FunctionName = item->functionName;
        out.Stack.push_back(entry);

        // Checksums: stable under address-space randomisation, so a function's
        // offset, else the module-relative address.
        uint32_t v = 0;
        if (item->functionStart != 0 && item->moduleName != u"???" && !item->functionName.empty()) {
            // The offset seeds the checksum, then the module, unit and function names go over it.
            v = static_cast<uint32_t>(item->outAddress - item->functionStart);
            v = CrcOfName(v, item->moduleName);
            if (!item->unitName.empty())
                v = CrcOfName(v, item->unitName);
            v = CrcOfName(v, item->functionName);
        } else {
            const uintptr_t base =
                item->module >= 0 ? Tables.modules[static_cast<size_t>(item->module)].facts.handle : 0;
            // The handle is the module's load base, so the difference does not change with where
            // the module was loaded.
            v = static_cast<uint32_t>(item->outAddress - base);
        }
        if (out.Stack.size() == 1) {
            // The first checksum stands for the newest printed frame alone. The second goes on
            // over the others, so for three frames it is the checksum of the third value continued
            // from that of the second.
            out.Checksum1 = out.Checksum2 = v;
        } else {
            std::string bytes;
            PutLE32(bytes, v);
            out.Checksum2 = ZipCrc32Update(out.Checksum2, bytes.data(), 4);
        }
        if (item->line > 0 || item->secondLine > 0)
            out.HasLineInfo = true;
        if (item->module >= 0) {
            const auto& map = Tables.modules[static_cast<size_t>(item->module)].map;
            if (map && !map->identityText.empty()) {
                const std::string info = WideToUtf8(item->moduleName) + "|" + map->identityText;
                // Many frames share a module; its line is added once.
                if (std::find(out.ModuleInfo.begin(), out.ModuleInfo.end(), info) == out.ModuleInfo.end())
                    out.ModuleInfo.push_back(info);
            }
        }
    }
    // Every line begins with a line break, so the first one is cut off.
    out.Text = text.size() >= 2 ? text.substr(2) : text;
    // Prefers the newest printed function whose start has a known line. Failing that, the loop
    // after it takes the newest one with a known start.
    for (const TInternalStackItem* item : printed)
        if (item->functionStart != 0 && item->secondLine > 0) {
            out.FunctionStart = item->functionStart;
            out.FunctionAddress = item->outAddress;
            break;
        }
    if (out.FunctionStart == 0)
        for (const TInternalStackItem* item : printed)
            if (item->functionStart != 0) {
                out.FunctionStart = item->functionStart;
                out.FunctionAddress = item->outAddress;
                break;
            }
}

// Runs the phases in order and keeps the name of the current one for the error text. An abort
// noticed between phases, before anything is composed, returns an empty output.
TTraceStackOutput TTracer::Run(uintptr_t ownStackPointer, uintptr_t callerAddress)
{
    TTraceStackOutput out;
    const char* phase = "CollectPossibleStackItems";
    try {
        uintptr_t start = In.Stack.StackStart, end = In.Stack.StackEnd;
        // No range given means the calling thread: the scan then goes from this stack pointer to
        // the end of the mapping that holds it.
        const bool ownStack = start == 0 && end == 0;
        for (const TMapRegion& region : Regions) {
            // InCode searches these runs, so they must be filled before the scan begins.
            if (region.Executable)
                CodeRuns.emplace_back(region.Start, region.End);
            if (ownStack && ownStackPointer >= region.Start && ownStackPointer < region.End) {
                start = ownStackPointer;
                end = region.End;
            }
        }
        FailureAddress = In.FailureAddress;
        const bool ownPosition = !In.Failing && FailureAddress == 0;
        if (ownPosition)
            FailureAddress = callerAddress;
        // Return addresses lie in slots of 8 bytes, so the scan must start at a multiple of 8.
        start &= ~uintptr_t(7);
        if (end <= start || SnapshotKindOf(Snapshot, start, end - start) != 2)
            return out;
        if (Aborted())
            return out;

        Items.reserve(64);
        // Added first, so the creator is the oldest item and is printed last.
        if (In.CreatorAddress != 0)
            AddCandidate(In.CreatorAddress, false, true, true);
        if (!In.PreparedStackText.empty()) {
            const std::string& prepared = In.PreparedStackText;
            uint32_t count = 0;
            if (prepared.size() >= 4)
                std::memcpy(&count, prepared.data(), 4);
            // The layout PreparedStackText writes: a count of 4 bytes, then 9 bytes a record. Two
            // records need 4 + 18 = 22 bytes; a text cut short gives only its whole records.
            for (size_t i = 0; i < count && 4 + (i + 1) * 9 <= prepared.size() && !Aborted(); ++i) {
                uint64_t value = 0;
                // Copied, since a record's address is not aligned.
                std::memcpy(&value, prepared.data() + 4 + i * 9 + 1, 8);
                AddCandidate(static_cast<uintptr_t>(value), false, prepared[4 + i * 9] != 0, false);
                // The failure's address is the newest frame wanted; records after it are not read.
                if (!Items.empty() && Items.back().exact)
                    break;
            }
        } else {
            // The exact unwinder's frames are kept where the scan meets their slots.
            std::unordered_map<uintptr_t, uintptr_t> unwound;
            if (In.UseUnwinder) {
                std::vector<TUnwoundFrame> frames;
                bool whole = false;
                // A given context is unwound through the snapshot. Without one only the calling
                // thread itself can be unwound, and only when no range was set.
                if (In.Stack.Context != nullptr)
                    frames = UnwindContext(*In.Stack.Context, &Snapshot, &whole);
                else if (ownStack)
                    frames = UnwindCallingThread();
                // Above the outermost frame lie no callers but the thread's
                // own records (its thread-local data among them), where a
                // copy of the failure's address would end the scan early.
                if (whole && !frames.empty() && frames.back().Slot >= start && frames.back().Slot < end)
                    end = frames.back().Slot + sizeof(uintptr_t);
                for (const TUnwoundFrame& f : frames)
                    if (f.Slot >= start && f.Slot < end)
                        unwound[f.Slot] = f.Address;
            }
            // The stack is read in blocks of 8192 slots, 64 KiB, so a large one needs no buffer of
            // its own size.
            std::vector<uintptr_t> block(8192);
            // From the high end down: the stack grows towards lower addresses, so the oldest
            // callers come first and Items gets its order.
            uintptr_t slot = end;
            bool skipNext = false;
            bool reachedExact = false;
            while (slot > start && !reachedExact && !Aborted()) {
                const uintptr_t blockStart = std::max(start, slot - block.size() * sizeof(uintptr_t));
                const size_t count = (slot - blockStart) / sizeof(uintptr_t);
                // A block that can't be read ends the scan, and the items found so far are still
                // used.
                if (!ReadMemorySafe(blockStart, block.data(), count * sizeof(uintptr_t), &Snapshot))
                    break;
                for (size_t n = count; n-- > 0;) {
                    const uintptr_t at = blockStart + n * sizeof(uintptr_t);
                    if (skipNext) {
                        skipNext = false;
                        continue;
                    }
                    const uintptr_t value = block[n];
                    auto kept = unwound.find(at);
                    // The unwinder's address must still be in the slot; a different value there is
                    // judged like any other.
                    const bool keep = kept != unwound.end() && kept->second == value;
                    // The cheap test comes first, as nearly all further work is done in
                    // AddCandidate. One less than the value is tested, since a call may end right
                    // at the end of its mapping.
                    if (!keep && (value <= 7 || !InCode(value - 1)))
                        continue;
                    const size_t before = Items.size();
                    const bool accepted = AddCandidate(value, false, keep, false);
                    // Right below a return address a function with a frame pointer saves the old
                    // one, so the slot under a certain frame is not looked at.
                    if (accepted && Items.size() > before && Items.back().keep && !Items.back().exact)
                        skipNext = true;
                    // Slots below the failure's address belong to what ran after it, such as the
                    // handling of the failure.
                    if (Items.size() > before && Items.back().exact) {
                        reachedExact = true;
                        break;
                    }
                }
                slot = blockStart;
            }
        }
        // The failure's address need not lie on the stack, so it is added at the end, as the
        // newest item.
        if (!In.PlainThread && (Items.empty() || !Items.back().exact) && FailureAddress != 0) {
            if (ownPosition) {
                // The caller's own position is the call that led here: a
                // return address that stays, not an instruction of its own.
                AddCandidate(FailureAddress, false, true, false);
            } else {
                AddCandidate(FailureAddress, true, true, false);
            }
        }

        phase = "RemoveRecursiveStackAreas";
        if (Aborted())
            return out;
        // Done before the links are made, since deep recursion would otherwise multiply the
        // decoding and linking below.
        RemoveRecursion(true);

        phase = "InDeepChecks";
        // The creator at index 0 is passed over: the call that started the thread returned in
        // another thread and led to no frame here.
        for (size_t i = In.CreatorAddress != 0 ? 1 : 0; i < Items.size() && !Aborted(); ++i)
            if (!Items[i].dropped)
                DeepCheck(i);

        phase = "RealizeOptimalLinkChains";
        if (Aborted())
            return out;
        if (!Items.empty()) {
            // Goes from the newest item to the oldest and settles each gap between kept items
            // once. With 9 items and 2 and 5 kept, the gaps are 5 to 8, 2 to 5 and the start to 2.
            size_t hi = Items.size() - 1;
            for (size_t i = hi; i-- > 0 && !Aborted();)
                if (Items[i].keep) {
                    RealiseChain(static_cast<int>(i), hi);
                    hi = i;
                }
            RealiseChain(-1, hi);
        }

        phase = "RemoveRecursiveAreas";
        if (Aborted())
            return out;
        // Repeats that unlikely items held apart may now be neighbours. The links stay, because
        // the next phase reads the functions from them.
        RemoveRecursion(false);

        phase = "FillFinalOutput";
        if (Aborted())
            return out;
        FillFinalOutput();
        // The newest item left gives the failure's address as printed.
        for (size_t n = Items.size(); n-- > 0;)
            if (!Items[n].dropped) {
                out.FailureSlot = Items[n].outAddress;
                break;
            }

        phase = "ComposeResult";
        Compose(out);
    } catch (...) {
        // Whatever was composed before the exception is thrown away, so the error text never
        // stands beside half a stack.
        out = TTraceStackOutput{};
        // Must be called inside this handler: it looks at the current exception to find where that
        // was thrown.
        out.Text = ReportInternalError(phase, In.ShowRelAddrs, In.ShowRelLines);
        if (In.Failing)
            out.Text += "\r\n>> original exception location: \r\n" +
                        FormatStackItem(FailureAddress, In.ShowRelAddrs, In.ShowRelLines);
    }
    return out;
}

} // namespace

// The entry point. Frame and return address are taken here, because they would be different ones
// inside the tracer.
TTraceStackOutput TraceStack(const TTraceStackInput& input)
{
    // Above this routine's frame: its saved frame pointer and return address.
    const uintptr_t ownStackPointer = reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) + 16;
    const uintptr_t caller = reinterpret_cast<uintptr_t>(__builtin_extract_return_addr(__builtin_return_address(0)));
    TTraceTables& tables = Tables();
    // Held for the whole trace, so traces run one after another. The mutex is not recursive:
    // nothing called below may start a trace on the same thread. The map cache's lock is taken
    // inside this one, never the other way round.
    std::lock_guard guard(tables.lock);
    TTracer tracer(input, tables);
    return tracer.Run(ownStackPointer, caller);
}

// Replaces the whole set. Entries after the fourth are ignored and unused places are cleared, so
// an empty list hides nothing.
void SetHiddenStackFunctions(std::initializer_list<uintptr_t> entries)
{
    size_t n = 0;
    for (uintptr_t entry : entries)
        if (n < HiddenFunctionCount)
            HiddenFunctions[n++].store(entry, std::memory_order_relaxed);
    while (n < HiddenFunctionCount)
        HiddenFunctions[n++].store(0, std::memory_order_relaxed);
}

// Packs records for a later trace in the layout Run reads. They must go from the oldest caller to
// the newest, because Run appends them in this order.
std::string PreparedStackText(const std::vector<std::pair<bool, uintptr_t>>& records)
{
    std::string text;
    PutLE32(text, static_cast<uint32_t>(records.size()));
    for (const auto& [keep, address] : records) {
        text.push_back(keep ? 1 : 0);
        const uint64_t value = address;
        text.append(reinterpret_cast<const char*>(&value), 8);
    }
    return text;
}

// The same test the tracer makes, but on the process's memory as it is now and not on a snapshot.
bool FollowsCallInstruction(uintptr_t address)
{
    uint8_t bytes[8];
    return address >= 8 && ReadMemorySafe(address - 8, bytes, 8, nullptr) && CallEndsAt(bytes);
}

std::string FormatStackItem(uintptr_t address, bool showRelAddrs, bool showRelLines)
{
    // The temporary pointer keeps the map alive until the text is finished.
    return FormatStackItemIn(*MapFileOfAddress(address), address, showRelAddrs, showRelLines);
}

std::string FormatStackItemIn(const TMapFile& mapFile, uintptr_t address, bool showRelAddrs, bool showRelLines)
{
    const TMapFile* map = &mapFile;
    std::string text = HexDigits(address, 16);
    const TMfPublic& symbol = map->PublicAt(address);
    // Without a symbol only the address is certain, and the line ends in question marks.
    if (!map->valid || !symbol.valid)
        return text + (showRelAddrs ? " +0" : "") + " ???";
    if (showRelAddrs)
        text += " +" + HexDigits(address - symbol.address, 1);
    text += " " + WideToUtf8(FileNameOnly(WideToUtf8(map->moduleFileName))) + " ";
    if (const TMfSegment* segment = map->FindSegment(true, address))
        text += WideToUtf8(segment->unitName);
    text += " ";
    const int32_t line = map->LineAt(address);
    if (line > 0)
        text += IntToDecTextA(line) + " ";
    if (showRelLines) {
        const int32_t startLine = map->LineAt(symbol.address);
        text += startLine < 0 ? "+0 " : "+" + IntToDecTextA(std::max(0, line) - startLine) + " ";
    }
    return text + WideToUtf8(symbol.name);
}

std::string ReportInternalError(const std::string& routine, bool showRelAddrs, bool showRelLines)
{
    std::string text = ">> internal error in " + routine;
    // The throw hook keeps the site of this thread's latest throw.
    const uintptr_t site = std::current_exception() ? ThreadExceptionState().Address : 0;
    // Outside a handler, or with no site recorded, the text ends after the routine's name.
    if (site != 0)
        text += ":\r\n" + FormatStackItem(site, showRelAddrs, showRelLines);
    return text;
}
