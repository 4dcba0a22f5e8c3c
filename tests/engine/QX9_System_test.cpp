// The engine clock, the random generator, CRC-32, image buffers, the date
// codec, the x87 helpers and the start-up globals.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/QX9_System.h"

namespace {

// ---------------------------------------------------------------------------
// Engine clock, driven by a fake multimedia timer.

uint32_t FakeNow = 0;
// The clock reads its raw time through this function, so a test moves time by changing FakeNow and
// needs no waiting.
uint32_t FakeTimer()
{
    return FakeNow;
}

// The clock keeps its state in globals, so each test starts from the same known state and leaves
// none of its own behind.
class ClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OS_SetTimeSource(&FakeTimer);
        // With ClockStart at 0 the engine time equals the raw time, so the first sampled read in a
        // test gives 100000.
        FakeNow = 100000;
        ClockStart = 0;
        ClockSavedStart = 0;
        ClockPaused = false;
        ClockPausedValue = 0;
        ClockLast = 0;
    }
    void TearDown() override
    {
        // A test may end while paused or with a shifted start; both are cleared so that the next
        // user of the clock does not inherit them.
        ClockPaused = false;
        ClockStart = 0;
        OS_SetTimeSource(nullptr);
    }
};

TEST_F(ClockTest, PauseFreezesAndResumeContinuesFromTheFrozenValue)
{
    EXPECT_EQ(GetTimeMs(true), 100000);

    PauseTimer();
    FakeNow += 200;
    // The raw timer is at 100200 here, but a sampled read still gives the value frozen at the
    // pause.
    EXPECT_EQ(GetTimeMs(true), 100000);
    FakeNow += 100;
    PauseTimer(); // already paused: changes nothing
    FakeNow += 200;
    EXPECT_EQ(GetTimeMs(true), 100000);

    // The raw timer moved 200 + 100 + 200 = 500 ms during the pause. Had the second PauseTimer
    // restarted the pause at 100300, only 200 ms would be taken off and the next read would give
    // 100300.
    ResumeTimer();
    EXPECT_EQ(GetTimeMs(true), 100000);
    FakeNow += 250;
    // 500 ms behind the raw timer from now on.
    EXPECT_EQ(GetTimeMs(true), 100250);
    EXPECT_EQ(static_cast<int32_t>(FakeNow) - GetTimeMs(true), 500);

    // A second resume must not take the 500 ms off again.
    ResumeTimer(); // not paused: changes nothing
    EXPECT_EQ(GetTimeMs(true), 100250);

    // A second pause adds its span.
    PauseTimer();
    FakeNow += 300;
    ResumeTimer();
    // The raw timer is at 101050 and the engine time still at 100250: the spans of both pauses,
    // 500 + 300, add up.
    EXPECT_EQ(static_cast<int32_t>(FakeNow) - GetTimeMs(true), 800);
}

// Only a read with true looks at the timer. A read with false repeats what the last sampled read
// stored in ClockLast, even when the timer has moved on.
TEST_F(ClockTest, UnsampledReadReturnsTheLastSample)
{
    EXPECT_EQ(GetTimeMs(true), 100000);
    FakeNow += 40;
    EXPECT_EQ(GetTimeMs(false), 100000);
    EXPECT_EQ(GetTimeMs(true), 100040);
    EXPECT_EQ(ClockLast, 100040);
}

TEST_F(ClockTest, PauseAcrossTheTimersWrapContinuesSmoothly)
{
    // 256 ms before the 32-bit timer wraps. At 0x100 it is 256 ms past the wrap, so the pause
    // lasted 512 ms although the raw number became smaller. Only unsigned subtraction gives that
    // span.
    FakeNow = 0xFFFFFF00u;
    const int32_t frozen = GetTimeMs(true);
    PauseTimer();
    FakeNow = 0x100u; // the 32-bit timer wrapped during the pause
    ResumeTimer();
    // Compared with the value read before the pause and not with a fixed number, since what
    // matters is that the time goes on without a jump.
    EXPECT_EQ(GetTimeMs(true), frozen);
    FakeNow += 10;
    EXPECT_EQ(GetTimeMs(true), frozen + 10);
}

// ---------------------------------------------------------------------------
// Random generator

