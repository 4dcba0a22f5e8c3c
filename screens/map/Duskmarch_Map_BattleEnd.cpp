/*
 * Carries a finished battle into the world and then clears the map's battle state.
 * AI_GetBattleResult runs first, while the battle and the encounter list are still whole; only
 * then is the head encounter struck off, and an assault's building changes hands once no
 * encounters remain.
 */
#include "screens/map/Duskmarch_Map_BattleEnd.h"

#include <cstdio>

#include "battle/Battle.h"
#include "battle/BattleAftermath.h"
#include "model/ai/AIMain_Buildings.h"
#include "model/ai/AIMain_Encounters.h"
#include "model/ai/AIMain_Strategy.h"
#include "model/save/BetaLog.h"
#include "model/world/World_Tables.h"
#include "render/gui/QX9_GUI.h"
#include "scenes/map/Landscape_Armies.h"
#include "scenes/personage/PersonageRender.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/map/Duskmarch_Map.h"
#include "screens/map/Duskmarch_MapHooks.h"

void MapBattleEndWorldSteps(uint8_t result)
{
    if (!CurrentBattle) {
        std::fprintf(stderr, "Map: a battle ended without a battle\n");
        return;
    }
    // The building of an assault: the garrison's entry heads the list.
    const int32_t building = !EncounterList.empty() && EncounterList[0] < 0 ? -EncounterList[0] : TargetBuilding;
    // The building's number is taken above because entry 0 is zeroed below: a head of -12 means
    // building 12.
    AI_GetBattleResult(*CurrentBattle, result);
    if (!EncounterList.empty()) {
        EncounterList[0] = 0;
        CompactEncounterList();
    }
    if (BattleEnemyArmy > 0 && static_cast<size_t>(BattleEnemyArmy) < ArmyRenders.size() && BattleIsAssault == 0)
        UpdateArmyModel(BattleEnemyArmy);
    // BattleIsAssault stays set while encounters remain; the building is captured only if its
    // relation to the player is negative.
    if (!HasEncounters() && BattleIsAssault != 0) {
        if (building > 0 && GetRelation(PlayerArmy, -building, false) < 0)
            CaptureBuilding(PlayerArmy, building, 0);
        BattleIsAssault = 0;
    }
    PlayServices.UpdateResourcePanel();
    MetPlayerArmy = 0;
    ForgetTargetArmy();
    MetArmies.clear();
    AssaultParams = NoAssaultParams;
    BattleEnemyArmy = 0;
    BetaLogWriteWindowEvent("Battle_Window", GUI_STATE_CLOSE);
    BetaLogWriteBattleEnd();
}
