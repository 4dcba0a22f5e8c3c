// The map window's panels under the screen harness: hovering the resource
// plate or one of its figures opens the resource hint next to the mouse; the
// go, pause and speed buttons and the pause's hot key. The map stays frozen
// where the test does not need its live frame: the harness's world has no
// land to walk on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "model/Support.h"
#include "model/ai/AIMain_Settings.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/world/World_Tables.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Scenes.h"
#include "render/QX9_Render.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/front/Duskmarch_Loading.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/front/Duskmarch_GameLoading.h"
#include "screens/front/menus/Duskmarch_Options.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/map/Duskmarch_Map_Private.h"
#include "screens/map/Duskmarch_MapScript.h"
#include "screens/map/saves/Duskmarch_SaveLoad.h"
#include "screens/map/saves/Duskmarch_SavedGames.h"
#include "tests/screens/ScreenHarness.h"
#include "screens/map/Duskmarch_MapScriptState.h"
#include "screens/map/Duskmarch_MapState.h"
#include "screens/kit/Duskmarch_KitState.h"

namespace {

// The hints, the buttons and the captions are flow and texts: drawn small,
// pointed at in the interface's space. The plate's own layout is drawn at
// the size it is written for (MapResourcePlateTest).
class MapResourcePanelTest : public TScreenHarness {
protected:
    explicit MapResourcePanelTest(const TPlayScreen& screen = SmallScreen) : TScreenHarness(screen) {}
    void TearDown() override
    {
        DestroyMapWindow();
        MapState.Frozen = 0;
        MapRenderHooks.DrawScene = DrawMapSceneIfBuilt;
        MapStory.TreasuryMode = SavedTreasuryMode;
        GameDifficulty = SavedDifficulty;
        DifficultyRules[2] = SavedRules;
        for (int32_t b = 1; b <= 2; b++) {
            BuildingTexts[b].Name = SavedNames[b - 1];
            MapBuildings[b].IncomeBonus = 0;
        }
        TScreenHarness::TearDown();
    }
    // The map window made as the start-up makes it and opened.
    void OpenMapWindow()
    {
        MapScreen_Create();
        ASSERT_NE(MapState.Window, nullptr);
        DrawMapThroughInterface();
        UpdateMapResourcePanel();
        OpenScreen(MapState.Window, &MapState.HotkeyHeld);
        WaitFrames(3);
    }

