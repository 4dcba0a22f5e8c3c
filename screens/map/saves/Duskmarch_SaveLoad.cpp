/*
 * Runs the save/load window: two lists of saved games, the player's own and the automatic ones,
 * shown as rows of buttons with labels. SaveLoadScreen_Create builds the window and scans the
 * saves, SaveLoadScreen_SetMode picks the list and the save or load look, and the window handler
 * drives each frame. A row's Tag is its index in its list, and clicks, the delete cross and the
 * selection work by that index. Changes to a list, the mode or the scroll position therefore end
 * in LayoutSaveRows, which places the rows again. Saving may involve a placeholder entry, known by
 * its file name in SaveLoadState, which has to be removed or replaced before the window closes.
 */
#include "screens/map/saves/Duskmarch_SaveLoad.h"

#include <algorithm>
#include <cmath>

#include "engine/sound/QX9_Sound.h"
#include "engine/QX9_System.h"
#include "model/Support.h"
#include "model/save/BetaLog.h"
#include "model/save/SavedGame.h"
#include "model/world/World_Clock.h"
#include "platform/os/OS.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Sprites.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/kit/Duskmarch_SharedTables.h"
#include "screens/kit/Duskmarch_SharedSprites.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/kit/Duskmarch_Base_HintTexts.h"
#include "screens/kit/Duskmarch_Base_Sound.h"
#include "screens/map/Duskmarch_Map.h"
#include "screens/map/Duskmarch_MapState.h"
#include "screens/map/saves/Duskmarch_SaveLoadState.h"


