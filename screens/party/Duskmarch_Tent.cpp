// The camp screen's rules apart from its window.
#include "screens/party/Duskmarch_Tent.h"

#include <algorithm>
#include <cmath>

#include "render/QX9_Render_Passes.h"

#include "model/personage/Personage.h"
#include "model/tables/BonusType.h"
#include "model/world/World_Tables.h"
#include "scenes/arena/Arena_Scene.h"
#include "scenes/arena/Arena_SceneFile.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/party/Duskmarch_Tent_Trees.h"

// The side bands fill the height between the top and bottom ones, so no two bands overlap. In a
// GUI space of 1920 x 1200, a is 270 and b is 85: the top band is 1920 x 85 and the left one 270 x
// 1030, starting at y 85.
std::array<TBackdropQuad, 4> TentBackdropBands(float guiWidth, float guiHeight, float screenWidth, float screenHeight)
{
    const float a = (guiWidth - TentInnerWidth) / 2;
    const float b = (guiHeight - TentInnerHeight) / 2;
    const float aspect = screenWidth > 0 ? screenHeight / screenWidth : 1;
    const auto quad = [&](float x, float y, float w, float h) {
        TBackdropQuad q{x, y, w, h, 0, 0, 0, 0};
        // Without a GUI size the texture coordinates stay 0 instead of being divided by zero.
        if (guiWidth > 0 && guiHeight > 0) {
            q.U0 = x / guiWidth;
            q.U1 = (x + w) / guiWidth;
            q.V0 = y / guiHeight * aspect;
            q.V1 = (y + h) / guiHeight * aspect;
        }
        return q;
    };
    return {quad(0, 0, guiWidth, b), quad(0, b, a, TentInnerHeight), quad(guiWidth - a, b, a, TentInnerHeight),
            quad(0, guiHeight - b, guiWidth, b)};
}

std::vector<TRect> TentBackdropTexels(const std::array<TBackdropQuad, 4>& bands, int32_t targetWidth,
                                      int32_t targetHeight)
{
    const float w = static_cast<float>(targetWidth), h = static_cast<float>(targetHeight);
    // Both roundings go outwards before the two texels are added: an edge at 45.3 gives 43 as a
    // low side and 48 as a high side. CutRect then trims what lies outside the target.
    const auto low = [](float texel) { return static_cast<int32_t>(std::floor(texel)) - 2; };
    const auto high = [](float texel) { return static_cast<int32_t>(std::ceil(texel)) + 2; };
    std::vector<TRect> texels;
    for (const TBackdropQuad& q : bands)
        AddPartRect(texels,
                    CutRect({low(std::min(q.U0, q.U1) * w), low(std::min(q.V0, q.V1) * h),
                             high(std::max(q.U0, q.U1) * w), high(std::max(q.V0, q.V1) * h)},
                            {0, 0, targetWidth, targetHeight}),
                    0);
    return texels;
}

void SetTentCamera(bool mounted)
{
    SceneInfo.Angle_X = -0.12f;
    SceneInfo.Angle_Y = 0.02f;
    SceneInfo.Distance = mounted ? -1.05f : -2.15f;
    SceneInfo.Target_pos = TVec3{0.022f, mounted ? -1.5f : -1.1f, 4.278f};
    if (ArenaScene() != nullptr)
        UpdateArenaCamera(true, false);
}

bool HasLanceEquipped(int32_t army, int32_t slot)
{
    // Slot 0, which the camp uses for no selection, fails this test and answers false.
    if (army < 0 || static_cast<size_t>(army) >= ArmyUnits.size() || slot < 1 || slot > ArmySlotCount)
        return false;
    return ArmyUnits[static_cast<size_t>(army)][slot].PersBonus[3] == bLance;
}

void AssignUnitTrees(int32_t army, int32_t unitTreeOfSlot[13], TGUI_GraphicWindow* window)
{
    for (int32_t i = 0; i <= 12; i++)
        unitTreeOfSlot[i] = -1;
    if (army < 0 || static_cast<size_t>(army) >= ArmyUnits.size())
        return;
    // Slot 1 is the hero, so its entry keeps the -1 set above, as does that of a free slot with
    // unit type 0.
    for (int32_t i = 2; i <= 12 && i <= ArmySlotCount; i++) {
        const int32_t type = ArmyUnits[static_cast<size_t>(army)][i].UnitType;
        if (type != 0)
            unitTreeOfSlot[i] = UnitTreeFor(type, window);
    }
}

