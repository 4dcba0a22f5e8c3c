// The playthrough's script: one player's evening through the real program,
// from the main menu and a new game of the sample to the march on the keep
// (tests/play/Duskmarch_Playthrough_test.cpp tells it step by step and
// checks it), for the screen given. The benchmarks play it too.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/PlayScreen.h"
#include "tests/support/PlayScripts.h"

// The battle's first turns, each ordered by one click on the field once the
// turn has come: a player's turn waits for its order, and each wait is long
// enough for the turns before it, the band's among them, to play out (a
// click between the turns would be ignored). The company stands on the left
// of the field, the band on the right, out of a stroke's reach. The battle
// gives no order to move alone: a click on an enemy out of reach marches on
// him, the strike on him left for the marcher's next turn; a bowman's click
// on an enemy shoots; the click of a man who already stands beside the enemy
// strikes; the mystic's spell is chosen on the spell bar first, then cast by
// the click on the enemy. The clicks land on the rings of the band's cells,
// below the figures.
enum class TTurnKind : uint8_t { March, Shot, Strike, Spell };
struct TPlaythroughTurn {
    const char* Shot;
    int32_t Wait; // frames before the click
    int32_t X, Y; // the click on the field
    // The order the click gives: the company's personage, the band's man
    // and the kind.
    int32_t Actor, Target;
    TTurnKind Kind;
};
inline constexpr TPlaythroughTurn PlaythroughTurns[] = {
    {"play_38_pikeman_marches", 5, 960, 706, 2, 3, TTurnKind::March},
    // Wren's turn: Kindled bolt, the spell her staff gives, on the bar's
    // first place.
    {"play_39_mystic_casts", 23, 1000, 620, 1, 2, TTurnKind::Spell},
    {"play_40_second_pikeman_marches", 23, 1000, 620, 3, 2, TTurnKind::March},
    {"play_41_third_man_marches", 38, 1014, 706, 4, 3, TTurnKind::March},
    {"play_42_bowman_shoots", 23, 990, 480, 5, 1, TTurnKind::Shot},
    {"play_43_second_bowman_shoots", 23, 1014, 706, 6, 3, TTurnKind::Shot},
    // The recruit hired in Thornwall, last of the company.
    {"play_44_recruit_marches", 31, 1014, 706, 7, 3, TTurnKind::March},
    // The band has had its turns; the first pikeman's comes round again,
    // beside a man of the band.
    {"play_45_pikeman_strikes", 31, 1002, 612, 2, 2, TTurnKind::Strike},
};

inline std::string PlaythroughBattleTurns(const TPlayScreen& s)
{
    std::string script;
    for (const TPlaythroughTurn& turn : PlaythroughTurns) {
        script += "frames " + std::to_string(turn.Wait) + "\n";
        if (turn.Kind == TTurnKind::Spell)
            script += "click action_slot_1\nframes 2\n";
        script += ScriptClickAt(s.ArenaX(turn.X), s.ViewY(turn.Y));
        // The order under way.
        script += "frames 8\nshot " + std::string(turn.Shot) + "\n";
    }
    return script;
}

// A click at a place without a control's name on the map, in a building or
// in the camp: the pointer there a frame before the press, the button held
// for a frame, then the frames given.
inline std::string PlaythroughClick(int32_t x, int32_t y, int32_t framesAfter)
{
    return "move " + std::to_string(x) + " " + std::to_string(y) +
           "\n"
           "frames 1\n"
           "down left\n"
           "frames 1\n"
           "up left\n"
           "frames " +
           std::to_string(framesAfter) + "\n";
}