namespace {

constexpr uint32_t SaveTextBlack = 0xFF000000u;
// Also the distance at which the cross is parked: at -36, -36 a cross of 36 by 36 pixels ends just
// outside the top left corner, so it is out of sight without touching Visible.
constexpr int32_t SaveCrossSize = 36;
constexpr int32_t KeyEnter = 13;
constexpr int32_t KeyUp = 0x26;
constexpr int32_t KeyDown = 0x28;

// Sprite ids of a row's three looks, filled by SaveLoadScreen_Create. BuildSaveRow copies them
// into each new row, so they must be set before rows are built.
int32_t SaveRowNormal = -1, SaveRowGlow = -1, SaveRowSelected = -1;
TGUI_Edit* SaveNameEdit = nullptr;
TGUI_Button* SaveCross = nullptr;
// The row the delete cross stands on (nullptr: none).
const TGUI_Button* SaveCrossRow = nullptr;
// A plain object kept behind the others and given the list region's place and size by
// ReadSaveListRegion.
TGUI_Object* SaveWheelCatcher = nullptr;
// The key (Enter or Esc) whose release clicks its button.
int32_t SaveLoadHeldKey = 0;
// Focus state of the name box carried from one active frame to the next; reset when the window
// opens.
TNameEditFocus SaveNameFocus;

int32_t SaveListFont()
{
    return FontSlots[21]; // 21 pixels
}
int32_t SaveInfoFont()
{
    return FontSlots[18]; // 15 pixels
}

TGUI_Object* SaveLoadObject(const char* name)
{
    // Gives nullptr both without a window and for an unknown name, so callers test the result
    // before using it.
    return SaveLoad_Window != nullptr ? SaveLoad_Window->FindObject(name) : nullptr;
}
TGUI_Button* SaveLoadButton(const char* name)
{
    // The cast also turns an object that is not a button into nullptr, which callers treat like a
    // missing one.
    return dynamic_cast<TGUI_Button*>(SaveLoadObject(name));
}

void SaveLoadSound(int32_t id)
{
    // Ids of 0 or below stand for no sound, and without a sound device the call does nothing.
    if (id > 0 && SoundDevice != nullptr)
        Sound_Play(id, true, false);
}

int32_t LoadSaveLoadSprite(const std::string& name, const char* extension = ".tga")
{
    // "delete_cross" with the default extension becomes WindowsFolder followed by
    // SaveLoad\delete_cross.tga; the row pictures pass ".DDS" instead.
    return LoadPictureSprite(WindowsFolder + "SaveLoad\\" + name + extension);
}

void SetEnabled(const char* name, bool enabled)
{
    if (TGUI_Object* object = SaveLoadObject(name))
        object->Enabled = enabled ? 1 : 0;
}

// Undoes what SelectSaveRow did to a row. Normal has to go back as well as Current, because
// selecting overwrites both; otherwise the row would return to the selected look after the next
// hover.
void ReleaseRow(TSavedGameEntry& entry)
{
    if (entry.Row == nullptr)
        return;
    entry.Row->Held = 0;
    entry.Row->Normal = SaveRowNormal;
    entry.Row->Current = SaveRowNormal;
    entry.Row->FadeTime = 0;
}

TGUI_ScrollBar* SaveScrollBar()
{
    return dynamic_cast<TGUI_ScrollBar*>(SaveLoadObject("sb_Bar"));
}

// Moves the list to a place from 0 to 1 and keeps the bar in step, so that DrawSaveRows does not
// take a difference for a move of the bar. It does not move the rows: callers follow it with
// LayoutSaveRows.
void SetSaveListPosition(float position)
{
    SaveLoadState.ListPosition = std::clamp(position, 0.0f, 1.0f);
    if (TGUI_ScrollBar* bar = SaveScrollBar())
        bar->SetPosition(SaveLoadState.ListPosition);
}

// Scrolls by one row: 1 raises the position, -1 lowers it. With a step of 0.25, position 0.5 goes
// to 0.75, and 0.9 is clamped to 1.
void ScrollSaveList(int32_t direction)
{
    // Scrolling lays the rows out again, which hides the name box, so it is refused while the
    // player is typing in it.
    if (SaveNameEdit != nullptr && SaveNameEdit->HasFocus())
        return;
    const float step = SaveListScrollStep(static_cast<int32_t>(ShownSaveList().size()), SaveLoadState.ListRegion.Height);
    if (step <= 0)
        return;
    SetSaveListPosition(SaveLoadState.ListPosition + static_cast<float>(direction) * step);
    LayoutSaveRows();
}

bool IsPlaceholderRow(const TSavedGameEntry& entry)
{
    // An empty name means there is no placeholder. Without this test an entry with an empty file
    // name would pass for one.
    return !SaveLoadState.PlaceholderSaveFile.empty() && entry.FileName == SaveLoadState.PlaceholderSaveFile;
}

bool LastOwnRowIsPlaceholder()
{
    return !SaveLoadState.PrivateSaves.empty() && IsPlaceholderRow(SaveLoadState.PrivateSaves.back());
}

// Puts the name box away and takes the keyboard focus from it. A hidden box that kept the focus
// would still make ScrollSaveList refuse to scroll.
void HideSaveNameEdit()
{
    if (SaveNameEdit == nullptr)
        return;
    if (GUI_Input.FocusedEdit == SaveNameEdit)
        GUI_Input.FocusedEdit = nullptr;
    SaveNameEdit->Visible = 0;
    SaveNameEdit->Enabled = 0;
}

// Deletes the row under the cross, selected or not. The index is taken from the cross's own Tag,
// which PlaceSaveCross copied from the row.
void SaveCrossDown(TGUI_Object*)
{
    if (SaveCross == nullptr)
        return;
    const int32_t row = SaveCross->Tag;
    SaveCross->X = SaveCross->Y = -SaveCrossSize;
    SaveCrossRow = nullptr;
    TSavedGameArr& list = ShownSaveList();
    if (row < 0 || row >= static_cast<int32_t>(list.size()))
        return;
    // Checked before the deletion, while the index still points at this entry. The name is
    // forgotten so that later steps do not look for a placeholder that is gone.
    if (IsPlaceholderRow(list[static_cast<size_t>(row)]))
        SaveLoadState.PlaceholderSaveFile.clear();
    DeleteSaveEntry(list, row);
    // The entries after the deleted one move down by one, so an old selected index could name
    // another save.
    SaveLoadState.SelectedSave = -1;
    SetEnabled("b_Yes", false);
    SetEnabled("b_D", false);
    // The list is held by reference, so its size is already the count after the deletion.
    SetSaveListPosition(SnapSaveListPosition(static_cast<int32_t>(list.size()), SaveLoadState.ListPosition));
    LayoutSaveRows();
}

// The notice of a save that could not be written, under the accept button.
// A row it took away is no longer selected.
void ShowSaveWindowFailure()
{
    if (SaveLoadState.SelectedSave >= static_cast<int32_t>(ShownSaveList().size())) {
        SaveLoadState.SelectedSave = -1;
        SetEnabled("b_Yes", false);
        SetEnabled("b_D", false);
    }
    ShowSaveFailedNotice(SaveLoadObject("b_Yes"));
}

void SaveCrossEnter(TGUI_Object* object)
{
    if (const TTextSection texts = InterfaceHints())
        ShowHintTextAt(texts("SaveLoad_Delete_CurrentSave"), object);
}

// The cross on its row wherever the row now stands; away when the row is
// gone or not shown.
void PlaceSaveCross()
{
    if (SaveCross == nullptr)
        return;
    const TGUI_Button* row = SaveCrossRow;
    bool shown = false;
    // The remembered pointer is first only compared with the rows of the shown list. It is
    // followed below only after a match, so a row that has left the list is not read through it.
    if (row != nullptr)
        for (const TSavedGameEntry& entry : ShownSaveList())
            shown = shown || entry.Row == row;
    if (!shown || row->Visible == 0) {
        SaveCross->X = SaveCross->Y = -SaveCrossSize;
        return;
    }
    SaveCross->X = row->X + 758;
    SaveCross->Y = row->Y + 40;
    // Clicking the cross deletes by this index, so the row's Tag must be up to date when the cross
    // is placed.
    SaveCross->Tag = row->Tag;
    SaveCross->Visible = row->Visible;
}

void SaveRowEnter(TGUI_Object* row)
{
    if (SaveCross == nullptr || row == nullptr)
        return;
    SaveCrossRow = dynamic_cast<const TGUI_Button*>(row);
    PlaceSaveCross();
}

// Serves both tabs: an object other than b_Auto counts as the tab of own saves. The other tab is
// let go before this one is held, then the mode switch shows the chosen list.
void SaveTabDown(TGUI_Object* object)
{
    const bool automatic = object == SaveLoadObject("b_Auto");
    if (auto* other = SaveLoadButton(automatic ? "b_Private" : "b_Auto"))
        other->ClearHeld();
    if (auto* self = dynamic_cast<TGUI_Button*>(object))
        self->SetHeld();
    SaveLoadScreen_SetMode(automatic ? SaveLoadAuto : SaveLoadOwn);
    SaveLoadState.SelectedSave = -1;
}

// Draws what the window itself skips, the objects with DrawnByWindow 0, and then reads the scroll
// bar and the wheel. A scroll found here moves the rows after they were drawn, so it shows in the
// next frame.
void DrawSaveRows()
{
    if (MainRender == nullptr || SaveLoad_Window == nullptr)
        return;
    const int32_t scene = SaveLoad_Window->DrawScene;
    const TSaveListRegion& r = SaveLoadState.ListRegion;
    // The same upper and lower edges that SaveRowPlace uses to decide whether a row is visible.
    // Rows cut by an edge are drawn in part, and the matching pop below must be reached for each
    // push.
    MainRender->ClipRect_Push(scene, r.X, r.Y + SaveListMargin, r.X + r.Width, r.Y + r.Height - SaveListMargin, false);
    for (TSavedGameEntry& entry : ShownSaveList()) {
        if (entry.Row == nullptr || entry.Row->Visible == 0)
            continue;
        entry.Row->Draw(scene);
        if (entry.NameSprite != nullptr && entry.NameSprite->Visible != 0)
            entry.NameSprite->Draw(scene);
        if (entry.ScenarioSprite != nullptr)
            entry.ScenarioSprite->Draw(scene);
        if (entry.InfoSprite != nullptr)
            entry.InfoSprite->Draw(scene);
    }
    MainRender->ClipRect_Pop(scene);
    // Drawn after the pop, so the name box and the cross lie over the rows and are not cut at the
    // list's edges.
    if (SaveNameEdit != nullptr && SaveNameEdit->Visible != 0)
        SaveNameEdit->Draw(scene);
    if (SaveCross != nullptr && SaveCross->Visible != 0)
        SaveCross->Draw(scene);
    // The bar may have been moved by the player since the last frame; its position then becomes
    // the list's. Laying the rows out only on a difference matters, because it also hides the name
    // box.
    if (TGUI_ScrollBar* bar = SaveScrollBar())
        if (bar->Position != SaveLoadState.ListPosition) {
            SaveLoadState.ListPosition = bar->Position;
            LayoutSaveRows();
        }
    const int32_t mx = GUI_Input.VirtualX, my = GUI_Input.VirtualY;
    // The right and lower edges are outside the region. A positive wheel value scrolls towards
    // position 0, where the last entry of the list stands on top.
    if (GUI_Input.Wheel != 0 && mx >= r.X && mx < r.X + r.Width && my >= r.Y && my < r.Y + r.Height)
        ScrollSaveList(GUI_Input.Wheel > 0 ? -1 : 1);
}

// Lets Enter and Esc work the accept and cancel buttons like a mouse: pressing the key pushes the
// button down, releasing it lets the button up. Only one of them is followed at a time; with both
// down at once, Enter is taken because it is tried first.
void SaveLoadKeys()
{
    TGUI_Object* yes = SaveLoadObject("b_Yes");
    TGUI_Object* no = SaveLoadObject("b_No");
    if (SaveLoadHeldKey == 0) {
        for (const int32_t key : {KeyEnter, HotkeyEscape}) {
            TGUI_Object* button = key == KeyEnter ? yes : no;
            if (button != nullptr && GUI_Keys[key].Down != 0 && button->Enabled != 0) {
                SaveLoadHeldKey = key;
                button->MouseDown();
                break;
            }
        }
    } else if (GUI_Keys[SaveLoadHeldKey].Released != 0) {
        TGUI_Object* button = SaveLoadHeldKey == KeyEnter ? yes : no;
        // Cleared before MouseUp, which may run the button's click and close the window, so the
        // key is no longer held whatever the click does.
        SaveLoadHeldKey = 0;
        if (button != nullptr)
            button->MouseUp();
    }
    if (GUI_Keys[KeyDown].Released != 0)
        ScrollSaveList(1);
    if (GUI_Keys[KeyUp].Released != 0)
        ScrollSaveList(-1);
}

void ReadSaveListRegion()
{
    if (SaveLoad_Window == nullptr)
        return;
    // "rgn_Saves" is a sprite of the description: its place is read from
    // the window's values.
    const TGUI_GraphicWindow& w = *SaveLoad_Window;
    // Width and height are kept at 1 or more, so a description without usable values still gives a
    // region that is not empty.
    SaveLoadState.ListRegion = {w.GetValue("rgn_Saves.x"), w.GetValue("rgn_Saves.y"), std::max(w.GetValue("rgn_Saves.width"), 1),
                      std::max(w.GetValue("rgn_Saves.height"), 1)};
    if (SaveWheelCatcher != nullptr) {
        SaveWheelCatcher->X = SaveLoadState.ListRegion.X;
        SaveWheelCatcher->Y = SaveLoadState.ListRegion.Y;
        SaveWheelCatcher->Width = SaveLoadState.ListRegion.Width;
        SaveWheelCatcher->Height = SaveLoadState.ListRegion.Height;
    }
}

void CloseSaveLoadWindow()
{
    // The map is unfrozen even when there is no window left to close.
    if (SaveLoad_Window != nullptr)
        RequestScreenClose(SaveLoad_Window);
    SetMapFrozen(false);
}

} // namespace

