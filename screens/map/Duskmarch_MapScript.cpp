#include "screens/map/Duskmarch_MapScript.h"

#include <algorithm>
#include <cmath>

#include "model/world/World_Tables.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/map/Duskmarch_MapScriptState.h"

TMapScriptState MapScriptState;

int32_t MapScriptQueueLength()
{
    return MapScriptState.QueueCount;
}

SCREEN_INTERFACE_INSTANCE(TMapScriptHooks, MapScriptHooks);

void SetMapInputEnabled(bool on)
{
    MapScriptState.InputEnabled = on ? 1 : 0;
}

namespace {

void SetInput(bool enabled)
{
    SetMapInputEnabled(enabled);
    MapScriptHooks.EnableMapButtons(enabled);
}

void SetMapPauseHook(bool paused)
{
    MapScriptHooks.SetMapPause(paused);
}

void ShowPlayerArmy(bool shown)
{
    MapScriptHooks.ShowPlayerArmy(shown);
}

void CarryOut(TMapScriptAction& head)
{
    switch (head.Kind) {
    case MapScriptClicksOff:
        MapScriptState.ClicksEnabled = 0;
        break;
    case MapScriptClicksOn:
        MapScriptState.ClicksEnabled = 1;
        break;
    case MapScriptInputOff:
        SetInput(false);
        break;
    case MapScriptInputOn:
        SetInput(true);
        break;
    case MapScriptMarch:
        if (MapScriptHooks.StartScriptedMarch(head.Aux, static_cast<int32_t>(head.Value)))
            head.Duration = MarchHoldMs;
        break;
    case MapScriptClockFlight:
        MapScriptState.ClockFlight.On = 1;
        MapScriptState.ClockFlight.Start = head.Start;
        MapScriptState.ClockFlight.Delta = head.Value;
        MapScriptState.ClockFlight.Target = GameClock + head.Value;
        MapScriptState.ClockFlight.Duration = head.Duration;
        break;
    case MapScriptRun:
        SetMapPauseHook(false);
        MapScriptState.ForcedRun = 1;
        break;
    case MapScriptPause:
        SetMapPauseHook(true);
        MapScriptState.ForcedRun = 0;
        break;
    case MapScriptFadeIn:
        MapScriptState.BlackFade = {1, head.Start, head.Duration};
        ShowPlayerArmy(false);
        break;
    case MapScriptFadeOut:
        MapScriptState.BlackFade = {0, head.Start, head.Duration};
        ShowPlayerArmy(true);
        break;
    default:
        break;
    }
}

} // namespace

void AddMapScriptAction(uint8_t kind, int32_t value, int32_t duration, int32_t aux)
{
    TMapScriptAction action;
    action.Kind = kind;
    action.Aux = aux;
    action.Duration = duration;
    action.Value = kind == MapScriptClockFlight ? static_cast<int64_t>(std::nearbyint(value * 10000.0)) : value;
    MapScriptState.Queue.push_back(action);
    MapScriptState.QueueCount = static_cast<int32_t>(MapScriptState.Queue.size());
}

void RunMapScript()
{
    if (!MapScriptState.Queue.empty() && MapScriptState.Queue.front().Start == 0) {
        TMapScriptAction& head = MapScriptState.Queue.front();
        if (head.Duration > 0)
            head.Start = GetFrameTime(true);
        CarryOut(head);
    }
    if (!MapScriptState.Queue.empty()) {
        const TMapScriptAction& head = MapScriptState.Queue.front();
        // In 64 bits: a march holds the head for a billion ms past its start.
        if (head.Duration == 0 || static_cast<int64_t>(GetFrameTime(true)) > int64_t{head.Start} + head.Duration) {
            MapScriptState.Queue.erase(MapScriptState.Queue.begin());
            if (MapScriptState.Queue.empty())
                MapScriptHooks.RequestEventCheck();
        }
    }
    MapScriptState.QueueCount = static_cast<int32_t>(MapScriptState.Queue.size());
}

int32_t FadeAlpha(int32_t elapsed, int32_t duration)
{
    if (duration <= 0 || elapsed > 499999)
        return 255;
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{elapsed} * 255 / duration, 0, 255));
}

void DrawMapScriptEffects()
{
    const int32_t now = GetFrameTime(false);
    SetCursorKind(TCursorKind::Normal);
    int32_t alpha = -1;
    if (MapScriptState.BlackFade.On != 0 && now > MapScriptState.BlackFade.Start)
        alpha = FadeAlpha(now - MapScriptState.BlackFade.Start, MapScriptState.BlackFade.Duration);
    else if (MapScriptState.BlackFade.On == 0 && int64_t{now} < int64_t{MapScriptState.BlackFade.Start} + MapScriptState.BlackFade.Duration)
        alpha = 255 - FadeAlpha(now - MapScriptState.BlackFade.Start, MapScriptState.BlackFade.Duration);
    if (alpha < 0)
        return;
    MapScriptHooks.DrawBlackSprite(alpha);
    SetCursorKind(TCursorKind::None);
}

void ResetMapScript()
{
    MapScriptState.Queue.clear();
    MapScriptState.QueueCount = 0;
    MapScriptState.ClicksEnabled = 1;
    SetInput(true);
    MapScriptState.ForcedRun = 0;
    MapScriptState.ClockFlight = TClockFlight{};
    MapScriptState.BlackFade = TBlackFade{};
}

bool MapScriptDrivesClock()
{
    if (MapScriptState.Queue.empty())
        return false;
    const TMapScriptAction& head = MapScriptState.Queue.front();
    if (head.Kind == MapScriptFadeIn || head.Kind == MapScriptFadeOut)
        return false;
    return MapScriptState.ForcedRun != 0 || (head.Kind == MapScriptClockFlight && MapScriptState.ClockFlight.On != 0);
}

void EndScriptedMarch()
{
    if (!MapScriptState.Queue.empty() && MapScriptState.Queue.front().Kind == MapScriptMarch)
        MapScriptState.Queue.front().Duration = 0;
}
