/*
 * Shows an army's formation as a panel of personage icons and carries out the drags of personages
 * and items onto it. Each icon's GUI object carries a tag that leads back to its panel and index,
 * and the mouse handlers start from that tag. Entering an icon sets HoverSlot, or -1 when the drop
 * is refused; holding the left button starts a drag in the global DragItem, and the drop and click
 * handlers complete or cancel it. A placement is held in the formation cell, the record's row and
 * column, and the icon, so a move must update all three.
 */
#include "screens/kit/panels/Duskmarch_ArmyPanel.h"

#include <cmath>
#include <vector>

#include "model/Support.h"
#include "model/ai/AIMain_Buildings.h"
#include "model/ai/AIMain_Movement.h"
#include "model/personage/Personage.h"
#include "model/personage/Personage_Rules.h"
#include "model/save/BetaLog.h"
#include "model/tables/Global.h"
#include "model/world/Army_Operations.h"
#include "model/world/World_Economy.h"
#include "model/world/World_Tables.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "render/QX9_Render.h"
#include "render/resources/QX9_Render_Fonts.h"
#include "render/QX9_Render_Scenes.h"
#include "render/QX9_Render_Sprites.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/kit/Duskmarch_SharedTables.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/kit/Duskmarch_DragItem.h"
#include "screens/kit/panels/Duskmarch_InfoWindows.h"
#include "screens/kit/Duskmarch_Inventory.h"
#include "screens/kit/Duskmarch_PartyScreen.h"
#include "screens/kit/panels/Duskmarch_ObjectTags.h"

