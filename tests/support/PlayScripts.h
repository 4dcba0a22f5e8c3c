// Steps the play scripts share (the script language is the replay's; the
// screen is 1600 x 1200).
#pragma once

// From the main menu to the scenario window with the plain sample's scroll
// (the second one) opened by a click on its place; the next step is the
// choice of level, the personal names or Yes.
#define DUSKMARCH_SCRIPT_NEW_GAME_OF_THE_SAMPLE                                                                       \
    "DMRP 1\n"                                                                                                         \
    "wait-window MainMenu_Window 900\n"                                                                                \
    "click Btn_NewGame\n"                                                                                              \
    "wait-window SelectScenario_Window 300\n"                                                                          \
    "frames 2\n"                                                                                                       \
    "move 500 500\n"                                                                                                   \
    "down left\n"                                                                                                      \
    "frames 1\n"                                                                                                       \
    "up left\n"                                                                                                        \
    "frames 2\n"

// The digest line ("replay-digest XXXXXXXX") a replay prints at its end;
// empty when the run printed none.
#include <string>
inline std::string ReplayDigestLine(const std::string& output)
{
    const size_t at = output.find("replay-digest ");
    if (at == std::string::npos)
        return {};
    return output.substr(at, output.find('\n', at) - at);
}
