// Battle files for the battle screen's benchmarks, and the battle they
// start as the battle loading prepares it.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "battle/Battle.h"
#include "battle/BattleFile.h"
#include "battle/BattleSide.h"
#include "screens/battle/Duskmarch_BattleLoading.h"

// Two companies of twelve from the sample's soldiers, as a battle file.
inline std::string WriteTwelveAgainstTwelve()
{
    const std::string file = "/tmp/duskmarch_bench_battle_12x12.ini";
    std::ofstream out(file);
    out << "[Battle]\nArena=1\nLight=1\nDifficulty=2\n\n[Side1]\nName=Red company\n";
    const char* const red[4] = {"man_at_arms", "militia_spear", "pikeman", "levy"};
    const char* const blue[4] = {"footpad", "cutthroat", "brigand_chief", "levy"};
    for (int i = 1; i <= 12; ++i)
        out << "Unit" << i << "=" << red[(i - 1) % 4] << ", 0, auto\n";
    out << "\n[Side2]\nName=Blue company\n";
    for (int i = 1; i <= 12; ++i)
        out << "Unit" << i << "=" << blue[(i - 1) % 4] << ", 0, auto\n";
    return file;
}

// CurrentBattle from a battle file, as the battle loading prepares it; the
// player's side under the player's hand or the computer's.
inline bool StartBattleFromFile(const std::string& file, int32_t seed, bool playerControlled, std::string& error)
{
    auto sides = std::make_unique<TBattleSide[]>(2);
    TPreparedBattle prepared;
    if (!LoadBattleFile(file, seed, playerControlled, sides[0], sides[1], prepared, error))
        return false;
    CurrentBattle = std::make_unique<TBattle>();
    CurrentBattle->Init(sides[0], sides[1], prepared.Arena, prepared.Light, PlayerSide1);
    return true;
}
