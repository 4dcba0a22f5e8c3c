/*
 * Prepares a battle and loads its arena on a worker thread while a window shows the progress.
 * LoaderStage drives it: opening the window sets 0, the next active frame starts the worker and
 * sets 1, the worker ends with 3, and the join turns 3 into 4. The worker's meshes and textures
 * wait in the upload queue, which the main thread empties by a budget each frame. The battle
 * window takes over only at stage 4 with an empty queue. The amount measured in one load is stored
 * in the options as the estimate for that arena's next load.
 */
#include "screens/battle/Duskmarch_BattleLoading_Private.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "model/save/BetaLog.h"
#include "model/tables/Global.h"
#include "model/save/SavedGame.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_SceneMeshes.h"
#include "render/QX9_Render_Scenes.h"
#include "render/QX9_Render_Sprites.h"
#include "render/resources/QX9_Render_Upload.h"
#include "scenes/arena/Arena_Objects.h"
#include "scenes/arena/Arena_Personages.h"
#include "scenes/arena/Arena_Scene.h"
#include "scenes/arena/Arena_SceneFile.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/battle/Duskmarch_Battle_Private.h"
#include "screens/battle/Duskmarch_BattleLoadingState.h"
#include "screens/battle/Duskmarch_BattleWiring.h"
#include "screens/battle/field/Duskmarch_Battle_Field_Private.h"
#include "screens/battle/Duskmarch_Battle_Turn.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/kit/Duskmarch_SharedTables.h"
#include "screens/kit/Duskmarch_RunOptions.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Sound.h"
#include "screens/map/Duskmarch_Map.h"

#include "battle/BattleArena.h"
#include "battle/BattleSide.h"
#include "engine/QX9_System.h"
#include "engine/files/QX9_System_Ini.h"
#include "model/Support.h"
#include "model/world/Army_Formation.h"
#include "model/world/World_Tables.h"

TBattleLoadingState BattleLoadingState;

const std::string& BattleArenaName()
{
    return BattleLoadingState.ArenaName;
}

void SetArenaLoadEstimate(int32_t bytes)
{
    BattleLoadingState.ArenaLoadEstimate = bytes;
}
// Before any battle there is no previous arena to keep: a battle on a cell
// that names no arena takes the plain field instead of a file named "".
SCREEN_INTERFACE_INSTANCE(TBattleLoadingHooks, BattleLoadingHooks, {.PrepareBattle = PrepareBattle});

namespace {

// The loader thread writes the options while the main thread may read them.
std::mutex OptionsLock;

// Indexed by arena kind, 0 to 15, where kind 0 has no name. Some kinds share an arena: 9 and 11
// give Forest, 12 to 14 give Lake, 7 and 15 give Ruins.
const char* const ArenaNamesByKind[16] = {"",      "Plain", "PlainTown",  "PlainVillage", "PlainWild", "Castle",
                                          "Tower", "Ruins", "PineForest", "Forest",       "Swamp",     "Forest",
                                          "Lake",  "Lake",  "Lake",       "Ruins"};

} // namespace

std::string BattleArenaNameOfKind(int32_t kind)
{
    // A kind outside 1 to 15 gives an empty name, which ApplyBattleArenaKind takes as keeping the
    // previous arena.
    if (kind < 1 || kind > 15)
        return std::string();
    return ArenaNamesByKind[kind];
}

void ApplyBattleArenaKind(uint8_t kind, uint16_t tags)
{
    BattleLoadingState.ArenaKind = kind;
    BattleLoadingState.ArenaTags = tags;
    const std::string name = BattleArenaNameOfKind(kind);
    if (!name.empty())
        BattleLoadingState.ArenaName = name;
}

// Turns the tag bits into the text for SetArenaObjectTags: bit i adds ArenaTagNames[i] and a
// space. With no bits set, Lake gives "island -collision" and any other arena "-collision".
std::string BattleArenaTagText(uint16_t tags, const std::string& arenaName)
{
    std::string text;
    for (int i = 0; i < ArenaTagCount; ++i)
        if ((tags >> i) & 1)
            text += std::string(ArenaTagNames[i]) + " ";
    // This test and the next search the whole text for the word, so a tag already naming it keeps
    // it from being added again or excluded.
    if (arenaName == "Lake" && text.find("island") == std::string::npos)
        text += "island ";
    if (text.find("collision") == std::string::npos)
        text += "-collision";
    return text;
}

