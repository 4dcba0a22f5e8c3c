// Any bytes as the music folder's Sounds.ini, loaded by the sound library on
// an offline sound device. The folder beside it holds one short WAV effect
// and one Ogg track, so that entries naming them load real sounds. Whatever
// the bytes, the playlist keeps its slots and every entry and set holds
// values the music and battle code can index with. An effect naming an Ogg
// file that is not there stops the game with its error line, as a missing
// sound file does anywhere: that is the loader's refusal, not a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/sound/QX9_Sound.h"
#include "model/Support.h"
#include "platform/dsound/DSound.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Sound.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tools/SoundFiles.h"
#include "screens/kit/Duskmarch_SoundState.h"
#include "screens/kit/Duskmarch_KitState.h"

namespace {

struct TSoundsFuzzSetup {
    std::string Ini; // program form
    int Loads = 0;
    TSoundsFuzzSetup()
    {
        const std::string real = FuzzRealFolder("sounds-fuzz");
        std::vector<int16_t> tone(400);
        for (size_t i = 0; i < tone.size(); i++)
            tone[i] = static_cast<int16_t>((i % 40) * 800 - 16000);
        std::filesystem::create_directories(real + "SFX");
        FuzzWriteRealFile(real + "SFX/hit.wav", SoundFiles::Wav16(tone, 1, 22050));
        FuzzWriteRealFile(real + "Track.ogg",
                          SoundFiles::EncodeOgg(SoundFiles::Sine(1, 22050, 2205, 330.0), 1, 22050, 0.0f));
        std::string folder = real;
        folder.pop_back();
        MusicFolder = OS_ToProgramPath(folder) + "\\";
        Ini = MusicFolder + "Sounds.ini";
        DSound_SetOffline(true);
        Sound_Init(2, 44100, 16, true, -1);
        KitState.MusicEnabled = 1;
        SetFatalStopHook(&ThrowFuzzFatalStop);
        std::atexit([] {
            FreeSoundLibrary();
            QX9_Sound_Finalization();
        });
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TSoundsFuzzSetup setup;
    // Every load adds its sounds to the sound system's table: start it over
    // now and then.
    if (++setup.Loads % 500 == 0)
        Sound_Init(2, 44100, 16, true, -1);
    if (!FuzzWriteFile(setup.Ini, data, size))
        return 0;
    FreeSoundLibrary();
    if (FuzzRefuses([] { LoadSoundLibrary(); })) {
        FreeSoundLibrary();
        return 0;
    }
    FuzzCheck(SoundState.Library.Playlist.size() == static_cast<size_t>(PlaylistLength));
    for (const TPlaylistEntry& entry : SoundState.Library.Playlist) {
        FuzzCheck(entry.Kind < MusicKindCount);
        FuzzCheck(entry.Place < MusicPlaceCount);
        FuzzCheck(entry.Tag <= MusicTagNight);
        FuzzCheck(entry.Sound >= 0 && entry.Length >= 0);
    }
    for (const TSoundSet& set : SoundState.Library.SfxList) {
        FuzzCheck(set.Category == SoundCategoryGui || set.Category == SoundCategoryBattle);
        for (const TSoundVariant& variant : set.Variants)
            FuzzCheck(variant.Sound >= 0);
    }
    FreeSoundLibrary();
    return 0;
}