namespace {

// Null for -1, which a panel holds until SetArmy, and for an index past the table.
TGameArmy* ArmyOf(int32_t army)
{
    return army >= 0 && static_cast<size_t>(army) < GameArmies.size() ? &GameArmies[static_cast<size_t>(army)]
                                                                      : nullptr;
}

// Slots count from 1. Slot 0 is what an empty formation cell holds, so it gives null like any
// other slot out of range.
TPersonage* RecordOf(int32_t army, int32_t slot)
{
    if (army < 0 || static_cast<size_t>(army) >= ArmyUnits.size() || slot < 1 || slot > ArmySlotCount)
        return nullptr;
    return &ArmyUnits[static_cast<size_t>(army)][slot];
}

// The grid cell of (row, column), nullptr outside the grid or the tables.
int32_t* CellOf(int32_t army, int32_t row, int32_t column)
{
    TGameArmy* a = ArmyOf(army);
    if (a == nullptr || row < 1 || row > 3 || column < 1 || column > 6)
        return nullptr;
    return &a->Formation[row - 1][column - 1];
}

int32_t PlayerBuilding()
{
    const TGameArmy* player = ArmyOf(PlayerArmy);
    return player != nullptr ? player->Building : 0;
}

// Finds the index through the tag of the icon's GUI object, so an icon outside a panel gives -1.
int32_t IconIndexOf(const TPersIcon* icon)
{
    if (icon == nullptr)
        return -1;
    const TPanelSlotTag* tag = PanelSlotTagOf(icon->GuiObject);
    return tag != nullptr ? tag->Index : -1;
}

// Reads the tag that BindDropTarget put on the banish place. Its kind differs from the icons'
// tags, which point to a TPanelSlotTag instead of a panel.
TArmyPanel* PanelOfPlace(const TGUI_Object* place)
{
    return place != nullptr ? static_cast<TArmyPanel*>(ObjectTagTarget(place->Tag, TagKindPanel)) : nullptr;
}

// A personage moving between the player's army and another writes kind 47
// for the one leaving the player's army and 48 for the one entering it,
// before any record moves.
void WriteMoveTelemetry(int32_t sourceArmy, int32_t sourceSlot, int32_t targetArmy, int32_t targetSlot)
{
    const int32_t building = PlayerBuilding();
    if (sourceArmy == PlayerArmy) {
        BetaLogWritePersonageEvent(sourceArmy, sourceSlot, building, 47);
        // Target slot 0 means the personage goes to an empty cell, so there is no exchange partner
        // to record.
        if (targetSlot > 0)
            BetaLogWritePersonageEvent(targetArmy, targetSlot, building, 48);
    } else if (targetArmy == PlayerArmy) {
        if (targetSlot > 0)
            BetaLogWritePersonageEvent(targetArmy, targetSlot, building, 47);
        BetaLogWritePersonageEvent(sourceArmy, sourceSlot, building, 48);
    }
}

// Places the dragged personage on the hovered icon. Within one army only cells and positions
// change; between armies the records themselves are copied. HoverSlot must be a valid index, which
// ArmySlotDrop checks before calling.
void DropPersonage(TArmyPanel& panel)
{
    const int32_t t = panel.HoverSlot;
    TPersIcon& target = panel.Icons[t];
    TPersIcon* source = DragItem.SourceIcon;
    // The cell comes from the icon: an empty icon carries no column.
    const int32_t r = PanelSlotRow(t), c = PanelSlotColumn(t);
    const int32_t sourceArmy = DragItem.SourceArmy, sourceSlot = DragItem.SourceSlot;
    int32_t* cell = CellOf(panel.Army, r, c);
    if (source == nullptr || cell == nullptr || DragItem.PersonageCopy == nullptr) {
        DragItem.Finish(true);
        return;
    }
    // Read before any SetPersonage below, because the source icon may be the one rebound.
    const int32_t sr = source->Row, sc = source->Column;
    CurrentArmyPanelHooks().SwapArenaPersonageModels(IconIndexOf(source), t);

    // The slot standing on the target cell, 0 when it is empty. A personage dropped back on its
    // own cell also finds 0 here, since ArmySlotHeld cleared that cell when the drag began.
    const int32_t s2 = *cell;
    if (sourceArmy == panel.Army) {
        // Swap inside one army: with slot 3 dragged from (1,2) onto slot 5 at (2,4), cell (1,2)
        // gets 5 and cell (2,4) gets 3. Both records stay in their slots and only their row and
        // column change.
        if (s2 != 0) {
            if (int32_t* home = CellOf(sourceArmy, sr, sc))
                *home = s2;
            if (TPersonage* other = RecordOf(sourceArmy, s2)) {
                other->FormationRow = sr;
                other->FormationColumn = sc;
                source->SetPersonage(other, sourceArmy, s2, sr, sc);
            }
        }
        *cell = sourceSlot;
        if (TPersonage* moved = RecordOf(sourceArmy, sourceSlot)) {
            moved->FormationRow = r;
            moved->FormationColumn = c;
            target.SetPersonage(moved, sourceArmy, sourceSlot, r, c);
        }
    } else {
        TPersonage* sourceRecord = RecordOf(sourceArmy, sourceSlot);
        // Exchange between armies: the two records trade contents while each army keeps its slot
        // numbers, so the cells end up naming the same slots as before the drag.
        if (s2 != 0) {
            TPersonage* targetRecord = RecordOf(panel.Army, s2);
            if (sourceRecord == nullptr || targetRecord == nullptr) {
                DragItem.Finish(true);
                return;
            }
            // The source record is overwritten first, so the dragged personage can afterwards be
            // taken only from PersonageCopy, made when the drag began.
            WriteMoveTelemetry(sourceArmy, sourceSlot, panel.Army, s2);
            *sourceRecord = *targetRecord;
            // The copied record still carries its position in the other army, so the home cell's
            // row and column replace it.
            sourceRecord->FormationRow = sr;
            sourceRecord->FormationColumn = sc;
            if (int32_t* home = CellOf(sourceArmy, sr, sc))
                *home = sourceSlot;
            source->SetPersonage(sourceRecord, sourceArmy, sourceSlot, sr, sc);
            *targetRecord = *DragItem.PersonageCopy;
            targetRecord->FormationRow = r;
            targetRecord->FormationColumn = c;
            *cell = s2;
            target.SetPersonage(targetRecord, panel.Army, s2, r, c);
        } else {
            // The first slot whose UnitType is 0 is free; the loop stops as soon as one is found,
            // and 0 means the army is full.
            int32_t free = 0;
            for (int32_t slot = 1; slot <= ArmySlotCount && free == 0; slot++)
                if (const TPersonage* p = RecordOf(panel.Army, slot); p != nullptr && p->UnitType == 0)
                    free = slot;
            if (free == 0 || sourceRecord == nullptr) {
                // No room: the drag is cancelled, so the personage keeps both
                // its record and its cell.
                DragItem.Finish(true);
                return;
            }
            WriteMoveTelemetry(sourceArmy, sourceSlot, panel.Army, 0);
            TPersonage* placed = RecordOf(panel.Army, free);
            *placed = *DragItem.PersonageCopy;
            placed->FormationRow = r;
            placed->FormationColumn = c;
            *cell = free;
            target.SetPersonage(placed, panel.Army, free, r, c);
            // The home cell comes from the copy's own row and column, which are still those of the
            // source army; the placed record already has the new ones.
            if (int32_t* home =
                    CellOf(sourceArmy, DragItem.PersonageCopy->FormationRow, DragItem.PersonageCopy->FormationColumn))
                *home = 0;
            *sourceRecord = TPersonage{};
            // The source panel loses its personage, so its banish place goes off, while this
            // panel's goes on for the newcomer, who becomes its selection below.
            if (const TPanelSlotTag* tag = PanelSlotTagOf(source->GuiObject); tag != nullptr && tag->Panel != nullptr)
                if (tag->Panel->DropTarget != nullptr)
                    tag->Panel->DropTarget->Enabled = 0;
            if (panel.DropTarget != nullptr)
                panel.DropTarget->Enabled = 1;
        }
        // Only a move between armies changes who belongs to them, so a swap inside one army skips
        // these recalculations.
        UpdateArmyTotals(sourceArmy);
        UpdateArmyTotals(panel.Army);
        CalcArmyEconomy(PlayerArmy, -1);
    }
    panel.SelectedSlot = panel.HoverSlot;
    // False keeps the new placement; a restoring finish would write the source slot back into its
    // old cell.
    DragItem.Finish(false);
    UpdatePartyResourcePanel();
}

// Items handed back by the model go to the list, else into the player's
// army's carried items; none is dropped.
void TakeItems(TInventoryList* list, const TIntArray& items)
{
    bool added = false;
    for (int32_t item : items) {
        // Zero stands for no item.
        if (item == 0)
            continue;
        if (list != nullptr)
            list->AddItem(item);
        else
            AddArmyItem(PlayerArmy, item);
        BetaLogWriteItem(item, 2);
        added = true;
    }
    // The list is refreshed once after the whole batch, under the filter it already had, and not
    // at all when nothing was added.
    if (list != nullptr && added)
        list->ShowCategory(list->FilterCode);
}

// Equips the dragged item on the hovered personage. An empty icon or a refused item returns
// without finishing the drag, so the item stays in hand.
void DropItem(TArmyPanel& panel)
{
    TPersIcon& target = panel.Icons[panel.HoverSlot];
    if (target.Personage == nullptr)
        return;
    const int32_t item = DragItem.ItemNumber;
    if (GetItemEquipRefusal(*target.Personage, GetItemIndex(item), 0) != 0)
        return;
    // EquipItem reports here what had to come off to make room; TakeItems then finds it a place.
    TIntArray removed;
    EquipItem(*target.Personage, item, 0, removed, GetAlchemyFactor(PlayerArmy));
    // What the item displaced goes where the item came from: the source
    // cell's list, else its linked list (the bag or the army's list).
    TInventoryList* list = nullptr;
    if (const TInventoryCell* cell = DragItem.SourceCell)
        list = cell->List != nullptr ? cell->List : cell->LinkedList;
    TakeItems(list, removed);
    PartyRefreshTentPersonageModel(target.Slot, item, panel.HoverSlot == panel.SelectedSlot);
    DragItem.Finish(false);
}

} // namespace

