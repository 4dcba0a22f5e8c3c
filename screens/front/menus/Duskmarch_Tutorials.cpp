/*
 * Shows tutorial pictures in a single window that works in two ways: as a browser with a list of
 * titles, or as a pop-up for a story event or the active window. ReadTutorialsList fills
 * TutorialsList; ShowEventTutorial and ShowTutorial choose an entry and drop requests that are not
 * wanted, and TutorialsScreen_ShowPage loads the picture, lays the window out and asks for it to
 * open. From then on TutorialsScreen_WindowHandler draws the frames and takes the keys.
 * TutorialsState carries the current page and the mode, FromList, between these steps, and
 * TutorialsScreen_CreateWindow must have run before a page can be shown.
 */
#include "screens/front/menus/Duskmarch_Tutorials.h"

#include <algorithm>
#include <cmath>

#include "engine/QX9_System.h"
#include "engine/files/QX9_System_Ini.h"
#include "model/Support.h"
#include "model/save/BetaLog.h"
#include "model/scenario/ScenarioMap_Records.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "platform/window/Window.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Scenes.h"
#include "render/QX9_Render_Sprites.h"
#include "render/resources/QX9_Render_Textures.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/terrain/Landscape_Pipeline.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/front/Duskmarch_GameLoading.h"
#include "screens/front/Duskmarch_Loading.h"
#include "screens/front/menus/Duskmarch_MainMenu.h"
#include "screens/front/menus/Duskmarch_MainMenuState.h"
#include "screens/front/menus/Duskmarch_Options.h"
#include "screens/front/menus/Duskmarch_OptionsState.h"
#include "screens/front/menus/Duskmarch_TutorialsState.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/map/Duskmarch_Assault.h"
#include "screens/map/journal/Duskmarch_Journal.h"
#include "screens/map/Duskmarch_MapHooks.h"
#include "screens/map/Duskmarch_MapMenu.h"
#include "screens/party/Duskmarch_Building.h"

TTutorialsState TutorialsState;

