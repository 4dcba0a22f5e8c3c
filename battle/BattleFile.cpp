/*
 * Reads a battle from a text file and builds a small world in which it can be fought.
 * ReadBattleFile checks the values and gathers them in a TBattleSetup; PrepareBattleSides turns
 * that setup and a seed into armies, units and two side records; LoadBattleFile does both in turn.
 * Reading stops at the first refusal, returns false and leaves the reason in the error text.
 * Preparing overwrites the global army and building tables, the seeds and AssaultParams, so it
 * replaces whatever world was there. ReadDecisionsFile works on its own and reads battle
 * decisions, one to a line.
 */
#include "battle/BattleFile.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "battle/BattleArena.h"
#include "battle/BattleSide.h"
#include "battle/rules/Battle_Loop.h"
#include "engine/QX9_System.h"
#include "engine/files/QX9_System_Ini.h"
#include "model/Support.h"
#include "model/ai/AIMain_Random.h"
#include "model/personage/Personage_Rules.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/tables/BonusType.h"
#include "model/tables/Global.h"
#include "model/world/Army_Formation.h"
#include "model/world/Army_Operations.h"
#include "model/world/World_Tables.h"
#include "platform/os/OS.h"

namespace {

// What a battle file may hold: the time-of-day classes a light base of 0..2
// gives, the game's difficulties, an army's slots, the levels the harness
// raises, the record slots of lists.
constexpr int64_t LightMax = 12;
constexpr int64_t DifficultyMax = 4;
constexpr int64_t PersonalizationMax = 3;
constexpr int64_t UnitSlots = TArmyUnits::HighIndex;
constexpr int64_t LevelsMax = 50;
constexpr int64_t ListItemsMax = 16;
constexpr int64_t StatCount = 8;
// Taken from the array's type, so the range checks in ReadUnit follow if the formation grid
// changes size.
constexpr int64_t FormationRows = std::extent_v<decltype(TGameArmy::Formation), 0>;
constexpr int64_t FormationColumns = std::extent_v<decltype(TGameArmy::Formation), 1>;
// FillArmy casts the statistics to 16 bits, so a larger value would wrap there.
constexpr int64_t StatMax = INT16_MAX;
// Stands for an item left blank in a Stats list. The range allowed in the file starts at 0, so it
// cannot be written there as a value.
constexpr int32_t KeepStat = -1;
// Unit types 1..6 are the heroes, who get no personal variations; the others
// draw a personal seed 1..30000 when they are made.
constexpr int32_t HeroTypeMax = 6;
constexpr int32_t PersonalSeedMax = 30000;

// The argument just names a field's type, so the range of a key follows the field it goes into.
template <class T> constexpr int64_t LeastOf(const T&)
{
    return std::numeric_limits<T>::min();
}
template <class T> constexpr int64_t MostOf(const T&)
{
    return std::numeric_limits<T>::max();
}

std::string TrimValue(const std::string& text)
{
    // Text of blanks alone ends here; the cut below relies on at least one other character.
    const size_t a = text.find_first_not_of(" \t");
    if (a == std::string::npos)
        return std::string();
    return text.substr(a, text.find_last_not_of(" \t") - a + 1);
}

// The values of one section of the battle file. A value outside the range of
// the field it goes into is refused with its key, its text and the range,
// never cut or wrapped into the field.
struct TBattleFileReader {
    // The file object is shared by all readers and has a single current section, so each lookup
    // has to select its own section first.
    TIniFile& Ini;
    std::string Section;
    // Belongs to the caller, who finds the reason for a refusal here.
    std::string& Error;

