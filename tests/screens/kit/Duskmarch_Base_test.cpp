// The screen kit's helpers: texts in the player's language, time spans,
// replacements, the encounter list, hire slots, the hero's panel slot, the
// screenshot's name, and the hot-key rule driven through the window
// procedure as real keys are.
#include "screens/kit/Duskmarch_Base.h"

#include <gtest/gtest.h>

#include "model/Support.h"
#include "model/world/World_Tables.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "screens/Duskmarch_MapControl.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/kit/Duskmarch_Base_HintTexts.h"
#include "tests/render/GUITestSupport.h"
#include "tests/support/WorldBuilder.h"
#include "screens/kit/Duskmarch_KitState.h"

namespace {

// Only ASCII survives; every other UTF-16 unit becomes "?". That is enough for messages and for
// expected texts in plain ASCII, but two different Cyrillic texts of equal length would compare
// equal.
std::string Utf8(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

TEST(ScreenKitTest, LocalizedTextTriesTheLanguageFormsInOrder)
{
    // The three language settings are globals, so they are kept here and put back at the end for
    // the tests that follow.
    const std::string saved[] = {KitState.LanguageName, LanguageCode, LanguageSuffix};
    KitState.LanguageName = "rus";
    LanguageCode = "RU";
    LanguageSuffix = "_Rus";
    struct Row {
        const char* Section;
        const char* Expected;
    };
    // Keys: rus (the language name), the suffix forms and the English ones.
    TIniFile ini;
    // Each section leaves out or empties the forms that would win, so that the next one shows. In
    // EmptyName the language's own key exists without a value, and the search goes on to the
    // English "_Eng" form.
    ini.LoadFromMemory("Texts.ini", "[OnlyENG]\nCaptionENG=upper\n"
                                    "[EmptyName]\nCaptionrus=\nCaption_Eng=english\n"
                                    "[NameFirst]\nCaptionrus=russian\nCaptionEng=english\n"
                                    "[EngBeforeUnderscore]\nCaptionEng=plain\nCaption_Eng=underscore\n"
                                    "[SuffixBeforeEng]\nCaption_Rus=suffix\nCaptionEng=english\n"
                                    "[Nothing]\nOther_Eng=x\n");
    const Row rows[] = {{"OnlyENG", "upper"},          {"EmptyName", "english"}, // an empty value counts as missing
                        {"NameFirst", "russian"},      {"EngBeforeUnderscore", "plain"},
                        {"SuffixBeforeEng", "suffix"}, {"Nothing", ""}};
    for (const Row& row : rows) {
        ASSERT_TRUE(ini.SelectSection(row.Section));
        EXPECT_EQ(Utf8(GetLocalizedText(ini, "Caption")), row.Expected) << row.Section;
    }
    KitState.LanguageName = saved[0];
    LanguageCode = saved[1];
    LanguageSuffix = saved[2];
}

TEST(ScreenKitTest, FormatGameTime)
{
    // The letter after the number of days is a global text as well, set for the rows and cleared
    // afterwards.
    DayCharText = u"d";
    // Halves round to the even minute: 1439.5 becomes 1440, a full day, while 1438.5 becomes 1438,
    // or 23:58. Days appear only from 1440 on: 3067 is 2 * 1440 + 187, so two days and 3:07. Hours
    // have no leading zero.
    const std::pair<double, const char*> rows[] = {{545, "9:05"},       {65, "1:05"},      {0, "0:00"},
                                                   {1439.5, "1d 0:00"}, {1438.5, "23:58"}, {3067, "2d 3:07"}};
    for (const auto& [minutes, expected] : rows)
        EXPECT_EQ(Utf8(FormatGameTime(minutes)), expected) << minutes;
    DayCharText.clear();
}

// The search ignores case, and inserted text is not searched again: "abab" has two matches, and
// each turns into "xaby" once, although that contains the searched text itself.
TEST(ScreenKitTest, ReplaceAll)
{
    struct Row {
        std::u16string Text, Find, Replacement, Expected;
    };
    const Row rows[] = {
        {u"Meet <MetArmy> and <metarmy>", u"<MetArmy>", u"the Grey", u"Meet the Grey and the Grey"},
        {u"aXbxc", u"x", u"", u"abc"},  // an empty replacement deletes
        {u"a-b", u"b", u"bb", u"a-bb"}, // the replacement holds the text: it ends
        {u"abab", u"AB", u"xaby", u"xabyxaby"},
        {u"Same", u"same", u"SAME", u"Same"},                    // equal ignoring case: unchanged
        {u"text", u"", u"x", u"text"},                           // nothing to find
        {u"Войско ВОЙСКО", u"войско", u"отряд", u"отряд отряд"}, // Cyrillic letters in any case
    };
    for (const Row& row : rows)
        EXPECT_EQ(ReplaceAll(row.Text, row.Find, row.Replacement), row.Expected) << Utf8(row.Text);
}

TEST(ScreenKitTest, StripTextComment)
{
    // The text ends at "#", and blanks and tabs are trimmed from both ends, including the blank
    // before the mark. A line that is only a remark gives an empty text.
    const std::pair<std::u16string, std::u16string> rows[] = {
        {u"Sir Aldo # the hero", u"Sir Aldo"}, {u"#remark", u""}, {u"  plain\t", u"plain"}, {u"", u""}};
    for (const auto& [text, expected] : rows)
        EXPECT_EQ(StripTextComment(text), expected) << Utf8(text);
}

TEST(ScreenKitTest, ScenarioDisplayName)
{
    struct Row {
        std::u16string Localized, Selected, Fallback, Caption, Expected;
    };
    // The names are tried from left to right, and the first one long enough wins: in the fourth
    // row "F" is too short, so the caption is used. The ending is cut in any case of letters, but
    // only if the first "." is where the ending starts: "Border.tdm" has it at index 6 of 10
    // characters, "My.Map.tdm" at 2.
    const Row rows[] = {
        {u"Border", u"Other.tdm", u"", u"", u"Border"},
        {u"", u"Border.tdm", u"", u"", u"Border"},  // the first "." 4 from the end: cut
        {u"", u"B", u"Fallback", u"", u"Fallback"}, // one character is too short
        {u"", u"", u"F", u"List.Tdm", u"List"},
        {u"", u"My.Map.tdm", u"", u"", u"My.Map.tdm"}, // the first "." is elsewhere: kept
        {u"", u"Name.ab", u"", u"", u"Name.ab"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ChooseScenarioDisplayName(row.Localized, row.Selected, row.Fallback, row.Caption), row.Expected)
            << Utf8(row.Expected);
}

TEST(ScreenKitTest, ScreenshotName)
{
    // After the date come hour, minute and second with two digits each and the last number with
    // four: 14, 05, 09 and 0042.
    EXPECT_EQ(ScreenshotFileName(2024, 3, 7, 14, 5, 9, 42), "Duskmarch_ScreenShot_2024-03-07-1405090042.tga");
}

TEST(ScreenKitTest, DifficultyOutsideTheRangeLeavesTheOptionAlone)
{
    OptionsDifficulty = 3;
    // 7 is out of range: the game falls back to 2, while the option keeps the 3 set above. A valid
    // value changes both.
    SetDifficulty(7);
    EXPECT_EQ(GameDifficulty, 2);
    EXPECT_EQ(OptionsDifficulty, 3);
    SetDifficulty(4);
    EXPECT_EQ(GameDifficulty, 4);
    EXPECT_EQ(OptionsDifficulty, 4);
    // Puts the two globals back to 2 for the tests that follow.
    SetDifficulty(2);
    OptionsDifficulty = 2;
}

class ScreenKitWorldTest : public ::testing::Test {
protected:
    // Makes room for armies up to 6 and buildings up to 3, the highest numbers the tests use as
    // valid. TearDown shrinks the tables again and empties the global encounter list, so nothing
    // carries over.
    void SetUp() override { SizeWorldTables(6, 3); }
    void TearDown() override
    {
        EncounterList.clear();
        SizeWorldTables(0, 0);
    }
};

TEST_F(ScreenKitWorldTest, CompactEncounterListKeepsTheLivingInOrder)
{
    // A negative entry stands for the garrison of that building, so -3 is looked up through
    // building 3. With its army inactive the entry goes, as does the 0, which names no one.
    GameArmies[static_cast<size_t>(GetGarrisonArmyIndex(3))].Active = 0;
    EncounterList = {0, 5, -3};
    EXPECT_TRUE(CompactEncounterList());
    EXPECT_EQ(EncounterList, std::vector<int32_t>{5});

    // A defeated army is dropped like an inactive one. From 4, -1, 2, 6 that leaves -1 and 6 in
    // their old order.
    GameArmies[4].Defeated = 1;
    GameArmies[2].Active = 0;
    EncounterList = {4, -1, 2, 6};
    EXPECT_TRUE(CompactEncounterList());
    EXPECT_EQ(EncounterList, (std::vector<int32_t>{-1, 6}));

    EncounterList.clear();
    // The result tells whether anything is left, so an empty list gives false.
    EXPECT_FALSE(CompactEncounterList());
    EXPECT_FALSE(HasEncounters());
    // 0 is stored in the list but doesn't count as an encounter.
    AddEncounter(0);
    EXPECT_FALSE(HasEncounters());
    AddEncounter(5);
    // A number already in the list is not added again.
    AddEncounter(5);
    EXPECT_EQ(EncounterList, (std::vector<int32_t>{0, 5}));
    EXPECT_TRUE(HasEncounters());
}

TEST_F(ScreenKitWorldTest, HeroPanelSlot)
{
    struct Row {
        int32_t Row, Column, Expected;
    };
    // The slot is row * 4 + column: row 2, column 3 gives 11. Columns past 3 aren't cut off, so
    // row 1, column 4 and row 2, column 0 both give 8. Without the hero in the formation the
    // result is -1.
    const Row rows[] = {{0, 0, 0}, {0, 5, 5}, {1, 0, 4}, {1, 4, 8}, {2, 0, 8}, {2, 3, 11}, {-1, -1, -1}};
    for (const Row& row : rows) {
        // Clears the hero's place from the row before, as the formation may hold him only once for
        // the answer to be clear.
        std::memset(GameArmies[PlayerArmy].Formation, 0, sizeof GameArmies[PlayerArmy].Formation);
        GameArmies[PlayerArmy].Formation[0][1] = 2; // another personage first
        if (row.Row >= 0)
            GameArmies[PlayerArmy].Formation[row.Row][row.Column] = 1;
        EXPECT_EQ(FindHeroPanelSlot(), row.Expected) << row.Row << "," << row.Column;
    }
}

// Slots 1 to 4 start out open for hire, then all but the first get one obstacle each; slot 5 has
// stock but no unit type. The last argument also admits sold-out slots, so slot 2 counts only with
// true, which makes the totals 1 and 2.
TEST_F(ScreenKitWorldTest, HireSlots)
{
    for (int32_t slot = 1; slot <= 4; slot++) {
        GameBuildings[2].HireSlots[slot].UnitType = 3;
        GameBuildings[2].HireSlots[slot].Stock = 2;
        MapBuildings[2].HireSlots[slot].PlayerMayHire = 1;
    }
    GameBuildings[2].HireSlots[2].Stock = 0; // sold out
    MapBuildings[2].HireSlots[3].Closed = 1; // closed by the scenario
    MapBuildings[2].HireSlots[4].PlayerMayHire = 0;
    GameBuildings[2].HireSlots[5].Stock = 4; // no unit type
    MapBuildings[2].HireSlots[5].PlayerMayHire = 1;
    EXPECT_TRUE(IsHireSlotAvailable(2, 1, false));
    EXPECT_FALSE(IsHireSlotAvailable(2, 2, false));
    EXPECT_TRUE(IsHireSlotAvailable(2, 2, true));
    EXPECT_EQ(CountHireSlots(2, false), 1);
    EXPECT_EQ(CountHireSlots(2, true), 2);
    EXPECT_FALSE(IsHireSlotAvailable(9, 1, true)); // no such building
    // A building or slot number outside the tables gives false, even when sold-out slots are
    // admitted.
    EXPECT_FALSE(IsHireSlotAvailable(2, 10, true));
    GameArmies[PlayerArmy].Building = 2;
    EXPECT_EQ(CountPlayerHireSlots(true), 2);
    // Building 0 means that the player's army is in no building, so there is nothing to count.
    GameArmies[PlayerArmy].Building = 0;
    EXPECT_EQ(CountPlayerHireSlots(true), 0);
}

TEST(ScreenKitTest, EquipRefusalKeys)
{
    // Code 10 is a gap in the numbering and gives an empty key, just like 0 and the codes above
    // 12. The text for such a code is empty, too.
    const std::pair<uint8_t, const char*> rows[] = {{1, "ItemEquip_NotUsed"},
                                                    {2, "ItemEquip_NotSkill"},
                                                    {3, "ItemEquip_NotSimple"},
                                                    {4, "ItemEquip_NotAligment"},
                                                    {5, "ItemEquip_NotNow"},
                                                    {6, "ItemEquip_NotAgry"},
                                                    {7, "ItemEquip_NotCursed"},
                                                    {8, "ItemEquip_NoNeed"},
                                                    {9, "ItemEquip_NoPlace"},
                                                    {11, "ItemEquip_BadPlace"},
                                                    {12, "ItemEquip_AlwaysUsed"},
                                                    {0, ""},
                                                    {10, ""},
                                                    {13, ""},
                                                    {255, ""}};
    for (const auto& [code, key] : rows)
        EXPECT_EQ(GetEquipRefusalKey(code), key) << int{code};
    EXPECT_TRUE(GetEquipRefusalText(10).empty());
}

TEST(PlayServicesTest, HooksHaveTheLeastBehaviourUntilInstalled)
{
    // Starts from the defaults, whatever an earlier test installed.
    ResetPlayServices();
    EXPECT_EQ(FilterEventText(u"as written"), u"as written");
    EXPECT_FALSE(IsConsoleOpen());
    EXPECT_EQ(FormatPersonageCount(3, 8), u"3/8");
    // Neither call has anything installed behind it here; both just have to return.
    StopMapPlayerArmy(false);
    UpdateConsole();

    // Static, so that the hooks can reach it without capturing anything. It therefore outlives a
    // run and is cleared before use.
    static std::vector<std::string> calls;
    calls.clear();
    MapControl.StopPlayerArmy = [](bool freeze) { calls.push_back(freeze ? "StopPlayerArmy 1" : "StopPlayerArmy"); };
    PlayServices.FilterEventText = [](const std::u16string& text) { return text + u"!"; };
    PlayServices.IsConsoleOpen = [] { return true; };
    StopMapPlayerArmy(false);
    StopMapPlayerArmy(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"StopPlayerArmy", "StopPlayerArmy 1"}));
    EXPECT_EQ(FilterEventText(u"x"), u"x!");
    EXPECT_TRUE(IsConsoleOpen());
    ResetPlayServices();
    EXPECT_FALSE(IsConsoleOpen());
}

// The hot-key rule through the window procedure: keys go in as messages and
// reach GUI_Keys as real ones do; the screen's active frame applies the rule.
class HotkeyTest : public TGUITest {
protected:
    void SetUp() override
    {
        // The window is opened last, because its handler uses Keys, which needs the button made
        // here.
        TGUITest::SetUp();
        Clicks = 0;
        SeenChecked.clear();
        Held = false;
        Window = NewWindow("Kit_Window");
        Window->Handler = Handler;
        Button = new TGUI_Button(Render.get());
        Button->OnClick = [](TGUI_Object*) { Clicks++; };
        Box = new TGUI_CheckBox(Render.get());
        Box->OnClick = [](TGUI_Object* object) { SeenChecked.push_back(static_cast<TGUI_CheckBox*>(object)->Checked); };
        // 32 is the key code of the space bar. The pointer to Held is where the rule remembers
        // between frames that the key is down.
        Keys = {32, Button, nullptr, &Held};
        OpenFirst(Window);
    }
    void TearDown() override
    {
        // The button and the box were made by the test, so it deletes them itself, before the base
        // fixture's tear-down.
        delete Button;
        delete Box;
        TGUITest::TearDown();
    }
    static void Handler(int32_t state, TGUI_Window* window)
    {
        // The rule runs only while the window is in its active state, once per frame.
        if (state == GUI_STATE_ACTIVE)
            RunScreenActiveFrame(*window, nullptr, &Keys);
    }

