/*
 * Drives the strategic map: the window handler's active branch runs a frame, and around it stand
 * the steps it calls, the mouse handlers and small requests that other screens leave in MapState.
 * A live frame deals with events, encounters and arrival at a building, reads the pick under the
 * cursor, turns a waiting click into a march, then advances the world and refreshes what is shown.
 * Picking spans frames, going through Settling, Picking, Drawn and Valid, and a click waits for
 * Valid. ClockRun decides whether game time passes, and EncounterList carries the player's
 * meetings from the world frame to the next battle check.
 */
#include "screens/map/Duskmarch_Map_Private.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/files/QX9_System_Ini.h"
#include "model/Support.h"
#include "model/ai/AIMain_Buildings.h"
#include "model/ai/AIMain_Encounters.h"
#include "model/ai/AIMain_Movement.h"
#include "model/ai/AIMain_PlayerBattle.h"
#include "model/ai/AIMain_Strategy.h"
#include "model/ai/AIMain_Targets.h"
#include "model/ai/AIMain_Walking.h"
#include "model/save/BetaLog.h"
#include "model/save/SavedGame.h"
#include "model/scenario/MapPickIds.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/story/StoryEvents.h"
#include "model/world/World_Access.h"
#include "model/world/World_Frame.h"
#include "model/world/World_Orders.h"
#include "model/world/World_Tables.h"
#include "platform/os/OS.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Passes.h"
#include "render/QX9_Render_Scenes.h"
#include "render/resources/QX9_Render_Textures.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/terrain/Landscape_Camera.h"
#include "scenes/terrain/Landscape_Daylight.h"
#include "scenes/terrain/Landscape_Pipeline.h"
#include "scenes/map/Landscape_Placement.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/kit/Duskmarch_SharedTables.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/kit/panels/Duskmarch_Companions.h"
#include "screens/kit/panels/Duskmarch_InfoWindows.h"
#include "screens/map/Duskmarch_Assault.h"
#include "screens/map/Duskmarch_MapHooks.h"
#include "screens/map/events/Duskmarch_Event.h"
#include "screens/map/saves/Duskmarch_SavedGames.h"
#include "screens/map/Duskmarch_MapState.h"
#include "screens/map/events/Duskmarch_EventState.h"
#include "screens/map/Duskmarch_MapScriptState.h"
#include "screens/map/saves/Duskmarch_SaveLoadState.h"

TMapState MapState;

TGUI_GraphicWindow* MapWindow()
{
    return MapState.Window;
}

void RequestMapScreenOpen()
{
    RequestScreenOpen(MapState.Window, &MapState.HotkeyHeld);
}

const TCellXZ& MapLastFreeCell()
{
    return MapState.LastFreeCell;
}

void SetMapFrozen(bool frozen)
{
    MapState.Frozen = frozen ? 1 : 0;
}

void RequestMapEventCheck()
{
    MapState.EventCheckRequest = 1;
}

// Drops whatever pick result was held: the state has to pass through Drawn to Valid again before
// ReadPick or ClickOrder will use the read-back textures.
void RequestMapPick()
{
    MapState.PickState = TPickState::Picking;
}

// HotkeysAndSaves accepts no new key while the flag is set and does not run while the map is
// frozen, so a release that happens meanwhile would leave the hotkeys stuck without this.
void ReleaseMapHotkey()
{
    MapState.HotkeyHeld = false;
}

// ClockRun is a time used as a flag: zero means the clock stands, anything else that it runs. A
// paused map therefore stays at zero here whatever the time passed in.
void ResumeMapClock(int32_t now)
{
    MapState.ClockRun = MapState.Paused != 0 ? 0 : now;
}


namespace {

constexpr int32_t KeyF1 = 0x70, KeyF5 = 0x74, KeyF8 = 0x77;
// The clock step of the last world frame: the army models walk by it.
int64_t LastMapClockStep = 0;

// The size test comes first, so with no armies loaded the answer is false and the path lookup is
// not made.
bool PlayerWalking()
{
    return PlayerArmy < static_cast<int32_t>(ArmyTrackers.size()) && ArmyHasPath(PlayerArmy);
}

// The encounter values of the player's army that the frame keeps for its end.
TAssaultParams SavedAssault{};
// Cleared before every world frame and set by MapEncounter; it tells MapWorldFrame whether
// SavedAssault belongs to the frame that has just run.
bool AssaultSaved = false;

// Carries out the route request the world frame left, then clears it so it acts once.
// MapAfterWorldFrame calls this only while the clock runs; until then the request stays waiting.
void ApplyRouteRequest()
{
    if (MapState.RouteRequest == TRouteRequest::Show)
        VisualArmyPath_Show(PlayerArmy);
    else if (MapState.RouteRequest == TRouteRequest::Hide)
        VisualArmyPath_Hide();
    MapState.RouteRequest = TRouteRequest::None;
}

// The view "PIPE" was last culled for, and its build count then.
struct TMapPipeView {
    TMatrix4 Look, Projection, Camera;
    int32_t Width = 0, Height = 0;
};
TMapPipeView MapPipeView{};
bool MapPipeViewKnown = false;
uint32_t MapPipeBuildsSeen = 0;

} // namespace


