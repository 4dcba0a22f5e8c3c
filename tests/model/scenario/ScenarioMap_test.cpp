// The scenario map loader, the header preview and the localisation file, on
// containers whose record bytes the tests lay out themselves at the file's
// offsets (so a wrong field in the shared records is caught, not mirrored).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "engine/files/QX9_System_DatFile.h"
#include "model/save/BetaLog.h"
#include "model/tables/BuildingType.h"
#include "model/tables/Global.h"
#include "model/scenario/ScenarioMap.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/world/World_Tables.h"
#include "tests/support/TestSupport.h"
#include "tests/fakes/RecordingSceneHooks.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/model/ScenarioBytes.h"

namespace {

// Runs the loader on real container files in a temporary folder. SetUp fills File with the least a
// scenario needs, a test replaces or adds the sections it is about, and Load writes the container
// and loads it. Results are read from the global tables (MapStory, MapBuildings, StoryEvents and
// so on), so SetUp and TearDown both reset them to keep one test's scenario out of the next.
class ScenarioMapTest : public TGameFolderTest {
protected:
    // Records the scene calls the loader makes, so a test can compare their order as a list of
    // strings.
    TRecordingSceneHooks Scene;
    // The sections of the next file to write. They stay between loads within a test, so a second
    // Load repeats everything the test did not replace.
    TScenarioBytes File;