namespace {

// The browser's layout inside its frame.
constexpr int32_t ListMargin = 5;
// The picture's place in the browser is worked out from this width too, so a wider list pushes the
// picture to the right.
constexpr int32_t ListWidth = 360;
// Shorter than the frame's inner height so the close button stays clear.
constexpr int32_t ListHeight = 760;
// Counted against three rows for each title.
constexpr int32_t ListCapacity = 90;
constexpr int32_t ShadeAlpha = 204;
// How many blank entries stand in when the file has no usable list.
constexpr int32_t EmptyEntryCount = 13;
// The frame fits the narrowest interface: its exit button sits this far in
// from the frame's right edge.
constexpr int32_t ExitButtonInset = 62;

// Shortcuts to objects that also stand in the window's Objects list, through which
// TutorialsScreen_Free deletes them. PictureTexture is different: it belongs to the page shown and
// is replaced by LoadPicture.
struct TTutorialsControls {
    int32_t Frame = -1; // the browser's frame sprite
    int32_t Shade = -1;
    TGUI_Object* Picture = nullptr;
    TGUI_Button* Close = nullptr;
    TGUI_Label* CloseLabel = nullptr;
    TGUI_Button* Exit = nullptr;
    TGUI_Label* Title = nullptr;
    TGUI_StringList* List = nullptr;
    int32_t PictureTexture = -1;
    bool OverMap = false; // opened over the map: its blurred picture lies behind the shade
};
TTutorialsControls TutorialControls;

std::string TutorialsFolder()
{
    return WindowsFolder + "Tutorials\\";
}

int32_t EntryCount()
{
    return static_cast<int32_t>(TutorialsList.size());
}

// True for a window that is open, whether it is on top or lies under another one.
bool IsActiveOrCovered(const TGUI_Window* window)
{
    return window != nullptr && (window->State == GUI_STATE_ACTIVE || window->State == GUI_STATE_INACTIVE);
}

// The base name gives three pictures, for example "exit_button_inactive.DDS",
// "exit_button_active.DDS" and "exit_button_click.DDS". The caller sets OnClick and adds the
// button to a window.
TGUI_Button* MakeButton(const std::string& base)
{
    auto* button = new TGUI_Button(MainRender);
    const char* const looks[3] = {"_inactive", "_active", "_click"};
    int32_t* targets[3] = {&button->Normal, &button->Hover, &button->Pressed};
    for (int32_t i = 0; i < 3; i++)
        *targets[i] = LoadSprite(WindowsFolder + "common\\" + base + looks[i] + ".DDS", 1);
    // There is no fourth picture, so a disabled button looks like a pressed one.
    button->Disabled = button->Pressed;
    // The button's size is that of its normal look; if that sprite is missing, the size stays as
    // the constructor left it.
    if (const T3D_Sprite* s = MainRender->Sprite_Get(button->Normal)) {
        button->Width = static_cast<int32_t>(std::lround(s->Width));
        button->Height = static_cast<int32_t>(std::lround(s->Height));
    }
    return button;
}

// Frees the page's texture and takes it off the sprite, which would otherwise still name a freed
// texture. The sprite stays for the next page, and a call with nothing loaded is allowed.
void FreePicture()
{
    if (TutorialControls.PictureTexture >= 0 && MainRender != nullptr)
        MainRender->Texture_Free(TutorialControls.PictureTexture, 1);
    TutorialControls.PictureTexture = -1;
    if (T3D_Sprite* sprite = MainRender != nullptr
                                 ? MainRender->Sprite_Get(TutorialControls.Picture != nullptr ? TutorialControls.Picture->Sprite : -1)
                                 : nullptr)
        sprite->Texture = -1;
}

void LoadPicture(const tTutorialsList& entry)
{
    // The old page goes first on every path, so a page without a picture does not keep showing the
    // one before.
    FreePicture();
    if (TutorialControls.Picture == nullptr || MainRender == nullptr)
        return;
    T3D_Sprite* sprite = MainRender->Sprite_Get(TutorialControls.Picture->Sprite);
    const std::string file = TutorialsFolder() + entry.Image;
    // Without a picture file the object is hidden and its size set to 0, which
    // TutorialsScreen_ShowPage takes over as the size of a pop-up's window.
    if (sprite == nullptr || entry.Image.empty() || !FileExistsMask(file)) {
        TutorialControls.Picture->Visible = 0;
        TutorialControls.Picture->Width = TutorialControls.Picture->Height = 0;
        return;
    }
    TutorialControls.PictureTexture = MainRender->Texture_Load(file);
    sprite->SetTexture(TutorialControls.PictureTexture, 0);
    TutorialControls.Picture->Visible = 1;
    // The size is read after the texture has been set, and the page's layout relies on it being
    // that of the new picture.
    TutorialControls.Picture->Width = static_cast<int32_t>(std::lround(sprite->Width));
    TutorialControls.Picture->Height = static_cast<int32_t>(std::lround(sprite->Height));
}

// The picture is left out because both modes use it. Hiding also moves the controls far off the
// screen, and showing does not bring them back, so the caller has to place them again.
void ShowBrowserControls(bool shown)
{
    for (TGUI_Object* object :
         {static_cast<TGUI_Object*>(TutorialControls.Close), static_cast<TGUI_Object*>(TutorialControls.CloseLabel),
          static_cast<TGUI_Object*>(TutorialControls.Exit), static_cast<TGUI_Object*>(TutorialControls.Title),
          static_cast<TGUI_Object*>(TutorialControls.List)})
        if (object != nullptr) {
            object->Visible = object->Enabled = shown ? 1 : 0;
            if (!shown)
                object->X = object->Y = -10000;
        }
}

void CloseTutorials()
{
    // This only asks for the closing; the page is reset and its texture freed when the handler
    // gets GUI_STATE_CLOSE.
    RequestScreenClose(TutorialsState.Window);
}

// Space, Esc, the buttons and a click on the picture: the next page of a
// pop-up's tutorial, else the window closes.
void GoOn()
{
    const int32_t k = TutorialsState.Page.Current;
    // Pages of one tutorial are neighbours in the list with the same UID and Window. If entries 4,
    // 5 and 6 match, a pop-up that began at 4 goes on to 5, then to 6, and closes after that.
    if (TutorialsState.FromList == 0 && k >= 0 && k + 1 < EntryCount()) {
        const tTutorialsList& a = TutorialsList[static_cast<size_t>(k)];
        const tTutorialsList& b = TutorialsList[static_cast<size_t>(k) + 1];
        if (a.UID == b.UID && a.Window == b.Window) {
            TutorialsScreen_ShowPage(k + 1, 0);
            // The window is already open, so its opening does not run again for this page, and the
            // page has to be marked here.
            TutorialsList[static_cast<size_t>(k) + 1].Shown = 1;
            return;
        }
    }
    CloseTutorials();
}

void OnGoOn(TGUI_Object*)
{
    GoOn();
}

void OnListSelect(TGUI_Object* object)
{
    const auto* list = static_cast<TGUI_StringList*>(object);
    const int32_t k = list->HighlightedItem;
    // The check against the current page ends a circle: showing a page selects its title, and that
    // selection comes back here. Selections made before the window is active are ignored as well.
    if (TutorialsState.Page.Active != 0 && TutorialsState.FromList != 0 && k >= 0 && k < EntryCount() &&
        k != TutorialsState.Page.Current)
        TutorialsScreen_ShowPage(k, 1);
}

// A browser key: the entry, within the list, selected and shown.
void ShowListEntry(int32_t k)
{
    // The arrow keys pass the current page minus or plus one, so at either end of the list the key
    // does nothing rather than wrapping round.
    if (k < 0 || k >= EntryCount() || k == TutorialsState.Page.Current)
        return;
    if (TutorialControls.List != nullptr) {
        TutorialControls.List->SetHighlightedItem(k); // shows it through the selection
        TutorialControls.List->ShowItem(k);
    }
    // Selecting the title has normally shown the page already, and then the numbers match and the
    // picture is not loaded twice. Without a list the page is shown from here.
    if (TutorialsState.Page.Current != k)
        TutorialsScreen_ShowPage(k, 1);
}

bool BrowserKeyReleased(int32_t key)
{
    // Keys act on release, so one held down does not run through the pages.
    return GUI_Keys[static_cast<size_t>(key)].Released != 0;
}

// The dialogs that stand on the blurred map draw it, and themselves, while
// a pop-up covers them; drawn again above them, the map would hide the
// dialog the pop-up explains.
bool DrawsBlurredMapWhenCovered(const TGUI_Window* window)
{
    return window != nullptr && (window == AssaultWindow() || window == MapMenuWindow() || window == JournalWindow() ||
                                 window == BuildingWindow());
}

void DrawShade(int32_t scene)
{
    // The blurred map has to be drawn first, as the shade darkens what is already there.
    if (TutorialControls.OverMap)
        DrawBlurredBackdrop(scene);
    if (TutorialControls.Shade >= 0)
        DrawSpriteAt(TutorialControls.Shade, 0, 0, ShadeAlpha);
}

} // namespace

