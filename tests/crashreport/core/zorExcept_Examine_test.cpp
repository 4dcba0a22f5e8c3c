/*
 * Tests the functions that read class, message and placeholder texts for a failure. Exceptions
 * reach the inspecting functions as std::exception_ptr, and a null pointer gives Unknown or false
 * instead of an error. Other tests cover the steps around that: ending a message with a period,
 * deciding from ten failure times whether an automatic action is due, finding folders, and
 * clearing the thread's exception state.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "crashreport/core/exception/zorExcept_Examine.h"
#include "crashreport/core/exception/zorExcept_Process.h"
#include "crashreport/diagnostics/support/zorStrings.h"

namespace {

class EGameError : public Exception {
public:
    using Exception::Exception;
};
class ESaveGameError : public EGameError {
public:
    using EGameError::EGameError;
};

// make_exception_ptr stores the object under its static type T, so the class seen later is the one
// written in the call.
template <class T> std::exception_ptr Held(T value)
{
    return std::make_exception_ptr(std::move(value));
}

} // namespace

TEST(ZorInspect, ClassNamesAndInheritance)
{
    const std::exception_ptr save = Held(ESaveGameError("disk full"));
    EXPECT_EQ(ObjectClassText(save), u"(anonymous namespace)::ESaveGameError");
    EXPECT_TRUE(ClassInheritsNamed(save, "Exception"));
    EXPECT_FALSE(ClassInheritsNamed(save, "EAbort"));
    EXPECT_TRUE(ValidObject(save));

    const std::exception_ptr violation = Held(EAccessViolation("read of address 0"));
    EXPECT_EQ(ObjectClassText(violation), u"EAccessViolation");
    for (const char* name : {"EAccessViolation", "EExternal", "ZorException", "Exception"})
        EXPECT_TRUE(ClassInheritsNamed(violation, name)) << name;
    // Names are compared whole: EExternal is a base class here, yet the longer name doesn't match.
    EXPECT_FALSE(ClassInheritsNamed(violation, "EExternalException"));

    EXPECT_TRUE(ClassInheritsNamed(Held(ZorException("x")), "Exception"));
    EXPECT_TRUE(ClassInheritsNamed(Held(std::out_of_range("x")), "std::exception"));
    EXPECT_TRUE(ClassInheritsNamed(Held(EAbort("")), "EAbort"));

    EAccessViolation direct("x");
    EXPECT_EQ(direct.ClassName(), "EAccessViolation");
    EXPECT_TRUE(direct.InheritsFrom("EExternal"));
    EXPECT_FALSE(direct.InheritsFrom("EAbort"));

    std::string name;
    EXPECT_TRUE(ObjectPlausible(violation, "EExternal", name));
    // The name that comes back is the class asked for, not the object's own EAccessViolation.
    EXPECT_EQ(name, "EExternal");
    EXPECT_FALSE(ObjectPlausible(violation, "EAbort", name));

    // A signal record carries no object.
    EXPECT_FALSE(ValidObject(nullptr));
    EXPECT_FALSE(ClassInheritsNamed(nullptr, "Exception"));
    EXPECT_EQ(ObjectClassText(nullptr), u"Unknown");
}

TEST(ZorInspect, MessageText)
{
    EXPECT_EQ(ObjectMessageText(nullptr), u"Unknown");
    // Tabs and other control characters go without a space in their place, line breaks inside
    // stay, and blanks at both ends are cut.
    EXPECT_EQ(ObjectMessageText(Held(Exception("  bad\tvalue\r\nline two\x01  "))), u"badvalue\r\nline two");
    EXPECT_EQ(ObjectMessageText(Held(Exception("\x02 "))), u"Unknown");
    EXPECT_EQ(ObjectMessageText(Held(std::runtime_error("grün"))), u"grün");
    // An object without a message gives its class.
    EXPECT_EQ(ObjectMessageText(Held(42)), u"int");
}

TEST(ZorInspect, TidyMessage)
{
    const struct {
        // A run of periods and exclamation marks at the end becomes one period, so a.!. gives a.
        // and an empty text gives a lone period.
        std::u16string In, Out;
    } cases[] = {{u"x!!", u"x."}, {u"x.", u"x."}, {u"", u"."}, {u"a.!.", u"a."}, {u"ok", u"ok."}};
    for (const auto& c : cases)
        EXPECT_EQ(TidyMessage(c.In), c.Out);
}

TEST(ZorInspect, AutoActionDue)
{
    int64_t times[10] = {};
    EXPECT_FALSE(AutoActionDue(0, times, 1000));
    // A limit of 1 is due at once, even with all ten times still zero.
    EXPECT_TRUE(AutoActionDue(1, times, 1000));
    EXPECT_FALSE(AutoActionDue(60, times, 1000)); // not ten failures yet
    // The times run from 950 to 959. At 1000 the oldest lies 50 back, inside a span of 60 but
    // outside one of 30.
    for (int i = 0; i < 10; ++i)
        times[i] = 950 + i;
    EXPECT_TRUE(AutoActionDue(60, times, 1000));
    EXPECT_FALSE(AutoActionDue(30, times, 1000)); // the oldest is 50 s old
}

TEST(ZorInspect, Placeholders)
{
    std::u16string text = u"%USERAPPDATA%|%userappdata%";
    ExpandPlaceholders(0, text, u"", u"", u"", u"");
    const size_t bar = text.find(u'|');
    ASSERT_NE(bar, std::u16string::npos);
    EXPECT_EQ(text.substr(0, bar), text.substr(bar + 1));
    EXPECT_FALSE(text.substr(0, bar).empty());
    EXPECT_NE(text.substr(0, bar).back(), u'/');

    text = u"[%exceptMsg%]";
    ExpandPlaceholders(0, text, u"", u"", u"", u"");
    EXPECT_EQ(text, u"[Unknown]");

    // Inserted values are never expanded again.
    text = u"%exceptClass%: %exceptMsg%%LF%%errorDetails%/%bugReport% 100%";
    // The values after the text are class, error details, bug report and message. The text is
    // expanded in one pass, so the %LF% in the class and the %date% in the message come out as
    // written, and the lone percent sign at the end stays.
    ExpandPlaceholders(0, text, u"EFoo %LF%", u"%os%", u"%computerName%", u"at %date%");
    EXPECT_EQ(text, u"EFoo %LF%: at %date%\r\n%os%/%computerName% 100%");

    text = u"%date% %time% %datetime%";
    ExpandPlaceholders(0, text, u"", u"", u"", u"");
    // "yyyy-mm-dd hh:nn:ss, zms yyyy-mm-dd, hh:nn:ss, zms"
    ASSERT_GE(text.size(), 20u);
    EXPECT_EQ(text[4], u'-');
    EXPECT_EQ(text[10], u' ');
    // The date of %datetime% starts right after the ms that ends %time%, three characters past the
    // found position.
    EXPECT_EQ(text.substr(0, 10), text.substr(text.find(u"ms ") + 3, 10));

    text = u"%appname%";
    ExpandPlaceholders(0, text, u"", u"", u"", u"");
    EXPECT_EQ(text, u"test_crashreport");
}

TEST(ZorInspect, SpecialFolderTrailingSeparator)
{
    const std::u16string with = SpecialFolderPath(0x1A, true);
    const std::u16string without = SpecialFolderPath(0x1A, false);
    ASSERT_FALSE(without.empty());
    EXPECT_EQ(with, without + u"/");
    // An id without a folder takes the program's folder.
    EXPECT_EQ(SpecialFolderPath(0x7777, true), ReporterProgramFolder());
}

TEST(ZorInspect, ClearThreadExceptionState)
{
    TThreadExceptionState& state = ThreadExceptionState();
    state.Object = std::make_exception_ptr(Exception("x"));
    state.Address = 0x1234;
    state.Inner.resize(3);
    ClearThreadExceptionState();
    EXPECT_FALSE(state.Object);
    EXPECT_EQ(state.Address, 0u);
    EXPECT_TRUE(state.Inner.empty());
}
