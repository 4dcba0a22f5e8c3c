// The sample installation's texts are legible: each text colour the screens
// print with (a caption's colour from its window description, or the black
// the screens print names, figures, descriptions and talk captions in)
// stands out from the generated picture it is printed on by at least the
// contrast ratio running text wants, measured on the picture's region under
// the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "screens/kit/Duskmarch_Base_HintTexts.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/kit/panels/Duskmarch_InfoWindows.h"
#include "screens/map/journal/Duskmarch_Journal.h"
#include "tests/support/TestSupport.h"
#include "tools/artgen/canvas/ArtCanvas.h"

namespace {

const std::string Interface = std::string(DUSKMARCH_INSTALL) + "/Interface/";

uint32_t Little(const std::string& bytes, size_t at, int count)
{
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; i--)
        value = value << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

// A decoded picture, top row first; empty when the file is missing or in a
// form the test does not read.
struct TPixels {
    int Width = 0, Height = 0;
    std::vector<TArtColour> At;
    const TArtColour& Pixel(int x, int y) const { return At[static_cast<size_t>(y) * Width + x]; }
};

TArtColour From565(uint32_t c)
{
    return {static_cast<uint8_t>(((c >> 11) & 31) * 255 / 31), static_cast<uint8_t>(((c >> 5) & 63) * 255 / 63),
            static_cast<uint8_t>((c & 31) * 255 / 31), 255};
}

// The colour block of a DXT1/DXT3/DXT5 block (DXT1 may hold a transparent
// index), written into the 4 x 4 pixels at (bx, by).
void DecodeColourBlock(const std::string& bytes, size_t at, bool dxt1, TPixels& out, int bx, int by)
{
    const uint32_t c0 = Little(bytes, at, 2), c1 = Little(bytes, at + 2, 2);
    TArtColour palette[4] = {From565(c0), From565(c1), {}, {}};
    auto mix = [&](int a, int b, int num, int den) {
        return TArtColour{static_cast<uint8_t>((palette[a].R * (den - num) + palette[b].R * num) / den),
                          static_cast<uint8_t>((palette[a].G * (den - num) + palette[b].G * num) / den),
                          static_cast<uint8_t>((palette[a].B * (den - num) + palette[b].B * num) / den), 255};
    };
    if (!dxt1 || c0 > c1) {
        palette[2] = mix(0, 1, 1, 3);
        palette[3] = mix(0, 1, 2, 3);
    } else {
        palette[2] = mix(0, 1, 1, 2);
        palette[3] = {0, 0, 0, 0};
    }
    const uint32_t indices = Little(bytes, at + 4, 4);
    for (int i = 0; i < 16; i++) {
        const int x = bx + i % 4, y = by + i / 4;
        if (x < out.Width && y < out.Height) {
            TArtColour& p = out.At[static_cast<size_t>(y) * out.Width + x];
            const TArtColour c = palette[(indices >> (2 * i)) & 3];
            p = {c.R, c.G, c.B, dxt1 ? c.A : p.A};
        }
    }
}

// The interpolated alpha block of DXT5.
void DecodeAlphaBlock(const std::string& bytes, size_t at, TPixels& out, int bx, int by)
{
    const int a0 = static_cast<uint8_t>(bytes[at]), a1 = static_cast<uint8_t>(bytes[at + 1]);
    int alpha[8] = {a0, a1};
    for (int i = 2; i < 8; i++)
        alpha[i] = a0 > a1  ? (a0 * (8 - i) + a1 * (i - 1)) / 7
                   : i < 6  ? (a0 * (6 - i) + a1 * (i - 1)) / 5
                   : i == 6 ? 0
                            : 255;
    uint64_t bits = 0;
    for (int i = 5; i >= 0; i--)
        bits = bits << 8 | static_cast<uint8_t>(bytes[at + 2 + static_cast<size_t>(i)]);
    for (int i = 0; i < 16; i++) {
        const int x = bx + i % 4, y = by + i / 4;
        if (x < out.Width && y < out.Height)
            out.At[static_cast<size_t>(y) * out.Width + x].A = static_cast<uint8_t>(alpha[(bits >> (3 * i)) & 7]);
    }
}

TPixels ReadPixels(const std::string& path)
{
    const std::string bytes = ReadWholeFile(path);
    TPixels p;
    if (bytes.size() >= 128 && bytes.compare(0, 4, "DDS ") == 0) {
        const std::string code = bytes.substr(84, 4);
        const bool dxt1 = code == "DXT1";
        if (!dxt1 && code != "DXT3" && code != "DXT5")
            return {};
        p.Height = static_cast<int>(Little(bytes, 12, 4));
        p.Width = static_cast<int>(Little(bytes, 16, 4));
        const size_t blockSize = dxt1 ? 8 : 16;
        const size_t blocks = static_cast<size_t>((p.Width + 3) / 4) * static_cast<size_t>((p.Height + 3) / 4);
        if (bytes.size() < 128 + blocks * blockSize)
            return {};
        p.At.assign(static_cast<size_t>(p.Width) * p.Height, TArtColour{});
        size_t at = 128;
        for (int by = 0; by < p.Height; by += 4)
            for (int bx = 0; bx < p.Width; bx += 4, at += blockSize) {
                if (code == "DXT5")
                    DecodeAlphaBlock(bytes, at, p, bx, by);
                else if (code == "DXT3")
                    for (int i = 0; i < 16; i++) {
                        const int x = bx + i % 4, y = by + i / 4;
                        if (x < p.Width && y < p.Height)
                            p.At[static_cast<size_t>(y) * p.Width + x].A =
                                static_cast<uint8_t>(((Little(bytes, at + i / 2, 1) >> (4 * (i % 2))) & 15) * 17);
                    }
                DecodeColourBlock(bytes, at + (dxt1 ? 0 : 8), dxt1, p, bx, by);
            }
        return p;
    }
    // An uncompressed 32-bit TGA without an ID field, either row order.
    if (bytes.size() < 18 || bytes[0] != 0 || bytes[2] != 2 || bytes[16] != 32)
        return {};
    p.Width = static_cast<int>(Little(bytes, 12, 2));
    p.Height = static_cast<int>(Little(bytes, 14, 2));
    if (bytes.size() < 18 + static_cast<size_t>(p.Width) * p.Height * 4)
        return {};
    const bool topDown = (bytes[17] & 0x20) != 0;
    p.At.resize(static_cast<size_t>(p.Width) * p.Height);
    for (int y = 0; y < p.Height; y++)
        for (int x = 0; x < p.Width; x++) {
            const size_t at = 18 + (static_cast<size_t>(topDown ? y : p.Height - 1 - y) * p.Width + x) * 4;
            p.At[static_cast<size_t>(y) * p.Width + x] = {
                static_cast<uint8_t>(bytes[at + 2]), static_cast<uint8_t>(bytes[at + 1]),
                static_cast<uint8_t>(bytes[at]), static_cast<uint8_t>(bytes[at + 3])};
        }
    return p;
}

// The colour of a caption as its window description gives it ("c.color =
// r, g, b, a"); alpha 0 when the description has no such line.
TArtColour CaptionColour(const std::string& window, const std::string& caption)
{
    const std::string text = ReadWholeFile(Interface + window);
    const std::string key = "\n" + caption + ".color";
    const size_t at = text.find(key);
    if (at == std::string::npos)
        return {0, 0, 0, 0};
    const size_t equals = text.find('=', at + key.size());
    int r = 0, g = 0, b = 0, a = 0;
    if (equals == std::string::npos ||
        std::sscanf(text.c_str() + equals + 1, " %d , %d , %d , %d", &r, &g, &b, &a) != 4)
        return {0, 0, 0, 0};
    return {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), static_cast<uint8_t>(a)};
}

