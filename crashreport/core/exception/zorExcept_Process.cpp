// zorExcept: process helpers of the reporter core.
#include "crashreport/core/exception/zorExcept_Process.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "crashreport/diagnostics/support/zorStrings.h"
#include "engine/QX9_System.h"
#include "platform/os/OS.h"

// ---------------------------------------------------------------------------
// Modules

void ListModules(TDAModule& modules)
{
    // The callback takes an empty list as the sign that it is looking at the program, so old
    // entries must be gone before the walk starts.
    modules.clear();
    modules.reserve(16);
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto& list = *static_cast<TDAModule*>(data);
            // The first object listed is the program; it has no name of its own here.
            const bool program = list.empty() && (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0');
            const std::string name = program ? OS_GetProgramFileNative() : (info->dlpi_name ? info->dlpi_name : "");
            // UINTPTR_MAX stands for "no loadable segment found". Such objects and nameless ones
            // are skipped; returning 0 lets the walk go on.
            uintptr_t lowest = UINTPTR_MAX;
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_LOAD)
                    lowest = std::min<uintptr_t>(lowest, info->dlpi_phdr[i].p_vaddr);
            if (lowest == UINTPTR_MAX || name.empty())
                return 0;
            const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
            // The load bias plus the lowest segment address, rounded down to a page, is where the
            // mapping starts. With 4096-byte pages, a sum of 0x401234 gives 0x401000.
            list.push_back({(info->dlpi_addr + lowest) & ~(page - 1), FileNamePartW(Utf8ToWide(name))});
            return 0;
        },
        &modules);
}

std::u16string ModuleFileName(TModuleHandle module)
{
    if (module == 0 || module == MainModuleHandle())
        return Utf8ToWide(OS_GetProgramFileNative());
    Dl_info info{};
    // dladdr accepts an address anywhere inside a module, so the base is compared as well: only
    // the exact start counts as a handle.
    if (dladdr(reinterpret_cast<void*>(module), &info) == 0 || info.dli_fname == nullptr ||
        reinterpret_cast<TModuleHandle>(info.dli_fbase) != module)
        return u"";
    return Utf8ToWide(info.dli_fname);
}

std::u16string StripExtension(const std::u16string& text)
{
    // The last dot anywhere in the text counts, even one in a folder name, so TempFolderPath cuts
    // the path down to the file name first.
    const size_t dot = text.rfind(u'.');
    return dot == std::u16string::npos ? text : text.substr(0, dot);
}

// ---------------------------------------------------------------------------
// Paths

std::u16string ReporterProgramFolder()
{
    std::string folder = ExePath.empty() ? OS_GetProgramFolder() : ExePath;
    std::replace(folder.begin(), folder.end(), '\\', '/');
    return Utf8ToWide(folder);
}

std::u16string AbsolutePath(const std::u16string& path)
{
    std::u16string full = path;
    std::replace(full.begin(), full.end(), u'\\', u'/');
    // No separator is added, so the folder text has to bring its own "/" at the end. The loop
    // below starts at 1 and takes the first character to be the root's "/".
    if (full.empty() || full[0] != u'/')
        full = ReporterProgramFolder() + full;

    // The components behind the root's "/", folded from the end: each ".."
    // takes the nearest folder before it that no other ".." took.
    std::vector<std::u16string> parts;
    for (size_t start = 1;;) {
        const size_t slash = full.find(u'/', start);
        parts.push_back(full.substr(start, slash == std::u16string::npos ? std::u16string::npos : slash - start));
        if (slash == std::u16string::npos)
            break;
        start = slash + 1;
    }
    // Remembered now because the steps themselves vanish in the folding: "/a/b/.." names a folder
    // and comes out as "/a/".
    const bool endsInStep = parts.back() == u"." || parts.back() == u"..";
    std::vector<std::u16string> kept;
    size_t pendingParents = 0;
    // Walking backwards lets a counter do the work. For "/a/b/../c", c is kept, ".." raises the
    // counter, b uses it up and a is kept, which gives "/a/c".
    for (size_t i = parts.size(); i-- > 0;) {
        if (parts[i] == u".")
            continue;
        if (parts[i] == u"..")
            ++pendingParents;
        else if (pendingParents > 0)
            --pendingParents;
        else
            kept.push_back(parts[i]);
    }
    // Steps that found no folder to take stay at the front: "/a/../../b" becomes "/../b". They are
    // appended because kept is in reverse order.
    kept.insert(kept.end(), pendingParents, u"..");
    std::u16string result;
    for (size_t i = kept.size(); i-- > 0;)
        result += u"/" + kept[i];
    if (endsInStep || result.empty())
        result += u"/";
    return result;
}

// ---------------------------------------------------------------------------
// Temporary folder

