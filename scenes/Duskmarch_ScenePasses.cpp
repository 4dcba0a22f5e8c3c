/*
 * Turns a table of pass rows into passes of a scene. AddScenePasses walks the table three times:
 * it adds and sets up each pass, then switches each on or off, then ties the marked ones to the
 * visible list of "PIPE". SetUpPass applies one row, and where an optional field holds its unset
 * value the matching call is left out. ScreenGUIPass builds a ready row for the interface, which a
 * caller can put into such a table.
 */
#include "scenes/Duskmarch_ScenePasses.h"

#include "model/Support.h"
#include "render/QX9_Render_Passes.h"
#include "render/QX9_Render_Scenes.h"
#include "render/QX9_Render_StateKey.h"
#include "scenes/Duskmarch_RenderSetup.h"

const std::vector<TPassConstantName> LightingConstantNames = {
    {CONSTANT_PIXEL, 0, "k_AGSO", 1},       {CONSTANT_PIXEL, 2, "k_Time", 1},
    {CONSTANT_PIXEL, 3, "k_SunPower", 1},   {CONSTANT_PIXEL, 4, "k_FogInfo", 1},
    {CONSTANT_PIXEL, 5, "color_Fog", 1},    {CONSTANT_PIXEL, 6, "color_Light", 1},
    {CONSTANT_PIXEL, 7, "color_Shadow", 1}, {CONSTANT_PIXEL, 8, "k_NormalGloss", 1},
    {CONSTANT_PIXEL, 9, "ks_AGSO", 1},      {CONSTANT_PIXEL, 10, "k_SREnergy", 1},
    {CONSTANT_PIXEL, 11, "d_Cascades", 1},
};

namespace {

// Each joint takes three vertex registers, so Joint0 starts at 32, Joint1 at 35 and Joint69 at
// 239, which ends the block at 241.
constexpr int32_t PassJointRegister = 32;
constexpr int32_t PassJointCount = 70;

void SetUpPass(T3D_RenderPass& p, const TScenePass& row, uint32_t groups)
{
    if (!row.TargetOf.empty())
        p.UseTargetOf(row.TargetOf);
    p.SetClear(row.Clear, 0, 1.0f);
    if (row.OwnView)
        p.InitOwnView();
    if (row.View != nullptr)
        p.SetViewMatrixPtr(row.View);
    if (row.World != nullptr)
        p.SetWorldMatrixPtr(row.World);
    if (row.Projection != nullptr)
        p.SetProjMatrixPtr(row.Projection);
    if (row.ScreenProjection)
        p.SetScreenProjection(0);
    if (row.OwnProjection)
        p.SetPerspective(1, 1, 1, 2);
    if (!row.VertexShader.empty())
        p.SetShader(row.VertexShader, 1, groups);
    if (!row.PixelShader.empty())
        p.SetShader(row.PixelShader, 0, groups);
    for (const TPassTexture& t : row.Textures)
        p.SetTexture(t.Name, t.Stage, t.Clamp, groups);
    // A nameless row is expanded into the joint names; its own kind, register and count are not
    // read.
    for (const TPassConstantName& c : row.Constants) {
        if (c.Name != nullptr) {
            p.SetConstantName(c.Kind, c.Register, c.Name, c.Count);
            continue;
        }
        for (int32_t i = 0; i < PassJointCount; i++)
            p.SetConstantName(CONSTANT_VERTEX, PassJointRegister + 3 * i, "Joint" + std::to_string(i), 3);
    }
    if (row.ExcludeMask != 0)
        p.SetExcludeMask(row.ExcludeMask);
    for (const TPassRenderState& s : row.States)
        p.SetRenderState(s.Field, s.Value);
    if (row.ViewportSize > 0)
        p.SetViewport(0, 0, row.ViewportSize, row.ViewportSize, "Proj");
    if (row.StageZero >= 0) {
        uint8_t flags[8] = {};
        flags[0] = static_cast<uint8_t>(row.StageZero);
        p.SetStagesEnabled(flags);
    }
    if (row.Draw2D >= 0)
        p.SetDraw2D(static_cast<uint8_t>(row.Draw2D));
}

} // namespace

// GUIVirtualSize is read at the time of the call, so its width and height must be set before; a
// later change doesn't reach a row already built.
TScenePass ScreenGUIPass()
{
    TScenePass p;
    p.Name = "GUI";
    p.Format = D3DFMT_A8R8G8B8, p.DepthFormat = D3DFMT_D24S8;
    p.Width = GUIVirtualSize.Width, p.Height = GUIVirtualSize.Height;
    p.Clear = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
    p.ScreenProjection = true;
    p.VertexShader = LandscapeShadersFolder + "Screen_VS.bin";
    p.PixelShader = LandscapeShadersFolder + "Screen_PS.bin";
    p.Textures = {{InterfaceFolder + "Common\\Empty.tga", 0, 0}};
    p.States = {{RSK_FILTER(0), 2}};
    p.Draw2D = 1;
    p.Enabled = true;
    return p;
}

std::vector<int32_t> AddScenePasses(T3D_Scene& scene, const std::vector<TScenePass>& passes, uint32_t shaderGroups)
{
    std::vector<int32_t> indexes;
    for (const TScenePass& row : passes) {
        const int32_t index = scene.AddPass(row.Name, row.Format, row.DepthFormat, row.Width, row.Height);
        indexes.push_back(index);
        SetUpPass(*scene.Passes[static_cast<size_t>(index)], row, shaderGroups);
    }
    // Passes are looked up by name from here on, so the names within one table need to be
    // distinct.
    for (const TScenePass& row : passes)
        scene.EnablePass(row.Name, row.Enabled ? 1 : 0);
    // This runs after all rows are added, so a row may take its list from "PIPE" even if it stands
    // before it in the table.
    for (const TScenePass& row : passes)
        if (row.FromPipe)
            scene.FindPass(row.Name)->SetSourcePass("PIPE", SOURCE_VISIBILITY);
    return indexes;
}
