/*
 * Checks the run options, the replay script parser, the run digest and the PNG writer against
 * tables and hand-made bytes, then plays whole scripts through the real message queue. The table
 * tests call one function per row and compare its result with the row. The run tests share a
 * fixture whose RunScript writes a script to a temporary folder, starts the replay and turns
 * messages and GUI frames by hand until a quit message comes. A hook records the input each frame
 * sees, so a test can say in which frame a key or click arrived. The run options, folders and
 * window are process-wide state, so tests that change them put them back for the next one.
 */
#include "screens/front/Duskmarch_Replay.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <sstream>
#include <thread>

#include "engine/QX9_System.h"
#include "engine/QX9_System_Window.h"
#include "model/Support.h"
#include "model/save/SavedGame.h"
#include "platform/os/OS.h"
#include "render/gui/QX9_GUI.h"
#include "render/resources/QX9_Render_Png.h"
#include "screens/front/Duskmarch_InputRecorder.h"
#include "tests/support/TestSupport.h"

namespace {

// ---------------------------------------------------------------------------
// Options

TEST(ReplayOptionsTest, CommandLineTable)
{
    // One command line and what must come out of it. Words that are not options go on to the
    // recorder in their order with the options taken out: "gamereplay --seed 4294967295 r.rec"
    // leaves "gamereplay r.rec". A script alone brings a 20 ms frame step, but an explicit
    // --frame-ms wins even when it stands before --script, as the row with 16 shows. Seeded is
    // kept apart from Seed because 0 is a legal seed: "--seed=0" differs from no seed only in that
    // flag.
    struct Row {
        std::vector<std::string> Parameters;
        std::vector<std::string> Recorder;
        std::string Script;
        int32_t FrameMs;
        bool Seeded;
        uint32_t Seed;
        std::string Shots;
        bool StartupTimes;
    } rows[] = {
        {{}, {}, "", 0, false, 0, "shots", false},
        {{"gamerecord", "x.rec"}, {"gamerecord", "x.rec"}, "", 0, false, 0, "shots", false},
        {{"--script", "a.dmrp"}, {}, "a.dmrp", 20, false, 0, "shots", false},
        {{"--frame-ms", "16", "--script", "a"}, {}, "a", 16, false, 0, "shots", false},
        {{"--frame-ms=33"}, {}, "", 33, false, 0, "shots", false},
        {{"gamereplay", "--seed", "4294967295", "r.rec"},
         {"gamereplay", "r.rec"},
         "",
         0,
         true,
         4294967295u,
         "shots",
         false},
        {{"--seed=0", "--shots", "out/pics", "--startup-times"}, {}, "", 0, true, 0, "out/pics", true},
    };
    for (const Row& row : rows) {
        TRunOptions options;
        std::string error;
        const std::string what = ::testing::PrintToString(row.Parameters);
        // Stops the test at the first refused line, since the fields of an unparsed TRunOptions
        // would only add misleading failures.
        ASSERT_TRUE(ParseRunOptions(row.Parameters, options, error)) << what << ": " << error;
        EXPECT_EQ(options.RecorderParameters, row.Recorder) << what;
        EXPECT_EQ(options.ScriptFile, row.Script) << what;
        EXPECT_EQ(options.FrameMs, row.FrameMs) << what;
        EXPECT_EQ(options.Seeded, row.Seeded) << what;
        EXPECT_EQ(options.Seed, row.Seed) << what;
        EXPECT_EQ(options.ShotsFolder, row.Shots) << what;
        EXPECT_EQ(options.StartupTimes, row.StartupTimes) << what;
    }
}

// Numbers are whole decimal words within a range: "20ms" and "0x14" are refused, as are 0 and 1001
// for the frame step and 4294967296, one past the largest 32-bit value, for the seed. Both
// spellings of an option count as the same option, so "--seed 1 --seed=2" is a repeat.
TEST(ReplayOptionsTest, BadOptionsAreRefusedWithTheirReason)
{
    struct Row {
        std::vector<std::string> Parameters;
        const char* Reason;
    } rows[] = {
        {{"--frame-ms"}, "--frame-ms needs a value"}, {{"--frame-ms", "0"}, "bad --frame-ms \"0\""},
        {{"--frame-ms", "1001"}, "bad --frame-ms"},   {{"--frame-ms", "20ms"}, "bad --frame-ms"},
        {{"--frame-ms", "0x14"}, "bad --frame-ms"},   {{"--seed", "-1"}, "bad --seed"},
        {{"--seed", "4294967296"}, "bad --seed"},     {{"--seed", ""}, "bad --seed"},
        {{"--script="}, "--script needs a value"},    {{"--shots"}, "--shots needs a value"},
        {{"--startup-times=yes"}, "takes no value"},  {{"--seed", "1", "--seed=2"}, "--seed is given twice"},
        {{"--fast"}, "unknown option --fast"},        {{"--demo=1"}, "--demo takes no value"},
    };
    for (const Row& row : rows) {
        TRunOptions options;
        // 7 is neither the default 0 nor the script step of 20, so a parser that wrote to the
        // options before it met the bad word would show up below.
        options.FrameMs = 7;
        std::string error;
        const std::string what = ::testing::PrintToString(row.Parameters);
        EXPECT_FALSE(ParseRunOptions(row.Parameters, options, error)) << what;
        // A search inside the message, not a comparison, so a row may give just the part of the
        // reason that matters.
        EXPECT_NE(error.find(row.Reason), std::string::npos) << what << ": " << error;
        EXPECT_EQ(options.FrameMs, 7) << what << ": a refused line changes nothing";
    }
}

// --demo runs the installation's demo script at the script's frame step; its
// screenshots go where the program may write: beside the program, or in the
// user's folder when the program's folder is read-only. --script and --shots
// still choose for themselves.
TEST(ReplayOptionsTest, DemoPlaysTheInstallationsScriptIntoAWritableFolder)
{
    // Two separate temporary folders, so that the resolved path of the screenshots tells which of
    // the two was chosen.
    TTempFolder program, user;
    // Kept because both globals are pointed at the temporary folders, which later tests must not
    // inherit.
    const std::string savedGame = GameFolder, savedUser = UserFolder;
    GameFolder = program.ProgramPath();
    UserFolder = user.ProgramPath();
    struct Row {
        std::vector<std::string> Parameters;
        bool ReadOnly;
        std::string Script; // relative to the program folder, or as given
        std::string Shots;  // real path, or as given
    } const rows[] = {
        {{"--demo"}, false, program.Path() + "Demo/Demo.dmrp", program.Path() + "Demo shots"},
        {{"--demo"}, true, program.Path() + "Demo/Demo.dmrp", user.Path() + "Demo shots"},
        {{"--demo", "--script", "own.dmrp", "--shots", "pics"}, true, "own.dmrp", "pics"},
    };
    for (const Row& row : rows) {
        const std::string what = ::testing::PrintToString(row.Parameters);
        // The folder check is a replaceable function pointer, so a read-only program folder can be
        // played without changing real permissions. The unary plus turns the captureless lambda
        // into a plain function pointer.
        CanWriteProgramFolder = row.ReadOnly ? +[](const std::string&) { return false; } : OS_CanWriteFolder;
        TRunOptions options;
        std::string error;
        ASSERT_TRUE(ParseRunOptions(row.Parameters, options, error)) << what << ": " << error;
        EXPECT_TRUE(options.Demo);
        // --demo sets the frame step already while parsing, before any script file has been filled
        // in.
        EXPECT_EQ(options.FrameMs, ScriptFrameMs) << what;
        // A second step after parsing: it fills in the script and the screenshot folder where the
        // command line left them open. In the last row both were given, so "own.dmrp" and "pics"
        // come through unchanged.
        ApplyDemoOptions(options);
        EXPECT_EQ(OS_ResolvePath(options.ScriptFile), row.Script) << what;
        EXPECT_EQ(OS_ResolvePath(options.ShotsFolder), row.Shots) << what;
    }
    CanWriteProgramFolder = OS_CanWriteFolder;
    GameFolder = savedGame;
    UserFolder = savedUser;
}

// ---------------------------------------------------------------------------
// Scripts

TEST(ReplayScriptTest, ReadsEveryStep)
{
    const std::string text = "DMRP 1\r\n"
                             "# a comment\n"
                             "\n"
                             "frames 3\n"
                             "move 10 20\n"
                             "down right\n"
                             "up left\n"
                             "click NewGame\n"
                             "key down 0x1B\n"
                             "key up esc\n"
                             "press F11\n"
                             "wheel -120\n"
                             "  text \"a \\\"b\\\" \\\\ \\u0009 \xd0\x96\"  \n"
                             "wait-window Main_Menu 50\n"
                             "at 40 shot main_menu\n"
                             "quit";
    std::vector<TScriptStep> steps;
    std::string error;
    ASSERT_TRUE(ParseReplayScript(text, steps, error)) << error;
    // Sixteen lines less the head, the comment and the blank line leave 13 steps. The index loop
    // below relies on this count, since ops has exactly 13 entries.
    ASSERT_EQ(steps.size(), 13u);
    const TScriptOp ops[] = {TScriptOp::Frames, TScriptOp::Move,    TScriptOp::Down,       TScriptOp::Up,
                             TScriptOp::Click,  TScriptOp::KeyDown, TScriptOp::KeyUp,      TScriptOp::Press,
                             TScriptOp::Wheel,  TScriptOp::Text,    TScriptOp::WaitWindow, TScriptOp::Shot,
                             TScriptOp::Quit};
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(steps[i].Op, ops[i]) << "step " << i;
    EXPECT_EQ(steps[0].A, 3);
    EXPECT_EQ(steps[0].Line, 4);
    EXPECT_EQ(steps[1].A, 10);
    EXPECT_EQ(steps[1].B, 20);
    EXPECT_TRUE(steps[2].Right);
    EXPECT_FALSE(steps[3].Right);
    EXPECT_EQ(steps[4].Name, "NewGame");
    // The hexadecimal code 0x1B and the name esc must give the same virtual key.
    EXPECT_EQ(steps[5].A, VK_ESCAPE);
    EXPECT_EQ(steps[6].A, VK_ESCAPE);
    EXPECT_EQ(steps[7].A, VK_F11);
    EXPECT_EQ(steps[8].A, -120);
    EXPECT_EQ(steps[9].Text, u"a \"b\" \\ \t \u0416");
    EXPECT_EQ(steps[10].Name, "Main_Menu");
    EXPECT_EQ(steps[10].A, 50);
    // "at 40" is no step of its own: it sets AtFrame on the step that follows it on the line.
    // Steps without it carry -1, as the quit below does.
    EXPECT_EQ(steps[11].AtFrame, 40);
    EXPECT_EQ(steps[11].Name, "main_menu");
    EXPECT_EQ(steps[11].Line, 15);
    EXPECT_EQ(steps[12].AtFrame, -1);
}

// The map's test steps: the pointer to a thing of the map, and the probe.
TEST(ReplayScriptTest, ReadsTheMapsPointAndProbe)
{
    std::vector<TScriptStep> steps;
    std::string error;
    ASSERT_TRUE(ParseReplayScript("DMRP 1\npoint army 3\npoint building 12\npoint cell 226 208\nprobe map.hover-x\n",
                                  steps, error))
        << error;
    ASSERT_EQ(steps.size(), 4u);
    // The kind of thing is kept in Name and its numbers in A and B. Only a cell takes two numbers;
    // for the others B stays 0.
    const struct {
        TScriptOp Op;
        const char* Name;
        int32_t A, B;
    } want[] = {{TScriptOp::Point, "army", 3, 0},
                {TScriptOp::Point, "building", 12, 0},
                {TScriptOp::Point, "cell", 226, 208},
                {TScriptOp::Probe, "map.hover-x", 0, 0}};
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].Op, want[i].Op) << i;
        EXPECT_EQ(steps[i].Name, want[i].Name) << i;
        EXPECT_EQ(steps[i].A, want[i].A) << i;
        EXPECT_EQ(steps[i].B, want[i].B) << i;
    }
}

