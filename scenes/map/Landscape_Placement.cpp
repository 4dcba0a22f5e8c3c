/*
 * Turns the map's building and object records into mesh instances in the scene, and keeps the
 * tables that lead from a record or chunk number back to its instances. PlaceBuildingsAndObjects
 * looks up the meshes of a record in a model library, adds them as parts, then adds the terrain
 * and plant chunks and sorts the pass once. Afterwards the same tables drive animation, visibility
 * and removal. While MapWorkerBusy is nonzero, animation is skipped and visibility wishes wait for
 * FlushMapObjectVisibility. The last two functions copy an army's personages and tell later
 * whether they changed.
 */
#include "scenes/map/Landscape_Placement.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "model/scenario/ScenarioMap.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/scenario/Terrain.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_SceneMeshes.h"
#include "render/QX9_Render_Scenes.h"
#include "render/resources/QX9_Render_Meshes.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/map/Landscape_Armies.h"
#include "scenes/terrain/Landscape_Camera.h"
#include "scenes/terrain/Landscape_Chunks.h"
#include "scenes/terrain/Landscape_Daylight.h"
#include "scenes/terrain/Landscape_Materials.h"
#include "scenes/terrain/Landscape_Models.h"
#include "scenes/terrain/Landscape_Pipeline.h"
#include "scenes/terrain/Landscape_Plants.h"

std::atomic<uint8_t> MapWorkerBusy{0};
uint8_t MapSceneChanged = 0;
uint8_t MapSceneResort = 0;
std::vector<TIntArray> ArmyInstances;
// Scene instances that have bones, in the order they were added. The position in this list, not
// the instance number, picks the clip and time offset in AnimateMapObjects.
TIntArray AnimatedInstances;

