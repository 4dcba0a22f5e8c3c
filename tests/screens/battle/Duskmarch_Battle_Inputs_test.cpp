// Every input of the battle window as the player gives it, through the X
// server into the real window over the plain arena: the pointer over each
// part of a personage (head, chest, legs, feet), over the ring of its cell
// on each side, over an empty cell, the ground beyond the field and the
// sky, before and after the camera has been turned and zoomed; the right
// button's info and camera drag, the wheel, the slots' hints and orders,
// the round buttons, the log's fold, the keys. The rows are the table of
// docs/inputs/battle.md, run at both layout sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "battle/rules/Battle_Field.h"
#include "engine/files/QX9_System_Ini.h"
#include "model/tables/Global.h"
#include "model/tables/Global_Texts.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "platform/window/Window.h"
#include "screens/front/menus/Duskmarch_TutorialsState.h"
#include "screens/battle/Duskmarch_BattleInputState.h"
#include "screens/battle/Duskmarch_BattleLogState.h"
#include "screens/battle/Duskmarch_BattleMenu.h"
#include "screens/battle/Duskmarch_BattleMenuState.h"
#include "screens/battle/Duskmarch_BattleTurnDriverState.h"
#include "screens/battle/Duskmarch_Battle_Log_Private.h"
#include "screens/battle/hud/Duskmarch_BattleHudState.h"
#include "screens/battle/hud/Duskmarch_Battle_HudWindow.h"
#include "screens/battle/hud/Duskmarch_BattleHudWindowState.h"
#include "screens/front/menus/Duskmarch_MainMenu.h"
#include "screens/front/menus/Duskmarch_Tutorials.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/panels/Duskmarch_InfoWindows.h"
#include "screens/kit/Duskmarch_SharedTables.h"
#include "tests/screens/battle/BattleArenaTestSupport.h"
#include "tests/support/GameProcess.h"

