// The battle HUD's rules: the initiative queue down the left edge (the
// order of the personages' turns, each entry's place and its slide to it) and
// the acting personage's action bar (which slots, in which order, enabled).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

inline constexpr int32_t QueueNewEntry = 1000000;
inline constexpr int32_t QueueDeadKey = -100000000;
inline constexpr int32_t QueueSlideFromX = -120;

struct TQueuePlace {
    int32_t Side = 0, Slot = 0;
    bool Visible = true;
    bool Sliding = true; // slides in from the left at its next frame
    int32_t Previous = QueueNewEntry;
    int32_t Key = 0;
    int32_t TargetX = 0, TargetY = 0;
    int32_t StartX = 0, StartY = 0, SlideStart = 0;
    int32_t X = 0, Y = 0; // where the icon stands now
};

// A living personage's key: its turn priority, a round behind for each round
// its turn lies ahead of the battle's; a dead one goes last.
int32_t QueueKey(bool alive, int32_t turnPriority, int32_t personageRound, int32_t battleRound);
// The y an entry at place i slides to (the first stands higher).
inline int32_t QueueTargetY(int32_t i)
{
    return 96 + 102 * i - (i == 0 ? 50 : 0);
}
// Sorts by key, highest first (equal keys keep their order), and gives each
// visible entry its target; an entry that moved down slides in again from
// the left, any other starts from where it stands at now.
void ArrangeQueue(std::vector<TQueuePlace>& entries, int32_t now);
// One frame of an entry's slide: straight to the target, 5 ms a pixel.
void AnimateQueuePlace(TQueuePlace& entry, int32_t now);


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

// What the bar is filled from.
struct TActionBarSource {
    bool Enemy = false;    // an enemy personage: the bar stays empty
    bool Waited = false;   // has waited this round
    bool CanRetreat = false; // the retreat flag with a retreat cell of column 1 or more
    struct Ability {
        int32_t Number = 0;
        bool Exhausted = false;
    };
    std::vector<Ability> Abilities;
    std::vector<int32_t> Items; // usable item places
    bool SpellMode = false;
    // The seven spell places: the spell (0 none) and whether the engine
    // allows it now.
    std::array<int32_t, 7> Spells{};
    std::array<bool, 7> SpellEnabled{};
};

// Wait, retreat, abilities, items, spells in that order; filling stops at
// the last slot.
std::array<TActionSlot, ActionSlotCount> FillActionBar(const TActionBarSource& source);
