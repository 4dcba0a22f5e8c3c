// Streams, refills and fades, with the clock and the mixer moved by hand.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>

#include <vorbis/vorbisfile.h>

#include "tests/engine/QX9_Sound_TestFixture.h"
#include "tools/SoundFiles.h"

using namespace SoundFiles;

namespace {

// The 16-bit PCM libvorbisfile decodes from an Ogg file held in memory.
std::vector<int16_t> DecodeAll(const std::string& ogg)
{
    // Returns an empty vector when the data cannot be opened, so a caller that checks the size
    // notices the failure.
    TOggSource src;
    src.Data = reinterpret_cast<const uint8_t*>(ogg.data());
    src.Size = int64_t(ogg.size());
    OggVorbis_File f;
    std::vector<int16_t> out;
    if (!OggOpenMemory(&f, &src))
        return out;
    std::vector<int16_t> buffer(4096);
    for (;;) {
        int section = 0;
        // 8192 is the byte size of the 4096-sample buffer. The last arguments ask for
        // little-endian, 2-byte, signed samples. ov_read counts in bytes, hence n / 2 samples
        // below.
        const long n = ov_read(&f, reinterpret_cast<char*>(buffer.data()), 8192, 0, 2, 1, &section);
        // 0 is the end of the stream and a negative value an error. Both end the loop, so a
        // damaged file would give a shortened reference.
        if (n <= 0)
            break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + n / 2);
    }
    ov_clear(&f);
    return out;
}

// True when samples from up to, but not including, to are all zero. The range is cut at the
// vector's size, so size_t(-1) means "to the end", and an empty range counts as silent.
bool Silent(const std::vector<int16_t>& v, size_t from, size_t to)
{
    for (size_t i = from; i < to && i < v.size(); ++i)
        if (v[i] != 0)
            return false;
    return true;
}

// Largest absolute sample in each window of n samples.
std::vector<int> Peaks(const std::vector<int16_t>& v, size_t n)
{
    std::vector<int> peaks;
    // A last window shorter than n is dropped, and n must be above 0 for the loop to advance. With
    // stereo output at 44,100 Hz, n = 8820 is 4410 frames, or 100 ms.
    for (size_t at = 0; at + n <= v.size(); at += n) {
        int p = 0;
        for (size_t i = at; i < at + n; ++i)
            p = std::max(p, std::abs(int(v[i])));
        peaks.push_back(p);
    }
    return peaks;
}

// Adds a ready-made tone stream to the offline device and hand-moved clock of SoundTest. Nothing
// is mixed and no time passes unless a test calls Render, Run or Sound_Update.
class SoundStreamTest : public SoundTest {
protected:
    // A stream of a stereo 44,100 Hz sine of the given length.
    int32_t OpenTone(double seconds, const std::string& name = "tone.ogg", int channels = 2, int rate = 44100)
    {
        const std::string file =
            Write(name, EncodeOgg(Sine(channels, rate, int(seconds * rate), 440.0, 0.6), channels, rate));
        // EXPECT is used here because the ASSERT macros only work in functions that return void.
        // After a failed opening the test goes on with whatever id was set.
        int32_t id = 0;
        EXPECT_EQ(Sound_OpenStream(file, id, 1), 0);
        EXPECT_GT(id, 0);
        return id;
    }
};

} // namespace

