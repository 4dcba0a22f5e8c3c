// The HUD in a plain window standing for the battle window: a fixture
// battle runs frame by frame under the harness, the queue's tiles, the
// panels and the action bar are shown, the player waits by the slot, the
// round buttons and the log's fold button answer clicks. Its shots carry
// "_plain": the battle over the arena leaves the shots of the real names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "battle/Battle.h"
#include "render/gui/QX9_GUI_Console.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Scenes.h"
#include "render/QX9_Render_Sprites.h"
#include "render/resources/QX9_Render_Fonts.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/arena/Arena_SceneFile.h"
#include "screens/battle/Duskmarch_BattleLogState.h"
#include "screens/battle/Duskmarch_BattleTurnDriverState.h"
#include "screens/front/Duskmarch_GameWiring.h"
#include "screens/battle/Duskmarch_Battle_Input.h"
#include "screens/battle/Duskmarch_Battle_Log.h"
#include "screens/battle/hud/Duskmarch_BattleHudState.h"
#include "screens/battle/hud/Duskmarch_BattleHudWindowState.h"
#include "screens/battle/hud/Duskmarch_Battle_Hud_Private.h"
#include "screens/battle/hud/Duskmarch_Battle_HudWindow_Private.h"
#include "model/save/SavedGame.h"
#include "screens/kit/Duskmarch_Base.h"
#include "tests/screens/battle/BattleHudTestSupport.h"

namespace {

void HudTestDrawOwn()
{
    RunBattleTurn();
    BattleHudFrame();
}

void HudTestHandler(int32_t state, TGUI_Window* window)
{
    switch (state) {
    case GUI_STATE_OPEN:
        OpenBattleHud();
        break;
    case GUI_STATE_ACTIVE:
        RunScreenActiveFrame(*window, HudTestDrawOwn, nullptr);
        break;
    default:
        break;
    }
}

class BattleHudWindowTest : public BattleHudTest {
protected:
    using BattleHudTest::BattleHudTest;
    void TearDown() override
    {
        // The tiles live in the window, the window in the open list.
        FreeBattleHudTiles();
        FreeHudObjects(Window);
        if (Window != nullptr) {
            GUI_OpenWindows.erase(std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), Window),
                                  GUI_OpenWindows.end());
            delete Window;
            Window = nullptr;
        }
        BattleHudTest::TearDown();
    }
    TGUI_GraphicWindow* MakeWindow()
    {
        InstallWiring("BattleLog");
        auto* w = new TGUI_GraphicWindow(MainRender, "BattleHudTest_Window");
        w->Handler = HudTestHandler;
        if (T3D_Scene* scene = MainRender->Scene_Find("2D"))
            w->DrawScene = scene->Index;
        CreateBattleHud(*w);
        Window = w;
        return w;
    }
    TGUI_GraphicWindow* Window = nullptr;
    bool WaitFor(bool (*done)(), int32_t frames)
    {
        for (int32_t i = 0; i < frames; ++i) {
            if (done())
                return true;
            Advance(40);
            WaitFrames(1);
        }
        return done();
    }
};

