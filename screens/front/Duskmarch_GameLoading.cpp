#include "screens/front/Duskmarch_GameLoading.h"

#include "screens/front/menus/Duskmarch_CreditsState.h"
#include "screens/front/Duskmarch_GameLoadingState.h"
#include "screens/front/menus/Duskmarch_MainMenuState.h"
#include "screens/front/menus/Duskmarch_SelectHeroState.h"
#include "screens/map/Duskmarch_Map.h"

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/QX9_System.h"
#include "engine/files/QX9_System_DatFile.h"
#include "model/Hooks.h"
#include "model/Support.h"
#include "model/save/BetaLog.h"
#include "model/save/SavedGame.h"
#include "model/scenario/ScenarioMap.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/story/Campaign.h"
#include "model/tables/Global.h"
#include "model/world/World_Tables.h"
#include "platform/os/OS.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Sprites.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/terrain/Landscape_Camera.h"
#include "scenes/terrain/Landscape_Daylight.h"
#include "scenes/map/Landscape_MapBuild.h"
#include "scenes/terrain/Landscape_Pipeline.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/front/Duskmarch_Loading.h"
#include "screens/front/menus/Duskmarch_MainMenu.h"
#include "screens/front/Duskmarch_Replay.h"
#include "screens/front/menus/Duskmarch_SelectHero.h"
#include "screens/front/menus/Duskmarch_SelectScenario.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/map/events/Duskmarch_Event.h"
#include "screens/map/Duskmarch_MapWiring.h"
#include "screens/map/Duskmarch_MiniMap.h"
#include "screens/map/journal/Duskmarch_Journal.h"
#include "screens/party/Duskmarch_Tent_Trees.h"
#include "screens/map/saves/Duskmarch_SavedGames.h"
#include "screens/kit/Duskmarch_Base_Sound.h"

TGameLoadingState GameLoadingScreen{
    .PostLoadSlots = {
        {"CompanionsRefresh", RefreshCompanionsPanel}, {"ResetQuestEntries", ResetQuestEntries},
        {"BuildMiniMapIcons", BuildMiniMapIcons}, {"CameraHeightOffset", SetCameraHeightOffset},
        {"BuildBuildingLabels", BuildBuildingLabels}, {"MapScreen_Reset", MapScreen_Reset},
        {"BuildTalentTree", BuildTalentTree},
        {"SetGameSpeed", [] { SetGameSpeed(GameLoadingScreen.LoadedGameSpeed); }},
    }};

static_assert(MapBuildPhaseCount == static_cast<size_t>(TMapBuildPhase::Armies) + 1);

namespace {

std::thread WorkerThread;
// How the worker's load of a save ended (a new scenario leaves it Refused).
TSavedGameLoad LoadOutcome = TSavedGameLoad::Refused;
constexpr int32_t ScenarioBarLength = 230;
constexpr int32_t ScenarioBarHeight = 15;
constexpr int32_t TransferBarLength = 254;
constexpr int32_t TransferBarHeight = 14;
int32_t LoadingBackgroundTexture = 0;
int32_t BarShown = 0;
TGUI_StringList* ScenarioTipList = nullptr;

using TClock = std::chrono::steady_clock;
double MsSince(TClock::time_point& start)
{
    const TClock::time_point now = TClock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - start).count();
    start = now;
    return ms;
}

void RunPostLoadSlot(const char* name)
{
    for (const TGameLoadingSlot& slot : GameLoadingScreen.PostLoadSlots)
        if (std::string(slot.Name) == name && slot.Run != nullptr)
            slot.Run();
}

bool ReadExpectation(const std::string& file)
{
    if (!ReadScenarioHeader(file)) {
        GameLoadingScreen.ScenarioLoadExpected = 0;
        return false;
    }
    GameLoadingScreen.ScenarioLoadExpected = EstimateScenarioLoading();
    return true;
}

