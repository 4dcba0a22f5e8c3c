/*
 * Fills the two panels that describe one personage: an info panel with name, level, experience and
 * six stats, and a signs panel with icons for equipment, abilities, spells and effects. Both
 * follow the same path: Create builds window objects, SetPersonage turns the record into printed
 * sprites or sign entries, Show makes them visible and Destroy removes and deletes them. The info
 * panel must get its personage before Show, which centres texts by their printed width. The signs
 * panel needs SetPosition first, because its SetPersonage lays the icons out from the stored X and
 * Y. Stat icons come from the shared KitState, and hints find their sign through an object tag.
 */
#include "screens/kit/panels/Duskmarch_PersPanels.h"

#include <algorithm>

#include "battle/rules/Battle_Tables.h"
#include "model/Support.h"
#include "model/personage/Personage_Rules.h"
#include "model/save/SavedGame.h"
#include "model/tables/BonusType.h"
#include "model/tables/Global.h"
#include "model/tables/Global_Texts.h"
#include "platform/os/OS.h"
#include "render/QX9_Render_Sprites.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "render/resources/QX9_Render_Fonts.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_HintTexts.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/kit/Duskmarch_KitState.h"
#include "screens/kit/Duskmarch_SharedTables.h"
#include "screens/kit/panels/Duskmarch_ObjectTags.h"
#include "screens/kit/panels/Duskmarch_PersIcon.h"

