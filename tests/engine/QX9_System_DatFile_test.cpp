// TDatFile: the GBDF layout byte for byte, cursor semantics of the readers,
// refusals of bad headers, chunking at every level, damaged files, and Save's
// failure reporting.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "engine/files/QX9_System_DatFile.h"
#include "engine/files/QX9_System_ZipFile.h"
#include "tests/support/ByteStrings.h"
#include "tests/support/TestSupport.h"

namespace {

// Writes GBDF containers through TDatFile, checks the bytes on disk against ones put together by
// hand, and opens them again. Writers collect content in named entries; Save turns each into
// length-prefixed chunks behind a 15-byte header and a directory. Open checks the header and the
// directory, while damage inside a chunk shows when the entry is loaded. Readers select an entry
// by name and move its cursor, so calls on one entry depend on those before. Save's mode chooses
// raw chunks (16), bzip2 (48 and the level forms such as 0x49) or keeping what was read (32).
std::string DirEntry(const std::string& name, uint32_t offset, uint32_t stored, uint32_t elementSize,
                     uint32_t elementCount, uint32_t cursor)
{
    // A directory record is 85 bytes: a length byte, 64 name bytes padded with zeros, then five
    // 32-bit fields at 65, 69, 73, 77 and 81. The damage tests patch fields at these distances.
    std::string e(65, '\0');
    e[0] = static_cast<char>(name.size());
    e.replace(1, name.size(), name);
    return e + U32(offset) + U32(stored) + U32(elementSize) + U32(elementCount) + U32(cursor);
}

// The content depends on the size and position alone, so a test can rebuild the expected bytes at
// any time. The i / 7 term shifts the sequence, so it does not simply repeat every 256 bytes.
std::string Pattern(size_t size)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; i++)
        s[i] = static_cast<char>((i * 11 + i / 7) & 0xFF);
    return s;
}

// Overwrites four bytes in place in the machine's byte order. Nothing checks the range, so at + 4
// must not exceed the string's size.
void Put32(std::string& bytes, size_t at, uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}

// The callback takes no arguments, so the count has to be global. The tests that use it set it to
// 0 before they save.
int ChunksWritten = 0;
void CountChunk()
{
    ChunksWritten++;
}

// A container with entries "A" (3 x 8 bytes) and "Text" (two lines), saved
// with the mode.
std::string MakeContainer(const TTempFolder& folder, const std::string& name, uint8_t mode, uint32_t blockKB = 0)
{
    const std::string a = Pattern(24);
    TDatFile dat;
    dat.Init();
    dat.BlockSizeKB = blockKB;
    dat.WriteRecords("A", a.data(), 3, 8);
    // Each line is stored with a CR and LF, so the two take 7 + 8 = 15 bytes.
    dat.WriteLine("Text", "first");
    dat.WriteLine("Text", "second");
    // An EXPECT is used because the ASSERT macros return without a value, which a function
    // returning a string can't do.
    EXPECT_TRUE(dat.Save(mode, folder.Path() + name));
    return folder.ReadFile(name);
}

} // namespace

TEST(DatFileTest, LayoutByteForByte)
{
    TTempFolder folder;
    const std::string a = Pattern(24);
    TDatFile dat;
    dat.Init();
    dat.OnBlockWritten = &CountChunk;
    ChunksWritten = 0;
    ASSERT_TRUE(dat.WriteRecords("A", a.data(), 3, 8));
    // An entry without elements still gets a directory record and one chunk, holding the bzip2
    // stream of nothing. Hence two chunks are reported below.
    ASSERT_TRUE(dat.WriteRecords("B", nullptr, 0, 8));
    ASSERT_TRUE(dat.Save(48, folder.Path() + "c.dat"));
    EXPECT_EQ(ChunksWritten, 2);

    const std::string streamA = Bz(a);
    const std::string streamB = Bz("");
    // The data begins after the header and two records, 15 + 2 x 85 = 185. B follows A's 4-byte
    // length and its stream.
    const uint32_t offsetB = 185 + 4 + static_cast<uint32_t>(streamA.size());
    // The header is 4 magic bytes, two for the chunk size in KB, one for the level, then the
    // directory's offset and the entry count. The zero bytes are given with a length because a
    // plain literal would end at the first of them. A's record carries the cursor 24, where
    // writing left it.
    const std::string expected = std::string("GBDF") + std::string("\0\0", 2) + "\x01" + U32(15) + U32(2) +
                                 DirEntry("A", 185, 4 + streamA.size(), 8, 3, 24) +
                                 DirEntry("B", offsetB, 4 + streamB.size(), 8, 0, 0) + U32(streamA.size()) + streamA +
                                 U32(streamB.size()) + streamB;
    const std::string file = folder.ReadFile("c.dat");
    EXPECT_EQ(file, expected);

    TDatFile back;
    ASSERT_TRUE(back.Open(folder.Path() + "c.dat"));
    ASSERT_EQ(back.Entries.size(), 2u);
    EXPECT_EQ(uint32_t{back.Entries[0].Offset}, 185u);
    EXPECT_EQ(uint32_t{back.Entries[0].Cursor}, 0u); // reset when reading
    char out[32];
    // The dots show which bytes a read has touched. The empty entry must leave all of the first
    // eight alone.
    std::memset(out, '.', sizeof out);
    EXPECT_EQ(back.ReadRecords("A", out, 0, 3), 24u);
    EXPECT_EQ(std::string(out, 24), a);
    std::memset(out, '.', sizeof out);
    EXPECT_EQ(back.ReadRecords("B", out, 0, 1), 0u);
    EXPECT_EQ(std::string(out, 8), "........");
    EXPECT_TRUE(back.EntryEOF());
    EXPECT_TRUE(back.Save(0));
}

