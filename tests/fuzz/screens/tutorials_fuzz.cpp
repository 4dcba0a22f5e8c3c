// Any bytes as "tutorials.ini", read into the tutorials list against a
// picture folder holding one picture ("Intro_eng.DDS"). Whatever the count
// the file claims, the list holds the 13 empty entries or one entry a
// number the file counts, at most 1000; and no picture name leaves the
// folder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/files/QX9_System_Ini.h"
#include "model/save/SavedGame.h"
#include "screens/front/menus/Duskmarch_Tutorials.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const TFuzzGame game("tutorials-fuzz", "eng");
    static const std::string pictures = [] {
        FuzzCheck(FuzzWriteRealFile(game.Real + "Intro_eng.DDS", std::string("DDS ")));
        return OS_ToProgramPath(game.Real) + "\\";
    }();
    static const std::string file = OS_ToProgramPath(game.Real + "Config/tutorials.ini");
    if (!FuzzWriteFile(file, data, size))
        return 0;
    TIniFile ini;
    ini.Load(file);
    ReadTutorialsList(ini, pictures);
    FuzzCheck(!TutorialsList.empty() && TutorialsList.size() <= 1000);
    for (const tTutorialsList& entry : TutorialsList) {
        FuzzCheck(entry.Image.find('/') == std::string::npos && entry.Image.find('\\') == std::string::npos);
        FuzzCheck(entry.Image.find("..") == std::string::npos);
        FuzzCheck(entry.Shown == 0);
    }
    return 0;
}
