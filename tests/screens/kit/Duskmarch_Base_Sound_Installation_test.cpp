// The sample installation's sounds: every file Sounds.ini and the sound
// folders' naming rules lead the library to is there and loads, every word
// of the [SFX] section names something, and every weapon the sample's units
// carry falls with a sound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sound/QX9_Sound.h"
#include "engine/QX9_System.h"
#include "engine/files/QX9_System_Ini.h"
#include "model/Support.h"
#include "model/tables/GameEnums.h"
#include "screens/kit/Duskmarch_Base_Sound.h"
#include "tests/engine/QX9_Sound_TestFixture.h"
#include "screens/kit/Duskmarch_SoundState.h"
#include "screens/kit/Duskmarch_KitState.h"

namespace {

// The trailing slash matters: file names such as "Sounds.ini" are appended to the folder directly,
// with no separator added.
const std::string InstallMusicFolder = std::string(DUSKMARCH_INSTALL) + "/Music/";

// Points the global MusicFolder at the installation for the length of a test. Nothing is loaded
// here; a test that needs the library calls LoadSoundLibrary itself.
class SoundInstallationTest : public SoundTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, and freeing the library comes last, so that a test starts
        // without sounds left by an earlier one.
        SoundTest::SetUp();
        SavedMusicFolder = MusicFolder;
        MusicFolder = InstallMusicFolder;
        KitState.MusicEnabled = 1;
        FreeSoundLibrary();
    }
    // Undoes SetUp in reverse: the library is emptied before the base fixture's own tear-down
    // runs.
    void TearDown() override
    {
        FreeSoundLibrary();
        KitState.MusicEnabled = 0;
        MusicFolder = SavedMusicFolder;
        SoundTest::TearDown();
    }
    std::string SavedMusicFolder;
};

// Words in the ini may be written in any case, so both sides of a comparison go through here.
std::string LowerSoundWord(const std::string& text)
{
    return LowerCaseStr(text);
}

} // namespace

TEST_F(SoundInstallationTest, EveryNamedSoundLoads)
{
    LoadSoundLibrary();
    // Id points at the library field that receives the loaded sound's number; 0 there means that
    // the file gave no sound.
    for (const TInterfaceSound& sound : InterfaceSounds)
        EXPECT_GT(*sound.Id, 0) << sound.File;

    // The ini is read a second time, apart from the library, to learn which slots ought to be
    // filled.
    TIniFile ini;
    ini.Load(MusicFolder + "Sounds.ini");
    ASSERT_TRUE(ini.SelectSection("Music"));
    int32_t tracks = 0;
    for (int32_t n = 0; n < PlaylistLength; n++) {
        // Keys have two digits with a leading zero: 7 gives "07" and 42 gives "42". The first
        // digit holds only while PlaylistLength is at most 100.
        const std::string key = std::string{char('0' + n / 10), char('0' + n % 10)};
        if (ini.ValueCount(key) < 1)
            continue;
        tracks++;
        const TPlaylistEntry& entry = SoundState.Library.Playlist[static_cast<size_t>(n)];
        EXPECT_GT(entry.Sound, 0) << "[Music] " << key;
        // Lengths are in milliseconds, so a track must last more than five seconds.
        EXPECT_GT(entry.Length, 5000) << "[Music] " << key;
    }
    // Without a least count the loop would also pass on a section where no key was found.
    EXPECT_GE(tracks, 6);

    // Every set: the [SFX] entries, voices, falls, steps.
    ASSERT_FALSE(SoundState.Library.SfxList.empty());
    // A voice or step without a file still gets a set, with sound 0, in this same list. The loop
    // therefore also demands that the installation leaves no such silent set.
    for (size_t i = 0; i < SoundState.Library.SfxList.size(); i++)
        for (const TSoundVariant& variant : SoundState.Library.SfxList[i].Variants)
            EXPECT_GT(variant.Sound, 0) << "set " << i << " (" << GlobalSounds[SoundState.Library.SfxList[i].Variants[0].Sound].FileName
                                        << ")";
    EXPECT_FALSE(SoundState.Library.DeathVoices.empty());
    EXPECT_FALSE(SoundState.Library.HurtVoices.empty());
    // An armour kind without fall files has an empty list, so exactly one element per kind is
    // required.
    for (const auto& list : SoundState.Library.ArmorFallSounds)
        EXPECT_EQ(list.size(), 1u);
    for (const auto& list : SoundState.Library.ArmorStepSounds)
        EXPECT_EQ(list.size(), 1u);
    // Weapon kinds may have no falls at all here; EveryWeaponOfTheSampleUnitsFalls checks the ones
    // that units carry.
    for (const auto& list : SoundState.Library.WeaponFallSounds)
        for (const TFallSounds& fall : list)
            EXPECT_GT(fall.Delay, 0);
}

