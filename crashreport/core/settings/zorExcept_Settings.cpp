// zorExcept settings: the resource reader, the module tables and their
// registry, the built-in defaults and the settings objects.
#include "crashreport/core/settings/zorExcept_Settings.h"

#include <algorithm>
#include <cstring>

#include "crashreport/core/exception/zorExcept_Exception.h"
#include "crashreport/core/exception/zorExcept_Fields.h"
#include "crashreport/core/exception/zorExcept_Process.h"
#include "crashreport/core/exception/zorExcept_Slots.h"
#include "crashreport/diagnostics/support/zorCrypt.h"
#include "crashreport/diagnostics/support/zorStrings.h"
#include "platform/os/OS.h"

// Reads a module's settings from its binary resource into a table that the module's settings
// objects share, and answers reads and writes by key. Loading goes from the resource bytes through
// the value reader and password deciphering into a table in the registry, which counts references
// under its own lock. A settings object acquires that table when created and releases it when
// destroyed. A read tries the object's table, then the main settings, then the built-in defaults,
// and text then has its placeholders expanded. The last part picks the settings object for a
// module or a caller.
const char SettingsSignature[25] = {'T', 'P', 'F', '0', 10,  'T', 'Z', 'o', 'r', 'E', 'x', 'c', 'e',
                                    'p', 't', 9,   'z', 'o', 'r', 'E', 'x', 'c', 'e', 'p', 't'};

namespace {

constexpr size_t FirstCapacity = 147;
constexpr size_t CapacityStep = 20;

// Room for one more entry: 147 places at first, then 20 more at a time.
void MakeRoom(std::vector<TSettingEntry>& entries)
{
    // Must run before the push_back it prepares. A new vector gets 147 places at once, and the
    // 148th entry finds size equal to capacity and raises the reserve to 167. push_back then never
    // has to grow the vector by its own rule.
    if (entries.capacity() < FirstCapacity)
        entries.reserve(FirstCapacity);
    else if (entries.size() == entries.capacity())
        entries.reserve(entries.capacity() + CapacityStep);
}

// 8-bit text of the resource and of the interface is Latin-1.
std::u16string WidenLatin1(const char* bytes, size_t count)
{
    std::u16string wide(count, u'\0');
    // The cast to unsigned char matters where char is signed: byte 0xE9 must become U+00E9, and
    // plain widening would sign-extend it to 0xFFE9.
    for (size_t i = 0; i < count; ++i)
        wide[i] = static_cast<unsigned char>(bytes[i]);
    return wide;
}

// Reads little-endian numbers and byte runs; every read checks the end.
class TBlobReader {
public:
    // Keeps a reference to the bytes, so the string must outlive the reader. The start must not
    // lie past the end, because the range checks subtract it from the size in unsigned arithmetic.
    // Successful reads keep the position within the size, and a failed read leaves it where it
    // was.
    TBlobReader(const std::string& bytes, size_t at) : Bytes(bytes), At(at) {}
    bool Byte(uint8_t& value)
    {
        if (At >= Bytes.size())
            return false;
        value = static_cast<uint8_t>(Bytes[At++]);
        return true;
    }
    bool Number(size_t width, uint32_t& value)
    {
        // Compares the bytes left with the width instead of adding to the position, so the check
        // itself can't overflow.
        if (Bytes.size() - At < width)
            return false;
        value = 0;
        // The lowest byte comes first: 0x34 0x12 read with width 2 gives 0x1234. The width may be
        // at most 4, since the result has 32 bits.
        for (size_t i = 0; i < width; ++i)
            value |= static_cast<uint32_t>(static_cast<uint8_t>(Bytes[At + i])) << (8 * i);
        At += width;
        return true;
    }
    size_t Position() const { return At; }
    // Hands out a pointer into the resource string, not a copy. The count has 64 bits so that a
    // doubled 32-bit length arrives here unwrapped and fails the range check.
    bool Run(uint64_t count, const char*& start)
    {
        if (Bytes.size() - At < count)
            return false;
        start = Bytes.data() + At;
        At += static_cast<size_t>(count);
        return true;
    }

private:
    const std::string& Bytes;
    size_t At;
};

// Entry means a complete value was read, End that the bytes ran out inside it, and BadType that
// the type byte is unknown. Loading treats End as a quiet stop and BadType as an error with a
// message.
enum class TReadResult { Entry, End, BadType };

// One entry of the resource after its name: the value type and the value.
TReadResult ReadValue(TBlobReader& reader, uint8_t type, TSettingValue& value)
{
    uint32_t number = 0;
    const char* run = nullptr;
    switch (type) {
    case 2:
    case 3:
    case 4: {
        const size_t width = type == 2 ? 1 : type == 3 ? 2 : 4;
        if (!reader.Number(width, number))
            return TReadResult::End;
        value.Kind = TSettingKind::Int;
        // The number was gathered unsigned, so the cast to the stored width restores the sign: the
        // single byte 0xFF becomes -1, not 255.
        value.Int = width == 1   ? static_cast<int8_t>(number)
                    : width == 2 ? static_cast<int16_t>(number)
                                 : static_cast<int32_t>(number);
        return TReadResult::Entry;
    }
    case 8:
    case 9:
        // The type byte itself carries the value, so no further bytes are consumed.
        value.Kind = TSettingKind::Bool;
        value.Bool = type == 9;
        return TReadResult::Entry;
    case 6:
    case 7:
    case 12:
    case 20:
    case 18: {
        // Types 6 and 7 have a one-byte length, the other text types a four-byte one. Types 6 and
        // 12 hold Latin-1, 7 and 20 hold UTF-8, and 18 holds little-endian 16-bit units.
        const size_t width = (type == 6 || type == 7) ? 1 : 4;
        if (!reader.Number(width, number))
            return TReadResult::End;
        // For type 18 the length counts 16-bit units, so the run is twice as long. Widening before
        // the multiplication keeps 0x80000000 units at 0x100000000 bytes; in 32 bits the product
        // would wrap to 0 and pass the check.
        const uint64_t bytes = type == 18 ? uint64_t(number) * 2 : number;
        if (!reader.Run(bytes, run))
            return TReadResult::End;
        value.Kind = TSettingKind::Text;
        if (type == 6 || type == 12) {
            value.Text = WidenLatin1(run, number);
        } else if (type == 18) {
            value.Text.resize(number);
            for (uint32_t i = 0; i < number; ++i)
                value.Text[i] =
                    static_cast<char16_t>(static_cast<uint8_t>(run[2 * i]) | static_cast<uint8_t>(run[2 * i + 1]) << 8);
        } else {
            value.Text = Utf8ToWide(std::string(run, number));
        }
        return TReadResult::Entry;
    }
    default:
        return TReadResult::BadType;
    }
}

} // namespace

