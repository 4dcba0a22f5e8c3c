// Story events: the test of an event's requirements against the world, the
// choice of a stage, follow-ups, the talks a building offers and the search
// for the next due event.
#include "model/story/StoryEvents.h"

#include <algorithm>

#include "model/ai/AIMain.h"
#include "model/ai/AIMain_Random.h"
#include "model/ai/AIMain_Strategy.h"
#include "model/ai/AIMain_Walking.h"
#include "model/tables/Global_Texts.h"
#include "model/personage/Personage_Rules.h"
#include "model/story/StoryEvents_Internal.h"
#include "model/world/World_Access.h"
#include "model/world/World_Log.h"
#include "model/world/World_Setup.h"

// Decides which story event is due and what it leads to. The search evaluates the events in number
// order: one that passes with ActionFlag set is collected in ActionEvents, and the first that
// passes without it is taken. For the taken event a stage goes into EventOutcome and the
// follow-ups that pass go into DueFollowUps. An evaluation walks the requirements of one event and
// gathers failures in a TEvaluation as a plain result, a meeting state, position marks and group
// counters, which are judged together after the walk. ActionFlag is shared by all evaluations, so
// it has to be read before the next one starts.
TEventOutcome EventOutcome;
// Set during an evaluation even if a later requirement then fails, so it has a meaning only after
// EvaluateEventRequirements has returned true.
uint8_t ActionFlag = 0;
TIntArray ActionEvents;
// Rebuilt by each FilterFollowUpEvents call; holds event numbers in the order of the event's
// FollowUpEvents list.
TIntArray DueFollowUps;