namespace {

// Where the input lands.
enum class TPlace : uint8_t {
    EnemyHead,
    EnemyChest,
    EnemyLegs,
    EnemyFeet,
    EnemyRing, // the ring of the enemy's cell on the side of direction Arg (1..6)
    AllyChest,
    EmptyCell,
    Beyond, // the ground beyond the field
    Sky,
    Slot,   // the action slot of kind Arg
    Round,  // round button Arg (0..2)
    LogToggle,
    QueueTile,
    None, // a key: the pointer stays where it is
};

enum class TInput : uint8_t { Hover, LeftPress, RightPress, RightDrag, Wheel, KeyRelease };

// What the row shows.
enum class TEffect : uint8_t {
    TargetEnemy,   // the enemy highlighted, in panel 2, with the forecast
    ApproachSide,  // as TargetEnemy, the approach from the ring's side
    TargetAlly,    // the ally highlighted and in panel 2, no forecast
    Nobody,        // no target: nobody in panel 2, no forecast, no highlight
    OrderOnEnemy,  // the order given on the enemy
    OrderFromSide, // the order on the enemy, struck from the ring's side
    NoOrder,       // the click ignored: still the player's turn
    InfoOpens,     // the personage's info pop-up while the button is held
    CameraTurns,   // pitch and yaw follow the drag
    CameraZooms,   // the zoom steps by 3 a notch
    SlotHint,      // the slot's hint with its text
    SpellChosen,   // the spell slot chosen, the turn waits for its target
    Waits,         // the actor waits
    Retreats,      // the actor retreats to the decision's retreat cell
    HintOnly,      // round button 1: its hint, no action
    FastBattle,    // the fast battle runs to the end
    FastBattleNextTurn, // asked while the computer acts: run at the next turn
    MenuOpens,     // the battle menu
    LogOpens,      // the log unrolled
    TutorialsOpen, // the tutorials window
    Highlights,    // the queue tile's personage highlighted
};

struct TBattleInputRow {
    const char* Row;
    TInput Input;
    TPlace Place;
    int32_t Arg;
    TEffect Effect;
};

// In the order played: the camera rows change the view the picking rows
// after them read; the orders come last, each waiting for the next turn.
const TBattleInputRow BattleRows[] = {
    {"battle.hover.enemy-head", TInput::Hover, TPlace::EnemyHead, 0, TEffect::TargetEnemy},
    {"battle.hover.enemy-chest", TInput::Hover, TPlace::EnemyChest, 0, TEffect::TargetEnemy},
    {"battle.hover.enemy-legs", TInput::Hover, TPlace::EnemyLegs, 0, TEffect::TargetEnemy},
    {"battle.hover.enemy-feet", TInput::Hover, TPlace::EnemyFeet, 0, TEffect::TargetEnemy},
    {"battle.hover.ring-1", TInput::Hover, TPlace::EnemyRing, 1, TEffect::ApproachSide},
    {"battle.hover.ring-2", TInput::Hover, TPlace::EnemyRing, 2, TEffect::ApproachSide},
    {"battle.hover.ring-3", TInput::Hover, TPlace::EnemyRing, 3, TEffect::ApproachSide},
    {"battle.hover.ring-4", TInput::Hover, TPlace::EnemyRing, 4, TEffect::ApproachSide},
    {"battle.hover.ring-5", TInput::Hover, TPlace::EnemyRing, 5, TEffect::ApproachSide},
    {"battle.hover.ring-6", TInput::Hover, TPlace::EnemyRing, 6, TEffect::ApproachSide},
    {"battle.hover.ally", TInput::Hover, TPlace::AllyChest, 0, TEffect::TargetAlly},
    {"battle.hover.empty-cell", TInput::Hover, TPlace::EmptyCell, 0, TEffect::Nobody},
    {"battle.hover.beyond-field", TInput::Hover, TPlace::Beyond, 0, TEffect::Nobody},
    {"battle.hover.sky", TInput::Hover, TPlace::Sky, 0, TEffect::Nobody},
    {"battle.left-press.empty-cell", TInput::LeftPress, TPlace::EmptyCell, 0, TEffect::NoOrder},
    {"battle.left-press.sky", TInput::LeftPress, TPlace::Sky, 0, TEffect::NoOrder},
    {"battle.right-press.personage", TInput::RightPress, TPlace::EnemyChest, 0, TEffect::InfoOpens},
    {"battle.hover.slot-wait", TInput::Hover, TPlace::Slot, SlotWait, TEffect::SlotHint},
    {"battle.hover.slot-retreat", TInput::Hover, TPlace::Slot, SlotRetreat, TEffect::SlotHint},
    {"battle.hover.button-auto", TInput::Hover, TPlace::Round, 0, TEffect::SlotHint},
    {"battle.hover.button-fast", TInput::Hover, TPlace::Round, 1, TEffect::SlotHint},
    {"battle.hover.button-menu", TInput::Hover, TPlace::Round, 2, TEffect::SlotHint},
    {"battle.left-press.button-auto", TInput::LeftPress, TPlace::Round, 0, TEffect::HintOnly},
    {"battle.hover.queue-tile", TInput::Hover, TPlace::QueueTile, 0, TEffect::Highlights},
    {"battle.left-press.log-toggle", TInput::LeftPress, TPlace::LogToggle, 0, TEffect::LogOpens},
    {"battle.right-drag.field", TInput::RightDrag, TPlace::Beyond, 0, TEffect::CameraTurns},
    {"battle.hover.enemy-head.turned", TInput::Hover, TPlace::EnemyHead, 0, TEffect::TargetEnemy},
    {"battle.hover.enemy-feet.turned", TInput::Hover, TPlace::EnemyFeet, 0, TEffect::TargetEnemy},
    {"battle.hover.ring-front.turned", TInput::Hover, TPlace::EnemyRing, 0, TEffect::ApproachSide},
    {"battle.hover.empty-cell.turned", TInput::Hover, TPlace::EmptyCell, 0, TEffect::Nobody},
    {"battle.wheel.field", TInput::Wheel, TPlace::Beyond, 1, TEffect::CameraZooms},
    {"battle.hover.enemy-legs.zoomed", TInput::Hover, TPlace::EnemyLegs, 0, TEffect::TargetEnemy},
    {"battle.hover.ring-front.zoomed", TInput::Hover, TPlace::EnemyRing, 0, TEffect::ApproachSide},
    {"battle.hover.sky.zoomed", TInput::Hover, TPlace::Sky, 0, TEffect::Nobody},
    {"battle.key-release.escape", TInput::KeyRelease, TPlace::None, VK_ESCAPE, TEffect::MenuOpens},
    {"battle.key-release.f7", TInput::KeyRelease, TPlace::None, VK_F1 + 6, TEffect::MenuOpens},
    {"battle.left-press.button-menu", TInput::LeftPress, TPlace::Round, 2, TEffect::MenuOpens},
    {"battle.key-release.f1", TInput::KeyRelease, TPlace::None, VK_F1, TEffect::TutorialsOpen},
    {"battle.left-press.enemy-feet", TInput::LeftPress, TPlace::EnemyFeet, 0, TEffect::OrderOnEnemy},
    {"battle.left-press.ring", TInput::LeftPress, TPlace::EnemyRing, 0, TEffect::OrderFromSide},
    {"battle.left-press.slot-retreat", TInput::LeftPress, TPlace::Slot, SlotRetreat, TEffect::Retreats},
    {"battle.left-press.slot-wait", TInput::LeftPress, TPlace::Slot, SlotWait, TEffect::Waits},
    // F3 while the computer acts (after the wait): the fast battle at the
    // player's next turn, to the battle's end.
    {"battle.key-release.f3", TInput::KeyRelease, TPlace::None, VK_F1 + 2, TEffect::FastBattleNextTurn},
};

class BattleInputsTest : public BattleArenaScreenTest, public ::testing::WithParamInterface<TPlayScreen> {
protected:
    BattleInputsTest() : BattleArenaScreenTest(GetParam()) {}

