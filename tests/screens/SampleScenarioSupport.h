// The sample scenario as the screens' tests load it: written by the
// generator into a temporary folder and loaded into a new world, with the
// installation's Russian texts beside it when the game runs in Russian.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "model/tables/Global.h"
#include "model/scenario/ScenarioMap.h"
#include "model/world/World_Setup.h"
#include "tests/support/TestSupport.h"
#include "tools/dmtool/MakeScenario.h"

// Call under ASSERT_NO_FATAL_FAILURE.
inline void LoadSampleScenario(const TTempFolder& folder, const std::string& language)
{
    LoadBonuses();
    LoadSpells();
    LoadItems();
    LoadUnitTypes();
    const std::string file = folder.WriteFile("Sample.Tdm", "");
    ASSERT_TRUE(WriteScenarioFile(BuildSampleScenario(SampleScenarioSize, 0, ""), file));
    if (language == "rus") {
        std::ifstream texts(std::string(DUSKMARCH_INSTALL) + "/Scenarios/Sample.Rus", std::ios::binary);
        ASSERT_TRUE(texts.good());
        folder.WriteFile("Sample.Rus", std::string(std::istreambuf_iterator<char>(texts), {}));
    }
    ASSERT_TRUE(LoadScenarioMap(file));
    InitWorld(false, 1, false);
}