namespace {

// Visibility wishes made while the render worker drew.
std::vector<std::pair<int32_t, bool>> PendingObjectVisibility;

// The tag a copy gives the personage of slot s.
constexpr int32_t UnitTagStep = 8192;

// The meshes of library entry first(kind) + variant; nullptr when the entry
// lies outside the library (a bad kind or variant counts as outside).
const TIntArray* LibraryEntry(const TModelLibrary& library, const std::vector<TIntArray>& meshes, int32_t kind,
                              int32_t variant)
{
    if (kind < 1 || kind >= static_cast<int32_t>(library.Kinds.size()))
        return nullptr;
    // Summed in 64 bits so that a huge variant cannot wrap round into a valid entry. With First 5,
    // variant 0 gives entry 5 and variant 2 gives entry 7.
    const int64_t entry = int64_t{library.Kinds[static_cast<size_t>(kind)].First} + variant;
    // Both limits are needed: the mesh table may be shorter than the library's total, and it is
    // the table that gets indexed.
    if (entry < 1 || entry > library.Total || entry >= static_cast<int64_t>(meshes.size()))
        return nullptr;
    return &meshes[static_cast<size_t>(entry)];
}

// The loading worker must not wait for anyone: the message goes to stderr.
void ReportMissingModel(const char* text)
{
    std::fprintf(stderr, "Game map init: %s\n", text);
}

// Adds every mesh of the entry as one model: the first part named prefix +
// number, the others with "-" + their part index, attached to the first so
// that only the first is moved. Returns the instances in order.
TIntArray AddModelParts(T3D_Scene& scene, const TIntArray& meshes, const char* prefix, int32_t number,
                        int32_t materialKind)
{
    // Stays empty when the entry has no meshes, so callers must test it before they use parts[0].
    TIntArray parts;
    // Number 7 with prefix "Building" names the first part "Building007" and the second
    // "Building007-1".
    const std::string name = MapInstanceName(prefix, number, 3);
    for (size_t i = 0; i < meshes.size(); i++) {
        const std::string partName = i == 0 ? name : name + "-" + std::to_string(i);
        const int32_t instance = scene.AddMesh(meshes[i], partName);
        parts.push_back(instance);
        if (i > 0)
            scene.GetMesh(parts[0])->AttachChild(instance, "");
        SetupMapMeshMaterial("MAP", instance, materialKind, "", number);
        const T3D_SceneMesh* part = scene.GetMesh(instance);
        if (part->BoneCount() > 0)
            AnimatedInstances.push_back(instance);
    }
    return parts;
}

// The pack(1) records keep their floats unaligned: read them byte-wise.
TVec3 RecordPosition(const void* pos)
{
    TVec3 at;
    std::memcpy(&at, pos, sizeof at);
    return at;
}

void PlaceBuilding(T3D_Scene& scene, int32_t b)
{
    // The list is indexed by record number and grows on demand, so a record may be placed before
    // the list was sized for it.
    if (static_cast<size_t>(b) >= BuildingInstances.size())
        BuildingInstances.resize(static_cast<size_t>(b) + 1);
    // Emptied before the lookup, so that a record whose model is missing ends with an empty list
    // and the loops over its parts do nothing.
    BuildingInstances[static_cast<size_t>(b)].clear();
    const TMapBuilding& record = MapBuildings[b];
    const TIntArray* meshes = LibraryEntry(BuildingModelLibrary, BuildingModelMeshes, record.Model, record.Variant);
    if (meshes == nullptr) {
        ReportMissingModel("Building in map not found in game resource!");
        return;
    }
    TIntArray parts = AddModelParts(scene, *meshes, "Building", b, MAP_MATERIAL_BUILDING);
    if (!parts.empty()) {
        T3D_SceneMesh& first = *scene.GetMesh(parts[0]);
        first.ResetMatrix();
        first.Rotate(1, record.Angle);
        first.Scale(record.Scale * DefBuildingScale);
        first.TranslateVec(RecordPosition(record.Pos));
    }
    BuildingInstances[static_cast<size_t>(b)] = std::move(parts);
}

void PlaceObject(T3D_Scene& scene, int32_t o)
{
    if (static_cast<size_t>(o) >= ObjectInstances.size())
        ObjectInstances.resize(static_cast<size_t>(o) + 1);
    ObjectInstances[static_cast<size_t>(o)].clear();
    const TMapObject& record = MapObjects[o];
    const TIntArray* meshes = LibraryEntry(ObjectModelLibrary, ObjectModelMeshes, record.ModelGroup, record.Variant);
    if (meshes == nullptr) {
        ReportMissingModel("Object in map not found in game resource!");
        return;
    }
    TIntArray parts = AddModelParts(scene, *meshes, "Object", o, MAP_MATERIAL_OBJECT);
    if (!parts.empty()) {
        T3D_SceneMesh& first = *scene.GetMesh(parts[0]);
        // Starts from a reset matrix, then tilts about axes 0 and 2 before the turn about axis 1.
        // Rotations about different axes do not commute, so another order would pose a tilted
        // object differently from the same three angles.
        first.ResetMatrix();
        first.Rotate(0, record.AngleX);
        first.Rotate(2, record.AngleZ);
        first.Rotate(1, record.Angle);
        first.Scale(record.Scale * DefObjectScale);
        first.TranslateVec(RecordPosition(record.Pos));
    }
    ObjectInstances[static_cast<size_t>(o)] = std::move(parts);
}

// One instance of each chunk mesh that exists, named prefix + its chunk
// (chunks names the chunk of each entry where meshes may continue past the
// chunk count; nullptr: the entry is the chunk).
void PlaceChunkTable(T3D_Scene& scene, const TIntArray& meshes, const TIntArray* chunks, TIntArray& instances,
                     const char* prefix, int32_t materialKind)
{
    // Runs parallel to the mesh table; -1 marks an entry without an instance, and entry 0 stays -1
    // because chunks count from 1.
    instances.assign(meshes.size(), -1);
    for (size_t k = 1; k < meshes.size(); k++) {
        if (meshes[k] <= 0)
            continue;
        // With a chunk table, several entries may share a chunk: if entries 6 and 70 both belong
        // to chunk 6, both instances are named with "0006". An entry past the end of the table
        // falls back to its own index.
        const int32_t chunk = chunks != nullptr && k < chunks->size() ? (*chunks)[k] : static_cast<int32_t>(k);
        instances[k] = scene.AddMesh(meshes[k], MapInstanceName(prefix, chunk, 4));
        SetupMapMeshMaterial("MAP", instances[k], materialKind, "", chunk);
    }
}

// Keeps the list's length and sets its entries to -1 even without a scene, so a second call finds
// nothing left to remove.
void RemoveInstances(T3D_Scene* scene, TIntArray& instances)
{
    for (int32_t& instance : instances) {
        if (instance >= 0 && scene != nullptr)
            scene->RemoveMesh(instance);
        instance = -1;
    }
}

void FreeMeshes(TIntArray& meshes)
{
    // Mesh number 0 counts as no mesh here, unlike in RemoveInstances, where instance 0 is a valid
    // one.
    for (int32_t& mesh : meshes) {
        if (mesh > 0 && MainRender != nullptr)
            MainRender->Mesh_Free(mesh);
        mesh = -1;
    }
}

bool HoldsPersonage(const TPersonage& p)
{
    return p.UnitType > 0;
}

// The fields a change of which sends the computer armies back to their
// plans; the unit type is compared as well, so that a personage turned
// into another one never pairs with its former self.
bool SamePersonage(const TPersonage& a, const TPersonage& b)
{
    // Uid is left out of the comparison on purpose of the pairing: CopyArmyUnits overwrites it in
    // the copy, so comparing it would report changes that never happened. Of PersBonus only
    // entries 3 and 5 count.
    if (a.UnitType != b.UnitType || a.Level != b.Level || a.Wounds != b.Wounds || a.Mounted != b.Mounted ||
        a.PersBonus[3] != b.PersBonus[3] || a.PersBonus[5] != b.PersBonus[5])
        return false;
    if (std::memcmp(&a.BonusSet, &b.BonusSet, sizeof a.BonusSet) != 0)
        return false;
    for (int32_t s = 1; s <= 8; s++)
        if (a.Stats[s] != b.Stats[s])
            return false;
    for (int32_t e = 1; e <= 14; e++)
        if (a.Equipment[e] != b.Equipment[e])
            return false;
    return true;
}

} // namespace

