// Any bytes as a battle snapshot's input: the enemy army's name as the
// scenario's texts give it (the bytes up to a line "%%", as UTF-16 units)
// and the two side records the battle set-up received (the bytes after it,
// cut or padded with zeros). Whatever the name, the snapshot is one file of
// 52,720 bytes directly in the saves folder, named "<name>.Bgd", zeros up to
// the first record, then both records byte for byte; nothing is written
// anywhere else.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "battle/Battle.h"
#include "model/Support.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/world/World_Tables.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// Every file below the folder, by path.
std::vector<std::filesystem::path> FilesBelow(const std::string& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file())
            files.push_back(it->path());
    return files;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The saves folder is one level below the scratch folder, so that a
    // name climbing out of it would show as a file beside it.
    static const std::string real = FuzzRealFolder("battlesnapshot-fuzz");
    static const std::string saves = real + "Saves/";
    static const bool made = std::filesystem::create_directories(saves);
    (void)made;
    SavesFolder = OS_ToProgramPath(real + "Saves") + "\\";

    std::string parts[2];
    FuzzSplitInput(data, size, parts, 2);
    std::u16string name;
    for (size_t i = 0; i + 1 < parts[0].size(); i += 2)
        name += static_cast<char16_t>(static_cast<uint8_t>(parts[0][i]) | static_cast<uint8_t>(parts[0][i + 1]) << 8);
    auto sides = std::make_unique<TBattleSide[]>(2);
    std::memset(sides.get(), 0, 2 * sizeof(TBattleSide));
    std::memcpy(sides.get(), parts[1].data(), std::min(parts[1].size(), 2 * sizeof(TBattleSide)));
    ArmyCount = 1;
    ArmyTexts[1].Name = name;
    sides[1].Army = 1;
    const bool error = !parts[0].empty() && (parts[0][0] & 1) != 0;

    FuzzCheck(SaveBattleSnapshot(sides[0], sides[1], PlayerSide1, error));
    const std::vector<std::filesystem::path> files = FilesBelow(real);
    FuzzCheck(files.size() == 1);
    const std::filesystem::path& file = files[0];
    FuzzCheck(file.parent_path() == std::filesystem::path(real + "Saves"));
    FuzzCheck(file.extension() == ".Bgd");
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    FuzzCheck(bytes.size() == static_cast<size_t>(BattleSnapshotSize));
    for (size_t i = 0; i < 672; ++i)
        FuzzCheck(bytes[i] == 0);
    FuzzCheck(std::memcmp(bytes.data() + 672, sides.get(), 2 * sizeof(TBattleSide)) == 0);
    in.close();
    std::filesystem::remove(file);
    return 0;
}