// Scales the loaded bytes against both estimates to the bar's length. With estimates of 600 and
// 400, 250 bytes fill a quarter of the bar, and 1500 fill it exactly, because the result is
// capped: a load may exceed its estimate. Nothing loaded, or no estimate at all, gives 0.
int32_t BattleLoadingBarWidth(int64_t done, int64_t arenaEstimate, int64_t modelEstimate)
{
    const int64_t whole = arenaEstimate + modelEstimate;
    if (done <= 0 || whole <= 0)
        return 0;
    const double w = std::round(static_cast<double>(done) * BattleBarLength / static_cast<double>(whole));
    return static_cast<int32_t>(std::min<double>(w, BattleBarLength));
}

// Each unit type counts once, however many personages share it, because the set drops duplicates.
// A type costs ModelBytesPerType, plus ModelBytesUnloaded unless typeLoaded reports it loaded.
// Three types with one loaded make 3 x ModelBytesPerType + 2 x ModelBytesUnloaded; a null
// typeLoaded counts them all as unloaded.
int64_t BattleModelEstimate(const TBattle& battle, bool (*typeLoaded)(int32_t unitType))
{
    std::set<int32_t> types;
    for (int32_t side = 1; side <= 2; ++side) {
        const TBattleSide& s = battle.Sides[side];
        // Personages are numbered from 1, and the second condition keeps a larger count from
        // reading beyond the army's slots.
        for (int32_t n = 1; n <= s.PersonageCount && n <= ArmySlotCount; ++n)
            types.insert(s.Personages[n].UnitType);
    }
    int64_t estimate = 0;
    for (const int32_t type : types)
        estimate += ModelBytesPerType + (typeLoaded != nullptr && typeLoaded(type) ? 0 : ModelBytesUnloaded);
    return estimate;
}

int32_t ReadArenaLoadAmount(const std::string& arenaName)
{
    std::lock_guard<std::mutex> lock(OptionsLock);
    // Selecting a section decides where the following read looks, so both happen under one lock; a
    // store on the other thread could otherwise select in between. Without options or the section
    // the result is 0, and the bar runs on the model estimate alone.
    if (GameOptions == nullptr || !GameOptions->SelectSection("Arenas"))
        return 0;
    return GameOptions->ReadInteger(arenaName, -1, 0);
}

void StoreArenaLoadAmount(const std::string& arenaName, int32_t amount)
{
    std::lock_guard<std::mutex> lock(OptionsLock);
    if (GameOptions == nullptr)
        return;
    // The first arena ever measured finds no section. It is added and then selected, since the
    // failed call selected nothing to write into.
    if (!GameOptions->SelectSection("Arenas")) {
        TIniSection section;
        section.Name = "Arenas";
        GameOptions->Sections.push_back(section);
        GameOptions->SelectSection("Arenas");
    }
    GameOptions->WriteInteger(arenaName, amount, -1);
    GameOptions->Save();
}

void PrepareBattle(int32_t playerArmy, int32_t enemyArmy)
{
    const TGameArmy& army = GameArmies[static_cast<size_t>(playerArmy)];
    const TArenaChoice choice = ChooseBattleArena(army.Cell.X, army.Cell.Z);
    ApplyBattleArenaKind(choice.ArenaKind, choice.ArenaTags);
    // Read after ApplyBattleArenaKind, because the amount is looked up by the arena name which
    // that call may have changed.
    BattleLoadingState.ArenaLoadEstimate = ReadArenaLoadAmount(BattleLoadingState.ArenaName);
    // Both formations are validated before the sides are built from the armies.
    ValidateFormation(playerArmy);
    ValidateFormation(enemyArmy);
    auto sides = std::make_unique<TBattleSide[]>(2);
    BuildBattleSide(playerArmy, 0, sides[0]);
    BuildBattleSide(enemyArmy, 1, sides[1]);
    // An existing battle object is kept and initialised again, so its address stays the same from
    // one battle to the next.
    if (!CurrentBattle)
        CurrentBattle = std::make_unique<TBattle>();
    CurrentBattle->Init(sides[0], sides[1], BattleLoadingState.ArenaKind, GetBattleLightVariant(0, GameClock),
                        PlayerSide1);
}

