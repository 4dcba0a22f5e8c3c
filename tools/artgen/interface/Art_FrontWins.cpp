// The developer console's background, the top scores window's panel, well,
// divider and its fifteen small achievement icons, and the achievements
// window's panel, well and five tile pictures.
#include <string>

#include "tools/artgen/interface/Art_Interface.h"

using namespace InterfaceLook;
using namespace ArtShapes;
using namespace ArtSymbols;

namespace {

// One row of a picture table: the shape is drawn about the origin at roughly unit size, so each
// loop below can turn, scale and move it with Place. The rows are filled by position, so the field
// order must match both tables.
struct TFrontWinsIcon {
    // The bare name, without folder or extension; the loops add both, so it must be unique within
    // its table.
    const char* File;
    TArtShape Shape;
    TArtColour Colour;
    // The turn applied when the shape is placed: 180 makes Bonus_Counterblow's right arrow point
    // left.
    float Degrees;
};

void SaveConsoleArt(TArtOutput& out)
{
    // Stretched behind every pane: one flat slate colour, its opacity set
    // when it is drawn.
    TArtCanvas c(32, 32, ArtRGB(0xFF1A2230));
    Save(out, "Console\\Bkg.tga", c);
}

void SaveTopScoresArt(TArtOutput& out)
{
    const std::string folder = "Windows\\TopScores\\";
    Save(out, folder + "Panel.tga", Plate(1560, 900, 24, LookNormal, 0.96f));
    Save(out, folder + "Well.tga", Slot(1520, 620, WithAlpha(ParchmentDeep, 230), false));
    // The divider is 20 rows shorter than the well, and its 160 opacity is stored in the picture
    // itself.
    Save(out, folder + "Divider.tga", TArtCanvas(2, 600, WithAlpha(BronzeLight, 160)));

    const TArtColour steel = ArtRGB(0xFFD8DCE2), gold = ArtRGB(0xFFF0C050);
    // Composite shapes place their parts inside the unit space first: the two swords are turned 40
    // and -40 before they are joined, so that row's own turn stays 0.
    const TFrontWinsIcon icons[] = {
        {"Bonus_DuelOfHonor", Union(Place(SwordShape(), 0, 0, 1, 40), Place(SwordShape(), 0, 0, 1, -40)), steel, 0},
        {"Bonus_BlessedWeapon", SwordShape(), gold, 45},
        {"Bonus_FlameOfFaith", FlameShape(), ArtRGB(0xFFF08A2A), 0},
        {"Bonus_Poisoned", DropShape(), ArtRGB(0xFF6CD84A), 0},
        {"Charact_DistantArmor", Union(Place(ShieldShape(), 0, 0.1f, 0.85f), Place(ArrowUpShape(), 0, -0.2f, 0.5f)),
         ArtRGB(0xFF7AB0E8), 0},
        {"Bonus_HolySoul", StarShape(0.95f, 0.45f, 8), ArtRGB(0xFFFFF0A0), 0},
        {"Bonus_TournamentWinner", GobletShape(), gold, 0},
        {"Bonus_TerribleCurse", SkullShape(), ArtRGB(0xFFB05AE0), 0},
        {"Skill_Book", ScrollShape(), ArtRGB(0xFFE8D8B0), 0},
        {"Bonus_Undead", SkullShape(), ArtRGB(0xFFD8E0C8), 0},
        {"Charact_MeleeArmor", ShieldShape(), steel, 0},
        {"Bonus_Counterblow", ArrowRightShape(), ArtRGB(0xFFE8503A), 180},
        {"Charact_Health", HeartShape(), ArtRGB(0xFFE8484A), 0},
        {"Unit_Companion", PersonShape(), ArtRGB(0xFF5CC85A), 0},
        {"Unit_Mercenary", CoinShape(0, 0, 0.8f), gold, 0},
    };
    // Centre 0, 0 and scale 1 make Place only turn the shape, so RoundButton still receives it
    // about the origin.
    for (const TFrontWinsIcon& icon : icons)
        SaveShown(out, std::string("Big\\Common\\Icons\\") + icon.File + ".tga",
                  RoundButton(36, Place(icon.Shape, 0, 0, 1, icon.Degrees), icon.Colour, LookNormal));
}

void SaveAchievementsArt(TArtOutput& out)
{
    const std::string folder = "Windows\\Achievements\\";
    Save(out, folder + "Panel.tga", Plate(1240, 760, 24, LookNormal, 0.96f));
    Save(out, folder + "Well.tga", Slot(1080, 580, WithAlpha(ParchmentDeep, 230), false));

    const TFrontWinsIcon tiles[] = {
        {"Albedo", Circle(0, 0, 0.7f), ArtRGB(0xFFF6F2E8), 0},        {"Armor", ShieldShape(), ArtRGB(0xFFB8BCC4), 0},
        {"Bless", StarShape(0.95f, 0.42f, 5), ArtRGB(0xFFF0C050), 0}, {"Bull", HorseshoeShape(), ArtRGB(0xFFC87A3A), 0},
        {"Heal", PlusShape(0.85f, 0.3f), ArtRGB(0xFF5CC85A), 0},
    };
    // Each tile starts from a fresh slot, so no emblem carries over to the next.
    for (const TFrontWinsIcon& tile : tiles) {
        TArtCanvas c = Slot(80, 80, WithAlpha(ArtRGB(0xFF2A3A4A), 230), false);
        // Here Place also scales: a unit shape centred at 40 with radius 26 covers 14 to 66 of the
        // 80 pixels, and the 0.7 circle about 22 to 58.
        Emblem(c, Place(tile.Shape, 40, 40, 26, tile.Degrees), tile.Colour, 1.5f);
        SaveShown(out, std::string("Common\\Icons\\Achievements\\") + tile.File + ".tga", c);
    }
}

} // namespace

// The three steps share only the output and write to separate folders, so none replaces another's
// pictures.
void GenerateFrontWinsArt(TArtOutput& out)
{
    SaveConsoleArt(out);
    SaveTopScoresArt(out);
    SaveAchievementsArt(out);
}
