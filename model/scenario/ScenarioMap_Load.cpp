// ScenarioMap_Load: the full load of a scenario map file and the header
// preview. Nothing in a file is trusted: counts are checked against the
// tables before anything is written, every section is read through the
// bytes it really holds, and what a section lacks is left 0 with a line in
// ScenarioLoadErrors.
#include "model/scenario/ScenarioMap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "model/save/BetaLog.h"
#include "model/tables/BonusType.h"
#include "model/tables/BuildingType.h"
#include "model/tables/Global.h"
#include "model/Hooks.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/SceneHooks.h"
#include "model/Support.h"
#include "model/tables/UnitTypeOwnNames.h"
#include "model/world/World_Tables.h"
#include "platform/os/OS.h"

// Turns a scenario map file, opened as a TDatFile of named sections, into the global map, story
// and text tables, and can also read just enough of it for a preview. LoadScenarioMap first checks
// the header, map size and record counts, then reads each section through ViewSection and
// CopyElements, then the texts, and last applies localization and fix-ups. That order matters: the
// fix-ups look at the texts, and later readers trust the counts checked at the start. Records in
// the tables are numbered from 1, and the scenario's own personage types sit at negative indices
// of UnitTypes. Refusals and repairs both end up in ScenarioLoadErrors, while the preview fills
// MapStoryPreview and PreviewArmyCount and leaves MapStory alone.
std::atomic<int32_t> LoadingProgress{0};
std::string ScenarioLocalizationReport;

int ScenarioCodePage(uint8_t language)
{
    return LanguageCodePage(static_cast<TLanguage>(language));
}

// Works from MapStoryPreview and PreviewArmyCount, so ReadScenarioHeader has to have run for the
// scenario in question. Size class 2 with 10 armies gives 820 + 3 * 10 = 850; a class above 4 is
// estimated as class 4, which keeps the index inside the table.
int32_t EstimateScenarioLoading()
{
    static const int32_t BySizeClass[5] = {388, 584, 820, 1412, 2200};
    const int32_t sizeClass = std::min<int32_t>(MapStoryPreview.SizeClass, 4);
    return BySizeClass[sizeClass] + 3 * PreviewArmyCount;
}

// ---------------------------------------------------------------------------
// Sections

TMapSection ViewSection(TDatFile& map, const std::string& name, bool load)
{
    // A section the file lacks comes back with Exists false and no elements, so callers can go on
    // without a test of their own. With load false only the entry's header is used: Count and
    // ElementSize are filled in, but the section holds no bytes to copy from.
    TMapSection section;
    if (!map.SelectEntry(name))
        return section;
    const TDatEntry& entry = map.Entries[static_cast<size_t>(map.Current)];
    section.Exists = true;
    section.ElementSize = entry.ElementSize;
    section.Count = entry.ElementCount;
    if (load) {
        map.LoadEntry();
        const TByteBuffer& bytes = map.EntryData[static_cast<size_t>(map.Current)].Bytes;
        // The view points into the buffer kept in map.EntryData and owns nothing, so it must not
        // be used once that buffer is released.
        section.Bytes = bytes.data();
        section.Size = bytes.size();
    }
    return section;
}

// Counts whole elements only: 10 bytes of 4-byte elements give 2. Callers compare this with Count,
// which is merely what the entry's header claims. An element size of 0 is answered apart because
// it can't be divided by.
uint64_t TMapSection::Available() const
{
    return ElementSize == 0 ? 0 : Size / ElementSize;
}

// Copies elements into records whose size may differ from the element's, and returns false when
// some record got fewer bytes than it should. With 12-byte records, 8-byte elements and 20 bytes
// held, three records receive 8, 8 and 4 bytes; the rest of each is 0 and the result is false
// because of the third. The bytes are copied raw, so the records must be plain data.
bool TMapSection::CopyElements(uint64_t first, uint64_t count, void* records, size_t recordSize) const
{
    if (count == 0)
        return true;
    uint8_t* to = static_cast<uint8_t*>(records);
    // One block copy will do only when both sizes agree and the last element wanted is wholly
    // held; otherwise the loop below goes record by record.
    if (ElementSize == recordSize && first + count <= Available()) {
        std::memcpy(to, Bytes + first * recordSize, count * recordSize);
        return true;
    }
    // A record takes at most its own size from an element; the rest of a
    // record stays 0, and so does a record whose element isn't there.
    std::memset(to, 0, count * recordSize);
    // An element longer than the record loses its tail, while the offset below still steps by the
    // full element size, so the following records stay aligned.
    const size_t take = std::min<size_t>(recordSize, ElementSize);
    bool complete = true;
    for (uint64_t i = 0; i < count; i++) {
        const uint64_t offset = (first + i) * ElementSize;
        if (offset >= Size) {
            // With an element size of 0 there is nothing to take, so the missing bytes don't count
            // as a loss and the records are simply zeros.
            complete = complete && take == 0;
            continue;
        }
        const size_t n = static_cast<size_t>(std::min<uint64_t>(take, Size - offset));
        std::memcpy(to + i * recordSize, Bytes + offset, n);
        complete = complete && n == take;
    }
    return complete;
}

// Each call takes the next text of the section, so callers must ask in exactly the order the texts
// are stored; one call too many or too few shifts all that follow. Wide texts come from the
// section of the same name with "Wide" added and need no code page.
std::u16string ReadMapText(TDatFile& map, const std::string& section, bool wide, int codePage)
{
    if (wide) {
        std::u16string text;
        map.ReadWide(section + "Wide", text);
        return text;
    }
    std::string text;
    map.ReadPChar(section, text);
    return OS_MultiByteToWide(codePage, text);
}

