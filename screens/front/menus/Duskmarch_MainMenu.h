// Duskmarch_MainMenu: the first screen after loading and the one every exit
// to the menu returns to: continue the newest game, start a new one (through
// the prologue on a first play), load, options, credits, tutorials, quit.
//
// Threads: MainMenuScreen_Create runs on the start-up loader thread; the
// handlers on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screens/Duskmarch_PlayServices.h"
#include "screens/Duskmarch_ScreenInterfaces.h"

class TGUI_GraphicWindow;
class TGUI_Object;
class TGUI_Window;

// The windows the menu opens (MainMenu_Window, SaveLoad_Window and the
// rest), SaveCounter, OpenScreenWindow, OpenMainMenu and ShowMainMenu are
// the play services' (Duskmarch_PlayServices.h): the map and the battle
// use them too.
// FindLatestSave, LoadGame and SaveLoadScreen_SetMode come from the saved
// games and the save/load window (screens/map/Duskmarch_SaveLoad.h).

// The menu or the scenario selection is open (true) or neither.
void SetMenuScreenOpen(bool open);
// The scenario of a new game: from the additional list (true) or the
// standard one, and its index in that list.
void ChooseScenarioList(bool additional);
void ChooseScenario(int32_t index);

// Where "new game" goes.
struct TNewGameRoute {
    bool HeroSelection = false; // else the scenario selection
    int32_t Scenario = -1;      // the scenario chosen for the hero selection
};
// The tutorial is wanted and not yet done: the prologue (the first standard
// scenario whose file name holds "Scenario01_Prologue", else the first) with
// the hero selection; otherwise the scenario selection.
TNewGameRoute ChooseNewGameRoute(bool useTutorial, bool tutorialCompleted,
                                 const std::vector<std::string>& standardScenarios);

void MainMenuScreen_Create();
void MainMenuScreen_WindowHandler(int32_t state, TGUI_Window* window);
void MainMenuScreen_Continue(TGUI_Object* object);
void MainMenuScreen_ContinueHint(TGUI_Object* object);
void MainMenuScreen_NewGame(TGUI_Object* object);
void MainMenuScreen_LoadGame(TGUI_Object* object);
void MainMenuScreen_Options(TGUI_Object* object);
void MainMenuScreen_Credits(TGUI_Object* object);
void TutorialsScreen_Open(TGUI_Object* object);
void MainMenuScreen_Exit(TGUI_Object* object);
