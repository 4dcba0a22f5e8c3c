// Building a module's debug information from the binutils listings of its
// linked file: the build step that writes "<program>.zor" uses this, and the
// tests feed it small listings.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "crashreport/diagnostics/stacktrace/zorMapFile.h"
#include "crashreport/diagnostics/support/zorStrings.h"

namespace {

// The lines of a text, without their line ends, one at a time.
class TLineWalker {
public:
    explicit TLineWalker(const std::string& text) : Text(text) {}
    bool Next(std::string_view& line)
    {
        if (At >= Text.size())
            return false;
        size_t end = Text.find('\n', At);
        if (end == std::string::npos)
            end = Text.size();
        line = std::string_view(Text).substr(At, end - At);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        At = end + 1;
        return true;
    }

private:
    const std::string& Text;
    size_t At = 0;
};

bool ParseHex(std::string_view text, uint64_t& value)
{
    if (text.size() > 2 && text[0] == '0' && text[1] == 'x')
        text.remove_prefix(2);
    if (text.empty() || text.size() > 16)
        return false;
    value = 0;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return false;
        value = value * 16 + static_cast<uint64_t>(digit);
    }
    return true;
}

std::string_view NextField(std::string_view& rest)
{
    size_t start = 0;
    while (start < rest.size() && rest[start] == ' ')
        ++start;
    size_t end = start;
    while (end < rest.size() && rest[end] != ' ')
        ++end;
    const std::string_view field = rest.substr(start, end - start);
    rest.remove_prefix(end);
    return field;
}

