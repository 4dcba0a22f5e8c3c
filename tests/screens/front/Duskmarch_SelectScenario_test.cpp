// The scenario lists over a folder of generated headers, the hero choice and
// the game loading worker's rules.
#include "screens/front/menus/Duskmarch_SelectScenario.h"
#include "screens/front/menus/Duskmarch_SelectHeroState.h"
#include "screens/front/menus/Duskmarch_MainMenuState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <type_traits>

#include "model/Support.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "screens/front/Duskmarch_GameLoading.h"
#include "screens/front/menus/Duskmarch_MainMenu.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/front/menus/Duskmarch_SelectHero.h"
#include "platform/window/Window.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "screens/front/menus/Duskmarch_Options.h"
#include "screens/front/menus/Duskmarch_SelectScenarioState.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "tests/render/GUITestSupport.h"
#include "tests/screens/ScreenHarness.h"
#include "tests/screens/front/FrontTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/dmtool/MakeScenario.h"

namespace {

// Checks the rules behind scenario choice first as plain function calls, then through a real
// window driven by mouse and keyboard. THeader rows are turned into scenario files on disk,
// AppendScenarioEntries reads them into the global lists in SelectScenarioState, and the tests
// compare the names, kinds, order and sprites that result. The lists, MainMenuState,
// SelectHeroState and the renderer pointer are shared globals, so the fixtures reset them around a
// test, and entries have to go before the renderer does. The last test runs a table of inputs
// against one window and brings that window back to a known state before it drives a row.
struct THeader {
    const char* File;
    uint8_t Mask = 0;
    bool Campaign = false;
    bool NotReady = false;
    bool Continuation = false;
    bool Personalization = false;
};

// Writes a small scenario per row (name = the file's base name) into folder.
void WriteHeaders(const TTempFolder& temp, const std::string& folder, const std::vector<THeader>& rows)
{
    // An ASSERT in here returns from this helper alone, so a caller that must stop on a failed
    // write has to wrap the call in ASSERT_NO_FATAL_FAILURE. The rows differ from the sample
    // scenario just in the header fields below and in the name.
    for (const THeader& row : rows) {
        TScenarioSource source = BuildSampleScenario(ScenarioSizeMin, row.Campaign ? 1 : 0, "Next.Tdm");
        source.Header.ListGroup = row.Mask;
        // The title flag goes with the campaign flag, which is why a campaign row is listed under
        // the sample's own title while a single scenario is listed under the base name stored in
        // Names[0].
        source.Header.HasTitle = row.Campaign ? 1 : 0;
        source.Header.NotReady = row.NotReady ? 1 : 0;
        source.Header.Unlisted = row.Continuation ? 1 : 0;
        source.Header.ListFlag = row.Personalization ? 1 : 0;
        std::string base = row.File;
        // Cuts the four characters of ".Tdm": "a_single.Tdm" has 12, so 8 remain and give
        // "a_single". A file name in a row must have at least four characters, as the unsigned
        // subtraction would wrap on a shorter one.
        base.resize(base.size() - 4);
        // Widens char by char without decoding, so the file names in the rows have to stay plain
        // ASCII.
        source.Names[0] = std::u16string(base.begin(), base.end());
        // The empty write is there for the path it returns and for the folder; WriteScenarioFile
        // then puts the real content at that same path.
        const std::string path = temp.WriteFile(folder + row.File, "");
        ASSERT_TRUE(WriteScenarioFile(source, path)) << row.File;
    }
}

// Takes the names from the same rows that were written, in row order, so the list handed to
// AppendScenarioEntries can't drift from the files on disk. The order matters to the tests that
// look at sorting.
std::vector<std::string> Files(const std::vector<THeader>& rows)
{
    std::vector<std::string> files;
    for (const THeader& row : rows)
        files.push_back(row.File);
    return files;
}

std::u16string NameOf(const TScenarioList& list, int32_t i)
{
    return list.NameLabels[static_cast<size_t>(i)]->GetText();
}

// The lists' labels and descriptions print with a renderer: the recording
// one, with fonts of fixed-width glyphs in the slots the lists use.
class ScenarioListTest : public TGUITest {
protected:
    void SetUp() override
    {
        // The base fixture comes first because the lines below use its Render. MainRender is a
        // plain borrowed pointer to it, which is why TearDown sets it back to null.
        TGUITest::SetUp();
        MainRender = Render.get();
        for (int slot : {19, 20, 22})
            FontSlots[slot] = AddFixedFont(*Render, 8, 17);
        // The lists are globals and may still hold entries from an earlier test. They are emptied
        // here as well as in TearDown, so the counts in a test start from zero.
        SelectScenarioState.StandardScenarios.Clear();
        SelectScenarioState.AdditionalScenarios.Clear();
        MainMenuState.UseUserScenarioList = 0;
        SelectScenarioState.ListArea = TScenarioListArea{0, 0, 500, 600, 582};
    }
    void TearDown() override
    {
        // Dropping entries gives sprites back to the renderer, so both lists are cleared while
        // Render still exists. Clearing them after the base TearDown would leave the entries
        // pointing at a renderer that may be gone.
        SelectScenarioState.StandardScenarios.Clear();
        SelectScenarioState.AdditionalScenarios.Clear();
        MainMenuState.UseUserScenarioList = 0;
        MainRender = nullptr;
        TGUITest::TearDown();
    }
    TTempFolder Temp;
};

TEST_F(ScenarioListTest, MaskKindAndSkippedFiles)
{
    // The rows cover the reasons for taking or leaving a file. Mask 0 belongs to the standard list
    // (a, b and c), a mask with bit 1 set to the additional one (d, e and g, whose mask is 3), and
    // f is dropped from the standard list by its continuation flag although its mask fits.
    const std::vector<THeader> rows = {
        {"a_single.Tdm", 0},
        {"b_notready.Tdm", 0, false, true},
        {"c_campaign.Tdm", 0, true},
        {"d_extra.Tdm", 1},
        {"e_extracampaign.Tdm", 1, true},
        {"f_continuation.Tdm", 0, false, false, true},
        {"g_both.Tdm", 3},
    };
    WriteHeaders(Temp, "Scenarios/", rows);
    Temp.WriteFile("Scenarios/h_broken.Tdm", "not a scenario");
    std::vector<std::string> files = Files(rows);
    // The unreadable file has to be named in the list too, otherwise its absence from the result
    // would prove nothing about how a bad header is handled.
    files.push_back("h_broken.Tdm");
    const std::string folder = Temp.ProgramPath() + "Scenarios\\";
    // Both calls get the same folder and the same names; just the last argument, 0 or 1, decides
    // which masks are taken. Files arrive as a, b, c and come out as c, a, b: campaign, single,
    // not ready.
    AppendScenarioEntries(SelectScenarioState.StandardScenarios, folder, files, 0);
    AppendScenarioEntries(SelectScenarioState.AdditionalScenarios, folder, files, 1);

    // Campaigns first, the not-ready one last; the continuation and the
    // broken file nowhere.
    ASSERT_EQ(SelectScenarioState.StandardScenarios.Count(), 3);
    EXPECT_EQ(NameOf(SelectScenarioState.StandardScenarios, 0),
              u"Greywater Crossing (sample)"); // a campaign shows its title
    EXPECT_EQ(SelectScenarioState.StandardScenarios.Kind(0), ScenarioKindCampaign);
    EXPECT_EQ(NameOf(SelectScenarioState.StandardScenarios, 1), u"a_single");
    EXPECT_EQ(SelectScenarioState.StandardScenarios.Kind(1), ScenarioKindSingle);
    EXPECT_EQ(SelectScenarioState.StandardScenarios.FileNames[2], "b_notready.Tdm");
    EXPECT_EQ(SelectScenarioState.StandardScenarios.Kind(2), ScenarioKindNotReady);
    EXPECT_EQ(SelectScenarioState.StandardScenarios.NotReady[2], 1);

    ASSERT_EQ(SelectScenarioState.AdditionalScenarios.Count(), 3);
    EXPECT_EQ(SelectScenarioState.AdditionalScenarios.Kind(0), ScenarioKindUserCampaign);
    EXPECT_EQ(SelectScenarioState.AdditionalScenarios.Kind(1), ScenarioKindUserSingle);
    EXPECT_EQ(SelectScenarioState.AdditionalScenarios.Kind(2), ScenarioKindUserSingle);
    for (int32_t i = 0; i < SelectScenarioState.AdditionalScenarios.Count(); i++)
        EXPECT_EQ(SelectScenarioState.AdditionalScenarios.Folders[static_cast<size_t>(i)], folder);
}

// Rebuilding a list gives back the sprites of the entries it drops: the
// count of live sprites returns to where it stood. The first round may leave
// what is shared and made once (whatever an earlier test left set up decides
// that), so the count is taken after it.
TEST_F(ScenarioListTest, ClearingAListFreesItsEntriesSprites)
{
    const std::vector<THeader> rows = {{"a_single.Tdm", 0}, {"b_campaign.Tdm", 0, true}};
    WriteHeaders(Temp, "Scenarios/", rows);
    const std::string folder = Temp.ProgramPath() + "Scenarios\\";
    AppendScenarioEntries(SelectScenarioState.StandardScenarios, folder, Files(rows), 0);
    SelectScenarioState.StandardScenarios.Clear();
    // Taken after one full round of filling and clearing, so sprites made once and shared are
    // already counted and don't look like a leak in the loop.
    const int32_t before = Render->SpriteCount;
    for (int round = 0; round < 3; round++) {
        AppendScenarioEntries(SelectScenarioState.StandardScenarios, folder, Files(rows), 0);
        ASSERT_EQ(SelectScenarioState.StandardScenarios.Count(), 2);
        // Shows that the entries do hold sprites of their own. Without this the equality after
        // Clear would also pass for entries that had made none.
        EXPECT_GT(Render->SpriteCount, before);
        SelectScenarioState.StandardScenarios.Clear();
        EXPECT_EQ(Render->SpriteCount, before) << "round " << round;
    }
}

TEST_F(ScenarioListTest, SortKeepsFramesAndDropsSelection)
{
    // The kinds run in the reverse of the sorted order: a is not ready, b is single, c is a
    // campaign. A sort over the whole list therefore has to move both ends.
    const std::vector<THeader> rows = {{"a.Tdm", 0, false, true}, {"b.Tdm", 0}, {"c.Tdm", 0, true}};
    WriteHeaders(Temp, "S/", rows);
    // The first file goes in by itself, so that the second append has an earlier entry in front of
    // it. That append sorts from index 1: b and c become c and b, and the list reads a, c, b.
    AppendScenarioEntries(SelectScenarioState.StandardScenarios, Temp.ProgramPath() + "S\\", {"a.Tdm"}, 0);
    const TGUI_Object* firstFrame = SelectScenarioState.StandardScenarios.Frames[0];
    // Set by hand so that the reset of the selection can be seen at the end; with the flags
    // already zero the last loop would show nothing.
    SelectScenarioState.StandardScenarios.Selected[0] = 1;
    AppendScenarioEntries(SelectScenarioState.StandardScenarios, Temp.ProgramPath() + "S\\", {"b.Tdm", "c.Tdm"}, 0);
    ASSERT_EQ(SelectScenarioState.StandardScenarios.Count(), 3);
    // The sort runs from the first appended entry: the earlier one stays.
    EXPECT_EQ(SelectScenarioState.StandardScenarios.FileNames[0], "a.Tdm");
    EXPECT_EQ(SelectScenarioState.StandardScenarios.FileNames[1], "c.Tdm");
    EXPECT_EQ(SelectScenarioState.StandardScenarios.Frames[0], firstFrame);

    // Sorting from index 0 takes in the earlier entry as well, so a, c, b becomes c, b, a. The
    // contents move between the slots while the frame objects keep their places, so a frame
    // pointer marks a position in the list and not a scenario.
    SortScenarioListByKind(SelectScenarioState.StandardScenarios, 0);
    EXPECT_EQ(SelectScenarioState.StandardScenarios.FileNames[0], "c.Tdm");
    EXPECT_EQ(SelectScenarioState.StandardScenarios.FileNames[2], "a.Tdm");
    EXPECT_EQ(SelectScenarioState.StandardScenarios.Frames[0], firstFrame); // frames stay where they are
    for (uint8_t selected : SelectScenarioState.StandardScenarios.Selected)
        EXPECT_EQ(selected, 0);
}

TEST_F(ScenarioListTest, ModFolderTakesEveryMask)
{
    // With the ordinary rule the additional list refuses mask 0, as TakeScenarioEntry(0, 1, false)
    // shows. Both files being counted here means the exception for a mod's folder is in force.
    // TearDown puts the flag back.
    MainMenuState.UseUserScenarioList = 1;
    const std::vector<THeader> rows = {{"m0.Tdm", 0}, {"m2.Tdm", 2}};
    WriteHeaders(Temp, "Mods/X/Scenarios/", rows);
    AppendScenarioEntries(SelectScenarioState.AdditionalScenarios, Temp.ProgramPath() + "Mods\\X\\Scenarios\\",
                          Files(rows), 1);
    EXPECT_EQ(SelectScenarioState.AdditionalScenarios.Count(), 2);
}

// The list reads each header's own language for its last fall-back: a
// scenario with only a Russian file beside it keeps its English name.
TEST_F(ScenarioListTest, NamesFollowTheHeadersOwnLanguage)
{
    // The language is a global shared with other tests, so its name is kept here and set again at
    // the end.
    const std::string before = LanguageNames[static_cast<int>(CurrentLanguage)];
    SetGameLanguage("deu");
    // The story's language is set to Russian on purpose. If the list fell back on this global
    // instead of the language in the file's header, it would pick up ab.Rus and show "Russian" in
    // place of "ab".
    MapStory.Language = static_cast<uint8_t>(TLanguage::Rus);
    WriteHeaders(Temp, "S/", {{"ab.Tdm", 0}});
    Temp.WriteFile("S/ab.Rus", "[Name]\r\nRussian\r\nRussian words\r\n");
    AppendScenarioEntries(SelectScenarioState.StandardScenarios, Temp.ProgramPath() + "S\\", {"ab.Tdm"}, 0);
    ASSERT_EQ(SelectScenarioState.StandardScenarios.Count(), 1);
    EXPECT_EQ(NameOf(SelectScenarioState.StandardScenarios, 0), u"ab");
    SetGameLanguage(before);
}

TEST(ScenarioListRules, TakeKindNameAndDescriptionStyle)
{
    // The arguments are the header's mask, the list (0 standard, 1 additional) and whether the
    // exception for mods applies. Mask 0 fits the standard list alone, mask 3 fits the additional
    // one through its lowest bit, and the exception lets in mask 0 that the third case's mirror
    // would refuse.
    EXPECT_TRUE(TakeScenarioEntry(0, 0, false));
    EXPECT_FALSE(TakeScenarioEntry(0, 1, false));
    EXPECT_FALSE(TakeScenarioEntry(1, 0, false));
    EXPECT_TRUE(TakeScenarioEntry(3, 1, false));
    EXPECT_TRUE(TakeScenarioEntry(0, 1, true));
    // A text of one letter counts as no name. For a campaign the title "C" is passed over for
    // "Name"; for a single scenario the title "Camp" isn't considered, and "N" is too short, so
    // the file name is what remains.
    EXPECT_EQ(ScenarioEntryName(true, u"C", u"Name", "f.Tdm"), u"Name"); // a campaign name of one letter
    EXPECT_EQ(ScenarioEntryName(false, u"Camp", u"N", "f.Tdm"), u"f.Tdm");
    // The style changes between 900 and 901: up to 900 the interval is -1000 with full spacing,
    // and from 901 on it is 0 with spacing 0.9. Testing both neighbours pins the limit to the
    // exact value.
    EXPECT_EQ(ScenarioDescriptionStyle(900).Interval, -1000);
    EXPECT_EQ(ScenarioDescriptionStyle(900).Spacing, 1.0f);
    EXPECT_EQ(ScenarioDescriptionStyle(901).Interval, 0);
    EXPECT_FLOAT_EQ(ScenarioDescriptionStyle(901).Spacing, 0.9f);
}

TEST(ScenarioListRules, WheelStep)
{
    // The arguments are the list's total height, the area's height, its visible height and the
    // height of one frame. For 1600 the range is 1600 - 600 = 1000, ten frames of 100, so one turn
    // moves a tenth. A total of 590 exceeds the visible 582 but not 600, which makes the divisor
    // negative and gives a whole step.
    EXPECT_EQ(ScenarioWheelStep(500, 600, 582, 100), 0.0f);           // everything shows
    EXPECT_FLOAT_EQ(ScenarioWheelStep(1600, 600, 582, 100), 0.1f);     // ten frames of range
    EXPECT_EQ(ScenarioWheelStep(590, 600, 582, 100), 1.0f);            // a divisor <= 0: one step
    EXPECT_EQ(ScenarioWheelStep(1600, 600, 582, 0), 1.0f);             // no frame height
}

TEST_F(ScenarioListTest, LongDescriptionIsCutAtTheListCapacity)
{
    // The list is made for 100 lines and the text below repeats its piece 150 times, so the text
    // can't fit. The result must fall short of the text's length, which is how a caller can tell
    // that something was cut.
    TGUI_StringList list(Render.get(), 100);
    list.Width = 440;
    std::u16string text;
    for (int i = 0; i < 150; i++)
        text += u"line#\\";
    const size_t added = AddTextWithinCapacity(list, text, FontSlots[19], 0, -1000, 100);
    EXPECT_LT(added, text.size());
    EXPECT_LE(list.Count, 100);
}

TEST_F(ScenarioListTest, AcceptOnNotReadyPostsNothing)
{
    WriteHeaders(Temp, "S/", {{"n.Tdm", 0, false, true}});
    AppendScenarioEntries(SelectScenarioState.StandardScenarios, Temp.ProgramPath() + "S\\", {"n.Tdm"}, 0);
    // The index points into the list that is shown, here the standard one because SetUp cleared
    // UseUserScenarioList. The refusal is reported by the return value.
    MainMenuState.SelectedScenario = 0;
    EXPECT_FALSE(SelectScenarioScreen_AcceptSelected());
}

// ---------------------------------------------------------------------------
// Hero

TEST_F(ScenarioListTest, MysticOnlyHeaderPreselectsTheMystic)
{
    TScenarioSource source = BuildSampleScenario(ScenarioSizeMin, 0, "");
    // The sample's availability bytes at 1 to 6 are cleared first, so that the one set afterwards
    // is the sole choice left and the preselection can't land on another hero.
    for (int k = 1; k <= 6; k++)
        source.Header.HeroAvailable[k] = 0;
    source.Header.HeroAvailable[2] = 1; // the mystic's byte
    ASSERT_TRUE(WriteScenarioFile(source, Temp.WriteFile("S/m.Tdm", "")));
    AppendScenarioEntries(SelectScenarioState.StandardScenarios, Temp.ProgramPath() + "S\\", {"m.Tdm"}, 0);
    MainMenuState.SelectedScenario = 0;
    EXPECT_TRUE(SelectHeroScreen_Prepare());
    // Two numberings meet here: the header's bytes go by hero kind, the screen by hero index. Byte
    // 2 is kind 2, which HeroKindOf gives for index 3, so the screen has to preselect 3 and take
    // the coat from row 3.
    EXPECT_EQ(SelectHeroState.HeroIndex, 3);
    EXPECT_EQ(HeroKindOf(SelectHeroState.HeroIndex), 2);
    EXPECT_EQ(ChosenCoat, HeroCoats[3][SelectHeroState.CoatIndex]);
}

TEST(HeroRules, CoatsAcrossHeroes)
{
    // Coat positions run from 1 to 6 and wrap at both ends: before 1 comes 6, after 6 comes 1.
    // Position 0 isn't part of the circle.
    EXPECT_EQ(PreviousCoatIndex(1), 6);
    EXPECT_EQ(PreviousCoatIndex(2), 1);
    EXPECT_EQ(NextCoatIndex(6), 1);
    EXPECT_EQ(NextCoatIndex(3), 4);
    EXPECT_EQ(HeroCoatOf(1, 4), 68);
    EXPECT_EQ(HeroCoatOf(2, 4), 71); // the same position in the new hero's row
    EXPECT_EQ(HeroCoatOf(3, 6), 76);
    // Hero index 0 means that no hero is chosen and yields coat 0. FirstAvailableHero returns the
    // same 0 when none of its three flags is set.
    EXPECT_EQ(HeroCoatOf(0, 1), 0);
    EXPECT_EQ(HeroKindOf(1), 1);
    EXPECT_EQ(HeroKindOf(2), 6);
    EXPECT_EQ(HeroKindOf(3), 2);
    EXPECT_EQ(FirstAvailableHero(false, true, true), 2);
    EXPECT_EQ(FirstAvailableHero(false, false, false), 0);
}

TEST(HeroRules, ScenarioFolder)
{
    // The program's path is taken off the front and the trailing "Scenarios\" off the end. For the
    // program's own folder nothing is left between them, and a single backslash stands for that
    // case; ScenarioFolderPath turns both forms back into full paths.
    EXPECT_EQ(ScenarioFolderOf("C:\\Game\\Scenarios\\", "C:\\Game\\"), "\\");
    EXPECT_EQ(ScenarioFolderOf("C:\\Game\\Mods\\Wild\\Scenarios\\", "C:\\Game\\"), "Mods\\Wild\\");
}

TEST(HeroRules, AcceptWithoutHeroPostsNothing)
{
    // The state is global and an earlier test may have left a hero in it, so the index is set to 0
    // here and not taken for granted.
    SelectHeroState.HeroIndex = 0;
    EXPECT_FALSE(SelectHeroScreen_AcceptChoice());
}

// ---------------------------------------------------------------------------
// Worker

TEST(GameLoadingRules, StartSaveBaseName)
{
    // The name is cut to 53 characters before the number is appended, so the number is kept whole:
    // 60 letters and 1234 give 53 + 4 = 57 characters. The lengths 54 and 53 are the two sides of
    // the limit, and an empty name leaves the number alone.
    const std::string name60(60, 'u'), name53(53, 'k');
    EXPECT_EQ(StartSaveBaseName(name60, 1234), std::string(53, 'u') + "1234");
    EXPECT_EQ(StartSaveBaseName(std::string(54, 'u'), 7), std::string(53, 'u') + "7");
    EXPECT_EQ(StartSaveBaseName(name53, 7), name53 + "7");
    EXPECT_EQ(StartSaveBaseName("", 99), "99");
}

TEST(GameLoadingRules, Bars)
{
    // The width is done / total * full width, so 194 of 388 is half of 230, or 115. More done than
    // the total stops at the full width, and a total of zero or below gives an empty bar, which
    // also keeps the division from being reached with zero.
    EXPECT_EQ(GameLoadingBarWidth(0, 388, 230), 0);
    EXPECT_EQ(GameLoadingBarWidth(194, 388, 230), 115);
    EXPECT_EQ(GameLoadingBarWidth(900, 388, 230), 230);
    EXPECT_EQ(GameLoadingBarWidth(10, 0, 230), 0);
    EXPECT_EQ(GameLoadingBarWidth(10, -5, 254), 0);
    EXPECT_EQ(GameLoadingBarWidth(2200, 2200, 254), 254);
}

TEST(GameLoadingRules, UploadFramesAtTheBudget)
{
    struct TCase {
        std::vector<int32_t> Costs;
        int32_t Frames;
    } cases[] = {
        {{}, 0},
        {{5}, 1},
        {{4, 4, 4}, 1},    // the upload that reaches the budget ends its frame
        {{4, 4, 4, 4}, 2},
        {{10, 1}, 2},      // one upload at the budget fills its frame
        {{30, 2, 2, 9}, 2}, // a large upload still takes one frame
    };
    // Costs add up until the sum reaches 10, and that upload still belongs to the frame. 4 + 4 + 4
    // = 12 closes one frame, so a fourth 4 opens a second. In the last row 30 fills the first
    // frame and 2 + 2 + 9 = 13 the second. A frame that is started but not filled counts too, as
    // {5} shows.
    for (const TCase& c : cases)
        EXPECT_EQ(UploadFramesAtBudget(c.Costs, 10), c.Frames) << c.Costs.size();
}

// The same names as the installation's own types take: a duke body with a
// head suffix becomes body + suffix; without both the model's name stays.
TEST(GameLoadingRules, PortraitNames)
{
    // The equipment value picks the suffix: 260 gives 01, 262 gives 03, 282 gives 07 and 283 gives
    // 08, while 0 and 270 give none. Armour bodies are matched without regard to case and come out
    // in the fixed spelling, with DukeArmor03 using body 01: "DukeArmor01" + "03". Other duke
    // models keep their own spelling. An empty model or one with a path gets a fixed name before
    // any of this.
    struct TCase {
        const char* Model;
        int32_t Equipment;
        const char* Portrait;
    } cases[] = {
        {"", 0, "NotModel"},
        {"", 262, "NotModel"},
        {"Models\\Elder.x", 0, "Empty"},
        {"../Elder", 0, "Empty"},
        {"DukeArmor03", 262, "DukeArmor0103"},
        {"dukearmor02", 283, "DukeArmor0208"},
        {"DukeArmor03", 0, "DukeArmor03"},   // no head suffix: the model's own
        {"DukeArmor03", 270, "DukeArmor03"}, // not a head value
        {"Duke", 260, "Duke01"},
        {"duke_old", 282, "duke_old07"},
        {"Elder", 262, "Elder"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(PersonagePortraitName(c.Model, c.Equipment), c.Portrait) << c.Model << " " << c.Equipment;
}

TEST(GameLoadingRules, ScenarioFolderPathOfAMod)
{
    EXPECT_EQ(ScenarioFolderPath(""), ScenariosFolder);
    EXPECT_EQ(ScenarioFolderPath("\\"), ScenariosFolder);
    EXPECT_EQ(ScenarioFolderPath("Mods\\Wild\\"), ExePath + "Mods\\Wild\\Scenarios\\");
}


// ---------------------------------------------------------------------------
// Every input the scenario selection takes, a row each, as the player gives
// it: a folder of twelve scenarios (one offering personalization, one not
// ready; the list taller than its well) and one additional.

class SelectScenarioInputTest : public TScreenHarness {
protected:
    SelectScenarioInputTest() : TScreenHarness(SmallScreen) {}
    void TearDown() override
    {
        // If Start didn't succeed, the window was not created and SavedFolder not filled, so
        // restoring from it would put an empty string into the global folder.
        if (Started) {
            StandIns.Free();
            if (SelectScenarioState.Window != nullptr)
                DestroyScreenWindow(SelectScenarioState.Window, SelectScenarioScreen_Free);
            // The folder set by the test lies in Folder, which is a member and goes away with the
            // fixture, so the global must be pointed back before a later test reads it.
            ScenariosFolder = SavedFolder;
            SelectHeroState.ReachedFromSelection = false;
            MainMenuState.UseUserScenarioList = 0;
        }
        TScreenHarness::TearDown();
    }
    TGUI_Object* Object(const char* name) { return SelectScenarioState.Window->FindObject(name); }
    // Gives null when the object is there but isn't a button, so a wrong name or type shows up at
    // the first use of the result.
    TGUI_Button* Button(const char* name) { return dynamic_cast<TGUI_Button*>(Object(name)); }
    // Index of the first entry whose flag is exactly 1, or -1 if there is none. ClickEntry uses
    // its argument as an array index without checking it, so the rows that pass this result on
    // rely on the folder holding one such scenario.
    int32_t EntryWhere(const std::vector<uint8_t>& flags) const
    {
        const auto found = std::find(flags.begin(), flags.end(), 1);
        return found != flags.end() ? static_cast<int32_t>(found - flags.begin()) : -1;
    }
    // A click on an entry's scroll, scrolled into the well first.
    void ClickEntry(int32_t i)
    {
        // Works on whichever list is shown, so the same call serves both tabs. The frame pointer
        // may be held through the scrolling, since the wheel moves the frame and doesn't replace
        // it.
        const TScenarioList& list = ShownScenarioList();
        const TGUI_Object* frame = list.Frames[static_cast<size_t>(i)];
        // A frame outside the well is disabled, so Enabled tells when to stop. The 20 turns are an
        // upper bound that turns a list which won't scroll into a failed assertion instead of an
        // endless loop.
        for (int32_t turn = 0; turn < 20 && frame->Enabled == 0; turn++) {
            MoveToInterface(SelectScenarioState.ListArea.Left + SelectScenarioState.ListArea.Width / 2.0,
                            SelectScenarioState.ListArea.Top + SelectScenarioState.ListArea.Height / 2.0);
            // One turn up for an entry above the well's top, otherwise one down. The position is
            // read again on each pass, because the last turn has moved the frame.
            Wheel(frame->Y < SelectScenarioState.ListArea.Top ? 1 : -1);
            WaitFrames(2);
        }
        ASSERT_NE(frame->Enabled, 0) << "entry " << i << " never scrolled into the well";
        ClickAt(TestScreen.X(frame->X + frame->Width / 2.0), TestScreen.Y(frame->Y + 40));
    }
    void Key(int32_t key)
    {
        // The key stays down for a full frame so the screen gets to see it held, and the frames
        // after the release leave time for what a button does on release, as the row for the space
        // key shows.
        KeyDown(key);
        WaitFrames(1);
        KeyUp(key);
        WaitFrames(3);
    }
    void Hover(const char* name)
    {
        // Clears what an earlier hover left behind. An owner found afterwards was therefore set by
        // this hover, and the row that expects no hint over Yes depends on that.
        MainHint().Owner = nullptr;
        MoveOver(*Object(name));
        WaitFrames(3);
    }
    // The main hint is the object's (or, for a caption on its button, the
    // button's), with this text (its words, however the hint wraps them).
    void ExpectHint(const char* name, const std::u16string& text, const char* button = nullptr)
    {
        THint& hint = MainHint();
        EXPECT_TRUE(hint.Owner == Object(name) || (button != nullptr && hint.Owner == Object(button))) << name;
        ASSERT_NE(hint.GetLineList(), nullptr);
        // The hint keeps its text in wrapped lines, and a space may be lost where a line breaks.
        // Joining the lines and dropping spaces on both sides makes "two words" equal to "two" +
        // "words", so the check doesn't depend on the hint's width.
        std::u16string shown;
        for (const std::u16string& line : hint.GetLineList()->Texts)
            shown += line;
        const auto words = [](std::u16string s) {
            s.erase(std::remove(s.begin(), s.end(), u' '), s.end());
            return s;
        };
        EXPECT_EQ(words(shown), words(text)) << name;
    }
    TTempFolder Folder;
    std::string SavedFolder;
    TStandInWindows StandIns;
};

TEST_F(SelectScenarioInputTest, EveryInputAsThePlayerGivesIt)
{
    ASSERT_TRUE(Start());
    // Saved before anything can change the global, as TearDown writes this value back once Started
    // is true.
    SavedFolder = ScenariosFolder;
    const std::vector<THeader> headers = {
        {"A.Tdm", 0, false, false, false, true}, {"B.Tdm", 0, false, true}, {"C.Tdm"}, {"D.Tdm"}, {"E.Tdm"},
        {"F.Tdm"}, {"G.Tdm"}, {"H.Tdm"}, {"I.Tdm"}, {"J.Tdm"}, {"K.Tdm"}, {"L.Tdm"}, {"U.Tdm", 1}};
    ASSERT_NO_FATAL_FAILURE(WriteHeaders(Folder, "S/", headers));
    // Has to be set before the window is created, because creating it fills the lists, as the
    // counts checked below show: twelve files with mask 0 in the standard list and U with mask 1
    // in the additional one.
    ScenariosFolder = Folder.ProgramPath() + "S\\";
    SelectScenarioScreen_Create();
    ASSERT_NE(SelectScenarioState.Window, nullptr);
    ASSERT_EQ(SelectScenarioState.StandardScenarios.Count(), 12);
    ASSERT_EQ(SelectScenarioState.AdditionalScenarios.Count(), 1);
    // Gives the hero screen's slot a window for the test, so the rows for Yes and the space key
    // can see it open without that screen being built.
    StandIns.Put(SelectHeroState.Window, "SelectHero_Window");
    using T = std::remove_reference_t<decltype(*this)>;
    using Row = TInputRow<T>;
    // A row is a name, the input and the check. The lambdas capture nothing and get the test as t;
    // its type is the test's own class, which is what lets them reach the fixture's protected
    // members.
    const Row rows[] = {
        {"scenario.left-click.entry", [](T& t) { t.ClickEntry(2); },
         [](T&) {
             EXPECT_NE(SelectScenarioState.StandardScenarios.Selected[2], 0);
             EXPECT_EQ(SelectScenarioState.StandardScenarios.Selected[0], 0);
             EXPECT_EQ(MainMenuState.SelectedScenario, 2);
             EXPECT_NE(SelectScenarioState.StandardScenarios.Descriptions[2]->Visible, 0) << "its description opens";
         }},
        {"scenario.left-press.tab-users",
         [](T& t) {
             t.MoveOver(*t.Object("b_Users"));
             t.WaitFrames(1);
             t.Press();
             t.WaitFrames(1);
             t.Release();
             t.WaitFrames(2);
         },
         [](T& t) {
             EXPECT_EQ(MainMenuState.UseUserScenarioList, 1);
             EXPECT_NE(SelectScenarioState.AdditionalScenarios.Selected[0], 0);
             // The index counts within the shown list, so after the change of tab 0 means the
             // additional scenario and no longer the first standard one.
             EXPECT_EQ(MainMenuState.SelectedScenario, 0);
             EXPECT_EQ(SelectScenarioState.StandardScenarios.Frames[0]->Visible, 0);
             EXPECT_NE(t.Button("b_Users")->Held, 0);
             EXPECT_EQ(t.Button("b_Main")->Held, 0);
         }},
        {"scenario.left-press.tab-main",
         [](T& t) {
             // Goes to the other tab and selects there first, so that coming back is a real
             // change: the standard list has to show again with its first entry selected and the
             // additional one has to hide.
             t.ClickObject(t.Object("b_Users"));
             t.ClickEntry(0);
             t.ClickObject(t.Object("b_Main"));
         },
         [](T& t) {
             EXPECT_EQ(MainMenuState.UseUserScenarioList, 0);
             EXPECT_NE(SelectScenarioState.StandardScenarios.Selected[0], 0);
             EXPECT_EQ(SelectScenarioState.AdditionalScenarios.Frames[0]->Visible, 0);
             EXPECT_NE(t.Button("b_Main")->Held, 0);
         }},
        {"scenario.left-press.difficulty",
         [](T& t) {
             t.MoveOver(*t.Object("b_DL3"));
             t.WaitFrames(1);
             t.Press();
             t.WaitFrames(1);
             // Checked between press and release, since the difficulty takes effect on the press.
             // The loop sets it to 1 before a row, so 3 can't be left over.
             EXPECT_EQ(GameDifficulty, 3) << "on the press";
             t.Release();
             t.WaitFrames(2);
         },
         [](T& t) {
             EXPECT_EQ(OptionsDifficulty, 3);
             EXPECT_NE(t.Button("b_DL3")->Held, 0);
             EXPECT_EQ(t.Button("b_DL1")->Held, 0);
         }},
        {"scenario.hover.difficulty", [](T& t) { t.Hover("b_DL2"); },
         [](T& t) { t.ExpectHint("b_DL2", InterfaceTexts()("Level2")); }},
        {"scenario.hover.difficulty-caption", [](T& t) { t.Hover("c_DL4"); },
         [](T& t) { t.ExpectHint("c_DL4", InterfaceTexts()("Level4"), "b_DL4"); }},
        {"scenario.hover.personalization",
         [](T& t) {
             t.ClickEntry(t.EntryWhere(SelectScenarioState.StandardScenarios.Personalization));
             t.Hover("cb_SUP");
         },
         [](T& t) { t.ExpectHint("cb_SUP", InterfaceHints()("Personalization")); }},
        {"scenario.hover.personalization-caption",
         [](T& t) {
             t.ClickEntry(t.EntryWhere(SelectScenarioState.StandardScenarios.Personalization));
             t.Hover("c_SUP");
         },
         [](T& t) { t.ExpectHint("c_SUP", InterfaceHints()("Personalization"), "cb_SUP"); }},
        {"scenario.left-click.personalization",
         [](T& t) {
             t.ClickEntry(t.EntryWhere(SelectScenarioState.StandardScenarios.Personalization));
             auto* box = dynamic_cast<TGUI_CheckBox*>(t.Object("cb_SUP"));
             ASSERT_NE(box, nullptr);
             ASSERT_NE(box->Visible, 0);
             // Unticks the box without an event, so that the one click has a known start and must
             // end at 1, whatever the box held before.
             box->Checked = 0;
             t.ClickObject(box);
         },
         [](T& t) { EXPECT_EQ(dynamic_cast<TGUI_CheckBox*>(t.Object("cb_SUP"))->Checked, 1); }},
        {"scenario.hover.yes.not-ready",
         [](T& t) {
             // The sort puts the entry that isn't ready last, at index 11 of 12, so ClickEntry has
             // to scroll down to it before it can be selected.
             t.ClickEntry(t.EntryWhere(SelectScenarioState.StandardScenarios.NotReady));
             t.Hover("b_Yes");
         },
         [](T& t) { t.ExpectHint("b_Yes", InterfaceTexts()("ScenarioNotReady")); }},
        {"scenario.hover.yes.ready", [](T& t) { t.Hover("b_Yes"); },
         [](T& t) { EXPECT_NE(MainHint().Owner, t.Object("b_Yes")) << "no hint over Yes for a ready scenario"; }},
        {"scenario.left-click.yes.not-ready",
         [](T& t) {
             t.ClickEntry(t.EntryWhere(SelectScenarioState.StandardScenarios.NotReady));
             t.ClickObject(t.Object("b_Yes"));
         },
         [](T& t) {
             EXPECT_TRUE(t.IsOpen(SelectScenarioState.Window));
             EXPECT_FALSE(t.IsOpen(SelectHeroState.Window));
         }},
        {"scenario.left-click.yes",
         [](T& t) {
             t.ClickEntry(2);
             t.ClickObject(t.Object("b_Yes"));
         },
         [](T& t) {
             EXPECT_FALSE(t.IsOpen(SelectScenarioState.Window));
             EXPECT_TRUE(t.IsOpen(SelectHeroState.Window));
             EXPECT_TRUE(SelectHeroState.ReachedFromSelection);
             EXPECT_EQ(MainMenuState.SelectedScenario, 2);
         }},
        {"scenario.left-click.no", [](T& t) { t.ClickObject(t.Object("b_No")); },
         [](T& t) {
             EXPECT_FALSE(t.IsOpen(SelectScenarioState.Window));
             EXPECT_FALSE(t.IsOpen(SelectHeroState.Window));
         }},
        {"scenario.key-space",
         [](T& t) {
             // The press and the release are kept apart here instead of using Key, because the row
             // has to look at the button while the key is still down.
             t.KeyDown(32);
             t.WaitFrames(2);
             EXPECT_EQ(t.Button("b_Yes")->Current, t.Button("b_Yes")->Pressed) << "pressed on the key's down";
             EXPECT_TRUE(t.IsOpen(SelectScenarioState.Window)) << "clicked on its release only";
             t.KeyUp(32);
             t.WaitFrames(3);
         },
         [](T& t) {
             EXPECT_FALSE(t.IsOpen(SelectScenarioState.Window));
             EXPECT_TRUE(t.IsOpen(SelectHeroState.Window));
         }},
        {"scenario.key-esc", [](T& t) { t.Key(HotkeyEscape); },
         [](T& t) {
             EXPECT_FALSE(t.IsOpen(SelectScenarioState.Window));
             EXPECT_FALSE(t.IsOpen(SelectHeroState.Window));
         }},
        {"scenario.wheel.list",
         [](T& t) {
             t.MoveToInterface(SelectScenarioState.ListArea.Left + SelectScenarioState.ListArea.Width / 2.0,
                               SelectScenarioState.ListArea.Top + SelectScenarioState.ListArea.Height / 2.0);
             t.WaitFrames(1);
             t.Wheel(-1);
             t.WaitFrames(2);
         },
         [](T& t) {
             // The expected step comes from the rule tested in WheelStep. Frame 1 supplies the
             // height because its scroll is closed; frame 0 belongs to the selected entry and is
             // stretched by its open description.
             const float step = ScenarioWheelStep(
                 ScenarioListTotalHeight(SelectScenarioState.StandardScenarios), SelectScenarioState.ListArea.Height,
                 SelectScenarioState.ListArea.VisibleHeight, SelectScenarioState.StandardScenarios.Frames[1]->Height);
             ASSERT_GT(step, 0.0f);
             EXPECT_FLOAT_EQ(SelectScenarioState.ListPosition, std::min(step, 1.0f));
             EXPECT_LT(SelectScenarioState.StandardScenarios.Frames[0]->Y, SelectScenarioState.ListArea.Top - 7)
                 << "the list moved up";
             const auto* bar = dynamic_cast<TGUI_ScrollBar*>(t.Object("sb_Bar"));
             ASSERT_NE(bar, nullptr);
             EXPECT_FLOAT_EQ(bar->Position, SelectScenarioState.ListPosition);
             // Turning back has to return to exactly 0, which shows that a step up and a step down
             // are the same size and that the top is a firm end.
             t.Wheel(1);
             t.WaitFrames(2);
             EXPECT_FLOAT_EQ(SelectScenarioState.ListPosition, 0.0f);
         }},
        {"scenario.drag.scroll-bar",
         [](T& t) {
             auto* bar = dynamic_cast<TGUI_ScrollBar*>(t.Object("sb_Bar"));
             ASSERT_NE(bar, nullptr);
             ASSERT_NE(bar->Visible, 0);
             // The way the slider can go: the bar without its two arrows and without the slider
             // itself. With a bar of 400, arrows of 20 and a slider of 60, that would be 300, and
             // dragging by half of it, 150, should bring the position to 0.5.
             const int32_t travel = bar->Height - 2 * bar->ArrowSize - bar->SliderHeight;
             const double x = bar->X + bar->Width / 2.0;
             // Takes hold of the slider at its middle, where it lies when the list is at the top.
             // The loop's fresh opening provides that position.
             t.MoveToInterface(x, bar->Y + bar->ArrowSize + bar->SliderHeight / 2.0);
             t.WaitFrames(1);
             t.Press();
             t.WaitFrames(1);
             t.MoveToInterface(x, bar->Y + bar->ArrowSize + bar->SliderHeight / 2.0 + travel / 2.0);
             t.WaitFrames(2);
             t.Release();
             t.WaitFrames(2);
         },
         [](T&) {
             EXPECT_NEAR(SelectScenarioState.ListPosition, 0.5f, 0.05f);
             // The scrolled distance is the total height less the visible height, and the first
             // frame starts 7 above the area's top. The frame is compared with the position
             // actually reached, so the tolerance on the drag doesn't widen this check.
             const int32_t range = ScenarioListTotalHeight(SelectScenarioState.StandardScenarios) -
                                   SelectScenarioState.ListArea.VisibleHeight;
             EXPECT_NEAR(SelectScenarioState.StandardScenarios.Frames[0]->Y,
                         SelectScenarioState.ListArea.Top - 7 - SelectScenarioState.ListPosition * range, 1.0);
         }},
        {"scenario.hover.nothing",
         [](T& t) {
             // Brings up a hover first, so that moving away to the corner has something to end;
             // starting from the corner would not show that leaving a button clears it.
             t.Hover("b_DL2");
             t.Move(1, 1);
             t.WaitFrames(3);
         },
         [](T& t) {
             for (const char* name : {"b_Yes", "b_No", "b_Main", "b_Users"}) {
                 const TGUI_Button* button = t.Button(name);
                 ASSERT_NE(button, nullptr) << name;
                 EXPECT_NE(button->Current, button->Hover) << name;
             }
             EXPECT_NE(MainHint().State, HintShown);
             EXPECT_TRUE(t.IsOpen(SelectScenarioState.Window));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Row);
        // For two frames the flag lets the window put into the hero slot close itself, should the
        // last row have opened it. It must be off again before the row runs, or that window would
        // close before the check.
        TStandInWindows::Closing = true;
        WaitFrames(2);
        TStandInWindows::Closing = false;
        // A row that leaves the selection open is ended through No, so the next one begins with a
        // real opening, which also resets the tab and the selection, as the assertions below
        // confirm.
        if (IsOpen(SelectScenarioState.Window))
            ClickObject(Object("b_No"));
        ASSERT_FALSE(IsOpen(SelectScenarioState.Window));
        SelectScenarioScreen_SetDifficulty(1);
        Move(1, 1);
        OpenScreen(SelectScenarioState.Window);
        ASSERT_TRUE(IsOpen(SelectScenarioState.Window));
        ASSERT_EQ(MainMenuState.UseUserScenarioList, 0);
        ASSERT_NE(SelectScenarioState.StandardScenarios.Selected[0], 0);
        // An ASSERT that fails inside Drive returns from the lambda alone, so Check still runs and
        // may report more failures under the same row name.
        row.Drive(*this);
        row.Check(*this);
    }
    Shot("scenario_inputs");
}

} // namespace
