// The saved games' lists in a temporary folder: file names, autosave
// rotation, the newest save to continue, listing, quick save numbers and
// the writer's refusals. No window exists here, so no rows are built.
#include "screens/map/saves/Duskmarch_SavedGames.h"
#include "screens/front/menus/Duskmarch_OptionsState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "battle/rules/Battle_Rules.h"
#include "engine/files/QX9_System_Ini.h"
#include "model/Support.h"
#include "model/save/SavedGame.h"
#include "platform/os/OS.h"
#include "screens/front/Duskmarch_GameLoading.h"
#include "screens/front/Duskmarch_Loading.h"
#include "screens/front/menus/Duskmarch_MainMenu.h"
#include "screens/front/menus/Duskmarch_Options.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/map/Duskmarch_Map.h"
#include "tests/model/WorldTestSupport.h"
#include "tests/support/TestSupport.h"
#include "screens/map/saves/Duskmarch_SaveLoadState.h"
#include "screens/kit/Duskmarch_KitState.h"

namespace {

// The fixed local clock: each reading is one minute after the last. Armed,
// the next reading also starts another write on the writer, as a save begun
// elsewhere between SaveGame's wait and its own write would: the new entry
// reads the clock just before it hands its save to the writer.
int32_t SavedGamesClockMinutes = 0;
bool SavedGamesClockTakesWriter = false;
TOSLocalTime SavedGamesClock()
{
    // The flag clears itself before it acts, so one arming spoils one reading. A test can also
    // look at the flag afterwards to learn whether a save got as far as reading the clock.
    if (SavedGamesClockTakesWriter) {
        SavedGamesClockTakesWriter = false;
        // No write stands behind this value, so nothing finishes it. The test that armed the flag
        // has to store 0 again before it saves anything else.
        SaveWriterState.store(1);
    }
    const int32_t m = SavedGamesClockMinutes++;
    // Minutes carry into hours and days: reading 1500 gives 5 March, 01:00. The month is fixed, so
    // the dates stay valid up to the 31st, that is for readings below 40320.
    return TOSLocalTime{2026, 3, 4 + m / 1440, (m / 60) % 24, m % 60, 0, 0};
}

// The lists, the counters, the clock source and the writer's mode are globals shared by all tests.
// SetUp therefore puts each of them into a known state after the base world is ready, and TearDown
// takes the test's folder, clock and writer mode out again.
class SavedGamesTest : public TWorldTest {
protected:
    TTempFolder Folder;
    // What SavesFolder held before SetUp. TearDown puts it back, so a test may point SavesFolder
    // elsewhere and leave it there.
    std::string SavedSaves;