class RandomTest : public ::testing::Test {
protected:
    // The seed is one global shared by all draws, so a fixed sequence needs it set before each
    // test.
    void SetUp() override { RandomSeed = 0; }
};

TEST_F(RandomTest, SequenceFromSeedZero)
{
    // The first draw moves the seed from 0 to 2531011, and 2531011 / 65536 is 38, the first value
    // here. Any change to the generator's arithmetic breaks this list.
    const int32_t drawn[] = {38, 7719, 21238, 2437, 8855};
    for (int32_t expected : drawn) {
        EXPECT_EQ(RandomInt(32768), expected);
    }

    RandomSeed = 0;
    // The same five draws taken modulo 100: 7719 gives 19, 21238 gives 38, 2437 gives 37 and 8855
    // gives 55.
    const int32_t mod100[] = {38, 19, 38, 37, 55};
    for (int32_t expected : mod100) {
        EXPECT_EQ(RandomInt(100), expected);
    }

    RandomSeed = 0;
    EXPECT_EQ(RandomInt(100), 38);
    EXPECT_EQ(RandomSeed, 2531011u);
}

TEST_F(RandomTest, ZeroAndNegativeRanges)
{
    // A range of 0 has no remainder to take, so the result is 0, yet the draw still counts and
    // later values shift by one.
    EXPECT_EQ(RandomInt(0), 0);
    EXPECT_EQ(RandomSeed, 2531011u); // still advanced
    EXPECT_EQ(RandomInt(0), 0);
    EXPECT_NE(RandomSeed, 2531011u);

    RandomSeed = 0;
    // The sign of the range is dropped: -100 gives the same 38 as 100 does from this seed, and -7
    // gives 0 to 6.
    EXPECT_EQ(RandomInt(-100), 38);
    for (int i = 0; i < 10000; ++i) {
        const int32_t v = RandomInt(-7);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 7);
    }
}

TEST_F(RandomTest, FloatsInStepsOfATenThousandthIncludingOne)
{
    // The first draw from seed 0 is 38, and 38 / 10000 is 0.0038.
    EXPECT_EQ(RandomFloat(), 0.0038f);
    bool sawOne = false;
    // Both ends are possible, which makes 10001 different values. The loop stops at the first 1.0;
    // if all values were equally likely, a million draws would hold about a hundred of them.
    for (int i = 0; i < 1000000 && !sawOne; ++i) {
        const float v = RandomFloat();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        // The product can land just below a whole number, so 0.5 is added before the cast cuts off
        // the fraction. Dividing the step by 10000 again must then give exactly the same float.
        const int32_t steps = static_cast<int32_t>(v * 10000.0f + 0.5f);
        ASSERT_EQ(static_cast<float>(steps) / 10000.0f, v);
        sawOne = v == 1.0f;
    }
    EXPECT_TRUE(sawOne);
}

TEST_F(RandomTest, RandomizeSeedChangesTheSeed)
{
    RandomizeSeed();
    const uint32_t first = RandomSeed;
    RandomizeSeed();
    EXPECT_NE(RandomSeed, first);
}

// The threads share one seed. If two of them read it before either wrote it back, both would draw
// the same value and the sequence would fall behind.
TEST(RandomThreadTest, ThreadsDrawFromOneSequence)
{
    constexpr int ThreadCount = 4;
    constexpr int PerThread = 5000;
    RandomSeed = 0;
    std::vector<int32_t> expected;
    // The reference: 4 * 5000 = 20000 values drawn by one thread from the same seed.
    for (int i = 0; i < ThreadCount * PerThread; ++i) {
        expected.push_back(RandomInt(32768));
    }

    RandomSeed = 0;
    // Sized before the threads start, so the outer vector never moves and each thread appends only
    // to its own part without a lock.
    std::vector<std::vector<int32_t>> drawn(ThreadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < ThreadCount; ++t) {
        // The index is captured by value because the loop goes on changing t while the thread
        // runs.
        threads.emplace_back([&drawn, t] {
            for (int i = 0; i < PerThread; ++i) {
                drawn[t].push_back(RandomInt(32768));
            }
        });
    }
    // The parts may be read only after every thread has ended.
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::vector<int32_t> all;
    for (const auto& part : drawn) {
        all.insert(all.end(), part.begin(), part.end());
    }
    // No draw lost or repeated: the same values as one thread drawing alone.
    std::sort(all.begin(), all.end());
    // Which thread gets which value depends on scheduling, so order is dropped by sorting.
    // Duplicates stay in, so a repeated draw still shows as a difference.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);
}

