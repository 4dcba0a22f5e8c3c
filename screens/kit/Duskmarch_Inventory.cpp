// Inventory cells and the item side of the drag record.
#include "screens/kit/Duskmarch_Inventory.h"

#include <algorithm>

#include "engine/sound/QX9_Sound.h"
#include "model/Support.h"
#include "model/personage/Personage.h"
#include "model/personage/Personage_Rules.h"
#include "model/save/BetaLog.h"
#include "model/tables/Global.h"
#include "model/world/Prices.h"
#include "model/world/World_Tables.h"
#include "render/QX9_Render_Sprites.h"
#include "render/QX9_Render_StateKey.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "render/resources/QX9_Render_Fonts.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_HintTexts.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/kit/Duskmarch_Base_Sound.h"
#include "screens/kit/Duskmarch_DragItem.h"
#include "screens/kit/Duskmarch_KitState.h"
#include "screens/kit/Duskmarch_PartyScreen.h"
#include "screens/kit/Duskmarch_SharedTables.h"
#include "screens/kit/panels/Duskmarch_ObjectTags.h"
#include "screens/kit/panels/Duskmarch_PersIcon.h"

// One row per cell kind, indexed by the kind itself, so the rows must stay in the order of the
// kind constants. The first number is the equipment slot GetCellEquipSlot returns, 0 for kinds
// without one. The text key names an empty cell in its hint: nullptr means no hint at all, while
// "" leaves just the "no item" words. Width and height size the cell's mouse region in Create.
const TCellKindInfo CellKinds[CellKindCount] = {
    {0, "icBaggage", 96, 96},      {0, "icShopSell", 96, 144},   {0, "icShopBuy", 96, 144},
    {0, "icTrophy", 96, 96},       {0, "icDefault", 50, 50},     {2, "icHandLeft", 96, 96},
    {1, "icHandRight", 96, 96},    {4, "icBody", 96, 96},        {3, "icHead", 96, 96},
    {13, "icHorse", 96, 96},       {14, "icAlterWeapon", 96, 96}, {5, "icAmulet", 70, 70},
    {6, "icAmulet", 70, 70},       {7, "icAmulet", 70, 70},      {8, "icAmulet", 70, 70},
    {9, "icBelt", 70, 70},         {10, "icBelt", 70, 70},       {11, nullptr, 96, 96},
    {12, "icHorseItem", 96, 96},   {12, "icHorseItem", 96, 96},  {0, "", 57, 57},
    {0, "", 35, 35},
};

TDragItem DragItem;

