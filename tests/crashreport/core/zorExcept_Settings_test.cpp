/*
 * Follows settings from their text source to the values a reader gets. Source text is compiled
 * into a binary resource, a TSettingsModule puts that resource behind a module handle, and the
 * object from its Settings() reads and writes the table loaded from it. A key missing there is
 * looked up in the main settings, if set, and then in the built-in defaults. Objects of one module
 * share a table, so several tests use two objects, or a second lookup, to see what a write did.
 * The slots and the main settings are shared by the whole process, so a test that changes them
 * must not leave its own objects in them.
 */
#include "crashreport/core/settings/zorExcept_Settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <gnu/libc-version.h>
#include <thread>

#include "crashreport/core/exception/zorExcept_Exception.h"
#include "crashreport/core/exception/zorExcept_Fields.h"
#include "crashreport/core/exception/zorExcept_Process.h"
#include "crashreport/core/settings/zorExcept_SettingsSource.h"
#include "crashreport/diagnostics/support/zorStrings.h"
#include "crashreport/diagnostics/support/zorZip.h"
#include "tests/crashreport/ZorSettingsSupport.h"
#include "tests/crashreport/ZorTestSupport.h"

namespace {

// The signature followed directly by the zero byte that ends the entry list. It loads as a valid
// table without entries, so reads through it show the built-in defaults.
const std::string EmptyResource = std::string(SettingsSignature, sizeof(SettingsSignature)) + '\0';

// A resource of the source's entries, then one entry of the given raw type.
std::string WithRawEntry(const std::string& source, const std::string& name, uint8_t type,
                         const std::string& after = "")
{
    // The closing zero byte has to go first, or the reader would end its list before the raw
    // entry. The name gets a one-byte length in front, and no value follows the type byte. What
    // comes next is the rest of the second resource without its signature: its entries and its own
    // closing zero, or just that zero when the source is empty.
    std::string resource = SettingsFromSource(source);
    resource.pop_back();
    resource += static_cast<char>(name.size()) + name + static_cast<char>(type);
    return resource + SettingsFromSource(after).substr(sizeof(SettingsSignature));
}

std::u16string ProgramName()
{
    // Handle 0 stands for the running program here. The expected texts are built from this name
    // because the %appname% placeholder expands to it.
    return FileNamePartW(ModuleFileName(0));
}

// The value a key reads raw (without placeholders) and whether it is found.
bool RawValue(const TIZXSettings& settings, const char* key, TSettingValue& value)
{
    return settings.LookupProperty(key, true, value);
}

// Compares only the member that belongs to the kind given by the key table; the kind stored in the
// read value is not looked at. A null expected text counts as empty, which also keeps a null
// pointer out of the string comparison.
bool SameValue(const TSettingValue& read, TSettingKind kind, const TKeyValue& expected)
{
    switch (kind) {
    case TSettingKind::Bool:
        return read.Bool == expected.Bool;
    case TSettingKind::Int:
        return read.Int == expected.Int;
    case TSettingKind::Text:
        return WideToUtf8(read.Text) == (expected.Text ? expected.Text : "");
    }
    return false;
}

// ---------------------------------------------------------------------------
// The generator and the game's resource

TEST(ZorSettingsSource, TheBuildReproducesTheGamesResource)
{
    // Size and checksum pin the generated bytes, so a deliberate change to the game's settings
    // source needs both numbers updated with it.
    const std::string built = GameSettingsResource();
    ASSERT_FALSE(built.empty());
    EXPECT_EQ(built.size(), 2658u);
    EXPECT_EQ(Crc(built), 0xacbbb309u);
    // The generator run by the build and the one in the library agree byte
    // for byte, and the test program's own settings are the game's with the
    // test variant laid over them.
    EXPECT_EQ(SettingsFromSource(GameSettingsSource()), built);
    // A file that cannot be opened gives an empty variant and no error at this point. The
    // comparison at the end would then fail, because the variant does change values: AppendBugReps
    // is off in the game's resource and on in the program's.
    std::ifstream in(DUSKMARCH_FIXTURES "/crashreport/TestProgram.zorsettings");
    const std::string variant((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string program;
    std::string error;
    ASSERT_TRUE(CompileSettingsSources({GameSettingsSource(), variant}, program, error)) << error;
    EXPECT_EQ(ReadResourceText(RT_RCDATA, u"TZOREXCEPT"), program);
}

// Takes one source through parsing, writing and loading, so the type numbers and the values read
// back are checked on the same entries. The comment line and the blank line yield no entry: 14
// lines give 12 entries.
TEST(ZorSettingsSource, EncodingsAndOverlays)
{
    // Every value type, picked by the source or by the value.
    const std::string source = "Small int -5\n"
                               "Medium int -300\n"
                               "Large int 70000\n"
                               "Forced 4 1\n"
                               "Ansi text \"plain\"\n"
                               "Utf text \"\xC3\xA4\\u20AC\"\n"
                               "Latin 12 \"caf\xC3\xA9\"\n"
                               "Wide 18 \"w\\u0416\"\n"
                               "LongUtf 20 \"x\"\n"
                               "Escapes text \"a\\\\b\\\"c\\r\\n\\td\"\n"
                               "On bool on\n"
                               "Off 8\n"
                               "  # a comment\n"
                               "\n";
    std::vector<TSettingsSourceEntry> entries;
    std::string error;
    ASSERT_TRUE(ParseSettingsSource(source, false, entries, error)) << error;
    // One type for each entry, in source order. For "int" the value picks the size: -5 gets 2,
    // -300 gets 3 and 70000 gets 4, while "Forced" keeps its written 4 although 1 would fit a
    // smaller type. For "text", plain letters get 6 and the text with the euro sign gets 7. A bool
    // has no value bytes of its own: 9 is on and 8 is off.
    const std::vector<uint8_t> types = {2, 3, 4, 4, 6, 7, 12, 18, 20, 6, 9, 8};
    ASSERT_EQ(entries.size(), types.size());
    for (size_t i = 0; i < types.size(); ++i)
        EXPECT_EQ(entries[i].Type, types[i]) << entries[i].Name;

    std::vector<TSettingEntry> read;
    EXPECT_EQ(LoadSettingsResource(WriteSettingsResource(entries), read), "");
    // Must stop the test on a mismatch, because the checks below index the list directly.
    ASSERT_EQ(read.size(), entries.size());
    EXPECT_EQ(read[0].Value.Int, -5);
    EXPECT_EQ(read[1].Value.Int, -300);
    EXPECT_EQ(read[2].Value.Int, 70000);
    EXPECT_EQ(read[4].Value.Text, u"plain");
    // The source wrote the first character as UTF-8 bytes and the second as an escape; both have
    // to arrive as single UTF-16 units.
    EXPECT_EQ(read[5].Value.Text, u"\u00E4\u20AC");
    EXPECT_EQ(read[6].Value.Text, u"caf\u00E9");
    EXPECT_EQ(read[7].Value.Text, u"w\u0416");
    EXPECT_EQ(read[9].Value.Text, u"a\\b\"c\r\n\td");
    EXPECT_EQ(read[10].Value.Kind, TSettingKind::Bool);
    EXPECT_TRUE(read[10].Value.Bool);
    EXPECT_FALSE(read[11].Value.Bool);

    // An overlay replaces the first entry of a name in place and adds new
    // keys at the end; the base may name a key twice.
    std::string resource;
    // Worked through: the base gives A=1, B=2, A=3. The overlay turns the first A into 9, leaves
    // the second at 3 and appends C, so the order is A=9, B=2, A=3, C.
    ASSERT_TRUE(CompileSettingsSources({"A int 1\nB int 2\nA int 3\n", "A int 9\nC bool on\n"}, resource, error));
    read.clear();
    LoadSettingsResource(resource, read);
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read[0].Name, "A");
    EXPECT_EQ(read[0].Value.Int, 9);
    EXPECT_EQ(read[2].Value.Int, 3);
    EXPECT_EQ(read[3].Name, "C");
}

TEST(ZorSettingsSource, FaultsNameTheLine)
{
    const std::pair<std::string, std::string> cases[] = {
        {"A\tword 1", "line 1: unknown type \"word\""},
        {"A 5 1", "line 1: unknown type \"5\""},
        {"A bool yes", "line 1: a bool is on or off"},
        {"A int 1x", "line 1: \"1x\" is no number"},
        {"A int 4294967296", "line 1: the number does not fit its type"},
        {"A 2 200", "line 1: the number does not fit its type"},
        {"A text plain", "line 1: a text must be quoted"},
        {"A text \"open", "line 1: the text has no closing quote"},
        {"A text \"\\q\"", "line 1: unknown escape \\q"},
        {"A text \"\\u12\"", "line 1: \\u needs four hex digits"},
        {"A 6 \"\\u0416\"", "line 1: an 8-bit text holds Latin-1 characters only"},
        {"A 6 \"" + std::string(256, 'x') + "\"", "line 1: the text is too long for its type"},
        {"A-B int 1", "line 1: \"A-B\" is no key name"},
        {"# fine\nA int 1 2", "line 2: more than a name, a type and a value"},
    };
    for (const auto& [source, message] : cases) {
        std::string resource;
        std::string error;
        // The faulty text is passed as the second source behind a good one. Each message therefore
        // starts with "source 2", and its line number counts within that source, not over both.
        EXPECT_FALSE(CompileSettingsSources({"Ok int 1", source}, resource, error)) << source;
        EXPECT_EQ(error, "source 2, " + message) << source;
    }
}

// ---------------------------------------------------------------------------
// The resource reader

TEST(ZorSettingsResource, UnknownTypeStopsTheReadingAndKeepsWhatWasRead)
{
    // The reader cannot tell how long the value of an unknown type is, so it cannot step over it
    // to the next entry. That is why C is lost although its bytes are well formed. The number in
    // the message is the type in hexadecimal: 13 is $d.
    std::vector<TSettingEntry> entries;
    const std::string message = LoadSettingsResource(WithRawEntry("A int 1\n", "B", 13, "C int 2\n"), entries);
    EXPECT_EQ(message, "Internal error: Invalid settings resource ($d).");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Name, "A");

    // Through a module: the entry before stays readable.
    TSettingsModule module(WithRawEntry("A int 1\n", "B", 13, "C int 2\n"));
    const auto settings = module.Settings();
    EXPECT_TRUE(settings->SettingsValid());
    EXPECT_EQ(settings->ReadSettingInt("A"), 1);
    // C was never loaded, so the read ends in the 0 of an unknown key. The table as a whole still
    // counts as valid.
    EXPECT_EQ(settings->ReadSettingInt("C"), 0);
}

// Loads every proper prefix of the game's resource, from 0 bytes up to one byte short of the
// whole. A cut gives no message, even in the middle of an entry; the entries read simply end
// there.
TEST(ZorSettingsResource, CutsAndForeignBytesNeverReadPastTheEnd)
{
    const std::string full = GameSettingsResource();
    std::vector<TSettingEntry> all;
    ASSERT_EQ(LoadSettingsResource(full, all), "");
    size_t last = 0;
    for (size_t length = 0; length < full.size(); ++length) {
        std::vector<TSettingEntry> entries;
        EXPECT_EQ(LoadSettingsResource(full.substr(0, length), entries), "");
        EXPECT_LE(entries.size(), all.size());
        // A longer prefix may never give fewer entries than a shorter one, so the previous count
        // is carried along as the lower bound.
        EXPECT_GE(entries.size(), last);
        last = entries.size();
    }
    // Without the signature, nothing.
    std::vector<TSettingEntry> entries;
    EXPECT_EQ(LoadSettingsResource("TPF0" + full.substr(4, 10), entries), "");
    std::string wrong = full;
    // One changed byte is enough: the entries behind it are intact, yet none may be read, and
    // still there is no message.
    wrong[5] = 'X';
    EXPECT_EQ(LoadSettingsResource(wrong, entries), "");
    EXPECT_TRUE(entries.empty());
    // A length that runs past the end ends the reading.
    EXPECT_EQ(LoadSettingsResource(WithRawEntry("A int 1\n", "T", 12) + "\xff\xff\xff\x7f", entries), "");
    EXPECT_EQ(entries.size(), 1u);
}

// ---------------------------------------------------------------------------
// The key table

TEST(ZorSettingsKeys, StoredAndBuiltInValues)
{
    // The two modules separate the sources of a value: the first answers from the game's resource
    // where it has the key, the second has nothing stored and answers from the defaults. Pairs
    // that differ, such as 50 and 5 for LimitDisAsm, prove which one was used.
    TSettingsModule game(GameSettingsResource());
    TSettingsModule empty(EmptyResource);
    const auto stored = game.Settings();
    const auto builtIn = empty.Settings();
    ASSERT_TRUE(stored->SettingsValid());
    ASSERT_TRUE(builtIn->SettingsValid());

    // The keys the readers name, through the accessors made from the table.
    EXPECT_EQ(stored->PrepAttMsg(), u"Preparing attachments...");
    EXPECT_EQ(builtIn->PrepAttMsg(), u"Prepare attachments...");
    EXPECT_EQ(stored->BugRepFile(), u"bugreport.txt");
    EXPECT_EQ(builtIn->BugRepFile(), u"bugreport.zbr");
    EXPECT_EQ(stored->SmtpPort(), 25);
    EXPECT_EQ(builtIn->SmtpPort(), 0);
    EXPECT_EQ(stored->LimitDisAsm(), 50);
    EXPECT_EQ(builtIn->LimitDisAsm(), 5);
    EXPECT_FALSE(stored->AppendBugReps());
    EXPECT_TRUE(builtIn->AppendBugReps());
    EXPECT_EQ(stored->FreezeTimeout(), 60000);
    EXPECT_EQ(builtIn->FreezeTimeout(), 60);
    EXPECT_EQ(stored->MailAddr(), u"bugs@duskmarch.invalid");
    EXPECT_EQ(stored->SmtpServer(), "");
    EXPECT_TRUE(stored->Enabled());
    EXPECT_FALSE(builtIn->Enabled());
    EXPECT_TRUE(stored->UsesOwnSettings());
    EXPECT_FALSE(builtIn->UsesOwnSettings());

    // Every key of the table against the source the resource is built from,
    // and against the built-in defaults.
    for (const TSettingKeyInfo& key : SettingKeys) {
        TSettingValue value;
        // Repeats the order of the lookup: a stored value hides the built-in one. If neither is
        // present, the lookup has to report the key as not found, and there is no value to
        // compare.
        const TKeyValue& expected = key.Stored.Present ? key.Stored : key.BuiltIn;
        EXPECT_EQ(RawValue(*stored, key.Name, value), expected.Present) << key.Name;
        if (expected.Present) {
            EXPECT_TRUE(SameValue(value, key.Kind, expected)) << key.Name;
        }
        // Clears the result of the first lookup, so that a second lookup that fills nothing in
        // cannot pass with the old value.
        value = {};
        EXPECT_EQ(RawValue(*builtIn, key.Name, value), key.BuiltIn.Present) << key.Name;
        if (key.BuiltIn.Present) {
            EXPECT_TRUE(SameValue(value, key.Kind, key.BuiltIn)) << key.Name;
        }
    }
}

// ---------------------------------------------------------------------------
// Store semantics

TEST(ZorSettingsStore, TheFirstEntryOfANameWins)
{
    TSettingsModule module(SettingsFromSource("SmtpPort int 25\nSmtpPort int 0\n"));
    const auto settings = module.Settings();
    EXPECT_EQ(settings->SmtpPort(), 25);
    // The write has to land in the entry that reads use. Had it changed the second SmtpPort, the
    // next read would still give 25.
    EXPECT_TRUE(settings->SetSmtpPort(587));
    EXPECT_EQ(settings->SmtpPort(), 587);
}

TEST(ZorSettingsStore, FallBacksToTheDefaults)
{
    TSettingsModule game(GameSettingsResource());
    const auto settings = game.Settings();
    EXPECT_EQ(settings->AutoDelay(), 60); // absent from the resource
    // Absent from both: false, 0, empty.
    EXPECT_FALSE(settings->ReadSettingBool("NoSuchKey"));
    EXPECT_EQ(settings->ReadSettingInt("NoSuchKey"), 0);
    EXPECT_EQ(settings->ReadSettingText("NoSuchKey"), u"");
    EXPECT_TRUE(settings->MinDebugInfoEmpty());
    EXPECT_FALSE(settings->BufferOverrunCheck());
    // Reading does not compare the kind.
    EXPECT_EQ(settings->ReadSettingInt("TitleBar"), 0);
    EXPECT_EQ(settings->ReadSettingUInt("BugRepFileSize"), 300000u);
}

// Without a function in the ExpandPlaceholders slot only the simple names are replaced; with one,
// the slot decides the whole text. FrozenMsg skips both ways and comes back as stored.
TEST(ZorSettingsStore, TextReadsExpandPlaceholdersButNotTheFrozenMessage)
{
    TSlotsGuard slots;
    TSettingsModule module(SettingsFromSource("TitleBar text \"%appname%\"\n"
                                              "FrozenMsg text \"%appname% stands still\"\n"
                                              "BugTrTitle text \"%APPNAME%, %exceptMsg% %modname%%\"\n"));
    const auto settings = module.Settings();
    EXPECT_EQ(settings->TitleBar(), ProgramName());
    EXPECT_EQ(settings->FrozenMsg(), u"%appname% stands still");
    // The failure's placeholders stay on a plain settings object.
    EXPECT_EQ(settings->BugTrTitle(), ProgramName() + u", %exceptMsg% " + ProgramName() + u"%");

    // The full expansion, when there is one, gets the placeholders of the
    // failure's texts themselves.
    std::u16string classText, details, message;
    // The function keeps references to locals of this test, so it must not be called through the
    // slot after the test has returned.
    ZorSlots().ExpandPlaceholders = [&](TModuleHandle m, std::u16string& text, const std::u16string& c,
                                        const std::u16string& d, const std::u16string& b, const std::u16string& msg) {
        EXPECT_EQ(m, module.Handle);
        EXPECT_EQ(b, u"%bugReport%");
        classText = c;
        details = d;
        message = msg;
        text = u"expanded";
    };
    EXPECT_EQ(settings->TitleBar(), u"expanded");
    EXPECT_EQ(classText, u"%exceptClass%");
    EXPECT_EQ(details, u"%errorDetails%");
    EXPECT_EQ(message, u"%exceptMsg%");
    EXPECT_EQ(settings->FrozenMsg(), u"%appname% stands still");
}

// A write with the wrong kind returns false and leaves the old value. An unknown key is accepted,
// and its first write fixes its kind: NewKey becomes an integer, so the bool after it is refused.
TEST(ZorSettingsStore, WritesKeepTheKindAndAddUnknownKeys)
{
    TSettingsModule game(GameSettingsResource());
    const auto settings = game.Settings();
    EXPECT_FALSE(settings->WriteSettingText("AutoSave", u"yes"));
    EXPECT_TRUE(settings->AutoSave());
    EXPECT_FALSE(settings->WriteSettingInt("TitleBar", 3));

    EXPECT_TRUE(settings->WriteSettingInt("NewKey", 5));
    EXPECT_EQ(settings->ReadSettingInt("NewKey"), 5);
    EXPECT_FALSE(settings->WriteSettingBool("NewKey", true));
    // A key known only to the defaults is added to the module's table.
    EXPECT_TRUE(settings->SetAutoDelay(9));
    EXPECT_EQ(settings->AutoDelay(), 9);
    EXPECT_TRUE(settings->SetHttpServer("bugs.example.org"));
    EXPECT_EQ(settings->HttpServer(), "bugs.example.org");

    // An object without a table takes no writes and reads the defaults.
    const auto none = TIZXSettings::Create(MainModuleHandle() + 1, true);
    EXPECT_FALSE(none->SettingsValid());
    EXPECT_FALSE(none->SetAutoDelay(1));
    EXPECT_EQ(none->AutoDelay(), 60);
    // With false as the second argument the object has no table, even though this module has one.
    EXPECT_FALSE(TIZXSettings::Create(game.Handle, false)->SettingsValid());
}

TEST(ZorSettingsStore, ObjectsOfAModuleShareItsTableUntilTheLastGoes)
{
    TSettingsModule game(GameSettingsResource());
    auto first = game.Settings();
    auto second = game.Settings();
    EXPECT_TRUE(first->SetSmtpPort(2525));
    EXPECT_TRUE(first->WriteSettingText("Extra", u"x"));
    EXPECT_EQ(second->SmtpPort(), 2525);
    EXPECT_EQ(second->ReadSettingText("Extra"), u"x");

    // Reloading reads the resource again.
    second->ReloadModuleSettings();
    // The reload was asked of the other object, and this one sees the 25 too: the shared table
    // itself was refilled.
    EXPECT_EQ(first->SmtpPort(), 25);
    // Changes the value again, so that the next checks can tell a surviving table (2525) from one
    // loaded afresh (25).
    EXPECT_TRUE(first->SetSmtpPort(2525));

    first.reset();
    EXPECT_EQ(second->SmtpPort(), 2525);
    second.reset();
    // No object was left, so the table was dropped with its changes. This call loads the resource
    // anew and finds the original value.
    EXPECT_EQ(game.Settings()->SmtpPort(), 25);
    EXPECT_EQ(game.Settings()->ReadSettingText("Extra"), u"");
}

TEST(ZorSettingsStore, TablesStartWithRoomFor147AndGrowBy20)
{
    TSettingsModule game(GameSettingsResource());
    const auto settings = game.Settings();
    // Takes a hold on the shared table of its own, which has to be given back with
    // ReleaseModuleSettings at the end; otherwise the table would outlive the objects of the
    // module.
    TSettingsTable* table = AcquireModuleSettings(game.Handle);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Capacity(), 147u);
    // The count goes into each name, so every write adds an entry instead of changing one. The
    // 148th does not fit into 147 places, and the table grows once, to 147 + 20 = 167.
    for (size_t n = table->Count(); n < 148; ++n)
        settings->WriteSettingInt("Grow" + std::to_string(n), 1);
    EXPECT_EQ(table->Count(), 148u);
    EXPECT_EQ(table->Capacity(), 167u);
    ReleaseModuleSettings(table);
}

