// A switch of eight cases compiled to a jump table (zorDisAsm_Switch8.cpp),
// for the analysis and listing tests of this program's own code.
#pragma once

// Stores a value chosen by k (0 to 7) and returns it; -1 for any other k.
extern "C" int ZorTestSwitch8(long k, int x);
