// Drawing a part of a pass: the rectangles of the target that an instance's
// texels lie in, the part that changed entries need drawn again, and the part
// whose texels read a changed part of another pass's target.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/d3d9/D3D9.h"
#include "render/resources/QX9_Render_Meshes.h"
#include "render/QX9_Render_Passes.h"
#include "render/QX9_Render_SceneMeshes.h"
#include "render/QX9_Render_Scenes.h"
#include "render/resources/QX9_Render_Shaders.h"

namespace {

// Eight corners of a box, perhaps moved by a matrix (then a
// parallelepiped): corner i takes the low or high end of each axis as
// CornerHigh says, and each of HullFaces lists a face's corners in turn
// around it.
using THull = std::array<TVec3, 8>;

constexpr int32_t CornerHigh[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                                      {0, 1, 1}, {1, 1, 1}, {0, 0, 1}, {1, 0, 1}};
constexpr int32_t HullFaces[6][4] = {{0, 2, 4, 6}, {1, 3, 5, 7}, {0, 1, 3, 2},
                                     {6, 7, 5, 4}, {0, 1, 7, 6}, {2, 3, 5, 4}};

// The box's corners through the first three rows of a stored matrix (the
// skin programs' joint rows), or as they are.
THull BoxHull(const float low[3], const float high[3], const float* rows)
{
    THull hull;
    for (int i = 0; i < 8; i++) {
        const float p[3] = {CornerHigh[i][0] != 0 ? high[0] : low[0], CornerHigh[i][1] != 0 ? high[1] : low[1],
                            CornerHigh[i][2] != 0 ? high[2] : low[2]};
        if (rows == nullptr) {
            hull[static_cast<size_t>(i)] = {p[0], p[1], p[2]};
            continue;
        }
        float out[3];
        for (int r = 0; r < 3; r++)
            out[r] = rows[4 * r] * p[0] + rows[4 * r + 1] * p[1] + rows[4 * r + 2] * p[2] + rows[4 * r + 3];
        hull[static_cast<size_t>(i)] = {out[0], out[1], out[2]};
    }
    return hull;
}

// Hulls in the instance's own space that hold every vertex it draws now: a
// skinned mesh's joint boxes carried by their skin matrices (a skinned
// vertex is a weighted mean of its joints' moves), else its subsets' boxes,
// or with pieces its pieces' boxes where it has them (closer, and more of
// them: worth it where a hull is cut, not where only its corners count).
// False when they cannot be told.
bool InstanceHulls(const T3D_SceneMesh& instance, std::vector<THull>& hulls, bool pieces = false)
{
    hulls.clear();
    const T3D_Mesh* mesh = instance.Mesh();
    if (mesh == nullptr)
        return true;
    if (mesh->VertexFormat == MESH_SKINNED) {
        if (mesh->JointBoxes.size() != static_cast<size_t>(MESH_SKIN_JOINTS + 1))
            return false;
        for (int32_t j = 0; j <= MESH_SKIN_JOINTS; j++) {
            const T3D_JointBox& box = mesh->JointBoxes[static_cast<size_t>(j)];
            if (box.Used == 0)
                continue;
            if (j == MESH_SKIN_JOINTS) {
                hulls.push_back(BoxHull(box.Min, box.Max, nullptr));
                continue;
            }
            // A joint the pose does not set reads whatever its registers hold.
            if (static_cast<size_t>(j) >= instance.SkinMatrices.size())
                return false;
            hulls.push_back(BoxHull(box.Min, box.Max, instance.SkinMatrices[static_cast<size_t>(j)].e));
        }
        return true;
    }
    if (pieces && !mesh->PieceBoxes.empty()) {
        for (const T3D_JointBox& box : mesh->PieceBoxes)
            hulls.push_back(BoxHull(box.Min, box.Max, nullptr));
        return true;
    }
    for (const T3D_Subset& subset : mesh->Subsets) {
        float corners[8][3];
        std::memcpy(corners, reinterpret_cast<const uint8_t*>(&subset) + offsetof(T3D_Subset, Corners),
                    sizeof(corners));
        float low[3] = {corners[0][0], corners[0][1], corners[0][2]};
        float high[3] = {low[0], low[1], low[2]};
        for (const auto& corner : corners)
            for (int a = 0; a < 3; a++) {
                low[a] = std::min(low[a], corner[a]);
                high[a] = std::max(high[a], corner[a]);
            }
        hulls.push_back(BoxHull(low, high, nullptr));
    }
    return true;
}

// The box in the instance's own space round the hulls InstanceHulls gives
// with pieces, for a mesh that is not skinned; false otherwise.
bool MeshBox(const T3D_SceneMesh& instance, float low[3], float high[3])
{
    const T3D_Mesh* mesh = instance.Mesh();
    if (mesh == nullptr || mesh->VertexFormat == MESH_SKINNED)
        return false;
    bool any = false;
    const auto take = [&](const float* at) { TakeIntoBox(low, high, any, at); };
    if (!mesh->PieceBoxes.empty()) {
        for (const T3D_JointBox& box : mesh->PieceBoxes) {
            take(box.Min);
            take(box.Max);
        }
    } else {
        for (const T3D_Subset& subset : mesh->Subsets) {
            float corners[8][3];
            std::memcpy(corners, reinterpret_cast<const uint8_t*>(&subset) + offsetof(T3D_Subset, Corners),
                        sizeof(corners));
            for (const auto& corner : corners)
                take(corner);
        }
    }
    return any;
}

// The instance's culling matrix of the pass (its constants resolved with the
// scene's matrices as they are); false when it has none.
bool CullingMatrix(const T3D_RenderPass& pass, T3D_SceneMesh& instance, float matrix[16])
{
    instance.Constants.Resolve();
    for (const T3D_Constant& constant : instance.Constants.Constants)
        if (constant.Name == pass.CullMatrixName) {
            std::memcpy(matrix, constant.DataPtr != nullptr ? constant.DataPtr : constant.Data, 16 * sizeof(float));
            return true;
        }
    return false;
}

// Grows rect by the texel of the target under a point through the matrix;
// false for a point on or behind the camera plane.
// The clip w (the eye depth) of a point through the matrix.
float ClipW(const TVec3& p, const float* matrix)
{
    return matrix[12] * p.x + matrix[13] * p.y + matrix[14] * p.z + matrix[15];
}

bool AddPoint(const TVec3& p, const float* matrix, int32_t width, int32_t height, TRect& rect, bool& any,
              float* near = nullptr)
{
    const float w = ClipW(p, matrix);
    if (!(w > 1e-6f))
        return false;
    const float corner[3] = {p.x, p.y, p.z};
    const TProjectedCorner c = ProjectBoxCorner(corner, matrix);
    const float x = c.X * static_cast<float>(width), y = c.Y * static_cast<float>(height);
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    if (near != nullptr)
        *near = any ? std::min(*near, c.Depth) : c.Depth;
    // Two texels of room: the rasteriser's rounding and the lines' width.
    const float limit = 1e6f;
    const int32_t left = static_cast<int32_t>(std::floor(std::clamp(x, -limit, limit))) - 2;
    const int32_t top = static_cast<int32_t>(std::floor(std::clamp(y, -limit, limit))) - 2;
    const int32_t right = static_cast<int32_t>(std::ceil(std::clamp(x, -limit, limit))) + 2;
    const int32_t bottom = static_cast<int32_t>(std::ceil(std::clamp(y, -limit, limit))) + 2;
    if (!any) {
        rect = {left, top, right, bottom};
        any = true;
    } else {
        rect.Left = std::min(rect.Left, left);
        rect.Top = std::min(rect.Top, top);
        rect.Right = std::max(rect.Right, right);
        rect.Bottom = std::max(rect.Bottom, bottom);
    }
    return true;
}

TRect ClampRect(const TRect& rect, int32_t width, int32_t height)
{
    TRect out{std::clamp(rect.Left, 0, width), std::clamp(rect.Top, 0, height), std::clamp(rect.Right, 0, width),
              std::clamp(rect.Bottom, 0, height)};
    if (out.Right <= out.Left || out.Bottom <= out.Top)
        return TRect{};
    return out;
}

// The rectangle of the target (clamped to it) that the hulls' points fall
// in through the matrix; false when a point lies on or behind the camera
// plane. near: the least depth of them.
bool HullsRect(const THull* hulls, size_t count, const float* matrix, int32_t width, int32_t height, TRect& rect,
               float* near)
{
    rect = TRect{};
    bool any = false;
    for (size_t h = 0; h < count; h++)
        for (const TVec3& p : hulls[h])
            if (!AddPoint(p, matrix, width, height, rect, any, near))
                return false;
    rect = ClampRect(rect, width, height);
    return true;
}

bool EmptyRect(const TRect& r)
{
    return r.Right <= r.Left || r.Bottom <= r.Top;
}

// A plane through the instance's own space: a . (p, 1) >= 0 keeps p.
using TPlane = std::array<float, 4>;
using TPlanes = std::array<TPlane, 5>;

float Side(const TPlane& plane, const TVec3& p)
{
    return plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3];
}

