/*
 * Checks the table of segments, public names and line rows that turns a code address into a unit,
 * a function and a line. Small tables filled by hand test the rules for adding, merging and
 * looking up. Tool listings go through BuildMapFromToolText, WritePackedDebugInfo and
 * ReadPackedData, so the look-ups see what survives packing and a move to another base address.
 * The last tests use the running program's own symbols. The listing hooks are shared by the whole
 * process, so the test that replaces them puts them back.
 */
#include "crashreport/diagnostics/stacktrace/zorMapFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "crashreport/core/settings/zorExcept_Settings.h"
#include "crashreport/core/settings/zorExcept_SettingsSource.h"
#include "crashreport/diagnostics/stacktrace/zorStackTrace.h"
#include "crashreport/diagnostics/support/zorStrings.h"
#include "tests/support/TestSupport.h"

namespace {

// Start of the code in the small table; its segments and publics are given as offsets and are
// found at Base plus the offset.
constexpr uintptr_t Base = 0x400000;

// Names in the table are UTF-16; the checks compare them as UTF-8 so that a failure prints
// readable text.
std::string Narrow(const std::u16string& text)
{
    return WideToUtf8(text);
}

// Two units, four publics and a few lines, as a reader would leave them.
TMapFile SmallTable()
{
    TMapFile map;
    map.baseOfCode = Base;
    // The end is exclusive and bounds the last public: delta, from 0x200, still answers at 0x2ff
    // but not at 0x300.
    map.topOfCode = Base + 0x300;
    // The length comes before the start: this unit covers 0x0 to 0xff and the next 0x180 to 0x27f,
    // leaving a gap that the look-ups probe.
    map.AddSegment(true, true, false, false, u"Foo.cpp", 0x100, 0);
    map.AddSegment(true, true, false, false, u"Bar", 0x100, 0x180);
    map.SortSegments();
    map.AddPublic(true, u"alpha", 0x10);
    map.AddPublic(true, u"beta", 0x40);
    map.AddPublic(true, u"gamma", 0x190);
    map.AddPublic(true, u"delta", 0x200);
    map.SortPublics();
    // Line entries are given here with full addresses, unlike the segments and publics above.
    map.AddLineEntry(10, Base + 0x10, false);
    map.AddLineEntry(12, Base + 0x20, false);
    map.AddLineEntry(30, Base + 0x120, false); // lies in no segment
    map.AddLineEntry(40, Base + 0x190, false);
    map.SortLines();
    // Set by hand, since no reader has filled this table.
    map.valid = true;
    return map;
}

// Probes the edges of ranges: the first byte, the last byte, the gap between the units and both
// ends of the code.
TEST(zorMapFile, LookUpsOnASmallTable)
{
    const TMapFile map = SmallTable();
    struct Case {
        uintptr_t address;
        const char* publicName; // "" for none
        int32_t line;
    };
    const Case cases[] = {
        {Base + 0x10, "alpha", 10}, {Base + 0x3f, "alpha", 12}, {Base + 0x40, "beta", 12},
        {Base + 0x0f, "", 0},       {Base + 0x150, "beta", 0},  {Base + 0x190, "gamma", 40},
        {Base + 0x2ff, "delta", 0}, {Base + 0x300, "", 0},      {Base + 0x125, "beta", 0},
    };
    for (const Case& c : cases) {
        // A miss still returns a record, with valid unset, so the name is read only after that
        // test.
        const TMfPublic& p = map.PublicAt(c.address);
        EXPECT_EQ(p.valid ? Narrow(p.name) : std::string(), c.publicName) << std::hex << c.address;
        // Any negative answer counts as no line here, because this table has no negative lines.
        EXPECT_EQ(std::max(0, map.LineAt(c.address)), c.line) << std::hex << c.address;
    }
    // The line of the address's own segment only: 0x120 is no segment's.
    uintptr_t next = 0;
    EXPECT_EQ(map.LineAt(Base + 0x18, &next), 10);
    EXPECT_EQ(next, Base + 0x20);

    EXPECT_EQ(Narrow(map.SegmentOfAddress(true, Base + 0x1a0).unitName), "Bar");
    EXPECT_FALSE(map.SegmentOfAddress(true, Base + 0x150).valid);
    // The address lies in a code segment, but the search asks for data.
    EXPECT_FALSE(map.SegmentOfAddress(false, Base + 0x10).valid);

    // With the third argument false the case of the name is ignored; with true "BETA" is not
    // "beta" and the answer is 0. The unit added as Foo.cpp is found under Foo.
    EXPECT_EQ(map.AddressOfName(true, u"Foo", false, u"BETA"), Base + 0x40);
    EXPECT_EQ(map.AddressOfName(true, u"Foo", true, u"BETA"), 0u);
    EXPECT_EQ(map.AddressOfName(true, u"Bar", false, u"gamma"), Base + 0x190);
    // alpha exists, but at 0x10 it belongs to the other unit, so asking for it in Bar gives 0.
    EXPECT_EQ(map.AddressOfName(true, u"Bar", false, u"alpha"), 0u);
}

// Checks the stream's bounds: short reads, reads at the end, and positions or counts below zero
// give fewer bytes or none.
TEST(zorMapFile, MiniStream)
{
    TMiniStream stream;
    stream.Write("abcdefgh", 8);
    EXPECT_EQ(stream.Size(), 8);
    EXPECT_EQ(stream.Position(), 8);
    stream.SetSize(5); // the position moves back with the size
    EXPECT_EQ(stream.Position(), 5);
    stream.SetPosition(2);
    char out[8] = {};
    // Eight bytes are asked for, but from position 2 of 5 only three remain.
    EXPECT_EQ(stream.Read(out, 8), 3); // only what is left
    EXPECT_EQ(std::string(out, 3), "cde");
    EXPECT_EQ(stream.Read(out, 1), 0);
    stream.SetPosition(-1);
    // A position before the start yields nothing instead of reading in front of the buffer.
    EXPECT_EQ(stream.Read(out, 1), 0);
    stream.SetPosition(0);
    EXPECT_EQ(stream.Read(out, -4), 0);
    stream.SetSize(0);
    EXPECT_EQ(stream.Size(), 0);
    // An emptied stream has no memory, so callers must go by its size before using the pointer.
    EXPECT_EQ(stream.Memory(), nullptr);
}

// Checks what the table refuses or rewrites while it is being filled: data in code-only mode, unit
// names, public names and repeated line addresses.
TEST(zorMapFile, AddRules)
{
    TMapFile map;
    map.codeOnly = true;
    map.AddSegment(true, false, false, false, u"Main.pas", 0x100, 0x1000);
    map.AddSegment(true, false, false, false, u"Util.cpp", 0x100, 0x1100);
    map.AddSegment(false, false, false, false, u"Data", 0x100, 0x2000); // data in code-only mode
    map.SortSegments();
    ASSERT_EQ(map.segments.size(), 2u);
    // The ending .pas is taken off the unit name, while .cpp stays.
    EXPECT_EQ(Narrow(map.segments[0].unitName), "Main");
    EXPECT_EQ(Narrow(map.segments[1].unitName), "Util.cpp");

    map.AddPublic(true, u"Main", 0x1000, false);         // the unit's own name
    map.AddPublic(true, u"Main.Run", 0x1010, false);     // unit prefix dropped
    map.AddPublic(true, u"ns::Helper()", 0x1110, false); // scopes as dots
    map.AddPublic(true, u"@$xp$4Name", 0x1120, false);   // a compiler record
    map.AddPublic(false, u"Table", 0x2000, false);       // data
    map.SortPublics();
    // Five were added; the compiler record and the data entry are left out.
    ASSERT_EQ(map.publics.size(), 3u);
    // A public that has just its unit's name is listed as the unit's initialization.
    EXPECT_EQ(Narrow(map.publics[0].name), "initialization");
    EXPECT_EQ(Narrow(map.publics[1].name), "Run");
    EXPECT_EQ(Narrow(map.publics[2].name), "ns.Helper()");

    map.AddLineEntry(5, 0x1000, true);
    map.AddLineEntry(6, 0x1000, true); // not above the last: ignored
    map.AddLineEntry(7, 0x1004, true);
    EXPECT_EQ(map.lines.size(), 2u);
}

// Follows five segments through one merge, with a neighbour of the same unit, an overlap, an empty
// one and one that stands apart.
TEST(zorMapFile, MergeSegments)
{
    TMapFile map;
    map.AddSegment(true, false, false, false, u"a", 0x10, 0x100);
    map.AddSegment(true, false, false, false, u"A", 0x10, 0x110); // touching, same unit
    map.AddSegment(true, false, false, false, u"b", 0x30, 0x118); // overlapping
    map.AddSegment(true, false, false, false, u"c", 0, 0x200);    // empty
    map.AddSegment(true, false, false, false, u"d", 0x10, 0x300); // apart
    map.SortSegments();
    map.MergeSegments(true);
    ASSERT_EQ(map.segments.size(), 3u);
    EXPECT_EQ(map.segments[0].start, 0x100u);
    // The two pieces of unit a, joined although their case differs, reach from 0x100 to 0x120. The
    // next unit starts at 0x118, so the joined segment is cut there: 0x118 - 0x100 = 0x18.
    EXPECT_EQ(map.segments[0].length, 0x18u);
    EXPECT_EQ(Narrow(map.segments[1].unitName), "b");
    // The third kept segment is d; the empty one at 0x200 is gone.
    EXPECT_EQ(map.segments[2].start, 0x300u);
}

// Each row: segments (sorted as given) and, after the merge, each kept
// segment as "unit start+length".
TEST(zorMapFile, MergeSegmentsCases)
{
    struct TSeg {
        bool Code;
        const char16_t* Unit;
        uintptr_t Start;
        uint32_t Length;
    };
    // In the row without gap mode, a grows up to b's start, 0x200 - 0x100 = 0x100. The two pieces
    // of b join across their gap up to the end of the last, 0x310 - 0x200 = 0x110.
    const struct {
        const char* Name;
        bool GapMode;
        std::vector<TSeg> In;
        std::string Out;
    } cases[] = {
        {"the first of two at one start is dropped", true,
         {{true, u"a", 0x100, 0x10}, {true, u"b", 0x100, 0x20}, {true, u"c", 0x200, 0x10}},
         "b 100+20 c 200+10 "},
        {"code and data never merge", true,
         {{true, u"a", 0x100, 0x10}, {true, u"a", 0x110, 0x10}, {false, u"a", 0x120, 0x10}},
         "a 100+20 a 120+10 "},
        {"without gap mode a gap is closed up to the next unit", false,
         {{true, u"a", 0x100, 0x10}, {true, u"b", 0x200, 0x10}, {true, u"b", 0x300, 0x10}},
         "a 100+100 b 200+110 "},
        {"a run of one unit's pieces becomes one", true,
         {{true, u"a", 0x100, 0x8}, {true, u"a", 0x108, 0x8}, {true, u"a", 0x110, 0x8}, {true, u"a", 0x118, 0x8}},
         "a 100+20 "},
        {"an empty last segment is dropped", true, {{true, u"a", 0x100, 0x10}, {true, u"b", 0x200, 0}}, "a 100+10 "},
    };
    for (const auto& c : cases) {
        TMapFile map;
        // TSeg holds the start before the length, while AddSegment takes the length first.
        for (const TSeg& s : c.In)
            map.AddSegment(s.Code, false, false, false, s.Unit, s.Length, s.Start);
        // No sort comes before the merge, so a row must list its segments in the order of their
        // starts.
        map.MergeSegments(c.GapMode);
        std::string out;
        char part[64];
        for (const TMfSegment& s : map.segments) {
            // Both numbers are written in hex without a prefix, as in the expected texts.
            std::snprintf(part, sizeof part, "%lx+%x ", static_cast<unsigned long>(s.start), s.length);
            out += Narrow(s.unitName) + " " + part;
        }
        EXPECT_EQ(out, c.Out) << c.Name;
    }
}

// The listings of binutils, as the build-time generator reads them.
const char* const NmText = "0000000000001000 0000000000000020 T first()\n"
                           "0000000000001020 T second(int)\n"
                           "0000000000001080 000000000000000d t helper\n"
                           "0000000000004000 0000000000000008 D some_data\n"
                           "0000000000000500 R read_only\n";
// A "-" in place of a line number ends a run of rows: alpha's code stops at 0x1020 and beta's at
// 0x108d. Alpha's lines are chosen for the size of their steps: 10 to 137 is +127, 137 to 10 is
// -127, 10 to -118 is -128. The two beta rows share one address.
const char* const ReadelfText = "Contents of the .debug_line section:\n"
                                "\n"
                                "CU: ./src/alpha.cpp:\n"
                                "File name                            Line number    Starting address    View    Stmt\n"
                                "alpha.cpp                                     10              0x1000               x\n"
                                "alpha.cpp                                    137              0x1004               x\n"
                                "alpha.cpp                                     10              0x1008               x\n"
                                "alpha.cpp                                   -118              0x1009\n"
                                "\n"
                                "/usr/include/c++/12/bits/stl_vector.h:\n"
                                "stl_vector.h                                 900              0x100c       1\n"
                                "\n"
                                "./src/alpha.cpp:\n"
                                "alpha.cpp                                 100000              0x1018               x\n"
                                "alpha.cpp                                      -              0x1020\n"
                                "\n"
                                "beta.cpp:\n"
                                "File name                            Line number    Starting address    View    Stmt\n"
                                "beta.cpp                                       3              0x1080               x\n"
                                "beta.cpp                                       4              0x1080       1       x\n"
                                "beta.cpp                                       -              0x108d\n";
// The symbolizer's answer for the header's row: inlined into alpha.cpp's
// function, called on its line 12.
const char* const InlineText = "0x100c\n"
                               "stl_vector.h:900:3\n"
                               "alpha.cpp:12:7\n"
                               "\n";

// Builds the table that the packing tests start from, with code from 0x1000 to 0x2000. An address
// such as helper's 0x1080 is thus offset 0x80 wherever the data is loaded later.
TMapFile FromListings()
{
    TMapFile map;
    BuildMapFromToolText(map, NmText, ReadelfText, InlineText, 0x1000, 0x2000);
    return map;
}

TEST(zorMapFile, GeneratorListingsRoundTripThroughThePackedForm)
{
    const TMapFile built = FromListings();
    // The row from stl_vector.h adds no third unit, because the symbolizer's answer places it in
    // alpha.cpp.
    ASSERT_EQ(built.segments.size(), 2u);
    EXPECT_EQ(Narrow(built.segments[0].unitName), "alpha");
    // From the first row at 0x1000 to the end mark at 0x1020.
    EXPECT_EQ(built.segments[0].length, 0x20u);
    EXPECT_EQ(Narrow(built.segments[1].unitName), "beta");
    // The nm listing has five entries; some_data and read_only are not code and are left out.
    ASSERT_EQ(built.publics.size(), 3u);
    EXPECT_EQ(built.publics[0].size, 0x20u);

    const std::string packed = WritePackedDebugInfo(built);
    // The packed text begins with a signature of 14 characters.
    ASSERT_EQ(packed.compare(0, 14, ZorPackedSignature), 0);
    // Loaded at another place: every address moves with the code.
    TMapFile read;
    // The code range is set before reading, since the stored positions are placed relative to it.
    read.baseOfCode = 0x55550000;
    read.topOfCode = 0x55551000;
    ASSERT_TRUE(read.ReadPackedData(packed));
    read.SortLines();
    ASSERT_EQ(read.segments.size(), built.segments.size());
    for (size_t i = 0; i < built.segments.size(); ++i) {
        // Offsets are compared, not addresses, because the two tables have different bases.
        EXPECT_EQ(read.segments[i].start - read.baseOfCode, built.segments[i].start - built.baseOfCode);
        EXPECT_EQ(read.segments[i].length, built.segments[i].length);
        EXPECT_EQ(read.segments[i].unitName, built.segments[i].unitName);
    }
    ASSERT_EQ(read.publics.size(), built.publics.size());
    for (size_t i = 0; i < built.publics.size(); ++i) {
        EXPECT_EQ(read.publics[i].name, built.publics[i].name);
        EXPECT_EQ(read.publics[i].address - read.baseOfCode, built.publics[i].address - built.baseOfCode);
    }
    ASSERT_EQ(read.lines.size(), built.lines.size());
    for (size_t i = 0; i < built.lines.size(); ++i) {
        EXPECT_EQ(read.lines[i].line, built.lines[i].line) << i;
        EXPECT_EQ(read.lines[i].address - read.baseOfCode, built.lines[i].address - built.baseOfCode) << i;
    }
    // Line steps of +127, -127, -128 (the escape) and a large one; code
    // inlined from a header has the line of its call.
    struct Case {
        uintptr_t offset;
        int32_t line;
    };
    // Offset 0x5 falls between rows and takes the one at 0x4. Offset 0x20 is the end mark, so it
    // has no line, while 0x1f just before it still has 100000. Offset 0x8c is the last byte of
    // beta's code.
    const Case cases[] = {{0x0, 10},      {0x5, 137}, {0x8, 10}, {0x9, -118}, {0xc, 12},
                          {0x1f, 100000}, {0x20, 0},  {0x80, 4}, {0x8c, 4}};
    // (Of two rows at one address the last holds.)
    for (const Case& c : cases)
        EXPECT_EQ(read.LineAt(read.baseOfCode + c.offset), c.line) << std::hex << c.offset;
    EXPECT_EQ(Narrow(read.PublicAt(read.baseOfCode + 0x85).name), "helper");
}

// A compile unit that is a batch of sources (a unity build): the batch file
// itself has no rows, each source is its own unit with its own lines, code
// inlined from a header or from another source of the batch stands at its
// call, and an out-of-line function of a header is the header's.
const char* const BatchText =
    "CU: /src/build/CMakeFiles/lib.dir/Unity/unity_0_cxx.cxx:\n"
    "File name                            Line number    Starting address    View    Stmt\n"
    "one.cpp                                        5              0x1000               x\n"
    "one.cpp                                        6              0x1004               x\n"
    "\n"
    "/src/lib/two.cpp:\n"
    "two.cpp                                       20              0x1010               x\n"
    "\n"
    "/usr/include/c++/12/bits/stl_vector.h:\n"
    "stl_vector.h                                 988              0x1014               x\n"
    "\n"
    "/src/lib/two.cpp:\n"
    "two.cpp                                       21              0x1018               x\n"
    "\n"
    "/src/lib/one.cpp:\n"
    "one.cpp                                        7              0x101c               x\n"
    "\n"
    "/src/lib/two.cpp:\n"
    "two.cpp                                       22              0x1020               x\n"
    "two.cpp                                        -              0x1028\n"
    "\n"
    "/usr/include/c++/12/bits/vector.tcc:\n"
    "vector.tcc                                   439              0x1040               x\n"
    "vector.tcc                                     -              0x1050\n";
const char* const BatchInlineText = "0x1000\n"
                                    "one.cpp:5:0\n"
                                    "\n"
                                    "0x1014\n"
                                    "stl_vector.h:988:3\n"
                                    "two.cpp:20:7\n"
                                    "\n"
                                    "0x101c\n"
                                    "one.cpp:7:3\n"
                                    "two.cpp:21:9\n"
                                    "\n"
                                    "0x1040\n"
                                    "??:0:0\n"
                                    "\n";

// Runs one batch listing twice, with and without the symbolizer's answers, and checks the unit and
// line at each offset after packing and reading back.
TEST(zorMapFile, EachSourceOfABatchIsItsOwnUnitWithItsOwnLines)
{
    struct TCase {
        uintptr_t Offset;
        const char* Unit; // "" for none
        int32_t Line;
    };
    // Offsets 0xf, 0x27 and 0x4f are the last bytes of their stretches. At 0x28 the end mark
    // leaves a hole with neither unit nor line, which lasts until the header's function at 0x40.
    const TCase withCalls[] = {
        {0x0, "one", 5},   {0x6, "one", 6},    {0xf, "one", 6},   {0x10, "two", 20},  {0x14, "two", 20},
        {0x18, "two", 21}, {0x1c, "two", 21},  {0x27, "two", 22}, {0x28, "", 0},      {0x40, "vector", 439},
        {0x4f, "vector", 439},
    };
    // Without the symbolizer's answers inlined rows keep their own file and
    // line: still a unit and a line for every row, none of the batch file.
    const TCase withoutCalls[] = {
        {0x0, "one", 5}, {0x10, "two", 20}, {0x14, "stl_vector", 988}, {0x1c, "one", 7}, {0x20, "two", 22},
    };
    const struct {
        const char* Name;
        const char* Inline;
        std::vector<TCase> Cases;
    } runs[] = {
        {"with the inline calls", BatchInlineText, {std::begin(withCalls), std::end(withCalls)}},
        {"without them", "", {std::begin(withoutCalls), std::end(withoutCalls)}},
    };
    for (const auto& run : runs) {
        TMapFile built;
        // The nm text is empty, so units and lines have to come from the line table alone.
        BuildMapFromToolText(built, "", BatchText, run.Inline, 0x1000, 0x2000);
        // Through the packed form, as the reporter reads it.
        TMapFile map;
        map.baseOfCode = 0x55550000;
        map.topOfCode = 0x55551000;
        ASSERT_TRUE(map.ReadPackedData(WritePackedDebugInfo(built))) << run.Name;
        map.SortLines();
        for (const TCase& c : run.Cases) {
            const TMfSegment segment = map.SegmentOfAddress(true, map.baseOfCode + c.Offset);
            EXPECT_EQ(segment.valid ? Narrow(segment.unitName) : std::string(), c.Unit)
                << run.Name << " " << std::hex << c.Offset;
            EXPECT_EQ(std::max(0, map.LineAt(map.baseOfCode + c.Offset)), c.Line)
                << run.Name << " " << std::hex << c.Offset;
        }
        // The batch file's name contains "unity"; no segment may carry it in either run.
        for (const TMfSegment& segment : map.segments)
            EXPECT_EQ(Narrow(segment.unitName).find("unity"), std::string::npos) << run.Name;
    }
    // Lists the address of each row that has a line number; the end marks 0x1028 and 0x1050 are
    // not among them.
    EXPECT_EQ(LineTableAddresses(BatchText),
              (std::vector<uint64_t>{0x1000, 0x1004, 0x1010, 0x1014, 0x1018, 0x101c, 0x1020, 0x1040}));
}

// Writes a damaged payload by hand and checks that an impossible string length neither fails the
// read nor loses its place in the stream.
TEST(zorMapFile, CompactStringLongerThanTheRestKeepsThePreviousText)
{
    std::string stream;
    // Appends the four bytes of the value as they lie in memory.
    auto put32 = [&](uint32_t v) { stream.append(reinterpret_cast<const char*>(&v), 4); };
    put32(0); // no segments
    put32(2); // two publics
    // The literal is split because a, b and c are hex digits and would otherwise be taken into the
    // escape. The first byte is the length, 3, so four bytes are appended.
    stream += std::string("\x03"
                          "abc",
                          4);
    put32(0x10);
    stream += "\xc8"; // 200 bytes announced, 5 left
    stream += "\x05";
    put32(0); // no lines
    TMapFile map;
    // Wraps the payload in the usual header, so the reader gets as far as the bad string.
    ASSERT_TRUE(map.ReadPackedData(PackDebugStream(stream, false, 0, 0)));
    ASSERT_EQ(map.publics.size(), 2u);
    EXPECT_EQ(Narrow(map.publics[1].name), "abc");
    // Public addresses are stored as steps from the one before: 0x10 + 5 = 0x15. The 5 is found
    // because reading goes on right after the length byte.
    EXPECT_EQ(map.publics[1].address, 0x15u);
}

// Changes one thing at a time in good data and expects the reader to refuse each result.
TEST(zorMapFile, DamagedPackedDataIsNoSource)
{
    const std::string good = WritePackedDebugInfo(FromListings());
    // Overwrites four bytes in a copy, so the good text stays whole for the next case.
    auto withWord = [&](size_t at, uint32_t value) {
        std::string bytes = good;
        std::memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string badSignature = good;
    badSignature[0] = 'X';
    std::string flipped = good;
    // Flips one bit three bytes from the end, leaving the header as it was; the payload itself has
    // to be checked for this to be noticed.
    flipped[flipped.size() - 3] ^= 0x40;
    // The two words altered here follow the 14 characters of the signature: the payload size at 14
    // and the version at 18.
    const Case cases[] = {
        {"empty", ""},
        {"signature", badSignature},
        {"version 2", withWord(18, 2)},
        {"payload size beyond the file", withWord(14, 0x7FFFFFFF)},
        {"cut", good.substr(0, good.size() - 5)},
        {"changed payload", flipped},
    };
    for (const Case& c : cases) {
        TMapFile map;
        EXPECT_FALSE(map.ReadPackedData(c.bytes)) << c.name;
    }
}

// Minimal data replaces names by numbers and is accepted only when the module's settings hold the
// matching identity text.
TEST(zorMapFile, MinimalDataNeedsTheModulesProperty)
{
    TMapFile full = SmallTable();
    const std::string packed = WritePackedDebugInfo(full, true, 0x11, 0x22);
    // The identity contains the size of the packed data, so it can be made only after packing.
    const std::string identity = PackedIdentityText(static_cast<uint32_t>(packed.size()), 0x11, 0x22);
    ASSERT_EQ(identity.size(), 31u);

    std::string resource, error;
    ASSERT_TRUE(CompileSettingsSources({"MinDebugInfo text \"" + identity + "\"\n"}, resource, error)) << error;
    // Registering the blob yields the module handle through which the reader finds the property.
    const TModuleHandle module = RegisterSettingsBlob(resource);
    TMapFile map;
    map.module = module;
    map.moduleFileName = u"/somewhere/prog";
    map.baseOfCode = Base;
    map.topOfCode = Base + 0x300;
    ASSERT_TRUE(map.ReadPackedData(packed));
    map.SortLines();
    EXPECT_EQ(map.identityText, identity);
    // The number is the public's index in the table, so delta, the fourth, becomes public%3.
    EXPECT_EQ(Narrow(map.publics[3].name), "public%3");
    // delta at 0x200 lies in the second unit, 0x180 to 0x27f, hence segment%1. The part in
    // brackets comes from the module's file name.
    EXPECT_EQ(Narrow(DebugNameIn(map, map.publics[3].address)), "segment%1.public%3 (prog)");
    EXPECT_EQ(Narrow(DebugNameIn(map, map.publics[0].address)), "segment%0.public%0 (prog)");
    // Only the exact start of a public is named here; one byte further the text is empty.
    EXPECT_EQ(Narrow(DebugNameIn(map, map.publics[0].address + 1)), "");
    UnregisterSettingsBlob(module);

    // Without the property the data names nothing.
    TMapFile orphan;
    orphan.module = module;
    // The handle and the data are the same as before, but the blob has been unregistered, so no
    // identity text can be found.
    EXPECT_FALSE(orphan.ReadPackedData(packed));
}

// The cache is keyed to the module file: a changed debug file beside it is not noticed until the
// module file itself changes.
TEST(zorMapFile, CacheFollowsTheModuleFileNotItsDebugFile)
{
    TTempFolder folder;
    // The file holds plain text, so no symbols can come from it and any name found must come from
    // the packed file.
    const std::string program = folder.WriteFile("prog", "not a program of this machine");
    const std::string debug = PackedDebugFileOf(program);
    EXPECT_EQ(debug, program + ".zor");
    folder.WriteFile("prog.zor", WritePackedDebugInfo(FromListings()));
    TModuleFacts facts;
    // The module is invented; its code starts at 0x7001000, which puts helper's offset 0x85 at
    // 0x7001085.
    facts.handle = 0x7000000;
    facts.fileName = program;
    facts.baseOfCode = 0x7001000;
    facts.topOfCode = 0x7002000;

    const std::shared_ptr<TMapFile> first = MapFileOfModule(facts);
    ASSERT_TRUE(first->valid);
    EXPECT_EQ(Narrow(first->PublicAt(0x7001085).name), "helper");
    // Equal pointers show that the second call returned the cached table and did not read again.
    EXPECT_EQ(MapFileOfModule(facts), first);

    // A new debug file alone changes nothing.
    folder.WriteFile("prog.zor", "");
    // The debug file is now empty, so a second read could not have produced the names; the old
    // table is still handed out.
    EXPECT_EQ(MapFileOfModule(facts), first);

    // A new module file does.
    folder.WriteFile("prog.zor", WritePackedDebugInfo(FromListings()));
    // Leaves the access time alone and sets the modification time to a fixed moment in the past,
    // so the change does not depend on the clock's resolution.
    struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, program.c_str(), times, 0), 0);
    const std::shared_ptr<TMapFile> second = MapFileOfModule(facts);
    // The variable first still holds the old table, so the new one cannot have been given the same
    // address by chance.
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->valid);
    // Empties the shared cache before the folder with these files goes away.
    MapFileCacheClear();
}

