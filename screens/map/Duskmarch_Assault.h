// Duskmarch_Assault: the dialog over the blurred map that asks the player to
// confirm an assault on a garrisoned building. It shows both armies as they
// will stand once the assault begins (the defenders' opening volley taken)
// and offers to begin or to withdraw. Whatever the preview wrote into the
// armies' personage records is put back, byte for byte, when the dialog is
// left.
//
// Threads: AssaultScreen_Create runs on the start-up loader thread; the rest
// on the main thread.
#pragma once

#include <cstdint>

#include "model/world/World_Tables.h"
#include "screens/kit/panels/Duskmarch_ArmyPanel.h"

class TGUI_GraphicWindow;
class TGUI_Object;
class TGUI_Window;
class TBattle;

// The dialog's window (nullptr before it is built).
TGUI_GraphicWindow* AssaultWindow();

// The map's encounter step, once AttackerSide and DefenderSide are built.
void AssaultScreen_Open();
void AssaultScreen_Create();
void AssaultScreen_WindowHandler(int32_t state, TGUI_Window* window);
// b_Yes: the battle of the assault.
void AssaultScreen_Begin(TGUI_Object* object);
// b_No: the army marches back to the last free cell it stood on.
void AssaultScreen_Withdraw(TGUI_Object* object);

// The preview written into the army records: for every personage of both
// battle sides that the set-up left with more than 1 hit, its hits, mana and
// effects; its upkeep and hit debts cleared, so that its icon shows its
// health and not a debt mark.
void ApplyAssaultPreview(const TBattle& battle);
// Saves both armies' blocks (once) and puts them back (once); false when
// there is nothing to put back.
void SaveAssaultBlocks(int32_t army, int32_t enemy);
bool RestoreAssaultBlocks();
