// A battle of a battle file played through the real program's window by a
// replay script, and the same battle played by the harness from the
// decisions the window's turn driver took: the finished side records are the
// same to the byte and the world's rewards are the same.
//
// The script knows nothing of the battle: it waits with the wait slot at the
// start, then sweeps the field with clicks, each after a click on the third
// action slot (the healer's first spell; nothing for the man-at-arms). A
// click outside a player's turn, or on nothing the actor can act on, is
// ignored, so every order comes from a click that landed on a target: the
// run is fixed by its seed and frame step, and so is every order.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "battle/Battle.h"
#include "battle/rules/Battle_Loop.h"
#include "screens/front/Duskmarch_Replay.h"
#include "tests/support/GameProcess.h"
#include "tests/support/PlayScripts.h"
#include "tests/support/PngProbe.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Xvfb.h"

namespace {

// A small window keeps the software rasteriser's arena frames short; a long
// frame step lets each strike play out in a few frames.
constexpr const char* ScriptScreen = "800x600x24";
constexpr const char* ScriptFrameMs = "1000";
constexpr const char* ScriptSeed = "1";
constexpr int32_t ScriptRunMs = 900000;
// The sweep's rounds over the field; the battle ends within the first few.
constexpr int32_t SweepRounds = 8;

// The field's clicks (client pixels of the 800 x 600 window), visited in a
// scattered order so that each part of the field comes up often.
std::vector<std::pair<int32_t, int32_t>> FieldClickPoints()
{
    std::vector<std::pair<int32_t, int32_t>> grid;
    for (int32_t y = 300; y <= 460; y += 40)
        for (int32_t x = 180; x <= 660; x += 60)
            grid.emplace_back(x, y);
    std::vector<std::pair<int32_t, int32_t>> order;
    const size_t n = grid.size();
    for (size_t i = 0; i < n; ++i)
        order.push_back(grid[(i * 17) % n]);
    return order;
}

std::string BattleClickScript()
{
    std::string script = std::string(ScriptHead) + "\nwait-window Battle_Window 300\n";
    // The first player's turn waits, whoever it is.
    for (int i = 0; i < 15; ++i)
        script += "click action_slot_0\n";
    script += "shot battle_script_start\n";
    const auto points = FieldClickPoints();
    for (int32_t round = 0; round < SweepRounds; ++round)
        for (size_t i = 0; i < points.size(); ++i) {
            script += "click action_slot_2\n";
            script += ScriptClickAt(points[i].first, points[i].second);
            if (round == 0 && i == 20)
                script += "shot battle_script_sweep\n";
        }
    return script + "quit\n";
}

// Where two hex texts of the side records first differ: the side and the
// byte offset in its record; empty when they are the same.
std::string FirstSideDifference(const std::string& a, const std::string& b)
{
    if (a == b)
        return std::string();
    const size_t record = 2 * sizeof(TBattleSide);
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    if (a.size() != b.size() && (i == a.size() || i == b.size()))
        return "lengths " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    return "side " + std::to_string(1 + i / record) + ", byte " + std::to_string((i % record) / 2);
}

TEST(BattleScript, ClicksThroughTheWindowPlayTheHarnessesBattle)
{
    if (SanitizerBuild())
        GTEST_SKIP() << "hundreds of arena frames: the normal build's";
    TXvfb x{false, ScriptScreen};
    if (x.Name.empty())
        GTEST_SKIP() << "no Xvfb";
    TTempFolder work, home;
    const std::string battleFile = FixturePath("battle/skirmish.ini");
    const std::string script = work.WriteFile("battle.dmrp", BattleClickScript());
    const std::string shots = BuildFolderOf(DUSKMARCH_PROGRAM) + "/shots";
    TGameProcess game(DUSKMARCH_PROGRAM, x.Name, home.Path(),
                      {"--script", script, "--shots", shots, "--seed", ScriptSeed, "--frame-ms", ScriptFrameMs,
                       "--battle", battleFile});
    ASSERT_TRUE(game.WaitExit(ScriptRunMs)) << "the battle's end ends the run";
    ASSERT_EQ(game.ExitCode, 0) << game.Stderr();
    const std::string output = game.Stdout();
    const std::vector<std::string> decisionLines = LinesOf(output, "battle-decision");
    const std::vector<std::string> sides = LinesOf(output, "battle-sides");
    const std::vector<std::string> rewards = LinesOf(output, "battle-rewards");
    ASSERT_EQ(sides.size(), 1u) << "the battle is over before the script is: " << output.substr(0, 2000);
    ASSERT_EQ(rewards.size(), 1u);

    // The orders the script's clicks gave: the wait slot, the healer's spell
    // on a personage it marked, a strike on an enemy.
    bool waited = false, spell = false, struck = false;
    std::string lines;
    for (const std::string& hex : decisionLines) {
        TBattleDecision d{};
        ASSERT_TRUE(DecisionFromHex(hex, d)) << hex;
        EXPECT_EQ(d.Side, 1) << hex;
        waited = waited || d.Mode == mWait;
        spell = spell || (d.SpellSlot != 0 && d.TargetSide != 0 && d.TargetSlot != 0);
        struck = struck || (d.Mode == mFight && d.TargetSide == 2);
        lines += hex + "\n";
    }
    EXPECT_TRUE(waited) << "a wait";
    EXPECT_TRUE(spell) << "a spell slot and its target";
    EXPECT_TRUE(struck) << "a click on an enemy";

    // The harness, fed the window's decisions, plays the same battle.
    const std::string decisions = work.WriteFile("decisions.txt", lines);
    int status = 0;
    const std::string tool = RunProgram(DUSKMARCH_DMTOOL,
                                        "battle --file " + battleFile + " --seeds " + ScriptSeed + "-" + ScriptSeed +
                                            " --mode player1 --rewards --decisions " + decisions,
                                        status);
    ASSERT_EQ(status, 0) << tool;
    const std::vector<std::string> toolSides = LinesOf(tool, "sides");
    const std::vector<std::string> toolRewards = LinesOf(tool, "rewards");
    ASSERT_EQ(toolSides.size(), 1u) << tool.substr(0, 2000);
    ASSERT_EQ(toolRewards.size(), 1u);
    EXPECT_EQ(sides[0].size(), 4 * sizeof(TBattleSide));
    EXPECT_EQ(FirstSideDifference(sides[0], toolSides[0]), "") << "the side records differ";
    EXPECT_EQ(rewards[0], toolRewards[0]);

    // The window's battle as the reviewer sees it: the field drawn, the
    // HUD's round buttons in their corner.
    TPngPicture sweep;
    ASSERT_TRUE(ReadTruecolourPng(ReadWholeFile(shots + "/battle_script_sweep.png"), sweep));
    EXPECT_EQ(sweep.Width, 800);
    EXPECT_GT(sweep.At(400, 560).G, sweep.At(400, 560).B + 20) << "grass below the field";
    EXPECT_GT(sweep.Brightest(620, 530, 790, 590).Sum(), 400) << "the round buttons";
}

// A battle file the harness refuses, or a seed it can't take, ends the run
// with the reason before any battle window opens.
TEST(BattleScript, ARefusedBattleEndsTheRun)
{
    TXvfb x{false, ScriptScreen};
    if (x.Name.empty())
        GTEST_SKIP() << "no Xvfb";
    struct TCase {
        const char* File;
        const char* Seed;
        const char* Reason;
    };
    const TCase cases[] = {
        {"[Battle]\nArena=1\n[Side1]\nUnit1=no_such_kind, 0, auto\n[Side2]\nUnit1=levy, 0, auto\n", "1",
         "--battle: Side1 Unit1=no_such_kind, 0, auto: no unit type no_such_kind"},
        {"[Battle]\nArena=1\n[Side1]\nUnit1=levy, 0, auto\n[Side2]\nUnit1=levy, 0, auto\n", "2147483648",
         "--battle: the seed of a battle file is 0..2147483647"},
    };
    for (const TCase& c : cases) {
        TTempFolder work, home;
        const std::string battleFile = work.WriteFile("bad.ini", c.File);
        const std::string script =
            work.WriteFile("wait.dmrp", std::string(ScriptHead) + "\nwait-window Battle_Window 300\nquit\n");
        TGameProcess game(DUSKMARCH_PROGRAM, x.Name, home.Path(),
                          {"--script", script, "--seed", c.Seed, "--battle", battleFile});
        ASSERT_TRUE(game.WaitExit(SanitizerBuild() ? 600000 : 120000)) << c.Reason;
        EXPECT_EQ(game.ExitCode, 2) << c.Reason;
        EXPECT_NE(game.Stderr().find(c.Reason), std::string::npos) << game.Stderr();
        EXPECT_EQ(game.Stdout().find("battle-decision"), std::string::npos);
    }
}

// --battle is a test run's: without the fixed clock, and without a file,
// the command line is refused.
TEST(BattleScript, BattleOptionNeedsATestRunAndAFile)
{
    struct TCase {
        std::vector<std::string> Parameters;
        const char* Error; // empty: accepted
    };
    const TCase cases[] = {
        {{"--battle", "a.ini", "--frame-ms", "20"}, ""},
        {{"--battle=a.ini", "--script", "s.dmrp"}, ""},
        {{"--battle", "a.ini"}, "option --battle needs a test run (--script or --frame-ms)"},
        {{"--frame-ms", "20", "--battle"}, "option --battle needs a value"},
        {{"--frame-ms", "20", "--battle="}, "option --battle needs a value"},
        {{"--battle", "a.ini", "--battle", "b.ini", "--frame-ms", "20"}, "option --battle is given twice"},
    };
    for (const TCase& c : cases) {
        TRunOptions options;
        std::string error;
        const bool accepted = ParseRunOptions(c.Parameters, options, error);
        EXPECT_EQ(accepted, *c.Error == 0) << c.Parameters[0] << " ... " << c.Error;
        EXPECT_EQ(error, c.Error);
        if (accepted) {
            EXPECT_EQ(options.BattleFile, "a.ini");
        }
    }
}

// The harness prints the aftermath, and hands the side over as the fast
// battle does, only in the player's battle.
TEST(BattleScript, HarnessRewardsAndFastBattleNeedThePlayersBattle)
{
    for (const char* option : {"--rewards", "--fast-battle"}) {
        int status = 0;
        const std::string out = RunProgram(
            DUSKMARCH_DMTOOL, "battle --file " + FixturePath("battle/skirmish.ini") + " --seeds 1-1 " + option, status);
        EXPECT_NE(status, 0) << option;
        EXPECT_NE(out.find(std::string(option) + " needs --mode player1"), std::string::npos) << out;
    }
}

} // namespace