namespace {

std::string TempFolderPath()
{
    std::string base;
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        base = OS_GetEnv(variable);
        // Only an absolute path is accepted. A relative one is cleared, so that it can't be left
        // in base when the loop ends.
        if (!base.empty() && base[0] == '/')
            break;
        base.clear();
    }
    if (base.empty())
        base = "/tmp";
    // A lone "/" survives this loop and is dropped in the join below, so the result never starts
    // with "//" because of it.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    const std::string program = WideToUtf8(StripExtension(FileNamePartW(ModuleFileName(0))));
    if (program.empty())
        return "";
    // TMPDIR "/var/tmp/" and a program "game.bin" give "/var/tmp/game.zorExcept/" when
    // XDG_RUNTIME_DIR isn't usable. ReporterTempFolder counts on the closing "/".
    return (base == "/" ? "" : base) + "/" + program + ".zorExcept/";
}

// The folder opened when it is a real folder (no link) of our own user;
// -1 otherwise.
int OpenOwnFolder(const std::string& path)
{
    // Without the trailing "/": with it the system would follow a link.
    const std::string name = path.substr(0, path.find_last_not_of('/') + 1);
    const int fd = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    // The checks use the open descriptor, not the path, so they describe the very folder that the
    // caller gets. The caller must close it.
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::u16string ReporterTempFolder()
{
    const std::string path = TempFolderPath();
    if (path.empty())
        return u"";
    // The search starts before the closing "/", so "/tmp/game.zorExcept/" yields "/tmp". The
    // result is ignored because the parent usually exists; a real failure shows in the next mkdir.
    mkdir(path.substr(0, path.rfind('/', path.size() - 2)).c_str(), 0700);
    // An existing entry is accepted for now, whatever it is; OpenOwnFolder then decides whether it
    // will do.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return u"";
    const int fd = OpenOwnFolder(path);
    if (fd < 0)
        return u"";
    struct stat st;
    // An older folder may have wider rights, since mkdir sets the mode only for a new one. 0755 &
    // 077 leaves 055, so it is narrowed to 0700; if that fails, no folder is returned.
    const bool isPrivate = fstat(fd, &st) == 0 && ((st.st_mode & 077) == 0 || fchmod(fd, 0700) == 0);
    close(fd);
    return isPrivate ? Utf8ToWide(path) : u"";
}

void ClearReporterTempFolder()
{
    const std::string path = TempFolderPath();
    if (path.empty())
        return;
    const int fd = OpenOwnFolder(path);
    if (fd < 0)
        return;
    // Entries are removed relative to the folder we checked, never by name
    // from the top again.
    const int listFd = dup(fd);
    if (DIR* dir = listFd >= 0 ? fdopendir(listFd) : nullptr) {
        while (const dirent* entry = readdir(dir)) {
            struct stat st;
            // Links are looked at and removed themselves, not their targets. Subfolders are left
            // alone, which also covers "." and "..".
            if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
                unlinkat(fd, entry->d_name, 0);
        }
        closedir(dir);
    } else if (listFd >= 0) {
        close(listFd);
    }
    close(fd);
    // This succeeds only on an empty folder, so one that still holds a subfolder stays.
    rmdir(path.c_str());
}

std::u16string ComputerName()
{
    // The array is zeroed and one byte is held back from the call, so the name ends in a 0 even at
    // full length.
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) != 0)
        return u"";
    return Utf8ToWide(name);
}

// ---------------------------------------------------------------------------
// Stored values: one "key=value" line each, UTF-8. "%", "=" and line breaks
// are written as %25, %3D, %0D and %0A so that any text survives.

