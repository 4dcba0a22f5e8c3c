// A battle played through the real program on its own X server: a new game
// on the sample map made with the hero next to Red Jory's band, a march onto
// the band, the battle loading window, the battle on the arena with its
// HUD: the cursor over an enemy for the forecast, a click there for the
// order, the log opened and folded, the battle menu opened and closed by
// Space, then F3 to finish it, and the map again, where the sample's story
// event of a won battle opens, and after it the one that makes the keep the
// goal. The shots stay in the build folder for a reviewer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <future>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "battle/Battle.h"
#include "platform/os/OS.h"
#include "screens/battle/hud/Duskmarch_Battle_Hud.h"
#include "screens/front/Duskmarch_Replay.h"
#include "tests/support/GameProcess.h"
#include "tests/support/PlayScreen.h"
#include "tests/support/PlayScripts.h"
#include "tests/support/PngProbe.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Xvfb.h"

namespace {

// An arena frame on the software rasteriser takes seconds, many in the
// sanitizer build: the battle is looked at for a few frames only, with a
// long frame step so that they reach into the first strikes.
#if defined(__SANITIZE_ADDRESS__)
constexpr int BattlePlayRunMs = 900000;
#else
constexpr int BattlePlayRunMs = 300000;
#endif

// The sample's Red Jory camps at cell (210, 200); the hero starts a cell
// beside him, so the first march meets the band.
constexpr const char* BattleHeroCell = "210,201";

// A test of the battle's way from the map and back, not of its screens'
// layout: the smallest screen. The march's click on the map and the click on
// the enemy land where they did on the 1600 x 1200 screen's view.
constexpr TPlayScreen BattlePlayScreen = SmallScreen;

// The point of the arena's view the pointer goes to for the forecast and
// the order: an enemy of the band.
int32_t BattleEnemyX()
{
    return BattlePlayScreen.ViewX(800);
}
int32_t BattleEnemyY()
{
    return BattlePlayScreen.ViewY(450);
}

// A new game of the sample with the hero the steps choose, its opening
// event closed and the march onto Red Jory's band, up to the battle's
// loading window.
std::string ScriptToTheBattleLoading(const std::string& hero)
{
    const TPlayScreen& s = BattlePlayScreen;
    return ScriptNewGameOfTheSample(s) + hero + DUSKMARCH_SCRIPT_FROM_THE_OPENING_EVENT_TO_THE_MARCH +
           ScriptMove(s.ViewX(700), s.ViewY(700)) +
           "frames 3\n"
           "down left\n"
           "frames 1\n"
           "up left\n"
           "wait-window BattleLoading_Window 40\n";
}

std::string BattlePlayScript()
{
    return ScriptToTheBattleLoading(DUSKMARCH_SCRIPT_THE_MYSTIC_TO_THE_OPENING_EVENT) +
           "shot battle_loading\n"
           "wait-window Battle_Window 60\n"
           "frames 2\n"
           "shot battle_start\n"
           "frames 1\n"
           "shot battle_hud\n" +
           ScriptMove(BattleEnemyX(), BattleEnemyY()) +
           "frames 3\n"
           "shot battle_forecast\n"
           "down left\n"
           "frames 1\n"
           "up left\n"
           "frames 12\n"
           "shot battle_attack\n"
           "click log_toggle\n"
           "frames 2\n"
           "shot battle_log\n"
           "click log_toggle\n"
           "click battle_button_3\n"
           "wait-window BattleMenu_Window 10\n"
           "frames 2\n"
           "shot battle_menu\n"
           "press space\n"
           "frames 2\n"
           "press F3\n"
           "wait-window Victory_Window 30\n"
           "frames 2\n"
           "shot battle_victory\n"
           "click b_Close\n"
           "wait-window Map_Window 30\n"
           "wait-window Event_Window 30\n"
           "frames 1\n"
           "shot battle_won\n"
           "click b_Close\n"
           "frames 3\n"
           "wait-window Event_Window 30\n"
           "frames 2\n"
           "shot road_to_the_keep\n"
           "quit\n";
}

std::string BattleShotsFolder()
{
    return BuildFolderOf(DUSKMARCH_PROGRAM) + "/shots";
}

bool BattleShot(const std::string& name, TPngPicture& picture)
{
    return ReadTruecolourPng(ReadWholeFile(BattleShotsFolder() + "/" + name + ".png"), picture) &&
           picture.Width == BattlePlayScreen.Width && picture.Height == BattlePlayScreen.Height;
}

// The pixels of a box that differ between two pictures by more than a
// little noise.
int32_t BattleChangedPixels(const TPngPicture& a, const TPngPicture& b, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    int32_t changed = 0;
    for (int32_t y = y0; y <= y1; y += 2)
        for (int32_t x = x0; x <= x1; x += 2)
            changed += std::abs(a.At(x, y).Sum() - b.At(x, y).Sum()) > 30 ? 1 : 0;
    return changed;
}

TEST(BattlePlay, FromTheMapToTheArenaAndBack)
{
    TXvfb x{false, BattlePlayScreen.Xvfb()};
    if (x.Name.empty())
        GTEST_SKIP() << "no Xvfb";
    TGameInstallation installation(DUSKMARCH_PROGRAM, {"Scenarios/Sample.Tdm"});
    const std::string scenario = installation.Folder.Path() + "Scenarios/Sample.Tdm";
    const std::string make = std::string(DUSKMARCH_DMTOOL) + " make-scenario --hero-at " + BattleHeroCell + " --out " +
                             scenario + " >/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;

    TTempFolder work, home;
    const std::string script = work.WriteFile("battle.dmrp", BattlePlayScript());
    TGameProcess game(installation.Program, x.Name, home.Path(),
                      {"--script", script, "--shots", BattleShotsFolder(), "--seed", "7", "--frame-ms", "200"});
    ASSERT_TRUE(game.WaitExit(BattlePlayRunMs)) << "the script ends the run";
    // The script waits for each window in turn: the battle's loading window,
    // the battle window, after F3 the victory window, then the map with the
    // story event the sample plays after the won battle (the aftermath
    // reached the world), and the next story event.
    ASSERT_EQ(game.ExitCode, 0) << game.Stderr();
    EXPECT_EQ(game.Stderr().find("the outcome is not applied"), std::string::npos) << game.Stderr();
    // The loading window took the map's place, so Continue opened a closed
    // map, not a second listing of an open one.
    EXPECT_EQ(game.Stderr().find("already open, listed again"), std::string::npos) << game.Stderr();

    // The battle in the telemetry, its start (kind 25) and its end (kind
    // 32), and the snapshot of its two sides among the user's files.
    int status = 0;
    const std::string telemetry =
        RunProgram(DUSKMARCH_DMTOOL, "telemetry " + home.Path() + "Duskmarch/Duskmarch_beta.dat", status);
    EXPECT_EQ(status, 0) << telemetry;
    EXPECT_NE(telemetry.find(" kind 25\n"), std::string::npos) << telemetry;
    EXPECT_NE(telemetry.find(" kind 32\n"), std::string::npos) << telemetry;
    int snapshots = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.Path()))
        if (entry.is_regular_file() && entry.path().extension() == ".Bgd") {
            EXPECT_EQ(entry.file_size(), static_cast<uintmax_t>(BattleSnapshotSize)) << entry.path();
            snapshots++;
        }
    EXPECT_EQ(snapshots, 1);

    // Places of the 1600 x 1200 screen found on the one drawn: the arena's
    // view scales with the screen, the interface's windows keep to the
    // middle or their corner, and a count of pixels keeps its share of the
    // area looked at.
    const TPlayScreen& s = BattlePlayScreen;

    // The loading plate in the middle of the black screen, its label lit.
    TPngPicture loading;
    ASSERT_TRUE(BattleShot("battle_loading", loading));
    EXPECT_LT(loading.At(s.CornerX(100), s.CornerY(100)).Sum(), 30);
    EXPECT_GT(loading.Brightest(s.CentredX(640), s.CentredY(560), s.CentredX(960), s.CentredY(590)).Sum(), 500);

    // The arena is drawn (the lit grass and the field's cell lines), and the
    // personages moved between the first frames and the strike.
    TPngPicture start, attack;
    ASSERT_TRUE(BattleShot("battle_start", start));
    ASSERT_TRUE(BattleShot("battle_attack", attack));
    const TPngPicture::TColour below = start.At(s.ViewX(800), s.ViewY(1100));
    EXPECT_GT(below.G, below.B + 20) << "grass below the field";
    EXPECT_GT(start.Brightest(s.ViewX(600), s.ViewY(800), s.ViewX(1000), s.ViewY(1000)).Sum(), 600)
        << "the cells' bright borders";
    EXPECT_GT(BattleChangedPixels(start, attack, s.ViewX(200), s.ViewY(350), s.ViewX(1400), s.ViewY(900)),
              s.ViewCount(200));

    // The cursor over an enemy brings the forecast's hint beside it; the
    // log's paper unrolls over the lower left; the menu's plate stands in
    // the middle.
    TPngPicture hud, forecast, log, menu;
    ASSERT_TRUE(BattleShot("battle_hud", hud));
    ASSERT_TRUE(BattleShot("battle_forecast", forecast));
    ASSERT_TRUE(BattleShot("battle_log", log));
    ASSERT_TRUE(BattleShot("battle_menu", menu));
    // The hint stands beside the pointer, in the interface's measure.
    const int32_t px = BattleEnemyX(), py = BattleEnemyY();
    EXPECT_GT(BattleChangedPixels(hud, forecast, px + s.X(-20), py + s.Y(-20), px + s.X(200), py + s.Y(80)),
              s.InterfaceCount(100))
        << "the hint by the cursor";
    const TPngPicture::TColour paper = log.At(s.CornerX(300), s.BottomY(1000));
    EXPECT_GT(paper.Sum(), 550);
    EXPECT_GT(paper.R, paper.B);
    EXPECT_GT(BattleChangedPixels(attack, menu, s.CentredX(600), s.CentredY(420), s.CentredX(1000), s.CentredY(800)),
              s.InterfaceCount(2000))
        << "the menu's plate";

    // The event's paper in the middle of the screen.
    TPngPicture won;
    ASSERT_TRUE(BattleShot("battle_won", won));
    EXPECT_GT(won.At(s.CentredX(800), s.CentredY(480)).Sum(), 500);

    // The map behind the event is drawn as before the battle: lit grass
    // below, not the dark of textures the battle took away.
    const TPngPicture::TColour grass = won.At(s.ViewX(800), s.ViewY(1050));
    EXPECT_GT(grass.G, 30);
    EXPECT_GT(grass.G, grass.B + 10);

    // Beating Red Jory does not end the scenario: the event closes onto
    // the next one, which sends the company on to the keep, its own text
    // where the band's was.
    TPngPicture road;
    ASSERT_TRUE(BattleShot("road_to_the_keep", road));
    EXPECT_GT(road.At(s.CentredX(800), s.CentredY(480)).Sum(), 500);
    EXPECT_GT(BattleChangedPixels(won, road, s.CentredX(300), s.CentredY(300), s.CentredX(1300), s.CentredY(900)), 200);
}

} // namespace

