// The sources of a module's debug information on this system, the cache of
// loaded objects, the look-ups by address and the listing's hooks.
//
// Normal context or the reporter's handler and report threads: allocates,
// reads files, walks the loader's module list.
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "crashreport/diagnostics/stacktrace/zorMapFile.h"
#include "crashreport/diagnostics/support/zorStrings.h"

// ---------------------------------------------------------------------------
// ELF files

std::string DemangledName(const std::string& name)
{
    // Only names with the C++ prefix go to the demangler: it also decodes bare type codes, so a C
    // function called "i" would come back as "int".
    if (name.rfind("_Z", 0) != 0)
        return name;
    int status = 0;
    // With a null buffer the demangler allocates the result itself, so it is copied into a string
    // and released with free.
    char* plain = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    if (plain == nullptr || status != 0) {
        std::free(plain);
        return name;
    }
    std::string result(plain);
    std::free(plain);
    return result;
}

namespace {

// Sizes in a file are never trusted beyond these.
constexpr uint64_t MaxSymbolTableBytes = 64ull << 20;
// Together with the bound before it, this limits what one table can make the reader allocate: 64
// MiB are 67108864 bytes.
constexpr uint64_t MaxStringTableBytes = 64ull << 20;
// A longer name is cut to this length, not left out.
constexpr size_t MaxNameLength = 4096;

// Reads the section table whole. False covers a missing table, an entry size other than ours and a
// table reaching past the end of the file; ReadElfFacts takes all of them as a file without
// symbols.
bool ReadElfSectionHeaders(const TElfByteReader& read, uint64_t fileSize, const Elf64_Ehdr& header,
                           std::vector<Elf64_Shdr>& sections)
{
    if (header.e_shoff == 0 || header.e_shnum == 0 || header.e_shentsize != sizeof(Elf64_Shdr))
        return false;
    // The count has 16 bits, so at 64 bytes an entry the table stays under 4 MiB and the product
    // cannot overflow.
    const uint64_t bytes = static_cast<uint64_t>(header.e_shnum) * sizeof(Elf64_Shdr);
    // Compared by subtraction, since offset plus size could wrap. With a file of 1000 bytes and a
    // table at 900, two headers need 128 bytes but 100 are left: refused.
    if (header.e_shoff > fileSize || bytes > fileSize - header.e_shoff)
        return false;
    sections.resize(header.e_shnum);
    return read(header.e_shoff, sections.data(), bytes);
}

// Appends the named functions and data objects of one symbol table to the facts. Every check and
// read comes before the first append, so a false result has added nothing.
bool ReadElfSymbolTable(const TElfByteReader& read, uint64_t fileSize, const std::vector<Elf64_Shdr>& sections,
                        const Elf64_Shdr& table, TElfFacts& facts)
{
    // The bytes are read straight into an array of Elf64_Sym, so the entry size must be exactly
    // that. sh_link is the index of the section with the names.
    if (table.sh_entsize != sizeof(Elf64_Sym) || table.sh_link >= sections.size())
        return false;
    const Elf64_Shdr& strings = sections[table.sh_link];
    if (table.sh_offset > fileSize || table.sh_size > fileSize - table.sh_offset ||
        table.sh_size > MaxSymbolTableBytes || strings.sh_offset > fileSize ||
        strings.sh_size > fileSize - strings.sh_offset || strings.sh_size > MaxStringTableBytes)
        return false;
    std::string names(strings.sh_size, '\0');
    if (!names.empty() && !read(strings.sh_offset, names.data(), names.size()))
        return false;
    // The division drops an incomplete entry at the end of the table.
    const uint64_t count = table.sh_size / sizeof(Elf64_Sym);
    std::vector<Elf64_Sym> symbols(count);
    if (count > 0 && !read(table.sh_offset, symbols.data(), count * sizeof(Elf64_Sym)))
        return false;
    for (const Elf64_Sym& symbol : symbols) {
        const unsigned type = ELF64_ST_TYPE(symbol.st_info);
        // Undefined symbols are imports and have no address in this file. Name offset 0 is the
        // empty name by ELF convention.
        if ((type != STT_FUNC && type != STT_OBJECT) || symbol.st_shndx == SHN_UNDEF || symbol.st_name == 0 ||
            symbol.st_name >= names.size())
            continue;
        const char* start = names.data() + symbol.st_name;
        // The last name may lack its terminating zero, so the search ends with the table: at
        // offset 90 of 100 bytes, at most 10 are looked at.
        const size_t length = strnlen(start, std::min(MaxNameLength, names.size() - symbol.st_name));
        if (length == 0)
            continue;
        TElfSymbol entry;
        entry.name.assign(start, length);
        entry.value = symbol.st_value;
        entry.size = symbol.st_size;
        entry.isFunction = type == STT_FUNC;
        facts.symbols.push_back(std::move(entry));
    }
    return true;
}

} // namespace

