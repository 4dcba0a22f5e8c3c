// The same battle three ways: (a) on the battle screen's turn driver, the
// player's first turns answered and then the fast battle; (b) by "dmtool
// battle" in the player's mode, fed the decisions the screen took and then
// handing the side to the computer as the fast battle does; (c) by the
// world's silent battle of the two armies the battle file builds, and by
// "dmtool battle" in its silent mode.
//
// Each way gives its rounds, each side's result and its survivors (army slot
// and hits of every personage left standing). (a) and (b) play one battle
// and agree in all of it, down to the whole finished records; so do the
// world's silent battle and the tool's silent mode. Between the shown
// battle and the silent one only the winner is compared: the silent battle
// is the strategic AI's estimate and never turns its models, while a shown
// battle does, and which way a personage faces counts in the rules (shields,
// blows from behind); and the computer's choice of potions in a shown
// battle weighs how long the silent test run lasted, which the silent
// battle itself can't know. So even with the side handed over at its first
// turn the two last a different number of rounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "battle/rules/Battle_Loop.h"
#include "battle/rules/Battle_Silent.h"
#include "battle/BattleFile.h"
#include "model/Support.h"
#include "model/ai/AIMain.h"
#include "model/ai/AIMain_Settings.h"
#include "model/tables/Global.h"
#include "platform/os/OS.h"
#include "screens/battle/Duskmarch_Battle.h"
#include "screens/battle/Duskmarch_BattleScreenState.h"
#include "screens/battle/Duskmarch_BattleTurnDriverState.h"
#include "screens/battle/Duskmarch_Battle_Turn.h"
#include "tests/support/TestSupport.h"

namespace {

int32_t ThreeWayClock = 0;
int32_t ThreeWayTestClock(bool)
{
    return ThreeWayClock;
}

// What one way of playing the battle gives.
struct TBattleOutcome {
    int Rounds = -1;
    int Result[2] = {-1, -1};
    std::string Survivors[2]; // "slot:hits" of each living personage
    uint32_t Crc = 0;         // of both finished side records
};
bool operator==(const TBattleOutcome& a, const TBattleOutcome& b)
{
    return a.Rounds == b.Rounds && a.Result[0] == b.Result[0] && a.Result[1] == b.Result[1] &&
           a.Survivors[0] == b.Survivors[0] && a.Survivors[1] == b.Survivors[1] && a.Crc == b.Crc;
}
std::ostream& operator<<(std::ostream& out, const TBattleOutcome& o)
{
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08X", static_cast<unsigned>(o.Crc));
    return out << "rounds " << o.Rounds << ", side 1 result " << o.Result[0] << " [" << o.Survivors[0]
               << "], side 2 result " << o.Result[1] << " [" << o.Survivors[1] << "], crc " << crc;
}

std::string Survivors(const TBattleSide& side)
{
    std::string text;
    for (int32_t i = 1; i <= side.LivingCount && i <= ArmySlotCount; ++i) {
        const int32_t n = side.Living[i];
        if (n < 1 || n > ArmySlotCount)
            return text + "bad " + std::to_string(n);
        text += (text.empty() ? "" : " ") + std::to_string(side.ArmySlot[n]) + ":" +
                std::to_string(side.Personages[n].Hits);
    }
    return text;
}

TBattleOutcome OutcomeOf(int rounds, const TBattleSide sides[2])
{
    TBattleOutcome o;
    o.Rounds = rounds;
    for (int s = 0; s < 2; ++s) {
        o.Result[s] = sides[s].Result;
        o.Survivors[s] = Survivors(sides[s]);
    }
    o.Crc = BattleSidesCrc(sides);
    return o;
}

// The tool's output for one seed: "seed S rounds R ... crc C" and, with
// --rewards, "sides <hex>" of both finished records. Without the records
// the survivors stay empty and only the line's figures are taken.
TBattleOutcome ToolOutcome(const std::string& output, std::string& why)
{
    TBattleOutcome o;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("seed ", 0) == 0) {
            // seed S rounds R, then per side: result living/start strength
            // strength experience [est hits/lost]; then decisions, report
            // and crc.
            std::istringstream split(line);
            std::vector<std::string> words;
            for (std::string word; split >> word;)
                words.push_back(word);
            size_t at = 3;
            if (words.size() > at)
                o.Rounds = std::atoi(words[at].c_str());
            for (int side = 0; side < 2 && words.size() > at + 1; ++side) {
                o.Result[side] = std::atoi(words[at + 1].c_str());
                at += 5;
                if (words.size() > at + 1 && words[at + 1] == "est")
                    at += 2;
            }
            const size_t crc = line.rfind(" crc ");
            if (crc != std::string::npos)
                o.Crc = static_cast<uint32_t>(std::strtoul(line.c_str() + crc + 5, nullptr, 16));
        } else if (line.rfind("sides ", 0) == 0) {
            const std::string hex = line.substr(6);
            auto sides = std::make_unique<TBattleSide[]>(2);
            if (hex.size() != 4 * sizeof(TBattleSide)) {
                why = "the sides' hex has " + std::to_string(hex.size()) + " digits";
                return o;
            }
            auto* bytes = reinterpret_cast<unsigned char*>(sides.get());
            for (size_t i = 0; i < 2 * sizeof(TBattleSide); ++i)
                bytes[i] = static_cast<unsigned char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
            for (int s = 0; s < 2; ++s)
                o.Survivors[s] = Survivors(sides[s]);
        }
    }
    if (o.Rounds < 0)
        why = "no battle line in: " + output;
    return o;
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
    void SetUp() override
    {
        KeptClock = GameTimeSource;
        GameTimeSource = ThreeWayTestClock;
        KeptEnd = BattleTurnHooks.EndBattleWorld;
        BattleTurnHooks.EndBattleWorld = [](uint8_t) {};
        // The driver's rules alone: no arena, no models to show on.
        KeptShow = BattleScreenState.Show;
        BattleScreenState.Show = TBattleShow::Unshown;
    }
    void TearDown() override
    {
        CurrentBattle.reset();
        BattleTurnHooks.EndBattleWorld = KeptEnd;
        BattleScreenState.Show = KeptShow;
        GameTimeSource = KeptClock;
    }

    // (a) The battle file's battle for the seed on the screen's turn
    // driver: the player's first `turns` turns answered with the screen's
    // suggestion, then F3's fast battle. The decisions taken, a line each,
    // go to `decisions`.
    TBattleOutcome Screen(const std::string& file, int32_t seed, int32_t turns, std::string& decisions)
    {
        auto sides = std::make_unique<TBattleSide[]>(2);
        TPreparedBattle prepared;
        std::string error;
        EXPECT_TRUE(LoadBattleFile(OS_ToProgramPath(file), seed, true, sides[0], sides[1], prepared, error)) << error;
        ThreeWayClock = 60000;
        CurrentBattle = std::make_unique<TBattle>();
        CurrentBattle->Init(sides[0], sides[1], prepared.Arena, prepared.Light, PlayerSide1);
        BattleTurnDriverState.Turn = TBattleTurnRecord{};
        int32_t answered = 0;
        for (int32_t frame = 0; frame < 200000 && !BattleScreenFinished(*CurrentBattle); ++frame) {
            RunBattleTurn();
            if (BattleTurnDriverState.Turn.State == TBattleTurnState::AwaitOrder) {
                if (answered == turns)
                    break;
                decisions += DecisionToHex(BattleDecision) + "\n";
                BattleTurnDriverState.Turn.State = TBattleTurnState::Perform;
                ++answered;
            }
            ThreeWayClock += 40;
        }
        EXPECT_EQ(answered, turns) << "the player's side gets its turns";
        BattleScreen_FastBattle();
        EXPECT_TRUE(BattleScreenFinished(*CurrentBattle));
        const int32_t rounds = CurrentBattle->Round;
        CurrentBattle->Finish(sides[0], sides[1]);
        CurrentBattle.reset();
        return OutcomeOf(rounds, sides.get());
    }

    // (c) The world's silent battle of the battle file's two armies.
    static TBattleOutcome World(const std::string& file, int32_t seed)
    {
        auto sides = std::make_unique<TBattleSide[]>(2);
        TPreparedBattle prepared;
        std::string error;
        EXPECT_TRUE(LoadBattleFile(OS_ToProgramPath(file), seed, false, sides[0], sides[1], prepared, error)) << error;
        RunSilentBattle(prepared.PlayerArmy, prepared.EnemyArmy, 0, sides[0], sides[1]);
        return OutcomeOf(LastSilentBattleRounds(), sides.get());
    }

    static TBattleOutcome Tool(const std::string& arguments)
    {
        int status = 0;
        const std::string output = RunProgram(DUSKMARCH_DMTOOL, arguments, status);
        EXPECT_EQ(status, 0) << output;
        std::string why;
        const TBattleOutcome o = ToolOutcome(output, why);
        EXPECT_TRUE(why.empty()) << why;
        return o;
    }

    int32_t (*KeptClock)(bool) = nullptr;
    void (*KeptEnd)(uint8_t) = nullptr;
    TBattleShow KeptShow = TBattleShow::Shown;
};

