// Duskmarch_Base: the services every screen shares: the frame's time, the
// texts in the player's language, the cursor by kind, the landscape behind
// the menus, sprite drawing into the current window's scene, the hook that
// runs after every frame, and the music's volumes and cross-fades. The
// screen kit completes this unit in place; what is here is what the start-up,
// the loading window and the main menu need.
//
// Threads: everything here belongs to the main thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/files/QX9_System_Ini.h"
#include "screens/Duskmarch_ScreenInterfaces.h"

class TGUI_GraphicWindow;
class TGUI_Window;
class TGUI_Object;
class TGUI_CheckBox;
class TGUI_Button;
class TGUI_Edit;

// The cursor shown by GlobalFrameTick (None hides it). On the map Battle
// marks a hostile target, Action a friendly army, Enter a friendly building
// and Stop ground that cannot be walked.
enum class TCursorKind : int32_t { None, Normal, Loading, Battle, Action, Enter, Move, Inspect, Stop };
inline constexpr int32_t CursorKindCount = static_cast<int32_t>(TCursorKind::Stop);
void SetCursorKind(TCursorKind kind);
TCursorKind CurrentCursorKind();
// The sprites of kinds 1..8 (-1 before they are loaded; the loading window
// loads them).
void SetCursorKindSprite(int32_t kind, int32_t sprite);
int32_t CursorKindSprite(int32_t kind);
// Each kind's picture in "Interface\Common\" and the offset that puts the
// picture's hot spot on the mouse position (entry 0: no picture).
struct TCursorFile {
    const char* Name;
    float X;
    float Y;
};
extern const TCursorFile CursorFiles[CursorKindCount + 1];

// The Global_Language setting in lower case ("eng", "rus", ...), set once
// by the start-up.
void SetLanguageName(const std::string& name);
const std::string& LanguageName();

// Engine milliseconds: false the value sampled for this frame, true a fresh
// reading. Either is kept as the input recorder's time stamp.
int32_t GetFrameTime(bool fresh);

// The key's text in the current language from the ini's current section:
// key + LanguageName, + LanguageCode, + LanguageSuffix, then the English
// forms; a key with an empty value counts as missing; none gives "".
std::u16string GetLocalizedText(TIniFile& texts, const std::string& key);
// The same from the named section, whatever section the ini's cursor is in,
// and the cursor left there: a look-up never moves another reader's
// section. "" when the section is missing.
std::u16string GetLocalizedText(TIniFile& texts, const std::string& section, const std::string& key);

// One section of a texts file read by key, each look-up through the
// section-taking GetLocalizedText: screens that read many keys in a row hold
// one of these instead of moving the file's shared cursor. Without the file
// or the section every text is "".
class TTextSection {
public:
    TTextSection(TIniFile* texts, std::string section) : Texts(texts), Section(std::move(section)) {}
    // The file is there and has the section.
    bool Found() const;
    explicit operator bool() const { return Found(); }
    std::u16string operator()(const std::string& key) const;
    // The key's text, or `fallback` (the English word) where no texts are
    // loaded or the key has none: for words the screens cannot do without.
    std::u16string Or(const std::string& key, std::u16string_view fallback) const;
    // The raw value (index -1) or item of a key, as the ini's readers give
    // them, for the entries that are not localized texts.
    std::u16string ReadWide(const std::string& key, int32_t index) const;
    std::string Read(const std::string& key, int32_t index) const;

private:
    TIniFile* Texts;
    std::string Section;
};
// The interface texts' two sections (TextsIni).
TTextSection InterfaceTexts();
TTextSection InterfaceHints();

// The landscapes behind the menus, in "Interface\Common\Images\".
inline constexpr int32_t BackgroundCount = 14;
extern const char* const BackgroundNames[BackgroundCount];
// The picture index 0..13 a draw gives, never `previous` (-1: none before).
int32_t ChooseBackground(int32_t previous);
// Frees oldTexture (> 0), loads a picture other than the last one into the
// window's "s_Background" and returns its texture, or -1 when the picture is
// missing.
int32_t LoadRandomBackground(TGUI_GraphicWindow& window, int32_t oldTexture);

