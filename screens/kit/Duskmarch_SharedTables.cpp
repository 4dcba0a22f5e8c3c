/*
 * Holds the storage behind the shared tables and fills the colours. The sector tables are
 * constants; ColorConstants stays zero until InitColorConstants runs, and the resource slots start
 * at null or -1.
 */
#include "screens/kit/Duskmarch_SharedTables.h"

#include "engine/files/QX9_System_Ini.h"

TIniFile* TextsIni = nullptr;
std::u16string MonthNames[12];
std::string CurrentUserName;
int32_t HintFont = -1;
int32_t ScreenshotTexture = -1;
int32_t SavingTextSprite = -1;

const int32_t HexSectorDirection[18] = {5, 5, 5, 6, 6, 6, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
const int32_t HexSectorDirectionFine[18] = {10, 5, 11, 11, 6, 12, 12, 1, 7, 7, 2, 8, 8, 3, 9, 9, 4, 10};

uint32_t ColorConstants[ColorConstantCount] = {};

namespace {

// Alpha takes the top byte, then red, green and blue: (0, 48, 96, 255) gives 0xFF003060. Nothing
// is masked, so a channel above 255 would spill into its neighbour.
constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return a << 24 | r << 16 | g << 8 | b;
}

} // namespace

void InitColorConstants()
{
    // The order is the index that readers use: entry 6 is TipTextColor.
    const uint32_t colors[ColorConstantCount] = {
        Rgba(255, 0, 0, 255),     Rgba(0, 255, 0, 255),     Rgba(0, 127, 0, 255),   Rgba(0, 63, 0, 255),
        Rgba(0, 0, 255, 255),     Rgba(0, 48, 96, 255),     Rgba(0, 0, 0, 255),     Rgba(255, 255, 255, 255),
        Rgba(255, 255, 0, 255),   Rgba(0, 0, 0, 255),       Rgba(255, 20, 20, 255), Rgba(255, 233, 151, 200),
        Rgba(127, 127, 127, 255), Rgba(63, 95, 255, 255),   Rgba(0, 192, 0, 255),   Rgba(127, 63, 240, 255),
        Rgba(127, 63, 240, 255),  Rgba(255, 255, 120, 200), Rgba(165, 42, 42, 255), Rgba(65, 43, 21, 255),
        Rgba(64, 0, 0, 200)};
    for (int32_t i = 0; i < ColorConstantCount; i++)
        ColorConstants[i] = colors[i];
}
