// The battle log's state: the queued entries and the lines written. Written
// by the battle log (screens/battle/Duskmarch_Battle_Log.cpp); others read the
// lines through BattleLogLines().
#pragma once

#include <vector>

#include "screens/battle/Duskmarch_Battle_Log_Private.h"

struct TBattleLogState {
    // The battle's log: the playback queues its actions, every frame writes the
    // due ones into Lines, which the log's console shows.
    TBattleLogQueue Entries;
    std::vector<TLogLine> Lines;
};
extern TBattleLogState BattleLogState;