// Reads one value for a caller that has already consumed the type byte, and moves its position
// past what was read. After End the position may stand behind a text's length bytes, so it can't
// be used to retry the value.
TResourceValueResult ReadResourceValue(const std::string& bytes, size_t& at, uint8_t type, TSettingValue& value)
{
    TBlobReader reader(bytes, at);
    const TReadResult result = ReadValue(reader, type, value);
    at = reader.Position();
    return result == TReadResult::Entry ? TResourceValueResult::Value
           : result == TReadResult::End ? TResourceValueResult::End
                                        : TResourceValueResult::BadType;
}

// Appends the entries found after the signature and returns an error message, or an empty string.
// Wrong signature, a zero name length and truncated data all end without a message. Entries read
// before a stop or an error stay in the vector.
std::string LoadSettingsResource(const std::string& resource, std::vector<TSettingEntry>& entries)
{
    // The signature array holds 25 characters without a terminating zero, so its length has to
    // come from sizeof and not from a string function.
    if (resource.size() < sizeof(SettingsSignature) ||
        resource.compare(0, sizeof(SettingsSignature), SettingsSignature, sizeof(SettingsSignature)) != 0)
        return "";
    MakeRoom(entries);
    TBlobReader reader(resource, sizeof(SettingsSignature));
    for (;;) {
        uint8_t nameLength = 0;
        const char* name = nullptr;
        uint8_t type = 0;
        if (!reader.Byte(nameLength) || nameLength == 0 || !reader.Run(nameLength, name) || !reader.Byte(type))
            return "";
        TSettingEntry entry;
        // The name is kept as a zero-terminated copy.
        entry.Name.assign(name, strnlen(name, nameLength));
        const TReadResult result = ReadValue(reader, type, entry.Value);
        if (result == TReadResult::End)
            return "";
        if (result == TReadResult::BadType)
            return "Internal error: Invalid settings resource (" + CardToHexTextA(type) + ").";
        MakeRoom(entries);
        entries.push_back(std::move(entry));
    }
}

// ---------------------------------------------------------------------------
// Tables

bool TSettingsTable::Find(std::string_view name, TSettingValue& value) const
{
    // The value is copied out under the lock, so a later write or reload of the table can't change
    // what the caller holds.
    std::lock_guard guard(Lock);
    const auto found = FirstIndex.find(name);
    if (found == FirstIndex.end())
        return false;
    value = Entries[found->second].Value;
    return true;
}

bool TSettingsTable::Contains(std::string_view name) const
{
    std::lock_guard guard(Lock);
    return FirstIndex.find(name) != FirstIndex.end();
}

// The caller must hold Lock. emplace leaves an existing key alone, so with a repeated name the
// index keeps pointing to the first entry, although the later one is stored too.
int32_t TSettingsTable::AddLocked(const std::string& name, const TSettingValue& value)
{
    MakeRoom(Entries);
    Entries.push_back({name, value});
    const int32_t index = static_cast<int32_t>(Entries.size() - 1);
    FirstIndex.emplace(name, index);
    return index;
}