TEST(ReplayScriptTest, ErrorsNameTheirLine)
{
    struct Row {
        std::string Text;
        const char* Error;
    } rows[] = {
        {"", "line 1: not a script"},
        {"frames 1\n", "line 1: not a script"},
        {"DMRP 2\nquit\n", "line 1: script version \"2\" is not supported"},
        {"DMRP 1\n\nfly 1\n", "line 3: unknown step \"fly\""},
        {"DMRP 1\nframes\n", "line 2: missing words"},
        {"DMRP 1\nframes 1 2\n", "line 2: too many words"},
        {"DMRP 1\nframes -1\n", "line 2: bad frame count"},
        {"DMRP 1\nmove 10\n", "line 2: missing words"},
        {"DMRP 1\nmove 10 y\n", "line 2: bad position"},
        {"DMRP 1\nmove 40000 1\n", "line 2: bad position"},
        {"DMRP 1\ndown middle\n", "line 2: bad button"},
        {"DMRP 1\nkey press A\n", "line 2: bad key action"},
        {"DMRP 1\npress 256\n", "line 2: bad key"},
        {"DMRP 1\npress F13\n", "line 2: bad key"},
        {"DMRP 1\nwheel 0\n", "line 2: bad wheel delta"},
        {"DMRP 1\ntext abc\n", "line 2: the text must be quoted"},
        {"DMRP 1\ntext \"abc\n", "line 2: a text has no closing quote"},
        {"DMRP 1\ntext \"a\\qb\"\n", "line 2: unknown escape"},
        {"DMRP 1\ntext \"a\\u12\"\n", "line 2: unknown escape"},
        {"DMRP 1\ntext \"\xff\"\n", "line 2: a text is not UTF-8"},
        {"DMRP 1\ntext \"a\"b\n", "line 2: a text must be followed by a blank"},
        {"DMRP 1\nclick \"x\"\n", "line 2: a quoted text is only allowed after \"text\""},
        {"DMRP 1\nwait-window menu 0\n", "line 2: bad frame limit"},
        {"DMRP 1\nshot ../escape\n", "line 2: bad shot name"},
        {"DMRP 1\nshot a/b\n", "line 2: bad shot name"},
        {"DMRP 1\nquit now\n", "line 2: too many words"},
        {"DMRP 1\nat 0 quit\n", "line 2: bad frame \"0\""},
        {"DMRP 1\nat 5\n", "line 2: \"at FRAME\" must be followed by a step"},
        {"DMRP 1\nframes 1\nframes 1\nat x quit\n", "line 4: bad frame"},
        {"DMRP 1\npoint\n", "line 2: missing words"},
        {"DMRP 1\npoint tree 3\n", "line 2: bad thing \"tree\""},
        {"DMRP 1\npoint army x\n", "line 2: bad number"},
        {"DMRP 1\npoint army 3 4\n", "line 2: too many words"},
        {"DMRP 1\npoint cell 3\n", "line 2: missing words"},
        {"DMRP 1\npoint cell 3 -1\n", "line 2: bad number"},
        {"DMRP 1\nprobe ../x\n", "line 2: bad probe name"},
    };
    for (const Row& row : rows) {
        std::vector<TScriptStep> steps;
        std::string error;
        EXPECT_FALSE(ParseReplayScript(row.Text, steps, error)) << row.Text;
        // rfind with position 0 can match only at the start, so this asks whether the message
        // begins with the expected words; what follows them is free.
        EXPECT_EQ(error.rfind(row.Error, 0), 0u) << row.Text << " gave: " << error;
        EXPECT_TRUE(steps.empty()) << row.Text;
    }
}

