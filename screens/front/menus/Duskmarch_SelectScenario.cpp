/*
 * Shows the scenarios in two scrolling lists, standard and additional, and passes the chosen one
 * on to the hero selection. BuildScenarioLists reads the scenario files' headers once, when the
 * window is created, and AppendScenarioEntries turns them into entries spread over parallel
 * vectors. Selecting and scrolling change just the Selected flags and ListPosition;
 * RelayoutScenarioList then works out every position from them. The entries are not objects of the
 * window, so DrawEntries draws them each active frame and handles the clicks and the wheel over
 * them. The lists outlive the window until SelectScenarioScreen_Free.
 */
#include "screens/front/menus/Duskmarch_SelectScenario.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/sound/QX9_Sound.h"
#include "engine/QX9_System.h"
#include "model/Support.h"
#include "model/save/BetaLog.h"
#include "model/scenario/ScenarioMap.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/world/World_Tables.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Sprites.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/front/Duskmarch_Loading.h"
#include "screens/front/menus/Duskmarch_MainMenu.h"
#include "screens/front/menus/Duskmarch_MainMenuState.h"
#include "screens/front/menus/Duskmarch_SelectHero.h"
#include "screens/front/menus/Duskmarch_SelectHeroState.h"
#include "screens/front/menus/Duskmarch_SelectScenarioState.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_HintTexts.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/kit/Duskmarch_Base_Sound.h"

TSelectScenarioState SelectScenarioState;