    // Static, because the handler and the click functions get no pointer to the fixture. SetUp has
    // to reset them, as they keep their values from test to test.
    static inline int32_t Clicks = 0;
    static inline std::vector<uint8_t> SeenChecked;
    static inline bool Held = false;
    static inline TScreenHotkeys Keys;
    TGUI_Window* Window = nullptr;
    TGUI_Button* Button = nullptr;
    TGUI_CheckBox* Box = nullptr;
};

// Pressing only marks the key as held; the click comes with the release. Holding the key can
// therefore never click more than once.
TEST_F(HotkeyTest, SpaceHeldTenFramesPressesOnceAndClicksOnce)
{
    KeyDown(32);
    for (int32_t frame = 0; frame < 10; frame++) {
        // Sends further key-down messages without a release between them, which must not count as
        // new presses.
        if (frame > 0)
            KeyDown(32); // the keyboard's repeats
        Frame(16);
        EXPECT_TRUE(Held) << frame;
        EXPECT_EQ(Clicks, 0) << frame;
    }
    KeyUp(32);
    Frame(16);
    EXPECT_FALSE(Held);
    EXPECT_EQ(Clicks, 1);
    // A further frame after the release must not click again.
    Frame(16);
    EXPECT_EQ(Clicks, 1);
    // A second press only after the release.
    KeyDown(32);
    Frame(16);
    KeyUp(32);
    Frame(16);
    EXPECT_EQ(Clicks, 2);
}

// The key calls the box's click function but leaves Checked as it was, so the function sees the
// old value and the change is left to others. Releasing only clears the held mark and calls
// nothing.
TEST_F(HotkeyTest, ToggleHandlerSeesTheValueFromBeforeTheKey)
{
    bool held = false;
    Box->Checked = 0;
    PressToggleByHotkey(*Box, held);
    EXPECT_TRUE(held);
    EXPECT_EQ(SeenChecked, std::vector<uint8_t>{0});
    EXPECT_EQ(Box->Checked, 0);
    ReleaseToggleByHotkey(*Box, held);
    EXPECT_FALSE(held);
    EXPECT_EQ(SeenChecked.size(), 1u);
    Box->Checked = 1;
    PressToggleByHotkey(*Box, held);
    EXPECT_EQ(SeenChecked.back(), 1);
}

TEST_F(HotkeyTest, TheConsoleTakesTheKeys)
{
    // While the console is open the rule doesn't even mark the key as held, so no click can follow
    // on release.
    PlayServices.IsConsoleOpen = [] { return true; };
    KeyDown(32);
    Frame(16);
    EXPECT_FALSE(Held);
    // The hook is global; left in place, it would keep the console open for later tests.
    ResetPlayServices();
}

} // namespace

