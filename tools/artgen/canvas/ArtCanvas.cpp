/*
 * Draws pictures in memory by asking a distance function about pixel centres and blending a colour
 * according to how far each centre lies from the edge. The shapes are closures holding copies of
 * their parameters, so they can be nested and outlive the call that made them. FillShape and Glow
 * both end in PaintShape, which turns distance into coverage and passes it to Blend, where the
 * source-over mixing is done. The noise tables are filled once by the constructor and only read
 * afterwards. Finished pixels leave as file bytes through TGA or DDS.
 */
#include "tools/artgen/canvas/ArtCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/QX9_System.h"
#include "tools/TextureFiles.h"

namespace {

float Clamp01(float v)
{
    return std::min(1.0f, std::max(0.0f, v));
}

// Nearest whole value, halves up (the value is never negative here).
uint8_t Channel(float v)
{
    // The clamp comes before the half is added, so 255 becomes 255.5 and truncates to 255 instead
    // of leaving the byte's range; 127.5 gives 128.
    return static_cast<uint8_t>(std::min(255.0f, std::max(0.0f, v)) + 0.5f);
}

float Length(float x, float y)
{
    return std::sqrt(x * x + y * y);
}

// How much of a pixel a shape covers, from the distance at its centre.
float Coverage(float distance)
{
    // A centre on the edge gives 0.5, one half a pixel inside gives 1 and one half a pixel outside
    // gives 0, so the ramp is one pixel wide.
    return Clamp01(0.5f - distance);
}

} // namespace

TArtColour MixColour(TArtColour a, TArtColour b, float t)
{
    t = Clamp01(t);
    auto mix = [t](uint8_t x, uint8_t y) { return Channel(x + (static_cast<float>(y) - x) * t); };
    return {mix(a.R, b.R), mix(a.G, b.G), mix(a.B, b.B), mix(a.A, b.A)};
}

TArtColour ShadeColour(TArtColour c, float factor)
{
    return {Channel(c.R * factor), Channel(c.G * factor), Channel(c.B * factor), c.A};
}

TArtColour WithAlpha(TArtColour c, uint8_t alpha)
{
    c.A = alpha;
    return c;
}

float RelativeLuminance(TArtColour c)
{
    // Channels are gamma encoded, so each is brought back to linear light before weighting. The
    // weights sum to 1, which makes white 1 and black 0.
    auto linear = [](uint8_t channel) {
        const float v = channel / 255.0f;
        return v <= 0.03928f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
    };
    return 0.2126f * linear(c.R) + 0.7152f * linear(c.G) + 0.0722f * linear(c.B);
}

