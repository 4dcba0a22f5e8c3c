// The map's scroll at the top right, which holds the mini-map: its upper
// roll and the round button that opens and closes it.
#include <cmath>
#include <string>

#include "tools/artgen/Art_Interface.h"

using namespace InterfaceLook;
using namespace ArtSymbols;
using namespace ArtShapes;

namespace {

// The upper roll: a wooden rod across the top with the paper's head rolled
// round it, in the colours of the scroll's lower roll.
TArtCanvas MapScrollTop(int width, int height)
{
    TArtCanvas c(width, height);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // The rolled paper: light in the middle, darker where it turns.
    c.PaintShape(
        Box(8, h * 0.18f, w - 16, h * 0.5f, h * 0.2f),
        [&](float, float y) {
            return MixColour(ArtRGB(0xFFE9D9B0), ArtRGB(0xFF9A7A48), std::abs(y - h * 0.43f) / (h * 0.25f));
        },
        0, 0, w, h);
    c.FillShape(Outline(Box(8, h * 0.18f, w - 16, h * 0.5f, h * 0.2f), 1.2f), WithAlpha(BronzeDark, 200));
    // The rod's two knobs.
    for (float x : {0.0f, w - 14})
        c.PaintShape(
            Box(x, h * 0.1f, 14, h * 0.66f, 6),
            [&](float px, float) {
                return MixColour(ArtRGB(0xFFB89660), ArtRGB(0xFF5A3B1A), std::abs(px - x - 7) / 7);
            },
            0, 0, w, h);
    return c;
}

} // namespace

void GenerateMapScrollArt(TArtOutput& out)
{
    SaveShown(out, "Windows\\Common\\scroll_quest_up.DDS", MapScrollTop(320, 53));
    // Closed: an arrow down (the scroll opens downwards); open: an arrow up.
    const std::string folder = "Windows\\Journal\\";
    for (const bool on : {false, true}) {
        const std::string name = folder + (on ? "button_turn_on" : "button_turn_off");
        const TArtShape arrow = on ? ArrowUpShape() : ArrowDownShape();
        SaveShown(out, name + ".DDS", RoundButton(32, arrow, Cream, LookNormal));
        Save(out, name + "_click.DDS", RoundButton(32, arrow, Cream, LookPressed));
    }
}