// Opening only registers the stream and keeps its file open. Format and length stay unknown until
// the first play reads them and closes the file handle.
TEST_F(SoundStreamTest, OpenRegistersAndFirstPlayDecodes)
{
    const int32_t id = OpenTone(1.5);
    const TGlobalSound& s = GlobalSounds[id];
    EXPECT_TRUE(s.Streamed);
    EXPECT_EQ(s.StreamKind, STREAM_KIND_OGG);
    EXPECT_EQ(s.DataSize, 0);
    EXPECT_NE(s.FileHandle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(s.Buffer, nullptr);
    EXPECT_EQ(StreamScratch.size(), size_t(StreamBufferSize));
    // Sizes are in bytes. Stereo 16-bit sound at 44,100 Hz takes 176,400 bytes a second, so the
    // buffer holds 705,600 bytes or 4 seconds, and the threshold below is 1 second.
    EXPECT_EQ(StreamBufferSize, 44100 * 2 * 8);
    EXPECT_EQ(RefillThreshold, 44100 * 2 * 2);

    Sound_SetVolume(id, 1000); // no channel yet: only stored
    EXPECT_EQ(s.Volume, 1000);
    Sound_Play(id, true, false);
    EXPECT_EQ(s.FileHandle, INVALID_HANDLE_VALUE);
    // 1.5 s are 66,150 frames of 4 bytes each: the decoded length, not the size of the Ogg file.
    EXPECT_EQ(s.DataSize, 66150 * 4);
    EXPECT_EQ(s.Channels, 2);
    EXPECT_EQ(s.Rate, 44100);
    EXPECT_EQ(s.Bits, 16);
    EXPECT_EQ(s.Channel, 1);
    EXPECT_TRUE(StreamPlaying(id));
    EXPECT_EQ(BufferVolume(ChannelBuffer(id)), -35); // the channel takes the sound's volume

    // Starts at -1 so that the check for 0 proves the call wrote the id. A file that isn't there
    // is reported by id 0 alone: the return value is 0 as on success, and no error text is left.
    int32_t missing = -1;
    EXPECT_EQ(Sound_OpenStream(Missing("none.ogg"), missing, 1), 0);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(GetEngineErrorText(), "");
}

// Opening accepts these 500 bytes and gives an id, so the failure surfaces only at the first play.
// The fixture's fatal stop hook throws TSoundFatalStop, which lets the test observe the stop and
// go on.
TEST_F(SoundStreamTest, AnUndecodableStreamStopsAtItsFirstPlay)
{
    int32_t id = 0;
    const std::string bad = Write("bad.ogg", std::string(500, 'z'));
    Sound_OpenStream(bad, id, 1);
    ASSERT_GT(id, 0);
    EXPECT_THROW(Sound_Play(id, true, false), TSoundFatalStop);
    EXPECT_EQ(GetEngineErrorText(), "\n\rov_open_callbacks(" + bad + ") -> OGG DECODING ERROR!");
}

TEST_F(SoundStreamTest, AStreamWithADamagedLengthGetsNoId)
{
    // The last granule position of an Ogg stream tells its length in samples. The same bytes are
    // opened again undamaged below, to show that only the changed length causes the refusal.
    const std::string good = EncodeOgg(Sine(2, 44100, 4410, 300), 2, 44100, 0.6f, true);
    int32_t id = -1;
    EXPECT_EQ(Sound_OpenStream(Write("damaged.ogg", WithLastGranule(good, INT64_MAX)), id, 1), 0);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(Sound_OpenStream(Write("good.ogg", good), id, 1), 0);
    EXPECT_GT(id, 0);
    EXPECT_EQ(GetEngineErrorText(), "");
}

// The sample rate is read from the file's header: a rate no buffer plays
// makes the stream undecodable, refused when it is opened, and stopped at its
// first play when the header was damaged after the opening.
TEST_F(SoundStreamTest, ADamagedSampleRateIsRefused)
{
    const std::string good = EncodeOgg(Sine(2, 44100, 4410, 300), 2, 44100);
    // 192,000 is the highest rate accepted and 192,001 the first refused. The last two values have
    // the top bit set, so they would turn negative if the rate were handled as a signed 32-bit
    // number.
    struct Row {
        uint32_t rate;
        bool opens;
    } rows[] = {{1, true},           {192000, true},      {192001, false},
                {0x7FFFFFFF, false}, {0x80000000, false}, {0xFFFFFFFF, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rate);
        int32_t id = -1;
        EXPECT_EQ(Sound_OpenStream(Write("rate.ogg", WithSampleRate(good, row.rate)), id, 1), 0);
        EXPECT_EQ(id > 0, row.opens);
    }
    EXPECT_EQ(GetEngineErrorText(), "");

    int32_t id = 0;
    const std::string file = Write("later.ogg", good);
    Sound_OpenStream(file, id, 1);
    ASSERT_GT(id, 0);
    // The file is replaced between opening and playing. The first play works from what the file
    // holds now, so the rate has to be checked there again and not just at the opening.
    Write("later.ogg", WithSampleRate(good, 400000));
    EXPECT_THROW(Sound_Play(id, true, false), TSoundFatalStop);
    EXPECT_EQ(GetEngineErrorText(), "\n\rov_open_callbacks(" + file + ") -> OGG DECODING ERROR!");
}

// Compares the mixed output with an independent decoding of the same bytes, then checks that the
// channel is given back after the end.
TEST_F(SoundStreamTest, PlaysTheDecodedTrackAndStopsAfterItsEnd)
{
    const std::string ogg = EncodeOgg(Sine(2, 44100, 66150, 440.0, 0.6), 2, 44100);
    int32_t id = 0;
    Sound_OpenStream(Write("t.ogg", ogg), id, 1);
    Sound_SetGroupVolume(1, 1000);
    Sound_SetVolume(id, 1000);
    Sound_Play(id, true, false);
    // Update in the same frame: a freshly primed buffer is full, not empty.
    Sound_Update();
    const std::vector<int16_t> reference = DecodeAll(ogg);
    ASSERT_EQ(reference.size(), 66150u * 2);

    int32_t stoppedAt = -1;
    std::vector<int16_t> out;
    // Each turn is one 50 ms frame, so stoppedAt is exact to 50 ms. The limit of 3000 ms ends the
    // loop if the stream never stops.
    for (int32_t t = 0; t < 3000 && stoppedAt < 0; t += 50) {
        auto part = Run(50, 50);
        out.insert(out.end(), part.begin(), part.end());
        if (!StreamPlaying(id))
            stoppedAt = t + 50;
    }
    // Not cut early; stopped within one refill interval (passes come every
    // 250 ms and more, in 50 ms frames) after the end.
    EXPECT_GE(stoppedAt, 1500);
    // A pass needs more than 250 ms since the last one. In 50 ms frames that comes to 300 ms, the
    // longest the stop can lag behind the end.
    EXPECT_LE(stoppedAt, 1500 + 300);
    // Everything heard up to the end is the track, at the volume's gain.
    const float gain = DSound_VolumeToGain(-35);
    for (size_t i = 0; i < reference.size(); i += 97)
        ASSERT_NEAR(out[i], reference[i] * gain, 1.0) << "sample " << i;
    // Between the end of the track and the stop, the buffer must give silence, not a repeat of
    // older data.
    EXPECT_TRUE(Silent(out, reference.size(), out.size()));
    EXPECT_FALSE(StreamBuffers[1].InUse);
    EXPECT_FALSE(BufferPlaying(StreamBuffers[1].Buffer));
    EXPECT_TRUE(Silent(Run(500), 0, size_t(-1)));
}

TEST_F(SoundStreamTest, ALoopingStreamKeepsPlayingPastItsEnd)
{
    // Half a second is 88,200 bytes, so the first filling of the 4-second buffer already wraps
    // round the track eight times. Playing six seconds also makes the later refills wrap.
    const int32_t id = OpenTone(0.5);
    Sound_SetVolume(id, 1000);
    Sound_Play(id, true, true);
    const auto out = Run(6000);
    EXPECT_TRUE(StreamPlaying(id));
    // Every 100 ms of the six seconds carries the tone.
    for (int p : Peaks(out, 8820))
        ASSERT_GT(p, 10000);
}

TEST_F(SoundStreamTest, RestartOnAReusedChannelStartsWithTheTrack)
{
    // Leaves channel 1 stopped in the middle of its buffer, holding a's sound. The next stream on
    // it must begin at its own first sample, with nothing of a to be heard.
    const int32_t a = OpenTone(6.0, "a.ogg");
    const std::string ogg = EncodeOgg(Sine(2, 44100, 44100, 1000.0, 0.7), 2, 44100);
    int32_t b = 0;
    Sound_OpenStream(Write("b.ogg", ogg), b, 1);
    Sound_SetVolume(a, 1000);
    Sound_SetVolume(b, 1000);
    Sound_Play(a, true, true);
    Run(1300);
    Sound_Stop(a);
    EXPECT_GT(BufferCursor(StreamBuffers[1].Buffer), 0u); // Stop keeps the cursor

    Sound_Play(b, true, false);
    ASSERT_EQ(GlobalSounds[b].Channel, 1); // the free channel of the same format
    const std::vector<int16_t> reference = DecodeAll(ogg);
    // Rendered without Sound_Update, so this is purely what Sound_Play put into the buffer. Every
    // sample is compared, because a wrong cursor or leftover data would show right at the start.
    const auto out = Render(2000);
    const float gain = DSound_VolumeToGain(-35);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], reference[i] * gain, 1.0) << "sample " << i;
}