bool RebuildMapPipeIfDue(bool picking)
{
    // The view is compared byte for byte with the last one, so any change of matrix or view size,
    // however small, makes a new cull due.
    const TMapPipeView view{MapCamera.LookMatrix, MapCamera.Projection, MapCamera.Camera, MapCamera.ViewWidth,
                            MapCamera.ViewHeight};
    // Culled again when the camera moved, the scene changed, the picking
    // passes are drawn or a one-shot render (the mini-map, the backdrop)
    // left "PIPE" culled for its own view.
    const bool due = MapState.PipeStale != 0 || picking || !MapPipeViewKnown ||
                     std::memcmp(&view, &MapPipeView, sizeof view) != 0 || MapPipeBuilds != MapPipeBuildsSeen;
    MapPipeView = view;
    MapPipeViewKnown = true;
    MapState.PipeStale = 0;
    if (due)
        RebuildMapPipe();
    // Read after the rebuild, so that a build counted during it is not taken for someone else's on
    // the next call, which would make every later frame cull again.
    MapPipeBuildsSeen = MapPipeBuilds;
    return due;
}

// Tells whether the player may learn of this building: it must be a world building, already
// discovered, and have a name left once the text comment is stripped. The index test has to come
// first, since the tables are read by that number.
bool BuildingNamedAndShown(int32_t building)
{
    if (!IsWorldBuilding(building))
        return false;
    return GameBuildings[static_cast<size_t>(building)].Undiscovered == 0 &&
           !StripTextComment(BuildingTexts[building].Name).empty();
}

namespace {

// Finds what lies under the cursor, stores it in HoveredPickId and sets the cursor shape. It first
// reads the object index; where that gives nothing, it reads the ground position and asks the
// terrain cell there. It runs before ClickOrder, which relies on the stored id.
void ReadPick()
{
    if (MapState.PickState != TPickState::Valid || MainRender == nullptr || MapScene() == nullptr)
        return;
    const int32_t s = RenderSettings.PickingSize;
    const int32_t w = std::max(1, RenderSettings.ScreenWidth), h = std::max(1, RenderSettings.ScreenHeight);
    // Scales window pixels to the square picking target. With a picking size of 256 and a screen
    // 1024 wide, client x 600 becomes 600 * 256 / 1024 = 150. A cursor outside the target reads
    // nothing and leaves the id at 0.
    const int32_t x = GUI_Input.ClientX * s / w, y = GUI_Input.ClientY * s / h;
    int32_t id = 0;
    if (x >= 0 && x < s && y >= 0 && y < s) {
        uint16_t index = 0;
        MainRender->Texture_ReadPixel(MapTargets.PickIndexReadBack, x, y, &index);
        CheckPickingRead(*MainRender, TPickingCheckPlace::Map, "CP_INDEX", MapTargets.PickIndex, x, y, &index);
        id = DecodePickId(index);
        if (id == 0) {
            uint16_t words[4] = {};
            MainRender->Texture_ReadPixel(MapTargets.PickXYZReadBack, x, y, words);
            CheckPickingRead(*MainRender, TPickingCheckPlace::Map, "CP_XYZ", MapTargets.PickXYZ, x, y, words);
            TVec3 at;
            if (DecodePickPosition(words, at) && IsInsideMap(at)) {
                // The ground position is rounded to the nearest cell, so x 204.8 is cell 205. A
                // cell's Cover can itself hold a pick id, which lets ground covered by an object
                // count as that object; an uncovered cell of cost 0 shows the stop cursor.
                const int32_t cx = static_cast<int32_t>(std::lround(at.x)), cz = static_cast<int32_t>(std::lround(at.z));
                const TTerrainVertex& v = TerrainVertex(cx, cz);
                if (v.Cover != 0)
                    id = DecodePickId(v.Cover);
                if (id == 0 && v.Cost == 0)
                    SetCursorKind(TCursorKind::Stop);
            }
        }
    }
    // Stored even while input is off; the test below only keeps the battle, enter and action
    // cursors from showing.
    MapState.HoveredPickId = id;
    if (id == 0 || !(MapScriptState.InputEnabled || MapScriptState.ClicksEnabled))
        return;
    // Buildings go to GetRelation as negative numbers and armies as positive ones, the same sign
    // rule the encounter list uses.
    if (const int32_t building = PickedBuilding(id); building != 0) {
        // A building without a name, or one the player has not found yet,
        // shows nothing the cursor could tell.
        if (BuildingNamedAndShown(building))
            SetCursorKind(GetRelation(PlayerArmy, -building, false) < 0 ? TCursorKind::Battle : TCursorKind::Enter);
    } else {
        SetCursorKind(GetRelation(PlayerArmy, PickedArmy(id), false) < 0 ? TCursorKind::Battle : TCursorKind::Action);
    }
}

} // namespace