// ---------------------------------------------------------------------------
// CRC-32: the caller gives the start value and the final inversion.

TEST(Crc32Update, StandardCheckValues)
{
    struct Row {
        const char* text;
        uint32_t expected;
    };
    const Row rows[] = {
        {"123456789", 0xCBF43926u},
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const Row& row : rows) {
        // Crc32Update handles one byte and neither presets nor inverts, so the standard result
        // needs all ones here and the inversion at the end.
        uint32_t crc = 0xFFFFFFFFu;
        for (size_t i = 0; i < std::strlen(row.text); ++i) {
            // Plain char may be signed; the cast keeps the byte within 0 to 255.
            crc = Crc32Update(static_cast<uint8_t>(row.text[i]), crc);
        }
        EXPECT_EQ(~crc, row.expected) << "text '" << row.text << "'";
    }
    // A zero byte leaves a zero CRC at zero. Started from 0, the sum would not notice leading zero
    // bytes.
    EXPECT_EQ(Crc32Update(0, 0), 0u);
}

// ---------------------------------------------------------------------------
// Image buffer

TEST(ImageBuffer, ZeroedRowsOneAfterAnother)
{
    TImageBuffer* buffer = CreateImageBuffer(3, 2, 32);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->Width, 3);
    EXPECT_EQ(buffer->Height, 2);
    EXPECT_EQ(buffer->BitsPerPixel, 32);
    ASSERT_NE(buffer->Data, nullptr);
    // 3 * 2 pixels of 4 bytes each: 24 bytes.
    for (int i = 0; i < 3 * 2 * 4; ++i) {
        EXPECT_EQ(buffer->Data[i], 0) << "byte " << i;
    }
    EXPECT_EQ(ImageBufferPixel(buffer, 0, 0), buffer->Data);
    // A row takes 3 * 4 = 12 bytes, so pixel (2, 1) lies at 12 + 2 * 4 = 20.
    EXPECT_EQ(ImageBufferPixel(buffer, 2, 1), buffer->Data + 20);
    // Outside the buffer there is no pixel to write to.
    EXPECT_EQ(ImageBufferPixel(buffer, 3, 0), nullptr);
    EXPECT_EQ(ImageBufferPixel(buffer, 0, 2), nullptr);
    EXPECT_EQ(ImageBufferPixel(buffer, -1, 0), nullptr);
    // The call also sets the caller's pointer to null, which is what makes the second call below
    // one without a buffer.
    FreeImageBuffer(buffer);
    EXPECT_EQ(buffer, nullptr);
    FreeImageBuffer(buffer); // none: nothing happens

    TImageBuffer* rgb = CreateImageBuffer(5, 4, 24);
    // A row takes 5 * 3 = 15 bytes and pixel (1, 1) lies at 15 + 3 = 18. Rows padded to four bytes
    // would put it at 19.
    EXPECT_EQ(ImageBufferPixel(rgb, 1, 1), rgb->Data + 18);
    FreeImageBuffer(rgb);

    // A size of zero or less still gives a buffer object to free, only without pixels, so callers
    // have to check Data and not just the pointer.
    TImageBuffer* empty = CreateImageBuffer(0, 10, 32);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->Data, nullptr);
    EXPECT_EQ(ImageBufferPixel(empty, 0, 0), nullptr);
    FreeImageBuffer(empty);
    TImageBuffer* negative = CreateImageBuffer(-4, 3, 32);
    EXPECT_EQ(negative->Data, nullptr);
    FreeImageBuffer(negative);
}

// ---------------------------------------------------------------------------
// Date codec

