/*
 * Holds what the game's screens share: cursor, music and language settings, random backgrounds,
 * localized texts, the life of a window from its description file to its frames, name and time
 * formatting, and small queries on armies and hire slots. Most settings sit in KitState, which the
 * setters here write and GlobalFrameTick reads back for the cursor and music. A screen is built by
 * CreateScreenWindow or CreateYesOnlyWindow, opened and closed through posted states, and drawn by
 * RunScreenActiveFrame, which presents the frame before it looks at the hotkeys. Text lookups go
 * through TTextSection, which leaves the ini's selected section as it found it.
 * Duskmarch_Base_Finalization empties the shared lists at the end.
 */
#include "screens/kit/Duskmarch_Base.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/QX9_System.h"
#include "engine/sound/QX9_Sound.h"
#include "model/Support.h"
#include "model/save/BetaLog.h"
#include "model/save/SavedGame.h"
#include "model/tables/BonusType.h"
#include "model/world/World_Access.h"
#include "model/world/World_Tables.h"
#include "platform/os/OS.h"
#include "render/QX9_Particles.h"
#include "render/QX9_Render_Scenes.h"
#include "render/QX9_Render_Sprites.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/resources/QX9_Render_Fonts.h"
#include "render/resources/QX9_Render_Textures.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/kit/Duskmarch_Base_Sound.h"
#include "screens/kit/Duskmarch_KitState.h"
#include "screens/kit/Duskmarch_SharedTables.h"

TKitState KitState;

// Indexed by cursor kind, so the row order must follow TCursorKind. The extra row makes the
// indices run from 0 to CursorKindCount inclusive, the range GlobalFrameTick accepts; row 0 has no
// file.
const TCursorFile CursorFiles[CursorKindCount + 1] = {
    {"", 0, 0},
    {"Cursors\\Cursor.tga", 0, 0},
    {"Cursors\\Loading.tga", -10, -17},
    {"Cursors\\Cursor_battle.tga", -17, -18},
    {"Cursors\\Cursor_action.tga", 0, 0},
    {"Cursors\\Cursor_enter.tga", -17, -15},
    {"Cursors\\Cursor_move.tga", 0, 0},
    {"Cursors\\Inspect.tga", 0, 0},
    {"Cursors\\Cursor_stop.tga", 0, 0},
};
// Entries carry their meaning in the sign: a positive one is an army index, a negative one is a
// building whose garrison is meant (-7 is building 7), and 0 is no encounter.
std::vector<int32_t> EncounterList;

// Each name serves twice in LoadRandomBackground: as the picture's file name and as the folder and
// file name of its particle effect. A new entry needs BackgroundCount raised with it.
const char* const BackgroundNames[BackgroundCount] = {
    "altar",       "altar_night", "castle",       "castle_night", "harbor",       "harbor_night", "house",
    "house_night", "market",      "market_night", "rhuins",       "rhuins_night", "town_night",   "village"};

void SetCursorKind(TCursorKind kind)
{
    KitState.CursorKind = kind;
}

TCursorKind CurrentCursorKind()
{
    return KitState.CursorKind;
}

// The kind is used as an index unchecked, so the caller must keep it within 0 to CursorKindCount.
void SetCursorKindSprite(int32_t kind, int32_t sprite)
{
    KitState.CursorSprites[kind] = sprite;
}

int32_t CursorKindSprite(int32_t kind)
{
    return KitState.CursorSprites[kind];
}

void SetLanguageName(const std::string& name)
{
    KitState.LanguageName = name;
}

const std::string& LanguageName()
{
    return KitState.LanguageName;
}

void SetMusicEnabled(uint8_t enabled)
{
    KitState.MusicEnabled = enabled;
}

uint8_t MusicEnabled()
{
    return KitState.MusicEnabled;
}

void OpenMenuMusic(const std::string& file, int32_t group)
{
    Sound_OpenStream(file, KitState.MenuMusic, group);
}

void OpenCreditsMusic(const std::string& file, int32_t group)
{
    Sound_OpenStream(file, KitState.CreditsMusic, group);
}

int32_t MenuMusic()
{
    return KitState.MenuMusic;
}

int32_t CreditsMusic()
{
    return KitState.CreditsMusic;
}

void ForgetCurrentMusic()
{
    KitState.CurrentMusic = 0;
}

// The time is on the clock of GetFrameTime, since GlobalFrameTick compares the two; a time already
// past makes the next tick with music enabled pick a new track.
void SetNextMusicChange(int32_t time)
{
    KitState.NextMusicChange = time;
}

void SetSortByUsability(uint8_t on)
{
    KitState.SortByUsability = on;
}

namespace {

// Stays -1 until the first picture is chosen, which lets the first draw take any of them.
int32_t LastBackground = -1;

} // namespace

// The processor's own time source wins when there is one, so times stored by the screens and times
// read here must both come from this function to be comparable.
int32_t GetFrameTime(bool fresh)
{
    const TGUI_Processor* processor = GUI_Input.Processor;
    int32_t now = 0;
    if (processor != nullptr && processor->TimeSource != nullptr)
        now = processor->TimeSource(fresh);
    else
        now = GetTimeMs(fresh);
    return now;
}

