/*
 * Runs the engine's file functions against real files in temporary folders: path strings,
 * existence tests, the folder search with the lists built on it, file size and stamp, and raw
 * access through handles. Files are made through real paths, while the functions get the program's
 * form with "\" and often a different case, so many rows test the name lookup as well. A search
 * goes from the first entry through the next ones until an error comes back, and is then closed.
 * Handle reads and writes take a position, where -1 goes on from where the last access ended.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <sys/time.h>
#include <unistd.h>

#include "engine/QX9_System.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Seconds since 1970 of a local calendar time.
time_t LocalTime(int year, int month, int day, int hour, int minute, int second)
{
    struct tm t = {};
    // struct tm counts years from 1900 and months from 0, so March 2020 is stored as 120 and 2.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving applies on that date; 0 could
    // put a summer time off by an hour.
    t.tm_isdst = -1;
    return mktime(&t);
}

// Sets the access time and the write time alike. A failing ASSERT here leaves only this helper,
// and the calling test goes on.
void SetMtime(const std::string& realPath, time_t when, suseconds_t microseconds = 0)
{
    struct timeval times[2] = {{when, microseconds}, {when, microseconds}};
    ASSERT_EQ(utimes(realPath.c_str(), times), 0) << realPath;
}

std::string Joined(const TStringArray& list)
{
    std::string s;
    // The separator goes in only once s holds something, so {"a", "b"} gives "a|b" and an empty
    // list gives an empty string.
    for (const std::string& name : list)
        s += (s.empty() ? "" : "|") + name;
    return s;
}

// A small installation-like tree whose names differ in case from the way
// the program spells them.
class FilesTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        Tmp.WriteFile("Data/Interface/unknown.TGA", "tga!");
        Tmp.WriteFile("Data/Sounds/A.WAV", "1");
        Tmp.WriteFile("Data/Sounds/b.wav", "22");
        Tmp.WriteFile("Data/Sounds/c.Wav", "333");
        // The leading dot makes this a hidden file for the search, although it matches "*.wav"
        // too.
        Tmp.WriteFile("Data/Sounds/.x.wav", "hidden");
        Tmp.WriteFile("Data/Sounds/readme.txt", "text");
        // A folder with a sound file's extension: it matches "*.wav", so only its attributes can
        // keep it out of a file list.
        fs::create_directories(Tmp.Path() + "Data/Sounds/Sub.wav");
        fs::create_directories(Tmp.Path() + "Mods/beta");
        fs::create_directories(Tmp.Path() + "Mods/Alpha");
        fs::create_directories(Tmp.Path() + "Mods/.hidden");
        Tmp.WriteFile("Mods/notes.txt", "n");
        Root = Tmp.ProgramPath();
    }

    TTempFolder Tmp;
    std::string Root; // program form, trailing "\"
};

TEST(PathStrings, SplitAndChange)
{
    // The base name loses only its last extension (name.tar.gz gives name.tar), while a change of
    // extension cuts at the first dot (name.a.b with ".x" gives name.x). A new extension without a
    // dot gets one. The ext field matters only to the "change" rows.
    struct Row {
        const char* op;
        const char* path;
        const char* ext;
        const char* expected;
    } rows[] = {
        {"path", "C:\\Game\\Data\\a.ini", "", "C:\\Game\\Data\\"},
        {"path", "a.ini", "", ""},
        {"path", "C:\\Game\\", "", "C:\\Game\\"},
        {"path", "Data/Sub/a.ini", "", ""}, // "/" is no separator here
        {"name", "C:\\Game\\a.ini", "", "a.ini"},
        {"name", "a.ini", "", "a.ini"},
        {"name", "C:\\Game\\", "", ""},
        {"base", "C:\\x\\name.tar.gz", "", "name.tar"},
        {"base", "C:\\x.y\\name", "", "name"},
        {"base", "noext", "", "noext"},
        {"ext", "mesh.d3d", "", "D3D"},
        {"ext", "noext", "", ""},
        {"ext", "C:\\x\\Sound.Ogg", "", "OGG"},
        {"ext", "name.", "", ""},
        {"change", "Bonuses.Ini", "Rus", "Bonuses.Rus"},
        {"change", "name.a.b", ".x", "name.x"},
        {"change", "Scenario01", "Eng", "Scenario01.Eng"},
        {"change", "Scenario01.map", ".Pol", "Scenario01.Pol"},
    };
    for (const Row& r : rows) {
        std::string op = r.op;
        // An op that matches none of the names tested here falls through to ChangeExtStr.
        std::string got = op == "path"   ? ExtractPathStr(r.path)
                          : op == "name" ? ExtractNameStr(r.path)
                          : op == "base" ? ExtractBaseName(r.path)
                          : op == "ext"  ? ExtractExtUpper(r.path)
                                         : ChangeExtStr(r.path, r.ext);
        EXPECT_EQ(got, r.expected) << op << "('" << r.path << "', '" << r.ext << "')";
    }
}

TEST_F(FilesTree, PathDirExistsTestsTheFolderPart)
{
    // Only the part up to the last "\" is tested; what follows it need not exist. Root ends in
    // "\", so Root + "MODS" asks about Root, while Root + "Mods\\" asks about Mods.
    struct Row {
        std::string path;
        bool expected;
    } rows[] = {
        {Root + "MODS", true},          // tests Root itself
        {Root + "Mods\\", true},        // tests Mods
        {Root + "mods\\ALPHA\\", true}, // case differs on disk
        {Root + "Mods\\Missing\\", false},
        {Root + "Missing\\Mods", false},     // parent missing
        {Root + "Mods\\notes.txt\\", false}, // a file, not a folder
        {Root + "Mods\\notes.txt", true},    // tests Mods
        {"Mods", false},                     // no folder part at all
        {"", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(PathDirExists(r.path), r.expected) << r.path;
}

TEST_F(FilesTree, FileExistsMaskResolvesCaseAndSeparators)
{
    // A mask is true as soon as one entry fits: "?" stands for one character, so "?.wav" finds
    // A.WAV.
    struct Row {
        std::string name;
        bool expected;
    } rows[] = {
        {Root + "Data\\Interface\\Unknown.tga", true}, {Root + "DATA\\interface\\UNKNOWN.TGA", true},
        {Root + "Data/Interface\\unknown.tga", true}, // "/" separates as on Windows
        {Root + "Data\\Interface\\*.tga", true},       {Root + "Data\\Interface\\*.png", false},
        {Root + "Data\\Sounds\\?.wav", true},          {Root + "data\\interface", true}, // folders are found too
        {Root + "Data\\Missing\\x.tga", false},        {"", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(FileExistsMask(r.name), r.expected) << r.name;
}

// A plain name is answered from its resolved path, a mask by a search: for
// every kind of name both give what the folder's search gives.
TEST_F(FilesTree, FileExistsMaskOfAPlainNameAgreesWithTheSearch)
{
    // The first argument is the target, which is never created. A test that followed the link
    // would report the entry as missing.
    fs::create_symlink(Tmp.Path() + "Data/Sounds/gone.wav", Tmp.Path() + "Data/Sounds/Dangling.wav");
    struct Row {
        std::string name;
        bool expected;
    } rows[] = {
        {Root + "Data\\Sounds\\dangling.WAV", true}, // a link whose target is gone is still an entry
        {Root + "Data\\Sounds\\.X.wav", true},       // hidden
        {Root + "data\\sounds\\sub.WAV", true},      // a folder with a dot in its name
        {Root + "Data\\Sounds\\a.wav\\", false},     // a trailing separator names no entry
        {Root + "Mods\\notes.txt\\x", false},        // under a file
        {Root + "Mods\\BETA.", true},                // a last "." takes the name without an extension
        {Root + "Mods\\notes.", false},
        {Root + "Mods\\.", true},
        {Root + "Mods\\..", true},
        {Root + "Mods\\missing.txt", false},
        {Root + "Missing\\notes.txt", false},
        {"no-such-file-here.txt", false},
    };
    // Search and existence test are each compared with the table, so a row fails if either one
    // changes its answer, even if both change together.
    for (const Row& r : rows) {
        TOSFindHandle handle = INVALID_FIND_HANDLE;
        TOSFindData data;
        const bool searched = OS_FindFirstFile(r.name, handle, data) == ERROR_SUCCESS;
        // Only a search that succeeded has a handle to close.
        if (searched)
            OS_FindClose(handle);
        EXPECT_EQ(searched, r.expected) << r.name;
        EXPECT_EQ(FileExistsMask(r.name), r.expected) << r.name;
    }
}

TEST_F(FilesTree, SearchFiltersByAttributes)
{
    // With exact unset, asked adds hidden entries (2) or folders (16) to the ordinary files. With
    // exact set, an entry is dropped for any bit outside asked: 16 alone gives only folders,
    // because plain files carry the archive bit 32.
    struct Row {
        const char* mask;
        uint32_t asked;
        bool exact;
        const char* expected; // names in listing order
    } rows[] = {
        // Hidden files and folders only when asked for.
        {"Data\\Sounds\\*", 0, false, "A.WAV|b.wav|c.Wav|readme.txt"},
        {"Data\\Sounds\\*", 2, false, ".x.wav|A.WAV|b.wav|c.Wav|readme.txt"},
        {"Data\\Sounds\\*.WAV", 16, false, "A.WAV|b.wav|c.Wav|Sub.wav"},
        // Exact: every attribute bit must be asked for.
        {"Data\\Sounds\\*", 32, true, "A.WAV|b.wav|c.Wav|readme.txt"},
        {"Data\\Sounds\\*", 16, true, ".|..|Sub.wav"},
        {"Data\\Sounds\\*.mp3", 63, false, ""},
        {"Nowhere\\*", 63, false, ""},
    };
    for (const Row& r : rows) {
        TSearchRec rec;
        std::string mask = Root + r.mask;
        uint32_t error = r.exact ? FindFirstEntryExact(mask, r.asked, rec) : FindFirstEntry(mask, r.asked, rec);
        TStringArray names;
        while (error == ERROR_SUCCESS) {
            names.push_back(rec.Name);
            // ExcludeMask holds the attribute bits an entry must not have; a step that returned
            // one with such a bit would have skipped the filter.
            EXPECT_EQ(rec.Attributes & rec.ExcludeMask, 0u) << r.mask << " " << rec.Name;
            error = FindNextEntry(rec);
        }
        EXPECT_NE(error, ERROR_SUCCESS);
        // Also reached when the first step found nothing, as for "Nowhere\\*", so closing must
        // accept a record without an open search and leave its handle invalid.
        FindCloseEntry(rec);
        EXPECT_EQ(rec.Handle, INVALID_FIND_HANDLE);
        EXPECT_EQ(Joined(names), r.expected) << r.mask << " asked " << r.asked << (r.exact ? " exact" : "");
    }
}

TEST_F(FilesTree, SearchRecordHoldsSizeAttributesAndName)
{
    TSearchRec rec;
    // The name has no wildcard, yet the record returns the spelling found on disk, "c.Wav", not
    // the one asked for.
    ASSERT_EQ(FindFirstEntry(Root + "data\\sounds\\C.WAV", 0, rec), ERROR_SUCCESS);
    EXPECT_EQ(rec.Name, "c.Wav");
    EXPECT_EQ(rec.Size, 3u);
    EXPECT_EQ(rec.Attributes & FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_ARCHIVE);
    // With nothing asked for, 30 = 2 + 4 + 8 + 16 is excluded. The read-only bit 1 and the archive
    // bit 32 are not in it, so read-only files still pass this kind of search.
    EXPECT_EQ(rec.ExcludeMask, 30u);
    FindCloseEntry(rec);

    // Files the user may not write carry the read-only bit.
    std::string ro = Tmp.WriteFile("Ro/locked.dat", "x");
    fs::permissions(ro, fs::perms::owner_read);
    // The helper returns a text when the permission checks could not be run; it is kept until the
    // end so that the remaining checks run before the test is marked as skipped.
    const std::string skipped = RunWherePermissionsApply(
        [&] {
            TSearchRec found;
            ASSERT_EQ(FindFirstEntry(Root + "Ro\\*", 0, found), ERROR_SUCCESS);
            EXPECT_EQ(found.Attributes, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
            FindCloseEntry(found);
            // The exact search asks for 32 only, and the file has 1 + 32 = 33, so the read-only
            // bit rules it out. ListFiles below still counts it.
            EXPECT_NE(FindFirstEntryExact(Root + "Ro\\*.dat", 32, found), ERROR_SUCCESS);
            TStringArray list;
            EXPECT_EQ(ListFiles(Root + "Ro\\*", list, false), 1);
        },
        {Tmp.Path()});

    // A first step that finds nothing acceptable leaves no search open.
    TSearchRec none;
    // Alpha exists but is a folder, and folders were not asked for, so the search has an entry to
    // look at and still fails.
    EXPECT_NE(FindFirstEntry(Root + "Mods\\Alpha", 0, none), ERROR_SUCCESS);
    EXPECT_EQ(none.Handle, INVALID_FIND_HANDLE);
    EXPECT_NE(FindNextEntry(none), ERROR_SUCCESS);
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
}

TEST_F(FilesTree, ListFilesReplacesOrAppends)
{
    struct Row {
        const char* mask;
        TStringArray start;
        bool append;
        int32_t found;
        const char* expected;
    } rows[] = {
        // Sorted by upper-cased name; hidden files listed, folders not.
        {"Data\\Sounds\\*.wav", {}, false, 4, ".x.wav|A.WAV|b.wav|c.Wav"},
        {"Data\\Sounds\\?.wav", {"one", "two"}, true, 3, "one|two|A.WAV|b.wav|c.Wav"},
        // Without append the list is cut to what was found.
        {"Data\\Sounds\\?.wav", {"1", "2", "3", "4", "5"}, false, 3, "A.WAV|b.wav|c.Wav"},
        // Nothing found: the list stays as it was, append or not.
        {"Data\\Sounds\\*.mp3", {"keep", "me"}, false, 0, "keep|me"},
        {"Data\\Sounds\\*.mp3", {"keep"}, true, 0, "keep"},
        {"Mods\\*", {}, false, 1, "notes.txt"},
    };
    for (const Row& r : rows) {
        // ListFiles changes the list in place, so each row works on a copy of its start value.
        TStringArray list = r.start;
        // The result counts the files found, not the length of the list: two old names plus three
        // found give a list of five and a result of 3.
        EXPECT_EQ(ListFiles(Root + r.mask, list, r.append), r.found) << r.mask;
        EXPECT_EQ(Joined(list), r.expected) << r.mask;
    }
}

TEST_F(FilesTree, ListFoldersSkipsDotEntriesAndHiddenFolders)
{
    // Five old names against three found entries show that the list is cut as well as overwritten.
    TStringArray list = {"old1", "old2", "old3", "old4", "old5"};
    // Entries whose bits all lie within directory and archive: plain
    // writable files share the archive bit and are listed with the folders.
    EXPECT_EQ(ListFolders(Root + "Mods\\*", list), 3);
    EXPECT_EQ(Joined(list), "Alpha|beta|notes.txt");

    // As with ListFiles, a search without a result leaves the old list alone, whether the folder
    // is empty or does not exist.
    list = {"keep"};
    EXPECT_EQ(ListFolders(Root + "Mods\\Alpha\\*", list), 0); // only "." and ".."
    EXPECT_EQ(Joined(list), "keep");
    EXPECT_EQ(ListFolders(Root + "Nowhere\\*", list), 0);
    EXPECT_EQ(Joined(list), "keep");
}

TEST_F(FilesTree, GetFileInfoGivesSizeAndLocalStamp)
{
    std::string old = Tmp.WriteFile("Old.ini", "12345");
    // A date before 2000 has no stamp of its own and must come back as 0, while the size is still
    // reported.
    SetMtime(old, LocalTime(1998, 6, 15, 12, 0, 0));
    std::string recent = Tmp.WriteFile("Recent.ini", std::string(70000, 'x'));
    // 456789 microseconds must give 456 milliseconds: the rest is cut off, since rounding would
    // give 457. The time is built from local calendar values, so the expected stamp does not
    // depend on the time zone of the machine.
    SetMtime(recent, LocalTime(2020, 3, 4, 5, 6, 7), 456789);

    struct Row {
        std::string name;
        bool ok;
        int32_t size;
        int64_t stamp;
    } rows[] = {
        {Root + "old.INI", true, 5, 0}, // before 2000
        // The milliseconds of the last write are part of the stamp.
        {Root + "recent.ini", true, 70000, EncodeDateTimeMs(2020, 3, 4, 5, 6, 7, 456)},
        {Root + "Mods", false, -1, -1},
        {Root + "Mods\\Alpha", false, -1, -1},
        {Root + "missing.ini", false, -1, -1},
        {"", false, -1, -1},
    };
    for (const Row& r : rows) {
        // 99 is no expected value in the table, so a failing call has to write -1 into both
        // results rather than leave them as they were.
        int32_t size = 99;
        int64_t stamp = 99;
        EXPECT_EQ(GetFileInfo(r.name, size, stamp), r.ok) << r.name;
        EXPECT_EQ(size, r.size) << r.name;
        EXPECT_EQ(stamp, r.stamp) << r.name;
    }
}

// ---------------------------------------------------------------------------
// Raw file access

std::string Counted(int32_t length, const std::string& bytes)
{
    // The length is stored as four bytes in the machine's own order and is independent of the
    // bytes that follow, which lets rows claim a length that is negative or too large.
    std::string s(4, '\0');
    std::memcpy(s.data(), &length, 4);
    return s + bytes;
}

TEST(FileHandles, OpenCreatesButNeverTruncates)
{
    TTempFolder tmp;
    std::string name = tmp.ProgramPath() + "New.bin";
    THandle h = FileOpenRW(name);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(FileWriteAt(h, "hello world", 11, 0), 11);
    // Position 6 is the "w" of "world". The next write passes -1 and so lands on position 7,
    // replacing the "o"; the bytes after it stay, which gives "hello W!rld".
    EXPECT_EQ(FileWriteAt(h, "W", 1, 6), 1);
    EXPECT_EQ(FileWriteAt(h, "!", 1, -1), 1); // right after the last write
    FileCloseHandle(h);
    EXPECT_EQ(tmp.ReadFile("New.bin"), "hello W!rld");

    // Opening the file again under another case must reach the same file and keep its 11 bytes.
    h = FileOpenRW(tmp.ProgramPath() + "NEW.BIN");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char buffer[16] = {};
    EXPECT_EQ(FileReadAt(h, buffer, 5, 6), 5);
    EXPECT_EQ(std::string(buffer, 5), "W!rld");
    EXPECT_EQ(FileReadAt(h, buffer, 16, 0), 11); // short at the end of the file
    // The read before ended at byte 11, so going on from there gives 0 bytes, not an error.
    EXPECT_EQ(FileReadAt(h, buffer, 16, -1), 0);
    FileCloseHandle(h);
    EXPECT_EQ(tmp.ReadFile("New.bin"), "hello W!rld");

    // Opening creates a missing file but not a missing folder.
    EXPECT_EQ(FileOpenRW(tmp.ProgramPath() + "NoFolder\\x.bin"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(FileOpenRW(""), INVALID_HANDLE_VALUE);
}

TEST(FileHandles, ReadStringCountedAndLineForms)
{
    TTempFolder tmp;
    struct Row {
        const char* what;
        std::string bytes;
        bool counted;
        int64_t position;
        std::string text;
        // The number of bytes taken from the file, not the length of the text. A counted "abc"
        // gives 4 + 3 = 7, and "a\tb\r\n" gives 5 although only "ab" is returned. A length of 1000
        // with 5 bytes left gives 4 + 5 = 9.
        int32_t result;
    } rows[] = {
        {"length 0", Counted(0, "xyz"), true, 0, "", 4},
        {"negative length", Counted(-5, "xyz"), true, 0, "", 4},
        {"plain", Counted(3, "abcdef"), true, 0, "abc", 7},
        {"at a position", "ZZ" + Counted(2, "hi"), true, 2, "hi", 6},
        // A damaged length is bounded by the bytes the file still holds.
        {"length past the end", Counted(1000, "short"), true, 0, "short", 9},
        {"huge length", Counted(0x7FFFFFFF, "ab"), true, 0, "ab", 6},
        {"length itself cut", std::string("\x05\x00", 2), true, 0, "", 2},
        {"empty file", "", true, 0, "", 0},
        {"line drops CR and TAB", "a\tb\r\nnext", false, 0, "ab", 5},
        {"line at a position", "a\tb\r\nnext", false, 5, "next", 4},
        {"line without LF", "last", false, 0, "last", 4},
        {"line ended by a CR alone", "a\tb\rnext", false, 0, "ab", 4},
        {"line of CR alone at a position", "x\rnext\r", false, 2, "next", 5},
        {"empty line", "\nx", false, 0, "", 1},
        {"UTF-8 kept", "\xD0\xBB\xD0\xB5\n", false, 0, "\xD0\xBB\xD0\xB5", 5},
    };
    for (const Row& r : rows) {
        tmp.WriteFile("s.bin", r.bytes);
        THandle h = FileOpenRW(tmp.ProgramPath() + "s.bin");
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << r.what;
        // A value left from before must be replaced even when nothing can be read, as in the empty
        // file.
        std::string text = "stale";
        EXPECT_EQ(FileReadString(h, text, r.counted, r.position), r.result) << r.what;
        EXPECT_EQ(text, r.text) << r.what;
        FileCloseHandle(h);
    }
}

TEST(FileHandles, ReadStringContinuesAtTheCurrentPosition)
{
    TTempFolder tmp;
    // A CR LF pair split between two reads of the file is still one line end.
    const std::string longLine(255, 'q');
    // LF followed by CR is two line ends, which accounts for the empty line between "line two" and
    // "mac". With 255 letters in front, the CR is byte 256 of its line and the LF byte 257. The
    // second long line ends in a CR alone, so the "t" after it must not be lost.
    tmp.WriteFile("s.bin", Counted(2, "ab") + Counted(3, "cde") + "line one\r\nline two\n\rmac\r" + longLine + "\r\n" +
                               longLine + "\rtail");
    THandle h = FileOpenRW(tmp.ProgramPath() + "s.bin");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::string text;
    const std::string expected[] = {"ab", "cde", "line one", "line two", "", "mac", longLine, longLine, "tail", ""};
    for (int i = 0; i < 10; ++i) {
        // The first two reads are counted strings, the rest lines. Only the first gives a
        // position; each later one relies on the read before it having left the file right behind
        // what it took. The tenth starts at the end and returns an empty text.
        FileReadString(h, text, i < 2, i == 0 ? 0 : -1);
        EXPECT_EQ(text, expected[i]) << "read " << i;
    }
    FileCloseHandle(h);
}

} // namespace