namespace {

// Lines a description can hold; AddTextWithinCapacity cuts a longer text.
constexpr int32_t DescriptionCapacity = 100;
// Characters from which ScenarioDescriptionStyle sets the lines closer together.
constexpr int32_t DescriptionLongFrom = 901;
// Limits the height a new entry starts with; once the entry is selected, RelayoutScenarioList
// gives it the full height of its text.
constexpr int32_t DescriptionShownMax = 112;
constexpr uint32_t KindColour = 0xFF412B15; // 65, 43, 21
constexpr uint32_t Black = 0xFF000000;
constexpr int32_t PaperWidth = 470;
// The kind is printed 22 below a scroll's top, the name's line starts there:
// with the fonts' own ascent and descent, the name's descenders ("p", "y",
// "р", "у") would reach the kind's capitals. The name stands this much
// higher on the scroll's sheet, its letters clear of the sheet's edge.
constexpr int32_t NameRaise = 3;

int32_t NameFont()
{
    return FontSlots[22]; // 23 pixels
}
int32_t KindFont()
{
    return FontSlots[20]; // 19 pixels
}
int32_t DescriptionFont()
{
    return FontSlots[19]; // 17 pixels
}

// Kept between frames for the hotkey handling, which gets its address through
// TScreenHotkeys::Held.
bool ScenarioHotkeyHeld = false;
// This sprite and the two below are loaded once and shared by all entries; -1 means not loaded.
int32_t DawnSprite = -1;
int32_t PaperSprite = -1;
int32_t ScrollSprite = -1; // every frame shows it

void PlayScenarioSound(int32_t id)
{
    if (id > 0 && SoundDevice != nullptr)
        Sound_Play(id, true, false);
}

// A picture the list draws; -1 when it is missing (the list still works).
int32_t LoadScenarioPicture(const std::string& file)
{
    return LoadPictureSprite(file);
}

// The frame's height when it has no picture (tests, a missing file).
constexpr int32_t FrameHeightDefault = 100;

std::u16string KindText(int32_t kind)
{
    const char* key = "Scenario";
    switch (kind) {
    case ScenarioKindCampaign:
        key = "ScenarioCompanyFirst";
        break;
    case ScenarioKindSingle:
        key = "ScenarioOne";
        break;
    case ScenarioKindUserCampaign:
        key = "UserScenarioCompanyFirst";
        break;
    case ScenarioKindUserSingle:
        key = "UserScenarioOne";
        break;
    case ScenarioKindNotReady:
        key = "ScenarioNotReady";
        break;
    default:
        break;
    }
    // Without the interface texts the key itself is shown, so the label is not left empty.
    const TTextSection texts = InterfaceTexts();
    if (!texts)
        return OS_MultiByteToWide(0, key);
    return texts(key);
}

TGUI_Object* FindScenarioObject(const char* name)
{
    return SelectScenarioState.Window != nullptr ? SelectScenarioState.Window->FindObject(name) : nullptr;
}

// nullptr when there is no window or the layout has no such bar; the callers go on without it.
TGUI_ScrollBar* ScrollBar()
{
    return dynamic_cast<TGUI_ScrollBar*>(FindScenarioObject("sb_Bar"));
}

void SetScrollVisible(const TScenarioList& list)
{
    // Counts the open description too. A list exactly as high as the visible part needs no bar.
    const int32_t visible = ScenarioListTotalHeight(list) > SelectScenarioState.ListArea.VisibleHeight ? 1 : 0;
    if (SelectScenarioState.Window != nullptr)
        SelectScenarioState.Window->SetVariableInt("Scroll.vis", visible, true);
    if (TGUI_ScrollBar* bar = ScrollBar())
        bar->Visible = static_cast<uint8_t>(visible);
}

int32_t FrameHeight(const TScenarioList& list, int32_t i)
{
    const TGUI_Object* frame = list.Frames[static_cast<size_t>(i)];
    // The result is above 0 in every case, so the heights add up and the wheel step has something
    // to divide by.
    return frame != nullptr && frame->Height > 0 ? frame->Height : FrameHeightDefault;
}

int32_t DescriptionTextHeight(const TScenarioList& list, int32_t i)
{
    const TGUI_StringList* d = list.Descriptions[static_cast<size_t>(i)];
    // The height of the text, not the control's Height, which may still be limited to
    // DescriptionShownMax.
    return d != nullptr ? d->GetTextHeight() : 0;
}

template <typename T> void SwapAt(std::vector<T>& v, size_t i, size_t j)
{
    std::swap(v[i], v[j]);
}

void ShowList(TScenarioList& list, bool visible)
{
    for (int32_t i = 0; i < list.Count(); i++) {
        list.NameLabels[static_cast<size_t>(i)]->Visible = visible ? 1 : 0;
        list.KindLabels[static_cast<size_t>(i)]->Visible = visible ? 1 : 0;
        list.Frames[static_cast<size_t>(i)]->Visible = visible ? 1 : 0;
        // Showing a list does not open its descriptions: RelayoutScenarioList does that for the
        // selected entry.
        if (!visible)
            list.Descriptions[static_cast<size_t>(i)]->Visible = 0;
    }
}

void ShowTab(bool additional)
{
    // With nothing to show, the click is ignored and the current tab stays.
    if (additional && SelectScenarioState.AdditionalScenarios.Count() == 0)
        return;
    ChooseScenarioList(additional);
    TScenarioList& shown =
        additional ? SelectScenarioState.AdditionalScenarios : SelectScenarioState.StandardScenarios;
    // Both lists lie in the same area, so the other one has to be hidden.
    ShowList(additional ? SelectScenarioState.StandardScenarios : SelectScenarioState.AdditionalScenarios, false);
    ShowList(shown, true);
    if (auto* main = dynamic_cast<TGUI_Button*>(FindScenarioObject("b_Main")))
        ShowButtonHeld(*main, !additional);
    if (auto* users = dynamic_cast<TGUI_Button*>(FindScenarioObject("b_Users")))
        ShowButtonHeld(*users, additional);
    SetScrollVisible(shown);
    // The list and the bar go back to the start together; if they differed, DrawEntries would copy
    // the bar's position into the list.
    SelectScenarioState.ListPosition = 0;
    if (TGUI_ScrollBar* bar = ScrollBar())
        bar->SetPosition(0);
    if (shown.Count() > 0)
        SelectScenarioEntry(shown, 0);
    RelayoutScenarioList(shown);
}

void ShowScenarioHint(TGUI_Object* owner, const std::u16string& text)
{
    // An empty text, such as one without an entry in the texts, opens no hint.
    if (owner == nullptr || text.empty() || HintListEmpty())
        return;
    ShowHintTextAt(text, owner);
}

void DifficultyHint(TGUI_Object* object)
{
    const TTextSection texts = InterfaceTexts();
    if (object == nullptr || !texts)
        return;
    // The tag is the level set in SelectScenarioScreen_Create; level 3 looks up "Level3".
    int32_t level = object->Tag;
    if (level < 1 || level > 4)
        return;
    ShowScenarioHint(object, texts("Level" + std::to_string(level)));
}

void CaptionDifficultyHint(TGUI_Object* object)
{
    const TTextSection texts = InterfaceTexts();
    if (object == nullptr || !texts)
        return;
    // Unlike the buttons, the captions are given no tag, so the level is found by comparing the
    // object with each caption.
    for (int n = 1; n <= 4; n++)
        if (object == FindScenarioObject(("c_DL" + std::to_string(n)).c_str()))
            ShowScenarioHint(object, texts("Level" + std::to_string(n)));
}

void PersonalizationHint(TGUI_Object* object)
{
    if (const TTextSection texts = InterfaceHints())
        ShowScenarioHint(object, texts("Personalization"));
}

void AcceptHint(TGUI_Object* object)
{
    // Tells the player why Yes does nothing: SelectScenarioScreen_AcceptSelected refuses the same
    // entries.
    const TScenarioList& list = ShownScenarioList();
    if (MainMenuState.SelectedScenario >= 0 && MainMenuState.SelectedScenario < list.Count() &&
        list.NotReady[static_cast<size_t>(MainMenuState.SelectedScenario)] != 0)
        ShowScenarioHint(object, KindText(ScenarioKindNotReady));
}

void DifficultyDown(TGUI_Object* object)
{
    if (object != nullptr)
        SelectScenarioScreen_SetDifficulty(object->Tag);
}

// A left click inside the list: the frame under the mouse, when it takes clicks.
void ClickList(int32_t x, int32_t y)
{
    TScenarioList& list = ShownScenarioList();
    for (int32_t i = 0; i < list.Count(); i++) {
        const TGUI_Object* frame = list.Frames[static_cast<size_t>(i)];
        // RelayoutScenarioList disables the frames scrolled out of the area, so a click above or
        // below the list can't reach them.
        if (frame->Enabled == 0 || frame->Visible == 0)
            continue;
        if (x >= frame->X && x < frame->X + frame->Width && y >= frame->Y && y < frame->Y + FrameHeight(list, i)) {
            // A click on the open entry changes nothing and plays no sound.
            if (list.Selected[static_cast<size_t>(i)] == 0)
                SelectScenarioEntry(list, i);
            // Ends the search at the first hit, also because the selection has just moved the
            // frames that would be tested next.
            return;
        }
    }
}

void DrawEntries()
{
    if (MainRender == nullptr || SelectScenarioState.Window == nullptr)
        return;
    const int32_t scene = SelectScenarioState.Window->DrawScene;
    const TScenarioListArea& a = SelectScenarioState.ListArea;
    // Cuts off the entries that are partly scrolled out. Each push needs the pop below, so nothing
    // in between may return.
    MainRender->ClipRect_Push(scene, a.Left, a.Top - 5, a.Left + 500, a.Top + a.VisibleHeight, false);
    TScenarioList& list = ShownScenarioList();
    for (int32_t i = 0; i < list.Count(); i++) {
        const size_t k = static_cast<size_t>(i);
        TGUI_StringList* description = list.Descriptions[k];
        // The name stands NameRaise above its entry; adding it gives the entry's top again, from
        // which the other parts are placed.
        const int32_t top = list.NameLabels[k]->Y + NameRaise;
        // The paper, the text and the lower edge come before the frame, so that the scroll covers
        // whatever it shares with them.
        if (list.Selected[k] != 0 && description->Visible != 0) {
            MainRender->Sprite_Draw(scene, list.Papers[k], a.Left + 7, top + 46, -1);
            description->Draw(scene);
            MainRender->Sprite_Draw(scene, DawnSprite, a.Left - 4, top + description->Height + 43, -1);
        }
        if (list.Frames[k]->Sprite >= 0)
            MainRender->Sprite_Draw(scene, list.Frames[k]->Sprite, list.Frames[k]->X, list.Frames[k]->Y, -1);
        list.NameLabels[k]->Draw(scene);
        list.KindLabels[k]->Draw(scene);
    }
    MainRender->ClipRect_Pop(scene);
    const int32_t mx = GUI_Input.VirtualX, my = GUI_Input.VirtualY;
    // Input is handled after drawing: the frame just drawn shows one consistent layout, and the
    // change appears with the next one.
    if (GUI_Keys[GUI_KEY_LBUTTON].Released != 0)
        ClickList(mx, my);
    if (GUI_Input.Wheel != 0 && mx >= a.Left && mx < a.Left + a.Width && my >= a.Top && my < a.Top + a.Height)
        ScrollScenarioListByWheel(list, GUI_Input.Wheel);
    // A bar that stands elsewhere than the list was moved by the player, and the list follows it.
    // For this test to hold, code that changes ListPosition must move the bar as well.
    if (TGUI_ScrollBar* bar = ScrollBar())
        if (bar->Position != SelectScenarioState.ListPosition) {
            SelectScenarioState.ListPosition = bar->Position;
            RelayoutScenarioList(list);
        }
}

} // namespace

