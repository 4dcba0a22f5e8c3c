// The info pop-ups and the companions panel on the recording renderer: the
// placement's clamps, the army a building shows, the top half alone without
// a garrison, the income hint's markers, the close in the frame the right
// button goes up and the map clock it restarts; companions from the player's
// carried NPC items laid out by the window's anchors, and their names.
#include "screens/kit/panels/Duskmarch_InfoWindows.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "model/scenario/ScenarioMap_Tables.h"
#include "model/world/World_Access.h"
#include "model/world/World_Tables.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/map/Duskmarch_Map.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/panels/Duskmarch_Companions.h"
#include "tests/screens/kit/PartyTestSupport.h"
#include "screens/front/Duskmarch_GameWiring.h"
#include "screens/map/Duskmarch_MapState.h"

namespace {

// Each UTF-16 unit is cut down to one char, so the result matches only for ASCII texts. Names with
// accented or Cyrillic letters have to be compared as u16string, as the companions' language test
// does.
std::string InfoNarrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

TEST(PopupPlacementTest, CentredOnTheMouseAndClampedIntoTheArea)
{
    // Expected left is X - 200 raised to 0 and lowered to 1600 - 400 = 1200; expected top is Y -
    // 150 held between 0 and 1200 - 300 = 900. For {1590, 600} that gives 1390, lowered to 1200,
    // and 450 unchanged; for {10, 20} it gives -190 and -130, both raised to 0.
    struct TCase {
        int32_t X, Y, Left, Top;
    };
    // A 400 x 300 window in a 1600 x 1200 area.
    const TCase cases[] = {
        {800, 600, 600, 450},   // centred
        {1590, 600, 1200, 450}, // the right edge
        {800, 1190, 600, 900},  // the bottom edge
        {10, 20, 0, 0},         // negative positions raised to 0
        {-500, -500, 0, 0},     {5000, 5000, 1200, 900},
    };
    for (const TCase& c : cases) {
        // No expected result is -1, so a position that the call leaves unwritten fails the check.
        int32_t left = -1, top = -1;
        PlacePopup(c.X, c.Y, 400, 300, 1600, 1200, left, top);
        EXPECT_EQ(left, c.Left) << c.X << "," << c.Y;
        EXPECT_EQ(top, c.Top) << c.X << "," << c.Y;
    }
}

TEST(IncomeHintTest, MarkersReplacedOrCut)
{
    // One text carries both markers: [#] takes the amount, and <> marks where the text ends when
    // there is no building to name.
    const std::u16string text = u"Income: [#] gold a day<> to you.";
    // With an empty name everything from <> on is dropped, which also removes " to you.".
    EXPECT_EQ(InfoNarrow(FormatIncomeHint(text, 12, u"")), "Income: 12 gold a day");
    // With a name the <> itself vanishes, the rest of the text stays, and the name follows after
    // one space.
    EXPECT_EQ(InfoNarrow(FormatIncomeHint(text, 12, u"Stonehold")), "Income: 12 gold a day to you. Stonehold");
    // Every [#] is replaced, not just the first.
    EXPECT_EQ(InfoNarrow(FormatIncomeHint(u"[#] and [#]", 3, u"")), "3 and 3");
    EXPECT_EQ(InfoNarrow(FormatIncomeHint(u"No markers", 3, u"")), "No markers");
}

// Fixture with three ordinary armies and one building, the texts the pop-ups look up, and the two
// window pictures. The armies' positions and attitudes are left to the tests, which write them
// straight into the world tables through Inside().
class InfoWindowsTest : public TPartyKitTest {
protected:
    void SetUp() override
    {
        TPartyKitTest::SetUp();
        // The keys end in _Eng, while BuildingRelationKey returns them without the language
        // ending.
        TextsIni->LoadFromMemory("Texts.ini",
                                 "[Texts]\nInfoRelationship_Own_Eng=Yours\nInfoRelationship_Hostile_Eng=Hostile\n"
                                 "InfoRelationship_Friendly_Eng=Friendly\nInfoRelationship_Neutral_Eng=Neutral\n"
                                 "Build_Garrison_Eng=Garrison\nTent_Skills_Eng=Skills\n"
                                 "[Hints]\nBuildingIncome_Eng=Income: [#] gold a day<> to you.\n");
        // The two pictures are the halves of a pop-up and their heights add up: 340 + 300 = 640,
        // the full height the army pop-up's placement test expects. Changing a size here changes
        // the numbers there.
        Image("Interface\\Windows\\Info\\window_info_army_01.tga", 400, 340);
        Image("Interface\\Windows\\Info\\window_info_army_02.tga", 400, 300);
        SizeWorldTables(3, 1);
        BuildingTexts[1].Name = u"Ashford # the mill";
        // The pop-ups resume the map's own clock.
        InstallWiring("MapControl");
        // -1 is neither of the values the close handler writes (the frame time, or 0 while
        // paused), so a check on ClockRun shows that the handler really set it.
        MapState.Paused = 0;
        MapState.ClockRun = -1;
    }
    // The pop-ups, army moves, map state and key states are shared by the tests, so each is put
    // back here. Both Free calls run after every test, also after those that created only one
    // pop-up or none. The base fixture goes last, in the reverse order of SetUp.
    void TearDown() override
    {
        BuildingInfoScreen_Free(BuildingInfoPopup);
        ArmyInfoScreen_Free(ArmyInfoPopup);
        ArmyMoves.clear();
        ResetPlayServices();
        MapState.Paused = 0;
        MapState.ClockRun = 0;
        GUI_Keys = {};
        TPartyKitTest::TearDown();
    }

