#include "screens/map/Duskmarch_MapWiring.h"

#include "engine/QX9_System_Ini.h"
#include "model/save/SavedGame.h"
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

    // The camp: the map's camp button, its window made at start-up, and the
    // hero's talent tree rebuilt for every started or loaded game.
    MapScreenHooks.TentScreen_Open = [] { TentScreen_Open(nullptr); };
    SetLoaderSlot("TentScreen_Create", TentScreen_Create);
    SetPostLoadSlot("BuildTalentTree", BuildTalentTree);
}
