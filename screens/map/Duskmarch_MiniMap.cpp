#include "screens/map/Duskmarch_MiniMap_Private.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "engine/QX9_System.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/QX9_Particles.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Sprites.h"
#include "screens/Duskmarch_PlayServices.h"

#include "battle/BattleOutcome.h"
#include "model/Support.h"
#include "model/ai/AIMain_Strategy.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/world/World_Tables.h"
#include "model/tables/Global.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/terrain/Landscape_Camera.h"
#include "scenes/terrain/Landscape_Pipeline.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/map/journal/Duskmarch_Journal.h"
#include "screens/map/Duskmarch_MiniMapState.h"
#include "screens/map/journal/Duskmarch_JournalState.h"

TMiniMapState MiniMapState;


namespace {
// The map camera's view on the ground: the rays through the view's four
// corners meet the ground's level at the point looked at; a ray that passes
// over the horizon ends where the camera's depth range ends. The far side
// ends where the map's fog is whole: the side edges, from the near corners
// to the far ones, are cut at the fog's end, so the view's ground is a
// trapezoid about the point looked at. None before the camera was first
// placed, nor when even the near corners lie in the whole fog.
bool MapCameraGroundCorners(float x[4], float z[4])
{
    const TMapCamera& cam = MapCamera;
    if (cam.ScreenWidth <= 0 || cam.ScreenHeight <= 0 || cam.FarPlane <= cam.NearPlane)
        return false;
    TMatrix4 viewProjection, inverse;
    MatrixMultiply(cam.Camera, cam.LookMatrix, viewProjection);
    MatrixMultiply(viewProjection, cam.Projection, viewProjection);
    if (MatrixInverse(inverse, viewProjection) != S_OK)
        return false;
    const float w = static_cast<float>(cam.ViewWidth) / static_cast<float>(cam.ScreenWidth);
    const float h = static_cast<float>(cam.ViewHeight) / static_cast<float>(cam.ScreenHeight);
    // Far left, far right, near right, near left.
    const float corners[4][2] = {{-w, h}, {w, h}, {w, -h}, {-w, -h}};
    const float ground = cam.Target.y;
    const auto unproject = [&](float cx, float cy, float depth) {
        TVec4 p;
        Vec4Transform(TVec4{cx, cy, depth, 1}, inverse, p);
        return p.w != 0 ? TVec3{p.x / p.w, p.y / p.w, p.z / p.w} : TVec3{p.x, p.y, p.z};
    };
    float depth[4];
    for (int i = 0; i < 4; i++) {
        const TVec3 nearPoint = unproject(corners[i][0], corners[i][1], 0);
        const TVec3 farPoint = unproject(corners[i][0], corners[i][1], 1);
        // The near plane is fitted to the map: a ray may meet the ground
        // before it (t below 0), off the map's near edge, and still on the
        // ray from the eye.
        const float dy = farPoint.y - nearPoint.y;
        float t = 1;
        if (dy < 0)
            t = std::min((ground - nearPoint.y) / dy, 1.0f);
        x[i] = nearPoint.x + (farPoint.x - nearPoint.x) * t;
        z[i] = nearPoint.z + (farPoint.z - nearPoint.z) * t;
        // The depth runs evenly along the ray, from the near plane's to the
        // far plane's.
        depth[i] = cam.NearPlane + (cam.FarPlane - cam.NearPlane) * t;
        if (!std::isfinite(x[i]) || !std::isfinite(z[i]))
            return false;
    }
    const float fogEnd = MapFogEnd();
    if (fogEnd <= 0)
        return true;
    for (int far = 0; far < 2; far++) {
        const int near = 3 - far;
        if (depth[near] >= fogEnd)
            return false;
        if (depth[far] <= fogEnd)
            continue;
        // The depth is even along the side edge as well.
        const float s = (fogEnd - depth[near]) / (depth[far] - depth[near]);
        x[far] = x[near] + (x[far] - x[near]) * s;
        z[far] = z[near] + (z[far] - z[near]) * s;
    }
    return true;
}
} // namespace

int32_t ClipToMiniMapSquare(const float* x, const float* z, int32_t count, float low, float high, float* outX,
                            float* outZ)
{
    // One edge of the square at a time (x >= low, x <= high, z >= low,
    // z <= high): a convex polygon of n corners keeps at most n + 1 at each.
    float ax[8], az[8], bx[8], bz[8];
    int32_t n = std::clamp<int32_t>(count, 0, 4);
    std::copy(x, x + n, ax);
    std::copy(z, z + n, az);
    for (int32_t edge = 0; edge < 4 && n > 0; edge++) {
        const bool onX = edge < 2;
        const float bound = edge % 2 == 0 ? low : high;
        const auto inside = [&](int32_t i) {
            const float v = onX ? ax[i] : az[i];
            return edge % 2 == 0 ? v >= bound : v <= bound;
        };
        int32_t kept = 0;
        for (int32_t i = 0; i < n && kept < 8; i++) {
            const int32_t j = (i + 1) % n;
            const bool in = inside(i), nextIn = inside(j);
            if (in) {
                bx[kept] = ax[i];
                bz[kept] = az[i];
                kept++;
            }
            if (in != nextIn && kept < 8) {
                const float from = onX ? ax[i] : az[i], to = onX ? ax[j] : az[j];
                const float t = (bound - from) / (to - from);
                bx[kept] = ax[i] + (ax[j] - ax[i]) * t;
                bz[kept] = az[i] + (az[j] - az[i]) * t;
                if (onX)
                    bx[kept] = bound;
                else
                    bz[kept] = bound;
                kept++;
            }
        }
        n = kept;
        std::copy(bx, bx + n, ax);
        std::copy(bz, bz + n, az);
    }
    std::copy(ax, ax + n, outX);
    std::copy(az, az + n, outZ);
    return n;
}

// The icon's picture, which a name beside it must leave free (the round
// backing's corners may take a name's edge).
TMiniMapBox MiniMapIconBox(const TMiniMapIcon& icon)
{
    const int32_t size = icon.Kind == TMiniMapIconKind::Army ? 22 : 32;
    return {icon.ScreenX - size / 2, icon.ScreenY - size / 2, size, size};
}