// Pads with zeros to at least the given digits and never cuts a longer number: "Land" with 12 and
// 4 digits gives "Land0012", with 12345 it gives "Land12345".
std::string MapInstanceName(const char* prefix, int32_t number, int32_t digits)
{
    char text[32];
    std::snprintf(text, sizeof text, "%0*d", digits, number);
    return std::string(prefix) + text;
}

// Forgets the instances but keeps the records, the meshes and the length of each table, so the map
// can be placed again from the same data. The lists need no removal one by one because the scene
// is cleared as a whole first.
void ClearMapSceneInstances()
{
    if (T3D_Scene* scene = MapScene())
        scene->ClearMeshes(0);
    PendingObjectVisibility.clear();
    for (std::vector<TIntArray>* lists : {&BuildingInstances, &ObjectInstances, &ArmyInstances})
        for (TIntArray& parts : *lists)
            parts.clear();
    AnimatedInstances.clear();
    for (TIntArray* table : {&FoliageInstances, &TrunkInstances, &GrassInstances, &WaterChunkInstances,
                             &LandChunkInstances, &HillChunkInstances})
        std::fill(table->begin(), table->end(), -1);
}

// Goes further than ClearMapSceneInstances: the building and object records and the chunk meshes
// go as well, so the map data must be loaded again before anything can be placed. ArmyInstances is
// left alone.
void ClearMapPlacements()
{
    T3D_Scene* scene = MapScene();
    if (MapBuildings.Count > 0) {
        for (TIntArray& parts : BuildingInstances)
            RemoveInstances(scene, parts);
        // Must run before MapBuildings.Clear(), since the count bounds the loop. Entry 0 is reset
        // along with the numbered ones.
        for (int32_t b = 0; b <= MapBuildings.Count && b <= MapBuildingMax; b++)
            BuildingTexts[b] = TTextInfo{};
        MapBuildings.Clear();
        BuildingInstances.clear();
        // Building and object parts share this list, so either branch empties it whole rather than
        // leave numbers of removed instances behind.
        AnimatedInstances.clear();
    }
    if (MapObjects.Count > 0) {
        for (TIntArray& parts : ObjectInstances)
            RemoveInstances(scene, parts);
        MapObjects.Clear();
        ObjectInstances.clear();
        PendingObjectVisibility.clear();
        AnimatedInstances.clear();
    }
    for (TIntArray* table : {&FoliageInstances, &TrunkInstances, &GrassInstances, &WaterChunkInstances,
                             &LandChunkInstances, &HillChunkInstances})
        RemoveInstances(scene, *table);
    // Freed only after the instances above are gone, so that no instance in the scene still refers
    // to a freed mesh.
    for (TIntArray* table :
         {&FoliageMeshes, &TrunkMeshes, &GrassMeshes, &WaterChunkMeshes, &LandChunkMeshes, &HillChunkMeshes})
        FreeMeshes(*table);
}