// Turns a waiting left click into a march order once the pick result is valid.
void ClickOrder()
{
    if (MapState.Click.Pending == TMapClickPending::None)
        return;
    // The camera's motion stops, but the click is on what the cursor is
    // over: the hovered pick the reset clears is kept for the order (else a
    // click on a building or an army would always be a click on the ground).
    const int32_t hovered = MapState.HoveredPickId;
    MapResetCameraMotion();
    MapState.HoveredPickId = hovered;
    // The click stays pending here, so it is tried again on later frames until the picking passes
    // have been drawn and copied. Clearing it before this test would lose clicks made while the
    // camera still moves.
    if (MapState.PickState != TPickState::Valid)
        return;
    TVec3 ground{};
    bool haveGround = false;
    // The position is read only when no object is hovered, as an object takes precedence over the
    // ground. A null ground passed on below means that nothing could be read.
    if (MainRender != nullptr && MapScene() != nullptr && MapState.HoveredPickId == 0) {
        const int32_t s = RenderSettings.PickingSize;
        const int32_t w = std::max(1, RenderSettings.ScreenWidth), h = std::max(1, RenderSettings.ScreenHeight);
        const int32_t x = GUI_Input.ClientX * s / w, y = GUI_Input.ClientY * s / h;
        uint16_t words[4] = {};
        if (x >= 0 && x < s && y >= 0 && y < s) {
            MainRender->Texture_ReadPixel(MapTargets.PickXYZReadBack, x, y, words);
            CheckPickingRead(*MainRender, TPickingCheckPlace::Map, "CP_XYZ", MapTargets.PickXYZ, x, y, words);
            haveGround = DecodePickPosition(words, ground);
        }
    }
    IssueMapOrder(haveGround ? &ground : nullptr);
    MapState.Click.Pending = TMapClickPending::None;
}

namespace {

void HotkeysAndSaves()
{
    // One flag serves all the keys in the table. While it is set, another key's press is ignored,
    // so two buttons cannot be held down by hotkey at once.
    bool& held = MapState.HotkeyHeld;
    struct TKey {
        int32_t Key;
        const char* Control;
    };
    static const TKey keys[] = {{'M', "b_Journal"}, {'J', "b_Journal"},       {'Q', "b_Journal"}, {'T', "b_Army"},
                                {'I', "b_Army"},    {'G', "b_Army"},          {0x6D, "b_Minus"},  {0x6B, "b_Plus"},
                                {27, "b_Menu"},     {MapPauseKey, "cb_Pause"}};
    if (MapState.Window != nullptr && !IsConsoleOpen())
        for (const TKey& k : keys)
            if (TGUI_Object* button = MapState.Window->FindObject(k.Control)) {
                const TGUI_KeyState& key = GUI_Keys[static_cast<size_t>(k.Key)];
                // The pause box is clicked by the toggle variants: its click
                // sees Space down and turns the pause over.
                auto* box = dynamic_cast<TGUI_CheckBox*>(button);
                if (!held && key.Down != 0) {
                    if (box != nullptr)
                        PressToggleByHotkey(*box, held);
                    else
                        PressButtonByHotkey(*button, held);
                } else if (held && key.Released != 0) {
                    if (box != nullptr)
                        ReleaseToggleByHotkey(*box, held);
                    else
                        ReleaseButtonByHotkey(*button, held);
                }
            }
    if (GUI_Keys[KeyF5].Released != 0)
        MapQuicksave();
    // Called on each pass; MapAutosave itself decides whether enough game time has gone by.
    MapAutosave();
    // Loading waits until no save is being written and no other load is under way; a key released
    // before then is simply ignored.
    if (GUI_Keys[KeyF8].Released != 0 && !SaveWriterBusy() && GameLoadingIdle())
        Quickload();
    if (GUI_Keys[KeyF1].Released != 0)
        MapScreenHooks.TutorialsScreen_Open(0);
}

// Routes the world frame's encounters to MapEncounter. MapWorldFrame installs it just around
// RunWorldFrame, so encounters of world frames run elsewhere do not reach the map this way.
class TMapFrameHooks : public TWorldFrameHooks {
public:
    void Encounter(int32_t army) override { MapEncounter(army); }
};
TMapFrameHooks MapFrameHooks;

} // namespace

bool MapQuicksave()
{
    if (SaveWriterBusy())
        return false;
    return Quicksave();
}

bool MapAutosave()
{
    // The interval is counted in units of 10000 clock steps and must be exceeded: with an interval
    // of 6, a difference of 60000 does not save yet and 60001 does. The interval is widened to 64
    // bits before the multiplication so that it cannot overflow. A script still in the queue also
    // holds the save back.
    if (GameClock - MapState.LastAutosaveClock <= int64_t{MapState.AutosaveInterval} * 10000 || SaveWriterBusy() ||
        !MapScriptState.Queue.empty())
        return false;
    // Moved on before the save is made, so whatever comes of it, the next attempt waits a full
    // interval instead of repeating every frame.
    MapState.LastAutosaveClock = GameClock;
    Autosave();
    return true;
}

