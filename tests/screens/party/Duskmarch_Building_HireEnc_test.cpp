// The Hire and Encounters tabs: card geometry over the hire band, the
// wheel, the refusal codes with their hints, buying against the model, the
// preamble block of an event text, the talk texts, the rows' scrolling and
// the talk button's request to the event screen.
#include <gtest/gtest.h>

#include <string>

#include "model/ai/AIMain_Settings.h"
#include "model/tables/BonusType.h"
#include "model/tables/Global.h"
#include "screens/kit/panels/Duskmarch_PersPanels.h"
#include "model/world/Prices.h"
#include "model/world/World_Tables.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/map/events/Duskmarch_Event.h"
#include "screens/map/events/Duskmarch_EventText.h"
#include "screens/party/Duskmarch_Building_Encounters.h"
#include "screens/party/Duskmarch_Building_Hire.h"
#include "tests/support/WorldBuilder.h"
#include "screens/map/events/Duskmarch_EventState.h"
#include "screens/party/Duskmarch_BuildingState.h"

namespace {

// The window's top edge as the geometry tests pass it in. Expected places are written as Top plus
// an offset, so they state a distance from that edge and would hold for another value of Top as
// well.
constexpr int32_t Top = 75;
// The step from one card to the next. The expectations below fit card n (counted from 1) standing
// at Top + 530 + (n - 1) * 150 before scrolling, with range * position taken off that once the
// list is scrolled.
constexpr int32_t Pitch = 150;

TEST(HireCards, FourSlotsScrolledToTheEnd)
{
    // The band holds three cards, so the range is the pitch times the cards beyond three: (4 - 3)
    // * 150 = 150. Position 1.0 therefore moves the cards up by exactly one card.
    const int32_t range = HireScrollRange(4, Pitch);
    EXPECT_EQ(range, 150);
    // Scroll position 1: card 1 stands on the band's top edge and is hidden.
    EXPECT_EQ(HireCardTop(Top, 1, Pitch, range, 1.0), Top + 380);
    EXPECT_FALSE(ComputeHireCardVisibility(Top, HireCardTop(Top, 1, Pitch, range, 1.0)).Shown);
    // At the end cards 2, 3 and 4 stand at Top + 530, 680 and 830, the places cards 1 to 3 have
    // unscrolled. All of their stat lines must show, so a full scroll may not leave a card cut at
    // either edge.
    for (int32_t n = 2; n <= 4; n++) {
        const THireCardVisibility v = ComputeHireCardVisibility(Top, HireCardTop(Top, n, Pitch, range, 1.0));
        EXPECT_TRUE(v.Shown) << n;
        for (bool line : v.Lines)
            EXPECT_TRUE(line) << n;
    }
    // Unscrolled, card 4 lies below the band.
    EXPECT_FALSE(ComputeHireCardVisibility(Top, HireCardTop(Top, 4, Pitch, range, 0.0)).Shown);
    // Card 0 is no real card, since cards count from 1. It gets the unscrolled place of card 1,
    // and the 0.7 * 150 = 105 of scrolling is not taken off it.
    EXPECT_EQ(HireCardTop(Top, 0, Pitch, range, 0.7), Top + 530);
    // Three or fewer slots do not scroll.
    EXPECT_EQ(HireScrollRange(3, Pitch), 0);
    // No slots at all would give (0 - 3) * 150 = -450 if the range were not held at zero.
    EXPECT_EQ(HireScrollRange(0, Pitch), 0);
}

TEST(HireCards, CardReachingOverTheTopEdgeLosesItsUpperParts)
{
    // At Top + 400 the card begins above the first place where its parts may show, but its lower
    // part reaches into the band. The card as a whole stays shown while its lines and icon rows
    // are decided one by one.
    const THireCardVisibility v = ComputeHireCardVisibility(Top, Top + 400);
    EXPECT_TRUE(v.Shown);
    // Stat line icons at top + 405, + 435, + 465 in both columns.
    for (int32_t line = 0; line < 6; line++)
        EXPECT_FALSE(v.Lines[line]) << line;
    // Icon rows are 31 apart, the first 8 below the card's top: 408, 439 and 470 are still too
    // high here, while the fourth at 501 is the first to show.
    for (int32_t row = 0; row < 3; row++)
        EXPECT_FALSE(v.IconRows[row]) << row;
    EXPECT_TRUE(v.IconRows[3]); // top + 501
    // At the bottom edge the lower parts go instead.
    const THireCardVisibility low = ComputeHireCardVisibility(Top, Top + 900);
    EXPECT_TRUE(low.Shown);
    EXPECT_TRUE(low.Lines[0]);
    EXPECT_TRUE(low.IconRows[2]);  // top + 970
    EXPECT_FALSE(low.IconRows[3]); // top + 1001
    // Top + 980 is where the fourth card stands unscrolled, so this limit is what hides it until
    // the list moves.
    EXPECT_FALSE(ComputeHireCardVisibility(Top, Top + 980).Shown);
}

// One wheel event moves the position by one card, which is 1 / (offered - 3) of the range: 0.5 for
// five slots, 1/6 for nine. Just the sign of the delta counts, so -1 steps as far as -120 and 0
// leaves the position alone. The result is held in 0..1, as with six slots at 0.9, where 0.9 + 1/3
// becomes 1.0. With three slots or fewer the position is 0.
TEST(HireCards, WheelSteps)
{
    struct TCase {
        int32_t Offered;
        double Position;
        int32_t Delta;
        double Expected;
    };
    const TCase cases[] = {
        {4, 0.0, -120, 1.0},  {4, 1.0, -120, 1.0}, {4, 1.0, 120, 0.0},   {4, 0.0, 120, 0.0},
        {5, 0.0, -120, 0.5},  {5, 0.5, -1, 1.0},   {6, 0.9, -120, 1.0},  {6, 0.1, 120, 0.0},
        {9, 0.0, -120, 1.0 / 6}, {4, 0.5, 0, 0.5}, {3, 0.0, -120, 0.0},  {0, 0.0, -120, 0.0},
    };
    for (const TCase& c : cases)
        EXPECT_DOUBLE_EQ(HireWheelPosition(c.Offered, c.Position, c.Delta), c.Expected)
            << c.Offered << " slots at " << c.Position << " delta " << c.Delta;
}

TEST(HireAvailability, RefusalCodes)
{
    // A card bound and offered with stock, gold, support and room.
    const THireCardFacts able{true, true, 3, 100, 500, true, true, 5};
    struct TCase {
        const char* Name;
        THireCardFacts Facts;
        int32_t Code;
    };
    // Copies the hireable card and applies one change to the copy, so each case differs from a
    // permitted purchase just by the facts it names and the expected code can have no other cause.
    const auto with = [&](auto change) {
        THireCardFacts f = able;
        change(f);
        return f;
    };
    // The limits are tested from both sides: with a price of 100, 99 gold is refused and 100 is
    // enough; eleven personages leave room and twelve do not. Support is asked of a recruit but
    // not of a mercenary, so the same lack of it gives two different codes.
    const TCase cases[] = {
        {"allowed", able, HireAllowed},
        {"no stock", with([](auto& f) { f.Stock = 0; }), HireNoneLeft},
        {"broken stock", with([](auto& f) { f.Stock = -4; }), HireNoneLeft},
        {"not bound", with([](auto& f) { f.Bound = false; }), HireNoneLeft},
        {"short gold", with([](auto& f) { f.Gold = 99; }), HireNoGold},
        {"exact gold", with([](auto& f) { f.Gold = 100; }), HireAllowed},
        {"recruit without support", with([](auto& f) { f.FreeSupport = false; }), HireNoSupport},
        {"mercenary without support", with([](auto& f) { f.FreeSupport = false; f.Recruit = false; }), HireAllowed},
        {"twelve personages", with([](auto& f) { f.Personages = 12; }), HireNoSpace},
        {"eleven personages", with([](auto& f) { f.Personages = 11; }), HireAllowed},
    };
    for (const TCase& c : cases) {
        // The second argument, keep, affects the button flag and not the code, so both values must
        // give the same refusal.
        EXPECT_EQ(DecideHireCard(c.Facts, false).Code, c.Code) << c.Name;
        EXPECT_EQ(DecideHireCard(c.Facts, true).Code, c.Code) << c.Name;
    }
    EXPECT_STREQ(HireRefusalHintKey(HireNoGold), "PersHire_NotEnoughMoney");
    EXPECT_STREQ(HireRefusalHintKey(HireNoneLeft), "PersHire_NotAvailableUnit");
    EXPECT_STREQ(HireRefusalHintKey(HireNoSupport), "PersHire_NotEnoughSupport");
    EXPECT_STREQ(HireRefusalHintKey(HireNoSpace), "PersHire_NotEnoughSpace");
    // A permitted card has no hint key. The null lets a caller tell "nothing to say" from a key to
    // look up.
    EXPECT_EQ(HireRefusalHintKey(HireAllowed), nullptr);
}

TEST(HireAvailability, KeepHoldsTheOfferAfterThePurchase)
{
    // The last unit bought: stock 0 refuses, but with keep the button stays
    // (the tab is not re-decided by the purchase); the next army change
    // (keep = false) clears it, and a sold-out card counts no stock.
    THireCardFacts sold{true, true, 0, 100, 500, true, true, 6};
    const THireDecision kept = DecideHireCard(sold, true);
    EXPECT_EQ(kept.Code, HireNoneLeft);
    EXPECT_TRUE(kept.ButtonFlag);
    const THireDecision redecided = DecideHireCard(sold, false);
    EXPECT_FALSE(redecided.ButtonFlag);
    EXPECT_EQ(redecided.StockCounted, 0);
    // A cleared flag stays cleared, and the card then adds no stock.
    sold.Stock = 2;
    sold.ButtonFlag = false;
    EXPECT_FALSE(DecideHireCard(sold, true).ButtonFlag);
    EXPECT_EQ(DecideHireCard(sold, true).StockCounted, 0);
    // With the flag set again and stock 2, the card passes a fresh decision and its stock goes
    // into the count. The count thus needs both a standing button and something left to sell.
    sold.ButtonFlag = true;
    EXPECT_EQ(DecideHireCard(sold, false).StockCounted, 2);
}

TEST(EncounterPreamble, TagAndText)
{
    struct TCase {
        const char16_t* Text;
        const char16_t* Tag;
        const char16_t* Preamble;
        const char* Caption; // for a tag that names no unit
        bool FileName;
    };
    // The tag comes back in lower case and the text as written. A block without its end gives
    // neither, and a tag such as "a/b" is still returned but does not pass as a file name, which
    // keeps path separators, wildcards and ".." out of a picture's path. The caption is "sListen"
    // without a tag and for "oldbeer_hall", otherwise "sEvent" when no unit is named.
    const TCase cases[] = {
        {u"Hail! <preamb=Knight>A knight bows.</preamb> Then...", u"knight", u"A knight bows.", "sEvent", true},
        {u"<preamb>Only the noise of the inn.</preamb>", u"", u"Only the noise of the inn.", "sListen", false},
        {u"<preamb=OldBeer_Hall>Songs.</preamb>", u"oldbeer_hall", u"Songs.", "sListen", true},
        {u"No block at all.", u"", u"", "sListen", false},
        {u"<preamb=Knight>Never closed.", u"", u"", "sListen", false},
        {u"<preamb no end mark </preamb>", u"", u"", "sListen", false},
        {u"<preamb=..\\..\\secret>Away.</preamb>", u"..\\..\\secret", u"Away.", "sEvent", false},
        {u"<preamb=a/b>Away.</preamb>", u"a/b", u"Away.", "sEvent", false},
        {u"<preamb=*.dds>Any.</preamb>", u"*.dds", u"Any.", "sEvent", false},
        {u"<preamb=hall?>Any.</preamb>", u"hall?", u"Any.", "sEvent", false},
        {u"<preamb=>Short.</preamb>", u"", u"Short.", "sListen", false},
        {u"<preamb", u"", u"", "sListen", false},
        {u"", u"", u"", "sListen", false},
    };
    for (const TCase& c : cases) {
        const TPreamble p = ParsePreamble(c.Text);
        const std::u16string text = c.Text;
        EXPECT_EQ(p.Tag, std::u16string(c.Tag)) << std::string(text.begin(), text.end());
        EXPECT_EQ(p.Text, std::u16string(c.Preamble)) << std::string(text.begin(), text.end());
        EXPECT_STREQ(EncounterCaptionKey(p.Tag, false), c.Caption) << std::string(text.begin(), text.end());
        EXPECT_EQ(IsPreambleTagFileName(p.Tag), c.FileName) << std::string(text.begin(), text.end());
    }
    // The flag says that the tag names a unit type, and it wins over the tag's own wording:
    // "knight" gives "sEvent" above and "sTalk" here.
    EXPECT_STREQ(EncounterCaptionKey(u"knight", true), "sTalk");
}

TEST(EncounterRows, ArmyTalkText)
{
    // The tag is matched without regard to case and is replaced wherever it occurs. The first text
    // serves an army with a name of its own; with an empty name the second text is used and filled
    // with the log name instead.
    const std::u16string with = u"Speak with <MetArmy>.";
    const std::u16string leader = u"Hail the leader of <metARMY>, <METARMY>!";
    EXPECT_EQ(ArmyTalkText(u"the grey riders", u"Army 7", with, leader), u"Speak with the grey riders.");
    EXPECT_EQ(ArmyTalkText(u"", u"Army 7", with, leader), u"Hail the leader of Army 7, Army 7!");
    EXPECT_EQ(ArmyTalkText(u"", u"Army 7", with, u"Talk."), u"Talk.");
    // A name holding the tag itself does not loop.
    EXPECT_EQ(ArmyTalkText(u"<MetArmy>", u"", with, leader), u"Speak with <MetArmy>.");
}

TEST(EncounterRows, ScrollRange)
{
    struct TCase {
        int32_t Rows;
        double Position;
        int32_t Offset;
    };
    // Rows are 160 high and the list shows 480, three rows. The offset is (rows * 160 - 480) *
    // position, not below zero: four rows at 0.3125 give 160 * 0.3125 = 50, and twenty at the end
    // give 3200 - 480 = 2720.
    const TCase cases[] = {
        {5, 1.0, 5 * 160 - 480}, {5, 0.5, 160}, {3, 1.0, 0}, {0, 1.0, 0}, {4, 0.3125, 50}, {20, 1.0, 2720},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(EncounterScrollOffset(c.Rows, c.Position), c.Offset) << c.Rows << " rows at " << c.Position;
    // Scrolled to the end, the fifth row stands at the list's last visible row.
    EXPECT_EQ(EncounterRowOffset(4, EncounterScrollOffset(5, 1.0)), 320);
    // Row 0 at the end of a five-row list stands at 0 - 320, two whole rows above the list's top,
    // so a negative offset is a normal result for a row scrolled away.
    EXPECT_EQ(EncounterRowOffset(0, EncounterScrollOffset(5, 1.0)), -320);
}

} // namespace

// ---------------------------------------------------------------------------
// The cards against the model: the screen world's castle (building 2).

namespace {

constexpr int32_t Castle = 2;

// Runs the purchase rules on the world's tables without a window. SetUp builds the world anew and
// gives the army plenty of gold and support, so a test has to take something away to get a
// refusal; tests with several cases call SetUp themselves between them.
class HireModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildScreenWorld();
        // A different cost for each unit type keeps the prices of different slots apart, which the
        // test with gold for one slot but not for another depends on.
        for (int32_t type = 1; type <= 4; type++)
            UnitTypes[type].Cost = 100 * type;
        GameArmies[PlayerArmy].Building = Castle;
        GameArmies[PlayerArmy].SupportLimit = 10;
        GameArmies[PlayerArmy].Gold = 5000;
        RecruitHiring = 100;
        MercenaryHiring = 150;
    }
    int32_t Living() const
    {
        // Counts the occupied unit slots themselves rather than reading PersonageCount, so a
        // purchase that changed the one without the other would be noticed.
        int32_t n = 0;
        for (int32_t s = 1; s <= 15; s++)
            n += ArmyUnits[PlayerArmy][s].UnitType != 0 ? 1 : 0;
        return n;
    }
};

