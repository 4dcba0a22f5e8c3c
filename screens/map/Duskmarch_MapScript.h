// The map's script queue: little cut-scenes that story events stage on the
// strategic map. Their results become timed actions carried out one at a
// time from the front (lock the controls, march the hero's army, fly the
// clock forward behind a black screen, hand control back). The map screen
// steps the head once per active frame; the event window and the building
// screen read whether the queue is empty. The actions work on the map
// directly (its pause, buttons, event check, the player's army and its
// route); without a map window or a world (tests) they change only the map's
// state, and a march then cannot be planned and ends after its own duration.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "model/story/StoryEvents_MapEffects.h" // the story effects the actions come from
#include "model/world/World_Orders.h"           // TMarchTarget, the aux of a march

// An action is the story effect of its number.
enum TMapScriptKind : uint8_t {
    MapScriptClicksOff = MapEffectClicksOff,
    MapScriptClicksOn = MapEffectClicksOn,
    MapScriptInputOff = MapEffectInputOff,
    MapScriptInputOn = MapEffectInputOn,
    MapScriptMarch = MapEffectMarch,
    MapScriptClockFlight = MapEffectClockFlight,
    MapScriptRun = MapEffectRun,
    MapScriptPause = MapEffectPause,
    MapScriptFadeIn = MapEffectFadeIn,
    MapScriptFadeOut = MapEffectFadeOut,
};

struct TMapScriptAction {
    uint8_t Kind = 0;
    int32_t Aux = 0;      // MapScriptMarch: TMarchTarget
    int32_t Start = 0;    // engine ms the action started, 0 not started
    int32_t Duration = 0; // ms at the head; 0 done in the frame it runs
    // MapScriptMarch: the target's number; MapScriptClockFlight: the clock
    // delta (minutes x 10000).
    int64_t Value = 0;
};

// A scripted march holds the head until the army stops (StopPlayerArmy sets
// the duration to 0).
inline constexpr int32_t MarchHoldMs = 1000000000;

struct TClockFlight {
    uint8_t On = 0;
    int64_t Delta = 0;
    int64_t Target = 0;
    int32_t Start = 0;
    int32_t Duration = 0;
};
struct TBlackFade {
    uint8_t On = 0;
    int32_t Start = 0;
    int32_t Duration = 0;
};
// The queue's state is its record TMapScriptState (Duskmarch_MapScriptState.h,
// the map group's own).

void AddMapScriptAction(uint8_t kind, int32_t value, int32_t duration, int32_t aux);
// The head's step: started and carried out once, removed when its time is
// over. Called at the start of every active map frame and by the event
// window's frame and buttons.
void RunMapScript();
// The black fade over whatever was drawn; the cursor goes while it shows.
void DrawMapScriptEffects();
// The alpha of the black fade in this frame, -1 while none shows.
int32_t MapScriptFadeAlpha();
// Alpha 0..255 of a fade elapsed ms into its duration.
int32_t FadeAlpha(int32_t elapsed, int32_t duration);
// Empty queue and every effect back to its default.
void ResetMapScript();
// A non-empty queue lets the map run only under a forced run or a clock
// flight under way at its head.
bool MapScriptDrivesClock();
// The map window takes the player's input (true) or not; the buttons are
// left as they are (the map's control, SetInput).
void SetMapInputEnabled(bool on);
// Ends a scripted march at the head (the army stopped or arrived).
void EndScriptedMarch();