TEST_F(ThreeWayBattle, TheScreensFastBattleTheToolAndTheSilentBattleAgree)
{
    TTempFolder work;
    struct TCase {
        const char* Fixture;
        int32_t Seed;
        int32_t Turns; // the player's turns answered before F3
    };
    const TCase cases[] = {
        {"melee.ini", 1, 3},    {"melee.ini", 2, 3},    {"shooters.ini", 1, 3}, {"shooters.ini", 2, 3},
        {"casters.ini", 1, 3},  {"casters.ini", 2, 3},  {"melee.ini", 1, 0},    {"casters.ini", 1, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Fixture) + " seed " + std::to_string(c.Seed) + ", F3 after " +
                     std::to_string(c.Turns) + " turns");
        const std::string file = std::string(DUSKMARCH_FIXTURES) + "/battle/" + c.Fixture;
        const std::string seeds = " --seeds " + std::to_string(c.Seed) + "-" + std::to_string(c.Seed);

        std::string decisions;
        const TBattleOutcome screen = Screen(file, c.Seed, c.Turns, decisions);
        ASSERT_GT(screen.Rounds, 0) << "the screen played the battle";

        const std::string decisionsFile = work.WriteFile("decisions.txt", decisions);
        const TBattleOutcome tool = Tool("battle --file " + file + seeds + " --mode player1 --fast-battle --rewards" +
                                         " --decisions " + decisionsFile);
        EXPECT_EQ(tool, screen) << "the tool plays the screen's battle";

        const TBattleOutcome world = World(file, c.Seed);
        const TBattleOutcome silentTool = Tool("battle --file " + file + seeds + " --mode silent");
        // The silent line carries no records: its crc stands for them.
        EXPECT_EQ(silentTool.Rounds, world.Rounds) << "the tool's silent mode plays the world's silent battle";
        EXPECT_EQ(silentTool.Result[0], world.Result[0]);
        EXPECT_EQ(silentTool.Result[1], world.Result[1]);
        EXPECT_EQ(silentTool.Crc, world.Crc);

        EXPECT_EQ(world.Result[0] == SideWon, screen.Result[0] == SideWon) << "the same side wins";
        EXPECT_EQ(world.Result[1] == SideWon, screen.Result[1] == SideWon);
    }
}

} // namespace