// Fills the facts from the file header, the load segments and, if wanted, one symbol table. False
// means not a little-endian 64-bit x86-64 ELF file or a failed read of its headers; a file without
// usable symbols still gives true, with an empty list.
bool ReadElfFacts(const TElfByteReader& read, uint64_t fileSize, bool wantSymbols, TElfFacts& facts)
{
    facts = TElfFacts{};
    Elf64_Ehdr header;
    if (fileSize < sizeof(header) || !read(0, &header, sizeof(header)))
        return false;
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_machine != EM_X86_64)
        return false;
    facts.entry = header.e_entry;
    // With another entry size the segments are passed over and the code and data ranges stay 0.
    if (header.e_phoff != 0 && header.e_phentsize == sizeof(Elf64_Phdr)) {
        const uint64_t bytes = static_cast<uint64_t>(header.e_phnum) * sizeof(Elf64_Phdr);
        if (header.e_phoff <= fileSize && bytes <= fileSize - header.e_phoff) {
            std::vector<Elf64_Phdr> segments(header.e_phnum);
            if (bytes > 0 && !read(header.e_phoff, segments.data(), bytes))
                return false;
            for (const Elf64_Phdr& segment : segments) {
                // The second test skips a segment whose end would wrap round the address space.
                if (segment.p_type != PT_LOAD || segment.p_vaddr + segment.p_memsz < segment.p_vaddr)
                    continue;
                // The first executable segment becomes the code range, the first writable one not
                // taken as code the data range. An end of 0 marks a range not yet found. A segment
                // at 0x1000 with 0x500 bytes gives 0x1000 to 0x1500, end excluded.
                if ((segment.p_flags & PF_X) != 0 && facts.codeEnd == 0) {
                    facts.codeStart = segment.p_vaddr;
                    facts.codeEnd = segment.p_vaddr + segment.p_memsz;
                } else if ((segment.p_flags & PF_W) != 0 && facts.dataEnd == 0) {
                    facts.dataStart = segment.p_vaddr;
                    facts.dataEnd = segment.p_vaddr + segment.p_memsz;
                }
            }
        }
    }
    if (!wantSymbols)
        return true;
    std::vector<Elf64_Shdr> sections;
    if (!ReadElfSectionHeaders(read, fileSize, header, sections))
        return true; // no sections: a file without symbols
    // The full symbol table is tried first, since it also names local functions; the dynamic one
    // holds only what takes part in dynamic linking.
    for (uint32_t wanted : {uint32_t(SHT_SYMTAB), uint32_t(SHT_DYNSYM)}) {
        for (const Elf64_Shdr& section : sections) {
            if (section.sh_type != wanted)
                continue;
            if (ReadElfSymbolTable(read, fileSize, sections, section, facts)) {
                facts.fromSymtab = wanted == SHT_SYMTAB;
                return true;
            }
            facts.symbols.clear();
        }
    }
    return true;
}

