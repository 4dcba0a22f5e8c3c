// The battle log's entries and the forecast hint: which performed actions
// are written, when, and how a line reads. The texts come through a small
// table of look-ups so that the window, the tests and the benchmarks share
// the rules. The queue and the line rules, the battle's own, are in
// Duskmarch_Battle_Log_Private.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battle/Battle.h"

// Colours of the log's text; the top byte is 0 so the text keeps the alpha
// of its sprite.
inline constexpr uint32_t LogColourSide1 = 0x00008000;
inline constexpr uint32_t LogColourSide2 = 0x00800000;
inline constexpr uint32_t LogColourText = 0x00000000;

struct TLogTexts {
    // A key of the "Hints" section.
    std::string (*Hint)(const std::string& key) = nullptr;
    std::string (*PersonageName)(int32_t side, int32_t slot) = nullptr;
    // The name of the personage's weapon-kind bonus.
    std::string (*WeaponName)(int32_t side, int32_t slot) = nullptr;
    std::string (*SpellName)(int32_t spell) = nullptr;
    std::string (*BonusName)(int32_t bonus) = nullptr;
};

struct TLogSegment {
    std::string Text;
    uint32_t Colour = LogColourText;
};
using TLogLine = std::vector<TLogSegment>;

// The texts the log's lines are written with; installed with the HUD
// (WireBattleLog of screens/battle/Duskmarch_BattleWiring.cpp), empty
// look-ups give the keys.
extern TLogTexts BattleLogTexts;
// The lines written so far, in order.
const std::vector<TLogLine>& BattleLogLines();
