/*
 * Carries the player's army from one scenario of a campaign into the next and decides how a
 * scenario ends. SaveCampaignHero copies the army, its personages, items, gold, clock and
 * variables into CampaignHero; RestoreCampaignHero later merges that record into the newly loaded
 * scenario as the Keep settings of MapStory allow. Restoring uses the record up, since it marks
 * the stored personages as taken and empties the stored item list, so each restore needs a save
 * before it. CampaignContinued is raised by the save and cleared by the restore. FindScenarioEnd
 * stands apart and reads only the fired events.
 */
#include "model/story/Campaign.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "model/ai/AIMain_Movement.h"
#include "model/personage/Personage_Rules.h"
#include "model/scenario/ScenarioMap_Records.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/Support.h"
#include "model/world/World_Access.h"
#include "model/world/World_Economy.h"

TCampaignHero CampaignHero;

namespace {

constexpr int16_t TakenHireKind = -1; // a stored personage already carried

// Equipment slots of the stored personages whose item went to the item list
// already, [stored slot][equipment slot].
using TTakenItems = bool[TArmyUnits::HighIndex + 1][15];

// An item that FindItem does not know counts as not priceless.
bool IsPriceless(int32_t item)
{
    const TItems* found = FindItem(item);
    return found != nullptr && found->Cost == 0;
}

// Only slots 1 to 4 can hold an own default; whatever is worn in slots 5 to 14 counts as acquired.
bool IsOwnDefault(const TPersonage& p, int32_t k)
{
    return k <= 4 && p.Equipment[k] == p.DefaultItems[k];
}

std::string NameKey(const std::u16string& name)
{
    return UpperCaseStr(WideToGameAnsi(name));
}

// The scenario NPC type the companion's tag names in the new scenario (the
// last match), 0 when none.
int32_t MatchingNpcType(const TPersonage& p)
{
    const std::string tag = UpperCaseStr(p.TagName.Str());
    int32_t found = 0;
    // NPC types sit at negative indices of UnitTypes, so type k is read at -k. The loop does not
    // stop at a hit, which is what makes the last match win.
    for (int32_t k = 1; k <= std::min(NpcTypeCount, NpcTypeMax); ++k)
        if (UpperCaseStr(UnitTypes[-k].TagName.Str()) == tag)
            found = k;
    return found;
}

// Carries the stored personages a pass takes into the next slots of P.
template <typename F> void CarryPass(int32_t& carried, F takes)
{
    // Slots are filled from 1 upward, and carried is shared by all passes, so each pass appends
    // after the one before until the army is full.
    TArmyUnits& target = ArmyUnits[PlayerArmy];
    for (int32_t s = 1; s <= TArmyUnits::HighIndex && carried < TArmyUnits::HighIndex; ++s) {
        TPersonage& stored = CampaignHero.Units[s];
        if (stored.HireKind == TakenHireKind || stored.Hits <= 0)
            continue;
        // The predicate may change the copy (experience, type number) while the stored personage
        // stays as saved. The copy is made before the mark below, so the carried personage keeps
        // its real hire kind.
        TPersonage copy = stored;
        if (!takes(copy))
            continue;
        target[++carried] = copy;
        stored.HireKind = TakenHireKind;
    }
}

// The order of the passes is the priority for slots: heroes, companions, followers, then recruits.
// When the army is full, the later kinds are the ones left behind. Returns the number carried,
// which is also the last slot filled.
int32_t CarryPersonages()
{
    const TMapStory& h = MapStory;
    int32_t carried = 0;
    CarryPass(carried, [&](TPersonage& p) {
        if (p.UnitType <= 0 || p.HireKind != hireHero)
            return false;
        if (h.KeepExperience == 0) {
            p.ExpLevel = 0;
            p.Experience = 0;
            ReloadPersonage(p, 0);
        }
        return true;
    });
    if (h.KeepCompanions != 0)
        CarryPass(carried, [](TPersonage& p) {
            if (p.UnitType >= 0)
                return false;
            const int32_t k = MatchingNpcType(p);
            if (k == 0)
                return false;
            // Renumbers the companion for the new scenario: a match at k = 3 gives unit type -3.
            p.UnitType = -k;
            return true;
        });
    // A scenario personage's type number belongs to the old scenario: only
    // a companion whose tag the new scenario knows goes along.
    if (h.KeepFollowers != 0)
        CarryPass(carried, [](TPersonage& p) { return p.UnitType > 0 && IsFollowerHire(p.HireKind); });
    if (h.KeepRecruits != 0)
        CarryPass(carried, [](TPersonage& p) { return p.UnitType > 0 && p.HireKind == hireRecruit; });
    return carried;
}

// Without KeepEquipment every personage starts from its type's items; the
// priceless ones it wore may go to the army's list.
void ResetEquipment(TTakenItems& taken)
{
    TArmyUnits& target = ArmyUnits[PlayerArmy];
    const int32_t count = std::min<int32_t>(CampaignHero.Army.PersonageCount, TArmyUnits::HighIndex);
    for (int32_t s = 1; s <= count; ++s) {
        const TPersonage& stored = CampaignHero.Units[s];
        if (MapStory.KeepPricelessItems != 0)
            for (int32_t k = 1; k <= 14; ++k) {
                const int32_t item = stored.Equipment[k];
                // A slot holding its own default item gives nothing away.
                if (item != 0 && IsPriceless(item) && !IsOwnDefault(stored, k)) {
                    CampaignHero.Items.push_back(item);
                    // Tells RestoreItems that this item is in the list already; without the mark
                    // an item of a personage left behind would be added twice.
                    taken[s][k] = true;
                }
            }
        TPersonage& p = target[s];
        for (int32_t k = 1; k <= 14; ++k)
            p.Equipment[k] = p.DefaultItems[k];
    }
}

// Builds the army's item list once the carry marks and the taken table are final. With
// KeepInventory it holds all stored items plus what personages left behind wore; with only
// KeepPricelessItems it holds the priceless stored items; with neither it is empty.
void RestoreItems(const TTakenItems& taken)
{
    TIntArray& items = CampaignHero.Items;
    // Entry 0 is a placeholder and real items start at index 1, hence the count of size minus one
    // below.
    if (items.empty())
        items.push_back(0);
    TIntArray list{0};
    if (MapStory.KeepInventory != 0) {
        for (int32_t s = 1; s <= TArmyUnits::HighIndex; ++s) {
            const TPersonage& stored = CampaignHero.Units[s];
            if (stored.UnitType == 0 || stored.Hits <= 0 || stored.HireKind == TakenHireKind)
                continue;
            for (int32_t k = 1; k <= 14; ++k)
                if (stored.Equipment[k] != 0 && !IsOwnDefault(stored, k) && !taken[s][k])
                    items.push_back(stored.Equipment[k]);
        }
        list = items;
    } else if (MapStory.KeepPricelessItems != 0) {
        for (size_t i = 1; i < items.size(); ++i)
            if (IsPriceless(items[i]))
                list.push_back(items[i]);
    }
    list[0] = 0;
    ArmyItems[PlayerArmy] = list;
    GameArmies[PlayerArmy].ItemCount = static_cast<int32_t>(list.size()) - 1;
}

// Names are compared in upper case, so case does not matter. A variable without a stored namesake
// keeps the new scenario's value, and among stored duplicates the last one wins.
void RestoreVariables()
{
    const size_t count = std::min(ScenarioVariableNames.size(), ScenarioVariables.size());
    const size_t stored = std::min(CampaignHero.VariableNames.size(), CampaignHero.Variables.size());
    for (size_t i = 1; i < count; ++i) {
        const std::string name = NameKey(ScenarioVariableNames[i]);
        for (size_t j = 1; j < stored; ++j)
            if (NameKey(CampaignHero.VariableNames[j]) == name)
                ScenarioVariables[i] = CampaignHero.Variables[j];
    }
}

} // namespace

