// The turn driver, frame by frame with the engine's suggestion for the
// player, plays a fixture battle to its end; the fast battle ends at once;
// a battle where nobody can be selected does not hang; the battle window's
// hot keys act on their release, also with the developer console open.
#include "screens/battle/Duskmarch_Battle_Turn.h"
#include "screens/front/menus/Duskmarch_TutorialsState.h"
#include "screens/battle/Duskmarch_BattleTurnDriverState.h"
#include "screens/battle/Duskmarch_BattleLogState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "battle/rules/Battle_Loop.h"
#include "battle/BattleFile.h"
#include "battle/rules/Battle_Rules.h"
#include "model/Support.h"
#include "model/ai/AIMain.h"
#include "model/ai/AIMain_Settings.h"
#include "model/tables/Global.h"
#include "tests/screens/ScreenHarness.h"
#include "tests/support/TestSupport.h"
#include "platform/window/Window.h"
#include "render/gui/QX9_GUI.h"
#include "screens/battle/Duskmarch_Battle_Private.h"
#include "screens/battle/Duskmarch_BattleMenuState.h"
#include "screens/battle/Duskmarch_BattleScreenState.h"
#include "screens/battle/Duskmarch_Battle_Log.h"
#include "screens/battle/Duskmarch_Battle_Turn_Private.h"
#include "screens/battle/field/Duskmarch_BattleFieldState.h"
#include "screens/battle/field/Duskmarch_Battle_Field_Private.h"
#include "screens/battle/field/Duskmarch_Battle_Effects.h"
#include "screens/battle/hud/Duskmarch_VictoryState.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/front/menus/Duskmarch_MainMenu.h"
#include "screens/front/menus/Duskmarch_Tutorials.h"
#include "screens/kit/Duskmarch_Base.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render.h"
#include "screens/kit/Duskmarch_SharedSprites.h"
#include "screens/map/Duskmarch_Map.h"
#include "render/QX9_Render_SceneMeshes.h"
#include "render/QX9_Render_Scenes.h"
#include "render/QX9_Render_StateKey.h"
#include "tests/fakes/RecordingDevice.h"
#include "scenes/arena/Arena_Scene.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/map/Duskmarch_MapState.h"

namespace {

int32_t TurnClock = 0;
int32_t TestClock(bool)
{
    return TurnClock;
}

// The battle's turns on the driver: rules and flow, drawn on the small
// screen.
class BattleTurnTest : public TScreenHarness {
protected:
    BattleTurnTest() : TScreenHarness(SmallScreen) {}