// ScriptTextLine and ParseReplayScript must be exact inverses, whatever UTF-16 units were typed.
// The hard cases are the lone surrogate halves: they have no valid UTF-8 form and so must be
// carried some other way, such as an escape.
TEST(ReplayScriptTest, TypedTextLinesReadBackExactly)
{
    const std::u16string texts[] = {
        u"plain",
        u"\"quoted\" and \\back\\",
        u"tab\tnew\nline\x7f",
        u"\u0416\u0443\u043a \u00e9",
        u"pair \xD83D\xDE00 end",
        u"lone \xD800 half \xDC00",
    };
    for (const std::u16string& text : texts) {
        const std::string line = ScriptTextLine(1234, text);
        // A step is one line, so the newline in the third text has to be escaped; written raw it
        // would cut the step in two.
        EXPECT_EQ(line.find('\n'), std::string::npos);
        std::vector<TScriptStep> steps;
        std::string error;
        ASSERT_TRUE(ParseReplayScript(std::string(ScriptHead) + "\n" + line + "\n", steps, error)) << line << error;
        ASSERT_EQ(steps.size(), 1u);
        // The frame given to ScriptTextLine comes back through the "at FRAME" prefix.
        EXPECT_EQ(steps[0].AtFrame, 1234);
        EXPECT_EQ(steps[0].Op, TScriptOp::Text);
        EXPECT_TRUE(steps[0].Text == text) << line;
    }
}

