#pragma once

// Fills the start-up loader's slots of the screens the loader cannot name
// (the journal, its mini-map) and the steps run for every started
// or loaded game. Called once at start-up, after the map screen is created;
// it sits with the start-up, above every screen it names. Each screen
// installs its own entries of the screens' interfaces when it is built.
void InstallMapLoaderSlots();

// The companions panel: made in the map window at start-up, refreshed for
// every started or loaded game (part of InstallMapLoaderSlots; tests call it
// alone).
void InstallCompanionsPanelWiring();
