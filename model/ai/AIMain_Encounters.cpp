/*
 * Works out what happens when an army reaches others or enters a building, and carries out the
 * result. RunEncounterStep calls ResolveEncounter, which scans the armies, fills the shared list
 * MetArmies and returns a kind; the step then logs it and visits, captures or fights accordingly.
 * FightMetArmies takes the parties from that list one after another through a battle function, by
 * default SilentMapBattle. For assaults the shared AssaultParams is filled as well, so both
 * globals describe the latest resolved meeting and must be used before another one is resolved.
 */
#include "model/ai/AIMain_Encounters.h"

#include <algorithm>

#include <memory>

#include "battle/Battle.h"
#include "model/ai/AIMain.h"
#include "model/ai/AIMain_Buildings.h"
#include "model/ai/AIMain_Strategy.h"
#include "model/ai/AIMain_Walking.h"
#include "battle/BattleAftermath.h"
#include "battle/BattleSide.h"
#include "model/tables/Global_Texts.h"
#include "model/personage/Personage_Rules.h"
#include "model/world/World_Access.h"
#include "model/world/World_Log.h"

// Indexed by the numeric value of TEncounterKind, so the order here must follow the enum.
const char* const EncounterKindNames[EncounterKindCount] = {"None",   "Move",   "Talk",    "Battle",  "Assault",
                                                            "Siege",  "Attack", "Capture", "Building"};

// A positive entry is an army number, a negative one the garrison of that building: -4 stands for
// building 4.
TIntArray MetArmies;

namespace {

// Armies meet within this many cells of each other.
constexpr int32_t MeetingRange = 3;

TPartyBattle InstalledMapBattle = nullptr;

// The garrison army of a building entry (-b), else the entry itself.
int32_t PartyArmy(int32_t entry)
{
    return entry < 0 ? GetGarrisonArmyIndex(entry) : entry;
}

bool HasOwner(const TGameBuilding& state)
{
    return state.OwnerArmy >= 0 || state.OwnerGroup >= 0;
}

// Both relation cells of a meeting get the clock.
void StampMeeting(int32_t a, int32_t i)
{
    // When the player is one of the two, the other side is remembered in MetPlayerArmy.
    if (a == PlayerArmy)
        MetPlayerArmy = i;
    else if (i == PlayerArmy)
        MetPlayerArmy = a;
    // The cast turns a negative number into a huge one, so a single comparison rejects both ends
    // of the range.
    if (static_cast<size_t>(a) < ArmyMoves.size() && static_cast<size_t>(i) < ArmyMoves[static_cast<size_t>(a)].size())
        ArmyMoves[static_cast<size_t>(a)][static_cast<size_t>(i)].LastMeeting = GameClock;
    if (static_cast<size_t>(i) < ArmyMoves.size() && static_cast<size_t>(a) < ArmyMoves[static_cast<size_t>(i)].size())
        ArmyMoves[static_cast<size_t>(i)][static_cast<size_t>(a)].LastMeeting = GameClock;
}

bool InPursuit(int32_t a, int32_t i)
{
    const auto pursuit = [](int32_t x, int32_t y) {
        return static_cast<size_t>(x) < ArmyMoves.size() && static_cast<size_t>(y) < ArmyMoves[static_cast<size_t>(x)].size() &&
               ArmyMoves[static_cast<size_t>(x)][static_cast<size_t>(y)].Pursuit != 0;
    };
    // A chase in either direction is enough.
    return pursuit(a, i) || pursuit(i, a);
}

int32_t DistanceTo(int32_t i)
{
    // There is no origin argument: ArmyDistances must already hold the distances from the army
    // being resolved.
    return static_cast<size_t>(i) < ArmyDistances.size() ? ArmyDistances[static_cast<size_t>(i)] : NoArmyDistance;
}

void LogEncounter(int32_t a, TEncounterKind kind)
{
    if (!WorldLogActive() || kind == TEncounterKind::None || kind == TEncounterKind::Move)
        return;
    std::string line = "encounter: " + GetArmyLogName(a) + " " + EncounterKindNames[static_cast<int>(kind)];
    for (size_t k = 0; k < MetArmies.size(); ++k)
        line += (k == 0 ? ": " : ", ") +
                (MetArmies[k] < 0 ? GetBuildingLogName(-MetArmies[k]) : GetArmyLogName(MetArmies[k]));
    WorldLog(line);
}

} // namespace

