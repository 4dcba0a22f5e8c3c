/*
 * Checks how a new bug report is merged into the text of a report file and how the result reaches
 * the disk. Reports are built from a few facts, merged under given options, and then counted by
 * their opening "date/time" line. The merge tests work purely on strings and cover duplicates,
 * their counter and the size limit. The store tests write real files and cover created folders,
 * the fallback to the user's data folder and the saved mark on the exception.
 */
#include "crashreport/core/report/zorBugReportFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "crashreport/core/exception/zorExcept_Exception.h"
#include "crashreport/diagnostics/support/zorStrings.h"
#include "platform/os/OS.h"
#include "tests/crashreport/ZorSettingsSupport.h"
#include "tests/support/EnvOverride.h"
#include "tests/support/TestSupport.h"

namespace {

// The defaults describe one fixed failure, so a test changes just the fact it is about. An empty
// Version or Class leaves out the whole line, and a report without a class line is handled as a
// freeze.
struct TReportFacts {
    std::u16string Crc = u"$11111111, $22222222, $33333333";
    std::u16string Class = u"EAccessViolation";
    std::u16string Version = u"1.0.4";
    std::u16string ExecDate = u"2026-12-01 10:00";
    std::u16string Message = u"boom";
    size_t Padding = 0; // bytes of call stack
};

std::u16string MakeReport(const TReportFacts& f)
{
    // Labels are padded to 19 columns before the colon, the same form that InsertReportHeaderLine
    // produces for "count".
    std::u16string r = u"date/time          : 2026-12-10, 18:00:00, 1ms\r\n"
                       u"executable         : duskmarch\r\n"
                       u"exec. date/time    : " +
                       f.ExecDate + u"\r\n";
    if (!f.Version.empty())
        r += u"version            : " + f.Version + u"\r\n";
    r += u"callstack crc      : " + f.Crc + u"\r\n";
    if (!f.Class.empty())
        r += u"exception class    : " + f.Class + u"\r\n";
    r += u"exception message  : " + f.Message + u"\r\n\r\nmain thread ($1):\r\n" + std::u16string(f.Padding, u'x');
    return r;
}

size_t CountReports(const std::string& bytes)
{
    // The report at the very start has no line break ahead of it and is counted separately.
    // Requiring the break for the rest keeps "exec. date/time" from being counted.
    size_t n = bytes.compare(0, 9, "date/time") == 0 ? 1 : 0;
    for (size_t at = bytes.find("\r\ndate/time"); at != std::string::npos; at = bytes.find("\r\ndate/time", at + 1))
        ++n;
    return n;
}

TBugReportFileOptions Appending()
{
    TBugReportFileOptions o;
    o.Append = true;
    // Zero switches the size limit off.
    o.SizeLimit = 0;
    return o;
}

} // namespace

TEST(ZorBugReportFile, HeaderAndSectionHelpers)
{
    const std::u16string report = MakeReport({}) + u"\r\n\r\nerror details:\r\n  line one\r\n\r\nnext:\r\nx";
    EXPECT_EQ(ReportHeaderValue(report, u"executable"), u"duskmarch");
    // "exception class" comes before "exception message", so the first line that fits the prefix
    // supplies the value.
    EXPECT_EQ(ReportHeaderValue(report, u"exception"), u"EAccessViolation"); // a prefix matches
    EXPECT_EQ(ReportHeaderValue(report, u"count"), u"");
    // The text starts with the line break after the heading and stops before the blank line that
    // ends the section.
    EXPECT_EQ(ReportSectionText(report, u"error details"), u"\r\n  line one");
    EXPECT_EQ(ReportSectionText(report, u"missing"), u"");
    EXPECT_TRUE(SameReportHeaderValue(report, report, u"version"));
    // A label missing from both reports counts as equal.
    EXPECT_TRUE(SameReportHeaderValue(report, report, u"absent"));

    std::u16string edited = report;
    InsertReportHeaderLine(edited, u"count", u"callstack crc", u"7");
    // The new line goes directly after the line whose label was given; when that label is absent,
    // as below, the text is left alone.
    EXPECT_NE(edited.find(u"$33333333\r\ncount              : 7\r\nexception class"), std::u16string::npos);
    EXPECT_EQ(ReportHeaderValue(edited, u"count"), u"7");
    std::u16string unchanged = report;
    InsertReportHeaderLine(unchanged, u"count", u"no such label", u"7");
    EXPECT_EQ(unchanged, report);
}

