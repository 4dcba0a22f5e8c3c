// The battle HUD's state: the field markers, the highlighted personage, the
// initiative queue and its tiles' flags, the personage panels and the action
// bar. Written by the HUD (screens/battle/hud/) only; others read the panels
// and slots through BattlePersonagePanel and BattleActionSlots.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "screens/battle/hud/Duskmarch_Battle_Hud_Private.h"

struct TBattleHudState {
    // Markers of sides 1 and 2, slots 1..15.
    TFieldMarker PersonageMarkers[3][16];
    THighlighted HighlightedPersonage;
    // The queue's entries and the flags of each personage's battle tile
    // (IconSelected, IconBattleHighlightA/B of the kit).
    std::vector<TQueuePlace> InitiativeQueue;
    uint8_t QueueTileFlags[3][16] = {};
    TPersonagePanel PersonagePanels[3]; // 1 and 2
    // The action bar of panel 1 and the slot selected in it (-1 none).
    std::array<TActionSlot, ActionSlotCount> ActionSlots{};
    int32_t SelectedActionSlot = -1;
    // The spell slot each personage chose last (0 none), per side and slot.
    int32_t LastSpellChoice[3][16] = {};
};
extern TBattleHudState BattleHudState;
