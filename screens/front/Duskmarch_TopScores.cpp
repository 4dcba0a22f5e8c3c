/*
 * Keeps the top scores as two parallel tables, the entries and each entry's list of achievement
 * numbers, and moves them to and from one container file. Row i of one table belongs to row i of
 * the other; the file stores all lists end to end, so the entries' count bytes are what splits
 * them again. LoadOrMakeTopScores reads the file if there is one, otherwise it fills both tables
 * with demo rows and writes them. The small functions at the end turn values into texts, icon
 * numbers, positions and scroll steps.
 */
#include "screens/front/Duskmarch_TopScores.h"

#include <chrono>
#include <cmath>
#include <cstring>

#include "engine/QX9_System.h"
#include "engine/QX9_System_DatFile.h"
#include "model/Support.h"
#include "screens/front/Duskmarch_Options.h"
#include "screens/front/Duskmarch_Replay.h"

std::vector<TTopScoreEntry> TopScoreEntries;
std::vector<std::vector<int32_t>> TopScoreAchievements;

const char* const TopScoreIconNames[TopScoreIconCount] = {
    "Bonus_DuelOfHonor",  "Bonus_BlessedWeapon",    "Bonus_FlameOfFaith",  "Bonus_Poisoned", "Charact_DistantArmor",
    "Bonus_HolySoul",     "Bonus_TournamentWinner", "Bonus_TerribleCurse", "Skill_Book",     "Bonus_Undead",
    "Charact_MeleeArmor", "Bonus_Counterblow",      "Charact_Health",      "Unit_Companion", "Unit_Mercenary",
};

TTopScoreEntry MakeEmptyTopScoreEntry()
{
    TTopScoreEntry entry;
    // Entries go to the file as raw bytes, so the whole record is cleared, unused string
    // characters included; otherwise stray memory would be written out.
    std::memset(&entry, 0, sizeof(entry));
    entry.Difficulty = 2;
    return entry;
}

void ResetTopScores()
{
    TopScoreEntries.assign(TopScoreEntryCount, MakeEmptyTopScoreEntry());
    TopScoreAchievements.assign(TopScoreEntryCount, {});
}

std::string TopScoreFilePath()
{
    return SavesFolder + TopScoreFileName;
}

namespace {

const TDatEntry* FindTopScoreSection(const TDatFile& file, const char* name)
{
    for (const TDatEntry& entry : file.Entries)
        if (DatEntryName(entry) == name)
            return &entry;
    return nullptr;
}

template <int N> void ClampShortString(ShortString<N>& text)
{
    // The length is read raw from the file and may claim more than the N characters the string
    // holds; cutting it keeps later reads inside the text.
    if (text.Length > N)
        text.Length = N;
}

// Reads both sections into the given tables; false on any mismatch.
bool ReadTopScoreSections(TDatFile& file, std::vector<TTopScoreEntry>& entries,
                          std::vector<std::vector<int32_t>>& lists)
{
    const TDatEntry* main = FindTopScoreSection(file, TopScoresMainSection);
    if (main == nullptr || main->ElementSize != sizeof(TTopScoreEntry) || main->ElementCount != TopScoreEntryCount)
        return false;
    entries.assign(TopScoreEntryCount, MakeEmptyTopScoreEntry());
    const uint32_t mainBytes = TopScoreEntryCount * sizeof(TTopScoreEntry);
    if (file.ReadRecords(TopScoresMainSection, entries.data(), 0, TopScoreEntryCount) != mainBytes)
        return false;

    uint32_t total = 0;
    for (TTopScoreEntry& entry : entries) {
        ClampShortString(entry.UserName);
        ClampShortString(entry.ScenarioName);
        ClampShortString(entry.PlayTime);
        total += entry.AchievementCount;
    }
    const TDatEntry* variable = FindTopScoreSection(file, TopScoresVariableSection);
    lists.assign(TopScoreEntryCount, {});
    // WriteTopScores writes no record here when every list is empty, so a missing section is
    // accepted as long as the entries' counts add up to 0.
    if (variable == nullptr)
        return total == 0;
    if (variable->ElementSize != sizeof(int32_t) || variable->ElementCount != total)
        return false;
    std::vector<int32_t> values(total);
    if (total > 0 && file.ReadRecords(TopScoresVariableSection, values.data(), 0, static_cast<int32_t>(total)) !=
                         total * sizeof(int32_t))
        return false;
    // Cuts the joined numbers back into rows. Counts of 2, 0 and 3 give row 0 the positions 0 and
    // 1, row 1 nothing and row 2 the positions 2 to 4.
    size_t next = 0;
    for (int32_t i = 0; i < TopScoreEntryCount; ++i) {
        lists[i].assign(values.begin() + static_cast<std::ptrdiff_t>(next),
                        values.begin() + static_cast<std::ptrdiff_t>(next + entries[i].AchievementCount));
        next += entries[i].AchievementCount;
    }
    return true;
}

} // namespace

// Reads into local tables and moves them over the shared ones only after both sections have
// passed, so a failed read leaves the current scores untouched.
bool ReadTopScores()
{
    TDatFile file;
    file.Init();
    bool read = false;
    std::vector<TTopScoreEntry> entries;
    std::vector<std::vector<int32_t>> lists;
    if (file.Open(TopScoreFilePath()))
        read = ReadTopScoreSections(file, entries, lists);
    file.Save(0);
    file.Done();
    if (!read)
        return false;
    TopScoreEntries = std::move(entries);
    TopScoreAchievements = std::move(lists);
    return true;
}

