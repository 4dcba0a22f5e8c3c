/*
 * Checks the top score table and the achievements that share its file: writing and reading, the
 * refusal of files that do not fit, the byte layout of an entry, and the texts and positions the
 * screens show. The tables live in the globals TopScoresState and AchievementsState, and the file
 * is found through the global SavesFolder, which the fixture points at a temporary folder. Tests
 * for refused files build a container directly through TDatFile, mark the tables, try to read and
 * then look for the marks. The remaining tests call small functions with fixed numbers.
 */
#include "screens/front/menus/Duskmarch_TopScores.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/files/QX9_System_DatFile.h"
#include "model/Support.h"
#include "screens/front/menus/Duskmarch_Achievements.h"
#include "screens/front/menus/Duskmarch_AchievementsState.h"
#include "screens/front/menus/Duskmarch_TopScoresState.h"
#include "tests/support/TestSupport.h"

namespace {

// Points the per-user folder at a fresh temporary folder for one test.
class TopScoresFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old folder is kept first, since the next line overwrites it. Both tables are emptied
        // as well, because an earlier test may have left entries in them.
        FOldSaves = SavesFolder;
        SavesFolder = Folder.ProgramPath();
        ResetTopScores();
        AchievementsState.Unlocked.clear();
    }
    void TearDown() override
    {
        // Puts the folder back before Folder is destroyed, so the global does not go on naming a
        // temporary folder that is gone.
        SavesFolder = FOldSaves;
        ResetTopScores();
        AchievementsState.Unlocked.clear();
    }
    // The test's own path to the file that the code under test reaches through SavesFolder and
    // TopScoreFilePath.
    std::string RealFile() const { return Folder.Path() + TopScoreFileName; }

    // Writes a container with the given sections: name, element size, count.
    struct TSection {
        const char* Name;
        int32_t ElementSize;
        int32_t Count;
    };
    // Builds files that the normal writer would not produce, such as one with a wrong element
    // size. The fill value goes into every byte of every section, so it sets the achievement
    // counts inside the entries too.
    void WriteContainer(const std::vector<TSection>& sections, uint8_t fill = 0) const
    {
        TDatFile file;
        file.Init();
        file.ClearEntries();
        for (const TSection& section : sections) {
            // The cast comes first so that the multiplication is done in size_t and not in 32
            // bits.
            std::vector<uint8_t> bytes(static_cast<size_t>(section.ElementSize) * section.Count, fill);
            file.WriteRecords(section.Name, bytes.data(), section.Count, section.ElementSize);
        }
        // A failed ASSERT leaves just this helper. The calling test is marked as failed but
        // carries on.
        ASSERT_TRUE(file.Save(48, TopScoreFilePath()));
    }
    // Marks the tables so that a read that takes nothing shows.
    static void MarkTables()
    {
        ResetTopScores();
        TopScoresState.Entries[0].Score = 777;
        TopScoresState.Achievements[0] = {4};
        // The count agrees with the one-value list above, so the marked tables are consistent in
        // themselves.
        TopScoresState.Entries[0].AchievementCount = 1;
    }
    static void ExpectTablesUntouched()
    {
        // Checked with ASSERT because the next lines index the first entry.
        ASSERT_EQ(TopScoresState.Entries.size(), static_cast<size_t>(TopScoreEntryCount));
        EXPECT_EQ(V(TopScoresState.Entries[0].Score), 777);
        EXPECT_EQ(TopScoresState.Achievements[0], std::vector<int32_t>{4});
    }

    TTempFolder Folder;

private:
    std::string FOldSaves;
};