TEST_F(SoundStreamTest, StopAndPlayResumesOnWholeBuffers)
{
    const int32_t id = OpenTone(20.0);
    Sound_SetVolume(id, 1000);
    Sound_Play(id, true, false);
    Run(5000);
    const int64_t pos = GlobalSounds[id].StreamPos;
    Sound_Stop(id);
    EXPECT_FALSE(StreamPlaying(id));
    // The position is rounded down to a whole buffer. With buffers of 705,600 bytes, a position of
    // 1,000,000 would resume at 705,600, so part of the track is heard again and none is skipped.
    EXPECT_EQ(GlobalSounds[id].ResumePos, pos - pos % StreamBufferSize);
    EXPECT_EQ(GlobalSounds[id].ResumePos % StreamBufferSize, 0);
    Sound_Play(id, false, false);
    EXPECT_TRUE(StreamPlaying(id));
    EXPECT_EQ(BufferCursor(ChannelBuffer(id)), 0u);
    // Resuming fills one whole buffer at once, so the read position is already one buffer past the
    // resume point while the cursor is still at 0.
    EXPECT_EQ(GlobalSounds[id].StreamPos, pos - pos % StreamBufferSize + StreamBufferSize);
    // The resumed stream still plays to its end and stops.
    for (int i = 0; i < 40 && StreamPlaying(id); ++i)
        Run(1000, 50);
    EXPECT_FALSE(StreamPlaying(id));
    // A stop of a stopped stream changes nothing.
    const int64_t resume = GlobalSounds[id].ResumePos;
    Sound_Stop(id);
    EXPECT_EQ(GlobalSounds[id].ResumePos, resume);
}