    // The base class sets up the folder first; the hooks are in place before any load, so no scene
    // call goes unrecorded.
    void SetUp() override
    {
        TGameFolderTest::SetUp();
        AllocateMapGrids();
        SetSceneHooks(&Scene);
        ResetScenarioTables();
        ResetGameTables();
        // Items run up to number 36 here, which makes 37 in BuildingFixUps the first number
        // outside the table.
        ItemCount = 36;
        // A small map with an English header and its names.
        File.Records("MapStory", {TRecord(832).Put<uint8_t>(811, 1)});
        // The 8 at offset 4 is the map's size minus one, so the map has 9 by 9 = 81 cells, which
        // Landscape(8) supplies.
        File.Records("MapInit", {TRecord(364).Put<int32_t>(4, 8)});
        File.Records("MapLandscape", Landscape(8));
        File.Ansi("MapNames", {"Road", "A road."});
    }
    // The hooks point at Scene, a member of this object, so they must be cleared before the
    // fixture is destroyed or the global pointer would dangle.
    void TearDown() override
    {
        SetSceneHooks(nullptr);
        ResetScenarioTables();
        ResetGameTables();
        TGameFolderTest::TearDown();
    }
    // Writes File as it stands now under the folder's real path, but returns the name in the form
    // the game opens, which is what the loader and the preview are given.
    std::string Save(const std::string& name = "Road.Tdm")
    {
        const std::string path = Folder.Path() + name;
        File.Write(path);
        return Game(name);
    }
    // Writes the file anew on each call, so changes to File between two loads take effect under
    // the same scenario name.
    bool Load(const std::string& name = "Road.Tdm") { return LoadScenarioMap(Save(name)); }
};

// The expected numbers are literals from the file layout, so a field added, widened or realigned
// fails here. Packing matters: TMapArmy has 4-byte fields such as Heading at 196 yet is 201 bytes
// long, where natural alignment would pad it to 204.
TEST(ScenarioRecords, SizesAndOffsetsOfTheFile)
{
    const struct {
        const char* Field;
        size_t Actual;
        size_t Expected;
    } rows[] = {
        {"TMapStory", sizeof(TMapStory), 832},
        {"TMapHero", sizeof(TMapHero), 114},
        {"TMapArmySlot", sizeof(TMapArmySlot), 13},
        {"TMapInit", sizeof(TMapInit), 364},
        {"TMapCell", sizeof(TMapCell), 35},
        {"TMapTree", sizeof(TMapTree), 40},
        {"TMapObject", sizeof(TMapObject), 52},
        {"TMapBuilding", sizeof(TMapBuilding), 408},
        {"TMapHireSlot", sizeof(TMapHireSlot), 14},
        {"TMapArmy", sizeof(TMapArmy), 201},
        {"TMapPoint", sizeof(TMapPoint), 56},
        {"TMapSound", sizeof(TMapSound), 9},
        {"TStoryEventStart", sizeof(TStoryEventStart), 44},
        {"TStoryRequire", sizeof(TStoryRequire), 20},
        {"TSelect", sizeof(TSelect), 16},
        {"TStoryResult", sizeof(TStoryResult), 20},
        {"TMapStory.StartDate", offsetof(TMapStory, StartDate), 752},
        {"TMapStory.Language", offsetof(TMapStory, Language), 811},
        {"TMapInit.WaterLevel", offsetof(TMapInit, WaterLevel), 360},
        {"TMapBuilding.Uid", offsetof(TMapBuilding, Uid), 392},
        {"TMapArmy.Heading", offsetof(TMapArmy, Heading), 196},
        {"TMapPoint.Kind", offsetof(TMapPoint, Kind), 24},
        {"TStoryEventStart.Uid", offsetof(TStoryEventStart, Uid), 36},
    };
    // EXPECT lets the loop go on after a mismatch, so one run lists every wrong size or offset by
    // its name.
    for (const auto& row : rows)
        EXPECT_EQ(row.Actual, row.Expected) << row.Field;
}

// Puts distinct values at numeric offsets and reads them back through the named fields, together
// with the defaults and corrections that the loader applies on the way.
TEST_F(ScenarioMapTest, RecordsLandAtTheirFileOffsets)
{
    // The hero records are 114 bytes each and start at 26 with hero 1; their slots start 23 bytes
    // in. So 26 + 23 = 49 is the first slot's unit type of hero 1, and hero 2 would have it at
    // 163.
    File.Records("MapStory", {TRecord(832)
                                  .Put<uint8_t>(2, 3)
                                  .Put<uint8_t>(811, 1)
                                  .Put<int32_t>(720, 75)
                                  .Put<int32_t>(724, 70)
                                  .Put<int32_t>(752, 2 * 1440 + 600)
                                  .Put<uint16_t>(812, 55)
                                  .Put<uint8_t>(823, 9)
                                  .Put<int16_t>(26 + 23, 6) // hero 1, slot 0: a unit type
                                  .Put<uint8_t>(20, 1)      // hero kind 1 offered
                                  .Put<uint8_t>(21, 1)});   // hero kind 2 offered without a hero
    File.Records("MapInit", {TRecord(364).Put<int32_t>(4, 8).Put<int32_t>(8, 4711).Put<float>(360, 7.5f)});
    // The position is stored as floats at 1 and 9 and the angle at 20. The bytes at 41 and 380
    // differ on purpose: the Banner check below expects the 5, not the 2.
    File.Records("MapBuilding", {TRecord(408)
                                     .Put<float>(1, 4.5f)
                                     .Put<float>(9, 5.5f)
                                     .Put<float>(20, -0.5f)
                                     .Put<int32_t>(24, 3)
                                     .Put<uint8_t>(36, 0) // Town, no services
                                     .Put<uint8_t>(41, 2)
                                     .Put<uint8_t>(380, 5)
                                     .Put<int32_t>(392, 777)});
    // As with the building, the 2 at byte 21 and the 5 at byte 188 differ, so the Banner check
    // shows which value ends up in the field.
    File.Records("MapArmy",
                 {TRecord(201).Put<float>(196, 1.25f).Put<uint8_t>(21, 2).Put<uint8_t>(188, 5).Put<int32_t>(192, 888)});
    File.Records("MapPoint",
                 {TRecord(56).Put<float>(0, 2.5f).Put<float>(8, 3.5f).Put<int32_t>(24, 1).Put<int32_t>(44, 999)});
    File.Ansi("MapBuildingText", {"Mill", "", ""});
    ASSERT_TRUE(Load());

    EXPECT_EQ(V(MapStory.SizeClass), 3);
    // The stored references are 75 and 70, and both lead to event 7: the last decimal digit is not
    // part of the event number.
    EXPECT_EQ(EventOfReference(MapStory.VictoryEvent), 7);
    EXPECT_EQ(EventOfReference(MapStory.EndEvent), 7);
    EXPECT_EQ(V(MapStory.StartDate), 2 * 1440 + 600);
    EXPECT_EQ(V(MapStory.HeroAvailable[1]), 1);
    // The stored flag was 1, but hero 2 has no unit in its first slot, so the loader withdraws the
    // offer. Hero 1 has unit type 6 there and stays available.
    EXPECT_EQ(V(MapStory.HeroAvailable[2]), 0);
    EXPECT_EQ(V(MapStory.Heroes[1].Slots[0].UnitType), 6);
    // Header defaults: a stored value stays, a 0 reads as its default.
    EXPECT_EQ(V(MapStory.PlayerExpPercent), 55);
    EXPECT_EQ(V(MapStory.HourlyExpArmy), 100);
    EXPECT_EQ(V(MapStory.HourlyExpGarrison), 100);
    EXPECT_EQ(V(MapStory.HourlyExpPlayerGarrison), 100);
    // Both level limits were left 0 in the record, and 0 stands for 24 here, not for a limit of
    // zero.
    EXPECT_EQ(V(MapStory.HeroLevelLimit), 24);
    EXPECT_EQ(V(MapStory.UnitLevelLimit), 24);
    // Offset 823 holds 9, so this is a stored value kept as it is, among neighbours that take
    // their defaults.
    EXPECT_EQ(V(MapStory.SupportCap), 9);
    EXPECT_EQ(V(MapStory.PriceDivisor), 10000);
    EXPECT_EQ(V(MapInit.MapSizeMinus1), 8);
    EXPECT_EQ(V(MapInit.SaveStamp), 4711);
    EXPECT_EQ(V(MapInit.WaterLevel), 7.5f);
    // Landscape gives each cell the height 100 * x + z, so the value tells which cell landed here:
    // 304 is x 3, z 4. Swapped axes would give 403.
    EXPECT_EQ(V(MapCell(3, 4).Height), 304);

    ASSERT_EQ(MapBuildings.Count, 1);
    const TMapBuilding& b = MapBuildings[1];
    EXPECT_EQ(V(b.Uid), 777);
    EXPECT_EQ(V(b.Model), 3);
    // The angle is brought into one positive turn and to whole degrees: -0.5 rad is about -28.65
    // degrees, plus 360 is 331.35, kept as 331. The tolerance covers float rounding.
    EXPECT_NEAR(V(b.Angle), 331 * M_PI / 180, 1e-5); // -0.5 rad is 331 degrees
    // Type 0 is a Town in the file, but a Town that offers no service is turned into None;
    // BuildingFixUps has the case where it stays a Town.
    EXPECT_EQ(V(b.BuildingType), static_cast<uint8_t>(TBuildingType::None));
    EXPECT_EQ(V(b.Banner), 5);
    EXPECT_EQ(V(b.Cell.X), 4); // 4.5 and 5.5 round to the even neighbour
    EXPECT_EQ(V(b.Cell.Z), 6);
    // The percentages were 0 in the record; an unset one reads as 100, so it leaves the amount
    // unchanged instead of wiping it out.
    EXPECT_EQ(V(b.GarrisonExpPercent), 100);
    EXPECT_EQ(V(b.TradePercent5), 100);

    ASSERT_EQ(MapArmies.Count, 1);
    EXPECT_EQ(V(MapArmies[1].Heading), 1.25f);
    EXPECT_EQ(V(MapArmies[1].Uid), 888);
    EXPECT_EQ(V(MapArmies[1].Banner), 5);
    EXPECT_EQ(V(MapArmies[1].SpeedPercent), 100);
    // No byte of the stored record holds an 8, so this value comes from the loader.
    EXPECT_EQ(V(MapArmies[1].Byte12), 8);

    ASSERT_EQ(MapPoints.Count, 1);
    EXPECT_EQ(V(MapPoints[1].Kind), 1);
    EXPECT_EQ(V(MapPoints[1].Uid), 999);
    // Halves go to the even neighbour here as well: 2.5 gives 2 and 3.5 gives 4. Plain rounding up
    // would give 3 for the first.
    EXPECT_EQ(V(MapPoints[1].Cell.X), 2);
    EXPECT_EQ(V(MapPoints[1].Cell.Z), 4);

    EXPECT_EQ(Utf8(MapStory.Name), "Road");
    // The remembered name is the file name in lower case without folder or extension, so the same
    // scenario is recognised whatever case its name was given in.
    EXPECT_EQ(LastScenarioName, "road");
    EXPECT_TRUE(ScenarioLoadErrors.empty());
    // The scene's lists follow each section, the animated objects after the buildings.
    const std::vector<std::string> scene = {"ResizeMapPlacements 0 1", "ResizeMapPlacements 1 2",
                                            "ClearAnimatedMapObjects", "ResizeMapPlacements 2 1",
                                            "ResizeMapPlacements 3 2", "ResizeMapPlacements 4 2"};
    // The second number of each resize is the record count plus one, because the tables count from
    // 1: one building gives 2, an empty section gives 1. Comparing the whole list also fixes the
    // order of the calls and rules out extra ones.
    EXPECT_EQ(Scene.Calls, scene);
}

// Each of the five buildings triggers a different correction. They are told apart by their place
// in the section, so building 1 below is the first record.
TEST_F(ScenarioMapTest, BuildingFixUps)
{
    // Every record starts with the radius 12 at offset 376, so a radius of 0 after the load must
    // come from the loader.
    auto building = [](uint8_t type) { return TRecord(408).Put<uint8_t>(36, type).Put<int32_t>(376, 12); };
    File.Records("MapBuilding", {building(0).Put<uint8_t>(344, 1),                    // a Town with hiring stays one
                                 building(6).Put<uint8_t>(39, 9).Put<uint8_t>(40, 7), // income class 9: no income
                                 building(1).Put<uint8_t>(343, 1).Put<uint16_t>(284, 37), // an unknown shop item
                                 building(8)
                                     .Put<uint8_t>(338, 50)
                                     .Put<uint8_t>(339, 50)
                                     .Put<uint8_t>(340, 50)
                                     .Put<uint8_t>(341, 50)
                                     .Put<uint8_t>(404, 50),
                                 building(1).Put<int16_t>(358, 3).Put<int32_t>(368, 2).Put<uint8_t>(361, 1)});
    // Each building takes three texts, the first of them its name. The fifth one's name is empty,
    // which is what takes its owner away.
    File.Ansi("MapBuildingText", {"A", "", "", "B", "", "", "C", "", "", "D", "", "", "", "", ""});
    ASSERT_TRUE(Load());
    EXPECT_EQ(V(MapBuildings[1].BuildingType), static_cast<uint8_t>(TBuildingType::Town));
    // Buildings 1 and 2 both store the radius 12. The Town keeps it, while type 6 loses it below.
    EXPECT_EQ(V(MapBuildings[1].InfluenceRadius), 12);
    // Class 9 with a bonus of 7 is not accepted, so both fields are cleared together and no bonus
    // is left without an income.
    EXPECT_EQ(V(MapBuildings[2].Income), 0);
    EXPECT_EQ(V(MapBuildings[2].IncomeBonus), 0);
    EXPECT_EQ(V(MapBuildings[2].InfluenceRadius), 0);
    EXPECT_EQ(V(MapBuildings[3].ActionsKind), 6);
    // Item 37 lies past ItemCount, so the slot is emptied rather than left pointing outside the
    // item table.
    EXPECT_EQ(V(MapBuildings[3].ShopItems[1]), 0);
    // For type 8 the five stored percentages of 50 are all put back to 100; the fifth is a field
    // of its own and is checked after the loop.
    for (int i = 1; i <= 4; i++)
        EXPECT_EQ(V(MapBuildings[4].TradePercent[i]), 100);
    EXPECT_EQ(V(MapBuildings[4].TradePercent5), 100);
    // Without a name the building belongs to nobody.
    EXPECT_EQ(V(MapBuildings[5].OwnerArmy), -1);
    // The record stores nonzero values at 358, 361 and 368. No owner is -1, whereas the hero start
    // flag goes to 0.
    EXPECT_EQ(V(MapBuildings[5].OwnerGroup), -1);
    EXPECT_EQ(V(MapBuildings[5].HeroStart[2]), 0);
}

TEST_F(ScenarioMapTest, AFullLoadLogsTheScenarioByName)
{
    // The log is global, so it is emptied first; otherwise the size below would include earlier
    // entries.
    BetaLogReset();
    ASSERT_TRUE(Load());
    // Size, kind 18, a time stamp, then the name and its nul byte.
    ASSERT_EQ(BetaLog.Size, 8u + 4u);
    // The entry starts with a size of two bytes and a kind of one; the name starts at byte 7,
    // which leaves four bytes for the time stamp. With "Road" and its nul that makes 7 + 5 = 12.
    const uint8_t* record = BetaLog.Data.data();
    // The size is stored low byte first and counts itself, so it equals the size of the whole log.
    EXPECT_EQ(record[0] | record[1] << 8, 12);
    EXPECT_EQ(record[2], 18);
    // The length 5 is given explicitly because a string built from the literal alone would stop at
    // the nul and not check it.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record + 7), 5), std::string("Road\0", 5));
    BetaLogReset();
}

// The stored rows of a map smaller than the grid are read together and
// spread to their grid rows: every cell lands at its place, and the grid
// beside and below the map's square holds 0, whatever a larger map left there.
TEST_F(ScenarioMapTest, LandscapeRowsLandAtTheirGridRows)
{
    // Dirties cells in the map's own columns but past its last z, 8. The mark 77 is no height that
    // Landscape(8) produces, so a leftover can't pass for a loaded cell.
    for (const int32_t x : {0, 1, 7, 8})
        for (const int32_t z : {9, 10, 500, MapGridSide - 1})
            MapCell(x, z).Height = 77;
    // Dirties columns past the map's last x, 8, up to the far corner of the grid.
    for (const int32_t x : {9, 500, MapGridSide - 1})
        for (const int32_t z : {0, 8, MapGridSide - 1})
            MapCell(x, z).Height = 77;
    ASSERT_TRUE(Load());
    // Inside the square the expected height is 100 * x + z, for example 405 at 4, 5; outside it is
    // 0. The corners and both sides of the border at 8 and 9 are where a wrong row step would
    // show.
    const struct {
        int32_t X, Z, Height;
    } cells[] = {
        {0, 0, 0},  {0, 8, 8},  {1, 0, 100}, {1, 8, 108}, {4, 5, 405}, {7, 8, 708}, {8, 0, 800}, {8, 8, 808},
        {0, 9, 0},  {0, 10, 0}, {1, 9, 0},   {7, 500, 0}, {8, 9, 0},   {8, MapGridSide - 1, 0},
        {9, 0, 0},  {9, 8, 0},  {500, 8, 0}, {MapGridSide - 1, 0, 0},  {MapGridSide - 1, MapGridSide - 1, 0},
    };
    for (const auto& c : cells)
        EXPECT_EQ(V(MapCell(c.X, c.Z).Height), c.Height) << c.X << ", " << c.Z;
    EXPECT_EQ(V(MapCell(8, 8).TerrainClass), 2) << "the whole record moves, not only its first field";
    EXPECT_TRUE(ScenarioLoadErrors.empty());

    // More cells than the map holds: the square's are read, no more.
    std::vector<TRecord> longer = Landscape(8);
    // This is record 82 of a map with 81 cells. Had it been taken, 999 would show up just after
    // the last cell, at 8, 9 or at 9, 0, so both are checked.
    longer.push_back(TRecord(35).Put<int16_t>(0, 999));
    File.Records("MapLandscape", longer);
    ASSERT_TRUE(Load());
    EXPECT_EQ(V(MapCell(8, 8).Height), 808);
    EXPECT_EQ(V(MapCell(8, 9).Height), 0);
    EXPECT_EQ(V(MapCell(9, 0).Height), 0);
}

// The element size comes from the file and may be smaller than the record. The loader must then
// step by the file's size and clear the part of each record that the file does not supply.
TEST_F(ScenarioMapTest, ShorterElementsAreReadOneByOneAndTheRestIsZero)
{
    // This load leaves 77 in the last 8 bytes of the record, the part that the shorter elements of
    // the next file do not reach.
    File.Records("MapBuilding", {TRecord(408).Put<uint16_t>(400, 77).Put<int32_t>(392, 1)});
    ASSERT_TRUE(Load());
    // Makes sure the old value is really in the table; without it the check for 0 further down
    // would prove nothing.
    ASSERT_EQ(V(MapBuildings[1].ShopMinCostS), 77);

    // Two elements are needed to test the step: reading the second one 408 bytes on instead of 400
    // would miss its Uid of 6.
    File.Records("MapBuilding", {TRecord(400).Put<int32_t>(392, 5).Put<uint8_t>(36, 9),
                                 TRecord(400).Put<int32_t>(392, 6).Put<uint8_t>(36, 9)});
    ASSERT_TRUE(Load());
    ASSERT_EQ(MapBuildings.Count, 2);
    EXPECT_EQ(V(MapBuildings[1].Uid), 5);
    EXPECT_EQ(V(MapBuildings[2].Uid), 6);
    EXPECT_EQ(V(MapBuildings[1].ShopMinCostS), 0); // past the element: not the previous scenario's bytes
    EXPECT_TRUE(ScenarioLoadErrors.empty());
}

TEST_F(ScenarioMapTest, WideAndEightBitTexts)
{
    File.Records("MapBuilding", {TRecord(408)});
    // In the Windows Cyrillic code page C0 and E1 are "А" and "б"; read as Western text they would
    // be accented Latin letters.
    File.Ansi("MapBuildingText", {"\xC0\xE1", "", ""}); // two Cyrillic letters in a Russian scenario
    // Language 0 at offset 811 selects the Cyrillic reading; the header from SetUp has 1 for
    // English. The name "Road" is plain ASCII and reads the same either way.
    File.Records("MapStory", {TRecord(832).Put<uint8_t>(811, 0)});
    ASSERT_TRUE(Load());
    EXPECT_EQ(Utf8(BuildingTexts[1].Name), "Аб");
    EXPECT_EQ(Utf8(MapStory.Name), "Road");

    // A first wide name switches every text to the wide twins.
    File.Wide("MapNamesWide", {u"Straße", u"Wide."});
    File.Wide("MapBuildingTextWide", {u"Mühle", u"", u""});
    // The 8-bit sections are still in the file, so this also shows that the wide ones win when
    // both are present.
    ASSERT_TRUE(Load());
    EXPECT_EQ(Utf8(MapStory.Name), "Straße");
    EXPECT_EQ(Utf8(BuildingTexts[1].Name), "Mühle");

    // An empty first wide name leaves them 8-bit.
    File.Wide("MapNamesWide", {u"", u"Wide."});
    ASSERT_TRUE(Load());
    EXPECT_EQ(Utf8(MapStory.Description), "A road.");
    // The wide building text "Mühle" is still in the file, yet the 8-bit one is used: the first
    // wide map name decides for all texts, not each section for itself.
    EXPECT_EQ(Utf8(BuildingTexts[1].Name), "Аб");
}

// Requirements, stages, results and texts are stored as flat streams without event numbers. Each
// event takes as many records as its counts say, so one wrong count would shift everything that
// follows; the test has three events of different shapes to show that.
TEST_F(ScenarioMapTest, EventsWithTheirListsTextsAndFixUps)
{
    // Lays out the fields that steer the reading: the form at 7 and the flag at 8 decide which
    // texts follow, and the counts at 12 and 20 say how many requirements and stages to take.
    auto event = [](uint8_t form, uint8_t single, int32_t requirements, int32_t stages, int32_t uid) {
        return TRecord(44)
            .Put<uint8_t>(7, form)
            .Put<uint8_t>(8, single)
            .Put<int32_t>(12, requirements)
            .Put<int32_t>(20, stages)
            .Put<int32_t>(36, uid);
    };
    // A nonzero first byte means that a journal text for this stage is in the text stream; the
    // count at 4 says how many results belong to it.
    auto stage = [](uint8_t quest, int32_t results) {
        return TRecord(16).Put<uint8_t>(0, quest).Put<int32_t>(4, results);
    };
    // The value at offset 8 is the army number when the kind is 8, the position requirement.
    auto rule = [](uint8_t kind, uint8_t mode, int32_t a) {
        return TRecord(20).Put<uint8_t>(0, kind).Put<uint8_t>(4, mode).Put<int32_t>(8, a);
    };
    // The counts add up to the streams below: 3 + 1 + 0 requirements, 1 + 2 + 1 stages, and 2 + 1
    // + 0 + 0 results.
    File.Records("MapStoryEvent", {event(0, 0, 3, 1, 41), event(1, 0, 1, 2, 42), event(2, 1, 0, 1, 43)});
    File.Records("MapStoryRequire", {rule(8, 0, 5), rule(8, 6, 7), rule(8, 1, 5), rule(3, 0, 1)});
    File.Records("MapStorySelect", {stage(1, 2), stage(0, 1), stage(1, 0), stage(0, 0)});
    File.Records("MapStoryResult", {TRecord(20).Put<uint8_t>(0, 2), TRecord(20).Put<uint8_t>(0, 3),
                                    TRecord(20).Put<uint8_t>(0, 3).Put<uint8_t>(3, 4)});
    File.Ansi("MapStoryEventText", {"T1", "Text1", "J1",             // form 0: journal of stage 0
                                    "T2", "", "C1", "C2", "J2b",     // form 1: captions, journal of stage 2
                                    "T3", "", "S1", "One caption"}); // form 2 single: stage text, caption
    File.Ansi("MapStoryEventVar", {"gold_found", "met_odo"});
    ASSERT_TRUE(Load());
    ASSERT_EQ(StoryEventCount, 3);
    ASSERT_EQ(StoryEvents[1].Requires.size(), 3u);
    // Kind 3 is the fourth requirement of the stream, so event 2 started reading exactly where
    // event 1 stopped after three.
    EXPECT_EQ(V(StoryEvents[2].Requires[0].Kind), 3);
    EXPECT_EQ(V(StoryEvents[3].RequireCount), 0);
    // Results of kind 2 and 3 without a count get 1; a kind 3 changed so gets mode 3.
    const std::vector<TStoryResult>& results = StoryEvents[1].Stages[0].Results;
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(V(results[0].Op2), 1);
    EXPECT_EQ(V(results[0].Mode), 0);
    EXPECT_EQ(V(results[1].Op2), 1);
    EXPECT_EQ(V(results[1].Mode), 3);
    // This result is also of kind 3, but it has a count of 4 at byte 3, and a given count is kept.
    EXPECT_EQ(V(StoryEvents[2].Stages[0].Results[0].Op2), 4);
    // Position requirements on the same army share its number.
    EXPECT_EQ(StoryEventCalk[1].Count, 2);
    // Numbers are handed out in order of first appearance: army 5 gets 1, army 7 gets 2, and the
    // second mention of army 5 gets 1 again. That makes two different armies for three
    // requirements.
    EXPECT_EQ(StoryEventCalk[1].ArmyNumbers, (TIntArray{1, 2, 1}));

    EXPECT_EQ(Utf8(StoryEventTexts[1].JournalTexts[0]), "J1");
    EXPECT_TRUE(StoryEventTexts[1].Captions.empty());
    ASSERT_EQ(StoryEventTexts[2].Captions.size(), 2u);
    EXPECT_EQ(Utf8(StoryEventTexts[2].Captions[1]), "C2");
    // Stage 0 has no journal text in the file but still has an empty entry, so the index into the
    // journal texts remains the stage number.
    EXPECT_EQ(Utf8(StoryEventTexts[2].JournalTexts[0]), "");
    EXPECT_EQ(Utf8(StoryEventTexts[2].JournalTexts[1]), "J2b");
    EXPECT_EQ(Utf8(StoryEventTexts[3].StageTexts[0]), "S1");
    EXPECT_EQ(Utf8(StoryEventTexts[3].Captions[0]), "One caption");
    // A caption alone gives an event its text when its form has captions.
    EXPECT_EQ(V(StoryEvents[1].HasText), 1);
    EXPECT_EQ(V(StoryEvents[2].HasText), 1);
    EXPECT_EQ(V(StoryEvents[3].HasText), 1);

    EXPECT_EQ(ScenarioVariableCount, 2);
    // Entry 0 is an empty placeholder, because variables are counted from 1.
    EXPECT_EQ(ScenarioVariableNames, (TWideStringArray{u"", u"gold_found", u"met_odo"}));
}

// Counts that are negative or ask for more than the streams hold are cut to what is there. The
// load still succeeds, and each repair leaves one line in ScenarioLoadErrors.
TEST_F(ScenarioMapTest, StreamCountsAreRepaired)
{
    File.Records("MapStoryEvent",
                 {TRecord(44).Put<int32_t>(12, -3).Put<int32_t>(20, 1), TRecord(44).Put<int32_t>(12, 5)});
    File.Records("MapStoryRequire", {TRecord(20).Put<uint8_t>(0, 1), TRecord(20).Put<uint8_t>(0, 2)});
    File.Records("MapStorySelect", {TRecord(16).Put<int32_t>(4, 1)});
    // The section exists but is empty, so the one result that the stage asks for can't be read.
    File.Records("MapStoryResult", {});
    ASSERT_TRUE(Load());
    EXPECT_EQ(V(StoryEvents[1].RequireCount), 0);
    EXPECT_EQ(V(StoryEvents[1].Stages[0].ResultCount), 0);
    // Event 2 asks for five requirements. Event 1 took none after its -3 became 0, so both records
    // of the stream are left for event 2.
    EXPECT_EQ(V(StoryEvents[2].RequireCount), 2);
    EXPECT_EQ(V(StoryEvents[2].Requires[1].Kind), 2);
    // One line each for the -3, the missing result and the five requirements cut to two.
    EXPECT_EQ(ScenarioLoadErrors.size(), 3u);

    // A short landscape leaves 0, not the previous scenario's cells.
    std::vector<TRecord> cells = Landscape(8);
    // The file stores the cells column by column with z running fastest, so 20 cells are 9 + 9 + 2
    // and end with x 2, z 1.
    cells.erase(cells.begin() + 20, cells.end()); // rows 0 and 1 and two cells of row 2
    File.Records("MapLandscape", cells);
    ASSERT_TRUE(Load());
    EXPECT_EQ(V(MapCell(1, 1).Height), 101);
    EXPECT_EQ(V(MapCell(2, 1).Height), 201);
    // The first cell past the end of the data; the load before had 202 here.
    EXPECT_EQ(V(MapCell(2, 2).Height), 0);
    EXPECT_EQ(V(MapCell(8, 8).Height), 0);
    // Being at the front shows two things: the three lines of the previous load are gone, and the
    // landscape is reported ahead of the event repairs that this file causes again.
    EXPECT_EQ(ScenarioLoadErrors.front(), "MapLandscape: 20 of 81 cells read, the rest left 0");
}

// The limits must be checked from the counts and sizes in the directory before any table is
// touched. A good scenario with Uid 42 is loaded first, and that building must still be there
// after each refusal.
TEST_F(ScenarioMapTest, FilesBeyondTheTablesAreRefusedBeforeAnythingIsWritten)
{
    File.Records("MapBuilding", {TRecord(408).Put<int32_t>(392, 42)});
    ASSERT_TRUE(Load("Good.Tdm"));
    // The oversized counts use elements of 1 or 0 bytes, which keeps the files small, since the
    // count alone has to cause the refusal. The sound and set-up rows test the element size
    // instead: 8 where a sound has 9, and 365 where the set-up has 364.
    const struct {
        const char* Case;
        const char* Section;
        int32_t Count;
        int32_t Size;
    } rows[] = {
        {"buildings", "MapBuilding", MapBuildingMax + 1, 1},
        {"armies", "MapArmy", MapArmyMax + 1, 1},
        {"points", "MapPoint", MapPointMax + 1, 1},
        {"objects", "MapObject", MapObjectMax + 1, 1},
        {"plants", "MapTree", MapTreeMax + 1, 0},
        {"NPC types", "MapNpcPeople", NpcTypeMax + 1, 1},
        {"sounds of 8 bytes", "MapSounds", 1, 8},
        {"map set-up too long", "MapInit", 1, 365},
        {"events", "MapStoryEvent", StoryEventMax + 1, 0},
    };
    for (const auto& row : rows) {
        // Works on a copy, so each case has a single bad section and none inherits the fault of
        // the row before.
        TScenarioBytes file = File;
        file.Raw(row.Section, std::string(static_cast<size_t>(row.Count) * row.Size, '\x01'), row.Count, row.Size);
        file.Write(Folder.Path() + "Bad.Tdm");
        EXPECT_FALSE(LoadScenarioMap(Game("Bad.Tdm"))) << row.Case;
        EXPECT_EQ(V(MapBuildings[1].Uid), 42) << row.Case;
        // The name is forgotten although the tables still hold the good scenario, so the next load
        // does not take the map for unchanged.
        EXPECT_EQ(LastScenarioName, "") << row.Case;
    }
    // Both values lie just outside the accepted sizes: below 0 and above 1024.
    for (const int32_t size : {-1, 1024 + 1}) {
        TScenarioBytes file = File;
        file.Records("MapInit", {TRecord(364).Put<int32_t>(4, size)});
        file.Write(Folder.Path() + "Bad.Tdm");
        EXPECT_FALSE(LoadScenarioMap(Game("Bad.Tdm"))) << size;
    }
    // Group rows must be G + 1 elements of 4 (G + 1) bytes.
    File.Records("MapStory", {TRecord(832).Put<uint8_t>(3, 1)});
    // One element of 16 bytes has the same total as the right shape, two elements of 8, so
    // checking the total alone would let it through. The 1 at offset 3 of the header is the G of
    // the rule.
    File.Raw("MapGroup", std::string(16, '\0'), 1, 16);
    EXPECT_FALSE(Load("Bad.Tdm"));
    File.Raw("MapGroup", std::string(16, '\0'), 2, 8);
    EXPECT_TRUE(Load("Bad.Tdm"));
    EXPECT_EQ(MapStory.GroupRelations.size(), 2u);
}

// MapChanged compares the scenario's name with the last one loaded. The same file twice gives
// true, then false; a failed open in between must make it true again.
TEST_F(ScenarioMapTest, AFailedOpenForgetsTheScenario)
{
    ASSERT_TRUE(Load());
    EXPECT_TRUE(MapChanged);
    ASSERT_TRUE(Load());
    EXPECT_FALSE(MapChanged);
    EXPECT_FALSE(LoadScenarioMap(Game("Missing.Tdm")));
    EXPECT_EQ(LastScenarioName, "");
    EXPECT_EQ(MapStory.Name, u""); // the header's texts are cleared before the open
    // So loading the scenario again counts as a change of map.
    ASSERT_TRUE(Load());
    EXPECT_TRUE(MapChanged);
}

// A section whose packed bytes do not unpack refuses the whole file, named
// with the section: its records are never taken as zeros (buildings of type
// None at 0,0, a blank strip of landscape). So does a directory whose
// element size no longer fits what the section unpacks to.
TEST_F(ScenarioMapTest, ASectionThatDoesNotUnpackRefusesTheFileByName)
{
    // SetUp has no buildings, armies, events or wide texts, so the sections that the rows damage
    // are added here with real content.
    File.Records("MapBuilding", {TRecord(408).Put<int32_t>(392, 42).Put<uint8_t>(36, 1)});
    File.Records("MapArmy", {TRecord(201).Put<int32_t>(192, 7), TRecord(201).Put<int32_t>(192, 8)});
    File.Records("MapStoryEvent", {TRecord(44).Put<int32_t>(36, 3)});
    File.Wide("MapNamesWide", {u"Road", u"A road."});
    File.Ansi("MapBuildingText", {"Keep", "", ""});
    File.Wide("MapBuildingTextWide", {u"Keep", u"", u""});
    ASSERT_TRUE(Load("Good.Tdm"));
    const std::string good = ReadWholeFile(Folder.Path() + "Good.Tdm");

    // The stored bytes of a section, or its directory entry, as the file has them.
    TDatFile directory;
    directory.Init();
    ASSERT_TRUE(directory.Open(Game("Good.Tdm")));
    // Selecting a section leaves its index in Current. EXPECT is used because the lambda returns a
    // value, which ASSERT does not allow, and the lower bound of 0 keeps a failed lookup from
    // becoming a huge index.
    auto entryOf = [&](const std::string& name) {
        EXPECT_TRUE(directory.SelectEntry(name)) << name;
        return static_cast<size_t>(std::max(directory.Current, 0));
    };
    const struct {
        const char* Section;
        bool InDirectory; // the entry's element size, not its packed bytes
    } rows[] = {
        {"MapStory", false},      {"MapLandscape", false}, {"MapBuilding", false},         {"MapArmy", false},
        {"MapStoryEvent", false}, {"MapNamesWide", false}, {"MapBuildingTextWide", false}, {"MapBuilding", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.Section) + (row.InDirectory ? " element size" : " packed bytes"));
        const size_t i = entryOf(row.Section);
        const TDatEntry& entry = directory.Entries[i];
        std::string bad = good;
        if (row.InDirectory) {
            // Flips the lowest bit of the second byte of the element size, which changes it by
            // 256: 408 becomes 152. The packed data stays intact, so the refusal has to come from
            // the size that no longer fits.
            bad[sizeof(TDatHeader) + i * sizeof(TDatEntry) + offsetof(TDatEntry, ElementSize) + 1] ^= 0x01;
        } else {
            // Bytes in the middle of the stream, past its length and header.
            const size_t middle = entry.Offset + entry.StoredSize / 2;
            // XOR with a nonzero value changes a byte whatever it held, so all four bytes are sure
            // to differ from the good file.
            for (size_t b = middle; b < middle + 4; b++)
                bad[b] = static_cast<char>(bad[b] ^ 0x5A);
        }
        Folder.WriteFile("Bad.Tdm", bad);
        // Loading the good file first gives LastScenarioName a value; otherwise finding it empty
        // below would prove nothing.
        ASSERT_TRUE(Load("Good.Tdm"));
        EXPECT_FALSE(LoadScenarioMap(Game("Bad.Tdm")));
        ASSERT_FALSE(ScenarioLoadErrors.empty());
        EXPECT_EQ(ScenarioLoadErrors.back(), OS_ShownPath(Game("Bad.Tdm")) + ": section " + row.Section +
                                                 " is damaged (its packed data does not unpack)");
        // The tables no longer hold the named scenario: the next load reads it.
        EXPECT_EQ(LastScenarioName, "");
    }
    // The lists leave out a file whose header does not unpack, and say so.
    std::string bad = good;
    const TDatEntry& story = directory.Entries[entryOf("MapStory")];
    bad[story.Offset + story.StoredSize / 2] ^= 0x5A;
    Folder.WriteFile("Bad.Tdm", bad);
    // The preview reads the header by a path of its own, so the damaged MapStory section is tried
    // there too.
    EXPECT_FALSE(ReadScenarioHeader(Game("Bad.Tdm")));
    ASSERT_FALSE(ScenarioLoadErrors.empty());
    EXPECT_NE(ScenarioLoadErrors.back().find("section MapStory is damaged"), std::string::npos);
    EXPECT_FALSE(CanLoadScenarioMap(Game("Bad.Tdm")));
}

