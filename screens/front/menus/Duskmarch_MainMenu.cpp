/*
 * Builds the main menu window and answers its buttons. MainMenuScreen_Create loads the layout,
 * checks that the listed buttons and captions are there, then attaches handlers and texts from two
 * tables. From then on the window handler draws the frames, and a click runs one of the button
 * handlers, many of which open another screen's window. MainMenuState holds the open flag, the
 * landscape texture and the chosen scenario, which the setters here also change for other screens.
 * Leaving goes through posted states: the close state frees the landscape, then the destroy state
 * clears MainMenu_Window.
 */
#include "screens/front/menus/Duskmarch_MainMenu.h"

#include <cstdio>

#include "model/Support.h"
#include "model/save/BetaLog.h"
#include "model/save/SavedGame.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render_Scenes.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/front/menus/Duskmarch_CreditsState.h"
#include "screens/front/menus/Duskmarch_SelectScenarioState.h"
#include "screens/front/menus/Duskmarch_MainMenuState.h"
#include "screens/front/menus/Duskmarch_SelectHeroState.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_HintTexts.h"
#include "screens/map/saves/Duskmarch_SaveLoad.h"
#include "screens/front/Duskmarch_Loading.h"
#include "screens/front/Duskmarch_Replay.h"
#include "screens/front/menus/Duskmarch_SelectHero.h"
#include "screens/front/menus/Duskmarch_Tutorials.h"

TMainMenuState MainMenuState;

void SetMenuScreenOpen(bool open)
{
    MainMenuState.Open = open ? 1 : 0;
}

void ChooseScenarioList(bool additional)
{
    MainMenuState.UseUserScenarioList = additional ? 1 : 0;
}

// The index counts within the list picked by ChooseScenarioList, so the two values belong
// together: 3 names another scenario once the list changes.
void ChooseScenario(int32_t index)
{
    MainMenuState.SelectedScenario = index;
}



namespace {

// Ties a label of the layout to the key of its text in the interface texts.
struct TMenuCaption {
    const char* Label;
    const char* Key;
};
constexpr TMenuCaption MenuCaptions[] = {{"c_ContinueGame", "ButtonContinue"},
                                         {"c_NewGame", "ButtonNew"},
                                         {"c_LoadGame", "ButtonLoad"},
                                         {"c_Credits", "ButtonCredits"},
                                         {"c_Options", "ButtonOptions"},
                                         {"c_TopScores", "ButtonTutorials"},
                                         {"c_Exit", "ButtonQuit"}};

struct TMenuButton {
    const char* Name;
    TGUI_Handler OnClick;
};
// Btn_TopScores opens the tutorials, in line with the caption key ButtonTutorials above; the
// control's name in the layout says something else.
constexpr TMenuButton MenuButtons[] = {{"Btn_ContinueGame", MainMenuScreen_Continue},
                                       {"Btn_NewGame", MainMenuScreen_NewGame},
                                       {"Btn_LoadGame", MainMenuScreen_LoadGame},
                                       {"Btn_Options", MainMenuScreen_Options},
                                       {"Btn_Credits", MainMenuScreen_Credits},
                                       {"Btn_TopScores", TutorialsScreen_Open},
                                       {"Btn_Exit", MainMenuScreen_Exit}};

constexpr int32_t KeyEscape = 27;

// Not reset when the menu reopens, so the start-up phase is reported for the first menu frame of
// the run alone.
bool FirstFrameShown = false;
// Compared as an address and never followed, so it may outlast the window it pointed to.
const TGUI_Window* ExitRequestedFor = nullptr; // the menu window already asked to end

} // namespace

TNewGameRoute ChooseNewGameRoute(bool useTutorial, bool tutorialCompleted,
                                 const std::vector<std::string>& standardScenarios)
{
    // The defaults, no hero selection and scenario -1, lead to the scenario selection.
    TNewGameRoute route;
    if (tutorialCompleted || !useTutorial)
        return route;
    route.HeroSelection = true;
    // Index 0 stays when no name matches, also for an empty list.
    route.Scenario = 0;
    for (size_t i = 0; i < standardScenarios.size(); i++)
        if (standardScenarios[i].find("Scenario01_Prologue") != std::string::npos) {
            // The first match wins: for the names "A" and "Scenario01_Prologue" the loop ends with
            // 1.
            route.Scenario = static_cast<int32_t>(i);
            break;
        }
    return route;
}

