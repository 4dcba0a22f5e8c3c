/*
 * Builds the in-game menu window, binds its buttons by name and runs it through one window
 * handler. Opening freezes the map and zeroes its clock run, and the handler then draws the menu
 * over a blurred still of the map. The button handlers ask for the menu to close and hand control
 * on: to the save and load window, the options, the main menu, the shut-down or back to the map.
 * Only Continue lifts the freeze here; the other paths leave it set. MapMenuScreen_Create has to
 * run first, because the handlers work on the window it stores.
 */
#include "screens/map/Duskmarch_MapMenu.h"

#include <algorithm>
#include <cstdio>

#include "engine/sound/QX9_Sound.h"
#include "engine/QX9_System.h"
#include "model/Support.h"
#include "model/save/BetaLog.h"
#include "model/save/SavedGame.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/terrain/Landscape_Pipeline.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/map/Duskmarch_Map.h"
#include "screens/kit/Duskmarch_SharedTables.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Sound.h"
#include "screens/map/saves/Duskmarch_SaveLoad.h"
#include "screens/map/Duskmarch_MapMenuState.h"
#include "screens/map/Duskmarch_MapState.h"
#include "screens/map/saves/Duskmarch_SaveLoadState.h"

TMapMenuState MapMenuState;

TGUI_GraphicWindow* MapMenuWindow()
{
    return MapMenuState.Window;
}


namespace {

TScreenHotkeys MapMenuKeys;
// The next music change after leaving for the menu: far enough away that the
// menu's track plays on.
constexpr int32_t MenuMusicHold = 10000000;

// Ids of 0 or less are silent, and so is a run without a sound device.
void MapMenuSound(int32_t id)
{
    if (id > 0 && SoundDevice != nullptr)
        Sound_Play(id, true, false);
}

bool MapMenuWindowOpen(const TGUI_Window* window)
{
    return GUI_WindowShown(window);
}

void CloseMapMenu()
{
    if (MapMenuState.Window != nullptr)
        RequestScreenClose(MapMenuState.Window);
}

void CloseMapWindow()
{
    // With no map window the exit handlers still go on to their next step; only this message tells
    // of it.
    if (MapState.Window == nullptr) {
        std::fprintf(stderr, "Map menu: the map window is not built yet\n");
        return;
    }
    RequestScreenClose(MapState.Window);
}

// The shared first half of loading and saving: the mode is set before the caller opens the window,
// so the window comes up in the right one.
void OpenSaveLoadFromMap(int32_t mode)
{
    CloseMapMenu();
    if (SaveLoad_Window != nullptr)
        SaveLoad_Window->SetVariable("MainMenu.mode", "0", true);
    SaveLoadScreen_SetMode(mode);
}

} // namespace

bool StartSaveExists()
{
    // An empty name is turned down before the disk is asked, since the path would then be only the
    // folder and the extension.
    return !StartSaveName.empty() && FileExistsMask(SavesFolder + StartSaveName + StartSaveExtension);
}

void MapMenuScreen_Create()
{
    MapMenuState.Window = CreateScreenWindow("MapMenu", MapMenuScreen_WindowHandler);
    const struct {
        const char* Button;
        TGUI_Handler Handler;
        const char* Label;
        const char* Key;
    } buttons[] = {{"b_LoadGame", MapMenuScreen_LoadGame, "c_LoadGame", "ButtonLoad"},
                   {"b_SaveGame", MapMenuScreen_SaveGame, "c_SaveGame", "ButtonSave"},
                   {"b_RestartScenario", MapMenuScreen_RestartScenario, "c_RestartScenario", "ButtonRestartScenario"},
                   {"b_Options", MapMenuScreen_Options, "c_Options", "ButtonOptions"},
                   {"b_ExitToMenu", MapMenuScreen_ExitToMenu, "c_ExitToMenu", "ButtonExit"},
                   {"b_ExitToDesktop", MapMenuScreen_ExitToDesktop, "c_ExitToDesktop", "ButtonQuit"},
                   {"b_Close", MapMenuScreen_Close, "c_Close", "Continue"}};
    const TTextSection texts = InterfaceTexts();
    for (const auto& b : buttons) {
        // A button missing from the window's layout is passed over, and without interface texts
        // the labels keep what the layout gave them.
        if (TGUI_Object* o = MapMenuState.Window->FindObject(b.Button))
            o->OnClick = b.Handler;
        if (texts)
            SetWindowLabelText(*MapMenuState.Window, b.Label, texts(b.Key));
    }
    if (texts)
        SetWindowLabelText(*MapMenuState.Window, "c_Title", texts("MapMenuTitle"));
    TGUI_Object* close = MapMenuState.Window->FindObject("b_Close");
    // Space and Esc both continue the game.
    MapMenuKeys = {32, close, close, &MapMenuState.HotkeyHeld};
}