// A stored password is bound to its account and server: each is enciphered with the same account
// and host that the source below names. The tracker has no server key here and is enciphered with
// the HTTP server's host. The enciphered texts go into the quoted source unescaped, so they must
// not contain a quote, a backslash or a line break.
TEST(ZorSettingsStore, StoredPasswordsAreDeciphered)
{
    const std::u16string smtp = EncipherForTest(u"s3cret", u"mailer", "smtp.example.org");
    const std::u16string http = EncipherForTest(u"h\u00E4ttp", u"uploader", "bugs.example.org");
    const std::u16string tracker = EncipherForTest(u"tr", u"tracker", "bugs.example.org");
    TSettingsModule module(SettingsFromSource(
        "SmtpServer text \"smtp.example.org\"\nSmtpAccount text \"mailer\"\nSmtpPassword text \"" + WideToUtf8(smtp) +
        "\"\nHttpServer text \"bugs.example.org\"\nHttpAccount text \"uploader\"\nHttpPassword text \"" +
        WideToUtf8(http) + "\"\nBugTrAccount text \"tracker\"\nBugTrPassword text \"" + WideToUtf8(tracker) + "\"\n"));
    const auto settings = module.Settings();
    EXPECT_EQ(settings->SmtpPassword(), u"s3cret");
    EXPECT_EQ(settings->HttpPassword(), u"h\u00E4ttp");
    EXPECT_EQ(settings->BugTrPassword(), u"tr");
}

