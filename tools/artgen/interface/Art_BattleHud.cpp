// The battle HUD's pictures: the three round buttons in their looks, the
// bars over the heads and the panels' health lines, the field's selection
// rings with their darkened shadows and the direction arrow, the personage
// panels' frames, number frames and empty panel, the action slot's plate,
// the initiative tiles' side frames and highlight, and the battle log's
// scroll ends and fold button.
#include <cmath>
#include <string>

#include "tools/artgen/interface/Art_Interface.h"

using namespace InterfaceLook;
using namespace ArtShapes;
using namespace ArtSymbols;

namespace {

// A round battle button: a 100-pixel picture with a 70-pixel face.
TArtCanvas BattleRoundButton(const TArtShape& symbol, TArtColour colour, TLook look)
{
    TArtCanvas face = RoundButton(70, symbol, colour, look);
    TArtCanvas c(100, 100);
    c.Draw(face, 15, 15);
    return c;
}

// A thin bar of the heads: a dark groove and a coloured fill.
TArtCanvas HeadBar(int width, int height, TArtColour colour)
{
    TArtCanvas c(width, height, ArtRGB(0xFF120C08));
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    c.PaintShape(
        Box(1, 1, w - 2, h - 2),
        [&](float, float y) { return MixColour(ShadeColour(colour, 1.25f), ShadeColour(colour, 0.6f), y / h); }, 0, 0,
        w, h);
    return c;
}

// A selection ring lying on the field, seen from above: a ring of ticks.
TArtCanvas SelectionRing(TArtColour colour, bool aimed, bool darken)
{
    const int size = 128;
    TArtCanvas c(size, size);
    const float m = size / 2.0f;
    if (darken) {
        c.Glow(Circle(m, m, 44), WithAlpha(ArtRGB(0xFF000000), 150), 14, 0, 0, size, size);
        return c;
    }
    c.FillShape(Outline(Circle(m, m, 52), aimed ? 7.0f : 4.0f), WithAlpha(colour, 230));
    const int ticks = aimed ? 6 : 12;
    for (int i = 0; i < ticks; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(ticks);
        const float x = m + 58 * std::cos(a), y = m + 58 * std::sin(a);
        c.FillShape(Circle(x, y, aimed ? 5.0f : 3.0f), WithAlpha(colour, 230));
    }
    return c;
}

// The direction arrow on the field: a broad flat arrow pointing up.
TArtCanvas DirectionArrowPicture()
{
    TArtCanvas c(128, 128);
    c.FillShape(Polygon({64, 6, 116, 64, 84, 64, 84, 122, 44, 122, 44, 64, 12, 64}), WithAlpha(BronzeGlow, 230));
    c.FillShape(Outline(Polygon({64, 6, 116, 64, 84, 64, 84, 122, 44, 122, 44, 64, 12, 64}), 3),
                WithAlpha(BronzeDark, 255));
    return c;
}

// A personage panel's frame: a bronze border around the portrait's place
// (138 x 120 at 6, 6), the side's colour on the rim.
TArtCanvas PanelFrame(TArtColour side)
{
    TArtCanvas c(150, 132);
    c.FillShape(Outline(Box(3, 3, 144, 126, 6), 5), Bronze);
    c.FillShape(Outline(Box(1, 1, 148, 130, 7), 2), side);
    return c;
}

// The light plate a panel's dark number stands on.
TArtCanvas NumberFrame()
{
    TArtCanvas c(76, 40);
    c.PaintShape(
        Box(1, 1, 74, 38, 7), [&](float, float y) { return MixColour(Cream, ArtRGB(0xFFC9B27E), y / 40); }, 0, 0, 76,
        40);
    c.FillShape(Outline(Box(1, 1, 74, 38, 7), 2.5f), Bronze);
    return c;
}

// An action slot's picture: a symbol on a dark disc, 66 pixels.
TArtCanvas SlotIcon(const TArtShape& symbol, TArtColour colour)
{
    TArtCanvas c(66, 66);
    c.FillShape(Circle(33, 33, 30), WithAlpha(ParchmentDeep, 230));
    Emblem(c, Place(symbol, 33, 33, 20), colour);
    return c;
}

// A tile's frame in the side's colour (the tile is 70 x 85, framed by 6).
TArtCanvas TileFrame(TArtColour colour)
{
    TArtCanvas c(82, 110);
    c.FillShape(Outline(Box(2, 2, 78, 104, 6), 4), colour);
    return c;
}

// The scroll's upper roll, over which the log's title stands.
TArtCanvas ScrollUp(int width, int height)
{
    TArtCanvas c(width, height);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    c.PaintShape(
        Box(0, h * 0.15f, w, h * 0.7f, h * 0.35f),
        [&](float, float y) {
            return MixColour(ArtRGB(0xFFE0C890), ArtRGB(0xFF6A4A26), std::abs(y - h / 2) / (h * 0.35f));
        },
        0, 0, w, h);
    return c;
}

// The fold button: an arrow up (open the log) or down (fold it).
TArtCanvas FoldButton(bool open, bool pressed)
{
    return RoundButton(32, open ? ArrowDownShape() : ArrowUpShape(), BronzeLight, pressed ? LookPressed : LookNormal);
}

} // namespace