// ---------------------------------------------------------------------------
// Digest

TEST(ReplayDigestTest, CoversEachPieceInItsByteOrder)
{
    TReplayDigestInput input;
    input.ScenarioLoaded = true;
    input.World = 0x11223344u;
    input.GameClock = 0x0102030405060708ll;
    input.ActiveWindow = "Main_Menu";
    input.Frames = 321;
    // Deliberately unsorted, so that the expected bytes below also prove that the digest sorts the
    // names itself.
    input.UserFiles = {"b.ini", "Duskmarch_beta.dat", "a.sav"};

    // The same bytes laid out by hand, through zlib's CRC-32.
    std::string bytes("\x44\x33\x22\x11\x08\x07\x06\x05\x04\x03\x02\x01", 12);
    // The zero byte is added by hand because a std::string made from a literal leaves its
    // terminator out.
    bytes += std::string("Main_Menu") + '\0';
    // 321 is 0x141, so its little-endian bytes are 41 01 00 00. The length is passed because the
    // zeros would otherwise end the string after two bytes.
    bytes += std::string("\x41\x01\x00\x00", 4);
    // The sorted order is by byte value, not alphabetical without regard to case: 'D' (0x44) comes
    // before 'a' (0x61).
    for (const char* name : {"Duskmarch_beta.dat", "a.sav", "b.ini"})
        bytes += std::string(name) + '\0';
    const auto expected =
        static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    const uint32_t digest = ReplayDigest(input);
    EXPECT_EQ(digest, expected);
    char text[40];
    // Eight upper-case hexadecimal digits with leading zeros, so the printed line has the same
    // length for any digest.
    std::snprintf(text, sizeof text, "replay-digest %08X", expected);
    EXPECT_EQ(FormatReplayDigest(digest), text);

    // Each piece on its own moves the digest; the files' order does not.
    struct Row {
        // What names the change in a failure, Change makes it on a copy of the input, and Moves
        // says whether the digest must differ afterwards.
        const char* What;
        void (*Change)(TReplayDigestInput&);
        bool Moves;
    } rows[] = {
        {"world", [](TReplayDigestInput& in) { in.World ^= 1; }, true},
        {"clock", [](TReplayDigestInput& in) { in.GameClock += 1; }, true},
        {"window", [](TReplayDigestInput& in) { in.ActiveWindow = "Loading_Window"; }, true},
        {"frames", [](TReplayDigestInput& in) { in.Frames += 1; }, true},
        {"one file more", [](TReplayDigestInput& in) { in.UserFiles.push_back("c.sav"); }, true},
        {"a name split differently",
         [](TReplayDigestInput& in) {
             // Two of the three names run together into one: the digest must depend on where a
             // name ends, not just on which files there are characters for.
             in.UserFiles = {"b.iniDuskmarch_beta.dat", "a.sav"};
         },
         true},
        {"files in another order", [](TReplayDigestInput& in) { std::swap(in.UserFiles[0], in.UserFiles[2]); }, false},
    };
    for (const Row& row : rows) {
        // A fresh copy for each row, so that changes do not add up and a moved digest can be put
        // down to one piece.
        TReplayDigestInput changed = input;
        row.Change(changed);
        EXPECT_EQ(ReplayDigest(changed) != digest, row.Moves) << row.What;
    }

    // Without a scenario the world's digest is not part of it.
    TReplayDigestInput menu = input;
    // Clearing the flag leaves the world's four bytes out, so setting World from 0x11223344 to 0
    // has no effect any more, while the digest still differs from the one with a scenario.
    menu.ScenarioLoaded = false;
    const uint32_t menuDigest = ReplayDigest(menu);
    menu.World = 0;
    EXPECT_EQ(ReplayDigest(menu), menuDigest);
    EXPECT_NE(menuDigest, digest);
}

