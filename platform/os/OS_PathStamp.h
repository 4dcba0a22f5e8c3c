// Change stamps of program paths: whether a path still names the same,
// unchanged entry, without listing a folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a change to a program path's resolution or to the entry it names
// alters: the identity of every folder on the way, the times of each folder
// whose entries a component was looked up among (written in another case,
// or missing), and the identity, size and times of the entry itself (a
// missing one counts as such). Equal settled stamps taken at two moments
// mean the path still names the same, unchanged entry; taking one costs a
// few stat calls. Timestamps advance in coarse ticks (up to seconds on some
// file systems), so a change within the tick of an earlier one can leave
// every value as it was: a stamp is settled only when the times it depends
// on lie well before the moment it was taken, and an unsettled one proves
// nothing.
struct TOSPathStamp {
    std::vector<int64_t> Values;
    bool Settled = false;
    bool operator==(const TOSPathStamp& other) const { return Values == other.Values; }
};
TOSPathStamp OS_GetPathStamp(const std::string& path);

// Tests: the clock (seconds since 1970) settling is judged by; nullptr
// gives the system's.
void OS_SetPathStampClock(int64_t (*seconds)());