TEST(ZorSettingsStore, AnotherModulesKeysComeFromTheMainSettings)
{
    TSlotsGuard slots;
    TSettingsModule main(SettingsFromSource("MailAddr text \"main@x\"\nLimitDisAsm int 7\n"));
    TSettingsModule other(SettingsFromSource("MailAddr text \"other@x\"\n"));
    const auto mainSettings = main.Settings();
    // From here on every other module falls back to this object. LimitDisAsm shows the order: the
    // second module lacks the key and gets the main table's 7, not the built-in 5. MailAddr is in
    // both tables, and the module's own value wins.
    SetMainSettings(mainSettings);
    EXPECT_EQ(MainSettings(), mainSettings);

    const auto settings = other.Settings();
    EXPECT_EQ(settings->MailAddr(), u"other@x");
    EXPECT_EQ(settings->LimitDisAsm(), 7); // the main table
    EXPECT_EQ(settings->AutoDelay(), 60);  // the main settings' defaults
    // The main module itself reads its own defaults.
    EXPECT_EQ(mainSettings->AutoDelay(), 60);
    EXPECT_EQ(mainSettings->LimitDisAsm(), 7);
    // The main settings are shared by the process and have to be cleared before the module behind
    // them goes away. The check after it shows that the fallback is looked up on each read: the
    // same object now gives the built-in 5.
    SetMainSettings(nullptr);
    EXPECT_EQ(settings->LimitDisAsm(), 5);
}