namespace {

constexpr uint32_t PanelBlack = 0xFF000000u;
// Unit types 1 to 6 show the player's HeroName instead of the name in the record.
constexpr int32_t HeroKindLast = 6;
constexpr int32_t TypeNameMax = 20;
// The three values of AttackMode that this panel prints; another mode leaves the attack text
// empty.
constexpr uint8_t AttackSpells = 16;
constexpr uint8_t AttackMelee = 4;
constexpr uint8_t AttackRanged = 13;

int32_t PanelFont(int32_t entry)
{
    return PartyFont(entry);
}

// Gives null for a font index of -1, one past the table or a missing renderer, so callers need
// only one test for "no font".
T3D_Font* PanelFontOf(int32_t font)
{
    if (MainRender == nullptr || font < 0 || font >= static_cast<int32_t>(MainRender->Fonts.size()))
        return nullptr;
    return MainRender->Fonts[static_cast<size_t>(font)];
}

// Does nothing when the sprite or the font is missing, so a sprite then keeps what was printed
// before.
void PrintInto(int32_t sprite, int32_t fontEntry, const std::u16string& text)
{
    if (T3D_Font* font = PanelFontOf(PanelFont(fontEntry)); font != nullptr && sprite >= 0)
        font->PrintTextWide(text, sprite, -1000, PanelBlack);
}

// The width of a text printed in a font, 0 without the font.
int32_t PanelTextWidth(int32_t font, const std::u16string& text)
{
    const T3D_Font* printer = PanelFontOf(font);
    int32_t width = 0, height = 0;
    if (printer != nullptr)
        printer->MeasureText(text, width, height, -1000, true);
    return width;
}

// A missing sprite counts as width 0, so a text centred with it simply starts at the centre point.
int32_t PanelSpriteWidth(int32_t sprite)
{
    const T3D_Sprite* s = MainRender != nullptr && sprite >= 0 ? MainRender->Sprite_Get(sprite) : nullptr;
    return s != nullptr ? static_cast<int32_t>(s->Width) : 0;
}

// Digits and the minus sign are plain ASCII, so copying each char into a char16_t is a correct
// conversion.
std::u16string Number(int64_t value)
{
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

std::u16string PanelText(const std::string& key)
{
    return InterfaceTexts()(key);
}

// The result points at one static buffer that the next call overwrites: use it at once or copy the
// fields, and never hold two results together. The buffer is reset before each lookup, and an
// entry whose Mode does not come back equal to the id counts as absent.
const TBonusTTX* SignBonusEntry(int32_t bonus)
{
    static TBonusTTX entry;
    if (bonus <= 0 || bonus >= BonusTypeCount)
        return nullptr;
    entry = TBonusTTX{};
    GetBonusTTX(static_cast<uint8_t>(bonus), entry);
    return entry.Mode == bonus ? &entry : nullptr;
}

// Keeps these bonuses out of the kind 4 and 5 signs; weapons and armour get kind 1 signs in
// CollectSigns instead. The range test depends on the enum order from bSword to bHeavyArmor.
bool IsHiddenBonus(int32_t bonus)
{
    return bonus == bHealthy || (bonus >= bSword && bonus <= bHeavyArmor);
}

// Effects are told apart only by a lower-case 'e' at the start of the bonus name, so renaming a
// bonus can move its sign to the other list.
bool IsEffectBonus(int32_t bonus)
{
    return bonus > 0 && bonus < BonusTypeCount && BonusNames[bonus][0] == 'e';
}

// Kinds in the same group run on in the list layout; a change of group starts a new row after a
// gap.
int32_t SignGroup(uint8_t kind)
{
    switch (kind) {
    case 1:
    case 2:
        return 0;
    case 3:
        return 1;
    case 4:
        return 2;
    default:
        return 3;
    }
}

void PlaceObject(TGUI_Object* object, int32_t x, int32_t y)
{
    if (object != nullptr) {
        object->X = x;
        object->Y = y;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Info panel texts

std::u16string PersonageDisplayName(const TPersonage& p)
{
    if (p.UnitType == 0)
        return {};
    if (p.UnitType >= 1 && p.UnitType <= HeroKindLast)
        return HeroName;
    return StripTextComment(OS_AnsiToWide(p.Name.Str()));
}

// Returns nothing when the type equals the name already shown, so the panel does not print it
// twice. The type is cut to 20 characters before the brackets are added, so the line has at most
// 22.
std::u16string PersonageTypeLine(const TPersonage& p, const std::u16string& name)
{
    // The type's display name in the player's language, else the stored one.
    std::u16string type;
    // Negative types are valid indexes into this table, so both ends are checked.
    if (p.UnitType >= -UnitTypeMax && p.UnitType <= UnitTypeMax)
        type = UnitTypeNames[p.UnitType].Name;
    if (type.empty())
        type = OS_AnsiToWide(p.TypeName.Str());
    if (type.empty() || type == name)
        return {};
    return u"(" + type.substr(0, TypeNameMax) + u")";
}

// For a spell user with Mana 12 and magic power 30 the text is "12/30" in battle and "30"
// elsewhere. Other attacks show a single stat.
std::u16string PersonageAttackText(const TPersonage& p, bool battleShown)
{
    switch (p.AttackMode) {
    case AttackSpells:
        return battleShown ? Number(p.Mana) + u"/" + Number(p.Stats[statMagicPower]) : Number(p.Stats[statMagicPower]);
    case AttackMelee:
        return Number(p.Stats[statAttackBlow]);
    case AttackRanged:
        return Number(p.Stats[statAttackShot]);
    default:
        return {};
    }
}

// Run this before TPersInfoPanel::Create, which copies the sprite index into the attack icon.
void LoadPanelSprites()
{
    if (MainRender != nullptr)
        KitState.PanelNoIcon = LoadSprite(InterfaceFolder + "Windows\\Common\\Icons\\NoIcon.tga", 1);
}

// ---------------------------------------------------------------------------
// Info panel

TGUI_Object* TPersInfoPanel::AddStatObject(int32_t icon, int32_t tag)
{
    // The object starts hidden and disabled until Show turns it on. The panel keeps the pointer
    // and deletes it in Destroy, after taking it out of the window.
    auto* object = new TGUI_Object(MainRender);
    object->Visible = 0;
    object->Enabled = 0;
    object->Sprite = icon;
    object->Width = object->Height = 32;
    object->Tag = tag;
    object->OnEnter = StatHintHandler;
    if (Window != nullptr)
        Window->AddObject(object, "pi_Object", 0);
    return object;
}

// Call Destroy before creating again, as the pointers and sprite indexes are overwritten here. The
// skills caption is printed once because it does not depend on the personage.
void TPersInfoPanel::Create(TGUI_GraphicWindow* window)
{
    Window = window;
    NameList = new TGUI_StringList(MainRender, 4);
    NameList->Width = 340;
    NameList->Height = 54;
    NameList->Visible = 0;
    if (Window != nullptr)
        Window->AddObject(NameList, "pi_SL_PersonageName", 0);
    if (MainRender != nullptr)
        for (int32_t* sprite : {&ExperienceText, &LevelText, &HitsText, &AttackText, &InitiativeText,
                                &MeleeDefenseText, &RangedDefenseText, &WillText, &SkillsCaption})
            CreateInterfaceSprite(*sprite);
    // The five fixed stats carry constant negative tags. The attack icon starts at 0, and
    // SetPersonage gives it the weapon's bonus id.
    HitsObject = AddStatObject(KitState.StatIcons[StatIconHealth], -1);
    InitiativeObject = AddStatObject(KitState.StatIcons[StatIconInitiative], -2);
    MeleeDefenseObject = AddStatObject(KitState.StatIcons[StatIconMeleeDefence], -3);
    WillObject = AddStatObject(KitState.StatIcons[StatIconMagicDefence], -4);
    RangedDefenseObject = AddStatObject(KitState.StatIcons[StatIconRangedDefence], -5);
    AttackObject = AddStatObject(KitState.PanelNoIcon, 0);
    PrintInto(SkillsCaption, 27, PanelText("Tent_Skills"));
    ShowStats = 0;
    CampLayout = 0;
}

// No pointer to the personage is kept: its values are printed into sprites here, so a changed
// personage needs another call. Call Show afterwards too, since the new texts may have other
// widths.
void TPersInfoPanel::SetPersonage(const TPersonage& source)
{
    const TPersonage p = source;
    Horse = p.Horse;
    const std::u16string name = PersonageDisplayName(p);
    if (NameList != nullptr) {
        NameList->Clear();
        const int32_t typeFont = PanelFont(26);
        // The name keeps to one line, so the type line and the level line
        // under it keep their places: a name too wide for the list takes
        // the type line's smaller font, and one still too wide is cut.
        const int32_t room = NameList->Width - 2 * NameList->MarginX;
        int32_t nameFont = PanelFont(31);
        std::u16string shown = name;
        if (PanelTextWidth(nameFont, shown) > room) {
            nameFont = typeFont;
            if (PanelTextWidth(nameFont, shown) > room) {
                // At least one character survives the cut, however narrow the list. The second
                // loop drops spaces left at the end, so "Sir " becomes "Sir..." and not "Sir ...".
                while (shown.size() > 1 && PanelTextWidth(nameFont, shown + u"...") > room)
                    shown.pop_back();
                while (!shown.empty() && shown.back() == u' ')
                    shown.pop_back();
                shown += u"...";
            }
        }
        NameList->AddText(shown, nameFont, nameFont, 2, PanelBlack, -1000);
        const std::u16string type = PersonageTypeLine(p, name);
        if (!type.empty()) {
            // The spacing is changed only when the two lines use different fonts; a name that fell
            // back to the type font leaves it alone.
            if (nameFont != typeFont)
                NameList->SetLineSpacing(nameFont, 0.85f);
            NameList->AddText(type, typeFont, typeFont, 2, PanelBlack, -1000);
        }
        // Centres the text vertically, so it has to follow the last AddText. In the 54 high list a
        // text 40 high gets a margin of 7.
        NameList->MarginY = (NameList->Height - NameList->GetTextHeight()) / 2;
    }
    PrintInto(ExperienceText, 27, PanelText("UnitExpirience") + u" " + Number(p.Experience) + u"/" + Number(p.NextLevelExp));
    // ExpLevel counts from 0, so a stored 0 is shown as level 1.
    PrintInto(LevelText, 27, PanelText("UnitLevel") + u" " + Number(int64_t{p.ExpLevel} + 1));

    const uint8_t weapon = p.PersBonus[3];
    // Melee and ranged values go through SetStackCountLabel, which also receives the weapon's
    // bonus id; spell power is printed as plain text.
    if (p.AttackMode == AttackMelee || p.AttackMode == AttackRanged) {
        const int32_t value = p.AttackMode == AttackMelee ? p.Stats[statAttackBlow] : p.Stats[statAttackShot];
        SetStackCountLabel(PanelFont(31), value, weapon, AttackText, 0);
    } else {
        PrintInto(AttackText, 31, PersonageAttackText(p, IsBattleOnScreen()));
    }
    if (AttackObject != nullptr) {
        const TBonusTTX* entry = weapon != 0 ? SignBonusEntry(weapon) : nullptr;
        // Icon and tag change together: without a usable icon the tag falls back to 0, so the
        // object does not carry the id of a weapon it does not show.
        const bool icon = entry != nullptr && entry->Icon > 0;
        AttackObject->Sprite = icon ? entry->Icon : KitState.PanelNoIcon;
        AttackObject->Tag = icon ? weapon : 0;
    }
    PrintInto(HitsText, 31, Number(p.Hits) + u"/" + Number(p.Stats[statHits]));
    PrintInto(InitiativeText, 31, Number(p.Stats[statInitiative]));
    PrintInto(MeleeDefenseText, 31, Number(p.Stats[statDefense]));
    PrintInto(RangedDefenseText, 31, Number(p.Stats[statProtect]));
    PrintInto(WillText, 31, Number(p.Stats[statWill]));
}

// Places everything for one of two layouts: centred on the screen for the camp, or relative to (x,
// y) elsewhere. It measures the printed sprites, so a later SetPersonage needs another Show.
void TPersInfoPanel::Show(int32_t x, int32_t y, bool campLayout)
{
    X = x;
    Y = y;
    CampLayout = campLayout ? 1 : 0;
    if (NameList != nullptr)
        NameList->Visible = 1;
    const int32_t guiWidth = GUIVirtualSize.Width;
    int32_t b = 0, c = 0, rows[3] = {};
    if (campLayout) {
        // Only an active window is arranged before its name position is read. Without a window the
        // name list lands at Y 15.
        if (Window != nullptr && Window->State == GUI_STATE_ACTIVE)
            Window->Arrange();
        const int32_t nameY = (Window != nullptr ? Window->GetValue("s_PersonageName.Y") : 0) + 15;
        if (NameList != nullptr) {
            NameList->X = (guiWidth - NameList->Width) / 2;
            NameList->Y = nameY;
        }
        b = x + 131;
        c = x + 248;
        rows[0] = y + 110;
        rows[1] = y + 152;
        rows[2] = y + 194;
        LevelX = (guiWidth - PanelSpriteWidth(LevelText)) / 2 - 70;
        // The experience sits right of centre but at least 12 pixels after the level. On a 1000
        // wide screen with a level text of 80, LevelX is 460 - 70 = 390; an experience text of 200
        // would start at 430, so it moves to 390 + 80 + 12 = 482.
        ExperienceX = std::max((guiWidth - PanelSpriteWidth(ExperienceText)) / 2 + 30,
                               LevelX + PanelSpriteWidth(LevelText) + 12);
        LevelY = ExperienceY = nameY + 50;
        // The camp layout has no caption: Draw skips it, and its position is parked off screen.
        CaptionX = CaptionY = -50;
    } else {
        PlaceObject(NameList, x - 35, y + 15);
        b = x + 19;
        c = x + 138;
        rows[0] = y + 103;
        rows[1] = y + 135;
        rows[2] = y + 168;
        // Level and experience are centred on x + 65 and x + 165. With widths 60 and 120 the level
        // starts at x + 35, and the experience at x + 107 instead of x + 105 to keep the gap.
        LevelX = x + 65 - PanelSpriteWidth(LevelText) / 2;
        // Long texts in a large font would run into each other: the
        // experience then starts a gap after the level.
        ExperienceX = std::max(x + 165 - PanelSpriteWidth(ExperienceText) / 2,
                               LevelX + PanelSpriteWidth(LevelText) + 12);
        LevelY = ExperienceY = y + 60;
        CaptionX = x + 140 - PanelSpriteWidth(SkillsCaption) / 2;
        CaptionY = y + 203;
    }
    // This order has to match the texts array in Draw, because StatX and StatY are shared by
    // index. The first three go in the left column and the rest in the right: index 4, ranged
    // defence, takes column c and rows[1].
    TGUI_Object* objects[6] = {HitsObject, AttackObject, InitiativeObject,
                               MeleeDefenseObject, RangedDefenseObject, WillObject};
    // In the camp the stats give way to an open upgrade view. The flag is read here, so a change
    // to it takes effect at the next Show.
    const bool shown = !campLayout || !UpgradeViewOpen;
    for (int32_t i = 0; i < 6; i++) {
        const int32_t column = i < 3 ? b : c;
        const int32_t row = rows[i % 3];
        PlaceObject(objects[i], column, row);
        if (objects[i] != nullptr) {
            objects[i]->Visible = shown ? 1 : 0;
            objects[i]->Enabled = shown ? 1 : 0;
        }
        // StatX holds the centre of the number, 72 pixels right of the icon's left edge; Draw
        // subtracts half the text's width.
        StatX[static_cast<size_t>(i)] = column + 72;
        StatY[static_cast<size_t>(i)] = row + 2;
    }
    ShowStats = shown ? 1 : 0;
}

// Affects only the icon objects. ShowStats is untouched, so Draw goes on printing the numbers
// until Show clears it.
void TPersInfoPanel::HideStatObjects()
{
    for (TGUI_Object* object : {HitsObject, AttackObject, InitiativeObject, MeleeDefenseObject, RangedDefenseObject,
                                WillObject})
        if (object != nullptr) {
            object->Visible = 0;
            object->Enabled = 0;
        }
}

// Draws just the printed texts; the name list and the stat icons are objects of the window. Level
// and experience appear even while the stats are hidden.
void TPersInfoPanel::Draw()
{
    DrawSpriteAt(LevelText, LevelX, LevelY, -1);
    DrawSpriteAt(ExperienceText, ExperienceX, ExperienceY, -1);
    if (CampLayout == 0)
        DrawSpriteAt(SkillsCaption, CaptionX, CaptionY, -1);
    if (ShowStats == 0)
        return;
    const int32_t texts[6] = {HitsText, AttackText, InitiativeText, MeleeDefenseText, RangedDefenseText, WillText};
    for (size_t i = 0; i < 6; i++)
        DrawSpriteAt(texts[i], StatX[i] - PanelSpriteWidth(texts[i]) / 2, StatY[i], -1);
}

// Each object leaves the window before it is deleted, so the window keeps no dangling pointer.
// Pointers become null and freed sprites -1, which makes a second call harmless.
void TPersInfoPanel::Destroy()
{
    for (TGUI_Object* object : {static_cast<TGUI_Object*>(NameList), HitsObject, AttackObject, InitiativeObject,
                                MeleeDefenseObject, RangedDefenseObject, WillObject}) {
        if (object == nullptr)
            continue;
        if (Window != nullptr)
            Window->RemoveObject(object);
        delete object;
    }
    NameList = nullptr;
    HitsObject = AttackObject = InitiativeObject = MeleeDefenseObject = RangedDefenseObject = WillObject = nullptr;
    if (MainRender != nullptr)
        for (int32_t* sprite : {&ExperienceText, &LevelText, &HitsText, &AttackText, &InitiativeText,
                                &MeleeDefenseText, &RangedDefenseText, &WillText, &SkillsCaption})
            if (*sprite >= 0) {
                MainRender->Sprite_Free(*sprite);
                *sprite = -1;
            }
    Window = nullptr;
}

// ---------------------------------------------------------------------------
// Signs

uint8_t BonusByName(const std::string& name)
{
    // Exact, case-sensitive search that starts at 1, since 0 means "not found". SignBonusEntry
    // rejects 0, so AddSign drops a sign with an unknown name.
    for (int32_t b = 1; b < BonusTypeCount; b++)
        if (name == BonusNames[b])
            return static_cast<uint8_t>(b);
    return 0;
}

// Builds the list of wanted signs without touching the panel. Equipment, active abilities and
// spells are collected in each mode; mode 2 adds ordinary bonuses, and mode 3 adds those plus
// effect bonuses and running effects. Requests are added in rising order of kind, which keeps each
// layout group in one unbroken run, as LayoutSignList needs.
std::vector<TSignRequest> CollectSigns(const TPersonage& p, uint8_t mode)
{
    std::vector<TSignRequest> signs;
    auto bonus = [&](uint8_t kind, int32_t value) {
        signs.push_back({kind, value, -1, value > 0 && value < BonusTypeCount ? BonusNames[value] : ""});
    };
    auto named = [&](const char* name) {
        signs.push_back({1, BonusByName(name), -1, name});
    };
    // A bit mask: bit k set means item kind k can be equipped, and ItemKindBonus[k] names the
    // bonus whose icon stands for it.
    const uint64_t kinds = GetEquipableItemKinds(p);
    for (int32_t k = 0; k <= 36; k++)
        if ((kinds >> k) & 1u)
            bonus(1, ItemKindBonus[k]);
    // Of the weapon slot, only claws and paws are added here.
    const uint8_t weapon = p.PersBonus[3];
    if (weapon == bClaws || weapon == bPaw)
        bonus(1, weapon);
    if (p.Dagger != 0)
        bonus(1, bDagger);
    // Armour values up to 2 all show as clothes, and a value above 5 adds no sign.
    if (p.Armor <= 2)
        bonus(1, bClothes);
    else if (p.Armor == 3)
        bonus(1, bLightArmor);
    else if (p.Armor == 4)
        bonus(1, bMediumArmor);
    else if (p.Armor == 5)
        bonus(1, bHeavyArmor);
    // A personage with big shields gets the small shield sign too, while value 3 shows the pavise
    // alone.
    if (p.Shield == 1) {
        named("SmallShield");
    } else if (p.Shield == 2) {
        named("BigShield");
        named("SmallShield");
    } else if (p.Shield == 3) {
        named("Pavise");
    }
    TByteArray listed;
    ListBonuses(p.BonusSet, listed);
    // A bonus with its own three-state ability icons has its own sign.
    for (uint8_t b : listed)
        if (const TBonusTTX* entry = SignBonusEntry(b); entry != nullptr && entry->Active)
            bonus(2, b);
    // Spell slots count from 1 to 7; slot 0 is not read.
    for (int32_t s = 1; s <= 7; s++)
        if (p.Spells[s].Spell > 0)
            signs.push_back({3, p.Spells[s].Spell, 0, std::to_string(p.Spells[s].Spell)});
    if (mode == 2 || mode == 3)
        for (uint8_t b : listed)
            if (!IsEffectBonus(b) && !IsHiddenBonus(b))
                signs.push_back({4, b, 0, BonusNames[b]});
    if (mode == 3) {
        for (uint8_t b : listed)
            if (IsEffectBonus(b) && !IsHiddenBonus(b))
                signs.push_back({5, b, 0, BonusNames[b]});
        // The effect's power travels in Extra, and SignDescription passes it on to the spell text.
        for (int32_t e = 1; e <= 5; e++)
            if (p.Effects[e].Spell > 0)
                signs.push_back({6, p.Effects[e].Spell, p.Effects[e].Power, std::to_string(p.Effects[e].Spell)});
    }
    return signs;
}

// Fills two columns 185 apart, with rows of 34, and puts one position into at for each kind, in
// the same order. For kinds 1, 1, 2, 3 at (400, 100) the first three share a group and get (215,
// 100), (400, 100) and (215, 134). Kind 3 opens a new group below those two rows plus a gap of 17,
// at (215, 185).
void LayoutSignList(const std::vector<uint8_t>& kinds, int32_t x, int32_t y,
                    std::vector<std::pair<int32_t, int32_t>>& at)
{
    at.clear();
    int32_t w = 0, rowOffset = 0, gaps = 0;
    for (size_t i = 0; i < kinds.size(); i++) {
        if (i > 0 && SignGroup(kinds[i]) != SignGroup(kinds[i - 1])) {
            // Adds the rows the finished group used, counting a half-filled one: three signs take
            // (3 - 1) / 2 + 1 = 2 rows.
            rowOffset += (w - 1) / 2 + 1;
            gaps++;
            w = 0;
        }
        w++;
        at.emplace_back(x - (w % 2) * 185, y + ((w - 1) / 2 + rowOffset) * 34 + gaps * 17);
    }
}

// Builds all entries once, hidden; SetPersonage later only refills them. Each tag refers to the
// address of its entry inside this panel, so the panel must not be moved or copied between Create
// and Destroy.
void TSignsPanel::Create(TGUI_GraphicWindow* window)
{
    Window = window;
    auto make = [&](TSignEntry& entry, TGUI_Label*& label, const std::string& name, const std::string& labelName) {
        entry = TSignEntry();
        entry.Object = new TGUI_Object(MainRender);
        entry.Object->Width = entry.Object->Height = 32;
        entry.Object->Tag = ObjectTagFor(&entry, TagKindSign);
        entry.Object->OnEnter = SignHintHandler;
        entry.Object->Visible = 0;
        entry.Object->Enabled = 0;
        label = new TGUI_Label(MainRender);
        label->Width = 150;
        label->Height = 30;
        label->Align = 2;
        label->SetFont(PanelFont(25));
        label->SetColor(PanelBlack);
        label->Visible = 0;
        label->Enabled = 0;
        if (Window != nullptr) {
            Window->AddObject(entry.Object, name, 0);
            Window->AddObject(label, labelName, 0);
        }
    };
    for (int32_t i = 0; i < SignCount; i++)
        make(Signs[static_cast<size_t>(i)], SignTexts[static_cast<size_t>(i)],
             "ps_Signs[" + std::to_string(i) + "].obj_Region", "ps_SignsText[" + std::to_string(i) + "]");
    for (int32_t i = 0; i < EffectCount; i++)
        make(Effects[static_cast<size_t>(i)], EffectTexts[static_cast<size_t>(i)],
             "ps_SignEffects[" + std::to_string(i) + "].obj_Region", "ps_SignEffectsText[" + std::to_string(i) + "]");
}

// Takes the next free entry, or returns false without using one when the sign has no icon or its
// list is full. Kinds 3 and 6 look up a spell and the others a bonus; kinds 5 and 6 go to the
// effects list, the rest to the signs.
bool TSignsPanel::AddSign(uint8_t kind, int32_t value, int32_t extra)
{
    int32_t icon = 0;
    if (kind == 3 || kind == 6) {
        if (const TSpell* spell = FindSpell(value))
            icon = spell->Icon;
    } else if (const TBonusTTX* entry = SignBonusEntry(value)) {
        icon = entry->Icon;
    }
    if (icon <= 0)
        return false;
    const bool effect = kind == 5 || kind == 6;
    int32_t& used = effect ? UsedEffects : UsedSigns;
    if (used >= (effect ? EffectCount : SignCount))
        return false;
    TSignEntry& entry = effect ? Effects[static_cast<size_t>(used)] : Signs[static_cast<size_t>(used)];
    used++;
    entry.Kind = kind;
    entry.Value = value;
    entry.Extra = extra;
    // Points at the panel's own copy of the personage, so the hint for kinds 3 to 5 can describe
    // the sign with that personage's values.
    entry.Personage = kind >= 3 && kind <= 5 ? &Personage : nullptr;
    if (entry.Object != nullptr) {
        entry.Object->Sprite = icon;
        entry.Object->Width = entry.Object->Height = 32;
    }
    return true;
}

// Replaces all signs and leaves them hidden, so Show has to follow. The personage is copied first,
// because the entries point at the copy and the caller's record may go away.
void TSignsPanel::SetPersonage(const TPersonage& personage, uint8_t mode, bool listLayout)
{
    Personage = personage;
    Mode = mode;
    UsedSigns = UsedEffects = 0;
    auto empty = [](TSignEntry& entry, TGUI_Label* label) {
        entry.Kind = 0;
        entry.Value = entry.Extra = -1;
        entry.Personage = nullptr;
        if (entry.Object != nullptr) {
            entry.Object->Visible = entry.Object->Enabled = 0;
            entry.Object->Sprite = -1;
            // SetPosition takes a coordinate of 0 or less as "not placed yet".
            entry.Object->X = entry.Object->Y = 0;
        }
        if (label != nullptr)
            label->Visible = 0;
    };
    for (size_t i = 0; i < Signs.size(); i++)
        empty(Signs[i], SignTexts[i]);
    for (size_t i = 0; i < Effects.size(); i++)
        empty(Effects[i], EffectTexts[i]);
    for (const TSignRequest& sign : CollectSigns(Personage, mode))
        AddSign(sign.Kind, sign.Value, sign.Extra);

    auto label = [&](TSignEntry& entry, TGUI_Label* text, bool offScreen) {
        if (text == nullptr || entry.Object == nullptr)
            return;
        std::u16string name;
        if ((entry.Kind == 3 || entry.Kind == 6) && entry.Value >= 1 && entry.Value <= SpellMax) {
            if (const TSpell* spell = FindSpell(entry.Value))
                name = spell->Name;
        } else if (const TBonusTTX* bonusEntry = SignBonusEntry(entry.Value)) {
            name = bonusEntry->Name;
        }
        text->SetText(name);
        text->SetInterval(name.size() > 20 ? -1 : -1000);
        // The grid shows icons alone. Show still makes the labels visible, so they are kept out of
        // sight by position.
        if (offScreen) {
            text->X = -500;
            text->Y = -50;
        } else {
            text->X = entry.Object->X + 34;
            text->Y = entry.Object->Y + 10;
        }
        if (Window != nullptr)
            Window->MoveObjectLast(text);
    };
    // Signs run eight to a row in steps of 33: n = 9 lands at (X - 214, Y + 8).
    if (!listLayout) {
        for (int32_t n = 0; n < UsedSigns; n++) {
            PlaceObject(Signs[static_cast<size_t>(n)].Object, X - 247 + (n % 8) * 33, Y - 25 + (n / 8) * 33);
            label(Signs[static_cast<size_t>(n)], SignTexts[static_cast<size_t>(n)], true);
        }
        // Effects count from 1 and stack upwards, six to a row. As the column is n % 6, a row
        // starts in column 1 and its sixth icon takes column 0 at the left; n = 7 lands at (X -
        // 444, Y - 81).
        for (int32_t n = 1; n <= UsedEffects; n++) {
            PlaceObject(Effects[static_cast<size_t>(n - 1)].Object, X - 476 + (n % 6) * 32, Y - 49 - ((n - 1) / 6) * 32);
            label(Effects[static_cast<size_t>(n - 1)], EffectTexts[static_cast<size_t>(n - 1)], true);
        }
        return;
    }
    // The kinds come from the entries really filled, not from the requests, because AddSign may
    // have dropped some and the positions must match Signs by index.
    std::vector<uint8_t> kinds;
    for (int32_t n = 0; n < UsedSigns; n++)
        kinds.push_back(Signs[static_cast<size_t>(n)].Kind);
    std::vector<std::pair<int32_t, int32_t>> at;
    LayoutSignList(kinds, X, Y, at);
    for (int32_t n = 0; n < UsedSigns; n++) {
        PlaceObject(Signs[static_cast<size_t>(n)].Object, at[static_cast<size_t>(n)].first,
                    at[static_cast<size_t>(n)].second);
        label(Signs[static_cast<size_t>(n)], SignTexts[static_cast<size_t>(n)], false);
    }
    // Effects use the same two columns 300 further left, with their own rows: the first is at X -
    // 485, the second at X - 300, and the third starts the next row.
    for (int32_t w = 1; w <= UsedEffects; w++) {
        PlaceObject(Effects[static_cast<size_t>(w - 1)].Object, X - (w % 2) * 185 - 300, Y + ((w - 1) / 2) * 34);
        label(Effects[static_cast<size_t>(w - 1)], EffectTexts[static_cast<size_t>(w - 1)], false);
    }
}

// Stores the origin for the next SetPersonage and moves only icons that have a sprite but no place
// yet. Icons already laid out stay put, so moving a filled panel takes another SetPersonage.
void TSignsPanel::SetPosition(int32_t x, int32_t y)
{
    X = x;
    Y = y;
    for (auto* entries : {&Signs})
        for (TSignEntry& entry : *entries)
            if (entry.Object != nullptr && entry.Object->Sprite > 0 && (entry.Object->X <= 0 || entry.Object->Y <= 0))
                PlaceObject(entry.Object, x, y);
    for (TSignEntry& entry : Effects)
        if (entry.Object != nullptr && entry.Object->Sprite > 0 && (entry.Object->X <= 0 || entry.Object->Y <= 0))
            PlaceObject(entry.Object, x, y);
}

// Entries with kind 0 are unused and stay hidden, so call this after SetPersonage has filled the
// panel.
void TSignsPanel::Show()
{
    Shown = 1;
    for (size_t i = 0; i < Signs.size(); i++)
        if (Signs[i].Kind != 0 && Signs[i].Object != nullptr) {
            Signs[i].Object->Visible = Signs[i].Object->Enabled = 1;
            if (SignTexts[i] != nullptr)
                SignTexts[i]->Visible = 1;
        }
    for (size_t i = 0; i < Effects.size(); i++)
        if (Effects[i].Kind != 0 && Effects[i].Object != nullptr) {
            Effects[i].Object->Visible = Effects[i].Object->Enabled = 1;
            if (EffectTexts[i] != nullptr)
                EffectTexts[i]->Visible = 1;
        }
}

// Hides everything but keeps the entries filled, so Show can bring the same signs back without
// SetPersonage.
void TSignsPanel::Hide()
{
    Shown = 0;
    for (size_t i = 0; i < Signs.size(); i++) {
        if (Signs[i].Object != nullptr)
            Signs[i].Object->Visible = Signs[i].Object->Enabled = 0;
        if (SignTexts[i] != nullptr)
            SignTexts[i]->Visible = 0;
    }
    for (size_t i = 0; i < Effects.size(); i++) {
        if (Effects[i].Object != nullptr)
            Effects[i].Object->Visible = Effects[i].Object->Enabled = 0;
        if (EffectTexts[i] != nullptr)
            EffectTexts[i]->Visible = 0;
    }
}

// Besides deleting the objects, this releases each entry's tag, which refers to memory inside the
// panel. Kinds are not cleared; the null Object is what makes Show pass over the entries
// afterwards.
void TSignsPanel::Destroy()
{
    auto drop = [&](TSignEntry& entry, TGUI_Label*& label) {
        for (TGUI_Object* object : {entry.Object, static_cast<TGUI_Object*>(label)}) {
            if (object == nullptr)
                continue;
            if (Window != nullptr)
                Window->RemoveObject(object);
            delete object;
        }
        ReleaseObjectTag(&entry);
        entry.Object = nullptr;
        label = nullptr;
    };
    for (size_t i = 0; i < Signs.size(); i++)
        drop(Signs[i], SignTexts[i]);
    for (size_t i = 0; i < Effects.size(); i++)
        drop(Effects[i], EffectTexts[i]);
    Window = nullptr;
}

std::u16string SignDescription(const TSignEntry& entry)
{
    // A value outside the bonus table becomes 0 here; the cast to a byte alone could wrap it round
    // to some other bonus.
    const uint8_t bonus = entry.Value > 0 && entry.Value < BonusTypeCount ? static_cast<uint8_t>(entry.Value) : 0;
    switch (entry.Kind) {
    case 1:
    case 2:
        return GetBonusDescription(bonus);
    case 3:
        // Without a personage the spell is described at power 0.
        return entry.Personage != nullptr ? GetPersonageSpellDescription(entry.Value, *entry.Personage, true)
                                          : GetSpellDescription(entry.Value, 0);
    case 4:
    case 5:
        return entry.Personage != nullptr ? GetPersonageBonusDescription(bonus, *entry.Personage)
                                          : GetBonusDescription(bonus);
    case 6:
        return GetSpellDescription(entry.Value, entry.Extra);
    default:
        return {};
    }
}

// Finds the sign through the object's tag and shows its description as a hint. An unknown tag or
// an emptied entry opens nothing.
void SignHintHandler(TGUI_Object* object)
{
    if (object == nullptr)
        return;
    const auto* entry = static_cast<const TSignEntry*>(ObjectTagTarget(object->Tag, TagKindSign));
    if (entry == nullptr || entry->Kind == 0)
        return;
    THint& hint = MainHint();
    // The hint is tied to its owner and cleared before the new text goes in; Layout comes last
    // because it works on the finished content.
    hint.Attach(HintCloseAwayFromOwner, HintOpenOverOwner, object, true, -1);
    hint.Clear(HintSmallFrame, 0);
    AddHintTitleAndBody(SignDescription(*entry));
    hint.Layout();
}
