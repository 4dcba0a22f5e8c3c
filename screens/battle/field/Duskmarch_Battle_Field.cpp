/*
 * Builds the arena's picture of a battle and keeps its figures animated. BuildBattleField goes
 * through both sides and then the cells, giving personages their models, and personages and cells
 * alike their sub-hex meshes, border and shadow. The sub-hex meshes carry ids packed by
 * PersonagePickId or CellPickId, which DecodePick turns back into a personage or a cell. The build
 * clears the ready flag and leaves it cleared, so SetBattleFieldReady has to follow it. After that
 * UpdateIdleAnimations advances the models by the clock of FieldNow.
 */
#include "screens/battle/field/Duskmarch_Battle_Field_Private.h"

#include <algorithm>
#include <cstdlib>

#include "battle/Battle.h"
#include "battle/rules/Battle_Field.h"
#include "engine/QX9_System.h"
#include "model/Support.h"
#include "model/personage/Personage.h"
#include "model/tables/Global.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_SceneMeshes.h"
#include "render/QX9_Render_Scenes.h"
#include "render/QX9_Render_StateKey.h"
#include "scenes/arena/Arena_Objects.h"
#include "scenes/arena/Arena_Scene.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/personage/PersonageRender.h"
#include "screens/battle/field/Duskmarch_BattleFieldState.h"
#include "screens/battle/field/Duskmarch_Battle_FieldHooks_Private.h"
#include "screens/kit/Duskmarch_SharedSprites.h"
#include "screens/kit/Duskmarch_Base.h"

TBattleFieldState BattleFieldState;

void SetBattleFieldReady(bool ready)
{
    BattleFieldState.Ready = ready ? 1 : 0;
}

bool BattleFieldReady()
{
    return BattleFieldState.Ready != 0;
}

// The middle row has 6 cells and each row away from it one fewer, down to 3 in rows -3 and 3,
// which makes 30 in all. A row off the field has 0, so loops over it do nothing.
int32_t HexRowCells(int32_t row)
{
    if (row < -3 || row > 3)
        return 0;
    return 6 - std::abs(row);
}

// k counts a row's cells from 0, columns count from 1. Row 3 starts at column 2 and ends at 4, and
// row -3 does the same; rounding down instead would start row -3 at column 3.
int32_t HexCellColumn(int32_t row, int32_t k)
{
    // Division truncating toward zero, as the field's layout is defined.
    return std::abs(row / 2) + k + 1;
}

bool IsHexFieldCell(int32_t row, int32_t column)
{
    const int32_t cells = HexRowCells(row);
    const int32_t first = HexCellColumn(row, 0);
    return cells > 0 && column >= first && column < first + cells;
}

// Nothing is checked or masked here: a slot too large for the bits below PickSideShift would spill
// into the side and decode as another target.
int32_t PersonagePickId(int32_t subHex, int32_t side, int32_t slot)
{
    return (subHex << PickSubHexShift) + (side << PickSideShift) + slot;
}

// Uses the personage layout with PickCellSide as the side, the row in the sub-hex bits and the
// column less one in the slot bits. The offset is added because rows start at -3 and DecodePick
// reads those bits as unsigned.
int32_t CellPickId(int32_t row, int32_t k)
{
    return PersonagePickId(row + PickCellRowOffset, PickCellSide, HexCellColumn(row, k) - 1);
}

// Returns a default target for an id that fits neither a personage nor a cell. With no slotsOnSide
// function, slots 1 to 15 are accepted; with one, slots above the side's count are refused.
TPickTarget DecodePick(uint32_t id, int32_t (*slotsOnSide)(int32_t side))
{
    TPickTarget t;
    const int32_t side = static_cast<int32_t>((id >> PickSideShift) & ((1u << (PickSubHexShift - PickSideShift)) - 1));
    const int32_t low = static_cast<int32_t>(id & ((1u << PickSideShift) - 1));
    const int32_t high = static_cast<int32_t>((id >> PickSubHexShift) & 0x1F);
    // The mask on the high part drops upper bits, so without this test a larger id could pass for
    // a valid one.
    if (id > 0xFFFF)
        return t;
    if (side == 1 || side == 2) {
        const int32_t count = slotsOnSide != nullptr ? slotsOnSide(side) : 15;
        if (low < 1 || low > count || low > 15 || high >= PickSubHexes)
            return t;
        t.Kind = TPickKind::Personage;
        t.Side = side;
        t.Slot = low;
        t.SubHex = high;
        return t;
    }
    if (side == PickCellSide) {
        // Undoes CellPickId: the row offset comes off and the column gets its one back, then the
        // pair is checked against the field's outline.
        const int32_t row = high - PickCellRowOffset;
        const int32_t column = low + 1;
        if (!IsHexFieldCell(row, column))
            return t;
        t.Kind = TPickKind::Cell;
        t.Side = side;
        t.Row = row;
        t.Column = column;
    }
    return t;
}