TMiniMapBox MiniMapIconPicture(const TMiniMapBox& icon)
{
    constexpr int32_t corner = MiniMapIconCorner;
    if (icon.Width <= 2 * corner || icon.Height <= 2 * corner)
        return icon;
    return {icon.X + corner, icon.Y + corner, icon.Width - 2 * corner, icon.Height - 2 * corner};
}

namespace {

int32_t MiniMapRint(double v)
{
    return static_cast<int32_t>(std::lrint(v));
}

void ClampMiniMapOrigin()
{
    const int32_t high = std::max(MiniMapState.TextureSize - MiniMapState.ViewSize, 0);
    MiniMapState.OriginX = std::clamp(MiniMapState.OriginX, 0, high);
    MiniMapState.OriginY = std::clamp(MiniMapState.OriginY, 0, high);
}

int32_t MiniMapViewSize(float zoom)
{
    return std::max(MiniMapRint(MiniMapState.TextureSize / zoom), 1);
}

// Building types that show their own colours whoever holds them, and those
// that have no icon at all.
bool MiniMapNeutralBuildingType(int32_t type)
{
    return type == 13 || type == 14 || type == 15 || type == 17;
}
bool MiniMapIconlessBuildingType(int32_t type)
{
    return type == 18 || type == 19 || type == 20;
}

void PlaceMiniMapIcon(TMiniMapIcon& icon, float wx, float wz)
{
    icon.ScreenX = MiniMapScreenX(wx);
    icon.ScreenY = MiniMapScreenY(wz);
}

// The pictures: one sprite per frame of the icon sheet (made when first
// drawn), the icon backing, the hero's arrow and the quest star.
struct TMiniMapSprites {
    std::string Sheet;
    std::map<int64_t, int32_t> Frames;
    int32_t Backing = -1, Hero = -1, Quest = -1, Outline = -1;
    // The fixed mode's picture (the scroll's) and the paper under it.
    int32_t Picture = -1, Paper = -1;
    // An invisible quad with no texture in stage 1, drawn after the
    // picture: the map's materials that have no texture of their own in
    // stage 1 would sample the paper.
    int32_t ShaderReset = -1;
    int32_t PixelShader = -1; // the mini-map's, once loaded
    // The icons' name labels, made when first drawn, parallel to the icons,
    // and their dark shadows: a name crosses water, snow and roads as well
    // as grass, and the shadow keeps it legible on the light ones.
    std::vector<TGUI_Label*> Names;
    std::vector<TGUI_Label*> Shadows;
    // The tracked quests' particles: one effect drawn at every marker.
    TParticleEffect QuestEffect;
    bool QuestEffectStarted = false;
};
TMiniMapSprites MiniMapSprites;

int32_t MiniMapDrawScene()
{
    const TGUI_Processor* processor = GUI_Input.Processor;
    return processor != nullptr && processor->ActiveWindow != nullptr ? processor->ActiveWindow->DrawScene : -1;
}

// The name of icon i (armies first, then buildings), its comment cut.
std::u16string MiniMapIconName(size_t i)
{
    const size_t armies = static_cast<size_t>(std::max(ArmyCount, 0));
    if (i < armies) {
        const size_t army = i + 1;
        return army <= static_cast<size_t>(MapArmyMax) ? StripTextComment(ArmyTexts[static_cast<int>(army)].Name)
                                                       : std::u16string();
    }
    const int32_t b = static_cast<int32_t>(i - armies) + 1;
    return b <= MapBuildings.Count && b <= MapBuildingMax ? StripTextComment(BuildingTexts[b].Name)
               : std::u16string();
}

// The name label of icon i, made or brought up to date; none for a nameless
// icon or without a renderer.
TGUI_Label* MiniMapNameLabel(size_t i, int32_t scene)
{
    if (MainRender == nullptr || scene < 0)
        return nullptr;
    auto& names = MiniMapSprites.Names;
    auto& shadows = MiniMapSprites.Shadows;
    if (names.size() <= i) {
        names.resize(i + 1, nullptr);
        shadows.resize(i + 1, nullptr);
    }
    // The name is looked up again every time: another game may have been
    // loaded since the label was made.
    const std::u16string name = MiniMapIconName(i);
    if (name.empty())
        return nullptr;
    for (const auto& [labels, colour] : {std::pair{&names, 0xFFFFF0C8u}, std::pair{&shadows, 0xFF000000u}}) {
        TGUI_Label*& label = (*labels)[i];
        if (label == nullptr) {
            label = new TGUI_Label(MainRender);
            label->SetBlending(2);
            label->SetFont(FontSlots[18]);
            label->Align = 1;
            label->DrawnByWindow = 0;
            label->SetColor(colour);
        }
        if (label->Text != name)
            label->SetText(name);
    }
    return names[i];
}

// The name's shadow (MiniMapNameShadowOffsets): drawn before the name.
void DrawMiniMapNameShadow(size_t i, const TMiniMapBox& name, const TMiniMapBox& land, int32_t scene)
{
    if (i < MiniMapSprites.Shadows.size() && MiniMapSprites.Shadows[i] != nullptr) {
        TGUI_Label& shadow = *MiniMapSprites.Shadows[i];
        TMiniMapOffset offsets[3];
        const int32_t count = MiniMapNameShadowOffsets(name, land, offsets);
        for (int32_t k = 0; k < count; k++) {
            shadow.X = name.X + offsets[k].X;
            shadow.Y = name.Y + offsets[k].Y;
            shadow.Draw(scene);
        }
    }
}


// The big coat of arms 8 left and 32 above the icon.
void DrawMiniMapCoat(int32_t coat, const TMiniMapIcon& icon)
{
    if (coat > 0 && coat <= CoatLast && static_cast<size_t>(coat) < CoatIcons.size())
        DrawSpriteAt(CoatIcons[static_cast<size_t>(coat)].Icon54, icon.ScreenX - 8, icon.ScreenY - 32, -1);
}


// The view outline: a thin band of the outline picture's edge along each
// side of the quadrilateral of the four corners.
void DrawMiniMapOutline(const TMiniMapState& m)
{
    if (MainRender == nullptr || MiniMapSprites.Outline < 0)
        return;
    T3D_Sprite* sprite = MainRender->Sprite_Get(MiniMapSprites.Outline);
    if (sprite == nullptr)
        return;
    constexpr float half = 1.0f;
    sprite->Clear();
    const int32_t count = std::clamp<int32_t>(m.OutlineCount, 0, 8);
    for (int32_t i = 0; i < count; i++) {
        const int32_t j = (i + 1) % count;
        const float px = static_cast<float>(m.OutlineX[i]), py = static_cast<float>(m.OutlineY[i]);
        const float qx = static_cast<float>(m.OutlineX[j]), qy = static_cast<float>(m.OutlineY[j]);
        const float length = std::hypot(qx - px, qy - py);
        if (length < 1)
            continue;
        // The normal turned so that the corners run as a quad's do.
        const float nx = (qy - py) / length * half, ny = -(qx - px) / length * half;
        // The picture's top row is its outline.
        sprite->AddQuad(-1, 1, 1, 0, 0, 0.1f, 0.01f, 0.9f, 0.03f);
        T3D_SpriteVertex* v = &sprite->Vertices[sprite->Vertices.size() - 4];
        const float corners[4][2] = {{px + nx, py + ny}, {qx + nx, qy + ny}, {qx - nx, qy - ny}, {px - nx, py - ny}};
        for (int k = 0; k < 4; k++) {
            v[k].X = corners[k][0];
            v[k].Y = corners[k][1];
        }
    }
    sprite->UpdateSize();
    DrawSpriteAt(MiniMapSprites.Outline, 0, 0, -1);
}

int32_t LoadMiniMapSprite(const std::string& relative)
{
    return LoadPictureSprite(InterfaceFolder + relative);
}

int32_t MiniMapFrameSprite(int32_t x, int32_t y, int32_t size)
{
    if (MainRender == nullptr || MiniMapSprites.Sheet.empty())
        return -1;
    const int64_t key = (static_cast<int64_t>(x) << 32) | (static_cast<int64_t>(y) << 8) | size;
    auto found = MiniMapSprites.Frames.find(key);
    if (found != MiniMapSprites.Frames.end())
        return found->second;
    const int32_t sprite = MainRender->Sprite_Add(1, 1);
    if (T3D_Sprite* s = MainRender->Sprite_Get(sprite)) {
        s->LoadTexture(MiniMapSprites.Sheet, 0);
        s->SetFrame(size, size, x, y, 0);
        s->SetSize(0, static_cast<float>(size), static_cast<float>(size));
        s->UpdateSize();
    }
    MiniMapSprites.Frames.emplace(key, sprite);
    return sprite;
}

void DrawMiniMapIcon(const TMiniMapIcon& icon)
{
    const int32_t size = icon.Kind == TMiniMapIconKind::Army ? 22 : 32;
    const int32_t back = size + (icon.Kind == TMiniMapIconKind::Army ? 12 : 16);
    if (icon.Background >= 0)
        DrawSpriteAt(icon.Background, icon.ScreenX - back / 2, icon.ScreenY - back / 2, 170);
    else if (MiniMapSprites.Backing >= 0)
        DrawSpriteAt(MiniMapSprites.Backing, icon.ScreenX - 17, icon.ScreenY - 17, 170);
    const int32_t sprite = icon.Icon >= 0 ? icon.Icon : MiniMapFrameSprite(icon.FrameX, icon.FrameY, size);
    DrawSpriteAt(sprite, icon.ScreenX - size / 2, icon.ScreenY - size / 2, -1);
}

// The particles advance once a frame (a later marker of the same frame adds
// nothing) and are drawn about each marker in turn.
void DrawQuestMarkerEffect(int32_t x, int32_t y, int32_t scene)
{
    TParticleEffect& effect = MiniMapSprites.QuestEffect;
    if (effect.Systems.empty() || scene < 0)
        return;
    if (!MiniMapSprites.QuestEffectStarted)
        StartQuestMarkerEffect();
    UpdateParticleEffect(effect, scene, GetFrameTime(false), static_cast<float>(x), static_cast<float>(y), 1.0f,
                         false);
}

} // namespace

