// Any bytes as a scenario map file: the full load and the header preview,
// once alone and once beside a localisation file; a small map that loads is
// also run through the headless terrain model. Whatever the bytes, the
// tables stay within their capacities.
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/scenario/ScenarioMap.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/SceneHooks.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// Fixed text, so only the map bytes vary between inputs. Near-empty sections stand beside filled
// ones: [B#0] holds a lone slash and [E#1] a blank line.
const char Localization[] = "[Name]\r\nName<br>two\r\nDescription\r\nTitle\r\n"
                            "[Group]\r\nFirst\r\n-//-\r\n"
                            "[A#0]\r\nArmy / suffix\r\nDescription\r\n"
                            "[B#0]\r\n/\r\n"
                            "[P#0]\r\nPoint %/ two\r\n"
                            "[E#0]\r\nTitle\r\n<p=Hero>Text<m>\r\nOne\r\nTwo\r\nThree\r\n"
                            "[E#1]\r\n\r\n"
                            "[U#0]\r\nName\r\nDescription\r\n";

void CheckTables()
{
    // Sizes are compared with the count plus one because element 0 is a spare: 3 events need 4
    // elements in each of the three parallel arrays.
    if (MapInit.MapSizeMinus1 < 0 || MapInit.MapSizeMinus1 > MapSizeMax || MapTrees.Count > MapTreeMax ||
        MapBuildings.Count > MapBuildingMax || MapObjects.Count > MapObjectMax || MapArmies.Count > MapArmyMax ||
        MapPoints.Count > MapPointMax || NpcTypeCount > NpcTypeMax || StoryEventCount > StoryEventMax ||
        StoryEvents.size() != static_cast<size_t>(StoryEventCount) + 1 ||
        StoryEventTexts.size() != StoryEvents.size() || StoryEventCalk.size() != StoryEvents.size())
        __builtin_trap();
    // Starts at 1 to pass over the spare element. The counts are stored apart from the arrays they
    // describe, so the two must agree.
    for (size_t e = 1; e < StoryEvents.size(); e++) {
        const TStoryEvent& event = StoryEvents[e];
        if (event.RequireCount != static_cast<int32_t>(event.Requires.size()) ||
            event.StageCount != static_cast<int32_t>(event.Stages.size()))
            __builtin_trap();
    }
}

void Run(const std::string& file, bool terrain)
{
    if (LoadScenarioMap(file)) {
        CheckTables();
        // A larger map has still had its tables checked; only the terrain steps are skipped, which
        // bounds the time per input.
        if (terrain && MapInit.MapSizeMinus1 <= 64) {
            SceneHooks().BuildTerrainModel(true);
            SceneHooks().UpdateMapChunks({});
            // The list mixes small chunk numbers with a negative and a huge one.
            SceneHooks().UpdateMapChunks({0, 1, -7, 1 << 30});
            TVec3 point;
            SceneHooks().GetTerrainPoint(TVec3{3.5f, 0, 1e30f}, false, point);
        }
    }
    // Runs even when the full load refused the file.
    ReadScenarioHeader(file);
    EstimateScenarioLoading();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Set up once, on the first input, before any load; later inputs reuse the folder, language
    // and grids.
    static const std::string folder = [] {
        const std::string programFolder = FuzzProgramFolder("scenario-fuzz");
        SetGameFolders(programFolder);
        SetGameLanguage("eng");
        AllocateMapGrids();
        // The size less one leaves out the literal's closing zero byte.
        FuzzWriteFile(programFolder + "Local.Eng", Localization, sizeof Localization - 1);
        return programFolder;
    }();
    // A failed write ends the input here, since the file might still hold an earlier input's
    // bytes.
    if (!FuzzWriteFile(folder + "Plain.Tdm", data, size) || !FuzzWriteFile(folder + "Local.Tdm", data, size))
        return 0;
    Run(folder + "Plain.Tdm", true);
    // Only this name has a matching .Eng file. The map bytes are the same, so the terrain is not
    // built again.
    Run(folder + "Local.Tdm", false);
    return 0;
}
