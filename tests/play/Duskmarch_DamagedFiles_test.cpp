// Damaged files in a copy of the installation, one at a time: the sample
// scenario with bytes flipped in a packed section or in its directory, the
// unit table cut short or with bytes flipped over a type. The game and
// dmtool both refuse each by name: the game at its start (the error box's
// line), at the scenario lists, or at the new game, which returns to the
// main menu; dmtool with a failed exit and its line.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "engine/files/QX9_System_DatFile.h"
#include "platform/os/OS.h"
#include "tests/support/GameProcess.h"
#include "tests/support/PlayScreen.h"
#include "tests/support/PlayScripts.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Xvfb.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int DamagedRunMs = 600000;
#else
constexpr int DamagedRunMs = 180000;
#endif

const std::string Installation = std::filesystem::path(DUSKMARCH_PROGRAM).parent_path().string() + "/";

// Where the game meets the damage.
enum class TWhere { Start, Lists, NewGame };

struct TDamage {
    const char* Case;
    const char* File; // relative to the installation
    std::function<std::string(const std::string&)> Damage;
    TWhere Where;
    std::string Message; // the installation's folder stands first as "@"
};

// The stored bytes of a section of a container file, or its directory
// entry, with four bytes in their middle turned over.
std::string FlipSection(const std::string& bytes, const std::string& section, bool directory)
{
    TTempFolder work;
    const std::string copy = work.WriteFile("copy.Tdm", bytes);
    TDatFile file;
    file.Init();
    if (!file.Open(OS_ToProgramPath(copy)) || !file.SelectEntry(section)) {
        ADD_FAILURE() << "no section " << section;
        return bytes;
    }
    const size_t i = static_cast<size_t>(file.Current);
    const TDatEntry& entry = file.Entries[i];
    std::string damaged = bytes;
    const size_t middle = directory ? sizeof(TDatHeader) + i * sizeof(TDatEntry) + offsetof(TDatEntry, ElementSize) + 1
                                    : entry.Offset + entry.StoredSize / 2;
    for (size_t b = middle; b < middle + (directory ? 1 : 4); b++)
        damaged[b] = static_cast<char>(damaged[b] ^ (directory ? 0x01 : 0x5A));
    return damaged;
}

// The table with 64 bytes turned over, from the start of the type's header.
std::string FlipOverType(const std::string& table, const std::string& header)
{
    const size_t at = table.find(header);
    EXPECT_NE(at, std::string::npos) << header;
    std::string damaged = table;
    for (size_t b = at; b < at + 64 && b < damaged.size(); b++)
        damaged[b] = static_cast<char>(damaged[b] ^ 0xFF);
    return damaged;
}

std::string SectionRefused(const char* section)
{
    return "@/Scenarios/Sample.Tdm: section " + std::string(section) + " is damaged (its packed data does not unpack)";
}

std::string NewGameScript()
{
    return ScriptNewGameOfTheSample(SmallScreen) + "click b_Yes\n"
                                                   "wait-window SelectHero_Window 300\n"
                                                   "frames 2\n"
                                                   "click b_Yes\n"
                                                   "wait-window ScenarioLoading_Window 300\n"
                                                   "wait-window MainMenu_Window 900\n"
                                                   "frames 2\n";
}

std::string Replace(std::string text, const std::string& folder)
{
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + folder.size()))
        text.replace(at, 1, folder);
    return text;
}

} // namespace

