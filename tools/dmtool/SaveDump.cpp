/*
 * Turns a saved game or a telemetry log into text, handing each line to Print as soon as it is
 * complete. DumpSave first opens the save, checks it and reads its head, so a refused file prints
 * nothing and only sets the error. DumpTelemetry walks the log by the size that leads each record
 * and gives DumpRecord a TRecordReader confined to that record. DumpRecord picks the layout by the
 * kind byte and passes the army kinds on to DumpArmy, which moves the same reader forward. Fields
 * must be read in stored order, since the reader's position is the only thing that tells them
 * apart.
 */
#include "tools/dmtool/SaveDump.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "engine/files/QX9_System_DatFile.h"
#include "engine/files/QX9_System_ZipFile.h"
#include "model/save/BetaLog.h"
#include "model/save/SavedGame.h"
#include "platform/os/OS.h"
#include "tools/dmtool/ToolOutput.h"

namespace {

// Four decimals, so 0.5 prints as "0.5000".
std::string Float(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", static_cast<double>(value));
    return text;
}

// Little-endian numbers of a record, read within its bytes.
struct TRecordReader {
    // The record's first byte, its size word included; At counts from here too and starts at 3,
    // behind the size and the kind.
    const uint8_t* Bytes;
    uint32_t Size;
    uint32_t At;

    // A number that would cross the record's end comes back as zero, but At still moves on, so the
    // numbers after it are zero as well. In a record of 7 bytes the first 4-byte number (3 + 4 =
    // 7) is read, the next is not. The copy by memcpy is needed because fields lie at odd offsets.
    template <class T> T Get()
    {
        T value{};
        if (At + sizeof(T) <= Size)
            std::memcpy(&value, Bytes + At, sizeof(T));
        At += sizeof(T);
        return value;
    }
    int64_t I32() { return Get<int32_t>(); }
    // Reads up to a zero byte or the record's end, then steps over the terminator so that the next
    // field starts right behind it.
    std::string Text()
    {
        std::string text;
        while (At < Size && Bytes[At] != 0)
            text.push_back(static_cast<char>(Bytes[At++]));
        ++At;
        return text;
    }
};

void DumpArmy(TRecordReader& r, const std::string& indent)
{
    const int64_t n = r.I32();
    Print(indent + "personages " + Num(n));
    // The count comes from the record, so the walk also stops at the record's end; a negative
    // count gives no pass at all.
    for (int64_t i = 0; i < n && r.At < r.Size; ++i) {
        const uint32_t start = r.At;
        const uint16_t size = r.Get<uint16_t>();
        const uint8_t kind = r.Get<uint8_t>();
        std::string line = indent + "  personage size " + Num(size) + " kind " + Num(kind) + ":";
        for (int f = 0; f < 22; ++f)
            line += " " + Num(r.I32());
        Print(line);
        // The 22 numbers leave At 3 + 88 = 91 bytes behind start. The entry's own size decides
        // where the next one begins, and the floor of 3 keeps the walk moving when that size is 0.
        r.At = start + (size >= 3 ? size : 3);
    }
    const int64_t m = r.I32();
    std::string items = indent + "items " + Num(m) + ":";
    for (int64_t i = 0; i < m && r.At < r.Size; ++i)
        items += " " + Num(r.I32());
    Print(items);
    Print(indent + "gold " + Num(r.I32()));
}

// Each number brings its own leading space, so the result can be appended straight to a label.
std::string Fields(TRecordReader& r, int count)
{
    std::string line;
    for (int i = 0; i < count; ++i)
        line += " " + Num(r.I32());
    return line;
}

// The decoded payload of one record.
void DumpRecord(TRecordReader& r, uint8_t kind)
{
    std::string line;
    switch (kind) {
    case blkArmy:
    case blkBattleEnd:
    case blkTentClose:
    case blkBuildingClose:
        Print("  army dump");
        DumpArmy(r, "  ");
        return;
    case blkArmyStats:
        line = " gold, support, balance" + Fields(r, 3);
        break;
    case blkWindowOpen:
    case blkWindowClose:
    case blkWindowState:
        line = " stamp, minutes, state" + Fields(r, 3);
        // A statement of its own: the operands of one + expression may be evaluated in either
        // order, and the text must be read after the three numbers.
        line += " window \"" + r.Text() + "\"";
        break;
    case blkCamera:
        line = " camera";
        for (int i = 0; i < 3; ++i)
            line += " " + Float(r.Get<float>());
        break;
    case blkScenarioStart:
        line = " stamp" + Fields(r, 1);
        line += " scenario \"" + r.Text() + "\"";
        break;
    case blkSave:
        line = " flag " + Num(r.Get<uint8_t>());
        line += " save kind " + Num(r.Get<uint8_t>());
        line += " minutes" + Fields(r, 1);
        line += " scenario \"" + r.Text() + "\"";
        break;
    case blkEvent:
        line = " event, stamp, minutes" + Fields(r, 3);
        break;
    case blkBattleStart:
        line = " stamp, minutes, arena" + Fields(r, 3);
        break;
    case blkSettings:
        line = " difficulty" + Fields(r, 1);
        // Two pairs follow the difficulty, each a byte shown as a character and then a number,
        // music before effects.
        for (const char* name : {" music", " effects"}) {
            line += " '" + std::string(1, static_cast<char>(r.Get<uint8_t>())) + "'";
            line += name + Fields(r, 1);
        }
        break;
    default:
        // Kinds without a case are told apart by length alone: 3 + 4 = 7 bytes hold one number, 3
        // + 12 = 15 hold three. For other lengths just the payload size is shown.
        if (r.Size == 7)
            line = " item" + Fields(r, 1);
        else if (r.Size == 15)
            line = " army, value, value" + Fields(r, 3);
        else
            line = " (" + Num(r.Size - 3) + " bytes)";
        break;
    }
    Print(" " + line);
}

} // namespace

