// A personage's info pop-up over the running battle, opened by the right
// button on the figure of an enemy out of the acting personage's reach,
// through the X server, at both layout sizes in both languages: the pop-up
// stands at the pointer with the battle behind it as it was before the
// press, the arena and the HUD (the acting personage's panel, the round
// buttons) where the pop-up leaves them free; the hint of the pop-up's own
// control under the pointer waits until the pointer moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/kit/panels/Duskmarch_InfoWindows.h"
#include "tests/screens/battle/BattleArenaTestSupport.h"

namespace {

class BattleInfoPopupTest : public BattleArenaScreenTest, public ::testing::WithParamInterface<TLayoutCase> {
protected:
    BattleInfoPopupTest() : BattleArenaScreenTest(std::get<0>(GetParam())) { Language = std::get<1>(GetParam()); }

    void TearDown() override
    {
        if (PersonageInfoPopup.Window != nullptr) {
            GUI_OpenWindows.erase(
                std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), PersonageInfoPopup.Window),
                GUI_OpenWindows.end());
            PersonageInfoScreen_Free(PersonageInfoPopup);
        }
        BattleArenaScreenTest::TearDown();
    }

    // A point of a personage's figure at a height over its feet, on the
    // screen.
    bool OnScreen(const TPersonage& p, float height, int32_t& x, int32_t& y) const
    {
        const float point[3] = {p.GetShownPosition(0) - 1.0f, height, p.GetShownPosition(2)};
        return ArenaPointOnScreen(point, x, y);
    }
    // The sample's melee battle with the pop-up made, at the player's turn.
    void StartAtThePlayersTurn()
    {
        ASSERT_TRUE(OpenArenaBattle("melee.ini", 1));
        PersonageInfoScreen_Create(PersonageInfoPopup);
        ASSERT_TRUE(WaitForPlayersTurn(300));
        Advance(1000); // the queue's tiles slide into place
        WaitFrames(1);
    }
    // The living personage of a side nearest the camera among those the
    // test accepts (no figure stands before it), and the point of its
    // figure 1.25 over its feet on the screen; 0 when none is in view.
    template <class TAccept> int32_t NearestFigure(int32_t side, TAccept accept, int32_t& x, int32_t& y) const
    {
        int32_t found = 0, feetY = -1;
        for (int32_t slot = 1; slot <= CurrentBattle->Sides[side].PersonageCount; ++slot) {
            const TPersonage& p = CurrentBattle->Personage(side, slot);
            int32_t fx = 0, fy = 0, cx = 0, cy = 0;
            if (p.Hits > 0 && accept(slot) && OnScreen(p, 0.0f, fx, fy) && OnScreen(p, 1.25f, cx, cy) &&
                fy > feetY) {
                found = slot;
                x = cx;
                y = cy;
                feetY = fy;
            }
        }
        return found;
    }
    struct TBox {
        int32_t Left, Top, Right, Bottom; // screen pixels, right and bottom excluded
    };
    TBox ScreenBox(int32_t left, int32_t top, int32_t right, int32_t bottom) const
    {
        return {std::clamp(TestScreen.X(left), 0, Width), std::clamp(TestScreen.Y(top), 0, Height),
                std::clamp(TestScreen.X(right), 0, Width), std::clamp(TestScreen.Y(bottom), 0, Height)};
    }
    static bool Meet(const TBox& a, const TBox& b)
    {
        return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
    }
    // Pixels of a box outside another that are near the same pixel of an
    // earlier frame, and how many were compared.
    static void Kept(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after, int32_t width,
                     const TBox& box, const TBox& outside, int32_t& kept, int32_t& compared)
    {
        kept = compared = 0;
        for (int32_t y = box.Top; y < box.Bottom; ++y)
            for (int32_t x = box.Left; x < box.Right; ++x) {
                if (x >= outside.Left && x < outside.Right && y >= outside.Top && y < outside.Bottom)
                    continue;
                const uint32_t a = before[static_cast<size_t>(y) * width + x];
                const uint32_t b = after[static_cast<size_t>(y) * width + x];
                bool near = true;
                for (int shift : {0, 8, 16})
                    near = near && std::abs(static_cast<int32_t>((a >> shift) & 0xFF) -
                                            static_cast<int32_t>((b >> shift) & 0xFF)) <= 24;
                kept += near ? 1 : 0;
                ++compared;
            }
    }
};