// Where a hull lies against planes: wholly on the side one of them cuts
// away, wholly on the side all of them keep, or across.
enum class THullSide { Outside, Inside, Across };

THullSide HullSide(const THull& hull, const TPlanes& planes)
{
    bool inside = true;
    for (const TPlane& plane : planes) {
        int32_t kept = 0;
        for (const TVec3& p : hull)
            kept += Side(plane, p) >= 0 ? 1 : 0;
        if (kept == 0)
            return THullSide::Outside;
        inside = inside && kept == static_cast<int32_t>(hull.size());
    }
    return inside ? THullSide::Inside : THullSide::Across;
}

// A convex polygon cut to the side its planes keep.
void ClipPolygon(std::vector<TVec3>& polygon, const TPlanes& planes)
{
    // Called for every face of every hull a frame looks at: the working
    // list keeps its room from call to call.
    thread_local std::vector<TVec3> out;
    for (const TPlane& plane : planes) {
        out.clear();
        for (size_t i = 0; i < polygon.size(); i++) {
            const TVec3& a = polygon[i];
            const TVec3& b = polygon[(i + 1) % polygon.size()];
            const float da = Side(plane, a), db = Side(plane, b);
            if (da >= 0)
                out.push_back(a);
            if ((da >= 0) != (db >= 0)) {
                const float t = da / (da - db);
                out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t});
            }
        }
        polygon.swap(out);
        if (polygon.empty())
            return;
    }
}

// The place of each entry's index among the drawn entries (-1 where it was
// not drawn); false when an index is listed twice on either side, where
// matching by index tells nothing.
bool MatchDrawnInstances(const std::vector<T3D_DrawnEntry>& entries, size_t instances,
                         const std::vector<T3D_DrawnEntry>& drawn, size_t drawnInstances, std::vector<int64_t>& drawnAt)
{
    std::vector<std::pair<int32_t, int64_t>> byIndex;
    byIndex.reserve(drawnInstances);
    for (size_t i = 0; i < drawnInstances; i++)
        byIndex.emplace_back(drawn[i].Index, static_cast<int64_t>(i));
    std::sort(byIndex.begin(), byIndex.end());
    for (size_t i = 1; i < byIndex.size(); i++)
        if (byIndex[i].first == byIndex[i - 1].first)
            return false;
    drawnAt.assign(instances, -1);
    std::vector<uint8_t> taken(drawnInstances, 0);
    for (size_t i = 0; i < instances; i++) {
        const auto at = std::lower_bound(byIndex.begin(), byIndex.end(), std::make_pair(entries[i].Index, int64_t{-1}));
        if (at == byIndex.end() || at->first != entries[i].Index)
            continue;
        if (taken[static_cast<size_t>(at->second)] != 0)
            return false;
        taken[static_cast<size_t>(at->second)] = 1;
        drawnAt[i] = at->second;
    }
    return true;
}

