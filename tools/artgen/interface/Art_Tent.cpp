// The camp's upgrade trees: the glows of available nodes (one for the unit
// tree's portraits, one for the hero's talents) and the talent buttons, a
// node frame with the talent's symbol in three looks: not yet open, open to
// take, taken.
#include "tools/artgen/canvas/ArtCanvas.h"
#include "tools/artgen/interface/Art_Interface.h"

#include <string>

using namespace InterfaceLook;
using namespace ArtShapes;
using namespace ArtSymbols;

namespace {

// Node pictures are 98 x 101, drawn 14 left and 9 above the 70 x 83 node.
constexpr int TentNodeWidth = 98;
// The margins match on opposite sides: 14 + 70 + 14 = 98 and 9 + 83 + 9 = 101. The boxes below are
// written out as literal numbers, so a new size or margin has to be carried into them by hand.
constexpr int TentNodeHeight = 101;

// Both shapes are outlines around the node's box (x 14 to 84, y 9 to 92), which leaves the middle
// unfilled. The soft glow goes down first and the thinner, crisper rim over it.
TArtCanvas TentNodeGlow(TArtColour colour)
{
    TArtCanvas c(TentNodeWidth, TentNodeHeight);
    c.Glow(Outline(Box(11, 6, 76, 89, 7), 3), WithAlpha(colour, 230), 7, 0, 0, TentNodeWidth, TentNodeHeight);
    c.FillShape(Outline(Box(12, 7, 74, 87, 6), 2), WithAlpha(colour, 200));
    return c;
}

// Paints from back to front: glow, field, frame, symbol. Looks 0 and 1 share the same field and
// frame, so only the symbol's ink tells them apart.
TArtCanvas TentTalentButton(const TArtShape& symbol, int look)
{
    TArtCanvas c(TentNodeWidth, TentNodeHeight);
    const bool owned = look == 2;
    // Comes before the field and frame, which then cover the part of the glow that falls inside
    // them.
    if (owned)
        c.Glow(Outline(Box(11.5f, 6.5f, 75, 88, 6), 2.5f), WithAlpha(BronzeGlow, 170), 5, 0, 0, TentNodeWidth,
               TentNodeHeight);
    c.FillShape(Box(14, 9, 70, 83, 4), owned ? ParchmentMid : ParchmentDeep);
    // The hole is the same box as the field above, so the frame is a ring 5 pixels wide that
    // leaves the field uncovered.
    c.PaintShape(
        Subtract(Box(9, 4, 80, 93, 8), Box(14, 9, 70, 83, 4)),
        [&](float, float y) {
            return ShadeColour(MixColour(BronzeLight, BronzeDark, y / TentNodeHeight), owned ? 1.2f : 0.75f);
        },
        0, 0, TentNodeWidth, TentNodeHeight);
    const TArtColour ink = look == 0 ? ArtRGB(0xFF7A7060) : look == 1 ? BronzeLight : BronzeGlow;
    // The centre of both the picture and the node: 14 + 70 / 2 = 49 and 9 + 83 / 2 = 50.5.
    Emblem(c, Place(symbol, 49, 50.5f, 25), ink, 1.5f);
    return c;
}

} // namespace

void GenerateTentArt(TArtOutput& out)
{
    const std::string tent = "Windows\\Tent\\";
    SaveShown(out, tent + "talent_glow_unit.DDS", TentNodeGlow(BronzeGlow));
    SaveShown(out, tent + "talent_glow.DDS", TentNodeGlow(ArtRGB(0xFFB8F0A0)));

    // Each talent's button, named after the button without its "b_".
    const struct {
        const char* Name;
        TArtShape Symbol;
    } talents[] = {{"Commander", FlagShape()},
                   {"Inspiration", StarShape(0.95f, 0.42f, 5)},
                   {"Front", ShieldShape()},
                   {"Leader", PersonShape()},
                   {"MasterOfSieges", ArrowUpShape()},
                   {"Merchant", CoinShape(0, 0, 0.8f)},
                   {"Wanderer", HorseshoeShape()},
                   {"FeudalLord", GobletShape()},
                   {"IronConstitution", HeartShape()},
                   {"Lancer", SpearShape(0.5f)},
                   {"TournamentsChampion", StarShape(0.95f, 0.55f, 8)},
                   {"Rage", FlameShape()},
                   {"TwoHandedWeapon", AxeShape()},
                   {"PowerfulStrike", MaceShape()},
                   {"PointBlankShot", CrossbowShape()},
                   {"AdjustmentFire", CrossShape()},
                   {"AimedShot", BowShape()},
                   {"PreparedShot", HourglassShape()},
                   {"StunningShot", BoltShape()},
                   {"LongRange", ArrowRightShape()},
                   {"Stream", DropShape()},
                   {"Necromancy", SkullShape()},
                   {"Astrology", StarShape(0.95f, 0.3f, 4)},
                   {"Metaphysics", QuestionShape()},
                   {"EnergyBurst", BoltShape()},
                   {"PunishingFire", FlameShape()}};
    // Indexed by the look number that TentTalentButton tests, so the order must stay: look 1 of
    // "Rage" is saved as talent_Rage_open.DDS.
    static const char* const Looks[3] = {"", "_open", "_taken"};
    for (const auto& talent : talents)
        for (int look = 0; look < 3; look++)
            SaveShown(out, tent + "talent_" + talent.Name + Looks[look] + ".DDS",
                      TentTalentButton(talent.Symbol, look));
}
