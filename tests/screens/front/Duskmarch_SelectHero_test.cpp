// The hero window on the screen harness: the buttons a header offers, the
// name typed into the edit kept when the chosen hero is clicked again, the
// coat across coat arrows and a reopening, and Yes only with a hero.
#include "model/world/World_Tables.h"
#include "screens/front/menus/Duskmarch_SelectHero.h"
#include "screens/front/menus/Duskmarch_MainMenuState.h"

#include <gtest/gtest.h>


#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/QX9_System_Window.h"
#include "model/Support.h"
#include "model/tables/Global.h"
#include "model/save/SavedGame.h"
#include "model/scenario/ScenarioMap.h"
#include "platform/window/Window.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Sprites.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/front/Duskmarch_GameLoading.h"
#include "screens/front/menus/Duskmarch_MainMenu.h"
#include "screens/front/menus/Duskmarch_SelectHeroState.h"
#include "screens/front/menus/Duskmarch_SelectScenario.h"
#include "screens/front/menus/Duskmarch_SelectScenarioState.h"
#include "screens/kit/Duskmarch_Base.h"
#include "tests/screens/ScreenHarness.h"
#include "tests/screens/front/FrontTestSupport.h"
#include "tests/support/PlayScreen.h"
#include "tools/dmtool/MakeScenario.h"

namespace {

// The hero's choice, name and coats, clicked through the controls: the
// smallest screen.
class SelectHeroWindowTest : public TScreenHarness {
protected:
    // Takes the screen as a parameter so a derived suite can run the same fixture at other sizes;
    // plain tests get SmallScreen.
    explicit SelectHeroWindowTest(const TPlayScreen& screen = SmallScreen) : TScreenHarness(screen) {}
    // The screen state is global and outlives the fixture, so it is put back here by hand: first
    // the scenario list and the choices, then the window, and the harness last.
    void TearDown() override
    {
        if (Started) {
            // An empty list, scenario -1 and hero 0 are the "nothing chosen" values that the first
            // test expects Prepare to refuse, so no choice leaks into the next test.
            SelectScenarioState.StandardScenarios.Clear();
            MainMenuState.SelectedScenario = -1;
            SelectHeroState.HeroIndex = 0;
            // The window is still null when a test stopped before SelectHeroScreen_Create.
            if (SelectHeroState.Window != nullptr) {
                // The window must leave the open list before it is deleted, or the list would keep
                // a dangling pointer. If the window was never opened, std::remove returns the end
                // and nothing is erased.
                GUI_OpenWindows.erase(
                    std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), SelectHeroState.Window),
                    GUI_OpenWindows.end());
                TGUI_GraphicWindow* window = SelectHeroState.Window;
                // The objects the window's creation added in code are its
                // creator's to free.
                for (const char* name : {"l_HeroDescription", "e_HeroName"})
                    if (TGUI_Object* object = window->FindObject(name)) {
                        // Taken out of the window before the delete, so the window holds no
                        // pointer to a freed object when its destroy handler runs.
                        window->RemoveObject(object);
                        delete object;
                    }
                // The handler is given the window itself, so it has to run before the delete.
                SelectHeroScreen_WindowHandler(GUI_STATE_DESTROY, window);
                delete window;
            }
        }
        // Called outside the Started check, so the harness is torn down even when the start
        // failed.
        TScreenHarness::TearDown();
    }

    // A scenario offering only the mystic, the list's one entry.
    void MysticOnlyScenario()
    {
        // Writes the scenario to a file and makes it entry 0 of the standard list. It opens
        // nothing: the window sees the scenario at the next SelectHeroScreen_Prepare or
        // OpenScreen.
        TScenarioSource source = BuildSampleScenario(ScenarioSizeMin, 0, "");
        // All six flags are cleared first, so the heroes on offer don't depend on what the sample
        // sets.
        for (int k = 1; k <= 6; k++)
            source.Header.HeroAvailable[k] = 0;
        // The header numbers heroes differently from the window: flag 2 is the mystic here, while
        // the first test expects the same hero as HeroIndex 3.
        source.Header.HeroAvailable[2] = 1;
        // Folder.WriteFile puts down an empty file and its result is the path the scenario is then
        // written to. A failed write returns from this helper before the list is touched.
        ASSERT_TRUE(WriteScenarioFile(source, Folder.WriteFile("S/m.Tdm", "")));
        SelectScenarioState.StandardScenarios.Clear();
        MainMenuState.UseUserScenarioList = 0;
        // Folders and FileNames run in parallel, one entry in each per scenario. The folder
        // carries its own trailing backslash because the name is pushed bare.
        SelectScenarioState.StandardScenarios.Folders.push_back(Folder.ProgramPath() + "S\\");
        SelectScenarioState.StandardScenarios.FileNames.push_back("m.Tdm");
        // Index 0 is the entry just pushed, which holds because the list was cleared first.
        MainMenuState.SelectedScenario = 0;
    }

    // The sample scenario, offering all three heroes.
    void AllHeroesScenario()
    {
        TScenarioSource source = BuildSampleScenario(ScenarioSizeMin, 0, "");
        for (int k = 1; k <= 6; k++)
            source.Header.HeroAvailable[k] = 0;
        // Flag 2 is the mystic, as in the scenario above; 1 and 6 bring the knight and the
        // baroness. The window's own indices for the three are 1, 2 and 3.
        for (int k : {1, 2, 6})
            source.Header.HeroAvailable[k] = 1;
        ASSERT_TRUE(WriteScenarioFile(source, Folder.WriteFile("S/a.Tdm", "")));
        SelectScenarioState.StandardScenarios.Clear();
        MainMenuState.UseUserScenarioList = 0;
        SelectScenarioState.StandardScenarios.Folders.push_back(Folder.ProgramPath() + "S\\");
        SelectScenarioState.StandardScenarios.FileNames.push_back("a.Tdm");
        MainMenuState.SelectedScenario = 0;
    }

    // The window made and opened on the sample scenario.
    void OpenOnAllHeroes()
    {
        // An ASSERT in a helper leaves only the helper, so callers wrap this one in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_TRUE(Start());
        SelectHeroScreen_Create();
        ASSERT_NE(SelectHeroState.Window, nullptr);
        // The scenario has to be in place before the window opens, because opening is what picks
        // the first hero: callers expect HeroIndex 1 right after it.
        AllHeroesScenario();
        OpenScreen(SelectHeroState.Window);
        ASSERT_TRUE(IsOpen(SelectHeroState.Window));
    }

    // Finds any object of the window by name, not only hero buttons: the tests also fetch b_Yes
    // and l_HeroDescription through it. It needs the window to exist.
    TGUI_Object* Hero(const char* name) { return SelectHeroState.Window->FindObject(name); }
    // Null when the object is missing or is not an edit, so tests check the result before using
    // it.
    TGUI_Edit* NameEdit() { return dynamic_cast<TGUI_Edit*>(SelectHeroState.Window->FindObject("e_HeroName")); }

    // Holds the scenario files. As a member it lives until the fixture is destroyed, which is
    // after TearDown, so the files are there whenever the window is prepared again.
    TTempFolder Folder;
};

