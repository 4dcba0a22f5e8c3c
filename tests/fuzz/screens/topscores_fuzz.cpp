// Any bytes as the top scores file: nothing read beyond the data, and what
// is taken holds together (one list per entry as long as its count, short
// strings within their room); a file that is not taken changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "model/Support.h"
#include "screens/front/menus/Duskmarch_TopScores.h"
#include "screens/front/menus/Duskmarch_TopScoresState.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string real = FuzzRealFolder("topscores");
    static const std::string program = [] {
        std::string path = real;
        path.pop_back();
        return OS_ToProgramPath(path) + "\\";
    }();
    SavesFolder = program;
    FILE* file = std::fopen((real + TopScoreFileName).c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    ResetTopScores();
    TopScoresState.Entries[0].Score = 4321;
    if (ReadTopScores()) {
        FuzzCheck(TopScoresState.Entries.size() == static_cast<size_t>(TopScoreEntryCount));
        FuzzCheck(TopScoresState.Achievements.size() == static_cast<size_t>(TopScoreEntryCount));
        for (int32_t i = 0; i < TopScoreEntryCount; ++i) {
            const TTopScoreEntry& entry = TopScoresState.Entries[i];
            FuzzCheck(TopScoresState.Achievements[i].size() == entry.AchievementCount);
            FuzzCheck(entry.UserName.Length <= 128 && entry.ScenarioName.Length <= 128 && entry.PlayTime.Length <= 32);
            for (int32_t icon : TopScoreRowIcons(i))
                FuzzCheck(icon >= 1 && icon <= 14);
        }
    } else {
        FuzzCheck(TopScoresState.Entries[0].Score == 4321);
    }
    return 0;
}
