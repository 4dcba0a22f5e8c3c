// The game's wiring list: installed whole it leaves only the harnesses'
// entries open, taken back it leaves the records as they were, and each row
// wires entries no other row touches.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "screens/Duskmarch_MapControl.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/battle/Duskmarch_Battle_Input.h"
#include "screens/battle/Duskmarch_Battle_Log.h"
#include "screens/battle/Duskmarch_Battle_Turn.h"
#include "screens/battle/field/Duskmarch_Battle_Effects.h"
#include "screens/front/Duskmarch_GameWiring.h"
#include "screens/front/Duskmarch_InterfaceCheck.h"
#include "screens/front/menus/Duskmarch_MainMenu.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/map/Duskmarch_MapHooks.h"
#include "screens/map/Duskmarch_MapScript.h"
#include "screens/map/events/Duskmarch_Event.h"

namespace {

// What the list leaves to others on purpose: the reproducible run's step
// before each shown frame and the test-mode harnesses of app/.
bool LeftToHarnesses(const std::string& entry)
{
    static const std::set<std::string> harnesses = {
        "ScreenPresent.BeforePresent", "BattleTurnHooks.PlayerDecision", "BattleInputHooks.CursorShown"};
    // This program's own record of the interface check's test.
    return harnesses.contains(entry) || entry.starts_with("CheckTestHooks.");
}

std::vector<std::string> Minus(const std::vector<std::string>& from, const std::vector<std::string>& taken)
{
    std::vector<std::string> rest;
    for (const std::string& name : from)
        if (std::find(taken.begin(), taken.end(), name) == taken.end())
            rest.push_back(name);
    return rest;
}

// Every entry the list may fill and still at its least behaviour: those of
// the start-up check and those of the records their users hold (the battle
// effects' scene services, the battle log's texts).
std::vector<std::string> OpenEntries()
{
    std::vector<std::string> open = MissingScreenInterfaces();
    for (std::string& entry : MissingInterfaceEntries("EffectsManager.Scene", InterfaceEntries(EffectsManager.Scene)))
        open.push_back(std::move(entry));
    const TLogTexts& texts = BattleLogTexts;
    const std::pair<const char*, bool> logTexts[] = {
        {"BattleLogTexts.Hint", texts.Hint == nullptr},
        {"BattleLogTexts.PersonageName", texts.PersonageName == nullptr},
        {"BattleLogTexts.WeaponName", texts.WeaponName == nullptr},
        {"BattleLogTexts.SpellName", texts.SpellName == nullptr},
        {"BattleLogTexts.BonusName", texts.BonusName == nullptr},
    };
    for (const auto& [name, empty] : logTexts)
        if (empty)
            open.emplace_back(name);
    return open;
}

// The records the list fills, each at its least behaviour for the test (the
// tests before it in the same program may have wired some), and as they were
// afterwards.
class GameWiringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Kept = std::make_tuple(MapControl, PlayServices, MapScreenHooks, EventScreenHooks, EventWindowHooks,
                               BattleInputHooks, BattleTurnHooks, ScreenPresent, BattleLogTexts, EffectsManager.Scene);
        std::tie(MapControl, PlayServices, MapScreenHooks, EventScreenHooks, EventWindowHooks, BattleInputHooks,
                 BattleTurnHooks, ScreenPresent, BattleLogTexts, EffectsManager.Scene) = decltype(Kept){};
    }
    void TearDown() override
    {
        std::tie(MapControl, PlayServices, MapScreenHooks, EventScreenHooks, EventWindowHooks, BattleInputHooks,
                 BattleTurnHooks, ScreenPresent, BattleLogTexts, EffectsManager.Scene) = Kept;
    }
    std::tuple<TMapControl, TPlayServices, TMapScreenHooks, TEventScreenHooks, TEventWindowHooks,
               TBattleInputHooks, TBattleTurnHooks, TScreenPresent, TLogTexts, TEffectsScene>
        Kept;
};

TEST_F(GameWiringTest, TheWholeListWiresEveryEntryButTheHarnessesAndTakesItBack)
{
    const std::vector<std::string> before = OpenEntries();
    InstallGameWiring();
    for (const std::string& entry : OpenEntries())
        EXPECT_TRUE(LeftToHarnesses(entry)) << entry << " is wired by no row";
    UninstallGameWiring();
    EXPECT_EQ(OpenEntries(), before);
}

TEST_F(GameWiringTest, EachRowWiresEntriesOfItsOwnAndTakesBackJustThose)
{
    // Each row alone, from the same start, so that an entry two rows set is
    // seen twice.
    const std::vector<std::string> before = OpenEntries();
    std::set<std::string> wired;
    for (const TWiring& row : GameWiring()) {
        const std::vector<std::string> open = OpenEntries();
        ASSERT_TRUE(InstallWiring(row.Name)) << row.Name;
        const std::vector<std::string> now = Minus(open, OpenEntries());
        EXPECT_FALSE(now.empty()) << row.Name << " wires nothing";
        for (const std::string& entry : now)
            EXPECT_TRUE(wired.insert(entry).second) << entry << " wired twice, again by " << row.Name;
        ASSERT_TRUE(UninstallWiring(row.Name)) << row.Name;
        EXPECT_EQ(OpenEntries(), open) << row.Name << " takes back other than it set";
    }
    EXPECT_EQ(OpenEntries(), before);
    EXPECT_FALSE(InstallWiring("NoSuchRow"));
    EXPECT_FALSE(UninstallWiring("NoSuchRow"));
}

// An entry another owner has put in since stays when the row is taken back:
// a harness's replacement outlives the wiring it replaced.
TEST(WireTest, TakingAnEntryBackLeavesAReplacementInPlace)
{
    struct TRecord {
        int32_t (*Value)() = nullptr;
    } record;
    auto own = [] { return 1; };
    auto replacement = [] { return 2; };
    Wire(TWireWay::Install, record, &TRecord::Value, own);
    EXPECT_EQ(record.Value(), 1);
    record.Value = replacement;
    Wire(TWireWay::Uninstall, record, &TRecord::Value, own);
    EXPECT_EQ(record.Value(), 2);
    record.Value = own;
    Wire(TWireWay::Uninstall, record, &TRecord::Value, own);
    EXPECT_EQ(record.Value, nullptr);
}

} // namespace