    void TearDown() override
    {
        // Out of the open windows, then freed: the pop-up, the menu and the
        // tutorials the rows opened.
        const auto unlist = [](TGUI_Window* window) {
            GUI_OpenWindows.erase(std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), window),
                                  GUI_OpenWindows.end());
        };
        if (PersonageInfoPopup.Window != nullptr) {
            unlist(PersonageInfoPopup.Window);
            PersonageInfoScreen_Free(PersonageInfoPopup);
        }
        if (BattleMenuState.Window != nullptr) {
            unlist(BattleMenuState.Window);
            delete BattleMenuState.Window;
            BattleMenuState.Window = nullptr;
        }
        BattleMenuState.BlurTarget = -1;
        if (TGUI_Window* const tutorials = TutorialsState.Window) {
            unlist(tutorials);
            TutorialsScreen_Free();
            delete tutorials;
        }
        BattleArenaScreenTest::TearDown();
    }

    // A point of the battle's frame (x, height, z) on the screen.
    bool OnScreen(float bx, float by, float bz, int32_t& x, int32_t& y)
    {
        const float point[3] = {bx - 1.0f, by, bz};
        return ArenaPointOnScreen(point, x, y);
    }

    // A personage's figure at a share of its standing height.
    bool FigureAt(int32_t side, int32_t slot, float height, int32_t& x, int32_t& y)
    {
        const TPersonage& p = CurrentBattle->Personage(side, slot);
        return OnScreen(p.GetShownPosition(0), height, p.GetShownPosition(2), x, y);
    }

    // The ring of a cell towards its neighbour of direction d.
    bool RingAt(THexCell cell, int32_t d, int32_t& x, int32_t& y)
    {
        TVec3 c, n;
        GetHexCellPosition(cell.Row, cell.Column, c);
        THexCell next;
        // Beyond the field's edge the neighbour's place is still a place.
        StepHexCell(cell.Row, cell.Column, d, next);
        GetHexCellPosition(next.Row, next.Column, n);
        const float f = 0.4f;
        return OnScreen(c.x + (n.x - c.x) * f, 0.05f, c.z + (n.z - c.z) * f, x, y);
    }

    // The enemy the actor can act on nearest the camera (no figure stands
    // before its feet), the ally and an empty cell in view.
    int32_t Enemy()
    {
        int32_t best = 0, bestY = -1;
        for (int32_t slot = 1; slot <= CurrentBattle->Sides[2].PersonageCount; ++slot) {
            if (CurrentBattle->Personage(2, slot).Hits <= 0)
                continue;
            const uint8_t mode = ReadCellMapByte(CurrentBattle->TargetMap, CurrentBattle->PersonageCell(2, slot));
            int32_t x = 0, y = 0;
            if (mode == 0 || mode == 1 || !FigureAt(2, slot, 0.0f, x, y))
                continue;
            if (y > bestY) {
                best = slot;
                bestY = y;
            }
        }
        return best;
    }
    int32_t Ally()
    {
        for (int32_t slot = 1; slot <= CurrentBattle->Sides[1].PersonageCount; ++slot)
            if (slot != BattleTurnDriverState.Turn.SelectedSlot && CurrentBattle->Personage(1, slot).Hits > 0)
                return slot;
        return 0;
    }
    bool Occupied(THexCell cell)
    {
        for (int32_t side = 1; side <= 2; ++side)
            for (int32_t slot = 1; slot <= CurrentBattle->Sides[side].PersonageCount; ++slot) {
                const THexCell at = CurrentBattle->PersonageCell(side, slot);
                if (CurrentBattle->Personage(side, slot).Hits > 0 && at.Row == cell.Row && at.Column == cell.Column)
                    return true;
            }
        return false;
    }
    // An empty cell with no personage on it or beside it, in the lower half of
    // the view (no figure stands in front of it).
    bool EmptyCellAt(int32_t& x, int32_t& y)
    {
        int32_t best = -1;
        for (int32_t row = HexRowMin; row <= HexRowMax; ++row)
            for (int32_t column = HexColumnMin; column <= HexColumnMax; ++column) {
                if (!IsUsableHexCell(row, column) || Occupied({row, column}))
                    continue;
                bool lonely = true;
                for (int32_t d = 1; d <= 6 && lonely; ++d) {
                    THexCell next;
                    lonely = !StepHexCell(row, column, d, next) || !Occupied(next);
                }
                TVec3 c;
                GetHexCellPosition(row, column, c);
                int32_t cx = 0, cy = 0;
                if (!lonely || !OnScreen(c.x, 0.05f, c.z, cx, cy) || cy < Height / 3 || cy > Height * 5 / 6)
                    continue;
                if (cy > best) {
                    best = cy;
                    x = cx;
                    y = cy;
                }
            }
        return best >= 0;
    }
    bool PlaceOf(const TBattleInputRow& row, int32_t& x, int32_t& y)
    {
        const int32_t enemy = Enemy();
        switch (row.Place) {
        case TPlace::EnemyHead:
            return enemy > 0 && FigureAt(2, enemy, 1.6f, x, y);
        case TPlace::EnemyChest:
            return enemy > 0 && FigureAt(2, enemy, 1.25f, x, y);
        case TPlace::EnemyLegs:
            return enemy > 0 && FigureAt(2, enemy, 0.55f, x, y);
        case TPlace::EnemyFeet:
            return enemy > 0 && FigureAt(2, enemy, 0.08f, x, y);
        case TPlace::EnemyRing:
            return enemy > 0 && RingAt(CurrentBattle->PersonageCell(2, enemy), RingSide(row), x, y);
        case TPlace::AllyChest:
            return Ally() > 0 && FigureAt(1, Ally(), 1.25f, x, y);
        case TPlace::EmptyCell:
            return EmptyCellAt(x, y);
        case TPlace::Beyond: {
            // The ground a good way beyond the field, in the middle of the view.
            TVec3 centre;
            GetHexCellPosition(0, HexCellColumn(0, 2), centre);
            for (const float radius : {11.0f, 9.0f, 13.0f})
                for (int32_t a = 0; a < 24; ++a) {
                    const float angle = static_cast<float>(a) * 3.14159265f / 12;
                    if (OnScreen(centre.x + radius * std::cos(angle), 0.0f, centre.z + radius * std::sin(angle), x,
                                 y) &&
                        y > Height * 3 / 10 && y < Height * 8 / 10 && x > Width / 5 && x < Width * 4 / 5)
                        return true;
                }
            return false;
        }
        case TPlace::Sky:
            x = TestScreen.X(GUIVirtualSize.Width * 3 / 4);
            y = TestScreen.Y(110);
            return true;
        case TPlace::Slot:
            // The spell chosen when the turn began, held in its pressed look.
            if (row.Arg == SlotSpell && BattleHudState.SelectedActionSlot >= 0 &&
                BattleHudState.ActionSlots[static_cast<size_t>(BattleHudState.SelectedActionSlot)].Kind == SlotSpell)
                return ControlPoint("action_slot_" + std::to_string(BattleHudState.SelectedActionSlot), x, y);
            for (int32_t i = 0; i < ActionSlotCount; ++i)
                if (BattleHudState.ActionSlots[static_cast<size_t>(i)].Kind == row.Arg &&
                    BattleHudState.ActionSlots[static_cast<size_t>(i)].Enabled)
                    return ControlPoint("action_slot_" + std::to_string(i), x, y);
            return false;
        case TPlace::Round:
            return ControlPoint("battle_button_" + std::to_string(row.Arg + 1), x, y);
        case TPlace::LogToggle:
            return ControlPoint("log_toggle", x, y);
        case TPlace::QueueTile:
            if (BattleHudState.InitiativeQueue.size() < 2)
                return false;
            x = TestScreen.X(BattleHudState.InitiativeQueue[1].X + 35);
            y = TestScreen.Y(BattleHudState.InitiativeQueue[1].Y + 40);
            return true;
        case TPlace::None:
            return true;
        }
        return false;
    }
    // Every text the main hint shows.
    static std::u16string HintWords() { return ::HintWords(MainHint()); }
    // The first enabled action slot of the row's kind, for a slot's row.
    static const TActionSlot* SlotOf(const TBattleInputRow& row)
    {
        if (row.Place != TPlace::Slot)
            return nullptr;
        for (const TActionSlot& slot : BattleHudState.ActionSlots)
            if (slot.Kind == row.Arg && slot.Enabled)
                return &slot;
        return nullptr;
    }
    static bool HasSlot(int32_t kind)
    {
        for (const TActionSlot& slot : BattleHudState.ActionSlots)
            if (slot.Kind == kind && slot.Enabled)
                return true;
        return false;
    }
    bool ControlPoint(const std::string& name, int32_t& x, int32_t& y)
    {
        const TGUI_Object* o = Battle_Window->FindObject(name);
        if (o == nullptr)
            return false;
        const TPoint p = PointOver(*o);
        x = p.X;
        y = p.Y;
        return true;
    }
    // The ring's side: the row's own, or for the order one the actor can
    // strike from.
    int32_t RingSide(const TBattleInputRow& row)
    {
        if (row.Arg != 0)
            return row.Arg;
        const int32_t front = FrontRingSide();
        return front != 0 ? front : 1;
    }
    // The side of the enemy's ring towards the camera that the actor can
    // strike from, with no figure standing before it; 0 none.
    int32_t FrontRingSide()
    {
        int32_t side = 0, frontY = -1;
        const THexCell cell = CurrentBattle->PersonageCell(2, Enemy());
        for (int32_t d = 1; d <= 6; ++d) {
            int32_t x = 0, y = 0;
            if (Approachable(d) && RingAt(cell, d, x, y) && !Covered(x, y) && y > frontY) {
                side = d;
                frontY = y;
            }
        }
        return side;
    }
    // Whether a figure stands over a point of the screen: the box from its
    // feet to over its head, a third as wide as high, of every living one.
    bool Covered(int32_t x, int32_t y)
    {
        for (int32_t side = 1; side <= 2; ++side)
            for (int32_t slot = 1; slot <= CurrentBattle->Sides[side].PersonageCount; ++slot) {
                int32_t fx = 0, fy = 0, hx = 0, hy = 0;
                if (CurrentBattle->Personage(side, slot).Hits <= 0 || !FigureAt(side, slot, 0.0f, fx, fy) ||
                    !FigureAt(side, slot, 2.0f, hx, hy))
                    continue;
                const int32_t half = (fy - hy) / 3;
                if (y >= hy && y <= fy && x >= fx - half && x <= fx + half)
                    return true;
            }
        return false;
    }

    // Whether the actor may strike the enemy from its neighbour of direction d.
    bool Approachable(int32_t d)
    {
        const int32_t enemy = Enemy();
        THexCell from;
        if (enemy <= 0 || !CurrentBattle->GetNeighbourCell(CurrentBattle->PersonageCell(2, enemy), d, from))
            return false;
        const THexCell actor = CurrentBattle->PersonageCell(1, BattleTurnDriverState.Turn.SelectedSlot);
        return (from.Row == actor.Row && from.Column == actor.Column) ||
               ReadCellMapInt(CurrentBattle->PlayerMoveMap, from) <= NoApproach;
    }

    bool ToPlayersTurn()
    {
        if (!WaitForPlayersTurn(300))
            return false;
        Advance(1000); // the queue's tiles slide into place
        WaitFrames(1);
        return true;
    }

    void RunRow(const TBattleInputRow& row);
};

