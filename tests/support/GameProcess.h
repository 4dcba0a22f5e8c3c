// The game program run as a player runs it: its own process on a private X
// server, with a fresh per-user data folder, optionally from a copy of the
// installation that lacks some files; its exit code, output and error output
// kept.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"

// The program placed at the path: a hard link to it where the file system
// allows, else a copy. The game finds its installation beside the path it
// was started by, which a hard link keeps and a symbolic link resolves to
// the built program's folder. A run writes beside the program, never into
// its file; a test that wants another program there places that one instead
// of writing over the link.
inline bool PlaceProgram(const std::filesystem::path& program, const std::filesystem::path& at)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_hard_link(program, at, ec);
    if (!ec)
        return true;
    ec.clear();
    if (!fs::copy_file(program, at, ec))
        return false;
    fs::permissions(at, fs::perms::owner_all, fs::perm_options::add, ec);
    return !ec;
}

// The program's installation set up again in a folder of its own, without
// the files named (paths relative to the installation, "/" separated): the
// installation's files and large folders are linked, the program placed
// (PlaceProgram), so what a run writes beside the program (its reports)
// stays in this folder. `placed`, when given, is the program put there
// under the installation's program's name (a variant build of the game).
class TGameInstallation {
public:
    TGameInstallation(const std::string& program, const std::vector<std::string>& leaveOut,
                      const std::string& placed = {})
    {
        namespace fs = std::filesystem;
        const fs::path source = fs::path(program).parent_path();
        const fs::path target = Folder.Path();
        std::error_code ec;
        for (const fs::directory_entry& entry : fs::directory_iterator(source, ec)) {
            const std::string name = entry.path().filename().string();
            // A report that a run of the build folder's own program left
            // beside it is no part of an installation: linked, it would be
            // taken for this installation's report, and the next report
            // written through the link into the build folder.
            if (Left(leaveOut, name) || name.rfind("bugreport", 0) == 0)
                continue;
            if (entry.is_directory() && HoldsLeftOut(leaveOut, name)) {
                fs::create_directory(target / name, ec);
                for (const fs::directory_entry& inner : fs::directory_iterator(entry.path(), ec))
                    if (!Left(leaveOut, name + "/" + inner.path().filename().string()))
                        fs::create_symlink(inner.path(), target / name / inner.path().filename(), ec);
            } else if (name == fs::path(program).filename().string()) {
                PlaceProgram(placed.empty() ? entry.path() : fs::path(placed), target / name);
            } else {
                fs::create_symlink(entry.path(), target / name, ec);
            }
        }
        Program = (target / fs::path(program).filename()).string();
    }
    std::string Program;
    TTempFolder Folder;

private:
    static bool Left(const std::vector<std::string>& leaveOut, const std::string& relative)
    {
        for (const std::string& entry : leaveOut)
            if (entry == relative)
                return true;
        return false;
    }
    static bool HoldsLeftOut(const std::vector<std::string>& leaveOut, const std::string& folder)
    {
        for (const std::string& entry : leaveOut)
            if (entry.rfind(folder + "/", 0) == 0)
                return true;
        return false;
    }
};