    // Index of the army that is building 1's garrison. Armies 1 to 3 are the ordinary ones, and
    // the garrison comes after them in the same table.
    static constexpr int32_t GarrisonOfOne = 4;

    // Places an army in a building and sets how it and the player regard each other. Callers that
    // need only the attitude pass building 0, since the buildings here are numbered from 1.
    void Inside(int32_t army, int32_t building, bool hostile)
    {
        GameArmies[static_cast<size_t>(army)].Building = building;
        // Both directions get the same value, so a test does not depend on which side's attitude
        // the code reads. -100 counts as hostile and 100 as friendly; the relation test writes 0
        // itself for neutral.
        ArmyMoves[PlayerArmy][static_cast<size_t>(army)].Attitude = hostile ? -100 : 100;
        ArmyMoves[static_cast<size_t>(army)][PlayerArmy].Attitude = hostile ? -100 : 100;
    }
};

// The choice goes in this order: a garrison with anyone in it, then a hostile army inside, then
// the last army inside, then the empty garrison. Each step below adds just one change to the
// tables, so the order of the steps matters.
TEST_F(InfoWindowsTest, BuildingShowsItsGarrisonElseAHostileElseTheLastArmy)
{
    // Nobody inside, an empty garrison: the garrison.
    EXPECT_EQ(GetBuildingShownArmy(-1), GarrisonOfOne);
    // Two friendly armies inside: the last one.
    Inside(1, 1, false);
    Inside(3, 1, false);
    // Armies 1 and 3 are both inside and friendly, so the higher index is the answer.
    EXPECT_EQ(GetBuildingShownArmy(-1), 3);
    // A hostile one among them wins.
    Inside(2, 1, true);
    // Army 2 stands before army 3 in the table, so it can win here only by being hostile, not by
    // its place.
    EXPECT_EQ(GetBuildingShownArmy(-1), 2);
    // An army whose active flag is off does not count.
    GameArmies[2].Active = 0;
    // With army 2 out of the count no hostile army is left, and the choice falls back to army 3,
    // the last friendly one.
    EXPECT_EQ(GetBuildingShownArmy(-1), 3);
    // A garrison holding anyone is shown whatever stands inside.
    GameArmies[GarrisonOfOne].Formation[0][2] = 1;
    // One filled formation place is enough to make the garrison count as manned, even with three
    // armies standing in the building.
    EXPECT_EQ(GetBuildingShownArmy(-1), GarrisonOfOne);
}

TEST_F(InfoWindowsTest, NoGarrisonPermissionShowsTheTopHalfOnly)
{
    BuildingInfoScreen_Create(BuildingInfoPopup);
    ASSERT_NE(BuildingInfoPopup.Window, nullptr);
    // The first opening is the reference: with a garrison allowed, the window has both halves, and
    // its height is kept for the comparison below.
    MapBuildings[1].HasGarrison = 1;
    BuildingInfoScreen_Open(BuildingInfoPopup, "2D", 800, 600, -1);
    const int32_t both = BuildingInfoPopup.Window->Height;
    EXPECT_EQ(BuildingInfoPopup.NoGarrison, 0);
    EXPECT_EQ(BuildingInfoPopup.GarrisonLabel->Visible, 1);
    EXPECT_EQ(BuildingInfoPopup.Panel.Enabled, 1);
    // The name in the table is "Ashford # the mill"; the title stops before the # and drops the
    // space in front of it.
    EXPECT_EQ(InfoNarrow(BuildingInfoPopup.TitleLabel->GetText()), "Ashford");

    // HasGarrison is still 1, so this flag alone has to take the bottom half away.
    MapBuildings[1].GarrisonInactive = 1;
    // The same pop-up is opened again without being created anew, so opening has to undo the
    // layout of the previous showing.
    BuildingInfoScreen_Open(BuildingInfoPopup, "2D", 800, 600, -1);
    EXPECT_EQ(BuildingInfoPopup.NoGarrison, 1);
    EXPECT_EQ(BuildingInfoPopup.GarrisonLabel->Visible, 0);
    EXPECT_EQ(BuildingInfoPopup.Panel.Enabled, 0);
    EXPECT_LT(BuildingInfoPopup.Window->Height, both);
    // The mouse catcher has to shrink with the window, or it would still take the mouse below the
    // visible half.
    EXPECT_EQ(BuildingInfoPopup.Catcher->Height, BuildingInfoPopup.Window->Height);
}

TEST_F(InfoWindowsTest, RelationTextsInTheirColours)
{
    // The function returns the text's key and hands back the colour through this reference, so
    // every step checks the two as a pair.
    uint32_t colour = 0;
    GameBuildings[1].OwnerArmy = PlayerArmy;
    // Ownership by the player decides on its own; an attitude matters only once another army owns
    // the building.
    EXPECT_STREQ(BuildingRelationKey(1, colour), "InfoRelationship_Own");
    EXPECT_EQ(colour, RelationOwnColour);
    GameBuildings[1].OwnerArmy = 1;
    // Building 0 is passed because only the owner's attitude counts here, not where its army
    // stands.
    Inside(1, 0, true);
    EXPECT_STREQ(BuildingRelationKey(1, colour), "InfoRelationship_Hostile");
    EXPECT_EQ(colour, RelationHostileColour);
    Inside(1, 0, false);
    EXPECT_STREQ(BuildingRelationKey(1, colour), "InfoRelationship_Friendly");
    EXPECT_EQ(colour, RelationFriendlyColour);
    // Inside() knows only hostile and friendly, so the neutral 0 is written by hand in both
    // directions.
    ArmyMoves[PlayerArmy][1].Attitude = 0;
    ArmyMoves[1][PlayerArmy].Attitude = 0;
    EXPECT_STREQ(BuildingRelationKey(1, colour), "InfoRelationship_Neutral");
    EXPECT_EQ(colour, RelationNeutralColour);
}

TEST_F(InfoWindowsTest, IncomeIconHintNamesTheReceivingBuilding)
{
    // A second building is needed as the one named in the hint. The building texts are written
    // after the tables are resized.
    SizeWorldTables(3, 2);
    BuildingTexts[1].Name = u"Ashford";
    BuildingTexts[2].Name = u"Stonehold # castle";
    MapBuildings[1].IncomeBonus = 20;
    BuildingInfoScreen_Create(BuildingInfoPopup);
    BuildingInfoScreen_Open(BuildingInfoPopup, "2D", 800, 600, -1);
    TGUI_Object* income = BuildingInfoPopup.Services[ServiceIncome].GuiObject;
    ASSERT_EQ(income->Visible, 1);
    // The hint shows the bonus scaled by the difficulty's percentage with whole-number division:
    // at 150 percent a bonus of 20 would read 30. Taking the percentage from the current
    // difficulty keeps the test independent of its value.
    const int32_t shown = 20 * CurrentDifficulty().HeroIncome / 100;
    // Returns the first text of the first hint line that has any, or an empty string if none has.
    // Lines without a list are skipped.
    auto hint = [] {
        const THint& h = MainHint();
        for (const THintLine& line : h.Lines)
            if (line.List != nullptr && line.List->Count > 0)
                return InfoNarrow(line.List->Texts[0]);
        return std::string();
    };
    income->OnEnter(income);
    EXPECT_EQ(hint(), "Income: " + std::to_string(shown) + " gold a day");
    // The number is an index into the buildings: 2 brings in "Stonehold # castle", cut at the #
    // like a title.
    GameBuildings[1].CapturedFrom = 2;
    // The pop-up is not reopened, so the text has to be built from the tables each time the mouse
    // enters the icon.
    income->OnEnter(income);
    EXPECT_EQ(hint(), "Income: " + std::to_string(shown) + " gold a day to you. Stonehold");
    // A building without income shows no income icon.
    MapBuildings[1].IncomeBonus = 0;
    BuildingInfoScreen_Open(BuildingInfoPopup, "2D", 800, 600, -1);
    EXPECT_EQ(income->Visible, 0);
    // Hidden alone is not enough: the icon must also be disabled, so that it takes no mouse and
    // shows no hint.
    EXPECT_EQ(income->Enabled, 0);
}

TEST_F(InfoWindowsTest, ClosesTheFrameTheRightButtonGoesUpAndRestartsTheClock)
{
    BuildingInfoScreen_Create(BuildingInfoPopup);
    BuildingInfoScreen_Open(BuildingInfoPopup, "2D", 800, 600, -1);
    TGUI_GraphicWindow* window = BuildingInfoPopup.Window;
    // 0 stands for the mouse being over the window and -1 for it having left. Without this line
    // the pop-up could close for the wrong reason.
    window->Hovered = 0; // the mouse rests on the pop-up
    // Creating and opening may already have queued state changes. Only entries from this position
    // on belong to the handler calls below.
    const size_t pending = Processor->Pending.size();
    // Looks for a close request for this window among the new entries. It captures by reference,
    // so each call sees the queue as it is at that moment.
    auto closing = [&] {
        for (size_t i = pending; i < Processor->Pending.size(); i++)
            if (Processor->Pending[i].Window == window && Processor->Pending[i].State == GUI_STATE_CLOSE)
                return true;
        return false;
    };
    // The button that opened it is held (swallowed by the showing).
    GUI_Keys[GUI_KEY_RBUTTON] = {0, 0, 1};
    BuildingInfoScreen_WindowHandler(GUI_STATE_ACTIVE, window);
    EXPECT_FALSE(closing());
    // Released without any move.
    GUI_Keys[GUI_KEY_RBUTTON] = {0, 0, 0};
    BuildingInfoScreen_WindowHandler(GUI_STATE_ACTIVE, window);
    EXPECT_TRUE(closing());

    // The queue is not run here; the test plays the close state itself by calling the handler with
    // it.
    BuildingInfoScreen_WindowHandler(GUI_STATE_CLOSE, window);
    // The clock starts again from the current frame time, so the time the pop-up was open is not
    // counted.
    EXPECT_EQ(MapState.ClockRun, GetFrameTime(false));
    // Closing must not start the clock of a paused map: ClockRun becomes 0 instead of the frame
    // time.
    MapState.Paused = 1;
    BuildingInfoScreen_WindowHandler(GUI_STATE_CLOSE, window);
    EXPECT_EQ(MapState.ClockRun, 0);
}

TEST_F(InfoWindowsTest, LeavingThePopupClosesIt)
{
    BuildingInfoScreen_Create(BuildingInfoPopup);
    BuildingInfoScreen_Open(BuildingInfoPopup, "2D", 800, 600, -1);
    TGUI_GraphicWindow* window = BuildingInfoPopup.Window;
    // The button stays held, so leaving the window is the only thing that can ask for the close.
    GUI_Keys[GUI_KEY_RBUTTON] = {0, 0, 1};
    window->Hovered = -1;
    const size_t pending = Processor->Pending.size();
    BuildingInfoScreen_WindowHandler(GUI_STATE_ACTIVE, window);
    // An assertion and not an expectation: the next line reads the last entry, which must exist
    // and be a new one.
    ASSERT_GT(Processor->Pending.size(), pending);
    EXPECT_EQ(Processor->Pending.back().State, GUI_STATE_CLOSE);
}

// ---------------------------------------------------------------------------
// The army pop-up

class ArmyPopupTest : public InfoWindowsTest {
protected:
    void SetUp() override
    {
        InfoWindowsTest::SetUp();
        TextsIni->LoadFromMemory("Texts.ini", "[Texts]\nInfoRelationship_Hostile_Eng=Hostile\n"
                                              "InfoRelationship_Friendly_Eng=Friendly\nInfoArmy_Eng=Army\n");
        // Army 2: two personages in the front row; army 1: nobody.
        for (int32_t slot = 1; slot <= 2; slot++) {
            // The unit is written directly into the army's table, and the hits make it a living
            // one.
            ArmyUnits[2][slot] = Make(UnitTypeCount);
            ArmyUnits[2][slot].Hits = 10;
            // Unit slots count from 1 and formation columns from 0, so slot 1 goes to column 0 and
            // slot 2 to column 1. A formation place holds the slot number, and 0 means nobody
            // stands there.
            GameArmies[2].Formation[0][slot - 1] = static_cast<uint8_t>(slot);
        }
        // The tables are filled by hand, so the counts have to be set by hand to agree with the
        // two units above.
        GameArmies[2].PersonageCount = GameArmies[2].LivingCount = 2;
        ArmyTexts[2].Name = u"Grey riders # raiders of the east";
        ArmyTexts[2].Description = u"They ride at dusk.";
        ArmyInfoScreen_Create(ArmyInfoPopup);
        // Drops whatever the setup queued, so that Posted() finds only what a test itself causes.
        Processor->Pending.clear();
    }