namespace {

constexpr char NotAScenarioFile[] = "missing, or not a whole scenario file (a record runs past its end)";

// The refusal of a file with a section read and found damaged; empty when
// every section read so far was whole. A section that does not unpack is
// never taken as a shorter one: its records would be zeros.
std::string DamagedSectionLine(const TDatFile& map, const std::string& file)
{
    const std::string section = map.DamagedEntry();
    if (section.empty())
        return {};
    return OS_ShownPath(file) + ": section " + section + " is damaged (its packed data does not unpack)";
}

void Repair(const std::string& line)
{
    ScenarioLoadErrors.push_back(line);
}

std::string Num(int64_t value)
{
    return std::to_string(value);
}

// Reads a fixed table's section by the element-size rule.
template <typename T, int32_t Capacity> void ReadTable(TDatFile& map, const char* name, TMapTable<T, Capacity>& table)
{
    // Fills the table from index 1 and leaves element 0 untouched. Count is set to the number the
    // file claims even when bytes run short, so the missing records exist as zeros. The capacity
    // is not tested here: CheckScenarioFile must have passed first.
    const TMapSection section = ViewSection(map, name, true);
    const uint32_t count = section.Count; // checked against the capacity before
    table.Count = static_cast<int32_t>(count);
    if (!section.CopyElements(0, count, &table[1], sizeof(T)))
        Repair(std::string(name) + ": " + Num(std::min<uint64_t>(section.Available(), count)) + " of " + Num(count) +
               " records complete, the rest left 0");
}

// A map coordinate rounded to a cell number (halves to even), kept inside
// the 16-bit cell fields.
int16_t RoundCell(float value)
{
    // Only NaN differs from itself, and it becomes cell 0. The clamp has to come before the cast,
    // since converting a float outside the 16-bit range is undefined: 40000 becomes 32767, while
    // 2.5 rounds to 2 and 3.5 to 4.
    if (!(value == value))
        return 0;
    return static_cast<int16_t>(std::clamp(std::nearbyint(value), -32768.0f, 32767.0f));
}

bool IsSectionTooBig(TDatFile& map, const char* name, uint32_t capacity, std::string& why)
{
    // The count is in the entry's header, so the section is not unpacked just to be refused.
    const TMapSection section = ViewSection(map, name, false);
    if (section.Count <= capacity)
        return false;
    why =
        std::string(name) + ": " + Num(section.Count) + " records, more than the " + Num(capacity) + " the table holds";
    return true;
}

// What the file's header and map set-up say, checked before anything is
// written: false (with the reason) for a file beyond the tables.
bool CheckScenarioFile(TDatFile& map, const std::string& file, TMapStory& header, TMapInit& init, std::string& why)
{
    // Writes only to the caller's header and init, never to the global tables, which lets
    // CanLoadScenarioMap use it as a mere test. Zeroing first means that fields a shorter or
    // absent section doesn't supply read as 0.
    std::memset(&header, 0, sizeof header);
    ViewSection(map, "MapStory", true).CopyElements(0, 1, &header, sizeof header);
    // A header that does not unpack says nothing of the file's shape.
    why = DamagedSectionLine(map, file);
    if (!why.empty())
        return false;

    // Group 0 has a row of its own, so the matrix is one larger than GroupCount: 3 groups need 4
    // rows of 4 attitudes, each row an element of 16 bytes. A file with no groups is not held to
    // any shape.
    const uint32_t rows = header.GroupCount + 1u;
    const TMapSection groups = ViewSection(map, "MapGroup", false);
    if (header.GroupCount > 0 && (groups.Count != rows || groups.ElementSize != 4 * rows)) {
        why = "MapGroup: not " + Num(rows) + " rows of " + Num(rows) + " attitudes";
        return false;
    }

    std::memset(&init, 0, sizeof init);
    const TMapSection initSection = ViewSection(map, "MapInit", true);
    if (initSection.ElementSize > sizeof init) {
        why = "MapInit: an element of " + Num(initSection.ElementSize) + " bytes, more than the record";
        return false;
    }
    initSection.CopyElements(0, 1, &init, sizeof init);
    why = DamagedSectionLine(map, file);
    if (!why.empty())
        return false;
    // The field holds the side less one, which is why 0 is valid and the message adds 1. The
    // addition is made in 64 bits so that the largest int32 value can't overflow. ReadLandscape
    // and the height scan in ApplyFixUps both loop up to this value.
    if (init.MapSizeMinus1 < 0 || init.MapSizeMinus1 > MapSizeMax) {
        why = "MapInit: map size " + Num(int64_t{init.MapSizeMinus1} + 1) + " outside 1.." + Num(MapGridSide);
        return false;
    }

    // The chain stops at the first section that is too big, so why names that one. ReadTable,
    // ReadStoryEvents and ReadNpcTypes size or fill their tables on the strength of these limits.
    if (IsSectionTooBig(map, "MapStoryEvent", StoryEventMax, why) || IsSectionTooBig(map, "MapTree", MapTreeMax, why) ||
        IsSectionTooBig(map, "MapBuilding", MapBuildingMax, why) ||
        IsSectionTooBig(map, "MapObject", MapObjectMax, why) || IsSectionTooBig(map, "MapArmy", MapArmyMax, why) ||
        IsSectionTooBig(map, "MapPoint", MapPointMax, why) || IsSectionTooBig(map, "MapNpcPeople", NpcTypeMax, why))
        return false;

    const TMapSection sounds = ViewSection(map, "MapSounds", false);
    // Sounds must match the record size exactly, because the load copies them without looking at
    // the result of CopyElements.
    if (sounds.Count > 0 && sounds.ElementSize != sizeof(TMapSound)) {
        why = "MapSounds: elements of " + Num(sounds.ElementSize) + " bytes";
        return false;
    }
    return true;
}

void ClearHeaderReferences(TMapStory& header)
{
    // The Ref fields are part of the stored record, so after the header is copied they hold
    // whatever the file had in them. The real texts and rows live in the strings and vectors of
    // TMapStoryData.
    header.NameRef = header.DescriptionRef = header.GroupRelationsRef = header.GroupNamesRef = header.TitleRef = 0;
    for (int n = 1; n <= 3; n++)
        header.NextScenarioRef[n] = 0;
}

void ClearUnplayableHeroes(TMapStory& header)
{
    // A hero whose first slot has no unit is marked unavailable, whatever the file says.
    // CheckScenarioUnitTypes then skips that hero's slots too.
    for (int k = 1; k <= 6; k++)
        if (header.Heroes[k].Slots[0].UnitType == 0)
            header.HeroAvailable[k] = 0;
}

// Step 4: the attitude rows of groups 0..G (the shape is checked before).
void ReadGroupRows(TDatFile& map, TMapStoryData& story)
{
    const int32_t rows = story.GroupCount + 1;
    if (story.GroupCount == 0)
        return;
    // Both lists get one entry for each group including 0. ReadHeaderTexts walks GroupNames to
    // know how many names to read, so this has to run before it.
    story.GroupRelations.assign(static_cast<size_t>(rows), TIntArray(static_cast<size_t>(rows), 0));
    story.GroupNames.assign(static_cast<size_t>(rows), std::u16string());
    const TMapSection section = ViewSection(map, "MapGroup", true);
    bool complete = true;
    // The copy stands first in the expression so that it still runs after an earlier row came up
    // short; with complete first, the && would skip the remaining rows.
    for (int32_t g = 0; g < rows; g++)
        complete =
            section.CopyElements(static_cast<uint64_t>(g), 1, story.GroupRelations[static_cast<size_t>(g)].data(),
                                 4 * static_cast<size_t>(rows)) &&
            complete;
    if (!complete)
        Repair("MapGroup: rows cut short, the rest left 0");
}

// Step 12 and the preview: name, description, group names, title, next scenarios.
void ReadHeaderTexts(TDatFile& map, TMapStoryData& story, bool wide, int codePage)
{
    // Continues in MapNames right after the scenario's name, which the caller must already have
    // read. A text is stored only when its condition holds, so reading one without the test would
    // hand every later field its neighbour's text.
    story.Description = ReadMapText(map, "MapNames", wide, codePage);
    if (story.GroupCount > 0)
        for (std::u16string& name : story.GroupNames)
            name = ReadMapText(map, "MapNames", wide, codePage);
    if (story.HasTitle)
        story.Title = ReadMapText(map, "MapNames", wide, codePage);
    for (int n = 1; n <= 3; n++)
        if (story.NextEvent[n] > 0)
            story.NextScenario[n] = ReadMapText(map, "MapNames", wide, codePage);
}

// Step 5: the landscape grid.
void ReadLandscape(TDatFile& map, int32_t n)
{
    // Reads (n + 1) by (n + 1) cells into a grid whose rows are always MapGridSide cells long.
    // Cells of the expected size are read straight into the grid and spread out in place; other
    // sizes go cell by cell through CopyElements.
    const TMapSection section = ViewSection(map, "MapLandscape", false);
    const uint64_t side = static_cast<uint64_t>(n) + 1;
    const uint64_t cells = side * side;
    constexpr size_t cellSize = sizeof(TMapCell);
    uint64_t read = 0; // cells read whole
    if (section.ElementSize == cellSize && n >= 0 && n <= MapSizeMax) {
        // The stored rows, side cells each, are read at once to the grid's
        // start (it has room for them: straight from the decoder, without
        // a buffer of the whole entry), then spread to their grid rows from
        // the last, so no row is overwritten before it moved. What no cell
        // was read for is 0, and so is the grid beyond the map's square.
        uint8_t* const grid = reinterpret_cast<uint8_t*>(MapCells.data());
        const uint64_t bytes = map.ReadRecords("MapLandscape", grid, 0, static_cast<int32_t>(cells));
        read = bytes / cellSize;
        const uint64_t rowBytes = side * cellSize, gridRow = uint64_t{MapGridSide} * cellSize;
        // With n = 2 the stored rows are 3 cells each, so row 2 starts at cell 6 and moves to cell
        // 2 * MapGridSide. The index is unsigned, hence the test before the decrement, which still
        // lets row 0 through.
        for (uint64_t x = side; x-- > 0;) {
            const uint64_t from = x * rowBytes;
            // Bytes of this row that were really read: a full row, part of the row where the data
            // stops, or 0 after it. The memset below clears the remainder of the grid row,
            // including packed rows left there before the spread.
            const uint64_t have = bytes > from ? std::min(bytes - from, rowBytes) : 0;
            uint8_t* const to = grid + x * gridRow;
            if (have > 0 && x > 0)
                std::memmove(to, grid + from, have);
            std::memset(to + have, 0, gridRow - have);
        }
        // The grid's rows past the map's last one (pages handed back, so a
        // small map's load does not touch them).
        const uint64_t used = side * gridRow;
        OS_ZeroPages(grid + used, MapCells.size() * cellSize - used);
    } else {
        // The grid is cleared first because the loop writes only the cells that are stored.
        OS_ZeroPages(MapCells.data(), MapCells.size() * cellSize);
        const TMapSection view = ViewSection(map, "MapLandscape", true);
        const uint64_t stored = std::min<uint64_t>(view.Count, view.Available());
        for (int32_t x = 0; x <= n; x++)
            for (int32_t z = 0; z <= n; z++) {
                // Stored cells run along z first: with n = 2, cell (1, 2) is element 1 * 3 + 2 =
                // 5.
                const uint64_t i = static_cast<uint64_t>(x) * side + static_cast<uint64_t>(z);
                if (i < stored)
                    view.CopyElements(i, 1, &MapCell(x, z), cellSize);
            }
        read = std::min(stored, cells);
    }
    if (read < cells)
        Repair("MapLandscape: " + Num(read) + " of " + Num(cells) + " cells read, the rest left 0");
}

// One event list's records from a stream section: the count is made to
// fit what is left of the stream. Returns the count used.
template <typename T>
int32_t ReadStream(const TMapSection& section, uint64_t& cursor, int32_t count, std::vector<T>& list,
                   const std::string& what)
{
    // The cursor is shared by all the lists cut from one section, so lists must be read in stored
    // order. With 10 records stored and the cursor at 8, a count of 5 is cut to 2 and the cursor
    // moves to 10; every later list that asks for records then gets none. T has to be plain data,
    // since its bytes are copied over.
    const uint64_t stored = std::min<uint64_t>(section.Count, section.Available());
    const uint64_t left = stored > cursor ? stored - cursor : 0;
    int32_t used = count;
    if (count < 0) {
        Repair(what + ": count " + Num(count) + " read as 0");
        used = 0;
    } else if (static_cast<uint64_t>(count) > left) {
        Repair(what + ": count " + Num(count) + " cut to the " + Num(left) + " records left");
        used = static_cast<int32_t>(left);
    }
    list.resize(static_cast<size_t>(used));
    if (used > 0)
        section.CopyElements(cursor, static_cast<uint64_t>(used), list.data(), sizeof(T));
    cursor += static_cast<uint64_t>(used);
    return used;
}

// Step 7: the events with their requirements, stages and results.
void ReadStoryEvents(TDatFile& map)
{
    // Events hold only the counts of their lists; the requirements, stages and results lie in
    // three sections of their own, one list after another. Walking events and stages in order is
    // what matches each list to its owner.
    const TMapSection events = ViewSection(map, "MapStoryEvent", true);
    const uint64_t count = std::min<uint64_t>(events.Count, events.Available()); // the count is checked before
    if (count < events.Count)
        Repair("MapStoryEvent: " + Num(events.Count) + " events cut to the " + Num(count) + " stored");
    StoryEventCount = static_cast<int32_t>(count);
    // One more than the count, as element 0 is unused and event numbers start at 1.
    StoryEvents.assign(count + 1, TStoryEvent{});
    const TMapSection requirements = ViewSection(map, "MapStoryRequire", true);
    const TMapSection stages = ViewSection(map, "MapStorySelect", true);
    const TMapSection results = ViewSection(map, "MapStoryResult", true);
    uint64_t requireCursor = 0, stageCursor = 0, resultCursor = 0;
    for (int32_t e = 1; e <= StoryEventCount; e++) {
        TStoryEvent& event = StoryEvents[static_cast<size_t>(e)];
        // Only the TStoryEventStart base comes from the file. The rest of TStoryEvent includes
        // vectors, which must not be overwritten with raw bytes.
        events.CopyElements(static_cast<uint64_t>(e) - 1, 1, static_cast<TStoryEventStart*>(&event),
                            sizeof(TStoryEventStart));
        // The two references are values stored in the file and mean nothing in memory; Requires
        // and Stages take their place.
        event.RequiresRef = event.StagesRef = 0;
        const std::string label = "Event " + Num(e);
        event.RequireCount =
            ReadStream(requirements, requireCursor, event.RequireCount, event.Requires, label + " requirements");
        // Stages pass through a plain TSelect list because TStoryStage also owns its Results
        // vector. Each base part is then assigned to its stage.
        std::vector<TSelect> selects;
        event.StageCount = ReadStream(stages, stageCursor, event.StageCount, selects, label + " stages");
        event.Stages.resize(selects.size());
        for (size_t s = 0; s < selects.size(); s++) {
            TStoryStage& stage = event.Stages[s];
            static_cast<TSelect&>(stage) = selects[s];
            stage.ResultsRef = 0;
            // Results follow the order of the stages across all events: if event 1 has stages with
            // 2 and 1 results, they take records 0 to 1 and 2, and the first stage of event 2
            // starts at record 3.
            stage.ResultCount = ReadStream(results, resultCursor, stage.ResultCount, stage.Results,
                                           label + " stage " + Num(static_cast<int64_t>(s) + 1) + " results");
        }
    }
}

// Step 10: the variable names, nul-terminated one after another.
void ReadVariableNames(TDatFile& map, int codePage)
{
    const TMapSection section = ViewSection(map, "MapStoryEventVar", true);
    if (!section.Exists) {
        ScenarioVariables.clear();
        ScenarioVariableNames.clear();
        ScenarioVariableCount = 0;
        return;
    }
    // Entry 0 is a filler, so that the first name in the section is variable 1.
    ScenarioVariableNames.assign(1, std::u16string());
    ScenarioVariableCount = 0;
    const size_t end = std::min<size_t>(section.ElementSize, section.Size);
    // The section is a single element holding all the names. The bytes "ab", 0, "c", 0 give
    // variable 1 "ab" and variable 2 "c", with the cursor going 0, 3, 5. Two zeros in a row make
    // an empty name that still takes a number, and a last name without its zero runs to the end of
    // the bytes.
    for (size_t cursor = 0; cursor < end;) {
        const uint8_t* start = section.Bytes + cursor;
        const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(start, 0, section.Size - cursor));
        const size_t length = nul != nullptr ? static_cast<size_t>(nul - start) : section.Size - cursor;
        ScenarioVariableNames.push_back(
            OS_MultiByteToWide(codePage, std::string(reinterpret_cast<const char*>(start), length)));
        ScenarioVariableCount++;
        cursor += length + 1;
    }
}

