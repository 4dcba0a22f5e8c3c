// Steps the play scripts share (the script language is the replay's; the
// screen is 1600 x 1200).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// From the main menu to the scenario window with the plain sample's scroll
// (the second one) opened by a click on its place (500,500 on the 1600 x 1200
// screen: the pointer is moved there between the two parts); the next step
// is the choice of level, the personal names or Yes.
#define DUSKMARCH_SCRIPT_TO_THE_SCENARIO_WINDOW                                                                        \
    "DMRP 1\n"                                                                                                         \
    "wait-window MainMenu_Window 900\n"                                                                                \
    "click Btn_NewGame\n"                                                                                              \
    "wait-window SelectScenario_Window 300\n"                                                                          \
    "frames 2\n"
#define DUSKMARCH_SCRIPT_OPEN_THE_POINTED_SCROLL                                                                       \
    "down left\n"                                                                                                      \
    "frames 1\n"                                                                                                       \
    "up left\n"                                                                                                        \
    "frames 2\n"
// A left click where the pointer stands, press and release a frame apart.
#define DUSKMARCH_SCRIPT_CLICK_HERE                                                                                    \
    "down left\n"                                                                                                      \
    "frames 1\n"                                                                                                       \
    "up left\n"                                                                                                        \
    "frames 1\n"
// The opening event closed, the map's window up and the march button
// pressed: the next click on the map is a march.
#define DUSKMARCH_SCRIPT_FROM_THE_OPENING_EVENT_TO_THE_MARCH                                                           \
    "frames 2\n"                                                                                                       \
    "click b_Close\n"                                                                                                  \
    "wait-window Map_Window 300\n"                                                                                     \
    "frames 2\n"                                                                                                       \
    "click cb_Go\n"
// The map's clock three steps faster, a frame between the presses.
#define DUSKMARCH_SCRIPT_MAP_CLOCK_THREE_STEPS_FASTER                                                                  \
    "click b_Plus\n"                                                                                                   \
    "frames 1\n"                                                                                                       \
    "click b_Plus\n"                                                                                                   \
    "frames 1\n"                                                                                                       \
    "click b_Plus\n"
#define DUSKMARCH_SCRIPT_NEW_GAME_OF_THE_SAMPLE                                                                        \
    DUSKMARCH_SCRIPT_TO_THE_SCENARIO_WINDOW "move 500 500\n" DUSKMARCH_SCRIPT_OPEN_THE_POINTED_SCROLL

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

// The pointer moved to a place of the screen.
inline std::string ScriptMove(int32_t x, int32_t y)
{
    return "move " + std::to_string(x) + " " + std::to_string(y) + "\n";
}
// A left click at a place of the screen that has no control's name (a cell
// of the battle field, a place on the map): the pointer moved there, the
// button pressed for a frame, then a frame for the click to be taken.
inline std::string ScriptClickAt(int32_t x, int32_t y)
{
    return ScriptMove(x, y) + "down left\n"
                              "frames 1\n"
                              "up left\n"
                              "frames 1\n";
}

// The first steps of a new game of the plain sample with the knight under
// his own name: on from the scenario window to the map, whose opening story
// event stands open; the next step answers it.
#define DUSKMARCH_SCRIPT_NEW_GAME_TO_THE_OPENING_EVENT                                                                 \
    DUSKMARCH_SCRIPT_NEW_GAME_OF_THE_SAMPLE DUSKMARCH_SCRIPT_THE_KNIGHT_TO_THE_OPENING_EVENT
#define DUSKMARCH_SCRIPT_THE_KNIGHT_TO_THE_OPENING_EVENT                                                               \
    "click b_Yes\n"                                                                                                    \
    "wait-window SelectHero_Window 300\n"                                                                              \
    "frames 2\n"                                                                                                       \
    "click b_Yes\n"                                                                                                    \
    "wait-window Map_Window 900\n"                                                                                     \
    "wait-window Event_Window 300\n"                                                                                   \
    "frames 3\n"

// The mystic instead of the knight, up to the opening event; the caller
// waits its own frames.
#define DUSKMARCH_SCRIPT_THE_MYSTIC_TO_THE_OPENING_EVENT                                                               \
    "click b_Yes\n"                                                                                                    \
    "wait-window SelectHero_Window 300\n"                                                                              \
    "frames 2\n"                                                                                                       \
    "click Btn_Mystic\n"                                                                                               \
    "frames 2\n"                                                                                                       \
    "click b_Yes\n"                                                                                                    \
    "wait-window Map_Window 900\n"                                                                                     \
    "wait-window Event_Window 300\n"

// In the open save window: a click on its first row (the placeholder the
// Save button wrote; at 780,295 on the 1600 x 1200 screen, at rowX,rowY on
// another), the dated or default name in the field cleared and `name` typed
// in its place (a plain name: no quotes or backslashes). The next step is a
// shot or Enter.
inline std::string ScriptSaveWindowName(const std::string& name, int32_t rowX = 780, int32_t rowY = 295)
{
    std::string script = "move " + std::to_string(rowX) + " " + std::to_string(rowY) +
                         "\n"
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
