// The game loading worker on its own thread (run under ThreadSanitizer too)
// and the hand-over of the loading windows; the hero window's way back.
#include "screens/front/Duskmarch_GameLoading.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <cstring>
#include <map>
#include <thread>

#include "model/Hooks.h"
#include "model/Support.h"
#include "model/ai/AIMain.h"
#include "model/save/SavedGame.h"
#include "model/world/World_Access.h"
#include "model/world/World_Tables.h"
#include "platform/os/OS.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/terrain/Landscape_Camera.h"
#include "scenes/terrain/Landscape_Daylight.h"
#include "scenes/terrain/Landscape_Models.h"
#include "scenes/map/Landscape_SceneHooks.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/front/Duskmarch_GameLoadingState.h"
#include "screens/front/Duskmarch_Loading.h"
#include "screens/front/menus/Duskmarch_MainMenuState.h"
#include "screens/front/menus/Duskmarch_SelectHeroState.h"
#include "screens/front/menus/Duskmarch_SelectScenario.h"
#include "tools/dmtool/MakeScenario.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/tables/Global.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "render/QX9_Render.h"
#include "screens/front/menus/Duskmarch_MainMenu.h"
#include "screens/front/menus/Duskmarch_SelectHero.h"
#include "screens/front/menus/Duskmarch_SelectScenarioState.h"
#include "screens/kit/panels/Duskmarch_Companions.h"
#include "screens/map/Duskmarch_Map.h"
#include "tests/render/GUITestSupport.h"
#include "tests/support/GameStateReset.h"
#include "tests/support/TestSupport.h"
#include "screens/map/Duskmarch_MapWiring.h"
#include "screens/map/Duskmarch_MapState.h"