// Step 11: the scenario's personage types.
void ReadNpcTypes(TDatFile& map)
{
    const TMapSection section = ViewSection(map, "MapNpcPeople", true);
    if (!section.Exists)
        return;
    NpcTypeCount = static_cast<int32_t>(section.Count);
    if (section.Available() < section.Count)
        Repair("MapNpcPeople: " + Num(std::min<uint64_t>(section.Available(), section.Count)) + " of " +
               Num(section.Count) + " types complete, the rest left 0");
    for (int32_t i = 1; i <= NpcTypeCount; i++) {
        // The scenario's type number i is stored at index -i, next to the game's own types at
        // positive indices. Units in slots refer to it by that negative number.
        TPersonage& type = UnitTypes[-i];
        section.CopyElements(static_cast<uint64_t>(i) - 1, 1, &type, sizeof(TPersonage));
        // The models are taken from the type this personage is based on, not from the file. The
        // range test comes first because the stored number is about to be used as an index.
        if (type.UnitType >= -UnitTypeMax && type.UnitType <= UnitTypeMax) {
            type.MapModelIndex = UnitTypes[type.UnitType].MapModelIndex;
            type.ArenaModelIndex = UnitTypes[type.UnitType].ArenaModelIndex;
        }
        // 0 stands for a limit not given. AttackMode is not read from the file's value either:
        // LevelUp 0 gives 4, 1 gives 13 and anything else 16.
        if (type.WoundLimit == 0)
            type.WoundLimit = 4;
        type.AttackMode = type.LevelUp == 0 ? 4 : type.LevelUp == 1 ? 13 : 16;
        std::string line;
        // One line is consumed for each type, even if it is empty, which keeps lines and types in
        // step. An empty line leaves the bonuses that came with the record.
        map.ReadLine("MapNpcPeopleBonus", line);
        if (line.empty())
            continue;
        // The added comma closes the last field like the others.
        line += ",";
        for (int b = 1; b <= 16; b++) {
            // Sixteen fields fill two arrays of eight, both numbered from 1: field 3 goes to
            // Bonus[3] and field 11 to BonusAdd[3].
            const uint8_t bonus = BonusTypeByName(TrimStr(GetSeparatedField(line, b, ',')));
            if (b <= 8)
                type.Bonus[b] = bonus;
            else
                type.BonusAdd[b - 8] = bonus;
        }
    }
}