// Looks for the picture in the game's language, then in English, then without a suffix: "Camp"
// with "_fra" tries Camp_fra.DDS, Camp_eng.DDS and Camp.DDS. If none exists the bare name comes
// back, and LoadPicture finds no such file and hides the picture.
std::string ChooseTutorialPicture(const std::string& folder, const std::string& image, const std::string& suffix)
{
    // A picture name is a name, never a path out of the folder.
    if (image.find('\\') != std::string::npos || image.find('/') != std::string::npos ||
        image.find("..") != std::string::npos)
        return std::string();
    for (const std::string& candidate : {image + suffix + ".DDS", image + "_eng.DDS", image + ".DDS"})
        if (!image.empty() && FileExistsMask(folder + candidate))
            return candidate;
    return image;
}

void ReadTutorialsList(TIniFile& ini, const std::string& pictureFolder)
{
    // The list is built anew, so the marks of what was already shown are lost with the old
    // entries.
    TutorialsList.clear();
    if (!ini.SelectSection("Hints")) {
        TutorialsList.resize(EmptyEntryCount);
        return;
    }
    const int32_t count = ini.ReadInteger("TutorialsCount", -1, 0);
    // A missing or senseless count is treated like a missing section: blank entries, so the list
    // is not empty in either case.
    if (count < 1) {
        TutorialsList.resize(EmptyEntryCount);
        return;
    }
    // The count comes from a file: the entries follow the keys that exist.
    TutorialsList.reserve(static_cast<size_t>(std::min(count, 1000)));
    // Keys are numbered from 1 and entries from 0, so "UID1" belongs to entry 0. A count of 5000
    // still gives only 1000 entries.
    for (int32_t n = 1; n <= count && n <= 1000; n++) {
        ini.SelectSection("Hints");
        tTutorialsList entry;
        entry.UID = ini.ReadInteger("UID" + std::to_string(n), -1, 0);
        entry.Window = ini.ReadString("Window" + std::to_string(n), -1);
        entry.Image =
            ChooseTutorialPicture(pictureFolder, ini.ReadString("Image" + std::to_string(n), -1), LanguageSuffix);
        TutorialsList.push_back(std::move(entry));
    }
}

