// What the HUD asks of the field: its markers put on the border and shadow
// instances under each personage, and the arena camera's projection of the
// points over the personages' heads where the bars stand.
//
// The HUD gives its points in the battle's frame with the field's one-cell
// shift already applied to x (battle x - 1, height, battle z); the arena's
// frame has the two ground axes exchanged.
#include "screens/battle/field/Duskmarch_Battle_FieldHooks_Private.h"
#include "screens/battle/field/Duskmarch_BattleFieldState.h"

#include <string>
#include <vector>

#include "battle/rules/Battle_Field.h"
#include "engine/QX9_Math.h"
#include "model/Support.h"
#include "render/QX9_Render_Constants.h"
#include "render/QX9_Render_SceneMeshes.h"
#include "render/QX9_Render_Scenes.h"
#include "scenes/arena/Arena_Personages.h"
#include "scenes/arena/Arena_Scene.h"
#include "scenes/arena/Arena_SceneFile.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/battle/field/Duskmarch_Battle_Field.h"
#include "screens/battle/hud/Duskmarch_Battle_Hud_Private.h"
#include "screens/battle/hud/Duskmarch_Battle_HudWindow.h"
#include "screens/battle/Duskmarch_Battle_Input.h"
#include "screens/battle/Duskmarch_Battle_Turn.h"
#include "screens/kit/Duskmarch_SharedSprites.h"

namespace {

TVec3 ArenaPointOfHudPoint(const float point[3])
{
    return TVec3{point[2], point[1], point[0]};
}

T3D_SceneMesh* MarkerInstance(int32_t index)
{
    T3D_Scene* scene = ArenaScene();
    return scene != nullptr && index >= 0 ? scene->GetMesh(index) : nullptr;
}

} // namespace

void ApplyFieldMarker(int32_t side, int32_t slot, const TFieldMarker& marker, bool textured)
{
    if (side < 1 || side > 2)
        return;
    std::vector<TPersFieldView>& views = BattleViews(side);
    if (slot < 1 || static_cast<size_t>(slot) > views.size())
        return;
    TPersFieldView& view = views[static_cast<size_t>(slot - 1)];
    view.MarkerKind = marker.Kind;
    view.MarkerShown = marker.Shown;
    view.MarkerSet = marker.Set;
    view.Aimed = marker.Aimed;
    view.MarkerUntil = marker.Until;
    view.MarkerPosition = ArenaPointOfHudPoint(marker.Position);
    const bool shown = marker.Shown != 0 && marker.Kind != MarkerNone;
    const std::string texture = MarkerTextureName(marker.Kind, marker.Aimed != 0);
    const struct {
        int32_t Instance;
        const char* Suffix;
    } parts[2] = {{view.BorderInstance, ""}, {view.ShadowInstance, "-darken"}};
    for (const auto& part : parts) {
        T3D_SceneMesh* instance = MarkerInstance(part.Instance);
        if (instance == nullptr)
            continue;
        instance->ResetMatrix();
        instance->Rotate(1, marker.Angle);
        instance->Translate(view.MarkerPosition.x, view.MarkerPosition.y, view.MarkerPosition.z);
        instance->Visible = shown ? 1 : 0;
        if (textured && shown && !texture.empty())
            instance->SetTexture(InterfaceFolder + "Common\\" + texture + part.Suffix + ".DDS", 0, 1);
    }
    // The personage's sub-hex ring goes with its marker: shown only while the
    // personage is marked (the actor and whom it may act on), and where it
    // stands now. Left visible at the cell it started on, the ring of a
    // personage that had walked away picked it on an empty cell.
    for (const int32_t subHex : view.SubHexInstance) {
        T3D_SceneMesh* instance = MarkerInstance(subHex);
        if (instance == nullptr)
            continue;
        if (shown) {
            instance->ResetMatrix();
            instance->Translate(view.MarkerPosition.x, view.MarkerPosition.y, view.MarkerPosition.z);
        }
        instance->Visible = shown ? 1 : 0;
    }
}

bool ProjectFieldPoint(const float point[3], float& sx, float& sy, float& depth)
{
    return BattleFieldState.Ready != 0 && ProjectArenaToScreen(ArenaPointOfHudPoint(point), sx, sy, depth);
}

int32_t DirectionArrow = -1;

bool ProjectArenaToScreen(const TVec3& at, float& sx, float& sy, float& depth)
{
    TMatrix4 viewProjection;
    MatrixMultiply(SceneInfo.View, SceneInfo.World, viewProjection);
    MatrixMultiply(viewProjection, SceneInfo.Projection, viewProjection);
    TVec4 clip;
    Vec4Transform(TVec4{at.x, at.y, at.z, 1.0f}, viewProjection, clip);
    if (!(clip.w > 1e-6f))
        return false; // behind the camera
    sx = (clip.x / clip.w + 1.0f) * 0.5f;
    sy = (1.0f - clip.y / clip.w) * 0.5f;
    depth = clip.z / clip.w;
    return true;
}

void AddDirectionArrow()
{
    DirectionArrow = AddArenaPickMesh(SharedMeshes().HexFlatArrow, "Direction_Arrow", 0);
    T3D_SceneMesh* arrow = MarkerInstance(DirectionArrow);
    if (arrow == nullptr)
        return;
    arrow->Visible = 0;
    arrow->SortPriority = 4;
    arrow->GroupBits = ARENA_GROUPS_BATTLEFIELD;
    arrow->Constants.SetFloat(CONSTANT_PIXEL, 10, "k_SREnergy", 1.0f, ARENA_SHADER_GROUPS);
    arrow->SetTexture(InterfaceFolder + "Common\\Selections\\Arrow.DDS", 0, 1);
}

float DirectionArrowTurn(float angle)
{
    return 3.14159265358979f - angle;
}

void PlaceDirectionArrow(bool shown, float angle, THexCell cell)
{
    T3D_SceneMesh* arrow = MarkerInstance(DirectionArrow);
    if (arrow == nullptr)
        return;
    const uint8_t visible = shown && IsUsableHexCell(cell.Row, cell.Column) ? 1 : 0;
    if (visible != 0) {
        TVec3 at;
        GetHexCellPosition(cell.Row, cell.Column, at);
        const TVec3 ground = ArenaPointOfBattle(at.x, 0.03f, at.z);
        arrow->ResetMatrix();
        arrow->Rotate(1, DirectionArrowTurn(angle));
        arrow->Translate(ground.x, ground.y, ground.z);
    }
    arrow->Visible = visible;
}
