// The battle rule settings from "Options_AI.ini".
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "battle/Battle.h"
#include "battle/rules/Battle_Rules.h"
#include "platform/os/OS_PathStamp.h"
#include "tests/model/ModelTestSupport.h"

namespace {

class BattleRulesTest : public TGameFolderTest {
protected:
    void TearDown() override
    {
        ResetBattleGlobals();
        TGameFolderTest::TearDown();
    }
};

} // namespace

TEST_F(BattleRulesTest, NoFileKeepsTheBuiltInValues)
{
    MinDamage = 1;
    LoadBattleRules();
    EXPECT_TRUE(UseRetreat);
    EXPECT_FALSE(FriendlyFear);
    EXPECT_EQ(BattleEndTurn, 25);
    EXPECT_EQ(MinDamage, 5);
    EXPECT_EQ(MinManaCost, 5);
    const int64_t builtIn[6] = {10000, 40000, 10000, 10000, 10000, 10000};
    for (int k = 1; k <= 6; ++k)
        EXPECT_EQ(ExpCorrection[k], builtIn[k - 1]) << k;
    EXPECT_EQ(BadWound, -2500);
}

TEST_F(BattleRulesTest, MissingKeysGiveTheReadersDefaults)
{
    Write("Config\\Options_AI.ini", "[MainAI]\r\nWaitMinArmyDist=3\r\n[DefaultRules]\r\nMinDamage=7\r\n");
    LoadBattleRules();
    EXPECT_FALSE(UseRetreat);
    EXPECT_EQ(MinDamage, 7);
    EXPECT_EQ(BattleEndTurn, 25);
    EXPECT_EQ(MinManaCost, 5);
    const int64_t defaults[6] = {10000, 40000, 10000, 30000, 10000, 30000};
    for (int k = 1; k <= 6; ++k)
        EXPECT_EQ(ExpCorrection[k], defaults[k - 1]) << k;
    EXPECT_EQ(BadWound, -2500);
}

TEST_F(BattleRulesTest, ReadsTheSection)
{
    Write("Config\\Options_AI.ini", "[DefaultRules]\r\nFriendlyFear=yes\r\nBattleEndTurn=12\r\nMinManaCost=2\r\n"
                                    "ExpCorrection=1.5, 2.25, 0.33335, 1\r\nBadWound=0.4\r\n");
    LoadBattleRules();
    EXPECT_TRUE(FriendlyFear);
    EXPECT_EQ(BattleEndTurn, 12);
    EXPECT_EQ(MinManaCost, 2);
    EXPECT_EQ(ExpCorrection[1], 15000);
    EXPECT_EQ(ExpCorrection[2], 22500);
    EXPECT_EQ(ExpCorrection[3], 3334);
    EXPECT_EQ(ExpCorrection[4], 10000);
    EXPECT_EQ(ExpCorrection[5], 10000);
    EXPECT_EQ(ExpCorrection[6], 30000);
    EXPECT_EQ(BadWound, -4000);
}

TEST_F(BattleRulesTest, HugeSettingsSaturate)
{
    constexpr int64_t Max = std::numeric_limits<int64_t>::max();
    constexpr int64_t Min = std::numeric_limits<int64_t>::min();
    struct TCase {
        const char* Value;
        int64_t Correction; // ExpCorrection, stored as read
        int64_t Wound;      // BadWound, stored negated
    };
    const TCase cases[] = {{"-1000000000000000000000000", Min, Max}, {"1000000000000000000000000", Max, Min}, {"-0.25", -2500, 2500}};
    for (const TCase& c : cases) {
        Write("Config\\Options_AI.ini",
              std::string("[DefaultRules]\r\nExpCorrection=") + c.Value + "\r\nBadWound=" + c.Value + "\r\n");
        LoadBattleRules();
        EXPECT_EQ(ExpCorrection[1], c.Correction) << c.Value;
        EXPECT_EQ(BadWound, c.Wound) << c.Value;
    }
}