    // "<section> <key>[ item <n>]=<text>: <why>"
    bool Refuse(const std::string& key, int32_t index, const std::string& text, const std::string& why)
    {
        // With section Side1 and item 2 of Unit3 this gives "Side1 Unit3 item 2=99: outside
        // 0..50". An index of -1 means the whole value and leaves out the item part. The result is
        // false, so a check can return this call directly.
        Error = Section + " " + key + (index > 0 ? " item " + std::to_string(index) : "") + "=" + text + ": " + why;
        return false;
    }
    // The key's whole value, its items as the file lists them.
    bool Refuse(const std::string& key, const std::string& why)
    {
        std::string whole;
        for (int32_t i = 1; i <= Count(key); ++i)
            whole += (i > 1 ? ", " : "") + Text(key, i);
        return Refuse(key, -1, whole, why);
    }
    std::string Text(const std::string& key, int32_t index)
    {
        Ini.SelectSection(Section);
        return TrimValue(Ini.ReadString(key, index));
    }
    int32_t Count(const std::string& key)
    {
        // A missing key counts as 0 values, so List gives an empty list for it and no error.
        Ini.SelectSection(Section);
        return Ini.KeyExists(key) ? Ini.ValueCount(key) : 0;
    }
    // Item `index` of the key (-1: its whole value) within lo..hi; the
    // fall-back when it is missing or empty.
    bool Number(const std::string& key, int32_t index, int64_t lo, int64_t hi, int64_t fallback, int32_t& value)
    {
        const std::string text = Text(key, index);
        if (text.empty()) {
            value = static_cast<int32_t>(fallback);
            return true;
        }
        int64_t number = 0;
        const char* const last = text.data() + text.size();
        // from_chars accepts neither a plus sign nor leading blanks, so "+5" is refused. It stops
        // early on "12x", which the comparison with the end of the text catches.
        const auto [end, code] = std::from_chars(text.data(), last, number);
        const std::string range = "outside " + std::to_string(lo) + ".." + std::to_string(hi);
        // Too long for 64 bits, yet still a number, so the message names the range instead of
        // calling it no number.
        if (code == std::errc::result_out_of_range)
            return Refuse(key, index, text, range);
        if (code != std::errc() || end != last)
            return Refuse(key, index, text, "not a whole number");
        if (number < lo || number > hi)
            return Refuse(key, index, text, range);
        // The value ends up in 32 bits, so the range a caller passes has to lie within them.
        value = static_cast<int32_t>(number);
        return true;
    }
    // A list of at most `most` values, each within lo..hi.
    bool List(const std::string& key, int64_t most, int64_t lo, int64_t hi, int64_t fallback,
              std::vector<int32_t>& values)
    {
        const int32_t count = Count(key);
        if (count > most)
            return Refuse(key, std::to_string(count) + " values, at most " + std::to_string(most));
        values.assign(static_cast<size_t>(count), 0);
        // A blank item takes the fall-back and keeps its place, so the items after it do not move
        // up.
        for (int32_t i = 1; i <= count; ++i)
            if (!Number(key, i, lo, hi, fallback, values[static_cast<size_t>(i - 1)]))
                return false;
        return true;
    }
    // Every key of the section is one the battle file knows: a name of
    // `plain`, or a name of `numbered` followed by a unit number 1..15.
    bool KnownKeys(std::initializer_list<const char*> plain, std::initializer_list<const char*> numbered,
                   std::vector<int32_t>& units)
    {
        Ini.SelectSection(Section);
        // Goes through the lines of the file, not through the known names, so that a misspelt key
        // is refused instead of being ignored.
        const TIniSection& lines = Ini.Sections[static_cast<size_t>(Ini.CurrentSection)];
        for (const TIniLine& line : lines.Lines) {
            std::string key = line.Key;
            // A line for which no key was parsed is passed over if it is empty, a comment or has
            // no separator. Otherwise the text before the separator is checked as a key.
            if (key.empty()) {
                const size_t separator = line.Raw.find(Ini.KeySeparator);
                if (line.Raw.empty() || line.Raw[0] == ';' || separator == std::string::npos)
                    continue;
                key = TrimValue(line.Raw.substr(0, separator));
            }
            bool known = false;
            for (const char* name : plain)
                known = known || key == name;
            for (const char* name : numbered) {
                // All that follows the name has to be digits: Items3 matches Items, but Units does
                // not match Unit.
                const size_t length = std::strlen(name);
                if (known || key.compare(0, length, name) != 0 || key.size() == length ||
                    key.find_first_not_of("0123456789", length) != std::string::npos)
                    continue;
                int32_t k = 0;
                const std::string digits = key.substr(length);
                // A number too large for 32 bits is caught here as well, since from_chars then
                // reports an error.
                if (std::from_chars(digits.data(), digits.data() + digits.size(), k).ec != std::errc() || k < 1 ||
                    k > UnitSlots)
                    return Refuse(key, "unit number " + digits + " outside 1.." + std::to_string(UnitSlots));
                known = true;
                // Unit lines are collected for the caller. A list such as Items3 needs its Unit3,
                // because ReadSide reads lists just for the units collected here.
                if (std::strcmp(name, "Unit") == 0)
                    units.push_back(k);
                else if (!Ini.KeyExists("Unit" + std::to_string(k)))
                    return Refuse(key, "no Unit" + std::to_string(k));
            }
            if (!known)
                return Refuse(key, "not a key of the battle file");
        }
        // Units are read in the order of their numbers, wherever they stand in the file, and
        // FillArmy deals out slots in that order.
        std::sort(units.begin(), units.end());
        return true;
    }
};

// One "Unit<k>" line and the lists of the same number.
bool ReadUnit(TBattleFileReader& r, int32_t k, TUnitSetup& unit)
{
    const std::string n = std::to_string(k), key = "Unit" + n;
    unit.Number = k;
    // The items of the line are type, levels, row and column. A line ending in 5, 2, 3 asks for
    // five levels and the place in row 2, column 3. With "auto" or nothing as the third item no
    // row is read, and FillArmy leaves the place to PlaceInFormation.
    const std::string typeName = r.Text(key, 1);
    unit.Type = FindUnitTypeByName(typeName);
    if (unit.Type == 0)
        return r.Refuse(key, "no unit type " + typeName);
    if (!r.Number(key, 2, 0, LevelsMax, 0, unit.Levels))
        return false;
    const std::string where = r.Text(key, 3);
    if (where != "auto" && !where.empty() &&
        (!r.Number(key, 3, 1, FormationRows, 0, unit.Row) || !r.Number(key, 4, 1, FormationColumns, 0, unit.Column)))
        return false;
    // Number gives 0 for a missing column, and FillArmy would turn that into index -1 of the
    // formation.
    if (unit.Row != 0 && unit.Column == 0)
        return r.Refuse(key, "a formation row without its column");
    // Items worn by kind and potions on the belt: numbers of the
    // installation's item table.
    for (const std::string& listKey : {"Items" + n, "Potions" + n}) {
        std::vector<int32_t>& list = listKey[0] == 'I' ? unit.Items : unit.Potions;
        if (!r.List(listKey, ListItemsMax, INT32_MIN, INT32_MAX, 0, list))
            return false;
        // The range above admits any 32-bit number, so this lookup is what decides whether an item
        // is valid.
        for (const int32_t item : list)
            if (FindItem(item) == nullptr)
                return r.Refuse(listKey, "no item " + std::to_string(item));
    }
    std::vector<int32_t> values;
    // Kept apart from the list, so that FillArmy replaces the talents just when the file gives
    // some.
    unit.HasTalents = r.Count("Talents" + n) > 0;
    // The array's size in bytes serves as the number of talents, which holds as long as a talent
    // takes one byte.
    if (!r.List("Talents" + n, static_cast<int64_t>(sizeof(TPersonage::Talents)), 0, BonusTypeCount - 1, 0, values))
        return false;
    unit.Talents.assign(values.begin(), values.end());
    unit.HasStats = r.Count("Stats" + n) > 0;
    return r.List("Stats" + n, StatCount, 0, StatMax, KeepStat, unit.Stats);
}

bool ReadSide(TIniFile& ini, int32_t side, TSideSetup& s, std::string& error)
{
    TBattleFileReader r{ini, side == 1 ? "Side1" : "Side2", error};
    if (!ini.SelectSection(r.Section)) {
        error = "no section " + r.Section;
        return false;
    }
    std::vector<int32_t> units;
    if (!r.KnownKeys({"Name", "Garrison", "ExpPercent", "AssaultA", "AssaultB", "AssaultC"},
                     {"Unit", "Items", "Potions", "Talents", "Stats"}, units))
        return false;
    ini.SelectSection(r.Section);
    s.Name = TIniFile::BytesToWide(ini.ReadString("Name", -1));
    // Empty records that merely lend their field types to LeastOf and MostOf.
    const TGameBuilding building{};
    const TMapArmy army{};
    int32_t garrison = 0;
    // Only the second side can stand in the building.
    if (!r.Number("Garrison", -1, 0, side == 2 ? 1 : 0, 0, garrison) ||
        !r.Number("ExpPercent", -1, LeastOf(army.ExpPercent), MostOf(army.ExpPercent), 100, s.ExpPercent) ||
        !r.Number("AssaultA", -1, LeastOf(building.AssaultA), MostOf(building.AssaultA), 0, s.AssaultA) ||
        !r.Number("AssaultB", -1, LeastOf(building.AssaultB), MostOf(building.AssaultB), 0, s.AssaultB) ||
        !r.Number("AssaultC", -1, LeastOf(building.AssaultC), MostOf(building.AssaultC), 0, s.AssaultC))
        return false;
    s.Garrison = garrison != 0;
    for (const int32_t k : units) {
        // The unit is filled in place, so after a refusal a half-read one stays in the list and
        // the setup is not fit for use.
        s.Units.emplace_back();
        if (!ReadUnit(r, k, s.Units.back()))
            return false;
    }
    return true;
}

// The whole battle file, every value checked before anything is run (a
// unit table it names may add its types to the installation's first).
// `folder`: where the file lies, with its separator.
bool ReadBattleSetup(TIniFile& ini, const std::string& folder, TBattleSetup& setup, std::string& error)
{
    TBattleFileReader battle{ini, "Battle", error};
    if (!ini.SelectSection("Battle")) {
        error = "no section Battle";
        return false;
    }
    std::vector<int32_t> none;
    if (!battle.KnownKeys({"Arena", "Light", "Difficulty", "Personalization", "Units"}, {}, none) ||
        !battle.Number("Arena", -1, 1, ArenaKindCount, 1, setup.Arena) ||
        !battle.Number("Light", -1, 1, LightMax, 1, setup.Light) ||
        !battle.Number("Difficulty", -1, 1, DifficultyMax, 2, setup.Difficulty) ||
        !battle.Number("Personalization", -1, 0, PersonalizationMax, 0, setup.Personalization))
        return false;
    // Unit types the battle needs beyond the installation's: a unit table
    // beside the battle file, so that the file plays in any installation.
    const std::string units = battle.Text("Units", -1);
    // This has to come before the sides are read, because ReadUnit looks up type names at once.
    // Nothing here takes the added types out again if a later value is refused.
    if (!units.empty()) {
        std::string why;
        // A leading slash or backslash, or a colon as in a drive letter, marks a full path. Other
        // names are taken relative to the battle file's folder.
        const bool absolute = units[0] == '/' || units[0] == '\\' || units.find(':') != std::string::npos;
        if (!AddUnitTypes(absolute ? units : folder + units, why))
            return battle.Refuse("Units", why);
    }
    // The section is optional. Without it PrepareBattleSides leaves AssaultParams at the values of
    // no assault.
    if (ini.SelectSection("Assault")) {
        setup.Assault = true;
        TBattleFileReader assault{ini, "Assault", error};
        const TAssaultParams params{};
        if (!assault.KnownKeys({"DefenceFire", "AssaultB", "AssaultC"}, {}, none) ||
            !assault.Number("DefenceFire", -1, LeastOf(params.DefenceFire), MostOf(params.DefenceFire), 0,
                            setup.DefenceFire) ||
            !assault.Number("AssaultB", -1, LeastOf(params.AssaultB), MostOf(params.AssaultB), 0, setup.AssaultB) ||
            !assault.Number("AssaultC", -1, LeastOf(params.AssaultC), MostOf(params.AssaultC), 0, setup.AssaultC))
            return false;
    }
    for (int32_t side = 1; side <= 2; ++side)
        if (!ReadSide(ini, side, setup.Sides[side - 1], error))
            return false;
    return true;
}

// The world armies of the two sides: side 1 is army 1 (the player's army 0
// when the player fights), side 2 army 2 or the garrison of building 1.
int32_t SideArmy(const TBattleSetup& setup, int32_t side, bool player1)
{
    if (side == 1)
        return player1 ? PlayerArmy : 1;
    // The garrison takes the number after the last army, 2 + 1 = 3, so ArmyCount has to be set
    // before this is called.
    return setup.Sides[1].Garrison ? ArmyCount + 1 : 2;
}

// Lays out four army records: 0 for the player, 1 and 2 for the armies and 3 for the garrison of
// building 1. The army and building records are replaced as a whole, so nothing in them is left
// from an earlier battle.
void MakeWorld()
{
    ArmyCount = 2;
    BuildingCount = 1;
    GarrisonCount = 1;
    MapArmies.Count = 2;
    MapBuildings.Count = 1;
    const size_t all = 4;
    GameArmies.assign(all, TGameArmy{});
    // Resizing keeps elements that are already there, which is why each one is zeroed below.
    ArmyUnits.resize(all);
    for (TArmyUnits& units : ArmyUnits)
        std::memset(static_cast<void*>(&units), 0, sizeof units);
    ArmyItems.assign(all, TIntArray{0});
    for (TGameArmy& army : GameArmies)
        army.Active = 1;
    ArmyMoves.assign(3, std::vector<TGameArmyMove>(3));
    Diplomacy.assign(1, TIntArray{0});
    GameBuildings.assign(2, TGameBuilding{});
    BuildingNeighbours.assign(2, TIntArray{});
}

// The personages of one side into its world army.
void FillArmy(const TBattleSetup& setup, int32_t side, int32_t army)
{
    TGameArmy& record = GameArmies[static_cast<size_t>(army)];
    const TSideSetup& s = setup.Sides[side - 1];
    if (army > ArmyCount) {
        // The garrison of building 1: the building carries the side's name,
        // as a scenario building does.
        GameBuildings[1].AssaultA = static_cast<int16_t>(s.AssaultA);
        GameBuildings[1].AssaultB = static_cast<int16_t>(s.AssaultB);
        GameBuildings[1].AssaultC = static_cast<uint8_t>(s.AssaultC);
        BuildingTexts[1].Name = s.Name;
    } else {
        // The player's army 0 gets a name but no experience percentage.
        if (army >= 1)
            MapArmies[army].ExpPercent = static_cast<uint8_t>(s.ExpPercent);
        ArmyTexts[army].Name = s.Name;
    }
    TArmyUnits& units = ArmyUnits[static_cast<size_t>(army)];
    int32_t count = 0;
    for (const TUnitSetup& unit : s.Units) {
        // Slots are dealt out without gaps and the number from the file is not used: Unit2 and
        // Unit5 alone become slots 1 and 2.
        const int32_t slot = ++count;
        TPersonage& p = units[slot];
        std::memset(static_cast<void*>(&p), 0, sizeof p);
        p.UnitType = unit.Type;
        // Personal names, features and variations, drawn as a hired
        // personage's are.
        if (setup.Personalization != 0 && unit.Type > HeroTypeMax)
            p.PersonalSeed = RandomBelow(PersonalSeedMax) + 1;
        ReloadPersonage(p, 4);
        // Raised before LevelUp and PlaceInFormation are called, so the army already counts the
        // new slot when they work on it.
        record.PersonageCount = static_cast<uint8_t>(slot);
        TIntArray removed;
        for (int32_t l = 0; l < unit.Levels; ++l)
            LevelUp(army, slot, 0, removed);
        if (unit.Row == 0) {
            PlaceInFormation(army, slot);
        } else {
            // The grid is indexed from 0 while the personage's own row and column count from 1.
            // Both are written, so that they agree.
            record.Formation[unit.Row - 1][unit.Column - 1] = slot;
            p.FormationRow = unit.Row;
            p.FormationColumn = unit.Column;
        }
        for (const int32_t item : unit.Items)
            EquipItem(p, item, 0, removed, 1.0f);
        for (const int32_t item : unit.Potions)
            EquipItem(p, item, -1, removed, 1.0f);
        if (unit.HasTalents) {
            // Talents are numbered from 1. Places beyond the end of the given list keep what the
            // personage had.
            for (size_t i = 0; i < unit.Talents.size(); ++i)
                p.Talents[static_cast<int32_t>(i) + 1] = unit.Talents[i];
            ReloadPersonage(p, 0);
        }
        if (unit.HasStats) {
            // Written after the levels, the equipment and the reloads, so that none of these can
            // overwrite them. A list of 100, blank, 30 sets statistics 1 and 3 and keeps 2.
            for (size_t i = 0; i < unit.Stats.size(); ++i)
                if (unit.Stats[i] != KeepStat)
                    p.Stats[static_cast<int32_t>(i) + 1] = static_cast<int16_t>(unit.Stats[i]);
            // The given statistics are the unwounded personage's: its full
            // hits and initiative are those, and it starts unhurt.
            p.FullHits = p.Stats[1];
            p.FullInitiative = p.Stats[2];
            p.Hits = p.Stats[1];
        }
    }
}

} // namespace

