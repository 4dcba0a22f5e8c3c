/*
 * Checks how TIniFile cuts text into sections and lines, looks up and splits keys, and writes the
 * result back to disk. Tests typically load bytes from a temporary folder, select a section, read
 * or write keys, then save and compare the file byte for byte. The order of calls matters: a line
 * stays raw text until a keyed read or write parses it, and the way it was first parsed changes
 * what later reads, counts and saves give. Further tests use file permissions, a symbolic link, a
 * forked child and process hooks to reach the failure paths.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "engine/files/QX9_System_Ini.h"
#include "platform/os/OS.h"
#include "tests/support/FatalStop.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Sections and their unparsed lines as one text: "[name]trailer{a|b}".
std::string Dump(TIniFile& ini)
{
    // Use this on freshly loaded content: a line already parsed as a key reads as empty through
    // NextLine, so its text would be missing here. The walk also changes the current section and
    // the line cursor of the object passed in.
    std::string s;
    for (int32_t i = 0; i < ini.SectionCount(); ++i) {
        // Selecting a section puts the line cursor on its first line, which the NextLine calls
        // below depend on.
        ini.SelectSectionIndex(i);
        s += "[" + ini.SectionName(i) + "]" + ini.Sections[i].Trailer + "{";
        // KeyCount includes blank lines and lines without "=". The bar goes only between lines, so
        // a section with one blank line and a section with none both print as "{}", while "x" and
        // a blank line print as "{x|}".
        for (int32_t k = 0; k < ini.KeyCount(); ++k)
            s += (k ? "|" : "") + ini.NextLine();
        s += "}";
    }
    return s;
}

// GoogleTest builds a new fixture for each test, so no file or parsed state passes from one test
// to another. Within one test, repeated loads share the same Ini object.
class IniFiles : public ::testing::Test {
protected:
    // Writes the bytes to a file and loads it.
    void LoadBytes(const std::string& bytes, const std::string& name = "Test.ini")
    {
        Tmp.WriteFile(name, bytes);
        // ProgramPath is the form of the folder handed to the engine, where the tests join
        // subfolders with backslashes. Path is used with std::filesystem and forward slashes.
        Ini.Load(Tmp.ProgramPath() + name);
    }
    std::string Saved(const std::string& name = "Test.ini")
    {
        // An ASSERT cannot be used in a function that returns a value, so a failed save is
        // recorded and the file is read anyway. The name only picks the file to read back; Ini
        // saves to the path it was loaded with.
        EXPECT_TRUE(Ini.Save());
        return Tmp.ReadFile(name);
    }

    // Declared before Ini, so the folder is destroyed after the object that works on files in it.
    TTempFolder Tmp;
    TIniFile Ini;
};

TEST_F(IniFiles, LoadCutsLinesAndSections)
{
    // The expected text is in the format of Dump. In the "mixed" row, CR LF ends the header, CR
    // ends "x", LF ends "y", and the next CR LF is a blank line of its own, giving "x|y||z".
    struct Row {
        const char* what;
        std::string bytes;
        const char* expected;
    } rows[] = {
        {"empty file", "", ""},
        {"CR LF", "[A]\r\nx=1\r\ny\r\n", "[A]{x=1|y}"},
        {"LF only", "[A]\nx=1\ny\n", "[A]{x=1|y}"},
        {"CR only", "[A]\rx=1\ry\r", "[A]{x=1|y}"},
        {"CR only, blank line and last line", "[A]\rx=1\r\ry", "[A]{x=1||y}"},
        {"mixed", "[A]\r\nx\ry\n\r\nz", "[A]{x|y||z}"},
        {"lines before the first header", "top\n\n[A]\nx", "[]{top|}[A]{x}"},
        {"blank first line", "\n[A]", "[]{}[A]{}"},
        {"header name trimmed, trailer kept", "[ Main ] ;x\n", "[Main] ;x{}"},
        {"header without ]", "[Open\nx", "[Open]{x}"},
        {"only the first ] ends the name", "[a]b]\n", "[a]b]{}"},
        {"lines trimmed", "[A]\n \t key = v \t\r\n", "[A]{key = v}"},
        {"blank lines kept", "[A]\n\n  \r\n\tx\n", "[A]{||x}"},
        {"duplicate sections", "[A]\na\n[A]\nb", "[A]{a}[A]{b}"},
        // The last line is read whatever its length.
        {"one-byte last line", "[A]\nx=1\nB", "[A]{x=1|B}"},
        {"one-byte file", "x", "[]{x}"},
        {"one-byte header", "[", "[]{}"},
        {"empty last line", "[A]\nx\n\n", "[A]{x|}"},
        // Only a whole byte-order mark at the start of the file goes.
        {"byte-order mark", "\xEF\xBB\xBF[A]\nk=v", "[A]{k=v}"},
        {"mark alone", "\xEF\xBB\xBF", ""},
        {"half a mark", "\xEF\xBB[A]", "[]{\xEF\xBB[A]}"},
        {"mark bytes inside UTF-8 lines", "[L]\n\xD0\xBB\xD0\xB5\xD1\x81\na\xD0\xBF\xD1\x80\n\xEF\xBB\xBFx",
         "[L]{\xD0\xBB\xD0\xB5\xD1\x81|a\xD0\xBF\xD1\x80|\xEF\xBB\xBFx}"},
    };
    for (const Row& r : rows) {
        // The same object is loaded again for each row, so a section left over from the row before
        // would show up in the dump.
        LoadBytes(r.bytes);
        EXPECT_EQ(Dump(Ini), r.expected) << r.what;
        // A new object keeps the memory load independent of what the file load left in Ini.
        TIniFile fromMemory;
        fromMemory.LoadFromMemory("Memory.ini", r.bytes);
        EXPECT_EQ(Dump(fromMemory), r.expected) << r.what << " (from memory)";
    }
}

TEST_F(IniFiles, LoadResetsStateAndKeepsPathParts)
{
    // Both sections hold "k" with different values, so the value read later tells which section is
    // current.
    LoadBytes("[A]\nk=1\n[B]\nk=2");
    EXPECT_EQ(Ini.CurrentSection, -1);
    EXPECT_EQ(Ini.KeyCursor(), -1);
    EXPECT_EQ(Ini.ReadString("k", -1), ""); // no section selected yet
    EXPECT_EQ(Ini.FolderName, Tmp.ProgramPath());
    EXPECT_EQ(Ini.FileName, "Test.ini");
    ASSERT_TRUE(Ini.SelectSection("B"));
    EXPECT_EQ(Ini.ReadString("k", -1), "2");

    // Section B is still selected here, so the checks below show that a load drops the old
    // selection along with the old sections.
    LoadBytes("[C]\nk=3", "Other.ini");
    EXPECT_EQ(Ini.SectionCount(), 1);
    EXPECT_EQ(Ini.CurrentSection, -1);
    EXPECT_EQ(Ini.FileName, "Other.ini");

    // Bytes from memory replace the content the same way; the name given is
    // where the file is saved.
    ASSERT_TRUE(Ini.SelectSection("C"));
    Ini.LoadFromMemory(Tmp.ProgramPath() + "Memory.ini", "[D]\nk=4");
    EXPECT_EQ(Ini.SectionCount(), 1);
    EXPECT_EQ(Ini.CurrentSection, -1);
    EXPECT_EQ(Ini.FolderName, Tmp.ProgramPath());
    EXPECT_EQ(Ini.FileName, "Memory.ini");
    // No Memory.ini existed before this save. The LF of the source becomes CR LF, and the last
    // line gets no line end.
    EXPECT_EQ(Saved("Memory.ini"), "[D]\r\nk=4");

    Ini.Clear();
    EXPECT_EQ(Ini.SectionCount(), 0);
    EXPECT_EQ(Ini.KeyCount(), 0);
}

// Load, edit and save: the fixed layout, byte for byte.
TEST_F(IniFiles, SaveWritesTheFixedLayout)
{
    // The lines before "[Main]" form a nameless section with index 0, which makes "Main" index 1.
    // The two "Key" lines and the spaces around "=" let the saved text show which lines were
    // parsed.
    LoadBytes("\xEF\xBB\xBF; settings\r\n"
              "  before = 1  \r\n"
              "\r\n"
              "[Main] ;x\r\n"
              "Key = a , b\r\n"
              "Key = second\r\n"
              "  junk line  \r\n"
              "\r\n"
              "Name=Old\r\n"
              "[Empty]\r\n"
              "[List]\r\n"
              "\xD0\xBB\xD0\xB5\xD1\x81\r\n"
              "a\xD0\xBF\xD1\x80\r\n"
              "\tlast \r\n");
    ASSERT_TRUE(Ini.SelectSection("Main"));
    // This read parses the first "Key" line, so it is saved as "Key=a , b", without spaces around
    // "=". The second "Key" line is never parsed and keeps its "Key = second" form.
    EXPECT_EQ(Ini.ReadString("Key", -1), "a , b");
    Ini.WriteString("Name", "New", -1);
    // The key is new, so its line is added at the end of "Main", before "[Empty]". Writing item 2
    // leaves item 1 empty, which is saved as "Added=,z".
    Ini.WriteString("Added", "z", 2);
    EXPECT_EQ(Saved(), "; settings\r\n"
                       "before = 1\r\n"
                       "\r\n"
                       "[Main] ;x\r\n"
                       "Key=a , b\r\n"
                       "Key = second\r\n"
                       "junk line\r\n"
                       "\r\n"
                       "Name=New\r\n"
                       "Added=,z\r\n"
                       "[Empty]\r\n"
                       "[List]\r\n"
                       "\xD0\xBB\xD0\xB5\xD1\x81\r\n"
                       "a\xD0\xBF\xD1\x80\r\n"
                       "last");
    // The current section survives the save; no temporary file is left.
    EXPECT_EQ(Ini.CurrentSection, 1);
    EXPECT_EQ(Ini.ReadString("Added", 2), "z");
    // Counts regular files directly in the folder, so 1 means that Test.ini is alone there.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(Tmp.Path()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(IniFiles, SaveLineEndsAtSectionBoundaries)
{
    // Line ends are written between lines and not after the last one. "[A]\n\n" holds a header and
    // one blank line, so it is saved as the header, CR LF and an empty last line: "[A]\r\n".
    struct Row {
        std::string bytes;
        const char* expected;
    } rows[] = {
        {"", ""},
        {"[A]", "[A]"},
        {"[A]\n[B]\n", "[A]\r\n[B]"},
        {"[A]x\n", "[A]x"},
        {"x\n[A]\ny\n", "x\r\n[A]\r\ny"},
        {"[A]\n\n", "[A]\r\n"},
        {"[A]\nk = v\n[B]\n", "[A]\r\nk=v\r\n[B]"},
    };
    for (const Row& r : rows) {
        LoadBytes(r.bytes);
        // Only the row with "k = v" gets as far as the read. The read parses that line, which is
        // why it is saved as "k=v".
        if (Ini.SelectSection("A") && Ini.KeyExists("k"))
            Ini.ReadString("k", 1);
        EXPECT_EQ(Saved(), r.expected) << r.bytes;
    }
}

TEST_F(IniFiles, SaveToAnotherFileAndFailures)
{
    LoadBytes("[A]\nk=v");
    EXPECT_TRUE(Ini.Save(Tmp.ProgramPath() + "Copy.ini"));
    EXPECT_EQ(Tmp.ReadFile("Copy.ini"), "[A]\r\nk=v");
    EXPECT_EQ(Tmp.ReadFile("Test.ini"), "[A]\nk=v");
    // A folder that does not exist: reported, nothing written.
    EXPECT_FALSE(Ini.Save(Tmp.ProgramPath() + "NoFolder\\x.ini"));
    // Save does not create missing folders on the way to its target.
    EXPECT_FALSE(fs::exists(Tmp.Path() + "NoFolder"));
    // An object that was never loaded has no file name to save under, so Save returns false.
    TIniFile never;
    EXPECT_FALSE(never.Save());
}

// Settings kept elsewhere and linked into the game's folder stay linked: the
// save replaces the file the link points to. A file of the user's own named
// like a temporary file stays as it is.
TEST_F(IniFiles, SaveThroughASymbolicLinkKeepsTheLink)
{
    Tmp.WriteFile("Elsewhere/Options_Game.ini", "[Main]\nVolume=5\n");
    Tmp.WriteFile("Game/Options_Game.ini.tmp", "mine");
    // A relative link target is resolved from the folder that holds the link, so "../Elsewhere"
    // starts at Game.
    ASSERT_EQ(symlink("../Elsewhere/Options_Game.ini", (Tmp.Path() + "Game/Options_Game.ini").c_str()), 0);

    Ini.Load(Tmp.ProgramPath() + "Game\\Options_Game.ini");
    ASSERT_TRUE(Ini.SelectSection("Main"));
    EXPECT_EQ(Ini.ReadInteger("Volume", -1, 0), 5);
    Ini.WriteInteger("Volume", 7, -1);
    ASSERT_TRUE(Ini.Save());

    // is_symlink looks at the entry itself without following it. Renaming a new file onto the
    // link's own path would leave a regular file here and fail the check.
    EXPECT_TRUE(fs::is_symlink(Tmp.Path() + "Game/Options_Game.ini"));
    EXPECT_EQ(Tmp.ReadFile("Elsewhere/Options_Game.ini"), "[Main]\r\nVolume=7");
    EXPECT_EQ(Tmp.ReadFile("Game/Options_Game.ini.tmp"), "mine");
    // Elsewhere may hold only the settings file, and Game only the link and the user's file, so a
    // temporary file left in either folder changes a count.
    EXPECT_EQ(std::distance(fs::directory_iterator(Tmp.Path() + "Elsewhere"), fs::directory_iterator()), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(Tmp.Path() + "Game"), fs::directory_iterator()), 2);
}

// The writer's process ends between writing its temporary file and renaming
// it, as when it is killed there.
void EndAtTheRename(const std::string&, const std::string&)
{
    // _exit runs no destructors and flushes no stdio buffers, so the child does not tear down the
    // fixture it shares with the parent or print buffered text again. Status 0 tells the parent
    // that the rename was reached.
    _exit(0);
}

// A write killed at its rename leaves its whole temporary file beside the
// target; the next write of that file removes it, whichever writer it is.
TEST_F(IniFiles, AWriteKilledAtTheRenameLeavesNoTemporaryAfterTheNext)
{
    Tmp.WriteFile("Game/Defaults.ini", "[Main]\r\nVolume=3");
    const std::string target = Tmp.ProgramPath() + "Game\\Options_Game.ini";
    // Lists names that begin with ".Options_Game.ini."; rfind with position 0 can match only at
    // the start, so it works as a prefix test. The target itself has no leading dot and is not
    // listed.
    const auto temporaries = [&] {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(Tmp.Path() + "Game"))
            if (entry.path().filename().string().rfind(".Options_Game.ini.", 0) == 0)
                found.push_back(entry.path().filename().string());
        return found;
    };
    const struct {
        const char* Writer;
        std::function<bool()> Write;
    } rows[] = {
        {"the ini writer",
         [&] {
             // The object is built inside the call, so the child and the parent each load
             // Defaults.ini afresh.
             TIniFile ini;
             ini.Load(Tmp.ProgramPath() + "Game\\Defaults.ini");
             return ini.Save(target);
         }},
        {"the settings copy", [&] { return OS_CopyFile(Tmp.ProgramPath() + "Game\\Defaults.ini", target); }},
        {"a whole file", [&] { return OS_WriteFileAtomic(target, "[Main]", 6); }},
    };
    for (const auto& row : rows) {
        // Text still waiting in the stdio buffer would be copied into the child by fork and could
        // be printed twice if the child flushed it.
        std::fflush(stdout);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The hook is set after the fork and so only in the child. The parent's own write
            // below goes through a real rename.
            OS_SetRenameHook(EndAtTheRename);
            row.Write();
            // Reached only when the write returns without ending at the rename. The nonzero status
            // then fails the row in the parent.
            _exit(1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << row.Writer << " did not reach its rename";
        // Exactly one file also means that the previous row left nothing behind, since the rows
        // share one target.
        ASSERT_EQ(temporaries().size(), 1u) << row.Writer;

        ASSERT_TRUE(row.Write()) << row.Writer;
        EXPECT_EQ(temporaries(), std::vector<std::string>{}) << row.Writer;
    }
}

TEST_F(IniFiles, MissingFileIsCreatedEmpty)
{
    Ini.Load(Tmp.ProgramPath() + "Fresh.ini");
    EXPECT_EQ(Ini.SectionCount(), 0);
    ASSERT_TRUE(fs::exists(Tmp.Path() + "Fresh.ini"));
    EXPECT_EQ(fs::file_size(Tmp.Path() + "Fresh.ini"), 0u);
    // A nameless section exists only when lines come before the first header, so an empty file has
    // none to select.
    EXPECT_FALSE(Ini.SelectSection(""));
    Ini.WriteString("k", "v", -1); // no section: nothing happens
    EXPECT_EQ(Saved("Fresh.ini"), "");
}

TEST_F(IniFiles, FileThatCannotBeCreatedIsFatal)
{
    // The error text is held outside the fixture, so it is emptied first to let the comparison
    // below see only this test's message.
    ClearEngineErrorText();
    // The hook throws where the engine would otherwise stop, which lets the test go on and inspect
    // the message.
    SetFatalStopHook(&ThrowingStop);
    std::string name = Tmp.ProgramPath() + "NoFolder\\Options_Game.ini";
    EXPECT_THROW(Ini.Load(name), TFatalStopped);
    // EXPECT_THROW does not leave the test when it fails, so the hook is removed on that path too
    // and cannot reach later tests.
    SetFatalStopHook(nullptr);
    EXPECT_EQ(GetEngineErrorText(), "\n\rTIniFile.Load(" + name + ") -> FILE NOT FOUND!");
    ClearEngineErrorText();
}

// A file that can only be read (a read-only installation) still loads.
TEST_F(IniFiles, ReadOnlyFileLoads)
{
    std::string path = Tmp.WriteFile("Ro.ini", "[A]\nk=v\n");
    // Takes the write bit from the owner as well, who is normally the user running the test.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    Ini.Load(Tmp.ProgramPath() + "Ro.ini");
    ASSERT_TRUE(Ini.SelectSection("A"));
    EXPECT_EQ(Ini.ReadString("k", -1), "v");
    Ini.WriteString("k", "changed", -1);
    // Permission bits do not stop root, so the check runs through the helper. Its reason for
    // skipping is kept until the end, so that the check on the system file still runs.
    const std::string skipped = RunWherePermissionsApply(
        [&] {
            // The ini writer finishes with a rename, which by itself needs write access to the
            // folder and not to the old file. The save must therefore refuse because of the file's
            // own permissions, even in a writable folder.
            EXPECT_FALSE(Ini.Save());
            EXPECT_EQ(Tmp.ReadFile("Ro.ini"), "[A]\nk=v\n");
        },
        {Tmp.Path()});

    // A file no user may write, whoever runs the test.
    ASSERT_TRUE(fs::exists("/proc/version"));
    // Files under /proc report a size of 0 although they have content, so the one section found
    // below shows that loading does not trust the reported size. The text has no header, so it
    // lands in the nameless section.
    Ini.Load("\\proc\\version");
    EXPECT_EQ(Ini.SectionCount(), 1);
    EXPECT_FALSE(Ini.Save());
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
}

// Loading opens the file for reading only: an installed game's folder may be
// read-only, and a file opened for writing is reported as written when it is
// closed (a file watcher sees IN_CLOSE_WRITE).
TEST_F(IniFiles, LoadingOpensForReadingOnly)
{
    const std::string path = Tmp.WriteFile("Game.ini", "[A]\nk=v\n");
    // Without IN_NONBLOCK, the read loop below would wait forever once the queue is empty. With
    // it, read returns -1 and the loop ends.
    const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watcher, 0);
    // The watch starts after WriteFile has closed the file, so that write is not among the events.
    // Both kinds of close are watched, to prove that the file was opened at all.
    ASSERT_GE(inotify_add_watch(watcher, path.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE), 0);
    Ini.Load(Tmp.ProgramPath() + "Game.ini");
    uint32_t seen = 0;
    // The buffer is read through inotify_event pointers, so it needs that type's alignment.
    alignas(inotify_event) char events[4096];
    for (ssize_t got; (got = read(watcher, events, sizeof events)) > 0;)
        for (ssize_t at = 0; at < got;) {
            // One read can return several events of different sizes. Each is a fixed header
            // followed by len bytes of name, so the next one starts at the sum of the two.
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            seen |= event->mask;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    close(watcher);
    // Comparing both bits at once requires a read-only close and forbids a writing one.
    EXPECT_EQ(seen & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE), static_cast<uint32_t>(IN_CLOSE_NOWRITE));
    ASSERT_TRUE(Ini.SelectSection("A"));
    EXPECT_EQ(Ini.ReadString("k", -1), "v");

    // A folder and file nobody may change, read by a user whom permissions
    // stop (root too, through the helper).
    const std::string folder = Tmp.Path() + "Installed";
    fs::create_directories(folder);
    Tmp.WriteFile("Installed/Game.ini", "[A]\nk=installed\n");
    const auto readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(folder + "/Game.ini", readOnly);
    // The execute bits stay on so that files inside can still be reached. Without a write bit, no
    // temporary file can be created in the folder.
    fs::permissions(folder, readOnly | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
    const std::string skipped = RunWherePermissionsApply(
        [&] {
            TIniFile installed;
            installed.Load(Tmp.ProgramPath() + "Installed\\Game.ini");
            ASSERT_TRUE(installed.SelectSection("A"));
            EXPECT_EQ(installed.ReadString("k", -1), "installed");
            EXPECT_FALSE(installed.Save());
        },
        {Tmp.Path()});
    // Removing Game.ini needs write access to its folder, so the permission is given back before
    // cleanup, and before the skip below can leave the test.
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(Tmp.ReadFile("Installed/Game.ini"), "[A]\nk=installed\n");
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
}

TEST_F(IniFiles, KeyMatching)
{
    // The key is the whole trimmed text before the first "=", compared byte for byte. "Key==5"
    // therefore gives "=5", and "Key 5=6" has the key "Key 5", which does not match "Key".
    struct Row {
        const char* line;
        const char* key;
        bool found;
        const char* value;
    } rows[] = {
        {"Key    = 5", "Key", true, "5"},
        {"Key\t=5", "Key", true, "5"},
        {"Key=", "Key", true, ""},
        {"Key==5", "Key", true, "=5"},
        {"Key2=5", "Key", false, ""},
        {"key=5", "Key", false, ""},
        {"Key 5", "Key", false, ""},
        {"Key 5=6", "Key", false, ""},
        {"Key", "Key", false, ""},
        {"Key=5", "Ke", false, ""},
        {"Key=5", "", false, ""},
        {"\xD0\x9A\xD0\xBB=\xD1\x8E\xD1\x87", "\xD0\x9A\xD0\xBB", true, "\xD1\x8E\xD1\x87"},
    };
    for (const Row& r : rows) {
        LoadBytes(std::string("[S]\n") + r.line);
        ASSERT_TRUE(Ini.SelectSection("S"));
        // The line is still raw text here. The read that follows parses it if the key matches, so
        // the second check takes the other lookup path.
        EXPECT_EQ(Ini.KeyExists(r.key), r.found) << r.line << " / " << r.key;
        EXPECT_EQ(Ini.ReadString(r.key, -1), r.value) << r.line << " / " << r.key;
        // Once parsed, the line is found by its key.
        EXPECT_EQ(Ini.KeyExists(r.key), r.found) << r.line << " / " << r.key << " after the read";
    }
}

TEST_F(IniFiles, FirstKeyAndFirstSectionWin)
{
    LoadBytes("[S]\nx=0\nKey=first\nKey=second\n[S]\nKey=other\n[T]\nKey=t");
    ASSERT_TRUE(Ini.SelectSection("S"));
    EXPECT_EQ(Ini.ReadString("Key", -1), "first");
    EXPECT_EQ(Ini.KeyCursor(), 1);
    Ini.WriteString("Key", "changed", -1);
    EXPECT_EQ(Ini.ReadString("Key", -1), "changed");
    EXPECT_FALSE(Ini.SelectSection("s")); // exact names only
    EXPECT_FALSE(Ini.SelectSection("Missing"));
    // A failed selection keeps the previous section current.
    EXPECT_EQ(Ini.CurrentSection, 0);
    EXPECT_EQ(Ini.ReadString("Key", -1), "changed");
    // The second "[S]" can be reached only by index, because selection by name stops at the first
    // match.
    ASSERT_TRUE(Ini.SelectSectionIndex(1));
    EXPECT_EQ(Ini.ReadString("Key", -1), "other");
    EXPECT_FALSE(Ini.SelectSectionIndex(3));
    EXPECT_FALSE(Ini.SelectSectionIndex(-1));
    EXPECT_EQ(Ini.CurrentSection, 1);
    EXPECT_EQ(Ini.SectionName(2), "T");
    EXPECT_EQ(Ini.SectionName(3), "");
    // The write went to the first "Key" of the first section. The later duplicates come back
    // unchanged and in their places.
    EXPECT_EQ(Saved(), "[S]\r\nx=0\r\nKey=changed\r\nKey=second\r\n[S]\r\nKey=other\r\n[T]\r\nKey=t");
}

TEST_F(IniFiles, ItemSplitting)
{
    // A comma ends an item, and text after the last comma counts only if there is some: "a," has
    // one item and "a,," has two. Quotes and brackets stay in the item. In "[x, (y], z)" the first
    // "]" closes the pair, so the comma after it splits.
    struct Row {
        const char* value;
        std::vector<std::string> items;
    } rows[] = {
        {"a, (b, c), \"d, e\"", {"a", "(b, c)", "\"d, e\""}},
        {"a,", {"a"}},
        {",a", {"", "a"}},
        {",", {""}},
        {"", {}},
        {"a,,b", {"a", "", "b"}},
        {"a,,", {"a", ""}},
        {" a ,  b ", {"a", "b"}},
        {"[x, y], {z, w}", {"[x, y]", "{z, w}"}},
        // One level only: inside a pair nothing else opens.
        {"[x, (y], z)", {"[x, (y]", "z)"}},
        {"(a, \"b), c\"", {"(a, \"b)", "c\""}},
        {"((a, b), c)", {"((a, b)", "c)"}},
        {"{open, never, closed", {"{open, never, closed"}},
        {"\"q\"\"r, s\"", {"\"q\"\"r, s\""}},
    };
    for (const Row& r : rows) {
        const std::string file = std::string("[S]\r\nKey = ") + r.value + "\r\n";
        // Freshly loaded, a whole-value read gives the trimmed value.
        LoadBytes(file);
        ASSERT_TRUE(Ini.SelectSection("S"));
        EXPECT_EQ(Ini.ReadString("Key", -1), TrimStr(r.value)) << r.value;

        // The whole-value read above stored the value as one item, so ValueCount would give 1 for
        // "a,b". Loading again returns the line to raw text.
        LoadBytes(file);
        ASSERT_TRUE(Ini.SelectSection("S"));
        ASSERT_EQ(Ini.ValueCount("Key"), static_cast<int32_t>(r.items.size())) << r.value;
        for (size_t i = 0; i < r.items.size(); ++i)
            EXPECT_EQ(Ini.ReadString("Key", static_cast<int32_t>(i + 1)), r.items[i]) << r.value << " item " << i + 1;
        // Items are numbered from 1, so index 0 and the index after the last item both read as
        // empty.
        EXPECT_EQ(Ini.ReadString("Key", static_cast<int32_t>(r.items.size() + 1)), "") << r.value;
        EXPECT_EQ(Ini.ReadString("Key", 0), "") << r.value;
    }
}

// What a read answers depends on how the line was parsed before; the table
// loaders rely on it.
TEST_F(IniFiles, ReadsDependOnEarlierReads)
{
    const std::string file = "[S]\nKey = a, (b, c), \"d, e\"\n";
    LoadBytes(file);
    ASSERT_TRUE(Ini.SelectSection("S"));
    EXPECT_EQ(Ini.ReadString("Key", -1), "a, (b, c), \"d, e\"");
    EXPECT_EQ(Ini.ValueCount("Key"), 1); // whole value kept as one item
    // An item read splits it after all.
    EXPECT_EQ(Ini.ReadString("Key", 2), "(b, c)");
    // Reading item 2 parsed the line again into "a", "(b, c)" and the quoted "d, e". The commas
    // inside the pairs do not count.
    EXPECT_EQ(Ini.ValueCount("Key"), 3);
    EXPECT_EQ(Ini.ReadString("Key", -1), "a"); // item 1 only now

    LoadBytes(file);
    ASSERT_TRUE(Ini.SelectSection("S"));
    EXPECT_EQ(Ini.ReadString("Key", 3), "\"d, e\"");
    // Once a line is split, index -1 gives item 1 and not the whole value. A caller that needs the
    // whole value must read it before any item.
    EXPECT_EQ(Ini.ReadString("Key", -1), "a");
    EXPECT_EQ(Ini.ValueCount("Missing"), 0);
}

TEST_F(IniFiles, WritesAndTheirSavedLines)
{
    // Parsed lines are saved as the key, "=" and the items joined by bare commas. That is why "Key
    // = a ,b" becomes "Key=a,b" even when index 0 stores nothing.
    struct Row {
        const char* what;
        const char* line; // the section's one line before the write
        std::function<void(TIniFile&)> write;
        const char* saved; // the section's lines after the write
    } rows[] = {
        {"item 3 of a new key", "x=1", [](TIniFile& i) { i.WriteString("Key", "x", 3); }, "x=1\r\nKey=,,x"},
        {"whole value of a new key", "", [](TIniFile& i) { i.WriteString("Key", "a, b", -1); }, "Key=a, b"},
        {"index 0 only creates", "x=1", [](TIniFile& i) { i.WriteString("Key", "x", 0); }, "x=1\r\nKey="},
        {"index 0 on an existing key", "Key = a ,b", [](TIniFile& i) { i.WriteString("Key", "x", 0); }, "Key=a,b"},
        {"item of a split line", "Key = a, b, c", [](TIniFile& i) { i.WriteString("Key", "X", 2); }, "Key=a,X,c"},
        {"item past the end", "Key=a", [](TIniFile& i) { i.WriteString("Key", "v", 4); }, "Key=a,,,v"},
        {"whole value replaces items", "Key = a, b", [](TIniFile& i) { i.WriteString("Key", "v", -1); }, "Key=v"},
        {"after a whole read, item 2", "Key = a, b",
         [](TIniFile& i) {
             i.ReadString("Key", -1);
             // The whole read left "a, b" stored as item 1, and a write does not split it again.
             // "X" is therefore added after it instead of replacing "b".
             i.WriteString("Key", "X", 2);
         },
         "Key=a, b,X"},
        {"integer", "", [](TIniFile& i) { i.WriteInteger("N", -7, -1); }, "N=-7"},
        {"big integer", "", [](TIniFile& i) { i.WriteInteger("N", 5000000000LL, -1); }, "N=5000000000"},
        {"whole float", "", [](TIniFile& i) { i.WriteFloat("F", 3.0f, -1); }, "F=3"},
        {"float", "", [](TIniFile& i) { i.WriteFloat("F", 2.5f, 2); }, "F=,2.5"},
        {"bool", "B=No", [](TIniFile& i) { i.WriteBool("B", true, -1); }, "B=Yes"},
        {"UTF-8 bytes", "", [](TIniFile& i) { i.WriteString("T", "\xD0\xBB", -1); }, "T=\xD0\xBB"},
    };
    for (const Row& r : rows) {
        // For an empty line text, the bytes are just "[S]\n", which gives a section with no lines,
        // so the saved result has no blank line before the new key.
        LoadBytes(std::string("[S]\n") + r.line);
        ASSERT_TRUE(Ini.SelectSection("S"));
        r.write(Ini);
        EXPECT_EQ(Saved(), std::string("[S]\r\n") + r.saved) << r.what;
    }
}

TEST_F(IniFiles, TypedReads)
{
    // ReadInteger joins the digits and skips other characters, and only a leading minus counts:
    // "1.5" gives 15, "-12abc3" gives -123 and "2.5e-02" gives 2502. ReadFloat keeps the point and
    // the exponent but drops other letters.
    LoadBytes("[S]\nFlag=1\nYes=Yes\nTrue= true \nEmpty=\nInt=1.5\nNeg=-12abc3\nF=2.5e-02\nList=3, x, 0.5\n");
    ASSERT_TRUE(Ini.SelectSection("S"));
    // The default is used only when the text is empty or the key or item is missing. Text without
    // digits, such as "Yes", reads as 0, and the text "1" is false as a bool.
    struct Row {
        const char* key;
        int32_t index;
        bool boolValue;
        int32_t intValue;
        float floatValue;
    } rows[] = {
        {"Flag", -1, false, 1, 1.0f},    {"Yes", -1, true, 0, 0.0f},   {"True", -1, true, 0, 0.0f},
        {"Empty", -1, true, 42, 9.5f}, // defaults
        {"Missing", -1, true, 42, 9.5f}, {"Int", -1, false, 15, 1.5f}, {"Neg", -1, false, -123, -123.0f},
        {"F", -1, false, 2502, 0.025f},  {"List", 1, false, 3, 3.0f},  {"List", 3, false, 5, 0.5f},
        {"List", 4, true, 42, 9.5f},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Ini.ReadBool(r.key, r.index, true), r.boolValue) << r.key << " " << r.index;
        EXPECT_EQ(Ini.ReadInteger(r.key, r.index, 42), r.intValue) << r.key << " " << r.index;
        EXPECT_FLOAT_EQ(Ini.ReadFloat(r.key, r.index, 9.5f), r.floatValue) << r.key << " " << r.index;
    }
}

TEST_F(IniFiles, ListSectionsReadLineByLine)
{
    LoadBytes("[Names]\r\n\xD0\xBB\xD0\xB5\xD1\x81\r\nKey=v\r\n\r\na\xD0\xBF\xD1\x80\r\nbad\xFF\r\n");
    ASSERT_TRUE(Ini.SelectSection("Names"));
    EXPECT_EQ(Ini.KeyCount(), 5);
    // Parses the line at index 1, which is why the wide read of that line further down gives an
    // empty string.
    EXPECT_EQ(Ini.ReadString("Key", -1), "v");
    EXPECT_EQ(Ini.KeyCursor(), 1);
    // Selecting the current section again is enough to move the cursor back to its first line.
    ASSERT_TRUE(Ini.SelectSection("Names"));
    EXPECT_EQ(Ini.KeyCursor(), 0);
    EXPECT_EQ(Ini.NextLineWide(), u"\u043B\u0435\u0441");
    EXPECT_EQ(Ini.NextLineWide(), u""); // parsed lines read as empty
    EXPECT_EQ(Ini.NextLineWide(), u"");
    EXPECT_EQ(Ini.NextLineWide(), u"a\u043F\u0440");
    EXPECT_EQ(Ini.NextLineWide(), u"bad\uFFFD");
    EXPECT_EQ(Ini.NextLine(), ""); // past the end; the cursor still moves
    EXPECT_EQ(Ini.KeyCursor(), 6);
    // The bad byte 0xFF is replaced by U+FFFD only in the string returned above. The stored line
    // keeps its bytes, so the save writes 0xFF back.
    EXPECT_EQ(Saved(), "[Names]\r\n\xD0\xBB\xD0\xB5\xD1\x81\r\nKey=v\r\n\r\na\xD0\xBF\xD1\x80\r\nbad\xFF");

    LoadBytes("[T]\nTitle = \xD0\x9C\xD0\xB8\xD1\x80, \xE2\x82\xAC\n");
    ASSERT_TRUE(Ini.SelectSection("T"));
    // Item 2 is read first so that the line is split. Its three UTF-8 bytes become the single
    // UTF-16 unit U+20AC.
    EXPECT_EQ(Ini.ReadWideString("Title", 2), u"\u20AC");
    EXPECT_EQ(Ini.ReadWideString("Title", 1), u"\u041C\u0438\u0440");
    EXPECT_EQ(Ini.ReadWideString("None", -1), u"");
}

} // namespace