    void SetUp() override
    {
        TWorldTest::SetUp();
        SetGameFolders(Folder.ProgramPath());
        SavedSaves = SavesFolder;
        SavesFolder = Folder.ProgramPath() + "Saves\\";
        OS_CreateDirectoryTree(SavesFolder);
        // A save reads as valid only while its scenario's file exists. The content doesn't matter
        // to these tests, the presence does: ListingTheFolder removes the file to show it.
        Folder.WriteFile("Scenarios/road.tdm", "x");
        MakeWorld(1, 1);
        // The gold and the personage count are the figures looked for later, first in the new
        // entry and then in the one read back from its file.
        Army(0).Gold = 321;
        Army(0).PersonageCount = 4;
        LastScenarioName = "road";
        MapStory.Name = u"Road";
        LoadedScenarioName.clear();
        GameClock = (2 * 1440 + 75) * int64_t{10000};
        // The 600 minutes put the start in the middle of a day, so that a sum which failed to drop
        // the part after midnight would show.
        GameStartDate = 3 * 1440 + 600;
        CurrentUserName = "Ada";
        // With the writer synchronous, the file is finished or has failed by the time SaveGame
        // returns, so its result covers the write and tests can look at the folder at once.
        SaveWriterSynchronous = true;
        SaveLastFailed = false;
        SaveCounter = 0;
        SaveLoadState.QuicksaveCounter = 0;
        SavedGamesClockMinutes = 0;
        // Installed after the minutes went back to 0, so a test's first reading is 2026-03-04
        // 00:00.
        OS_SetLocalTimeSource(SavedGamesClock);
        ClearSavedGames();
        AutoSave = 1;
    }
    void TearDown() override
    {
        // Comes before anything is put back: a test may have let the writer run in the background,
        // and a write still under way needs the folder and the settings it started with.
        WaitForSaveWriter();
        ClearSavedGames();
        OS_SetLocalTimeSource(nullptr);
        AutoSave = 0;
        SaveWriterSynchronous = false;
        SavesFolder = SavedSaves;
        TWorldTest::TearDown();
    }
    // Looks in the temporary folder itself and not through SavesFolder, so the answer stays the
    // same while a test has SavesFolder pointing at a blocked path.
    bool SaveExists(const std::string& name) const
    {
        return std::filesystem::exists(Folder.Path() + "/Saves/" + name);
    }
    // Keeps the list's own order, so comparing the result checks the order of the rows as well as
    // their names.
    static std::vector<std::string> FileNames(const TSavedGameArr& list)
    {
        std::vector<std::string> names;
        for (const TSavedGameEntry& e : list)
            names.push_back(e.FileName);
        return names;
    }
    void Touch(const std::string& name, int32_t secondsAgo)
    {
        std::filesystem::last_write_time(Folder.Path() + "/Saves/" + name,
                                         std::filesystem::file_time_type::clock::now() -
                                             std::chrono::seconds(secondsAgo));
    }
};

TEST_F(SavedGamesTest, FileNamesFromDisplayNames)
{
    // A colon becomes a dash; slashes, quotes, the bar and control characters become underscores.
    // For "my.sav copy" the last four characters go, which leaves "my.sav " with a blank, then
    // "my.sav", and the extension is added to that.
    const struct {
        std::u16string Display;
        std::string File;
    } rows[] = {
        {u"a:b/c", "a-b_c.sav"},
        {u"q\"u'o|t\\e", "q_u_o_t_e.sav"},
        {std::u16string(u"tab\tnew\x01line"), "tab_new_line.sav"},
        {u"game.sav", "game.sav"},    // the extension in the name is cut, then added
        // Cut from the end by its length, wherever it stood; the blank the
        // cut leaves at the end goes.
        {u"my.sav copy", "my.sav.sav"},
        {u"Evening  ", "Evening.sav"},
        {u"Plain", "Plain.sav"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(SaveFileNameFor(row.Display, ".sav"), row.File);

    // Repeats, and the 58-character cut of SaveGame.
    for (int i = 0; i < 3; i++)
        ASSERT_TRUE(SaveGame(u"a:b/c", true, -1));
    // The same name is accepted again and again, but files must not overwrite each other: the
    // first takes the plain name and the repeats get a number in brackets, counted from 1.
    EXPECT_EQ(FileNames(SaveLoadState.PrivateSaves), (std::vector<std::string>{"a-b_c.sav", "a-b_c[1].sav", "a-b_c[2].sav"}));
    // 70 letters are cut to 58 for the shown name and the file name alike. The extension comes on
    // top of the 58, so it is never cut off.
    ASSERT_TRUE(SaveGame(std::u16string(70, u'x'), true, -1));
    EXPECT_EQ(SaveLoadState.PrivateSaves.back().FileName, std::string(58, 'x') + ".sav");
    EXPECT_EQ(SaveLoadState.PrivateSaves.back().DisplayName, std::u16string(58, u'x'));
    EXPECT_FALSE(SaveGame(u"", true, -1));
    // Three repeats and the long name make four; the refused empty name left no row behind.
    EXPECT_EQ(SaveLoadState.PrivateSaves.size(), 4u);
    EXPECT_EQ(SaveCounter, 0) << "the save window counts its own saves, not the lists";
}

TEST_F(SavedGamesTest, NamesAndTheNewEntry)
{
    // Has to stay the first clock reading of the test: one minute later the name would end in
    // 00-01.
    EXPECT_EQ(SaveDisplayName(), u"Ada (2026-03-04 00-00)");
    EXPECT_EQ(AutosaveName(7), u"Ada 007 (autosave)");
    EXPECT_EQ(QuicksaveName(CurrentUserName, 12), "Ada 012 (quicksave)");
    // GameClock counts 10000 to the minute, so it holds 2 * 1440 + 75 = 2955 minutes. Of the start
    // date only the whole days count, 3 * 1440 = 4320, and its 600 minutes are dropped. Together
    // that is 7275.
    EXPECT_EQ(SaveGameMinutes(GameClock, GameStartDate), (2 + 3) * 1440 + 75);

    ASSERT_TRUE(SaveGame(u"Before the bridge", true, -1));
    // A reference into the list. It is not used after ScanSavedGames below, which rebuilds the
    // list and would leave it dangling.
    const TSavedGameEntry& e = SaveLoadState.PrivateSaves.back();
    EXPECT_EQ(e.FileName, "Before the bridge.sav");
    EXPECT_EQ(e.ScenarioName, u"Road");
    EXPECT_EQ(e.Gold, 321);
    EXPECT_EQ(e.Personages, 4);
    // A fresh save has 0 here; -1 is kept for files that can't be read.
    EXPECT_EQ(e.HeaderValue, 0);
    EXPECT_EQ(e.Year, 2026);
    EXPECT_EQ(e.Month, 3);
    EXPECT_TRUE(SaveExists("Before the bridge.sav"));

    // Read back from the folder: the stored name is the one listed.
    ScanSavedGames();
    // One entry, not two: the scan replaces the list and doesn't add to it. It is an ASSERT
    // because the lines below index the first entry.
    ASSERT_EQ(SaveLoadState.PrivateSaves.size(), 1u);
    EXPECT_EQ(SaveLoadState.PrivateSaves[0].DisplayName, u"Before the bridge");
    EXPECT_EQ(SaveLoadState.PrivateSaves[0].Gold, 321);
    EXPECT_EQ(SaveLoadState.PrivateSaves[0].Personages, 4);
    EXPECT_EQ(SaveLoadState.PrivateSaves[0].GameMinutes, (2 + 3) * 1440 + 75);
    EXPECT_EQ(SaveLoadState.PrivateSaves[0].ScenarioName, u"Road");
}

// Fills Ada's share of twelve, adds a second user, and then goes past the limit to see which row
// and which file are reused.
TEST_F(SavedGamesTest, AutosavesRotatePerUser)
{
    for (int i = 0; i < 12; i++)
        Autosave();
    CurrentUserName = "Bo";
    for (int i = 0; i < 3; i++)
        Autosave();
    // Twelve of Ada's and three of Bo's. The limit holds for each user, so the list as a whole may
    // be longer than twelve.
    ASSERT_EQ(SaveLoadState.AutoSaves.size(), 15u);
    EXPECT_EQ(SaveLoadState.AutoSaves[0].FileName, "Ada 001 (autosave).sav");
    EXPECT_EQ(SaveLoadState.AutoSaves[11].FileName, "Ada 012 (autosave).sav");
    EXPECT_EQ(SaveLoadState.AutoSaves[14].FileName, "Bo 003 (autosave).sav");
    const std::vector<std::string> before = FileNames(SaveLoadState.AutoSaves);

    CurrentUserName = "Ada";
    Autosave();
    // The oldest of Ada's was rewritten under its own name; Bo's are untouched.
    EXPECT_EQ(FileNames(SaveLoadState.AutoSaves), before);
    EXPECT_EQ(SaveLoadState.AutoSaves[0].DisplayName, u"Ada 001 (autosave)");
    // The rewritten row keeps its place at the front but has the latest time, so after a rotation
    // the order of the list no longer follows the times.
    EXPECT_GT(SaveLoadState.AutoSaves[0].FileTime, SaveLoadState.AutoSaves[14].FileTime);
    // Neither the next number nor a bracketed repeat: a rotation writes over the old file and
    // doesn't ask for a free name.
    EXPECT_FALSE(SaveExists("Ada 013 (autosave).sav"));
    EXPECT_FALSE(SaveExists("Ada 001 (autosave)[1].sav"));
    // 001 is now the newest of Ada's, so the oldest is 002 and its turn comes next. The choice
    // goes by time, not by the lowest number.
    Autosave();
    EXPECT_EQ(SaveLoadState.AutoSaves[1].DisplayName, u"Ada 002 (autosave)");
    EXPECT_EQ(SaveLoadState.AutoSaves.size(), 15u);

    CurrentUserName = "Bo";
    // Bo has three, still below the limit, so a new row with the next number is added at the end.
    Autosave();
    EXPECT_EQ(SaveLoadState.AutoSaves.back().FileName, "Bo 004 (autosave).sav");
}

// The autosave writes only when the settings say so: a file without the key
// means off, as the options read every key of theirs.
TEST_F(SavedGamesTest, AutosaveOnlyWhenTheSettingsSayOn)
{
    // Loading the options overwrites many globals that the fixture doesn't look after, so they are
    // kept here and put back at the end. AutoSave is missing from the list because TearDown resets
    // it.
    TIniFile* const savedOptions = GameOptions;
    const TOptionSettings savedCurrent = OptionsState.CurrentSettings, savedApplied = OptionsState.AppliedSettings;
    const int32_t savedDifficulty = OptionsDifficulty, savedMusic = OptionsState.MusicVolume,
                  savedEffects = OptionsState.VolumeEffects;
    const uint8_t savedTutorial = OptionsState.UseTutorial, savedSort = KitState.SortByUsability, savedLiturgia = TimeLiturgia;
    const bool savedWait = AnimationWait;
    // Saves is the number of autosaves expected, 0 or 1. It also picks the opposite starting value
    // of AutoSave, so a load that left the setting alone would fail in every row.
    struct TCase {
        const char* Line;
        size_t Saves;
    } const cases[] = {
        {"", 0}, {"AutoSave=No\r\n", 0}, {"AutoSave=0\r\n", 0}, {"AutoSave=Yes\r\n", 1}, {"AutoSave=true\r\n", 1},
    };
    for (const TCase& c : cases) {
        TIniFile options;
        options.Load(Folder.WriteProgramFile("Options_Game.ini", std::string("[Main]\r\nGlobal_Language=eng\r\n") + c.Line));
        GameOptions = &options;
        AutoSave = c.Saves == 0 ? 1 : 0; // the file decides, not what was before
        OptionsScreen_LoadSettings();
        // Empties the list between the rows, or the autosave of one row would be counted in the
        // next.
        ClearSavedGames();
        Autosave();
        EXPECT_EQ(SaveLoadState.AutoSaves.size(), c.Saves) << "settings line \"" << c.Line << "\"";
        // Must happen inside the loop: options dies at the end of each pass, and GameOptions would
        // be left pointing at it.
        GameOptions = savedOptions;
    }
    OptionsState.CurrentSettings = savedCurrent;
    OptionsState.AppliedSettings = savedApplied;
    OptionsDifficulty = savedDifficulty;
    OptionsState.MusicVolume = savedMusic;
    OptionsState.VolumeEffects = savedEffects;
    OptionsState.UseTutorial = savedTutorial;
    KitState.SortByUsability = savedSort;
    TimeLiturgia = savedLiturgia;
    AnimationWait = savedWait;
}

// Works on lists filled by hand, with no files behind them. From each list the last fitting entry
// is taken, and the later of the two wins.
TEST_F(SavedGamesTest, TheNewestSaveToContinue)
{
    auto entry = [](const std::string& file, int64_t time, const std::u16string& scenario) {
        TSavedGameEntry e;
        e.FileName = file;
        e.FileTime = time;
        e.ScenarioName = scenario;
        return e;
    };
    // With Loaded set, saves of other scenarios don't count: the Hills save of time 30 is passed
    // over for the Road save of time 10. Within a list the place decides and not the time, so of
    // 30 followed by 10 the answer is the 10. This relies on lists kept oldest first, as
    // SortSaveList leaves them.
    const struct {
        const char* Case;
        std::vector<TSavedGameEntry> Own, Auto;
        bool Loaded;
        std::string Expected;
    } rows[] = {
        {"own newer", {entry("Ada a.sav", 20, u"Road")}, {entry("Ada 001 (autosave).sav", 10, u"Road")}, false, "Ada a.sav"},
        {"auto newer", {entry("Ada a.sav", 10, u"Road")}, {entry("Ada 001 (autosave).sav", 20, u"Road")}, false,
         "Ada 001 (autosave).sav"},
        {"equal: the autosave", {entry("Ada a.sav", 20, u"Road")}, {entry("Ada 001 (autosave).sav", 20, u"Road")},
         false, "Ada 001 (autosave).sav"},
        {"another scenario filtered out",
         {entry("Ada a.sav", 10, u"Road"), entry("Ada b.sav", 30, u"Hills")},
         {},
         true,
         "Ada a.sav"},
        {"the last entry of the list, not the newest",
         {entry("Ada new.sav", 30, u"Road"), entry("Ada old.sav", 10, u"Road")},
         {},
         false,
         "Ada old.sav"},
        // The folder is the user's own: a save named by hand is continued
        // too, and so is one whose name begins with another name.
        {"a name the player typed", {entry("Перед мостом.sav", 30, u"Road")},
         {entry("Ada 001 (autosave).sav", 20, u"Road")}, true, "Перед мостом.sav"},
        {"a name of another's", {entry("Bo a.sav", 10, u"Road")}, {}, false, "Bo a.sav"},
        {"none", {}, {}, true, ""},
    };
    for (const auto& row : rows) {
        SaveLoadState.PrivateSaves = row.Own;
        SaveLoadState.AutoSaves = row.Auto;
        LoadedScenarioName = row.Loaded ? "road" : "";
        EXPECT_EQ(FindLatestSave(), row.Expected) << row.Case;
    }
    SaveLoadState.PrivateSaves.clear();
    SaveLoadState.AutoSaves.clear();
}

TEST_F(SavedGamesTest, ListingTheFolder)
{
    ASSERT_TRUE(SaveGame(u"Ada x", true, -1));
    ClearSavedGames();
    // One real save supplies the bytes for the copies below. They are all readable, and each
    // carries the same stored name inside, whatever its file is called.
    const std::string bytes = Folder.ReadFile("Saves/Ada x.sav");
    Folder.WriteFile("Saves/UPPER.SAV", bytes);
    Folder.WriteFile("Saves/Ada 005 (AutoSave).sav", bytes);
    Folder.WriteFile("Saves/notes.txt", "x");
    Folder.WriteFile("Saves/broken.sav", "not a save");
    Folder.WriteFile("Saves/Ada 009 (quicksave).sav", bytes);
    Folder.WriteFile("Saves/Ada Lovelace 011 (quicksave).sav", bytes);
    Folder.WriteFile("Saves/Bo 050 (quicksave).sav", bytes);
    ScanSavedGames();
    // The "(autosave)" in the file name decides the list, and its letter case doesn't matter. The
    // extension is matched without case too, as UPPER.SAV shows below, while notes.txt is in
    // neither list.
    EXPECT_EQ(FileNames(SaveLoadState.AutoSaves), std::vector<std::string>{"Ada 005 (AutoSave).sav"});
    std::vector<std::string> own = FileNames(SaveLoadState.PrivateSaves);
    // Sorted so that the order of the scan plays no part. The comparison is by bytes, which puts
    // UPPER.SAV before broken.sav.
    std::sort(own.begin(), own.end());
    EXPECT_EQ(own, (std::vector<std::string>{"Ada 009 (quicksave).sav", "Ada Lovelace 011 (quicksave).sav",
                                             "Ada x.sav", "Bo 050 (quicksave).sav", "UPPER.SAV", "broken.sav"}));
    // Stored names are the original file's; quick save numbers come from
    // the display names, which here all read "Ada x.sav": none.
    EXPECT_EQ(SaveLoadState.QuicksaveCounter, 0);
    for (const TSavedGameEntry& e : SaveLoadState.PrivateSaves)
        if (e.FileName == "broken.sav") {
            // An unreadable file is still listed, so the player can see it. It has a text in place
            // of the scenario, its file name with the extension as the shown name, and -1 for the
            // numbers.
            EXPECT_EQ(e.ScenarioName, u"FileCorrupt");
            EXPECT_EQ(e.DisplayName, u"broken.sav");
            EXPECT_EQ(e.Gold, -1);
            EXPECT_EQ(e.Personages, -1);
            EXPECT_EQ(e.HeaderValue, -1);
        }

    // A save whose scenario is gone reads as unreadable too.
    std::filesystem::remove(Folder.Path() + "/Scenarios/road.tdm");
    ScanSavedGames();
    for (const TSavedGameEntry& e : SaveLoadState.PrivateSaves)
        EXPECT_EQ(e.Personages, -1) << e.FileName;
}

TEST_F(SavedGamesTest, QuicksaveNumbersAndUserNamesWithBlanks)
{
    CurrentUserName = "Ada Lovelace";
    ASSERT_TRUE(Quicksave());
    ASSERT_TRUE(Quicksave());
    // The second save gets 002, with the blank inside the user's name kept.
    EXPECT_EQ(SaveLoadState.PrivateSaves.back().FileName, "Ada Lovelace 002 (quicksave).sav");
    // The rows added by hand have nothing but a display name, which is enough because the numbers
    // are looked for in those names.
    SaveLoadState.PrivateSaves.push_back({});
    SaveLoadState.PrivateSaves.back().DisplayName = u"Ada Lovelace 017 (quicksave)";
    SaveLoadState.PrivateSaves.push_back({});
    SaveLoadState.PrivateSaves.back().DisplayName = u"Bo 090 (quicksave)"; // another user
    SaveLoadState.PrivateSaves.push_back({});
    SaveLoadState.PrivateSaves.back().DisplayName = u"Ada Lovelace (quicksave)"; // no number
    // Candidates for this user are 1, 2 and 17. Bo's 90 is higher but belongs to someone else, and
    // the name without a number adds nothing.
    EXPECT_EQ(FindQuicksaves(PrivateSaveNames(), CurrentUserName).Highest, 17);
}

// A Cyrillic user's quick, auto and dated saves and a Cyrillic name typed
// for a save, in each language: the names shown are the user's letters, and
// the files are named in UTF-8 of the same letters, listed back under them.
// F5's names are those it has always written.
TEST_F(SavedGamesTest, CyrillicNamesOfSavesAndOfTheirFiles)
{
    // Each pass starts from empty lists, an empty folder, quick save number 0 and minute 0, so
    // both languages can be held to exactly the same names.
    for (const char* language : {"rus", "eng"}) {
        SCOPED_TRACE(language);
        SetGameLanguage(language);
        ClearSavedGames();
        for (const auto& f : std::filesystem::directory_iterator(Folder.Path() + "/Saves"))
            std::filesystem::remove(f.path());
        SaveLoadState.QuicksaveCounter = 0;
        SavedGamesClockMinutes = 0;
        CurrentUserName = "Иван";
        EXPECT_EQ(QuicksaveName(CurrentUserName, 1), "Иван 001 (quicksave)");
        EXPECT_EQ(AutosaveName(1), u"Иван 001 (autosave)");
        // Read once and kept: a second call would read the clock again and give a later minute
        // than the name the rows expect.
        const std::u16string dated = SaveDisplayName();
        EXPECT_EQ(dated, u"Иван (2026-03-04 00-00)");

        ASSERT_TRUE(Quicksave());
        Autosave();
        ASSERT_TRUE(SaveGame(dated, true, -1));
        ASSERT_TRUE(SaveGame(u"Перед мостом: ночь", true, -1));
        // The entries are references into the lists, valid while nothing is added or scanned. Own
        // saves stand in the order they were made, quick, dated, typed; the autosave goes to its
        // own list. In the typed name the colon stays in what is shown and turns into a dash in
        // the file name alone.
        const struct {
            const TSavedGameEntry& Entry;
            std::u16string Shown;
            std::string File;
        } rows[] = {
            {SaveLoadState.PrivateSaves[0], u"Иван 001 (quicksave)", "Иван 001 (quicksave).sav"},
            {SaveLoadState.AutoSaves[0], u"Иван 001 (autosave)", "Иван 001 (autosave).sav"},
            {SaveLoadState.PrivateSaves[1], u"Иван (2026-03-04 00-00)", "Иван (2026-03-04 00-00).sav"},
            {SaveLoadState.PrivateSaves[2], u"Перед мостом: ночь", "Перед мостом- ночь.sav"},
        };
        for (const auto& row : rows) {
            EXPECT_EQ(row.Entry.DisplayName, row.Shown);
            EXPECT_EQ(row.Entry.FileName, row.File);
            EXPECT_TRUE(SaveExists(row.File)) << row.File;
            // Going to wide characters and back gives the same bytes only for valid UTF-8. Letters
            // in an 8-bit code page would not survive the trip.
            EXPECT_EQ(OS_WideToMultiByte(CP_UTF8, OS_MultiByteToWide(CP_UTF8, row.Entry.FileName)),
                      row.Entry.FileName)
                << "not UTF-8";
        }
        // Listed again from the folder: the same names, the quicksave counted.
        ScanSavedGames();
        // The scan works the counter out again from the names stored in the saves, here from
        // number 001, so numbering goes on after the lists were read afresh.
        EXPECT_EQ(SaveLoadState.QuicksaveCounter, 1);
        ASSERT_EQ(SaveLoadState.AutoSaves.size(), 1u);
        EXPECT_EQ(SaveLoadState.AutoSaves[0].DisplayName, u"Иван 001 (autosave)");
        std::vector<std::u16string> shown;
        for (const TSavedGameEntry& e : SaveLoadState.PrivateSaves)
            shown.push_back(e.DisplayName);
        // Sorted for the comparison: the bracket of the dated name comes before the digit 0 of the
        // quick save.
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, (std::vector<std::u16string>{u"Иван (2026-03-04 00-00)", u"Иван 001 (quicksave)",
                                                      u"Перед мостом: ночь"}));
        // A file without a stored name shows its own name in its letters.
        EXPECT_EQ(SaveListedName("Перед мостом- ночь.sav"), u"Перед мостом- ночь");
    }
    // The language is global and TearDown doesn't reset it, so the test leaves it at one fixed
    // value for those that follow.
    SetGameLanguage("eng");
}

TEST_F(SavedGamesTest, ASaveDuringAWriteWaitsForIt)
{
    // Lets the writer run in the background. The test forces no timing: whether the first write is
    // finished or not when the second save begins, the second must be accepted.
    SaveWriterSynchronous = false;
    ASSERT_TRUE(SaveGame(u"First", true, -1));
    ASSERT_TRUE(SaveGame(u"Second", true, -1)); // the first may still be written
    // Needed before looking at the folder, as the second file may still be on its way. The rows
    // are in the list independently of that.
    WaitForSaveWriter();
    EXPECT_TRUE(SaveExists("First.sav"));
    EXPECT_TRUE(SaveExists("Second.sav"));
    EXPECT_EQ(FileNames(SaveLoadState.PrivateSaves), (std::vector<std::string>{"First.sav", "Second.sav"}));
}

TEST_F(SavedGamesTest, AFailedWriteLosesItsRowAndNothingElse)
{
    ASSERT_TRUE(SaveGame(u"Kept", true, -1));
    for (int i = 0; i < 2; i++)
        Autosave();
    // The folder can't be made: a file stands where it should be.
    SavesFolder = Folder.ProgramPath() + "blocker\\Saves\\";
    Folder.WriteFile("blocker", "x");
    // Because the writer is synchronous here, the failure is known on return, and the row is taken
    // out of the list again.
    EXPECT_FALSE(SaveGame(u"Lost", true, -1)); // accepted, then failed
    EXPECT_TRUE(SaveLastFailed.load());
    EXPECT_EQ(FileNames(SaveLoadState.PrivateSaves), std::vector<std::string>{"Kept.sav"});
    // A failed rotation keeps the rotated row: its file is the old one.
    SavesFolder = Folder.ProgramPath() + "Saves\\";
    // With the two from before this makes twelve, Ada's full share, so the next autosave must
    // rotate onto 001.
    for (int i = 0; i < 10; i++)
        Autosave();
    const std::string bytes = Folder.ReadFile("Saves/Ada 001 (autosave).sav");
    SavesFolder = Folder.ProgramPath() + "blocker\\Saves\\";
    Autosave();
    // Still twelve: no 13th row was added, and the rotated one was not removed as a failed new
    // save's row is.
    EXPECT_EQ(SaveLoadState.AutoSaves.size(), 12u);
    SavesFolder = Folder.ProgramPath() + "Saves\\";
    EXPECT_EQ(Folder.ReadFile("Saves/Ada 001 (autosave).sav"), bytes);
}

TEST_F(SavedGamesTest, ARefusedWriteLeavesTheListsAndTheFolderUnchanged)
{
    ASSERT_TRUE(SaveGame(u"Kept", true, -1));
    ASSERT_TRUE(Quicksave());
    // Fills Ada's share so that her next autosave is a rotation, while Bo has none and gets a new
    // row. Both ways of making an autosave are refused below.
    for (int i = 0; i < AutosavesPerUser; i++)
        Autosave();
    // Whatever a refused save did write would differ from every file here.
    Army(0).Gold = 999;

    // A copy by value of what a save could change in a row. A rotation keeps both names, so a row
    // overwritten by a refused autosave would show up in FileTime or in Gold, 999 instead of 321.
    struct TEntryView {
        std::string FileName;
        std::u16string DisplayName;
        int64_t FileTime;
        int32_t Gold;
        bool operator==(const TEntryView&) const = default;
    };
    auto view = [](const TSavedGameArr& list) {
        std::vector<TEntryView> v;
        for (const TSavedGameEntry& e : list)
            v.push_back({e.FileName, e.DisplayName, e.FileTime, e.Gold});
        return v;
    };
    // Whole contents by file name: a file overwritten under its old name is noticed, and the order
    // in which the folder is read doesn't matter.
    auto files = [&] {
        std::map<std::string, std::string> bytes;
        for (const auto& f : std::filesystem::directory_iterator(Folder.Path() + "/Saves"))
            bytes[f.path().filename().string()] = Folder.ReadFile("Saves/" + f.path().filename().string());
        return bytes;
    };

    const struct {
        const char* Case;
        const char* User;
        std::function<bool()> Save; // its result; an autosave has none and gives false
    } rows[] = {
        {"own save", "Ada", [] { return SaveGame(u"Refused", true, -1); }},
        {"quick save", "Ada", [] { return Quicksave(); }},
        {"a user's first autosave", "Bo", [] { Autosave(); return false; }},
        {"the 13th autosave over the oldest", "Ada", [] { Autosave(); return false; }},
    };
    for (const auto& row : rows) {
        CurrentUserName = row.User;
        const std::vector<TEntryView> own = view(SaveLoadState.PrivateSaves), automatic = view(SaveLoadState.AutoSaves);
        const std::map<std::string, std::string> before = files();
        const int32_t saves = SaveCounter, quicksaves = SaveLoadState.QuicksaveCounter;
        // Armed after the copies were taken, so the next clock reading is the one the save makes
        // for its new entry, past its own wait for the writer.
        SavedGamesClockTakesWriter = true;
        EXPECT_FALSE(row.Save()) << row.Case;
        // The autosave rows return false whatever happens, so their result proves nothing. The
        // cleared flag shows that the save really reached its entry and wasn't skipped earlier, by
        // the settings for example.
        EXPECT_FALSE(SavedGamesClockTakesWriter) << row.Case << ": the writer was never asked";
        // Disarmed even if the check above failed, or the next row would start with the flag of
        // this one.
        SavedGamesClockTakesWriter = false;
        // Makes the writer free again by hand, since no real write will do it; the next row and
        // the save after the loop depend on it.
        SaveWriterState.store(0);
        EXPECT_TRUE(view(SaveLoadState.PrivateSaves) == own) << row.Case;
        EXPECT_TRUE(view(SaveLoadState.AutoSaves) == automatic) << row.Case;
        EXPECT_TRUE(files() == before) << row.Case;
        EXPECT_EQ(SaveCounter, saves) << row.Case;
        // A refused quick save must not use up a number, or the next accepted one would leave a
        // gap.
        EXPECT_EQ(SaveLoadState.QuicksaveCounter, quicksaves) << row.Case;
    }

    // Nothing of a refused save lingers: the next one is listed once and
    // written.
    CurrentUserName = "Ada";
    ASSERT_TRUE(SaveGame(u"After", true, -1));
    EXPECT_EQ(FileNames(SaveLoadState.PrivateSaves),
              (std::vector<std::string>{"Kept.sav", "Ada 001 (quicksave).sav", "After.sav"}));
    EXPECT_TRUE(SaveExists("After.sav"));
    EXPECT_FALSE(SaveExists("Refused.sav"));
}

TEST_F(SavedGamesTest, DeletingAnEntry)
{
    for (const char16_t* name : {u"One", u"Two", u"Three"})
        ASSERT_TRUE(SaveGame(name, true, -1));
    // The index counts from 0, so this is "Two". Its row and its file go together, and "Three"
    // moves down to index 1.
    DeleteSaveEntry(SaveLoadState.PrivateSaves, 1);
    EXPECT_EQ(FileNames(SaveLoadState.PrivateSaves), (std::vector<std::string>{"One.sav", "Three.sav"}));
    EXPECT_FALSE(SaveExists("Two.sav"));
    EXPECT_TRUE(SaveExists("Three.sav"));
    DeleteSaveEntry(SaveLoadState.PrivateSaves, 5); // out of range: nothing
    EXPECT_EQ(SaveLoadState.PrivateSaves.size(), 2u);
}

TEST_F(SavedGamesTest, SortingIsStableOldestFirst)
{
    // The names are the starting positions 0 to 3. The two entries of time 10 come first as 1, 3
    // and those of time 30 follow as 0, 2, each pair in its old order; a sort that isn't stable
    // could swap them. The newest ends up last, where FindLatestSave looks.
    TSavedGameArr list(4);
    const int64_t times[] = {30, 10, 30, 10};
    for (size_t i = 0; i < list.size(); i++) {
        list[i].FileTime = times[i];
        list[i].FileName = std::to_string(i);
    }
    SortSaveList(list);
    EXPECT_EQ(FileNames(list), (std::vector<std::string>{"1", "3", "0", "2"}));
}

} // namespace
