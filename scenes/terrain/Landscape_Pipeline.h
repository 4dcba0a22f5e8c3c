// Landscape pipeline: the "MAP" scene's render passes, their targets and
// read-back textures, built once at start-up, and the one-shot renders of
// the map: the backdrop windows over the map show blurred, the mini-map
// picture and the map index image the terrain's cover pass reads back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/QX9_Math.h"

class IDirect3DResource9;
struct TRect;

class T3D_Scene;
class T3D_RenderPass;

// Group bits of the map scene's instances (a new instance has MODELS).
inline constexpr uint32_t MAP_GROUP_MODELS = 0x1; // visible building parts and other instances
inline constexpr uint32_t MAP_GROUP_TREES = 0x2;  // plant foliage and trunks
inline constexpr uint32_t MAP_GROUP_GRASS = 0x4;
inline constexpr uint32_t MAP_GROUP_TERRAIN = 0x8; // land, hill and water chunks
inline constexpr uint32_t MAP_GROUP_ARMIES = 0x10;
inline constexpr uint32_t MAP_GROUP_OBJECTS = 0x20; // map object parts
inline constexpr uint32_t MAP_GROUP_GRID1 = 0x40;
inline constexpr uint32_t MAP_GROUP_GRID2 = 0x80;
inline constexpr uint32_t MAP_GROUP_ENTER = 0x1000;     // the invisible "Enter" parts of buildings
inline constexpr uint32_t MAP_GROUP_COLLISION = 0x2000; // the invisible "Collision" parts
inline constexpr uint32_t MAP_GROUP_ROUTE = 0x4000;     // the route arrow and the interface quad
// Groups no map content carries; the passes' masks still say which passes
// would draw an instance given one, so they keep their bits.
inline constexpr uint32_t MAP_GROUP_SPARE_100 = 0x100;
inline constexpr uint32_t MAP_GROUP_SPARE_200 = 0x200;
inline constexpr uint32_t MAP_GROUP_SPARE_400 = 0x400;
inline constexpr uint32_t MAP_GROUP_SPARE_800 = 0x800;
inline constexpr uint32_t MAP_GROUP_GRIDS = MAP_GROUP_GRID1 | MAP_GROUP_GRID2;
// The invisible building parts, drawn only into the map index image.
inline constexpr uint32_t MAP_GROUP_FOOTPRINTS = MAP_GROUP_ENTER | MAP_GROUP_COLLISION;
// The groups every pass shader and scene constant applies to.
inline constexpr uint32_t MAP_SHADER_GROUPS = 0xEFFFFFFF;

// The map's texture slots (-1 before the pipeline exists).
struct TMapTargets {
    int32_t PickXYZ = -1;   // "CP_XYZ" target
    int32_t PickIndex = -1; // "CP_INDEX" target
    int32_t MapIndex = -1;  // "MAP_INDEX" target
    int32_t MapHeight = -1; // "MAP_HEIGHT" target
    int32_t PickXYZReadBack = -1;
    int32_t PickIndexReadBack = -1;
    int32_t Backdrop = -1;
    int32_t MiniMap = -1;
    int32_t MapIndexReadBack = -1;
    int32_t MapHeightReadBack = -1;
};
extern TMapTargets MapTargets;

// The "MAP" scene of MainRender (nullptr before the pipeline exists) and one
// of its passes by name.
T3D_Scene* MapScene();
T3D_RenderPass* MapPass(const std::string& name);

void CreateMapPipeline(int32_t viewWidth, int32_t viewHeight);
void SetMapViewport(int32_t viewWidth, int32_t viewHeight);
void InvalidateMapPasses();
// Invalidates the map passes and rebuilds "PIPE" for the current camera.
// "PIPE" is never rendered, so only this builds it; the passes that copy its
// visibility would otherwise keep whatever it held at its last build (the
// mini-map's top view with the armies and the interface quad left out).
void RebuildMapPipe();
// Counts the builds of "PIPE", whoever asked for them: a caller that keeps
// "PIPE" for its view knows from it that a one-shot render rebuilt it for
// another view.
extern uint32_t MapPipeBuilds;
// Renders the map into its backdrop target and makes that the source of
// the "2D" scene's "BLUR" pass.
void RenderMapBackdrop();
// Points the "2D" scene's "BLUR" pass at the map's backdrop target (the used
// top part of the square), whatever another screen left there.
void BindBlurToMapBackdrop();
// The map scene's render targets (the passes', the backdrop's, the
// mini-map's) and the textures of the building and object models: a drawing
// thread that would otherwise wait may make their device copies (PreLoad)
// before the map's first draw needs them. Collected before a loading worker
// starts (it adds meshes and textures); the objects stay while it runs.
std::vector<IDirect3DResource9*> MapDeviceResources();
// Renders the whole map from straight above into the mini-map target; the
// map camera is left as it was found (its record and the view it gives), so
// no caller keeps a copy of its own.
void RenderMiniMapTexture(int32_t size);
// Puts the map camera into the mini-map's top view of the whole map (scale
// size / MiniMapSize, 1 for size 0): the view RenderMiniMapTexture draws.
void SetMiniMapCamera(int32_t size);
// The parallel projection of the index render: two texels per map unit,
// z = N on the top edge.
void MapIndexProjection(int32_t size, int32_t n, TMatrix4& out);
// The square of the map the mini-map picture covers: the map inside its
// 128-cell border, or the whole map when it is too small to have one.
struct TMiniMapCover {
    int32_t Low = 0;  // world x and z of the picture's left and bottom edges
    int32_t Span = 0; // world units across (0 before a map is loaded)
};
TMiniMapCover MiniMapCover(int32_t mapSizeMinus1);
// The mini-map's top-down projection over MiniMapCover(n).
void MiniMapProjection(float scale, int32_t n, TMatrix4& out);
// The texels of the sun depth map (a target size x size) that the mini-map's
// picture reads, with the map camera as SetMiniMapCamera leaves it. Every
// pixel of the picture shows a point inside the box its projection keeps
// (the square of the map it spans, and the heights its depth range holds:
// nearer or farther points are clipped), and the shadow lookup reads the
// 2 x 2 block around the point's texel: a caster none of whose texels fall in
// there changes nothing the picture shows. False when the camera holds no
// top view or the box does not lie wholly in front of the sun.
bool MiniMapSunTexels(int32_t size, TRect& texels);
void RenderMapIndex(bool updateAttachments);
void SetMapPassTarget(const std::string& passName, int32_t texture);
void SetMapPassBackdropTarget(const std::string& passName, int32_t texture);