// ---------------------------------------------------------------------------
// Pure rules

TSaveRowPlace SaveRowPlace(const TSaveListRegion& region, int32_t i, int32_t n, float position)
{
    TSaveRowPlace place;
    place.X = region.X + (region.Width - SaveRowWidth) / 2;
    place.Y = region.Y + SaveListMargin + (n - i - 1) * SaveRowPitch;
    // Rows shift up only when they do not all fit between the margins. Position 0 leaves the last
    // entry on top; at position 1 entry 0's slot, one pitch high, ends 8 pixels below the lower
    // edge, which leaves room for the gap under the row.
    if (n * SaveRowPitch > region.Height - 2 * SaveListMargin)
        place.Y -= static_cast<int32_t>(
            std::nearbyint(static_cast<double>(n * SaveRowPitch + 2 * SaveListMargin - region.Height - 8) * position));
    const int32_t top = region.Y + SaveListMargin, bottom = region.Y + region.Height - SaveListMargin;
    // A row is visible as soon as some of it lies between the edges, but enabled only when it lies
    // there entirely, so rows cut by an edge are drawn without being clickable.
    place.Visible = top < place.Y + SaveRowHeight && place.Y < bottom;
    place.Enabled = place.Y >= top && place.Y + SaveRowHeight <= bottom;
    return place;
}

