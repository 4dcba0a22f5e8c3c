// The command-line tools run as a user runs them: bad arguments and failed
// writes end with a line that says why and a non-zero exit, and write nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include "engine/files/QX9_System_DatFile.h"
#include "tests/support/TestSupport.h"

// Starts the image writers and the pack tool as child processes and checks their exit codes, error
// text and the files they leave. RunTool redirects one child's output into files, waits for it and
// returns a TToolRun. ExpectRefused feeds it tables of bad command lines, and QxpackTest prepares
// input files for the pack tool. The codes expected are 2 for refused arguments, 1 for a failed
// write and 0 for success. Each test ends with commands that must succeed, so a tool that refused
// everything would fail too.
extern char** environ;

namespace {

struct TToolRun {
    // Stays -1 when the tool couldn't be started or was ended by a signal, a value no real exit
    // code (0 to 255) can equal.
    int Exit = -1;
    std::string Out;
    std::string Err;
};

// Runs a tool with its standard output going to `out` (a file of the folder
// when empty) and its errors to a file of the folder.
TToolRun RunTool(const TTempFolder& folder, const char* program, const std::vector<std::string>& args,
             const std::string& out = "")
{
    const std::string outPath = out.empty() ? folder.Path() + "stdout.txt" : out;
    const std::string errPath = folder.Path() + "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child opens both files as its descriptors 1 and 2 before the program starts. O_TRUNC
    // matters when a test runs several tools in one folder: a short output must not keep the tail
    // of a longer earlier one.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The array borrows the strings' own buffers, so `args` must outlive the spawn. The casts are
    // there only because posix_spawn takes pointers to non-const char.
    std::vector<char*> argv = {const_cast<char*>(program)};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    TToolRun run;
    pid_t pid = 0;
    // posix_spawn returns an error number, not -1, and takes `program` as a path without searching
    // PATH.
    if (posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        // Waiting for the child's end also makes sure both output files are complete before they
        // are read below.
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            run.Exit = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    // With the caller's own target, such as a device, there is no file of the folder to read and
    // Out stays empty.
    if (out.empty())
        run.Out = folder.ReadFile("stdout.txt");
    run.Err = folder.ReadFile("stderr.txt");
    return run;
}

bool Exists(const std::string& real)
{
    struct stat st;
    return stat(real.c_str(), &st) == 0;
}

struct TBadRun {
    const char* What;
    std::vector<std::string> Args; // "@" stands for the folder
    int Exit;
    // A piece of the error text, not the whole line.
    const char* Says;
};

void ExpectRefused(const char* program, const std::vector<TBadRun>& rows)
{
    for (const TBadRun& row : rows) {
        SCOPED_TRACE(row.What);
        // A new folder for each row, so a file written by one row can't be taken for the next
        // one's.
        TTempFolder folder;
        std::vector<std::string> args;
        for (std::string arg : row.Args) {
            // "@out.img" becomes the folder's path plus "out.img", which needs Path() to end with
            // a separator. "@none/out.img" points into a subfolder nobody creates.
            if (!arg.empty() && arg[0] == '@')
                arg = folder.Path() + arg.substr(1);
            args.push_back(arg);
        }
        const TToolRun run = RunTool(folder, program, args);
        EXPECT_EQ(run.Exit, row.Exit) << run.Err;
        EXPECT_NE(run.Err.find(row.Says), std::string::npos) << run.Err;
        EXPECT_FALSE(Exists(folder.Path() + "out.img"));
    }
}

TEST(ToolsTest, TgaWriteRefusesBadNumbersAndSizes)
{
    // Several numbers would look valid if cut to 32 bits: 4294967297 would become 1, the depth
    // 4294967328 would become 32, and the colour 1FF000000 would become FF000000. 65536 is one
    // more than a TGA's 16-bit width holds, while 65535 by 65535 fits both fields and must be
    // refused for its pixel count.
    ExpectRefused(
        DUSKMARCH_TGA_WRITE,
        {
            {"width not a number", {"@out.img", "abc", "4", "solid", "FF000000"}, 2, "WIDTH must be"},
            {"width past 32 bits", {"@out.img", "4294967297", "4", "solid", "FF000000"}, 2, "4294967297"},
            {"negative height", {"@out.img", "4", "-1", "solid", "FF000000"}, 2, "HEIGHT must be"},
            {"zero width", {"@out.img", "0", "4", "solid", "FF000000"}, 2, "WIDTH must be"},
            {"trailing text", {"@out.img", "4px", "4", "solid", "FF000000"}, 2, "\"4px\""},
            {"wider than a TGA", {"@out.img", "65536", "4", "solid", "FF000000"}, 2, "65536"},
            {"more pixels than it builds",
             {"@out.img", "65535", "65535", "solid", "FF000000"},
             2,
             "more than this tool builds"},
            {"depth not a number", {"@out.img", "4", "4", "--depth", "x", "solid", "FF000000"}, 2, "depth must be"},
            {"depth wrapping to 32",
             {"@out.img", "4", "4", "--depth", "4294967328", "solid", "FF000000"},
             2,
             "depth must be"},
            {"bad colour", {"@out.img", "4", "4", "solid", "GG000000"}, 2, "bad arguments"},
            {"colour past 32 bits", {"@out.img", "4", "4", "solid", "1FF000000"}, 2, "bad arguments"},
            {"checker size not a number",
             {"@out.img", "4", "4", "checker", "FF000000", "FFFFFFFF", "x"},
             2,
             "bad arguments"},
            {"folder missing", {"@none/out.img", "4", "4", "solid", "FF000000"}, 1, "can't write"},
        });

    TTempFolder folder;
    const TToolRun run =
        RunTool(folder, DUSKMARCH_TGA_WRITE,
                {folder.Path() + "ok.tga", "4", "3", "--depth", "24", "checker", "0xFF102030", "FF405060", "2"});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    // An 18-byte header and 12 pixels of 3 bytes, 54 bytes in all: nothing may follow the pixels.
    EXPECT_EQ(folder.ReadFile("ok.tga").size(), 18u + 4 * 3 * 3);
}

TEST(ToolsTest, DdsWriteRefusesBadNumbersAndSizes)
{
    // 16385 is refused as a side. 16384 by 16384 passes that check and is refused for its
    // 268435456 pixels, hence the different message.
    ExpectRefused(DUSKMARCH_DDS_WRITE,
                  {
                      {"width not a number", {"@out.img", "x4", "4", "solid", "FF000000"}, 2, "WIDTH must be"},
                      {"height past 32 bits", {"@out.img", "4", "4294967297", "solid", "FF000000"}, 2, "4294967297"},
                      {"larger than it builds", {"@out.img", "16385", "4", "solid", "FF000000"}, 2, "16385"},
                      {"more pixels than it builds",
                       {"@out.img", "16384", "16384", "solid", "FF000000"},
                       2,
                       "more than this tool builds"},
                      {"unknown pattern", {"@out.img", "4", "4", "stripes", "FF000000"}, 2, "unknown pattern"},
                      {"folder missing", {"@none/out.img", "4", "4", "solid", "FF000000"}, 1, "can't write"},
                  });

    TTempFolder folder;
    const TToolRun run =
        RunTool(folder, DUSKMARCH_DDS_WRITE, {folder.Path() + "ok.dds", "8", "8", "--mips", "solid", "FF0000FF"});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    // A DXT1 block covers 4x4 pixels in 8 bytes, so 8x8 takes four blocks, and the 2x2 and 1x1
    // levels still take a whole one each.
    EXPECT_EQ(folder.ReadFile("ok.dds").size(), 128u + 32 + 8 + 8 + 8); // 8x8, 4x4, 2x2, 1x1 in DXT1 blocks
}

class QxpackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TDatFile dat;
        dat.WriteRecords("Entry", "0123456789", 10, 1);
        // A fatal failure here keeps the test's body from running without its input.
        ASSERT_TRUE(dat.Save(48, Folder.Path() + "c.dat"));
        Folder.WriteFile("raw.bin", "raw bytes");
    }
    std::string Path(const char* name) const { return Folder.Path() + name; }
    TTempFolder Folder;
};