bool LoadPendingSave()
{
    TClock::time_point t = TClock::now();
    const std::string file = SavesFolder + PendingSave;
    TSaveHead head{};
    std::string folder;
    {
        TDatFile save;
        if (save.Open(file) && ReadSaveHead(save, head)) {
            save.ReadLine("GameScenarioFolder", folder);
            if (folder.size() > 64)
                folder.resize(64);
        }
    }
    const std::string scenarioFile = SavedScenarioFile(head, folder);
    if (!scenarioFile.empty() && scenarioFile != LoadedScenarioName) {
        ReadExpectation(scenarioFile);
        GameLoadingScreen.LoadedScenarioExpected = GameLoadingScreen.ScenarioLoadExpected;
    } else {
        GameLoadingScreen.ScenarioLoadExpected = GameLoadingScreen.LoadedScenarioExpected;
    }
    GameLoadingScreen.Times.Header = MsSince(t);
    std::u16string heroName;
    float speed = 0;
    LoadOutcome = FileExistsMask(file) ? TSavedGameLoad::Refused : TSavedGameLoad::Missing;
    std::string refusal;
    const bool loaded = !scenarioFile.empty() && LoadSavedGame(file, speed, heroName, &LoadOutcome, &refusal);
    // The save is whole, the unit table has moved its types: no game can go
    // on with that table, as with one that names a type it lacks.
    if (LoadOutcome == TSavedGameLoad::UnitTypesMoved)
        FatalError("LoadUnitTypes", UnitTableFile(), "UNIT TYPES MOVED: " + OS_ShownPath(file) + ": " + refusal + "!");
    GameLoadingScreen.Times.SavedGame = MsSince(t);
    if (loaded) {
        ScenarioFolder = folder;
        HeroName = heroName;
        GameLoadingScreen.LoadedGameSpeed = speed;
        LoadedScenarioName = scenarioFile;
    } else if (LoadOutcome == TSavedGameLoad::Cleared) {
        // The next load reads its map again.
        LoadedScenarioName.clear();
    }
    return loaded;
}

bool StartNewScenario()
{
    TClock::time_point t = TClock::now();
    std::string file;
    const bool transfer = CampaignTransfer != 0 && !NextScenarioName.empty();
    if (transfer) {
        file = NextScenarioFile(ScenarioFolderPath(ScenarioFolder), NextScenarioName);
        SaveCampaignHero();
    } else {
        const TScenarioList& list = ShownScenarioList();
        if (MainMenuState.SelectedScenario < 0 || MainMenuState.SelectedScenario >= list.Count())
            return false;
        const size_t k = static_cast<size_t>(MainMenuState.SelectedScenario);
        file = list.Folders[k] + list.FileNames[k];
    }
    ReadExpectation(file);
    GameLoadingScreen.LoadedScenarioExpected = GameLoadingScreen.ScenarioLoadExpected;
    GameLoadingScreen.Times.Header = MsSince(t);
    LoadedScenarioName.clear();
    const int32_t seed = RunOptions.Seeded ? static_cast<int32_t>(RunOptions.Seed)
                                                : static_cast<int32_t>(GetFrameTime(true));
    TGameLoadingTimes& times = GameLoadingScreen.Times;
    const bool built = BuildNewGameMap(file, HeroKindOf(SelectHeroState.HeroIndex), seed, [&](TMapBuildPhase phase) {
        double& ms = times.MapPhases[static_cast<size_t>(phase)];
        ms = MsSince(t);
        if (phase == TMapBuildPhase::World && transfer) {
            RestoreCampaignHero();
            ms += MsSince(t);
        }
    });
    for (size_t p = 0; p < MapBuildPhaseCount; p++)
        (p == static_cast<size_t>(TMapBuildPhase::World) ? times.World : times.MapBuild) += times.MapPhases[p];
    if (!built) {
        for (const std::string& line : ScenarioLoadErrors)
            std::fprintf(stderr, "Scenario refused: %s\n", line.c_str());
        return false;
    }
    LoadedScenarioName = file;
    // The map camera over the player's army; its own march target is cleared.
    if (!GameArmies.empty()) {
        TGameArmy& army = GameArmies[static_cast<size_t>(PlayerArmy)];
        MapCamera.ViewOffset = TVec3{-army.Pos[0], -army.Pos[1], -army.Pos[2]};
        MapCamera.Target = TVec3{army.Pos[0], army.Pos[1], army.Pos[2]};
        army.OrderTarget = 0;
    }
    MapCamera.Distance = 100;
    MapCamera.Yaw = 0;
    MapCamera.Pitch = 3.14159265f / 6;
    // A new game's camera needs a lens; a saved game brings its own.
    if (MapCamera.FieldOfView < 0.01f)
        MapCamera.FieldOfView = 0.8f;
    // The worker owns the world until it ends, so the start save's container
    // is built here; the writer's thread packs and writes it while the worker
    // finishes and the window performs the uploads, and the hand-over waits
    // for it, so the map window starts with no writer behind it.
    WriteStartSaveInBackground(CutUtf8(StartSaveBaseName(CurrentUserName), 64));
    SaveCounter = 0;
    GameLoadingScreen.Times.StartSave = MsSince(t);
    return true;
}

