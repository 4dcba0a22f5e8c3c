#include "battle/rules/Battle_Loop.h"

#include <cstring>
#include <string>

bool PlayBattleLoop(TBattle& battle, const TPlayerDecisionSource& player)
{
    TBattleDecision d{};
    int32_t repeats = 0, lastSide = 0, lastSlot = 0;
    TActionList list;
    while (battle.Over == 0) {
        std::memset(&d, 0, sizeof d);
        if (!battle.SelectNextActor(d)) {
            if (d.Mode == mBusy) {
                battle.ClearTimeline();
                continue;
            }
            break; // nobody can be selected
        }
        repeats = d.Side == lastSide && d.Slot == lastSlot ? repeats + 1 : 0;
        lastSide = d.Side;
        lastSlot = d.Slot;
        if (repeats >= BattleFreezeRepeats) {
            battle.Report = "freeze.";
            return false;
        }
        // A player's turn with nothing to choose is skipped at once, as the
        // battle screen skips it; only a real choice is asked for.
        if (d.WaitForPlayer != 0 && d.AutoSkip != 0)
            d.Mode = mSkip;
        else if (d.WaitForPlayer != 0 && player) {
            const int32_t side = d.Side;
            player(d);
            // A source that handed the side to the computer (the fast
            // battle) leaves this turn to it: the actor is chosen again.
            if (side >= 1 && side <= 2 && battle.Sides[side].PlayerControlled == 0)
                continue;
        }
        if (d.Mode == mError)
            continue;
        list.clear();
        battle.PerformAction(d, list);
        battle.QueueActions(list, 0);
        // The shown battle turns and walks the models of this decision
        // before its timeline runs out; so does the loop, at once, or the
        // battle's last decision would leave its turns unplayed in the
        // finished records.
        battle.ClearTimeline();
        if (battle.Animated != 0)
            battle.SettleModels();
    }
    return true;
}

void BeginFastBattle(TBattle& battle)
{
    std::memset(&battle.Events, 0, sizeof battle.Events);
    battle.FastBattle = 1;
    battle.ClearTimeline();
    battle.ActionPause = 0;
    battle.BusyUntil = 0;
    battle.Sides[1].PlayerControlled = 0;
}

bool PlayFastBattle(TBattle& battle)
{
    BeginFastBattle(battle);
    const bool played = PlayBattleLoop(battle);
    // A loop stopped before its last decision (nobody left to choose, or a
    // freeze) may leave the events of that choice behind.
    battle.ClearTimeline();
    return played;
}

std::string BytesToHex(const void* data, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string text;
    text.reserve(2 * size);
    for (size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

std::string BattleSidesToHex(const TBattleSide& side1, const TBattleSide& side2)
{
    return BytesToHex(&side1, sizeof side1) + BytesToHex(&side2, sizeof side2);
}

std::string DecisionToHex(const TBattleDecision& decision)
{
    return BytesToHex(&decision, sizeof decision);
}

bool DecisionFromHex(const std::string& line, TBattleDecision& decision)
{
    if (line.size() != 2 * sizeof decision)
        return false;
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    unsigned char bytes[sizeof decision];
    for (size_t i = 0; i < sizeof decision; ++i) {
        const int hi = value(line[2 * i]), lo = value(line[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    std::memcpy(&decision, bytes, sizeof decision);
    return true;
}