// ---------------------------------------------------------------------------
// PNG writer

uint32_t Be32(const std::string& bytes, size_t at)
{
    // PNG stores its numbers with the high byte first. Each byte goes through uint8_t because char
    // may be signed: 0x89 would otherwise widen to 0xFFFFFF89 and spoil the higher bytes. The
    // caller must make sure that four bytes are there from "at" on.
    return (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 8) |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3]));
}

// One chunk without its length and CRC: the four-letter type and the payload, which may be empty.
struct TPngChunk {
    std::string Type;
    std::string Data;
};

// Splits a PNG into its chunks, checking the signature and every CRC.
std::vector<TPngChunk> PngChunks(const std::string& png)
{
    std::vector<TPngChunk> chunks;
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    size_t at = 8;
    // A chunk takes 12 bytes besides its data: length, type and CRC of 4 bytes each. The smallest
    // one, with no data, is therefore 12 bytes long.
    while (at + 12 <= png.size()) {
        const uint32_t length = Be32(png, at);
        // A length that runs past the end stops the walk with "at" still on this chunk, so the
        // size check after the loop reports it.
        if (at + 12 + length > png.size())
            break;
        TPngChunk chunk{png.substr(at + 4, 4), png.substr(at + 8, length)};
        // The CRC covers the type and the data but not the length field before them.
        const std::string covered = png.substr(at + 4, 4 + length);
        EXPECT_EQ(Be32(png, at + 8 + length),
                  static_cast<uint32_t>(
                      crc32(0, reinterpret_cast<const Bytef*>(covered.data()), static_cast<uInt>(covered.size()))))
            << chunk.Type;
        chunks.push_back(chunk);
        at += 12 + length;
    }
    // Holds only if the chunks fill the file to its last byte; a cut-off chunk or stray bytes at
    // the end fail here.
    EXPECT_EQ(at, png.size());
    return chunks;
}

