// A three-call chain in a library of its own, whose sources the build
// compiles as one batch (as it compiles every library): crashdemo's
// "chain-null-write" fails at its innermost call, so that a report shows each
// of the three sources as its own unit, with its own lines.
#pragma once

// Each calls the next and keeps its frame; the innermost writes to target.
void CrashChainOuter(int* target);
void CrashChainMiddle(int* target);
void CrashChainInner(int* target);

// Written after each call, so that no call becomes a jump.
extern volatile int CrashChainSink;
