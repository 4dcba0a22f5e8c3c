/*
 * Builds what the battle HUD shows from CurrentBattle and the turn driver's state, and keeps it in
 * BattleHudState. Queue keys, queue movement and the bar's filling work on their arguments; the
 * functions further down feed them from the battle and store the results. Marker changes go
 * through SetMarker to ApplyFieldMarker, which takes them to the field. The queue needs
 * RefreshInitiativeQueue to set order and targets, then repeated AnimateInitiativeQueue calls to
 * move the tiles. Opening panel 1 also fills the action bar and picks its starting spell.
 */
#include "screens/battle/hud/Duskmarch_Battle_Hud_Private.h"

#include <algorithm>
#include <cmath>

// A higher key stands nearer the front. Each round a personage's next turn lies ahead costs
// 100000: priority 50 with its turn in round 3 gives 50 - 100000 = -99950 during round 2, behind a
// priority of 10 due this round.
int32_t QueueKey(bool alive, int32_t turnPriority, int32_t personageRound, int32_t battleRound)
{
    if (!alive)
        return QueueDeadKey;
    // Worked out in 64 bits, since a difference of some 21500 rounds already overflows 32. The
    // lower clamp stops one above QueueDeadKey, so a living personage still sorts ahead of the
    // dead.
    const int64_t key = static_cast<int64_t>(turnPriority) -
                        100000LL * (static_cast<int64_t>(personageRound) - static_cast<int64_t>(battleRound));
    // A damaged round far ahead must not wrap around to the front.
    return static_cast<int32_t>(std::clamp<int64_t>(key, QueueDeadKey + 1, INT32_MAX));
}

// Gives the entries their order and target places; AnimateQueuePlace does the moving. The dead
// hold the lowest key and gather at the end, so the hidden tiles leave no gaps between the visible
// ones.
void ArrangeQueue(std::vector<TQueuePlace>& entries, int32_t now)
{
    // Stable, so that entries with equal keys keep their order and do not swap places at each
    // refresh.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TQueuePlace& a, const TQueuePlace& b) { return a.Key > b.Key; });
    for (int32_t i = 0; i < static_cast<int32_t>(entries.size()); ++i) {
        TQueuePlace& e = entries[static_cast<size_t>(i)];
        if (!e.Visible)
            continue;
        e.TargetX = 4;
        e.TargetY = QueueTargetY(i);
        // An entry that fell back re-enters from the side, the others glide from where they are.
        // When A of A, B, C drops to the end, A goes from 0 to 2 and slides in, while B and C, now
        // at 0 and 1, glide up.
        if (e.Previous < i) {
            e.Sliding = true;
        } else {
            // Starting from the present position, not the old target, lets a refresh in the middle
            // of a glide carry on without a jump.
            e.StartX = e.X;
            e.StartY = e.Y;
            e.SlideStart = now;
        }
        e.Previous = i;
    }
}

// Moves a tile in a straight line at 5 time units per pixel, computed from the start point and the
// clock, so the frequency of calls does not change the speed. From Y 100 to 160 takes 300 units;
// after 150 of them t is 0.5 and Y is 130.
void AnimateQueuePlace(TQueuePlace& e, int32_t now)
{
    // The first call after a slide is ordered only puts the tile at the side, level with its
    // target row; the next calls bring it in. StartY equals TargetY, so the motion is purely
    // horizontal.
    if (e.Sliding) {
        e.Sliding = false;
        e.X = e.StartX = QueueSlideFromX;
        e.Y = e.StartY = e.TargetY;
        e.SlideStart = now;
        return;
    }
    if (e.X == e.TargetX && e.Y == e.TargetY)
        return;
    const double dx = e.TargetX - e.StartX, dy = e.TargetY - e.StartY;
    const double duration = std::round(5.0 * std::sqrt(dx * dx + dy * dy));
    // The clamp makes the tile end exactly on its target however late the call comes, and a zero
    // duration counts as arrived instead of being divided by.
    const double t = duration > 0 ? std::clamp((now - e.SlideStart) / duration, 0.0, 1.0) : 1.0;
    e.X = static_cast<int32_t>(std::lround(e.StartX + dx * t));
    e.Y = static_cast<int32_t>(std::lround(e.StartY + dy * t));
}