// Rounds a position to a whole number of rows, taking eight as the number that fits. With n = 12
// there are 4 steps, so 0.3 becomes 1.2, rounds to 1 and gives 0.25.
float SnapSaveListPosition(int32_t n, float position)
{
    // Short lists keep their position. This also keeps the division below away from zero, which n
    // = 8 would give.
    if (n < 10)
        return position;
    const float steps = static_cast<float>(n - 8);
    return static_cast<float>(std::nearbyint(steps * position)) / steps;
}

// The share of the scroll range that one row takes: 1 over the number of rows that do not fit. If
// 8 of 12 rows fit, 4 are hidden and the step is 0.25. When all fit it is 0, which ScrollSaveList
// takes as nothing to scroll.
float SaveListScrollStep(int32_t n, int32_t regionHeight)
{
    const int32_t hidden = n - (regionHeight + 8) / SaveRowPitch;
    return hidden > 0 ? 1.0f / static_cast<float>(hidden) : 0.0f;
}

// Gives hour and minute, day, month and year, as in "07:05 3 " followed by month and year. An
// entry without game minutes or without a month gives an empty line.
std::u16string SaveDateLine(const TSavedGameEntry& entry)
{
    if (entry.GameMinutes <= 0 || entry.Month <= 0)
        return std::u16string();
    // The game's own date: the file's time only says whether there is one.
    const TGameDate date = GameDateOfMinutes(entry.GameMinutes);
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d", date.Hour, date.Minute);
    // The month's number stands in when the table holds no name for it. The table starts at 0 and
    // months at 1, hence the subtraction below.
    std::u16string month = OS_MultiByteToWide(0, std::to_string(date.Month));
    if (!MonthNames[date.Month - 1].empty())
        month = MonthNames[date.Month - 1];
    return OS_MultiByteToWide(0, time) + u" " + OS_MultiByteToWide(0, std::to_string(date.Day)) + u" " + month + u" " +
           OS_MultiByteToWide(0, std::to_string(date.Year));
}

TSavedGameArr& ShownSaveList()
{
    // Every mode other than the automatic one, SaveLoadNone included, gives the own saves.
    return SaveLoadState.Mode == SaveLoadAuto ? SaveLoadState.AutoSaves : SaveLoadState.PrivateSaves;
}

// ---------------------------------------------------------------------------
// Rows

void BuildSaveRow(TSavedGameEntry& entry, int32_t index)
{
    if (SaveLoad_Window == nullptr || MainRender == nullptr)
        return;
    // Frees what the entry already had, so building a row twice does not leak the first one.
    FreeSaveRow(entry);
    auto* row = new TGUI_Button(MainRender);
    row->Normal = row->Current = SaveRowNormal;
    row->Hover = row->Pressed = SaveRowGlow;
    row->Width = SaveRowWidth;
    row->Height = SaveRowHeight;
    row->FadeEnter = 70;
    row->FadeLeave = 70;
    row->FadeUp = 50;
    row->FadeDown = 50;
    row->Tag = index;
    row->DrawnByWindow = 0;
    row->OnClick = SelectSaveRow;
    row->OnEnter = SaveRowEnter;
    SaveLoad_Window->AddObject(row, "", 0);
    entry.Row = row;

    auto makeLabel = [](int32_t font, uint32_t colour, uint8_t align, const std::u16string& text) {
        auto* label = new TGUI_Label(MainRender);
        label->SetBlending(2);
        label->SetFont(font);
        label->SetColor(colour);
        label->Align = align;
        label->SetText(text);
        label->DrawnByWindow = 0;
        return label;
    };
    // The align values go with the X that LayoutSaveRows sets: 2 with the middle of the row, 1
    // with a point near its left edge, 3 with one near its right edge.
    entry.NameSprite = makeLabel(SaveListFont(), 0xFF3A2410u, 2, entry.DisplayName);
    entry.ScenarioSprite = makeLabel(SaveInfoFont(), SaveTextBlack, 1, entry.ScenarioName);
    entry.InfoSprite = makeLabel(SaveInfoFont(), SaveTextBlack, 3, SaveDateLine(entry));
}

// Can be called on an entry without a row or twice in a row: deleting nullptr does nothing, and
// the pointers are cleared at the end.
void FreeSaveRow(TSavedGameEntry& entry)
{
    if (entry.Row != nullptr) {
        // The cross must let go of the row before it is deleted, or its pointer would outlive the
        // button.
        if (SaveCrossRow == entry.Row) {
            SaveCrossRow = nullptr;
            if (SaveCross != nullptr)
                SaveCross->X = SaveCross->Y = -SaveCrossSize;
        }
        // Taken out of the window first, so that the window is not left with a deleted object.
        if (SaveLoad_Window != nullptr)
            SaveLoad_Window->RemoveObject(entry.Row);
        delete entry.Row;
    }
    delete entry.NameSprite;
    delete entry.ScenarioSprite;
    delete entry.InfoSprite;
    entry.Row = nullptr;
    entry.NameSprite = entry.ScenarioSprite = entry.InfoSprite = nullptr;
}

// Needed after entries are added, removed or reordered: SelectSaveRow and the delete cross find
// their entry by Tag, and an old one would pick a neighbour.
void RenumberSaveRows(TSavedGameArr& list)
{
    for (size_t i = 0; i < list.size(); i++)
        if (list[i].Row != nullptr)
            list[i].Row->Tag = static_cast<int32_t>(i);
}