// Runs in a fixed order: the layout must be loaded before FindObject can give the buttons and
// labels that get handlers and texts.
void MainMenuScreen_Create()
{
    const std::string description = ResolveModFile(InterfaceFolder + "MainMenu.ini");
    RequireWindowFile(description);
    MainMenu_Window = new TGUI_GraphicWindow(MainRender, "MainMenu_Window");
    MainMenu_Window->Handler = MainMenuScreen_WindowHandler;
    // Without a scene "2D" the window keeps the DrawScene it was built with. The active frame
    // renders and presents through that scene.
    if (const T3D_Scene* scene = MainRender->Scene_Find("2D"))
        MainMenu_Window->DrawScene = scene->Index;
    MainMenu_Window->AddMacro("%%", LanguageSuffix);
    MainMenu_Window->LoadFromFile(description, GUIVirtualSize.TargetName, InterfaceFolder + "Unknown.tga");
    MainMenu_Window->Arrange();
    // Without one of its buttons or captions the menu would be a menu the
    // player cannot leave or cannot read.
    for (const TMenuButton& button : MenuButtons)
        RequireWindowObjects(*MainMenu_Window, description, {button.Name});
    for (const TMenuCaption& caption : MenuCaptions)
        RequireWindowObjects(*MainMenu_Window, description, {caption.Label});
    for (const TMenuButton& button : MenuButtons)
        if (TGUI_Object* object = MainMenu_Window->FindObject(button.Name))
            object->OnClick = button.OnClick;
    if (TGUI_Object* object = MainMenu_Window->FindObject("Btn_ContinueGame"))
        object->OnEnter = MainMenuScreen_ContinueHint;
    const TTextSection texts = InterfaceTexts();
    // The handlers are attached by now, so without interface texts the buttons still respond and
    // the captions stay as the layout gave them.
    if (!texts)
        return;
    for (const TMenuCaption& caption : MenuCaptions)
        if (auto* label = dynamic_cast<TGUI_Label*>(MainMenu_Window->FindObject(caption.Label)))
            label->SetText(texts(caption.Key));
}

void MainMenuScreen_WindowHandler(int32_t state, TGUI_Window* window)
{
    auto* graphic = static_cast<TGUI_GraphicWindow*>(window);
    switch (state) {
    case GUI_STATE_OPEN:
        SetCursorKind(TCursorKind::Normal);
        MainMenuState.Open = 1;
        // A menu opened (a new one may stand where an ended one stood) has
        // not asked to end yet.
        ExitRequestedFor = nullptr;
        // Passes in the last texture index, which is 0 after a close, and keeps the new one for
        // the close state to free.
        MainMenuState.Background = LoadRandomBackground(*graphic, MainMenuState.Background);
        BetaLogWriteWindowEvent(window->Name, GUI_STATE_OPEN);
        break;
    case GUI_STATE_ACTIVE: {
        DrawBackground();
        window->Draw();
        UpdateAllHints();
        if (MainRender != nullptr)
            if (T3D_Scene* scene = MainRender->Scene_Get(window->DrawScene)) {
                // The order matters: the replay hook sits between the finished scene and Present,
                // so it runs while the frame is complete but not yet shown.
                scene->Render(false);
                Replay_BeforePresent();
                if (IDirect3DDevice9* device = MainRender->Device)
                    D3DRetry(D3DOP_Present, [&] { return device->Present(nullptr, nullptr, nullptr, nullptr); });
            }
        if (!FirstFrameShown) {
            FirstFrameShown = true;
            StartupPhase("main menu first frame");
        }
        // A held key gets here every frame; MainMenuScreen_Exit drops the repeats.
        if (GUI_Keys[KeyEscape].Down != 0)
            MainMenuScreen_Exit(nullptr);
        break;
    }
    case GUI_STATE_INACTIVE:
        // Draws without rendering the scene or presenting, which the active state does.
        DrawBackground();
        window->Draw();
        break;
    case GUI_STATE_CLOSE:
        MainMenuState.Open = 0;
        // 0 means no texture. Clearing the index after the free keeps a second close from freeing
        // the same texture again.
        if (MainMenuState.Background > 0 && MainRender != nullptr) {
            MainRender->Texture_Free(MainMenuState.Background, 1);
            MainMenuState.Background = 0;
        }
        BetaLogWriteWindowEvent(window->Name, GUI_STATE_CLOSE);
        break;
    case GUI_STATE_DESTROY:
        // The window frees itself after this call.
        MainMenu_Window = nullptr;
        break;
    default:
        break;
    }
}