TEST(DatFileTest, RecordCursor)
{
    TTempFolder folder;
    const int32_t values[5] = {10, 11, 12, 13, 14};
    {
        TDatFile dat;
        dat.WriteRecords("N", values, 3, 4);
        dat.WriteRecords("N", values + 3, 2, 4); // appends
        ASSERT_TRUE(dat.Save(48, folder.Path() + "n.dat"));
    }
    TDatFile dat;
    ASSERT_TRUE(dat.Open(folder.Path() + "n.dat"));
    int32_t out[4] = {-1, -1, -1, -1};
    // Reads return bytes, not elements. An index of 0 means going on from the cursor, so it can't
    // be used to go back to the first element.
    EXPECT_EQ(dat.ReadRecords("N", out, 0, 2), 8u);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[1], 11);
    EXPECT_EQ(dat.ReadRecords("N", out, 0, 2), 8u); // index 0 continues
    EXPECT_EQ(out[0], 12);
    EXPECT_EQ(out[1], 13);
    EXPECT_EQ(dat.ReadRecords("N", out, 2, 1), 4u); // index 2 is the third element
    EXPECT_EQ(out[0], 12);
    EXPECT_EQ(dat.ReadRecords("N", out, 0, 1), 4u); // and the next index-0 read follows it
    EXPECT_EQ(out[0], 13);
    EXPECT_FALSE(dat.EntryEOF());

    // Past the end only what exists is copied; the rest stays as it was.
    out[0] = out[1] = out[2] = -1;
    // The cursor is at byte 16 of 20, so of the 12 bytes wanted only 4 exist.
    EXPECT_EQ(dat.ReadRecords("N", out, 0, 3), 4u);
    EXPECT_EQ(out[0], 14);
    EXPECT_EQ(out[1], -1);
    EXPECT_TRUE(dat.EntryEOF());
    EXPECT_EQ(dat.ReadRecords("N", out, 0, 1), 0u);
    // An index past the last element or below 0 reads nothing.
    EXPECT_EQ(dat.ReadRecords("N", out, 9, 1), 0u);
    EXPECT_EQ(dat.ReadRecords("N", out, -1, 1), 0u);

    EXPECT_EQ(dat.ReadRecords("Missing", out, 0, 1), 0u);
    // A name that isn't found leaves no entry selected, and EntryEOF then reports true, so a loop
    // over a missing entry ends.
    EXPECT_EQ(dat.Current, -1);
    EXPECT_TRUE(dat.EntryEOF());
}

