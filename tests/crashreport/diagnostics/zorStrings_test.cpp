/*
 * Compares the string helpers with literal expected values, one group of related functions per
 * test. Functions that return a text are checked directly; those that edit their argument, such as
 * ReplaceInW or TrimW, run on a local string whose new value is checked afterwards. Positions and
 * item numbers are 1-based, and a search answers 0 for "not found". The tests share no state and
 * need no order among themselves.
 */
#include "crashreport/diagnostics/support/zorStrings.h"

#include <gtest/gtest.h>

namespace {

TEST(ZorStrings, NumberTexts)
{
    struct Case {
        std::string got, want;
    };
    // In the hex texts the width counts digits and the "$" comes on top: 1f at width 4 takes five
    // characters. A fill that is itself a hex digit goes behind the "$", a blank goes in front of
    // it. In the decimal texts the sign does count, so -5 at width 3 becomes "-05" or " -5". A
    // negative width pads on the right, and a text longer than the width is not cut.
    const Case cases[] = {
        {CardToHexTextA(0, 1, '0'), "$0"},
        {CardToHexTextA(0x1F, 8, '0'), "$0000001f"},
        {CardToHexTextA(0x1F, 4, ' '), "  $1f"},
        {CardToHexTextA(0x1F, -4, ' '), "$1f  "},
        {CardToHexTextA(0x1F, 4, 'F'), "$FF1f"},
        {CardToHexTextA(0xDEADBEEF), "$deadbeef"},
        {CardToHexTextA(0x12345678, 2, '0'), "$12345678"},
        {IntToHexTextA(0xFFFFFFFFu), "$ffffffff"},
        {Int64ToHexTextA((uint64_t(1) << 32) + 2), "$100000002"},
        {Int64ToHexTextA(0xFFFFFFFFFFFFFFFFull, 20, ' '), "    $ffffffffffffffff"},
        {IntToDecTextA(-5, -4, ' '), "-5  "},
        {IntToDecTextA(-5, 3, '0'), "-05"},
        {IntToDecTextA(-5, 3, ' '), " -5"},
        {IntToDecTextA(0), "0"},
        {IntToDecTextA(INT32_MIN), "-2147483648"},
        {CardToDecTextA(4294967295u, 12, '0'), "004294967295"},
        {Int64ToDecTextA(INT64_MIN), "-9223372036854775808"},
        {PadA("ab", 4, '.'), "..ab"},
        {PadA("ab", -4, '.'), "ab.."},
        {PadA("abcdef", 4, '.'), "abcdef"},
        {AddressTextA(0x55d0c0ffee), "00000055d0c0ffee"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want);
    EXPECT_EQ(CardToHexTextW(0x1F, 4, u'0'), u"$001f");
    // A wide fill beyond Latin-1 is no hex digit: the "$" is padded too.
    EXPECT_EQ(CardToHexTextW(0x1F, 4, u'\x2007'), u"\x2007\x2007$1f");
    EXPECT_EQ(IntToDecTextW(-12, 5, u'0'), u"-0012");
    EXPECT_EQ(int(AddressTextW(1).size()), ZorAddressDigits);
}

TEST(ZorStrings, SizesTruncateToTwoDecimals)
{
    // The rows from 1024 bytes up contain the separator, so another locale would fail them one
    // after the other; the ASSERT stops the test here with the real cause.
    ASSERT_EQ(LocaleDecimalSeparator(), u'.'); // the tests run in the C locale
    // Digits past the second are cut, not rounded: 1535 / 1024 = 1.499 gives "1.49", and 1048575
    // bytes stay below "1024.00 KB". The sign is dropped. INT64_MIN has no positive int64_t
    // counterpart, so its magnitude 2^63 has to be formed unsigned; divided by 2^30 it gives
    // 8589934592, with GB as the largest unit here.
    const std::pair<int64_t, std::u16string> cases[] = {
        {0, u"0 Bytes"},       {1023, u"1023 Bytes"},
        {1024, u"1.00 KB"},    {1535, u"1.49 KB"},
        {1536, u"1.50 KB"},    {1048575, u"1023.99 KB"},
        {1048576, u"1.00 MB"}, {1073741824, u"1.00 GB"},
        {-2048, u"2.00 KB"},   {INT64_MIN, u"8589934592.00 GB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(SizeToTextW(bytes), text) << bytes;
}

TEST(ZorStrings, ErrorTexts)
{
    EXPECT_EQ(ErrorCodeTextA(2), "No such file or directory");
    EXPECT_EQ(ErrorCodeTextW(13), u"Permission denied");
    // A number without a system text falls back to its hex form instead of an empty or generic
    // message.
    EXPECT_EQ(ErrorCodeTextA(0x1F4000), "System error $1f4000");
    EXPECT_EQ(ErrorCodeTextA(0xC0000005u), "System error $c0000005");
}

TEST(ZorStrings, Utf8Conversions)
{
    EXPECT_EQ(Utf8ToWide("\xC3\xA4"), u"\u00E4");
    EXPECT_EQ(Utf8ToWide("\xE4"), u"\u00E4"); // a lone lead byte reads as Latin-1
    // E4 would open a three-byte sequence, but "z" is no continuation byte. The decoder must take
    // E4 alone and go on directly behind it, or the "z" would be lost.
    EXPECT_EQ(Utf8ToWide("a\xE4z"), u"a\u00E4z");
    EXPECT_EQ(Utf8ToWide("\xE2\x82\xAC!"), u"\u20AC!");
    EXPECT_EQ(Utf8ToWide("\xE2\x82"), u"\u00E2\u0082");     // cut three-byte sequence
    // The explicit length 5 gets the zero and "cd" into the string; built from the bare literal it
    // would end at "ab" and prove nothing.
    EXPECT_EQ(Utf8ToWide(std::string("ab\0cd", 5)), u"ab"); // stops at 0
    EXPECT_EQ(Utf8ToWide(""), u"");
    // Above U+FFFF one character becomes two UTF-16 units, here D83D DE00.
    EXPECT_EQ(Utf8ToWide("\xF0\x9F\x98\x80"), u"\U0001F600");
    EXPECT_EQ(WideToUtf8(u"\u20AC"), "\xE2\x82\xAC");
    EXPECT_EQ(WideToUtf8(u"a\u00E4"), "a\xC3\xA4");
    EXPECT_EQ(WideToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    // An unpaired surrogate is encoded like an ordinary three-byte code rather than replaced or
    // dropped.
    EXPECT_EQ(WideToUtf8(std::u16string(1, char16_t(0xD800))), "\xED\xA0\x80"); // lone half
    EXPECT_EQ(WideToUtf8(u""), "");
    const std::u16string mixed = u"Gr\u00FC\u00DFe \u0416 \u20AC \U0001F600";
    EXPECT_EQ(Utf8ToWide(WideToUtf8(mixed)), mixed);
    // Each unit keeps just its low byte, so U+0141 becomes 0x41, "A". The conversion ends at the
    // zero unit, which leaves out the "c".
    EXPECT_EQ(WideToAnsiTrunc(std::u16string(u"a\u0141b\0c", 5)), "aAb");
}

TEST(ZorStrings, PathParts)
{
    EXPECT_EQ(FileDrivePartW(u"\\\\server\\share\\dir\\file"), u"\\\\server\\share\\");
    // The closing backslash is added when the input lacks it, so a share root reads the same with
    // or without a path behind it.
    EXPECT_EQ(FileDrivePartW(u"\\\\server\\share"), u"\\\\server\\share\\");
    EXPECT_EQ(FileDrivePartW(u"\\\\server"), u"\\\\server\\");
    EXPECT_EQ(FileDrivePartW(u"C:\\dir\\file"), u"C:\\");
    // Without a drive or share the whole text comes back, not an empty one; a caller can't take a
    // non-empty result as proof of a drive.
    EXPECT_EQ(FileDrivePartW(u"dir\\file"), u"dir\\file");
    EXPECT_EQ(FileDrivePartW(u"x"), u"x");
    // A dot in a directory name counts when the file name has none, so the result can contain a
    // separator.
    EXPECT_EQ(FileExtPartW(u"C:\\my.dir\\file"), u".dir\\file");
    EXPECT_EQ(FileExtPartW(u"C:\\dir\\file.txt"), u".txt");
    EXPECT_EQ(FileExtPartW(u"file"), u"");
    EXPECT_EQ(FileNamePartW(u"C:\\dir\\file.txt"), u"file.txt");
    EXPECT_EQ(FileNamePartW(u"/usr/lib/libc.so.6"), u"libc.so.6");
    EXPECT_EQ(FileNamePartW(u"plain"), u"plain");
    // The path part keeps its closing separator, so path part plus name part gives the input back:
    // "C:\dir\" and "file.txt". Both slash kinds separate.
    EXPECT_EQ(FilePathPartW(u"C:\\dir\\file.txt"), u"C:\\dir\\");
    EXPECT_EQ(FilePathPartW(u"/usr/lib/x"), u"/usr/lib/");
    EXPECT_EQ(FilePathPartW(u"plain"), u"");
    EXPECT_EQ(RightPartW(u"abcdef", 2), u"ef");
    EXPECT_EQ(RightPartW(u"ab", 5), u"ab");
    EXPECT_EQ(YesNoTextW(true) + YesNoTextW(false), u"+-");
}

TEST(ZorStrings, Identifiers)
{
    EXPECT_TRUE(IsIdentifierW(u"_a1", false));
    EXPECT_TRUE(IsIdentifierW(u"\u0416x", false));
    // With dots allowed they may be doubled or stand last, but not first.
    EXPECT_TRUE(IsIdentifierW(u"a..b.", true));
    EXPECT_FALSE(IsIdentifierW(u"a.b", false));
    EXPECT_FALSE(IsIdentifierW(u"1a", false));
    EXPECT_FALSE(IsIdentifierW(u".a", true));
    EXPECT_FALSE(IsIdentifierW(u"", true));
    EXPECT_FALSE(IsIdentifierW(u"a-b", true));
}

TEST(ZorStrings, Search)
{
    EXPECT_EQ(PosStrA("ab", "xxabxxab"), 3);
    // Position 0 lies outside the 1-based text, and a range that begins or ends there finds
    // nothing, even though "ab" occurs twice.
    EXPECT_EQ(PosStrA("ab", "xxabxxab", 0), 0);
    EXPECT_EQ(PosStrA("ab", "xxabxxab", 1, 0), 0);
    EXPECT_EQ(PosStrA("ab", "xxabxxab", 4), 7);
    EXPECT_EQ(PosStrA("ab", "xxabxxab", ZorEnd, 1), 7); // from > to: the last occurrence
    // Searching back from 6 passes over the match at 7 and reaches the one at 3.
    EXPECT_EQ(PosStrA("ab", "xxabxxab", 6, 1), 3);
    EXPECT_EQ(PosStrA("ab", "xxabxxab", 1, 2), 0);
    EXPECT_EQ(PosStrA("", "abc"), 0);
    EXPECT_EQ(PosStrA("abcd", "abc"), 0);
    EXPECT_EQ(PosStrA("AB", "xxab"), 0);
    EXPECT_EQ(PosTextA("AB", "xxab"), 3);
    EXPECT_EQ(PosTextA("\xC4", "x\xE4"), 2);            // Windows-1252 folding
    EXPECT_EQ(PosTextW(u"\u0416", u"\u0436\u0416"), 2); // beyond Latin-1: exact
    EXPECT_EQ(PosStrW(u"b", u"abcb", ZorEnd, 0), 0);

    const TZorCharSet blanks(" \t");
    // Forward and backward together give the bounds of the trimmed text: 3 and 5 enclose "x y".
    EXPECT_EQ(PosNotCharSetW(blanks, u"  x y "), 3);
    EXPECT_EQ(PosNotCharSetW(blanks, u"  x y ", ZorEnd, 1), 5);
    EXPECT_EQ(PosNotCharSetW(blanks, u"   "), 0);
    EXPECT_EQ(PosNotCharSetW(blanks, u""), 0);
    EXPECT_EQ(PosCharSetW(blanks, u"ab c\td", 1, ZorEnd), 3);
    EXPECT_EQ(PosCharSetW(blanks, u"ab c\td", ZorEnd, 1), 5);
    EXPECT_EQ(PosCharSetA(TZorCharSet("\xE4"), "ab\xE4"), 3);
    // 0x416 has the low byte 0x16, so a lookup by low byte would wrongly report position 1.
    EXPECT_EQ(PosCharSetW(TZorCharSet("\x16"), u"\u0416"), 0); // only units below 256 are members

    // An empty prefix matches, whereas PosStrA above answers 0 for an empty search text.
    EXPECT_TRUE(StartsWithA("", "abc"));
    EXPECT_TRUE(StartsWithW(u"ab", u"abc"));
    EXPECT_FALSE(StartsWithW(u"AB", u"abc"));
    EXPECT_TRUE(StartsWithTextW(u"AB", u"abc"));
    EXPECT_FALSE(StartsWithTextW(u"abcd", u"abc"));
}

TEST(ZorStrings, ReplaceAndRemove)
{
    struct Case {
        std::u16string text, sub, replacement;
        // With rescan the search resumes at the inserted text instead of behind it. Four blanks,
        // with two replaced by one, then shrink to a single blank; without rescan the two pairs
        // leave two.
        bool ignoreCase, rescan;
        std::u16string want;
        bool found;
    };
    const Case cases[] = {
        {u"a    b", u"  ", u" ", false, true, u"a b", true},
        {u"a    b", u"  ", u" ", false, false, u"a  b", true},
        {u"aXbxc", u"x", u"-", true, false, u"a-b-c", true},
        {u"aXbxc", u"x", u"-", false, false, u"aXb-c", true},
        {u"abc", u"z", u"-", false, true, u"abc", false},
        // The replacement holds the searched text: one pass, not an endless loop.
        {u"a.b", u".", u"..", false, true, u"a..b", true},
        {u"abbb", u"ab", u"a", false, true, u"a", true},
        {u"xaab", u"ab", u"b", false, true, u"xab", true}, // resumes at the inserted text, not before it
        {u"", u"a", u"b", false, false, u"", false},
        {u"abc", u"", u"b", false, false, u"abc", false},
    };
    for (const Case& c : cases) {
        // ReplaceInW edits in place, so it gets a copy of the const row.
        std::u16string text = c.text;
        EXPECT_EQ(ReplaceInW(text, c.sub, c.replacement, c.ignoreCase, c.rescan), c.found);
        EXPECT_EQ(text, c.want);
    }
    std::string ansi = "Hello HELLO";
    EXPECT_TRUE(ReplaceTextA(ansi, "hello", "bye"));
    EXPECT_EQ(ansi, "bye bye");

    std::u16string w = u"a-b-c";
    EXPECT_TRUE(RemoveCharW(w, u'-'));
    EXPECT_EQ(w, u"abc");
    // The result tells whether something was removed; the first call left no "-" behind.
    EXPECT_FALSE(RemoveCharW(w, u'-'));
    w = u"a1b22c";
    EXPECT_TRUE(RemoveCharSetW(w, TZorCharSet::Range('0', '9')));
    EXPECT_EQ(w, u"abc");
    w = u"aaaa";
    EXPECT_TRUE(RemoveTextW(w, u"aaa"));
    EXPECT_EQ(w, u"a");
}

TEST(ZorStrings, EditingAndCase)
{
    EXPECT_EQ(DeletedW(u"abcdef", 2, 3), u"aef");
    EXPECT_EQ(DeletedW(u"abcdef", 5, ZorEnd), u"abcd");
    // A start outside the text deletes nothing. It is not moved to the nearest valid position,
    // which would have removed "a" here.
    EXPECT_EQ(DeletedA("abc", 0, 2), "abc");
    EXPECT_EQ(DeletedA("abc", 4, 2), "abc");
    std::u16string w = u"abcdef";
    KeepRangeW(w, 2, 3);
    EXPECT_EQ(w, u"bcd");
    std::string a = "abcdef";
    KeepRangeA(a, 4, ZorEnd);
    EXPECT_EQ(a, "def");
    a = "abc";
    // KeepRangeA is the counterpart of DeletedA: a start behind the end keeps nothing, so the text
    // becomes empty.
    KeepRangeA(a, 9, 1);
    EXPECT_EQ(a, "");

    w = u"\t x y \r\n";
    TrimW(w);
    EXPECT_EQ(w, u"x y");
    EXPECT_EQ(TrimCopyA(" \x01 "), "");
    EXPECT_EQ(TrimCopyW(u"\u2003x\u2003"), u"\u2003x\u2003"); // only codes 0..32 go

    EXPECT_EQ(UpStrA("ab\xE4\xE5z"), "AB\xC4\xE5Z");
    EXPECT_EQ(UpCharA('\xFC'), '\xDC');
    EXPECT_EQ(UpStrW(u"a\u00F6\u0436"), u"A\u00D6\u0436");
    // The string form leaves U+00C5 alone although LowCharW below maps it to U+00E5. Exchanging
    // one for a loop over the other changes results.
    EXPECT_EQ(LowStrW(u"AB\u00C4\u00C5"), u"ab\u00E4\u00C5");
    EXPECT_EQ(LowCharW(u'\u00C5'), u'\u00E5');
    EXPECT_EQ(LowCharW(0x9F), 0xFF);
    EXPECT_EQ(LowCharW(0xD7), 0xD7); // the multiplication sign has no case
    EXPECT_EQ(LowCharW(u'\u0416'), u'\u0416');
    EXPECT_TRUE(SameTextA("Stra\xC4", "sTRA\xE4"));
    EXPECT_FALSE(SameTextA("ab", "abc"));
    EXPECT_TRUE(SameTextW(u"\u0416a", u"\u0416A"));
    EXPECT_FALSE(SameTextW(u"\u0416", u"\u0436"));
    // Both units share the low byte 0x16; the comparison must use all 16 bits.
    EXPECT_FALSE(SameTextW(std::u16string(1, char16_t(0x116)), u"\x16"));
}

TEST(ZorStrings, DigitsToInt)
{
    EXPECT_EQ(DigitsToIntA(false, "1234", 4), 1234);
    EXPECT_EQ(DigitsToIntA(false, "-42", 3), -42);
    EXPECT_EQ(DigitsToIntA(true, "1F", 2), 31);
    // Eight hex digits fill 32 bits, and the result is read as signed, hence -1.
    EXPECT_EQ(DigitsToIntA(true, "ffffffff", 8), -1);
    // Worked out as 1 * 10 + 10 = 20. In the next line "x" adds 0, which leaves 10.
    EXPECT_EQ(DigitsToIntA(false, "1A", 2), 20); // no checks: "A" counts 10
    EXPECT_EQ(DigitsToIntA(false, "1x", 2), 10);
    EXPECT_EQ(DigitsToIntA(false, "12345", 2), 12);
    EXPECT_EQ(DigitsToIntA(false, nullptr, 3), 0);
    EXPECT_EQ(DigitsToIntW(true, u"\u0131f", 2), 0x1f); // the low byte of 0x131 is "1"
}

TEST(ZorStrings, Lists)
{
    // Tidying trims blanks around items and drops empty items, while blanks inside an item stay.
    const std::pair<std::u16string, std::u16string> tidy[] = {
        {u" , a ,, b ,", u"a,b"},      {u"a b,c", u"a b,c"}, {u" ,, ", u""}, {u"", u""}, {u"a", u"a"},
        {u"a\t,\t\tb , ,c", u"a,b,c"},
    };
    for (const auto& [list, want] : tidy) {
        std::u16string text = list;
        TidyItemsW(text, u',');
        EXPECT_EQ(text, want);
    }
    EXPECT_EQ(ItemCountW(u"", u','), 0);
    EXPECT_EQ(ItemCountW(u"a,,b", u','), 3);
    EXPECT_EQ(ItemCountA("a", ','), 1);
    EXPECT_EQ(ItemW(u"a,bb,c", 2, u','), u"bb");
    EXPECT_EQ(ItemW(u"a,bb,c", 3, u','), u"c");
    // An item number out of range gives the same "" as an empty item; ItemCountW is needed to tell
    // them apart.
    EXPECT_EQ(ItemW(u"a,bb,c", 4, u','), u"");
    EXPECT_EQ(ItemW(u"a,bb,c", 0, u','), u"");
    EXPECT_EQ(ItemA("a,,c", 2, ','), "");
    EXPECT_TRUE(HasItemTextW(u"modules|Processes", u"processes", u'|'));
    EXPECT_FALSE(HasItemW(u"modules|Processes", u"processes", u'|'));
    // The "b" inside "ab" is no whole item, so the search has to go on past it to the second one.
    EXPECT_TRUE(HasItemW(u"ab|b", u"b", u'|'));
    EXPECT_FALSE(HasItemW(u"ab|bc", u"b", u'|'));
    // An empty item is not found even where the list holds one.
    EXPECT_FALSE(HasItemW(u"a||b", u"", u'|'));
    // Lines are split at LF alone and a CR stays with its line. A closing LF opens no further
    // line, and an empty text has no lines.
    EXPECT_EQ(SplitLinesA("a\r\n\nb"), (TDAAnsiString{"a\r", "", "b"}));
    EXPECT_EQ(SplitLinesA("a\n"), TDAAnsiString{"a"});
    EXPECT_EQ(SplitLinesA(""), TDAAnsiString{});
}

TEST(ZorStrings, ExceptionCarriesItsMessage)
{
    try {
        // CreateZorException merely builds the object; raising it is left to the caller.
        throw CreateZorException("broken");
    } catch (const ZorException& e) {
        EXPECT_STREQ(e.what(), "broken");
        EXPECT_EQ(e.Code, 0);
    }
}

} // namespace
