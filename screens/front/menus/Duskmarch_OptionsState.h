// The options' state: each item's controls, the settings as shown and as
// applied, and the values the options feed. Written by the options
// (screens/front/menus/Duskmarch_Options.cpp) only.
#pragma once

#include <cstdint>

#include "screens/front/menus/Duskmarch_Options.h"

struct TOptionsState {
    TOptionControl ItemControls[OptionCount];
    TOptionSettings CurrentSettings; // as read, then as shown and changed in the window
    TOptionSettings AppliedSettings; // last read or applied
    // The options' globals. The difficulty is the one the screen kit remembers
    // (OptionsDifficulty); CascadeBattle is the battle's AnimationWait and
    // IndividualSort the inventory's SetSortByUsability.
    int32_t MusicVolume = 0;
    int32_t VolumeEffects = 0;
    uint8_t UseTutorial = 0;
};
extern TOptionsState OptionsState;