// ---------------------------------------------------------------------------
// The window

namespace {

// Must be joined before it is assigned again or destroyed: std::thread ends the program if either
// happens while it is joinable.
std::thread ArenaLoaderThread;
// The width last put on the bar. Since -1 equals no real width, it makes the next ShowBattleBar
// set the sprite even if the width is the same as in the previous battle.
int32_t BattleBarShown = -1;
// The texture group the map's screens load their pictures in; the battle
// frees it to make room for the arena.
constexpr int32_t MapScreenTextureGroup = 32;
constexpr int32_t ArenaProjectionOffset = 65;
constexpr uint32_t ArenaGUIQuadGroups = ARENA_GROUPS_BATTLEFIELD;

void ShowBattleBar(int32_t width)
{
    if (width == BattleBarShown || MainRender == nullptr || BattleLoadingState.Window == nullptr)
        return;
    BattleBarShown = width;
    // A width below 1 is drawn as 1, so the sprite is not given an empty size.
    if (T3D_Sprite* bar = MainRender->Sprite_Get(BattleLoadingState.Window->FindSprite("s_Bar")))
        bar->SetSize(0, static_cast<float>(std::max(width, 1)), static_cast<float>(BattleBarHeight));
}

// Answers for BattleModelEstimate. A unit type outside the table counts as not loaded, which
// raises the estimate instead of reading out of range.
bool ArenaModelLoaded(int32_t unitType)
{
    return UnitTypes.InRange(unitType) && UnitTypes[unitType].ArenaModelIndex >= 0;
}

void BattleLoadingFrame(TGUI_Window* window)
{
    // Progress is what the renderer holds beyond the amount noted when the window opened, so only
    // uploads already performed move the bar, not those still queued.
    BattleLoadingState.ArenaLoadDone = static_cast<int32_t>(RendererLoadedAmount() - BattleLoadingState.ArenaLoadStart);
    if (BattleLoadingState.ArenaLoadDone > 0) {
        const int32_t w = BattleLoadingBarWidth(BattleLoadingState.ArenaLoadDone, BattleLoadingState.ArenaLoadEstimate,
                                                BattleLoadingState.ModelLoadEstimate);
        if (w > 0)
            ShowBattleBar(w);
    }
    window->Draw();
    UpdateAllHints();
    UpdateConsole();
    RenderAndPresentScene(window->DrawScene);
    // The step comes after the frame is presented, so the window has been shown once even when a
    // test run without the worker option waits here for the whole load.
    if (BattleLoadingFrameStep(TestMode() && !RunOptions.BattleLoaderWorker))
        BattleLoadingHandOver();
}

} // namespace

int64_t RendererLoadedAmount()
{
    if (MainRender == nullptr)
        return 0;
    // The first operand is widened, so the sum is formed in 64 bits.
    return int64_t{MainRender->MeshBytes} + MainRender->TextureBytes;
}

int64_t RendererQueuedAmount()
{
    if (MainRender == nullptr)
        return 0;
    // The loader adds tasks while the main thread takes them, so the queue is walked under its
    // lock.
    std::lock_guard<TCriticalSection> guard(UploadQueueLock);
    int64_t queued = 0;
    // Only mesh and texture tasks count, to match the two amounts RendererLoadedAmount adds up;
    // other kinds would inflate the measured arena.
    for (const TUploadTask& task : MainRender->UploadQueue)
        if (task.Kind == UPLOAD_MESH || task.Kind == UPLOAD_TEXTURE)
            queued += task.Cost;
    return queued;
}

int32_t MeasuredArenaLoadAmount()
{
    // The arena's uploads wait for the main thread, which performs them
    // while the loader goes on: the loaded amount alone would hold however
    // many of them it had got to, none at all when the loader is quick.
    // What waits in the queue is the rest of the arena.
    const int64_t amount = RendererLoadedAmount() + RendererQueuedAmount() - BattleLoadingState.ArenaLoadStart;
    // With 100 at the start, 140 loaded and 60 still queued, the arena measures 140 + 60 - 100 =
    // 100. A total below the start gives 0, not a negative estimate.
    return static_cast<int32_t>(std::clamp<int64_t>(amount, 0, INT32_MAX));
}

