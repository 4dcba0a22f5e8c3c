/*
 * Fills the shared main hint with a line of plain text, an item's description, or the explanation
 * of a stat or bonus. The filling follows one order: the hint is cleared, lines are opened and
 * given an icon and text, and Layout comes last. ShowHintTextAt, ShowItemHintAt and
 * StatHintHandler also attach the hint to an object first, while ShowItemHint and
 * AddHintTitleAndBody only add lines and leave clearing and layout to the caller. Stat icons and
 * the captured gold amount come from KitState, so LoadStatIcons and SetCapturedGoldAmount have to
 * run before a hint that shows them.
 */
#include "screens/kit/Duskmarch_Base_HintTexts.h"

#include <cmath>
#include <iterator>

#include "model/Support.h"
#include "model/personage/Personage_Rules.h"
#include "model/tables/BonusType.h"
#include "model/tables/GameEnums.h"
#include "model/tables/Global.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/kit/Duskmarch_KitState.h"
#include "screens/kit/Duskmarch_SharedTables.h"

// The index is not checked: callers pass 0..StatIconCount - 1.
int32_t StatIcon(int32_t icon)
{
    return KitState.StatIcons[icon];
}
// The position in this list is the icon's index: LoadStatIcons puts file i into StatIcons[i], so
// the order must stay in step with the StatIcon... constants.
const char* const StatIconFiles[StatIconCount] = {
    "Weapon_Sword.tga",       "Weapon_Bow.tga",        "Charact_DistantArmor.tga",
    "Charact_SpellPower.tga", "Charact_Health.tga",    "Charact_WoundHeal.tga",
    "Charact_Initiative.tga", "Charact_Willpower.tga", "Charact_MeleeArmor.tga"};

// Kept until a hint for CapturedGoldItem is built; a hint already on show keeps the old number.
void SetCapturedGoldAmount(int32_t gold)
{
    KitState.CapturedGoldAmount = gold;
}