namespace {

constexpr int64_t DayFx = 1440 * MinuteFx;
// Three hours carry 21:00 over midnight. 22:00 of day 4 becomes 01:00 of day 5, and 02:00 of day 5
// becomes 05:00 of day 5, so both halves of one night get the same day number.
constexpr int64_t NightShift = 3 * 60 * MinuteFx; // the night counts to the day it ends in
constexpr int32_t PositionArmies = 5;             // armies the position marks are kept for

// Events whose requirements went beyond the evaluation's tables, logged once.
std::vector<uint8_t> LoggedBeyondTables;

// There is one flag per event whatever the reason, which keeps an evaluation repeated every frame
// from flooding the log. The table grows on demand, so e must not be negative.
void LogBeyondTables(int32_t e, const char* what)
{
    if (static_cast<size_t>(e) >= LoggedBeyondTables.size())
        LoggedBeyondTables.resize(static_cast<size_t>(e) + 1, 0);
    if (LoggedBeyondTables[static_cast<size_t>(e)] != 0)
        return;
    LoggedBeyondTables[static_cast<size_t>(e)] = 1;
    WorldLog("event " + std::to_string(e) + ": " + what + ", not tested");
}

int64_t DayOfClock(int64_t clock)
{
    return clock / DayFx;
}

// The day of the last firing, -1 before the first.
int64_t LastDayOf(int64_t lastClock, int64_t shift)
{
    // The unshifted clock is tested, since the shift would turn the 0 of an event that has not
    // fired into day 0 and make it look fired on the first day.
    return lastClock <= 0 ? -1 : DayOfClock(lastClock + shift);
}

int32_t HourOfClock(int64_t clock)
{
    // Counts from midnight: 1500 minutes are 25 whole hours, which gives hour 1.
    return static_cast<int32_t>(clock / 60 / MinuteFx % 24);
}

// The two logic-group counters of one group.
struct TGroupCount {
    // Requirements counted into the group; a group with none is skipped by GroupsHold.
    int32_t Total = 0;
    int32_t Violations = 0;
};

// What one evaluation keeps while it walks the requirements.
struct TEvaluation {
    int32_t Event = 0;
    const TStoryEvent* Record = nullptr;
    // Lets kind 11 pass and keeps the walk going after a failed requirement.
    bool FollowUp = false;
    // Starts true and is only ever cleared, so a later requirement cannot make up for one that
    // failed here. Alternatives have to go through the marks, the meeting state or the counters.
    bool Result = true;
    // Today and LastDay are compared for once-a-day events. They must be shifted together, as
    // DateTest does for the night, or the comparison mixes two ways of counting days.
    int64_t Today = 0;
    int64_t LastDay = -1;
    // Moves from none to pending to met and not back, so with several meeting requirements one
    // that is met is enough.
    enum { MeetingNone, MeetingPending, MeetingMet } Meeting = MeetingNone;
    // Position marks [army number 1..5][class: 0 points, 1 buildings, 2 armies]: 2 unsatisfied, 1 satisfied.
    uint8_t Marks[PositionArmies + 1][3] = {};
    // Kept apart from ValueGroups because the two kinds of counter follow different rules in group
    // 2.
    TGroupCount EventGroups[3];
    TGroupCount ValueGroups[3];
};

// Event numbers start at 1. Both tables are checked, so after a non-null answer the same number
// may also index StoryEvents.
const TGameEvent* FindEventState(int32_t e)
{
    return e >= 1 && e <= StoryEventCount && static_cast<size_t>(e) < GameEvents.size() &&
                   static_cast<size_t>(e) < StoryEvents.size()
               ? &GameEvents[static_cast<size_t>(e)]
               : nullptr;
}

// The hero is slot 1 of the player's units; an empty slot gives null.
const TPersonage* Hero()
{
    const TArmyUnits* units = FindArmyUnits(PlayerArmy);
    return units != nullptr && (*units)[1].UnitType != 0 ? &(*units)[1] : nullptr;
}

bool CountInto(TEvaluation& ev, bool kindZero, uint8_t group, bool met)
{
    // Such a requirement is counted nowhere, so it neither fulfils nor blocks the event.
    if (group > 2) {
        LogBeyondTables(ev.Event, "a logic group above 2");
        return false;
    }
    TGroupCount& count = (kindZero ? ev.EventGroups : ev.ValueGroups)[group];
    ++count.Total;
    if (!met)
        ++count.Violations;
    return true;
}

// Kind 0: whether event v (or, negated, not v) has fired, with a stage.
bool EventFiredTest(const TStoryRequire& r)
{
    // The sign carries the negation: -7 asks that event 7 has not fired. An unknown event, 0
    // included, fails in both forms.
    const bool negated = r.ValueA <= 0;
    const TGameEvent* state = FindEventState(negated ? -r.ValueA : r.ValueA);
    if (state == nullptr)
        return false;
    bool fired = state->TimesFired > 0;
    // Op 0 accepts any stage, and Op 3 asks for stage 2. The negation comes after this, so -7 with
    // Op 3 also holds when event 7 has fired with another stage.
    if (r.Op > 0)
        fired = fired && state->Stage == r.Op - 1;
    return negated ? !fired : fired;
}

bool IsVariable(int32_t v)
{
    return v >= 1 && static_cast<size_t>(v) < ScenarioVariables.size();
}

// Kind 9's value of the player's army; false when the value names nothing.
bool PlayerValue(const TStoryRequire& r, int64_t& value)
{
    const TGameArmy* player = FindArmy(PlayerArmy);
    const TPersonage* hero = Hero();
    if (player == nullptr)
        return false;
    // These values need no hero and are settled first; the second switch is reached only for the
    // rest, which fail when slot 1 is empty.
    switch (r.ValueA) {
    case 0:
        value = player->Gold;
        return true;
    case 2:
        // Compared as a whole tenth, rounded down: a strength of 257 counts as 25.
        value = player->Strength / 10;
        return true;
    case 3:
        value = player->LivingCount;
        return true;
    case 8:
        value = CountPlayerBuildingsOfType(TBuildingType::Castle);
        return true;
    case 9:
        value = CountPlayerBuildingsOfType(TBuildingType::Village);
        return true;
    case 10: {
        const TGameArmy* army = r.ValueC >= 0 && r.ValueC <= ArmyCount ? FindArmy(r.ValueC) : nullptr;
        if (army == nullptr)
            return false;
        value = army->Strength / 10;
        return true;
    }
    case 11: {
        const TGameArmy* garrison = IsWorldBuilding(r.ValueC) ? FindArmy(GetGarrisonArmyIndex(r.ValueC)) : nullptr;
        if (garrison == nullptr)
            return false;
        value = garrison->Strength / 10;
        return true;
    }
    case 12:
        value = DayBattleCount;
        return true;
    default:
        break;
    }
    if (hero == nullptr)
        return false;
    switch (r.ValueA) {
    case 1:
        value = hero->ExpLevel;
        return true;
    case 4:
        value = hero->Hits;
        return true;
    case 5:
        // An attack mode that is none of blow, shot and magic has no attack statistic.
        value = hero->AttackMode == 4    ? hero->Stats[statAttackBlow]
                : hero->AttackMode == 13 ? hero->Stats[statAttackShot]
                : hero->AttackMode == 16 ? hero->Stats[statMagicPower]
                                         : 0;
        return true;
    case 6:
        value = hero->Stats[statDefense];
        return true;
    case 7:
        value = hero->Stats[statWill];
        return true;
    default:
        return false;
    }
}

// Kinds 6 and 7 look at the player's army (group 0) or at every active
// army of group - 1.
template <typename F> void ForCountedArmies(int32_t groupPlusOne, F f)
{
    // The player's army is counted even when it is inactive, unlike the armies of a group.
    if (groupPlusOne == 0) {
        if (FindArmy(PlayerArmy) != nullptr)
            f(PlayerArmy);
        return;
    }
    for (int32_t a = 0; a <= ArmyCount; ++a) {
        const TGameArmy* army = FindArmy(a);
        if (army != nullptr && army->Active != 0 && army->Group == groupPlusOne - 1)
            f(a);
    }
}

bool ItemsHeldTest(const TStoryRequire& r)
{
    // Without this an unknown item would count as 0 held and satisfy a "fewer than" requirement.
    if (FindItem(r.ValueA) == nullptr)
        return false;
    int32_t count = 0;
    ForCountedArmies(r.ValueB, [&](int32_t a) {
        const TArmyUnits& units = ArmyUnits[static_cast<size_t>(a)];
        // Worn items count as well as carried ones, so one army can add to the count from both
        // places.
        for (int32_t s = 1; s <= UsedSlots(GameArmies[static_cast<size_t>(a)]); ++s)
            for (int32_t k = 1; k <= 14; ++k)
                count += units[s].Equipment[k] == r.ValueA ? 1 : 0;
        const TIntArray& items = ArmyItems[static_cast<size_t>(a)];
        // ItemCount may exceed the list, so the list's own size caps it. Element 0 holds no item;
        // an empty list gives -1 and the loop does not run.
        const int32_t carried =
            std::min<int32_t>(GameArmies[static_cast<size_t>(a)].ItemCount, static_cast<int32_t>(items.size()) - 1);
        for (int32_t i = 1; i <= carried; ++i)
            count += items[static_cast<size_t>(i)] == r.ValueA ? 1 : 0;
    });
    // Op2 turns "at least Op" into "fewer than Op". With Op 3 and three items held the first is
    // true and the second false.
    return r.Op2 == 0 ? count >= r.Op : count < r.Op;
}

// The modes ask for full hits, more than 0, exactly 1 and below 0. A personage at exactly 0 hits
// fits none of modes 1 to 3.
bool HealthFits(const TPersonage& p, uint8_t mode)
{
    switch (mode) {
    case 0:
        return p.Hits >= p.Stats[statHits];
    case 1:
        return p.Hits > 0;
    case 2:
        return p.Hits == 1;
    case 3:
        return p.Hits < 0;
    default:
        return false;
    }
}

bool PersonagesHeldTest(const TStoryRequire& r)
{
    if (!UnitTypeExists(r.ValueA))
        return false;
    int32_t count = 0;
    ForCountedArmies(r.ValueB, [&](int32_t a) {
        const TArmyUnits& units = ArmyUnits[static_cast<size_t>(a)];
        for (int32_t s = 1; s <= UsedSlots(GameArmies[static_cast<size_t>(a)]); ++s) {
            const TPersonage& p = units[s];
            // ValueC is the hire kind plus one, so that 0 can mean any: ValueC 1 asks for HireKind
            // 0.
            if (p.UnitType == r.ValueA && HealthFits(p, r.Mode) && (r.ValueC <= 0 || p.HireKind == r.ValueC - 1))
                ++count;
        }
    });
    return r.Op2 == 0 ? count >= r.Op : count < r.Op;
}

// Kind 4's test whether a beaten or inactive army can never come back.
bool HasNoWayBack(int32_t a, const TGameArmy& army)
{
    // Behavior indexes the home lists below, so one outside them is treated as having no home to
    // return to.
    if (army.CanRespawn == 0 || army.RespawnEnabled == 0 || army.Behavior >= HomeBuildingListCount)
        return true;
    const TIntArray& homes = HomeBuildingLists[army.Behavior];
    // A single home that suits one of the permitted ways of return is enough to answer false; the
    // list's entries start at 1.
    for (size_t i = 1; i < homes.size(); ++i) {
        const int32_t b = homes[i];
        if (!IsWorldBuilding(b))
            continue;
        const TGameBuilding& state = GameBuildings[static_cast<size_t>(b)];
        if (army.RespawnAtOwn != 0) {
            const TGameArmy* owner = state.OwnerArmy >= 0 ? FindArmy(state.OwnerArmy) : nullptr;
            // A home held by an army whose lord is this one counts as its own.
            if (state.OwnerArmy == a || (owner != nullptr && owner->LordArmy == a))
                return false;
        }
        if (army.RespawnAtGroup != 0 && state.OwnerGroup == army.Group)
            return false;
        // The building is handed to GetRelation as a negative number; a relation of 0 already
        // counts as friendly enough.
        if (army.RespawnAtFriend != 0 && GetRelation(a, -b, false) >= 0)
            return false;
    }
    return true;
}

bool ArmyFateTest(const TStoryRequire& r)
{
    const TGameArmy* army = FindArmy(r.ValueA);
    if (army == nullptr || r.ValueA > ArmyCount)
        return false;
    if (r.Sub == 4)
        return army->Defeated == 0;
    // An army that was not beaten can pass only Sub 3, when it is inactive and cannot return. The
    // switch below therefore deals with beaten armies alone.
    if (army->Defeated == 0)
        return r.Sub == 3 && army->Active == 0 && HasNoWayBack(r.ValueA, *army);
    switch (r.Sub) {
    case 0:
        return army->LastFoe == PlayerArmy;
    case 1:
        return army->LastFoe != PlayerArmy;
    case 2:
        return army->LastFoe >= 0;
    case 3:
        return HasNoWayBack(r.ValueA, *army);
    case 5:
        // Looks from the other side: the army is beaten and the player's own last foe was this
        // one.
        return GameArmies[PlayerArmy].LastFoe == r.ValueA;
    default: {
        const TGameArmy* foe = army->LastFoe >= 0 && army->LastFoe <= ArmyCount ? FindArmy(army->LastFoe) : nullptr;
        // Sub 6 stands for a last foe of group 1, Sub 7 for group 2 and so on.
        return foe != nullptr && foe->Group == r.Sub - 5;
    }
    }
}

bool BuildingOwnerTest(const TStoryRequire& r)
{
    if (!IsWorldBuilding(r.ValueA))
        return false;
    const TGameBuilding& state = GameBuildings[static_cast<size_t>(r.ValueA)];
    switch (r.Sub) {
    case 0:
        return state.OwnerArmy == PlayerArmy;
    case 1:
        // Also true for a building that nobody owns.
        return state.OwnerArmy != PlayerArmy;
    case 2:
    case 3:
        return state.OwnerArmy >= 0;
    default:
        // Sub 4 asks for group 0, Sub 5 for group 1 and so on.
        return state.OwnerGroup == r.Sub - 4;
    }
}

bool AttitudeTest(const TStoryRequire& r)
{
    int64_t value = 0;
    if (r.Sub == 0) {
        if (r.ValueA < 0 || r.ValueB < 0 || static_cast<size_t>(r.ValueA) >= Diplomacy.size() ||
            static_cast<size_t>(r.ValueB) >= Diplomacy[static_cast<size_t>(r.ValueA)].size())
            return false;
        value = Diplomacy[static_cast<size_t>(r.ValueA)][static_cast<size_t>(r.ValueB)];
    } else if (r.Sub == 3) {
        if (r.ValueA < 0 || r.ValueB < 0 || static_cast<size_t>(r.ValueA) >= ArmyMoves.size() ||
            static_cast<size_t>(r.ValueB) >= ArmyMoves[static_cast<size_t>(r.ValueA)].size())
            return false;
        value = ArmyMoves[static_cast<size_t>(r.ValueA)][static_cast<size_t>(r.ValueB)].Attitude;
    } else {
        // Other Subs set no condition, whatever Mode and ValueC hold.
        return true;
    }
    // Strict both ways, so a value equal to ValueC satisfies neither mode.
    return r.Mode == 0 ? value < r.ValueC : value > r.ValueC;
}

// Kind 2; may shift the evaluation's days to the night's.
bool DateTest(TEvaluation& ev, const TStoryRequire& r, const TGameEvent& state)
{
    const bool oncePerDay = ev.Record->OncePerDay != 0;
    // Whole days of 24 hours since the scheduled moment. The division rounds towards zero, so d is
    // 0 on the day before it too; both users of periodFits therefore also check that the schedule
    // has been reached.
    const int64_t d = (GameClock - state.ScheduledClock) / MinuteFx / 1440;
    auto periodFits = [&] {
        // ValueB 0 fits only the first 24 hours, 2 to 9 fit every so many days, and other values
        // fit every day. With ValueB 7, d 14 fits and d 15 does not.
        return r.ValueB == 0 ? d == 0 : r.ValueB >= 2 && r.ValueB <= 9 ? d % r.ValueB == 0 : true;
    };
    if (r.Sub == 1) {
        const int64_t minute = GameClock / MinuteFx % 1440;
        const int64_t scheduled = state.ScheduledClock / MinuteFx % 1440;
        // The window stays open for some minutes so that a clock advancing in steps does not miss
        // the moment. The day comparison then stops a second firing within it, even for events
        // without OncePerDay.
        return minute >= scheduled && minute <= scheduled + 5 && state.ScheduledClock <= GameClock &&
               ev.LastDay != ev.Today && periodFits();
    }
    if (r.Sub == 3)
        return false;
    if (r.Sub >= 4)
        return true;
    if (ev.Today < DayOfClock(state.ScheduledClock) || state.ScheduledClock > GameClock || !periodFits())
        return false;
    const int32_t hour = HourOfClock(GameClock);
    auto within = [hour](int32_t from, int32_t to) { return hour >= from && hour <= to; };
    if (r.ValueC == 6) {
        // The days are shifted before the once-a-day check, so that an event fired at 22:00 counts
        // as already fired at 02:00 of the same night. The shifted days stay in force for the
        // requirements that follow.
        ev.Today = DayOfClock(GameClock + NightShift);
        ev.LastDay = LastDayOf(state.LastClock, NightShift);
        if (oncePerDay && ev.LastDay == ev.Today)
            return false;
        return within(21, 23) || within(0, 5);
    }
    if (oncePerDay && ev.LastDay == ev.Today)
        return false;
    // Both hours are included, so 6 to 8 lasts until 8:59. The parts overlap: 1 covers the whole
    // of 2 to 5.
    switch (r.ValueC) {
    case 1:
        return within(6, 20);
    case 2:
        return within(6, 8);
    case 3:
        return within(9, 17);
    case 4:
        return within(12, 14);
    case 5:
        return within(18, 20);
    case 7:
        return within(0, 2);
    default:
        return true;
    }
}

void MeetingTest(TEvaluation& ev, const TStoryRequire& r)
{
    if (ev.Meeting == TEvaluation::MeetingNone)
        ev.Meeting = TEvaluation::MeetingPending;
    const int32_t a = MetPlayerArmy;
    // Only the army currently recorded as met is looked at. The upper limit and the lookup guard
    // the index into GameArmies.
    if (a <= PlayerArmy || a != r.ValueA || a > ArmyCount || FindArmy(a) == nullptr)
        return;
    const TGameArmy& army = GameArmies[static_cast<size_t>(a)];
    const bool pursues = army.WaitKind == 0 && static_cast<size_t>(a) < ArmyMoves.size() &&
                         !ArmyMoves[static_cast<size_t>(a)].empty() &&
                         ArmyMoves[static_cast<size_t>(a)][0].Pursuit != 0;
    // For an event with TalkFlag contact alone is not enough: the player must be heading for the
    // army, or the army must be pursuing without waiting.
    if (ev.Record->TalkFlag == 0 || PlayerTargetArmy == a || pursues)
        ev.Meeting = TEvaluation::MeetingMet;
}

// The cell of kind 8's target by Sub: 0 building, 1 map point, 2 army.
bool TargetCell(uint8_t sub, int32_t target, int32_t& cell)
{
    // The cell is written only on success, so a caller must not use it after false.
    if (sub == 0 && IsWorldBuilding(target)) {
        cell = BuildingCell(target);
        return true;
    }
    if (sub == 1 && target >= 1 && target <= std::min(MapPoints.Count, MapPointMax)) {
        const TMapCellXZ c = MapPoints[target].Cell;
        cell = PF_PackCell(static_cast<uint16_t>(c.X), static_cast<uint16_t>(c.Z));
        return true;
    }
    if (sub == 2 && target >= 0 && target <= ArmyCount && FindArmy(target) != nullptr) {
        cell = CellOfArmy(GameArmies[static_cast<size_t>(target)]);
        return true;
    }
    return false;
}

// Accepts null, so the result of a lookup can be passed in unchecked.
bool OnMap(const TGameArmy* army)
{
    return army != nullptr && army->Active != 0 && army->Hidden == 0;
}

void PositionTest(TEvaluation& ev, size_t index, const TStoryRequire& r)
{
    const TGameArmy* army = r.ValueA >= 0 && r.ValueA <= ArmyCount ? FindArmy(r.ValueA) : nullptr;
    // Modes 4 and 5 ask which of two armies is nearer to the target. They go straight into the
    // result and use no marks.
    if (r.Mode == 4 || r.Mode == 5) {
        const TGameArmy* other = r.ValueC >= 0 && r.ValueC <= ArmyCount ? FindArmy(r.ValueC) : nullptr;
        int32_t target = 0;
        if (!OnMap(army) || !OnMap(other) || !TargetCell(r.Sub, r.ValueB, target)) {
            ev.Result = false;
            return;
        }
        const int32_t mine = GetCellDistance(CellOfArmy(*army), target);
        const int32_t theirs = GetCellDistance(CellOfArmy(*other), target);
        // Equal distances satisfy neither mode.
        if (!(r.Mode == 4 ? mine < theirs : theirs < mine))
            ev.Result = false;
        return;
    }
    const TStoryEventCalkData* calk = static_cast<size_t>(ev.Event) < StoryEventCalk.size()
                                          ? &StoryEventCalk[static_cast<size_t>(ev.Event)]
                                          : nullptr;
    // The army's small number within this event, stored in step with the requirement list, so
    // index must be the requirement's place in Requires.
    const int32_t n = calk != nullptr && index < calk->ArmyNumbers.size() ? calk->ArmyNumbers[index] : 0;
    if (n < 1 || n > PositionArmies) {
        if (r.Mode <= 3 || r.Mode == 6)
            LogBeyondTables(ev.Event, "positions of more than five armies");
        return;
    }
    // Requirements of one army and one class share a mark and so act as alternatives. A miss turns
    // only 0 into 2, a hit writes 1: if the first of two buildings is missed and the second hit,
    // the mark goes 0, 2, 1 and holds.
    uint8_t(&marks)[3] = ev.Marks[n];
    if (army == nullptr) {
        ev.Result = false; // an army that does not exist satisfies no position
        return;
    }
    if (!OnMap(army)) {
        // An army off the map marks class 2 whatever the requirement's own class is.
        if (marks[2] == 0)
            marks[2] = 2;
        return;
    }
    auto compare = [&r](int32_t distance) { return CompareValue(distance, r.ValueC, r.Mode); };
    int32_t target = 0;
    switch (r.Sub) {
    case 0:
        if (marks[1] == 0)
            marks[1] = 2;
        if (!IsWorldBuilding(r.ValueB)) {
            ev.Result = false;
            return;
        }
        // With a distance in ValueC the map decides; with 0 it is a matter of being inside the
        // building.
        if (r.ValueC != 0) {
            if (TargetCell(0, r.ValueB, target) && compare(GetCellDistance(CellOfArmy(*army), target)))
                marks[1] = 1;
        } else if (r.Mode == 3) {
            // Mode 3 reverses the test: the army must not be in this building.
            if (army->Building != r.ValueB)
                marks[1] = 1;
        } else if (army->Building == r.ValueB) {
            if (r.ValueA == PlayerArmy && ev.Record->TalkFlag != 0) {
                marks[1] = 1;
                // The player standing in the building makes this an event to be offered. The
                // search then collects it instead of taking it at once.
                ActionFlag = 1;
            } else if ((r.Mode == 2 && army->EnteredThisFrame != 0) || r.Mode == 6) {
                // Mode 2 holds just in the frame of entering, mode 6 for as long as the army stays
                // inside.
                marks[1] = 1;
            }
        }
        return;
    case 1:
        if (marks[0] == 0)
            marks[0] = 2;
        if (!TargetCell(1, r.ValueB, target)) {
            ev.Result = false;
            return;
        }
        if (compare(GetCellDistance(CellOfArmy(*army), target)))
            marks[0] = 1;
        return;
    case 2: {
        if (marks[2] == 0)
            marks[2] = 2;
        const TGameArmy* other = r.ValueB >= 0 && r.ValueB <= ArmyCount ? FindArmy(r.ValueB) : nullptr;
        if (other == nullptr) {
            ev.Result = false;
            return;
        }
        // A target army off the map leaves the mark as it is, so another requirement of the same
        // class can still satisfy it.
        if (OnMap(other) && compare(GetCellDistance(CellOfArmy(*army), CellOfArmy(*other))))
            marks[2] = 1;
        return;
    }
    default:
        return;
    }
}

void TestRequirement(TEvaluation& ev, size_t index, const TStoryRequire& r, const TGameEvent& state)
{
    // Kind 2 makes this check itself, because it may first shift the days. After a night
    // requirement the shifted days are compared here too, so the order of requirements matters.
    if (r.Kind != 2 && ev.Record->OncePerDay != 0 && ev.LastDay == ev.Today)
        ev.Result = false;
    auto require = [&ev](bool met) {
        if (!met)
            ev.Result = false;
    };
    switch (r.Kind) {
    case 0:
        CountInto(ev, true, r.Sub, EventFiredTest(r));
        return;
    case 1:
        // A variable that does not exist counts as a violation; it is not left out of the group.
        CountInto(ev, false, r.Sub,
                  IsVariable(r.ValueA) &&
                      CompareValue(ScenarioVariables[static_cast<size_t>(r.ValueA)], r.ValueB, r.Op));
        return;
    case 2:
        require(DateTest(ev, r, state));
        return;
    case 3:
        MeetingTest(ev, r);
        return;
    case 4:
        require(ArmyFateTest(r));
        return;
    case 5:
        require(BuildingOwnerTest(r));
        return;
    case 6:
        require(ItemsHeldTest(r));
        return;
    case 7:
        require(PersonagesHeldTest(r));
        return;
    case 8:
        PositionTest(ev, index, r);
        return;
    case 9: {
        int64_t value = 0;
        CountInto(ev, false, r.Sub, PlayerValue(r, value) && CompareValue(value, r.ValueB, r.Op));
        return;
    }
    case 10:
        require(AttitudeTest(r));
        return;
    case 11:
        // Keeps an event with this requirement out of the ordinary search; it can pass only when
        // evaluated as a follow-up.
        require(ev.FollowUp && FindEventState(r.ValueA) != nullptr);
        return;
    default:
        return;
    }
}

bool GroupsHold(const TEvaluation& ev)
{
    for (int g = 0; g <= 2; ++g) {
        const TGroupCount& values = ev.ValueGroups[g];
        if (values.Total > 0) {
            // Group 0 needs all, group 1 at least one and group 2 exactly one. Of three
            // requirements in group 2, two violations hold, while one or three do not.
            const bool holds = g == 0   ? values.Violations == 0
                               : g == 1 ? values.Violations < values.Total
                                        : values.Violations == values.Total - 1;
            if (!holds)
                return false;
        }
        const TGroupCount& events = ev.EventGroups[g];
        if (events.Total > 0) {
            // As for the values, except that group 2 means at most one: three violations out of
            // three hold here.
            const bool holds = g == 0   ? events.Violations == 0
                               : g == 1 ? events.Violations < events.Total
                                        : events.Violations >= events.Total - 1;
            if (!holds)
                return false;
        }
    }
    return true;
}

bool MarksHold(const TEvaluation& ev)
{
    // A mark still at 0 belongs to a position nobody asked for and does not block.
    for (int32_t n = 1; n <= PositionArmies; ++n)
        for (int c = 0; c < 3; ++c)
            if (ev.Marks[n][c] == 2)
                return false;
    return true;
}

} // namespace