void BattleInputsTest::RunRow(const TBattleInputRow& row)
{
    SCOPED_TRACE(row.Row);
    const int failures = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    ASSERT_TRUE(ToPlayersTurn());
    // A slot's row waits for a turn whose personage has it, the turns on the
    // way left to the engine's suggestion.
    for (int32_t turn = 0; turn < 12 && row.Place == TPlace::Slot && !HasSlot(row.Arg); ++turn) {
        BattleTurnDriverState.Turn.State = TBattleTurnState::Perform;
        ASSERT_TRUE(ToPlayersTurn());
    }
    const int32_t enemy = Enemy();
    ASSERT_GT(enemy, 0) << "an enemy within reach";
    const int32_t ally = Ally();
    int32_t x = 0, y = 0;
    ASSERT_TRUE(PlaceOf(row, x, y)) << "the place is on the screen";
    const float pitch = SceneInfo.Angle_X, yaw = SceneInfo.Angle_Y;
    const TMatrix4 view = SceneInfo.View;
    const int32_t side = row.Place == TPlace::EnemyRing ? RingSide(row) : 0;
    const THexCell retreat{BattleDecision.SecondCell.Row, BattleDecision.SecondCell.Column};
    const TActionSlot* slot = SlotOf(row);
    TBattleDecision order{};
    bool ordered = false;
    switch (row.Input) {
    case TInput::Hover:
        Move(x, y);
        WaitFrames(2);
        Advance(1500); // the hints' delay
        WaitFrames(2);
        break;
    case TInput::LeftPress:
        ordered = OrderAt(x, y, order);
        break;
    case TInput::RightPress:
        Move(x, y);
        WaitFrames(2);
        Press(true);
        WaitFrames(2);
        break;
    case TInput::RightDrag:
        Move(x, y);
        WaitFrames(1);
        Press(true);
        WaitFrames(1);
        Move(x - TestScreen.X(60), y + TestScreen.Y(15));
        WaitFrames(2);
        Release(true);
        WaitFrames(2);
        break;
    case TInput::Wheel:
        Move(x, y);
        WaitFrames(1);
        Wheel(row.Arg);
        WaitFrames(2);
        break;
    case TInput::KeyRelease:
        if (row.Effect == TEffect::FastBattleNextTurn) {
            // The wait slot's order: the computer acts until the next turn.
            int32_t wx = 0, wy = 0;
            TBattleDecision wait{};
            ASSERT_TRUE(ControlPoint("action_slot_0", wx, wy));
            ASSERT_TRUE(OrderAt(wx, wy, wait));
        }
        KeyDown(row.Arg);
        WaitFrames(1);
        KeyUp(row.Arg);
        WaitFrames(2);
        break;
    }

    switch (row.Effect) {
    case TEffect::TargetEnemy:
    case TEffect::ApproachSide:
        EXPECT_TRUE(BattleInputState.CursorHasTarget);
        EXPECT_EQ(BattleInputState.CursorTarget.Side, 2);
        EXPECT_EQ(BattleInputState.CursorTarget.Slot, enemy);
        EXPECT_EQ(BattleHudState.HighlightedPersonage.Side, 2);
        EXPECT_EQ(BattleHudState.HighlightedPersonage.Slot, enemy);
        EXPECT_TRUE(BattleHudState.PersonagePanels[2].Shows);
        EXPECT_EQ(BattleHudState.PersonagePanels[2].Side, 2);
        EXPECT_EQ(BattleHudState.PersonagePanels[2].Slot, enemy);
        EXPECT_EQ(MainHint().State, HintShown) << "the forecast";
        if (row.Effect == TEffect::ApproachSide && Approachable(side)) {
            EXPECT_EQ(BattleInputState.CursorTarget.Direction, side) << "the approach from the ring's side";
        }
        break;
    case TEffect::TargetAlly:
        EXPECT_EQ(BattleHudState.HighlightedPersonage.Side, 1);
        EXPECT_EQ(BattleHudState.HighlightedPersonage.Slot, ally);
        EXPECT_TRUE(BattleHudState.PersonagePanels[2].Shows);
        EXPECT_EQ(BattleHudState.PersonagePanels[2].Side, 1);
        EXPECT_EQ(BattleHudState.PersonagePanels[2].Slot, ally);
        EXPECT_NE(MainHint().State, HintShown) << "no forecast on an ally";
        break;
    case TEffect::Nobody:
        EXPECT_FALSE(BattleInputState.CursorHasTarget)
            << BattleInputState.CursorTarget.Side << "/" << BattleInputState.CursorTarget.Slot;
        EXPECT_FALSE(BattleHudState.PersonagePanels[2].Shows)
            << BattleHudState.PersonagePanels[2].Side << "/" << BattleHudState.PersonagePanels[2].Slot;
        EXPECT_EQ(BattleHudState.HighlightedPersonage.Side, 0);
        EXPECT_NE(MainHint().State, HintShown) << "no forecast";
        break;
    case TEffect::OrderOnEnemy:
    case TEffect::OrderFromSide:
        ASSERT_TRUE(ordered) << "the order is given";
        EXPECT_EQ(int32_t{order.TargetSide}, 2);
        EXPECT_EQ(int32_t{order.TargetSlot}, enemy);
        if (row.Effect == TEffect::OrderFromSide) {
            // Struck from the neighbour of the enemy's cell that the ring gave
            // (the whole battle fought by clicks checks the side itself).
            THexCell from;
            ASSERT_GT(OrderTarget.Direction, 0);
            ASSERT_TRUE(
                CurrentBattle->GetNeighbourCell(CurrentBattle->PersonageCell(2, enemy), OrderTarget.Direction, from));
            EXPECT_EQ(OrderTarget.Approach.Row, from.Row);
            EXPECT_EQ(OrderTarget.Approach.Column, from.Column);
        }
        break;
    case TEffect::NoOrder:
        EXPECT_FALSE(ordered) << "the click is ignored";
        EXPECT_EQ(BattleTurnDriverState.Turn.State, TBattleTurnState::AwaitOrder);
        break;
    case TEffect::InfoOpens:
        EXPECT_TRUE(IsOpen(PersonageInfoPopup.Window)) << "the info while the button is held";
        EXPECT_EQ(PersonageInfoPopup.Shown, &CurrentBattle->Personage(2, enemy));
        EXPECT_FLOAT_EQ(SceneInfo.Angle_Y, yaw) << "no drag";
        Release(true);
        WaitFrames(3);
        EXPECT_FALSE(IsOpen(PersonageInfoPopup.Window)) << "closed with the button";
        break;
    case TEffect::CameraTurns:
        // 150 pixels of the interface a radian.
        EXPECT_NEAR(SceneInfo.Angle_Y, yaw + 60.0f / 150.0f, 0.02f);
        EXPECT_NEAR(SceneInfo.Angle_X, pitch - 15.0f / 150.0f, 0.02f);
        break;
    case TEffect::CameraZooms:
        // The request (3 a notch) is carried out: the camera moved.
        EXPECT_NE(std::memcmp(&view, &SceneInfo.View, sizeof view), 0) << "the camera zoomed";
        EXPECT_EQ(SceneInfo.Zoom, 0) << "the request carried out";
        EXPECT_EQ(WheelZoomStep(row.Arg), 3 * row.Arg);
        break;
    case TEffect::SlotHint:
        EXPECT_EQ(MainHint().State, HintShown) << "the hint";
        if (row.Place == TPlace::Slot && row.Arg == SlotSpell) {
            // The spell's description and its mana cost.
            const std::u16string shown = HintWords();
            EXPECT_NE(shown.find(GetLocalizedText(*TextsIni, "Hints", "ManaCost")), std::u16string::npos)
                << "the mana cost";
            EXPECT_GT(shown.size(), 20u) << "the spell's description";
        }
        if (row.Place == TPlace::Slot && row.Arg == SlotItem && slot != nullptr) {
            // The item's name, then its hint.
            const TPersonage& p = CurrentBattle->Personage(BattleDecision.Side, BattleDecision.Slot);
            const int32_t k = p.BeltPotionSlots[slot->Value];
            ASSERT_TRUE(k >= 1 && k <= 2);
            const std::u16string name = StripTextComment(ItemNames[p.Equipment[8 + k]].Name);
            const std::u16string shown = HintWords();
            ASSERT_FALSE(name.empty());
            EXPECT_EQ(shown.find(name), 0u) << "the item's name first: " << ::testing::PrintToString(shown);
            EXPECT_GT(shown.size(), name.size() + 4) << "the item's hint after its name";
        }
        if (row.Place == TPlace::Slot && row.Arg == SlotAbility && slot != nullptr) {
            // The description of the ability the slot holds.
            const TPersonage& p = CurrentBattle->Personage(BattleDecision.Side, BattleDecision.Slot);
            ASSERT_TRUE(slot->Value >= 1 && slot->Value <= p.AbilityCount);
            const std::u16string description = GetBonusDescription(p.Abilities[slot->Value]);
            ASSERT_FALSE(description.empty());
            // Its first line, the ability's name: the hint breaks the lines.
            const std::u16string name = description.substr(0, description.find(u"<br>"));
            EXPECT_EQ(HintWords().find(name), 0u) << "the ability's description: "
                                                  << ::testing::PrintToString(HintWords());
        }
        break;
    case TEffect::HintOnly:
        EXPECT_EQ(BattleTurnDriverState.FastBattleRequested, 0);
        EXPECT_EQ(BattleTurnDriverState.Turn.State, TBattleTurnState::AwaitOrder);
        break;
    case TEffect::SpellChosen:
        EXPECT_FALSE(ordered) << "a spell waits for its target";
        EXPECT_GT(int32_t{BattleDecision.SpellSlot}, 0);
        EXPECT_EQ(BattleTurnDriverState.Turn.State, TBattleTurnState::AwaitOrder);
        break;
    case TEffect::Waits:
        ASSERT_TRUE(ordered);
        EXPECT_EQ(int32_t{order.Mode}, mWait);
        break;
    case TEffect::Retreats:
        ASSERT_TRUE(ordered) << "the order is given at once";
        EXPECT_EQ(int32_t{order.Mode}, mRetreat);
        EXPECT_GE(retreat.Column, 1);
        // The decision is a packed record: its fields are read by value.
        EXPECT_EQ(int32_t{order.MoveCell.Row}, retreat.Row) << "to the decision's retreat cell";
        EXPECT_EQ(int32_t{order.MoveCell.Column}, retreat.Column);
        break;
    case TEffect::FastBattle:
        for (int32_t i = 0; i < 20 && !BattleScreenFinished(*CurrentBattle); ++i)
            WaitFrames(1);
        EXPECT_TRUE(BattleScreenFinished(*CurrentBattle)) << "the fast battle ran to the end";
        break;
    case TEffect::FastBattleNextTurn:
        ASSERT_NE(BattleTurnDriverState.Turn.State, TBattleTurnState::AwaitOrder) << "the computer acts";
        EXPECT_EQ(BattleTurnDriverState.FastBattleRequested, 1);
        for (int32_t i = 0; i < 400 && !BattleScreenFinished(*CurrentBattle); ++i) {
            Advance(400);
            WaitFrames(1);
        }
        EXPECT_TRUE(BattleScreenFinished(*CurrentBattle)) << "the fast battle ran at the next turn";
        break;
    case TEffect::MenuOpens:
        EXPECT_TRUE(IsOpen(BattleMenuState.Window));
        if (IsOpen(BattleMenuState.Window)) {
            ClickControl(*BattleMenuState.Window, "b_Close");
            WaitFrames(2);
        }
        EXPECT_FALSE(IsOpen(BattleMenuState.Window));
        break;
    case TEffect::LogOpens:
        EXPECT_EQ(BattleHudWindowState.LogTop, GUIVirtualSize.Height - 335);
        ClickControl(*Battle_Window, "log_toggle");
        EXPECT_EQ(BattleHudWindowState.LogTop, GUIVirtualSize.Height - 45);
        break;
    case TEffect::TutorialsOpen:
        EXPECT_TRUE(IsOpen(TutorialsState.Window));
        KeyDown(VK_ESCAPE); // the tutorials' own key closes them
        WaitFrames(1);
        KeyUp(VK_ESCAPE);
        WaitFrames(3);
        EXPECT_FALSE(IsOpen(TutorialsState.Window));
        break;
    case TEffect::Highlights:
        EXPECT_EQ(BattleHudState.HighlightedPersonage.Side, BattleHudState.InitiativeQueue[1].Side);
        EXPECT_EQ(BattleHudState.HighlightedPersonage.Slot, BattleHudState.InitiativeQueue[1].Slot);
        break;
    }
    if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() > failures) {
        uint32_t index = 0, direct = 0;
        ReadArenaPicks(x, y, index, direct);
        ADD_FAILURE() << "the picks under the pointer at " << x << "," << y << ": " << std::hex << index << " and "
                      << direct;
        Shot(std::string("battle_input_failed_") + row.Row + "_" + std::to_string(Width));
    }
}

