// The sound library's state: what the start-up loader filled and the music
// now playing. Only the kit's files and tests include this; the screens read
// the library through SoundLibrary() and ScreenSounds().
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "screens/kit/Duskmarch_Base_Sound.h"

struct TSoundState {
    // Filled by LoadSoundLibrary, emptied by FreeSoundLibrary.
    TSoundLibrary Library;
    // The playlist slot now playing (the music operations).
    int32_t CurrentMusicTrack = 0;
    // The building's track laid over the main music: sound id, -1 none.
    int32_t BuildingMusic = -1;
    // The battle effects table (InstallBattleEffectSounds), null while none.
    TBattleEffectSounds* BattleEffectSounds = nullptr;
    // The windows' sounds asked for (PlayScreenSound, 0 "none" included),
    // the newest last, the last ScreenSoundLogLength only: what a window's
    // tests hear it play.
    std::vector<int32_t> ScreenSoundsAsked;
};
inline constexpr size_t ScreenSoundLogLength = 256;
extern TSoundState SoundState;
