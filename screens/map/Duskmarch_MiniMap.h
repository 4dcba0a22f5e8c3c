// Duskmarch_MiniMap: the small top-down map drawn from the map scene's
// mini-map texture. It shows in the map's scroll (fixed mode: following the
// player's army, 200 world units across) and in the journal (free mode:
// zoom 1 to 3.5 and dragging), with the icons of the armies and buildings
// the player may see, their names and coats, the tracked quests' markers,
// the hero's marker and the outline of the camera's view.
// What only the map's own files use is in Duskmarch_MiniMap_Private.h.
//
// Threads: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "screens/Duskmarch_ScreenInterfaces.h"

// What the mini-map reads of the map scene; by default the map camera's
// visible ground, none before the camera was placed.
// Installed by nothing: its default entry is the map camera's (tests put
// fixed corners in its place).
#define MINI_MAP_HOOKS_ENTRIES(X)                                                                                  \
    /* The map camera's four ground corners (world x, z). */                                                       \
    X(bool, CameraGroundCorners, (float x[4], float z[4]))
SCREEN_INTERFACE_RECORD(TMiniMapHooks, MINI_MAP_HOOKS_ENTRIES)
extern TMiniMapHooks MiniMapHooks;

void JournalScreen_CreateMiniMap();
void BuildMiniMapIcons();
// The icons' name labels go; they are made again when next drawn. Main
// thread.
void FreeMiniMapNames();
