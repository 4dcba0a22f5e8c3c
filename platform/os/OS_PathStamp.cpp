#include "platform/os/OS_PathStamp.h"

#include <algorithm>
#include <atomic>
#include <sys/stat.h>
#include <time.h>

#include "platform/os/OS.h"

namespace {

bool IsComponentEnd(char c)
{
    return c == '\\' || c == '/';
}

// The non-empty components of a path, as the resolver walks them.
std::vector<std::string> PathComponents(const std::string& path)
{
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && IsComponentEnd(path[i]))
            ++i;
        size_t end = i;
        while (end < path.size() && !IsComponentEnd(path[end]))
            ++end;
        if (end > i)
            parts.push_back(path.substr(i, end - i));
        i = end;
    }
    return parts;
}

int64_t SystemSeconds()
{
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec);
}

std::atomic<int64_t (*)()> StampClock{SystemSeconds};

} // namespace

void OS_SetPathStampClock(int64_t (*seconds)())
{
    StampClock = seconds != nullptr ? seconds : SystemSeconds;
}

TOSPathStamp OS_GetPathStamp(const std::string& path)
{
    // Coarser than any file system's tick (FAT keeps even seconds).
    constexpr int64_t SettleSeconds = 3;
    const int64_t now = StampClock.load()();
    TOSPathStamp stamp;
    stamp.Settled = true;
    // Which entry it is. A folder on the way changes its times whenever any
    // entry in it comes or goes (a shared temporary folder, many times a
    // second), which says nothing about the next component: replacing that
    // gives it another inode.
    auto identity = [&stamp](const struct stat& st) {
        stamp.Values.insert(stamp.Values.end(), {static_cast<int64_t>(st.st_dev), static_cast<int64_t>(st.st_ino),
                                                 static_cast<int64_t>(st.st_mode)});
    };
    // The entry's size and times count, not only which entry it is.
    auto contents = [&](const std::string& real) {
        struct stat st;
        if (stat(real.empty() ? "." : real.c_str(), &st) != 0) {
            stamp.Values.push_back(-1);
            return;
        }
        identity(st);
        stamp.Values.insert(stamp.Values.end(),
                            {static_cast<int64_t>(st.st_size), static_cast<int64_t>(st.st_mtim.tv_sec),
                             static_cast<int64_t>(st.st_mtim.tv_nsec), static_cast<int64_t>(st.st_ctim.tv_sec),
                             static_cast<int64_t>(st.st_ctim.tv_nsec)});
        // The change time moves with every write and with a time set back.
        if (static_cast<int64_t>(std::max(st.st_mtim.tv_sec, st.st_ctim.tv_sec)) + SettleSeconds > now)
            stamp.Settled = false;
    };
    const std::vector<std::string> written = PathComponents(path);
    const std::string root = !path.empty() && IsComponentEnd(path[0]) ? "/" : "";
    // A component found as written stays found while that entry lives. Most
    // paths are spelled as on disk: one lstat a component then tells all.
    std::string folder = root;
    bool exact = true;
    for (size_t k = 0; k < written.size() && exact; ++k) {
        const std::string at = folder + written[k];
        struct stat st;
        exact = lstat(at.c_str(), &st) == 0;
        if (exact && k + 1 == written.size())
            contents(at);
        else if (exact)
            identity(st);
        folder = at + "/";
    }
    if (exact)
        return stamp;
    // A component found in another case, or missing, depends on the
    // entries of its folder.
    stamp = TOSPathStamp{};
    stamp.Settled = true;
    const std::vector<std::string> found = PathComponents(OS_ResolvePath(path));
    folder = root;
    for (size_t k = 0; k < found.size(); ++k) {
        const std::string at = folder + found[k];
        struct stat st;
        const bool exists = lstat(at.c_str(), &st) == 0;
        if (!exists || k >= written.size() || written[k] != found[k])
            contents(folder);
        if (!exists) {
            stamp.Values.push_back(-1);
            break; // what follows a missing component is missing too
        }
        if (k + 1 == found.size())
            contents(at);
        else
            identity(st);
        folder = at + "/";
    }
    return stamp;
}
