// The screen kit's shared state: the cursor, the language, the menus'
// landscape and the music. Only the kit's files and tests include this; the
// screens reach it through the functions of Duskmarch_Base.h.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "model/personage/Personage.h"
#include "render/QX9_Particles.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_HintTexts.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/kit/Duskmarch_Inventory.h"
#include "screens/kit/panels/Duskmarch_PersIcon.h"

struct TKitState {
    // The cursor GlobalFrameTick shows (SetCursorKind).
    TCursorKind CursorKind = TCursorKind::None;
    // The sprites of kinds 1..8 (entry 0 unused, -1 before they are loaded).
    int32_t CursorSprites[CursorKindCount + 1] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    // The Global_Language setting in lower case ("eng", "rus", ...).
    std::string LanguageName;
    // "s_Background" of the window that loaded last.
    int32_t BackgroundSprite = -1;
    // The background's optional particles (a ".psi" beside the picture).
    TParticleEffect BackgroundEffect;
    // Music: on when Music_Enable is set and the run is not in test mode.
    uint8_t MusicEnabled = 0;
    int32_t MenuMusic = 0;
    int32_t CreditsMusic = 0;
    int32_t CurrentMusic = 0;    // the track playing, 0 none
    int32_t NextMusicChange = 0; // engine ms of the next random track change
    // The inventory lists put the usable items first (the options' setting).
    uint8_t SortByUsability = 0;
    // The hints; elements keep their addresses when notices are appended.
    std::deque<THint> HintList;
    // The highest notice in use, 0 none (Duskmarch_Base_Hints.cpp).
    int32_t NoticeCount = 0;
    // The inventory's sprites (LoadInventorySprites).
    TInventorySprites InventorySprites;
    // The personage pop-up's window (that pop-up sets it), nullptr none:
    // empty cells hint only beyond its top left corner.
    TGUI_Window* PersonageInfoWindow = nullptr;
    // The personage the usable-first sort rates the items for.
    TPersonage UsabilityPersonage{};
    // The party icons' shared sprites (Duskmarch_PersIcon.cpp).
    TIconSprites IconSprites;
    // The panels' shared "NoIcon.tga".
    int32_t PanelNoIcon = -1;
    // The stats' icons (LoadStatIcons), -1 before they are loaded.
    int32_t StatIcons[StatIconCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    // The gold captured in the last battle (SetCapturedGoldAmount).
    int32_t CapturedGoldAmount = 0;
    // The battle window's tile sprites (SetBattleTileSprite), -1 before.
    int32_t BattleTileSprites[BattleTileSpriteCount] = {-1, -1, -1, -1};
};
extern TKitState KitState;