namespace {

constexpr uint32_t CellSamplerField = RSK_FILTER(0);
constexpr uint32_t CellOpaqueBlack = 0xFF000000u;
constexpr uint32_t CellOpaqueRed = 0xFFFF0000u;
// Compared with dx * dx + dy * dy, so a drag starts at a distance of 3: a move of (2, 2) gives 8
// and is still a click, while (3, 0) gives 9 and starts the drag.
constexpr int32_t DragThresholdSquared = 9;

// Takes -1 and a missing renderer as "no sprite", so callers have only the returned pointer to
// test.
T3D_Sprite* CellSpriteOf(int32_t sprite)
{
    return MainRender != nullptr && sprite >= 0 ? MainRender->Sprite_Get(sprite) : nullptr;
}

int32_t ItemIconSprite(int32_t item)
{
    // Image numbers start at 1; an unknown item, a number below 1 or one past the loaded icons all
    // give -1, which the drawing code takes as no icon.
    const TItems* entry = FindItem(item);
    if (entry == nullptr || entry->Image < 1 || entry->Image >= static_cast<int32_t>(ItemIconSprites.size()))
        return -1;
    return ItemIconSprites[static_cast<size_t>(entry->Image)];
}

// These kinds need a sprite of their own because SetItem resizes it to the slot. Resizing the
// shared item sprite instead would change that item's picture wherever else it is drawn.
bool OwnsIconSprite(uint8_t kind)
{
    return kind == CellPersonal || (kind >= CellAmulet1 && kind <= CellBelt2) || kind == CellDisplay57 ||
           kind == CellDisplay35;
}

bool IsDisplayKind(uint8_t kind)
{
    return kind == CellPersonal || kind == CellDisplay57 || kind == CellDisplay35;
}

bool IsSmallSlotKind(uint8_t kind)
{
    return kind >= CellAmulet1 && kind <= CellBelt2;
}

// The inset of a slot's floor and of its item's icon from the cell's
// corner: both stand at the same inset, so the icon lies on its floor and
// the floor in the middle of the cell (a 48 floor in a 50 cell, 92 in 96,
// 66 in 70).
int32_t SlotInset(uint8_t kind)
{
    return kind == CellPersonal ? 1 : 2;
}

// The picture of a slot's floor under an item, -1 for kinds without one.
int32_t SlotFloorSprite(uint8_t kind)
{
    const TInventorySprites& s = KitState.InventorySprites;
    if (kind == CellPersonal)
        return s.SlotDefault;
    if ((kind >= CellHandLeft && kind <= CellAlterWeapon) || kind == CellHorseItem2)
        return s.SlotCharacter;
    if (IsSmallSlotKind(kind))
        return s.SlotAmulets;
    return -1;
}

TInventoryCell* CellOf(const TGUI_Object* object)
{
    // The way back from a GUI object to its cell, through the tag that Create stored. A trade
    // button carries the same tag as its cell's region, so a handler called with either object
    // reaches the same cell.
    return object != nullptr ? static_cast<TInventoryCell*>(ObjectTagTarget(object->Tag, TagKindCell)) : nullptr;
}

// Sound ids stay 0 while music is switched off, so the test keeps unloaded sounds from being
// played.
void PlayCellSound(int32_t sound)
{
    if (sound > 0)
        Sound_Play(sound, true, false);
}

void AttachCellHint(TGUI_Object* owner)
{
    // Starts the hint afresh for this owner. The order is fixed: attach first, then add lines with
    // CellHintLine or ShowItemHint, and call Layout last, when all the text is in.
    THint& hint = MainHint();
    hint.Attach(HintCloseAwayFromOwner, HintOpenOverOwner, owner, true, -1);
    hint.Clear(HintSmallFrame, 0);
    hint.NewLine();
}

std::u16string CellTextOf(const std::string& key)
{
    return InterfaceTexts()(key);
}

void CellHintLine(const std::u16string& text)
{
    THint& hint = MainHint();
    if (TGUI_StringList* list = hint.GetLineList())
        list->AddText(text, HintFont, HintFont, 1, HintTextColour, -1000);
}

// Items the model gave back (displaced by an equip) go to the list, each
// logged; the list is shown again.
void TakeDisplacedItems(TInventoryList* list, const TIntArray& removed)
{
    // Zero entries in the array are empty places, not items, and are passed over. Every real item
    // ends up in the list or, without one, in the bag of the selected personage's army.
    for (int32_t item : removed) {
        if (item == 0)
            continue;
        if (list != nullptr) {
            list->AddItem(item);
        } else {
            // No list to take it: the army's bag keeps it.
            int32_t army = PlayerArmy, slot = 0;
            CurrentPartyContext().SelectedPersonage(army, slot);
            if (IsWorldArmy(army))
                AddArmyItem(army, item);
        }
        BetaLogWriteItem(item, 2);
    }
    // The category is shown again once after the loop rather than for each item, with the filter
    // the list already had.
    if (list != nullptr && !removed.empty())
        list->ShowCategory(list->FilterCode);
}

void SetDropRegions(TInventoryCell& cell, uint8_t enabled)
{
    // Opens or closes the drop regions of the cell's own list and its linked list together; a cell
    // may have either, both or neither.
    for (TInventoryList* list : {cell.List, cell.LinkedList})
        if (list != nullptr && list->DropRegion != nullptr)
            list->DropRegion->Enabled = enabled;
}

// Prints the price into the cell's own sprite once, so that Draw has only a picture to place.
// After a change of Price the old number stays on screen until this runs again, which SetItem sees
// to for shop cells.
void PrintPrice(TInventoryCell& cell)
{
    if (MainRender == nullptr || cell.PriceSprite < 0)
        return;
    const int32_t font = PartyFont(27);
    if (font < 0 || font >= static_cast<int32_t>(MainRender->Fonts.size()))
        return;
    MainRender->Fonts[static_cast<size_t>(font)]->PrintText(std::to_string(cell.Price), cell.PriceSprite, -1000,
                                                            CellOpaqueBlack);
}

void DrawPriceAt(const TInventoryCell& cell, int32_t x, int32_t y)
{
    const T3D_Sprite* price = CellSpriteOf(cell.PriceSprite);
    if (price == nullptr)
        return;
    // The price is right-aligned: its right edge stays 78 from the cell's left side however many
    // digits it has. A sprite 30 wide starts at x + 48, one 50 wide at x + 28.
    DrawSpriteAt(cell.PriceSprite, x + 78 - static_cast<int32_t>(price->Width), y + 88, -1);
}

} // namespace

// ---------------------------------------------------------------------------
// Kinds

bool IsListCellKind(uint8_t kind)
{
    // Relies on the list kinds coming first among the constants. Draw, SetPosition and the slot
    // rectangles test against CellShopBuy in the same way, so a new list kind has to go before it.
    return kind <= CellShopBuy;
}

bool IsShopCellKind(uint8_t kind)
{
    return kind == CellShopSell || kind == CellShopBuy;
}

bool IsEquipmentCellKind(uint8_t kind)
{
    return kind >= CellHandLeft && kind <= CellHorseItem2;
}

uint8_t GetCellEquipSlot(uint8_t kind, bool swap)
{
    if (!IsEquipmentCellKind(kind))
        return 0;
    // While the horse is taken, the right hand and the alternate weapon exchange slots: the
    // right-hand cell answers 14 instead of 1, and the alternate cell 1 instead of 14. Callers
    // that pass swap as false get the plain table slot.
    if (swap && PartyTakeHorse()) {
        if (kind == CellHandRight)
            return 14;
        if (kind == CellAlterWeapon)
            return 1;
    }
    return CellKinds[kind].Slot;
}

int32_t GetTradePrice(int32_t item, bool selling)
{
    // A price of 0 means not for sale: Draw then leaves out the price, and SetPosition and Enable
    // keep the trade button off.
    if (PlayerArmy >= static_cast<int32_t>(GameArmies.size()))
        return 0;
    return GetItemTradePrice(selling ? TradeSell : TradeBuy, GetItemIndex(item), PlayerArmy,
                             GameArmies[PlayerArmy].Building);
}

