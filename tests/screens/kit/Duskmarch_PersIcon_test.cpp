// Personage icons and their bars on the recording renderer: the segmented
// bar's slices and marks, zero divisors, the status marks, the level-up
// sign's pulse, the slide, the frames of empty slots and the hover fades.
#include "screens/kit/panels/Duskmarch_PersIcon.h"

#include <gtest/gtest.h>

#include "render/QX9_Render_Sprites.h"
#include "tests/screens/kit/PartyTestSupport.h"
#include "screens/kit/Duskmarch_KitState.h"

namespace {

class PersIconTest : public TPartyKitTest {
protected:
    // Gives the width the last draw left on the sprite, which is the visible slice of the bar.
    // Call it after drawing, and with a live sprite, since a freed one is looked up as null.
    float SliceWidth(int32_t sprite) { return Render->Sprite_Get(sprite)->Width; }

    // Works on a copy, so the fixture's hero keeps his own values. The arguments run from the full
    // maximum through the maximum capped by wounds to the current hits.
    TPersonage Bars(int32_t full, int32_t capped, int32_t hits, int32_t wounds, int32_t limit)
    {
        TPersonage p = *Hero;
        p.FullHits = full;
        p.Stats[statHits] = static_cast<int16_t>(capped);
        p.Hits = static_cast<int16_t>(hits);
        p.Wounds = wounds;
        p.WoundLimit = limit;
        return p;
    }
};

TEST_F(PersIconTest, BarSlicesAndWoundMarks)
{
    const int32_t x = 100, y = 200;
    // The bar is 60 pixels wide for 60 points, so one point is one pixel: 30 healthy, 15 missing
    // up to the cap of 45, and 15 lost. The last wound step covers 45 to 60, and an 8-wide mark
    // centred in it starts at 45 + 3 = 48; the one before starts at 30 + 3 = 33. Vertically (8 -
    // 12) / 2 gives -2.
    TPersonage p = Bars(60, 45, 30, 2, 4);
    DrawPersonageBars(0, &p, BarFull, BarMissing, BarLost, x, y, 255, -1, -1);
    // Returns what was drawn since the previous call, so each draw can be checked by itself.
    const auto drawn = Drawn();
    EXPECT_EQ(Of(drawn, BarFull), (std::vector<TDrawn>{{BarFull, x, y, 255}}));
    EXPECT_EQ(SliceWidth(BarFull), 30);
    EXPECT_EQ(Of(drawn, BarMissing), (std::vector<TDrawn>{{BarMissing, x + 30, y, 255}}));
    EXPECT_EQ(SliceWidth(BarMissing), 15);
    EXPECT_EQ(Of(drawn, BarLost), (std::vector<TDrawn>{{BarLost, x + 45, y, 255}}));
    EXPECT_EQ(SliceWidth(BarLost), 15);
    // Step 60 div 4 = 15; marks right to left, 8 wide, centred in their step;
    // 12 high over an 8-high bar.
    EXPECT_EQ(Of(drawn, KitState.IconSprites.StatusWounded),
              (std::vector<TDrawn>{{KitState.IconSprites.StatusWounded, x + 48, y - 2, 255},
                                   {KitState.IconSprites.StatusWounded, x + 33, y - 2, 255}}));
}

TEST_F(PersIconTest, BarCases)
{
    // The first group of numbers is the input to Bars, the second the expected number of draws for
    // each part, the healthy width and the number of wound marks. In the last case 9 wounds are
    // held to the limit of 2, so two marks appear.
    struct {
        const char* Name;
        int32_t Full, Capped, Hits, Wounds, Limit;
        int32_t FullDraws, FullWidth, MissingDraws, LostDraws, Marks;
    } cases[] = {
        // Full health: one whole bar and no marks, whatever wounds say.
        {"full health", 60, 60, 60, 3, 4, 1, 60, 0, 0, 0},
        {"dead", 60, 60, 0, 0, 4, 0, 0, 1, 0, 0},
        {"no grey when capped equals full", 60, 60, 20, 0, 4, 1, 20, 1, 0, 0},
        {"wound limit 0 draws no marks", 60, 45, 30, 2, 0, 1, 30, 1, 1, 0},
        {"full maximum 0 draws nothing", 0, 0, 0, 2, 4, 0, 0, 0, 0, 0},
        {"more wounds than the limit stop at the limit", 60, 30, 30, 9, 2, 1, 30, 0, 1, 2},
    };
    for (const auto& c : cases) {
        TPersonage p = Bars(c.Full, c.Capped, c.Hits, c.Wounds, c.Limit);
        DrawPersonageBars(0, &p, BarFull, BarMissing, BarLost, 0, 0, 255, -1, -1);
        const auto drawn = Drawn();
        EXPECT_EQ(Of(drawn, BarFull).size(), static_cast<size_t>(c.FullDraws)) << c.Name;
        // An undrawn bar keeps the width an earlier case left on the shared sprite, so the width
        // means something only when the bar was drawn.
        if (c.FullDraws > 0) {
            EXPECT_EQ(SliceWidth(BarFull), c.FullWidth) << c.Name;
        }
        EXPECT_EQ(Of(drawn, BarMissing).size(), static_cast<size_t>(c.MissingDraws)) << c.Name;
        EXPECT_EQ(Of(drawn, BarLost).size(), static_cast<size_t>(c.LostDraws)) << c.Name;
        EXPECT_EQ(Of(drawn, KitState.IconSprites.StatusWounded).size(), static_cast<size_t>(c.Marks)) << c.Name;
    }
}

TEST_F(PersIconTest, BattleBarsWithZeroDivisorsDrawNothingOfThatPart)
{
    // Magic power and horse hits are both zero here, and each would be a divisor. The ordinary bar
    // has a valid maximum and must still appear.
    TPersonage p = Bars(60, 60, 30, 0, 4);
    p.AttackMode = 16;
    p.Stats[statMagicPower] = 0;
    p.Mana = 5;
    p.Mounted = 1;
    p.HorseHits = 0;
    // Real sprites are passed instead of -1, so the missing mana bar is due to the zero magic
    // power and not to a missing picture.
    const int32_t manaFull = Look(60, 8), manaEmpty = Look(60, 8);
    DrawPersonageBars(3, &p, BarFull, BarMissing, BarLost, 0, 0, 255, manaFull, manaEmpty);
    auto drawn = Drawn();
    EXPECT_TRUE(Of(drawn, manaFull).empty());
    EXPECT_TRUE(Of(drawn, manaEmpty).empty());
    EXPECT_TRUE(Of(drawn, KitState.IconSprites.HorseShoe).empty());
    EXPECT_EQ(Of(drawn, BarFull).size(), 1u);

    // With their divisors the parts come back: two horseshoes 18 wide in
    // steps of 30 under the bar.
    p.HorseHits = 2;
    // Two horse hits divide the 60-pixel bar into steps of 30. A shoe 18 wide is centred with (30
    // - 18) / 2 = 6 to spare, giving 6 and 36, and the right one is drawn first. Magic power stays
    // at zero.
    DrawPersonageBars(3, &p, BarFull, BarMissing, BarLost, 0, 0, 255, manaFull, manaEmpty);
    drawn = Drawn();
    EXPECT_EQ(Of(drawn, KitState.IconSprites.HorseShoe),
              (std::vector<TDrawn>{{KitState.IconSprites.HorseShoe, 36, 10, 255}, {KitState.IconSprites.HorseShoe, 6, 10, 255}}));
}

TEST_F(PersIconTest, StatusMarksOfABoundSlot)
{
    TPersIcon icon;
    icon.Create(Window, IconArmySlot, "ArmyPersIcon0");
    icon.SetPosition(50, 60);
    icon.SetPersonage(Hero, PlayerArmy, 1, 1, 1);
    // One mark is shown at a time. The second case has both a single hit and a debt, and the
    // wounded mark wins; the debt shows once the hits are back at 20. The -1 matches no mark, so
    // the last case expects none.
    struct {
        int16_t Hits;
        int16_t Debt;
        int32_t Mark;
    } cases[] = {{0, 0, KitState.IconSprites.Dead}, {1, 3, KitState.IconSprites.Wounded}, {20, 3, KitState.IconSprites.NoMoney}, {20, 0, -1}};
    for (const auto& c : cases) {
        // The icon keeps a pointer to the personage, so the new values show at the next draw
        // without binding it again.
        Hero->Hits = c.Hits;
        Hero->UpkeepDebt = c.Debt;
        icon.Draw(0, 0);
        const auto drawn = Drawn();
        for (int32_t mark : {KitState.IconSprites.Dead, KitState.IconSprites.Wounded, KitState.IconSprites.NoMoney}) {
            const auto found = Of(drawn, mark);
            if (mark == c.Mark) {
                EXPECT_EQ(found, (std::vector<TDrawn>{{mark, 50, 60, 255}})) << c.Hits;
            } else {
                EXPECT_TRUE(found.empty()) << c.Hits << " " << mark;
            }
        }
        EXPECT_EQ(Of(drawn, KitState.IconSprites.SlotArmy).size(), 1u);
    }
    icon.Destroy();
}

TEST_F(PersIconTest, LevelSignPulsesBetween180And0)
{
    // The alpha falls evenly from 180 to 0 in 600 milliseconds and climbs back in the next 600. At
    // 300 it is halfway, 90.
    EXPECT_EQ(LevelSignAlpha(0), 180);
    EXPECT_EQ(LevelSignAlpha(300), 90);
    EXPECT_EQ(LevelSignAlpha(600), 0);
    EXPECT_EQ(LevelSignAlpha(900), 90);
    EXPECT_EQ(LevelSignAlpha(1200), 180);

    TPersIcon icon;
    icon.Create(Window, IconArmySlot, "");
    icon.SetPersonage(Hero, PlayerArmy, 1, 1, 1);
    Hero->UpgradePoints = 1;
    // 12000 is ten whole periods of 1200, so the phases are 0, 300 and 600, the same as in the
    // direct checks above.
    for (const auto& [now, alpha] : {std::pair{12000, 180}, {12300, 90}, {12600, 0}}) {
        Now = now;
        icon.Draw(0, 0);
        EXPECT_EQ(Of(Drawn(), KitState.IconSprites.NewLevelSign), (std::vector<TDrawn>{{KitState.IconSprites.NewLevelSign, 3, 48, alpha}}));
    }
    Hero->UpgradePoints = 0;
    icon.Draw(0, 0);
    EXPECT_TRUE(Of(Drawn(), KitState.IconSprites.NewLevelSign).empty());
    icon.Destroy();
}

TEST_F(PersIconTest, SlideTakes400Milliseconds)
{
    TPersIcon icon;
    icon.Create(Window, IconArmySlot, "");
    icon.SetPersonage(Hero, PlayerArmy, 1, 1, 1);
    // The resting position equals the slide's end, so the icon does not jump when the slide is
    // over.
    icon.SetPosition(400, 200);
    icon.SlideFromX = 0;
    icon.SlideFromY = 0;
    icon.SlideToX = 400;
    icon.SlideToY = 200;
    icon.SlideStart = 5000;
    icon.Flags |= IconSliding;
    // The movement is linear: 200 of 400 milliseconds gives half of 400 and half of 200.
    for (const auto& [now, x, y] : {std::tuple{5000, 0, 0}, {5200, 200, 100}, {5400, 400, 200}}) {
        Now = now;
        icon.Draw(0, 0);
        EXPECT_EQ(Of(Drawn(), KitState.IconSprites.SlotArmy), (std::vector<TDrawn>{{KitState.IconSprites.SlotArmy, x, y, -1}})) << now;
    }
    // The draw at the end time clears the flag itself; nothing else here ends the slide.
    EXPECT_EQ(icon.Flags & IconSliding, 0);
    icon.Destroy();
}

TEST_F(PersIconTest, EmptySlotFramesByRow)
{
    TPersIcon icon;
    icon.Create(Window, IconArmySlot, "");
    // Rows 1 to 3 have a frame each. Rows 0 and 4 lie just outside that range and must draw none.
    struct {
        int32_t Row;
        int32_t Frame;
    } cases[] = {{0, -1}, {1, KitState.IconSprites.SlotMelee}, {2, KitState.IconSprites.SlotRange}, {3, KitState.IconSprites.SlotSupport}, {4, -1}};
    for (const auto& c : cases) {
        icon.SetPersonage(nullptr, PlayerArmy, 0, c.Row, 0);
        icon.Draw(0, 0);
        const auto drawn = Drawn();
        // The two frames of occupied slots are in the list as well. No case expects them, so
        // drawing one for a null personage fails the test.
        for (int32_t frame : {KitState.IconSprites.SlotMelee, KitState.IconSprites.SlotRange, KitState.IconSprites.SlotSupport,
                              KitState.IconSprites.SlotArmy, KitState.IconSprites.SlotArmyActive})
            EXPECT_EQ(Of(drawn, frame).size(), frame == c.Frame ? 1u : 0u) << "row " << c.Row;
    }
    icon.Destroy();
}

TEST_F(PersIconTest, HireCardDoesNotHighlightDuringADrag)
{
    TPersIcon card;
    card.Create(Window, IconHireCard, "HirePersIcon0");
    card.SetPersonage(Hero, PlayerArmy, 1, 0, 0);
    // The fade takes 120 milliseconds, so the highlight has just reached its full alpha of 64.
    card.GuiObject->EnterTime = Now - 120;
    card.Draw(0, 0);
    EXPECT_EQ(Of(Drawn(), KitState.IconSprites.SelectionHire), (std::vector<TDrawn>{{KitState.IconSprites.SelectionHire, 0, 0, 64}}));
    // The enter time is left alone, so the card still counts as hovered and the drag is the one
    // thing that can remove the highlight.
    DragItem.Active = 1;
    DragItem.Kind = DragKindItem;
    card.Draw(0, 0);
    EXPECT_TRUE(Of(Drawn(), KitState.IconSprites.SelectionHire).empty());
    card.Destroy();
}

TEST_F(PersIconTest, HoverFadeRisesAndFalls)
{
    TGUI_Object object(Render.get());
    object.EnterTime = 1000;
    // After 60 of 120 milliseconds, 255 * 60 / 120 is 127.5 and is cut to 127. The later check at
    // 200 milliseconds shows that the value stops at its maximum.
    EXPECT_EQ(HoverFadeAlpha(object, 1060, 255), 127);
    EXPECT_EQ(HoverFadeAlpha(object, 1200, 255), 255);
    EXPECT_EQ(HoverFadeAlpha(object, 1060, 160), 80);
    object.EnterTime = -1;
    object.LeaveTime = 1000;
    // The fall subtracts the same truncated share, 255 - 127 = 128, which is why it is one more
    // than on the way up.
    EXPECT_EQ(HoverFadeAlpha(object, 1060, 255), 128);
    EXPECT_EQ(HoverFadeAlpha(object, 1500, 255), 0);
    // With both times at -1 the object has neither been entered nor left, and there is no fade to
    // show.
    object.LeaveTime = -1;
    EXPECT_EQ(HoverFadeAlpha(object, 1060, 255), 0);
}

TEST_F(PersIconTest, DisabledIconDrawsNothingAndDestroyFreesItsSprites)
{
    TPersIcon icon;
    icon.Create(Window, IconArmySlot, "ArmyPersIcon3");
    EXPECT_EQ(Window->FindObject("ArmyPersIcon3"), icon.GuiObject);
    // A personage is bound first, so an enabled icon would have something to draw.
    icon.SetPersonage(Hero, PlayerArmy, 1, 1, 1);
    icon.SetEnabled(false);
    icon.Draw(0, 0);
    EXPECT_TRUE(Drawn().empty());
    EXPECT_EQ(icon.GuiObject->Visible, 0);
    // The number is saved before Destroy so that the renderer can still be asked about that sprite
    // afterwards.
    const int32_t portrait = icon.Portrait;
    icon.Destroy();
    EXPECT_EQ(Window->FindObject("ArmyPersIcon3"), nullptr);
    EXPECT_EQ(Render->Sprite_Get(portrait), nullptr);
}

TEST_F(PersIconTest, BattleTilesDrawTheBattleScreensSpritesOnlyOnceLoaded)
{
    TPersIcon tile;
    tile.Create(Window, IconBattleTile, "");
    tile.SetPersonage(Hero, 1, 1, 1, 1);
    tile.SetPosition(200, 300);
    // Both highlights are switched on before their sprites exist, so the first draw has to leave
    // them out instead of queueing -1.
    tile.Flags = IconBattleHighlightA | IconBattleHighlightB;
    tile.Draw(0, 0);
    auto drawn = Drawn();
    EXPECT_EQ(Of(drawn, tile.Portrait).size(), 1u);
    for (const TDrawn& d : drawn)
        EXPECT_GE(d.Sprite, 0) << "no sprite -1 is queued";

    // The two side sprites have the same size but different numbers, which lets the test tell
    // which side was drawn.
    const int32_t sides[2] = {Look(80, 95), Look(80, 95)}, a = Look(76, 91), b = Look(76, 91);
    KitState.BattleTileSprites[BattleTileSideFirst] = sides[0];
    KitState.BattleTileSprites[BattleTileSideSecond] = sides[1];
    KitState.BattleTileSprites[BattleTileHighlightA] = a;
    KitState.BattleTileSprites[BattleTileHighlightB] = b;
    // The tile's y shifts the pulse by 50 milliseconds a pixel, and subtracting 50 * 300 cancels
    // that for y 300. What remains is 7 * 300, step 300, which is past the peak: 511 - 300 = 211,
    // the alpha expected below.
    Now = 7 * 300 - 50 * 300; // the pulse of y 300 at 300
    tile.Draw(0, 0);
    drawn = Drawn();
    // The side sprite starts 6 pixels up and left of the tile at 200, 300, and the highlights 3
    // pixels.
    EXPECT_EQ(Of(drawn, sides[0]), (std::vector<TDrawn>{{sides[0], 194, 294, -1}}));
    EXPECT_TRUE(Of(drawn, sides[1]).empty());
    EXPECT_EQ(Of(drawn, b), (std::vector<TDrawn>{{b, 197, 297, 211}}));
    EXPECT_EQ(Of(drawn, a), (std::vector<TDrawn>{{a, 197, 297, 211}}));
    // A step lasts 7 milliseconds. The alpha rises by one a step to 255, repeats 255 at step 256
    // and is back at 0 at step 511.
    EXPECT_EQ(BattlePulseAlpha(0, 0), 0);
    EXPECT_EQ(BattlePulseAlpha(7 * 255, 0), 255);
    EXPECT_EQ(BattlePulseAlpha(7 * 256, 0), 255);
    EXPECT_EQ(BattlePulseAlpha(7 * 511, 0), 0);
    // KitState is shared beyond this test, so its entries go back to -1, and later draws do not
    // use sprite numbers made here.
    for (int32_t& sprite : KitState.BattleTileSprites)
        sprite = -1;
    tile.Destroy();
}

} // namespace