bool DumpSave(const std::string& file, std::string& error)
{
    TDatFile save;
    TSaveHead h;
    // A digest over what could be read of a damaged save would pass for the
    // save's: the loader refuses it, and so does the dump.
    std::string why;
    if (!save.Open(file)) {
        // The magic tells a save whose directory can't be read from a file of another sort.
        const bool container = std::memcmp(save.Header.Magic, DatMagic, sizeof DatMagic) == 0;
        error =
            container ? "damaged saved game: " + file + " (its directory is cut short)" : "not a saved game: " + file;
        return false;
    }
    if (!CheckSavedGame(save, why) || !ReadSaveHead(save, h)) {
        error = "damaged saved game: " + file + " (" + why + ")";
        return false;
    }
    Print("save " + file);
    Print("version " + Num(h.Version) + " save-stamp " + Num(h.SaveStamp) + " save-mark " + Num(h.SaveMark));
    Print("clock " + Num(h.GameClock) + " start-date " + Num(h.GameStartDate) + " seed " + Num(h.GameSeed) +
          " difficulty " + Num(h.GameDifficulty));
    Print("hero-kind " + Num(h.HeroKind) + " gold " + Num(h.Gold) + " personages " + Num(h.PersonageCount) +
          " day-battles " + Num(h.DayBattleCount) + " personalization " + Num(h.PersonalizationEnabled));
    std::string view = "map-view";
    for (int32_t word : h.MapView)
        view += " " + Num(word);
    Print(view);
    Print("speed " + Float(h.GameSpeed));
    Print("scenario \"" + h.LastScenarioName.Str() + "\" start-save \"" + h.StartSaveName.Str() + "\"");
    Print("save-name \"" + Utf8(SaveNameText(h.SaveName)) + "\" (" + Num(h.SaveName.Count) + ")");
    Print("hero-name \"" + Utf8(SaveNameText(h.HeroName)) + "\" (" + Num(h.HeroName.Count) + ")");
    std::string gold = "hourly-gold";
    for (int32_t sample : h.HourlyGoldSamples)
        gold += " " + Num(sample);
    Print(gold);
    std::string line;
    save.ReadLine("GameScenario", line);
    Print("GameScenario \"" + line + "\"");
    save.ReadLine("GameScenarioFolder", line);
    Print("GameScenarioFolder \"" + line + "\"");
    for (const TDatEntry& entry : save.Entries)
        Print("section " + DatEntryName(entry) + " size " + Num(entry.ElementSize) + " count " +
              Num(entry.ElementCount));
    char digest[16];
    std::snprintf(digest, sizeof digest, "%08" PRIx32, SavedWorldDigest(save));
    Print(std::string("digest ") + digest);
    return true;
}

bool DumpTelemetry(const std::string& file, std::string& error)
{
    TZipFile log;
    // A log that wasn't there shows up as NewFile.
    log.Init();
    log.Open(file, 0);
    if (log.NewFile) {
        error = "no telemetry log: " + file;
        return false;
    }
    Print("telemetry " + file + " size " + Num(log.Size) + (log.Damaged ? " (damaged)" : ""));
    const uint8_t* bytes = log.Data.data();
    uint32_t at = 0;
    while (at < log.Size) {
        uint16_t size = 0;
        // With a single byte left, size stays 0 and the check below reports it as the tail.
        if (log.Size - at >= 2)
            std::memcpy(&size, bytes + at, 2);
        // A size under 3 can't cover the size and kind bytes, and 0 would keep the loop in place.
        // Comparing with the bytes left keeps the record inside the data.
        if (size < 3 || size > log.Size - at) {
            Print(Num(at) + " damaged tail of " + Num(log.Size - at) + " bytes");
            break;
        }
        const uint8_t kind = bytes[at + 2];
        Print(Num(at) + " size " + Num(size) + " kind " + Num(kind));
        TRecordReader reader{bytes + at, size, 3};
        DumpRecord(reader, kind);
        // Moves by the stored size and not by what the reader consumed, so a record decoded only
        // in part doesn't shift the ones after it.
        at += size;
    }
    log.Done();
    return true;
}