void LoadInventorySprites()
{
    // Has to run before the first shop cell is created, because CreateTradeButton copies the
    // button's sprite ids into the new button and doesn't look them up again.
    if (MainRender == nullptr)
        return;
    const std::string common = WindowsFolder + "Common\\";
    const std::string inventory = WindowsFolder + "Inventory\\";
    const std::string building = WindowsFolder + "Building\\";
    const std::string kit = InterfaceFolder + "Common\\";
    TInventorySprites& s = KitState.InventorySprites;
    s.TradeNormal = LoadSprite(common + "button_trade_inactive", 0);
    s.TradePressed = LoadSprite(common + "button_trade_click", 0);
    s.TradeHover = LoadSprite(common + "button_trade_active", 0);
    s.TradeDisabled = LoadSprite(common + "button_trade_disabled", 0);
    s.SlotInventory = LoadSprite(inventory + "slot_inventory", 0);
    s.SlotInventoryGreen = LoadSprite(inventory + "slot_inventory_green", 0);
    s.SlotInventoryRed = LoadSprite(inventory + "slot_inventory_red", 0);
    s.SlotShop = LoadSprite(building + "slot_shop_inactive", 0);
    s.SlotShopGreen = LoadSprite(building + "slot_shop_inactive_green", 0);
    s.SlotShopRed = LoadSprite(building + "slot_shop_inactive_red", 0);
    s.SlotDefault = LoadSprite(inventory + "slot_default", 0);
    s.SlotCharacter = LoadSprite(inventory + "slot_character", 0);
    s.SlotAmulets = LoadSprite(inventory + "slot_amulets", 0);
    s.Selection = LoadSprite(kit + "Invent_Selection", 0);
    // The small frame is a clone so that it can be shrunk to 67 for the 70-wide amulet and belt
    // cells while the original keeps the size for the 96-wide ones.
    s.SelectionSmall = CloneSprite(s.Selection);
    if (T3D_Sprite* small = CellSpriteOf(s.SelectionSmall))
        small->SetSize(-1, 67, 67);
    s.Locked = LoadSprite(kit + "Item_Locked", 0);
    s.SelectionList = LoadSprite(kit + "Invent_Selection_List", 0);
}

// ---------------------------------------------------------------------------
// The cell

TInventoryCell::~TInventoryCell()
{
    // Deletes the GUI objects but neither takes them off the window nor frees the sprites; that is
    // Destroy's work, so a cell still on a window needs Destroy first. After Destroy the pointers
    // are null and these deletes do nothing.
    ReleaseObjectTag(this);
    delete Object;
    delete TradeButton;
    delete TradeLabel;
}

void TInventoryCell::Destroy()
{
    // The objects leave the window before they are deleted below, otherwise the window would keep
    // pointers to freed memory.
    if (Window != nullptr)
        for (TGUI_Object* object : {Object, static_cast<TGUI_Object*>(TradeButton),
                                    static_cast<TGUI_Object*>(TradeLabel)})
            if (object != nullptr)
                Window->RemoveObject(object);
    if (MainRender != nullptr)
        for (int32_t* sprite : {&CaptionSprite, &PriceSprite})
            if (*sprite >= 0) {
                // Setting the id to -1 right after the free lets Destroy be called again without
                // freeing the same sprite twice.
                MainRender->Sprite_Free(*sprite);
                *sprite = -1;
            }
    // Just an icon made for this cell is freed here. In other cells Icon is the id of the shared
    // item picture, which other cells and the drag record still use.
    if (OwnIcon && Icon >= 0 && MainRender != nullptr)
        MainRender->Sprite_Free(Icon);
    Icon = -1;
    delete Object;
    delete TradeButton;
    delete TradeLabel;
    Object = nullptr;
    TradeButton = nullptr;
    TradeLabel = nullptr;
    Window = nullptr;
}

void TInventoryCell::Create(TGUI_GraphicWindow* window, uint8_t kind, int32_t x, int32_t y, TInventoryList* list)
{
    Window = window;
    List = list;
    // An out-of-range kind becomes the last display kind, so that every later CellKinds[Kind]
    // lookup stays inside the table.
    Kind = kind < CellKindCount ? kind : static_cast<uint8_t>(CellDisplay35);
    Item = 0;
    Mark = -1;
    Usability = 0;
    Flags = 0;
    Shown = 0;
    X = x;
    Y = y;
    if (MainRender != nullptr) {
        CreateInterfaceSprite(CaptionSprite);
        CreateInterfaceSprite(PriceSprite);
    }
    // Without an own sprite Icon begins at -1, and SetItem then stores the shared item sprite's id
    // in it. OwnIcon remembers which of the two cases holds, for SetItem and Destroy.
    OwnIcon = OwnsIconSprite(Kind) && MainRender != nullptr;
    Icon = OwnIcon ? NewInterfaceSprite() : -1;

    Object = new TGUI_Object(MainRender);
    Object->X = x;
    Object->Y = y;
    Object->Width = CellKinds[Kind].Width;
    Object->Height = CellKinds[Kind].Height;
    Object->Tag = ObjectTagFor(this, TagKindCell);
    // Display kinds answer the mouse with a hint and nothing else, so they can be neither dragged
    // from nor dropped on.
    if (IsDisplayKind(Kind)) {
        Object->OnEnter = ShowCellHint;
    } else {
        Object->OnEnter = CellEnter;
        Object->OnLeave = CellLeave;
        // The handlers form one chain: CellMouseDown notes where the button went down,
        // CellDragStart begins the drag once the mouse has moved far enough, CellDrop puts the
        // item into an equipment cell, and CellClick sends back whatever is still being dragged.
        Object->OnMouseDown = CellMouseDown;
        Object->OnClick = CellClick;
        Object->OnOverPressed = CellDragStart;
        Object->OnOver = CellDrop;
    }
    if (IsShopCellKind(Kind))
        CreateTradeButton(*this, Kind);
    if (Window != nullptr)
        Window->AddObject(Object, "ic_obj_Region", 0);
}