float ContrastRatio(TArtColour a, TArtColour b)
{
    const float la = RelativeLuminance(a), lb = RelativeLuminance(b);
    // The 0.05 keeps the divisor above zero for black. White against black gives 1.05 / 0.05 = 21,
    // equal colours give 1, and the order of the arguments does not matter.
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

// ---------------------------------------------------------------------------
// Shapes

namespace ArtShapes {

TArtShape Circle(float cx, float cy, float radius)
{
    return [=](float x, float y) { return Length(x - cx, y - cy) - radius; };
}

TArtShape Ellipse(float cx, float cy, float rx, float ry)
{
    // Scaled circle distance: exact enough for the smoothing of an edge.
    return [=](float x, float y) {
        // Both radii divide here, so neither may be zero.
        const float dx = (x - cx) / rx, dy = (y - cy) / ry;
        const float k = Length(dx, dy);
        // The smaller radius makes the distance right along the short axis and too small along the
        // long one: with rx 10 and ry 5, a point 12 to the right of the centre has k = 1.2 and
        // gives 1, not 2.
        return (k - 1) * std::min(rx, ry);
    };
}

TArtShape Box(float x, float y, float width, float height, float radius)
{
    const float hx = width / 2, hy = height / 2, cx = x + hx, cy = y + hy;
    // The corner radius can't exceed half the shorter side: a 20 x 10 box asked for radius 8 gets
    // 5.
    radius = std::min(radius, std::min(hx, hy));
    return [=](float px, float py) {
        // qx and qy are measured from the box shrunk by the radius. Beyond a corner both are
        // positive and Length rounds it; inside, the larger of the two gives the nearest side. The
        // centre of a 20 x 10 box without rounding has -10 and -5, so the result is -5.
        const float qx = std::fabs(px - cx) - hx + radius, qy = std::fabs(py - cy) - hy + radius;
        const float outside = Length(std::max(qx, 0.0f), std::max(qy, 0.0f));
        return outside + std::min(std::max(qx, qy), 0.0f) - radius;
    };
}

TArtShape Segment(float ax, float ay, float bx, float by, float width)
{
    return [=](float px, float py) {
        const float dx = bx - ax, dy = by - ay;
        const float length = dx * dx + dy * dy;
        // Here length is the squared length. Clamping t to the ends of the line makes the caps
        // round, and a line of no length keeps t at 0 and becomes a dot.
        const float t = length > 0 ? Clamp01(((px - ax) * dx + (py - ay) * dy) / length) : 0;
        return Length(px - ax - dx * t, py - ay - dy * t) - width / 2;
    };
}

TArtShape Polygon(std::vector<float> points)
{
    // Each edge from its point to the one before, worked out once: a shape
    // is asked about every pixel of its box.
    struct TEdge {
        float X, Y, NextY, EX, EY, Length;
    };
    std::vector<TEdge> edges;
    const size_t n = points.size() / 2;
    // With fewer than three points no edge is stored, and the shape answers 1e9 everywhere, so
    // nothing is painted.
    if (n >= 3)
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const float xi = points[2 * i], yi = points[2 * i + 1];
            const float xj = points[2 * j], yj = points[2 * j + 1];
            const float ex = xj - xi, ey = yj - yi;
            edges.push_back({xi, yi, yj, ex, ey, ex * ex + ey * ey});
        }
    return [e = std::move(edges)](float x, float y) {
        if (e.empty())
            return 1e9f;
        float best = 1e30f;
        bool inside = false;
        for (const TEdge& edge : e) {
            const float xi = edge.X, yi = edge.Y, ex = edge.EX, ey = edge.EY, length = edge.Length;
            const float t = length > 0 ? Clamp01(((x - xi) * ex + (y - yi) * ey) / length) : 0;
            const float dx = x - xi - ex * t, dy = y - yi - ey * t;
            // Squared distances are compared, so one square root at the end is enough.
            best = std::min(best, dx * dx + dy * dy);
            // Each edge crossed to the right of the point flips inside, which is why either
            // winding works. The half-open test counts a corner shared by two edges correctly, and
            // a level edge never passes it, so ey is not zero in the division.
            if ((yi > y) != (edge.NextY > y) && x < xi + (y - yi) * ex / ey)
                inside = !inside;
        }
        return inside ? -std::sqrt(best) : std::sqrt(best);
    };
}

TArtShape Outline(TArtShape shape, float width)
{
    // The band lies wholly inside the shape's edge. For width 4, distances 0 and -4 both give 0,
    // the band's two borders, and -2 gives -2, its middle.
    return [=](float x, float y) { return std::fabs(shape(x, y) + width / 2) - width / 2; };
}

TArtShape Union(TArtShape a, TArtShape b)
{
    return [=](float x, float y) { return std::min(a(x, y), b(x, y)); };
}

TArtShape Subtract(TArtShape a, TArtShape b)
{
    // Negating b turns it inside out, so the larger value is negative only for points inside a and
    // outside b.
    return [=](float x, float y) { return std::max(a(x, y), -b(x, y)); };
}

TArtShape Intersect(TArtShape a, TArtShape b)
{
    return [=](float x, float y) { return std::max(a(x, y), b(x, y)); };
}

} // namespace ArtShapes

// ---------------------------------------------------------------------------
// Noise

TArtNoise::TArtNoise(uint32_t seed)
{
    // The order of the draws is part of the result: the lattice first, then the shuffle. An extra
    // or moved draw changes every picture made with the same seed.
    SetRandomSeed(seed);
    for (float& v : Lattice)
        v = RandomFloat();
    for (int i = 0; i < 256; i++)
        Permutation[i] = static_cast<uint8_t>(i);
    // Shuffles from the top down, so the table stays a permutation of 0..255. The swap relies on
    // RandomInt(i + 1) staying within 0..i.
    for (int i = 255; i > 0; i--)
        std::swap(Permutation[i], Permutation[RandomInt(i + 1)]);
}