TEST(ZorSettingsStore, TheProgramsSettings)
{
    const auto program = ModuleSettings();
    ASSERT_TRUE(program->SettingsValid());
    EXPECT_EQ(program->ModuleHandle(), MainModuleHandle());
    // The test program runs with the game's settings and its variant.
    EXPECT_EQ(program->GnShowCfg(), 4);
    // The game's own resource has this off, so the value can only come from the test variant.
    EXPECT_TRUE(program->AppendBugReps());
    EXPECT_EQ(program->BugRepFile(), u"bugreport.txt");
    EXPECT_EQ(program->VersionText(), Utf8ToWide(ZorProgramVersion));
    EXPECT_EQ(program->TitleBar(), ProgramName());

    // Every address answers with the program's settings.
    // A function of the C library the sanitizers don't stand in for.
    const uintptr_t libcFunction = reinterpret_cast<uintptr_t>(&gnu_get_libc_version);
    EXPECT_EQ(SettingsOfAddress(libcFunction)->ModuleHandle(), MainModuleHandle());
    // Address 0 lies in no module and still gets the program's settings, so a caller of
    // SettingsOfAddress needs no special case for an unknown address.
    EXPECT_EQ(SettingsOfAddress(0)->ModuleHandle(), MainModuleHandle());
    EXPECT_EQ(CallerSettings()->ModuleHandle(), MainModuleHandle());
    EXPECT_EQ(CallerSettingsAt(3)->ModuleHandle(), MainModuleHandle());
    // A library has no settings of its own.
    TModuleHandle libc = 0;
    std::string file;
    ASSERT_TRUE(ModuleOfAddress(libcFunction, libc, file));
    // Asking by handle differs from asking by address: the library's handle gives an object
    // without a table, whereas an address inside the same library gave the program's settings.
    EXPECT_FALSE(ModuleSettings(libc)->SettingsValid());

    // A module whose settings say it has none of its own gets the program's.
    TSettingsModule none(SettingsFromSource("NoSettings bool on\n"));
    // Here the handle does lead to the program, because the module's NoSettings entry says so.
    EXPECT_EQ(ModuleSettings(none.Handle)->ModuleHandle(), MainModuleHandle());
}