// Directions run from 1 to 18; entry 0 only fills the table. Direction 8 is 60 degrees, about
// 1.047 radians. A number out of range gives 0, the same angle as direction 7.
float DirectionArrowAngle(int32_t direction)
{
    static const int16_t Degrees[19] = {0,   -30, 30, 90, 150, -150, -90, 0,   60,  120,
                                        180, -120, -60, -30, 30, 90,  150, -150, -90};
    if (direction < 1 || direction > 18)
        return 0.0f;
    return static_cast<float>(Degrees[direction]) * 3.14159265358979f / 180.0f;
}

// ---------------------------------------------------------------------------
// The field view

namespace {

const char* const FieldSceneName = "ARENA";
constexpr uint32_t SubHexGroups = ARENA_GROUP_DIRECT_PICK | ARENA_GROUP_PICK_ONLY | ARENA_GROUP_NO_SHADOW;
constexpr uint32_t MarkerGroups = ARENA_GROUPS_BATTLEFIELD;
constexpr int32_t IdleWaitMs = 2500;
// The arena's frame is the battle's turned by a quarter.
constexpr float ArenaQuarterTurn = 1.5707963f;

// The battle's own clock: the turn driver times the show by it.
int32_t FieldNow()
{
    // Clip starts, ends and updates are all measured on this one clock; mixing in another would
    // break the comparisons in IdleAnimationStep.
    return GameTimeSource != nullptr ? GameTimeSource(true) : GetFrameTime(true);
}

// The mesh of sub-hex i: the three parts ("R", "C", "L") of sector i / 3 + 1
// in turn, the order the sector tables read a picked sub-hex by. Taken ring
// by ring, the part under the cursor named another sector, and the ring
// chose the approach from another side than the one pointed at.
int32_t SubHexMesh(int32_t i)
{
    // Sub-hex 7 is part 1 of sector index 2, since 7 % 3 is 1 and 7 / 3 is 2.
    return SharedMeshes().HexParts[i % 3][(i / 3) % 6];
}

// Gives null without an arena scene or for a negative index, so callers must test the result.
T3D_SceneMesh* FieldInstance(int32_t index)
{
    T3D_Scene* scene = ArenaScene();
    return scene != nullptr && index >= 0 ? scene->GetMesh(index) : nullptr;
}

void PlaceFieldInstance(int32_t index, const TVec3& at, bool visible, uint32_t groups, int32_t sortPriority)
{
    T3D_SceneMesh* instance = FieldInstance(index);
    if (instance == nullptr)
        return;
    instance->ResetMatrix();
    instance->Translate(at.x, at.y, at.z);
    instance->Visible = visible ? 1 : 0;
    instance->GroupBits = groups;
    // A priority of 0 means leaving the instance's own, so 0 itself cannot be set through here.
    if (sortPriority != 0)
        instance->SortPriority = sortPriority;
}

} // namespace

// Battle point (5, 0, 2) becomes arena point (2, 0, 4). The shift is part of the conversion, so a
// point that already has it must not be passed in.
TVec3 ArenaPointOfBattle(float x, float y, float z)
{
    return TVec3{z, y, x - 1.0f};
}

// The heading is in ten-thousandths of a radian: 15708 gives 1.5708, and the quarter turn brings
// it to about 3.1416.
float ArenaAngleOfBattle(int64_t heading)
{
    return static_cast<float>(heading) / 10000.0f + ArenaQuarterTurn;
}

// Any side other than 2 gets the first list, so the caller has to keep to 1 and 2.
std::vector<TPersRenderAnimationData>& BattleModels(int32_t side)
{
    return side == 2 ? ArenaPersonageModels2 : ArenaPersonageModels;
}

std::vector<TPersFieldView>& BattleViews(int32_t side)
{
    return side == 2 ? ArenaPersonageMarks2 : ArenaPersonageMarks1;
}

