// Saved games: the head, writing through the background writer, reading back
// into the world tables with its fall-backs, and damaged saves.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "model/save/BetaLog.h"
#include "model/ai/AIMain_Walking.h"
#include "model/save/SavedGame.h"
#include "model/save/SavedGame_Route.h"
#include "model/world/World_Frame.h"
#include "model/scenario/ScenarioMap.h"
#include "model/world/World_Digest.h"
#include "model/Support.h"
#include "platform/os/OS.h"
#include "model/tables/Global.h"
#include "tests/model/MapWorldTestSupport.h"
#include "tests/model/ScenarioBytes.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TestSupport.h"

namespace {

// The sections of a save file, in directory order, to damage or drop.
struct TSaveSections {
    // Count and Size are the directory's numbers and are kept apart from Bytes, so a test can make
    // the directory disagree with the data.
    struct TSection {
        std::string Name;
        std::string Bytes;
        uint32_t Count;
        uint32_t Size;
    };
    std::vector<TSection> List;

    explicit TSaveSections(const std::string& file)
    {
        TDatFile save;
        EXPECT_TRUE(save.Open(file));
        for (size_t i = 0; i < save.Entries.size(); ++i) {
            const std::string name = DatEntryName(save.Entries[i]);
            // The bytes are copied into a string because the view points into a file object that
            // lives only as long as this constructor.
            const TMapSection s = ViewSection(save, name, true);
            List.push_back({name, std::string(reinterpret_cast<const char*>(s.Bytes), s.Size), s.Count, s.ElementSize});
        }
    }
    // The pointer leads into List and is no longer good once Remove has shifted the sections. An
    // absent name gives nullptr; the damage functions below use the result unchecked, so they may
    // name only sections that the sample save has.
    TSection* Find(const std::string& name)
    {
        for (TSection& s : List)
            if (s.Name == name)
                return &s;
        return nullptr;
    }
    void Remove(const std::string& name)
    {
        std::erase_if(List, [&](const TSection& s) { return s.Name == name; });
    }
    // The file holds each section's Count x Size bytes: its bytes cut or
    // padded with zeros.
    void Write(const std::string& file) const
    {
        TDatFile save;
        save.Init();
        for (const TSection& s : List) {
            save.AddEntry(s.Name);
            save.WriteRecords(s.Name, s.Bytes.data(), 1, static_cast<int32_t>(s.Bytes.size()));
            // WriteRecords has stored the bytes as one record of their full length. The wanted
            // count and size go over that afterwards; set any earlier, they would be lost.
            TDatEntry& entry = save.Entries[static_cast<size_t>(save.Current)];
            entry.ElementCount = s.Count;
            entry.ElementSize = s.Size;
        }
        ASSERT_TRUE(save.Save(SaveWriteMode, file));
    }
};

// Every world section of a save as its element count and a CRC of its bytes.
std::vector<std::string> WorldSections(const std::string& file)
{
    TSaveSections sections(file);
    std::vector<std::string> lines;
    // Entries 3 to 15 of the name table are the world sections; entry i lands in line i - 3 of the
    // result. A section that isn't there gets a line of its own, so two lists still compare
    // position by position.
    for (int i = 3; i <= 15; ++i) {
        const TSaveSections::TSection* s = sections.Find(SaveSectionNames[i]);
        // Crc32Update works on the bare register, so the start value of all ones and the inversion
        // at the end are done here.
        uint32_t crc = 0xFFFFFFFFu;
        if (s != nullptr)
            for (const char c : s->Bytes)
                crc = Crc32Update(static_cast<uint8_t>(c), crc);
        lines.push_back(s == nullptr ? "(missing)" : std::to_string(s->Count) + " " + std::to_string(~crc));
    }
    return lines;
}

// Gives 0 for a file that can't be opened, which the killed-writer test then takes as neither the
// old save nor the new one.
uint32_t FileDigest(const std::string& file)
{
    TDatFile save;
    return save.Open(file) ? SavedWorldDigest(save) : 0;
}

// Each test gets a temporary game folder, no game options, an empty log and the sample world. The
// globals set here are what a save stores or a load falls back on, so they are put back to known
// values before every test.
class SavedGameTest : public TMapWorldTest {
protected:
    TTempFolder Folder;
    std::string File;

    void SetUp() override
    {
        TMapWorldTest::SetUp();
        SetGameFolders(Folder.ProgramPath());
        FreeGameOptions();
        File = Folder.ProgramPath() + "a.sav";
        BetaLogReset();
        LastScenarioName = "road";
        MapStory.Name = u"Road";
        MapStory.StartDate = 2 * 1440 + 540;
        ScenarioFolder.clear();
        StartSaveName.clear();
        TutorialsList.clear();
        SaveLastFailed = false;
        MakeSampleWorld();
    }
    void TearDown() override
    {
        // A save may still be running in the background. It has to end before the world is torn
        // down and the temporary folder is removed with the fixture.
        WaitForSaveWriter();
        BetaLogReset();
        FreeGameOptions();
        TMapWorldTest::TearDown();
    }

    // Three armies, two buildings, two story events, three variables, two
    // map points, and a value in most tables.
    void MakeSampleWorld()
    {
        MakeMapWorld(3, 2);
        MapStory.GroupCount = 1;
        Diplomacy.assign(2, TIntArray{0, -5});
        Diplomacy[1][0] = 7;
        // Row 0 is the hero's army, so the loop runs over four rows for three armies. Gold and
        // hits grow with the index, so a record that comes back in the wrong row shows: army 2 has
        // 205 gold and 42 hits.
        for (int32_t a = 0; a <= 3; ++a) {
            Army(a).Gold = 100 * a + 5;
            Army(a).Pos[0] = 10.5f + static_cast<float>(a);
            Army(a).PersonageCount = 2;
            Unit(a, 1).UnitType = 1;
            Unit(a, 1).Hits = static_cast<int16_t>(40 + a);
            Unit(a, 2).UnitType = 1;
            MapArmies[a].Uid = 500 + a;
        }
        AddArmyItem(0, 11);
        AddArmyItem(0, 12);
        AddArmyItem(2, 13);
        // Garrisons share the army tables and follow the armies, so their rows are reached through
        // GetGarrisonArmyIndex with the building's number.
        AddArmyItem(GetGarrisonArmyIndex(2), 14);
        Army(GetGarrisonArmyIndex(1)).Gold = 999;
        Unit(GetGarrisonArmyIndex(1), 1).UnitType = 1;
        ArmyMoves[1][2].Score = 33;
        ArmyTargets[3][2].LastVisit = 123456;
        for (int32_t b = 1; b <= 2; ++b) {
            GameBuildings[static_cast<size_t>(b)].Treasury = static_cast<int16_t>(50 * b);
            MapBuildings[b].Uid = 700 + b;
        }
        StoryEventCount = 2;
        // Tables that count from 1 have an unused entry 0, hence three elements for two events.
        StoryEvents.assign(3, TStoryEvent{});
        StoryEvents[1].Uid = 901;
        StoryEvents[2].Uid = 902;
        GameEvents.assign(3, TGameEvent{});
        GameEvents[2].TimesFired = 4;
        ScenarioVariableCount = 3;
        ScenarioVariables = {0, 1, -2, 3};
        MapPoints.Count = 2;
        PointCount = 2;
        PointStates.assign(3, TPointState{});
        PointStates[2] = {1, 0};
        // The clock runs at 10000 to the minute, so this is minute 98765, five minutes past a full
        // hour.
        GameClock = 987650000;
        GameStartDate = 4000;
        GameSeed = 4242;
        GameDifficulty = 3;
        HeroKind = 2;
        DayBattleCount = 1;
        PersonalizationEnabled = 1;
        for (int h = 0; h < 24; ++h)
            HourlyGoldSamples[h] = h * 3;
    }