// Loads the current user's newest quicksave and returns false when there is none.
bool Quickload()
{
    std::vector<std::string> names, files;
    for (std::string& name : PrivateSaveNames())
        names.push_back(std::move(name));
    for (const TSavedGameEntry& entry : SaveLoadState.PrivateSaves)
        files.push_back(entry.FileName);
    // The index found among the names is used on the file list, so both lists must keep the same
    // order. The range test below covers a negative result and a file list that is too short.
    const int32_t k = FindQuicksaves(names, CurrentUserName).Newest;
    if (k < 0 || static_cast<size_t>(k) >= files.size())
        return false;
    const std::string& file = files[static_cast<size_t>(k)];
    BetaLogWriteSave(TIniFile::BytesToWide(file), 1);
    LoadGame(file);
    return true;
}

// Converts elapsed real milliseconds into game clock units. A forced run ignores pause and speed
// and goes at the pace of a tick value of 800000: 24 ms give 24 / 80 / 30000 * 1e8 = 1000 either
// way. A stopped clock, or a tick value of zero or less, gives 0, which also avoids a division by
// zero.
int64_t MapClockStep(int32_t elapsedMs, int64_t clockTickMsX10000, bool clockRuns, bool forcedRun)
{
    if (forcedRun)
        return std::llround(static_cast<double>(elapsedMs) / 80.0 / 30000.0 * 1e8);
    if (!clockRuns || clockTickMsX10000 <= 0)
        return 0;
    return std::llround(static_cast<double>(elapsedMs) / static_cast<double>(clockTickMsX10000) / 30000.0 * 1e12);
}

// Works out one step of a timed move of the clock from Target - Delta to Target, and clears On
// when the flight ends. It returns the step for the caller to apply, but may also move gameClock
// itself when time is up.
int64_t ClockFlightStep(TClockFlight& flight, int32_t now, int64_t& gameClock)
{
    int64_t step = 0;
    // A Delta of exactly 10000 is not flown: the flight ends at once with a step of 10.
    if (flight.Delta == 10000) {
        flight.Delta = 0;
        flight.On = 0;
        return 10;
    }
    // Progress is linear, and a flight without duration counts as complete. With Target 500000,
    // Delta 400000 and a quarter of the time gone, the clock should stand at 500000 - 0.75 *
    // 400000 = 200000; the step is what is missing to that, before the cap.
    const double progress =
        flight.Duration > 0 ? static_cast<double>(now - flight.Start) / flight.Duration : 1.0;
    step = std::llround(static_cast<double>(flight.Target) - (1.0 - progress) * static_cast<double>(flight.Delta) -
                        static_cast<double>(gameClock));
    // A clock already ahead of the planned position creeps on by 10 instead of running backwards.
    if (step < 0)
        step = 10;
    step = std::min<int64_t>(step, MaxClockFlightStep);
    // The cap may have left the clock far behind when time runs out. It is then set to 10000
    // before the target, and the test below makes the last step 10000, landing exactly on Target.
    if (now - flight.Start >= flight.Duration) {
        step = 10000;
        gameClock = flight.Target - 10000;
    }
    if (gameClock + step >= flight.Target) {
        step = flight.Target - gameClock;
        flight.On = 0;
    }
    return step;
}

// Reduces a raw id from the index texture or a cell's Cover to a building or army pick id, with 0
// for nothing. Buildings of NeverPickedModel give 0, so the cursor treats them as if no object
// were there.
int32_t DecodePickId(uint32_t id)
{
    if (const int32_t b = PickedBuilding(id); b != 0) {
        if (b <= MapBuildings.Count && MapBuildings[b].Model == NeverPickedModel)
            return 0;
        return BuildingPickId(b);
    }
    if (const int32_t a = PickedArmy(id); a != 0)
        return ArmyPickId(a);
    return 0;
}

// A fourth word of 0 marks a texel without a position. The other three spread 0 to 65535 over 0 to
// 1024 map units, so 13107 becomes 204.8.
bool DecodePickPosition(const uint16_t words[4], TVec3& position)
{
    if (words[3] == 0)
        return false;
    position = {words[0] * 1024.0f / 65535.0f, words[1] * 1024.0f / 65535.0f, words[2] * 1024.0f / 65535.0f};
    return true;
}

// Fills in just one kind of target and sends it to OrderPlayerMarch. An army or building wins over
// the ground, and ground may be null when no position was read.
void IssueMapOrder(const TVec3* ground)
{
    // What the cursor is over: an army, a building (one of model 31 is
    // never a target), or else the ground.
    TMarchOrder order;
    bool have = false;
    const int32_t army = PickedArmy(MapState.HoveredPickId), building = PickedBuilding(MapState.HoveredPickId);
    if (army != 0) {
        order.Army = army;
        have = true;
    } else if (building != 0 && building <= MapBuildings.Count) {
        if (MapBuildings[building].Model != NeverPickedModel) {
            order.Building = building;
            have = true;
        }
    } else if (ground != nullptr) {
        order.Position = *ground;
        have = true;
    }
    if (!have) {
        // Nothing to march on: the old targets are dropped all the same.
        OrderPlayerMarch(TMarchOrder{});
        return;
    }
    ShowMarchRoute(OrderPlayerMarch(order));
}