void StartQuestMarkerEffect()
{
    TParticleEffect& effect = MiniMapSprites.QuestEffect;
    if (effect.Systems.empty())
        return;
    // Started in the past, so the sparks are already out when the map shows.
    StartParticleEffect(effect, GetFrameTime(false) - 2000, 0, 0);
    MiniMapSprites.QuestEffectStarted = true;
}

bool QuestMarkerEffectLoaded()
{
    return !MiniMapSprites.QuestEffect.Systems.empty();
}

void SetMiniMapPicture(int32_t sprite)
{
    T3D_Sprite* s = MainRender != nullptr ? MainRender->Sprite_Get(sprite) : nullptr;
    if (s == nullptr || MiniMapSprites.Paper < 0)
        return;
    // Without the scene's picture (no map loaded yet) the paper shows alone.
    const int32_t picture = MapTargets.MiniMap >= 0 ? MapTargets.MiniMap : MiniMapSprites.Paper;
    s->SetStageTexture(picture, 0, 1);
    s->SetStageTexture(MiniMapSprites.Paper, 1, 1);
    // The shaders once per sprite: looking them up by name every frame
    // would walk the renderer's registry.
    const bool prepared = std::any_of(s->Shaders.begin(), s->Shaders.end(), [](const T3D_SpriteShader& shader) {
        return shader.Kind == 0 && shader.ShaderIndex == MiniMapSprites.PixelShader &&
               shader.PassName == GUIVirtualSize.TargetName;
    });
    if (!prepared) {
        s->SetShader(InterfaceShadersFolder + "Sprite_VS.bin", GUIVirtualSize.TargetName, 1);
        s->SetShader(InterfaceShadersFolder + "Sprite_MiniMap_PS.bin", GUIVirtualSize.TargetName, 0);
        for (const T3D_SpriteShader& shader : s->Shaders)
            if (shader.Kind == 0 && shader.PassName == GUIVirtualSize.TargetName)
                MiniMapSprites.PixelShader = shader.ShaderIndex;
    }
    const float t = static_cast<float>(std::max(MiniMapState.TextureSize, 1));
    s->SetUV(0, MiniMapState.OriginX / t, MiniMapState.OriginY / t, (MiniMapState.OriginX + MiniMapState.ViewSize) / t,
             (MiniMapState.OriginY + MiniMapState.ViewSize) / t);
}