// The start checks every unit type the scenario names against the unit
// table and the scenario's own types: a table cut short would field
// personages of strength 0.
TEST_F(ScenarioMapTest, AUnitTypeTheTablesLackRefusesTheStart)
{
    // These two records are the passing baseline. Army slots are 13 bytes each and counted from 0,
    // so Slots + 13 is slot 1.
    TRecord army(201);
    army.Put<int16_t>(offsetof(TMapArmy, Slots) + 13, 12); // slot 1
    TRecord building(408);
    // Type 251 is far above the table's size but names a recruit pool, which the check accepts in
    // a hire slot.
    building.Put<int16_t>(offsetof(TMapBuilding, HireSlots), 251); // a recruit pool
    File.Records("MapArmy", {army});
    File.Records("MapBuilding", {building});
    ASSERT_TRUE(Load());
    // With 12 types in the table, type 12 is the last good one and 13 the first bad one. It is set
    // after the load, since the check reads the tables as they are when it is called.
    UnitTypeCount = 12;
    EXPECT_TRUE(CheckScenarioUnitTypes(Game("Road.Tdm")));
    // Type 200 in a garrison shows that a large number is not taken for a pool as a matter of
    // course. Hire slots are 14 bytes and counted from 1 in the message, so HireSlots + 14 is slot
    // 2. Type -1 asks for the scenario's first own type, and this file has none.
    const struct {
        const char* Place;
        const char* Section;
        size_t Offset;
        int16_t Type;
        const char* Lacking;
    } rows[] = {
        {"army 1 slot 3", "MapArmy", offsetof(TMapArmy, Slots) + 3 * 13, 13, "Units.Ini (it holds 12 types)"},
        {"building 1 garrison slot 0", "MapBuilding", offsetof(TMapBuilding, Garrison), 200,
         "Units.Ini (it holds 12 types)"},
        {"building 1 hire slot 2", "MapBuilding", offsetof(TMapBuilding, HireSlots) + 14, 13,
         "Units.Ini (it holds 12 types)"},
        {"army 1 slot 2", "MapArmy", offsetof(TMapArmy, Slots) + 2 * 13, -1, "the scenario's own 0 personage types"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Place);
        TScenarioBytes file = File;
        // Starts from the record that passes and changes one field, so the message can only be
        // about the place named in the row.
        TRecord record = std::string(row.Section) == "MapArmy" ? army : building;
        record.Put<int16_t>(row.Offset, row.Type);
        file.Records(row.Section, {record});
        file.Write(Folder.Path() + "Bad.Tdm");
        ASSERT_TRUE(LoadScenarioMap(Game("Bad.Tdm")));
        EXPECT_FALSE(CheckScenarioUnitTypes(Game("Bad.Tdm")));
        ASSERT_FALSE(ScenarioLoadErrors.empty());
        const std::string& line = ScenarioLoadErrors.back();
        // Searching backwards from position 0 finds a match only at the start of the line, so this
        // compares the beginning; the rest is checked separately.
        EXPECT_EQ(line.rfind(OS_ShownPath(Game("Bad.Tdm")) + ": " + row.Place + " names unit type " +
                                 std::to_string(row.Type) + ", which ",
                             0),
                  0u)
            << line;
        EXPECT_NE(line.find(row.Lacking), std::string::npos) << line;
        // The load itself succeeded and had set the name. The failed check clears it, so the next
        // load does not count as the same scenario.
        EXPECT_EQ(LastScenarioName, "");
    }
}

