/*
 * Runs the options window: reads the settings file into CurrentSettings, shows the values in the
 * controls and writes them back on apply. OptionTable drives reading, binding and saving, and its
 * row number is the option's index everywhere. CurrentSettings holds what is being edited and
 * AppliedSettings what is in force; the volume bars change the latter at once so that the player
 * hears the result. Apply collects the controls' values, saves them and copies current to applied,
 * while cancel loads the file again. OptionsScreen_Create must run before the controls can be
 * used, and OptionsScreen_Free undoes it.
 */
#include "screens/front/menus/Duskmarch_Options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "battle/rules/Battle_Rules.h"
#include "engine/sound/QX9_Sound.h"
#include "engine/files/QX9_System_Ini.h"
#include "model/Support.h"
#include "model/save/BetaLog.h"
#include "model/world/World_Tables.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Sprites.h"
#include "screens/front/Duskmarch_Loading.h"
#include "screens/front/menus/Duskmarch_MainMenu.h"
#include "screens/front/menus/Duskmarch_OptionsState.h"
#include "screens/front/menus/Duskmarch_SelectScenario.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/front/Duskmarch_Startup.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Sound.h"
#include "screens/map/Duskmarch_Map.h"

// Each row gives the name, the key in the settings file and the kind. The name forms the control
// names, such as "cb_HeroPath" and "c_HeroPath", and is also the caption's text key. Rows must
// stand in the order of the Option... indices, because loops pass a row number where those indices
// are expected. A null key means that nothing is read or saved.
const TOptionEntry OptionTable[OptionCount] = {
    {"HeroPath", "Game_HeroPath", OptionBoolean},
    {"SecondClickToPath", "Game_SecondClickToPath", OptionBoolean},
    {"DifficultyLevel", "Game_DifficultyLevel", OptionDifficulty},
    {"MusicVolume", "Music_MusicVolume", OptionVolume},
    {"VolumeEffects", "Music_VolumeEffects", OptionVolume},
    {"MusicCache", "Music_MusicCache", OptionBoolean},
    {"InterfaceSound", "Music_InterfaceSound", OptionBoolean},
    {"EventsSound", "Music_EventsSound", OptionBoolean},
    {"InterfaceAnimation", "Render_InterfaceAnimation", OptionBoolean},
    {"VolumetricFog", "Render_VolumetricFog", OptionBoolean},
    {"ReflectionsInWater", "Render_ReflectionsInWater", OptionBoolean},
    {"MSAA", "Render_MSAA", OptionBoolean},
    {"ATOC", "Render_ATOC", OptionBoolean},
    {"AO", "Render_AO", OptionBoolean},
    {"ArmorReflections", "Render_ArmorReflections", OptionBoolean},
    {"RSM", "Render_RSM", OptionBoolean},
    {"HDRRendering", "Render_HDRRendering", OptionBoolean},
    {"ShadowsResolution", "Render_ShadowsResolution", OptionShadows},
    {"TextureQuality", "Render_TextureQuality", OptionTexture},
    {"InterfaceSize", nullptr, OptionNotStored},
    {"AutoSave", "AutoSave", OptionBoolean},
    {"CascadeBattle", "CascadeBattle", OptionBoolean},
    {"UseTutorial", "UseTutorial", OptionBoolean},
    {"IndividualSort", "IndividualSort", OptionBoolean},
    {"TimeLiturgia", "TimeLiturgia", OptionBoolean},
    {"BattleGrid", "BattleGrid", OptionBoolean},
    {"ActionNum", "ActionNum", OptionBoolean},
};

// CurrentSettings, AppliedSettings and the bound check boxes live here; the remaining controls are
// in Controls below.
TOptionsState OptionsState;