// The loader passes over words it doesn't know without failing, so a misspelt bonus or armour
// would merely never match. Only the ini is read here; the library isn't loaded.
TEST_F(SoundInstallationTest, SfxWordsNameBonusesAndArmours)
{
    TIniFile ini;
    ini.Load(MusicFolder + "Sounds.ini");
    ASSERT_TRUE(ini.SelectSection("SFX"));
    int32_t entries = 0;
    for (int32_t n = 0; n < 1000; n++) {
        // Three digits with leading zeros: 42 gives '0', '4', '2', so the keys run from "000" to
        // "999" and gaps between them are allowed.
        const std::string prefix = std::string{char('0' + n / 100), char('0' + n / 10 % 10), char('0' + n % 10)};
        if (ini.ValueCount(prefix + "_Info") < 1)
            continue;
        entries++;
        // Values are counted from 1: the file name, the category, then the delay.
        const std::string category = LowerSoundWord(ini.ReadString(prefix + "_Info", 2));
        EXPECT_TRUE(category == "battle" || category == "gui") << prefix << ": " << category;
        for (int32_t i = 1; i <= ini.ValueCount(prefix + "_Attacker"); i++) {
            const std::string word = LowerSoundWord(ini.ReadString(prefix + "_Attacker", i));
            // "distance" sets a flag and is no bonus, so it is accepted before the names are
            // searched. The search starts at bonus 1 and stops at the first match.
            bool known = word == "distance";
            for (int32_t b = 1; b <= LastBonusType && !known; b++)
                known = word == LowerSoundWord(BonusNames[b]);
            EXPECT_TRUE(known) << prefix << "_Attacker: " << word;
        }
        for (int32_t i = 1; i <= ini.ValueCount(prefix + "_Receiver"); i++) {
            const std::string word = LowerSoundWord(ini.ReadString(prefix + "_Receiver", i));
            // "shield" and "ghost" are flags, too. Armour kinds are tried from index 0, unlike the
            // bonuses.
            bool known = word == "shield" || word == "ghost";
            for (int32_t k = 0; k < ArmorKindCount && !known; k++)
                known = word == LowerSoundWord(ArmorKindNames[k]);
            EXPECT_TRUE(known) << prefix << "_Receiver: " << word;
        }
    }
    EXPECT_GE(entries, 8);
}

TEST_F(SoundInstallationTest, EveryWeaponOfTheSampleUnitsFalls)
{
    LoadSoundLibrary();
    TIniFile units;
    units.Load(std::string(DUSKMARCH_INSTALL) + "/Config/Units.Ini");
    int32_t weapons = 0;
    // ValueCount and ReadString below read from the section selected here, so each unit section
    // must be selected before its weapons are read.
    for (int32_t s = 0; s < units.SectionCount(); s++) {
        units.SelectSectionIndex(s);
        for (int32_t i = 1; i <= units.ValueCount("Weapon"); i++) {
            const std::string weapon = units.ReadString("Weapon", i);
            // Units name a weapon without the prefix of its bonus: "Sword" is looked up as
            // "bSword".
            const TBonusType kind = BonusTypeByName("b" + weapon);
            // Kinds outside this range have no list of falls; skipping them also keeps the index
            // below within the array.
            if (kind < FallWeaponFirst || kind > FallWeaponLast)
                continue;
            weapons++;
            const auto& list = SoundState.Library.WeaponFallSounds[static_cast<size_t>(kind - FallWeaponFirst)];
            // Stops the test on failure, because list[0] is read next.
            ASSERT_EQ(list.size(), 1u) << units.SectionName(s) << ": " << weapon;
            // StoneSet and SoilSet are indexes into SfxList, not sound numbers. Both grounds need
            // a sound of their own.
            EXPECT_GT(SoundState.Library.SfxList[static_cast<size_t>(list[0].StoneSet)].Variants[0].Sound, 0) << weapon;
            EXPECT_GT(SoundState.Library.SfxList[static_cast<size_t>(list[0].SoilSet)].Variants[0].Sound, 0) << weapon;
        }
    }
    // A weapon carried by several units is counted each time.
    EXPECT_GT(weapons, 10);
}