// ---------------------------------------------------------------------------
// Geometry

int32_t PanelSlotRow(int32_t icon)
{
    // Icons are numbered row by row: 0 to 4, 5 to 8 and 9 to 11. Other numbers give row 0, which
    // CellOf rejects.
    if (icon >= 0 && icon <= 4)
        return 1;
    if (icon >= 5 && icon <= 8)
        return 2;
    if (icon >= 9 && icon <= 11)
        return 3;
    return 0;
}

// Row 1 starts at column 1, but rows 2 and 3 start at column 2: icon 5 gives 5 - 3 = 2 and icon 9
// gives 9 - 7 = 2.
int32_t PanelSlotColumn(int32_t icon)
{
    switch (PanelSlotRow(icon)) {
    case 1:
        return icon + 1;
    case 2:
        return icon - 3;
    case 3:
        return icon - 7;
    default:
        return 0;
    }
}

// The inverse of PanelSlotRow and PanelSlotColumn: cell (2,4) gives icon 7. The formation grid is
// wider than the panel, so cells such as (1,6) or (2,1) are valid there but have no icon and give
// -1.
int32_t PanelIconOfCell(int32_t row, int32_t column)
{
    if (row == 1 && column >= 1 && column <= 5)
        return column - 1;
    if (row == 2 && column >= 2 && column <= 5)
        return column + 3;
    if (row == 3 && column >= 2 && column <= 4)
        return column + 7;
    return -1;
}

// The kind picks the prefix, so kind 1 with icon 7 gives "GarrisonPersIcon7". A kind past the
// table falls back to the first prefix.
std::string PanelIconName(uint8_t kind, int32_t icon)
{
    static const char* const Names[4] = {"ArmyPersIcon", "GarrisonPersIcon", "VictoryPersIcon", "InfoPersIcon"};
    return std::string(Names[kind < 4 ? kind : 0]) + std::to_string(icon);
}

// The cast relies on TagKindPanelSlot being registered with TPanelSlotTag pointers, as Create
// does.
TPanelSlotTag* PanelSlotTagOf(const TGUI_Object* object)
{
    return object != nullptr ? static_cast<TPanelSlotTag*>(ObjectTagTarget(object->Tag, TagKindPanelSlot)) : nullptr;
}

// ---------------------------------------------------------------------------
// The panel

