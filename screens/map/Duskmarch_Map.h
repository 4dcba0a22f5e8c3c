// Duskmarch_Map: the strategic map screen's face to the other groups (the
// front end, the party screens, the program): its create procedure, window
// handler and reset, the post-load steps, what other screens may ask of it,
// the render worker's end and its share of a frame, and the seam the test
// harnesses replace. What the map's own topic files share among themselves
// is in Duskmarch_Map_Private.h, which only the map group and its tests
// include.
//
// The strategic map screen: every live frame it steps the script queue,
// draws the overlay, reads the pick results, turns a click into a march
// order, advances the clock through the world frame, hands the player's
// encounters to the battle screens and shows the route, the clock and the
// resources. The map scene is drawn by the render worker while the
// world frame runs, or inline at the frame's render step (--map-render
// inline; a test-mode run's default), which gives the same pictures.
//
// Threads: the main thread, and the map render worker (Duskmarch_Map_Render:
// MapRenderThread), which draws the map scene between MapState.StartEvent and
// MapState.DoneEvent while the main thread runs the world frame.
#pragma once

#include <cstdint>
#include <string>

#include "screens/Duskmarch_ScreenInterfaces.h"

class TGUI_Window;

// ---------------------------------------------------------------------------
// State: what the other screens may do to the map.

// The map's frame neither handles orders nor advances the clock while it is
// frozen: a window is open over the map or in its place. The only writer of
// the map's frozen flag: every window over the map calls it.
void SetMapFrozen(bool frozen);

// The last walkable cell the player's army stood on outside buildings: where
// a withdrawal from an assault marches it back to.
struct TCellXZ;
const TCellXZ& MapLastFreeCell();
// The map's event check at its next frame (the console's story event, the
// script queue just emptied).
void RequestMapEventCheck();

// ---------------------------------------------------------------------------
// Frame

void MapScreen_WindowHandler(int32_t state, TGUI_Window* window);
void MapScreen_Reset();

// ---------------------------------------------------------------------------
// Render worker

// The scene's render: DrawMapSceneIfBuilt; tests put a stand-in in its place
// (the worker still turns MapState.PickState Picking into Drawn around it).
// Installed by nothing: its default entry is the map's own render.
#define MAP_RENDER_HOOKS_ENTRIES(X) X(void, DrawScene, (bool picking))
SCREEN_INTERFACE_RECORD(TMapRenderHooks, MAP_RENDER_HOOKS_ENTRIES)
extern TMapRenderHooks MapRenderHooks;
// Asks the worker to end and joins it (program end, tests); the frames then
// render inline. A test-mode run prints the map's frame times first.
void StopMapRenderThread();
// The render's share of the last timed map frame, for the per-screen frame
// statistics: the main thread's wait for the worker at step 10, or, drawn
// inline, the render's own time. Frame counts the timed frames since the
// program started (0: none yet).
struct TMapRenderShare {
    int64_t Frame = 0;
    double Ms = 0;
    bool Worker = false;
};
TMapRenderShare LastMapRenderShare();

// ---------------------------------------------------------------------------
// Panels

// Builds the map window (its records' entries are wired before, by the
// game's wiring list).
void MapScreen_Create();
void SetMapPause(uint8_t paused);
void SetGameSpeed(float speed);
std::u16string MapDateText(int32_t day);
void UpdateMapResourcePanel();
void BuildBuildingLabels();

// ---------------------------------------------------------------------------
// Camera

void SetCameraHeightOffset();

// ---------------------------------------------------------------------------
// Route

void VisualArmyPath_Init();