// ---------------------------------------------------------------------------
// Plug-ins and assistants

TEST(ZorSettingsKeys, PlugIns)
{
    TSettingsModule empty(EmptyResource);
    const auto builtIn = empty.Settings();
    EXPECT_TRUE(builtIn->PluginEnabled(u"Hardware"));
    // Names are compared without regard to case. The shortened list is written to the module as a
    // whole, with the bars between the remaining names closed up.
    builtIn->SetPluginEnabled(u"hardware", false);
    EXPECT_EQ(builtIn->ReadSettingText("Plugins"), u"modules|processes");
    builtIn->SetPluginEnabled(u"MODULES", false);
    EXPECT_EQ(builtIn->ReadSettingText("Plugins"), u"processes");
    builtIn->SetPluginEnabled(u"processes", true); // already on
    EXPECT_EQ(builtIn->ReadSettingText("Plugins"), u"processes");

    TSettingsModule game(GameSettingsResource());
    const auto stored = game.Settings();
    // The game's resource stores an empty list, which hides the default plug-ins. The first name
    // added therefore stands alone, without a leading bar.
    EXPECT_FALSE(stored->PluginEnabled(u"x"));
    stored->SetPluginEnabled(u"x", true);
    EXPECT_EQ(stored->ReadSettingText("Plugins"), u"x");
    stored->SetPluginEnabled(u"y", true);
    EXPECT_EQ(stored->ReadSettingText("Plugins"), u"x|y");
    EXPECT_TRUE(stored->PluginEnabled(u"Y"));
}