int32_t MiniMapIconCoat(size_t i)
{
    const size_t armies = static_cast<size_t>(std::max(ArmyCount, 0));
    if (i < armies)
        return i + 1 < GameArmies.size() ? GameArmies[i + 1].Banner : 0;
    const int32_t b = static_cast<int32_t>(i - armies) + 1;
    if (b > MapBuildings.Count || MiniMapNeutralBuildingType(MapBuildings[b].BuildingType))
        return 0;
    return static_cast<size_t>(b) < GameBuildings.size() ? GameBuildings[b].Banner : 0;
}

void FreeMiniMapNames()
{
    for (std::vector<TGUI_Label*>* labels : {&MiniMapSprites.Names, &MiniMapSprites.Shadows}) {
        for (TGUI_Label*& label : *labels)
            delete label;
        labels->clear();
    }
}

float FixedMiniMapZoom(int32_t mapSizeMinus1)
{
    // A texture narrower than 200 units would give a zoom below 1, a view
    // wider than the texture.
    return std::max(MiniMapCover(mapSizeMinus1).Span / 200.0f, MiniMapZoomMin);
}

int32_t MiniMapScreenX(float worldX)
{
    const TMiniMapState& m = MiniMapState;
    if (m.Span <= 0)
        return m.View.X;
    return MiniMapRint(((worldX - m.Low) * m.Scale - static_cast<double>(m.OriginX) / m.TextureSize * m.View.Width) *
                       m.Zoom) +
           m.View.X;
}

int32_t MiniMapScreenY(float worldZ)
{
    const TMiniMapState& m = MiniMapState;
    if (m.Span <= 0)
        return m.View.Y;
    return MiniMapRint((m.View.Height - (worldZ - m.Low) * m.Scale -
                        static_cast<double>(m.OriginY) / m.TextureSize * m.View.Height) *
                       m.Zoom) +
           m.View.Y;
}

bool MiniMapOnScreen(int32_t x, int32_t y)
{
    const TMiniMapViewport& v = MiniMapState.View;
    return x >= v.X - 32 && x < v.X + v.Width + 32 && y >= v.Y - 32 && y < v.Y + v.Height + 16;
}

namespace {

// The pixels two boxes share.
int64_t MiniMapSharedPixels(const TMiniMapBox& a, const TMiniMapBox& b)
{
    const int64_t w = std::min(a.X + a.Width, b.X + b.Width) - std::max(a.X, b.X);
    const int64_t h = std::min(a.Y + a.Height, b.Y + b.Height) - std::max(a.Y, b.Y);
    return w > 0 && h > 0 ? w * h : 0;
}

} // namespace

uint8_t MiniMapQuestClaim(const TMiniMapBox& icon, const std::vector<TOpenQuestMarker>& markers)
{
    uint8_t claim = MiniMapClaimNone;
    for (const TOpenQuestMarker& open : markers) {
        const TQuestMarker& marker = open.Marker;
        if (marker.Kind != QuestMarkerArmy && marker.Kind != QuestMarkerBuilding && marker.Kind != QuestMarkerPoint)
            continue;
        const int32_t x = MiniMapScreenX(marker.X), y = MiniMapScreenY(marker.Z);
        if (x >= icon.X && x < icon.X + icon.Width && y >= icon.Y && y < icon.Y + icon.Height)
            claim = std::max(claim, open.Tracked ? MiniMapClaimTracked : MiniMapClaimQuest);
    }
    return claim;
}

std::vector<TMiniMapBox> LayOutMiniMapNames(const std::vector<TMiniMapNamePlace>& places, const TMiniMapBox& area)
{
    return LayOutMiniMapNames(places, area, area);
}

TMiniMapBox MiniMapLandBox()
{
    const TMiniMapState& m = MiniMapState;
    const TMiniMapViewport& v = m.View;
    const int32_t uncovered = v.Y + v.Height - std::clamp(m.CoveredBelow, 0, v.Height);
    if (m.ViewSize <= 0)
        return {v.X, v.Y, v.Width, uncovered - v.Y};
    // The margin's texels, then the view's texels to screen pixels, kept
    // inside the viewport.
    const double margin = static_cast<double>(m.TextureSize) * MiniMapPaperMargin;
    const auto across = [&](double texel, int32_t origin, int32_t start, int32_t size) {
        const double at = start + (texel - origin) / m.ViewSize * size;
        return std::clamp(static_cast<int32_t>(std::lround(at)), start, start + size);
    };
    const int32_t x0 = across(margin, m.OriginX, v.X, v.Width);
    const int32_t x1 = across(m.TextureSize - margin, m.OriginX, v.X, v.Width);
    const int32_t y0 = std::min(across(margin, m.OriginY, v.Y, v.Height), uncovered);
    const int32_t y1 = std::min(across(m.TextureSize - margin, m.OriginY, v.Y, v.Height), uncovered);
    return {x0, y0, x1 - x0, y1 - y0};
}

int32_t MiniMapNameShadowOffsets(const TMiniMapBox& name, const TMiniMapBox& land, TMiniMapOffset (&offsets)[3])
{
    const bool onLand = name.Width > 0 && name.Height > 0 &&
                        MiniMapSharedPixels(name, land) == static_cast<int64_t>(name.Width) * name.Height;
    if (onLand || name.Width <= 0 || name.Height <= 0) {
        offsets[0] = {1, 1};
        return 1;
    }
    // Right, down and both: a shadow a pixel wider under every stroke that
    // outlines each letter against the light paper; a rim on the other
    // sides as well would fill the small letters' holes.
    offsets[0] = {1, 1};
    offsets[1] = {1, 0};
    offsets[2] = {0, 1};
    return 3;
}

TMiniMapNamePlace MiniMapNamePlaceFor(const TMiniMapBox& icon, int32_t labelWidth, int32_t labelHeight)
{
    TMiniMapNamePlace place;
    place.Icon = icon;
    place.Gap = icon.Width / 2 + 4;
    if (labelWidth > 0 && labelHeight > 0) {
        place.Width = labelWidth + 1 + MiniMapNameSpacing;
        place.Height = labelHeight + 1 + MiniMapNameSpacing;
    }
    return place;
}

TMiniMapBox MiniMapNameArea()
{
    const TMiniMapViewport& v = MiniMapState.View;
    const TMiniMapBox land = MiniMapLandBox();
    if (land.Width <= 0)
        return {v.X, v.Y, v.Width, v.Height};
    return {land.X, v.Y, land.Width, v.Height};
}