TEST(ZorBugReportFile, TheSameFailureThreeTimesLeavesOneCountedReport)
{
    std::string file;
    for (int i = 0; i < 3; ++i) {
        TReportFacts facts;
        // The message differs in each round and still doesn't prevent a merge, so it takes no part
        // in deciding what is a duplicate. The newest report survives, which is why "boom 2" is
        // found.
        facts.Message = u"boom " + IntToDecTextW(i);
        std::u16string report = MakeReport(facts);
        file = MergeBugReport(file, report, Appending());
    }
    EXPECT_EQ(CountReports(file), 1u);
    EXPECT_NE(file.find("boom 2"), std::string::npos);
    // The counter carries on from the stored report: none after the first round, then 2, then 3.
    EXPECT_NE(file.find("$33333333\r\ncount              : 3\r\n"), std::string::npos);
    EXPECT_EQ(file.substr(file.size() - 4), "\r\n\r\n");

    // Another failure stays beside it.
    TReportFacts other;
    other.Crc = u"$99999999, $22222222, $33333333";
    std::u16string report = MakeReport(other);
    file = MergeBugReport(file, report, Appending());
    EXPECT_EQ(CountReports(file), 2u);
}

TEST(ZorBugReportFile, DuplicateRules)
{
    struct TCase {
        const char* Name;
        TReportFacts Stored, New;
        int32_t ExceptDepth, FreezeDepth;
        bool NoDupFreezes;
        bool Merged;
    };
    TReportFacts otherSums;
    // Shares just the first of three checksums with the default facts, so the outcome depends on
    // the depth: 0 compares one checksum, 2 compares all three.
    otherSums.Crc = u"$11111111, $44444444, $55555555";
    TReportFacts pending;
    pending.Crc = u"will be calculated soon";
    TReportFacts noVersion;
    noVersion.Version = u"";
    TReportFacts noVersionOtherDate = noVersion;
    noVersionOtherDate.ExecDate = u"2026-12-02 11:00";
    TReportFacts frozen;
    frozen.Class = u"";
    TReportFacts frozenOtherSums = frozen;
    frozenOtherSums.Crc = otherSums.Crc;
    TReportFacts otherClass;
    otherClass.Class = u"EAbort";
    // In each row the stored report is merged first and the new one second. The freeze row with
    // depths 2 and 0 merges although the exception depth would refuse it, which shows that a
    // missing class selects the other depth. In the last row the reports are identical, yet both
    // stay because the switch is off.
    const TCase cases[] = {
        {"depth 0 merges on the first checksum", {}, otherSums, 0, 2, true, true},
        {"depth 2 needs all three", {}, otherSums, 2, 2, true, false},
        {"a pending checksum never merges", pending, pending, 2, 2, true, false},
        {"no version: same dates merge", noVersion, noVersion, 1, 2, true, true},
        {"no version: other dates don't", noVersion, noVersionOtherDate, 1, 2, true, false},
        {"another class doesn't merge", {}, otherClass, 1, 2, true, false},
        {"a freeze follows the freeze depth", frozen, frozenOtherSums, 2, 0, true, true},
        {"a freeze follows the freeze switch", frozen, frozen, 2, 2, false, false},
    };
    for (const TCase& c : cases) {
        TBugReportFileOptions o = Appending();
        o.DupExceptDepth = c.ExceptDepth;
        o.DupFreezeDepth = c.FreezeDepth;
        o.NoDupFreezes = c.NoDupFreezes;
        // These are not const, because the merge writes the count into the new report; the check
        // on "second" below relies on that.
        std::u16string first = MakeReport(c.Stored), second = MakeReport(c.New);
        std::string file = MergeBugReport({}, first, o);
        file = MergeBugReport(file, second, o);
        EXPECT_EQ(CountReports(file), c.Merged ? 1u : 2u) << c.Name;
        EXPECT_EQ(ReportHeaderValue(second, u"count") == u"2", c.Merged) << c.Name;
    }
}

TEST(ZorBugReportFile, SizeLimit)
{
    TBugReportFileOptions o = Appending();
    o.SizeLimit = 300000;
    std::string file;
    // Gives each report its own first checksum, so none could be taken for a duplicate, and stops
    // once the text is well above the limit of 300000.
    for (int i = 0; file.size() < 310000; ++i) {
        TReportFacts f;
        f.Crc = u"$" + CardToHexTextW(0x10000000u + i, 8).substr(1) + u", $22222222, $33333333";
        f.Padding = 10000;
        std::u16string r = MakeReport(f);
        file += WideToUtf8(r + u"\r\n\r\n");
    }
    TReportFacts last;
    last.Crc = u"$aaaaaaaa, $22222222, $33333333";
    std::u16string report = MakeReport(last);
    const std::string reportBytes = WideToUtf8(report + u"\r\n\r\n");
    const std::string cut = MergeBugReport(file, report, o);
    // The old text shrinks from over 310000 bytes to between 200000 and 225000, not merely to the
    // limit, which leaves room for further reports before the next cut.
    EXPECT_LT(cut.size() - reportBytes.size(), 225000u);
    EXPECT_GT(cut.size() - reportBytes.size(), 200000u);
    // What remains starts with a report's opening line, so the cut falls between reports and not
    // inside one.
    EXPECT_EQ(cut.compare(0, 9, "date/time"), 0);

    TReportFacts huge;
    huge.Padding = 400000;
    std::u16string big = MakeReport(huge);
    const std::string single = WideToUtf8(big + u"\r\n\r\n");
    // A lone stored report is kept whole even though it exceeds the limit by itself.
    EXPECT_EQ(MergeBugReport(single, report, o).size(), single.size() + reportBytes.size());

    o.SizeLimit = 0;
    EXPECT_EQ(MergeBugReport(file, report, o).size(), file.size() + reportBytes.size());
    o.Append = false;
    // Without Append the old text is dropped and the new report alone makes up the file.
    EXPECT_EQ(MergeBugReport(file, report, o), reportBytes);
}

