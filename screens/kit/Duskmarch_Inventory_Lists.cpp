// Inventory lists: buckets by category, the sorted and scrolled grid of
// cells, filling from and storing into the world tables, the rating of items
// against a personage.
#include <algorithm>
#include <cmath>

#include "model/personage/Personage.h"
#include "model/personage/Personage_Rules.h"
#include "model/save/BetaLog.h"
#include "model/tables/GameEnums.h"
#include "model/tables/Global.h"
#include "model/world/Army_Operations.h"
#include "model/world/World_Tables.h"
#include "render/QX9_Render_Sprites.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_DragItem.h"
#include "screens/kit/Duskmarch_Inventory.h"
#include "screens/kit/Duskmarch_KitState.h"
#include "screens/kit/Duskmarch_PartyScreen.h"
#include "screens/kit/panels/Duskmarch_ObjectTags.h"
#include "screens/kit/panels/Duskmarch_PersIcon.h"

namespace {

// Resolves a GUI object to its list through the object's tag: the cell kind is tried first and
// leads to the cell's own list, then the list kind. A null object gives nullptr, so the handlers
// below only have to test the result.
TInventoryList* ListOf(const TGUI_Object* object)
{
    if (object == nullptr)
        return nullptr;
    // Cells and trade buttons carry their cell's tag, the list's own
    // objects and its scroll bar the list's.
    if (auto* cell = static_cast<TInventoryCell*>(ObjectTagTarget(object->Tag, TagKindCell)))
        return cell->List;
    return static_cast<TInventoryList*>(ObjectTagTarget(object->Tag, TagKindList));
}

void SetListSpriteAlpha(int32_t sprite, int32_t alpha)
{
    if (MainRender == nullptr || sprite < 0)
        return;
    if (T3D_Sprite* s = MainRender->Sprite_Get(sprite))
        s->SetAlpha(alpha, -1);
}

// CategoryOther and the initial 0 are not shown categories, so Rebuild and LayoutCells return at
// once for them.
bool IsCategoryShown(int32_t category)
{
    return (category >= CategoryWeapons && category <= CategoryHorses) || category == CategoryAll;
}

} // namespace

// ---------------------------------------------------------------------------
// Categories and keys

int32_t GetItemCategory(int32_t item)
{
    // A negative main type is sorted out before the cast to TItemType, so only real type numbers
    // reach the comparisons below.
    const int32_t type = ItemMainType(item);
    if (type < 0)
        return CategoryOther;
    const auto t = static_cast<TItemType>(type);
    // 13 lies in neither range, so that type counts as a weapon only if it is Scroll or SpellBook.
    if ((type >= 0 && type <= 12) || (type >= 14 && type <= 22) || t == TItemType::Scroll ||
        t == TItemType::SpellBook)
        return CategoryWeapons;
    if (type >= 23 && type <= 26)
        return CategoryArmour;
    if (t == TItemType::Item)
        return CategoryGoods;
    if (t == TItemType::Amulet || t == TItemType::Ring)
        return CategoryTalismans;
    if (t == TItemType::Potion)
        return CategoryPotions;
    if (t == TItemType::Horse || t == TItemType::HorseItem)
        return CategoryHorses;
    return CategoryOther;
}

// Maps a filter button's code to a category by position in the table. A code of 8 or more keeps
// the current category.
int32_t FilterCodeCategory(uint8_t code, int32_t current)
{
    static constexpr int32_t categories[8] = {CategoryOther,     CategoryAll,       CategoryWeapons, CategoryArmour,
                                              CategoryGoods,     CategoryTalismans, CategoryPotions, CategoryHorses};
    return code < 8 ? categories[code] : current;
}

