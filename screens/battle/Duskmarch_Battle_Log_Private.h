// The battle log's queue of pending entries and how a line is written and
// wrapped, and the forecast hint: the battle group's own (its files and its
// tests). The log's face to the other groups is Duskmarch_Battle_Log.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battle/Battle.h"
#include "screens/battle/Duskmarch_Battle_Log.h"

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