namespace {

class GameLoadingWindowsTest : public TGUITest {
protected:
    void SetUp() override
    {
        TGUITest::SetUp();
        MainMenu_Window = new TGUI_GraphicWindow(Render.get(), "MainMenu_Window");
        Windows.push_back(MainMenu_Window);
        Loading = new TGUI_GraphicWindow(Render.get(), "ScenarioLoading_Window");
        Windows.push_back(Loading);
        Map = new TGUI_GraphicWindow(Render.get(), "Map_Window");
        Windows.push_back(Map);
        Selection = new TGUI_GraphicWindow(Render.get(), "SelectScenario_Window");
        Windows.push_back(Selection);
        Hero = new TGUI_GraphicWindow(Render.get(), "SelectHero_Window");
        Windows.push_back(Hero);
        SelectScenarioState.Window = Selection;
        SelectHeroState.Window = Hero;
        SavedFolder = SavesFolder;
        SavesFolder = Temp.ProgramPath();
        Processor->Pending.clear();
    }
    void TearDown() override
    {
        MainMenu_Window = nullptr;
        SelectScenarioState.Window = nullptr;
        SelectHeroState.Window = nullptr;
        MapState.Window = nullptr;
        SavesFolder = SavedFolder;
        PendingSave.clear();
        LoadedScenarioName.clear();
        GameLoadingState = TLoaderThreadState::NotStarted;
        TGUITest::TearDown();
    }
    std::vector<int32_t> PostedFor(const TGUI_Window* window) const
    {
        std::vector<int32_t> states;
        for (const TGUI_PendingState& entry : Processor->Pending)
            if (entry.Window == window)
                states.push_back(entry.State);
        return states;
    }
    // Frames of the loading window until its hand-over is due.
    bool RunUntilHandOver()
    {
        for (int frame = 0; frame < 5000; frame++) {
            if (GameLoadingFrameStep(false))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    TTempFolder Temp;
    std::string SavedFolder;
    TGUI_GraphicWindow* Loading = nullptr;
    TGUI_GraphicWindow* Map = nullptr;
    TGUI_GraphicWindow* Selection = nullptr;
    TGUI_GraphicWindow* Hero = nullptr;
};

// The worker on its own thread, its state and results read by the window's
// frames.
class GameLoadingThreadTest : public GameLoadingWindowsTest {};

// A damaged save: the worker ends on its thread without a world and clears
// what it was given; the world it had and the name of its map stay, since
// the save was refused before anything was cleared. Asked for away from a
// running map, the window then opens the main menu, not the map.
TEST_F(GameLoadingThreadTest, CorruptSaveOpensTheMainMenu)
{
    Temp.WriteFile("bad.sav", "GBDF not really a saved game");
    PendingSave = "bad.sav";
    LoadedScenarioName = "\\old\\Sample.Tdm";
    CampaignTransfer = 1;
    NextScenarioName = "Next.Tdm";
    GameLoadingState = TLoaderThreadState::NotStarted;
    ASSERT_TRUE(RunUntilHandOver());
    EXPECT_EQ(GameLoadingState.load(), TLoaderThreadState::Joined);
    EXPECT_FALSE(GameLoadingScreen.Loaded);
    EXPECT_EQ(PendingSave, "");
    EXPECT_EQ(LoadedScenarioName, "\\old\\Sample.Tdm");
    EXPECT_EQ(CampaignTransfer, 0);
    EXPECT_EQ(NextScenarioName, "");

    MapState.Window = Map;
    GameLoadingHandOver(Loading);
    EXPECT_EQ(PostedFor(Loading), std::vector<int32_t>{GUI_STATE_CLOSE});
    EXPECT_EQ(PostedFor(MainMenu_Window), std::vector<int32_t>{GUI_STATE_OPEN});
    EXPECT_TRUE(PostedFor(Map).empty());
}

TEST_F(GameLoadingWindowsTest, HandOverTable)
{
    struct Row {
        bool Loaded;
        bool MapExists;
        bool MapOpened;
        bool MenuOpened;
    } rows[] = {
        {true, true, true, false},   // the strategic map
        {true, false, false, true},  // no map window yet: the menu, the world loaded
        {false, true, false, true},  // a failed load never reaches the map
        {false, false, false, true},
    };
    for (const Row& row : rows) {
        Processor->Pending.clear();
        GameLoadingScreen.Loaded = row.Loaded;
        MapState.Window = row.MapExists ? Map : nullptr;
        GameLoadingHandOver(Loading);
        EXPECT_EQ(!PostedFor(Map).empty(), row.MapOpened) << row.Loaded << row.MapExists;
        EXPECT_EQ(!PostedFor(MainMenu_Window).empty(), row.MenuOpened) << row.Loaded << row.MapExists;
    }
    GameLoadingScreen.Loaded = false;
}

// Back goes to the scenario selection whenever the hero window was reached
// through it, whatever the tutorial settings; from the menu's tutorial route
// it only closes.
TEST_F(GameLoadingWindowsTest, HeroBackTable)
{
    for (const bool throughSelection : {true, false}) {
        Processor->Pending.clear();
        SelectHeroState.ReachedFromSelection = throughSelection;
        SelectHeroScreen_Back(nullptr);
        EXPECT_EQ(PostedFor(Hero), std::vector<int32_t>{GUI_STATE_CLOSE});
        EXPECT_EQ(PostedFor(Selection).empty(), !throughSelection);
    }
}

TEST_F(GameLoadingWindowsTest, ExpectationOfASaveOfTheLoadedScenarioIsKept)
{
    // The window's open resets the shown expectation, not the loaded one.
    GameLoadingScreen.LoadedScenarioExpected = 1234;
    GameLoadingScreen.ScenarioLoadExpected = 0;
    Temp.WriteFile("bad2.sav", "x");
    PendingSave = "bad2.sav";
    LoadedScenarioName.clear();
    GameLoadingState = TLoaderThreadState::NotStarted;
    ASSERT_TRUE(RunUntilHandOver());
    // The save named no scenario: nothing was read, the kept value shows.
    EXPECT_EQ(GameLoadingScreen.ScenarioLoadExpected, 1234);
}

// The scenario's own personage types get their portraits from the types
// they are based on: sprites of the recording renderer, the file each was
// made from kept by its index.
class ScenarioPortraitsTest : public TGUITest {
protected:
    class TPortraitHooks : public TRenderHooks {
    public:
        explicit TPortraitHooks(ScenarioPortraitsTest& test) : Test(test) {}
        void Texture_SetLoadOptions(int32_t flags, int32_t group) override
        {
            Test.Options.push_back({flags, group});
        }
        int32_t LoadSprite(const std::string& path, int32_t) override
        {
            const int32_t sprite = Test.Render->Sprite_Add(1, 1);
            Test.Files[sprite] = path;
            return sprite;
        }
        int32_t CloneSprite(int32_t sprite) override
        {
            const int32_t clone = Test.Render->Sprite_Add(1, 1);
            Test.Files[clone] = Test.Files[sprite];
            return clone;
        }
        void Sprite_SetSize(int32_t sprite, int32_t, float width, float height) override
        {
            Test.Sizes[sprite] = {static_cast<int32_t>(width), static_cast<int32_t>(height)};
        }
        ScenarioPortraitsTest& Test;
    };

    void SetUp() override
    {
        TGUITest::SetUp();
        MainRender = Render.get();
        // Sprite 0 stands for "no portrait" in the types; the game's own
        // sprites take the first indices long before a scenario loads.
        Render->Sprite_Add(1, 1);
        SetGameFolders(Temp.ProgramPath());
        for (const char* name : {"Warden01", "DukeArmor0103", "NotModel", "Empty"})
            Temp.WriteProgramFile(std::string("Interface\\Common\\Icons\\Personages\\") + name + ".DDS", "x");
        UnitTypeCount = 4;
        UnitTypes[1].FileName = "Warden01";
        UnitTypes[2].FileName = "";
        UnitTypes[3].FileName = "Ghost01"; // no portrait file
        UnitTypes[4].FileName = "DukeArmor03";
        NpcTypeCount = 5;
        const int32_t bases[] = {1, 2, 3, 4, 4};
        const int16_t heads[] = {0, 0, 0, 262, 0};
        for (int32_t i = 1; i <= NpcTypeCount; i++) {
            UnitTypes[-i].UnitType = bases[i - 1];
            UnitTypes[-i].ReplaceHead = heads[i - 1];
        }
        SetRenderHooks(&Hooks);
    }
    void TearDown() override
    {
        FreeScenarioPortraits();
        SetRenderHooks(nullptr);
        for (int32_t i = -NpcTypeCount; i <= UnitTypeCount; i++)
            std::memset(static_cast<void*>(&UnitTypes[i]), 0, sizeof(TPersonage));
        NpcTypeCount = 0;
        UnitTypeCount = 0;
        MainRender = nullptr;
        TGUITest::TearDown();
    }
    std::string FileOf(int32_t sprite) const
    {
        const auto found = Files.find(sprite);
        if (found == Files.end())
            return "(none)";
        const std::string& path = found->second;
        return path.substr(path.find_last_of('\\') + 1);
    }

    TTempFolder Temp;
    TPortraitHooks Hooks{*this};
    std::map<int32_t, std::string> Files;
    std::map<int32_t, std::pair<int32_t, int32_t>> Sizes;
    std::vector<std::pair<int32_t, int32_t>> Options;
};

TEST_F(ScenarioPortraitsTest, EachTypeTakesThePortraitOfItsFigure)
{
    // The scenario file's bytes in the icon fields: an unrelated sprite's
    // index, which must be neither freed nor kept.
    const int32_t unrelated = Render->Sprite_Add(1, 1);
    UnitTypes[-1].Icons[1] = unrelated;
    LoadScenarioPortraits();
    const char* const expected[] = {"Warden01.DDS", "NotModel.DDS", "Empty.DDS", "DukeArmor0103.DDS",
                                    "Empty.DDS"}; // DukeArmor03 without a head has no portrait file
    for (int32_t i = 1; i <= NpcTypeCount; i++) {
        const TPersonage& type = UnitTypes[-i];
        for (int32_t k = 1; k <= 3; k++) {
            ASSERT_GT(type.Icons[k], 0) << i << " " << k;
            EXPECT_EQ(FileOf(type.Icons[k]), expected[i - 1]) << i << " " << k;
        }
        EXPECT_NE(type.Icons[1], unrelated);
        EXPECT_EQ(Sizes[type.Icons[1]], (std::pair<int32_t, int32_t>{104, 88}));
        EXPECT_EQ(Sizes[type.Icons[2]], (std::pair<int32_t, int32_t>{174, 146}));
        EXPECT_EQ(Sizes[type.Icons[3]], (std::pair<int32_t, int32_t>{230, 190}));
    }
    EXPECT_NE(Render->Sprite_Get(unrelated), nullptr);
    // Loaded with the portraits' texture options, then the usual ones.
    ASSERT_FALSE(Options.empty());
    EXPECT_EQ(Options.front(), (std::pair<int32_t, int32_t>{2, 2}));
    EXPECT_EQ(Options.back(), (std::pair<int32_t, int32_t>{0, 0}));
}

TEST_F(ScenarioPortraitsTest, TheNextLoadFreesThePreviousPortraits)
{
    const int32_t before = Render->SpriteCount;
    LoadScenarioPortraits();
    EXPECT_EQ(Render->SpriteCount, before + 5 * 3);
    // The next scenario has fewer types of its own.
    NpcTypeCount = 2;
    LoadScenarioPortraits();
    EXPECT_EQ(Render->SpriteCount, before + 2 * 3);
    LoadScenarioPortraits();
    EXPECT_EQ(Render->SpriteCount, before + 2 * 3);
    EXPECT_EQ(FileOf(UnitTypes[-1].Icons[3]), "Warden01.DDS");
    FreeScenarioPortraits();
    EXPECT_EQ(Render->SpriteCount, before);
    NpcTypeCount = 5;
}

// The worker's new game and campaign step in this process, on the
// installation's tables and the recording renderer: small generated scenarios, the
// scenario list's entry, the hero chosen, a start save in a fresh folder.
class GameLoadingWorkerTest : public GameLoadingWindowsTest {
protected:
    void SetUp() override
    {
        GameLoadingWindowsTest::SetUp();
        SavedExePath = ExePath;
        SavedPostLoad = std::to_array(GameLoadingScreen.PostLoadSlots);
        Support_Initialization();
        SetGameFolders(OS_ToProgramPath(DUSKMARCH_INSTALL));
        FreeGameOptions();
        LoadGameOptions(Temp.ProgramPath());
        SetGameLanguage("eng");
        LoadBonuses();
        LoadSpells();
        LoadItems();
        LoadUnitTypes();
        AIMain_Initialization();
        LoadMapEditOptions();
        MainRender = Render.get();
        LoadTerrainResources(nullptr);
        SetSceneHooks(&SceneHooks);
        SavesFolder = Temp.ProgramPath() + "Saves\\";
        ExePath = Temp.ProgramPath();
        CurrentUserName = "Wren";
        SelectHeroState.HeroIndex = 3; // the mystic
        std::filesystem::create_directories(Temp.Path() + "/Scenarios");
        std::filesystem::create_directories(Temp.Path() + "/Mods/Vale/Scenarios");
        std::string error;
        ASSERT_TRUE(MakeScenario(Temp.Path() + "/Scenarios/First.Tdm", ScenarioSizeMin, true, error, {})) << error;
        ASSERT_TRUE(MakeScenario(Temp.Path() + "/Mods/Vale/Scenarios/Second.Tdm", ScenarioSizeMin, false, error, {}))
            << error;
        SelectScenarioState.StandardScenarios.Clear();
        MainMenuState.UseUserScenarioList = 0;
        SelectScenarioState.StandardScenarios.Folders.push_back(Temp.ProgramPath() + "Scenarios\\");
        SelectScenarioState.StandardScenarios.FileNames.push_back("First.Tdm");
        MainMenuState.SelectedScenario = 0;
        Steps.clear();
        for (TGameLoadingSlot& slot : GameLoadingScreen.PostLoadSlots)
            slot.Run = nullptr;
        SetPostLoadSlot("CompanionsRefresh", [] { Steps.push_back("CompanionsRefresh"); });
        SetPostLoadSlot("ResetQuestEntries", [] { Steps.push_back("ResetQuestEntries"); });
        SetPostLoadSlot("BuildMiniMapIcons", [] { Steps.push_back("BuildMiniMapIcons"); });
        SetPostLoadSlot("MapScreen_Reset", [] { Steps.push_back("MapScreen_Reset"); });
        SetPostLoadSlot("BuildTalentTree", [] { Steps.push_back("BuildTalentTree"); });
        SetPostLoadSlot("SetGameSpeed", [] { Steps.push_back("SetGameSpeed"); });
    }
    void TearDown() override
    {
        WaitForSaveWriter();
        std::copy(SavedPostLoad.begin(), SavedPostLoad.end(), GameLoadingScreen.PostLoadSlots);
        SetSceneHooks(nullptr);
        SelectScenarioState.StandardScenarios.Clear();
        MainMenuState.SelectedScenario = -1;
        SelectHeroState.HeroIndex = 0;
        CampaignTransfer = 0;
        NextScenarioName.clear();
        ScenarioFolder.clear();
        ExePath = SavedExePath;
        FreeScenarioPortraits();
        MainRender = nullptr;
        FreeGameOptions();
        // The loaded game's world (its difficulty, personalisation, armies)
        // must not reach the next test: a battle test would play another
        // battle than the tool it is compared with.
        ResetGameState();
        GameLoadingWindowsTest::TearDown();
    }
    std::vector<std::string> StartSaves() const
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(Temp.Path() + "/Saves", ec))
            if (entry.path().extension() == ".startscenario")
                names.push_back(entry.path().filename().string());
        return names;
    }
    bool RunWorker()
    {
        GameLoadingState = TLoaderThreadState::NotStarted;
        StartGameLoading();
        return RunUntilHandOver();
    }