// Gives -1 for an item the personage may not equip, 1 for one that would be a gain, and 0 for the
// rest, which includes unknown and always-used items. ieNotNow is not treated as a refusal: such
// an item is still judged by its gain.
int32_t RateItemFor(const TPersonage& personage, int32_t item)
{
    const int32_t index = GetItemIndex(item);
    if (FindItem(index) == nullptr)
        return 0;
    const uint8_t r = GetItemEquipRefusal(personage, index, 0);
    if (r != ieMayEquip && r != ieNotNow)
        return r == ieAlwaysUsed ? 0 : -1;
    return CalcItemGain(personage, index) > 0 ? 1 : 0;
}

int32_t RateItem(int32_t item)
{
    return RateItemFor(KitState.UsabilityPersonage, item);
}

// Packs the sort criteria into one number, most significant first. With cost 250, strength 12 and
// index 45 the plain key is 250012045; sorting by usability with rating 1 gives ((1 + 1) * 1000 +
// 12) * 10000 + 250 = 20120250, then 20120250045. The fields stay apart only while strength and
// index are below 1000 and, in the usability key, cost is below 10000.
int64_t ItemSortKey(int32_t item)
{
    const int32_t k = GetItemIndex(item);
    const TItems* entry = FindItem(k);
    const int64_t cost = entry != nullptr ? entry->Cost : 0;
    const int64_t strength = entry != nullptr ? entry->Strength : 0;
    int64_t c = 0;
    // The rating is shifted from -1..1 to 0..2 so that the key does not go negative for unusable
    // items. The int64_t factor makes the whole product 64-bit, as the result does not fit 32
    // bits.
    if (KitState.SortByUsability != 0)
        c = ((RateItem(k) + 1) * int64_t{1000} + strength) * 10000 + cost;
    else
        c = cost * 1000 + strength;
    return c * 1000 + k;
}

void SortItems(std::vector<int32_t>& items)
{
    // Keys once per item; a stable order among equal keys by position.
    std::vector<std::pair<int64_t, int32_t>> keyed;
    keyed.reserve(items.size());
    for (int32_t item : items)
        keyed.emplace_back(ItemSortKey(item), item);
    // Descending, so the usable, dearer or stronger items come first. Entries with the same item
    // index have equal keys and keep their relative order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = 0; i < items.size(); i++)
        items[i] = keyed[i].second;
}

