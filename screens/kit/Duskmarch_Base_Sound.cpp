/*
 * Loads the game's sounds and music from the music folder, cross-fades the music tracks, plays
 * screen sounds and sets the group volumes. All of this works on the shared SoundState and
 * KitState, and the functions that load, fade or set volumes do nothing while
 * KitState.MusicEnabled is 0. Sounds with copies live in one list, SfxList; voices, falls, steps
 * and spell effects hold indices into it, so the lists are filled and emptied together. A battle
 * effect table has to be installed before LoadSoundLibrary runs for spell sounds to be loaded.
 * Volumes may be applied before or after the load, as the last ones are remembered and applied
 * again at its end.
 */
#include "screens/kit/Duskmarch_Base_Sound.h"
#include "screens/kit/Duskmarch_SoundState.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <set>
#include <unordered_map>
#include <utility>

#include "engine/QX9_System.h"
#include "engine/files/QX9_System_Ini.h"
#include "engine/sound/QX9_Sound.h"
#include "model/Support.h"
#include "model/tables/GameEnums.h"
#include "model/world/World_Orders.h"
#include "model/world/World_Tables.h"
#include "screens/kit/Duskmarch_KitState.h"

// The flag picks which of the two volumes a group follows, and the factor scales it: an effects
// volume of 500 gives the falls group 400. Building and arena music have the flag off, so they
// follow the effects volume, unlike main and event music.
const TSoundGroupVolume SoundGroupVolumes[SoundGroupCount] = {
    {SoundGroupMainMusic, true, 1.0f}, {SoundGroupEventMusic, true, 0.7f}, {SoundGroupBuildingMusic, false, 1.0f},
    {SoundGroupArenaMusic, false, 0.5f}, {SoundGroupSfx, false, 1.0f}, {SoundGroupFalls, false, 0.8f},
    {SoundGroupSteps, false, 0.9f},     {SoundGroupVoices, false, 0.7f}, {SoundGroupSpells, false, 1.0f},
    {SoundGroupInterface, false, 0.9f},
};

TSoundState SoundState;

// Pairs the library field that receives a sound's id with its file. The folder prefix has to stay
// exactly three characters long, because LoadInterfaceSounds cuts that many off before it looks
// the name up.
const TInterfaceSound InterfaceSounds[InterfaceSoundCount] = {
    {&SoundState.Library.Screen.BtnClick, "UI\\btn_click.wav"},
    {&SoundState.Library.Screen.BtnClickFail, "UI\\btn_click_fail.wav"},
    {&SoundState.Library.Screen.BtnPoint, "UI\\btn_point.wav"},
    {&SoundState.Library.Screen.CastleLost, "UI\\castle_lost.wav"},
    {&SoundState.Library.Screen.GoldEarn, "UI\\gold_earn.wav"},
    {&SoundState.Library.Screen.GoldPay, "UI\\gold_pay.wav"},
    {&SoundState.Library.Screen.InvBottle, "UI\\inv_bottle.wav"},
    {&SoundState.Library.Screen.InvBuy, "UI\\inv_buy.wav"},
    {&SoundState.Library.Screen.InvCharKick, "UI\\inv_char_kick.wav"},
    {&SoundState.Library.Screen.InvItemDrag, "UI\\inv_item_drag.wav"},
    {&SoundState.Library.Screen.InvItemDrop, "UI\\inv_item_drop.wav"},
    {&SoundState.Library.Screen.InvItemEquip, "UI\\inv_item_equip.wav"},
    {&SoundState.Library.Screen.InvItemRemove, "UI\\inv_item_remove.wav"},
    {&SoundState.Library.Screen.InvSell, "UI\\inv_sell.wav"},
    {&SoundState.Library.Screen.MapPointBattle, "UI\\map_point_battle.wav"},
    {&SoundState.Library.Screen.Point, "UI\\point.wav"},
    {&SoundState.Library.Screen.WindowMAppear, "UI\\window_m_appear.wav"},
    {&SoundState.Library.Screen.WindowMDisappear, "UI\\window_m_disappear.wav"},
    {&SoundState.Library.Screen.WindowPAppear, "UI\\window_p_appear.wav"},
    {&SoundState.Library.Screen.WindowPCollapse, "UI\\window_p_collapse.wav"},
    {&SoundState.Library.Screen.WindowPExpand, "UI\\window_p_expand.wav"},
};

// A word's position here becomes the entry's Kind, so the order must agree with the mk constants.
// The names must stay lower-case, as the ini's words are lowered before the exact comparison. An
// unknown word gets index 0, "map".
const char* const MusicKindNames[MusicKindCount] = {"map",    "building", "battle",  "event",
                                                    "defeat", "triumph",  "authors", "arena"};