TEST_F(SelectHeroWindowTest, MysticOnlyNameKeptAndCoatsAcrossReopening)
{
    ASSERT_TRUE(Start());
    SelectHeroScreen_Create();
    ASSERT_NE(SelectHeroState.Window, nullptr);
    MysticOnlyScenario();
    // The window is prepared but never opened in this test, so the handlers below are called
    // directly instead of through mouse clicks.
    ASSERT_TRUE(SelectHeroScreen_Prepare());

    // Only the mystic's button, and it is chosen.
    ASSERT_NE(Hero("Btn_Mystic"), nullptr);
    EXPECT_EQ(Hero("Btn_Mystic")->Visible, 1);
    EXPECT_EQ(Hero("Btn_Knight")->Visible, 0);
    EXPECT_EQ(Hero("Btn_Baroness")->Visible, 0);
    EXPECT_EQ(SelectHeroState.HeroIndex, 3);
    EXPECT_EQ(Hero("b_Yes")->Enabled, 1);

    // A typed name survives a click on the chosen hero.
    TGUI_Edit* edit = NameEdit();
    ASSERT_NE(edit, nullptr);
    // A copy, not a reference, since the edit's text is overwritten two lines down.
    const std::u16string defaultName = edit->Text;
    EXPECT_FALSE(defaultName.empty());
    edit->Text = u"Wren of the Vale";
    SelectHeroScreen_SelectHero(Hero("Btn_Mystic"));
    EXPECT_EQ(edit->Text, u"Wren of the Vale");

    // The coat arrows move through the hero's row; a reopening keeps the
    // place in the row.
    SelectHeroState.CoatIndex = 1;
    // From place 1 two steps lead to place 3. The first index of HeroCoats is the hero (3, the
    // mystic) and the second is the place in that hero's row.
    SelectHeroScreen_NextCoat(nullptr);
    SelectHeroScreen_NextCoat(nullptr);
    EXPECT_EQ(SelectHeroState.CoatIndex, 3);
    EXPECT_EQ(ChosenCoat, HeroCoats[3][3]);
    SelectHeroScreen_PrevCoat(nullptr);
    EXPECT_EQ(ChosenCoat, HeroCoats[3][2]);
    // The place is now 2, neither the 1 it began with nor the 3 it reached, so a reset on
    // preparing again would show.
    ASSERT_TRUE(SelectHeroScreen_Prepare());
    EXPECT_EQ(SelectHeroState.CoatIndex, 2);
    EXPECT_EQ(ChosenCoat, HeroCoats[3][2]);

    // No hero: Yes is off.
    SelectScenarioState.StandardScenarios.Clear();
    MainMenuState.SelectedScenario = -1;
    // Prepare returns false when there is no hero to choose, and must also undo what the earlier
    // call showed: the mystic's button was visible until now.
    EXPECT_FALSE(SelectHeroScreen_Prepare());
    EXPECT_EQ(SelectHeroState.HeroIndex, 0);
    EXPECT_EQ(Hero("b_Yes")->Enabled, 0);
    EXPECT_EQ(Hero("Btn_Mystic")->Visible, 0);
}

