// Duskmarch_Battle_Private: the battle window's own steps, for the battle
// group's files and its tests: its handler, the hand-over, the arena's frame,
// the ambient loop, the battle's end and the way back to the map, one frame's
// turn step. The window's face to the other groups is Duskmarch_Battle.h.
#pragma once

#include <cstdint>
#include <string>

#include "screens/battle/Duskmarch_Battle.h"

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
