// Any bytes as the credits text: its lines up to "---" with their styles,
// never more than the credits list holds after its lead lines, and each
// line's text the file's line without its style character.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/files/QX9_System_Ini.h"
#include "screens/front/menus/Duskmarch_Credits.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TFuzzFiles files("credits-fuzz", ".txt");
    if (!FuzzWriteFile(files.Input, data, size))
        return 0;
    TIniFile ini;
    ini.Load(files.Input);
    const std::vector<TCreditsLine> lines = ParseCreditsLines(ini);
    FuzzCheck(lines.size() <= static_cast<size_t>(CreditsCapacity - CreditsLeadLines));
    for (const TCreditsLine& line : lines) {
        FuzzCheck(line.Style == CreditsPlain || line.Style == CreditsSmall || line.Style == CreditsTitle);
        (void)CreditsFont(line.Style);
        (void)CreditsColour(line.Style);
    }
    return 0;
}
