// Duskmarch_Map: the strategic map screen. Every live frame it steps the
// script queue, draws the overlay, reads the pick results, turns a click into
// a march order, advances the clock through the world frame, hands the
// player's encounters to the battle screens and shows the route, the clock
// and the resources. The map scene is drawn by the render worker while the
// world frame runs, or inline at the frame's render step (--map-render
// inline; a test-mode run's default), which gives the same pictures.
//
// Split by topic: Duskmarch_Map.cpp (frame, picking and orders,
// encounters), Duskmarch_Map_Panels.cpp (window, pause, speed, labels),
// Duskmarch_Map_Overlay.cpp (plates, coats of arms, day dial, markers),
// Duskmarch_Map_Armies.cpp (army models), Duskmarch_Map_Camera.cpp,
// Duskmarch_Map_Route.cpp, Duskmarch_Map_Render.cpp (the render worker).
//
// Threads: the main thread, and the map render worker (Duskmarch_Map_Render:
// MapRenderThread), which draws the map scene between MapState.StartEvent and
// MapState.DoneEvent while the main thread runs the world frame.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/QX9_Math.h"
#include "model/save/SavedGame.h" // GameSpeed
#include "model/world/World_Frame.h" // TargetPosition
#include "model/world/World_Orders.h" // TargetBuilding, IsInsideMap
#include "screens/Duskmarch_ScreenInterfaces.h"

class TGUI_Window;
class TGUI_GraphicWindow;
class TGUI_Object;
class T3D_Mesh;
struct T3D_Vertex;

// ---------------------------------------------------------------------------
// State: the record TMapState (Duskmarch_MapState.h, the map group's own);
// its types and what the other screens may do to it.

// The picking cycle: results valid; the player's army walking (no picking);
// settling (the camera moved or the army just stopped); the picking passes
// to draw this frame; drawn, the results to be copied. The render worker
// turns Picking into Drawn while the main thread runs the world frame.
enum class TPickState : uint8_t { Valid, Walking, Settling, Picking, Drawn };
struct TMapClick {
    uint8_t Pending = 0; // 2: a left click waits for valid pick results
    int32_t Time = 0;
    int32_t X = -1;
    int32_t Y = -1;
};
// TargetPosition: the world frame's (model/world/World_Frame.h).
// What the frame does with the player's route once the world has moved.
enum class TRouteRequest : int32_t { None, Show, Hide };
// The map's frame neither handles orders nor advances the clock while it is
// frozen: a window is open over the map or in its place. The only writer of
// the map's frozen flag: every window over the map calls it.
void SetMapFrozen(bool frozen);

// The last walkable cell the player's army stood on outside buildings: where
// a withdrawal from an assault marches it back to. UpdateLastFreeCell takes
// the player's army's cell when it stands outside buildings on a walkable
// cell.
struct TCellXZ;
void UpdateLastFreeCell();
const TCellXZ& MapLastFreeCell();
// The map's event check at its next frame (the console's story event, the
// script queue just emptied).
void RequestMapEventCheck();
// The map's picking passes drawn afresh at its next frame.
void RequestMapPick();
// The map's hot-key flag cleared (the map's control, ReleaseHotkey).
void ReleaseMapHotkey();
// The clock runs again from engine time now, unless the player paused it.
void ResumeMapClock(int32_t now);

// ---------------------------------------------------------------------------
// Clock

// The clock step of a live frame: 0 when the clock stands, the game speed's
// rate, or speed 1's rate for a forced run.
int64_t MapClockStep(int32_t elapsedMs, int64_t clockTick, bool clockRuns, bool forcedRun);
// One step of a clock flight at engine time now, at most MaxClockFlightStep;
// ends the flight when it arrives (and may set the clock to T - 10000 when
// its time is up). A step of MaxClockFlightStep moves the clock but no army.
inline constexpr int64_t MaxClockFlightStep = 100000;
struct TClockFlight;
int64_t ClockFlightStep(TClockFlight& flight, int32_t now, int64_t& gameClock);

// ---------------------------------------------------------------------------
// Picking