// One run of the program on the display with the data home. A run that
// shows its message boxes (`showBoxes`) puts them on the display as a
// player's run does; the others write them to stderr only.
class TGameProcess {
public:
    TGameProcess(const std::string& program, const std::string& display, const std::string& dataHome,
                 const std::vector<std::string>& parameters = {}, bool showBoxes = false)
    {
        ErrFile = Folder.Path() + "/stderr.txt";
        OutFile = Folder.Path() + "/stdout.txt";
        // The X11 video driver starts the system's message bus library, which
        // keeps a buffer of its own to the end; in sanitizer builds the
        // program's leak check leaves that library out. The video library
        // keeps one small buffer of its own (104 bytes, allocated inside the
        // library once a game reaches the map) to the end as well.
        //
        // The leak check does not scan thread-local storage in the game: the
        // process loads the GL driver, whose thread-local blocks the checker
        // reads with a broken range after a map-battle-map run, and its
        // tracer then dies (signal 11) instead of checking. Without that
        // scan nothing of ours is hidden (fewer roots can only report more),
        // but the loader's own lists of loaded libraries, which only
        // thread-local storage refers to, are reported, so they are left out.
        const std::string suppressions = Folder.WriteFile(
            "lsan.supp", "leak:libdbus-1.so\nleak:libSDL2-2.0.so\nleak:_dl_map_object_deps\nleak:add_to_global_resize\n");
        const char* lsan = std::getenv("LSAN_OPTIONS");
        const std::string lsanOptions = (lsan != nullptr && *lsan != 0 ? std::string(lsan) + ":" : std::string()) +
                                        "use_tls=0:suppressions=" + suppressions;
        Pid = fork();
        if (Pid == 0) {
            const int err = open(ErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err >= 0)
                dup2(err, 2);
            const int out = open(OutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out >= 0)
                dup2(out, 1);
            // An empty display name: a machine without any display.
            if (display.empty()) {
                unsetenv("DISPLAY");
                unsetenv("WAYLAND_DISPLAY");
                unsetenv("SDL_VIDEODRIVER");
            } else {
                setenv("DISPLAY", display.c_str(), 1);
                setenv("SDL_VIDEODRIVER", "x11", 1);
            }
            setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            if (showBoxes)
                unsetenv("DUSKMARCH_HEADLESS");
            else
                setenv("DUSKMARCH_HEADLESS", "1", 1);
            // No window manager hands out the focus on a test server.
            setenv("DUSKMARCH_FORCE_ACTIVE", "1", 1);
            setenv("LSAN_OPTIONS", lsanOptions.c_str(), 1);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(program.c_str()));
            for (const std::string& parameter : parameters)
                argv.push_back(const_cast<char*>(parameter.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    ~TGameProcess()
    {
        if (Pid > 0 && !Ended) {
            kill(Pid, SIGKILL);
            waitpid(Pid, nullptr, 0);
        }
    }
    // True once the process has ended within the time; its exit code then.
    bool WaitExit(int milliseconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!Ended && Pid > 0) {
            int status = 0;
            if (waitpid(Pid, &status, WNOHANG) == Pid) {
                Ended = true;
                ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() >= until)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return Ended;
    }
    bool Running() { return !WaitExit(0); }
    std::string Stderr() const { return ReadWholeFile(ErrFile); }
    std::string Stdout() const { return ReadWholeFile(OutFile); }

    pid_t Pid = -1;
    bool Ended = false;
    int ExitCode = -1;

private:
    TTempFolder Folder;
    std::string ErrFile;
    std::string OutFile;
};

// Whether this is a sanitizer build. A drawn map or arena frame takes
// seconds there: the longer play tests run in the normal build only, and
// the battle play test, whose one run walks the front screens, the loading,
// the map, a battle and the way back, in both.
constexpr bool SanitizerBuild()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#else
    return false;
#endif
}

// The build folder of a built program (its folder's parent): play tests
// leave their screenshots there, in "shots/", for a reviewer.
inline std::string BuildFolderOf(const std::string& program)
{
    return std::filesystem::path(program).parent_path().parent_path().string();
}

// Runs xdotool on the display; its exit code.
inline int XDoTool(const std::string& display, const std::string& arguments)
{
    const std::string command = "DISPLAY=" + display + " xdotool " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str());
}

// Holds Esc over the game's window until the game has ended or the time is
// up: the press lasts a few frames, so a frame sees the key down.
inline bool PressEscapeUntilExit(TGameProcess& game, const std::string& display, int milliseconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    XDoTool(display, "mousemove 5 5");
    while (std::chrono::steady_clock::now() < until) {
        XDoTool(display, "keydown Escape");
        const bool ended = game.WaitExit(150);
        XDoTool(display, "keyup Escape");
        if (ended || game.WaitExit(150))
            return true;
    }
    return false;
}

// The value of "key=" in an ini text, "" none.
inline std::string IniValue(const std::string& text, const std::string& key)
{
    const size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos)
        return {};
    const size_t start = at + key.size() + 2;
    return text.substr(start, text.find_first_of("\r\n", start) - start);
}

// The main menu's arrival, as the game reports it. When its loading window
// hands over to the menu, the game writes the loading amount it measured
// into the user's settings; an installation whose settings hold an amount
// no start measures (1) shows when that happened. Input meant for the menu
// waits for it: the loading window takes no Escape, and in an instrumented
// build on a shared machine the loading takes most of a minute.
//
// The installation's settings text with that amount, for the copy of the
// installation to hold as "Options_Game.ini"; empty when the file has none.
inline std::string SettingsWithUnmeasuredLoading(const std::string& program)
{
    const std::string key = "Loading_ProgressBarSize";
    std::string settings =
        ReadWholeFile((std::filesystem::path(program).parent_path() / "Options_Game.ini").string());
    const std::string measured = IniValue(settings, key);
    if (measured.empty())
        return {};
    settings.replace(settings.find("\n" + key + "=") + 1, key.size() + 1 + measured.size(), key + "=1");
    return settings;
}

// A copy of the installation (TGameInstallation) whose "Options_Game.ini"
// holds SettingsWithUnmeasuredLoading's settings, for WaitForMainMenu.
class TUnmeasuredInstallation : public TGameInstallation {
public:
    explicit TUnmeasuredInstallation(const std::string& program)
        : TGameInstallation(program, {"Options_Game.ini"}), Settings(SettingsWithUnmeasuredLoading(program))
    {
        Folder.WriteFile("Options_Game.ini", Settings);
    }
    std::string Settings; // empty when the installation's settings have no amount
};

// The loading amount in the user's settings of the data home, 0 none yet.
inline long long UserLoadingAmount(const std::string& dataHome)
{
    const std::string user =
        ReadWholeFile((std::filesystem::path(dataHome) / "Duskmarch" / "Options_Game.ini").string());
    return std::atoll(IniValue(user, "Loading_ProgressBarSize").c_str());
}

// Waits until the game, started with SettingsWithUnmeasuredLoading's
// settings, has handed over to its main menu; false when it ended or the
// time ran out first.
inline bool WaitForMainMenu(TGameProcess& game, const std::string& dataHome, int milliseconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (UserLoadingAmount(dataHome) <= 1) {
        if (game.WaitExit(100) || std::chrono::steady_clock::now() >= until)
            return false;
    }
    return true;
}
