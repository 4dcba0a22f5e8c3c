/*
 * Keeps a queue of timed actions and plays them from the front, so that story events can stage
 * short scenes on the map. AddMapScriptAction appends, RunMapScript starts the head and removes it
 * when its time is over, and CarryOut turns it into changes of the map or of MapScriptState.
 * Lasting effects, such as a fade, a clock flight or a forced run, stay in that state after their
 * action has left the queue. The drawing and clock functions read them from there each frame. When
 * the last action goes, the map is asked to check for events again.
 */
#include "screens/map/Duskmarch_MapScript.h"

#include <algorithm>
#include <cmath>

#include "model/SceneHooks.h"
#include "model/Support.h"
#include "model/world/World_Tables.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Sprites.h"
#include "scenes/personage/PersonageRender.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/map/Duskmarch_Map_Private.h"
#include "screens/map/Duskmarch_MapScriptState.h"
#include "screens/map/Duskmarch_MapState.h"

TMapScriptState MapScriptState;

int32_t MapScriptQueueLength()
{
    return MapScriptState.QueueCount;
}

void SetMapInputEnabled(bool on)
{
    MapScriptState.InputEnabled = on ? 1 : 0;
}

namespace {

// The black of the fades: a picture the size of the screen, made on its
// first use.
int32_t MapScriptBlack = -1;

void DrawBlackSprite(int32_t alpha)
{
    if (MainRender == nullptr)
        return;
    // A negative number means not loaded yet, so a failed load is tried again at the next fade.
    // The size is set only at the load and stays what the virtual screen was then.
    if (MapScriptBlack < 0) {
        MapScriptBlack = LoadSprite(InterfaceFolder + "Common\\Black.DDS", 0);
        if (T3D_Sprite* black = MainRender->Sprite_Get(MapScriptBlack))
            black->SetSize(-1, static_cast<float>(GUIVirtualSize.Width), static_cast<float>(GUIVirtualSize.Height));
    }
    DrawSpriteAt(MapScriptBlack, 0, 0, alpha);
}

// The map window's buttons follow its input; without a window (tests) only
// the input flag changes.
void SetInput(bool enabled)
{
    SetMapInputEnabled(enabled);
    if (MapState.Window == nullptr)
        return;
    for (const char* name : {"cb_Go", "cb_Pause", "b_Minus", "b_Plus", "b_Army", "b_Journal", "b_Menu"})
        if (TGUI_Object* button = MapState.Window->FindObject(name))
            button->Enabled = enabled ? 1 : 0;
}

// Shown again, the army's model is refreshed.
void ShowPlayerArmy(bool shown)
{
    // The cast turns a negative army number into a huge one, so this one test covers both ends of
    // the range.
    if (static_cast<size_t>(PlayerArmy) >= ArmyRenders.size())
        return;
    ArmyRenders[static_cast<size_t>(PlayerArmy)].Concealed = shown ? 0 : 1;
    SceneHooks().UpdateArmyModel(PlayerArmy);
}

// A scripted march: the model's order on the target (aux 1 a building, 2 a
// map point, 3 an army), its route shown as a click's would be; false when no
// route was planned.
bool StartScriptedMarch(int32_t aux, int32_t target)
{
    const TMarchResult result = OrderScriptedMarch(static_cast<TMarchTarget>(aux), target);
    ShowMarchRoute(result);
    return result == TMarchResult::Marching;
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
        // The action's own duration stands when no route was planned, so the queue moves on
        // instead of waiting for an army that never sets out.
        if (StartScriptedMarch(head.Aux, static_cast<int32_t>(head.Value)))
            head.Duration = MarchHoldMs;
        break;
    case MapScriptClockFlight:
        MapScriptState.ClockFlight.On = 1;
        MapScriptState.ClockFlight.Start = head.Start;
        MapScriptState.ClockFlight.Delta = head.Value;
        // The target counts from the clock at the moment the flight starts, not from when it was
        // queued, so earlier actions may move the clock first.
        MapScriptState.ClockFlight.Target = GameClock + head.Value;
        MapScriptState.ClockFlight.Duration = head.Duration;
        break;
    case MapScriptRun:
        SetMapPause(0);
        // Outlives this action: it holds until a MapScriptPause or ResetMapScript clears it.
        MapScriptState.ForcedRun = 1;
        break;
    case MapScriptPause:
        SetMapPause(1);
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
    // A clock flight's minutes become clock units, 30 giving 300000. The product is made in
    // floating point because 300000 minutes would already give 3000000000, past 32 bits.
    action.Value = kind == MapScriptClockFlight ? static_cast<int64_t>(std::nearbyint(value * 10000.0)) : value;
    MapScriptState.Queue.push_back(action);
    MapScriptState.QueueCount = static_cast<int32_t>(MapScriptState.Queue.size());
}

void RunMapScript()
{
    // Start 0 marks a head not yet started. At most one action is removed per call, so a run of
    // zero-length actions takes one call each.
    if (!MapScriptState.Queue.empty() && MapScriptState.Queue.front().Start == 0) {
        // A reference into the vector: nothing CarryOut calls may queue an action, since growth
        // could move the elements.
        TMapScriptAction& head = MapScriptState.Queue.front();
        // Stamped before CarryOut, which copies Start into the fade or the clock flight.
        if (head.Duration > 0)
            head.Start = GetFrameTime(true);
        CarryOut(head);
    }
    if (!MapScriptState.Queue.empty()) {
        // Duration is read after CarryOut, which may have raised it for a march. A head started at
        // 1000 for 500 ms goes in the first frame later than 1500.
        const TMapScriptAction& head = MapScriptState.Queue.front();
        // In 64 bits: a march holds the head for a billion ms past its start.
        if (head.Duration == 0 || static_cast<int64_t>(GetFrameTime(true)) > int64_t{head.Start} + head.Duration) {
            MapScriptState.Queue.erase(MapScriptState.Queue.begin());
            if (MapScriptState.Queue.empty())
                RequestMapEventCheck();
        }
    }
    MapScriptState.QueueCount = static_cast<int32_t>(MapScriptState.Queue.size());
}

int32_t FadeAlpha(int32_t elapsed, int32_t duration)
{
    // A duration of 0 means full black at once, and it also keeps the division below from dividing
    // by zero.
    if (duration <= 0 || elapsed > 499999)
        return 255;
    // 250 ms into 1000 gives 63; a negative elapsed time is held at 0.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{elapsed} * 255 / duration, 0, 255));
}

int32_t MapScriptFadeAlpha()
{
    const int32_t now = GetFrameTime(false);
    // Has no upper end: once the fade in is over the screen stays at 255 until a fade out replaces
    // the record.
    if (MapScriptState.BlackFade.On != 0 && now > MapScriptState.BlackFade.Start)
        return FadeAlpha(now - MapScriptState.BlackFade.Start, MapScriptState.BlackFade.Duration);
    // Runs the same ramp backwards: 250 ms into a 1000 ms fade out gives 255 - 63 = 192. The
    // default record, with start and duration 0, fails this test and so shows nothing.
    if (MapScriptState.BlackFade.On == 0 && int64_t{now} < int64_t{MapScriptState.BlackFade.Start} + MapScriptState.BlackFade.Duration)
        return 255 - FadeAlpha(now - MapScriptState.BlackFade.Start, MapScriptState.BlackFade.Duration);
    return -1;
}

void DrawMapScriptEffects()
{
    // Set back first in every call, so the cursor returns by itself in the first frame without a
    // fade.
    SetCursorKind(TCursorKind::Normal);
    const int32_t alpha = MapScriptFadeAlpha();
    if (alpha < 0)
        return;
    DrawBlackSprite(alpha);
    SetCursorKind(TCursorKind::None);
}

void ResetMapScript()
{
    MapScriptState.Queue.clear();
    MapScriptState.QueueCount = 0;
    MapScriptState.ClicksEnabled = 1;
    // Goes through SetInput and not just the flag, so that buttons a broken-off scene had disabled
    // work again.
    SetInput(true);
    MapScriptState.ForcedRun = 0;
    MapScriptState.ClockFlight = TClockFlight{};
    MapScriptState.BlackFade = TBlackFade{};
}

bool MapScriptDrivesClock()
{
    // Comes before the forced run test: a ForcedRun left set has no say once the queue is empty.
    if (MapScriptState.Queue.empty())
        return false;
    const TMapScriptAction& head = MapScriptState.Queue.front();
    // A fade at the head holds the clock even under a forced run.
    if (head.Kind == MapScriptFadeIn || head.Kind == MapScriptFadeOut)
        return false;
    return MapScriptState.ForcedRun != 0 || (head.Kind == MapScriptClockFlight && MapScriptState.ClockFlight.On != 0);
}

void EndScriptedMarch()
{
    if (!MapScriptState.Queue.empty() && MapScriptState.Queue.front().Kind == MapScriptMarch)
        MapScriptState.Queue.front().Duration = 0;
}
