// Duskmarch_Battle_HudWindow_Private: the HUD's objects as only the battle
// group's files and its tests use them: the log's texts and window, the pick
// read-back, the HUD's creation, frame and drawing, the bars over the heads,
// the tiles' sprites. The face to the other groups is
// Duskmarch_Battle_HudWindow.h.
#pragma once

#include <cstdint>
#include <string>

#include "screens/battle/hud/Duskmarch_Battle_HudWindow.h"

// The log's texts (BattleLogTexts): hints of the text file, the battle's
// names. The personage's is the name the player knows it by, the hero's own
// name as the camp shows it, never its kind's.
std::string LogHint(const std::string& key);
std::string LogPersonageName(int32_t side, int32_t slot);
std::string LogBonusName(int32_t bonus);
std::string LogWeaponName(int32_t side, int32_t slot);
std::string LogSpellName(int32_t spell);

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

// The battle tiles' four sprites (side frames and highlights).
void LoadBattleTileSprites();