void TutorialsScreen_Create()
{
    TutorialsScreen_CreateWindow();
}

void TutorialsScreen_CreateWindow()
{
    TutorialsState.Page = {};
    TutorialsState.FromList = 0;
    // This drops the pointers without deleting anything, so an earlier window has to go through
    // TutorialsScreen_Free before a new one is built.
    TutorialControls = {};
    auto* window = new TGUI_Window(MainRender, "Tutorials_Window");
    window->Handler = TutorialsScreen_WindowHandler;
    if (const T3D_Scene* scene = MainRender->Scene_Find("2D"))
        window->DrawScene = scene->Index;
    TutorialsState.Window = window;

    TutorialControls.Frame = LoadSprite(TutorialsFolder() + "Window_Tutor.DDS", 1);
    TutorialControls.Shade = LoadSprite(TutorialsFolder() + "Shade.tga", 1);
    // The shade is drawn at 0, 0 and has to cover the whole interface, whatever the size of its
    // picture.
    if (T3D_Sprite* shade = MainRender->Sprite_Get(TutorialControls.Shade))
        shade->SetSize(-1, static_cast<float>(GUIVirtualSize.Width), static_cast<float>(GUIVirtualSize.Height));

    TutorialControls.Picture = new TGUI_Object(MainRender);
    // The sprite starts without a picture; LoadPicture gives it a texture for each page.
    TutorialControls.Picture->Sprite = NewInterfaceSprite();
    // A click on the picture does the same as the buttons, which is the only mouse control a
    // pop-up has.
    TutorialControls.Picture->OnClick = OnGoOn;
    window->Objects.push_back(TutorialControls.Picture);

    TutorialControls.Close = MakeButton("button_main_menu_01");
    TutorialControls.Close->OnClick = OnGoOn;
    window->Objects.push_back(TutorialControls.Close);
    TutorialControls.CloseLabel = new TGUI_Label(MainRender);
    TutorialControls.CloseLabel->SetFont(FontSlots[32]);
    TutorialControls.CloseLabel->SetColor(0xFFFFE2A0u);
    window->Objects.push_back(TutorialControls.CloseLabel);
    TutorialControls.Exit = MakeButton("exit_button");
    TutorialControls.Exit->OnClick = OnGoOn;
    window->Objects.push_back(TutorialControls.Exit);
    TutorialControls.Title = new TGUI_Label(MainRender);
    TutorialControls.Title->SetFont(FontSlots[33]);
    TutorialControls.Title->SetColor(0xFFFFB743u);
    window->Objects.push_back(TutorialControls.Title);

    auto* list = new TGUI_StringList(MainRender, ListCapacity);
    list->Width = ListWidth;
    list->SetHeight(ListHeight);
    list->MarginX = list->MarginY = ListMargin;
    list->HighlightOn = 1;
    list->HighlightSprite = LoadSprite(InterfaceFolder + "Common\\marker.DDS", 1);
    list->Blending = 2;
    // Set before the titles are added; OnListSelect ignores selections while no page is active.
    list->OnHighlight = OnListSelect;
    window->Objects.push_back(list);
    TutorialControls.List = list;
    // The console line is shared with other windows. It is only borrowed here, and
    // TutorialsScreen_Free leaves it alone.
    if (ConsoleEditLine() != nullptr)
        window->Objects.push_back(ConsoleEditLine());

    // Without the texts the caption and the heading stay blank, but the window still works.
    if (TextsIni != nullptr) {
        const TTextSection texts = InterfaceTexts();
        TutorialControls.CloseLabel->SetText(texts("ButtonClose"));
        TutorialControls.Title->SetText(texts("Tutorial_Section"));
    }

    // The file is read, never made: without it the list has its empty entries.
    TutorialsState.Ini = std::make_unique<TIniFile>();
    const std::string path = GetConfigFilePath("tutorials.ini");
    if (!path.empty())
        TutorialsState.Ini->Load(path);
    ReadTutorialsList(*TutorialsState.Ini, TutorialsFolder());
    // Whether there are titles is asked once; without the section the blank entries get blank
    // titles.
    const bool hasHints = TutorialsState.Ini->SelectSection("Hints");
    // A title is added only while there is room for all three of its rows. Entries beyond that
    // have no title in the browser but can still appear as pop-ups.
    for (int32_t k = 0; k < EntryCount() && list->Count + 3 <= ListCapacity; k++) {
        std::u16string text;
        if (hasHints) {
            TutorialsState.Ini->SelectSection("Hints");
            text = GetLocalizedText(*TutorialsState.Ini, "Line" + std::to_string(k + 1));
        }
        // An empty row above and below gives each title its space. Elsewhere the highlighted item
        // is used as an entry number, so the three rows have to count as one item.
        list->Add_Item(u"", FontSlots[32], -1, 2, k > 0, 0xFF000000u, -1000);
        list->Add_Item(text, FontSlots[32], -1, 2, false, 0xFF000000u, -1000);
        list->Add_Item(u"", FontSlots[32], -1, 2, false, 0xFF000000u, -1000);
    }
    // The wheel moves the list by whole titles.
    if (EntryCount() > 0)
        list->WheelStep = list->GetTextHeight() / EntryCount();
    // The controls stay hidden until a page is shown from the list.
    ShowBrowserControls(false);
}

