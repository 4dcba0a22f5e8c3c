// What the disassembler asks of this process: the image and memory region
// around an address, routine names, a function's extent from the unwind
// tables, and which routines never return.
//
// Normal context: uses the loader's module list (dl_iterate_phdr) and
// allocates.
#include <cerrno>
#include <cstring>
#include <link.h>
#include <mutex>
#include <unordered_map>

#include "crashreport/diagnostics/disasm/zorDisAsm_Internal.h"
#include "crashreport/diagnostics/support/zorStrings.h"
#include "crashreport/diagnostics/support/zorTools.h"

// Answers the disassembler's questions from the running process. SetProcessDisAsmEnvironment
// installs the callbacks, which draw on the loader's segment list, the process maps, module export
// names and the unwind tables. Export names, module suffixes and never-returns verdicts pass
// through Remembered, which shares one mutex-guarded set of tables and empties it when the
// loader's counters change. Debug names come from a hook alone, while a function's extent falls
// back to the unwind entry when its hook is null or declines.
TDebugLineHook DebugLineHook = nullptr;
TDebugNameHook DebugNameHook = nullptr;
TFunctionExtentHook FunctionExtentHook = nullptr;

namespace {

// ---------------------------------------------------------------------------
// Modules

bool ProcessImageOf(const TDisAsmEnvironment&, uintptr_t address, uintptr_t& base, uintptr_t& size)
{
    zordisasm::TModuleLayout layout;
    if (!zordisasm::ModuleLayoutOf(address, layout))
        return false;
    // The image spans the lowest to the highest loaded segment, gaps included: segments
    // 0x1000-0x2000 and 0x3000-0x3800 give base 0x1000 and size 0x2800. The address itself must
    // lie inside a segment, so 0x2800 would have failed above.
    base = layout.low;
    size = layout.high - layout.low;
    return true;
}

bool ProcessRegionOf(const TDisAsmEnvironment&, uintptr_t address, uintptr_t& base, uintptr_t& size)
{
    // The maps are read anew on each call and nothing is kept. Regions are half-open, so an
    // address equal to End belongs to the next region, if one starts there.
    for (const TMapRegion& region : ReadProcessMaps()) {
        if (address >= region.Start && address < region.End) {
            base = region.Start;
            size = region.End - region.Start;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// What was found out about addresses of loaded modules, kept while no module
// comes or goes: a listing asks the same names again and again.

struct TAddressFacts {
    std::mutex lock;
    // Starting at all ones, the counters differ from what the loader reports, so the first caller
    // to get the lock adopts the real values.
    unsigned long long adds = ~0ull, subs = ~0ull;
    std::unordered_map<uintptr_t, std::string> exportNames;
    std::unordered_map<uintptr_t, std::string> moduleSuffixes;
    std::unordered_map<uintptr_t, bool> neverReturns;
};

TAddressFacts& Facts()
{
    static TAddressFacts* facts = new TAddressFacts; // lives to the end, also for late reports
    return *facts;
}

// The fact about an address from the table, else computed and kept. When
// another thread holds the table, the fact is computed without it.
template <typename Value, typename Compute>
Value Remembered(std::unordered_map<uintptr_t, Value> TAddressFacts::*table, uintptr_t address, Compute compute)
{
    TAddressFacts& facts = Facts();
    unsigned long long adds = 0, subs = 0;
    // Taken before the fact is computed: if a module comes or goes meanwhile, the value is at
    // worst filed under the old counters, and the next caller that gets the lock clears it.
    zordisasm::LoaderCounters(adds, subs);
    {
        std::unique_lock<std::mutex> guard(facts.lock, std::try_to_lock);
        if (guard.owns_lock()) {
            // After a load or unload an address may belong to another module, so all three tables
            // go together.
            if (facts.adds != adds || facts.subs != subs) {
                facts.exportNames.clear();
                facts.moduleSuffixes.clear();
                facts.neverReturns.clear();
                facts.adds = adds;
                facts.subs = subs;
            }
            auto it = (facts.*table).find(address);
            if (it != (facts.*table).end())
                return it->second;
        }
    }
    // The lock must be free here, because compute can come back into Remembered: NeverReturns asks
    // ProcessExportNameOf, which tries the same mutex. Two threads may therefore compute the same
    // fact at once.
    const Value value = compute();
    std::unique_lock<std::mutex> guard(facts.lock, std::try_to_lock);
    // Stored only if the tables still belong to the module state seen at the start. Empty names
    // are stored too, so a failed search is not repeated.
    if (guard.owns_lock() && facts.adds == adds && facts.subs == subs)
        (facts.*table)[address] = value;
    return value;
}

std::string ProcessExportNameOf(const TDisAsmEnvironment&, uintptr_t address)
{
    return Remembered(&TAddressFacts::exportNames, address, [address] {
        TModuleHandle module = 0;
        std::string fileName;
        if (!ModuleOfAddress(address, module, fileName))
            return std::string();
        return ExportNameOfA(module, address, true);
    });
}

std::string ProcessDebugNameOf(const TDisAsmEnvironment&, uintptr_t address)
{
    // Not remembered: the hook is asked every time, and without a hook the name is empty.
    return DebugNameHook != nullptr ? WideToUtf8(DebugNameHook(address)) : std::string();
}

std::string ProcessModuleSuffixOf(const TDisAsmEnvironment&, uintptr_t address)
{
    return Remembered(&TAddressFacts::moduleSuffixes, address, [address] {
        TModuleHandle module = 0;
        std::string fileName;
        // Code of the main program gets no suffix; for the rest "/usr/lib/libm.so.6" becomes "
        // (libm.so.6)".
        if (!ModuleOfAddress(address, module, fileName) || module == MainModuleHandle())
            return std::string();
        const size_t slash = fileName.find_last_of('/');
        return " (" + (slash == std::string::npos ? fileName : fileName.substr(slash + 1)) + ")";
    });
}

// ---------------------------------------------------------------------------
// The unwind table entry (FDE) of a function gives its extent.

struct TEhBases {
    // libgcc fills this structure, so the order and types of the fields must match its own; func
    // receives the start of the function found.
    void* tbase;
    void* dbase;
    void* func;
};
extern "C" const void* _Unwind_Find_FDE(void* pc, TEhBases* bases);

// A cursor over unwind data with a sticky error: after one failed read Good stays false and later
// reads give zero. Callers can thus read several fields in a row and test Good once, before
// trusting the values.
class TEhReader {
public:
    TEhReader(const TDisAsmEnvironment& env, uintptr_t at) : At(at), Env(env) {}
    uintptr_t At;
    bool Good = true;

    template <typename T> T Fixed()
    {
        T value{};
        if (Good && !Env.memory->Read(At, &value, sizeof(T)))
            Good = false;
        At += sizeof(T);
        return value;
    }
    uint64_t Uleb()
    {
        uint64_t value = 0;
        // Seven bits per byte, lowest first, until a byte without the high bit: E5 8E 26 gives
        // 0x65 + (0x0E << 7) + (0x26 << 14) = 624485. The shift limit stops after ten bytes, and a
        // number still unfinished then counts as an error.
        for (int shift = 0; Good && shift < 64; shift += 7) {
            const uint8_t b = Fixed<uint8_t>();
            value |= static_cast<uint64_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0)
                return value;
        }
        Good = false;
        return 0;
    }
    // A value of the pointer encoding's format (the low four bits), not applied.
    uint64_t Encoded(uint8_t encoding)
    {
        // The upper bits, which say what the value is relative to, are ignored: 0x1B reads four
        // bytes as 0x0B does. Signed formats are read as unsigned, which is enough for skipping a
        // field or reading a length.
        switch (encoding & 0x0F) {
        case 0x00:
        case 0x04:
        case 0x0C:
            return Fixed<uint64_t>();
        case 0x01:
        case 0x09:
            return Uleb();
        case 0x02:
        case 0x0A:
            return Fixed<uint16_t>();
        case 0x03:
        case 0x0B:
            return Fixed<uint32_t>();
        default:
            Good = false;
            return 0;
        }
    }

private:
    const TDisAsmEnvironment& Env;
};

bool FdeExtentOf(const TDisAsmEnvironment& env, uintptr_t address, uintptr_t& start, uintptr_t& end)
{
    TEhBases bases{};
    const void* fde = _Unwind_Find_FDE(reinterpret_cast<void*>(address), &bases);
    if (fde == nullptr || bases.func == nullptr)
        return false;
    TEhReader reader(env, reinterpret_cast<uintptr_t>(fde));
    if (reader.Fixed<uint32_t>() == 0xFFFFFFFFu)
        return false; // 64-bit lengths are not made by this tool chain
    // The CIE offset counts back from its own field, so the position is noted before the read
    // moves on: a field at 0x5004 holding 0x104 puts the CIE at 0x4F00.
    const uintptr_t ciePointerField = reader.At;
    const uint32_t cieOffset = reader.Fixed<uint32_t>();
    // A zero in this field marks a CIE, not an FDE.
    if (!reader.Good || cieOffset == 0)
        return false;
    // The CIE says how the FDE's addresses are coded.
    TEhReader cie(env, ciePointerField - cieOffset);
    cie.Fixed<uint32_t>(); // length
    cie.Fixed<uint32_t>(); // id
    const uint8_t version = cie.Fixed<uint8_t>();
    char augmentation[16] = {};
    for (size_t i = 0; cie.Good; ++i) {
        // Refuses longer strings before the last byte is written, so the array always ends in zero
        // for the loop below.
        if (i + 1 >= sizeof(augmentation))
            return false;
        augmentation[i] = static_cast<char>(cie.Fixed<uint8_t>());
        if (augmentation[i] == 0)
            break;
    }
    // Only with a leading 'z' does the CIE carry the augmentation length and data in the layout
    // read below.
    if (augmentation[0] != 'z')
        return false;
    cie.Uleb(); // code alignment
    cie.Uleb(); // data alignment (signed, only skipped)
    // Version 1 stores the return register as one byte, later versions as a ULEB128 number.
    if (version == 1)
        cie.Fixed<uint8_t>(); // return register
    else
        cie.Uleb();
    cie.Uleb(); // augmentation length
    uint8_t fdeEncoding = 0;
    // The data follows in the order of the letters, so for "zPLR" the personality pointer and the
    // L byte must be stepped over to reach the R encoding. 'S' and 'B' carry no data; an unknown
    // letter ends the attempt, as its size is not known.
    for (const char* a = augmentation + 1; *a != 0 && cie.Good; ++a) {
        if (*a == 'R') {
            fdeEncoding = cie.Fixed<uint8_t>();
        } else if (*a == 'P') {
            const uint8_t encoding = cie.Fixed<uint8_t>();
            cie.Encoded(encoding);
        } else if (*a == 'L') {
            cie.Fixed<uint8_t>();
        } else if (*a != 'S' && *a != 'B') {
            return false;
        }
    }
    if (!cie.Good)
        return false;
    reader.Encoded(fdeEncoding); // pc_begin: libgcc already worked it out
    // The range has the same format as pc_begin but is a plain length, so nothing needs to be
    // added to it.
    const uint64_t range = reader.Encoded(fdeEncoding);
    if (!reader.Good || range == 0)
        return false;
    start = reinterpret_cast<uintptr_t>(bases.func);
    end = start + range;
    return address >= start && address < end;
}

bool ProcessFunctionExtentOf(const TDisAsmEnvironment& env, uintptr_t address, TFunctionExtent& extent)
{
    // Cleared first, so nothing from an earlier query survives in the result.
    extent = TFunctionExtent{};
    if (FunctionExtentHook != nullptr && FunctionExtentHook(address, extent))
        return true;
    return FdeExtentOf(env, address, extent.start, extent.end);
}

// ---------------------------------------------------------------------------
// Routines that never return.

bool NameNeverReturns(const std::string& name)
{
    static const char* const Names[] = {"__cxa_throw", "__cxa_rethrow", "abort", "exit", "__stack_chk_fail"};
    for (const char* n : Names)
        if (name == n)
            return true;
    // std::__throw_*, demangled or not ("_ZSt19__throw_logic_errorPKc").
    if (name.rfind("std::__throw_", 0) == 0)
        return true;
    if (name.rfind("_ZSt", 0) == 0) {
        size_t i = 4;
        while (i < name.size() && name[i] >= '0' && name[i] <= '9')
            ++i;
        // At least one length digit is required. In the example above i moves from 4 past "19" to
        // 6, where "__throw_" must begin.
        return i > 4 && name.compare(i, 8, "__throw_") == 0;
    }
    return false;
}

// The symbol a procedure-linkage slot is bound to, from the module's PLT
// relocations: lazily bound slots still point back into the stub, so their
// value does not tell.
std::string SlotSymbolName(uintptr_t slot)
{
    zordisasm::TModuleLayout layout;
    if (!zordisasm::ModuleLayoutOf(slot, layout) || layout.dynamic == 0)
        return "";
    const ElfW(Dyn)* dynamic = reinterpret_cast<const ElfW(Dyn)*>(layout.dynamic);
    uintptr_t relocations = 0, symbols = 0, strings = 0;
    uint64_t relocationBytes = 0, stringBytes = 0;
    const uintptr_t loadBase = layout.loadBase;
    // Dynamic entries may hold absolute addresses or offsets from the load base; a value below the
    // base is taken as an offset. With base 0x7f0000000000, 0x3d0 becomes 0x7f00000003d0.
    auto absolute = [&](uintptr_t value) { return value < loadBase ? value + loadBase : value; };
    // The entries may come in any order, so all are gathered before use. The bound ends the walk
    // even if no DT_NULL turns up.
    for (size_t i = 0; i < 4096; ++i) {
        ElfW(Dyn) entry;
        if (!ReadMemorySafe(reinterpret_cast<uintptr_t>(dynamic + i), &entry, sizeof(entry), nullptr) ||
            entry.d_tag == DT_NULL)
            break;
        switch (entry.d_tag) {
        case DT_JMPREL:
            relocations = absolute(entry.d_un.d_ptr);
            break;
        case DT_PLTRELSZ:
            relocationBytes = entry.d_un.d_val;
            break;
        case DT_SYMTAB:
            symbols = absolute(entry.d_un.d_ptr);
            break;
        case DT_STRTAB:
            strings = absolute(entry.d_un.d_ptr);
            break;
        case DT_STRSZ:
            stringBytes = entry.d_un.d_val;
            break;
        default:
            break;
        }
    }
    if (relocations == 0 || symbols == 0 || strings == 0)
        return "";
    for (uint64_t offset = 0; offset + sizeof(ElfW(Rela)) <= relocationBytes; offset += sizeof(ElfW(Rela))) {
        ElfW(Rela) relocation;
        if (!ReadMemorySafe(relocations + offset, &relocation, sizeof(relocation), nullptr))
            return "";
        // r_offset is relative to the load base, whereas slot is an absolute address.
        if (loadBase + relocation.r_offset != slot)
            continue;
        ElfW(Sym) symbol;
        if (!ReadMemorySafe(symbols + ELF64_R_SYM(relocation.r_info) * sizeof(ElfW(Sym)), &symbol, sizeof(symbol),
                            nullptr) ||
            symbol.st_name >= stringBytes)
            return "";
        char name[128];
        // Limited by the buffer and by the rest of the string table. The copy may run into
        // following strings, but the returned text ends at the first zero; names over 127
        // characters are cut.
        const size_t most = std::min<uint64_t>(sizeof(name) - 1, stringBytes - symbol.st_name);
        TProcessMemory memory;
        const size_t got = memory.ReadPrefix(strings + symbol.st_name, name, most);
        name[got] = 0;
        return name;
    }
    return "";
}

bool NeverReturns(const TDisAsmEnvironment& env, uintptr_t address)
{
    // The cheapest source comes first: the export name, then the debug name, and only for a
    // nameless address is the code itself decoded.
    std::string name = ProcessExportNameOf(env, address);
    if (name.empty() && env.debugNameOf != nullptr)
        name = env.debugNameOf(env, address);
    if (name.empty()) {
        // A procedure-linkage stub: jmp [rip+slot].
        const TInstrInfo stub = DecodeInstructionIn(*env.memory, address, nullptr, false, env.mode);
        if (stub.valid && stub.isJump && stub.targetSlotField != 0 && stub.opcode == 0xFF) {
            int32_t displacement = 0;
            // The displacement counts from the following instruction: next 0x1026 plus 0x2FE2
            // gives slot 0x4008.
            if (env.memory->Read(stub.targetSlotField, &displacement, sizeof(displacement)))
                name = SlotSymbolName(stub.next + static_cast<int64_t>(displacement));
            if (name.empty() && stub.target != 0)
                name = ProcessExportNameOf(env, stub.target);
        }
    }
    // A routine without any name is taken to return.
    return !name.empty() && NameNeverReturns(name);
}

bool ProcessIsNonReturning(const TDisAsmEnvironment& env, uintptr_t address)
{
    // Only the names of this process's modules decide, so the answer can be kept.
    return Remembered(&TAddressFacts::neverReturns, address, [&env, address] { return NeverReturns(env, address); });
}

} // namespace

void SetProcessDisAsmEnvironment(TDisAsmEnvironment& env, const TDATryRead* snapshot)
{
    env.processMemory = TProcessMemory(snapshot);
    // This points into env itself, so it holds only while this very object stays in place.
    env.memory = &env.processMemory;
    env.mode = NativeCodeMode;
    env.imageOf = ProcessImageOf;
    env.regionOf = ProcessRegionOf;
    env.exportNameOf = ProcessExportNameOf;
    env.debugNameOf = ProcessDebugNameOf;
    env.moduleSuffixOf = ProcessModuleSuffixOf;
    env.functionExtentOf = ProcessFunctionExtentOf;
    env.isNonReturning = ProcessIsNonReturning;
    env.context = nullptr;
}