namespace {

// Both separators end in a dash followed by their line break, which is how SplitSection finds
// their end; a change here must keep that ending.
const std::u16string ProgramSeparator = u"<br>----------------<br>";
const std::u16string FileSeparator = u"#\\----------------#\\";

// Widens char by char, so it suits ASCII only (numbers, internal names); a multi-byte UTF-8 letter
// would come out as several wrong characters.
std::u16string HintAscii(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

std::u16string Localized(const char* section, const std::string& key)
{
    if (TextsIni == nullptr)
        return {};
    return GetLocalizedText(*TextsIni, section, key);
}

// A line of text in the hint font and colour into the main hint's last line.
void AddLineText(const std::u16string& text)
{
    if (TGUI_StringList* list = MainHint().GetLineList())
        list->AddText(text, HintFont, HintFont, 1, HintTextColour, -1000);
}

// Looks the bonus up in two steps, number to group and entry, then to the table. Groups and
// entries count from 1, so a place holding 0 means the bonus has no description and gives nullptr.
const TBonusTTX* BonusEntry(uint8_t bonus)
{
    if (bonus >= BonusTypeCount)
        return nullptr;
    const TBonusPlace& place = BonusIndex[bonus];
    if (place.Group < 1 || place.Group > BonusGroupMax || place.Entry < 1 || place.Entry > BonusGroupEntryMax)
        return nullptr;
    return &BonusTable[place.Group][place.Entry];
}

// 0 stands for "no icon", whether the entry is missing or its icon is negative; ShowItemHint tests
// for it before replacing a default icon.
int32_t BonusIcon(uint8_t bonus)
{
    const TBonusTTX* entry = BonusEntry(bonus);
    return entry != nullptr && entry->Icon >= 0 ? entry->Icon : 0;
}

// Splits at the first separator: the program's when it comes before any
// "#\" (or there is none), else the file's.
void SplitSection(const std::u16string& text, std::u16string& title, std::u16string& body)
{
    const size_t program = text.find(ProgramSeparator);
    const size_t fileBreak = text.find(u"#\\");
    if (program != std::u16string::npos && (fileBreak == std::u16string::npos || program < fileBreak)) {
        title = text.substr(0, program);
        // The first "-<br>" after the start is the last dash with the closing break; skipping its
        // 5 characters lands on the body. The file's form below does the same with the 3
        // characters of "-#\".
        const size_t rest = text.find(u"-<br>", program);
        body = text.substr(rest + 5);
        return;
    }
    const size_t file = text.find(FileSeparator);
    if (file != std::u16string::npos) {
        title = text.substr(0, file);
        const size_t rest = text.find(u"-#\\", file);
        body = text.substr(rest + 3);
        return;
    }
    // No separator: everything is title, and the empty body ends the loop in AddHintTitleAndBody.
    title = text;
    body.clear();
}

// Joins the digits it meets and skips the rest: "%10" gives 10, a text without digits 0. The cap
// at 1000000000 keeps a long run of digits within int32_t.
int32_t ReadDigits(const std::u16string& text)
{
    int64_t n = 0;
    for (char16_t c : text)
        if (c >= u'0' && c <= u'9')
            n = std::min<int64_t>(n * 10 + (c - u'0'), 1000000000);
    return static_cast<int32_t>(n);
}

} // namespace

void LoadStatIcons()
{
    for (int32_t i = 0; i < StatIconCount; i++)
        KitState.StatIcons[i] = LoadSprite(InterfaceFolder + "Windows\\Common\\Icons\\" + StatIconFiles[i], 1);
}

// 0 means the quality has no colour of its own; ShowItemHint then uses HintTextColour.
uint32_t ItemQualityColour(int32_t quality)
{
    return quality >= 0 && quality < static_cast<int32_t>(std::size(ItemQualityInks)) ? ItemQualityInks[quality] : 0;
}

void ShowHintText(const std::u16string& text)
{
    THint& hint = MainHint();
    hint.Clear(HintSmallFrame, 0);
    hint.NewLine();
    AddLineText(text);
    hint.Layout();
}

void ShowHintTextAt(const std::u16string& text, TGUI_Object* owner)
{
    MainHint().Attach(HintCloseAwayFromOwner, HintOpenOverOwner, owner, true, -1);
    ShowHintText(text);
}

// Replaces each [n] by value * n and each [%n] by value / n. With value 25, "[3]" gives 75 and
// "[%10]" gives 2, as 2.5 rounds half to even. False when a bracket is not closed; text then holds
// just the part done so far.
bool FillBonusPlaceholders(const std::u16string& description, int32_t value, std::u16string& text)
{
    text.clear();
    std::u16string rest = description;
    size_t open = rest.find(u'[');
    while (open != std::u16string::npos) {
        const size_t close = rest.find(u']', open);
        if (close == std::u16string::npos)
            return false;
        text += rest.substr(0, open);
        const std::u16string p = rest.substr(open + 1, close - open - 1);
        int32_t n = ReadDigits(p);
        // An empty or zero placeholder counts as 1: "[]" shows the value itself, and the division
        // below never meets 0.
        if (n == 0)
            n = 1;
        // Multiplied in 64 bits, as value * n can exceed int32_t.
        const int64_t shown = !p.empty() && p[0] == u'%'
                                  ? static_cast<int64_t>(std::nearbyint(static_cast<double>(value) / n))
                                  : int64_t{value} * n;
        text += HintAscii(std::to_string(shown));
        rest.erase(0, close + 1);
        open = rest.find(u'[');
    }
    text += rest;
    return true;
}

// The divider takes a line of its own, stretched; the second NewLine opens the line that the
// following text goes into.
void AddHintDivider()
{
    THint& hint = MainHint();
    hint.NewLine();
    hint.SetLineValue(hint.DividerSprite());
    hint.Lines.back().Stretch = 1;
    hint.NewLine();
}

// Adds the bonus below what the hint already holds and returns the same words in text, joined by
// ProgramSeparator so that SplitSection can part them again. An unknown bonus leaves both hint and
// text as they were; a description with an unclosed bracket gives only the error text and draws
// nothing.
void ShowBonusHint(uint8_t bonus, std::u16string& text)
{
    const TBonusTTX* entry = BonusEntry(bonus);
    if (entry == nullptr)
        return;
    std::u16string filled;
    if (!FillBonusPlaceholders(entry->Descript, BonusValues[bonus], filled)) {
        text = u"Error! Incorrect bonus " + HintAscii(BonusNames[bonus]);
        return;
    }
    if (!filled.empty()) {
        THint& hint = MainHint();
        AddHintDivider();
        hint.SetLineValue(BonusIcon(bonus));
        AddLineText(entry->Name);
        hint.NewLine();
        AddLineText(filled);
        hint.Layout();
    }
    text = entry->Name + ProgramSeparator + filled;
}

// Writes into the hint's current line, then a divider and a line for each further section. Each
// pass cuts one section off body or empties it, so the loop ends.
void AddHintTitleAndBody(const std::u16string& text)
{
    if (text.empty())
        return;
    std::u16string title, body;
    SplitSection(text, title, body);
    AddLineText(title);
    while (!body.empty()) {
        AddHintDivider();
        // Copied because body is also an output of the call.
        const std::u16string remaining = body;
        SplitSection(remaining, title, body);
        AddLineText(title);
    }
}

// With value 5: mode ' ' gives "+5 Name", '=' gives "Name = +5 " and '%' gives "+5% Name". A
// negative value brings its own minus.
std::u16string FormatHintStatLine(int32_t value, char16_t mode, const std::u16string& name)
{
    const std::u16string v = (value > 0 ? u"+" : u"") + HintAscii(std::to_string(value));
    if (mode == u' ')
        return v + u" " + name;
    if (mode == u'=')
        return name + u" = " + v + u" ";
    return v + std::u16string(1, mode) + u" " + name;
}

// Fills the current line and opens the next, so rows can be added one after another. A zero value
// adds no row and is not counted, which lets ShowItemHint tell whether anything was shown.
void AddHintStatLine(int32_t value, int32_t icon, char16_t mode, const std::u16string& name, int32_t& count)
{
    if (value == 0)
        return;
    THint& hint = MainHint();
    hint.SetLineValue(icon);
    AddLineText(FormatHintStatLine(value, mode, name));
    hint.NewLine();
    count++;
}

void ShowItemHintAt(int32_t item, TGUI_Object* owner)
{
    THint& hint = MainHint();
    if (owner != nullptr)
        hint.Attach(HintCloseAwayFromOwner, HintOpenOverOwner, owner, true, -1);
    hint.Clear(HintSmallFrame, 0);
    ShowItemHint(item);
    hint.Layout();
}

void ShowItemHint(int32_t item)
{
    THint& hint = MainHint();
    // Tested before the range check, so the gold entry is shown whether or not its number is a
    // valid item index.
    if (item == CapturedGoldItem) {
        hint.NewLine();
        if (TGUI_Label* label = hint.GetLineLabel()) {
            label->SetFont(FontSlots[2]);
            label->SetText(ReplaceAll(Localized("Texts", "CapturedGold"), u"%%",
                                      HintAscii(std::to_string(KitState.CapturedGoldAmount))));
        }
        return;
    }
    if (item < 1 || item > ItemMax)
        return;
    const TItems& entry = ItemTable[item];
    hint.NewLine();
    if (TGUI_Label* label = hint.GetLineLabel()) {
        label->SetFont(FontSlots[2]);
        const uint32_t colour = ItemQualityColour(entry.Unique);
        label->SetColor(colour != 0 ? colour : HintTextColour);
        label->SetText(StripTextComment(ItemNames[item].Name));
    }
    hint.NewLine();

    const auto type = static_cast<TItemType>(entry.MainType);
    // The texts key is "s" plus the type's name; the branches below pick a finer key by SubType.
    // Helms count from clothes and armour from light armour, so SubType 1 means "sClothes" for a
    // helm but "sLightArmor" for armour.
    std::string kind = entry.MainType < ItemTypeCount ? std::string("s") + ItemTypeNames[entry.MainType] : "";
    if (type == TItemType::Shield && entry.SubType == 2)
        kind = "sBigShield";
    else if (type == TItemType::Shield && entry.SubType == 3)
        kind = "sPavise";
    else if (type == TItemType::Helm && entry.SubType >= 1 && entry.SubType <= 4)
        kind = (const char* const[]){"sClothes", "sLightArmor", "sMediumArmor", "sHeavyArmor"}[entry.SubType - 1];
    else if (type == TItemType::Armor && entry.SubType >= 1 && entry.SubType <= 3)
        kind = (const char* const[]){"sLightArmor", "sMediumArmor", "sHeavyArmor"}[entry.SubType - 1];
    const std::u16string kindText = kind.empty() ? std::u16string() : Localized("Texts", kind);
    if (!kindText.empty())
        if (TGUI_Label* label = hint.GetLineLabel()) {
            label->SetFont(HintFont);
            label->SetText(u"(" + kindText + u")");
        }

    // The two attack rows start with the general icons; a weapon with an icon of its own replaces
    // the one for its way of fighting. A bow changes only the ranged icon, while staffs, wands and
    // books change neither.
    int32_t meleeIcon = KitState.StatIcons[StatIconMeleeAttack], rangedIcon = KitState.StatIcons[StatIconRangedAttack];
    // Types after Book are kept away from the ItemKindBonus look-up.
    if (entry.MainType <= static_cast<uint8_t>(TItemType::Book)) {
        const int32_t icon = BonusIcon(ItemKindBonus[entry.MainType]);
        if (icon != 0) {
            const bool ranged = type == TItemType::Sling || type == TItemType::Bow || type == TItemType::Arbalet ||
                                type == TItemType::Gun || type == TItemType::Canon;
            const bool none = type == TItemType::Staff || type == TItemType::Wand || type == TItemType::Book;
            if (ranged)
                rangedIcon = icon;
            else if (!none)
                meleeIcon = icon;
        }
    }
    hint.NewLine();
    struct TStatRow {
        int32_t Stat;
        const char* Key;
        int32_t Icon;
    };
    const TStatRow rows[] = {
        {statHits, "Health_Title", KitState.StatIcons[StatIconHealth]},
        {statInitiative, "Initiative_Title", KitState.StatIcons[StatIconInitiative]},
        {statAttackBlow, "AttackMelee_Title", meleeIcon},
        {statAttackShot, "AttackBow_Title", rangedIcon},
        {statDefense, "MeleeDefense_Title", KitState.StatIcons[StatIconMeleeDefence]},
        {statProtect, "DistanceDefense_Title", KitState.StatIcons[StatIconRangedDefence]},
        {statMagicPower, "SpellPower_Title", KitState.StatIcons[StatIconSpellPower]},
        {statWill, "MagicDefense_Title", KitState.StatIcons[StatIconMagicDefence]},
    };
    int32_t count = 0;
    // The name is looked up only for a line that shows: most values are 0.
    const auto statLine = [&count](int32_t value, int32_t icon, char16_t mode, const char* key) {
        if (value != 0)
            AddHintStatLine(value, icon, mode, Localized("Hints", key), count);
    };
    // All "=" rows come first, then the plain additions, then the percentages, each group in the
    // order of rows. An item with Abs defence 5 and Prc health 10 thus shows the defence line
    // before the health line.
    const std::pair<const TStatArray*, char16_t> groups[] = {
        {&entry.Max, u'='}, {&entry.Abs, u' '}, {&entry.Prc, u'%'}};
    for (const auto& [values, mode] : groups)
        for (const TStatRow& row : rows)
            statLine((*values)[row.Stat], row.Icon, mode, row.Key);
    statLine(entry.dHit, KitState.StatIcons[StatIconHealth], u' ', "PotionHealth");
    statLine(entry.dWound, KitState.StatIcons[StatIconWoundHealing], u' ', "PotionWoundHeal");
    statLine(entry.dMana, KitState.StatIcons[StatIconSpellPower], u' ', "PotionMana");
    // Bonus slots are read from 1 to 8; a 0 is an empty slot and may stand between used ones.
    for (int32_t i = 1; i <= 8; i++) {
        const uint8_t bonus = entry.Bonus[i];
        if (bonus == 0)
            continue;
        hint.SetLineValue(BonusIcon(bonus));
        const TBonusTTX* bonusEntry = BonusEntry(bonus);
        // A bonus without a table entry still gets a line, under its internal name.
        AddLineText(bonusEntry != nullptr ? bonusEntry->Name : HintAscii(BonusNames[bonus]));
        hint.NewLine();
        count++;
    }
    // Nothing counted above means no stat, potion effect or bonus, so the hint says so instead of
    // ending after the item's kind.
    if (count == 0) {
        hint.NewLine();
        if (TGUI_StringList* list = hint.GetLineList()) {
            list->Width = 280;
            list->AddText(Localized("Texts", "sItemNoSpecial"), HintFont, HintFont, 2, HintTextColour, -1000);
        }
    }
}

// The object's Tag chooses the content: -1..-5 a basic stat, 0 a blank line, a positive number
// below BonusTypeCount that bonus. Any other tag leaves the hint cleared and without lines.
void StatHintHandler(TGUI_Object* object)
{
    if (object == nullptr)
        return;
    THint& hint = MainHint();
    hint.Attach(HintCloseAwayFromOwner, HintOpenOverOwner, object, true, -1);
    hint.Clear(HintSmallFrame, 0);
    const int32_t tag = object->Tag;
    static const char* const keys[] = {"Health", "Initiative", "MeleeDefense", "MagicDefense", "DistanceDefense"};
    if (tag >= -5 && tag <= -1) {
        // Tag -1 reads keys[0], "Health", and tag -5 reads keys[4], "DistanceDefense"; the order
        // of keys is tied to the tags.
        hint.NewLine();
        AddLineText(Localized("Hints", keys[-tag - 1]));
    } else if (tag == 0) {
        hint.NewLine();
    } else if (tag > 0 && tag < BonusTypeCount) {
        // These ranges are bonus numbers and choose only the heading; renumbering the bonuses
        // means changing them too. Other bonuses get an empty heading line above the divider.
        const bool attack = (tag >= 114 && tag <= 131) || (tag >= 134 && tag <= 138);
        const bool spell = tag >= 139 && tag <= 162;
        hint.NewLine();
        AddLineText(attack ? Localized("Hints", "Attack") : spell ? Localized("Hints", "Spell") : u"");
        // ShowBonusHint has already put the words into the hint, so the returned text is not used
        // here.
        std::u16string text;
        ShowBonusHint(static_cast<uint8_t>(tag), text);
    }
    hint.Layout();
}

// A code without a key gives "", as a std::string must not be built from a null pointer.
std::string GetEquipRefusalKey(uint8_t code)
{
    const char* key = ItemEquipRefusalKey(code);
    return key != nullptr ? key : "";
}

// Without a key the texts are not searched, and the empty result tells the caller there is nothing
// to show.
std::u16string GetEquipRefusalText(uint8_t code)
{
    const std::string key = GetEquipRefusalKey(code);
    return key.empty() ? std::u16string() : Localized("Hints", key);
}
