/*
 * Keeps tables of segments, public names and line entries by address, answers look-ups in them,
 * and converts them to and from a packed byte form. Entries are first appended and then sorted,
 * since the look-ups search by halving; segments come first, because adding a public consults
 * them. Sorting publics and lines also fills separate address arrays, which must match their
 * tables in length and order. Packing writes differences between neighbouring entries, compresses
 * them with a checksum, enciphers the result and puts a plain header in front; reading undoes
 * these steps in reverse and feeds the same adding methods.
 */
#include "crashreport/diagnostics/stacktrace/zorMapFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "crashreport/core/settings/zorExcept_Settings.h"
#include "crashreport/diagnostics/support/zorCrypt.h"
#include "crashreport/diagnostics/support/zorStrings.h"
#include "crashreport/diagnostics/support/zorZip.h"

namespace {

// Arrays grow to 16 entries while small, then by half their capacity.
template <typename T> void MakeRoom(std::vector<T>& list)
{
    // Nothing happens until the list is full, so this can be called before every insertion.
    // Capacities then run 16, 24, 36 and so on.
    if (list.size() < list.capacity())
        return;
    const size_t capacity = list.capacity();
    list.reserve(capacity < 8 ? 16 : capacity + capacity / 2);
}

// PublicAt returns a reference, so a miss needs an object that outlives the call.
const TMfPublic NoPublic{};

bool SameUnit(const std::u16string& a, const std::u16string& b)
{
    return SameTextW(a, b);
}

// A unit name whose last "." is followed by exactly "dpr" or "pas" loses it.
void DropUnitExtension(std::u16string& unit)
{
    const size_t dot = unit.rfind(u'.');
    // Four characters are the dot and three letters: "Main.pas" becomes "Main", while "Main.cpp"
    // and "Main.pas2" stay as they are.
    if (dot == std::u16string::npos || unit.size() - dot != 4)
        return;
    const std::u16string ext = LowStrW(unit.substr(dot + 1));
    if (ext == u"dpr" || ext == u"pas")
        unit.resize(dot);
}

} // namespace

// ---------------------------------------------------------------------------
// TMiniStream

TMiniStream::~TMiniStream()
{
    std::free(memory);
}

// Memory is held in steps of 8192 bytes: a size of 1 takes 8192, and 8193 takes 16384. Bytes
// gained by growing are not cleared. There is no result, so a caller learns of a failed allocation
// by comparing the size afterwards.
void TMiniStream::SetSize(int32_t newSize)
{
    if (newSize < 0)
        newSize = 0;
    if (position > newSize)
        position = newSize;
    const uint32_t wanted = (static_cast<uint32_t>(newSize) + 8191u) & ~8191u;
    if (wanted != capacity) {
        if (wanted == 0) {
            std::free(memory);
            memory = nullptr;
        } else {
            // The result goes to a separate pointer because a failed realloc leaves the old block
            // allocated and in use.
            auto* grown = static_cast<uint8_t*>(std::realloc(memory, wanted));
            if (grown == nullptr)
                return; // out of memory: the size stays
            memory = grown;
        }
        capacity = wanted;
    }
    size = newSize;
}

// Gives what is left when less than count remains: at position 8 of 10, asking for 4 returns 2 and
// leaves the rest of dest untouched.
int32_t TMiniStream::Read(void* dest, int32_t count)
{
    if (position < 0 || count < 0 || position >= size)
        return 0;
    const int32_t got = std::min(count, size - position);
    std::memcpy(dest, memory + position, static_cast<size_t>(got));
    position += got;
    return got;
}

void TMiniStream::Write(const void* source, int32_t count)
{
    if (count <= 0 || position < 0)
        return;
    if (position + count > size) {
        SetSize(position + count);
        // SetSize keeps the old size when memory runs out; nothing is then written and the
        // position stays.
        if (size < position + count)
            return;
    }
    std::memcpy(memory + position, source, static_cast<size_t>(count));
    position += count;
}

// ---------------------------------------------------------------------------
// Adding and sorting

