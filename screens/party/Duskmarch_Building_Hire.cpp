// The Hire tab's card rules (see the header).
#include "screens/party/Duskmarch_Building_Hire.h"

#include <algorithm>
#include <cmath>

#include "model/ai/AIMain_Buildings.h"
#include "model/ai/AIMain_Movement.h"
#include "model/world/Prices.h"
#include "model/world/World_Access.h"
#include "model/world/World_Economy.h"
#include "model/world/World_Tables.h"
#include "model/personage/Personage_Rules.h"
#include "model/tables/BonusType.h"
#include "model/tables/Global.h"
#include "model/tables/Global_Texts.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/panels/Duskmarch_PersPanels.h"

// nearbyint follows the current rounding mode, which by default sends halves to the even
// neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundHalfEven(double value)
{
    // This test comes first because a NaN passes through clamp, and casting it to an integer is
    // undefined.
    if (!std::isfinite(value))
        return 0;
    // The clamp keeps the value inside the int32_t range before the cast.
    return static_cast<int32_t>(std::nearbyint(std::clamp(value, -2.0e9, 2.0e9)));
}

int32_t HireScrollRange(int32_t offered, int32_t pitch)
{
    // With 5 offered and a pitch of 150 the range is 300, the height of the two cards that don't
    // fit.
    return offered > HireVisibleCards ? (offered - HireVisibleCards) * pitch : 0;
}

int32_t HireCardTop(int32_t windowTop, int32_t n, int32_t pitch, int32_t scrollRange, double position)
{
    // 530 is a fixed offset: where card 1 stands unscrolled with a pitch of 150 (380 + 150).
    if (n < 1)
        return windowTop + 530;
    // With window top 0, pitch 150, range 300 and position 0.5, 150 pixels are scrolled, so card 2
    // stands at 380 + 300 - 150 = 530.
    const int32_t scrolled = std::max(0, RoundHalfEven(scrollRange * position));
    return windowTop + HireBandBase + n * pitch - scrolled;
}

void HireLineIconOffset(int32_t line, int32_t& dx, int32_t& dy)
{
    line = std::clamp(line, 0, 5);
    dx = line < 3 ? 99 : 182;
    dy = 5 + (line % 3) * 30;
}

void HireIconOffset(int32_t icon, int32_t& dx, int32_t& dy)
{
    icon = std::clamp(icon, 0, HireIconCount - 1);
    // Icons run row by row, three to a row: icon 4 lies at 31 + 265 = 296, 31 + 8 = 39.
    dx = (icon % 3) * HireIconPitch + 265;
    dy = (icon / 3) * HireIconPitch + 8;
}

// Works from the card's top alone. With window top 0, a card at 450 reaches over the upper edge:
// its stat lines start at 455, 485 and 515, so just the third of each column passes the band test.
// A card at 600 skips that test and shows every part.
THireCardVisibility ComputeHireCardVisibility(int32_t windowTop, int32_t y)
{
    THireCardVisibility v;
    const int32_t t = windowTop;
    v.Shown = t + HireBandBase < y && y < t + HireBandEnd;
    // Cards wholly inside the band draw every part; a card that reaches
    // over its top or bottom edge loses the parts outside the line band.
    const bool edge = (t + HireBandBase < y && y < t + 530) || (t + 830 < y && y <= t + HireBandEnd);
    const auto inBand = [t](int32_t partY) { return t + HireLineBandTop < partY && partY < t + HireLineBandEnd; };
    for (int32_t line = 0; line < 6; line++) {
        int32_t dx = 0, dy = 0;
        HireLineIconOffset(line, dx, dy);
        v.Lines[line] = v.Shown && (!edge || inBand(y + dy));
    }
    for (int32_t row = 0; row < HireIconCount / 3; row++) {
        // The three icons of a row share their height, so testing the row's first icon settles all
        // three.
        int32_t dx = 0, dy = 0;
        HireIconOffset(row * 3, dx, dy);
        v.IconRows[row] = v.Shown && (!edge || inBand(y + dy));
    }
    return v;
}