void AddMetArmy(int32_t entry)
{
    MetArmies.push_back(entry);
}

bool IsBattleEncounter(TEncounterKind kind)
{
    return kind == TEncounterKind::Battle || kind == TEncounterKind::Assault || kind == TEncounterKind::Attack;
}

TEncounterKind ResolveEncounter(int32_t a)
{
    const TGameArmy* army = FindArmy(a);
    if (army == nullptr)
        return TEncounterKind::None;
    if (army->Hidden != 0)
        return TEncounterKind::Move;
    MetArmies.clear();
    TEncounterKind result = TEncounterKind::None;
    const bool entered = army->EnteredBuilding != 0 && army->Building > 0;
    int32_t b = 0;
    bool taken = false;
    if (entered) {
        // The entered building is found through the terrain cover under the army's cell, not
        // through army->Building.
        const TTerrainVertex* v = FindTerrainVertex(CellOfArmy(*army));
        const int32_t cover = v != nullptr ? BuildingOfCover(v->Cover) : 0;
        if (IsWorldBuilding(cover)) {
            b = cover;
            const TGameBuilding& state = GameBuildings[static_cast<size_t>(b)];
            // Buildings without any owner are taken just like hostile ones; one with a relation of
            // 0 or more is only visited.
            if (!HasOwner(state) || GetRelation(a, -b, false) < 0) {
                taken = true;
                // This entry goes in before the armies found by the loop below. FightMetArmies
                // relies on it being first to know that a building is at stake.
                if (MapBuildings[b].HasGarrison == 0 || state.Occupied != 0)
                    AddMetArmy(-b);
            } else {
                result = TEncounterKind::Building;
            }
        }
    } else {
        b = army->Building;
    }

    for (int32_t i = FirstArmy; i <= ArmyCount; ++i) {
        const TGameArmy* other = i != a ? FindArmy(i) : nullptr;
        // Only armies in the same building count, or, when neither side is in one, those that also
        // have Building 0.
        if (other == nullptr || other->Active == 0 || other->Hidden != 0 || other->Building != b)
            continue;
        // Far armies meet only inside an entered building: the relation is
        // looked up only where it can matter.
        if (!entered && DistanceTo(i) > MeetingRange)
            continue;
        const int32_t r = GetRelation(a, i, false);
        // Inside an entered building hostile armies meet whatever their distance.
        if (entered && r < 0) {
            result = TEncounterKind::Battle;
            AddMetArmy(i);
            StampMeeting(a, i);
            continue;
        }
        if (DistanceTo(i) > MeetingRange)
            continue;
        StampMeeting(a, i);
        if (r < 0) {
            result = TEncounterKind::Battle;
            AddMetArmy(i);
        } else if (result != TEncounterKind::Building) {
            result = InPursuit(a, i) ? TEncounterKind::Talk : TEncounterKind::Move;
            if (result == TEncounterKind::Talk) {
                // Both sides are asked to replan, as either may be the pursuer.
                RequestReplan(a, 5);
                RequestReplan(i, 5);
            }
        }
    }

    // A treasury makes the taking an Assault even when nobody was met. The parameters start from
    // NoAssaultParams, since AddAssaultDefenders adds to whatever DefenceFire holds.
    if (taken && MapBuildings[b].HasTreasury != 0) {
        const TGameBuilding& state = GameBuildings[static_cast<size_t>(b)];
        AssaultParams = NoAssaultParams;
        AssaultParams.Attacker = AssaultParams.LastAttacker = a;
        // Negative values become 0 before the cast; -1 would otherwise turn into 65535.
        AssaultParams.AssaultB = static_cast<uint16_t>(state.AssaultB < 0 ? 0 : state.AssaultB);
        AssaultParams.AssaultC = state.AssaultC;
        AssaultParams.DefenceFire = static_cast<uint16_t>(state.AssaultA < 0 ? 0 : state.AssaultA);
        for (const int32_t entry : MetArmies)
            AddAssaultDefenders(PartyArmy(entry));
        return TEncounterKind::Assault;
    }
    // For a building being taken, whatever the army loop decided is replaced: nobody met means a
    // plain Capture, otherwise an Attack.
    if (taken)
        result = MetArmies.empty() ? TEncounterKind::Capture : TEncounterKind::Attack;
    // Clears the parameters of an earlier assault, so they do not leak into this meeting.
    AssaultParams = NoAssaultParams;
    return result;
}