    // The harness, then the installation's own tables, as the tool loads them.
    bool StartWithTables()
    {
        if (!Start())
            return false;
        Global_Initialization();
        LoadBonuses();
        LoadSpells();
        LoadItems();
        LoadUnitTypes();
        AIMain_Initialization();
        AI_LoadSettings();
        return true;
    }
    // The fixture battle of the seed, initialised as the loader does.
    std::unique_ptr<TBattle> Prepare(const std::string& fixture, int32_t seed)
    {
        auto sides = std::make_unique<TBattleSide[]>(2);
        TPreparedBattle prepared;
        std::string error;
        EXPECT_TRUE(LoadBattleFile(FixturePath("battle/" + fixture), seed, true, sides[0], sides[1], prepared, error))
            << error;
        auto battle = std::make_unique<TBattle>();
        battle->Init(sides[0], sides[1], prepared.Arena, prepared.Light, PlayerSide1);
        Kept = std::move(sides);
        return battle;
    }
    // The side records after the battle's aftermath.
    // The side records after the battle's aftermath, as a checksum with the
    // round and the results (the records themselves are 50 KB).
    std::string Aftermath(TBattle& battle)
    {
        battle.Finish(Kept[0], Kept[1]);
        const uint32_t crc = BattleSidesCrc(&Kept[0]);
        return "round " + std::to_string(battle.Round) + " results " + std::to_string(Kept[0].Result) + "/" +
               std::to_string(Kept[1].Result) + " living " + std::to_string(Kept[0].LivingCount) + "/" +
               std::to_string(Kept[1].LivingCount) + " decisions " + std::to_string(battle.Counters.Decisions) +
               " crc " + std::to_string(crc);
    }
    std::unique_ptr<TBattleSide[]> Kept;
};

TEST_F(BattleTurnTest, TheDriverPlaysTheBattleToItsEnd)
{
    ASSERT_TRUE(StartWithTables());
    int32_t (*const keptClock)(bool) = GameTimeSource;
    GameTimeSource = TestClock;
    for (const char* fixture : {"melee.ini", "casters.ini", "shooters.ini"}) {
        for (int32_t seed = 1; seed <= 2; ++seed) {
            TurnClock = 60000;
            auto loop = Prepare(fixture, seed);
            ASSERT_TRUE(PlayBattleLoop(*loop));
            const std::string expected = Aftermath(*loop);

            TurnClock = 60000;
            CurrentBattle = Prepare(fixture, seed);
            BattleTurnDriverState.Turn = TBattleTurnRecord{};
            int32_t frames = 0, playerTurns = 0;
            while (!BattleScreenFinished(*CurrentBattle) && frames < 200000) {
                RunBattleTurn();
                if (BattleTurnDriverState.Turn.State == TBattleTurnState::AwaitOrder) {
                    // The player answers with the suggestion, as an order would.
                    BattleTurnDriverState.Turn.State = TBattleTurnState::Perform;
                    ++playerTurns;
                }
                TurnClock += 40;
                ++frames;
            }
            ASSERT_TRUE(BattleScreenFinished(*CurrentBattle)) << fixture << " seed " << seed;
            EXPECT_GT(playerTurns, 0);
            // The shown battle, its waits and turns played out frame by
            // frame, is the loop's battle.
            EXPECT_EQ(Aftermath(*CurrentBattle), expected) << fixture << " seed " << seed;
        }
    }
    CurrentBattle.reset();
    GameTimeSource = keptClock;
}

// The player's orders as the battle window gave them, answered on the
// driver and given to the loop: the two play the same battle to the byte.
// The skirmish's orders end it with the man-at-arms felling the levy beside
// the one he struck before, so its last strike turns him: the shown battle
// plays that turn out, and the loop must leave him facing the same way.
TEST_F(BattleTurnTest, ThePlayersOrdersPlayTheLoopsBattleToTheLastTurn)
{
    ASSERT_TRUE(StartWithTables());
    int32_t (*const keptClock)(bool) = GameTimeSource;
    GameTimeSource = TestClock;
    const struct {
        const char* Fixture;
        int32_t Seed;
        std::vector<const char*> Orders;
    } cases[] = {
        {"skirmish.ini",
         1,
         {
             // The man-at-arms waits, twice clicks on himself (no order),
             // strikes the second levy, then the first; the healer waits, skips.
             "010000000200000000000000000000001d00000000000000000000000000000000000000000000000000000000feffffff02000000010000",
             "0100000002000000010000000200000023ffffffff02000000000000000000000000000000ffffffff02000000feffffff02000000010000",
             "0100000002000000010000000200000023ffffffff02000000000000000000000000000000ffffffff02000000feffffff02000000010000",
             "010000000200000002000000020000000400000000030000000000000000000000000000000000000000000000feffffff02000000010000",
             "010000000100000000000000000000001d00000000000000000000000000000000000000000000000000000000feffffff02000000010000",
             "010000000200000002000000010000000400000000020000000000000000000000000000000000000000000000feffffff02000000010000",
             "010000000100000000000000000000000100000000000000000000000000000000000000000000000000000000feffffff02000000010000",
             // The healer's cure on the man-at-arms; he strikes the second
             // levy; the healer's turn comes round again and he skips it;
             // the man-at-arms thrice clicks on himself, and fells the first.
             "0100000001000000010000000200000013ffffffff02000000010000000000000000000000ffffffff02000000feffffff02000000010000",
             "010000000200000002000000020000000400000000030000000000000000000000000000000000000000000000feffffff02000000010000",
             "010000000100000000000000000000000100000000000000000000000000000000000000000000000000000000feffffff02000000010000",
             "0100000002000000010000000200000023ffffffff02000000000000000000000000000000ffffffff02000000feffffff02000000010000",
             "0100000002000000010000000200000023ffffffff02000000000000000000000000000000ffffffff02000000feffffff02000000010000",
             "0100000002000000010000000200000023ffffffff02000000000000000000000000000000ffffffff02000000feffffff02000000010000",
             "010000000200000002000000010000000400000000020000000000000000000000000000000000000000000000feffffff02000000010000",
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Fixture) + " seed " + std::to_string(c.Seed));
        std::vector<TBattleDecision> orders;
        for (const char* hex : c.Orders) {
            TBattleDecision d{};
            ASSERT_TRUE(DecisionFromHex(hex, d)) << hex;
            orders.push_back(d);
        }
        TurnClock = 60000;
        auto loop = Prepare(c.Fixture, c.Seed);
        size_t given = 0;
        ASSERT_TRUE(PlayBattleLoop(*loop, [&](TBattleDecision& d) {
            if (given < orders.size())
                d = orders[given++];
        }));
        EXPECT_EQ(given, orders.size()) << "the loop asked for every order";
        for (int32_t s = 1; s <= 2; ++s)
            for (int32_t n = 1; n <= loop->Sides[s].PersonageCount; ++n)
                EXPECT_EQ(loop->Personage(s, n).TurnDelta, 0) << "no turn is left to show: " << s << "/" << n;
        const std::string expected = Aftermath(*loop);

        TurnClock = 60000;
        CurrentBattle = Prepare(c.Fixture, c.Seed);
        BattleTurnDriverState.Turn = TBattleTurnRecord{};
        size_t answered = 0;
        for (int32_t frame = 0; frame < 200000 && !BattleScreenFinished(*CurrentBattle); ++frame) {
            RunBattleTurn();
            if (BattleTurnDriverState.Turn.State == TBattleTurnState::AwaitOrder) {
                if (answered < orders.size()) {
                    EXPECT_EQ(orders[answered].Slot, BattleDecision.Slot) << "order " << answered;
                    BattleDecision = orders[answered++];
                }
                BattleTurnDriverState.Turn.State = TBattleTurnState::Perform;
            }
            TurnClock += 40;
        }
        ASSERT_TRUE(BattleScreenFinished(*CurrentBattle));
        EXPECT_EQ(answered, orders.size());
        EXPECT_EQ(Aftermath(*CurrentBattle), expected);
    }
    CurrentBattle.reset();
    GameTimeSource = keptClock;
}

TEST_F(BattleTurnTest, FastBattleWithThePlayersTurnPendingEndsAtOnce)
{
    ASSERT_TRUE(StartWithTables());
    int32_t (*const keptClock)(bool) = GameTimeSource;
    GameTimeSource = TestClock;
    TurnClock = 60000;
    CurrentBattle = Prepare("melee.ini", 1);
    BattleTurnDriverState.Turn = TBattleTurnRecord{};
    for (int i = 0; i < 1000 && BattleTurnDriverState.Turn.State != TBattleTurnState::AwaitOrder; ++i) {
        RunBattleTurn();
        TurnClock += 40;
    }
    ASSERT_EQ(BattleTurnDriverState.Turn.State, TBattleTurnState::AwaitOrder);
    BattleScreen_FastBattle();
    EXPECT_TRUE(BattleScreenFinished(*CurrentBattle));
    EXPECT_EQ(CurrentBattle->Sides[1].PlayerControlled, 0);
    CurrentBattle.reset();
    GameTimeSource = keptClock;
}

TEST(BattleLoopTest, NobodyToSelectDoesNotHang)
{
    auto battle = std::make_unique<TBattle>();
    EXPECT_TRUE(PlayBattleLoop(*battle));
}

TEST(BattleLoopTest, DecisionHexRoundTrip)
{
    TBattleDecision d{};
    d.Side = 1;
    d.Slot = 3;
    d.Mode = mSpell;
    d.SpellSlot = 2;
    d.WaitForPlayer = 1;
    const std::string hex = DecisionToHex(d);
    EXPECT_EQ(hex.size(), 112u);
    TBattleDecision back{};
    ASSERT_TRUE(DecisionFromHex(hex, back));
    EXPECT_EQ(std::memcmp(&back, &d, sizeof d), 0);
    EXPECT_FALSE(DecisionFromHex(hex.substr(1), back));
    EXPECT_FALSE(DecisionFromHex("zz" + hex.substr(2), back));
}

// ---------------------------------------------------------------------------
// The battle window's turn steps: F3 and the end of the battle.

std::vector<uint8_t> WorldEnds;
void RecordWorldEnd(uint8_t result)
{
    WorldEnds.push_back(result);
}

// The result window as a stand-in the steps ask to open (they run without
// the window layer, so it never opens): its open requests are the results
// shown. Its requests go with it.
struct TResultWindowStandIn {
    TResultWindowStandIn() { VictoryState.Window = new TGUI_GraphicWindow(MainRender, "Victory_Window"); }
    ~TResultWindowStandIn()
    {
        std::vector<TGUI_PendingState>& pending = GUI_Input.Processor->Pending;
        pending.erase(std::remove_if(pending.begin(), pending.end(),
                                     [](const TGUI_PendingState& p) { return p.Window == VictoryState.Window; }),
                      pending.end());
        delete VictoryState.Window;
        VictoryState.Window = nullptr;
    }
    TResultWindowStandIn(const TResultWindowStandIn&) = delete;
    TResultWindowStandIn& operator=(const TResultWindowStandIn&) = delete;
    static size_t Requests()
    {
        const std::vector<TGUI_PendingState>& pending = GUI_Input.Processor->Pending;
        return static_cast<size_t>(std::count_if(pending.begin(), pending.end(), [](const TGUI_PendingState& p) {
            return p.Window == VictoryState.Window && p.State == GUI_STATE_OPEN;
        }));
    }
};

// The hooks and keys a window test changes, put back at its end. The window
// runs without its HUD unless a test gives it one.
struct TWindowStepScope {
    TBattleWindowParts Parts = BattleScreenState.Parts;
    void (*World)(uint8_t) = BattleTurnHooks.EndBattleWorld;
    int32_t (*Clock)(bool) = GameTimeSource;
    TWindowStepScope()
    {
        WorldEnds.clear();
        BattleTurnHooks.EndBattleWorld = RecordWorldEnd;
        BattleScreenState.Parts = TBattleWindowParts::WithoutHud;
        GameTimeSource = TestClock;
        BattleTurnDriverState.FastBattleRequested = 0;
    }
    ~TWindowStepScope()
    {
        BattleScreenState.Parts = Parts;
        BattleTurnHooks.EndBattleWorld = World;
        GameTimeSource = Clock;
        GUI_Keys[VK_F1 + 2] = TGUI_KeyState{};
        CurrentBattle.reset();
    }
};

void ReleaseF3(bool released)
{
    GUI_Keys[VK_F1 + 2].Released = released ? 1 : 0;
}

// F3 while the computer acts waits for the player's turn; then the fast
// battle, the world's end steps and the result window all come in the
// frame in which that turn comes up, and only once. The window has its HUD
// (not built, so it draws nothing), so the player's turn waits for an order.

TEST_F(BattleTurnTest, F3EndsTheBattleInTheFrameOfThePlayersTurn)
{
    ASSERT_TRUE(StartWithTables());
    TWindowStepScope scope;
    BattleScreenState.Parts = TBattleWindowParts::WithHud;
    for (const bool early : {false, true}) {
        WorldEnds.clear();
        const TResultWindowStandIn result;
        TurnClock = 60000;
        CurrentBattle = Prepare("melee.ini", 1);
        ResetBattleViewState();
        BattleTurnDriverState.FastBattleRequested = 0;
        int32_t frames = 0;
        bool waited = false;
        while (frames < 5000 && result.Requests() == 0) {
            // Early: F3 in the first frame; else once the order is awaited.
            const bool press = early ? frames == 0 : BattleTurnDriverState.Turn.State == TBattleTurnState::AwaitOrder;
            ReleaseF3(press);
            BattleWindowTurnStep();
            ReleaseF3(false);
            if (BattleTurnDriverState.Turn.State == TBattleTurnState::AwaitOrder)
                waited = true;
            if (early && frames == 0 && result.Requests() == 0) {
                EXPECT_EQ(BattleTurnDriverState.FastBattleRequested, 1) << "the request stays until the player's turn";
            }
            TurnClock += 40;
            ++frames;
        }
        ASSERT_EQ(result.Requests(), 1u) << (early ? "early" : "at the turn");
        EXPECT_NE(CurrentBattle->Over, 0);
        EXPECT_EQ(WorldEnds, std::vector<uint8_t>{0});
        // Early, the turn never waited for an order: the fast battle took it
        // in its own frame. Late, it waited once and F3 ended it.
        EXPECT_EQ(waited, !early);
        for (int i = 0; i < 5; ++i)
            BattleWindowTurnStep();
        EXPECT_EQ(WorldEnds.size(), 1u);
        EXPECT_EQ(result.Requests(), 1u);
    }
}

// The battle window's hot keys, released through the window layer into the
// window's frame (a stand-in window that runs its turn steps): Esc and F7
// open the battle menu, F3 asks for the fast battle, F1 opens the
// tutorials, each on the release only; all four act while the developer
// console is open as well. There is no battle:
// the fast battle waits for a player's turn that does not come.
bool BattleKeysConsoleOpen = false;
int32_t BattleKeysMenuOpens = 0;

void BattleKeysStandInHandler(int32_t state, TGUI_Window* window)
{
    if (state != GUI_STATE_ACTIVE)
        return;
    window->Draw();
    RenderAndPresentScene(window->DrawScene);
    BattleWindowTurnStep();
}

// The battle menu as a stand-in that counts its openings and closes itself
// in its first frame, back to the battle.
void BattleMenuStandInHandler(int32_t state, TGUI_Window* window)
{
    if (state == GUI_STATE_OPEN)
        ++BattleKeysMenuOpens;
    if (state != GUI_STATE_ACTIVE)
        return;
    window->Draw();
    RenderAndPresentScene(window->DrawScene);
    RequestScreenClose(window);
}

class BattleWindowKeysTest : public BattleTurnTest {
protected:
    void TearDown() override
    {
        TGUI_Window* const tutorials = TutorialsState.Window;
        for (TGUI_Window* w : {StandIn, tutorials, static_cast<TGUI_Window*>(BattleMenuState.Window)})
            GUI_OpenWindows.erase(std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), w),
                                  GUI_OpenWindows.end());
        if (tutorials != nullptr) {
            TutorialsScreen_Free();
            delete tutorials;
        }
        TutorialsList.clear();
        delete StandIn;
        StandIn = nullptr;
        delete BattleMenuState.Window;
        BattleMenuState.Window = nullptr;
        BattleKeysConsoleOpen = false;
        BattleKeysMenuOpens = 0;
        BattleTurnDriverState.FastBattleRequested = 0;
        BattleTurnTest::TearDown();
    }
    TGUI_Window* StandIn = nullptr;
};

