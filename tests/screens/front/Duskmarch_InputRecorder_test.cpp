/*
 * Runs the input recorder on a clock the tests move by hand and checks both directions: live key,
 * mouse and typed input captured into a file, and such a file played back over the live input. A
 * test picks the mode by handing command-line words to InitInputRecorder, sets the GUI's globals,
 * ticks a frame, then looks at the bytes on disk or at the input the tick left behind. Input has
 * to be set before its frame's tick, and a record holds its latest frames only after a forced
 * flush, since ticks write blocks at intervals.
 */
#include "screens/front/Duskmarch_InputRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/front/Duskmarch_InputRecorderState.h"
#include "screens/front/Duskmarch_Replay.h"
#include "tests/support/TestSupport.h"

namespace {

// Kept at file scope because FakeClock has no parameter through which it could reach the fixture;
// SetUp puts it back to 0 so times do not carry over between tests.
int32_t FakeNow = 0;

// Ignores its argument, so a caller gets the same time until a test moves FakeNow.
int32_t FakeClock(bool)
{
    return FakeNow;
}

// A recorder set up in a temporary program folder, with the GUI's clock under
// the test's control.
class InputRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Record names given on the command line are looked up beside the program, so pointing
        // ExePath into Folder keeps the files of these tests in the temporary folder.
        SavedExePath = ExePath;
        ExePath = Folder.ProgramPath();
        Processor.TimeSource = FakeClock;
        GUI_Keys = {};
        GUI_Input = {};
        GUI_ResetInput(&Processor);
        FakeNow = 0;
    }
    void TearDown() override
    {
        // The recorder closes while ExePath and Folder still stand. Null then takes the place of
        // Processor, a fixture member that is destroyed soon after this.
        ShutdownInputRecorder();
        Replay_Reset();
        GUI_ResetInput(nullptr);
        ExePath = SavedExePath;
    }

    // One frame of the recorder at a time.
    void Frame(int32_t now)
    {
        FakeNow = now;
        InputRecorderTick();
    }

    std::string Record(const std::string& name) const { return Folder.ReadFile(name); }

    TTempFolder Folder;
    TGUI_Processor Processor{"InputRecorderTest"};
    std::string SavedExePath;
};