namespace {

// Held by the Registry functions over the whole read, change and write, so two threads can't
// overwrite each other's values.
std::mutex StoreLock;

std::string Escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // "%" has to be escaped too, or a text that already contains "%3D" would come back as "=".
        // "a=50%" is stored as "a%3D50%25".
        switch (c) {
        case '%':
            out += "%25";
            break;
        case '=':
            out += "%3D";
            break;
        case '\r':
            out += "%0D";
            break;
        case '\n':
            out += "%0A";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

std::string Unescaped(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A "%" with fewer than two characters behind it is kept as it stands. For "%3D" the
        // digits 3 and 13 give 3 << 4 | 13 = 61, which is "=".
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = ZorDigitValueTable[static_cast<unsigned char>(text[i + 1])];
            const int low = ZorDigitValueTable[static_cast<unsigned char>(text[i + 2])];
            out.push_back(static_cast<char>(high << 4 | low));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Raw is written back unchanged, so a line that isn't being replaced survives a rewrite, even one
// without "=".
struct TStoredLine {
    std::u16string Key; // empty for a line that holds no value
    std::string Raw;
};

std::vector<TStoredLine> ReadStore()
{
    std::vector<uint8_t> bytes;
    std::vector<TStoredLine> lines;
    if (!OS_ReadWholeFile(RegistryFilePath(), bytes))
        return lines;
    for (const std::string& raw : SplitLinesA(std::string(bytes.begin(), bytes.end()))) {
        // The first "=" is the divider, as Escaped keeps it out of keys and values alike.
        const size_t equals = raw.find('=');
        lines.push_back({equals == std::string::npos ? u"" : Utf8ToWide(Unescaped(raw.substr(0, equals))), raw});
    }
    return lines;
}

bool WriteStore(const std::vector<TStoredLine>& lines)
{
    const std::string file = RegistryFilePath();
    // RegistryFilePath joins its parts with backslashes, so the folder is cut at the last of
    // those.
    if (file.empty() || !OS_CreateDirectoryTree(file.substr(0, file.rfind('\\'))))
        return false;
    std::string text;
    for (const TStoredLine& line : lines)
        text += line.Raw + "\n";
    return OS_WriteFileAtomic(file, text.data(), text.size());
}

// The store's key of a value; empty for roots without a store.
std::u16string StoreKey(THKey root, const std::u16string& keyPath, const std::u16string& valueName)
{
    if (root != HKEY_CURRENT_USER)
        return u"";
    std::u16string key = keyPath;
    // Trailing backslashes are dropped so that "Software\App" and "Software\App\" lead to the same
    // value.
    while (!key.empty() && key.back() == u'\\')
        key.pop_back();
    return key + u"\\" + valueName;
}

// A registry text ends at its first 0.
std::u16string UpToZero(const std::u16string& text)
{
    return text.substr(0, text.find(u'\0'));
}

} // namespace

std::string RegistryFilePath()
{
    const std::string config = OS_GetConfigFolder();
    return config.empty() ? "" : config + "\\Duskmarch\\zorExceptValues.txt";
}

std::u16string RegistryReadText(THKey root, const std::u16string& keyPath, const std::u16string& valueName)
{
    const std::u16string key = StoreKey(root, keyPath, valueName);
    if (key.empty())
        return u"";
    std::lock_guard guard(StoreLock);
    // Keys match in any case and the first match wins. A key that isn't empty proves that the line
    // has a "=", so the find can't fail. A missing value and an empty one both read as "".
    for (const TStoredLine& line : ReadStore())
        if (!line.Key.empty() && SameTextW(line.Key, key))
            return UpToZero(Utf8ToWide(Unescaped(line.Raw.substr(line.Raw.find('=') + 1))));
    return u"";
}

bool RegistryWriteText(THKey root, const std::u16string& keyPath, const std::u16string& valueName,
                       const std::u16string& text)
{
    const std::u16string key = StoreKey(root, keyPath, valueName);
    if (key.empty())
        return false;
    std::lock_guard guard(StoreLock);
    std::vector<TStoredLine> lines = ReadStore();
    // All lines of this key go before the new one is appended, so one remains, now at the end of
    // the file and with the caller's spelling.
    std::erase_if(lines, [&](const TStoredLine& line) { return !line.Key.empty() && SameTextW(line.Key, key); });
    lines.push_back({key, Escaped(WideToUtf8(key)) + "=" + Escaped(WideToUtf8(UpToZero(text)))});
    return WriteStore(lines);
}

bool RegistryDeleteValue(THKey root, const std::u16string& keyPath, const std::u16string& valueName)
{
    const std::u16string key = StoreKey(root, keyPath, valueName);
    if (key.empty())
        return false;
    std::lock_guard guard(StoreLock);
    std::vector<TStoredLine> lines = ReadStore();
    const size_t removed =
        std::erase_if(lines, [&](const TStoredLine& line) { return !line.Key.empty() && SameTextW(line.Key, key); });
    // When nothing matched, the file isn't rewritten and the result is false.
    return removed > 0 && WriteStore(lines);
}

// ---------------------------------------------------------------------------
// Clock and ranges

int64_t NowInSeconds()
{
    // From 1601 to 1970: 369 years, 89 of them leap years.
    constexpr int64_t secondsFrom1601To1970 = 11644473600;
    // The offset is 369 * 365 + 89 = 134774 days of 86400 seconds each.
    return static_cast<int64_t>(time(nullptr)) + secondsFrom1601To1970;
}

bool ZeroOrInRange(uintptr_t value, uintptr_t lower, uintptr_t upper)
{
    // Both bounds belong to the range, and 0 passes even below lower: with 16 and 32, the values
    // 0, 16 and 32 pass, 8 and 33 don't.
    return value == 0 || (value >= lower && value <= upper);
}