TEST_F(BattleWindowKeysTest, EscF7F3AndF1ActOnReleaseAlsoWithTheConsoleOpen)
{
    ASSERT_TRUE(Start());
    TWindowStepScope scope;
    BattleMenuState.Window = new TGUI_GraphicWindow(MainRender, "BattleMenu_Window");
    BattleMenuState.Window->Handler = BattleMenuStandInHandler;
    BattleMenuState.Window->DrawScene = MainRender->Scene_Find("2D")->Index;
    PlayServices.IsConsoleOpen = [] { return BattleKeysConsoleOpen; };
    TutorialsScreen_Create();
    ASSERT_NE(TutorialsState.Window, nullptr);
    StandIn = new TGUI_Window(MainRender, "Battle_Window");
    StandIn->Handler = BattleKeysStandInHandler;
    StandIn->DrawScene = MainRender->Scene_Find("2D")->Index;
    OpenScreen(StandIn);
    ASSERT_TRUE(IsOpen(StandIn));

    const struct {
        const char* Case;
        int32_t Key;
        int32_t MenuOpens;
        uint8_t Fast;
        bool Tutorials;
    } rows[] = {{"Esc", 27, 1, 0, false},  {"F7", VK_F1 + 6, 1, 0, false}, {"F3", VK_F1 + 2, 0, 1, false},
                {"F1", VK_F1, 0, 0, true}, {"Space", 32, 0, 0, false},     {"F2", VK_F1 + 1, 0, 0, false}};
    for (const bool console : {false, true}) {
        for (const auto& row : rows) {
            const std::string name = std::string(row.Case) + (console ? " with the console open" : "");
            ASSERT_TRUE(IsOpen(StandIn)) << name;
            BattleKeysMenuOpens = 0;
            BattleTurnDriverState.FastBattleRequested = 0;
            BattleKeysConsoleOpen = console;
            KeyDown(row.Key);
            WaitFrames(2);
            EXPECT_EQ(BattleKeysMenuOpens, 0) << name << ": not on the press";
            EXPECT_EQ(BattleTurnDriverState.FastBattleRequested, 0) << name << ": not on the press";
            EXPECT_FALSE(IsOpen(TutorialsState.Window)) << name << ": not on the press";
            KeyUp(row.Key);
            WaitFrames(2);
            EXPECT_EQ(BattleKeysMenuOpens, row.MenuOpens) << name;
            EXPECT_EQ(BattleTurnDriverState.FastBattleRequested, row.Fast) << name;
            EXPECT_EQ(IsOpen(TutorialsState.Window), row.Tutorials) << name;
            // The tutorials' own keys wait for the console to close; Esc
            // there goes back to the battle.
            BattleKeysConsoleOpen = false;
            for (int i = 0; i < 3 && IsOpen(TutorialsState.Window); ++i) {
                KeyDown(27);
                WaitFrames(1);
                KeyUp(27);
                WaitFrames(2);
            }
            ASSERT_FALSE(IsOpen(TutorialsState.Window)) << name;
            // The menu's stand-in has closed itself by then.
            for (int i = 0; i < 3 && IsOpen(BattleMenuState.Window); ++i)
                WaitFrames(1);
            ASSERT_FALSE(IsOpen(BattleMenuState.Window)) << name;
        }
    }
}

