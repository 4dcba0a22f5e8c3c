// The story events' pictures: a reading desk lit by one candle (the picture
// of any event whose own is missing; its flame is the effect beside it), a
// swan on a night lake, and the marker of the chosen answer. The pictures
// are 4:3 and shown from the screen's left edge, the text beside them on
// the right, so their subject keeps to the left two thirds.
#include <cmath>

#include "tools/artgen/interface/Art_Interface.h"

using namespace ArtShapes;
using namespace InterfaceLook;

namespace {

constexpr int EventPictureW = 1280, EventPictureH = 960;

// The candle's wick stands at the middle of the picture, where the window
// starts the flame's effect.
TArtCanvas EventDeskPicture()
{
    const int w = EventPictureW, h = EventPictureH;
    const float cx = w / 2.0f, cy = h / 2.0f;
    TArtCanvas c(w, h);
    c.PaintRect(0, 0, w, h, [&](float x, float y) {
        const float d = std::hypot(x - cx, y - cy) / (w * 0.7f);
        return MixColour(ArtRGB(0xFF43301B), ArtRGB(0xFF080504), std::min(d * 1.3f, 1.0f));
    });
    // The desk's edge and a closed book at the left, an open one under the
    // candle.
    c.FillShape(Box(0, cy + 330, static_cast<float>(w), h - cy - 330), ArtRGB(0xFF2A1A0E));
    c.FillShape(Box(0, cy + 322, static_cast<float>(w), 10), ArtRGB(0xFF5A3B1A));
    c.FillShape(Box(cx - 520, cy + 230, 300, 92, 6), ArtRGB(0xFF5A1E16));
    c.FillShape(Box(cx - 512, cy + 240, 284, 10), ArtRGB(0xFFCDB888));
    c.FillShape(Polygon({cx - 300, cy + 330, cx - 6, cy + 300, cx - 6, cy + 236, cx - 290, cy + 262}),
                ArtRGB(0xFFD7C49A));
    c.FillShape(Polygon({cx + 300, cy + 330, cx + 6, cy + 300, cx + 6, cy + 236, cx + 290, cy + 262}),
                ArtRGB(0xFFCBB68A));
    for (int i = 0; i < 5; i++) {
        const float y = cy + 262 + 12.0f * static_cast<float>(i);
        c.FillShape(Segment(cx - 262, y + 6, cx - 40, y - 12, 2), WithAlpha(ParchmentMid, 150));
        c.FillShape(Segment(cx + 40, y - 12, cx + 262, y + 6, 2), WithAlpha(ParchmentMid, 150));
    }
    // The candle on its dish.
    c.FillShape(Ellipse(cx, cy + 236, 70, 14), BronzeDark);
    c.FillShape(Ellipse(cx, cy + 231, 62, 10), Bronze);
    c.PaintShape(
        Box(cx - 22, cy + 20, 44, 212, 6),
        [&](float x, float) { return MixColour(ArtRGB(0xFFF4E8CC), ArtRGB(0xFFB8A47E), std::abs(x - cx) / 22); },
        cx - 26, cy, cx + 26, cy + 236);
    c.FillShape(Ellipse(cx, cy + 22, 22, 5), ArtRGB(0xFFFFF6DC));
    c.FillShape(Segment(cx, cy + 22, cx, cy + 6, 3), Ink);
    c.Glow(Circle(cx, cy - 8, 18), ArtRGB(0xFFFFB050), 220, 0, 0, static_cast<float>(w), static_cast<float>(h));
    return c;
}

// A white swan gliding left over a dark lake under the moon.
TArtCanvas EventSwanPicture()
{
    const int w = EventPictureW, h = EventPictureH;
    TArtCanvas c(w, h);
    c.VerticalGradient(0, h * 3 / 5, ArtRGB(0xFF0A1020), ArtRGB(0xFF27354E));
    c.VerticalGradient(h * 3 / 5, h, ArtRGB(0xFF101A2A), ArtRGB(0xFF05080E));
    c.Glow(Circle(980, 190, 60), ArtRGB(0xFFE8ECF4), 120, 0, 0, static_cast<float>(w), static_cast<float>(h));
    c.FillShape(Circle(980, 190, 60), ArtRGB(0xFFF2F0E6));
    // Reeds on the far shore.
    for (int i = 0; i < 40; i++) {
        const float x = 20.0f + 31.0f * static_cast<float>(i);
        const float top = h * 0.6f - 40 - 25 * std::sin(static_cast<float>(i) * 1.7f);
        c.FillShape(Segment(x, h * 0.6f, x + 6, top, 4), ArtRGB(0xFF0B130F));
    }
    // The moon's path on the water.
    for (int i = 0; i < 9; i++) {
        const float y = h * 0.64f + 30.0f * static_cast<float>(i);
        c.FillShape(Box(930.0f - 6 * i, y, 100.0f + 12 * i, 4, 2), WithAlpha(ArtRGB(0xFFD8DEE8), 90));
    }
    // The swan: body, neck and head, the beak orange, its ripples behind.
    const float sx = 430, sy = 690;
    c.FillShape(Ellipse(sx + 40, sy + 44, 230, 18), WithAlpha(ArtRGB(0xFF8090A8), 70));
    c.FillShape(
        Union(Ellipse(sx + 40, sy, 190, 62), Polygon({sx + 150, sy - 40, sx + 260, sy - 110, sx + 200, sy + 10})),
        ArtRGB(0xFFF4F2EA));
    c.FillShape(Ellipse(sx + 70, sy - 12, 120, 36), ArtRGB(0xFFDCDAD2));
    c.FillShape(Segment(sx - 120, sy - 10, sx - 150, sy - 170, 34), ArtRGB(0xFFF4F2EA));
    c.FillShape(Segment(sx - 150, sy - 170, sx - 118, sy - 250, 30), ArtRGB(0xFFF4F2EA));
    c.FillShape(Ellipse(sx - 130, sy - 262, 34, 26), ArtRGB(0xFFF4F2EA));
    c.FillShape(Polygon({sx - 160, sy - 270, sx - 228, sy - 248, sx - 156, sy - 246}), ArtRGB(0xFFE07820));
    c.FillShape(Circle(sx - 138, sy - 268, 5), Ink);
    return c;
}

// The chosen answer's marker: a dark band in a bronze rim behind the line.
// The list prints the chosen line in its font's own colour, white, so the
// band must be dark enough under it whatever plate it lies on.
TArtCanvas EventSelector()
{
    TArtCanvas c(400, 48);
    c.PaintShape(
        Box(0, 0, 400, 48, 10),
        [](float, float y) { return WithAlpha(MixColour(ParchmentMid, ParchmentDark, y / 48), 240); }, 0, 0, 400, 48);
    c.FillShape(Outline(Box(1, 1, 398, 46, 10), 2), WithAlpha(BronzeLight, 230));
    return c;
}

} // namespace

void GenerateEventArt(TArtOutput& out)
{
    SaveShown(out, "Common\\Images\\Book_Candle.dds", EventDeskPicture(), false);
    SaveShown(out, "Common\\Images\\swan.dds", EventSwanPicture(), false);
    Save(out, "Common\\Selector.DDS", EventSelector());
    // The results panel's dark parchment, one even colour (the window
    // stretches it to any size), and its bronze rim (strips the window lays
    // along the area's edges).
    Save(out, "Common\\ResultsArea.DDS", TArtCanvas(8, 8, WithAlpha(ParchmentDark, 240)));
    Save(out, "Common\\ResultsRim.DDS", TArtCanvas(8, 8, BronzeLight), false);
}
