/*
 * Works out where the victory window's reward area and trophies stand, which outcome text is used
 * and how the menu's close key steps, all from plain numbers passed in.
 */
#include "screens/battle/hud/Duskmarch_Victory_Layout.h"

#include <algorithm>

TRewardArea VictoryRewardArea(int32_t gold, int32_t trophyCount, int32_t guiWidth)
{
    TRewardArea area;
    if (trophyCount <= 0) {
        area.RewardVisible = gold > 0;
        area.ItemsVisible = false;
        return area;
    }
    area.RewardVisible = true;
    area.ItemsVisible = true;
    area.SetListHeight = true;
    // Three trophies give 3 * 99 + 20 = 317, cut to guiWidth - 10 on a narrow screen.
    area.ListWidth = trophyCount > 2 ? std::min(trophyCount * 99 + 20, guiWidth - 10) : 208;
    return area;
}

bool ScrollTrophiesLeft(int32_t& scroll)
{
    if (scroll <= 0)
        return false;
    --scroll;
    return true;
}

bool ScrollTrophiesRight(int32_t& scroll, int32_t trophyCount)
{
    // With six trophies the scroll stops at 2; with four or fewer it can't leave 0.
    if (scroll >= trophyCount - TrophiesShown)
        return false;
    ++scroll;
    return true;
}

TTrophyPlace PlaceTrophy(int32_t i, int32_t scroll, int32_t listX, int32_t listY)
{
    TTrophyPlace p;
    // Trophy 5 at scroll 2 takes place 3, so X is listX + 298.
    const int32_t at = i - scroll;
    p.X = at * TrophySpacing + listX + 10;
    p.Y = listY + 10;
    p.Shown = at >= 0 && at < TrophiesShown;
    return p;
}

std::string VictoryOutcomeKey(uint8_t outcome)
{
    switch (outcome) {
    case 1:
        return "VictoryDraw";
    case 2:
        return "VictoryRetreat";
    case 3:
        return "VictoryLose";
    case 4:
        return "VictorySurrender";
    default:
        return std::string();
    }
}

int32_t TMenuCloseKey::Step(bool consoleOpen, bool keyDown, bool keyUp)
{
    if (consoleOpen)
        return 0;
    if (!Down) {
        if (keyDown) {
            Down = true;
            return 1;
        }
        return 0;
    }
    if (keyUp) {
        Down = false;
        return 2;
    }
    return 0;
}