// The longest run of places that rise (those of -1 left out): flags, one
// per place, of the places in it.
std::vector<uint8_t> LongestRising(const std::vector<int64_t>& at)
{
    // tails[k]: the place (in at) that ends the run of length k + 1 with
    // the least last value so far; before[i]: the place before i in its run.
    std::vector<size_t> tails;
    std::vector<int64_t> before(at.size(), -1);
    for (size_t i = 0; i < at.size(); i++) {
        if (at[i] < 0)
            continue;
        const auto k =
            std::lower_bound(tails.begin(), tails.end(), at[i], [&](size_t t, int64_t value) { return at[t] < value; });
        if (k != tails.begin())
            before[i] = static_cast<int64_t>(*(k - 1));
        if (k == tails.end())
            tails.push_back(i);
        else
            *k = i;
    }
    std::vector<uint8_t> in(at.size(), 0);
    for (int64_t i = tails.empty() ? -1 : static_cast<int64_t>(tails.back()); i >= 0;
         i = before[static_cast<size_t>(i)])
        in[static_cast<size_t>(i)] = 1;
    return in;
}

} // namespace

void UniteRect(TRect& rect, const TRect& other)
{
    if (EmptyRect(other))
        return;
    if (EmptyRect(rect)) {
        rect = other;
        return;
    }
    rect.Left = std::min(rect.Left, other.Left);
    rect.Top = std::min(rect.Top, other.Top);
    rect.Right = std::max(rect.Right, other.Right);
    rect.Bottom = std::max(rect.Bottom, other.Bottom);
}

namespace {

int64_t RectArea(const TRect& r)
{
    return EmptyRect(r) ? 0 : static_cast<int64_t>(r.Width()) * r.Height();
}

TRect Union(TRect a, const TRect& b)
{
    UniteRect(a, b);
    return a;
}

// Past this many rectangles the two that grow least as one are merged.
constexpr size_t PartRectsMost = 16;

// The pieces of rect outside cut (none where cut holds it).
void CutAway(const TRect& rect, const TRect& cut, std::vector<TRect>& pieces)
{
    const int32_t top = std::max(rect.Top, cut.Top), bottom = std::min(rect.Bottom, cut.Bottom);
    if (rect.Top < top)
        pieces.push_back({rect.Left, rect.Top, rect.Right, top});
    if (bottom < rect.Bottom)
        pieces.push_back({rect.Left, bottom, rect.Right, rect.Bottom});
    if (rect.Left < cut.Left)
        pieces.push_back({rect.Left, top, cut.Left, bottom});
    if (cut.Right < rect.Right)
        pieces.push_back({cut.Right, top, rect.Right, bottom});
}

// Merges the two rectangles that grow least as one; keeps the others apart
// from it when apart is set.
void MergeNearest(std::vector<TRect>& parts, bool apart)
{
    size_t bestA = 0, bestB = 1;
    int64_t best = std::numeric_limits<int64_t>::max();
    for (size_t a = 0; a < parts.size(); a++)
        for (size_t b = a + 1; b < parts.size(); b++) {
            const int64_t growth = RectArea(Union(parts[a], parts[b])) - RectArea(parts[a]) - RectArea(parts[b]);
            if (growth < best) {
                best = growth;
                bestA = a;
                bestB = b;
            }
        }
    const TRect joined = Union(parts[bestA], parts[bestB]);
    parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(bestB));
    parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(bestA));
    if (apart)
        AddPartRect(parts, joined, -1);
    else
        parts.push_back(joined);
}

bool Holds(const std::vector<TRect>& parts, const TRect& rect)
{
    return std::any_of(parts.begin(), parts.end(), [&](const TRect& held) {
        return held.Left <= rect.Left && held.Top <= rect.Top && held.Right >= rect.Right && held.Bottom >= rect.Bottom;
    });
}

} // namespace

