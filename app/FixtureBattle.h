// The battle of a battle file in the real program (--battle FILE.ini, test
// runs only): after the start-up the loading window hands over to the battle
// of the file instead of the main menu, drawn by --seed as the harness draws
// a seed's battle, on the file's arena and light. The player's side is
// played in the window as in any battle. For a test to put the battle beside
// the harness's, the program prints on stdout:
//   battle-decision <hex>   each decision of a player's turn as performed;
//   battle-sides <hex>      at the end, the two finished side records;
//   battle-rewards <text>   then the rewards the world's aftermath left.
// The run ends there: a battle file's battle has no map to return to.
// A file that can't be used ends the run with one stderr line and exit code 2.
// The first of these lines, battle-decision, comes in every battle of a test
// run (a script or --frame-ms), the map's battles too.
//
// Threads: main thread only.
#pragma once

#include <cstdint>

// Installs the decisions' lines in a test run, and the hand-over when
// RunOptions names a battle file (after the options are read, before the
// loading window opens).
void FixtureBattle_Install();
// The exit code the battle file asks for: 2 when it could not be used, else
// the given one.
int32_t FixtureBattle_ExitCode(int32_t code);