TEST(DatFileTest, TextEntries)
{
    TTempFolder folder;
    {
        TDatFile dat;
        dat.WriteLine("T", "abc");
        dat.WriteLine("T", "de");
        // A text entry is a single element that grows with each line: 3 + 2 + 2 + 2 = 9 bytes.
        ASSERT_EQ(uint32_t{dat.Entries[0].ElementSize}, 9u);
        ASSERT_EQ(uint32_t{dat.Entries[0].ElementCount}, 1u);
        dat.WriteRecords("Raw", "a\nb\r\nc\rd", 8, 1);
        dat.WriteRecords("P", "one\0two", 7, 1);
        // Each wide string is preceded by its length in bytes, so 6 stands for three characters.
        // 0xFFFFFFFF is -1 when read as signed. The last one claims 1000 bytes but has 3, which
        // make one character and an odd byte.
        const std::string wide =
            U32(6) + std::string("h\0i\0!\0", 6) + U32(0xFFFFFFFFu) + U32(1000) + std::string("x\0y", 3);
        dat.WriteRecords("W", wide.data(), static_cast<int32_t>(wide.size()), 1);
        ASSERT_TRUE(dat.Save(16, folder.Path() + "t.dat"));
    }
    TDatFile dat;
    ASSERT_TRUE(dat.Open(folder.Path() + "t.dat"));
    std::string line;
    dat.ReadLine("T", line);
    EXPECT_EQ(line, "abc");
    EXPECT_FALSE(dat.EntryEOF());
    dat.ReadLine("T", line);
    EXPECT_EQ(line, "de");
    EXPECT_TRUE(dat.EntryEOF());
    // Reading at the end clears the string, so no earlier line is left in it.
    dat.ReadLine("T", line);
    EXPECT_EQ(line, "");

    dat.ReadLine("Raw", line);
    EXPECT_EQ(line, "ab"); // an LF alone does not end a line
    dat.ReadLine("Raw", line);
    EXPECT_EQ(line, "c"); // a CR alone ends a line and takes no byte of the next
    dat.ReadLine("Raw", line);
    EXPECT_EQ(line, "d");

    dat.ReadPChar("P", line);
    EXPECT_EQ(line, "one");
    // The second text has no zero after it; the end of the entry closes it.
    dat.ReadPChar("P", line);
    EXPECT_EQ(line, "two");
    EXPECT_TRUE(dat.EntryEOF());

    std::u16string wide;
    dat.ReadWide("W", wide);
    EXPECT_EQ(wide, u"hi!");
    dat.ReadWide("W", wide);
    EXPECT_EQ(wide, u""); // a length that is not positive
    dat.ReadWide("W", wide);
    EXPECT_EQ(wide, u"x"); // a length past the entry reads only what is there
    // The odd byte is used up as well, though it makes no character.
    EXPECT_TRUE(dat.EntryEOF());

    dat.ReadLine("Missing", line);
    EXPECT_EQ(line, "");
}

TEST(DatFileTest, ChunkingAtEveryLevelReadsBack)
{
    struct Row {
        uint8_t mode;
        uint32_t blockKB;
        uint32_t size;
        uint32_t chunks;
    };
    // Up to one block the content is one chunk, even when it is empty. Above that the count is
    // size / block + 1, so 2048 bytes in 1 KB blocks give 3 and not 2, while 1024 bytes give 1. A
    // block size of 0 means no splitting.
    const Row rows[] = {
        {16, 0, 3000, 1}, {16, 1, 2048, 3},   {16, 1, 3000, 3}, {48, 1, 2048, 3},
        {48, 1, 1024, 1}, {0x49, 2, 5000, 3}, {16, 0, 0, 1},    {48, 0, 0, 1},
    };
    TTempFolder folder;
    for (const Row& row : rows) {
        SCOPED_TRACE("mode " + std::to_string(row.mode) + ", block KB " + std::to_string(row.blockKB) + ", size " +
                     std::to_string(row.size));
        const std::string content = Pattern(row.size);
        {
            TDatFile dat;
            dat.BlockSizeKB = row.blockKB;
            dat.OnBlockWritten = &CountChunk;
            ChunksWritten = 0;
            dat.WriteRecords("Big", content.data(), static_cast<int32_t>(row.size), 1);
            dat.WriteRecords("After", "tail", 1, 4);
            ASSERT_TRUE(dat.Save(row.mode, folder.Path() + "l.dat"));
            // The extra chunk is the small entry written after the large one.
            EXPECT_EQ(ChunksWritten, static_cast<int>(row.chunks) + 1);
        }
        TDatFile dat;
        ASSERT_TRUE(dat.Open(folder.Path() + "l.dat"));
        EXPECT_EQ(uint32_t{dat.Header.BlockKB}, row.blockKB);
        // The low four bits of the mode name the level: 0x49 gives 9. Mode 48 has none there and
        // packs at 1, and mode 16 stores raw as 0.
        EXPECT_EQ(dat.Header.Level, row.mode == 16 ? 0 : (row.mode == 48 ? 1 : 9));
        std::string out(row.size + 8, '.');
        // Eight bytes more than exist are asked for, and the result must still be the true size.
        EXPECT_EQ(dat.ReadRecords("Big", out.data(), 0, static_cast<int32_t>(row.size) + 8), row.size);
        EXPECT_TRUE(out.substr(0, row.size) == content);
        EXPECT_TRUE(dat.LoadEntry());
        char tail[4];
        // This entry lies behind all chunks of the first, so reading it shows that its offset took
        // every one of them into account.
        EXPECT_EQ(dat.ReadRecords("After", tail, 0, 1), 4u);
        EXPECT_EQ(std::string(tail, 4), "tail");
    }
}

