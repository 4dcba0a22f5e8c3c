/*
 * Records a run's keyboard, mouse and typed text to disk, and feeds a recording back into GUI_Keys
 * and GUI_Input in place of the real devices. InitInputRecorder picks the mode from the
 * parameters, and InputRecorderTick then does one frame's work for it. Keys and mouse go into a
 * binary record, a head with the screen size followed by blocks of changes, while typed text goes
 * line by line into a script file beside it. Keys and mouse are replayed by engine time, text by
 * frame number. Everything works on the one InputRecorderState.
 */
#include "screens/front/Duskmarch_InputRecorder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "model/Support.h"
#include "platform/os/OS.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/front/Duskmarch_InputRecorderState.h"
#include "screens/front/Duskmarch_Replay.h"
#include "screens/front/Duskmarch_Startup.h"

TInputRecorderState InputRecorderState;

uint8_t InputRecorderMode()
{
    return InputRecorderState.Mode;
}

namespace {

const char* const DefaultRecordName = "Duskmarch.replay";

// The recorder's word on a file it can't use: the file as the system writes
// paths, the system's reason, and how the game goes on without it.
void TellUnusableFile(const char* what, const std::string& path, int error, const char* outcome)
{
    std::fprintf(stderr, "Input recorder: %s \"%s\" (%s); %s\n", what, OS_ShownPath(path).c_str(),
                 SystemReason(error).c_str(), outcome);
}

// Appends the value low byte first, whatever the machine's own order: 0x01020304 goes out as 04 03
// 02 01. GetInt32 is the exact reverse, so the two must change together.
void PutInt32(std::vector<uint8_t>& out, int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(bits >> shift));
}

int32_t GetInt32(const uint8_t* data)
{
    uint32_t bits = 0;
    // From the highest byte down, so that data[0] ends up as the lowest; the caller has to make
    // sure that four bytes are there.
    for (int i = 3; i >= 0; --i)
        bits = (bits << 8) | data[i];
    return static_cast<int32_t>(bits);
}

bool SameKeys(const std::array<TGUI_KeyState, GUI_KEY_COUNT>& a, const std::array<TGUI_KeyState, GUI_KEY_COUNT>& b)
{
    // Both the comparison below and the record's layout treat the key array as plain bytes, three
    // to a key; a larger key state would break the files already recorded.
    static_assert(sizeof(TGUI_KeyState) == 3, "a key state is three bytes in the record");
    return std::memcmp(a.data(), b.data(), sizeof(TGUI_KeyState) * GUI_KEY_COUNT) == 0;
}

// Grows an array in whole steps, so that appending rarely allocates.
template <typename T> T& AppendSlot(std::vector<T>& items, int32_t& count)
{
    // The count, not the vector's size, says how many items are valid. FlushInputRecord sets only
    // the count back to 0, so the slots are reused and may still hold old values: the caller must
    // fill the whole item. The returned reference lasts until the next growth.
    if (count >= static_cast<int32_t>(items.size()))
        items.resize(items.size() + InputRecordGrowth);
    return items[count++];
}

void WriteRecordBytes(const std::vector<uint8_t>& bytes)
{
    if (InputRecorderState.RecordFile == INVALID_HANDLE_VALUE || bytes.empty())
        return;
    // Written is the recorder's own end of file. Seeking to it each time means a block starts
    // right after the bytes counted so far, wherever the file position stands.
    if (OS_SeekFile(InputRecorderState.RecordFile, InputRecorderState.Written, 0) < 0)
        return;
    InputRecorderState.Written +=
        OS_WriteFile(InputRecorderState.RecordFile, bytes.data(), static_cast<int64_t>(bytes.size()));
}

void CloseRecordFile()
{
    // The handles are closed only when open and marked invalid afterwards, so a second call does
    // nothing and later writes are skipped.
    if (InputRecorderState.RecordFile != INVALID_HANDLE_VALUE)
        OS_CloseHandle(InputRecorderState.RecordFile);
    InputRecorderState.RecordFile = INVALID_HANDLE_VALUE;
    if (InputRecorderState.TextFile != INVALID_HANDLE_VALUE)
        OS_CloseHandle(InputRecorderState.TextFile);
    InputRecorderState.TextFile = INVALID_HANDLE_VALUE;
}