    uint8_t SavedTreasuryMode = MapStory.TreasuryMode;
    int32_t SavedDifficulty = GameDifficulty;
    TDifficultyRules SavedRules = DifficultyRules[2];
    std::u16string SavedNames[2] = {BuildingTexts[1].Name, BuildingTexts[2].Name};
};

TEST_F(MapResourcePanelTest, HoveringThePanelOrAFigureOpensTheHint)
{
    ASSERT_TRUE(Start());
    // The harness's town and castle both the player's, both paying.
    for (int32_t b = 1; b <= 2; b++)
        GameBuildings[static_cast<size_t>(b)].OwnerArmy = PlayerArmy;
    BuildingTexts[1].Name = u"Harrow Market";
    BuildingTexts[2].Name = u"Greywater Keep";
    MapBuildings[1].IncomeBonus = 40;
    MapBuildings[2].IncomeBonus = 25;
    MapStory.TreasuryMode = 0;
    GameDifficulty = 2;
    DifficultyRules[2].HeroIncome = 100;
    TGameArmy& army = GameArmies[static_cast<size_t>(PlayerArmy)];
    army.MercenaryCount = 1;
    army.Upkeep = -12;
    army.DailyBalance = 53;
    army.SupportLimit = 6;
    MapState.Frozen = 1;
    ASSERT_NO_FATAL_FAILURE(OpenMapWindow());
    // The panel's personages against the support limit, as its hint says.
    auto* units = dynamic_cast<TGUI_Label*>(Control(*MapState.Window, "c_Units"));
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(units->GetText(), FormatPersonageCount(army.PersonageCount, 6));

    TGUI_Object* panel = Control(*MapState.Window, MapResourcePanelName);
    ASSERT_NE(panel, nullptr);
    // Below the figures, on the plate.
    MoveToInterface(panel->X + 30, panel->Y + panel->Height - 8);
    WaitFrames(4);
    const THint& hint = MainHint();
    EXPECT_EQ(hint.State, HintShown);
    EXPECT_EQ(hint.Owner, panel);
    // Two buildings, the mercenaries' pay, the six figures.
    ASSERT_EQ(hint.Lines.size(), 9u) << [] {
        std::string lines;
        for (const TResourceHintLine& line : ResourceHintLines())
            lines += std::string(line.Text.begin(), line.Text.end()) + "; ";
        return lines;
    }();
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        ASSERT_NE(hint.Lines[i].Label, nullptr);
        EXPECT_EQ(hint.Lines[i].RightIcon, MapState.ResourceGoldIcon);
    }
    EXPECT_NE(MapState.ResourceGoldIcon, 0);
    EXPECT_EQ(hint.Lines[0].Label->GetText(), u"+40");
    EXPECT_EQ(hint.Lines[2].Label->GetText(), u"-12");
    const uint8_t styles[6] = {3, 0, 3, 0, 3, 3};
    for (size_t i = 0; i < 6; i++) {
        ASSERT_NE(hint.Lines[3 + i].List, nullptr);
        EXPECT_EQ(hint.Lines[3 + i].List->Blending, styles[i]) << i;
    }
    // The box stands clear of the mouse, below the panel's top.
    EXPECT_GT(hint.Width, 150);
    EXPECT_GE(hint.Y, panel->Y);
    Shot("map_resource_hint");

    // Away from the panel it closes; over a figure it opens again.
    Move(Width / 2, Height / 2);
    WaitFrames(4);
    EXPECT_NE(MainHint().Owner, panel);
    TGUI_Object* gold = Control(*MapState.Window, "c_Gold");
    ASSERT_NE(gold, nullptr);
    MoveOver(*gold);
    WaitFrames(4);
    EXPECT_EQ(MainHint().State, HintShown);
    EXPECT_EQ(MainHint().Owner, gold);
    EXPECT_EQ(MainHint().Lines.size(), 9u);
}