// The texts of a building or an army: name, suffix, description.
void ReadTextInfo(TDatFile& map, const char* section, TTextInfo& info, bool wide, int codePage)
{
    info.Name = ReadMapText(map, section, wide, codePage);
    info.Suffix = ReadMapText(map, section, wide, codePage);
    info.Description = ReadMapText(map, section, wide, codePage);
}

// Step 14: one event's texts, in the order its form stores them.
void ReadEventTexts(TDatFile& map, const TStoryEvent& event, TStoryEventText& text, bool wide, int codePage)
{
    // How many texts an event has depends on its Form, SingleCaption and the journal marks of its
    // stages, so ReadStoryEvents must have filled these. For Form 1 with two stages, no
    // SingleCaption and a journal mark on the second stage only, five texts are read: title, text,
    // two captions and one journal text.
    auto next = [&] { return ReadMapText(map, "MapStoryEventText", wide, codePage); };
    const size_t stages = event.Stages.size();
    text.Title = next();
    text.Text = next();
    text.StageTexts.clear();
    if (event.Form == 2)
        for (size_t s = 0; s < stages; s++)
            text.StageTexts.push_back(next());
    auto hasJournal = [](const TSelect& stage) { return stage.JournalQuest != 0 || stage.JournalNote != 0; };
    bool anyJournal = false;
    for (const TStoryStage& stage : event.Stages)
        anyJournal = anyJournal || hasJournal(stage);
    text.Captions.clear();
    text.JournalTexts.clear();
    if (event.Form == 0 || event.Form > 6) {
        // These forms have no captions, and only the first stage can bring a journal text. An
        // empty string is stored when there is none, so JournalTexts has its one entry either way.
        text.JournalTexts.push_back(stages > 0 && hasJournal(event.Stages[0]) ? next() : std::u16string());
    } else if (event.SingleCaption) {
        text.Captions.push_back(next());
        // A single journal text serves all the stages, and is stored if even one of them has a
        // journal mark.
        text.JournalTexts.push_back(anyJournal ? next() : std::u16string());
    } else {
        // All captions are stored before the first journal text, hence two loops. Stages without a
        // journal mark get an empty string, which keeps JournalTexts[s] matched to stage s.
        for (size_t s = 0; s < stages; s++)
            text.Captions.push_back(next());
        for (size_t s = 0; s < stages; s++)
            text.JournalTexts.push_back(hasJournal(event.Stages[s]) ? next() : std::u16string());
    }
}