// The mean colour of the picture's region, each pixel laid over the backdrop
// that is worst for the text: black under dark text, white under light.
TArtColour RegionColour(const TPixels& p, int left, int top, int width, int height, TArtColour backdrop)
{
    double sum[3] = {};
    int count = 0;
    for (int y = top; y < top + height && y < p.Height; y++)
        for (int x = left; x < left + width && x < p.Width; x++) {
            const TArtColour c = p.Pixel(x, y);
            const double a = c.A / 255.0;
            sum[0] += c.R * a + backdrop.R * (1 - a);
            sum[1] += c.G * a + backdrop.G * (1 - a);
            sum[2] += c.B * a + backdrop.B * (1 - a);
            count++;
        }
    if (count == 0)
        return backdrop;
    return {static_cast<uint8_t>(sum[0] / count + 0.5), static_cast<uint8_t>(sum[1] / count + 0.5),
            static_cast<uint8_t>(sum[2] / count + 0.5), 255};
}

constexpr TArtColour Black{0, 0, 0, 255};
constexpr TArtColour White{255, 255, 255, 255};
// The scenario list's kind line.
constexpr TArtColour KindBrown{65, 43, 21, 255};
// The credits' headings.
constexpr TArtColour CreditsGold{255, 183, 67, 255};

// An RGBA ink of the screens (red in the high byte).
constexpr TArtColour Ink(uint32_t rgba)
{
    return {static_cast<uint8_t>(rgba >> 24), static_cast<uint8_t>(rgba >> 16), static_cast<uint8_t>(rgba >> 8),
            static_cast<uint8_t>(rgba)};
}