// The order of the put calls is the order on the bar and also the priority when it is full: spells
// come last and are the first to be dropped. An enemy's bar stays empty.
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
    // Wait keeps its slot after it was used and is merely disabled, so the slots behind it do not
    // shift.
    put(SlotWait, 0, !source.Waited);
    if (source.CanRetreat)
        put(SlotRetreat, 0, true);
    for (const TActionBarSource::Ability& a : source.Abilities)
        put(SlotAbility, a.Number, !a.Exhausted);
    for (const int32_t item : source.Items)
        put(SlotItem, item, true);
    // The slot's value is the spell's place from 1 to 7, not the spell itself, which leaves 0 free
    // for no choice. Spells only at indexes 1 and 3 give slots with values 2 and 4.
    if (source.SpellMode)
        for (int32_t place = 0; place < 7; ++place)
            if (source.Spells[static_cast<size_t>(place)] != 0)
                put(SlotSpell, place + 1, source.SpellEnabled[static_cast<size_t>(place)]);
    return bar;
}

// ---------------------------------------------------------------------------
// The HUD's state

#include <cstring>

#include "battle/Battle.h"
#include "battle/rules/Battle_Rules.h"
#include "model/Support.h"
#include "model/personage/Personage_Rules.h"
#include "model/tables/BonusType.h"
#include "model/tables/Global.h"
#include "screens/battle/Duskmarch_BattleTurnDriverState.h"
#include "screens/battle/Duskmarch_Battle_Turn_Private.h"
#include "screens/battle/field/Duskmarch_Battle_FieldHooks_Private.h"
#include "screens/battle/hud/Duskmarch_BattleHudState.h"
#include "screens/kit/panels/Duskmarch_PersIcon.h"

TBattleHudState BattleHudState;

void ShowActionSlotSelected(int32_t slot)
{
    BattleHudState.SelectedActionSlot = slot;
}

// The index is not checked, so callers pass 1 or 2. The reference shows later changes of the panel
// too.
const TPersonagePanel& BattlePersonagePanel(int32_t panel)
{
    return BattleHudState.PersonagePanels[panel];
}

const std::array<TActionSlot, ActionSlotCount>& BattleActionSlots()
{
    return BattleHudState.ActionSlots;
}

namespace {

// Without a time source the clock stands at 0, so glides and marker angles stay still.
int32_t HudNow()
{
    return GameTimeSource != nullptr ? GameTimeSource(true) : 0;
}

bool HudPersonageInRange(int32_t side, int32_t slot)
{
    return side >= 1 && side <= 2 && slot >= 1 && slot <= 15;
}

// The clamp keeps loops over a side inside the 1..15 slots of the HUD's arrays, whatever the count
// says.
int32_t HudSideCount(const TBattle& battle, int32_t side)
{
    return std::clamp<int32_t>(battle.Sides[side].PersonageCount, 0, 15);
}

} // namespace

// Folds the many cell and event modes into three marker kinds. MarkerNone makes MarkPersonage hide
// the marker.
uint8_t MarkerKindForMode(uint8_t mode)
{
    switch (mode) {
    case mFight:
    case mFightGroup:
    case mFightLong:
    case mShoot:
    case mShootSlow:
    case mEnemy:
    case mAlly:
    case mEnemyInstantly:
        return MarkerActive;
    case mDefense:
    case mCursed:
    case mDie:
        return MarkerEnemyTarget;
    case mBlessed:
        return MarkerFriendTarget;
    default:
        return MarkerNone;
    }
}

std::string MarkerTextureName(uint8_t kind, bool aimed)
{
    switch (kind) {
    case MarkerEnemyTarget:
        return aimed ? "Selections\\Enemy_Aimed" : "Selections\\Enemy_can_be_Aimed";
    case MarkerActive:
        return "Selections\\Unit_Active";
    case MarkerFriendTarget:
        return aimed ? "Selections\\Friend_Aimed" : "Selections\\Friend_can_be_Aimed";
    default:
        return std::string();
    }
}

float MarkerEnergy(uint8_t kind)
{
    return kind == MarkerEnemyTarget ? 1.0f : 0.6f;
}