TEST_F(HireModelTest, OfferedSlotsBindCardsInOrder)
{
    // Closes all nine slots first, because the world comes with slots of its own on offer; then
    // the two opened below are the whole offer.
    for (int32_t s = 1; s <= 9; s++)
        MapBuildings[Castle].HireSlots[s].PlayerMayHire = 0;
    for (int32_t s : {2, 7}) {
        GameBuildings[Castle].HireSlots[s].UnitType = 3;
        GameBuildings[Castle].HireSlots[s].Stock = 0; // sold out still offered
        MapBuildings[Castle].HireSlots[s].PlayerMayHire = 1;
    }
    // Left without initial values on purpose for the check below: the 0 expected in slots[2] can
    // be there only if the listing writes the unused entries too.
    int32_t slots[HireCardCount];
    ASSERT_EQ(ListOfferedHireSlots(Castle, slots), 2);
    EXPECT_EQ(slots[0], 2);
    EXPECT_EQ(slots[1], 7);
    EXPECT_EQ(slots[2], 0);
}

TEST_F(HireModelTest, BuyingTheLastUnitOfASlot)
{
    GameBuildings[Castle].HireSlots[1].Stock = 1;
    const int32_t price = GetHirePrice(Castle, 1, PlayerArmy);
    ASSERT_GT(price, 0);
    const int32_t gold = GameArmies[PlayerArmy].Gold;
    int32_t shown = -1;
    // The result is the army slot the new personage took, 0 when nothing was bought. The last
    // argument receives the stock left, which a card can show without reading the slot again.
    const int32_t used = BuyFromHireSlot(PlayerArmy, Castle, 1, shown);
    EXPECT_EQ(used, 5); // the first free slot after the four personages
    EXPECT_EQ(ArmyUnits[PlayerArmy][5].UnitType, GameBuildings[Castle].HireSlots[1].UnitType);
    EXPECT_EQ(GameArmies[PlayerArmy].Gold, gold - price);
    EXPECT_EQ(GameBuildings[Castle].HireSlots[1].Stock, 0);
    EXPECT_EQ(shown, 0);
    // Sold out: the next click takes nothing.
    EXPECT_EQ(BuyFromHireSlot(PlayerArmy, Castle, 1, shown), 0);
    EXPECT_EQ(GameArmies[PlayerArmy].Gold, gold - price);
    EXPECT_EQ(Living(), 5);
}

