#include "screens/battle/Duskmarch_BattleLoading.h"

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
#include "screens/battle/Duskmarch_Battle.h"
#include "screens/battle/field/Duskmarch_Battle_Field.h"
#include "screens/battle/Duskmarch_Battle_Turn.h"
#include "screens/map/Duskmarch_MapHooks.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/kit/Duskmarch_SharedTables.h"
#include "screens/kit/Duskmarch_RunOptions.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Sound.h"

#include "battle/BattleArena.h"
#include "battle/BattleSide.h"
#include "engine/QX9_System.h"
#include "engine/files/QX9_System_Ini.h"
#include "model/Support.h"
#include "model/world/Army_Formation.h"
#include "model/world/World_Tables.h"

std::atomic<int32_t> ArenaLoaderState{0};
uint8_t BattleArenaKind = 0;
uint16_t BattleArenaTags = 0;
// Before any battle there is no previous arena to keep: a battle on a cell
// that names no arena takes the plain field instead of a file named "".
std::string BattleArenaName = "Plain";
int32_t ArenaLoadStart = 0;
int32_t ArenaLoadEstimate = 0;
int32_t ModelLoadEstimate = 0;
int32_t ArenaLoadDone = 0;
TGUI_GraphicWindow* BattleLoading_Window = nullptr;
SCREEN_INTERFACE_INSTANCE(TBattleLoadingHooks, BattleLoadingHooks, {.PrepareBattle = PrepareBattle});

namespace {

// The loader thread writes the options while the main thread may read them.
std::mutex OptionsLock;

const char* const ArenaNamesByKind[16] = {"",       "Plain",  "PlainTown", "PlainVillage", "PlainWild", "Castle",
                                          "Tower",  "Ruins",  "PineForest", "Forest",      "Swamp",     "Forest",
                                          "Lake",   "Lake",   "Lake",       "Ruins"};

} // namespace

std::string BattleArenaNameOfKind(int32_t kind)
{
    if (kind < 1 || kind > 15)
        return std::string();
    return ArenaNamesByKind[kind];
}

void ApplyBattleArenaKind(uint8_t kind, uint16_t tags)
{
    BattleArenaKind = kind;
    BattleArenaTags = tags;
    const std::string name = BattleArenaNameOfKind(kind);
    if (!name.empty())
        BattleArenaName = name;
}

std::string BattleArenaTagText(uint16_t tags, const std::string& arenaName)
{
    std::string text;
    for (int i = 0; i < ArenaTagCount; ++i)
        if ((tags >> i) & 1)
            text += std::string(ArenaTagNames[i]) + " ";
    if (arenaName == "Lake" && text.find("island") == std::string::npos)
        text += "island ";
    if (text.find("collision") == std::string::npos)
        text += "-collision";
    return text;
}

int32_t BattleLoadingBarWidth(int64_t done, int64_t arenaEstimate, int64_t modelEstimate)
{
    const int64_t whole = arenaEstimate + modelEstimate;
    if (done <= 0 || whole <= 0)
        return 0;
    const double w = std::round(static_cast<double>(done) * BattleBarLength / static_cast<double>(whole));
    return static_cast<int32_t>(std::min<double>(w, BattleBarLength));
}

