/*
 * Checks the battle log from queued action to drawn text, along with the forecast text and the
 * names the game shows or files. Actions enter a queue with a due time, a flush turns the due ones
 * into lines of coloured segments, and the wrapper breaks a line to a width. The texts come
 * through callbacks, so fixture functions give fixed words and the expected strings can be written
 * out in full. Two tests work on shared globals (the playback's log state, and the language, army
 * and save settings) and set them back at their end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "model/Support.h"
#include "model/save/SaveNames.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/tables/Global_Texts.h"
#include "model/world/World_Tables.h"
#include "platform/os/OS.h"
#include "screens/battle/Duskmarch_BattleLogState.h"
#include "screens/battle/Duskmarch_Battle_Log_Private.h"
#include "screens/battle/Duskmarch_Battle_Turn_Private.h"
#include "screens/kit/panels/Duskmarch_PersPanels.h"
#include "screens/map/saves/Duskmarch_SavedGames.h"
#include "tests/support/TestSupport.h"

namespace {

// A key outside this table comes back in brackets, so the expected text shows which key was asked
// for: Shield_Full_Block reads "[Shield_Full_Block]".
std::string FixtureHint(const std::string& key)
{
    if (key == "Health_Dec")
        return "Health lost";
    if (key == "Health_Inc")
        return "Health gained";
    if (key == "Spell_Inc")
        return "Mana";
    if (key == "Spell_Dec")
        return "Mana spent";
    if (key == "Target_Defeated")
        return "Defeated!";
    if (key == "Initiative_Title")
        return "Initiative";
    return "[" + key + "]";
}

// Any side but 1 is a foe, so side 2, slot 3 reads "Foe3".
std::string FixtureName(int32_t side, int32_t slot)
{
    return (side == 1 ? "Hero" : "Foe") + std::to_string(slot);
}

std::string FixtureWeapon(int32_t, int32_t)
{
    return "Sword";
}

std::string FixtureSpell(int32_t spell)
{
    return "Spell" + std::to_string(spell);
}

TLogTexts Texts()
{
    TLogTexts t;
    t.Hint = FixtureHint;
    t.PersonageName = FixtureName;
    t.WeaponName = FixtureWeapon;
    t.SpellName = FixtureSpell;
    return t;
}

TBattleAction Action(uint8_t mode, int32_t side, int32_t slot, int32_t targetSide, int32_t targetSlot)
{
    TBattleAction a;
    // The callers fill in only the fields they need. The zeroes make the rest read as no change
    // and no added effect, so no extra text gets into the lines.
    std::memset(&a, 0, sizeof a);
    a.Mode = mode;
    a.Side = side;
    a.Slot = slot;
    a.TargetSide = targetSide;
    a.TargetSlot = targetSlot;
    return a;
}

// Joins the words and drops the colours, so the tests check colours on the segments themselves.
std::string Plain(const TLogLine& line)
{
    std::string s;
    for (const TLogSegment& seg : line)
        s += seg.Text;
    return s;
}

} // namespace

TEST(BattleLogQueue, MovesAreDroppedAndDeathsLoseTheirTarget)
{
    TBattleLogQueue q;
    q.Queue(Action(mMove, 1, 1, 2, 1), 900);
    q.Queue(Action(mMoveTo, 1, 1, 2, 1), 900);
    q.Queue(Action(mRetreat, 1, 1, 0, 0), 900);
    EXPECT_TRUE(q.Pending.empty());
    // The death is queued with side 1, slot 1 as its target, and the stored entry must hold target
    // side 0. The flushed line therefore names only Foe3 and its loss.
    TBattleAction death = Action(mDie, 2, 3, 1, 1);
    death.Delta.HitsChange = -7;
    q.Queue(death, 900);
    // An assertion that ends the test here, since the next line indexes the first entry.
    ASSERT_EQ(q.Pending.size(), 1u);
    EXPECT_EQ(q.Pending[0].Action.TargetSide, 0);
    const std::vector<TLogLine> lines = q.Flush(900, Texts());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Plain(lines[0]), "Foe3 -> Health lost -7 / ");
}

// A spell's cast is told by its target's answer: cursed when it stands,
// dead when the spell fells it. Either way the caster's line is written,
// the death's own line having no target part.
TEST(BattleLogQueue, ASpellNamesItsCasterWhetherItsTargetStandsOrFalls)
{
    const struct {
        uint8_t Mode;
        std::vector<std::string> Lines;
    } rows[] = {
        {mCursed, {"Hero1 -> Spell5 -> Foe2", "Foe2 -> Health lost -12 / "}},
        {mDie, {"Hero1 -> Spell5 -> Foe2", "Foe2 -> Health lost -12 / "}},
    };
    for (const auto& row : rows) {
        // Widened to an int because a uint8_t would be printed as a character, not as the mode's
        // number.
        SCOPED_TRACE(int32_t{row.Mode});
        TBattleAction answer = Action(row.Mode, 2, 2, 1, 1);
        answer.Delta.HitsChange = -12;
        // The answer belongs to Foe2 and its target is the caster, Hero1. Effect 5 becomes
        // "Spell5" in the caster's line, and the -12 goes to Foe2's own line.
        answer.Delta.AddedEffects[1] = 5;
        TBattleLogQueue q;
        q.Queue(answer, 900);
        std::vector<std::string> lines;
        for (const TLogLine& line : q.Flush(900, Texts()))
            lines.push_back(Plain(line));
        EXPECT_EQ(lines, row.Lines);
    }
}

TEST(BattleLogQueue, EntriesWaitForTheirTimeAndReuseFreedRecords)
{
    TBattleLogQueue q;
    q.Queue(Action(mFight, 1, 1, 2, 2), 1000);
    q.Queue(Action(mFight, 1, 2, 2, 2), 2000);
    // An entry is written once the time reaches its due time: nothing at 999, one line at 1000.
    EXPECT_EQ(q.Flush(999, Texts()).size(), 0u);
    EXPECT_EQ(q.Flush(1000, Texts()).size(), 1u);
    // A flushed record stays in the list with its due time at 0, which marks it free. The next
    // entry takes that place, so the list still holds two records after a third action is queued.
    EXPECT_EQ(q.Pending[0].Due, 0);
    q.Queue(Action(mFight, 1, 3, 2, 2), 3000);
    EXPECT_EQ(q.Pending.size(), 2u);
    EXPECT_EQ(q.Pending[0].Due, 3000);
    // The records are now due at 3000 and 2000, so 1500 writes neither.
    EXPECT_EQ(q.Flush(1500, Texts()).size(), 0u);
}

TEST(BattleLogFormat, LinesAndColours)
{
    // The blow gives two lines: who struck whom with what, then the changes, told under the name
    // of the acting Hero2 and not the target's.
    TBattleAction hit = Action(mFight, 1, 2, 2, 4);
    hit.Delta.HitsChange = -12;
    hit.Delta.StatChange[2] = 1;
    const std::vector<TLogLine> lines = FormatBattleLogEntry(hit, Texts());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Plain(lines[0]), "Hero2 -> Sword -> Foe4");
    EXPECT_EQ(lines[0][0].Colour, LogColourSide1);
    EXPECT_EQ(lines[0][1].Colour, LogColourText);
    EXPECT_EQ(lines[0][2].Colour, LogColourSide2);
    EXPECT_EQ(Plain(lines[1]), "Hero2 -> Health lost -12 / Initiative +1 / ");

    // A blessing names its target first.
    TBattleAction bless = Action(mBlessed, 2, 1, 2, 3);
    bless.Delta.AddedEffects[1] = 9;
    const std::vector<TLogLine> blessed = FormatBattleLogEntry(bless, Texts());
    // The blessing changes no hits or stats, so there is no second line.
    ASSERT_EQ(blessed.size(), 1u);
    EXPECT_EQ(Plain(blessed[0]), "Foe3 -> Spell9 -> Foe1");
    EXPECT_EQ(blessed[0][0].Colour, LogColourSide2);

    // A spell action without a spell and without changes writes nothing.
    EXPECT_TRUE(FormatBattleLogEntry(Action(mSpell, 1, 1, 2, 1), Texts()).empty());
}

TEST(BattleForecast, FixtureChangeRecord)
{
    TPersonageDelta d;
    std::memset(&d, 0, sizeof d);
    d.HitsChange = -12;
    d.StatChange[2] = 1;
    d.ManaChange = 3;
    d.Dead = 1;
    // The parts are joined by "#\" with none after the last. Hits and stats carry their sign,
    // while mana shows its size only: -4 below reads "Mana spent = 4", the sign choosing the word.
    EXPECT_EQ(FormatForecast(d, FixtureHint), "Health lost -12#\\Initiative +1#\\Mana = 3#\\Defeated!");

    // Cleared again, or the stat change and the death of the first record would show in the second
    // text.
    std::memset(&d, 0, sizeof d);
    d.HitsChange = 5;
    d.ManaChange = -4;
    d.ShieldBlocked = 1;
    d.Immune = 1;
    EXPECT_EQ(FormatForecast(d, FixtureHint),
              "Health gained +5#\\Mana spent = 4#\\[Shield_Full_Block]#\\[Physically_Invulnerable]");

    std::memset(&d, 0, sizeof d);
    EXPECT_EQ(FormatForecast(d, FixtureHint), "");
}

TEST(BattleLogQueue, ThePlaybackQueueReachesTheLogLines)
{
    // The log state is shared by the whole program, so entries left by another test would add
    // lines here. It is emptied again at the end.
    BattleLogState.Entries.Clear();
    BattleLogState.Lines.clear();
    BattleLogTexts = Texts();
    TBattleAction hit = Action(mShoot, 2, 1, 1, 3);
    QueueBattleLogEntry(Action(mMove, 2, 1, 0, 0), 1800);
    QueueBattleLogEntry(hit, 1800);
    FlushBattleLog(1799);
    EXPECT_TRUE(BattleLogState.Lines.empty());
    FlushBattleLog(1800);
    ASSERT_EQ(BattleLogState.Lines.size(), 1u);
    EXPECT_EQ(Plain(BattleLogState.Lines[0]), "Foe1 -> Sword -> Hero3");
    BattleLogState.Entries.Clear();
    BattleLogState.Lines.clear();
    BattleLogTexts = TLogTexts();
}

// A width of 10 a character: lines break at the last blank that keeps them
// within the width, each piece in its segment's colour, blanks at a break
// dropped, a word glued to the one before it kept beside it.
TEST(BattleLogWrap, LinesBreakAtBlanksWithinTheWidth)
{
    const auto tenEach = [](const std::string& text) { return static_cast<int32_t>(text.size()) * 10; };
    const auto joined = [](const std::vector<TLogLine>& lines) {
        std::string text;
        for (const TLogLine& line : lines) {
            for (const TLogSegment& segment : line)
                text += segment.Text + "@" + std::to_string(segment.Colour) + "|";
            text += "\n";
        }
        return text;
    };
    const TLogLine line = {{"Aldric hits", LogColourSide1}, {" -> ", LogColourText}, {"Dunstan", LogColourSide2},
                           {": wounded", LogColourText}};
    // The plus turns the lambda, which captures nothing, into a plain function pointer.
    EXPECT_EQ(joined(WrapBattleLogLine(line, 1000, +tenEach)),
              "Aldric hits@32768| -> @0|Dunstan@8388608|: wounded@0|\n");
    // "Aldric hits ->" is 14 characters, 140 wide, and fits in 150. "Dunstan: wounded" is 16, so
    // 160, and breaks at its blank, while the colon stays beside the name in its own colour.
    EXPECT_EQ(joined(WrapBattleLogLine(line, 150, +tenEach)), "Aldric hits@32768| ->@0|\nDunstan@8388608|:@0|\nwounded@0|\n");
    // A word wider than the width stands alone.
    EXPECT_EQ(joined(WrapBattleLogLine({{"a Dunstanwaterford b", LogColourText}}, 50, +tenEach)),
              "a@0|\nDunstanwaterford@0|\nb@0|\n");
}

// A hero's, an army's and a save's name in each language, through the places
// where the game shows them or names a file after them: what reaches the font
// is the name's own letters, and what reaches the disk is UTF-8 of them.
namespace {

struct TNameCase {
    const char* Language;
    std::u16string Hero, Army, Weapon, Save;
};

const TNameCase NameCases[] = {
    {"rus", u"Сэр Халлан", u"Рыжий Джори", u"Владение мечом", u"Перед мостом"},
    {"eng", u"Ser Hallan", u"Red Jory", u"Sword play", u"Before the bridge"},
    {"fra", u"Sire Hallan", u"Jory le Roux", u"Épée", u"Avant l’été"},
};

// The callbacks below get only a side and a slot, so the case reaches them through this pointer.
// It must be set before a line is formatted, as they read it without a null check.
const TNameCase* Current = nullptr;

std::string CaseName(int32_t side, int32_t)
{
    return WideToGameAnsi(side == 1 ? Current->Hero : Current->Army);
}

std::string CaseWeapon(int32_t, int32_t)
{
    return WideToGameAnsi(Current->Weapon);
}

std::string Utf8(const std::u16string& text)
{
    return OS_WideToMultiByte(CP_UTF8, text);
}

} // namespace

TEST(GameTextNames, EachNameIsDrawnAndFiledInItsOwnLetters)
{
    TTempFolder folder;
    const std::string keptSaves = SavesFolder;
    SavesFolder = folder.ProgramPath();
    const int32_t keptArmies = ArmyCount;
    // Puts army 2, whose name the test replaces, within the count.
    ArmyCount = 3;
    const std::u16string keptArmy = ArmyTexts[2].Name;
    for (const TNameCase& c : NameCases) {
        SCOPED_TRACE(c.Language);
        // Set before any name of the case is converted, so each is checked under its own language.
        SetGameLanguage(c.Language);
        Current = &c;

        // The battle log: the line the rules write, as its font gets it.
        TLogTexts texts;
        texts.PersonageName = CaseName;
        texts.WeaponName = CaseWeapon;
        TBattleAction strike;
        // With no spell and no changes in the strike, only the weapon's line is written, and the
        // hint and spell callbacks can stay unset.
        std::memset(&strike, 0, sizeof strike);
        strike.Mode = mFight;
        strike.Side = 1;
        strike.Slot = 1;
        strike.TargetSide = 2;
        strike.TargetSlot = 1;
        const std::vector<TLogLine> lines = FormatBattleLogEntry(strike, texts, 0, 0);
        ASSERT_EQ(lines.size(), 1u);
        std::u16string drawn;
        for (const TLogSegment& segment : lines[0])
            drawn += OS_AnsiToWide(segment.Text);
        EXPECT_EQ(Utf8(drawn), Utf8(c.Hero + u" -> " + c.Weapon + u" -> " + c.Army));

        // The panels, pop-ups and the turn queue: a soldier's own name.
        TPersonage soldier{};
        soldier.UnitType = 7;
        soldier.Name.Assign(WideToGameAnsi(c.Hero));
        EXPECT_EQ(Utf8(PersonageDisplayName(soldier)), Utf8(c.Hero));

        // An army's name where the building screen tells of it.
        ArmyTexts[2].Name = c.Army;
        // The army's number stands before its name, hence "#2 ".
        EXPECT_EQ(Utf8(OS_AnsiToWide(GetArmyLogName(2))), "#2 " + Utf8(c.Army));

        // Files: the battle snapshot after the army, a save after its name.
        EXPECT_EQ(OS_AnsiToFileName(WideToGameAnsi(c.Army)), Utf8(c.Army));
        EXPECT_EQ(SaveFileNameFor(c.Save, ".sav"), Utf8(c.Save) + ".sav");
        // The way back: the listed name is the file's name without its extension, in the letters
        // the save was given.
        EXPECT_EQ(Utf8(SaveListedName(Utf8(c.Save) + ".sav")), Utf8(c.Save));
    }
    Current = nullptr;
    ArmyTexts[2].Name = keptArmy;
    ArmyCount = keptArmies;
    SavesFolder = keptSaves;
    // The other globals return to the values kept above; the language is set to English whatever
    // it was before.
    SetGameLanguage("eng");
}