// Resting the mouse on the time panel opens the clock's hint, and it stays
// open while the mouse rests there, frame after frame: the time of day, or
// with the canonical hours on the hour's name in the player's language.
TEST_F(MapResourcePanelTest, HoveringTheTimePanelShowsTheHour)
{
    ASSERT_TRUE(Start());
    MapState.Frozen = 1;
    const uint8_t savedLiturgia = TimeLiturgia;
    const struct {
        const char* Case;
        const char* Language;
        uint8_t Liturgia;
    } cases[] = {{"the clock", "eng", 0}, {"the hour's name", "eng", 1}, {"the hour's name in Russian", "rus", 1}};
    ASSERT_NO_FATAL_FAILURE(OpenMapWindow());
    TGUI_Object* panel = Control(*MapState.Window, MapTimePanelName);
    ASSERT_NE(panel, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        SetGameLanguage(c.Language);
        KitState.LanguageName = c.Language;
        TimeLiturgia = c.Liturgia;
        const std::u16string want =
            FormatClockOrHour(MapClockTime(GameClock, MapStory.StartDate).Minute, c.Liturgia != 0);
        const bool cyrillic = std::any_of(want.begin(), want.end(), [](char16_t l) { return l >= 0x400 && l < 0x500; });
        EXPECT_EQ(cyrillic, std::string(c.Language) == "rus") << "the hour's word in the language's letters";
        // Over the plate, clear of its figures.
        MoveToInterface(panel->X + panel->Width - 12, panel->Y + panel->Height - 8);
        WaitFrames(6);
        const THint& hint = MainHint();
        EXPECT_EQ(hint.Owner, panel);
        ASSERT_EQ(hint.State, HintShown);
        ASSERT_FALSE(hint.Lines.empty());
        ASSERT_NE(hint.Lines[0].List, nullptr);
        ASSERT_GE(hint.Lines[0].List->Count, 1);
        EXPECT_TRUE(hint.Lines[0].List->Texts[0] == want);
        WaitFrames(4);
        EXPECT_EQ(MainHint().State, HintShown) << "it stays while the mouse rests";
        // Beside the clock, its box and frame clear of the speed buttons
        // above the clock and of their captions.
        for (const char* name :
             {"cb_Go", "c_Go", "cb_Pause", "c_PauseButton", "b_Minus", "c_Minus", "b_Plus", "c_Plus"}) {
            const TGUI_Object* control = Control(*MapState.Window, name);
            ASSERT_NE(control, nullptr) << name;
            const auto* label = dynamic_cast<const TGUI_Label*>(control);
            const int32_t left = label != nullptr ? label->DrawX : control->X;
            EXPECT_TRUE(hint.X + hint.Width + TooltipRim <= left || hint.X - TooltipRim >= left + control->Width ||
                        hint.Y + hint.Height + TooltipRim <= control->Y ||
                        hint.Y - TooltipRim >= control->Y + control->Height)
                << "the hint over " << name;
        }
        EXPECT_TRUE(hint.X + hint.Width + TooltipGap <= panel->X || hint.Y + hint.Height + TooltipGap <= panel->Y)
            << "the hint over the clock";
        EXPECT_LE(panel->X - (hint.X + hint.Width), 40) << "the hint far from the clock";
        Shot(std::string("map_time_hint_") + c.Language + std::to_string(c.Liturgia));
        Move(Width / 2, Height / 2);
        WaitFrames(4);
        EXPECT_NE(MainHint().Owner, panel);
    }
    TimeLiturgia = savedLiturgia;
    SetGameLanguage("eng");
    KitState.LanguageName = "eng";
}