// Places the rows of both lists, and hides and disables those of the list not shown. Both use the
// one scroll position. It also moves the cross along and ends name editing, so it must run before
// the name box is put up, not after.
void LayoutSaveRows()
{
    for (TSavedGameArr* list : {&SaveLoadState.PrivateSaves, &SaveLoadState.AutoSaves}) {
        const bool shown = list == &ShownSaveList();
        const int32_t n = static_cast<int32_t>(list->size());
        for (int32_t i = 0; i < n; i++) {
            TSavedGameEntry& entry = (*list)[static_cast<size_t>(i)];
            if (entry.Row == nullptr)
                continue;
            const TSaveRowPlace place = SaveRowPlace(SaveLoadState.ListRegion, i, n, SaveLoadState.ListPosition);
            entry.Row->X = place.X;
            entry.Row->Y = place.Y;
            entry.Row->Visible = shown && place.Visible ? 1 : 0;
            entry.Row->Enabled = shown && place.Enabled ? 1 : 0;
            if (entry.NameSprite != nullptr) {
                entry.NameSprite->X = place.X + SaveRowWidth / 2;
                entry.NameSprite->Y = place.Y + 14;
            }
            if (entry.ScenarioSprite != nullptr) {
                entry.ScenarioSprite->X = place.X + 40;
                entry.ScenarioSprite->Y = place.Y + 45;
            }
            if (entry.InfoSprite != nullptr) {
                entry.InfoSprite->X = place.X + SaveRowWidth - 80;
                entry.InfoSprite->Y = place.Y + 45;
            }
        }
    }
    PlaceSaveCross();
    HideSaveNameEdit();
    // SelectSaveRow hides this label while the name box covers it. As the box has just been
    // hidden, the name has to show again.
    if (SaveLoadState.Mode == SaveLoadSave && !SaveLoadState.PrivateSaves.empty() && SaveLoadState.PrivateSaves.back().NameSprite != nullptr)
        SaveLoadState.PrivateSaves.back().NameSprite->Visible = 1;
}

void ResetSaveListButtons()
{
    for (TSavedGameEntry& entry : SaveLoadState.PrivateSaves) {
        ReleaseRow(entry);
        if (entry.Row != nullptr) {
            entry.Row->Enabled = 1;
            if (SaveLoad_Window != nullptr)
                SaveLoad_Window->MoveObjectFirst(entry.Row);
        }
    }
    // Moved after the rows, so that the cross comes ahead of them in the window's order.
    if (SaveCross != nullptr && SaveLoad_Window != nullptr)
        SaveLoad_Window->MoveObjectFirst(SaveCross);
}

void SetSaveNameEditText(const std::u16string& text)
{
    if (SaveNameEdit != nullptr)
        SaveNameEdit->Text = text;
}

// Takes the placeholder out of the own saves and forgets its name, even if no entry matches any
// more. Indexes and places may change, so callers copy what they need beforehand and lay the rows
// out afterwards.
void RemovePlaceholderSave()
{
    if (SaveLoadState.PlaceholderSaveFile.empty())
        return;
    // Its file may still be being written.
    WaitForSaveWriter();
    DropFailedSaveEntry();
    for (size_t i = 0; i < SaveLoadState.PrivateSaves.size(); i++)
        if (SaveLoadState.PrivateSaves[i].FileName == SaveLoadState.PlaceholderSaveFile) {
            DeleteSaveEntry(SaveLoadState.PrivateSaves, static_cast<int32_t>(i));
            break;
        }
    SaveLoadState.PlaceholderSaveFile.clear();
}

// ---------------------------------------------------------------------------
// The window