float TArtNoise::Cell(int x, int y) const
{
    // The masks wrap both coordinates, negative ones too, so the noise repeats every 256 cells.
    return Lattice[Permutation[(Permutation[x & 255] + y) & 255]];
}

float TArtNoise::At(float x, float y) const
{
    // Floor, unlike a cast, keeps the fraction in 0..1 below zero: -0.25 lies in cell -1 at
    // fraction 0.75.
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    float tx = x - fx, ty = y - fy;
    // Smoothing flattens the slope at the cell borders, so no creases show along the lattice; 0.25
    // becomes about 0.156.
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const float top = Cell(ix, iy) + (Cell(ix + 1, iy) - Cell(ix, iy)) * tx;
    const float bottom = Cell(ix, iy + 1) + (Cell(ix + 1, iy + 1) - Cell(ix, iy + 1)) * tx;
    return top + (bottom - top) * ty;
}

float TArtNoise::Fractal(float x, float y, int octaves) const
{
    float sum = 0, weight = 0, amplitude = 1;
    for (int i = 0; i < octaves; i++) {
        sum += At(x, y) * amplitude;
        weight += amplitude;
        amplitude /= 2;
        x *= 2;
        y *= 2;
    }
    // Dividing by the summed amplitudes keeps the result in the range of At; three octaves weigh 1
    // + 0.5 + 0.25 = 1.75. No octaves give 0.
    return weight > 0 ? sum / weight : 0;
}

// ---------------------------------------------------------------------------
// Canvas

TArtCanvas::TArtCanvas(int width, int height, TArtColour fill)
    : W(std::max(1, width)), H(std::max(1, height)), BGRA(static_cast<size_t>(W) * H * 4)
{
    // The bytes start at zero: a transparent black canvas is ready.
    if (fill.R != 0 || fill.G != 0 || fill.B != 0 || fill.A != 0)
        Fill(fill);
}

TArtColour TArtCanvas::Get(int x, int y) const
{
    if (x < 0 || y < 0 || x >= W || y >= H)
        return {0, 0, 0, 0};
    const uint8_t* p = &BGRA[(static_cast<size_t>(y) * W + x) * 4];
    return {p[2], p[1], p[0], p[3]};
}

void TArtCanvas::Set(int x, int y, TArtColour c)
{
    if (x < 0 || y < 0 || x >= W || y >= H)
        return;
    uint8_t* p = &BGRA[(static_cast<size_t>(y) * W + x) * 4];
    // Replaces the pixel, alpha included, whereas Blend paints over it.
    p[0] = c.B, p[1] = c.G, p[2] = c.R, p[3] = c.A;
}

void TArtCanvas::Blend(int x, int y, TArtColour c, float coverage)
{
    if (x < 0 || y < 0 || x >= W || y >= H)
        return;
    const float a = Clamp01(coverage) * c.A / 255.0f;
    if (a <= 0)
        return;
    uint8_t* p = &BGRA[(static_cast<size_t>(y) * W + x) * 4];
    if (a >= 1) {
        p[0] = c.B, p[1] = c.G, p[2] = c.R, p[3] = 255;
        return;
    }
    const float below = p[3] / 255.0f;
    // Stored colours are not multiplied by their alpha, so the mix is divided by the resulting
    // alpha. Half-opaque red on an empty pixel gives out = 0.5 and keeps red at 255 instead of
    // darkening it.
    const float out = a + below * (1 - a);
    if (out <= 0)
        return;
    auto over = [&](uint8_t source, uint8_t dest) { return Channel((source * a + dest * below * (1 - a)) / out); };
    p[0] = over(c.B, p[0]);
    p[1] = over(c.G, p[1]);
    p[2] = over(c.R, p[2]);
    p[3] = Channel(out * 255);
}

void TArtCanvas::Fill(TArtColour c)
{
    const uint8_t pixel[4] = {c.B, c.G, c.R, c.A};
    for (size_t at = 0; at < BGRA.size(); at += 4)
        std::memcpy(&BGRA[at], pixel, 4);
}