    static inline std::vector<std::string> Steps;
    TMapSceneHooks SceneHooks;
    std::string SavedExePath;
    std::array<TGameLoadingSlot, PostLoadSlotCount> SavedPostLoad{};
};

TEST_F(GameLoadingWorkerTest, NewGameBuildsTheWorldAndWritesTheStartSave)
{
    ASSERT_TRUE(RunWorker());
    ASSERT_TRUE(GameLoadingScreen.Loaded);
    EXPECT_EQ(LoadedScenarioName, Temp.ProgramPath() + "Scenarios\\First.Tdm");
    EXPECT_GT(GameLoadingScreen.ScenarioLoadExpected, 0);
    EXPECT_EQ(GameLoadingScreen.LoadedScenarioExpected, GameLoadingScreen.ScenarioLoadExpected);
    EXPECT_EQ(HeroKind, 2); // the mystic's kind
    ASSERT_NE(FindArmy(PlayerArmy), nullptr);
    const TGameArmy& player = GameArmies[PlayerArmy];
    EXPECT_EQ(MapCamera.Target.x, player.Pos[0]);
    EXPECT_EQ(MapCamera.Target.z, player.Pos[2]);
    EXPECT_EQ(player.OrderTarget, 0);
    // One start save named after the user and the clock.
    const std::vector<std::string> saves = StartSaves();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].rfind("Wren", 0), 0u) << saves[0];
    EXPECT_EQ(SaveWriterState.load(), 0);
    // The steps that other screens own, in their order; no speed for a new game.
    EXPECT_EQ(Steps, (std::vector<std::string>{"CompanionsRefresh", "ResetQuestEntries", "BuildMiniMapIcons",
                                               "MapScreen_Reset", "BuildTalentTree"}));
}

