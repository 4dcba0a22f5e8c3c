/*
 * Turns what lies under the cursor, clicks and action-slot choices into the acting personage's
 * BattleDecision, and shows the player what a click would do. Two raw picks are decoded into a
 * TCursorTarget kept in BattleInputState; ShowCursorTarget draws from it and GiveOrder writes it
 * into the decision. The functions that take a battle and a decision hold the rules, while the
 * window's calls bind them to CurrentBattle and BattleDecision and, where orders are concerned,
 * work only while the turn awaits one. A choice that completes the decision goes on to
 * PerformBattleDecision; a spell slot leaves it open until a target is clicked.
 */
#include "screens/battle/Duskmarch_Battle_Input_Private.h"

#include <algorithm>

#include "battle/rules/Battle_Field.h"
#include "engine/files/QX9_System_Ini.h"
#include "model/Support.h"
#include "model/save/BetaLog.h"
#include "model/tables/BonusType.h"
#include "model/tables/Global.h"
#include "model/tables/Global_Texts.h"
#include "platform/os/OS.h"
#include "screens/battle/Duskmarch_BattleInputState.h"
#include "screens/battle/Duskmarch_BattleTurnDriverState.h"
#include "screens/battle/hud/Duskmarch_BattleHudState.h"
#include "screens/battle/hud/Duskmarch_Battle_Hud_Private.h"
#include "screens/battle/Duskmarch_Battle_Log_Private.h"
#include "screens/battle/Duskmarch_Battle_Turn_Private.h"
#include "screens/battle/hud/Duskmarch_Battle_HudWindow_Private.h"
#include "screens/kit/Duskmarch_SharedTables.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_HintTexts.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/battle/field/Duskmarch_Battle_FieldHooks_Private.h"

SCREEN_INTERFACE_INSTANCE(TBattleInputHooks, BattleInputHooks);
TBattleInputState BattleInputState;

// Only the flag drops: CursorTarget keeps its old contents, so a reader has to ask
// BattleCursorHasTarget before using them.
void ForgetCursorTarget()
{
    BattleInputState.CursorHasTarget = false;
}

const TCursorTarget& BattleCursorTarget()
{
    return BattleInputState.CursorTarget;
}

bool BattleCursorHasTarget()
{
    return BattleInputState.CursorHasTarget;
}