// ---------------------------------------------------------------------------
// The list

TScenarioList::~TScenarioList()
{
    Clear();
}

int32_t TScenarioList::Kind(int32_t i) const
{
    // The kind is kept as the tag of the kind's label, so it travels with the label when the list
    // is sorted.
    return KindLabels[static_cast<size_t>(i)]->Tag;
}

namespace {

// The toolkit's labels and lists keep their text sprites when deleted; the
// entries' own are released here, or every listing would leave a hundred
// sprites per entry behind and slow every later sprite's creation.
void FreeEntryLabel(TGUI_Label* label)
{
    // Must come before the delete, since the sprite's number is read from the label.
    if (label != nullptr)
        FreeSprite(label->TextSprite);
    delete label;
}

void FreeEntryDescription(TGUI_StringList* list)
{
    if (list != nullptr)
        for (TGUI_ListLine& line : list->Lines)
            FreeSprite(line.Sprite);
    delete list;
}

} // namespace

void TScenarioList::Clear()
{
    for (TGUI_Label* label : NameLabels)
        FreeEntryLabel(label);
    for (TGUI_Label* label : KindLabels)
        FreeEntryLabel(label);
    // The frames show the shared scroll picture, which stays.
    for (TGUI_Object* frame : Frames)
        delete frame;
    for (TGUI_StringList* list : Descriptions)
        FreeEntryDescription(list);
    // All eleven vectors are emptied together: they share one index, and the first ones now hold
    // deleted pointers. Papers refers to the shared paper picture, which is not released here.
    NameLabels.clear();
    KindLabels.clear();
    Frames.clear();
    Reserved.clear();
    Selected.clear();
    Descriptions.clear();
    Papers.clear();
    NotReady.clear();
    Personalization.clear();
    Folders.clear();
    FileNames.clear();
}

TScenarioList& ShownScenarioList()
{
    // MainMenuState.SelectedScenario is an index into the list returned here, so it means another
    // scenario once the flag changes. The hero selection uses the same pair.
    return MainMenuState.UseUserScenarioList != 0 ? SelectScenarioState.AdditionalScenarios
                                                   : SelectScenarioState.StandardScenarios;
}