// Byte 2 of the header is the size class. The flag compares it with the header loaded before: the
// same file twice gives false, and class 1 after class 0 gives true.
TEST_F(ScenarioMapTest, SizeClassChangesAreNoted)
{
    ASSERT_TRUE(Load());
    EXPECT_TRUE(MapSizeChanged); // the header before had no name
    ASSERT_TRUE(Load());
    EXPECT_FALSE(MapSizeChanged);
    File.Records("MapStory", {TRecord(832).Put<uint8_t>(2, 1)});
    ASSERT_TRUE(Load());
    EXPECT_TRUE(MapSizeChanged);
}

TEST_F(ScenarioMapTest, NpcTypes)
{
    // The personage's record names its base type, 17, at offset 4; the model numbers must come
    // from that type's entry, so they are given values the record lacks.
    UnitTypes[17].MapModelIndex = 12;
    UnitTypes[17].ArenaModelIndex = 13;
    TRecord npc(sizeof(TPersonage));
    npc.Put<int32_t>(4, 17).Put<uint8_t>(321, 1).Put<int32_t>(512, 503);
    // Base type 4000 lies outside the unit table. The model number 77 stored in the record itself
    // must then survive.
    TRecord stray(sizeof(TPersonage));
    stray.Put<int32_t>(4, 4000).Put<int32_t>(560, 2).Put<uint8_t>(321, 5).Put<int32_t>(936, 77);
    File.Records("MapNpcPeople", {npc, stray});
    // One line per personage with the bonuses separated by commas, where an empty place means
    // none. Terrible is the ninth place, after eight for Bonus, and so lands in BonusAdd[1]. The
    // second personage's line is empty.
    File.Raw("MapNpcPeopleBonus", "TheUndead,,Fearless,,,,,,Terrible\r\n\r\n", 1, 37);
    File.Ansi("MapNpcPeopleText", {"Ser Hallan", "A knight.", "Stray", ""});
    ASSERT_TRUE(Load());
    ASSERT_EQ(NpcTypeCount, 2);
    // The scenario's own types sit at negative indices of the unit table: the first personage is
    // -1, the second -2.
    const TPersonage& knight = UnitTypes[-1];
    EXPECT_EQ(V(knight.MapModelIndex), 12);
    EXPECT_EQ(V(knight.ArenaModelIndex), 13);
    // The record stores no limit and gets 4, while the second personage keeps its stored 2.
    EXPECT_EQ(V(knight.WoundLimit), 4);
    EXPECT_EQ(V(knight.AttackMode), 13);
    EXPECT_EQ(V(knight.Bonus[1]), TheUndead);
    EXPECT_EQ(V(knight.Bonus[2]), NoBonus);
    EXPECT_EQ(V(knight.Bonus[3]), Fearless);
    EXPECT_EQ(V(knight.BonusAdd[1]), Terrible);
    EXPECT_EQ(knight.Name.Str(), "Ser Hallan");
    EXPECT_EQ(Utf8(UnitTypeNames[-1].Descript), "A knight.");
    // A base type outside the unit types copies no model handles.
    EXPECT_EQ(V(UnitTypes[-2].MapModelIndex), 77);
    EXPECT_EQ(V(UnitTypes[-2].WoundLimit), 2);
    EXPECT_EQ(V(UnitTypes[-2].AttackMode), 16);
}

