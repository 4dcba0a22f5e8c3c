// The sound library on an offline sound device: what Sounds.ini and the
// sound folders give the playlist and the sound sets, the music operations'
// choices and fades, and the group volumes.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "engine/sound/QX9_Sound.h"
#include "engine/QX9_System.h"
#include "model/Support.h"
#include "model/tables/GameEnums.h"
#include "model/world/World_Tables.h"
#include "screens/kit/Duskmarch_Base_Sound.h"
#include "tests/engine/QX9_Sound_TestFixture.h"
#include "tools/SoundFiles.h"
#include "screens/kit/Duskmarch_SoundState.h"
#include "screens/kit/Duskmarch_KitState.h"

namespace {

// A short tone as a 16-bit WAV.
std::string ShortToneWav(int frames = 2205)
{
    std::vector<int16_t> samples(static_cast<size_t>(frames));
    // A sawtooth with a period of 50 frames, rising from -10000 to 9600. The default 2205 frames
    // at 22050 per second last a tenth of a second.
    for (int i = 0; i < frames; i++)
        samples[static_cast<size_t>(i)] = static_cast<int16_t>((i % 50) * 400 - 10000);
    return SoundFiles::Wav16(samples, 1, 22050);
}

// An Ogg Vorbis file of the given length.
std::string OggTrack(int ms)
{
    // The length becomes a frame count in whole numbers: 500 ms gives 22050 * 500 / 1000 = 11025
    // frames. The product must fit an int, which the short tracks used here do easily.
    const int rate = 22050;
    return SoundFiles::EncodeOgg(SoundFiles::Sine(1, rate, rate * ms / 1000, 330.0), 1, rate, 0.0f);
}

// A copy of a queued fade without its list link, so that whole queues can be compared as vectors.
struct TQueuedFade {
    int32_t Sound, From, To, Duration;
    bool operator==(const TQueuedFade& o) const
    {
        return std::tie(Sound, From, To, Duration) == std::tie(o.Sound, o.From, o.To, o.Duration);
    }
};
// Lets GoogleTest print the fades when a comparison fails. It has to stand in the same namespace
// as TQueuedFade to be found.
std::ostream& operator<<(std::ostream& out, const TQueuedFade& f)
{
    return out << "{" << f.Sound << " " << f.From << "->" << f.To << " " << f.Duration << "ms}";
}

// Flattens the queue in list order. The tests rely on a new fade being added at the end, after
// those already waiting.
std::vector<TQueuedFade> QueuedFades()
{
    std::vector<TQueuedFade> fades;
    // FadeList itself is only the head of the list and holds no fade, so the walk starts at its
    // Next.
    for (const TSoundFade* f = FadeList.Next; f != nullptr; f = f->Next)
        fades.push_back({f->SoundId, f->FromVolume, f->ToVolume, f->Duration});
    return fades;
}

// Installed as the seed source, it makes the random choice of music repeatable, so a test can work
// out the same draws beforehand.
uint32_t MusicTestSeed()
{
    return 20240307u;
}

// Gives each test an empty library over a folder of its own: files written with WriteProgramFile
// are what LoadSoundLibrary then finds. The globals that the music operations change are reset on
// both sides of a test.
class SoundLibraryTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        SavedMusicFolder = MusicFolder;
        SavedClock = GameClock;
        // The loader looks for Sounds.ini and the sound folders under MusicFolder, so this must be
        // set before a test loads anything.
        MusicFolder = Folder.ProgramPath();
        KitState.MusicEnabled = 1;
        FreeSoundLibrary();
        KitState.CurrentMusic = 0;
        // With no current music and no change due, the fades a test sees come only from its own
        // calls.
        KitState.NextMusicChange = 0;
    }
    void TearDown() override
    {
        FreeSoundLibrary();
        KitState.MusicEnabled = 0;
        KitState.CurrentMusic = 0;
        // A test may have stored the address of its own local object here, which must not be kept
        // for the next test.
        SoundState.BattleEffectSounds = nullptr;
        // Takes the fixed seed out again, so that later tests don't inherit it.
        SetRandomizeSeedSource(nullptr);
        MusicFolder = SavedMusicFolder;
        GameClock = SavedClock;
        SoundTest::TearDown();
    }

    // Writes a playable file for every entry of the table. A test that wants a broken or different
    // one must overwrite it after this call.
    void WriteInterfaceSounds()
    {
        for (const TInterfaceSound& sound : InterfaceSounds)
            Folder.WriteProgramFile(sound.File, ShortToneWav());
    }

    std::string SavedMusicFolder;
    int64_t SavedClock = 0;
};