// Functions whose names and lines the test binary's debug information knows.
__attribute__((noinline)) int NamedFunction(int x)
{
    return x * 7 + 1;
}

// Both variables are volatile so that the stores next to the label are really made and read back.
volatile int LabelLine = 0;
volatile uintptr_t LabelSeen = 0;

// Without optimisation the label stays where it is written (the optimiser
// may move a label whose address is taken to anywhere in the function).
#if defined(__clang__)
#define DUSKMARCH_UNOPTIMISED optnone
#else
#define DUSKMARCH_UNOPTIMISED optimize("O0")
#endif
// The address is left in LabelSeen, a number to look up rather than a
// place anyone jumps to.
__attribute__((noinline, DUSKMARCH_UNOPTIMISED)) void TakeLabelAddress(int pass)
{
    // The test passes 2000 to get past this limit. As the jump depends on an argument, the
    // labelled code is reached at run time and the label's address is taken there.
    if (pass > 1000)
        goto there;
    // Keeps a small argument from running on into the labelled code.
    return;
there:
    // Records the line of this statement, which is one below the label.
    LabelLine = __LINE__;
    LabelSeen = reinterpret_cast<uintptr_t>(&&there);
}
#undef DUSKMARCH_UNOPTIMISED

// Looks up a function of this program first through the ELF symbols alone and then through the
// full path with the packed file.
TEST(zorMapFile, ElfSymbolsNameTheProgramsFunctions)
{
    const auto function = reinterpret_cast<uintptr_t>(&NamedFunction);
    TModuleFacts facts;
    // Gives the file and code range of the module that holds the function, as loaded in this run.
    ASSERT_TRUE(ModuleFactsOfAddress(function, facts));
    TMapFile map;
    map.baseOfCode = facts.baseOfCode;
    map.topOfCode = facts.topOfCode;
    ASSERT_TRUE(map.ReadElfSymbols(facts.fileName));
    // Tries the first byte and one inside the function; both must lead to the same symbol.
    for (uintptr_t offset : {0, 3}) {
        const TMfPublic& symbol = map.PublicAt(function + offset);
        ASSERT_TRUE(symbol.valid) << offset;
        // Scopes are written with dots instead of double colons, as for the publics added by hand.
        EXPECT_EQ(Narrow(symbol.name), "(anonymous namespace).NamedFunction(int)");
        EXPECT_EQ(function + offset - symbol.address, offset);
    }
    // The packed file beside the program says the same, with unit and line.
    const TAddressDebugInfo info = AddressDebugInfo(function + 3);
    EXPECT_TRUE(info.found);
    EXPECT_EQ(Narrow(info.functionName), "(anonymous namespace).NamedFunction(int)");
    EXPECT_EQ(info.functionAddress, function);
    EXPECT_EQ(Narrow(info.unitName), "zorMapFile_test");
    // The full name is the unit, a dot and the function's name; the unit has lost its .cpp.
    EXPECT_EQ(Narrow(DebugNameOfAddress(function)), "zorMapFile_test.(anonymous namespace).NamedFunction(int)");
}

