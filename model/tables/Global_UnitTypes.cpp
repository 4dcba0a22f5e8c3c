// The unit-type table ("Units.Ini"): the templates 1 .. UnitTypeCount of
// UnitTypes, their display names, model settings and portraits.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "model/tables/Global.h"
#include "model/Hooks.h"
#include "model/Support.h"
#include "model/tables/TableLoading.h"
#include "model/tables/UnitTypeOwnNames.h"

// Indices run from -UnitTypeMax to UnitTypeMax, but the loaders here fill only 1 .. UnitTypeCount;
// index 0 and the negative ones are just zeroed by LoadUnitTypes.
TRangeArray<TPersonage, -UnitTypeMax, UnitTypeMax> UnitTypes;
// Both the number of types and the highest filled index, so a new type goes to UnitTypeCount + 1.
int32_t UnitTypeCount = 0;
TRangeArray<TNamesLang, -UnitTypeMax, UnitTypeMax> UnitTypeNames;
TRangeArray<std::u16string, -UnitTypeMax, UnitTypeMax> UnitTypeOwnNames;
int32_t PersonageTypePartLength = PersonageTypePartSize;
// One line per NextUnit tag that matched no type. LoadUnitTypes empties it; AddUnitTypes only
// appends.
TStringArray MissingUpgradeTargets;

