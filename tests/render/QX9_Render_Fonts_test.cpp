// Fonts on the recording device: glyph boxes and the atlas, measuring,
// printing ansi and wide text, colours, clones and the registry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/files/QX9_System_Ini.h"
#include "render/resources/QX9_Render_Fonts.h"
#include "render/resources/QX9_Render_Images.h"
#include "render/QX9_Render_Scenes.h"
#include "tests/render/RenderTestSupport.h"
#include "tools/TextureFiles.h"

namespace {

// A 32-bit image whose glyphs are the given column ranges (first, last),
// set in rows top..bottom; pixel (x, y) carries x in blue and y in green.
std::vector<uint8_t> GlyphImage(uint16_t width, uint16_t height, int top, int bottom,
                                const std::vector<std::pair<int, int>>& glyphs)
{
    // Everything outside the glyph ranges stays zero in all four bytes, alpha included, so the
    // columns between two ranges are clear and keep the glyphs apart.
    std::vector<uint8_t> bgra(static_cast<size_t>(width) * height * 4, 0);
    for (const auto& [first, last] : glyphs)
        for (int y = top; y <= bottom; y++)
            for (int x = first; x <= last; x++) {
                // Bytes run blue, green, red, alpha. Position fits in a byte because the widest
                // image used here has 120 columns; the atlas tests read it back to learn where a
                // pixel came from.
                uint8_t* p = &bgra[(static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 4];
                p[0] = static_cast<uint8_t>(x);
                p[1] = static_cast<uint8_t>(y);
                p[2] = 200;
                p[3] = 255;
            }
    return TextureFiles::MakeTGA32(width, height, bgra);
}

class FontsTest : public TRecordingRenderTest {
protected:
    // A font "Name.ini" over an image; returns the font's index.
    int32_t Font(const std::string& name, const std::string& charset, const std::vector<uint8_t>& image)
    {
        Write("Fonts\\" + name + ".tga", image);
        const std::string ini = "[Font]\r\nTexture=" + name + ".tga\r\nCharset=" + charset + "\r\n";
        const std::string path = Write("Fonts\\" + name + ".ini", std::vector<uint8_t>(ini.begin(), ini.end()));
        // Each font in a test needs its own name: a file already loaded gives back the font it
        // has, so a second image under the same name would not be seen.
        return Render->Font_Load(path);
    }

    // The two glyphs of the worked example: A on columns 3..9, B on 12..15,
    // ten rows high.
    T3D_Font* TwoGlyphs() { return Render->Font_Get(Font("AB", "AB", GlyphImage(20, 14, 2, 11, {{3, 9}, {12, 15}}))); }

    // Gives the left and right x of each quad in print order, taken from the first two of its four
    // vertices. Two equal numbers mean a quad without width. The sprite must exist, as the pointer
    // is used unchecked.
    std::vector<float> QuadXs(int32_t sprite)
    {
        std::vector<float> xs;
        const T3D_Sprite* s = Render->Sprite_Get(sprite);
        for (size_t v = 0; v < s->Vertices.size(); v += 4)
            xs.insert(xs.end(), {s->Vertices[v].X, s->Vertices[v + 1].X});
        return xs;
    }
};

TEST_F(FontsTest, GlyphBoxesAndTheAtlas)
{
    const T3D_Font* font = TwoGlyphs();
    const TFontAdvances& advances = *font->Advances;
    // The table reaches the largest code of the charset, so its size is that code plus one: 'B' is
    // 66 and the size 67.
    ASSERT_EQ(advances.size(), static_cast<size_t>('B' + 1));
    // Columns 3..9 make 7 and columns 12..15 make 4. The position inside the image does not
    // matter, only the width of the box.
    EXPECT_EQ(advances['A'], 7);
    EXPECT_EQ(advances['B'], 4);
    EXPECT_EQ(advances[32], 5) << "(7 + 4) div 2";
    EXPECT_EQ(font->LineHeight, 10);
    EXPECT_EQ(font->Spacing, 1);
    EXPECT_EQ(font->Color, 0xFFFFFFFFu);
    EXPECT_EQ(font->State, RESOURCE_ON_DEVICE);

    const T3D_Texture* atlas = TextureAt(*Render, font->Texture);
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->DeviceWidth, 32);
    EXPECT_EQ(atlas->DeviceHeight, 16) << "half of 32 holds a row of 11";
    // A fills atlas columns 0..6, column 7 stays clear and B takes 8..11, hence U from 8 / 32 to
    // 12 / 32. Corner 0 is the upper left and corner 2 the lower right; X and Y are pixels counted
    // from the glyph's own corner.
    const T3D_GlyphQuad& b = (*font->Glyphs)['B'];
    EXPECT_EQ(b[0].U, 8.0f / 32);
    EXPECT_EQ(b[0].V, 0);
    EXPECT_EQ(b[2].U, 12.0f / 32);
    EXPECT_EQ(b[2].V, 10.0f / 16);
    EXPECT_EQ(b[2].X, 4);
    EXPECT_EQ(b[2].Y, 10);
    EXPECT_EQ((*font->Glyphs)['A'][2].U, 7.0f / 32);

    // The glyph's pixels moved from (12, 2) to (8, 0) of the atlas.
    const auto* texture = static_cast<TFakeTexture*>(atlas->Texture);
    // Pixel 8 of the first row, at four bytes a pixel. Its blue and green still hold the source
    // position, which shows that the copy started at B's upper left corner.
    const uint8_t* pixel = texture->Levels[0].Bytes.data() + 8 * 4;
    EXPECT_EQ(pixel[0], 12);
    EXPECT_EQ(pixel[1], 2);
    EXPECT_EQ(pixel[3], 255);
    EXPECT_EQ(texture->Levels[0].Bytes[7 * 4 + 3], 0) << "one clear column between glyphs";
}

TEST_F(FontsTest, EdgesEmptyImagesAndManyGlyphs)
{
    struct TCase {
        const char* What;
        std::vector<uint8_t> Image;
        const char* Charset;
        std::vector<int> Widths; // of the charset's characters
        int Average;
        int AtlasWidth;
    };
    // Forty glyphs two columns wide with one clear column between them; the last one is on columns
    // 117..118. A row of 32 holds at most eleven of them, so four rows of ten pixels would need a
    // height of 40, and the expected width is 64.
    std::vector<std::pair<int, int>> many;
    for (int i = 0; i < 40; i++)
        many.push_back({i * 3, i * 3 + 1});
    // Boxes pair with characters in order. A box too many is ignored, a character too many gets
    // advance 0, and the average is taken over boxes: with one box of 2 for three characters it is
    // 2, where a division by three would give 0.
    const TCase cases[] = {
        {"glyphs on the first and the last column", GlyphImage(10, 4, 0, 3, {{0, 2}, {6, 9}}), "ab", {3, 4}, 3, 32},
        {"no glyph at all", GlyphImage(10, 4, 0, 3, {}), "ab", {0, 0}, 0, 32},
        {"an empty charset", GlyphImage(10, 4, 0, 3, {{1, 2}}), "", {}, 0, 32},
        {"more boxes than characters", GlyphImage(10, 4, 0, 3, {{1, 2}, {5, 5}, {7, 8}}), "ab", {2, 1}, 1, 32},
        {"fewer boxes than characters", GlyphImage(10, 4, 0, 3, {{1, 2}}), "abc", {2, 0, 0}, 2, 32},
        {"forty glyphs need a wider atlas", GlyphImage(120, 10, 0, 9, many), "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN",
         std::vector<int>(40, 2), 2, 64},
    };
    int n = 0;
    for (const TCase& c : cases) {
        // The running number gives each case files of its own.
        const T3D_Font* font = Render->Font_Get(Font("F" + std::to_string(n++), c.Charset, c.Image));
        for (size_t i = 0; i < c.Widths.size(); i++)
            EXPECT_EQ((*font->Advances)[static_cast<size_t>(c.Charset[i])], c.Widths[i]) << c.What << " " << i;
        // The space has an answer in every case, even with an empty charset, where it is 0.
        EXPECT_EQ((*font->Advances)[32], c.Average) << c.What;
        EXPECT_EQ(TextureAt(*Render, font->Texture)->DeviceWidth, c.AtlasWidth) << c.What;
    }
}

// The game's loader thread loads fonts while the main thread performs the
// queued uploads: the atlas reaches the device whole, whenever its upload runs.
using FontLoadThreadTest = FontsTest;

TEST_F(FontLoadThreadTest, LoaderThreadFontsReachTheDeviceWhole)
{
    constexpr int Count = 40;
    std::vector<std::pair<int, int>> glyphs;
    for (int i = 0; i < 40; i++)
        glyphs.push_back({i * 3, i * 3 + 1});
    const std::string charset = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";
    std::vector<std::string> files;
    // All files are written before the loader starts, so only the loading itself runs beside the
    // main thread.
    for (int i = 0; i < Count; i++) {
        const std::string name = "L" + std::to_string(i);
        Write("Fonts\\" + name + ".tga", GlyphImage(120, 10, 0, 9, glyphs));
        const std::string ini = "[Font]\r\nTexture=" + name + ".tga\r\nCharset=" + charset + "\r\n";
        files.push_back(Write("Fonts\\" + name + ".ini", std::vector<uint8_t>(ini.begin(), ini.end())));
    }
    std::vector<int32_t> fonts;
    // The callback alone fills the list of fonts, and it is read only after this call has
    // returned.
    LoadBesideTheMainThread(*Render, 1, [&] {
        for (const std::string& file : files)
            fonts.push_back(Render->Font_Load(file));
    });

    ASSERT_EQ(fonts.size(), static_cast<size_t>(Count));
    for (int32_t index : fonts) {
        const T3D_Font* font = Render->Font_Get(index);
        const T3D_Texture* atlas = TextureAt(*Render, font->Texture);
        ASSERT_EQ(atlas->State, RESOURCE_ON_DEVICE) << index;
        const auto& level = static_cast<TFakeTexture*>(atlas->Texture)->Levels[0];
        // The last glyph written, columns 117..118 of the image.
        const T3D_GlyphQuad& last = (*font->Glyphs)['N'];
        // U and V are fractions of the atlas, so multiplying by its size gives back the pixel of
        // the glyph's upper left corner.
        const auto x = static_cast<size_t>(last[0].U * static_cast<float>(atlas->DeviceWidth));
        const auto y = static_cast<size_t>(last[0].V * static_cast<float>(atlas->DeviceHeight));
        const uint8_t* pixel = level.Bytes.data() + (y * static_cast<size_t>(atlas->DeviceWidth) + x) * 4;
        // The last of the forty glyphs starts at column 39 * 3 = 117, which blue carries. An
        // upload taken before the atlas was complete would lack this pixel.
        EXPECT_EQ(pixel[0], 117) << index;
        EXPECT_EQ(pixel[3], 255) << index;
    }
}

TEST_F(FontsTest, MeasureText)
{
    const T3D_Font* font = TwoGlyphs();
    int32_t width = -1, height = -1;
    EXPECT_EQ(font->MeasureText(u"AB A", width, height, 2, false), 1);
    // Three letters have two gaps of 2. With the last argument false the space adds neither width
    // nor gap.
    EXPECT_EQ(width, 7 + 4 + 7 + 4);
    EXPECT_EQ(height, 10);
    font->MeasureText(u"AB A", width, height, 2, true);
    // Now the space adds its advance of 5, but still no gap of its own: 27 in all.
    EXPECT_EQ(width, 7 + 4 + 5 + 7 + 4);
    // A spacing of -1000 selects the font's own, here 1, so the width is 12.
    font->MeasureText(u"AB", width, height, -1000, false);
    EXPECT_EQ(width, 7 + 4 + 1) << "the font's spacing";
    EXPECT_EQ(font->MeasureText(u"", width, height, 2, true), 0);
    EXPECT_EQ(width, 0);
}

TEST_F(FontsTest, PrintAnsiAndWide)
{
    T3D_Font* font = TwoGlyphs();
    const int32_t sprite = Render->Sprite_Add(1, 1);
    font->PrintText("A BZ", sprite, 2, 0);
    // A ends at 7 and the gap of 2 puts the space on 9..14. No gap follows a space, so B starts at
    // 14. Z lies above the largest code and leaves no quad.
    EXPECT_EQ(QuadXs(sprite), (std::vector<float>{0, 7, 9, 14, 14, 18})) << "ansi: the space is a quad";
    const T3D_Sprite* s = Render->Sprite_Get(sprite);
    EXPECT_EQ(s->Texture, font->Texture);
    EXPECT_EQ(s->StageTextures[0].Clamp, 1);
    // Four vertices make a quad: 4 is the first vertex of the space and 8 the first of B.
    EXPECT_EQ(s->Vertices[4].U, 0) << "the space shows no glyph";
    EXPECT_EQ(s->Vertices[8].U, 8.0f / 32);

    font->PrintTextWide(u"A BZ\u0100", sprite, -1000, 0);
    // With the font's spacing of 1 the pen goes 7, 8, then 13 past the space, and B covers 13..17.
    // The quads of the earlier print are replaced, not added to.
    EXPECT_EQ(QuadXs(sprite), (std::vector<float>{0, 7, 13, 17})) << "wide: a space only moves the pen";
    EXPECT_EQ(Render->Sprite_Get(sprite)->Height, 10);

    // Printing an empty text clears the quads the sprite had.
    font->PrintTextWide(u"", sprite, 1, 0xFF000000);
    EXPECT_TRUE(Render->Sprite_Get(sprite)->Vertices.empty());
    font->PrintText("A", -5, 1, 0); // no such sprite: nothing
}

// A charset spread over far codes (a Latin letter, a Cyrillic one, the
// em-dash): every code up to the largest answers as a table with a place for
// each would, its glyph or nothing; codes above it are outside the font.
TEST_F(FontsTest, EveryCodeUpToTheLargestAnswersForItself)
{
    T3D_Font* font = Render->Font_Get(
        Font("Sparse", "A\xD0\xAF\xE2\x80\x94", GlyphImage(30, 6, 0, 5, {{1, 3}, {6, 9}, {12, 16}})));
    const TFontAdvances& advances = *font->Advances;
    const TFontGlyphs& glyphs = *font->Glyphs;
    // The em-dash 0x2014 is the largest code, which makes 0x2015 places although only three have a
    // glyph.
    ASSERT_EQ(advances.size(), 0x2015u);
    ASSERT_EQ(glyphs.size(), 0x2015u);
    const T3D_GlyphQuad none{};
    const auto same = [](const T3D_GlyphQuad& a, const T3D_GlyphQuad& b) {
        for (size_t v = 0; v < 4; v++)
            if (a[v].X != b[v].X || a[v].Y != b[v].Y || a[v].U != b[v].U || a[v].V != b[v].V ||
                a[v].Color != b[v].Color)
                return false;
        return true;
    };
    // Runs over all 16-bit codes, past the table's size as well: there too the index must answer
    // with advance 0 and an empty quad.
    for (size_t c = 0; c < 0x10000; c++) {
        // The boxes are 3, 4 and 5 wide, and the space gets their average, (3 + 4 + 5) div 3 = 4.
        const int32_t advance = c == 'A' ? 3 : c == 0x42F ? 4 : c == 0x2014 ? 5 : c == 32 ? 4 : 0;
        EXPECT_EQ(advances[c], advance) << c;
        if (c == 'A' || c == 0x42F || c == 0x2014) {
            EXPECT_EQ(glyphs[c][2].X, static_cast<float>(advance)) << c;
            EXPECT_EQ(glyphs[c][2].Y, 6.0f) << c;
            EXPECT_GT(glyphs[c][2].U, glyphs[c][0].U) << c;
        } else {
            EXPECT_TRUE(same(glyphs[c], none)) << c;
        }
    }

    // A code inside the table without a glyph takes the spacing and no room;
    // one above the largest is skipped.
    const int32_t sprite = Render->Sprite_Add(1, 1);
    font->PrintTextWide(u"A\u0100\u042F\u3000\u2014", sprite, 2, 0);
    // A covers 0..3 and the gap leads to 5. U+0100 has an empty quad there and moves the pen to 7.
    // The Cyrillic letter covers 7..11, U+3000 leaves no trace, and the dash covers 13..18.
    EXPECT_EQ(QuadXs(sprite), (std::vector<float>{0, 3, 5, 5, 7, 11, 13, 18}));
    int32_t width = 0, height = 0;
    font->MeasureText(u"A\u0100\u042F\u3000\u2014", width, height, 2, false);
    // Five characters count four gaps, those without a glyph included: 12 + 8 = 20.
    EXPECT_EQ(width, 3 + 4 + 5 + 2 * 4);
}

TEST_F(FontsTest, AnsiTextGoesThroughTheLanguageCodePage)
{
    // The charset is UTF-8 and names U+0410 and U+0411, with boxes 3 and 2 wide.
    const int32_t index = Font("Cyr", "\xD0\x90\xD0\x91", GlyphImage(20, 4, 0, 3, {{1, 3}, {6, 7}}));
    T3D_Font* font = Render->Font_Get(index);
    EXPECT_EQ((*font->Advances)[0x410], 3);
    const int32_t sprite = Render->Sprite_Add(1, 1);
    // The code page is shared by the whole program, so it is saved here and put back at the end.
    // The checks between are EXPECT, which do not leave the test early.
    const int saved = OS_AnsiCodePage();
    OS_SetAnsiCodePage(CP_1251);
    font->PrintText("\xC0\xC1", sprite, 0, 0);
    EXPECT_EQ(QuadXs(sprite), (std::vector<float>{0, 3, 3, 5}));
    OS_SetAnsiCodePage(CP_1252);
    font->PrintText("\xC0\xC1", sprite, 0, 0);
    // The bytes now mean U+00C0 and U+00C1. Both lie below the largest code 0x411, so each still
    // makes a quad, but one without width.
    EXPECT_EQ(QuadXs(sprite), (std::vector<float>{0, 0, 0, 0})) << "in 1252 these are Latin letters the font lacks";
    OS_SetAnsiCodePage(saved);
}

TEST_F(FontsTest, ColoursAndClones)
{
    T3D_Font* font = TwoGlyphs();
    const int32_t sprite = Render->Sprite_Add(1, 1);
    font->SetColor(10, 20, 30);
    font->SetAlpha(0x180);
    // Only the low byte of the alpha counts: 0x180 becomes 0x80 and is not clamped to 0xFF. The
    // colour parts 10, 20 and 30 are 0A, 14 and 1E.
    EXPECT_EQ(font->Color, 0x800A141Eu);
    font->PrintText("AB", sprite, -1000, 0);
    for (const T3D_SpriteVertex& v : Render->Sprite_Get(sprite)->Vertices)
        EXPECT_EQ(v.Color, 0x800A141Eu) << "colour 0: the font's";
    font->PrintTextWide(u"AB", sprite, -1000, 0x11223344);
    for (const T3D_SpriteVertex& v : Render->Sprite_Get(sprite)->Vertices)
        EXPECT_EQ(v.Color, 0x11223344u) << "any other colour replaces it, alpha included";

    const int32_t index = font->SlotIndex;
    const int32_t clone = Render->Font_Clone(index);
    EXPECT_EQ(clone, index + 1);
    T3D_Font* copy = Render->Font_Get(clone);
    // These compare the pointers and not the contents, so a clone with equal but separate tables
    // would fail.
    EXPECT_EQ(copy->Advances, font->Advances) << "the tables are shared";
    EXPECT_EQ(copy->Glyphs, font->Glyphs);
    EXPECT_EQ(copy->Texture, font->Texture);
    EXPECT_EQ(copy->LineHeight, 10);
    // The colour belongs to each font alone: changing it on the clone must leave the original as
    // it was.
    copy->SetColor(140, 140, 140);
    EXPECT_EQ(font->Color, 0x800A141Eu);
    EXPECT_EQ(Render->Font_Clone(99), -1);
    EXPECT_EQ(Render->Font_Get(99), nullptr);
    EXPECT_EQ(Render->Font_Get(-1), nullptr);

    // The same file (names compare in lower case) is loaded once.
    EXPECT_EQ(Render->Font_Load(Folder.ProgramPath() + "fonts\\ab.INI"), index);
    // The original and its clone; the repeated load added nothing.
    EXPECT_EQ(Render->Fonts.size(), 2u);
}

TEST_F(FontsTest, EveryBakedFontLoadsWithItsWholeCharset)
{
    const std::string install = OS_ToProgramPath(DUSKMARCH_INSTALL) + "\\Interface\\";
    TStringArray files;
    ListFiles(install + "Common\\Fonts\\*.ini", files, false);
    // The listed names come without their folder, so it is put in front before they are opened.
    for (std::string& file : files)
        file = install + "Common\\Fonts\\" + file;
    files.push_back(install + "Console\\SanSerif_11px.ini");
    files.push_back(install + "Console\\SanSerif_11px_Bold.ini");
    ASSERT_EQ(files.size(), 14u)
        << "the eleven fonts of the game's list, the hire cards' numbers and the console's two";
    for (const std::string& file : files) {
        TIniFile ini;
        ini.Load(file);
        ini.SelectSection("Font");
        const std::u16string charset = ini.ReadWideString("Charset", -1);
        EXPECT_EQ(charset.size(), 299u) << file << ": Latin-1, Cyrillic and Polish letters, the em-dash";
        ASSERT_EQ(charset.back(), u'\u2014') << file << ": the em-dash after the letters";
        EXPECT_NE(charset.find(u'\u0416'), std::u16string::npos) << file << ": Cyrillic";
        EXPECT_NE(charset.find(u'\u0142'), std::u16string::npos) << file << ": Polish";

        // Every glyph is one box: none splits, none merges with its neighbour.
        TImageBuffer* image = nullptr;
        int32_t format = 0;
        ASSERT_TRUE(Load_TGA(ExtractPathStr(file) + ini.ReadString("Texture", -1), format, image)) << file;
        TFontLayout layout;
        EXPECT_TRUE(LayoutFont(*image, SIZE_MAX, layout));
        // A letter split in two would give one box too many, and two letters that touch one too
        // few. Either would shift the glyphs of the characters after it.
        EXPECT_EQ(layout.Boxes.size(), charset.size()) << file;
        EXPECT_GE(layout.Boxes.empty() ? 0 : layout.Boxes[0].X, 1) << file;
        EXPECT_EQ(layout.LineHeight, image->Height) << file << ": every row of the band is set";
        // The image belongs to the caller of Load_TGA. No ASSERT stands between the load and this
        // line, so a failed check does not skip the release.
        FreeImageBuffer(image);
        // The space's advance is the boxes' average: the dash, added after
        // the letters, leaves it (and so every text's layout) as it was.
        if (layout.Boxes.size() >= 2) {
            // Sums all boxes but the last, which is the dash.
            int64_t letters = 0;
            for (size_t i = 0; i + 1 < layout.Boxes.size(); i++)
                letters += layout.Boxes[i].Width;
            // Whole-number division leaves room for the dash: 298 letters of 1800 columns average
            // 6, and with a dash of 10 it is 1810 div 299, still 6.
            EXPECT_EQ(layout.AverageWidth, letters / static_cast<int64_t>(layout.Boxes.size() - 1)) << file;
            // The dash must be at least half as wide as the average: 3 columns for an average of
            // 6.
            EXPECT_GE(layout.Boxes.back().Width * 2, layout.AverageWidth) << file << ": a dash, not a hyphen";
        }

        // After the layout alone, the same file goes through the real load, where each character
        // of the charset must end up with an advance.
        const T3D_Font* font = Render->Font_Get(Render->Font_Load(file));
        for (char16_t c : charset)
            EXPECT_GT((*font->Advances)[c], 0) << file << " " << static_cast<int>(c);
        EXPECT_GT((*font->Advances)[32], 0) << file;
    }
}

} // namespace