// Steps 12 to 15: every text of the scenario.
void ReadScenarioTexts(TDatFile& map, int codePage)
{
    std::u16string name;
    map.ReadWide("MapNamesWide", name);
    // The scenario's name decides for the whole file: if a wide one is there, every other text is
    // read from the wide sections too. The narrow name is read only when the wide one is empty.
    const bool wide = !name.empty();
    MapStory.Name = wide ? name : ReadMapText(map, "MapNames", false, codePage);
    ReadHeaderTexts(map, MapStory, wide, codePage);

    // All entries are cleared, not just those in use, so that nothing of the scenario loaded
    // before shows through when a text section is absent.
    for (TTextInfo& info : BuildingTexts.Items)
        info = TTextInfo{};
    for (TTextInfo& info : ArmyTexts.Items)
        info = TTextInfo{};
    for (std::u16string& text : PointTexts.Items)
        text.clear();
    if (MapBuildings.Count > 0 && map.SelectEntry("MapBuildingText"))
        for (int32_t b = 1; b <= MapBuildings.Count; b++)
            ReadTextInfo(map, "MapBuildingText", BuildingTexts[b], wide, codePage);
    if (MapPoints.Count > 0 && map.SelectEntry("MapPointText"))
        for (int32_t p = 1; p <= MapPoints.Count; p++)
            PointTexts[p] = ReadMapText(map, "MapPointText", wide, codePage);
    if (MapArmies.Count > 0 && map.SelectEntry("MapArmyText"))
        for (int32_t a = 1; a <= MapArmies.Count; a++)
            ReadTextInfo(map, "MapArmyText", ArmyTexts[a], wide, codePage);

    // Sized even when the text section is missing, because ApplyFixUps looks up an entry for every
    // event.
    StoryEventTexts.assign(static_cast<size_t>(StoryEventCount) + 1, TStoryEventText{});
    if (StoryEventCount > 0 && map.SelectEntry("MapStoryEventText"))
        for (int32_t e = 1; e <= StoryEventCount; e++)
            ReadEventTexts(map, StoryEvents[static_cast<size_t>(e)], StoryEventTexts[static_cast<size_t>(e)], wide,
                           codePage);

    if (NpcTypeCount <= 0)
        return;
    const bool stored = map.SelectEntry("MapNpcPeopleText");
    for (int32_t i = 1; i <= NpcTypeCount; i++) {
        TPersonage& type = UnitTypes[-i];
        TNamesLang& names = UnitTypeNames[-i];
        // Without a text section the names are taken from the personage record itself, so the two
        // branches copy in opposite directions: from text to record, or from record to text.
        if (stored) {
            names.Name = ReadMapText(map, "MapNpcPeopleText", wide, codePage);
            names.Descript = ReadMapText(map, "MapNpcPeopleText", wide, codePage);
            SetNpcTypeTexts(i, names.Name, names.Descript);
        } else {
            names.Name = OS_AnsiToWide(type.Name.Str());
            names.Descript = OS_AnsiToWide(type.Description.Str());
        }
        UnitTypeOwnNames[-i] = names.Name;
    }
}

// Step 19: a building's fix-ups.
void FixBuilding(TMapBuilding& building, const TTextInfo& texts)
{
    double angle = building.Angle;
    // An infinite or NaN angle would come out of fmod as NaN and stay in the building.
    if (!std::isfinite(angle))
        angle = 0;
    // Angles are snapped to whole degrees within one turn: 7 radians are about 401.07 degrees,
    // which become 401, then 41, and go back as about 0.716 radians.
    const double degrees = std::fmod(std::nearbyint(angle * 180 / M_PI), 360.0);
    building.Angle = static_cast<float>(degrees * M_PI / 180);
    building.Cell = TMapCellXZ{RoundCell(building.Pos[0]), RoundCell(building.Pos[2])};
    const auto type = static_cast<TBuildingType>(building.BuildingType);
    // Only these five types keep an influence radius.
    if (type != TBuildingType::Town && type != TBuildingType::Castle && type != TBuildingType::Fort &&
        type != TBuildingType::Monastery && type != TBuildingType::Church)
        building.InfluenceRadius = 0;
    building.Banner = building.BannerStored;
    bool unknownItem = false;
    for (int i = 1; i <= 8; i++)
        unknownItem = unknownItem || building.ShopItems[i] > ItemCount;
    // One item number above ItemCount empties the whole shop, not just its own place.
    if (unknownItem)
        for (int i = 1; i <= 8; i++)
            building.ShopItems[i] = 0;
    // An Income of 8 or more is treated as no income at all, and takes the bonus and the influence
    // radius with it.
    if (building.Income >= 8) {
        building.Income = building.IncomeBonus = 0;
        building.InfluenceRadius = 0;
    }
    if (building.HasActions && building.ActionsKind == 0)
        building.ActionsKind = 6;
    const bool anyService = building.HasTreasury || building.HasActions || building.HasHire || building.HasShop ||
                            building.HasGarrison || building.ServiceE || building.ServiceF ||
                            building.HasGarrisonFolder || building.ServiceC || building.ServiceD;
    // A town that offers none of the services becomes type None. The tests above work on the type
    // as stored, so its influence radius is not cleared by this change.
    if (type == TBuildingType::Town && !anyService)
        building.BuildingType = static_cast<uint8_t>(TBuildingType::None);
    if (building.GarrisonExpPercent == 0)
        building.GarrisonExpPercent = 100;
    uint8_t* percents[5] = {&building.TradePercent[1], &building.TradePercent[2], &building.TradePercent[3],
                            &building.TradePercent[4], &building.TradePercent5};
    bool allHalf = true;
    for (uint8_t* percent : percents) {
        // Zeros are replaced before the comparison with 50, so a 0 among 50s ends the all-half
        // case: 50, 50, 50, 50, 0 becomes 50, 50, 50, 50, 100, whereas five values of 50 all
        // become 100.
        if (*percent == 0)
            *percent = 100;
        allHalf = allHalf && *percent == 50;
    }
    if (allHalf)
        for (uint8_t* percent : percents)
            *percent = 100;
    // A building without a name belongs to nobody and is no hero's starting place. The texts must
    // therefore be loaded and localized before this runs.
    if (texts.Name.empty()) {
        building.OwnerArmy = -1;
        building.OwnerGroup = -1;
        for (int k = 1; k <= 6; k++)
            building.HeroStart[k] = 0;
    }
}

