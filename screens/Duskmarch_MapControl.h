// What the other screens may do to the strategic map: fly and read its
// camera, render it once, take its input away and give it back, drop the
// player's pending click and march target, resume its clock, stop the
// player's army and refresh the scene and the shared resource labels. The
// map screen owns all of that state (its functions are in
// screens/map/Duskmarch_Map_ControlEntries.cpp); the building, camp, story
// event, assault, journal, pop-up and battle screens call these entries.
// Every entry is checked at start-up (Duskmarch_ScreenInterfaces.h).
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screens/Duskmarch_ScreenInterfaces.h"

// A map camera pose: pitch in degrees, yaw in radians, zoom as the share of
// the wheel's distance range (0 nearest, 1 farthest) and the point looked at
// (negated, as the camera keeps its view offset).
struct TMapCameraPose {
    float Pitch = 0;
    float Yaw = 0;
    float Zoom = 0;
    float X = 0;
    float Y = 0;
    float Z = 0;
};

// Installed by WireMapControl (screens/map/Duskmarch_MapWiring.cpp), a row of the game's wiring list (screens/front/Duskmarch_GameWiring.cpp).
#define MAP_CONTROL_ENTRIES(X)                                                                                 \
    X(void, GetCameraPose, (TMapCameraPose & pose))                                                            \
    /* Puts the camera at the pose, marks the map scene for redraw and refreshes it. */                        \
    X(void, SetCameraPose, (const TMapCameraPose& pose))                                                       \
    /* The "MAP" scene rendered once, from the calling (main) thread. */                                       \
    X(void, RenderMap, ())                                                                                     \
    /* The player's route hidden. */                                                                           \
    X(void, HideRoute, ())                                                                                     \
    /* The map window takes mouse input (true) or not. */                                                      \
    X(void, SetInput, (bool on))                                                                               \
    /* The map window's hot-key-held flag cleared: a key still held when another window closes does not */     \
    /* press a map button. */                                                                                  \
    X(void, ReleaseHotkey, ())                                                                                 \
    /* The player's march target building and pending click dropped and the map scene unfrozen: a window */    \
    /* over the map closes, or refuses to open. */                                                             \
    X(void, ClearMarch, ())                                                                                    \
    /* The clock runs again from engine time now, or stays while the player paused it: a pop-up over the */    \
    /* map closed. */                                                                                          \
    X(void, ResumeClock, (int32_t now))                                                                        \
    /* Stops the player's army on its route and hides the route; with freeze the scene freezes and the */      \
    /* clock stops. */                                                                                         \
    X(void, StopPlayerArmy, (bool freeze))                                                                     \
    X(void, ResetCameraMotion, ())                                                                             \
    /* The map's picking passes drawn afresh at its next frame: the arena drew into the pick targets while */  \
    /* a battle was shown. */                                                                                  \
    X(void, RequestPick, ())                                                                                   \
    /* Re-renders the map scene when it is marked for redraw. */                                               \
    X(void, RefreshScene, ())                                                                                  \
    /* The shared resource labels back at the map window's places. */                                          \
    X(void, PlaceResourcePanel, ())                                                                            \
    /* Test mode: the window pixel where a thing of the map shows ("army", "building" with its number, */      \
    /* "cell" with x and z), false when it is out of the view; and one line of the map's input state. */       \
    X(bool, ScreenPointOf, (const std::string& kind, int32_t a, int32_t b, int32_t& x, int32_t& y))            \
    X(std::string, InputStateLine, ())
SCREEN_INTERFACE_RECORD(TMapControl, MAP_CONTROL_ENTRIES)
extern TMapControl MapControl;