// The coat the window shows is the one the army will carry: coat n is entry
// n of the coat list, the entry the map, its plates and the mini-map draw for
// coat n; and it shows whole, with the icon's part of its texture rather than
// the share the place's own frame picture had.
TEST_F(SelectHeroWindowTest, TheCoatShownIsTheWholeCoatOfThatNumber)
{
    ASSERT_TRUE(Start());
    SelectHeroScreen_Create();
    ASSERT_NE(SelectHeroState.Window, nullptr);
    // The coat icons are global; a copy is kept so the test can put its own in place and restore
    // the old ones at the end.
    const std::vector<TCoatIcon> savedIcons = CoatIcons;
    const int32_t savedLast = CoatLast;
    // 77 entries give the indices 0 to 76, which is why CoatLast is set to 76 below.
    CoatIcons.assign(77, TCoatIcon{});
    for (size_t n = 0; n < CoatIcons.size(); n++) {
        CoatIcons[n].Icon54 = MainRender->Sprite_Add(54, 54);
        T3D_Sprite* icon = MainRender->Sprite_Get(CoatIcons[n].Icon54);
        // The texture number encodes the coat: icon 5 gets texture 1005. The number found on the
        // shown sprite therefore tells which icon was used.
        icon->SetStageTexture(1000 + static_cast<int32_t>(n), 0, 1);
        // The icon covers its full texture, from 0,0 to 1,1, and these are the coordinates the
        // shown sprite must take over.
        icon->SetUV(0, 0, 0, 1, 1);
    }
    CoatLast = 76;
    MysticOnlyScenario();
    ASSERT_TRUE(SelectHeroScreen_Prepare());
    // Fetched once and read on every turn, so the coat change has to rewrite this sprite and not
    // swap in another.
    const T3D_Sprite* shown = MainRender->Sprite_Get(SelectHeroState.Window->FindSprite("s_Coat"));
    ASSERT_NE(shown, nullptr);
    // A row has six places and wraps round (the left arrow goes from 1 to 6), so six steps visit
    // the whole row from whatever place it starts at.
    for (int32_t turn = 0; turn < 6; turn++) {
        SelectHeroScreen_NextCoat(nullptr);
        EXPECT_EQ(shown->Texture, 1000 + ChosenCoat) << "coat " << ChosenCoat;
        // Stops the test before the vertices are read if the sprite has no quad. Vertices 0 and 2
        // are opposite corners, so together they fix the whole texture range.
        ASSERT_GT(shown->QuadCount(), 0);
        EXPECT_FLOAT_EQ(shown->Vertices[0].U, 0);
        EXPECT_FLOAT_EQ(shown->Vertices[0].V, 0);
        EXPECT_FLOAT_EQ(shown->Vertices[2].U, 1) << "the whole coat across";
        EXPECT_FLOAT_EQ(shown->Vertices[2].V, 1) << "the whole coat down";
    }
    // The sprites are freed through the test's own list, so this must come before the saved list
    // is put back.
    for (const TCoatIcon& icon : CoatIcons)
        MainRender->Sprite_Free(icon.Icon54);
    CoatIcons = savedIcons;
    CoatLast = savedLast;
}