namespace {

// The window's controls, bound once when it is built.
struct TOptionsControls {
    TGUI_ScrollBar* MusicBar = nullptr;
    TGUI_ScrollBar* EffectsBar = nullptr;
    // In these rows slot i holds the button whose Tag is i + 1, so slot 0 of Difficulty is level
    // 1. A control the layout lacks leaves its slot null.
    TGUI_Button* Difficulty[4] = {};
    TGUI_Button* Shadows[3] = {};
    TGUI_Button* Texture[3] = {};
    TGUI_Button* InterfaceSize[3] = {};
    TGUI_Button* Pages[3] = {};
    TGUI_Button* Yes = nullptr;
    TGUI_Button* No = nullptr;
    TGUI_StringList* Description = nullptr;
    TGUI_Label* Warning = nullptr;
};
TOptionsControls Controls;

// The options' window as this unit built it (the other screens hold it in
// Options_Window as a plain window).
TGUI_GraphicWindow* OptionsWindow()
{
    // Asked anew on each call, so it follows Options_Window and gives nullptr once that is cleared
    // or holds another kind of window.
    return dynamic_cast<TGUI_GraphicWindow*>(Options_Window);
}
// Kept outside the window handler because it must last from frame to frame; opening the window
// resets it.
bool OptionsHotkeyHeld = false;

struct TCaptionKey {
    const char* Label;
    const char* Key;
};
// Captions that stand for pages, button rows and the two closing buttons, and so have no row in
// OptionTable to take their text key from.
constexpr TCaptionKey FixedCaptions[] = {
    {"c_GameControl", "GameControl"},
    {"c_MusicControl", "MusicControl"},
    {"c_GraphicsControl", "GraphicsControl"},
    {"c_Page1", "OptionsPage1"},
    {"c_Page2", "OptionsPage2"},
    {"c_Page3", "OptionsPage3"},
    {"c_IS1", "InterfaceSize1"},
    {"c_IS2", "InterfaceSize2"},
    {"c_IS3", "InterfaceSize3"},
    {"c_DL1", "Level1s"},
    {"c_DL2", "Level2s"},
    {"c_DL3", "Level3s"},
    {"c_DL4", "Level4s"},
    {"c_SQ1", "ShadowsResolution1"},
    {"c_SQ2", "ShadowsResolution2"},
    {"c_SQ3", "ShadowsResolution3"},
    {"c_Yes", "shApply"},
    {"c_No", "shNo"},
};

// A sound index of 0 means that no sound is set, and nothing plays.
void PlayOptionsSound(int32_t sound)
{
    if (sound != 0)
        Sound_Play(sound, true, false);
}

// Gives nullptr when the window is missing or the control is of another type than T, so callers
// test the result before use.
template <typename T> T* Find(const std::string& name)
{
    return OptionsWindow() != nullptr ? dynamic_cast<T*>(OptionsWindow()->FindObject(name)) : nullptr;
}

bool IsVolume(int32_t item)
{
    return item == OptionMusicVolume || item == OptionVolumeEffects;
}

// Turns a bar position from 0 to 1 into a volume from 0 to 1000, rounded: 0.7504 becomes 750.
// Without a bar the caller's old value stays.
int32_t BarToVolume(const TGUI_ScrollBar* bar, int32_t fallback)
{
    if (bar == nullptr)
        return fallback;
    return std::clamp(static_cast<int32_t>(std::lround(bar->Position * 1000.0f)), 0, 1000);
}

// The globals an option item feeds.
void StoreGlobal(int32_t item, int32_t value)
{
    // Items without a case have no global here and live in the settings alone, so ReadSettings can
    // pass every item it reads.
    switch (item) {
    case OptionDifficultyLevel:
        OptionsDifficulty = value;
        break;
    case OptionMusicVolume:
        OptionsState.MusicVolume = value;
        break;
    case OptionVolumeEffects:
        OptionsState.VolumeEffects = value;
        break;
    case OptionAutoSave:
        AutoSave = value != 0 ? 1 : 0;
        break;
    case OptionCascadeBattle:
        AnimationWait = value != 0;
        break;
    case OptionUseTutorial:
        OptionsState.UseTutorial = value != 0 ? 1 : 0;
        break;
    case OptionIndividualSort:
        SetSortByUsability(value != 0 ? 1 : 0);
        break;
    case OptionTimeLiturgia:
        TimeLiturgia = value != 0 ? 1 : 0;
        break;
    default:
        break;
    }
}

// Holds button n (1-based) of a row and releases the others.
template <size_t N> void HoldOne(TGUI_Button* (&row)[N], int32_t n)
{
    // Null slots are skipped. An n outside the row, such as 0, releases all of its buttons.
    for (size_t i = 0; i < N; i++)
        if (row[i] != nullptr)
            ShowButtonHeld(*row[i], static_cast<int32_t>(i) + 1 == n);
}

// The counterpart of HoldOne: gives the 1-based number of the first held button, or 0 when none is
// held, which OptionsScreen_Apply takes as "keep the stored value".
template <size_t N> int32_t HeldIndex(TGUI_Button* (&row)[N])
{
    for (size_t i = 0; i < N; i++)
        if (row[i] != nullptr && row[i]->Held != 0)
            return static_cast<int32_t>(i) + 1;
    return 0;
}

// Puts a value into its check box or volume bar. Before BindControls has run there is nothing to
// show it in and the call has no effect. A volume of 750 sets the bar to 0.75.
void ShowValue(int32_t item, int32_t value)
{
    if (TGUI_CheckBox* box = OptionsState.ItemControls[item].Box)
        box->Checked = value != 0 ? 1 : 0;
    if (item == OptionMusicVolume && Controls.MusicBar != nullptr)
        Controls.MusicBar->SetPosition(static_cast<float>(value) / 1000.0f);
    if (item == OptionVolumeEffects && Controls.EffectsBar != nullptr)
        Controls.EffectsBar->SetPosition(static_cast<float>(value) / 1000.0f);
}

void OnDifficulty(TGUI_Object* object)
{
    OptionsScreen_SetDifficulty(object->Tag);
}

void OnShadows(TGUI_Object* object)
{
    // The choice goes into CurrentSettings alone; it reaches the file and AppliedSettings with
    // OptionsScreen_Apply.
    HoldOne(Controls.Shadows, object->Tag);
    OptionsState.CurrentSettings.Values[OptionShadowsResolution] = QualityButtonValue(object->Tag);
}

void OnTexture(TGUI_Object* object)
{
    HoldOne(Controls.Texture, object->Tag);
    OptionsState.CurrentSettings.Values[OptionTextureQuality] = QualityButtonValue(object->Tag);
}

void OnInterfaceSize(TGUI_Object*)
{
    // No setting stands behind these: the largest stays chosen.
    HoldOne(Controls.InterfaceSize, 3);
}

void OnPage(TGUI_Object* object)
{
    OptionsScreen_ShowPage(object->Tag);
}

void OnVolumeBar(TGUI_Object* object)
{
    auto* bar = static_cast<TGUI_ScrollBar*>(object);
    // This handler is bound to the two volume bars and no others, so a bar that is not the music
    // bar is the effects bar.
    const int32_t item = bar == Controls.MusicBar ? OptionMusicVolume : OptionVolumeEffects;
    // Written to AppliedSettings, which ApplyVolumeSettings reads, so the change is heard while
    // dragging. CurrentSettings follows in OptionsScreen_Apply, and a cancel overwrites this
    // value.
    OptionsState.AppliedSettings.Values[item] = BarToVolume(bar, OptionsState.AppliedSettings.Values[item]);
    ApplyVolumeSettings();
}

// Looks up the layout's controls and attaches the handlers. It runs on creation and again on each
// OptionsScreen_LoadSettings, so it must stay repeatable; it leaves Description and Warning alone,
// as these are made in code.
void BindControls()
{
    TGUI_GraphicWindow* w = OptionsWindow();
    if (w == nullptr)
        return;
    for (int32_t i = 0; i < OptionCount; i++) {
        TOptionControl& pair = OptionsState.ItemControls[i];
        pair.Box = OptionTable[i].Kind == OptionBoolean ? Find<TGUI_CheckBox>(std::string("cb_") + OptionTable[i].Name)
                                                        : nullptr;
        // The Tag carries the option's index, so a control can be traced back to its row in
        // OptionTable.
        if (pair.Box != nullptr)
            pair.Box->Tag = i;
        pair.Caption = w->FindObject(std::string("c_") + OptionTable[i].Name);
        if (pair.Caption != nullptr)
            pair.Caption->Tag = i;
    }
    Controls.MusicBar = Find<TGUI_ScrollBar>("sb_BarMusic");
    Controls.EffectsBar = Find<TGUI_ScrollBar>("sb_BarEffects");
    for (TGUI_ScrollBar* bar : {Controls.MusicBar, Controls.EffectsBar})
        if (bar != nullptr)
            bar->OnClick = OnVolumeBar;
    // Finds the buttons by prefix and number, "b_DL1" to "b_DL4" for the difficulty, and takes the
    // count from the array. The Tag set here is the 1-based number that the row's handler
    // receives.
    auto bindRow = [&](auto& row, const char* prefix, TGUI_Handler handler) {
        for (size_t i = 0; i < std::size(row); i++) {
            row[i] = Find<TGUI_Button>(prefix + std::to_string(i + 1));
            if (row[i] != nullptr) {
                row[i]->Tag = static_cast<int32_t>(i) + 1;
                row[i]->OnMouseDown = handler;
            }
        }
    };
    bindRow(Controls.Difficulty, "b_DL", OnDifficulty);
    bindRow(Controls.Shadows, "b_SQ", OnShadows);
    bindRow(Controls.Texture, "b_TQ", OnTexture);
    bindRow(Controls.InterfaceSize, "b_IS", OnInterfaceSize);
    bindRow(Controls.Pages, "b_Page", OnPage);
    Controls.Yes = Find<TGUI_Button>("b_Yes");
    Controls.No = Find<TGUI_Button>("b_No");
    if (Controls.Yes != nullptr)
        Controls.Yes->OnClick = OptionsScreen_Apply;
    if (Controls.No != nullptr)
        Controls.No->OnClick = OptionsScreen_Cancel;
}

void SetCaptions()
{
    if (TextsIni == nullptr || OptionsWindow() == nullptr)
        return;
    const TTextSection texts = InterfaceTexts();
    // The option's name serves both as the label's name after "c_" and as the text key.
    for (const TOptionEntry& entry : OptionTable)
        SetWindowLabelText(*OptionsWindow(), std::string("c_") + entry.Name, texts(entry.Name));
    for (const TCaptionKey& caption : FixedCaptions)
        SetWindowLabelText(*OptionsWindow(), caption.Label, texts(caption.Key));
}

} // namespace

