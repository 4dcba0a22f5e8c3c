// The tables and resources every screen shares: the interface texts, the
// month names, the user's name, the hint font, the screenshot texture, the
// colours and the battle field's mouse sectors. The start-up loader fills
// them (screens/front/Duskmarch_Loading.cpp); the screens only read them.
//
// Threads: written by the start-up loader before any screen runs; read by
// the main thread.
#pragma once

#include <cstdint>
#include <string>

class TIniFile;

// "Config\Texts.ini". Readers name their section (TTextSection,
// Duskmarch_Base.h) and leave the file's section cursor alone.
extern TIniFile* TextsIni;
extern std::u16string MonthNames[12];
extern std::string CurrentUserName;
extern int32_t HintFont;          // the copy of the 15-pixel font the hints draw with
extern int32_t ScreenshotTexture; // back-buffer sized, for the screenshot key
extern int32_t SavingTextSprite;  // the saving indicator's text

// The battle screen's sector directions of the 18 mouse sectors of a cell.
extern const int32_t HexSectorDirection[18];
extern const int32_t HexSectorDirectionFine[18];

// The colours the screens share, ARGB.
inline constexpr int32_t ColorConstantCount = 21;
extern uint32_t ColorConstants[ColorConstantCount];
inline constexpr int32_t TipTextColor = 6; // black
void InitColorConstants();
