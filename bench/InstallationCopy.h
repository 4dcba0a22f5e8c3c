// A copy of the installation beside a copy of the program (the game finds
// its installation beside its real file), its folders linked, with the
// given scenario as the only one: for the benchmarks that run the game on
// the full-size sample. The program that uses it defines DUSKMARCH_PROGRAM
// and links the sample generator.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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

// Runs the program on the script in test mode under the display, in a fresh
// user folder gone afterwards, with the extra arguments after "--script
// <file> --seed 7"; its standard error's text (empty when it could not run),
// with its standard output's lines among them when withOutput is set.
inline std::string RunGameScript(const std::string& program, const std::string& display, const std::string& script,
                                 const std::vector<std::string>& extra, bool withOutput = false)
{
    char home[] = "/tmp/duskmarch-bench-home-XXXXXX";
    if (mkdtemp(home) == nullptr)
        return std::string();
    const std::string scriptFile = std::string(home) + "/run.dmrp";
    std::ofstream(scriptFile) << script;
    const std::string errFile = std::string(home) + "/stderr.txt";
    std::vector<std::string> words = {program, "--script", scriptFile, "--seed", "7"};
    words.insert(words.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int out = withOutput ? dup(err) : open("/dev/null", O_WRONLY);
        if (err >= 0)
            dup2(err, 2);
        if (out >= 0)
            dup2(out, 1);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("XDG_DATA_HOME", home, 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("DUSKMARCH_HEADLESS", "1", 1);
        setenv("DUSKMARCH_FORCE_ACTIVE", "1", 1);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    std::string text;
    if (pid > 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        std::ostringstream read;
        read << std::ifstream(errFile).rdbuf();
        text = read.str();
    }
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return text;
}

// The "name value" pairs of the text's lines that start with prefix
// followed by a space, into figures under keyPrefix + name; false when no
// line starts so.
inline bool ReadFigureLines(const std::string& text, const std::string& prefix, const std::string& keyPrefix,
                            std::map<std::string, double>& figures)
{
    std::istringstream lines(text);
    std::string line;
    bool found = false;
    while (std::getline(lines, line)) {
        if (line.rfind(prefix + " ", 0) != 0)
            continue;
        std::istringstream words(line.substr(prefix.size() + 1));
        std::string name;
        double value = 0;
        while (words >> name >> value)
            figures[keyPrefix + name] = value;
        found = true;
    }
    return found;
}
