/*
 * Runs the shown battle inside its window, whose handler turns window states into opening the
 * battle, one step per active frame, and closing it. An active frame keeps a fixed order: camera
 * and turn first, then preparing, drawing and presenting the arena, and last the keys, the fast
 * battle and the check for the end. The turn driver's state and CurrentBattle carry the battle
 * between these steps. ResetBattleViewState has to run after the arena is loaded and before the
 * window opens, and CloseBattle later clears the scene and the field.
 */
#include "screens/battle/Duskmarch_Battle_Private.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "battle/Battle.h"
#include "engine/sound/QX9_Sound.h"
#include "engine/QX9_System.h"
#include "engine/files/QX9_System_Ini.h"
#include "model/world/World_Orders.h"
#include "model/Support.h"
#include "model/tables/Global.h"
#include "platform/os/OS.h"
#include "platform/window/Window.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render.h"
#include "render/resources/QX9_Render_Fonts.h"
#include "render/QX9_Render_Passes.h"
#include "render/QX9_Render_Scenes.h"
#include "scenes/arena/Arena_Personages.h"
#include "scenes/arena/Arena_Scene.h"
#include "scenes/arena/Arena_SceneFile.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/personage/PersonageRender.h"
#include "screens/Duskmarch_MapControl.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/battle/Duskmarch_BattleLoading.h"
#include "screens/battle/Duskmarch_BattleLoadingState.h"
#include "screens/battle/Duskmarch_BattleMenu_Private.h"
#include "screens/battle/Duskmarch_BattleScreenState.h"
#include "screens/battle/Duskmarch_BattleTurnDriverState.h"
#include "screens/battle/field/Duskmarch_BattleFieldState.h"
#include "screens/battle/field/Duskmarch_Battle_Effects.h"
#include "screens/battle/field/Duskmarch_Battle_Field_Private.h"
#include "screens/battle/field/Duskmarch_Battle_FieldHooks.h"
#include "screens/battle/field/Duskmarch_Battle_PlaybackShow.h"
#include "screens/battle/Duskmarch_Battle_Turn_Private.h"
#include "screens/battle/hud/Duskmarch_Battle_HudWindow_Private.h"
#include "screens/battle/hud/Duskmarch_Victory_Private.h"
#include "screens/kit/Duskmarch_SharedTables.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Sound.h"
#include "screens/map/Duskmarch_Map.h"

TBattleScreenState BattleScreenState;