bool RectsMeet(const TRect& a, const TRect& b)
{
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

TRect CutRect(const TRect& rect, const TRect& within)
{
    const TRect cut{std::max(rect.Left, within.Left), std::max(rect.Top, within.Top),
                    std::min(rect.Right, within.Right), std::min(rect.Bottom, within.Bottom)};
    return EmptyRect(cut) ? TRect{} : cut;
}

uint8_t ItemClip(const T2DDrawItem& item, TRect& rect)
{
    const int32_t* v = item.Values;
    if (v[0] == -1 && v[2] == -1 && v[1] == v[3])
        return CLIP_NONE;
    if (v[0] < v[2] && v[1] < v[3]) {
        rect = {v[0], v[1], v[2], v[3]};
        return CLIP_RECT;
    }
    return CLIP_NOTHING;
}

TRect SpriteItemRect(const T3D_Sprite& sprite, int32_t x, int32_t y)
{
    if (sprite.Vertices.empty())
        return TRect{};
    float left = sprite.Vertices[0].X, right = left, top = sprite.Vertices[0].Y, bottom = top;
    for (const T3D_SpriteVertex& v : sprite.Vertices) {
        // A vertex that is no number could be anywhere.
        if (!std::isfinite(v.X) || !std::isfinite(v.Y))
            return {-1000000, -1000000, 1000000, 1000000};
        left = std::min(left, v.X);
        right = std::max(right, v.X);
        top = std::min(top, v.Y);
        bottom = std::max(bottom, v.Y);
    }
    // Placed as FillDrawBuffer places them; a pixel is drawn when its
    // centre (n + 0.5) lies inside, so floor and ceil hold every one.
    const float limit = 1e6f;
    const auto low = [&](float value, int32_t at) {
        return static_cast<int32_t>(std::floor(std::clamp(value + static_cast<float>(at) - 0.5f, -limit, limit))) - 1;
    };
    const auto high = [&](float value, int32_t at) {
        return static_cast<int32_t>(std::ceil(std::clamp(value + static_cast<float>(at) - 0.5f, -limit, limit))) + 1;
    };
    return {low(left, x), low(top, y), high(right, x), high(bottom, y)};
}

namespace {

// Whether the rectangles together hold every texel of rect, when one alone
// does not: what is left of it once cut around each in turn. False too when
// that leaves too many pieces to follow.
bool Covers(const std::vector<TRect>& parts, const TRect& rect)
{
    if (Holds(parts, rect))
        return true;
    std::vector<TRect> left{rect}, pieces;
    for (const TRect& held : parts) {
        pieces.clear();
        for (const TRect& piece : left)
            if (RectsMeet(piece, held))
                CutAway(piece, held, pieces);
            else
                pieces.push_back(piece);
        left.swap(pieces);
        if (left.empty())
            return true;
        if (left.size() > 4 * PartRectsMost)
            return false;
    }
    return false;
}

// Adds with a budget of steps: cutting a rectangle around another and
// merging its pieces with others can go on and on, so past the budget a
// rectangle is only merged with those it overlaps, which ends.
void AddPartRectSteps(std::vector<TRect>& parts, TRect rect, int64_t cost, int32_t& steps)
{
    if (--steps < 0)
        cost = -1;
    // One the part already holds, even across several of its rectangles,
    // changes nothing, nor the order: else merging it with one and cutting
    // that around the next would take the first out and put it back last,
    // and a caller adding the same rectangles until the part stays as it is
    // would never see it stay.
    if (EmptyRect(rect) || Covers(parts, rect))
        return;
    // The rectangles never overlap: a texel drawn twice would blend twice.
    // Two that cost less as one are one; else what overlaps is cut away.
    for (size_t i = 0; i < parts.size();) {
        const TRect held = parts[i];
        const TRect joined = Union(rect, held);
        const bool meet = RectsMeet(rect, held);
        const bool cheaper = cost >= 0 && RectArea(joined) <= RectArea(rect) + RectArea(held) + cost;
        if (meet && !cheaper && cost >= 0) {
            std::vector<TRect> pieces;
            CutAway(rect, held, pieces);
            for (const TRect& piece : pieces)
                AddPartRectSteps(parts, piece, cost, steps);
            return;
        }
        if (meet || cheaper) {
            rect = joined;
            parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(i));
            i = 0;
            continue;
        }
        i++;
    }
    parts.push_back(rect);
    while (parts.size() > PartRectsMost)
        MergeNearest(parts, true);
}

} // namespace

void AddPartRect(std::vector<TRect>& parts, TRect rect, int64_t cost)
{
    int32_t steps = 4 * static_cast<int32_t>(PartRectsMost) * static_cast<int32_t>(PartRectsMost);
    AddPartRectSteps(parts, rect, cost, steps);
}

void AddChangedRect(std::vector<TRect>& changed, const TRect& rect)
{
    if (EmptyRect(rect) || Holds(changed, rect))
        return;
    changed.push_back(rect);
    while (changed.size() > PartRectsMost)
        MergeNearest(changed, false);
}

int64_t PartArea(const std::vector<TRect>& parts)
{
    int64_t area = 0;
    for (const TRect& rect : parts)
        area += RectArea(rect);
    return area;
}

TRect PartBounds(const std::vector<TRect>& parts)
{
    TRect bounds;
    for (const TRect& rect : parts)
        UniteRect(bounds, rect);
    return bounds;
}

bool T3D_RenderPass::DrawsInParts() const
{
    // The 2D list sets scissors of its own; an empty one draws nothing.
    // The list's items are cut to each rectangle of the part; over
    // instances, which are cut to the part otherwise, it is drawn whole.
    const T3D_Render& render = *Owner;
    const bool cursor = render.CursorSprite >= 0 && render.CursorVisible != nullptr && *render.CursorVisible != 0;
    const bool list = Draw2D != 0 && (Scene->DrawCount > 0 || cursor);
    const bool instances = DrawsQuad == 0 && ExcludeMask != 0xFFFFFFFFu && EntryCount != 0;
    if ((DrawsQuad != 0 && !list) || (list && instances))
        return false;
    IDirect3DSurface9 *target = nullptr, *depth = nullptr;
    SurfacesDrawn(target, depth);
    // A pass that draws nothing but its clear clears its part alike.
    if (!list && !instances && ClearFlags != 0)
        return true;
    return (ClearFlags & D3DCLEAR_TARGET) != 0 && (depth == nullptr || (ClearFlags & D3DCLEAR_ZBUFFER) != 0);
}

bool T3D_RenderPass::InstanceRect(T3D_SceneMesh& instance, TRect& rect, float* near) const
{
    rect = TRect{};
    float nearest = 1;
    if (CullMatrixName.empty())
        return false;
    std::vector<THull> hulls;
    if (!InstanceHulls(instance, hulls))
        return false;
    if (hulls.empty())
        return true;
    float matrix[16];
    if (!CullingMatrix(*this, instance, matrix))
        return false;
    int32_t width = 0, height = 0;
    TargetSize(width, height);
    if (!HullsRect(hulls.data(), hulls.size(), matrix, width, height, rect, &nearest))
        return false;
    if (near != nullptr)
        *near = nearest;
    return true;
}

