// The saved games' and the save/load window's state: one record that
// Duskmarch_SavedGames.cpp owns. Only the map group's files (and tests)
// include this header.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "screens/map/saves/Duskmarch_SaveLoad.h"
#include "screens/map/saves/Duskmarch_SavedGames.h"

struct TSaveLoadState {
    TSavedGameArr PrivateSaves;
    TSavedGameArr AutoSaves;
    // The number of the user's newest quicksave; raised only by Quicksave
    // (Duskmarch_SavedGames.h).
    int32_t QuicksaveCounter = 0;

    uint8_t Mode = SaveLoadNone;
    int32_t SelectedSave = -1; // row of the shown list, -1 none
    // The file the map menu's save wrote as the "New Save" row: the only one
    // the window removes again (empty: none).
    std::string PlaceholderSaveFile;
    TSaveListRegion ListRegion;
    float ListPosition = 0; // 0..1
};
extern TSaveLoadState SaveLoadState;