// Changes the first entry of that name, or adds one if there is none. An entry never changes its
// kind here: writing an Int to a Text key returns false and leaves the entry as it was.
bool TSettingsTable::Write(std::string_view name, const TSettingValue& value)
{
    std::lock_guard guard(Lock);
    const auto found = FirstIndex.find(name);
    int32_t index;
    if (found != FirstIndex.end()) {
        index = found->second;
    } else {
        // A new entry starts empty but with the kind of the written value, so the kind check below
        // passes and the switch fills it in.
        TSettingValue zero;
        zero.Kind = value.Kind;
        index = AddLocked(std::string(name), zero);
    }
    TSettingValue& entry = Entries[index].Value;
    if (entry.Kind != value.Kind)
        return false;
    switch (value.Kind) {
    case TSettingKind::Bool:
        entry.Bool = value.Bool;
        break;
    case TSettingKind::Int:
        entry.Int = value.Int;
        break;
    case TSettingKind::Text:
        entry.Text = value.Text;
        break;
    }
    return true;
}

// Appends without looking for the name first. If it exists already, Find and Write go on using the
// earlier entry.
int32_t TSettingsTable::Add(const std::string& name, const TSettingValue& value)
{
    std::lock_guard guard(Lock);
    return AddLocked(name, value);
}

// The caller must hold Lock. Walking from the front and using emplace makes the first of several
// equal names win, as in AddLocked.
void TSettingsTable::Reindex()
{
    FirstIndex.clear();
    for (size_t i = 0; i < Entries.size(); ++i)
        FirstIndex.emplace(Entries[i].Name, static_cast<int32_t>(i));
}

// Swaps the whole content inside the same table object, so settings objects holding a pointer to
// it see the new entries at their next read. Entries and index change under one lock, so no reader
// meets an index of the old list.
void TSettingsTable::Assign(std::vector<TSettingEntry>&& entries)
{
    std::lock_guard guard(Lock);
    Entries = std::move(entries);
    Reindex();
}

void TSettingsTable::Clear()
{
    std::lock_guard guard(Lock);
    Entries = {};
    FirstIndex.clear();
}

size_t TSettingsTable::Count() const
{
    std::lock_guard guard(Lock);
    return Entries.size();
}

size_t TSettingsTable::Capacity() const
{
    std::lock_guard guard(Lock);
    return Entries.capacity();
}

// ---------------------------------------------------------------------------
// Built-in defaults

namespace {

// Every key of the table by name.
const TSettingKeyInfo* FindKey(std::string_view name)
{
    // Built at the first call and never freed, so lookups still work while static objects are
    // being destroyed.
    static const auto* const keys = [] {
        auto* map = new std::unordered_map<std::string_view, const TSettingKeyInfo*>;
        for (const TSettingKeyInfo& key : SettingKeys)
            map->emplace(key.Name, &key);
        return map;
    }();
    const auto found = keys->find(name);
    return found == keys->end() ? nullptr : found->second;
}

// False for an unknown key and for a known one without a built-in value; the output is untouched
// in both cases.
bool DefaultValue(std::string_view name, TSettingValue& value)
{
    const TSettingKeyInfo* key = FindKey(name);
    if (key == nullptr || !key->BuiltIn.Present)
        return false;
    value.Kind = key->Kind;
    value.Bool = key->BuiltIn.Bool;
    value.Int = key->BuiltIn.Int;
    value.Text = key->BuiltIn.Text != nullptr ? WidenLatin1(key->BuiltIn.Text, strlen(key->BuiltIn.Text)) : u"";
    return true;
}

} // namespace

// Returns a pointer into the static key table, so the caller doesn't own it. Null means there is
// no built-in value, which differs from a built-in that is false, 0 or empty.
const TKeyValue* FindDefaultSetting(std::string_view name)
{
    const TSettingKeyInfo* key = FindKey(name);
    return key != nullptr && key->BuiltIn.Present ? &key->BuiltIn : nullptr;
}