void BattleLoadingScreen_Create()
{
    BattleLoadingState.Window = CreateScreenWindow("BattleLoading", BattleLoadingScreen_WindowHandler);
    if (const TTextSection texts = InterfaceTexts())
        SetWindowLabelText(*BattleLoadingState.Window, "c_Label", texts("BattleLoading_Label"));
}

void BattleLoading_Open()
{
    if (BattleLoadingState.Window == nullptr) {
        std::fprintf(stderr, "Battle loading: the window is not built; the battle is not fought\n");
        return;
    }
    SetMapFrozen(true);
    // The loading window takes the map's place, and the battle's end opens
    // the map again: a map left open under the battle would be listed twice.
    if (GUI_WindowShown(MapWindow()))
        RequestScreenClose(MapWindow());
    RequestScreenOpen(BattleLoadingState.Window, nullptr);
}

void OpenBattleLoading()
{
    // Another screen's arena (the camp's tent, a story event's speakers with
    // the event's full-screen backdrop) goes before the battle's is loaded:
    // left in the scene, it was drawn into the battle's picking passes, and
    // its screen-sized backdrop covered the field's pick ids wherever no
    // figure stood in front of it.
    const T3D_Scene* arena = ArenaScene();
    if (TentSceneLoaded != 0 ||
        (arena != nullptr && std::any_of(arena->_s_Meshes.begin(), arena->_s_Meshes.end(),
                                         [](const T3D_SceneMesh* instance) { return instance != nullptr; }))) {
        ClearArenaScene();
        TentSceneLoaded = 0;
    }
    if (MainRender != nullptr)
        MainRender->Texture_FreeGroup(MapScreenTextureGroup, false);
    SetCursorKind(TCursorKind::Loading);
    // Stage 0 asks the next active frame to start the loader.
    BattleLoadingState.LoaderStage = 0;
    BattleLoadingState.ArenaLoadDone = 0;
    // Noted after the old arena is cleared and the map's textures are freed; taken earlier, it
    // would include them and the progress would fall short by that much.
    BattleLoadingState.ArenaLoadStart = static_cast<int32_t>(RendererLoadedAmount());
    if (MusicEnabled() != 0)
        PlayRandomMusic(mkBattle, 10000000);
    // Whatever is installed in this hook must leave CurrentBattle set, because the model estimate
    // dereferences it right after.
    BattleLoadingHooks.PrepareBattle(PlayerArmy, BattleEnemyArmy);
    BattleLoadingState.ModelLoadEstimate =
        static_cast<int32_t>(std::min<int64_t>(BattleModelEstimate(*CurrentBattle, ArenaModelLoaded), INT32_MAX));
    BattleBarShown = -1;
    ShowBattleBar(1);
    BetaLogWriteBattleStart(PlayerArmy, BattleEnemyArmy, BattleLoadingState.ArenaKind);
}

// The worker's body. Without a renderer or an arena scene it skips the loading but still stores
// the amount, resets the view state and reaches stage 3, so the hand-over works there too.
int32_t BattleArenaLoadingThread()
{
    BattleLoadingState.LoaderStage = 1;
    WaitForSaveWriter();
    const bool render = MainRender != nullptr && ArenaScene() != nullptr;
    if (render) {
        MainRender->UploadQueue_Begin();
        // The arena's textures go into a group of their own. The options are set back to 0 once
        // the field is built, so that later loads do not land in it.
        MainRender->Texture_SetLoadOptions(1, ARENA_TEXTURE_GROUP);
        SetArenaProjection(ArenaProjectionOffset, 0);
        LoadArenaScene(GetArenaFileName(BattleLoadingState.ArenaName, GameClock));
        SetArenaObjectTags(BattleArenaTagText(BattleLoadingState.ArenaTags, BattleLoadingState.ArenaName));
    }
    // Measured right after the scene is loaded and before the GUI quad and the battlefield are
    // built, so their uploads do not count towards the arena's stored amount.
    StoreArenaLoadAmount(BattleLoadingState.ArenaName, MeasuredArenaLoadAmount());
    if (render) {
        CreateArenaGUIQuad(ArenaGUIQuadGroups);
        BuildBattleField(BattleEnemyArmy);
        MainRender->Texture_SetLoadOptions(0, 0);
    }
    ResetBattleViewState();
    if (render) {
        const int32_t field = SceneInfo.BattlefieldObject;
        // An index outside the object list means there is no battlefield object to make visible.
        if (field >= 0 && field < static_cast<int32_t>(SceneInfo.Objects.size()))
            if (T3D_SceneMesh* instance = ArenaScene()->GetMesh(SceneInfo.Objects[static_cast<size_t>(field)].Instance))
                instance->Visible = 1;
        SetupArenaObjectMaterial(field, 0);
        MainRender->UploadQueue_End();
    }
    // Written last, because the frame step joins the thread as soon as it sees 3; everything the
    // battle needs from this thread must be done by then.
    BattleLoadingState.LoaderStage = 3;
    return 0;
}

