// zorTools: the system, modules, symbol names, versions, resources, memory
// tests and the tick count. The message channels are in zorTools_Channels.cpp.
#include "crashreport/diagnostics/support/zorTools.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <mutex>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include "crashreport/diagnostics/support/zorStrings.h"
#include "platform/os/OS.h"

#ifndef DUSKMARCH_VERSION
// Fallback for a build that defines no DUSKMARCH_VERSION of its own. FileVersionTextA returns it
// for the program file.
#define DUSKMARCH_VERSION "1.0.0.0"
#endif

const char* const ZorProgramVersion = DUSKMARCH_VERSION;

namespace {

// A whole file read with plain system calls: /proc files report no size.
std::string ReadSmallFile(const char* path)
{
    std::string text;
    // A file that cannot be opened gives the same empty text as an empty one, so callers only test
    // for emptiness.
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof(buffer));
        // A signal can interrupt read before any byte arrives, so that case is retried. Any other
        // error ends the loop like end of file and keeps what was read so far.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return text;
}

// Resolves symbolic links and relative parts, so that two spellings of one file compare equal. A
// path that cannot be resolved comes back unchanged.
std::string RealPath(const std::string& path)
{
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr)
        return path;
    std::string result = real;
    free(real);
    return result;
}

// The PRETTY_NAME of an os-release file, its quotes removed; empty when none.
std::string PrettyName(const std::string& osRelease)
{
    for (const std::string& line : SplitLinesA(osRelease)) {
        if (line.rfind("PRETTY_NAME=", 0) != 0)
            continue;
        std::string value = line.substr(12);
        // The size test keeps a lone quote character from being taken as both the opening and the
        // closing one.
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return "";
}

// A name that is not a mangled C++ name comes back as it is, nullptr as "". The demangler
// allocates its result with malloc, hence the free.
std::string Demangled(const char* name)
{
    if (name == nullptr)
        return "";
    int status = 0;
    char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (plain == nullptr || status != 0)
        return name;
    std::string result = plain;
    free(plain);
    return result;
}

// The address a loaded object starts at: its lowest loaded segment, page
// aligned, as dladdr reports it.
uintptr_t ObjectBase(const dl_phdr_info* info)
{
    // UINTPTR_MAX doubles as the mark for "no loadable segment seen", which yields base 0.
    uintptr_t lowest = UINTPTR_MAX;
    for (int i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_LOAD && info->dlpi_phdr[i].p_vaddr < lowest)
            lowest = info->dlpi_phdr[i].p_vaddr;
    if (lowest == UINTPTR_MAX)
        return 0;
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    // dlpi_addr is only the load offset, so the lowest segment address must be added: a
    // fixed-address program with offset 0 and lowest segment 0x400000 has base 0x400000, not 0.
    // The mask relies on the page size being a power of two.
    return (info->dlpi_addr + lowest) & ~(page - 1);
}

} // namespace

// ---------------------------------------------------------------------------
// The system

TOS ReadOsInfo()
{
    static std::mutex lock;
    static TOS kept;
    std::lock_guard guard(lock);
    // An empty Description means "not read yet". The lock covers both the test and the filling, so
    // concurrent first callers do the work once; if no description could be built, the next call
    // tries again.
    if (kept.Description.empty()) {
        TOS os;
        utsname names{};
        std::string description;
        if (uname(&names) == 0) {
            // "6.1.0-18-amd64": the first three numbers.
            uint32_t* parts[] = {&os.MajorVersion, &os.MinorVersion, &os.BuildNumber};
            const char* p = names.release;
            // For "6.1.0-18-amd64" this stores 6, 1 and 0 and stops at the "-". With a release
            // such as "6.8-rc1" the loop ends after 8 and BuildNumber is left as TOS set it.
            for (uint32_t* part : parts) {
                char* end = nullptr;
                *part = static_cast<uint32_t>(strtoul(p, &end, 10));
                if (end == p || *end != '.') {
                    p = end;
                    break;
                }
                p = end + 1;
            }
            os.IsX64 = strcmp(names.machine, "x86_64") == 0;
            description = std::string(names.sysname) + " " + names.release;
        }
        std::string pretty = PrettyName(ReadSmallFile("/etc/os-release"));
        // os-release may exist only in the vendor directory, so that copy is the second choice;
        // without either, the kernel name and release from uname stay.
        if (pretty.empty())
            pretty = PrettyName(ReadSmallFile("/usr/lib/os-release"));
        if (!pretty.empty())
            description = pretty;
        if (os.IsX64)
            description += " x64";
        os.Description = Utf8ToWide(description);
        kept = os;
    }
    return kept;
}