// A screen colour as the labels take it (alpha in the high byte) in the
// order Ink reads.
constexpr uint32_t ArgbToRgba(uint32_t argb)
{
    return argb << 8 | argb >> 24;
}

struct TTextOnPicture {
    const char* What;
    const char* Window;           // the caption's window description; nullptr: the colour below
    const char* Caption;          // its caption
    TArtColour Colour;            // the text colour when no caption gives it
    const char* Picture;          // under Interface/
    int Left, Top, Width, Height; // the region under the text, in the picture
};

TEST(TextContrast, TextsStandOutFromThePicturesUnderThem)
{
    const TTextOnPicture cases[] = {
        // Plates under texts printed in black: the camp's name and figures,
        // the hero's description, the building's description.
        {"black on the description plate", nullptr, nullptr, Black, "Windows/Building/DescriptionPlate.tga", 10, 10,
         400, 170},
        {"talk caption", nullptr, nullptr, Black, "Windows/Common/button_talk1_inactive.DDS", 10, 6, 74, 22},
        {"talk caption, hover", nullptr, nullptr, Black, "Windows/Common/button_talk1_active.DDS", 10, 6, 74, 22},
        {"talk caption, held", nullptr, nullptr, Black, "Windows/Common/button_talk1_click.DDS", 10, 6, 74, 22},
        {"trade caption", nullptr, nullptr, Black, "Windows/Common/button_trade_inactive.DDS", 14, 7, 72, 16},
        {"trade caption, hover", nullptr, nullptr, Black, "Windows/Common/button_trade_active.DDS", 14, 7, 72, 16},
        {"trade caption, held", nullptr, nullptr, Black, "Windows/Common/button_trade_click.DDS", 14, 7, 72, 16},
        {"encounter title", nullptr, nullptr, Black, "Windows/Building/slot_talk.DDS", 110, 7, 256, 22},
        // The market's and the army's prices, printed in black right-aligned
        // 78 from the shop cell's left and from 88 down, in every look of
        // the cell: resting, under the mouse, affordable or not.
        {"price", nullptr, nullptr, Black, "Windows/Building/slot_shop_inactive.DDS", 40, 88, 38, 18},
        {"price, affordable", nullptr, nullptr, Black, "Windows/Building/slot_shop_inactive_green.DDS", 40, 88, 38,
         18},
        {"price, too dear", nullptr, nullptr, Black, "Windows/Building/slot_shop_inactive_red.DDS", 40, 88, 38, 18},
        {"price, hover", nullptr, nullptr, Black, "Windows/Building/slot_shop_active.DDS", 40, 88, 38, 18},
        {"price, hover, affordable", nullptr, nullptr, Black, "Windows/Building/slot_shop_active_green.DDS", 40, 88,
         38, 18},
        {"price, hover, too dear", nullptr, nullptr, Black, "Windows/Building/slot_shop_active_red.DDS", 40, 88, 38,
         18},
        // The hire card's price and its recruit button's caption, printed in
        // black centred 52 from the plate's left and 58 from the button's.
        {"hire price", nullptr, nullptr, Black, "Windows/Building/recruitment_cost.tga", 28, 10, 52, 16},
        {"recruit caption", nullptr, nullptr, Black, "Windows/Common/button_recruit_inactive.tga", 30, 8, 56, 16},
        {"recruit caption, hover", nullptr, nullptr, Black, "Windows/Common/button_recruit_active.tga", 30, 8, 56, 16},
        {"recruit caption, held", nullptr, nullptr, Black, "Windows/Common/button_recruit_click.tga", 30, 8, 56, 16},
        {"encounter preamble (a white font)", nullptr, nullptr, White, "Windows/Building/slot_talk.DDS", 100, 40, 280,
         70},
        {"loading window's tip", nullptr, nullptr, Black, "Loading/TipFrame.tga", 20, 10, 920, 108},
        {"scenario name", nullptr, nullptr, Black, "Windows/Journal/BigScroll.DDS", 40, 10, 420, 18},
        {"scenario kind", nullptr, nullptr, KindBrown, "Windows/Journal/BigScroll.DDS", 40, 30, 420, 14},
        // Captions on the controls and panels they label.
        {"building tab", "Building.ini", "c_TradeTab", {}, "Windows/Building/Tab.tga", 30, 10, 150, 24},
        {"building tab, hover", "Building.ini", "c_TradeTab", {}, "Windows/Building/Tab_Hover.tga", 30, 10, 150, 24},
        {"building tab, held", "Building.ini", "c_TradeTab", {}, "Windows/Building/Tab_Pressed.tga", 30, 10, 150, 24},
        {"leave button", "Tent.ini", "c_Exit", {}, "Windows/Building/Small.tga", 28, 10, 74, 24},
        {"difficulty level", "SelectScenario.ini", "c_DL4", {}, "Windows/Selection/Level.tga", 30, 10, 180, 24},
        {"difficulty level, held",
         "SelectScenario.ini",
         "c_DL4",
         {},
         "Windows/Selection/Level_Pressed.tga",
         30,
         10,
         180,
         24},
        {"scenario tab", "SelectScenario.ini", "c_Users", {}, "Windows/Selection/Tab.tga", 30, 10, 190, 28},
        {"scenario title", "SelectScenario.ini", "c_Title", {}, "Windows/Selection/Panel.tga", 400, 28, 400, 34},
        {"hero name", "SelectHero.ini", "c_KnightName", {}, "Windows/Selection/HeroPanel.tga", 60, 300, 980, 30},
        {"typed hero name", "SelectHero.ini", "c_HeroName", {}, "Windows/Selection/NameWell.tga", 20, 8, 400, 28},
        {"building's resource line", "Building.ini", "cIncome", {}, "Windows/Building/Band.tga", 400, 12, 500, 32},
        {"victory title", "Victory.ini", "c_Title", {}, "Windows/Victory/Plate.tga", 250, 26, 260, 34},
        // The credits rise from the screen's bottom over its right half, the
        // end window's picture stretched under them: their white and gold
        // lines (at most about 520 of the 1600-wide layout) over the
        // picture's lower band of that half, where the book must not lie.
        {"credits line", nullptr, nullptr, White, "Windows/ScenarioEnd/EndBackground.tga", 740, 700, 440, 260},
        {"credits heading", nullptr, nullptr, CreditsGold, "Windows/ScenarioEnd/EndBackground.tga", 740, 700, 440,
         260},
        // The journal's quest rows on their paper: a completed quest's and a
        // failed one's ink as well as the black.
        {"open quest", nullptr, nullptr, Black, "Windows/Journal/ListPaper.tga", 20, 20, 640, 760},
        {"completed quest", nullptr, nullptr, Ink(QuestCompletedInk), "Windows/Journal/ListPaper.tga", 20, 20, 640,
         760},
        {"failed quest", nullptr, nullptr, Ink(QuestFailedInk), "Windows/Journal/ListPaper.tga", 20, 20, 640, 760},
        {"defeat title", "Victory.ini", "c_DefeatTitle", {}, "Windows/Victory/Plate.tga", 250, 26, 260, 34},
        // A story event's chosen answer, printed in its font's own white on
        // the mark behind the line; the results panel's captions on its area.
        {"chosen event answer", nullptr, nullptr, White, "Common/Selector.DDS", 12, 6, 376, 36},
        {"event results caption", "Event.ini", "c_1", {}, "Common/ResultsArea.DDS", 0, 0, 8, 8},
        {"event's yes and no", "Event.ini", "c_Yes", {}, "Windows/Selection/Wide.tga", 40, 14, 160, 28},
        // The building's and the army's standing towards the player, under
        // the name at the top of their pop-ups.
        {"own building", nullptr, nullptr, Ink(ArgbToRgba(RelationOwnColour)), "Windows/Info/window_info_army_01.DDS",
         150, 28, 240, 24},
        {"hostile", nullptr, nullptr, Ink(ArgbToRgba(RelationHostileColour)), "Windows/Info/window_info_army_01.DDS",
         150, 28, 240, 24},
        {"friendly", nullptr, nullptr, Ink(ArgbToRgba(RelationFriendlyColour)),
         "Windows/Info/window_info_army_01.DDS", 150, 28, 240, 24},
        {"neutral", nullptr, nullptr, Ink(ArgbToRgba(RelationNeutralColour)), "Windows/Info/window_info_army_01.DDS",
         150, 28, 240, 24},
    };
    for (const TTextOnPicture& c : cases) {
        const TArtColour text = c.Window != nullptr ? CaptionColour(c.Window, c.Caption) : c.Colour;
        ASSERT_GT(text.A, 0) << c.What << ": " << c.Window << " gives " << c.Caption << " no colour";
        const TPixels picture = ReadPixels(Interface + c.Picture);
        ASSERT_FALSE(picture.At.empty()) << c.What << ": " << c.Picture << " unreadable";
        ASSERT_LE(c.Left + c.Width, picture.Width) << c.What << ": the region leaves " << c.Picture;
        ASSERT_LE(c.Top + c.Height, picture.Height) << c.What << ": the region leaves " << c.Picture;
        const bool darkText = RelativeLuminance(text) < 0.18f;
        const TArtColour under = RegionColour(picture, c.Left, c.Top, c.Width, c.Height, darkText ? Black : White);
        EXPECT_GE(ContrastRatio(text, under), MinTextContrast)
            << c.What << ": text " << int(text.R) << "," << int(text.G) << "," << int(text.B) << " on " << int(under.R)
            << "," << int(under.G) << "," << int(under.B) << " in " << c.Picture;
    }
}

