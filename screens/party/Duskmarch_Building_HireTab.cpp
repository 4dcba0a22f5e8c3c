// The Hire tab in the building window (see the header).
#include "screens/party/Duskmarch_Building_HireTab.h"

#include <algorithm>

#include "battle/rules/Battle_Tables.h"
#include "engine/QX9_System.h"
#include "model/Support.h"
#include "model/ai/AIMain_Buildings.h"
#include "model/personage/Personage_Rules.h"
#include "model/tables/BonusType.h"
#include "model/tables/Global.h"
#include "model/tables/Global_Texts.h"
#include "model/world/Prices.h"
#include "model/world/World_Access.h"
#include "model/world/World_Tables.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Sprites.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/kit/Duskmarch_SharedTables.h"
#include "screens/kit/panels/Duskmarch_ArmyPanel.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_HintTexts.h"
#include "screens/kit/panels/Duskmarch_InfoWindows.h"
#include "screens/kit/panels/Duskmarch_ObjectTags.h"
#include "screens/party/Duskmarch_Building.h"
#include "screens/party/Duskmarch_BuildingState.h"

namespace {

// The pictures every card shares, loaded with the cards.
struct THireSprites {
    // Each handle is -1 until CreateHireCards loads it.
    int32_t Background = -1;
    int32_t PriceBackground = -1;
    int32_t ButtonNormal = -1;
    int32_t ButtonHover = -1;
    int32_t ButtonPressed = -1;
    int32_t ButtonDisabled = -1;
    int32_t Random = -1;
    // A font handle, not a sprite, so FreeHireCards resets it apart from the sprites it frees.
    int32_t StockFont = -1;
};
// THireUnit::Init copies these handles into each card, so they have to be loaded before the cards
// are built.
THireSprites HireSprites;
constexpr uint32_t HireOpaqueBlack = 0xFF000000u;
// Width and height of the clip rectangle that DrawHireTab puts around the cards.
constexpr int32_t HireAreaWidth = 375;
constexpr int32_t HireAreaHeight = 444;

int32_t HireWindowTop()
{
    // Read from the window's variables on each call, so card positions follow a moved window.
    return BuildingState.Window != nullptr ? BuildingState.Window->GetValue("Window.Y") : 0;
}

std::u16string HireNumber(int64_t value)
{
    // Decimal digits and the minus sign are plain ASCII, so widening each char gives valid UTF-16.
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

std::u16string HireText(const std::string& key)
{
    return InterfaceTexts()(key);
}

int32_t HireBonusIcon(int32_t bonus)
{
    if (bonus <= 0 || bonus >= BonusTypeCount)
        return 0;
    TBonusTTX entry;
    GetBonusTTX(static_cast<uint8_t>(bonus), entry);
    // An entry whose Mode differs from the bonus asked for doesn't describe it, so it counts as
    // having no icon.
    return entry.Mode == bonus ? entry.Icon : 0;
}

int32_t HireSignIcon(uint8_t kind, int32_t value)
{
    // For kinds 3 and 6 the value is a spell number; for the others it is a bonus number.
    if (kind == 3 || kind == 6) {
        const TSpell* spell = FindSpell(value);
        return spell != nullptr ? spell->Icon : 0;
    }
    return HireBonusIcon(value);
}

// The label starts hidden and disabled, and the window doesn't draw it: DrawHireCard does, inside
// the clip rectangle. The caller keeps the pointer, and THireUnit::Destroy deletes it.
TGUI_Label* NewHireLabel(int32_t width, int32_t font, bool black)
{
    auto* label = new TGUI_Label(MainRender);
    label->Align = 2;
    label->Width = width;
    label->Height = 30;
    label->SetFont(font);
    label->SetBlending(2);
    if (black)
        label->SetColor(HireOpaqueBlack);
    label->Enabled = 0;
    label->Visible = 0;
    label->DrawnByWindow = 0;
    return label;
}

// Visible and Enabled are passed apart, though callers here give both the same value so that a
// hidden part takes no input. A null object is ignored.
void SetHireObjectShown(TGUI_Object* object, bool shown, bool enabled)
{
    if (object == nullptr)
        return;
    object->Visible = shown ? 1 : 0;
    object->Enabled = enabled ? 1 : 0;
}

void HireSetVar(const std::string& name, int32_t value)
{
    if (BuildingState.Window != nullptr)
        BuildingState.Window->SetVariableInt(name, value, true);
}

THireUnit* CardOfNumber(int32_t number)
{
    // Card numbers count from 1 and the array from 0; a number outside 1 to 9, such as an unset
    // tag, gives null.
    return number >= 1 && number <= HireCardCount ? &BuildingState.HireCards[number - 1] : nullptr;
}

void RecruitClick(TGUI_Object* button)
{
    // Passes the click to the overload that takes a button, which finds the card through the
    // button's tag.
    RecruitPersonage(button);
}

// Whether the window's description names anything of the cards ("sh<k>_"
// names, such as the card tops "sh<k>_Pers.Y"): only then does moving the
// cards need the whole window arranged again.
bool HireLayoutNamesCards = true;

// Looks for "sh", at least one digit, then an underscore, ignoring case: "Sh12_Pers.Y" matches,
// "sh_x" doesn't. The text is matched anywhere, so "push3_x" counts too; that merely costs an
// extra arrangement of the window.
bool NamesHireCards(const std::string& text)
{
    const std::string lower = LowerCaseStr(text);
    for (size_t at = lower.find("sh"); at != std::string::npos; at = lower.find("sh", at + 1)) {
        size_t end = at + 2;
        while (end < lower.size() && lower[end] >= '0' && lower[end] <= '9')
            end++;
        if (end > at + 2 && end < lower.size() && lower[end] == '_')
            return true;
    }
    return false;
}

bool DescriptionNamesHireCards(const TGUI_GraphicWindow& window)
{
    // Both sides of each expression are searched, since a card's name may be set by one or used in
    // one.
    for (const TGUI_LayoutExpression& expression : window.Expressions)
        if (NamesHireCards(expression.Name) || NamesHireCards(expression.Expression))
            return true;
    return false;
}

// The cards at their tops for the bar's position, and the tops in the
// "sh<k>_Pers.Y" variables.
void PlaceHireCards()
{
    // Serves both the full layout and a plain scroll step, so the two put the cards at the same
    // places.
    const int32_t x = GetHireListX();
    for (int32_t k = 1; k <= std::min(BuildingState.HireOfferedCount, HireCardCount); k++) {
        THireUnit& card = BuildingState.HireCards[k - 1];
        const int32_t y = GetHireCardY(k);
        // The portrait is moved here because PlaceCard leaves it alone; FillHireTab uses the same
        // offset of 24 and 28.
        card.Portrait.SetPosition(x + 24, y + 28);
        // PlaceCard shows every part again, so the visibility update has to follow it, or parts
        // outside the band would stay on.
        PlaceCard(card, x, y, true);
        UpdateCardVisibility(card, y);
        HireSetVar("sh" + std::to_string(k) + "_Pers.Y", y);
    }
}

// A wheel step or a drag of the bar: only the cards move. The window is
// arranged again only when that could change something else: the bar is
// still to be shown or hidden, or the description names the cards.
void MoveHireCards(TGUI_Object* sender)
{
    // Any of these conditions calls for the full layout: the description uses card names, the list
    // needs no scrolling, there is no window, or the bar isn't marked as shown yet.
    if (HireLayoutNamesCards || BuildingState.HireOfferedCount <= HireVisibleCards || BuildingState.Window == nullptr ||
        BuildingState.Window->GetValue("HireBar.vis") != 1) {
        LayoutHireCards(sender);
        return;
    }
    PlaceHireCards();
}

} // namespace

// ---------------------------------------------------------------------------
// A card

void THireUnit::Init(TGUI_GraphicWindow* window, int32_t number)
{
    // Builds the card's controls once; FillHireTab gives them content later. Each is created
    // hidden and is drawn by DrawHireCard instead of the window. The pointers are overwritten
    // without a look at their old values, so a card must go through Destroy before a second Init.
    UnitType = -1;
    Number = number;
    Shown = 0;
    X = Y = -1;
    Background = HireSprites.Background;
    PriceBackground = HireSprites.PriceBackground;
    const std::string prefix = "sh" + std::to_string(number) + "_";
    Portrait.Create(window, IconHireCard, "HirePersIcon" + std::to_string(number));
    // The portrait may come without a GUI object, so its handlers are set under this check. The
    // tag carries the card number back to HireIconRightPress.
    if (Portrait.GuiObject != nullptr) {
        Portrait.GuiObject->Tag = number;
        Portrait.GuiObject->OnRightDown = HireIconRightPress;
        Portrait.GuiObject->OnOver = HireAreaWheel;
        Portrait.GuiObject->DrawnByWindow = 0;
    }
    const int32_t icons[6] = {StatIcon(StatIconHealth),        HireBonusIcon(bAxe),
                              StatIcon(StatIconInitiative),    StatIcon(StatIconMeleeDefence),
                              StatIcon(StatIconRangedDefence), StatIcon(StatIconMagicDefence)};
    // Tags for the hint handler, in the order of the icons above, so -5 rightly precedes -4. The 0
    // belongs to the attack line, where FillCardIcons puts the weapon's bonus number.
    static constexpr int32_t Numbers[6] = {-1, 0, -2, -3, -5, -4};
    for (int32_t line = 0; line < 6; line++) {
        TOneProp& prop = Props[line];
        prop.Icon = new TGUI_Object(MainRender);
        prop.Icon->Sprite = icons[line];
        // A missing sprite still leaves the control with a size of at least one pixel.
        prop.Icon->Width = std::max(1, SpriteWidth(icons[line]));
        prop.Icon->Height = std::max(1, SpriteHeight(icons[line]));
        prop.Icon->DrawnByWindow = 0;
        prop.Icon->Visible = prop.Icon->Enabled = 0;
        prop.Icon->OnEnter = StatHintHandler;
        prop.Icon->OnOver = HireAreaWheel;
        prop.Icon->Tag = Numbers[line];
        prop.Value = NewHireLabel(50, PartyFont(27), true);
        prop.Title.clear();
        if (window != nullptr) {
            window->AddObject(prop.Icon, prefix + "PropIcon", 0);
            window->AddObject(prop.Value, prefix + "PropValue", 0);
        }
    }
    Button = new TGUI_Button(MainRender);
    Button->Normal = HireSprites.ButtonNormal;
    Button->Hover = HireSprites.ButtonHover;
    Button->Pressed = HireSprites.ButtonPressed;
    Button->Disabled = HireSprites.ButtonDisabled;
    // 116 and 30 are the least size, so the button stays clickable when its picture is missing.
    Button->Width = std::max(116, SpriteWidth(HireSprites.ButtonNormal));
    Button->Height = std::max(30, SpriteHeight(HireSprites.ButtonNormal));
    // RecruitPersonage and HireButtonEnter find the card through this tag, counted from 1.
    Button->Tag = number;
    Button->OnClick = RecruitClick;
    Button->OnEnter = HireButtonEnter;
    Button->OnOver = HireAreaWheel;
    Button->DrawnByWindow = 0;
    Button->Visible = Button->Enabled = 0;
    Caption = NewHireLabel(116, PartyFont(4), true);
    Caption->Tag = number;
    Caption->SetText(HireText("HireCharacter"));
    PriceLabel = NewHireLabel(116, PartyFont(27), true);
    PriceLabel->SetText(u"0");
    StockLabel = NewHireLabel(116, HireSprites.StockFont, false);
    StockLabel->SetText(u"x0");
    if (window != nullptr) {
        window->AddObject(Button, prefix + "Btn_Recruit", 0);
        window->AddObject(Caption, prefix + "Lbl_Recruit", 0);
        window->AddObject(PriceLabel, prefix + "Lbl_Price", 0);
        window->AddObject(StockLabel, prefix + "Lbl_Stock", 0);
    }
    for (int32_t i = 0; i < HireIconCount; i++) {
        TSignEntry& entry = Bonuses[i];
        // Clears whatever the entry held before it gets its new object.
        entry = TSignEntry{};
        entry.Object = new TGUI_Object(MainRender);
        entry.Object->Width = entry.Object->Height = 32;
        entry.Object->DrawnByWindow = 0;
        entry.Object->Visible = entry.Object->Enabled = 0;
        entry.Object->OnOver = HireAreaWheel;
        entry.Object->OnEnter = SignHintHandler;
        // The tag is bound to the entry's address, so the entry must stay in place until Destroy
        // releases the tag with that same address.
        entry.Object->Tag = ObjectTagFor(&entry, TagKindSign);
        if (window != nullptr)
            window->AddObject(entry.Object, prefix + "Sign", 0);
    }
    UsedIcons = 0;
    RandomPortrait = 0;
    // Brings all parts to the hidden state in one place, now that they exist.
    HideCard(*this);
}

void THireUnit::Destroy()
{
    // The window must still be set in BuildingState here, since that is where the controls get
    // removed from. Without a window they are just deleted.
    TGUI_GraphicWindow* window = BuildingState.Window;
    // The control leaves the window before it is deleted, so the window keeps no dangling pointer.
    // Setting the pointer to null makes a second Destroy harmless for it.
    const auto drop = [window](auto*& object) {
        if (object == nullptr)
            return;
        if (window != nullptr)
            window->RemoveObject(object);
        delete object;
        object = nullptr;
    };
    for (TOneProp& prop : Props) {
        drop(prop.Icon);
        drop(prop.Value);
    }
    drop(Button);
    drop(Caption);
    drop(PriceLabel);
    drop(StockLabel);
    for (TSignEntry& entry : Bonuses) {
        // Releases the tag that Init took for this entry, before the object carrying it goes away.
        ReleaseObjectTag(&entry);
        drop(entry.Object);
    }
    Portrait.Destroy();
    UsedIcons = 0;
}

// Switches the whole card without regard to the visible band; UpdateCardVisibility narrows the
// result afterwards. A random card keeps its portrait and background while its lines, icons,
// button and labels go off.
void SetCardShown(THireUnit& card, bool shown)
{
    card.Shown = shown ? 1 : 0;
    card.ButtonShown = card.Shown;
    const bool visible = shown && card.RandomPortrait == 0;
    for (TOneProp& prop : card.Props) {
        SetHireObjectShown(prop.Icon, visible, visible);
        if (prop.Value != nullptr)
            prop.Value->Visible = visible ? 1 : 0;
    }
    for (int32_t i = 0; i < HireIconCount; i++) {
        TGUI_Object* object = card.Bonuses[i].Object;
        // Icon places past UsedIcons, or without a sprite, stay off even on a shown card.
        const bool on = visible && i < card.UsedIcons && object != nullptr && object->Sprite > 0;
        SetHireObjectShown(object, on, on);
    }
    card.Portrait.SetEnabled(shown);
    SetHireObjectShown(card.Portrait.GuiObject, shown, shown);
    SetHireObjectShown(card.Button, visible, visible);
    for (TGUI_Label* label : {card.Caption, card.PriceLabel, card.StockLabel})
        if (label != nullptr)
            label->Visible = visible ? 1 : 0;
}

void HideCard(THireUnit& card)
{
    SetCardShown(card, false);
}

// Stores the position, moves the parts and then sets the whole card shown or hidden. The portrait
// isn't moved here; the callers do that with Portrait.SetPosition.
void PlaceCard(THireUnit& card, int32_t x, int32_t y, bool shown)
{
    card.X = x;
    card.Y = y;
    // A coordinate of 0 is stored, but the parts keep their old places.
    if (x != 0 && y != 0) {
        for (int32_t line = 0; line < 6; line++) {
            int32_t dx = 0, dy = 0;
            HireLineIconOffset(line, dx, dy);
            if (TGUI_Object* icon = card.Props[line].Icon) {
                icon->X = x + dx;
                icon->Y = y + dy;
            }
            if (TGUI_Label* value = card.Props[line].Value) {
                // The value stands 56 to the right of its icon and 6 below the icon's top.
                value->X = x + dx + 56;
                value->Y = y + dy + 6;
            }
        }
        int32_t buttonWidth = 116;
        if (card.Button != nullptr) {
            card.Button->X = x + 130;
            card.Button->Y = y + 105;
            buttonWidth = card.Button->Width;
            SetHireObjectShown(card.Button, card.ButtonShown != 0, card.ButtonShown != 0);
        }
        if (card.Caption != nullptr) {
            // Half of the button's width past its left edge: for a width of 116 that is x + 130 +
            // 58 = x + 188.
            card.Caption->X = x + 130 + RoundHalfEven(buttonWidth / 2.0);
            card.Caption->Y = y + 105 + 5;
        }
        if (card.PriceLabel != nullptr) {
            card.PriceLabel->X = x + buttonWidth / 2;
            card.PriceLabel->Y = y + 99;
            if (card.StockLabel != nullptr) {
                // The stock label hangs on the price label: with a button width of 116 the price
                // stands at x + 58, y + 99, and the stock at x + 78, y + 74.
                card.StockLabel->X = card.PriceLabel->X + 20;
                card.StockLabel->Y = card.PriceLabel->Y - 25;
            }
        }
        // Just the icons in use are moved; AddCardIcon places later ones from the stored X and Y.
        for (int32_t i = 0; i < card.UsedIcons; i++)
            if (TGUI_Object* object = card.Bonuses[i].Object; object != nullptr && object->Sprite > 0) {
                int32_t dx = 0, dy = 0;
                HireIconOffset(i, dx, dy);
                object->X = x + dx;
                object->Y = y + dy;
            }
    }
    // This comes last and overrides the button state set above, since ButtonShown is renewed from
    // the shown argument.
    SetCardShown(card, shown);
}

// First sets the whole card by its top, then switches single lines and icon rows by the band. The
// button, caption, price and stock aren't tested against the band; the clip rectangle in
// DrawHireTab cuts their picture.
void UpdateCardVisibility(THireUnit& card, int32_t y)
{
    const THireCardVisibility v = ComputeHireCardVisibility(HireWindowTop(), y);
    SetCardShown(card, v.Shown);
    // A hidden or random card has its lines and icons off already, and the loops below would turn
    // them on again.
    if (!v.Shown || card.RandomPortrait != 0)
        return;
    for (int32_t line = 0; line < 6; line++) {
        SetHireObjectShown(card.Props[line].Icon, v.Lines[line], v.Lines[line]);
        if (card.Props[line].Value != nullptr)
            card.Props[line].Value->Visible = v.Lines[line] ? 1 : 0;
    }
    for (int32_t i = 0; i < card.UsedIcons; i++) {
        TGUI_Object* object = card.Bonuses[i].Object;
        // Three icons share a row, so icon 7 follows the flag of row 2.
        const bool on = object != nullptr && object->Sprite > 0 && v.IconRows[i / 3];
        SetHireObjectShown(object, on, on);
    }
}

// Takes the next free icon place. A sign without a picture, or one past the 24th, returns false
// and uses up no place, so the icons stay without gaps.
bool AddCardIcon(THireUnit& card, int32_t value, uint8_t kind, int32_t extra)
{
    const int32_t icon = HireSignIcon(kind, value);
    if (icon <= 0 || card.UsedIcons >= HireIconCount)
        return false;
    const int32_t i = card.UsedIcons++;
    TSignEntry& entry = card.Bonuses[i];
    entry.Kind = kind;
    entry.Value = value;
    entry.Extra = extra;
    // Kinds 3 to 5 also keep the portrait's personage. The entry doesn't own it, so FillHireTab
    // sets the portrait before it adds icons.
    entry.Personage = kind >= 3 && kind <= 5 ? card.Portrait.Personage : nullptr;
    if (entry.Object != nullptr) {
        int32_t dx = 0, dy = 0;
        HireIconOffset(i, dx, dy);
        entry.Object->Sprite = icon;
        // Uses the card's stored position, so PlaceCard has to run before the icons are added.
        entry.Object->X = card.X + dx;
        entry.Object->Y = card.Y + dy;
        SetHireObjectShown(entry.Object, true, true);
    }
    return true;
}

// Sets the attack line's icon, then adds one of the two groups of signs. FillHireTab calls it for
// the skills first and the listed bonuses second, so when places run out the bonuses are the ones
// dropped.
void FillCardIcons(THireUnit& card, const TPersonage& personage, THireCardIcons part)
{
    const uint8_t attack = personage.AttackMode;
    if (attack == AttackModeFight || attack == AttackModeShoot || attack == AttackModeSpell) {
        const int32_t weapon = personage.PersBonus[3];
        if (TGUI_Object* icon = card.Props[1].Icon) {
            icon->Tag = weapon;
            // Without a picture for the weapon skill the icon keeps its sprite, though its tag has
            // changed already.
            if (weapon != 0 && HireBonusIcon(weapon) > 0)
                icon->Sprite = HireBonusIcon(weapon);
        }
    }
    for (const TSignRequest& sign : CollectHireCardSigns(personage)) {
        const bool listed = sign.Kind == 4;
        // Both sides are yes-or-no values, so a sign is added when they agree: kind 4 goes with
        // ListedBonuses, and the other kinds with Skills.
        if ((part == THireCardIcons::ListedBonuses) == listed)
            AddCardIcon(card, sign.Value, sign.Kind, sign.Extra);
    }
}

// Empties the icon places before a refill; otherwise AddCardIcon would carry on behind the old
// icons.
void ClearHireCardBonuses(int32_t n)
{
    THireUnit* card = CardOfNumber(n);
    if (card == nullptr)
        return;
    for (TSignEntry& entry : card->Bonuses) {
        entry.Kind = 0;
        entry.Value = entry.Extra = -1;
        entry.Personage = nullptr;
        if (entry.Object != nullptr) {
            // SetCardShown tests for a sprite above 0, so -1 keeps an emptied place hidden.
            entry.Object->Sprite = -1;
            SetHireObjectShown(entry.Object, false, false);
        }
    }
    card->UsedIcons = 0;
}

// Paints back to front: background, stat lines, icons, portrait, then the price plate with the
// button and labels on top. It must run inside the clip rectangle of DrawHireTab, since parts of a
// card may reach over the area's edge.
void DrawHireCard(THireUnit& card)
{
    if (card.Shown == 0 || BuildingState.Window == nullptr)
        return;
    const int32_t scene = BuildingState.Window->DrawScene;
    DrawSpriteAt(card.Background, card.X, card.Y, -1);
    for (TOneProp& prop : card.Props) {
        // DrawSpriteAt gets just a sprite and a position, so the icon's own Visible flag has to be
        // checked here.
        if (prop.Icon != nullptr && prop.Icon->Visible != 0)
            DrawSpriteAt(prop.Icon->Sprite, prop.Icon->X, prop.Icon->Y, -1);
        if (prop.Value != nullptr)
            prop.Value->Draw(scene);
    }
    for (int32_t i = 0; i < card.UsedIcons; i++)
        if (const TGUI_Object* object = card.Bonuses[i].Object; object != nullptr && object->Visible != 0)
            DrawSpriteAt(object->Sprite, object->X, object->Y, -1);
    card.Portrait.Draw(0, 0);
    // A sold-out random pool ends here, without price, button or stock.
    if (card.RandomPortrait != 0)
        return;
    DrawSpriteAt(card.PriceBackground, card.X + 6, card.Y + 95, -1);
    if (card.ButtonShown != 0) {
        if (card.Button != nullptr)
            card.Button->Draw(scene);
        if (card.Caption != nullptr)
            card.Caption->Draw(scene);
    }
    if (card.PriceLabel != nullptr)
        card.PriceLabel->Draw(scene);
    if (card.StockLabel != nullptr)
        card.StockLabel->Draw(scene);
}

// ---------------------------------------------------------------------------
// The list

int32_t GetHireListX()
{
    return BuildingState.Window != nullptr ? BuildingState.Window->GetValue("Hire.X") : 0;
}

int32_t GetHireCardY(int32_t n)
{
    // Without a scroll bar the list stands at its start.
    const double position = BuildingState.HireScrollBar != nullptr ? BuildingState.HireScrollBar->Position : 0.0;
    // The stored range is negative for one or two offered cards, (1 - 3) * 150 = -300 for one,
    // until LayoutHireCards resets it; the maximum keeps it from moving the cards.
    return HireCardTop(HireWindowTop(), n, BuildingState.HireRowPitch, std::max(0, BuildingState.HireScrollRangeValue),
                       position);
}

// Settles the scroll bar for the number of offered cards, then places the cards and arranges the
// window. With more than three cards the range stays as FillHireTab set it.
void LayoutHireCards(TGUI_Object*)
{
    if (BuildingState.Window == nullptr)
        return;
    if (BuildingState.HireOfferedCount < 1) {
        if (BuildingState.HireScrollBar != nullptr)
            BuildingState.HireScrollBar->SetPosition(0);
        // The window's description reads this variable to show or hide the bar.
        HireSetVar("HireBar.vis", 0);
        // Nothing offered at all: the tab has nothing to show.
        const bool none = BuildingState.HireScrollRangeValue == -HireVisibleCards * BuildingState.HireRowPitch;
        // FillHireTab leaves -3 * pitch when it found nothing to offer. The value is compared
        // first and then reset, so the tab is left once and a later call doesn't switch again.
        BuildingState.HireScrollRangeValue = 0;
        if (none && BuildingState.CurrentTab == TabHire) {
            BuildingScreen_ShowTab(TabNone);
            // The tab has changed, so there is nothing left to place or arrange.
            return;
        }
    } else if (BuildingState.HireOfferedCount <= HireVisibleCards) {
        if (BuildingState.HireScrollBar != nullptr)
            BuildingState.HireScrollBar->SetPosition(0);
        BuildingState.HireScrollRangeValue = 0;
        HireSetVar("HireBar.vis", 0);
    } else {
        HireSetVar("HireBar.vis", 1);
    }
    // The cards go first because this sets the "sh" variables that expressions in the window's
    // description may use during the arrangement.
    PlaceHireCards();
    ArrangeBuildingWindow();
}

// Attached to the hire area, the bar and the parts of each card, so the wheel works wherever the
// pointer rests on the list.
void HireAreaWheel(TGUI_Object*)
{
    if (BuildingState.HireScrollBar == nullptr || GUI_Input.Wheel == 0 || BuildingState.CurrentTab != TabHire)
        return;
    const double before = BuildingState.HireScrollBar->Position;
    const double after = HireWheelPosition(BuildingState.HireOfferedCount, before, GUI_Input.Wheel);
    // HireWheelPosition hands back the same value when no step is possible, so an exact comparison
    // is enough.
    if (after == before)
        return;
    BuildingState.HireScrollBar->SetPosition(static_cast<float>(after));
    // Setting the bar's position doesn't by itself place the cards, so this call follows it.
    MoveHireCards(nullptr);
}

void HireButtonEnter(TGUI_Object* button)
{
    if (button == nullptr || button->Tag < 1 || button->Tag > HireCardCount)
        return;
    // The codes come from the last UpdateHireAvailability, one per card, counted from 0. An
    // allowed card has no key and shows no hint.
    if (const char* key = HireRefusalHintKey(BuildingState.HireListState.Codes[button->Tag - 1]))
        ShowPanelHint(button, "Hints", key);
}

void HireIconRightPress(TGUI_Object* icon)
{
    if (icon == nullptr)
        return;
    THireUnit* card = CardOfNumber(icon->Tag);
    // A random card's candidate isn't revealed: its window stays closed.
    if (card == nullptr || card->Portrait.Personage == nullptr || card->RandomPortrait != 0)
        return;
    PersonageInfoScreen_Open(PersonageInfoPopup, "2D", GUI_Input.VirtualX, GUI_Input.VirtualY,
                             *card->Portrait.Personage);
}

// ---------------------------------------------------------------------------
// The window's steps

void CreateHireCards()
{
    // Runs with the window already created, as pitch, scroll bar and hire area are all read from
    // it. Pictures are loaded before the cards, whose Init copies the handles.
    if (BuildingState.Window == nullptr)
        return;
    // The pitch is the card height plus the gap, both taken from the window's description.
    BuildingState.HireRowPitch =
        BuildingState.Window->GetValue("Hire.Height1") + BuildingState.Window->GetValue("Hire._interval");
    if (BuildingState.HireRowPitch <= 0)
        BuildingState.HireRowPitch = 150;
    // Without a renderer the handles stay -1 and the cards are still built.
    if (MainRender != nullptr) {
        const std::string building = WindowsFolder + "Building\\";
        const std::string common = WindowsFolder + "Common\\";
        HireSprites.Background = LoadSprite(building + "slot_recruitment.tga", 0);
        HireSprites.PriceBackground = LoadSprite(building + "recruitment_cost.tga", 0);
        HireSprites.ButtonNormal = LoadSprite(common + "button_recruit_inactive.tga", 0);
        HireSprites.ButtonHover = LoadSprite(common + "button_recruit_active.tga", 0);
        HireSprites.ButtonPressed = LoadSprite(common + "button_recruit_click.tga", 0);
        HireSprites.ButtonDisabled = LoadSprite(common + "button_trade_disabled.tga", 0);
        HireSprites.Random = LoadSprite(InterfaceFolder + "Common\\Icons\\Personages\\Random.DDS", 0);
        // One font serves every card's stock label.
        HireSprites.StockFont = MainRender->Font_Load(InterfaceFolder + "Common\\Fonts\\CandaraNumbers_23px_white.ini");
    }
    // Searched once here, so that a scroll step needn't go through the expressions again.
    HireLayoutNamesCards = DescriptionNamesHireCards(*BuildingState.Window);
    BuildingState.HireArea = FindBuildingObject("AllHireObject");
    if (BuildingState.HireArea != nullptr)
        BuildingState.HireArea->OnOver = HireAreaWheel;
    // The cast gives null when the object is missing or of another type; the other functions check
    // for that and use position 0.
    BuildingState.HireScrollBar = dynamic_cast<TGUI_ScrollBar*>(FindBuildingObject("sb_BarHire"));
    if (BuildingState.HireScrollBar != nullptr) {
        // Dragging the bar takes the same short path as the wheel.
        BuildingState.HireScrollBar->OnOverPressed = MoveHireCards;
        BuildingState.HireScrollBar->OnOver = HireAreaWheel;
        BuildingState.HireScrollBar->SetPosition(0);
    }
    for (int32_t k = 1; k <= HireCardCount; k++)
        BuildingState.HireCards[k - 1].Init(BuildingState.Window, k);
    BuildingState.HireListState = {};
    BuildingState.HireOfferedCount = 0;
    BuildingState.HireScrollRangeValue = 0;
}

void FreeHireCards()
{
    // The cards go first, while the window can still give up their controls and before the
    // pictures they use are freed.
    for (THireUnit& card : BuildingState.HireCards)
        card.Destroy();
    for (int32_t* sprite : {&HireSprites.Background, &HireSprites.PriceBackground, &HireSprites.ButtonNormal,
                            &HireSprites.ButtonHover, &HireSprites.ButtonPressed, &HireSprites.ButtonDisabled,
                            &HireSprites.Random})
        FreeSprite(*sprite);
    HireSprites.StockFont = -1;
    // The bar and the hire area were looked up in the window, not created here, so the pointers
    // are dropped without a delete.
    BuildingState.HireScrollBar = nullptr;
    BuildingState.HireArea = nullptr;
    BuildingState.HireListState = {};
    BuildingState.HireOfferedCount = 0;
}

void HideHireCards()
{
    for (THireUnit& card : BuildingState.HireCards)
        HideCard(card);
}

// Three cases: an offered slot gives its real candidate, a valid but unoffered slot the plain unit
// type, and anything else an empty personage.
void GetHireCardPersonage(int32_t building, int32_t slot, TPersonage& personage)
{
    if (IsWorldBuilding(building) && static_cast<size_t>(building) < GameBuildings.size() && slot >= 1 &&
        slot <= HireCardCount && IsHireSlotAvailable(building, slot, true)) {
        CreateHireCandidate(building, slot, personage);
        return;
    }
    const int32_t type = IsWorldBuilding(building) && static_cast<size_t>(building) < GameBuildings.size() &&
                                 slot >= 1 && slot <= HireCardCount
                             ? GameBuildings[static_cast<size_t>(building)].HireSlots[slot].UnitType
                             : 0;
    // The type is checked against the table's range before it serves as an index.
    personage = type > 0 && type <= UnitTypeMax ? UnitTypes[type] : TPersonage{};
}

void FillHireTab()
{
    // Fills the offered cards, lays out the window, then sets portraits and visibility, and last
    // decides the refusals and shows the army's goods. An invalid building leaves the tab as it
    // was.
    const int32_t b = BuildingState.OpenBuilding;
    if (BuildingState.Window == nullptr || !IsWorldBuilding(b) || static_cast<size_t>(b) >= GameBuildings.size())
        return;
    HireSetVar("Hire.vis", 1);
    const TGameBuilding& state = GameBuildings[static_cast<size_t>(b)];
    const int32_t x = GetHireListX();
    BuildingState.HireListState = {};
    // Card n shows the n-th offered slot; the refusal codes read the slots
    // back from the same list.
    const int32_t k = ListOfferedHireSlots(b, BuildingState.HireListState.Slots);
    for (int32_t n = 1; n <= k; n++) {
        // Two numberings meet here: n is the card's place and s the building's slot. With slots 2
        // and 5 offered, card 2 shows slot 5.
        const int32_t s = BuildingState.HireListState.Slots[n - 1];
        THireUnit& card = BuildingState.HireCards[n - 1];
        ClearHireCardBonuses(n);
        card.UnitType = state.HireSlots[s].UnitType;
        // Candidates are stored by slot number, not by card number, and live in BuildingState, so
        // the portrait can refer to one after this function ends.
        TPersonage& candidate = BuildingState.HireCandidates[s];
        CreateHireCandidate(b, s, candidate);
        // The order matches the icons set in Init: hits, attack, initiative, defence, protection,
        // will. Attack is the sum of blow, shot and magic power.
        const int32_t values[6] = {candidate.Stats[statHits],
                                   candidate.Stats[statAttackBlow] + candidate.Stats[statAttackShot] +
                                       candidate.Stats[statMagicPower],
                                   candidate.Stats[statInitiative],
                                   candidate.Stats[statDefense],
                                   candidate.Stats[statProtect],
                                   candidate.Stats[statWill]};
        for (int32_t line = 0; line < 6; line++) {
            if (card.Props[line].Value != nullptr)
                card.Props[line].Value->SetText(HireNumber(values[line]));
            if (line == 1 && card.Props[1].Icon != nullptr) {
                // The last fill may have left another weapon's picture here, and FillCardIcons
                // keeps the old one when it finds no skill.
                card.Props[1].Icon->Sprite = HireBonusIcon(bAxe);
                card.Props[1].Icon->Tag = 0;
            }
        }
        card.Price = GetHirePrice(b, s, PlayerArmy);
        // Closed hire shows a stock of 0, the same value ReadHireCardFacts uses for the refusal.
        card.Stock = state.HireOpen != 0 ? state.HireSlots[s].Stock : 0;
        card.RandomPortrait = 0;
        // Sets the personage before FillCardIcons, whose spell and bonus entries take it from the
        // portrait. Building and slot go along for RecruitPersonage to read back.
        card.Portrait.SetPersonage(&candidate, b, s, 0, 0);
        // Has to precede FillCardIcons, which places the icons from the card's stored position.
        PlaceCard(card, x, GetHireCardY(n), true);
        TPersonage shown{};
        GetHireCardPersonage(b, s, shown);
        FillCardIcons(card, shown, THireCardIcons::Skills);
        FillCardIcons(card, shown, THireCardIcons::ListedBonuses);
        if (card.PriceLabel != nullptr)
            card.PriceLabel->SetText(HireNumber(card.Price));
        if (card.StockLabel != nullptr)
            card.StockLabel->SetText(u"x" + HireNumber(card.Stock));
        // Each offered card starts with its flag set, so the availability check below tests stock,
        // gold, support and space for it.
        BuildingState.HireListState.ButtonFlags[n - 1] = true;
    }
    BuildingState.HireListState.Offered = k;
    BuildingState.HireOfferedCount = k;
    // May be negative on purpose: no offered card gives -3 * pitch, by which LayoutHireCards knows
    // that the tab is empty. With 5 cards and a pitch of 150 it is 300.
    BuildingState.HireScrollRangeValue = (k - HireVisibleCards) * BuildingState.HireRowPitch;
    HireSetVar("Hire.count", k);
    ArrangeBuildingWindow();

    // The portraits: a random pool that is sold out shows its picture only.
    for (int32_t n = 1; n <= k; n++) {
        THireUnit& card = BuildingState.HireCards[n - 1];
        const int32_t s = BuildingState.HireListState.Slots[n - 1];
        // The pool is recognised by the map's unit type of 250 or more, not by the type now held
        // in the building's state.
        if (state.HireSlots[s].Stock == 0 && MapBuildings[b].HireSlots[s].UnitType >= HireRandomPoolType) {
            card.RandomPortrait = 1;
            if (MainRender != nullptr)
                if (T3D_Sprite* portrait = MainRender->Sprite_Get(card.Portrait.Portrait))
                    if (const T3D_Sprite* random = MainRender->Sprite_Get(HireSprites.Random)) {
                        // Switches the texture of the portrait's own sprite and leaves the shared
                        // random sprite untouched. A missing renderer or sprite skips this, but
                        // the card still counts as random.
                        portrait->SetTexture(random->Texture, 0);
                        portrait->SetSize(-1, HireRandomWidth, HireRandomHeight);
                    }
        }
        const int32_t y = GetHireCardY(n);
        card.Portrait.SetPosition(x + 24, y + 28);
        // Comes after RandomPortrait is set, since that flag decides which parts are shown.
        UpdateCardVisibility(card, y);
    }
    // Cards left over from a longer list would otherwise stay on screen.
    for (int32_t n = k + 1; n <= HireCardCount; n++)
        HideCard(BuildingState.HireCards[n - 1]);
    if (BuildingState.HireArea != nullptr)
        BuildingState.HireArea->Enabled = 1;
    // With keep set the buttons' flags stay and the building's tabs aren't decided again while
    // this tab is being filled.
    UpdateHireAvailability(true);
    // The army's goods beside the cards, all categories, in plain cells;
    // leaving the tab writes back what a dismissal on it added.
    BuildingState.ArmyItems.Fill(PlayerArmy);
    BuildingState.ArmyItems.SetPlainCells(true);
    BuildingState.ArmyItems.Category = 0;
    BuildingState.ArmyItems.ShowCategory(1);
    ShowBuildingItemList(BuildingState.ArmyItems, "_Army_Items");
    BuildingState.ArmyItems.LayoutCells(true);
}

// Renews the refusal codes after a change of gold, room or stock. With keep clear and no stock
// left, the choice of tabs is made anew instead of the layout.
void UpdateHireAvailability(bool keep)
{
    EnsurePanelSelection();
    const int32_t total = UpdateHireCodes(BuildingState.OpenBuilding, PlayerArmy, BuildingState.HireListState, keep);
    if (total <= 0 && !keep) {
        UpdateBuildingTabs();
        return;
    }
    LayoutHireCards(nullptr);
    if (BuildingState.CurrentTab == TabHire) {
        const TArmyPanel& panel = BuildingState.ArmyPanel;
        // Equipment is shown just when the selected place is valid and holds a personage.
        if (panel.SelectedSlot >= 0 && panel.SelectedSlot < PanelIconCount &&
            panel.Icons[panel.SelectedSlot].Personage != nullptr)
            ShowPersonageEquipment(BuildingState.EquipmentCells, *panel.Icons[panel.SelectedSlot].Personage);
    }
}

// Buys the card's candidate for the player's army, puts the new member into the army panel and
// shows the tab again. The stock shown comes from the model after the purchase, not from counting
// down here.
void RecruitPersonage(TGUI_Object* button)
{
    THireUnit* card = button != nullptr ? CardOfNumber(button->Tag) : nullptr;
    if (card == nullptr || card->Portrait.Personage == nullptr)
        return;
    // On a hire card the portrait's Army field holds the building number, as FillHireTab passed it
    // to SetPersonage.
    const int32_t building = card->Portrait.Army;
    const int32_t slot = card->Portrait.Slot;
    int32_t stock = 0;
    const int32_t used = BuyFromHireSlot(PlayerArmy, building, slot, stock);
    // 0 means that nobody was hired, so the card and the army panel stay as they are.
    if (used > 0) {
        card->Stock = stock;
        if (card->StockLabel != nullptr)
            card->StockLabel->SetText(u"x" + HireNumber(stock));
        BuildingState.ArmyPanel.SetSlot(PlayerArmy, used, &card->Portrait);
        BuildingScreen_ShowTab(TabHire);
    }
    // Done after a refused click too, so gold and refusal codes match the model's present state.
    UpdateResourcePanel();
    ShowBuildingGold();
    UpdateHireAvailability(true);
}

void DrawHireTab()
{
    if (BuildingState.Window == nullptr || MainRender == nullptr)
        return;
    // The goods are drawn before the clip rectangle is set, as they lie outside the card area.
    if (BuildingState.ArmyItems.Shown != 0)
        BuildingState.ArmyItems.Draw();
    const int32_t scene = BuildingState.Window->DrawScene;
    const int32_t x = GetHireListX();
    // Card 0 stands for the top of the area, window top + 530, whatever the scroll position.
    const int32_t top = GetHireCardY(0);
    // Cuts off cards that reach over the area's edges. Each push needs the pop below, or later
    // drawing in this scene would stay clipped.
    MainRender->ClipRect_Push(scene, x, top, x + HireAreaWidth, top + HireAreaHeight, false);
    for (int32_t k = 1; k <= std::min(BuildingState.HireOfferedCount, HireCardCount); k++)
        DrawHireCard(BuildingState.HireCards[k - 1]);
    MainRender->ClipRect_Pop(scene);
}