bool TakeScenarioEntry(uint8_t mask, int32_t filter, bool useUserList)
{
    // With filter 0 just the files with mask 0 pass; with filter 1 masks 1 and 3 pass, while 0 and
    // 2 do not. With the user list chosen the mask doesn't matter.
    return (mask == 0 && filter == 0) || (filter & mask) != 0 || useUserList;
}

int32_t ScenarioEntryKind(bool campaign, bool notReady, int32_t filter)
{
    // Not ready outranks the other kinds, so such an entry no longer tells a campaign from a
    // single scenario.
    if (notReady)
        return ScenarioKindNotReady;
    if (filter == 0)
        return campaign ? ScenarioKindCampaign : ScenarioKindSingle;
    return campaign ? ScenarioKindUserCampaign : ScenarioKindUserSingle;
}

std::u16string ScenarioEntryName(bool campaign, const std::u16string& campaignName, const std::u16string& name,
                                 const std::string& fileName)
{
    // A name needs two characters to count. A campaign titled "A" is shown by its scenario name,
    // and if that is empty too, by its file name. For a single scenario the campaign name is
    // ignored.
    std::u16string shown = campaign && campaignName.size() >= 2 ? campaignName : name;
    if (shown.size() < 2)
        shown = OS_MultiByteToWide(0, fileName);
    return shown;
}

TDescriptionStyle ScenarioDescriptionStyle(size_t length)
{
    // A text of 900 characters keeps the default style, one of 901 gets 0.9 of the line spacing.
    if (length < static_cast<size_t>(DescriptionLongFrom))
        return {};
    return {0, 0.9f};
}

size_t AddTextWithinCapacity(TGUI_StringList& list, const std::u16string& text, int32_t font, uint32_t colour,
                             int32_t interval, int32_t capacity)
{
    // The lines a text takes are known only once it is laid out: lay it out
    // in a list with room for every line a text of this length can take
    // (each line holds a character at least), and cut it where the lines
    // stay within the capacity.
    auto linesOf = [&](size_t length) {
        // Width, margin, font and interval have to be those of the real list, or the lines would
        // break elsewhere and the count would be wrong. The scratch list is gone after each try.
        TGUI_StringList scratch(list.Render, static_cast<int32_t>(length) + 2);
        scratch.Width = list.Width;
        scratch.MarginX = list.MarginX;
        scratch.AddText(text.substr(0, length), font, -1, 2, colour, interval);
        return scratch.Count;
    };
    size_t length = text.size();
    // The lines the list already holds use up part of the capacity.
    const int32_t room = std::max(0, capacity - list.Count);
    // Every line holds a word at least: a text of fewer words and breaks
    // than the room fits without trying.
    const auto pieces = static_cast<int64_t>(
        std::count(text.begin(), text.end(), u' ') + std::count(text.begin(), text.end(), u'\n') +
        std::count(text.begin(), text.end(), u'\\') + std::count(text.begin(), text.end(), u'>') + 1);
    // The cheap count goes first: a text with 60 spaces and no breaks has 61 pieces and fits into
    // 100 lines without a trial layout.
    if (pieces > room && linesOf(length) > room) {
        size_t low = 0, high = length; // low fits, high does not
        // Halving keeps the trial layouts few: about 9 for a text of 400 characters. The cut falls
        // on a character, not necessarily at the end of a word.
        while (high - low > 1) {
            const size_t middle = low + (high - low) / 2;
            (linesOf(middle) <= room ? low : high) = middle;
        }
        length = low;
    }
    // An empty text is still added while there is room; with no room left nothing is added, as the
    // search has then ended at length 0.
    if (length > 0 || room > 0)
        list.AddText(text.substr(0, length), font, -1, 2, colour, interval);
    // The number of characters kept; less than the text's size means that it was cut.
    return length;
}

void SortScenarioListByKind(TScenarioList& list, int32_t first)
{
    const int32_t count = list.Count();
    // Entries before first keep their places. Kinds 3, 1, 2 become 1, 3, 2 in the first round and
    // 1, 2, 3 in the second.
    for (int32_t i = std::max(0, first); i < count; i++)
        for (int32_t j = i + 1; j < count; j++) {
            if (list.Kind(j) >= list.Kind(i))
                continue;
            const size_t a = static_cast<size_t>(i), b = static_cast<size_t>(j);
            // Every vector that describes the scenario is swapped; a new one must be added here.
            // Frames can stay, because they all show the same picture and RelayoutScenarioList
            // places them by index.
            SwapAt(list.NameLabels, a, b);
            SwapAt(list.KindLabels, a, b);
            SwapAt(list.Reserved, a, b);
            SwapAt(list.Descriptions, a, b);
            SwapAt(list.Papers, a, b);
            SwapAt(list.NotReady, a, b);
            SwapAt(list.Personalization, a, b);
            SwapAt(list.Folders, a, b);
            SwapAt(list.FileNames, a, b);
            // A selection is dropped instead of moved, since its index no longer fits the entry.
            list.Selected[a] = 0;
            list.Selected[b] = 0;
        }
}

