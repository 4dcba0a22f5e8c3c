// The program's icon for the desktop entry of an installation: a gold shield
// with a red chevron on a dark night-blue tile, as a 128 x 128 PNG beside the
// program ("duskmarch.png").
#include <string>
#include <vector>

#include "render/resources/QX9_Render_Png.h"
#include "tools/artgen/canvas/ArtCanvas.h"
#include "tools/artgen/canvas/ArtOutput.h"

void GenerateProgramIcon(TArtOutput& out)
{
    using namespace ArtShapes;
    constexpr int Size = 128;
    TArtCanvas icon(Size, Size);
    const TArtShape tile = Box(4, 4, Size - 8, Size - 8, 22);
    icon.PaintShape(
        tile, [](float, float y) { return MixColour(ArtRGB(0xFF2A3550), ArtRGB(0xFF121826), y / Size); }, 0, 0, Size,
        Size);
    const TArtShape shield = Polygon({30, 26, 98, 26, 98, 62, 92, 82, 64, 106, 36, 82, 30, 62});
    icon.Glow(shield, ArtRGB(0x90FFC45A), 8, 0, 0, Size, Size);
    icon.FillShape(shield, ArtRGB(0xFFE0A93A));
    const TArtShape field = Polygon({37, 33, 91, 33, 91, 61, 86, 78, 64, 97, 42, 78, 37, 61});
    icon.FillShape(field, ArtRGB(0xFF7A1E22));
    const TArtShape chevron = Subtract(Polygon({37, 70, 64, 44, 91, 70, 91, 84, 64, 58, 37, 84}), Outline(field, 0.5f));
    icon.FillShape(Intersect(chevron, field), ArtRGB(0xFFF2D27A));
    // The canvas is BGRA, the writer's rows BGRX: the alpha is dropped over
    // the tile's dark corners.
    TArtCanvas opaque(Size, Size, ArtRGB(0xFF0B0F18));
    opaque.Draw(icon, 0, 0);
    const std::string png = PngTruecolourImage(Size, Size, opaque.Pixels().data(), Size * 4);
    out.Write("duskmarch.png", std::vector<uint8_t>(png.begin(), png.end()));
}