namespace {

// ---------------------------------------------------------------------------
// The registry. It outlives every settings object, also those that static
// objects release at the program's end, so it is never freed.

struct TBlobModule {
    TModuleHandle Module;
    std::string Resource;
};

// Lock guards all the members. Tables are held by unique_ptr so that the raw pointers given to
// settings objects stay valid when the vector grows or loses other tables.
struct TRegistry {
    std::mutex Lock;
    int32_t Users = 0;
    std::vector<std::unique_ptr<TSettingsTable>> Tables;
    std::vector<TBlobModule> Blobs;
    // Handles for registered blobs are counted up: the first is 0x1000, the next 0x2000.
    // Unregistering doesn't lower the counter, so a handle is not given out twice.
    TModuleHandle NextBlob = 0x1000;
};

TRegistry& Registry()
{
    static TRegistry* const registry = new TRegistry;
    return *registry;
}

// The passwords are stored enciphered, keyed by their server and account.
void DecipherPasswords(std::vector<TSettingEntry>& entries)
{
    // Returns a pointer into the first entry of that name, or null. The pointers stay valid
    // because nothing is added to the vector while they are in use.
    auto text = [&](const char* name) -> std::u16string* {
        for (TSettingEntry& e : entries)
            if (e.Name == name)
                return &e.Value.Text;
        return nullptr;
    };
    // Each row names the password, then the server and the account that form its key. HttpPassword
    // and BugTrPassword share HttpServer, so changing that server's stored text affects both.
    static const char* const triples[][3] = {{"SmtpPassword", "SmtpServer", "SmtpAccount"},
                                             {"HttpPassword", "HttpServer", "HttpAccount"},
                                             {"BugTrPassword", "HttpServer", "BugTrAccount"}};
    for (const auto& t : triples) {
        std::u16string* password = text(t[0]);
        // An absent or empty password has nothing to decipher. An absent server or account is not
        // skipped but passed on as empty text.
        if (password == nullptr || password->empty())
            continue;
        const std::u16string* server = text(t[1]);
        const std::u16string* account = text(t[2]);
        *password = DecipherStoredPassword(*password, account ? *account : u"",
                                           server ? WideToAnsiTrunc(*server) : std::string());
    }
}

// Reads the module's entries from its resource; returns the resource's error
// message.
std::string LoadModuleEntries(TSettingsTable& table, const std::string& resource)
{
    std::vector<TSettingEntry> entries;
    // Deciphering comes before Assign, so readers never get the stored form from the table. A
    // reload starts again from the resource, which keeps a password from being deciphered twice.
    // After an error message the entries read up to that point are still put in place.
    const std::string message = LoadSettingsResource(resource, entries);
    DecipherPasswords(entries);
    table.Assign(std::move(entries));
    return message;
}

void ShowSettingsMessage(const std::string& message)
{
    if (!message.empty())
        OS_MessageBox("zorExcept", message, 0);
}

} // namespace

// Blobs registered at run time come first, then the program's own resource; other modules get an
// empty string. The text is returned by value because a blob may be unregistered once the lock is
// released.
std::string FindSettingsResource(TModuleHandle module)
{
    {
        TRegistry& registry = Registry();
        std::lock_guard guard(registry.Lock);
        for (const TBlobModule& blob : registry.Blobs)
            if (blob.Module == module)
                return blob.Resource;
    }
    if (module != 0 && module == MainModuleHandle())
        return ReadResourceText(RT_RCDATA, u"TZOREXCEPT");
    return "";
}

bool HasSettingsResource(TModuleHandle module)
{
    return !FindSettingsResource(module).empty();
}

TModuleHandle RegisterSettingsBlob(const std::string& resource)
{
    TRegistry& registry = Registry();
    std::lock_guard guard(registry.Lock);
    const TModuleHandle module = registry.NextBlob;
    registry.NextBlob += 0x1000;
    registry.Blobs.push_back({module, resource});
    return module;
}

// A table already loaded from the blob stays usable. Reloading it afterwards finds no resource and
// leaves the table empty.
void UnregisterSettingsBlob(TModuleHandle module)
{
    TRegistry& registry = Registry();
    std::lock_guard guard(registry.Lock);
    std::erase_if(registry.Blobs, [&](const TBlobModule& b) { return b.Module == module; });
}

bool AttachSettingsRegistry()
{
    TRegistry& registry = Registry();
    std::lock_guard guard(registry.Lock);
    ++registry.Users;
    return true;
}

void DetachSettingsRegistry()
{
    TRegistry& registry = Registry();
    std::lock_guard guard(registry.Lock);
    if (registry.Users > 0)
        --registry.Users;
}

// Returns the module's shared table, loading it for the first user. A non-null result must be
// given back once through ReleaseModuleSettings; null means there is no resource and nothing was
// counted.
TSettingsTable* AcquireModuleSettings(TModuleHandle module)
{
    // Finding the resource and attaching both take the registry's lock themselves, so they must be
    // done before the guard below; std::mutex can't be locked twice by one thread.
    const std::string resource = FindSettingsResource(module);
    if (resource.empty() || !AttachSettingsRegistry())
        return nullptr;
    TRegistry& registry = Registry();
    std::string message;
    TSettingsTable* table = nullptr;
    {
        std::lock_guard guard(registry.Lock);
        for (const auto& t : registry.Tables)
            if (t->Module == module)
                table = t.get();
        if (table == nullptr) {
            registry.Tables.push_back(std::make_unique<TSettingsTable>(module));
            table = registry.Tables.back().get();
            // Loaded while the registry is locked, so a second thread asking for the same module
            // waits and finds the table filled. The table's own lock is taken inside the
            // registry's; taking them in the opposite order elsewhere could deadlock.
            message = LoadModuleEntries(*table, resource);
        }
        ++table->RefCount;
    }
    // Shown without the lock: a box waits for the user.
    ShowSettingsMessage(message);
    return table;
}