namespace {

// Whether a program's text names the sampler of a stage ("s4" for stage 4):
// one that never names it reads nothing there. A comment that names it
// counts too, which only errs on the safe side, as does a program that is
// not text.
bool ProgramNamesSampler(const T3D_Shader& shader, int32_t stage)
{
    const std::vector<uint8_t>& text = shader.Bytecode;
    static constexpr char Text[] = "//GLSL-";
    if (text.size() < sizeof(Text) - 1 || !std::equal(Text, Text + sizeof(Text) - 1, text.begin()))
        return true;
    const std::string name = "s" + std::to_string(stage);
    const auto word = [](uint8_t c) { return std::isalnum(c) != 0 || c == '_'; };
    for (size_t at = 0; at + name.size() <= text.size(); at++)
        if (std::equal(name.begin(), name.end(), text.begin() + static_cast<std::ptrdiff_t>(at)) &&
            (at == 0 || !word(text[at - 1])) && (at + name.size() == text.size() || !word(text[at + name.size()])))
            return true;
    return false;
}

} // namespace

bool T3D_RenderPass::MayReachDepth(float depth, int32_t stage)
{
    if (CullMatrixName.empty() || DrawsQuad != 0)
        return true;
    if (Rebuild != 0)
        BuildPipeline();
    // Room for the rasteriser's interpolation of the eye depth.
    const float limit = (depth - 1e-3f) / 1.001f;
    // Per pixel program: -1 not looked at yet, 0 does not read the stage, 1 does.
    std::vector<int8_t> reads;
    std::vector<THull> hulls;
    for (int32_t n = 0; n < EntryCount; n++) {
        const T3D_RenderPass_PipelineEntry& entry = _rp_Cache[static_cast<size_t>(n)];
        if (entry.Visible == 0 || entry.PixelShader < 0)
            continue;
        T3D_SceneMesh* instance = Scene->GetMesh(entry.Index);
        if (instance == nullptr || instance->Mesh() == nullptr)
            continue;
        const size_t program = static_cast<size_t>(entry.PixelShader);
        if (reads.size() <= program)
            reads.resize(program + 1, -1);
        if (reads[program] < 0) {
            const T3D_Shader* shader = ShaderAt(*Owner, entry.PixelShader);
            reads[program] = shader == nullptr || ProgramNamesSampler(*shader, stage) ? 1 : 0;
        }
        if (reads[program] == 0)
            continue;
        float matrix[16];
        if (!InstanceHulls(*instance, hulls) || !CullingMatrix(*this, *instance, matrix))
            return true;
        // The clip w is linear in the point: no point of a hull lies
        // farther than its farthest corner.
        for (const THull& hull : hulls)
            for (const TVec3& p : hull) {
                const float w = ClipW(p, matrix);
                if (!std::isfinite(w) || w >= limit)
                    return true;
            }
    }
    return false;
}

bool T3D_RenderPass::RunRects(T3D_SceneMesh& instance, std::vector<TRect>& rects) const
{
    rects.clear();
    const T3D_Mesh* mesh = instance.Mesh();
    float matrix[16];
    if (mesh == nullptr || mesh->Runs.empty() || CullMatrixName.empty() || mesh->VertexFormat == MESH_SKINNED ||
        !CullingMatrix(*this, instance, matrix))
        return false;
    int32_t width = 0, height = 0;
    TargetSize(width, height);
    for (const T3D_Mesh::TRun& run : mesh->Runs) {
        const THull hull = BoxHull(run.Box.Min, run.Box.Max, nullptr);
        TRect rect;
        // A run across the camera plane has no rectangle: it is drawn in
        // every one.
        if (!HullsRect(&hull, 1, matrix, width, height, rect, nullptr))
            rect = {0, 0, width, height};
        rects.push_back(rect);
    }
    return true;
}

bool T3D_RenderPass::RunRectsAsLast(T3D_SceneMesh& instance, std::vector<TRect>& rects)
{
    const T3D_Mesh* mesh = instance.Mesh();
    float matrix[16];
    const int32_t slot = instance.SlotIndex;
    if (slot < 0 || mesh == nullptr || mesh->Runs.empty() || CullMatrixName.empty() ||
        mesh->VertexFormat == MESH_SKINNED || !CullingMatrix(*this, instance, matrix))
        return RunRects(instance, rects);
    int32_t width = 0, height = 0;
    TargetSize(width, height);
    if (RunRectsLast.size() <= static_cast<size_t>(slot))
        RunRectsLast.resize(static_cast<size_t>(slot) + 1);
    TRunRectsLast& last = RunRectsLast[static_cast<size_t>(slot)];
    const auto sameBox = [](const T3D_JointBox& box, const T3D_Mesh::TRun& run) {
        return std::memcmp(box.Min, run.Box.Min, sizeof(box.Min)) == 0 &&
               std::memcmp(box.Max, run.Box.Max, sizeof(box.Max)) == 0;
    };
    if (last.Mesh == mesh && last.Width == width && last.Height == height &&
        std::memcmp(last.Matrix.data(), matrix, sizeof(matrix)) == 0 &&
        std::equal(last.Boxes.begin(), last.Boxes.end(), mesh->Runs.begin(), mesh->Runs.end(), sameBox)) {
        rects = last.Rects;
        return last.Known;
    }
    last.Known = RunRects(instance, rects);
    last.Mesh = mesh;
    last.Boxes.clear();
    for (const T3D_Mesh::TRun& run : mesh->Runs)
        last.Boxes.push_back(run.Box);
    std::memcpy(last.Matrix.data(), matrix, sizeof(matrix));
    last.Width = width;
    last.Height = height;
    last.Rects = rects;
    return last.Known;
}

