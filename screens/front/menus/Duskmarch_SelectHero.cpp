/*
 * Lets the player choose a hero, a coat of arms and a name for the scenario picked before.
 * SelectHeroScreen_Create builds the window and its handlers; each opening runs
 * SelectHeroScreen_Prepare, which reads the scenario's header, shows the heroes it allows and
 * selects the first. Clicks change SelectHeroState and, through it, the globals HeroName and
 * ChosenCoat. The text in the edit reaches HeroName when the window closes, so accepting just
 * posts the screen requests.
 */
#include "screens/front/menus/Duskmarch_SelectHero.h"

#include <algorithm>

#include "engine/sound/QX9_Sound.h"
#include "engine/QX9_System.h"
#include "model/Support.h"
#include "model/save/BetaLog.h"
#include "model/save/SavedGame.h"
#include "model/scenario/ScenarioMap.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/tables/Global.h"
#include "model/world/World_Tables.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Sprites.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/front/menus/Duskmarch_SelectScenarioState.h"
#include "screens/front/Duskmarch_GameLoading.h"
#include "screens/front/Duskmarch_Loading.h"
#include "screens/front/menus/Duskmarch_MainMenu.h"
#include "screens/front/menus/Duskmarch_MainMenuState.h"
#include "screens/front/menus/Duskmarch_SelectHeroState.h"
#include "screens/front/menus/Duskmarch_SelectScenario.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Sound.h"

TSelectHeroState SelectHeroState;

void SetHeroReachedFromSelection(bool fromSelection)
{
    SelectHeroState.ReachedFromSelection = fromSelection;
}
const int32_t HeroCoats[4][7] = {
    {0, 0, 0, 0, 0, 0, 0},
    {0, 11, 12, 13, 68, 69, 70},
    {0, 14, 15, 16, 71, 72, 73},
    {0, 17, 18, 19, 74, 75, 76},
};

