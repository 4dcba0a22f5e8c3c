/*
 * Runs the map build of a new game as one fixed sequence on the calling thread, reporting each
 * finished step through an optional callback. Every step works on global tables filled by the ones
 * before it, so the order matters. A scenario that fails to load or fails its unit type check ends
 * the build after the old map is gone.
 */
#include "scenes/map/Landscape_MapBuild.h"

#include "model/ai/AIMain.h"
#include "model/scenario/ScenarioMap.h"
#include "model/world/World_Setup.h"
#include "model/world/World_Tables.h"
#include "scenes/map/Landscape_Armies.h"
#include "scenes/map/Landscape_Placement.h"
#include "scenes/terrain/Landscape_Chunks.h"
#include "scenes/terrain/Landscape_Plants.h"
#include "scenes/terrain/Landscape_Terrain.h"

const char* MapBuildPhaseName(TMapBuildPhase phase)
{
    switch (phase) {
    case TMapBuildPhase::Cleared:
        return "cleared";
    case TMapBuildPhase::Scenario:
        return "scenario";
    case TMapBuildPhase::TerrainModel:
        return "terrain model";
    case TMapBuildPhase::ChunkMeshes:
        return "chunk meshes";
    case TMapBuildPhase::PlantMeshes:
        return "plant meshes";
    case TMapBuildPhase::Placement:
        return "placement";
    case TMapBuildPhase::PathGrid:
        return "path grid";
    case TMapBuildPhase::World:
        return "world";
    case TMapBuildPhase::Armies:
        return "armies";
    }
    // Reached only by a value outside the listed phases; the caller then gets empty text, not
    // null.
    return "";
}

bool BuildNewGameMap(const std::string& scenarioFile, int32_t hero, int32_t seed,
                     const std::function<void(TMapBuildPhase)>& phaseDone)
{
    auto done = [&](TMapBuildPhase phase) {
        if (phaseDone)
            phaseDone(phase);
    };
    // Armies go first, because their models are removed by the instance numbers in their records.
    ClearArmies(true);
    ClearMapSceneInstances();
    ClearMapPlacements();
    done(TMapBuildPhase::Cleared);
    if (!LoadScenarioMap(scenarioFile) || !CheckScenarioUnitTypes(scenarioFile))
        return false;
    done(TMapBuildPhase::Scenario);
    BuildTerrainModel();
    done(TMapBuildPhase::TerrainModel);
    BuildTerrainChunkMeshes();
    done(TMapBuildPhase::ChunkMeshes);
    BuildPlantMeshes();
    done(TMapBuildPhase::PlantMeshes);
    PlaceBuildingsAndObjects();
    done(TMapBuildPhase::Placement);
    // The path grid reads the costs the drawn footprints give (the whole
    // map's UpdateMapChunks).
    AI_InitPathGrid();
    done(TMapBuildPhase::PathGrid);
    HeroKind = hero;
    InitWorld(false, seed);
    done(TMapBuildPhase::World);
    // PlaceArmies loops up to ArmyCount, so it follows the world setup.
    PlaceArmies();
    done(TMapBuildPhase::Armies);
    return true;
}