TEST_F(TopScoresFileTest, DemonstrationEntriesRoundTripThroughTheFile)
{
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937 generator(12345);
    MakeDemoTopScores(generator);
    // Copies, because ResetTopScores below empties the tables before the file is read back.
    const std::vector<TTopScoreEntry> made = TopScoresState.Entries;
    const std::vector<std::vector<int32_t>> lists = TopScoresState.Achievements;
    ASSERT_TRUE(WriteTopScores());

    TDatFile file;
    file.Init();
    ASSERT_TRUE(file.Open(TopScoreFilePath()));
    ASSERT_EQ(file.Entries.size(), 2u);
    EXPECT_EQ(DatEntryName(file.Entries[0]), "TopScoresMain");
    EXPECT_EQ(V(file.Entries[0].ElementSize), 324u);
    EXPECT_EQ(V(file.Entries[0].ElementCount), 101u);
    EXPECT_EQ(DatEntryName(file.Entries[1]), "TopScoresVariable");
    EXPECT_EQ(V(file.Entries[1].ElementSize), 4u);
    // Entry i holds i achievements, from none in entry 0 to 100 in entry 100. The lists are stored
    // one after another, which makes 0 + 1 + ... + 100 = 100 * 101 / 2 = 5050 values.
    EXPECT_EQ(V(file.Entries[1].ElementCount), 5050u);
    file.Save(0);
    file.Done();

    // Without the reset the comparison below would succeed even if ReadTopScores took nothing from
    // the file.
    ResetTopScores();
    ASSERT_TRUE(ReadTopScores());
    ASSERT_EQ(TopScoresState.Entries.size(), made.size());
    // memcmp compares whole entries, including the unused characters of the strings and the filler
    // bytes between fields, so these have to survive the file as well.
    for (size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(std::memcmp(&TopScoresState.Entries[i], &made[i], sizeof(TTopScoreEntry)), 0) << "entry " << i;
    EXPECT_EQ(TopScoresState.Achievements, lists);

    // The demonstration values stay in their ranges.
    for (const TTopScoreEntry& entry : TopScoresState.Entries) {
        EXPECT_EQ(entry.UserName.Str(), "Hero Player");
        EXPECT_EQ(entry.ScenarioName.Str(), "The Sample March");
        EXPECT_GE(entry.Difficulty, 1);
        EXPECT_LE(entry.Difficulty, 3);
        EXPECT_EQ(entry.Score % 50, 0);
        EXPECT_EQ(V(entry.QuestsTotal), 60);
    }
    EXPECT_TRUE(TopScoreRowIcons(0).empty());
    // Row 9 has nine achievements, numbered from 1, and all of them have an icon.
    EXPECT_EQ(TopScoreRowIcons(9), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(TopScoresFileTest, MissingFileGetsTheDemonstrationAndIsReadBackNextTime)
{
    // The first call finds no file, makes the demonstration entries and writes them. After the
    // reset the second call has to return the same entries, which shows that it read the file.
    LoadOrMakeTopScores();
    ASSERT_FALSE(ReadWholeFile(RealFile()).empty());
    const std::vector<TTopScoreEntry> made = TopScoresState.Entries;
    ResetTopScores();
    LoadOrMakeTopScores();
    ASSERT_EQ(TopScoresState.Entries.size(), made.size());
    EXPECT_EQ(std::memcmp(TopScoresState.Entries.data(), made.data(), made.size() * sizeof(TTopScoreEntry)), 0);
    EXPECT_EQ(TopScoresState.Achievements[100].size(), 100u);
}

// The entry goes into the file as raw bytes, so its field offsets are the file format. Moving or
// resizing a field would make existing files unreadable or, worse, readable with wrong values.
TEST(TopScoresTest, EntryLayoutByteForByte)
{
    TTopScoreEntry entry = MakeEmptyTopScoreEntry();
    // Every byte of this number is different, so a swapped byte order would show: the lowest byte,
    // 0x04, must come first. The other hexadecimal values below serve the same purpose.
    entry.Id = 0x01020304;
    entry.UserName.Assign("Ann");
    entry.ScenarioName.Assign("Sc");
    entry.PlayTime.Assign("1:2:3");
    entry.Score = 500;
    entry.Experience = 0x0A0B0C0D;
    entry.Spare = 1234;
    entry.WoundsA = 0x1112;
    entry.WoundsB = 0x2122;
    entry.BattlesA = 0x3132;
    entry.BattlesB = 10;
    entry.QuestsDone = 0x4142;
    entry.QuestsTotal = 60;
    entry.Difficulty = 3;
    entry.AchievementCount = 9;
    uint8_t bytes[324];
    std::memcpy(bytes, &entry, sizeof(bytes));
    EXPECT_EQ(bytes[0], 0x04);
    EXPECT_EQ(bytes[3], 0x01);
    // A string is a length byte followed by its full room. UserName takes 1 + 128 bytes from
    // offset 4, so ScenarioName starts at 133 and PlayTime at 133 + 129 = 262.
    EXPECT_EQ(bytes[4], 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 5), 3), "Ann");
    EXPECT_EQ(bytes[8], 0);
    EXPECT_EQ(bytes[133], 2);
    EXPECT_EQ(bytes[134], 'S');
    EXPECT_EQ(bytes[262], 5);
    EXPECT_EQ(bytes[263], '1');
    // PlayTime takes 1 + 32 bytes and ends at 294. This is a filler byte that lets Score start at
    // the even offset 296, and it has to be zero.
    EXPECT_EQ(bytes[295], 0);
    // The shift binds more tightly than the or, so this puts the low and high byte together: 244 +
    // 1 * 256 = 500.
    EXPECT_EQ(bytes[296] | bytes[297] << 8, 500);
    EXPECT_EQ(bytes[300], 0x0D);
    EXPECT_EQ(bytes[303], 0x0A);
    EXPECT_EQ(bytes[304] | bytes[305] << 8, 1234);
    EXPECT_EQ(bytes[308], 0x12);
    EXPECT_EQ(bytes[310], 0x22);
    EXPECT_EQ(bytes[312], 0x32);
    EXPECT_EQ(bytes[314], 10);
    EXPECT_EQ(bytes[316], 0x42);
    EXPECT_EQ(bytes[318], 60);
    EXPECT_EQ(bytes[320], 3);
    EXPECT_EQ(bytes[321], 9);
    // The last two bytes fill the entry up to 324, a multiple of four, and are zero as well.
    EXPECT_EQ(bytes[322], 0);
    EXPECT_EQ(bytes[323], 0);
}

TEST_F(TopScoresFileTest, UnreadableFilesChangeNothing)
{
    struct TCase {
        const char* Label;
        std::vector<TSection> Sections;
    };
    // Each case breaks one rule: the entry size of 324, the number of 101 entries, the match
    // between counts and values, the value size of 4, or the presence of the main section. In the
    // third case all counts are zero, so three values are three too many. In the fourth the
    // section is empty, yet its element size alone is enough for a refusal.
    const std::vector<TCase> cases = {
        {"element size 320", {{TopScoresMainSection, 320, 101}}},
        {"100 entries", {{TopScoresMainSection, 324, 100}}},
        {"values the counts do not state", {{TopScoresMainSection, 324, 101}, {TopScoresVariableSection, 4, 3}}},
        {"values of 8 bytes", {{TopScoresMainSection, 324, 101}, {TopScoresVariableSection, 8, 0}}},
        {"no main section", {{TopScoresVariableSection, 4, 10}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        WriteContainer(c.Sections);
        // Marked anew for each case, so a read that changed the tables cannot affect the next one.
        // A refused file must leave the old tables whole, not half replaced.
        MarkTables();
        EXPECT_FALSE(ReadTopScores());
        ExpectTablesUntouched();
    }

    // The 15-byte empty container the achievements screen writes.
    WriteContainer({});
    EXPECT_EQ(ReadWholeFile(RealFile()).size(), 15u);
    MarkTables();
    EXPECT_FALSE(ReadTopScores());
    ExpectTablesUntouched();

    // Bytes that are no container at all.
    Folder.WriteFile(TopScoreFileName, std::string(400, 'x'));
    MarkTables();
    EXPECT_FALSE(ReadTopScores());
    ExpectTablesUntouched();
}

// With a count of 1 in each of the 101 entries the file would need 101 values and has none. This
// is the opposite of the case above, where there are more values than the counts state.
TEST_F(TopScoresFileTest, CountsTooLargeForTheValuesAreRefused)
{
    // Every count byte 1 but no values section would leave the lists unfilled.
    WriteContainer({{TopScoresMainSection, 324, 101}}, 1);
    MarkTables();
    EXPECT_FALSE(ReadTopScores());
    ExpectTablesUntouched();
}

TEST_F(TopScoresFileTest, OverlongStringLengthsAreClamped)
{
    ResetTopScores();
    // Both strings are filled to their full room first. Assign sets the length too, so the false
    // lengths have to be written after it.
    TopScoresState.Entries[3].UserName.Assign(std::string(128, 'n'));
    TopScoresState.Entries[3].PlayTime.Assign(std::string(32, 't'));
    TopScoresState.Entries[3].UserName.Length = 200;
    // PlayTime's characters start at offset 263 of a 324-byte entry, so trusting a length of 200
    // would read past the end of the entry.
    TopScoresState.Entries[3].PlayTime.Length = 200;
    // Written through the container directly: the writer itself keeps lists and counts in step.
    TDatFile file;
    file.Init();
    file.ClearEntries();
    // The records are added one at a time under the same section name and have to end up as one
    // section of 101 entries, since ReadTopScores refuses any other number. With all counts at
    // zero no values section is needed.
    for (const TTopScoreEntry& entry : TopScoresState.Entries)
        file.WriteRecords(TopScoresMainSection, &entry, 1, sizeof(entry));
    ASSERT_TRUE(file.Save(48, TopScoreFilePath()));
    file.Done();

    ResetTopScores();
    ASSERT_TRUE(ReadTopScores());
    // The length is cut to the room of the string, 128 or 32, and the file is still accepted,
    // unlike the structural faults tested above.
    EXPECT_EQ(TopScoresState.Entries[3].UserName.Length, 128);
    EXPECT_EQ(TopScoresState.Entries[3].PlayTime.Length, 32);
    EXPECT_EQ(TopScoresState.Entries[3].UserName.Str(), std::string(128, 'n'));
    EXPECT_EQ(TopScoresState.Entries[3].PlayTime.Str(), std::string(32, 't'));
}

TEST(TopScoresTest, ColumnTexts)
{
    struct TCase {
        uint16_t Done, Total;
        const char* Text;
    };
    for (const TCase& c : std::vector<TCase>{
             {10, 60, "17%"}, {1, 8, "12%"}, {3, 8, "38%"}, {0, 0, "0%"}, {5, 0, "0%"}, {60, 60, "100%"}}) {
        EXPECT_EQ(TopScoreQuestsText(c.Done, c.Total), c.Text) << c.Done << "/" << c.Total;
    }
    // Difficulties 1 to 4 have a text key. Any other value tried here gives nullptr, which a
    // caller has to check before using the result as a string.
    EXPECT_EQ(TopScoreDifficultyKey(0), nullptr);
    EXPECT_STREQ(TopScoreDifficultyKey(1), "Level1");
    EXPECT_STREQ(TopScoreDifficultyKey(4), "Level4");
    EXPECT_EQ(TopScoreDifficultyKey(5), nullptr);
    EXPECT_EQ(TopScoreDifficultyKey(255), nullptr);
}

TEST(TopScoresTest, RowIconsSkipValuesOutsideTheIconsWithoutGaps)
{
    ResetTopScores();
    // 0, 15 and -1 have no icon and are dropped. The others close up and keep their order, so 14
    // moves from the fourth place to the second.
    TopScoresState.Achievements[2] = {0, 3, 15, 14, -1, 1};
    EXPECT_EQ(TopScoreRowIcons(2), (std::vector<int32_t>{3, 14, 1}));
    // The last row is 100, so 101 is the first index outside the table. It gives an empty list and
    // no access past the end.
    EXPECT_TRUE(TopScoreRowIcons(101).empty());
    EXPECT_EQ(TopScoreIconX(500, 0), 510);
    // Icons start 10 to the right of the given position and stand 40 apart: 500 + 10 + 2 * 40 =
    // 590.
    EXPECT_EQ(TopScoreIconX(500, 2), 590);
    EXPECT_EQ(TopScoreRowY(30, 0), 110);
    // Rows start 80 below the given position and are 50 high: 30 + 80 + 9 * 50 = 560.
    EXPECT_EQ(TopScoreRowY(30, 9), 560);
}

TEST(TopScoresTest, WheelMovesTheBarOneStepWithinItsRange)
{
    struct TCase {
        float Position;
        int32_t Wheel;
        float Expected;
    };
    // The direction of the wheel counts, not its amount: 120 and 1 both move the bar by 0.005
    // towards 0, and -480 moves it one such step towards 1. Near an end the step is cut off, so
    // 0.002 becomes 0 and not -0.003.
    for (const TCase& c : std::vector<TCase>{{0.5f, 120, 0.495f},
                                             {0.5f, 1, 0.495f},
                                             {0.5f, -480, 0.505f},
                                             {0.5f, 0, 0.5f},
                                             {0.002f, 120, 0.0f},
                                             {0.998f, -120, 1.0f}}) {
        EXPECT_FLOAT_EQ(TopScoresWheelStep(c.Position, c.Wheel), c.Expected) << c.Position << " " << c.Wheel;
    }
}

TEST(AchievementsTest, TilesStandInRowsOfTen)
{
    struct TCase {
        int32_t Tile, X, Y;
    };
    // Tiles count from 1 and stand 100 apart, starting 40 inside the given corner. Tile 50 is in
    // column (50 - 1) % 10 = 9 and row (50 - 1) / 10 = 4, which gives X = 100 + 40 + 900 = 1040
    // and Y = 200 + 40 + 400 = 640.
    for (const TCase& c : std::vector<TCase>{{1, 140, 240}, {7, 740, 240}, {11, 140, 340}, {50, 1040, 640}}) {
        const TAchievementTilePlace place = AchievementTilePlace(100, 200, c.Tile);
        EXPECT_EQ(place.X, c.X) << c.Tile;
        EXPECT_EQ(place.Y, c.Y) << c.Tile;
    }
}

TEST(AchievementsTest, PlaceholderIconsAndHintsRepeatEveryFive)
{
    // Wrapping the entry in std::u16string compares the characters and not the address of the
    // text.
    EXPECT_EQ(std::u16string(AchievementHints[3]), u"Front long hint");
    EXPECT_EQ(std::u16string(AchievementHints[8]), u"Front long hint");
    EXPECT_EQ(std::u16string(AchievementIconNames[8]), u"Bless");
    EXPECT_EQ(std::u16string(AchievementIconNames[50]), u"Heal");
    EXPECT_EQ(std::u16string(AchievementHints[50]), u"Leader super puper very long hint");
}

TEST_F(TopScoresFileTest, MarkingTwiceKeepsOneEntry)
{
    MarkAchievementUnlocked(7);
    MarkAchievementUnlocked(7);
    // A second mark must not add a second entry. ASSERT is used because the lines below index the
    // list.
    ASSERT_EQ(AchievementsState.Unlocked.size(), 1u);
    EXPECT_EQ(AchievementsState.Unlocked[0].Number, 7);
    EXPECT_EQ(AchievementsState.Unlocked[0].Unlocked, 1);
    EXPECT_GT(AchievementsState.Unlocked[0].Time, 40000.0); // a date after 2009
    EXPECT_TRUE(IsAchievementUnlocked(7));
    EXPECT_FALSE(IsAchievementUnlocked(8));
}

TEST_F(TopScoresFileTest, AchievementStateFollowsTheTopScoresFile)
{
    // Without a file nothing is unlocked, but the call leaves an empty container of 15 bytes
    // behind. That changes what the next call finds.
    LoadAchievementState();
    EXPECT_TRUE(AchievementsState.Unlocked.empty());
    EXPECT_EQ(ReadWholeFile(RealFile()).size(), 15u);

    LoadAchievementState(); // the file exists now, even if empty
    std::vector<int32_t> numbers;
    for (const TUnlockedAchievement& entry : AchievementsState.Unlocked)
        numbers.push_back(entry.Number);
    // The existence of the file is enough to unlock these five numbers, although it holds no
    // scores.
    EXPECT_EQ(numbers, (std::vector<int32_t>{1, 2, 5, 14, 23}));
    LoadAchievementState();
    // Loading once more must leave five entries and not add the same numbers again.
    EXPECT_EQ(AchievementsState.Unlocked.size(), 5u);
    // Goes through every tile from 1 to the last, so a tile unlocked by mistake is found as well
    // as a missing one.
    for (int32_t tile = 1; tile <= AchievementTileCount; ++tile)
        EXPECT_EQ(IsAchievementUnlocked(tile), tile == 1 || tile == 2 || tile == 5 || tile == 14 || tile == 23);
}

} // namespace