TEST_F(BattleHudWindowTest, HudShowsTheBattleAndTakesTheSlotsAndButtons)
{
    ASSERT_TRUE(StartWithTables(false));
    Prepare("melee.ini", 1);
    TGUI_GraphicWindow* w = MakeWindow();
    OpenScreen(w);
    ASSERT_TRUE(WaitFor([] { return BattleTurnDriverState.Turn.State == TBattleTurnState::AwaitOrder; }, 400));
    Advance(1000); // the queue's tiles slide in, 5 ms a pixel
    WaitFrames(2);
    const int32_t actor = BattleTurnDriverState.Turn.SelectedSlot;

    // The queue: every personage with a tile in place, the first higher.
    ASSERT_FALSE(BattleHudState.InitiativeQueue.empty());
    EXPECT_EQ(BattleHudState.InitiativeQueue[0].Y, QueueTargetY(0));
    EXPECT_EQ(BattleHudState.InitiativeQueue[0].X, 4);
    // Panel 1 shows the actor with its bar, wait first.
    EXPECT_TRUE(BattleHudState.PersonagePanels[1].Shows);
    EXPECT_EQ(BattleHudState.PersonagePanels[1].Slot, actor);
    EXPECT_EQ(BattleHudState.ActionSlots[0].Kind, SlotWait);
    ASSERT_NE(w->FindObject("action_slot_0"), nullptr);
    EXPECT_EQ(w->FindObject("action_slot_0")->Visible, 1);

    // Hovering a tile highlights its personage.
    const TQueuePlace second = BattleHudState.InitiativeQueue[1];
    Move(second.X + 35, second.Y + 40);
    WaitFrames(3);
    EXPECT_EQ(BattleHudState.HighlightedPersonage.Side, second.Side);
    EXPECT_EQ(BattleHudState.HighlightedPersonage.Slot, second.Slot);
    Shot("battle_hud_plain");

    // Button 1 only hints; button 2 asks for the fast battle.
    ClickControl(*w, "battle_button_1");
    EXPECT_EQ(BattleTurnDriverState.FastBattleRequested, 0);

    // The wait slot: the actor waits.
    ClickControl(*w, "action_slot_0");
    WaitFrames(3);
    EXPECT_NE(CurrentBattle->Personage(1, actor).Waited, 0);
    ClickControl(*w, "battle_button_2");
    EXPECT_EQ(BattleTurnDriverState.FastBattleRequested, 1);
    BattleTurnDriverState.FastBattleRequested = 0;

    // A few turns later the log holds lines of the actions performed.
    for (int i = 0; i < 300 && BattleLogState.Lines.size() < 4; ++i) {
        if (BattleTurnDriverState.Turn.State == TBattleTurnState::AwaitOrder)
            BattleTurnDriverState.Turn.State = TBattleTurnState::Perform; // the suggestion, as an order would give it
        Advance(100);
        WaitFrames(1);
    }
    EXPECT_FALSE(BattleLogState.Lines.empty());
    // The log folds open and closed.
    ClickControl(*w, "log_toggle");
    EXPECT_EQ(BattleHudWindowState.LogTop, GUIVirtualSize.Height - 335);
    WaitFrames(2);
    Shot("battle_log_plain");
    ClickControl(*w, "log_toggle");
    EXPECT_EQ(BattleHudWindowState.LogTop, GUIVirtualSize.Height - 45);

    // The right button on the open field drags the camera, a radian for
    // every 150 pixels.
    const float pitch = SceneInfo.Angle_X, yaw = SceneInfo.Angle_Y;
    Move(800, 600);
    WaitFrames(1);
    Press(true);
    WaitFrames(1);
    Move(650, 675);
    WaitFrames(2);
    Release(true);
    WaitFrames(1);
    EXPECT_FLOAT_EQ(SceneInfo.Angle_Y, yaw + 1.0f);
    EXPECT_FLOAT_EQ(SceneInfo.Angle_X, pitch - 0.5f);
    Move(700, 600); // released: the camera stays
    WaitFrames(2);
    EXPECT_FLOAT_EQ(SceneInfo.Angle_Y, yaw + 1.0f);
}

// The spell slot the player clicks in the mystic's turn shows its pressed
// look: its pictures darker than the same frame of a slot not chosen.
TEST_F(BattleHudWindowTest, TheChosenSpellSlotShowsItsPressedLook)
{
    ASSERT_TRUE(StartWithTables(false));
    Prepare("every_action.ini", 1);
    static constexpr int32_t MysticSlot = 6; // the fixture's hero_mystic
    TGUI_GraphicWindow* w = MakeWindow();
    OpenScreen(w);
    const auto mysticsTurn = [] {
        return BattleTurnDriverState.Turn.State == TBattleTurnState::AwaitOrder &&
               BattleTurnDriverState.Turn.SelectedSide == 1 && BattleTurnDriverState.Turn.SelectedSlot == MysticSlot;
    };
    for (int i = 0; i < 1500 && !mysticsTurn(); ++i) {
        if (BattleTurnDriverState.Turn.State == TBattleTurnState::AwaitOrder)
            BattleTurnDriverState.Turn.State = TBattleTurnState::Perform; // the suggestion, as an order would give it
        Advance(100);
        WaitFrames(1);
    }
    ASSERT_TRUE(mysticsTurn());
    WaitFrames(2);
    int32_t spell = -1;
    for (int32_t i = 0; i < ActionSlotCount && spell < 0; ++i)
        if (BattleHudState.ActionSlots[static_cast<size_t>(i)].Kind == SlotSpell &&
            BattleHudState.ActionSlots[static_cast<size_t>(i)].Enabled)
            spell = i;
    ASSERT_GE(spell, 1) << "the mystic's bar holds a spell after its wait slot";
    ASSERT_EQ(BattleHudState.ActionSlots[0].Kind, SlotWait);
    Shot("battle_hud_spell_before_plain");

    ClickControl(*w, "action_slot_" + std::to_string(spell));
    WaitFrames(2);
    EXPECT_EQ(BattleHudState.SelectedActionSlot, spell);
    EXPECT_EQ(BattleTurnDriverState.Turn.State, TBattleTurnState::AwaitOrder) << "the spell waits for its target";
    Shot("battle_hud_spell_chosen_plain");
    // The slots' bronze frame along their left edge, beside the icon.
    const auto frame = [&](const std::string& name) {
        const TGUI_Object* slot = w->FindObject(name);
        int64_t sum = 0;
        for (int32_t y = 10; y < 66; ++y) {
            const uint32_t p = Pixel(TestScreen.X(slot->X + 2), TestScreen.Y(slot->Y + y));
            sum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
        }
        return sum;
    };
    const int64_t chosen = frame("action_slot_" + std::to_string(spell)), normal = frame("action_slot_0");
    EXPECT_GT(normal, 0);
    EXPECT_LT(chosen * 10, normal * 7) << "chosen " << chosen << ", normal " << normal;
}