int32_t Int32At(const std::string& bytes, size_t at)
{
    // Copied rather than cast, as a value in the file need not lie on a four-byte boundary. The
    // offset is not checked: at + 4 must stay within bytes.
    int32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Bytes one block takes: a four-byte count before the key frames and another before the mouse
// samples, which makes the 8, then 16 bytes for a mouse sample. A block with nothing captured is
// thus still 8 bytes long.
size_t BlockSize(int32_t keyFrames, int32_t mouseSamples)
{
    return 8 + static_cast<size_t>(keyFrames) * InputKeyFrameSize + static_cast<size_t>(mouseSamples) * 16;
}

TEST_F(InputRecorderTest, CommandLineChoosesModeAndFile)
{
    // Eight zero bytes make the shortest valid record: a head for a 0 x 0 screen and no blocks.
    Folder.WriteFile("old.rec", std::string(8, '\0'));
    struct Row {
        std::vector<std::string> Parameters;
        uint8_t Mode;
        std::string Name;
    } rows[] = {
        {{}, InputRecorderOff, ""},
        {{"other"}, InputRecorderOff, ""},
        {{"GAMERECORD"}, InputRecorderRecording, "Duskmarch.replay"},
        {{"gamerecord", "x.rec"}, InputRecorderRecording, "x.rec"},
        {{"gamereplay", "missing.rec"}, InputRecorderOff, "missing.rec"},
        {{"GameReplay", "old.rec"}, InputRecorderReplaying, "old.rec"},
    };
    // The mode word matches in either case. A replay whose file is missing ends up off but keeps
    // the name it was asked for. No frame is ticked here, yet both recordings must leave their
    // files behind.
    for (const Row& row : rows) {
        const std::string first = row.Parameters.empty() ? "(none)" : row.Parameters[0];
        InitInputRecorder(row.Parameters);
        EXPECT_EQ(InputRecorderState.Mode, row.Mode) << first;
        EXPECT_EQ(InputRecorderState.RecordName, row.Name) << first;
        ShutdownInputRecorder();
    }
    EXPECT_TRUE(std::filesystem::exists(Folder.Path() + "Duskmarch.replay"))
        << "gamerecord alone writes the default file";
    EXPECT_TRUE(std::filesystem::exists(Folder.Path() + "x.rec"));
}

TEST_F(InputRecorderTest, WritesHeadThenBlocksOfChangedFrames)
{
    // The size has to be set before the first tick, whose flush writes it as the head.
    RenderSettings.ScreenWidth = 1280;
    RenderSettings.ScreenHeight = 1024;
    InitInputRecorder({"gamerecord", "golden.rec"});

    Frame(100); // captured; the flush writes the head only
    Frame(116); // nothing changed: nothing added
    GUI_Keys['A'].Down = 1;
    Frame(132);  // a key frame, no mouse sample
    Frame(1100); // the interval has not passed yet
    // The interval counts from the flush at 100 and must be exceeded: 1100 - 100 = 1000 is not
    // enough, 1101 - 100 = 1001 is.
    Frame(1101); // block 1: key frames 100 and 132, mouse sample 100
    GUI_SetClientPoint(40, 30);
    Frame(1117); // the first frame after a flush: one of each again
    FakeNow = 1200;
    // Only 99 have passed since the flush at 1101, so without the forcing argument this block
    // would not be written yet.
    FlushInputRecord(true); // block 2: {1117}, {1117}
    FlushInputRecord(true); // block 3: nothing captured, both counts still written
    // Later tests in the same program count on a 0 x 0 screen in the head.
    RenderSettings = {};

    // Read while the recorder is still running, so a flush must have brought its bytes to the disk
    // by the time it returns.
    const std::string bytes = Record("golden.rec");
    ASSERT_EQ(bytes.size(), 8 + BlockSize(2, 1) + BlockSize(1, 1) + BlockSize(0, 0));
    EXPECT_EQ(Int32At(bytes, 0), 1280);
    EXPECT_EQ(Int32At(bytes, 4), 1024);
    // The head takes 8 bytes and the key frame count 4, so the first key frame starts at 12.
    const size_t frame0 = 12;
    const size_t frame1 = frame0 + InputKeyFrameSize;
    const size_t mouse1 = frame1 + InputKeyFrameSize + 4;
    const size_t block2 = mouse1 + 16;
    // Within a key frame the time takes 4 bytes and a key 3, its Down byte first: 'A' is 65, so
    // its byte lies at 4 + 195 = 199.
    const size_t keyA = 4 + 'A' * 3;
    EXPECT_EQ(Int32At(bytes, 8), 2);
    EXPECT_EQ(Int32At(bytes, frame0), 100);
    EXPECT_EQ(bytes[frame0 + keyA], 0);
    EXPECT_EQ(Int32At(bytes, frame1), 132);
    EXPECT_EQ(bytes[frame1 + keyA], 1);
    EXPECT_EQ(Int32At(bytes, mouse1 - 4), 1);
    EXPECT_EQ(Int32At(bytes, mouse1), 100);
    EXPECT_EQ(Int32At(bytes, block2), 1);
    EXPECT_EQ(Int32At(bytes, block2 + 4), 1117);
    const size_t mouse2 = block2 + 4 + InputKeyFrameSize + 4;
    EXPECT_EQ(Int32At(bytes, mouse2), 1117);
    EXPECT_EQ(Int32At(bytes, mouse2 + 4), 40);
    EXPECT_EQ(Int32At(bytes, mouse2 + 8), 30);
    EXPECT_EQ(Int32At(bytes, mouse2 + 16), 0);
    EXPECT_EQ(Int32At(bytes, mouse2 + 20), 0);
}

TEST_F(InputRecorderTest, ShorterRecordingLeavesNoOldTail)
{
    auto recordFor = [&](int32_t frames) {
        InitInputRecorder({"gamerecord", "again.rec"});
        for (int32_t i = 1; i <= frames; ++i) {
            // Down alternates 1, 0, 1, so no frame equals the one before it and each must add a
            // key frame.
            GUI_Keys['W'].Down = static_cast<uint8_t>(i % 2);
            Frame(i * 300);
        }
        FlushInputRecord(true);
        ShutdownInputRecorder();
    };
    recordFor(20);
    const size_t longSize = Record("again.rec").size();
    // The clock runs back here from 6000 to 300, and the same file is opened again; a tail left
    // from the first run would show up as extra key frames or a warning.
    recordFor(3);
    const std::string bytes = Record("again.rec");
    ASSERT_LT(bytes.size(), longSize);
    TInputRecord record;
    std::string warning;
    ASSERT_TRUE(ReadInputRecord(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), record, warning));
    EXPECT_EQ(warning, "");
    EXPECT_EQ(record.KeyFrames.size(), 3u);
}