TEST_F(ScenarioMapTest, HeaderPreview)
{
    // Offset 26 + 114 + 23 is the first slot's unit type of hero 2. Heroes 2 and 3 are both
    // offered, but hero 3 has no unit, so the preview withdraws it as the full load does.
    File.Records("MapStory", {TRecord(832)
                                  .Put<uint8_t>(2, 2)
                                  .Put<uint8_t>(711, 1)
                                  .Put<int16_t>(26 + 114 + 23, 2)
                                  .Put<uint8_t>(21, 1)
                                  .Put<uint8_t>(22, 1)});
    File.Ansi("MapNames", {"Road", "A road.", "The Long Road"});
    File.Records("MapArmy", {TRecord(201), TRecord(201), TRecord(201)});
    ASSERT_TRUE(ReadScenarioHeader(Save()));
    EXPECT_EQ(Utf8(MapStoryPreview.Title), "The Long Road");
    EXPECT_EQ(V(MapStoryPreview.HeroAvailable[2]), 1);
    EXPECT_EQ(V(MapStoryPreview.HeroAvailable[3]), 0);
    EXPECT_EQ(PreviewArmyCount, 3);
    // Size class 2 has the base 820, and three armies add 3 each.
    EXPECT_EQ(EstimateScenarioLoading(), 820 + 9);
    EXPECT_EQ(MapStory.Name, u""); // the full load's header is not touched
}