namespace {

const char* const BattleSceneName = "ARENA";
// The texture group of the map's screens, unloaded when the battle closes.
constexpr int32_t BattleMapTextureGroup = 32;
// The function keys have consecutive virtual key codes starting at VK_F1 (0x70), so F3 is 0x70 + 2
// = 0x72 and F7 is 0x70 + 6 = 0x76.
constexpr uint8_t KeyF3 = VK_F1 + 2;
constexpr uint8_t KeyF7 = VK_F1 + 6;

int32_t CameraAnchorX = 0, CameraAnchorY = 0;
uint8_t CameraDragging = 0;
// The end has been handed on; the window waits to be closed.
uint8_t BattleEndHandled = 0;

// The clock for the effects and the battle log: GameTimeSource when one is installed, so a caller
// can drive the show with its own time, otherwise the frame time.
int32_t BattleShowNow()
{
    return GameTimeSource != nullptr ? GameTimeSource(true) : GetFrameTime(true);
}

bool KeyReleased(uint8_t key)
{
    return GUI_Keys[key].Released != 0;
}

// ---------------------------------------------------------------------------
// The frame

void PlaceBattleModels()
{
    if (!CurrentBattle)
        return;
    for (int32_t side = 1; side <= 2; side++) {
        std::vector<TPersRenderAnimationData>& models = BattleModels(side);
        for (size_t i = 0; i < models.size(); i++) {
            // A negative Instance is a personage without a model in the scene. It still takes up
            // its index, which keeps the ones after it matched to their personages.
            if (models[i].Instance < 0)
                continue;
            // Models count from 0 and personages from 1, so models[0] belongs to personage 1 of
            // its side; both lists must keep the same order.
            const TPersonage& p = CurrentBattle->Personage(side, static_cast<int32_t>(i) + 1);
            const TVec3 at = ArenaPointOfBattle(p.GetShownPosition(0), p.GetShownPosition(1), p.GetShownPosition(2));
            PlacePersonage(BattleSceneName, models[i], at.x, at.y, at.z, ArenaAngleOfBattle(p.Heading), 1);
        }
    }
}

void StartBattleAmbient()
{
    // The chosen entry is remembered, so StopBattleAmbient stops the sound that was started even
    // if the clock has passed from day to night since.
    BattleScreenState.AmbientEntry = BattleAmbientOf(BattleLoadingState.ArenaName, IsDaytime(GameClock));
    // Entry 0 means the arena has no ambient. An entry beyond the playlist's end is ignored too,
    // so a short playlist gives silence instead of an index out of range.
    if (MusicEnabled() == 0 || BattleScreenState.AmbientEntry <= 0 ||
        BattleScreenState.AmbientEntry >= static_cast<int32_t>(SoundLibrary().Playlist.size()))
        return;
    if (const int32_t sound = SoundLibrary().Playlist[static_cast<size_t>(BattleScreenState.AmbientEntry)].Sound; sound != 0)
        Sound_Play(sound, true, true);
}

void StopBattleAmbient()
{
    // The checks from the start are repeated because the entry is kept even when nothing could be
    // played for it.
    if (MusicEnabled() != 0 && BattleScreenState.AmbientEntry > 0 &&
        BattleScreenState.AmbientEntry < static_cast<int32_t>(SoundLibrary().Playlist.size()))
        if (const int32_t sound = SoundLibrary().Playlist[static_cast<size_t>(BattleScreenState.AmbientEntry)].Sound; sound != 0)
            Sound_Stop(sound);
    BattleScreenState.AmbientEntry = 0;
}

void OpenBattle()
{
    // A fast battle requested in an earlier battle must not carry over into this one.
    RequestFastBattle(false);
    BattleEndHandled = 0;
    PlayServices.ShowEventTutorial(-1);
    StartBattleAmbient();
    if (BattleScreenState.Parts == TBattleWindowParts::WithHud)
        OpenBattleHud();
}

// Step 1 and 2 of the active frame: the camera request and the turn.
void BattleTurnFirstHalf()
{
    // The wheel only changes the zoom value; the request lets the block below recompute the camera
    // within the same frame.
    if (GUI_Input.Wheel != 0) {
        SceneInfo.Zoom += WheelZoomStep(GUI_Input.Wheel);
        BattleScreenState.CameraUpdateRequested = 1;
    }
    if (BattleScreenState.CameraUpdateRequested != 0) {
        if (ArenaScene() != nullptr)
            UpdateArenaCamera(true, false);
        BattleScreenState.CameraUpdateRequested = 0;
    }
    // The turn runs before the HUD's frame, so the HUD works from the state the turn has just
    // reached.
    RunBattleTurn();
    if (BattleScreenState.Parts == TBattleWindowParts::WithHud)
        BattleHudFrame();
}

// Steps 6 to 8: the keys, the fast battle, the end. The keys act even
// while the developer console is open: the battle window does not ask it.
void BattleTurnSecondHalf()
{
    if (KeyReleased(VK_F1))
        PlayServices.OpenTutorials();
    if (KeyReleased(VK_ESCAPE) || KeyReleased(KeyF7))
        BattleMenuScreen_Open();
    if (KeyReleased(KeyF3))
        RequestFastBattle(true);
    // The fast battle starts only from a turn that awaits an order. A request raised in another
    // turn state is left standing here until a later frame finds that state.
    if (BattleTurnDriverState.FastBattleRequested != 0 &&
        BattleTurnDriverState.Turn.State == TBattleTurnState::AwaitOrder)
        BattleScreen_FastBattle();
    // Without the HUD nobody gives the player's order: the turn takes the
    // engine's own suggestion, which the decision already holds.
    if (BattleTurnDriverState.Turn.State == TBattleTurnState::AwaitOrder &&
        BattleScreenState.Parts == TBattleWindowParts::WithoutHud)
        PerformBattleDecision();
    // Checked last, so an end brought about by this frame's order or fast battle is noticed at
    // once. BattleEndHandled lets it through once per battle; otherwise the result window could be
    // opened again each frame until this window closes.
    if (CurrentBattle && BattleEndHandled == 0 && BattleScreenFinished(*CurrentBattle))
        FinishShownBattle();
}

void RenderBattleFrame(TGUI_Window* window)
{
    T3D_Scene* scene = ArenaScene();
    // The two passes switched here serve picking, which matters only while an order is awaited; in
    // other turn states they are turned off.
    const bool picking = BattleTurnDriverState.Turn.State == TBattleTurnState::AwaitOrder && CameraDragging == 0;
    if (scene != nullptr) {
        scene->EnablePass("CP_INDEX", picking ? 1 : 0);
        scene->EnablePass("CP_DIRECT", picking ? 1 : 0);
    }
    // Has to come before the present call below, because it places the models and invalidates the
    // passes that are then rendered.
    PrepareArenaFrame();
    window->Draw();
    UpdateAllHints();
    PlayServices.UpdateConsole();
    // Without an arena the window's own scene is presented, so the GUI still appears.
    RenderAndPresentScene(scene != nullptr ? scene->Index : window->DrawScene);
}

// A window over the battle that draws into the arena (a personage's info
// pop-up) renders the arena with itself: the battle's HUD and controls are
// queued under it as in an active frame. The battle menu and the victory
// window show pictures of their own; nothing renders the arena under them,
// and nothing is queued for it.
void DrawUnderArenaWindow(TGUI_Window* window)
{
    const TGUI_Window* active = GUI_Input.Processor != nullptr ? GUI_Input.Processor->ActiveWindow : nullptr;
    if (active == nullptr || active == window || active->DrawScene != window->DrawScene)
        return;
    if (BattleScreenState.Parts == TBattleWindowParts::WithHud)
        DrawBattleHud();
    window->Draw();
}

void CloseBattle()
{
    SetNextMusicChange(0);
    StopBattleAmbient();
    ClearArenaScene();
    BattleFieldState.HexCells.clear();
    // Stays false until ResetBattleViewState sets it again at the end of the next arena load.
    SetBattleFieldReady(false);
    EffectsManager.Clear();
    // The loading window gave the map's textures up for the arena; the map
    // is drawn again from the next frame on and takes them back.
    if (MainRender != nullptr)
        MainRender->Texture_ReuploadGroup(BattleMapTextureGroup);
    MapControl.RequestPick();
    RefreshMapScene();
}

} // namespace