// Added to the record's full name, extension included: "Duskmarch.replay" gets
// "Duskmarch.replay.text".
const char* const TextFileExtension = ".text";

void WriteTextLine(const std::string& line)
{
    if (InputRecorderState.TextFile == INVALID_HANDLE_VALUE)
        return;
    const std::string bytes = line + "\n";
    OS_WriteFile(InputRecorderState.TextFile, bytes.data(), static_cast<int64_t>(bytes.size()));
}

// Recording: the text typed since the last frame goes out with the frame's
// number.
void CaptureText()
{
    if (!GUI_Input.TypedText.empty())
        WriteTextLine(ScriptTextLine(ReplayFrameNumber(), GUI_Input.TypedText));
}

// Replay: the typed text of a recording, when it has any; a text file that
// can't be read is reported and left out.
void ReadReplayTexts(const std::string& path)
{
    std::vector<uint8_t> bytes;
    // A recording without a readable text file still replays its keys and mouse.
    if (!OS_ReadWholeFile(path, bytes))
        return;
    std::vector<TScriptStep> steps;
    std::string error;
    if (!ParseReplayScript(std::string(bytes.begin(), bytes.end()), steps, error)) {
        std::fprintf(stderr, "Input recorder: \"%s\": %s; the replay runs without typed text\n",
                     OS_ShownPath(path).c_str(),
                     error.c_str());
        return;
    }
    // Other kinds of step and frame numbers below 1 are dropped. The sort that follows is what
    // ReplayFrame's binary search relies on, and being stable it keeps several texts of one frame
    // in the order they had in the file.
    for (const TScriptStep& step : steps)
        if (step.Op == TScriptOp::Text && step.AtFrame > 0)
            InputRecorderState.ReplayTexts.push_back({step.AtFrame, step.Text});
    std::stable_sort(InputRecorderState.ReplayTexts.begin(), InputRecorderState.ReplayTexts.end(),
                     [](const TReplayText& a, const TReplayText& b) { return a.Frame < b.Frame; });
}

// Replay: the frame takes the recorded keys and mouse in force at its time;
// whatever the real devices did in between is overwritten.
void ReplayFrame()
{
    const int32_t now = GUI_Now();
    // Before the first recorded change nothing is in force, the lookup gives null and the current
    // keys stay as they are; the mouse below is treated the same way.
    if (const TInputKeyFrame* keys = RecordedKeysAt(InputRecorderState.ReplayRecord, now))
        GUI_Keys = keys->Keys;
    if (const TInputMouseSample* mouse = RecordedMouseAt(InputRecorderState.ReplayRecord, now)) {
        GUI_SetClientPoint(mouse->X, mouse->Y);
        GUI_Input.Wheel = mouse->Wheel;
    }
    const int32_t frame = ReplayFrameNumber();
    auto it = std::lower_bound(InputRecorderState.ReplayTexts.begin(), InputRecorderState.ReplayTexts.end(), frame,
                               [](const TReplayText& text, int32_t f) { return text.Frame < f; });
    // Text belongs to exactly one frame, unlike keys and mouse, which hold until the next change.
    // With texts at frames 3, 7, 7 and 9, frame 7 gets both of its texts joined and frame 8 gets
    // an empty string, so real typing is dropped too.
    GUI_Input.TypedText.clear();
    for (; it != InputRecorderState.ReplayTexts.end() && it->Frame == frame; ++it)
        GUI_Input.TypedText += it->Text;
}

} // namespace