TEST_F(HireModelTest, RefusedPurchasesCostNothing)
{
    struct TCase {
        const char* Name;
        void (*Change)();
        int32_t Code; // the card's refusal code beforehand
    };
    // The changes are plain functions without captures, as they work on the global tables. Each
    // breaks one condition of a purchase that would otherwise succeed.
    const TCase cases[] = {
        {"hire closed", [] { GameBuildings[Castle].HireOpen = 0; }, HireNoneLeft},
        {"short gold", [] { GameArmies[PlayerArmy].Gold = 1; }, HireNoGold},
        {"no support", [] { GameArmies[PlayerArmy].SupportLimit = 0; }, HireNoSupport},
        {"twelve personages",
         [] {
             // Eight more units bring the army from four to twelve. Writing the slots does not
             // update the army's count, so it is set by hand, and the support limit goes up to 20
             // so that room, and not support, is what refuses.
             for (int32_t s = 5; s <= 12; s++)
                 ArmyUnits[PlayerArmy][s] = UnitTypes[2];
             GameArmies[PlayerArmy].PersonageCount = 12;
             GameArmies[PlayerArmy].SupportLimit = 20;
         },
         HireNoSpace},
    };
    for (const TCase& c : cases) {
        // The changes stay in the global tables, so the world is built again for every case;
        // without this the closed hire of the first case would refuse all that follow.
        SetUp();
        c.Change();
        // The card's code and the purchase are checked on the same world: what the card refuses,
        // the purchase must refuse too, returning 0 and leaving gold, stock and army as they were.
        EXPECT_EQ(DecideHireCard(ReadHireCardFacts(Castle, 1, PlayerArmy, true), false).Code, c.Code) << c.Name;
        const int32_t gold = GameArmies[PlayerArmy].Gold;
        const int32_t living = Living();
        int32_t shown = -1;
        EXPECT_EQ(BuyFromHireSlot(PlayerArmy, Castle, 1, shown), 0) << c.Name;
        EXPECT_EQ(GameArmies[PlayerArmy].Gold, gold) << c.Name;
        EXPECT_EQ(GameBuildings[Castle].HireSlots[1].Stock, 2) << c.Name;
        EXPECT_EQ(Living(), living) << c.Name;
    }
    // A mercenary needs no support.
    SetUp();
    GameArmies[PlayerArmy].SupportLimit = 0;
    // The kind is read from the map's slot record, while the stock is in the game's. Kind 1 is the
    // mercenary, for whom the support limit of 0 does not matter.
    MapBuildings[Castle].HireSlots[1].HireKind = 1;
    EXPECT_EQ(DecideHireCard(ReadHireCardFacts(Castle, 1, PlayerArmy, true), false).Code, HireAllowed);
    int32_t shown = -1;
    EXPECT_EQ(BuyFromHireSlot(PlayerArmy, Castle, 1, shown), 5);
    EXPECT_EQ(shown, 1);
}

