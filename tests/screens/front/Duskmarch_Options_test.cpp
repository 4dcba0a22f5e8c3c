// The options: each key read and clamped as its kind says, the window
// showing the file's values on its three pages, apply writing the file back
// and setting the globals, cancel restoring the file's volumes.
#include "screens/front/menus/Duskmarch_Options.h"
#include "screens/front/menus/Duskmarch_SelectHeroState.h"
#include "screens/front/menus/Duskmarch_CreditsState.h"
#include "screens/front/menus/Duskmarch_SelectScenarioState.h"
#include "screens/front/menus/Duskmarch_MainMenuState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "battle/rules/Battle_Rules.h"
#include "engine/files/QX9_System_Ini.h"
#include "model/Support.h"
#include "model/world/World_Tables.h"
#include "platform/window/Window.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "screens/front/menus/Duskmarch_Credits.h"
#include "screens/front/Duskmarch_GameLoading.h"
#include "screens/front/menus/Duskmarch_MainMenu.h"
#include "screens/front/menus/Duskmarch_OptionsState.h"
#include "screens/front/menus/Duskmarch_SelectHero.h"
#include "screens/front/menus/Duskmarch_Tutorials.h"
#include "screens/front/menus/Duskmarch_TutorialsState.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/kit/Duskmarch_SharedTables.h"
#include "screens/map/Duskmarch_Map.h"
#include "screens/map/saves/Duskmarch_SaveLoad.h"
#include "screens/map/saves/Duskmarch_SavedGames.h"
#include "tests/screens/ScreenHarness.h"
#include "tests/screens/front/FrontTestSupport.h"
#include "tests/support/TestSupport.h"
#include "screens/map/Duskmarch_MapState.h"
#include "screens/map/saves/Duskmarch_SaveLoadState.h"
#include "screens/kit/Duskmarch_KitState.h"

namespace {

// Finds a setting by name, so the rows don't depend on the table's order. A function returning a
// reference must return something, so an unknown name fails the test and then yields the first
// entry.
const TOptionEntry& Entry(const char* name)
{
    for (const TOptionEntry& entry : OptionTable)
        if (std::string(entry.Name) == name)
            return entry;
    ADD_FAILURE() << name;
    return OptionTable[0];
}

// A value the game can't use gives way to a sane one, and stderr names the
// setting, its value and what is used instead.
TEST(OptionsTest, ReadOptionValueClampsEachKind)
{
    // The fallback depends on the setting. A volume out of range goes to the nearer end, 5000 to
    // 1000 and -20 to 0, while a difficulty or a texture size out of range takes its default, 2 or
    // 1024. A missing key takes the default without a word on stderr.
    struct Row {
        const char* Option;
        const char* Line; // "" for a missing key
        int32_t Expected;
        const char* Said; // the line on stderr, "" for none
    };
    const Row rows[] = {
        {"DifficultyLevel", "Game_DifficultyLevel=4", 4, ""},
        {"DifficultyLevel", "Game_DifficultyLevel=0", 2,
         "Settings: Game_DifficultyLevel=0 is ignored (1 to 4); 2 is used\n"},
        {"DifficultyLevel", "Game_DifficultyLevel=5", 2,
         "Settings: Game_DifficultyLevel=5 is ignored (1 to 4); 2 is used\n"},
        {"DifficultyLevel", "", 2, ""},
        {"ShadowsResolution", "Render_ShadowsResolution=3", 3, ""}, // shown, it becomes 4096
        {"ShadowsResolution", "Render_ShadowsResolution=4096", 4096, ""},
        {"ShadowsResolution", "Render_ShadowsResolution=0", 2048, ""}, // the start's default
        {"ShadowsResolution", "Render_ShadowsResolution=512", 2048,
         "Settings: Render_ShadowsResolution=512 is ignored (1, 2, 3, 1024, 2048 or 4096); 2048 is used\n"},
        {"ShadowsResolution", "", 2048, ""},
        {"TextureQuality", "Render_TextureQuality=300", 300, ""}, // accepted; shown, 1024
        {"TextureQuality", "Render_TextureQuality=255", 1024,
         "Settings: Render_TextureQuality=255 is ignored (256 to 4096); 1024 is used\n"},
        {"TextureQuality", "Render_TextureQuality=5000", 1024,
         "Settings: Render_TextureQuality=5000 is ignored (256 to 4096); 1024 is used\n"},
        {"UseTutorial", "", 0, ""},
        {"UseTutorial", "UseTutorial=Yes", 1, ""},
        {"AutoSave", "AutoSave=No", 0, ""},
        {"MusicVolume", "Music_MusicVolume=5000", 1000,
         "Settings: Music_MusicVolume=5000 is ignored (0 to 1000); 1000 is used\n"},
        {"MusicVolume", "Music_MusicVolume=-20", 0,
         "Settings: Music_MusicVolume=-20 is ignored (0 to 1000); 0 is used\n"},
        {"VolumeEffects", "Music_VolumeEffects=640", 640, ""},
        {"VolumeEffects", "Music_VolumeEffects=1000", 1000, ""},
        {"VolumeEffects", "", 0, ""},
        // Not a number at all: the key's default, told, whatever number the
        // lenient reader would have found in it.
        {"MusicVolume", "Music_MusicVolume=loud", 0,
         "Settings: Music_MusicVolume=loud is ignored (0 to 1000); 0 is used\n"},
        {"VolumeEffects", "Music_VolumeEffects=6o0", 0,
         "Settings: Music_VolumeEffects=6o0 is ignored (0 to 1000); 0 is used\n"},
        {"DifficultyLevel", "Game_DifficultyLevel=3rd", 2,
         "Settings: Game_DifficultyLevel=3rd is ignored (1 to 4); 2 is used\n"},
        {"ShadowsResolution", "Render_ShadowsResolution=high", 2048,
         "Settings: Render_ShadowsResolution=high is ignored (1, 2, 3, 1024, 2048 or 4096); 2048 is used\n"},
        {"TextureQuality", "Render_TextureQuality= 2048 ", 2048, ""},
        // Yes/No keys: a word the reader can't take for either is told.
        {"UseTutorial", "UseTutorial=true", 1, ""},
        {"AutoSave", "AutoSave=FALSE", 0, ""},
        {"AutoSave", "AutoSave=1", 0, "Settings: AutoSave=1 is ignored (Yes or No); No is used\n"},
        {"BattleGrid", "BattleGrid=on", 0, "Settings: BattleGrid=on is ignored (Yes or No); No is used\n"},
    };
    for (const Row& row : rows) {
        TIniFile ini;
        // An empty Line leaves a blank line in the section, so the key is truly missing, not
        // present with an empty value.
        ini.LoadFromMemory("Options_Game.ini", std::string("[Main]\n") + row.Line + "\n");
        ini.SelectSection("Main");
        ::testing::internal::CaptureStderr();
        // The reading stands alone between the start and the end of the capture, so the text
        // compared is its own. It must not be an ASSERT: leaving here would keep the capture open.
        EXPECT_EQ(ReadOptionValue(ini, Entry(row.Option)), row.Expected) << row.Option << " " << row.Line;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), row.Said) << row.Option << " " << row.Line;
    }
}

