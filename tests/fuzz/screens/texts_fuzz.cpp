// Any bytes as the interface's Texts.ini, read as the screens read it: the
// month names and the day letter the loader takes, a loading tip drawn
// several times, the clock and date texts built from them, every key of
// every section looked up in the player's language and in the fallback, and
// the equipment refusals. Nothing is read beyond the file, and a tip comes
// only from a file that has tips.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/QX9_System.h"
#include "engine/files/QX9_System_Ini.h"
#include "model/Support.h"
#include "screens/front/Duskmarch_Loading.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_HintTexts.h"
#include "screens/map/Duskmarch_Map.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

void RunLoaderStep(const char* name)
{
    for (int32_t i = 0; i < LoaderStepCount; ++i)
        if (std::strcmp(LoaderSteps[i].Name, name) == 0) {
            if (LoaderSteps[i].Run != nullptr)
                LoaderSteps[i].Run();
            return;
        }
    FuzzCheck(false); // the loader has no such step
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const TFuzzGame game("texts-fuzz", "eng");
    static const std::string file = OS_ToProgramPath(game.Real + "Config/Texts.ini");
    if (!FuzzWriteFile(file, data, size))
        return 0;
    TIniFile texts;
    texts.Load(file);
    texts.SelectSection("Texts");
    TextsIni = &texts;

    RunLoaderStep("MonthNames");
    for (int32_t day = 0; day < 400; day += 29)
        (void)MapDateText(day);
    (void)FormatGameTime(3 * 1440 + 75.5);
    (void)FormatGameTime(-1.0);

    SetRandomSeed(1);
    for (int i = 0; i < 4; ++i) {
        const std::u16string tip = ChooseTip(texts);
        // A tip drawn comes from the file's "Tips" section, and the texts
        // are left selected.
        FuzzCheck(tip.empty() || texts.SelectSection("Tips"));
        texts.SelectSection("Texts");
    }

    for (int32_t s = 0; s < texts.SectionCount() && s < 16; ++s) {
        if (!texts.SelectSectionIndex(s))
            continue;
        const std::string section = texts.SectionName(s);
        const int32_t lines = texts.KeyCount();
        std::string keys[32];
        int32_t count = 0;
        for (int32_t i = 0; i < lines && count < 32; ++i) {
            const std::string key = FuzzIniKey(texts.NextLine());
            if (!key.empty())
                keys[count++] = key;
        }
        for (int32_t i = 0; i < count; ++i) {
            texts.SelectSection(section);
            // The bare key, and the key without a language ending.
            (void)GetLocalizedText(texts, keys[i]);
            if (keys[i].size() > 4)
                (void)GetLocalizedText(texts, keys[i].substr(0, keys[i].size() - 4));
        }
    }
    for (int code = 0; code < 256; code += 7)
        (void)GetEquipRefusalText(static_cast<uint8_t>(code));

    TextsIni = nullptr;
    return 0;
}