// A test run writes every save on the caller's thread, but the start save
// goes to the writer's thread so the worker need not pack it; the hand-over,
// in the frame that loads, must still come after the file is whole and the
// writer idle, or the next save of the run would be dropped.
TEST_F(GameLoadingWorkerTest, TestRunHandsOverWithTheStartSaveWritten)
{
    struct TSynchronousWriter {
        TSynchronousWriter() { SaveWriterSynchronous = true; }
        ~TSynchronousWriter() { SaveWriterSynchronous = false; }
    } synchronous;
    GameLoadingState = TLoaderThreadState::NotStarted;
    ASSERT_TRUE(GameLoadingFrameStep(true));
    ASSERT_TRUE(GameLoadingScreen.Loaded);
    EXPECT_EQ(SaveWriterState.load(), 0);
    // The uploads the worker queued were performed in that frame as well.
    if (MainRender != nullptr) {
        EXPECT_TRUE(MainRender->UploadQueue_Empty());
    }
    const std::vector<std::string> saves = StartSaves();
    ASSERT_EQ(saves.size(), 1u);
    TDatFile save;
    TSaveHead head{};
    ASSERT_TRUE(save.Open(Temp.Path() + "/Saves/" + saves[0]));
    ASSERT_TRUE(ReadSaveHead(save, head));
    EXPECT_EQ(head.StartSaveName.Str() + StartSaveExtension, saves[0]);
    std::string why;
    EXPECT_TRUE(CheckSavedGame(save, why)) << why;
    save.Done();
    // A save right after the hand-over is taken, not dropped.
    EXPECT_TRUE(WriteSavedGame(u"Next", SavesFolder + "next.sav", u"Wren", nullptr, nullptr, 1.0f));
}

