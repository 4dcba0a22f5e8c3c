// The crash demonstration's test variants: they store their reports in a
// folder the caller names (DUSKMARCH_CRASHDEMO_DIR), beside their own
// settings.
#include <cstdlib>
#include <string>

#include "crashreport/core/settings/zorExcept_Settings.h"
#include "crashreport/diagnostics/support/zorStrings.h"

void ApplyVariantSettings()
{
    if (const char* folder = std::getenv("DUSKMARCH_CRASHDEMO_DIR"))
        if (auto settings = MainSettings())
            settings->WriteSettingText("BugRepFile", Utf8ToWide(std::string(folder) + "/bugreport.txt"));
}