// Button 1 stands for 1024, 2 for 2048 and 3 for 4096; any other number gives 1024.
int32_t QualityButtonValue(int32_t button)
{
    return button == 3 ? 4096 : button == 2 ? 2048 : 1024;
}

int32_t ShadowsButtonFor(int32_t value)
{
    // The stored value goes through ShadowMapSize first, since the file may hold a short form (1,
    // 2 or 3) as well as a size. A result other than 4096 or 1024 selects the middle button.
    const int32_t size = ShadowMapSize(value);
    return size == 4096 ? 3 : size == 1024 ? 1 : 2;
}

int32_t TextureButtonFor(int32_t value)
{
    // Values between the steps fall to the first button: 3000 gives 1, not 2.
    return value == 4096 ? 3 : value == 2048 ? 2 : 1;
}

// Reads one setting from the section selected in ini and brings it into the range of its kind. The
// caller must select the section first.
int32_t ReadOptionValue(TIniFile& ini, const TOptionEntry& entry)
{
    if (entry.Key == nullptr)
        return 0;
    // A hand-edited value the game can't use gives way to a sane one, and
    // the player learns which. A value that is no number at all counts as
    // the key's default, and is told whatever that gives.
    const std::string text = ini.ReadString(entry.Key, -1);
    // number() sets this and sane() reads it, so number() has to be called first in each case
    // below.
    bool written = true;
    auto number = [&](int32_t fallback) {
        int32_t value = fallback;
        // An empty text passes as written, so a missing key takes the default without a report.
        written = text.empty() || ParseSettingNumber(text, value);
        return value;
    };
    auto sane = [&](int32_t value, int32_t used, const char* allowed) {
        // Reports when the text was no number or the value had to be changed: a volume of 1500 is
        // used as 1000 and reported, while 700 passes silently.
        if (!written || value != used)
            ReportIgnoredSetting(entry.Key, text, allowed, std::to_string(used));
        return used;
    };
    switch (entry.Kind) {
    case OptionBoolean:
        return ReadSettingBool(ini, entry.Key, false) ? 1 : 0;
    case OptionDifficulty: {
        const int32_t v = number(2);
        return sane(v, v >= 1 && v <= 4 ? v : 2, "1 to 4");
    }
    case OptionVolume: {
        // A hand-edited file never drives the mixer past full scale.
        const int32_t v = number(0);
        return sane(v, std::clamp(v, 0, 1000), "0 to 1000");
    }
    case OptionShadows: {
        const int32_t v = number(2048);
        switch (v) {
        case 1:
        case 2:
        case 3:
        case 1024:
        case 2048:
        case 4096:
            // The short forms 1, 2 and 3 are returned unchanged; ShadowsButtonFor turns them into
            // a button later.
            return sane(v, v, "1, 2, 3, 1024, 2048 or 4096");
        case 0: // the start's own default
            return 2048;
        default:
            return sane(v, 2048, "1, 2, 3, 1024, 2048 or 4096");
        }
    }
    case OptionTexture: {
        const int32_t v = number(1024);
        // Sizes between the buttons' steps are accepted here, so 300 stays 300 until
        // OptionsScreen_LoadSettings fits it to a button.
        return sane(v, v >= 256 && v <= 4096 ? v : 1024, "256 to 4096");
    }
    default:
        return 0;
    }
}

