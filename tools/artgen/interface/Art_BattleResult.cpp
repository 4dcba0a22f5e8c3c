// The battle menu's and the battle's end window's pictures: the panels, the
// buttons, the trophy list's well with its arrows and the gold coin, and the
// battle window's three round buttons (auto-battle, fast battle, menu) in
// their resting, lit and held looks.
#include <string>

#include "tools/artgen/interface/Art_Interface.h"

using namespace InterfaceLook;
using namespace ArtShapes;
using namespace ArtSymbols;

namespace {

void BattleResultButtons(TArtOutput& out, const std::string& folder, const std::string& name, int width, int height)
{
    const TLook looks[4] = {LookNormal, LookHover, LookPressed, LookDisabled};
    const char* const suffixes[4] = {"", "_Hover", "_Pressed", "_Disabled"};
    for (int i = 0; i < 4; i++)
        Save(out, folder + name + suffixes[i] + ".tga", Plate(width, height, 10, looks[i], 0.95f));
}

// A small plate with an arrow pointing left or right.
TArtCanvas TrophyArrow(bool right, TLook look)
{
    TArtCanvas c = Plate(40, 64, 8, look, 1);
    const TArtColour colour = look == LookDisabled ? ArtRGB(0xFF6E5A40) : look == LookHover ? BronzeGlow : BronzeLight;
    Emblem(c, Place(ArrowRightShape(), 20, 32, 13, right ? 0.0f : 180.0f), colour, 1);
    return c;
}

TArtCanvas GoldCoins(int size)
{
    TArtCanvas c(size, size);
    const float s = static_cast<float>(size);
    Emblem(c, CoinShape(s * 0.38f, s * 0.58f, s * 0.3f), ArtRGB(0xFFD9A62E), 1.5f);
    Emblem(c, CoinShape(s * 0.62f, s * 0.42f, s * 0.3f), ArtRGB(0xFFF2C94C), 1.5f);
    return c;
}

} // namespace

void GenerateBattleResultArt(TArtOutput& out)
{
    const std::string menu = "Windows\\BattleMenu\\";
    Save(out, menu + "Panel.tga", Plate(460, 440, 24, LookNormal, 0.95f));
    BattleResultButtons(out, menu, "Button", 360, 58);

    const std::string victory = "Windows\\Victory\\";
    {
        // The title (green for a victory, red for a defeat, 30 high from 26
        // down) stands on a band of the deepest ink: on the plate's own
        // brown neither colour would stand out enough.
        TArtCanvas plate = Plate(760, 840, 24, LookNormal, 0.96f);
        plate.FillShape(Box(150, 16, 460, 52, 14), ParchmentDeep);
        SaveShown(out, victory + "Plate.tga", plate);
    }
    {
        // The army's well: the screen lays the army out 46 pixels in from
        // this picture's left and 110 down, its longest row five icons of
        // 81. The picture is that row with the same 46 at its right, so the
        // window, centring it, centres the army; it is clear above the
        // outcome line and darkens the plate from just under it to under the
        // last row's experience labels.
        constexpr int ArmyMargin = 46, ArmyRow = 5 * 81, WellTop = 98, WellBottom = 482;
        TArtCanvas well(2 * ArmyMargin + ArmyRow, WellBottom + 2);
        const TArtShape box = Box(2, WellTop, 2 * ArmyMargin + ArmyRow - 4, WellBottom - WellTop, 16);
        well.FillShape(box, WithAlpha(ParchmentDeep, 120));
        well.FillShape(Outline(box, 2), WithAlpha(BronzeDark, 200));
        SaveShown(out, victory + "Back.tga", well);
    }
    BattleResultButtons(out, victory, "Button", 360, 58);
    SaveShown(out, victory + "List.tga", Slot(208, 109, WithAlpha(ParchmentDeep, 220), false));
    SaveShown(out, victory + "Gold.tga", GoldCoins(40));
    const TLook looks[4] = {LookNormal, LookHover, LookPressed, LookDisabled};
    const char* const suffixes[4] = {"", "_Hover", "_Pressed", "_Disabled"};
    for (int i = 0; i < 4; i++) {
        Save(out, victory + "ArrowLeft" + suffixes[i] + ".tga", TrophyArrow(false, looks[i]));
        Save(out, victory + "ArrowRight" + suffixes[i] + ".tga", TrophyArrow(true, looks[i]));
    }

    // The battle window's three round buttons are the HUD art's
    // (GenerateBattleHudArt).
}
