// Screens talk to each other through records of functions that the screen
// owning the state installs. A record whose entry nothing installed is a
// wire that was never connected: the program checks every record at start
// and, in test mode, refuses to run with the entries' names.
//
// A record is declared once, as a list of its entries, and everything the
// check needs is made from that list, so an entry cannot be added without
// being checked. The list is a macro taking X, one X(result, name,
// (parameters)) per entry, with the entry's own least behaviour as a fourth
// argument where it is not "nothing"; comments between entries are written
// as /* */. SCREEN_INTERFACE_RECORD(TRecord, RECORD_ENTRIES) then makes the
// record type and its entry list (Duskmarch_MapControl.h shows one).
//
// Each entry starts with its least behaviour (nothing done, a zero or empty
// result, or the function named last), so a call never tests for an empty
// entry; an entry still at its least behaviour is "not installed". The
// record's variable is defined with SCREEN_INTERFACE_INSTANCE (optionally
// with the owner's functions as designated initializers), which enters it
// into the start-up check.
//
// Threads: main thread only.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

struct TInterfaceEntry {
    const char* Name;
    bool Installed;
};

// The least behaviour of an entry of function type F.
template <typename F> struct TLeastEntry;
template <typename R, typename... A> struct TLeastEntry<R(A...)> {
    static R Call(A...)
    {
        if constexpr (!std::is_void_v<R>)
            return R{};
    }
};

#define SCREEN_INTERFACE_FIRST(first, ...) first
// The entry's least behaviour: the function given last, else TLeastEntry's.
#define SCREEN_INTERFACE_LEAST(type, ...) SCREEN_INTERFACE_FIRST(__VA_ARGS__ __VA_OPT__(, ) & TLeastEntry<type>::Call)
#define SCREEN_INTERFACE_FIELD(result, name, params, ...)                                                            \
    result(*name) params = SCREEN_INTERFACE_LEAST(result params, __VA_ARGS__);
#define SCREEN_INTERFACE_CHECK_ENTRY(result, name, params, ...) TInterfaceEntry{#name, record.name != least.name},

// The record type and InterfaceEntries(record): every entry of the list with
// whether it differs from its least behaviour.
#define SCREEN_INTERFACE_RECORD(type, entries)                                                                       \
    struct type {                                                                                                    \
        entries(SCREEN_INTERFACE_FIELD)                                                                              \
    };                                                                                                               \
    inline std::vector<TInterfaceEntry> InterfaceEntries(const type& record)                                        \
    {                                                                                                                \
        const type least{};                                                                                          \
        return {entries(SCREEN_INTERFACE_CHECK_ENTRY)};                                                              \
    }

// An entry back to its least behaviour: its owner is going away.
template <typename R, typename F> void UninstallInterfaceEntry(R& record, F R::*entry)
{
    record.*entry = R{}.*entry;
}

// The same for the function its owner installed; an entry that another has
// replaced since stays as it is.
template <typename R, typename F>
void UninstallInterfaceEntry(R& record, F R::*entry, std::type_identity_t<F> installed)
{
    if (record.*entry == installed)
        UninstallInterfaceEntry(record, entry);
}

// One wiring function serves both ways: each of its lines sets an entry to
// its owner's function, or puts back the entry that still holds it, so what
// is installed and what is taken back are one list.
enum class TWireWay { Install, Uninstall };
template <typename R, typename F>
void Wire(TWireWay way, R& record, F R::*entry, std::type_identity_t<F> function)
{
    if (way == TWireWay::Install)
        record.*entry = function;
    else
        UninstallInterfaceEntry(record, entry, function);
}

// Whether an entry has left its least behaviour: for the few callers whose
// own least form differs while nothing answers (a test's partial set-up).
template <typename R, typename F> bool InterfaceEntryInstalled(const R& record, F R::*entry)
{
    return record.*entry != R{}.*entry;
}

// One record checked at start-up: its name and its entries now.
struct TInterfaceRecord {
    const char* Name;
    std::vector<TInterfaceEntry> (*Entries)();
};
// Every record defined with SCREEN_INTERFACE_INSTANCE in the program, in the
// order they were entered.
std::vector<TInterfaceRecord>& ScreenInterfaceRecords();
struct TInterfaceRecordEntry {
    TInterfaceRecordEntry(const char* name, std::vector<TInterfaceEntry> (*entries)());
};

// Defines the record's variable (the rest: its initializer) and enters it
// into the start-up check under its own name.
#define SCREEN_INTERFACE_INSTANCE(type, name, ...)                                                                   \
    type name __VA_ARGS__;                                                                                           \
    static const TInterfaceRecordEntry name##CheckEntry(#name, [] { return InterfaceEntries(name); })

// "Record.Entry" for every entry not installed, in the order given.
std::vector<std::string> MissingInterfaceEntries(const char* record, const std::vector<TInterfaceEntry>& entries);

// The message for the missing entries ("" when none).
std::string MissingInterfacesMessage(const std::vector<std::string>& missing);