// The log names a hero by the name the player gave it, as the camp does,
// not by its kind ("Mystic").
TEST_F(BattleHudWindowTest, TheLogNamesTheHeroByTheNameThePlayerGaveIt)
{
    ASSERT_TRUE(StartWithTables(false));
    Prepare("every_action.ini", 1);
    constexpr int32_t HeroSlot = 6; // the fixture's hero_mystic
    const TPersonage& hero = CurrentBattle->Personage(1, HeroSlot);
    ASSERT_GE(hero.UnitType, 1);
    ASSERT_LE(hero.UnitType, 6);
    const std::string kind = hero.Name.Str();
    const std::u16string keptName = HeroName;
    HeroName = u"Aldwyn";
    TGUI_GraphicWindow* w = MakeWindow();
    OpenScreen(w);
    const auto names = [](const std::string& name) {
        for (const TLogLine& line : BattleLogState.Lines)
            for (const TLogSegment& segment : line)
                if (segment.Colour == LogColourSide1 && segment.Text.find(name) != std::string::npos)
                    return true;
        return false;
    };
    for (int i = 0; i < 1500 && !names("Aldwyn"); ++i) {
        if (BattleTurnDriverState.Turn.State == TBattleTurnState::AwaitOrder)
            BattleTurnDriverState.Turn.State = TBattleTurnState::Perform; // the suggestion, as an order would give it
        Advance(100);
        WaitFrames(1);
    }
    EXPECT_TRUE(names("Aldwyn")) << "the hero's name in the log";
    EXPECT_FALSE(names(kind)) << "the hero's kind in the log: " << kind;
    HeroName = keptName;
}

// The log's bar along the bottom, folded or open, stands beside the lower
// panel: the target's portrait and both its figures show, at the layouts'
// sizes in each language.
class BattleLogBesideThePanelTest : public BattleHudWindowTest, public ::testing::WithParamInterface<TLayoutCase> {
protected:
    BattleLogBesideThePanelTest() : BattleHudWindowTest(std::get<0>(GetParam())) { Language = std::get<1>(GetParam()); }
};

TEST_P(BattleLogBesideThePanelTest, TheLogCoversNoneOfTheLowerPanel)
{
    ASSERT_TRUE(StartWithTables(false));
    Prepare("melee.ini", 1);
    TGUI_GraphicWindow* w = MakeWindow();
    OpenScreen(w);
    ASSERT_TRUE(WaitFor([] { return BattleTurnDriverState.Turn.State == TBattleTurnState::AwaitOrder; }, 400));
    // The lower panel shows a man of the band, as it does for a target.
    const auto target = std::find_if(BattleHudState.InitiativeQueue.begin(), BattleHudState.InitiativeQueue.end(),
                                     [](const TQueuePlace& e) { return e.Side == 2; });
    ASSERT_NE(target, BattleHudState.InitiativeQueue.end());
    ShowPersonagePanel(2, target->Side, target->Slot, true);
    const int32_t h = GUIVirtualSize.Height;
    // The lower panel: its frame from 132 above the bottom, the number
    // frames right of the portrait.
    const int32_t panelRight = PanelNumberFrameX + PanelNumberFrameWidth, panelTop = h - 132;
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open ? "open" : "folded");
        if (open)
            ClickControl(*w, "log_toggle");
        WaitFrames(2);
        for (const char* name : {"log_scroll_up", "log_paper", "log_scroll_down", "log_title", "log_toggle"}) {
            const TGUI_Object* part = w->FindObject(name);
            ASSERT_NE(part, nullptr) << name;
            if (part->Visible == 0)
                continue;
            const auto* label = dynamic_cast<const TGUI_Label*>(part);
            const int32_t left = label != nullptr ? label->DrawX : part->X;
            const bool clear = left >= panelRight || part->Y + part->Height <= panelTop;
            EXPECT_TRUE(clear) << name << " at " << left << "," << part->Y << " over the panel (" << panelRight
                               << " wide from " << panelTop << ")";
        }
        Shot(std::string("battle_log_beside_panel_") + (open ? "open_" : "") + Language + "_" + std::to_string(Width));
    }
}