// Closes the files and puts every setting back to its start value. Input captured since the last
// flush is discarded here, not written.
void ShutdownInputRecorder()
{
    CloseRecordFile();
    InputRecorderState.Mode = InputRecorderOff;
    InputRecorderState.RecordName.clear();
    InputRecorderState.LastFlush = 0;
    InputRecorderState.Interval = 1000;
    InputRecorderState.Written = 0;
    InputRecorderState.ReplayScreenWidth = 0;
    InputRecorderState.ReplayScreenHeight = 0;
    InputRecorderState.KeyFrames.clear();
    InputRecorderState.KeyFrameCount = 0;
    InputRecorderState.MouseSamples.clear();
    InputRecorderState.MouseSampleCount = 0;
    InputRecorderState.ReplayRecord = {};
    InputRecorderState.ReplayTexts.clear();
}

void InitInputRecorder(const std::vector<std::string>& parameters)
{
    // Resetting first lets a second call start clean, and leaves the recorder off on each early
    // return below that comes before a mode is set.
    ShutdownInputRecorder();
    if (parameters.empty())
        return;
    const std::string verb = LowerCaseStr(parameters[0]);
    const bool record = verb == "gamerecord";
    if (!record && verb != "gamereplay")
        return;
    InputRecorderState.RecordName = parameters.size() > 1 ? parameters[1] : DefaultRecordName;
    // A recording goes where the program may write; a replay reads it from
    // there, else from beside the program.
    std::string path = ProgramWriteFolder(ExePath) + InputRecorderState.RecordName;
    if (!record && !FileExistsMask(path))
        path = ExePath + InputRecorderState.RecordName;

    if (record) {
        // Started anew: an older, longer recording must not leave its tail
        // behind the new blocks.
        errno = 0;
        InputRecorderState.RecordFile = OS_CreateFileWrite(path);
        if (InputRecorderState.RecordFile == INVALID_HANDLE_VALUE) {
            TellUnusableFile("cannot write", path, errno, "the game runs without recording");
        } else {
            // Cleared before the call so that a reason left over from an earlier failure isn't
            // reported for this file.
            errno = 0;
            InputRecorderState.TextFile = OS_CreateFileWrite(path + TextFileExtension);
            if (InputRecorderState.TextFile == INVALID_HANDLE_VALUE)
                TellUnusableFile("cannot write", path + TextFileExtension, errno,
                                 "the recording keeps no typed text");
            WriteTextLine(ScriptHead);
        }
        InputRecorderState.Mode = InputRecorderRecording;
        return;
    }

    std::vector<uint8_t> bytes;
    errno = 0;
    if (!OS_ReadWholeFile(path, bytes)) {
        TellUnusableFile("cannot read", path, errno, "the game runs without replay");
        return;
    }
    std::string warning;
    if (!ReadInputRecord(bytes.data(), bytes.size(), InputRecorderState.ReplayRecord, warning)) {
        std::fprintf(stderr, "Input recorder: \"%s\" is not a record; the game runs without replay\n",
                     OS_ShownPath(path).c_str());
        InputRecorderState.ReplayRecord = {};
        return;
    }
    if (!warning.empty())
        std::fprintf(stderr, "Input recorder: \"%s\": %s\n", OS_ShownPath(path).c_str(), warning.c_str());
    ReadReplayTexts(path + TextFileExtension);
    InputRecorderState.ReplayScreenWidth = InputRecorderState.ReplayRecord.ScreenWidth;
    InputRecorderState.ReplayScreenHeight = InputRecorderState.ReplayRecord.ScreenHeight;
    // Set last, so that a file that can't be read or isn't a record leaves the recorder off.
    InputRecorderState.Mode = InputRecorderReplaying;
}

// Takes the recorded size only if the screen holds it in both directions, otherwise gives up the
// replay and leaves the size alone. A 1280 x 720 recording on 1920 x 1080 runs at 1280 x 720; on
// 1024 x 768 the width falls short and the mode goes off. InitInputRecorder must have run before.
void ApplyReplayScreenSize(int32_t& screenWidth, int32_t& screenHeight)
{
    if (InputRecorderState.Mode != InputRecorderReplaying)
        return;
    if (screenWidth >= InputRecorderState.ReplayScreenWidth && screenHeight >= InputRecorderState.ReplayScreenHeight) {
        screenWidth = InputRecorderState.ReplayScreenWidth;
        screenHeight = InputRecorderState.ReplayScreenHeight;
        return;
    }
    InputRecorderState.Mode = InputRecorderOff;
}