void AppendScenarioEntries(TScenarioList& list, const std::string& folder, const std::vector<std::string>& files,
                           int32_t filter)
{
    const TScenarioListArea& a = SelectScenarioState.ListArea;
    // Remembered so that just the new entries are sorted: the ones added by an earlier call stay
    // in front.
    const int32_t first = list.Count();
    for (const std::string& file : files) {
        // The header is read into the global MapStoryPreview, which the rest of the pass uses; no
        // other header may be read before the entry is stored.
        if (!ReadScenarioHeader(folder + file) || MapStoryPreview.Unlisted != 0)
            continue;
        if (!TakeScenarioEntry(MapStoryPreview.ListGroup, filter, MainMenuState.UseUserScenarioList != 0))
            continue;
        const bool campaign = MapStoryPreview.HasTitle != 0;
        const bool notReady = MapStoryPreview.NotReady != 0;
        const int32_t kind = ScenarioEntryKind(campaign, notReady, filter);
        int32_t top = a.Top;
        // Places the entry below the last one for now. Sorting may change the order afterwards,
        // and RelayoutScenarioList sets the final positions.
        if (list.Count() > 0) {
            const size_t last = static_cast<size_t>(list.Count() - 1);
            top = list.NameLabels[last]->Y + NameRaise + list.NameLabels[last]->Height + 10;
            if (list.Selected[last] != 0)
                top += list.Descriptions[last]->Height + 10;
        }

        auto* name = new TGUI_Label(MainRender);
        name->SetBlending(2);
        name->SetFont(NameFont());
        name->SetColor(Black);
        name->Align = 2;
        name->SetText(ScenarioEntryName(campaign, MapStoryPreview.Title, MapStoryPreview.Name, file));
        name->X = a.Left + a.Width / 2;
        name->Y = top - NameRaise;
        // Like the other parts of an entry, it is drawn by DrawEntries, inside the list's
        // clipping.
        name->DrawnByWindow = 0;

        auto* kindLabel = new TGUI_Label(MainRender);
        kindLabel->SetBlending(2);
        kindLabel->SetFont(KindFont());
        kindLabel->SetColor(KindColour);
        kindLabel->Align = 2;
        kindLabel->SetText(u"Scenario");
        kindLabel->X = name->X;
        kindLabel->Y = top + 20;
        kindLabel->Tag = kind;
        kindLabel->DrawnByWindow = 0;

        auto* frame = new TGUI_Object(MainRender);
        // Loaded with the first entry and then shared. After a failed load it is still -1, so the
        // next entry tries again.
        if (ScrollSprite < 0)
            ScrollSprite = LoadScenarioPicture(WindowsFolder + "Journal\\BigScroll.DDS");
        frame->Sprite = ScrollSprite;
        frame->Width = SpriteWidth(frame->Sprite);
        frame->Height = SpriteHeight(frame->Sprite);
        frame->X = a.Left;
        frame->Y = top - 7;
        frame->DrawnByWindow = 0;

        auto* description = new TGUI_StringList(MainRender, DescriptionCapacity);
        description->X = a.Left + 25;
        description->Y = top + 40;
        description->Width = 440;
        description->Visible = 0;
        description->DrawnByWindow = 0;
        std::u16string text = MapStoryPreview.Description;
        if (text.empty())
            text = u"Scenario description";
        const TDescriptionStyle style = ScenarioDescriptionStyle(text.size());
        // Changed just for long texts, which take the closer lines.
        if (style.Spacing != 1.0f)
            description->SetLineSpacing(DescriptionFont(), style.Spacing);
        AddTextWithinCapacity(*description, text, DescriptionFont(), Black, style.Interval, DescriptionCapacity);
        // Measured after the text is in, because the height follows from the lines it took.
        description->SetHeight(std::min(description->GetTextHeight(), DescriptionShownMax));

        // One element goes into each of the eleven vectors; leaving one out would shift that
        // vector against the others for all later entries.
        list.NameLabels.push_back(name);
        list.KindLabels.push_back(kindLabel);
        list.Frames.push_back(frame);
        list.Reserved.push_back(0);
        list.Selected.push_back(0);
        list.Descriptions.push_back(description);
        list.Papers.push_back(PaperSprite);
        list.NotReady.push_back(notReady ? 1 : 0);
        list.Personalization.push_back(MapStoryPreview.ListFlag != 0 ? 1 : 0);
        // Stored as given and later joined directly with the file name, so the folder must end in
        // a backslash.
        list.Folders.push_back(folder);
        list.FileNames.push_back(file);
        kindLabel->SetText(KindText(kind));
    }
    SortScenarioListByKind(list, first);
}