// From the gate to the camp's second visit. The map opens on the company at
// Greywater's gate. Places clicked without a control's name: Thornwall's
// castle on the opening map (the march passes the milestone), "The castle
// road" in the list of roads, the castle again once the company stands at
// its gate and the view has settled, the first hire row's button (the
// recruit), the Greywater walls from there, the shop's cells (the potion is
// the bag's second cell, the amulet the market's first), and in the camp
// the bag's first cell (the amulet) and the mystic's amulet cell. The map
// moves its view as the company walks, so the frame counts between the
// steps are part of where the clicks land.
inline std::string PlaythroughTownRoute(const TPlayScreen& s)
{
    // The opening's army, kept by a quicksave.
    std::string script = "press F5\n"
                         "frames 3\n"
                         "click cb_Go\n" +
                         ScriptMove(s.ViewX(1216), s.ViewY(743)) +
                         "frames 3\n"
                         "down left\n"
                         "frames 1\n"
                         "up left\n"
                         // The pedlar at the milestone: two pages, then her
                         // question.
                         "wait-window Event_Window 80\n"
                         "frames 2\n"
                         "click b_Close\n"
                         "frames 2\n"
                         "shot play_06_pedlar\n"
                         "click b_Close\n"
                         "frames 2\n"
                         "shot play_07_question\n"
                         "click b_Yes\n"
                         "frames 3\n"
                         // The roads, last to first: "The castle road" on top.
                         "wait-window Event_Window 20\n"
                         "frames 3\n"
                         "shot play_08_roads\n";
    // On a screen narrower than the layout's the pedlar's question wraps to
    // a third line: the window, centred, grows by it, and the list of roads
    // lies half a line (19 points of the layout) lower.
    const int32_t castleRoadY = s.Virtual().Width < LayoutScreen.Width ? 647 : 628;
    script += PlaythroughClick(s.CentredX(586), s.CentredY(castleRoadY), 2);
    script += "shot play_09_castle_road\n"
              "click b_Close\n"
              "frames 3\n"
              "shot play_10_answer\n"
              "wait-window Event_Window 60\n"
              "frames 2\n"
              "shot play_11_column\n"
              "click b_Close\n"
              "wait-window Map_Window 20\n"
              "frames 4\n"
              "shot play_12_march\n"
              // The castellan's man at the gate.
              "wait-window Event_Window 60\n"
              "frames 2\n"
              "shot play_13_greeting\n"
              "click b_Close\n"
              "wait-window Map_Window 20\n"
              "frames 12\n"
              "shot play_14_at_gate\n"
              "frames 6\n"
              "shot play_15_view\n";
    script += PlaythroughClick(s.ViewX(900), s.ViewY(630), 2);
    script += "shot play_16_order\n"
              "frames 10\n"
              "shot play_17_flight\n"
              "wait-window Building_Window 120\n"
              "frames 3\n"
              "shot play_18_thornwall\n"
              "frames 10\n"
              "shot play_19_hire\n";
    script += PlaythroughClick(s.CentredX(1228), s.CentredY(726), 3);
    script += "shot play_20_hired\n"
              "click b_Exit\n"
              "wait-window Map_Window 60\n"
              "frames 5\n"
              "shot play_21_left_thornwall\n"
              "press F5\n"
              "frames 3\n";
    script += PlaythroughClick(s.ViewX(650), s.ViewY(440), 2);
    script += "wait-window Building_Window 200\n"
              "frames 8\n"
              "shot play_22_greywater\n"
              "click b_Trade\n"
              "frames 3\n"
              "shot play_23_trade\n";
    script += PlaythroughClick(s.CentredX(287), s.CentredY(758), 3);
    script += "shot play_24_sold\n";
    script += PlaythroughClick(s.CentredX(1086), s.CentredY(758), 3);
    script += "shot play_25_bought\n"
              "click b_Exit\n"
              "wait-window Map_Window 60\n"
              "frames 5\n"
              "shot play_26_left_greywater\n"
              "press F5\n"
              "frames 5\n"
              // The camp: the amulet dragged from the bag onto its cell.
              "click b_Army\n"
              "wait-window Tent_Window 100\n"
              "frames 3\n"
              "shot play_27_camp\n";
    const auto campMove = [&](int32_t x, int32_t y) { return ScriptMove(s.CentredX(x), s.CentredY(y)); };
    script += campMove(1086, 353) +
              "frames 2\n"
              "down left\n"
              "frames 2\n" +
              campMove(1092, 362) + "frames 2\n" + campMove(1080, 372) + "frames 2\n" + campMove(900, 600) +
              "frames 2\n" + campMove(624, 893) +
              "frames 3\n"
              "up left\n"
              "frames 3\n" +
              campMove(1300, 1000) +
              "frames 2\n"
              "shot play_28_equipped\n"
              "click b_Exit\n"
              "wait-window Map_Window 60\n"
              "frames 3\n"
              // Back in the camp: the amulet is on.
              "click b_Army\n"
              "wait-window Tent_Window 100\n"
              "frames 3\n"
              "shot play_29_camp_again\n"
              "click b_Exit\n"
              "wait-window Map_Window 60\n"
              "frames 3\n";
    return script;
}

