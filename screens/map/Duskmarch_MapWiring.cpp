#include "screens/map/Duskmarch_MapWiring.h"

#include "engine/QX9_System_Ini.h"
#include "model/save/SavedGame.h"
#include "platform/os/OS.h"
#include "screens/front/Duskmarch_Tutorials.h"
#include "model/ai/AIMain_PlayerBattle.h"
#include "model/world/World_Tables.h"
#include "screens/map/Duskmarch_Assault.h"
#include "screens/map/Duskmarch_Event.h"
#include "screens/map/Duskmarch_Journal.h"
#include "screens/map/Duskmarch_MiniMap.h"
#include "screens/front/Duskmarch_GameLoading.h"
#include "screens/front/Duskmarch_Loading.h"
#include "screens/map/Duskmarch_MapHooks.h"
#include "screens/map/Duskmarch_MapMenu.h"
#include "screens/map/Duskmarch_SavedGames.h"
#include "screens/party/Duskmarch_Building.h"
#include "screens/battle/Duskmarch_BattleLoading.h"
#include "screens/battle/Duskmarch_Battle_Turn.h"
#include "screens/map/Duskmarch_Map_BattleEnd.h"
#include "screens/party/Duskmarch_Tent.h"
#include "screens/party/Duskmarch_Tent_Trees.h"

void InstallMapScreenHooks()
{
    MapScreenHooks.MapMenuScreen_Open = [] { MapMenuScreen_Open(nullptr); };
    MapScreenHooks.TutorialsScreen_Open = [](int32_t) { TutorialsScreen_Open(nullptr); };
    // The building screen opens over the building the player's army stands in.
    MapScreenHooks.BuildingScreen_Open = [](int32_t building) {
        if (IsBuildingEnterable(building))
            BuildingScreen_Open();
    };
    MapScreenHooks.RunMapScript = RunMapScript;
    MapScreenHooks.DrawMapScriptEffects = DrawMapScriptEffects;
    MapScreenHooks.ResetMapScript = ResetMapScript;
    MapScreenHooks.SaveWriterBusy = [] { return SaveWriterState.load(std::memory_order_acquire) != 0; };
    MapScreenHooks.SaveGame = [](const std::string& name) { SaveGame(TIniFile::BytesToWide(name), true, -1); };
    MapScreenHooks.Autosave = Autosave;
    MapScreenHooks.LoadGame = LoadGame;
    InstallEventScreen();

    // The assault dialog, over the map, once both battle sides are built.
    MapScreenHooks.AssaultScreen_Open = [] {
        BuildPlayerBattleSides(PlayerArmy, BattleEnemyArmy);
        AssaultScreen_Open();
    };

    // The journal: b_Journal and its keys, the new-quest marker, the
    // scroll's mini-map, and the entries and icons of each loaded game.
    MapScreenHooks.JournalScreen_Open = [] { JournalScreen_Open(nullptr); };
    MapScreenHooks.HasNewQuests = HasNewQuests;
    MapScreenHooks.DrawMiniMap = [] {
        if (MiniMapScrollShown == 0)
            return;
        UpdateMiniMapView();
        DrawMiniMap(false);
    };
    SetLoaderSlot("JournalScreen_Create", JournalScreen_Create);
    SetLoaderSlot("JournalScreen_CreateMiniMap", JournalScreen_CreateMiniMap);
    SetPostLoadSlot("ResetQuestEntries", ResetQuestEntries);
    SetPostLoadSlot("BuildMiniMapIcons", BuildMiniMapIcons);

    // Quickload: the player's own saves as listed, names as the quicksave
    // wrote them (UTF-8, as the save hook reads them).
    MapScreenHooks.PrivateSaves = [](std::vector<std::string>& displayNames, std::vector<std::string>& fileNames) {
        for (const TSavedGameEntry& entry : PrivateSaves) {
            displayNames.push_back(OS_WideToMultiByte(CP_UTF8, entry.DisplayName));
            fileNames.push_back(entry.FileName);
        }
    };
    // The battle the player watches: the loading window in the stand-in's
    // place, and the world steps at its end.
    MapScreenHooks.BattleLoading_Open = BattleLoading_Open;
    EndBattleWorldHook = MapBattleEndWorldSteps;
    // The camp: the map's camp button, its window made at start-up, and the
    // hero's talent tree rebuilt for every started or loaded game.
    MapScreenHooks.TentScreen_Open = [] { TentScreen_Open(nullptr); };
    SetLoaderSlot("TentScreen_Create", TentScreen_Create);
    SetPostLoadSlot("BuildTalentTree", BuildTalentTree);
}