inline constexpr int32_t NeverPickedModel = 31;
// A pick id of the index pass: 1..2999 a building, 6001..8999 an army;
// anything else, and a building of model 31, gives 0.
int32_t DecodePickId(uint32_t id);
// The ground position of the XYZ pass's four words; false when the fourth
// is 0.
bool DecodePickPosition(const uint16_t words[4], TVec3& position);
// The click order of a valid pick (MapState.HoveredPickId or the ground position).
void IssueMapOrder(const TVec3* ground);
// The route of a march just ordered: shown when it marches, hidden when no
// way leads there, left alone otherwise.
void ShowMarchRoute(TMarchResult result);
// The frame's click order: a pending click waits while a pick is under way,
// then orders the march on what the cursor is over (IssueMapOrder).
void ClickOrder();

// ---------------------------------------------------------------------------
// Frame, presses, encounters

void MapScreen_WindowHandler(int32_t state, TGUI_Window* window);
void MapScreen_LeftPress(TGUI_Object* object);
void MapScreen_RightPress(TGUI_Object* object);
// A building whose pop-up and cursor the map shows: it has a name and the
// player has found it.
bool BuildingNamedAndShown(int32_t building);
// The army or the building pop-up stands open over the map.
bool MapInfoPopupShown();
void StopPlayerArmy(uint8_t freeze);
bool ProcessPlayerEncounters();
bool CheckBuildingArrival(int32_t building, uint8_t& result);
// The live frame's arrival step: when the player's army stands in the
// building it marched to and CheckBuildingArrival holds, the building screen
// opens (result 1) with the building's actions as a search now finds them,
// and TargetBuilding is cleared. True when the step took the frame.
bool EnterTargetBuilding();
void MapScreen_Reset();
// The world frame's encounter step for army as the map screen takes it.
void MapEncounter(int32_t army);
// Steps 9 and 11..13 of a live frame without the window (tests, benchmark).
void RunMapWorldStep(int32_t elapsedMs);
// Step 9 alone (the world frame, while the map scene renders) and steps
// 11..13 (after the render).
void MapWorldFrame(int32_t elapsedMs);
void MapAfterWorldFrame();
// F5: the next quicksave of the user (Quicksave, through MapScreenHooks);
// refused (false) while the save writer runs or when the save could not
// start.
bool MapQuicksave();
// The autosave of a live frame: asked for (true) once more than
// MapState.AutosaveInterval game minutes passed since the last one or since the game
// was loaded, while the save writer is idle and no map script runs.
bool MapAutosave();
// F8: loads the newest own quicksave of the user; false (nothing done) when
// there is none.
bool Quickload();

// ---------------------------------------------------------------------------
// Render worker