namespace {

// The opening battle against Red Jory's band up to its first turns, in a
// new game of the sample with the hero the steps choose; the script's own
// steps follow.
std::string ScriptToTheOpeningBattle(const std::string& hero)
{
    return ScriptToTheBattleLoading(hero) +
           "wait-window Battle_Window 60\n"
           "frames 2\n";
}

// The program run on the sample with the hero beside Red Jory; its output.
std::string RunOpeningBattle(const std::string& hero, const std::string& steps, int32_t& exitCode,
                             const std::string& language = "eng")
{
    TXvfb x{false, BattlePlayScreen.Xvfb()};
    if (x.Name.empty())
        return std::string();
    TGameInstallation installation(DUSKMARCH_PROGRAM, {"Scenarios/Sample.Tdm"});
    const std::string scenario = installation.Folder.Path() + "Scenarios/Sample.Tdm";
    const std::string make = std::string(DUSKMARCH_DMTOOL) + " make-scenario --hero-at " + BattleHeroCell + " --out " +
                             scenario + " >/dev/null";
    if (std::system(make.c_str()) != 0)
        return std::string();
    TTempFolder work, home;
    // The user's settings: the installation's in the language asked for.
    std::string settings = ReadWholeFile(installation.Folder.Path() + "Options_Game.ini");
    const size_t at = settings.find("Global_Language=eng");
    if (at == std::string::npos)
        return "the installation's settings name no language";
    settings.replace(at, std::strlen("Global_Language=eng"), "Global_Language=" + language);
    home.WriteFile("Duskmarch/Options_Game.ini", settings);
    const std::string script = work.WriteFile("battle.dmrp", ScriptToTheOpeningBattle(hero) + steps + "quit\n");
    TGameProcess game(installation.Program, x.Name, home.Path(),
                      {"--script", script, "--shots", BattleShotsFolder(), "--seed", "7", "--frame-ms", "200"});
    exitCode = game.WaitExit(BattlePlayRunMs) ? game.ExitCode : -1;
    return game.Stdout() + game.Stderr();
}

// The program run on a battle file's battle from its first turn, with its
// seed 1; its output.
std::string RunFixtureBattle(const std::string& file, const std::string& steps, int32_t& exitCode)
{
    TXvfb x{false, BattlePlayScreen.Xvfb()};
    if (x.Name.empty())
        return std::string();
    TTempFolder work, home;
    const std::string script = work.WriteFile(
        "battle.dmrp", std::string(ScriptHead) + "\nwait-window Battle_Window 300\nframes 2\n" + steps + "quit\n");
    TGameProcess game(DUSKMARCH_PROGRAM, x.Name, home.Path(),
                      {"--script", script, "--seed", "1", "--frame-ms", "200", "--battle", FixturePath(file)});
    exitCode = game.WaitExit(BattlePlayRunMs) ? game.ExitCode : -1;
    return game.Stdout() + game.Stderr();
}

// A text with the hint list's line breaks and runs of blanks as one blank:
// the words a hint shows, whichever width its lines wrap at.
std::string HintWordsOf(std::string text)
{
    for (const char* mark : {"<br>", "<BR>", "#\\"})
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
            text.replace(at, std::strlen(mark), " ");
    std::string words;
    for (const char c : text)
        if (c != ' ' || (!words.empty() && words.back() != ' '))
            words += c;
    while (!words.empty() && words.back() == ' ')
        words.pop_back();
    return words;
}

// The action bar's slots hovered in the program as a player hovers them,
// coming from the field each time: in a new game with each of the sample's
// heroes, the first personage's turn and the hero's; in a battle file's
// battle, a mystic's with two potions and a guard's with an ability and a
// potion. The turns between are waited away. A filled slot's hint shows
// the text the bar's own function gives it (a spell: its description and
// mana cost, each on lines of their own; an item: its name, then its
// hint), an empty one none.
TEST(BattlePlay, TheActionSlotsShowTheirHints)
{
    // Three program starts, two of them new games to the opening battle:
    // the hints are the normal build's to read; the same window's slot
    // code runs under the sanitizers in the other battle play test.
    if (SanitizerBuild())
        GTEST_SKIP() << "three program starts to their battles: the normal build's";
    const TPlayScreen& s = BattlePlayScreen;
    const auto hover = [&](int32_t slot, const std::string& probe) {
        return ScriptMove(s.ViewX(800), s.ViewY(1000)) + "frames 3\n" +
               ScriptMove(s.CornerX(233 + 76 * slot + 38), s.CornerY(38)) + "frames 9\nprobe " + probe + "\n";
    };
    // The slots hovered on each bar: wait, then what the personage has of
    // retreat, abilities, items and spells, and an empty one after.
    constexpr int32_t BarSlots = 5;
    struct TVisit {
        int32_t WaitsBefore; // turns waited away since the last visit
        const char* Actor;
        const char* Kinds; // the kinds of the bar's slots, by number
    };
    const struct {
        const char* Name;
        const char* Hero;       // a new game of the sample with this hero's steps,
        const char* BattleFile; // or a battle file's battle
        std::vector<TVisit> Visits;
    } rows[] = {
        {"mystic", DUSKMARCH_SCRIPT_THE_MYSTIC_TO_THE_OPENING_EVENT, nullptr, {{0, "1/2", "4"}, {1, "1/1", "41"}}},
        {"knight", DUSKMARCH_SCRIPT_THE_KNIGHT_TO_THE_OPENING_EVENT, nullptr, {{0, "1/2", "4"}, {6, "1/1", "4"}}},
        {"potions and ability", nullptr, "battle/abilities.ini", {{1, "1/5", "4221"}, {3, "1/1", "432"}}},
    };
    const auto probeName = [](size_t visit, int32_t slot) {
        return "visit" + std::to_string(visit) + "_slot" + std::to_string(slot);
    };
    // One program start a row, side by side under their own displays.
    std::vector<std::future<std::pair<int32_t, std::string>>> runs;
    for (const auto& row : rows) {
        std::string steps;
        for (size_t v = 0; v < row.Visits.size(); ++v) {
            for (int32_t i = 0; i < row.Visits[v].WaitsBefore; ++i)
                steps += "click action_slot_0\nframes 12\n";
            for (int32_t slot = 0; slot < BarSlots; ++slot)
                steps += hover(slot, probeName(v, slot));
        }
        runs.push_back(std::async(std::launch::async, [&row, steps] {
            int32_t code = 0;
            std::string out = row.Hero != nullptr ? RunOpeningBattle(row.Hero, steps, code)
                                                  : RunFixtureBattle(row.BattleFile, steps, code);
            return std::make_pair(code, std::move(out));
        }));
    }
    for (size_t r = 0; r < std::size(rows); ++r) {
        const auto& row = rows[r];
        SCOPED_TRACE(row.Name);
        const std::pair<int32_t, std::string> run = runs[r].get();
        const int32_t code = run.first;
        const std::string& out = run.second;
        if (out.empty())
            GTEST_SKIP() << "no Xvfb";
        ASSERT_EQ(code, 0) << out;
        const auto lineOf = [&out](const char* key, const std::string& start) {
            for (const std::string& line : LinesOf(out, key))
                if (line.rfind(start, 0) == 0)
                    return line.substr(start.size());
            return std::string();
        };
        for (size_t v = 0; v < row.Visits.size(); ++v) {
            const TVisit& visit = row.Visits[v];
            for (int32_t slot = 0; slot < BarSlots; ++slot) {
                const std::string probe = probeName(v, slot);
                SCOPED_TRACE(probe);
                const std::string battle = lineOf("battle-probe", probe + " ");
                EXPECT_NE(battle.find(std::string(" actor ") + visit.Actor + " "), std::string::npos) << battle;
                const std::string hint = lineOf("hint-probe", probe + " ");
                // "<kind> <text>" of the slot's own hint; none for an empty slot.
                const std::string bar = lineOf("slot-hint", probe + " " + std::to_string(slot) + " ");
                const char kind = slot < static_cast<int32_t>(std::strlen(visit.Kinds)) ? visit.Kinds[slot] : '0';
                EXPECT_EQ(bar.empty() ? '0' : bar[0], kind) << battle;
                if (bar.empty()) {
                    EXPECT_EQ(hint.rfind("shown 0 ", 0), 0u) << "an empty slot has no hint: " << hint;
                    continue;
                }
                ASSERT_EQ(hint.rfind("shown 1 ", 0), 0u) << hint;
                const std::string shown = hint.substr(8);
                EXPECT_EQ(shown.find("\\n"), std::string::npos) << "each line of the hint a line of its own: " << shown;
                const std::string expected = HintWordsOf(bar.substr(2));
                ASSERT_FALSE(expected.empty());
                if (bar[0] == '0' + SlotItem) {
                    EXPECT_EQ(shown.rfind(expected + " ", 0), 0u) << shown;
                    EXPECT_GT(HintWordsOf(shown).size(), expected.size() + 4) << "the item's hint after its name";
                } else {
                    EXPECT_EQ(HintWordsOf(shown), expected);
                }
            }
        }
    }
}

// The opening battle's log in each language, as the program hands it to
// the log's font: the knight's company against Red Jory's band, one order
// against the band, then the turns waited away until the band has struck.
// Every line is the words the rules give, in the language's own letters.
TEST(BattlePlay, TheLogReadsInTheLanguagePlayed)
{
    if (SanitizerBuild())
        GTEST_SKIP() << "two program starts to their battles: the normal build's";
    // Clicks on the band's three men as they stand at the start (client
    // pixels of the small screen): each turn of the company's that one of
    // them can be struck from is an order; the band strikes back between.
    std::string steps;
    for (int round = 0; round < 8; ++round)
        for (const auto& [x, y] : {std::pair{535, 335}, std::pair{522, 275}, std::pair{545, 385}})
            steps += ScriptClickAt(x, y) + "frames 10\n";
    steps += "click log_toggle\nframes 2\nshot battle_log_%s\nprobe log\n";
    const struct {
        const char* Language;
        std::vector<std::string> Lines; // lines the log must hold, as the rules word them
    } rows[] = {
        {"rus", {"Альдрик -> Владение мечом -> Митяй", "Прошка -> Стрельба из лука -> Митяй", "Митяй -> Урон -10 / "}},
        {"eng", {"Aldric -> Sword play -> Hob", "Jack -> Archery -> Hob", "Hob -> Damage -10 / "}},
    };
    std::vector<std::future<std::pair<int32_t, std::string>>> runs;
    for (const auto& row : rows) {
        std::string own = steps;
        own.replace(own.find("%s"), 2, row.Language);
        runs.push_back(std::async(std::launch::async, [&row, own] {
            int32_t code = 0;
            std::string out =
                RunOpeningBattle(DUSKMARCH_SCRIPT_THE_KNIGHT_TO_THE_OPENING_EVENT, own, code, row.Language);
            return std::make_pair(code, std::move(out));
        }));
    }
    for (size_t r = 0; r < std::size(rows); ++r) {
        const auto& row = rows[r];
        SCOPED_TRACE(row.Language);
        const auto [code, out] = runs[r].get();
        if (out.empty())
            GTEST_SKIP() << "no Xvfb";
        ASSERT_EQ(code, 0) << out;
        std::vector<std::string> log;
        std::string all;
        for (const std::string& line : LinesOf(out, "battle-log"))
            if (line.rfind("log ", 0) == 0) {
                log.push_back(line.substr(4));
                all += line.substr(4) + "\n";
            }
        ASSERT_FALSE(log.empty()) << out;
        // No letter of another script: a Russian line read in a Latin code
        // page would show Latin-1 letters where its Cyrillic ones stand.
        for (const std::string& line : log)
            for (const char16_t c : OS_MultiByteToWide(CP_UTF8, line))
                EXPECT_TRUE(c < 0x80 || (c >= 0x400 && c <= 0x4FF))
                    << "letter U+" << std::hex << int(c) << " in " << line;
        for (const std::string& expected : row.Lines)
            EXPECT_NE(std::find(log.begin(), log.end(), expected), log.end()) << "missing: " << expected << "\n" << all;
    }
}

} // namespace