// The world and the two battle sides of one seed, up to TBattle.Init.
void PrepareBattleSides(const TBattleSetup& setup, int32_t seed, bool player1, TBattleSide& side1, TBattleSide& side2,
                        TPreparedBattle& prepared)
{
    // Set before the armies are made, since FillArmy draws personal seeds at random.
    GameSeed = seed;
    RandomSeed = static_cast<uint32_t>(seed);
    GameDifficulty = setup.Difficulty;
    PersonalizationEnabled = setup.Personalization != 0 ? 1 : 0;
    // The level stays at least 1 even for a setting of 0; the switch above carries the off state.
    PersonalizationLevel = std::max(setup.Personalization, 1);
    // The order is fixed: MakeWorld sets the ArmyCount that SideArmy reads and creates the records
    // that FillArmy fills, and the side records are built from the finished armies.
    MakeWorld();
    const int32_t a1 = SideArmy(setup, 1, player1), a2 = SideArmy(setup, 2, player1);
    FillArmy(setup, 1, a1);
    FillArmy(setup, 2, a2);
    ValidateFormation(a1);
    ValidateFormation(a2);
    BuildBattleSide(a1, 0, side1);
    BuildBattleSide(a2, 1, side2);
    // Reset first, so that the assault of an earlier battle does not carry over into a setup
    // without one.
    AssaultParams = NoAssaultParams;
    if (setup.Assault) {
        AssaultParams.Attacker = AssaultParams.LastAttacker = a1;
        AssaultParams.DefenceFire = static_cast<uint16_t>(setup.DefenceFire);
        AssaultParams.AssaultB = static_cast<uint16_t>(setup.AssaultB);
        AssaultParams.AssaultC = static_cast<uint8_t>(setup.AssaultC);
    }
    // Seeded a second time, because making the armies may have used up random draws. The battle
    // thus starts from the given seed however many there were.
    GameSeed = seed;
    RandomSeed = static_cast<uint32_t>(seed);
    prepared.Arena = static_cast<uint8_t>(setup.Arena);
    prepared.Light = static_cast<uint8_t>(setup.Light);
    // Simply the army of side 1, which is also set when the player does not fight.
    prepared.PlayerArmy = a1;
    prepared.EnemyArmy = a2;
}