// The position becomes the entry's Place, which PlayBuildingMusic compares with the place it is
// given. An unknown word counts as "castle", index 0.
const char* const MusicPlaceNames[MusicPlaceCount] = {"castle", "church", "market",      "mine",  "ruin",
                                                      "tavern", "town",   "village",     "villageruin",
                                                      "altar",  "forge",  "harbor",      "house"};

const TSoundLibrary& SoundLibrary()
{
    return SoundState.Library;
}

const TScreenSounds& ScreenSounds()
{
    return SoundState.Library.Screen;
}

// The slot of the last cross-fade to a playlist entry. CrossFadeMusicTo changes the music without
// touching it, and FreeSoundLibrary sets it back to 0.
int32_t PlayingMusicTrack()
{
    return SoundState.CurrentMusicTrack;
}

// Notes the time on one copy of a set. An index outside the list or the copies is ignored, so a
// caller may pass -1 for a sound that was not found.
void StampSoundCopy(int32_t sfx, int32_t variant, int32_t now)
{
    if (sfx < 0 || sfx >= static_cast<int32_t>(SoundState.Library.SfxList.size()) || variant < 0 ||
        variant >= SoundSetVariantCount)
        return;
    SoundState.Library.SfxList[static_cast<size_t>(sfx)].Variants[variant].TimeStamp = now;
}

// Keeps the pointer without taking ownership, so the table must outlive its use here. With null,
// LoadSpellEffectSounds loads nothing.
void InstallBattleEffectSounds(TBattleEffectSounds* table)
{
    SoundState.BattleEffectSounds = table;
}