TEST(ZorSettingsKeys, Assistants)
{
    TSlotsGuard slots;
    TSettingsModule game(GameSettingsResource());
    const auto settings = game.Settings();
    std::u16string title;
    std::vector<std::u16string> forms;
    ASSERT_TRUE(settings->FindAssistantEntry(u"sendassistant", title, forms));
    EXPECT_EQ(title, u"Send Assistant");
    // No screenshot is taken: the screenshot form goes.
    EXPECT_EQ(forms, (std::vector<std::u16string>{u"ContactForm", u"DetailsForm"}));
    ASSERT_TRUE(settings->FindAssistantEntry(u"PrintAssistant", title, forms));
    EXPECT_EQ(title, u"Print Assistant");
    EXPECT_FALSE(settings->FindAssistantEntry(u"Unknown", title, forms));

    // The forms are filtered at each lookup, so changing the depth on the same object is enough to
    // bring the screenshot form back as the last one.
    settings->SetScrShotDepth(51200);
    ASSERT_TRUE(settings->FindAssistantEntry(u"SendAssistant", title, forms));
    EXPECT_EQ(forms.back(), u"ScrShotForm");
    // Through a failure that wants no screenshot, it goes again.
    const auto exception = TIZXException::Create(ModuleSettings(game.Handle));
    exception->SetWantScreenImage(false);
    ASSERT_TRUE(exception->FindAssistantEntry(u"SendAssistant", title, forms));
    EXPECT_EQ(forms.size(), 2u);
    exception->SetWantScreenImage(true);
    ASSERT_TRUE(exception->FindAssistantEntry(u"SendAssistant", title, forms));
    EXPECT_EQ(forms.size(), 3u);

    // The list ends at the first missing number.
    TSettingsModule gap(SettingsFromSource("Assistant1 text \"A|a|F\"\nAssistant2 text \"B|b|F\"\n"
                                           "Assistant3 text \"C|c|F\"\nAssistant5 text \"Unknown|u|F\"\n"));
    // Numbers 1 to 3 are read and 4 is missing, so entry 5 is never reached although its name
    // would match.
    EXPECT_FALSE(gap.Settings()->FindAssistantEntry(u"Unknown", title, forms));

    // The assistant itself comes from the builder, given the entry's title
    // and forms and the failure when there is one.
    EXPECT_EQ(settings->FindAssistant(u"SendAssistant"), nullptr);
    int built = 0;
    ZorSlots().CreateAssistant = [&](IZXSettings& s, const std::u16string& t, const std::vector<std::u16string>& f,
                                     IZXException* e) -> std::shared_ptr<INVWizard> {
        ++built;
        EXPECT_EQ(s.ModuleHandle(), game.Handle);
        EXPECT_EQ(t, u"Save Assistant");
        EXPECT_EQ(f.size(), 2u);
        EXPECT_EQ(e, nullptr);
        return nullptr;
    };
    EXPECT_EQ(settings->FindAssistant(u"saveassistant"), nullptr);
    EXPECT_EQ(settings->FindAssistant(u"Unknown"), nullptr);
    // Both calls returned null, so only the count tells them apart: the known name reached the
    // builder, and the unknown one was turned away before it.
    EXPECT_EQ(built, 1);
}