// With same set, all sub-hexes share one id, as a cell needs because its row fills the sub-hex
// bits. Otherwise sub-hex i is added into those bits, so pick must come with them at zero.
void AddFieldMarkers(const std::string& name, const TVec3& position, int32_t pick, TPersFieldView& view, bool same)
{
    for (int32_t i = 0; i < PickSubHexes; i++) {
        const int32_t id = same ? pick : (i << PickSubHexShift) + pick;
        view.SubHexPick[i] = id;
        view.SubHexInstance[i] = AddArenaPickMesh(SubHexMesh(i), name + "-subhex[" + Int64ToStr(i, false) + "]", id);
        PlaceFieldInstance(view.SubHexInstance[i], position, true, SubHexGroups, 0);
    }
    // The border and shadow start hidden, and ApplyFieldMarker shows them when the personage is
    // marked. They take pick id 0.
    view.BorderInstance = AddArenaPickMesh(SharedMeshes().HexCircle, name + "-border", 0);
    PlaceFieldInstance(view.BorderInstance, position, false, MarkerGroups, 4);
    view.ShadowInstance = AddArenaPickMesh(SharedMeshes().HexCircle, name + "-shadow", 0);
    PlaceFieldInstance(view.ShadowInstance, position, false, MarkerGroups, 3);
    // A pick mesh is drawn opaque; the ring is laid on the field by its
    // alpha (added to what lies under it), and its shadow darkens the ground
    // by its alpha. Opaque, both showed their transparent texels as a black
    // disc under the figure.
    if (T3D_SceneMesh* border = FieldInstance(view.BorderInstance)) {
        border->SetRenderState(RSK_ALPHAMODE, static_cast<int32_t>(RSK_ALPHA_BLEND));
        border->SetRenderState(RSK_SRCBLEND, ARENA_BLEND_SOURCE_ALPHA);
        border->SetRenderState(RSK_DESTBLEND, ARENA_BLEND_ONE);
    }
    if (T3D_SceneMesh* shadow = FieldInstance(view.ShadowInstance)) {
        shadow->SetRenderState(RSK_ALPHAMODE, static_cast<int32_t>(RSK_ALPHA_BLEND));
        // The shadow's own colour adds nothing; the ground is multiplied by one minus alpha, so an
        // alpha of 0.25 leaves three quarters of its brightness.
        shadow->SetRenderState(RSK_SRCBLEND, ARENA_BLEND_ZERO);
        shadow->SetRenderState(RSK_DESTBLEND, ARENA_BLEND_INVERSE_SOURCE_ALPHA);
    }
    view.MarkerKind = 0;
    view.MarkerShown = 0;
    view.MarkerSet = 0;
    view.MarkerPosition = position;
}

void BuildPersonageModel(const std::string& name, int32_t army, int32_t unitType, TPersFieldView& view,
                         TPersRenderAnimationData& model, int32_t slot, int32_t side)
{
    (void)army;
    if (!CurrentBattle)
        return;
    const TPersonage& personage = CurrentBattle->Personage(side, slot);
    // Sub-hex 0 goes into the key, so the figure shares its id with the first sub-hex of its ring.
    const int32_t key = PersonagePickId(0, side, slot);
    LoadPersonageModel(name, unitType, model, key);
    // Without a loaded instance the figure's steps are skipped, but the markers below are still
    // made.
    if (model.Instance >= 0) {
        InitPersonageAnimations(FieldSceneName, personage, model);
        AttachPersonageEquipment(FieldSceneName, personage, model, key, AddArenaEquipmentMesh);
        PlayPersonageAnimation(model, model.StandName.empty() ? "stand" : model.StandName, FieldNow(), true);
        const TVec3 at = ArenaPointOfBattle(personage.GetShownPosition(0), personage.GetShownPosition(1),
                                            personage.GetShownPosition(2));
        PlacePersonage(FieldSceneName, model, at.x, at.y, at.z, ArenaAngleOfBattle(personage.Heading), 1);
        UpdatePersonageAnimation(FieldSceneName, model, FieldNow(), 0);
    }
    // The markers ignore the personage's height and lie 0.02 above the ground.
    const TVec3 ground = ArenaPointOfBattle(personage.GetShownPosition(0), 0.02f, personage.GetShownPosition(2));
    AddFieldMarkers(name, ground, key, view, false);
}

void ClearBattleField()
{
    if (ArenaScene() != nullptr)
        ClearArenaScene();
    // The views and models hold indexes of scene instances, so they are emptied together with the
    // scene.
    BattleFieldState.HexCells.clear();
    for (int32_t side = 1; side <= 2; ++side) {
        BattleViews(side).clear();
        BattleModels(side).clear();
    }
    BattleFieldState.Ready = 0;
}