TEST_F(SoundStreamTest, PlayWithoutRestartOnAPlayingStreamOnlyTakesTheLoopFlag)
{
    const int32_t id = OpenTone(2.0);
    Sound_Play(id, true, false);
    Run(500);
    // No audio is mixed and no time passes between these readings and the next play. Any change in
    // cursor or position would therefore come from Sound_Play itself.
    const uint32_t cursor = BufferCursor(ChannelBuffer(id));
    const int64_t pos = GlobalSounds[id].StreamPos;
    Sound_Play(id, false, true);
    EXPECT_TRUE(GlobalSounds[id].Loop);
    EXPECT_EQ(BufferCursor(ChannelBuffer(id)), cursor);
    EXPECT_EQ(GlobalSounds[id].StreamPos, pos);
    Sound_Play(id, true, true); // with restart: primed again from the cursor 0
    EXPECT_EQ(BufferCursor(ChannelBuffer(id)), 0u);
    EXPECT_EQ(GlobalSounds[id].ResumePos, 0);
}

TEST_F(SoundStreamTest, ChannelsPlayInTheFormatOfTheirSound)
{
    // The two streams differ in both rate and channel count, so neither can use the other's
    // channel as it stands.
    const int32_t a = OpenTone(2.0, "a.ogg", 2, 44100);
    const int32_t b = OpenTone(2.0, "b.ogg", 1, 22050);
    Sound_SetVolume(a, 1000);
    Sound_SetVolume(b, 1000);
    Sound_Play(a, true, false);
    Run(200);
    Sound_Stop(a);
    // The free channel is of another format: b gets a channel of its own.
    Sound_Play(b, true, false);
    ASSERT_EQ(GlobalSounds[b].Channel, 2);
    EXPECT_EQ(StreamBuffers[2].Rate, 22050);
    EXPECT_EQ(StreamBuffers[2].Channels, 1);
    // 0.1 s of output takes 0.1 s of the track: 2205 mono frames.
    Render(4410);
    // The cursor counts bytes of the buffer's own format, not of the device's: 2205 mono frames of
    // 2 bytes are 4410 bytes.
    EXPECT_EQ(BufferCursor(StreamBuffers[2].Buffer), 2205u * 2);
    Sound_Play(a, true, false);
    EXPECT_EQ(GlobalSounds[a].Channel, 1);
}

TEST_F(SoundStreamTest, AFreeChannelOfAnotherFormatIsRemade)
{
    Init(1, 8000, false); // small channel buffers
    const std::string file = Write("x.ogg", EncodeOgg(Sine(1, 8000, 4000, 300.0), 1, 8000));
    std::vector<int32_t> ids;
    // Fills all channels but the last with 8,000 Hz streams. Once they are stopped, there are free
    // channels, but none made so far fits the 16,000 Hz stream opened next.
    for (int i = 0; i < STREAM_CHANNEL_COUNT - 1; ++i) {
        int32_t id = 0;
        Sound_OpenStream(file, id, 1);
        Sound_Play(id, true, true);
        ids.push_back(id);
    }
    for (int32_t id : ids)
        Sound_Stop(id);
    const int32_t other = OpenTone(1.0, "y.ogg", 1, 16000);
    Sound_SetVolume(other, 1000);
    Sound_Play(other, true, false);
    ASSERT_EQ(GlobalSounds[other].Channel, 1);
    EXPECT_EQ(StreamBuffers[1].Rate, 16000);
    Render(800); // 0.1 s at the device's 8,000 Hz
    // 0.1 s at 16,000 Hz is 1600 frames, or 3200 bytes. A channel still running at 8,000 Hz would
    // have moved only half as far.
    EXPECT_EQ(BufferCursor(StreamBuffers[1].Buffer), 1600u * 2);

    // The first sound's channel was remade meanwhile: it gets its format back.
    Sound_Stop(other);
    Sound_Play(ids[0], true, true);
    EXPECT_EQ(GlobalSounds[ids[0]].Channel, 1);
    EXPECT_EQ(StreamBuffers[1].Rate, 8000);
    EXPECT_TRUE(StreamPlaying(ids[0]));
}