void SetFilterBoxes(TInventoryList& list, int32_t category)
{
    for (int32_t i = 0; i < FilterBoxCount; i++)
        if (TGUI_CheckBox* box = list.FilterBoxes[static_cast<size_t>(i)])
            box->Checked = FilterBoxCategories[i] == category ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The list

TInventoryList::~TInventoryList()
{
    // The tag is released so that it no longer leads to this list. If Destroy ran before, the two
    // pointers below are already nullptr and the deletes do nothing.
    ReleaseObjectTag(this);
    Cells.clear();
    delete DropRegion;
    delete BackArea;
}

// Undoes Create. The regions are taken out of the window before they are deleted, so the window
// keeps no pointer to freed objects. Everything released is reset, which leaves a second call
// nothing to free.
void TInventoryList::Destroy()
{
    for (auto& cell : Cells)
        cell->Destroy();
    Cells.clear();
    if (Window != nullptr) {
        Window->RemoveObject(DropRegion);
        Window->RemoveObject(BackArea);
    }
    delete DropRegion;
    delete BackArea;
    DropRegion = BackArea = nullptr;
    if (MainRender != nullptr && DropHighlight >= 0)
        MainRender->Sprite_Free(DropHighlight);
    DropHighlight = -1;
    Window = nullptr;
}

// The army goods and shop lists use the taller layout of ShopRowHeight unless their cells are
// plain. Layout, scrolling and VisibleCells all take the row height from here.
int32_t TInventoryList::RowHeight() const
{
    return (Kind == ListArmyGoods || Kind == ListShop) && !PlainCells ? ShopRowHeight : BagRowHeight;
}

void TInventoryList::SetPlainCells(bool plain)
{
    PlainCells = plain;
    for (auto& cell : Cells)
        cell->SetPlain(plain);
}

TItemBucket* TInventoryList::ShownBucket()
{
    return Category >= 1 && Category <= BucketCount ? &Buckets[static_cast<size_t>(Category)] : nullptr;
}

// Rounds the height to whole rows of four cells: 3.6 rows count as 4, which is 16 cells. An exact
// half goes to the even row count in the default rounding mode.
int32_t TInventoryList::VisibleCells() const
{
    return static_cast<int32_t>(std::nearbyint(static_cast<double>(Height) / RowHeight())) * 4;
}

// Resets the list to an empty, unfiltered state. LinkedList, TradeHandler and the scroll bar are
// cleared here, so they have to be set after this call, and LinkedList before the first Rebuild,
// which copies it into new bag cells.
void TInventoryList::Create(TGUI_GraphicWindow* window, uint8_t kind)
{
    Window = window;
    Shown = 1;
    Kind = kind;
    LinkedList = nullptr;
    ScrollBar = nullptr;
    TradeHandler = nullptr;
    const int32_t tag = ObjectTagFor(this, TagKindList);
    DropRegion = new TGUI_Object(MainRender);
    DropRegion->Visible = 0;
    // The drop region starts disabled. ListDrop runs from its OnOver, and Draw shows the highlight
    // only while the region is enabled.
    DropRegion->Enabled = 0;
    DropRegion->DrawnByWindow = 0;
    DropRegion->Tag = tag;
    DropRegion->OnOver = ListDrop;
    BackArea = new TGUI_Object(MainRender);
    BackArea->Visible = 0;
    BackArea->Enabled = 1;
    BackArea->DrawnByWindow = 0;
    BackArea->Tag = tag;
    BackArea->OnOver = ListWheel;
    if (Window != nullptr) {
        Window->AddObject(DropRegion, "il_Region", 0);
        Window->AddObject(BackArea, "il_Back", 0);
        Window->MoveObjectLast(BackArea);
    }
    X = Y = Width = Height = 0;
    AreaSprite = -1;
    // Each list takes its own clone of the highlight, because Show resizes it to this list's area
    // and Destroy frees it.
    DropHighlight = MainRender != nullptr ? CloneSprite(KitState.InventorySprites.SelectionList) : -1;
    Cells.clear();
    PlainCells = false;
    for (TItemBucket& bucket : Buckets)
        bucket = {};
    FilterCode = 0;
    Category = PreviousCategory = 0;
    ScrollOffset = 0;
}

// Connects a scroll bar of the window by name. If the name is missing or belongs to another kind
// of object, the list works without a bar, though the area sprite is still looked up.
void TInventoryList::BindScrollBar(const std::string& scrollBarName, const std::string& areaSpriteName)
{
    if (Window == nullptr)
        return;
    ScrollBar = dynamic_cast<TGUI_ScrollBar*>(Window->FindObject(scrollBarName));
    AreaSprite = Window->FindSprite(areaSpriteName);
    if (ScrollBar == nullptr)
        return;
    // The bar carries the list's tag, which is how ScrollBarMoved and ListWheel find the list when
    // the bar calls them.
    ScrollBar->Tag = ObjectTagFor(this, TagKindList);
    ScrollBar->Speed = 0.33f;
    ScrollBar->OnOverPressed = ScrollBarMoved;
    ScrollBar->OnOver = ListWheel;
}

// While everything is shown the items live together in the CategoryAll bucket, so a new one joins
// them there; otherwise it goes to the bucket of its own category. The cells do not change until
// the next Rebuild.
void TInventoryList::AddItem(int32_t item)
{
    const int32_t bucket = Category == CategoryAll ? CategoryAll : GetItemCategory(item);
    Buckets[static_cast<size_t>(bucket)].Items.push_back(item);
}

// A bucket or index out of range is ignored. The items after the removed one move up by one index,
// and the cells keep their old content until Rebuild.
void TInventoryList::RemoveAt(int32_t index, int32_t bucket)
{
    if (bucket < 1 || bucket > BucketCount)
        return;
    std::vector<int32_t>& items = Buckets[static_cast<size_t>(bucket)].Items;
    if (index < 0 || static_cast<size_t>(index) >= items.size())
        return;
    items.erase(items.begin() + index);
}

void TInventoryList::Fill(int32_t owner)
{
    // The buckets are emptied before the owner is checked, so a bad owner leaves an empty list.
    // Their scroll positions are kept.
    for (TItemBucket& bucket : Buckets)
        bucket.Items.clear();
    if (Kind == ListBag || Kind == ListArmyGoods) {
        if (owner < 0 || static_cast<size_t>(owner) >= ArmyItems.size() ||
            static_cast<size_t>(owner) >= GameArmies.size())
            return;
        const TIntArray& items = ArmyItems[static_cast<size_t>(owner)];
        // Items start at entry 1, and the count is limited by the array: with ItemCount 10 and six
        // entries, only 1 to 5 are read. An empty array gives -1 and the loop does not run.
        const int32_t count = std::min<int32_t>(GameArmies[static_cast<size_t>(owner)].ItemCount,
                                                static_cast<int32_t>(items.size()) - 1);
        for (int32_t i = 1; i <= count; i++)
            if (items[static_cast<size_t>(i)] != 0)
                AddItem(items[static_cast<size_t>(i)]);
        return;
    }
    if (owner < 1 || static_cast<size_t>(owner) >= GameBuildings.size())
        return;
    for (int32_t i = 1; i <= ShopItemCapacity; i++)
        if (GameBuildings[static_cast<size_t>(owner)].ShopItems[i] != 0)
            AddItem(GameBuildings[static_cast<size_t>(owner)].ShopItems[i]);
}

// Writes the contents of the buckets back in bucket order. Zero entries are dropped and negative
// numbers are stored as their absolute value. An owner outside the tables changes nothing.
void TInventoryList::Store(int32_t owner) const
{
    std::vector<int32_t> entries;
    for (int32_t b = 1; b <= BucketCount; b++)
        for (int32_t item : Buckets[static_cast<size_t>(b)].Items)
            if (item != 0)
                entries.push_back(item < 0 ? -item : item);
    if (Kind == ListBag || Kind == ListArmyGoods) {
        if (owner < 0 || static_cast<size_t>(owner) >= ArmyItems.size() ||
            static_cast<size_t>(owner) >= GameArmies.size())
            return;
        TIntArray& items = ArmyItems[static_cast<size_t>(owner)];
        // Entry 0 is not an item, so its value is carried over, and the item count is updated with
        // the array to keep the two in step.
        const int32_t first = items.empty() ? 0 : items[0];
        items.assign(1, first);
        items.insert(items.end(), entries.begin(), entries.end());
        GameArmies[static_cast<size_t>(owner)].ItemCount = static_cast<int32_t>(entries.size());
        return;
    }
    if (owner < 1 || static_cast<size_t>(owner) >= GameBuildings.size())
        return;
    TGameBuilding& building = GameBuildings[static_cast<size_t>(owner)];
    // All the shop's slots are rewritten: three entries fill slots 1 to 3 and the others become 0.
    // Entries beyond ShopItemCapacity are not written.
    for (int32_t i = 1; i <= ShopItemCapacity; i++)
        building.ShopItems[i] = i <= static_cast<int32_t>(entries.size()) ? entries[static_cast<size_t>(i - 1)] : 0;
}

void TInventoryList::ShowCategory(uint8_t code)
{
    // Remembered before the change, because Rebuild uses it to tell whether the items have to come
    // back out of the CategoryAll bucket.
    PreviousCategory = Category;
    Category = FilterCodeCategory(code, Category);
    SetFilterBoxes(*this, Category);
    // Choosing the same category again still rebuilds when it is a shown one; ListDrop and Show
    // rely on this to bring new contents into the cells.
    if (Category == PreviousCategory && (Category == 0 || Category == CategoryOther))
        return;
    Rebuild();
    FilterCode = code;
}

// Moves the items into the bucket of the chosen category, sorts them and puts them into the cells.
// It does not position the cells; LayoutCells does that.
void TInventoryList::Rebuild()
{
    if (!IsCategoryShown(Category))
        return;
    // Leaving or refreshing the full view first returns each item to the bucket of its own
    // category. The explicit clear is needed since a moved-from vector has no guaranteed content.
    if (PreviousCategory == CategoryAll) {
        std::vector<int32_t> all = std::move(Buckets[CategoryAll].Items);
        Buckets[CategoryAll].Items.clear();
        for (int32_t item : all)
            Buckets[static_cast<size_t>(GetItemCategory(item))].Items.push_back(item);
    }
    // Gathers the category buckets into one. Clearing each source keeps an item in a single
    // bucket, otherwise Store would write it twice. The reversed order only matters among equal
    // sort keys.
    if (Category == CategoryAll) {
        std::vector<int32_t>& all = Buckets[CategoryAll].Items;
        for (int32_t b = CategoryWeapons; b <= CategoryHorses; b++) {
            std::vector<int32_t>& items = Buckets[static_cast<size_t>(b)].Items;
            for (auto it = items.rbegin(); it != items.rend(); ++it)
                all.push_back(*it);
            items.clear();
        }
    }
    // Must come before SortItems and Rate, as both rate the items for this personage. Without a
    // selection the previously copied personage stays in use.
    CopySelectedPersonage(KitState.UsabilityPersonage);
    TItemBucket& bucket = Buckets[static_cast<size_t>(Category)];
    SortItems(bucket.Items);
    if (ScrollBar != nullptr)
        ScrollBar->SetPosition(bucket.Scroll);
    // Cells are only ever added here, up to the largest bucket shown so far. They are held by
    // pointer, so their addresses stay valid for the tags when the vector grows.
    if (Cells.size() < bucket.Items.size()) {
        const uint8_t cellKind = Kind == ListArmyGoods ? CellShopSell : Kind == ListShop ? CellShopBuy : CellBag;
        Cells.reserve(bucket.Items.size());
        while (Cells.size() < bucket.Items.size()) {
            auto cell = std::make_unique<TInventoryCell>();
            cell->Create(Window, cellKind, 0, 0, this);
            if (PlainCells)
                cell->SetPlain(true);
            if (Kind == ListBag)
                cell->LinkedList = LinkedList;
            Cells.push_back(std::move(cell));
        }
        for (auto& cell : Cells)
            if (cell->Object != nullptr)
                cell->Object->Tag = ObjectTagFor(cell.get(), TagKindCell);
    }
    // Clearing every cell first leaves the spare ones beyond the bucket empty; ListWheel counts
    // only cells with an item.
    for (auto& cell : Cells)
        cell->Item = 0;
    for (size_t i = 0; i < bucket.Items.size(); i++)
        Cells[i]->SetItem(bucket.Items[i]);
    Rate();
}

// Places the cells in rows of four, shifted up by whole rows according to the scroll position, and
// dims the bar and its area when everything fits.
void TInventoryList::LayoutCells(bool force)
{
    if (!IsCategoryShown(Category))
        return;
    TItemBucket& bucket = Buckets[static_cast<size_t>(Category)];
    const int32_t n = static_cast<int32_t>(bucket.Items.size());
    const int32_t h = RowHeight();
    int32_t d = 0;
    // Compares the heights without dividing, so a partly filled last row counts by its cells. With
    // rows of 100 and a height of 300, 12 items fit (1200 < 1200 is false) and 13 need scrolling.
    if (int64_t{4} * Height < int64_t{n} * h) {
        if (ScrollBar != nullptr) {
            ScrollBar->Enabled = 1;
            SetListSpriteAlpha(ScrollBar->ArrowA, 255);
            SetListSpriteAlpha(ScrollBar->ArrowB, 255);
            bucket.Scroll = ScrollBar->Position;
        }
        SetListSpriteAlpha(AreaSprite, 255);
        // The rows hidden below, rounded up: 20 items with 12 visible give (8 + 3) / 4 = 2. A
        // scroll of 0.5 then shifts by one row, and anything below 0.5 by none.
        const int32_t rows = (n - VisibleCells() + 3) / 4;
        d = static_cast<int32_t>(std::trunc(static_cast<float>(rows) * bucket.Scroll)) * h;
    } else {
        if (ScrollBar != nullptr) {
            ScrollBar->Enabled = 0;
            SetListSpriteAlpha(ScrollBar->ArrowA, 130);
            SetListSpriteAlpha(ScrollBar->ArrowB, 130);
        }
        SetListSpriteAlpha(AreaSprite, 130);
    }
    // Hovering and dragging call this repeatedly, so nothing is moved while the offset is
    // unchanged. After new contents the offset may well be the same, and the caller has to pass
    // force.
    if (force || d != ScrollOffset) {
        for (size_t i = 0; i < Cells.size(); i++) {
            TInventoryCell& cell = *Cells[i];
            const int32_t index = static_cast<int32_t>(i);
            // Cell 5 lands in column 1 of row 1, at X + CellWidth and Y + h - d.
            cell.SetPosition(X + (index % 4) * CellWidth, Y + (index / 4) * h - d);
            UpdateCellVisibility(index);
            if (TradeHandler != nullptr && cell.TradeButton != nullptr) {
                // With a trade handler set, the button's tag is the plain cell index for that
                // handler, not an object tag.
                cell.TradeButton->Tag = index;
                cell.TradeButton->OnClick = TradeHandler;
            }
        }
        if (Window != nullptr && BackArea != nullptr)
            Window->MoveObjectLast(BackArea);
    }
    ScrollOffset = d;
}

// A cell wholly inside the list is enabled, one cut by an edge is disabled, and one outside is
// hidden. For a list from 100 to 400, a cell from 90 to 190 is cut, while one from 0 to 100 only
// touches the edge and is hidden.
void TInventoryList::UpdateCellVisibility(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= Cells.size())
        return;
    TInventoryCell& cell = *Cells[static_cast<size_t>(index)];
    const int32_t top = cell.Y, bottom = cell.Y + BagRowHeight;
    if (top >= Y && bottom <= Y + Height)
        cell.Enable();
    else if (bottom > Y && top < Y + Height)
        cell.Disable();
    else
        cell.Hide();
}

