// The path resolver, attributes, folder searches and whole-file operations
// on names.
//
// The data names its files in any case ("Bonuses.Ini", "UI\btn_click.wav")
// while the disk has one spelling: each component of a program path is looked
// up as written first, then case-insensitively among the folder's entries.
// A path that exists as written costs one look-up, however deep it is.
//
// The entries of a folder are read once and kept with the folder's identity
// and time stamps (of its last change of entries and of its own last change):
// a kept listing is used only while a look-up of the folder finds the same
// stamps, so a file created, renamed or deleted a moment ago, by this program
// or any other, is seen at once. A folder changed in the last few seconds is
// not kept at all: a file system stamps with a coarse clock, and a change in
// the same tick as the reading would leave the stamps as they were. The
// program's own writes drop their folder's listing besides.
#include "platform/os/OS.h"
#include "platform/os/OS_Internal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool IsDirectory(const std::string& path)
{
    struct stat st;
    return stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct TSortedName {
    std::u16string Key;
    std::string Name;
};

bool SortedBefore(const TSortedName& a, const TSortedName& b)
{
    if (a.Key != b.Key)
        return a.Key < b.Key;
    return a.Name < b.Name; // names equal but for case: a fixed order all the same
}

// A folder's entries (without "." and ".."), sorted by key, then by name, so
// the first entry of a key is the one a case-insensitive look-up takes; and
// the stamps of the folder they were read under.
struct TFolderListing {
    dev_t Device = 0;
    ino_t Inode = 0;
    timespec Modified{};
    timespec Changed{};
    std::vector<TSortedName> Entries;

    bool ReadUnder(const struct stat& st) const
    {
        return st.st_dev == Device && st.st_ino == Inode && st.st_mtim.tv_sec == Modified.tv_sec &&
               st.st_mtim.tv_nsec == Modified.tv_nsec && st.st_ctim.tv_sec == Changed.tv_sec &&
               st.st_ctim.tv_nsec == Changed.tv_nsec;
    }
};

// A listing is kept only when the folder's last change is this many seconds
// older than the look-up: a change after the reading then always moves the
// stamps, also on file systems that stamp to the second or to two.
std::atomic<int> SettledSeconds{3};
// Past this many kept folders the listings are all dropped and read anew.
constexpr size_t KeptFoldersMost = 2048;

// Kept listings by real folder path (as the resolver builds it: "" for the
// working folder, else ending in "/"). A listing is never changed once made;
// the lock guards only the table.
std::mutex ListingLock;
std::map<std::string, std::shared_ptr<const TFolderListing>> KeptListings;

bool Settled(const timespec& stamp, const timespec& now)
{
    return stamp.tv_sec < now.tv_sec - SettledSeconds.load(std::memory_order_relaxed);
}

// The entries of a folder, from the kept listing while its stamps still hold,
// else read afresh (and kept when the folder has settled). nullptr when the
// path is no folder; a folder that can't be read lists nothing.
std::shared_ptr<const TFolderListing> FolderListing(const std::string& folder)
{
    const char* path = folder.empty() ? "." : folder.c_str();
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISDIR(st.st_mode))
        return nullptr;
    {
        std::lock_guard guard(ListingLock);
        const auto it = KeptListings.find(folder);
        if (it != KeptListings.end()) {
            if (it->second->ReadUnder(st))
                return it->second;
            KeptListings.erase(it);
        }
    }
    auto listing = std::make_shared<TFolderListing>();
    listing->Device = st.st_dev;
    listing->Inode = st.st_ino;
    listing->Modified = st.st_mtim;
    listing->Changed = st.st_ctim;
    DIR* dir = opendir(path);
    if (dir == nullptr)
        return listing;
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
            listing->Entries.push_back({OS_NameSortKey(name), name});
    }
    closedir(dir);
    std::sort(listing->Entries.begin(), listing->Entries.end(), SortedBefore);
    if (Settled(st.st_mtim, now) && Settled(st.st_ctim, now)) {
        std::lock_guard guard(ListingLock);
        if (KeptListings.size() >= KeptFoldersMost)
            KeptListings.clear();
        KeptListings[folder] = listing;
    }
    return listing;
}