// A large container packs its blocks on several threads: the file is the
// same byte for byte as one packed on a single processor, and reads back.
TEST(DatFileTest, LargeContainerPacksTheSameBytesOnOneProcessorAsOnMany)
{
    TTempFolder folder;
    const std::string big = Pattern(1500 * 1024), odd = Pattern(700 * 1024 + 13);
    const auto save = [&](const std::string& name) {
        TDatFile dat;
        // With 64 KB blocks, 1500 KB makes 24 chunks and 700 KB plus 13 bytes makes 11.
        dat.BlockSizeKB = 64;
        dat.OnBlockWritten = &CountChunk;
        ChunksWritten = 0;
        dat.WriteRecords("Big", big.data(), static_cast<int32_t>(big.size()), 1);
        dat.WriteLine("Text", "between");
        dat.WriteRecords("Odd", odd.data(), static_cast<int32_t>(odd.size()), 1);
        EXPECT_TRUE(dat.Save(48, folder.Path() + name));
        // 24 + 11 blocks and the line's, each told once, in file order.
        EXPECT_EQ(ChunksWritten, 24 + 11 + 1);
        return folder.ReadFile(name);
    };
    const std::string many = save("many.dat");
    cpu_set_t all, one;
    // The current set of processors is kept so that it can be put back afterwards.
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    CPU_ZERO(&one);
    // The processor is picked from the allowed set, since number 0 may not be in it.
    for (int cpu = 0; cpu < CPU_SETSIZE; cpu++)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    // Threads started from here on inherit the restriction, so the packing threads share one
    // processor as well.
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const std::string single = save("one.dat");
    // Without this the tests that run later in the process would stay on one processor.
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_TRUE(many == single);

    TDatFile dat;
    ASSERT_TRUE(dat.Open(folder.Path() + "many.dat"));
    std::string out(odd.size(), '.');
    // The last entry is read first: the order of reading need not follow the order in the file.
    EXPECT_EQ(dat.ReadRecords("Odd", out.data(), 0, static_cast<int32_t>(odd.size())), odd.size());
    EXPECT_TRUE(out == odd);
    out.assign(big.size(), '.');
    EXPECT_EQ(dat.ReadRecords("Big", out.data(), 0, static_cast<int32_t>(big.size())), big.size());
    EXPECT_TRUE(out == big);
}