void ReleaseModuleSettings(TSettingsTable* table)
{
    if (table == nullptr)
        return;
    TRegistry& registry = Registry();
    {
        std::lock_guard guard(registry.Lock);
        // The last release destroys the table together with any values written to it, and the next
        // acquire loads the resource anew. The pointer must not be used after this call.
        if (--table->RefCount <= 0)
            std::erase_if(registry.Tables, [&](const auto& t) { return t.get() == table; });
    }
    // Stands outside the block because it takes the same lock.
    DetachSettingsRegistry();
}

// Refills the table in place and leaves its reference count alone, so the caller must already hold
// a reference. Values written since the last load are lost. A null table or one of another module
// is ignored.
void ReloadModuleSettings(TModuleHandle module, TSettingsTable* table)
{
    if (table == nullptr || table->Module != module)
        return;
    const std::string resource = FindSettingsResource(module);
    std::string message;
    {
        std::lock_guard guard(Registry().Lock);
        message = LoadModuleEntries(*table, resource);
    }
    ShowSettingsMessage(message);
}

// ---------------------------------------------------------------------------
// The main settings

namespace {

// Present and Module mirror Settings, so a settings read can decide about defaults without waiting
// for Lock. They are changed together with Settings, under the lock.
struct TMainSettingsHolder {
    std::mutex Lock;
    std::shared_ptr<IZXModuleSettings> Settings;
    // Read by every settings read without the lock.
    std::atomic<bool> Present{false};
    std::atomic<TModuleHandle> Module{0};
};

TMainSettingsHolder& MainHolder()
{
    static TMainSettingsHolder* const holder = new TMainSettingsHolder;
    return *holder;
}

} // namespace

// Returns a shared copy, so the object stays alive for the caller even if the main settings are
// replaced meanwhile.
std::shared_ptr<IZXModuleSettings> MainSettings()
{
    TMainSettingsHolder& holder = MainHolder();
    std::lock_guard guard(holder.Lock);
    return holder.Settings;
}

void SetMainSettings(std::shared_ptr<IZXModuleSettings> settings)
{
    TMainSettingsHolder& holder = MainHolder();
    std::shared_ptr<IZXModuleSettings> old;
    {
        std::lock_guard guard(holder.Lock);
        old = std::move(holder.Settings);
        holder.Settings = std::move(settings);
        // Module is stored before Present, and readers look at Present first. When the first main
        // settings are installed, a reader that sees them present also sees their module.
        holder.Module = holder.Settings ? holder.Settings->ModuleHandle() : 0;
        holder.Present = holder.Settings != nullptr;
    }
    // The old object goes outside the lock: its release takes other locks.
}

// ---------------------------------------------------------------------------
// Placeholders

namespace {

// The module-level placeholders the reporter knows without the full
// expansion: the program's name. One pass; inserted text is not looked at.
void ExpandProgramNames(std::u16string& text)
{
    static const std::u16string names[] = {u"%appname%", u"%modname%"};
    // Worked out once, at the first call, and reused for the rest of the run.
    static const std::u16string ProgramName = FileNamePartW(ModuleFileName(0));
    std::u16string out;
    size_t at = 0;
    bool changed = false;
    // Copies the text up to each percent sign and tries both names there. With the program name
    // Demo, "5% %appname%" keeps its first sign as an ordinary character and becomes "5% Demo".
    while (at < text.size()) {
        const size_t mark = text.find(u'%', at);
        if (mark == std::u16string::npos)
            break;
        out.append(text, at, mark - at);
        at = mark;
        bool matched = false;
        for (const std::u16string& name : names)
            if (SameTextW(text.substr(mark, name.size()), name)) {
                out += ProgramName;
                at += name.size();
                matched = changed = true;
                break;
            }
        // A percent sign that starts no known name is copied alone, so the search moves on by one
        // character and can't stall.
        if (!matched)
            out.push_back(text[at++]);
    }
    // The tail after the last mark is still missing from the output. Without a match the text is
    // left as it was.
    if (changed) {
        out.append(text, at, std::u16string::npos);
        text = std::move(out);
    }
}

} // namespace

void ExpandSettingText(TModuleHandle module, std::u16string& text, const std::u16string& classText,
                       const std::u16string& errorDetails, const std::u16string& message)
{
    // Most of the work is avoided for text without a percent sign. Otherwise the linked expander
    // is used if there is one; without it, just the program name is filled in.
    if (text.find(u'%') == std::u16string::npos)
        return;
    if (ZorSlots().ExpandPlaceholders)
        ZorSlots().ExpandPlaceholders(module, text, classText, errorDetails, u"%bugReport%", message);
    else
        ExpandProgramNames(text);
}

// ---------------------------------------------------------------------------
// Settings objects

std::string IZXSettings::ReadSettingAnsi(std::string_view key) const
{
    return WideToAnsiTrunc(ReadSettingText(key));
}

bool IZXSettings::WriteSettingAnsi(std::string_view key, const std::string& value)
{
    return WriteSettingText(key, WidenLatin1(value.data(), value.size()));
}

