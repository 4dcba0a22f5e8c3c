// Every personage on the field answers the pointer, in the real program, as
// a player's pointer moves over it on the X server: for each living
// personage the pointer goes to its head, chest, legs and feet (on the
// upright middle of its figure, followed to where the frame whose picks
// are read draws them in the pose of the moment) and to
// the six sides of its ring, from the battle's first camera and again after
// a turn and a zoom; the second panel must show that personage, or one that
// stands in front of the point (a ring is shown, and picks, only while its
// personage is marked: elsewhere its sides are the cell's, nobody's). A
// press on a target then gives the order the cursor showed, and the order
// has its line in the battle log though the battle menu was opened and
// closed while it played.
//
// One program start per row of the table (a battle at a screen size): each
// is a test of its own, run side by side with the others on its own X
// server. The program reaches its battle by a script and then releases the
// input to the X server's pointer (xdotool); it prints what it shows the
// pointer (battle-view, battle-cursor), the orders given (battle-decision),
// the log's lines (battle-log-line) and the active window (active-window).
#include <algorithm>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "battle/Battle.h"
#include "battle/rules/Battle_Loop.h"
#include "screens/front/Duskmarch_Replay.h"
#include "tests/support/EnvOverride.h"
#include "tests/support/GameProcess.h"
#include "tests/support/PlayScreen.h"
#include "tests/support/PlayScripts.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Xvfb.h"

namespace {

constexpr int32_t PickRunMs = 1500000;
// Waiting for the program's answer to one pointer move: a frame or two.
constexpr int32_t PickAnswerMs = 120000;
// How far (client pixels, each axis) a body point may have moved in its pose
// between the frame the pointer was aimed by and the frame read: well inside
// the joint it was taken on.
constexpr int32_t PoseSlack = 2;

struct TPickBattle {
    const char* Name;
    const char* BattleFile; // a fixture battle file, or nullptr for the sample's opening battle
    TPlayScreen Screen;
};

// The sample's Red Jory camps at cell (210, 200); the hero starts a cell
// beside him, so the first march meets the band.
constexpr const char* OpeningHeroCell = "210,201";

// The sample campaign's opening battle: a new game whose hero starts a cell
// beside Red Jory's band, the march onto the band's cell (wherever the
// screen's size puts it), the battle window.
std::string OpeningBattleScript(const TPlayScreen& s)
{
    return ScriptNewGameOfTheSample(s) +
           DUSKMARCH_SCRIPT_THE_MYSTIC_TO_THE_OPENING_EVENT DUSKMARCH_SCRIPT_FROM_THE_OPENING_EVENT_TO_THE_MARCH
           "point cell 210 200\n"
           "frames 3\n" DUSKMARCH_SCRIPT_CLICK_HERE "wait-window Battle_Window 400\n"
           "frames 2\n"
           "shot pick_opening_" +
           std::to_string(s.Width) + "\nrelease\n";
}

struct TFigure {
    int32_t Side = 0, Slot = 0;
    int32_t Ring = 0; // its ring is shown (it is marked): the ring picks it
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0, Near = 0;
    int32_t X[10] = {}, Y[10] = {}, Depth[10] = {};
    std::string Name; // as the battle log writes it
};
struct TView {
    int32_t ActorSide = 0, ActorSlot = 0, ActorRow = 0, ActorColumn = 0;
    std::vector<TFigure> Figures;
};

const char* const PointNames[10] = {"head",   "chest",  "legs",   "feet",   "ring 1",
                                    "ring 2", "ring 3", "ring 4", "ring 5", "ring 6"};

// Reads the program's output as it grows.
class TProgramLines {
public:
    explicit TProgramLines(TGameProcess& game) : Game(game) {}
    // The lines after those already taken; waits up to ms for at least one.
    std::vector<std::string> Next(int32_t ms)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const std::string out = Game.Stdout();
            std::vector<std::string> lines;
            size_t at = Taken;
            while (true) {
                const size_t end = out.find('\n', at);
                if (end == std::string::npos)
                    break;
                lines.push_back(out.substr(at, end - at));
                at = end + 1;
            }
            Taken = at;
            if (!lines.empty() || std::chrono::steady_clock::now() >= until || !Game.Running())
                return lines;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    TGameProcess& Game;
    size_t Taken = 0;
};

// What the program answered at a pointer place.
struct TCursorLine {
    int32_t X = -1, Y = -1, Over = 0, State = 0, PanelSide = 0, PanelSlot = 0, Side = 0, Slot = 0, Melee = 0,
            Direction = 0, Row = 0, Column = 0;
    uint32_t IndexPick = 0, DirectPick = 0; // the two pick values read there
    int32_t Offered = 0;                    // a press there gives an order
};
bool ParseCursor(const std::string& line, TCursorLine& c)
{
    return std::sscanf(line.c_str(), "battle-cursor %d %d %d %d %d %d %d %d %d %d %d %d %u %u %d", &c.X, &c.Y, &c.Over,
                       &c.State, &c.PanelSide, &c.PanelSlot, &c.Side, &c.Slot, &c.Melee, &c.Direction, &c.Row,
                       &c.Column, &c.IndexPick, &c.DirectPick, &c.Offered) == 15;
}

struct TPosedPoint {
    int32_t X = -1, Y = -1, Depth = -1;
};

class TPickSession {
public:
    TPickSession(TGameProcess& game, const std::string& display, const TPlayScreen& screen)
        : Display(display), Screen(screen), Lines(game)
    {
    }