// Entries of megabytes are packed in pieces side by side; each entry's
// chunk must still be the one stream bzip2 makes of it in one pass.
TEST(DatFileTest, LargeEntriesPackToTheStreamOfOnePass)
{
    TTempFolder folder;
    // Mostly empty records with a few filled bytes, as a world's tables are.
    std::string records(9 * 1000 * 1000 + 7, '\0');
    // Each step of 1712 bytes gets one filled byte, at an offset of 0 to 39 that moves with the
    // row. Its value is 1 to 250, so it is never mistaken for the padding.
    for (size_t i = 0; i < records.size(); i += 1712)
        records[i + (i / 1712) % 40] = static_cast<char>(1 + (i / 1712) % 250);
    std::string noise(2500 * 1000, '\0');
    uint32_t x = 99;
    for (char& c : noise) {
        // A fixed starting value and unsigned wrap-around give the same noise in each run. The top
        // byte is taken because the low bits of such a generator repeat quickly.
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    // Empty rows, one bzip2 block's worth each, and one of them not empty
    // but of the same length: equal pieces are packed once, and only those.
    std::string rows(20 * 1000 * 1000, '\0');
    // The starts are the positions at which bzip2 at level 1 begins a new block of this content.
    const std::vector<size_t> starts = BzBlockStarts(reinterpret_cast<const uint8_t*>(rows.data()), rows.size(), 1);
    ASSERT_GE(starts.size(), 4u);
    // bzip2 first shortens a run of 255 equal bytes to 5, whatever the byte is. Swapping one run
    // of zeros for a run of sevens therefore changes the third block's content but not where the
    // later blocks start.
    std::fill_n(rows.begin() + static_cast<std::ptrdiff_t>(starts[2] + 10 * 255), 255, '\7');
    TDatFile dat;
    dat.WriteRecords("Records", records.data(), static_cast<int32_t>(records.size()), 1);
    dat.WriteLine("Text", "between");
    dat.WriteRecords("Noise", noise.data(), static_cast<int32_t>(noise.size()), 1);
    dat.WriteRecords("Rows", rows.data(), static_cast<int32_t>(rows.size()), 1);
    ASSERT_TRUE(dat.Save(48, folder.Path() + "big.dat"));

    const std::string file = folder.ReadFile("big.dat");
    const std::string chunks[] = {Bz(records), Bz("between\r\n"), Bz(noise), Bz(rows)};
    // The first chunk follows the header and four directory records, 15 + 340 = 355. The loop then
    // steps over each length and stream in turn.
    size_t at = 15 + 4 * 85;
    for (const std::string& chunk : chunks) {
        ASSERT_GE(file.size(), at + 4 + chunk.size());
        EXPECT_EQ(file.substr(at, 4), U32(static_cast<uint32_t>(chunk.size())));
        EXPECT_TRUE(file.compare(at + 4, chunk.size(), chunk) == 0);
        at += 4 + chunk.size();
    }
    // Nothing may follow the last chunk.
    EXPECT_EQ(file.size(), at);

    TDatFile back;
    ASSERT_TRUE(back.Open(folder.Path() + "big.dat"));
    std::string out(records.size(), '.');
    EXPECT_EQ(back.ReadRecords("Records", out.data(), 0, static_cast<int32_t>(out.size())), records.size());
    EXPECT_TRUE(out == records);
}

TEST(DatFileTest, NamesAreCutTo64Characters)
{
    const std::string longName(70, 'n');
    TDatFile dat;
    dat.WriteRecords(longName, "abcd", 1, 4);
    dat.WriteRecords(longName, "efgh", 1, 4); // the same (cut) entry
    ASSERT_EQ(dat.Entries.size(), 1u);
    EXPECT_EQ(DatEntryName(dat.Entries[0]), longName.substr(0, 64));
    EXPECT_EQ(uint32_t{dat.Entries[0].ElementCount}, 2u);
    // Names are cut when written but not when looked up, so the full 70 characters find nothing
    // and the first 64 do.
    EXPECT_FALSE(dat.SelectEntry(longName));
    EXPECT_TRUE(dat.SelectEntry(longName.substr(0, 64)));
}

TEST(DatFileTest, OpenRefusesBadHeaders)
{
    TTempFolder folder;
    const std::string good = MakeContainer(folder, "good.dat", 48);
    // A header of 15 bytes with no entries, padded with zeros. At exactly 100 bytes it is refused,
    // and at 101 it is accepted at the end of this test.
    std::string hundred = std::string("GBDF") + std::string(3, '\0') + U32(15) + U32(0);
    std::string hundredOne = hundred;
    hundred.resize(100, '\0');
    hundredOne.resize(101, '\0');

    struct Row {
        const char* name;
        std::string bytes;
    };
    std::string headerOnly = std::string("GBDF") + std::string(3, '\0') + U32(15) + U32(1);
    std::string emptyPadded = std::string("GBDF") + std::string(3, '\0') + U32(15) + U32(0) + "x";
    std::vector<Row> rows = {{"exactly 100 bytes", hundred},
                             {"a header of one entry, cut after it", headerOnly},
                             {"an empty container with a byte more", emptyPadded}};
    for (int i = 0; i < 4; i++) {
        std::string bad = good;
        // Flipping this bit changes the case of a letter, so the magic is compared with case, in
        // each of its four bytes.
        bad[i] ^= 0x20;
        rows.push_back({"magic byte differs", bad});
    }
    std::string zeroOffset = good;
    // 15 + 85 is the second directory record, and 65 bytes into it is the chunk's offset.
    Put32(zeroOffset, 15 + 85 + 65, 0);
    rows.push_back({"second entry at offset 0", zeroOffset});
    rows.push_back({"directory cut short", good.substr(0, 15 + 85 + 40)});
    std::string hugeCount = good;
    // The entry count is at byte 11 and the directory's offset at byte 7. A count this large times
    // 85 does not fit in 32 bits, so it must be refused and not wrapped to something small.
    Put32(hugeCount, 11, 0xFFFFFFFFu);
    rows.push_back({"entry count the file can't hold", hugeCount});
    std::string farDirectory = good;
    Put32(farDirectory, 7, 0xFFFFFF00u);
    rows.push_back({"directory past the end", farDirectory});
    // A record that runs past the end: a file cut short, refused whole.
    rows.push_back({"file cut inside its last record", good.substr(0, good.size() - 1)});
    std::string farRecord = good;
    Put32(farRecord, 15 + 85 + 65, 0x7FFFFFF0u);
    rows.push_back({"a record's offset past the end", farRecord});

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TDatFile dat;
        EXPECT_FALSE(dat.Open(folder.WriteFile("bad.dat", row.bytes)));
        // A refused file leaves the object closed and without entries, and a read from it gives 0
        // bytes.
        EXPECT_TRUE(dat.Failed);
        EXPECT_TRUE(dat.Entries.empty());
        EXPECT_EQ(dat.Handle, INVALID_HANDLE_VALUE);
        char out[8] = {};
        EXPECT_EQ(dat.ReadRecords("A", out, 0, 1), 0u);
    }

    TDatFile dat;
    EXPECT_FALSE(dat.Open(folder.Path() + "missing.dat"));
    EXPECT_TRUE(dat.Failed);
    // The same object is used again after a failure, and once more while a container is open. A
    // good Open clears Failed and replaces the entries.
    EXPECT_TRUE(dat.Open(folder.WriteFile("empty.dat", hundredOne)));
    EXPECT_TRUE(dat.Entries.empty());
    EXPECT_TRUE(dat.Open(folder.WriteFile("good.dat", good)));
    EXPECT_FALSE(dat.Failed);
    EXPECT_EQ(dat.Entries.size(), 2u);
}