// Opens the file and lets ReadElfFacts read it through a callback by offset, so only the tables
// needed are loaded.
bool ReadElfFactsOfFile(const std::string& path, bool wantSymbols, TElfFacts& facts)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = false;
    // Only a regular file has a size that the bounds checks can rely on.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        auto read = [fd](uint64_t offset, void* dest, size_t count) {
            auto* out = static_cast<char*>(dest);
            // pread may deliver less than asked for, so it is repeated until the count is met. End
            // of file before that counts as a failure, like a read error.
            while (count > 0) {
                const ssize_t got = pread(fd, out, count, static_cast<off_t>(offset));
                if (got <= 0)
                    return false;
                out += got;
                offset += static_cast<uint64_t>(got);
                count -= static_cast<size_t>(got);
            }
            return true;
        };
        ok = ReadElfFacts(read, static_cast<uint64_t>(info.st_size), wantSymbols, facts);
    }
    close(fd);
    return ok;
}

// Fills the public symbols from the module's own ELF file. False when the file gives no symbols,
// which leaves the map invalid in CreateForModule.
bool TMapFile::ReadElfSymbols(const std::string& path)
{
    TElfFacts facts;
    if (!ReadElfFactsOfFile(path, true, facts) || facts.symbols.empty())
        return false;
    // Symbols are link-time addresses: the module's load base makes them real.
    const uintptr_t loadBase = baseOfCode - static_cast<uintptr_t>(facts.codeStart);
    for (const TElfSymbol& symbol : facts.symbols) {
        if (!symbol.isFunction && codeOnly)
            continue;
        // AddPublic may add nothing. Comparing the counts keeps the size from being written to the
        // entry of an earlier symbol.
        const size_t before = publics.size();
        // With code loaded at 0x7f0000001000 and linked at 0x1000 the load base is 0x7f0000000000,
        // so a symbol value of 0x1234 becomes 0x7f0000001234.
        AddPublic(symbol.isFunction, Utf8ToWide(DemangledName(symbol.name)), loadBase + symbol.value, false);
        if (publics.size() > before)
            publics.back().size = static_cast<uint32_t>(std::min<uint64_t>(symbol.size, UINT32_MAX));
    }
    // Sorted only after the loop, which needs the newest entry at the back.
    SortPublics();
    return true;
}

// ---------------------------------------------------------------------------
// Modules of this process

namespace {

// Carries the question and the answer through the loader's untyped callback argument. The facts
// belong to the caller and must outlive the walk.
struct TFactsSearch {
    uintptr_t address = 0;
    // True when the address is a module's load base and must be equal to it; false when it may lie
    // anywhere in a load segment.
    bool byHandle = false;
    bool found = false;
    TModuleFacts* facts = nullptr;
};

std::string ProgramFileName()
{
    char path[4096];
    // readlink writes no terminating zero, so the string is built from the length returned.
    const ssize_t got = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return got > 0 ? std::string(path, static_cast<size_t>(got)) : std::string();
}

// Called by the loader for each module. Returning 0 goes on to the next one, 1 ends the walk.
int VisitModule(dl_phdr_info* info, size_t, void* data)
{
    auto* search = static_cast<TFactsSearch*>(data);
    bool holds = search->byHandle && info->dlpi_addr == search->address;
    for (int i = 0; !holds && !search->byHandle && i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        holds = segment.p_type == PT_LOAD && search->address >= start && search->address - start < segment.p_memsz;
    }
    if (!holds)
        return 0;
    TModuleFacts& facts = *search->facts;
    // Written only once the module is found, so a search that fails leaves the caller's facts as
    // they were.
    facts = TModuleFacts{};
    facts.handle = info->dlpi_addr;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD)
            continue;
        const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        // The same choice of segments as in ReadElfFacts. ReadElfSymbols subtracts one code start
        // from the other to get the load base, so both must pick the same segment.
        if ((segment.p_flags & PF_X) != 0 && facts.topOfCode == 0) {
            facts.baseOfCode = start;
            facts.topOfCode = start + segment.p_memsz;
        } else if ((segment.p_flags & PF_W) != 0 && facts.topOfData == 0) {
            facts.baseOfData = start;
            facts.topOfData = start + segment.p_memsz;
        }
    }
    // The loader reports the main program with an empty name, so its path is read from the system.
    facts.fileName = info->dlpi_name != nullptr && info->dlpi_name[0] != 0 ? info->dlpi_name : ProgramFileName();
    search->found = true;
    return 1;
}