TEST(ReplayPngTest, TruecolourImageDecodesToItsPixels)
{
    // 3 x 2 pixels, B G R X, rows 16 bytes apart (4 bytes of padding each).
    const int32_t width = 3, height = 2, pitch = 16;
    // Filled with 0xEE so that padding bytes taken for pixels would give wrong colours. A row uses
    // 12 of its 16 bytes, and the second row starts at byte 16.
    std::vector<uint8_t> pixels(static_cast<size_t>(pitch * height), 0xEE);
    const uint8_t colours[2][3][3] = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
                                      {{10, 20, 30}, {0, 0, 0}, {255, 255, 255}}}; // R G B
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = pixels.data() + y * pitch + x * 4;
            // The table is R G B but the source pixels are B G R X, so red and blue change places
            // here and the writer has to change them back.
            p[0] = colours[y][x][2];
            p[1] = colours[y][x][1];
            p[2] = colours[y][x][0];
            // A value that no colour in the table uses: the fourth byte must not reach the image.
            p[3] = 0x7F;
        }
    const std::string png = PngTruecolourImage(width, height, pixels.data(), pitch);
    const std::vector<TPngChunk> chunks = PngChunks(png);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].Type, "IHDR");
    ASSERT_EQ(chunks[0].Data.size(), 13u);
    EXPECT_EQ(Be32(chunks[0].Data, 0), 3u);
    EXPECT_EQ(Be32(chunks[0].Data, 4), 2u);
    EXPECT_EQ(chunks[0].Data.substr(8), std::string("\x08\x02\x00\x00\x00", 5)); // 8 bits, truecolour
    EXPECT_EQ(chunks[1].Type, "IDAT");
    EXPECT_EQ(chunks[2].Type, "IEND");
    EXPECT_TRUE(chunks[2].Data.empty());

    // Larger than needed on purpose. uncompress takes the buffer size in rawSize and puts the real
    // size there, so a writer that packs too much data is seen too.
    std::vector<uint8_t> raw(64);
    uLongf rawSize = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(chunks[1].Data.data()),
                         static_cast<uLong>(chunks[1].Data.size())),
              Z_OK);
    // Each row is a filter byte and three bytes per pixel: 2 * (1 + 9) = 20 bytes, with no trace
    // of the 16-byte pitch.
    ASSERT_EQ(rawSize, static_cast<uLongf>(height * (1 + width * 3)));
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = raw.data() + y * (1 + width * 3);
        // Filter 0 means the row's bytes are stored as they are, which is why they can be compared
        // with the colours directly.
        EXPECT_EQ(row[0], 0) << "row " << y << " filter";
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(row[1 + x * 3 + c], colours[y][x][c]) << x << "," << y << " channel " << c;
    }
}

TEST(ReplayPngTest, RefusesSizesItCannotDescribe)
{
    // Eight bytes are two pixels, just enough for the one good call at the end.
    const uint8_t pixel[8] = {};
    EXPECT_TRUE(PngTruecolourImage(0, 1, pixel, 4).empty());
    EXPECT_TRUE(PngTruecolourImage(1, 0, pixel, 4).empty());
    // Two pixels need 8 bytes, so a pitch of 4 would make rows overlap.
    EXPECT_TRUE(PngTruecolourImage(2, 1, pixel, 4).empty()) << "a pitch shorter than a row";
    EXPECT_TRUE(PngTruecolourImage(1, 1, nullptr, 4).empty());
    // The pitch fits here, but the rows come to 40000 * 120001 bytes, about 4.8 GB. The size must
    // be refused before any pixel is read, as the buffer holds only eight bytes.
    EXPECT_TRUE(PngTruecolourImage(40000, 40000, pixel, 160000).empty()) << "more than 2 GB of rows";
    EXPECT_FALSE(PngTruecolourImage(2, 1, pixel, 8).empty());
}

// ---------------------------------------------------------------------------
// A run: an offscreen main window, the GUI's frame step and the message
// queue turned by hand, one frame at a time.

struct TSeen {
    // What one frame saw of the clock and the input. ObserveFrame fills the fields by position, so
    // their order here must match its list.
    int32_t Now = 0;
    TGUI_KeyState Escape, A, Left;
    int32_t X = 0, Y = 0, Wheel = 0;
    std::u16string Typed;
};
// One entry for each observed frame, with frame 1 at index 0. Replay_Reset does not touch it, so a
// test that plays a second script clears it itself if it wants to read it.
std::vector<TSeen> Seen;

// Runs as the processor's pre-frame hook and copies the values, because the GUI's globals change
// again with the next frame.
void ObserveFrame()
{
    Seen.push_back({GUI_Now(), GUI_Keys[VK_ESCAPE], GUI_Keys['A'], GUI_Keys[GUI_KEY_LBUTTON], GUI_Input.ClientX,
                    GUI_Input.ClientY, GUI_Input.Wheel, GUI_Input.TypedText});
}

