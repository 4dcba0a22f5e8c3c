// The journal's pictures: its panel, the list's paper, the filter and zoom
// buttons, the mini-map's background, the icon sheet (army shields and
// building signs by standing), the icon backing, the hero's arrow, the quest
// star and the view outline.
#include <algorithm>
#include <cmath>
#include <string>

#include "tools/artgen/interface/Art_Interface.h"

using namespace InterfaceLook;
using namespace ArtShapes;
using namespace ArtSymbols;

namespace {

constexpr TArtColour JournalPaper = ArtRGB(0xFFE8D6A8);
constexpr TArtColour JournalPaperEdge = ArtRGB(0xFFC9AA70);

TArtCanvas JournalPaperSheet(int width, int height)
{
    TArtCanvas c(width, height);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    c.FillShape(Box(0, 0, w, h, 10), JournalPaper);
    c.FillShape(Outline(Box(3, 3, w - 6, h - 6, 8), 4), JournalPaperEdge);
    c.FillShape(Outline(Box(1, 1, w - 2, h - 2, 10), 2), Bronze);
    return c;
}

// The map's paper under the scene's picture: the picture shows through where
// the paper is opaque and the paper itself at the margin, where the alpha
// falls to nothing, so the land fades into the paper at the map's edges.
TArtCanvas JournalMapGround(int size)
{
    TArtCanvas c(size, size);
    const float margin = size * 0.05f, s = static_cast<float>(size);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            const float px = x + 0.5f, py = y + 0.5f;
            const float edge = std::min(std::min(px, s - px), std::min(py, s - py));
            const float shown = std::clamp((edge - margin * 0.3f) / (margin * 0.7f), 0.0f, 1.0f);
            // A faint grain in the paper, by rows and columns.
            const int grain = (x * 7 + y * 13) % 5;
            TArtColour paper = ArtRGB(0xFFE2CFA0);
            paper.R = static_cast<uint8_t>(paper.R - grain);
            paper.G = static_cast<uint8_t>(paper.G - grain);
            paper.A = static_cast<uint8_t>(std::lround(255 * shown));
            c.Set(x, y, paper);
        }
    return c;
}

// Army frames at x 5 (22 by 22): own group, friendly, hostile, neither, one
// above the other 32 apart; building frames in 32-pixel cells, column by
// type, row by standing (own, friendly, hostile, neither).
TArtCanvas JournalIconSheet()
{
    TArtCanvas c(512, 128);
    const TArtColour standings[4] = {ArtRGB(0xFF3C7BE0), ArtRGB(0xFF3FB04A), ArtRGB(0xFFD83A2E), ArtRGB(0xFFC8C0A8)};
    const int armyRows[4] = {5, 37, 69, 101};
    for (int r = 0; r < 4; r++)
        Emblem(c, Place(ShieldShape(), 16, static_cast<float>(armyRows[r]) + 11, 10), standings[r]);
    for (int col = 1; col < 16; col++)
        for (int row = 0; row < 4; row++) {
            const float cx = static_cast<float>(col * 32 + 16), cy = static_cast<float>(row * 32 + 16);
            const TArtShape sign = col % 3 == 0 ? FlagShape() : col % 3 == 1 ? StarShape(1, 0.45f, 5) : PadlockShape();
            c.FillShape(Box(cx - 13, cy - 13, 26, 26, 5), WithAlpha(Ink, 200));
            Emblem(c, Place(sign, cx, cy, 10), standings[row]);
        }
    return c;
}

// The quest marker's particles take their textures by number: 1 a golden
// spark, 2 a soft ring that swells around the marker.
void SaveQuestMapEffectArt(TArtOutput& out)
{
    const std::string folder = "Windows\\Journal\\2DEffects\\";
    TArtCanvas spark(16, 16);
    spark.Glow(Circle(8, 8, 1.5f), ArtRGB(0xFFFFD870), 6, 0, 0, 16, 16);
    spark.FillShape(Circle(8, 8, 1.8f), ArtRGB(0xFFFFF8E0));
    Save(out, folder + "QuestMap1.TGA", spark);
    TArtCanvas ring(64, 64);
    ring.Glow(Outline(Circle(32, 32, 24), 2), ArtRGB(0xFFFFD060), 6, 0, 0, 64, 64);
    Save(out, folder + "QuestMap2.TGA", ring);
}

} // namespace