void BuildScenarioLists()
{
    // Without a window the list area keeps the values it has.
    if (SelectScenarioState.Window != nullptr) {
        // "s_List" is a sprite of the description: its place is read from
        // the description's values.
        const TGUI_GraphicWindow& w = *SelectScenarioState.Window;
        SelectScenarioState.ListArea.Left = w.GetValue("s_List.x") + 1;
        SelectScenarioState.ListArea.Top = w.GetValue("s_List.y") + 9;
        SelectScenarioState.ListArea.Width = w.GetValue("s_List.width");
        SelectScenarioState.ListArea.Height = w.GetValue("s_List.height");
        SelectScenarioState.ListArea.VisibleHeight = SelectScenarioState.ListArea.Height - 18;
    }
    // The program's own scenarios are divided by their list group, which TakeScenarioEntry ignores
    // while the user list is chosen.
    ChooseScenarioList(false);
    // Has to be loaded before the first AppendScenarioEntries, which copies its number into every
    // entry.
    if (PaperSprite < 0)
        PaperSprite = LoadScenarioPicture(InterfaceFolder + "Windows\\Journal\\quest_texture_paper512.DDS");
    TStringArray files;
    ListFiles(ScenariosFolder + "*.Tdm", files, false);
    // Makes the starting order independent of the order in which the files were found.
    std::sort(files.begin(), files.end());
    // The same files are gone through twice: filter 0 takes those without a group, filter 1 those
    // of group bit 1.
    AppendScenarioEntries(SelectScenarioState.StandardScenarios, ScenariosFolder, files, 0);
    AppendScenarioEntries(SelectScenarioState.AdditionalScenarios, ScenariosFolder, files, 1);
    // Copied after sorting, so that the names stand in the order of the list's entries.
    MainMenuState.StandardScenarioFiles = SelectScenarioState.StandardScenarios.FileNames;
    if (ActiveModFolder.empty() || !PathDirExists(GameFolder + ActiveModFolder + "Scenarios"))
        return;
    const std::string modFolder = GameFolder + ActiveModFolder + "Scenarios\\";
    TStringArray modFiles;
    ListFiles(modFolder + "*.Tdm", modFiles, false);
    if (modFiles.empty())
        return;
    std::sort(modFiles.begin(), modFiles.end());
    // With the user list chosen, every listed scenario of the mod is taken, whatever its group.
    // The window's opening goes back to the standard list.
    ChooseScenarioList(true);
    AppendScenarioEntries(SelectScenarioState.AdditionalScenarios, modFolder, modFiles, 1);
}

// ---------------------------------------------------------------------------
// Layout

int32_t ScenarioListTotalHeight(const TScenarioList& list)
{
    // Three frames of 100 with one description of 80 open give 300 + 80 + 45 = 425.
    int32_t total = 0;
    for (int32_t i = 0; i < list.Count(); i++) {
        total += FrameHeight(list, i);
        if (list.Selected[static_cast<size_t>(i)] != 0)
            total += DescriptionTextHeight(list, i) + 45;
    }
    return total;
}

void RelayoutScenarioList(TScenarioList& list)
{
    const TScenarioListArea& a = SelectScenarioState.ListArea;
    // The distance the list can scroll; 0 when everything fits, and then the position has no
    // effect. A total of 425 with 300 visible gives 125, and position 0.4 moves the first entry up
    // by 50.
    const int32_t range = std::max(0, ScenarioListTotalHeight(list) - a.VisibleHeight);
    int32_t top =
        a.Top - static_cast<int32_t>(std::lround(SelectScenarioState.ListPosition * static_cast<float>(range)));
    for (int32_t i = 0; i < list.Count(); i++) {
        const size_t k = static_cast<size_t>(i);
        TGUI_Object* frame = list.Frames[k];
        const int32_t frameHeight = FrameHeight(list, i);
        list.NameLabels[k]->Y = top - NameRaise;
        list.KindLabels[k]->Y = top + 22;
        frame->Y = top - 7;
        // Frames mostly outside the area take no clicks. With the area's top at 100 and a height
        // of 400, Y must lie between 70 and 450, both excluded.
        frame->Enabled = (a.Top - 30 < frame->Y && frame->Y < a.Top + a.Height - 50) ? 1 : 0;
        TGUI_StringList* description = list.Descriptions[k];
        description->Y = top + frameHeight - 20;
        // The one place where a description is opened, so a change of Selected shows after a
        // relayout.
        description->Visible = list.Selected[k];
        if (list.Selected[k] != 0) {
            const int32_t textHeight = description->GetTextHeight();
            description->SetHeight(textHeight);
            // All entries share this sprite, so it can have one size at a time; that works because
            // at most one entry is selected.
            if (T3D_Sprite* paper = MainRender != nullptr ? MainRender->Sprite_Get(list.Papers[k]) : nullptr)
                paper->SetSize(0, static_cast<float>(PaperWidth), static_cast<float>(textHeight + 35));
            // The same 45 as in ScenarioListTotalHeight; if the two differed, the scroll range
            // would no longer match the laid-out list.
            top += textHeight + 45;
        }
        top += frameHeight;
    }
}

float ScenarioWheelStep(int32_t totalHeight, int32_t listHeight, int32_t visibleHeight, int32_t firstFrameHeight)
{
    if (totalHeight <= visibleHeight)
        return 0;
    if (firstFrameHeight <= 0)
        return 1;
    // Makes one turn of the wheel move the list by about one frame: total 1000, list 500, visible
    // 482 and frames of 100 give 5 steps, so 0.2 of the range of 518, about 104.
    const float steps = static_cast<float>(totalHeight - listHeight) / static_cast<float>(firstFrameHeight);
    // A range shorter than one frame takes a single step.
    if (steps <= 0 || steps < 1)
        return 1;
    return 1.0f / steps;
}