    // Writes the world through the writer and waits for it.
    void Save(const std::string& file, const std::u16string& name = u"Day 1", const std::u16string& hero = u"Ada")
    {
        // WriteSavedGame only starts the write, so its result says nothing about the file;
        // SaveLastFailed has its answer once the writer has been waited for. An ASSERT that fails
        // here leaves this helper, not the test that called it.
        ASSERT_TRUE(WriteSavedGame(name, file, hero, nullptr, nullptr, 1.5f));
        WaitForSaveWriter();
        ASSERT_FALSE(SaveLastFailed.load());
    }
    bool Load(const std::string& file)
    {
        float speed = 0;
        std::u16string hero;
        return LoadSavedGame(file, speed, hero);
    }
    // The scene calls of the map rebuild, in order.
    std::vector<std::string> RebuildCalls() const
    {
        // The scene double records more calls than the rebuild makes. Those whose names start with
        // Clear, Build or Place are kept, and SortMainPass, but not ClearAnimatedMapObjects, so
        // the tests can compare the whole list in order.
        std::vector<std::string> calls;
        for (const std::string& call : Scene.Calls)
            if ((call.rfind("Clear", 0) == 0 || call.rfind("Build", 0) == 0 || call.rfind("Place", 0) == 0 ||
                 call == "SortMainPass") &&
                call != "ClearAnimatedMapObjects")
                calls.push_back(call);
        return calls;
    }
    TSaveHead Head(const std::string& file)
    {
        TDatFile save;
        TSaveHead head{};
        EXPECT_TRUE(save.Open(file));
        EXPECT_TRUE(ReadSaveHead(save, head));
        return head;
    }
};

TEST_F(SavedGameTest, TheHeadHoldsTheWorldsStateAndCutNames)
{
    Scene.View[0] = 17;
    Scene.View[12] = -4;
    StartSaveName = "road_hero";
    const std::u16string seventy(70, u'x');
    // Seventy letters go in and 63 are kept. The empty hero name has to be stored as a count of 0
    // and load as an empty text, over the stale one passed in below.
    Save(File, seventy + u"", u"");
    const TSaveHead head = Head(File);
    EXPECT_EQ(V(head.Version), 4);
    EXPECT_EQ(V(head.GameClock), 987650000);
    // The head's gold and personage count are those of army 0, the hero's: 100 * 0 + 5 gold and
    // two personages.
    EXPECT_EQ(V(head.Gold), 5);
    EXPECT_EQ(V(head.PersonageCount), 2);
    EXPECT_EQ(V(head.MapView[0]), 17);
    EXPECT_EQ(V(head.MapView[12]), -4);
    EXPECT_EQ(V(head.GameSpeed), 1.5f);
    EXPECT_EQ(head.LastScenarioName.Str(), "road");
    EXPECT_EQ(V(head.SaveName.Count), 63);
    EXPECT_EQ(SaveNameText(head.SaveName), std::u16string(63, u'x'));
    EXPECT_EQ(V(head.HeroName.Count), 0);
    EXPECT_EQ(head.StartSaveName.Str(), "road_hero");
    EXPECT_EQ(V(head.GameSeed), 4242);
    EXPECT_EQ(V(head.HourlyGoldSamples[23]), 69);
    EXPECT_EQ(V(head.PersonalizationEnabled), 1);

    // The view is changed after the save, so the 17 found at the end can only have come out of the
    // file.
    Scene.View[0] = 0;
    LastPlayerStepClock = 5; // not saved: 0 after a load
    float speed = 0;
    std::u16string hero = u"stale";
    ASSERT_TRUE(LoadSavedGame(File, speed, hero));
    EXPECT_EQ(LastPlayerStepClock, 0);
    EXPECT_EQ(hero, u"");
    EXPECT_EQ(speed, 1.5f);
    EXPECT_EQ(Scene.View[0], 17);
    EXPECT_EQ(StartSaveName, "road_hero");
}

TEST_F(SavedGameTest, HeroNamesLoadTrimmed)
{
    // Blanks go from both ends, while the one between the two words stays.
    Save(File, u"Day 1", u"  Ada Lovel  ");
    float speed = 0;
    std::u16string hero;
    ASSERT_TRUE(LoadSavedGame(File, speed, hero));
    EXPECT_EQ(hero, u"Ada Lovel");
}

TEST_F(SavedGameTest, RecordsAreStampedWithTheirScenarioUids)
{
    Save(File);
    // Saving writes the marks into the tables in memory as well as into the file. Building 2 gets
    // 700 + 2 and army 3 gets 500 + 3, but army 0 keeps 0 although the scenario's row 0 has a uid.
    EXPECT_EQ(V(GameBuildings[2].SaveMark), 702);
    EXPECT_EQ(V(Army(3).SaveMark), 503);
    EXPECT_EQ(V(Army(0).SaveMark), 0);
    EXPECT_EQ(V(GameEvents[1].EventUid), 901);
}

TEST_F(SavedGameTest, ASaveLoadedBackAndSavedAgainHasTheSameWorldSections)
{
    Save(File);
    const std::vector<std::string> first = WorldSections(File);
    // Copied after the save, so the copies already hold the marks the save stamped on the records.
    const std::vector<TGameArmy> armies = GameArmies;
    const std::vector<TGameEvent> events = GameEvents;

    // Another world in memory, then the save over it.
    MakeMapWorld(1, 1);
    ScenarioVariables = {0, 0, 0, 0};
    GameClock = 0;
    GameSeed = 0;
    ASSERT_TRUE(Load(File));
    EXPECT_EQ(ArmyCount, 3);
    EXPECT_EQ(BuildingCount, 2);
    EXPECT_EQ(GarrisonCount, 2);
    EXPECT_EQ(GameClock, 987650000);
    EXPECT_EQ(GameSeed, 4242);
    EXPECT_EQ(GameDifficulty, 3);
    // Item lists count from 1 behind an unused 0, so two items make a list of three.
    EXPECT_EQ(ArmyItems[0], (TIntArray{0, 11, 12}));
    EXPECT_EQ(ArmyItems[static_cast<size_t>(GetGarrisonArmyIndex(2))], (TIntArray{0, 14}));
    ASSERT_EQ(GameArmies.size(), armies.size());
    for (size_t a = 0; a < armies.size(); ++a) {
        EXPECT_EQ(V(GameArmies[a].Gold), V(armies[a].Gold)) << a;
        EXPECT_EQ(V(GameArmies[a].Pos[0]), V(armies[a].Pos[0])) << a;
    }
    // The world set-up matched the saved events to the scenario's by uid.
    ASSERT_EQ(GameEvents.size(), events.size());
    EXPECT_EQ(V(GameEvents[2].TimesFired), 4);
    EXPECT_EQ(V(GameEvents[2].EventUid), 902);

    // The world set-up rebuilt what the save doesn't hold; the tables it
    // leaves alone come back byte for byte in the next save.
    const std::string again = Folder.ProgramPath() + "b.sav";
    Save(again);
    const std::vector<std::string> second = WorldSections(again);
    for (size_t i = 0; i < first.size(); ++i) {
        // WorldSections starts at entry 3 of the name table, so the index is moved back by as
        // much. The sections of armies, units, moves and targets are left out here, since the
        // set-up after a load changes them; SavedRouteTest compares those too.
        const std::string name = SaveSectionNames[i + 3];
        if (name != "GameArmy" && name != "GameGarrison" && name != "GameArmyUnits" && name != "GameGarrisonUnits" &&
            name != "GameArmyMove" && name != "GameArmyTarget") {
            EXPECT_EQ(second[i], first[i]) << name;
        }
    }
}

// Runs all rows through one CRC in order, padding included, so two tables agree only when their
// records match byte for byte. It spares the element types a comparison of their own.
template <class T> uint32_t RowsCrc(const std::vector<std::vector<T>>& rows)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (const auto& row : rows) {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(row.data());
        for (size_t i = 0; i < row.size() * sizeof(T); ++i)
            crc = Crc32Update(bytes[i], crc);
    }
    return ~crc;
}