// An unknown op is false for any pair of values, so it fails its requirement.
bool CompareValue(int64_t value, int64_t x, uint8_t op)
{
    switch (op) {
    case 0:
        return value < x;
    case 1:
        return value > x;
    case 2:
        return value == x;
    case 3:
        return value != x;
    default:
        return false;
    }
}

bool UnitTypeExists(int32_t type)
{
    // Negative numbers down to -NpcTypeCount are valid types as well; 0 is the mark of an empty
    // slot.
    return type != 0 && type >= -NpcTypeCount && type <= UnitTypeCount && FindUnitType(type) != nullptr;
}

const TStoryEvent* FindStoryEvent(int32_t e)
{
    return FindEventState(e) != nullptr ? &StoryEvents[static_cast<size_t>(e)] : nullptr;
}

bool EvaluateEventRequirements(int32_t e, bool followUp)
{
    // Reset before the early returns, so that a rejected event does not leave the flag of the one
    // before it.
    ActionFlag = 0;
    const TGameEvent* state = FindEventState(e);
    if (state == nullptr)
        return false;
    // Most events are asked about every frame and most are out at once: the
    // evaluation's tallies are set up only for the rest.
    const TStoryEvent& record = StoryEvents[static_cast<size_t>(e)];
    // An event without requirements does not pass at all, and one already fired at this clock
    // waits until the clock moves on. RepeatLimit counts the repeats after the first firing: with
    // 0 the event is out once TimesFired is 1, and -1 sets no limit.
    if (record.Requires.empty() || state->LastClock >= GameClock ||
        (record.RepeatLimit != -1 && record.RepeatLimit < state->TimesFired))
        return false;
    // Copied from a blank one, never written: zeroed in place, the record
    // took a string store whose start-up cost was a third of this
    // function's time (not const, or the copy is turned back into that).
    static TEvaluation blank{};
    TEvaluation ev = blank;
    ev.Event = e;
    ev.Record = &record;
    ev.FollowUp = followUp;
    ev.Today = DayOfClock(GameClock);
    ev.LastDay = LastDayOf(state->LastClock, 0);
    const std::vector<TStoryRequire>& requirements = ev.Record->Requires;
    for (size_t i = 0; i < requirements.size() && (ev.Result || followUp); ++i)
        TestRequirement(ev, i, requirements[i], *state);
    // Can be judged only after the whole walk, as a later meeting requirement may still have been
    // met.
    if (ev.Meeting == TEvaluation::MeetingPending)
        ev.Result = false;
    return ev.Result && MarksHold(ev) && GroupsHold(ev);
}