void TutorialsScreen_Open(TGUI_Object*)
{
    // The browser goes straight to the page and passes by ShowTutorial, so neither the tutorial
    // option nor the shown marks can keep it from opening.
    TutorialsScreen_ShowPage(0, 1);
}

// Turns a story event into a list entry. An event below 1 means no particular one, and the entry
// is then chosen by the active window.
void ShowEventTutorial(int32_t event, uint8_t fromList)
{
    // With the main menu open the request passes whatever the settings say; elsewhere both the
    // player's option and the story must want tutorials.
    const bool menu = IsActiveOrCovered(MainMenu_Window);
    const bool wanted = OptionsState.UseTutorial != 0 && MapStory.Tutorial != 0;
    if (!menu && !wanted)
        return;
    int32_t k = -1;
    if (event >= 1) {
        // The number is checked against the fixed count and the table's real size before it is
        // used as an index.
        if (event > StoryEventCount || static_cast<size_t>(event) >= StoryEvents.size())
            return;
        const int32_t id = StoryEvents[static_cast<size_t>(event)].Uid;
        // The first entry with this UID is taken, so a tutorial of several pages begins at its
        // first one. An event without an entry is dropped quietly.
        const auto found = std::find_if(TutorialsList.begin(), TutorialsList.end(),
                                        [&](const tTutorialsList& t) { return t.UID == id; });
        if (found == TutorialsList.end())
            return;
        k = static_cast<int32_t>(found - TutorialsList.begin());
    }
    ShowTutorial(k, fromList);
}