void TMapFile::AddSegment(bool isCode, bool addBase, bool sortedInsert, bool merge, std::u16string unitName,
                          uint32_t length, uintptr_t start)
{
    if (!isCode && codeOnly)
        return;
    // This must come before the comparison below, since stored segments have already lost their
    // extension.
    DropUnitExtension(unitName);
    if (addBase)
        start += isCode ? baseOfCode : baseOfData;
    // Index into lastAddedSegment, which remembers the latest code and data segment separately; -1
    // means there is none to extend.
    const int kind = isCode ? 1 : 0;
    if (merge) {
        const int32_t last = lastAddedSegment[kind];
        if (last >= 0 && static_cast<size_t>(last) < segments.size()) {
            TMfSegment& previous = segments[static_cast<size_t>(last)];
            // A piece of the same unit extends the previous segment if it starts inside it or at
            // most 2 bytes behind its end. A segment at 0x1000 of length 0x10 followed by one at
            // 0x1012 of length 0x20 becomes a single one of length 0x32.
            if (previous.unitName == unitName && start >= previous.start &&
                start <= previous.start + previous.length + 2) {
                // The larger end is taken so that a piece lying wholly inside the previous segment
                // doesn't shorten it.
                const uintptr_t end = std::max<uintptr_t>(start + length, previous.start + previous.length);
                previous.length = static_cast<uint32_t>(end - previous.start);
                return;
            }
        }
    }
    TMfSegment segment;
    segment.valid = true;
    segment.isCode = isCode;
    segment.start = start;
    segment.length = length;
    segment.unitName = std::move(unitName);
    MakeRoom(segments);
    size_t at = segments.size();
    // Without both flags the segment goes to the end, and SortSegments must run before the next
    // look-up.
    if (merge && sortedInsert) {
        // This has to stay the same order as in SortSegments, because FindSegment depends on it:
        // code before data, then by start, the longer first.
        auto less = [](const TMfSegment& a, const TMfSegment& b) {
            if (a.isCode != b.isCode)
                return a.isCode;
            if (a.start != b.start)
                return a.start < b.start;
            return a.length > b.length;
        };
        at = static_cast<size_t>(std::upper_bound(segments.begin(), segments.end(), segment, less) - segments.begin());
    }
    segments.insert(segments.begin() + static_cast<ptrdiff_t>(at), std::move(segment));
    if (merge)
        lastAddedSegment[kind] = static_cast<int32_t>(at);
}

void TMapFile::AddPublic(bool isCode, std::u16string name, uintptr_t address, bool addBase)
{
    if (!isCode && codeOnly)
        return;
    // Names of the "@$x?$..." form are the compiler's own records.
    if (name.size() >= 6 && name[0] == u'@' && name[1] == u'$' && name[2] == u'x' && name[4] == u'$')
        return;
    // One of two leading "@" is dropped before unmangling, so "@@Name" becomes "@Name".
    if (name.size() >= 2 && name[0] == u'@' && name[1] == u'@')
        name.erase(0, 1);
    std::u16string unit;
    UnmangleNameW(name, unit);
    // Segments hold addresses with the base already added, so it must be added here before the
    // segment is looked up.
    if (addBase)
        address += isCode ? baseOfCode : baseOfData;
    if (const TMfSegment* segment = FindSegment(isCode, address)) {
        // A name that carries its segment's unit is shortened: in the segment of "Main",
        // "Main.Run" is stored as "Run". The size test makes sure something is left of the name.
        const std::u16string prefix = segment->unitName + u".";
        if (unit.empty() && name.size() > prefix.size() && StartsWithTextW(prefix, name)) {
            name.erase(0, prefix.size());
            unit = segment->unitName;
        }
        // A public named like its unit stands for the unit's start-up code.
        if (name == segment->unitName) {
            name = u"initialization";
        } else if (!unit.empty() && !SameUnit(unit, segment->unitName)) {
            if (StartsWithTextW(prefix, name))
                name.erase(0, prefix.size());
            // A name from another unit than its segment's keeps that unit visible: "Add" of unit
            // "Lists" inside the segment of "Main" is stored as "Lists.Add".
            name = unit + u"." + name;
        }
    }
    TMfPublic entry;
    entry.valid = true;
    entry.isCode = isCode;
    entry.name = std::move(name);
    entry.address = address;
    MakeRoom(publics);
    publics.push_back(std::move(entry));
}