std::vector<TMiniMapBox> LayOutMiniMapNames(const std::vector<TMiniMapNamePlace>& places, const TMiniMapBox& area,
                                            const TMiniMapBox& land)
{
    std::vector<TMiniMapBox> names(places.size());
    std::vector<TMiniMapBox> taken, near, candidates, placed;
    for (const TMiniMapNamePlace& place : places)
        taken.push_back(place.Icon);
    // The places a quest marks claim their names first; the rest keep the
    // drawing order.
    std::vector<size_t> order(places.size());
    for (size_t k = 0; k < order.size(); k++)
        order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return places[a].Claim > places[b].Claim; });
    for (const size_t k : order) {
        const TMiniMapNamePlace& p = places[k];
        const int32_t cx = p.Icon.X + p.Icon.Width / 2, cy = p.Icon.Y + p.Icon.Height / 2;
        const int32_t w = p.Width, h = p.Height;
        const int32_t right = cx + p.Gap, left = cx - p.Gap - w, middle = cy - h / 2;
        const int32_t below = p.Icon.Y + p.Icon.Height, above = p.Icon.Y - h;
        // Kept inside the area across and down, where it is larger than
        // the name.
        const auto within = [&](const TMiniMapBox& bounds, int32_t x, int32_t y) {
            return TMiniMapBox{std::max(bounds.X, std::min(x, bounds.X + bounds.Width - w)),
                               std::max(bounds.Y, std::min(y, bounds.Y + bounds.Height - h)), w, h};
        };
        const auto inside = [&](int32_t x, int32_t y) { return within(area, x, y); };
        // Beside the icon, a line lower or higher on either side, under and
        // over it (centred); then two lines off on either side, under and
        // over flush with either of its sides; each of those again pulled
        // inside the area.
        candidates.clear();
        for (const int32_t lines : {0, 1, -1})
            for (const int32_t x : {right, left})
                candidates.push_back({x, middle + lines * h, w, h});
        candidates.push_back({inside(cx - w / 2, 0).X, below, w, h});
        candidates.push_back({inside(cx - w / 2, 0).X, above, w, h});
        for (const int32_t lines : {2, -2})
            for (const int32_t x : {right, left})
                candidates.push_back({x, middle + lines * h, w, h});
        for (const int32_t y : {below, above})
            for (const int32_t x : {p.Icon.X, p.Icon.X + p.Icon.Width - w})
                candidates.push_back({x, y, w, h});
        const size_t own = candidates.size();
        for (size_t c = 0; c < own; c++)
            candidates.push_back(inside(candidates[c].X, candidates[c].Y));
        const bool margin = land.X != area.X || land.Y != area.Y || land.Width != area.Width ||
                            land.Height != area.Height;
        if (margin)
            for (size_t c = 0; c < own; c++)
                candidates.push_back(within(land, candidates[c].X, candidates[c].Y));
        // No place further off: a name three lines or more from its icon
        // reads as the name of whatever stands nearer to it.
        names[k] = candidates[0];
        if (w <= 0 || h <= 0)
            continue;
        // Only what lies where some candidate lies can be covered: with a
        // hundred icons and more in view, the candidates are tested against
        // those few, not against everything placed. The name's own icon is
        // among them: a place pulled inside may reach over it.
        TMiniMapBox reach = candidates[0];
        for (const TMiniMapBox& box : candidates) {
            const int32_t x1 = std::max(reach.X + reach.Width, box.X + box.Width);
            const int32_t y1 = std::max(reach.Y + reach.Height, box.Y + box.Height);
            reach.X = std::min(reach.X, box.X);
            reach.Y = std::min(reach.Y, box.Y);
            reach.Width = x1 - reach.X;
            reach.Height = y1 - reach.Y;
        }
        near.clear();
        for (const TMiniMapBox& other : taken)
            if (MiniMapSharedPixels(reach, other) != 0)
                near.push_back(other);
        const auto hidden = [&](const TMiniMapBox& box) {
            int64_t pixels = static_cast<int64_t>(w) * h - MiniMapSharedPixels(box, area);
            for (const TMiniMapBox& other : near)
                pixels += MiniMapSharedPixels(box, other);
            return pixels;
        };
        // The paper's margin washes a name out: of places that hide as
        // much, the one with least of the name on it.
        const auto faded = [&](const TMiniMapBox& box) {
            return margin ? static_cast<int64_t>(w) * h - MiniMapSharedPixels(box, land) : 0;
        };
        // The first place that covers nothing, that the viewport's edge
        // does not cut and that lies on the land; else the one that hides
        // least of the name (under what is already there or past the edge)
        // and of what is already there, then least on the margin (the first
        // of equals).
        int64_t best = -1, bestFaded = 0;
        for (size_t c = 0; c < candidates.size(); c++) {
            const TMiniMapBox& box = candidates[c];
            const int64_t lost = hidden(box);
            if (best >= 0 && lost > best)
                continue;
            const int64_t pale = faded(box);
            if (best < 0 || lost < best || pale < bestFaded) {
                best = lost;
                bestFaded = pale;
                names[k] = box;
            }
            if (best == 0 && bestFaded == 0)
                break;
        }
        // Drawn over a name placed before, both would be lost; drawn over
        // another place's round picture (its box less the corners the
        // round backing leaves free), it would hide it and read as its name:
        // where no place is left near its icon, the name is left out (the
        // journal's map shows it when zoomed in). Long names (the Russian
        // ones) find no free place far more often than short ones.
        const bool overName = std::any_of(placed.begin(), placed.end(), [&](const TMiniMapBox& other) {
            return MiniMapSharedPixels(names[k], other) != 0;
        });
        bool overIcon = false;
        for (size_t other = 0; other < places.size() && !overIcon; other++)
            if (other != k)
                overIcon = MiniMapSharedPixels(names[k], MiniMapIconPicture(places[other].Icon)) != 0;
        if (overName || overIcon) {
            names[k] = {names[k].X, names[k].Y, 0, 0};
            continue;
        }
        taken.push_back(names[k]);
        placed.push_back(names[k]);
    }
    return names;
}

void PlaceMiniMap(int32_t x, int32_t y, int32_t width, int32_t height, bool fixed)
{
    MiniMapState.View = {x, y, width, height, static_cast<uint8_t>(fixed ? 1 : 0)};
    MiniMapState.CoveredBelow = 0;
    MiniMapState.Scale = MiniMapState.Span > 0 ? static_cast<float>(width) / MiniMapState.Span : 0.0f;
    SetMiniMapZoom(false, 1);
}

