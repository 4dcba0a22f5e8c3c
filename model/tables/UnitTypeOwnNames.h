#pragma once
// The unit types' names as the unit table and the scenario write them, kept
// apart from the display names that a language's texts replace: a scenario's
// event texts name their speakers by these, whatever language is played.
#include <string>

#include "model/RangeArray.h"
#include "model/tables/Global.h"

extern TRangeArray<std::u16string, -UnitTypeMax, UnitTypeMax> UnitTypeOwnNames; // indexed like UnitTypes