// The trade caption is centred 50 from the button's left edge. The 21 px
// font makes some captions wider than the button ("Продать" is as wide as
// the whole cell), so the caption first closes up its letters (the font's
// own spacing is one pixel between letters), then steps down the font
// sizes, until it fits inside the button's face on either side of that
// centre with some air between its letters and the face's rim.
namespace {

struct TTradeCaptionFit {
    int32_t Font = -1;
    int32_t Interval = -1000; // the font's own letter spacing
};

TTradeCaptionFit FitTradeCaption(int32_t buttonWidth, const std::u16string& caption)
{
    constexpr int32_t CaptionCentre = 50, Rim = TradeCaptionMargin, Largest = 20, Smallest = 16;
    // The caption is centred at 50, so the nearer rim decides and the room is twice the smaller
    // half. For example, with a rim of 4 and a button 96 wide the halves are 46 and 42, which
    // leaves 84 for the text.
    const int32_t room = 2 * std::min(CaptionCentre - Rim, buttonWidth - Rim - CaptionCentre);
    for (int32_t entry = Largest; entry > Smallest; entry--) {
        const int32_t font = PartyFont(entry);
        const T3D_Font* measure = MainRender != nullptr && font >= 0 ? MainRender->Font_Get(font) : nullptr;
        // Without a font to measure with, nothing can be fitted, so the largest size is returned
        // with its own spacing.
        if (measure == nullptr)
            return {PartyFont(Largest)};
        // Each size is tried first with the font's own spacing (-1000) and then with the letters
        // closed up (0), so closing up is preferred to a smaller font. With entries 20 down to 17
        // that makes at most eight measurements.
        for (const int32_t interval : {-1000, 0}) {
            int32_t width = 0, height = 0;
            measure->MeasureText(caption, width, height, interval, true);
            if (width <= room)
                return {font, interval};
        }
    }
    // The last resort, returned without measuring: the smallest size with closed-up letters.
    return {PartyFont(Smallest), 0};
}

} // namespace

void CreateTradeButton(TInventoryCell& cell, uint8_t kind)
{
    auto* button = new TGUI_Button(MainRender);
    button->Normal = KitState.InventorySprites.TradeNormal;
    button->Pressed = KitState.InventorySprites.TradePressed;
    button->Hover = KitState.InventorySprites.TradeHover;
    button->Disabled = KitState.InventorySprites.TradeDisabled;
    button->Current = button->Normal;
    if (const T3D_Sprite* normal = CellSpriteOf(button->Normal)) {
        button->Width = static_cast<int32_t>(normal->Width);
        button->Height = static_cast<int32_t>(normal->Height);
    }
    // The button starts hidden and disabled; SetPosition shows it once the cell has a place and a
    // price.
    button->Visible = 0;
    button->Enabled = 0;
    // The window keeps the button and its label for input and order but doesn't draw them. The
    // cell's Draw does, after the background and price, which would otherwise cover them.
    button->DrawnByWindow = 0;
    button->OnOver = ListWheel;
    button->Tag = cell.Object != nullptr ? cell.Object->Tag : ObjectTagFor(&cell, TagKindCell);

    auto* label = new TGUI_Label(MainRender);
    label->Width = 100;
    label->Height = 30;
    const std::u16string caption = CellTextOf(kind == CellShopSell ? "icSell" : "icBuy");
    const TTradeCaptionFit fit = FitTradeCaption(button->Width, caption);
    label->SetFont(fit.Font);
    label->SetInterval(fit.Interval);
    label->SetBlending(2);
    label->SetColor(CellOpaqueBlack);
    label->Align = 2;
    label->SetText(caption);
    label->Visible = 1;
    label->Enabled = 0;
    label->DrawnByWindow = 0;

    cell.TradeButton = button;
    cell.TradeLabel = label;
    if (cell.Window != nullptr) {
        cell.Window->AddObject(button, "ic_Btn_Trade", 0);
        cell.Window->AddObject(label, "ic_Lbl_Trade", 0);
    }
}

void TInventoryCell::SetItem(int32_t item)
{
    Item = item;
    // Item 0 empties the cell. An own icon sprite then keeps its last texture, which does no harm
    // because Draw tests Item before it draws a slot's icon.
    const int32_t source = item != 0 ? ItemIconSprite(item) : -1;
    if (OwnIcon) {
        T3D_Sprite* own = CellSpriteOf(Icon);
        const T3D_Sprite* from = CellSpriteOf(source);
        if (own != nullptr && from != nullptr && Object != nullptr) {
            // Only the texture is taken over from the shared item sprite; size and render state
            // are set on the cell's own sprite. The size is the cell's minus the inset on both
            // sides, so a 57 cell gets a 53 icon and a 35 cell a 31 one.
            own->SetTexture(from->Texture, 0);
            // As large as the slot's floor: inset on every side.
            const int32_t inset = 2 * SlotInset(Kind);
            own->SetSize(-1, static_cast<float>(Object->Width - inset), static_cast<float>(Object->Height - inset));
            own->SetRenderState(CellSamplerField, 2);
        }
    } else {
        Icon = source;
    }
    // A new item loses the old one's mark, so a caller that wants a mark has to set it after
    // SetItem.
    Mark = -1;
    // Bag cells carry the item's table cost, shop cells the trade price for the player's army and
    // its building. Other kinds leave Price as it was.
    if (Kind == CellBag) {
        const TItems* entry = FindItem(item);
        Price = entry != nullptr ? entry->Cost : 0;
    } else if (Kind == CellShopSell) {
        Price = GetTradePrice(item, true);
    } else if (Kind == CellShopBuy) {
        Price = GetTradePrice(item, false);
    }
    if (IsShopCellKind(Kind))
        PrintPrice(*this);
}