void TArtCanvas::VerticalGradient(int y0, int y1, TArtColour a, TArtColour b)
{
    y0 = std::max(0, y0);
    y1 = std::min(H, y1);
    for (int y = y0; y < y1; y++) {
        // Dividing by one less than the row count makes the last row exactly b: five rows use 0,
        // 0.25, 0.5, 0.75 and 1. A single row gets a.
        const TArtColour c = MixColour(a, b, y1 - y0 > 1 ? static_cast<float>(y - y0) / (y1 - y0 - 1) : 0);
        for (int x = 0; x < W; x++)
            Blend(x, y, c);
    }
}

void TArtCanvas::PaintRect(int x0, int y0, int x1, int y1, const TArtPaint& paint)
{
    for (int y = std::max(0, y0); y < std::min(H, y1); y++)
        for (int x = std::max(0, x0); x < std::min(W, x1); x++)
            Blend(x, y, paint(x + 0.5f, y + 0.5f));
}

void TArtCanvas::FillShape(const TArtShape& shape, TArtColour c)
{
    FillShape(shape, c, 0, 0, static_cast<float>(W), static_cast<float>(H));
}

void TArtCanvas::FillShape(const TArtShape& shape, TArtColour c, float x0, float y0, float x1, float y1)
{
    PaintShape(
        shape, [c](float, float) { return c; }, x0, y0, x1, y1);
}

void TArtCanvas::PaintShape(const TArtShape& shape, const TArtPaint& paint, float x0, float y0, float x1, float y1)
{
    // The extra pixel on each side leaves room for the smoothed edge, which reaches half a pixel
    // beyond the shape.
    const int left = std::max(0, static_cast<int>(std::floor(x0)) - 1);
    const int top = std::max(0, static_cast<int>(std::floor(y0)) - 1);
    const int right = std::min(W, static_cast<int>(std::ceil(x1)) + 1);
    const int bottom = std::min(H, static_cast<int>(std::ceil(y1)) + 1);
    for (int y = top; y < bottom; y++)
        for (int x = left; x < right; x++) {
            const float px = x + 0.5f, py = y + 0.5f;
            const float cover = Coverage(shape(px, py));
            if (cover > 0)
                Blend(x, y, paint(px, py), cover);
        }
}

void TArtCanvas::Glow(const TArtShape& shape, TArtColour c, float spread, float x0, float y0, float x1, float y1)
{
    // PaintShape finishes before Glow returns, so capturing by reference is sound. This first
    // function only says which pixels take part; the fading comes from the alpha in the second.
    PaintShape(
        [&](float x, float y) {
            const float d = shape(x, y);
            return d <= 0 ? -1.0f : (d < spread ? -1.0f : 1.0f);
        },
        [&](float x, float y) {
            const float d = std::max(0.0f, shape(x, y));
            // The fade is quadratic: with spread 8, a point 4 pixels away has t = 0.5 and a
            // quarter of the alpha. Inside the shape the colour has its full alpha.
            const float t = 1 - d / spread;
            return WithAlpha(c, Channel(c.A * t * t));
        },
        x0 - spread, y0 - spread, x1 + spread, y1 + spread);
}

void TArtCanvas::Draw(const TArtCanvas& other, int x, int y)
{
    // Pixels falling outside this canvas are dropped by Blend, so x and y may be negative.
    // Transparent source pixels leave the picture as it was.
    for (int sy = 0; sy < other.H; sy++)
        for (int sx = 0; sx < other.W; sx++)
            Blend(x + sx, y + sy, other.Get(sx, sy));
}

std::vector<uint8_t> TArtCanvas::TGA() const
{
    return TextureFiles::MakeTGA32(static_cast<uint16_t>(W), static_cast<uint16_t>(H), BGRA);
}

std::vector<uint8_t> TArtCanvas::DDS(bool alpha) const
{
    // The code and the encoder's alpha argument come from the same flag and must agree, or the
    // header would describe other blocks than those that follow.
    const uint32_t code = alpha ? 0x35545844u : 0x31545844u; // "DXT5", "DXT1"
    return TextureFiles::MakeDDS(
        code, static_cast<uint32_t>(W), static_cast<uint32_t>(H), 1,
        TextureFiles::EncodeDXT(BGRA, static_cast<uint32_t>(W), static_cast<uint32_t>(H), alpha));
}