// The sample world on its way: army 2 halfway along a route and army 1
// turning, army 3 waiting for a re-plan, the hero following army 3, the
// clock on the stroke of an hour whose work is still due, and records the
// load's set-up would change (a strength not rated anew, a countdown, a
// score not stale).
class SavedRouteTest : public SavedGameTest {
protected:
    void SetUp() override
    {
        SavedGameTest::SetUp();
        GameTimeSource = FakeClock;
        FakeClockMs = 70000;
        // Every tracker first stands on its own army's cell with no route, so that only the values
        // set below differ from a world at rest.
        for (int32_t a = 0; a <= ArmyCount; ++a)
            ArmyTrackers[static_cast<size_t>(a)].ResetPath(PF_PackCell(Army(a).Cell.X, Army(a).Cell.Z));
        TPF_Tracker& route = ArmyTrackers[2];
        // The list holds three cells for a WaypointCount of 2. The damaged rows further down rely
        // on these lengths.
        route.Waypoints = {{40, 40}, {41, 42}, {45, 47}};
        route.WaypointCount = 2;
        route.WaypointIndex = 1;
        route.StepCount = 3;
        // Queued is the number of armies with a priority, so the two are set together.
        ReplanQueue.Priority[3] = 4;
        ReplanQueue.Queued = 1;
        // The turn began 10 ms before the fake clock's 70000 and ends 100 ms after it. Both times
        // are in engine time, which starts anew with each run, so a load can't take them over as
        // they are.
        ArmyTurns[1] = TArmyTurn{777, 1, -5000, 69990 * MinuteFx, 70100 * MinuteFx, 1};
        PlayerTargetArmy = 3;
        PlayerTargetCell = {44, 45};
        TargetPosition = {44.5f, 0, 45.25f};
        GameClock = 987600000;
        LastPlayerStepClock = 987500000;
        LastClockStep = 50000;
        // The mark equals the clock: minute 98760 is exactly hour 1646, and its work has not been
        // done yet.
        NextHourMark = GameClock;
        NextDayMark = 988740000;
        SetRandomSeed(31337);
        Army(1).Strength = 12345;
        Army(2).ReplanCountdown = 7;
        Army(2).Heading = 15708;
        Army(2).PatrolPoints[2] = {50, 60};
        ArmyMoves[1][2].Stale = 0;
    }
    void TearDown() override
    {
        // The time source is a global that would otherwise go on giving the fake clock to later
        // tests.
        GameTimeSource = nullptr;
        SavedGameTest::TearDown();
    }
    // The saved route words, changed by the caller, back into the file as d.sav.
    std::string WithRouteWords(const std::function<void(std::vector<int32_t>&)>& change)
    {
        TSaveSections sections(File);
        TSaveSections::TSection* route = sections.Find(SaveRouteSection);
        EXPECT_NE(route, nullptr);
        std::vector<int32_t> words(route->Bytes.size() / 4);
        std::memcpy(words.data(), route->Bytes.data(), words.size() * 4);
        change(words);
        route->Bytes.assign(reinterpret_cast<const char*>(words.data()), words.size() * 4);
        // The count follows the changed length, so the section stays well formed in the directory
        // and the load has to find the damage in the words themselves.
        route->Count = static_cast<uint32_t>(words.size());
        const std::string damaged = Folder.ProgramPath() + "d.sav";
        sections.Write(damaged);
        return damaged;
    }
};

// The first word of army a's walking state.
size_t ArmyRouteAt(const std::vector<int32_t>& words, int32_t a)
{
    // The section starts with 15 head words. Each army then has 14 fixed words, the last of them
    // the length of its waypoint list, and after these one word for each waypoint. The rows have
    // no fixed length, so army a is found only by walking over those before it.
    size_t at = 15;
    for (int32_t k = 0; k < a; ++k)
        at += 14 + static_cast<size_t>(words.at(at + 13));
    return at;
}

TEST_F(SavedRouteTest, ALoadedGameGoesOnWhereTheSavedOneWas)
{
    Save(File);
    // Taken after the save, so the marks it stamped are part of what the load has to bring back.
    const std::vector<TGameArmy> armies = GameArmies;
    const std::vector<TArmyUnits> units = ArmyUnits;
    const auto moves = ArmyMoves;
    const auto targets = ArmyTargets;

    // Another world in memory, later on the engine clock, then the save.
    MakeMapWorld(1, 1);
    PlayerTargetArmy = 0;
    TargetPosition = {};
    SetRandomSeed(1);
    // The engine clock is now 20 seconds past the save, which tells a turn moved to the new time
    // from one copied with its old times.
    FakeClockMs = 90000;
    ASSERT_TRUE(Load(File));

    EXPECT_EQ(std::memcmp(GameArmies.data(), armies.data(), armies.size() * sizeof(TGameArmy)), 0);
    ASSERT_EQ(ArmyUnits.size(), units.size());
    EXPECT_EQ(std::memcmp(static_cast<const void*>(ArmyUnits.data()), static_cast<const void*>(units.data()),
                          units.size() * sizeof(TArmyUnits)),
              0);
    EXPECT_EQ(RowsCrc(ArmyMoves), RowsCrc(moves));
    EXPECT_EQ(RowsCrc(ArmyTargets), RowsCrc(targets));
    EXPECT_EQ(Army(1).Strength, 12345);
    EXPECT_EQ(V(ArmyMoves[1][2].Stale), 0);

    const TPF_Tracker& route = ArmyTrackers[2];
    ASSERT_EQ(route.Waypoints.size(), 3u);
    EXPECT_EQ(route.Waypoints[2].X, 45);
    EXPECT_EQ(route.Waypoints[2].Y, 47);
    EXPECT_EQ(route.WaypointCount, 2);
    EXPECT_EQ(route.WaypointIndex, 1);
    EXPECT_EQ(route.StepCount, 3);
    EXPECT_EQ(ReplanQueue.Priority[3], 4);
    EXPECT_EQ(ReplanQueue.Queued, 1);
    // The turn goes on from the engine clock of this run.
    EXPECT_EQ(ArmyTurns[1].Turning, 1);
    EXPECT_EQ(ArmyTurns[1].Angle, -5000);
    EXPECT_EQ(ArmyTurns[1].Odometer, 777);
    // The start was 10 ms before the clock at the save and is 10 ms before it now: 90000 - 10. The
    // end is likewise 90000 + 100.
    EXPECT_EQ(ArmyTurns[1].Start, 89990 * MinuteFx);
    EXPECT_EQ(ArmyTurns[1].End, 90100 * MinuteFx);
    EXPECT_EQ(PlayerTargetArmy, 3);
    EXPECT_EQ(PlayerTargetCell.X, 44);
    EXPECT_EQ(PlayerTargetCell.Z, 45);
    EXPECT_EQ(TargetPosition.x, 44.5f);
    EXPECT_EQ(TargetPosition.z, 45.25f);
    EXPECT_EQ(LastPlayerStepClock, 987500000);
    EXPECT_EQ(LastClockStep, 50000);
    // The hour struck at the save still has its work to come.
    EXPECT_EQ(NextHourMark, 987600000);
    EXPECT_EQ(NextDayMark, 988740000);
    EXPECT_EQ(RandomSeed, 31337u);

    // Saved again, every section comes back byte for byte.
    const std::string again = Folder.ProgramPath() + "b.sav";
    Save(again);
    // Here every world section is compared, with none left out, because the route section lets the
    // load skip the work that changes the army tables.
    EXPECT_EQ(WorldSections(again), WorldSections(File));
    TSaveSections first(File), second(again);
    ASSERT_NE(second.Find(SaveRouteSection), nullptr);
    // The words agree although the two saves were made at different engine times, so the turn's
    // times have to be stored relative to the clock.
    EXPECT_EQ(second.Find(SaveRouteSection)->Bytes, first.Find(SaveRouteSection)->Bytes);
}

