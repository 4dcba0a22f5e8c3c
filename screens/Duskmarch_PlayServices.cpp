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

SCREEN_INTERFACE_INSTANCE(TPlayServices, PlayServices);

void StopMapPlayerArmy(bool freeze)
{
    MapControl.StopPlayerArmy(freeze);
}

void SetMapFrozen(bool frozen)
{
    if (MapControl.SetFrozen != nullptr)
        MapControl.SetFrozen(frozen);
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
    const std::string text = std::to_string(count) + "/" + std::to_string(limit);
    return std::u16string(text.begin(), text.end());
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

void ShowEventTutorial(int32_t event)
{
    PlayServices.ShowEventTutorial(event);
}

std::u16string SelectedScenarioCaption()
{
    return PlayServices.SelectedScenarioCaption();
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
