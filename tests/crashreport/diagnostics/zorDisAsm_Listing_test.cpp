// The disassembly listing: labels, tables, delimiters, the exception mark,
// the line limit's cuts and the line-number column.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "crashreport/diagnostics/disasm/zorDisAsm.h"
#include "crashreport/diagnostics/support/zorStrings.h"
#include "tests/crashreport/diagnostics/zorDisAsm_Switch8.h"
#include "tests/crashreport/diagnostics/zorDisAsm_TestImage.h"

namespace {

// Splits at the line breaks and keeps empty lines. A text with n breaks gives n + 1 entries, so a
// break at the very end would add an empty one, and an empty text gives one empty entry.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find("\r\n", start);
        lines.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return lines;
        start = at + 2;
    }
}

// Lists the function at the start of the fake image. The tests pass 0 as `except` for no marked
// line and 0 as `limit` for no cuts. The analysis result is copied out after failures too, so a
// caller can check it in both cases.
std::string Listing(TFakeImage& image, uintptr_t except, bool autoDelimiters, int32_t limit,
                    TFunctionInfo* out = nullptr, const TKnownRoutines& known = {})
{
    TFunctionInfo info;
    const std::string text = ParseFunctionIn(image.env, known, TFakeImage::At(0), except, autoDelimiters, limit, info);
    if (out != nullptr)
        *out = info;
    return text;
}

// 299 nops and a return: 300 lines of code after the label.
void PutNops(TFakeImage& image)
{
    // Each instruction is one byte long, so without cuts the one at offset n stands at index n +
    // 1, behind the label. The tests below count on this.
    for (size_t i = 0; i < 299; ++i)
        image.Put(i, {0x90});
    image.Put(299, {0xC3});
}

// The index of the only line with the exception mark, -1 when there is none or more.
int MarkedLine(const std::vector<std::string>& lines)
{
    int found = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        // The mark stands one blank after the address. The size is checked first because cut lines
        // such as "[...]" can be too short to index. The test fits listings without the
        // line-number column, whose digits take that same place.
        if (lines[i].size() > static_cast<size_t>(ZorAddressDigits) + 1 && lines[i][ZorAddressDigits + 1] == '>') {
            if (found >= 0)
                return -1;
            found = static_cast<int>(i);
        }
    }
    return found;
}

} // namespace

TEST(ZorDisAsmListing, WholeFunctionWithoutLimit)
{
    TFakeImage image;
    PutNops(image);
    const std::vector<std::string> lines = Lines(Listing(image, 0, true, 0));
    // The label and 300 instructions. An exact 301 also shows that the text does not end with a
    // line break.
    ASSERT_EQ(lines.size(), 301u);
    EXPECT_EQ(lines[0], AddressTextA(TFakeImage::At(0)) + " sub_400000:                      ; function entry point");
    EXPECT_EQ(lines[1], AddressTextA(TFakeImage::At(0)) + "   nop");
    EXPECT_EQ(lines[300], AddressTextA(TFakeImage::At(299)) + "   ret");
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("[...]"), std::string::npos);
}

TEST(ZorDisAsmListing, LimitAroundTheExceptionLine)
{
    TFakeImage image;
    PutNops(image);
    // Line 200 of the listing (the label is line 1) is the instruction at offset 198.
    const uintptr_t except = TFakeImage::At(198);
    const std::string text = Listing(image, except, true, 50);
    const std::vector<std::string> lines = Lines(text);
    // 50 lines on each side of the marked one, and a cut mark at both ends: 103 in all. The marked
    // line moves from index 199 in the full listing to 51.
    ASSERT_EQ(lines.size(), 1u + 50 + 1 + 50 + 1) << text;
    EXPECT_EQ(lines.front(), "[...]");
    EXPECT_EQ(lines.back(), "[...]");
    EXPECT_EQ(MarkedLine(lines), 51);
    EXPECT_EQ(lines[51], AddressTextA(except) + " > nop");
    EXPECT_EQ(lines[1], AddressTextA(except - 50) + "   nop");
    EXPECT_EQ(lines[101], AddressTextA(except + 50) + "   nop");
}

