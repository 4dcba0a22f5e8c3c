// The same battle three ways: (a) on the battle screen's turn driver, the
// player's first three turns answered and then the fast battle; (b) by
// "dmtool battle" in the player's mode, fed the decisions the screen took;
// (c) by the world's silent battle of the two armies the battle file
// builds, and by "dmtool battle" in its silent mode.
//
// What is compared: the outcome (each side's result) of all three; and the
// world's silent battle against the tool's silent mode, result and
// survivors. Rounds and survivors of (a) and (b) are not: after F3 the fast
// battle hands the player's side to the computer, while the tool's player
// mode answers every later turn of that side with the engine's suggestion,
// so the two play different battles once the given decisions run out. The
// silent battle is the strategic AI's estimate (both sides the computer's,
// its own settings), so its rounds and survivors differ from the shown
// battle's by design.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "battle/Battle_Loop.h"
#include "battle/Battle_Silent.h"
#include "model/Support.h"
#include "model/ai/AIMain.h"
#include "model/ai/AIMain_Settings.h"
#include "model/tables/Global.h"
#include "platform/os/OS.h"
#include "screens/battle/Duskmarch_Battle.h"
#include "screens/battle/Duskmarch_Battle_Turn.h"
#include "tests/support/TestSupport.h"
#include "tools/dmtool/BattleRun.h"

namespace {

int32_t ThreeWayClock = 0;
int32_t ThreeWayTestClock(bool)
{
    return ThreeWayClock;
}

// The fields of a tool's line: "seed S rounds R <side 1> <side 2> ...",
// each side "result living/start ...".
struct TThreeWayLine {
    int Rounds = -1;
    int Result1 = -1, Living1 = -1, Result2 = -1, Living2 = -1;
};
TThreeWayLine ParseThreeWayLine(const std::string& output)
{
    TThreeWayLine line;
    const size_t at = output.find("seed ");
    if (at == std::string::npos)
        return line;
    std::vector<std::string> words;
    const std::string text = output.substr(at, output.find('\n', at) - at);
    for (size_t i = 0; i < text.size();) {
        const size_t space = text.find(' ', i);
        words.push_back(text.substr(i, space == std::string::npos ? std::string::npos : space - i));
        i = space == std::string::npos ? text.size() : space + 1;
    }
    // seed S rounds R, then per side: result living/start strength strength
    // experience [est hits/lost].
    if (words.size() < 14 || words[2] != "rounds")
        return line;
    line.Rounds = std::atoi(words[3].c_str());
    size_t next = 4;
    for (int side = 0; side < 2 && next + 4 < words.size(); ++side) {
        (side == 0 ? line.Result1 : line.Result2) = std::atoi(words[next].c_str());
        (side == 0 ? line.Living1 : line.Living2) = std::atoi(words[next + 1].c_str());
        next += 5;
        if (next < words.size() && words[next] == "est")
            next += 2;
    }
    return line;
}

class ThreeWayBattle : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Support_Initialization();
        SetGameFolders(OS_ToProgramPath(DUSKMARCH_INSTALL) + "\\");
        Global_Initialization();
        SetGameLanguage("eng");
        LoadBonuses();
        LoadSpells();
        LoadItems();
        LoadUnitTypes();
        AIMain_Initialization();
        AI_LoadSettings();
    }

    // The battle file's battle for the seed, the player deciding for side 1
    // (or nobody, silent), initialised as the tool does.
    std::unique_ptr<TBattle> Prepare(const std::string& file, int32_t seed, bool player1, TPreparedBattle& prepared)
    {
        Sides = std::make_unique<TBattleSide[]>(2);
        std::string error;
        EXPECT_TRUE(LoadBattleFile(file, seed, player1, Sides[0], Sides[1], prepared, error)) << error;
        auto battle = std::make_unique<TBattle>();
        battle->Init(Sides[0], Sides[1], prepared.Arena, prepared.Light, player1 ? PlayerSide1 : Silent);
        return battle;
    }
    std::unique_ptr<TBattleSide[]> Sides;
};