// Fills CurrentSettings and the globals from the file. It works without a window, because
// ShowValue skips controls that are not bound. Without a settings file the values stay as they
// were.
void ReadSettings()
{
    if (GameOptions == nullptr)
        return;
    for (int32_t i = 0; i < OptionCount; i++) {
        if (i == OptionInterfaceSize)
            continue;
        // Selected again for every item, since ReadOptionValue reads from whatever section is
        // current.
        GameOptions->SelectSection("Main");
        const int32_t value = ReadOptionValue(*GameOptions, OptionTable[i]);
        OptionsState.CurrentSettings.Values[i] = value;
        StoreGlobal(i, value);
        ShowValue(i, value);
    }
}

void OptionsScreen_LoadSettings()
{
    ReadSettings();
    if (OptionsWindow() != nullptr) {
        BindControls();
        // Shown again after binding: ReadSettings may have run before the controls were bound, or
        // returned early without a settings file.
        for (int32_t i = 0; i < OptionCount; i++)
            ShowValue(i, OptionsState.CurrentSettings.Values[i]);
        OptionsScreen_SetDifficulty(OptionsDifficulty);
        const int32_t shadows = ShadowsButtonFor(OptionsState.CurrentSettings.Values[OptionShadowsResolution]);
        const int32_t texture = TextureButtonFor(OptionsState.CurrentSettings.Values[OptionTextureQuality]);
        HoldOne(Controls.Shadows, shadows);
        HoldOne(Controls.Texture, texture);
        // Shown, the quality settings are what their buttons stand for.
        OptionsState.CurrentSettings.Values[OptionShadowsResolution] = QualityButtonValue(shadows);
        // A stored 300 selects button 1 and becomes 1024 here, so the setting and the held button
        // agree.
        OptionsState.CurrentSettings.Values[OptionTextureQuality] = QualityButtonValue(texture);
    }
    // Copied last, after the quality values have been fitted, so both sets start out equal and the
    // volumes below come from the fresh values.
    OptionsState.AppliedSettings = OptionsState.CurrentSettings;
    ApplyVolumeSettings();
}