bool ScrollScenarioListByWheel(TScenarioList& list, int32_t delta)
{
    if (list.Count() == 0 || delta == 0)
        return false;
    const float step = ScenarioWheelStep(ScenarioListTotalHeight(list), SelectScenarioState.ListArea.Height,
                                         SelectScenarioState.ListArea.VisibleHeight, FrameHeight(list, 0));
    const float before = SelectScenarioState.ListPosition;
    // A positive delta moves towards the start. The position is a share of the range and stays
    // within 0 and 1.
    SelectScenarioState.ListPosition = std::clamp(before + (delta > 0 ? -step : step), 0.0f, 1.0f);
    // At either end nothing has moved, so neither the bar nor the layout needs an update.
    if (SelectScenarioState.ListPosition == before)
        return false;
    // Needed in the same frame: DrawEntries compares the two right after the wheel and would
    // otherwise put the list back to the bar's old position.
    if (TGUI_ScrollBar* bar = ScrollBar())
        bar->SetPosition(SelectScenarioState.ListPosition);
    RelayoutScenarioList(list);
    return true;
}

// ---------------------------------------------------------------------------
// Selection and buttons

void SelectScenarioEntry(TScenarioList& list, int32_t i)
{
    if (i < 0 || i >= list.Count())
        return;
    // Clears the others as well, which keeps the rule of at most one open entry.
    for (int32_t k = 0; k < list.Count(); k++)
        list.Selected[static_cast<size_t>(k)] = k == i ? 1 : 0;
    ChooseScenario(i);
    SelectedScenarioName = list.NameLabels[static_cast<size_t>(i)]->GetText();
    // The opened description pushes the later entries down, and the one just closed lets them move
    // up.
    RelayoutScenarioList(list);
    if (SelectScenarioState.Window != nullptr)
        SetWindowLabelText(*SelectScenarioState.Window, "c_MapName", GetScenarioDisplayName(SelectedScenarioName));
    const bool personal = list.Personalization[static_cast<size_t>(i)] != 0;
    if (auto* box = dynamic_cast<TGUI_CheckBox*>(FindScenarioObject("cb_SUP"))) {
        box->Enabled = personal ? 1 : 0;
        box->Visible = personal ? 1 : 0;
        // A scenario that doesn't offer the option must not keep an earlier tick, because closing
        // the window stores the box's state.
        if (!personal)
            box->Checked = 0;
    }
    if (TGUI_Object* caption = FindScenarioObject("c_SUP"))
        caption->Visible = personal ? 1 : 0;
    PlayScenarioSound(ScreenSounds().WindowPExpand);
}

void SelectScenarioScreen_SetDifficulty(int32_t level)
{
    if (level < 1 || level > 4)
        return;
    // The four buttons work as one choice: the level's button is held, the others are released.
    for (int n = 1; n <= 4; n++)
        if (auto* button = dynamic_cast<TGUI_Button*>(FindScenarioObject(("b_DL" + std::to_string(n)).c_str())))
            ShowButtonHeld(*button, n == level);
    SetDifficulty(level);
}

void SelectScenarioScreen_ShowStandard(TGUI_Object*)
{
    ShowTab(false);
}

void SelectScenarioScreen_ShowAdditional(TGUI_Object*)
{
    ShowTab(true);
}

bool SelectScenarioScreen_AcceptSelected()
{
    const TScenarioList& list = ShownScenarioList();
    // Covers an empty list, a missing selection and a scenario that is not ready; nothing is
    // posted then.
    if (MainMenuState.SelectedScenario < 0 || MainMenuState.SelectedScenario >= list.Count() ||
        list.NotReady[static_cast<size_t>(MainMenuState.SelectedScenario)] != 0)
        return false;
    SetDifficulty(OptionsDifficulty);
    RequestScreenClose(SelectScenarioState.Window);
    // Tells the hero window that its Back has to open this selection again.
    SetHeroReachedFromSelection(true);
    RequestScreenOpen(SelectHeroState.Window, nullptr);
    return true;
}

void SelectScenarioScreen_Accept(TGUI_Object*)
{
    SelectScenarioScreen_AcceptSelected();
}

void SelectScenarioScreen_Close(TGUI_Object*)
{
    // The main menu stays open under the selection and becomes active again.
    RequestScreenClose(SelectScenarioState.Window);
}

// ---------------------------------------------------------------------------
// The window

std::u16string ShownScenarioCaption()
{
    const TScenarioList& list = ShownScenarioList();
    // At most one entry is selected, so the first hit is the answer; without one the caption is
    // empty.
    for (size_t i = 0; i < list.Selected.size() && i < list.NameLabels.size(); i++)
        if (list.Selected[i] != 0 && list.NameLabels[i] != nullptr)
            return list.NameLabels[i]->GetText();
    return std::u16string();
}