void CaptureInput()
{
    const int32_t now = GUI_Now();
    // Only changes are stored. The count is 0 again after each block written, so the next capture
    // stores the full state even if nothing changed, and blocks don't depend on comparisons with
    // earlier ones.
    if (InputRecorderState.KeyFrameCount == 0 ||
        !SameKeys(InputRecorderState.KeyFrames[InputRecorderState.KeyFrameCount - 1].Keys, GUI_Keys)) {
        TInputKeyFrame& frame = AppendSlot(InputRecorderState.KeyFrames, InputRecorderState.KeyFrameCount);
        frame.Time = now;
        frame.Keys = GUI_Keys;
    }
    if (InputRecorderState.MouseSampleCount == 0 ||
        InputRecorderState.MouseSamples[InputRecorderState.MouseSampleCount - 1].X != GUI_Input.ClientX ||
        InputRecorderState.MouseSamples[InputRecorderState.MouseSampleCount - 1].Y != GUI_Input.ClientY ||
        InputRecorderState.MouseSamples[InputRecorderState.MouseSampleCount - 1].Wheel != GUI_Input.Wheel) {
        AppendSlot(InputRecorderState.MouseSamples, InputRecorderState.MouseSampleCount) = {now, GUI_Input.ClientX,
                                                                                  GUI_Input.ClientY, GUI_Input.Wheel};
    }
}

void FlushInputRecord(bool forced)
{
    const int32_t now = GUI_Now();
    std::vector<uint8_t> bytes;
    // A LastFlush of 0 means that the head is not written yet. This call writes the screen size
    // alone; the samples already captured stay in memory and go out with the next block.
    if (InputRecorderState.LastFlush == 0) {
        InputRecorderState.LastFlush = now;
        PutInt32(bytes, RenderSettings.ScreenWidth);
        PutInt32(bytes, RenderSettings.ScreenHeight);
        WriteRecordBytes(bytes);
        return;
    }
    // Compared as a difference: engine times stay far from wrapping, but a
    // sum could.
    if (!forced && static_cast<int64_t>(now) - InputRecorderState.LastFlush <= InputRecorderState.Interval)
        return;
    InputRecorderState.LastFlush = now;
    // The 8 bytes are the two counts, four bytes each, that precede the key frames and the mouse
    // samples.
    bytes.reserve(8 + static_cast<size_t>(InputRecorderState.KeyFrameCount) * InputKeyFrameSize +
                  static_cast<size_t>(InputRecorderState.MouseSampleCount) * InputMouseSampleSize);
    PutInt32(bytes, InputRecorderState.KeyFrameCount);
    for (int32_t i = 0; i < InputRecorderState.KeyFrameCount; ++i) {
        PutInt32(bytes, InputRecorderState.KeyFrames[i].Time);
        const auto* keys = reinterpret_cast<const uint8_t*>(InputRecorderState.KeyFrames[i].Keys.data());
        bytes.insert(bytes.end(), keys, keys + GUI_KEY_COUNT * 3);
    }
    PutInt32(bytes, InputRecorderState.MouseSampleCount);
    for (int32_t i = 0; i < InputRecorderState.MouseSampleCount; ++i) {
        PutInt32(bytes, InputRecorderState.MouseSamples[i].Time);
        PutInt32(bytes, InputRecorderState.MouseSamples[i].X);
        PutInt32(bytes, InputRecorderState.MouseSamples[i].Y);
        PutInt32(bytes, InputRecorderState.MouseSamples[i].Wheel);
    }
    WriteRecordBytes(bytes);
    InputRecorderState.KeyFrameCount = 0;
    InputRecorderState.MouseSampleCount = 0;
}

void InputRecorderTick()
{
    if (InputRecorderState.Mode == InputRecorderRecording) {
        // Capturing comes before the flush so that a block written in this frame includes the
        // frame's own input.
        CaptureInput();
        CaptureText();
        FlushInputRecord(false);
    } else if (InputRecorderState.Mode == InputRecorderReplaying) {
        ReplayFrame();
    }
}