void ApplyVolumeSettings()
{
    ApplySoundVolumes(OptionsState.AppliedSettings.Values[OptionMusicVolume],
                      OptionsState.AppliedSettings.Values[OptionVolumeEffects]);
}

// Holds the level's button, shows its description and passes the level to SetDifficulty. It
// changes the level being edited; GameDifficulty is set in OptionsScreen_Apply.
void OptionsScreen_SetDifficulty(int32_t level)
{
    HoldOne(Controls.Difficulty, level);
    if (TGUI_StringList* list = Controls.Description) {
        list->Clear();
        // Guards the index into DifficultyTexts, which is used with levels 1 to 4. For another
        // level the list stays empty.
        if (level >= 1 && level <= 4 && TextsIni != nullptr)
            list->AddText(InterfaceTexts()(DifficultyTexts[level]), FontSlots[2], -1, 2, 0xFF000000u, -1000);
    }
    SetDifficulty(level);
    // Taken from OptionsDifficulty after the call instead of from level, so the setting matches
    // the global.
    OptionsState.CurrentSettings.Values[OptionDifficultyLevel] = OptionsDifficulty;
}

void OptionsScreen_ShowPage(int32_t page)
{
    // Pages count from 1; another number leaves the shown page as it is.
    if (OptionsWindow() == nullptr || page < 1 || page > 3)
        return;
    HoldOne(Controls.Pages, page);
    OptionsWindow()->SetVariable("Menu.Page", std::to_string(page), true);
    OptionsWindow()->Arrange();
    // The difficulty's description belongs to the game page.
    if (Controls.Description != nullptr)
        Controls.Description->Visible = page == 1 ? 1 : 0;
    // Hidden buttons keep no held look of another page.
    HoldOne(Controls.InterfaceSize, 3);
}

