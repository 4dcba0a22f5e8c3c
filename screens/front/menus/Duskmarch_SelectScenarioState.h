// The scenario selection's state: the two lists and where the list area
// stands and is scrolled. Written by the scenario selection
// (screens/front/menus/Duskmarch_SelectScenario.cpp) only.
#pragma once

#include "screens/front/menus/Duskmarch_SelectScenario.h"

struct TSelectScenarioState {
    // The selection's window, nullptr before it is built.
    TGUI_GraphicWindow* Window = nullptr;
    TScenarioList StandardScenarios;
    TScenarioList AdditionalScenarios;
    TScenarioListArea ListArea;
    float ListPosition = 0; // the scroll position 0..1
};
extern TSelectScenarioState SelectScenarioState;