TEST_F(GameLoadingWorkerTest, CampaignStepCarriesTheHeroIntoTheModsNextScenario)
{
    ASSERT_TRUE(RunWorker());
    ASSERT_TRUE(GameLoadingScreen.Loaded);
    TPersonage& hero = ArmyUnits[PlayerArmy][1];
    ASSERT_NE(hero.UnitType, 0);
    hero.PersonalSeed = 4321; // the hero's own, which only carrying keeps
    const int32_t heroType = hero.UnitType;
    Now += 5000; // another start save's clock

    ScenarioFolder = "Mods\\Vale\\";
    CampaignTransfer = 1;
    NextScenarioName = "Second.Tdm";
    MainMenuState.SelectedScenario = -1; // the list plays no part in a campaign step
    ASSERT_TRUE(RunWorker());
    ASSERT_TRUE(GameLoadingScreen.Loaded);
    EXPECT_EQ(LoadedScenarioName, Temp.ProgramPath() + "Mods\\Vale\\Scenarios\\Second.Tdm");
    EXPECT_EQ(ArmyUnits[PlayerArmy][1].UnitType, heroType);
    EXPECT_EQ(ArmyUnits[PlayerArmy][1].PersonalSeed, 4321);
    EXPECT_EQ(CampaignTransfer, 0);
    EXPECT_EQ(NextScenarioName, "");
    // The first scenario was left: its start save went, the second's stays.
    const std::vector<std::string> saves = StartSaves();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0], StartSaveName + StartSaveExtension);
}