bool T3D_RenderPass::ChangedPart(uint64_t head, std::vector<T3D_DrawnEntry>& entries, std::vector<TRect>& parts,
                                 float& near)
{
    parts.clear();
    near = 1;
    const auto isItem = [](const T3D_DrawnEntry& entry) { return entry.Item != 0; };
    const size_t instances =
        static_cast<size_t>(std::find_if(entries.begin(), entries.end(), isItem) - entries.begin());
    const size_t drawnInstances =
        static_cast<size_t>(std::find_if(DrawnEntries.begin(), DrawnEntries.end(), isItem) - DrawnEntries.begin());
    if (head != DrawnHead || (instances > 0 && CullMatrixName.empty()))
        return false;
    // The instances drawn before and now, matched by their index; those
    // matched in the same order (the longest such run) draw as they did
    // where neither they nor anything else changed. An instance that came,
    // went or moved in the order may change every texel it covers, as it
    // was and as it is: a ring shown under the pointer, or the order of
    // the sort, leaves the rest of the picture as it was.
    // Most frames list the same instances in the same order: matched as
    // they stand, without a search.
    const bool sameList = instances == drawnInstances &&
                          std::equal(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(instances),
                                     DrawnEntries.begin(), [](const T3D_DrawnEntry& a, const T3D_DrawnEntry& b) {
                                         return a.Index == b.Index;
                                     });
    std::vector<int64_t> drawnAt;
    std::vector<uint8_t> inOrder;
    if (sameList) {
        drawnAt.resize(instances);
        for (size_t i = 0; i < instances; i++)
            drawnAt[i] = static_cast<int64_t>(i);
        inOrder.assign(instances, 1);
    } else {
        if (!MatchDrawnInstances(entries, instances, DrawnEntries, drawnInstances, drawnAt))
            return false;
        inOrder = LongestRising(drawnAt);
    }
    std::vector<uint8_t> drawnKept(drawnInstances, 0);
    for (size_t i = 0; i < instances; i++) {
        T3D_DrawnEntry& now = entries[i];
        T3D_SceneMesh* instance = Scene->GetMesh(now.Index);
        if (inOrder[i] != 0) {
            const T3D_DrawnEntry& drawn = DrawnEntries[static_cast<size_t>(drawnAt[i])];
            drawnKept[static_cast<size_t>(drawnAt[i])] = 1;
            now.Rect = drawn.Rect;
            now.Near = drawn.Near;
            now.Known = drawn.Known;
            if (now.Digest == drawn.Digest)
                continue;
            if (drawn.Known == 0 || instance == nullptr || !InstanceRect(*instance, now.Rect, &now.Near))
                return false;
            now.Known = 1;
            near = std::min({near, drawn.Near, now.Near});
            AddChangedRect(parts, Union(drawn.Rect, now.Rect));
            continue;
        }
        // Come, or moved in the order: where it is now (where it was is
        // the drawn entry's, below).
        if (instance == nullptr || !InstanceRect(*instance, now.Rect, &now.Near))
            return false;
        now.Known = 1;
        near = std::min(near, now.Near);
        AddChangedRect(parts, now.Rect);
    }
    // Gone, or moved in the order: where it was.
    for (size_t i = 0; i < drawnInstances; i++) {
        const T3D_DrawnEntry& drawn = DrawnEntries[i];
        if (drawnKept[i] != 0)
            continue;
        if (drawn.Known == 0)
            return false;
        near = std::min(near, drawn.Near);
        AddChangedRect(parts, drawn.Rect);
    }
    // The 2D list: the items before the first change and after the last
    // one are drawn as they were; every item between, as it was and as it
    // is, may have changed the texels it covers (items drawn over each
    // other in another order too).
    const size_t items = entries.size() - instances, drawnItems = DrawnEntries.size() - drawnInstances;
    const auto same = [&](size_t now, size_t drawn) {
        return entries[instances + now].Digest == DrawnEntries[drawnInstances + drawn].Digest;
    };
    size_t first = 0;
    while (first < items && first < drawnItems && same(first, first))
        first++;
    size_t last = 0;
    while (last < items - first && last < drawnItems - first && same(items - 1 - last, drawnItems - 1 - last))
        last++;
    for (size_t i = first; i < items - last; i++)
        AddChangedRect(parts, entries[instances + i].Rect);
    for (size_t i = first; i < drawnItems - last; i++)
        AddChangedRect(parts, DrawnEntries[drawnInstances + i].Rect);
    return true;
}