// The hire card draws its price plate at (6, 95) over the portrait, which
// stands at (23, 23) and is 70 by 80: the plate's rows above the portrait's
// last one are clear over the portrait's columns, so the plate hides no more
// of the portrait than that row.
TEST(TextContrast, TheHireCardsPricePlateLeavesThePortraitShowing)
{
    constexpr int plateX = 6, plateY = 95, portraitX = 23, portraitY = 23, portraitW = 70, portraitH = 80;
    const TPixels plate = ReadPixels(Interface + "Windows/Building/recruitment_cost.tga");
    ASSERT_FALSE(plate.At.empty());
    int covered = 0;
    for (int y = 0; y < portraitY + portraitH - 1 - plateY && y < plate.Height; y++)
        for (int x = portraitX - plateX; x < portraitX + portraitW - plateX && x < plate.Width; x++)
            covered += plate.Pixel(x, y).A != 0 ? 1 : 0;
    EXPECT_EQ(covered, 0) << "pixels of the plate over the portrait";
}

// The encounter row draws its talk button at its left edge, 115 below its
// top, and its text from 100 from the left and 28 down, 105 high: the
// button's face, in each of its looks, stands on the row's plate above the
// plate's lower rim (the inner rule 12 up from its edge), left of the text's
// column, so that no line of a long text runs under the button.
TEST(TextContrast, TheTalkButtonStandsOnItsRowBesideTheText)
{
    constexpr int buttonX = 0, buttonY = 115, rim = 12, textLeft = 100;
    const TPixels row = ReadPixels(Interface + "Windows/Building/slot_talk.DDS");
    ASSERT_FALSE(row.At.empty());
    for (const char* look : {"inactive", "active", "click"}) {
        const std::string name = std::string("Windows/Common/button_talk1_") + look + ".DDS";
        const TPixels button = ReadPixels(Interface + name);
        ASSERT_FALSE(button.At.empty()) << name;
        int face = 0, offPlate = 0, overRim = 0, underText = 0;
        for (int y = 0; y < button.Height; y++)
            for (int x = 0; x < button.Width; x++) {
                if (button.Pixel(x, y).A == 0)
                    continue;
                face++;
                const int rowX = buttonX + x, rowY = buttonY + y;
                const bool onRow = rowX < row.Width && rowY < row.Height;
                offPlate += !onRow || row.Pixel(rowX, rowY).A == 0 ? 1 : 0;
                overRim += rowY >= row.Height - rim ? 1 : 0;
                underText += rowX >= textLeft ? 1 : 0;
            }
        EXPECT_GT(face, button.Width * button.Height / 2) << name << ": the button has a face";
        EXPECT_EQ(offPlate, 0) << name << ": pixels of the face off the row's plate";
        EXPECT_EQ(overRim, 0) << name << ": pixels of the face over the plate's lower rim";
        EXPECT_EQ(underText, 0) << name << ": pixels of the face in the text's column";
    }
}