// Tries the key with each language form appended, the current language first and the English
// spellings last: "Title" may be found as "Title_Eng". A key that exists but holds an empty text
// does not end the search. Reads from the section selected now, and gives an empty text when no
// form has one.
std::u16string GetLocalizedText(TIniFile& texts, const std::string& key)
{
    const std::string forms[] = {KitState.LanguageName, LanguageCode, LanguageSuffix, "Eng", "eng", "_Eng", "ENG"};
    for (const std::string& form : forms) {
        // An empty form would read the bare key, which no language owns.
        if (form.empty() || !texts.KeyExists(key + form))
            continue;
        std::u16string text = texts.ReadWideString(key + form, -1);
        if (!text.empty())
            return text;
    }
    return {};
}

namespace {

// What read gives in the named section (or fallback without it), the ini's
// cursor put back where it was.
template <typename T, typename F>
T ReadInSection(TIniFile& texts, const std::string& section, T fallback, F read)
{
    // Lookups may be nested in a caller's own walk through the ini, so the selected section must
    // survive them.
    const int32_t kept = texts.CurrentSection;
    T value = texts.SelectSection(section) ? read(texts) : std::move(fallback);
    // A negative index stands for no selected section, so it is written back directly instead of
    // being selected.
    if (kept >= 0)
        texts.SelectSectionIndex(kept);
    else
        texts.CurrentSection = kept;
    return value;
}

} // namespace

std::u16string GetLocalizedText(TIniFile& texts, const std::string& section, const std::string& key)
{
    return ReadInSection(texts, section, std::u16string(),
                         [&](TIniFile& ini) { return GetLocalizedText(ini, key); });
}

// Compares names one by one instead of selecting the section, so the ini's cursor does not move.
// The comparison is case-sensitive.
bool TTextSection::Found() const
{
    if (Texts == nullptr)
        return false;
    for (int32_t i = 0; i < Texts->SectionCount(); i++)
        if (Texts->SectionName(i) == Section)
            return true;
    return false;
}

// Localized lookup: the language forms are appended to the key, unlike in Read and ReadWide, which
// take the key exactly as given. Without an ini the text is empty.
std::u16string TTextSection::operator()(const std::string& key) const
{
    return Texts != nullptr ? GetLocalizedText(*Texts, Section, key) : std::u16string();
}

// The fallback also replaces a text that exists but is empty, because the lookup does not tell the
// two apart.
std::u16string TTextSection::Or(const std::string& key, std::u16string_view fallback) const
{
    std::u16string text = (*this)(key);
    return text.empty() ? std::u16string(fallback) : text;
}

std::u16string TTextSection::ReadWide(const std::string& key, int32_t index) const
{
    if (Texts == nullptr)
        return {};
    return ReadInSection(*Texts, Section, std::u16string(),
                         [&](TIniFile& ini) { return ini.ReadWideString(key, index); });
}

std::string TTextSection::Read(const std::string& key, int32_t index) const
{
    if (Texts == nullptr)
        return {};
    return ReadInSection(*Texts, Section, std::string(), [&](TIniFile& ini) { return ini.ReadString(key, index); });
}

TTextSection InterfaceTexts()
{
    return TTextSection(TextsIni, "Texts");
}

TTextSection InterfaceHints()
{
    return TTextSection(TextsIni, "Hints");
}

// Without a valid previous picture all fourteen are drawn from. Otherwise the draw skips the
// previous one by moving the results from it upwards by one: with previous 5, a draw of 4 stays 4,
// 5 becomes 6 and 12 becomes 13.
int32_t ChooseBackground(int32_t previous)
{
    if (previous < 0 || previous >= BackgroundCount)
        return RandomInt(BackgroundCount);
    // One draw among the other thirteen: never the same picture twice running.
    const int32_t n = RandomInt(BackgroundCount - 1);
    return n >= previous ? n + 1 : n;
}

// Returns the new texture for the caller to keep and hand back as oldTexture next time, or -1
// without a renderer or picture file. The old texture is freed before the new file is looked for,
// so the caller must replace its handle even when -1 comes back.
int32_t LoadRandomBackground(TGUI_GraphicWindow& window, int32_t oldTexture)
{
    T3D_Render* render = window.Render;
    const int32_t chosen = ChooseBackground(LastBackground);
    LastBackground = chosen;
    if (oldTexture > 0 && render != nullptr)
        render->Texture_Free(oldTexture, 1);
    const std::string file = InterfaceFolder + "Common\\Images\\" + BackgroundNames[chosen] + ".dds";
    if (render == nullptr || !FileExistsMask(file))
        return -1;
    const int32_t texture = render->Texture_Load(file);
    KitState.BackgroundSprite = window.FindSprite("s_Background");
    if (T3D_Sprite* sprite = render->Sprite_Get(KitState.BackgroundSprite))
        sprite->SetStageTexture(texture, 0, 1);
    // The effect lies in a folder named after the picture, for instance "castle\\castle.psi"
    // beside "castle.dds". Pictures without one are allowed.
    const std::string effect =
        InterfaceFolder + "Common\\Images\\" + BackgroundNames[chosen] + "\\" + BackgroundNames[chosen] + ".psi";
    if (FileExistsMask(effect)) {
        FreeParticleEffect(KitState.BackgroundEffect);
        LoadParticleEffect(effect, InterfaceShadersFolder + "Sprite_VS.bin", InterfaceShadersFolder + "Sprite_PS.bin",
                           GUIVirtualSize.TargetName, KitState.BackgroundEffect);
        // Started in the past, so the particles are spread when the window opens.
        const TPictureEffectFrame frame = PictureEffectFrame(KitState.BackgroundSprite);
        StartParticleEffect(KitState.BackgroundEffect, GetFrameTime(false) - 3000, frame.X, frame.Y);
    }
    return texture;
}