void OptionsScreen_Apply(TGUI_Object*)
{
    if (GameOptions != nullptr) {
        for (int32_t i = 0; i < OptionCount; i++) {
            const TOptionEntry& entry = OptionTable[i];
            if (entry.Key == nullptr)
                continue;
            // The stored value is the fallback; the controls' own state replaces it wherever there
            // is a control to ask.
            int32_t value = OptionsState.CurrentSettings.Values[i];
            // The check boxes have no handler here that updates CurrentSettings, so their state is
            // collected now.
            if (entry.Kind == OptionBoolean && OptionsState.ItemControls[i].Box != nullptr)
                value = OptionsState.ItemControls[i].Box->Checked != 0 ? 1 : 0;
            else if (i == OptionDifficultyLevel)
                value = OptionsDifficulty;
            else if (i == OptionMusicVolume)
                value = BarToVolume(Controls.MusicBar, value);
            else if (i == OptionVolumeEffects)
                value = BarToVolume(Controls.EffectsBar, value);
            else if (i == OptionShadowsResolution && HeldIndex(Controls.Shadows) != 0)
                value = QualityButtonValue(HeldIndex(Controls.Shadows));
            else if (i == OptionTextureQuality && HeldIndex(Controls.Texture) != 0)
                value = QualityButtonValue(HeldIndex(Controls.Texture));
            GameOptions->SelectSection("Main");
            // Booleans are written as such, volumes as floats and the rest as integers.
            if (entry.Kind == OptionBoolean)
                GameOptions->WriteBool(entry.Key, value != 0, -1);
            else if (IsVolume(i))
                GameOptions->WriteFloat(entry.Key, static_cast<float>(value), -1);
            else
                GameOptions->WriteInteger(entry.Key, value, -1);
            OptionsState.CurrentSettings.Values[i] = value;
            // Relies on the index order: the options from OptionAutoSave on may feed a global, and
            // before it just the volumes and the difficulty do. The difficulty is left out because
            // its value was taken from its global.
            if (i >= OptionAutoSave || IsVolume(i))
                StoreGlobal(i, value);
        }
        // A failed save is only logged; the new settings still take effect for this run.
        if (!GameOptions->Save())
            std::fprintf(stderr, "Options: the settings file could not be written\n");
    }
    // From here on the edited values are the ones in force. This must precede ApplyVolumeSettings,
    // which reads AppliedSettings.
    OptionsState.AppliedSettings = OptionsState.CurrentSettings;
    GameDifficulty = OptionsDifficulty;
    ApplyVolumeSettings();
    RequestScreenClose(Options_Window);
    SetMapFrozen(false);
}

void OptionsScreen_Cancel(TGUI_Object*)
{
    // Reading the file again replaces edited values and the volumes tried out on the bars, before
    // the window is asked to close.
    OptionsScreen_LoadSettings();
    RequestScreenClose(Options_Window);
    SetMapFrozen(false);
}

