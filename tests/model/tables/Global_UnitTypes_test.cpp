/*
 * Checks how LoadUnitTypes turns the sections of Config/Units.Ini into records of the global
 * UnitTypes table, and how AddUnitTypes appends a second table to it. The tests write small ini
 * files through the fixture, load them and compare the globals the loader fills, such as
 * UnitTypeCount, UnitTypeNames and MissingUpgradeTargets. Sections become types in file order
 * starting at 1, so entry i of a zero-based expectation list belongs to type i + 1. Upgrade
 * targets are matched by tag across the whole table, and portraits end up as sprites in Render.
 * The files must be written, and the language chosen, before the load that is to see them.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/tables/Global.h"
#include "tests/model/ModelTestSupport.h"

using UnitTypesTest = TTableTest;

// Each section gives the same text to two keys, Hits and Will, so one expected row is checked in
// two places of the stat arrays.
TEST_F(UnitTypesTest, StatsWithGrowthAndTenths)
{
    // Value is written as "base, growth". The growth is split into a whole part and a count of
    // tenths, so "120, 3.5" is expected as 120, 3 and 5.
    struct Row {
        const char* Value;
        int Base, Growth, Tenths;
    };
    // Ties in the tenths go to the even digit: 1.25 gives 2 and 1.35 gives 4. For -0.5 the whole
    // part is 0, so the sign survives only in the tenths, as -5. Quotes let a decimal comma
    // through, which makes "0,3" a growth of 3 tenths instead of a third list entry. Text that is
    // no number counts as 0.
    const Row rows[] = {
        {"120, 3.5", 120, 3, 5},
        {"40", 40, 0, 0},
        {"10, 1.25", 10, 1, 2},
        {"10, 1.35", 10, 1, 4},
        {"10, -0.5", 10, 0, -5},
        {"7, 2.7", 7, 2, 7},
        {"5, \"0,3\"", 5, 0, 3},
        {"", 0, 0, 0},
        {"x, y", 0, 0, 0},
        // A gain beyond the 16-bit fields stops at their ends.
        {"10, 99999.5", 10, 32767, 5},
        {"10, -70000", 10, -32768, 0},
        {"10, 1e+40", 10, 32767, 0},
    };
    std::string text;
    // The sections all carry the name [T]. The count checked below equals the number of rows, so
    // sections with a repeated name must stay separate types and not be merged.
    for (const Row& row : rows)
        text += std::string("[T]\r\nHits=") + row.Value + "\r\nWill=" + row.Value + "\r\n";
    Write("Config/Units.Ini", text);
    LoadUnitTypes();
    // An assertion rather than an expectation: with a wrong count the rows and the types would no
    // longer line up, and the comparisons below would mean nothing.
    ASSERT_EQ(UnitTypeCount, static_cast<int>(std::size(rows)));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].Value);
        const TPersonage& t = UnitTypes[static_cast<int>(i) + 1];
        // The two written keys fill places 1 and 8 of the stat arrays. Place 2 has no key in the
        // section and must stay 0, which shows that a value doesn't spill into its neighbour.
        for (int p : {1, 8}) {
            EXPECT_EQ(t.BaseStats[p], rows[i].Base);
            EXPECT_EQ(t.StatGrowth[p], rows[i].Growth);
            EXPECT_EQ(t.StatGrowthTenths[p], rows[i].Tenths);
        }
        EXPECT_EQ(t.BaseStats[2], 0);
    }
}

// The LevelUp word decides both the attack mode and the magic school. An empty or unknown word
// falls back to mode 4, the same as "Fight", and leaves the school at 0.
TEST_F(UnitTypesTest, AttackModeFromLevelUp)
{
    struct Row {
        const char* LevelUp;
        int AttackMode, School;
    };
    // The Magic words share mode 16 and differ only in the school: MagicAlchemy gives 1,
    // MagicThaumaturgy 2, MagicNecromancy 6 and MagicGhost 8. "Sing" stands for a word the loader
    // doesn't know.
    const Row rows[] = {{"Fight", 4, 0},       {"Shoot", 13, 0}, {"MagicAlchemy", 16, 1}, {"MagicNecromancy", 16, 6},
                        {"MagicGhost", 16, 8}, {"", 4, 0},       {"Sing", 4, 0},          {"MagicThaumaturgy", 16, 2}};
    std::string text;
    for (const Row& row : rows)
        text += std::string("[T]\r\nLevelUp=") + row.LevelUp + "\r\n";
    Write("Config/Units.Ini", text);
    LoadUnitTypes();
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].LevelUp);
        const TPersonage& t = UnitTypes[static_cast<int>(i) + 1];
        EXPECT_EQ(t.AttackMode, rows[i].AttackMode);
        EXPECT_EQ(t.MagicSchool, rows[i].School);
    }
}

// One section sets nearly every key, so a key that is read into the wrong field, or not at all,
// shows up here. Two short sections after it cover the strength multiplier.
TEST_F(UnitTypesTest, Fields)
{
    // Some values are chosen to be refused or cut: the name of 45 letters is longer than the
    // record's text fields, Banjo is no weapon class, Nonsense is no bonus, and the bonus list has
    // an empty entry in the middle.
    Write("Config/Units.Ini",
          "[Knight]\r\nName=" + std::string(45, 'K') +
              "\r\nFileName=Knight01\r\nTagName=knight\r\n"
              "VoiceTag=Voice_Knight\r\nUsed=Yes\r\nLevel=3\r\nEquipmentType=2\r\nNature=People\r\nKind=Hero\r\n"
              "Sex=Female\r\nImportantNPC=Yes\r\nLevelUpName=Leader\r\nGarrisonUnit=guCaptain\r\nArmor=HeavyArmor\r\n"
              "Shield=Pavise\r\nAlignment=MaxGood\r\nWeapon=Sword,Lance,Banjo\r\nHorse=Yes\r\nDagger=Yes\r\n"
              "Cost=250\r\nStrength=90\r\nStartExpirience=100\r\nLevelMultipler=150\r\nReplaceHead=262\r\n"
              "UseAllWeapon=Yes\r\nUseAllDefence=Yes\r\nUseQuiver=Yes\r\nEquipRightHand=3, 9\r\nEquipLeftHand=5\r\n"
              "EquipHelmet=7\r\nEquipArmor=8\r\nBonus=bSword,,Fearless,Nonsense\r\nBonusAdd=tCommander\r\n"
              "Surrender=30\r\nSortGroup=Heroes\r\n"
              "[Plain]\r\nStrengthMultipler=0\r\n"
              "[Scaled]\r\nStrengthMultipler=120\r\n");
    LoadUnitTypes();
    ASSERT_EQ(UnitTypeCount, 3);
    const TPersonage& t = UnitTypes[1];
    // A template carries its own index both as UnitType and as BaseType, so a record copied from
    // it can still be traced to its table entry.
    EXPECT_EQ(t.UnitType, 1);
    EXPECT_EQ(t.BaseType, 1);
    EXPECT_EQ(t.MapModelIndex, -1);
    EXPECT_EQ(t.ArenaModelIndex, -1);
    // The same 45 letters are kept at three lengths: 40 in Name, 20 in TypeName and all 45 in
    // UnitTypeNames. Text that must not be cut has to come from UnitTypeNames.
    EXPECT_EQ(t.Name.Str(), std::string(40, 'K'));
    EXPECT_EQ(t.TypeName.Str(), std::string(20, 'K'));
    EXPECT_EQ(Utf8(UnitTypeNames[1].Name), std::string(45, 'K'));
    EXPECT_EQ(t.FileName.Str(), "Knight01");
    EXPECT_EQ(t.TagName.Str(), "knight");
    EXPECT_EQ(t.VoiceTag.Str(), "Voice_Knight");
    EXPECT_EQ(t.Used, 1);
    EXPECT_EQ(t.Level, 3);
    EXPECT_EQ(t.EquipmentType, 2);
    EXPECT_EQ(t.Nature, static_cast<uint8_t>(TPersNature::People));
    EXPECT_EQ(t.Kind, static_cast<uint8_t>(TPersNature::Hero));
    EXPECT_EQ(t.Sex, static_cast<uint8_t>(TSex::Female));
    EXPECT_EQ(t.ImportantNPC, 1);
    EXPECT_EQ(t.LevelUpName, static_cast<uint8_t>(TPersNature::Leader));
    EXPECT_EQ(t.GarrisonUnit, static_cast<uint8_t>(TGarrisonUpgrade::guCaptain));
    EXPECT_EQ(t.Armor, static_cast<uint8_t>(TArmorKind::HeavyArmor));
    EXPECT_EQ(t.Shield, static_cast<uint8_t>(TShieldKind::Pavise));
    EXPECT_EQ(t.Alignment, static_cast<uint8_t>(TAlignment::MaxGood));
    EXPECT_EQ(t.Weapon[1], static_cast<uint8_t>(TWeaponClass::Sword));
    EXPECT_EQ(t.Weapon[2], static_cast<uint8_t>(TWeaponClass::Lance));
    // The unknown third weapon becomes 0 and doesn't disturb the two before it.
    EXPECT_EQ(t.Weapon[3], 0);
    EXPECT_EQ(t.Horse, 1);
    EXPECT_EQ(t.Dagger, 1);
    EXPECT_EQ(t.Cost, 250);
    EXPECT_EQ(t.Strength, 90);
    // The Knight section has no StrengthMultipler key, and 100 is the value such a type gets.
    EXPECT_EQ(t.StrengthMultipler, 100);
    EXPECT_EQ(t.StartExpirience, 100);
    EXPECT_EQ(t.LevelMultipler, 150);
    EXPECT_EQ(t.ReplaceHead, 262);
    EXPECT_EQ(t.UseAllWeapon, 1);
    EXPECT_EQ(t.UseAllDefence, 1);
    EXPECT_EQ(t.UseQuiver, 1);
    // Places 1 to 4 come from the right hand, left hand, helmet and armor keys in that order. Of
    // "3, 9" the first number is taken, and the 9 doesn't move on into a later place.
    EXPECT_EQ(t.DefaultItems[1], 3);
    EXPECT_EQ(t.DefaultItems[2], 5);
    EXPECT_EQ(t.DefaultItems[3], 7);
    EXPECT_EQ(t.DefaultItems[4], 8);
    EXPECT_EQ(t.DefaultItems[5], 0);
    EXPECT_EQ(t.Bonus[1], bSword);
    // An empty entry keeps its position in the list, so Fearless stays third instead of closing up
    // to second. The unknown fourth name ends as NoBonus too.
    EXPECT_EQ(t.Bonus[2], NoBonus);
    EXPECT_EQ(t.Bonus[3], Fearless);
    EXPECT_EQ(t.Bonus[4], NoBonus);
    EXPECT_EQ(t.BonusAdd[1], tCommander);
    EXPECT_EQ(t.Surrender, 30);
    EXPECT_EQ(t.SortGroup, static_cast<uint8_t>(TSortGroup::Heroes));
    // Neither the wound limit nor the model scale is set in the section, so 4 and 100 are the
    // loader's own defaults.
    EXPECT_EQ(t.WoundLimit, 4);
    EXPECT_EQ(t.ModelSettings.Scale, 100);
    // Pins the length of the type part of the record. A changed layout that alters this length
    // fails here, before code relying on the old length can misread records.
    EXPECT_EQ(PersonageTypePartLength, 624);
    // An explicit 0 is treated like a missing key and becomes 100, while 120 is kept as written.
    EXPECT_EQ(UnitTypes[2].StrengthMultipler, 100);
    EXPECT_EQ(UnitTypes[3].StrengthMultipler, 120);
    // The state part of a template stays zero but for what the loader sets.
    EXPECT_EQ(t.Hits, 0);
    EXPECT_EQ(t.Experience, 0);
}

// A NextUnit key holds a tag, and the loader turns it into a type index. Recruit names types that
// stand after it in the file, so the targets can't be settled until all sections have been read.
TEST_F(UnitTypesTest, UpgradeTargetsAndTags)
{
    // The second section asks for "Spear" while its tag is "spear", so it finds no target, not
    // even itself. Two sections share the tag "bow" to show which of them wins.
    Write("Config/Units.Ini", "[Recruit]\r\nTagName=recruit\r\nNextUnit1=spear\r\nNextUnit2=bow\r\nNextUnit3=nobody\r\n"
                              "[Spear]\r\nTagName=spear\r\nNextUnit1=Spear\r\n"
                              "[Bow]\r\nTagName=bow\r\n"
                              "[Untagged]\r\nNextUnit1=\r\n"
                              "[Bow again]\r\nTagName=bow\r\n");
    LoadUnitTypes();
    EXPECT_EQ(UnitTypes[1].NextUnit[1], 2); // a type later in the file
    EXPECT_EQ(UnitTypes[1].NextUnit[2], 5); // the later of two with one tag
    EXPECT_EQ(UnitTypes[1].NextUnit[3], 0);
    EXPECT_EQ(UnitTypes[2].NextUnit[1], 0); // tags are case-sensitive
    EXPECT_EQ(UnitTypes[4].NextUnit[1], 0);
    EXPECT_EQ(FindUnitTypeByName("bow"), 5);
    // Type 4 has no tag, yet an empty search must not find it. An empty name means no type, and 0
    // is the answer for that.
    EXPECT_EQ(FindUnitTypeByName(""), 0);
    EXPECT_EQ(FindUnitTypeByName("BOW"), 0);
    // The targets no type answers to are named for the start's refusal (an
    // empty key names none).
    EXPECT_EQ(MissingUpgradeTargets,
              (TStringArray{"nobody (NextUnit3 of type 1 [Recruit])", "Spear (NextUnit1 of type 2 [Spear])"}));
    // The second load has no unmatched targets and must leave the list empty, so the names
    // collected by the first load can't be carried over.
    Write("Config/Units.Ini", "[Bow]\r\nTagName=bow\r\n");
    LoadUnitTypes();
    EXPECT_TRUE(MissingUpgradeTargets.empty());
}

// A unit table added to the loaded one brings the types whose tags are new,
// their upgrade targets found among all types; a full table takes what fits
// and says so.
TEST_F(UnitTypesTest, AnAddedTableBringsOnlyNewTags)
{
    Write("Config/Units.Ini", "[Recruit]\r\nTagName=recruit\r\nLevel=1\r\n[Bow]\r\nTagName=bow\r\n");
    LoadUnitTypes();
    // Only two of the four sections come in: "recruit" is a tag already loaded, and a section
    // without a tag is passed over as well. Shade then becomes type 3 and Wraith type 4, directly
    // after the two loaded types.
    Write("Extra.ini", "[Recruit again]\r\nTagName=recruit\r\nLevel=7\r\n"
                       "[Untagged]\r\nLevel=3\r\n"
                       "[Shade]\r\nTagName=shade\r\nLevel=2\r\nNextUnit1=wraith\r\nNextUnit2=bow\r\n"
                       "[Wraith]\r\nTagName=wraith\r\nLevel=4\r\n");
    std::string error;
    ASSERT_TRUE(AddUnitTypes(Game("Extra.ini"), error)) << error;
    ASSERT_EQ(UnitTypeCount, 4);
    EXPECT_EQ(UnitTypes[1].Level, 1); // the loaded type stays
    EXPECT_EQ(FindUnitTypeByName("shade"), 3);
    EXPECT_EQ(UnitTypes[3].Level, 2);
    EXPECT_EQ(UnitTypes[3].UnitType, 3);
    // One target stands later in the added file and the other in the table loaded first, so the
    // search has to cover both.
    EXPECT_EQ(UnitTypes[3].NextUnit[1], 4);
    EXPECT_EQ(UnitTypes[3].NextUnit[2], 2);
    // Read again, nothing is new.
    ASSERT_TRUE(AddUnitTypes(Game("Extra.ini"), error)) << error;
    EXPECT_EQ(UnitTypeCount, 4);

    // A file that can't be found is reported through the return value and the error text.
    EXPECT_FALSE(AddUnitTypes(Game("Missing.ini"), error));
    EXPECT_NE(error.find("no unit table"), std::string::npos) << error;

    Write("More.ini", "[Ghoul]\r\nTagName=ghoul\r\n[Lich]\r\nTagName=lich\r\n");
    // The count is raised by hand to leave exactly one free place, which saves writing a table
    // that fills it. Ghoul takes that last place and Lich finds none.
    UnitTypeCount = UnitTypeMax - 1;
    // The result is false although Ghoul was added. A caller can't take false to mean that the
    // table is unchanged.
    EXPECT_FALSE(AddUnitTypes(Game("More.ini"), error));
    EXPECT_EQ(UnitTypeCount, UnitTypeMax);
    EXPECT_EQ(FindUnitTypeByName("ghoul"), UnitTypeMax);
    EXPECT_NE(error.find("[Lich]: no room"), std::string::npos) << error;
    // Loads the ordinary table again, so the count forced up above doesn't outlast this test.
    LoadUnitTypes();
}

// The portrait is found from FileName together with ReplaceHead, and each type gets three sprites:
// a large one with the file, and two smaller ones that are clones of it.
TEST_F(UnitTypesTest, Portraits)
{
    // Folder and letter case in FileName don't matter: Models\dukearmor05 still finds a DukeArmor
    // picture. With the unmatched head 999 the type falls back to DukeArmor01.DDS, and Guard,
    // which has no ReplaceHead, uses its own file name.
    Write("Config/Units.Ini", "[Duke]\r\nFileName=DukeArmor03\r\nReplaceHead=262\r\n"
                              "[Duke2]\r\nFileName=Models\\dukearmor05\r\nReplaceHead=283\r\n"
                              "[Duchess]\r\nFileName=DukeBody\r\nReplaceHead=260\r\n"
                              "[NoHead]\r\nFileName=DukeArmor01\r\nReplaceHead=999\r\n"
                              "[Guard]\r\nFileName=Guard02\r\n"
                              "[Ghost]\r\nFileName=\r\n"
                              "[Lost]\r\nFileName=Nobody\r\n");
    // The list is in type order and serves twice, to create the files and as the expected result
    // for type s at s - 1. The last two are stand-by pictures: NotModel.DDS for an empty FileName
    // and Empty.DDS for a name that has no picture.
    const char* const files[] = {"DukeArmor0103.DDS", "DukeArmor0208.DDS", "DukeBody01.DDS", "DukeArmor01.DDS",
                                 "Guard02.DDS",       "NotModel.DDS",      "Empty.DDS"};
    // The files hold a single letter and no image, so the sizes checked below must be set by the
    // loader and can't be read from the picture.
    for (const char* file : files)
        Write(std::string("Interface/Common/Icons/Personages/") + file, "p");
    LoadUnitTypes();
    const std::string c = InterfaceFolder + "Common\\Icons\\Personages\\";
    for (int s = 1; s <= 7; ++s) {
        SCOPED_TRACE(s);
        const TPersonage& t = UnitTypes[s];
        const auto& large = Render.Sprites[t.Icons[3]];
        EXPECT_EQ(large.File, c + files[s - 1]);
        EXPECT_EQ(large.Width, 230);
        EXPECT_EQ(large.Height, 190);
        const auto& middle = Render.Sprites[t.Icons[2]];
        // The middle and small icons point at the large sprite's index, so the large sprite has to
        // exist before its clones are made.
        EXPECT_EQ(middle.CloneOf, t.Icons[3]);
        EXPECT_EQ(middle.Width, 174);
        EXPECT_EQ(middle.Height, 146);
        EXPECT_EQ(middle.StateKey, 768u);
        const auto& small = Render.Sprites[t.Icons[1]];
        EXPECT_EQ(small.CloneOf, t.Icons[3]);
        EXPECT_EQ(small.Width, 104);
        EXPECT_EQ(small.Height, 88);
        EXPECT_EQ(small.StateValue, 2u);
    }
}

// Names come from the language's own copy of the table where it has the section, and from the main
// table otherwise. The language must be set first, because the names are taken while loading.
TEST_F(UnitTypesTest, NamesInTheCurrentLanguage)
{
    Write("Config/Units.Ini", "[Knight]\r\nName=Knight\r\n[Archer]\r\nName=Archer\r\n");
    Write("Config/Rus/Units.Rus", "[Knight]\r\nName=\xD0\xA0\xD1\x8B\xD1\x86\xD0\xB0\xD1\x80\xD1\x8C\r\n");
    SetGameLanguage("rus");
    LoadUnitTypes();
    // The name is kept in two encodings: UnitTypeNames gives back the 12 bytes of UTF-8, while the
    // record holds the same six letters in one byte each.
    EXPECT_EQ(Utf8(UnitTypeNames[1].Name), "\xD0\xA0\xD1\x8B\xD1\x86\xD0\xB0\xD1\x80\xD1\x8C");
    EXPECT_EQ(UnitTypes[1].Name.Str(), "\xD0\xFB\xF6\xE0\xF0\xFC"); // in code page 1251
    EXPECT_EQ(Utf8(UnitTypeNames[2].Name), "Archer");               // no section in the copy
}

// The two ends of the table's size: no file at all, and one section more than fits.
TEST_F(UnitTypesTest, MissingTableAndCapacity)
{
    LoadUnitTypes();
    EXPECT_EQ(UnitTypeCount, 0);
    std::string text;
    // Writes 256 sections for 255 places. All of them name u256 as their upgrade, which is the
    // very section that gets dropped, so the tag must not resolve.
    for (int i = 1; i <= 256; ++i)
        text += "[U" + std::to_string(i) + "]\r\nTagName=u" + std::to_string(i) + "\r\nNextUnit1=u256\r\n";
    Write("Config/Units.Ini", text);
    LoadUnitTypes();
    EXPECT_EQ(UnitTypeCount, 255);
    EXPECT_EQ(UnitTypes[255].TagName.Str(), "u255");
    EXPECT_EQ(UnitTypes[1].NextUnit[1], 0); // the skipped type can't be an upgrade
    EXPECT_EQ(UnitTypes[-1].UnitType, 0);
    EXPECT_EQ(TableLoadErrors.size(), 1u);
}
