// One section of the sample scenario with its stored bytes replaced by the
// input: the first byte picks the section (its place in the directory), the
// rest stand where its chunks stood (chunk lengths and bzip2 streams as the
// file keeps them; the directory follows the new size). The full load, the
// header preview and the start's unit-type check run on the file. Whatever
// the bytes, a load that answers true read no section that does not unpack:
// such a section is refused, never taken as records of zeros.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/files/QX9_System_DatFile.h"
#include "model/scenario/ScenarioMap.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "platform/os/OS.h"
#include "tests/fuzz/FuzzScenario.h"

namespace {

// The sections every full load reads, whatever the header says.
const char* const ReadByEveryLoad[] = {"MapStory",      "MapInit",         "MapLandscape",   "MapTree",
                                       "MapBuilding",   "MapObject",       "MapArmy",        "MapPoint",
                                       "MapStoryEvent", "MapStoryRequire", "MapStorySelect", "MapStoryResult",
                                       "MapSounds",     "MapNpcPeople",    "MapNamesWide"};

struct TSample {
    std::string Folder; // program form, trailing "\"
    std::vector<uint8_t> Bytes;
    TDatHeader Header{};
    std::vector<TDatEntry> Entries;
};

const TSample& Sample()
{
    static const TSample sample = [] {
        TSample s;
        s.Folder = FuzzSampleScenarioFolder("packedsection-fuzz", "eng");
        FuzzCheck(OS_ReadWholeFile(s.Folder + "Scenarios\\Sample.Tdm", s.Bytes) && s.Bytes.size() > sizeof(TDatHeader));
        std::memcpy(&s.Header, s.Bytes.data(), sizeof s.Header);
        s.Entries.resize(s.Header.EntryCount);
        FuzzCheck(s.Header.DirOffset + s.Entries.size() * sizeof(TDatEntry) <= s.Bytes.size());
        std::memcpy(s.Entries.data(), s.Bytes.data() + s.Header.DirOffset, s.Entries.size() * sizeof(TDatEntry));
        return s;
    }();
    return sample;
}

// The sample with entry `chosen`'s stored bytes replaced.
std::vector<uint8_t> Rebuilt(const TSample& s, size_t chosen, const uint8_t* stored, size_t size)
{
    std::vector<TDatEntry> entries = s.Entries;
    std::vector<uint8_t> data;
    uint64_t offset = sizeof(TDatHeader) + entries.size() * sizeof(TDatEntry);
    for (size_t i = 0; i < entries.size(); i++) {
        TDatEntry& entry = entries[i];
        const uint8_t* from = i == chosen ? stored : s.Bytes.data() + entry.Offset;
        const size_t length = i == chosen ? size : entry.StoredSize;
        data.insert(data.end(), from, from + length);
        entry.Offset = static_cast<uint32_t>(offset);
        entry.StoredSize = static_cast<uint32_t>(length);
        offset += length;
    }
    std::vector<uint8_t> file(sizeof(TDatHeader));
    std::memcpy(file.data(), &s.Header, sizeof s.Header);
    const uint8_t* directory = reinterpret_cast<const uint8_t*>(entries.data());
    file.insert(file.end(), directory, directory + entries.size() * sizeof(TDatEntry));
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

// Whether the section unpacks, read alone from the file.
bool Unpacks(const std::string& file, const std::string& section)
{
    TDatFile map;
    map.Init();
    return map.Open(file) && (!map.SelectEntry(section) || map.LoadEntry());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const TSample& sample = Sample();
    if (size < 1 || sample.Entries.empty() || size - 1 > 4u << 20)
        return 0;
    const size_t chosen = data[0] % sample.Entries.size();
    const std::vector<uint8_t> bytes = Rebuilt(sample, chosen, data + 1, size - 1);
    const std::string file = sample.Folder + "Scenarios\\Damaged.Tdm";
    if (!FuzzWriteFile(file, bytes.data(), bytes.size()))
        return 0;
    const std::string section = DatEntryName(sample.Entries[chosen]);
    if (LoadScenarioMap(file)) {
        for (const char* name : ReadByEveryLoad)
            if (section == name)
                FuzzCheck(Unpacks(file, section));
        CheckScenarioUnitTypes(file);
    }
    ReadScenarioHeader(file);
    return 0;
}