void AfterLoad()
{
    TClock::time_point t = TClock::now();
    RunPostLoadSlot("CompanionsRefresh");
    RunPostLoadSlot("ResetQuestEntries");
    // The mini-map is drawn at the hand-over, on the device's own thread,
    // once the map's meshes are uploaded (RenderMiniMapAtHandOver).
    RunPostLoadSlot("BuildMiniMapIcons");
    RunPostLoadSlot("CameraHeightOffset");
    if (MainRender != nullptr)
        CreateMapGUIQuad(MAP_GROUP_ROUTE);
    RunPostLoadSlot("BuildBuildingLabels");
    RunPostLoadSlot("MapScreen_Reset");
    RunPostLoadSlot("BuildTalentTree");
    if (GameLoadingScreen.LoadedGameSpeed > 0)
        RunPostLoadSlot("SetGameSpeed");
    GameLoadingScreen.Times.PostLoad = MsSince(t);
    LoadScenarioPortraits();
    GameLoadingScreen.Times.Portraits = MsSince(t);
}

void ShowBarOf(TGUI_GraphicWindow& window, int32_t width, int32_t height)
{
    if (width == BarShown || MainRender == nullptr)
        return;
    BarShown = width;
    if (T3D_Sprite* bar = MainRender->Sprite_Get(window.FindSprite("s_Bar")))
        bar->SetSize(0, static_cast<float>(std::max(width, 1)), static_cast<float>(height));
}

void OpenLoadingWindow(TGUI_GraphicWindow& window)
{
    SetCursorKind(TCursorKind::Loading);
    GameLoadingState = TLoaderThreadState::NotStarted;
    LoadingProgress = 0;
    GameLoadingScreen.ScenarioLoadExpected = 0;
    BarShown = -1;
    ShowBarOf(window, 1, ScenarioBarHeight);
}

} // namespace

std::string StartSaveBaseName(const std::string& userName, int64_t milliseconds)
{
    const std::string name = CutUtf8(userName, 53);
    return name + std::to_string(milliseconds);
}

std::string StartSaveBaseName(const std::string& userName)
{
    return StartSaveBaseName(userName, static_cast<int64_t>(static_cast<uint32_t>(GetFrameTime(true))));
}

int32_t GameLoadingBarWidth(int32_t progress, int32_t expected, int32_t length)
{
    if (expected <= 0 || progress <= 0)
        return 0;
    return static_cast<int32_t>(std::min<int64_t>(int64_t{progress} * length / expected, length));
}

std::string PersonagePortraitName(const std::string& modelName, int32_t equipment)
{
    if (modelName.empty())
        return "NotModel";
    if (modelName.find('\\') != std::string::npos || modelName.find('/') != std::string::npos ||
        modelName.find("..") != std::string::npos)
        return "Empty";
    return ExtractBaseName(PortraitBaseName(modelName, equipment));
}