void TMapFile::AddLineEntry(int32_t line, uintptr_t address, bool rising)
{
    // In rising mode an entry at or below the last address is dropped, which keeps the list sorted
    // as it grows. Otherwise the order is up to the caller and SortLines is needed afterwards.
    if (rising && !lines.empty() && address <= lines.back().address)
        return;
    MakeRoom(lines);
    lines.push_back({line, address});
}

// FindSegment relies on all three levels of this order: it splits the list where code ends, halves
// by start, and expects the longer of equal starts first.
void TMapFile::SortSegments()
{
    std::stable_sort(segments.begin(), segments.end(), [](const TMfSegment& a, const TMfSegment& b) {
        if (a.isCode != b.isCode)
            return a.isCode;
        if (a.start != b.start)
            return a.start < b.start;
        return a.length > b.length;
    });
    // The remembered positions no longer point at the same segments, so the next merging add
    // starts afresh.
    lastAddedSegment[0] = lastAddedSegment[1] = -1;
}

void TMapFile::SortPublics()
{
    // Publics at the same address keep the order they were added in, and PublicAt then answers
    // with the last of them.
    std::stable_sort(publics.begin(), publics.end(),
                     [](const TMfPublic& a, const TMfPublic& b) { return a.address < b.address; });
    IndexPublics();
}

