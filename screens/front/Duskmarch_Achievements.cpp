/*
 * Keeps the list of unlocked achievements in memory and supplies the icons, hints and positions of
 * their tiles. LoadAchievementState fills the list through MarkAchievementUnlocked, and
 * IsAchievementUnlocked searches it. Tiles count from 1, so entry 0 of both tables is an empty
 * filler.
 */
#include "screens/front/Duskmarch_Achievements.h"

#include <ctime>

#include "engine/QX9_System.h"
#include "engine/QX9_System_DatFile.h"
#include "screens/front/Duskmarch_TopScores.h"

// A row repeats its five names twice for ten tiles, and five rows make fifty entries after the
// filler.
#define DUSKMARCH_ACHIEVEMENT_ROW(a, b, c, d, e) a, b, c, d, e, a, b, c, d, e
#define DUSKMARCH_ACHIEVEMENT_ALL(a, b, c, d, e)                                                                       \
    DUSKMARCH_ACHIEVEMENT_ROW(a, b, c, d, e), DUSKMARCH_ACHIEVEMENT_ROW(a, b, c, d, e),                                \
        DUSKMARCH_ACHIEVEMENT_ROW(a, b, c, d, e), DUSKMARCH_ACHIEVEMENT_ROW(a, b, c, d, e),                            \
        DUSKMARCH_ACHIEVEMENT_ROW(a, b, c, d, e)

const char16_t* const AchievementIconNames[AchievementTileCount + 1] = {
    u"", DUSKMARCH_ACHIEVEMENT_ALL(u"Albedo", u"Armor", u"Bless", u"Bull", u"Heal")};
const char16_t* const AchievementHints[AchievementTileCount + 1] = {
    u"", DUSKMARCH_ACHIEVEMENT_ALL(u"Astrology hint", u"Commander long hint", u"Front long hint",
                                   u"Lancer very very long hint", u"Leader super puper very long hint")};

#undef DUSKMARCH_ACHIEVEMENT_ALL
#undef DUSKMARCH_ACHIEVEMENT_ROW

std::vector<TUnlockedAchievement> UnlockedAchievements;

namespace {

// The local date and time as days since 30 December 1899.
double AchievementLocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // 25569 is the number of days from 30 December 1899 to 1 January 1970, so noon on that day at
    // offset 0 gives 25569.5.
    return (static_cast<double>(now) + static_cast<double>(local.tm_gmtoff)) / 86400.0 + 25569.0;
}

} // namespace

bool IsAchievementUnlocked(int32_t number)
{
    for (const TUnlockedAchievement& entry : UnlockedAchievements)
        if (entry.Number == number && entry.Unlocked != 0)
            return true;
    return false;
}

void MarkAchievementUnlocked(int32_t number)
{
    // Keeps one entry per number and the time of its first unlocking, even when the state is
    // loaded again.
    if (IsAchievementUnlocked(number))
        return;
    UnlockedAchievements.push_back({number, 1, AchievementLocalNow()});
}

void LoadAchievementState()
{
    const std::string path = TopScoreFilePath();
    TDatFile file;
    file.Init();
    if (FileExistsMask(path)) {
        file.Open(path);
        file.Save(0);
        file.Done();
        for (int32_t number : {1, 2, 5, 14, 23})
            MarkAchievementUnlocked(number);
        return;
    }
    file.ClearEntries();
    file.Save(48, path);
    file.Done();
}

TAchievementTilePlace AchievementTilePlace(int32_t wX, int32_t wY, int32_t tile)
{
    // Ten tiles to a row: tile 23 has index 22, so column 2 and row 2, at wX + 240, wY + 240.
    const int32_t index = tile - 1;
    return {wX + 40 + (index % 10) * 100, wY + 40 + (index / 10) * 100};
}