TEST(DateCodec, EncodesAndDecodesThe372DayCalendar)
{
    struct Row {
        int32_t year, month, day, hour, minute, second, millisecond;
        int64_t expected; // -1: only the round trip is checked
    };
    // Every month counts 31 days and every year 12 * 31 = 372. One year is therefore 372 *
    // 86400000 = 32140800000 ms, and 1 February lies 31 days after 1 January.
    const Row rows[] = {
        {2000, 1, 1, 0, 0, 0, 0, 0},         {2001, 1, 1, 0, 0, 0, 0, 32140800000LL},
        {2000, 1, 1, 0, 0, 1, 7, 1007},      {2000, 2, 1, 0, 0, 0, 0, 31LL * 86400000},
        {2024, 12, 31, 23, 59, 59, 999, -1}, {2066, 12, 31, 23, 59, 59, 999, -1}, // past 2^31 seconds
        {2070, 6, 15, 12, 30, 0, 500, -1},   {2500, 3, 31, 1, 2, 3, 4, -1},
    };
    for (const Row& row : rows) {
        const int64_t stamp =
            EncodeDateTimeMs(row.year, row.month, row.day, row.hour, row.minute, row.second, row.millisecond);
        // Rows with -1 rest on the decoder giving back all seven fields.
        if (row.expected >= 0) {
            EXPECT_EQ(stamp, row.expected) << "year " << row.year;
        }
        int32_t y, mo, d, h, mi, s, ms;
        DecodeDateTimeMs(stamp, y, mo, d, h, mi, s, ms);
        EXPECT_EQ(y, row.year);
        EXPECT_EQ(mo, row.month);
        EXPECT_EQ(d, row.day);
        EXPECT_EQ(h, row.hour);
        EXPECT_EQ(mi, row.minute);
        EXPECT_EQ(s, row.second);
        EXPECT_EQ(ms, row.millisecond) << "year " << row.year;
    }
}

TEST(DateCodec, YearsBefore2000AreZeroAndLaterDatesOrdered)
{
    // Such dates get the same stamp as the first moment of 2000, so they cannot be told apart from
    // it or decoded again.
    EXPECT_EQ(EncodeDateTimeMs(1999, 12, 31, 23, 59, 59, 999), 0);
    EXPECT_EQ(EncodeDateTimeMs(1999, 1, 1, 0, 0, 0, 0), 0);
    EXPECT_EQ(EncodeDateTimeMs(0, 5, 5, 5, 5, 5, 5), 0);

    // The start of 2060 is 60 * 372 * 86400 = 1928448000 seconds, still below 2^31, while the end
    // of 2066 lies above it. Seconds held in 32 signed bits would break the order between them.
    const int64_t in2060 = EncodeDateTimeMs(2060, 1, 1, 0, 0, 0, 0);
    const int64_t late2066 = EncodeDateTimeMs(2066, 12, 31, 23, 59, 59, 0);
    const int64_t in2067 = EncodeDateTimeMs(2067, 1, 1, 0, 0, 0, 0);
    const int64_t in2070 = EncodeDateTimeMs(2070, 1, 1, 0, 0, 0, 0);
    EXPECT_GT(late2066, in2060);
    EXPECT_GT(in2067, late2066);
    EXPECT_GT(in2070, in2067);
    // 67 years of 372 days are 2153433600 seconds, less the one second still to go.
    EXPECT_EQ(late2066, 2153433599LL * 1000);

    // Later fields order later stamps.
    EXPECT_LT(EncodeDateTimeMs(2010, 5, 31, 23, 59, 59, 999), EncodeDateTimeMs(2010, 6, 1, 0, 0, 0, 0));
}

// ---------------------------------------------------------------------------
// x87 control word (governs long double)

TEST(FpuControl, PrecisionAndRoundingBitsTakeEffect)
{
#if defined(__x86_64__) || defined(__i386__)
    // Each setter returns the mode it replaced, which is how the test puts the old one back. The
    // control word stays in force for the thread, so a mode left behind would change later long
    // double results.
    const uint32_t oldPrecision = SetFpuPrecisionMode(0); // 24-bit mantissa
    // Volatile keeps the compiler from working out the sums in advance, where the control word has
    // no say.
    volatile long double one = 1.0L;
    volatile long double tiny = 1.0e-10L;
    volatile long double sum = one + tiny;
    // With 24 bits the next number above 1 is about 1.2e-7 away, so adding 1e-10 is rounded off.
    EXPECT_EQ(sum, 1.0L);
    EXPECT_EQ(SetFpuPrecisionMode(oldPrecision), 0u);
    sum = one + tiny;
    EXPECT_NE(sum, 1.0L);

    // 1/3 has no exact binary form, so rounding down and rounding up must give two different
    // neighbours.
    const uint32_t oldRound = SetFpuRoundMode(1); // toward minus infinity
    volatile long double three = 3.0L;
    volatile long double down = one / three;
    SetFpuRoundMode(2); // toward plus infinity
    volatile long double up = one / three;
    EXPECT_EQ(SetFpuRoundMode(oldRound), 2u);
    EXPECT_LT(down, up);

    // 63 sets all six exception mask bits; reading it back shows that none was lost.
    const uint32_t oldMask = SetFpuExceptionMask(63);
    EXPECT_EQ(SetFpuExceptionMask(oldMask), 63u);
    ClearFpuExceptions();
#else
    GTEST_SKIP() << "no x87 here";
#endif
}