TEST_P(BattleInputsTest, EveryRowOfTheBattleWindow)
{
    // After the opening story event, whose arena the battle's replaces.
    ASSERT_TRUE(OpenArenaBattle("melee.ini", 1, true));
    PersonageInfoScreen_Create(PersonageInfoPopup);
    BattleMenuScreen_Create();
    TutorialsScreen_Create();
    for (const TBattleInputRow& row : BattleRows) {
        if (BattleScreenFinished(*CurrentBattle))
            break;
        RunRow(row);
    }
}

// The spell slot's rows, a caster's turn on the casters' battle; the item
// and ability slots' hints, a guard's turn with a potion on its belt and the
// defensive stance learnt; and the fast battle's button that ends it.
const TBattleInputRow SpellRows[] = {
    {"battle.hover.slot-spell", TInput::Hover, TPlace::Slot, SlotSpell, TEffect::SlotHint},
    {"battle.left-press.slot-spell", TInput::LeftPress, TPlace::Slot, SlotSpell, TEffect::SpellChosen},
    {"battle.hover.slot-item", TInput::Hover, TPlace::Slot, SlotItem, TEffect::SlotHint},
    {"battle.hover.slot-ability", TInput::Hover, TPlace::Slot, SlotAbility, TEffect::SlotHint},
    {"battle.left-press.button-fast", TInput::LeftPress, TPlace::Round, 1, TEffect::FastBattle},
};