void SaveLoadScreen_Create()
{
    SaveLoad_Window = CreateScreenWindow("SaveLoad", SaveLoadScreen_WindowHandler);
    // Starting from no mode makes the first SaveLoadScreen_SetMode set the title and arrange the
    // window, whichever mode it is given.
    SaveLoadState.Mode = SaveLoadNone;
    // The rows' three looks are among the sprites the start-up loader
    // shares (0 before it ran); a window built without them loads its own.
    SaveRowNormal = FindSharedSprite("SaveLoad\\slot_save2", 0);
    SaveRowGlow = FindSharedSprite("SaveLoad\\slot_save_glow2", 1); // moved 2 pixels right
    SaveRowSelected = FindSharedSprite("SaveLoad\\slot_save_glow2", 2);
    // An id of 0 or below means no shared sprite was found. The glow and selected looks then come
    // from the same picture file.
    if (SaveRowNormal <= 0)
        SaveRowNormal = LoadSaveLoadSprite("slot_save2", ".DDS");
    if (SaveRowGlow <= 0)
        SaveRowGlow = LoadSaveLoadSprite("slot_save_glow2", ".DDS");
    if (SaveRowSelected <= 0)
        SaveRowSelected = LoadSaveLoadSprite("slot_save_glow2", ".DDS");
    if (TGUI_Object* o = SaveLoadObject("cCurrentUser"))
        o->Visible = 0;
    if (TGUI_Object* o = SaveLoadObject("cbCurrentUser"))
        o->Visible = 0;
    SaveLoad_Window->SetVariable("cCurrentUser.Visible", "0", true);
    SaveLoad_Window->SetVariable("cbCurrentUser.Visible", "0", true);
    if (TGUI_Object* o = SaveLoadObject("b_Yes"))
        o->OnClick = SaveLoadScreen_Accept;
    if (TGUI_Object* o = SaveLoadObject("b_No"))
        o->OnClick = SaveLoadScreen_Cancel;
    if (TGUI_Object* o = SaveLoadObject("b_D"))
        o->OnClick = SaveLoadScreen_Delete;
    if (TGUI_Object* o = SaveLoadObject("b_Private"))
        o->OnMouseDown = SaveTabDown;
    if (TGUI_Object* o = SaveLoadObject("b_Auto"))
        o->OnMouseDown = SaveTabDown;
    if (const TTextSection texts = InterfaceTexts()) {
        SetWindowLabelText(*SaveLoad_Window, "c_Private", texts("SaveLoad_Private"));
        SetWindowLabelText(*SaveLoad_Window, "c_Auto", texts("SaveLoad_Auto"));
        SetWindowLabelText(*SaveLoad_Window, "c_D", texts("SaveLoad_Delete"));
    }
    ReadSaveListRegion();

    SavesFolder = UserFolder;
    OS_CreateDirectoryTree(SavesFolder);
    ScanSavedGames();
    // Built at start-up, when no game of this user folder runs (one copy at
    // a time): a start save found here is of a game that ended unleft, kept
    // while a save of that game may restart it.
    std::vector<std::string> named;
    for (const TSavedGameArr* list : {&SaveLoadState.PrivateSaves, &SaveLoadState.AutoSaves})
        for (const TSavedGameEntry& entry : *list)
            if (!entry.StartSaveName.empty())
                named.push_back(entry.StartSaveName);
    RemoveStaleStartSaves(named);

    SaveNameEdit = new TGUI_Edit(MainRender);
    SaveNameEdit->SetFont(SaveListFont());
    SaveNameEdit->SetColor(SaveTextBlack);
    SaveNameEdit->Align = 2;
    SaveNameEdit->Width = 743;
    SaveNameEdit->Height = 18;
    SaveNameEdit->RestoreOnFocusLoss = 0;
    SaveNameEdit->DrawnByWindow = 0;
    SaveLoad_Window->AddObject(SaveNameEdit, "", 0);
    // The box is put up only by SelectSaveRow, for a placeholder row.
    HideSaveNameEdit();

    SaveCross = new TGUI_Button(MainRender);
    SaveCross->Normal = SaveCross->Current = LoadSaveLoadSprite("delete_cross");
    SaveCross->Hover = SaveCross->Pressed = LoadSaveLoadSprite("delete_cross_hover");
    SaveCross->Width = SaveCross->Height = SaveCrossSize;
    SaveCross->X = SaveCross->Y = -SaveCrossSize;
    SaveCross->DrawnByWindow = 0;
    SaveCross->OnMouseDown = SaveCrossDown;
    SaveCross->OnEnter = SaveCrossEnter;
    SaveLoad_Window->AddObject(SaveCross, "", 0);
    SaveLoad_Window->MoveObjectFirst(SaveCross);

    SaveWheelCatcher = new TGUI_Object(MainRender);
    SaveWheelCatcher->DrawnByWindow = 0;
    SaveLoad_Window->AddObject(SaveWheelCatcher, "", 0);
    // Kept last so that it does not cover the rows and buttons lying over the same region.
    SaveLoad_Window->MoveObjectLast(SaveWheelCatcher);
    // Read again now that the catcher exists: the first call above could not yet give it a place.
    ReadSaveListRegion();
    ScenarioFolder.clear();
}

// Frees the saves and the three objects the screen added itself. SaveLoad_Window must still be
// set, because the objects are taken out of it before they are deleted.
void SaveLoadScreen_Free()
{
    ClearSavedGames();
    // The window does not free what the screen added to it.
    auto release = [](TGUI_Object* object) {
        if (object == nullptr)
            return;
        if (SaveLoad_Window != nullptr)
            SaveLoad_Window->RemoveObject(object);
        delete object;
    };
    // The focus is dropped before the box is deleted, or the GUI would keep a pointer to it.
    if (GUI_Input.FocusedEdit == SaveNameEdit)
        GUI_Input.FocusedEdit = nullptr;
    release(SaveNameEdit);
    release(SaveCross);
    SaveCrossRow = nullptr;
    release(SaveWheelCatcher);
    SaveNameEdit = nullptr;
    SaveCross = nullptr;
    SaveWheelCatcher = nullptr;
}

