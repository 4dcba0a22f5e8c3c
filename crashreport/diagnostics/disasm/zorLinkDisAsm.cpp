/*
 * Holds the listing hook and fills it only while empty.
 */
#include "crashreport/diagnostics/disasm/zorLinkDisAsm.h"

TDisAsmHook DisAsmHook = nullptr;

void LinkDisAsm()
{
    if (DisAsmHook == nullptr)
        DisAsmHook = ParseFunction;
}
