// The map's saves through the game's own save hooks, in a temporary saves
// folder: F5 then F8 (the quicksave is written and listed, and quickload
// finds the newest one of the user, whatever the user's name) and F5 while
// the writer runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model/Support.h"
#include "model/save/SavedGame.h"
#include "platform/os/OS.h"
#include "screens/front/Duskmarch_GameLoading.h"
#include "screens/front/Duskmarch_Loading.h"
#include "screens/front/menus/Duskmarch_MainMenu.h"
#include "screens/map/Duskmarch_Map.h"
#include "screens/map/Duskmarch_MapHooks.h"
#include "screens/map/saves/Duskmarch_SavedGames.h"
#include "tests/model/WorldTestSupport.h"
#include "tests/support/TestSupport.h"
#include "screens/front/Duskmarch_GameWiring.h"
#include "screens/map/saves/Duskmarch_SaveLoadState.h"

namespace {

std::vector<std::string> QuickloadRequests;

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
        InstallWiring("MapSaves");
        MapScreenHooks.LoadGame = [](const std::string& file) { QuickloadRequests.push_back(file); };
        QuickloadRequests.clear();
    }
    void TearDown() override
    {
        WaitForSaveWriter();
        ClearSavedGames();
        ResetMapScreenHooks();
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
        QuickloadRequests.clear();
        CurrentUserName = "Other";
        ASSERT_TRUE(MapQuicksave()) << c.What;
        CurrentUserName = user;
        EXPECT_FALSE(Quickload()) << c.What << ": another user's quicksave is not taken";
        ASSERT_TRUE(MapQuicksave()) << c.What;
        ASSERT_TRUE(MapQuicksave()) << c.What;
        ASSERT_EQ(SaveLoadState.PrivateSaves.size(), 3u) << c.What;
        EXPECT_TRUE(std::filesystem::exists(Folder.Path() + "/Saves/" + SaveLoadState.PrivateSaves.back().FileName)) << c.What;
        ASSERT_TRUE(Quickload()) << c.What;
        EXPECT_EQ(QuickloadRequests, (std::vector<std::string>{SaveLoadState.PrivateSaves.back().FileName})) << c.What;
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
    EXPECT_TRUE(QuickloadRequests.empty());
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
        QuickloadRequests.clear();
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
        EXPECT_EQ(QuickloadRequests, std::vector<std::string>{mine}) << c.What;
        ASSERT_TRUE(MapQuicksave()) << c.What;
        EXPECT_EQ(OS_WideToMultiByte(CP_UTF8, SaveLoadState.PrivateSaves.back().DisplayName), QuicksaveName(c.User, 3))
            << c.What;
    }
}

} // namespace