namespace {

// A decoded pick, with the personage checked against the side's count and
// its life.
TPickTarget InputDecode(const TBattle& battle, uint32_t id)
{
    TPickTarget t = DecodePick(id);
    if (t.Kind == TPickKind::Personage) {
        // The count is held to 0..15 and the slot compared with it before the personage is read,
        // so a slot past the side's count is never looked up. A dead personage becomes an empty
        // pick, not a pick of the cell it lies on.
        const int32_t count = std::clamp<int32_t>(battle.Sides[t.Side].PersonageCount, 0, 15);
        if (t.Slot > count || battle.Personage(t.Side, t.Slot).Hits <= 0)
            t = TPickTarget{};
    }
    return t;
}

// Sides count from 1 to 2 and slots from 1 to 15, so a decision with a zero side or slot fails
// here before either is used as an index.
bool ActorInRange(const TBattleDecision& d)
{
    return d.Side >= 1 && d.Side <= 2 && d.Slot >= 1 && d.Slot <= 15;
}

// Whether the chosen spell of the actor may take an empty cell.
bool SpellTakesCell(const TBattle& battle, const TBattleDecision& d)
{
    const TPersonage& p = battle.Personage(d.Side, d.Slot);
    // The slot is tested before it indexes Spells, and the spell number below before it indexes
    // SpellTable. An actor in another attack mode takes no cell, even with a spell slot still set.
    if (p.AttackMode != mSpell || d.SpellSlot < 1 || d.SpellSlot > 7)
        return false;
    const int32_t spell = p.Spells[d.SpellSlot].Spell;
    if (spell < 1 || spell > SpellMax)
        return false;
    // The three conditions are numbered from 1, and a single one equal to 11 is enough.
    for (int32_t i = 1; i <= 3; ++i)
        if (SpellTable[spell].Condition[i] == 11)
            return true;
    return false;
}

// Without the texts the key itself is shown, widened character by character, which suits plain
// ASCII keys.
std::u16string InputHint(const std::string& key)
{
    if (TextsIni == nullptr)
        return std::u16string(key.begin(), key.end());
    return GetLocalizedText(*TextsIni, "Hints", key);
}

// The narrow form exists for FormatForecast, which takes a plain function returning std::string.
std::string InputHintAnsi(const std::string& key)
{
    return WideToGameAnsi(InputHint(key));
}

// The forecast text last laid out in the hint: the cursor's target is
// shown every frame, the hint is laid out again only when its text changes.
std::string ShownForecast;

// The remembered text goes together with the hint; otherwise the same forecast, asked for again
// while the main hint shows something else, would be taken for already shown.
void CloseForecastHint()
{
    ShownForecast.clear();
    MainHint().Close();
}

void ShowForecastHint(const std::string& text)
{
    // Equal text alone is not enough: if the hint was closed elsewhere in the meantime, the same
    // forecast has to be laid out again.
    if (text == ShownForecast && MainHint().State == HintShown)
        return;
    ShownForecast = text;
    const std::u16string wide = OS_AnsiToWide(text);
    if (BattleInputState.ForecastHintOwner != nullptr)
        ShowHintTextAt(wide, BattleInputState.ForecastHintOwner);
    else
        ShowHintText(wide);
    MainHint().Pin();
}

} // namespace

bool IsMeleeActor(const TBattle& battle, int32_t side, int32_t slot)
{
    return battle.Personage(side, slot).AttackMode == mFight;
}