TEST_F(SoundStreamTest, AllChannelsBusyTheNewStreamTakesTheLast)
{
    Init(1, 8000, false); // small channel buffers
    const std::string file = Write("t.ogg", EncodeOgg(Sine(1, 8000, 4000, 300.0), 1, 8000));
    std::vector<int32_t> ids;
    // Opens one sound more than there are channels. Opening takes no channel, so all of them get
    // an id.
    for (int i = 0; i <= STREAM_CHANNEL_COUNT; ++i) {
        int32_t id = 0;
        Sound_OpenStream(file, id, 1);
        ASSERT_GT(id, 0);
        ids.push_back(id);
    }
    for (int i = 0; i < STREAM_CHANNEL_COUNT; ++i) {
        Sound_Play(ids[i], true, true);
        // Channels are numbered from 1 and handed out in order, so ids[i] sits on channel i + 1.
        // The checks below rely on this.
        ASSERT_EQ(GlobalSounds[ids[i]].Channel, i + 1);
    }
    const int32_t last = ids[STREAM_CHANNEL_COUNT - 1];
    const int32_t newcomer = ids[STREAM_CHANNEL_COUNT];
    Sound_Play(newcomer, true, true);
    EXPECT_EQ(GlobalSounds[newcomer].Channel, STREAM_CHANNEL_COUNT);
    EXPECT_EQ(StreamBuffers[STREAM_CHANNEL_COUNT].SoundId, newcomer);
    EXPECT_TRUE(StreamPlaying(newcomer));
    // The old sound may still name this channel, so StreamPlaying also compares the channel's
    // SoundId with the id asked for.
    EXPECT_FALSE(StreamPlaying(last));

    // The sound that lost the channel no longer controls it.
    Sound_Stop(last);
    EXPECT_TRUE(StreamPlaying(newcomer));
    Sound_SetVolume(last, 0);
    Sound_SetVolume(newcomer, 1000);
    EXPECT_EQ(BufferVolume(StreamBuffers[STREAM_CHANNEL_COUNT].Buffer), -35);

    // It takes a free channel once there is one.
    Sound_Stop(ids[4]);
    Sound_Play(last, true, true);
    // ids[4] was playing on channel 5, which its stop has just freed.
    EXPECT_EQ(GlobalSounds[last].Channel, 5);
    EXPECT_TRUE(StreamPlaying(last));
}

TEST_F(SoundStreamTest, TheStreamPositionOutgrows32Bits)
{
    const int32_t id = OpenTone(1.0);
    Sound_SetVolume(id, 1000);
    Sound_Play(id, true, true);
    Run(300);
    Sound_Stop(id);
    // As after some three and a half hours of looping.
    const int64_t start = (int64_t(1) << 31) / StreamBufferSize * StreamBufferSize;
    // The resume position must be a whole number of buffers. 2^31 / 705,600 is 3043 in whole
    // numbers, which gives 2,147,140,800, only 342,848 bytes below 2^31. The first filling after
    // the play already crosses the limit.
    GlobalSounds[id].ResumePos = start;
    // Played without restart, as a restart would set the position back to 0.
    Sound_Play(id, false, true);
    const auto out = Run(8000);
    EXPECT_GT(GlobalSounds[id].StreamPos, int64_t(1) << 31);
    EXPECT_TRUE(StreamPlaying(id));
    for (int p : Peaks(out, 8820))
        ASSERT_GT(p, 10000);
}

// ---------------------------------------------------------------------------
// Fades

