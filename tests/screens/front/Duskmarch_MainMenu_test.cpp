// The main menu's routing and the shared services it draws on: the texts in
// the player's language and the landscape behind the menus.
#include "screens/front/menus/Duskmarch_MainMenu.h"

#include <gtest/gtest.h>

#include "engine/QX9_System.h"
#include "model/Support.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "screens/front/menus/Duskmarch_TutorialsState.h"
#include "screens/front/menus/Duskmarch_SelectHeroState.h"
#include "screens/front/menus/Duskmarch_CreditsState.h"
#include "screens/front/menus/Duskmarch_SelectScenarioState.h"
#include "screens/front/menus/Duskmarch_MainMenuState.h"
#include "screens/front/menus/Duskmarch_OptionsState.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/front/Duskmarch_GameLoading.h"
#include "screens/front/Duskmarch_Loading.h"
#include "screens/map/saves/Duskmarch_SavedGames.h"
#include "tests/render/GUITestSupport.h"
#include "tests/support/TestSupport.h"
#include "screens/map/saves/Duskmarch_SaveLoadState.h"
#include "screens/kit/Duskmarch_KitState.h"

namespace {

// The hero selection is taken only when the tutorial is wanted and not yet completed; the other
// three combinations lead to the scenario selection with a scenario of -1.
TEST(MainMenuTest, NewGameRoute)
{
    // Two files hold the prologue's name, at 1 and 2, and the route must take the earlier one.
    const std::vector<std::string> withPrologue = {"Scenarios\\Border.Tdm", "Scenarios\\Scenario01_Prologue.Tdm",
                                                   "Scenarios\\Scenario01_Prologue_B.Tdm"};
    // Spelled in small letters, the file at 1 doesn't count as the prologue, so the route falls
    // back to index 0.
    const std::vector<std::string> withoutPrologue = {"Scenarios\\Border.Tdm", "Scenarios\\scenario01_prologue.Tdm"};
    struct Row {
        bool UseTutorial;
        bool Completed;
        const std::vector<std::string>* Scenarios;
        bool HeroSelection;
        int32_t Scenario;
    };
    const Row rows[] = {
        {false, false, &withPrologue, false, -1}, // no tutorial wanted: the scenario selection
        {true, true, &withPrologue, false, -1},   // the tutorial done
        {false, true, &withPrologue, false, -1},
        {true, false, &withPrologue, true, 1},    // the first file holding the prologue's name
        {true, false, &withoutPrologue, true, 0}, // the name is compared in its case: none, the first
        {true, false, nullptr, true, 0},          // no standard scenario at all
    };
    // Passed where a row has no list. The route still names scenario 0, so an index of 0 doesn't
    // prove that the list has an entry.
    const std::vector<std::string> none;
    for (const Row& row : rows) {
        const TNewGameRoute route =
            ChooseNewGameRoute(row.UseTutorial, row.Completed, row.Scenarios != nullptr ? *row.Scenarios : none);
        EXPECT_EQ(route.HeroSelection, row.HeroSelection) << row.UseTutorial << row.Completed;
        EXPECT_EQ(route.Scenario, row.Scenario) << row.UseTutorial << row.Completed;
    }
}

// Runs the menu's handlers without clicks or frames and reads what they left in the processor's
// pending list. MainMenu_Window and Target are real but empty windows, since the handlers only
// post states to them.
class MainMenuButtonsTest : public TGUITest {
protected:
    void SetUp() override
    {
        TGUITest::SetUp();
        MainMenu_Window = new TGUI_GraphicWindow(Render.get(), "MainMenu_Window");
        Windows.push_back(MainMenu_Window);
        Target = new TGUI_GraphicWindow(Render.get(), "Other_Window");
        Windows.push_back(Target);
        // Starts from an empty list, so what a test finds there was posted by the handler it
        // called.
        Processor->Pending.clear();
    }
    // The globals point at windows of this fixture, so they are cleared before the base class
    // takes its part down. The saves, the save counter and the options file are global too and
    // would otherwise reach the next test.
    void TearDown() override
    {
        MainMenu_Window = nullptr;
        SelectScenarioState.Window = SelectHeroState.Window = SaveLoad_Window = CreditsState.ScenarioEnd_Window =
            nullptr;
        Options_Window = TutorialsState.Window = nullptr;
        ClearSavedGames();
        PendingSave.clear();
        SaveCounter = 0;
        FreeGameOptions();
        TGUITest::TearDown();
    }
    // Keeps the order of posting and leaves out other windows' entries, so comparing the result
    // with a list checks the number and the order of states as well as their values.
    std::vector<int32_t> PostedFor(const TGUI_Window* window) const
    {
        std::vector<int32_t> states;
        for (const TGUI_PendingState& entry : Processor->Pending)
            if (entry.Window == window)
                states.push_back(entry.State);
        return states;
    }
    // Plays whatever window the button under test opens; the test puts it in the matching global.
    TGUI_GraphicWindow* Target = nullptr;
};

TEST_F(MainMenuButtonsTest, ContinueWithoutASaveDoesNothing)
{
    CurrentUserName = "Knight";
    ClearSavedGames();
    PendingSave.clear();
    SaveCounter = 0; // another test of this run may have left a restart behind
    // The handlers are given no sender, as there was no click.
    MainMenuScreen_Continue(nullptr);
    EXPECT_TRUE(Processor->Pending.empty());
    EXPECT_TRUE(PendingSave.empty());
    EXPECT_EQ(SaveCounter, 0);

    // The folder is the user's own: a save under a name the player typed
    // is continued as well as one named after the user.
    SaveLoadState.PrivateSaves.push_back({});
    SaveLoadState.PrivateSaves.back().FileName = "Before the bridge.sav";
    MainMenuScreen_Continue(nullptr);
    EXPECT_EQ(PendingSave, "Before the bridge.sav");
    // The counter going from 0 to 1 is the request to load, and PendingSave names the file it is
    // for. Both stayed untouched in the call without a save.
    EXPECT_EQ(SaveCounter, 1);
}

TEST_F(MainMenuButtonsTest, ButtonsOpenTheirWindowsOrPostNothingWhenMissing)
{
    struct Row {
        void (*Handler)(TGUI_Object*);
        // The address of the global that holds the button's window, so the loop can empty it, fill
        // it and empty it again for the row's turn.
        TGUI_Window** Slot;
    };
    // The tutorials' button opens the browser, tested with the tutorials.
    const Row rows[] = {{MainMenuScreen_LoadGame, reinterpret_cast<TGUI_Window**>(&SaveLoad_Window)},
                        {MainMenuScreen_Options, &Options_Window}};
    for (const Row& row : rows) {
        Processor->Pending.clear();
        *row.Slot = nullptr;
        row.Handler(nullptr);
        EXPECT_TRUE(Processor->Pending.empty());
        *row.Slot = Target;
        row.Handler(nullptr);
        EXPECT_EQ(PostedFor(Target), std::vector<int32_t>{GUI_STATE_OPEN});
        *row.Slot = nullptr;
    }
}

// The order of the two checks matters: closing the menu with no credits to open would leave the
// player without a window, so the handler must look for the window before it posts anything.
TEST_F(MainMenuButtonsTest, CreditsCloseTheMenuOnlyWhenTheirWindowExists)
{
    MainMenuScreen_Credits(nullptr);
    EXPECT_TRUE(Processor->Pending.empty()) << "the menu stays when there is nothing to show";
    CreditsState.ScenarioEnd_Window = Target;
    MainMenuScreen_Credits(nullptr);
    EXPECT_EQ(PostedFor(MainMenu_Window), std::vector<int32_t>{GUI_STATE_CLOSE});
    EXPECT_EQ(PostedFor(Target), std::vector<int32_t>{GUI_STATE_OPEN});
}

// Goes through the real settings file, unlike the route's own table above. The last row has no
// keys at all, which counts as no tutorial wanted and leads to the scenario selection.
TEST_F(MainMenuButtonsTest, NewGameFollowsTheTutorialSettings)
{
    const TTempFolder folder;
    struct Row {
        const char* Settings;
        bool HeroSelection;
    };
    const Row rows[] = {{"UseTutorial=No\r\nTutorialCompleted=No\r\n", false},
                        {"UseTutorial=Yes\r\nTutorialCompleted=No\r\n", true},
                        {"UseTutorial=Yes\r\nTutorialCompleted=Yes\r\n", false},
                        {"", false}};
    SelectScenarioState.Window = Target;
    // A second window besides Target, so posts to the hero selection can be told from posts to the
    // scenario selection.
    auto* hero = new TGUI_GraphicWindow(Render.get(), "SelectHero_Window");
    Windows.push_back(hero);
    SelectHeroState.Window = hero;
    MainMenuState.StandardScenarioFiles = {"A.Tdm", "Scenario01_Prologue.Tdm"};
    for (const Row& row : rows) {
        // GameOptions is an owning global pointer: the file of the row before is released before a
        // new one takes its place.
        FreeGameOptions();
        GameOptions = new TIniFile();
        GameOptions->Load(folder.WriteProgramFile("Options_Game.ini", std::string("[Main]\r\n") + row.Settings));
        Processor->Pending.clear();
        // A number no route produces. If it is still there after the click, the handler left the
        // selection alone; with the hero selection it becomes 1, the prologue's place in the two
        // files above.
        MainMenuState.SelectedScenario = -7;
        MainMenuScreen_NewGame(nullptr);
        EXPECT_EQ(PostedFor(hero).size(), row.HeroSelection ? 1u : 0u) << row.Settings;
        EXPECT_EQ(PostedFor(Target).size(), row.HeroSelection ? 0u : 1u) << row.Settings;
        EXPECT_EQ(MainMenuState.SelectedScenario, row.HeroSelection ? 1 : -7) << row.Settings;
    }
    MainMenuState.StandardScenarioFiles.clear();
}

// Two calls leave two entries, not four, so the second call sees that the end is already asked
// for. Close has to stand before destroy.
TEST_F(MainMenuButtonsTest, ExitAsksOnceForCloseThenDestroy)
{
    MainMenuScreen_Exit(nullptr);
    MainMenuScreen_Exit(nullptr); // Esc still held in the next frame
    EXPECT_EQ(PostedFor(MainMenu_Window), (std::vector<int32_t>{GUI_STATE_CLOSE, GUI_STATE_DESTROY}));
}

// ---------------------------------------------------------------------------

class LocalizedTextTest : public ::testing::Test {
protected:
    // The language is global, so both the name and the rest of its setting go back for the tests
    // that follow.
    void TearDown() override
    {
        KitState.LanguageName.clear();
        SetGameLanguage("eng");
    }
    TTempFolder Folder;
};

// For rus the forms are tried as Krus, KRUS and K_Rus, then the English ones, with KENG last. A
// form that exists but is empty is passed over like a missing one, and when none is left the text
// is empty.
TEST_F(LocalizedTextTest, LanguageFormsThenEnglishAndEmptyCountsAsMissing)
{
    struct Row {
        const char* Language;
        const char* Body;
        const char16_t* Text;
    };
    const Row rows[] = {
        {"rus", "K_Rus=Привет\r\nK_Eng=Hello\r\n", u"Привет"},
        {"rus", "Krus=имя\r\nK_Rus=суффикс\r\n", u"имя"}, // the language's name first
        {"rus", "KRUS=код\r\nK_Rus=суффикс\r\n", u"код"}, // then its code
        {"rus", "K_Rus=\r\nK_Eng=Hello\r\n", u"Hello"},   // an empty text falls through
        {"deu", "KENG=Only\r\n", u"Only"},                // the last English form
        {"eng", "K_Eng=a, b\r\n", u"a, b"},               // the whole value
        {"xyz", "K_Eng=Hello\r\n", u"Hello"},             // an unknown language reads English
        {"eng", "Other_Eng=x\r\nK=bare\r\n", u""},        // the bare key belongs to no language
    };
    for (const Row& row : rows) {
        SetGameLanguage(row.Language);
        // The first form is made from this name, K followed by rus giving Krus, so it is set along
        // with the language.
        KitState.LanguageName = row.Language;
        TIniFile ini;
        ini.Load(Folder.WriteProgramFile("Texts.ini", std::string("[Texts]\r\n") + row.Body));
        // The lookup takes no section name, so the section has to be selected before it.
        ini.SelectSection("Texts");
        EXPECT_EQ(GetLocalizedText(ini, "K"), row.Text) << row.Language << " " << row.Body;
    }
}

// Tries each possible previous picture, and -1 for none. 400 seeds a round are there to bring up
// every picture that is allowed.
TEST(BackgroundTest, NeverThePreviousPictureAndEveryOtherInReach)
{
    for (int32_t previous = -1; previous < BackgroundCount; previous++) {
        std::vector<int32_t> seen(BackgroundCount, 0);
        for (uint32_t seed = 0; seed < 400; seed++) {
            SetRandomSeed(seed);
            const int32_t chosen = ChooseBackground(previous);
            // These two stop the test rather than go on, because the number is used as an index
            // right after.
            ASSERT_GE(chosen, 0);
            ASSERT_LT(chosen, BackgroundCount);
            seen[static_cast<size_t>(chosen)]++;
        }
        for (int32_t i = 0; i < BackgroundCount; i++)
            EXPECT_EQ(seen[static_cast<size_t>(i)] > 0, i != previous) << "previous " << previous << ", " << i;
    }
}

} // namespace
