/*
 * Holds the storage a scenario loads into, the name lists for building models, plants and stones,
 * and the routines that empty or allocate that storage. The tables, counts and loader state are
 * plain globals which the terrain code reads and partly writes, without any lock here.
 * ResetScenarioTables returns them to their start values but leaves the two grids as they are;
 * AllocateMapGrids and FreeMapGrids govern those. The grids have to be allocated before the
 * terrain model is built, because the build returns early while they are empty.
 */
#include "model/scenario/ScenarioMap_Tables.h"

#include "model/scenario/ScenarioMap.h"
#include "model/scenario/Terrain.h"

// Indexed by number with entry 0 empty, so Town is at 1 and Bridge at 31. A name inserted in the
// middle shifts all later ones, and a list shorter than the array would end in null pointers.
const char* const BuildingModelNames[BuildingModelCount + 1] = {"",
                                                                "Town",
                                                                "CastleBig",
                                                                "CastleMiddle",
                                                                "CastleSmall",
                                                                "Fort",
                                                                "Monastery",
                                                                "Cathedral",
                                                                "Church",
                                                                "Chapel",
                                                                "VillageBig",
                                                                "VillageMiddle",
                                                                "VillageSmall",
                                                                "Tavern",
                                                                "House",
                                                                "Market",
                                                                "Port",
                                                                "RuinCastleBig",
                                                                "RuinCastleMiddle",
                                                                "RuinTower",
                                                                "RuinChurch",
                                                                "RuinVillageAbandonedBig",
                                                                "RuinVillageAbandonedMiddle",
                                                                "RuinVillageAbandonedSmall",
                                                                "RuinHouseAbandoned",
                                                                "RuinVillageRuinedBig",
                                                                "RuinVillageRuinedMiddle",
                                                                "RuinVillageRuinedSmall",
                                                                "Cementry",
                                                                "Altar",
                                                                "Military",
                                                                "Bridge",
                                                                "Object"};

// TTreeCounts and ApplyPlantCosts test these positions as literals, for example 5 and 6 (Spruce,
// Pine) and 11 (Stump), so the order cannot change without changing those rules.
const char* const TreeKindNames[TreeKindCount + 1] = {"",       "Aspen", "Maple", "Birch",   "Oak",
                                                      "Spruce", "Pine",  "Bush",  "Hummock", "Flowers",
                                                      "Dry",    "Stump", "Grass", "Apple"};

const char* const StoneKindNames[StoneKindCount + 1] = {"", "Rock", "Stone", "Debris", "Grave", "Yard", "Object"};

TMapCellGrid MapCells;
TTerrainVertexGrid TerrainVertices;

TMapStoryData MapStory{};
TMapStoryData MapStoryPreview{};
int32_t PreviewArmyCount = 0;
TByteArray MapStoryImage;
TMapInit MapInit{};

// The entries are stored in place, so their addresses stay the same through Clear and a reload.
TMapTable<TMapTree, MapTreeMax> MapTrees{};
TMapTable<TMapBuilding, MapBuildingMax> MapBuildings{};
TMapTable<TMapObject, MapObjectMax> MapObjects{};
TMapTable<TMapArmy, MapArmyMax> MapArmies{};
TMapTable<TMapPoint, MapPointMax> MapPoints{};

TRangeArray<TTextInfo, 0, MapBuildingMax> BuildingTexts;
TRangeArray<TTextInfo, 0, MapArmyMax> ArmyTexts;
TRangeArray<std::u16string, 0, MapPointMax> PointTexts;

// After a reset the three vectors lack even entry 0, so they can be indexed only once a load has
// sized them.
int32_t StoryEventCount = 0;
std::vector<TStoryEvent> StoryEvents;
std::vector<TStoryEventText> StoryEventTexts;
std::vector<TStoryEventCalkData> StoryEventCalk;

int32_t ScenarioVariableCount = 0;
TWideStringArray ScenarioVariableNames;
std::vector<TMapSound> MapSounds;
int32_t NpcTypeCount = 0;

std::string LastScenarioName;
std::string ScenarioPath;
bool MapChanged = false;
bool MapSizeChanged = false;
float TerrainHeightMin = 0;
float TerrainHeightMax = 0;
TStringArray ScenarioLoadErrors;

void TMapStoryData::ClearReferences()
{
    Name.clear();
    Description.clear();
    GroupRelations.clear();
    GroupNames.clear();
    Title.clear();
    for (int n = 1; n <= 3; n++)
        NextScenario[n].clear();
}

void ResetScenarioTables()
{
    // Assigning a fresh value resets the record's own bytes along with the texts and lists;
    // ClearReferences would leave those bytes.
    MapStory = TMapStoryData{};
    MapStoryPreview = TMapStoryData{};
    PreviewArmyCount = 0;
    // Swapping hands the old buffer to the temporary, which frees it at the end of the statement,
    // whereas clear() may keep the capacity.
    TByteArray().swap(MapStoryImage);
    MapInit = TMapInit{};

    MapTrees.Clear();
    MapBuildings.Clear();
    MapObjects.Clear();
    MapArmies.Clear();
    MapPoints.Clear();
    for (TTextInfo& texts : BuildingTexts.Items)
        texts = TTextInfo{};
    for (TTextInfo& texts : ArmyTexts.Items)
        texts = TTextInfo{};
    for (std::u16string& text : PointTexts.Items)
        std::u16string().swap(text);

    StoryEventCount = 0;
    std::vector<TStoryEvent>().swap(StoryEvents);
    std::vector<TStoryEventText>().swap(StoryEventTexts);
    std::vector<TStoryEventCalkData>().swap(StoryEventCalk);

    ScenarioVariableCount = 0;
    TWideStringArray().swap(ScenarioVariableNames);
    std::vector<TMapSound>().swap(MapSounds);
    NpcTypeCount = 0;

    LastScenarioName.clear();
    ScenarioPath.clear();
    MapChanged = false;
    MapSizeChanged = false;
    TerrainHeightMin = 0;
    TerrainHeightMax = 0;
    TStringArray().swap(ScenarioLoadErrors);
    LoadingProgress = 0;
    ScenarioLocalizationReport.clear();
    // With Chunk16Count at 0, Chunk16IndexAt caps its result at 0, the value it also gives for a
    // position off the map.
    Chunks64PerSide = Chunks16PerSide = Chunk64Count = Chunk16Count = 0;
}

void AllocateMapGrids()
{
    constexpr size_t cells = size_t{MapGridSide} * MapGridSide;
    // Fresh pages each time: the grids' new elements are taken as they come.
    if (MapCells.size() != cells) {
        // resize() has to start without storage: TGridAllocator leaves value-less new elements
        // untouched, so a reused buffer would show its old contents. The vertex grid takes 1025 x
        // 1025 x 52 = 54,632,500 bytes of address space.
        TMapCellGrid().swap(MapCells);
        MapCells.resize(cells);
    }
    if (TerrainVertices.size() != cells) {
        TTerrainVertexGrid().swap(TerrainVertices);
        TerrainVertices.resize(cells);
    }
}

void FreeMapGrids()
{
    // Pointers and references obtained from MapCell, TerrainVertex or GetMapVertexAt dangle after
    // this.
    TMapCellGrid().swap(MapCells);
    TTerrainVertexGrid().swap(TerrainVertices);
}