TEST_F(InputRecorderTest, ReaderKeepsWholeBlocksAndRefusesNoHead)
{
    InitInputRecorder({"gamerecord", "r.rec"});
    // Frames fall at 700, 1400, 2100 and 2800. The first flush writes the head, the one at 2100
    // writes a block, and the forced flush writes the frame of 2800 as a second, so there is a
    // whole block left when the last is cut.
    for (int32_t i = 1; i <= 4; ++i) {
        GUI_SetClientPoint(i, i);
        Frame(i * 700);
    }
    FlushInputRecord(true);
    ShutdownInputRecorder();
    const std::string whole = Record("r.rec");
    auto read = [](const std::string& bytes, TInputRecord& record, std::string& warning) {
        return ReadInputRecord(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), record, warning);
    };
    TInputRecord full;
    std::string warning;
    ASSERT_TRUE(read(whole, full, warning));
    ASSERT_EQ(warning, "");
    ASSERT_GE(full.Blocks, 2);

    // The bytes are little-endian: 2147483647 here and -1 below. Either must be refused before it
    // is used as a size, and the head alone still counts as read.
    std::string hugeCount = whole.substr(0, 8) + std::string("\xff\xff\xff\x7f", 4);
    std::string negativeCount = whole.substr(0, 8) + std::string("\xff\xff\xff\xff", 4);
    struct Row {
        const char* What;
        std::string Bytes;
        bool Read;
        bool Warned;
        int32_t Blocks;
    } rows[] = {
        {"empty", "", false, false, 0},
        {"half a head", whole.substr(0, 5), false, false, 0},
        {"head only", whole.substr(0, 8), true, false, 0},
        {"cut inside the last block", whole.substr(0, whole.size() - 3), true, true, full.Blocks - 1},
        {"a count beyond the data", hugeCount, true, true, 0},
        {"a negative count", negativeCount, true, true, 0},
    };
    for (const Row& row : rows) {
        TInputRecord record;
        EXPECT_EQ(read(row.Bytes, record, warning), row.Read) << row.What;
        EXPECT_EQ(!warning.empty(), row.Warned) << row.What;
        EXPECT_EQ(record.Blocks, row.Blocks) << row.What;
    }
}

// What the recorder says of a file names it as the system writes paths, the
// folder as given and the name as typed.
TEST_F(InputRecorderTest, MessagesNameTheFileAsTheSystemWritesIt)
{
    // Three bytes are less than a head, while the next file has a whole head and one byte of a
    // count. The directory taken.rec cannot be opened as a file for writing.
    Folder.WriteFile("bad.rec", "xyz");
    Folder.WriteFile("cut.rec", std::string(8, '\0') + "\x01");
    Folder.WriteFile("typed.rec", std::string(8, '\0'));
    Folder.WriteFile("typed.rec.text", "not a script\n");
    std::filesystem::create_directory(Folder.Path() + "taken.rec");
    struct Row {
        std::vector<std::string> Parameters;
        std::string Named; // the file as the message must name it
        const char* Says;
    } rows[] = {
        {{"gamereplay", "bad.rec"}, "bad.rec", "is not a record"},
        {{"gamereplay", "cut.rec"}, "cut.rec", "ends inside a block"},
        {{"gamereplay", "typed.rec"}, "typed.rec.text", "without typed text"},
        {{"gamerecord", "taken.rec"}, "taken.rec", "cannot write"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Parameters[1]);
        ::testing::internal::CaptureStderr();
        // Only the messages of the start are captured; shutting down comes after the text is
        // taken.
        InitInputRecorder(row.Parameters);
        const std::string said = ::testing::internal::GetCapturedStderr();
        ShutdownInputRecorder();
        EXPECT_NE(said.find(row.Says), std::string::npos) << said;
        EXPECT_NE(said.find("\"" + Folder.Path() + row.Named + "\""), std::string::npos) << said;
        EXPECT_EQ(said.find('\\'), std::string::npos) << said;
    }
}

TEST_F(InputRecorderTest, ReplayFeedsRecordedInputByFrameTime)
{
    InitInputRecorder({"gamerecord", "play.rec"});
    Frame(1000);
    GUI_Keys[VK_ESCAPE].Down = 1;
    GUI_SetClientPoint(200, 150);
    Frame(1500);
    GUI_Keys[VK_ESCAPE].Down = 0;
    GUI_Input.Wheel = 120;
    Frame(2600);
    FlushInputRecord(true);
    ShutdownInputRecorder();
    GUI_ResetInput(&Processor);

    InitInputRecorder({"gamereplay", "play.rec"});
    ASSERT_EQ(InputRecorderState.Mode, InputRecorderReplaying);
    int32_t width = 800;
    int32_t height = 600;
    ApplyReplayScreenSize(width, height); // no renderer while recording: 0 x 0 fits
    EXPECT_EQ(InputRecorderState.Mode, InputRecorderReplaying);

    // The latest record at or before the frame's time is in force: 1700 shows the state of 1500,
    // and 9000 keeps that of 2600. Before the first record, at 999, nothing is checked.
    struct Row {
        int32_t Now;
        uint8_t Escape;
        int32_t X;
        int32_t Wheel;
    } rows[] = {{999, 0, 0, 0}, {1000, 0, 0, 0}, {1700, 1, 200, 0}, {2600, 0, 200, 120}, {9000, 0, 200, 120}};
    for (const Row& row : rows) {
        GUI_Keys[VK_ESCAPE].Down = 7; // real input is overwritten once a record is in force
        Frame(row.Now);
        if (row.Now < 1000)
            continue;
        EXPECT_EQ(GUI_Keys[VK_ESCAPE].Down, row.Escape) << row.Now;
        EXPECT_EQ(GUI_Input.ClientX, row.X) << row.Now;
        EXPECT_EQ(GUI_Input.Wheel, row.Wheel) << row.Now;
    }
}