// Null outside sides 1..2 and slots 1..15; the callers rely on this as their range check.
TFieldMarker* PersonageMarker(int32_t side, int32_t slot)
{
    return HudPersonageInRange(side, slot) ? &BattleHudState.PersonageMarkers[side][slot] : nullptr;
}

// how changes the aim: 1 sets it, 2 clears it, and other values leave it as it was. Hiding a
// marker also drops its kind, so it must go through MarkPersonage to get one again.
void SetMarker(int32_t side, int32_t slot, bool shown, bool textured, int32_t how)
{
    TFieldMarker* m = PersonageMarker(side, slot);
    if (m == nullptr)
        return;
    if (how == 1)
        m->Aimed = 1;
    else if (how == 2)
        m->Aimed = 0;
    m->Shown = shown ? 1 : 0;
    // The same clock formula as in AnimateMarkers, so a newly shown marker turns in step with the
    // others.
    if (shown)
        m->Angle = static_cast<float>(HudNow()) / 2000.0f;
    else
        m->Kind = MarkerNone;
    ApplyFieldMarker(side, slot, *m, textured && shown);
}

void ClearMarker(int32_t side, int32_t slot)
{
    TFieldMarker* m = PersonageMarker(side, slot);
    if (m == nullptr)
        return;
    m->Set = 0;
    SetMarker(side, slot, false, false, 0);
}

// The latest mark of a personage wins over its kind, but the tile's highlight bits only add up;
// RefreshPersonageMarkers clears them before marking anew.
void MarkPersonage(uint8_t mode, int32_t side, int32_t slot, int32_t until)
{
    TFieldMarker* m = PersonageMarker(side, slot);
    if (m == nullptr)
        return;
    const uint8_t kind = MarkerKindForMode(mode);
    m->Kind = kind;
    const bool on = kind != MarkerNone;
    if (on) {
        m->Set = 1;
        m->Until = until;
        if (CurrentBattle) {
            const TPersonage& p = CurrentBattle->Personage(side, slot);
            // Taken at the moment of marking; AnimateMarkers itself updates just the angle.
            m->Position[0] = p.GetShownPosition(0) - 1.0f;
            m->Position[1] = 0.02f;
            m->Position[2] = p.GetShownPosition(2);
        }
        if (kind == MarkerFriendTarget)
            BattleHudState.QueueTileFlags[side][slot] |= IconBattleHighlightA;
        else if (kind == MarkerEnemyTarget)
            BattleHudState.QueueTileFlags[side][slot] |= IconBattleHighlightB;
    }
    // A mark without an end is drawn as aimed, one that ends with a timeline event as not aimed.
    SetMarker(side, slot, on, true, until == MarkerForever ? 1 : 2);
}

// The cell map holds the slot with the side in its sign: 3 is slot 3 of side 1, -4 is slot 4 of
// side 2, and 0 marks nobody.
void MarkCellPersonage(uint8_t mode, int32_t row, int32_t column)
{
    if (!CurrentBattle)
        return;
    const int32_t v = ReadCellMapInt(CurrentBattle->Cells, THexCell{row, column});
    if (v > 0)
        MarkPersonage(mode, 1, v, MarkerForever);
    else if (v < 0)
        MarkPersonage(mode, 2, -v, MarkerForever);
}