    // The next view the program prints (the player's turn, after the camera
    // or a figure moved); false when none comes in time.
    bool NextView(TView& view, int32_t ms)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (Views.empty() && std::chrono::steady_clock::now() < until)
            for (const std::string& line : Lines.Next(1000))
                Take(line);
        if (Views.empty())
            return false;
        view = Views.front();
        Views.pop_front();
        return true;
    }

    // The pointer to a place; the program's answer there.
    bool PointAt(int32_t x, int32_t y, TCursorLine& answer)
    {
        // An answer is the program's to this move: one read at the place
        // before (another turn, another actor) does not count, and the
        // pointer leaves the place first so that it answers anew.
        if (PointerX == x && PointerY == y)
            XDoTool(Display, "mousemove " + std::to_string(x + 1) + " " + std::to_string(y));
        Answer = TCursorLine{};
        XDoTool(Display, "mousemove " + std::to_string(x) + " " + std::to_string(y));
        PointerX = x;
        PointerY = y;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(PickAnswerMs);
        while (std::chrono::steady_clock::now() < until) {
            for (const std::string& line : Lines.Next(1000)) {
                Take(line);
                TCursorLine c;
                if (ParseCursor(line, c) && c.X == x && c.Y == y && Answer.X != x) {
                    // The poses told so far are those of the frame whose
                    // picks this line read.
                    Answer = c;
                    AnswerPoses = Poses;
                }
            }
            if (Answer.X == x && Answer.Y == y) {
                answer = Answer;
                return true;
            }
        }
        return false;
    }

    // The decisions printed since the last call, waiting up to ms for the
    // program's next lines.
    std::vector<std::string> Decisions(int32_t ms)
    {
        for (const std::string& line : Lines.Next(ms))
            Take(line);
        std::vector<std::string> d;
        d.swap(NewDecisions);
        return d;
    }

    // Waits until the program says the window is the active one.
    bool WaitForWindow(const std::string& name, int32_t ms)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (ActiveWindow != name && std::chrono::steady_clock::now() < until)
            for (const std::string& line : Lines.Next(200))
                Take(line);
        return ActiveWindow == name;
    }

    // Where body point part of figure (side, slot) was drawn in the frame of
    // the last answer PointAt took (none when the program told no pose).
    bool PoseAtAnswer(int32_t side, int32_t slot, int32_t part, TPosedPoint& point) const
    {
        return PoseIn(AnswerPoses, side, slot, part, point);
    }
    // Where it was drawn in the last frame told.
    bool PoseNow(int32_t side, int32_t slot, int32_t part, TPosedPoint& point) const
    {
        return PoseIn(Poses, side, slot, part, point);
    }

    std::string Display;
    TPlayScreen Screen;
    std::vector<std::string> Log; // the battle log's lines so far
    std::string ActiveWindow;     // as the program last said

