// The battle log's entries and the forecast hint: which performed actions
// are written, when, and how a line reads. The texts come through a small
// table of look-ups so that the window, the tests and the benchmarks share
// the rules.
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

struct TPendingLogEntry {
    TBattleAction Action{};
    int32_t Due = 0; // 0: a free record
    // Who felled the personage of a death entry, whose target is cleared.
    int32_t CauserSide = 0, CauserSlot = 0;
};

class TBattleLogQueue {
public:
    std::vector<TPendingLogEntry> Pending;
    // Moves and retreats are not written; the modes without a target lose
    // theirs. The entry takes the first free record, or a new one.
    void Queue(const TBattleAction& action, int32_t due);
    // The lines of every entry due by now (1 <= due <= now), in record
    // order; their records are freed.
    std::vector<TLogLine> Flush(int32_t now, const TLogTexts& texts);
    void Clear() { Pending.clear(); }
};

// The one or two lines an action gives (none for an action without text or
// details).
// A death by a spell (its delta names the spell) gives the caster's line
// too: the causer is the personage that cast it, 0 for none.
std::vector<TLogLine> FormatBattleLogEntry(const TBattleAction& action, const TLogTexts& texts, int32_t causerSide = 0,
                                           int32_t causerSlot = 0);

// A log line broken at its blanks into lines no wider than `width`, as
// `measure` gives a text's width; each piece keeps its segment's colour.
// A word wider than the whole width stands alone on its line.
std::vector<TLogLine> WrapBattleLogLine(const TLogLine& line, int32_t width,
                                        int32_t (*measure)(const std::string& text));

// The forecast hint of a change record: the parts joined by "#\".
std::string FormatForecast(const TPersonageDelta& delta, std::string (*hint)(const std::string& key));

// The texts the log's lines are written with; installed with the HUD
// (WireBattleHud of screens/battle/Duskmarch_BattleWiring.cpp), empty
// look-ups give the keys.
extern TLogTexts BattleLogTexts;
// The lines written so far, in order.
const std::vector<TLogLine>& BattleLogLines();