// In the open window: a click on another hero switches the name, the held
// button and the coat; Space typed into the focused name edit is a letter of
// the name, not the window's Yes.
TEST_F(SelectHeroWindowTest, HeroSwitchAndSpaceTypedIntoTheName)
{
    ASSERT_NO_FATAL_FAILURE(OpenOnAllHeroes());
    ASSERT_EQ(SelectHeroState.HeroIndex, 1);
    TGUI_Edit* edit = NameEdit();
    ASSERT_NE(edit, nullptr);
    // Copied, because the click below changes the edit's text.
    const std::u16string knightName = edit->Text;

    ClickObject(Hero("Btn_Baroness"));
    EXPECT_EQ(SelectHeroState.HeroIndex, 2);
    EXPECT_NE(edit->Text, knightName);
    EXPECT_FALSE(edit->Text.empty());
    // The chosen hero's button is the disabled one. Choosing another hero must enable it again,
    // which is checked for the baroness after the next click.
    EXPECT_EQ(Hero("Btn_Baroness")->Enabled, 0);
    EXPECT_EQ(Hero("Btn_Knight")->Enabled, 1);
    EXPECT_EQ(Hero("Btn_Mystic")->Enabled, 1);
    // The expected coat is worked out from the current place, so this checks that the coat follows
    // the hero and leaves the place itself open.
    EXPECT_EQ(ChosenCoat, HeroCoats[2][SelectHeroState.CoatIndex]);

    ClickObject(Hero("Btn_Mystic"));
    EXPECT_EQ(SelectHeroState.HeroIndex, 3);
    EXPECT_EQ(ChosenCoat, HeroCoats[3][SelectHeroState.CoatIndex]);
    EXPECT_EQ(Hero("Btn_Baroness")->Enabled, 1);

    const std::u16string mysticName = edit->Text;
    ClickObject(edit);
    ASSERT_TRUE(edit->HasFocus());
    // 32 is the key code of Space. The V after it shows that the edit still takes letters once the
    // space is in.
    Type(32, " ");
    Type('V', "V");
    EXPECT_TRUE(IsOpen(SelectHeroState.Window));
    EXPECT_EQ(edit->Text, mysticName + u" V");
    EXPECT_EQ(SelectHeroState.HeroIndex, 3);
}

// Each hero's description is printed in black: in either language its
// lines stand on the light plate under it, clear of the plate's rim, never
// on the dark panel around it.
TEST_F(SelectHeroWindowTest, EachDescriptionStandsOnItsPlateInEitherLanguage)
{
    ASSERT_NO_FATAL_FAILURE(OpenOnAllHeroes());
    const auto* list = dynamic_cast<const TGUI_StringList*>(Hero("l_HeroDescription"));
    ASSERT_NE(list, nullptr);
    // FindSprite gives a negative number for an unknown name; checked first so that the values
    // read below belong to a real plate.
    ASSERT_GE(SelectHeroState.Window->FindSprite("s_DescriptionPlate"), 0);
    const auto value = [](const char* key) {
        return SelectHeroState.Window->GetValue(std::string("s_DescriptionPlate.") + key);
    };
    const struct {
        int32_t X, Y, Width, Height;
    } plate{value("x"), value("y"), value("width"), value("height")};
    ASSERT_GT(plate.Width, 0);
    // The margin in pixels that the text must keep from each edge of the plate.
    constexpr int32_t Rim = 8;
    for (const char* language : {"rus", "eng"}) {
        // The language changes while the window stays open, so each hero click has to fill the
        // list in the new language.
        SetGameLanguage(language);
        // The knight comes last on purpose of the order: he is chosen when the window opens and at
        // the end of each round, so every click here lands on a hero not yet chosen and really
        // changes the description.
        for (const char* button : {"Btn_Baroness", "Btn_Mystic", "Btn_Knight"}) {
            ClickObject(Hero(button));
            // An empty list would pass the bounds below without proving anything.
            ASSERT_GT(list->Count, 0) << language << " " << button;
            const int32_t width = list->GetTextWidth(), height = list->GetTextHeight();
            // The lines are centred in the list, so the text's left edge is computed: with X 100,
            // Width 300 and a text 200 wide it is 150, and the right edge 350. A text wider than
            // the list, say 340, would start at 80, outside it.
            const int32_t left = list->X + (list->Width - width) / 2;
            EXPECT_GE(left, plate.X + Rim) << language << " " << button;
            EXPECT_LE(left + width, plate.X + plate.Width - Rim) << language << " " << button;
            // Vertically the text is measured from the list's top edge, without centring.
            EXPECT_GE(list->Y, plate.Y + Rim) << language << " " << button;
            EXPECT_LE(list->Y + height, plate.Y + plate.Height - Rim) << language << " " << button;
        }
    }
}

// The name field as the player meets it, at the sizes the layouts are made
// for and in either language the sample speaks (the window made in that
// language): a click on a hero hands it the keyboard with the caret
// blinking from that moment (the edit's own click time is never set by such
// a hand-over), and it stands on its strip, which holds every name the edit
// takes.
class SelectHeroNameFieldTest : public SelectHeroWindowTest,
                                public ::testing::WithParamInterface<std::tuple<TPlayScreen, const char*>> {
protected:
    SelectHeroNameFieldTest() : SelectHeroWindowTest(std::get<0>(GetParam())) {}
};

