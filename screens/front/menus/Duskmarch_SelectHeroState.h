// The hero selection's state: the hero and coat chosen and the way the
// player came. Written by the hero selection
// (screens/front/menus/Duskmarch_SelectHero.cpp).
#pragma once

#include <cstdint>

#include "screens/front/menus/Duskmarch_SelectHero.h"

struct TSelectHeroState {
    // The hero selection's window, nullptr before it is built.
    TGUI_GraphicWindow* Window = nullptr;
    int32_t HeroIndex = 0; // 0 none, 1 knight, 2 baroness, 3 mystic
    int32_t CoatIndex = 1; // 1..6, kept across openings
    // The hero window was reached through the scenario selection (else through
    // the main menu's tutorial route): where Back goes.
    bool ReachedFromSelection = false;
};
extern TSelectHeroState SelectHeroState;