// Adds one army's share to DefenceFire, so it can be called for several armies in turn. Starting
// from 100, a shooter with a shot of 40 and a pGuard fighter with a blow of 48 bring it to 100 +
// 40 + 48 / 3 = 156. Missing or inactive armies add nothing.
void AddAssaultDefenders(int32_t army)
{
    const TGameArmy* record = FindArmy(army);
    if (record == nullptr || record->Active == 0)
        return;
    const TArmyUnits& units = ArmyUnits[static_cast<size_t>(army)];
    int64_t fire = AssaultParams.DefenceFire;
    for (int32_t slot = 1; slot <= UsedSlots(*record); ++slot) {
        const TPersonage& p = units[slot];
        if (p.AttackMode == AttackModeShoot)
            fire += p.Stats[statAttackShot];
        else if (p.AttackMode == AttackModeFight && p.BonusSet.Has(pGuard))
            fire += p.Stats[statAttackBlow] / 3;
    }
    // Summed in 64 bits and cut to 0..65535, so a strong garrison stops at the maximum instead of
    // wrapping to a small value.
    AssaultParams.DefenceFire = static_cast<uint16_t>(fire < 0 ? 0 : fire > 0xFFFF ? 0xFFFF : fire);
}

// Fills the same parameters as the assault branch of ResolveEncounter, but without MetArmies: the
// defenders are the garrison and the hostile stationary armies in the building. An unknown
// building leaves only the attacker set.
void SetAssaultParams(int32_t attacker, int32_t building)
{
    AssaultParams = NoAssaultParams;
    AssaultParams.Attacker = AssaultParams.LastAttacker = attacker;
    if (!IsWorldBuilding(building))
        return;
    const TGameBuilding& b = GameBuildings[static_cast<size_t>(building)];
    AssaultParams.AssaultB = static_cast<uint16_t>(b.AssaultB < 0 ? 0 : b.AssaultB);
    AssaultParams.AssaultC = b.AssaultC;
    AssaultParams.DefenceFire = static_cast<uint16_t>(b.AssaultA < 0 ? 0 : b.AssaultA);
    AddAssaultDefenders(GetGarrisonArmyIndex(building));
    for (int32_t i = FirstArmy; i <= ArmyCount; ++i) {
        const TGameArmy* army = FindArmy(i);
        if (army != nullptr && i != attacker && army->Active != 0 && army->Building == building &&
            army->Stationary != 0 && GetRelation(i, attacker, false) < 0)
            AddAssaultDefenders(i);
    }
}

