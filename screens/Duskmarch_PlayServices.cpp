#include "screens/Duskmarch_PlayServices.h"

#include "screens/Duskmarch_MapControl.h"

int32_t MapScriptQueueCount = 0;
bool MapHotkeyHeld = false;
std::u16string DayCharText;
TGUI_GraphicWindow* Battle_Window = nullptr;
int32_t BattleEnemyArmy = 0;
uint8_t BattleIsAssault = 0;
TGUI_GraphicWindow* Map_Window = nullptr;
int32_t OptionsDifficulty = 2;
TGUI_Object* ConsoleEditLine = nullptr;
std::u16string LocalizedScenarioName;
std::u16string SelectedScenarioName;

TPlayServices PlayServices;

std::vector<TInterfaceEntry> InterfaceEntries(const TPlayServices& services)
{
    return {SCREEN_INTERFACE_ENTRY(services, UpdateResourcePanel),
            SCREEN_INTERFACE_ENTRY(services, EventScreen_OpenNextEvent),
            SCREEN_INTERFACE_ENTRY(services, FilterEventText),
            SCREEN_INTERFACE_ENTRY(services, UpdateConsole),
            SCREEN_INTERFACE_ENTRY(services, IsConsoleOpen),
            SCREEN_INTERFACE_ENTRY(services, ShowEventTutorial),
            SCREEN_INTERFACE_ENTRY(services, SelectedScenarioCaption)};
}

void StopMapPlayerArmy(bool freeze)
{
    if (MapControl.StopPlayerArmy != nullptr)
        MapControl.StopPlayerArmy(freeze);
}

void SetMapFrozen(bool frozen)
{
    if (MapControl.SetFrozen != nullptr)
        MapControl.SetFrozen(frozen);
}

void ResetMapCameraMotion()
{
    if (MapControl.ResetCameraMotion != nullptr)
        MapControl.ResetCameraMotion();
}

void RefreshMapScene()
{
    if (MapControl.RefreshScene != nullptr)
        MapControl.RefreshScene();
}

void UpdateResourcePanel()
{
    if (PlayServices.UpdateResourcePanel != nullptr)
        PlayServices.UpdateResourcePanel();
}

void PlaceResourcePanelForMap()
{
    if (MapControl.PlaceResourcePanel != nullptr)
        MapControl.PlaceResourcePanel();
}

std::u16string FormatPersonageCount(int32_t count, int32_t limit)
{
    const std::string text = std::to_string(count) + "/" + std::to_string(limit);
    return std::u16string(text.begin(), text.end());
}

void EventScreen_OpenNextEvent()
{
    if (PlayServices.EventScreen_OpenNextEvent != nullptr)
        PlayServices.EventScreen_OpenNextEvent();
}

std::u16string FilterEventText(const std::u16string& text)
{
    return PlayServices.FilterEventText != nullptr ? PlayServices.FilterEventText(text) : text;
}

void UpdateConsole()
{
    if (PlayServices.UpdateConsole != nullptr)
        PlayServices.UpdateConsole();
}

bool IsConsoleOpen()
{
    return PlayServices.IsConsoleOpen != nullptr && PlayServices.IsConsoleOpen();
}

void ShowEventTutorial(int32_t event)
{
    if (PlayServices.ShowEventTutorial != nullptr)
        PlayServices.ShowEventTutorial(event);
}

std::u16string SelectedScenarioCaption()
{
    return PlayServices.SelectedScenarioCaption != nullptr ? PlayServices.SelectedScenarioCaption() : std::u16string();
}

void ResetPlayServices()
{
    MapScriptQueueCount = 0;
    MapHotkeyHeld = false;
    DayCharText.clear();
    Battle_Window = nullptr;
    BattleEnemyArmy = 0;
    BattleIsAssault = 0;
    OptionsDifficulty = 2;
    ConsoleEditLine = nullptr;
    LocalizedScenarioName.clear();
    SelectedScenarioName.clear();
    PlayServices = {};
    MapControl = {};
}