private:
    void Take(const std::string& line)
    {
        if (line == "battle-view end") {
            Views.push_back(Building);
        } else if (line.rfind("battle-view begin ", 0) == 0) {
            Building = TView{};
            std::sscanf(line.c_str(), "battle-view begin %d %d %d %d", &Building.ActorSide, &Building.ActorSlot,
                        &Building.ActorRow, &Building.ActorColumn);
        } else if (line.rfind("battle-figure ", 0) == 0) {
            TFigure f;
            std::istringstream in(line.substr(14));
            in >> f.Side >> f.Slot >> f.Ring >> f.Left >> f.Top >> f.Right >> f.Bottom >> f.Near;
            for (int i = 0; i < 10; i++)
                in >> f.X[i] >> f.Y[i] >> f.Depth[i];
            if (in) {
                std::getline(in >> std::ws, f.Name);
                Building.Figures.push_back(f);
            }
        } else if (line.rfind("battle-decision ", 0) == 0) {
            NewDecisions.push_back(line.substr(16));
        } else if (line.rfind("battle-log-line ", 0) == 0) {
            Log.push_back(line.substr(16));
        } else if (line.rfind("battle-pose ", 0) == 0) {
            std::istringstream in(line.substr(12));
            int32_t side = 0, slot = 0;
            std::array<TPosedPoint, 4> points;
            in >> side >> slot;
            for (TPosedPoint& p : points)
                in >> p.X >> p.Y >> p.Depth;
            if (in)
                Poses[{side, slot}] = points;
        } else if (line.rfind("active-window ", 0) == 0) {
            ActiveWindow = line.substr(14);
        }
    }

    TProgramLines Lines;
    TView Building;
    std::deque<TView> Views; // printed whole, not yet taken by NextView
    TCursorLine Answer;
    using TPoses = std::map<std::pair<int32_t, int32_t>, std::array<TPosedPoint, 4>>;
    static bool PoseIn(const TPoses& poses, int32_t side, int32_t slot, int32_t part, TPosedPoint& point)
    {
        const auto found = poses.find({side, slot});
        if (found == poses.end())
            return false;
        point = found->second[static_cast<size_t>(part)];
        return true;
    }
    TPoses Poses, AnswerPoses;
    int32_t PointerX = -1, PointerY = -1; // where PointAt left the pointer
    std::vector<std::string> NewDecisions;
};

// The personages the panel may name at point i of figure f: the figure's
// own, one standing in front of its chest, or any living personage at a
// limb's point or a ring side (a figure under the pointer wins over a ring
// seen beside it).
bool Accepted(const TView& view, const TFigure& f, int i, int32_t side, int32_t slot)
{
    if (side == f.Side && slot == f.Slot)
        return true;
    // The ring of a personage that is not marked is not shown: there the
    // pointer is over its cell, nobody's.
    if (i >= 4 && f.Ring == 0 && side == 0)
        return true;
    for (const TFigure& g : view.Figures) {
        if (g.Side != side || g.Slot != slot)
            continue;
        // A limb's point may fall in a gap of the figure (between the feet,
        // beside the neck) where whoever stands behind it shows, and a
        // neighbour's pike or pose may reach it past its box at rest: there
        // any living personage is an answer (nobody is not). The chest,
        // always on the body, must be the figure's or one standing in front
        // of it; the one in front may reach it with what its box at rest
        // leaves out (a levy's spear held out after its strike reached 134
        // px past its box, the whole picking target agreeing).
        return i != 1 || g.Near < f.Depth[i];
    }
    return false;
}

// The box of the figure the panel named, for a failure's message.
std::string FigureBoxText(const TView& view, int32_t side, int32_t slot)
{
    for (const TFigure& g : view.Figures)
        if (g.Side == side && g.Slot == slot)
            return ", whose figure is " + std::to_string(g.Left) + "," + std::to_string(g.Top) + " to " +
                   std::to_string(g.Right) + "," + std::to_string(g.Bottom) + " nearest " + std::to_string(g.Near);
    return std::string();
}