// A save of the running game loaded (a quickload, a restart) goes on with
// the same game and keeps its start save.
TEST_F(GameLoadingWorkerTest, ASaveOfTheSameGameKeepsItsStartSave)
{
    ASSERT_TRUE(RunWorker());
    ASSERT_TRUE(GameLoadingScreen.Loaded);
    const std::vector<std::string> started = StartSaves();
    ASSERT_EQ(started.size(), 1u);
    ASSERT_TRUE(WriteSavedGame(u"Same", SavesFolder + "same.sav", u"Wren", nullptr, nullptr, 1.0f));
    WaitForSaveWriter();
    Now += 5000;
    PendingSave = "same.sav";
    ASSERT_TRUE(RunWorker());
    ASSERT_TRUE(GameLoadingScreen.Loaded);
    EXPECT_EQ(StartSaves(), started);
}

// A header may name the next scenario without its extension, as the
// sample campaign does: the scenario file of that name.
TEST_F(GameLoadingWorkerTest, ANextScenarioNamedWithoutItsExtensionIsItsScenarioFile)
{
    ASSERT_TRUE(RunWorker());
    ASSERT_TRUE(GameLoadingScreen.Loaded);
    Now += 5000;
    ScenarioFolder = "Mods\\Vale\\";
    CampaignTransfer = 1;
    NextScenarioName = "Second";
    MainMenuState.SelectedScenario = -1;
    ASSERT_TRUE(RunWorker());
    EXPECT_TRUE(GameLoadingScreen.Loaded);
    EXPECT_EQ(LoadedScenarioName, Temp.ProgramPath() + "Mods\\Vale\\Scenarios\\Second.Tdm");
}

TEST_F(GameLoadingWorkerTest, AMissingNextScenarioLoadsNothing)
{
    ScenarioFolder = "Mods\\Vale\\";
    CampaignTransfer = 1;
    NextScenarioName = "Gone.Tdm";
    ASSERT_TRUE(RunWorker());
    EXPECT_FALSE(GameLoadingScreen.Loaded);
    EXPECT_EQ(LoadedScenarioName, "");
    EXPECT_TRUE(Steps.empty());
    EXPECT_TRUE(StartSaves().empty());
}

