// Start-up loading of the game tables at their full sizes (203 bonuses,
// 100 spells, 600 items, 255 unit types), without a renderer: the parsing
// and table filling alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "model/tables/Global.h"
#include "model/Support.h"
#include "platform/os/OS.h"

namespace {

// Writes a set of generated Ini files to a temporary folder and points the game at it, so the
// loaders read real files of full length. Real keeps the native path with a closing slash for
// fopen; the game's own calls get it through OS_ToProgramPath.
struct TBenchGame {
    std::string Real;
    TBenchGame()
    {
        // A writable array is required, because mkdtemp replaces the X characters in place. If it
        // fails, /tmp itself is used.
        char pattern[] = "/tmp/duskmarch-tables-bench-XXXXXX";
        const char* made = mkdtemp(pattern);
        Real = std::string(made ? made : "/tmp") + "/";
        // The folders must exist before Write is called, since fopen does not create them.
        OS_CreateDirectory(OS_ToProgramPath(Real + "Config"));
        OS_CreateDirectory(OS_ToProgramPath(Real + "User"));
        std::string bonuses, spells, items, units;
        // Groups run from 1 to 21 and wrap: bonus 20 gets 21 and bonus 21 gets 1. Mode takes its
        // word from BonusNames, which must reach index 203.
        for (int i = 1; i <= 203; ++i)
            bonuses += "[B" + std::to_string(i) + "]\nGroup=" + std::to_string(1 + i % 21) + "\nMode=" + BonusNames[i] +
                       "\nName=Bonus " + std::to_string(i) + "\nDescript=Text of bonus " + std::to_string(i) +
                       "\nValue=" + std::to_string(i % 30) + "\nPrevious=0\nActive=No\n";
        // The first 20 are battle spells, the other 80 ritual ones.
        for (int i = 1; i <= 100; ++i)
            spells += "[S" + std::to_string(i) +
                      "]\nName=Spell\nMode=Healing\nGlobal=" + (i <= 20 ? "BattleSpell" : "RitualSpell") +
                      "\nCostMana=5\nEffect1=eCure,10,2,0,No\nCondition=cAlly,cWounded\nSpellPower=1,2,3,4\n";
        for (const char* school : {"Alchemy", "Thaumaturgy", "Healing", "Witchcraft", "Demonology", "Necromancy",
                                   "BloodMagic", "GhostForce"})
            spells += std::string("[") + school + "]\nPreset1=P,1,2,3,0,0,0,0,0,0\n";
        for (int i = 1; i <= 600; ++i)
            items += "[I" + std::to_string(i) + "]\nName=Item " + std::to_string(i) +
                     "\nDescript=A thing.\nMainType=Sword\nCost=" + std::to_string(i) +
                     "\nMaxAttackBlow=5\nAbsDefense=1\nBnsAttack=bSword,Evasive\nIconFileName=I" + std::to_string(i) +
                     ".dds\n";
        // NextUnit1 links the types in a ring, u1 to u2 and at last u255 to u1, so each link names
        // a tag that exists in the file.
        for (int i = 1; i <= 255; ++i)
            units += "[U" + std::to_string(i) + "]\nName=Unit " + std::to_string(i) + "\nFileName=U" +
                     std::to_string(i) + "\nTagName=u" + std::to_string(i) +
                     "\nNature=People\nKind=Recruit\n"
                     "LevelUp=Fight\nWeapon=Sword,Axe\nHits=40, 3.5\nInitiative=8, 0.2\nAttackBlow=10, 1\n"
                     "Defense=6, 0.5\nBonus=Evasive,,bSword\nNextUnit1=u" +
                     std::to_string(i % 255 + 1) + "\n";
        Write("Config/Bonuses.Ini", bonuses);
        Write("Config/Spells.Ini", spells);
        Write("Config/Items.Ini", items);
        Write("Config/Units.Ini", units);
        SetGameFolders(OS_ToProgramPath(Real));
        LoadGameOptions(OS_ToProgramPath(Real + "User/"));
        SetGameLanguage("eng");
    }
    // A file that cannot be opened is skipped without a message, and its loader then finds no
    // generated text.
    void Write(const std::string& relative, const std::string& text) const
    {
        FILE* f = fopen((Real + relative).c_str(), "wb");
        if (f == nullptr)
            return;
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
};

TBenchGame& Game()
{
    static TBenchGame game;
    return game;
}

void BM_LoadBonuses(benchmark::State& state)
{
    // Called for its side effect, ahead of the loop, so that writing the files is not timed and
    // each benchmark can also run alone.
    Game();
    for (auto _ : state)
        LoadBonuses();
}
BENCHMARK(BM_LoadBonuses)->Unit(benchmark::kMillisecond);

void BM_LoadSpells(benchmark::State& state)
{
    Game();
    for (auto _ : state)
        LoadSpells();
}
BENCHMARK(BM_LoadSpells)->Unit(benchmark::kMillisecond);

void BM_LoadItems(benchmark::State& state)
{
    Game();
    for (auto _ : state)
        LoadItems();
}
BENCHMARK(BM_LoadItems)->Unit(benchmark::kMillisecond);

void BM_LoadUnitTypes(benchmark::State& state)
{
    Game();
    // Nothing is cleared between passes: from the second one on, the loader runs over tables it
    // has already filled.
    for (auto _ : state)
        LoadUnitTypes();
}
BENCHMARK(BM_LoadUnitTypes)->Unit(benchmark::kMillisecond);

} // namespace