// An item's name in its hint is printed in its quality's ink on the hint's
// black ground, which is laid part-transparent over the screen: the inks
// read where that ground lies over white, the lightest it gets.
TEST(TextContrast, ItemQualityInksReadOnTheHintsGround)
{
    const TPixels ground = ReadPixels(Interface + "Common/Black.DDS");
    ASSERT_FALSE(ground.At.empty());
    const TArtColour black = RegionColour(ground, 0, 0, ground.Width, ground.Height, White);
    const auto over = [](uint8_t top, uint8_t under) {
        return static_cast<uint8_t>((top * HintBackgroundAlpha + under * (255 - HintBackgroundAlpha) + 127) / 255);
    };
    const TArtColour under{over(black.R, 255), over(black.G, 255), over(black.B, 255), 255};
    for (size_t quality = 0; quality < std::size(ItemQualityInks); quality++) {
        const uint32_t argb = ItemQualityInks[quality];
        if (argb == 0)
            continue; // the hint's own pale yellow
        const TArtColour ink = Ink(ArgbToRgba(argb));
        EXPECT_GE(ContrastRatio(ink, under), MinTextContrast)
            << "quality " << quality << ": " << int(ink.R) << "," << int(ink.G) << "," << int(ink.B) << " on "
            << int(under.R) << "," << int(under.G) << "," << int(under.B);
    }
}

