// Any bytes as a battle file and a decisions file, with the installation's
// own tables loaded: a battle file the reader takes gives two sides whose
// counts stay in their slots once a battle starts with them, and a decisions file
// is taken or refused with its line.
//
// The input is split at lines "%%" into the battle file and the decisions.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "battle/Battle.h"
#include "battle/BattleFile.h"
#include "model/Support.h"
#include "model/ai/AIMain.h"
#include "model/tables/Global.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string folder = FuzzProgramFolder("battlefile-fuzz");
    static const bool tables = [] {
        // The tables of the source's installation data, as the tool reads
        // them from the program's folder.
        SetGameFolders(OS_ToProgramPath(DUSKMARCH_DATA_FOLDER) + "\\");
        SetGameLanguage("eng");
        Global_Initialization();
        LoadBonuses();
        LoadSpells();
        LoadItems();
        LoadUnitTypes();
        AIMain_Initialization();
        return true;
    }();
    (void)tables;
    std::string parts[2];
    FuzzSplitInput(data, size, parts, 2);
    const std::string battleFile = folder + "In.ini";
    const std::string decisionsFile = folder + "Decisions.txt";
    if (!FuzzWriteFile(battleFile, parts[0].data(), parts[0].size()) ||
        !FuzzWriteFile(decisionsFile, parts[1].data(), parts[1].size()))
        return 0;
    for (const bool player1 : {false, true}) {
        auto sides = std::make_unique<TBattleSide[]>(2);
        TPreparedBattle prepared;
        std::string error;
        if (!LoadBattleFile(battleFile, 1, player1, sides[0], sides[1], prepared, error)) {
            FuzzCheck(!error.empty());
            continue;
        }
        auto battle = std::make_unique<TBattle>();
        battle->Init(sides[0], sides[1], prepared.Arena, prepared.Light, player1 ? PlayerSide1 : Silent);
        for (int32_t s = 1; s <= 2; ++s) {
            const TBattleSide& side = battle->Sides[s];
            FuzzCheck(side.PersonageCount >= 0 && side.PersonageCount <= ArmySlotCount && side.LivingCount >= 0 &&
                      side.LivingCount <= side.PersonageCount);
        }
    }
    std::vector<TBattleDecision> decisions;
    std::string error;
    if (!ReadDecisionsFile(decisionsFile, decisions, error))
        FuzzCheck(!error.empty());
    return 0;
}