template <typename T> T OrDefault(T value, T byDefault)
{
    return value != 0 ? value : byDefault;
}

// Steps 17 to 22.
void ApplyFixUps()
{
    TMapStory& story = MapStory;
    // In these fields 0 means the scenario gave no value. The type is written out in each call
    // because the field and the plain int default would otherwise deduce different types.
    story.PlayerExpPercent = OrDefault<uint16_t>(story.PlayerExpPercent, 100);
    story.HourlyExpArmy = OrDefault<uint16_t>(story.HourlyExpArmy, 100);
    story.HourlyExpGarrison = OrDefault<uint16_t>(story.HourlyExpGarrison, 100);
    story.HourlyExpPlayerGarrison = OrDefault<uint16_t>(story.HourlyExpPlayerGarrison, 100);
    story.HeroLevelLimit = OrDefault<uint8_t>(story.HeroLevelLimit, 24);
    story.UnitLevelLimit = OrDefault<uint8_t>(story.UnitLevelLimit, 24);
    story.SupportCap = OrDefault<uint8_t>(story.SupportCap, 12);
    story.PriceDivisor = OrDefault<uint16_t>(story.PriceDivisor, 10000);

    for (int32_t p = 1; p <= MapPoints.Count; p++)
        MapPoints[p].Cell = TMapCellXZ{RoundCell(MapPoints[p].Pos[0]), RoundCell(MapPoints[p].Pos[2])};
    for (int32_t b = 1; b <= MapBuildings.Count; b++)
        FixBuilding(MapBuildings[b], BuildingTexts[b]);
    for (int32_t a = 1; a <= MapArmies.Count; a++) {
        TMapArmy& army = MapArmies[a];
        if (army.Byte12 == 0)
            army.Byte12 = 8;
        if (army.SpeedPercent == 0)
            army.SpeedPercent = 100;
        army.Banner = army.BannerStored;
        if (army.ExpPercent == 0)
            army.ExpPercent = 100;
    }

    for (int32_t e = 1; e <= StoryEventCount; e++) {
        TStoryEvent& event = StoryEvents[static_cast<size_t>(e)];
        // Results of kind 2 or 3 with an Op2 of 0 are given 1, and those of kind 3 also get Mode
        // 3. Where Op2 is already set, Mode is left as stored.
        for (TStoryStage& stage : event.Stages)
            for (TStoryResult& result : stage.Results)
                if ((result.Kind == 2 || result.Kind == 3) && result.Op2 == 0) {
                    result.Op2 = 1;
                    if (result.Kind == 3)
                        result.Mode = 3;
                }
        const TStoryEventText& text = StoryEventTexts[static_cast<size_t>(e)];
        bool hasText = !text.Text.empty();
        // Form 0 is judged by its main text alone. Other forms also count as having text when a
        // caption isn't empty: the first one under SingleCaption, else any that belongs to a
        // stage.
        if (event.Form != 0) {
            if (event.SingleCaption) {
                hasText = hasText || (!text.Captions.empty() && !text.Captions[0].empty());
            } else {
                for (size_t s = 0; s < event.Stages.size() && s < text.Captions.size(); s++)
                    hasText = hasText || !text.Captions[s].empty();
            }
        }
        event.HasText = hasText;
    }

    const int32_t n = MapInit.MapSizeMinus1;
    float low = 1000;
    float high = 0;
    for (int32_t x = 0; x <= n; x++)
        for (int32_t z = 0; z <= n; z++) {
            const TMapCell& cell = MapCell(x, z);
            // Height counts hundredths on top of HeightBase: a base of 3 with 25 makes 3.25. If
            // the whole map lies at that height, the limits become 2.75 and 3.75. As high starts
            // at 0, TerrainHeightMax is at least 0.5.
            const float height = cell.HeightBase + cell.Height / 100.0f;
            low = std::min(low, height);
            high = std::max(high, height);
        }
    TerrainHeightMin = low - 0.5f;
    TerrainHeightMax = high + 0.5f;
}

bool RefuseLoad(TDatFile& map, const std::string& why)
{
    // Takes the reason and returns false so that callers can close the file, record the refusal
    // and leave in one statement. The reason is added last, where WithScenarioRefusal looks for
    // it.
    map.Done();
    // The tables no longer hold the named scenario (or never did): a later
    // saved-game load of it must load the map again.
    LastScenarioName.clear();
    if (!why.empty())
        Repair(why);
    return false;
}

} // namespace

void SetNpcTypeTexts(int32_t npc, const std::u16string& name, const std::u16string& description)
{
    // Takes the positive number of the type and writes to its negative index. The texts are cut to
    // 40 and 156 UTF-16 units before they are converted.
    TPersonage& type = UnitTypes[-npc];
    type.Name.Assign(WideToGameAnsi(name.substr(0, 40)));
    type.Description.Assign(WideToGameAnsi(description.substr(0, 156)));
}