TEST_F(SoundStreamTest, AFadeInStartsAStoppedStreamAndRampsItsVolume)
{
    const int32_t id = OpenTone(10.0);
    const int32_t start = SoundTestNow;
    Sound_AddFade(start, 2000, 0, 1000, id);
    // The volume follows from the time passed since the start, not from the number of updates: 500
    // ms of 2000 give 1000 * 500 / 2000 = 250. At 1 ms the same sum is 0 in whole numbers, yet the
    // started sound is expected at 1.
    const struct {
        int32_t at, volume;
        bool fading;
    } rows[] = {
        {0, 0, true}, // not started: the start time must have passed
        {1, 1, true}, // started, restart and loop, at 1
        {500, 250, true},    {1000, 500, true}, {1500, 750, true}, {2000, 1000, true}, // the last moment of the fade
        {2001, 1000, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.at);
        SoundTestNow = start + r.at;
        Sound_Update();
        EXPECT_EQ(GlobalSounds[id].Volume, r.volume);
        EXPECT_EQ(FadeList.Next != nullptr, r.fading);
        // A waiting fade is only in the list. The sound points to it from its start until it is
        // done.
        EXPECT_EQ(GlobalSounds[id].Fade != nullptr, r.fading && r.at > 0);
        if (r.at > 0) {
            EXPECT_TRUE(StreamPlaying(id));
            EXPECT_TRUE(GlobalSounds[id].Loop);
            EXPECT_EQ(BufferVolume(ChannelBuffer(id)), Sound_VolumeToDecibels(r.volume, 1000));
        }
    }
}

TEST_F(SoundStreamTest, AFadeOutStopsTheSoundAtItsEnd)
{
    const int32_t id = OpenTone(10.0);
    Sound_SetVolume(id, 1000);
    Sound_Play(id, true, true);
    Sound_AddFade(SoundTestNow, 2000, 1000, 0, id);
    Run(1000);
    // One 20 ms step changes the volume by 1000 * 20 / 2000 = 10, which is the tolerance allowed
    // here.
    EXPECT_NEAR(GlobalSounds[id].Volume, 500, 10);
    EXPECT_TRUE(StreamPlaying(id));
    Run(1100);
    EXPECT_EQ(GlobalSounds[id].Volume, 0);
    EXPECT_FALSE(StreamPlaying(id));
    EXPECT_EQ(FadeList.Next, nullptr);
    EXPECT_EQ(GlobalSounds[id].Fade, nullptr);
}

TEST_F(SoundStreamTest, FadesAreKeptInStartOrder)
{
    // The ids need not belong to opened sounds, because Sound_Update is never called and only the
    // list is examined. Fades with equal starts keep the order in which they were added, so 6
    // comes after 3.
    Sound_AddFade(500, 10, 0, 1, 1);
    Sound_AddFade(500, 10, 0, 1, 2);
    Sound_AddFade(500, 10, 0, 1, 3);
    Sound_AddFade(100, 10, 0, 1, 4);
    Sound_AddFade(900, 10, 0, 1, 5);
    Sound_AddFade(500, 10, 0, 1, 6);
    Sound_AddFade(1, 1, 1, 1, 0); // no sound: nothing
    std::vector<int32_t> order;
    for (TSoundFade* f = FadeList.Next; f; f = f->Next) {
        order.push_back(f->SoundId);
        // Holds for the first entry too: its Prev leads back to the list head, FadeList, whose
        // Next it is.
        EXPECT_EQ(f->Prev->Next, f);
    }
    EXPECT_EQ(order, (std::vector<int32_t>{4, 1, 2, 3, 6, 5}));
}

TEST_F(SoundStreamTest, ANewFadeTakesOverFromTheReachedVolume)
{
    const int32_t id = OpenTone(10.0);
    Sound_SetVolume(id, 1000);
    Sound_Play(id, true, true);
    const int32_t start = SoundTestNow;
    Sound_AddFade(start, 2000, 1000, 0, id);
    SoundTestNow = start + 1000;
    Sound_Update();
    EXPECT_EQ(GlobalSounds[id].Volume, 500);
    // The given start volume of 0 is not used, because another fade is running on this sound.
    // Beginning at 0 would make an audible jump from 450.
    Sound_AddFade(start + 1000, 2000, 0, 1000, id);
    SoundTestNow = start + 1100;
    // Both fades are handled in this one update. The old one reaches 1000 - 1000 * 1100 / 2000 =
    // 450. The new one counts its 100 ms from its own start and adds 100 * 550 / 2000 = 27, so the
    // volume is 477.
    Sound_Update();
    // The first fade went on to 450, then the second took over from there.
    EXPECT_EQ(GlobalSounds[id].Volume, 450 + 100 * (1000 - 450) / 2000);
    ASSERT_NE(FadeList.Next, nullptr);
    EXPECT_EQ(FadeList.Next->Next, nullptr); // the first one is gone
    EXPECT_EQ(FadeList.Next->FromVolume, 450);
    EXPECT_TRUE(StreamPlaying(id));
    SoundTestNow = start + 3100;
    Sound_Update();
    EXPECT_EQ(GlobalSounds[id].Volume, 1000);
    EXPECT_TRUE(StreamPlaying(id));
}