void TInventoryCell::SetPosition(int32_t x, int32_t y)
{
    // Placing a cell also marks it as shown. Slot cells become clickable at once, while list cells
    // wait for Enable.
    Shown = 1;
    if (Kind > CellShopBuy && Object != nullptr)
        Object->Enabled = 1;
    // For a shop cell at (0, 0) the trade button is left as it is. Plain cells have no use for
    // one.
    if ((x != 0 || y != 0) && IsShopCellKind(Kind) && !Plain) {
        if (TradeButton == nullptr)
            CreateTradeButton(*this, Kind);
        if (Window != nullptr)
            Window->MoveObjectLast(TradeButton);
        // This looks at the price and the item but not at TradeFlag; Enable does that, so it has
        // to run after SetPosition for the flag to count.
        const bool sellable = Price >= 1 && Item != 0;
        TradeButton->Visible = sellable ? 1 : 0;
        TradeButton->Enabled = sellable ? 1 : 0;
        TradeButton->X = x;
        // Lines up the button's bottom edge with the bottom of the shop row, whatever the height
        // of its picture.
        TradeButton->Y = y + ShopRowHeight - TradeButton->Height;
        if (TradeLabel != nullptr) {
            TradeLabel->X = TradeButton->X + 50;
            TradeLabel->Y = TradeButton->Y + 2;
        }
    }
    X = x;
    Y = y;
    if (Object != nullptr) {
        Object->X = x;
        Object->Y = y;
    }
}

void TInventoryCell::SetPlain(bool plain)
{
    // A plain shop cell is laid out and drawn like a bag row, without price or button. Setting it
    // back to false restores the height here, but the button returns only with the next
    // SetPosition.
    Plain = plain;
    if (Object != nullptr)
        Object->Height = plain ? BagRowHeight : CellKinds[Kind].Height;
    // A plain cell sells nothing: its button stays out of reach.
    if (plain && TradeButton != nullptr) {
        TradeButton->Visible = 0;
        TradeButton->Enabled = 0;
    }
}

void TInventoryCell::Hide()
{
    // Shown matters to slot cells and to the hint. Draw doesn't test it for list cells, which go
    // blank only when their Item is 0.
    Shown = 0;
    Disable();
}

void TInventoryCell::Enable()
{
    if (Object != nullptr)
        Object->Enabled = 1;
    // The button works only when the item has a price and TradeFlag is set. With the flag at 0 it
    // stays visible but dead, and Draw prints its caption in red.
    if (IsShopCellKind(Kind) && !Plain && Item != 0 && TradeButton != nullptr)
        TradeButton->Enabled = Price >= 1 && TradeFlag != 0 ? 1 : 0;
}

void TInventoryCell::Disable()
{
    if (Object != nullptr)
        Object->Enabled = 0;
    if (TradeButton != nullptr)
        TradeButton->Enabled = 0;
}

namespace {

TInventoryCell::TRect SpriteRect(int32_t sprite, int32_t x, int32_t y)
{
    const T3D_Sprite* picture = CellSpriteOf(sprite);
    if (picture == nullptr)
        return {};
    return {x, y, static_cast<int32_t>(picture->Width), static_cast<int32_t>(picture->Height)};
}

} // namespace

TInventoryCell::TRect TInventoryCell::SlotFloorRect() const
{
    // The same conditions and inset as the slot branch of Draw, so the rectangle matches what is
    // on screen; when Draw would show nothing, the result is an empty rectangle. A change to one
    // has to be made in the other.
    if (Object == nullptr || Kind <= CellShopBuy || Item == 0 || Shown == 0)
        return {};
    const int32_t inset = SlotInset(Kind);
    return SpriteRect(SlotFloorSprite(Kind), Object->X + inset, Object->Y + inset);
}

TInventoryCell::TRect TInventoryCell::SlotIconRect() const
{
    if (Object == nullptr || Kind <= CellShopBuy || Item == 0 || Shown == 0 || Icon < 0)
        return {};
    const int32_t inset = SlotInset(Kind);
    return SpriteRect(Icon, Object->X + inset, Object->Y + inset);
}

