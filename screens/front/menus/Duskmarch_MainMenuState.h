// The main menu's state: whether it is open, its landscape and the scenario
// chosen from it. Written by the main menu
// (screens/front/menus/Duskmarch_MainMenu.cpp) and the scenario selection.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screens/front/menus/Duskmarch_MainMenu.h"

struct TMainMenuState {
    uint8_t Open = 0;       // 1 while the menu or the scenario selection is open
    int32_t Background = 0; // texture of the menu's landscape, 0 when freed
    int32_t SelectedScenario = 0;
    uint8_t UseUserScenarioList = 0;
    // The standard scenarios' file names in list order (the scenario list).
    std::vector<std::string> StandardScenarioFiles;
};
extern TMainMenuState MainMenuState;