TEST(ZorDisAsmListing, NothingIsCutBeforeAnEarlyExceptionLine)
{
    TFakeImage image;
    PutNops(image);
    // Line 55: within 50 * 12 / 10 lines of the start, so all of it stays.
    const uintptr_t except = TFakeImage::At(53);
    const std::vector<std::string> lines = Lines(Listing(image, except, true, 50));
    EXPECT_EQ(lines.front(),
              AddressTextA(TFakeImage::At(0)) + " sub_400000:                      ; function entry point");
    EXPECT_EQ(MarkedLine(lines), 54);
    ASSERT_EQ(lines.size(), 54u + 1 + 50 + 1);
    EXPECT_EQ(lines.back(), "[...]");
}

TEST(ZorDisAsmListing, LabelsDelimitersAndCaseTable)
{
    TFakeImage image;
    // cmp eax, 2; ja default; jmp [eax*4+table]; table of three; cases; default
    image.Put(0x00, {0x83, 0xF8, 0x02});
    // The jump ends at 5, and 5 + 0x13 = 0x18, right behind the three entries at 0x0C to 0x17. The
    // four rets from 0x18 on are the default and then the three cases.
    image.Put(0x03, {0x77, 0x13}); // to 0x18
    image.Put(0x05, {0xFF, 0x24, 0x85});
    image.Put32(0x08, static_cast<uint32_t>(TFakeImage::At(0x0C)));
    image.Put32(0x0C, static_cast<uint32_t>(TFakeImage::At(0x19)));
    image.Put32(0x10, static_cast<uint32_t>(TFakeImage::At(0x1A)));
    image.Put32(0x14, static_cast<uint32_t>(TFakeImage::At(0x1B)));
    image.Put(0x18, {0xC3, 0xC3, 0xC3, 0xC3});
    const std::vector<std::string> lines = Lines(Listing(image, 0, true, 0));
    // Fills the text up to the column where remarks begin and leaves longer text as it is.
    auto pad = [](std::string text, size_t width) {
        if (text.size() < width)
            text.append(width - text.size(), ' ');
        return text;
    };
    const std::string delimiter = " ; ---------------------------------------------------------";
    const std::vector<std::string> expected = {
        " " + pad("sub_400000:", 31) + "  ; function entry point",
        "   cmp     eax, 2",
        "   ja      loc_400018",
        "",
        "   jmp     dword ptr [eax*4+$40000c]",
        "",
        delimiter,
        "",
        " " + pad("  dd loc_400019", 31) + "  ; case jump table",
        "   dd loc_40001a",
        "   dd loc_40001b",
        "",
        delimiter,
        "",
        " loc_400018:",
        "   ret",
        "",
        delimiter,
        "",
        " loc_400019:",
        "   ret",
        "",
        delimiter,
        "",
        " loc_40001a:",
        "   ret",
        "",
        delimiter,
        "",
        " loc_40001b:",
        "   ret",
    };
    // Must stop the test on a mismatch, since the loop below indexes both lists with the same i.
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].substr(ZorAddressDigits), expected[i]) << i;
    EXPECT_EQ(lines[8].substr(0, ZorAddressDigits), AddressTextA(TFakeImage::At(0x0C)));
    // Each table line has the address of its own entry: 0x0C + 2 * 4 = 0x14 for the third.
    EXPECT_EQ(lines[10].substr(0, ZorAddressDigits), AddressTextA(TFakeImage::At(0x14)));

    // Without automatic delimiters: only the entry's label, but branches still name labels.
    const std::vector<std::string> plain = Lines(Listing(image, 0, false, 0));
    // The entry's label at index 0 has the one colon allowed, so the search starts behind it.
    for (size_t i = 1; i < plain.size(); ++i)
        EXPECT_EQ(plain[i].find(':'), std::string::npos) << plain[i];
    EXPECT_EQ(plain[2].substr(ZorAddressDigits), "   ja      loc_400018");
    EXPECT_EQ(plain[3].substr(ZorAddressDigits), "   jmp     dword ptr [eax*4+$40000c]");
    for (const std::string& line : plain)
        EXPECT_EQ(line.find("; ---"), std::string::npos);
}

