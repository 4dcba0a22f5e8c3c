#include "model/story/StoryEvents_MapEffects.h"

#include <algorithm>

#include "model/SceneHooks.h"
#include "model/world/World_Access.h"
#include "model/world/World_Orders.h"

namespace {

// The target of the march the player's army has as its order, 0 none.
int32_t MarchTargetOfOrder(uint8_t orderKind)
{
    switch (orderKind) {
    case OrderToBuilding:
        return MarchToBuilding;
    case OrderToArmy:
        return MarchToArmy;
    case OrderToPoint:
        return MarchToPoint;
    default:
        return 0;
    }
}

// Up to an hour the flight takes 80 ms a minute; longer ones take two
// seconds.
constexpr int32_t FlightMsPerMinute = 80;
constexpr int32_t FlightShortMinutes = 60;
constexpr int32_t FlightLongMs = 2000;
constexpr int32_t FadeMs = 1000;
// A march queued by a result holds the head this long when no route is found.
constexpr int32_t MarchTryMs = 1;

// The player's army stands where a result put it: the march ends there, and
// the building it stands in is the one it is taken to have marched on, so
// the map opens that building as on an arrival.
void PlayerArmyPlaced()
{
    if (FindArmy(PlayerArmy) == nullptr)
        return;
    SetTargetBuilding(GameArmies[PlayerArmy].Building);
    StopPlayerMarch();
    SceneHooks().UpdateArmyModel(PlayerArmy);
}

} // namespace

TMapScriptOrder MapScriptOrderOf(const TMapEffect& effect)
{
    switch (effect.Kind) {
    case MapEffectMarch: {
        const TGameArmy* player = FindArmy(PlayerArmy);
        const int32_t aux = player != nullptr ? MarchTargetOfOrder(player->OrderKind) : 0;
        if (aux == 0)
            return {};
        return {MapEffectMarch, player->OrderTarget, MarchTryMs, aux};
    }
    case MapEffectClockFlight:
        return {MapEffectClockFlight, effect.Value,
                effect.Value <= FlightShortMinutes ? effect.Value * FlightMsPerMinute : FlightLongMs, 0};
    case MapEffectFadeIn:
    case MapEffectFadeOut:
        return {effect.Kind, 0, FadeMs, 0};
    default:
        if (IsMapScriptEffect(effect.Kind))
            return {effect.Kind, 0, 0, 0};
        return {};
    }
}

TMapEffectOutcome WorkOffMapEffects(TMapEffectView& view)
{
    TMapEffectOutcome outcome;
    const std::vector<TMapEffect> effects = std::move(MapEffects);
    MapEffects.clear();
    for (const TMapEffect& effect : effects) {
        const bool ofArmy = effect.Sub == MapEffectArmySub;
        switch (effect.Kind) {
        case MapEffectArmyChanged:
            if (ofArmy)
                SceneHooks().UpdateArmyModel(effect.Value);
            view.ArmyChanged(ofArmy ? effect.Value : -1);
            break;
        case MapEffectEncounter:
            outcome.EncounterPending = true;
            view.Encounter(ofArmy ? effect.Value : -1);
            break;
        case MapEffectArmyMoved:
            PlayerArmyPlaced();
            view.PlayerArmyMoved();
            break;
        default:
            if (IsMapScriptEffect(effect.Kind)) {
                const TMapScriptOrder action = MapScriptOrderOf(effect);
                if (action.Kind != 0)
                    view.ScriptAction(effect, action);
            }
            break;
        }
    }
    return outcome;
}

void THeadlessMapScript::Encounter(int32_t army)
{
    Unshown.push_back(army >= 0 ? TMapEffect{MapEffectEncounter, MapEffectArmySub, army}
                                : TMapEffect{MapEffectEncounter, 0, 0});
}

void THeadlessMapScript::ScriptAction(const TMapEffect& effect, const TMapScriptOrder& action)
{
    if (action.Kind == MapEffectClockFlight)
        PassMinutes += std::max(action.Value, 0);
    else if (action.Kind == MapEffectMarch)
        OrderScriptedMarch(static_cast<TMarchTarget>(action.Aux), action.Value);
    else
        Unshown.push_back(effect);
}