// LineAt finds no line while the address array differs in length from the table, so lines added
// later need another call.
void TMapFile::SortLines()
{
    std::stable_sort(lines.begin(), lines.end(),
                     [](const TMfLine& a, const TMfLine& b) { return a.address < b.address; });
    lineAddresses.resize(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        lineAddresses[i] = lines[i].address;
}

// Enough by itself when the publics already stand in address order; otherwise SortPublics is the
// one to call.
void TMapFile::IndexPublics()
{
    publicAddresses.resize(publics.size());
    for (size_t i = 0; i < publics.size(); ++i)
        publicAddresses[i] = publics[i].address;
}

// Expects the order SortSegments makes. Neighbours of the same unit become one segment; between
// different units the earlier one is stretched or cut to end where the next begins. With gapMode a
// real gap between two segments is kept instead.
void TMapFile::MergeSegments(bool gapMode)
{
    // One pass that keeps the segment being grown at the back of the result:
    // erasing in place moved the whole tail once per merged segment, which a
    // large program's tens of thousands of units made quadratic.
    std::vector<TMfSegment> merged;
    merged.reserve(segments.size());
    for (TMfSegment& next : segments) {
        if (merged.empty()) {
            merged.push_back(std::move(next));
            continue;
        }
        TMfSegment& current = merged.back();
        // An empty segment, or one starting where the next does, gives its place to the next.
        if (current.length == 0 || current.start == next.start) {
            current = std::move(next);
            continue;
        }
        const uintptr_t end = current.start + current.length;
        // Code and data are never joined, nor is the space between them given to either.
        if (next.isCode != current.isCode || (gapMode && end < next.start)) {
            merged.push_back(std::move(next));
            continue;
        }
        // For a segment at 0x1000 of length 0x80 and the next at 0x1100, the length becomes 0x100;
        // an overlapping segment is cut back in the same way.
        current.length = static_cast<uint32_t>(next.start - current.start);
        if (SameUnit(current.unitName, next.unitName)) {
            const uintptr_t nextEnd = next.start + next.length;
            // For the same unit the joined segment reaches to the farther of the two ends, as the
            // next one may lie inside the current one.
            current.length = static_cast<uint32_t>(std::max(nextEnd, end) - current.start);
            current.hasLines = current.hasLines || next.hasLines;
            continue;
        }
        merged.push_back(std::move(next));
    }
    // Empty segments are otherwise replaced by their successor, which the last one doesn't have.
    if (!merged.empty() && merged.back().length == 0)
        merged.pop_back();
    segments = std::move(merged);
    lastAddedSegment[0] = lastAddedSegment[1] = -1;
}

// ---------------------------------------------------------------------------
// Look-ups

const TMfSegment* TMapFile::FindSegment(bool isCode, uintptr_t address) const
{
    // Code segments come first; halving search within the kind.
    auto kindEnd = std::partition_point(segments.begin(), segments.end(), [](const TMfSegment& s) { return s.isCode; });
    // The search starts behind the last segment whose start is at or below the address, so the
    // subtraction in the loop can't wrap. An address in a gap fails the length test and gives
    // nullptr.
    auto first = isCode ? segments.begin() : kindEnd;
    auto last = isCode ? kindEnd : segments.end();
    auto it = std::upper_bound(first, last, address, [](uintptr_t a, const TMfSegment& s) { return a < s.start; });
    // Longer segments sort first among equal starts; step back over the ones
    // that do not hold the address.
    while (it != first) {
        --it;
        if (address - it->start < it->length)
            return &*it;
        if (it == first || (it - 1)->start != it->start)
            break;
    }
    return nullptr;
}

TMfSegment TMapFile::SegmentOfAddress(bool isCode, uintptr_t address) const
{
    const TMfSegment* segment = FindSegment(isCode, address);
    return segment != nullptr ? *segment : TMfSegment{};
}

const TMfPublic& TMapFile::PublicAt(uintptr_t address) const
{
    // Publics were added but not indexed yet; a position in the address array could then name the
    // wrong entry.
    if (publicAddresses.size() != publics.size())
        return NoPublic;
    // The entry before the first higher address is the nearest public at or below it: with publics
    // at 0x1000 and 0x1040, address 0x1050 belongs to the second and 0xFFF to none.
    auto it = std::upper_bound(publicAddresses.begin(), publicAddresses.end(), address);
    if (it == publicAddresses.begin())
        return NoPublic;
    // The last public has no successor to bound it, so the top of the code does, when known.
    if (it == publicAddresses.end() && topOfCode != 0 && address >= topOfCode)
        return NoPublic;
    const TMfPublic& found = publics[static_cast<size_t>(it - publicAddresses.begin()) - 1];
    // A symbol table tells where a function ends: the gap behind it (another
    // module's code, padding) is nobody's.
    if (found.size != 0 && address - found.address >= found.size)
        return NoPublic;
    return found;
}

// Returns the line number, 0 when none is known, or -1 when there is no usable line table but the
// segment is marked as having lines, as minimal data can mark it. The next line's address is
// address + 1 unless a following entry exists.
int32_t TMapFile::LineAt(uintptr_t address, uintptr_t* nextLineAddress) const
{
    if (nextLineAddress != nullptr)
        *nextLineAddress = address + 1;
    const TMfSegment* segment = FindSegment(true, address);
    if (lines.empty() || lineAddresses.size() != lines.size())
        return segment != nullptr && segment->hasLines ? -1 : 0;
    auto it = std::upper_bound(lineAddresses.begin(), lineAddresses.end(), address);
    if (it == lineAddresses.begin())
        return 0;
    if (it == lineAddresses.end() && topOfCode != 0 && address >= topOfCode)
        return 0;
    const size_t index = static_cast<size_t>(it - lineAddresses.begin()) - 1;
    if (nextLineAddress != nullptr && it != lineAddresses.end())
        *nextLineAddress = *it;
    const uintptr_t entry = lines[index].address;
    // The nearest entry may belong to an earlier unit while the address lies in one without line
    // entries; such a line must not be reported.
    if (segment == nullptr || entry < segment->start || entry > segment->start + segment->length)
        return 0;
    return lines[index].line;
}

// Walks the publics inside each segment of the unit and returns the first match, or 0. It needs
// the publics sorted and indexed, because a position found in the address array is used directly
// in the table.
uintptr_t TMapFile::AddressOfName(bool isCode, const std::u16string& unitName, bool caseSensitive,
                                  const std::u16string& name) const
{
    for (const TMfSegment& segment : segments) {
        if (segment.isCode != isCode || !SameUnit(segment.unitName, unitName))
            continue;
        auto it = std::lower_bound(publicAddresses.begin(), publicAddresses.end(), segment.start);
        for (size_t i = static_cast<size_t>(it - publicAddresses.begin()); i < publics.size(); ++i) {
            const TMfPublic& p = publics[i];
            if (p.address > segment.start + segment.length)
                break;
            if (p.isCode == isCode && (caseSensitive ? p.name == name : SameTextW(p.name, name)))
                return p.address;
        }
    }
    // A unit given without a dot is tried again as a C or C++ source name. The added extension
    // contains a dot, so the recursion goes only one level deep.
    if (unitName.find(u'.') == std::u16string::npos) {
        for (const char16_t* ext : {u".cpp", u".h", u".c"}) {
            const uintptr_t found = AddressOfName(isCode, unitName + ext, caseSensitive, name);
            if (found != 0)
                return found;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The packed form

std::string BuildResourceKey(uint32_t payloadSize)
{
    // Sixteen characters: two whole cipher blocks, enciphered under themselves.
    std::string key = "zorMap" + CardToHexTextA(payloadSize, 8).substr(1);
    // The key depends on nothing but the payload size, which the header carries in the clear, so
    // the reader can rebuild it. Any change here makes data already packed unreadable.
    key.resize(16, '#');
    // The text is enciphered in place, so the key has to be a separate copy.
    BlowfishLegacyEncrypt(key, std::string(key));
    return key;
}

// The result is compared character by character with the text from a module's settings, so its
// format must not change. The length is that of the whole data, header included.
std::string PackedIdentityText(uint32_t length, uint32_t identity1, uint32_t identity2)
{
    return CardToHexTextA(length, 8) + ", " + CardToHexTextA(identity1, 8) + ", " + CardToHexTextA(identity2, 8);
}

namespace {

constexpr size_t SignatureLength = 14;
// Five 32-bit fields follow the signature: payload size, version, the two identities and the
// flags, 34 bytes in all.
constexpr size_t HeaderLength = SignatureLength + 20;

uint32_t ReadLE32At(const std::string& text, size_t at)
{
    uint32_t value = 0;
    // Copied rather than read through a pointer, since the fields start at offset 14 and aren't
    // aligned. The caller has checked that four bytes are there.
    std::memcpy(&value, text.data() + at, 4);
    return value;
}

// Reads the decompressed stream from a TMiniStream; a short read marks the
// reader bad and every later read gives 0.
class TPackedReader {
public:
    explicit TPackedReader(TMiniStream& stream) : Stream(stream) {}
    bool Good = true;

    size_t Left() const { return static_cast<size_t>(Stream.Remaining()); }
    uint32_t Fixed32() { return Fixed<uint32_t>(); }
    uint8_t Byte() { return Fixed<uint8_t>(); }
    int32_t Compact()
    {
        // A value from -127 to 127 takes one byte. The byte -128 announces a full 32-bit value, so
        // 127 takes one byte and 128 takes five.
        const auto value = static_cast<int8_t>(Byte());
        if (!Good || value != -128)
            return Good ? value : 0;
        return static_cast<int32_t>(Fixed32());
    }
    // A length byte and UTF-8 text; a text longer than what is left leaves
    // the previous text as it was.
    void CompactString(std::u16string& text)
    {
        const uint8_t length = Byte();
        if (!Good || Left() < length)
            return;
        std::string bytes(length, '\0');
        Stream.Read(bytes.data(), length);
        text = Utf8ToWide(bytes);
    }

private:
    TMiniStream& Stream;

    template <typename T> T Fixed()
    {
        T value = 0;
        // Once bad, the reader stays bad, so a caller can make several reads and test Good once
        // afterwards.
        if (!Good || Stream.Read(&value, sizeof(T)) != static_cast<int32_t>(sizeof(T))) {
            Good = false;
            return 0;
        }
        return value;
    }
};

void PutFixed32(std::string& out, uint32_t value)
{
    char bytes[4];
    std::memcpy(bytes, &value, 4);
    out.append(bytes, 4);
}

void PutCompact(std::string& out, int32_t value)
{
    // -128 itself is left out because its byte is the mark for the long form.
    if (value >= -127 && value <= 127) {
        out.push_back(static_cast<char>(static_cast<int8_t>(value)));
        return;
    }
    out.push_back(static_cast<char>(0x80));
    PutFixed32(out, static_cast<uint32_t>(value));
}

void PutCompactString(std::string& out, const std::u16string& text)
{
    std::string utf8 = WideToUtf8(text);
    if (utf8.size() > 255) {
        size_t cut = 255;
        // Steps back while the first byte to be dropped continues a character. For 256 bytes of
        // two-byte characters, byte 255 is such a byte, so the cut moves to 254 and 127 whole
        // characters remain.
        while (cut > 0 && (static_cast<uint8_t>(utf8[cut]) & 0xC0) == 0x80)
            --cut; // never split a character
        utf8.resize(cut);
    }
    out.push_back(static_cast<char>(utf8.size()));
    out += utf8;
}

// The zlib-packed form InflateChecked reads: length, 4 free bytes, CRC, deflate.
std::string DeflateChecked(const std::string& plain)
{
    std::string out(12, '\0');
    const uint32_t length = static_cast<uint32_t>(plain.size());
    // The usual CRC-32: it starts with all bits set and is inverted at the end. It covers the
    // plain bytes, not the compressed ones.
    const uint32_t crc = ~ZipCrc32Update(0xFFFFFFFFu, plain.data(), plain.size());
    std::memcpy(out.data(), &length, 4);
    std::memcpy(out.data() + 8, &crc, 4);
    const int64_t bound = DeflateBound(static_cast<int64_t>(plain.size()));
    // Room for the longest possible result behind the 12-byte head; the text is trimmed to the
    // real length afterwards.
    out.resize(12 + static_cast<size_t>(bound));
    const int32_t written =
        DeflateBuffer(plain.data(), out.data() + 12, static_cast<int32_t>(plain.size()), static_cast<int32_t>(bound));
    if (written <= 0)
        return "";
    out.resize(12 + static_cast<size_t>(written));
    return out;
}

} // namespace

// Writes code segments, publics, lines and an optional entry point, each table led by its count.
// ReadPackedData takes the fields in exactly this order, so both must change together.
std::string WritePackedDebugInfo(const TMapFile& map, bool minimal, uint32_t identity1, uint32_t identity2)
{
    std::string stream;
    // Addresses are stored as distances from the code base, so they hold wherever the module is
    // loaded.
    auto relative = [&](uintptr_t address) { return static_cast<uint32_t>(address - map.baseOfCode); };
    std::vector<const TMfSegment*> code;
    for (const TMfSegment& s : map.segments)
        if (s.isCode)
            code.push_back(&s);
    PutFixed32(stream, static_cast<uint32_t>(code.size()));
    for (const TMfSegment* s : code) {
        PutFixed32(stream, relative(s->start));
        PutFixed32(stream, s->length);
        // Minimal data carries only this flag instead of the unit name. Either form takes at least
        // 9 bytes per segment, which the reader uses to check the count.
        if (minimal)
            stream.push_back(s->hasLines ? 1 : 0);
        else
            PutCompactString(stream, s->unitName);
    }
    PutFixed32(stream, static_cast<uint32_t>(map.publics.size()));
    for (size_t i = 0; i < map.publics.size(); ++i) {
        if (!minimal)
            PutCompactString(stream, map.publics[i].name);
        // The first address is written whole and the others as differences: 0x1000 followed by
        // 0x1040 takes four bytes and then the single byte 0x40.
        if (i == 0)
            PutFixed32(stream, relative(map.publics[0].address));
        else
            PutCompact(stream,
                       static_cast<int32_t>(relative(map.publics[i].address) - relative(map.publics[i - 1].address)));
    }
    PutFixed32(stream, static_cast<uint32_t>(map.lines.size()));
    for (size_t i = 0; i < map.lines.size(); ++i) {
        if (i == 0) {
            PutFixed32(stream, static_cast<uint32_t>(map.lines[0].line));
            PutFixed32(stream, relative(map.lines[0].address));
        } else {
            // The subtraction is unsigned and may wrap; the reader's unsigned addition wraps back
            // to the same value, so lines may also go down.
            PutCompact(stream, static_cast<int32_t>(static_cast<uint32_t>(map.lines[i].line) -
                                                    static_cast<uint32_t>(map.lines[i - 1].line)));
            PutCompact(stream,
                       static_cast<int32_t>(relative(map.lines[i].address) - relative(map.lines[i - 1].address)));
        }
    }
    // Nothing marks this field: the reader knows it by exactly four bytes being left, so nothing
    // may be written behind it.
    if (map.entryPoint != 0)
        PutFixed32(stream, relative(map.entryPoint));

    return PackDebugStream(stream, minimal, identity1, identity2);
}

std::string PackDebugStream(const std::string& stream, bool minimal, uint32_t identity1, uint32_t identity2)
{
    std::string payload = DeflateChecked(stream);
    // Enciphering comes after compression, as enciphered bytes hardly compress, and the key is
    // made from the compressed size.
    BlowfishLegacyEncrypt(payload, BuildResourceKey(static_cast<uint32_t>(payload.size())));
    std::string out(ZorPackedSignature, SignatureLength);
    PutFixed32(out, static_cast<uint32_t>(payload.size()));
    PutFixed32(out, ZorPackedVersion);
    PutFixed32(out, identity1);
    PutFixed32(out, identity2);
    PutFixed32(out, minimal ? ZorPackedFlagMinimal : 0);
    return out + payload;
}

bool TMapFile::ReadPackedData(const std::string& data)
{
    // Version 2 kept its flags inside the payload; it is not read.
    if (data.size() <= SignatureLength + 8 || data.compare(0, SignatureLength, ZorPackedSignature) != 0 ||
        data.size() < HeaderLength)
        return false;
    const uint32_t payloadSize = ReadLE32At(data, SignatureLength);
    const uint32_t version = ReadLE32At(data, SignatureLength + 4);
    // The size is compared with what remains behind the header rather than added to it, so a huge
    // value can't overflow.
    if (version != 3 || payloadSize > data.size() - HeaderLength)
        return false;
    const uint32_t identity1 = ReadLE32At(data, SignatureLength + 8);
    const uint32_t identity2 = ReadLE32At(data, SignatureLength + 12);
    const uint32_t flags = ReadLE32At(data, SignatureLength + 16);
    const std::string identity = PackedIdentityText(static_cast<uint32_t>(data.size()), identity1, identity2);
    // An identity set beforehand admits only the data it names. This also ends the recursion
    // below, where the identity is already set: a file that doesn't match is refused here.
    if (!identityText.empty() && identity != identityText)
        return false;
    if ((flags & ZorPackedFlagMinimal) != 0) {
        if (identityText.empty()) {
            // Minimal data names nothing by itself: it is read only for a
            // module whose settings say which file it belongs to.
            const std::string wanted = MinDebugInfoOf(module);
            if (wanted.size() != 31)
                return false;
            identityText = wanted;
            if (identity != identityText) {
                // This data is not the named one: only the named file will do.
                const std::string file = PackedDebugFileOf(WideToUtf8(moduleFileName));
                std::string other;
                FILE* in = std::fopen(file.c_str(), "rb");
                if (in != nullptr) {
                    char buffer[65536];
                    size_t got = 0;
                    // Reading stops once 256 MiB are held. A file cut short this way no longer has
                    // the length its identity states.
                    while ((got = std::fread(buffer, 1, sizeof(buffer), in)) > 0 && other.size() < (256u << 20))
                        other.append(buffer, got);
                    std::fclose(in);
                }
                return !other.empty() && ReadPackedData(other);
            }
        }
    } else {
        // Clearing it marks the data as full; further down, an identity that is still set is what
        // selects the minimal layout.
        identityText.clear();
    }
    std::string payload = data.substr(HeaderLength, payloadSize);
    BlowfishLegacyDecrypt(payload, BuildResourceKey(payloadSize));
    const std::string stream = InflateChecked(payload);
    // An empty result covers both a failed unpacking and a stream without content, as even empty
    // tables would take twelve bytes for their counts.
    if (stream.empty())
        return false;
    const bool minimal = !identityText.empty();
    TMiniStream memory;
    memory.SetSize(static_cast<int32_t>(stream.size()));
    // SetSize reports no failure, so a lack of memory shows only in the size.
    if (memory.Size() != static_cast<int32_t>(stream.size()))
        return false;
    memory.Write(stream.data(), static_cast<int32_t>(stream.size()));
    // Writing left the position at the end, where the reader would find nothing.
    memory.SetPosition(0);
    TPackedReader reader(memory);

    const uint32_t segmentCount = reader.Fixed32();
    // Each segment takes at least 9 bytes, so a larger count can't be true and is refused before
    // memory is reserved for it.
    if (segmentCount > reader.Left() / 9)
        return false;
    segments.reserve(segments.size() + segmentCount);
    for (uint32_t i = 0; i < segmentCount && reader.Good; ++i) {
        const uint32_t start = reader.Fixed32();
        const uint32_t length = reader.Fixed32();
        std::u16string unit;
        bool hasLines = false;
        if (minimal) {
            hasLines = reader.Byte() != 0;
            // Minimal data has no names, so the index stands in for one, as in "segment%3".
            unit = u"segment%" + CardToDecTextW(i);
        } else {
            reader.CompactString(unit);
        }
        // With merging off the segment is always appended, which is why the flag can be set on the
        // last entry below.
        AddSegment(true, true, false, false, unit, length, start);
        if (!segments.empty())
            segments.back().hasLines = hasLines;
    }
    if (!reader.Good)
        return false;
    // Must happen before the publics are read, because AddPublic looks up the segment of each
    // address.
    SortSegments();

    const uint32_t publicCount = reader.Fixed32();
    // A public takes at least one byte, which in minimal data is just its address difference.
    if (publicCount > reader.Left())
        return false;
    publics.reserve(publics.size() + publicCount);
    std::u16string name;
    uint32_t address = 0;
    for (uint32_t i = 0; i < publicCount && reader.Good; ++i) {
        if (minimal)
            name = u"public%" + CardToDecTextW(i);
        else
            reader.CompactString(name);
        // The running address stays relative to the code base, since the next difference builds on
        // it.
        address = i == 0 ? reader.Fixed32() : address + static_cast<uint32_t>(reader.Compact());
        if (reader.Good)
            AddPublic(true, name, address);
    }
    if (!reader.Good)
        return false;
    SortPublics();

    const uint32_t lineCount = reader.Fixed32();
    // Each line after the first takes at least two bytes, one for either difference, so the count
    // can't exceed about half of what is left.
    if (!reader.Good || lineCount > reader.Left() / 2 + 1)
        return false;
    lines.reserve(lines.size() + lineCount);
    uint32_t line = 0;
    address = 0;
    for (uint32_t i = 0; i < lineCount && reader.Good; ++i) {
        if (i == 0) {
            line = reader.Fixed32();
            address = reader.Fixed32();
        } else {
            line += static_cast<uint32_t>(reader.Compact());
            address += static_cast<uint32_t>(reader.Compact());
        }
        // The base is added here because AddLineEntry stores addresses as given. Entries are kept
        // in any order.
        if (reader.Good)
            AddLineEntry(static_cast<int32_t>(line), baseOfCode + address, false);
    }
    if (!reader.Good)
        return false;
    if (reader.Left() == 4)
        entryPoint = baseOfCode + reader.Fixed32();
    return true;
}

std::string MinDebugInfoOf(TModuleHandle module)
{
    std::vector<TSettingEntry> entries;
    LoadSettingsResource(FindSettingsResource(module), entries);
    // The first entry with a text of 31 characters wins, the length ReadPackedData expects of an
    // identity; one of another length is passed over as if it weren't set.
    for (const TSettingEntry& entry : entries)
        if (entry.Name == "MinDebugInfo" && entry.Value.Text.size() == 31)
            return WideToUtf8(entry.Value.Text);
    return "";
}