// A battle the engine cannot go on with (nobody can be selected) keeps the
// window's frames short: F3 and the frames return, and no end is reported.
TEST_F(BattleTurnTest, AnEngineThatNeverSelectsDoesNotHangTheWindow)
{
    ASSERT_TRUE(StartWithTables());
    TWindowStepScope scope;
    const TResultWindowStandIn result;
    TurnClock = 60000;
    CurrentBattle = Prepare("melee.ini", 1);
    CurrentBattle->Decider = [](TBattle&, TBattleDecision& d) {
        d.Mode = mError;
        return false;
    };
    ResetBattleViewState();
    BattleTurnDriverState.FastBattleRequested = 1;
    for (int i = 0; i < 50; ++i) {
        BattleWindowTurnStep();
        TurnClock += 40;
    }
    EXPECT_EQ(BattleTurnDriverState.Turn.State, TBattleTurnState::ChooseActor);
    BattleScreen_FastBattle();
    EXPECT_EQ(CurrentBattle->Over, 0);
    EXPECT_TRUE(WorldEnds.empty());
    EXPECT_EQ(result.Requests(), 0u);
}

// A computer turn that never finishes: the chosen actor never runs out of
// points, so the engine chooses it again and again. The window ends the
// battle, undecided, once the same actor was chosen as often in a row as the
// headless loop allows, instead of playing it for good.
TEST_F(BattleTurnTest, ATurnThatNeverFinishesEndsTheBattle)
{
    ASSERT_TRUE(StartWithTables());
    int32_t (*const keptClock)(bool) = GameTimeSource;
    GameTimeSource = TestClock;
    TurnClock = 60000;
    CurrentBattle = Prepare("melee.ini", 1);
    CurrentBattle->Decider = [](TBattle& battle, TBattleDecision& d) {
        battle.Personage(d.Side, d.Slot).ActionPointsLeft = 1000;
        d.Mode = mSkip;
        d.WaitForPlayer = 0;
        return true;
    };
    BattleTurnDriverState.Turn = TBattleTurnRecord{};
    int32_t frames = 0;
    while (!BattleScreenFinished(*CurrentBattle) && frames < 20000) {
        RunBattleTurn();
        TurnClock += 40;
        ++frames;
    }
    EXPECT_TRUE(BattleScreenFinished(*CurrentBattle)) << "still running after " << frames << " frames";
    EXPECT_EQ(CurrentBattle->Over, 1);
    EXPECT_EQ(CurrentBattle->Report, "freeze.");
    EXPECT_LT(CurrentBattle->Round, BattleEndTurn) << "ended by the guard, not by the rounds' limit";
    // The headless loop judges the same battle frozen.
    auto loop = Prepare("melee.ini", 1);
    loop->Decider = CurrentBattle->Decider;
    EXPECT_FALSE(PlayBattleLoop(*loop));
    EXPECT_EQ(loop->Report, "freeze.");
    CurrentBattle.reset();
    GameTimeSource = keptClock;
}