// A container without entries, as Save writes it (its header alone), opens
// again as an empty container.
TEST(DatFileTest, EmptyContainerSavesAndReopens)
{
    TTempFolder folder;
    for (uint8_t mode : {uint8_t{16}, uint8_t{48}}) {
        // A uint8_t would be printed as a character, so it is widened to int for the trace.
        SCOPED_TRACE(int{mode});
        TDatFile empty;
        ASSERT_TRUE(empty.Save(mode, folder.Path() + "empty.dat"));
        // With no entries there are no directory records or chunks, just the 15 bytes of the
        // header. Open takes this size although it refuses the same header with one byte more.
        EXPECT_EQ(folder.ReadFile("empty.dat").size(), 15u);

        TDatFile back;
        ASSERT_TRUE(back.Open(folder.Path() + "empty.dat"));
        EXPECT_FALSE(back.Failed);
        EXPECT_TRUE(back.Entries.empty());
        EXPECT_FALSE(back.SelectEntry("A"));
        std::string text = "x";
        back.ReadLine("A", text);
        EXPECT_EQ(text, "");
        back.Save(0);
    }
}

TEST(DatFileTest, DamagedEntriesNeverReadPastWhatWasLoaded)
{
    TTempFolder folder;
    const std::string packed = MakeContainer(folder, "p.dat", 48);
    const std::string raw = MakeContainer(folder, "r.dat", 16);
    const size_t entryA = 15;     // directory entry of "A"
    const size_t entryText = 100; // directory entry of "Text"
    uint32_t chunkA;
    // The offset is copied out because a 32-bit field at this position in the string need not be
    // aligned.
    std::memcpy(&chunkA, packed.data() + entryA + 65, 4); // the offset of A's chunk

    struct Row {
        const char* name;
        std::string bytes;
        const char* entry;
        // True for the one row whose damage is in the name and not in the content.
        bool loads;
    };
    std::vector<Row> rows;
    auto add = [&](const char* name, std::string bytes, const char* entry, bool loads = false) {
        rows.push_back({name, std::move(bytes), entry, loads});
    };
    {
        std::string b = packed;
        Put32(b, chunkA, 5000);
        add("chunk longer than the stored size", b, "A");
    }
    {
        std::string b = packed;
        Put32(b, chunkA, 0);
        add("chunk of length 0", b, "A");
    }
    {
        std::string b = packed;
        // Past the 4-byte length, byte 12 of a bzip2 stream lies in the first block's checksum,
        // which follows 4 header and 6 block marker bytes. The decoder then finds that the content
        // does not match.
        b[chunkA + 4 + 12] ^= 0x5A;
        add("damaged bzip2 stream", b, "A");
    }
    {
        std::string b = packed;
        // Element size and count are both at their maximum, so their product needs 64 bits.
        Put32(b, entryA + 73, 0xFFFFFFFFu);
        Put32(b, entryA + 77, 0xFFFFFFFFu);
        add("element count overflowing 32 bits", b, "A");
    }
    {
        std::string b = packed;
        // Here 8 x 0x1FFFFFFF = 0xFFFFFFF8 still fits in 32 bits. The size looks valid and is let
        // down by the few bytes the chunk unpacks to.
        Put32(b, entryA + 77, 0x1FFFFFFFu); // 4 GB less 8 bytes
        add("huge element count, tiny chunk", b, "A");
    }
    {
        std::string b = packed;
        // The stored size includes the 4-byte length, so 10 leaves room for just 6 bytes of the
        // stream.
        Put32(b, entryA + 69, 10);
        add("stored size smaller than its chunk", b, "A");
    }
    {
        std::string b = raw;
        Put32(b, entryA + 77, 2); // 16 bytes of content, a 24-byte chunk
        add("raw chunk longer than the content", b, "A");
    }
    {
        std::string b = raw;
        // The directory now says 400 bytes, while the two lines came to 15.
        Put32(b, entryText + 73, 400);
        add("raw content larger than its chunks", b, "Text");
    }
    {
        std::string b = packed;
        b[entryText] = static_cast<char>(200); // name length past 64
        add("name length byte above 64", b, "Text", true);
    }

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TDatFile dat;
        // Open must succeed in all these rows: the damage does not show in the checks of the
        // header and the offsets.
        ASSERT_TRUE(dat.Open(folder.WriteFile("d.dat", row.bytes)));
        std::string entry = row.entry;
        if (row.loads) // the cut name is the name plus the padding that follows it
            entry = DatEntryName(dat.Entries[1]);
        ASSERT_TRUE(dat.SelectEntry(entry));
        EXPECT_EQ(dat.LoadEntry(), row.loads);
        const size_t loaded = dat.EntryData[dat.Current].Bytes.size();
        // Reads stop at what was loaded, and a line loop ends.
        std::vector<char> out(4096, '.');
        // Eight elements are wanted. What comes back is limited by the bytes that were loaded,
        // even if the directory promises more.
        EXPECT_EQ(dat.ReadRecords(entry, out.data(), 0, 8),
                  std::min<size_t>(loaded, 8 * dat.Entries[dat.Current].ElementSize));
        std::string line;
        // The cursor is set directly, because a read with index 0 would carry on from where the
        // last one ended.
        dat.Entries[dat.Current].Cursor = 0;
        int lines = 0;
        // The limit turns a reader that makes no progress into a failed check and not an endless
        // test.
        while (!dat.EntryEOF() && lines < 100000) {
            dat.ReadLine(entry, line);
            lines++;
        }
        EXPECT_TRUE(dat.EntryEOF());
        // Reading the whole entry at once from a fresh open (straight into
        // the destination) counts the same bytes.
        const uint64_t whole = uint64_t{dat.Entries[dat.Current].ElementSize} * dat.Entries[dat.Current].ElementCount;
        // Rows that claim gigabytes are left out, since the buffer has 4096 bytes. The product is
        // taken in 64 bits so that those claims don't wrap into the range.
        if (whole <= out.size()) {
            TDatFile fresh;
            ASSERT_TRUE(fresh.Open(folder.Path() + "d.dat"));
            const int32_t count = static_cast<int32_t>(dat.Entries[dat.Current].ElementCount);
            EXPECT_EQ(fresh.ReadRecords(entry, out.data(), 0, count), loaded);
            EXPECT_EQ(std::string(out.data(), loaded),
                      std::string(dat.EntryData[dat.Current].Bytes.begin(), dat.EntryData[dat.Current].Bytes.end()));
        }
        // Damaged content is never written back as if it were whole.
        EXPECT_EQ(dat.Save(48, folder.Path() + "copy.dat"), row.loads);
    }
}