TEST_F(QxpackTest, BadNumbersAreRefused)
{
    struct Row {
        std::string Level, Block, Says;
    };
    // Says tells which of the two arguments must be blamed. Level 5 is accepted further down, so
    // "+5" is refused for its sign alone.
    for (const Row& row : {Row{"x", "0", "the level"}, Row{"10", "0", "the level"}, Row{"+5", "0", "the level"},
                           Row{"5", "65536", "the block size"}, Row{"5", "-1", "the block size"}}) {
        SCOPED_TRACE(row.Level + " " + row.Block);
        const TToolRun run =
            RunTool(Folder, DUSKMARCH_QXPACK, {"pack", Path("raw.bin"), Path("out.qx"), row.Level, row.Block});
        EXPECT_EQ(run.Exit, 2);
        EXPECT_NE(run.Err.find(row.Says), std::string::npos) << run.Err;
        EXPECT_FALSE(Exists(Path("out.qx")));
    }
    // Has to come after the loop: it creates out.qx, which every refused row requires to be
    // absent.
    const TToolRun run = RunTool(Folder, DUSKMARCH_QXPACK, {"pack", Path("raw.bin"), Path("out.qx"), "5", "1"});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_TRUE(Exists(Path("out.qx")));
}

TEST_F(QxpackTest, FailedWritesAreReported)
{
    // Standard output that takes nothing (writing there can't replace it).
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"list", Path("c.dat")}, std::vector<std::string>{"dump", Path("c.dat"), "Entry"},
          std::vector<std::string>{"pack", Path("raw.bin"), Path("p.qx")}}) {
        SCOPED_TRACE(args[0]);
        // Every write to /dev/full fails for lack of space. The pack command's file goes to p.qx
        // in the folder, so its failure has to come from the text it prints.
        const TToolRun run = RunTool(Folder, DUSKMARCH_QXPACK, args, "/dev/full");
        EXPECT_EQ(run.Exit, 1);
        EXPECT_NE(run.Err.find("No space left on device"), std::string::npos) << run.Err;
    }
    // Output files in a folder that isn't there.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"dump", Path("c.dat"), "Entry", Path("none/e.bin")},
          std::vector<std::string>{"unpack", Path("raw.bin"), Path("none/u.bin")},
          std::vector<std::string>{"pack", Path("raw.bin"), Path("none/p.qx")}}) {
        SCOPED_TRACE(args[0]);
        const TToolRun run = RunTool(Folder, DUSKMARCH_QXPACK, args);
        // The folder "none" is never created, so opening the output fails. For unpack the input
        // was never packed, yet the error expected is still the one about writing.
        EXPECT_EQ(run.Exit, 1);
        EXPECT_NE(run.Err.find("can't write"), std::string::npos) << run.Err;
        EXPECT_NE(run.Err.find("No such file or directory"), std::string::npos) << run.Err;
    }

    // The same commands with somewhere to write succeed.
    TToolRun run = RunTool(Folder, DUSKMARCH_QXPACK, {"dump", Path("c.dat"), "Entry"});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    // An exact match: a dump to standard output may add nothing to the entry's ten bytes.
    EXPECT_EQ(run.Out, "0123456789");
    run = RunTool(Folder, DUSKMARCH_QXPACK, {"list", Path("c.dat")});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_NE(run.Out.find("Entry"), std::string::npos);
}

} // namespace
