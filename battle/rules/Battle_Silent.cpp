/*
 * Plays one battle to its end inside a call: the assault parameters are set first, both sides are
 * built from the armies, Init takes them, Finish completes them, and the old parameters go back.
 */
#include "battle/rules/Battle_Silent.h"

#include <memory>

#include "battle/Battle.h"
#include "model/ai/AIMain_Encounters.h"
#include "model/world/World_Tables.h"

namespace {

// One battle object serves every estimate of a thread: the set-up refills it.
TBattle& SilentBattle()
{
    thread_local std::unique_ptr<TBattle> battle = std::make_unique<TBattle>();
    return *battle;
}

} // namespace

void RunSilentBattle(int32_t attacker, int32_t defender, int32_t building, TBattleSide& attackerSide,
                     TBattleSide& defenderSide)
{
    TBattle& battle = SilentBattle();
    const TAssaultParams kept = AssaultParams;
    if (building > 0)
        SetAssaultParams(attacker, building);
    else
        AssaultParams = NoAssaultParams;
    BuildBattleSide(attacker, 0, attackerSide);
    BuildBattleSide(defender, 1, defenderSide);
    battle.Init(attackerSide, defenderSide, 0, 0, Silent);
    battle.Finish(attackerSide, defenderSide);
    AssaultParams = kept;
}

int32_t LastSilentBattleRounds()
{
    // Reads the same per-thread object, so the next RunSilentBattle on this thread replaces the
    // figure.
    return SilentBattle().Round;
}