// Rebuilds the markers from nothing: from the target map while an order is awaited, otherwise from
// the timeline events still running. The tile highlights are cleared even without a battle.
void RefreshPersonageMarkers()
{
    for (auto& side : BattleHudState.QueueTileFlags)
        for (uint8_t& f : side)
            f &= static_cast<uint8_t>(~(IconBattleHighlightA | IconBattleHighlightB));
    if (!CurrentBattle)
        return;
    const TBattle& battle = *CurrentBattle;
    for (int32_t s = 1; s <= 2; ++s)
        for (int32_t n = 1; n <= HudSideCount(battle, s); ++n)
            ClearMarker(s, n);
    if (BattleTurnDriverState.Turn.State == TBattleTurnState::AwaitOrder) {
        for (int i = 0; i < CellMapSize; ++i) {
            const THexCell cell = CellMapCell(i);
            switch (battle.TargetMap[static_cast<size_t>(i)]) {
            case mFight:
            case mShoot:
            case mEnemy:
            case mEnemyInstantly:
                // The cell's own mode cannot be passed on: mFight would give the active marker,
                // while mDefense gives the enemy target's.
                MarkCellPersonage(mDefense, cell.Row, cell.Column);
                break;
            case mAlly:
                MarkCellPersonage(mBlessed, cell.Row, cell.Column);
                break;
            default:
                break;
            }
        }
        // Marked last, so the active marker replaces a target marker the selected personage may
        // have got from its own cell.
        MarkPersonage(mFight, BattleTurnDriverState.Turn.SelectedSide, BattleTurnDriverState.Turn.SelectedSlot,
                      MarkerForever);
        return;
    }
    const int32_t now = HudNow();
    const int32_t events = std::clamp<int32_t>(battle.EventCount, 0, TimelineCapacity);
    for (int32_t e = 1; e <= events; ++e) {
        const TTimelineEvent& ev = battle.Events[e];
        // Finished events leave no mark. Where several running events name one personage, the
        // later in the list decides its marker.
        if (ev.Finish > now)
            MarkPersonage(ev.Mode, ev.Side, ev.Slot, ev.Finish);
    }
}

// Returns whether a marker is shown, that is, whether there is anything to turn. The angle comes
// from the clock and not from steps per call.
bool AnimateMarkers()
{
    bool any = false;
    const float angle = static_cast<float>(HudNow()) / 2000.0f;
    for (int32_t s = 1; s <= 2; ++s)
        for (int32_t n = 1; n <= 15; ++n) {
            TFieldMarker& m = BattleHudState.PersonageMarkers[s][n];
            if (m.Shown == 0)
                continue;
            any = true;
            m.Angle = angle;
            ApplyFieldMarker(s, n, m, false);
        }
    return any;
}

// Moves the selection from one personage to another: the old one loses its tile flag and aim, the
// new one gains both. Anything out of range becomes 0, 0, which means nobody.
void SetHighlightedPersonage(int32_t side, int32_t slot)
{
    if (!HudPersonageInRange(side, slot))
        side = slot = 0;
    if (side == BattleHudState.HighlightedPersonage.Side && slot == BattleHudState.HighlightedPersonage.Slot)
        return;
    const THighlighted before = BattleHudState.HighlightedPersonage;
    BattleHudState.HighlightedPersonage = THighlighted{side, slot};
    if (HudPersonageInRange(before.Side, before.Slot)) {
        BattleHudState.QueueTileFlags[before.Side][before.Slot] &= static_cast<uint8_t>(~IconSelected);
        const TFieldMarker& m = BattleHudState.PersonageMarkers[before.Side][before.Slot];
        // Passing the marker's own Shown back changes the aim without showing a hidden marker or
        // hiding a shown one.
        SetMarker(before.Side, before.Slot, m.Shown != 0, true, 2);
    }
    if (side != 0) {
        BattleHudState.QueueTileFlags[side][slot] |= IconSelected;
        SetMarker(side, slot, BattleHudState.PersonageMarkers[side][slot].Shown != 0, true, 1);
    }
}

// ---------------------------------------------------------------------------
// The initiative queue

void UpdateQueueEntry(int32_t side, int32_t slot)
{
    if (!CurrentBattle || !HudPersonageInRange(side, slot))
        return;
    const TBattle& battle = *CurrentBattle;
    const TPersonage& p = battle.Personage(side, slot);
    // Each personage has at most one entry: an existing one gets a new key, and only when none is
    // found is one added below. The dead keep their entry, invisible and with the lowest key.
    for (TQueuePlace& e : BattleHudState.InitiativeQueue) {
        if (e.Side != side || e.Slot != slot)
            continue;
        const bool alive = p.Hits > 0;
        e.Key = QueueKey(alive, battle.GetTurnPriority(side, slot), p.NextTurnRound, battle.Round);
        if (!alive)
            e.Visible = false;
        return;
    }
    // Empty slots and personages already dead at their first update get no entry.
    if (p.UnitType == 0 || p.Hits <= 0)
        return;
    TQueuePlace e;
    e.Side = side;
    e.Slot = slot;
    e.Visible = true;
    e.Sliding = true;
    e.Key = battle.GetTurnPriority(side, slot);
    e.Previous = QueueNewEntry;
    BattleHudState.InitiativeQueue.push_back(e);
}