// One complex action played: its animated elements go on the battle's
// timeline at the times the plan gives them, the plan is kept among the
// actions played (which the show gets), and every element, animated or
// not, is queued for the log. Unshown, as the engine's battle on the driver.
TEST_F(BattleTurnTest, PlayComplexActionQueuesItsElementsAndKeepsThePlan)
{
    ASSERT_TRUE(StartWithTables());
    auto battle = Prepare("melee.ini", 1);
    const TBattleShow keptShow = BattleScreenState.Show;
    BattleScreenState.Show = TBattleShow::Unshown;
    BattleTurnDriverState.Played.clear();
    TComplexAction complex;
    complex.Side = 1;
    complex.Slot = 1;
    TComplexElement fight;
    fight.Action.Mode = mFight;
    fight.Action.Side = 1;
    fight.Action.Slot = 1;
    TComplexElement none; // a mode without an animation: timed, not on the timeline
    none.Action.Mode = mEffect;
    none.Action.Side = 1;
    none.Action.Slot = 1;
    none.Action.Delta.HitsChange = -5;
    complex.Actions = {fight, none};
    TStepTable steps;
    const int32_t before = battle->EventCount;
    BattleLogState.Entries.Clear();
    PlayComplexAction(*battle, complex, steps, 5000);
    BattleScreenState.Show = keptShow;
    ASSERT_EQ(BattleTurnDriverState.Played.size(), 1u);
    const TPlayedComplexAction& played = BattleTurnDriverState.Played.back();
    EXPECT_EQ(played.Complex.Actions.size(), 2u);
    const std::vector<TPlannedElement>& shown = played.Plan;
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].Start, 5000);
    EXPECT_FALSE(shown[0].Animation.empty());
    EXPECT_EQ(shown[0].Duration, UnshownAnimationLength(1, 1, shown[0].Animation)) << "timed without the show";
    EXPECT_TRUE(shown[1].Animation.empty());
    EXPECT_EQ(battle->EventCount, before + 1);
    // The effect's tick has no animation, yet its damage is written, due
    // 800 ms after its start.
    const int32_t due = shown[1].Start + 800;
    EXPECT_TRUE(BattleLogState.Entries.Flush(due - 1, TLogTexts{}).empty());
    std::vector<std::string> lines;
    for (const TLogLine& line : BattleLogState.Entries.Flush(due, TLogTexts{})) {
        std::string text;
        for (const TLogSegment& segment : line)
            text += segment.Text;
        lines.push_back(text);
    }
    EXPECT_EQ(lines, std::vector<std::string>{" -> Health_Dec -5 / "});
    BattleLogState.Entries.Clear();
    BattleTurnDriverState.Played.clear();
}