namespace {

struct TStoreFixture {
    TSlotsGuard Slots;
    TSettingsModule Module{GameSettingsResource()};
    std::shared_ptr<TIZXException> Exception = TIZXException::Create(ModuleSettings(Module.Handle));
    TTempFolder Temp;
    TEnvOverride Env;
    TStoreFixture()
    {
        Env.Set("XDG_DATA_HOME", Temp.Path() + "data");
        // With appending on, the counts in the tests show whether earlier reports survived a
        // store.
        Exception->WriteSettingBool("AppendBugReps", true);
        Exception->WriteSettingText("BugRepFile", u"bugreport.txt");
    }
    std::string FallbackFile() const { return Temp.Path() + "data/test_crashreport/bugreport.txt"; }
};

std::string ReadBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    // A file that can't be read gives an empty text, which CountReports turns into 0.
    if (!OS_ReadWholeFile(path, bytes))
        return {};
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST(ZorBugReportFile, StoreAppendsAndFallsBack)
{
    TStoreFixture f;
    const std::string path = f.Temp.Path() + "deep/folder/bugreport.txt";
    const std::u16string report = MakeReport({});
    // Neither "deep" nor "folder" exists yet, so storing has to create both.
    ASSERT_TRUE(StoreBugReport(Utf8ToWide(path), report, 0, *f.Exception, true));
    TReportFacts second;
    second.Crc = u"$77777777, $22222222, $33333333";
    ASSERT_TRUE(StoreBugReport(Utf8ToWide(path), MakeReport(second), 0, *f.Exception, true));
    const std::string bytes = ReadBytes(path);
    EXPECT_EQ(CountReports(bytes), 2u);
    EXPECT_EQ(bytes.compare(0, 9, "date/time"), 0); // no byte-order mark
    EXPECT_EQ(f.Exception->WasSaved(), false);      // a file was named: no automatic save

    // A folder that can't be made takes the user's folder.
    f.Temp.WriteFile("blocked", "a file, not a folder");
    // The parent is an ordinary file, so no folder can be made there. The call still reports
    // success because the fallback file took the report.
    EXPECT_TRUE(StoreBugReport(Utf8ToWide(f.Temp.Path() + "blocked/bugreport.txt"), report, 0, *f.Exception, true));
    EXPECT_EQ(CountReports(ReadBytes(f.FallbackFile())), 1u);

    // So does a file another writer holds.
    const int held = open(path.c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    // flock belongs to the open file description, so this lock also stands against another open of
    // the file within the same process. LOCK_NB makes the test fail at once instead of waiting if
    // the lock is already taken.
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(StoreBugReport(Utf8ToWide(path), MakeReport(second), 0, *f.Exception, true));
    close(held);
    // The held file keeps its two reports, and the fallback file now has a second one with a
    // different checksum.
    EXPECT_EQ(CountReports(ReadBytes(path)), 2u);
    EXPECT_EQ(CountReports(ReadBytes(f.FallbackFile())), 2u);
}

TEST(ZorBugReportFile, AutomaticSaveMarksSavedOnlyWhenWritten)
{
    TStoreFixture f;
    // With neither a file name nor a report text there is nothing to store, and the call returns
    // false.
    EXPECT_FALSE(StoreBugReport(u"", u"", 0, *f.Exception, true));

    // Folders can't be created under /proc, not even by root, so this save fails whatever rights
    // the test runs with.
    f.Exception->WriteSettingText("BugRepFile", u"/proc/no/such/folder/bugreport.txt");
    EXPECT_FALSE(StoreBugReport(u"", MakeReport({}), 0, *f.Exception, true));
    EXPECT_FALSE(f.Exception->WasSaved());

    f.Exception->WriteSettingText("BugRepFile", Utf8ToWide(f.Temp.Path() + "bugreport.txt"));
    // The same exception can be saved after a failed attempt, and the mark is set only now that
    // the file has been written.
    EXPECT_TRUE(StoreBugReport(u"", MakeReport({}), 0, *f.Exception, true));
    EXPECT_TRUE(f.Exception->WasSaved());
    EXPECT_EQ(CountReports(ReadBytes(f.Temp.Path() + "bugreport.txt")), 1u);
}