// All keys are renewed before the single sort, so entries are compared on the same state of the
// battle. Once the battle is over the queue keeps its last order.
void RefreshInitiativeQueue()
{
    if (!CurrentBattle || CurrentBattle->Over != 0)
        return;
    for (int32_t s = 1; s <= 2; ++s)
        for (int32_t n = 1; n <= HudSideCount(*CurrentBattle, s); ++n)
            UpdateQueueEntry(s, n);
    ArrangeQueue(BattleHudState.InitiativeQueue, HudNow());
}

void AnimateInitiativeQueue()
{
    const int32_t now = HudNow();
    for (TQueuePlace& e : BattleHudState.InitiativeQueue)
        if (e.Visible)
            AnimateQueuePlace(e, now);
}

// The flags go with the tiles, IconSelected included.
void ClearInitiativeQueue()
{
    BattleHudState.InitiativeQueue.clear();
    std::memset(BattleHudState.QueueTileFlags, 0, sizeof BattleHudState.QueueTileFlags);
}

// ---------------------------------------------------------------------------
// The panels and the action bar

TActionBarSource ActionBarSourceFor(const TBattle& battle, const TBattleDecision& decision, int32_t side, int32_t slot)
{
    TActionBarSource src;
    if (!HudPersonageInRange(side, slot))
        return src;
    src.Enemy = battle.Sides[side].PlayerControlled == 0;
    const TPersonage& p = battle.Personage(side, slot);
    src.Waited = p.Waited != 0;
    // The retreat cell the engine found for the player's personage, while
    // the battle's rules let a personage retreat at all.
    const THexCell retreat = decision.SecondCell;
    src.CanRetreat = UseRetreat && retreat.Column >= 1;
    // The personage's active abilities by their place; one taken puts the
    // personage in its stance, and none is taken again while it stands in one.
    for (int32_t i = 1; i <= std::clamp<int32_t>(p.AbilityCount, 0, 6); ++i)
        if (p.Abilities[i] != 0)
            src.Abilities.push_back(TActionBarSource::Ability{i, p.Stance != 0});
    // The belt list names one of two belt places, kept in Equipment 9 and 10: a value of 2 leads
    // to Equipment[10]. The source gets the position in the belt list, not the equipment place,
    // and potions whose item is not found are left out.
    const int32_t belt = std::clamp<int32_t>(p.BeltPotionCount, 0, 4);
    for (int32_t j = 1; j <= belt; ++j) {
        const int32_t k = p.BeltPotionSlots[j];
        if (k >= 1 && k <= 2 && FindItem(p.Equipment[8 + k]) != nullptr)
            src.Items.push_back(j);
    }
    src.SpellMode = p.AttackMode == mSpell;
    // The personage counts spells from 1, the source from 0; FillActionBar adds the 1 back. Spell
    // 3 travels through index 2 and comes out as slot value 3.
    for (int32_t i = 1; i <= 7; ++i) {
        src.Spells[static_cast<size_t>(i - 1)] = p.Spells[i].Spell;
        src.SpellEnabled[static_cast<size_t>(i - 1)] = p.SpellHasTargets[i] != 0;
    }
    return src;
}

// Takes the personage's last choice, then the decision's spell, then the first enabled spell,
// skipping disabled ones. The result is an index into the bar, not a spell place: with wait, an
// ability and spells 2 and 5 on the bar, a last choice of 5 gives 3.
int32_t InitialSpellSelection(const std::array<TActionSlot, ActionSlotCount>& bar, int32_t lastChosen,
                              int32_t decisionSpell)
{
    auto find = [&bar](int32_t place) {
        for (int32_t i = 0; i < ActionSlotCount; ++i)
            if (bar[static_cast<size_t>(i)].Kind == SlotSpell && bar[static_cast<size_t>(i)].Value == place &&
                bar[static_cast<size_t>(i)].Enabled)
                return i;
        return -1;
    };
    if (lastChosen > 0 && find(lastChosen) >= 0)
        return find(lastChosen);
    if (decisionSpell > 0 && find(decisionSpell) >= 0)
        return find(decisionSpell);
    for (int32_t i = 0; i < ActionSlotCount; ++i)
        if (bar[static_cast<size_t>(i)].Kind == SlotSpell && bar[static_cast<size_t>(i)].Enabled)
            return i;
    return -1;
}