INSTANTIATE_TEST_SUITE_P(LayoutSizes, BattleLogBesideThePanelTest, LayoutCasesInBothLanguages(), LayoutCaseName);

// The open log with more lines than its paper holds, some wider than the
// paper: every line is broken at its blanks to the paper's width, and the
// oldest lines leave the paper under its upper roll without reaching the
// roll or the title above it, at the layouts' sizes in each language.
class BattleLogWrapLayoutTest : public BattleHudWindowTest, public ::testing::WithParamInterface<TLayoutCase> {
protected:
    BattleLogWrapLayoutTest() : BattleHudWindowTest(std::get<0>(GetParam())) { Language = std::get<1>(GetParam()); }
};

std::string LogLineText(const TGUI_ConsoleLine& line)
{
    std::string text;
    for (const TGUI_ConsoleSegment& segment : line.Segments)
        text += segment.Text;
    return text;
}

bool LogInk(uint32_t rgb)
{
    return ((rgb >> 16 & 0xFF) + (rgb >> 8 & 0xFF) + (rgb & 0xFF)) < 3 * 110;
}

TEST_P(BattleLogWrapLayoutTest, LongLinesWrapAndOldLinesScrollUnderTheRoll)
{
    ASSERT_TRUE(StartWithTables(false));
    Prepare("melee.ini", 1);
    TGUI_GraphicWindow* w = MakeWindow();
    OpenScreen(w);
    ASSERT_TRUE(WaitFor([] { return BattleTurnDriverState.Turn.State == TBattleTurnState::AwaitOrder; }, 400));
    ClickControl(*w, "log_toggle");
    WaitFrames(2);
    ASSERT_NE(BattleHudWindowState.Log.Console, nullptr);
    ASSERT_NE(BattleHudWindowState.Log.Paper, nullptr);
    const TGUI_Object& paper = *BattleHudWindowState.Log.Paper;
    // The title's and the upper roll's band: the roll's shade ends 42
    // below the log's top.
    const auto bandInk = [&] {
        return CountInterface(paper.X + 4, BattleHudWindowState.LogTop, paper.X + paper.Width - 40,
                              BattleHudWindowState.LogTop + 42, LogInk);
    };
    const int32_t inkBefore = bandInk();

    const TLogLine longLine = {{"Sir Aldric of Greywater", LogColourSide1},
                               {" strikes with his long sword -> ", LogColourText},
                               {"Dunstan the Ferryman's Son", LogColourSide2}};
    const TLogLine damage = {{"Damage -16 / Hits 20/36 / Morale -3 / the shield splits and the blow goes home",
                              LogColourText}};
    for (int32_t i = 0; i < 7; i++) {
        BattleLogState.Lines.push_back(longLine);
        BattleLogState.Lines.push_back(damage);
    }
    WaitFrames(3);
    Shot("battle_log_wrapped_" + Language + "_" + std::to_string(Width));

    // Every line within the paper's width; the long ones took two lines
    // each, their words all kept.
    const TGUI_ConsoleHelper& console = *BattleHudWindowState.Log.Console;
    int32_t drawn = 0;
    for (const TGUI_ConsoleLine& line : console.Lines) {
        int32_t width = 0;
        bool printed = false;
        for (const TGUI_ConsoleSegment& segment : line.Segments)
            if (const T3D_Sprite* sprite = segment.Sprite >= 0 ? MainRender->Sprite_Get(segment.Sprite) : nullptr) {
                width += static_cast<int32_t>(sprite->Width);
                printed = true;
            }
        if (!printed)
            continue;
        drawn++;
        EXPECT_LE(width, console.Width) << LogLineText(line);
    }
    EXPECT_GT(drawn, 4);
    ASSERT_GE(console.Lines.size(), 3u);
    // The newest line (the console's cursor stands on a fresh empty one).
    const std::string last = LogLineText(console.Lines[console.Lines.size() - 2]);
    EXPECT_NE(last.find("home"), std::string::npos) << last;
    EXPECT_EQ(last.find("Damage"), std::string::npos) << "the damage line is one line: " << last;

    // The title's band is as it was with the few lines before.
    EXPECT_EQ(bandInk(), inkBefore) << "log lines drawn over the roll and the title";
}

