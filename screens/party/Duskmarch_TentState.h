// The camp's state: one record that Duskmarch_TentScreen.cpp owns, read by
// the party screens' own files (the building lays its equipment cells out by
// the camp's window) and by tests. Other groups reach the camp through the
// functions of Duskmarch_Tent.h.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "screens/party/Duskmarch_Tent.h"
#include "screens/party/Duskmarch_Tent_Trees.h"

class TGUI_GraphicWindow;

struct TTentState {
    // The camp's window; its layout values place the equipment cells of both
    // party screens. Until the camp builds it, CreateTentLayoutWindow makes
    // it from "Tent.ini" by the screen pattern's first steps.
    TGUI_GraphicWindow* Window = nullptr;
    // The sprite drawn behind the camp's window: the blurred map in the four
    // backdrop bands (-1 while the window is not made).
    int32_t Backdrop = -1;
    TArmyPanel ArmyPanel;
    TInventoryList ArmyItems;
    TInventoryCell EquipmentCells[TentCellCount];
    TPersInfoPanel InfoPanel;
    TSignsPanel SignsPanel;
    // The tree tab is shown (written by SetTreeShown alone).
    bool TreeShown = false;
    // Army slots 2..12: the unit tree of the slot's unit type; index 0 unused.
    int32_t UnitTreeOfSlot[13] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    // The player's army at the opening: a change at the close makes the
    // computer armies choose their targets again.
    TArmyUnits ArmySnapshot;
    // The map's hot key held when the camp opened.
    bool HotkeyHeld = false;
    // The trees' window origin (Duskmarch_Tent_Trees.cpp).
    TTreeOrigin TreeOrigin;
    // The glows of available nodes, loaded by the camp (-1: none drawn).
    TTreeGlows TreeGlows;
    // The hero's talent tree and the unit trees of the chains met so far.
    TUpgradeTree TalentTree;
    std::vector<TUpgradeTree> UnitTrees;
};
extern TTentState TentState;
