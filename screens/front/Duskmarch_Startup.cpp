#include "screens/front/Duskmarch_Startup.h"

#include <cstdio>
#include <map>
#include <mutex>

#include "engine/QX9_System.h"
#include "platform/os/OS.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/arena/Arena_Scene.h"


namespace {

const char* const SettingsFileName = "Options_Game.ini";
constexpr int32_t FallbackLargestSide = 16384;

void SelectOrAddSection(TIniFile& ini, const std::string& section)
{
    if (ini.SelectSection(section))
        return;
    TIniSection added;
    added.Name = section;
    ini.Sections.push_back(std::move(added));
    ini.SelectSection(section);
}

} // namespace

void LoadInstallFile(TIniFile& ini, const std::string& fileName)
{
    // The loader would create a missing file; the installation is only read.
    if (!FileExistsMask(fileName))
        FatalError("TIniFile.Load", fileName, "FILE NOT FOUND!");
    ini.Load(fileName);
}

void PrepareUserSettings(TIniFile& settings, const std::string& userFolder, const std::string& gameFolder)
{
    const std::string userFile = userFolder + SettingsFileName;
    if (!PathDirExists(userFolder) || !FileExistsMask(userFile)) {
        TIniFile install;
        LoadInstallFile(install, gameFolder + SettingsFileName);
        OS_CreateDirectoryTree(userFolder);
        install.Save(userFile);
    }
    settings.Load(userFile);
}

void CopyInstallDefault(TIniFile& settings, TIniFile& install, const std::string& section, const std::string& key)
{
    std::string value;
    if (install.SelectSection(section))
        value = install.ReadString(key, -1);
    SelectOrAddSection(settings, section);
    settings.WriteString(key, value, -1);
}

void CopyInstallDefaults(TIniFile& settings, const std::string& gameFolder)
{
    TIniFile install;
    LoadInstallFile(install, gameFolder + SettingsFileName);
    for (const TMeasuredLoadingKey& entry : MeasuredLoadingKeys)
        CopyInstallDefault(settings, install, entry.Section, entry.Key);
    settings.Save();
}

void ReportIgnoredSetting(const std::string& key, const std::string& value, const std::string& allowed,
                          const std::string& used)
{
    // The screens read their settings again when they open: a value is told
    // when it is new for its key, not at every reading.
    static std::mutex lock;
    static std::map<std::string, std::string> told;
    {
        std::lock_guard<std::mutex> guard(lock);
        auto [entry, added] = told.emplace(key, value);
        if (!added && entry->second == value)
            return;
        entry->second = value;
    }
    std::fprintf(stderr, "Settings: %s=%s is ignored (%s); %s is used\n", key.c_str(), value.c_str(), allowed.c_str(),
                 used.c_str());
}

TScreenSize ChooseScreenSize(TIniFile& settings, const TScreenSize& desktop, int32_t largestSide)
{
    const TScreenSize asked{settings.ReadInteger("ScreenResolution", 1, 0),
                            settings.ReadInteger("ScreenResolution", 2, 0)};
    if (asked.Width == 0 || asked.Height == 0)
        return desktop;
    // Without the device's word, the largest side any device of its kind
    // draws into.
    const int32_t largest = largestSide > 0 ? largestSide : FallbackLargestSide;
    if (asked.Width >= 1 && asked.Height >= 1 && asked.Width <= largest && asked.Height <= largest)
        return asked;
    ReportIgnoredSetting("ScreenResolution",
                         settings.ReadString("ScreenResolution", 1) + "," + settings.ReadString("ScreenResolution", 2),
                         "each side 1 to " + std::to_string(largest) + ", or 0,0 for the desktop's size",
                         "the desktop's size " + std::to_string(desktop.Width) + "," + std::to_string(desktop.Height));
    return desktop;
}

TVirtualSize ComputeVirtualSize(int32_t screenWidth, int32_t screenHeight)
{
    TVirtualSize size{screenWidth, screenHeight, 1.0f, 1.0f};
    if (screenWidth <= 0 || screenHeight <= 0 || (screenWidth >= 1500 && screenHeight >= 1050))
        return size;
    if (static_cast<float>(screenWidth) / static_cast<float>(screenHeight) < 1.428f) {
        size.Width = 1500;
        size.Height = static_cast<int32_t>(static_cast<int64_t>(screenHeight) * 1500 / screenWidth);
    } else {
        size.Width = static_cast<int32_t>(static_cast<int64_t>(screenWidth) * 1050 / screenHeight);
        size.Height = 1050;
    }
    size.ScaleX = static_cast<float>(size.Width) / static_cast<float>(screenWidth);
    size.ScaleY = static_cast<float>(size.Height) / static_cast<float>(screenHeight);
    return size;
}

void ReadRenderPresets(TIniFile& settings)
{
    const int32_t shadow = ShadowMapSize(settings.ReadInteger("Render_ShadowsResolution", -1, 0));
    RenderSettings.ShadowMapSize = shadow;
    ArenaSettings.ShadowMapSize = shadow;
    RenderSettings.AntiAliasing = settings.ReadBool("Render_AntiAliasing", -1, false) ? 1 : 0;
    RenderSettings.ATOC = settings.ReadBool("Render_ATOC", -1, false) ? 1 : 0;
}

int32_t ShadowMapSize(int32_t setting)
{
    switch (setting) {
    case 1:
    case 1024:
        return 1024;
    case 3:
    case 4096:
        return 4096;
    default:
        return 2048;
    }
}

void ShutDownInOrder(const TShutdownSteps& steps)
{
    steps.FlushRecorder();
    steps.SaveLog();
    steps.FreeRenderer();
}