namespace {

// Button names the control in the window; the two keys are looked up in the interface texts. The
// numbers in the description keys (1, 6, 2) are those HeroKindOf returns and
// SelectHeroScreen_Prepare uses for HeroAvailable, so a change to the heroes touches all three
// places.
struct THeroButton {
    const char* Button;
    const char* NameKey;
    const char* DescriptionKey;
};
// By hero index 1..3.
constexpr THeroButton HeroButtons[4] = {{"", "", ""},
                                        {"Btn_Knight", "HeroNameKnight", "Hero1"},
                                        {"Btn_Baroness", "HeroNameBaroness", "Hero6"},
                                        {"Btn_Mystic", "HeroNameMystic", "Hero2"}};

// Lent to the hotkey handling through TScreenHotkeys::Held, so it has to outlive the single frame;
// each opening resets it.
bool HeroHotkeyHeld = false;
// Accept was clicked in this frame: the window is closing, and the next
// picture on the screen is the loading window's.
bool HeroAccepted = false;
// Both controls are handed to the window by SelectHeroScreen_Create and merely forgotten on
// GUI_STATE_DESTROY. Either stays nullptr when the layout lacks the object it is placed by, hence
// the null checks.
TGUI_StringList* DescriptionList = nullptr;
TGUI_Edit* NameEdit = nullptr;

// Space and Esc typed into the name are the name's, not the window's Yes
// and No. The edit may give the keyboard up on the very key (Esc cancels);
// a key that went down while it had the keyboard stays the edit's until it
// is let go.
struct TNameKeys {
    TNameEditFocus Focus;
    // Index for index the same keys as NameOwnedKeys.
    bool Owned[2] = {}; // Space, Esc
};
TNameKeys NameKeys;
constexpr int32_t NameOwnedKeys[2] = {32, HotkeyEscape};

// Gives nullptr before the window is built and after it is destroyed, which lets
// SelectHeroScreen_Prepare run without a window.
TGUI_Object* FindHeroObject(const char* name)
{
    return SelectHeroState.Window != nullptr ? SelectHeroState.Window->FindObject(name) : nullptr;
}

void PlayHeroSound(int32_t id)
{
    if (id > 0 && SoundDevice != nullptr)
        Sound_Play(id, true, false);
}

std::u16string HeroText(const char* key)
{
    return InterfaceTexts()(key);
}

void FocusNameEdit()
{
    if (NameEdit == nullptr)
        return;
    NameEdit->TakeFocus();
}

// Without a hero there is nothing to accept. Has to run after each change of HeroIndex, which it
// reads.
void UpdateYesButton()
{
    if (TGUI_Object* yes = FindHeroObject("b_Yes"))
        yes->Enabled = SelectHeroState.HeroIndex != 0 ? 1 : 0;
}

void RefreshCoat()
{
    // Set ahead of the checks below, so the choice counts even when there is no renderer or no
    // icon to show it.
    ChosenCoat = HeroCoatOf(SelectHeroState.HeroIndex, SelectHeroState.CoatIndex);
    // Coat n is entry n of the coat list, as the map, its plates and the
    // mini-map draw it: the coat chosen here is the one the army carries.
    if (MainRender != nullptr && SelectHeroState.Window != nullptr && ChosenCoat >= 1 &&
        static_cast<size_t>(ChosenCoat) < CoatIcons.size()) {
        const T3D_Sprite* icon = MainRender->Sprite_Get(CoatIcons[static_cast<size_t>(ChosenCoat)].Icon54);
        // The place's own picture is a frame of another size: the coat takes
        // the icon's part of its texture as well, so that the whole coat
        // shows, not the frame's share of it.
        if (T3D_Sprite* coat = MainRender->Sprite_Get(SelectHeroState.Window->FindSprite("s_Coat")))
            if (icon != nullptr) {
                coat->SetStageTexture(icon->Texture, 0, 1);
                if (icon->QuadCount() > 0) {
                    // Corners 0 and 2 of the icon's first quad are opposite ones and give the
                    // whole rectangle of the texture it uses.
                    const T3D_SpriteVertex* q = icon->Vertices.data();
                    coat->SetUV(0, q[0].U, q[0].V, q[2].U, q[2].V);
                }
            }
    }
    // The click on an arrow took the keyboard from the name; give it back so that typing can go
    // on.
    FocusNameEdit();
}

// Whether the key is the name's this frame (then it presses no button).
bool NameOwnsKey(size_t slot, bool typing)
{
    // Example for Esc: it goes down while the edit has the keyboard, so owned becomes true. The
    // edit gives the keyboard up, yet in the next frames typing is false and owned still true, and
    // the No button is kept from the key. Once the key is up, owned falls back to false and the
    // next Esc closes the window.
    bool& owned = NameKeys.Owned[slot];
    if (GUI_Keys[static_cast<size_t>(NameOwnedKeys[slot])].Down == 0)
        owned = false;
    else if (typing || NameKeys.Focus.HadFocus)
        owned = true;
    return typing || owned;
}

} // namespace

int32_t HeroKindOf(int32_t heroIndex)
{
    switch (heroIndex) {
    case 1: return 1;
    case 2: return 6;
    case 3: return 2;
    default: return 0;
    }
}

// Any index outside the table gives 0, no coat. Example: hero 2 with coat 3 gives 16.
int32_t HeroCoatOf(int32_t heroIndex, int32_t coatIndex)
{
    if (heroIndex < 1 || heroIndex > 3 || coatIndex < 1 || coatIndex > 6)
        return 0;
    return HeroCoats[heroIndex][coatIndex];
}

int32_t PreviousCoatIndex(int32_t coatIndex)
{
    // Steps back by adding 4 instead of subtracting 2, because % would give a negative result for
    // coat 1: (1 + 4) % 6 + 1 = 6, and for coat 4 it is 8 % 6 + 1 = 3.
    return (coatIndex + 4) % 6 + 1;
}

int32_t NextCoatIndex(int32_t coatIndex)
{
    // Coat 6 wraps round: 6 % 6 + 1 = 1.
    return coatIndex % 6 + 1;
}