TEST(DatFileTest, SaveReportsFailureAndKeepsTheOldFile)
{
    TTempFolder folder;
    const std::string old = MakeContainer(folder, "s.dat", 48);
    // The file is made read-only so that opening it for writing fails for a user bound by
    // permissions.
    ASSERT_EQ(chmod((folder.Path() + "s.dat").c_str(), 0444), 0);

    TDatFile dat;
    dat.WriteRecords("New", "1234", 1, 4);
    // A file we may not write.
    const std::string skipped = RunWherePermissionsApply(
        [&] {
            EXPECT_FALSE(dat.Save(48, folder.Path() + "s.dat"));
            // The refused save must not have shortened or changed the old container.
            EXPECT_EQ(folder.ReadFile("s.dat"), old);
        },
        {folder.Path()});
    EXPECT_FALSE(dat.Save(48, folder.Path() + "no-folder/s.dat"));

    // The entries survive a failed save, so it can be tried again.
    ASSERT_TRUE(dat.Save(48, folder.Path() + "other.dat"));
    TDatFile back;
    ASSERT_TRUE(back.Open(folder.Path() + "other.dat"));
    char out[4];
    EXPECT_EQ(back.ReadRecords("New", out, 0, 1), 4u);
    EXPECT_EQ(std::string(out, 4), "1234");
    // The skip is reported last, so that the checks which don't depend on permissions have run by
    // then.
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
}