void ShowTutorial(int32_t entry, uint8_t fromList)
{
    // A pop-up needs a story with tutorials or the open main menu; a request from the list needs
    // neither.
    if (MapStory.Tutorial == 0 && MainMenuState.Open == 0 && fromList == 0)
        return;
    if (fromList != 0) {
        // The same page again would only reload its picture.
        if (entry == TutorialsState.Page.Current)
            return;
        TutorialsState.Page.Current = entry;
    } else {
        // A request while the window is open waits for nobody: it is dropped.
        if (TutorialsState.Page.Active != 0)
            return;
        // A negative entry asks for the first one not yet shown whose Window is the active
        // window's name. If two separate tutorials name that window, the first request brings one
        // and a later request the other.
        if (entry < 0) {
            const TGUI_Window* active = GUIProcessor != nullptr ? GUIProcessor->ActiveWindow : nullptr;
            if (active == nullptr)
                return;
            const auto found = std::find_if(TutorialsList.begin(), TutorialsList.end(), [&](const tTutorialsList& t) {
                return t.Shown == 0 && t.Window == active->Name;
            });
            if (found == TutorialsList.end())
                return;
            TutorialsState.Page.Current = static_cast<int32_t>(found - TutorialsList.begin());
        } else {
            // A named entry appears as a pop-up once, and again only after ResetTutorialsShown has
            // cleared its mark.
            if (entry >= EntryCount() || TutorialsList[static_cast<size_t>(entry)].Shown != 0)
                return;
            TutorialsState.Page.Current = entry;
        }
        // Set at once and not left to the opening, so that a second request arriving before the
        // window is up is already dropped.
        TutorialsState.Page.Active = 1;
    }
    TutorialsScreen_ShowPage(TutorialsState.Page.Current, fromList);
}

void TutorialsScreen_ShowPage(int32_t entry, uint8_t fromList)
{
    TGUI_Window* window = TutorialsState.Window;
    if (window == nullptr || entry < 0 || entry >= EntryCount())
        return;
    // A pop-up page is refused when no page is current and no pop-up has been started;
    // ShowTutorial sets both before it comes here.
    if (TutorialsState.Page.Current < 0 && fromList == 0 && TutorialsState.Page.Active == 0)
        return;
    // The page is made current before the list is touched, so that OnListSelect sees the same
    // number and does not call back into this function.
    TutorialsState.Page.Current = entry;
    TutorialsState.FromList = fromList;
    // This comes before the layout because a pop-up's window takes its size from the picture.
    LoadPicture(TutorialsList[static_cast<size_t>(entry)]);
    TGUI_Object* picture = TutorialControls.Picture;
    if (fromList != 0) {
        // The browser's size is that of its frame, centred on the interface: a frame 1200 wide on
        // a width of 1920 starts at 360. Everything below is placed from that corner.
        const T3D_Sprite* frame = MainRender->Sprite_Get(TutorialControls.Frame);
        window->Background = TutorialControls.Frame;
        window->Width = frame != nullptr ? static_cast<int32_t>(std::lround(frame->Width)) : 0;
        window->Height = frame != nullptr ? static_cast<int32_t>(std::lround(frame->Height)) : 0;
        window->X = (GUIVirtualSize.Width - window->Width) / 2;
        window->Y = (GUIVirtualSize.Height - window->Height) / 2;
        ShowBrowserControls(true);
        // That is 10 + 360 - 18, so the picture begins 352 to the right of the window's edge.
        picture->X = window->X + 2 * ListMargin + ListWidth - 18;
        picture->Y = window->Y + 62;
        TutorialControls.Close->X = window->X + 80;
        TutorialControls.Close->Y = window->Y + 878;
        // The caption on its button's middle and the heading over the
        // list's, whatever the caption's length in the game's language.
        TutorialControls.CloseLabel->X = TutorialControls.Close->X + TutorialControls.Close->Width / 2;
        TutorialControls.CloseLabel->Y = TutorialControls.Close->Y + 7;
        TutorialControls.Exit->X = window->X + window->Width - ExitButtonInset;
        TutorialControls.Exit->Y = window->Y + 32;
        TutorialControls.Title->X = window->X + ListMargin + ListWidth / 2;
        TutorialControls.Title->Y = window->Y + 52;
        TutorialControls.List->X = window->X + ListMargin;
        TutorialControls.List->Y = window->Y + 100;
        if (TutorialControls.List->HighlightedItem != entry)
            TutorialControls.List->SetHighlightedItem(entry);
    } else {
        // A pop-up has no frame: the window is exactly as large as the picture and centred anew
        // for each page, as pages may differ in size.
        window->Background = -1;
        window->Width = picture->Width;
        window->Height = picture->Height;
        window->X = (GUIVirtualSize.Width - window->Width) / 2;
        window->Y = (GUIVirtualSize.Height - window->Height) / 2;
        picture->X = window->X;
        picture->Y = window->Y;
        ShowBrowserControls(false);
    }
    // If the window is already on top, the page is simply swapped in place and GUI_STATE_OPEN does
    // not run again.
    if (GUIProcessor == nullptr || GUIProcessor->ActiveWindow != window)
        RequestScreenOpen(window, nullptr);
}