void TInventoryCell::Draw()
{
    if (Object == nullptr)
        return;
    const int32_t x = Object->X, y = Object->Y;
    const int32_t now = GetFrameTime(false);
    const TInventorySprites& s = KitState.InventorySprites;
    // Slot cells draw floor, icon and hover frame and stop here; everything below is for cells
    // that belong to a list.
    if (Kind > CellShopBuy) {
        if (Item != 0 && Shown != 0) {
            const int32_t floor = SlotFloorSprite(Kind), inset = SlotInset(Kind);
            if (floor >= 0)
                DrawSpriteAt(floor, x + inset, y + inset, -1);
            if (Icon >= 0)
                DrawSpriteAt(Icon, x + inset, y + inset, -1);
        }
        if (Shown != 0 && Kind != CellPersonal && (Flags & CellHovered) != 0) {
            const int32_t alpha = HoverFadeAlpha(*Object, now, 255);
            if ((Flags & CellRefused) != 0) {
                if (T3D_Sprite* locked = CellSpriteOf(s.Locked)) {
                    // One lock sprite serves both slot sizes, so its size is set again before each
                    // draw; otherwise it would keep the size of the last cell that used it.
                    const float side = IsSmallSlotKind(Kind) ? 67.0f : 91.0f;
                    locked->SetSize(-1, side, side);
                }
                DrawSpriteAt(s.Locked, x, y, alpha);
            } else {
                DrawSpriteAt(IsSmallSlotKind(Kind) ? s.SelectionSmall : s.Selection, x, y, alpha);
            }
        }
        return;
    }
    if (Item == 0)
        return;
    // Usability picks the background's colour: -1 red, 1 green, anything else the normal one.
    const bool bag = Kind == CellBag || Plain;
    int32_t background = bag ? s.SlotInventory : s.SlotShop;
    if (Usability == -1)
        background = bag ? s.SlotInventoryRed : s.SlotShopRed;
    else if (Usability == 1)
        background = bag ? s.SlotInventoryGreen : s.SlotShopGreen;
    if (background >= 0)
        DrawSpriteAt(background, x, y, -1);
    if (Icon >= 0)
        DrawSpriteAt(Icon, x + 2, y + 2, -1);
    DrawSpriteAt(CaptionSprite, x, y, -1);
    if (!bag && Price > 0) {
        DrawPriceAt(*this, x, y);
        if (TradeButton != nullptr && TradeButton->Visible != 0)
            TradeButton->Draw(Window != nullptr ? Window->DrawScene : 0);
        if (TradeLabel != nullptr && TradeButton != nullptr && TradeButton->Visible != 0) {
            TradeLabel->SetColor(TradeFlag != 0 ? CellOpaqueBlack : CellOpaqueRed);
            TradeLabel->Draw(Window != nullptr ? Window->DrawScene : 0);
        }
    }
    if (Mark >= 0)
        DrawSpriteAt(Mark, x + 98, y + 2, 180);
    if ((Flags & CellHovered) != 0)
        DrawSpriteAt(s.Selection, x, y, HoverFadeAlpha(*Object, now, 255));
}

// ---------------------------------------------------------------------------
// Hints and mouse handlers

void ShowCellHint(TGUI_Object* object)
{
    TInventoryCell* cell = CellOf(object);
    if (cell == nullptr || cell->Shown == 0)
        return;
    if (cell->Item != 0) {
        AttachCellHint(object);
        if (cell->Kind == CellPersonal) {
            CellHintLine(CellTextOf("icPersonalItem"));
            AddHintDivider();
        }
        ShowItemHint(GetItemIndex(cell->Item));
        const uint8_t k = cell->Kind;
        // Shop cells get no cost line here, since they already draw their own trade price. The
        // number replaces "%%" in the text, so a cost of 150 puts "150" in its place.
        if (k == CellBag || (k >= CellPersonal && k <= CellBelt2) || k >= CellHorseItem2) {
            const TItems* entry = FindItem(cell->Item);
            MainHint().NewLine();
            const std::string digits = std::to_string(entry != nullptr ? entry->Cost : 0);
            CellHintLine(ReplaceAll(CellTextOf("BA_Cost"), u"%%", std::u16string(digits.begin(), digits.end())));
        }
        MainHint().Layout();
        return;
    }
    const char* key = CellKinds[cell->Kind].NameKey;
    if (key == nullptr)
        return;
    // An empty cell hints only beyond the corner of the personage pop-up's
    // window (the origin while there is none).
    const int32_t left = KitState.PersonageInfoWindow != nullptr ? KitState.PersonageInfoWindow->X : 0;
    const int32_t top = KitState.PersonageInfoWindow != nullptr ? KitState.PersonageInfoWindow->Y : 0;
    if (object->X <= left + 1 || object->Y <= top + 1)
        return;
    std::u16string name = *key != 0 ? CellTextOf(key) : std::u16string();
    // While the horse is taken these two cells exchange names, in step with the exchange of slots
    // in GetCellEquipSlot.
    if (cell->Kind == CellHandRight && PartyTakeHorse())
        name = CellTextOf("icAlterWeapon");
    else if (cell->Kind == CellAlterWeapon && PartyTakeHorse())
        name = CellTextOf("icHandRight");
    AttachCellHint(object);
    CellHintLine(name + u" " + CellTextOf("sNoItem"));
    MainHint().Layout();
}