TEST(zorMapFile, LineOfALabelMatchesItsSourceLine)
{
    TakeLabelAddress(2000);
    const uintptr_t label = LabelSeen;
    const int expected = LabelLine;
    // A zero would mean that the jump was not taken and no label address was stored.
    ASSERT_NE(label, 0u);
    uint32_t line = 0;
    uintptr_t rangeStart = 0, rangeEnd = 0;
    DebugLineOfAddress(label, line, rangeStart, rangeEnd);
    // One line of difference is allowed, since the label stands on the line above the statement
    // that records the number.
    EXPECT_NEAR(static_cast<int>(line), expected, 1);
    // The label begins a new statement, so its address must also be the start of a line's range,
    // not a point inside one.
    EXPECT_EQ(rangeStart, label);
    EXPECT_GT(rangeEnd, label);
}

TEST(zorMapFile, ListingHooksNameTheFunction)
{
    // Keeps the three hooks, because LinkMapFile changes them for the whole process.
    const TDebugNameHook nameHook = DebugNameHook;
    const TDebugLineHook lineHook = DebugLineHook;
    const TFunctionExtentHook extentHook = FunctionExtentHook;
    LinkMapFile();
    TFunctionInfo info;
    const std::string listing = ParseFunction(reinterpret_cast<uintptr_t>(&NamedFunction), 0, false, 0, info);
    // Put back before the checks: a failing ASSERT leaves the function at once and would otherwise
    // leave the hooks changed for later tests.
    DebugNameHook = nameHook;
    DebugLineHook = lineHook;
    FunctionExtentHook = extentHook;
    ASSERT_TRUE(info.valid);
    EXPECT_NE(listing.find("zorMapFile_test.(anonymous namespace).NamedFunction(int)"), std::string::npos) << listing;
}

// Uses a copy of the program without symbols and with no packed file beside it, and expects a
// stack line that still shows the address.
TEST(zorMapFile, StrippedCopyGivesUnknownLines)
{
    TModuleFacts facts;
    const auto function = reinterpret_cast<uintptr_t>(&NamedFunction);
    ASSERT_TRUE(ModuleFactsOfAddress(function, facts));
    TTempFolder folder;
    const std::string copy = folder.Path() + "stripped";
    // The paths stand in single quotes so that blanks in them do not split the command; strip
    // writes its result to the copy and leaves the program as it is.
    ASSERT_EQ(std::system(("strip -o '" + copy + "' '" + facts.fileName + "'").c_str()), 0);
    // Only the file name changes; the code range stays that of the running program, so the
    // function's address still lies inside it.
    facts.fileName = copy;
    const std::shared_ptr<TMapFile> map = MapFileOfModule(facts);
    EXPECT_FALSE(map->PublicAt(function).valid);
    // With no name to count from, the offset is 0 and question marks take the place of unit,
    // function and line.
    EXPECT_EQ(FormatStackItemIn(*map, function, true, false), AddressTextA(function) + " +0 ???");
    MapFileCacheClear();
}

} // namespace
