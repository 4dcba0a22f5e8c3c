// A scene's render passes as data: the map's pipeline and the arena's scene
// list their passes in a table, one row a pass, and AddScenePasses adds
// them in the table's order (their render order), each set up the same way:
// target, clear, matrices, shaders and textures, named constants, exclude
// mask, render states, viewport, stages, 2D drawing, then whether it starts
// enabled and whether it takes "PIPE"'s visible list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/QX9_Math.h"

class T3D_Scene;

// A named shader constant of a pass. A row with no name stands for the 70
// bone registers "Joint0".."Joint69" (register 32 + 3 i, three each).
struct TPassConstantName {
    uint8_t Kind = 0;
    int32_t Register = 0;
    const char* Name = nullptr;
    int32_t Count = 1;
};
inline constexpr TPassConstantName PassJointNames{};

// The pixel constants the lit main passes of the map and the arena share
// (k_AGSO in register 0 to d_Cascades in 11).
extern const std::vector<TPassConstantName> LightingConstantNames;

struct TPassRenderState {
    uint32_t Field;
    int32_t Value;
};

struct TPassTexture {
    std::string Name;
    int32_t Stage = 0;
    uint8_t Clamp = 0;
};

struct TScenePass {
    std::string Name;
    int32_t Format = 0;
    int32_t DepthFormat = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    std::string TargetOf; // draws into that pass's target instead of its own
    uint32_t Clear = 0;
    // The matrices: an own view (identity) first, then the pointers given,
    // then a screen projection or a placeholder projection the pass's owner
    // sets before it renders.
    bool OwnView = false;
    TMatrix4* View = nullptr;
    TMatrix4* World = nullptr;
    TMatrix4* Projection = nullptr;
    bool ScreenProjection = false;
    bool OwnProjection = false;
    std::string VertexShader, PixelShader; // whole file names; empty: none
    std::vector<TPassTexture> Textures;
    std::vector<TPassConstantName> Constants;
    uint32_t ExcludeMask = 0;
    std::vector<TPassRenderState> States;
    int32_t ViewportSize = 0; // > 0: viewport (0, 0, size, size) for "Proj"
    int8_t StageZero = -1;    // -1 left as it is, else stage 0 on or off (the others off)
    int8_t Draw2D = -1;       // -1 left as it is
    bool Enabled = false;
    bool FromPipe = false; // its visible list is "PIPE"'s
};

// The interface pass of a scene drawn with a virtual GUI size: the 2D list
// into its own target at that size, through the screen shaders.
TScenePass ScreenGUIPass();

// Adds the passes to the scene in order; shaders and textures apply to the
// given instance groups. Returns the index of each pass in the scene.
std::vector<int32_t> AddScenePasses(T3D_Scene& scene, const std::vector<TScenePass>& passes, uint32_t shaderGroups);
