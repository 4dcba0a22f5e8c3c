// The battle file: two armies and the battle they fight, as the headless
// harness, the program's test-only battle option and the tests describe
// them.
//
// [Battle] Arena 1..15, Light 1..12, Difficulty 1..4, Personalization 0..3
// (0: none; else the level, and each seed draws the personal variations),
// Units (a unit table, beside the battle file unless the path is absolute,
// whose types the installation lacks are added to it before the sides are
// read);
// [Assault] DefenceFire, AssaultB, AssaultC; [Side1] and [Side2] Name,
// Garrison (side 2 only), ExpPercent, AssaultA..C and per personage
// k = 1..15 "Unit<k>=type, levels 0..50, auto | row, column" with Items<k>,
// Potions<k>, Talents<k> and Stats<k>. Every value must fit the field it
// goes into; the first that doesn't refuses the whole file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battle/Battle.h"

// One personage of a side, as the battle file describes it.
struct TUnitSetup {
    int32_t Number = 0; // k of "Unit<k>"
    int32_t Type = 0;
    int32_t Levels = 0;
    int32_t Row = 0, Column = 0; // 0: placed by the formation rules
    std::vector<int32_t> Items, Potions;
    bool HasTalents = false;
    std::vector<uint8_t> Talents;
    bool HasStats = false;
    std::vector<int32_t> Stats; // the first statistics; -1 where the type's stays
};

struct TSideSetup {
    std::u16string Name;
    bool Garrison = false;
    int32_t ExpPercent = 100;
    int32_t AssaultA = 0, AssaultB = 0, AssaultC = 0;
    std::vector<TUnitSetup> Units; // by number
};

struct TBattleSetup {
    int32_t Arena = 1;
    int32_t Light = 1;
    int32_t Difficulty = 2;
    int32_t Personalization = 0; // 0 off, else the scenario's level 1..3
    bool Assault = false;
    int32_t DefenceFire = 0, AssaultB = 0, AssaultC = 0;
    TSideSetup Sides[2];
};

// What a battle file gives beside the two sides.
struct TPreparedBattle {
    uint8_t Arena = 1;
    uint8_t Light = 1;
    int32_t PlayerArmy = 0; // the world army of side 1
    int32_t EnemyArmy = 0;  // of side 2
};

// Reads and checks the whole battle file; false with the reason (the first
// value at fault) when it can't be used.
bool ReadBattleFile(const std::string& file, TBattleSetup& setup, std::string& error);
// Builds the file's small world for the seed (the armies of both sides,
// side 1 the player's army when player1) and the two battle sides, ready
// for TBattle.Init with the arena and light it names.
void PrepareBattleSides(const TBattleSetup& setup, int32_t seed, bool player1, TBattleSide& side1, TBattleSide& side2,
                        TPreparedBattle& prepared);
// ReadBattleFile and PrepareBattleSides in one.
bool LoadBattleFile(const std::string& file, int32_t seed, bool player1, TBattleSide& side1, TBattleSide& side2,
                    TPreparedBattle& prepared, std::string& error);
// The checksum of both sides' records after a battle, as the harness prints
// it ("crc %08X"): a battle played elsewhere is checked against the
// harness's.
uint32_t BattleSidesCrc(const TBattleSide sides[2]);
// A decisions file: one TBattleDecision a line as the hex of its bytes;
// false with the line at fault.
bool ReadDecisionsFile(const std::string& file, std::vector<TBattleDecision>& decisions, std::string& error);