class TAutoResetEvent;
// Auto-reset: the main thread's start of a frame's render, the worker's end.
// The map scene's passes, once the renderer has the map's scene.
void DrawMapSceneIfBuilt(bool picking);
// The scene's render: DrawMapSceneIfBuilt; tests put a stand-in in its place
// (the worker still turns MapState.PickState Picking into Drawn around it).
// Installed by nothing: its default entry is the map's own render.
#define MAP_RENDER_HOOKS_ENTRIES(X) X(void, DrawScene, (bool picking))
SCREEN_INTERFACE_RECORD(TMapRenderHooks, MAP_RENDER_HOOKS_ENTRIES)
extern TMapRenderHooks MapRenderHooks;
// The thread routine: renders a frame per MapState.StartEvent, signals
// MapState.DoneEvent; ends when asked by StopMapRenderThread. Result 0.
int32_t MapRenderThread();
// Starts the worker once (MapScreen_Create with --map-render worker).
void StartMapRenderThread();
// Asks the worker to end and joins it (program end, tests); the frames then
// render inline. A test-mode run prints the map's frame times first.
void StopMapRenderThread();
bool MapRenderThreadRunning();
// Frames the worker has drawn since the program started.
int64_t MapRenderWorkerFrames();
// The map scene's render itself, with the picking passes when MapState.PickState is
// 3 (it is 4 afterwards): the worker's body, or the inline render.
void RenderMapScene();
// The map scene drawn once from the calling thread, without the picking
// passes (a window's camera flight over the map, while the worker is idle).
void RenderMapSceneOnce();
// Step 8 on the main thread: what the render needs prepared (lights,
// shadows, culling), MapWorkerBusy set, then the worker signalled, or the
// scene rendered at once without a worker.
void StartMapFrameRender();
// Step 10: waits for the worker's frame; MapWorkerBusy cleared and the
// scene changes the world frame deferred meanwhile applied.
void FinishMapFrameRender();
// The army models marked for a refresh (by the world frame while the scene
// rendered, or by anyone since) refreshed, and the objects' deferred
// visibility applied.
void ApplyDeferredMapChanges();
// Around a live frame: its time, the wait at step 10 and the render's own
// time, which a test-mode run prints at the program's end
// (StopMapRenderThread): "map-frames frames N frame-ms ... worker 0|1".
void BeginMapFrameTiming();
void EndMapFrameTiming();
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
// The entries of the map's control (screens/Duskmarch_MapControl.h says what
// each does; Duskmarch_Map_ControlEntries.cpp).
struct TMapCameraPose;
void MapGetCameraPose(TMapCameraPose& pose);
void MapSetCameraPose(const TMapCameraPose& pose);
void MapClearMarch();
void MapPlaceResourcePanel();
bool MapScreenPointOf(const std::string& kind, int32_t a, int32_t b, int32_t& x, int32_t& y);
std::string MapInputStateLine();
// The objects MapScreen_Create adds to the window under these names; the
// window's end frees them.
inline constexpr const char* MapSurfaceName = "MapSurface";
inline constexpr const char* MapTimePanelName = "MapTimePanel";
inline constexpr const char* MapResourcePanelName = "MapResourcePanel";
void SetMapPause(uint8_t paused);
// Space: the pause box's hot key; held while the box is clicked, the click
// turns the pause over instead of pausing.
inline constexpr int32_t MapPauseKey = 32;
void SetGameSpeed(float speed);
std::u16string FormatClockTime(int32_t minute);
std::u16string FormatClockOrHour(int32_t minute, bool canonical);
std::u16string MapDateText(int32_t day);
// The clock labels' minute of the day and day (the game's start day counted
// in) of a game clock.
struct TMapClockTime {
    int32_t Minute = 0, Day = 0;
};
TMapClockTime MapClockTime(int64_t gameClock, int32_t startDate);
void UpdateClockLabels();
void UpdateMapResourcePanel();
// One line of the resource hint: its text, and an amount shown at the right
// edge (empty: none), with the gold coin after it when Gold is set. Style is
// the list style the line's list is left with (-1: untouched).
struct TResourceHintLine {
    std::u16string Text;
    std::u16string Amount;
    bool Gold = false;
    int8_t Style = -1;
};
// The resource hint of the player's army: its buildings' treasuries (in
// scenarios that keep income there) or their income, the hero's own income,
// the mercenaries' pay, then the panel's six figures.
std::vector<TResourceHintLine> ResourceHintLines();
// The enter handler of the resource panel and its labels.
void MapResourceHint(TGUI_Object* owner);
// "_OldGraphics\Gold.tga" of the interface folder; loaded with the window.
int32_t LabelAlpha(int32_t max, int32_t x, int32_t ex, int32_t ey, int32_t y, int32_t width, int32_t height);
// "Over_Title_1".."_4" by the plate's width.
int32_t PlateBackgroundNumber(int32_t width);
void BuildBuildingLabels();
// The scroll at the top right: open, its paper shows the mini-map.
inline constexpr int32_t MapScrollWidth = 320;
void SetMapScrollExpanded(bool expanded);
// The mini-map on the scroll's paper (its place restored after another
// screen placed it elsewhere).
void PlaceMapScrollMiniMap();
void DrawMapOverlay();

// ---------------------------------------------------------------------------
// Overlay: name plates, coats of arms, the day dial, the new-quest marker
// and the saving indicator (Duskmarch_Map_Overlay.cpp)

