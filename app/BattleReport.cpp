#include "app/BattleReport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>

#include "battle/Battle.h"
#include "battle/rules/Battle_Field.h"
#include "engine/QX9_Math.h"
#include "platform/os/OS.h"
#include "render/gui/QX9_GUI.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_SceneMeshes.h"
#include "render/QX9_Render_Scenes.h"
#include "render/resources/QX9_Render_Meshes.h"
#include "scenes/arena/Arena_Scene.h"
#include "model/world/World_Tables.h"
#include "scenes/arena/Arena_SceneFile.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/battle/Duskmarch_Battle_Input.h"
#include "screens/battle/Duskmarch_Battle_Turn.h"
#include "screens/battle/field/Duskmarch_Battle_Field.h"
#include "screens/battle/field/Duskmarch_Battle_FieldHooks.h"
#include "screens/battle/Duskmarch_Battle_Log.h"
#include "screens/battle/hud/Duskmarch_Battle_Hud.h"
#include "screens/battle/hud/Duskmarch_Battle_HudWindow.h"
#include "screens/kit/Duskmarch_RunOptions.h"

namespace {

std::string LastView, LastCursor;

// Heights of the head, chest, legs and feet in the figure's box (0 its
// bottom, 1 its top).
constexpr float FigureHeights[4] = {0.9f, 0.62f, 0.3f, 0.05f};
// Where in the chosen joint's own height each point is taken: a hat or a
// helmet goes with the head's joint, and the face is its lower part.
constexpr float JointHeights[4] = {0.15f, 0.5f, 0.5f, 0.5f};
// How far towards a neighbour's centre a ring side is taken: well inside
// the cell's own hexagon (which ends half way).
constexpr float RingReach = 0.38f;

// A game text as the font gets it (wide, through the one conversion the
// fonts use), written in UTF-8 for the reader of the report.
std::string ShownText(const std::string& ansi)
{
    return OS_WideToMultiByte(CP_UTF8, OS_AnsiToWide(ansi));
}

void PrintLine(const std::string& line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

struct TClientPoint {
    int32_t X = -1, Y = -1, Depth = -1; // depth in thousandths; -1 behind the camera
};

TClientPoint ProjectToClient(const TVec3& at)
{
    TClientPoint p;
    float sx = 0, sy = 0, depth = 0;
    if (!ProjectArenaToScreen(at, sx, sy, depth))
        return p;
    p.X = static_cast<int32_t>(std::floor(sx * static_cast<float>(RenderSettings.ScreenWidth)));
    p.Y = static_cast<int32_t>(std::floor(sy * static_cast<float>(RenderSettings.ScreenHeight)));
    p.Depth = static_cast<int32_t>(std::lround(depth * 1000.0f));
    return p;
}

// The box of the figure's vertices as its joints move them, in the mesh's
// own space; false without one.
bool FigureBox(const T3D_Mesh& mesh, float low[3], float high[3])
{
    bool any = false;
    for (const T3D_JointBox& box : mesh.JointBoxes)
        if (box.Used != 0) {
            TakeIntoBox(low, high, any, box.Min);
            TakeIntoBox(low, high, any, box.Max);
        }
    return any;
}

// The arena's step from a cell's centre to its neighbour's in direction d.
TVec3 NeighbourStep(int32_t d)
{
    THexCell next;
    StepHexCell(0, 3, d, next);
    TVec3 a, b;
    GetHexCellPosition(0, 3, a);
    GetHexCellPosition(next.Row, next.Column, b);
    const TVec3 from = ArenaPointOfBattle(a.x, 0, a.z), to = ArenaPointOfBattle(b.x, 0, b.z);
    return TVec3{to.x - from.x, 0, to.z - from.z};
}

// Each body point at the centre of the joint whose centre lies nearest the
// part's height and the body's upright axis: inside a limb, where the box's
// upright middle may fall between the legs, and on the body rather than on a
// staff held high beside it. The axis is the middle of the joints' centres,
// which a few joints of a held thing do not move. The joints are chosen at
// rest; posed, each point goes where its joint's skin matrix carries it in
// the pose the figure is drawn in now.
std::array<TClientPoint, std::size(FigureHeights)> BodyPoints(const T3D_Mesh& mesh, const T3D_SceneMesh& instance,
                                                              const float low[3], const float high[3], bool posed)
{
    std::array<TClientPoint, std::size(FigureHeights)> points;
    std::vector<float> across, along;
    for (const T3D_JointBox& box : mesh.JointBoxes)
        if (box.Used != 0) {
            across.push_back((box.Min[0] + box.Max[0]) / 2);
            along.push_back((box.Min[2] + box.Max[2]) / 2);
        }
    if (across.empty())
        return points;
    std::nth_element(across.begin(), across.begin() + static_cast<long>(across.size() / 2), across.end());
    std::nth_element(along.begin(), along.begin() + static_cast<long>(along.size() / 2), along.end());
    const float axisX = across[across.size() / 2], axisZ = along[along.size() / 2];
    for (size_t part = 0; part < std::size(FigureHeights); part++) {
        const float wanted = low[1] + (high[1] - low[1]) * FigureHeights[part];
        TVec3 local{axisX, wanted, axisZ};
        float best = -1;
        size_t joint = mesh.JointBoxes.size();
        for (size_t j = 0; j < mesh.JointBoxes.size(); j++) {
            const T3D_JointBox& box = mesh.JointBoxes[j];
            if (box.Used == 0)
                continue;
            const float x = (box.Min[0] + box.Max[0]) / 2, y = (box.Min[1] + box.Max[1]) / 2,
                        z = (box.Min[2] + box.Max[2]) / 2;
            const float off = std::fabs(y - wanted) + 2.0f * std::hypot(x - axisX, z - axisZ);
            if (best < 0 || off < best) {
                best = off;
                joint = j;
                local = TVec3{x, box.Min[1] + (box.Max[1] - box.Min[1]) * JointHeights[part], z};
            }
        }
        // The skin matrices' first three rows carry a point of the mesh to
        // where the pose puts it (the last box holds what no joint moves).
        if (posed && joint < instance.SkinMatrices.size() && joint < static_cast<size_t>(MESH_SKIN_JOINTS)) {
            const float* rows = instance.SkinMatrices[joint].e;
            const float p[3] = {local.x, local.y, local.z};
            float out[3];
            for (int r = 0; r < 3; r++)
                out[r] = rows[4 * r] * p[0] + rows[4 * r + 1] * p[1] + rows[4 * r + 2] * p[2] + rows[4 * r + 3];
            local = TVec3{out[0], out[1], out[2]};
        }
        TVec3 world;
        Vec3TransformCoord(local, *instance.World, world);
        points[part] = ProjectToClient(world);
    }
    return points;
}

std::string FigureLine(int32_t side, int32_t slot)
{
    const std::vector<TPersRenderAnimationData>& models = BattleModels(side);
    if (slot < 1 || slot > static_cast<int32_t>(models.size()))
        return {};
    const TPersRenderAnimationData& model = models[static_cast<size_t>(slot - 1)];
    T3D_Scene* scene = ArenaScene();
    const T3D_SceneMesh* instance = scene != nullptr && model.Instance >= 0 ? scene->GetMesh(model.Instance) : nullptr;
    const T3D_Mesh* mesh = instance != nullptr ? instance->Mesh() : nullptr;
    float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    if (mesh == nullptr || instance->World == nullptr || !FigureBox(*mesh, low, high))
        return {};
    int32_t left = 1 << 30, top = 1 << 30, right = -(1 << 30), bottom = -(1 << 30), nearest = 1 << 30;
    // The screen's box of the figure and of what it carries (a pike reaches
    // well beyond the body): whatever of it stands in front of a point may
    // be what the pointer picks there.
    const auto takeBox = [&](const float boxLow[3], const float boxHigh[3], const TMatrix4& world) {
        for (int32_t corner = 0; corner < 8; corner++) {
            const TVec3 local{(corner & 1) ? boxHigh[0] : boxLow[0], (corner & 2) ? boxHigh[1] : boxLow[1],
                              (corner & 4) ? boxHigh[2] : boxLow[2]};
            TVec3 world3;
            Vec3TransformCoord(local, world, world3);
            const TClientPoint p = ProjectToClient(world3);
            left = std::min(left, p.X);
            top = std::min(top, p.Y);
            right = std::max(right, p.X);
            bottom = std::max(bottom, p.Y);
            nearest = std::min(nearest, p.Depth);
        }
    };
    takeBox(low, high, *instance->World);
    for (const TWeaponData* item : {&model.Right, &model.Left, &model.Back, &model.Shield, &model.Horse, &model.Head}) {
        const T3D_SceneMesh* carried = item->Instance >= 0 ? scene->GetMesh(item->Instance) : nullptr;
        const T3D_Mesh* carriedMesh = carried != nullptr && carried->Visible != 0 ? carried->Mesh() : nullptr;
        float itemLow[3] = {0, 0, 0}, itemHigh[3] = {0, 0, 0};
        if (carriedMesh != nullptr && carried->World != nullptr && FigureBox(*carriedMesh, itemLow, itemHigh))
            takeBox(itemLow, itemHigh, *carried->World);
    }
    // Whether its ring is in the direction pass: only while it is marked.
    bool ring = false;
    if (const std::vector<TPersFieldView>& views = BattleViews(side); slot <= static_cast<int32_t>(views.size())) {
        const T3D_SceneMesh* subHex = scene->GetMesh(views[static_cast<size_t>(slot - 1)].SubHexInstance[0]);
        ring = subHex != nullptr && subHex->Visible != 0;
    }
    std::string line = "battle-figure " + std::to_string(side) + " " + std::to_string(slot) + " " +
                       std::to_string(ring ? 1 : 0) + " " + std::to_string(left) + " " + std::to_string(top) + " " +
                       std::to_string(right) + " " + std::to_string(bottom) + " " + std::to_string(nearest);
    const auto add = [&](const TClientPoint& p) {
        line += " " + std::to_string(p.X) + " " + std::to_string(p.Y) + " " + std::to_string(p.Depth);
    };
    for (const TClientPoint& p : BodyPoints(*mesh, *instance, low, high, false))
        add(p);
    TVec3 cell;
    const THexCell at = CurrentBattle->PersonageCell(side, slot);
    GetHexCellPosition(at.Row, at.Column, cell);
    const TVec3 centre = ArenaPointOfBattle(cell.x, 0.02f, cell.z);
    for (int32_t d = 1; d <= 6; d++) {
        const TVec3 step = NeighbourStep(d);
        add(ProjectToClient(TVec3{centre.x + step.x * RingReach, centre.y, centre.z + step.z * RingReach}));
    }
    // Last, its name as the log writes it.
    if (BattleLogTexts.PersonageName != nullptr)
        line += " " + ShownText(BattleLogTexts.PersonageName(side, slot));
    return line;
}

// Where each living figure's body points are drawn in the pose of this
// frame, one "battle-pose" line for each figure whose points moved since it
// was last told: told before the cursor's line of the same frame, they say
// where the figures stood in the frame whose picks that line read.
std::map<std::pair<int32_t, int32_t>, std::string> LastPoses;
void ReportPoses()
{
    if (!CurrentBattle || !BattleFieldReady())
        return;
    T3D_Scene* scene = ArenaScene();
    if (scene == nullptr)
        return;
    for (int32_t side = 1; side <= 2; side++) {
        const std::vector<TPersRenderAnimationData>& models = BattleModels(side);
        for (int32_t slot = 1; slot <= std::min(CurrentBattle->Sides[side].PersonageCount, ArmySlotCount); slot++) {
            if (CurrentBattle->Personage(side, slot).Hits <= 0 || slot > static_cast<int32_t>(models.size()))
                continue;
            const TPersRenderAnimationData& model = models[static_cast<size_t>(slot - 1)];
            const T3D_SceneMesh* instance = model.Instance >= 0 ? scene->GetMesh(model.Instance) : nullptr;
            const T3D_Mesh* mesh = instance != nullptr ? instance->Mesh() : nullptr;
            float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
            if (mesh == nullptr || instance->World == nullptr || !FigureBox(*mesh, low, high))
                continue;
            std::string line = "battle-pose " + std::to_string(side) + " " + std::to_string(slot);
            for (const TClientPoint& p : BodyPoints(*mesh, *instance, low, high, true))
                line += " " + std::to_string(p.X) + " " + std::to_string(p.Y) + " " + std::to_string(p.Depth);
            std::string& last = LastPoses[{side, slot}];
            if (line != last) {
                last = line;
                PrintLine(line);
            }
        }
    }
}

void ReportView()
{
    if (!CurrentBattle || !BattleFieldReady() || BattleTurn().State != TBattleTurnState::AwaitOrder)
        return;
    const THexCell actor = CurrentBattle->PersonageCell(BattleDecision.Side, BattleDecision.Slot);
    std::string view = "battle-view begin " + std::to_string(BattleDecision.Side) + " " +
                       std::to_string(BattleDecision.Slot) + " " + std::to_string(actor.Row) + " " +
                       std::to_string(actor.Column) + "\n";
    for (int32_t side = 1; side <= 2; side++)
        for (int32_t slot = 1; slot <= std::min(CurrentBattle->Sides[side].PersonageCount, ArmySlotCount); slot++)
            if (CurrentBattle->Personage(side, slot).Hits > 0)
                if (const std::string line = FigureLine(side, slot); !line.empty())
                    view += line + "\n";
    view += "battle-view end";
    if (view == LastView)
        return;
    LastView = view;
    PrintLine(view);
}

// The lines the battle log's console took since the last report, one
// "battle-log-line" line each: what the player can read there.
size_t LogReported = 0;
void ReportLog()
{
    // A new battle's log starts empty.
    if (BattleLogWritten() < LogReported)
        LogReported = 0;
    for (; LogReported < BattleLogWritten() && LogReported < BattleLogLines().size(); LogReported++) {
        std::string text = "battle-log-line ";
        for (const TLogSegment& segment : BattleLogLines()[LogReported])
            text += ShownText(segment.Text);
        PrintLine(text);
    }
}

void ReportCursor(bool overField)
{
    ReportLog();
    ReportView();
    ReportPoses();
    const TPersonagePanel& panel = BattlePersonagePanel(2);
    const TCursorTarget& t = BattleCursorTarget();
    const bool has = BattleCursorHasTarget() && !t.CellOnly;
    std::string line =
        "battle-cursor " + std::to_string(GUI_Input.ClientX) + " " + std::to_string(GUI_Input.ClientY) + " " +
        std::to_string(overField ? 1 : 0) + " " + std::to_string(static_cast<int32_t>(BattleTurn().State)) + " " +
        std::to_string(panel.Shows ? panel.Side : 0) + " " + std::to_string(panel.Shows ? panel.Slot : 0) + " " +
        std::to_string(has ? t.Side : 0) + " " + std::to_string(has ? t.Slot : 0) + " " +
        std::to_string(has && t.Melee ? 1 : 0) + " " + std::to_string(has && t.Melee ? t.Direction : 0) + " " +
        std::to_string(has && t.Melee ? t.Approach.Row : 0) + " " +
        std::to_string(has && t.Melee ? t.Approach.Column : 0);
    // The two pick values under the pointer, for a reader to tell a cell from
    // nothing.
    uint32_t index = 0, direct = 0;
    if (overField)
        ReadArenaPicks(GUI_Input.VirtualX, GUI_Input.VirtualY, index, direct);
    line += " " + std::to_string(index) + " " + std::to_string(direct);
    // Whether a press there gives an order: the target map has an action on
    // the target's cell, and a melee target has a side to strike from.
    bool offered = false;
    if (has && BattleTurn().State == TBattleTurnState::AwaitOrder) {
        const uint8_t mode = ReadCellMapByte(CurrentBattle->TargetMap, t.Cell);
        offered = mode != 0 && mode != 1 && !(t.Melee && t.Direction == 0);
    }
    line += offered ? " 1" : " 0";
    if (line == LastCursor)
        return;
    LastCursor = line;
    PrintLine(line);
}

} // namespace

void BattleReport_Install()
{
    BattleInputHooks.CursorShown = TestMode() ? ReportCursor : +[](bool) {};
}