float SetMiniMapZoom(bool aroundMouse, float zoom, int32_t mouseX, int32_t mouseY)
{
    zoom = std::clamp(zoom, MiniMapZoomMin, MiniMapZoomMax);
    const int32_t oldV = MiniMapState.ViewSize;
    const int32_t newV = MiniMapViewSize(zoom);
    double fx = 0.5, fy = 0.5;
    if (aroundMouse && MiniMapState.View.Width > 0 && MiniMapState.View.Height > 0) {
        fx = std::clamp(static_cast<double>(mouseX - MiniMapState.View.X) / MiniMapState.View.Width, 0.0, 1.0);
        fy = std::clamp(static_cast<double>(mouseY - MiniMapState.View.Y) / MiniMapState.View.Height, 0.0, 1.0);
    }
    // The texel under the mouse (or the centre) stays where it is.
    MiniMapState.OriginX += MiniMapRint(oldV * fx) - MiniMapRint(newV * fx);
    MiniMapState.OriginY += MiniMapRint(oldV * fy) - MiniMapRint(newV * fy);
    MiniMapState.Zoom = zoom;
    MiniMapState.ViewSize = newV;
    ClampMiniMapOrigin();
    return zoom;
}

void MiniMapArmyFrame(int32_t army, int32_t& frameX, int32_t& frameY)
{
    frameX = 5;
    if (GameArmies.empty() || army < 0 || army >= static_cast<int32_t>(GameArmies.size())) {
        frameY = 101;
        return;
    }
    if (GameArmies[army].Group == GameArmies[PlayerArmy].Group) {
        frameY = 5;
        return;
    }
    const int32_t relation = GetRelation(army, PlayerArmy, false);
    frameY = relation > 0 ? 37 : relation == 0 ? 101 : 69;
}

int32_t MiniMapBuildingColumn(int32_t type)
{
    static const int8_t columns[18] = {14, 3, 7, 6, 6, 6, 15, 8, 13, 8, 9, 10, 11, 12, 5, 1, 2, 4};
    return type >= 0 && type < 18 ? columns[type] : 6;
}

void MiniMapBuildingFrame(int32_t building, int32_t& frameX, int32_t& frameY)
{
    const int32_t type = building >= 1 && building <= MapBuildings.Count ? MapBuildings[building].BuildingType : 0;
    int32_t row = 3;
    if (!MiniMapNeutralBuildingType(type) && building >= 0 && building < static_cast<int32_t>(GameBuildings.size())) {
        if (GameBuildings[building].OwnerArmy == PlayerArmy)
            row = 0;
        else {
            const int32_t relation = GetRelation(PlayerArmy, -building, true);
            row = relation > 0 ? 1 : relation < 0 ? 2 : 3;
        }
    }
    frameX = MiniMapBuildingColumn(type) * 32;
    frameY = row * 32;
}

void BuildMiniMapIcons()
{
    MiniMapState.TextureSize = std::max(RenderSettings.MiniMapSize, 1);
    TakeMiniMapCover();
    MiniMapState.Zoom = 1;
    MiniMapState.ViewSize = MiniMapState.TextureSize;
    MiniMapState.OriginX = MiniMapState.OriginY = 0;
    for (TMiniMapIcon& icon : MiniMapState.Icons)
        for (int32_t* sprite : {&icon.Icon, &icon.Background, &icon.Name, &icon.NameBackground})
            FreeSprite(*sprite);
    MiniMapState.Icons.assign(static_cast<size_t>(std::max(ArmyCount, 0) + std::max(MapBuildings.Count, 0)), {});
    for (int32_t a = 1; a <= ArmyCount; a++) {
        TMiniMapIcon& icon = MiniMapState.Icons[a - 1];
        icon.Kind = TMiniMapIconKind::Army;
        icon.FrameX = 5;
        icon.FrameY = 101;
    }
    for (int32_t b = 1; b <= MapBuildings.Count; b++) {
        TMiniMapIcon& icon = MiniMapState.Icons[ArmyCount + b - 1];
        const bool named = !StripTextComment(BuildingTexts[b].Name).empty();
        icon.Kind = named && !MiniMapIconlessBuildingType(MapBuildings[b].BuildingType) ? TMiniMapIconKind::Building
                                                                                        : TMiniMapIconKind::None;
        icon.FrameX = icon.FrameY = 96;
    }
}

void TakeMiniMapCover()
{
    // The same square the picture was rendered over: a map too small for
    // the border is covered whole, from 0.
    const TMiniMapCover cover = MiniMapCover(MapInit.MapSizeMinus1);
    MiniMapState.Low = cover.Low;
    MiniMapState.Span = cover.Span;
    MiniMapState.Scale = MiniMapState.Span > 0 ? static_cast<float>(MiniMapState.View.Width) / MiniMapState.Span : 0.0f;
}

void PlaceMiniMapOutline(const float x[4], const float z[4])
{
    TMiniMapState& m = MiniMapState;
    float cutX[8], cutZ[8];
    const float low = static_cast<float>(m.Low), high = static_cast<float>(m.Low + m.Span);
    m.OutlineCount = ClipToMiniMapSquare(x, z, 4, low, high, cutX, cutZ);
    for (int32_t i = 0; i < m.OutlineCount; i++) {
        m.OutlineX[i] = MiniMapScreenX(cutX[i]);
        m.OutlineY[i] = MiniMapScreenY(cutZ[i]);
    }
    m.OutlineShown = m.OutlineCount >= 3 ? 1 : 0;
}