TEST_F(ThreeWayBattle, TheScreensFastBattleTheToolAndTheSilentBattleAgree)
{
    int32_t (*const keptClock)(bool) = GameTimeSource;
    GameTimeSource = ThreeWayTestClock;
    void (*const keptEnd)(uint8_t) = EndBattleWorldHook;
    EndBattleWorldHook = [](uint8_t) {};
    TTempFolder work;
    for (const char* fixture : {"melee.ini", "shooters.ini", "casters.ini"}) {
        for (int32_t seed = 1; seed <= 2; ++seed) {
            SCOPED_TRACE(std::string(fixture) + " seed " + std::to_string(seed));
            const std::string file = std::string(DUSKMARCH_FIXTURES) + "/battle/" + fixture;

            // (a) The screen: the player's first three turns answered (the
            // order the screen's suggestion holds), then F3's fast battle.
            TPreparedBattle prepared;
            ThreeWayClock = 60000;
            CurrentBattle = Prepare(OS_ToProgramPath(file), seed, true, prepared);
            BattleTurn = TBattleTurnRecord{};
            std::string decisions;
            int32_t playerTurns = 0;
            for (int32_t frame = 0; frame < 200000 && !BattleScreenFinished(*CurrentBattle); ++frame) {
                RunBattleTurn();
                if (BattleTurn.State == 1) {
                    if (playerTurns == 3)
                        break;
                    decisions += DecisionToHex(BattleDecision) + "\n";
                    BattleTurn.State = 2;
                    ++playerTurns;
                }
                ThreeWayClock += 40;
            }
            ASSERT_EQ(playerTurns, 3) << "the player's side gets three turns";
            BattleScreen_FastBattle();
            ASSERT_TRUE(BattleScreenFinished(*CurrentBattle));
            const int32_t screenRounds = CurrentBattle->Round;
            CurrentBattle->Finish(Sides[0], Sides[1]);
            const TBattleSide screen1 = Sides[0], screen2 = Sides[1];
            CurrentBattle.reset();

            // (b) The tool, the same decisions.
            const std::string decisionsFile = work.WriteFile("decisions.txt", decisions);
            const std::string seeds = std::to_string(seed) + "-" + std::to_string(seed);
            int status = 0;
            const TThreeWayLine tool = ParseThreeWayLine(RunProgram(
                DUSKMARCH_DMTOOL,
                "battle --file " + file + " --seeds " + seeds + " --mode player1 --decisions " + decisionsFile, status));
            ASSERT_GT(tool.Rounds, 0) << "the tool played the battle";
            EXPECT_GT(screenRounds, 0);
            EXPECT_EQ(tool.Result1, screen1.Result);
            EXPECT_EQ(tool.Result2, screen2.Result);

            // (c) The world's silent battle of the file's two armies, and
            // the tool's silent mode.
            TPreparedBattle silentPrepared;
            Sides = std::make_unique<TBattleSide[]>(2);
            std::string error;
            ASSERT_TRUE(LoadBattleFile(OS_ToProgramPath(file), seed, false, Sides[0], Sides[1], silentPrepared, error))
                << error;
            TBattleSide attacker{}, defender{};
            RunSilentBattle(silentPrepared.PlayerArmy, silentPrepared.EnemyArmy, 0, attacker, defender);
            const TThreeWayLine silentTool = ParseThreeWayLine(
                RunProgram(DUSKMARCH_DMTOOL, "battle --file " + file + " --seeds " + seeds + " --mode silent", status));
            const bool screenWon = screen1.Result == 0;
            EXPECT_EQ(attacker.Result == 0, screenWon) << "the same side wins";
            EXPECT_EQ(silentTool.Result1, attacker.Result);
            EXPECT_EQ(silentTool.Result2, defender.Result);
            EXPECT_EQ(silentTool.Living1, attacker.LivingCount);
            EXPECT_EQ(silentTool.Living2, defender.LivingCount);
        }
    }
    EndBattleWorldHook = keptEnd;
    GameTimeSource = keptClock;
}

} // namespace
