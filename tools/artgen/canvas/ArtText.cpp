/*
 * Draws wrapped UTF-8 text onto a canvas with glyphs rendered by FreeType. DrawWrapped decodes the
 * text, splits it into paragraphs and words, measures with the same face it draws with, and hands
 * each full line to DrawLine, which blends the glyph bitmaps into the canvas. Both public
 * functions go through Face, which shares one cached face per weight. The pixel size is state of
 * that face, so it must be set before measuring or drawing.
 */
#include "tools/artgen/canvas/ArtText.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <stdexcept>
#include <vector>

namespace ArtText {

namespace {

const std::string FontFolder = DUSKMARCH_DEJAVU_FOLDER;

// One FreeType library and the two faces, opened on first use and kept for
// the generator's run.
struct TFaces {
    FT_Library Library = nullptr;
    FT_Face Faces[2] = {nullptr, nullptr};
    // Faces go before the library, because FT_Done_FreeType also destroys the faces still open in
    // it.
    ~TFaces()
    {
        for (FT_Face face : Faces)
            if (face != nullptr)
                FT_Done_Face(face);
        if (Library != nullptr)
            FT_Done_FreeType(Library);
    }
};

FT_Face Face(TFace which, int pixels)
{
    static TFaces faces;
    if (faces.Library == nullptr && FT_Init_FreeType(&faces.Library) != 0)
        throw std::runtime_error("FreeType does not start");
    const int index = which == TFace::Bold ? 1 : 0;
    FT_Face& face = faces.Faces[index];
    if (face == nullptr) {
        const std::string file = FontFolder + "/" + (index == 1 ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf");
        if (FT_New_Face(faces.Library, file.c_str(), 0, &face) != 0) {
            // Left null, the entry makes the next call try the font again instead of using a
            // failed handle.
            face = nullptr;
            throw std::runtime_error("can't open the font " + file);
        }
    }
    // Set on every call, cached face or not, since the last caller may have wanted another size. A
    // face returned earlier for the same weight changes size too.
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
    return face;
}

// UTF-8 to code points; a broken sequence gives U+FFFD for its first byte.
std::u32string Decode(const std::string& text)
{
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // The leading bits of the first byte give the length; 0 marks a byte that can't start a
        // sequence. C3 A9 has length 2, starts with c = 3 and ends as 3 * 64 + 0x29 = 0xE9.
        const int length = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : (byte >> 3) == 30 ? 4 : 0;
        char32_t c = length == 1 ? byte : length == 2 ? byte & 0x1F : length == 3 ? byte & 0x0F : byte & 0x07;
        bool ok = length > 0 && i + static_cast<size_t>(length) <= text.size();
        for (int k = 1; ok && k < length; k++) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            ok = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        out += ok ? c : U'\uFFFD';
        // A broken sequence advances by one byte only, so a valid character right after it is
        // still found.
        i += ok ? static_cast<size_t>(length) : 1;
    }
    return out;
}

// The pieces of a text between its separators (an empty text: one empty
// piece).
std::vector<std::u32string> Split(const std::u32string& text, char32_t separator)
{
    std::vector<std::u32string> pieces;
    size_t start = 0;
    for (size_t at = text.find(separator); at != std::u32string::npos; at = text.find(separator, start)) {
        // Neighbouring separators give an empty piece, which keeps blank lines and double spaces
        // within a line.
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

float Advance(FT_Face face, char32_t c)
{
    if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) != 0)
        return 0;
    // FreeType gives advances in 64ths of a pixel: 640 is 10 pixels. A glyph that fails to load
    // counts 0 here and is skipped by DrawLine, so both agree.
    return static_cast<float>(face->glyph->advance.x) / 64.0f;
}

float Width(FT_Face face, const std::u32string& text)
{
    float width = 0;
    for (const char32_t c : text)
        width += Advance(face, c);
    return width;
}

void DrawLine(TArtCanvas& canvas, FT_Face face, const std::u32string& text, float x, float baseline, TArtColour colour)
{
    float pen = x;
    for (const char32_t c : text) {
        if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0)
            continue;
        const FT_GlyphSlot g = face->glyph;
        // The pen keeps its fraction and only the glyph's position is rounded, so rounding errors
        // don't add up along the line.
        const int left = static_cast<int>(std::lround(pen)) + g->bitmap_left;
        const int top = static_cast<int>(std::lround(baseline)) - g->bitmap_top;
        for (unsigned row = 0; row < g->bitmap.rows; row++)
            for (unsigned column = 0; column < g->bitmap.width; column++) {
                // Rows are pitch bytes apart, which may be more than the bitmap's width.
                const uint8_t coverage = g->bitmap.buffer[row * static_cast<unsigned>(g->bitmap.pitch) + column];
                if (coverage != 0)
                    canvas.Blend(left + static_cast<int>(column), top + static_cast<int>(row), colour,
                                 static_cast<float>(coverage) / 255.0f);
            }
        pen += static_cast<float>(g->advance.x) / 64.0f;
    }
}

} // namespace

float LineWidth(const std::string& utf8, int pixels, TFace face)
{
    return Width(Face(face, pixels), Decode(utf8));
}

float DrawWrapped(TArtCanvas& canvas, const std::string& utf8, float x, float y, float width, int pixels,
                  TArtColour colour, TFace which)
{
    FT_Face face = Face(which, pixels);
    const float step = std::round(static_cast<float>(pixels) * 1.3f);
    // The caller's y is the top of the text, so the ascent is added to reach the baseline.
    const float ascent = static_cast<float>(face->size->metrics.ascender) / 64.0f;
    float lineY = y;
    const std::vector<std::u32string> paragraphs = Split(Decode(utf8), U'\n');
    for (size_t p = 0; p < paragraphs.size(); p++) {
        // A little air between paragraphs.
        if (p > 0)
            lineY += std::round(step * 0.4f);
        // Words onto the line while they fit; a word wider than the line
        // stands alone.
        std::u32string line;
        for (const std::u32string& word : Split(paragraphs[p], U' ')) {
            const std::u32string tried = line.empty() ? word : line + U' ' + word;
            // The check for an empty line lets an overlong word through; otherwise an empty line
            // would be drawn before it.
            if (!line.empty() && Width(face, tried) > width) {
                DrawLine(canvas, face, line, x, lineY + ascent, colour);
                lineY += step;
                line = word;
            } else {
                line = tried;
            }
        }
        // The last line is still pending after the loop. An empty paragraph also comes here and
        // takes up one line's height.
        DrawLine(canvas, face, line, x, lineY + ascent, colour);
        lineY += step;
    }
    // The height used, for placing what follows: two one-line paragraphs at 20 pixels take 26 + 10
    // + 26 = 62.
    return lineY - y;
}

} // namespace ArtText
