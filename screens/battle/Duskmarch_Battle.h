// Duskmarch_Battle: the window of a running battle. It is built in code once
// at start-up, opened by the battle loading window, and each frame runs the
// turn driver, prepares and renders the arena and reads the hot keys; the
// HUD, its input, the battle menu and the result window join it through
// BattleScreenHooks. The show of each performed decision (the personages'
// animations) is installed here as the turn driver's playback hooks.
#pragma once

#include <cstdint>
#include <string>

class TGUI_Window;
class TGUI_GraphicWindow;

// The "ARENA" scene the battle, the camp and the story events draw in, made
// once on the main thread at start-up with the screen's size; nothing when
// it exists or there is no renderer.
void CreateGameArenaScene();
// Builds the window once, from the start-up loader.
void BattleScreen_Create();
void BattleScreen_WindowHandler(int32_t state, TGUI_Window* window);
// The loading window hands over: the battle window opens.
void OpenBattleWindow();
// What the loader resets once the field is built: the camera anchor, the
// turn driver's record, the field marked ready.
void ResetBattleViewState();
// The arena's frame before it is drawn: effects, log, idle animations, the
// personages placed where the battle shows them, the passes rebuilt.
void PrepareArenaFrame();

// The ambient loop of an arena by day or by night (its playlist entry; 0
// for an arena name without one). Day: the minute of the game day is above
// 405 and below 1210.
int32_t BattleAmbientOf(const std::string& arenaName, bool day);

// The battle is over and its timeline empty: the world takes the outcome
// and the result window opens; without one the player is back on the map.
void FinishShownBattle();
// The battle window closes and the map takes over again.
void ReturnToMapAfterBattle();
// One active frame's battle steps (no drawing): the wheel's camera request,
// the turn driver, F3, the fast battle and the end. The window calls it;
// tests call it on a battle without a renderer.
void BattleWindowTurnStep();