// Gives the playlist entry for an arena name, or 0 when no row matches. Plain is compared as a
// prefix, so PlainTown gives 86 by day and 87 by night. The other names must match in full, so
// Forest and PineForest each need a row.
int32_t BattleAmbientOf(const std::string& arenaName, bool day)
{
    struct TAmbient {
        const char* Name;
        bool Prefix;
        int32_t Day, Night;
    };
    static const TAmbient ambients[] = {
        {"Plain", true, 86, 87},   {"Castle", false, 80, 81},     {"Tower", false, 93, 94}, {"Ruins", false, 89, 90},
        {"Forest", false, 82, 83}, {"PineForest", false, 82, 83}, {"Swamp", false, 91, 92}, {"Lake", false, 84, 85}};
    for (const TAmbient& a : ambients)
        if (a.Prefix ? arenaName.rfind(a.Name, 0) == 0 : arenaName == a.Name)
            return day ? a.Day : a.Night;
    return 0;
}

// Called from the arena loader's thread near the end of the load, before the battle window is
// opened. The first active frame then finds a reset turn and a camera update already requested.
void ResetBattleViewState()
{
    CameraAnchorX = GUIVirtualSize.Width / 2;
    CameraAnchorY = GUIVirtualSize.Height / 2;
    CameraDragging = 0;
    BattleScreenState.CameraUpdateRequested = 1;
    ResetBattleTurn();
    BattleEndHandled = 0;
    SetBattleFieldReady(true);
}