// The numbers 1 to 3 are the shadows' button numbers and map to themselves, and 1024, 2048 and
// 4096 map to 1, 2 and 3 for both groups. Other values fall to button 2 for shadows and to button
// 1 for textures, so a texture value of 3 shows button 1.
TEST(OptionsTest, QualityButtons)
{
    struct Row {
        int32_t Value, Shadows, Texture;
    };
    const Row rows[] = {{1, 1, 1},    {2, 2, 1},    {3, 3, 1},   {1024, 1, 1},
                        {2048, 2, 2}, {4096, 3, 3}, {300, 2, 1}, {512, 2, 1}};
    for (const Row& row : rows) {
        EXPECT_EQ(ShadowsButtonFor(row.Value), row.Shadows) << row.Value;
        EXPECT_EQ(TextureButtonFor(row.Value), row.Texture) << row.Value;
    }
    // The way back from a button to the stored size. Together with the table above it explains why
    // a file value of 3 for shadows becomes 4096 once shown.
    EXPECT_EQ(QualityButtonValue(1), 1024);
    EXPECT_EQ(QualityButtonValue(3), 4096);
}

// The options' pages, their settings file and the main menu's buttons:
// flow and settings, drawn small; controls are pointed at in the
// interface's space.
class OptionsScreenTest : public TScreenHarness {
protected:
    OptionsScreenTest() : TScreenHarness(SmallScreen) {}
    // Takes the windows down before the harness, and only those the test made: a null global is
    // skipped. The options window has its own function, the other three share the loop.
    void TearDown() override
    {
        DestroyOptionsWindow();
        // Holds the addresses of the globals, not the windows, so the loop can clear the globals
        // themselves.
        for (TGUI_Window** window : {reinterpret_cast<TGUI_Window**>(&CreditsState.ScenarioEnd_Window),
                                     &TutorialsState.Window, reinterpret_cast<TGUI_Window**>(&MainMenu_Window)}) {
            if (*window == nullptr)
                continue;
            // The list of open windows holds plain pointers, so the window leaves it before it is
            // deleted.
            GUI_OpenWindows.erase(std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), *window),
                                  GUI_OpenWindows.end());
            // Keeps the window after its global is cleared, and picks which screen's own cleanup
            // must run before the delete.
            TGUI_Window* doomed = *window;
            if (doomed == CreditsState.ScenarioEnd_Window)
                ScenarioEndScreen_Free();
            else if (doomed == TutorialsState.Window)
                TutorialsScreen_Free();
            *window = nullptr;
            delete doomed;
        }
        TutorialsList.clear();
        TScreenHarness::TearDown();
    }
    // The user's settings file with these lines in "Main".
    void UseSettings(const std::string& lines)
    {
        // The language is written each time so that the texts are English. The lines replace the
        // former file, and GameOptions must already exist, which is why the tests call this after
        // Start.
        const std::string program =
            Folder.WriteProgramFile("Options_Game.ini", "[Main]\r\nGlobal_Language=eng\r\n" + lines);
        GameOptions->Load(program);
    }
    // Reads the file and not GameOptions, so it shows what was really written.
    std::string SettingsText() const { return Folder.ReadFile("Options_Game.ini"); }
    TGUI_GraphicWindow& Window() { return *static_cast<TGUI_GraphicWindow*>(Options_Window); }
    // Gives the pointer, the press and the release a frame each, because the interface takes input
    // frame by frame; a press and release within one frame might not be seen as a click. The
    // ASSERT leaves only this function, and the test goes on.
    void Click(const std::string& name)
    {
        TGUI_Object* object = Control(Window(), name);
        ASSERT_NE(object, nullptr) << name;
        MoveOver(*object);
        WaitFrames(1);
        Press();
        WaitFrames(1);
        Release();
        WaitFrames(2);
    }
    // Drags the bar's knob to the position (0..1).
    void DragBar(const std::string& name, float position)
    {
        auto* bar = dynamic_cast<TGUI_ScrollBar*>(Control(Window(), name));
        ASSERT_NE(bar, nullptr) << name;
        // The way the knob can go: the bar without its two arrows and without the knob itself.
        // With a width of 200, arrows of 20 and a knob of 10 it is 150, so position 0.4 puts the
        // knob's left edge 60 past the first arrow.
        const int32_t travel = bar->Width - 2 * bar->ArrowSize - bar->SliderWidth;
        const int32_t y = bar->Y + bar->Height / 2;
        const int32_t knob =
            bar->X + bar->ArrowSize + static_cast<int32_t>(bar->Position * travel) + bar->SliderWidth / 2;
        // Takes hold of the knob at its middle, as a press on another part of the bar wouldn't be
        // a drag. The target is also meant for the knob's middle, so the distance moved is the
        // change of position.
        MoveToInterface(knob, y);
        WaitFrames(1);
        Press();
        WaitFrames(1);
        MoveToInterface(bar->X + bar->ArrowSize + static_cast<int32_t>(position * static_cast<float>(travel) + 0.5f) +
                            bar->SliderWidth / 2,
                        y);
        WaitFrames(1);
        Release();
        WaitFrames(2);
    }
    // A control that can't be found reads as not held.
    bool Held(const std::string& name)
    {
        TGUI_Object* object = Control(Window(), name);
        return object != nullptr && object->Held != 0;
    }
    TTempFolder Folder;
};

