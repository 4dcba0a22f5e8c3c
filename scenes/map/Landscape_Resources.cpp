// Landscape: the terrain textures and the three model libraries, loaded once
// before the first map.
#include <algorithm>

#include "model/Support.h"
#include "model/scenario/ScenarioMap_Records.h"
#include "model/tables/Global.h"
#include "render/QX9_Render.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/terrain/Landscape_Models.h"

namespace {

// Callers may pass an empty progress function, and calling an empty std::function throws, so it is
// tested here once for all loading steps.
void Step(const std::function<void()>& progress)
{
    if (progress)
        progress();
}

int32_t LoadLandscapeTexture(const std::string& name)
{
    return MainRender->Texture_Load(LandscapeFolder + name + ".DDS");
}

// Fills a library kind by kind from the files named after the kinds; each
// file that loads becomes the next entry. Entry lists keep slot 0 unused.
void LoadModelLibrary(TModelLibrary& library, const char* const* kindNames, int kindCount, const std::string& folder,
                      int32_t format, int32_t mode, std::vector<TIntArray>& meshes,
                      const std::function<void()>& progress, const std::function<void()>& keepEntry)
{
    // One range more than there are kinds, because kinds count from 1. The mesh list also starts
    // with an empty entry 0, so a library entry number indexes it directly.
    library.Kinds.assign(static_cast<size_t>(kindCount) + 1, TModelKindRange{});
    library.Total = 0;
    meshes.assign(1, TIntArray{});
    TStringArray files;
    for (int kind = 1; kind <= kindCount; kind++) {
        TModelKindRange& range = library.Kinds[static_cast<size_t>(kind)];
        // The range starts one past the entries loaded so far. If the first kind loads 3 files and
        // the second 2, their ranges are First 1, Count 3 and First 4, Count 2. A kind without
        // files keeps Count 0, and its First is then shared with the next kind.
        range.First = library.Total + 1;
        ScanModelFiles(folder + kindNames[kind], files);
        for (const std::string& file : files) {
            // A file that fails is skipped before any count moves, so entry numbers stay without
            // gaps.
            if (!LoadMapModel(folder, file, format, std::string(), mode))
                continue;
            library.Total++;
            range.Count++;
            // LastModelMeshes describes only the latest load, so it is copied before the next
            // file. Exactly one push per counted entry keeps list and library in step; keepEntry
            // has to do the same for its own list.
            meshes.push_back(LastModelMeshes);
            if (keepEntry)
                keepEntry();
        }
        Step(progress);
    }
}

} // namespace

// Calls progress six times for the textures and then once per building, tree and stone kind,
// however many files a kind has.
void LoadTerrainResources(const std::function<void()>& progress)
{
    TerrainTextures.WaterRipple1 = LoadLandscapeTexture("WaterRipple1_n");
    TerrainTextures.WaterRipple2 = LoadLandscapeTexture("WaterRipple2_n");
    TerrainTextures.WaterSky = LoadLandscapeTexture("WaterSky");
    Step(progress);
    TerrainTextures.Land = LoadLandscapeTexture("LandTextures");
    Step(progress);
    TerrainTextures.LandNormal = LoadLandscapeTexture("LandTextures_n");
    Step(progress);
    TerrainTextures.Hill = LoadLandscapeTexture("HillTextures");
    Step(progress);
    TerrainTextures.HillNormal = LoadLandscapeTexture("HillTextures_n");
    Step(progress);
    TerrainTextures.Forest = LoadLandscapeTexture("ForestTexture_d");
    TerrainTextures.ForestNormal = LoadLandscapeTexture("ForestTexture_n");
    // This name already has folder and extension, so it goes straight to Texture_Load;
    // LoadLandscapeTexture would add both again.
    ErrorTextureName = LandscapeFolder + "Error.DDS";
    TerrainTextures.Error = MainRender->Texture_Load(ErrorTextureName);
    Step(progress);

    // Entry 0 is a filler, so the flag of a building model stands at its library entry number.
    BuildingModelPassable.assign(1, 0);
    LoadModelLibrary(BuildingModelLibrary, BuildingModelNames, BuildingModelCount, BuildingsFolder, MESH_NORMALMAPPED,
                     MODEL_BUILDING, BuildingModelMeshes, progress,
                     [] { BuildingModelPassable.push_back(LastModelPassable ? 1 : 0); });
    TreePlantTypes.assign(1, {});
    LoadModelLibrary(TreeModelLibrary, TreeKindNames, TreeKindCount, TreesFolder, MESH_TREECOMA, MODEL_TREE,
                     TreeModelMeshes, progress, [] { TreePlantTypes.push_back(LastModelPlantTypes); });
    LoadModelLibrary(ObjectModelLibrary, StoneKindNames, StoneKindCount, ObjectsFolder, MESH_NORMALMAPPED, MODEL_OBJECT,
                     ObjectModelMeshes, progress, nullptr);

    // One empty mesh list per unit type plus slot 0. The max keeps a negative count from becoming
    // a huge size.
    PersonageMapMeshes.assign(static_cast<size_t>(std::max(UnitTypeCount, 0)) + 1, TIntArray{});
}

// Empties each library together with the lists indexed by its entry numbers, so no list is left
// with numbers of a library that is gone.
void FreeTerrainResources()
{
    BuildingModelLibrary = {};
    BuildingModelMeshes.clear();
    BuildingModelPassable.clear();
    TreeModelLibrary = {};
    TreeModelMeshes.clear();
    TreePlantTypes.clear();
    ObjectModelLibrary = {};
    ObjectModelMeshes.clear();
    PersonageMapMeshes.clear();
    LastModelMeshes.clear();
    LastModelPlantTypes.clear();
    LastModelPassable = false;
    ErrorTextureName.clear();
    TerrainTextures = {};
}
