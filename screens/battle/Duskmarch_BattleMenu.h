// Duskmarch_BattleMenu: the menu over a running battle, behind the battle
// window's menu button and Esc: load a game, the options, leave for the main
// menu, or go back to the battle. Its backdrop is the battle itself, drawn
// once into a texture and blurred.
//
// Threads: BattleMenuScreen_Create runs on the start-up loader thread; the
// rest on the main thread.
#pragma once

#include <cstdint>
#include <string>

class TGUI_GraphicWindow;
class TGUI_Object;
class TGUI_Window;

// Builds the window and installs the battle window's OpenMenu hook.
void BattleMenuScreen_Create();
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