// Places the script clicks on without a control's name besides the town
// route's: the sample's scroll in the scenario window, the main quest's
// unfold arrow in the journal, the save window's first row, and Crowfoot
// Camp on the map after Continue, each where it lies on the screen given.
// The name fields start with a dated or default name; the backspaces clear
// it.
inline std::string PlaythroughScript(const TPlayScreen& s)
{
    std::string script = ScriptNewGameOfTheSample(s);
    // The main menu's shot is taken on the way back; the first steps are the
    // shared way to the scenario's scroll.
    script += "shot play_01_scenario\n";
    script += ScriptTheMysticNamedWren();
    script += "shot play_02_hero\n"
              "click b_Yes\n"
              "wait-window ScenarioLoading_Window 300\n"
              "shot play_03_loading\n"
              "wait-window Map_Window 900\n"
              "wait-window Event_Window 300\n"
              "frames 3\n"
              "shot play_04_story_event\n"
              "click b_Close\n"
              "wait-window Map_Window 300\n"
              "frames 3\n"
              "shot play_05_gate\n";
    script += PlaythroughTownRoute(s);
    script += "press J\n"
              "wait-window Journal_Window 300\n"
              "frames 3\n";
    script += "shot play_30_journal\n";
    script += PlaythroughClick(s.CentredX(822), s.CentredY(265), 2);
    // The pointer off the arrow for the picture.
    script += ScriptMove(s.CentredX(1400), s.CentredY(1100));
    script += "frames 1\n"
              "shot play_31_quest_unfolded\n"
              "press esc\n"
              "wait-window Map_Window 300\n"
              "frames 2\n"
              "press F5\n"
              "frames 3\n"
              "press esc\n"
              "wait-window MapMenu_Window 300\n"
              "frames 2\n"
              "click b_SaveGame\n"
              "wait-window SaveLoad_Window 300\n"
              "frames 3\n";
    script += ScriptSaveWindowName("Evening at the ford", s.CentredX(780), s.CentredY(295));
    script += "shot play_32_save_window\n"
              "press enter\n"
              "wait-window Map_Window 300\n"
              "frames 2\n"
              "press esc\n"
              "wait-window MapMenu_Window 300\n"
              "frames 3\n"
              "shot play_33_map_menu\n"
              "click b_ExitToMenu\n"
              "wait-window MainMenu_Window 300\n"
              "frames 5\n"
              "shot play_34_main_menu\n"
              "click Btn_ContinueGame\n"
              "wait-window Map_Window 900\n"
              "frames 3\n"
              "shot play_35_continued\n"
              // The game Continue brought back, saved before its clock moves.
              "press F5\n"
              "frames 3\n"
              // The march on Crowfoot Camp at two and a half times the speed:
              // Red Jory's band comes out to meet the company on the road.
              "click cb_Go\n" +
              ScriptMove(s.ViewX(1172), s.ViewY(340)) +
              "frames 3\n"
              DUSKMARCH_SCRIPT_CLICK_HERE
              DUSKMARCH_SCRIPT_MAP_CLOCK_THREE_STEPS_FASTER
              "wait-window BattleLoading_Window 40\n"
              "shot play_36_battle_loading\n"
              "wait-window Battle_Window 60\n"
              "frames 2\n"
              "shot play_37_battle\n";
    script += PlaythroughBattleTurns(s);
    // The battle's log opened over the field, then the fast battle.
    script += "click log_toggle\n"
              "frames 3\n"
              "shot play_46_battle_log\n"
              "press F3\n"
              "wait-window Victory_Window 30\n"
              "frames 2\n"
              "shot play_47_victory\n"
              "click b_Close\n"
              "wait-window Map_Window 30\n"
              "wait-window Event_Window 30\n"
              "frames 2\n"
              "shot play_48_story_event_won\n"
              "click b_Close\n"
              "frames 3\n"
              "wait-window Event_Window 30\n"
              "frames 2\n"
              "shot play_49_road_to_the_keep\n"
              // The march on the band's camp goes on: the company enters it.
              "click b_Close\n"
              "wait-window Building_Window 60\n"
              "frames 10\n"
              "shot play_50_crowfoot_camp\n"
              "quit\n";
    return script;
}