void ShowMarchRoute(TMarchResult result)
{
    switch (result) {
    case TMarchResult::Marching:
        VisualArmyPath_Show(PlayerArmy);
        break;
    case TMarchResult::NoRoute:
        VisualArmyPath_Hide();
        break;
    // The army's course did not change through this order, so the route display is left as it is.
    case TMarchResult::Refused:
    case TMarchResult::AlreadyThere:
        break;
    }
}

// Called for an army during the world frame; keeps its encounter for ProcessPlayerEncounters if
// the player is involved. The player's own step replaces the list with everyone met, while another
// army's step that met the player adds just that army.
void MapEncounter(int32_t army)
{
    const TEncounterKind kind = RunEncounterStep(army, true);
    const auto metPlayer = [] {
        return std::find(MetArmies.begin(), MetArmies.end(), PlayerArmy) != MetArmies.end();
    };
    const int k = static_cast<int>(kind);
    // Only kinds 3 to 6 are kept. Of these, kind 3 met by the player's own army counts as a field
    // battle and 4 to 6 as an assault.
    if (k < 3 || k > 6 || MetArmies.empty())
        return;
    if (army == PlayerArmy) {
        EncounterList.assign(MetArmies.begin(), MetArmies.end());
        // AssaultParams is shared, and the steps of armies still to come in this frame may
        // overwrite it. The copy is put back at the end of MapWorldFrame.
        SavedAssault = AssaultParams;
        AssaultSaved = true;
        BattleIsAssault = k >= 4 ? 1 : 0;
    } else if (metPlayer()) {
        AddEncounter(army);
        SavedAssault = AssaultParams;
        AssaultSaved = true;
    }
}

// Keeps the previous cell while the army is in a building, off the known terrain or on a cell of
// cost 0, so the stored cell remains one it can be sent back to.
void UpdateLastFreeCell()
{
    if (GameArmies.empty())
        return;
    const TGameArmy& army = GameArmies[PlayerArmy];
    const TTerrainVertex* vertex = FindTerrainVertex(PF_PackCell(army.Cell.X, army.Cell.Z));
    if (army.Building == 0 && vertex != nullptr && vertex->Cost != 0)
        MapState.LastFreeCell = army.Cell;
}

// Ends the player's march along with any waiting click, shown route and scripted march. With
// freeze set, the clock stops and the map is frozen for the window about to open; without it,
// picking resumes once the camera is at rest.
void StopPlayerArmy(uint8_t freeze)
{
    MapState.Click.Pending = TMapClickPending::None;
    StopPlayerMarch();
    VisualArmyPath_Hide();
    EndScriptedMarch();
    if (freeze != 0) {
        MapState.PickState = TPickState::Picking;
        MapState.ClockRun = 0;
        SetMapFrozen(true);
    } else {
        MapState.PickState = TPickState::Settling;
    }
}

// Picks the first battle in the encounter list and opens its screen, or captures an undefended
// building. Returns true only when a battle was opened, which tells the frame to do nothing more
// of this kind.
bool ProcessPlayerEncounters()
{
    TakePendingEncounter();
    BattleEnemyArmy = 0;
    int32_t capture = 0;
    // Negative entries are buildings, positive ones armies. For a list of -7 alone, a fit garrison
    // in building 7 becomes the enemy; without one the entry is set to 0, building 7 is captured
    // and the result is false.
    for (int32_t& entry : EncounterList) {
        if (entry < 0) {
            const int32_t b = -entry;
            if (HasFitGarrison(b)) {
                BattleEnemyArmy = GetGarrisonArmyIndex(b);
                break;
            }
            capture = b;
            entry = 0;
        } else if (entry > 0) {
            BattleEnemyArmy = entry;
            break;
        }
    }
    // A capture is made only if the list brought no battle.
    if (BattleEnemyArmy == 0 && capture != 0)
        CaptureBuilding(PlayerArmy, capture, 0);
    CompactEncounterList();
    if (BattleEnemyArmy == 0)
        return false;
    MapResetCameraMotion();
    StopPlayerArmy(1);
    // This test depends on the values MapWorldFrame restored from SavedAssault; otherwise it could
    // judge by another army's encounter.
    if (AssaultParams.Attacker == PlayerArmy && AssaultParams.DefenceFire != 0) {
        // The dialog shows both sides as the assault will set them up.
        BuildPlayerBattleSides(PlayerArmy, BattleEnemyArmy);
        AssaultScreen_Open();
    } else
        MapScreenHooks.BattleLoading_Open();
    return true;
}