TEST(ZorSettingsFormCache, StoreAndRestore)
{
    TSettingsModule game(GameSettingsResource());
    const auto settings = game.Settings();
    auto item = [](TAssistantItemKind kind, std::u16string name, std::u16string text) {
        TAssistantItemState i;
        i.Kind = kind;
        i.Name = std::move(name);
        i.Text = std::move(text);
        return i;
    };
    // Builds a form with three items: an edit field, a check box named after it with "Box" added,
    // and an item of a kind that is not cached. The result decides whether the form is stored at
    // all: the form with 1 is, the one with 3 is not.
    auto form = [&](int32_t result, std::u16string name, std::u16string text, bool checked) {
        TAssistantFormState f;
        f.Result = result;
        f.ContinueName = u"ContinueBtn";
        f.ContinueEnabled = true;
        f.Items.push_back(item(TAssistantItemKind::Edit, name, text));
        TAssistantItemState box;
        box.Kind = TAssistantItemKind::CheckBox;
        box.Name = name + u"Box";
        box.Checked = checked;
        f.Items.push_back(box);
        f.Items.push_back(item(TAssistantItemKind::Other, u"Label", u"ignored"));
        return f;
    };
    TAssistantState entered;
    entered.Forms = {form(1, u"NameEdit", u"  Ada  ", true), form(3, u"SkippedEdit", u"x", true)};
    EXPECT_EQ(settings->FormCache(), nullptr);
    settings->RestoreFormContents(entered); // nothing cached: nothing happens
    settings->StoreFormContents(entered);
    const auto cache = settings->FormCache();
    ASSERT_NE(cache, nullptr);
    // Edit texts are trimmed when stored, and a ticked box is kept as "+". The cache thus holds
    // plain name and text pairs, found again by item name.
    EXPECT_EQ(cache->FieldContent(u"NameEdit"), u"Ada");
    EXPECT_EQ(cache->FieldContent(u"NameEditBox"), u"+");
    EXPECT_EQ(cache->IndexOfField(u"SkippedEdit"), -1);
    EXPECT_EQ(cache->IndexOfField(u"Label"), -1);

    TAssistantState shown;
    shown.Forms = {form(0, u"NameEdit", u"", false), form(0, u"SkippedEdit", u"", false)};
    settings->RestoreFormContents(shown);
    EXPECT_EQ(shown.Forms[0].Items[0].Text, u"Ada");
    EXPECT_TRUE(shown.Forms[0].Items[1].Checked);
    // Both fields of this form were found in the cache, so the focus moves on to the continue
    // button. The Label item is not cached either, but its kind does not hold this back.
    EXPECT_EQ(shown.Forms[0].ActiveControl, u"ContinueBtn");
    // A form whose items were not all cached keeps its active control.
    EXPECT_EQ(shown.Forms[1].Items[0].Text, u"");
    EXPECT_EQ(shown.Forms[1].ActiveControl, u"");
    shown.Forms[0].ActiveControl.clear();
    // One edit field the cache does not know is enough to keep the focus where it is. The active
    // control was cleared first, so that the value from the previous restore cannot hide a
    // mistake.
    shown.Forms[0].Items.push_back(item(TAssistantItemKind::Edit, u"NewEdit", u""));
    settings->RestoreFormContents(shown);
    EXPECT_EQ(shown.Forms[0].ActiveControl, u"");
}