int32_t FirstAvailableHero(bool knight, bool baroness, bool mystic)
{
    return knight ? 1 : baroness ? 2 : mystic ? 3 : 0;
}

std::string ScenarioFolderOf(const std::string& entryFolder, const std::string& gameFolder)
{
    // With the game folder "C:\Game\", the entry folder "C:\Game\Mods\A\Scenarios\" becomes
    // "Mods\A\", and "C:\Game\Scenarios\" leaves nothing and becomes "\". A folder that does not
    // begin with exactly the game folder's text keeps its full path.
    std::string folder = entryFolder;
    if (!gameFolder.empty() && folder.compare(0, gameFolder.size(), gameFolder) == 0)
        folder.erase(0, gameFolder.size());
    constexpr size_t Tail = 10; // "Scenarios\"
    // The last ten characters are cut by length, without a look at what they are, so the folder
    // passed in must end in "Scenarios\".
    folder = folder.size() > Tail ? folder.substr(0, folder.size() - Tail) : std::string();
    if (folder.empty())
        folder = "\\";
    return folder.substr(0, 64);
}

void SelectHeroScreen_SelectHero(TGUI_Object* button)
{
    if (button == nullptr)
        return;
    // The tag is the hero index SelectHeroScreen_Create gave the button.
    const int32_t hero = button->Tag;
    if (hero < 1 || hero > 3)
        return;
    // Choosing the same hero again must not put the default name over the one the player has
    // typed.
    if (hero == SelectHeroState.HeroIndex) {
        FocusNameEdit();
        return;
    }
    for (int32_t t = 1; t <= 3; t++)
        if (auto* other = dynamic_cast<TGUI_Button*>(FindHeroObject(HeroButtons[t].Button))) {
            // The chosen button is held and disabled, the others are released and can be clicked.
            ShowButtonHeld(*other, t == hero);
            other->Enabled = t == hero ? 0 : 1;
        }
    // Must precede UpdateYesButton and RefreshCoat, which both read it.
    SelectHeroState.HeroIndex = hero;
    HeroName = HeroText(HeroButtons[hero].NameKey);
    if (DescriptionList != nullptr) {
        // Emptied first, because AddTextWithinCapacity counts the lines already there against the
        // 100 the list was created with.
        DescriptionList->Clear();
        AddTextWithinCapacity(*DescriptionList, HeroText(HeroButtons[hero].DescriptionKey), FontSlots[20], 0xFF000000,
                              -1000, 100);
    }
    // A change of hero replaces a typed name with the new hero's own.
    if (NameEdit != nullptr)
        NameEdit->Text = HeroName;
    UpdateYesButton();
    RefreshCoat();
}

void SelectHeroScreen_KeepSelection(TGUI_Object*)
{
    // Holds the button of the current hero, whichever one the mouse went down on; the choice
    // itself changes on the click.
    if (SelectHeroState.HeroIndex >= 1 && SelectHeroState.HeroIndex <= 3)
        if (auto* button = dynamic_cast<TGUI_Button*>(FindHeroObject(HeroButtons[SelectHeroState.HeroIndex].Button)))
            ShowButtonHeld(*button, true);
}

void SelectHeroScreen_PrevCoat(TGUI_Object*)
{
    // The index belongs to the position, not to the hero: position 2 is coat 12 for hero 1 and
    // coat 15 for hero 2.
    SelectHeroState.CoatIndex = PreviousCoatIndex(SelectHeroState.CoatIndex);
    RefreshCoat();
}

void SelectHeroScreen_NextCoat(TGUI_Object*)
{
    SelectHeroState.CoatIndex = NextCoatIndex(SelectHeroState.CoatIndex);
    RefreshCoat();
}

bool SelectHeroScreen_AcceptChoice()
{
    if (SelectHeroState.HeroIndex == 0)
        return false;
    // The name is not read here: the close handler takes it from the edit. The main menu, still
    // open underneath, has to be closed as well.
    RequestScreenClose(SelectHeroState.Window);
    RequestScreenClose(MainMenu_Window);
    RequestScreenOpen(ScenarioLoading_Window, nullptr);
    HeroAccepted = true;
    return true;
}