// The entry of the folder that a component names case-insensitively: the
// first in sorted order; empty when none.
std::string MatchListed(const std::string& folder, const std::string& component)
{
    const std::shared_ptr<const TFolderListing> listing = FolderListing(folder);
    if (listing == nullptr)
        return std::string();
    const TSortedName wanted{OS_NameSortKey(component), std::string()};
    const auto it = std::lower_bound(listing->Entries.begin(), listing->Entries.end(), wanted, SortedBefore);
    return it != listing->Entries.end() && it->Key == wanted.Key ? it->Name : std::string();
}

bool EntryThere(const std::string& real)
{
    struct stat st;
    return lstat(real.c_str(), &st) == 0;
}

// Windows matching of one name against a mask with "*" and "?", ignoring case.
bool MatchKey(const std::u16string& mask, size_t m, const std::u16string& name, size_t n)
{
    size_t starMask = std::u16string::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == u'?' || mask[m] == name[n])) {
            ++m;
            ++n;
        } else if (m < mask.size() && mask[m] == u'*') {
            starMask = m++;
            starName = n;
        } else if (starMask != std::u16string::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

bool MatchMask(const std::u16string& mask, const std::u16string& name)
{
    if (MatchKey(mask, 0, name, 0))
        return true;
    const bool hasDot = name.find(u'.') != std::u16string::npos;
    // As on Windows, a mask ending in ".*" also takes names without an
    // extension ("*.*" is every name), and one ending in "." takes only those.
    if (!hasDot && mask.size() >= 2 && mask.compare(mask.size() - 2, 2, u".*") == 0)
        return MatchKey(mask.substr(0, mask.size() - 2), 0, name, 0);
    if (!hasDot && mask.size() >= 2 && mask.back() == u'.')
        return MatchKey(mask.substr(0, mask.size() - 1), 0, name, 0);
    return false;
}

// dirFd and path locate the entry (as for faccessat); name is its own name.
uint32_t AttributesOf(const struct stat& st, int dirFd, const std::string& path, const std::string& name)
{
    uint32_t attributes;
    if (S_ISDIR(st.st_mode)) {
        attributes = FILE_ATTRIBUTE_DIRECTORY;
    } else {
        attributes = FILE_ATTRIBUTE_ARCHIVE;
        if (faccessat(dirFd, path.c_str(), W_OK, 0) != 0)
            attributes |= FILE_ATTRIBUTE_READONLY;
    }
    if (!name.empty() && name[0] == '.' && name != "." && name != "..")
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    return attributes;
}

// What a search tells of an entry; dirFd and path as for AttributesOf.
TOSFindData FactsOf(const struct stat& st, int dirFd, const std::string& path, const std::string& name)
{
    TOSFindData entry;
    entry.Name = name;
    entry.Attributes = AttributesOf(st, dirFd, path, name);
    entry.Size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    entry.WriteTime = st.st_mtim.tv_sec;
    entry.WriteTimeMs = static_cast<int32_t>(st.st_mtim.tv_nsec / 1000000);
    return entry;
}

// The last component of a real path, trailing "/" ignored.
std::string LastComponent(const std::string& path)
{
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    const size_t slash = path.rfind('/', end - 1);
    const size_t start = (slash == std::string::npos) ? 0 : slash + 1;
    return path.substr(start, end - start);
}

struct TFindState {
    std::vector<TOSFindData> Entries;
    size_t Next = 0;
};

// Open searches by handle. Each search has its own entries; the table is
// locked only to find or remove one, so searches on several threads at once
// never meet.
std::mutex FindLock;
std::map<TOSFindHandle, std::unique_ptr<TFindState>> FindStates;
TOSFindHandle FindLastHandle = 0;

} // namespace

