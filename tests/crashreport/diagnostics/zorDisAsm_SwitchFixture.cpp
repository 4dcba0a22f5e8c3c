// A switch of eight cases for the disassembler's tests on this program's own
// code. The file is compiled on its own with fixed options (tests/CMakeLists.txt:
// optimised, no sanitizer checks), so that every build and compiler makes of
// it the same shape: a dispatch through a table of eight relative entries.
// The test programs' own code is otherwise unoptimised, where a switch is a
// chain of compares, and a sanitizer adds checks and calls of its own.

volatile int ZorTestSwitchSink;

extern "C" __attribute__((noinline)) int ZorTestSwitch8(int k, int x)
{
    switch (k) {
    case 0:
        ZorTestSwitchSink = x * 3;
        break;
    case 1:
        ZorTestSwitchSink = x + 7;
        break;
    case 2:
        ZorTestSwitchSink = x ^ 0x55;
        break;
    case 3:
        ZorTestSwitchSink = x - 11;
        break;
    case 4:
        ZorTestSwitchSink = x << 2;
        break;
    case 5:
        ZorTestSwitchSink = x / 5;
        break;
    case 6:
        ZorTestSwitchSink = x | 0x100;
        break;
    case 7:
        ZorTestSwitchSink = ~x;
        break;
    default:
        return -1;
    }
    return ZorTestSwitchSink;
}