void GenerateJournalArt(TArtOutput& out)
{
    const std::string folder = "Windows\\Journal\\";
    Save(out, folder + "Panel.tga", Plate(1500, 1000, 24, LookNormal, 0.96f));
    SaveShown(out, folder + "ListPaper.tga", JournalPaperSheet(760, 820));
    const TLook looks[4] = {LookNormal, LookHover, LookPressed, LookDisabled};
    const char* const suffixes[4] = {"", "_Hover", "_Pressed", "_Disabled"};
    for (int i = 0; i < 4; i++) {
        Save(out, folder + "Filter" + suffixes[i] + ".tga", Plate(170, 50, 10, looks[i], 0.95f));
        Save(out, folder + "Close" + suffixes[i] + ".tga", Plate(200, 54, 10, looks[i], 0.95f));
    }
    for (bool plus : {true, false}) {
        TArtCanvas c = RoundButton(40, plus ? PlusShape(0.8f, 0.3f) : Box(-0.8f, -0.15f, 1.6f, 0.3f), BronzeLight, LookNormal);
        Save(out, folder + (plus ? "Plus.tga" : "Minus.tga"), c);
    }
    for (bool on : {false, true}) {
        TArtCanvas c = Slot(32, 32, WithAlpha(ParchmentDeep, 220), on);
        if (on)
            Emblem(c, Place(CheckShape(), 16, 16, 11), BronzeGlow);
        Save(out, folder + (on ? "Check_On.tga" : "Check_Off.tga"), c);
    }

    SaveShown(out, "Journal\\Map_bkg.tga", JournalMapGround(512));
    SaveShown(out, "Journal\\AllMapIcons.tga", JournalIconSheet());
    TArtCanvas backing(34, 34);
    backing.FillShape(Circle(17, 17, 16), WithAlpha(Ink, 255));
    Save(out, "Journal\\Map_icon_bkg.tga", backing);
    // The view outline: a frame along the picture's edges, stretched by the
    // mini-map over the four corners of the camera's ground.
    TArtCanvas outline(64, 64);
    outline.FillShape(Outline(Box(0, 0, 64, 64), 3), Cream);
    Save(out, "Journal\\minimap_trapezoid.tga", outline);
    // The rows' frames are drawn of thin stretches of this.
    Save(out, folder + "separator_quest_part.tga", TArtCanvas(4, 4, WithAlpha(Bronze, 200)));
    Save(out, "Journal\\quest_done.tga", Icon(32, CheckShape(), ArtRGB(0xFF2E8B3A)));
    Save(out, "Journal\\quest_fail.tga", Icon(32, CrossShape(), ArtRGB(0xFFC8402E)));

    // The rows' boxes, 28 by 28: tracking (a star in the slot when on) and
    // expanding (an arrow down to open, up when open); "_click" pressed.
    for (bool on : {false, true})
        for (bool pressed : {false, true}) {
            const TArtColour tint = WithAlpha(pressed ? ParchmentMid : ParchmentDeep, 230);
            const std::string suffix = std::string(on ? "_on" : "_off") + (pressed ? "_click" : "");
            TArtCanvas track = Slot(28, 28, tint, on);
            if (on)
                Emblem(track, Place(StarShape(1, 0.45f, 5), 14, 14, 10), ArtRGB(0xFFFFC83A));
            Save(out, "Journal\\button_track" + suffix + ".tga", track);
            TArtCanvas turn = Slot(28, 28, tint, pressed);
            Emblem(turn, Place(on ? ArrowUpShape() : ArrowDownShape(), 14, 14, 9), Bronze);
            Save(out, folder + "button_turn" + suffix + ".tga", turn);
        }

    TArtCanvas hero(32, 32);
    Emblem(hero, Place(ArrowUpShape(), 16, 16, 14), ArtRGB(0xFFFFD24A), 2);
    Save(out, "Common\\Hero.tga", hero);
    Save(out, "Common\\Quest.tga", Icon(24, StarShape(1, 0.45f, 5), ArtRGB(0xFFFFE070)));
    SaveQuestMapEffectArt(out);
}