TEST_F(InputRecorderTest, ReplayNeedsAScreenAtLeastTheRecordedSize)
{
    // Width and height are little-endian: 0x0320 is 800 and 0x0258 is 600.
    std::string head(8, '\0');
    head[0] = static_cast<char>(0x20); // 800
    head[1] = static_cast<char>(0x03);
    head[4] = static_cast<char>(0x58); // 600
    head[5] = static_cast<char>(0x02);
    Folder.WriteFile("size.rec", head);
    struct Row {
        int32_t Width, Height;
        uint8_t Mode;
        int32_t NewWidth, NewHeight;
    } rows[] = {{1024, 768, InputRecorderReplaying, 800, 600},
                {800, 600, InputRecorderReplaying, 800, 600},
                {799, 600, InputRecorderOff, 799, 600},
                {1024, 599, InputRecorderOff, 1024, 599}};
    // A larger screen is brought down to the recorded size. One short by a single pixel either way
    // switches the replay off and leaves the size alone.
    for (const Row& row : rows) {
        InitInputRecorder({"gamereplay", "size.rec"});
        int32_t width = row.Width;
        int32_t height = row.Height;
        ApplyReplayScreenSize(width, height);
        EXPECT_EQ(InputRecorderState.Mode, row.Mode) << row.Width << "x" << row.Height;
        EXPECT_EQ(width, row.NewWidth);
        EXPECT_EQ(height, row.NewHeight);
    }
}

} // namespace

TEST_F(InputRecorderTest, TypedTextReplaysInTheFrameItWasTyped)
{
    Replay_Begin(); // counts the frames
    InitInputRecorder({"gamerecord", "t.rec"});
    // Frames 1 and 3 have no text and so get no line in the file; the quotes are there to be
    // escaped, and the last letter to be written as two UTF-8 bytes.
    const std::u16string typed[] = {u"", u"Ab \"c\"", u"", u"\u0416"};
    for (int32_t f = 1; f <= 4; ++f) {
        // The hook moves the frame count on before the tick, so text is filed under the frame's
        // number and not its time.
        GUI_FrameStartHook();
        GUI_Input.TypedText = typed[f - 1];
        Frame(f * 20);
        GUI_Input.TypedText.clear();
    }
    FlushInputRecord(true);
    ShutdownInputRecorder();
    EXPECT_EQ(Record("t.rec.text"), "DMRP 1\nat 2 text \"Ab \\\"c\\\"\"\nat 4 text \"\xd0\x96\"\n");

    // Counting must start again at 1, or the lines for frames 2 and 4 would not meet their frames.
    Replay_Reset();
    Replay_Begin();
    InitInputRecorder({"gamereplay", "t.rec"});
    ASSERT_EQ(InputRecorderState.Mode, InputRecorderReplaying);
    for (int32_t f = 1; f <= 5; ++f) {
        GUI_FrameStartHook();
        GUI_Input.TypedText = u"real typing is not replayed";
        Frame(f * 20);
        // Recorded text replaces live typing even where it is empty, as in frames 1 and 3, and
        // also in frame 5, past the end of the record.
        EXPECT_TRUE(GUI_Input.TypedText == (f <= 4 ? typed[f - 1] : u"")) << "frame " << f;
    }
    ShutdownInputRecorder();

    // A text file that is no script: the replay runs on without typed text.
    Folder.WriteFile("t.rec.text", "not a script\n");
    ::testing::internal::CaptureStderr();
    InitInputRecorder({"gamereplay", "t.rec"});
    const std::string warning = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(InputRecorderState.Mode, InputRecorderReplaying);
    EXPECT_TRUE(InputRecorderState.ReplayTexts.empty());
    EXPECT_NE(warning.find("line 1"), std::string::npos) << warning;
    Replay_Reset();
}