// The loading bar's expectation: each size class's own base, 3 more for every
// army of the file; a class beyond the table (a damaged header) takes the
// largest base rather than reading past it.
TEST_F(ScenarioMapTest, TheExpectationIsTheSizeClassBasePlusThreePerArmy)
{
    // Classes 4, 5 and 255 share the base 2200, so one army gives 2203 for both 4 and 5. Rows with
    // and without armies separate the base from the share per army.
    struct Row {
        uint8_t sizeClass;
        int32_t armies;
        int32_t expected;
    } rows[] = {
        {0, 0, 388},  {0, 2, 394},  {1, 1, 587},  {2, 4, 832},   {3, 0, 1412},
        {3, 7, 1433}, {4, 1, 2203}, {4, 5, 2215}, {5, 1, 2203}, {255, 2, 2206},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "class " << int{row.sizeClass} << ", " << row.armies << " armies");
        File.Records("MapStory", {TRecord(832).Put<uint8_t>(811, 1).Put<uint8_t>(2, row.sizeClass)});
        // File keeps its sections from row to row, so a row without armies has to remove the
        // section left by the one before.
        if (row.armies > 0)
            File.Records("MapArmy", std::vector<TRecord>(static_cast<size_t>(row.armies), TRecord(201)));
        else
            File.Remove("MapArmy");
        ASSERT_TRUE(ReadScenarioHeader(Save()));
        // The preview keeps the class as stored, even 255; the bound applies when the estimate
        // looks up its base. The int conversion makes a failure print a number instead of a
        // character.
        EXPECT_EQ(int{V(MapStoryPreview.SizeClass)}, int{row.sizeClass});
        EXPECT_EQ(PreviewArmyCount, row.armies);
        EXPECT_EQ(EstimateScenarioLoading(), row.expected);
    }
}

