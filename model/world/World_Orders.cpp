/*
 * Turns a click, a script's target or a plain cell into the player's march: the target globals are
 * set first, then the route is planned and its first step started. OrderScriptedMarch builds an
 * order and hands it to OrderPlayerMarch, so both meet the same checks, while
 * OrderPlayerMarchToCell goes straight to the planning. The garrison tests beside them tell
 * whether a building must be fought for.
 */
#include "model/world/World_Orders.h"

#include <algorithm>
#include <cmath>

#include "model/ai/AIMain_Movement.h"
#include "model/ai/AIMain_Strategy.h"
#include "model/ai/AIMain_Targets.h"
#include "model/ai/AIMain_Walking.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/world/World_Access.h"
#include "model/world/World_Frame.h"

int32_t TargetBuilding = 0;

bool IsInsideMap(TVec3& position)
{
    position.y = 0;
    return position.x > 128 && position.x < static_cast<float>(PlayableLimit) && position.z > 128 &&
           position.z < static_cast<float>(PlayableLimit);
}

namespace {

// The callers set the targets first. When no route is found they stay set and no path step is
// started.
TMarchResult PlanPlayerMarch()
{
    if (!AI_PlanRoute(PlayerArmy))
        return TMarchResult::NoRoute;
    StartPathStep(PlayerArmy, false);
    return TMarchResult::Marching;
}

} // namespace

TMarchResult OrderPlayerMarch(const TMarchOrder& order)
{
    // The mark is found through the old PlayerTargetArmy, so it must be cleared before that is
    // zeroed below.
    if (PlayerTargetArmy > 0 && static_cast<size_t>(PlayerArmy) < ArmyMoves.size() &&
        static_cast<size_t>(PlayerTargetArmy) < ArmyMoves[PlayerArmy].size())
        ArmyMoves[PlayerArmy][static_cast<size_t>(PlayerTargetArmy)].IsTarget = 0;
    PlayerTargetArmy = 0;
    TargetBuilding = 0;
    TVec3 position = order.Position;
    // An order that names both an army and a building follows the army.
    if (order.Army > 0) {
        if (order.Army > ArmyCount)
            return TMarchResult::Refused;
        PlayerTargetArmy = order.Army;
        const TGameArmy& army = GameArmies[static_cast<size_t>(order.Army)];
        position = {army.Pos[0], army.Pos[1], army.Pos[2]};
    } else if (order.Building > 0) {
        if (order.Building > MapBuildings.Count)
            return TMarchResult::Refused;
        const TMapBuilding& building = MapBuildings[order.Building];
        TargetBuilding = order.Building;
        position = {building.Pos[0], building.Pos[1], building.Pos[2]};
        if (building.Closed != 0 && order.By == TMarchBy::Click)
            return TMarchResult::Refused;
    }
    // A scripted order without a valid target arrives here with the default position 0, 0 and
    // fails the test x > 128.
    if (!IsInsideMap(position))
        return TMarchResult::Refused;
    TargetPosition = position;
    PlayerTargetCell = {static_cast<uint16_t>(std::lround(position.x)), static_cast<uint16_t>(std::lround(position.z))};
    if (TargetBuilding != 0 && TargetBuilding == GameArmies[PlayerArmy].Building)
        return TMarchResult::AlreadyThere;
    // Cost 0 is unwalkable ground. That refuses a march on bare ground alone; towards a building
    // or an army the planner decides.
    const bool walkable = TerrainVertex(PlayerTargetCell.X, PlayerTargetCell.Z).Cost != 0;
    if (!walkable && TargetBuilding == 0 && PlayerTargetArmy == 0)
        return TMarchResult::Refused;
    return PlanPlayerMarch();
}

TMarchResult OrderPlayerMarchToCell(TCellXZ cell)
{
    TargetBuilding = 0;
    PlayerTargetCell = cell;
    if (static_cast<size_t>(PlayerArmy) >= ArmyTrackers.size())
        return TMarchResult::Refused;
    return PlanPlayerMarch();
}

TMarchResult OrderScriptedMarch(TMarchTarget kind, int32_t target)
{
    TMarchOrder order;
    order.By = TMarchBy::Script;
    // Each kind is checked against its own table, so a bad number leaves the order empty instead
    // of reading past the end.
    if (kind == MarchToBuilding && IsWorldBuilding(target)) {
        order.Building = target;
    } else if (kind == MarchToArmy && target > 0 && target <= ArmyCount) {
        order.Army = target;
    } else if (kind == MarchToPoint && target >= 1 && target <= std::min(MapPoints.Count, MapPointMax)) {
        const TMapPoint& point = MapPoints[target];
        order.Position = {point.Pos[0], point.Pos[1], point.Pos[2]};
    }
    // An unknown target is an order on nothing: the old targets go all the same.
    return OrderPlayerMarch(order);
}

void StopPlayerMarch()
{
    if (FindArmy(PlayerArmy) == nullptr)
        return;
    const TGameArmy& player = GameArmies[PlayerArmy];
    if (static_cast<size_t>(PlayerArmy) < ArmyTrackers.size() && ArmyHasPath(PlayerArmy))
        ArmyTrackers[PlayerArmy].ResetPath(CellOfArmy(player));
    PlayerTargetCell = player.Cell;
}

void ResetPlayerMarch()
{
    PlayerTargetArmy = 0;
    TargetBuilding = 0;
    StopPlayerMarch();
}

void SetTargetBuilding(int32_t building)
{
    TargetBuilding = building;
}

void ForgetTargetArmy()
{
    PlayerTargetArmy = 0;
}

bool HasFitGarrison(int32_t building)
{
    const TGameArmy* garrison = IsWorldBuilding(building) ? FindArmy(GetGarrisonArmyIndex(building)) : nullptr;
    return garrison != nullptr && garrison->AbleCount > 0;
}

bool IsGarrisonDefended(int32_t building)
{
    // The relation takes a building as a negative number, -12 for building 12. A result of 0 or
    // more is not hostile.
    if (building <= 0 || building > BuildingCount || GameBuildings[static_cast<size_t>(building)].OwnerArmy < 0 ||
        GetRelation(PlayerArmy, -building, false) >= 0)
        return false;
    const int32_t garrison = GetGarrisonArmyIndex(building);
    if (garrison <= 0 || static_cast<size_t>(garrison) >= GameArmies.size())
        return false;
    // HasFitGarrison reads the totals as last counted, so the recount comes first.
    UpdateArmyTotals(garrison);
    return HasFitGarrison(building);
}

bool IsDaytime(int64_t gameClock)
{
    // A clock of 4060000 is minute 406, the first of the day. The remainder keeps the sign, so a
    // clock of -10000 gives -1 and then 1439, which is night.
    int64_t minute = (gameClock / 10000) % 1440;
    if (minute < 0)
        minute += 1440;
    return minute > 405 && minute < 1210;
}