void TInventoryList::Show(int32_t x, int32_t y, int32_t width, int32_t height)
{
    X = x;
    Y = y;
    Width = width;
    Height = height;
    Shown = 1;
    for (TGUI_Object* object : {DropRegion, BackArea}) {
        if (object == nullptr)
            continue;
        object->X = x;
        object->Y = y;
        object->Width = width;
        object->Height = height;
        object->Visible = 0;
    }
    if (DropRegion != nullptr)
        DropRegion->Enabled = 0;
    if (BackArea != nullptr)
        BackArea->Enabled = 1;
    if (MainRender != nullptr)
        if (T3D_Sprite* highlight = MainRender->Sprite_Get(DropHighlight))
            highlight->SetSize(-1, static_cast<float>(width), static_cast<float>(height));
    // Only visibility is restored here. Hide also disabled the bar, and it is LayoutCells that
    // enables it again when the items overflow.
    if (ScrollBar != nullptr)
        ScrollBar->Visible = 1;
    // Code 0 is the state after Create, with no filter chosen, so there is nothing to rebuild yet.
    if (FilterCode != 0)
        ShowCategory(FilterCode);
}

void TInventoryList::Hide()
{
    Shown = 0;
    for (TGUI_Object* object : {DropRegion, BackArea, static_cast<TGUI_Object*>(ScrollBar)})
        if (object != nullptr) {
            object->Visible = 0;
            object->Enabled = 0;
        }
    for (auto& cell : Cells)
        cell->Hide();
}