// Result 1 means the target can be entered, 2 that a defended garrison stands in it. The garrison
// is tested first, so a defended target gives 2. Building 0 means no building and is never an
// arrival.
bool CheckBuildingArrival(int32_t building, uint8_t& result)
{
    result = 0;
    if (building == 0)
        return false;
    if (IsGarrisonDefended(building)) {
        result = 2;
        return true;
    }
    if (building > 0 && building == TargetBuilding) {
        result = 1;
        return true;
    }
    return false;
}

bool EnterTargetBuilding()
{
    uint8_t result = 0;
    // With no target and the army in the open, both numbers are 0 and match; CheckBuildingArrival
    // then rejects the 0.
    if (GameArmies.empty() || GameArmies[PlayerArmy].Building != TargetBuilding ||
        !CheckBuildingArrival(TargetBuilding, result))
        return false;
    if (result == 1) {
        // The building offers the talks due in it, which the event search
        // lists. With the clock paused no search runs between the step that
        // brought the army in and this frame, so the list would still be the
        // one made outside: the search is made again, taking nothing.
        FindActionEvents();
        MapScreenHooks.BuildingScreen_Open(TargetBuilding);
    }
    // Cleared for a defended building too, and only after the screen was opened with its number.
    // If it stayed set, the arrival would be found again on the next frame.
    SetTargetBuilding(0);
    return true;
}

// Runs both halves of a world step back to back, for use when no scene render has to fit between
// them.
void RunMapWorldStep(int32_t elapsedMs)
{
    MapWorldFrame(elapsedMs);
    MapAfterWorldFrame();
}

// The half of the step that runs while the scene may be drawing in the worker: it chooses the
// clock step, runs the world frame and leaves route changes as a request for MapAfterWorldFrame.
void MapWorldFrame(int32_t elapsedMs)
{
    MapState.FrameElapsed = elapsedMs;
    const bool forced = (!MapScriptState.Queue.empty() && MapScriptState.Queue.front().Kind == MapScriptMarch) || MapScriptState.ForcedRun != 0;
    int64_t step = MapClockStep(elapsedMs, MapState.ClockTickMsX10000, MapState.ClockRun != 0, forced);
    uint8_t approach = MapState.ClockRun != 0 ? 1 : 0;
    bool moveArmies = true;
    // A forced run takes precedence over a clock flight, which does not advance meanwhile.
    if (!forced && MapScriptState.ClockFlight.On != 0) {
        approach = 0;
        step = ClockFlightStep(MapScriptState.ClockFlight, GetFrameTime(false), GameClock);
        // A jump at the flight's full pace moves the clock alone.
        moveArmies = step < MaxClockFlightStep;
    }
    AssaultSaved = false;
    SetWorldFrameHooks(&MapFrameHooks);
    // Noted before the world frame, since the frame may work the queue off. If plans were waiting
    // and the player's army walks afterwards, its route is drawn anew.
    const int32_t replansBefore = ReplanQueue.Queued;
    LastMapClockStep = step;
    RunWorldFrame(step, false, approach, moveArmies);
    SetWorldFrameHooks(nullptr);
    if (moveArmies && replansBefore > 0 && PlayerWalking())
        MapState.RouteRequest = TRouteRequest::Show;
    // Comes after the replan test so that the outcome of following a target has the last word.
    if (FollowOutcome != TFollowOutcome::None)
        MapState.RouteRequest = FollowOutcome == TFollowOutcome::Planned ? TRouteRequest::Show : TRouteRequest::Hide;
    if (!EncounterList.empty() && AssaultSaved)
        AssaultParams = SavedAssault;
}

// The second half, run once the scene's render has finished, so models, camera and scene can be
// changed here.
void MapAfterWorldFrame()
{
    if (MapState.ClockRun != 0) {
        ApplyRouteRequest();
        UpdateDaylight(DaylightStepClock(GameClock));
        UpdateClockLabels();
        UpdateMapResourcePanel();
        UpdateLastFreeCell();
        if (MetPlayerArmy > 0) {
            MapState.EventCheckRequest = 1;
            if (MetPlayerArmy == PlayerTargetArmy)
                StopPlayerArmy(0);
        }
    }
    // A walking army keeps the clock running even when the map is paused. Paused with a new march,
    // ClockRun takes the frame time here and the next world frame moves the army; when the path
    // ends, the branch below sets it back to 0.
    if (PlayerWalking()) {
        VisualArmyPath_UpdateProgress(PlayerArmy);
        FollowArmyWithCamera(PlayerArmy);
        MapState.PickState = TPickState::Walking;
        MapState.WasWalking = 1;
        MapState.ClockRun = MapState.LastFrameTime;
        MapState.EventCheckRequest = 1;
    } else {
        VisualArmyPath_Hide();
        if (MapState.Paused != 0 && MapScriptState.ClockFlight.On == 0 && MapScriptState.ForcedRun == 0)
            MapState.ClockRun = 0;
        else {
            MapState.ClockRun = MapState.LastFrameTime;
            MapState.EventCheckRequest = 1;
        }
        // Only the first frame after a walk starts settling. If the camera is also at rest, the
        // test further down moves on to Picking in the same call.
        if (MapState.WasWalking != 0)
            MapState.PickState = TPickState::Settling;
        MapState.WasWalking = 0;
    }
    // Armies walk while the clock runs: the scene is culled again.
    if (MapState.ClockRun != 0 || MapState.WasWalking != 0)
        MapSceneChanged = 1;
    if (!PlayerWalking() && MapState.Rotating == 0 && MapState.Zooming == 0 && MapState.PickState == TPickState::Settling)
        MapState.PickState = TPickState::Picking;
    const int32_t now = GetFrameTime(false);
    AnimateMapObjects(now);
    UpdateArmyModels(LastMapClockStep);
    MapRefreshScene();
    AnimateMapArmies(LastMapClockStep, now, MapState.FrameElapsed);
}