TEST(DatFileTest, RewriteOfAnOpenedContainerKeepsEveryEntry)
{
    TTempFolder folder;
    MakeContainer(folder, "o.dat", 0x45, 1); // level 5, 1 KB chunks
    const std::string before = folder.ReadFile("o.dat");
    {
        // Keep mode without a write: nothing is written.
        TDatFile dat;
        ASSERT_TRUE(dat.Open(folder.Path() + "o.dat"));
        // With nothing written, keep mode still succeeds and closes the file, as the invalid
        // handle shows.
        EXPECT_TRUE(dat.Save(32));
        EXPECT_EQ(dat.Handle, INVALID_HANDLE_VALUE);
        EXPECT_EQ(folder.ReadFile("o.dat"), before);
    }
    {
        TDatFile dat;
        ASSERT_TRUE(dat.Open(folder.Path() + "o.dat"));
        // Neither old entry has been read at this point, so Save has to carry their content over
        // from the file it is replacing.
        ASSERT_TRUE(dat.WriteRecords("C", "xyz!", 1, 4));
        ASSERT_TRUE(dat.Save(32)); // keep: the level and chunk size read
    }
    TDatFile dat;
    ASSERT_TRUE(dat.Open(folder.Path() + "o.dat"));
    EXPECT_EQ(dat.Header.Level, 5);
    // BlockSizeKB was not set on the object that saved, so the value 1 comes from the header it
    // had read.
    EXPECT_EQ(uint32_t{dat.Header.BlockKB}, 1u);
    ASSERT_EQ(dat.Entries.size(), 3u);
    char out[24];
    EXPECT_EQ(dat.ReadRecords("A", out, 0, 3), 24u);
    EXPECT_EQ(std::string(out, 24), Pattern(24));
    std::string line;
    dat.ReadLine("Text", line);
    EXPECT_EQ(line, "first");
    dat.ReadLine("Text", line);
    EXPECT_EQ(line, "second");
    EXPECT_EQ(dat.ReadRecords("C", out, 0, 1), 4u);
    EXPECT_EQ(std::string(out, 4), "xyz!");
}

TEST(DatFileTest, ChunksLargerThanAReadPieceDecode)
{
    // Content that hardly packs, so its one chunk spans several reads.
    std::string content(3u << 20, '\0');
    uint32_t x = 12345;
    for (char& c : content) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    TTempFolder folder;
    {
        TDatFile dat;
        dat.WriteRecords("Noise", content.data(), static_cast<int32_t>(content.size() / 4), 4);
        ASSERT_TRUE(dat.Save(48, folder.Path() + "n.dat"));
        // The packed entry must be over 2 MB for the test to mean anything. The generator's noise
        // hardly shrinks, so the 3 MB of content stay well above that.
        ASSERT_GT(uint32_t{dat.Entries[0].StoredSize}, 2u << 20);
    }
    {
        TDatFile dat; // straight into the destination
        ASSERT_TRUE(dat.Open(folder.Path() + "n.dat"));
        std::string out(content.size(), '.');
        // The first read on a fresh object asks for the whole entry, which lets it be decoded into
        // the caller's memory.
        EXPECT_EQ(dat.ReadRecords("Noise", out.data(), 0, static_cast<int32_t>(content.size() / 4)), content.size());
        EXPECT_TRUE(out == content);
        EXPECT_TRUE(dat.EntryEOF());
    }
    {
        TDatFile dat; // through the entry's buffer
        ASSERT_TRUE(dat.Open(folder.Path() + "n.dat"));
        // Loading first and reading no records takes the other way, in which the content ends up
        // in EntryData.
        ASSERT_TRUE(dat.SelectEntry("Noise"));
        ASSERT_TRUE(dat.LoadEntry());
        const TByteBuffer& bytes = dat.EntryData[0].Bytes;
        EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == content);
    }
    {
        // Cut in its last piece: the record runs past the end, the file is
        // refused whole.
        const std::string file = folder.ReadFile("n.dat");
        folder.WriteFile("cut.dat", file.substr(0, file.size() - 1000));
        TDatFile dat;
        // The directory still gives the full stored size, so the cut is noticed in Open, before
        // anything is decoded.
        EXPECT_FALSE(dat.Open(folder.Path() + "cut.dat"));
    }
}