struct TSweep {
    int32_t Pointed = 0, Covered = 0;
    std::vector<std::string> Failures;
    // A place where the cursor showed a target the actor can act on.
    int32_t PressX = -1, PressY = -1;
    bool PressOnRing = false;
    TCursorLine PressAnswer;
};

void SweepView(TPickSession& session, const TView& view, const char* camera, TSweep& sweep)
{
    const TPlayScreen& s = session.Screen;
    const auto outside = [&s](int32_t x, int32_t y, int32_t depth) {
        return x < 1 || y < 1 || x >= s.Width - 1 || y >= s.Height - 1 || depth <= 0 || depth >= 1000;
    };
    for (const TFigure& atRest : view.Figures)
        for (int i = 0; i < 10; i++) {
            TFigure f = atRest;
            int32_t x = f.X[i], y = f.Y[i];
            // A body point goes where the figure is drawn in the frame whose
            // picks the answer read: the figure moves in its pose (the head
            // of an idle figure turns), so the pointer follows the point
            // until the frame read shows it where the pointer is.
            TPosedPoint posed;
            if (i < 4 && session.PoseNow(f.Side, f.Slot, i, posed)) {
                x = posed.X;
                y = posed.Y;
                f.Depth[i] = posed.Depth;
            }
            if (outside(x, y, f.Depth[i]))
                continue;
            TCursorLine answer;
            bool answered = session.PointAt(x, y, answer);
            // An answer read in a frame that drew the point away from the
            // pointer says nothing of the point: the pointer goes where that
            // frame drew it, until a frame draws it under the pointer.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(PickAnswerMs);
            while (answered && answer.Over != 0 && i < 4 && !Accepted(view, f, i, answer.PanelSide, answer.PanelSlot) &&
                   session.PoseAtAnswer(f.Side, f.Slot, i, posed) &&
                   (std::abs(posed.X - x) > PoseSlack || std::abs(posed.Y - y) > PoseSlack) &&
                   !outside(posed.X, posed.Y, posed.Depth) && std::chrono::steady_clock::now() < until) {
                x = posed.X;
                y = posed.Y;
                f.Depth[i] = posed.Depth;
                answered = session.PointAt(x, y, answer);
            }
            const std::string where = std::string(camera) + ": " + std::to_string(f.Side) + ":" +
                                      std::to_string(f.Slot) + " " + PointNames[i] + " at " + std::to_string(x) + "," +
                                      std::to_string(y) + " (figure " + std::to_string(f.Left) + "," +
                                      std::to_string(f.Top) + " to " + std::to_string(f.Right) + "," +
                                      std::to_string(f.Bottom) + ")";
            if (!answered) {
                sweep.Failures.push_back(where + ": no answer");
                continue;
            }
            if (answer.Over == 0) {
                sweep.Covered++; // a control of the interface lies over the place
                continue;
            }
            sweep.Pointed++;
            if (!Accepted(view, f, i, answer.PanelSide, answer.PanelSlot))
                sweep.Failures.push_back(where + ": the panel shows " + std::to_string(answer.PanelSide) + ":" +
                                         std::to_string(answer.PanelSlot) + " (picks " +
                                         std::to_string(answer.IndexPick) + ", " + std::to_string(answer.DirectPick) +
                                         ")" + FigureBoxText(view, answer.PanelSide, answer.PanelSlot));
            if (answer.Side != answer.PanelSide || answer.Slot != answer.PanelSlot)
                sweep.Failures.push_back(where + ": the cursor's target " + std::to_string(answer.Side) + ":" +
                                         std::to_string(answer.Slot) + " is not the panel's");
            // The press goes to a ring's side where there is one: on the
            // ground, it stays under the pointer while a figure's pose
            // moves its body points between the answer and the press.
            if (answer.Side != 0 && answer.Side != view.ActorSide && answer.Offered != 0 &&
                (sweep.PressX < 0 || (i >= 4 && !sweep.PressOnRing))) {
                sweep.PressX = x;
                sweep.PressY = y;
                sweep.PressOnRing = i >= 4;
                sweep.PressAnswer = answer;
            }
        }
}

class PickCoverage : public testing::TestWithParam<TPickBattle> {};