namespace {

// A quicksave or an autosave that could not be written is said as the
// building notices are, at the castles label, once the map shows notices.
void ShowMapSaveFailure()
{
    if (MapState.Window == nullptr || MapScriptState.InputEnabled == 0 || MapScriptState.BlackFade.On != 0 || MapScriptState.ClockFlight.On != 0)
        return;
    // Asked only after the checks above, so a failure that comes up during a fade or a clock
    // flight is still there to be told later.
    if (TakeMapSaveFailure())
        ShowSaveFailedNotice(MapState.Window->FindObject("c_Castles"));
}

} // namespace

void MapScreen_WindowHandler(int32_t state, TGUI_Window*)
{
    switch (state) {
    case GUI_STATE_OPEN:
        SetCursorKind(TCursorKind::Normal);
        PlaceMapScrollMiniMap();
        break;
    case GUI_STATE_ACTIVE: {
        BeginMapFrameTiming();
        RunMapScript();
        DrawMapOverlay();
        ShowMapSaveFailure();
        // Asked after RunMapScript, so the answer reflects the script's state in this frame. A
        // script that drives the clock keeps the map live although its queue is not empty.
        const bool scriptDrivesClock = MapScriptDrivesClock();
        UpdateConsole();
        // Copies once per picking render: moving to Valid keeps later frames from copying again
        // and lets ReadPick start.
        if (MapState.PickState == TPickState::Drawn && MainRender != nullptr && MapScene() != nullptr) {
            // The cursor reads a texel or two of them: those are copied.
            MainRender->Texture_CopyRenderTargetOnRead(MapTargets.PickIndex, MapTargets.PickIndexReadBack);
            MainRender->Texture_CopyRenderTargetOnRead(MapTargets.PickXYZ, MapTargets.PickXYZReadBack);
            MapState.PickState = TPickState::Valid;
        }
        const bool live = MapState.Frozen == 0 && (MapScriptState.Queue.empty() || scriptDrivesClock);
        if (live) {
            if (MapState.EventCheckRequest != 0) {
                // Cleared before the event opens, so a new request made while opening it survives
                // to the next frame.
                MapState.EventCheckRequest = 0;
                EventScreen_OpenNextEvent();
            }
            bool skip = false;
            // A story event in progress holds back battles, entering and hotkeys, unless an
            // encounter is pending for it.
            if (!(EventState.CurrentStoryEvent != 0 && EventState.EncounterPending == 0)) {
                // At most one of these acts in a frame: a battle that opens keeps the building
                // from being entered, and either one keeps the hotkeys from being read.
                if (HasEncounters() && ProcessPlayerEncounters())
                    skip = true;
                if (!skip && EnterTargetBuilding())
                    skip = true;
                if (!skip && MapScriptState.InputEnabled != 0)
                    HotkeysAndSaves();
            }
        }
        // Uses the value taken before the calls above, so a window they opened stops the map's
        // step from the next frame on.
        MapState.ClockStepActive = live ? 1 : 0;
        const int32_t now = GetFrameTime(true);
        if (MapState.ClockStepActive != 0) {
            // Reset first, because ReadPick sets a shape only where it finds something to show.
            SetCursorKind(TCursorKind::Normal);
            UpdateMapCameraZoom(now);
            if (GUI_Keys[GUI_KEY_RBUTTON].Down != 0 && MapState.Rotating != 0)
                RotateMapCamera(GUI_Input.VirtualX, GUI_Input.VirtualY, GUIVirtualSize.Width);
            else
                MapState.Rotating = 0;
            if (GUI_Input.Wheel != 0)
                ZoomMapCamera(GUI_Input.Wheel, now);
            ReadPick();
            ClickOrder();
        }
        MapState.FrameElapsed = now - MapState.LastFrameTime;
        MapState.LastFrameTime = now;
        // The window itself was drawn with the overlay. The scene renders
        // (in the worker, or here at once) while the world frame runs.
        StartMapFrameRender();
        if (MapState.ClockStepActive != 0)
            MapWorldFrame(MapState.FrameElapsed);
        // Must stay between the two halves of the world step: the second half changes the scene
        // the worker may still be drawing.
        FinishMapFrameRender();
        if (MapState.ClockStepActive != 0)
            MapAfterWorldFrame();
        BeforeScreenPresent();
        if (MainRender != nullptr)
            if (IDirect3DDevice9* device = MainRender->Device)
                device->Present(nullptr, nullptr, nullptr, nullptr);
        EndMapFrameTiming();
        break;
    }
    case GUI_STATE_INACTIVE:
        // An info pop-up draws the map behind itself: the plates, the dial
        // and the window come with it.
        if (MapInfoPopupShown())
            DrawMapOverlay();
        break;
    case GUI_STATE_CLOSE:
        // The map closes for every screen that replaces it (the camp, a
        // building, a battle): its game goes on, and so does its start save.
        break;
    case GUI_STATE_DESTROY:
        // The window frees what its description made, not the objects and
        // the companions panel the screen added to it (the map menu's Quit
        // destroys the window).
        if (MapState.Window != nullptr) {
            for (const char* name : {MapSurfaceName, MapTimePanelName, MapResourcePanelName})
                if (TGUI_Object* object = MapState.Window->FindObject(name)) {
                    // Taken out before it is deleted, so the window is not left holding a freed
                    // object.
                    MapState.Window->RemoveObject(object);
                    delete object;
                }
            if (AdditionalPersonage.Window == MapState.Window)
                AdditionalPersonage.Destroy();
        }
        break;
    default:
        break;
    }
}