uint8_t SilentMapBattle(int32_t army, int32_t party)
{
    // Each is well over 100 KB: the heap, never the stack. A year of the
    // world fights thousands of these, so one room serves every battle of a
    // thread (the set-up refills it); zeroing a fresh one each time was a
    // visible share of a run. A battle fought from inside another one's
    // aftermath gets a room of its own.
    struct TMapBattleRoom {
        TBattleSide Side1;
        TBattleSide Side2;
        TBattle Battle;
    };
    thread_local std::unique_ptr<TMapBattleRoom> kept;
    thread_local bool busy = false;
    std::unique_ptr<TMapBattleRoom> own;
    TMapBattleRoom* room = nullptr;
    if (busy) {
        own = std::make_unique<TMapBattleRoom>();
        room = own.get();
    } else {
        if (kept == nullptr)
            kept = std::make_unique<TMapBattleRoom>();
        room = kept.get();
    }
    // Restores the flag on every way out, exceptions included. An inner battle puts back true, so
    // the kept room stays reserved until the outermost battle ends.
    struct TBusy {
        bool& Flag;
        const bool Was;
        ~TBusy() { Flag = Was; }
    } mark{busy, busy};
    busy = true;
    // Both sides must be built before Init, as a reused room still holds those of the previous
    // battle.
    BuildBattleSide(army, 0, room->Side1);
    BuildBattleSide(party, 1, room->Side2);
    room->Battle.Init(room->Side1, room->Side2, 0, 0, Silent);
    return AI_GetBattleResult(room->Battle, 0);
}

// Passing nullptr brings back SilentMapBattle.
void SetMapBattle(TPartyBattle battle)
{
    InstalledMapBattle = battle;
}

// Returns the code of the last battle fought, 0 when there was none. The battle function is called
// without a check, so it must not be null.
uint8_t FightMetArmies(int32_t army, TPartyBattle fight)
{
    if (MetArmies.empty() || FindArmy(army) == nullptr)
        return 0;
    // The battles' aftermath may change the world; the parties stay as met.
    const TIntArray parties = MetArmies;
    uint8_t code = 0;
    for (const int32_t entry : parties) {
        // Looked up anew for each entry, because an earlier battle may have removed or weakened
        // the party.
        const TGameArmy* party = FindArmy(PartyArmy(entry));
        if (party != nullptr && party->AbleCount > 0)
            code = fight(army, PartyArmy(entry));
        const TGameArmy* self = FindArmy(army);
        // After a win, or a code above SideLost, the next party follows; any other code ends the
        // series, as does losing the army or its last personage.
        if (self == nullptr || self->PersonageCount == 0 || (code != SideWon && code <= SideLost))
            break;
    }
    // With the parties -4 and 17, the garrison of building 4 is fought first, then army 17, and
    // building 4 changes hands only if the last code is SideWon.
    if (parties[0] < 0 && code == SideWon)
        CaptureBuilding(army, -parties[0], 0);
    return code;
}

uint8_t AI_Army_BattleMetArmies(int32_t army)
{
    return FightMetArmies(army, InstalledMapBattle != nullptr ? InstalledMapBattle : SilentMapBattle);
}

TEncounterKind RunEncounterStep(int32_t army, bool leavePlayerMeetings)
{
    const TEncounterKind kind = ResolveEncounter(army);
    // Logged before anything is carried out, so the line names the parties as they were met.
    LogEncounter(army, kind);
    // The player's army never fights or visits from here: at most an undefended building is
    // captured, and the kind goes back to the caller.
    if (army == PlayerArmy) {
        if (leavePlayerMeetings && kind == TEncounterKind::Capture)
            CaptureBuilding(army, 0, 0);
        return kind;
    }
    // A computer army's battle against the player is left to the caller, with MetArmies still
    // holding the parties.
    if (leavePlayerMeetings && IsBattleEncounter(kind) &&
        std::find(MetArmies.begin(), MetArmies.end(), PlayerArmy) != MetArmies.end())
        return kind;
    if (kind == TEncounterKind::Building)
        AI_Army_MoveInBuilding(army);
    else if (kind == TEncounterKind::Capture)
        CaptureBuilding(army, 0, 0);
    else if (IsBattleEncounter(kind))
        AI_Army_BattleMetArmies(army);
    return kind;
}