TEST_P(PickCoverage, EveryPersonageAnswersThePointer)
{
    if (SanitizerBuild())
        GTEST_SKIP() << "hundreds of arena frames: the normal build's";
    if (FindOnPath("xdotool").empty())
        GTEST_SKIP() << "xdotool is not available";
    const TPickBattle& row = GetParam();
    const TPlayScreen& s = row.Screen;
    TXvfb x{false, s.Xvfb()};
    if (x.Name.empty())
        GTEST_SKIP() << "no Xvfb";
    // The sample's battle: an installation whose scenario starts the hero
    // beside the band.
    std::optional<TGameInstallation> installation;
    if (row.BattleFile == nullptr) {
        installation.emplace(DUSKMARCH_PROGRAM, std::vector<std::string>{"Scenarios/Sample.Tdm"});
        const std::string make = std::string(DUSKMARCH_DMTOOL) + " make-scenario --hero-at " + OpeningHeroCell +
                                 " --out " + installation->Folder.Path() + "Scenarios/Sample.Tdm >/dev/null";
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
    }
    TTempFolder work, home;
    // Every pick the program reads is checked against a whole drawing of
    // the picking target: a tile kept from an earlier picture shows.
    TEnvOverride env;
    env.Set("DUSKMARCH_CHECK_PICKING", "1");
    // The battle's first picture stays in the build folder for a reviewer.
    std::vector<std::string> parameters = {"--seed", "7",       "--frame-ms",
                                           "200",    "--shots", BuildFolderOf(DUSKMARCH_PROGRAM) + "/shots"};
    if (row.BattleFile != nullptr) {
        parameters.push_back("--battle");
        parameters.push_back(FixturePath(std::string("battle/") + row.BattleFile));
        parameters.push_back("--script");
        parameters.push_back(work.WriteFile("pick.dmrp", std::string(ScriptHead) +
                                                             "\nwait-window Battle_Window 400\nframes 2\nshot pick_" +
                                                             row.Name + "\nrelease\n"));
    } else {
        parameters.push_back("--script");
        parameters.push_back(work.WriteFile("pick.dmrp", OpeningBattleScript(s)));
    }
    TGameProcess game(installation ? installation->Program : std::string(DUSKMARCH_PROGRAM), x.Name, home.Path(),
                      parameters);
    TPickSession session(game, x.Name, s);
    XDoTool(x.Name, "mousemove " + std::to_string(s.Width / 2) + " " + std::to_string(s.Height / 2));

    TView first;
    ASSERT_TRUE(session.NextView(first, PickRunMs / 3)) << game.Stderr();
    ASSERT_FALSE(first.Figures.empty());
    TSweep sweep;
    SweepView(session, first, "first camera", sweep);

    // A press where the cursor showed a target gives the order it showed.
    ASSERT_GE(sweep.PressX, 0) << "no target of the actor's was pointed at";
    session.Decisions(0);
    TCursorLine shown;
    ASSERT_TRUE(session.PointAt(sweep.PressX, sweep.PressY, shown));
    XDoTool(x.Name, "click 1");
    std::vector<std::string> decisions;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(PickAnswerMs);
    while (decisions.empty() && std::chrono::steady_clock::now() < until && game.Running())
        decisions = session.Decisions(1000);
    ASSERT_FALSE(decisions.empty()) << "the press gave no order";
    TBattleDecision d{};
    ASSERT_TRUE(DecisionFromHex(decisions.front(), d));
    EXPECT_EQ(d.TargetSide, shown.Side);
    EXPECT_EQ(d.TargetSlot, shown.Slot);
    // A melee strike comes from the cell the arrow stood on: walked to, or
    // where the actor stands.
    if (shown.Melee != 0) {
        const bool fromHere = shown.Row == first.ActorRow && shown.Column == first.ActorColumn;
        if (!fromHere) {
            EXPECT_EQ(d.ClickCell.Row, shown.Row);
            EXPECT_EQ(d.ClickCell.Column, shown.Column);
        }
    }
    // The battle menu opened and closed (Esc, then Space once it is there:
    // a frame of the software renderer may outlast a key) while the order
    // and the turns after it play: the order keeps its line in the log.
    XDoTool(x.Name, "key Escape");
    ASSERT_TRUE(session.WaitForWindow("BattleMenu_Window", PickAnswerMs)) << "Esc opened no menu";
    XDoTool(x.Name, "key space");
    ASSERT_TRUE(session.WaitForWindow("Battle_Window", PickAnswerMs)) << "Space left the menu open";

    // The next turn of the player's, after a turn of the camera and a zoom.
    TView later;
    ASSERT_TRUE(session.NextView(later, PickRunMs / 3)) << "no next turn of the player's";
    // The drag starts where no figure stands: a right press on a personage
    // opens its pop-up instead of turning the camera.
    int32_t dragX = s.Width / 2, dragY = s.Height / 2;
    for (int32_t y : {s.Height / 2, s.Height / 4, s.Height / 6, s.Height * 3 / 4}) {
        const bool free = std::none_of(later.Figures.begin(), later.Figures.end(), [&](const TFigure& g) {
            return dragX >= g.Left - 20 && dragX <= g.Right + 20 && y >= g.Top - 20 && y <= g.Bottom + 20;
        });
        if (free) {
            dragY = y;
            break;
        }
    }
    XDoTool(x.Name, "mousemove " + std::to_string(dragX) + " " + std::to_string(dragY));
    XDoTool(x.Name, "mousedown 3");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    XDoTool(x.Name, "mousemove " + std::to_string(dragX + s.Width / 10) + " " + std::to_string(dragY));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    XDoTool(x.Name, "mouseup 3");
    XDoTool(x.Name, "click 4");
    XDoTool(x.Name, "click 4");
    TView turned;
    ASSERT_TRUE(session.NextView(turned, PickAnswerMs)) << "the camera did not move";
    // The camera may still settle: the last view printed counts.
    TView settled;
    while (session.NextView(settled, 5000))
        turned = settled;
    SweepView(session, turned, "turned and zoomed", sweep);

    // By the next turn of the player's the order's line is written: it
    // starts with the actor's name (a battle file's hero has none, and its
    // line starts with the blank after it).
    std::string actor;
    for (const TFigure& f : first.Figures)
        if (f.Side == first.ActorSide && f.Slot == first.ActorSlot)
            actor = f.Name;
    std::string log;
    for (const std::string& line : session.Log)
        log += line + "\n";
    EXPECT_TRUE(std::any_of(session.Log.begin(), session.Log.end(),
                            [&](const std::string& line) { return line.rfind(actor + " ", 0) == 0; }))
        << "no line of " << actor << "'s order in the log:\n"
        << log;

    const std::string err = game.Stderr();
    for (size_t at = err.find("picking mismatch"); at != std::string::npos; at = err.find("picking mismatch", at + 1))
        sweep.Failures.push_back(err.substr(at, err.find('\n', at) - at));

    std::string failures;
    for (const std::string& f : sweep.Failures)
        failures += f + "\n";
    EXPECT_TRUE(sweep.Failures.empty()) << sweep.Failures.size() << " of " << sweep.Pointed << " places:\n" << failures;
    std::printf("pick coverage %s: %d places pointed, %d under the interface\n", row.Name, sweep.Pointed,
                sweep.Covered);
}

// The sample's opening battle at both sizes the layouts are written for;
// each fixture battle at one of them, the two sizes taking turns: a fault
// of one size shows in every battle drawn at it, and a battle's own (its
// walls, its riders) at either size.
const TPickBattle PickBattles[] = {
    {"Opening1600", nullptr, LayoutScreen},
    {"Opening1280", nullptr, NarrowScreen},
    {"Skirmish1600", "skirmish.ini", LayoutScreen},
    {"Melee1280", "melee.ini", NarrowScreen},
    // The sample's assault on Ravenscar Keep (its company against the keep's
    // garrison behind the walls) and its fight with the Sable riders.
    {"Keep1280", "keep.ini", NarrowScreen},
    {"Sable1600", "sable.ini", LayoutScreen},
};

INSTANTIATE_TEST_SUITE_P(Battles, PickCoverage, testing::ValuesIn(PickBattles),
                         [](const testing::TestParamInfo<TPickBattle>& info) { return std::string(info.param.Name); });

} // namespace