// The clock's buttons clicked as a player clicks them: Go runs the clock,
// Pause stops it, and with Space held Pause turns it over; the speed buttons
// step by a half within 0.5..4. The ticked box is always the mode the map is
// in. Space alone, the pause box's hot key, turns the pause over in the
// map's live frame.
TEST_F(MapResourcePanelTest, GoPauseAndSpeedButtonsAndSpace)
{
    ASSERT_TRUE(Start());
    MapState.Frozen = 1;
    ASSERT_NO_FATAL_FAILURE(OpenMapWindow());
    auto* go = dynamic_cast<TGUI_CheckBox*>(Control(*MapState.Window, "cb_Go"));
    auto* pause = dynamic_cast<TGUI_CheckBox*>(Control(*MapState.Window, "cb_Pause"));
    ASSERT_NE(go, nullptr);
    ASSERT_NE(pause, nullptr);
    struct TCase {
        const char* Name;
        uint8_t Paused;
        float Speed;
        const char* Control; // nullptr: Space alone, on the live map
        bool Space;
        uint8_t WantPaused;
        float WantSpeed;
    };
    const TCase cases[] = {
        {"go runs the clock", 1, 1, "cb_Go", false, 0, 1},
        {"go on a running clock", 0, 1, "cb_Go", false, 0, 1},
        {"pause stops it", 0, 1, "cb_Pause", false, 1, 1},
        {"pause again keeps it stopped", 1, 1, "cb_Pause", false, 1, 1},
        {"space and pause run a stopped clock", 1, 1, "cb_Pause", true, 0, 1},
        {"space and pause stop a running clock", 0, 1, "cb_Pause", true, 1, 1},
        {"faster", 1, 1, "b_Plus", false, 1, 1.5f},
        {"faster at the most", 1, 4, "b_Plus", false, 1, 4},
        {"slower", 1, 2, "b_Minus", false, 1, 1.5f},
        {"slower at the least", 1, 0.5f, "b_Minus", false, 1, 0.5f},
        {"space runs a stopped clock", 1, 1, nullptr, true, 0, 1},
        {"space stops a running clock", 0, 1, nullptr, true, 1, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        SetMapPause(c.Paused);
        SetGameSpeed(c.Speed);
        // The hot keys run only in the map's live frames.
        MapState.Frozen = c.Control != nullptr ? 1 : 0;
        WaitFrames(2);
        if (c.Space)
            KeyDown(MapPauseKey);
        WaitFrames(2);
        if (c.Control != nullptr)
            ClickControl(*MapState.Window, c.Control);
        if (c.Space)
            KeyUp(MapPauseKey);
        WaitFrames(2);
        MapState.Frozen = 1;
        EXPECT_EQ(MapState.Paused, c.WantPaused);
        EXPECT_EQ(pause->Checked, c.WantPaused);
        EXPECT_EQ(go->Checked, c.WantPaused != 0 ? 0 : 1);
        EXPECT_FLOAT_EQ(GameSpeed, c.WantSpeed);
        EXPECT_FALSE(MapState.HotkeyHeld) << "the key's release ends its press";
    }
    SetGameSpeed(1);
}

// The map's rows with its input taken away by a story's script (its table
// in docs/inputs/map.md; the program's run cannot take it away): the live
// map, the script's action carried out as the story's results queue it,
// then the player's key, click or press, which the map ignores.
TEST_F(MapResourcePanelTest, EveryRowOfTheMapWithItsInputTakenAway)
{
    ASSERT_TRUE(Start());
    MapState.Frozen = 1;
    ASSERT_NO_FATAL_FAILURE(OpenMapWindow());
    TGUI_Object* surface = Control(*MapState.Window, MapSurfaceName);
    ASSERT_NE(surface, nullptr);
    enum TInput : uint8_t { SpaceKey, ClickGo, PressOnTheMap };
    const struct {
        const char* Row;
        uint8_t ScriptKind; // 9 input off, 7 clicks off
        TInput Input;
    } rows[] = {
        {"map.key.space.input-disabled", 9, SpaceKey},
        {"map.left-click.go.input-disabled", 9, ClickGo},
        {"map.left-press.clicks-disabled", 7, PressOnTheMap},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Row);
        ResetMapScript();
        SetMapPause(1);
        MapState.Click = TMapClick{};
        AddMapScriptAction(row.ScriptKind, 0, 0, 0);
        RunMapScript();
        ASSERT_TRUE(MapScriptState.Queue.empty());
        MapState.Frozen = 0;
        WaitFrames(2);
        switch (row.Input) {
        case SpaceKey:
            TapKey(MapPauseKey);
            break;
        case ClickGo:
            ClickControl(*MapState.Window, "cb_Go");
            break;
        case PressOnTheMap:
            MoveToInterface(surface->X + surface->Width / 2, surface->Y + surface->Height / 2);
            WaitFrames(1);
            Press();
            WaitFrames(1);
            Release();
            break;
        }
        WaitFrames(2);
        MapState.Frozen = 1;
        EXPECT_EQ(MapState.Paused, 1) << "the clock stays paused";
        EXPECT_EQ(MapState.Click.Pending, TMapClickPending::None) << "no march ordered";
    }
    ResetMapScript();
}