namespace {

uint8_t ReadWord(TIniFile& table, const std::string& key, const char* const* words, int count)
{
    return static_cast<uint8_t>(WordToValue(words, count, ReadKey(table, key)));
}

// One stat key: item 1 the base value, item 2 the gain per level as a
// decimal number ("." or ","), split into whole part and tenths.
void ReadStat(TIniFile& table, int p, TPersonage& t)
{
    // StatKeys counts from 0, the stat fields from 1.
    const std::string key = StatKeys[p - 1];
    t.BaseStats[p] = static_cast<int16_t>(ReadInt(table, key, 1));
    std::string growth = table.ReadString(key, 2);
    for (char& c : growth)
        if (c == ',')
            c = '.';
    // Without a readable number the growth fields keep what the cleared record held; the base
    // value above is already stored.
    const float g = StrToFloatLenient(growth);
    if (std::isnan(g))
        return;
    // A gain beyond the 16-bit fields stops at their ends.
    const float whole = std::trunc(g);
    // The range is tested before the cast because converting an out-of-range float to an integer
    // is undefined in C++.
    t.StatGrowth[p] = whole >= 32767.0f    ? int16_t{32767}
                      : whole <= -32768.0f ? int16_t{-32768}
                                           : static_cast<int16_t>(whole);
    // "2,7" gives whole 2 and tenths 7; -1.5 gives -1 and -5, both parts with the same sign. An
    // infinite gain is clamped above and skipped here, since infinity minus infinity is not a
    // number.
    if (std::isfinite(g))
        t.StatGrowthTenths[p] = static_cast<int16_t>(std::nearbyint((g - whole) * 10.0f));
}

// Fills one template from the section the caller has selected. The record must be zeroed
// beforehand, because some fields are only defaulted here. Upgrade targets, model settings and
// portraits are filled by other functions.
void ReadUnitType(TIniFile& table, int32_t s, TPersonage& t)
{
    // A nonzero UnitType also marks a record as occupied; the formation code takes 0 for an empty
    // slot.
    t.UnitType = s;
    t.BaseType = s;
    t.MapModelIndex = -1;
    t.ArenaModelIndex = -1;

    UnitTypeNames[s].Name = ReadTableText(table, "Name");
    UnitTypeOwnNames[s] = table.ReadWideString("Name", -1);
    // Converted to the game's 8-bit code page; TypeName is then copied from the result, so this
    // has to come first.
    t.Name.Assign(WideToGameAnsi(UnitTypeNames[s].Name));
    t.TypeName.Assign(t.Name.Str());
    t.FileName.Assign(ReadKey(table, "FileName"));
    t.UseQuiver = ReadFlag(table, "UseQuiver");
    t.TagName.Assign(ReadKey(table, "TagName"));
    t.VoiceTag.Assign(ReadKey(table, "VoiceTag"));
    t.Used = ReadFlag(table, "Used");
    t.Level = ReadInt(table, "Level");
    t.EquipmentType = ReadInt(table, "EquipmentType");
    t.Nature = ReadWord(table, "Nature", PersNatureNames, PersNatureCount);
    t.Kind = ReadWord(table, "Kind", PersNatureNames, PersNatureCount);
    t.Sex = ReadWord(table, "Sex", SexNames, SexCount);
    t.ImportantNPC = ReadFlag(table, "ImportantNPC");
    t.LevelUpName = ReadWord(table, "LevelUpName", PersNatureNames, PersNatureCount);
    t.LevelUp = ReadWord(table, "LevelUp", AttackKindNames, AttackKindCount);
    t.GarrisonUnit = ReadWord(table, "GarrisonUnit", GarrisonUpgradeNames, GarrisonUpgradeCount);
    t.Armor = ReadWord(table, "Armor", ArmorKindNames, ArmorKindCount);
    t.Shield = ReadWord(table, "Shield", ShieldKindNames, ShieldKindCount);
    t.Alignment = ReadWord(table, "Alignment", AlignmentNames, AlignmentCount);
    for (int i = 1; i <= 3; ++i)
        t.Weapon[i] =
            static_cast<uint8_t>(WordToValue(WeaponClassNames, WeaponClassCount, table.ReadString("Weapon", i)));
    t.Horse = ReadFlag(table, "Horse");
    t.Dagger = ReadFlag(table, "Dagger");
    t.Cost = ReadInt(table, "Cost");
    t.Strength = static_cast<int16_t>(ReadInt(table, "Strength"));
    t.StrengthMultipler = ReadInt(table, "StrengthMultipler");
    // ReadInt gives 0 for a missing key, so a missing and a written 0 both become 100.
    if (t.StrengthMultipler == 0)
        t.StrengthMultipler = 100;
    t.StartExpirience = ReadInt(table, "StartExpirience");
    t.LevelMultipler = ReadInt(table, "LevelMultipler");
    t.ReplaceHead = static_cast<int16_t>(ReadInt(table, "ReplaceHead"));
    t.UseAllWeapon = ReadFlag(table, "UseAllWeapon");
    // Only the first item of each Equip value is taken.
    t.DefaultItems[1] = ReadInt(table, "EquipRightHand", 1);
    t.DefaultItems[2] = ReadInt(table, "EquipLeftHand", 1);
    t.DefaultItems[3] = ReadInt(table, "EquipHelmet", 1);
    t.DefaultItems[4] = ReadInt(table, "EquipArmor", 1);
    t.UseAllDefence = ReadFlag(table, "UseAllDefence");
    for (int p = 1; p <= 8; ++p)
        ReadStat(table, p, t);
    for (int i = 1; i <= 8; ++i) {
        t.Bonus[i] = BonusTypeByName(table.ReadString("Bonus", i));
        t.BonusAdd[i] = BonusTypeByName(table.ReadString("BonusAdd", i));
    }
    t.Surrender = static_cast<uint8_t>(ReadInt(table, "Surrender"));
    t.SortGroup = ReadWord(table, "SortGroup", SortGroupNames, SortGroupCount);

    // The attack mode is derived from LevelUp, read above. Whatever is neither Fight nor Shoot
    // ends up as 16, and the formation rules later choose rows by this mode.
    if (t.LevelUp == static_cast<uint8_t>(TAttackKind::Fight))
        t.AttackMode = 4; // mFight
    else if (t.LevelUp == static_cast<uint8_t>(TAttackKind::Shoot))
        t.AttackMode = 13; // mShoot
    else
        t.AttackMode = 16; // mSpell
    // Needs the AttackMode just set: fighters and shooters get 0, the rest one less than their
    // LevelUp value.
    t.MagicSchool = t.AttackMode == 16 ? static_cast<uint8_t>(t.LevelUp - 1) : 0;
    // No key of the table is read for this field, so a zeroed record gets 4 here.
    if (t.WoundLimit == 0)
        t.WoundLimit = 4;
}

// The search is case-sensitive, which is why PortraitBaseName asks for two spellings.
bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// A type without a FileName gets the "NotModel" picture, one whose picture file is missing gets
// "Empty".
void LoadPortrait(TPersonage& t)
{
    const std::string c = InterfaceFolder + "Common\\Icons\\Personages\\";
    std::string p;
    if (t.FileName.Empty()) {
        p = ResolveModFile(c + "NotModel" + ".DDS");
    } else {
        for (int i = 1; i <= 3; ++i)
            t.Icons[i] = 0;
        // PortraitBaseName may hand back the file name unchanged, so the base name is extracted
        // after it, not before.
        p = ResolveModFile(c + ExtractBaseName(PortraitBaseName(t.FileName.Str(), t.ReplaceHead)) + ".DDS");
        if (!FileExistsMask(p))
            p = ResolveModFile(c + "Empty" + ".DDS");
    }
    LoadPortraitSprites(t, p);
}

// The portraits of types first..last, loaded as the table's loader does.
void LoadPortraits(int32_t first, int32_t last)
{
    TRenderHooks& render = RenderHooks();
    // The options hold for the whole batch and are put back to 0, 0 at the end, so later texture
    // loads do not inherit them. With first above last nothing is loaded.
    render.Texture_SetLoadOptions(3, 2);
    for (int32_t s = first; s <= last; ++s)
        LoadPortrait(UnitTypes[s]);
    render.Texture_SetLoadOptions(0, 0);
}

void LoadPersonageSettings(TIniFile& settings)
{
    // Without the file the settings stay empty and loading goes on.
    if (FileExistsMask(PersonagesFolder + "Settings\\Personages.qxs"))
        settings.Load(PersonagesFolder + "Settings\\Personages.qxs");
}

// Type n from the table's selected section, its model settings with it.
void ReadTypeSection(TIniFile& table, TIniFile& personageSettings, int32_t n)
{
    TPersonage& t = UnitTypes[n];
    // ReadModelSettings looks the model up by t.FileName, which this call sets.
    ReadUnitType(table, n, t);
    ReadModelSettings(t.FileName.Str(), personageSettings, t.ModelSettings);
}

// The upgrade targets of type n from section `section` of the table: they
// may name types that come later in the file.
void ReadNextUnits(TIniFile& table, int32_t section, int32_t n)
{
    // The section is selected again because this runs as a second pass, after other sections were
    // read.
    table.SelectSectionIndex(section);
    for (int i = 1; i <= 3; ++i) {
        const std::string key = "NextUnit" + std::to_string(i);
        const std::string tag = ReadKey(table, key);
        UnitTypes[n].NextUnit[i] = FindUnitTypeByName(tag);
        // An empty tag simply means no upgrade; only a written tag that finds no type is noted.
        if (!tag.empty() && UnitTypes[n].NextUnit[i] == 0)
            MissingUpgradeTargets.push_back(tag + " (" + key + " of type " + std::to_string(n) + " [" +
                                            table.SectionName(section) + "])");
    }
}

} // namespace

