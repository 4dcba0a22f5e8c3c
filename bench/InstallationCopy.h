// A copy of the installation beside a copy of the program (the game finds
// its installation beside its real file), its folders linked, with the
// given scenario as the only one: for the benchmarks that run the game on
// the full-size sample. The program that uses it defines DUSKMARCH_PROGRAM
// and links the sample generator.
#pragma once

#include <filesystem>
#include <string>
#include <unistd.h>

#include "tools/dmtool/MakeScenario.h"

struct TInstallationWithScenario {
    std::string Folder;
    std::string Program;
    bool Ready = false;

    explicit TInstallationWithScenario(int32_t size)
    {
        namespace fs = std::filesystem;
        char pattern[] = "/tmp/duskmarch-bench-install-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        Folder = pattern;
        std::error_code ec;
        const fs::path program(DUSKMARCH_PROGRAM);
        for (const fs::directory_entry& entry : fs::directory_iterator(program.parent_path(), ec)) {
            const std::string name = entry.path().filename().string();
            const fs::path target = fs::path(Folder) / name;
            if (name == "Scenarios")
                fs::create_directory(target, ec);
            else if (name == program.filename().string())
                fs::copy_file(entry.path(), target, ec);
            else
                fs::create_symlink(entry.path(), target, ec);
        }
        Program = (fs::path(Folder) / program.filename()).string();
        std::string error;
        Ready = fs::exists(Program) &&
                MakeScenario(Folder + "/Scenarios/Full.Tdm", size, false, error, TScenarioHeaderOptions{});
    }
    ~TInstallationWithScenario()
    {
        std::error_code ec;
        if (!Folder.empty())
            std::filesystem::remove_all(Folder, ec);
    }
};
