// Environment, user, program file, processors, the per-user data folder and
// ending the process.
#include "platform/os/OS.h"
#include "platform/os/OS_HeapPages.h"

#include <malloc.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <pwd.h>
#include <sched.h>
#include <optional>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

std::string OS_GetEnv(const std::string& name)
{
    const char* value = getenv(name.c_str());
    return value ? value : "";
}

namespace {

// A field of the user's entry in the user database; empty without an entry.
std::string UserEntryField(uid_t uid, char* passwd::*field)
{
    std::vector<char> buffer(16384);
    for (;;) {
        passwd entry;
        passwd* found = nullptr;
        const int error = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        return error == 0 && found != nullptr && found->*field != nullptr ? found->*field : "";
    }
}

} // namespace

std::string OS_GetLoginName()
{
    return UserEntryField(geteuid(), &passwd::pw_name);
}

std::string OS_GetUserName()
{
    for (const char* name : {"USERNAME", "USER", "LOGNAME"}) {
        const std::string value = OS_GetEnv(name);
        if (!value.empty())
            return value;
    }
    // A session started without them (a service, a bare container) still
    // has a user: names made from the user name never start with a blank.
    return OS_GetLoginName();
}

std::string OS_GetProgramFileNative()
{
    // The link's length is not known beforehand: grow until it fits whole.
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return "";
        if (static_cast<size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<size_t>(length));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string OS_GetModuleFileName()
{
    return OS_ToProgramPath(OS_GetProgramFileNative());
}

std::string OS_GetProgramFolder()
{
    const std::string name = OS_GetModuleFileName();
    const size_t slash = name.find_last_of('\\');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

int OS_GetProcessorCount()
{
    // The processors this process may run on (taskset, a container's CPU
    // set), not all those online: a worker per processor it cannot use only
    // waits. The set is sized for however many processors the system has.
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    const long configured = sysconf(_SC_NPROCESSORS_CONF);
    for (int size = static_cast<int>(std::max({online, configured, 1024L})); size <= (1 << 20); size *= 2) {
        cpu_set_t* set = CPU_ALLOC(size);
        if (set == nullptr)
            break;
        const size_t bytes = CPU_ALLOC_SIZE(size);
        CPU_ZERO_S(bytes, set);
        if (sched_getaffinity(0, bytes, set) == 0) {
            const int count = CPU_COUNT_S(bytes, set);
            CPU_FREE(set);
            if (count >= 1)
                return count;
            break;
        }
        CPU_FREE(set);
        if (errno != EINVAL)
            break;
    }
    return online < 1 ? 1 : static_cast<int>(online);
}

namespace {

std::string HomeFolder()
{
    std::string home = OS_GetEnv("HOME");
    if (home.empty())
        home = UserEntryField(getuid(), &passwd::pw_dir);
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return home;
}

// An XDG folder: the variable's value when it is absolute (relative values
// are to be ignored, by the XDG rules), else the folder below the home
// folder. Program form, no trailing "\"; empty without a home folder.
std::string XdgFolder(const char* variable, const char* belowHome)
{
    std::string folder = OS_GetEnv(variable);
    if (folder.empty() || folder[0] != '/') {
        const std::string home = HomeFolder();
        if (home.empty())
            return "";
        folder = (home == "/" ? "" : home) + belowHome;
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return OS_ToProgramPath(folder);
}

} // namespace

std::string OS_GetLocalAppDataFolder()
{
    return XdgFolder("XDG_DATA_HOME", "/.local/share");
}

std::string OS_GetConfigFolder()
{
    return XdgFolder("XDG_CONFIG_HOME", "/.config");
}

std::string OS_GetShellFolder(int csidl)
{
    // Windows keeps roaming, local and common application data apart; a
    // Linux user has one data folder for all three.
    struct TShellFolder {
        int Id;
        std::string (*Folder)();
    };
    static const TShellFolder folders[] = {
        {0x10, [] { return XdgFolder("XDG_DESKTOP_DIR", "/Desktop"); }}, // desktop
        {0x1A, OS_GetLocalAppDataFolder},                                // application data
        {0x1C, OS_GetLocalAppDataFolder},                                // local application data
        {0x23, OS_GetLocalAppDataFolder},                                // common application data
    };
    for (const TShellFolder& folder : folders)
        if (folder.Id == csidl)
            return folder.Folder();
    return "";
}

void OS_ExitProcess(int code)
{
    fflush(nullptr);
    _exit(code);
}

std::vector<int> OS_ChildProcesses(uint32_t threadId)
{
    std::vector<int> children;
    std::ifstream list("/proc/self/task/" + std::to_string(threadId) + "/children");
    int pid = 0;
    while (list >> pid)
        children.push_back(pid);
    return children;
}

std::string OS_HugePageHeapTunables(const char* present)
{
    static constexpr std::string_view Name = "glibc.malloc.hugetlb";
    const std::string_view text = present != nullptr ? present : "";
    // Settings are "name=value" separated by ':'; a name only counts whole.
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find(':', start), text.size());
        const std::string_view setting = text.substr(start, end - start);
        if (setting.substr(0, setting.find('=')) == Name)
            return "";
        start = end + 1;
    }
    std::string value(text);
    if (!value.empty() && value.back() != ':')
        value += ':';
    return value + std::string(Name) + "=1";
}

void OS_StartWithHugePageHeap(char** argv)
{
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    if (argv == nullptr || argv[0] == nullptr)
        return;
    const std::string tunables = OS_HugePageHeapTunables(getenv("GLIBC_TUNABLES"));
    if (tunables.empty())
        return;
    // "always" or "madvise" offer large pages to a heap that asks; "never"
    // would make the second start a waste.
    if (FILE* f = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r")) {
        char line[128] = {};
        const bool read = std::fgets(line, sizeof line, f) != nullptr;
        std::fclose(f);
        if (!read || std::strstr(line, "[never]") != nullptr)
            return;
    } else {
        return;
    }
    const char* presentValue = getenv("GLIBC_TUNABLES");
    const std::optional<std::string> present =
        presentValue != nullptr ? std::optional<std::string>(presentValue) : std::nullopt;
    if (setenv("GLIBC_TUNABLES", tunables.c_str(), 1) != 0)
        return;
    // The program file by its real name, not "/proc/self/exe": the process
    // keeps its name (the system takes it from the file started).
    const std::string program = OS_GetProgramFileNative();
    if (!program.empty())
        execv(program.c_str(), argv);
    // Not started again: this process goes on as it is, and the programs it
    // starts get the environment it was given.
    if (present)
        setenv("GLIBC_TUNABLES", present->c_str(), 1);
    else
        unsetenv("GLIBC_TUNABLES");
#else
    (void)argv;
#endif
}

void* OS_AllocZeroedPages(size_t bytes)
{
    if (bytes == 0)
        bytes = 1;
    // A large table is placed on a 2 MiB boundary and offered large pages:
    // filled with small ones, the map's grids took one fault per 4 KiB,
    // a fifth of the time to load a scenario.
    constexpr size_t large = size_t{1} << 21;
    if (bytes >= 2 * large && bytes <= SIZE_MAX - large) {
        void* block = mmap(nullptr, bytes + large, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block != MAP_FAILED) {
            const uintptr_t start = reinterpret_cast<uintptr_t>(block);
            const uintptr_t aligned = (start + large - 1) / large * large;
            const uintptr_t end = start + bytes + large;
            // What lies outside the table's pages goes back, so that
            // OS_FreePages frees exactly the table's pages. The table's last
            // page is whole even when its size is not: the spare room starts
            // at the page after it (munmap takes page-aligned addresses only).
            const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
            const uintptr_t tail = (aligned + bytes + page - 1) / page * page;
            if (aligned > start)
                munmap(block, aligned - start);
            if (end > tail)
                munmap(reinterpret_cast<void*>(tail), end - tail);
#if defined(MADV_HUGEPAGE)
            madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE); // a hint: refused, small pages serve
#endif
            return reinterpret_cast<void*>(aligned);
        }
    }
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : memory;
}

void OS_FreePages(void* memory, size_t bytes)
{
    if (memory != nullptr)
        munmap(memory, bytes == 0 ? 1 : bytes);
}

void OS_ZeroPages(void* memory, size_t bytes)
{
    if (memory == nullptr || bytes == 0)
        return;
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t start = reinterpret_cast<uintptr_t>(memory);
    const uintptr_t end = start + bytes;
    const uintptr_t first = (start + page - 1) / page * page;
    const uintptr_t last = end / page * page;
    // A private anonymous page given back reads as zeros afterwards.
    if (first < last && madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) == 0) {
        std::memset(memory, 0, first - start);
        std::memset(reinterpret_cast<void*>(last), 0, end - last);
        return;
    }
    std::memset(memory, 0, bytes);
}

void OS_ReleaseFreeHeap()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