// Heroes wearing the duke's armour or body show the head their "ReplaceHead"
// selects.
std::string PortraitBaseName(const std::string& fileName, int32_t replaceHead)
{
    // The head number becomes a two-digit suffix: 260 gives "01", 265 gives "06", 282 "07" and 283
    // "08". Other numbers leave it empty.
    std::string suffix;
    switch (replaceHead) {
    case 260:
    case 261:
    case 262:
    case 263:
    case 264:
    case 265:
        suffix = "0" + std::to_string(replaceHead - 259);
        break;
    case 282:
        suffix = "07";
        break;
    case 283:
        suffix = "08";
        break;
    default:
        break;
    }
    std::string body;
    // Tested before plain "Duke", which these names contain too. "DukeArmor03" with head 262
    // becomes "DukeArmor01" + "03", that is "DukeArmor0103".
    if (Contains(fileName, "DukeArmor") || Contains(fileName, "dukearmor"))
        body = Contains(fileName, "01") || Contains(fileName, "03") ? "DukeArmor01" : "DukeArmor02";
    else if (Contains(fileName, "Duke") || Contains(fileName, "duke"))
        body = ExtractBaseName(fileName);
    // Without both a duke body and a known head the name is returned untouched.
    if (replaceHead != 0 && !body.empty() && !suffix.empty())
        return body + suffix;
    return fileName;
}

// Loads the file once and clones it for the two smaller sizes, so Icons[1] to Icons[3] run from
// small to large. Only the clones get the extra render state.
void LoadPortraitSprites(TPersonage& type, const std::string& file)
{
    TRenderHooks& render = RenderHooks();
    const int32_t large = render.LoadSprite(file, 1);
    render.Sprite_SetSize(large, -1, 230, 190);
    const int32_t middle = render.CloneSprite(large);
    render.Sprite_SetSize(middle, -1, 174, 146);
    render.Sprite_SetRenderState(middle, 768, 2);
    const int32_t small = render.CloneSprite(large);
    render.Sprite_SetSize(small, -1, 104, 88);
    render.Sprite_SetRenderState(small, 768, 2);
    type.Icons[1] = small;
    type.Icons[2] = middle;
    type.Icons[3] = large;
}