void CellEnter(TGUI_Object* object)
{
    TInventoryCell* cell = CellOf(object);
    if (cell == nullptr)
        return;
    // During an item drag even an empty cell lights up, since it may be a target. Without one,
    // only a cell with an item does.
    if (DragItem.Active != 0 && DragItem.Kind == DragKindItem) {
        cell->Flags |= CellHovered;
        if (!IsEquipmentCellKind(cell->Kind))
            return;
        const TPersonage* personage = PartySelectedPersonage();
        const uint8_t slot = GetCellEquipSlot(cell->Kind, !PartyInBuilding());
        // Asks the rules before the drop. With no personage selected the answer is a refusal too.
        // CellRefused then makes Draw show the lock and CellDrop turn the item away.
        const uint8_t refusal =
            personage != nullptr ? GetItemEquipRefusal(*personage, GetItemIndex(DragItem.ItemNumber), slot) : static_cast<uint8_t>(ieNotUsed);
        if (refusal != ieMayEquip) {
            cell->Flags |= CellRefused;
            ShowHintTextAt(GetEquipRefusalText(refusal), object);
        } else {
            ShowCellHint(object);
        }
        return;
    }
    if (cell->Item != 0)
        cell->Flags |= CellHovered;
    ShowCellHint(object);
}

void CellLeave(TGUI_Object* object)
{
    // Clears the pressed flag along with hover and refusal, so a press ends when the mouse leaves
    // the cell and a drag has to begin while still over it.
    if (TInventoryCell* cell = CellOf(object))
        cell->Flags = 0;
}

void CellMouseDown(TGUI_Object* object)
{
    TInventoryCell* cell = CellOf(object);
    if (cell == nullptr || cell->Kind == CellShopBuy || cell->Item == 0)
        return;
    cell->PressX = GUI_Input.VirtualX;
    cell->PressY = GUI_Input.VirtualY;
    cell->Flags |= CellPressed;
}

void CellDragStart(TGUI_Object* object)
{
    TInventoryCell* cell = CellOf(object);
    // Items on sale in the shop can't be dragged, only one drag can run at a time, and the press
    // must have begun on this very cell.
    if (cell == nullptr || cell->Kind == CellShopBuy || cell->Item == 0 || DragItem.Active != 0 ||
        (cell->Flags & CellPressed) == 0 || (cell->Flags & CellRefused) != 0)
        return;
    const int64_t dx = GUI_Input.VirtualX - cell->PressX, dy = GUI_Input.VirtualY - cell->PressY;
    if (dx * dx + dy * dy < DragThresholdSquared)
        return;

    // Has to come before the item is taken out below, because it copies the item number and icon
    // from the cell.
    DragItem.StartItem(cell);
    if (IsListCellKind(cell->Kind)) {
        // List items hang from the mouse by the middle of a 96 picture; slot items keep the point
        // where they were grabbed.
        DragItem.GrabX = 48;
        DragItem.GrabY = 48;
    } else {
        DragItem.GrabX = GUI_Input.VirtualX - cell->Object->X;
        DragItem.GrabY = GUI_Input.VirtualY - cell->Object->Y;
    }

    if (IsListCellKind(cell->Kind) && cell->List != nullptr) {
        TInventoryList& list = *cell->List;
        for (size_t i = 0; i < list.Cells.size(); i++)
            if (list.Cells[i].get() == cell) {
                list.RemoveAt(static_cast<int32_t>(i), list.Category);
                break;
            }
        list.ShowCategory(list.FilterCode);
    } else if (IsEquipmentCellKind(cell->Kind)) {
        if (TPersonage* personage = PartySelectedPersonage()) {
            TIntArray removed;
            // The item leaves the personage as soon as the drag starts, not at the drop. Whatever
            // the rules give back goes to the linked list, and Finish(true) has to equip the item
            // again if the drag is cancelled.
            RestoreDefaultItem(*personage, GetCellEquipSlot(cell->Kind, false), removed);
            PlayCellSound(ScreenSounds().InvItemRemove);
            TakeDisplacedItems(cell->LinkedList, removed);
            if (!PartyInBuilding())
                PartyRefreshTentPersonageModel(PartySelectedSlot(), 0, true);
        }
        // Only the item number is cleared. Icon stays, so that Finish can bring the cell back by
        // setting Item alone.
        cell->Item = 0;
    }
    SetDropRegions(*cell, 1);
}

void CellClick(TGUI_Object* object)
{
    TInventoryCell* cell = CellOf(object);
    if (cell == nullptr || cell->Kind == CellShopBuy)
        return;
    // The drop regions close on any click, even when no drag is running.
    SetDropRegions(*cell, 0);
    if (DragItem.Active == 0 || DragItem.Kind != DragKindItem)
        return;
    // Nothing else took the item: it goes back where it came from (the
    // drag's cancel re-equips an equipment cell's item).
    TInventoryCell* source = DragItem.SourceCell;
    DragItem.Finish(true);
    // Uses the pointer saved above, since Finish has cleared SourceCell by now. For an equipment
    // cell, source->Item is the restored item, or 0 when the personage refused it and it went to
    // the list or bag.
    if (source != nullptr && IsListCellKind(source->Kind) && source->List != nullptr)
        source->List->ShowCategory(source->List->FilterCode);
    else if (source != nullptr && IsEquipmentCellKind(source->Kind))
        PartyEquipmentChanged(source->Item);
}

