// The HUD's objects in the battle window: the initiative queue's tiles, the
// two personage panels and the action bar's buttons, the three round
// buttons, the mouse catcher over the field, the bars over the heads and
// the foldable battle log. They join the battle window through its hook
// table (WireBattleHud of screens/battle/Duskmarch_BattleWiring.cpp, at
// start-up).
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

// The log's texts (BattleLogTexts): hints of the text file, the battle's
// names. The personage's is the name the player knows it by, the hero's own
// name as the camp shows it, never its kind's.
std::string LogHint(const std::string& key);
std::string LogPersonageName(int32_t side, int32_t slot);
std::string LogBonusName(int32_t bonus);
std::string LogWeaponName(int32_t side, int32_t slot);
std::string LogSpellName(int32_t spell);

// The pick values under the cursor: the tile of each picking target around
// it is drawn when it does not hold the picture of the scene as it is (the
// last frame's), and the one texel read is copied.
bool ReadArenaPicks(int32_t x, int32_t y, uint32_t& index, uint32_t& direct);

void CreateBattleHud(TGUI_GraphicWindow& window);
void OpenBattleHud();
// The queue's tiles taken out of the window and freed (each battle's
// opening does it before making its own).
void FreeBattleHudTiles();
void BattleHudFrame();
void DrawBattleHud();

// The point over a personage's head where its bars stand: its battle
// position, 2.7 up when mounted, else 1.8, scaled by the unit type's size
// percent when that is set and not 100, plus 0.2.
void PersonageHeadPoint(const TPersonage& p, int32_t sizePercent, float point[3]);
void DrawPersonageBarsAt(int32_t side, int32_t slot);

// The battle log's window.
struct TBattleLog {
    TGUI_Object* TopScroll = nullptr;
    TGUI_Label* Title = nullptr;
    TGUI_Object* Paper = nullptr;
    TGUI_Object* Text = nullptr; // draws the lines over the paper
    TGUI_Object* BottomScroll = nullptr;
    TGUI_CheckBox* Toggle = nullptr;
    TGUI_ConsoleHelper* Console = nullptr;
    size_t Written = 0; // lines of BattleLogLines() already in the console
};
void ToggleBattleLog();
void DrawBattleLog();
// The lines of BattleLogLines() already in the log's console.
size_t BattleLogWritten();

// The battle tiles' four sprites (side frames and highlights).
void LoadBattleTileSprites();