// The preview's army count comes from the entry's header alone: a damaged
// count is bounded by the table's capacity before the estimate multiplies it.
TEST_F(ScenarioMapTest, ThePreviewBoundsTheArmyCountOfTheEntryHeader)
{
    // The capacity itself must pass and one more must be cut. A count of -1 also ends at the
    // capacity, not at 0.
    struct Row {
        int32_t count;
        int32_t armies;
    } rows[] = {
        {1, 1}, {MapArmyMax, MapArmyMax}, {MapArmyMax + 1, MapArmyMax}, {INT32_MAX, MapArmyMax}, {-1, MapArmyMax}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.count);
        File.Records("MapStory", {TRecord(832).Put<uint8_t>(811, 1).Put<uint8_t>(2, 4)});
        File.Records("MapArmy", {TRecord(201)});
        const std::string game = Save();
        // The directory entry's element count, as a damaged file has it.
        const std::string path = Folder.Path() + "Road.Tdm";
        std::string bytes = ReadWholeFile(path);
        // The file header holds the directory's position at byte 7 and the number of entries at
        // byte 11. These are not aligned for a 4-byte read, hence memcpy.
        uint32_t dir = 0, entries = 0;
        std::memcpy(&dir, bytes.data() + 7, 4);
        std::memcpy(&entries, bytes.data() + 11, 4);
        bool patched = false;
        for (uint32_t e = 0; e < entries; e++) {
            const size_t at = dir + size_t{e} * sizeof(TDatEntry);
            // An entry starts with its name, preceded by a length byte. Comparing the 7 as well
            // keeps a longer name such as MapArmyText from matching.
            if (bytes.compare(at, 8, "\x07MapArmy") == 0) {
                std::memcpy(bytes.data() + at + offsetof(TDatEntry, ElementCount), &row.count, 4);
                patched = true;
            }
        }
        // Without this, a file left unpatched would still pass the row with count 1 and give a
        // misleading failure in the others.
        ASSERT_TRUE(patched);
        Folder.WriteFile("Road.Tdm", bytes);
        ASSERT_TRUE(ReadScenarioHeader(game));
        EXPECT_EQ(PreviewArmyCount, row.armies);
        // Size class 4 has the base 2200, and the bounded count is what gets multiplied.
        EXPECT_EQ(EstimateScenarioLoading(), 2200 + 3 * row.armies);
    }
}

// The header is 840 bytes, 8 more than the record. The preview refuses it in both modes, but the
// message box, with the cursor shown around it, appears in a window only.
TEST_F(ScenarioMapTest, AnOversizedHeaderIsRefusedWithABoxOnlyWhenWindowed)
{
    File.Raw("MapStory", std::string(840, '\0'), 1, 840);
    const std::string file = Save();
    for (const bool windowed : {false, true}) {
        // Calls made by the run before would otherwise be compared as well.
        Render.Calls.clear();
        Render.WindowedFlag = windowed;
        EXPECT_FALSE(ReadScenarioHeader(file));
        const std::vector<std::string> box = {"ShowCursor",
                                              "MessageBox Game map load: " + file +
                                                  "\nOlder versions of the scenarios header is not supported.",
                                              "HideCursor"};
        EXPECT_EQ(Render.Calls, windowed ? box : std::vector<std::string>{});
    }
    // The full load takes the first 832 bytes.
    EXPECT_TRUE(LoadScenarioMap(file));
}

