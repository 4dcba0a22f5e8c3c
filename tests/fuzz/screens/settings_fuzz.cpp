// Any bytes as the user's "Options_Game.ini": the settings load with their
// mod list (one mod folder exists beside the program), and the options are
// taken into their globals as at start-up. Every option comes out in the
// range its kind allows, and the active mod is a folder in "Mods".
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/Support.h"
#include "screens/front/menus/Duskmarch_Options.h"
#include "screens/front/Duskmarch_Startup.h"
#include "screens/front/menus/Duskmarch_OptionsState.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const TFuzzGame game("settings-fuzz", "eng");
    static const std::string user = [] {
        OS_CreateDirectory(OS_ToProgramPath(game.Real + "Mods"));
        OS_CreateDirectory(OS_ToProgramPath(game.Real + "Mods/Kept"));
        return OS_ToProgramPath(game.Real + "User") + "\\";
    }();
    if (!FuzzWriteFile(user + "Options_Game.ini", data, size))
        return 0;
    FreeGameOptions();
    LoadGameOptions(user);
    FuzzCheck(GameOptions != nullptr);
    // The active mod is a folder directly in "Mods", the one there is.
    if (!ActiveModFolder.empty()) {
        FuzzCheck(ActiveModFolder.size() == 10 && ActiveModFolder.rfind("Mods\\", 0) == 0);
        FuzzCheck(OS_ResolvePath(GameFolder + ActiveModFolder) == OS_ResolvePath(GameFolder + "Mods\\Kept\\"));
    }
    ReadSettings();
    for (int32_t i = 0; i < OptionCount; i++) {
        const int32_t v = OptionsState.CurrentSettings.Values[i];
        switch (OptionTable[i].Kind) {
        case OptionBoolean:
            FuzzCheck(v == 0 || v == 1);
            break;
        case OptionDifficulty:
            FuzzCheck(v >= 1 && v <= 4);
            break;
        case OptionVolume:
            FuzzCheck(v >= 0 && v <= 1000);
            break;
        case OptionShadows:
            FuzzCheck(v == 1024 || v == 2048 || v == 4096 || (v >= 1 && v <= 3));
            (void)ShadowMapSize(v);
            break;
        case OptionTexture:
            FuzzCheck(v >= 256 && v <= 4096);
            break;
        case OptionNotStored:
            FuzzCheck(v == 0);
            break;
        }
    }
    return 0;
}
