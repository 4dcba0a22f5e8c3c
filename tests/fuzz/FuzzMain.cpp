// The one fuzz program's entry points: libFuzzer calls these, and they pass
// each call to the target the program was started as. Every target is a
// link named fuzz_<target> to this program (made beside it by the build), so
// "fuzz_ini corpus/" fuzzes the INI reader alone, with the coverage of the
// code it reaches. One program links once for all the targets.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzTargets.h"

namespace {

const TFuzzTarget* Chosen = nullptr;

// "fuzz_ini" from ".../fuzz_ini"; empty when the name has no such prefix.
std::string TargetNameOf(const char* program)
{
    const char* slash = std::strrchr(program, '/');
    const std::string base = slash ? slash + 1 : program;
    const std::string prefix = "fuzz_";
    return base.compare(0, prefix.size(), prefix) == 0 ? base.substr(prefix.size()) : std::string();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const std::string name = (argc && argv && *argc > 0) ? TargetNameOf((*argv)[0]) : std::string();
    for (const TFuzzTarget& target : FuzzTargets()) {
        if (name == target.Name) {
            Chosen = &target;
            break;
        }
    }
    if (!Chosen) {
        std::fprintf(stderr, "run this program as fuzz_<target>; the targets:");
        for (const TFuzzTarget& target : FuzzTargets())
            std::fprintf(stderr, " %s", target.Name);
        std::fprintf(stderr, "\n");
        std::exit(2);
    }
    return Chosen->Initialize ? Chosen->Initialize(argc, argv) : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return Chosen->TestOneInput(data, size);
}
