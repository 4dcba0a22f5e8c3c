// The camera flight into a town and back in the real program: a new game of
// the sample, past its opening event, a click on Greywater's walls from its
// gate; the map camera is read (the script's "camera" step) when the town's
// window opens, halfway through the flight, at the intro's end and back on
// the map after Leave. The flight's middle frame stays in the build folder
// for a reviewer (shots/building_flight_mid.png).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <sstream>
#include <string>

#include "tests/support/GameProcess.h"
#include "tests/support/PlayScreen.h"
#include "tests/support/PlayScripts.h"
#include "tests/support/PngProbe.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Xvfb.h"

namespace {

constexpr int FlightPlayRunMs = 600000;

// The flight is camera state, read from the program's lines, and one frame
// that shows the map: the small screen does for it.
constexpr TPlayScreen FlightPlayScreen = SmallScreen;

// The map opens on the company at Greywater's gate; the town's walls lie
// at 857,500 of the 1600 x 1200 screen. The intro and the outro take a
// second each, 50 frames of the script's 20 ms.
std::string FlightPlayScript(const TPlayScreen& s)
{
    return ScriptNewGameOfTheSample(s) + DUSKMARCH_SCRIPT_THE_KNIGHT_TO_THE_OPENING_EVENT
           "click b_Close\n"
           "wait-window Map_Window 300\n"
           "frames 5\n" +
           ScriptMove(s.ViewX(857), s.ViewY(500)) +
           "frames 1\n"
           "down left\n"
           "frames 1\n"
           "up left\n"
           "wait-window Building_Window 200\n"
           "camera opened\n"
           "frames 25\n"
           "camera mid\n"
           "shot building_flight_mid\n"
           "frames 40\n"
           "camera intro_end\n"
           "shot building_town\n"
           "click b_Exit\n"
           "wait-window Map_Window 120\n"
           "frames 3\n"
           "camera left\n"
           "quit\n";
}

struct TPose {
    double Pitch = 0, Yaw = 0, Zoom = 0, X = 0, Y = 0, Z = 0;
};

// The "map-camera NAME pitch yaw zoom x y z" lines of the run by name.
std::map<std::string, TPose> CameraLines(const std::string& output)
{
    std::map<std::string, TPose> poses;
    for (const std::string& line : LinesOf(output, "map-camera")) {
        std::istringstream in(line);
        std::string name;
        TPose p;
        if (in >> name >> p.Pitch >> p.Yaw >> p.Zoom >> p.X >> p.Y >> p.Z)
            poses[name] = p;
    }
    return poses;
}

// Greywater's cell and angle as `dmtool scenario` lists the installation's
// sample ("building 1 ... cell X,Z angle A ...: Greywater / ...").
bool GreywaterRecord(double& x, double& z, double& angle)
{
    const std::string command =
        std::string(DUSKMARCH_DMTOOL) + " scenario " + std::string(DUSKMARCH_INSTALL) + "/Scenarios/Sample.Tdm";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return false;
    std::string output;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    pclose(pipe);
    for (const std::string& line : LinesOf(output, "building")) {
        if (line.find(": Greywater /") == std::string::npos)
            continue;
        const size_t cell = line.find(" cell "), turn = line.find(" angle ");
        if (cell == std::string::npos || turn == std::string::npos)
            return false;
        return std::sscanf(line.c_str() + cell, " cell %lf,%lf", &x, &z) == 2 &&
               std::sscanf(line.c_str() + turn, " angle %lf", &angle) == 1;
    }
    return false;
}

// The yaw by whole turns into [0, 2 pi).
double Turned(double yaw)
{
    const double turn = 2 * std::numbers::pi;
    return yaw - turn * std::floor(yaw / turn);
}

TEST(BuildingFlightPlay, TheMapCameraFliesToTheTownAndBack)
{
    if (SanitizerBuild())
        GTEST_SKIP() << "a drawn map frame takes seconds in the sanitizer build";
    TXvfb x{false, FlightPlayScreen.Xvfb()};
    if (x.Name.empty())
        GTEST_SKIP() << "no Xvfb";
    double townX = 0, townZ = 0, townAngle = 0;
    ASSERT_TRUE(GreywaterRecord(townX, townZ, townAngle)) << "the sample lists Greywater";

    TTempFolder work, home;
    const std::string shots = BuildFolderOf(DUSKMARCH_PROGRAM) + "/shots";
    const std::string script = work.WriteFile("flight.dmrp", FlightPlayScript(FlightPlayScreen));
    TGameProcess game(DUSKMARCH_PROGRAM, x.Name, home.Path(), {"--script", script, "--shots", shots, "--seed", "7"});
    ASSERT_TRUE(game.WaitExit(FlightPlayRunMs)) << "the script ends the run";
    ASSERT_EQ(game.ExitCode, 0) << game.Stdout() << game.Stderr();

    const std::map<std::string, TPose> poses = CameraLines(game.Stdout());
    for (const char* name : {"opened", "mid", "intro_end", "left"})
        ASSERT_EQ(poses.count(name), 1u) << name << " in: " << game.Stdout();
    const TPose& opened = poses.at("opened");
    const TPose& mid = poses.at("mid");
    const TPose& end = poses.at("intro_end");
    const TPose& left = poses.at("left");

    // The map's own view when the window opened: the wheel's range and the
    // camera's pitch range (degrees).
    EXPECT_GE(opened.Pitch, 30 - 1e-3);
    EXPECT_LE(opened.Pitch, 70 + 1e-3);
    EXPECT_GE(opened.Zoom, -1e-4);
    EXPECT_LE(opened.Zoom, 1 + 1e-4);

    // The intro's end shows the town: pitch 34, the town's yaw (its angle
    // negated, listed to two places), zoom 0.4, looking at the town with the
    // point lowered by 5 (the view offset is the point negated).
    EXPECT_NEAR(end.Pitch, 34, 1e-3);
    EXPECT_NEAR(end.Zoom, 0.4, 1e-4);
    EXPECT_NEAR(Turned(end.Yaw), Turned(-townAngle), 0.006);
    EXPECT_NEAR(end.X, -townX, 0.5);
    EXPECT_NEAR(end.Z, -townZ, 0.5);
    EXPECT_LT(end.Y, -5 + 1e-3) << "the town stands on the ground, the point 5 below it";

    // Halfway, the camera between the two views.
    EXPECT_NEAR(mid.Pitch, (opened.Pitch + end.Pitch) / 2, 0.2);
    EXPECT_NEAR(mid.Zoom, (opened.Zoom + end.Zoom) / 2, 0.02);
    EXPECT_NEAR(mid.X, (opened.X + end.X) / 2, 0.5);
    EXPECT_NEAR(mid.Z, (opened.Z + end.Z) / 2, 0.5);

    // After Leave the map has the view from before the visit again (the yaw
    // by whole turns: the flight turns the short way).
    EXPECT_NEAR(left.Pitch, opened.Pitch, 1e-3);
    EXPECT_NEAR(Turned(left.Yaw), Turned(opened.Yaw), 1e-4);
    EXPECT_NEAR(left.Zoom, opened.Zoom, 1e-4);
    EXPECT_NEAR(left.X, opened.X, 1e-3);
    EXPECT_NEAR(left.Y, opened.Y, 1e-3);
    EXPECT_NEAR(left.Z, opened.Z, 1e-3);

    // The flight's middle frame shows the map, not a cleared screen: most of
    // it is lit, and the valley's grass is there.
    TPngPicture frame;
    ASSERT_TRUE(ReadTruecolourPng(ReadWholeFile(shots + "/building_flight_mid.png"), frame));
    EXPECT_EQ(frame.Width, FlightPlayScreen.Width);
    int32_t lit = 0, grass = 0, all = 0;
    for (int32_t y = 0; y < frame.Height; y += 8)
        for (int32_t x = 0; x < frame.Width; x += 8) {
            const TPngPicture::TColour c = frame.At(x, y);
            all++;
            lit += c.R + c.G + c.B > 60 ? 1 : 0;
            grass += c.G > c.R + 8 && c.G > c.B + 8 ? 1 : 0;
        }
    EXPECT_GT(lit, all * 3 / 4) << "the flight's frame is not black";
    EXPECT_GT(grass, all / 3) << "the map's land in the flight's frame";
}

} // namespace
