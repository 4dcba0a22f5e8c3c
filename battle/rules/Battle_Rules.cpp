#include "battle/rules/Battle_Rules.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "engine/QX9_System_Script.h"
#include "model/FixedPoint.h"
#include "model/Support.h"
#include "platform/os/OS_PathStamp.h"

bool UseRetreat = true;
bool FriendlyFear = false;
int32_t BattleEndTurn = 25;
int32_t MinDamage = 5;
int32_t MinManaCost = 5;
TRangeArray<int64_t, 1, 6> ExpCorrection = {{10000, 40000, 10000, 10000, 10000, 10000}};
int64_t BadWound = -2500;
bool AnimationWait = false;

namespace {

// The reader's defaults differ from the built-in values in entries 4 and 6.
constexpr float ExpCorrectionDefaults[6] = {1, 4, 1, 3, 1, 3};

std::atomic<int32_t> RulesHolds{0};
// The rules were read within the holds alive now.
std::atomic<bool> RulesRead{false};

int64_t ToFixed(float value)
{
    return RoundHalfEven(static_cast<long double>(value) * 10000);
}

} // namespace

void ResetBattleRules()
{
    UseRetreat = true;
    FriendlyFear = false;
    BattleEndTurn = 25;
    MinDamage = 5;
    MinManaCost = 5;
    ExpCorrection = {{10000, 40000, 10000, 10000, 10000, 10000}};
    BadWound = -2500;
}

namespace {

constexpr const char* RulesFileName = "Options_AI.ini";

struct TRuleValues {
    bool UseRetreat;
    bool FriendlyFear;
    int32_t BattleEndTurn;
    int32_t MinDamage;
    int32_t MinManaCost;
    TRangeArray<int64_t, 1, 6> ExpCorrection;
    int64_t BadWound;
};

// The last reading of the file and the stamps of the places it was looked
// for: every battle set-up asks for the rules, and a listing and a parse
// each time cost more than the world's frame can spare. A reading is
// reused while no stamp changed, so a changed file still takes effect at
// the next battle.
struct TRulesReading {
    bool Valid = false;
    std::vector<std::string> Candidates;
    std::vector<TOSPathStamp> Stamps;
    TRuleValues Values{};
};
std::mutex ReadingLock;
TRulesReading LastReading;
int64_t Readings = 0;

void ReadRulesFile()
{
    ResetBattleRules();
    const std::string path = GetConfigFilePath(RulesFileName);
    if (path.empty())
        return;
    TScript script(path, true);
    // A file without the section reads every key as missing.
    if (!script.SelectSection("DefaultRules"))
        script.CurrentSection = -1;
    UseRetreat = script.ReadBool("UseRetreat", 1);
    FriendlyFear = script.ReadBool("FriendlyFear", 1);
    BattleEndTurn = script.ReadInteger("BattleEndTurn", 1, 25);
    MinDamage = script.ReadInteger("MinDamage", 1, 5);
    MinManaCost = script.ReadInteger("MinManaCost", 1, 5);
    for (int k = 1; k <= 6; ++k)
        ExpCorrection[k] = ToFixed(script.ReadFloat("ExpCorrection", k, ExpCorrectionDefaults[k - 1]));
    // Negated before the rounding: the most negative fixed value has no
    // negative, so a huge negative setting must saturate the other way.
    BadWound = ToFixed(-script.ReadFloat("BadWound", 1, 0.25f));
}

} // namespace

void LoadBattleRules()
{
    const std::vector<std::string> candidates = ConfigFileCandidates(RulesFileName);
    // Taken before the reading: a change made while it runs shows next time.
    std::vector<TOSPathStamp> stamps;
    for (const std::string& candidate : candidates)
        stamps.push_back(OS_GetPathStamp(candidate));
    std::lock_guard<std::mutex> lock(ReadingLock);
    TRulesReading& last = LastReading;
    const bool settled =
        std::all_of(stamps.begin(), stamps.end(), [](const TOSPathStamp& stamp) { return stamp.Settled; });
    if (settled && last.Valid && last.Candidates == candidates && last.Stamps == stamps) {
        const TRuleValues& v = last.Values;
        UseRetreat = v.UseRetreat;
        FriendlyFear = v.FriendlyFear;
        BattleEndTurn = v.BattleEndTurn;
        MinDamage = v.MinDamage;
        MinManaCost = v.MinManaCost;
        ExpCorrection = v.ExpCorrection;
        BadWound = v.BadWound;
        return;
    }
    ReadRulesFile();
    ++Readings;
    last.Valid = true;
    last.Candidates = candidates;
    last.Stamps = std::move(stamps);
    last.Values = {UseRetreat, FriendlyFear, BattleEndTurn, MinDamage, MinManaCost, ExpCorrection, BadWound};
}

int64_t BattleRulesFileReadings()
{
    std::lock_guard<std::mutex> lock(ReadingLock);
    return Readings;
}

void LoadBattleRulesForBattle()
{
    if (RulesHolds.load() > 0 && RulesRead.load())
        return;
    LoadBattleRules();
    RulesRead = RulesHolds.load() > 0;
}

TBattleRulesHold::TBattleRulesHold()
{
    ++RulesHolds;
}

TBattleRulesHold::~TBattleRulesHold()
{
    if (--RulesHolds == 0)
        RulesRead = false;
}
