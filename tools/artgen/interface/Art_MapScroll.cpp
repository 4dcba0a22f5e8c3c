// The map's own pictures: the scroll at the top right, which holds the
// mini-map (its upper roll and the round button that opens and closes it),
// the name plates over the buildings in four widths, and the day dial with
// its pointer; the pause's shade and sign; the companions panel's frame,
// portrait slots and close button.
#include <algorithm>
#include <cmath>
#include <string>

#include "tools/artgen/interface/Art_Interface.h"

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

// A name plate: a light parchment strip with a bronze rim and rounded ends,
// dark name text reads well on it over any terrain.
TArtCanvas NamePlate(int width, int height)
{
    TArtCanvas c(width, height);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const TArtShape strip = Box(1, 1, w - 2, h - 2, h * 0.45f);
    c.PaintShape(
        strip,
        [&](float, float y) {
            return MixColour(ArtRGB(0xF2F0E2C0), ArtRGB(0xF2C9AE78), std::abs(y - h * 0.4f) / (h * 0.6f));
        },
        0, 0, w, h);
    c.FillShape(Outline(strip, 2), WithAlpha(Bronze, 230));
    return c;
}

// The day dial: a disc turned once a game day behind a fixed pointer at its
// top. Its upper half is the day sky with the sun at the top, its lower half
// the night sky with the moon and stars at the bottom; so at noon the sun
// stands under the pointer and at midnight the moon.
TArtCanvas DayDial(int size)
{
    TArtCanvas c(size, size);
    const float s = static_cast<float>(size), r = s / 2;
    const TArtShape disc = Circle(r, r, r - 3);
    c.PaintShape(
        disc,
        [&](float, float y) {
            const float t = std::clamp((y - r * 0.8f) / (r * 0.4f), 0.0f, 1.0f);
            return MixColour(ArtRGB(0xFF8CC4EC), ArtRGB(0xFF17204A), t);
        },
        0, 0, s, s);
    c.FillShape(Circle(r, r * 0.3f, r * 0.2f), ArtRGB(0xFFFFD54A));
    c.Glow(Circle(r, r * 0.3f, r * 0.2f), ArtRGB(0xA0FFF0A0), 6, 0, 0, s, s);
    c.FillShape(Subtract(Circle(r, s - r * 0.3f, r * 0.18f), Circle(r + r * 0.09f, s - r * 0.34f, r * 0.16f)),
                ArtRGB(0xFFF4F0DC));
    const float stars[][2] = {{0.45f, 1.45f}, {1.55f, 1.5f}, {0.7f, 1.78f}, {1.3f, 1.8f}, {0.35f, 1.2f}, {1.65f, 1.2f}};
    for (const auto& star : stars)
        c.FillShape(Circle(r * star[0], r * star[1], 2.2f), ArtRGB(0xFFFFFFE0));
    // The horizon between day and night at dawn and dusk.
    c.FillShape(Segment(6, r, s - 6, r, 1.5f), WithAlpha(Cream, 120));
    c.FillShape(Outline(disc, 5), Bronze);
    c.FillShape(Outline(Circle(r, r, r - 6), 1.5f), BronzeLight);
    return c;
}

// The dial's pointer: a bronze wedge pointing down onto the disc's top.
TArtCanvas DialPointer(int width, int height)
{
    TArtCanvas c(width, height);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const TArtShape wedge = Polygon({2, 2, w - 2, 2, w / 2, h - 2});
    c.FillShape(wedge, BronzeLight);
    c.FillShape(Outline(wedge, 1.5f), BronzeDark);
    return c;
}

// The pause shade: clear in the middle, darkening towards the edges, so
// the standing map reads as halted while its middle stays plain to see. It
// is stretched over the whole screen.
TArtCanvas PauseShade(int size)
{
    TArtCanvas c(size, size);
    const float half = size / 2.0f;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            const float dx = std::abs(x + 0.5f - half) / half, dy = std::abs(y + 0.5f - half) / half;
            const float edge = std::clamp((std::max(dx, dy) - 0.8f) / 0.2f, 0.0f, 1.0f);
            c.Set(x, y, WithAlpha(Ink, static_cast<uint8_t>(std::lround(120 * edge * edge))));
        }
    return c;
}

// The pause sign under the "Paused" caption: a dark plate with a bronze
// rim and the two bars of a pause at each end.
TArtCanvas PauseSign(int width, int height)
{
    TArtCanvas c = Plate(width, height, height * 0.3f, LookNormal, 0.9f);
    const float h = static_cast<float>(height), w = static_cast<float>(width);
    for (const float x : {18.0f, w - 36.0f}) {
        c.FillShape(Box(x, h * 0.28f, 6, h * 0.44f, 1.5f), BronzeLight);
        c.FillShape(Box(x + 11, h * 0.28f, 6, h * 0.44f, 1.5f), BronzeLight);
    }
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
    // Plates for names up to 92, 134, 176 pixels and longer: the name
    // with a margin of 8 at each end.
    const int plateWidths[4] = {108, 150, 192, 244};
    for (int i = 0; i < 4; ++i)
        SaveShown(out, "Map\\Over_Title_" + std::to_string(i + 1) + ".DDS", NamePlate(plateWidths[i], 28));
    SaveShown(out, "Windows\\Map\\DayDial.DDS", DayDial(186));
    Save(out, "Windows\\Map\\DialPointer.DDS", DialPointer(24, 20));
    Save(out, "Windows\\Map\\PauseShadow.DDS", PauseShade(256));
    SaveShown(out, "Windows\\Map\\PauseSign.DDS", PauseSign(220, 56));
    // The companions panel: a frame for nine portraits with their names,
    // one slot behind each portrait and the cross that closes it.
    SaveShown(out, "Windows\\Map\\CompanionsFrame.DDS", Plate(9 * 88 + 16, 184, 14, LookNormal, 0.85f));
    SaveShown(out, "Windows\\Map\\CompanionSlot.DDS", Slot(86, 86, Bronze, false));
    const TLook looks[3] = {LookNormal, LookHover, LookPressed};
    const char* const suffixes[3] = {"", "_Hover", "_Pressed"};
    for (int i = 0; i < 3; i++)
        Save(out, std::string("Windows\\Map\\CompanionsClose") + suffixes[i] + ".DDS",
             RoundButton(32, CrossShape(), Cream, looks[i]));
}