    // Tells whether the given state is queued for the army pop-up anywhere in the queue. Old
    // entries count too, so a test has to clear the queue before a step it wants to judge alone.
    bool Posted(int32_t state) const
    {
        for (const TGUI_PendingState& entry : Processor->Pending)
            if (entry.Window == ArmyInfoPopup.Window && entry.State == state)
                return true;
        return false;
    }
};

TEST_F(ArmyPopupTest, ShowsTheArmysNameRelationAndPersonages)
{
    ASSERT_NE(ArmyInfoPopup.Window, nullptr);
    // The caption is already there before the first opening, so it is filled in by the creation.
    // That is why SetUp loads the texts first.
    EXPECT_EQ(InfoNarrow(ArmyInfoPopup.CaptionLabel->GetText()), "Army");
    Inside(2, 0, true);
    ArmyInfoScreen_Open(ArmyInfoPopup, "2D", 800, 600, 2);
    EXPECT_TRUE(Posted(GUI_STATE_OPEN));
    EXPECT_EQ(ArmyInfoPopup.Army, 2);
    EXPECT_EQ(InfoNarrow(ArmyInfoPopup.TitleLabel->GetText()), "Grey riders");
    ASSERT_GT(ArmyInfoPopup.DescriptionList->Count, 0);
    EXPECT_EQ(InfoNarrow(ArmyInfoPopup.DescriptionList->Texts[0]), "They ride at dusk.");
    EXPECT_EQ(InfoNarrow(ArmyInfoPopup.RelationLabel->GetText()), "Hostile");
    EXPECT_EQ(ArmyInfoPopup.RelationLabel->Color, RelationHostileColour);
    EXPECT_EQ(ArmyInfoPopup.Panel.Army, 2);
    // The addresses are compared: an icon points at the unit in the army's table, not at a copy of
    // it.
    EXPECT_EQ(ArmyInfoPopup.Panel.Icons[0].Personage, &ArmyUnits[2][1]);
    EXPECT_EQ(ArmyInfoPopup.Panel.Icons[1].Personage, &ArmyUnits[2][2]);
    // The labels follow the window, the caption over the bottom half.
    const TGUI_GraphicWindow* window = ArmyInfoPopup.Window;
    // With the mouse at 800, 600 the window stands at 600, 280, so the title is at 800, 286 and
    // the caption at 606.
    EXPECT_EQ(ArmyInfoPopup.TitleLabel->X, window->X + window->Width / 2);
    EXPECT_EQ(ArmyInfoPopup.TitleLabel->Y, window->Y + 6);
    EXPECT_EQ(ArmyInfoPopup.CaptionLabel->Y, window->Y + 326);

    // Reopened on an empty friendly army: nothing of the last one stays.
    ArmyInfoScreen_Open(ArmyInfoPopup, "2D", 800, 600, 1);
    // Army 1 has no name, description or units, so anything left over from army 2 would show up in
    // the checks below.
    EXPECT_EQ(ArmyInfoPopup.Army, 1);
    EXPECT_EQ(InfoNarrow(ArmyInfoPopup.TitleLabel->GetText()), "");
    EXPECT_EQ(InfoNarrow(ArmyInfoPopup.RelationLabel->GetText()), "Friendly");
    EXPECT_EQ(ArmyInfoPopup.RelationLabel->Color, RelationFriendlyColour);
    for (const TPersIcon& icon : ArmyInfoPopup.Panel.Icons)
        EXPECT_EQ(icon.Personage, nullptr);
}

TEST_F(ArmyPopupTest, PlacedOnTheMouseAndClampedIntoTheScreen)
{
    // Both halves: 400 x 640 in the 1600 x 1200 area.
    struct TCase {
        int32_t X, Y, Left, Top;
    } cases[] = {
        {800, 600, 600, 280},
        {1590, 600, 1200, 280}, // right edge
        {800, 1190, 600, 560},  // bottom edge
        {-40, -40, 0, 0},       // off the top left
    };
    // INT32_MIN means not measured yet. The first case stores the icon's offset from the window,
    // and the later ones must find the same offset, so an icon that failed to move with the window
    // is noticed.
    int32_t iconOffsetX = INT32_MIN, iconOffsetY = INT32_MIN;
    for (const TCase& c : cases) {
        ArmyInfoScreen_Open(ArmyInfoPopup, "2D", c.X, c.Y, 2);
        const TGUI_GraphicWindow* window = ArmyInfoPopup.Window;
        EXPECT_EQ(window->Width, 400);
        EXPECT_EQ(window->Height, 640);
        EXPECT_EQ(window->X, c.Left) << c.X << "," << c.Y;
        EXPECT_EQ(window->Y, c.Top) << c.X << "," << c.Y;
        // The mouse catcher covers the whole pop-up.
        EXPECT_EQ(ArmyInfoPopup.Catcher->X, window->X);
        EXPECT_EQ(ArmyInfoPopup.Catcher->Y, window->Y);
        EXPECT_EQ(ArmyInfoPopup.Catcher->Height, 640);
        // The panel's first icon keeps its place in the window.
        const TGUI_Object* first = ArmyInfoPopup.Panel.Icons[0].GuiObject;
        if (iconOffsetX == INT32_MIN) {
            iconOffsetX = first->X - window->X;
            iconOffsetY = first->Y - window->Y;
        }
        EXPECT_EQ(first->X - window->X, iconOffsetX) << c.X << "," << c.Y;
        EXPECT_EQ(first->Y - window->Y, iconOffsetY) << c.X << "," << c.Y;
    }
}

TEST_F(ArmyPopupTest, AnArmyThatIsNotThereOpensNothing)
{
    ArmyInfoScreen_Open(ArmyInfoPopup, "2D", 800, 600, 2);
    // The valid opening above has queued an open state, which Posted() would otherwise find for
    // the bad indexes.
    Processor->Pending.clear();
    for (const int32_t army : {-1, 99}) {
        ArmyInfoScreen_Open(ArmyInfoPopup, "2D", 800, 600, army);
        EXPECT_FALSE(Posted(GUI_STATE_OPEN)) << army;
        // A refused index must leave the pop-up on army 2, not half changed.
        EXPECT_EQ(ArmyInfoPopup.Army, 2) << army;
    }
}

TEST_F(ArmyPopupTest, ClosesWhenTheRightButtonGoesUpAndRestartsTheClock)
{
    ArmyInfoScreen_Open(ArmyInfoPopup, "2D", 800, 600, 2);
    TGUI_GraphicWindow* window = ArmyInfoPopup.Window;
    // The mouse is on the pop-up, so only the button can close it in the first half of this test.
    window->Hovered = 0;
    Processor->Pending.clear();
    GUI_Keys[GUI_KEY_RBUTTON] = {0, 0, 1};
    ArmyInfoScreen_WindowHandler(GUI_STATE_ACTIVE, window);
    EXPECT_FALSE(Posted(GUI_STATE_CLOSE));
    GUI_Keys[GUI_KEY_RBUTTON] = {0, 0, 0};
    ArmyInfoScreen_WindowHandler(GUI_STATE_ACTIVE, window);
    EXPECT_TRUE(Posted(GUI_STATE_CLOSE));
    // The mouse leaving it closes it too, the button still held.
    Processor->Pending.clear();
    // The button is held again, so the close that follows can come only from the mouse leaving.
    GUI_Keys[GUI_KEY_RBUTTON] = {0, 0, 1};
    window->Hovered = -1;
    ArmyInfoScreen_WindowHandler(GUI_STATE_ACTIVE, window);
    EXPECT_TRUE(Posted(GUI_STATE_CLOSE));

    ArmyInfoScreen_WindowHandler(GUI_STATE_CLOSE, window);
    EXPECT_EQ(MapState.ClockRun, GetFrameTime(false));
    MapState.Paused = 1;
    ArmyInfoScreen_WindowHandler(GUI_STATE_CLOSE, window);
    EXPECT_EQ(MapState.ClockRun, 0);
}

// ---------------------------------------------------------------------------
// Companions

class CompanionsTest : public TPartyKitTest {
protected:
    void SetUp() override
    {
        TPartyKitTest::SetUp();
        // Opened as binary so that the bytes of the layout reach the program folder unchanged.
        std::ifstream in(std::string(DUSKMARCH_FIXTURES) + "/screens/CompanionsDemo.ini", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        Folder.WriteProgramFile("Interface\\CompanionsDemo.ini", text.str());
        Demo = new TGUI_GraphicWindow(Render.get(), "CompanionsDemo_Window");
        for (const char* image :
             {"Panel.tga", "Button.tga", "Button_Hover.tga", "Button_Pressed.tga", "Button_Disabled.tga"})
            Image(std::string("Interface\\MainMenu\\") + image, 16, 16);
        try {
            // A layout that does not load ends the setup with the exception's text. GoogleTest
            // then skips the test body but still runs TearDown, so the window is deleted all the
            // same.
            Demo->LoadFromFile(InterfaceFolder + "CompanionsDemo.ini", "", "");
        } catch (const std::exception& e) {
            FAIL() << e.what();
        }
        Demo->Arrange();
        AdditionalPersonage.Create(Demo);
        // Ten companions are one more than the panel's nine places. The names count from 1 and the
        // array from 0: Npc[0] is "Companion 1".
        for (int32_t i = 0; i < 10; i++) {
            Npc[i] = AddItem(TItemType::NPC);
            ItemTable[Npc[i]].Name = "Companion " + std::to_string(i + 1);
        }
    }
    void TearDown() override
    {
        // The panel was created on the window, so it is taken down before the window is deleted,
        // and both before the base fixture goes.
        AdditionalPersonage.Destroy();
        delete Demo;
        TPartyKitTest::TearDown();
    }

    // Gives the player exactly these items. Entry 0 of the list is not an item, and the count
    // leaves it out: for {Sword, Potion} the list is {0, Sword, Potion} and the count 2.
    void Carry(std::initializer_list<int32_t> items)
    {
        ArmyItems[PlayerArmy] = {0};
        for (int32_t item : items)
            ArmyItems[PlayerArmy].push_back(item);
        GameArmies[PlayerArmy].ItemCount = static_cast<int32_t>(items.size());
    }

    // Visible is 0 or 1, so the sum is the number of portraits on show.
    int32_t Shown() const
    {
        int32_t n = 0;
        for (const TGUI_Object* portrait : AdditionalPersonage.Portraits)
            n += portrait->Visible;
        return n;
    }

    TGUI_GraphicWindow* Demo = nullptr;
    int32_t Npc[10] = {};
};

TEST_F(CompanionsTest, NoneHidesFramePortraitsAndButton)
{
    // Ordinary items are carried, so the panel has to tell companions by item type and not by an
    // empty list.
    Carry({Sword, Potion});
    AdditionalPersonage.Refresh();
    EXPECT_EQ(Shown(), 0);
    EXPECT_EQ(Demo->GetValue("frame.Visible"), 0);
    EXPECT_EQ(Demo->GetValue("b_Companions.Visible"), 0);
    for (int32_t n = 1; n <= 9; n++)
        EXPECT_EQ(Demo->GetValue("s_Companion" + std::to_string(n) + ".Visible"), 0) << n;
    // Closing the panel brings the open button back.
    AdditionalPersonage.HideAll();
    EXPECT_EQ(Demo->GetValue("b_Companions.Visible"), 1);
}

TEST_F(CompanionsTest, TwoCompanionsStandAtStartAndStartPlusStep)
{
    // The other items leave no gaps: Npc[1] is fourth in the list but takes the second place.
    Carry({Sword, Npc[0], Potion, Npc[1]});
    AdditionalPersonage.Refresh();
    EXPECT_EQ(Shown(), 2);
    // The portrait stands 3 pixels inside its anchor. Start and step are read from the loaded
    // window, so the test follows a changed layout.
    const int32_t start = Demo->GetValue("s_Companion1.X") + 3;
    const int32_t step = Demo->GetValue("s_Companion2.X") - Demo->GetValue("s_Companion1.X");
    ASSERT_GT(step, 0);
    EXPECT_EQ(AdditionalPersonage.Portraits[0]->X, start);
    EXPECT_EQ(AdditionalPersonage.Portraits[1]->X, start + step);
    EXPECT_EQ(AdditionalPersonage.Portraits[0]->Y, 10);
    EXPECT_EQ(AdditionalPersonage.Portraits[1]->Enabled, 1);
    EXPECT_EQ(AdditionalPersonage.NameLists[1]->Visible, 1);
    EXPECT_EQ(Demo->GetValue("s_Companion2.Visible"), 1);
    EXPECT_EQ(Demo->GetValue("s_Companion3.Visible"), 0);
    EXPECT_EQ(InfoNarrow(AdditionalPersonage.Names[1]), "Companion 2");
}

// A companion's name is a game text in the language's code page: the panel
// shows its letters in each language.
TEST_F(CompanionsTest, NamesShowInTheLanguagesLetters)
{
    const struct {
        const char* Language;
        std::u16string Name;
    } rows[] = {{"rus", u"Сэр Халлан"}, {"eng", u"Ser Hallan"}, {"fra", u"Jory l'Été"}};
    for (const auto& row : rows) {
        // The language has to be set before the name is converted, because it decides the code
        // page for WideToGameAnsi and for the panel's way back.
        SetGameLanguage(row.Language);
        ItemTable[Npc[0]].Name = WideToGameAnsi(row.Name);
        Carry({Npc[0]});
        AdditionalPersonage.Refresh();
        EXPECT_EQ(AdditionalPersonage.Names[0], row.Name) << row.Language;
    }
    // The language is shared with other tests. The loop has only expectations, so this line is
    // reached even when a row fails.
    SetGameLanguage("eng");
}

TEST_F(CompanionsTest, TenShowNineAndHoverNamesThem)
{
    Carry({Npc[0], Npc[1], Npc[2], Npc[3], Npc[4], Npc[5], Npc[6], Npc[7], Npc[8], Npc[9]});
    AdditionalPersonage.Refresh();
    // The tenth companion is left out without disturbing the first nine.
    EXPECT_EQ(Shown(), 9);
    EXPECT_EQ(InfoNarrow(AdditionalPersonage.Names[8]), "Companion 9");
    TGUI_Object* third = AdditionalPersonage.Portraits[2];
    // Calls the portrait's own mouse handler, as if the pointer had just come over it.
    third->OnEnter(third);
    const THint& hint = MainHint();
    EXPECT_EQ(hint.Owner, third);
    ASSERT_FALSE(hint.Lines.empty());
    ASSERT_NE(hint.Lines[0].List, nullptr);
    EXPECT_EQ(InfoNarrow(hint.Lines[0].List->Texts[0]), "Companion 3");
}

} // namespace
