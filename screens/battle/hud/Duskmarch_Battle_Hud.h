// The battle HUD's rules: the initiative queue down the left edge (the
// order of the personages' turns, each entry's place and its slide to it) and
// the acting personage's action bar (which slots, in which order, enabled).
// What only the battle's own files use is in Duskmarch_Battle_Hud_Private.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "screens/Duskmarch_ScreenInterfaces.h"

inline constexpr int32_t ActionSlotCount = 19;

enum TActionSlotKind : uint8_t {
    SlotEmpty = 0,
    SlotSpell = 1,
    SlotItem = 2,
    SlotAbility = 3,
    SlotWait = 4,
    SlotRetreat = 5,
};

struct TActionSlot {
    uint8_t Kind = SlotEmpty;
    int32_t Value = 0;
    bool Enabled = false;
};

// ---------------------------------------------------------------------------
// The HUD's state during a battle: markers, the highlighted personage, the
// queue, the two panels and the action bar. The functions work on
// CurrentBattle and BattleDecision; the window's objects (icons, sprites,
// slot buttons) are touched only once the HUD has been created in a window,
// so the turn driver runs the same with and without one.

class TBattle;
struct TBattleDecision;

// The two personage panels. The attack's icon follows the attack mode: a
// spell caster's shows the weapon icon.
enum class TPanelAttackIcon : uint8_t { Default, Spell, Melee, Shooting };
struct TPersonagePanel {
    bool Shows = false;
    int32_t Side = 0, Slot = 0;
    int32_t Hits = 0;    // the hit points it shows
    int32_t Second = -1; // the mana or attack it shows, -1 none
    TPanelAttackIcon AttackIcon = TPanelAttackIcon::Default;
    int32_t Shown = 0; // how many times it took a personage (for tests: a repeat does nothing)
};
// What panel 1 or 2 shows now.
const TPersonagePanel& BattlePersonagePanel(int32_t panel);

// The action bar of panel 1 as it stands.
const std::array<TActionSlot, ActionSlotCount>& BattleActionSlots();
