// Steps the play scripts share (the script language is the replay's; the
// screen is 1600 x 1200).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// From the main menu to the scenario window with the plain sample's scroll
// (the second one) opened by a click on its place; the next step is the
// choice of level, the personal names or Yes.
#define DUSKMARCH_SCRIPT_NEW_GAME_OF_THE_SAMPLE                                                                        \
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
inline std::string ReplayDigestLine(const std::string& output)
{
    const size_t at = output.find("replay-digest ");
    if (at == std::string::npos)
        return {};
    return output.substr(at, output.find('\n', at) - at);
}

// The text after "<key> " of the output's lines that start with it, in
// their order (the program's lines for a test: "battle-decision <hex>", ...).
inline std::vector<std::string> LinesOf(const std::string& output, const std::string& key)
{
    std::vector<std::string> found;
    size_t at = 0;
    while (at < output.size()) {
        size_t end = output.find('\n', at);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(at, end - at);
        if (line.rfind(key + " ", 0) == 0)
            found.push_back(line.substr(key.size() + 1));
        at = end + 1;
    }
    return found;
}

// A left click at a place of the screen that has no control's name (a cell
// of the battle field, a place on the map): the pointer moved there, the
// button pressed for a frame, then a frame for the click to be taken.
inline std::string ScriptClickAt(int32_t x, int32_t y)
{
    return "move " + std::to_string(x) + " " + std::to_string(y) +
           "\n"
           "down left\n"
           "frames 1\n"
           "up left\n"
           "frames 1\n";
}

// The first steps of a new game of the plain sample with the knight under
// his own name: on from the scenario window to the map, whose opening story
// event stands open; the next step answers it.
#define DUSKMARCH_SCRIPT_NEW_GAME_TO_THE_OPENING_EVENT                                                                 \
    DUSKMARCH_SCRIPT_NEW_GAME_OF_THE_SAMPLE                                                                            \
    "click b_Yes\n"                                                                                                    \
    "wait-window SelectHero_Window 300\n"                                                                              \
    "frames 2\n"                                                                                                       \
    "click b_Yes\n"                                                                                                    \
    "wait-window Map_Window 900\n"                                                                                     \
    "wait-window Event_Window 300\n"                                                                                   \
    "frames 3\n"

// In the open save window: a click on its first row (at 780,295, the
// placeholder the Save button wrote), the dated or default name in the
// field cleared and `name` typed in its place (a plain name: no quotes or
// backslashes). The next step is a shot or Enter.
inline std::string ScriptSaveWindowName(const std::string& name)
{
    std::string script = "move 780 295\n"
                         "down left\n"
                         "frames 1\n"
                         "up left\n"
                         "frames 2\n";
    for (int i = 0; i < 40; i++)
        script += "press back\n";
    script += "text \"" + name +
              "\"\n"
              "frames 3\n";
    return script;
}

// From the scenario window (its scroll chosen) to the hero window with the
// mystic chosen, her coat of arms turned on by one and her default name
// replaced by "Wren"; the next step is a shot or Yes.
inline std::string ScriptTheMysticNamedWren()
{
    std::string script = "click b_Yes\n"
                         "wait-window SelectHero_Window 300\n"
                         "frames 2\n"
                         "click Btn_Mystic\n"
                         "frames 2\n"
                         "click b_ArrowRight\n"
                         "frames 2\n";
    for (int i = 0; i < 12; i++)
        script += "press back\n";
    script += "text \"Wren\"\n"
              "frames 3\n";
    return script;
}
