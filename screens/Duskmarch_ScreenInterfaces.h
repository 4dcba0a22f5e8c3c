// Screens talk to each other through records of functions that the screen
// owning the state installs. A record whose entry nothing installed is a
// wire that was never connected: the program checks every record at start
// and, in test mode, refuses to run with the entries' names.
//
// Threads: main thread only.
#pragma once

#include <string>
#include <vector>

struct TInterfaceEntry {
    const char* Name;
    bool Installed;
};

// One entry of a record: its name and whether it is set.
#define SCREEN_INTERFACE_ENTRY(record, field) TInterfaceEntry{#field, (record).field != nullptr}

// "Record.Entry" for every entry not installed, in the order given.
std::vector<std::string> MissingInterfaceEntries(const char* record, const std::vector<TInterfaceEntry>& entries);

// The message for the missing entries ("" when none).
std::string MissingInterfacesMessage(const std::vector<std::string>& missing);