// Follows the settings through their whole way: from the file into the window, changed by clicks,
// and back into the file on apply. In between it checks which changes take effect at once and
// which wait for the apply.
TEST_F(OptionsScreenTest, ShowsTheFileAndAppliesTheChanges)
{
    ASSERT_TRUE(Start());
    // The values are chosen to be changed on the way in: 5000 is cut to 1000, and 3 and 300 turn
    // into the sizes of the buttons they show. UseTutorial is left out on purpose, and no control
    // is used on Loading_ProgressBarSize, which must come through the apply.
    UseSettings("Game_DifficultyLevel=3\r\nMusic_MusicVolume=5000\r\nMusic_VolumeEffects=640\r\n"
                "Render_ShadowsResolution=3\r\nRender_TextureQuality=300\r\nAutoSave=No\r\nCascadeBattle=Yes\r\n"
                "IndividualSort=Yes\r\nTimeLiturgia=No\r\nLoading_ProgressBarSize=77\r\n");
    // Creating the window also reads the settings; nothing else loads them before the checks
    // below.
    OptionsScreen_Create();
    ASSERT_NE(Options_Window, nullptr);

    // What the file says, as the window shows it.
    EXPECT_EQ(OptionsDifficulty, 3);
    EXPECT_EQ(GameDifficulty, 3);
    EXPECT_TRUE(Held("b_DL3"));
    EXPECT_EQ(OptionsState.MusicVolume, 1000);
    EXPECT_TRUE(Held("b_SQ3"));
    EXPECT_EQ(OptionsState.CurrentSettings.Values[OptionShadowsResolution], 4096);
    EXPECT_TRUE(Held("b_TQ1"));
    EXPECT_EQ(OptionsState.CurrentSettings.Values[OptionTextureQuality], 1024);
    EXPECT_EQ(OptionsState.UseTutorial, 0); // missing: no tutorials
    EXPECT_TRUE(AnimationWait);
    EXPECT_EQ(KitState.SortByUsability, 1);
    // The controls' pairs: a check box for the items that are on or off, a
    // caption for each shown item, both tagged with the item's number.
    const struct {
        int32_t Item;
        const char* Box;
        const char* Caption;
    } pairs[] = {{OptionAutoSave, "cb_AutoSave", "c_AutoSave"},
                 {OptionTimeLiturgia, "cb_TimeLiturgia", "c_TimeLiturgia"},
                 {OptionMusicVolume, nullptr, "c_MusicVolume"},
                 {OptionShadowsResolution, nullptr, "c_ShadowsResolution"}};
    // A null Box in a row means that the item has no check box and the table must say so too. The
    // control is looked up by name, to tie the item's number to the right object.
    for (const auto& pair : pairs) {
        const TOptionControl& controls = OptionsState.ItemControls[pair.Item];
        EXPECT_EQ(controls.Box, pair.Box != nullptr ? Window().FindObject(pair.Box) : nullptr) << pair.Item;
        if (controls.Box != nullptr) {
            EXPECT_EQ(controls.Box->Tag, pair.Item);
        }
        EXPECT_NE(controls.Caption, nullptr) << pair.Item;
        EXPECT_EQ(controls.Caption, Window().FindObject(pair.Caption)) << pair.Item;
        if (controls.Caption != nullptr) {
            EXPECT_EQ(controls.Caption->Tag, pair.Item);
        }
    }

    // Set by hand, so that the 0 checked at the end is the work of closing the window.
    MapState.Frozen = 1;
    OpenScreen(Options_Window);
    ASSERT_TRUE(IsOpen(Options_Window));
    WaitFrames(2);
    Shot("options_page1");
    // The held difficulty shows its pressed face.
    const TGUI_Object* easy = Control(Window(), "b_DL1");
    const TGUI_Object* hard = Control(Window(), "b_DL3");
    // Compares one point of each button, 12 units in from the left and at half the height. The
    // positions are in the interface's space and have to be converted to the small screen's pixels
    // first.
    EXPECT_NE(Pixel(TestScreen.X(easy->X + 12), TestScreen.Y(easy->Y + easy->Height / 2.0)),
              Pixel(TestScreen.X(hard->X + 12), TestScreen.Y(hard->Y + hard->Height / 2.0)));
    Click("b_Page2");
    EXPECT_TRUE(Held("b_Page2"));
    EXPECT_FALSE(Held("b_Page1"));
    Shot("options_page2");
    Click("b_Page3");
    Shot("options_page3");
    // Shows that a page hides the controls of the others: the auto save box belongs to page 1 and
    // the MSAA box to page 3.
    EXPECT_EQ(Control(Window(), "cb_AutoSave")->Visible, 0);
    EXPECT_EQ(Control(Window(), "cb_MSAA")->Visible, 1);
    // The interface size has nothing behind it: the largest stays chosen.
    for (const char* name : {"b_IS1", "b_IS2", "b_IS3"}) {
        Click(name);
        EXPECT_TRUE(Held("b_IS3")) << name;
        EXPECT_FALSE(Held("b_IS1")) << name;
    }
    // The only change of the shadows in this test; apply must write it as 1024, the size behind
    // button 1.
    Click("b_SQ1");
    EXPECT_TRUE(Held("b_SQ1"));
    EXPECT_FALSE(Held("b_SQ3"));

    Click("b_Page1");
    Click("b_DL4");
    // The difficulty differs from the check box below: it is taken over by the click itself,
    // before any apply.
    EXPECT_EQ(OptionsDifficulty, 4);
    Click("cb_AutoSave");
    EXPECT_EQ(static_cast<TGUI_CheckBox*>(Control(Window(), "cb_AutoSave"))->Checked, 1);
    EXPECT_EQ(AutoSave, 0); // only apply stores it
    Click("b_Page2");
    // A place the pointer reaches exactly on the small screen too (its
    // pixels are 1.875 of the interface's).
    DragBar("sb_BarMusic", 0.4f);

    // 32 is the space key, which stands for the window's yes button. The button is clicked as the
    // key comes up, so the window closes in the frames after KeyUp.
    KeyDown(32);
    WaitFrames(1);
    KeyUp(32);
    WaitFrames(3);
    EXPECT_FALSE(IsOpen(Options_Window));

    const std::string text = SettingsText();
    // The expected lines are of several kinds: values changed above, values kept from the file,
    // and keys that were missing and are now written with their defaults, such as UseTutorial=No.
    // The texture size was 300 and is written as 1024, the size the window showed.
    for (const char* line :
         {"Game_DifficultyLevel=4\r\n", "Music_MusicVolume=400\r\n", "Music_VolumeEffects=640\r\n", "AutoSave=Yes\r\n",
          "CascadeBattle=Yes\r\n", "UseTutorial=No\r\n", "Render_ShadowsResolution=1024\r\n",
          "Render_TextureQuality=1024\r\n", "Game_HeroPath=No\r\n", "Loading_ProgressBarSize=77\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // The size buttons have no setting behind them, so no key of that name may turn up.
    EXPECT_EQ(text.find("InterfaceSize"), std::string::npos);
    EXPECT_EQ(AutoSave, 1);
    EXPECT_EQ(OptionsState.MusicVolume, 400);
    EXPECT_EQ(GameDifficulty, 4);
    EXPECT_EQ(OptionsState.AppliedSettings.Values[OptionMusicVolume], 400);
    EXPECT_EQ(MapState.Frozen, 0);
}

// Two changes that act before the apply, the volume and the difficulty, have to be undone by
// cancel. The file's values of 700 and 1 are what it goes back to.
TEST_F(OptionsScreenTest, CancelRestoresTheFileVolumes)
{
    ASSERT_TRUE(Start());
    UseSettings("Music_MusicVolume=700\r\nMusic_VolumeEffects=800\r\nGame_DifficultyLevel=1\r\n");
    OptionsScreen_Create();
    OpenScreen(Options_Window);
    Click("b_Page2");
    DragBar("sb_BarMusic", 0.1f);
    // The bar is heard at once.
    EXPECT_EQ(OptionsState.AppliedSettings.Values[OptionMusicVolume], 100);
    Click("b_Page1");
    Click("b_DL3");
    EXPECT_EQ(GameDifficulty, 3);
    // 27 is the escape key, which cancels.
    KeyDown(27);
    WaitFrames(1);
    KeyUp(27);
    WaitFrames(3);
    EXPECT_FALSE(IsOpen(Options_Window));
    EXPECT_EQ(OptionsState.AppliedSettings.Values[OptionMusicVolume], 700);
    EXPECT_EQ(OptionsState.MusicVolume, 700);
    auto* bar = dynamic_cast<TGUI_ScrollBar*>(Control(Window(), "sb_BarMusic"));
    // The knob goes back as well: 700 of 1000 is position 0.7. Otherwise reopening the window
    // would show the volume that was given up.
    EXPECT_FLOAT_EQ(bar->Position, 0.7f);
    EXPECT_EQ(GameDifficulty, 1);
    EXPECT_TRUE(Held("b_DL1"));
    // The 100 was only heard and must not have reached the file.
    EXPECT_EQ(SettingsText().find("Music_MusicVolume=100"), std::string::npos);
}

// Opens the real windows from the real menu. The options and the tutorials open over the menu,
// which stays clickable afterwards, while the credits close it and bring it back when they end.
TEST_F(OptionsScreenTest, TheMainMenuOpensOptionsTutorialsAndCredits)
{
    ASSERT_TRUE(Start());
    UseSettings("Music_MusicVolume=700\r\n");
    MainMenuScreen_Create();
    OptionsScreen_Create();
    TutorialsScreen_Create();
    ScenarioEndScreen_Create();
    OpenScreen(MainMenu_Window);
    ASSERT_TRUE(IsOpen(MainMenu_Window));
    // Looks the button up in the menu window by name on each call. Three frames after the release
    // leave time for the posted states to open and close windows.
    auto clickMenu = [&](const char* name) {
        TGUI_Object* button = MainMenu_Window->FindObject(name);
        ASSERT_NE(button, nullptr) << name;
        MoveOver(*button);
        WaitFrames(1);
        Press();
        WaitFrames(1);
        Release();
        WaitFrames(3);
    };
    clickMenu("Btn_Options");
    EXPECT_TRUE(IsOpen(Options_Window));
    KeyDown(27);
    WaitFrames(1);
    KeyUp(27);
    WaitFrames(3);
    EXPECT_FALSE(IsOpen(Options_Window));

    // Despite its name, this button opens the tutorials' browser.
    clickMenu("Btn_TopScores");
    EXPECT_TRUE(IsOpen(TutorialsState.Window));
    EXPECT_EQ(TutorialsState.FromList, 1);
    KeyDown(27);
    WaitFrames(1);
    KeyUp(27);
    WaitFrames(3);
    EXPECT_FALSE(IsOpen(TutorialsState.Window));

    clickMenu("Btn_Credits");
    EXPECT_TRUE(IsOpen(CreditsState.ScenarioEnd_Window));
    EXPECT_FALSE(IsOpen(MainMenu_Window));
    // The click's release was the menu's: the credits stay until the next.
    WaitFrames(3);
    EXPECT_TRUE(IsOpen(CreditsState.ScenarioEnd_Window));
    // A press and release on no particular control is enough to end the credits.
    Press();
    WaitFrames(1);
    Release();
    WaitFrames(3);
    EXPECT_FALSE(IsOpen(CreditsState.ScenarioEnd_Window));
    EXPECT_TRUE(IsOpen(MainMenu_Window));
}

// ---------------------------------------------------------------------------
// Every input the main menu and the options window take, a row each, as the
// player gives it.

class FrontInputTest : public OptionsScreenTest {
protected:
    void TearDown() override
    {
        StandIns.Free();
        ClearSavedGames();
        PendingSave.clear();
        SaveCounter = 0;
        MainMenuState.StandardScenarioFiles.clear();
        OptionsScreenTest::TearDown();
    }
    // Some buttons act when their key comes up, so the longer wait follows the release.
    void Key(int32_t key)
    {
        KeyDown(key);
        WaitFrames(1);
        KeyUp(key);
        WaitFrames(3);
    }
    // Gives null both for a missing control and for one that isn't a button.
    TGUI_Button* Button(TGUI_GraphicWindow& window, const char* name)
    {
        return dynamic_cast<TGUI_Button*>(Control(window, name));
    }
    // Needs an existing menu window. After a row that ended the menu, BackToTheMenu has to run
    // first.
    TGUI_Button* MenuButton(const char* name) { return Button(*MainMenu_Window, name); }
    // A plain search in the text: a line given with its line end must match up to there, and one
    // without it matches any value that starts the same way.
    bool InFile(const char* line) const { return SettingsText().find(line) != std::string::npos; }
    void ClickOnPage(const char* page, const char* name)
    {
        Click(page);
        Click(name);
    }
    // One button of a group held, another not.
    void ExpectHeld(const char* held, const char* released)
    {
        EXPECT_TRUE(Held(held)) << held;
        EXPECT_FALSE(Held(released)) << released;
    }
    // The menu alone on the driver, made again when a row ended it.
    void BackToTheMenu()
    {
        TStandInWindows::Closing = true;
        WaitFrames(2);
        TStandInWindows::Closing = false;
        // These windows are real and are closed as a player would do it. The limit of four keys
        // keeps a window that doesn't close from holding up the run; the caller's check then
        // reports it.
        for (TGUI_Window* window :
             {Options_Window, TutorialsState.Window, static_cast<TGUI_Window*>(CreditsState.ScenarioEnd_Window)})
            for (int32_t i = 0; i < 4 && IsOpen(window); i++)
                Key(HotkeyEscape);
        // Moves the pointer off the buttons, so that no row starts with a hover left by the one
        // before.
        Move(1, 1);
        WaitFrames(2);
        // The exit rows leave the global null, so the menu is built again before it can be opened.
        if (MainMenu_Window == nullptr)
            MainMenuScreen_Create();
        if (!IsOpen(MainMenu_Window))
            OpenScreen(MainMenu_Window);
        // Comes after the windows are closed, and gives the next row no save and no pending load.
        ClearSavedGames();
        PendingSave.clear();
        SaveCounter = 0;
        CurrentUserName = "Knight";
    }
    bool OnlyTheMenuOpen()
    {
        for (TGUI_Window* window : std::initializer_list<TGUI_Window*>{
                 Options_Window, TutorialsState.Window, CreditsState.ScenarioEnd_Window, SelectScenarioState.Window,
                 SelectHeroState.Window, SaveLoad_Window, ScenarioLoading_Window})
            if (IsOpen(window))
                return false;
        return IsOpen(MainMenu_Window);
    }
    TStandInWindows StandIns;
};

// Each row gives one input and then looks at the result, starting from the menu alone with no
// saves. Rows that end the menu or open another window need no cleanup of their own, because the
// loop restores the start before each.
TEST_F(FrontInputTest, MainMenuEveryInputAsThePlayerGivesIt)
{
    ASSERT_TRUE(Start());
    UseSettings("Music_MusicVolume=700\r\n");
    MainMenuScreen_Create();
    OptionsScreen_Create();
    TutorialsScreen_Create();
    ScenarioEndScreen_Create();
    // A button does nothing when its window is missing, so the screens not built here get empty
    // windows in their place.
    StandIns.Put(SelectScenarioState.Window, "SelectScenario_Window");
    StandIns.Put(SelectHeroState.Window, "SelectHero_Window");
    StandIns.Put(SaveLoad_Window, "SaveLoad_Window");
    StandIns.Put(ScenarioLoading_Window, "ScenarioLoading_Window");
    using T = std::remove_reference_t<decltype(*this)>;
    using Row = TInputRow<T>;
    const Row rows[] = {
        {"menu.hover.continue.no-save",
         [](T& t) {
             t.MoveOver(*t.MenuButton("Btn_ContinueGame"));
             t.WaitFrames(3);
         },
         [](T& t) {
             // The continue button gives a hint of its own when there is no save, and the hint
             // must belong to that button and begin with the text for it.
             THint& hint = MainHint();
             EXPECT_EQ(hint.Owner, t.MenuButton("Btn_ContinueGame"));
             ASSERT_NE(hint.GetLineList(), nullptr);
             ASSERT_GE(hint.GetLineList()->Texts.size(), 1u);
             EXPECT_EQ(hint.GetLineList()->Texts[0], InterfaceHints()("NotActiveGame"));
         }},
        {"menu.left-click.continue.no-save", [](T& t) { t.ClickObject(t.MenuButton("Btn_ContinueGame")); },
         [](T& t) {
             EXPECT_TRUE(t.OnlyTheMenuOpen());
             EXPECT_TRUE(PendingSave.empty());
             EXPECT_EQ(SaveCounter, 0);
         }},
        {"menu.hover.continue.save",
         [](T& t) {
             SaveLoadState.PrivateSaves.push_back({});
             SaveLoadState.PrivateSaves.back().FileName = "Knight.sav";
             // An earlier row made this button the hint's owner. It is cleared first, so that
             // finding the button here again would mean a new hint.
             MainHint().Owner = nullptr;
             t.MoveOver(*t.MenuButton("Btn_ContinueGame"));
             t.WaitFrames(3);
         },
         [](T& t) { EXPECT_NE(MainHint().Owner, t.MenuButton("Btn_ContinueGame")) << "no hint with a game to go on"; }},
        {"menu.left-click.continue.save",
         [](T& t) {
             SaveLoadState.PrivateSaves.push_back({});
             SaveLoadState.PrivateSaves.back().FileName = "Knight.sav";
             t.ClickObject(t.MenuButton("Btn_ContinueGame"));
         },
         [](T& t) {
             EXPECT_EQ(PendingSave, "Knight.sav");
             EXPECT_EQ(SaveCounter, 1);
             EXPECT_TRUE(t.IsOpen(ScenarioLoading_Window));
             EXPECT_FALSE(t.IsOpen(MainMenu_Window));
         }},
        {"menu.left-click.new-game.selection",
         [](T& t) {
             // Writes new settings over those from the start of the test; the prologue row does
             // the same, so neither depends on which ran before.
             t.UseSettings("UseTutorial=No\r\nTutorialCompleted=No\r\n");
             t.ClickObject(t.MenuButton("Btn_NewGame"));
         },
         [](T& t) {
             EXPECT_TRUE(t.IsOpen(SelectScenarioState.Window));
             EXPECT_FALSE(t.IsOpen(SelectHeroState.Window));
         }},
        {"menu.left-click.new-game.prologue",
         [](T& t) {
             t.UseSettings("UseTutorial=Yes\r\nTutorialCompleted=No\r\n");
             // The prologue is at index 1, and the -1 set below it shows that the click chose the
             // scenario.
             MainMenuState.StandardScenarioFiles = {"A.Tdm", "Scenario01_Prologue.Tdm"};
             MainMenuState.SelectedScenario = -1;
             // Marks a tutorial as already seen, so that the 0 checked afterwards can only come
             // from the new game. The list was filled when the tutorials' screen was created.
             TutorialsList.front().Shown = 1;
             t.ClickObject(t.MenuButton("Btn_NewGame"));
             MainMenuState.StandardScenarioFiles.clear();
         },
         [](T& t) {
             EXPECT_TRUE(t.IsOpen(SelectHeroState.Window));
             EXPECT_FALSE(t.IsOpen(SelectScenarioState.Window));
             EXPECT_EQ(MainMenuState.SelectedScenario, 1);
             EXPECT_EQ(TutorialsList.front().Shown, 0) << "a new game shows the tutorials again";
         }},
        {"menu.left-click.load-game",
         [](T& t) {
             // Set to the other value first, so the 1 found later was written by the button's
             // handler.
             SaveLoadState.Mode = 0;
             t.ClickObject(t.MenuButton("Btn_LoadGame"));
         },
         [](T& t) {
             EXPECT_TRUE(t.IsOpen(SaveLoad_Window));
             EXPECT_EQ(SaveLoadState.Mode, 1);
         }},
        {"menu.left-click.options", [](T& t) { t.ClickObject(t.MenuButton("Btn_Options")); },
         [](T& t) { EXPECT_TRUE(t.IsOpen(Options_Window)); }},
        {"menu.left-click.credits", [](T& t) { t.ClickObject(t.MenuButton("Btn_Credits")); },
         [](T& t) {
             EXPECT_TRUE(t.IsOpen(CreditsState.ScenarioEnd_Window));
             EXPECT_FALSE(t.IsOpen(MainMenu_Window));
         }},
        {"menu.left-click.tutorials", [](T& t) { t.ClickObject(t.MenuButton("Btn_TopScores")); },
         [](T& t) {
             EXPECT_TRUE(t.IsOpen(TutorialsState.Window));
             EXPECT_EQ(TutorialsState.FromList, 1);
             EXPECT_EQ(TutorialsState.Page.Current, 0);
         }},
        {"menu.hover.button",
         [](T& t) {
             t.MoveOver(*t.MenuButton("Btn_NewGame"));
             t.WaitFrames(2);
         },
         [](T& t) { EXPECT_EQ(t.MenuButton("Btn_NewGame")->Current, t.MenuButton("Btn_NewGame")->Hover); }},
        {"menu.hover.nothing",
         [](T& t) {
             t.MoveOver(*t.MenuButton("Btn_NewGame"));
             t.WaitFrames(2);
             // First hovers and then leaves, as a button that was never pointed at would pass the
             // check without proving that the hover picture goes away.
             t.Move(1, 1);
             t.WaitFrames(2);
         },
         [](T& t) {
             for (const char* name : {"Btn_ContinueGame", "Btn_NewGame", "Btn_LoadGame", "Btn_Options", "Btn_Credits",
                                      "Btn_TopScores", "Btn_Exit"})
                 EXPECT_NE(t.MenuButton(name)->Current, t.MenuButton(name)->Hover) << name;
             EXPECT_TRUE(t.OnlyTheMenuOpen());
         }},
        {"menu.left-click.exit", [](T& t) { t.ClickObject(t.MenuButton("Btn_Exit")); },
         [](T&) { EXPECT_EQ(MainMenu_Window, nullptr) << "the menu ends, and the program with it"; }},
        {"menu.key-esc", [](T& t) { t.Key(HotkeyEscape); },
         [](T&) { EXPECT_EQ(MainMenu_Window, nullptr) << "the menu ends, and the program with it"; }},
    };
    // The trace puts the row's name into any failure below it.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Row);
        // An ASSERT inside the called function would only leave that function; this wrapper passes
        // the stop on to the test, so no row is driven from a wrong start.
        ASSERT_NO_FATAL_FAILURE(BackToTheMenu());
        ASSERT_TRUE(OnlyTheMenuOpen());
        row.Drive(*this);
        row.Check(*this);
    }
    // The last row ended the menu, so it is made once more for the picture.
    ASSERT_NO_FATAL_FAILURE(BackToTheMenu());
    Shot("menu_inputs");
}

// The same scheme for the options window: one input a row, always from the same file and a freshly
// opened window. What one row changes is cancelled or overwritten before the next.
TEST_F(FrontInputTest, OptionsEveryInputAsThePlayerGivesIt)
{
    ASSERT_TRUE(Start());
    // The start of each row: difficulty 2, music at 700, effects at 600, the middle shadow button
    // and auto save off. The rows' checks compare against these.
    const std::string settings = "Game_DifficultyLevel=2\r\nMusic_MusicVolume=700\r\nMusic_VolumeEffects=600\r\n"
                                 "Render_ShadowsResolution=2048\r\nRender_TextureQuality=1024\r\nAutoSave=No\r\n";
    UseSettings(settings);
    OptionsScreen_Create();
    ASSERT_NE(Options_Window, nullptr);
    using T = std::remove_reference_t<decltype(*this)>;
    using Row = TInputRow<T>;
    const Row rows[] = {
        {"options.left-press.difficulty",
         [](T& t) {
             t.MoveOver(*t.Control(t.Window(), "b_DL4"));
             t.WaitFrames(1);
             t.Press();
             t.WaitFrames(1);
             // Looked at between the press and the release, because the difficulty must change as
             // the button goes down.
             EXPECT_EQ(OptionsDifficulty, 4) << "on the press";
             EXPECT_EQ(GameDifficulty, 4);
             t.Release();
             t.WaitFrames(2);
         },
         [](T& t) {
             EXPECT_TRUE(t.Held("b_DL4"));
             EXPECT_FALSE(t.Held("b_DL2"));
             // The description beside the buttons has to follow the choice, so its first line is
             // compared with the text for level 4.
             auto* list = dynamic_cast<TGUI_StringList*>(t.Control(t.Window(), "l_LevelText"));
             ASSERT_NE(list, nullptr);
             ASSERT_GE(list->Texts.size(), 1u);
             EXPECT_EQ(list->Texts[0], InterfaceTexts()("Level4"));
         }},
        {"options.left-press.page",
         [](T& t) {
             t.MoveOver(*t.Control(t.Window(), "b_Page2"));
             t.WaitFrames(1);
             t.Press();
             t.WaitFrames(2);
             // Pages turn on the press as well, so this is checked before the release.
             EXPECT_TRUE(t.Held("b_Page2")) << "on the press";
             t.Release();
             t.WaitFrames(2);
         },
         [](T& t) {
             EXPECT_FALSE(t.Held("b_Page1"));
             EXPECT_EQ(t.Control(t.Window(), "cb_AutoSave")->Visible, 0);
             EXPECT_EQ(t.Control(t.Window(), "sb_BarMusic")->Visible, 1);
         }},
        {"options.left-click.check-box",
         [](T& t) {
             // The row before may have left another page open, and the box can only be clicked on
             // the first.
             t.Click("b_Page1");
             t.Click("cb_AutoSave");
         },
         [](T& t) {
             EXPECT_EQ(static_cast<TGUI_CheckBox*>(t.Control(t.Window(), "cb_AutoSave"))->Checked, 1);
             EXPECT_EQ(AutoSave, 0) << "only apply stores it";
         }},
        {"options.left-click.shadows", [](T& t) { t.ClickOnPage("b_Page3", "b_SQ1"); },
         [](T& t) { t.ExpectHeld("b_SQ1", "b_SQ2"); }},
        {"options.left-click.textures", [](T& t) { t.ClickOnPage("b_Page3", "b_TQ2"); },
         [](T& t) { t.ExpectHeld("b_TQ2", "b_TQ1"); }},
        {"options.left-click.interface-size", [](T& t) { t.ClickOnPage("b_Page3", "b_IS1"); },
         [](T& t) { t.ExpectHeld("b_IS3", "b_IS1"); }},
        {"options.drag.volume-bar",
         [](T& t) {
             t.Click("b_Page2");
             t.DragBar("sb_BarMusic", 0.4f);
         },
         [](T&) { EXPECT_EQ(OptionsState.AppliedSettings.Values[OptionMusicVolume], 400) << "heard at once"; }},
        {"options.left-click.volume-bar",
         [](T& t) {
             t.Click("b_Page2");
             auto* bar = dynamic_cast<TGUI_ScrollBar*>(t.Control(t.Window(), "sb_BarEffects"));
             ASSERT_NE(bar, nullptr);
             // Half an arrow's length in from the right end is the middle of the right arrow, the
             // one that raises the volume.
             t.MoveToInterface(bar->X + bar->Width - bar->ArrowSize / 2.0, bar->Y + bar->Height / 2.0);
             t.WaitFrames(1);
             // The arrow moves the knob for as long as it is held.
             t.Press();
             t.WaitFrames(1);
             // Lets time pass with the button held, since the knob's way depends on how long that
             // is.
             t.Advance(200);
             t.WaitFrames(1);
             t.Release();
             t.WaitFrames(2);
         },
         [](T& t) {
             const auto* bar = dynamic_cast<TGUI_ScrollBar*>(t.Control(t.Window(), "sb_BarEffects"));
             // The file's 600 put the knob at 0.6, so anything above it was the arrow's work. How
             // far it went isn't fixed; the volume is compared with the knob instead, 0.65 giving
             // 650.
             EXPECT_GT(bar->Position, 0.6f);
             EXPECT_EQ(OptionsState.AppliedSettings.Values[OptionVolumeEffects], std::lround(bar->Position * 1000));
         }},
        {"options.left-click.apply",
         [](T& t) {
             // Picks level 3 so that the file has to change: it held 2 when the row began.
             t.ClickOnPage("b_Page1", "b_DL3");
             t.Click("b_Yes");
         },
         [](T& t) {
             EXPECT_FALSE(t.IsOpen(Options_Window));
             EXPECT_TRUE(t.InFile("Game_DifficultyLevel=3\r\n"));
             EXPECT_EQ(MapState.Frozen, 0);
         }},
        {"options.left-click.cancel",
         [](T& t) {
             t.ClickOnPage("b_Page1", "b_DL3");
             t.Click("b_No");
         },
         [](T& t) {
             EXPECT_FALSE(t.IsOpen(Options_Window));
             // Level 3 had already taken effect on the click, so cancel must actively bring 2
             // back, in the value and in the held button.
             EXPECT_EQ(OptionsDifficulty, 2);
             EXPECT_TRUE(t.Held("b_DL2"));
             EXPECT_EQ(MapState.Frozen, 0);
         }},
        {"options.key-space",
         [](T& t) {
             t.ClickOnPage("b_Page1", "b_DL1");
             t.KeyDown(32);
             t.WaitFrames(2);
             auto* yes = dynamic_cast<TGUI_Button*>(t.Control(t.Window(), "b_Yes"));
             ASSERT_NE(yes, nullptr);
             // The key drives the button like the mouse does: it shows the pressed face while the
             // key is down and clicks when it comes up. That is why the window is still open at
             // this point.
             EXPECT_EQ(yes->Current, yes->Pressed) << "pressed on the key's down";
             EXPECT_TRUE(t.IsOpen(Options_Window)) << "clicked on its release only";
             t.KeyUp(32);
             t.WaitFrames(3);
         },
         [](T& t) {
             EXPECT_FALSE(t.IsOpen(Options_Window));
             EXPECT_TRUE(t.InFile("Game_DifficultyLevel=1\r\n"));
         }},
        {"options.key-esc",
         [](T& t) {
             t.ClickOnPage("b_Page1", "b_DL4");
             // The same holds for the escape key and the cancel button, so the window is checked
             // once before and once after KeyUp.
             t.KeyDown(HotkeyEscape);
             t.WaitFrames(2);
             EXPECT_TRUE(t.IsOpen(Options_Window)) << "clicked on its release only";
             t.KeyUp(HotkeyEscape);
             t.WaitFrames(3);
         },
         [](T& t) {
             EXPECT_FALSE(t.IsOpen(Options_Window));
             EXPECT_EQ(OptionsDifficulty, 2);
             // Given without a line end, so a 4 would be found whatever follows it in the file.
             EXPECT_FALSE(t.InFile("Game_DifficultyLevel=4"));
         }},
        {"options.hover.button",
         [](T& t) {
             t.MoveOver(*t.Control(t.Window(), "b_Yes"));
             t.WaitFrames(2);
         },
         [](T& t) {
             auto* yes = dynamic_cast<TGUI_Button*>(t.Control(t.Window(), "b_Yes"));
             EXPECT_EQ(yes->Current, yes->Hover);
         }},
        {"options.hover.nothing",
         [](T& t) {
             t.MoveOver(*t.Control(t.Window(), "b_Yes"));
             t.WaitFrames(2);
             // Leaves the button again after a hover, to see that the hover picture goes and that
             // passing over the button neither closed the window nor changed a setting.
             t.Move(1, 1);
             t.WaitFrames(2);
         },
         [](T& t) {
             for (const char* name : {"b_Yes", "b_No", "b_Page1", "b_Page2", "b_Page3"}) {
                 auto* button = dynamic_cast<TGUI_Button*>(t.Control(t.Window(), name));
                 ASSERT_NE(button, nullptr) << name;
                 EXPECT_NE(button->Current, button->Hover) << name;
             }
             EXPECT_TRUE(t.IsOpen(Options_Window));
             EXPECT_EQ(OptionsDifficulty, 2);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Row);
        // A row may leave the window open. It is closed by the cancel button, so that the row's
        // changes aren't written.
        if (IsOpen(Options_Window))
            Click("b_No");
        ASSERT_FALSE(IsOpen(Options_Window));
        // The order counts: the file is written, then read into the window's values, and only then
        // is the window opened, so it shows the starting values.
        UseSettings(settings);
        OptionsScreen_LoadSettings();
        // Set again for each row, because the apply and cancel rows check that closing brings it
        // to 0.
        MapState.Frozen = 1;
        Move(1, 1);
        OpenScreen(Options_Window);
        ASSERT_TRUE(IsOpen(Options_Window));
        // Stops here if the starting values didn't arrive, as the rows below would then fail for a
        // reason of their own.
        ASSERT_EQ(OptionsDifficulty, 2);
        row.Drive(*this);
        row.Check(*this);
    }
    // The last row leaves the window open, so nothing has reset this global yet.
    MapState.Frozen = 0;
    Shot("options_inputs");
}

} // namespace
