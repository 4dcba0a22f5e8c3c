/*
 * Checks how the game settles its settings at the start, from the user's copy of Options_Game.ini
 * to the screen size, render presets and language, and how it shuts down. The tests about files
 * work with two temporary folders, one as the installation and one as the user's home; the others
 * load short texts from memory or call a function with plain numbers. Most checks are tables of
 * rows, with the row's text or numbers added to a failure. ReadRenderPresets writes into the
 * global RenderSettings and ArenaSettings, so a test that calls it keeps copies and puts them back
 * at the end.
 */
#include "screens/front/Duskmarch_Startup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/arena/Arena_Scene.h"
#include "tests/support/FatalStop.h"
#include "tests/support/TestSupport.h"

namespace {

// The installation's side of the settings tests. There is no Tower key under [Arenas], and the
// progress bar size differs from the one in the user's file further down, so the origin of a value
// can be told from the value itself.
const char* const InstallSettings = "[Main]\r\n"
                                    "Global_Language=eng\r\n"
                                    "Loading_ProgressBarSize=1000\r\n"
                                    "[Arenas]\r\n"
                                    "Castle=11\r\n"
                                    "Plain=22\r\n";

// The base class turns a fatal stop of the engine into the exception TFatalStopped, which lets a
// test go on and look at EngineErrorText and the folders afterwards.
class StartupSettingsTest : public TFatalStopTest {
protected:
    // GameFolder and UserFolder are the forms handed to the code under test, while UserFile names
    // the same user file in the form the test passes to std::filesystem. Both sides have to keep
    // meaning the same place.
    std::string GameFolder() const { return Game.ProgramPath(); }
    std::string UserFolder() const { return Home.ProgramPath() + "Duskmarch\\"; }
    std::string UserFile() const { return Home.Path() + "Duskmarch/Options_Game.ini"; }