void GenerateBattleHudArt(TArtOutput& out)
{
    const std::string battle = "Windows\\Battle\\";
    const TArtShape symbols[3] = {HourglassShape(), BoltShape(), ScrollShape()};
    const TArtColour colours[3] = {ArtRGB(0xFF9ACB7E), ArtRGB(0xFFF0C050), Cream};
    const char* const looks[3] = {"_inactive", "_click", "_active"};
    const TLook lookOf[3] = {LookNormal, LookPressed, LookHover};
    for (int b = 0; b < 3; ++b)
        for (int l = 0; l < 3; ++l)
            SaveShown(out, battle + "button_battle_0" + std::to_string(b + 1) + looks[l] + ".DDS",
                      BattleRoundButton(symbols[b], colours[b], lookOf[l]));

    const TArtColour green = ArtRGB(0xFF4CB43E), red = ArtRGB(0xFFC8321E), grey = ArtRGB(0xFF8A8A86);
    SaveShown(out, "Battle\\HealthBar2.tga", HeadBar(64, 6, green));
    SaveShown(out, "Battle\\HealthBar2_Red.tga", HeadBar(64, 6, red));
    SaveShown(out, "Battle\\HealthBar2_Gray.tga", HeadBar(64, 6, grey));
    SaveShown(out, "Battle\\ManaBar_Blue.tga", HeadBar(64, 4, ArtRGB(0xFF3C78E0)));
    SaveShown(out, battle + "HealthLine_Big_Green.tga", HeadBar(138, 10, green));
    SaveShown(out, battle + "HealthLine_Big_Gray.tga", HeadBar(138, 10, grey));
    SaveShown(out, battle + "HealthLine_Big_Red.tga", HeadBar(138, 10, red));

    const struct {
        const char* Name;
        TArtColour Colour;
        bool Aimed;
    } rings[] = {{"Enemy_Aimed", ArtRGB(0xFFE0402C), true},
                 {"Enemy_can_be_Aimed", ArtRGB(0xFFE0402C), false},
                 {"Unit_Active", ArtRGB(0xFFF0D060), true},
                 {"Friend_Aimed", ArtRGB(0xFF50D060), true},
                 {"Friend_can_be_Aimed", ArtRGB(0xFF50D060), false}};
    for (const auto& r : rings) {
        SaveShown(out, std::string("Common\\Selections\\") + r.Name + ".DDS", SelectionRing(r.Colour, r.Aimed, false));
        SaveShown(out, std::string("Common\\Selections\\") + r.Name + "-darken.DDS",
                  SelectionRing(r.Colour, r.Aimed, true));
    }
    SaveShown(out, "Common\\Selections\\Arrow.DDS", DirectionArrowPicture());

    SaveShown(out, battle + "panel_frame_01.tga", PanelFrame(ArtRGB(0xFF4C8CD0)));
    SaveShown(out, battle + "panel_frame_02.tga", PanelFrame(ArtRGB(0xFFC8402C)));
    SaveShown(out, battle + "panel_number_frame.tga", NumberFrame());
    SaveShown(out, battle + "panel_empty.tga", Plate(150, 132, 8, LookDisabled, 0.6f));
    SaveShown(out, battle + "slot_action.tga", Slot(76, 76, WithAlpha(ParchmentDeep, 200), false));
    SaveShown(out, battle + "slot_wait.tga", SlotIcon(HourglassShape(), ArtRGB(0xFF9ACB7E)));
    SaveShown(out, battle + "slot_retreat.tga", SlotIcon(FlagShape(), Cream));
    SaveShown(out, battle + "slot_potion.tga", SlotIcon(DropShape(), ArtRGB(0xFFE0503C)));
    SaveShown(out, battle + "slot_spell.tga", SlotIcon(StarShape(1, 0.45f, 5), ArtRGB(0xFF6FA8FF)));
    SaveShown(out, battle + "slot_ability.tga", SlotIcon(ShieldShape(), BronzeLight));

    SaveShown(out, "Windows\\Siege\\slot_army_assault_01.tga", TileFrame(ArtRGB(0xFF4C8CD0)));
    SaveShown(out, "Windows\\Siege\\slot_army_assault_02.tga", TileFrame(ArtRGB(0xFFC8402C)));
    SaveShown(out, battle + "slot_army_ini_selection.tga", TileFrame(ArtRGB(0xFFFFFFFF)));

    SaveShown(out, "Windows\\Common\\scroll_quest_up.DDS", ScrollUp(482, 53));
    const std::string journal = "Windows\\Journal\\";
    SaveShown(out, journal + "button_turn_off.DDS", FoldButton(false, false));
    SaveShown(out, journal + "button_turn_off_click.DDS", FoldButton(false, true));
    SaveShown(out, journal + "button_turn_on.DDS", FoldButton(true, false));
    SaveShown(out, journal + "button_turn_on_click.DDS", FoldButton(true, true));
}
