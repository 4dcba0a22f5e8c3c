// The game program from the outside, on its own X server with a fresh data
// home: what a first start leaves behind, a second copy, and an installation
// that lacks a file it cannot start without.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/GameProcess.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Xvfb.h"

namespace {

constexpr int StartMs = 120000;
// A game that has lost its window, or was asked to end, ends as a close of
// its window ends it: at once, in its own order.
constexpr int EndMs = SanitizerBuild() ? 30000 : 5000;

constexpr const char* AlreadyRunningLine =
    "Duskmarch: another copy of the game is already running; it is brought to the front and this start ends.\n";

// What a command prints.
std::string CommandText(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
            text += buffer;
        pclose(pipe);
    }
    return text;
}

// What xdotool prints for the arguments on the display.
std::string XDoToolText(const std::string& display, const std::string& arguments)
{
    return CommandText("DISPLAY=" + display + " xdotool " + arguments + " 2>/dev/null");
}

// The program's message boxes on the display: windows with the program's
// name as their title (the game's own window is "Duskmarch"; its hidden
// ones have no title, only the program's name as their class).
size_t BoxWindows(const std::string& display)
{
    const std::string tree = CommandText("DISPLAY=" + display + " xwininfo -root -tree 2>/dev/null");
    const std::string title = "\"duskmarch\": (";
    size_t count = 0;
    for (size_t at = tree.find(title); at != std::string::npos; at = tree.find(title, at + 1))
        ++count;
    return count;
}

// The settings text with the keys' values replaced (each key is there).
std::string WithValues(std::string settings, const std::vector<std::pair<std::string, std::string>>& values)
{
    for (const auto& [key, value] : values) {
        const size_t at = settings.find("\n" + key + "=") + 1 + key.size() + 1;
        settings.replace(at, settings.find_first_of("\r\n", at) - at, value);
    }
    return settings;
}

// The id of the game's main window on the display, "" while there is none.
std::string GameWindowId(const std::string& display)
{
    const std::string ids = XDoToolText(display, "search --name '^Duskmarch$'");
    return ids.substr(0, ids.find('\n'));
}

// The processes that the process started and has not waited for.
std::vector<pid_t> ChildProcesses(pid_t pid)
{
    std::vector<pid_t> children;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::istringstream list(ReadWholeFile(task.path().string() + "/children"));
        pid_t child = 0;
        while (list >> child)
            children.push_back(child);
    }
    return children;
}

// Waits until the game's window is there; false when the game ended or the
// time ran out first.
bool WaitForGameWindow(TGameProcess& game, const std::string& display, std::string& id)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(StartMs);
    while ((id = GameWindowId(display)).empty()) {
        if (game.WaitExit(100) || std::chrono::steady_clock::now() >= until)
            return false;
    }
    return true;
}

