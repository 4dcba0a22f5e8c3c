/*
 * Checks the start-up and file support of the game: folder globals, language state, options and
 * mods, tables with their language copies, the store wrapper, fonts, screenshots and a few start
 * values. A typical test writes small files into a temporary game folder, calls a loader, and
 * compares the globals it filled with the expected ones. Those globals outlive a single load, so
 * tests that go through several setups point the game at a fresh folder for each row and reset the
 * options before loading again. Paths with backslashes are the game's own form; those with forward
 * slashes name the same files on disk.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "model/tables/Global.h"
#include "model/Support.h"
#include "platform/os/OS.h"
#include "platform/store/Store.h"
#include "tests/model/ModelTestSupport.h"

namespace {

// Reads the file in binary so that line ends and image bytes arrive unchanged. A file that cannot
// be opened gives an empty string, just as an empty file does; the screenshot test for refused
// rectangles relies on this.
std::string ReadAll(const std::string& realPath)
{
    std::ifstream in(realPath, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

using SupportTest = TGameFolderTest;

TEST_F(SupportTest, FoldersFollowTheProgramFolder)
{
    // The folder is passed without a closing backslash; GameFolder must gain one, because the
    // other folders are built by appending to it.
    SetGameFolders("\\games\\dm");
    EXPECT_EQ(GameFolder, "\\games\\dm\\");
    EXPECT_EQ(LandscapeShadersFolder, "\\games\\dm\\Landscape\\Shaders\\");
    EXPECT_EQ(WeaponsFolder, "\\games\\dm\\Personages\\Weapons\\");
    EXPECT_EQ(ArenaShadersFolder, "\\games\\dm\\Arenas\\Shaders\\");
    EXPECT_EQ(WindowsFolder, "\\games\\dm\\Interface\\Windows\\");
    EXPECT_EQ(InterfaceShadersFolder, "\\games\\dm\\Interface\\Shaders\\");
    EXPECT_EQ(SavesFolder, "\\games\\dm\\Saves\\");
    EXPECT_EQ(ScenariosFolder, "\\games\\dm\\Scenarios\\");
}

TEST_F(SupportTest, LanguagesCodesSuffixesAndFallbacks)
{
    struct Row {
        const char* Option;
        TLanguage Language;
        const char* Code;
        const char* Suffix;
        TLanguage Fallback;
    };
    // Options match in any letter case, as "Deu" and "BEL" show. An unknown option such as "ger",
    // or an empty one, still selects Rus but leaves the code and suffix empty, which tells it
    // apart from a real "rus". Bel and Ukr fall back to Rus, Rus and Eng to themselves, the
    // remaining languages to Eng.
    const Row rows[] = {
        {"rus", TLanguage::Rus, "RUS", "_Rus", TLanguage::Rus}, {"eng", TLanguage::Eng, "ENG", "_Eng", TLanguage::Eng},
        {"Deu", TLanguage::Deu, "DEU", "_Deu", TLanguage::Eng}, {"fra", TLanguage::Fra, "FRA", "_Fra", TLanguage::Eng},
        {"BEL", TLanguage::Bel, "BEL", "_Bel", TLanguage::Rus}, {"spa", TLanguage::Spa, "SPA", "_Spa", TLanguage::Eng},
        {"por", TLanguage::Por, "POR", "_Por", TLanguage::Eng}, {"pol", TLanguage::Pol, "POL", "_Pol", TLanguage::Eng},
        {"ukr", TLanguage::Ukr, "UKR", "_Ukr", TLanguage::Rus}, {"ger", TLanguage::Rus, "", "", TLanguage::Rus},
        {"", TLanguage::Rus, "", "", TLanguage::Rus},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Option);
        SetGameLanguage(row.Option);
        EXPECT_EQ(CurrentLanguage, row.Language);
        EXPECT_EQ(LanguageCode, row.Code);
        EXPECT_EQ(LanguageSuffix, row.Suffix);
        EXPECT_EQ(FallbackLanguage, row.Fallback);
        // The fonts and the file names read the game's texts in the
        // language's code page from now on.
        EXPECT_EQ(OS_AnsiCodePage(), LanguageCodePage(row.Language));
        EXPECT_EQ(GameCodePage(), LanguageCodePage(row.Language));
    }
    // The same three bytes are read under two languages: they are Cyrillic letters in the Russian
    // code page and accented Latin ones in the Western page. The file name conversion has to
    // follow the switch as well as the wide one.
    SetGameLanguage("rus");
    EXPECT_EQ(OS_AnsiToWide("\xD1\xFD\xF0"), u"Сэр");
    EXPECT_EQ(OS_AnsiToFileName("\xD1\xFD\xF0"), "Сэр");
    SetGameLanguage("eng");
    EXPECT_EQ(OS_AnsiToWide("\xD1\xFD\xF0"), u"Ñýð");
    EXPECT_EQ(OS_AnsiToFileName("\xE0 l'\xE9t\xE9"), "à l'été");
}

TEST_F(SupportTest, GameOptionsAreCopiedToTheUserFolderOnce)
{
    // The list is split at commas and the blanks around a name are trimmed, but an empty entry
    // keeps its place: " Alpha , ,Beta" becomes three names, the middle one empty.
    Write("Options_Game.ini", "[Main]\r\nModName= Alpha , ,Beta\r\nGlobal_Language=eng\r\n");
    Write("Mods/Beta/readme.txt", "b");
    LoadGameOptions(GameFolder + "User\\");
    EXPECT_EQ(UserFolder, GameFolder + "User\\");
    // The blank after the equals sign is part of the search, so the line must have reached the
    // user's copy as written, not rebuilt from the trimmed names.
    EXPECT_NE(ReadAll(Folder.Path() + "User/Options_Game.ini").find("ModName= Alpha"), std::string::npos);
    EXPECT_EQ(ModNames, (TStringArray{"Alpha", "", "Beta"}));
    // Alpha has no folder: the first listed mod on disk is active.
    EXPECT_EQ(ActiveModFolder, "Mods\\Beta\\");

    // A second start reads the user's copy, not the installation's.
    FreeGameOptions();
    // The two files now name different mods, so ModNames alone shows which of them was read.
    Write("User/Options_Game.ini", "[Main]\r\nModName=Beta\r\n");
    Write("Options_Game.ini", "[Main]\r\nModName=Alpha\r\n");
    LoadGameOptions(GameFolder + "User\\");
    EXPECT_EQ(ModNames, TStringArray{"Beta"});
}

// A read-only program folder sends screenshots and records to the user's
// folder, and the line that says so names both folders as the system does.
TEST_F(SupportTest, AReadOnlyProgramFolderIsReportedWithSystemPaths)
{
    // The content of these two files is of no interest; they are there so that both folders exist.
    Write("User/keep", "");
    Write("Program/keep", "");
    // No options are loaded in this test, so UserFolder is set by hand and must be put back for
    // the tests that follow.
    const std::string savedUser = UserFolder;
    UserFolder = GameFolder + "User\\";
    CanWriteProgramFolder = [](const std::string&) { return false; };
    ::testing::internal::CaptureStderr();
    const std::string chosen = ProgramWriteFolder(GameFolder + "Program\\");
    const std::string said = ::testing::internal::GetCapturedStderr();
    CanWriteProgramFolder = OS_CanWriteFolder;
    UserFolder = savedUser;
    EXPECT_EQ(chosen, GameFolder + "User\\");
    // The leading blank in the searched text makes sure the path starts right there in the
    // message, with nothing put in front of it.
    EXPECT_NE(said.find(" " + Folder.Path() + "Program"), std::string::npos) << said;
    EXPECT_NE(said.find(" " + Folder.Path() + "User"), std::string::npos) << said;
    EXPECT_EQ(said.find('\\'), std::string::npos) << said;
}

// Without a ModName the list and the active folder stay empty. ResolveModFile then hands back the
// path it was given even though Map.txt does not exist, while GetConfigFilePath does look at the
// disk and answers a missing file with an empty string.
TEST_F(SupportTest, MissingModNameLeavesPathsUnchanged)
{
    Write("Options_Game.ini", "[Main]\r\nGlobal_Language=eng\r\n");
    Write("Config/Units.Ini", "[A]\r\n");
    LoadGameOptions(GameFolder + "User\\");
    EXPECT_TRUE(ModNames.empty());
    EXPECT_EQ(ActiveModFolder, "");
    EXPECT_EQ(ResolveModFile(Game("Interface\\Windows\\Map.txt")), Game("Interface\\Windows\\Map.txt"));
    EXPECT_EQ(GetConfigFilePath("Units.Ini"), Game("Config\\Units.Ini"));
    EXPECT_EQ(GetConfigFilePath("Missing.Ini"), "");
}

TEST_F(SupportTest, ModResolution)
{
    struct Row {
        const char* Name;
        const char* Mods;               // ModName value
        std::vector<const char*> Files; // files on disk
        const char* Asked;              // ResolveModFile of this (below the game folder)
        const char* Resolved;           // expected (below the game folder)
        const char* Active;             // ActiveModFolder
        const char* Config;             // GetConfigFilePath("Units.Ini"), "" none
    };
    // Two rules differ here. ResolveModFile asks all listed mods and the last one holding the file
    // wins, while the active mod is the first listed one with a folder, and GetConfigFilePath
    // looks only there and then in Config. With "A,B", a readme in A and Units.Ini in B, the first
    // call gives B's file but the second gives the game's own. A path found in a mod comes back in
    // lower case below the mod's name; one found nowhere comes back as asked.
    const Row rows[] = {
        {"both mods have it: the last listed wins",
         "A,B",
         {"Mods/A/Interface/Windows/W.txt", "Mods/B/Interface/Windows/W.txt", "Config/Units.Ini"},
         "Interface\\Windows\\W.txt",
         "Mods\\B\\interface\\windows\\w.txt",
         "Mods\\A\\",
         "Config\\Units.Ini"},
        {"only the first has it",
         "A,B",
         {"Mods/A/Interface/Windows/W.txt", "Mods/B/x.txt", "Config/Units.Ini"},
         "Interface\\Windows\\W.txt",
         "Mods\\A\\interface\\windows\\w.txt",
         "Mods\\A\\",
         "Config\\Units.Ini"},
        {"case of the disk differs",
         "A",
         {"Mods/A/INTERFACE/windows/w.TXT"},
         "Interface\\Windows\\W.txt",
         "Mods\\A\\interface\\windows\\w.txt",
         "Mods\\A\\",
         ""},
        {"no mod has it",
         "A,B",
         {"Mods/A/x.txt", "Mods/B/y.txt"},
         "Interface\\Windows\\W.txt",
         "Interface\\Windows\\W.txt",
         "Mods\\A\\",
         ""},
        {"first mod has no folder",
         "A,B",
         {"Mods/B/Config/Units.Ini", "Config/Units.Ini"},
         "Config\\Units.Ini",
         "Mods\\B\\config\\units.ini",
         "Mods\\B\\",
         "Mods\\B\\Config\\Units.Ini"},
        {"configuration only from the active mod",
         "A,B",
         {"Mods/A/readme.txt", "Mods/B/Config/Units.Ini", "Config/Units.Ini"},
         "Config\\Units.Ini",
         "Mods\\B\\config\\units.ini",
         "Mods\\A\\",
         "Config\\Units.Ini"},
        {"a mod path asks the mods again",
         "A,B",
         {"Mods/B/a/x.txt"},
         "Mods\\A\\x.txt",
         "Mods\\B\\a\\x.txt",
         "Mods\\B\\",
         ""},
        {"names that are paths name no mod",
         "..,.,A/..,B\\..\\..,C",
         {"Config/Units.Ini", "Interface/Windows/W.txt", "Mods/C/x.txt"},
         "Interface\\Windows\\W.txt",
         "Interface\\Windows\\W.txt",
         "Mods\\C\\",
         "Config\\Units.Ini"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // The fixture's TearDown serves as the reset between rows, and the test framework runs it
        // once more after the body, so it has to bear repeated calls. The folders and the render
        // hooks are therefore set again for each row.
        TGameFolderTest::TearDown();
        TTempFolder folder;
        SetGameFolders(folder.ProgramPath());
        SetRenderHooks(&Render);
        for (const char* file : row.Files)
            folder.WriteFile(file, "x");
        folder.WriteFile("Options_Game.ini", std::string("[Main]\r\nModName=") + row.Mods + "\r\n");
        LoadGameOptions(GameFolder + "User\\");
        EXPECT_EQ(ActiveModFolder, row.Active);
        EXPECT_EQ(ResolveModFile(GameFolder + row.Asked), GameFolder + row.Resolved);
        // An empty expectation means that no file is found. It must not be joined to GameFolder,
        // as that would expect the bare game folder instead.
        EXPECT_EQ(GetConfigFilePath("Units.Ini"), row.Config[0] ? GameFolder + row.Config : std::string());
    }
}

// A NUL inside a listed name would cut the folder's path short at "Mods\C"
// and so pass for that mod while every path built from it is cut too.
TEST_F(SupportTest, ModNameWithAControlCharacterNamesNoMod)
{
    TGameFolderTest::TearDown();
    TTempFolder folder;
    SetGameFolders(folder.ProgramPath());
    SetRenderHooks(&Render);
    // The folder exists, so a name cut short to "C" would find it and make the mod active.
    folder.WriteFile("Mods/C/x.txt", "x");
    // The array holds a NUL in the middle, so its length must come from sizeof, less the closing
    // NUL. Built from a plain pointer, the string would end at "ModName=C" and the test would ask
    // for a valid mod.
    const char settings[] = "[Main]\r\nModName=C\0X,C\tX\r\n";
    folder.WriteFile("Options_Game.ini", std::string(settings, sizeof settings - 1));
    LoadGameOptions(GameFolder + "User\\");
    // Both names are emptied, not dropped: the list keeps its two entries.
    EXPECT_EQ(ModNames, (TStringArray{"", ""}));
    EXPECT_EQ(ActiveModFolder, "");
}

TEST_F(SupportTest, LanguageCopyPaths)
{
    struct Row {
        const char* Name;
        std::vector<const char*> Files;
        TLanguage Language;
        bool WithFallback;
        const char* Expected; // below the game folder, "" none
    };
    // The language is passed in, so the current language plays no part. The fall-back is a single
    // step: Ukrainian tries Russian and then gives up, although an English copy is there.
    const Row rows[] = {
        {"German, only English, no fall-back", {"Config/Eng/Bonuses.Eng"}, TLanguage::Deu, false, ""},
        {"German, only English, fall-back",
         {"Config/Eng/Bonuses.Eng"},
         TLanguage::Deu,
         true,
         "Config\\Eng\\Bonuses.Eng"},
        {"German copy present",
         {"Config/Eng/Bonuses.Eng", "Config/Deu/Bonuses.Deu"},
         TLanguage::Deu,
         true,
         "Config\\Deu\\Bonuses.Deu"},
        {"Belarusian falls back to Russian",
         {"Config/Eng/Bonuses.Eng", "Config/Rus/Bonuses.Rus"},
         TLanguage::Bel,
         true,
         "Config\\Rus\\Bonuses.Rus"},
        {"Ukrainian without Russian gets none", {"Config/Eng/Bonuses.Eng"}, TLanguage::Ukr, true, ""},
        {"English has no fall-back of its own", {"Config/Rus/Bonuses.Rus"}, TLanguage::Eng, true, ""},
        {"Russian copy", {"Config/Rus/Bonuses.Rus"}, TLanguage::Rus, false, "Config\\Rus\\Bonuses.Rus"},
        {"active mod's copy first",
         {"Mods/M/Config/Fra/Bonuses.Fra", "Config/Fra/Bonuses.Fra"},
         TLanguage::Fra,
         false,
         "Mods\\M\\Config\\Fra\\Bonuses.Fra"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TTempFolder folder;
        SetGameFolders(folder.ProgramPath());
        for (const char* file : row.Files)
            folder.WriteFile(file, "[A]\r\n");
        FreeGameOptions();
        // Each row lists the mod M, but only the last one creates its folder; in the others no mod
        // is active and the game's own Config is searched.
        folder.WriteFile("Options_Game.ini", "[Main]\r\nModName=M\r\n");
        LoadGameOptions(GameFolder + "User\\");
        const std::string found = GetLanguageConfigPath("Bonuses.Ini", row.Language, row.WithFallback);
        EXPECT_EQ(found, row.Expected[0] ? GameFolder + row.Expected : std::string());
    }
}

TEST_F(SupportTest, OpenTableFilesLoadsEveryPresentCopy)
{
    // No table file exists yet, so opening must fail and leave the caller's pointer null.
    UseMods("");
    TIniFile* table = nullptr;
    EXPECT_FALSE(OpenTableFiles(table, "Bonuses.Ini"));
    EXPECT_EQ(table, nullptr);

    Write("Config/Bonuses.Ini", "[A]\r\nName=Own\r\n");
    Write("Config/Rus/Bonuses.Rus", "[A]\r\nName=Rus\r\n");
    Write("Config/Pol/Bonuses.Pol", "[A]\r\nName=Pol\r\n");
    ASSERT_TRUE(OpenTableFiles(table, "Bonuses.Ini"));
    ASSERT_NE(table, nullptr);
    // Copies are opened for whichever languages have one, not just for the current language. The
    // flag and the file pointer of a language must agree, since readers may go by either.
    for (int l = 0; l < LanguageCount; ++l) {
        SCOPED_TRACE(LanguageNames[l]);
        const bool expected = l == static_cast<int>(TLanguage::Rus) || l == static_cast<int>(TLanguage::Pol);
        EXPECT_EQ(TableLangPresent[l], expected);
        EXPECT_EQ(TableLangFiles[l] != nullptr, expected);
    }
    // Closing also resets the caller's pointer and the flags of the languages, so that nothing of
    // this table shows through when the next one is opened.
    CloseTableFiles(table);
    EXPECT_EQ(table, nullptr);
    for (int l = 0; l < LanguageCount; ++l)
        EXPECT_FALSE(TableLangPresent[l]);
}

TEST_F(SupportTest, OpenTableFilesTakesTablesFromASource)
{
    // With a source the Config folders are not read: the table and its
    // copies are what the source hands over, and nothing else.
    struct TReset {
        // Clears the source even when a failed ASSERT leaves the test early; otherwise later tests
        // would get their tables from it instead of from their files.
        ~TReset() { TableTextSource = nullptr; }
    } reset;
    UseMods("");
    // This file has a section the source's table lacks, which shows later on which of the two was
    // opened.
    Write("Config/Items.Ini", "[File]\r\n");
    // Static, because the source hands out pointers to these strings and its lambda, having no
    // capture, could not reach ordinary locals.
    static const std::string items = "[A]\r\nName=Memory\r\n", copy = "[A]\r\nName=Kopie\r\n";
    // A negative language asks for the table itself, others for that language's copy; nullptr
    // means there is none.
    TableTextSource = [](const std::string& name, int language) -> const std::string* {
        if (name != "Items.Ini")
            return nullptr;
        return language < 0 ? &items : language == static_cast<int>(TLanguage::Deu) ? &copy : nullptr;
    };
    TIniFile* table = nullptr;
    EXPECT_FALSE(OpenTableFiles(table, "Bonuses.Ini"));
    EXPECT_EQ(table, nullptr);
    ASSERT_TRUE(OpenTableFiles(table, "Items.Ini"));
    ASSERT_TRUE(table->SelectSection("A"));
    EXPECT_EQ(table->ReadString("Name", -1), "Memory");
    for (int l = 0; l < LanguageCount; ++l)
        EXPECT_EQ(TableLangPresent[l], l == static_cast<int>(TLanguage::Deu)) << LanguageNames[l];
    ASSERT_TRUE(TableLangFiles[static_cast<int>(TLanguage::Deu)]->SelectSection("A"));
    EXPECT_EQ(TableLangFiles[static_cast<int>(TLanguage::Deu)]->ReadString("Name", -1), "Kopie");
    CloseTableFiles(table);

    // With the source removed, the same name must open the file on disk again.
    TableTextSource = nullptr;
    ASSERT_TRUE(OpenTableFiles(table, "Items.Ini"));
    EXPECT_TRUE(table->SelectSection("File"));
    CloseTableFiles(table);
}

TEST_F(SupportTest, LocalisedTableTextRule)
{
    struct Row {
        const char* Name;
        const char* Language;
        const char* Table;   // the entry's "Name" in the table file
        const char* Current; // the current language's copy: nullptr no copy, "-" copy without the section
        const char* Fallback;
        const char* Expected;
    };
    // A missing section and an empty text are different cases. If the current copy lacks the
    // section, the table's own text is used and the fall-back is not asked. If the section is
    // there but the text is empty, only the fall-back copy is asked, never the table: "Sword" with
    // an empty copy and no usable fall-back gives an empty text.
    const Row rows[] = {
        {"no copy: the table's text", "deu", "Sword", nullptr, nullptr, "Sword"},
        {"copy without the section: the table's text", "deu", "Sword", "-", "English", "Sword"},
        {"copy with the text", "deu", "Sword", "Schwert", "English", "Schwert"},
        {"empty in the copy: the fall-back's text", "deu", "Sword", "", "English", "English"},
        {"empty in the copy, fall-back lacks the section", "deu", "Sword", "", "-", ""},
        {"empty in the copy, no fall-back copy", "deu", "Sword", "", nullptr, ""},
        {"English empty stays empty", "eng", "Sword", "", nullptr, ""},
        {"Belarusian falls back to Russian", "bel", "Sword", "", "Rus", "Rus"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TTempFolder folder;
        SetGameFolders(folder.ProgramPath());
        FreeGameOptions();
        folder.WriteFile("Options_Game.ini", "[Main]\r\n");
        LoadGameOptions(GameFolder + "User\\");
        // The language is chosen after the options are loaded, so that the row's choice stands,
        // and before the two names below are taken from the globals it sets.
        SetGameLanguage(row.Language);
        const std::string current = LanguageNames[static_cast<int>(CurrentLanguage)];
        const std::string fallback = LanguageNames[static_cast<int>(FallbackLanguage)];
        // [Other] comes first with a different Name, so reading without regard to the selected
        // section would give "x".
        folder.WriteFile("Config/Items.Ini", std::string("[Other]\r\nName=x\r\n[Blade]\r\nName=") + row.Table + "\r\n");
        // Writes one language copy: nullptr writes no file, "-" a file holding only a foreign
        // section, and other text, the empty one included, goes under [Blade].
        auto copy = [&](const std::string& lang, const char* text) {
            if (text == nullptr)
                return;
            const std::string section = std::string(text) == "-" ? "[Else]" : "[Blade]";
            const std::string value = std::string(text) == "-" ? "" : text;
            folder.WriteFile("Config/" + lang + "/Items." + lang, section + "\r\nName=" + value + "\r\n");
        };
        copy(fallback, row.Fallback);
        copy(current, row.Current); // the current copy wins where both are one file
        TIniFile* table = nullptr;
        ASSERT_TRUE(OpenTableFiles(table, "Items.Ini"));
        // ReadTableText gets only the table and the key, so the section selected here also decides
        // where the copies are searched.
        table->SelectSection("Blade");
        EXPECT_EQ(OS_WideToMultiByte(CP_UTF8, ReadTableText(*table, "Name")), row.Expected);
        CloseTableFiles(table);
    }
}

TEST_F(SupportTest, ReadLocalizedKeyOrder)
{
    struct Row {
        const char* Keys;
        const char* Language;
        const char* Expected;
    };
    // An empty key of the asked language counts as missing: "NameDeu=" gives the English value.
    // With no key for Fra, Nameeng is taken ahead of Name_Eng, and Name_Eng ahead of NameENG. When
    // no English key exists either, the result is empty.
    const Row rows[] = {
        {"NameDeu=Wert\r\nNameEng=Value\r\n", "Deu", "Wert"},
        {"NameDeu=\r\nNameEng=Value\r\n", "Deu", "Value"},
        {"NameEng=Value\r\n", "Deu", "Value"},
        {"Nameeng=lower\r\nName_Eng=under\r\n", "Fra", "lower"},
        {"Name_Eng=under\r\nNameENG=upper\r\n", "Fra", "under"},
        {"NameENG=upper\r\n", "Fra", "upper"},
        {"NameRus=\r\n", "Rus", ""},
        {"Other=1\r\n", "Eng", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Keys);
        Write("Achievements.Ini", std::string("[A]\r\n") + row.Keys);
        TIniFile ini;
        ini.Load(Game("Achievements.Ini"));
        ini.SelectSection("A");
        EXPECT_EQ(OS_WideToMultiByte(CP_UTF8, ReadLocalizedKey(ini, "Name", row.Language)), row.Expected);
    }
}

TEST_F(SupportTest, StoreIsAbsentWithoutTheWrapper)
{
    // The extension is replaced whatever its letter case, and the rest of the name is kept.
    EXPECT_EQ(StoreLibraryFileName("DuskmarchSteamAPI.dll"), "DuskmarchSteamAPI.so");
    EXPECT_EQ(StoreLibraryFileName("steam_api.DLL"), "steam_api.so");
    TStoreWrapper wrapper;
    EXPECT_FALSE(StoreWrapper_Load(Game("DuskmarchSteamAPI.dll"), wrapper));
    // A failed load must leave the function pointer null, so that it cannot be mistaken for a
    // usable one.
    EXPECT_EQ(wrapper.SetAchievement, nullptr);
    // A file that is no library is no wrapper, and nothing is reported.
    Write("DuskmarchSteamAPI.so", "not a library");
    EXPECT_FALSE(StoreWrapper_Load(Game("DuskmarchSteamAPI.dll"), wrapper));
    // Start-up without a wrapper is a normal case: the store is marked absent and setting an
    // achievement just returns false.
    Support_Initialization();
    EXPECT_FALSE(StorePresent);
    EXPECT_FALSE(StoreSetAchievement("ACH_FIRST"));
}

TEST_F(SupportTest, FontSlots)
{
    LoadFonts("\\fonts\\");
    // Describes the font behind a slot. A clone has no file of its own, so its source is looked up
    // through CloneOf and marked in the text, which lets one table cover both kinds.
    auto file = [&](int slot) {
        const auto& font = Render.Fonts.at(FontSlots[slot]);
        return font.File.empty() ? "clone of " + Render.Fonts.at(font.CloneOf).File : font.File;
    };
    const std::string px = "\\fonts\\Candara_";
    const std::pair<int, std::string> rows[] = {
        {1, px + "13px_white.ini"},
        {2, px + "15px_white.ini"},
        {3, px + "19px_white.ini"},
        {4, px + "19px_white.ini"},
        {5, px + "21px_white.ini"},
        {6, "clone of " + px + "21px_white.ini"},
        {7, "clone of " + px + "23px_white.ini"},
        {8, px + "25px_white.ini"},
        {10, px + "25px_white.ini"},
        {11, "clone of " + px + "25px_white.ini"},
        {12, px + "19px_white.ini"},
        {13, px + "13px_white.ini"},
        {14, px + "15px_white.ini"},
        {15, "\\fonts\\Arial_9px_numbers.ini"},
        {16, px + "11px_white.ini"},
        {19, px + "17px_white.ini"},
        {23, px + "25px_white.ini"},
        {24, px + "11px_white.ini"},
        {30, px + "23px_white.ini"},
        {31, px + "23px_stroke.ini"},
        {32, px + "25px_white.ini"},
        {33, px + "30px_white.ini"},
    };
    for (const auto& [slot, expected] : rows) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(file(slot), expected);
    }
    // The 22 slots above must share fonts, not load a file again for each: slots 3, 4 and 12, for
    // example, use one 19px font.
    EXPECT_EQ(Render.Fonts.size(), 14u); // eleven files, three grey clones
    for (int slot : {6, 7, 11}) {
        const auto& font = Render.Fonts.at(FontSlots[slot]);
        EXPECT_EQ(font.Red, 140);
        EXPECT_EQ(font.Green, 140);
        EXPECT_EQ(font.Blue, 140);
        EXPECT_EQ(font.Alpha, slot == 11 ? -1 : 130);
    }
}

TEST_F(SupportTest, ScreenshotHeaderAndPixels)
{
    Render.MakeSurface(5, 4);
    // Right and bottom are exclusive: from (1, 1) to (4, 3) is 3 by 2 pixels, giving 18 header
    // bytes and 18 pixel bytes.
    ASSERT_TRUE(SaveScreenshotTGA(1, Game("shot.tga"), TRect{1, 1, 4, 3}));
    const std::string file = ReadAll(Folder.Path() + "shot.tga");
    ASSERT_EQ(file.size(), 18u + 3 * 2 * 3);
    // Uncompressed true colour, 3 wide and 2 high with the low byte first, 24 bits a pixel; the
    // last byte says that rows run from the top down.
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 24, 0x20};
    EXPECT_EQ(file.substr(0, 18), std::string(reinterpret_cast<const char*>(header), 18));
    // Pixel (x, y) of the rectangle is surface pixel (1 + x, 1 + y): blue, green, red.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // Rows follow each other without padding. Pixel (2, 1) starts at 18 + (3 + 2) * 3 = 33
            // and holds blue 3, green 2 and red 5, the red being the sum of the surface
            // coordinates 3 and 2.
            const size_t at = 18 + (y * 3 + x) * 3;
            EXPECT_EQ(static_cast<uint8_t>(file[at]), 1 + x);
            EXPECT_EQ(static_cast<uint8_t>(file[at + 1]), 1 + y);
            EXPECT_EQ(static_cast<uint8_t>(file[at + 2]), 2 + x + y);
        }
    EXPECT_EQ(Render.Locks, Render.Unlocks);
}

TEST_F(SupportTest, ScreenshotRectanglesAreCheckedAndClipped)
{
    Render.MakeSurface(8, 6);
    struct Row {
        const char* Name;
        TRect Rect;
        bool Written;
        int W, H;
    };
    // Rectangles are cut to the 8 by 6 target: {4, 2, 100, 100} leaves 4 by 4, and {-5, -5, 2, 3}
    // starts at the corner and leaves 2 by 3. One that is inverted, empty or wholly outside is
    // refused and no file appears.
    const Row rows[] = {
        {"whole target", {0, 0, 8, 6}, true, 8, 6},
        {"inverted", {5, 0, 2, 6}, false, 0, 0},
        {"empty", {3, 3, 3, 5}, false, 0, 0},
        {"beyond the right and bottom", {4, 2, 100, 100}, true, 4, 4},
        {"negative corner", {-5, -5, 2, 3}, true, 2, 3},
        {"wholly outside", {20, 20, 30, 30}, false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // Without this, a refused row would find the file of the row before it and fail.
        std::remove((Folder.Path() + "shot.tga").c_str());
        EXPECT_EQ(SaveScreenshotTGA(1, Game("shot.tga"), row.Rect), row.Written);
        const std::string file = ReadAll(Folder.Path() + "shot.tga");
        if (!row.Written) {
            EXPECT_TRUE(file.empty());
            continue;
        }
        ASSERT_EQ(file.size(), 18u + static_cast<size_t>(row.W) * row.H * 3);
        // Only the low byte of each size is compared, which is enough for sizes below 256.
        EXPECT_EQ(static_cast<uint8_t>(file[12]), row.W);
        EXPECT_EQ(static_cast<uint8_t>(file[14]), row.H);
    }
    // Refused rectangles must keep the balance too: a surface left locked would show up here.
    EXPECT_EQ(Render.Locks, Render.Unlocks);
    EXPECT_FALSE(SaveScreenshotTGA(2, Game("none.tga"), TRect{0, 0, 2, 2})); // no such target
}

TEST(GlobalTest, UnitStartSetsArenaKindsAndScenarioFallback)
{
    Global_Initialization();
    for (int kind = 0; kind < 16; ++kind) {
        // Kinds 1 to 10 and 12 are in the set, one bit each, so its low 16 bits are 0x17FE; kinds
        // 0, 11 and 13 to 15 must stay out.
        const bool expected = (kind >= 1 && kind <= 10) || kind == 12;
        EXPECT_EQ((ArenaKindSet >> kind & 1) != 0, expected) << kind;
    }
    EXPECT_EQ(ScenarioFallbackLanguage, static_cast<uint8_t>(TLanguage::Eng));
}