// Gives each test a fresh window, GUI and set of run options, and takes the replay down
// afterwards.
class ReplayRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SavedOptions = RunOptions;
        RunOptions = {};
        // Whatever window an earlier test left is dropped, and its handle and class flag are
        // cleared, so that GetMainWindow below starts from nothing. OpenGL is switched off before
        // that call.
        Window_Shutdown();
        Window_SetOpenGL(false);
        MainWindowHandle = nullptr;
        ClassRegistered = false;
        QX9_GUI_Initialization();
        Processor.Init(64, 48, 1, nullptr);
        Processor.PreFrameHook = ObserveFrame;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no script is run
        // without a window.
        ASSERT_NE(GetMainWindow(), nullptr);
        Seen.clear();
    }
    void TearDown() override
    {
        // The replay goes first, while its window and options still stand; then the globals return
        // to the values other tests expect, OpenGL included.
        Replay_Reset();
        RunOptions = SavedOptions;
        Window_Shutdown();
        Window_SetOpenGL(true);
        MainWindowHandle = nullptr;
        ClassRegistered = false;
        QX9_GUI_Initialization();
    }

    // Runs the script until the program is asked to end (or the frames run
    // out): the exit code the quit carried, -1 without one.
    int32_t RunScript(const std::string& text, int32_t maxFrames = 100)
    {
        // Only these two options are set here, so a seed that a test puts into RunOptions
        // beforehand stays in force.
        RunOptions.ScriptFile = Folder.WriteFile("run.dmrp", text);
        RunOptions.FrameMs = ScriptFrameMs;
        Replay_Begin();
        for (int32_t frame = 0;; ++frame) {
            TMsg msg;
            // The queue is emptied before each frame. Input that the script posts during one frame
            // is therefore dispatched ahead of the next, which gives the delay of one frame that
            // the tests count on.
            while (PeekMessage(msg, true)) {
                if (msg.Message == WM_QUIT)
                    return static_cast<int32_t>(msg.WParam);
                DispatchMessage(msg);
            }
            // Checked after the queue, so a quit posted by the last allowed frame still counts.
            // The limit keeps a script that never ends from hanging the test.
            if (frame == maxFrames)
                return -1;
            GUI_ProcessFrame();
        }
    }

    TTempFolder Folder;
    TGUI_Processor Processor{"ReplayRunTest"};
    TRunOptions SavedOptions;
};

TEST_F(ReplayRunTest, ScriptInputArrivesThroughTheWindowOneFrameLater)
{
    ::testing::internal::CaptureStdout();
    // Frame by frame: frame 1 moves the pointer and presses esc, frame 2 lets esc go, frame 3
    // posts the A key, the text, the wheel and the button. "frames 2" then waits until frame 5,
    // which releases both and quits, so five frames are seen.
    const int32_t code = RunScript("DMRP 1\n"
                                   "move 10 20\n"
                                   "press esc\n"
                                   "key down A\n"
                                   "text \"hi\"\n"
                                   "wheel 240\n"
                                   "down left\n"
                                   "frames 2\n"
                                   "up left\n"
                                   "key up A\n"
                                   "quit\n");
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Replay_ExitCode(), 0);
    EXPECT_EQ(ReplayFrameNumber(), 5);
    ASSERT_EQ(Seen.size(), 5u);
    for (size_t i = 0; i < Seen.size(); ++i) {
        EXPECT_EQ(Seen[i].Now, 20 * static_cast<int32_t>(i + 1)) << "the fixed step, frame " << i + 1;
        // The pointer is in place already in frame 1, the frame that moves it; unlike keys and
        // buttons it does not wait for the queue.
        EXPECT_EQ(Seen[i].X, 10) << "the scripted cursor, frame " << i + 1;
        EXPECT_EQ(Seen[i].Y, 20) << "frame " << i + 1;
    }
    EXPECT_EQ(Seen[0].Escape.Down, 0) << "queued in frame 1, seen from frame 2";
    EXPECT_EQ(Seen[1].Escape.Down, 1);
    EXPECT_EQ(Seen[2].Escape.Down, 0);
    EXPECT_EQ(Seen[2].Escape.Released, 1);
    EXPECT_EQ(Seen[2].A.Down, 0);
    EXPECT_EQ(Seen[3].A.Down, 1);
    EXPECT_EQ(Seen[3].Left.Down, 1);
    EXPECT_EQ(Seen[3].Wheel, 240);
    EXPECT_TRUE(Seen[3].Typed == u"hi");
    // Wheel and typed text belong to a single frame and are gone in the next, while a held button
    // stays down.
    EXPECT_EQ(Seen[4].Wheel, 0);
    EXPECT_TRUE(Seen[4].Typed.empty());
    EXPECT_EQ(Seen[4].Left.Down, 1) << "released in frame 5, seen after it";
    ASSERT_EQ(out.rfind("replay-digest ", 0), 0u) << out;
    // The length leaves room for the digest line and nothing else, so any other output on stdout
    // fails here.
    EXPECT_EQ(out.size(), std::string("replay-digest 01234567\n").size()) << out;

    // The same script again: the same digest.
    Replay_Reset();
    Seen.clear();
    ::testing::internal::CaptureStdout();
    RunScript("DMRP 1\nmove 10 20\npress esc\nkey down A\ntext \"hi\"\nwheel 240\ndown left\nframes 2\nup left\n"
              "key up A\nquit\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), out);
    // The end of the script ends the run as quit does.
    Replay_Reset();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(RunScript("DMRP 1\nframes 3\n"), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout().rfind("replay-digest ", 0), 0u);
    // The script starts in frame 1 and waits three frames, so it ends in frame 4.
    EXPECT_EQ(ReplayFrameNumber(), 4);
}