namespace {

// The volumes last applied: the library's sounds are loaded after the main
// block applied them, and take them on once loaded.
bool SoundVolumesApplied = false;
// This and the effects volume mean something only while SoundVolumesApplied is true.
int32_t AppliedMusicVolume = 0;
int32_t AppliedEffectsVolume = 0;

// Strips one pair of quotes, and only when both ends have one. The length test keeps a lone quote
// mark from counting as both its own start and end.
std::string UnquotedSoundName(const std::string& text)
{
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

// The index of text among the names (exact), else 0.
int32_t SoundWordIndex(const char* const* names, int32_t count, const std::string& text)
{
    for (int32_t i = 0; i < count; i++)
        if (text == names[i])
            return i;
    return 0;
}

// Case does not matter. Any other word, the empty one included, gives MusicTagAny, so an entry
// without a tag suits day and night alike.
uint8_t MusicTagOfWord(const std::string& word)
{
    const std::string lower = LowerCaseStr(word);
    if (lower == "day")
        return MusicTagDay;
    if (lower == "night")
        return MusicTagNight;
    return MusicTagAny;
}

// Two digits with a leading zero: 7 gives "07" and 42 gives "42". From 100 on the first character
// would no longer be a digit, so n must stay within 0 to 99.
std::string PlaylistKey(int32_t n)
{
    return std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}

// Three digits with leading zeros, for n from 0 to 999: 17 gives "017".
std::string SfxKeyPrefix(int32_t n)
{
    return std::string{static_cast<char>('0' + n / 100), static_cast<char>('0' + n / 10 % 10),
                       static_cast<char>('0' + n % 10)};
}

// The files of a folder of the music folder, by upper-case name. The
// library's fixed names are looked up here first: an absent file then costs
// no search of its own (the case-blind path search reads the folder for
// every name it can't find).
class TSoundFolderFiles {
public:
    // The folder must end in a backslash, since the file pattern is appended directly to it.
    explicit TSoundFolderFiles(const std::string& folder)
    {
        TStringArray files;
        ListFiles(MusicFolder + folder + "*", files, false);
        for (const std::string& file : files)
            Names.insert(UpperCaseStr(file));
    }
    bool Has(const std::string& name) const { return Names.count(UpperCaseStr(name)) != 0; }

private:
    std::set<std::string> Names;
};

// Clears each id before trying its file, so an absent sound keeps id 0, which PlayScreenSound does
// not play.
void LoadInterfaceSounds()
{
    const TSoundFolderFiles present("UI\\");
    for (const TInterfaceSound& sound : InterfaceSounds) {
        *sound.Id = 0;
        // The folder listing is compared by bare file name, hence the cut: "UI\btn_click.wav" is
        // looked up as "btn_click.wav".
        if (present.Has(std::string(sound.File).substr(3)))
            LoadSoundFile(sound.File, *sound.Id, false, SoundGroupInterface, false);
    }
}

// A set of a fixed file name: loaded when the file is there, else an empty
// set as AddSoundSet would make of a missing file.
void AddFixedSoundSet(const TSoundFolderFiles& present, const std::string& folder, const std::string& file,
                      int32_t& index, int32_t group)
{
    if (present.Has(file)) {
        AddSoundSet(folder + file, index, group, 0);
        return;
    }
    // An entry is added even without a file, so that the index handed back points at a real,
    // silent set and not at some other sound.
    SoundState.Library.SfxList.emplace_back();
    index = static_cast<int32_t>(SoundState.Library.SfxList.size()) - 1;
}

// Chooses the volume group a track is loaded into. Kinds without a case of their own share the
// main music group.
int32_t MusicGroupOfKind(uint8_t kind)
{
    switch (kind) {
    case mkBuilding:
        return SoundGroupBuildingMusic;
    case mkArena:
        return SoundGroupArenaMusic;
    case mkEvent:
        return SoundGroupEventMusic;
    default:
        return SoundGroupMainMusic;
    }
}

void LoadPlaylist(TIniFile& ini)
{
    // The list gets its full length before the section is looked for, so without a [Music] section
    // it holds empty slots and is not itself empty.
    SoundState.Library.Playlist.assign(PlaylistLength, TPlaylistEntry());
    if (!ini.SelectSection("Music"))
        return;
    // The slot number is the ini key: key "05" fills slot 5. A missing key leaves its slot at the
    // defaults instead of moving later tracks up, so slot numbers stay stable.
    for (int32_t n = 0; n < PlaylistLength; n++) {
        const std::string key = PlaylistKey(n);
        if (ini.ValueCount(key) < 1)
            continue;
        TPlaylistEntry& entry = SoundState.Library.Playlist[static_cast<size_t>(n)];
        const std::string file = UnquotedSoundName(ini.ReadString(key, 1));
        entry.Kind = static_cast<uint8_t>(SoundWordIndex(MusicKindNames, MusicKindCount, LowerCaseStr(ini.ReadString(key, 2))));
        // A building track has its place as third value, which pushes the tag to the fourth. The
        // values file, "building", "tavern", "night" give Place 5 and the night tag; for other
        // kinds the third value is already the tag.
        if (entry.Kind == mkBuilding) {
            entry.Place = static_cast<uint8_t>(
                SoundWordIndex(MusicPlaceNames, MusicPlaceCount, LowerCaseStr(ini.ReadString(key, 3))));
            entry.Tag = MusicTagOfWord(ini.ReadString(key, 4));
        } else {
            entry.Tag = MusicTagOfWord(ini.ReadString(key, 3));
        }
        // A file that is missing or no readable Ogg has no length: the slot
        // stays silent and behaves as an empty track.
        int32_t length = 0;
        OGG_GetInfo(MusicFolder + file, nullptr, nullptr, nullptr, nullptr, &length);
        entry.Length = length;
        // Tracks are opened as streams, which LoadSoundFile does for Ogg files only, and into the
        // group of their kind so that the volume factors apply.
        if (length > 0)
            LoadSoundFile(file, entry.Sound, true, MusicGroupOfKind(entry.Kind), false);
    }
}

// The key of a section line, as the ini reader matches it.
std::string SfxIniLineKey(const TIniLine& line, char separator)
{
    // A line with a key or items is already split, so its key is taken as it stands. Otherwise the
    // key is cut from the raw text: what precedes the first separator, less trailing blanks and
    // control characters. Leading blanks stay, and without a separator the key is empty.
    if (!line.Key.empty() || !line.Items.empty())
        return line.Key;
    const size_t at = line.Raw.find(separator);
    if (at == std::string::npos)
        return std::string();
    size_t end = at;
    while (end > 0 && static_cast<unsigned char>(line.Raw[end - 1]) <= 32)
        end--;
    return line.Raw.substr(0, end);
}

constexpr int32_t SfxKeyCount = 1000;
const char* const SfxKeySuffixes[3] = {"_Info", "_Attacker", "_Receiver"};

// The [SFX] section's lines of each entry ("nnn" + a suffix), the first line
// of a key as the reader would find it; -1 none.
std::vector<std::array<int32_t, 3>> IndexSfxSectionLines(const TIniSection& section, char separator)
{
    // One row per entry number and one column per suffix: a key "017_Attacker" puts its line
    // number in row 17, column 1.
    std::vector<std::array<int32_t, 3>> lines(SfxKeyCount, {-1, -1, -1});
    for (size_t i = 0; i < section.Lines.size(); i++) {
        const std::string key = SfxIniLineKey(section.Lines[i], separator);
        // The length test comes first because the next ones read three characters. The casts are
        // needed as isdigit is undefined for negative char values.
        if (key.size() < 4 || !std::isdigit(static_cast<unsigned char>(key[0])) ||
            !std::isdigit(static_cast<unsigned char>(key[1])) || !std::isdigit(static_cast<unsigned char>(key[2])))
            continue;
        const int32_t n = (key[0] - '0') * 100 + (key[1] - '0') * 10 + (key[2] - '0');
        // The rest of the key must equal the suffix exactly, case included. The test for a value
        // below 0 lets the first of several lines with the same key win.
        for (int32_t k = 0; k < 3; k++)
            if (key.compare(3, std::string::npos, SfxKeySuffixes[k]) == 0 && lines[static_cast<size_t>(n)][k] < 0)
                lines[static_cast<size_t>(n)][static_cast<size_t>(k)] = static_cast<int32_t>(i);
    }
    return lines;
}

// Turns the [SFX] entries into sound sets. An entry needs an _Info line with file, category and
// delay; for a battle sound the _Attacker and _Receiver lines add the conditions it is stored
// with. Without the section no set is added.
void LoadSfxSets(TIniFile& ini)
{
    if (!ini.SelectSection("SFX"))
        return;
    // Every bonus type 1..203 by its lower-case name (a name two types share
    // adds both).
    std::unordered_map<std::string, std::vector<int32_t>> bonusByName;
    // Starts at 1, so bonus type 0 can't be named in the ini.
    for (int32_t b = 1; b <= LastBonusType; b++)
        bonusByName[LowerCaseStr(BonusNames[b])].push_back(b);
    std::vector<std::string> armorNames(ArmorKindCount);
    for (int32_t k = 0; k < ArmorKindCount; k++)
        armorNames[static_cast<size_t>(k)] = LowerCaseStr(ArmorKindNames[k]);

    // Up to a thousand entries of three keys each: rather than search the
    // whole section for every key, each entry's lines are found in one pass
    // and read from a section of their own, by the same reader.
    // The section is read only here: its lines move into the entries.
    TIniSection& section = ini.Sections[static_cast<size_t>(ini.CurrentSection)];
    // Holds positions in section.Lines, so that vector must not gain or lose elements until the
    // loop below is done. Moving a line out leaves its place, and a line belongs to at most one
    // entry and suffix, so none is moved twice.
    const std::vector<std::array<int32_t, 3>> lines = IndexSfxSectionLines(section, ini.KeySeparator);
    TIniFile entry;
    entry.KeySeparator = ini.KeySeparator;
    entry.ListSeparator = ini.ListSeparator;
    entry.Sections.resize(1);
    entry.SelectSectionIndex(0);

    for (int32_t n = 0; n < SfxKeyCount; n++) {
        const std::array<int32_t, 3>& found = lines[static_cast<size_t>(n)];
        if (found[0] < 0)
            continue;
        // The one-section reader is reused for each entry, so the previous entry's lines have to
        // go first.
        entry.Sections[0].Lines.clear();
        for (int32_t at : found)
            if (at >= 0)
                entry.Sections[0].Lines.push_back(std::move(section.Lines[static_cast<size_t>(at)]));
        const std::string prefix = SfxKeyPrefix(n);
        const std::string info = prefix + "_Info";
        if (entry.ValueCount(info) < 1)
            continue;
        const std::string file = UnquotedSoundName(entry.ReadString(info, 1));
        // Any category other than "battle" counts as a GUI sound, and its attacker and receiver
        // lines are then not read.
        const uint8_t category =
            LowerCaseStr(entry.ReadString(info, 2)) == "battle" ? SoundCategoryBattle : SoundCategoryGui;
        const int32_t delay = entry.ReadInteger(info, 3, 0);
        // Gathers the conditions for now. AddSoundSet builds and appends a set of its own, so they
        // are copied into that one afterwards.
        TSoundSet set;
        set.Category = category;
        if (category == SoundCategoryBattle) {
            const std::string attackerKey = prefix + "_Attacker";
            const int32_t attackers = entry.ValueCount(attackerKey);
            for (int32_t i = 1; i <= attackers; i++) {
                const std::string word = LowerCaseStr(entry.ReadString(attackerKey, i));
                // The flag test does not end the search: a word is also looked up among the bonus
                // names, and may do both.
                if (word == "distance")
                    set.Flags |= SoundFlagDistance;
                const auto found = bonusByName.find(word);
                if (found != bonusByName.end())
                    for (int32_t b : found->second)
                        set.Attacker.Include(b);
            }
            const std::string receiverKey = prefix + "_Receiver";
            const int32_t receivers = entry.ValueCount(receiverKey);
            for (int32_t i = 1; i <= receivers; i++) {
                const std::string word = LowerCaseStr(entry.ReadString(receiverKey, i));
                if (word == "shield")
                    set.Flags |= SoundFlagShield;
                if (word == "ghost")
                    set.Flags |= SoundFlagGhost;
                // One bit per armour kind, added up over all words: kinds 0 and 2 give 1 + 4 = 5.
                // The result is cut to eight bits, so a kind numbered 8 or higher would be lost.
                for (int32_t k = 0; k < ArmorKindCount; k++)
                    if (word == armorNames[static_cast<size_t>(k)])
                        set.Receiver = static_cast<uint8_t>(set.Receiver | (1u << k));
            }
        }
        int32_t index = 0;
        AddSoundSet("SFX\\" + file, index, SoundGroupSfx, delay);
        // Fetched after the append, which may move the list's storage. The reference must not be
        // kept across another AddSoundSet.
        TSoundSet& added = SoundState.Library.SfxList[static_cast<size_t>(index)];
        added.Category = set.Category;
        added.Attacker = set.Attacker;
        added.Receiver = set.Receiver;
        added.Flags = set.Flags;
    }
}

// Makes one entry per death_ or hurt_ file, with a plain set and a _var set. When the _var file is
// missing, its set is still added but has no sound.
void LoadVoices()
{
    TStringArray files;
    ListFiles(MusicFolder + "Voices\\*.wav", files, false);
    for (const std::string& file : files) {
        const std::string lower = LowerCaseStr(file);
        // A _var file is loaded together with its base file, so listing it too would make a second
        // entry for the same voice.
        if (lower.find("_var.wav") != std::string::npos)
            continue;
        std::string prefix;
        std::vector<TVoiceEntry>* list = nullptr;
        if (lower.rfind("death_", 0) == 0) {
            prefix = "death_";
            list = &SoundState.Library.DeathVoices;
        } else if (lower.rfind("hurt_", 0) == 0) {
            prefix = "hurt_";
            list = &SoundState.Library.HurtVoices;
        } else {
            continue;
        }
        const size_t dot = file.rfind('.');
        TVoiceEntry entry;
        // The name is what stands between the prefix and the last dot, in the file's own case:
        // "hurt_Wolf.wav" gives "Wolf".
        entry.Name = file.substr(prefix.size(), (dot == std::string::npos ? file.size() : dot) - prefix.size());
        const std::string base = "Voices\\" + prefix + entry.Name;
        AddSoundSet(base + ".wav", entry.Set, SoundGroupVoices, VoiceDelay);
        AddSoundSet(base + "_var.wav", entry.VariantSet, SoundGroupVoices, VoiceDelay);
        list->push_back(std::move(entry));
    }
}

// Fills one fall list from the files whose names hold the key.
void LoadFallsOfKind(const std::vector<std::string>& files, const std::string& key, bool weapon,
                     std::vector<TFallSounds>& list)
{
    for (const std::string& file : files) {
        if (file.find(key) == std::string::npos)
            continue;
        // The list gets its single element at the first match, so a kind without files keeps an
        // empty list.
        if (list.empty())
            list.emplace_back();
        const int32_t delay = weapon ? FallDelayFromName(file) : 0;
        TFallSounds& fall = list.front();
        if (weapon)
            fall.Delay = delay;
        // The file name says which ground it is for. If several files match the same kind and
        // ground, the last one listed provides the index.
        if (file.find("_soil_") != std::string::npos)
            AddSoundSet("SFX\\" + file, fall.SoilSet, SoundGroupFalls, delay);
        if (file.find("_stone_") != std::string::npos)
            AddSoundSet("SFX\\" + file, fall.StoneSet, SoundGroupFalls, delay);
    }
}

void LoadFalls()
{
    TStringArray listed;
    ListFiles(MusicFolder + "SFX\\fall_*.wav", listed, false);
    std::vector<std::string> files;
    files.reserve(listed.size());
    // Lowered here because the keys and the "_soil_" and "_stone_" marks are searched for in lower
    // case.
    for (const std::string& file : listed)
        files.push_back(LowerCaseStr(file));
    for (int32_t kind = FallWeaponFirst; kind <= FallWeaponLast; kind++) {
        // The key is the bonus name with its first character replaced by an underscore. The name
        // must not be empty, as substr(1) throws on an empty string.
        const std::string name = LowerCaseStr(BonusNames[kind]);
        LoadFallsOfKind(files, "_" + name.substr(1), true,
                        SoundState.Library.WeaponFallSounds[static_cast<size_t>(kind - FallWeaponFirst)]);
    }
    for (int32_t kind = FallArmorFirst; kind <= FallArmorLast; kind++)
        LoadFallsOfKind(files, "_" + LowerCaseStr(ArmorKindNames[kind]), false,
                        SoundState.Library.ArmorFallSounds[static_cast<size_t>(kind - FallArmorFirst)]);
}

void LoadSteps()
{
    // Indexed from FallArmorFirst, so the order must follow the armour kinds from there on.
    static const char* const foleyPrefixes[FallArmorCount] = {"shirt_", "leather_", "chainmail_", "breastplate_"};
    const std::string folder = "SFX\\steps\\";
    const TSoundFolderFiles present(folder);
    for (int32_t kind = FallArmorFirst; kind <= FallArmorLast; kind++) {
        std::vector<TStepSounds>& list = SoundState.Library.ArmorStepSounds[static_cast<size_t>(kind - FallArmorFirst)];
        if (list.empty())
            list.emplace_back();
        TStepSounds& steps = list.front();
        // The last armour kind has metal footsteps and the others soft ones. Kinds with the same
        // footstep files still get sets of their own, so their copies are stamped independently.
        const std::string step = kind == FallArmorLast ? "footstep_metal_" : "footstep_soft_";
        const std::string foley = foleyPrefixes[kind - FallArmorFirst];
        AddFixedSoundSet(present, folder, step + "stone1.wav", steps.Stone1, SoundGroupSteps);
        AddFixedSoundSet(present, folder, step + "stone2.wav", steps.Stone2, SoundGroupSteps);
        AddFixedSoundSet(present, folder, step + "grass1.wav", steps.Grass1, SoundGroupSteps);
        AddFixedSoundSet(present, folder, step + "grass2.wav", steps.Grass2, SoundGroupSteps);
        AddFixedSoundSet(present, folder, foley + "foley1.wav", steps.Foley1, SoundGroupSteps);
        AddFixedSoundSet(present, folder, foley + "foley2.wav", steps.Foley2, SoundGroupSteps);
        AddFixedSoundSet(present, folder, foley + "foley3.wav", steps.Foley3, SoundGroupSteps);
    }
}

// Gives each effect in the installed table the index of a new set named after it. An effect
// without a file gets a set with no sound, so its index is valid too.
void LoadSpellEffectSounds()
{
    if (SoundState.BattleEffectSounds == nullptr)
        return;
    const int32_t count = SoundState.BattleEffectSounds->Count();
    for (int32_t i = 0; i < count; i++) {
        int32_t index = 0;
        AddSoundSet("VFX\\m_" + SoundState.BattleEffectSounds->Name(i) + ".wav", index, SoundGroupSpells, 0);
        SoundState.BattleEffectSounds->SetSound(i, index);
    }
}

// Fades the current music out and the slot's sound in, and makes it current.
void CrossFadeToPlaylistSlot(int32_t slot, int32_t now)
{
    // The slot is not checked here, so callers must pass one inside the playlist. The outgoing
    // sound is read from KitState.CurrentMusic, which is why that is replaced only after both
    // fades are queued.
    const TPlaylistEntry& entry = SoundState.Library.Playlist[static_cast<size_t>(slot)];
    Sound_AddFade(now, MusicFadeMs, 1000, 0, KitState.CurrentMusic);
    Sound_AddFade(now, MusicFadeMs, 0, 1000, entry.Sound);
    KitState.CurrentMusic = entry.Sound;
    SoundState.CurrentMusicTrack = slot;
}

// now + ms as an engine time, kept inside 32 bits.
int32_t MusicTimeAfter(int32_t now, int64_t ms)
{
    // The sum is made in 64 bits and then clamped, since a 32-bit sum could overflow when the
    // engine time is near its limit.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{now} + ms, INT32_MIN, INT32_MAX));
}

} // namespace

// Reads the number after the third underscore: "fall_axe_soil_250_1.wav" gives 250. With fewer
// than three underscores, or no digits in that field, the delay is 0.
int32_t FallDelayFromName(const std::string& fileName)
{
    size_t start = 0;
    for (int32_t field = 0; field < 3; field++) {
        const size_t at = fileName.find('_', start);
        if (at == std::string::npos)
            return 0;
        start = at + 1;
    }
    const size_t end = fileName.find('_', start);
    const std::string field = fileName.substr(start, end == std::string::npos ? std::string::npos : end - start);
    int64_t value = 0;
    // Characters other than digits are skipped, so "250.wav" still gives 250. Capping at each
    // digit keeps the 64-bit product far from overflow, however long the number is.
    for (char c : field)
        if (c >= '0' && c <= '9')
            value = std::min<int64_t>(value * 10 + (c - '0'), INT32_MAX);
    return static_cast<int32_t>(value);
}

// Loads a file named relative to the music folder, with the loader chosen by its extension in any
// case. The id is 0 from the start and stays so for an empty name or an unsupported type. A
// streamed load returns 0 in every case, so the id and not the result tells whether there is a
// sound.
int32_t LoadSoundFile(const std::string& name, int32_t& id, bool streamed, int32_t group, bool positional)
{
    id = 0;
    if (name.empty())
        return 0;
    const size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : UpperCaseStr(name.substr(dot + 1));
    const std::string path = MusicFolder + name;
    if (streamed) {
        if (extension == "OGG")
            Sound_OpenStream(path, id, group);
        return 0;
    }
    if (extension == "OGG")
        return OGG_LoadSound(path, id, group, positional);
    if (extension == "WAV")
        return WAV_LoadSound(path, id, group, positional);
    return 0;
}

// Appends a set and hands back its index, even when the file could not be loaded. The file is read
// once, for copy 0, and the other copies are duplicates of that sound.
void AddSoundSet(const std::string& name, int32_t& index, int32_t group, int32_t delay)
{
    TSoundSet set;
    set.Delay = delay;
    LoadSoundFile(name, set.Variants[0].Sound, false, group, true);
    for (int32_t v = 1; v < SoundSetVariantCount; v++)
        set.Variants[v].Sound = Sound_Duplicate(set.Variants[0].Sound);
    SoundState.Library.SfxList.push_back(set);
    index = static_cast<int32_t>(SoundState.Library.SfxList.size()) - 1;
}

// Sets and voices are appended to what is there, so FreeSoundLibrary has to run before a second
// load. With music disabled the effects and interface sounds are not loaded either.
void LoadSoundLibrary()
{
    if (KitState.MusicEnabled == 0)
        return;
    LoadInterfaceSounds();
    TIniFile ini;
    ini.Load(MusicFolder + "Sounds.ini");
    LoadPlaylist(ini);
    LoadSfxSets(ini);
    LoadVoices();
    LoadFalls();
    LoadSteps();
    LoadSpellEffectSounds();
    // The volumes were applied before these sounds existed.
    if (SoundVolumesApplied)
        ApplySoundVolumes(AppliedMusicVolume, AppliedEffectsVolume);
}

// Drops the records and ids together, as the lists refer to SfxList by index. The battle effect
// table stays installed, so a later load gives it new indices. The volumes count as not applied,
// and that load leaves them alone until ApplySoundVolumes is called again.
void FreeSoundLibrary()
{
    for (const TInterfaceSound& sound : InterfaceSounds)
        *sound.Id = 0;
    SoundState.Library.Playlist.clear();
    SoundState.Library.SfxList.clear();
    SoundState.Library.DeathVoices.clear();
    SoundState.Library.HurtVoices.clear();
    for (auto& list : SoundState.Library.WeaponFallSounds)
        list.clear();
    for (auto& list : SoundState.Library.ArmorFallSounds)
        list.clear();
    for (auto& list : SoundState.Library.ArmorStepSounds)
        list.clear();
    SoundState.CurrentMusicTrack = 0;
    SoundState.BuildingMusic = -1;
    SoundVolumesApplied = false;
}

// Fades to a sound given by id, which need not be in the playlist. The current slot and the time
// of the next music change stay as they were.
void CrossFadeMusicTo(int32_t sound)
{
    // Fading a track into itself would only restart it.
    if (KitState.MusicEnabled == 0 || sound == KitState.CurrentMusic)
        return;
    const int32_t now = GetFrameTime(false);
    Sound_AddFade(now, MusicFadeMs, 1000, 0, KitState.CurrentMusic);
    Sound_AddFade(now, MusicFadeMs, 0, 1000, sound);
    KitState.CurrentMusic = sound;
}

// A duration of 0 means the track's own length; for an empty slot that is 0 too, so the next
// change is due at once. A slot outside the playlist is ignored.
void PlayMusicTrack(int32_t slot, int32_t duration)
{
    if (KitState.MusicEnabled == 0 || slot < 0 || slot >= static_cast<int32_t>(SoundState.Library.Playlist.size()))
        return;
    const int32_t now = GetFrameTime(false);
    KitState.NextMusicChange =
        MusicTimeAfter(now, duration != 0 ? duration : SoundState.Library.Playlist[static_cast<size_t>(slot)].Length);
    CrossFadeToPlaylistSlot(slot, now);
}

// Draws a track of the wanted kind that is not the current slot and whose tag suits the time of
// day. A playlist of fewer than two slots is refused, as the bound for the draw, its size less
// one, would not be positive.
void PlayRandomMusic(TMusicKind kind, int32_t duration)
{
    if (KitState.MusicEnabled == 0 || SoundState.Library.Playlist.size() < 2)
        return;
    const uint8_t wanted = IsDaytime(GameClock) ? MusicTagDay : MusicTagNight;
    // Music is no part of the reproducible world: a fresh seed each time.
    RandomizeSeed();
    const int32_t drawable = static_cast<int32_t>(SoundState.Library.Playlist.size()) - 1;
    int32_t slot = 0;
    // The first 500 draws are tested and draw 501 is taken unseen. This ends the loop when no
    // track fits, but the slot may then be of another kind, the current one or empty.
    for (int32_t draw = 1; draw <= 501; draw++) {
        slot = RandomInt(drawable);
        if (draw == 501)
            break;
        const TPlaylistEntry& entry = SoundState.Library.Playlist[static_cast<size_t>(slot)];
        if (slot != SoundState.CurrentMusicTrack && entry.Kind == kind &&
            (entry.Tag == wanted || entry.Tag == MusicTagAny))
            break;
    }
    const int32_t now = GetFrameTime(false);
    // Without a given duration the change comes a random part of ten seconds before the track's
    // end: a length of 180000 and a draw of 4000 set it 176000 ms from now.
    if (duration != 0)
        KitState.NextMusicChange = MusicTimeAfter(now, duration);
    else
        KitState.NextMusicChange = MusicTimeAfter(
            now, int64_t{SoundState.Library.Playlist[static_cast<size_t>(slot)].Length} - RandomInt(10000));
    CrossFadeToPlaylistSlot(slot, now);
}

// Starts the first track that matches and lowers the current music beneath it instead of ending
// it. The tag must be equal here: MusicTagAny does not stand for day or night as it does in
// PlayRandomMusic. Without a match nothing changes. Since one building sound is remembered,
// StopBuildingMusic should come before the next start.
void PlayBuildingMusic(uint8_t kind, uint8_t place, uint8_t tag)
{
    if (KitState.MusicEnabled == 0)
        return;
    for (size_t slot = 0; slot < SoundState.Library.Playlist.size(); slot++) {
        const TPlaylistEntry& entry = SoundState.Library.Playlist[slot];
        if (entry.Kind != kind || entry.Place != place || entry.Tag != tag)
            continue;
        SoundState.BuildingMusic = entry.Sound;
        const int32_t now = GetFrameTime(false);
        Sound_AddFade(now, MusicFadeMs, 0, 1000, SoundState.BuildingMusic);
        Sound_AddFade(now, MusicFadeMs, 1000, BuildingMusicDuckVolume, KitState.CurrentMusic);
        return;
    }
}

// Mirrors the two fades of PlayBuildingMusic, bringing the current music back from the lowered
// volume to full. The -1 set at the end makes a second call do nothing.
void StopBuildingMusic()
{
    if (KitState.MusicEnabled == 0 || SoundState.BuildingMusic < 0)
        return;
    const int32_t now = GetFrameTime(false);
    Sound_AddFade(now, MusicFadeMs, 1000, 0, SoundState.BuildingMusic);
    Sound_AddFade(now, MusicFadeMs, BuildingMusicDuckVolume, 1000, KitState.CurrentMusic);
    SoundState.BuildingMusic = -1;
}

// Rounds to the nearest whole number, where a plain cast would cut off: 0.7f is slightly below
// 0.7, so 500 times it is just under 350 and still gives 350. The group's sounds themselves are
// set to 1000, leaving the scaling to the group volume.
void SetGroupVolumeScaled(int32_t group, int32_t volume, float factor)
{
    const long double scaled = std::nearbyint(static_cast<long double>(volume) * static_cast<long double>(factor));
    Sound_SetGroupVolume(group, static_cast<int32_t>(scaled));
    Sound_SetGroupSoundsVolume(group, 1000);
}

// Logs the request before checking the id, so sounds that were not loaded appear in the log too.
// The oldest request is dropped once the log is full.
void PlayScreenSound(int32_t sound)
{
    std::vector<int32_t>& asked = SoundState.ScreenSoundsAsked;
    if (asked.size() >= ScreenSoundLogLength)
        asked.erase(asked.begin());
    asked.push_back(sound);
    if (sound > 0)
        Sound_Play(sound, true, false);
}

// Remembers both volumes before applying them, so LoadSoundLibrary can repeat this for sounds
// loaded later. With music disabled they are not remembered either.
void ApplySoundVolumes(int32_t musicVolume, int32_t effectsVolume)
{
    if (KitState.MusicEnabled == 0)
        return;
    SoundVolumesApplied = true;
    AppliedMusicVolume = musicVolume;
    AppliedEffectsVolume = effectsVolume;
    for (const TSoundGroupVolume& group : SoundGroupVolumes)
        SetGroupVolumeScaled(group.Group, group.FromMusic ? musicVolume : effectsVolume, group.Factor);
}