// Returns false with a blank EventOutcome when no stage fits or the event's form offers no choice
// here. Stage numbers count from 0.
bool ChooseEventOutcome(int32_t e)
{
    EventOutcome = TEventOutcome{};
    const TStoryEvent* event = FindStoryEvent(e);
    if (event == nullptr)
        return false;
    const std::vector<TStoryStage>& stages = event->Stages;
    int32_t chosen = -1;
    switch (event->Form) {
    case 3: {
        AI_SeedRandom(e, 0, 0);
        // The stage values are weights used up in turn. With 30 and 70 and a draw of 45, the first
        // is too small and leaves 15, which the second covers, so stage 1 is chosen. If the
        // weights run out first, nothing is chosen.
        int64_t r = RandomBelow(100);
        for (size_t s = 0; s < stages.size() && chosen < 0; ++s) {
            if (stages[s].Value >= r)
                chosen = static_cast<int32_t>(s);
            else
                r -= stages[s].Value;
        }
        break;
    }
    case 4:
        // The loop does not stop at a match, so of several stages with the same value the last is
        // taken.
        if (IsVariable(event->OutcomeVariable))
            for (size_t s = 0; s < stages.size(); ++s)
                if (stages[s].Value == ScenarioVariables[static_cast<size_t>(event->OutcomeVariable)])
                    chosen = static_cast<int32_t>(s);
        break;
    case 5:
    case 6:
        if (const TGameArmy* player = FindArmy(PlayerArmy); player != nullptr)
            for (size_t s = 0; s < stages.size(); ++s)
                if (event->Form == 5 ? stages[s].Value == player->PersonageCount : stages[s].Value < player->Gold)
                    chosen = static_cast<int32_t>(s);
        break;
    default:
        break;
    }
    if (chosen < 0)
        return false;
    EventOutcome.Stage = chosen;
    EventOutcome.Chosen = 1;
    return true;
}