// A route section that is damaged or doesn't fit the armies is passed over:
// the save loads as one without it, every route planned anew.
TEST_F(SavedRouteTest, DamagedRoutesAreLeftOutAndTheRoutesPlannedAnew)
{
    Save(File);
    // Each row breaks one rule and leaves the other words as saved. The count of 3 is wrong
    // because army 0 is counted too, and a target of 4 is just past armies 0 to 3. The bits
    // 0x7FC00000 are a float that is not a number. A waypoint packs its two coordinates into one
    // word, so 1025 << 16 puts the upper one out of range.
    const struct {
        const char* What;
        std::function<void(std::vector<int32_t>&)> Change;
    } rows[] = {
        {"another format", [](std::vector<int32_t>& w) { w[0] = 2; }},
        {"another army count", [](std::vector<int32_t>& w) { w[1] = 3; }},
        {"a target army beyond the armies", [](std::vector<int32_t>& w) { w[2] = 4; }},
        {"a target cell off the grids", [](std::vector<int32_t>& w) { w[3] = 2000; }},
        {"a target place not a number", [](std::vector<int32_t>& w) { w[5] = 0x7FC00000; }},
        {"a negative clock step", [](std::vector<int32_t>& w) { w[10] = -1; }},
        {"a waypoint count its list doesn't hold",
         [](std::vector<int32_t>& w) { w[ArmyRouteAt(w, 2)] = 5; }},
        {"a waypoint index past the route", [](std::vector<int32_t>& w) { w[ArmyRouteAt(w, 2) + 1] = 4; }},
        {"a re-plan priority above 5", [](std::vector<int32_t>& w) { w[ArmyRouteAt(w, 3) + 3] = 6; }},
        {"a turn flag not 0 or 1", [](std::vector<int32_t>& w) { w[ArmyRouteAt(w, 1) + 4] = 2; }},
        {"a negative waypoint list", [](std::vector<int32_t>& w) { w[ArmyRouteAt(w, 2) + 13] = -1; }},
        {"a waypoint list past the end", [](std::vector<int32_t>& w) { w[ArmyRouteAt(w, 3) + 13] = 1 << 16; }},
        {"a waypoint off the grids", [](std::vector<int32_t>& w) { w[ArmyRouteAt(w, 2) + 15] = 1025 << 16; }},
        {"cut short", [](std::vector<int32_t>& w) { w.pop_back(); }},
        {"a word too many", [](std::vector<int32_t>& w) { w.push_back(0); }},
        {"the head alone", [](std::vector<int32_t>& w) { w.resize(15); }},
        {"empty", [](std::vector<int32_t>& w) { w.clear(); }},
    };
    for (const auto& r : rows) {
        const std::string damaged = WithRouteWords(r.Change);
        // The fixture had set 3. Cleared here, the value can be 3 after the load only if the
        // damaged section was used after all.
        PlayerTargetArmy = 0;
        ASSERT_TRUE(Load(damaged)) << r.What;
        EXPECT_EQ(ArmyTrackers[2].WaypointCount, 0) << r.What;
        EXPECT_LE(ArmyTrackers[2].Waypoints.size(), 1u) << r.What;
        EXPECT_EQ(PlayerTargetArmy, 0) << r.What;
        EXPECT_EQ(V(ArmyMoves[1][2].Stale), 1) << r.What;
        // Without the route section the mark is set from the clock: the next full hour after
        // minute 98760 is 98820. The hour that was due at the save is not made up for.
        EXPECT_EQ(NextHourMark, 988200000) << r.What;
    }
}

TEST_F(SavedGameTest, StartDateAndDifficultyFallBacks)
{
    // A saved start of 0 takes the story's, 2 * 1440 + 540 = 3420. Difficulties 1 to 4 are taken
    // from the save; for 0 or 5 the option decides, and if that is also out of range or absent the
    // level is 2.
    const struct {
        int32_t StartDate;
        int32_t Difficulty;
        const char* Options; // nullptr: no game options
        int32_t LoadedStart;
        int32_t LoadedDifficulty;
    } rows[] = {
        {4000, 3, "Game_DifficultyLevel=1", 4000, 3},
        {0, 4, nullptr, 2 * 1440 + 540, 4},
        {4000, 0, "Game_DifficultyLevel=1", 4000, 1},
        {4000, 0, "Game_DifficultyLevel=4", 4000, 4},
        {4000, 0, "Game_DifficultyLevel=7", 4000, 2},
        {4000, 5, "Game_DifficultyLevel=3", 4000, 3},
        {4000, 0, nullptr, 4000, 2},
    };
    for (const auto& r : rows) {
        GameStartDate = r.StartDate;
        GameDifficulty = r.Difficulty;
        Save(File);
        // The options are changed after the save, since it is the load that reads them. Freeing
        // the old ones first keeps the object from being lost when the pointer is set again.
        FreeGameOptions();
        if (r.Options != nullptr) {
            GameOptions = new TIniFile;
            GameOptions->LoadFromMemory("Options_Game.ini", std::string("[Main]\r\n") + r.Options + "\r\n");
        }
        ASSERT_TRUE(Load(File));
        EXPECT_EQ(GameStartDate, r.LoadedStart) << r.StartDate;
        EXPECT_EQ(GameDifficulty, r.LoadedDifficulty) << r.Difficulty << " " << (r.Options ? r.Options : "-");
    }
}

TEST_F(SavedGameTest, BuildingsTheScenarioGainedGetTheirStartStateAndEmptyGarrisons)
{
    Save(File);
    // The scenario now has four buildings while the save holds two, as when a map has grown since
    // the game was saved.
    MapBuildings.Count = 4;
    ASSERT_TRUE(Load(File));
    EXPECT_EQ(BuildingCount, 4);
    EXPECT_EQ(GarrisonCount, 4);
    ASSERT_EQ(GameBuildings.size(), 5u);
    EXPECT_EQ(V(GameBuildings[2].Treasury), 100);
    // Three armies, four garrisons and the hero's row 0 make eight rows.
    EXPECT_EQ(GameArmies.size(), 3u + 4u + 1u);
    EXPECT_EQ(V(Army(GetGarrisonArmyIndex(1)).Gold), 999);
    EXPECT_EQ(Unit(GetGarrisonArmyIndex(4), 1).UnitType, 0);
    EXPECT_EQ(ArmyItems[static_cast<size_t>(GetGarrisonArmyIndex(4))], TIntArray{0});
    // Each army's targets have one entry for each building and the unused 0, so rows of three are
    // widened to five, and the saved entries keep their places.
    for (const auto& row : ArmyTargets)
        EXPECT_EQ(row.size(), 5u);
    EXPECT_EQ(ArmyTargets[3][2].LastVisit, 123456);
}

