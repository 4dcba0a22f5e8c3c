// The map screen's state: one record that Duskmarch_Map.cpp owns. Only the
// map group's files (and tests) include this header; the other groups reach
// the map through its public functions (Duskmarch_Map.h, the map's control).
//
// Threads: the main thread; the render worker touches PickState (atomic),
// the two events, and draws ArmyPath and BuildingLabels only between
// StartEvent and DoneEvent.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "model/world/World_Tables.h" // TCellXZ
#include "platform/os/OS.h"          // TAutoResetEvent
#include "screens/map/Duskmarch_Map_Private.h"

class TGUI_GraphicWindow;

struct TMapState {
    // The map window: nullptr until the strategic map is built; then the
    // loading windows and the battle's end hand over to it.
    TGUI_GraphicWindow* Window = nullptr;
    // A map hot key pressed its button and waits for the key's release; a
    // screen that closed the map clears it when the map opens again.
    bool HotkeyHeld = false;

    uint8_t ClockStepActive = 0;
    // The picking cycle (TPickState); the render worker turns Picking into
    // Drawn while the main thread runs the world frame.
    std::atomic<TPickState> PickState{TPickState::Picking};
    uint8_t WasWalking = 0;
    TMapClick Click;
    int32_t HoveredPickId = 0;
    // What the frame does with the player's route once the world has moved.
    TRouteRequest RouteRequest = TRouteRequest::None;
    uint8_t EventCheckRequest = 0;
    // While set the map's frame neither handles orders nor advances the
    // clock: a window is open over the map or in its place. Written only by
    // SetMapFrozen (Duskmarch_Map.h), which every window calls.
    uint8_t Frozen = 0;
    int32_t ClockRun = 0;
    int32_t LastFrameTime = 0;
    int32_t FrameElapsed = 0;
    uint8_t Paused = 1;

    // The real time one clock tick (a third of a game minute) takes at the
    // game speed, in engine ms x 10000: 80 ms at speed 1.
    int64_t ClockTickMsX10000 = 800000;
    int32_t AutosaveInterval = 120; // game minutes
    int64_t LastAutosaveClock = 0;
    int32_t ShownMinute = -1;
    int32_t ShownDay = -1;
    // The last walkable cell the player's army stood on outside buildings:
    // where a withdrawal from an assault marches it back to.
    TCellXZ LastFreeCell{};

    // Auto-reset: the main thread's start of a frame's render, the worker's
    // end.
    TAutoResetEvent StartEvent;
    TAutoResetEvent DoneEvent;

    // "_OldGraphics\Gold.tga" of the interface folder; loaded with the window.
    int32_t ResourceGoldIcon = 0;
    // The buildings' name plates, by building number (entry 0 unused).
    std::vector<TBuildingLabel> BuildingLabels;
    // Set when the map's "PIPE" must be culled again before the next render.
    uint8_t PipeStale = 1;

    // The camera's motion.
    float CameraHeightOffset = 0;
    uint8_t Rotating = 0;
    uint8_t Zooming = 0;
    float ZoomTarget = 0, ZoomStart = 0;
    int32_t ZoomStartTime = 0, ZoomEndTime = 0;

    // The player's route.
    TVisualArmyPath ArmyPath;
};
extern TMapState MapState;