void TInventoryList::Draw()
{
    if (MainRender == nullptr || Window == nullptr)
        return;
    const int32_t scene = Window->DrawScene;
    // Clips cells cut by the list's edges. The push needs the matching pop on the same scene, so
    // no return may be added between them.
    MainRender->ClipRect_Push(scene, X, Y, X + Width, Y + Height, false);
    for (auto& cell : Cells)
        cell->Draw();
    if (DropRegion != nullptr && DropRegion->Enabled != 0)
        DrawSpriteAt(DropHighlight, DropRegion->X, DropRegion->Y,
                     HoverFadeAlpha(*DropRegion, GetFrameTime(false), 255));
    MainRender->ClipRect_Pop(scene);
}

// Rates the cells for the given personage alone; the sort order and KitState.UsabilityPersonage
// stay as they are.
void TInventoryList::RateFor(const TPersonage& personage)
{
    for (auto& cell : Cells)
        cell->Usability = cell->Item != 0 ? RateItemFor(personage, cell->Item) : 0;
}

void TInventoryList::Rate()
{
    const TItemBucket* bucket = ShownBucket();
    if (bucket == nullptr)
        return;
    // Both bounds are needed: after AddItem the bucket can hold more items than there are cells
    // until Rebuild runs.
    for (size_t i = 0; i < bucket->Items.size() && i < Cells.size(); i++)
        Cells[i]->Usability = RateItem(Cells[i]->Item);
}