    // Two separate folders, so a file found under Home must have been put there by the test or by
    // the code under test.
    TTempFolder Game;
    TTempFolder Home;
};

TEST_F(StartupSettingsTest, FirstStartCopiesTheInstallationFile)
{
    Game.WriteFile("Options_Game.ini", InstallSettings);
    // Both ways in which the user's file can be absent. In the second row the folder exists, so a
    // check for the folder alone would wrongly skip the copying.
    struct Row {
        const char* What;
        bool MakeFolder;
    } rows[] = {{"no user folder", false}, {"a user folder without the file", true}};
    for (const Row& row : rows) {
        // The first row leaves a copied file behind. Without this removal the second row would
        // start with a user file and would no longer test a first start.
        std::filesystem::remove_all(Home.Path() + "Duskmarch");
        if (row.MakeFolder)
            std::filesystem::create_directories(Home.Path() + "Duskmarch");
        TIniFile settings;
        // Both folders are plain strings, the user's first and the installation's second, so the
        // compiler would accept them the wrong way round.
        PrepareUserSettings(settings, UserFolder(), GameFolder());
        ASSERT_TRUE(std::filesystem::exists(UserFile())) << row.What;
        // ReadString takes no section name and reads from the selected one, so the selection must
        // succeed before the value says anything.
        ASSERT_TRUE(settings.SelectSection("Main")) << row.What;
        EXPECT_EQ(settings.ReadString("Global_Language", -1), "eng") << row.What;
    }
}

TEST_F(StartupSettingsTest, EveryStartResetsOnlyTheMeasuredAmounts)
{
    Game.WriteFile("Options_Game.ini", InstallSettings);
    // The user's file: own choices, measured amounts of an earlier run, no
    // [Arenas] section at all.
    Home.WriteFile("Duskmarch/Options_Game.ini", "[Main]\r\n"
                                                 "Global_Language=rus\r\n"
                                                 "Loading_ProgressBarSize=777\r\n");
    TIniFile settings;
    // The order matters: the user's file is loaded into settings first, and CopyInstallDefaults
    // then changes that loaded object. The other way round there would be no user choices to keep.
    PrepareUserSettings(settings, UserFolder(), GameFolder());
    CopyInstallDefaults(settings, GameFolder());

    // A fresh object reads the file back from disk. Looking at settings instead would also pass if
    // the amounts were changed in memory and not saved.
    TIniFile saved;
    saved.Load(UserFolder() + "Options_Game.ini");
    ASSERT_TRUE(saved.SelectSection("Main"));
    EXPECT_EQ(saved.ReadString("Global_Language", -1), "rus"); // kept
    // The user's 777 gives way to the installation's 1000, while the language above keeps the
    // user's rus and not eng.
    EXPECT_EQ(saved.ReadString("Loading_ProgressBarSize", -1), "1000");
    ASSERT_TRUE(saved.SelectSection("Arenas")); // added where it was missing
    EXPECT_EQ(saved.ReadString("Castle", -1), "11");
    EXPECT_EQ(saved.ReadString("Plain", -1), "22");
    // The key's presence is checked apart from its value, because an empty text alone would not
    // prove that the key was written.
    EXPECT_TRUE(saved.KeyExists("Tower")); // absent in the installation: copied empty
    EXPECT_EQ(saved.ReadString("Tower", -1), "");
}

// With both folders empty there is nothing to copy from. The start must stop there, and must not
// leave an empty file behind that a later start would take for real settings.
TEST_F(StartupSettingsTest, MissingInstallationFileStopsAndCreatesNothing)
{
    TIniFile settings;
    EXPECT_THROW(PrepareUserSettings(settings, UserFolder(), GameFolder()), TFatalStopped);
    // The message is checked in two pieces because the path between them holds the temporary
    // folder, which is not known beforehand.
    EXPECT_NE(EngineErrorText.find("TIniFile.Load("), std::string::npos);
    EXPECT_NE(EngineErrorText.find("Options_Game.ini) -> FILE NOT FOUND!"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(Game.Path() + "Options_Game.ini"));
    EXPECT_FALSE(std::filesystem::exists(UserFile()));
}

// A screen smaller than 1500 by 1050 is enlarged with its proportions kept. 1280x1024 is narrower
// than 1500:1050, so the width becomes 1500 and the height 1024 * 1500 / 1280 = 1200. 1366x768 is
// wider, so the height becomes 1050 and the width 1366 * 1050 / 768 = 1867, the fraction dropped.
TEST(StartupTest, VirtualSizeOfScreens)
{
    struct Row {
        int32_t Width, Height;
        int32_t VirtualWidth, VirtualHeight;
    } rows[] = {
        {1280, 1024, 1500, 1200},                           // narrow: width 1500
        {1366, 768, 1867, 1050},                            // wide: height 1050
        {1024, 768, 1500, 1125},  {1500, 1049, 1501, 1050}, // ratio 1.43: height 1050, the width by whole division
        {1920, 1080, 1920, 1080},                           // large enough: unscaled
        {1500, 1050, 1500, 1050},
    };
    for (const Row& row : rows) {
        const TVirtualSize size = ComputeVirtualSize(row.Width, row.Height);
        EXPECT_EQ(size.Width, row.VirtualWidth) << row.Width << "x" << row.Height;
        EXPECT_EQ(size.Height, row.VirtualHeight) << row.Width << "x" << row.Height;
        // The scales are virtual size over real size, taken after the whole division. They can
        // therefore differ slightly: 1366x768 gives 1867 / 1366 = 1.3668 across and 1050 / 768 =
        // 1.3672 down.
        EXPECT_FLOAT_EQ(size.ScaleX, static_cast<float>(row.VirtualWidth) / static_cast<float>(row.Width));
        EXPECT_FLOAT_EQ(size.ScaleY, static_cast<float>(row.VirtualHeight) / static_cast<float>(row.Height));
    }
}

// The render settings of the user's file reach the renderer's set-up: both
// scenes' shadow map side and the plants' alpha to coverage included.
TEST_F(StartupSettingsTest, RenderPresetsOfTheSettings)
{
    // Copies of the globals, since the rows below overwrite them and other tests in the same
    // program share them.
    const TRenderSettings saved = RenderSettings;
    const TArenaSettings savedArena = ArenaSettings;
    struct Row {
        const char* Text;
        int32_t Shadow;
        uint8_t AntiAliasing, ATOC;
    };
    // The second row leaves out the shadow and anti-aliasing keys and so fixes their defaults,
    // 2048 and off. It follows a row that switched anti-aliasing on, so a missing key has to write
    // 0 and not just leave the old value.
    const Row rows[] = {
        {"[Main]\r\nRender_ShadowsResolution=3\r\nRender_AntiAliasing=Yes\r\nRender_ATOC=Yes\r\n", 4096, 1, 1},
        {"[Main]\r\nRender_ATOC=Yes\r\n", 2048, 0, 1},
        {"[Main]\r\nRender_ShadowsResolution=1\r\nRender_ATOC=No\r\n", 1024, 0, 0},
    };
    for (const Row& row : rows) {
        Game.WriteFile("Options_Game.ini", row.Text);
        TIniFile settings;
        LoadInstallFile(settings, GameFolder() + "Options_Game.ini");
        settings.SelectSection("Main");
        // ATOC starts as the opposite of the expected value and the shadow sizes as 0, which no
        // row expects. A preset that is not written at all then fails the test and cannot pass by
        // a leftover.
        RenderSettings.ATOC = 1 - row.ATOC;
        RenderSettings.ShadowMapSize = ArenaSettings.ShadowMapSize = 0;
        ReadRenderPresets(settings);
        EXPECT_EQ(RenderSettings.ShadowMapSize, row.Shadow) << row.Text;
        EXPECT_EQ(ArenaSettings.ShadowMapSize, row.Shadow) << row.Text;
        EXPECT_EQ(RenderSettings.AntiAliasing, row.AntiAliasing) << row.Text;
        EXPECT_EQ(RenderSettings.ATOC, row.ATOC) << row.Text;
    }
    // The checks in the loop are EXPECT, which do not leave the test when they fail, so the
    // globals are put back after a failed row too.
    RenderSettings = saved;
    ArenaSettings = savedArena;
}

// "ScreenResolution" as a hand-edited file may hold it: a value that is not
// two numbers, or a size the windows are not laid out for, is the desktop's
// size, and stderr says which setting was ignored.
TEST(StartupTest, ScreenSizeOfTheSetting)
{
    // No row asks for 1024,768, so this size in a result can only mean the fallback.
    const TScreenSize desktop{1024, 768};
    struct Row {
        const char* Line; // "" for a missing key
        int32_t Largest;  // the device's longest side, 0 unknown
        TScreenSize Expected;
        // An empty text differs from nullptr here: "ScreenResolution=" is reported with nothing
        // after the equals sign, while a missing key is silent.
        const char* Said; // the value as told on stderr, nullptr for no line
    };
    // The limits themselves are accepted: 800,600 and 8192,8192 pass, 799,600 and 8193,600 do not.
    // A zero such as in 1280,0 asks for the desktop without a message. Blanks around a number are
    // allowed, but trailing letters, a fraction or a third number make the whole value unusable.
    const Row rows[] = {
        {"", 8192, desktop, nullptr},
        {"ScreenResolution=0,0", 8192, desktop, nullptr},
        {"ScreenResolution=1280,0", 8192, desktop, nullptr},
        {"ScreenResolution=1280,1024", 8192, {1280, 1024}, nullptr},
        {"ScreenResolution= 1280 , 1024 ", 8192, {1280, 1024}, nullptr},
        {"ScreenResolution=8192,8192", 8192, {8192, 8192}, nullptr},
        {"ScreenResolution=800,600", 8192, {800, 600}, nullptr},
        // Smaller than the windows are laid out for.
        {"ScreenResolution=1,1", 8192, desktop, "1,1"},
        {"ScreenResolution=799,600", 8192, desktop, "799,600"},
        {"ScreenResolution=800,599", 8192, desktop, "800,599"},
        {"ScreenResolution=-800,-600", 8192, desktop, "-800,-600"},
        {"ScreenResolution=800,-600", 8192, desktop, "800,-600"},
        // Larger than the device draws.
        {"ScreenResolution=100000,100000", 8192, desktop, "100000,100000"},
        {"ScreenResolution=8193,600", 8192, desktop, "8193,600"},
        // Not two numbers.
        {"ScreenResolution=", 8192, desktop, ""},
        {"ScreenResolution=abc", 8192, desktop, "abc"},
        {"ScreenResolution=1600", 8192, desktop, "1600"},
        {"ScreenResolution=1600x1200", 8192, desktop, "1600x1200"},
        {"ScreenResolution=1600,1200,32", 8192, desktop, "1600,1200,32"},
        {"ScreenResolution=1600,12oo", 8192, desktop, "1600,12oo"},
        {"ScreenResolution=1600.5,1200", 8192, desktop, "1600.5,1200"},
        // A device that does not say: the largest side of its kind.
        {"ScreenResolution=16384,9000", 0, {16384, 9000}, nullptr},
        {"ScreenResolution=16385,9000", 0, desktop, "16385,9000"},
    };
    for (const Row& row : rows) {
        TIniFile settings;
        // An empty Line leaves a blank line under [Main], which gives the case of the missing key.
        settings.LoadFromMemory("Options_Game.ini", std::string("[Main]\n") + row.Line + "\n");
        settings.SelectSection("Main");
        ::testing::internal::CaptureStderr();
        const TScreenSize size = ChooseScreenSize(settings, desktop, row.Largest);
        // A device side of 0 means unknown, and 16384 takes its place both as the limit and in the
        // message. That is why 16384,9000 passes and 16385,9000 is refused.
        const std::string largest = std::to_string(row.Largest > 0 ? row.Largest : 16384);
        const std::string said =
            row.Said == nullptr
                ? ""
                : std::string("Settings: ScreenResolution=") + row.Said +
                      " is ignored (two numbers: a width of 800 to " + largest + " and a height of 600 to " +
                      largest + ", or 0,0 for the desktop's size); the desktop's size 1024,768 is used\n";
        // The entire captured text is compared, so a row without a message also proves that
        // nothing else was printed. This call ends the capture, which has to happen before the
        // next row starts a new one.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), said) << row.Line;
        EXPECT_EQ(size.Width, row.Expected.Width) << row.Line;
        EXPECT_EQ(size.Height, row.Expected.Height) << row.Line;
    }
}

// The other keys the start reads itself: a Yes/No key with a word that is
// neither, and a language outside the table, are told.
TEST(StartupTest, StartKeysTheGameCantUseAreTold)
{
    struct Row {
        const char* Line;
        bool AntiAliasing;
        const char* Said;
    };
    // Upper and lower case count as equal, as no and RUS show. A missing Render_AntiAliasing is
    // silently No, whereas a Global_Language that is present but empty is reported.
    const Row rows[] = {
        {"Render_AntiAliasing=Yes\nGlobal_Language=eng", true, ""},
        {"Render_AntiAliasing=no\nGlobal_Language=RUS", false, ""},
        {"Global_Language=", false,
         "Settings: Global_Language= is ignored (rus, eng, deu, fra, bel, spa, por, pol or ukr); rus without a "
         "language code is used\n"},
        {"Render_AntiAliasing=1\nGlobal_Language=english", false,
         "Settings: Render_AntiAliasing=1 is ignored (Yes or No); No is used\n"
         "Settings: Global_Language=english is ignored (rus, eng, deu, fra, bel, spa, por, pol or ukr); rus without "
         "a language code is used\n"},
    };
    const TRenderSettings saved = RenderSettings;
    for (const Row& row : rows) {
        TIniFile settings;
        settings.LoadFromMemory("Options_Game.ini", std::string("[Main]\n") + row.Line + "\n");
        settings.SelectSection("Main");
        ::testing::internal::CaptureStderr();
        ReadRenderPresets(settings);
        // Both readers run under one capture, so the expected text has the anti-aliasing message
        // before the language message. Swapping the calls would break the last row.
        const std::string language = ReadLanguageSetting(settings);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), row.Said) << row.Line;
        EXPECT_EQ(RenderSettings.AntiAliasing, row.AntiAliasing ? 1 : 0) << row.Line;
        // The result equals the text the settings hold, even for a word that was just reported as
        // ignored.
        EXPECT_EQ(language, settings.ReadString("Global_Language", -1)) << row.Line;
    }
    RenderSettings = saved;
}