INSTANTIATE_TEST_SUITE_P(LayoutSizes, BattleLogWrapLayoutTest, LayoutCasesInBothLanguages(), LayoutCaseName);

// The text a font drew into a sprite, read back from its quads: each glyph's
// corner in the font's texture names its character; a blank's quad has
// none. A character the font lacks draws nothing and is missing here.
std::u16string DrawnText(const T3D_Font& font, const T3D_Sprite& sprite)
{
    std::u16string text;
    const TFontGlyphs& glyphs = *font.Glyphs;
    for (size_t q = 0; q + 3 < sprite.Vertices.size(); q += 4) {
        const T3D_SpriteVertex& corner = sprite.Vertices[q];
        const T3D_SpriteVertex& far = sprite.Vertices[q + 2];
        char16_t found = u' ';
        if (corner.U != 0 || corner.V != 0 || far.U != 0 || far.V != 0)
            for (size_t c = 33; c < glyphs.size(); ++c)
                if (glyphs[c][0].U == corner.U && glyphs[c][0].V == corner.V && glyphs[c][2].U == far.U &&
                    glyphs[c][2].V == far.V) {
                    found = static_cast<char16_t>(c);
                    break;
                }
        text.push_back(found);
    }
    return text;
}

struct TLogNameCase {
    const char* Language;
    std::u16string Hero;
};

class BattleLogLettersTest : public BattleHudWindowTest, public ::testing::WithParamInterface<TLogNameCase> {
protected:
    BattleLogLettersTest() { Language = GetParam().Language; }
};

// The log's lines reach its font in the letters of the language played: the
// hero's name and every word of a line come out as the rules wrote them,
// Cyrillic in Russian, not the Latin letters of the same bytes.
TEST_P(BattleLogLettersTest, EveryLineIsDrawnInTheLanguagesLetters)
{
    ASSERT_TRUE(StartWithTables(false));
    Prepare("every_action.ini", 1);
    const std::u16string keptName = HeroName;
    HeroName = GetParam().Hero;
    TGUI_GraphicWindow* w = MakeWindow();
    OpenScreen(w);
    ClickControl(*w, "log_toggle");
    const std::u16string lead = GetParam().Hero + u" -> ";
    std::vector<std::u16string> drawn;
    const auto readLog = [&] {
        drawn.clear();
        const TGUI_ConsoleHelper& console = *BattleHudWindowState.Log.Console;
        for (const TGUI_ConsoleLine& line : console.Lines) {
            std::u16string text;
            for (const TGUI_ConsoleSegment& segment : line.Segments) {
                const T3D_Font* font = MainRender->Font_Get(segment.Font);
                const T3D_Sprite* sprite = segment.Sprite >= 0 ? MainRender->Sprite_Get(segment.Sprite) : nullptr;
                if (font != nullptr && sprite != nullptr)
                    text += DrawnText(*font, *sprite);
            }
            if (!text.empty())
                drawn.push_back(text);
        }
        return std::any_of(drawn.begin(), drawn.end(),
                           [&](const std::u16string& t) { return t.rfind(lead, 0) == 0; });
    };
    for (int i = 0; i < 1500 && !readLog(); ++i) {
        if (BattleTurnDriverState.Turn.State == TBattleTurnState::AwaitOrder)
            BattleTurnDriverState.Turn.State = TBattleTurnState::Perform;
        Advance(100);
        WaitFrames(1);
    }
    HeroName = keptName;
    EXPECT_TRUE(readLog()) << "no line of the hero drawn as \"" << OS_WideToMultiByte(CP_UTF8, lead) << "...\"";
    // Each drawn line is the log's line read in the language's own code page.
    std::vector<std::u16string> written;
    for (const TLogLine& line : BattleLogState.Lines) {
        std::u16string text;
        for (const TLogSegment& segment : line)
            text += OS_MultiByteToWide(LanguageCodePage(CurrentLanguage), segment.Text);
        written.push_back(text);
    }
    for (const std::u16string& line : drawn)
        EXPECT_TRUE(std::any_of(written.begin(), written.end(),
                                [&](const std::u16string& t) { return t.find(line) != std::u16string::npos; }))
            << "drawn but never written: " << OS_WideToMultiByte(CP_UTF8, line);
}

INSTANTIATE_TEST_SUITE_P(Languages, BattleLogLettersTest,
                         ::testing::Values(TLogNameCase{"rus", u"Сэр Халлан"}, TLogNameCase{"eng", u"Sir Hallan"}),
                         [](const ::testing::TestParamInfo<TLogNameCase>& info) {
                             return std::string(info.param.Language);
                         });

} // namespace