void TutorialsScreen_WindowHandler(int32_t state, TGUI_Window* window)
{
    switch (state) {
    case GUI_STATE_OPEN:
        // Over the map (shown or under another window) the map at rest is
        // blurred behind the shade by the first frame; over a dialog that
        // draws the blurred map itself, and elsewhere, the shade lies over
        // what the windows behind drew.
        TutorialControls.OverMap = IsActiveOrCovered(MapWindow()) && !DrawsBlurredMapWhenCovered(window->Owner);
        if (TutorialControls.OverMap) {
            // The map is rendered once, at the opening. The blur switched on here is switched off
            // again after the first active frame has been presented.
            RenderMapBackdrop();
            SetSceneBlur(window->DrawScene, true);
        }
        // Set here as well as by the page, so the browser has its frame whenever it opens.
        if (TutorialsState.FromList != 0)
            window->Background = TutorialControls.Frame;
        SetCursorKind(TCursorKind::Normal);
        // For the browser this is the first place that sets it, and OnListSelect does not react to
        // the list before that.
        TutorialsState.Page.Active = 1;
        if (TutorialsState.FromList == 0 && TutorialsState.Page.Current >= 0 &&
            TutorialsState.Page.Current < EntryCount())
            TutorialsList[static_cast<size_t>(TutorialsState.Page.Current)].Shown = 1;
        // The browser opens at its first title, selected and in full view,
        // whatever the list was scrolled to when it was last closed.
        if (TutorialsState.FromList != 0 && TutorialControls.List != nullptr && TutorialsState.Page.Current == 0) {
            // Page 0 is already current, so selecting its title here does not load the picture a
            // second time.
            TutorialControls.List->SetScroll(0);
            TutorialControls.List->SetHighlightedItem(0);
        }
        BetaLogWriteWindowEvent(window->Name, GUI_STATE_OPEN);
        break;
    case GUI_STATE_ACTIVE: {
        // The order is what lies on top of what: shade, window, hints, console. Only then is the
        // scene presented, so anything drawn later would miss this frame.
        DrawShade(window->DrawScene);
        window->Draw();
        UpdateAllHints();
        UpdateConsole();
        RenderAndPresentScene(window->DrawScene);
        SetSceneBlur(window->DrawScene, false);
        // While the console is open the keys belong to it, and a typed space must not turn the
        // page.
        if (IsConsoleOpen())
            break;
        // A list that has the focus keeps the movement keys to itself; the browser takes them only
        // otherwise.
        const bool listKeys = TutorialControls.List != nullptr && GUI_Input.FocusedList == TutorialControls.List;
        if (TutorialsState.FromList != 0 && !listKeys) {
            const int32_t last = EntryCount() - 1;
            if (BrowserKeyReleased(VK_UP))
                ShowListEntry(TutorialsState.Page.Current - 1);
            else if (BrowserKeyReleased(VK_DOWN))
                ShowListEntry(TutorialsState.Page.Current + 1);
            else if (BrowserKeyReleased(VK_HOME))
                ShowListEntry(0);
            else if (BrowserKeyReleased(VK_END))
                ShowListEntry(last);
        }
        // 32 is the space key. This is outside the browser's block because a pop-up is left with
        // the same keys.
        if (BrowserKeyReleased(32) || BrowserKeyReleased(HotkeyEscape))
            GoOn();
        break;
    }
    case GUI_STATE_INACTIVE:
        // Under another window the page is still drawn, but it neither presents the scene nor
        // reads keys.
        DrawShade(window->DrawScene);
        window->Draw();
        break;
    case GUI_STATE_CLOSE:
        TutorialsState.Page.Active = 0;
        // The page the pop-up ends on is marked too. This needs the current number, so it comes
        // before that is cleared.
        if (TutorialsState.FromList == 0 && TutorialsState.Page.Current >= 0 &&
            TutorialsState.Page.Current < EntryCount())
            TutorialsList[static_cast<size_t>(TutorialsState.Page.Current)].Shown = 1;
        // With no page current, ShowTutorial does not take the next request for the same entry
        // from the list as a repeat.
        TutorialsState.Page.Current = -1;
        // No picture is kept in memory while the window is closed.
        FreePicture();
        if (GUI_Input.FocusedList == TutorialControls.List && TutorialControls.List != nullptr) {
            // The loss of focus is reported while FocusedList still names the list; clearing it
            // first would leave nothing to report.
            GUI_OnFocusLost();
            GUI_Input.FocusedList = nullptr;
        }
        BetaLogWriteWindowEvent(window->Name, GUI_STATE_CLOSE);
        break;
    case GUI_STATE_DESTROY:
        TutorialsScreen_Free();
        break;
    default:
        break;
    }
}

