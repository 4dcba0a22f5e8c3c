/*
 * Hands target on unchanged, counting in the shared sink around the call.
 */
#include "tools/crashdemo/chain/CrashChain.h"

__attribute__((noinline)) void CrashChainMiddle(int* target)
{
    CrashChainSink = CrashChainSink + 1;
    CrashChainInner(target); // chain: middle call
    CrashChainSink = CrashChainSink + 1;
}