// Evaluates each follow-up and so overwrites ActionFlag; a caller that needs the flag of e must
// read it first.
bool FilterFollowUpEvents(int32_t e)
{
    DueFollowUps.clear();
    if (e < 1 || static_cast<size_t>(e) >= FollowUpEvents.size())
        return false;
    for (const int32_t f : FollowUpEvents[static_cast<size_t>(e)])
        if (EvaluateEventRequirements(f, true))
            DueFollowUps.push_back(f);
    return !DueFollowUps.empty();
}

// Lists at most one event for each army in building b, the one with the lowest number that passes.
void ListBuildingArmyEvents(int32_t b, std::vector<TArmyEventEntry>& list)
{
    list.clear();
    TIntArray armies;
    for (int32_t a = 1; a <= ArmyCount; ++a) {
        const TGameArmy* army = FindArmy(a);
        if (OnMap(army) && army->Building == b)
            armies.push_back(a);
    }
    const int32_t met = MetPlayerArmy, target = PlayerTargetArmy;
    for (const int32_t a : armies) {
        // MeetingTest reads these globals, so each army is made both the met one and the player's
        // target, which also satisfies events with TalkFlag. Both must be put back before
        // returning, or the game would go on with a meeting that did not take place.
        MetPlayerArmy = PlayerTargetArmy = a;
        for (int32_t e = 1; e <= StoryEventCount && static_cast<size_t>(e) < StoryEvents.size(); ++e) {
            const std::vector<TStoryRequire>& requirements = StoryEvents[static_cast<size_t>(e)].Requires;
            // Picks out the events about this army before the dearer evaluation is run.
            const bool talks = std::any_of(requirements.begin(), requirements.end(),
                                           [a](const TStoryRequire& r) { return r.Kind == 3 && r.ValueA == a; });
            if (talks && EvaluateEventRequirements(e, false)) {
                list.push_back(TArmyEventEntry{static_cast<int16_t>(a), static_cast<int16_t>(e)});
                break;
            }
        }
    }
    MetPlayerArmy = met;
    PlayerTargetArmy = target;
}