// ---------------------------------------------------------------------------
// Handlers

void ListWheel(TGUI_Object* object)
{
    TInventoryList* list = ListOf(object);
    if (list == nullptr)
        return;
    int32_t n = 0;
    for (auto& cell : list->Cells)
        n += cell->Item != 0 ? 1 : 0;
    const int32_t v = list->VisibleCells();
    if (list->ScrollBar != nullptr && v < n && GUI_Input.Wheel != 0) {
        // The same row count as in LayoutCells, so one wheel step moves by about one row: 20 items
        // with 12 visible give 2 rows and a step of 0.5. As v < n holds here, rows is at least 1
        // and the division is defined.
        const int32_t rows = (n - v + 3) / 4;
        const float step = 1.0f / static_cast<float>(rows);
        float position = list->ScrollBar->Position;
        position = GUI_Input.Wheel > 0 ? std::max(0.0f, position - step) : std::min(1.0f, position + step);
        list->ScrollBar->SetPosition(position);
    }
    // Called even without wheel movement, so a changed bar position is picked up while the pointer
    // is over the list.
    list->LayoutCells(false);
}

void ScrollBarMoved(TGUI_Object* bar)
{
    if (TInventoryList* list = ListOf(bar))
        list->LayoutCells(false);
}

// Takes the dragged item into the list. The item number is read before Finish ends the drag, and
// the region is disabled so that the same drop is not handled again.
void ListDrop(TGUI_Object* region)
{
    TInventoryList* list = ListOf(region);
    if (list == nullptr || DragItem.Active == 0 || DragItem.Kind != DragKindItem)
        return;
    const int32_t item = DragItem.ItemNumber;
    list->AddItem(item);
    BetaLogWriteItem(item, 1);
    list->ShowCategory(list->FilterCode);
    region->Enabled = 0;
    DragItem.Finish(false);
    if (PartyInBuilding()) {
        PartyRefreshTradeFlags();
        // Forced, because the rebuilt cells need placing even when the scroll offset has not
        // changed.
        list->LayoutCells(true);
    }
}