bool SearchModules(uintptr_t address, bool byHandle, TModuleFacts& facts)
{
    TFactsSearch search;
    search.address = address;
    search.byHandle = byHandle;
    search.facts = &facts;
    dl_iterate_phdr(VisitModule, &search);
    return search.found;
}

// A file that can't be opened and an empty one both give an empty string; the caller treats them
// alike.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

bool ModuleFactsOfAddress(uintptr_t address, TModuleFacts& facts)
{
    return SearchModules(address, false, facts);
}

// The packed debug file stands beside the module: "/lib/liba.so" gives "/lib/liba.zor", and a name
// without extension gets ".zor" appended.
std::string PackedDebugFileOf(const std::string& moduleFileName)
{
    const size_t slash = moduleFileName.find_last_of('/');
    const size_t dot = moduleFileName.find_last_of('.');
    // The dot must lie in the file name and not begin it: "/opt/app.d/tool" becomes
    // "/opt/app.d/tool.zor" and "/opt/.tool" becomes "/opt/.tool.zor".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1))
        return moduleFileName.substr(0, dot) + ".zor";
    return moduleFileName + ".zor";
}

namespace {

// Builds the map from the first source that works: the data passed in, else the packed file beside
// the module, else the ELF symbols unless packedOnly is set. The result is never null; "valid"
// tells whether a source was read.
std::unique_ptr<TMapFile> CreateForModule(bool load, bool packedOnly, bool codeOnly, const TModuleFacts& facts,
                                          const std::string* packedData)
{
    auto map = std::make_unique<TMapFile>();
    map->codeOnly = codeOnly;
    map->module = facts.handle;
    map->moduleFileName = Utf8ToWide(facts.fileName);
    map->debugFileBase = map->moduleFileName;
    map->baseOfCode = facts.baseOfCode;
    map->topOfCode = facts.topOfCode;
    map->baseOfData = facts.baseOfData;
    map->topOfData = facts.topOfData;
    if (!load)
        return map;
    try {
        // Data passed in is the only source then: when it can't be read, no file is tried.
        if (packedData != nullptr) {
            map->valid = map->ReadPackedData(*packedData);
        } else {
            const std::string packed = ReadWholeFile(PackedDebugFileOf(facts.fileName));
            map->valid = !packed.empty() && map->ReadPackedData(packed);
            if (!map->valid && !packedOnly) {
                // A failed read may have left entries behind, so the ELF symbols go into a new
                // map. With load false the inner call returns before reading, so it nests only
                // once.
                auto fresh = CreateForModule(false, false, codeOnly, facts, nullptr);
                map = std::move(fresh);
                map->valid = map->ReadElfSymbols(facts.fileName);
            }
        }
    } catch (...) {
        map->valid = false;
    }
    map->SortLines();
    if (map->publics.size() > 0)
        map->IndexPublics();
    return map;
}

} // namespace

// Looks the module up by its load base. One the loader doesn't list still gets a map, with the
// handle but with address ranges of 0.
std::unique_ptr<TMapFile> TMapFile::Create(bool load, bool packedOnly, bool codeOnly, TModuleHandle module,
                                           const std::u16string& moduleFileName, const std::string* packedData)
{
    TModuleFacts facts;
    if (!SearchModules(module, true, facts)) {
        facts = TModuleFacts{};
        facts.handle = module;
    }
    // A given name replaces the loader's, and both the packed file and the ELF symbols are then
    // looked for under it.
    if (!moduleFileName.empty())
        facts.fileName = WideToUtf8(moduleFileName);
    return CreateForModule(load, packedOnly, codeOnly, facts, packedData);
}