void OptionsScreen_Create()
{
    // Until the file is read: the values a first start has.
    OptionsDifficulty = 2;
    OptionsState.CurrentSettings.Values[OptionShadowsResolution] = 2048;
    OptionsState.CurrentSettings.Values[OptionTextureQuality] = 1024;
    AnimationWait = false;
    OptionsState.UseTutorial = 1;
    AutoSave = 0;

    // Cleared before the new window is built, so no pointer to a control of an earlier window
    // remains.
    Controls = {};
    std::fill(std::begin(OptionsState.ItemControls), std::end(OptionsState.ItemControls), TOptionControl{});
    Options_Window = CreateScreenWindow("Options", OptionsScreen_WindowHandler);
    BindControls();
    SetCaptions();
    const T3D_Sprite* area =
        MainRender != nullptr ? MainRender->Sprite_Get(OptionsWindow()->FindSprite("s_LevelText")) : nullptr;
    if (area != nullptr && !area->Vertices.empty()) {
        auto* list = new TGUI_StringList(MainRender, 100);
        // Fits the description into the sprite's area with 4 units free on each side: a left edge
        // of 100 and a width of 300 give X 104 and width 292.
        list->X = static_cast<int32_t>(std::lround(area->Vertices[0].X)) + 4;
        list->Y = static_cast<int32_t>(std::lround(area->Vertices[0].Y));
        list->Width = static_cast<int32_t>(std::lround(area->Width)) - 8;
        list->SetHeight(static_cast<int32_t>(std::lround(area->Height)));
        list->MarginX = 8;
        list->MarginY = 10;
        // Hidden until OptionsScreen_ShowPage below makes it visible for page 1.
        list->Visible = 0;
        OptionsWindow()->AddObject(list, "l_LevelText", 0);
        // Kept so that OptionsScreen_SetDifficulty can fill the list and OptionsScreen_Free can
        // delete it.
        Controls.Description = list;
    }
    if (Controls.Yes != nullptr) {
        // Room for a warning under "apply"; nothing writes it.
        auto* label = new TGUI_Label(MainRender);
        label->SetFont(FontSlots[2]);
        label->SetColor(0xFFFF0000u);
        label->Align = 2;
        label->X = GUIVirtualSize.Width / 2;
        label->Y = Controls.Yes->Y + 50;
        OptionsWindow()->AddObject(label, "c_Warning", 0);
        Controls.Warning = label;
    }
    // Must follow the creation of the description list, which these two calls show and then fill.
    OptionsScreen_ShowPage(1);
    OptionsScreen_LoadSettings();
}

void OptionsScreen_WindowHandler(int32_t state, TGUI_Window* window)
{
    switch (state) {
    case GUI_STATE_OPEN:
        SetCursorKind(TCursorKind::Normal);
        OptionsHotkeyHeld = false;
        BetaLogWriteWindowEvent(window->Name, GUI_STATE_OPEN);
        PlayOptionsSound(ScreenSounds().WindowMAppear);
        break;
    case GUI_STATE_ACTIVE: {
        TScreenHotkeys keys;
        keys.DefaultKey = 32;
        keys.DefaultButton = Controls.Yes;
        keys.CancelButton = Controls.No;
        // Passed by address so that the held state carries over to the next frame.
        keys.Held = &OptionsHotkeyHeld;
        RunScreenActiveFrame(*window, nullptr, &keys);
        break;
    }
    case GUI_STATE_INACTIVE:
        window->Draw();
        break;
    case GUI_STATE_CLOSE:
        BetaLogWriteWindowEvent(window->Name, GUI_STATE_CLOSE);
        // Apply and cancel both settle AppliedSettings before they request the close, so the log
        // gets the values in force.
        BetaLogWriteSettings(OptionsDifficulty, OptionsState.AppliedSettings.Values[OptionMusicVolume],
                             OptionsState.AppliedSettings.Values[OptionVolumeEffects]);
        PlayOptionsSound(ScreenSounds().WindowMDisappear);
        break;
    case GUI_STATE_DESTROY:
        // Clears Options_Window and the control pointers too, so the screen can be created again
        // afterwards.
        OptionsScreen_Free();
        break;
    default:
        break;
    }
}

void OptionsScreen_Free()
{
    // The objects added in code belong to the screen, not to the window.
    for (TGUI_Object* object :
         {static_cast<TGUI_Object*>(Controls.Description), static_cast<TGUI_Object*>(Controls.Warning)}) {
        if (object == nullptr)
            continue;
        // Taken out of the window before the delete, so the window keeps no pointer to a freed
        // object.
        if (OptionsWindow() != nullptr)
            OptionsWindow()->RemoveObject(object);
        delete object;
    }
    Controls = {};
    std::fill(std::begin(OptionsState.ItemControls), std::end(OptionsState.ItemControls), TOptionControl{});
    // Cleared after the loop, because OptionsWindow() looks through this pointer to remove the
    // objects.
    Options_Window = nullptr;
    OptionsState.CurrentSettings = {};
    OptionsState.AppliedSettings = {};
    OptionsHotkeyHeld = false;
}