void UpdateMiniMapView()
{
    TMiniMapState& m = MiniMapState;
    if (m.Span <= 0) {
        m.HeroVisible = 0;
        for (TMiniMapIcon& icon : m.Icons)
            icon.Visible = 0;
        return;
    }
    const bool haveArmies = !GameArmies.empty();
    if (m.View.Fixed != 0) {
        m.Zoom = FixedMiniMapZoom(MapInit.MapSizeMinus1);
        m.ViewSize = MiniMapViewSize(m.Zoom);
        if (haveArmies) {
            const TCellXZ cell = GameArmies[PlayerArmy].Cell;
            // 100 units either side of the army; texel rows run down from
            // the cover's top edge.
            m.OriginX = MiniMapRint(static_cast<double>(m.TextureSize) * (cell.X - m.Low - 100) / m.Span);
            m.OriginY =
                MiniMapRint(static_cast<double>(m.TextureSize) * (m.Low + m.Span - cell.Z - 100) / m.Span);
        }
    }
    ClampMiniMapOrigin();
    // The camera's view outline: its ground, which ends at the fog's end;
    // none before the camera was placed.
    float cx[4], cz[4];
    m.OutlineShown = 0;
    m.OutlineCount = 0;
    if (MapCameraGroundCorners(cx, cz))
        PlaceMiniMapOutline(cx, cz);
    if (haveArmies) {
        const TGameArmy& hero = GameArmies[PlayerArmy];
        m.HeroX = MiniMapScreenX(hero.Pos[0]);
        m.HeroY = MiniMapScreenY(hero.Pos[2]);
        m.HeroAngle = static_cast<float>(hero.Heading / 10000.0);
        m.HeroVisible = m.HeroX >= m.View.X && m.HeroX < m.View.X + m.View.Width && m.HeroY >= m.View.Y &&
                        m.HeroY < m.View.Y + m.View.Height;
    }
    const int32_t armies = std::min<int32_t>(ArmyCount, static_cast<int32_t>(m.Icons.size()));
    for (int32_t a = 1; a <= armies; a++) {
        TMiniMapIcon& icon = m.Icons[a - 1];
        icon.Visible = 0;
        if (a >= static_cast<int32_t>(GameArmies.size()))
            continue;
        const TGameArmy& army = GameArmies[a];
        if (army.Hidden != 0 || army.Active == 0 || !IsArmyVisibleToPlayer(a))
            continue;
        PlaceMiniMapIcon(icon, army.Pos[0], army.Pos[2]);
        if (!MiniMapOnScreen(icon.ScreenX, icon.ScreenY))
            continue;
        icon.Visible = 1;
        MiniMapArmyFrame(a, icon.FrameX, icon.FrameY);
    }
    for (int32_t b = 1; ArmyCount + b - 1 < static_cast<int32_t>(m.Icons.size()) && b <= MapBuildings.Count; b++) {
        TMiniMapIcon& icon = m.Icons[ArmyCount + b - 1];
        icon.Visible = 0;
        if (icon.Kind != TMiniMapIconKind::Building)
            continue;
        PlaceMiniMapIcon(icon, MapBuildings[b].Pos[0], MapBuildings[b].Pos[2]);
        if (!MiniMapOnScreen(icon.ScreenX, icon.ScreenY))
            continue;
        icon.Visible = 1;
        MiniMapBuildingFrame(b, icon.FrameX, icon.FrameY);
    }
}

void DrawMiniMap(bool insideJournal)
{
    TMiniMapState& m = MiniMapState;
    m.QuestMarkers.clear();
    if (m.Span <= 0)
        return;
    const int32_t scene = MiniMapDrawScene();
    const bool clip = MainRender != nullptr && scene >= 0;
    if (clip)
        MainRender->ClipRect_Push(scene, m.View.X, m.View.Y, m.View.X + m.View.Width, m.View.Y + m.View.Height, true);
    // The scroll's own picture; the journal's "s_Map" is drawn by its window.
    if (!insideJournal && MiniMapSprites.Picture >= 0 && MainRender != nullptr) {
        if (T3D_Sprite* picture = MainRender->Sprite_Get(MiniMapSprites.Picture)) {
            SetMiniMapPicture(MiniMapSprites.Picture);
            picture->SetSize(0, static_cast<float>(m.View.Width), static_cast<float>(m.View.Height));
            picture->UpdateSize();
            DrawSpriteAt(MiniMapSprites.Picture, m.View.X, m.View.Y, -1);
        }
    }
    // After the scroll's picture here, after the journal's "s_Map" drawn by
    // its window before.
    DrawSpriteAt(MiniMapSprites.ShaderReset, m.View.X, m.View.Y, 0);
    // The visible icons in the order they are drawn: buildings, then armies;
    // each name just before its icon.
    const size_t armies = std::min(static_cast<size_t>(std::max(ArmyCount, 0)), m.Icons.size());
    std::vector<size_t> shown;
    const auto collect = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; i++)
            if (m.Icons[i].Visible != 0)
                shown.push_back(i);
    };
    if (m.ShowCastles != 0)
        collect(armies, m.Icons.size());
    if (m.ShowArmies != 0)
        collect(0, armies);
    std::vector<TGUI_Label*> labels(shown.size(), nullptr);
    std::vector<TMiniMapNamePlace> places(shown.size());
    const std::vector<TOpenQuestMarker> questMarkers =
        m.ShowTitles != 0 ? OpenQuestMarkers() : std::vector<TOpenQuestMarker>();
    for (size_t k = 0; k < shown.size(); k++) {
        const TMiniMapIcon& icon = m.Icons[shown[k]];
        if (m.ShowTitles != 0)
            labels[k] = MiniMapNameLabel(shown[k], scene);
        places[k] = labels[k] != nullptr
                        ? MiniMapNamePlaceFor(MiniMapIconBox(icon), labels[k]->Width, labels[k]->Height)
                        : MiniMapNamePlaceFor(MiniMapIconBox(icon), 0, 0);
        if (labels[k] != nullptr)
            places[k].Claim = MiniMapQuestClaim(places[k].Icon, questMarkers);
    }
    // The layout is worked out again only when an icon, a name or the view
    // changed: most frames show the same picture as the one before.
    static std::vector<TMiniMapNamePlace> laidOutPlaces;
    static TMiniMapBox laidOutArea, laidOutLand;
    static std::vector<TMiniMapBox> names;
    const TMiniMapBox area = MiniMapNameArea();
    const TMiniMapBox land = MiniMapLandBox();
    const auto sameBox = [](const TMiniMapBox& a, const TMiniMapBox& b) {
        return a.X == b.X && a.Y == b.Y && a.Width == b.Width && a.Height == b.Height;
    };
    const bool unchanged =
        sameBox(area, laidOutArea) && sameBox(land, laidOutLand) && names.size() == places.size() &&
        std::equal(places.begin(), places.end(), laidOutPlaces.begin(), laidOutPlaces.end(),
                   [&](const TMiniMapNamePlace& a, const TMiniMapNamePlace& b) {
                       return sameBox(a.Icon, b.Icon) && a.Gap == b.Gap && a.Width == b.Width &&
                              a.Height == b.Height && a.Claim == b.Claim;
                   });
    if (!unchanged) {
        names = LayOutMiniMapNames(places, area, land);
        laidOutPlaces = places;
        laidOutArea = area;
        laidOutLand = land;
    }
    m.NamesDrawn.clear();
    for (size_t k = 0; k < shown.size(); k++) {
        if (labels[k] != nullptr && names[k].Width > 0) {
            DrawMiniMapNameShadow(shown[k], names[k], land, scene);
            labels[k]->X = names[k].X;
            labels[k]->Y = names[k].Y;
            labels[k]->Draw(scene);
            m.NamesDrawn.emplace_back(shown[k], TMiniMapBox{names[k].X, names[k].Y, labels[k]->Width, labels[k]->Height});
        }
        DrawMiniMapIcon(m.Icons[shown[k]]);
    }
    if (m.ShowCoats != 0)
        for (size_t i = 0; i < m.Icons.size(); i++)
            if (m.Icons[i].Visible != 0)
                DrawMiniMapCoat(MiniMapIconCoat(i), m.Icons[i]);
    // The tracked quests' markers inside the viewport.
    for (const TEventStructure& entry : JournalState.QuestEntries) {
        if (entry.Tracked == 0)
            continue;
        for (const TQuestMarker& marker : entry.Markers) {
            if (marker.Kind != QuestMarkerArmy && marker.Kind != QuestMarkerBuilding && marker.Kind != QuestMarkerPoint)
                continue;
            const int32_t x = MiniMapScreenX(marker.X), y = MiniMapScreenY(marker.Z);
            if (x >= m.View.X && x < m.View.X + m.View.Width && y >= m.View.Y && y < m.View.Y + m.View.Height) {
                m.QuestMarkers.emplace_back(x, y);
                DrawQuestMarkerEffect(x, y, scene);
                DrawSpriteAt(MiniMapSprites.Quest, x - 12, y - 12, -1);
            }
        }
    }
    if (m.HeroVisible != 0 && MiniMapSprites.Hero >= 0) {
        if (T3D_Sprite* hero = MainRender != nullptr ? MainRender->Sprite_Get(MiniMapSprites.Hero) : nullptr) {
            hero->Clear();
            hero->AddQuad(-1, 32, 32, 0, 0, 0, 0, 1, 1);
            hero->Rotate(16, 16, m.HeroAngle);
        }
        DrawSpriteAt(MiniMapSprites.Hero, m.HeroX - 16, m.HeroY - 16, -1);
    }
    if (m.OutlineShown != 0)
        DrawMiniMapOutline(m);
    if (clip)
        MainRender->ClipRect_Pop(scene);
}

