// Duskmarch_GameWiring: the one list that wires the game. Every group's
// wiring functions in the order they run at start-up, read top to bottom: the
// start-up loader installs the whole list in one step before it builds the
// screens (its "GameWiring" step, Duskmarch_Loading.cpp), and the program's
// end takes it back from the bottom up. Each row's function sets and takes
// back its entries from the same lines (TWireWay), so what is installed and
// what is uninstalled cannot drift apart.
//
// The test-mode harnesses of app/ (FixtureBattle, BattleReport, FrameStats)
// and the reproducible run (Replay_Begin) replace or add entries of their
// own after it; tests install the whole list or a row by its name.
//
// Threads: the start-up loader thread (the step) or the main thread.
#pragma once

#include <span>
#include <string_view>

#include "screens/Duskmarch_ScreenInterfaces.h"

struct TWiring {
    const char* Name;
    void (*Wire)(TWireWay way);
};

// The rows in their order.
std::span<const TWiring> GameWiring();

// Every row, top to bottom; every row taken back, bottom to top.
void InstallGameWiring();
void UninstallGameWiring();

// One row by its name; false for a name that names no row.
bool InstallWiring(std::string_view name);
bool UninstallWiring(std::string_view name);