// Brings what the arena shows up to date without drawing it. It also runs while the window is
// inactive, so effects, log and idle animations go on under another window.
void PrepareArenaFrame()
{
    // One time value is used for both the effects and the log, so they advance to the same moment.
    const int32_t now = BattleShowNow();
    // The floating texts are projected with the arena camera of this frame.
    TMatrix4 viewWorld, projection;
    MatrixMultiply(SceneInfo.View, SceneInfo.World, viewWorld);
    MatrixMultiply(viewWorld, SceneInfo.Projection, projection);
    std::memcpy(EffectsManager.ViewProjection, projection.e, sizeof EffectsManager.ViewProjection);
    EffectsManager.GuiWidth = GUIVirtualSize.Width;
    EffectsManager.GuiHeight = GUIVirtualSize.Height;
    // Needs the matrix and GUI size stored just above; updating earlier would project the texts
    // with the previous frame's camera.
    EffectsManager.Update(now);
    FlushBattleLog(now);
    UpdateIdleAnimations();
    PlaceBattleModels();
    T3D_Scene* scene = ArenaScene();
    if (scene == nullptr)
        return;
    // Comes after PlaceBattleModels, so that attached objects follow the models' new places.
    scene->UpdateAttachments();
    // The personages move and animate every frame: every pass is drawn anew.
    for (int32_t i = 0; i < scene->PassCount; i++)
        scene->Passes[static_cast<size_t>(i)]->Invalidate();
    if (T3D_RenderPass* pipe = ArenaPass("PIPE"))
        pipe->BuildPipeline();
    scene->SortPass("MAIN");
    // A redraw the effects asked for is already covered, since each pass was invalidated above.
    EffectsManager.PassesDirty = 0;
}

// Raises the flag first, then ends the battle and opens the result window. The battle window stays
// open; closing it is left to ReturnToMapAfterBattle.
void FinishShownBattle()
{
    BattleEndHandled = 1;
    EndBattle(0);
    VictoryScreen_Open(0);
}

// The counterpart of BattleLoading_Open, which froze the map and closed its window: the map is
// opened again and unfrozen as the battle window goes.
void ReturnToMapAfterBattle()
{
    RequestScreenClose(Battle_Window);
    RequestScreenOpen(MapWindow(), nullptr);
    SetMapFrozen(false);
}

// Runs both halves of an active frame back to back, leaving out the arena's preparation and
// rendering that the handler puts between them.
void BattleWindowTurnStep()
{
    BattleTurnFirstHalf();
    BattleTurnSecondHalf();
}

void OpenBattleWindow()
{
    // The pointer is null before BattleScreen_Create and again after the window's destroy state.
    if (Battle_Window == nullptr) {
        std::fprintf(stderr, "Battle: the window is not built\n");
        return;
    }
    RequestScreenOpen(Battle_Window, nullptr);
}

void CreateGameArenaScene()
{
    if (MainRender == nullptr || ArenaScene() != nullptr)
        return;
    // The defaults are set before the scene is made, and the camera is computed last, when
    // viewport and projection are in place.
    InitArenaDefaults();
    CreateArenaScene();
    SetArenaSunPower();
    SetArenaColors();
    SetArenaViewport(RenderSettings.ScreenWidth, RenderSettings.ScreenHeight);
    SetArenaProjection(0, 0);
    UpdateArenaCamera(true, true);
}

void BattleScreen_Create()
{
    Battle_Window = new TGUI_GraphicWindow(MainRender, "Battle_Window");
    Battle_Window->Handler = BattleScreen_WindowHandler;
    // The window draws into the arena only if the scene exists by now, so CreateGameArenaScene has
    // to run before this.
    if (T3D_Scene* scene = ArenaScene())
        Battle_Window->DrawScene = scene->Index;
    if (ConsoleEditLine() != nullptr)
        Battle_Window->AddObject(ConsoleEditLine(), "", 0);
    EffectsManager.Create();
    if (BattleScreenState.Parts == TBattleWindowParts::WithHud)
        CreateBattleHud(*Battle_Window);
}

void BattleScreen_WindowHandler(int32_t state, TGUI_Window* window)
{
    switch (state) {
    case GUI_STATE_OPEN:
        OpenBattle();
        break;
    case GUI_STATE_ACTIVE:
        // The turn advances before the picture is rendered, so the frame shows its result; what
        // the keys and the end change is seen from the next frame on.
        BattleTurnFirstHalf();
        RenderBattleFrame(window);
        BattleTurnSecondHalf();
        break;
    case GUI_STATE_INACTIVE:
        // Under another window the show goes on but the turn does not advance and no keys are
        // read.
        PrepareArenaFrame();
        DrawUnderArenaWindow(window);
        break;
    case GUI_STATE_CLOSE:
        CloseBattle();
        break;
    case GUI_STATE_DESTROY:
        Battle_Window = nullptr;
        break;
    default:
        break;
    }
}
