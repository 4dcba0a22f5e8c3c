/*
 * Forwards the world rules' scene hooks to the free functions of the map scene, so the model side
 * can drive the scene through the TSceneHooks interface alone. The class holds no state of its
 * own; what it changes lives in the scene, the placement lists and MapCamera. Where a method
 * shares its name with the free function, the leading :: is essential: without it the method would
 * call itself without end.
 */
#include "scenes/map/Landscape_SceneHooks.h"

#include <cstring>

#include "render/QX9_Render_Scenes.h"
#include "scenes/map/Landscape_Armies.h"
#include "scenes/map/Landscape_Placement.h"
#include "scenes/personage/PersonageRender.h"
#include "scenes/terrain/Landscape_Camera.h"
#include "scenes/terrain/Landscape_Chunks.h"
#include "scenes/terrain/Landscape_Pipeline.h"
#include "scenes/terrain/Landscape_Plants.h"
#include "scenes/terrain/Landscape_Terrain.h"

void TMapSceneHooks::UpdateArmyModel(int32_t army)
{
    ::UpdateArmyModel(army);
}

void TMapSceneHooks::MarkArmyModelRebuild(int32_t army)
{
    MarkArmyModelUpdate(army);
}

void TMapSceneHooks::ResizeMapArmyRenders(int32_t count)
{
    ::ResizeMapArmyRenders(count);
}

void TMapSceneHooks::BuildTerrainModel(bool rebuild)
{
    (void)rebuild;
    ::BuildTerrainModel();
}

void TMapSceneHooks::UpdateMapChunks(const TIntArray& chunks)
{
    ::UpdateMapChunks(chunks);
}

void TMapSceneHooks::GetTerrainPoint(const TVec3& position, bool ignoreWater, TVec3& point)
{
    ::GetTerrainPoint(position, ignoreWater, point);
}

void TMapSceneHooks::SetMapObjectVisible(int32_t object, bool visible)
{
    ::SetMapObjectVisible(object, visible);
}

void TMapSceneHooks::ResizeMapPlacements(TMapPlacementList list, int32_t count)
{
    ::ResizeMapPlacements(list, count);
}

void TMapSceneHooks::ClearAnimatedMapObjects()
{
    AnimatedInstances.clear();
}

void TMapSceneHooks::ClearArmies(bool freeTables)
{
    ::ClearArmies(freeTables);
}

void TMapSceneHooks::ClearMapMeshes()
{
    ClearMapSceneInstances();
}

void TMapSceneHooks::ClearMapPlacements()
{
    ::ClearMapPlacements();
}

void TMapSceneHooks::BuildTerrainChunkMeshes()
{
    ::BuildTerrainChunkMeshes();
}

void TMapSceneHooks::BuildPlantMeshes()
{
    ::BuildPlantMeshes();
}

void TMapSceneHooks::PlaceBuildingsAndObjects()
{
    ::PlaceBuildingsAndObjects();
}

void TMapSceneHooks::PlaceArmies()
{
    ::PlaceArmies();
}

void TMapSceneHooks::SortMainPass()
{
    // Without a map scene there is nothing to sort and the call does nothing.
    if (T3D_Scene* scene = MapScene())
        scene->SortPass("MAIN");
}

void TMapSceneHooks::GetMapView(int32_t* view)
{
    // A raw copy from the start of MapCamera, so the order of the camera's leading fields is the
    // layout of the saved view. The caller's buffer must hold MapViewWords values.
    std::memcpy(view, &MapCamera, MapViewWords * sizeof(int32_t));
}

void TMapSceneHooks::SetMapView(const int32_t* view)
{
    // Counterpart of GetMapView: only the leading words are overwritten and the rest of the camera
    // keeps its values. Reordering those fields would put values saved earlier into the wrong
    // places.
    std::memcpy(static_cast<void*>(&MapCamera), view, MapViewWords * sizeof(int32_t));
}