TEST_P(BattleInfoPopupTest, TheBattleStaysBehindThePopUp)
{
    SCOPED_TRACE("battle.right-press.personage-out-of-reach");
    ASSERT_NO_FATAL_FAILURE(StartAtThePlayersTurn());
    // An enemy the acting personage cannot act on this turn (its info opens
    // all the same), the one nearest the camera: no figure stands before it.
    int32_t x = 0, y = -1;
    const int32_t enemy = NearestFigure(
        2,
        [](int32_t slot) {
            const uint8_t mode = ReadCellMapByte(CurrentBattle->TargetMap, CurrentBattle->PersonageCell(2, slot));
            return mode == 0 || mode == 1;
        },
        x, y);
    ASSERT_GT(enemy, 0) << "an enemy out of the actor's reach";
    const TPersonage& p = CurrentBattle->Personage(2, enemy);
    Move(x, y);
    WaitFrames(2);
    Advance(1500); // the forecast's delay
    WaitFrames(2);
    const std::vector<uint32_t> before = LastFrame();

    Press(true);
    WaitFrames(2);
    const TGUI_GraphicWindow* popup = PersonageInfoPopup.Window;
    ASSERT_TRUE(IsOpen(popup));
    EXPECT_EQ(PersonageInfoPopup.Shown, &p);
    WaitFrames(1);
    Shot("battle_personage_popup_" + Language + "_" + std::to_string(Width));
    const std::vector<uint32_t> after = LastFrame();
    ASSERT_EQ(after.size(), before.size());
    const TBox plate = ScreenBox(popup->X, popup->Y, popup->X + popup->Width, popup->Y + popup->Height);

    // The whole screen beside the pop-up: the arena as before the press
    // (its figures move a little at rest).
    int32_t kept = 0, compared = 0;
    Kept(before, after, Width, {0, 0, Width, Height}, plate, kept, compared);
    ASSERT_GT(compared, 0);
    EXPECT_GT(kept, compared * 8 / 10) << "the battle behind the pop-up: " << kept << " of " << compared;
    // The HUD's corners the pop-up leaves free: the acting personage's panel
    // and the round buttons.
    const int32_t w = GUIVirtualSize.Width, h = GUIVirtualSize.Height;
    const struct {
        const char* Name;
        TBox Box;
    } huds[] = {{"the acting personage's panel", ScreenBox(0, 0, 150, 140)},
                {"the round buttons", ScreenBox(w - 300, h - 120, w, h)}};
    for (const auto& hud : huds) {
        if (Meet(hud.Box, plate))
            continue;
        Kept(before, after, Width, hud.Box, plate, kept, compared);
        EXPECT_GT(kept, compared * 9 / 10) << hud.Name << ": " << kept << " of " << compared;
    }

    Release(true);
    WaitFrames(3);
    EXPECT_FALSE(IsOpen(popup)) << "closed with the button";
}

// The pop-up opens centred on the pointer, over one of its own statistics'
// icons: that icon's hint would cover the pop-up's title the moment it
// shows. It stays away until the player moves the pointer, then comes as it
// does for a pointer that enters the icon. On an enemy and on one of the
// player's own personages.
TEST_P(BattleInfoPopupTest, ItsOwnControlsHintWaitsUntilThePointerMoves)
{
    SCOPED_TRACE("battle.right-press.personage-still-pointer");
    ASSERT_NO_FATAL_FAILURE(StartAtThePlayersTurn());
    const TGUI_GraphicWindow* popup = PersonageInfoPopup.Window;
    for (int32_t side : {2, 1}) {
        SCOPED_TRACE(side == 2 ? "an enemy" : "the player's own");
        int32_t x = 0, y = -1;
        ASSERT_GT(NearestFigure(side, [](int32_t) { return true; }, x, y), 0) << "a personage in view";
        Move(x, y);
        WaitFrames(2);
        Press(true);
        WaitFrames(2);
        ASSERT_TRUE(IsOpen(popup));
        const TGUI_Object* under = popup->GetObject(popup->Hovered);
        ASSERT_NE(under, nullptr);
        ASSERT_NE(under->OnEnter, GUI_EmptyHandler)
            << "the pop-up opens with a control that has a hint under the pointer";
        Advance(1000);
        WaitFrames(3);
        const THint& hint = MainHint();
        EXPECT_FALSE(hint.State == HintShown && hint.Owner == under)
            << "the hint of the control the pop-up opened under the pointer shows before the pointer moved";
        Shot("battle_personage_popup_still_" + std::to_string(side) + "_" + Language + "_" + std::to_string(Width));

        // A small move inside the same control.
        Move(x + 2, y + 1);
        WaitFrames(3);
        ASSERT_TRUE(IsOpen(popup));
        ASSERT_EQ(popup->GetObject(popup->Hovered), under);
        EXPECT_EQ(hint.State, HintShown) << "the hint comes once the pointer moves";
        EXPECT_EQ(hint.Owner, under);

        Release(true);
        WaitFrames(3);
        ASSERT_FALSE(IsOpen(popup));
    }
}

INSTANTIATE_TEST_SUITE_P(LayoutSizes, BattleInfoPopupTest, LayoutCasesInBothLanguages(), LayoutCaseName);

} // namespace