// Gives each army named by an event's position requirements (kind 8 with mode up to 3, or 6) a
// small number of its own, starting at 1. If ValueA runs 7, 9, 7, the numbers are 1, 2, 1 and
// Count is 2. ArmyNumbers has one entry for each requirement, with 0 for those that need no number
// or found none left. Run it after ReadStoryEvents.
void BuildStoryEventCalk()
{
    constexpr int32_t MaxNumbers = 5; // the evaluation keeps marks for five armies
    StoryEventCalk.assign(StoryEvents.size(), TStoryEventCalkData{});
    for (size_t e = 1; e < StoryEvents.size(); e++) {
        const std::vector<TStoryRequire>& requirements = StoryEvents[e].Requires;
        TStoryEventCalkData& calk = StoryEventCalk[e];
        calk.ArmyNumbers.assign(requirements.size(), 0);
        for (size_t i = 0; i < requirements.size(); i++) {
            const TStoryRequire& require = requirements[i];
            if (require.Kind != 8 || !(require.Mode <= 3 || require.Mode == 6))
                continue;
            int32_t number = 0;
            // An army met earlier in the same event keeps its number, so only distinct armies use
            // up the five.
            for (size_t j = 0; j < i && number == 0; j++)
                if (calk.ArmyNumbers[j] > 0 && requirements[j].ValueA == require.ValueA)
                    number = calk.ArmyNumbers[j];
            if (number == 0 && calk.Count < MaxNumbers)
                number = ++calk.Count;
            else if (number == 0)
                Repair("Event " + Num(static_cast<int64_t>(e)) + ": positions of more than " + Num(MaxNumbers) +
                       " armies, army " + Num(require.ValueA) + " left out");
            calk.ArmyNumbers[i] = number;
        }
    }
}

bool LoadScenarioMap(const std::string& fileName)
{
    const std::string file = OS_ToProgramPath(fileName);
    ScenarioLoadErrors.clear();
    ScenarioLocalizationReport.clear();
    AllocateMapGrids();

    // Step 1
    const int32_t previousClass = MapStory.Name.empty() ? -1 : MapStory.SizeClass;
    // The size class was noted just above, since MapStory is overwritten in step 3 and
    // MapSizeChanged needs the old value.
    MapStory.ClearReferences();
    const std::string name = LowerCaseStr(ExtractBaseName(file));
    // The comparison has to come before LastScenarioName is replaced. The name is put in lower
    // case first, so a different spelling of the same file is not a new map.
    MapChanged = name != LastScenarioName;
    LastScenarioName = name;
    ScenarioPath = ExtractPathStr(file);

    // Step 2, and the checks that keep everything inside the tables.
    TDatFile map;
    map.Init();
    if (!map.Open(file))
        return RefuseLoad(map, OS_ShownPath(file) + ": " + NotAScenarioFile);
    TMapStory header;
    TMapInit init;
    std::string why;
    // Nothing from the file has reached the tables so far; from step 3 on they are overwritten as
    // the sections are read.
    if (!CheckScenarioFile(map, file, header, init, why))
        return RefuseLoad(map, why);

    // Step 3
    static_cast<TMapStory&>(MapStory) = header;
    const TMapSection image = ViewSection(map, "MapStoryImage", true);
    MapStoryImage.clear();
    // Takes the first element only, and no more of it than the section holds.
    if (image.Count > 0)
        MapStoryImage.assign(image.Bytes, image.Bytes + std::min<size_t>(image.ElementSize, image.Size));
    MapSizeChanged = MapStory.SizeClass != previousClass;
    ClearHeaderReferences(MapStory);
    ClearUnplayableHeroes(MapStory);
    const int codePage = ScenarioCodePage(MapStory.Language);

    // Steps 4 to 6
    ReadGroupRows(map, MapStory);
    MapInit = init;
    ReadLandscape(map, init.MapSizeMinus1);
    ReadTable(map, "MapTree", MapTrees);
    // The placement lists get one place more than the count, as the tables are numbered from 1.
    SceneHooks().ResizeMapPlacements(TMapPlacementList::Trees, MapTrees.Count + 1);
    ReadTable(map, "MapBuilding", MapBuildings);
    // Moves a negative angle up by one turn: -0.5 becomes about 5.78. FixBuilding later rounds
    // buildings to whole degrees, but objects get only this step.
    for (int32_t b = 1; b <= MapBuildings.Count; b++)
        if (MapBuildings[b].Angle < 0)
            MapBuildings[b].Angle += static_cast<float>(2 * M_PI);
    SceneHooks().ResizeMapPlacements(TMapPlacementList::Buildings, MapBuildings.Count + 1);
    SceneHooks().ClearAnimatedMapObjects();
    ReadTable(map, "MapObject", MapObjects);
    for (int32_t o = 1; o <= MapObjects.Count; o++)
        if (MapObjects[o].Angle < 0)
            MapObjects[o].Angle += static_cast<float>(2 * M_PI);
    SceneHooks().ResizeMapPlacements(TMapPlacementList::Objects, MapObjects.Count + 1);
    ReadTable(map, "MapArmy", MapArmies);
    SceneHooks().ResizeMapPlacements(TMapPlacementList::Armies, MapArmies.Count + 1);
    ReadTable(map, "MapPoint", MapPoints);
    SceneHooks().ResizeMapPlacements(TMapPlacementList::Points, MapPoints.Count + 1);

    // Steps 7 to 11
    ReadStoryEvents(map);
    // Needs the requirement lists just read, and gives StoryEventCalk the same size and numbering
    // as StoryEvents.
    BuildStoryEventCalk();
    const TMapSection sounds = ViewSection(map, "MapSounds", true);
    // The list is sized by what is stored, not by what the header claims, so the copy below stays
    // within the section's bytes.
    MapSounds.assign(std::min<uint64_t>(sounds.Count, sounds.Available()), TMapSound{});
    if (MapSounds.size() < sounds.Count)
        Repair("MapSounds: " + Num(sounds.Count) + " sounds cut to the " + Num(MapSounds.size()) + " stored");
    sounds.CopyElements(0, MapSounds.size(), MapSounds.data(), sizeof(TMapSound));
    ReadVariableNames(map, codePage);
    ReadNpcTypes(map);

    // Steps 12 to 16
    ReadScenarioTexts(map, codePage);
    // One test after the last text covers every section read since the checks, and it must come
    // before map.Done. The tables are already overwritten here, so a refusal means they hold only
    // part of a scenario.
    if (const std::string damaged = DamagedSectionLine(map, file); !damaged.empty())
        return RefuseLoad(map, damaged);
    map.Done();
    // Has to run before the fix-ups, because an event's HasText and a building's ownership depend
    // on the final texts.
    ApplyScenarioLocalization(FindLocalizedFile(file, MapStory), false, ScenarioLocalizationReport);

    // Steps 17 to 23
    ApplyFixUps();
    BetaLogWriteScenarioStart();
    return true;
}