void SelectScenarioScreen_Create()
{
    SelectScenarioState.Window = CreateScreenWindow("SelectScenario", SelectScenarioScreen_WindowHandler);
    struct TCaption {
        const char* Label;
        const char* Key;
    };
    static constexpr TCaption Captions[] = {{"c_Title", "TitleSelectScenario"},
                                            {"c_Main", "ScenarioMain"},
                                            {"c_Users", "ScenarioUsers"},
                                            {"c_Yes", "shYes"},
                                            {"c_DifficultyLevel", "DifficultyLevel"},
                                            {"c_DL1", "Level1s"},
                                            {"c_DL2", "Level2s"},
                                            {"c_DL3", "Level3s"},
                                            {"c_DL4", "Level4s"},
                                            {"c_SUP", "SelectPersonalization"},
                                            {"c_No", "shNo"}};
    if (const TTextSection texts = InterfaceTexts())
        for (const TCaption& caption : Captions)
            SetWindowLabelText(*SelectScenarioState.Window, caption.Label, texts(caption.Key));
    // Needs the window, from whose description it reads the list's area, and has to come before
    // VisibleHeight is used below.
    BuildScenarioLists();
    SelectScenarioState.Window->SetVariableInt("tex.Width", 500, true);
    SelectScenarioState.Window->SetVariableInt("tex.Height", SelectScenarioState.ListArea.VisibleHeight, true);
    SetScrollVisible(SelectScenarioState.StandardScenarios);
    DawnSprite = LoadScenarioPicture(WindowsFolder + "Common\\scroll_quest_dawn.DDS");

    struct TBinding {
        const char* Name;
        // A pointer to the member that holds the handler, so one table can bind clicks, presses
        // and mouse entries alike.
        TGUI_Handler TGUI_Object::*Event;
        TGUI_Handler Handler;
    };
    const TBinding bindings[] = {
        {"b_Yes", &TGUI_Object::OnClick, SelectScenarioScreen_Accept},
        {"b_Yes", &TGUI_Object::OnEnter, AcceptHint},
        {"b_No", &TGUI_Object::OnClick, SelectScenarioScreen_Close},
        {"b_Main", &TGUI_Object::OnMouseDown, SelectScenarioScreen_ShowStandard},
        {"b_Users", &TGUI_Object::OnMouseDown, SelectScenarioScreen_ShowAdditional},
        {"cb_SUP", &TGUI_Object::OnEnter, PersonalizationHint},
        {"c_SUP", &TGUI_Object::OnEnter, PersonalizationHint},
    };
    for (const TBinding& b : bindings)
        if (TGUI_Object* object = FindScenarioObject(b.Name))
            object->*b.Event = b.Handler;
    for (int n = 1; n <= 4; n++) {
        if (TGUI_Object* button = FindScenarioObject(("b_DL" + std::to_string(n)).c_str())) {
            // Read by DifficultyDown and DifficultyHint as the level.
            button->Tag = n;
            button->OnMouseDown = DifficultyDown;
            button->OnEnter = DifficultyHint;
        }
        if (TGUI_Object* caption = FindScenarioObject(("c_DL" + std::to_string(n)).c_str()))
            caption->OnEnter = CaptionDifficultyHint;
    }
    SelectScenarioScreen_SetDifficulty(1);
}

void SelectScenarioScreen_WindowHandler(int32_t state, TGUI_Window* window)
{
    switch (state) {
    case GUI_STATE_OPEN:
        ScenarioHotkeyHeld = false;
        // Selects the first entry, which enables or clears the personalization box; the stored
        // tick can be put back only after that.
        SelectScenarioScreen_ShowStandard(nullptr);
        SetMenuScreenOpen(true);
        if (auto* box = dynamic_cast<TGUI_CheckBox*>(FindScenarioObject("cb_SUP")))
            if (box->Enabled != 0)
                box->Checked = PersonalizationEnabled;
        // Limited to 1..4, because a level outside would be ignored and leave the buttons as they
        // were.
        SelectScenarioScreen_SetDifficulty(std::clamp<int32_t>(OptionsDifficulty, 1, 4));
        PlayScenarioSound(ScreenSounds().WindowMAppear);
        break;
    case GUI_STATE_ACTIVE: {
        TScreenHotkeys keys;
        keys.DefaultKey = 32;
        keys.DefaultButton = FindScenarioObject("b_Yes");
        keys.CancelButton = FindScenarioObject("b_No");
        keys.Held = &ScenarioHotkeyHeld;
        RunScreenActiveFrame(*window, DrawEntries, &keys);
        break;
    }
    case GUI_STATE_CLOSE:
        SetMenuScreenOpen(false);
        // Stored on every close, also when the player goes back to the main menu.
        if (auto* box = dynamic_cast<TGUI_CheckBox*>(FindScenarioObject("cb_SUP")))
            PersonalizationEnabled = box->Checked;
        PlayScenarioSound(ScreenSounds().WindowMDisappear);
        break;
    case GUI_STATE_DESTROY:
        // The entries are not the window's and live on; SelectScenarioScreen_Free deletes them.
        SelectScenarioState.Window = nullptr;
        break;
    default:
        break;
    }
}

void SelectScenarioScreen_Free()
{
    SelectScenarioState.StandardScenarios.Clear();
    SelectScenarioState.AdditionalScenarios.Clear();
    // Forgetting the numbers makes the next SelectScenarioScreen_Create load the pictures again.
    PaperSprite = -1;
    DawnSprite = -1;
    ScrollSprite = -1;
}