// A window manager on the display (openbox), as a desktop has one: it takes
// the game's window into a frame of its own. Ended with the object.
class TWindowManager {
public:
    explicit TWindowManager(const std::string& display)
    {
        const std::string program = FindOnPath("openbox");
        if (program.empty())
            return;
        const pid_t owner = getpid();
        Pid = fork();
        if (Pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != owner)
                _exit(127);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            setenv("DISPLAY", display.c_str(), 1);
            execl(program.c_str(), "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        // A window mapped while the manager is still taking over the display
        // may be left unmapped (SDL then waits for it for ever): the game
        // starts once the manager says it manages the display.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(StartMs);
        while (Running() && std::chrono::steady_clock::now() < until) {
            if (CommandText("DISPLAY=" + display + " xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null")
                    .find("window id") != std::string::npos) {
                Managing = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~TWindowManager()
    {
        if (Pid > 0) {
            kill(Pid, SIGTERM);
            waitpid(Pid, nullptr, 0);
        }
    }
    bool Running() const { return Pid > 0 && waitpid(Pid, nullptr, WNOHANG) == 0; }
    bool Managing = false; // it has taken over the display

private:
    pid_t Pid = -1;
};

// The "key=" names of an ini text, with their sections.
std::vector<std::string> IniKeys(const std::string& text)
{
    std::vector<std::string> keys;
    std::istringstream lines(text);
    std::string line, section;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[')
            section = line;
        else if (const size_t equals = line.find('='); equals != std::string::npos && equals > 0)
            keys.push_back(section + line.substr(0, equals));
    }
    return keys;
}

bool FolderEmpty(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_empty(path, ec);
}

class GameProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (X.Name.empty())
            GTEST_SKIP() << "no Xvfb";
    }
    TXvfb X{false, "800x600x24"};
    TTempFolder Home;
};

} // namespace

TEST_F(GameProgramTest, FirstStartWritesTheSettingsAndTheLogAndEscEnds)
{
    // The installation's settings with a loading amount no start measures,
    // so the user's copy shows whether the loading window wrote its own.
    TUnmeasuredInstallation installation(DUSKMARCH_PROGRAM);
    const std::string& install = installation.Settings;
    ASSERT_FALSE(install.empty());

    TGameProcess game(installation.Program, X.Name, Home.Path());
    ASSERT_TRUE(WaitForMainMenu(game, Home.Path(), StartMs)) << game.Stderr();
    ASSERT_TRUE(PressEscapeUntilExit(game, X.Name, StartMs)) << game.Stderr();
    EXPECT_EQ(game.ExitCode, 0) << game.Stderr();

    const std::string user = Home.ReadFile("Duskmarch/Options_Game.ini");
    ASSERT_FALSE(user.empty());
    const std::vector<std::string> userKeys = IniKeys(user);
    for (const std::string& key : IniKeys(install))
        EXPECT_NE(std::find(userKeys.begin(), userKeys.end(), key), userKeys.end()) << key;
    EXPECT_GT(UserLoadingAmount(Home.Path()), 1) << "the amount measured by this start";
    EXPECT_FALSE(Home.ReadFile("Duskmarch/Duskmarch_beta.dat").empty());
    // Nothing is written into the installation.
    EXPECT_EQ(installation.Folder.ReadFile("Options_Game.ini"), install);
}

TEST_F(GameProgramTest, SecondCopyEndsAtOnceWhileTheFirstRunsOn)
{
    TGameProcess first(DUSKMARCH_PROGRAM, X.Name, Home.Path());
    // The first copy holds the name before it writes the user's settings.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(StartMs);
    while (Home.ReadFile("Duskmarch/Options_Game.ini").empty() && !first.WaitExit(20) &&
           std::chrono::steady_clock::now() < until) {
    }
    ASSERT_TRUE(first.Running()) << first.Stderr();
    ASSERT_FALSE(Home.ReadFile("Duskmarch/Options_Game.ini").empty());

    TGameProcess second(DUSKMARCH_PROGRAM, X.Name, Home.Path());
    ASSERT_TRUE(second.WaitExit(20000));
    EXPECT_EQ(second.ExitCode, 0) << second.Stderr();
    // It says why it ends, in one line.
    EXPECT_EQ(second.Stderr(), AlreadyRunningLine);
    EXPECT_TRUE(first.Running());

    ASSERT_TRUE(PressEscapeUntilExit(first, X.Name, StartMs)) << first.Stderr();
    EXPECT_EQ(first.ExitCode, 0) << first.Stderr();
}

// A window destroyed from outside (a tool, a window manager) ends the game as
// a close of the window does, and lets the next start run; that start ends
// as cleanly when the system asks it to end (SIGTERM).
TEST_F(GameProgramTest, AWindowDestroyedFromOutsideEndsTheGameAndANewStartRuns)
{
    if (FindOnPath("xdotool").empty())
        GTEST_SKIP() << "xdotool is not available";
    TWindowManager manager(X.Name);
    if (!manager.Running())
        GTEST_SKIP() << "openbox is not available";
    ASSERT_TRUE(manager.Managing) << "openbox did not take over the display";
    TUnmeasuredInstallation installation(DUSKMARCH_PROGRAM);
    ASSERT_FALSE(installation.Settings.empty());

    TGameProcess first(installation.Program, X.Name, Home.Path());
    // A manager that ends while the game's window waits for it leaves the
    // window unmapped, and the game waiting for it.
    ASSERT_TRUE(WaitForMainMenu(first, Home.Path(), StartMs))
        << first.Stderr() << (manager.Running() ? "" : "openbox has ended\n");
    std::string window;
    ASSERT_TRUE(WaitForGameWindow(first, X.Name, window)) << first.Stderr();
    ASSERT_EQ(XDoTool(X.Name, "windowclose " + window), 0);
    ASSERT_TRUE(first.WaitExit(EndMs)) << "the game lives on without its window";
    EXPECT_EQ(first.ExitCode, 0) << first.Stderr();

    TGameProcess next(installation.Program, X.Name, Home.Path());
    ASSERT_TRUE(WaitForGameWindow(next, X.Name, window)) << next.Stderr();
    EXPECT_EQ(next.Stderr().find("already running"), std::string::npos) << next.Stderr();
    ASSERT_EQ(kill(next.Pid, SIGTERM), 0);
    ASSERT_TRUE(next.WaitExit(EndMs)) << "SIGTERM did not end the game";
    EXPECT_EQ(next.ExitCode, 0) << next.Stderr();
}

// The system asks the program to end while a battle's arena loads beside the
// loading window's frames: the loader is joined on the way out, and the
// program ends cleanly (no thread left running to abort it).
TEST_F(GameProgramTest, SIGTERMDuringABattlesLoadingEndsCleanly)
{
    TGameProcess game(DUSKMARCH_PROGRAM, X.Name, Home.Path(),
                      {"--frame-ms", "20", "--seed", "7", "--battle", FixturePath("battle/skirmish.ini"),
                       "--battle-loader", "worker"});
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(StartMs);
    while (game.Stderr().find("battle-loader started") == std::string::npos && !game.WaitExit(10) &&
           std::chrono::steady_clock::now() < until) {
    }
    ASSERT_TRUE(game.Running()) << game.Stderr();
    ASSERT_NE(game.Stderr().find("battle-loader started"), std::string::npos) << game.Stderr();
    ASSERT_EQ(kill(game.Pid, SIGTERM), 0);
    // The way out waits for the arena's load to end.
    ASSERT_TRUE(game.WaitExit(StartMs)) << "SIGTERM did not end the game";
    const std::string err = game.Stderr();
    EXPECT_EQ(game.ExitCode, 0) << err;
    EXPECT_EQ(err.find("terminate called"), std::string::npos) << err;
    EXPECT_NE(err.find("battle-loader joined", err.find("battle-loader started")), std::string::npos) << err;
}

TEST_F(GameProgramTest, MissingInstallationFileStopsWithItsLineAndCreatesNothing)
{
    struct Row {
        const char* LeftOut;
        const char* Operation;
        const char* Line; // the end of the fatal line: the file and the reason
        bool BeforeTheHome; // missed before anything is written to the data home
    };
    const Row rows[] = {
        {"Config/Texts.ini", "TIniFile.Load(", "Texts.ini) -> FILE NOT FOUND!", true},
        {"Options_Game.ini", "TIniFile.Load(", "Options_Game.ini) -> FILE NOT FOUND!", true},
        // A window description, missed when the start-up makes its screen.
        {"Interface/SaveLoad.ini", "TGUI_GraphicWindow.LoadFromFile(", "SaveLoad.ini) -> FILE NOT FOUND!", false},
        // A table no game runs without.
        {"Config/Units.Ini", "LoadUnitTypes(", "Units.Ini) -> NO UNIT TYPES!", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.LeftOut);
        TGameInstallation installation(DUSKMARCH_PROGRAM, {row.LeftOut});
        TTempFolder home;
        TGameProcess game(installation.Program, X.Name, home.Path());
        ASSERT_TRUE(game.WaitExit(StartMs));
        EXPECT_NE(game.ExitCode, 0);
        const std::string err = game.Stderr();
        EXPECT_NE(err.find("ERRORS:"), std::string::npos) << err;
        EXPECT_NE(err.find(row.Operation), std::string::npos) << err;
        EXPECT_NE(err.find(row.Line), std::string::npos) << err;
        // The file as this system writes paths.
        EXPECT_EQ(err.find('\\'), std::string::npos) << err;
        if (row.BeforeTheHome) {
            EXPECT_TRUE(FolderEmpty(home.Path())) << "the data home holds files";
        }
    }
}

// An error box on the display (a start that stops on a missing file) ends
// with the signal a logout or a service stop sends, as everything else in the
// program does: the box goes, and the program ends as the signal ends it at
// that point of the start. Before its window, nothing in the program handles
// the signal: it ends the program outright. Once the window is there, the
// game hears it as a request to end, and the start that failed ends as after
// OK. Either way nothing is left on the display.
TEST_F(GameProgramTest, AnErrorBoxEndsWithTheProgramOnSignal)
{
    if (FindOnPath("xwininfo").empty())
        GTEST_SKIP() << "xwininfo is not available";
    struct Row {
        const char* LeftOut;
        const char* Line;
        int ExitCode;
    };
    const Row rows[] = {
        {"Config/Texts.ini", "Texts.ini) -> FILE NOT FOUND!", 128 + SIGTERM},
        {"Config/Units.Ini", "Units.Ini) -> NO UNIT TYPES!", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.LeftOut);
        TGameInstallation installation(DUSKMARCH_PROGRAM, {row.LeftOut});
        TTempFolder home;
        TGameProcess game(installation.Program, X.Name, home.Path(), {}, true);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(StartMs);
        std::vector<pid_t> box;
        while (std::chrono::steady_clock::now() < until && !game.WaitExit(50)) {
            box = ChildProcesses(game.Pid);
            if (game.Stderr().find("ERRORS:") != std::string::npos && !box.empty() &&
                BoxWindows(X.Name) == 1)
                break;
        }
        ASSERT_TRUE(game.Running()) << game.Stderr();
        ASSERT_FALSE(box.empty()) << "no box came up";
        ASSERT_EQ(BoxWindows(X.Name), 1u) << "no box on the display";

        ASSERT_EQ(kill(game.Pid, SIGTERM), 0);
        ASSERT_TRUE(game.WaitExit(EndMs)) << "the box holds the program";
        EXPECT_EQ(game.ExitCode, row.ExitCode) << game.Stderr();
        EXPECT_NE(game.Stderr().find(row.Line), std::string::npos) << game.Stderr();
        // The box went with it.
        const auto gone = std::chrono::steady_clock::now() + std::chrono::milliseconds(EndMs);
        while (BoxWindows(X.Name) != 0 && std::chrono::steady_clock::now() < gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(BoxWindows(X.Name), 0u) << "the box is left on the display";
        for (const pid_t pid : box)
            if (kill(pid, 0) == 0 && ReadWholeFile("/proc/" + std::to_string(pid) + "/stat").find(") Z") ==
                                         std::string::npos) {
                ADD_FAILURE() << "the box's process " << pid << " lives on";
                kill(pid, SIGKILL);
            }
    }
}

// A hand-edited settings file with values the game can't use (out of range,
// too small for the windows' layout, or no numbers at all): the game starts
// all the same, at the desktop's size, and says which settings it ignored
// and what it used instead.
TEST_F(GameProgramTest, SettingsOutOfRangeAreIgnoredByName)
{
    if (FindOnPath("xdotool").empty())
        GTEST_SKIP() << "xdotool is not available";
    struct Row {
        std::vector<std::pair<std::string, std::string>> Values;
        std::vector<std::string> Said;
    };
    const Row rows[] = {
        {{{"ScreenResolution", "-800,-600"}},
         {"Settings: ScreenResolution=-800,-600 is ignored (two numbers: a width of 800 to ",
          "or 0,0 for the desktop's size); the desktop's size 800,600 is used\n"}},
        {{{"ScreenResolution", "100000,100000"},
          {"Game_DifficultyLevel", "9"},
          {"Music_MusicVolume", "99999"},
          {"Render_ShadowsResolution", "999"}},
         {"Settings: ScreenResolution=100000,100000 is ignored",
          "Settings: Game_DifficultyLevel=9 is ignored (1 to 4); 2 is used\n",
          "Settings: Music_MusicVolume=99999 is ignored (0 to 1000); 1000 is used\n",
          "Settings: Render_ShadowsResolution=999 is ignored (1, 2, 3, 1024, 2048 or 4096); 2048 is used\n"}},
        // A window too small for any window's layout, and values that are
        // no numbers at all.
        {{{"ScreenResolution", "1,1"}, {"Render_AntiAliasing", "1"}},
         {"Settings: ScreenResolution=1,1 is ignored (two numbers: a width of 800 to ",
          "Settings: Render_AntiAliasing=1 is ignored (Yes or No); No is used\n"}},
        {{{"ScreenResolution", "abc"}, {"Music_VolumeEffects", "loud"}},
         {"Settings: ScreenResolution=abc is ignored (two numbers:",
          "Settings: Music_VolumeEffects=loud is ignored (0 to 1000); 0 is used\n"}},
        {{{"ScreenResolution", "1600"}, {"Render_TextureQuality", "high"}},
         {"Settings: ScreenResolution=1600 is ignored (two numbers:",
          "Settings: Render_TextureQuality=high is ignored (256 to 4096); 1024 is used\n"}},
        {{{"ScreenResolution", ""}, {"Game_HeroPath", "maybe"}},
         {"Settings: ScreenResolution= is ignored (two numbers:",
          "Settings: Game_HeroPath=maybe is ignored (Yes or No); No is used\n"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Values[0].second);
        TUnmeasuredInstallation installation(DUSKMARCH_PROGRAM);
        ASSERT_FALSE(installation.Settings.empty());
        TTempFolder home;
        home.WriteFile("Duskmarch/Options_Game.ini", WithValues(installation.Settings, row.Values));
        TGameProcess game(installation.Program, X.Name, home.Path());
        ASSERT_TRUE(WaitForMainMenu(game, home.Path(), StartMs)) << game.Stderr();
        std::string window;
        ASSERT_TRUE(WaitForGameWindow(game, X.Name, window)) << game.Stderr();
        EXPECT_NE(XDoToolText(X.Name, "getwindowgeometry " + window).find("Geometry: 800x600"), std::string::npos);
        ASSERT_TRUE(PressEscapeUntilExit(game, X.Name, StartMs)) << game.Stderr();
        EXPECT_EQ(game.ExitCode, 0) << game.Stderr();
        const std::string err = game.Stderr();
        for (const std::string& line : row.Said)
            EXPECT_NE(err.find(line), std::string::npos) << err;
    }
}

TEST(GameProgramNoDisplayTest, WithoutADisplayStopsWithAClearLine)
{
    TTempFolder home;
    TGameProcess game(DUSKMARCH_PROGRAM, "", home.Path());
    ASSERT_TRUE(game.WaitExit(StartMs));
    EXPECT_NE(game.ExitCode, 0);
    EXPECT_NE(game.Stderr().find("ERRORS:"), std::string::npos) << game.Stderr();
    EXPECT_NE(game.Stderr().find("NO DISPLAY FOUND!"), std::string::npos) << game.Stderr();
}

// A record the recorder can't use, named on the command line: the game says
// which file, why, and that it runs on without it; then it starts as usual.
TEST_F(GameProgramTest, ARecordFileThatCannotBeUsedIsNamedWithTheReason)
{
    if (FindOnPath("xdotool").empty())
        GTEST_SKIP() << "xdotool is not available";
    struct Row {
        std::vector<std::string> Parameters;
        const char* Named; // the file as the line names it, in the installation
        const char* Says;
    };
    const Row rows[] = {
        {{"gamereplay", "missing.rec"}, "missing.rec",
         " (No such file or directory); the game runs without replay\n"},
        {{"gamereplay", "taken"}, "taken", " (Is a directory); the game runs without replay\n"},
        {{"gamereplay", "nowhere/x.rec"}, "nowhere/x.rec",
         " (No such file or directory); the game runs without replay\n"},
        {{"gamerecord", "nowhere/x.rec"}, "nowhere/x.rec",
         " (No such file or directory); the game runs without recording\n"},
        {{"gamerecord", "taken"}, "taken", " (Is a directory); the game runs without recording\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Parameters[0] + " " + row.Parameters[1]);
        TGameInstallation installation(DUSKMARCH_PROGRAM, {});
        std::filesystem::create_directory(installation.Folder.Path() + "taken");
        TTempFolder home;
        TGameProcess game(installation.Program, X.Name, home.Path(), row.Parameters);
        // The recorder is set up before the window: once the window is
        // there, whatever it had to say is said.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(StartMs);
        while (game.Stderr().find("Input recorder:") == std::string::npos && GameWindowId(X.Name).empty() &&
               !game.WaitExit(50) && std::chrono::steady_clock::now() < until) {
        }
        const std::string line = "Input recorder: cannot " +
                                 std::string(row.Parameters[0] == "gamerecord" ? "write" : "read") + " \"" +
                                 installation.Folder.Path() + row.Named + "\"" + row.Says;
        EXPECT_NE(game.Stderr().find(line), std::string::npos) << game.Stderr();
        kill(game.Pid, SIGTERM);
        EXPECT_TRUE(game.WaitExit(EndMs)) << "SIGTERM did not end the game";
        // Nothing was made in the record's place.
        EXPECT_FALSE(std::filesystem::exists(installation.Folder.Path() + "nowhere"));
    }
}

// A first start whose user folder can't be made stops on that step, naming
// the folder and the system's reason, not the settings file it then lacks.
TEST_F(GameProgramTest, AUserFolderThatCannotBeMadeIsNamedWithTheReason)
{
    struct Row {
        const char* Parent; // the data home, in the test's home
        const char* Reason;
    };
    std::vector<Row> rows = {{"file", "Not a directory"}};
    // Only a user that permissions bind meets a read-only folder.
    if (geteuid() != 0)
        rows.push_back({"readonly", "Permission denied"});
    Home.WriteFile("file", "not a folder");
    std::filesystem::create_directory(Home.Path() + "readonly");
    std::filesystem::permissions(Home.Path() + "readonly", std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::owner_exec);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Parent);
        TGameProcess game(DUSKMARCH_PROGRAM, X.Name, Home.Path() + row.Parent);
        ASSERT_TRUE(game.WaitExit(StartMs));
        EXPECT_NE(game.ExitCode, 0);
        const std::string err = game.Stderr();
        EXPECT_NE(err.find("ERRORS:"), std::string::npos) << err;
        EXPECT_NE(err.find("CreateDirectory(" + Home.Path() + row.Parent + "/Duskmarch) -> CANNOT MAKE THE FOLDER: " +
                           row.Reason),
                  std::string::npos)
            << err;
        EXPECT_EQ(err.find("FILE NOT FOUND"), std::string::npos) << err;
    }
    std::filesystem::permissions(Home.Path() + "readonly", std::filesystem::perms::owner_all);
}