TEST(StartupTest, ShadowMapSizeOfTheSetting)
{
    // Setting first, expected size second. The steps 1, 2 and 3 and the sizes 1024, 2048 and 4096
    // themselves are understood; anything else here, such as 0, 4, 512 or -1, gives 2048.
    const int32_t rows[][2] = {{0, 2048},    {1, 1024},    {2, 2048},    {3, 4096},   {4, 2048},
                               {1024, 1024}, {2048, 2048}, {4096, 4096}, {512, 2048}, {-1, 2048}};
    for (const auto& row : rows)
        EXPECT_EQ(ShadowMapSize(row[0]), row[1]) << row[0];
}

} // namespace

namespace {

// Kept outside the test because the step functions below capture nothing and still need to reach
// it.
std::vector<std::string> ShutdownLog;

} // namespace

TEST(StartupTest, ShutDownRunsItsStepsInOrder)
{
    TShutdownSteps steps;
    steps.FlushRecorder = [] { ShutdownLog.push_back("recorder flush"); };
    steps.SaveLog = [] {
        ShutdownLog.push_back("log save");
        return true;
    };
    steps.FreeRenderer = [] { ShutdownLog.push_back("renderer freed"); };
    // The log outlives a single run, so it is emptied before each shutdown that is compared.
    ShutdownLog.clear();
    ShutDownInOrder(steps);
    EXPECT_EQ(ShutdownLog, (std::vector<std::string>{"recorder flush", "log save", "renderer freed"}));

    // A step left out does not stop the others.
    ShutdownLog.clear();
    // The entry is named by a pointer to the member, so this takes out the recorder flush alone.
    // The other two steps must still run, in the same order as before.
    UninstallInterfaceEntry(steps, &TShutdownSteps::FlushRecorder);
    ShutDownInOrder(steps);
    EXPECT_EQ(ShutdownLog, (std::vector<std::string>{"log save", "renderer freed"}));
}