void CellDrop(TGUI_Object* object)
{
    TInventoryCell* cell = CellOf(object);
    if (cell == nullptr)
        return;
    // List cells use this handler for the mouse wheel alone and never take an item here; the lists
    // have drop regions for that.
    if (IsListCellKind(cell->Kind)) {
        if (GUI_Input.Wheel != 0)
            ListWheel(object);
        return;
    }
    if (DragItem.Active == 0 || DragItem.Kind != DragKindItem)
        return;
    // A refused drop leaves the drag running. The flag is cleared and the enter handler runs
    // again, so the refusal is worked out afresh and its hint shown once more.
    if ((cell->Flags & CellRefused) != 0) {
        cell->Flags &= static_cast<uint8_t>(~CellRefused);
        if (object->OnEnter != nullptr)
            object->OnEnter(object);
        return;
    }
    TPersonage* personage = PartySelectedPersonage();
    const uint8_t slot = GetCellEquipSlot(cell->Kind, false);
    if (personage == nullptr || slot == 0)
        return;
    const int32_t item = DragItem.ItemNumber;
    TIntArray removed;
    // Items that had to make room come back in removed and move to the linked list below.
    EquipItem(*personage, item, slot, removed, 1.0f);
    PlayCellSound(ScreenSounds().InvItemEquip);
    BetaLogWriteItem(item, 0);
    TakeDisplacedItems(cell->LinkedList, removed);
    PartyEquipmentChanged(item);
    TInventoryCell* source = DragItem.SourceCell;
    // Ends the drag without restoring, because the personage now holds the item; a restore would
    // create a second one. The source cell is read beforehand, as Finish clears it.
    DragItem.Finish(false);
    if (source != nullptr && source->List != nullptr && source->List->DropRegion != nullptr)
        source->List->DropRegion->Enabled = 0;
    if (cell->LinkedList != nullptr && cell->LinkedList->DropRegion != nullptr)
        cell->LinkedList->DropRegion->Visible = 0;
    if (object->OnEnter != nullptr)
        object->OnEnter(object);
}

void FilterBoxHint(TGUI_Object* box)
{
    if (box == nullptr || TextsIni == nullptr)
        return;
    const int32_t tag = box->Tag;
    // Hints exist for tags 1 to 6 and 8, so tag 7 shows nothing. Tag 3 looks up
    // "InventoryButtonHint3".
    if ((tag < 1 || tag > 6) && tag != 8)
        return;
    const std::u16string text = InterfaceHints()("InventoryButtonHint" + std::to_string(tag));
    // A text of one character or less counts as no hint.
    if (text.size() <= 1)
        return;
    ShowHintTextAt(text, box);
}

// ---------------------------------------------------------------------------
// The drag record, item side

void TDragItem::Init()
{
    *this = TDragItem();
}

void TDragItem::StartItem(TInventoryCell* cell)
{
    if (cell == nullptr)
        return;
    Active = 1;
    Kind = DragKindItem;
    ItemNumber = cell->Item;
    // Prefers the shared item picture over the cell's icon, which may be shrunk to its slot; that
    // one serves only when the item has no picture.
    ItemSprite = ItemIconSprite(cell->Item);
    if (ItemSprite < 0)
        ItemSprite = cell->Icon;
    SourceCell = cell;
    PersonageCopy = nullptr;
}

void TDragItem::Finish(bool restore)
{
    // Comes before the fields are cleared, because the personage side still needs the copy and the
    // dragged icon in order to free them.
    if (Kind == DragKindPersonage)
        FinishPersonage(restore);
    if (restore && Kind == DragKindItem && SourceCell != nullptr && ItemNumber != 0) {
        TInventoryCell& cell = *SourceCell;
        // A cell that belongs to a list gives the item to the list rather than taking it back
        // itself. The caller shows the category again afterwards, as CellClick does.
        if (cell.List != nullptr) {
            cell.List->AddItem(ItemNumber);
        } else if (IsEquipmentCellKind(cell.Kind)) {
            // RestoreDefaultItem took it off the personage already: put it
            // back on, or into the bag when that is refused.
            TPersonage* personage = PartySelectedPersonage();
            const uint8_t slot = GetCellEquipSlot(cell.Kind, false);
            const int32_t index = GetItemIndex(ItemNumber);
            // The rules are asked again because the item already left the personage when the drag
            // began, and equipping it anew has to be allowed at this moment.
            if (personage != nullptr && GetItemEquipRefusal(*personage, index, slot) == ieMayEquip) {
                TIntArray removed;
                EquipItem(*personage, ItemNumber, slot, removed, 1.0f);
                TakeDisplacedItems(cell.LinkedList, removed);
                cell.Item = ItemNumber;
            } else {
                TakeDisplacedItems(cell.LinkedList, TIntArray{ItemNumber});
            }
        } else {
            cell.SetItem(ItemNumber);
        }
    }
    // Everything is reset except the grab offset, which the code that starts a drag sets anew each
    // time.
    Active = 0;
    Kind = DragNone;
    ItemNumber = 0;
    ItemSprite = -1;
    SourceCell = nullptr;
    SourcePanelKind = 0;
    SourceArmy = 0;
    SourceSlot = 0;
    SourceIcon = nullptr;
    DragIcon = nullptr;
    PersonageCopy = nullptr;
}

void TDragItem::Draw()
{
    if (Active == 0)
        return;
    // Taking the grab offset off the mouse position keeps the picture under the same point of the
    // cursor: with an offset of 48 and the mouse at 300, it starts at 252.
    if (Kind == DragKindItem && ItemSprite >= 0)
        DrawSpriteAt(ItemSprite, GUI_Input.VirtualX - GrabX, GUI_Input.VirtualY - GrabY, 255);
    else if (Kind == DragKindPersonage && DragIcon != nullptr)
        DragIcon->Draw(GUI_Input.VirtualX - GrabX, GUI_Input.VirtualY - GrabY);
}

bool IsDragActive()
{
    return DragItem.Active != 0;
}
