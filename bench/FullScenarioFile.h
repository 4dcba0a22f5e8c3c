// The full-size sample's scenario file (1025 map, every table at its
// capacity) written once into a temporary folder, for the benchmarks of the
// loader, the map and the world.
#pragma once

#include <filesystem>
#include <string>
#include <unistd.h>

#include "model/Support.h"
#include "model/scenario/ScenarioMap.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "platform/os/OS.h"
#include "tools/dmtool/MakeScenario.h"

// The full-size sample's scenario file "Full.Tdm" in a temporary folder
// named after prefix, gone with the fixture. prepare (may be none) runs with
// the folder in the program's form before the file is written.
struct TFullScenarioFile {
    std::string Folder; // real path
    std::string File;   // in the program's form
    bool Ready = false;

    explicit TFullScenarioFile(const std::string& prefix, void (*prepare)(const std::string& programFolder) = nullptr)
    {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        Folder = pattern;
        if (prepare != nullptr)
            prepare(OS_ToProgramPath(Folder));
        File = OS_ToProgramPath(Folder) + "\\Full.Tdm";
        Ready = WriteScenarioFile(BuildSampleScenario(ScenarioSizeMax, 0, ""), File);
    }
    ~TFullScenarioFile()
    {
        std::error_code ec;
        if (!Folder.empty())
            std::filesystem::remove_all(Folder, ec);
    }
    TFullScenarioFile(const TFullScenarioFile&) = delete;
    TFullScenarioFile& operator=(const TFullScenarioFile&) = delete;
};

// A prepare step: the game's folders are the temporary folder, so that the
// map's own files are looked for there, and the map's grids are allocated.
inline void UseScenarioFolderAsGame(const std::string& programFolder)
{
    SetGameFolders(programFolder);
    SetGameLanguage("eng");
    AllocateMapGrids();
}