// Draws the landscape opaque at the top left and advances its particles (at
// the picture's width / 1280, centred on the interface's middle).
void DrawBackground();
// The program's end: the particles' sprites.
void FreeBackgroundEffect();
// A picture's particles are drawn scaled with the picture (its width / 1280);
// the scale applies to their positions too, so the emitter stands at the
// interface's middle divided by it.
struct TPictureEffectFrame {
    float Scale = 1.0f;
    float X = 0;
    float Y = 0;
};
TPictureEffectFrame PictureEffectFrame(int32_t pictureSprite);

// Queues the sprite into the 2D list of the active window's scene (alpha -1
// keeps the sprite's colours).
void DrawSpriteAt(int32_t sprite, int32_t x, int32_t y, int32_t alpha);
// Frees a sprite of the main renderer (none when it is below 0) and marks it
// unset.
void FreeSprite(int32_t& sprite);
// A sprite of the main renderer showing the picture file; -1 when the file
// or the renderer is missing (the screen still works without the picture).
int32_t LoadPictureSprite(const std::string& file);

// A loaded sprite's size in whole pixels; 0 for a missing sprite or renderer.
int32_t SpriteWidth(int32_t sprite);
int32_t SpriteHeight(int32_t sprite);

// The GUI processor's post-frame hook: the cursor sprite by CursorKind, the
// music's refills.
void GlobalFrameTick();
// Updates the shown hints (none exist yet).
void UpdateAllHints();

// Music: on when Music_Enable is set and the run is not in test mode (set
// once by the start-up).
void SetMusicEnabled(uint8_t enabled);
uint8_t MusicEnabled();
// The menu's and the credits' streams, opened once by the start-up into the
// group.
void OpenMenuMusic(const std::string& file, int32_t group);
void OpenCreditsMusic(const std::string& file, int32_t group);
int32_t MenuMusic();
int32_t CreditsMusic();
// Nothing counts as playing: the next cross-fade starts from silence.
void ForgetCurrentMusic();
// Engine ms of the next random track change.
void SetNextMusicChange(int32_t time);
inline constexpr int32_t MusicGroup = 1;
inline constexpr int32_t MusicFadeMs = 2000;
// Volumes 0..1000 of the music and of the effects (clamped).
void ApplySoundVolumes(int32_t musicVolume, int32_t effectsVolume);
// Fades the current track out and the given one in (0: only the fade out).
void CrossFadeMusicTo(int32_t sound);
// A window's sound effect played once (0: none).
void PlayScreenSound(int32_t sound);

// ---------------------------------------------------------------------------
// The screen pattern

// Steps every screen's create procedure shares: the graphic window named
// screenName + "_Window" with its handler, drawn into the scene sceneName,
// the "%%" language macro (when languageMacro), the description file
// InterfaceFolder + screenName + ".ini" from the last mod that has it, laid
// out, the console's edit line added, and the text file's "Texts" section
// selected for the captions. The caller binds its controls afterwards.
TGUI_GraphicWindow* CreateScreenWindow(const std::string& screenName, void (*handler)(int32_t, TGUI_Window*),
                                       const std::string& sceneName = "2D", bool languageMacro = true);

// A window description the program needs, checked before it is loaded: one
// that is missing or unreadable, or is not text (a NUL or another control
// character than tab, CR and LF, or bytes that are no UTF-8), stops the
// program with a fatal error naming the file. Returns the name given.
const std::string& RequireWindowFile(const std::string& fileName);
// The controls a screen cannot work without: one missing from its loaded
// description (a cut file) stops the program with a fatal error naming the
// file and the control.
void RequireWindowObjects(const TGUI_GraphicWindow& window, const std::string& fileName,
                          std::initializer_list<const char*> names);