// Objects must be owned by a shared_ptr, since AddFields and AddAttachs hand out weak_from_this as
// the parent link.
std::shared_ptr<TIZXSettings> TIZXSettings::Create(TModuleHandle module, bool load)
{
    return std::shared_ptr<TIZXSettings>(new TIZXSettings(module, load));
}

TIZXSettings::TIZXSettings(TModuleHandle module, bool load)
{
    if (!load)
        return;
    Table = AcquireModuleSettings(module);
    // Without a resource the object exists but is not valid: it has no table and refuses writes,
    // yet its reads still reach the main settings or the defaults.
    Valid = OwnsRegistryTable = Table != nullptr;
    if (Valid) {
        Module = module;
        Version = WidenLatin1(ZorProgramVersion, strlen(ZorProgramVersion));
    }
}

// The lists are shared and may outlive this object, so they are cut loose from it first. A table
// that came from the registry is released; one set through UseOwnTable is left to its owner.
TIZXSettings::~TIZXSettings()
{
    {
        std::lock_guard guard(ListsLock);
        if (ExtraAttachments)
            ExtraAttachments->DetachOwner();
        if (ExtraFields)
            ExtraFields->DetachSettings();
    }
    if (OwnsRegistryTable)
        ReleaseModuleSettings(Table);
    Table = nullptr;
}

// Takes no ownership and changes neither Valid nor OwnsRegistryTable. Use it on an object created
// without loading: otherwise the destructor would release this table in place of the acquired one.
void TIZXSettings::UseOwnTable(TSettingsTable* table)
{
    Table = table;
}

void TIZXSettings::SetVersionText(const std::u16string& text)
{
    Version = text;
}

bool TIZXSettings::FindOwnProperty(std::string_view key, TSettingValue& value) const
{
    return Table != nullptr && Table->Find(key, value);
}

bool TIZXSettings::LookupProperty(std::string_view key, bool useDefaults, TSettingValue& value) const
{
    if (FindOwnProperty(key, value))
        return true;
    return useDefaults && DefaultValue(key, value);
}

bool TIZXSettings::ReadValue(std::string_view key, TSettingValue& value) const
{
    TMainSettingsHolder& main = MainHolder();
    // The defaults may answer here if there are no main settings or if this object belongs to
    // their module. For any other module they must wait, or a built-in value would hide the one
    // set in the main settings.
    const bool useDefaults = !main.Present || main.Module == Module;
    if (LookupProperty(key, useDefaults, value))
        return true;
    // The typed readers ignore the result and take their field from the value, so an unknown key
    // has to yield a fresh, empty one.
    value = TSettingValue();
    if (useDefaults)
        return false;
    // Another module's key is answered by the main settings: their table,
    // then the defaults. The text is expanded once, by the reader.
    const std::shared_ptr<IZXModuleSettings> settings = MainSettings();
    // Calls LookupProperty and not ReadValue, which would go through the choice of main settings
    // again.
    return settings && settings->SettingsObject()->LookupProperty(key, true, value);
}

bool TIZXSettings::ReadSettingBool(std::string_view key) const
{
    TSettingValue value;
    ReadValue(key, value);
    return value.Bool;
}

int32_t TIZXSettings::ReadSettingInt(std::string_view key) const
{
    TSettingValue value;
    ReadValue(key, value);
    return value.Int;
}

std::u16string TIZXSettings::ReadSettingText(std::string_view key) const
{
    TSettingValue value;
    ReadValue(key, value);
    // The frozen message is shown as it stands: placeholders there would need
    // the frozen thread's state.
    if (key != "FrozenMsg")
        ExpandRead(value.Text);
    // A member of a local object is not moved implicitly on return, so without std::move the text
    // would be copied.
    return std::move(value.Text);
}

void TIZXSettings::ExpandRead(std::u16string& text) const
{
    // The exception texts are passed as their own placeholders: replacing %exceptMsg% by
    // "%exceptMsg%" leaves it in the text for a later expansion that knows the exception.
    ExpandSettingText(Module, text, u"%exceptClass%", u"%errorDetails%", u"%exceptMsg%");
}

// Writes go to this object's table alone, never to the main settings. Since objects of one module
// share a registry table, the others see the change too.
bool TIZXSettings::WriteValue(std::string_view key, const TSettingValue& value)
{
    return Valid && Table != nullptr && Table->Write(key, value);
}

bool TIZXSettings::WriteSettingBool(std::string_view key, bool value)
{
    TSettingValue v;
    v.Kind = TSettingKind::Bool;
    v.Bool = value;
    return WriteValue(key, v);
}

bool TIZXSettings::WriteSettingInt(std::string_view key, int32_t value)
{
    TSettingValue v;
    v.Kind = TSettingKind::Int;
    v.Int = value;
    return WriteValue(key, v);
}

bool TIZXSettings::WriteSettingText(std::string_view key, const std::u16string& value)
{
    TSettingValue v;
    v.Kind = TSettingKind::Text;
    v.Text = value;
    return WriteValue(key, v);
}