TEST_F(SavedGameTest, MissingSectionsTakeTheirDefaults)
{
    Save(File);
    // The columns are the counts after the load. The four army sections stand or fall together:
    // without any one of them no army but the hero's is left, while buildings and garrisons keep
    // their number in every row. An event count of 0 means here that the saved firing counts are
    // gone.
    const struct {
        const char* Section;
        int32_t Armies, Garrisons, Buildings, Events, Points;
    } rows[] = {
        {"GameArmy", 0, 2, 2, 2, 2},          {"GameArmyUnits", 0, 2, 2, 2, 2}, {"GameArmyMove", 0, 2, 2, 2, 2},
        {"GameArmyTarget", 0, 2, 2, 2, 2},    {"GameGarrison", 3, 2, 2, 2, 2},  {"GameGarrisonUnits", 3, 2, 2, 2, 2},
        {"GameBuilding", 3, 2, 2, 2, 2},      {"GameEvent", 3, 2, 2, 0, 2},     {"GamePoint", 3, 2, 2, 2, 2},
        {"GameVariables", 3, 2, 2, 2, 2},     {"GameDiplomacy", 3, 2, 2, 2, 2}, {"GameArmyItems", 3, 2, 2, 2, 2},
        {"GameGarrisonItems", 3, 2, 2, 2, 2}, {"TutorialsData", 3, 2, 2, 2, 2},
    };
    const std::string damaged = Folder.ProgramPath() + "d.sav";
    for (const auto& r : rows) {
        TSaveSections sections(File);
        sections.Remove(r.Section);
        sections.Write(damaged);
        MapPoints.Count = 2;
        // The 9s and the 1s in the diplomacy table are in neither the sample nor the save. Finding
        // them after the load shows that an absent section leaves the values in memory alone.
        ScenarioVariables = {0, 9, 9, 9};
        Diplomacy.assign(2, TIntArray{1, 1});
        ASSERT_TRUE(Load(damaged)) << r.Section;
        EXPECT_EQ(ArmyCount, r.Armies) << r.Section;
        EXPECT_EQ(GarrisonCount, r.Garrisons) << r.Section;
        EXPECT_EQ(BuildingCount, r.Buildings) << r.Section;
        EXPECT_EQ(V(GameEvents[2].TimesFired), r.Events == 0 ? 0 : 4) << r.Section;
        EXPECT_EQ(PointCount, r.Points) << r.Section;
        EXPECT_EQ(GameArmies.size(), static_cast<size_t>(ArmyCount + GarrisonCount + 1)) << r.Section;
        EXPECT_EQ(ArmyItems.size(), GameArmies.size()) << r.Section;
        // Lists count from 1, so a row with n items needs n + 1 elements. An army whose item
        // section is gone must not keep its old count, or later code would read past its list.
        for (size_t a = 0; a < GameArmies.size(); ++a)
            EXPECT_LT(GameArmies[a].ItemCount, static_cast<int32_t>(ArmyItems[a].size())) << r.Section << " " << a;
        const std::string section = r.Section;
        if (section == "GamePoint") {
            EXPECT_EQ(PointStates[2], (TPointState{0, 0}));
        }
        if (section == "GameVariables") {
            EXPECT_EQ(ScenarioVariables, (TIntArray{0, 9, 9, 9}));
        }
        if (section == "GameDiplomacy") {
            EXPECT_EQ(Diplomacy[1], (TIntArray{1, 1}));
        }
        if (section == "GameGarrison") {
            EXPECT_EQ(Army(GetGarrisonArmyIndex(1)).Gold, 0);
        }
        if (section == "GameArmyItems") {
            EXPECT_EQ(ArmyItems[0], TIntArray{0});
        }
    }
}

TEST_F(SavedGameTest, DamagedSavesAreRefusedAndLeaveTheWorldAsItWas)
{
    Save(File);
    {
        TDatFile whole;
        std::string why;
        ASSERT_TRUE(whole.Open(File));
        EXPECT_TRUE(CheckSavedGame(whole, why)) << why;
    }
    const std::string damaged = Folder.ProgramPath() + "d.sav";
    // The sample's numbers explain the counts: four army rows of 15 slots are 60 units, the moves
    // are 4 * 4 = 16 and the targets 4 * 3 = 12. The rows below put each of them one too low.
    const struct {
        const char* Case;
        std::function<void(TSaveSections&)> Damage;
        bool Whole = false; // refused for where it points, not for its bytes
    } rows[] = {
        {"truncated army items", [](TSaveSections& s) { s.Find("GameArmyItems")->Count = 1; }},
        {"huge item count",
         [](TSaveSections& s) {
             // Army 2 has an item as well, so adding up the counts in 32 bits would overflow; the
             // sum has to be made in a way that notices this.
             const int32_t huge = 0x7FFFFFFF;
             std::memcpy(s.Find("GameArmy")->Bytes.data() + offsetof(TGameArmy, ItemCount), &huge, 4);
         }},
        {"an item count past the section",
         [](TSaveSections& s) {
             // The second army record starts 320 bytes in. It now claims three items where it had
             // none, so the armies claim 2 + 3 + 1 = 6 and the section holds 3.
             const int32_t count = 3;
             std::memcpy(s.Find("GameArmy")->Bytes.data() + 320 + offsetof(TGameArmy, ItemCount), &count, 4);
         }},
        {"scenario name length 200",
         [](TSaveSections& s) { s.Find("GameHead")->Bytes[offsetof(TSaveHead, LastScenarioName)] = char(200); }},
        {"folder up and out", [](TSaveSections& s) { s.Find("GameScenarioFolder")->Bytes = "..\\..\\\r\n"; }, true},
        {"absolute folder", [](TSaveSections& s) { s.Find("GameScenarioFolder")->Bytes = "\\etc\\\r\n"; }, true},
        {"fewer units", [](TSaveSections& s) { s.Find("GameArmyUnits")->Count = 59; }},
        {"army count past the tables", [](TSaveSections& s) { s.Find("GameArmy")->Count = MapArmyMax + 2; }},
        {"moves not square", [](TSaveSections& s) { s.Find("GameArmyMove")->Count = 15; }},
        {"targets short", [](TSaveSections& s) { s.Find("GameArmyTarget")->Count = 11; }},
        {"element size 0", [](TSaveSections& s) { s.Find("GameBuilding")->Size = 0; }},
        {"no head", [](TSaveSections& s) { s.Remove("GameHead"); }},
    };
    for (const auto& r : rows) {
        TSaveSections sections(File);
        r.Damage(sections);
        sections.Write(damaged);
        // The world is built afresh for each case and given a clock of 1, a value no save here
        // holds, so even a load that gave up halfway would show.
        MakeSampleWorld();
        GameClock = 1;
        ASSERT_FALSE(Load(damaged)) << r.Case;
        // The check the dumps make finds the damage too.
        TDatFile opened;
        std::string why;
        // The two folder cases pass this check, since their bytes are in order; it is the load
        // that refuses them for the place they name.
        EXPECT_EQ(opened.Open(damaged) && CheckSavedGame(opened, why), r.Whole) << r.Case;
        EXPECT_EQ(ArmyCount, 3) << r.Case;
        EXPECT_EQ(GameClock, 1) << r.Case;
        EXPECT_EQ(Army(0).Gold, 5) << r.Case;
    }
    std::string bytes = Folder.ReadFile("a.sav");
    {
        // A section whose packed stream fails its check: every byte came
        // out, yet they are not what was saved.
        TDatFile file;
        ASSERT_TRUE(file.Open(File));
        // SelectEntry sets Current, which is used below to find where the section's packed bytes
        // start in the file.
        ASSERT_TRUE(file.SelectEntry("GameArmy"));
        std::string failing = bytes;
        // After the chunk's length: "BZh1", the block's 6-byte mark, its check.
        failing[file.Entries[static_cast<size_t>(file.Current)].Offset + 4 + 4 + 6] ^= 0x01;
        MakeSampleWorld();
        GameClock = 1;
        EXPECT_FALSE(Load(Folder.WriteProgramFile("check.sav", failing)));
        EXPECT_EQ(GameClock, 1);
    }
    bytes.resize(bytes.size() / 2);
    EXPECT_FALSE(Load(Folder.WriteProgramFile("half.sav", bytes)));
    EXPECT_FALSE(Load(Folder.WriteProgramFile("text.sav", std::string(200, 'x'))));
    EXPECT_FALSE(Load(Folder.ProgramPath() + "missing.sav"));
}