void TArmyPanel::Create(TGUI_GraphicWindow* window, uint8_t kind)
{
    // No army yet: the lookups give null for -1 until SetArmy binds one.
    Army = -1;
    Kind = kind;
    Window = window;
    HoverSlot = SelectedSlot = -1;
    Enabled = 1;
    DropTarget = nullptr;
    // Only these two kinds get the press, click and drop handlers. The others still react to
    // hovering and to the right button's information window.
    const bool editing = kind == PanelArmy || kind == PanelGarrison;
    if (kind == PanelVictory && MainRender != nullptr)
        ExpPlace = LoadSprite(WindowsFolder + "Common\\Exp_Place.DDS", 0);
    for (int32_t i = 0; i < PanelIconCount; i++) {
        SlotTags[i].Index = i;
        // The tag keeps the panel's address, and the GUI object keeps the tag's, so the panel must
        // stay where it is in memory until Destroy.
        SlotTags[i].Panel = this;
        SlotTags[i].ShowExp = 0;
        TPersIcon& icon = Icons[i];
        icon.Create(window, IconArmySlot, PanelIconName(kind, i));
        icon.Row = PanelSlotRow(i);
        TGUI_Object* object = icon.GuiObject;
        object->Tag = ObjectTagFor(&SlotTags[i], TagKindPanelSlot);
        object->OnEnter = ArmySlotEnter;
        object->OnLeave = ArmySlotLeave;
        object->OnOverPressed = ArmySlotHeld;
        if (editing) {
            object->OnMouseDown = ArmySlotPress;
            object->OnClick = ArmySlotClick;
            object->OnOver = ArmySlotDrop;
        }
        if (kind == PanelVictory && MainRender != nullptr)
            CreateInterfaceSprite(SlotTags[i].ExpLabel);
    }
}

void TArmyPanel::Destroy()
{
    for (int32_t i = 0; i < PanelIconCount; i++) {
        Icons[i].Destroy();
        // Releases the tag that the GUI object used to reach this panel, which must happen before
        // the panel's memory goes away.
        ReleaseObjectTag(&SlotTags[i]);
        if (SlotTags[i].ExpLabel >= 0 && MainRender != nullptr)
            MainRender->Sprite_Free(SlotTags[i].ExpLabel);
        // Resetting to -1 keeps a second Destroy from freeing the same sprite again.
        SlotTags[i].ExpLabel = -1;
    }
    if (ExpPlace >= 0 && MainRender != nullptr)
        MainRender->Sprite_Free(ExpPlace);
    ExpPlace = -1;
    ReleaseObjectTag(this);
}

void TArmyPanel::BindDropTarget(TGUI_Object* object)
{
    DropTarget = object;
    if (object == nullptr)
        return;
    object->OnClick = BanishPlaceClick;
    object->OnEnter = BanishPlaceEnter;
    object->Tag = ObjectTagFor(this, TagKindPanel);
    // Called by hand to work out Enabled from the present selection; with nothing selected it
    // becomes 0. It finds the panel through the tag, so the tag must be set first.
    BanishPlaceEnter(object);
}

// Rebuilds the panel from the army's records: every icon is emptied first, then each used slot is
// bound to the icon of its cell. Selection and hover are lost, so a caller that needs them must
// set them again.
void TArmyPanel::SetArmy(int32_t army)
{
    Army = army;
    HoverSlot = SelectedSlot = -1;
    if (DropTarget != nullptr)
        DropTarget->Enabled = 0;
    for (int32_t i = 0; i < PanelIconCount; i++) {
        // An empty icon gets its row but column 0; the real column arrives with a personage in
        // SetSlot.
        Icons[i].SetPersonage(nullptr, army, 0, PanelSlotRow(i), 0);
        Icons[i].Flags = 0;
        SlotTags[i].ShowExp = 0;
    }
    for (int32_t slot = 1; slot <= 12; slot++)
        if (const TPersonage* p = RecordOf(army, slot); p != nullptr && p->UnitType != 0)
            SetSlot(army, slot, nullptr);
}

// Binds one record to the icon of its own row and column. A record whose cell has no icon is left
// unshown.
void TArmyPanel::SetSlot(int32_t army, int32_t slot, const TPersIcon* fromIcon)
{
    TPersonage* p = RecordOf(army, slot);
    if (p == nullptr)
        return;
    const int32_t icon = PanelIconOfCell(p->FormationRow, p->FormationColumn);
    if (icon < 0)
        return;
    // The victory and information panels leave out personages without hits; the army and garrison
    // panels still show them.
    if ((Kind == PanelVictory || Kind == PanelInfo) && p->Hits <= 0)
        return;
    TPersIcon& bound = Icons[icon];
    bound.SetPersonage(p, army, slot, p->FormationRow, p->FormationColumn);
    // A personage just hired slides in from its card. The start and end points and the start time
    // are stored here together with the flag; other sources place the icon at once.
    if (fromIcon != nullptr && fromIcon->Kind == IconHireCard && fromIcon->GuiObject != nullptr &&
        bound.GuiObject != nullptr) {
        bound.SlideFromX = fromIcon->GuiObject->X;
        bound.SlideFromY = fromIcon->GuiObject->Y;
        bound.SlideToX = bound.GuiObject->X;
        bound.SlideToY = bound.GuiObject->Y;
        bound.SlideStart = GetFrameTime(false);
        bound.Flags |= IconSliding;
    }
}