// Builds the list at the first call and returns the same one afterwards, so a later change of the
// key doesn't rebuild it here. The text "Team=Blue|Site=North" gives two fields; the first two
// parts around "=" are used.
std::shared_ptr<IZXFields> TIZXSettings::AddFields()
{
    std::lock_guard guard(ListsLock);
    if (!ExtraFields) {
        auto fields = std::make_shared<TIZXFields>();
        fields->AllowChanges();
        const std::u16string text = ReadSettingText("AddFields");
        for (int32_t i = 1, n = ItemCountW(text, u'|'); i <= n; ++i) {
            const std::u16string item = ItemW(text, i, u'|');
            fields->PutField(ItemW(item, 1, u'='), ItemW(item, 2, u'='));
        }
        // Only now: filling the list must not write the key back.
        fields->SetSettingsParent(weak_from_this());
        ExtraFields = std::move(fields);
    }
    return ExtraFields;
}

// Works like AddFields, with up to four parts per attachment separated by ">". The settings parent
// is again set after filling, so that loading the list doesn't write to the settings.
std::shared_ptr<IZXAttachments> TIZXSettings::AddAttachs()
{
    std::lock_guard guard(ListsLock);
    if (!ExtraAttachments) {
        auto attachments = std::make_shared<TIZXAttachments>();
        const std::u16string text = ReadSettingText("AddAttachs");
        for (int32_t i = 1, n = ItemCountW(text, u'|'); i <= n; ++i) {
            const std::u16string item = ItemW(text, i, u'|');
            attachments->AddAttachment(ItemW(item, 1, u'>'), ItemW(item, 2, u'>'), ItemW(item, 3, u'>'),
                                       ItemW(item, 4, u'>'));
        }
        attachments->SetSettingsParent(weak_from_this());
        ExtraAttachments = std::move(attachments);
    }
    return ExtraAttachments;
}

bool TIZXSettings::PluginEnabled(const std::u16string& name) const
{
    return HasItemTextW(ReadSettingText("Plugins"), name, u'|');
}

void TIZXSettings::SetPluginEnabled(const std::u16string& name, bool on)
{
    // Leaving early when nothing changes also keeps a name from being listed twice and means the
    // removal below finds the name present.
    if (PluginEnabled(name) == on)
        return;
    std::u16string plugins = ReadSettingText("Plugins");
    if (on) {
        plugins = plugins.empty() ? name : plugins + u"|" + name;
    } else {
        // The added bars make the name match as a whole item: removing B from "A|B|C" turns
        // "|A|B|C|" into "|A|C|" and then "A|C". Removing the sole item leaves "|", where size
        // minus 2 wraps to a huge count and substr(1, ...) correctly gives empty text.
        plugins = u"|" + plugins + u"|";
        ReplaceTextW(plugins, u"|" + name + u"|", u"|");
        plugins = plugins.substr(1, plugins.size() - 2);
    }
    WriteSettingText("Plugins", plugins);
}

std::u16string TIZXSettings::VersionText() const
{
    return Version;
}

bool TIZXSettings::FindAssistantEntry(const std::u16string& name, std::u16string& title,
                                      std::vector<std::u16string>& forms)
{
    std::u16string entry;
    // Keys are tried as Assistant1, Assistant2 and so on until the first empty one, so a gap in
    // the numbering hides the entries behind it. On failure the outputs are not touched.
    for (int32_t n = 1;; ++n) {
        entry = ReadSettingText("Assistant" + std::to_string(n));
        if (entry.empty())
            return false;
        if (SameTextW(ItemW(entry, 1, u'|'), name))
            break;
    }
    // The screenshot form is dropped if the assistant may not show the image or if the depth
    // setting is 0. The bars around the entry make the form's name match as a whole item, and they
    // must be tidied away since the items below are counted from 1.
    if ((!AssistantMayShowScreenImage() || ReadSettingInt("ScrShotDepth") == 0) &&
        HasItemTextW(entry, u"ScrShotForm", u'|')) {
        entry = u"|" + entry + u"|";
        ReplaceTextW(entry, u"|ScrShotForm|", u"|");
        TidyItemsW(entry, u'|');
    }
    title = ItemW(entry, 2, u'|');
    forms.clear();
    // Item 1 is the name and item 2 the title; the forms start at 3. "Send|Send
    // report|ContactForm" gives one form.
    for (int32_t i = 3, n = ItemCountW(entry, u'|'); i <= n; ++i)
        forms.push_back(ItemW(entry, i, u'|'));
    return true;
}