void BuildBattleField(int32_t enemyArmy)
{
    BattleFieldState.Ready = 0;
    BattleFieldState.HexCells.clear();
    if (!CurrentBattle)
        return;
    for (int32_t side = 1; side <= 2; side++) {
        const int32_t count = std::clamp(CurrentBattle->Sides[side].PersonageCount, 0, ArmySlotCount);
        std::vector<TPersRenderAnimationData>& models = BattleModels(side);
        std::vector<TPersFieldView>& views = BattleViews(side);
        // Both lists get their full size before any model is built, because references to their
        // elements are passed on and growing a list would invalidate them.
        models.assign(static_cast<size_t>(count), TPersRenderAnimationData{});
        views.assign(static_cast<size_t>(count), TPersFieldView{});
        const int32_t army = side == 2 ? enemyArmy : CurrentBattle->Sides[side].Army;
        for (int32_t slot = 1; slot <= count; slot++) {
            const std::string name = (side == 1 ? "Hero[" : "Enemy[") + Int64ToStr(slot, false) + "]";
            const TPersonage& p = CurrentBattle->Personage(side, slot);
            BuildPersonageModel(name, army, p.UnitType, views[static_cast<size_t>(slot - 1)],
                                models[static_cast<size_t>(slot - 1)], slot, side);
        }
    }
    for (int32_t row = -3; row <= 3; row++)
        for (int32_t k = 0; k < HexRowCells(row); k++) {
            BattleFieldState.HexCells.push_back(TPersFieldView{});
            TVec3 cell;
            GetHexCellPosition(row, HexCellColumn(row, k), cell);
            const std::string name = "HexCell[" + Int64ToStr(k, false) + "][" + Int64ToStr(row, false) + "]";
            // The reference to the newest cell is used only during this call; the next push_back
            // may move the elements.
            AddFieldMarkers(name, ArenaPointOfBattle(cell.x, 0, cell.z), CellPickId(row, k),
                            BattleFieldState.HexCells.back(), true);
        }
    AddDirectionArrow();
    // Sorting waits until the markers and the arrow are in the scene with their priorities set.
    if (T3D_Scene* scene = ArenaScene()) {
        scene->SortPass("PIPE");
        scene->EnablePass("CP_INDEX", 0);
        scene->EnablePass("CP_DIRECT", 0);
    }
}

// Decides without changing the model. A standing model that began at 1000 with a wait of 2500 is
// kept at 3500 and goes idle at 3501, provided it has an idle clip. Any other clip gives way to
// standing once its end is reached, except death, which stays.
TIdleStep IdleAnimationStep(const TPersRenderAnimationData& model, int32_t now, int32_t wait)
{
    const TAllAnimData& anims = model.Anims;
    if (anims.Current < 0 || anims.Current >= static_cast<int32_t>(anims.Anims.size()))
        return TIdleStep::Keep;
    const TAnimData& current = anims.Anims[static_cast<size_t>(anims.Current)];
    if (anims.Current == model.StandClip)
        return int64_t{now} - current.Start > wait && model.IdleClip >= 0 ? TIdleStep::StartIdle : TIdleStep::Keep;
    if (anims.Current != model.DeathClip && now >= current.End)
        return TIdleStep::StartStand;
    return TIdleStep::Keep;
}

void UpdateIdleAnimations()
{
    const int32_t now = FieldNow();
    for (int32_t side = 1; side <= 2; side++)
        for (TPersRenderAnimationData& model : BattleModels(side)) {
            if (model.Instance < 0)
                continue;
            // The random part of the wait is drawn only for a standing model.
            const bool standing = model.Anims.Current >= 0 && model.Anims.Current == model.StandClip;
            // The random part is drawn anew at each update, so the wait is not fixed when standing
            // begins.
            switch (IdleAnimationStep(model, now, IdleWaitMs + (standing ? RandomInt(1000) : 0))) {
            case TIdleStep::StartIdle:
                PlayPersonageAnimation(model, model.IdleName, now, true);
                break;
            case TIdleStep::StartStand:
                PlayPersonageAnimation(model, model.StandName, now, true);
                break;
            case TIdleStep::Keep:
                break;
            }
            // Judged after the switch, on the clip now current; a death clip counts as dead only
            // from its end, and the update then gets 2 in place of 0.
            const bool dead = model.Anims.Current >= 0 && model.Anims.Current == model.DeathClip &&
                              now >= model.Anims.Anims[static_cast<size_t>(model.Anims.Current)].End;
            UpdatePersonageAnimation(FieldSceneName, model, now, dead ? 2 : 0);
        }
}
