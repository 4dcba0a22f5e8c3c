// The battle window's ground on a device that only counts: the sample's
// tables, fonts, texts, sounds and spell effects, the plain arena at noon
// with the field of the current battle built on it, the effects manager and
// the show's scene services installed, as the battle loading leaves them
// for the window (which shows, TBattleShow::Shown).
// The program that uses it defines DUSKMARCH_INSTALL.
#pragma once

#include <cstdint>

#include "bench/BattleFiles.h"
#include "bench/SampleTables.h"
#include "bench/ScreenBench.h"
#include "engine/sound/QX9_Sound.h"
#include "engine/files/QX9_System_Ini.h"
#include "platform/dsound/DSound.h"
#include "scenes/arena/Arena_Objects.h"
#include "scenes/arena/Arena_Personages.h"
#include "scenes/arena/Arena_Scene.h"
#include "scenes/arena/Arena_SceneFile.h"
#include "screens/front/Duskmarch_GameWiring.h"
#include "screens/battle/Duskmarch_Battle.h"
#include "screens/battle/Duskmarch_BattleLoading.h"
#include "screens/battle/field/Duskmarch_BattleFieldState.h"
#include "screens/battle/field/Duskmarch_Battle_Effects.h"
#include "screens/battle/field/Duskmarch_Battle_EffectsTable.h"
#include "screens/battle/field/Duskmarch_Battle_Field_Private.h"
#include "screens/battle/field/Duskmarch_Battle_FieldHooks.h"
#include "screens/battle/field/Duskmarch_Battle_PlaybackShow.h"
#include "screens/kit/Duskmarch_SharedSprites.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Sound.h"
#include "screens/kit/Duskmarch_KitState.h"
struct TBattleShowBench : TScreenBench {
    TIniFile Texts;

    explicit TBattleShowBench(int32_t now) : TScreenBench(now)
    {
        RenderSettings.ScreenWidth = 1600;
        RenderSettings.ScreenHeight = 1200;
        LoadSampleTables();
        InstallGameRenderHooks();
        LoadFonts(InterfaceFolder + "Common\\Fonts\\");
        HintFont = MainRender->Font_Clone(FontSlots[26]);
        Texts.Load(GameFolder + "Config\\Texts.ini");
        TextsIni = &Texts;
        DSound_SetOffline(true);
        Sound_Init(2, 44100, 16, true, -1);
        KitState.MusicEnabled = 1;
        LoadSoundLibrary();
        LoadBattleEffects();
        LoadSharedMeshes();
        CreateGameArenaScene();
        EffectsManager.Create();
        InstallWiring("BattleShow");
    }
    TBattleShowBench(const TBattleShowBench&) = delete;
    TBattleShowBench& operator=(const TBattleShowBench&) = delete;
    ~TBattleShowBench()
    {
        ClearField();
        FreeSoundLibrary();
        KitState.MusicEnabled = 0;
        QX9_Sound_Finalization();
        TextsIni = nullptr;
        RemoveGameRenderHooks();
    }

    bool Ready() const { return ArenaScene() != nullptr; }

    // The field of CurrentBattle on the arena, anew.
    void BuildField()
    {
        ClearField();
        MainRender->Texture_SetLoadOptions(1, ARENA_TEXTURE_GROUP);
        LoadArenaScene(GetArenaFileName("Plain", int64_t{12 * 60} * 10000));
        SetArenaObjectTags(" -collision");
        BuildBattleField(0);
        MainRender->Texture_SetLoadOptions(0, 0);
        BattleFieldState.Ready = 1;
    }

    // What the battle window's close leaves.
    static void ClearField()
    {
        EffectsManager.Clear();
        ClearBattleField();
    }
};