std::shared_ptr<INVWizard> TIZXSettings::FindAssistant(const std::u16string& name)
{
    std::u16string title;
    std::vector<std::u16string> forms;
    const TZorSlots& slots = ZorSlots();
    if (!FindAssistantEntry(name, title, forms) || !slots.CreateAssistant)
        return nullptr;
    // The cast gives the exception object if these settings belong to one and null for plain
    // settings.
    std::shared_ptr<INVWizard> assistant =
        slots.CreateAssistant(*this, title, forms, dynamic_cast<IZXException*>(this));
    // Contents kept from an earlier assistant are put back before the caller gets the new one.
    if (assistant && slots.AssistantFormState)
        if (TAssistantState* state = slots.AssistantFormState(*assistant))
            RestoreFormContents(*state);
    return assistant;
}

void TIZXSettings::StoreFormContents(const TAssistantState& assistant)
{
    std::shared_ptr<TIZXFields> cache;
    {
        std::lock_guard guard(ListsLock);
        if (!FormCacheList) {
            FormCacheList = std::make_shared<TIZXFields>();
            FormCacheList->AllowChanges();
        }
        // Copies the shared pointer so that the fields are stored after ListsLock is released.
        cache = FormCacheList;
    }
    for (const TAssistantFormState& form : assistant.Forms) {
        // Forms with a Result other than 1 are skipped, so what was entered there is not
        // remembered.
        if (form.Result != 1)
            continue;
        for (const TAssistantItemState& item : form.Items) {
            // Contents are filed by item name alone, so items of the same name on different forms
            // share one stored value.
            if (item.Kind == TAssistantItemKind::Edit)
                cache->StoreField(item.Name, item.Text);
            else if (item.Kind == TAssistantItemKind::CheckBox)
                cache->StoreField(item.Name, YesNoTextW(item.Checked));
        }
    }
}

void TIZXSettings::RestoreFormContents(TAssistantState& assistant)
{
    const std::shared_ptr<IZXFields> cache = FormCache();
    if (!cache)
        return;
    for (TAssistantFormState& form : assistant.Forms) {
        int32_t restored = 0;
        bool everyOne = true;
        for (TAssistantItemState& item : form.Items) {
            if (item.Kind == TAssistantItemKind::Other)
                continue;
            if (cache->IndexOfField(item.Name) < 0) {
                everyOne = false;
                continue;
            }
            const std::u16string content = cache->FieldContent(item.Name);
            if (item.Kind == TAssistantItemKind::Edit)
                item.Text = content;
            else
                item.Checked = content == u"+";
            ++restored;
        }
        // The focus moves to the continue button if every edit and check box was restored. With
        // two edits and one of them missing from the cache it stays put; the count keeps a form
        // without such items from qualifying.
        if (restored > 0 && everyOne && form.ContinueEnabled)
            form.ActiveControl = form.ContinueName;
    }
}

// Null until StoreFormContents has run for the first time.
std::shared_ptr<IZXFields> TIZXSettings::FormCache() const
{
    std::lock_guard guard(ListsLock);
    return FormCacheList;
}

void TIZXSettings::ReloadModuleSettings()
{
    // The leading :: selects the free function, which this method's name would otherwise hide. A
    // table set through UseOwnTable has no resource to reload from and is left alone.
    if (OwnsRegistryTable)
        ::ReloadModuleSettings(Module, Table);
}

// ---------------------------------------------------------------------------
// Finding the settings of a module

std::shared_ptr<IZXModuleSettings> SearchSettingsModules()
{
    const TModuleHandle program = MainModuleHandle();
    if (!HasSettingsResource(program))
        return nullptr;
    return TIZXSettings::Create(program, true);
}

// Handle 0 stands for the program itself. The result is never null but may be invalid, so callers
// that need to write should check SettingsValid first.
std::shared_ptr<IZXModuleSettings> ModuleSettings(TModuleHandle module)
{
    if (module == 0)
        module = MainModuleHandle();
    std::shared_ptr<IZXModuleSettings> settings = TIZXSettings::Create(module, true);
    // Without settings of its own a module stays without: the reporter is
    // part of the program, not a package that other modules share.
    if (!settings->SettingsValid() || settings->UsesOwnSettings())
        return settings;
    std::shared_ptr<IZXModuleSettings> found = SearchSettingsModules();
    if (found && found->SettingsValid() && found->UsesOwnSettings())
        return found;
    return settings;
}

// The address plays no part in the choice. If the program has no resource, a fresh object without
// a table is returned instead of null, and its reads fall back as usual.
std::shared_ptr<IZXModuleSettings> SettingsOfAddress(uintptr_t /*address*/)
{
    std::shared_ptr<IZXModuleSettings> found = SearchSettingsModules();
    return found ? found : TIZXSettings::Create(MainModuleHandle(), true);
}

// Kept out of line so that the return address belongs to the calling function; inlined, it would
// be that of a frame further up.
__attribute__((noinline)) std::shared_ptr<IZXModuleSettings> CallerSettings()
{
    return SettingsOfAddress(reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
}

// Every frame's module answers with the program's settings, so the frames
// above need no walk.
__attribute__((noinline)) std::shared_ptr<IZXModuleSettings> CallerSettingsAt(int32_t /*level*/)
{
    return SettingsOfAddress(reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
}