// ---------------------------------------------------------------------------
// Localisation

TEST(ScenarioLocalization, LinesNamesAndTags)
{
    TTempFolder folder;
    const std::string file =
        folder.WriteProgramFile("Lines.Eng", "[S]\r\nFirst<br>Second\r\n-//-\r\nA <br>B %/C%/D\r\n -//- \r\n");
    TIniFile ini;
    ini.Load(file);
    ASSERT_TRUE(ini.SelectSection("S"));
    // Each <br> becomes a line break inside the text, so one line of the file can hold several
    // paragraphs.
    EXPECT_EQ(ReadLocalizedLine(ini), u"First\r\nSecond");
    EXPECT_EQ(ReadLocalizedLine(ini), u"");
    // The mark %/ breaks the line just as <br> does, and the spaces in front of a break are
    // dropped: "A <br>B %/C" has neither after A nor after B.
    EXPECT_EQ(ReadLocalizedLine(ini), u"A\r\nB\r\nC\r\nD");
    EXPECT_EQ(ReadLocalizedLine(ini), u""); // the line is trimmed before the test
    // The section has no lines left; reading past its end gives an empty text, not the last line
    // again.
    EXPECT_EQ(ReadLocalizedLine(ini), u"");

    // The split is at the first slash, so "A/B/C" gives "A" and "B/C", and the spaces around both
    // parts are trimmed away.
    const struct {
        std::u16string In, Name, Suffix;
    } names[] = {
        {u"Count Rupert / the Black", u"Count Rupert", u"the Black"},
        {u"Odo", u"Odo", u""},
        {u"A/B/C", u"A", u"B/C"},
        {u" / ", u"", u""},
    };
    for (const auto& row : names) {
        // The suffix starts as "x" so that a name without a slash has to clear it, not just leave
        // it alone.
        std::u16string name = row.In, suffix = u"x";
        SplitNameSuffix(name, suffix);
        EXPECT_EQ(name, row.Name);
        EXPECT_EQ(suffix, row.Suffix);
    }

    // The markers m and f and their closing forms are left out, because a translation may place
    // them differently. A tag runs from a "<" to the next ">", so "<a<b>>" gives "<a<b>", and an
    // unclosed "<" gives nothing.
    const struct {
        std::u16string Text, Tags;
    } tags[] = {
        {u"<p=Hero>Hello", u"<p=Hero>"}, {u"<m>Hello</m> <f>x</f>", u""}, {u"a<b>c<d=1>e", u"<b><d=1>"},
        {u"open < without close", u""},  {u"<a<b>>", u"<a<b>"},
    };
    for (const auto& row : tags)
        EXPECT_EQ(ExtractTextTags(row.Text), row.Tags) << Utf8(row.Text);
}

TEST_F(ScenarioMapTest, LocalisationFallsBackToEnglish)
{
    // The Uid at offset 192 links an army to its section [A#Uid] in the localisation file; it may
    // be negative, as in [A#-2].
    File.Records("MapArmy", {TRecord(201).Put<int32_t>(192, 5), TRecord(201).Put<int32_t>(192, 9),
                             TRecord(201).Put<int32_t>(192, -2)});
    File.Ansi("MapArmyText", {"a", "", "", "b", "", "", "c", "", ""});
    Write("Road.Eng", "[Name]\r\nRoad in English\r\nDescription\r\n[A#-2]\r\nCount Rupert / the Black\r\nA count.\r\n");
    Write("Road.Fra", "[Name]\r\nRoute\r\n");
    // There is no German file beside the scenario, so the English one is used.
    SetGameLanguage("deu");
    ASSERT_TRUE(Load());
    EXPECT_EQ(FindLocalizedFile(Game("Road.Tdm"), MapStory), Game("Road.Eng"));
    EXPECT_EQ(Utf8(MapStory.Name), "Road in English");
    EXPECT_EQ(Utf8(ArmyTexts[3].Name), "Count Rupert");
    EXPECT_EQ(Utf8(ArmyTexts[3].Suffix), "the Black");
    // Armies 5 and 9 have names in the scenario but no section in the file, so they are listed in
    // one line for their group.
    EXPECT_EQ(ScenarioLocalizationReport, "Errors in localisation file - Road.Eng\nArmys UID 5, 9");
    SetGameLanguage("fra");
    // The search follows the current language on each call, so no reload is needed for the French
    // file to be found.
    EXPECT_EQ(FindLocalizedFile(Game("Road.Tdm"), MapStory), Game("Road.Fra"));
}

// Each group has at least one object that the English file leaves out, which fixes the order of
// the groups and the wording of the report.
TEST_F(ScenarioMapTest, LocalisationReportsEveryGroup)
{
    File.Records("MapBuilding", {TRecord(408).Put<int32_t>(392, 11), TRecord(408).Put<int32_t>(392, 12)});
    File.Ansi("MapBuildingText", {"Mill", "", "", "", "", ""}); // the second has no name: not missed
    File.Records("MapPoint", {TRecord(56).Put<int32_t>(44, 21)});
    File.Ansi("MapPointText", {"Gate"});
    // The four events cover a changed tag, a changed marker, a surplus line and a missing section.
    File.Records("MapStoryEvent", {TRecord(44).Put<int32_t>(36, 31), TRecord(44).Put<int32_t>(36, 32),
                                   TRecord(44).Put<int32_t>(36, 33), TRecord(44).Put<int32_t>(36, 34)});
    File.Ansi("MapStoryEventText", {"T", "<p=Hero>Hello", "T", "<m>Hi</m>", "T", "x", "T", "y"});
    File.Records("MapNpcPeople", {TRecord(sizeof(TPersonage)).Put<int32_t>(512, 41)});
    Write("Road.Eng", "[Name]\r\nRoad\r\nA road.\r\n"
                      "[E#31]\r\nT\r\n<p=Hero2>Hallo\r\n"    // tags changed
                      "[E#32]\r\nT\r\nHi\r\n"                // markers only: same tags
                      "[E#33]\r\nT\r\nx\r\nspare line\r\n"); // a line too many; E#34 missing
    ASSERT_TRUE(Load());
    // Event 32 is absent because markers don't count as tags. Event 33 is listed with the missing
    // 34, since a wrong number of lines is reported the same way as no section.
    EXPECT_EQ(ScenarioLocalizationReport, "Errors in localisation file - Road.Eng"
                                          "\nBuildings UID 11\nPoints UID 21\nEvents UID 33, 34"
                                          "\nEvents tag UID 31\nNPC units UID 41");
    // A changed tag is reported, but the translated text is still the one used.
    EXPECT_EQ(Utf8(StoryEventTexts[1].Text), "<p=Hero2>Hallo");
}

// The file also has a section for an army, which the preview has no use for; the name and
// description from [Name] must come through regardless.
TEST_F(ScenarioMapTest, ThePreviewTakesOnlyTheHeaderTexts)
{
    Write("Road.Eng", "[Name]\r\nRoad in English\r\nDescription\r\n[A#0]\r\nNobody\r\n");
    ASSERT_TRUE(ReadScenarioHeader(Save()));
    EXPECT_EQ(Utf8(MapStoryPreview.Name), "Road in English");
    EXPECT_EQ(Utf8(MapStoryPreview.Description), "Description");
}

} // namespace