// ---------------------------------------------------------------------------
// Modules

TModuleHandle MainModuleHandle()
{
    // Computed once, on first use. The value must equal the dli_fbase that dladdr gives for the
    // program, because the functions below compare the two directly.
    static const TModuleHandle handle = [] {
        uintptr_t base = 0;
        // The program itself is the first object listed.
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* data) {
                *static_cast<uintptr_t*>(data) = ObjectBase(info);
                // A non-zero result stops the iteration, so later objects cannot overwrite the
                // base.
                return 1;
            },
            &base);
        return base;
    }();
    return handle;
}

bool ModuleOfAddress(uintptr_t address, TModuleHandle& module, std::string& fileName)
{
    // Both outputs are cleared first, so a failed lookup leaves no values from an earlier call.
    module = 0;
    fileName.clear();
    Dl_info info{};
    if (address == 0 || dladdr(reinterpret_cast<void*>(address), &info) == 0 || info.dli_fbase == nullptr)
        return false;
    module = reinterpret_cast<TModuleHandle>(info.dli_fbase);
    // dladdr names the program as it was started; the real file is better.
    if (module == MainModuleHandle())
        fileName = OS_GetProgramFileNative();
    else if (info.dli_fname != nullptr)
        fileName = info.dli_fname;
    // An address whose module is known but has no file name also counts as a failure, although
    // module is already set then.
    return !fileName.empty();
}

std::string ExportNameOfA(TModuleHandle module, uintptr_t address, bool unmangle)
{
    Dl_info info{};
    // dladdr reports the nearest symbol at or below the address. Only an exact hit is accepted, so
    // an address in the middle of a function gives "" and not that function's name.
    if (address == 0 || dladdr(reinterpret_cast<void*>(address), &info) == 0 || info.dli_sname == nullptr ||
        reinterpret_cast<uintptr_t>(info.dli_saddr) != address)
        return "";
    const TModuleHandle owner = reinterpret_cast<TModuleHandle>(info.dli_fbase);
    if (owner != (module == 0 ? MainModuleHandle() : module))
        return "";
    std::string name = Demangled(info.dli_sname);
    if (unmangle) {
        // UnmangleNameA may change its argument even when it returns false, so it works on a copy
        // and name stays intact for the fallback.
        std::string plain = name;
        std::string unit;
        if (UnmangleNameA(plain, unit))
            return unit.empty() ? plain : unit + "." + plain;
    }
    return name;
}

std::u16string ExportNameOfW(TModuleHandle module, uintptr_t address, bool unmangle)
{
    return Utf8ToWide(ExportNameOfA(module, address, unmangle));
}

// Takes a module base address (0 for the program) and returns 0 when the module itself does not
// define the name. The last parameter is ignored.
uintptr_t FindExportedProc(TModuleHandle module, const std::string& name, bool)
{
    const TModuleHandle target = module == 0 ? MainModuleHandle() : module;
    void* handle = nullptr;
    if (target == MainModuleHandle()) {
        handle = dlopen(nullptr, RTLD_LAZY);
    } else {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(target), &info) == 0 || info.dli_fname == nullptr ||
            reinterpret_cast<TModuleHandle>(info.dli_fbase) != target)
            return 0;
        // RTLD_NOLOAD yields a handle only for a module that is already loaded, so the lookup
        // never brings a new one into the process.
        handle = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    }
    if (handle == nullptr)
        return 0;
    void* found = dlsym(handle, name.c_str());
    // Gives back the reference dlopen took. The module was loaded before the call, so the found
    // address outlives the handle.
    dlclose(handle);
    // dlsym also searches the module's dependencies: keep only its own.
    Dl_info owner{};
    if (found == nullptr || dladdr(found, &owner) == 0 || reinterpret_cast<TModuleHandle>(owner.dli_fbase) != target)
        return 0;
    return reinterpret_cast<uintptr_t>(found);
}

std::string FileVersionToTextA(uint32_t mostSignificant, uint32_t leastSignificant)
{
    return CardToDecTextA(mostSignificant >> 16) + "." + CardToDecTextA(mostSignificant & 0xFFFF) + "." +
           CardToDecTextA(leastSignificant >> 16) + "." + CardToDecTextA(leastSignificant & 0xFFFF);
}

std::u16string FileVersionToTextW(uint32_t mostSignificant, uint32_t leastSignificant)
{
    return Utf8ToWide(FileVersionToTextA(mostSignificant, leastSignificant));
}