// A save's personages carry their unit types' tags beside the numbers. The
// sample's unit table with a type taken out before theirs (one no other type
// names as an upgrade) has moved their types: the save is refused, naming the
// first personage whose type moved, and the world stays as it was.
TEST_F(SavedGameTest, ASaveWhoseUnitTypesTheTableMovedIsRefusedByName)
{
    const std::string table = ReadWholeFile(FixturePath("../../data/Config/Units.Ini"));
    // Cuts from the section's heading up to the next line that starts with a bracket, or to the
    // end of the table for the last section. The sections after it move up one number, which is
    // the damage this test needs.
    const auto without = [&table](const std::string& section) {
        const size_t at = table.find("[" + section + "]");
        EXPECT_NE(at, std::string::npos) << section;
        const size_t next = table.find("\n[", at);
        return table.substr(0, at) + (next == std::string::npos ? "" : table.substr(next + 1));
    };
    Folder.WriteFile("Config/Units.Ini", table);
    LoadUnitTypes();
    const int32_t marksman = FindUnitTypeByName("marksman"), wolf = FindUnitTypeByName("grey_wolf");
    ASSERT_EQ(marksman, 18);
    // The wolf has to be the last type: with any other type taken out, its number 25 is then past
    // the end of the table.
    ASSERT_EQ(wolf, UnitTypeCount);
    MakeSampleWorld();
    Unit(2, 2) = UnitTypes[marksman];
    Unit(2, 2).Hits = 30;
    Unit(GetGarrisonArmyIndex(1), 3) = UnitTypes[wolf];
    Save(File);

    const std::string shown = OS_ShownPath(UnitTableFile());
    // With the levy gone, type 18 is what used to be 19, the healer, and army 2 is named first.
    // With the healer gone, the marksman keeps number 18, so the first personage that fails is the
    // wolf in garrison 1. The whole table loads as before.
    const struct {
        const char* Removed;
        std::string Refusal; // empty: loaded
    } rows[] = {
        {"Village levy", "army 2 slot 2 is unit type 18 (marksman), which " + shown + " holds as hedge_healer"},
        {"Hedge healer", "garrison 1 slot 3 is unit type 25 (grey_wolf), which " + shown + " lacks"},
        {"", ""},
    };
    for (const auto& r : rows) {
        Folder.WriteFile("Config/Units.Ini", *r.Removed == 0 ? table : without(r.Removed));
        LoadUnitTypes();
        MakeSampleWorld();
        GameClock = 1;
        float speed = 0;
        std::u16string hero;
        // It starts as Loaded so that a refusal which forgets to set the outcome is noticed.
        TSavedGameLoad outcome = TSavedGameLoad::Loaded;
        std::string refusal;
        EXPECT_EQ(LoadSavedGame(File, speed, hero, &outcome, &refusal), r.Refusal.empty()) << r.Removed;
        EXPECT_EQ(refusal, r.Refusal) << r.Removed;
        if (r.Refusal.empty())
            continue;
        EXPECT_EQ(outcome, TSavedGameLoad::UnitTypesMoved) << r.Removed;
        EXPECT_EQ(GameClock, 1) << r.Removed;
    }
    // The unit types are global and would stay for the tests that follow, so an empty table is
    // loaded over them.
    Folder.WriteFile("Config/Units.Ini", "");
    LoadUnitTypes();
}

TEST_F(SavedGameTest, ElementsOfAnotherSizeAreReadRecordByRecord)
{
    Save(File);
    TSaveSections sections(File);
    // Buildings stored 8 bytes longer: each record takes its own 344.
    TSaveSections::TSection& buildings = *sections.Find("GameBuilding");
    // Records of 352 bytes put building 2 at 704. A reader that took them as a plain run of
    // 344-byte records would look for it at 688 and find filler and the end of building 1.
    std::string longer;
    for (uint32_t i = 0; i < buildings.Count; ++i)
        longer += buildings.Bytes.substr(i * 344, 344) + std::string(8, '\x7f');
    buildings.Bytes = longer;
    buildings.Size = 352;
    // Points stored one byte each: the second byte of each state is 0.
    TSaveSections::TSection& points = *sections.Find("GamePoint");
    // Three records of one byte each: the first field comes from the file, and the second is
    // filled with 0 rather than with the next record's byte.
    points.Bytes = std::string("\x01\x01\x01", 3);
    points.Size = 1;
    sections.Write(File);
    ASSERT_TRUE(Load(File));
    EXPECT_EQ(BuildingCount, 2);
    EXPECT_EQ(V(GameBuildings[2].Treasury), 100);
    EXPECT_EQ(PointStates[2], (TPointState{1, 0}));
}

TEST_F(SavedGameTest, TutorialFlagsTravelWithTheSave)
{
    MapStory.Tutorial = 1;
    TutorialsList.assign(3, tTutorialsList{});
    TutorialsList[0].Shown = 1;
    TutorialsList[2].Shown = 1;
    Save(File);
    for (tTutorialsList& t : TutorialsList)
        t.Shown = 0;
    // The list is now longer than the saved one. The three stored flags go to the first three
    // entries and the fourth keeps its 0.
    TutorialsList.resize(4);
    ASSERT_TRUE(Load(File));
    EXPECT_EQ(TutorialsList[0].Shown, 1);
    EXPECT_EQ(TutorialsList[1].Shown, 0);
    EXPECT_EQ(TutorialsList[2].Shown, 1);
    EXPECT_EQ(TutorialsList[3].Shown, 0);

    // Outside a tutorial scenario the section isn't written at all, even though the list in memory
    // has entries.
    MapStory.Tutorial = 0;
    Save(File);
    EXPECT_EQ(TSaveSections(File).Find("TutorialsData"), nullptr);
}