// A playlist where every slot is a battle track with its own sound, except
// the given map tracks.
void FillBattlePlaylist()
{
    SoundState.Library.Playlist.assign(PlaylistLength, TPlaylistEntry());
    // The sound numbers are markers, not loaded sounds: slot 5 gets 1005, so a test can tell from
    // a number which slot was chosen. Each track claims to last a minute.
    for (int32_t n = 0; n < PlaylistLength; n++)
        SoundState.Library.Playlist[static_cast<size_t>(n)] = {mkBattle, 0, MusicTagAny, 1000 + n, 60000};
}

} // namespace

// Every key lands in the slot of its number, and whatever has no key keeps the default entry. The
// cases cover words in any case, quoted and bare names, and files that can't be played.
TEST_F(SoundLibraryTest, MusicSectionFillsSlotsByKeyNumber)
{
    Folder.WriteProgramFile("Map_Day.ogg", OggTrack(500));
    Folder.WriteProgramFile("Town.ogg", OggTrack(700));
    Folder.WriteProgramFile("Battle.ogg", OggTrack(300));
    Folder.WriteProgramFile("Odd.ogg", OggTrack(300));
    Folder.WriteProgramFile("Hall.ogg", OggTrack(300));
    Folder.WriteProgramFile("Arena.ogg", OggTrack(300));
    Folder.WriteProgramFile("Event.ogg", OggTrack(300));
    Folder.WriteProgramFile("Broken.ogg", "OggS this is no Vorbis stream at all");
    // Slot 8 is written without quotes and with two unknown words; slot 10 has a key but no
    // values. Slots 7 and 99 share a file, yet differ in kind.
    Folder.WriteProgramFile("Sounds.ini", "[Music]\n"
                                          "00=\"Map_Day.ogg\",map,day\n"
                                          "03=\"Town.ogg\",Building,TOWN,Day\n"
                                          "07=\"Battle.ogg\",Battle,NIGHT\n"
                                          "08=Odd.ogg,march,dusk\n"
                                          "09=\"Hall.ogg\",building,palace,night\n"
                                          "10=\n"
                                          "11=\"Missing.ogg\",event,day\n"
                                          "12=\"Broken.ogg\",arena\n"
                                          "13=\"Arena.ogg\",arena\n"
                                          "14=\"Event.ogg\",event\n"
                                          "99=\"Battle.ogg\",defeat\n");
    LoadSoundLibrary();
    ASSERT_EQ(SoundState.Library.Playlist.size(), 100u);

    // Group follows the kind of track: 1 for map, battle and defeat, 2 for events, 3 for buildings
    // and 4 for the arena.
    const struct {
        int Slot;
        uint8_t Kind, Place, Tag;
        int Group;   // 0: no sound
        int Length;  // about, ms; 0 exactly 0
    } cases[] = {
        {0, mkMap, 0, MusicTagDay, 1, 500},
        {3, mkBuilding, 6, MusicTagDay, 3, 700},
        {7, mkBattle, 0, MusicTagNight, 1, 300},
        {8, mkMap, 0, MusicTagAny, 1, 300},        // unknown words are 0
        {9, mkBuilding, 0, MusicTagNight, 3, 300}, // unknown place is 0
        {10, mkMap, 0, MusicTagAny, 0, 0},         // no values: skipped
        {11, mkEvent, 0, MusicTagDay, 0, 0},       // missing file: silent
        {12, mkArena, 0, MusicTagAny, 0, 0},       // unreadable file: silent
        {13, mkArena, 0, MusicTagAny, 4, 300},
        {14, mkEvent, 0, MusicTagAny, 2, 300},
        {99, mkDefeat, 0, MusicTagAny, 1, 300},
        {50, mkMap, 0, MusicTagAny, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("slot " + std::to_string(c.Slot));
        const TPlaylistEntry& e = SoundState.Library.Playlist[static_cast<size_t>(c.Slot)];
        EXPECT_EQ(e.Kind, c.Kind);
        EXPECT_EQ(e.Place, c.Place);
        EXPECT_EQ(e.Tag, c.Tag);
        // An entry whose file failed still keeps the kind, place and tag from its key, checked
        // above; only its sound and length are 0.
        if (c.Group == 0) {
            EXPECT_EQ(e.Sound, 0);
            EXPECT_EQ(e.Length, 0);
            continue;
        }
        // Must stop here on failure, since the number is used as an index below.
        ASSERT_GT(e.Sound, 0);
        EXPECT_TRUE(GlobalSounds[e.Sound].Streamed);
        EXPECT_EQ(GlobalSounds[e.Sound].Group, c.Group);
        // The encoded length may differ slightly from the requested one, so 30 ms either way are
        // allowed.
        EXPECT_NEAR(e.Length, c.Length, 30);
    }
}

// Sorts the words of an entry into three places: bonuses go into the Attacker set, armour kinds
// into the Receiver mask, and "distance", "shield" and "ghost" into Flags. Words that match
// nothing, such as "nosuchbonus" and "plate", are dropped.
TEST_F(SoundLibraryTest, SfxEntriesMatchTheBonusAndArmourNames)
{
    for (const char* file : {"SFX/hit.wav", "SFX/gui_click.wav", "SFX/regen.wav"})
        Folder.WriteProgramFile(file, ShortToneWav());
    Folder.WriteProgramFile("Sounds.ini", "[SFX]\n"
                                          "000_Info=\"hit.wav\",battle,100\n"
                                          "000_Attacker=bSword,BAXE,distance,nosuchbonus\n"
                                          "000_Receiver=lightarmor,MediumArmor,shield,ghost,plate\n"
                                          "002_Info=gui_click.wav,gui,7\n"
                                          "002_Attacker=bSword\n"
                                          "002_Receiver=heavyarmor,shield\n"
                                          "003_Info=\n"
                                          "004_Info=\"regen.wav\",Battle\n"
                                          "004_Attacker=regeneration,pmagicrecoil,TPUNISHINGFIRE\n"
                                          "004_Receiver=none\n");
    // No footstep files were written, but the step sets are made all the same, silent. That gives
    // 3 + 4 * 7 = 31 sets in the list.
    LoadSoundLibrary();
    // Entries are packed in key order; 001 and 003 don't exist.
    ASSERT_EQ(SoundState.Library.SfxList.size(), 3u + 4 * 7); // then the footstep sets of the four armour kinds

    const TSoundSet& hit = SoundState.Library.SfxList[0];
    EXPECT_EQ(hit.Category, SoundCategoryBattle);
    EXPECT_EQ(hit.Delay, 100);
    // Goes through every value the set can hold, so that a bonus included by mistake is caught as
    // well. The set can hold values beyond the last bonus name, hence the clamped index in the
    // message.
    for (int b = 0; b <= TBonusSet::MaxValue; b++)
        EXPECT_EQ(hit.Attacker.Has(b), b == bSword || b == bAxe) << BonusNames[std::min(b, LastBonusType)];
    // Receiver has one bit per armour kind, at the position of the kind's number.
    EXPECT_EQ(hit.Receiver, (1 << int(TArmorKind::LightArmor)) | (1 << int(TArmorKind::MediumArmor)));
    EXPECT_EQ(hit.Flags, SoundFlagDistance | SoundFlagShield | SoundFlagGhost);

    // A gui entry ignores its attacker and receiver keys.
    const TSoundSet& click = SoundState.Library.SfxList[1];
    EXPECT_EQ(click.Category, SoundCategoryGui);
    EXPECT_EQ(click.Delay, 7);
    EXPECT_TRUE(click.Attacker.Empty());
    EXPECT_EQ(click.Receiver, 0);
    EXPECT_EQ(click.Flags, 0);

    const TSoundSet& regen = SoundState.Library.SfxList[2];
    // The entry has no third value, which counts as no delay.
    EXPECT_EQ(regen.Delay, 0);
    TBonusSet expected{};
    for (int b : {int(Regeneration), int(pMagicRecoil), int(tPunishingFire)})
        expected.Include(b);
    // Compares the whole bit arrays, so both missing and extra bonuses fail.
    EXPECT_EQ(std::memcmp(regen.Attacker.Bits, expected.Bits, sizeof expected.Bits), 0);
    // "none" is an armour kind with a bit of its own; it doesn't mean an empty mask.
    EXPECT_EQ(regen.Receiver, 1 << int(TArmorKind::None));

    // Four playable copies of one positional sound, in the [SFX] group.
    for (const TSoundSet& set : {hit, click, regen}) {
        EXPECT_TRUE(GlobalSounds[set.Variants[0].Sound].Is3D);
        for (int v = 0; v < SoundSetVariantCount; v++) {
            const int32_t id = set.Variants[v].Sound;
            ASSERT_GT(id, 0);
            EXPECT_EQ(set.Variants[v].TimeStamp, 0);
            EXPECT_EQ(GlobalSounds[id].Group, SoundGroupSfx);
            // Compares each copy with the ones before it, so that all pairs are covered: copy 2 is
            // checked against 0 and 1. Copies sharing a number would not be separate sounds.
            for (int w = 0; w < v; w++)
                EXPECT_NE(id, set.Variants[w].Sound);
        }
    }
}

// Fields are parted by "_", as in fall, sword, stone, 250. Inside the fourth field other
// characters are skipped, so "12x5" reads as 125, and a fifth field such as "extra" is left out. A
// missing or empty field gives 0, leading zeros don't matter, and a number too large for the type
// stops at INT_MAX.
TEST(SoundLibraryNames, FallDelayIsTheFourthFieldsDigits)
{
    const struct {
        const char* Name;
        int32_t Delay;
    } cases[] = {
        {"fall_sword_stone_250.wav", 250},  {"fall_sword_soil_.wav", 0},          {"fall_sword_soil.wav", 0},
        {"fall_axe_stone_12x5.wav", 125},   {"fall_mace_stone_80_extra.wav", 80}, {"fall_bow_soil_99999999999.wav", INT_MAX},
        {"fall_staff_stone_0040.WAV", 40},  {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FallDelayFromName(c.Name), c.Delay) << c.Name;
}

namespace {

// Stands in for the spell table with two entries. Fireball gets a file in the test and Frost gets
// none, which covers both outcomes.
class TFakeEffectSounds : public TBattleEffectSounds {
public:
    int32_t Count() const override { return 2; }
    std::string Name(int32_t index) const override { return index == 0 ? "Fireball" : "Frost"; }
    void SetSound(int32_t index, int32_t soundSet) override { Sounds[index] = soundSet; }
    // 0 is a valid set index, so -1 marks an entry that the loader never reached.
    int32_t Sounds[2] = {-1, -1};
};

} // namespace

// Loads everything that is found by file name instead of by ini key. One kind of each is present
// and others are left out, to show when a missing file gives a silent set and when it gives no
// element at all.
TEST_F(SoundLibraryTest, VoicesFallsStepsAndSpellsFromTheirFolders)
{
    WriteInterfaceSounds();
    Folder.WriteProgramFile("UI/point.wav", "RIFF but not a wave file"); // broken: stays 0
    // Upper and lower case are mixed on purpose in the bow's name. "other.wav" has neither voice
    // prefix and must not turn into a voice.
    for (const char* file :
         {"SFX/fall_sword_soil_300.wav", "SFX/fall_sword_stone_250.wav", "SFX/Fall_Bow_Stone_120.WAV",
          "SFX/fall_robe_soil_40.wav", "SFX/fall_heavyarmor_stone_.wav", "Voices/death_Knight.wav",
          "Voices/death_Knight_var.wav", "Voices/hurt_Knight.wav", "Voices/other.wav",
          "SFX/steps/footstep_metal_stone1.wav", "SFX/steps/shirt_foley2.wav", "VFX/m_Fireball.wav"})
        Folder.WriteProgramFile(file, ShortToneWav());
    TFakeEffectSounds effects;
    // Has to be set before the load, which writes the set indexes back through it.
    SoundState.BattleEffectSounds = &effects;
    LoadSoundLibrary(); // no Sounds.ini: made empty

    // The interface sounds, in their order, static and not positional.
    int32_t previous = 0;
    // The numbers must rise along the table, which shows both the loading order and that no two
    // entries share a sound. The broken file is passed over without breaking the sequence.
    for (const TInterfaceSound& sound : InterfaceSounds) {
        SCOPED_TRACE(sound.File);
        if (sound.Id == &SoundState.Library.Screen.Point) {
            EXPECT_EQ(*sound.Id, 0);
            continue;
        }
        ASSERT_GT(*sound.Id, previous);
        previous = *sound.Id;
        EXPECT_EQ(GlobalSounds[*sound.Id].Group, SoundGroupInterface);
        EXPECT_FALSE(GlobalSounds[*sound.Id].Is3D);
        EXPECT_FALSE(GlobalSounds[*sound.Id].Streamed);
    }
    EXPECT_EQ(SoundState.Library.Playlist.size(), 100u);

    // Reads through at(), so an index outside the list throws and fails the test instead of
    // reading past the end.
    auto setOf = [](int32_t index) -> const TSoundSet& { return SoundState.Library.SfxList.at(static_cast<size_t>(index)); };
    auto group = [&](int32_t index) { return GlobalSounds[setOf(index).Variants[0].Sound].Group; };

    // "death_Knight" and "death_Knight_var" make one voice named Knight with two sets, not two
    // voices.
    ASSERT_EQ(SoundState.Library.DeathVoices.size(), 1u);
    EXPECT_EQ(SoundState.Library.DeathVoices[0].Name, "Knight");
    EXPECT_EQ(setOf(SoundState.Library.DeathVoices[0].Set).Delay, VoiceDelay);
    EXPECT_EQ(group(SoundState.Library.DeathVoices[0].Set), SoundGroupVoices);
    EXPECT_GT(setOf(SoundState.Library.DeathVoices[0].VariantSet).Variants[0].Sound, 0);
    ASSERT_EQ(SoundState.Library.HurtVoices.size(), 1u);
    EXPECT_GT(setOf(SoundState.Library.HurtVoices[0].Set).Variants[0].Sound, 0);
    EXPECT_EQ(setOf(SoundState.Library.HurtVoices[0].VariantSet).Variants[0].Sound, 0); // no "_var" file: a silent set

    // Sword: the soil file lists first, the stone file decides the delay.
    const auto& sword = SoundState.Library.WeaponFallSounds[bSword - FallWeaponFirst];
    ASSERT_EQ(sword.size(), 1u);
    EXPECT_EQ(sword[0].Delay, 250);
    // Each ground's set keeps the delay from its own file name: 300 for soil, 250 for stone. Only
    // the element's common delay has to choose between them.
    EXPECT_EQ(setOf(sword[0].SoilSet).Delay, 300);
    EXPECT_EQ(setOf(sword[0].StoneSet).Delay, 250);
    EXPECT_EQ(group(sword[0].StoneSet), SoundGroupFalls);
    // A single stone file is enough for an element, and its name is matched in any case.
    const auto& bow = SoundState.Library.WeaponFallSounds[bBow - FallWeaponFirst];
    ASSERT_EQ(bow.size(), 1u);
    EXPECT_EQ(bow[0].Delay, 120);
    EXPECT_GT(setOf(bow[0].StoneSet).Variants[0].Sound, 0);
    // The sword's files must not count for the long sword; a kind with no files of its own has an
    // empty list.
    EXPECT_TRUE(SoundState.Library.WeaponFallSounds[bLongSword - FallWeaponFirst].empty());
    EXPECT_TRUE(SoundState.Library.WeaponFallSounds[bBook5 - FallWeaponFirst].empty());
    // Armour falls carry no delay.
    const auto& robe = SoundState.Library.ArmorFallSounds[int(TArmorKind::Robe) - FallArmorFirst];
    ASSERT_EQ(robe.size(), 1u);
    // The file name says 40, but for armour the number is ignored in both the element and its set.
    EXPECT_EQ(robe[0].Delay, 0);
    EXPECT_EQ(setOf(robe[0].SoilSet).Delay, 0);
    EXPECT_EQ(group(robe[0].SoilSet), SoundGroupFalls);
    // "fall_heavyarmor_stone_.wav" has an empty delay field and is still accepted.
    EXPECT_EQ(SoundState.Library.ArmorFallSounds[int(TArmorKind::HeavyArmor) - FallArmorFirst].size(), 1u);
    EXPECT_TRUE(SoundState.Library.ArmorFallSounds[int(TArmorKind::LightArmor) - FallArmorFirst].empty());

    // Steps: every kind has its element; soft steps for all but heavy armour.
    for (const auto& list : SoundState.Library.ArmorStepSounds)
        ASSERT_EQ(list.size(), 1u);
    // The one metal step file goes to heavy armour as Stone1; Stone2 has no file, so its set
    // exists but is silent.
    const TStepSounds& heavy = SoundState.Library.ArmorStepSounds[int(TArmorKind::HeavyArmor) - FallArmorFirst][0];
    EXPECT_GT(setOf(heavy.Stone1).Variants[0].Sound, 0);
    EXPECT_EQ(group(heavy.Stone1), SoundGroupSteps);
    EXPECT_EQ(setOf(heavy.Stone2).Variants[0].Sound, 0);
    // The robe has no part in the metal steps, but takes "shirt_foley2" as its Foley2.
    const TStepSounds& robeSteps = SoundState.Library.ArmorStepSounds[int(TArmorKind::Robe) - FallArmorFirst][0];
    EXPECT_EQ(setOf(robeSteps.Stone1).Variants[0].Sound, 0);
    EXPECT_GT(setOf(robeSteps.Foley2).Variants[0].Sound, 0);

    // Spell effects: each entry's sound field is its set.
    ASSERT_GE(effects.Sounds[0], 0);
    EXPECT_EQ(group(effects.Sounds[0]), SoundGroupSpells);
    ASSERT_GE(effects.Sounds[1], 0);
    EXPECT_EQ(setOf(effects.Sounds[1]).Variants[0].Sound, 0);
    // Frost is the last effect and still receives a silent set. Its index being the last in
    // SfxList shows that spells are loaded after all other sets.
    EXPECT_EQ(effects.Sounds[1], static_cast<int32_t>(SoundState.Library.SfxList.size()) - 1);
}

// Files and ini are valid, so the only thing that keeps the library empty is the MusicEnabled
// switch, which SetUp had turned on.
TEST_F(SoundLibraryTest, MusicOffLoadsAndPlaysNothing)
{
    WriteInterfaceSounds();
    Folder.WriteProgramFile("Battle.ogg", OggTrack(300));
    Folder.WriteProgramFile("Sounds.ini", "[Music]\n00=Battle.ogg,map\n");
    KitState.MusicEnabled = 0;
    // Applying volumes must work with the switch off and nothing loaded.
    ApplySoundVolumes(1000, 500);
    LoadSoundLibrary();
    for (const TInterfaceSound& sound : InterfaceSounds)
        EXPECT_EQ(*sound.Id, 0) << sound.File;
    EXPECT_TRUE(SoundState.Library.Playlist.empty());
    EXPECT_TRUE(SoundState.Library.SfxList.empty());
    for (const auto& list : SoundState.Library.ArmorStepSounds)
        EXPECT_TRUE(list.empty());
    Sound_Play(SoundState.Library.Screen.BtnClick, true, false); // id 0: nothing

    // Filled by hand because the loader left the playlist empty. Otherwise the calls below could
    // do nothing simply for want of a track.
    FillBattlePlaylist();
    PlayRandomMusic(mkBattle, 0);
    PlayMusicTrack(3, 0);
    // Kind, place and tag match the filled slots, so a refusal can't come from a failed search.
    PlayBuildingMusic(mkBattle, 0, 0);
    CrossFadeMusicTo(1234);
    EXPECT_EQ(KitState.CurrentMusic, 0);
    EXPECT_EQ(SoundState.CurrentMusicTrack, 0);
    // -1 means that no building music plays.
    EXPECT_EQ(SoundState.BuildingMusic, -1);
    EXPECT_TRUE(QueuedFades().empty());
}

// A draw that gives the current track or a wrong kind is refused and repeated. After 500 refused
// draws the next one is taken whatever it is, which keeps the search from running forever when no
// slot fits.
TEST_F(SoundLibraryTest, RandomMusicRefusesTheCurrentTrackAndTakesThe501stDraw)
{
    FillBattlePlaylist();
    SoundState.Library.Playlist[5] = {mkMap, 0, MusicTagAny, 555, 60000}; // the only map track, and it plays
    SoundState.CurrentMusicTrack = 5;
    KitState.CurrentMusic = 555;
    SetRandomizeSeedSource(MusicTestSeed);

    // Repeats the draws with the same seed that PlayRandomMusic will get. RandomInt(99) gives 0 to
    // 98, so the order and the number of calls must match the function's exactly; an extra draw
    // there would change the expected slot.
    SetRandomSeed(MusicTestSeed());
    int32_t expected = 0;
    bool sawFive = false;
    for (int draw = 1; draw <= 501; draw++) {
        expected = RandomInt(99);
        sawFive = sawFive || expected == 5;
    }
    // If slot 5 never came up among the draws, the test would not show that the playing track is
    // refused.
    ASSERT_TRUE(sawFive) << "the seed must draw the current track at least once";

    const int32_t now = GetFrameTime(false);
    PlayRandomMusic(mkMap, 10000000);
    EXPECT_EQ(SoundState.CurrentMusicTrack, expected);
    EXPECT_EQ(KitState.CurrentMusic, 1000 + expected);
    // A duration other than 0 decides when the next change is due, in place of the track's length.
    EXPECT_EQ(KitState.NextMusicChange, now + 10000000);
    // A change is a cross-fade: the old track goes down and the new one comes up over the same two
    // seconds, queued in that order.
    const std::vector<TQueuedFade> fades = {{555, 1000, 0, 2000}, {1000 + expected, 0, 1000, 2000}};
    EXPECT_EQ(QueuedFades(), fades);
}

// Day music runs from minute 406 up to and including 1209, which is 6:46 to 20:09; the rest of the
// day is night. The cases stand on both sides of each border.
TEST_F(SoundLibraryTest, RandomMusicFollowsTheTimeOfDay)
{
    FillBattlePlaylist();
    SoundState.Library.Playlist[10] = {mkMap, 0, MusicTagDay, 610, 50000};
    SoundState.Library.Playlist[20] = {mkMap, 0, MusicTagNight, 620, 40000};
    // Draws end at 98, so slot 99 can't be reached although its kind and tag would fit.
    SoundState.Library.Playlist[99] = {mkMap, 0, MusicTagAny, 699, 40000}; // never drawn
    SetRandomizeSeedSource(MusicTestSeed);
    const struct {
        int64_t Minute;
        int32_t Slot;
    } cases[] = {{405, 20}, {406, 10}, {1209, 10}, {1210, 20}, {0, 20}, {1439, 20}, {720 + 1440 * 3, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE("minute " + std::to_string(c.Minute));
        // The clock has 10000 units to a minute. Adding 5000 puts it in the middle of the minute:
        // 406 becomes 4065000.
        GameClock = c.Minute * 10000 + 5000;
        // Two cases in a row expect the same slot, which would be refused as the current track.
        // Slot 0 is a battle track and so never a right answer here.
        SoundState.CurrentMusicTrack = 0;
        const int32_t now = GetFrameTime(false);
        PlayRandomMusic(mkMap, 0);
        ASSERT_EQ(SoundState.CurrentMusicTrack, c.Slot);
        // The next track is due shortly before this one ends.
        const int32_t length = SoundState.Library.Playlist[static_cast<size_t>(c.Slot)].Length;
        // With a duration of 0 the change falls within the last ten seconds of the track: for
        // 40000 ms, more than 30000 and at most 40000 from now.
        EXPECT_LE(KitState.NextMusicChange, now + length);
        EXPECT_GT(KitState.NextMusicChange, now + length - 10000);
    }
}

// Building music plays over the map's music instead of replacing it: CurrentMusic keeps its number
// and is only turned down, so that StopBuildingMusic can bring it back. PlayMusicTrack, in
// contrast, changes the current track.
TEST_F(SoundLibraryTest, GivenTrackAndBuildingMusic)
{
    FillBattlePlaylist();
    SoundState.Library.Playlist[3] = {mkBuilding, 6, MusicTagDay, 303, 30000};
    SoundState.Library.Playlist[4] = {mkBuilding, 6, MusicTagAny, 304, 30000};
    SoundState.Library.Playlist[8] = {mkBuilding, 6, MusicTagAny, 308, 30000}; // a later duplicate never wins
    // Any number not used by the playlist will do; it only has to be recognised in the fades.
    KitState.CurrentMusic = 77;

    // Nothing to stop: nothing happens.
    StopBuildingMusic();
    EXPECT_TRUE(QueuedFades().empty());
    // No slot for the place or the tag: the music stays.
    PlayBuildingMusic(mkBuilding, 5, MusicTagAny);
    // Slots 4 and 8 have the tag MusicTagAny, but that doesn't make them match a request for
    // night.
    PlayBuildingMusic(mkBuilding, 6, MusicTagNight);
    EXPECT_TRUE(QueuedFades().empty());
    EXPECT_EQ(SoundState.BuildingMusic, -1);

    // Slot 3 comes first and fits kind and place, but its day tag doesn't match, so the search
    // goes on to slot 4.
    PlayBuildingMusic(mkBuilding, 6, MusicTagAny); // tag 0 matches only 0
    EXPECT_EQ(SoundState.BuildingMusic, 304);
    EXPECT_EQ(KitState.CurrentMusic, 77);
    // The building's track rises to full volume while the current one drops to 333, a third of it.
    std::vector<TQueuedFade> fades = {{304, 0, 1000, 2000}, {77, 1000, 333, 2000}};
    EXPECT_EQ(QueuedFades(), fades);

    StopBuildingMusic();
    // No fade has been run yet, so the first two are still queued and the new pair follows them.
    // The current music climbs from 333, where the earlier fade would leave it.
    fades.push_back({304, 1000, 0, 2000});
    fades.push_back({77, 333, 1000, 2000});
    EXPECT_EQ(QueuedFades(), fades);
    EXPECT_EQ(SoundState.BuildingMusic, -1);

    const int32_t now = GetFrameTime(false);
    PlayMusicTrack(3, 0);
    EXPECT_EQ(SoundState.CurrentMusicTrack, 3);
    EXPECT_EQ(KitState.CurrentMusic, 303);
    // A duration of 0 stands for the track's own length, here 30000 ms; the next call gives 1234
    // and gets exactly that.
    EXPECT_EQ(KitState.NextMusicChange, now + 30000);
    PlayMusicTrack(4, 1234);
    EXPECT_EQ(KitState.NextMusicChange, now + 1234);
}

TEST_F(SoundLibraryTest, VolumesSpreadOverTheGroups)
{
    // Groups are numbered from 1, so the arrays have one element more and index 0 stays unused.
    int32_t ids[SoundGroupCount + 1] = {};
    Folder.WriteProgramFile("tone.wav", ShortToneWav());
    // The same file is loaded once per group, so the volumes can differ only because of the group.
    for (int32_t group = 1; group <= SoundGroupCount; group++)
        ASSERT_GT(WAV_LoadSound(MusicFolder + "tone.wav", ids[group], group, false), 0);
    ApplySoundVolumes(1000, 500);
    const int32_t expected[SoundGroupCount + 1] = {0, 1000, 700, 500, 250, 500, 400, 450, 350, 500, 450};
    for (int32_t group = 1; group <= SoundGroupCount; group++) {
        EXPECT_EQ(GlobalSounds[ids[group]].GroupVolume, expected[group]) << "group " << group;
        // Applying volumes changes the group's share only; the sound's own volume stays at full.
        EXPECT_EQ(GlobalSounds[ids[group]].Volume, 1000) << "group " << group;
    }

    // The library's sounds, loaded after the volumes were applied, take them.
    WriteInterfaceSounds();
    // Must come before the load, to show that new sounds pick up volumes that are already set.
    ApplySoundVolumes(800, 600);
    LoadSoundLibrary();
    ASSERT_GT(SoundState.Library.Screen.BtnClick, 0);
    // The interface group takes nine tenths of the second volume: 540 of 600 here, and 450 of 500
    // above.
    EXPECT_EQ(GlobalSounds[SoundState.Library.Screen.BtnClick].GroupVolume, 540);
    EXPECT_EQ(GlobalSounds[SoundState.Library.Screen.BtnClick].Volume, 1000);
}
