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

// The id of the game's main window on the display, "" while there is none.
std::string GameWindowId(const std::string& display)
{
    const std::string command = "DISPLAY=" + display + " xdotool search --name '^Duskmarch$' 2>/dev/null";
    std::string ids;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
            ids += buffer;
        pclose(pipe);
    }
    return ids.substr(0, ids.find('\n'));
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
    }
    ~TWindowManager()
    {
        if (Pid > 0) {
            kill(Pid, SIGTERM);
            waitpid(Pid, nullptr, 0);
        }
    }
    bool Running() const { return Pid > 0 && waitpid(Pid, nullptr, WNOHANG) == 0; }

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
    TUnmeasuredInstallation installation(DUSKMARCH_PROGRAM);
    ASSERT_FALSE(installation.Settings.empty());

    TGameProcess first(installation.Program, X.Name, Home.Path());
    ASSERT_TRUE(WaitForMainMenu(first, Home.Path(), StartMs)) << first.Stderr();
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

TEST(GameProgramNoDisplayTest, WithoutADisplayStopsWithAClearLine)
{
    TTempFolder home;
    TGameProcess game(DUSKMARCH_PROGRAM, "", home.Path());
    ASSERT_TRUE(game.WaitExit(StartMs));
    EXPECT_NE(game.ExitCode, 0);
    EXPECT_NE(game.Stderr().find("ERRORS:"), std::string::npos) << game.Stderr();
    EXPECT_NE(game.Stderr().find("NO DISPLAY FOUND!"), std::string::npos) << game.Stderr();
}