// The companions panel as the game wires it: made by the start-up's creator
// in the map window, refreshed by the worker once the world is built, and
// freed with the map window. The mystic of this scenario starts with a
// companion among her items.
class GameLoadingCompanionsTest : public GameLoadingWorkerTest {
protected:
    void SetUp() override
    {
        GameLoadingWorkerTest::SetUp();
        SavedCreators = std::to_array(ScreenCreators);
        SavedMapWindow = MapState.Window;
        for (int32_t n = 1; n <= ItemCount; n++)
            if (ItemTable[n].Name == "Wandering bard")
                Bard = n;
        ASSERT_NE(Bard, 0);
        TScenarioSource source = BuildSampleScenario(ScenarioSizeMin, 0, "");
        source.Header.Heroes[2].Items[2] = static_cast<int16_t>(Bard);
        ASSERT_TRUE(WriteScenarioFile(source, Temp.Path() + "/Scenarios/Companions.Tdm"));
        SelectScenarioState.StandardScenarios.FileNames[0] = "Companions.Tdm";
        Render->Scene_Get(Scene)->AddPass("GUI", 0, 0, 1600, 1200);
        // The game's own refresh in place of the worker tests' recorder.
        SetPostLoadSlot("CompanionsRefresh", RefreshCompanionsPanel);
    }
    void TearDown() override
    {
        AdditionalPersonage.Destroy();
        MapState.Window = SavedMapWindow;
        std::copy(SavedCreators.begin(), SavedCreators.end(), ScreenCreators);
        GameLoadingWorkerTest::TearDown();
    }
    // The map window as the start-up leaves it, from the game's own
    // description in the sample installation.
    TGUI_GraphicWindow* MakeMapWindow()
    {
        auto* window = new TGUI_GraphicWindow(Render.get(), "Map_Window");
        window->Handler = MapScreen_WindowHandler;
        window->DrawScene = Scene;
        const std::string install = OS_ToProgramPath(std::string(DUSKMARCH_INSTALL) + "/");
        window->LoadFromFile(install + "Interface\\Map.ini", "GUI", install + "Interface\\Unknown.tga");
        window->Arrange();
        return window;
    }
    static void RunCreator(const std::string& name)
    {
        for (const TLoaderSlot& slot : ScreenCreators)
            if (name == slot.Name) {
                ASSERT_NE(slot.Run, nullptr) << name;
                slot.Run();
                return;
            }
        FAIL() << "no creator " << name;
    }
    static bool Holds(const TGUI_GraphicWindow& window, const TGUI_Object* object)
    {
        return std::find(window.Objects.begin(), window.Objects.end(), object) != window.Objects.end();
    }

    int32_t Bard = 0;
    std::array<TLoaderSlot, ScreenCreatorCount> SavedCreators{};
    TGUI_GraphicWindow* SavedMapWindow = nullptr;
};