// The target is reset first, so a false result leaves it empty. A true result does not promise a
// strike: a melee target may come back with Direction 0, which the callers have to test for.
bool ResolvePick(const TBattle& battle, const TBattleDecision& decision, uint32_t indexPick, uint32_t directPick,
                 TCursorTarget& t)
{
    t = TCursorTarget{};
    if (!ActorInRange(decision))
        return false;
    const TPickTarget index = InputDecode(battle, indexPick);
    const TPickTarget direct = InputDecode(battle, directPick);
    // A cell counts only when neither pass hit a living personage. The direction pass's cell is
    // preferred, and the personage pass's is used when the other gave none.
    if (index.Kind != TPickKind::Personage && direct.Kind != TPickKind::Personage) {
        const TPickTarget& cell = direct.Kind == TPickKind::Cell ? direct : index;
        if (cell.Kind != TPickKind::Cell || !SpellTakesCell(battle, decision))
            return false;
        t.Cell = THexCell{cell.Row, cell.Column};
        t.CellOnly = true;
        return true;
    }
    // -1 means that no sector of the hex is known, so the approach is left to the search further
    // down.
    int32_t subHex = -1;
    bool pickedDirectly = false;
    if (index.Kind == TPickKind::Personage) {
        t.Side = index.Side;
        t.Slot = index.Slot;
        pickedDirectly = true;
        // The sector belongs to the personage the direction pass hit. When the two passes name
        // different personages it says nothing about the chosen one, so it is dropped.
        if (direct.Kind == TPickKind::Personage && direct.Side == index.Side && direct.Slot == index.Slot)
            subHex = direct.SubHex;
    } else {
        t.Side = direct.Side;
        t.Slot = direct.Slot;
        subHex = direct.SubHex;
    }
    t.Cell = battle.PersonageCell(t.Side, t.Slot);
    const int32_t as = decision.Side, an = decision.Slot;
    // Shooters, casters and picks on the actor's own side need no approach cell; they return with
    // Melee false and Direction 0.
    if (!IsMeleeActor(battle, as, an) || t.Side == as)
        return true;

    t.Melee = true;
    const THexCell actorCell = battle.PersonageCell(as, an);
    // A cell is usable when its value in PlayerMoveMap does not exceed this limit, and bLevitation
    // changes the limit. The reach is the last direction tried: 1..6 normally, 1..18 with bPike.
    const int32_t limit = battle.HasBonus(as, an, bLevitation) ? MapFree : NoApproach;
    const int32_t reach = battle.HasBonus(as, an, bPike) ? 18 : 6;
    // Tests one direction and leaves its cell in from. The range check comes first, so a direction
    // of 0 is refused without a neighbour lookup. The actor's own cell passes whatever the map
    // holds, because striking from there needs no move.
    auto usable = [&](int32_t d, THexCell& from) {
        if (d < 1 || d > reach || !battle.GetNeighbourCell(t.Cell, d, from))
            return false;
        if (from.Row == actorCell.Row && from.Column == actorCell.Column)
            return true;
        return ReadCellMapInt(battle.PlayerMoveMap, from) <= limit;
    };
    THexCell from{0, 0};
    int32_t chosen = 0;
    // With the long reach the fine direction of the sector is tried first, then the coarse one.
    // The coarse one is also the only try for an actor with the short reach.
    if (subHex >= 0 && subHex < PickSubHexes) {
        if (reach == 18 && usable(HexSectorDirectionFine[subHex], from))
            chosen = HexSectorDirectionFine[subHex];
        else if (usable(HexSectorDirection[subHex], from))
            chosen = HexSectorDirection[subHex];
    }
    // The side pointed at is out of reach (beyond the limit in the actor's
    // map, which keeps only the shortest approaches): the strike comes from
    // the only side reached, or, for a figure pointed at, from the nearest.
    if (chosen == 0) {
        int32_t reachable = 0, only = 0, nearest = 0, best = 0;
        for (int32_t d = 1; d <= reach; ++d) {
            THexCell c;
            if (!usable(d, c))
                continue;
            ++reachable;
            only = d;
            const int32_t distance = GetHexDistance(c, actorCell);
            // The strict comparison keeps the lowest direction on a tie. If directions 2, 4 and 5
            // are usable at distances 3, 1 and 1, reachable is 3 and nearest is 4: a figure
            // pointed at directly is struck from 4, while a pick from the direction pass alone
            // chooses nothing.
            if (nearest == 0 || distance < best) {
                nearest = d;
                best = distance;
            }
        }
        if (reachable == 1)
            chosen = only;
        else if (pickedDirectly)
            chosen = nearest;
    }
    // No approach chosen: it is still the personage under the cursor (the
    // panel names it), a melee target with no side to strike from, so no
    // arrow, no forecast and no order.
    if (chosen == 0 || !usable(chosen, from))
        return true;
    // The check just above also refilled from: the search wrote its cells into a local, and a
    // refused sector may have left another cell there. Approach therefore belongs to the chosen
    // direction.
    t.Direction = chosen;
    t.Approach = from;
    t.Angle = DirectionArrowAngle(chosen);
    return true;
}