TEST_P(SelectHeroNameFieldTest, TheCaretBlinksFromTheHeroClickOnTheNamesStrip)
{
    const std::string language = std::get<1>(GetParam());
    // Set before OpenOnAllHeroes, which starts the harness and creates the window, so the window
    // is made in this language from the start.
    Language = language;
    ASSERT_NO_FATAL_FAILURE(OpenOnAllHeroes());
    TGUI_Edit* edit = NameEdit();
    ASSERT_NE(edit, nullptr);
    const int32_t strip = SelectHeroState.Window->FindSprite("s_NameWell");
    ASSERT_GE(strip, 0) << "the name field has no strip";
    const T3D_Sprite* picture = MainRender->Sprite_Get(strip);
    ASSERT_NE(picture, nullptr);
    // The strip's place comes from the layout values, its size from the sprite itself.
    const int32_t left = SelectHeroState.Window->GetValue("s_NameWell.x"),
                  top = SelectHeroState.Window->GetValue("s_NameWell.y");
    const int32_t right = left + static_cast<int32_t>(picture->Width),
                  bottom = top + static_cast<int32_t>(picture->Height);
    // The knight is chosen at opening, so the baroness goes first; that way both clicks change the
    // hero.
    for (const char* button : {"Btn_Baroness", "Btn_Knight"}) {
        SCOPED_TRACE(button);
        ClickObject(Hero(button));
        ASSERT_TRUE(edit->HasFocus());
        // On for the first half second after the click, off for the
        // next, on again.
        WaitFrames(1);
        EXPECT_EQ(edit->CaretOn, 1) << "the caret shows at once";
        // Time moves by the edit's own period, so the test holds if the period changes. The frame
        // after it lets the edit work out the caret again.
        Advance(edit->CaretPeriod);
        WaitFrames(1);
        EXPECT_EQ(edit->CaretOn, 0);
        Advance(edit->CaretPeriod);
        WaitFrames(1);
        EXPECT_EQ(edit->CaretOn, 1);
        // The field, as wide as a name may grow, on its strip.
        EXPECT_LE(left, edit->X);
        EXPECT_GE(right, edit->X + edit->Width);
        EXPECT_LE(top, edit->Y);
        EXPECT_GE(bottom, edit->Y + edit->Height);
    }
    // The window's captions in its language, not the window file's English.
    for (const auto& [caption, key] : {std::pair{"c_Title", "TitleSelectHero"}, std::pair{"c_Yes", "shYes"}}) {
        const auto* label = dynamic_cast<const TGUI_Label*>(SelectHeroState.Window->FindObject(caption));
        ASSERT_NE(label, nullptr) << caption;
        EXPECT_EQ(label->GetText(), InterfaceTexts()(key)) << caption;
        const std::u16string text = label->GetText();
        // One letter from the Cyrillic block is enough to count the caption as Russian.
        const bool cyrillic =
            std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= 0x0400 && c <= 0x04FF; });
        // The check above would also pass if the text table itself gave English under "rus"; this
        // one would not. It also fails if a Cyrillic letter turns up under "eng".
        EXPECT_EQ(cyrillic, language == "rus") << caption;
    }
    // The longest name that fits, with the caret after it.
    edit->Text = language == "rus" ? u"Вран из Долгой Лощины" : u"Wren of the Long Name Ma";
    WaitFrames(2);
    // The language and the screen width in the shot's name keep the pictures of the different
    // cases apart.
    Shot("hero_name_" + language + "_" + std::to_string(Width));
}

INSTANTIATE_TEST_SUITE_P(LayoutSizes, SelectHeroNameFieldTest,
                         LayoutCasesInBothLanguages(), LayoutCaseName);


// ---------------------------------------------------------------------------
// Every input the hero window takes, a row each, as the player gives it.