bool WriteTopScores()
{
    // Only the entries' size is checked, so TopScoreAchievements must be kept at the same length;
    // the loop indexes both with i.
    if (TopScoreEntries.size() != static_cast<size_t>(TopScoreEntryCount))
        ResetTopScores();
    TDatFile file;
    file.Init();
    file.ClearEntries();
    for (int32_t i = 0; i < TopScoreEntryCount; ++i) {
        TTopScoreEntry& entry = TopScoreEntries[i];
        std::vector<int32_t>& list = TopScoreAchievements[i];
        // The count and the list are one fact; the list is cut to what a
        // count byte can say.
        if (list.size() > 255)
            list.resize(255);
        entry.AchievementCount = static_cast<uint8_t>(list.size());
        file.WriteRecords(TopScoresMainSection, &entry, 1, sizeof(TTopScoreEntry));
        for (int32_t value : list)
            file.WriteRecords(TopScoresVariableSection, &value, 1, sizeof(int32_t));
    }
    const bool written = file.Save(48, TopScoreFilePath());
    file.Done();
    return written;
}

void MakeDemoTopScores(std::mt19937& generator)
{
    // r(n) gives 0 to n - 1, so n must be at least 1. Moving or adding a call changes the table a
    // given seed produces.
    auto r = [&generator](int32_t n) { return std::uniform_int_distribution<int32_t>(0, n - 1)(generator); };
    TopScoreEntries.assign(TopScoreEntryCount, MakeEmptyTopScoreEntry());
    TopScoreAchievements.assign(TopScoreEntryCount, {});
    for (int32_t i = 0; i < TopScoreEntryCount; ++i) {
        TTopScoreEntry& entry = TopScoreEntries[i];
        entry.Id = i * 111;
        entry.UserName.Assign("Hero Player");
        entry.ScenarioName.Assign("The Sample March");
        const int32_t h = 1 + r(5);
        // Starting at 10 keeps minutes and seconds at two digits, 10 to 59, so the time needs no
        // zero padding.
        const int32_t m = 10 + r(50);
        const int32_t s = 10 + r(50);
        entry.PlayTime.Assign(std::to_string(h) + ":" + std::to_string(m) + ":" + std::to_string(s));
        entry.Score = r(60) * 50;
        entry.Experience = 1000 + r(3000);
        entry.Spare = 1234;
        entry.BattlesA = static_cast<uint16_t>(10 + r(30));
        entry.BattlesB = 10;
        entry.QuestsDone = static_cast<uint16_t>(10 + r(50));
        entry.QuestsTotal = 60;
        entry.WoundsA = static_cast<uint16_t>(10 + r(20));
        entry.WoundsB = static_cast<uint16_t>(5 + r(10));
        entry.Difficulty = static_cast<uint8_t>(1 + r(3));
        entry.AchievementCount = static_cast<uint8_t>(i);
        for (int32_t v = 1; v <= i; ++v)
            TopScoreAchievements[i].push_back(v);
    }
}

void MakeDemoTopScores()
{
    std::mt19937 generator(TestMode() && RunOptions.Seeded
                               ? RunOptions.Seed
                               : static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    MakeDemoTopScores(generator);
}

void LoadOrMakeTopScores()
{
    // The demo table is made only when no file exists. A file that can't be read leaves the tables
    // as they were.
    if (FileExistsMask(TopScoreFilePath())) {
        ReadTopScores();
        return;
    }
    MakeDemoTopScores();
    WriteTopScores();
}

std::string TopScoreQuestsText(uint16_t done, uint16_t total)
{
    if (total == 0)
        return "0%";
    // In the default rounding mode an exact half goes to the even number: 1 of 8 is 12.5 and shows
    // 12%, 3 of 8 is 37.5 and shows 38%.
    const double percent = std::nearbyint(static_cast<double>(done) * 100.0 / total);
    return std::to_string(static_cast<int64_t>(percent)) + "%";
}

// Returns null for 0 or anything above 4, so the caller must check before using the text.
const char* TopScoreDifficultyKey(uint8_t difficulty)
{
    return difficulty >= 1 && difficulty <= 4 ? DifficultyTexts[difficulty] : nullptr;
}

int32_t TopScoreRowY(int32_t innerBorderY, int32_t row)
{
    return innerBorderY + 80 + 50 * row;
}

std::vector<int32_t> TopScoreRowIcons(int32_t entry)
{
    std::vector<int32_t> icons;
    if (entry < 0 || static_cast<size_t>(entry) >= TopScoreAchievements.size())
        return icons;
    // Numbers outside 1 to 14 are dropped and the rest close up in their order: 3, 20, 7 gives 3,
    // 7.
    for (int32_t value : TopScoreAchievements[entry])
        if (value >= 1 && value <= 14)
            icons.push_back(value);
    return icons;
}

int32_t TopScoreIconX(int32_t ml5X, int32_t k)
{
    return ml5X + 10 + 40 * k;
}

// Only the sign of wheelSum counts, so a large sum moves as far as a small one: 1/200 of the
// range. A positive sum goes towards 0, and the ends hold: 0.003 with a sum of 5 becomes 0.
float TopScoresWheelStep(float position, int32_t wheelSum)
{
    constexpr float Step = 1.0f / 200.0f;
    if (wheelSum > 0) {
        position -= Step;
        if (position < 0.0f)
            position = 0.0f;
    } else if (wheelSum < 0) {
        position += Step;
        if (position > 1.0f)
            position = 1.0f;
    }
    return position;
}
