#include "screens/front/Duskmarch_Startup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "engine/QX9_System.h"
#include "model/Support.h"
#include "platform/os/OS.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/arena/Arena_Scene.h"


namespace {

const char* const SettingsFileName = "Options_Game.ini";
constexpr int32_t FallbackLargestSide = 16384;
// The smallest screen the windows are laid out for: the interface is drawn
// at its virtual size and scaled down, and below this its texts and buttons
// no longer read or take a click.
constexpr int32_t SmallestScreenWidth = 800;
constexpr int32_t SmallestScreenHeight = 600;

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

std::string SystemReason(int error)
{
    return error != 0 ? std::strerror(error) : "no reason given";
}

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
        // Loading the copy that could not be made would only say that it is
        // not there: the start stops on the step that failed, and why.
        errno = 0;
        if (!OS_CreateDirectoryTree(userFolder))
            FatalError("CreateDirectory", userFolder.substr(0, userFolder.size() - 1),
                       "CANNOT MAKE THE FOLDER: " + SystemReason(errno));
        errno = 0;
        if (!install.Save(userFile))
            FatalError("TIniFile.Save", userFile, "CANNOT WRITE THE FILE: " + SystemReason(errno));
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

bool ParseSettingNumber(const std::string& text, int32_t& value)
{
    const std::string t = TrimStr(text);
    const size_t digits = !t.empty() && t[0] == '-' ? 1 : 0;
    // Nine digits at most: every such number fits.
    if (t.size() == digits || t.size() - digits > 9)
        return false;
    for (size_t i = digits; i < t.size(); ++i)
        if (!IsDigit(t[i]))
            return false;
    value = static_cast<int32_t>(std::stol(t));
    return true;
}

bool ReadSettingBool(TIniFile& settings, const std::string& key, bool defaultValue)
{
    const std::string text = settings.ReadString(key, -1);
    if (text.empty())
        return defaultValue;
    const bool value = StrToBoolLenient(text);
    const std::string word = LowerCaseStr(TrimStr(text));
    if (!value && word != "no" && word != "false")
        ReportIgnoredSetting(key, text, "Yes or No", BoolToYesNo(value));
    return value;
}

std::string ReadLanguageSetting(TIniFile& settings)
{
    const std::string value = settings.ReadString("Global_Language", -1);
    if (!settings.KeyExists("Global_Language"))
        return value;
    std::string known;
    for (int l = 0; l < LanguageCount; ++l) {
        if (LowerCaseStr(value) == LowerCaseStr(LanguageNames[l]))
            return value;
        known += (l == 0 ? "" : l + 1 == LanguageCount ? " or " : ", ") + LowerCaseStr(LanguageNames[l]);
    }
    // The game runs on in the first language of the table, without its
    // code and suffix.
    ReportIgnoredSetting("Global_Language", value, known, "rus without a language code");
    return value;
}

TScreenSize ChooseScreenSize(TIniFile& settings, const TScreenSize& desktop, int32_t largestSide)
{
    // No key at all is the desktop's size, as "0,0" is.
    if (!settings.KeyExists("ScreenResolution"))
        return desktop;
    const int32_t items = settings.ValueCount("ScreenResolution");
    std::string written;
    for (int32_t i = 1; i <= items; ++i)
        written += (i > 1 ? "," : "") + settings.ReadString("ScreenResolution", i);
    TScreenSize asked;
    const bool numbers = items == 2 && ParseSettingNumber(settings.ReadString("ScreenResolution", 1), asked.Width) &&
                         ParseSettingNumber(settings.ReadString("ScreenResolution", 2), asked.Height);
    if (numbers && (asked.Width == 0 || asked.Height == 0))
        return desktop;
    // Without the device's word, the largest side any device of its kind
    // draws into.
    const int32_t largest = largestSide > 0 ? largestSide : FallbackLargestSide;
    if (numbers && asked.Width >= SmallestScreenWidth && asked.Height >= SmallestScreenHeight &&
        asked.Width <= largest && asked.Height <= largest)
        return asked;
    const std::string most = std::to_string(largest);
    ReportIgnoredSetting("ScreenResolution", written,
                         "two numbers: a width of " + std::to_string(SmallestScreenWidth) + " to " + most +
                             " and a height of " + std::to_string(SmallestScreenHeight) + " to " + most +
                             ", or 0,0 for the desktop's size",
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
    // The options screen's reading of the same key tells a value it can't use.
    const int32_t shadow = ShadowMapSize(settings.ReadInteger("Render_ShadowsResolution", -1, 0));
    RenderSettings.ShadowMapSize = shadow;
    ArenaSettings.ShadowMapSize = shadow;
    RenderSettings.AntiAliasing = ReadSettingBool(settings, "Render_AntiAliasing", false) ? 1 : 0;
    RenderSettings.ATOC = ReadSettingBool(settings, "Render_ATOC", false) ? 1 : 0;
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