namespace {

// A look-up in a named section finds that section's text and leaves the
// ini's cursor where its reader put it, so a hint read between two texts
// of another section cannot move their section away.
TEST(SectionedTextTest, ASectionedLookUpLeavesTheCursorWhereItWas)
{
    TIniFile ini;
    ini.LoadFromMemory("texts.ini", "[Texts]\nGoEng=Go\n[Hints]\nGoEng=Press to go\n");
    // Both sections have the same key with different texts, so a cursor that moved would show as
    // the wrong text.
    ASSERT_TRUE(ini.SelectSection("Texts"));
    EXPECT_EQ(GetLocalizedText(ini, "Hints", "Go"), u"Press to go");
    EXPECT_EQ(GetLocalizedText(ini, "Go"), u"Go") << "the cursor still in Texts";
    // Failing to find the section must not move the cursor either, which the next line checks.
    EXPECT_EQ(GetLocalizedText(ini, "Missing", "Go"), u"");
    EXPECT_EQ(GetLocalizedText(ini, "Go"), u"Go");
    // The same again from the other section, so that the result doesn't depend on which one comes
    // first in the file.
    ASSERT_TRUE(ini.SelectSection("Hints"));
    EXPECT_EQ(GetLocalizedText(ini, "Texts", "Go"), u"Go");
    EXPECT_EQ(GetLocalizedText(ini, "Go"), u"Press to go");
}

// A section reader gives its own section's texts and raw values wherever the
// file's cursor stands, and leaves it there; a section or a file that is not
// there reads empty.
TEST(SectionedTextTest, ASectionReaderReadsItsSectionAndLeavesTheCursor)
{
    TIniFile ini;
    ini.LoadFromMemory("texts.ini",
                       "[Texts]\nGoEng=Go\nMonths_Eng=Jan,Feb\nTransfer_Eng=Onward\n[Hints]\nGoEng=Press to go\n");
    const TTextSection texts(&ini, "Texts");
    // Reads once with the cursor elsewhere and once with it already in the reader's own section.
    for (const char* cursor : {"Hints", "Texts"}) {
        ASSERT_TRUE(ini.SelectSection(cursor));
        const int32_t kept = ini.CurrentSection;
        EXPECT_TRUE(texts.Found());
        EXPECT_EQ(texts("Go"), u"Go") << cursor;
        // Values of a list are counted from 1, so 2 picks "Feb" from "Jan,Feb".
        EXPECT_EQ(texts.ReadWide("Months_Eng", 2), u"Feb") << cursor;
        EXPECT_EQ(texts.Read("Transfer_Eng", -1), "Onward") << cursor;
        EXPECT_EQ(ini.CurrentSection, kept) << cursor;
    }
    const TTextSection missing(&ini, "Tips");
    // A reader may be made without a file; it must then answer like one whose section is missing.
    const TTextSection noFile(nullptr, "Texts");
    for (const TTextSection* reader : {&missing, &noFile}) {
        EXPECT_FALSE(reader->Found());
        EXPECT_EQ((*reader)("Go"), u"");
        EXPECT_EQ(reader->ReadWide("Months_Eng", 1), u"");
    }
    // The loop above last selected "Texts", and the reader with the missing section has not moved
    // the cursor since.
    EXPECT_EQ(ini.SectionName(ini.CurrentSection), "Texts");
}

} // namespace
