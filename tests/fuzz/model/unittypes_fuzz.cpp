// Any bytes as the unit table ("Units.Ini"), with the sample scenario
// loaded: the table's load and the checks a start makes with it (the types
// the table's upgrades name, the types the scenario's slots name). Whatever
// the bytes, a start the checks let through fields no personage of an empty
// template: every table type an army's or a garrison's slot names is one
// the table loaded.
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/scenario/ScenarioMap.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/tables/Global.h"
#include "tests/fuzz/FuzzScenario.h"

namespace {

std::string Table;

const std::string* TableText(const std::string& name, int language)
{
    return name == "Units.Ini" && language < 0 ? &Table : nullptr;
}

void CheckSlots(const TRangeArray<TMapArmySlot, 0, 6>& slots)
{
    for (int s = 0; s <= 6; s++) {
        const int32_t type = slots[s].UnitType;
        if (type >= 1 && type < 250)
            FuzzCheck(type <= UnitTypeCount && UnitTypes[type].UnitType == type);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string file = FuzzSampleScenarioFolder("unittypes-fuzz", "eng") + "Scenarios\\Sample.Tdm";
    TableTextSource = &TableText;
    Table.assign(reinterpret_cast<const char*>(data), size);
    TableLoadErrors.clear();
    LoadUnitTypes();
    FuzzCheck(UnitTypeCount >= 0 && UnitTypeCount <= UnitTypeMax);
    for (const std::string& line : MissingUpgradeTargets)
        FuzzCheck(!line.empty());
    if (!CheckScenarioUnitTypes(file)) {
        FuzzCheck(!ScenarioLoadErrors.empty());
        ScenarioLoadErrors.clear();
        return 0;
    }
    for (int32_t a = 1; a <= MapArmies.Count; a++)
        CheckSlots(MapArmies[a].Slots);
    for (int32_t b = 1; b <= MapBuildings.Count; b++)
        CheckSlots(MapBuildings[b].Garrison);
    return 0;
}