TEST_F(HireModelTest, CodesOfTheOfferedCards)
{
    GameBuildings[Castle].HireSlots[2].Stock = 0;
    GameArmies[PlayerArmy].Gold = GetHirePrice(Castle, 1, PlayerArmy); // enough for slot 1 only
    // Holds the premise of the test: the gold lies between the two prices, so slots 1 and 3 must
    // get different codes although both have stock.
    ASSERT_LT(GameArmies[PlayerArmy].Gold, GetHirePrice(Castle, 3, PlayerArmy));
    THireListState list;
    list.Offered = ListOfferedHireSlots(Castle, list.Slots);
    ASSERT_EQ(list.Offered, 3);
    for (bool& flag : list.ButtonFlags)
        flag = true;
    // The result is the stock still on offer, summed over the cards. It is 4 with the buttons kept
    // and also after the refused cards lose them below, and falls to 0 once the building's hire
    // closes.
    EXPECT_EQ(UpdateHireCodes(Castle, PlayerArmy, list, true), 4);
    EXPECT_EQ(list.Codes[0], HireAllowed);
    EXPECT_EQ(list.Codes[1], HireNoneLeft);
    EXPECT_EQ(list.Codes[2], HireNoGold);
    EXPECT_EQ(list.Codes[3], HireNoneLeft); // no slot behind the card
    EXPECT_TRUE(list.ButtonFlags[1]);       // kept
    // An army change decides again: the refused cards lose their buttons.
    EXPECT_EQ(UpdateHireCodes(Castle, PlayerArmy, list, false), 4);
    EXPECT_TRUE(list.ButtonFlags[0]);
    EXPECT_FALSE(list.ButtonFlags[1]);
    EXPECT_FALSE(list.ButtonFlags[2]);
    // The building's hire closed: every card shows none left.
    GameBuildings[Castle].HireOpen = 0;
    for (bool& flag : list.ButtonFlags)
        flag = true;
    EXPECT_EQ(UpdateHireCodes(Castle, PlayerArmy, list, true), 0);
    for (int32_t k = 0; k < 3; k++)
        EXPECT_EQ(list.Codes[k], HireNoneLeft) << k;
}