TEST(ZorDisAsmListing, HandlerTableLines)
{
    const uintptr_t typed = 0x00402100;
    TFakeImage image(TCodeMode::Bits32, 0x3000);
    PutHandlerTableFunction(image, typed);
    TKnownRoutines known;
    known.typedHandlerTableHandler = typed;
    const std::string text = Listing(image, 0, true, 0, nullptr, known);
    // Each entry is listed at its own address, 8 bytes apart, and names the handler it leads to.
    // These are the handlers at 0x20 and 0x30 that the analysis turns into ranges, so their labels
    // exist.
    EXPECT_NE(text.find(AddressTextA(TFakeImage::At(9)) + "   on EUnknown do loc_400020"), std::string::npos) << text;
    EXPECT_NE(text.find(AddressTextA(TFakeImage::At(0x11)) + "   else           loc_400030"), std::string::npos)
        << text;
}

namespace {
// A line hook for the tests: line = offset / 4 + 10 within the fake image.
void StubLineHook(uintptr_t address, uint32_t& line, uintptr_t& start, uintptr_t& end)
{
    // Outside the first 0x1000 bytes a line of 0 stands for no line, and `start` and `end` stay
    // untouched.
    if (address < FakeImageBase || address >= FakeImageBase + 0x1000) {
        line = 0;
        return;
    }
    const uintptr_t offset = address - FakeImageBase;
    line = static_cast<uint32_t>(offset / 4 + 10);
    start = FakeImageBase + offset / 4 * 4;
    end = start + 4;
}
} // namespace

TEST(ZorDisAsmListing, LineNumberColumn)
{
    TFakeImage image;
    for (size_t i = 0; i < 11; ++i)
        image.Put(i, {0x90});
    image.Put(11, {0xC3});
    DebugLineHook = StubLineHook;
    const std::vector<std::string> lines = Lines(Listing(image, 0, true, 0));
    // The hook is global, so it is cleared right after the listing and before the first assertion
    // that can leave the test. Otherwise later listings would get the column too.
    DebugLineHook = nullptr;
    ASSERT_EQ(lines.size(), 13u);
    const size_t column = static_cast<size_t>(ZorAddressDigits) + 1;
    // Two digits (the last line is 12): a number where it changes, blanks otherwise.
    EXPECT_EQ(lines[1].substr(column, 3), "10 ");
    EXPECT_EQ(lines[2].substr(column, 3), "   ");
    EXPECT_EQ(lines[4].substr(column, 3), "   ");
    EXPECT_EQ(lines[5].substr(column, 3), "11 ");
    EXPECT_EQ(lines[9].substr(column, 3), "12 ");
    EXPECT_EQ(lines[12].substr(column, 6), "     r");
    // Without the hook, no column.
    const std::vector<std::string> plain = Lines(Listing(image, 0, true, 0));
    EXPECT_EQ(plain[1], AddressTextA(TFakeImage::At(0)) + "   nop");
}

TEST(ZorDisAsmListing, InvalidAnalysisGivesNoText)
{
    TFakeImage image;
    image.Put(0, {0x90, 0x0F, 0x0B});
    TFunctionInfo info;
    // Set to true first, so that the false below must come from the call and not from a default.
    info.valid = true;
    EXPECT_EQ(Listing(image, 0, true, 50, &info), "");
    EXPECT_FALSE(info.valid);
    TFunctionInfo unmapped;
    EXPECT_EQ(ParseFunctionIn(image.env, {}, 0x10000000, 0, true, 0, unmapped), "");
    EXPECT_FALSE(unmapped.valid);
}

TEST(ZorDisAsmListing, ThisProgramsOwnFunction)
{
    // The listing of a real function marks the line asked for.
    TFunctionInfo info;
    const uintptr_t entry = reinterpret_cast<uintptr_t>(&ZorTestSwitch8);
    const TInstrInfo first = DecodeInstruction(entry);
    // The address after the first instruction is certain to begin another one, whatever the
    // compiler produced, so there is a line for the mark to fall on.
    const std::string text = ParseFunction(entry, first.next, true, 0, info);
    ASSERT_TRUE(info.valid) << info.errorText;
    const std::vector<std::string> lines = Lines(text);
    const int marked = MarkedLine(lines);
    ASSERT_GE(marked, 0) << text;
    EXPECT_EQ(lines[static_cast<size_t>(marked)].substr(0, ZorAddressDigits), AddressTextA(first.next));
    int caseLines = 0;
    // The first table line has a remark behind it and the others do not, but all share this
    // beginning. One line per case gives 8.
    for (const std::string& line : lines)
        caseLines += line.find("   dd loc_") != std::string::npos ? 1 : 0;
    EXPECT_EQ(caseLines, 8) << text;
}