TEST_F(SoundStreamTest, FadingBackInRightAfterAFadeOutKeepsTheMusicPlaying)
{
    // Leave a screen and come back at once: the fade-out has just reached 0
    // (and stopped the music) when the fade-in begins.
    const int32_t id = OpenTone(10.0);
    Sound_SetVolume(id, 1000);
    Sound_Play(id, true, true);
    const int32_t start = SoundTestNow;
    Sound_AddFade(start, 2000, 1000, 0, id);
    // Starts 1 ms before the fade-out ends, so the update at 2000 finds the one finished and the
    // other due. The stop must take effect before the new start, or the music would stay silent.
    Sound_AddFade(start + 1999, 2000, 0, 1000, id);
    SoundTestNow = start + 2000;
    Sound_Update();
    EXPECT_EQ(GlobalSounds[id].Volume, 1);
    EXPECT_TRUE(StreamPlaying(id));
    for (int32_t t = 2016; t <= 4100; t += 16) {
        SoundTestNow = start + t;
        // 16 ms at 44,100 Hz are 705.6 frames, rounded up to 706.
        Render(706);
        Sound_Update();
        ASSERT_TRUE(StreamPlaying(id)) << "at " << t;
    }
    EXPECT_EQ(GlobalSounds[id].Volume, 1000);
    EXPECT_EQ(FadeList.Next, nullptr);
    // 4410 stereo frames are 8820 samples, exactly one window, so there is one peak to read.
    EXPECT_GT(Peaks(Render(4410), 8820).at(0), 10000);
}

TEST_F(SoundStreamTest, ACrossfadeRunsBothFadesIndependently)
{
    // Only a is played by hand. The fade-in alone has to start b, on a channel of its own, while a
    // is still sounding.
    const int32_t a = OpenTone(10.0, "a.ogg");
    const int32_t b = OpenTone(10.0, "b.ogg");
    Sound_SetVolume(a, 1000);
    Sound_Play(a, true, true);
    const int32_t start = SoundTestNow;
    Sound_AddFade(start, 2000, 1000, 0, a);
    Sound_AddFade(start, 2000, 0, 1000, b);
    SoundTestNow = start + 1000;
    Sound_Update();
    EXPECT_EQ(GlobalSounds[a].Volume, 500);
    EXPECT_EQ(GlobalSounds[b].Volume, 500);
    EXPECT_TRUE(StreamPlaying(a));
    EXPECT_TRUE(StreamPlaying(b));
    EXPECT_NE(GlobalSounds[a].Channel, GlobalSounds[b].Channel);
    SoundTestNow = start + 2001;
    Sound_Update();
    EXPECT_FALSE(StreamPlaying(a));
    EXPECT_TRUE(StreamPlaying(b));
    EXPECT_EQ(GlobalSounds[b].Volume, 1000);
    EXPECT_EQ(FadeList.Next, nullptr);
}

TEST_F(SoundStreamTest, RefillsWaitForTheirInterval)
{
    const int32_t id = OpenTone(20.0);
    Sound_Play(id, true, false);
    Sound_Update();
    const int64_t primed = GlobalSounds[id].StreamPos;
    EXPECT_EQ(primed, StreamBufferSize);
    // 617,400 of 705,600 bytes are played and 88,200 are left, well below the threshold of
    // 176,400. Only the interval can hold the refill back now.
    Render(44100 * 3 + 22050); // 3.5 s played: half a second left ahead
    SoundTestNow += 250;       // not more than 250 ms since the last pass
    Sound_Update();
    EXPECT_EQ(GlobalSounds[id].StreamPos, primed);
    SoundTestNow += 1;
    Sound_Update();
    // Refilled up to the cursor: 3.5 s of new data.
    EXPECT_EQ(GlobalSounds[id].StreamPos, primed + int64_t(44100 * 3 + 22050) * 4);
    // A clock that went back starts the interval over.
    SoundTestNow -= 10000;
    Render(44100 * 3 + 22050);
    // The time since the last pass is negative here, and waiting for the clock to catch up would
    // take over ten seconds, longer than the buffer lasts. The refill must come with this very
    // update.
    Sound_Update();
    EXPECT_GT(GlobalSounds[id].StreamPos, primed + int64_t(44100 * 3 + 22050) * 4);
}

// ---------------------------------------------------------------------------
// The loader thread loads while the main thread plays.