TEST_F(HireModelTest, BadSlotsAndBuildings)
{
    int32_t shown = -1;
    // Valid slots run from 1 to 9, so these are the values just outside at both ends and a
    // negative one. They must be turned away before any table is indexed, as must building 99 and
    // army 77 below.
    for (int32_t slot : {0, 10, -3})
        EXPECT_EQ(BuyFromHireSlot(PlayerArmy, Castle, slot, shown), 0) << slot;
    EXPECT_EQ(BuyFromHireSlot(PlayerArmy, 99, 1, shown), 0);
    EXPECT_EQ(BuyFromHireSlot(77, Castle, 1, shown), 0);
    EXPECT_FALSE(ReadHireCardFacts(99, 1, PlayerArmy, true).Bound);
    EXPECT_EQ(GameArmies[PlayerArmy].Gold, 5000);
}

} // namespace

// ---------------------------------------------------------------------------
// The talk button

namespace {

// What the replaced service saw. The lambda put into PlayServices captures nothing, so it has to
// leave its findings in an object of the namespace, which the test clears before use.
struct TTalkSeen {
    int32_t Calls = 0;
    int32_t Event = 0; // the story event the talk selects
    int32_t Partner = 0;
};
TTalkSeen TalkSeen;

TEST(EncounterRows, TalkOpensTheRowsEventWithItsArmy)
{
    ResetPlayServices();
    TalkSeen = {};
    PlayServices.EventScreen_OpenNextEvent = [] {
        TalkSeen.Calls++;
        TalkSeen.Event = EventState.CurrentStoryEvent;
        TalkSeen.Partner = EventState.PartnerArmy;
    };
    // The event reaches the event screen negated, 12 as -12. The second call, with army 0, also
    // shows that a partner left by an earlier talk is overwritten and does not carry over.
    StartEncounterTalk(12, 3);
    EXPECT_EQ(TalkSeen.Calls, 1);
    EXPECT_EQ(TalkSeen.Event, -12);
    EXPECT_EQ(TalkSeen.Partner, 3);
    StartEncounterTalk(5, 0);
    EXPECT_EQ(TalkSeen.Partner, 0);
    EXPECT_EQ(TalkSeen.Event, -5);
    // The services and the event state outlive the test, so the counting lambda and the last
    // selection are taken out again for the tests that follow in the same process.
    ResetPlayServices();
    EventState.CurrentStoryEvent = 0;
    EventState.PartnerArmy = 0;
}

} // namespace

