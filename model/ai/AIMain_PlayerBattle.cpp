/*
 * Plays the player's encounter through the silent battle engine, from checking the formations to
 * the aftermath's result. The army is side 1, the attacker, and the met party side 2, the
 * defender.
 */
#include "model/ai/AIMain_PlayerBattle.h"

#include <memory>

#include "battle/Battle.h"
#include "battle/BattleAftermath.h"
#include "battle/BattleArena.h"
#include "battle/BattleSide.h"
#include "model/save/BetaLog.h"
#include "model/world/Army_Formation.h"
#include "model/world/World_Access.h"

void BuildPlayerBattleSides(int32_t army, int32_t party)
{
    ValidateFormation(army);
    ValidateFormation(party);
    BuildBattleSide(army, 0, AttackerSide);
    BuildBattleSide(party, 1, DefenderSide);
}

uint8_t HeadlessPlayerBattle(int32_t army, int32_t party)
{
    BuildPlayerBattleSides(army, party);
    // The attacker's cell alone decides the arena. The number indexes GameArmies unchecked, so it
    // must name an existing army.
    const TCellXZ cell = GameArmies[static_cast<size_t>(army)].Cell;
    const TArenaChoice arena = ChooseBattleArena(cell.X, cell.Z);
    // The map screen's light base: 0 from the start of a scenario.
    const uint8_t light = GetBattleLightVariant(0, GameClock);
    // The start record is written before Init and the end record after the aftermath, so they
    // bracket the battle.
    BetaLogWriteBattleStart(army, party, arena.ArenaKind);
    auto battle = std::make_unique<TBattle>();
    battle->Init(AttackerSide, DefenderSide, arena.ArenaKind, light, Silent);
    const uint8_t result = AI_GetBattleResult(*battle, 0);
    BetaLogWriteBattleEnd();
    return result;
}