// Runs a CRC-32 with the usual start value and final inversion over the raw bytes of two adjacent
// records, any padding included. The result depends on the layout of TBattleSide, so a change to
// that record changes the sums.
uint32_t BattleSidesCrc(const TBattleSide sides[2])
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(sides);
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < 2 * sizeof(TBattleSide); ++i)
        crc = Crc32Update(bytes[i], crc);
    return crc ^ 0xFFFFFFFFu;
}

bool ReadBattleFile(const std::string& file, TBattleSetup& setup, std::string& error)
{
    if (!FileExistsMask(file)) {
        error = "no battle file " + file;
        return false;
    }
    TIniFile ini;
    ini.Load(file);
    // Starts from a fresh setup, so that the units of an earlier read do not stay in the lists.
    setup = TBattleSetup{};
    // The separator stays with the folder: battles/one.ini gives battles/, and a bare file name
    // gives an empty folder.
    const size_t separator = file.find_last_of("/\\");
    return ReadBattleSetup(ini, separator == std::string::npos ? std::string() : file.substr(0, separator + 1), setup,
                           error);
}

// Decisions are appended to the list without clearing it, and those read before a bad line stay in
// it.
bool ReadDecisionsFile(const std::string& file, std::vector<TBattleDecision>& decisions, std::string& error)
{
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (f == nullptr) {
        error = "no decisions file " + file;
        return false;
    }
    std::string line;
    int32_t number = 0;
    bool good = true;
    // Handles one finished line. Blank lines are skipped but still counted, so the number in an
    // error is the line's place in the file.
    auto take = [&]() {
        // The file is opened in binary mode, so Windows line ends leave a carriage return to
        // strip.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        ++number;
        if (line.empty())
            return;
        TBattleDecision d{};
        if (!DecisionFromHex(line, d)) {
            error = file + " line " + std::to_string(number) + ": not the hex of a decision (" +
                    std::to_string(2 * sizeof d) + " digits)";
            good = false;
            return;
        }
        decisions.push_back(d);
    };
    for (int c = std::fgetc(f); c != EOF && good; c = std::fgetc(f)) {
        if (c == '\n') {
            take();
            line.clear();
        } else if (line.size() < 1024) {
            // Characters past the first 1024 of a line are dropped, which keeps the text bounded
            // in a file without line ends.
            line += static_cast<char>(c);
        }
    }
    // Takes a last line that has no line end; after a final line end the text is empty and nothing
    // is added.
    if (good)
        take();
    std::fclose(f);
    return good;
}

// The armies are built after the whole file has passed its checks. A refused file leaves both
// sides and the prepared record as they were.
bool LoadBattleFile(const std::string& file, int32_t seed, bool player1, TBattleSide& side1, TBattleSide& side2,
                    TPreparedBattle& prepared, std::string& error)
{
    TBattleSetup setup;
    if (!ReadBattleFile(file, setup, error))
        return false;
    PrepareBattleSides(setup, seed, player1, side1, side2, prepared);
    return true;
}