TEST_F(SavedGameTest, TheSaveCarriesTheLogAndThePictures)
{
    BetaLogWriteSettings(1, 2, 3);
    // Two by three pixels of 24 bits make 18 bytes, stored without padding at the ends of the
    // rows.
    const uint8_t pixels[2 * 3 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    const TSavePicture picture{2, 3, 24, pixels};
    ASSERT_TRUE(WriteSavedGame(u"x", File, u"", &picture, nullptr, 1.0f));
    WaitForSaveWriter();
    TSaveSections sections(File);
    ASSERT_NE(sections.Find("StatData"), nullptr);
    EXPECT_EQ(sections.Find("StatData")->Bytes.size(), 17u);
    ASSERT_NE(sections.Find("ImageMap"), nullptr);
    EXPECT_EQ(sections.Find("ImageMap")->Bytes, std::string(reinterpret_cast<const char*>(pixels), 18));
    EXPECT_EQ(sections.Find("ImageScreen"), nullptr);
    std::vector<std::string> order;
    for (const auto& s : sections.List)
        order.push_back(s.Name);
    std::vector<std::string> expected;
    // The sections have to stand in the file in the order of the name table. Two are not expected:
    // no screen picture was passed, and the sample is not a tutorial.
    for (const char* name : SaveSectionNames)
        if (std::string(name) != "ImageScreen" && std::string(name) != "TutorialsData")
            expected.push_back(name);
    EXPECT_EQ(order, expected);
}

TEST_F(SavedGameTest, ASecondSaveWhileOneIsWrittenIsDropped)
{
    // State 1 is what a running writer shows. No thread stands behind it here, so the test has to
    // set it back to 0 itself before it can save again.
    SaveWriterState = 1;
    EXPECT_FALSE(WriteSavedGame(u"x", File, u"", nullptr, nullptr, 1.0f));
    EXPECT_FALSE(FileExistsMask(File));
    SaveWriterState = 0;

    Save(File);
    EXPECT_EQ(SaveWriterState.load(), 0);
    EXPECT_TRUE(CloseSaveWriter());
}

TEST_F(SavedGameTest, AFailedWriteKeepsThePreviousFileAndSaysSo)
{
    Save(File);
    const std::string before = Folder.ReadFile("a.sav");
    // A folder where the file should be: the file can't be replaced.
    const std::string blocked = Folder.ProgramPath() + "blocked.sav";
    // Writing a file below it makes blocked.sav a folder, and a file can't be renamed over a
    // folder.
    Folder.WriteFile("blocked.sav/inside", "x");
    // The call still returns true, because the write could be started. The failure is known only
    // to the writer and is reported through SaveLastFailed, which the next good save clears again.
    ASSERT_TRUE(WriteSavedGame(u"x", blocked, u"", nullptr, nullptr, 1.0f));
    WaitForSaveWriter();
    EXPECT_TRUE(SaveLastFailed.load());
    EXPECT_EQ(Folder.ReadFile("blocked.sav/inside"), "x");
    Save(File);
    EXPECT_FALSE(SaveLastFailed.load());
    EXPECT_EQ(Folder.ReadFile("a.sav").size(), before.size());
}

TEST_F(SavedGameTest, TheListEntryAndTheScenarioPresence)
{
    Save(File, u"Day 1");
    TSaveFileSummary entry;
    ASSERT_TRUE(ReadSaveFileSummary(File, entry));
    EXPECT_EQ(entry.ScenarioName, "Road");
    EXPECT_EQ(V(entry.Head.Gold), 5);
    EXPECT_EQ(V(entry.Head.GameClock), 987650000);
    EXPECT_FALSE(entry.ScenarioPresent);
    EXPECT_FALSE(IsSavedGameScenarioPresent(File));

    // The extension is written in small letters here while the path built for it ends in .Tdm, so
    // the search for the scenario must not depend on letter case.
    Folder.WriteFile("Scenarios/road.tdm", "x");
    ASSERT_TRUE(ReadSaveFileSummary(File, entry));
    EXPECT_TRUE(entry.ScenarioPresent);
    EXPECT_TRUE(IsSavedGameScenarioPresent(File));

    // A lone separator counts as no folder, but one in front of a name makes the path absolute and
    // is refused, as is a drive letter. A part of two dots is refused even where the path would
    // stay inside, as in a/../b.
    const struct {
        const char* Folder;
        bool Safe;
    } rows[] = {
        {"", true},        {"\\", true},     {"Mods\\A\\", true}, {"..\\..\\", false}, {"Mods\\..\\..\\x", false},
        {"a/../b", false}, {"\\etc", false}, {"/etc", false},     {"C:\\x", false}};
    TSaveHead head{};
    head.LastScenarioName.Assign("road");
    for (const auto& r : rows)
        EXPECT_EQ(!SavedScenarioFile(head, r.Folder).empty(), r.Safe) << r.Folder;
    EXPECT_EQ(SavedScenarioFile(head, ""), ScenariosFolder + "road.Tdm");
    // A folder given without its closing separator gets one. An empty folder leads to the usual
    // scenario folder instead of one under ExePath.
    EXPECT_EQ(SavedScenarioFile(head, "Mods\\A"), ExePath + "Mods\\A\\Scenarios\\road.Tdm");

    EXPECT_FALSE(ReadSaveFileSummary(Folder.WriteProgramFile("t.sav", "not a save"), entry));
    EXPECT_FALSE(IsSavedGameScenarioPresent(Folder.ProgramPath() + "none.sav"));
}

// The map is loaded again only for a save of another scenario, from its
// scenario folder, and the scene is rebuilt in its order.
TEST_F(SavedGameTest, ASaveOfAnotherScenarioLoadsItsMap)
{
    AllocateMapGrids();
    TScenarioBytes scenario;
    // The number at 752 is the story's start date, 1500 minutes, and the one at 4 in the next
    // record is the side of the map, 8 cells.
    scenario.Records("MapStory", {TRecord(832).Put<uint8_t>(811, 1).Put<int32_t>(752, 1440 + 60)});
    scenario.Records("MapInit", {TRecord(364).Put<int32_t>(4, 8)});
    scenario.Records("MapLandscape", Landscape(8));
    scenario.Ansi("MapNames", {"Road", "A road."});
    // The file itself isn't used; writing it creates the Scenarios folder that the scenario then
    // goes into.
    Folder.WriteFile("Scenarios/other.txt", "");
    scenario.Write(Folder.Path() + "Scenarios/road.Tdm");
    GameStartDate = 0;
    Save(File);

    // The scenario in memory is already the saved one, so the map stays and only the armies are
    // built again.
    Scene.Calls.clear();
    ASSERT_TRUE(Load(File));
    std::vector<std::string> rebuild = RebuildCalls();
    EXPECT_EQ(rebuild, (std::vector<std::string>{"ClearArmies 1", "SortMainPass"}));

    // A different name in memory is enough to have the map loaded again and every mesh and
    // placement rebuilt. The armies are cleared before the map, and the sort comes last, once
    // everything has been placed.
    LastScenarioName = "elsewhere";
    Scene.Calls.clear();
    ASSERT_TRUE(Load(File));
    EXPECT_EQ(LastScenarioName, "road");
    EXPECT_EQ(GameStartDate, 1440 + 60); // the stored 0 takes the reloaded header's start
    rebuild = RebuildCalls();
    EXPECT_EQ(rebuild, (std::vector<std::string>{"ClearArmies 1", "ClearMapMeshes", "ClearMapPlacements",
                                                 "BuildTerrainModel 1", "BuildTerrainChunkMeshes", "BuildPlantMeshes",
                                                 "PlaceBuildingsAndObjects", "PlaceArmies", "SortMainPass"}));

    LastScenarioName = "elsewhere";
    std::remove((Folder.Path() + "Scenarios/road.Tdm").c_str());
    EXPECT_FALSE(Load(File));
}

// A save whose scenario can't be loaded (missing, or beyond the tables) is
// refused before anything is cleared: the world tables, the scenario in
// memory and the map scene stay as they were.
TEST_F(SavedGameTest, ASaveWhoseScenarioCantBeLoadedLeavesTheWorld)
{
    AllocateMapGrids();
    Save(File);
    const struct {
        const char* Case;
        const char* Scenario; // written as the saved scenario; empty: none
    } rows[] = {{"missing", ""}, {"map larger than the grid", "big"}};
    for (const auto& r : rows) {
        std::remove((Folder.Path() + "Scenarios/road.Tdm").c_str());
        if (std::string(r.Scenario) == "big") {
            TScenarioBytes scenario;
            scenario.Records("MapStory", {TRecord(832).Put<uint8_t>(811, 1)});
            // One cell more than the grids can hold, so the file is found and opened but its map
            // can't be taken over.
            scenario.Records("MapInit", {TRecord(364).Put<int32_t>(4, MapGridSide + 1)});
            Folder.WriteFile("Scenarios/other.txt", "");
            scenario.Write(Folder.Path() + "Scenarios/road.Tdm");
        }
        MakeSampleWorld();
        LastScenarioName = "elsewhere";
        MapStory.Name = u"Elsewhere";
        // The two marks are arbitrary numbers that the saved scenario doesn't have, so a header
        // that was overwritten and only partly put back would show.
        MapStory.SaveMark = 77;
        MapInit.SaveStamp = 88;
        ScenarioFolder = "Mods\\A";
        const uint32_t world = WorldDigest();
        const TMapStory header = MapStory;
        const TMapInit init = MapInit;
        Scene.Calls.clear();

        EXPECT_FALSE(Load(File)) << r.Case;
        EXPECT_EQ(WorldDigest(), world) << r.Case;
        // Only the TMapStory part is compared as bytes; the name is a string object and gets its
        // own comparison below.
        EXPECT_EQ(std::memcmp(&header, static_cast<const TMapStory*>(&MapStory), sizeof header), 0) << r.Case;
        EXPECT_EQ(std::memcmp(&init, &MapInit, sizeof init), 0) << r.Case;
        EXPECT_EQ(LastScenarioName, "elsewhere") << r.Case;
        EXPECT_TRUE(MapStory.Name == u"Elsewhere") << r.Case;
        EXPECT_EQ(ScenarioFolder, "Mods\\A") << r.Case;
        EXPECT_EQ(RebuildCalls(), std::vector<std::string>{}) << r.Case;
    }
}

// A writer killed at any moment leaves under the save's name either the
// previous save or the new one, whole.
TEST_F(SavedGameTest, AKilledWriterNeverLeavesAPartialFile)
{
    Save(File);
    const uint32_t previous = FileDigest(File);
    Army(0).Gold = 77777;
    const uint32_t next = [&] {
        const std::string other = Folder.ProgramPath() + "next.sav";
        Save(other);
        return FileDigest(other);
    }();
    // If the two digests were equal, every later comparison would hold whatever the writer had
    // left behind.
    ASSERT_NE(previous, next);
    for (int round = 0; round < 20; ++round) {
        Army(0).Gold = round % 2 == 0 ? 77777 : 5;
        // A fork copies only the calling thread. The saves before it have been waited for, so no
        // writer is lost in the copy, and the child starts one of its own. The child never leaves
        // its loop and so can't run on into the rest of the test.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) {
                if (WriteSavedGame(u"Day 1", File, u"Ada", nullptr, nullptr, 1.5f))
                    WaitForSaveWriter();
            }
        }
        // The delays grow from 1 ms to 14.3 ms over the 20 rounds, so the kill falls on different
        // moments of the write.
        usleep(static_cast<useconds_t>(1000 + round * 700));
        kill(child, SIGKILL);
        int status = 0;
        // The child has to be gone before the file is looked at, or it might still replace it
        // between the digest and the load.
        waitpid(child, &status, 0);
        const uint32_t digest = FileDigest(File);
        EXPECT_TRUE(digest == previous || digest == next) << "round " << round;
        ASSERT_TRUE(Load(File)) << "round " << round;
        MakeSampleWorld(); // the next child saves the world the digests were taken of
    }
    // The killed writers' temporary files go with the next save.
    Save(File);
    // rfind with position 0 tests just the start of the name: 0 means that it begins with .a.sav.
    // and a temporary file was left.
    for (const auto& entry : std::filesystem::directory_iterator(Folder.Path()))
        EXPECT_NE(entry.path().filename().string().rfind(".a.sav.", 0), 0u) << entry.path();
}

