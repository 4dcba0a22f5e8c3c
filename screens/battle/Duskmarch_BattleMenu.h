// Duskmarch_BattleMenu: the menu over a running battle, behind the battle
// window's menu button and Esc: load a game, the options, leave for the main
// menu, or go back to the battle. Its backdrop is the battle itself, drawn
// once into a texture and blurred. What only the battle's own files use is
// in Duskmarch_BattleMenu_Private.h.
//
// Threads: BattleMenuScreen_Create runs on the start-up loader thread; the
// rest on the main thread.
#pragma once

#include <cstdint>
#include <string>

class TGUI_GraphicWindow;
class TGUI_Object;
class TGUI_Window;

// Builds the window; Esc, F7 and the HUD's menu button open it.
void BattleMenuScreen_Create();