std::string OS_ResolvePath(const std::string& path)
{
    // The path as written, in real form, and where each component lies in it.
    struct TPart {
        size_t Start, End;
    };
    std::string written;
    std::vector<TPart> parts;
    size_t i = 0;
    if (!path.empty() && IsSeparator(path[0])) {
        written.push_back('/');
        while (i < path.size() && IsSeparator(path[i]))
            ++i;
    }
    while (i < path.size()) {
        size_t end = i;
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        parts.push_back({written.size(), written.size() + (end - i)});
        written.append(path, i, end - i);
        i = end;
        if (i < path.size())
            written += '/';
        while (i < path.size() && IsSeparator(path[i]))
            ++i;
    }
    // The longest leading part that exists as written: each of its
    // components is its own match (the system walked through them all).
    size_t exact = parts.size();
    while (exact > 0 && !EntryThere(written.substr(0, parts[exact - 1].End)))
        --exact;
    if (exact == parts.size())
        return written;

    std::string real = written.substr(0, parts[exact].Start);
    for (size_t k = exact; k < parts.size(); ++k) {
        const std::string component = written.substr(parts[k].Start, parts[k].End - parts[k].Start);
        // The first component past the exact part is known to be missing as written.
        if (component != "." && component != ".." && (k == exact || !EntryThere(real + component))) {
            const std::string match = MatchListed(real, component);
            if (match.empty()) // from here on the path is kept as written
                return real + written.substr(parts[k].Start);
            real += match;
        } else {
            real += component;
        }
        const size_t next = k + 1 < parts.size() ? parts[k + 1].Start : written.size();
        real.append(written, parts[k].End, next - parts[k].End);
    }
    return real;
}