bool T3D_RenderPass::ReachOf(T3D_RenderPass& sampled, const std::vector<TRect>& changed, float near,
                             std::vector<TRect>& parts)
{
    parts.clear();
    const bool screen = DrawsQuad == 0 && sampled.CullMatrixName.empty();
    if (!screen && (CullMatrixName.empty() || sampled.CullMatrixName.empty() || DrawsQuad != 0))
        return false;
    if (std::all_of(changed.begin(), changed.end(), EmptyRect))
        return true;
    int32_t sampledWidth = 0, sampledHeight = 0, width = 0, height = 0;
    sampled.TargetSize(sampledWidth, sampledHeight);
    TargetSize(width, height);
    const float sw = static_cast<float>(std::max(sampledWidth, 1)), sh = static_cast<float>(std::max(sampledHeight, 1));
    if (screen)
        return ScreenReachOf(sampled, changed, sw, sh, parts);
    // The changed texels and those a lookup reaches them from, as fractions
    // of the sampled target; one texel more for the lookup's rounding.
    const int32_t reach = std::max(SampleReach, 0) + 1;
    // The depth as ProjectBoxCorner gives it, less a little for rounding.
    const float nearest = 2 * (near - 0.001f) - 1;

    std::vector<THull> hulls;
    std::vector<TVec3> polygon, inside;
    bool whole = false;
    // The sampled target's x = X * w and y = Y * w, with X, Y its fractions,
    // bound the prism of points mapped into a changed rectangle.
    const auto planesOf = [&](const TRect& rect, const float* s) {
        const float left = static_cast<float>(rect.Left - reach) / sw;
        const float right = static_cast<float>(rect.Right + reach) / sw;
        const float top = static_cast<float>(rect.Top - reach) / sh;
        const float bottom = static_cast<float>(rect.Bottom + reach) / sh;
        return TPlanes{
            TPlane{s[0] - (2 * left - 1) * s[12], s[1] - (2 * left - 1) * s[13], s[2] - (2 * left - 1) * s[14],
                   s[3] - (2 * left - 1) * s[15]},
            TPlane{(2 * right - 1) * s[12] - s[0], (2 * right - 1) * s[13] - s[1], (2 * right - 1) * s[14] - s[2],
                   (2 * right - 1) * s[15] - s[3]},
            TPlane{s[4] - (1 - 2 * bottom) * s[12], s[5] - (1 - 2 * bottom) * s[13], s[6] - (1 - 2 * bottom) * s[14],
                   s[7] - (1 - 2 * bottom) * s[15]},
            TPlane{(1 - 2 * top) * s[12] - s[4], (1 - 2 * top) * s[13] - s[5], (1 - 2 * top) * s[14] - s[6],
                   (1 - 2 * top) * s[15] - s[7]},
            SamplesDepthMaps != 0
                ? TPlane{s[8] - nearest * s[12], s[9] - nearest * s[13], s[10] - nearest * s[14], s[11] - nearest * s[15]}
                : TPlane{0, 0, 0, 1},
        };
    };
    const int32_t count = std::min(EntryCount, static_cast<int32_t>(_rp_Cache.size()));
    sampled.CopyMatricesToScene();
    for (int32_t n = 0; n < count && !whole; n++) {
        const T3D_RenderPass_PipelineEntry& entry = _rp_Cache[static_cast<size_t>(n)];
        T3D_SceneMesh* instance = Scene->GetMesh(entry.Index);
        if (entry.Visible == 0 || instance == nullptr || instance->Mesh() == nullptr)
            continue;
        // Only an entry drawn with the sampled target reads it; one without
        // a culling matrix is not placed by the camera (a quad over the
        // screen) and reads no texture through the points it draws.
        const int32_t texture = sampled.TargetTexture;
        if (std::none_of(entry.StageTextures.begin(), entry.StageTextures.end(),
                         [&](int32_t value) { return value == texture + 1 || value == -texture - 1; }))
            continue;
        float s[16];
        if (!CullingMatrix(sampled, *instance, s))
            continue;
        // An unmoved mesh's box holds all its hulls: one in front of the
        // sampled pass's camera plane and beyond a plane of every changed
        // rectangle reaches none of them (most entries, far from what
        // changed), and its hulls need not be made.
        float boxLow[3], boxHigh[3];
        if (MeshBox(*instance, boxLow, boxHigh)) {
            const THull box = BoxHull(boxLow, boxHigh, nullptr);
            bool apart = std::all_of(box.begin(), box.end(), [&](const TVec3& p) {
                return s[12] * p.x + s[13] * p.y + s[14] * p.z + s[15] > 1e-6f;
            });
            for (size_t r = 0; r < changed.size() && apart; r++)
                apart = EmptyRect(changed[r]) || HullSide(box, planesOf(changed[r], s)) == THullSide::Outside;
            if (apart)
                continue;
        }
        if (!InstanceHulls(*instance, hulls, true)) {
            whole = true;
            break;
        }
        float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
        bool any = false;
        for (const THull& hull : hulls)
            for (const TVec3& p : hull) {
                if (!(s[12] * p.x + s[13] * p.y + s[14] * p.z + s[15] > 1e-6f))
                    whole = true;
                const float at[3] = {p.x, p.y, p.z};
                TakeIntoBox(low, high, any, at);
            }
        if (whole)
            break;
        if (!any)
            continue;
        // The box round all the hulls: most entries lie wholly beyond a plane
        // of every changed rectangle, and then none of their hulls needs a
        // look.
        const THull around = BoxHull(low, high, nullptr);
        bool placed = false;
        float m[16];
        for (size_t r = 0; r < changed.size() && !whole; r++) {
            if (EmptyRect(changed[r]))
                continue;
            const TPlanes planes = planesOf(changed[r], s);
            inside.clear();
            if (HullSide(around, planes) == THullSide::Outside)
                continue;
            for (const THull& hull : hulls) {
                // A hull beyond one plane gives no point, one within all of
                // them its corners as they are (what cutting each face
                // leaves); only one across them is cut face by face.
                const THullSide side = HullSide(hull, planes);
                if (side == THullSide::Outside)
                    continue;
                if (side == THullSide::Inside) {
                    inside.insert(inside.end(), hull.begin(), hull.end());
                    continue;
                }
                for (const auto& face : HullFaces) {
                    polygon.assign({hull[static_cast<size_t>(face[0])], hull[static_cast<size_t>(face[1])],
                                    hull[static_cast<size_t>(face[2])], hull[static_cast<size_t>(face[3])]});
                    ClipPolygon(polygon, planes);
                    inside.insert(inside.end(), polygon.begin(), polygon.end());
                }
            }
            if (inside.empty())
                continue;
            if (!placed) {
                CopyMatricesToScene();
                placed = CullingMatrix(*this, *instance, m);
                sampled.CopyMatricesToScene();
                if (!placed) {
                    whole = true;
                    break;
                }
            }
            // A rectangle for each entry: those of a figure, the floor under
            // its shadow and a wall beside it lie apart more often than not.
            TRect reach;
            bool hit = false;
            for (size_t i = 0; i < inside.size() && !whole; i++)
                if (!AddPoint(inside[i], m, width, height, reach, hit))
                    whole = true;
            if (hit && !whole)
                AddChangedRect(parts, ClampRect(reach, width, height));
        }
    }
    CopyMatricesToScene();
    return !whole;
}