std::string FileVersionTextA(const std::string& moduleFileName)
{
    if (moduleFileName.empty())
        return "";
    // The version is read from the file name, so links are followed first: libfoo.so.1 may point
    // to libfoo.so.1.2.3, which gives "1.2.3". A name without ".so." gives "".
    const std::string real = RealPath(moduleFileName);
    if (real == RealPath(OS_GetProgramFileNative()))
        return ZorProgramVersion;
    const std::string name = real.substr(real.rfind('/') + 1);
    const size_t at = name.find(".so.");
    return at == std::string::npos ? "" : name.substr(at + 4);
}

std::u16string FileVersionTextW(const std::u16string& moduleFileName)
{
    return Utf8ToWide(FileVersionTextA(WideToUtf8(moduleFileName)));
}

// ---------------------------------------------------------------------------
// Unmangling of "@Unit@Class@Method$suffix" names (1-based positions below,
// as the rules count them).

namespace {

// Rewrites name in place and splits off the unit: "@Unit@Class@Method$qqrv" becomes "Class.Method"
// with unit "Unit". Returns false for a name without a leading "@", with unit empty.
template <class C> bool UnmangleCore(std::basic_string<C>& name, std::basic_string<C>& unit)
{
    using S = std::basic_string<C>;
    unit.clear();
    // Runs before the "@" test, so "a::b" leaves as "a.b" even when the result is false.
    for (size_t at = name.find(S{C(':'), C(':')}); at != S::npos; at = name.find(S{C(':'), C(':')}, at + 1))
        name.replace(at, 2, 1, C('.'));
    if (name.empty() || name[0] != C('@'))
        return false;
    // Reads outside the name give 0, so the look-ahead tests below need no length checks of their
    // own.
    auto at = [&](size_t position) { return position >= 1 && position <= name.size() ? name[position - 1] : C(0); };

    S suffix;
    // Keeps the text behind the last "%@", which the cut at "$" would drop: "@%Foo$1%@Bar" ends as
    // "Foo.Bar".
    if (at(2) == C('%')) {
        for (size_t p = name.size() - 1; p >= 3; --p)
            if (at(p) == C('%') && at(p + 1) == C('@')) {
                suffix = C('.') + name.substr(p + 1);
                break;
            }
    }
    size_t start = 3;
    // A first part such as "_$ab$" contains "$" itself. Scanning starts at the "@" behind it,
    // otherwise the first "$" would end the name at once.
    if (name.size() > 6 && at(2) == C('_') && at(3) == C('$')) {
        const size_t dollar = name.find(C('$'), 4);
        if (dollar != S::npos && at(dollar + 2) == C('@'))
            start = dollar + 2;
    }
    bool unitFound = false;
    bool cut = false;
    bool destructor = false;
    for (size_t p = start; p <= name.size(); ++p) {
        if (at(p) == C('@')) {
            name[p - 1] = C('.');
            if (!unitFound) {
                unitFound = true;
                // Position p holds the separator, so the unit is the p - 2 characters between it
                // and the leading "@".
                unit = name.substr(1, p - 2);
            }
        } else if (at(p) == C('$')) {
            // Must be read before the resize removes it: "$bdtr" has "d" two places behind the
            // "$", "$bctr" has "c".
            destructor = at(p + 2) == C('d');
            name.resize(p - 1);
            name += suffix;
            cut = true;
            break;
        }
    }
    bool prefixRemoved = false;
    if (unitFound) {
        // The 2 stands for the leading "@" and the dot behind the unit. If nothing follows them,
        // the text is no unit prefix and unit is emptied again.
        if (unit.size() + 2 < name.size()) {
            name.erase(0, unit.size() + 2);
            prefixRemoved = true;
        } else {
            unit.clear();
        }
    }
    // Without a unit prefix the leading "@" is still there: "@Foo$q" was cut to "@Foo" and becomes
    // "Foo".
    if (cut && !prefixRemoved && !name.empty())
        name.erase(0, 1);
    if (!name.empty() && name[0] == C('%'))
        name.erase(0, 1);
    if (!name.empty() && name[0] == C('.'))
        name[0] = C('@');
    // A name that ends in a dot had no method text before the "$": "@Unit@Class@$bctr$qqrv" is
    // "Class." here and becomes "Class.Create".
    if (!name.empty() && name.back() == C('.')) {
        const char* word = destructor ? "Destroy" : "Create";
        for (; *word; ++word)
            name.push_back(C(*word));
    }
    size_t end = name.size();
    while (end > 0 && static_cast<uint32_t>(name[end - 1]) <= 32)
        --end;
    size_t first = 0;
    while (first < end && static_cast<uint32_t>(name[first]) <= 32)
        ++first;
    name = name.substr(first, end - first);
    // Only a dot that trailing blanks hid from the test above can still be last here.
    if (!name.empty() && name.back() == C('.'))
        name.push_back(C('?'));
    return true;
}

} // namespace

