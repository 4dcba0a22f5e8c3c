// The HUD's objects in the battle window: the initiative queue's tiles, the
// two personage panels and the action bar's buttons, the three round
// buttons, the mouse catcher over the field, the bars over the heads and
// the foldable battle log. The battle window calls them directly; the log's
// texts are wired at start-up (WireBattleLog of
// screens/battle/Duskmarch_BattleWiring.cpp). What only the battle's own files use is in
// Duskmarch_Battle_HudWindow_Private.h.
#pragma once

#include <cstdint>
#include <string>

class TGUI_GraphicWindow;
class TGUI_Object;
class TGUI_Button;
class TGUI_Label;
class TGUI_CheckBox;
class TGUI_ConsoleHelper;
struct TPersonage;

// The lines of BattleLogLines() already in the log's console.
size_t BattleLogWritten();

// The pick values under the cursor (the input, and a test run's battle
// report): the tile of each picking target around it is drawn when it does
// not hold the picture of the scene as it is (the last frame's), and the one
// texel read is copied.
bool ReadArenaPicks(int32_t x, int32_t y, uint32_t& index, uint32_t& direct);
