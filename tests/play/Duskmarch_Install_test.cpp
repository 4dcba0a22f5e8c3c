// The game installed by "cmake --install" into a prefix made read-only: the
// layout (program and installation together, launcher, desktop entry, icon),
// then the installed launcher plays a short script under Xvfb with the demo's
// rules, its screenshots and settings landing in the user's folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/GameProcess.h"
#include "tests/support/PlayScreen.h"
#include "tests/support/PngProbe.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Xvfb.h"

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr int InstallRunMs = 300000;
#else
constexpr int InstallRunMs = 120000;
#endif

constexpr const char* ShortDemo = "DMRP 1\n"
                                  "wait-window MainMenu_Window 900\n"
                                  "frames 2\n"
                                  "shot installed_menu\n"
                                  "click Btn_Options\n"
                                  "wait-window Options_Window 300\n"
                                  "click b_DL4\n"
                                  "click b_Yes\n"
                                  "wait-window MainMenu_Window 300\n"
                                  "quit\n";

// Every entry below the folder, made unwritable (or writable again).
void SetWritable(const fs::path& folder, bool writable)
{
    const auto option = writable ? fs::perm_options::add : fs::perm_options::remove;
    const fs::perms write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder, ec))
        if (!entry.is_symlink())
            fs::permissions(entry.path(), write, option, ec);
    fs::permissions(folder, write, option, ec);
}

TEST(Install, ReadOnlyInstallationPlaysWithItsFilesInTheUserFolder)
{
    TTempFolder prefixParent;
    const fs::path prefix = fs::path(prefixParent.Path()) / "prefix";
    const std::string command = "cmake --install \"" + BuildFolderOf(DUSKMARCH_PROGRAM) + "\" --prefix \"" +
                                prefix.string() + "\" > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    const fs::path game = prefix / "lib" / "duskmarch";
    for (const fs::path& file :
         {prefix / "bin" / "duskmarch", game / "duskmarch", game / "duskmarch.zor", game / "Config" / "Texts.ini",
          game / "Scenarios" / "Sample.Tdm", game / "Demo" / "Demo.dmrp", game / "Arenas" / "Shaders" / "Depth_VS.bin",
          prefix / "share" / "applications" / "duskmarch.desktop",
          prefix / "share" / "icons" / "hicolor" / "128x128" / "apps" / "duskmarch.png"})
        EXPECT_TRUE(fs::exists(file)) << file;
    // The build's own intermediates stay behind.
    for (const char* left : {"CMakeFiles", "resources", "settings", "cmake_install.cmake"})
        EXPECT_FALSE(fs::exists(game / left)) << left;
    // The libraries the program was linked from are no part of it.
    for (const auto& entry : fs::recursive_directory_iterator(game))
        EXPECT_NE(entry.path().extension(), ".a") << entry.path();
    EXPECT_NE(fs::status(prefix / "bin" / "duskmarch").permissions() & fs::perms::owner_exec, fs::perms::none);
    TPngPicture icon;
    ASSERT_TRUE(ReadTruecolourPng(ReadWholeFile((prefix / "share/icons/hicolor/128x128/apps/duskmarch.png").string()),
                                  icon));
    EXPECT_EQ(icon.Width, 128);

    // A test of the installation, not of the menu's layout: the smallest
    // screen.
    TXvfb x{false, SmallScreen.Xvfb()};
    if (x.Name.empty())
        GTEST_SKIP() << "no Xvfb";
    TTempFolder work, home;
    const std::string script = work.WriteFile("short.dmrp", ShortDemo);
    // Others read and pass through the test's folders; the user's folder is
    // theirs to write.
    for (const std::string& folder : {prefixParent.Path(), work.Path()})
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(home.Path(), fs::perms::all);
    fs::permissions(script, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    SetWritable(prefix, false);

    // The superuser writes even into read-only folders: the game then runs as
    // the unprivileged "nobody", for whom the installation is read-only. A
    // sanitizer build's leak check reads a file the harness keeps private, so
    // it runs as itself and only the installed program's start is checked.
    std::string program = (prefix / "bin" / "duskmarch").string();
    std::vector<std::string> parameters{"--demo", "--script", script};
    bool asNobody = false;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    if (geteuid() == 0 && fs::exists("/usr/bin/setpriv")) {
        parameters.insert(parameters.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", program});
        program = "/usr/bin/setpriv";
        asNobody = true;
    }
#endif
    if (geteuid() == 0 && !asNobody)
        parameters.insert(parameters.end(), {"--shots", work.Path() + "shots"});
    TGameProcess run(program, x.Name, home.Path(), parameters);
    const bool ended = run.WaitExit(InstallRunMs);
    SetWritable(prefix, true);
    ASSERT_TRUE(ended) << "the script ends the run";
    ASSERT_EQ(run.ExitCode, 0) << run.Stderr();
    EXPECT_NE(run.Stdout().find("replay-digest "), std::string::npos) << run.Stdout();

    // Nothing was written into the installation.
    EXPECT_FALSE(fs::exists(game / "Demo shots"));
    // The settings changed through the options window are the user's.
    const std::string options = ReadWholeFile(home.Path() + "Duskmarch/Options_Game.ini");
    EXPECT_NE(options.find("Game_DifficultyLevel=4"), std::string::npos) << options;
    if (geteuid() != 0 || asNobody) {
        // The screenshot went to the user's folder, which the run said.
        const std::string shot = home.Path() + "Duskmarch/Demo shots/installed_menu.png";
        TPngPicture menu;
        ASSERT_TRUE(ReadTruecolourPng(ReadWholeFile(shot), menu)) << run.Stdout() << run.Stderr();
        EXPECT_EQ(menu.Width, SmallScreen.Width);
        EXPECT_NE(run.Stdout().find("Demo shots"), std::string::npos) << run.Stdout();
        EXPECT_NE(run.Stderr().find("may not be written"), std::string::npos) << run.Stderr();
    }
}

} // namespace