// Without the result window the end goes back to the map: the world's end
// steps run once and the map takes the clock again.
TEST_F(BattleTurnTest, WithoutAResultWindowTheEndReturnsToTheMap)
{
    ASSERT_TRUE(StartWithTables());
    TWindowStepScope scope;
    TurnClock = 60000;
    CurrentBattle = Prepare("melee.ini", 2);
    ResetBattleViewState();
    MapState.Frozen = 1;
    int32_t frames = 0;
    while (frames < 200000 && WorldEnds.empty()) {
        BattleWindowTurnStep();
        TurnClock += 40;
        ++frames;
    }
    ASSERT_EQ(WorldEnds.size(), 1u) << "the shown battle ends with the engine's suggestions for the player";
    EXPECT_EQ(MapState.Frozen, 0);
}

// The value a mesh's marks give a render state on a device that has none of
// them set yet; -1 where the marks leave it alone.
int64_t MarkedState(const T3D_SceneMesh& mesh, D3DRENDERSTATETYPE state)
{
    TRecordingDevice device;
    TRenderStateKey known;
    int32_t alphaMode = 0;
    ApplyRenderStateKeyTo(&device, known, alphaMode, 8, mesh.StateKey);
    const std::string prefix = "SetRenderState " + std::to_string(state) + " ";
    const std::vector<std::string> calls = device.CallsStartingWith(prefix);
    return calls.empty() ? -1 : std::stoll(calls.back().substr(prefix.size()));
}