// Each row is shifted by rowShiftX and lowered by rowStepY. With x 100, y 50, shift 30, step 70
// and icons 60 wide, icon 6 is second in row 2 and lands at x 100 + 30 + 60 = 190, y 120.
void TArmyPanel::Layout(int32_t x, int32_t y, int32_t rowShiftX, int32_t rowStepY)
{
    static constexpr int32_t RowFirst[3] = {0, 5, 9};
    for (int32_t i = 0; i < PanelIconCount; i++) {
        const int32_t r = PanelSlotRow(i) - 1;
        const int32_t p = i - RowFirst[r];
        const int32_t width = Icons[i].GuiObject != nullptr ? Icons[i].GuiObject->Width : 0;
        Icons[i].SetPosition(x + r * rowShiftX + p * width, y + r * rowStepY);
    }
}

void TArmyPanel::SetEnabled(bool on)
{
    Enabled = on ? 1 : 0;
    for (TPersIcon& icon : Icons)
        icon.SetEnabled(on);
}

void TArmyPanel::Draw()
{
    if (Enabled == 0)
        return;
    for (int32_t i = 0; i < PanelIconCount; i++) {
        TPersIcon& icon = Icons[i];
        // The selection flag is derived from SelectedSlot on every draw, so the handlers change
        // only the index and at most one icon is marked.
        if (i == SelectedSlot)
            icon.Flags |= IconSelected;
        else
            icon.Flags &= static_cast<uint8_t>(~IconSelected);
        // Drawn before the icon, overlapping its lowest 4 pixels.
        if (Kind == PanelVictory && ExpPlace >= 0 && icon.GuiObject != nullptr)
            DrawSpriteAt(ExpPlace, icon.GuiObject->X, icon.GuiObject->Y + icon.GuiObject->Height - 4, -1);
        icon.Draw(0, 0);
    }
    if (Kind != PanelVictory)
        return;
    // The labels wait for a second pass, so they are drawn after all the icons and not between
    // them.
    for (int32_t i = 0; i < PanelIconCount; i++)
        if (SlotTags[i].ShowExp != 0 && Icons[i].GuiObject != nullptr)
            DrawSpriteAt(SlotTags[i].ExpLabel, Icons[i].GuiObject->X,
                         Icons[i].GuiObject->Y + Icons[i].GuiObject->Height, -1);
}

// Looks for the slot in the formation grid and prints the gain on the label of the icon over that
// cell. Slot 0 is turned away first because it would match the empty cells.
void ShowExperienceGain(TArmyPanel& panel, int32_t slot, int32_t experience)
{
    const TGameArmy* army = ArmyOf(panel.Army);
    if (army == nullptr || slot == 0)
        return;
    for (int32_t row = 1; row <= 3; row++)
        for (int32_t column = 1; column <= 6; column++) {
            if (army->Formation[row - 1][column - 1] != slot)
                continue;
            const int32_t icon = PanelIconOfCell(row, column);
            if (icon < 0)
                continue;
            TPanelSlotTag& tag = panel.SlotTags[icon];
            tag.ShowExp = 1;
            T3D_Render* render = MainRender;
            const int32_t font = FontSlots[28];
            if (render == nullptr || tag.ExpLabel < 0 || font < 0 || font >= static_cast<int32_t>(render->Fonts.size()))
                return;
            render->Fonts[static_cast<size_t>(font)]->PrintText("+" + std::to_string(experience), tag.ExpLabel, 0,
                                                                0xFF000000u);
            if (T3D_Sprite* label = render->Sprite_Get(tag.ExpLabel)) {
                const int32_t width = panel.Icons[icon].GuiObject != nullptr ? panel.Icons[icon].GuiObject->Width : 0;
                // Centres the label under the icon: an icon 80 wide and a label 31 wide give 24.5,
                // which the default rounding mode takes to the even 24.
                label->SetPosition(static_cast<float>(std::nearbyint((width - label->Width) / 2.0)), -6.0f);
            }
            // A slot stands on one cell, so the search ends at the first match.
            return;
        }
}

// ---------------------------------------------------------------------------
// The personage side of the drag record