TEST(DamagedFiles, AreRefusedByNameByTheGameAndByDmtool)
{
    // Without a display the game's part is left out; dmtool's runs.
    TXvfb x{false, SmallScreen.Xvfb()};
    auto flip = [](const char* section, bool directory = false) {
        return [section, directory](const std::string& bytes) { return FlipSection(bytes, section, directory); };
    };
    const std::string upgradeLost = "man_at_arms (NextUnit2 of type 9 [Militia spearman])";
    const TDamage rows[] = {
        {"landscape", "Scenarios/Sample.Tdm", flip("MapLandscape"), TWhere::NewGame, SectionRefused("MapLandscape")},
        {"buildings", "Scenarios/Sample.Tdm", flip("MapBuilding"), TWhere::NewGame, SectionRefused("MapBuilding")},
        {"armies", "Scenarios/Sample.Tdm", flip("MapArmy"), TWhere::NewGame, SectionRefused("MapArmy")},
        {"story events", "Scenarios/Sample.Tdm", flip("MapStoryEvent"), TWhere::NewGame,
         SectionRefused("MapStoryEvent")},
        {"story results", "Scenarios/Sample.Tdm", flip("MapStoryResult"), TWhere::NewGame,
         SectionRefused("MapStoryResult")},
        {"building texts", "Scenarios/Sample.Tdm", flip("MapBuildingTextWide"), TWhere::NewGame,
         SectionRefused("MapBuildingTextWide")},
        {"a directory element's size", "Scenarios/Sample.Tdm", flip("MapBuilding", true), TWhere::NewGame,
         SectionRefused("MapBuilding")},
        {"header", "Scenarios/Sample.Tdm", flip("MapStory"), TWhere::Lists, SectionRefused("MapStory")},
        {"unit table cut in half", "Config/Units.Ini",
         [](const std::string& table) { return table.substr(0, table.size() / 2); }, TWhere::Start,
         "@/Config/Units.Ini) -> UNIT TYPE " + upgradeLost + " NOT FOUND!"},
        {"unit table, 64 bytes over a type", "Config/Units.Ini",
         [](const std::string& table) { return FlipOverType(table, "[Man-at-arms]"); }, TWhere::Start,
         "@/Config/Units.Ini) -> UNIT TYPE " + upgradeLost + " NOT FOUND!"},
        {"unit table cut before a type the scenario names", "Config/Units.Ini",
         [](const std::string& table) { return table.substr(0, table.find("[Tower archer]")); }, TWhere::NewGame,
         "@/Scenarios/Sample.Tdm: building 11 garrison slot 1 names unit type 24, which @/Config/Units.Ini (it holds "
         "23 types) lacks"},
    };
    TTempFolder work;
    const std::string newGame = work.WriteFile("newgame.dmrp", NewGameScript());
    const std::string lists = work.WriteFile("lists.dmrp", DUSKMARCH_SCRIPT_TO_THE_SCENARIO_WINDOW "frames 2\n");
    for (const TDamage& row : rows) {
        SCOPED_TRACE(row.Case);
        TGameInstallation installation(DUSKMARCH_PROGRAM, {row.File, "dmtool"});
        const std::string folder = installation.Folder.Path();
        installation.Folder.WriteFile(row.File, row.Damage(ReadWholeFile(Installation + row.File)));
        ASSERT_TRUE(PlaceProgram(DUSKMARCH_DMTOOL, folder + "dmtool"));
        const std::string message = Replace(row.Message, folder.substr(0, folder.size() - 1));

        // dmtool: a failed exit and the line, with its paths as this
        // system writes them.
        TTempFolder user;
        const std::string command = "XDG_DATA_HOME=" + user.Path() + " " + folder + "dmtool scenario " + folder +
                                    "Scenarios/Sample.Tdm >/dev/null 2>" + user.Path() + "err.txt";
        const int status = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
        const std::string toolErr = user.ReadFile("err.txt");
        const std::string toolMessage = row.Where == TWhere::Start
                                            ? Replace("@/Config/Units.Ini: unit type " + upgradeLost + " not found",
                                                      folder.substr(0, folder.size() - 1))
                                            : message;
        EXPECT_NE(toolErr.find(toolMessage), std::string::npos) << toolErr;
        EXPECT_EQ(toolErr.find('\\'), std::string::npos) << toolErr;

        // The game.
        if (x.Name.empty())
            continue;
        TTempFolder home;
        TGameProcess game(installation.Program, x.Name, home.Path(),
                          {"--seed", "7", "--script", row.Where == TWhere::Lists ? lists : newGame});
        ASSERT_TRUE(game.WaitExit(DamagedRunMs));
        const std::string err = game.Stderr();
        EXPECT_EQ(err.find('\\'), std::string::npos) << err;
        switch (row.Where) {
        case TWhere::Start:
            EXPECT_NE(game.ExitCode, 0);
            EXPECT_NE(err.find("ERRORS:"), std::string::npos) << err;
            EXPECT_NE(err.find("LoadUnitTypes(" + message), std::string::npos) << err;
            break;
        case TWhere::Lists:
            EXPECT_EQ(game.ExitCode, 0) << err;
            EXPECT_NE(err.find("Scenarios: " + message), std::string::npos) << err;
            break;
        case TWhere::NewGame:
            // Back at the main menu: the script waited for it.
            EXPECT_EQ(game.ExitCode, 0) << err;
            EXPECT_NE(err.find("Scenario refused: "), std::string::npos) << err;
            EXPECT_NE(err.find(message), std::string::npos) << err;
            break;
        }
    }
    if (x.Name.empty())
        GTEST_SKIP() << "no Xvfb: the game's part was left out";
}
