// The map's saves through the game's own save functions, in a temporary
// saves folder: F5 then F8 (the quicksave is written and listed, and
// quickload asks for the newest one of the user, whatever the user's name),
// F5 while the writer runs, and the autosave's two hours.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model/Support.h"
#include "model/save/SavedGame.h"
#include "platform/os/OS.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/front/Duskmarch_GameLoading.h"
#include "screens/front/Duskmarch_Loading.h"
#include "screens/front/menus/Duskmarch_MainMenu.h"
#include "screens/map/Duskmarch_Map_Private.h"
#include "screens/map/Duskmarch_MapHooks.h"
#include "screens/map/saves/Duskmarch_SavedGames.h"
#include "tests/model/WorldTestSupport.h"
#include "tests/support/TestSupport.h"
#include "screens/map/Duskmarch_MapScriptState.h"
#include "screens/map/Duskmarch_MapState.h"
#include "screens/map/saves/Duskmarch_SaveLoadState.h"

namespace {

class MapQuickload : public TWorldTest {
protected:
    TTempFolder Folder;
    std::string SavedSaves;

    void SetUp() override
    {
        TWorldTest::SetUp();
        SetGameFolders(Folder.ProgramPath());
        SavedSaves = SavesFolder;
        SavesFolder = Folder.ProgramPath() + "Saves\\";
        OS_CreateDirectoryTree(SavesFolder);
        Folder.WriteFile("Scenarios/road.tdm", "x");
        MakeWorld(1, 1);
        LastScenarioName = "road";
        MapStory.Name = u"Road";
        SaveWriterSynchronous = true;
        SaveLastFailed = false;
        SaveLoadState.QuicksaveCounter = 0;
        ClearSavedGames();
        PendingSave.clear();
        AutoSave = 0;
    }
    void TearDown() override
    {
        WaitForSaveWriter();
        ClearSavedGames();
        PendingSave.clear();
        AutoSave = 0;
        SaveWriterSynchronous = false;
        SavesFolder = SavedSaves;
        TWorldTest::TearDown();
    }
};

// One byte, then 60 bytes of two-byte letters: the quicksave's cut at 42
// bytes would fall inside a letter.
std::string LongCyrillicName()
{
    std::string name = "A";
    for (int k = 0; k < 30; ++k)
        name += "\xD0\xAF";
    return name;
}

TEST_F(MapQuickload, FindsTheNewestQuicksaveOfTheUser)
{
    const std::string longName = LongCyrillicName();
    struct TCase {
        const char* What;
        std::string User;
    };
    const TCase cases[] = {
        {"a plain name", "Ada"},
        {"a name with blanks", "Ada Lovelace"},
        {"a name in Cyrillic", "\xD0\x90\xD0\xB4\xD0\xB0"},
        // Cut to make room for the number and the mark, between letters.
        {"a long name in Cyrillic", longName},
    };
    for (const TCase& c : cases) {
        const std::string& user = c.User;
        ClearSavedGames();
        PendingSave.clear();
        CurrentUserName = "Other";
        ASSERT_TRUE(MapQuicksave()) << c.What;
        CurrentUserName = user;
        EXPECT_FALSE(Quickload()) << c.What << ": another user's quicksave is not taken";
        ASSERT_TRUE(MapQuicksave()) << c.What;
        ASSERT_TRUE(MapQuicksave()) << c.What;
        ASSERT_EQ(SaveLoadState.PrivateSaves.size(), 3u) << c.What;
        EXPECT_TRUE(std::filesystem::exists(Folder.Path() + "/Saves/" + SaveLoadState.PrivateSaves.back().FileName)) << c.What;
        ASSERT_TRUE(Quickload()) << c.What;
        // The load is asked for: its save is the one the loading reads.
        EXPECT_EQ(PendingSave, SaveLoadState.PrivateSaves.back().FileName) << c.What;
    }
}

// F5 while the save writer runs is dropped: no save, no number used up.
TEST_F(MapQuickload, F5WhileTheWriterRunsDoesNothing)
{
    CurrentUserName = "Ada";
    SaveWriterState.store(1);
    const bool refused = !MapQuicksave();
    SaveWriterState.store(0);
    EXPECT_TRUE(refused);
    EXPECT_EQ(SaveLoadState.QuicksaveCounter, 0);
    EXPECT_TRUE(SaveLoadState.PrivateSaves.empty());
    EXPECT_TRUE(std::filesystem::is_empty(Folder.Path() + "Saves"));
    // The writer idle, the next F5 is the first quicksave.
    ASSERT_TRUE(MapQuicksave());
    ASSERT_EQ(SaveLoadState.PrivateSaves.size(), 1u);
    EXPECT_EQ(SaveLoadState.PrivateSaves[0].FileName, "Ada 001 (quicksave).sav");
}

TEST_F(MapQuickload, NothingToLoadWithoutAQuicksave)
{
    CurrentUserName = "Ada";
    ASSERT_TRUE(SaveGame(u"Ada before the bridge", true, -1));
    EXPECT_FALSE(Quickload());
    EXPECT_TRUE(PendingSave.empty());
}

// Once the saves are listed again (a start, a load), the next F5 follows the
// user's own last quicksave whatever the name's cut or script, and F8 never
// takes the quicksave of a user whose name only begins like the player's.
TEST_F(MapQuickload, AfterARescanTheCounterAndF8KeepToTheUsersOwnQuicksaves)
{
    const std::string longName = LongCyrillicName();
    const struct {
        const char* What;
        std::string User;
        std::string Other;
    } cases[] = {
        {"a long name in Cyrillic", longName, "Bo"},
        {"a name another user's begins with", "Ada", "Adam"},
    };
    for (const auto& c : cases) {
        ClearSavedGames();
        PendingSave.clear();
        CurrentUserName = c.User;
        SaveLoadState.QuicksaveCounter = 0;
        ASSERT_TRUE(MapQuicksave()) << c.What;
        ASSERT_TRUE(MapQuicksave()) << c.What;
        const std::string mine = SaveLoadState.PrivateSaves.back().FileName;
        CurrentUserName = c.Other;
        SaveLoadState.QuicksaveCounter = 0;
        for (int k = 0; k < 3; ++k)
            ASSERT_TRUE(MapQuicksave()) << c.What;

        CurrentUserName = c.User;
        ScanSavedGames();
        EXPECT_EQ(SaveLoadState.QuicksaveCounter, 2) << c.What;
        ASSERT_TRUE(Quickload()) << c.What;
        EXPECT_EQ(PendingSave, mine) << c.What;
        ASSERT_TRUE(MapQuicksave()) << c.What;
        EXPECT_EQ(OS_WideToMultiByte(CP_UTF8, SaveLoadState.PrivateSaves.back().DisplayName), QuicksaveName(c.User, 3))
            << c.What;
    }
}

// The autosave of a live frame: only once more than 120 game minutes passed
// since the last one, and never while the writer runs or a script plays; a
// save made is an automatic save listed.
TEST_F(MapQuickload, AutosaveAfterTwoHoursOnly)
{
    constexpr int64_t Minute = 10000;
    struct TCase {
        const char* What;
        int64_t Since; // GameClock - MapState.LastAutosaveClock
        bool Busy;     // the save writer runs
        bool Script;   // the map script queue holds an action
        bool Saved;
    };
    const TCase cases[] = {
        {"just loaded", 0, false, false, false},
        {"an hour", 60 * Minute, false, false, false},
        {"two hours exactly", 120 * Minute, false, false, false},
        {"just over two hours", 120 * Minute + 1, false, false, true},
        {"a day", 1440 * Minute, false, false, true},
        {"a day, the writer busy", 1440 * Minute, true, false, false},
        {"a day, a script playing", 1440 * Minute, false, true, false},
    };
    CurrentUserName = "Ada";
    AutoSave = 1;
    const int64_t savedClock = GameClock;
    ASSERT_EQ(MapState.AutosaveInterval, 120);
    for (const TCase& c : cases) {
        ClearSavedGames();
        // A writer at work is the model's writer state, which the map reads.
        SaveWriterState.store(c.Busy ? 1 : 0, std::memory_order_release);
        MapScriptState.Queue.clear();
        if (c.Script)
            MapScriptState.Queue.emplace_back();
        GameClock = 5000 * Minute;
        MapState.LastAutosaveClock = GameClock - c.Since;
        EXPECT_EQ(MapAutosave(), c.Saved) << c.What;
        EXPECT_EQ(SaveLoadState.AutoSaves.size(), c.Saved ? 1u : 0u) << c.What;
        EXPECT_TRUE(SaveLoadState.PrivateSaves.empty()) << c.What;
        EXPECT_EQ(MapState.LastAutosaveClock, c.Saved ? GameClock : GameClock - c.Since) << c.What;
        if (c.Saved) {
            GameClock += Minute;
            EXPECT_FALSE(MapAutosave()) << c.What << ": the next two hours start with this save";
            EXPECT_EQ(SaveLoadState.AutoSaves.size(), 1u) << c.What;
        }
        SaveWriterState.store(0, std::memory_order_release);
    }
    MapScriptState.Queue.clear();
    GameClock = savedClock;
    MapState.LastAutosaveClock = 0;
}

} // namespace