bool UnmangleNameA(std::string& name, std::string& unit)
{
    return UnmangleCore(name, unit);
}
bool UnmangleNameW(std::u16string& name, std::u16string& unit)
{
    return UnmangleCore(name, unit);
}

// ---------------------------------------------------------------------------
// Memory

std::vector<TMapRegion> ReadProcessMaps()
{
    std::vector<TMapRegion> regions;
    for (const std::string& line : SplitLinesA(ReadSmallFile("/proc/self/maps"))) {
        // start-end perms offset dev inode [path]
        TMapRegion region;
        char* p = nullptr;
        region.Start = strtoull(line.c_str(), &p, 16);
        if (*p != '-')
            continue;
        region.End = strtoull(p + 1, &p, 16);
        // The length test guarantees that the four permission characters behind the blank can be
        // read.
        if (*p != ' ' || strlen(p) < 5)
            continue;
        region.Readable = p[1] == 'r';
        region.Writable = p[2] == 'w';
        region.Executable = p[3] == 'x';
        region.Offset = strtoull(p + 5, &p, 16);
        // Skip the device and the inode; the rest, after blanks, is the path.
        for (int field = 0; field < 2 && *p; ++field) {
            while (*p == ' ')
                ++p;
            while (*p && *p != ' ')
                ++p;
        }
        while (*p == ' ')
            ++p;
        // Takes the rest of the line, so a path with blanks stays whole; an anonymous mapping gets
        // an empty path.
        region.Path = p;
        // The kernel's time pages can fault when read although listed readable.
        if (region.Path.rfind("[vvar", 0) == 0)
            region.Readable = false;
        regions.push_back(std::move(region));
    }
    return regions;
}

// True unless one readable region holds the whole range. With a region 0x1000-0x2000, address
// 0x1ff0 and count 0x20 end at 0x2010 and give true, whatever follows. The map is read anew on
// each call, so the answer describes that moment only.
bool IsUnreadableMemory(uintptr_t address, size_t count)
{
    // Rules out a range that wraps around, which would make address + count below too small.
    if (address == 0 || count > UINTPTR_MAX - address)
        return true;
    for (const TMapRegion& region : ReadProcessMaps())
        if (address >= region.Start && address < region.End)
            return !region.Readable || address + count > region.End;
    return true;
}

// ---------------------------------------------------------------------------
// Time

uint64_t TickCount64()
{
    // The monotonic clock ignores changes of the system time. Its starting point is arbitrary, so
    // only differences between two ticks mean anything.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

uint64_t TickSpan(uint64_t earlier)
{
    const uint64_t now = TickCount64();
    // An earlier value that lies ahead of now gives 0; the unsigned subtraction would wrap to a
    // huge span.
    return now >= earlier ? now - earlier : 0;
}

// ---------------------------------------------------------------------------
// Resources

namespace {
// Filled before main by the generated resource files, read afterwards: a
// plain list, constant-initialised, needs no lock and no start-up order.
const TZorResource* ResourceList = nullptr;
} // namespace

void RegisterZorResource(TZorResource& resource)
{
    // The list links the caller's objects themselves, so a resource must live as long as the list
    // is read. New entries go in front, so of two with the same type and name the later registered
    // one is found.
    resource.Next = ResourceList;
    ResourceList = &resource;
}

std::string ReadResourceText(const std::u16string& type, const std::u16string& name)
{
    // Type and name match without regard to case. The text is built from Data and Size, so zero
    // bytes inside survive; a resource not found looks like an empty one.
    for (const TZorResource* r = ResourceList; r != nullptr; r = r->Next)
        if (SameTextW(r->Type, type) && SameTextW(r->Name, name))
            return std::string(reinterpret_cast<const char*>(r->Data), r->Size);
    return "";
}

std::string ReadResourceText(uint32_t typeId, const std::u16string& name)
{
    // Numeric types are looked up as text, so id 10 finds resources registered with type "#10".
    return ReadResourceText(u"#" + CardToDecTextW(typeId), name);
}