TEST_P(BattleInputsTest, TheSpellSlotRows)
{
    if (GetParam().Width != NarrowScreen.Width)
        GTEST_SKIP() << "the slot's rows are the interface's, drawn at one size";
    ASSERT_TRUE(OpenArenaBattle("abilities.ini", 1));
    for (const TBattleInputRow& row : SpellRows)
        RunRow(row);
}

INSTANTIATE_TEST_SUITE_P(LayoutSizes, BattleInputsTest, LayoutSizes(),
                         [](const ::testing::TestParamInfo<TPlayScreen>& info) {
                             return std::to_string(info.param.Width);
                         });

} // namespace

namespace {

// A whole battle fought as a player fights it: every turn of the player's
// a click on an enemy's feet or on the ring of its cell, by turns, through
// the real window's picking; a turn with nobody to strike waits by its
// slot. A test of play, not of layout: the small screen.
class BattleFoughtByClicksTest : public BattleInputsTest {};

TEST_P(BattleFoughtByClicksTest, EnemiesClickedOnTheirFeetAndRingsToTheEnd)
{
    // A whole battle of drawn frames is the normal build's to play: under
    // the sanitizers the input table's rows walk the same window's code.
    if (SanitizerBuild())
        GTEST_SKIP() << "a whole battle of drawn frames: the normal build's";
    ASSERT_TRUE(OpenArenaBattle("melee.ini", 1, true));
    int32_t feet = 0, rings = 0, turns = 0;
    for (; turns < 80 && !BattleScreenFinished(*CurrentBattle); ++turns) {
        if (!WaitForPlayersTurn(400))
            break;
        Advance(1000);
        WaitFrames(1);
        const int32_t enemy = Enemy();
        TBattleDecision order{};
        int32_t x = 0, y = 0;
        if (enemy > 0) {
            // The ring when a side of it is in the clear, by turns with the feet.
            const int32_t side = FrontRingSide();
            const bool onFeet = turns % 2 == 0 || side == 0;
            const bool placed = onFeet ? FigureAt(2, enemy, 0.08f, x, y)
                                       : RingAt(CurrentBattle->PersonageCell(2, enemy), side, x, y);
            ASSERT_TRUE(placed) << "turn " << turns;
            if (!OrderAt(x, y, order)) {
                uint32_t index = 0, direct = 0;
                ReadArenaPicks(x, y, index, direct);
                FAIL() << "turn " << turns << (onFeet ? ": feet" : ": ring") << " of " << enemy << " side " << side
                       << " at " << x << "," << y << ", picks " << std::hex << index << " and " << direct << std::dec
                       << ", actor " << BattleTurnDriverState.Turn.SelectedSlot << " mode "
                       << int32_t{BattleDecision.Mode};
            }
            EXPECT_EQ(int32_t{order.TargetSide}, 2) << "turn " << turns;
            EXPECT_EQ(int32_t{order.TargetSlot}, enemy) << "turn " << turns;
            if (!onFeet) {
                EXPECT_EQ(OrderTarget.Direction, side) << "turn " << turns << ": struck from the ring's side";
            }
            if (turns == 3)
                Shot("battle_fought_by_clicks"); // the strike from the ring under way
            (onFeet ? feet : rings)++;
        } else {
            ASSERT_TRUE(ControlPoint("action_slot_0", x, y));
            ASSERT_TRUE(OrderAt(x, y, order)) << "turn " << turns << ": the wait slot";
        }
    }
    for (int32_t i = 0; i < 200 && !BattleScreenFinished(*CurrentBattle); ++i) {
        Advance(400);
        WaitFrames(1);
    }
    EXPECT_TRUE(BattleScreenFinished(*CurrentBattle)) << turns << " turns";
    EXPECT_GT(feet, 0);
    EXPECT_GT(rings, 0);
}

INSTANTIATE_TEST_SUITE_P(SmallScreen, BattleFoughtByClicksTest, ::testing::Values(SmallScreen),
                         [](const ::testing::TestParamInfo<TPlayScreen>& info) {
                             return std::to_string(info.param.Width);
                         });

} // namespace