class SelectHeroInputTest : public SelectHeroWindowTest {
protected:
    void TearDown() override
    {
        // Released before the base teardown, while the harness is still up.
        StandIns.Free();
        // Some rows raise this global flag; it is lowered here too in case a row was cut short.
        SelectHeroState.ReachedFromSelection = false;
        SelectHeroWindowTest::TearDown();
    }
    TStandInWindows StandIns;
    // The window afresh, the knight chosen and his name in the focused edit.
    void Reopen()
    {
        // A row may leave the window open or closed, so it is closed through No only when needed.
        // ReachedFromSelection is false between rows, so No does not bring up the scenario
        // selection.
        if (IsOpen(SelectHeroState.Window))
            ClickControl(*SelectHeroState.Window, "b_No");
        TStandInWindows::Closing = true;
        WaitFrames(2);
        TStandInWindows::Closing = false;
        ASSERT_FALSE(IsOpen(SelectHeroState.Window));
        // Parks the pointer in the corner, off the controls, so the row starts with no button
        // hovered.
        Move(1, 1);
        OpenScreen(SelectHeroState.Window);
        WaitFrames(1);
    }
    void Key(int32_t key)
    {
        // Frames pass both after the press and after the release, so the window sees them as two
        // separate events.
        KeyDown(key);
        WaitFrames(2);
        KeyUp(key);
        WaitFrames(2);
    }
    // Enter commits the name and the edit lets the keyboard go.
    void LeaveTheName()
    {
        Key(VK_RETURN);
        ASSERT_FALSE(NameEdit()->HasFocus());
    }
    // Read from the text table on each call, so the expected name follows the current language.
    std::u16string KnightName() const { return InterfaceTexts()("HeroNameKnight"); }
};