int32_t FindUnitTypeByName(const std::string& tagName)
{
    if (tagName.empty())
        return 0;
    // Runs from the top down, so of two types with one tag the later wins. The match is exact,
    // including case, and 0 means not found.
    for (int32_t s = std::min(UnitTypeCount, UnitTypeMax); s >= 1; --s)
        if (UnitTypes[s].TagName.Str() == tagName)
            return s;
    return 0;
}

std::string UnitTableFile()
{
    // An empty path from the configuration lookup falls back to the game's own Config folder.
    const std::string table = GetConfigFilePath("Units.Ini");
    return table.empty() ? GameFolder + "Config\\Units.Ini" : table;
}

// Rebuilds the table from nothing in three passes: fields, upgrade targets, portraits. If the
// table cannot be opened, the count stays 0 and no portrait is loaded.
void LoadUnitTypes()
{
    PersonageTypePartLength = PersonageTypePartSize;
    MissingUpgradeTargets.clear();
    std::memset(static_cast<void*>(&UnitTypes), 0, sizeof UnitTypes);
    // The names are string objects, so they are reset by assignment rather than by overwriting
    // their bytes.
    for (int i = -UnitTypeMax; i <= UnitTypeMax; ++i) {
        UnitTypeNames[i] = TNamesLang{};
        UnitTypeOwnNames[i].clear();
    }
    UnitTypeCount = 0;

    TIniFile* table = nullptr;
    if (OpenTableFiles(table, "Units.Ini")) {
        TIniFile personageSettings;
        LoadPersonageSettings(personageSettings);

        const int32_t sections = table->SectionCount();
        for (int32_t s = 0; s < sections; ++s) {
            if (UnitTypeCount >= UnitTypeMax) {
                LogTableError("LoadUnitTypes(" + table->SectionName(s) + ") -> MORE THAN 255 UNIT TYPES, SKIPPED");
                // Continues instead of stopping, so every surplus section is logged.
                continue;
            }
            table->SelectSectionIndex(s);
            // The count is raised first, so section 0 becomes type 1.
            ReadTypeSection(*table, personageSettings, ++UnitTypeCount);
        }
        // Sections are skipped only after the table is full, so type s always came from section s
        // - 1.
        for (int32_t s = 1; s <= UnitTypeCount; ++s)
            ReadNextUnits(*table, s - 1, s);
        CloseTableFiles(table);
    }
    LoadPortraits(1, UnitTypeCount);
}

// Appends the types of another table and leaves the existing ones alone. It returns false when the
// file is missing or the room runs out; in the latter case the types already added stay and are
// still completed below.
bool AddUnitTypes(const std::string& file, std::string& error)
{
    if (!FileExistsMask(file)) {
        error = "no unit table " + file;
        return false;
    }
    TIniFile table;
    table.Load(file);
    TIniFile personageSettings;
    LoadPersonageSettings(personageSettings);
    const int32_t first = UnitTypeCount + 1;
    std::vector<int32_t> sections; // of the added types, from `first` on
    bool room = true;
    for (int32_t s = 0; s < table.SectionCount() && room; ++s) {
        table.SelectSectionIndex(s);
        // A type is asked for by its tag: one without a tag is of no use.
        const std::string tag = ReadKey(table, "TagName");
        // A tag already in the table is skipped, including one added earlier from this same file,
        // so here the first of two duplicates wins.
        if (tag.empty() || FindUnitTypeByName(tag) != 0)
            continue;
        // Checked after the tag test, so a full table fails only when a new type really needs
        // room.
        if (UnitTypeCount >= UnitTypeMax) {
            error = file + " [" + table.SectionName(s) + "]: no room for more than " + std::to_string(UnitTypeMax) +
                    " unit types";
            room = false;
            continue;
        }
        const int32_t n = ++UnitTypeCount;
        // ReadUnitType expects a zeroed record.
        std::memset(static_cast<void*>(&UnitTypes[n]), 0, sizeof(TPersonage));
        UnitTypeNames[n] = TNamesLang{};
        UnitTypeOwnNames[n].clear();
        ReadTypeSection(table, personageSettings, n);
        sections.push_back(s);
    }
    // Skipped sections leave gaps, hence the list: if sections 0 and 2 were added and first is 41,
    // type 42 reads section 2.
    for (size_t i = 0; i < sections.size(); ++i)
        ReadNextUnits(table, sections[i], first + static_cast<int32_t>(i));
    LoadPortraits(first, UnitTypeCount);
    return room;
}