double HireWheelPosition(int32_t offered, double position, int32_t delta)
{
    if (offered < HireVisibleCards + 1 || !std::isfinite(position))
        return position;
    // One step moves the list by one card: with 5 offered it is 0.5, which is 150 of the 300 pixel
    // range at a pitch of 150.
    const double step = 1.0 / (offered - HireVisibleCards);
    if (delta < 0 && position < 1)
        return std::min(1.0, position + step);
    if (delta > 0 && position > 0)
        return std::max(0.0, position - step);
    return position;
}

// Before each test, code takes the reason that applies if the test fails, so the first failing
// check names the refusal: stock, gold, support, space. An unbound card reports none left. A bound
// card whose flag is clear reports allowed and counts no stock.
THireDecision DecideHireCard(const THireCardFacts& facts, bool keep)
{
    THireDecision d;
    int32_t code = HireNoneLeft;
    if (facts.Bound) {
        code = HireAllowed;
        if (facts.ButtonFlag) {
            // Counted before the gold, support and space checks, so a card the army can't afford
            // still adds to the offered total.
            d.StockCounted = facts.Stock;
            code = HireNoneLeft;
            if (facts.Stock > 0) {
                code = HireNoGold;
                if (facts.Gold >= facts.Price) {
                    code = HireNoSupport;
                    if (!facts.Recruit || facts.FreeSupport) {
                        code = HireNoSpace;
                        if (facts.Personages < HireArmyLimit)
                            code = HireAllowed;
                    }
                }
            }
        }
    }
    d.Code = code;
    // The flag can be cleared here but not raised; FillHireTab sets it again for each offered
    // card.
    d.ButtonFlag = facts.ButtonFlag && (code == HireAllowed || keep);
    return d;
}

const char* HireRefusalHintKey(int32_t code)
{
    switch (code) {
    case HireNoneLeft:
        return "PersHire_NotAvailableUnit";
    case HireNoGold:
        return "PersHire_NotEnoughMoney";
    case HireNoSupport:
        return "PersHire_NotEnoughSupport";
    case HireNoSpace:
        return "PersHire_NotEnoughSpace";
    default:
        return nullptr;
    }
}

int32_t ListOfferedHireSlots(int32_t building, int32_t slots[HireCardCount])
{
    int32_t count = 0;
    // Slots count from 1. If slots 2 and 5 are offered, the array becomes 2, 5 and seven zeros,
    // and the result is 2.
    for (int32_t s = 1; s <= HireCardCount; s++)
        if (IsHireSlotAvailable(building, s, true))
            slots[count++] = s;
    for (int32_t k = count; k < HireCardCount; k++)
        slots[k] = 0;
    return count;
}

THireCardFacts ReadHireCardFacts(int32_t building, int32_t slot, int32_t army, bool buttonFlag)
{
    THireCardFacts facts;
    facts.ButtonFlag = buttonFlag;
    const TGameArmy* record = FindArmy(army);
    // A failed check leaves Bound false, which DecideHireCard turns into a none-left refusal. The
    // checks also guard the array accesses below.
    if (!IsWorldBuilding(building) || static_cast<size_t>(building) >= GameBuildings.size() || slot < 1 ||
        slot > HireCardCount || record == nullptr)
        return facts;
    const TGameBuilding& state = GameBuildings[static_cast<size_t>(building)];
    facts.Bound = true;
    facts.Stock = state.HireOpen != 0 ? state.HireSlots[slot].Stock : 0;
    facts.Price = GetHirePrice(building, slot, army);
    facts.Gold = record->Gold;
    // The hire kind comes from the map's definition of the slot, while the stock comes from the
    // building's current state.
    facts.Recruit = IsRecruitHire(MapBuildings[building].HireSlots[slot].HireKind);
    facts.FreeSupport = HasFreeSupport(army);
    facts.Personages = record->PersonageCount;
    return facts;
}

