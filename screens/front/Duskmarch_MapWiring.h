#pragma once

// Fills the start-up loader's slots of the camp, which the loader cannot
// name, and the step run for every started or loaded game. Called once at
// start-up, after the map screen is created; it sits with the start-up,
// above the screen it names.
void InstallCampLoaderSlots();
