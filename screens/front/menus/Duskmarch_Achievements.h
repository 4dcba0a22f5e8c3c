// Duskmarch_Achievements: the achievements screen's data: the 50 tiles'
// placeholder icons and hints, the list of unlocked achievements (it only
// grows and never holds a number twice), the state read on each opening
// (the fixed set 1, 2, 5, 14 and 23 when the top scores file exists) and
// the tiles' placement in five rows of ten.
//
// Threads: the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int32_t AchievementTileCount = 50;

// Index 1..50 (index 0 unused); every entry past the fifth repeats entry i - 5.
extern const char16_t* const AchievementIconNames[AchievementTileCount + 1];
extern const char16_t* const AchievementHints[AchievementTileCount + 1];

struct TUnlockedAchievement {
    int32_t Number = 0;
    uint8_t Unlocked = 0;
    double Time = 0.0; // local date and time, days since 30 December 1899
};

bool IsAchievementUnlocked(int32_t number);
void MarkAchievementUnlocked(int32_t number);
// When the top scores file exists: marks 1, 2, 5, 14 and 23. Otherwise an
// empty container is written under its name and the list stays as it was.
void LoadAchievementState();

struct TAchievementTilePlace {
    int32_t X = 0;
    int32_t Y = 0;
};
// Tile i (1..50) for the layout element "w_" at (wX, wY).
TAchievementTilePlace AchievementTilePlace(int32_t wX, int32_t wY, int32_t tile);

// ---------------------------------------------------------------------------
// The window

class TGUI_GraphicWindow;
class TGUI_Window;
class TGUI_Object;

// One achievement's display data; the two texts stay empty.
struct tAllAchievements {
    int32_t Number = 0;
    std::u16string Text1;
    std::u16string Text2;
    int32_t LockedSprite = -1;
    int32_t UnlockedSprite = -1;
};

void AchievementsScreen_Create();
void AchievementsScreen_WindowHandler(int32_t state, TGUI_Window* window);
void AchievementsScreen_Close(TGUI_Object* object);
void AchievementsScreen_TileHint(TGUI_Object* object);
// Places the tiles under "w_" and gives each its locked or unlocked sprite.
void AchievementsScreen_Layout();
// The window, its tiles and sprites freed (the program's end; tests).
void AchievementsScreen_Free();
