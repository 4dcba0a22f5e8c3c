// The program's start options as the command line gave them, and the test
// mode they imply. The front end reads them (Duskmarch_Replay.h); every
// screen may ask them.
//
// Threads: written by the main thread before the screens start; read by any.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TRunOptions {
    std::vector<std::string> RecorderParameters; // "gamerecord [name]" / "gamereplay [name]"
    std::string ScriptFile;                      // --script FILE
    int32_t FrameMs = 0;                         // --frame-ms N (a script implies 20); 0: real time
    bool Seeded = false;                         // --seed S
    uint32_t Seed = 0;
    std::string ShotsFolder = "shots"; // --shots DIR
    bool StartupTimes = false;         // --startup-times
    bool ShotsGiven = false;           // --shots was given
    bool Demo = false;                 // --demo: the installation's demo script
    // --map-render worker|inline: the map scene drawn by its render worker
    // or at the map frame's render step. Without it: the worker, except in
    // a test-mode run.
    bool MapRenderWorker = false;
    // --battle-loader worker|inline: the battle's arena loaded beside the
    // loading window's frames, or within the frame that starts it. Without
    // it: beside them, except in a test-mode run.
    bool BattleLoaderWorker = false;
    // --battle FILE.ini (test runs only): after the start-up the battle of a
    // battle file opens instead of the main menu, the seed of --seed
    // drawing it as the harness's seed does.
    std::string BattleFile;
};
extern TRunOptions RunOptions;

// True when the run uses the fixed-step clock (a script, or --frame-ms).
bool TestMode();