// ---------------------------------------------------------------------------
// Start-up globals and platform helpers

class ScopedEnv {
public:
    // Sets the variable, or removes it when value is null, for the life of the object. The old
    // value is copied because the pointer from getenv may no longer hold after setenv.
    ScopedEnv(const char* name, const char* value) : Name(name)
    {
        const char* old = std::getenv(name);
        // Kept apart from the text, so that a variable that was set but empty is not removed at
        // the end.
        HadOld = old != nullptr;
        if (HadOld) {
            Old = old;
        }
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv()
    {
        if (HadOld) {
            setenv(Name.c_str(), Old.c_str(), 1);
        } else {
            unsetenv(Name.c_str());
        }
    }

private:
    std::string Name;
    std::string Old;
    bool HadOld = false;
};

TEST(SystemInit, SetsTheProgramFolderAndName)
{
    QX9_System_Init();
    QX9_System_Init(); // once only
    ASSERT_FALSE(ExePath.empty());
    // The folder ends in its separator, so a file name can be appended directly, as the attribute
    // checks below do.
    EXPECT_EQ(ExePath.back(), '\\');
    EXPECT_EQ(ExeBaseName, "test_engine");
    EXPECT_EQ(ExeBaseName.find('\\'), std::string::npos);
    // The joined path must name something that exists and is not a folder.
    EXPECT_NE(OS_GetFileAttributes(ExePath + ExeBaseName) & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_NE(OS_GetFileAttributes(ExePath + ExeBaseName), INVALID_FILE_ATTRIBUTES);
    EXPECT_GE(SystemInfo.NumberOfProcessors, 1u);
    EXPECT_EQ(TimerPeriod, 1u);
    EXPECT_EQ(UserNameEnv, GetUserNameEnv());
}

TEST(PlatformHelpers, UserNameAndLocalAppDataFolder)
{
    {
        // Each block restores its variables at its closing brace, before the next block sets its
        // own.
        ScopedEnv user("USERNAME", "Hedda");
        EXPECT_EQ(GetUserNameEnv(), "Hedda");
    }
    {
        // None of the variables: the login name, so the quick save's name
        // does not start with a blank.
        ScopedEnv user("USERNAME", nullptr), unix("USER", nullptr), log("LOGNAME", nullptr);
        EXPECT_EQ(GetUserNameEnv(), OS_GetLoginName());
        // A user id without a password entry, as in some containers, may have no login name, so a
        // filled name is asked for only when the entry exists.
        if (getpwuid(geteuid()) != nullptr) {
            EXPECT_FALSE(GetUserNameEnv().empty());
        }
    }
    // A long folder is never cut short.
    const std::string longFolder = "/tmp/" + std::string(400, 'x');
    {
        // 405 characters, well past the 260 of the classic Windows path limit.
        ScopedEnv data("XDG_DATA_HOME", longFolder.c_str());
        const std::string folder = GetShellFolder(CSIDL_LOCAL_APPDATA);
        EXPECT_EQ(folder, OS_ToProgramPath(longFolder));
    }
    // XDG_DATA_HOME has its former value again here, and both calls must agree on the folder that
    // follows from it.
    EXPECT_EQ(GetShellFolder(CSIDL_LOCAL_APPDATA), OS_GetLocalAppDataFolder());
    // An id that GetShellFolder does not serve gives an empty string.
    EXPECT_EQ(GetShellFolder(5), "");
}

} // namespace