// Switches between saving, own saves and automatic saves, and clears the selection. Without a
// window it only stores the mode.
void SaveLoadScreen_SetMode(int32_t mode)
{
    if (SaveLoad_Window == nullptr) {
        SaveLoadState.Mode = static_cast<uint8_t>(mode);
        return;
    }
    const int32_t old = SaveLoadState.Mode;
    // Title and layout differ only between saving and loading. Going from own to automatic saves
    // skips this step, while going from either to saving, or from no mode at all, takes it.
    if (mode != old && (mode == SaveLoadSave || old == SaveLoadSave || old == SaveLoadNone)) {
        const bool save = mode == SaveLoadSave;
        if (const TTextSection texts = InterfaceTexts())
            SetWindowLabelText(*SaveLoad_Window, "c_Title",
                               texts(save ? "TitleSave" : "TitleLoad"));
        SaveLoad_Window->SetVariableInt("Save.mode", save ? 1 : 0, true);
        SaveLoad_Window->Arrange();
        // Arranging can move the list, so its region is read again before rows are placed in it.
        ReadSaveListRegion();
    }
    // Set before the rows are sorted out below, because ShownSaveList goes by the mode.
    SaveLoadState.Mode = static_cast<uint8_t>(mode);
    // The tabs choose what to load; saving always shows the own saves.
    for (const char* name : {"b_Private", "b_Auto", "c_Private", "c_Auto"})
        if (TGUI_Object* o = SaveLoadObject(name))
            o->Visible = mode == SaveLoadSave ? 0 : 1;
    for (const auto& [m, name] : {std::pair{SaveLoadOwn, "b_Private"}, std::pair{SaveLoadAuto, "b_Auto"}})
        if (mode == m)
            if (TGUI_Button* tab = SaveLoadButton(name)) {
                if (auto* other = SaveLoadButton(m == SaveLoadOwn ? "b_Auto" : "b_Private"))
                    other->ClearHeld();
                tab->SetHeld();
            }
    SaveLoadState.SelectedSave = -1;
    SetEnabled("b_Yes", false);
    SetEnabled("b_D", false);
    for (TSavedGameArr* list : {&SaveLoadState.PrivateSaves, &SaveLoadState.AutoSaves})
        for (TSavedGameEntry& entry : *list) {
            ReleaseRow(entry);
            if (entry.Row != nullptr) {
                if (list == &ShownSaveList())
                    SaveLoad_Window->MoveObjectFirst(entry.Row);
                else
                    SaveLoad_Window->MoveObjectLast(entry.Row);
            }
        }
    if (const TTextSection texts = InterfaceTexts()) {
        SetWindowLabelText(*SaveLoad_Window, "c_Yes",
                           texts(mode == SaveLoadSave ? "ButtonSave" : "ButtonLoad"));
        SetWindowLabelText(*SaveLoad_Window, "c_No", texts("shNo"));
    }
    // Moved after the rows, and the cross after these, so that the buttons come ahead of the rows
    // and the cross ahead of both.
    for (const char* name : {"b_D", "b_Private", "b_Auto"})
        if (TGUI_Object* o = SaveLoadObject(name))
            SaveLoad_Window->MoveObjectFirst(o);
    if (SaveCross != nullptr)
        SaveLoad_Window->MoveObjectFirst(SaveCross);
    // The new list may have another length, so the old position is rounded to its row steps.
    SetSaveListPosition(SnapSaveListPosition(static_cast<int32_t>(ShownSaveList().size()), SaveLoadState.ListPosition));
    LayoutSaveRows();
}

// Marks the clicked row as selected and releases the others. In save mode, clicking a placeholder
// that stands last also lays the name box over its label, so that the name can be typed in the
// row.
void SelectSaveRow(TGUI_Object* object)
{
    if (object == nullptr)
        return;
    TSavedGameArr& list = ShownSaveList();
    const int32_t t = object->Tag;
    if (t < 0 || t >= static_cast<int32_t>(list.size()))
        return;
    for (size_t i = 0; i < list.size(); i++) {
        TSavedGameEntry& entry = list[i];
        if (entry.Row == nullptr)
            continue;
        if (static_cast<int32_t>(i) == t) {
            entry.Row->Held = 1;
            entry.Row->Normal = entry.Row->Current = SaveRowSelected;
        } else {
            ReleaseRow(entry);
        }
    }
    const bool lastOwn = SaveLoadState.Mode == SaveLoadSave && t == static_cast<int32_t>(list.size()) - 1;
    if (SaveNameEdit != nullptr) {
        if (lastOwn && IsPlaceholderRow(list.back())) {
            TSavedGameEntry& entry = list.back();
            SaveNameEdit->X = entry.Row->X + 30;
            SaveNameEdit->Y = entry.Row->Y + 14;
            // A name that is still the placeholder text is replaced by a ready name; another one
            // is offered for editing as it is.
            SaveNameEdit->Text = IsPlaceholderSaveName(entry.DisplayName) ? SaveDisplayName() : entry.DisplayName;
            SaveNameEdit->Enabled = SaveNameEdit->Visible = 1;
            SaveNameEdit->TakeFocus();
            if (SaveLoad_Window != nullptr)
                SaveLoad_Window->MoveObjectFirst(SaveNameEdit);
            // The label would otherwise show through behind the text being typed.
            if (entry.NameSprite != nullptr)
                entry.NameSprite->Visible = 0;
        } else if (SaveNameEdit->Visible != 0) {
            const std::u16string& typed = SaveNameEdit->Text;
            // Another row was chosen while the box was open: an empty or untouched name goes back
            // to the placeholder text before the box is hidden.
            if (typed.empty() || IsPlaceholderSaveName(typed))
                SaveNameEdit->Text = LocalizedPlaceholderSaveName();
            HideSaveNameEdit();
            if (!list.empty() && list.back().NameSprite != nullptr)
                list.back().NameSprite->Visible = 1;
        }
    }
    SaveLoadState.SelectedSave = t;
    SetEnabled("b_Yes", true);
    SetEnabled("b_D", true);
}

