/*
 * Defines the chain's shared counter and enters the chain, counting around its call.
 */
#include "tools/crashdemo/chain/CrashChain.h"

volatile int CrashChainSink = 0;

__attribute__((noinline)) void CrashChainOuter(int* target)
{
    CrashChainSink = CrashChainSink + 1;
    CrashChainMiddle(target); // chain: outer call
    CrashChainSink = CrashChainSink + 1;
}