// The field the loader builds for a fixture battle: a dressed model per
// personage in each side's list, the 30 cells, and on every sub-hex the pick
// id that the window decodes back to its personage or cell.
TEST_F(BattleTurnTest, TheFieldCarriesAModelPerPersonageAndAPickIdOnEverySubHex)
{
    ASSERT_TRUE(StartWithTables());
    T3D_Scene* scene = ArenaScene();
    ASSERT_NE(scene, nullptr) << "the start-up makes the arena scene";
    LoadSharedMeshes();
    TurnClock = 60000;
    int32_t (*const keptClock)(bool) = GameTimeSource;
    GameTimeSource = TestClock;
    CurrentBattle = Prepare("melee.ini", 1);
    BuildBattleField(0);
    for (int32_t side = 1; side <= 2; ++side) {
        const int32_t count = CurrentBattle->Sides[side].PersonageCount;
        ASSERT_GT(count, 0);
        ASSERT_EQ(static_cast<int32_t>(BattleModels(side).size()), count);
        ASSERT_EQ(static_cast<int32_t>(BattleViews(side).size()), count);
        for (int32_t slot = 1; slot <= count; ++slot) {
            const TPersRenderAnimationData& model = BattleModels(side)[static_cast<size_t>(slot - 1)];
            EXPECT_GE(model.Instance, 0) << side << "/" << slot;
            EXPECT_GE(model.StandClip, 0) << "a stand clip to idle in";
            const TPersFieldView& view = BattleViews(side)[static_cast<size_t>(slot - 1)];
            for (int32_t i = 0; i < PickSubHexes; ++i) {
                EXPECT_EQ(view.SubHexPick[i], PersonagePickId(i, side, slot));
                const TPickTarget back = DecodePick(static_cast<uint32_t>(view.SubHexPick[i]));
                EXPECT_EQ(back.Kind, TPickKind::Personage);
                EXPECT_EQ(back.Side, side);
                EXPECT_EQ(back.Slot, slot);
                EXPECT_NE(scene->GetMesh(view.SubHexInstance[i]), nullptr);
            }
            EXPECT_NE(scene->GetMesh(view.BorderInstance), nullptr);
            EXPECT_EQ(scene->GetMesh(view.BorderInstance)->Visible, 0) << "markers start hidden";
            // The ring and its shadow are pick meshes, drawn opaque unless
            // their marks say otherwise: opaque, their clear texels showed as
            // a black disc over the figure's feet.
            const T3D_SceneMesh* ring = scene->GetMesh(view.BorderInstance);
            const T3D_SceneMesh* shadow = scene->GetMesh(view.ShadowInstance);
            ASSERT_NE(ring, nullptr);
            ASSERT_NE(shadow, nullptr);
            const std::vector<int64_t> blending = {D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLEND_ZERO,
                                                   D3DBLEND_INVSRCALPHA};
            EXPECT_EQ((std::vector<int64_t>{MarkedState(*ring, D3DRS_SRCBLEND), MarkedState(*ring, D3DRS_DESTBLEND),
                                            MarkedState(*shadow, D3DRS_SRCBLEND),
                                            MarkedState(*shadow, D3DRS_DESTBLEND)}),
                      blending)
                << "the ring is added by its alpha, the shadow only darkens";
            EXPECT_EQ(MarkedState(*ring, D3DRS_ALPHABLENDENABLE), TRUE);
            EXPECT_EQ(MarkedState(*shadow, D3DRS_ALPHABLENDENABLE), TRUE);
        }
    }
    ASSERT_EQ(static_cast<int32_t>(BattleFieldState.HexCells.size()), HexFieldCells);
    size_t n = 0;
    for (int32_t row = -3; row <= 3; ++row)
        for (int32_t k = 0; k < HexRowCells(row); ++k, ++n) {
            const TPickTarget back = DecodePick(static_cast<uint32_t>(BattleFieldState.HexCells[n].SubHexPick[0]));
            EXPECT_EQ(back.Kind, TPickKind::Cell) << row << "," << k;
            EXPECT_EQ(back.Row, row);
            EXPECT_EQ(back.Column, HexCellColumn(row, k));
            EXPECT_EQ(BattleFieldState.HexCells[n].SubHexPick[17], BattleFieldState.HexCells[n].SubHexPick[0])
                << "one id on the whole cell";
        }
    EXPECT_NE(scene->FindMesh("HexCell[0][-3]-subhex[0]"), nullptr);
    EXPECT_NE(scene->FindMesh("Enemy[1]-border"), nullptr);

    // The window's show on that field: the battle's first strikes start
    // animations on the models and float their damage over the heads. The
    // window alone: a HUD another test installed belongs to its renderer.
    BattleScreenState.Parts = TBattleWindowParts::WithoutHud;
    BattleScreen_Create();
    ResetBattleViewState();
    int32_t texts = 0;
    for (int32_t frame = 0; frame < 3000 && texts == 0; ++frame) {
        RunBattleTurn();
        if (BattleTurnDriverState.Turn.State == TBattleTurnState::AwaitOrder)
            BattleTurnDriverState.Turn.State = TBattleTurnState::Perform;
        TurnClock += 40;
        for (const TEffectActor& actor : EffectsManager.Actors)
            texts += actor.Kind == TEffectActorKind::Sprite ? 1 : 0;
    }
    EXPECT_GT(texts, 0) << "a floating text for the first change";
    // The window and its show go with this test's renderer.
    delete Battle_Window;
    Battle_Window = nullptr;
    BattleScreenState.Parts = TBattleWindowParts::WithHud;
    EffectsManager.Scene = TEffectsScene{};
    EffectsManager.Clear();
    ClearArenaScene();
    BattleFieldState.HexCells.clear();
    CurrentBattle.reset();
    GameTimeSource = keptClock;
}

} // namespace
