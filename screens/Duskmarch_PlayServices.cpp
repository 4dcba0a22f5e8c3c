/*
 * Holds the state the screens share and forwards their calls to the installed hooks, either in
 * PlayServices or, for what touches the map, in MapControl. It also formats the resource labels
 * and posts window states. Leaving a game runs through OpenMainMenu, which settles the start save
 * before ShowMainMenu posts the open.
 */
#include "screens/Duskmarch_PlayServices.h"

#include <cstdio>

#include "model/save/BetaLog.h"
#include "model/save/SavedGame.h"
#include "model/world/World_Tables.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "screens/Duskmarch_MapControl.h"

std::u16string DayCharText;
TGUI_GraphicWindow* Battle_Window = nullptr;
int32_t BattleEnemyArmy = 0;
uint8_t BattleIsAssault = 0;
int32_t OptionsDifficulty = 2;
std::u16string LocalizedScenarioName;
std::u16string SelectedScenarioName;
TGUI_GraphicWindow* MainMenu_Window = nullptr;
TGUI_GraphicWindow* SaveLoad_Window = nullptr;
TGUI_Window* Options_Window = nullptr;
TGUI_GraphicWindow* ScenarioLoading_Window = nullptr;
int32_t SaveCounter = 0;
std::atomic<TLoaderThreadState> GameLoadingState{TLoaderThreadState::NotStarted};
std::string PendingSave;
uint8_t CampaignTransfer = 0;
std::string NextScenarioName;
std::string LoadedScenarioName;
uint8_t AutoSave = 0;
uint8_t TimeLiturgia = 0;

// No initializer is given, so the wrappers below can be called before wiring: IsConsoleOpen then
// gives false, ConsoleEditLine nullptr and FilterEventText its own argument.
SCREEN_INTERFACE_INSTANCE(TPlayServices, PlayServices);

void StopMapPlayerArmy(bool freeze)
{
    MapControl.StopPlayerArmy(freeze);
}

void ResetMapCameraMotion()
{
    MapControl.ResetCameraMotion();
}

void RefreshMapScene()
{
    MapControl.RefreshScene();
}

void UpdateResourcePanel()
{
    PlayServices.UpdateResourcePanel();
}

void PlaceResourcePanelForMap()
{
    MapControl.PlaceResourcePanel();
}

std::u16string FormatPersonageCount(int32_t count, int32_t limit)
{
    // The text is digits, a slash and perhaps a minus, all ASCII, so widening it char by char is
    // exact: 12 and 40 give "12/40".
    const std::string text = std::to_string(count) + "/" + std::to_string(limit);
    return std::u16string(text.begin(), text.end());
}

TTentResourceTexts TentResourceTexts(const TGameArmy& army)
{
    const auto text = [](int64_t value) {
        const std::string digits = std::to_string(value);
        return std::u16string(digits.begin(), digits.end());
    };
    TTentResourceTexts texts;
    texts.Gold = text(army.Gold);
    // Only the plus is added here, since to_string writes the minus itself: 15 gives "+15", 0
    // gives "+0" and -15 gives "-15".
    texts.Income = (army.DailyBalance >= 0 ? u"+" : u"") + text(army.DailyBalance);
    texts.Castles = text(army.StrongholdCount);
    texts.Units = FormatPersonageCount(army.PersonageCount, army.SupportLimit);
    // Widened before the addition, so the sum of two large counts cannot overflow 32 bits.
    texts.Followers = text(int64_t{army.MercenaryCount} + army.OtherHireCount);
    return texts;
}

void EventScreen_OpenNextEvent()
{
    PlayServices.EventScreen_OpenNextEvent();
}

std::u16string FilterEventText(const std::u16string& text)
{
    return PlayServices.FilterEventText(text);
}

void UpdateConsole()
{
    PlayServices.UpdateConsole();
}

bool IsConsoleOpen()
{
    return PlayServices.IsConsoleOpen();
}

TGUI_Object* ConsoleEditLine()
{
    return PlayServices.ConsoleEditLine();
}

void ShowEventTutorial(int32_t event)
{
    PlayServices.ShowEventTutorial(event);
}

std::u16string SelectedScenarioCaption()
{
    return PlayServices.SelectedScenarioCaption();
}

void PostWindowState(TGUI_Window* window, int32_t state)
{
    // The window is used unchecked, so it must not be null; OpenScreenWindow tests its slot first.
    window->PostState(state);
    BetaLogWriteWindowEvent(window->Name, state);
}

bool OpenScreenWindow(TGUI_Window* window, const char* name)
{
    if (window == nullptr) {
        std::fprintf(stderr, "Main menu: the window %s is not built yet\n", name);
        return false;
    }
    PostWindowState(window, GUI_STATE_OPEN);
    return true;
}

void ShowMainMenu()
{
    OpenScreenWindow(MainMenu_Window, "MainMenu_Window");
}

bool StartSaveOutlivesGame()
{
    return SaveCounter >= 1;
}

void OpenMainMenu()
{
    // The menu is reached by leaving the game that ran: its start save goes
    // unless the game was kept. A save of it loaded later brings its name
    // back.
    if (!StartSaveOutlivesGame())
        DropStartSave(StartSaveName);
    // Cleared only after DropStartSave has used the name, and also when the save is kept.
    StartSaveName.clear();
    ShowMainMenu();
}

void ResetPlayServices()
{
    DayCharText.clear();
    Battle_Window = nullptr;
    BattleEnemyArmy = 0;
    BattleIsAssault = 0;
    OptionsDifficulty = 2;
    LocalizedScenarioName.clear();
    SelectedScenarioName.clear();
    // Assigning a fresh record puts each hook back to its least behaviour. The record stays listed
    // for the start-up check, which would then report its entries as not installed.
    PlayServices = {};
    MapControl = {};
}
