// Duskmarch_Startup: the program's start-up and shut-down. The pieces that
// decide something (the user's settings file, the measured loading amounts
// copied from the installation, the interface's virtual size, the shadow map
// size) are plain functions here, so that the entry itself only sequences
// them.
//
// Threads: everything here runs on the main thread before any other game
// thread exists.
#pragma once

#include <cstdint>
#include <string>

#include "engine/files/QX9_System_Ini.h"
#include "screens/Duskmarch_ScreenInterfaces.h"

// The measured loading amounts: the loaders write what they measured into
// the user's settings, and every start first resets them from the
// installation's file.
struct TMeasuredLoadingKey {
    const char* Section;
    const char* Key;
};
inline constexpr TMeasuredLoadingKey MeasuredLoadingKeys[] = {
    {"Main", "Loading_ProgressBarSize"},
    {"Arenas", "Castle"},
    {"Arenas", "Forest"},
    {"Arenas", "Lake"},
    {"Arenas", "PineForest"},
    {"Arenas", "PlainTown"},
    {"Arenas", "PlainVillage"},
    {"Arenas", "PlainWild"},
    {"Arenas", "Plain"},
    {"Arenas", "Ruins"},
    {"Arenas", "Swamp"},
    {"Arenas", "Tower"},
};

// The installation's settings file, read only: a missing one is fatal
// ("TIniFile.Load(<file>) -> FILE NOT FOUND!") and is never created there.
void LoadInstallFile(TIniFile& ini, const std::string& fileName);

// The system's words for an error number (errno), for the messages of the
// start and of the input recorder.
std::string SystemReason(int error);

// Makes sure the user folder holds "Options_Game.ini" (a copy of the
// installation's file when the folder or the file is missing) and loads it
// into the settings. userFolder and gameFolder end with "\". A folder that
// can't be made or a copy that can't be written is fatal, with the folder or
// file and the system's reason ("CreateDirectory(<folder>) -> CANNOT MAKE THE
// FOLDER: <reason>").
void PrepareUserSettings(TIniFile& settings, const std::string& userFolder, const std::string& gameFolder);

// Copies one key's whole value from the installation's file into the user's
// settings (the section and the key are added when missing; an absent key
// copies as an empty value).
void CopyInstallDefault(TIniFile& settings, TIniFile& install, const std::string& section, const std::string& key);
// Resets every measured loading amount from the installation's
// "Options_Game.ini" and saves the user's settings.
void CopyInstallDefaults(TIniFile& settings, const std::string& gameFolder);

// The interface's virtual size for a screen: screens narrower than 1500 or
// lower than 1050 are drawn at a larger virtual size and scaled down.
struct TVirtualSize {
    int32_t Width = 0;
    int32_t Height = 0;
    float ScaleX = 1; // virtual pixels per screen pixel
    float ScaleY = 1;
};
TVirtualSize ComputeVirtualSize(int32_t screenWidth, int32_t screenHeight);

// One line on stderr for a setting of the user's file that the game can't
// use: the key and its value as written, what it may be, and what is used
// in its place. A key's value is told once, however often it is read.
void ReportIgnoredSetting(const std::string& key, const std::string& value, const std::string& allowed,
                          const std::string& used);

// A whole number as a settings file writes one: an optional "-" and up to
// nine digits, blanks around them allowed. False for anything else ("abc",
// "12a", "1.5", ""), where the lenient reader would find some number.
bool ParseSettingNumber(const std::string& text, int32_t& value);
// A Yes/No setting of the current section: a missing or empty key is the
// default; "Yes" or "True" (any letter case, or any word the reader takes
// for them) is true, "No" or "False" false; any other value reads as false
// and is told on stderr.
bool ReadSettingBool(TIniFile& settings, const std::string& key, bool defaultValue);

// The "Global_Language" value of the current section, as written. A key
// that is there but names no language of the table is told on stderr (the
// game then keeps Russian rules with an empty code and suffix).
std::string ReadLanguageSetting(TIniFile& settings);

// The screen size of the "ScreenResolution" setting (its two items): a
// missing key or 0 in either item is the desktop's size. So is a value that
// is not two numbers (an empty one included) and a size the windows are not
// laid out for: a width below 800 or a height below 600, or a side above
// `largestSide` (the longest side the device draws; 0 when not known);
// these are told on stderr with the value as written.
struct TScreenSize {
    int32_t Width = 0;
    int32_t Height = 0;
};
TScreenSize ChooseScreenSize(TIniFile& settings, const TScreenSize& desktop, int32_t largestSide);

// The shadow map size of the "Render_ShadowsResolution" setting: 1, 2, 3
// name 1024, 2048, 4096; those sizes stand for themselves; anything else
// (0 and missing included) is 2048.
int32_t ShadowMapSize(int32_t setting);

// The render presets of the settings' current section, read before the
// renderer exists: the shadow map side of both scenes
// ("Render_ShadowsResolution", into RenderSettings and ArenaSettings), the
// device's multisampling ("Render_AntiAliasing") and the plants' alpha to
// coverage ("Render_ATOC").
void ReadRenderPresets(TIniFile& settings);

// The steps of the shut-down after the message loop, in the order they run:
// the recorder's last block, the telemetry log, then the renderer. Each
// starts as nothing done. Filled by GameShutdownSteps (app/MainProgram.cpp).
#define SHUTDOWN_STEPS_ENTRIES(X)                                                                              \
    X(void, FlushRecorder, ())                                                                                 \
    X(bool, SaveLog, ())                                                                                       \
    X(void, FreeRenderer, ())
SCREEN_INTERFACE_RECORD(TShutdownSteps, SHUTDOWN_STEPS_ENTRIES)
void ShutDownInOrder(const TShutdownSteps& steps);