void MapMenuScreen_Open(TGUI_Object*)
{
    if (MapMenuState.Window == nullptr)
        return;
    // HotkeyHeld goes to the opening request and is also the flag MapMenuKeys points to, so the
    // key that opened the menu and the keys that close it share one state.
    RequestScreenOpen(MapMenuState.Window, &MapMenuState.HotkeyHeld);
    SetMapFrozen(true);
    MapState.ClockRun = 0;
    BetaLogWriteWindowEvent(MapMenuState.Window->Name, GUI_STATE_OPEN);
}

void MapMenuScreen_WindowHandler(int32_t state, TGUI_Window* window)
{
    switch (state) {
    case GUI_STATE_OPEN:
        SetCursorKind(TCursorKind::Normal);
        // Looked up at every opening, because the start save can appear or vanish between two
        // visits to the menu.
        if (MapMenuState.Window != nullptr)
            if (TGUI_Object* restart = MapMenuState.Window->FindObject("b_RestartScenario"))
                restart->Enabled = StartSaveExists() ? 1 : 0;
        // The map at rest behind the menu, blurred by the first frame.
        RenderMapBackdrop();
        SetSceneBlur(window->DrawScene, true);
        MapMenuSound(ScreenSounds().WindowMAppear);
        break;
    case GUI_STATE_ACTIVE:
        // The backdrop is drawn before the window so that the menu lies on top. The blur switched
        // on at opening is switched off only after this frame has used it, so later frames draw
        // the backdrop with the blur request already cleared.
        DrawBlurredBackdrop(window->DrawScene);
        RunScreenActiveFrame(*window, nullptr, &MapMenuKeys);
        SetSceneBlur(window->DrawScene, false);
        break;
    // Under another window the menu is still drawn, but its hot keys are not run.
    case GUI_STATE_INACTIVE:
        DrawBlurredBackdrop(window->DrawScene);
        window->Draw();
        break;
    case GUI_STATE_CLOSE:
        // On the way out of the game the map window may no longer be shown, and then there is no
        // scene to bring up to date.
        if (MapMenuWindowOpen(MapState.Window))
            RefreshMapScene();
        MapMenuSound(ScreenSounds().WindowMDisappear);
        break;
    // The null pointer is what makes MapMenuScreen_Open and CloseMapMenu do nothing once the
    // window is gone.
    case GUI_STATE_DESTROY:
        MapMenuState.Window = nullptr;
        break;
    default:
        break;
    }
}

void MapMenuScreen_LoadGame(TGUI_Object*)
{
    OpenSaveLoadFromMap(SaveLoadOwn);
    OpenScreenWindow(SaveLoad_Window, "SaveLoad_Window");
}

void MapMenuScreen_SaveGame(TGUI_Object*)
{
    OpenSaveLoadFromMap(SaveLoadSave);
    SetSaveNameEditText(LocalizedPlaceholderSaveName());
    // The placeholder row is a real save, written now; the window removes
    // exactly this one again unless the player saves over it.
    if (SaveGame(LocalizedPlaceholderSaveName(), true, -1))
        SaveLoadState.PlaceholderSaveFile = SaveLoadState.PrivateSaves.back().FileName;
    // No row starts out selected, and the list's buttons are reset after that so they match.
    SaveLoadState.SelectedSave = -1;
    ResetSaveListButtons();
    OpenScreenWindow(SaveLoad_Window, "SaveLoad_Window");
}

void MapMenuScreen_RestartScenario(TGUI_Object*)
{
    // Tested again although the button is disabled without a start save, because the file can go
    // while the menu is open.
    if (!StartSaveExists())
        return;
    if (SaveCounter == 0)
        SaveCounter = 1;
    CloseMapMenu();
    // LoadGame gets the bare file name, whereas StartSaveExists puts SavesFolder in front of it.
    LoadGame(StartSaveName + StartSaveExtension);
}

void MapMenuScreen_Options(TGUI_Object*)
{
    CloseMapMenu();
    OpenScreenWindow(Options_Window, "Options_Window");
}

void MapMenuScreen_ExitToMenu(TGUI_Object*)
{
    CloseMapMenu();
    CloseMapWindow();
    SetMapFrozen(true);
    OpenMainMenu();
    if (MusicEnabled() != 0) {
        CrossFadeMusicTo(MenuMusic());
        // Set after the cross-fade to the menu's track: with GUI_Now at 5000 the next change falls
        // at 10005000.
        SetNextMusicChange(GUI_Now() + MenuMusicHold);
    }
}

void MapMenuScreen_ExitToDesktop(TGUI_Object*)
{
    CloseMapMenu();
    CloseMapWindow();
    // Destroying the map window, which has no owner, ends the program
    // through the normal shut-down.
    if (MapState.Window != nullptr)
        MapState.Window->PostState(GUI_STATE_DESTROY);
}

void MapMenuScreen_Close(TGUI_Object*)
{
    // The only handler here that sets the map running again, so any new way back to the map has to
    // lift the freeze itself.
    CloseMapMenu();
    SetMapFrozen(false);
}