namespace {

// The log of a battle fought by clicks while the battle menu is opened by
// Esc and closed by Space in the computer's turns: every action the engine
// performed has its lines, in the order performed, and every order of the
// player's names its actor, what it struck with and its target.
class BattleLogWithMenuTest : public BattleInputsTest {
protected:
    static inline std::vector<TBattleAction> Performed;
    // The elements the driver played since the last call, out of its
    // record of the actions played; taken between the few frames each step
    // of the test runs, well within what the record keeps.
    static void TakePlayed()
    {
        std::deque<TPlayedComplexAction>& played = BattleTurnDriverState.Played;
        EXPECT_LT(played.size(), PlayedActionLogLength) << "the record may have dropped actions";
        for (const TPlayedComplexAction& complex : played)
            for (const TComplexElement& element : complex.Complex.Actions)
                Performed.push_back(element.Action);
        played.clear();
    }

    static std::string Plain(const TLogLine& line)
    {
        std::string text;
        for (const TLogSegment& segment : line)
            text += segment.Text;
        return text;
    }

    // The menu opened by Esc and closed by Space, a few seconds apart.
    void MenuOpenedAndClosed()
    {
        KeyDown(VK_ESCAPE);
        WaitFrames(1);
        KeyUp(VK_ESCAPE);
        WaitFrames(2);
        ASSERT_TRUE(IsOpen(BattleMenuState.Window)) << "Esc opens the menu";
        for (int32_t i = 0; i < 5; ++i) {
            Advance(700);
            WaitFrames(1);
        }
        KeyDown(' ');
        WaitFrames(1);
        KeyUp(' ');
        WaitFrames(2);
        ASSERT_FALSE(IsOpen(BattleMenuState.Window)) << "Space closes it";
    }
};

TEST_P(BattleLogWithMenuTest, EveryActionLoggedWhileTheMenuComesAndGoes)
{
    if (SanitizerBuild())
        GTEST_SKIP() << "a whole battle of drawn frames: the normal build's";
    ASSERT_TRUE(OpenArenaBattle("melee.ini", 1, true));
    BattleMenuScreen_Create();
    Performed.clear();
    BattleTurnDriverState.Played.clear();
    std::vector<std::string> orders;
    int32_t menus = 0;
    for (int32_t turns = 0; turns < 14 && !BattleScreenFinished(*CurrentBattle); ++turns) {
        // The computer's turns up to the player's, the menu opened in them.
        bool menuShown = false;
        for (int32_t i = 0; i < 400 && BattleTurnDriverState.Turn.State != TBattleTurnState::AwaitOrder &&
                            !BattleScreenFinished(*CurrentBattle);
             ++i) {
            if (!menuShown && turns % 2 == 1 && CurrentBattle->EventCount > 0 && BattleDecision.Side == 2) {
                MenuOpenedAndClosed();
                TakePlayed();
                menuShown = true;
                ++menus;
            }
            Advance(400);
            WaitFrames(1);
            TakePlayed();
        }
        if (BattleTurnDriverState.Turn.State != TBattleTurnState::AwaitOrder)
            break;
        Advance(1000);
        WaitFrames(1);
        const int32_t enemy = Enemy();
        int32_t x = 0, y = 0;
        TBattleDecision order{};
        const bool ordered = enemy > 0 && FigureAt(2, enemy, 0.08f, x, y) && OrderAt(x, y, order);
        TakePlayed();
        if (ordered) {
            if (order.Mode >= mFight && order.Mode <= mShoot && order.TargetSide == 2 &&
                !BattleLogTexts.WeaponName(order.Side, order.Slot).empty())
                orders.push_back(BattleLogTexts.PersonageName(order.Side, order.Slot) + " -> " +
                                 BattleLogTexts.WeaponName(order.Side, order.Slot) + " -> " +
                                 BattleLogTexts.PersonageName(order.TargetSide, order.TargetSlot));
        } else if (BattleTurnDriverState.Turn.State == TBattleTurnState::AwaitOrder) {
            // Nobody to click on: the engine's suggestion stands.
            BattleTurnDriverState.Turn.State = TBattleTurnState::Perform;
        }
    }
    // The last actions' lines fall due.
    for (int32_t i = 0; i < 10; ++i) {
        Advance(400);
        WaitFrames(1);
        TakePlayed();
    }
    EXPECT_GT(menus, 0);
    EXPECT_FALSE(orders.empty());
    EXPECT_FALSE(Performed.empty()) << "the battle's actions reach the playback";

    std::vector<std::string> logged;
    for (const TLogLine& line : BattleLogState.Lines)
        logged.push_back(Plain(line));
    // Every performed action's lines, each logged line standing for one.
    std::vector<std::string> unclaimed = logged;
    for (const TBattleAction& action : Performed) {
        TBattleLogQueue one;
        one.Queue(action, 1);
        for (const TLogLine& line : one.Flush(1, BattleLogTexts)) {
            const std::string wanted = Plain(line);
            const auto found = std::find(unclaimed.begin(), unclaimed.end(), wanted);
            EXPECT_NE(found, unclaimed.end()) << "mode " << int32_t{action.Mode} << ": " << wanted;
            if (found != unclaimed.end())
                unclaimed.erase(found);
        }
    }
    for (const std::string& order : orders)
        EXPECT_NE(std::find(logged.begin(), logged.end(), order), logged.end()) << order;
}

INSTANTIATE_TEST_SUITE_P(SmallScreen, BattleLogWithMenuTest, ::testing::Values(SmallScreen),
                         [](const ::testing::TestParamInfo<TPlayScreen>& info) {
                             return std::to_string(info.param.Width);
                         });

} // namespace