// ---------------------------------------------------------------------------
// Lists built from settings

TEST(ZorSettingsLists, ExtraAttachmentsAndFieldsWriteTheirKeysBack)
{
    TSettingsModule game(GameSettingsResource());
    auto settings = game.Settings();
    const auto attachments = settings->AddAttachs();
    EXPECT_EQ(settings->AddAttachs(), attachments);
    ASSERT_EQ(attachments->AttachmentCount(), 1);
    std::u16string file, sendAs, zip, field;
    ASSERT_TRUE(attachments->AttachmentAt(0, file, sendAs, zip, field));
    EXPECT_EQ(file, u"Duskmarch.log");
    EXPECT_EQ(sendAs, u"Duskmarch.log");
    EXPECT_EQ(zip, u"");
    // The stored entry names no field; this one is made from the file name without its extension.
    EXPECT_EQ(field, u"Duskmarch");
    // Filling the list did not write the key.
    EXPECT_EQ(settings->ReadSettingText("AddAttachs"), u"Duskmarch.log>Duskmarch.log>");
    // The change writes the whole list back, with all four parts per entry. The old entry gains
    // its field name, and the new one gets what was left empty: "run.txt" as the name to send and
    // "run" as the field.
    attachments->AddAttachment(u"/logs/run.txt", u"", u"logs.zip", u"");
    EXPECT_EQ(settings->ReadSettingText("AddAttachs"),
              u"Duskmarch.log>Duskmarch.log>>Duskmarch|/logs/run.txt>run.txt>logs.zip>run");

    TSettingsModule module(SettingsFromSource("AddFields text \"a=b=c|x=y|lonely\"\n"));
    auto withFields = module.Settings();
    const auto fields = withFields->AddFields();
    // Of the three parts "lonely" has no equals sign and is left out, and "a=b=c" is cut at the
    // second one. The key keeps its original text until the first change, which then writes only
    // what was understood: a=b and x=y.
    ASSERT_EQ(fields->FieldCount(), 2);
    EXPECT_EQ(fields->FieldContent(u"a"), u"b");
    EXPECT_EQ(fields->FieldContent(u"x"), u"y");
    EXPECT_EQ(withFields->ReadSettingText("AddFields"), u"a=b=c|x=y|lonely");
    fields->PutField(u"z", u" 1 ");
    EXPECT_EQ(withFields->ReadSettingText("AddFields"), u"a=b|x=y|z=1");
    fields->RemoveField(u"A");
    EXPECT_EQ(withFields->ReadSettingText("AddFields"), u"x=y|z=1");

    // The lists outlive their settings object and then write nowhere.
    settings.reset();
    withFields.reset();
    attachments->ClearAttachments();
    fields->PutField(u"later", u"1");
    EXPECT_EQ(fields->FieldCount(), 3);
}

// ---------------------------------------------------------------------------
// Threads

TEST(SettingsThreadTest, ReadsWhileOtherThreadsAddEntries)
{
    TSettingsModule game(GameSettingsResource());
    const auto settings = game.Settings();
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    // Three threads add 300 different keys each. These 900 entries go far beyond the 147 places a
    // table starts with, so it has to grow many times while the reader is at work.
    for (int t = 0; t < 3; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i)
                settings->WriteSettingInt("Key" + std::to_string(t) + "_" + std::to_string(i), i);
        });
    std::thread reader([&] {
        while (!stop)
            EXPECT_EQ(settings->SmtpPort(), 25);
    });
    for (auto& w : writers)
        w.join();
    // Set only after the writers have ended, so the reader may run during all their writes, and
    // before the join, since the reader loops until it sees the flag.
    stop = true;
    reader.join();
    EXPECT_EQ(settings->ReadSettingInt("Key2_299"), 299);
}

} // namespace