// Works in a fixed order: first whether the actor has anything to aim at, then whether there is a
// target, then whether the map allows it. The decision is changed only after all the refusals, so
// an ignored click leaves it as it was.
bool GiveOrderAt(TBattle& battle, TBattleDecision& decision, const TCursorTarget* target)
{
    if (!ActorInRange(decision))
        return false;
    // Modes 0 and 1 in TargetMap offer no action. If the whole map holds nothing else, any click
    // lets the turn go on, even one without a target.
    const bool anything = std::any_of(battle.TargetMap.begin(), battle.TargetMap.end(),
                                      [](uint8_t mode) { return mode != 0 && mode != 1; });
    if (!anything)
        return true; // nothing to do: the turn goes on with the engine's decision
    if (target == nullptr)
        return false;
    const THexCell cell = target->Cell;
    const uint8_t mode = ReadCellMapByte(battle.TargetMap, cell);
    // A melee target with no side to strike from gives no order.
    if (mode == 0 || mode == 1 || (target->Melee && target->Direction == 0))
        return false;
    // A cell target names no personage, so side and slot are zeroed and the cell alone carries the
    // aim.
    decision.TargetSide = target->CellOnly ? 0 : target->Side;
    decision.TargetSlot = target->CellOnly ? 0 : target->Slot;
    decision.Mode = mode;
    decision.MoveCell = cell;
    if (target->Melee) {
        TBattleSlotState& state = battle.SlotState(decision.Side, decision.Slot);
        ClearPreparedAction(state);
        state.Mode = mFight;
        // The sign tells the sides apart: slot 4 of the actor's own side is stored as 4, slot 4 of
        // the other side as -4.
        state.Target = target->Side == decision.Side ? target->Slot : -target->Slot;
        // The target's cell already stands in MoveCell, while the cell to strike from is passed
        // separately. The slot's state is filled before this call.
        battle.DecideFromClick(battle.PlayerMoveMap, target->Approach, decision);
    } else {
        decision.ClickCell = cell;
    }
    return true;
}

// Wait, retreat and every kind not named here share the value 52.
uint8_t ActionSlotTelemetryKind(uint8_t kind)
{
    switch (kind) {
    case SlotSpell:
        return 28;
    case SlotItem:
        return 29;
    case SlotAbility:
        return 30;
    default:
        return 52;
    }
}