TEST_F(BattleRulesTest, YesNoSpellings)
{
    struct TCase {
        const char* Value;
        bool Expected;
    };
    const TCase cases[] = {{"Yes", true}, {"y", true},  {"1", true},   {"yes please", true}, {"no", false},
                           {"No", false}, {"0", false}, {"10", false}, {"true", false},      {"", false}};
    for (const TCase& c : cases) {
        Write("Config\\Options_AI.ini", std::string("[DefaultRules]\r\nUseRetreat=") + c.Value + "\r\n");
        LoadBattleRules();
        EXPECT_EQ(UseRetreat, c.Expected) << '"' << c.Value << '"';
    }
}

TEST_F(BattleRulesTest, AHoldReadsTheFileOnceUntilItEnds)
{
    auto minDamage = [&](int value) {
        Write("Config\\Options_AI.ini", "[DefaultRules]\r\nMinDamage=" + std::to_string(value) + "\r\n");
    };
    minDamage(7);
    LoadBattleRulesForBattle();
    EXPECT_EQ(MinDamage, 7);
    minDamage(3);
    LoadBattleRulesForBattle();
    EXPECT_EQ(MinDamage, 3) << "without a hold every set-up reads the file";
    {
        const TBattleRulesHold frame;
        minDamage(4);
        LoadBattleRulesForBattle();
        EXPECT_EQ(MinDamage, 4) << "the first set-up of a hold reads";
        minDamage(6);
        {
            const TBattleRulesHold inner;
            LoadBattleRulesForBattle();
            EXPECT_EQ(MinDamage, 4);
        }
        LoadBattleRulesForBattle();
        EXPECT_EQ(MinDamage, 4) << "the outer hold still lives";
    }
    LoadBattleRulesForBattle();
    EXPECT_EQ(MinDamage, 6) << "the next hold or set-up reads the changed file";
}

namespace {

// A clock an hour ahead: every file the test writes counts as long settled,
// so readings are reused unless a stamp tells the change apart.
int64_t HourAhead()
{
    return static_cast<int64_t>(std::time(nullptr)) + 3600;
}

void SetWriteTime(const std::string& real, int64_t seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, real.c_str(), times, 0), 0) << real;
}

class BattleRulesReuseTest : public BattleRulesTest {
protected:
    void TearDown() override
    {
        OS_SetPathStampClock(nullptr);
        BattleRulesTest::TearDown();
    }

public:
    std::string Real(const std::string& relative) const { return Folder.Path() + relative; }
    // The rules file with MinDamage set; its write time set when given.
    void Rules(const std::string& relative, int value, int64_t time = 0)
    {
        Write(relative, "[DefaultRules]\r\nMinDamage=" + std::to_string(value) + "\r\n");
        if (time != 0)
            SetWriteTime(Real(relative), time);
    }
};

} // namespace

TEST_F(BattleRulesReuseTest, AnUnchangedFileIsReadOnceAndItsValuesComeBack)
{
    OS_SetPathStampClock(HourAhead);
    Rules("Config/Options_AI.ini", 7);
    LoadBattleRules();
    const int64_t readings = BattleRulesFileReadings();
    MinDamage = 1;
    ExpCorrection[4] = 1;
    BadWound = 1;
    // Entries coming and going in the folders on the way (as in a shared
    // temporary folder) change nothing the rules are read from.
    Write("Other.txt", "x");
    std::filesystem::remove(Real("Other.txt"));
    Write("Config/Other.ini", "x");
    std::filesystem::remove(Real("Config/Other.ini"));
    LoadBattleRules();
    EXPECT_EQ(BattleRulesFileReadings(), readings);
    EXPECT_EQ(MinDamage, 7);
    EXPECT_EQ(ExpCorrection[4], 30000);
    EXPECT_EQ(BadWound, -2500);
}