void JoinBattleArenaLoader()
{
    // With no thread started, or one already joined, joinable is false, so repeated calls do
    // nothing here.
    if (ArenaLoaderThread.joinable()) {
        ArenaLoaderThread.join();
        if (TestMode() && RunOptions.BattleLoaderWorker)
            std::fprintf(stderr, "battle-loader joined\n");
    }
    // Tested after the join, when the worker has surely written its last stage. Only a finished
    // load moves to 4.
    if (BattleLoadingState.LoaderStage == 3)
        BattleLoadingState.LoaderStage = 4;
}

// Advances the load by one frame and tells whether the battle window may open. Normally one call
// starts the worker, a later one finds stage 3 and joins it, and the result turns true once the
// queue is empty. In testMode the thread is joined at once and the whole queue processed, so a
// single call can go from stage 0 to true.
bool BattleLoadingFrameStep(bool testMode)
{
    if (BattleLoadingState.LoaderStage == 0) {
        // A loading left before its hand-over (the window closed under it)
        // may still have its loader running: a thread is never dropped
        // while it runs, and two loaders never fill the arena at once.
        JoinBattleArenaLoader();
        // Set here as well as in the worker: a frame that came before the new thread got going
        // would otherwise still find 0 and start another. It also replaces the stage that a joined
        // earlier loader left behind.
        BattleLoadingState.LoaderStage = 1;
        ArenaLoaderThread = std::thread(BattleArenaLoadingThread);
        if (TestMode() && RunOptions.BattleLoaderWorker)
            std::fprintf(stderr, "battle-loader started\n");
        if (testMode)
            ArenaLoaderThread.join();
    }
    if (BattleLoadingState.LoaderStage == 3)
        JoinBattleArenaLoader();
    // Runs while the loader is still adding tasks as well. The budget limits the uploads of one
    // frame, so the window keeps drawing during a large load.
    if (MainRender != nullptr && !MainRender->UploadQueue_Empty())
        MainRender->UploadQueue_Process(testMode && BattleLoadingState.LoaderStage == 4 ? INT32_MAX
                                                                                        : ArenaUploadBudget);
    // A joined loader is not enough, since its last uploads may still be queued and the battle
    // would open on an incomplete arena.
    return BattleLoadingState.LoaderStage == 4 && (MainRender == nullptr || MainRender->UploadQueue_Empty());
}

void BattleLoadingHandOver()
{
    SetCursorKind(TCursorKind::Normal);
    RequestScreenClose(BattleLoadingState.Window);
    OpenBattleWindow();
}

void BattleLoadingScreen_WindowHandler(int32_t state, TGUI_Window* window)
{
    switch (state) {
    case GUI_STATE_OPEN:
        OpenBattleLoading();
        break;
    case GUI_STATE_ACTIVE:
        BattleLoadingFrame(window);
        break;
    case GUI_STATE_CLOSE:
        // Left before the hand-over (to the menu, or the program ends): the
        // loader ends before anything it fills is used or freed.
        JoinBattleArenaLoader();
        break;
    case GUI_STATE_DESTROY:
        // Covers a window destroyed without being closed first; after a close this join finds
        // nothing left to do.
        JoinBattleArenaLoader();
        BattleLoadingState.Window = nullptr;
        break;
    default:
        break;
    }
}