TPersIcon* TDragItem::StartPersonage(uint8_t panelKind, int32_t army, int32_t slot, TPersIcon* icon)
{
    // An empty icon starts no drag and leaves the record untouched.
    if (icon == nullptr || icon->Personage == nullptr)
        return nullptr;
    Active = 1;
    Kind = DragKindPersonage;
    SourcePanelKind = panelKind;
    SourceArmy = army;
    SourceSlot = slot;
    SourceIcon = icon;
    // A full copy, because a drop in another army overwrites the source record before the dragged
    // personage is written to its new slot. FinishPersonage deletes the copy and the drag icon.
    PersonageCopy = new TPersonage(*icon->Personage);
    DragIcon = new TPersIcon();
    // The dragged icon belongs to no window. It is created as an army slot and takes the dragged
    // kind only after it is bound.
    DragIcon->Create(nullptr, IconArmySlot, "");
    DragIcon->SetPersonage(PersonageCopy, army, slot, icon->Row, icon->Column);
    DragIcon->Kind = IconDragged;
    return DragIcon;
}

// Ends a personage drag either way and frees what StartPersonage allocated. With restore set it
// first puts the personage back.
void TDragItem::FinishPersonage(bool restore)
{
    // The source record never left its slot during the drag, so restoring needs only the cell and
    // the icon. The icon still knows its row and column, because ArmySlotHeld kept them when it
    // emptied it.
    if (restore && SourceIcon != nullptr) {
        TPersIcon& icon = *SourceIcon;
        if (int32_t* cell = CellOf(SourceArmy, icon.Row, icon.Column)) {
            *cell = SourceSlot;
            icon.SetPersonage(RecordOf(SourceArmy, SourceSlot), SourceArmy, SourceSlot, icon.Row, icon.Column);
        }
    }
    delete PersonageCopy;
    PersonageCopy = nullptr;
    if (DragIcon != nullptr) {
        DragIcon->Destroy();
        delete DragIcon;
        DragIcon = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Handlers

void ShowPanelHint(TGUI_Object* owner, const std::string& section, const std::string& key)
{
    THint& hint = MainHint();
    hint.Attach(HintCloseAwayFromOwner, HintOpenOverOwner, owner, true, -1);
    hint.Clear(HintSmallFrame, 0);
    hint.NewLine();
    std::u16string text;
    // Without the texts file the hint still opens, with an empty line.
    if (TextsIni != nullptr)
        text = GetLocalizedText(*TextsIni, section, key);
    if (TGUI_StringList* list = hint.GetLineList())
        list->AddText(text, HintFont, HintFont, 1, HintTextColour, -1000);
    hint.Layout();
}

// Returns the text key of the reason a drop on this icon is refused, or null when it is allowed or
// nothing is being dragged. ArmySlotEnter turns the answer into HoverSlot, which the drop handler
// obeys.
const char* PanelDropRefusal(const TArmyPanel& panel, int32_t icon)
{
    if (icon < 0 || icon >= PanelIconCount || DragItem.Active == 0)
        return nullptr;
    const TPersonage* held = panel.Icons[icon].Personage;
    if (DragItem.Kind == DragKindPersonage) {
        const TPersonage* dragged = DragItem.PersonageCopy;
        // Rearranging one army is not restricted.
        if (dragged == nullptr || DragItem.SourceArmy == panel.Army)
            return nullptr;
        if (DragItem.SourceArmy == PlayerArmy) {
            // Slot 1 of the player's army is the hero, who cannot leave it.
            if (DragItem.SourceSlot == 1)
                return "PersMove_Hero";
            if (dragged->ImportantNPC != 0 || dragged->HireKind > 2)
                return "PersMove_Ally";
            // Receiving a personage of HireKind 0 in exchange for one above 0 needs free support.
            // Trading one of HireKind 0 for another does not, as the departing one is replaced by
            // its like.
            if (held != nullptr && held->HireKind == 0 && dragged->HireKind > 0 && !HasFreeSupport(PlayerArmy))
                return "PersExchange_Support";
        }
        if (panel.Army == PlayerArmy) {
            if (held != nullptr) {
                // Here the held personage would be pushed out of the player's army, so the limits
                // on leaving apply to it instead of the dragged one.
                if (panel.Icons[icon].Slot == 1)
                    return "PersExchange_Hero";
                if (held->UnitType < 0 || held->ImportantNPC != 0 || held->HireKind > 2)
                    return "PersExchange_Ally";
                if (dragged->HireKind == 0 && held->HireKind > 0 && !HasFreeSupport(PlayerArmy))
                    return "PersExchange_Support";
            } else if (dragged->HireKind == 0 && !HasFreeSupport(PlayerArmy)) {
                // On an empty cell nobody leaves in return, so a newcomer of HireKind 0 needs free
                // support.
                return "PersMove_NotEnoughSupport";
            }
        }
        return nullptr;
    }
    // An empty icon gives no refusal for an item; DropItem itself ignores that case.
    if (DragItem.Kind == DragKindItem && held != nullptr) {
        const uint8_t code = GetItemEquipRefusal(*held, GetItemIndex(DragItem.ItemNumber), 0);
        if (code != 0)
            return ItemEquipRefusalKey(code);
    }
    return nullptr;
}

void ArmySlotEnter(TGUI_Object* object)
{
    TPanelSlotTag* tag = PanelSlotTagOf(object);
    if (tag == nullptr || tag->Panel == nullptr)
        return;
    TArmyPanel& panel = *tag->Panel;
    TPersIcon& icon = panel.Icons[tag->Index];
    // One reason is shown, tested in order: no hits, then a single hit, then unpaid upkeep.
    if (const TPersonage* p = icon.Personage) {
        if (p->Hits == 0)
            ShowPanelHint(object, "Hints", "NotFightInBattle_Dead");
        else if (p->Hits == 1)
            ShowPanelHint(object, "Hints", "NotFightInBattle_Wounded");
        else if (p->UpkeepDebt > 0)
            ShowPanelHint(object, "Hints", "NotFightInBattle_NoMoney");
    }
    // A refusal comes after the condition hint and replaces it, since both use the one main hint.
    if (const char* refusal = PanelDropRefusal(panel, tag->Index)) {
        ShowPanelHint(object, "Hints", refusal);
        // HoverSlot -1 marks the refusal: ArmySlotDrop places nothing, and ArmySlotClick takes it
        // as the cue to cancel the drag.
        panel.HoverSlot = -1;
        icon.Flags |= IconLocked;
    } else {
        panel.HoverSlot = tag->Index;
        icon.Flags &= static_cast<uint8_t>(~IconLocked);
    }
}

void ArmySlotLeave(TGUI_Object* object)
{
    TPanelSlotTag* tag = PanelSlotTagOf(object);
    if (tag == nullptr || tag->Panel == nullptr)
        return;
    tag->Panel->HoverSlot = -1;
    tag->Panel->Icons[tag->Index].Flags &= static_cast<uint8_t>(~IconLocked);
}

void ArmySlotPress(TGUI_Object* object)
{
    TPanelSlotTag* tag = PanelSlotTagOf(object);
    if (tag == nullptr || tag->Panel == nullptr)
        return;
    TArmyPanel& panel = *tag->Panel;
    // Kept even for an empty icon; ArmySlotHeld measures from this point how far the mouse has
    // moved.
    panel.PressX = GUI_Input.VirtualX;
    panel.PressY = GUI_Input.VirtualY;
    const TPersIcon& icon = panel.Icons[tag->Index];
    if (icon.Personage == nullptr)
        return;
    panel.SelectedSlot = tag->Index;
    if (panel.DropTarget != nullptr) {
        const bool hero = panel.Army == PlayerArmy && icon.Slot == 1;
        panel.DropTarget->Enabled = hero || icon.Personage->ImportantNPC != 0 ? 0 : 1;
    }
    // Called last, so the hook sees the new selection and the banish place's new state.
    CurrentArmyPanelHooks().SelectionChanged(panel);
}

void ArmySlotHeld(TGUI_Object* object)
{
    TPanelSlotTag* tag = PanelSlotTagOf(object);
    if (tag == nullptr || tag->Panel == nullptr)
        return;
    TArmyPanel& panel = *tag->Panel;
    if (panel.HoverSlot < 0)
        return;
    TPersIcon& icon = panel.Icons[panel.HoverSlot];
    if (icon.Personage == nullptr)
        return;
    // The right button opens the information window on any kind of panel and goes no further, so
    // it cannot start a drag.
    if (GUI_Keys[GUI_KEY_RBUTTON].Down != 0) {
        std::string scene = "2D";
        if (panel.Window != nullptr && MainRender != nullptr)
            if (const T3D_Scene* s = MainRender->Scene_Get(panel.Window->DrawScene))
                scene = s->Name;
        PersonageInfoScreen_Open(PersonageInfoPopup, scene, GUI_Input.VirtualX, GUI_Input.VirtualY, *icon.Personage);
        return;
    }
    if (GUI_Keys[GUI_KEY_LBUTTON].Down == 0 || (panel.Kind != PanelArmy && panel.Kind != PanelGarrison) ||
        DragItem.Active != 0)
        return;
    const int32_t dx = GUI_Input.VirtualX - panel.PressX, dy = GUI_Input.VirtualY - panel.PressY;
    // The squared distance is compared, so a drag needs at least 3 pixels of movement: (2, 2)
    // gives 8 and is still a click, (3, 0) gives 9 and starts.
    if (dx * dx + dy * dy < 9)
        return;
    int32_t* cell = CellOf(panel.Army, icon.Row, icon.Column);
    if (cell == nullptr || *cell == 0)
        return;
    // Must come before the cell and icon are emptied below, because it copies the personage from
    // the icon.
    DragItem.StartPersonage(panel.Kind, panel.Army, *cell, &icon);
    // The offset of the cursor inside the icon, taken at the moment the drag starts.
    DragItem.GrabX = GUI_Input.VirtualX - icon.GuiObject->X;
    DragItem.GrabY = GUI_Input.VirtualY - icon.GuiObject->Y;
    *cell = 0;
    // The row and column stay on the emptied icon; DropPersonage and FinishPersonage use them to
    // find the home cell.
    icon.SetPersonage(nullptr, panel.Army, 0, icon.Row, icon.Column);
    panel.SelectedSlot = -1;
}

void ArmySlotDrop(TGUI_Object* object)
{
    TPanelSlotTag* tag = PanelSlotTagOf(object);
    if (tag == nullptr || tag->Panel == nullptr)
        return;
    TArmyPanel& panel = *tag->Panel;
    // The drop was refused on entry: only the lock mark and the hint are cleared, and the drag
    // goes on.
    if (panel.HoverSlot < 0) {
        panel.Icons[tag->Index].Flags &= static_cast<uint8_t>(~IconLocked);
        MainHint().Close();
        return;
    }
    if (DragItem.Active == 0)
        return;
    if (DragItem.Kind == DragKindPersonage)
        DropPersonage(panel);
    else if (DragItem.Kind == DragKindItem)
        DropItem(panel);
}

// A click on an icon that refused the dragged personage cancels the drag and sends it home. On an
// accepting icon HoverSlot is not -1 and nothing happens here.
void ArmySlotClick(TGUI_Object* object)
{
    TPanelSlotTag* tag = PanelSlotTagOf(object);
    if (tag == nullptr || tag->Panel == nullptr)
        return;
    TArmyPanel& panel = *tag->Panel;
    if (panel.HoverSlot != -1 || DragItem.Active == 0 || DragItem.Kind != DragKindPersonage)
        return;
    // Read before Finish, which ends the drag this icon pointer belongs to.
    const int32_t source = IconIndexOf(DragItem.SourceIcon);
    DragItem.Finish(true);
    if (source >= 0)
        panel.SelectedSlot = source;
}

// Shows the hint and recomputes whether the selected personage may be dismissed: not the hero in
// slot 1 of the player's army, nor one with a negative UnitType.
void BanishPlaceEnter(TGUI_Object* object)
{
    TArmyPanel* panel = PanelOfPlace(object);
    if (panel == nullptr)
        return;
    ShowPanelHint(object, "Texts", "BanishCharacter");
    uint8_t enabled = 0;
    if (panel->SelectedSlot >= 0 && panel->SelectedSlot < PanelIconCount) {
        const TPersIcon& icon = panel->Icons[panel->SelectedSlot];
        const bool hero = panel->Army == PlayerArmy && icon.Slot == 1;
        enabled = icon.Personage != nullptr && !hero && icon.Personage->UnitType >= 0 ? 1 : 0;
    }
    object->Enabled = enabled;
}

void BanishPlaceClick(TGUI_Object* object)
{
    TArmyPanel* panel = PanelOfPlace(object);
    if (panel == nullptr || panel->SelectedSlot < 0 || panel->SelectedSlot >= PanelIconCount)
        return;
    TPersIcon& icon = panel->Icons[panel->SelectedSlot];
    // The tests of BanishPlaceEnter are repeated, because other handlers also set Enabled and by
    // different conditions.
    if (icon.Personage == nullptr || (panel->Army == PlayerArmy && icon.Slot == 1) || icon.Personage->UnitType < 0)
        return;
    // Copied out now, since the icon's slot is reset to 0 below while the army is still needed for
    // the rebuild.
    const int32_t army = panel->Army, slot = icon.Slot;
    // The record names the personage dismissed, so it is written before the
    // slots after it move down.
    BetaLogWritePersonageEvent(army, slot, PlayerBuilding(), 46);
    TIntArray removed;
    RemovePersonage(army, slot, false, removed);
    icon.SetPersonage(nullptr, army, 0, icon.Row, icon.Column);
    panel->SelectedSlot = -1;
    object->Enabled = 0;
    TakeItems(CurrentArmyPanelHooks().DismissList(), removed);
    // Removing a personage moves the later slots down, so the icons' slots and record pointers no
    // longer match; binding the whole army again puts them right.
    panel->SetArmy(army);
    CalcArmyEconomy(PlayerArmy, -1);
    UpdatePartyResourcePanel();
    CurrentArmyPanelHooks().Dismissed(*panel);
    // Run again for the cleared selection, which leaves the place disabled until another personage
    // is chosen.
    BanishPlaceEnter(object);
}
