// Every input of the strategic map's table (docs/inputs/map.md) driven
// through the real program on its own X server, one run for the whole
// table: a new game of the sample with the company on the road by the
// tavern, its opening story event closed, then each row's input as the
// player gives it (the pointer moved to where a thing of the map shows, the
// buttons, the wheel and the keys), each row read back by the script's
// probe of the map's input state and the active window.
//
// The rows are data: each names its row of the table, the script lines of
// its input and what the probe after it must show, compared with the probe
// just before it where a row changes a value (the camera's yaw and
// distance, the speed, the clock).
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/GameProcess.h"
#include "tests/support/PlayScreen.h"
#include "tests/support/PlayScripts.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Xvfb.h"

namespace {

// Rules and flow, read through the probe: the smallest screen.
constexpr TPlayScreen MapInputsScreen = SmallScreen;
constexpr int MapInputsRunMs = 900000;

// The company starts on the road between the tavern and the bandits' wood;
// about it, in view of the map's first camera: Red Jory's bandits (army 3,
// hostile), the Drowned Lantern tavern (building 4, of the vale: friendly),
// Crowfoot Camp (building 9, the bandits': hostile), the nameless ruined
// tower (building 5), Odo the salt trader (army 1, of the vale) and the
// road's ground.
constexpr const char* MapInputsHeroCell = "228,205";

// The probe line's words as key and value.
using TProbe = std::map<std::string, std::string>;

TProbe ParseProbe(const std::string& text)
{
    TProbe probe;
    std::istringstream words(text);
    std::string key, value;
    while (words >> key >> value)
        probe[key] = value;
    return probe;
}

struct TMapInputRow {
    const char* Row;   // the row's id in docs/inputs/map.md
    std::string Input; // script lines
    // Space separated checks of the probe after the input: "key=value",
    // "key!=value", "key<" / "key>" (the number fell / rose since the probe
    // before the input), "key~" (changed), "key=@row" (the value the probe
    // after that row read).
    const char* Expect;
};

std::string Lines(std::initializer_list<std::string> lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The pointer over a thing, left there for the pick to settle.
std::string PointAt(const std::string& thing)
{
    return Lines({"point " + thing, "frames 4"});
}

std::string RightPressAt(const std::string& thing)
{
    return PointAt(thing) + Lines({"down right", "frames 3"});
}

// A click waits for the pick of a camera that has just stopped following
// the company: the frames after it let it through.
std::string LeftClickAt(const std::string& thing)
{
    return PointAt(thing) + Lines({"down left", "frames 1", "up left", "frames 6"});
}

std::string Key(const std::string& key, int32_t frames = 3)
{
    return Lines({"press " + key, "frames " + std::to_string(frames)});
}

// A load's window comes and goes, and the map is back.
std::string AfterLoad()
{
    return Lines({"wait-window ScenarioLoading_Window 30", "wait-window Map_Window 600", "frames 3"});
}

const std::string HostileArmy = "army 3", FriendlyArmy = "army 1";
const std::string HostileBuilding = "building 9", FriendlyBuilding = "building 4", NamelessBuilding = "building 5";
const std::string Ground = "cell 226 208";

std::vector<TMapInputRow> MapInputRows()
{
    return {
        // Hover: the cursor over each kind of thing the map picks.
        {"map.hover.ground", PointAt(Ground), "window=Map_Window hovered=0 cursor=1"},
        {"map.hover.army-hostile", PointAt(HostileArmy), "hovered=6003 cursor=3"},
        {"map.hover.army-friendly", PointAt(FriendlyArmy), "hovered=6001 cursor=4"},
        {"map.hover.building-hostile", PointAt(HostileBuilding), "hovered=9 cursor=3"},
        {"map.hover.building-friendly", PointAt(FriendlyBuilding), "hovered=4 cursor=5"},
        {"map.hover.building-nameless", PointAt(NamelessBuilding), "hovered=5 cursor=1"},
        // Right press: the pop-ups of what the cursor is over, else the
        // camera turns; the right release closes a pop-up.
        {"map.right-press.army-hostile", RightPressAt(HostileArmy), "window=aiw_Window"},
        {"map.right-release.popup", Lines({"up right", "frames 3"}), "window=Map_Window rotating=0"},
        {"map.right-press.army-friendly", RightPressAt(FriendlyArmy) + Lines({"up right", "frames 3"}),
         "window=Map_Window"},
        {"map.right-press.building-hostile", RightPressAt(HostileBuilding), "window=biw_Window"},
        {"map.right-press.building-friendly",
         Lines({"up right", "frames 3"}) + RightPressAt(FriendlyBuilding), "window=biw_Window"},
        {"map.right-press.building-nameless",
         Lines({"up right", "frames 3"}) + RightPressAt(NamelessBuilding), "window=Map_Window rotating=1"},
        {"map.right-release.camera", Lines({"up right", "frames 3"}), "window=Map_Window rotating=0 yaw=@map.right-press.building-nameless"},
        {"map.right-press.ground", RightPressAt(Ground), "window=Map_Window rotating=1"},
        {"map.right-drag.ground", Lines({"move 60 300", "frames 3"}), "rotating=1 yaw~"},
        {"map.right-release.ground", Lines({"up right", "frames 3"}), "rotating=0"},
        // The wheel zooms: in (towards the map) and out.
        {"map.wheel.in", Lines({"move 400 300", "wheel 240", "frames 4"}), "distance<"},
        {"map.wheel.out", Lines({"wheel -120", "frames 4"}), "distance>"},
        // The picking after the camera turned and zoomed.
        {"map.hover.army-hostile.turned", PointAt(HostileArmy), "hovered=6003 cursor=3"},
        {"map.hover.building-friendly.turned", PointAt(FriendlyBuilding), "hovered=4 cursor=5"},
        {"map.right-press.army-hostile.turned", RightPressAt(HostileArmy) + Lines({"frames 1"}), "window=aiw_Window"},
        {"map.hover.ground.turned", Lines({"up right", "frames 3"}) + PointAt(Ground), "window=Map_Window hovered=0 cursor=1"},
        // Keys: the hot keys press the map's buttons.
        {"map.key.space", Key("space"), "paused=0"},
        {"map.key.space.again", Key("space"), "paused=1"},
        {"map.key.numpad-plus", Key("0x6B"), "speed>"},
        {"map.key.numpad-minus", Key("0x6D"), "speed<"},
        {"map.key.j", Key("j"), "window=Journal_Window"},
        {"map.key.m", Key("esc") + Key("m"), "window=Journal_Window"},
        {"map.key.q", Key("esc") + Key("q"), "window=Journal_Window"},
        {"map.key.t", Key("esc") + Key("t"), "window=Tent_Window"},
        {"map.key.i", Key("esc") + Key("i"), "window=Tent_Window"},
        {"map.key.g", Key("esc") + Key("g"), "window=Tent_Window"},
        {"map.key.esc", Key("esc") + Key("esc"), "window=MapMenu_Window"},
        {"map.key.f1", Key("esc") + Key("F1"), "window=Tutorials_Window"},
        {"map.key.f5", Key("esc") + Key("F5"), "window=Map_Window quicksaves=1"},
        // F8 loads that quicksave: the clock run on goes back to it.
        {"map.key.f8", Key("space") + Lines({"frames 6"}) + Key("space") + Key("F8", 1) + AfterLoad(),
         "window=Map_Window clock=@map.key.f5"},
        // And again after that load, the clock running this time.
        {"map.key.f8.after-load", Key("space") + Lines({"frames 6"}) + Key("F8", 1) + AfterLoad(),
         "window=Map_Window clock=@map.key.f5"},
        // Left press: the march orders, and a press while marching stops.
        {"map.left-press.army", LeftClickAt(FriendlyArmy), "target-army=1 walking=1"},
        {"map.left-press.walking", Lines({"down left", "frames 1", "up left", "frames 3"}), "walking=0"},
        {"map.left-press.building", LeftClickAt(FriendlyBuilding), "target-building=4 target-army=0 walking=1"},
        {"map.left-press.walking.building", Lines({"down left", "frames 1", "up left", "frames 3"}), "walking=0"},
        {"map.left-press.ground", LeftClickAt(Ground), "target-building=0 target-army=0 walking=1"},
        {"map.left-press.walking.ground", Lines({"down left", "frames 1", "up left", "frames 3"}), "walking=0"},
    };
}

// Below Ravenscar Keep: the keep not yet found by the player (building 2)
// and the crag's rock south-west of it, which no army walks.
constexpr const char* MapInputsKeepCell = "335,337";
const std::string HiddenBuilding = "building 2", Rock = "cell 320 352";

std::vector<TMapInputRow> MapInputRowsAtTheKeep()
{
    return {
        {"map.hover.rock", PointAt(Rock), "window=Map_Window hovered=0 cursor=8"},
        {"map.hover.building-hidden", PointAt(HiddenBuilding), "hovered=2 cursor=1"},
        {"map.right-press.building-hidden", RightPressAt(HiddenBuilding), "window=Map_Window rotating=1"},
        {"map.left-press.rock", Lines({"up right", "frames 3"}) + LeftClickAt(Rock),
         "target-building=0 target-army=0 walking=0"},
    };
}

std::string MapInputsScript(const std::vector<TMapInputRow>& rows, bool shots)
{
    std::string script = ScriptNewGameOfTheSample(MapInputsScreen) +
                         DUSKMARCH_SCRIPT_THE_KNIGHT_TO_THE_OPENING_EVENT "click b_Close\n"
                         "wait-window Map_Window 300\n"
                         "frames 5\n";
    if (shots)
        script += "shot map_inputs_start\n";
    for (const TMapInputRow& row : rows) {
        script += "probe " + std::string(row.Row) + ".before\n" + row.Input + "probe " + row.Row + "\n";
        // The pop-ups as a player sees them over the map.
        if (shots && std::string(row.Row) == "map.right-press.army-hostile")
            script += "shot map_inputs_army_popup\n";
        if (shots && std::string(row.Row) == "map.right-press.building-hostile")
            script += "shot map_inputs_building_popup\n";
    }
    return script + (shots ? "shot map_inputs_end\n" : "") + "quit\n";
}

// One check of a row; empty when it holds, else what went wrong.
std::string Check(const std::string& check, const TProbe& after, const TProbe& before,
                  const std::map<std::string, TProbe>& probes)
{
    size_t at = check.find_first_of("=!<>~");
    if (at == std::string::npos)
        return "unreadable check " + check;
    const std::string key = check.substr(0, at), op = check.substr(at);
    const auto found = after.find(key);
    if (found == after.end())
        return key + " not probed";
    const std::string& value = found->second;
    const std::string old = before.count(key) != 0 ? before.at(key) : std::string();
    if (op == "<" || op == ">") {
        const double now = std::atof(value.c_str()), was = std::atof(old.c_str());
        if (op == "<" ? now < was : now > was)
            return {};
        return key + " " + old + " -> " + value + ", expected it to " + (op == "<" ? "fall" : "rise");
    }
    if (op == "~")
        return value != old ? std::string() : key + " stayed " + value;
    const bool negated = op.rfind("!=", 0) == 0;
    std::string want = op.substr(negated ? 2 : 1);
    if (!want.empty() && want[0] == '@') {
        const auto other = probes.find(want.substr(1));
        if (other == probes.end() || other->second.count(key) == 0)
            return "no probe " + want;
        want = other->second.at(key);
    }
    if ((value == want) != negated)
        return {};
    return key + " is " + value + (negated ? ", expected anything but " : ", expected ") + want;
}

// One run of the program with the company at a cell: its probes by name.
struct TMapInputRun {
    const char* HeroCell;
    std::vector<TMapInputRow> Rows;
    std::unique_ptr<TGameInstallation> Installation;
    std::unique_ptr<TTempFolder> Work, Home;
    std::unique_ptr<TGameProcess> Game;
};

TEST(MapInputs, EveryRowOfTheMapsTable)
{
    if (SanitizerBuild())
        GTEST_SKIP() << "a long play of drawn frames: the normal build runs it";
    TXvfb x{false, MapInputsScreen.Xvfb()};
    if (x.Name.empty())
        GTEST_SKIP() << "no Xvfb";
    // The table needs two places of the sample: the two runs go side by side.
    TMapInputRun runs[2];
    runs[0].HeroCell = MapInputsHeroCell;
    runs[0].Rows = MapInputRows();
    runs[1].HeroCell = MapInputsKeepCell;
    runs[1].Rows = MapInputRowsAtTheKeep();
    const std::string shots = BuildFolderOf(DUSKMARCH_PROGRAM) + "/shots";
    for (TMapInputRun& run : runs) {
        run.Installation = std::make_unique<TGameInstallation>(DUSKMARCH_PROGRAM,
                                                               std::vector<std::string>{"Scenarios/Sample.Tdm"});
        const std::string make = std::string(DUSKMARCH_DMTOOL) + " make-scenario --hero-at " + run.HeroCell +
                                 " --out " + run.Installation->Folder.Path() + "Scenarios/Sample.Tdm >/dev/null";
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
        run.Work = std::make_unique<TTempFolder>();
        run.Home = std::make_unique<TTempFolder>();
        const std::string script = run.Work->WriteFile("map_inputs.dmrp", MapInputsScript(run.Rows, &run == &runs[0]));
        run.Game = std::make_unique<TGameProcess>(
            run.Installation->Program, x.Name, run.Home->Path(),
            std::vector<std::string>{"--seed", "7", "--frame-ms", "100", "--script", script, "--shots", shots});
    }
    for (TMapInputRun& run : runs) {
        SCOPED_TRACE(run.HeroCell);
        if (!run.Game->WaitExit(MapInputsRunMs)) {
            ADD_FAILURE() << "the script ends the run";
            continue;
        }
        const std::string out = run.Game->Stdout();
        EXPECT_EQ(run.Game->ExitCode, 0) << run.Game->Stderr() << out;

        std::map<std::string, TProbe> probes;
        std::map<std::string, std::string> probeLines;
        for (const std::string& line : LinesOf(out, "map-probe")) {
            const size_t space = line.find(' ');
            probes[line.substr(0, space)] = ParseProbe(line.substr(space + 1));
            probeLines[line.substr(0, space)] = line;
        }
        for (const TMapInputRow& row : run.Rows) {
            SCOPED_TRACE(row.Row);
            const auto after = probes.find(row.Row), before = probes.find(std::string(row.Row) + ".before");
            if (after == probes.end() || before == probes.end()) {
                ADD_FAILURE() << "the run stopped before this row";
                continue;
            }
            std::istringstream checks(row.Expect);
            std::string check;
            while (checks >> check) {
                const std::string failure = Check(check, after->second, before->second, probes);
                EXPECT_TRUE(failure.empty()) << failure << "\n  before: " << probeLines[std::string(row.Row) + ".before"]
                                             << "\n  after:  " << probeLines[row.Row];
            }
        }
    }
}

} // namespace