void PlaceBuildingsAndObjects()
{
    T3D_Scene* scene = MapScene();
    if (scene == nullptr)
        return;
    for (int32_t b = 1; b <= MapBuildings.Count; b++)
        PlaceMapModel(mmkBuilding, b);
    for (int32_t o = 1; o <= MapObjects.Count; o++)
        PlaceMapModel(mmkObject, o);
    // Water, land and hills have one mesh per chunk and pass no chunk table; the plant tables can
    // hold more meshes than chunks and bring their own.
    PlaceChunkTable(*scene, WaterChunkMeshes, nullptr, WaterChunkInstances, "Water", MAP_MATERIAL_WATER);
    PlaceChunkTable(*scene, LandChunkMeshes, nullptr, LandChunkInstances, "Land", MAP_MATERIAL_LAND);
    PlaceChunkTable(*scene, HillChunkMeshes, nullptr, HillChunkInstances, "Hill", MAP_MATERIAL_HILL);
    PlaceChunkTable(*scene, FoliageMeshes, &FoliageMeshChunks, FoliageInstances, "PlantFoliage", MAP_MATERIAL_FOLIAGE);
    PlaceChunkTable(*scene, TrunkMeshes, &TrunkMeshChunks, TrunkInstances, "PlantTrunk", MAP_MATERIAL_TRUNK);
    PlaceChunkTable(*scene, GrassMeshes, &GrassMeshChunks, GrassInstances, "PlantGrass", MAP_MATERIAL_GRASS);
    scene->SortPass("MAIN");
}

// Buildings and objects need a scene and a number within their table's limit, otherwise the call
// does nothing. Armies are handed on without either check, and an unknown kind is ignored.
void PlaceMapModel(int32_t kind, int32_t number)
{
    T3D_Scene* scene = MapScene();
    switch (kind) {
    case mmkBuilding:
        if (scene != nullptr && number >= 0 && number <= MapBuildingMax)
            PlaceBuilding(*scene, number);
        break;
    case mmkObject:
        if (scene != nullptr && number >= 0 && number <= MapObjectMax)
            PlaceObject(*scene, number);
        break;
    case mmkArmy:
        // The old model is cleared before the new one is built; each half advances LoadingProgress
        // by one, so an army counts as two steps.
        ClearArmyModel(number, false);
        LoadingProgress++;
        UpdateArmyModel(number);
        LoadingProgress++;
        break;
    default:
        break;
    }
}

void AnimateMapObjects(int32_t time)
{
    T3D_Scene* scene = MapScene();
    // The scene is left untouched while the worker is busy; the skipped frame needs no catching
    // up, because the pose is calculated from the time passed in.
    if (scene == nullptr || MapWorkerBusy.load() != 0)
        return;
    for (size_t i = 0; i < AnimatedInstances.size(); i++) {
        T3D_SceneMesh* part = scene->GetMesh(AnimatedInstances[i]);
        const T3D_Mesh* mesh = part != nullptr ? part->Mesh() : nullptr;
        if (mesh == nullptr || part->BoneCount() == 0)
            continue;
        const int32_t clips = static_cast<int32_t>(mesh->Skin.Clips.size());
        if (clips > 0) {
            const int32_t index = static_cast<int32_t>(i);
            // Spreads clips and phases over the list so that equal models do not move in step:
            // index 7 with 3 clips plays clip 1, shifted by 21000.
            part->Calc_Animation(index % clips, time + 3000 * index, 0);
        }
    }
}