void SelectHeroScreen_Accept(TGUI_Object*)
{
    SelectHeroScreen_AcceptChoice();
}

void SelectHeroScreen_Back(TGUI_Object*)
{
    RequestScreenClose(SelectHeroState.Window);
    // The scenario selection closed itself when it opened this window, so it must be opened again;
    // on the other route closing is enough.
    if (SelectHeroState.ReachedFromSelection)
        RequestScreenOpen(SelectScenarioState.Window, nullptr);
}

bool SelectHeroScreen_Prepare()
{
    // Reset first: with the old index left in place, SelectHeroScreen_SelectHero would take the
    // first hero for the one already chosen and return before setting the name, the description
    // and the buttons.
    SelectHeroState.HeroIndex = 0;
    HeroHotkeyHeld = false;
    const TScenarioList& list = ShownScenarioList();
    bool read = false;
    if (MainMenuState.SelectedScenario >= 0 && MainMenuState.SelectedScenario < list.Count()) {
        const size_t k = static_cast<size_t>(MainMenuState.SelectedScenario);
        read = ReadScenarioHeader(list.Folders[k] + list.FileNames[k]);
        ScenarioFolder = ScenarioFolderOf(list.Folders[k], GameFolder);
    }
    // ReadScenarioHeader leaves its result in MapStoryPreview. The test of read keeps the values
    // of an earlier header from counting after a failed read.
    const bool available[4] = {false, read && MapStoryPreview.HeroAvailable[1] != 0,
                               read && MapStoryPreview.HeroAvailable[6] != 0,
                               read && MapStoryPreview.HeroAvailable[2] != 0};
    for (int32_t t = 1; t <= 3; t++)
        if (TGUI_Object* button = FindHeroObject(HeroButtons[t].Button)) {
            button->Visible = available[t] ? 1 : 0;
            // Undoes what the last selection left behind, since the chosen button was disabled and
            // held.
            button->Enabled = 1;
            if (auto* b = dynamic_cast<TGUI_Button*>(button))
                b->ClearHeld();
        }
    const int32_t first = FirstAvailableHero(available[1], available[2], available[3]);
    // HeroIndex is still 0 here, so Yes is disabled and stays so when no hero is available.
    UpdateYesButton();
    if (first != 0) {
        TGUI_Object* button = FindHeroObject(HeroButtons[first].Button);
        if (button != nullptr)
            SelectHeroScreen_SelectHero(button);
        else {
            // No window (tests): the choice without its buttons.
            SelectHeroState.HeroIndex = first;
            HeroName = HeroText(HeroButtons[first].NameKey);
            ChosenCoat = HeroCoatOf(SelectHeroState.HeroIndex, SelectHeroState.CoatIndex);
        }
    }
    return read;
}

