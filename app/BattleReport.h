// What the battle window shows the pointer, told on stdout in a test run, so
// that a test can point at every personage as a player does (through the X
// server) and check what the window answered:
//   battle-view begin <side> <slot> <row> <column>
//                 in the player's turn, when the camera or a figure moved:
//                 the acting personage and its cell,
//   battle-figure <side> <slot> <ring shown> <left> <top> <right> <bottom> <near>
//                 then 10 points as <x> <y> <depth>: the figure's head, chest,
//                 legs and feet (on the upright middle of its posed box) and
//                 the six sides of its ring (directions 1..6), and last its
//                 name as the battle log writes it,
//   battle-view end;
//   battle-pose <side> <slot> then 4 points as <x> <y> <depth>
//                 where the figure's head, chest, legs and feet are drawn in
//                 the pose of the moment (the points above are taken at
//                 rest): told, before a battle-cursor line, for each figure
//                 whose points moved since last told, so the last ones told
//                 before a cursor line are those of the frame it read;
//   battle-cursor <x> <y> <over the field> <state> <panel side> <panel slot> <target side>
//                 <target slot> <melee> <direction> <approach row> <approach column>
//                 <personage pick> <direction pick> <a press gives an order>
//                 each time the pointer's place or what it designates
//                 changes (client pixels; depths in thousandths; direction 0
//                 for a melee target with no side to strike from);
//   battle-log-line <text>
//                 each line the battle log's console took, in order.
//
// Threads: main thread only.
#pragma once

// Installs the lines in a test run; a game prints nothing.
void BattleReport_Install();