// ---------------------------------------------------------------------------
// The cache

namespace {

// Handle and file name together are the key, since after an unload another library may be loaded
// at the same base. The write time tells whether the file changed since.
struct TCacheEntry {
    int64_t writeTime = 0;
    TModuleHandle handle = 0;
    std::string fileName;
    std::shared_ptr<TMapFile> map;
};

struct TMapFileCache {
    std::mutex lock;
    std::vector<TCacheEntry> entries;
};

TMapFileCache& Cache()
{
    static auto* cache = new TMapFileCache; // lives to the end, also for late reports
    return *cache;
}

// Gives nanoseconds, so 2 s and 5 ns are 2000000005, or -1 when the file can't be examined.
int64_t WriteTimeOf(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return -1;
    return static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

} // namespace

// Gives the cached map or loads it. The lock is held while loading, so two threads asking for one
// module don't load it twice. A map that is not valid is returned but not cached, so the next call
// tries again.
std::shared_ptr<TMapFile> MapFileOfModule(const TModuleFacts& facts)
{
    const int64_t writeTime = WriteTimeOf(facts.fileName);
    TMapFileCache& cache = Cache();
    std::lock_guard guard(cache.lock);
    for (size_t i = 0; i < cache.entries.size(); ++i) {
        TCacheEntry& entry = cache.entries[i];
        if (entry.handle != facts.handle || entry.fileName != facts.fileName)
            continue;
        if (entry.writeTime == writeTime)
            return entry.map;
        // The module file changed: the entry goes, the last one takes its place.
        entry = std::move(cache.entries.back());
        // Also right when the changed entry is itself the last one. Holders of the old map keep it
        // through their shared pointer.
        cache.entries.pop_back();
        break;
    }
    std::shared_ptr<TMapFile> map = CreateForModule(true, false, true, facts, nullptr);
    if (map->valid)
        cache.entries.push_back({writeTime, facts.handle, facts.fileName, map});
    return map;
}

// Never gives null and passes on no failure of the load: an unknown address gives an empty map
// that is not valid. Address 0 stands for the main program.
std::shared_ptr<TMapFile> MapFileOfAddress(uintptr_t address)
{
    if (address == 0)
        address = MainModuleHandle();
    TModuleFacts facts;
    if (!ModuleFactsOfAddress(address, facts))
        return std::make_shared<TMapFile>();
    try {
        return MapFileOfModule(facts);
    } catch (...) {
        return std::make_shared<TMapFile>();
    }
}

// Only the cache's references go; a map still in use elsewhere lives on until its last holder
// releases it.
void MapFileCacheClear()
{
    TMapFileCache& cache = Cache();
    std::lock_guard guard(cache.lock);
    cache.entries.clear();
}

// ---------------------------------------------------------------------------
// Look-ups by address

namespace {

std::u16string FileNameOnly(const std::u16string& path)
{
    const size_t slash = path.find_last_of(u'/');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

} // namespace

// Collects what is known about an address, with the fallback used when it is 0. "found" speaks of
// the map alone: a function name may still come from the dynamic symbols when it is false.
TAddressDebugInfo AddressDebugInfo(uintptr_t address, uintptr_t fallbackAddress)
{
    TAddressDebugInfo info;
    if (address == 0)
        address = fallbackAddress;
    // Holding the shared pointer keeps the map alive to the end, even if another thread clears the
    // cache meanwhile.
    const std::shared_ptr<TMapFile> map = MapFileOfAddress(address);
    info.found = map->valid;
    info.moduleFileName = map->moduleFileName;
    if (const TMfSegment* segment = map->FindSegment(true, address))
        info.unitName = segment->unitName;
    const TMfPublic& symbol = map->PublicAt(address);
    if (symbol.valid) {
        info.functionName = symbol.name;
        info.functionAddress = symbol.address;
    } else {
        // A library without symbol table still names its exported routines.
        Dl_info dl{};
        // dladdr may succeed for the module yet find no symbol; the name is null then.
        if (dladdr(reinterpret_cast<void*>(address), &dl) != 0 && dl.dli_sname != nullptr) {
            std::u16string unit;
            info.functionName = Utf8ToWide(DemangledName(dl.dli_sname));
            UnmangleNameW(info.functionName, unit);
            info.functionAddress = reinterpret_cast<uintptr_t>(dl.dli_saddr);
            if (info.moduleFileName.empty() && dl.dli_fname != nullptr)
                info.moduleFileName = Utf8ToWide(dl.dli_fname);
        }
    }
    info.line = std::max(0, map->LineAt(address));
    return info;
}

TAddressDebugInfo CallerDebugInfo(uintptr_t address)
{
    const uintptr_t caller = reinterpret_cast<uintptr_t>(__builtin_extract_return_addr(__builtin_return_address(0)));
    // The return address may already belong to the next line. One byte less lies inside the call
    // itself.
    return AddressDebugInfo(address, caller - 1);
}

// Names an address only when a symbol starts exactly there; an address inside a function gives an
// empty name.
std::u16string DebugNameIn(const TMapFile& map, uintptr_t address)
{
    const TMfPublic& symbol = map.PublicAt(address);
    if (!symbol.valid || symbol.address != address)
        return {};
    std::u16string name = symbol.name;
    if (const TMfSegment* segment = map.FindSegment(true, address))
        if (!segment->unitName.empty())
            name = segment->unitName + u"." + name;
    if (name.find(u'%') != std::u16string::npos)
        name += u" (" + FileNameOnly(map.moduleFileName) + u")";
    return name;
}

std::u16string DebugNameOfAddress(uintptr_t address)
{
    try {
        // The temporary map pointer lives until the whole expression is done, and the name is
        // returned as a copy.
        return DebugNameIn(*MapFileOfAddress(address), address);
    } catch (...) {
        return {};
    }
}

void DebugLineOfAddress(uintptr_t address, uint32_t& line, uintptr_t& rangeStart, uintptr_t& rangeEnd)
{
    if (address == 0 || (line != 0 && address >= rangeStart && address < rangeEnd))
        return;
    try {
        // Gives the range at least one byte when the look-up sets no end.
        uintptr_t next = address + 1;
        line = static_cast<uint32_t>(std::max(0, MapFileOfAddress(address)->LineAt(address, &next)));
        rangeStart = address;
        rangeEnd = next;
    } catch (...) {
        line = 0;
    }
}

// Gives a function's start and its end, which is excluded. The extent is written only on success.
bool DebugFunctionExtent(uintptr_t address, TFunctionExtent& extent)
{
    try {
        const std::shared_ptr<TMapFile> map = MapFileOfAddress(address);
        const TMfPublic& symbol = map->PublicAt(address);
        // The symbol found may end before the address: with start 0x1000 and size 0x40, address
        // 0x1050 lies 0x50 in and is refused. A size of 0 means the end is unknown.
        if (!symbol.valid || symbol.size == 0 || address - symbol.address >= symbol.size)
            return false;
        extent = TFunctionExtent{};
        extent.start = symbol.address;
        extent.end = symbol.address + symbol.size;
        return true;
    } catch (...) {
        return false;
    }
}

// Connects the listing to the map files. The three routines catch every exception themselves, so a
// hook answers with nothing found instead of throwing.
void LinkMapFile()
{
    DebugNameHook = DebugNameOfAddress;
    DebugLineHook = DebugLineOfAddress;
    FunctionExtentHook = DebugFunctionExtent;
}