int32_t BuyFromHireSlot(int32_t army, int32_t building, int32_t slot, int32_t& shownStock)
{
    shownStock = 0;
    TGameArmy* record = FindArmy(army);
    if (record == nullptr)
        return 0;
    // Hire must be open in the building where the army stands; price and stock are read for the
    // building passed in.
    const int32_t here = record->Building;
    if (!IsWorldBuilding(here) || static_cast<size_t>(here) >= GameBuildings.size() ||
        GameBuildings[static_cast<size_t>(here)].HireOpen == 0)
        return 0;
    const THireCardFacts facts = ReadHireCardFacts(building, slot, army, true);
    if (!facts.Bound || facts.Price > facts.Gold || facts.Personages >= HireArmyLimit ||
        (facts.Recruit && !facts.FreeSupport))
        return 0;
    // An empty stock skips the purchase but still runs the recount below, and the result is 0.
    const int32_t used = facts.Stock > 0 ? RecruitPersonage(army, building, slot) : 0;
    // The index needs no further check, as facts.Bound already proved the building valid.
    const TGameBuilding& state = GameBuildings[static_cast<size_t>(building)];
    shownStock = state.HireOpen != 0 ? state.HireSlots[slot].Stock : 0;
    UpdateArmyTotals(army);
    CalcArmyEconomy(army, -1);
    return used;
}

namespace {

bool HireCardListsBonus(int32_t bonus)
{
    // Bonuses 105, 113 to 166 and those above 169 get no icon on a card.
    return (bonus >= 1 && bonus <= 104) || (bonus >= 106 && bonus <= 112) || (bonus >= 167 && bonus <= 169);
}

} // namespace

// The order of the pushes is the order on the card, and it decides which icons are lost once the
// 24 places are full.
std::vector<TSignRequest> CollectHireCardSigns(const TPersonage& p)
{
    std::vector<TSignRequest> signs;
    const auto skill = [&](int32_t bonus) {
        signs.push_back({1, bonus, -1, bonus > 0 && bonus < BonusTypeCount ? BonusNames[bonus] : ""});
    };
    // One bit per item kind; kinds run up to 36, so the mask needs 64 bits.
    const uint64_t kinds = GetEquipableItemKinds(p);
    for (int32_t k = 0; k <= 36; k++)
        if ((kinds >> k) & 1u)
            skill(ItemKindBonus[k]);
    if (p.Dagger != 0)
        skill(bDagger);
    if (p.Armor < 3)
        skill(bClothes);
    else if (p.Armor == 3)
        skill(bLightArmor);
    else if (p.Armor == 4)
        skill(bMediumArmor);
    else if (p.Armor == 5)
        skill(bHeavyArmor);
    // The shield skills are known by their icon names.
    const auto named = [&](const char* name) { signs.push_back({1, BonusByName(name), -1, name}); };
    if (p.Shield == 1) {
        named("SmallShield");
    } else if (p.Shield == 2) {
        // A big shield lists both shield skills.
        named("BigShield");
        named("SmallShield");
    }
    // Spell places count from 1; empty ones are skipped.
    for (int32_t s = 1; s <= 7; s++)
        if (p.Spells[s].Spell > 0)
            signs.push_back({3, p.Spells[s].Spell, 0, std::to_string(p.Spells[s].Spell)});
    TByteArray listed;
    ListBonuses(p.BonusSet, listed);
    for (uint8_t b : listed)
        if (HireCardListsBonus(b))
            signs.push_back({4, b, -1, BonusNames[b]});
    return signs;
}

int32_t UpdateHireCodes(int32_t building, int32_t army, THireListState& list, bool keep)
{
    int32_t total = 0;
    for (int32_t k = 0; k < HireCardCount; k++) {
        // Cards past the offered count get slot 0, so their facts stay unbound and their code
        // becomes none left.
        const int32_t slot = k < list.Offered ? list.Slots[k] : 0;
        const THireCardFacts facts = slot > 0 ? ReadHireCardFacts(building, slot, army, list.ButtonFlags[k])
                                              : THireCardFacts{false, list.ButtonFlags[k]};
        const THireDecision d = DecideHireCard(facts, keep);
        list.Codes[k] = d.Code;
        list.ButtonFlags[k] = d.ButtonFlag;
        // Adds stock just for bound cards whose flag was set on entry, since DecideHireCard leaves
        // the count at 0 otherwise.
        total += std::max(0, d.StockCounted);
    }
    return total;
}