// Rebuilds the record from the file's bytes. False means there isn't even a complete head; a
// damaged end still gives true, with the whole blocks before it and a warning. A head without
// blocks is valid and gives an empty record.
bool ReadInputRecord(const uint8_t* data, size_t size, TInputRecord& record, std::string& warning)
{
    record = {};
    warning.clear();
    if (data == nullptr || size < static_cast<size_t>(InputRecordHeadSize))
        return false;
    record.ScreenWidth = GetInt32(data);
    record.ScreenHeight = GetInt32(data + 4);
    size_t at = InputRecordHeadSize;
    while (at < size) {
        // Counts come from the file: each is checked against what is left
        // before anything is read or reserved.
        const size_t blockStart = at;
        // Reads a count and accepts it only if that many items fit in the remaining bytes. With
        // 100 bytes left after the count and items of 16 bytes, 6 passes (96) and 7 fails (112).
        // The product is taken in 64 bits so that a huge count can't wrap around to a small size.
        auto readCount = [&](size_t itemSize, int32_t& count) {
            if (size - at < 4)
                return false;
            count = GetInt32(data + at);
            at += 4;
            return count >= 0 && static_cast<uint64_t>(count) * itemSize <= size - at;
        };
        int32_t keyCount = 0;
        if (!readCount(InputKeyFrameSize, keyCount)) {
            // Going back to the block's start leaves at below size, which is how the check after
            // the loop knows that the end was cut off.
            at = blockStart;
            break;
        }
        const size_t keysAt = at;
        at += static_cast<size_t>(keyCount) * InputKeyFrameSize;
        int32_t mouseCount = 0;
        if (!readCount(InputMouseSampleSize, mouseCount)) {
            at = blockStart;
            break;
        }
        // Nothing is stored until both counts have passed, so a block cut off in its mouse part
        // doesn't leave its keys behind in the record.
        for (int32_t i = 0; i < keyCount; ++i) {
            const uint8_t* frame = data + keysAt + static_cast<size_t>(i) * InputKeyFrameSize;
            TInputKeyFrame& key = record.KeyFrames.emplace_back();
            key.Time = GetInt32(frame);
            std::memcpy(key.Keys.data(), frame + 4, GUI_KEY_COUNT * 3);
        }
        for (int32_t i = 0; i < mouseCount; ++i) {
            const uint8_t* sample = data + at + static_cast<size_t>(i) * InputMouseSampleSize;
            record.MouseSamples.push_back(
                {GetInt32(sample), GetInt32(sample + 4), GetInt32(sample + 8), GetInt32(sample + 12)});
        }
        at += static_cast<size_t>(mouseCount) * InputMouseSampleSize;
        ++record.Blocks;
    }
    if (at < size)
        warning = "the record ends inside a block; it replays up to the last whole block";
    return true;
}

// Finds the last change at or before the time; the frames must be in ascending time order. With
// changes at 100, 250 and 400, time 300 gives the one at 250, time 250 gives that same one, and
// time 50 gives null. The pointer leads into the record and is good only while its key frames stay
// unchanged.
const TInputKeyFrame* RecordedKeysAt(const TInputRecord& record, int32_t time)
{
    const auto it = std::upper_bound(record.KeyFrames.begin(), record.KeyFrames.end(), time,
                                     [](int32_t t, const TInputKeyFrame& frame) { return t < frame.Time; });
    return it == record.KeyFrames.begin() ? nullptr : &*(it - 1);
}

const TInputMouseSample* RecordedMouseAt(const TInputRecord& record, int32_t time)
{
    // The same search as for the keys: the first sample later than the time, then one step back.
    const auto it = std::upper_bound(record.MouseSamples.begin(), record.MouseSamples.end(), time,
                                     [](int32_t t, const TInputMouseSample& sample) { return t < sample.Time; });
    return it == record.MouseSamples.begin() ? nullptr : &*(it - 1);
}