void SaveCampaignHero()
{
    CampaignHero.Clock = GameClock;
    CampaignHero.StartDate = GameStartDate;
    const TGameArmy* player = FindArmy(PlayerArmy);
    if (player != nullptr) {
        CampaignHero.Army = *player;
        CampaignHero.Gold = player->Gold;
        // Entries past the count are not items of the army.
        CampaignHero.Items = ArmyItems[PlayerArmy];
        // One entry more than the count because of the placeholder at 0: three items give a size
        // of 4.
        CampaignHero.Items.resize(static_cast<size_t>(std::max(player->ItemCount, 0)) + 1, 0);
        CampaignHero.Units = ArmyUnits[PlayerArmy];
    } else {
        CampaignHero.Army = TGameArmy{};
        CampaignHero.Gold = 0;
        CampaignHero.Items = TIntArray{0};
        std::memset(static_cast<void*>(&CampaignHero.Units), 0, sizeof CampaignHero.Units);
    }
    CampaignHero.Variables = ScenarioVariables;
    CampaignHero.VariableNames = ScenarioVariableNames;
    CampaignContinued = 1;
}

// Needs the new scenario's player army in place; without one it only clears CampaignContinued.
void RestoreCampaignHero()
{
    if (FindArmy(PlayerArmy) == nullptr) {
        CampaignContinued = 0;
        return;
    }
    TGameArmy& player = GameArmies[PlayerArmy];
    // Position, cell and gold belong to the new scenario and must outlive the assignment of the
    // whole stored army.
    float pos[3];
    std::memcpy(pos, player.Pos, sizeof pos);
    const TCellXZ cell = player.Cell;
    const int32_t gold = player.Gold;
    player = CampaignHero.Army;
    std::memcpy(player.Pos, pos, sizeof pos);
    player.Cell = cell;
    player.Gold = gold;
    player.Building = 0;
    player.EnteredBuilding = 1;

    const int32_t carried = CarryPersonages();
    TTakenItems taken = {};
    if (MapStory.KeepEquipment == 0)
        ResetEquipment(taken);
    RestoreItems(taken);
    TArmyUnits& units = ArmyUnits[PlayerArmy];
    // Runs after the equipment is settled, so the reload sees what each personage finally wears.
    // Everyone carried starts without wounds.
    for (int32_t s = 1; s <= carried; ++s) {
        TPersonage& p = units[s];
        p.Wounds = 0;
        p.Hits = p.Stats[statHits];
        ReloadPersonage(p, 0);
    }
    UpdateArmyTotals(PlayerArmy);
    if (MapStory.KeepGold != 0)
        player.Gold = CampaignHero.Gold;

    // Days add up while the time of day comes from the new scenario. With a stored start of 14880
    // (day 10), 3 days played, 2 days between and a new start of 600, the date is (3 + 2 + 10) *
    // 1440 + 600 = 22200.
    const int64_t endDay = CampaignHero.Clock / MinuteFx / 1440;
    const int64_t date =
        (endDay + MapStory.DaysBetween + CampaignHero.StartDate / 1440) * 1440 + MapStory.StartDate % 1440;
    GameStartDate = static_cast<int32_t>(
        std::clamp<int64_t>(date, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    RestoreVariables();

    TIntArray().swap(CampaignHero.Items);
    CalcArmyEconomy(PlayerArmy, -1);
    CampaignContinued = 0;
}

namespace {

// The event a scenario header names (number x 10 plus a digit) has fired.
bool HasFiredReference(int32_t reference)
{
    if (reference <= 0)
        return false;
    const int32_t e = EventOfReference(reference);
    return e >= 1 && static_cast<size_t>(e) < GameEvents.size() && GameEvents[static_cast<size_t>(e)].TimesFired > 0;
}

} // namespace

// Victory is tested first and wins if the end event has fired too. Next takes the lowest of the
// three follow-up events that fired, and keeps its default if none did.
TScenarioEnd FindScenarioEnd()
{
    TScenarioEnd end;
    if (HasFiredReference(MapStory.VictoryEvent)) {
        end.Ends = true;
        end.Victory = true;
        for (int32_t n = 1; n <= 3; ++n)
            if (HasFiredReference(MapStory.NextEvent[n])) {
                end.Next = n;
                break;
            }
    } else if (HasFiredReference(MapStory.EndEvent)) {
        end.Ends = true;
    }
    return end;
}