// Each change keeps what a careless check would compare (the size, or the
// size and the time) and must still be read.
TEST_F(BattleRulesReuseTest, EveryKindOfChangeIsRead)
{
    OS_SetPathStampClock(HourAhead);
    std::filesystem::create_directories(Real("Mods/Extra"));
    UseMods("Extra");
    ASSERT_EQ(ActiveModFolder, "Mods\\Extra\\");
    // Under the clock an hour ahead a write a moment ago counts as settled:
    // every state below gets times of its own, so that no two can share a
    // timestamp's tick.
    const int64_t day = static_cast<int64_t>(std::time(nullptr)) - 86400;
    SetWriteTime(Real("Mods/Extra"), day);
    struct TCase {
        const char* Name;
        std::function<void(BattleRulesReuseTest&, int64_t)> Change; // given the file's time
        int32_t Expected;
    };
    const TCase cases[] = {
        {"rewritten at the same size, another time",
         [](BattleRulesReuseTest& t, int64_t time) { t.Rules("Config/Options_AI.ini", 8, time + 60); }, 8},
        {"replaced by a file of the same size and time",
         [](BattleRulesReuseTest& t, int64_t time) {
             t.Rules("Config/Other.ini", 8, time);
             ASSERT_EQ(std::rename(t.Real("Config/Other.ini").c_str(), t.Real("Config/Options_AI.ini").c_str()), 0);
         },
         8},
        {"removed", [](BattleRulesReuseTest& t, int64_t) { std::remove(t.Real("Config/Options_AI.ini").c_str()); },
         5},
        // Last: the mod's copy stays.
        {"a copy in the mod's folder",
         [](BattleRulesReuseTest& t, int64_t) { t.Rules("Mods/Extra/Config/Options_AI.ini", 9); }, 9},
    };
    int64_t time = day;
    for (const TCase& c : cases) {
        time += 3600;
        Rules("Config/Options_AI.ini", 7, time);
        LoadBattleRules();
        ASSERT_EQ(MinDamage, 7) << c.Name;
        const int64_t readings = BattleRulesFileReadings();
        LoadBattleRules();
        ASSERT_EQ(BattleRulesFileReadings(), readings) << c.Name << ": the settled file is read once";
        c.Change(*this, time);
        LoadBattleRules();
        EXPECT_EQ(MinDamage, c.Expected) << c.Name;
    }
}

TEST_F(BattleRulesReuseTest, AFileChangedWithinItsTimestampsTickIsReadAgain)
{
    // Two writes a moment apart can share every time the file system keeps:
    // only a reading of a file settled for a while is reused.
    for (int value : {7, 8, 7, 8}) {
        Rules("Config/Options_AI.ini", value);
        LoadBattleRules();
        EXPECT_EQ(MinDamage, value);
    }
}

TEST_F(BattleRulesReuseTest, ANameInAnotherCaseThatTakesOverIsRead)
{
    // Where no file is spelled as asked, the folder's entries decide which
    // one is read: the first by the sorted names, and one spelled as asked
    // before all.
    OS_SetPathStampClock(HourAhead);
    const struct {
        const char* First;
        const char* Then;
    } cases[] = {{"options_ai.ini", "OPTIONS_AI.INI"}, {"OPTIONS_AI.INI", "Options_AI.ini"}};
    int64_t time = static_cast<int64_t>(std::time(nullptr)) - 86400;
    for (const auto& c : cases) {
        std::filesystem::remove_all(Real("Config"));
        time += 3600;
        Rules(std::string("Config/") + c.First, 7, time);
        SetWriteTime(Real("Config"), time);
        LoadBattleRules();
        ASSERT_EQ(MinDamage, 7) << c.First;
        Rules(std::string("Config/") + c.Then, 8, time);
        LoadBattleRules();
        EXPECT_EQ(MinDamage, 8) << c.Then;
    }
}