// The measure itself, on the guideline's own examples.
TEST(TextContrast, RatioOfKnownPairs)
{
    EXPECT_NEAR(ContrastRatio(Black, White), 21.0f, 0.01f);
    EXPECT_NEAR(ContrastRatio(White, White), 1.0f, 0.001f);
    EXPECT_NEAR(ContrastRatio(TArtColour{0x77, 0x77, 0x77, 255}, White), 4.48f, 0.02f);
    EXPECT_FLOAT_EQ(ContrastRatio(KindBrown, White), ContrastRatio(White, KindBrown));
}

// The coats of arms over the map's armies: the ones the hero chooses from
// (9 to 76) lie on a gold roundel, gold all round the shield where the
// armies' own coats (1 to 8) leave the ground showing past the shield's
// corners and point. Points between the shield and the 32-pixel picture's
// edge, all round, are gold on every hero coat and not all gold on any
// other. The gold reaches the picture's edge, opaque, and a dark line edges
// it: the map draws the coats at little more than half their opacity, and
// the disc still shows against any ground.
TEST(TextContrast, TheHerosCoatsWearAGoldRingTheArmiesCoatsDoNot)
{
    constexpr int ring[][2] = {{16, 4}, {5, 9}, {26, 9}, {5, 16}, {26, 16}, {6, 23}, {25, 23}, {8, 25}, {23, 25}};
    constexpr int rim[][2] = {{16, 1}, {25, 5}, {30, 16}, {25, 26}, {16, 30}, {6, 26}, {1, 16}, {6, 5}};
    auto goldAllRound = [&](const TPixels& coat) {
        for (const auto& point : ring) {
            const TArtColour c = coat.Pixel(point[0], point[1]);
            if (c.A <= 200 || c.R <= 200 || c.G <= 150 || c.B >= 120)
                return false;
        }
        return true;
    };
    auto solidRimAllRound = [&](const TPixels& coat) {
        for (const auto& point : rim) {
            const TArtColour c = coat.Pixel(point[0], point[1]);
            if (c.A < 250 || c.R <= 200 || c.G <= 150 || c.B >= 120)
                return false;
        }
        // Dark at the picture's edge, where the rim meets the ground.
        const TArtColour edge = coat.Pixel(16, 0);
        return edge.A > 200 && RelativeLuminance(edge) < 0.05f;
    };
    for (int n = 1; n <= 76; n++) {
        char name[64];
        std::snprintf(name, sizeof name, "Common/Icons/Coats/32/Coat%02d.DDS", n);
        const TPixels coat = ReadPixels(Interface + name);
        ASSERT_EQ(coat.Width, 32) << name;
        ASSERT_EQ(coat.Height, 32) << name;
        EXPECT_EQ(goldAllRound(coat), n >= 9) << name;
        EXPECT_EQ(solidRimAllRound(coat), n >= 9) << name;
    }
}

} // namespace