// While the army walks, a click stops it instead of giving a new order, except inside a closed
// building, where the click does nothing. Otherwise the click is just recorded; ClickOrder acts on
// it when the pick is valid.
void MapScreen_LeftPress(TGUI_Object*)
{
    if (MapScriptState.ClicksEnabled == 0)
        return;
    if (PlayerWalking()) {
        const int32_t b = GameArmies[PlayerArmy].Building;
        if (!(b > 0 && b <= MapBuildings.Count && MapBuildings[b].Closed != 0))
            StopPlayerArmy(0);
        return;
    }
    MapState.Click = {TMapClickPending::AwaitsPick, GetFrameTime(true), GUI_Input.VirtualX, GUI_Input.VirtualY};
}

bool MapInfoPopupShown()
{
    for (const TGUI_Window* window : GUI_OpenWindows)
        if (window != nullptr && (window == ArmyInfoPopup.Window || window == BuildingInfoPopup.Window))
            return true;
    return false;
}

void MapScreen_RightPress(TGUI_Object*)
{
    // What the cursor is over is shown while the army stands: an army, or a
    // building the player can name. Anything else turns the camera.
    if (!PlayerWalking()) {
        const char* scene = MapScene() != nullptr ? "MAP" : "2D";
        const int32_t x = GUI_Input.VirtualX, y = GUI_Input.VirtualY;
        if (const int32_t army = PickedArmy(MapState.HoveredPickId); army != 0) {
            ArmyInfoScreen_Open(ArmyInfoPopup, scene, x, y, army);
            return;
        }
        if (const int32_t building = PickedBuilding(MapState.HoveredPickId); BuildingNamedAndShown(building)) {
            BuildingInfoScreen_Open(BuildingInfoPopup, scene, x, y, -building);
            return;
        }
    }
    StartMapCameraRotation(GUI_Input.VirtualX, GUI_Input.VirtualY);
    // Turning the view makes the current pick out of date, so picking starts over when the camera
    // has come to rest.
    MapState.PickState = TPickState::Settling;
}

// Brings the map into a known state for the game data now loaded: no click, encounter or script
// left over, the clock paused at normal speed and a fresh pick and event check due.
void MapScreen_Reset()
{
    MapResetCameraMotion();
    MapState.Rotating = 0;
    MapState.PickState = TPickState::Picking;
    ClampMapCamera();
    MapState.Click = TMapClick{};
    EncounterList.clear();
    if (!GameArmies.empty()) {
        GameArmies[PlayerArmy].Hidden = 0;
        MapState.LastFreeCell = GameArmies[PlayerArmy].Cell;
    }
    MapState.EventCheckRequest = 1;
    UpdateDaylight(DaylightStepClock(GameClock));
    ResetMapArmyModels();
    // Zeroed so the army models do not walk by a step of the game played before.
    LastMapClockStep = 0;
    AnimateMapArmies(0, GetFrameTime(false), 0);
    MapRefreshScene();
    // No real minute or day is -1, so UpdateClockLabels below finds both changed and writes the
    // labels even if the time happens to match.
    MapState.ShownMinute = -1;
    MapState.ShownDay = -1;
    MapState.ClockRun = 0;
    SetMapPause(1);
    UpdateClockLabels();
    UpdateMapResourcePanel();
    SetGameSpeed(1);
    ResetMapScript();
    // The autosave interval counts from here; a value from another game could trigger a save at
    // once or hold it back for long.
    MapState.LastAutosaveClock = GameClock;
    BattleIsAssault = 0;
}
