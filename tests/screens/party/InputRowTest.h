// What the party screens' input rows share: a row is its id and the script
// that gives the input and looks at what the screen did; the drags, the
// wheel, a scroll bar's slider and the other gestures are driven the same
// way on every screen, through the harness as a player's hand gives them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "screens/kit/Duskmarch_DragItem.h"
#include "screens/kit/Duskmarch_Inventory.h"
#include "model/personage/Personage_Rules.h"
#include "screens/kit/panels/Duskmarch_ArmyPanel.h"
#include "screens/kit/Duskmarch_Base_HintTexts.h"
#include "screens/kit/panels/Duskmarch_InfoWindows.h"
#include "screens/kit/panels/Duskmarch_PersIcon.h"
#include "tests/screens/ScreenHarness.h"

struct TInputRow {
    const char* Row;
    std::function<void()> Drive;
};

// Runs the rows in order, each under its id.
template <size_t N>
void RunInputRows(const TInputRow (&rows)[N])
{
    for (const TInputRow& row : rows) {
        SCOPED_TRACE(row.Row);
        row.Drive();
    }
}

template <class Fixture>
class TInputRowTest : public Fixture {
protected:
    // A press on the object and a move of a few pixels that starts a drag.
    void Grab(const TGUI_Object& from)
    {
        this->MoveOver(from);
        this->WaitFrames(2);
        this->Press();
        this->WaitFrames(1);
        this->MoveOver(from, 14, 10);
        this->WaitFrames(2);
    }

    // A grab, the way to the target and, unless the row looks on mid-drag,
    // the release there.
    void Drag(const TGUI_Object& from, const TGUI_Object& to, bool release = true)
    {
        Grab(from);
        this->MoveOver(to);
        this->WaitFrames(3);
        if (release) {
            this->Release();
            this->WaitFrames(3);
        }
    }

    // A drag begun on the object and let go where the pointer stands on
    // nothing: (x, y) of the interface; midway runs while the pointer rests
    // there, the button down. Whether the drag ran before the release.
    bool DragToNothing(const TGUI_Object& from, double x, double y, const std::function<void()>& midway = {})
    {
        Grab(from);
        const bool dragging = DragItem.Active != 0;
        this->MoveToInterface(x, y);
        this->WaitFrames(3);
        if (midway)
            midway();
        this->Release();
        this->WaitFrames(3);
        return dragging;
    }

    // A press on the object and a move of 2 pixels of the interface (on the
    // small screen a little more than one of its own) with the button down,
    // then the release. Whether a drag began.
    bool PressAndNudge(const TGUI_Object& object)
    {
        const TPoint at = this->PointOver(object);
        this->Move(at.X, at.Y);
        this->WaitFrames(2);
        this->Press();
        this->WaitFrames(1);
        this->Move(at.X + 1, at.Y);
        this->WaitFrames(2);
        const bool dragging = DragItem.Active != 0;
        this->Release();
        this->WaitFrames(2);
        return dragging;
    }

    // The right button held over a portrait opens the personage pop-up; the
    // pointer moved off it, the button still held, closes it.
    void ExpectPopupClosesOnLeaving(const TGUI_Object& portrait)
    {
        this->Move(this->Width - 2, this->Height - 2);
        this->WaitFrames(2);
        this->MoveOver(portrait);
        this->WaitFrames(3);
        this->Press(true);
        this->WaitFrames(3);
        ASSERT_TRUE(this->IsOpen(PersonageInfoPopup.Window));
        this->Move(this->Width - 2, this->Height - 2);
        this->WaitFrames(3);
        EXPECT_FALSE(this->IsOpen(PersonageInfoPopup.Window));
        this->Release(true);
        this->WaitFrames(2);
    }

    // The wheel over the object moves the list down a row and back.
    void ExpectWheelScrolls(const TInventoryList& list, const TGUI_Object& over)
    {
        ASSERT_NE(list.ScrollBar, nullptr);
        this->MoveOver(over);
        this->WaitFrames(3);
        this->Wheel(-1);
        this->WaitFrames(2);
        EXPECT_GT(list.ScrollBar->Position, 0.0f);
        EXPECT_GT(list.ScrollOffset, 0);
        this->Wheel(1);
        this->WaitFrames(2);
        EXPECT_EQ(list.ScrollBar->Position, 0.0f);
        EXPECT_EQ(list.ScrollOffset, 0);
    }

    // The slider taken in the bar's upper part and carried to its lower.
    void DragSlider(TGUI_ScrollBar& bar)
    {
        this->MoveOver(bar, 0, -bar.Height / 4);
        this->WaitFrames(2);
        this->Press();
        this->WaitFrames(2);
        this->MoveOver(bar, 0, bar.Height / 2);
        this->WaitFrames(3);
        this->Release();
        this->WaitFrames(2);
        EXPECT_GT(bar.Position, 0.5f);
    }

    // The first shown, enabled cell of a list holding the item (any item
    // for 0).
    static TInventoryCell* ListCell(TInventoryList& list, int32_t item = 0)
    {
        for (auto& cell : list.Cells)
            if ((item == 0 ? cell->Item != 0 : cell->Item == item) && cell->Shown != 0 && cell->Object->Enabled != 0)
                return cell.get();
        return nullptr;
    }

    // The first such cell whose item the personage refuses in the slot with
    // a reason to show.
    static TInventoryCell* RefusedCell(TInventoryList& list, const TPersonage& personage, uint8_t slot)
    {
        for (auto& cell : list.Cells)
            if (cell->Item != 0 && cell->Shown != 0 && cell->Object->Enabled != 0 &&
                !GetEquipRefusalText(GetItemEquipRefusal(personage, cell->Item, slot)).empty())
                return cell.get();
        return nullptr;
    }

    static int32_t FreeIcon(const TArmyPanel& panel)
    {
        for (int32_t n = 0; n < PanelIconCount; n++)
            if (panel.Icons[n].Personage == nullptr && panel.Icons[n].GuiObject != nullptr &&
                panel.Icons[n].GuiObject->Visible != 0)
                return n;
        return -1;
    }
};