// Loads the selected save or writes over it, depending on the mode. Without a valid selection
// nothing happens and the window stays open.
void SaveLoadScreen_Accept(TGUI_Object*)
{
    TSavedGameArr& list = ShownSaveList();
    if (SaveLoadState.SelectedSave < 0 || SaveLoadState.SelectedSave >= static_cast<int32_t>(list.size()))
        return;
    if (SaveLoadState.Mode == SaveLoadOwn || SaveLoadState.Mode == SaveLoadAuto) {
        const TSavedGameEntry& entry = list[static_cast<size_t>(SaveLoadState.SelectedSave)];
        if (entry.Personages < 0)
            return;
        // Copied, because the entry belongs to a list that must not be relied on once loading
        // starts.
        const std::string file = entry.FileName;
        SaveCounter = 1;
        CloseSaveLoadWindow();
        LoadGame(file);
        return;
    }
    if (SaveLoadState.Mode != SaveLoadSave)
        return;
    bool saved = false;
    if (IsPlaceholderRow(list[static_cast<size_t>(SaveLoadState.SelectedSave)])) {
        // The typed text is read before the placeholder is removed and the box hidden. A blank
        // name, such as three spaces, trims to nothing and is replaced by a ready one; otherwise
        // the name is passed on untrimmed.
        std::u16string name = SaveNameEdit != nullptr ? SaveNameEdit->Text : std::u16string();
        RemovePlaceholderSave();
        if (TrimWide(name).empty() || IsPlaceholderSaveName(name))
            name = SaveDisplayName();
        HideSaveNameEdit();
        saved = SaveGame(name, true, -1);
    } else {
        // The file name is copied first: removing the placeholder changes the list, after which
        // the selected index may mean another entry.
        const std::string file = list[static_cast<size_t>(SaveLoadState.SelectedSave)].FileName;
        RemovePlaceholderSave();
        // Over the save's own file; the writer must take it, or nothing
        // changed.
        WaitForSaveWriter();
        saved = WriteSavedGame(std::u16string(), SavesFolder + file, HeroName, nullptr, nullptr, GameSpeed);
    }
    // The window says here whether the game was saved: it waits for the
    // writer, and a save that could not be written (its row dropped, the
    // earlier saves whole) keeps the window open with the notice. What an
    // earlier save (the placeholder) left untold is moot by now.
    WaitForSaveWriter();
    DropFailedSaveEntry();
    TakeSaveFailure();
    // Both kinds of failure count: the call refusing the save, and the writer failing afterwards.
    // The second is known only once the wait above is over.
    const bool failed = !saved || SaveLastFailed.load();
    LayoutSaveRows();
    if (failed) {
        std::fprintf(stderr, "Save/load window: the save was not written\n");
        ShowSaveWindowFailure();
        return;
    }
    SaveCounter++;
    CloseSaveLoadWindow();
}

// Leaves without saving. A placeholder that stands last among the own saves is removed with its
// file; after that its name is forgotten in any case and both tabs are released.
void SaveLoadScreen_Cancel(TGUI_Object*)
{
    if (LastOwnRowIsPlaceholder()) {
        RemovePlaceholderSave();
        LayoutSaveRows();
    }
    SaveLoadState.PlaceholderSaveFile.clear();
    for (const char* name : {"b_Private", "b_Auto"})
        if (TGUI_Button* tab = SaveLoadButton(name))
            tab->ClearHeld();
    CloseSaveLoadWindow();
}

// Deletes the selected save. If its file is not found, the entry and the selection stay as they
// are.
void SaveLoadScreen_Delete(TGUI_Object*)
{
    TSavedGameArr& list = ShownSaveList();
    if (SaveLoadState.SelectedSave < 0 || SaveLoadState.SelectedSave >= static_cast<int32_t>(list.size()))
        return;
    TSavedGameEntry& entry = list[static_cast<size_t>(SaveLoadState.SelectedSave)];
    if (!FileExistsMask(SavesFolder + entry.FileName))
        return;
    if (IsPlaceholderRow(entry)) {
        // The placeholder may still be being written; deleting it before the writer is done could
        // let the file appear again.
        WaitForSaveWriter();
        SaveLoadState.PlaceholderSaveFile.clear();
    }
    DeleteSaveEntry(list, SaveLoadState.SelectedSave);
    SaveLoadState.SelectedSave = -1;
    SetEnabled("b_D", false);
    SetEnabled("b_Yes", false);
    SetSaveListPosition(SnapSaveListPosition(static_cast<int32_t>(list.size()), SaveLoadState.ListPosition));
    LayoutSaveRows();
}

void SaveLoadScreen_WindowHandler(int32_t state, TGUI_Window* window)
{
    switch (state) {
    case GUI_STATE_OPEN:
        SetCursorKind(TCursorKind::Normal);
        // A key still marked as held from the last time would click its button at the first
        // release.
        SaveLoadHeldKey = 0;
        SaveNameFocus = {};
        SortSaveList(SaveLoadState.PrivateSaves);
        SortSaveList(SaveLoadState.AutoSaves);
        // Places follow from the index in the list, so the rows are laid out only after both lists
        // are sorted.
        LayoutSaveRows();
        BetaLogWriteWindowEvent(window->Name, GUI_STATE_OPEN);
        SaveLoadSound(ScreenSounds().WindowMAppear);
        break;
    case GUI_STATE_ACTIVE:
        KeepFullNameEditFocused(SaveNameEdit, SaveNameFocus);
        NoteNameEditFocus(SaveNameEdit, SaveNameFocus);
        // The map menu's placeholder is written in the background.
        DropFailedSaveEntry();
        // Asked each active frame, after the failed entry is dropped, so the notice can also
        // deselect a row that has just gone.
        if (TakeSaveFailure())
            ShowSaveWindowFailure();
        RunScreenActiveFrame(*window, DrawSaveRows, nullptr);
        // While the console is open its typing must not press the buttons or scroll the list.
        if (!IsConsoleOpen())
            SaveLoadKeys();
        break;
    case GUI_STATE_INACTIVE:
        window->Draw();
        DrawSaveRows();
        break;
    case GUI_STATE_CLOSE:
        if (GUI_WindowShown(MapState.Window)) {
            RefreshMapScene();
        } else {
            // Back to no mode, so that the next opening sets title and layout anew.
            SaveLoadState.Mode = SaveLoadNone;
        }
        BetaLogWriteWindowEvent(window->Name, GUI_STATE_CLOSE);
        SaveLoadSound(ScreenSounds().WindowMDisappear);
        break;
    case GUI_STATE_DESTROY:
        // The window frees itself after this call.
        SaveLoadScreen_Free();
        SaveLoad_Window = nullptr;
        break;
    default:
        break;
    }
}