namespace {

// The portraits the last load made for the scenario's own personages; the
// types' own icon fields come from the scenario file and are never freed.
std::vector<int32_t> ScenarioPortraitSprites;

} // namespace

void FreeScenarioPortraits()
{
    for (int32_t& sprite : ScenarioPortraitSprites)
        FreeSprite(sprite);
    ScenarioPortraitSprites.clear();
}

void LoadScenarioPortraits()
{
    // Sprites are made and freed while the loading window draws.
    std::lock_guard<TCriticalSection> lock(RenderLock);
    FreeScenarioPortraits();
    TRenderHooks& render = RenderHooks();
    render.Texture_SetLoadOptions(2, 2);
    const std::string folder = InterfaceFolder + "Common\\Icons\\Personages\\";
    const int32_t count = std::min(NpcTypeCount, UnitTypeMax);
    for (int32_t i = 1; i <= count; i++) {
        TPersonage& type = UnitTypes[-i];
        for (int32_t k = 1; k <= 3; k++)
            type.Icons[k] = 0;
        // A scenario type takes the figure of the installation's type it is
        // based on.
        const int32_t base = type.UnitType;
        const std::string model = base >= 1 && base <= UnitTypeCount ? UnitTypes[base].FileName.Str() : std::string();
        std::string file = ResolveModFile(folder + PersonagePortraitName(model, type.ReplaceHead) + ".DDS");
        if (!FileExistsMask(file))
            file = ResolveModFile(folder + "Empty.DDS");
        LoadPortraitSprites(type, file);
        for (int32_t k = 1; k <= 3; k++)
            if (type.Icons[k] > 0)
                ScenarioPortraitSprites.push_back(type.Icons[k]);
    }
    render.Texture_SetLoadOptions(0, 0);
}

std::string ScenarioFolderPath(const std::string& scenarioFolder)
{
    if (scenarioFolder.empty() || scenarioFolder == "\\")
        return ScenariosFolder;
    std::string path = ExePath + scenarioFolder;
    if (path.back() != '\\' && path.back() != '/')
        path += '\\';
    return path + "Scenarios\\";
}

int32_t UploadFramesAtBudget(const std::vector<int32_t>& costs, int32_t budget)
{
    int32_t frames = 0;
    size_t next = 0;
    while (next < costs.size()) {
        int64_t total = 0;
        while (next < costs.size()) {
            total += costs[next++];
            if (total >= budget)
                break;
        }
        frames++;
    }
    return frames;
}

bool SetPostLoadSlot(const std::string& name, void (*run)())
{
    for (TGameLoadingSlot& slot : GameLoadingScreen.PostLoadSlots)
        if (name == slot.Name) {
            slot.Run = run;
            return true;
        }
    return false;
}