// The picture goes first so that the particles lie over it. The frame is worked out anew on each
// call, so the effect follows the sprite's present width.
void DrawBackground()
{
    DrawSpriteAt(KitState.BackgroundSprite, 0, 0, 255);
    const TGUI_Processor* processor = GUI_Input.Processor;
    if (KitState.BackgroundEffect.Running == 0 || processor == nullptr || processor->ActiveWindow == nullptr ||
        processor->Render == nullptr)
        return;
    const TPictureEffectFrame frame = PictureEffectFrame(KitState.BackgroundSprite);
    UpdateParticleEffect(KitState.BackgroundEffect, processor->ActiveWindow->DrawScene, GetFrameTime(false), frame.X,
                         frame.Y, frame.Scale, false);
}

// Fits an effect to a picture on the basis of a width of 1280. The centre is divided by the scale
// because the position is given in the effect's unscaled units: a sprite 1920 wide gives scale
// 1.5, and on a virtual screen of 1920 by 1080 the centre is 640, 360. A missing or zero-width
// sprite keeps the frame's default scale.
TPictureEffectFrame PictureEffectFrame(int32_t pictureSprite)
{
    TPictureEffectFrame frame;
    const T3D_Sprite* sprite = MainRender != nullptr ? MainRender->Sprite_Get(pictureSprite) : nullptr;
    if (sprite != nullptr && sprite->Width > 0)
        frame.Scale = sprite->Width / 1280.0f;
    frame.X = GUIVirtualSize.Width / 2.0f / frame.Scale;
    frame.Y = GUIVirtualSize.Height / 2.0f / frame.Scale;
    return frame;
}

void FreeBackgroundEffect()
{
    FreeParticleEffect(KitState.BackgroundEffect);
}

// Draws into the active window's scene, so without an active window nothing is drawn.
void DrawSpriteAt(int32_t sprite, int32_t x, int32_t y, int32_t alpha)
{
    const TGUI_Processor* processor = GUI_Input.Processor;
    if (processor == nullptr || processor->ActiveWindow == nullptr || processor->Render == nullptr)
        return;
    processor->Render->Sprite_Draw(processor->ActiveWindow->DrawScene, sprite, x, y, alpha);
}

// Takes the caller's handle by reference and sets it to -1 even when the renderer is already gone,
// so a second call with the same variable does nothing.
void FreeSprite(int32_t& sprite)
{
    if (MainRender != nullptr && sprite >= 0)
        MainRender->Sprite_Free(sprite);
    sprite = -1;
}

// Gives -1 when there is no renderer or file. Otherwise the caller holds the sprite and gives it
// up with FreeSprite.
int32_t LoadPictureSprite(const std::string& file)
{
    if (MainRender == nullptr || !FileExistsMask(file))
        return -1;
    const int32_t sprite = MainRender->Sprite_Add(1, 1);
    if (T3D_Sprite* s = MainRender->Sprite_Get(sprite))
        s->LoadTexture(file, 0);
    return sprite;
}

namespace {

const T3D_Sprite* LoadedSprite(int32_t sprite)
{
    return MainRender != nullptr && sprite >= 0 ? MainRender->Sprite_Get(sprite) : nullptr;
}

} // namespace

int32_t SpriteWidth(int32_t sprite)
{
    const T3D_Sprite* s = LoadedSprite(sprite);
    return s != nullptr ? static_cast<int32_t>(std::lround(s->Width)) : 0;
}

int32_t SpriteHeight(int32_t sprite)
{
    const T3D_Sprite* s = LoadedSprite(sprite);
    return s != nullptr ? static_cast<int32_t>(std::lround(s->Height)) : 0;
}

// Work that belongs to the frame and not to a particular screen: reaping the save writer, the
// cursor, music and the screenshot key.
void GlobalFrameTick()
{
    // A finished save writer is reaped (its thread joined) within one frame.
    if (SaveWriterState.load(std::memory_order_acquire) == 3)
        CloseSaveWriter();
    const TGUI_Processor* processor = GUI_Input.Processor;
    const int32_t kind = static_cast<int32_t>(KitState.CursorKind);
    if (processor != nullptr && processor->Render != nullptr && kind >= 0 && kind <= CursorKindCount) {
        // None is passed as sprite -1 without consulting the table, so its slot there does not
        // matter.
        const int32_t sprite = KitState.CursorKind == TCursorKind::None ? -1 : KitState.CursorSprites[kind];
        processor->Render->SetCursor(sprite, nullptr, nullptr, nullptr);
    }
    if (KitState.MusicEnabled != 0) {
        // The map's random music: the next track once the current one's time is up.
        if (GetFrameTime(false) >= KitState.NextMusicChange)
            PlayRandomMusic(mkMap, 0);
        Sound_Update();
    }
    // Taken on release, so holding the key down does not write a file in each frame.
    if (GUI_Keys[122].Released != 0)
        TakeScreenshot();
}