// A screen's hot keys: the default key (32 Space or 13 Enter, 0 none) with
// its button, Esc with the cancel button (nullptr none), and the screen's
// one HotkeyHeld flag.
struct TScreenHotkeys {
    int32_t DefaultKey = 0;
    TGUI_Object* DefaultButton = nullptr;
    TGUI_Object* CancelButton = nullptr;
    bool* Held = nullptr;
};
inline constexpr int32_t HotkeyEscape = 27;

// The hot-key rule of one frame: with the flag clear a key down this frame
// presses its button, with the flag set a key released this frame releases
// (clicks) it.
void ApplyScreenHotkeys(const TScreenHotkeys& keys);

// The active frame of a screen in its fixed order: the window draws itself,
// then the screen's own drawing, the hints, the console, the scene's render
// and its presentation, and unless the console is open the hot keys.
void RunScreenActiveFrame(TGUI_Window& window, void (*drawOwn)(), const TScreenHotkeys* keys);

// A name typed into an edit keeps the keyboard when it is full. The edit
// lets the keyboard go on the letter that does not fit; the player is still
// at the name, so it takes the keyboard back at once: the letters that do
// not fit are dropped, Space, Backspace, Esc and Enter still reach it, and
// Esc still brings back the name it had when the player came to it. A click
// elsewhere still takes the keyboard away.
struct TNameEditFocus {
    bool HadFocus = false;    // at the end of the last active frame
    std::u16string SavedText; // what Esc brings back, from the focus's start
};
// At the start of the screen's active frame.
void KeepFullNameEditFocused(TGUI_Edit* edit, TNameEditFocus& focus);
// Before the frame's keys are run: whether the edit has the keyboard, kept
// for the next frame.
bool NoteNameEditFocus(const TGUI_Edit* edit, TNameEditFocus& focus);
// What the program does with a drawn frame before it is shown (a test run's
// screenshot, the screen harness's read-back): the reproducible run installs
// it while it goes (WireReplay, screens/front/Duskmarch_FrontWiring.cpp), the
// screen harness and app/FrameStats their own.
#define SCREEN_PRESENT_ENTRIES(X) X(void, BeforePresent, ())
SCREEN_INTERFACE_RECORD(TScreenPresent, SCREEN_PRESENT_ENTRIES)
extern TScreenPresent ScreenPresent;

// Renders the scene and shows the back buffer; ScreenPresent.BeforePresent
// runs between the two.
void RenderAndPresentScene(int32_t scene);
// The before-present step of a drawn frame, for the screens that present
// their own frames.
void BeforeScreenPresent();
// Shows what was drawn into the back buffer (the before-present steps, then
// the back buffer): a frame that another scene's render made, such as the
// map's during a camera flight.
void PresentDrawnFrame();

// Open and close requests (with their telemetry record); an open request
// clears the screen's HotkeyHeld first. False without a window.
bool RequestScreenOpen(TGUI_Window* window, bool* held);
bool RequestScreenClose(TGUI_Window* window);

// The screens left only through their Yes button ("b_Yes"; Space and Esc
// press it) that open over the map or the main menu: the achievements and
// the top scores.
// Their window: screenName + "_Window" with its handler, drawn into the "2D"
// scene, from the installation's description InterfaceFolder + screenName +
// ".ini" (mods do not replace it), laid out; yes is its Yes button bound to
// close (nullptr when the description has none). The caller adds its own
// controls and the console's edit line.
TGUI_GraphicWindow* CreateYesOnlyWindow(const std::string& screenName, void (*handler)(int32_t, TGUI_Window*),
                                        void (*close)(TGUI_Object*), TGUI_Button*& yes);
