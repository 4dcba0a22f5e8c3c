// Duskmarch_Battle: the window of a running battle. It is built in code once
// at start-up, opened by the battle loading window, and each frame runs the
// turn driver, prepares and renders the arena and reads the hot keys; it
// calls the HUD directly (unless it runs without one, TBattleWindowParts),
// opens the result window at the end and the battle menu on Esc. The turn
// driver shows each performed decision (the personages' animations, sounds
// and texts) directly, unless the window runs unshown (TBattleShow). What
// only the battle's own files use is in Duskmarch_Battle_Private.h.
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