// The building's and the army's pop-ups print the lower half's caption
// ("Garrison") 326 below the window's top and then draw the lower plate 340
// down, over what they printed. The upper plate reaches on under the
// caption's rows, past its rim, and the lower plate is clear over them, so
// the caption stands whole on one plate.
// The scenario list draws a scroll's picture 7 above its name and an open
// scroll's description 20 above the picture's bottom, over the picture: the
// sheet must end above the description's box, or its first line loses its
// top rows (plainly so once the interface is scaled down).
TEST(TextContrast, AnOpenScrollsDescriptionStartsBelowTheSheet)
{
    const TPixels scroll = ReadPixels(Interface + "Windows/Journal/BigScroll.DDS");
    ASSERT_FALSE(scroll.At.empty());
    const int descriptionTop = scroll.Height - 20 + 7;
    // The text's width, inside the side rolls.
    int covered = 0;
    for (int y = descriptionTop; y < scroll.Height; y++)
        for (int x = 40; x < scroll.Width - 40; x++)
            covered += scroll.Pixel(x, y).A >= 24 ? 1 : 0;
    EXPECT_EQ(covered, 0) << "pixels of the sheet in the description's box, from row " << descriptionTop;
}

// Under an open scroll's description the list draws the lower roll 43 below
// the name plus the text's height, 4 left of the list; the paper behind the
// text 46 below the name, 7 right of the list, 470 wide and 35 taller than
// the text; the text's box 50 below the name. Whatever the text's height, the
// roll's rows 0 to 6 lie over the text and must stay clear, and its row 37 is
// the paper's last: the roll covers it across the paper's width, so no strip
// of paper shows under the roll.
TEST(TextContrast, AnOpenScrollsLowerRollCoversThePapersEnd)
{
    constexpr int rollX = -4, paperX = 7, paperWidth = 470, textEnd = 50 - 43, paperEnd = 46 + 35 - 43;
    const TPixels roll = ReadPixels(Interface + "Windows/Common/scroll_quest_dawn.DDS");
    ASSERT_FALSE(roll.At.empty());
    ASSERT_GE(roll.Width, paperX + paperWidth - rollX);
    ASSERT_GT(roll.Height, paperEnd - 1) << "the roll ends above the paper's last row";
    int overText = 0, paperShown = 0;
    for (int x = paperX - rollX; x < paperX + paperWidth - rollX; x++) {
        for (int y = 0; y < textEnd; y++)
            overText += roll.Pixel(x, y).A >= 24 ? 1 : 0;
        paperShown += roll.Pixel(x, paperEnd - 1).A < 250 ? 1 : 0;
    }
    EXPECT_EQ(overText, 0) << "pixels of the roll over the description's last rows";
    EXPECT_EQ(paperShown, 0) << "columns where the paper's last row shows past the roll";
}

TEST(TextContrast, TheInfoPopUpsCaptionStandsOnTheUpperPlate)
{
    constexpr int captionTop = 326, captionHeight = 24, lowerPlateY = 340, left = 150, right = 390;
    const TPixels upper = ReadPixels(Interface + "Windows/Info/window_info_army_01.DDS");
    const TPixels lower = ReadPixels(Interface + "Windows/Info/window_info_army_02.DDS");
    ASSERT_FALSE(upper.At.empty());
    ASSERT_FALSE(lower.At.empty());
    ASSERT_GE(upper.Height, captionTop + captionHeight + 4) << "the upper plate's rim under the caption";
    int covered = 0, bare = 0;
    for (int y = captionTop; y < captionTop + captionHeight; y++)
        for (int x = left; x < right; x++) {
            bare += upper.Pixel(x, y).A < 200 ? 1 : 0;
            if (y >= lowerPlateY && y - lowerPlateY < lower.Height)
                covered += lower.Pixel(x, y - lowerPlateY).A != 0 ? 1 : 0;
        }
    EXPECT_EQ(bare, 0) << "pixels under the caption where the upper plate is thin";
    EXPECT_EQ(covered, 0) << "pixels of the lower plate over the caption";
}