namespace {

// The search itself: ActionEvents filled, the event it would take returned
// (0 for none), nothing chosen for it yet.
int32_t SearchDueEvents()
{
    ActionEvents.clear();
    // A forced event skips its requirements altogether; a number that names no event gives 0, and
    // the ordinary search is not run.
    if (ForcedEvent.Flag != 0)
        return FindEventState(ForcedEvent.Event) != nullptr ? ForcedEvent.Event : 0;
    for (int32_t e = 1; e <= StoryEventCount; ++e) {
        if (!EvaluateEventRequirements(e, false))
            continue;
        // Collected events do not end the search. It stops at the first event without the flag, so
        // ActionEvents holds only those numbered before it.
        if (ActionFlag != 0)
            ActionEvents.push_back(e);
        else
            return e;
    }
    return 0;
}

} // namespace

void FindActionEvents()
{
    // Needed just for ActionEvents, so the event found is dropped; EventOutcome and DueFollowUps
    // keep their contents.
    SearchDueEvents();
}

int32_t FindTriggeredEvent()
{
    const int32_t taken = SearchDueEvents();
    if (taken == 0)
        return 0;
    // The event is returned even if no stage was chosen; EventOutcome.Chosen tells the two cases
    // apart. When nothing is taken, EventOutcome and DueFollowUps are left from before.
    ChooseEventOutcome(taken);
    FilterFollowUpEvents(taken);
    return taken;
}

int64_t InitialEventSchedule(const TStoryEvent& event)
{
    int64_t clock = 0;
    // With several date requirements the last one decides; without any the schedule is 0, the
    // start of the clock.
    for (const TStoryRequire& r : event.Requires) {
        if (r.Kind != 2)
            continue;
        const int64_t day = r.ValueA;
        // The low byte is read as signed, so 255 gives -1, an hour before the day begins.
        const int64_t hour = static_cast<int8_t>(r.Op);
        if (r.Sub == 0)
            clock = day * 1440 * MinuteFx;
        else if (r.Sub == 1)
            clock = (day * 1440 + hour * 60) * MinuteFx;
        else
            clock = NeverScheduled;
    }
    return clock;
}

void ClearStoryEventState()
{
    EventOutcome = TEventOutcome{};
    ActionFlag = 0;
    ActionEvents.clear();
    DueFollowUps.clear();
    EventGoldChange = 0;
    EventUnitChanges.clear();
    EventItemChanges.clear();
    // Event numbers may be logged again after this.
    LoggedBeyondTables.clear();
}