namespace {

TEST(HireCards, IconOrderOfACandidate)
{
    // The table entry is shared with the other tests. It is put back right after the signs are
    // collected and before the first assertion, so a failure cannot leave it changed.
    const uint8_t savedKind = ItemKindBonus[0];
    ItemKindBonus[0] = bSword;
    TPersonage p{};
    p.Weapon[1] = 1; // item kind 0 only
    p.Dagger = 1;
    p.Armor = 3;
    p.Shield = 2;
    // The first spell place stays empty, so the collecting must go past a gap instead of stopping
    // at it.
    p.Spells[2].Spell = 5;
    p.BonusSet.Include(10);
    p.BonusSet.Include(150); // outside the shown ranges
    p.BonusSet.Include(168);
    const std::vector<TSignRequest> signs = CollectHireCardSigns(p);
    ItemKindBonus[0] = savedKind;
    struct TExpected {
        uint8_t Kind;
        int32_t Value;
        std::string Name;
    };
    // The order is part of the rule: weapon kinds, dagger, armour, shields, then spells as kind 3
    // and bonuses as kind 4. Shield 2 gives two signs, the big one before the small one, and bonus
    // 150 has no entry.
    const TExpected expected[] = {{1, bSword, BonusNames[bSword]},
                                  {1, bDagger, BonusNames[bDagger]},
                                  {1, bLightArmor, BonusNames[bLightArmor]},
                                  {1, BonusByName("BigShield"), "BigShield"},
                                  {1, BonusByName("SmallShield"), "SmallShield"},
                                  {3, 5, "5"},
                                  {4, 10, BonusNames[10]},
                                  {4, 168, BonusNames[168]}};
    // Ends the test on a wrong count, since the loop below would otherwise read past the end of
    // the expected array.
    ASSERT_EQ(signs.size(), std::size(expected));
    for (size_t i = 0; i < signs.size(); i++) {
        EXPECT_EQ(signs[i].Kind, expected[i].Kind) << i;
        EXPECT_EQ(signs[i].Value, expected[i].Value) << i;
        EXPECT_EQ(signs[i].Name, expected[i].Name) << i;
    }
    // No armour class above heavy, no shield: clothes only after the kinds.
    TPersonage plain{};
    const std::vector<TSignRequest> few = CollectHireCardSigns(plain);
    ASSERT_EQ(few.size(), 1u);
    EXPECT_EQ(few[0].Value, bClothes);
}

} // namespace