TEST_F(GameLoadingCompanionsTest, ThePanelLivesInTheMapWindowAndShowsTheLoadedArmysCompanions)
{
    // Without a map window there is nowhere to show it: nothing is made.
    MapState.Window = nullptr;
    RunCreator("TAdditionalPersonage.Create");
    EXPECT_TRUE(AdditionalPersonage.Portraits.empty());

    MapState.Window = MakeMapWindow();
    RunCreator("TAdditionalPersonage.Create");
    ASSERT_EQ(AdditionalPersonage.Portraits.size(), static_cast<size_t>(CompanionSlots));
    EXPECT_EQ(AdditionalPersonage.Window, MapState.Window);
    EXPECT_TRUE(Holds(*MapState.Window, AdditionalPersonage.Portraits[0]));
    EXPECT_EQ(AdditionalPersonage.Portraits[0]->Visible, 0) << "nothing shows before a game is loaded";
    EXPECT_EQ(MapState.Window->GetValue("b_Companions.Visible"), 1);
    EXPECT_EQ(MapState.Window->GetValue("b_Companions_Close.Visible"), 0);

    ASSERT_TRUE(RunWorker());
    ASSERT_TRUE(GameLoadingScreen.Loaded);
    ASSERT_EQ(CollectCompanions(), std::vector<int32_t>{Bard});
    EXPECT_EQ(AdditionalPersonage.Names[0], u"Wandering bard");
    EXPECT_EQ(AdditionalPersonage.Portraits[0]->Visible, 1);
    EXPECT_EQ(AdditionalPersonage.Portraits[1]->Visible, 0);
    // The row starts in the first slot of the frame, right of the resources.
    const int32_t first = MapState.Window->GetValue("s_Companion1.X");
    EXPECT_EQ(AdditionalPersonage.Portraits[0]->X, first + 3);
    EXPECT_GT(first, MapState.Window->GetValue("s_Panel_resource.X") + MapState.Window->GetValue("s_Panel_resource.Width"));
    EXPECT_EQ(MapState.Window->GetValue("s_Companion2.X") - first, 88);
    EXPECT_EQ(MapState.Window->GetValue("s_Companion1.Visible"), 1);
    EXPECT_EQ(MapState.Window->GetValue("s_Companion2.Visible"), 0);
    EXPECT_EQ(MapState.Window->GetValue("frame.Visible"), 1);
    EXPECT_EQ(MapState.Window->GetValue("b_Companions.Visible"), 0) << "the open button gives way to the panel";
    EXPECT_EQ(MapState.Window->GetValue("b_Companions_Close.Visible"), 1);

    // The close button hides it and brings the open button back.
    HideCompanionsPanel(nullptr);
    EXPECT_EQ(AdditionalPersonage.Portraits[0]->Visible, 0);
    EXPECT_EQ(MapState.Window->GetValue("frame.Visible"), 0);
    EXPECT_EQ(MapState.Window->GetValue("b_Companions.Visible"), 1);
    EXPECT_EQ(MapState.Window->GetValue("b_Companions_Close.Visible"), 0);

    // The map window's end frees the panel (the leak check of the sanitizer
    // build watches the objects).
    TGUI_GraphicWindow* window = MapState.Window;
    std::vector<const TGUI_Object*> panel(AdditionalPersonage.Portraits.begin(), AdditionalPersonage.Portraits.end());
    panel.insert(panel.end(), AdditionalPersonage.NameLists.begin(), AdditionalPersonage.NameLists.end());
    MapScreen_WindowHandler(GUI_STATE_DESTROY, window);
    EXPECT_TRUE(AdditionalPersonage.Portraits.empty());
    EXPECT_EQ(AdditionalPersonage.Window, nullptr);
    for (const TGUI_Object* object : panel)
        EXPECT_FALSE(Holds(*window, object)) << "nothing of the panel is left in the window";
    delete window;
    MapState.Window = nullptr;
}

// The pause as the map window shows it: the shade, the sign and its word
// while the clock stands, none of them while it runs (the sign stayed, an
// empty plate over the map), and the box of the mode the map is in ticked.
TEST_F(GameLoadingCompanionsTest, ThePauseShowsItsShadeAndTicksItsBox)
{
    MapState.Window = MakeMapWindow();
    auto* go = dynamic_cast<TGUI_CheckBox*>(MapState.Window->FindObject("cb_Go"));
    auto* pause = dynamic_cast<TGUI_CheckBox*>(MapState.Window->FindObject("cb_Pause"));
    const TGUI_Object* word = MapState.Window->FindObject("c_Pause");
    ASSERT_NE(go, nullptr);
    ASSERT_NE(pause, nullptr);
    ASSERT_NE(word, nullptr);
    const auto shown = [](const char* sprite) {
        for (const TGUI_SpriteElement& element : MapState.Window->SpriteElements)
            if (LowerCaseStr(element.Name) == LowerCaseStr(sprite))
                return static_cast<int32_t>(element.Visible);
        ADD_FAILURE() << "no sprite " << sprite;
        return -1;
    };
    for (const uint8_t paused : {1, 0, 1}) {
        SCOPED_TRACE(paused != 0 ? "paused" : "running");
        SetMapPause(paused);
        EXPECT_EQ(shown("s_PauseShadow"), paused);
        EXPECT_EQ(shown("s_Pause"), paused);
        EXPECT_EQ(word->Visible, paused);
        EXPECT_EQ(pause->Checked, paused);
        EXPECT_EQ(go->Checked, paused != 0 ? 0 : 1);
    }
    delete MapState.Window;
    MapState.Window = nullptr;
}

} // namespace