// A save killed at its rename leaves its whole temporary file beside the
// save. The next save of the same file removes those of ended processes; a
// running writer's, another file's and the user's own files stay.
TEST_F(SavedGameTest, ASaveRemovesTheTemporaryFilesOfKilledSaves)
{
    const pid_t ended = fork();
    ASSERT_GE(ended, 0);
    // The child leaves through _exit, so it runs neither the remaining tests nor the exit handlers
    // it got from its parent.
    if (ended == 0)
        _exit(0);
    // An ended child keeps its process number until it has been waited for, and would still count
    // as running before that.
    waitpid(ended, nullptr, 0);
    // Builds the writer's own pattern, with both numbers in hex: for process 4660 and count 31 the
    // name is .a.sav.1234-1f.tmp.
    const auto temporary = [](const std::string& name, pid_t pid, int count) {
        char text[300];
        std::snprintf(text, sizeof text, ".%s.%x-%x.tmp", name.c_str(), static_cast<unsigned>(pid),
                      static_cast<unsigned>(count));
        return std::string(text);
    };
    // The start of the name alone doesn't decide: the temporary file of a.sav.1 begins with
    // .a.sav. as well. What follows has to be two hex numbers and nothing more, and the process
    // has to have ended.
    const struct {
        std::string Name;
        bool Stays;
    } rows[] = {
        {temporary("a.sav", ended, 0), false},
        {temporary("a.sav", ended, 0x1f), false},
        {temporary("a.sav", getpid(), 0xfff), true}, // a writer that still runs
        {temporary("b.sav", ended, 0), true},        // another file's
        {temporary("a.sav.1", ended, 0), true},      // and here too
        {".a.sav.tmp", true},
        {"a.sav.tmp", true},
        {".a.sav.x-0.tmp", true},
    };
    for (const auto& r : rows)
        Folder.WriteProgramFile(r.Name, "whole save");
    Save(File);
    for (const auto& r : rows)
        EXPECT_EQ(std::filesystem::exists(Folder.Path() + r.Name), r.Stays) << r.Name;
    EXPECT_TRUE(Load(File));
}

TEST(SavedGameThreadTest, TheFrameHookClosesTheWriterWhileSavesAreAskedFor)
{
    TTempFolder folder;
    const std::string file = folder.ProgramPath() + "t.sav";
    ResetWorldTables();
    SizeWorldTables(2, 2);
    std::atomic<bool> done{false};
    // Plays the game's frame loop, which closes a finished writer on one thread while the test
    // starts new ones on another. The two meet at the moment one writer ends and the next begins.
    std::thread frames([&] {
        while (!done.load())
            CloseSaveWriter();
    });
    int started = 0;
    // A request made while a save is still running is dropped, so how many of the 40 start depends
    // on the machine; only one at least is required.
    for (int i = 0; i < 40; ++i) {
        GameArmies[0].Gold = i;
        if (WriteSavedGame(u"x", file, u"", nullptr, nullptr, 1.0f))
            ++started;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The last writer is waited for while the frame thread still runs, so both may try to close
    // it. Only then is the loop told to stop, and it is joined before its thread object goes out
    // of scope, which would otherwise end the program.
    WaitForSaveWriter();
    done = true;
    frames.join();
    EXPECT_GT(started, 0);
    EXPECT_EQ(SaveWriterState.load(), 0);
    TSaveFileSummary entry;
    EXPECT_TRUE(ReadSaveFileSummary(file, entry));
    ResetWorldTables();
}

} // namespace
