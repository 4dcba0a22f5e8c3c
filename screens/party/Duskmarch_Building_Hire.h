// The Hire tab's card rules: where a card stands for a scroll position,
// which of its parts lie in the visible hire band, the wheel step, and why a
// card's recruit button refuses (with the hint that tells it). The rules are
// free of the window, so that the tab, its tests and its benchmark share
// them.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <vector>

struct TSignRequest;
struct TPersonage;

// The offered slots' cards and the rows of the hire band.
inline constexpr int32_t HireCardCount = 9;
inline constexpr int32_t HireVisibleCards = 3;
// The card top of card n >= 1 lies at window top + HireBandBase + n * pitch.
inline constexpr int32_t HireBandBase = 380;
inline constexpr int32_t HireBandEnd = 980;
// The stat lines and icons are drawn only strictly inside this band.
inline constexpr int32_t HireLineBandTop = 500;
inline constexpr int32_t HireLineBandEnd = 975;
inline constexpr int32_t HireIconCount = 24;
inline constexpr int32_t HireIconPitch = 31;
// A random pool's unit type: this and above.
inline constexpr int32_t HireRandomPoolType = 250;
inline constexpr int32_t HireRandomWidth = 70;
inline constexpr int32_t HireRandomHeight = 80;
inline constexpr int32_t HireArmyLimit = 12;

// Rounds to the nearest integer, halves to even.
int32_t RoundHalfEven(double value);

// The scroll range of the hire list: (offered - 3) * pitch, 0 with three or
// fewer offered slots.
int32_t HireScrollRange(int32_t offered, int32_t pitch);
// The top of card n (1..9) for a window top, a scroll range and a scroll
// position 0..1; n = 0 gives the top of the hire band.
int32_t HireCardTop(int32_t windowTop, int32_t n, int32_t pitch, int32_t scrollRange, double position);

// What of a card at top y is drawn.
struct THireCardVisibility {
    bool Shown = false;                      // the card, its portrait and button
    bool Lines[6] = {};                      // the six stat lines (icon and label)
    bool IconRows[HireIconCount / 3] = {};   // the eight rows of three icons
};
THireCardVisibility ComputeHireCardVisibility(int32_t windowTop, int32_t y);
// The positions of a card's parts relative to its top-left corner.
void HireLineIconOffset(int32_t line, int32_t& dx, int32_t& dy); // line 0..5
void HireIconOffset(int32_t icon, int32_t& dx, int32_t& dy);     // icon 0..23

// One wheel step: the new scroll position for a wheel delta (negative:
// toward the user, down the list). Fewer than four offered slots, no turn or
// a turn beyond the end leave the position as it is.
double HireWheelPosition(int32_t offered, double position, int32_t delta);

// Why a card's recruit button refuses.
enum THireRefusal : int32_t {
    HireAllowed = 0,
    HireNoneLeft = 1,
    HireNoGold = 2,
    HireNoSupport = 3,
    HireNoSpace = 4,
};
// What the availability needs to know of a card, read from the model.
struct THireCardFacts {
    bool Bound = false;        // the card's portrait is bound to a building and slot
    bool ButtonFlag = false;   // the card's recruit-button flag
    int32_t Stock = 0;         // the slot's stock (0 while the building's hire is closed)
    int32_t Price = 0;
    int32_t Gold = 0;
    bool Recruit = false;      // the slot's hire kind is recruit
    bool FreeSupport = false;  // the army has free support for a recruit
    int32_t Personages = 0;    // the army's personage count
};
struct THireDecision {
    int32_t Code = HireNoneLeft;
    bool ButtonFlag = false;
    int32_t StockCounted = 0; // what the card adds to the offered total
};
// keep: the button flag stays as it was even when the card is refused (the
// tab's offer is not re-decided by a purchase).
THireDecision DecideHireCard(const THireCardFacts& facts, bool keep);
// The hint key of section "Hints" for a refusal code, nullptr for none.
const char* HireRefusalHintKey(int32_t code);

// ---------------------------------------------------------------------------
// The model's side of the cards

// The building's slots offered to the player (sold-out slots counted), in
// card order: card k shows slots[k - 1]. Returns their number.
int32_t ListOfferedHireSlots(int32_t building, int32_t slots[HireCardCount]);
// What DecideHireCard needs of hire slot s of a building for an army. While
// the building's hire is closed the stock reads 0, so the card is refused as
// the purchase would be.
THireCardFacts ReadHireCardFacts(int32_t building, int32_t slot, int32_t army, bool buttonFlag);
// A recruit click's purchase: nothing unless the hire of the building the
// army stands in is open and the army can pay, has room and (for a recruit)
// support. The model hires first and takes gold and stock only when a slot
// was filled. Returns the army slot filled (0 none); shownStock gets the
// card's stock after it. The army's totals and economy are recounted
// whenever the checks passed.
int32_t BuyFromHireSlot(int32_t army, int32_t building, int32_t slot, int32_t& shownStock);

// The icons of a hire card in order, before their sprites are looked up:
// the weapon skills of the item kinds the candidate may use, dagger,
// armour class and shield skills and its spells (THireCardIcons::Skills),
// then its listed bonuses of the shown ranges (ListedBonuses). Icons without
// a sprite and those beyond the 24th are dropped when the card takes them.
std::vector<TSignRequest> CollectHireCardSigns(const TPersonage& personage);

// The nine cards' refusal codes for the player's army: card k is bound to
// slots[k] (0 unbound); its button flag is updated by the keep rule.
// Returns the stock the offered cards still hold; with keep clear and none
// left, the building's tabs are to be decided again.
struct THireListState {
    int32_t Slots[HireCardCount] = {};
    bool ButtonFlags[HireCardCount] = {};
    int32_t Codes[HireCardCount] = {};
    int32_t Offered = 0;
};
int32_t UpdateHireCodes(int32_t building, int32_t army, THireListState& list, bool keep);