bool T3D_RenderPass::ScreenReachOf(const T3D_RenderPass& sampled, const std::vector<TRect>& changed, float sw, float sh,
                                   std::vector<TRect>& parts)
{
    int32_t width = 0, height = 0;
    TargetSize(width, height);
    // A target laid over a screen of another size is read a few texels
    // round the one under a pixel (the scaling program weighs a pixel's
    // footprint against its neighbours).
    const int32_t reach = std::max(SampleReach, 0) + 3;
    const int32_t texture = sampled.TargetTexture;
    const int32_t count = std::min(EntryCount, static_cast<int32_t>(_rp_Cache.size()));
    for (int32_t n = 0; n < count; n++) {
        const T3D_RenderPass_PipelineEntry& entry = _rp_Cache[static_cast<size_t>(n)];
        T3D_SceneMesh* instance = Scene->GetMesh(entry.Index);
        const T3D_Mesh* mesh = instance != nullptr ? instance->Mesh() : nullptr;
        if (entry.Visible == 0 || mesh == nullptr ||
            std::none_of(entry.StageTextures.begin(), entry.StageTextures.end(),
                         [&](int32_t value) { return value == texture + 1 || value == -texture - 1; }))
            continue;
        // Only a pre-transformed quad whose pixels map to the texels by a
        // scale and a shift along each axis tells where it reads them.
        const size_t stride = sizeof(T3D_SpriteVertex);
        if (mesh->VertexFormat != MESH_SPRITE || mesh->VertexCount < 1 ||
            static_cast<size_t>(mesh->VertexStride) != stride ||
            mesh->Vertices.size() < static_cast<size_t>(mesh->VertexCount) * stride)
            return false;
        std::vector<T3D_SpriteVertex> vertices(static_cast<size_t>(mesh->VertexCount));
        std::memcpy(vertices.data(), mesh->Vertices.data(), vertices.size() * stride);
        const auto [lowU, highU] = std::minmax_element(vertices.begin(), vertices.end(),
                                                       [](const auto& a, const auto& b) { return a.U < b.U; });
        const auto [lowV, highV] = std::minmax_element(vertices.begin(), vertices.end(),
                                                       [](const auto& a, const auto& b) { return a.V < b.V; });
        if (!(highU->U - lowU->U > 1e-6f) || !(highV->V - lowV->V > 1e-6f))
            return false;
        const float scaleX = (highU->X - lowU->X) / (highU->U - lowU->U), shiftX = lowU->X - scaleX * lowU->U;
        const float scaleY = (highV->Y - lowV->Y) / (highV->V - lowV->V), shiftY = lowV->Y - scaleY * lowV->V;
        for (const T3D_SpriteVertex& v : vertices)
            if (!(std::fabs(scaleX * v.U + shiftX - v.X) < 0.01f) || !(std::fabs(scaleY * v.V + shiftY - v.Y) < 0.01f))
                return false;
        for (const TRect& rect : changed) {
            if (EmptyRect(rect))
                continue;
            const float x0 = scaleX * static_cast<float>(rect.Left - reach) / sw + shiftX;
            const float x1 = scaleX * static_cast<float>(rect.Right + reach) / sw + shiftX;
            const float y0 = scaleY * static_cast<float>(rect.Top - reach) / sh + shiftY;
            const float y1 = scaleY * static_cast<float>(rect.Bottom + reach) / sh + shiftY;
            // Two pixels of room for the half-pixel placement and rounding.
            const float limit = 1e6f;
            const auto low = [&](float a, float b) {
                return static_cast<int32_t>(std::floor(std::clamp(std::min(a, b), -limit, limit))) - 2;
            };
            const auto high = [&](float a, float b) {
                return static_cast<int32_t>(std::ceil(std::clamp(std::max(a, b), -limit, limit))) + 2;
            };
            AddChangedRect(parts, ClampRect({low(x0, x1), low(y0, y1), high(x0, x1), high(y0, y1)}, width, height));
        }
    }
    return true;
}

void T3D_RenderPass::KeepDrawnEntries(uint64_t head, std::vector<T3D_DrawnEntry>& entries, const TRect* part)
{
    DrawnHead = head;
    int32_t width = 0, height = 0;
    TargetSize(width, height);
    DrawnPart = part != nullptr ? *part : TRect{0, 0, width, height};
    if (part == nullptr) {
        // Every entry's place is worked out now, while the pose it was
        // drawn in is there.
        const bool rects = !CullMatrixName.empty() && DrawsQuad == 0;
        for (T3D_DrawnEntry& entry : entries) {
            if (entry.Item != 0)
                continue;
            T3D_SceneMesh* instance = Scene->GetMesh(entry.Index);
            entry.Known = rects && instance != nullptr && InstanceRect(*instance, entry.Rect, &entry.Near) ? 1 : 0;
        }
    } else {
        // Entries that did not change keep the places they were drawn in.
        for (size_t i = 0; i < entries.size() && i < DrawnEntries.size(); i++) {
            T3D_DrawnEntry& entry = entries[i];
            const T3D_DrawnEntry& drawn = DrawnEntries[i];
            if (entry.Known == 0 && entry.Index == drawn.Index && entry.Digest == drawn.Digest) {
                entry.Rect = drawn.Rect;
                entry.Near = drawn.Near;
                entry.Known = drawn.Known;
            }
        }
    }
    DrawnEntries.swap(entries);
}
