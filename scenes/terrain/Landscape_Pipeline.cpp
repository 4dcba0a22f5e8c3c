#include "scenes/terrain/Landscape_Pipeline.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <thread>

#include "model/Support.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "render/QX9_Render_Passes.h"
#include "render/QX9_Render_Scenes.h"
#include "render/QX9_Render_StateKey.h"
#include "render/resources/QX9_Render_Meshes.h"
#include "render/resources/QX9_Render_Textures.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/Duskmarch_ScenePasses.h"
#include "scenes/terrain/Landscape_Camera.h"
#include "scenes/terrain/Landscape_Daylight.h"
#include "scenes/terrain/Landscape_Models.h"

TMapTargets MapTargets;

uint32_t MapPipeBuilds = 0;

namespace {

// The view and world of the passes that draw in map coordinates.
TMatrix4 MapIdentity = IdentityMatrix;

// The thread that built the pipeline: the one that may perform deferred
// uploads itself.
std::thread::id PipelineThread;

// What each pass leaves out. Every pass skips the grids but "MAP_INDEX";
// the sun's depth and the pictures skip the invisible building parts; the
// picks see the ground (CP_XYZ) or the models and armies (CP_INDEX); the
// index image sees the buildings, their invisible parts and the objects.
constexpr uint32_t DepthMask =
    MAP_GROUP_GRIDS | MAP_GROUP_SPARE_200 | MAP_GROUP_SPARE_800 | MAP_GROUP_FOOTPRINTS | MAP_GROUP_ROUTE;
constexpr uint32_t PickXYZMask = MAP_GROUP_MODELS | MAP_GROUP_TREES | MAP_GROUP_GRASS | MAP_GROUP_ARMIES |
                                 MAP_GROUP_OBJECTS | MAP_GROUP_GRIDS | MAP_GROUP_SPARE_200 | MAP_GROUP_SPARE_400 |
                                 MAP_GROUP_SPARE_800 | MAP_GROUP_COLLISION | MAP_GROUP_ROUTE;
constexpr uint32_t PickIndexMask = MAP_GROUP_TREES | MAP_GROUP_GRASS | MAP_GROUP_TERRAIN | MAP_GROUP_OBJECTS |
                                   MAP_GROUP_GRIDS | MAP_GROUP_SPARE_400 | MAP_GROUP_SPARE_800 | MAP_GROUP_FOOTPRINTS |
                                   MAP_GROUP_ROUTE;
constexpr uint32_t MapIndexMask = MAP_GROUP_MODELS | MAP_GROUP_TREES | MAP_GROUP_GRASS | MAP_GROUP_TERRAIN |
                                  MAP_GROUP_ARMIES | MAP_GROUP_GRIDS | MAP_GROUP_SPARE_200 | MAP_GROUP_SPARE_400 |
                                  MAP_GROUP_SPARE_800 | MAP_GROUP_ROUTE;
constexpr uint32_t MapHeightMask = MAP_GROUP_ARMIES | MAP_GROUP_GRIDS | MAP_GROUP_SPARE_200 | MAP_GROUP_SPARE_400 |
                                   MAP_GROUP_SPARE_800 | MAP_GROUP_FOOTPRINTS | MAP_GROUP_ROUTE;
constexpr uint32_t EarlyZMask = MAP_GROUP_GRASS | MAP_GROUP_GRIDS | MAP_GROUP_FOOTPRINTS | MAP_GROUP_ROUTE;
constexpr uint32_t MainMask = MAP_GROUP_GRIDS | MAP_GROUP_FOOTPRINTS;
// Added for the mini-map picture: no armies, grids or route.
constexpr uint32_t MiniMapHiddenMask = MAP_GROUP_ARMIES | MAP_GROUP_GRIDS | MAP_GROUP_SPARE_200 | MAP_GROUP_ROUTE;
static_assert(DepthMask == 0x7AC0 && PickXYZMask == 0x6EF7 && PickIndexMask == 0x7CEE && MapIndexMask == 0x4EDF &&
              MapHeightMask == 0x7ED0 && EarlyZMask == 0x70C4 && MainMask == 0x30C0 && MiniMapHiddenMask == 0x42D0);

constexpr int32_t ShadeFlat = 0;
constexpr int32_t ShadeGouraud = 0x40;
constexpr int32_t FilterPoint = 0;
constexpr int32_t CullNone = 0;
constexpr int32_t AlphaOpaque = static_cast<int32_t>(RSK_ALPHA_OPAQUE);
constexpr uint32_t ClearAll = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;

// The "MAP" scene's passes in render order; "GUI" only with a virtual GUI
// size. CP_XYZ and CP_INDEX draw the picking, MAP_INDEX and MAP_HEIGHT the
// one-shot images of the map, "PIPE" is never drawn: it only builds the
// visible list the camera passes share.
std::vector<TScenePass> MapPasses(const TRenderSettings& rs)
{
    const std::string& folder = LandscapeShadersFolder;
    const TPassConstantName proj{CONSTANT_VERTEX, 0, "Proj", 4};
    const TPassConstantName world{CONSTANT_VERTEX, 4, "WORLD", 4};
    const TPassConstantName cpIndex{CONSTANT_PIXEL, 1, "_CpIndex", 1};
    // The time reaches only the instances that move with it (swaying plants,
    // rippling water) as constants of their own, and only in the view: kept
    // out of the scene's constants and the sun depth's, a frame of the
    // paused map redraws where those are, not the whole view, and leaves the
    // sun depth as it is.
    const TPassConstantName time{CONSTANT_VERTEX, 29, "v_Time", 1};
    std::vector<TScenePass> passes;
    {
        TScenePass& p = passes.emplace_back();
        p.Name = "1DEPTH";
        p.Format = D3DFMT_R32F, p.DepthFormat = D3DFMT_D16, p.Width = p.Height = rs.ShadowMapSize;
        p.Clear = ClearAll;
        p.OwnView = true, p.World = &MapCamera.LightView, p.Projection = &MapCamera.LightProjection;
        p.VertexShader = folder + "Shadow_VS.bin", p.PixelShader = folder + "Shadow_PS.bin";
        p.Constants = {proj,
                       world,
                       {CONSTANT_VERTEX, 8, "_vView", 1},
                       {CONSTANT_VERTEX, 16, "Camera", 4},
                       {CONSTANT_VERTEX, 28, "LightP", 1},
                       PassJointNames};
        p.ExcludeMask = DepthMask;
        p.States = {{RSK_SHADING, ShadeFlat},
                    {RSK_DEPTHTEST, 1},
                    {RSK_DEPTHWRITE, 1},
                    {RSK_COLORWRITE, 1},
                    {RSK_FILTER(0), rs.TextureFilter}};
        p.StageZero = 1;
        p.Enabled = true;
    }
    for (const bool xyz : {true, false}) {
        TScenePass& p = passes.emplace_back();
        p.Name = xyz ? "CP_XYZ" : "CP_INDEX";
        p.Format = xyz ? D3DFMT_A16B16G16R16 : D3DFMT_R5G6B5, p.DepthFormat = D3DFMT_D16;
        p.Width = p.Height = rs.PickingSize;
        p.Clear = ClearAll;
        p.View = &MapCamera.Camera, p.World = &MapCamera.LookMatrix, p.Projection = &MapCamera.Projection;
        p.VertexShader = folder + "Picking_VS.bin";
        p.PixelShader = folder + (xyz ? "Picking_XYZ_PS.bin" : "Picking_Index_PS.bin");
        if (xyz)
            p.Constants = {proj, world, {CONSTANT_VERTEX, 11, "Inv_Camera", 4}, PassJointNames};
        else
            p.Constants = {proj, cpIndex, PassJointNames};
        p.ExcludeMask = xyz ? PickXYZMask : PickIndexMask;
        p.States = {{RSK_SHADING, ShadeFlat}};
        if (xyz)
            p.States.push_back({RSK_ALPHAMODE, AlphaOpaque});
        p.States.insert(p.States.end(), {{RSK_DEPTHTEST, 1}, {RSK_DEPTHWRITE, 1}, {RSK_COLORWRITE, 1}});
        if (!xyz)
            p.States.push_back({RSK_FILTER(0), FilterPoint});
        p.StageZero = 0;
        p.FromPipe = true;
    }
    {
        TScenePass& p = passes.emplace_back();
        p.Name = "MAP_INDEX";
        // Drawn without a depth test, so without a depth surface: the
        // loading worker would clear one as large as the index for nothing.
        p.Format = D3DFMT_R5G6B5, p.DepthFormat = 0, p.Width = p.Height = rs.MapIndexSize;
        p.Clear = D3DCLEAR_TARGET;
        p.View = &MapIdentity, p.World = &MapIdentity, p.OwnProjection = true; // RenderMapIndex sets it
        p.VertexShader = folder + "Picking_VS.bin", p.PixelShader = folder + "Picking_Index_PS.bin";
        p.Constants = {proj, cpIndex};
        p.ExcludeMask = MapIndexMask;
        // Footprints count whichever way their faces turn in this view.
        p.States = {{RSK_SHADING, ShadeFlat}, {RSK_CULL, CullNone}, {RSK_DEPTHTEST, 0},
                    {RSK_DEPTHWRITE, 0},      {RSK_COLORWRITE, 1},  {RSK_FILTER(0), FilterPoint}};
        p.ViewportSize = rs.MapIndexSize;
        p.StageZero = 0;
    }
    {
        TScenePass& p = passes.emplace_back();
        p.Name = "MAP_HEIGHT";
        p.Format = D3DFMT_R32F, p.DepthFormat = D3DFMT_D16, p.Width = p.Height = rs.MapHeightSize;
        p.Clear = ClearAll;
        p.View = &MapIdentity, p.World = &MapIdentity, p.OwnProjection = true;
        p.VertexShader = folder + "Height_VS.bin", p.PixelShader = folder + "Height_PS.bin";
        p.Constants = {proj};
        p.ExcludeMask = MapHeightMask;
        p.States = {{RSK_ALPHAMODE, AlphaOpaque}, {RSK_SHADING, ShadeGouraud}, {RSK_CULL, CullNone},
                    {RSK_DEPTHTEST, 1},           {RSK_DEPTHWRITE, 1},         {RSK_COLORWRITE, 1}};
        p.ViewportSize = 1024; // not the target's whole size
        p.StageZero = 0;
    }
    {
        TScenePass& p = passes.emplace_back();
        p.Name = "EARLY_Z";
        p.DepthFormat = D3DFMT_D24S8;
        p.Clear = D3DCLEAR_ZBUFFER;
        p.View = &MapCamera.Camera, p.World = &MapCamera.LookMatrix, p.Projection = &MapCamera.Projection;
        p.Constants = {proj, {CONSTANT_VERTEX, 8, "_vView", 1}, PassJointNames};
        p.ExcludeMask = EarlyZMask;
        p.States = {{RSK_SHADING, ShadeGouraud},
                    {RSK_DEPTHTEST, 1},
                    {RSK_DEPTHWRITE, 1},
                    {RSK_COLORWRITE, 0},
                    {RSK_FILTER(0), rs.TextureFilter}};
        p.StageZero = 1;
        p.Enabled = rs.EarlyZ != 0;
        p.FromPipe = true;
    }
    if (GUIVirtualSize.Flag != 0)
        passes.push_back(ScreenGUIPass());
    {
        TScenePass& p = passes.emplace_back();
        p.Name = "MAIN";
        p.DepthFormat = D3DFMT_D24S8;
        p.Clear = rs.EarlyZ != 0 ? D3DCLEAR_TARGET : ClearAll;
        p.View = &MapCamera.Camera, p.World = &MapCamera.LookMatrix, p.Projection = &MapCamera.Projection;
        p.VertexShader = folder + "Object_VS.bin", p.PixelShader = folder + "Object_PS.bin";
        p.Textures = {{"1DEPTH", 3, 1}};
        p.Constants = {
            proj,
            world,
            {CONSTANT_VERTEX, 8, "_vView", 1},
            {CONSTANT_VERTEX, 9, "LightL", 1},
            {CONSTANT_VERTEX, 10, "LightO", 1},
            {CONSTANT_VERTEX, 11, "Inv_Camera", 4},
            {CONSTANT_VERTEX, 15, "v_Sky", 1},
            {CONSTANT_VERTEX, 16, "Shadow", 4},
            {CONSTANT_VERTEX, 28, "LightP", 1},
            time,
        };
        p.Constants.insert(p.Constants.end(), LightingConstantNames.begin(), LightingConstantNames.end());
        p.Constants.insert(p.Constants.end(), {
                                                  {CONSTANT_PIXEL, 12, "Cascad1_XY", 1},
                                                  {CONSTANT_PIXEL, 15, "Proj_pixel", 4},
                                                  {CONSTANT_PIXEL, 19, "clr_Fog_str", 1},
                                                  {CONSTANT_PIXEL, 20, "clr_All_str", 1},
                                                  PassJointNames,
                                              });
        p.ExcludeMask = MainMask;
        p.States = {{RSK_SHADING, ShadeGouraud},
                    {RSK_DEPTHTEST, 1},
                    {RSK_DEPTHWRITE, rs.EarlyZ != 0 ? 0 : 1},
                    {RSK_COLORWRITE, 1}};
        for (uint32_t stage = 0; stage <= 2; stage++)
            p.States.push_back({RSK_FILTER(stage), rs.TextureFilter});
        // The sun depth map is read texel by texel: filtering would blend a
        // caster's depth with the ground's behind it before the shadow test
        // (a 32-bit float target is not filterable where the game was made
        // to run), and an anisotropic read of it costs the software
        // rasteriser most of a frame.
        p.States.push_back({RSK_FILTER(3), FilterPoint});
        p.Draw2D = GUIVirtualSize.Flag != 0 ? 0 : 1;
        p.Enabled = true;
        p.FromPipe = true;
    }
    {
        TScenePass& p = passes.emplace_back();
        p.Name = "PIPE";
        p.DepthFormat = D3DFMT_D24S8;
        p.View = &MapCamera.Camera, p.World = &MapCamera.LookMatrix, p.Projection = &MapCamera.Projection;
        p.Constants = {proj, world};
    }
    return passes;
}

void SetPassEnabled(const std::string& name, bool enabled)
{
    if (T3D_Scene* scene = MapScene())
        if (scene->FindPass(name) != nullptr)
            scene->EnablePass(name, enabled ? 1 : 0);
}

bool HasGUIPass()
{
    return MapPass("GUI") != nullptr;
}

void RebuildPipe()
{
    if (T3D_RenderPass* pipe = MapPass("PIPE")) {
        pipe->BuildPipeline();
        ++MapPipeBuilds;
    }
}

// Waits for (or performs) the deferred uploads the render needs: the chunk
// and plant meshes the loading worker has just queued.
void FlushUploads()
{
    if (MainRender == nullptr)
        return;
    if (std::this_thread::get_id() == PipelineThread) {
        while (!MainRender->UploadQueue_Empty())
            MainRender->UploadQueue_Process(10000000);
        return;
    }
    while (!MainRender->UploadQueue_Empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// A one-shot image (the mini-map, the backdrop) is drawn whole by every
// pass for the time the object lives. A pass's kept picture of its static
// groups serves the target the pass draws every frame: made for a one-shot
// target of another size it would stay that size, and the view, which never
// matches it, would be drawn whole in every frame after.
class TWholeOneShot {
public:
    explicit TWholeOneShot(T3D_Scene& scene)
    {
        for (T3D_RenderPass* pass : scene.Passes)
            if (pass != nullptr && pass->StaticGroups != 0) {
                Kept.emplace_back(pass, pass->StaticGroups);
                pass->StaticGroups = 0;
            }
    }
    ~TWholeOneShot()
    {
        for (const auto& [pass, groups] : Kept)
            pass->StaticGroups = groups;
    }
    TWholeOneShot(const TWholeOneShot&) = delete;
    TWholeOneShot& operator=(const TWholeOneShot&) = delete;

private:
    std::vector<std::pair<T3D_RenderPass*, uint32_t>> Kept;
};

// Whether the view's picture in the back buffer can go to the top part of
// the backdrop as it is: the same format, as wide, no taller.
bool BackdropTakesTheView()
{
    const T3D_Texture* backdrop = MainRender != nullptr ? TextureAt(*MainRender, MapTargets.Backdrop) : nullptr;
    T3D_RenderPass* main = MapPass("MAIN");
    D3DSURFACE_DESC view, into;
    return backdrop != nullptr && backdrop->Surface != nullptr && main != nullptr && main->TargetTexture < 0 &&
           MainRender->BackBuffer != nullptr && MainRender->BackBuffer->GetDesc(&view) == D3D_OK &&
           backdrop->Surface->GetDesc(&into) == D3D_OK && view.Format == into.Format && view.Width == into.Width &&
           view.Height <= into.Height;
}

// The back buffer's view into the top part of the backdrop; the rows below
// get the colour the view clears to, as a drawing of the view there leaves
// them.
void CopyViewToBackdrop(uint32_t clearColor)
{
    std::lock_guard<TCriticalSection> lock(RenderLock);
    IDirect3DDevice9* device = MainRender->Device;
    const T3D_Texture* backdrop = TextureAt(*MainRender, MapTargets.Backdrop);
    D3DSURFACE_DESC view, into;
    MainRender->BackBuffer->GetDesc(&view);
    backdrop->Surface->GetDesc(&into);
    const int32_t width = static_cast<int32_t>(into.Width), height = static_cast<int32_t>(view.Height);
    if (into.Height > view.Height) {
        // A colour clear: no depth storage is made for it.
        device->SetRenderTarget(0, backdrop->Surface);
        device->SetDepthStencilSurface(nullptr);
        const D3DRECT below{0, height, width, static_cast<int32_t>(into.Height)};
        device->Clear(1, &below, D3DCLEAR_TARGET, clearColor, 1, 0);
        device->SetRenderTarget(0, MainRender->BackBuffer);
        device->SetDepthStencilSurface(MainRender->DepthSurface);
    }
    const TRect placed{0, 0, width, height};
    D3D9_CopyTarget(device, MainRender->BackBuffer, backdrop->Surface, &placed);
}

} // namespace

T3D_Scene* MapScene()
{
    return MainRender != nullptr ? MainRender->Scene_Find("MAP") : nullptr;
}

T3D_RenderPass* MapPass(const std::string& name)
{
    T3D_Scene* scene = MapScene();
    return scene != nullptr ? scene->FindPass(name) : nullptr;
}

void MapIndexProjection(int32_t size, int32_t n, TMatrix4& out)
{
    const float s = static_cast<float>(size);
    const float half = 1.0f / (2.0f * s);
    out = ZeroMatrix;
    out.e[0] = 4.0f / s; // clip x from x
    out.e[3] = half - 1.0f;
    out.e[6] = 4.0f / s; // clip y from z
    out.e[7] = 2.0f * (s - 2.0f * static_cast<float>(n)) / s - 1.0f - half;
    out.e[11] = 0.5f;
    out.e[15] = 1.0f;
}

TMiniMapCover MiniMapCover(int32_t mapSizeMinus1)
{
    if (mapSizeMinus1 > 256)
        return {128, mapSizeMinus1 - 256};
    return {0, std::max(mapSizeMinus1, 0)};
}

void MiniMapProjection(float scale, int32_t n, TMatrix4& out)
{
    const float fn = static_cast<float>(n);
    // Both covers are centred on the map, so only their width matters here.
    const float m = static_cast<float>(std::max(MiniMapCover(n).Span, 1));
    out = ZeroMatrix;
    out.e[0] = 2.0f * scale / m;
    out.e[3] = -scale * fn / m;
    out.e[6] = 2.0f * scale / m;
    out.e[7] = -scale * fn / m;
    out.e[9] = -0.01f;
    out.e[11] = 0.999f;
    out.e[15] = 1.0f;
}

void CreateMapPipeline(int32_t viewWidth, int32_t viewHeight)
{
    if (MainRender == nullptr)
        return;
    PipelineThread = std::this_thread::get_id();
    const TRenderSettings& rs = RenderSettings;
    MapCamera.ScreenWidth = rs.ScreenWidth;
    MapCamera.ScreenHeight = rs.ScreenHeight;
    T3D_Scene& scene = *MainRender->Scene_Get(MainRender->Scene_Add("MAP"));
    AddScenePasses(scene, MapPasses(rs), MAP_SHADER_GROUPS);
    // The sun depth of what stands still (land, water, plants, buildings,
    // map objects) is kept while the sun, the shadow fit and they stay; the
    // armies are drawn over a copy of it, so an idling army costs its own
    // rectangles only. The plants cast their shadow at rest and the water
    // its depth without ripples (the time reaches the view only), so they
    // stay in the kept picture: drawn over its copy they would win every tie
    // of depth with the land at the shore, where a whole drawing gives it to
    // whichever comes last in its order. The static casters' depth shaders
    // do not read "_vView".
    if (T3D_RenderPass* depth = scene.FindPass("1DEPTH")) {
        depth->StaticGroups = MAP_GROUP_TERRAIN | MAP_GROUP_MODELS | MAP_GROUP_OBJECTS | MAP_GROUP_TREES | MAP_GROUP_GRASS;
        depth->AnimatedAtRest = 1;
        depth->StaticIgnored = {"_vView"};
    }
    // The view keeps a picture of what stands still (land, buildings, map
    // objects) while the camera, the sun and they stay: a frame in which
    // only the plants sway, the water ripples and the armies idle copies it
    // where those are and draws them over it. The sun depth changes only
    // under the armies, and there the land is drawn again into the picture.
    // The land reads the sun's depth as a gathered 2 x 2 block: a changed
    // texel reaches the points of its neighbours too.
    if (T3D_RenderPass* main = scene.FindPass("MAIN")) {
        main->StaticGroups = MAP_GROUP_TERRAIN | MAP_GROUP_MODELS | MAP_GROUP_OBJECTS;
        main->SampleReach = 1;
    }
    // Both passes a frame draws lay a kept picture of their static part, so
    // a part costs the moving entries in it however large it is, and a
    // whole drawing would draw the static part again too.
    scene.PartLimit = 100;

    scene.Constants.Add(CONSTANT_VERTEX, 16, "Camera", MapCamera.Camera.e, MAP_SHADER_GROUPS);
    scene.Constants.Add(CONSTANT_VERTEX, 11, "Inv_Camera", MapCamera.InverseCamera.e, MAP_SHADER_GROUPS);
    scene.Constants.Add(CONSTANT_VERTEX, 16, "Shadow", MapCamera.Shadow.e, MAP_SHADER_GROUPS);

    const float h = 0.5f + 0.5f / static_cast<float>(rs.PixelMatrixSize);
    TMatrix4 scaling, translation;
    MatrixScaling(scaling, 0.5f, -0.5f, 1);
    MatrixTranslation(translation, h, h, 0);
    MatrixMultiply(scaling, translation, MapCamera.PixelMatrix);

    SetMapViewport(viewWidth, viewHeight);
    MapTargets.PickXYZ = scene.FindPass("CP_XYZ")->TargetTexture;
    MapTargets.PickIndex = scene.FindPass("CP_INDEX")->TargetTexture;
    MapTargets.MapIndex = scene.FindPass("MAP_INDEX")->TargetTexture;
    MapTargets.MapHeight = scene.FindPass("MAP_HEIGHT")->TargetTexture;
    MapTargets.PickXYZReadBack = MainRender->Texture_Create(TEXTURE_OFFSCREEN, rs.PickingSize, rs.PickingSize, 1,
                                                            D3DFMT_A16B16G16R16, D3DFMT_D24S8);
    MapTargets.PickIndexReadBack =
        MainRender->Texture_Create(TEXTURE_OFFSCREEN, rs.PickingSize, rs.PickingSize, 1, D3DFMT_R5G6B5, D3DFMT_D24S8);
    MapTargets.Backdrop = MainRender->Texture_Create(TEXTURE_RENDERTARGET, rs.ScreenWidth, rs.ScreenWidth, 1,
                                                     D3DFMT_X8R8G8B8, D3DFMT_D24S8);
    MapTargets.MiniMap = MainRender->Texture_Create(TEXTURE_RENDERTARGET, rs.MiniMapSize, rs.MiniMapSize, 1,
                                                    D3DFMT_X8R8G8B8, D3DFMT_D24S8);
    MapTargets.MapIndexReadBack =
        MainRender->Texture_Create(TEXTURE_OFFSCREEN, rs.MapIndexSize, rs.MapIndexSize, 1, D3DFMT_R5G6B5, D3DFMT_D24S8);
    MapTargets.MapHeightReadBack =
        MainRender->Texture_Create(TEXTURE_OFFSCREEN, rs.MapHeightSize, rs.MapHeightSize, 1, D3DFMT_R32F, D3DFMT_D24S8);
}

void SetMapViewport(int32_t viewWidth, int32_t viewHeight)
{
    MapCamera.ViewWidth = viewWidth;
    MapCamera.ViewHeight = viewHeight;
    T3D_Scene* scene = MapScene();
    if (scene == nullptr)
        return;
    const TRenderSettings& rs = RenderSettings;
    if (T3D_RenderPass* p = scene->FindPass("1DEPTH"))
        p->SetViewport(0, 0, rs.ShadowMapSize, rs.ShadowMapSize, "Proj");
    for (const char* name : {"CP_XYZ", "CP_INDEX"})
        if (T3D_RenderPass* p = scene->FindPass(name))
            p->SetViewport(0, 0, rs.PickingSize, rs.PickingSize, "Proj");
    const int32_t left = (rs.ScreenWidth - viewWidth) / 2;
    const int32_t top = (rs.ScreenHeight - viewHeight) / 2;
    const TRect view{left, top, left + viewWidth, top + viewHeight};
    for (const char* name : {"MAIN", "PIPE"})
        if (T3D_RenderPass* p = scene->FindPass(name))
            p->SetViewport(view.Left, view.Top, view.Right, view.Bottom, "Proj");
    scene->SetPresentRects(view, TRect{0, 0, viewWidth, viewHeight});
}

void InvalidateMapPasses()
{
    for (const char* name : {"1DEPTH", "PIPE", "MAIN", "EARLY_Z", "CP_XYZ", "CP_INDEX"})
        if (T3D_RenderPass* p = MapPass(name))
            p->Invalidate();
}

void RebuildMapPipe()
{
    InvalidateMapPasses();
    RebuildPipe();
}

void SetMapPassTarget(const std::string& passName, int32_t texture)
{
    T3D_RenderPass* pass = MapPass(passName);
    if (pass == nullptr)
        return;
    pass->TargetTexture = texture;
    if (texture != -1)
        pass->SetDraw2D(0);
}

void SetMapPassBackdropTarget(const std::string& passName, int32_t texture)
{
    SetMapPassTarget(passName, texture);
    T3D_RenderPass* pass = MapPass(passName);
    if (pass == nullptr)
        return;
    if (texture == -1) {
        pass->TargetAdjust = 0;
        return;
    }
    const float w = static_cast<float>(std::max(RenderSettings.ScreenWidth, 1));
    const float ratio = static_cast<float>(RenderSettings.ScreenHeight) / w;
    TMatrix4 scaling, translation;
    MatrixScaling(scaling, 1, ratio, 1);
    MatrixTranslation(translation, 0, 1 - ratio, 0);
    MatrixMultiply(scaling, translation, pass->AdjustMatrix);
    pass->TargetAdjust = 1;
}

void RenderMapBackdrop()
{
    T3D_Scene* scene = MapScene();
    if (scene == nullptr)
        return;
    const bool gui = HasGUIPass();
    T3D_RenderPass* main = scene->FindPass("MAIN");
    T3D_SceneMesh* quad = gui ? scene->GetMesh(MapGUIQuad) : nullptr;
    const uint8_t quadVisible = quad != nullptr ? quad->Visible : 0;
    const uint8_t mainDraw2D = main != nullptr ? main->Draw2D : 0;
    if (!gui && main != nullptr)
        main->SetDraw2D(0);
    SetPassEnabled("1DEPTH", false);
    if (gui) {
        SetPassEnabled("GUI", false);
        if (quad != nullptr)
            quad->Visible = 0;
        InvalidateMapPasses();
        RebuildPipe();
    }
    // The view is drawn in its own target, the back buffer, which the
    // window opening over the map draws over in its first frame: what stands
    // still comes from the view's kept picture when that is current (the
    // same camera, sun depth and instances as the view's last frame), and
    // only what moves is drawn again. Its picture then goes to the top part
    // of the backdrop. A back buffer of another format than the backdrop's
    // (a full screen's) draws the backdrop itself instead.
    const bool inView = BackdropTakesTheView();
    if (!inView) {
        SetMapPassBackdropTarget("EARLY_Z", MapTargets.Backdrop);
        SetMapPassBackdropTarget("MAIN", MapTargets.Backdrop);
    }
    {
        std::optional<TWholeOneShot> whole;
        if (!inView)
            whole.emplace(*scene);
        scene->Render(false);
    }
    if (inView)
        CopyViewToBackdrop(main != nullptr ? main->ClearColor : 0xFF000000u);
    // The backdrop's depth served only this drawing (or the clear below the
    // copied view); the blur reads its colour.
    ReleaseTargetStorage(*MainRender, MapTargets.Backdrop, false);
    SetMapPassBackdropTarget("EARLY_Z", -1);
    SetMapPassBackdropTarget("MAIN", -1);
    if (main != nullptr)
        main->SetDraw2D(mainDraw2D);
    SetPassEnabled("1DEPTH", true);
    if (gui) {
        SetPassEnabled("GUI", true);
        if (quad != nullptr)
            quad->Visible = quadVisible;
        InvalidateMapPasses();
        RebuildPipe();
    }
    BindBlurToMapBackdrop();
}

void BindBlurToMapBackdrop()
{
    if (MainRender == nullptr || MapTargets.Backdrop < 0)
        return;
    T3D_Scene* flat = MainRender->Scene_Find("2D");
    T3D_RenderPass* blur = flat != nullptr ? flat->FindPass("BLUR") : nullptr;
    if (blur == nullptr)
        return;
    // One source on stage 0: the battle menu points the pass at its own
    // picture, which must not stay behind the map's.
    auto& stages = blur->StageTextures;
    stages.erase(std::remove_if(stages.begin(), stages.end(),
                                [](const T3D_PassStageTexture& s) {
                                    return s.Stage == 0 && s.TextureIndex != MapTargets.Backdrop;
                                }),
                 stages.end());
    blur->SetTextureIndex(MapTargets.Backdrop, 0, 1, 0xFFFFFFFFu);
    // The backdrop is screen width square; the map fills its top part.
    blur->SetScreenProjection(1);
    blur->Invalidate();
}

std::vector<IDirect3DResource9*> MapDeviceResources()
{
    std::vector<IDirect3DResource9*> resources;
    T3D_Scene* scene = MapScene();
    if (scene == nullptr)
        return resources;
    std::vector<int32_t> targets = {MapTargets.MiniMap, MapTargets.Backdrop};
    // The one-shot images are left alone: the loading worker draws the
    // map's index with a context of its own. The picking targets get their
    // storage when the pointer first asks what lies under it: the first
    // frame does not pick, and the pointer may never rest over the view.
    for (int32_t p = 0; p < scene->PassCount; p++)
        if (const T3D_RenderPass* pass = scene->Passes[static_cast<size_t>(p)])
            if (pass->Name != "MAP_INDEX" && pass->Name != "MAP_HEIGHT" && pass->Name != "CP_XYZ" &&
                pass->Name != "CP_INDEX")
                targets.push_back(pass->TargetTexture);
    for (const int32_t target : targets) {
        const T3D_Texture* texture = target >= 0 ? TextureAt(*MainRender, target) : nullptr;
        if (texture == nullptr || texture->RenderTarget == 0)
            continue;
        // The backdrop's depth serves only a drawing of the whole view into
        // it, which a back buffer of its format never needs; such a drawing
        // makes it and lets it go again.
        IDirect3DSurface9* depth = target == MapTargets.Backdrop ? nullptr : texture->DepthSurface;
        for (IDirect3DResource9* part : {static_cast<IDirect3DResource9*>(texture->Texture),
                                         static_cast<IDirect3DResource9*>(depth)})
            if (part != nullptr)
                resources.push_back(part);
    }
    for (const std::vector<TIntArray>* library : {&BuildingModelMeshes, &ObjectModelMeshes})
        for (const TIntArray& meshes : *library)
            for (const int32_t slot : meshes) {
                const T3D_Mesh* mesh = MainRender->Mesh_Get(slot);
                if (mesh == nullptr)
                    continue;
                for (const T3D_MeshStageTexture& stage : mesh->StageTextures) {
                    const T3D_Texture* texture = TextureAt(*MainRender, stage.TextureSlot);
                    if (texture != nullptr && texture->Texture != nullptr)
                        resources.push_back(texture->Texture);
                }
            }
    // A texture several meshes share is listed again: its second PreLoad
    // finds nothing to do.
    return resources;
}

bool MiniMapSunTexels(int32_t size, TRect& texels)
{
    // The top view's projection takes x to clip x, z to clip y and y to the
    // depth, each on its own: the box of what it shows comes from each row.
    const float* p = MapCamera.Projection.e;
    if (p[0] == 0 || p[6] == 0 || p[9] == 0 || p[1] != 0 || p[2] != 0 || p[4] != 0 || p[5] != 0 || p[8] != 0 ||
        p[10] != 0 || p[12] != 0 || p[13] != 0 || p[14] != 0 || p[15] != 1)
        return false;
    const float xs[2] = {(-1 - p[3]) / p[0], (1 - p[3]) / p[0]};
    const float zs[2] = {(-1 - p[7]) / p[6], (1 - p[7]) / p[6]};
    const float ys[2] = {-p[11] / p[9], (1 - p[11]) / p[9]};
    TMatrix4 light;
    MatrixMultiply(MapCamera.LightView, MapCamera.LightProjection, light);
    const float* m = light.e;
    float low[2] = {}, high[2] = {};
    for (int corner = 0; corner < 8; corner++) {
        const float x = xs[corner & 1], z = zs[(corner >> 1) & 1], y = ys[(corner >> 2) & 1];
        const float w = m[12] * x + m[13] * y + m[14] * z + m[15];
        if (!(w > 0))
            return false;
        const float at[2] = {((m[0] * x + m[1] * y + m[2] * z + m[3]) / w + 1) / 2,
                             1 - ((m[4] * x + m[5] * y + m[6] * z + m[7]) / w + 1) / 2};
        for (int k = 0; k < 2; k++) {
            low[k] = corner == 0 ? at[k] : std::min(low[k], at[k]);
            high[k] = corner == 0 ? at[k] : std::max(high[k], at[k]);
        }
    }
    // Two texels more on each side: the lookup's block and the texture
    // matrix's half-texel offset.
    const float s = static_cast<float>(size);
    const auto edge = [&](float v, float grow) {
        const float texel = std::clamp(v * s + grow, 0.0f, s);
        return static_cast<int32_t>(grow < 0 ? std::floor(texel) : std::ceil(texel));
    };
    texels = {edge(low[0], -2), edge(low[1], -2), edge(high[0], 2), edge(high[1], 2)};
    return texels.Left < texels.Right && texels.Top < texels.Bottom;
}

void RenderMiniMapTexture(int32_t size)
{
    T3D_Scene* scene = MapScene();
    if (scene == nullptr)
        return;
    FlushUploads();
    const TRenderSettings& rs = RenderSettings;
    const bool gui = HasGUIPass();
    T3D_RenderPass* main = scene->FindPass("MAIN");
    T3D_RenderPass* pipe = scene->FindPass("PIPE");
    T3D_RenderPass* depth = scene->FindPass("1DEPTH");
    const uint8_t mainDraw2D = main != nullptr ? main->Draw2D : 0;
    const uint8_t pipeDraw2D = pipe != nullptr ? pipe->Draw2D : 0;
    if (gui)
        SetPassEnabled("GUI", false);
    // "PIPE" too: it culls for the passes that copy its visibility, and its
    // bounds are the viewport's share of its own target, which is the
    // screen's unless it is given the mini-map's. A mini-map larger than the
    // screen would have it keep chunks far outside the picture, one smaller
    // would have it drop chunks inside.
    for (const char* name : {"EARLY_Z", "MAIN", "PIPE"})
        SetMapPassTarget(name, MapTargets.MiniMap);

    const char* const masked[] = {"MAIN", "PIPE", "1DEPTH"};
    uint32_t oldMasks[3] = {};
    for (int i = 0; i < 3; i++)
        if (T3D_RenderPass* p = scene->FindPass(masked[i])) {
            oldMasks[i] = p->ExcludeMask;
            p->SetExcludeMask(p->ExcludeMask | MiniMapHiddenMask);
        }
    TRect oldView{};
    std::string oldMatrix;
    if (main != nullptr) {
        oldView = main->ScissorRect;
        oldMatrix = main->CullMatrixName;
    }
    const TRect oldDepthView = depth != nullptr ? depth->ScissorRect : TRect{};
    const std::string oldDepthMatrix = depth != nullptr ? depth->CullMatrixName : std::string();
    for (T3D_RenderPass* p : {main, pipe})
        if (p != nullptr)
            p->SetViewport(0, 0, rs.MiniMapSize, rs.MiniMapSize, "Proj");

    const TMapCamera kept = MapCamera;
    SetMiniMapCamera(size);
    // The sun's fit is made for a view of the screen's shape around the
    // picture: the casters and texels outside what the picture reads are
    // left out (the sun depth's culling and scissor cut to them).
    TRect sunTexels{};
    if (depth != nullptr && MiniMapSunTexels(rs.ShadowMapSize, sunTexels))
        depth->SetViewport(sunTexels.Left, sunTexels.Top, sunTexels.Right, sunTexels.Bottom, "Proj");
    SetMapTime(GameTimeSource != nullptr ? GameTimeSource(true) : GetTimeMs(true));
    UpdateMapLighting();
    scene->UpdateAttachments();
    InvalidateMapPasses();
    RebuildPipe();
    {
        const TWholeOneShot whole(*scene);
        scene->Render(false);
    }
    // The picture stays for the mini-map to show; its depth (16 MB at 2048
    // texels) served the drawing alone, which makes it again next time.
    ReleaseTargetStorage(*MainRender, MapTargets.MiniMap, false);

    for (const char* name : {"EARLY_Z", "MAIN", "PIPE"})
        SetMapPassTarget(name, -1);
    if (pipe != nullptr)
        pipe->SetDraw2D(pipeDraw2D);
    if (!gui && main != nullptr)
        main->SetDraw2D(mainDraw2D);
    if (gui)
        SetPassEnabled("GUI", true);
    for (int i = 0; i < 3; i++)
        if (T3D_RenderPass* p = scene->FindPass(masked[i]))
            p->SetExcludeMask(oldMasks[i]);
    for (T3D_RenderPass* p : {main, pipe})
        if (p != nullptr)
            p->SetViewport(oldView.Left, oldView.Top, oldView.Right, oldView.Bottom, oldMatrix);
    if (depth != nullptr)
        depth->SetViewport(oldDepthView.Left, oldDepthView.Top, oldDepthView.Right, oldDepthView.Bottom,
                           oldDepthMatrix);
    // The camera as it was, and the shadow fit and constants of its view.
    MapCamera = kept;
    UpdateMapShadowCascades(false);
}

void SetMiniMapCamera(int32_t size)
{
    const int32_t n = MapInit.MapSizeMinus1;
    const float m = static_cast<float>(std::max(MiniMapCover(n).Span, 1));
    MapCamera.Distance = 20 * m;
    MapCamera.Yaw = 0;
    MapCamera.Pitch = static_cast<float>(M_PI) / 2;
    MapCamera.FieldOfView = std::atan(0.05f);
    MapCamera.ViewOffset = TVec3{-static_cast<float>(n) / 2, 0, -static_cast<float>(n) / 2};
    UpdateMapShadowCascades(true);
    MapCamera.Camera = IdentityMatrix;
    MapCamera.LookMatrix = IdentityMatrix;
    const float scale =
        size == 0 ? 1.0f : static_cast<float>(size) / static_cast<float>(RenderSettings.MiniMapSize);
    MiniMapProjection(scale, n, MapCamera.Projection);
}

void RenderMapIndex(bool updateAttachments)
{
    T3D_Scene* scene = MapScene();
    T3D_RenderPass* index = MapPass("MAP_INDEX");
    if (scene == nullptr || index == nullptr)
        return;
    // The index alone: the loading worker draws it, and every other pass
    // the scene has enabled (the view, its sun depth, the interface's
    // picture) would be drawn there for nothing, the interface from the
    // worker's thread.
    std::vector<int32_t> paused;
    for (int32_t i = 0; i < scene->PassCount; i++)
        if (scene->PassEnabled[static_cast<size_t>(i)] != 0 && scene->Passes[static_cast<size_t>(i)] != index) {
            scene->EnablePassAt(i, 0);
            paused.push_back(i);
        }
    SetPassEnabled("MAP_INDEX", true);
    MapIndexProjection(RenderSettings.MapIndexSize, MapInit.MapSizeMinus1, *index->ProjPtr);
    if (updateAttachments)
        scene->UpdateAttachments();
    index->Invalidate();
    scene->Render(false);
    for (const int32_t i : paused)
        scene->EnablePassAt(i, 1);
    SetPassEnabled("MAP_INDEX", false);
    MainRender->Texture_CopyRenderTarget(MapTargets.MapIndex, MapTargets.MapIndexReadBack);
    // The readers look up the copy; the target's picture (12.5 MB at 2560
    // texels) is drawn whole again by the next drawing of the index.
    ReleaseTargetStorage(*MainRender, MapTargets.MapIndex, true);
}
