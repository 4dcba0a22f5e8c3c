/*
 * Runs the OS layer's path, attribute, search and file calls against a real temporary tree whose
 * names mix cases. Tests ask with program paths (backslashes, any case) and compare with real
 * paths on disk, mostly through tables of rows. The fixture builds a fresh tree for every test; a
 * derived fixture also has folder listings kept at once, so that a stale listing would show. There
 * a look-up has to come before the change, or no old listing exists to go stale. The last test
 * runs searches on several threads at the same time.
 */
#include "platform/os/OS.h"
#include "tests/support/TestSupport.h"

#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A tree whose names mix case the way installations do.
class OSPathsTest : public testing::Test {
protected:
    // The names, cases and contents are the expected values of the tables below: "aaaa" is the
    // size 4 of A.WAV and "x" the size 1 of .x.wav. A file added to Sounds changes several
    // listings and the entry count of 10.
    void SetUp() override
    {
        Tmp.WriteFile("Data/Interface/unknown.TGA", "tga");
        Tmp.WriteFile("Data/Interface/Other.txt", "other");
        Tmp.WriteFile("Sounds/A.WAV", "aaaa");
        Tmp.WriteFile("Sounds/b.wav", "bb");
        Tmp.WriteFile("Sounds/.x.wav", "x");
        Tmp.WriteFile("Sounds/c.txt", "c");
        // This pair shows which case the sorting uses: "_" comes after "B" but before "b", so
        // "ab.txt" stands before "a_b.txt" only when names are compared in upper case.
        Tmp.WriteFile("Sounds/ab.txt", "");
        Tmp.WriteFile("Sounds/a_b.txt", "");
        Tmp.WriteFile("Sounds/Sub/inner.wav", "");
        Tmp.WriteFile("Sounds/.Hidden/inner.wav", "");
        // Two names that differ only in case need a case-sensitive file system; elsewhere the
        // second write would land in the first file.
        Tmp.WriteFile("Dup/abc", "lower");
        Tmp.WriteFile("Dup/ABC", "upper");
        Tmp.WriteFile("Тексты/Меню.txt", "menu");
        Tmp.WriteFile("Тексты/Menu.TXT", "latin menu");
        Tmp.WriteFile("Тексты/Menu.TXT.bak", "");
        Tmp.WriteFile("Тексты/Men", "");
    }

    // P gives the path as the program would ask for it, Real the path on disk. Neither adds a
    // separator, so the folder's path must end in one and the relative part must not start with
    // one.
    std::string P(const std::string& relative) const { return Tmp.ProgramPath() + relative; }
    std::string Real(const std::string& relative) const { return Tmp.Path() + relative; }

    // Every entry of one search: names, or "#<error>" when it fails at once.
    std::vector<TOSFindData> Find(const std::string& mask, uint32_t& error) const
    {
        std::vector<TOSFindData> entries;
        TOSFindHandle handle;
        TOSFindData data;
        error = OS_FindFirstFile(mask, handle, data);
        if (error != ERROR_SUCCESS) {
            // A failed search must hand back no handle, which is why this path returns without
            // closing anything.
            EXPECT_EQ(handle, INVALID_FIND_HANDLE);
            return entries;
        }
        // The first entry already came with the opening call, so it is stored before the next one
        // is asked for; a plain while loop would lose it.
        do
            entries.push_back(data);
        while ((error = OS_FindNextFile(handle, data)) == ERROR_SUCCESS);
        // Running out of entries is the one proper end of a search. After a good listing the
        // caller's error therefore holds ERROR_NO_MORE_FILES, not ERROR_SUCCESS.
        EXPECT_EQ(error, ERROR_NO_MORE_FILES);
        OS_FindClose(handle);
        return entries;
    }

    std::string Names(const std::string& mask) const
    {
        uint32_t error;
        const auto entries = Find(mask, error);
        // A search that opens brings at least one entry, so an empty list means that it failed at
        // once and error holds the reason, as in "#2".
        if (entries.empty())
            return "#" + std::to_string(error);
        std::string names;
        for (const auto& e : entries)
            names += (names.empty() ? "" : "|") + e.Name;
        return names;
    }