TEST(SoundLoaderThreadTest, LoadingOnAnotherThreadWhilePlaying)
{
    DSound_SetOffline(true);
    DSound_SetFocus(true);
    // Static, so that the clock's lambda can read it without a capture, and atomic because several
    // threads are running while it is moved.
    static std::atomic<int32_t> now{100000};
    Sound_SetClock([](bool) { return now.load(); });
    Sound_Init(2, 44100, 16, true, -1);
    TTempFolder folder;
    folder.WriteFile("music.ogg", EncodeOgg(Sine(2, 44100, 22050, 440.0), 2, 44100));
    folder.WriteFile("fx.ogg", EncodeOgg(Sine(1, 22050, 2205, 880.0), 1, 22050));
    std::vector<int16_t> samples(2000, 3000);
    folder.WriteFile("fx.wav", Wav16(samples));
    int32_t music = 0;
    Sound_OpenStream(folder.ProgramPath() + "music.ogg", music, 1);
    ASSERT_GT(music, 0);
    Sound_SetVolume(music, 1000);
    Sound_Play(music, true, true);

    std::atomic<bool> loading{true};
    // Written by the loader thread alone and read only after join, so it needs no lock.
    std::vector<int32_t> loaded;
    std::thread loader([&] {
        for (int i = 0; i < 60; ++i) {
            int32_t id = 0;
            if (i % 3 == 0)
                OGG_LoadSound(folder.ProgramPath() + "fx.ogg", id, 10, true);
            else
                WAV_LoadSound(folder.ProgramPath() + "fx.wav", id, 10, false);
            loaded.push_back(id);
            // True for 12 of the 60 turns, which with the 60 loaded sounds makes the 72 ids
            // expected below.
            if (i % 5 == 0)
                loaded.push_back(Sound_Duplicate(id));
            Sound_SetGroupVolume(10, 800);
        }
        loading = false;
    });
    // The audio output's thread mixes all the while.
    std::thread output([&] {
        // Room for 1024 stereo frames.
        std::vector<int16_t> out(2048);
        while (loading)
            SoundDevice->Render(out.data(), 1024);
    });
    std::vector<int16_t> out(2048);
    while (loading) {
        now += 16;
        Sound_Update();
        Sound_Play(2, true, false); // the first effect, once it is there
        std::this_thread::yield();
    }
    // Both threads must have ended before the results are read and the sound unit is shut down.
    loader.join();
    output.join();

    std::vector<int32_t> sorted = loaded;
    // Sorting puts equal ids side by side, so adjacent_find would catch an id given out twice. A 0
    // would be a load or a duplicate that failed.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_EQ(std::count(sorted.begin(), sorted.end(), 0), 0);
    EXPECT_EQ(sorted.size(), 72u);
    for (int32_t id : loaded)
        EXPECT_EQ(GlobalSounds[id].GroupVolume, 800);
    // The music must have kept its channel through all the loading.
    EXPECT_TRUE(StreamBuffers[GlobalSounds[music].Channel].InUse);
    QX9_Sound_Finalization();
    Sound_SetClock(nullptr);
    DSound_SetOffline(false);
}

TEST_F(SoundStreamTest, DamagedDataIsSkippedAndTheTrackStillEnds)
{
    std::string ogg = EncodeOgg(Sine(2, 44100, 44100 * 3, 440.0, 0.6), 2, 44100);
    // Break a page in the middle (its checksum no longer matches).
    for (size_t i = ogg.size() / 2; i < ogg.size() / 2 + 64; ++i)
        ogg[i] = char(ogg[i] ^ 0x5A);
    const std::string file = Write("damaged.ogg", ogg);

    int32_t effect = 0;
    // The size is only checked to be above 0 and equal to the stored one, as a damaged page may
    // cost some of the samples.
    const int32_t size = OGG_LoadSound(file, effect, 1, false);
    ASSERT_GT(effect, 0);
    EXPECT_GT(size, 0);
    EXPECT_EQ(GlobalSounds[effect].DataSize, size);

    int32_t id = 0;
    Sound_OpenStream(file, id, 1);
    Sound_SetVolume(id, 1000);
    Sound_Play(id, true, false);
    // Allows up to 20 seconds for a track of 3, so a stream that never finds its end fails the
    // test instead of hanging it.
    for (int i = 0; i < 20 && StreamPlaying(id); ++i)
        Run(1000, 50);
    EXPECT_FALSE(StreamPlaying(id));
    // Damage in the middle leaves no error text and causes no fatal stop, unlike a file that
    // cannot be opened for decoding at all.
    EXPECT_EQ(GetEngineErrorText(), "");
}
