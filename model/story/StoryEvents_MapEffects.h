// Story events: the effects their results queue for the map (MapEffects),
// worked off in one place. The world's part of each effect (the player's
// march stopped where a result put the army, the building it stands in
// taken as its target, the army models refreshed, the scripted march
// ordered) is done here for the map screen and the headless harness alike;
// what only a screen shows (the camera, the encounter list, the map script's
// timing) goes to a view.
#pragma once

#include <cstdint>
#include <vector>

#include "model/world/World_Tables.h" // TMapEffect

// The kinds of MapEffects entries.
enum TMapEffectKind : uint8_t {
    MapEffectArmyChanged = 2, // an army's personages or place changed
    MapEffectEncounter = 4,   // an army meets the player's army
    MapEffectArmyMoved = 6,   // the player's army was put elsewhere
    // 7..16: actions of the map's script, of the same number.
    MapEffectClicksOff = 7,
    MapEffectClicksOn = 8,
    MapEffectInputOff = 9,
    MapEffectInputOn = 10,
    MapEffectMarch = 11,       // the player's army marches on its order's target
    MapEffectClockFlight = 12, // value: game minutes
    MapEffectRun = 13,
    MapEffectPause = 14,
    MapEffectFadeIn = 15,
    MapEffectFadeOut = 16,
};
// The sub-kinds: the value is an army; the entry is a map-script action.
inline constexpr uint8_t MapEffectArmySub = 10;
inline constexpr uint8_t MapEffectScriptSub = 16;

constexpr bool IsMapScriptEffect(uint8_t kind)
{
    return kind >= MapEffectClicksOff && kind <= MapEffectFadeOut;
}

// A timed action of the map's script that an effect asks for: kind 7..16,
// its value (the march's target, the flight's minutes), how long it holds
// the head of the queue in ms, and aux (the march's TMarchTarget).
struct TMapScriptOrder {
    uint8_t Kind = 0;
    int32_t Value = 0;
    int32_t Duration = 0;
    int32_t Aux = 0;
};

// The map script's action for a script effect; Kind 0 when the effect asks
// for none (a march while the player's army has no order).
TMapScriptOrder MapScriptOrderOf(const TMapEffect& effect);

// What a screen shows of the effects. Every entry does nothing by default.
class TMapEffectView {
public:
    virtual ~TMapEffectView() = default;
    // An army's model changed (army -1: the entry names none): whatever is
    // picked or shown of it is looked at again.
    virtual void ArmyChanged(int32_t army) { (void)army; }
    // An army the results set on the player's army (army -1: none named).
    virtual void Encounter(int32_t army) { (void)army; }
    // The player's army stands where a result put it, its march stopped.
    virtual void PlayerArmyMoved() {}
    // An action for the map's script (effect is the entry it comes from).
    virtual void ScriptAction(const TMapEffect& effect, const TMapScriptOrder& action)
    {
        (void)effect;
        (void)action;
    }
};

struct TMapEffectOutcome {
    bool EncounterPending = false; // an effect added an encounter of the player's army
};

// Works off MapEffects in order (the list is then empty): the world's part
// of each here, the rest through view.
TMapEffectOutcome WorkOffMapEffects(TMapEffectView& view);

// The map script without a map: each action is carried out at once. A march
// is ordered (its route planned and started), a clock flight adds its
// minutes to PassMinutes for the caller to let pass, and the actions that
// only change what the player may do or see are kept in Unshown.
class THeadlessMapScript : public TMapEffectView {
public:
    int64_t PassMinutes = 0;
    std::vector<TMapEffect> Unshown;
    void Encounter(int32_t army) override;
    void ScriptAction(const TMapEffect& effect, const TMapScriptOrder& action) override;
};