// A building's name plate; its armies are those inside that carry a coat of
// arms, shown in a row under the plate.
struct TBuildingLabel {
    int32_t Background = 0; // 1..4: "Over_Title_" + n; 0 no plate
    int32_t Name = -1;      // sprite of the name printed in black
    int32_t Width = 0;      // the name's width in pixels; 0 no plate
    float Height = 0;       // the plate's height over the building's position
    std::vector<int32_t> Armies;
};
// By building number (entry 0 unused).
// The plate backgrounds, "Over_Title_1".."_4", and the new-quest marker's
// sprite; loaded by MapScreen_Create.
void LoadMapOverlaySprites();
// Where an army's coat of arms floats over its position: higher over a
// mounted leader.
float ArmyCoatHeight(int32_t army);
// The day dial's turn (radians) at a game clock: half a turn at midnight,
// one turn a game day.
double DayDialAngle(int64_t gameClock);
// The screen fractions of a world point in a view-projection; true only
// strictly inside the screen, in front of the camera.
bool ProjectOverlayPoint(const TMatrix4& viewProjection, const TVec3& point, float& fx, float& fy);
// The map camera's view and projection in one matrix.
TMatrix4 MapViewProjection();
// The left edge of coat index of count coats (26 wide, 28 apart) centred
// under x.
int32_t PlateCoatLeft(int32_t x, int32_t count, int32_t index);
// Quarter turns the saving icon owes at now since its last turn (one each
// 150 ms); advances the last turn's time by them.
int32_t SavingIconTurns(int32_t now, int32_t& lastTurn);
// The army joins the plate list of the building (once).
void AddArmyToPlate(int32_t building, int32_t army);
// Drops from the building's plate list the armies no longer inside, no
// longer shown or without a coat of arms.
void CleanPlateArmies(int32_t building);

// ---------------------------------------------------------------------------
// Army models (Duskmarch_Map_Armies.cpp)

// Each frame after the world frame: the marked models refreshed, an army
// that entered or left a building refreshed (and one that entered with a
// coat of arms put on its plate), every shown model placed at its army's
// position and heading.
void UpdateArmyModels(int64_t step);
// The shown models' clips: "walk" while the army walks and the clock runs,
// else "relax"; the walk advances by the army's own walk clock, which runs
// only while it walks.
void AnimateMapArmies(int64_t step, int32_t now, int32_t elapsedMs);
// The walk clock of an army (ms walked), 0 for an unknown army.
int32_t ArmyWalkClock(int32_t army);
// Forgets the per-army frame state (a new game or a load).
void ResetMapArmyModels();
// Sorts the scene and marks it to be culled again when the scenes flagged a
// change (MapSceneResort, MapSceneChanged); clears both flags.
void MapRefreshScene();
// Set when the map's "PIPE" must be culled again before the next render.
// Rebuilds "PIPE" before a render when it is due: the scene changed
// (MapState.PipeStale), the picking passes draw, the camera's matrices or the view
// differ from the last call's, or someone else rebuilt it since. True when it
// rebuilt.
bool RebuildMapPipeIfDue(bool picking);

// ---------------------------------------------------------------------------
// Camera

// The wheel keeps the camera's distance within these.
inline constexpr float MapNearDistance = 70, MapFarDistance = 130;
void MapResetCameraMotion();
void ClampMapCamera();
void UpdateMapCameraZoom(int32_t now);
void ZoomMapCamera(int32_t wheel, int32_t now);
void RotateMapCamera(int32_t mouseX, int32_t mouseY, int32_t screenWidth);
void StartMapCameraRotation(int32_t mouseX, int32_t mouseY);
void FollowArmyWithCamera(int32_t army);
void SetCameraHeightOffset();

// ---------------------------------------------------------------------------
// Route

struct TVisualPathPoint {
    float X, Z, Cos, Sin;
};
struct TVisualArmyPath {
    int32_t Mesh = -1;
    int32_t Instance = -1;
    int32_t IndicesPerPoint = 0;
    int32_t Progress = 0;
    std::vector<TVisualPathPoint> Points;
};
// Points every total / rint(total / 2.5) along the waypoints, at the middle
// of each stretch, each turned towards the next.
void ComputeRoutePoints(const std::vector<TVec2>& waypoints, std::vector<TVisualPathPoint>& points);
// The route's geometry: a copy of the arrow per point (as many as 16-bit
// indices reach), turned along the point's direction, doubled in size and,
// on the terrain, lifted 0.3 over the ground; translucent orange.
void BuildRouteGeometry(const T3D_Mesh& arrow, const std::vector<TVisualPathPoint>& points,
                        std::vector<T3D_Vertex>& vertices, std::vector<uint16_t>& indices, bool onTerrain);
void VisualArmyPath_Init();
void VisualArmyPath_Show(int32_t army);
void VisualArmyPath_UpdateProgress(int32_t army);
void VisualArmyPath_Hide();