TEST_F(ReplayRunTest, AFailingStepEndsTheRunWithTwoAndItsLine)
{
    struct Row {
        const char* Script;
        const char* Reason;
    } rows[] = {
        {"DMRP 1\nframes x\n", "line 2: bad frame count"},
        {"DMRP 1\nframes 1\n\nwait-window Main_Menu 3\nquit\n", "script line 4: timeout: window \"Main_Menu\""},
        {"DMRP 1\nclick Start\n", "script line 2: no active window to click \"Start\""},
    };
    for (const Row& row : rows) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int32_t code = RunScript(row.Script);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, 2) << row.Script;
        EXPECT_EQ(Replay_ExitCode(), 2) << row.Script;
        EXPECT_NE(err.find(row.Reason), std::string::npos) << row.Script << " gave: " << err;
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "no digest after a failure: " << row.Script;
        // Clears the failure and its exit code, so that the next row is judged by its own.
        Replay_Reset();
    }
}

TEST_F(ReplayRunTest, TestModeFixesClockSeedsLocalTimeAndSaves)
{
    RunOptions.Seed = 77;
    RunOptions.Seeded = true;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(RunScript("DMRP 1\nframes 3\nquit\n"), 0);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(ReplayFrameNumber(), 4);
    EXPECT_TRUE(SaveWriterSynchronous);
    // Four frames of 20 ms each: the clock follows the frame count, not the time that really
    // passed.
    EXPECT_EQ(GetTimeMs(true), 80);
    RandomizeSeed();
    EXPECT_EQ(RandomSeed, 77u + 4u) << "a time-stamp reseed is the seed plus the frame";
    const TOSLocalTime local = OS_GetLocalTime();
    EXPECT_EQ(local.Year, 2025);
    EXPECT_EQ(local.Month, 1);
    EXPECT_EQ(local.Day, 1);
    EXPECT_EQ(local.Hour, 12);
    EXPECT_EQ(local.Second, 0);
    // The local time is a fixed noon with the replay clock added, so the 80 ms show up here as
    // well.
    EXPECT_EQ(local.Millisecond, 80);
    Replay_Reset();
    EXPECT_FALSE(SaveWriterSynchronous);
    // The hook is global, so a replay left in it would go on acting in later tests.
    EXPECT_EQ(GUI_FrameStartHook, &GUI_EmptyHook);
}

TEST_F(ReplayRunTest, StartupPhasesPrintWholeLinesAndTheMenuEndsTheRun)
{
    StartupPhase("not asked for");
    RunOptions.StartupTimes = true;
    ::testing::internal::CaptureStderr();
    auto phases = [](const char* name) {
        for (int i = 0; i < 200; ++i)
            StartupPhase(name);
    };
    // Two threads print 200 phases each at the same time, so lines that are not written whole
    // would mix. The join comes before the capture is read, or the loader's last lines could be
    // missing.
    std::thread loader(phases, "loader step");
    phases("main thread step");
    loader.join();
    // This name is special: besides its own line it prints the resident size and asks the program
    // to end.
    StartupPhase(StartupPhaseMenuFirstFrame);
    const std::string err = ::testing::internal::GetCapturedStderr();

    std::istringstream lines(err);
    std::string line;
    int32_t count = 0;
    bool resident = false;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string head, name;
        double ms = -1;
        words >> head >> ms;
        // Takes the rest of the line with the blank after the number, hence the leading blank in
        // the names below. If the number was garbled the stream has failed and the name stays
        // empty, which fails the name check.
        std::getline(words, name);
        if (head == "startup-resident") {
            EXPECT_GT(ms, 0) << "megabytes resident at the menu: " << line;
            resident = true;
            continue;
        }
        ++count;
        EXPECT_EQ(head, "startup-phase") << line;
        EXPECT_GE(ms, 0) << line;
        EXPECT_TRUE(name == " loader step" || name == " main thread step" ||
                    name == std::string(" ") + StartupPhaseMenuFirstFrame)
            << line;
    }
    // 200 from each thread and one for the menu; the resident line was skipped before the count.
    EXPECT_EQ(count, 401) << "no line lost or run into another";
    EXPECT_TRUE(resident) << "the menu's first frame says what is resident";
    TMsg msg;
    bool quit = false;
    // Reads the queue to its end instead of stopping at the quit, so no message is left over for
    // the next test.
    while (PeekMessage(msg, true))
        quit |= msg.Message == WM_QUIT;
    EXPECT_TRUE(quit) << "the menu's first frame ends a timing run";
}

} // namespace
