#include "tools/crashdemo/chain/CrashChain.h"

// A real fault also in a build with the undefined-behaviour checks, which
// would otherwise stop at the store.
__attribute__((noinline, no_sanitize("undefined"))) void CrashChainInner(int* target)
{
    CrashChainSink = CrashChainSink + 1;
    *target = CrashChainSink; // chain: fault
    CrashChainSink = CrashChainSink + 1;
}
