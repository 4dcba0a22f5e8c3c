// The rules of the victory window and the battle menu that do not need a
// window: the reward area by gold and trophies, the trophy list's scrolling
// and positions, the outcome text, and the menu's close key.
#pragma once

#include <cstdint>
#include <string>

struct TRewardArea {
    bool RewardVisible = false;
    bool ItemsVisible = false;
    bool SetListHeight = false; // "s_List.Height" := 109
    int32_t ListWidth = 0;      // 0: left as it is
};
TRewardArea VictoryRewardArea(int32_t gold, int32_t trophyCount, int32_t guiWidth);

inline constexpr int32_t TrophiesShown = 4;
inline constexpr int32_t TrophySpacing = 96;

// The arrows: true when the list moved.
bool ScrollTrophiesLeft(int32_t& scroll);
bool ScrollTrophiesRight(int32_t& scroll, int32_t trophyCount);
// Where trophy i stands, and whether it is shown at this scroll.
struct TTrophyPlace {
    bool Shown = false;
    int32_t X = 0, Y = 0;
};
TTrophyPlace PlaceTrophy(int32_t i, int32_t scroll, int32_t listX, int32_t listY);

// The "Texts" key of an outcome (1 draw, 2 retreat, 3 lost, 4 surrendered);
// empty for any other value (the text is hidden).
std::string VictoryOutcomeKey(uint8_t outcome);

// The battle menu's close key: Space or Esc going down presses the close
// button, its release then closes the menu; nothing while the developer
// console is open.
struct TMenuCloseKey {
    bool Down = false;
    // Returns 1 to press the button, 2 to release it (close), 0 otherwise.
    int32_t Step(bool consoleOpen, bool keyDown, bool keyUp);
};