void SetMapObjectVisible(int32_t object, bool visible)
{
    T3D_Scene* scene = MapScene();
    if (scene == nullptr || object < 0 || static_cast<size_t>(object) >= ObjectInstances.size())
        return;
    // The range was checked above, but a queued wish passes through this function again on
    // flushing, so it is checked against the list as it stands then.
    if (MapWorkerBusy.load() != 0) {
        PendingObjectVisibility.emplace_back(object, visible);
        return;
    }
    for (const int32_t instance : ObjectInstances[static_cast<size_t>(object)])
        if (T3D_SceneMesh* part = scene->GetMesh(instance))
            part->Visible = visible ? 1 : 0;
    MapSceneChanged = 1;
    MapSceneResort = 1;
}

void FlushMapObjectVisibility()
{
    if (MapWorkerBusy.load() != 0)
        return;
    // In the order asked: a later wish for the same object wins.
    std::vector<std::pair<int32_t, bool>> pending;
    // Swapped out before the loop: should the worker become busy meanwhile, SetMapObjectVisible
    // appends to the shared queue, which must not be the vector being walked.
    pending.swap(PendingObjectVisibility);
    for (const auto& [object, visible] : pending)
        SetMapObjectVisible(object, visible);
}

void ResizeMapPlacements(TMapPlacementList list, int32_t count)
{
    // A negative count is taken as 0; cast directly, it would become an enormous length.
    const size_t length = static_cast<size_t>(std::max(count, 0));
    switch (list) {
    case TMapPlacementList::Buildings:
        BuildingInstances.resize(length);
        break;
    case TMapPlacementList::Objects:
        ObjectInstances.resize(length);
        break;
    case TMapPlacementList::Armies:
        ArmyInstances.resize(length);
        break;
    case TMapPlacementList::Trees:
    case TMapPlacementList::Points:
        break;
    }
}

// Takes the snapshot that HasArmyUnitsChanged compares against. Occupied slots get a Uid derived
// from their slot, so slot 3 gets 24576; empty slots keep the copied value, and the source is not
// altered.
void CopyArmyUnits(const TArmyUnits& units, TArmyUnits& copy)
{
    copy = units;
    for (int32_t s = 1; s <= ArmySlotCount; s++)
        if (HoldsPersonage(copy[s]))
            copy[s].Uid = s * UnitTagStep;
}

// Compares the two armies as collections, so personages that merely swapped slots do not count as
// a change. Taking the first match is enough, because personages that compare equal are
// interchangeable.
bool HasArmyUnitsChanged(const TArmyUnits& units, const TArmyUnits& copy)
{
    // Marks live slots already paired, so two identical personages in the copy need two in the
    // army, not one matched twice.
    bool used[ArmySlotCount + 1] = {};
    int32_t live = 0;
    for (int32_t s = 1; s <= ArmySlotCount; s++)
        live += HoldsPersonage(units[s]) ? 1 : 0;
    int32_t paired = 0;
    for (int32_t c = 1; c <= ArmySlotCount; c++) {
        if (!HoldsPersonage(copy[c]))
            continue;
        bool found = false;
        // The personage's own slot first: it is where an untouched one stays.
        for (int32_t step = 0; step < ArmySlotCount && !found; step++) {
            // Starts at slot c and wraps past the last slot to 1: for c = 3, step 0 tries slot 3,
            // step 1 the next one, and the final step slot 2.
            const int32_t s = (c - 1 + step) % ArmySlotCount + 1;
            if (!used[s] && HoldsPersonage(units[s]) && SamePersonage(units[s], copy[c])) {
                used[s] = true;
                found = true;
            }
        }
        if (!found)
            return true;
        paired++;
    }
    // Every copied personage has a partner by now, so a difference can only mean that the army
    // gained someone.
    return paired != live;
}
