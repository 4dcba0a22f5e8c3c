// Duskmarch_Victory: the window that ends a battle. Won, it shows the gold,
// the trophies (four at a time, with arrows) and each personage's experience,
// and Continue goes back to the map; lost, it offers loading the last save,
// the main menu or leaving the game. What only the battle's own files use is
// in Duskmarch_Victory_Private.h.
//
// Threads: VictoryScreen_Create runs on the start-up loader thread; the rest
// on the main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "screens/kit/panels/Duskmarch_ArmyPanel.h"

class TGUI_GraphicWindow;
class TGUI_Label;
class TGUI_Object;
class TGUI_Window;

// Builds the window the battle window opens at a battle's end.
void VictoryScreen_Create();
// The trophies' objects and the army panel freed (the window's end; tests).
void VictoryScreen_Free();