int64_t BattleModelEstimate(const TBattle& battle, bool (*typeLoaded)(int32_t unitType))
{
    std::set<int32_t> types;
    for (int32_t side = 1; side <= 2; ++side) {
        const TBattleSide& s = battle.Sides[side];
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
    if (GameOptions == nullptr || !GameOptions->SelectSection("Arenas"))
        return 0;
    return GameOptions->ReadInteger(arenaName, -1, 0);
}

void StoreArenaLoadAmount(const std::string& arenaName, int32_t amount)
{
    std::lock_guard<std::mutex> lock(OptionsLock);
    if (GameOptions == nullptr)
        return;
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
    ArenaLoadEstimate = ReadArenaLoadAmount(BattleArenaName);
    ValidateFormation(playerArmy);
    ValidateFormation(enemyArmy);
    auto sides = std::make_unique<TBattleSide[]>(2);
    BuildBattleSide(playerArmy, 0, sides[0]);
    BuildBattleSide(enemyArmy, 1, sides[1]);
    if (!CurrentBattle)
        CurrentBattle = std::make_unique<TBattle>();
    CurrentBattle->Init(sides[0], sides[1], BattleArenaKind, GetBattleLightVariant(0, GameClock), PlayerSide1);
}

// ---------------------------------------------------------------------------
// The window

namespace {

std::thread ArenaLoaderThread;
int32_t BattleBarShown = -1;
// The texture group the map's screens load their pictures in; the battle
// frees it to make room for the arena.
constexpr int32_t MapScreenTextureGroup = 32;
constexpr int32_t ArenaProjectionOffset = 65;
constexpr uint32_t ArenaGUIQuadGroups = ARENA_GROUPS_BATTLEFIELD;

void ShowBattleBar(int32_t width)
{
    if (width == BattleBarShown || MainRender == nullptr || BattleLoading_Window == nullptr)
        return;
    BattleBarShown = width;
    if (T3D_Sprite* bar = MainRender->Sprite_Get(BattleLoading_Window->FindSprite("s_Bar")))
        bar->SetSize(0, static_cast<float>(std::max(width, 1)), static_cast<float>(BattleBarHeight));
}

bool ArenaModelLoaded(int32_t unitType)
{
    return UnitTypes.InRange(unitType) && UnitTypes[unitType].ArenaModelIndex >= 0;
}

void BattleLoadingFrame(TGUI_Window* window)
{
    ArenaLoadDone = static_cast<int32_t>(RendererLoadedAmount() - ArenaLoadStart);
    if (ArenaLoadDone > 0) {
        const int32_t w = BattleLoadingBarWidth(ArenaLoadDone, ArenaLoadEstimate, ModelLoadEstimate);
        if (w > 0)
            ShowBattleBar(w);
    }
    window->Draw();
    UpdateAllHints();
    UpdateConsole();
    RenderAndPresentScene(window->DrawScene);
    if (BattleLoadingFrameStep(TestMode()))
        BattleLoadingHandOver();
}

} // namespace

int64_t RendererLoadedAmount()
{
    if (MainRender == nullptr)
        return 0;
    return int64_t{MainRender->MeshBytes} + MainRender->TextureBytes;
}

int64_t RendererQueuedAmount()
{
    if (MainRender == nullptr)
        return 0;
    std::lock_guard<TCriticalSection> guard(UploadQueueLock);
    int64_t queued = 0;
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
    const int64_t amount = RendererLoadedAmount() + RendererQueuedAmount() - ArenaLoadStart;
    return static_cast<int32_t>(std::clamp<int64_t>(amount, 0, INT32_MAX));
}

void BattleLoadingScreen_Create()
{
    // The battle the player watches opens from the map through here.
    MapScreenHooks.BattleLoading_Open = BattleLoading_Open;
    BattleLoading_Window = CreateScreenWindow("BattleLoading", BattleLoadingScreen_WindowHandler);
    if (const TTextSection texts = InterfaceTexts())
        SetWindowLabelText(*BattleLoading_Window, "c_Label", texts("BattleLoading_Label"));
}

void BattleLoading_Open()
{
    if (BattleLoading_Window == nullptr) {
        std::fprintf(stderr, "Battle loading: the window is not built; the battle is not fought\n");
        return;
    }
    SetMapFrozen(true);
    // The loading window takes the map's place, and the battle's end opens
    // the map again: a map left open under the battle would be listed twice.
    if (GUI_WindowShown(Map_Window))
        RequestScreenClose(Map_Window);
    RequestScreenOpen(BattleLoading_Window, nullptr);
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
    ArenaLoaderState = 0;
    ArenaLoadDone = 0;
    ArenaLoadStart = static_cast<int32_t>(RendererLoadedAmount());
    if (MusicEnabled() != 0)
        PlayRandomMusic(mkBattle, 10000000);
    BattleLoadingHooks.PrepareBattle(PlayerArmy, BattleEnemyArmy);
    ModelLoadEstimate = static_cast<int32_t>(std::min<int64_t>(BattleModelEstimate(*CurrentBattle, ArenaModelLoaded),
                                                               INT32_MAX));
    BattleBarShown = -1;
    ShowBattleBar(1);
    BetaLogWriteBattleStart(PlayerArmy, BattleEnemyArmy, BattleArenaKind);
}

int32_t BattleArenaLoadingThread()
{
    ArenaLoaderState = 1;
    WaitForSaveWriter();
    const bool render = MainRender != nullptr && ArenaScene() != nullptr;
    if (render) {
        MainRender->UploadQueue_Begin();
        MainRender->Texture_SetLoadOptions(1, ARENA_TEXTURE_GROUP);
        SetArenaProjection(ArenaProjectionOffset, 0);
        LoadArenaScene(GetArenaFileName(BattleArenaName, GameClock));
        SetArenaObjectTags(BattleArenaTagText(BattleArenaTags, BattleArenaName));
    }
    StoreArenaLoadAmount(BattleArenaName, MeasuredArenaLoadAmount());
    if (render) {
        CreateArenaGUIQuad(ArenaGUIQuadGroups);
        BuildBattleField(BattleEnemyArmy);
        MainRender->Texture_SetLoadOptions(0, 0);
    }
    ResetBattleViewState();
    if (render) {
        const int32_t field = SceneInfo.BattlefieldObject;
        if (field >= 0 && field < static_cast<int32_t>(SceneInfo.Objects.size()))
            if (T3D_SceneMesh* instance = ArenaScene()->GetMesh(SceneInfo.Objects[static_cast<size_t>(field)].Instance))
                instance->Visible = 1;
        SetupArenaObjectMaterial(field, 0);
        MainRender->UploadQueue_End();
    }
    ArenaLoaderState = 3;
    return 0;
}

bool BattleLoadingFrameStep(bool testMode)
{
    if (ArenaLoaderState == 0) {
        ArenaLoaderState = 1;
        ArenaLoaderThread = std::thread(BattleArenaLoadingThread);
        if (testMode)
            ArenaLoaderThread.join();
    }
    if (ArenaLoaderState == 3) {
        if (ArenaLoaderThread.joinable())
            ArenaLoaderThread.join();
        ArenaLoaderState = 4;
    }
    if (MainRender != nullptr && !MainRender->UploadQueue_Empty())
        MainRender->UploadQueue_Process(testMode && ArenaLoaderState == 4 ? INT32_MAX : ArenaUploadBudget);
    return ArenaLoaderState == 4 && (MainRender == nullptr || MainRender->UploadQueue_Empty());
}

void BattleLoadingHandOver()
{
    SetCursorKind(TCursorKind::Normal);
    RequestScreenClose(BattleLoading_Window);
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
    case GUI_STATE_DESTROY:
        if (ArenaLoaderThread.joinable())
            ArenaLoaderThread.join();
        BattleLoading_Window = nullptr;
        break;
    default:
        break;
    }
}