// A campaign's next scenario starts days after the last one ended: its
// calendar (GameStartDate) is not the new header's start day. The map's
// date and the date line of a save made then name the same day, before and
// after a load of that save brings the same calendar back.
TEST_F(MapResourcePanelTest, TheDateIsTheSaveListsDay)
{
    ASSERT_TRUE(Start());
    MapState.Frozen = 1;
    ASSERT_NO_FATAL_FAILURE(OpenMapWindow());
    auto* date = dynamic_cast<TGUI_Label*>(Control(*MapState.Window, "c_Date"));
    ASSERT_NE(date, nullptr);
    const int32_t savedStart = MapStory.StartDate, savedGameStart = GameStartDate;
    const int64_t savedClock = GameClock;
    const struct {
        const char* Case;
        int32_t HeaderStart, GameStart;
        int64_t Clock;
    } cases[] = {
        {"a first scenario: the calendar is the header's", 1 * 1440 + 540, 1 * 1440 + 540, 540 * 10000},
        // Ended on the first day, three days between, the new one at 8:00
        // of its day 1: the 5th of the first month.
        {"the campaign's second scenario", 1 * 1440 + 480, 4 * 1440 + 480, 480 * 10000},
        {"two days into it", 1 * 1440 + 480, 4 * 1440 + 480, (2 * 1440 + 600) * int64_t{10000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        MapStory.StartDate = c.HeaderStart;
        GameStartDate = c.GameStart;
        GameClock = c.Clock;
        MapState.ShownDay = -1;
        MapState.ShownMinute = -1;
        UpdateClockLabels();
        TSavedGameEntry entry;
        entry.Month = 1;
        entry.GameMinutes = SaveGameMinutes(GameClock, GameStartDate);
        const std::u16string line = SaveDateLine(entry);
        const std::u16string label = date->GetText();
        // "<day> <month>" on the map, "hh:mm <day> <month> <year>" in the list.
        const std::u16string day = label.substr(0, label.find(u' '));
        const size_t from = line.find(u' ') + 1;
        ASSERT_FALSE(day.empty());
        EXPECT_EQ(line.substr(from, line.find(u' ', from) - from), day)
            << "the map's date is not the save list's: " << OS_WideToMultiByte(CP_UTF8, label) << " / "
            << OS_WideToMultiByte(CP_UTF8, line);
    }
    MapStory.StartDate = savedStart;
    GameStartDate = savedGameStart;
    GameClock = savedClock;
}

// The plate's figures, the widest a game shows, each under its icon (the
// income has none), icons and figures inside the plate, none over the next.
class MapResourcePlateTest : public MapResourcePanelTest {
protected:
    MapResourcePlateTest() : MapResourcePanelTest(LayoutScreen) {}
};

TEST_F(MapResourcePlateTest, EachFigureUnderItsIconOnThePlate)
{
    ASSERT_TRUE(Start());
    MapState.Frozen = 1;
    TGameArmy& army = GameArmies[static_cast<size_t>(PlayerArmy)];
    army.Gold = 999999;
    army.DailyBalance = -9999;
    army.PersonageCount = 12;
    army.SupportLimit = 12;
    army.MercenaryCount = 99;
    ASSERT_NO_FATAL_FAILURE(OpenMapWindow());
    UpdateMapResourcePanel();
    WaitFrames(2);
    const int32_t plateX = MapState.Window->GetValue("s_Panel_resource.x"),
                  plateY = MapState.Window->GetValue("s_Panel_resource.y");
    const int32_t plateRight = plateX + MapState.Window->GetValue("s_Panel_resource.width");
    const int32_t plateBottom = plateY + MapState.Window->GetValue("s_Panel_resource.height");
    const struct {
        const char* Icon; // nullptr: none
        const char* Label;
    } strip[] = {{"s_GoldCoins", "c_Gold"},
                 {nullptr, "c_Income"},
                 {"s_CastlesIcon", "c_Castles"},
                 {"s_UnitsIcon", "c_Units"},
                 {"s_FollowersIcon", "c_Units2"}};
    // The plate's rim and the ornaments at its ends take 20 on either side.
    int32_t right = plateX + 20;
    for (const auto& item : strip) {
        SCOPED_TRACE(item.Label);
        const auto* label = dynamic_cast<const TGUI_Label*>(Control(*MapState.Window, item.Label));
        ASSERT_NE(label, nullptr);
        ASSERT_GT(label->Width, 0);
        // Centred on its X.
        const int32_t left = label->X - label->Width / 2;
        EXPECT_GE(left, right + 4) << "clear of the figure before it";
        EXPECT_LE(label->Y + label->Height, plateBottom - 8);
        right = left + label->Width;
        if (item.Icon == nullptr)
            continue;
        const std::string icon = item.Icon;
        ASSERT_GE(MapState.Window->FindSprite(icon), 0) << icon;
        const int32_t x = MapState.Window->GetValue(icon + ".x"), y = MapState.Window->GetValue(icon + ".y");
        const int32_t width = MapState.Window->GetValue(icon + ".width"), height = MapState.Window->GetValue(icon + ".height");
        EXPECT_GE(y, plateY + 6);
        EXPECT_LE(y + height, label->Y + 4) << "above its figure";
        EXPECT_NEAR(x + width / 2, label->X, 2) << "centred over its figure";
    }
    EXPECT_LE(right, plateRight - 20);
    Shot("map_resource_plate");
}

// The speed's figure beside the clock is a bare number ("1", "1.5" after
// Faster): the word over it on the clock's plate says what it counts.
TEST_F(MapResourcePlateTest, TheSpeedFigureIsNamedOnTheClockPlate)
{
    ASSERT_TRUE(Start());
    MapState.Frozen = 1;
    ASSERT_NO_FATAL_FAILURE(OpenMapWindow());
    SetGameSpeed(1.5f);
    WaitFrames(2);
    const auto* figure = dynamic_cast<const TGUI_Label*>(Control(*MapState.Window, "c_Speed"));
    ASSERT_NE(figure, nullptr);
    EXPECT_TRUE(figure->GetText() == u"1.5");
    const auto* name = dynamic_cast<const TGUI_Label*>(MapState.Window->FindObject("c_SpeedLabel"));
    ASSERT_NE(name, nullptr) << "nothing names the speed's figure";
    EXPECT_TRUE(name->GetText() == u"Speed");
    EXPECT_EQ(name->Visible, 1);
    const int32_t plateX = MapState.Window->GetValue("s_TimePanel.x");
    const int32_t plateY = MapState.Window->GetValue("s_TimePanel.y");
    const int32_t plateWidth = MapState.Window->GetValue("s_TimePanel.width");
    const int32_t plateHeight = MapState.Window->GetValue("s_TimePanel.height");
    // Both centred on the same x, the word over the figure, on the plate.
    EXPECT_EQ(name->X, figure->X);
    EXPECT_LE(name->Y + name->Height, figure->Y + 4) << "the word over the figure";
    EXPECT_GE(name->Y, plateY + 6);
    EXPECT_LE(figure->Y + figure->Height, plateY + plateHeight - 6);
    EXPECT_GE(name->X - name->Width / 2, plateX + 20);
    EXPECT_LE(name->X + name->Width / 2, plateX + plateWidth - 20);
    Shot("map_clock_plate_speed");
    SetGameSpeed(1);
}

// A window file holds only Western letters: in Russian the map's buttons and
// its pause sign take their words from the texts; the sign is blank while
// the clock runs.
TEST_F(MapResourcePanelTest, CaptionsInThePlayersLanguage)
{
    ASSERT_TRUE(Start());
    SetGameLanguage("rus");
    KitState.LanguageName = "rus";
    MapState.Frozen = 1;
    ASSERT_NO_FATAL_FAILURE(OpenMapWindow());
    const auto text = [this](const char* name) {
        auto* label = dynamic_cast<TGUI_Label*>(Control(*MapState.Window, name));
        return label != nullptr ? label->GetText() : u"(no label)";
    };
    const std::pair<const char*, std::u16string> captions[] = {
        {"c_Go", u"Вперёд"},   {"c_PauseButton", u"Пауза"}, {"c_Minus", u"Медленнее"},    {"c_Plus", u"Быстрее"},
        {"c_Army", u"Лагерь"}, {"c_Journal", u"Журнал"},    {"c_Menu", u"Меню"},          {"c_ScrollTitle", u"Карта"},
        {"c_Companions", u"Спутники"}, {"c_SpeedLabel", u"Скорость"}};
    for (const auto& [name, want] : captions)
        EXPECT_TRUE(text(name) == want) << name;
    SetMapPause(1);
    EXPECT_TRUE(text("c_Pause") == u"Пауза");
    SetMapPause(0);
    EXPECT_TRUE(text("c_Pause") == u" ");
    SetGameLanguage("eng");
    KitState.LanguageName = "eng";
}

} // namespace