void UpdatePanelStats(int32_t panel)
{
    if (panel < 1 || panel > 2 || !CurrentBattle)
        return;
    TPersonagePanel& pp = BattleHudState.PersonagePanels[panel];
    if (!pp.Shows)
        return;
    const TBattle& battle = *CurrentBattle;
    const TPersonage& p = battle.Personage(pp.Side, pp.Slot);
    // ShowPersonagePanel compares this copy with the personage's hits to tell whether the panel is
    // out of date.
    pp.Hits = p.Hits;
    switch (p.AttackMode) {
    case mSpell:
        pp.Second = p.Mana;
        pp.AttackIcon = TPanelAttackIcon::Spell;
        break;
    case mFight:
        pp.Second = battle.GetPersonageStat(pp.Side, pp.Slot, statAttackBlow);
        pp.AttackIcon = TPanelAttackIcon::Melee;
        break;
    case mShoot:
        pp.Second = battle.GetPersonageStat(pp.Side, pp.Slot, statAttackShot);
        pp.AttackIcon = TPanelAttackIcon::Shooting;
        break;
    default:
        // -1 stands for no second value in the other attack modes.
        pp.Second = -1;
        pp.AttackIcon = TPanelAttackIcon::Default;
        break;
    }
}

// A side or slot of -1 closes the panel; 0 or another value out of range leaves it as it was. Only
// panel 1 owns the action bar, so only it clears or fills the slots.
void ShowPersonagePanel(int32_t panel, int32_t side, int32_t slot, bool active)
{
    if (panel < 1 || panel > 2)
        return;
    TPersonagePanel& pp = BattleHudState.PersonagePanels[panel];
    if (side == -1 || slot == -1) {
        pp.Shows = false;
        pp.Side = pp.Slot = 0;
        if (panel == 1) {
            BattleHudState.ActionSlots = {};
            BattleHudState.SelectedActionSlot = -1;
        }
        return;
    }
    if (!CurrentBattle || CurrentBattle->Over != 0 || side == 0 || slot == 0 || !HudPersonageInRange(side, slot))
        return;
    const TBattle& battle = *CurrentBattle;
    const TPersonage& p = battle.Personage(side, slot);
    // An unchanged personage is skipped unless active is set, because its bar can change, by
    // waiting for example, while its hits stay the same.
    if (!active && pp.Shows && pp.Side == side && pp.Slot == slot && pp.Hits == p.Hits)
        return;
    pp.Shows = true;
    pp.Side = side;
    pp.Slot = slot;
    ++pp.Shown;
    // Must follow the assignments above: it reads the panel's side and slot and does nothing while
    // Shows is false.
    UpdatePanelStats(panel);
    if (panel != 1)
        return;
    BattleHudState.ActionSlots = FillActionBar(ActionBarSourceFor(battle, BattleDecision, side, slot));
    // Comes after the bar is filled, since the selection is an index into the new slots.
    BattleHudState.SelectedActionSlot = InitialSpellSelection(
        BattleHudState.ActionSlots, BattleHudState.LastSpellChoice[side][slot], BattleDecision.SpellSlot);
}

// Resets the stored state only and makes no ApplyFieldMarker call. With the highlight back at
// nobody, the next SetHighlightedPersonage for the same personage is not taken for a repeat.
void ResetBattleHud()
{
    for (auto& side : BattleHudState.PersonageMarkers)
        for (TFieldMarker& m : side)
            m = TFieldMarker{};
    BattleHudState.HighlightedPersonage = THighlighted{};
    ClearInitiativeQueue();
    BattleHudState.PersonagePanels[1] = BattleHudState.PersonagePanels[2] = TPersonagePanel{};
    BattleHudState.ActionSlots = {};
    BattleHudState.SelectedActionSlot = -1;
    std::memset(BattleHudState.LastSpellChoice, 0, sizeof BattleHudState.LastSpellChoice);
}
