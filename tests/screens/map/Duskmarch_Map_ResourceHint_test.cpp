// The lines of the map's resource hint on a small world: which buildings
// are listed and with what amount, the hero's own income, the mercenaries'
// pay, and the six figures of the panel with their list styles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/files/QX9_System_Ini.h"
#include "model/ai/AIMain_Settings.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/world/World_Tables.h"
#include "screens/front/Duskmarch_Loading.h"
#include "screens/map/Duskmarch_Map_Private.h"
#include "tests/support/GameStateReset.h"
#include "tests/support/WorldBuilder.h"

namespace {

// Keeps one char per UTF-16 unit, so it is right only for ASCII text. The names and captions set
// up in this fixture are all ASCII.
std::string Narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

// "text | amount | gold | style" of each line.
std::vector<std::string> Describe(const std::vector<TResourceHintLine>& lines)
{
    std::vector<std::string> out;
    // One string per line lets a whole list be compared at once, and a failed case prints readable
    // text. An empty amount leaves two blanks between its bars, as in "Gold: 1000 |  | - | 3".
    for (const TResourceHintLine& line : lines)
        out.push_back(Narrow(line.Text) + " | " + Narrow(line.Amount) + " | " + (line.Gold ? "gold" : "-") + " | " +
                      std::to_string(line.Style));
    return out;
}

class MapResourceHintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGameState();
        // The fixture owns this table. TearDown deletes it and clears the pointer, so nothing
        // later reads freed texts.
        TextsIni = new TIniFile();
        TextsIni->LoadFromMemory("Texts.ini", "[Texts]\nMapGold_Eng=Gold:\nMapIncome_Eng=Income:\n"
                                              "DailyIncome_Eng=/day\nMapCastles_Eng=Castles:\n"
                                              "MapPersonages_Eng=Personages:\nMapMercenaries_Eng=Mercenaries:\n"
                                              "MapFollowers_Eng=Followers:\nHeroIncome_Eng=Own income\n");
        // Buildings 1 and 2 the player's, 3 another army's.
        SizeWorldTables(1, 3);
        // Buildings count from 1 and this array from 0, hence names[b - 1].
        const char16_t* const names[] = {u"Mill", u"Keep", u"Abbey"};
        for (int32_t b = 1; b <= 3; b++) {
            BuildingTexts[b].Name = names[b - 1];
            GameBuildings[static_cast<size_t>(b)].OwnerArmy = b == 3 ? 1 : PlayerArmy;
        }
        // Mill has income but an empty treasury and Keep the reverse, so each mode lists exactly
        // one of them. Abbey has both, so it would show up in either mode if the owner were not
        // checked.
        MapBuildings[1].IncomeBonus = 50;
        MapBuildings[2].IncomeBonus = 0;
        MapBuildings[3].IncomeBonus = 70;
        GameBuildings[1].Treasury = 0;
        GameBuildings[2].Treasury = 120;
        GameBuildings[3].Treasury = 90;
        GameDifficulty = 2;
        DifficultyRules[2].HeroIncome = 100;
        ArmyUnits[static_cast<size_t>(PlayerArmy)][1].UnitType = 1;
        TGameArmy& army = GameArmies[static_cast<size_t>(PlayerArmy)];
        army.Gold = 1000;
        army.DailyBalance = -15;
        // The castles figure follows this count, not the buildings owned: the player holds two
        // here and the line still says 1.
        army.StrongholdCount = 1;
        army.PersonageCount = 4;
        army.SupportLimit = 6;
        army.OtherHireCount = 2;
    }
    void TearDown() override
    {
        delete TextsIni;
        TextsIni = nullptr;
        ResetGameState();
    }
};

TEST_F(MapResourceHintTest, LinesByScenarioDifficultyHeroAndMercenaries)
{
    const std::vector<std::string> figures = {
        "Gold: 1000 |  | - | 3",   "Income: -15/day |  | - | 0",  "Castles: 1 |  | - | 3",
        "Personages: 4/6 |  | - | 0", "Mercenaries: 2 |  | - | 3", "Followers: 2 |  | - | 3",
    };
    const struct {
        const char* Case;
        bool Treasury;
        // Goes into the difficulty's HeroIncome, which scales the buildings' income: 50 * 85 / 100
        // = 42.5, shown as +42. The treasury case sets 130 and still expects the plain 120.
        int32_t Percent;
        // The hero's own DailyIncome, not the difficulty field of the same name. At 0 no line is
        // expected.
        uint8_t HeroIncome;
        int32_t Mercenaries;
        int32_t Pay;
        // The mercenaries' line is expected when either their number or their pay is not zero, and
        // left out when both are.
        std::vector<std::string> Head; // the lines before the six figures
    } cases[] = {
        // Income: only buildings with an income, scaled by the difficulty.
        {"income at 100%", false, 100, 0, 0, 0, {"Mill | +50 | gold | -1"}},
        {"income at 130%", false, 130, 0, 0, 0, {"Mill | +65 | gold | -1"}},
        {"income at 85%, rounded down", false, 85, 0, 0, 0, {"Mill | +42 | gold | -1"}},
        // Treasury: only buildings holding gold, by their treasury.
        {"treasury", true, 130, 0, 0, 0, {"Keep | 120 | gold | -1"}},
        {"hero's income", false, 100, 25, 0, 0, {"Mill | +50 | gold | -1", "Own income | +25 | - | -1"}},
        {"mercenaries paid", false, 100, 0, 2, -30, {"Mill | +50 | gold | -1", "Mercenaries: | -30 | gold | -1"}},
        {"mercenaries unpaid", false, 100, 0, 2, 0, {"Mill | +50 | gold | -1", "Mercenaries: | 0 | gold | -1"}},
        {"pay without mercenaries", false, 100, 0, 0, -8, {"Mill | +50 | gold | -1", "Mercenaries: | -8 | gold | -1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // The cases share one world with no reset between them, so each pass must write all five
        // inputs.
        MapStory.TreasuryMode = c.Treasury ? 1 : 0;
        DifficultyRules[2].HeroIncome = c.Percent;
        MapStory.Heroes[1].DailyIncome = c.HeroIncome;
        TGameArmy& army = GameArmies[static_cast<size_t>(PlayerArmy)];
        army.MercenaryCount = c.Mercenaries;
        army.Upkeep = c.Pay;
        std::vector<std::string> expected = c.Head;
        expected.insert(expected.end(), figures.begin(), figures.end());
        // The mercenaries are the last figure but one, and their count changes by case, so the
        // entry copied from the table is replaced. A figure added or moved there must move this
        // index too.
        expected[expected.size() - 2] = "Mercenaries: " + std::to_string(c.Mercenaries) + " |  | - | 3";
        EXPECT_EQ(Describe(ResourceHintLines()), expected);
    }
}

TEST_F(MapResourceHintTest, NoPlayerArmyGivesNoLines)
{
    // PlayerArmy now points past the end of the table, so the hint has to check for the army
    // before reading it.
    GameArmies.clear();
    EXPECT_TRUE(ResourceHintLines().empty());
}

} // namespace