// Looks through the loaded tables, so it belongs after a successful LoadScenarioMap. It covers
// available heroes, armies, garrisons, hire slots and the types that personages are based on. A
// unit type of -3, for example, needs NpcTypeCount to be at least 3.
bool CheckScenarioUnitTypes(const std::string& fileName)
{
    // 0 is an empty slot and 250 and above a recruit pool; below 0 the
    // scenario's own types.
    auto lacking = [](int32_t type) -> std::string {
        if (type == 0 || type >= 250)
            return {};
        if (type < 0)
            return -type <= NpcTypeCount ? std::string()
                                         : "the scenario's own " + Num(NpcTypeCount) + " personage types";
        return type <= UnitTypeCount ? std::string()
                                     : OS_ShownPath(UnitTableFile()) + " (it holds " + Num(UnitTypeCount) + " types)";
    };
    std::string refusal;
    auto check = [&](int32_t type, const std::string& place) {
        // Only the first type that is lacking is reported; later calls return at once.
        if (!refusal.empty())
            return;
        if (const std::string table = lacking(type); !table.empty())
            refusal = OS_ShownPath(OS_ToProgramPath(fileName)) + ": " + place + " names unit type " + Num(type) +
                      ", which " + table + " lacks";
    };
    auto slots = [&](const TRangeArray<TMapArmySlot, 0, 6>& list, const std::string& owner) {
        for (int s = 0; s <= 6; s++)
            check(list[s].UnitType, owner + " slot " + Num(s));
    };
    for (int k = 1; k <= 6; k++)
        if (MapStory.HeroAvailable[k] != 0)
            slots(MapStory.Heroes[k].Slots, "hero " + Num(k));
    for (int32_t a = 1; a <= MapArmies.Count; a++)
        slots(MapArmies[a].Slots, "army " + Num(a));
    for (int32_t b = 1; b <= MapBuildings.Count; b++) {
        slots(MapBuildings[b].Garrison, "building " + Num(b) + " garrison");
        for (int h = 1; h <= 9; h++)
            check(MapBuildings[b].HireSlots[h].UnitType, "building " + Num(b) + " hire slot " + Num(h));
    }
    for (int32_t i = 1; i <= NpcTypeCount; i++)
        if (UnitTypes[-i].UnitType > 0)
            check(UnitTypes[-i].UnitType, "personage type " + Num(-i));
    if (refusal.empty())
        return true;
    // The tables hold a scenario no game may start on.
    LastScenarioName.clear();
    Repair(refusal);
    return false;
}

std::string WithScenarioRefusal(const std::string& message)
{
    // The newest line is the one to show: a refusal is added after any repairs made during the
    // same load.
    return ScenarioLoadErrors.empty() ? message : message + ": " + ScenarioLoadErrors.back();
}

// Runs the same checks as the start of a full load without touching the tables or
// ScenarioLoadErrors; the reason is dropped. Apart from MapStory and MapInit it looks at entry
// headers only, so damage in another section's packed data doesn't show here.
bool CanLoadScenarioMap(const std::string& fileName)
{
    TDatFile map;
    map.Init();
    if (!map.Open(OS_ToProgramPath(fileName)))
        return false;
    TMapStory header;
    TMapInit init;
    std::string why;
    const bool fits = CheckScenarioFile(map, OS_ToProgramPath(fileName), header, init, why);
    map.Done();
    return fits;
}

bool ReadScenarioHeader(const std::string& fileName)
{
    const std::string file = OS_ToProgramPath(fileName);
    ScenarioLoadErrors.clear();
    MapStoryPreview.ClearReferences();
    TDatFile map;
    map.Init();
    if (!map.Open(file)) {
        // A file that is there but can't be read is left out of the lists,
        // and said.
        if (FileExistsMask(file))
            std::fprintf(stderr, "Scenarios: %s: %s\n", OS_ShownPath(file).c_str(), NotAScenarioFile);
        return false;
    }
    const TMapSection story = ViewSection(map, "MapStory", true);
    if (story.ElementSize > sizeof(TMapStory)) {
        map.Done();
        ShowWindowedErrorBox("Game map load", fileName + "\nOlder versions of the scenarios header is not supported.");
        return false;
    }
    // A section that does not unpack leaves the file out of the lists, and
    // is said.
    auto damaged = [&] {
        const std::string line = DamagedSectionLine(map, file);
        if (line.empty())
            return false;
        map.Done();
        std::fprintf(stderr, "Scenarios: %s\n", line.c_str());
        Repair(line);
        return true;
    };
    if (damaged())
        return false;
    TMapStory header{};
    story.CopyElements(0, 1, &header, sizeof header);
    static_cast<TMapStory&>(MapStoryPreview) = header;
    ClearHeaderReferences(MapStoryPreview);
    const uint32_t rows = header.GroupCount + 1u;
    const TMapSection groups = ViewSection(map, "MapGroup", false);
    // The same shape test as in CheckScenarioFile, which the preview doesn't call. ReadGroupRows
    // relies on it.
    if (header.GroupCount > 0 && (groups.Count != rows || groups.ElementSize != 4 * rows)) {
        Repair("MapGroup: not " + Num(rows) + " rows of " + Num(rows) + " attitudes");
        return false;
    }
    ReadGroupRows(map, MapStoryPreview);
    const int codePage = ScenarioCodePage(header.Language);
    // The name must be read first, as ReadHeaderTexts goes on from the description. The preview
    // uses the narrow texts only, in the code page of the header's language.
    MapStoryPreview.Name = ReadMapText(map, "MapNames", false, codePage);
    ReadHeaderTexts(map, MapStoryPreview, false, codePage);
    ClearUnplayableHeroes(MapStoryPreview);
    if (damaged())
        return false;
    // The count comes from the entry's header, unchecked: no scenario holds
    // more armies than the table takes, and the estimate multiplies it.
    PreviewArmyCount = static_cast<int32_t>(std::min<uint32_t>(ViewSection(map, "MapArmy", false).Count, MapArmyMax));
    map.Done();
    // The report goes to a local string, so previewing other files leaves
    // ScenarioLocalizationReport as the last full load set it.
    std::string report;
    ApplyScenarioLocalization(FindLocalizedFile(file, MapStoryPreview), true, report);
    return true;
}

std::string NextScenarioFile(const std::string& folder, const std::string& name)
{
    // A dot counts as an extension only after the last separator: "part.one\map2" still gets
    // ".Tdm", while "map2.tdm" stays as it is. No separator is put between folder and name, so
    // folder has to end with one.
    const size_t base = name.find_last_of("\\/");
    const bool extension = name.find('.', base == std::string::npos ? 0 : base + 1) != std::string::npos;
    return folder + name + (extension ? "" : ".Tdm");
}