    // The test framework makes a new fixture object for each test, so what one test deletes or
    // renames in this folder is not missing in the next.
    TTempFolder Tmp;
};

TEST_F(OSPathsTest, ResolvesEachComponentIgnoringCase)
{
    struct Row {
        const char* Program;
        const char* Real;
    };
    // Separators and dots are handled differently: a doubled separator becomes one and a trailing
    // one stays, while "." and ".." are kept as components and not folded away. So
    // "interface\..\interface" comes back with both folder names corrected.
    const Row rows[] = {
        {"Data\\Interface\\unknown.TGA", "Data/Interface/unknown.TGA"},
        {"Data\\interface\\Unknown.tga", "Data/Interface/unknown.TGA"},
        {"DATA/INTERFACE/UNKNOWN.TGA", "Data/Interface/unknown.TGA"},
        {"data/Interface\\unknown.tga", "Data/Interface/unknown.TGA"},
        {"data\\\\interface\\unknown.tga", "Data/Interface/unknown.TGA"},
        {"data\\interface\\", "Data/Interface/"},
        {"data\\.\\interface\\..\\interface\\other.TXT", "Data/./Interface/../Interface/Other.txt"},
        // The first missing component and the rest keep the caller's spelling.
        {"data\\Interface\\New.txt", "Data/Interface/New.txt"},
        {"DATA\\missing\\UNKNOWN.TGA", "Data/missing/UNKNOWN.TGA"},
        {"data\\interface\\unknown.tga\\x", "Data/Interface/unknown.TGA/x"},
        // An exact match wins; else the first in upper-cased order ("ABC" before "abc").
        {"Dup\\abc", "Dup/abc"},
        {"Dup\\ABC", "Dup/ABC"},
        {"dup\\Abc", "Dup/ABC"},
        {"тексты\\МЕНЮ.TXT", "Тексты/Меню.txt"},
        // Latin names among Cyrillic ones, beside names one longer or
        // shorter than the one asked for.
        {"тексты\\menu.txt", "Тексты/Menu.TXT"},
        {"ТЕКСТЫ\\MENU.TXT.BAK", "Тексты/Menu.TXT.bak"},
        {"Тексты\\MEN", "Тексты/Men"},
        {"Тексты\\ME", "Тексты/ME"},
        {"Тексты\\menu.tx", "Тексты/menu.tx"},
        {"sounds\\AB.TXT", "Sounds/ab.txt"},
        {"sounds\\A", "Sounds/A"},
        {"sounds\\a.wav", "Sounds/A.WAV"},
        {"sounds\\A_B.TXT", "Sounds/a_b.txt"},
    };
    // The comparison is of text alone, so rows may name files that do not exist. The streamed path
    // tells which row failed, as they all share this one check.
    for (const Row& row : rows)
        EXPECT_EQ(OS_ResolvePath(P(row.Program)), Real(row.Real)) << row.Program;
}

