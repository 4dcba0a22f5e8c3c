// Duskmarch_BattleMenu_Private: the battle menu's own parts, for the battle
// group's files and its tests: opening, the handler and buttons, the blurred
// backdrop, closing the battle's windows. The menu's face to the other groups
// is Duskmarch_BattleMenu.h.
#pragma once

#include <cstdint>
#include <string>

#include "screens/battle/Duskmarch_BattleMenu.h"

// Esc, F7 and the HUD's menu button: the menu opens over the battle. Before
// the menu is built only a log line says so.
void BattleMenuScreen_Open(TGUI_Object* button = nullptr);
void BattleMenuScreen_WindowHandler(int32_t state, TGUI_Window* window);
void BattleMenuScreen_LoadGame(TGUI_Object* object);
void BattleMenuScreen_Options(TGUI_Object* object);
void BattleMenuScreen_ExitToMenu(TGUI_Object* object);
void BattleMenuScreen_Close(TGUI_Object* object);

// The arena drawn once into BattleMenuState.BlurTarget, the 2D scene's blur
// pass reading it; the interface of the arena is left out of that picture.
void RenderBlurredArena();
// Points the arena pass's output at a texture (-1: back to its own target)
// with the matrix that maps the screen's aspect into the square target.
void SetPassRenderTarget(const std::string& passName, int32_t target);

// The battle screen's windows a menu or the result window leaves: the
// victory window and the battle window are asked to close.
void CloseBattleScreens();