void UpdateAllHints()
{
    // Index, not iterator: a notice may append to the list while updating.
    for (size_t i = 0; i < KitState.HintList.size(); i++)
        KitState.HintList[i].Update();
}

// ---------------------------------------------------------------------------
// The screen pattern

namespace {

// Text as the description reader takes it: UTF-8 without NULs or control
// characters other than tab, CR and LF.
bool IsDescriptionText(const std::vector<uint8_t>& bytes)
{
    for (size_t i = 0; i < bytes.size();) {
        const uint8_t b = bytes[i];
        if (b < 0x80) {
            if (b == 0x7F || (b < 0x20 && b != '\t' && b != '\r' && b != '\n'))
                return false;
            i++;
            continue;
        }
        // The lead byte gives the length. 0xC0 and 0xC1 could only start overlong forms and bytes
        // above 0xF4 only codes past the Unicode range, so they get length 0 and are refused, as
        // are stray continuation bytes.
        const size_t length = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        if (length == 0 || i + length > bytes.size())
            return false;
        // Keeps the payload bits of the lead byte: for length 2 the mask is 0x1F, so 0xC3 0xA9
        // gives 3, then 3 << 6 | 0x29 = 0xE9.
        uint32_t code = b & (0xFFu >> (length + 1));
        for (size_t k = 1; k < length; k++) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
            code = code << 6 | (bytes[i + k] & 0x3Fu);
        }
        // The least code that needs each length, indexed by the length. A smaller code is an
        // overlong form: 0xE0 0x80 0x80 decodes to 0, below 0x800, and is refused. Surrogates are
        // refused too, as UTF-8 may not encode them.
        const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

} // namespace

// Checks a description before the window loader gets its path, so a missing or damaged file ends
// in a message naming it. The bytes serve only for the check. What is returned is the argument
// itself, so a reference kept from a temporary string would dangle.
const std::string& RequireWindowFile(const std::string& fileName)
{
    std::vector<uint8_t> bytes;
    if (!OS_ReadWholeFile(fileName, bytes))
        FatalError("TGUI_GraphicWindow.LoadFromFile", fileName, "FILE NOT FOUND!");
    if (bytes.empty() || !IsDescriptionText(bytes))
        FatalError("TGUI_GraphicWindow.LoadFromFile", fileName, "FILE DAMAGED!");
    return fileName;
}

// For screens that use objects of the description by name: the first one missing is reported with
// its name and the file.
void RequireWindowObjects(const TGUI_GraphicWindow& window, const std::string& fileName,
                          std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (window.FindObject(name) == nullptr)
            FatalError("TGUI_GraphicWindow.LoadFromFile", fileName, std::string("NO ") + name + " IN THE FILE!");
}

// Builds a screen's window from its description and returns it as a raw pointer for the caller to
// keep. The description may come from a mod, through ResolveModFile. If the named scene is not
// found, the window keeps the scene it was constructed with.
TGUI_GraphicWindow* CreateScreenWindow(const std::string& screenName, void (*handler)(int32_t, TGUI_Window*),
                                       const std::string& sceneName, bool languageMacro)
{
    const std::string description = ResolveModFile(InterfaceFolder + screenName + ".ini");
    RequireWindowFile(description);
    auto* window = new TGUI_GraphicWindow(MainRender, screenName + "_Window");
    window->Handler = handler;
    if (MainRender != nullptr)
        if (T3D_Scene* scene = MainRender->Scene_Find(sceneName))
            window->DrawScene = scene->Index;
    // Added before LoadFromFile, so that "%%" is already known while the description is read.
    if (languageMacro)
        window->AddMacro("%%", LanguageSuffix);
    window->LoadFromFile(description, GUIVirtualSize.TargetName, InterfaceFolder + "Unknown.tga");
    window->Arrange();
    // The one console edit line is added to each window built here, after the description's own
    // objects.
    if (ConsoleEditLine() != nullptr)
        window->AddObject(ConsoleEditLine(), "", 0);
    return window;
}

// Turns the two keys into presses of their buttons. Held is shared by both, so while one key holds
// its button the other cannot start a press, and a release counts only after a press was taken
// here. A key of 0 or less, or a missing button, switches that pair off.
void ApplyScreenHotkeys(const TScreenHotkeys& keys)
{
    if (keys.Held == nullptr)
        return;
    const std::pair<int32_t, TGUI_Object*> pairs[] = {{keys.DefaultKey, keys.DefaultButton},
                                                      {HotkeyEscape, keys.CancelButton}};
    for (const auto& [key, button] : pairs) {
        if (key <= 0 || key >= GUI_KEY_COUNT || button == nullptr)
            continue;
        const TGUI_KeyState& state = GUI_Keys[static_cast<size_t>(key)];
        if (!*keys.Held && state.Down != 0)
            PressButtonByHotkey(*button, *keys.Held);
        else if (*keys.Held && state.Released != 0)
            ReleaseButtonByHotkey(*button, *keys.Held);
    }
}

// Gives the name edit its focus back when the player goes on typing after losing it. It stays away
// if another edit has the focus or a mouse button is down, since then the focus may have been
// moved on purpose. It relies on what NoteNameEditFocus last recorded, so noting the lost focus
// first would clear HadFocus and nothing would be restored.
void KeepFullNameEditFocused(TGUI_Edit* edit, TNameEditFocus& focus)
{
    if (edit == nullptr || !focus.HadFocus || edit->HasFocus() || GUI_Input.FocusedEdit != nullptr ||
        GUI_Input.TypedText.empty() || GUI_Keys[GUI_KEY_LBUTTON].Down != 0 || GUI_Keys[GUI_KEY_RBUTTON].Down != 0)
        return;
    edit->TakeFocus();
    // Set after TakeFocus, so that the text noted earlier is the one that stays, whatever taking
    // the focus stores there.
    edit->SavedText = focus.SavedText;
}

// The saved text is recorded only while the edit has the focus; without it the earlier one is left
// in place.
bool NoteNameEditFocus(const TGUI_Edit* edit, TNameEditFocus& focus)
{
    focus.HadFocus = edit != nullptr && edit->HasFocus();
    if (focus.HadFocus)
        focus.SavedText = edit->SavedText;
    return focus.HadFocus;
}

// One frame of an open screen. The order is the stacking order: the window, the screen's own
// drawing, the hints, then the console on top. Hotkeys are handled once the frame is out, and not
// at all while the console is open, so typing there does not press the screen's buttons.
void RunScreenActiveFrame(TGUI_Window& window, void (*drawOwn)(), const TScreenHotkeys* keys)
{
    window.Draw();
    if (drawOwn != nullptr)
        drawOwn();
    UpdateAllHints();
    UpdateConsole();
    RenderAndPresentScene(window.DrawScene);
    if (keys != nullptr && !IsConsoleOpen())
        ApplyScreenHotkeys(*keys);
}

SCREEN_INTERFACE_INSTANCE(TScreenPresent, ScreenPresent);

void BeforeScreenPresent()
{
    ScreenPresent.BeforePresent();
}

// Without a renderer or the scene, nothing is presented and the hook before presenting does not
// run either.
void RenderAndPresentScene(int32_t sceneIndex)
{
    T3D_Scene* scene = MainRender != nullptr ? MainRender->Scene_Get(sceneIndex) : nullptr;
    if (scene == nullptr)
        return;
    scene->Render(false);
    PresentDrawnFrame();
}

// For frames whose scene is already rendered. The hook runs first, while its drawing can still
// reach this frame, and it runs even without a renderer.
void PresentDrawnFrame()
{
    BeforeScreenPresent();
    if (MainRender == nullptr)
        return;
    if (IDirect3DDevice9* device = MainRender->Device)
        D3DRetry(D3DOP_Present, [&] { return device->Present(nullptr, nullptr, nullptr, nullptr); });
}

// Clearing the held flag keeps a hotkey hold left over from the screen's last showing from
// blocking the first press in this one. Returns false if the window was never created.
bool RequestScreenOpen(TGUI_Window* window, bool* held)
{
    if (window == nullptr)
        return false;
    if (held != nullptr)
        *held = false;
    window->PostState(GUI_STATE_OPEN);
    BetaLogWriteWindowEvent(window->Name, GUI_STATE_OPEN);
    return true;
}

bool RequestScreenClose(TGUI_Window* window)
{
    if (window == nullptr)
        return false;
    window->PostState(GUI_STATE_CLOSE);
    BetaLogWriteWindowEvent(window->Name, GUI_STATE_CLOSE);
    return true;
}

// The variant for notices with a single button: it always uses the "2D" scene and the language
// macro, and takes the description straight from the interface folder without looking for a mod's.
// The button is handed out through yes, which becomes nullptr when "b_Yes" is missing or is not a
// button.
TGUI_GraphicWindow* CreateYesOnlyWindow(const std::string& screenName, void (*handler)(int32_t, TGUI_Window*),
                                        void (*close)(TGUI_Object*), TGUI_Button*& yes)
{
    const std::string description = InterfaceFolder + screenName + ".ini";
    RequireWindowFile(description);
    auto* window = new TGUI_GraphicWindow(MainRender, screenName + "_Window");
    window->Handler = handler;
    if (MainRender != nullptr)
        if (T3D_Scene* scene = MainRender->Scene_Find("2D"))
            window->DrawScene = scene->Index;
    window->AddMacro("%%", LanguageSuffix);
    window->LoadFromFile(description, GUIVirtualSize.TargetName, InterfaceFolder + "Unknown.tga");
    window->Arrange();

    yes = dynamic_cast<TGUI_Button*>(window->FindObject("b_Yes"));
    if (yes != nullptr) {
        yes->OnClick = close;
        yes->FadeEnter = 100;
        yes->FadeLeave = 100;
        yes->FadeDown = 70;
        yes->FadeUp = 70;
    }
    return window;
}

// Shared state handler for windows made by CreateYesOnlyWindow. The default key and Escape both
// work the one button, as there is nothing to refuse.
void YesOnlyScreenHandler(int32_t state, TGUI_Window& window, TGUI_Button* yes, bool& held, void (*open)(),
                          void (*drawOwn)())
{
    switch (state) {
    case GUI_STATE_OPEN:
        SetCursorKind(TCursorKind::Normal);
        open();
        break;
    case GUI_STATE_ACTIVE: {
        const TScreenHotkeys keys{32, yes, yes, &held};
        RunScreenActiveFrame(window, drawOwn, &keys);
        break;
    }
    // The map is refreshed only if it is the screen that shows again beneath the closed window.
    case GUI_STATE_CLOSE:
        if (GUI_WindowShown(MapWindow()))
            RefreshMapScene();
        break;
    default:
        break;
    }
}

// Shows the pressed look at once by setting the current picture directly and dropping any running
// fade, without sending mouse events, so no click results.
void ShowButtonHeld(TGUI_Button& button, bool held)
{
    if (!held) {
        button.ClearHeld();
        return;
    }
    button.SetHeld();
    button.Current = button.Pressed;
    button.FadeTime = 0;
}

// Sends the button the same mouse-down a pointer would, with the enter time stamped first. The
// click is completed by ReleaseButtonByHotkey, so the two must be paired through the same held
// flag.
void PressButtonByHotkey(TGUI_Object& button, bool& held)
{
    button.EnterTime = GetFrameTime(false);
    button.MouseDown();
    held = true;
}

void ReleaseButtonByHotkey(TGUI_Object& button, bool& held)
{
    button.LeaveTime = GetFrameTime(false);
    button.MouseUp();
    held = false;
}

// Unlike a button, the box gets its mouse-up, and with it the click, already when the key goes
// down.
void PressToggleByHotkey(TGUI_CheckBox& box, bool& held)
{
    box.EnterTime = GetFrameTime(false);
    // The mouse-up inverts once more before the click handler runs.
    box.Checked = box.Checked != 0 ? 0 : 1;
    box.MouseUp();
    held = true;
}

// No mouse-up here: PressToggleByHotkey has sent it, and a second one would click the box again.
void ReleaseToggleByHotkey(TGUI_CheckBox& box, bool& held)
{
    box.LeaveTime = GetFrameTime(false);
    held = false;
}

// ---------------------------------------------------------------------------
// Texts

namespace {

// Widens byte by byte without decoding, so it fits only plain ASCII such as digits and clock
// texts.
std::u16string Ascii(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// Lower-cases without regard to the system's locale, for ASCII, Latin-1 and the Cyrillic block;
// other letters compare exactly. The capitals from 0x400 to 0x40F lie 80 below their small forms,
// not 32: 0x401 becomes 0x451. 0xD7 is the multiplication sign amid the Latin-1 capitals and has
// no small form.
char16_t FoldCase(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return static_cast<char16_t>(c + 32);
    if (c >= 0x410 && c <= 0x42F) // Cyrillic capitals
        return static_cast<char16_t>(c + 32);
    if (c >= 0x400 && c <= 0x40F)
        return static_cast<char16_t>(c + 80);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) // Latin-1 capitals
        return static_cast<char16_t>(c + 32);
    return c;
}

// Compares b with the part of a that starts at the given place; the length check first keeps the
// loop inside a.
bool SameIgnoringCase(const std::u16string& a, size_t at, const std::u16string& b)
{
    if (at + b.size() > a.size())
        return false;
    for (size_t i = 0; i < b.size(); i++)
        if (FoldCase(a[at + i]) != FoldCase(b[i]))
            return false;
    return true;
}

bool Blank(char16_t c)
{
    return c <= 32;
}

} // namespace

// Minutes become a clock, with the day number in front from 1440 on. 125 gives "2:05"; 1505 gives
// day 1, hour 25 % 24 = 1 and minute 5, so "1", the day sign and " 1:05". Rounding comes first, so
// 1439.6 already counts as day 1, 0:00.
std::u16string FormatGameTime(double minutes)
{
    const int64_t m = static_cast<int64_t>(std::nearbyint(minutes));
    char clock[32];
    std::snprintf(clock, sizeof clock, "%lld:%02lld", static_cast<long long>((m / 60) % 24),
                  static_cast<long long>(m % 60));
    if (m < 1440)
        return Ascii(clock);
    return Ascii(std::to_string(m / 1440)) + DayCharText + u" " + Ascii(clock);
}

// Cuts from the first '#' and then trims both ends, so the spaces before a comment go too: "  Gold
// # note" gives "Gold". A text that is only a comment gives an empty one.
std::u16string StripTextComment(const std::u16string& text)
{
    std::u16string result = text;
    const size_t hash = result.find(u'#');
    if (hash != std::u16string::npos)
        result.erase(hash);
    size_t first = 0, last = result.size();
    while (first < last && Blank(result[first]))
        first++;
    while (last > first && Blank(result[last - 1]))
        last--;
    return result.substr(first, last - first);
}

// Ignores case when searching. If find and replacement differ in case alone the text comes back
// unchanged, so this cannot be used to change capitals.
std::u16string ReplaceAll(const std::u16string& text, const std::u16string& find, const std::u16string& replacement)
{
    if (find.empty() || (find.size() == replacement.size() && SameIgnoringCase(find, 0, replacement)))
        return text;
    std::u16string result = text;
    size_t at = 0;
    while (at + find.size() <= result.size()) {
        if (SameIgnoringCase(result, at, find)) {
            result.replace(at, find.size(), replacement);
            // Continues behind the inserted text, so a replacement that contains the searched text
            // is not replaced again: "a" to "aa" turns "aba" into "aabaa" and ends.
            at += replacement.size();
        } else {
            at++;
        }
    }
    return result;
}

bool SetWindowLabelText(TGUI_GraphicWindow& window, const std::string& name, const std::u16string& text)
{
    auto* label = dynamic_cast<TGUI_Label*>(window.FindObject(name));
    if (label == nullptr)
        return false;
    label->SetText(text);
    return true;
}

// A caption without a text in the ini keeps what the window's description gave it.
void SetWindowCaptionsFromTexts(TGUI_GraphicWindow& window,
                                std::initializer_list<std::pair<const char*, const char*>> captions)
{
    const TTextSection texts = InterfaceTexts();
    for (const auto& [key, label] : captions) {
        const std::u16string text = texts(key);
        if (!text.empty())
            SetWindowLabelText(window, label, text);
    }
}

// Takes the first usable name in order of preference. One character is enough for the localized
// name, while the selected and fallback names need two; the list caption is taken as it is, even
// when empty.
std::u16string ChooseScenarioDisplayName(const std::u16string& localized, const std::u16string& selected,
                                         const std::u16string& fallback, const std::u16string& listCaption)
{
    std::u16string name = localized.size() >= 1  ? localized
                          : selected.size() >= 2 ? selected
                          : fallback.size() >= 2 ? fallback
                                                 : listCaption;
    // Drops a three-letter extension: in "Siege.map" the dot is at 5 and 5 + 4 is the length 9.
    // Only the first dot is looked at, so "v1.2.map" stays whole.
    const size_t dot = name.find(u'.');
    if (dot != std::u16string::npos && dot + 4 == name.size())
        name.erase(dot);
    return name;
}

std::u16string GetScenarioDisplayName(const std::u16string& fallback)
{
    return ChooseScenarioDisplayName(LocalizedScenarioName, SelectedScenarioName, fallback, SelectedScenarioCaption());
}

// The parts run from the year down to the millisecond with leading zeros, so names sort by time
// and two pictures within one second still differ.
std::string ScreenshotFileName(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                               int32_t millisecond)
{
    char name[96];
    std::snprintf(name, sizeof name, "Duskmarch_ScreenShot_%d-%02d-%02d-%02d%02d%02d%04d.tga", year, month, day, hour,
                  minute, second, millisecond);
    return name;
}

// Copies the front buffer, the picture last presented, into the screenshot texture's offscreen
// surface and saves it from there. Any missing piece or failed call leaves written false, which is
// reported on stderr and returned.
bool TakeScreenshot()
{
    const TOSLocalTime now = OS_GetLocalTime();
    const std::string file = ProgramWriteFolder() + ScreenshotFileName(now.Year, now.Month, now.Day, now.Hour, now.Minute,
                                                             now.Second, now.Millisecond);
    bool written = false;
    if (MainRender != nullptr && MainRender->Device != nullptr)
        if (T3D_Texture* texture = TextureAt(*MainRender, ScreenshotTexture))
            if (texture->OffscreenSurface != nullptr &&
                MainRender->Device->GetFrontBufferData(0, texture->OffscreenSurface) == D3D_OK) {
                // Our front buffer holds the window's client area alone, at its
                // origin, windowed or not.
                const TRect rect{0, 0, RenderSettings.ScreenWidth, RenderSettings.ScreenHeight};
                written = SaveScreenshotTGA(ScreenshotTexture, file, rect);
            }
    if (!written)
        std::fprintf(stderr, "Screenshot: cannot write %s\n", OS_ShownPath(file).c_str());
    return written;
}

// Prints a stack's count, with "x2" behind it for the weapon kinds that count twice. The sprite is
// made on the first call, when the handle is negative, and reused afterwards, so the caller keeps
// the handle between calls.
void SetStackCountLabel(int32_t font, int32_t value, uint8_t weaponKind, int32_t& sprite, int32_t maxWidth)
{
    T3D_Render* render = MainRender;
    if (render == nullptr || font < 0 || font >= static_cast<int32_t>(render->Fonts.size()))
        return;
    if (sprite < 0)
        sprite = GUI_CreateTextSprite(render, 2);
    T3D_Sprite* target = render->Sprite_Get(sprite);
    if (target == nullptr)
        return;
    const bool twice = (weaponKind >= bSwordDagger && weaponKind <= bSwordDagger + 3) || weaponKind == bBow;
    const std::string text = std::to_string(value) + (twice ? "x2" : "");
    render->Fonts[static_cast<size_t>(font)]->PrintText(text, sprite, 0, 0xFF000000u);
    // Put back to 0 on each print, because the sprite is reused and an earlier scaled label may
    // have left it at 2.
    target->SetRenderState(768, 0);
    if (!twice)
        return;
    // The "x" half seen and 2 pixels up from where it was printed: MoveQuad
    // places a quad's corner, so it gets its own place less 2.
    const int32_t x = target->QuadCount() - 2;
    // Relies on one quad per printed character with "x2" last: "12x2" has four quads, so the "x"
    // is quad 2 and its vertices start at 4 * 2 = 8.
    if (x >= 0) {
        target->SetAlpha(128, x);
        const T3D_SpriteVertex& corner = target->Vertices[4 * static_cast<size_t>(x)];
        target->MoveQuad(x, corner.X, corner.Y - 2);
    }
    // Labels are only ever made narrower, and only those with "x2" get here.
    if (maxWidth > 0 && maxWidth < target->Width) {
        // Scaling quad 0 scales the whole sprite about its origin.
        target->ScaleQuad(0, static_cast<float>(maxWidth) / target->Width, 1);
        target->SetRenderState(768, 2);
    }
}

// ---------------------------------------------------------------------------
// Army, encounters, hire slots, difficulty

int32_t FindHeroPanelSlot()
{
    const TGameArmy* army = FindArmy(PlayerArmy);
    if (army == nullptr)
        return -1;
    // Together with column + 1 this numbers columns 1 to 4 of the three rows as 1 to 4, 5 to 8 and
    // 9 to 12: row 1, column 2 gives 2 + 1 + 3 = 6. The first cell holding 1 wins, going row by
    // row; -1 means no army or no such cell.
    static constexpr int32_t RowStart[3] = {-1, 3, 7};
    for (int32_t row = 0; row < 3; row++)
        for (int32_t column = 0; column < 6; column++)
            if (army->Formation[row][column] == 1)
                return column + 1 + RowStart[row];
    return -1;
}

// An entry already listed is not added again, and the order of arrival is kept.
void AddEncounter(int32_t entry)
{
    if (std::find(EncounterList.begin(), EncounterList.end(), entry) == EncounterList.end())
        EncounterList.push_back(entry);
}

// Drops entries that no longer lead to an encounter and tells whether some are left. Armies go
// when missing, inactive or defeated, garrisons when missing or inactive, and 0 entries always.
bool CompactEncounterList()
{
    const auto gone = [](int32_t entry) {
        if (entry > 0) {
            const TGameArmy* army = FindArmy(entry);
            return army == nullptr || army->Active == 0 || army->Defeated != 0;
        }
        if (entry < 0) {
            const TGameArmy* garrison = FindArmy(GetGarrisonArmyIndex(-entry));
            return garrison == nullptr || garrison->Active == 0;
        }
        return true;
    };
    EncounterList.erase(std::remove_if(EncounterList.begin(), EncounterList.end(), gone), EncounterList.end());
    return !EncounterList.empty();
}

// Looks only for a nonzero entry and does not test whether its army still exists;
// CompactEncounterList does that.
bool HasEncounters()
{
    return std::any_of(EncounterList.begin(), EncounterList.end(), [](int32_t e) { return e != 0; });
}

// Slots are numbered 1 to 9. The building must be valid for both the map's table and the running
// game's, since the stock and unit type come from the game and the permission to hire from the
// map. With countSoldOut an empty slot still counts, provided it has a unit type.
bool IsHireSlotAvailable(int32_t building, int32_t slot, bool countSoldOut)
{
    if (!IsWorldBuilding(building) || static_cast<size_t>(building) >= GameBuildings.size() || slot < 1 || slot > 9)
        return false;
    const THireSlot& state = GameBuildings[static_cast<size_t>(building)].HireSlots[slot];
    const TMapHireSlot& descriptor = MapBuildings[building].HireSlots[slot];
    return (state.Stock > 0 || countSoldOut) && state.UnitType != 0 && descriptor.PlayerMayHire != 0 &&
           descriptor.Closed == 0;
}

int32_t CountHireSlots(int32_t building, bool countSoldOut)
{
    int32_t count = 0;
    for (int32_t slot = 1; slot <= 9; slot++)
        count += IsHireSlotAvailable(building, slot, countSoldOut) ? 1 : 0;
    return count;
}

// Counts at the building the player's army is in; without an army, or with an index that is no
// world building, the count is 0.
int32_t CountPlayerHireSlots(bool countSoldOut)
{
    const TGameArmy* army = FindArmy(PlayerArmy);
    return army != nullptr ? CountHireSlots(army->Building, countSoldOut) : 0;
}

// A level outside 1 to 4 sets the game to 2 but leaves the difficulty kept in the options as it
// was.
void SetDifficulty(int32_t level)
{
    if (level >= 1 && level <= 4) {
        GameDifficulty = level;
        OptionsDifficulty = level;
    } else {
        GameDifficulty = 2;
    }
}

void Duskmarch_Base_Finalization()
{
    EncounterList.clear();
    EncounterList.shrink_to_fit();
    FreeHintList();
    KitState.LanguageName.clear();
    ResetPlayServices();
}