void MiniMapPress(int32_t mouseX, int32_t mouseY)
{
    MiniMapState.DragX = mouseX;
    MiniMapState.DragY = mouseY;
}

void MiniMapRelease()
{
    MiniMapState.DragX = MiniMapState.DragY = -1;
}

bool MiniMapDrag(int32_t mouseX, int32_t mouseY)
{
    TMiniMapState& m = MiniMapState;
    if (m.DragX < 0 || m.Zoom <= 1 || m.View.Width <= 0 || m.View.Height <= 0)
        return false;
    bool moved = false;
    // The picture follows the mouse: the origin moves against it.
    const int32_t dx = m.DragX - mouseX, dy = m.DragY - mouseY;
    if (std::abs(dx) > m.Zoom) {
        m.OriginX += MiniMapRint(static_cast<double>(dx) / m.View.Width * m.TextureSize / m.Zoom);
        moved = true;
    }
    if (std::abs(dy) > m.Zoom) {
        m.OriginY += MiniMapRint(static_cast<double>(dy) / m.View.Height * m.TextureSize / m.Zoom);
        moved = true;
    }
    if (!moved)
        return false;
    ClampMiniMapOrigin();
    m.DragX = mouseX;
    m.DragY = mouseY;
    UpdateMiniMapView();
    return true;
}

void JournalScreen_CreateMiniMap()
{
    // Sprites and labels made for an earlier renderer are not this one's.
    FreeMiniMapNames();
    MiniMapSprites.Frames.clear();
    MiniMapSprites.Sheet = InterfaceFolder + "Journal\\AllMapIcons.tga";
    if (!FileExistsMask(MiniMapSprites.Sheet))
        MiniMapSprites.Sheet.clear();
    MiniMapSprites.Backing = LoadMiniMapSprite("Journal\\Map_icon_bkg.tga");
    MiniMapSprites.Hero = LoadMiniMapSprite("Common\\Hero.tga");
    MiniMapSprites.Quest = LoadMiniMapSprite("Common\\Quest.tga");
    MiniMapSprites.Outline = LoadMiniMapSprite("Journal\\minimap_trapezoid.tga");
    MiniMapSprites.Picture = LoadMiniMapSprite("Journal\\Map_bkg.tga");
    MiniMapSprites.Paper = -1;
    MiniMapSprites.ShaderReset = -1;
    MiniMapSprites.PixelShader = -1;
    if (T3D_Sprite* picture = MainRender != nullptr ? MainRender->Sprite_Get(MiniMapSprites.Picture) : nullptr) {
        MiniMapSprites.Paper = picture->Texture;
        MiniMapSprites.ShaderReset = NewInterfaceSprite();
        if (T3D_Sprite* reset = MainRender->Sprite_Get(MiniMapSprites.ShaderReset)) {
            reset->AddQuad(0, 1, 1, 0, 0, 0, 0, 1, 1);
            reset->SetStageTexture(MiniMapSprites.Paper, 0, 1);
            reset->SetStageTexture(-1, 1, 1);
        }
    }
    FreeParticleEffect(MiniMapSprites.QuestEffect);
    MiniMapSprites.QuestEffectStarted = false;
    const std::string effect = InterfaceFolder + "Windows\\Journal\\2DEffects\\QuestMap.Psi";
    if (MainRender != nullptr && FileExistsMask(effect))
        LoadParticleEffect(effect, InterfaceShadersFolder + "Sprite_VS.bin", InterfaceShadersFolder + "Sprite_PS.bin",
                           GUIVirtualSize.TargetName, MiniMapSprites.QuestEffect);
}