bool ChooseActionSlot(TBattle& battle, TBattleDecision& decision, uint8_t kind, int32_t value)
{
    if (!ActorInRange(decision))
        return false;
    switch (kind) {
    case SlotSpell:
        // The choice is also remembered for this side and slot, apart from the decision. The false
        // result keeps the decision from being performed before GiveOrderAt adds the target.
        BattleHudState.LastSpellChoice[decision.Side][decision.Slot] = value;
        decision.SpellSlot = value;
        battle.MarkSpellTargets(decision.Side, decision.Slot, value);
        return false;
    case SlotWait:
        decision.Mode = mWait;
        decision.TargetSide = decision.TargetSlot = 0;
        decision.MoveCell = THexCell{0, 0};
        return true;
    case SlotRetreat: {
        // The way out is taken from SecondCell, which has to be filled before the retreat slot is
        // chosen.
        const THexCell retreat{decision.SecondCell.Row, decision.SecondCell.Column};
        decision.MoveCell = retreat;
        decision.Mode = mRetreat;
        return true;
    }
    case SlotAbility:
        decision.Mode = mAction;
        decision.AbilityIndex = value;
        decision.TargetSide = decision.TargetSlot = 0;
        decision.MoveCell = THexCell{0, 0};
        return true;
    // Unlike waiting or an ability, an item leaves the decision's target and move cell as they
    // are.
    case SlotItem:
        decision.Mode = mPotion;
        decision.ItemIndex = value;
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// The window's calls

bool ResolvePick(int32_t x, int32_t y)
{
    // The flag drops before any check, so each early return means no target and a stale one cannot
    // be clicked.
    BattleInputState.CursorHasTarget = false;
    if (!CurrentBattle || BattleTurnDriverState.Turn.State != TBattleTurnState::AwaitOrder)
        return false;
    uint32_t index = 0, direct = 0;
    if (!ReadArenaPicks(x, y, index, direct))
        return false;
    return ResolveCursorPick(index, direct);
}

bool ResolveCursorPick(uint32_t indexPick, uint32_t directPick)
{
    BattleInputState.CursorHasTarget = false;
    if (!CurrentBattle || BattleTurnDriverState.Turn.State != TBattleTurnState::AwaitOrder)
        return false;
    BattleInputState.CursorHasTarget =
        ResolvePick(*CurrentBattle, BattleDecision, indexPick, directPick, BattleInputState.CursorTarget);
    return BattleInputState.CursorHasTarget;
}

// Does not ask whether an order is awaited, so it answers at any stage of the turn. Both passes
// are read, but only the first is decoded. Side and slot are 0 whenever the result is false.
bool PersonageUnderCursor(int32_t x, int32_t y, int32_t& side, int32_t& slot)
{
    side = slot = 0;
    uint32_t index = 0, direct = 0;
    if (!CurrentBattle || !ReadArenaPicks(x, y, index, direct))
        return false;
    const TPickTarget t = InputDecode(*CurrentBattle, index);
    if (t.Kind != TPickKind::Personage)
        return false;
    side = t.Side;
    slot = t.Slot;
    return true;
}

void GiveOrder()
{
    if (!CurrentBattle || BattleTurnDriverState.Turn.State != TBattleTurnState::AwaitOrder)
        return;
    // A missing target is passed on as nullptr instead of being refused here, because GiveOrderAt
    // still accepts such a click when the actor has nothing to aim at.
    if (GiveOrderAt(*CurrentBattle, BattleDecision,
                    BattleInputState.CursorHasTarget ? &BattleInputState.CursorTarget : nullptr))
        PerformBattleDecision();
}

void ShowCursorTarget()
{
    if (!CurrentBattle)
        return;
    TBattle& battle = *CurrentBattle;
    // A cell target has no personage to highlight or describe, so the same clearing serves it and
    // an empty cursor.
    if (!BattleInputState.CursorHasTarget || BattleInputState.CursorTarget.CellOnly) {
        SetHighlightedPersonage(0, 0);
        PlaceDirectionArrow(false, 0, THexCell{0, 0});
        CloseForecastHint();
        if (BattleTurnDriverState.Turn.State == TBattleTurnState::AwaitOrder)
            ShowPersonagePanel(2, -1, -1, false);
        if (!BattleInputState.CursorHasTarget)
            return;
    }
    const TCursorTarget& t = BattleInputState.CursorTarget;
    if (!t.CellOnly) {
        SetHighlightedPersonage(t.Side, t.Slot);
        // The arrow is drawn only for a melee target on side 2 that has a side to strike from;
        // other targets hide it.
        PlaceDirectionArrow(t.Melee && t.Direction != 0 && t.Side == 2, t.Angle, t.Approach);
        if (BattleTurnDriverState.Turn.State == TBattleTurnState::AwaitOrder)
            ShowPersonagePanel(2, t.Side, t.Slot, false);
    }
    if (BattleTurnDriverState.Turn.State != TBattleTurnState::AwaitOrder)
        return;
    const uint8_t mode = ReadCellMapByte(battle.TargetMap, t.Cell);
    // These are the cases in which GiveOrderAt would refuse the click, plus cell targets, which
    // have no personage to forecast for.
    if (mode == 0 || mode == 1 || t.CellOnly || (t.Melee && t.Direction == 0)) {
        CloseForecastHint();
        return;
    }
    TPersonageDelta delta{};
    const TBattleDecision& d = BattleDecision;
    // A spell forecast needs a chosen slot. The attack forecast gets the approach cell only in
    // melee, and a zero cell otherwise.
    if (battle.Personage(d.Side, d.Slot).AttackMode == mSpell && d.SpellSlot > 0)
        battle.ForecastSpell(d.Side, d.Slot, t.Side, t.Slot, d.SpellSlot, delta);
    else
        battle.ForecastAttack(d.Side, d.Slot, t.Side, t.Slot, t.Melee ? t.Approach : THexCell{0, 0}, delta);
    ShowForecastHint(FormatForecast(delta, &InputHintAnsi));
}

void SelectActionSlot(int32_t slot)
{
    if (!CurrentBattle || BattleTurnDriverState.Turn.State != TBattleTurnState::AwaitOrder || slot < 0 ||
        slot >= ActionSlotCount)
        return;
    // The slots describe the personage in panel 1. If that is not the one deciding, a slot's value
    // would be applied to the wrong personage, so the click is dropped.
    if (BattleHudState.PersonagePanels[1].Side != BattleDecision.Side ||
        BattleHudState.PersonagePanels[1].Slot != BattleDecision.Slot)
        return;
    const TActionSlot& s = BattleHudState.ActionSlots[static_cast<size_t>(slot)];
    if (s.Kind == SlotEmpty || !s.Enabled)
        return;
    // Written before the choice takes effect, so a spell slot is recorded even if no target is
    // clicked afterwards.
    BetaLogWriteBattleEvent(s.Value, ActionSlotTelemetryKind(s.Kind), s.Kind);
    if (ChooseActionSlot(*CurrentBattle, BattleDecision, s.Kind, s.Value)) {
        PerformBattleDecision();
        return;
    }
    // Reached when the choice gave no order, as with a spell: the slot is shown as selected and
    // the markers are refreshed.
    ShowActionSlotSelected(slot);
    RefreshPersonageMarkers();
}

// Item slots give an empty text here; ShowActionSlotHint serves them through ActionSlotItem
// instead.
std::u16string ActionSlotHintText(int32_t slot)
{
    if (!CurrentBattle || slot < 0 || slot >= ActionSlotCount)
        return std::u16string();
    if (BattleHudState.PersonagePanels[1].Side != BattleDecision.Side ||
        BattleHudState.PersonagePanels[1].Slot != BattleDecision.Slot)
        return std::u16string();
    const TActionSlot& s = BattleHudState.ActionSlots[static_cast<size_t>(slot)];
    const TPersonage& p = CurrentBattle->Personage(BattleDecision.Side, BattleDecision.Slot);
    switch (s.Kind) {
    case SlotSpell: {
        const int32_t cost = CurrentBattle->GetManaCost(BattleDecision.Side, BattleDecision.Slot, s.Value, 0, 0);
        const std::string number = " " + std::to_string(cost);
        // The hint's lines break at "<br>" (as the description's own do); a
        // bare line feed would glue the cost onto the description's last line.
        return GetPersonageSpellDescription(s.Value, p, false) + u"<br>" + InputHint("ManaCost") +
               std::u16string(number.begin(), number.end());
    }
    case SlotAbility:
        // The slot holds the ability's place within the personage.
        return s.Value >= 1 && s.Value <= 6 ? GetBonusDescription(p.Abilities[s.Value]) : std::u16string();
    case SlotWait:
        return InputHint("BattleActions_Wait");
    case SlotRetreat:
        return InputHint("RetreatInBattle");
    default:
        return std::u16string();
    }
}

int32_t ActionSlotItem(int32_t slot)
{
    if (!CurrentBattle || slot < 0 || slot >= ActionSlotCount)
        return 0;
    const TActionSlot& s = BattleHudState.ActionSlots[static_cast<size_t>(slot)];
    if (s.Kind != SlotItem || s.Value < 1 || s.Value > 4)
        return 0;
    const TPersonage& p = CurrentBattle->Personage(BattleDecision.Side, BattleDecision.Slot);
    // The belt place leads to one of two equipment places: 1 gives Equipment[9] and 2 gives
    // Equipment[10]. Any other value counts as empty.
    const int32_t k = p.BeltPotionSlots[s.Value];
    return k >= 1 && k <= 2 ? p.Equipment[8 + k] : 0;
}

void ShowActionSlotHint(int32_t slot, TGUI_Object* owner)
{
    if (slot < 0 || slot >= ActionSlotCount)
        return;
    // An item slot ends here even when it holds no item, so it never falls through to the text
    // hint.
    if (BattleHudState.ActionSlots[static_cast<size_t>(slot)].Kind == SlotItem) {
        if (const int32_t item = ActionSlotItem(slot); item != 0)
            ShowItemHintAt(item, owner);
        return;
    }
    const std::u16string text = ActionSlotHintText(slot);
    if (text.empty())
        return;
    if (owner != nullptr)
        ShowHintTextAt(text, owner);
    else
        ShowHintText(text);
}