TEST_F(OSPathsTest, ResolvesRootAndRelativePaths)
{
    EXPECT_EQ(OS_ResolvePath("\\"), "/");
    EXPECT_EQ(OS_ResolvePath("/"), "/");
    EXPECT_EQ(OS_ResolvePath(""), "");
    EXPECT_EQ(OS_ToProgramPath("/a/b/"), "\\a\\b\\");

    // The working directory belongs to the whole process. The results are therefore taken into
    // locals, the old folder is restored, and only then are they compared.
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(Tmp.Path().c_str()), 0);
    const std::string relative = OS_ResolvePath("data\\interface\\UNKNOWN.tga");
    const uint32_t attributes = OS_GetFileAttributes("sounds");
    ASSERT_EQ(chdir(saved), 0);
    // A relative question gets a relative answer: the current folder is searched for "data", but
    // its own path is not put in front.
    EXPECT_EQ(relative, "Data/Interface/unknown.TGA");
    EXPECT_EQ(attributes, FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(OSPathsTest, NewFilesAreFoundAtOnce)
{
    // Nothing matches yet, so the asked spelling comes back. The file is then made in another case
    // by the test helper, not by an OS call, and the same question must now give the spelling on
    // disk.
    EXPECT_EQ(OS_ResolvePath(P("data\\Later.txt")), Real("Data/Later.txt"));
    Tmp.WriteFile("Data/LATER.txt", "");
    EXPECT_EQ(OS_ResolvePath(P("data\\Later.txt")), Real("Data/LATER.txt"));
    ASSERT_TRUE(OS_CreateDirectory(P("data\\NewFolder")));
    EXPECT_EQ(OS_ResolvePath(P("DATA\\newfolder\\x")), Real("Data/NewFolder/x"));
}

TEST_F(OSPathsTest, Attributes)
{
    struct Row {
        const char* Program;
        uint32_t Attributes;
    };
    // The hidden bit follows a leading dot in the name, for files and folders alike. A trailing
    // separator is accepted after a folder but makes a file's path invalid.
    const Row rows[] = {
        {"Sounds", FILE_ATTRIBUTE_DIRECTORY},
        {"sounds\\", FILE_ATTRIBUTE_DIRECTORY},
        {"Sounds\\a.wav", FILE_ATTRIBUTE_ARCHIVE},
        {"Sounds\\.x.wav", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN},
        {"Sounds\\.hidden", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN},
        {"Sounds\\.hidden\\", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN},
        {"Sounds\\missing.wav", INVALID_FILE_ATTRIBUTES},
        {"Missing\\a.wav", INVALID_FILE_ATTRIBUTES},
        {"Sounds\\a.wav\\", INVALID_FILE_ATTRIBUTES},
    };
    for (const Row& row : rows)
        EXPECT_EQ(OS_GetFileAttributes(P(row.Program)), row.Attributes) << row.Program;
    // An empty path is an error and does not stand for the current folder.
    EXPECT_EQ(OS_GetFileAttributes(""), INVALID_FILE_ATTRIBUTES);
}

TEST_F(OSPathsTest, ReadOnlyFileHasTheReadOnlyBit)
{
    const std::string real = Tmp.WriteFile("locked.ini", "x");
    ASSERT_EQ(chmod(real.c_str(), 0444), 0);
    // Mode bits do not hold back a privileged user, so the checks run through a helper. The text
    // it returns is empty when they ran, and otherwise becomes the message of the skipped test.
    const std::string skipped = RunWherePermissionsApply(
        [&] {
            EXPECT_EQ(OS_GetFileAttributes(P("LOCKED.ini")), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
            uint32_t error;
            const auto entries = Find(P("*.ini"), error);
            // Inside the lambda a failed ASSERT leaves just the lambda, but that is enough to keep
            // entries[0] from being read out of an empty list.
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].Attributes, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
        },
        {Tmp.Path()});
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
}

TEST_F(OSPathsTest, ListingsAreSortedByUpperCasedNameAndMatchWildcards)
{
    struct Row {
        const char* Mask;
        const char* Names;
    };
    // "*.*" also matches names without a dot, such as "Sub", while "?" takes exactly one
    // character: "A?B.TXT" finds "a_b.txt" but not "ab.txt". "Dup\abc" lists both spellings,
    // although resolving the same path picks the exact one. Error 2 comes where the folder exists
    // but nothing matches, error 3 where the part before the mask is no folder.
    const Row rows[] = {
        {"Sounds\\*.wav", ".x.wav|A.WAV|b.wav"},
        {"sounds\\*.WAV", ".x.wav|A.WAV|b.wav"},
        {"Sounds\\?.wav", "A.WAV|b.wav"},
        {"Sounds\\*", ".|..|.Hidden|.x.wav|A.WAV|ab.txt|a_b.txt|b.wav|c.txt|Sub"},
        {"Sounds\\*.*", ".|..|.Hidden|.x.wav|A.WAV|ab.txt|a_b.txt|b.wav|c.txt|Sub"},
        {"Sounds\\a*.txt", "ab.txt|a_b.txt"},
        {"Sounds\\A?B.TXT", "a_b.txt"},
        {"Sounds\\*b*", "ab.txt|a_b.txt|b.wav|Sub"},
        {"Sounds\\B.WAV", "b.wav"},
        {"Sounds\\sub", "Sub"},
        {"Sounds\\s*", "Sub"},
        {"Sounds/sub/*.wav", "inner.wav"},
        {"Dup\\abc", "ABC|abc"},
        {"Тексты\\м*", "Меню.txt"},
        // Errors as Windows gives them.
        {"Sounds\\*.xyz", "#2"},
        {"Sounds\\", "#2"},
        {"Missing\\*.wav", "#3"},
        {"Sounds\\b.wav\\*", "#3"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Names(P(row.Mask)), row.Names) << row.Mask;
}

TEST_F(OSPathsTest, ListingEntriesCarryAttributesSizeAndTime)
{
    // The nanoseconds lie just under 251 ms on purpose: 250,999,999 must be cut to 250 ms, and
    // rounding would give 251.
    const timespec times[2] = {{883612800, 250999999}, {883612800, 250999999}}; // 1998-01-01 00:00:00.250 UTC
    ASSERT_EQ(utimensat(AT_FDCWD, Real("Sounds/A.WAV").c_str(), times, 0), 0);
    uint32_t error;
    const auto entries = Find(P("Sounds\\*"), error);
    // Must stop the test on failure, since the rows below index the entries up to 9.
    ASSERT_EQ(entries.size(), 10u);
    struct Row {
        size_t Index;
        const char* Name;
        uint32_t Attributes;
        uint64_t Size;
    };
    // Folders report size 0, whatever size the file system itself records for them.
    const Row rows[] = {
        {0, ".", FILE_ATTRIBUTE_DIRECTORY, 0},
        {1, "..", FILE_ATTRIBUTE_DIRECTORY, 0},
        {2, ".Hidden", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN, 0},
        {3, ".x.wav", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN, 1},
        {4, "A.WAV", FILE_ATTRIBUTE_ARCHIVE, 4},
        {9, "Sub", FILE_ATTRIBUTE_DIRECTORY, 0},
    };
    for (const Row& row : rows) {
        const TOSFindData& e = entries[row.Index];
        EXPECT_EQ(e.Name, row.Name);
        EXPECT_EQ(e.Attributes, row.Attributes) << row.Name;
        EXPECT_EQ(e.Size, row.Size) << row.Name;
    }
    EXPECT_EQ(entries[4].WriteTime, 883612800);
    EXPECT_EQ(entries[4].WriteTimeMs, 250);
}

TEST_F(OSPathsTest, RootListsNoDotEntriesAndBadHandlesAreRefused)
{
    uint32_t error;
    // The root has no parent, so its listing must leave out both dot entries that other folders
    // show first.
    for (const auto& e : Find("\\*", error))
        EXPECT_TRUE(e.Name != "." && e.Name != "..");
    TOSFindData data;
    EXPECT_EQ(OS_FindNextFile(987654321, data), ERROR_INVALID_HANDLE);
    // Closing a handle that no search gave out must do nothing; the test simply goes on to a real
    // search.
    OS_FindClose(987654321);
    TOSFindHandle handle;
    ASSERT_EQ(OS_FindFirstFile(P("Sounds\\*.wav"), handle, data), ERROR_SUCCESS);
    OS_FindClose(handle);
    // The variable still holds the old number after the close, and that number must no longer
    // reach a search.
    EXPECT_EQ(OS_FindNextFile(handle, data), ERROR_INVALID_HANDLE);
}

TEST_F(OSPathsTest, FoldersAreCreatedAndFilesDeletedReplacedAndCopied)
{
    EXPECT_TRUE(OS_CreateDirectory(P("data"))); // exists already: fine
    EXPECT_TRUE(OS_CreateDirectory(P("DATA\\One")));
    EXPECT_TRUE(OS_CreateDirectory(P("DATA\\One\\")));
    // Only the last component is created, so a missing parent is a failure; OS_CreateDirectoryTree
    // is the call that makes the parents too.
    EXPECT_FALSE(OS_CreateDirectory(P("Missing\\Two")));
    EXPECT_FALSE(OS_CreateDirectory(P("Sounds\\b.wav")));
    // "one" must match the existing "One", so just Two and Three are new. Had the case been
    // missed, a second folder "one" would hold them and the next check on the real path would
    // fail.
    EXPECT_TRUE(OS_CreateDirectoryTree(P("data\\one\\Two\\Three\\")));
    EXPECT_EQ(OS_GetFileAttributes(Real("Data/One/Two/Three")), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(OS_CreateDirectoryTree(P("Sounds\\b.wav\\x")));

    EXPECT_TRUE(OS_CopyFile(P("sounds\\a.wav"), P("DATA\\copy.wav")));
    EXPECT_EQ(Tmp.ReadFile("Data/copy.wav"), "aaaa");
    EXPECT_FALSE(OS_CopyFile(P("sounds\\none.wav"), P("DATA\\copy2.wav")));
    // A copy without a source must not leave an empty target behind.
    EXPECT_EQ(OS_GetFileAttributes(P("data\\copy2.wav")), INVALID_FILE_ATTRIBUTES);

    // The first path is moved over the second: b.wav keeps its spelling on disk, its "bb" becomes
    // "aaaa", and the source name is gone. Repeating the call fails for want of a source and
    // leaves b.wav in place, as the delete below shows by succeeding.
    EXPECT_TRUE(OS_ReplaceFile(P("data\\COPY.WAV"), P("sounds\\B.wav")));
    EXPECT_EQ(Tmp.ReadFile("Sounds/b.wav"), "aaaa");
    EXPECT_EQ(OS_GetFileAttributes(P("data\\copy.wav")), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(OS_ReplaceFile(P("data\\copy.wav"), P("sounds\\b.wav")));

    EXPECT_TRUE(OS_DeleteFile(P("SOUNDS\\b.WAV")));
    EXPECT_EQ(OS_GetFileAttributes(Real("Sounds/b.wav")), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(OS_DeleteFile(P("sounds\\b.wav")));
    EXPECT_FALSE(OS_DeleteFile(P("sounds\\sub")));
    EXPECT_EQ(OS_GetFileAttributes(Real("Sounds/Sub")), FILE_ATTRIBUTE_DIRECTORY);
}

// Listings kept at once, as those of an installation's long-settled folders
// are: whatever changes a folder after a look-up, this program or another,
// the next look-up and the next search see it, and names still match in any
// case. (Kept at once, a listing could miss a change made within the clock
// tick of its reading: the waits below let the tick pass, as the few seconds
// a folder must have settled before its listing is kept do outside tests.)
class OSKeptListingsTest : public OSPathsTest {
protected:
    void SetUp() override
    {
        OSPathsTest::SetUp();
        // With a negative wait even a folder changed this instant counts as settled. The tree was
        // built a moment ago, so its listings would otherwise be too young to be kept and these
        // tests would prove nothing.
        OS_SetListingSettleSeconds(-1000);
    }
    // The setting is not part of the fixture and would outlast it, so it is put back for the tests
    // that follow.
    void TearDown() override { OS_SetListingSettleSeconds(3); }

    // Until a change made now gets newer stamps than the folder has.
    void WaitForNewStamps(const std::string& realFolder) const
    {
        struct stat folder {}, probe {};
        ASSERT_EQ(stat(realFolder.c_str(), &folder), 0);
        // The probe lies in the temporary folder's root, not in the folder being watched, because
        // creating a file there would itself renew that folder's stamps.
        const std::string probeName = Tmp.WriteFile("probe", "");
        const auto newer = [](const timespec& a, const timespec& b) {
            return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
        };
        // At a millisecond or more per try this gives up after some five seconds instead of
        // hanging.
        for (int i = 0; i < 5000; ++i) {
            ASSERT_EQ(utimensat(AT_FDCWD, probeName.c_str(), nullptr, 0), 0);
            ASSERT_EQ(stat(probeName.c_str(), &probe), 0);
            // Both stamps must have moved on, since a change may show in the change time alone, as
            // when a folder's modification time is put back.
            if (newer(probe.st_mtim, folder.st_mtim) && newer(probe.st_ctim, folder.st_ctim))
                return;
            usleep(1000);
        }
        FAIL() << "the clock does not move";
    }
};

TEST_F(OSKeptListingsTest, ChangesByOthersAreSeenAtTheNextLookUp)
{
    struct Row {
        const char* What;
        const char* Folder; // real, below the temporary folder
        const char* Asked;  // program path, below it
        const char* Before; // the real path it resolves to, below it
        std::function<void()> Change;
        const char* After;
        bool ExistsAfter;
    };
    const std::string real = Tmp.Path();
    // Before and After follow from the fallback to the asked spelling: a file not yet made
    // resolves as asked, and so does one just deleted, which is why "Other.txt" turns into
    // "OTHER.TXT".
    const Row rows[] = {
        {"created", "Data/Interface", "data\\interface\\NEW.TXT", "Data/Interface/NEW.TXT",
         [&] { Tmp.WriteFile("Data/Interface/new.txt", ""); }, "Data/Interface/new.txt", true},
        {"deleted", "Data/Interface", "DATA\\INTERFACE\\OTHER.TXT", "Data/Interface/Other.txt",
         [&] { ASSERT_EQ(unlink((real + "Data/Interface/Other.txt").c_str()), 0); }, "Data/Interface/OTHER.TXT",
         false},
        {"renamed", "Sounds", "sounds\\B2.WAV", "Sounds/B2.WAV",
         [&] { ASSERT_EQ(rename((real + "Sounds/b.wav").c_str(), (real + "Sounds/b2.wav").c_str()), 0); },
         "Sounds/b2.wav", true},
        {"folder made", "Dup", "dup\\SUB\\x", "Dup/SUB/x", [&] { Tmp.WriteFile("Dup/sub/X", ""); }, "Dup/sub/X", true},
        {"created, the folder's time put back", "Тексты", "тексты\\NEW", "Тексты/NEW",
         [&] {
             // utimensat can restore the modification time but not the change time, which moves to
             // the present. A listing checked by modification time alone would look current here
             // and miss the new file.
             struct stat st;
             ASSERT_EQ(stat((real + "Тексты").c_str(), &st), 0);
             Tmp.WriteFile("Тексты/new", "");
             const timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(utimensat(AT_FDCWD, (real + "Тексты").c_str(), times, 0), 0);
         },
         "Тексты/new", true},
    };
    for (const Row& row : rows) {
        // This look-up gets the folder's listing kept, so it must come before the change. The next
        // one, in Sounds, puts another folder's look-up in between.
        EXPECT_EQ(OS_ResolvePath(P(row.Asked)), Real(row.Before)) << row.What;
        EXPECT_EQ(OS_ResolvePath(P("sounds\\a.WAV")), Real("Sounds/A.WAV")) << row.What;
        WaitForNewStamps(real + row.Folder);
        row.Change();
        EXPECT_EQ(OS_ResolvePath(P(row.Asked)), Real(row.After)) << row.What;
        EXPECT_EQ(OS_EntryExists(P(row.Asked)), row.ExistsAfter) << row.What;
    }
    // The rows share one tree, so the rename made by the third row still shows here.
    EXPECT_EQ(Names(P("sounds\\*.wav")), ".x.wav|A.WAV|b2.wav");
}

TEST_F(OSKeptListingsTest, OwnWritesAreSeenAtOnce)
{
    // No wait for the clock: the program's own changes drop their folder's
    // listing, so not even a change within the same tick is missed.
    EXPECT_EQ(Names(P("data\\interface\\*")), ".|..|Other.txt|unknown.TGA");
    // Asking for the missing name first leaves a kept listing without it; the write must then drop
    // that listing. The same pattern comes before the later creations.
    EXPECT_FALSE(OS_EntryExists(P("data\\interface\\OWN.TXT")));
    ASSERT_TRUE(OS_WriteFileAtomic(P("data\\interface\\own.txt"), "own", 3));
    EXPECT_EQ(OS_ResolvePath(P("data\\interface\\OWN.TXT")), Real("Data/Interface/own.txt"));
    EXPECT_EQ(Names(P("data\\interface\\*")), ".|..|Other.txt|own.txt|unknown.TGA");

    // A move within one folder changes two names at once, so the old one must vanish and the new
    // one appear.
    ASSERT_TRUE(OS_ReplaceFile(P("data\\interface\\OWN.txt"), P("data\\interface\\Moved.txt")));
    EXPECT_FALSE(OS_EntryExists(P("data\\interface\\own.txt")));
    EXPECT_EQ(OS_ResolvePath(P("data\\interface\\MOVED.TXT")), Real("Data/Interface/Moved.txt"));

    ASSERT_TRUE(OS_DeleteFile(P("data\\interface\\moved.TXT")));
    EXPECT_FALSE(OS_EntryExists(P("data\\interface\\Moved.txt")));
    EXPECT_EQ(Names(P("data\\interface\\*")), ".|..|Other.txt|unknown.TGA");

    EXPECT_FALSE(OS_EntryExists(P("data\\NEWFOLDER")));
    ASSERT_TRUE(OS_CreateDirectory(P("data\\NewFolder")));
    EXPECT_EQ(OS_ResolvePath(P("data\\newfolder\\")), Real("Data/NewFolder/"));
    EXPECT_FALSE(OS_EntryExists(P("data\\newfolder\\made.TXT")));
    // Opening for writing, and below for reading and writing, creates a missing file, so both
    // calls must drop the folder's listing as well.
    const THandle h = OS_CreateFileWrite(P("data\\newfolder\\Made.txt"));
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    OS_CloseHandle(h);
    EXPECT_EQ(OS_ResolvePath(P("data\\newfolder\\made.TXT")), Real("Data/NewFolder/Made.txt"));
    EXPECT_FALSE(OS_EntryExists(P("data\\newfolder\\RW.TXT")));
    const THandle rw = OS_OpenFileRW(P("data\\newfolder\\rw.txt"));
    ASSERT_NE(rw, INVALID_HANDLE_VALUE);
    OS_CloseHandle(rw);
    EXPECT_EQ(OS_ResolvePath(P("data\\newfolder\\RW.TXT")), Real("Data/NewFolder/rw.txt"));
}

// Loader threads list folders at the same time: each search keeps its own place.
TEST(OSFindThreadTest, SearchesOnSeveralThreadsKeepTheirOwnState)
{
    TTempFolder tmp;
    std::string expected;
    for (int i = 0; i < 40; ++i) {
        // Starting at 100 gives all 40 names three digits, f100 to f139, so the order of creation
        // is also the sorted order that the listing must have.
        const std::string name = "f" + std::to_string(100 + i) + ".dat";
        tmp.WriteFile(name, "");
        expected += name + "|";
    }
    // Each slot starts out right and is overwritten only by a wrong listing, so one bad round
    // among the 20 is not hidden by later good ones. Each thread writes just its own slot, so no
    // lock is needed.
    std::vector<std::string> seen(8, expected);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t) {
        // The index is copied because the loop goes on changing it while the threads run;
        // everything else is shared by reference and outlives them.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                std::string names;
                TOSFindHandle handle;
                TOSFindData data;
                uint32_t error = OS_FindFirstFile(tmp.ProgramPath() + "*.dat", handle, data);
                while (error == ERROR_SUCCESS) {
                    names += data.Name + "|";
                    error = OS_FindNextFile(handle, data);
                }
                OS_FindClose(handle);
                if (names != expected)
                    seen[t] = names; // keep a wrong listing for the report
            }
        });
    }
    // All threads must have ended before their slots are read.
    for (auto& thread : threads)
        thread.join();
    for (const std::string& names : seen)
        EXPECT_EQ(names, expected);
}

} // namespace