std::string BaseName(std::string_view path)
{
    const size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string WithoutExtension(const std::string& name)
{
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// "0000000000001170 000000000000000d T foo(int)", the size may be missing.
void ReadNmListing(TMapFile& map, const std::string& nmText, uint64_t codeStart, uint64_t codeEnd)
{
    TLineWalker walker(nmText);
    std::string_view line;
    while (walker.Next(line)) {
        std::string_view rest = line;
        uint64_t address = 0, size = 0;
        if (!ParseHex(NextField(rest), address))
            continue;
        std::string_view field = NextField(rest);
        if (field.size() != 1 && ParseHex(field, size))
            field = NextField(rest);
        if (field.size() != 1 || std::strchr("TtWwi", field[0]) == nullptr)
            continue;
        if (!rest.empty() && rest[0] == ' ')
            rest.remove_prefix(1);
        if (rest.empty() || address < codeStart || address >= codeEnd)
            continue;
        const size_t before = map.publics.size();
        map.AddPublic(true, Utf8ToWide(std::string(rest)), static_cast<uintptr_t>(address), false);
        if (map.publics.size() > before)
            map.publics.back().size = static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
    }
}

// Where the code at an address stands in the function that holds it: the
// call site of the outermost inlined call (header code, or a helper of
// another file of the same batch), read from the symbolizer's listing: per
// address a line "0x...", then one "file:line:column" line per frame,
// innermost first. Only addresses inside inlined code are kept; elsewhere
// the line table's own row is the place.
struct TOuterPlace {
    std::string file; // without folder
    int32_t line = 0;
};

std::unordered_map<uint64_t, TOuterPlace> ReadInlineListing(const std::string& text)
{
    std::unordered_map<uint64_t, TOuterPlace> places;
    uint64_t address = 0;
    bool haveAddress = false;
    int frames = 0;
    TOuterPlace outer;
    const auto finish = [&]() {
        if (haveAddress && frames >= 2 && outer.line > 0)
            places[address] = outer;
        haveAddress = false;
        frames = 0;
    };
    TLineWalker walker(text);
    std::string_view line;
    while (walker.Next(line)) {
        if (line.rfind("0x", 0) == 0) {
            finish();
            haveAddress = ParseHex(line, address);
            continue;
        }
        if (line.empty() || !haveAddress)
            continue;
        // "file:line:column" (the column may be missing); unknown places are
        // "??:0:0".
        frames++;
        std::string_view rest = line;
        size_t colon = rest.rfind(':');
        if (colon != std::string_view::npos && rest.find(':') != colon)
            rest = rest.substr(0, colon);
        colon = rest.rfind(':');
        outer = TOuterPlace{};
        if (colon == std::string_view::npos || rest.substr(0, colon) == "??")
            continue;
        const std::string number(rest.substr(colon + 1));
        char* stop = nullptr;
        const long value = std::strtol(number.c_str(), &stop, 10);
        if (number.empty() || *stop != 0 || value <= 0 || value > INT32_MAX)
            continue;
        outer.file = BaseName(rest.substr(0, colon));
        outer.line = static_cast<int32_t>(value);
    }
    finish();
    return places;
}

// One row of the line table: an address, the unit and line of the function's
// own code there, or a sequence's end.
struct TLineRow {
    uint64_t address = 0;
    int32_t line = 0;
    uint32_t unit = 0;
    bool end = false;
};

// Calls row(file, line text, address) for every row of the decoded line
// table listing, and sequenceStart() when a compile unit begins. "CU: path:"
// (or "path:" right before a table header) starts a compile unit, another
// "path:" switches the current file, rows are "file line address [view] [x]",
// and a row with line "-" ends a sequence at its address.
template <typename TRowFn> void WalkDecodedLines(const std::string& readelfText, TRowFn row)
{
    bool inUnit = false;
    bool pending = false; // a "path:" line that may start a unit
    TLineWalker walker(readelfText);
    std::string_view line;
    while (walker.Next(line)) {
        if (line.empty())
            continue;
        if (line.rfind("CU: ", 0) == 0 && line.back() == ':') {
            inUnit = true;
            pending = false;
            continue;
        }
        if (line.rfind("File name", 0) == 0) {
            inUnit = inUnit || pending;
            pending = false;
            continue;
        }
        if (line.back() == ':' && line.find(' ') == std::string_view::npos) {
            pending = true;
            continue;
        }
        pending = false;
        std::string_view rest = line;
        const std::string_view file = NextField(rest);
        const std::string_view number = NextField(rest);
        uint64_t address = 0;
        if (file.empty() || number.empty() || !ParseHex(NextField(rest), address) || !inUnit)
            continue;
        row(file, number, address);
    }
}

// The line table, each row's unit and line being those of the function's own
// source: in a batch of sources compiled as one (a unity build) the compile
// unit's file is only the batch, and every source in it is its own unit; code
// inlined from a header or from another source stands at its call site.
// Runs of rows of one unit become its segments.
void ReadDecodedLines(TMapFile& map, const std::string& readelfText, const std::string& inlineText,
                      uint64_t codeStart, uint64_t codeEnd)
{
    const std::unordered_map<uint64_t, TOuterPlace> inlined = ReadInlineListing(inlineText);
    std::vector<std::u16string> units;
    std::unordered_map<std::string, uint32_t> unitOfFile;
    const auto unitIndex = [&](const std::string& file) {
        const auto [it, added] = unitOfFile.try_emplace(file, static_cast<uint32_t>(units.size()));
        if (added)
            units.push_back(Utf8ToWide(WithoutExtension(file)));
        return it->second;
    };
    std::vector<TLineRow> rows;
    WalkDecodedLines(readelfText, [&](std::string_view file, std::string_view number, uint64_t address) {
        TLineRow entry;
        entry.address = address;
        if (number == "-") {
            entry.end = true;
        } else if (const auto place = inlined.find(address); place != inlined.end()) {
            entry.unit = unitIndex(place->second.file);
            entry.line = place->second.line;
        } else {
            entry.unit = unitIndex(BaseName(file));
            entry.line = static_cast<int32_t>(std::strtol(std::string(number).c_str(), nullptr, 10));
        }
        rows.push_back(entry);
    });
    // Of several rows at one address the last holds; a sequence's end gives
    // way to a row of another sequence that starts there.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TLineRow& a, const TLineRow& b) { return a.address < b.address; });
    std::vector<TLineRow> kept;
    kept.reserve(rows.size());
    for (const TLineRow& entry : rows) {
        if (!kept.empty() && kept.back().address == entry.address) {
            if (!entry.end)
                kept.back() = entry;
            continue;
        }
        kept.push_back(entry);
    }
    // A unit's segment runs from its first row to the next row of another
    // unit or the sequence's end.
    for (size_t i = 0; i < kept.size();) {
        if (kept[i].end) {
            ++i;
            continue;
        }
        size_t next = i + 1;
        while (next < kept.size() && !kept[next].end && kept[next].unit == kept[i].unit)
            ++next;
        if (next < kept.size() && kept[i].address >= codeStart && kept[next].address <= codeEnd)
            map.AddSegment(true, false, false, false, units[kept[i].unit],
                           static_cast<uint32_t>(kept[next].address - kept[i].address),
                           static_cast<uintptr_t>(kept[i].address));
        i = next;
    }
    // A row that repeats the line of the row before it in the same unit adds
    // nothing; nothing of a unit lies behind a sequence's end (line 0).
    const TLineRow* previous = nullptr;
    for (const TLineRow& entry : kept) {
        if (previous != nullptr && previous->end == entry.end && previous->unit == entry.unit &&
            previous->line == entry.line)
            continue;
        map.AddLineEntry(entry.end ? 0 : entry.line, static_cast<uintptr_t>(entry.address), false);
        previous = &entry;
    }
}

} // namespace

void BuildMapFromToolText(TMapFile& map, const std::string& nmText, const std::string& readelfText,
                          const std::string& inlineText, uint64_t codeStart, uint64_t codeEnd)
{
    map.baseOfCode = static_cast<uintptr_t>(codeStart);
    map.topOfCode = static_cast<uintptr_t>(codeEnd);
    map.codeOnly = true;
    ReadDecodedLines(map, readelfText, inlineText, codeStart, codeEnd);
    map.SortSegments();
    map.MergeSegments(true);
    map.SortLines();
    ReadNmListing(map, nmText, codeStart, codeEnd);
    map.SortPublics();
    map.valid = !map.publics.empty() || !map.segments.empty();
}

std::vector<uint64_t> LineTableAddresses(const std::string& readelfText)
{
    std::vector<uint64_t> addresses;
    WalkDecodedLines(readelfText, [&](std::string_view, std::string_view number, uint64_t address) {
        if (number != "-")
            addresses.push_back(address);
    });
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    return addresses;
}
