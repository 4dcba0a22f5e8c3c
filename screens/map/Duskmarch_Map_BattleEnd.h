// The map's part of the end of a battle the player watched: the outcome
// applied to the world, the encounter fought struck off, an assault's
// building taken, the map's battle state cleared.
#pragma once

#include <cstdint>

// Installed as BattleTurnHooks.EndBattleWorld; result is passed on to AI_GetBattleResult.
void MapBattleEndWorldSteps(uint8_t result);