// Records in the options file that the tutorial is finished and its pop-ups are off.
// OptionsState.UseTutorial, which ShowEventTutorial checks, is not changed here.
void MarkTutorialCompleted()
{
    if (GameOptions == nullptr)
        return;
    GameOptions->SelectSection("Main");
    GameOptions->WriteBool("TutorialCompleted", true, -1);
    GameOptions->WriteBool("UseTutorial", false, -1);
    GameOptions->Save();
}

// Lets every entry appear as a pop-up again; ShowTutorial skips the marked ones.
void ResetTutorialsShown()
{
    for (tTutorialsList& entry : TutorialsList)
        entry.Shown = 0;
}

// Runs from the window's own GUI_STATE_DESTROY as well. The window object itself is not deleted
// here, since its handler may still be running.
void TutorialsScreen_Free()
{
    // A window built in code owns nothing: its objects go with the screen.
    if (TutorialsState.Window != nullptr)
        for (TGUI_Object*& object : TutorialsState.Window->Objects)
            if (object != ConsoleEditLine()) {
                // The shared console line is passed over because other windows use it too. Deleted
                // places become nullptr, so a second pass over the list would delete nothing
                // twice.
                delete object;
                object = nullptr;
            }
    // The shortcuts point to the objects just deleted and have to be dropped with them.
    TutorialControls = {};
    TutorialsState.Window = nullptr;
    // With no window and no current page, TutorialsScreen_ShowPage returns at once until a window
    // is built again.
    TutorialsState.Page = {};
    TutorialsState.FromList = 0;
    TutorialsState.Ini.reset();
}