void SelectHeroScreen_Create()
{
    SelectHeroState.Window = CreateScreenWindow("SelectHero", SelectHeroScreen_WindowHandler);
    struct TCaption {
        const char* Label;
        const char* Key;
    };
    static constexpr TCaption Captions[] = {{"c_Title", "TitleSelectHero"},   {"c_KnightName", "HeroKnight"},
                                            {"c_BaronessName", "HeroBaroness"}, {"c_MysticName", "HeroMystic"},
                                            {"c_Hero", "HeroName"},           {"c_CoatName", "CoatName"},
                                            {"c_Yes", "shYes"},               {"c_No", "shNo"}};
    for (const TCaption& caption : Captions)
        SetWindowLabelText(*SelectHeroState.Window, caption.Label, HeroText(caption.Key));
    for (int32_t t = 1; t <= 3; t++)
        if (auto* button = dynamic_cast<TGUI_Button*>(FindHeroObject(HeroButtons[t].Button))) {
            button->Tag = t;
            button->FadeEnter = 200;
            button->FadeLeave = 150;
            button->OnClick = SelectHeroScreen_SelectHero;
            button->OnMouseDown = SelectHeroScreen_KeepSelection;
        }
    if (const TGUI_Object* knight = FindHeroObject("Btn_Knight")) {
        // Room for 100 lines, the capacity SelectHeroScreen_SelectHero passes along with the text.
        DescriptionList = new TGUI_StringList(MainRender, 100);
        DescriptionList->X = knight->X + 200;
        DescriptionList->Y = knight->Y + 380;
        DescriptionList->Width = 570;
        DescriptionList->SetHeight(200);
        SelectHeroState.Window->AddObject(DescriptionList, "l_HeroDescription", 0);
    }
    if (TGUI_Object* left = FindHeroObject("b_ArrowLeft"))
        left->OnClick = SelectHeroScreen_PrevCoat;
    if (TGUI_Object* right = FindHeroObject("b_ArrowRight"))
        right->OnClick = SelectHeroScreen_NextCoat;
    if (TGUI_Object* yes = FindHeroObject("b_Yes"))
        yes->OnClick = SelectHeroScreen_Accept;
    if (TGUI_Object* no = FindHeroObject("b_No"))
        no->OnClick = SelectHeroScreen_Back;
    if (auto* label = dynamic_cast<TGUI_Label*>(FindHeroObject("c_HeroName"))) {
        NameEdit = new TGUI_Edit(MainRender);
        NameEdit->SetFont(label->GetFont());
        NameEdit->SetColor(label->Color);
        NameEdit->Width = 400;
        NameEdit->Height = label->Height > 0 ? label->Height : 30;
        // Half the width to the left, so that the label's X becomes the middle of the edit: a
        // label at 500 gives an edit from 300 to 700.
        NameEdit->X = label->X - 200;
        NameEdit->Y = label->Y;
        NameEdit->Align = 2;
        NameEdit->Text = label->GetText();
        // A click on a hero or an arrow takes the focus: the typed name stays.
        NameEdit->RestoreOnFocusLoss = 0;
        // Hidden objects still take the mouse: the label would catch the
        // clicks meant for the edit over it.
        label->Visible = 0;
        label->Enabled = 0;
        SelectHeroState.Window->AddObject(NameEdit, "e_HeroName", 0);
    }
}

void SelectHeroScreen_WindowHandler(int32_t state, TGUI_Window* window)
{
    switch (state) {
    case GUI_STATE_OPEN:
        NameKeys = {};
        HeroAccepted = false;
        SelectHeroScreen_Prepare();
        PlayHeroSound(ScreenSounds().WindowMAppear);
        break;
    case GUI_STATE_ACTIVE: {
        // A pressed Accept drawn once more would stand on the screen while
        // the loading window opens.
        if (HeroAccepted)
            break;
        KeepFullNameEditFocused(NameEdit, NameKeys.Focus);
        const bool typing = NameEdit != nullptr && NameEdit->HasFocus();
        TScreenHotkeys keys;
        keys.DefaultKey = NameOwnedKeys[0];
        // A key that belongs to the name gets no button to press, for this frame only.
        keys.DefaultButton = NameOwnsKey(0, typing) ? nullptr : FindHeroObject("b_Yes");
        keys.CancelButton = NameOwnsKey(1, typing) ? nullptr : FindHeroObject("b_No");
        keys.Held = &HeroHotkeyHeld;
        NoteNameEditFocus(NameEdit, NameKeys.Focus);
        RunScreenActiveFrame(*window, nullptr, &keys);
        break;
    }
    case GUI_STATE_CLOSE:
        if (NameEdit != nullptr) {
            // Taken on every close, by Back as well as by Accept.
            HeroName = NameEdit->Text;
            // Otherwise the input would go on pointing at an edit whose window has closed.
            if (GUI_Input.FocusedEdit == NameEdit) {
                GUI_ResetFocusHooks();
                GUI_Input.FocusedEdit = nullptr;
            }
        }
        PlayHeroSound(ScreenSounds().WindowMDisappear);
        break;
    case GUI_STATE_DESTROY:
        SelectHeroState.Window = nullptr;
        DescriptionList = nullptr;
        NameEdit = nullptr;
        break;
    default:
        break;
    }
}