std::string OS_ToProgramPath(const std::string& nativePath)
{
    std::string path = nativePath;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::string OS_ShownPath(const std::string& programPath)
{
    std::string path = programPath;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

uint32_t OS_GetFileAttributes(const std::string& path)
{
    if (path.empty())
        return INVALID_FILE_ATTRIBUTES;
    const std::string real = OS_ResolvePath(path);
    struct stat st;
    if (stat(real.c_str(), &st) != 0)
        return INVALID_FILE_ATTRIBUTES;
    return AttributesOf(st, AT_FDCWD, real, LastComponent(real));
}

bool OS_EntryExists(const std::string& path)
{
    const std::string real = OS_ResolvePath(path);
    struct stat st;
    return !real.empty() && lstat(real.c_str(), &st) == 0;
}

bool OS_GetEntryFacts(const std::string& path, TOSFindData& data)
{
    const std::string real = OS_ResolvePath(path);
    struct stat st;
    if (real.empty() || (stat(real.c_str(), &st) != 0 && lstat(real.c_str(), &st) != 0))
        return false;
    data = FactsOf(st, AT_FDCWD, real, LastComponent(real));
    return true;
}

void OS_SetListingSettleSeconds(int seconds)
{
    SettledSeconds = seconds;
    std::lock_guard guard(ListingLock);
    KeptListings.clear();
}

void OS_ForgetFolderOf(const std::string& real)
{
    size_t end = real.size();
    while (end > 1 && real[end - 1] == '/')
        --end;
    const size_t slash = real.rfind('/', end - 1);
    const std::string folder = slash == std::string::npos ? std::string() : real.substr(0, slash + 1);
    std::lock_guard guard(ListingLock);
    KeptListings.erase(folder);
}

uint32_t OS_FindFirstFile(const std::string& mask, TOSFindHandle& handle, TOSFindData& data)
{
    handle = INVALID_FIND_HANDLE;
    size_t split = mask.size();
    while (split > 0 && !IsSeparator(mask[split - 1]))
        --split;
    const std::string pattern = mask.substr(split);
    if (pattern.empty())
        return ERROR_FILE_NOT_FOUND;
    std::string folder = OS_ResolvePath(mask.substr(0, split));
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    const std::shared_ptr<const TFolderListing> listing = FolderListing(folder);
    if (listing == nullptr)
        return ERROR_PATH_NOT_FOUND;

    const std::u16string maskKey = OS_NameSortKey(pattern);
    std::vector<TSortedName> matches;
    for (const TSortedName& entry : listing->Entries)
        if (MatchMask(maskKey, entry.Key))
            matches.push_back(entry);
    if (folder != "/") {
        // Windows lists the folder itself and its parent in every folder but the root.
        for (const char* dots : {".", ".."}) {
            std::u16string key = OS_NameSortKey(dots);
            if (MatchMask(maskKey, key))
                matches.push_back({std::move(key), dots});
        }
        std::sort(matches.begin(), matches.end(), SortedBefore);
    }

    // Entries are looked at relative to the open folder: no path walk each.
    const int folderFd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return ERROR_PATH_NOT_FOUND;
    auto state = std::make_unique<TFindState>();
    for (const TSortedName& match : matches) {
        const char* name = match.Name.c_str();
        struct stat st;
        if (fstatat(folderFd, name, &st, 0) != 0 && fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone meanwhile
        state->Entries.push_back(FactsOf(st, folderFd, match.Name, match.Name));
    }
    close(folderFd);
    if (state->Entries.empty())
        return ERROR_FILE_NOT_FOUND;
    data = state->Entries[0];
    state->Next = 1;
    std::lock_guard guard(FindLock);
    handle = ++FindLastHandle;
    FindStates[handle] = std::move(state);
    return ERROR_SUCCESS;
}

uint32_t OS_FindNextFile(TOSFindHandle handle, TOSFindData& data)
{
    std::lock_guard guard(FindLock);
    const auto it = FindStates.find(handle);
    if (it == FindStates.end())
        return ERROR_INVALID_HANDLE;
    TFindState& state = *it->second;
    if (state.Next >= state.Entries.size())
        return ERROR_NO_MORE_FILES;
    data = state.Entries[state.Next++];
    return ERROR_SUCCESS;
}

void OS_FindClose(TOSFindHandle handle)
{
    std::unique_ptr<TFindState> state;
    std::lock_guard guard(FindLock);
    const auto it = FindStates.find(handle);
    if (it != FindStates.end()) {
        state = std::move(it->second);
        FindStates.erase(it);
    }
}

bool OS_CreateDirectory(const std::string& path)
{
    const std::string real = OS_ResolvePath(path);
    if (real.empty())
        return false;
    if (mkdir(real.c_str(), 0755) == 0) {
        OS_ForgetFolderOf(real);
        return true;
    }
    return errno == EEXIST && IsDirectory(real);
}

bool OS_CreateDirectoryTree(const std::string& path)
{
    const std::string real = OS_ResolvePath(path);
    if (real.empty())
        return false;
    for (size_t i = 1; i <= real.size(); ++i) {
        if (i < real.size() && real[i] != '/')
            continue;
        const std::string level = real.substr(0, i);
        if (level.back() == '/')
            continue;
        if (mkdir(level.c_str(), 0755) == 0) {
            OS_ForgetFolderOf(level);
        } else if (errno != EEXIST) {
            return false;
        } else if (!IsDirectory(level)) {
            // A file stands where a folder of the path should be.
            errno = ENOTDIR;
            return false;
        }
    }
    return IsDirectory(real);
}

bool OS_DeleteFile(const std::string& path)
{
    const std::string real = OS_ResolvePath(path);
    struct stat st;
    if (real.empty() || lstat(real.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    const bool deleted = unlink(real.c_str()) == 0;
    OS_ForgetFolderOf(real);
    return deleted;
}

bool OS_ReplaceFile(const std::string& from, const std::string& to)
{
    const std::string realFrom = OS_ResolvePath(from);
    const std::string realTo = OS_ResolvePath(to);
    if (realFrom.empty() || realTo.empty() || IsDirectory(realFrom))
        return false;
    const bool moved = rename(realFrom.c_str(), realTo.c_str()) == 0;
    OS_ForgetFolderOf(realFrom);
    OS_ForgetFolderOf(realTo);
    return moved;
}

bool OS_CopyFile(const std::string& from, const std::string& to)
{
    std::vector<uint8_t> bytes;
    if (!OS_ReadWholeFile(from, bytes))
        return false;
    if (!OS_WriteFileAtomic(to, bytes.data(), bytes.size()))
        return false;
    // A copy keeps the original's time of last writing, as on Windows.
    struct stat st;
    if (stat(OS_ResolvePath(from).c_str(), &st) == 0) {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        utimensat(AT_FDCWD, OS_ResolvePath(to).c_str(), times, 0);
    }
    return true;
}