// Loads the file FindLatestSave names; with no save the click does nothing, and
// MainMenuScreen_ContinueHint tells the player why.
void MainMenuScreen_Continue(TGUI_Object*)
{
    const std::string file = FindLatestSave();
    if (file.empty())
        return;
    LoadGame(file);
    SaveCounter = 1;
}

// Runs when the pointer enters the continue button and shows its hint just when there is no save
// to continue.
void MainMenuScreen_ContinueHint(TGUI_Object* object)
{
    const TTextSection hints = InterfaceHints();
    if (!FindLatestSave().empty() || !hints)
        return;
    ShowHintTextAt(hints("NotActiveGame"), object);
}

void MainMenuScreen_NewGame(TGUI_Object*)
{
    // Both stay false without the settings or their section "Main", which makes ChooseNewGameRoute
    // pick the scenario selection.
    bool useTutorial = false, completed = false;
    if (GameOptions != nullptr && GameOptions->SelectSection("Main")) {
        completed = GameOptions->ReadBool("TutorialCompleted", -1, false);
        useTutorial = GameOptions->ReadBool("UseTutorial", -1, false);
    }
    const TNewGameRoute route = ChooseNewGameRoute(useTutorial, completed, MainMenuState.StandardScenarioFiles);
    if (route.HeroSelection) {
        // The route's index counts in the standard list, so the additional list must be switched
        // off along with it.
        MainMenuState.UseUserScenarioList = 0;
        MainMenuState.SelectedScenario = route.Scenario;
        SetHeroReachedFromSelection(false);
        OpenScreenWindow(SelectHeroState.Window, "SelectHero_Window");
    } else {
        OpenScreenWindow(SelectScenarioState.Window, "SelectScenario_Window");
    }
    // A new game shows every tutorial again.
    ResetTutorialsShown();
}

void MainMenuScreen_LoadGame(TGUI_Object*)
{
    // The window's mode variable and the screen's own mode are both set before the window opens.
    if (auto* window = dynamic_cast<TGUI_GraphicWindow*>(SaveLoad_Window))
        window->SetVariable("MainMenu.mode", "1", false);
    if (SaveLoad_Window != nullptr)
        SaveLoadScreen_SetMode(1);
    OpenScreenWindow(SaveLoad_Window, "SaveLoad_Window");
}

void MainMenuScreen_Options(TGUI_Object*)
{
    OpenScreenWindow(Options_Window, "Options_Window");
}

void MainMenuScreen_Credits(TGUI_Object*)
{
    // The menu is closed only when the credits window exists; otherwise it stays open.
    if (CreditsState.ScenarioEnd_Window == nullptr) {
        OpenScreenWindow(nullptr, "ScenarioEnd_Window");
        return;
    }
    PostWindowState(MainMenu_Window, GUI_STATE_CLOSE);
    OpenScreenWindow(CreditsState.ScenarioEnd_Window, "ScenarioEnd_Window");
}

// Ends the menu by posting close and then destroy, in that order, because the close state frees
// the landscape before the destroy state gives up the window. The argument is unused, so the Esc
// key can pass nullptr.
void MainMenuScreen_Exit(TGUI_Object*)
{
    // Esc held over several frames asks once.
    if (MainMenu_Window == nullptr || ExitRequestedFor == MainMenu_Window)
        return;
    ExitRequestedFor = MainMenu_Window;
    PostWindowState(MainMenu_Window, GUI_STATE_CLOSE);
    PostWindowState(MainMenu_Window, GUI_STATE_DESTROY);
}