void GameLoadingThread()
{
    GameLoadingState = TLoaderThreadState::Running;
    TClock::time_point t = TClock::now();
    GameLoadingScreen.Times = TGameLoadingTimes{};
    WaitForSaveWriter();
    GameLoadingScreen.Times.WriterWait = MsSince(t);
    if (MainRender != nullptr)
        MainRender->UploadQueue_Begin();
    GameLoadingScreen.LoadedGameSpeed = 0;
    LoadOutcome = TSavedGameLoad::Refused;
    const std::string leftStartSave = StartSaveName;
    const bool leftKept = StartSaveOutlivesGame();
    const bool loaded = !PendingSave.empty() ? LoadPendingSave() : StartNewScenario();
    // Another game now runs (a new scenario, or a save of another game): the
    // start save of the one left goes unless that game was kept. A save of
    // the same game (a quickload, the restart) keeps it.
    if (loaded && !leftKept && leftStartSave != StartSaveName)
        DropStartSave(leftStartSave);
    if (loaded)
        AfterLoad();
    if (MainRender != nullptr)
        MainRender->UploadQueue_End();
    CampaignTransfer = 0;
    NextScenarioName.clear();
    GameLoadingScreen.Loaded = loaded;
    PendingSave.clear();
    // A reproducible run reports where the worker's time went (stderr: the
    // digest and the script's output stay alone on stdout).
    if (TestMode()) {
        const TGameLoadingTimes& t = GameLoadingScreen.Times;
        std::string line = "game-loading";
        auto add = [&line](const char* name, double ms) {
            char figure[32];
            std::snprintf(figure, sizeof figure, " %.1f", ms);
            line += std::string(" ") + name + figure;
        };
        add("writer-wait", t.WriterWait);
        add("header", t.Header);
        static constexpr const char* PhaseNames[MapBuildPhaseCount] = {
            "clear", "scenario", "terrain-model", "chunk-meshes", "plant-meshes",
            "placement", "path-grid", "world", "armies"};
        for (size_t p = 0; p < MapBuildPhaseCount; p++)
            add(PhaseNames[p], t.MapPhases[p]);
        add("saved-game", t.SavedGame);
        add("start-save", t.StartSave);
        add("mini-map", t.MiniMap);
        add("post-load", t.PostLoad);
        add("portraits", t.Portraits);
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    GameLoadingState = TLoaderThreadState::Finished;
}

void JoinGameLoadingWorker()
{
    if (WorkerThread.joinable())
        WorkerThread.join();
}

void StartGameLoading()
{
    // A thread is never dropped while it runs.
    JoinGameLoadingWorker();
    GameLoadingState = TLoaderThreadState::Running;
    WorkerThread = std::thread(GameLoadingThread);
}

namespace {

// The map's targets and models' textures whose device copies are still to
// be made, each held by a reference of its own until then: they are made
// while the worker builds the map, not in the hand-over's mini-map and the
// first map frame.
std::vector<IDirect3DResource9*> PendingPreloads;
// What a game's loading frame spends on them: the window keeps drawing.
constexpr double PreloadMsPerFrame = 20;

void CollectPreloads()
{
    PendingPreloads = MapDeviceResources();
    for (IDirect3DResource9* resource : PendingPreloads)
        resource->AddRef();
}

// Makes the next pending device copies for about `ms` milliseconds (all of
// them for a negative figure).
void PreloadFor(double ms)
{
    const TClock::time_point start = TClock::now();
    size_t done = 0;
    while (done < PendingPreloads.size()) {
        PendingPreloads[done]->PreLoad();
        PendingPreloads[done]->Release();
        done++;
        if (ms >= 0 && std::chrono::duration<double, std::milli>(TClock::now() - start).count() >= ms)
            break;
    }
    PendingPreloads.erase(PendingPreloads.begin(), PendingPreloads.begin() + static_cast<std::ptrdiff_t>(done));
}

// Performs every task queued so far, each texture given its device copy at
// once, and adds the tasks' costs to the list.
void PerformQueuedUploads(std::vector<int32_t>& costs)
{
    {
        std::lock_guard<TCriticalSection> guard(UploadQueueLock);
        for (const TUploadTask& task : MainRender->UploadQueue)
            costs.push_back(task.Cost);
    }
    MainRender->UploadQueue_Process(INT32_MAX, true);
}

} // namespace

bool GameLoadingFrameStep(bool testMode)
{
    if (GameLoadingState == TLoaderThreadState::NotStarted) {
        // Collected before the worker adds meshes and textures of its own.
        CollectPreloads();
        StartGameLoading();
    }
    // The rest at once when the worker is done: none is left behind the
    // hand-over.
    const TLoaderThreadState worker = GameLoadingState;
    const bool workerDone = worker == TLoaderThreadState::Finished || worker == TLoaderThreadState::Joined;
    PreloadFor(testMode || workerDone ? -1 : PreloadMsPerFrame);
    if (testMode && WorkerThread.joinable()) {
        // The load ends in this frame: the uploads are performed as the
        // worker queues them, and what they would have taken at the frame
        // budget is told.
        std::vector<int32_t> costs;
        double ms = 0;
        while (GameLoadingState != TLoaderThreadState::Finished ||
               (MainRender != nullptr && !MainRender->UploadQueue_Empty())) {
            const bool queued = MainRender != nullptr && !MainRender->UploadQueue_Empty();
            if (queued) {
                TClock::time_point t = TClock::now();
                PerformQueuedUploads(costs);
                ms += MsSince(t);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        if (!costs.empty()) {
            int64_t bytes = 0;
            for (const int32_t cost : costs)
                bytes += cost;
            std::fprintf(stderr, "game-loading-uploads bytes %lld frames %d ms %.1f\n", static_cast<long long>(bytes),
                         UploadFramesAtBudget(costs, LoadingUploadBudget), ms);
        }
    }
    if (GameLoadingState == TLoaderThreadState::Finished) {
        if (WorkerThread.joinable())
            WorkerThread.join();
        GameLoadingState = TLoaderThreadState::Joined;
    }
    const bool joined = GameLoadingState == TLoaderThreadState::Joined;
    if (MainRender != nullptr && !MainRender->UploadQueue_Empty())
        MainRender->UploadQueue_Process(LoadingUploadBudget, true);
    if (!joined || (MainRender != nullptr && !MainRender->UploadQueue_Empty()))
        return false;
    // The start save's writer is done before the hand-over: a test run waits
    // for it in this frame (and says how long, beyond the uploads it ran
    // beside), a game looks again next frame.
    if (testMode) {
        TClock::time_point t = TClock::now();
        WaitForSaveWriter();
        GameLoadingScreen.Times.SaveWriter = MsSince(t);
        std::fprintf(stderr, "game-loading-handover save-writer %.1f\n", GameLoadingScreen.Times.SaveWriter);
        return true;
    }
    return CloseSaveWriter();
}

namespace {

// The mini-map's texture is a render of the loaded map in a noon light:
// drawn on the main thread (the worker may not use the device, and waiting
// there for the uploads the main thread makes would never end).
void RenderMiniMapAtHandOver()
{
    if (MainRender == nullptr || MapScene() == nullptr)
        return;
    TClock::time_point t = TClock::now();
    // The picture in a noon light; the map opens in the game's own.
    const TLightSet light = LightSet;
    InterpolateDaylight(18, 18, false, false, 0);
    RenderMiniMapTexture(0);
    LightSet = light;
    GameLoadingScreen.Times.MiniMap = MsSince(t);
}

} // namespace

void GameLoadingHandOver(TGUI_Window* loadingWindow)
{
    SetCursorKind(TCursorKind::Normal);
    if (GameLoadingScreen.Loaded)
        RenderMiniMapAtHandOver();
    if (GameLoadingScreen.Loaded)
        PlayRandomMusic(mkMap, MusicFadeMs);
    RequestScreenClose(loadingWindow);
    const bool fromMap = TakeLoadLeftMap();
    if (GameLoadingScreen.Loaded && MapWindow() != nullptr) {
        RequestScreenOpen(MapWindow(), nullptr);
        SetMapFrozen(false);
        return;
    }
    // Without the map window the main menu takes over; the world stays in
    // memory, and so does its start save.
    if (GameLoadingScreen.Loaded) {
        ShowMainMenu();
        return;
    }
    // A save refused before anything was cleared leaves the game that ran as
    // it was: the player asked from its map and goes back to it. Otherwise
    // the game that ran is left for the main menu.
    const bool untouched = LoadOutcome == TSavedGameLoad::Missing || LoadOutcome == TSavedGameLoad::Refused;
    if (fromMap && untouched && MapWindow() != nullptr) {
        RequestScreenOpen(MapWindow(), nullptr);
        SetMapFrozen(false);
    } else {
        OpenMainMenu();
    }
    if (const TTextSection texts = InterfaceTexts())
        AddNotice(texts(LoadOutcome == TSavedGameLoad::Missing ? "FileMissing" : "FileCorrupt"), nullptr, 0);
}

namespace {

void LoadingFrame(TGUI_Window* window, int32_t length, int32_t height, bool background)
{
    auto* graphic = static_cast<TGUI_GraphicWindow*>(window);
    ShowBarOf(*graphic,
              std::max(1, GameLoadingBarWidth(LoadingProgress.load(), GameLoadingScreen.ScenarioLoadExpected, length)),
              height);
    if (background)
        DrawBackground();
    window->Draw();
    UpdateConsole();
    RenderAndPresentScene(window->DrawScene);
    if (GameLoadingFrameStep(TestMode()))
        GameLoadingHandOver(window);
}

} // namespace

void ScenarioLoadingScreen_Create()
{
    // Every save lives in the per-user folder; the save window moves the
    // folder there when it is built, and the start save of a new game must
    // not land in the program folder before that window exists.
    if (!UserFolder.empty() && SavesFolder == GameFolder + "Saves\\")
        SavesFolder = UserFolder;
    ScenarioLoading_Window = CreateScreenWindow("ScenarioLoading", ScenarioLoadingScreen_WindowHandler);
    if (const TTextSection texts = InterfaceTexts())
        SetWindowLabelText(*ScenarioLoading_Window, "c_Label", texts("Loading_Label"));
    // The tip list, placed inside "frame" by ShowTip as in the start-up's window.
    ScenarioTipList = new TGUI_StringList(MainRender, 20);
    ScenarioLoading_Window->AddObject(ScenarioTipList, "", 0);
}

void ScenarioLoadingScreen_WindowHandler(int32_t state, TGUI_Window* window)
{
    auto* graphic = static_cast<TGUI_GraphicWindow*>(window);
    switch (state) {
    case GUI_STATE_OPEN:
        OpenLoadingWindow(*graphic);
        LoadingBackgroundTexture = LoadRandomBackground(*graphic, LoadingBackgroundTexture);
        if (ScenarioTipList != nullptr && TextsIni != nullptr)
            ShowTip(*graphic, *ScenarioTipList, ChooseTip(*TextsIni), FontSlots[20]);
        break;
    case GUI_STATE_ACTIVE:
        LoadingFrame(window, ScenarioBarLength, ScenarioBarHeight, true);
        break;
    case GUI_STATE_CLOSE:
        if (LoadingBackgroundTexture > 0 && MainRender != nullptr) {
            MainRender->Texture_Free(LoadingBackgroundTexture, 1);
            LoadingBackgroundTexture = 0;
        }
        break;
    case GUI_STATE_DESTROY:
        ScenarioLoading_Window = nullptr;
        ScenarioTipList = nullptr;
        break;
    default:
        break;
    }
}

void OpenScenarioEndWindow(bool nextScenario)
{
    if (MapWindow() != nullptr)
        RequestScreenClose(MapWindow());
    TGUI_Window* next = nextScenario ? GameLoadingScreen.Transfer_Window : CreditsState.ScenarioEnd_Window;
    if (next != nullptr)
        RequestScreenOpen(next, nullptr);
    else
        std::fprintf(stderr, "Event: the %s window is not built\n", nextScenario ? "transfer" : "scenario end");
}

void TransferScreen_Create()
{
    GameLoadingScreen.Transfer_Window = CreateScreenWindow("Transfer", TransferScreen_WindowHandler);
    if (const TTextSection texts = InterfaceTexts())
        SetWindowLabelText(*GameLoadingScreen.Transfer_Window, "c_Title",
                           OS_MultiByteToWide(CP_UTF8, texts.Read("Transfer" + LanguageSuffix, -1)));
}

void TransferScreen_WindowHandler(int32_t state, TGUI_Window* window)
{
    switch (state) {
    case GUI_STATE_OPEN:
        OpenLoadingWindow(*static_cast<TGUI_GraphicWindow*>(window));
        break;
    case GUI_STATE_ACTIVE:
        LoadingFrame(window, TransferBarLength, TransferBarHeight, false);
        break;
    case GUI_STATE_CLOSE:
        break;
    case GUI_STATE_DESTROY:
        GameLoadingScreen.Transfer_Window = nullptr;
        break;
    default:
        break;
    }
}