// Their window handler: the opening shows the normal cursor, then runs open;
// the active frame draws drawOwn (nullptr none) over the window; the closing
// redraws the map's scene when the map is shown under the window.
void YesOnlyScreenHandler(int32_t state, TGUI_Window& window, TGUI_Button* yes, bool& held, void (*open)(),
                          void (*drawOwn)());

// A button shown held down (or released), as a tab or an option of a row.
void ShowButtonHeld(TGUI_Button& button, bool held);

void PressButtonByHotkey(TGUI_Object& button, bool& held);
void ReleaseButtonByHotkey(TGUI_Object& button, bool& held);
// The check box's click handler sees the value from before the key.
void PressToggleByHotkey(TGUI_CheckBox& box, bool& held);
void ReleaseToggleByHotkey(TGUI_CheckBox& box, bool& held);

// ---------------------------------------------------------------------------
// Texts

// Minutes as "h:mm" (rounded, halves to even); a day or more is prefixed by
// the days, DayCharText and a blank.
std::u16string FormatGameTime(double minutes);
// Cut at the first "#", then blanks and control characters trimmed.
std::u16string StripTextComment(const std::u16string& text);
// Every occurrence of find (any letter case) replaced; the search goes on
// after the inserted text, so a replacement holding find ends. find and
// replacement equal ignoring case, or an empty find: the text unchanged.
std::u16string ReplaceAll(const std::u16string& text, const std::u16string& find, const std::u16string& replacement);
// False when the window has no label of that name.
bool SetWindowLabelText(TGUI_GraphicWindow& window, const std::string& name, const std::u16string& text);
// Captions that a window file gives as plain text, in the player's language:
// each {key, label} pair sets the label from section "Texts" of TextsIni; a
// key the texts lack leaves the window file's caption.
void SetWindowCaptionsFromTexts(TGUI_GraphicWindow& window,
                                std::initializer_list<std::pair<const char*, const char*>> captions);
// The name of the running scenario for captions (see the scenario list).
std::u16string GetScenarioDisplayName(const std::u16string& fallback);
// The pure rule behind it: localized (>= 1 char), selected (>= 2), fallback
// (>= 2), else listCaption; a three-letter extension is cut.
std::u16string ChooseScenarioDisplayName(const std::u16string& localized, const std::u16string& selected,
                                         const std::u16string& fallback, const std::u16string& listCaption);
// The screenshot file's name part for a local time:
// "Duskmarch_ScreenShot_YYYY-MM-DD-hhmmssmmmm.tga".
std::string ScreenshotFileName(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                               int32_t millisecond);
// Takes the F11 screenshot into the program folder; false (and one log line)
// when it cannot be written.
bool TakeScreenshot();

// Prints value into a text sprite (created when sprite < 0), with "x2" after
// it for the double-strike weapon kinds.
void SetStackCountLabel(int32_t font, int32_t value, uint8_t weaponKind, int32_t& sprite, int32_t maxWidth);

// ---------------------------------------------------------------------------
// Army, encounters, hire slots, difficulty

// The army-panel slot 0..11 of the player's hero; -1 when no cell of the
// formation holds personage slot 1.
int32_t FindHeroPanelSlot();

// The player's encounters of the frame: n > 0 army n, n < 0 building -n.
extern std::vector<int32_t> EncounterList;
void AddEncounter(int32_t entry);
bool CompactEncounterList();
bool HasEncounters();

bool IsHireSlotAvailable(int32_t building, int32_t slot, bool countSoldOut);
int32_t CountHireSlots(int32_t building, bool countSoldOut);
// For the building the player's army stands in (0 outside).
int32_t CountPlayerHireSlots(bool countSoldOut);

// 1..4 sets the game's and the options' difficulty; anything else sets the
// game's to 2 and leaves the options' alone.
void SetDifficulty(int32_t level);

// The inventory lists put the items the shown personage can use first
// (the options' setting).
void SetSortByUsability(uint8_t on);

// The unit's end: the lists it keeps, the hints, the texts.
void Duskmarch_Base_Finalization();
