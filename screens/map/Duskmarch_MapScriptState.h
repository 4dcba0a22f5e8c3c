// The map script queue's state: one record that Duskmarch_MapScript.cpp
// owns. Only the map group's files (and tests) include this header.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "screens/map/Duskmarch_MapScript.h"

struct TMapScriptState {
    std::vector<TMapScriptAction> Queue;
    // Entries of the queue, as the queue's own steps leave them; the other
    // groups read it through MapScriptQueueLength (Duskmarch_PlayServices.h).
    int32_t QueueCount = 0;
    uint8_t ClicksEnabled = 1; // left presses on the map are taken
    uint8_t InputEnabled = 1;  // hot keys, cursor relations and the map window's seven buttons
    uint8_t ForcedRun = 0;     // the map runs at speed 1 while the queue is not empty
    TClockFlight ClockFlight;
    TBlackFade BlackFade;
};
extern TMapScriptState MapScriptState;
