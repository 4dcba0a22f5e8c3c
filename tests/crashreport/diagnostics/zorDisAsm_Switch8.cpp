// The switch of eight cases that the function analysis and the listing read
// back from this program's own code. The file is compiled optimised and
// without instrumentation under any build's options (tests/CMakeLists.txt):
// only then is the switch a bounds check and an indirect jump through a
// table of eight offsets. The case number is a full register wide, so the
// bound is tested on the register the table is read with.
#include "tests/crashreport/diagnostics/zorDisAsm_Switch8.h"

namespace {
volatile int Sink;
} // namespace

extern "C" __attribute__((noinline)) int ZorTestSwitch8(long k, int x)
{
    switch (k) {
    case 0:
        Sink = x * 3;
        break;
    case 1:
        Sink = x + 7;
        break;
    case 2:
        Sink = x ^ 0x55;
        break;
    case 3:
        Sink = x - 11;
        break;
    case 4:
        Sink = x << 2;
        break;
    case 5:
        Sink = x / 5;
        break;
    case 6:
        Sink = x | 0x100;
        break;
    case 7:
        Sink = ~x;
        break;
    default:
        return -1;
    }
    return Sink;
}
