// The arenas' ambient loops: a few seconds of wind, water, birds, crickets
// or frogs that loop without a seam, by day and by night, for the playlist
// entries the battle window starts on its arena.
#pragma once

#include <string>
#include <vector>

namespace SoundGen {

struct TAmbientLoop {
    std::string Name;           // below the music folder ("Ambient\Plain_Day.ogg")
    std::vector<float> Samples; // interleaved stereo at 44,100 Hz, -1..1
};

inline constexpr int AmbientRate = 44100;

std::vector<TAmbientLoop> MakeAmbientLoops();

} // namespace SoundGen