TEST_F(SelectHeroInputTest, EveryInputAsThePlayerGivesIt)
{
    ASSERT_NO_FATAL_FAILURE(OpenOnAllHeroes());
    StandIns.Put(ScenarioLoading_Window, "ScenarioLoading_Window");
    StandIns.Put(SelectScenarioState.Window, "SelectScenario_Window");
    using T = std::remove_reference_t<decltype(*this)>;
    using Row = TInputRow<T>;
    // Letters a name of this width cannot hold.
    static const char* const TooLong = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
    // Each row is a name, a Drive that gives the input and a Check that looks at the result. The
    // lambdas capture nothing and get the fixture as t, which is how they reach its helpers.
    const Row rows[] = {
        {"hero.left-click.hero-button", [](T& t) { t.ClickObject(t.Hero("Btn_Baroness")); },
         [](T& t) {
             EXPECT_EQ(SelectHeroState.HeroIndex, 2);
             EXPECT_EQ(t.NameEdit()->Text, InterfaceTexts()("HeroNameBaroness"));
             EXPECT_EQ(ChosenCoat, HeroCoats[2][SelectHeroState.CoatIndex]);
             EXPECT_EQ(t.Hero("Btn_Baroness")->Enabled, 0);
             EXPECT_EQ(t.Hero("Btn_Knight")->Enabled, 1);
             EXPECT_TRUE(t.NameEdit()->HasFocus());
         }},
        {"hero.left-press.hero-button",
         [](T& t) {
             t.MoveOver(*t.Hero("Btn_Mystic"));
             t.WaitFrames(1);
             // Only pressed: the button stays down until the check releases it, so the state in
             // between can be seen.
             t.Press();
             t.WaitFrames(2);
         },
         [](T& t) {
             const auto* knight = dynamic_cast<const TGUI_Button*>(t.Hero("Btn_Knight"));
             ASSERT_NE(knight, nullptr);
             EXPECT_NE(knight->Held, 0) << "the chosen hero still shown chosen";
             EXPECT_EQ(knight->Current, knight->Pressed);
             EXPECT_EQ(SelectHeroState.HeroIndex, 1) << "chosen on the release only";
             // The release belongs to the check: it completes the click and also leaves the mouse
             // button up for the next row.
             t.Release();
             t.WaitFrames(2);
             EXPECT_EQ(SelectHeroState.HeroIndex, 3);
         }},
        {"hero.left-click.chosen-hero",
         [](T& t) {
             // The extra letter makes the name differ from the default, so a click that filled the
             // name in again would be noticed.
             t.Type('V', "V");
             t.ClickObject(t.Hero("Btn_Knight"));
         },
         [](T& t) {
             EXPECT_EQ(SelectHeroState.HeroIndex, 1);
             EXPECT_EQ(t.NameEdit()->Text, t.KnightName() + u"V") << "the typed name stays";
         }},
        {"hero.left-click.arrow-left", [](T& t) { t.ClickControl(*SelectHeroState.Window, "b_ArrowLeft"); },
         [](T& t) {
             // Each row starts at place 1, so the left arrow wraps to the last place, 6. The name
             // keeps the keyboard through the click.
             EXPECT_EQ(SelectHeroState.CoatIndex, 6);
             EXPECT_EQ(ChosenCoat, HeroCoats[1][6]);
             EXPECT_TRUE(t.NameEdit()->HasFocus());
         }},
        {"hero.left-click.arrow-right", [](T& t) { t.ClickControl(*SelectHeroState.Window, "b_ArrowRight"); },
         [](T&) {
             EXPECT_EQ(SelectHeroState.CoatIndex, 2);
             EXPECT_EQ(ChosenCoat, HeroCoats[1][2]);
         }},
        {"hero.left-click.name-edit",
         [](T& t) {
             // The window opens with the name focused, so the focus is dropped first; otherwise
             // the click would prove nothing.
             t.LeaveTheName();
             t.ClickObject(t.NameEdit());
         },
         [](T& t) { EXPECT_TRUE(t.NameEdit()->HasFocus()); }},
        {"hero.left-click.yes",
         [](T& t) {
             // With the V added, HeroName can only match if Yes takes what the edit holds and not
             // the hero's default name.
             t.Type('V', "V");
             t.ClickControl(*SelectHeroState.Window, "b_Yes");
         },
         [](T& t) {
             EXPECT_FALSE(t.IsOpen(SelectHeroState.Window));
             EXPECT_TRUE(t.IsOpen(ScenarioLoading_Window));
             EXPECT_EQ(HeroName, t.KnightName() + u"V");
         }},
        {"hero.left-click.no.from-selection",
         [](T& t) {
             SelectHeroState.ReachedFromSelection = true;
             t.ClickControl(*SelectHeroState.Window, "b_No");
             // Lowered at once, so that the next Reopen can close the window without opening the
             // selection.
             SelectHeroState.ReachedFromSelection = false;
         },
         [](T& t) {
             EXPECT_FALSE(t.IsOpen(SelectHeroState.Window));
             EXPECT_TRUE(t.IsOpen(SelectScenarioState.Window));
             EXPECT_FALSE(t.IsOpen(ScenarioLoading_Window));
         }},
        {"hero.left-click.no.from-menu", [](T& t) { t.ClickControl(*SelectHeroState.Window, "b_No"); },
         [](T& t) {
             // The same click with the flag down: the window closes and the scenario selection
             // stays shut.
             EXPECT_FALSE(t.IsOpen(SelectHeroState.Window));
             EXPECT_FALSE(t.IsOpen(SelectScenarioState.Window));
         }},
        {"hero.type.name-focused", [](T& t) { t.Type('V', "V"); },
         [](T& t) { EXPECT_EQ(t.NameEdit()->Text, t.KnightName() + u"V"); }},
        {"hero.key-space.name-focused", [](T& t) { t.Type(32, " "); },
         [](T& t) {
             EXPECT_TRUE(t.IsOpen(SelectHeroState.Window));
             EXPECT_EQ(t.NameEdit()->Text, t.KnightName() + u" ");
         }},
        {"hero.key-esc.name-focused",
         [](T& t) {
             // The V is there to be undone: Esc brings back the text from before the typing and
             // gives up the focus, and the window stays.
             t.Type('V', "V");
             t.Key(HotkeyEscape);
         },
         [](T& t) {
             EXPECT_TRUE(t.IsOpen(SelectHeroState.Window)) << "Esc in the name is the name's";
             EXPECT_FALSE(t.IsOpen(SelectScenarioState.Window));
             EXPECT_EQ(t.NameEdit()->Text, t.KnightName()) << "the name it had";
             EXPECT_FALSE(t.NameEdit()->HasFocus());
         }},
        {"hero.key-space.name-full",
         [](T& t) {
             t.Type('W', TooLong);
             // By now the name is full, so the spaces and the X must be refused without passing on
             // to the window, where Space means Yes.
             t.Type(32, " ");
             t.Type(32, " ");
             t.Type('X', "X");
         },
         [](T& t) {
             EXPECT_TRUE(t.IsOpen(SelectHeroState.Window)) << "Space into a full name started the game";
             EXPECT_FALSE(t.IsOpen(ScenarioLoading_Window));
             const std::u16string& text = t.NameEdit()->Text;
             EXPECT_GT(text.size(), t.KnightName().size());
             // The search starts where the default name ends: for a name of 3 letters grown to 7
             // it looks at positions 3 to 6. Finding nothing but W there shows that neither a
             // space nor the X got in.
             EXPECT_EQ(text.find_first_not_of(u'W', t.KnightName().size()), std::u16string::npos) << "only what fitted";
             EXPECT_TRUE(t.NameEdit()->HasFocus()) << "the full name keeps the keyboard";
         }},
        {"hero.key-esc.name-full",
         [](T& t) {
             t.Type('W', TooLong);
             t.Key(HotkeyEscape);
         },
         [](T& t) {
             EXPECT_TRUE(t.IsOpen(SelectHeroState.Window)) << "Esc into a full name threw the window away";
             EXPECT_EQ(t.NameEdit()->Text, t.KnightName()) << "Esc brings back the name before the typing";
         }},
        {"hero.key-backspace.name-focused", [](T& t) { t.Key(VK_BACK); },
         [](T& t) {
             const std::u16string& text = t.NameEdit()->Text;
             // The result must be a shorter beginning of the old name, as "Ad" is of "Ada"; how
             // many letters went is left open.
             EXPECT_LT(text.size(), t.KnightName().size());
             EXPECT_EQ(t.KnightName().compare(0, text.size(), text), 0);
             EXPECT_TRUE(t.NameEdit()->HasFocus());
         }},
        {"hero.key-enter.name-focused", [](T& t) { t.Key(VK_RETURN); },
         [](T& t) {
             // Enter ends the editing and keeps the name; it must not act as Yes while the name
             // has the keyboard.
             EXPECT_TRUE(t.IsOpen(SelectHeroState.Window));
             EXPECT_FALSE(t.NameEdit()->HasFocus());
             EXPECT_EQ(t.NameEdit()->Text, t.KnightName());
         }},
        {"hero.key-space.no-focus",
         [](T& t) {
             t.LeaveTheName();
             // The press and the release are given apart, not through Key, so the button can be
             // looked at while Space is still down.
             t.KeyDown(32);
             t.WaitFrames(2);
             const auto* yes = dynamic_cast<const TGUI_Button*>(t.Hero("b_Yes"));
             ASSERT_NE(yes, nullptr);
             EXPECT_EQ(yes->Current, yes->Pressed) << "pressed on the key's down";
             EXPECT_TRUE(t.IsOpen(SelectHeroState.Window)) << "clicked on its release only";
             t.KeyUp(32);
             t.WaitFrames(2);
         },
         [](T& t) {
             EXPECT_FALSE(t.IsOpen(SelectHeroState.Window));
             EXPECT_TRUE(t.IsOpen(ScenarioLoading_Window));
         }},
        {"hero.key-esc.no-focus",
         [](T& t) {
             // Without the focus Esc acts as No, so with this flag raised it has to lead back to
             // the selection.
             SelectHeroState.ReachedFromSelection = true;
             t.LeaveTheName();
             t.Key(HotkeyEscape);
             SelectHeroState.ReachedFromSelection = false;
         },
         [](T& t) {
             EXPECT_FALSE(t.IsOpen(SelectHeroState.Window));
             EXPECT_TRUE(t.IsOpen(SelectScenarioState.Window));
         }},
        {"hero.hover.button",
         [](T& t) {
             t.MoveOver(*t.Hero("b_Yes"));
             t.WaitFrames(2);
         },
         [](T& t) {
             const auto* yes = dynamic_cast<const TGUI_Button*>(t.Hero("b_Yes"));
             // The button's look is told by which of its pictures Current equals, here the hover
             // one.
             EXPECT_EQ(yes->Current, yes->Hover);
         }},
        {"hero.hover.nothing",
         [](T& t) {
             // The pointer goes over Yes first, so the row shows that the hover look is dropped
             // again and not merely absent.
             t.MoveOver(*t.Hero("b_Yes"));
             t.WaitFrames(2);
             t.Move(1, 1);
             t.WaitFrames(2);
         },
         [](T& t) {
             // The knight is left out because he is the chosen hero, whose button is held in its
             // pressed look.
             for (const char* name : {"b_Yes", "b_No", "Btn_Baroness", "Btn_Mystic", "b_ArrowLeft", "b_ArrowRight"}) {
                 const auto* button = dynamic_cast<const TGUI_Button*>(t.Hero(name));
                 ASSERT_NE(button, nullptr) << name;
                 EXPECT_NE(button->Current, button->Hover) << name;
             }
             EXPECT_EQ(SelectHeroState.HeroIndex, 1);
             EXPECT_TRUE(t.IsOpen(SelectHeroState.Window));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Row);
        // A reopening keeps the coat's place, so without this the arrow rows would shift the start
        // of the rows after them.
        SelectHeroState.CoatIndex = 1;
        Reopen();
        ASSERT_TRUE(IsOpen(SelectHeroState.Window));
        // These conditions are what the rows' expected values rest on: knight chosen, place 1,
        // name focused. If one fails, the remaining rows are not run.
        ASSERT_EQ(SelectHeroState.HeroIndex, 1);
        ASSERT_TRUE(NameEdit()->HasFocus()) << "the name takes the keyboard when the window opens";
        row.Drive(*this);
        row.Check(*this);
    }
    // Opened afresh so the picture shows the window's starting state and not what the last row
    // left.
    Reopen();
    Shot("hero_inputs");
}

} // namespace
