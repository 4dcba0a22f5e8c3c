/*
 * Computes the turn queue's order and icon movement, and the contents of the action bar.
 * ArrangeQueue sets targets and slide starts from the keys, and AnimateQueuePlace then moves each
 * entry every frame, both on the same clock.
 */
#include "screens/battle/Duskmarch_Battle_Hud.h"

#include <algorithm>
#include <cmath>

int32_t QueueKey(bool alive, int32_t turnPriority, int32_t personageRound, int32_t battleRound)
{
    if (!alive)
        return QueueDeadKey;
    // Priority 250 one round ahead gives -99750. The clamp also keeps every living personage above
    // the dead key.
    const int64_t key = static_cast<int64_t>(turnPriority) -
                        100000LL * (static_cast<int64_t>(personageRound) - static_cast<int64_t>(battleRound));
    // A damaged round far ahead must not wrap around to the front.
    return static_cast<int32_t>(std::clamp<int64_t>(key, QueueDeadKey + 1, INT32_MAX));
}

void ArrangeQueue(std::vector<TQueuePlace>& entries, int32_t now)
{
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TQueuePlace& a, const TQueuePlace& b) { return a.Key > b.Key; });
    for (int32_t i = 0; i < static_cast<int32_t>(entries.size()); ++i) {
        TQueuePlace& e = entries[static_cast<size_t>(i)];
        // A hidden entry still takes up its place, so the entries after it leave a gap.
        if (!e.Visible)
            continue;
        e.TargetX = 4;
        e.TargetY = QueueTargetY(i);
        // A new entry's Previous is huge, so it lands in the other branch, yet it still slides in
        // because Sliding starts out true.
        if (e.Previous < i) {
            e.Sliding = true;
        } else {
            e.StartX = e.X;
            e.StartY = e.Y;
            e.SlideStart = now;
        }
        e.Previous = i;
    }
}

void AnimateQueuePlace(TQueuePlace& e, int32_t now)
{
    if (e.Sliding) {
        e.Sliding = false;
        // From -120 to 4 is 124 pixels, so the slide takes 620 ms and stands at -58 after 310 ms.
        e.X = e.StartX = QueueSlideFromX;
        e.Y = e.StartY = e.TargetY;
        e.SlideStart = now;
        return;
    }
    if (e.X == e.TargetX && e.Y == e.TargetY)
        return;
    const double dx = e.TargetX - e.StartX, dy = e.TargetY - e.StartY;
    const double duration = std::round(5.0 * std::sqrt(dx * dx + dy * dy));
    // A zero distance jumps to the target instead of dividing by zero.
    const double t = duration > 0 ? std::clamp((now - e.SlideStart) / duration, 0.0, 1.0) : 1.0;
    e.X = static_cast<int32_t>(std::lround(e.StartX + dx * t));
    e.Y = static_cast<int32_t>(std::lround(e.StartY + dy * t));
}

std::array<TActionSlot, ActionSlotCount> FillActionBar(const TActionBarSource& source)
{
    std::array<TActionSlot, ActionSlotCount> bar{};
    if (source.Enemy)
        return bar;
    size_t n = 0;
    // Wait, retreat, abilities, items and spells together are not bounded:
    // the bar keeps what fits.
    auto put = [&bar, &n](uint8_t kind, int32_t value, bool enabled) {
        if (n < bar.size())
            bar[n++] = TActionSlot{kind, value, enabled};
    };
    // Wait always takes the first slot and is merely disabled once used.
    put(SlotWait, 0, !source.Waited);
    if (source.CanRetreat)
        put(SlotRetreat, 0, true);
    for (const TActionBarSource::Ability& a : source.Abilities)
        put(SlotAbility, a.Number, !a.Exhausted);
    for (const int32_t item : source.Items)
        put(SlotItem, item, true);
    if (source.SpellMode)
        for (int32_t place = 0; place < 7; ++place)
            if (source.Spells[static_cast<size_t>(place)] != 0)
                put(SlotSpell, place + 1, source.SpellEnabled[static_cast<size_t>(place)]);
    return bar;
}
