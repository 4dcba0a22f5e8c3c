// The computer's weighing of the whole field before a decision: for every
// living personage the damage it takes before its next turn and over the
// round, what it can deal and kill, and one combat value of offence
// weighted by survival.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>

#include "battle/Battle.h"
#include "battle/rules/Battle_Tables.h"

constexpr int ApproachCells = 18; // every cell within two steps of X

// The approaching enemies' values per approach cell, and the greedy
// assignment of one enemy to one cell.
// Only the rows of the cells entered so far hold anything: a row is
// cleared as its cell is entered (a table is made for every personage
// weighed, and clearing all of it showed in the assessment's profile).
// Outside the unnamed namespace: the weighing's record (TBattle::TWeighing)
// holds one.
struct TApproachTable {
    int32_t Count = 0;
    THexCell Cells[ApproachCells];
    int32_t Early[ApproachCells][ArmySlotCount + 1];
    int32_t Total[ApproachCells][ArmySlotCount + 1];
    // The enemies with values in the table, in increasing order: the columns
    // of the others are all zero and never assigned, and the assignment
    // looks at these alone (usually one or two of the fifteen).
    int32_t EnemyCount = 0;
    int32_t Enemies[ArmySlotCount];

    void AddEnemy(int32_t e)
    {
        if (EnemyCount < ArmySlotCount && (EnemyCount == 0 || Enemies[EnemyCount - 1] < e))
            Enemies[EnemyCount++] = e;
    }

    int Enter(THexCell c)
    {
        for (int i = 0; i < Count; ++i)
            if (IsSameHexCell(Cells[i], c))
                return i;
        if (Count >= ApproachCells)
            return -1;
        Cells[Count] = c;
        std::fill(std::begin(Early[Count]), std::end(Early[Count]), 0);
        std::fill(std::begin(Total[Count]), std::end(Total[Count]), 0);
        return Count++;
    }

    // Enemies by increasing sum take the cell where they raise the assigned
    // value most; nobody counts on two cells.
    void Assign(const int32_t (&v)[ApproachCells][ArmySlotCount + 1], int32_t (&assigned)[ApproachCells]) const
    {
        int64_t sum[ArmySlotCount + 1]{};
        for (int k = 0; k < EnemyCount; ++k)
            for (int c = 0; c < Count; ++c)
                sum[Enemies[k]] += v[c][Enemies[k]];
        for (int c = 0; c < Count; ++c)
            assigned[c] = 0;
        for (;;) {
            int best = 0;
            for (int k = 0; k < EnemyCount; ++k) {
                const int e = Enemies[k];
                if (sum[e] > 0 && (best == 0 || sum[e] < sum[best]))
                    best = e;
            }
            if (best == 0)
                return;
            int cell = -1;
            int64_t gain = 0;
            for (int c = 0; c < Count; ++c) {
                const int64_t g = static_cast<int64_t>(v[c][best]) - assigned[c];
                if (g > gain) {
                    gain = g;
                    cell = c;
                }
            }
            if (cell >= 0)
                assigned[cell] = v[cell][best];
            sum[best] = 0;
        }
    }
};

namespace {

// Everything an approach map is made of: the occupied cells and, for each
// personage, where it stands, whether it lives and the bonuses and attack
// mode the map follows. Equal fields give equal maps.
struct TAssessField {
    static constexpr int PerPersonage = 7;
    std::array<int32_t, 2 + 2 * (ArmySlotCount + 1) * PerPersonage + CellMapSize> Values{};
    bool operator==(const TAssessField&) const = default;
};

// The approach maps of the last assessment on this thread and the field they
// were made on: the next actor's assessment often finds the field as it was
// (a shot, a spell or a blow that killed nobody moves no one).
struct TAssessCache {
    TAssessField Field;
    TAssessMaps Maps;
};

TAssessCache& AssessCache()
{
    thread_local std::unique_ptr<TAssessCache> cache = std::make_unique<TAssessCache>();
    return *cache;
}

} // namespace

// What a personage's combat value is made of, and the value (kept by
// TPlainDamageMemo, which the assessment's callers share).
struct TWorthInputs {
    int64_t OffenceSum, OffenceCount, ReachSum, ReachCount, Incoming, Potential;
    int32_t Hits;
    int32_t Caster; // a caster open to harm: its power and mana count when it deals nothing
    int32_t Power, Mana;
    bool operator==(const TWorthInputs&) const = default;
};
struct TWorth {
    int64_t Value;
    uint16_t KillWorth;
};

namespace {

TWorth WorthOf(const TWorthInputs& in)
{
    int64_t offence = RoundHalfEvenDouble((static_cast<double>(in.OffenceSum) / in.OffenceCount +
                                           3.0 * static_cast<double>(in.ReachSum) / in.ReachCount) /
                                          4 * 10000);
    const int64_t danger =
        RoundHalfEvenDouble((3.0 * static_cast<double>(in.Incoming) + static_cast<double>(in.Potential)) / 4 * 10000) +
        10000;
    if (in.Caster != 0 && offence == 0 && in.Power > 0)
        offence = RoundHalfEvenDouble(in.Power * std::sqrt(static_cast<double>(in.Mana) / in.Power) * 10000);
    TWorth worth;
    worth.KillWorth = static_cast<uint16_t>(RoundHalfEvenDouble(static_cast<double>(offence) / 10000));
    const double q = static_cast<double>(in.Hits) / (static_cast<double>(danger) / 10000);
    const int64_t w = RoundHalfEvenDouble(q * q * 10000);
    const int64_t w2 = RoundHalfEvenDouble(static_cast<double>(w) / (static_cast<double>(w) / 12036 + 0.17));
    worth.Value = RoundHalfEvenDouble(static_cast<double>(offence) * static_cast<double>(w2) / 10000);
    return worth;
}

// Whether a spell of the table strengthens a cure by the caster's own
// personages around its target: only then do they count in an estimate.
bool AnyCureCircle()
{
    for (int32_t spell = 1; spell <= SpellCount && spell <= SpellMax; ++spell)
        for (int e = 1; e <= 3; ++e)
            if (SpellTable[spell].Effect[e] == eCure && SpellTable[spell].EffectBonus[e] == eCureCircle)
                return true;
    return false;
}

constexpr size_t MetImmuneAt = offsetof(TThreatAssessment, MetImmune);
constexpr size_t BestHitAt = offsetof(TThreatAssessment, BestHit);
constexpr size_t CounterOnActorAt = offsetof(TThreatAssessment, CounterOnActor);
constexpr size_t BackStrikeOnActorAt = offsetof(TThreatAssessment, BackStrikeOnActor);

// An enemy that strikes or walks up to X with estimate d: its best hit, and
// whether it met an immune one.
void MarkEnemyHit(TPersonage& ep, bool withActor, int32_t d, bool xPhantom)
{
    if (d == 0 && xPhantom)
        SetAssessmentField<uint8_t>(ep, withActor, MetImmuneAt, 1);
    if (d > GetAssessmentField<int32_t>(ep, withActor, BestHitAt))
        SetAssessmentField<int32_t>(ep, withActor, BestHitAt, d);
}

// Writes back the fields of X's assessment that its weighing changes; the
// others stand in its record as they were read (nothing else writes X's
// assessment meanwhile). Copying the whole record, just assembled field by
// field, stalled on every personage weighed.
void PutWeighedFields(TPersonage& xp, bool withActor, const TThreatAssessment& r)
{
    SetAssessmentField(xp, withActor, offsetof(TThreatAssessment, Value), r.Value);
    SetAssessmentField(xp, withActor, offsetof(TThreatAssessment, ActorDamage), r.ActorDamage);
    SetAssessmentField(xp, withActor, offsetof(TThreatAssessment, EarlyDamage), r.EarlyDamage);
    SetAssessmentField(xp, withActor, offsetof(TThreatAssessment, RoundDamage), r.RoundDamage);
    SetAssessmentField(xp, withActor, offsetof(TThreatAssessment, EarlyMeleeDamage), r.EarlyMeleeDamage);
    SetAssessmentField(xp, withActor, offsetof(TThreatAssessment, RoundMeleeDamage), r.RoundMeleeDamage);
    SetAssessmentField(xp, withActor, offsetof(TThreatAssessment, EarlyAttackers), r.EarlyAttackers);
    SetAssessmentField(xp, withActor, offsetof(TThreatAssessment, RoundAttackers), r.RoundAttackers);
    SetAssessmentField(xp, withActor, offsetof(TThreatAssessment, EarlyMeleeAttackers), r.EarlyMeleeAttackers);
    SetAssessmentField(xp, withActor, offsetof(TThreatAssessment, RoundMeleeAttackers), r.RoundMeleeAttackers);
    SetAssessmentField(xp, withActor, offsetof(TThreatAssessment, KillWorth), r.KillWorth);
    SetAssessmentField(xp, withActor, offsetof(TThreatAssessment, TargetCount), r.TargetCount);
    SetAssessmentField(xp, withActor, offsetof(TThreatAssessment, KillCount), r.KillCount);
}

} // namespace

// The plain estimates of a battle's earlier assessments. Between two
// decisions most of the field stands as it was, and so do most pairs'
// estimates: an estimate is kept with the versions of its two personages and
// serves again while both are unchanged. A personage's version changes with
// its key. The rule tables do not change within a battle.
struct TPlainDamageMemo {
    // Everything a plain estimate (CalcAttackDamage without a mode, its strike
    // and spell estimates) reads of one personage's record, and the field around
    // it: equal keys give equal estimates. Health left is not in it: it only
    // decides kills, which the plain estimate does not report.
    struct TKey {
        static constexpr size_t Size = sizeof(TPersonage::AttackMode) + sizeof(TPersonage::Stats) +
                                       sizeof(TPersonage::WorkStatsBytes) + sizeof(TPersonage::BonusSet) +
                                       sizeof(TPersonage::WorkBonusSet) + sizeof(TPersonage::PersBonus) +
                                       sizeof(TPersonage::Mana) + sizeof(TPersonage::Spells) +
                                       sizeof(TPersonage::Effects) + sizeof(TPersonage::FormationRow) +
                                       sizeof(TPersonage::FormationColumn) + sizeof(TPersonage::ShieldInHand) +
                                       sizeof(TPersonage::InContact) + sizeof(TPersonage::RoundSteps) +
                                       sizeof(TPersonage::Heading) + sizeof(TPersonage::AimTarget) +
                                       sizeof(TPersonage::AimCount) + sizeof(TPersonage::StreamCount) +
                                       sizeof(TPersonage::StreamSlot) + sizeof(uint32_t);
        unsigned char Bytes[Size]{};

        // The fields of the key in their order; flags: whether it acts, an
        // enemy fighter beside it, its own around it.
        // Always inline: Matches runs for every personage of every assessment,
        // and out of line its running position and result went through memory
        // after each field.
        template <typename F>
        __attribute__((always_inline)) static void ForEachField(const TPersonage& p, const uint32_t& flags, F&& f)
        {
            // The counts of a charge, of aimed fire and of a spell stream
            // are read only by the weapon or the bonus that uses them: for
            // everyone else they stand as zero, so that their counting from
            // turn to turn keeps the estimates.
            const bool lance = p.PersBonus[3] == bLance;
            const bool aims = p.BonusSet.Has(tAdjustFire) || p.WorkBonusSet.Has(tAdjustFire);
            const bool streams = p.BonusSet.Has(tStream) || p.WorkBonusSet.Has(tStream);
            const decltype(p.InContact) inContact = lance ? p.InContact : 0;
            const decltype(p.RoundSteps) roundSteps = lance ? p.RoundSteps : 0;
            const decltype(p.AimTarget) aimTarget = aims ? p.AimTarget : 0;
            const decltype(p.AimCount) aimCount = aims ? p.AimCount : 0;
            const decltype(p.StreamCount) streamCount = streams ? p.StreamCount : 0;
            const decltype(p.StreamSlot) streamSlot = streams ? p.StreamSlot : 0;
            f(p.AttackMode);
            f(p.Stats);
            f(p.WorkStatsBytes);
            f(p.BonusSet);
            f(p.WorkBonusSet);
            f(p.PersBonus);
            f(p.Mana);
            f(p.Spells);
            f(p.Effects);
            f(p.FormationRow);
            f(p.FormationColumn);
            f(p.ShieldInHand);
            f(inContact);
            f(roundSteps);
            f(p.Heading);
            f(aimTarget);
            f(aimCount);
            f(streamCount);
            f(streamSlot);
            f(flags);
        }

        // The bits in which the two runs of Size bytes differ, folded.
        template <size_t Size>
        __attribute__((always_inline)) static uint64_t DifferingBits(const unsigned char* a, const unsigned char* b)
        {
            auto word = [](const unsigned char* from) {
                uint64_t w;
                std::memcpy(&w, from, sizeof w);
                return w;
            };
            // The short fields (most of the key's) a word of their own size
            // at a time: byte by byte they were half of the comparing.
            auto narrow = []<typename W>(const unsigned char* x, const unsigned char* y, W) {
                W u, v;
                std::memcpy(&u, x, sizeof u);
                std::memcpy(&v, y, sizeof v);
                return static_cast<uint64_t>(static_cast<W>(u ^ v));
            };
            uint64_t differ = 0;
            if constexpr (Size >= 8) {
                for (size_t i = 0; i + 8 <= Size; i += 8)
                    differ |= word(a + i) ^ word(b + i);
                // The last bytes as the word that ends with them.
                if constexpr (Size % 8 != 0)
                    differ |= word(a + Size - 8) ^ word(b + Size - 8);
            } else if constexpr (Size >= 4) {
                // The first four bytes and the four that end the run.
                differ |= narrow(a, b, uint32_t{});
                if constexpr (Size != 4)
                    differ |= narrow(a + Size - 4, b + Size - 4, uint32_t{});
            } else if constexpr (Size >= 2) {
                differ |= narrow(a, b, uint16_t{});
                if constexpr (Size != 2)
                    differ |= narrow(a + Size - 2, b + Size - 2, uint16_t{});
            } else if constexpr (Size == 1) {
                differ |= static_cast<uint64_t>(a[0] ^ b[0]);
            }
            return differ;
        }

        TKey() = default;
        TKey(const TPersonage& p, uint32_t flags)
        {
            unsigned char* at = Bytes;
            ForEachField(p, flags, [&at](const auto& field) {
                std::memcpy(at, &field, sizeof field);
                at += sizeof field;
            });
        }
        // Whether the key made of p and flags would equal this one: compared
        // where the fields lie, as most personages are found unchanged and a
        // key made only to be compared was a share of every assessment.
        bool Matches(const TPersonage& p, uint32_t flags) const
        {
            // Every field is compared, eight bytes at a time and without a
            // branch per field: nearly all keys match, so stopping at the
            // first difference saved nothing, and a library comparison per
            // field cost more than the comparing.
            const unsigned char* at = Bytes;
            uint64_t differ = 0;
            ForEachField(p, flags, [&at, &differ](const auto& field) {
                constexpr size_t size = sizeof field;
                differ |= DifferingBits<size>(at, reinterpret_cast<const unsigned char*>(&field));
                at += size;
            });
            return differ == 0;
        }
    };

    const TBattle* Battle = nullptr;
    uint64_t Serial = 0;
    uint32_t NextVersion = 0;
    bool CureCircle = false;
    struct TSlot {
        uint32_t Version = 0; // 0: not seen in this battle
        TKey Key;
    };
    TSlot Slots[2][ArmySlotCount + 1];
    struct TEntry {
        uint32_t AttackerVersion = 0, TargetVersion = 0;
        int32_t Value = 0;
    };
    TEntry Entries[2][ArmySlotCount + 1][ArmySlotCount + 1];
    // Each personage's last combat value and what it was made of.
    struct TKeptWorth {
        bool Known = false;
        TWorthInputs In{};
        TWorth Out{};
    };
    TKeptWorth Worths[2][ArmySlotCount + 1];

    void Restart(const TBattle& battle)
    {
        Battle = &battle;
        Serial = battle.Serial;
        NextVersion = 0;
        CureCircle = AnyCureCircle();
        for (auto& side : Slots)
            for (TSlot& slot : side)
                slot.Version = 0;
        for (auto& side : Entries)
            for (auto& row : side)
                for (TEntry& entry : row)
                    entry = TEntry{};
        for (auto& side : Worths)
            for (TKeptWorth& worth : side)
                worth.Known = false;
    }

    // Gives the slot a new version when anything the estimates read of it
    // has changed since the last assessment.
    void Update(TSlot& slot, const TPersonage& p, uint32_t flags)
    {
        if (slot.Version != 0 && slot.Key.Matches(p, flags))
            return;
        slot.Key = TKey(p, flags);
        slot.Version = ++NextVersion;
    }
};

TPlainDamageMemo& TBattle::PlainDamageMemo(TPlainDamage& plain) const
{
    thread_local std::unique_ptr<TPlainDamageMemo> memo = std::make_unique<TPlainDamageMemo>();
    TPlainDamageMemo& m = *memo;
    if (m.Battle != this || m.Serial != Serial)
        m.Restart(*this);
    // A personage's own around it count only for an enemy caster's cure.
    bool enemyCaster[2] = {false, false};
    for (int32_t s = 1; s <= 2; ++s)
        for (int32_t k = 1; k <= Sides[s].PersonageCount && k <= ArmySlotCount; ++k)
            if (Personage(s, k).AttackMode == mSpell)
                enemyCaster[2 - s] = m.CureCircle;
    for (int32_t s = 1; s <= 2; ++s)
        for (int32_t k = 1; k <= Sides[s].PersonageCount && k <= ArmySlotCount; ++k) {
            // Only a shooter's estimates look for an enemy fighter beside it.
            const TPersonage& p = Personage(s, k);
            const THexCell cell = PersonageCell(s, k);
            const int32_t contact = ShooterInContact(s, k, plain) ? 1 : 0;
            const int32_t own = enemyCaster[s - 1]
                                    ? CountNeighbourCells(cell, [&](THexCell next) { return IsCellOfSide(s, next, 0, 0); })
                                    : 0;
            const uint32_t flags =
                (IsActor(s, k) ? 1u : 0u) | static_cast<uint32_t>(contact) << 1 | static_cast<uint32_t>(own) << 2;
            m.Update(m.Slots[s - 1][k], p, flags);
        }
    return m;
}

TAssessMaps& TBattle::AssessMapsOfField() const
{
    TAssessField field;
    auto at = field.Values.begin();
    for (int32_t s = 1; s <= 2; ++s) {
        *at++ = Sides[s].PersonageCount;
        for (int32_t k = 1; k <= Sides[s].PersonageCount && k <= ArmySlotCount; ++k) {
            const THexCell cell = PersonageCell(s, k);
            *at++ = cell.Row;
            *at++ = cell.Column;
            *at++ = Personage(s, k).Hits > 0 ? 1 : 0;
            *at++ = HasBonus(s, k, eInsanity) ? 1 : 0;
            *at++ = HasBonus(s, k, bPike) ? 1 : 0;
            *at++ = Personage(s, k).AttackMode;
            // The reach test reads the pike of the record itself, which is
            // not the actor's working one.
            *at++ = Personage(s, k).BonusSet.Has(bPike) ? 1 : 0;
        }
        at = field.Values.begin() + s * (1 + (ArmySlotCount + 1) * TAssessField::PerPersonage);
    }
    std::copy(Cells.begin(), Cells.end(), at);
    TAssessCache& cache = AssessCache();
    if (!(cache.Field == field)) {
        cache.Field = field;
        std::fill(std::begin(cache.Maps.Built), std::end(cache.Maps.Built), false);
        cache.Maps.ClearPairs();
    }
    return cache.Maps;
}

bool TBattle::IsAssessedLiving(int32_t side, int32_t n) const
{
    return GetHits(side, n) > 0 && !HasBonus(side, n, eParalysation);
}

inline int32_t TBattle::TurnPriority(int32_t side, int32_t n, TPlainDamage& plain) const
{
    if (n < 1 || n > ArmySlotCount)
        return GetTurnPriority(side, n);
    uint64_t& known = plain.Priority[side - 1][n];
    if (known == 0)
        known = uint64_t{1} << 63 | static_cast<uint32_t>(GetTurnPriority(side, n));
    return static_cast<int32_t>(static_cast<uint32_t>(known));
}

bool TBattle::StrikesBefore(int32_t a, int32_t x, int32_t enemySide, int32_t e, TPlainDamage& plain) const
{
    const int32_t pe = TurnPriority(enemySide, e, plain);
    if (pe < a)
        return Personage(enemySide, e).ActionPointsLeft > 0 && (x < pe || x > a);
    return pe > a && a < x && x < pe;
}

const TCellMapInt& TBattle::ApproachMap(int32_t side, int32_t n, TAssessMaps& maps)
{
    const int i = (side - 1) * (ArmySlotCount + 1) + n;
    if (!maps.Built[i] || AssessMapsPerPair != 0) {
        maps.Approach[i] = BuildMoveAndApproachMaps(side, n, THexCell{0, 0}, maps.Moves[i], maps.Maps[i]);
        maps.Built[i] = true;
    }
    return maps.Maps[i];
}

int32_t TBattle::MoveAndApproachMaps(int32_t side, int32_t n, TCellMapInt& move, TCellMapInt& approach)
{
    TAssessMaps& maps = AssessMapsOfField();
    approach = ApproachMap(side, n, maps);
    const int i = (side - 1) * (ArmySlotCount + 1) + n;
    move = maps.Moves[i];
    return maps.Approach[i];
}

void TBattle::AssessThreats(int32_t side, int32_t slot)
{
    ++Counters.AssessThreats;
    const bool withActor = ActorSide != 0;
    TAssessMaps& maps = AssessMapsOfField();
    for (int32_t s = 1; s <= 2; ++s)
        for (int32_t k = 1; k <= Sides[s].PersonageCount; ++k)
            SetAssessment(Personage(s, k), withActor, TThreatAssessment{});

    const int32_t a = GetTurnPriority(side, slot);
    TPlainDamage plain;
    if (Serial != 0)
        plain.Memo = &PlainDamageMemo(plain);
    if (AssessMapsPerPair == 0)
        plain.Field = &maps;
    for (int32_t s = 1; s <= 2; ++s) {
        const int32_t es = 3 - s;
        for (int32_t n = 1; n <= Sides[s].PersonageCount; ++n) {
            TPersonage& xp = Personage(s, n);
            if (!AssessedLiving(s, n, plain)) {
                TThreatAssessment dead = GetAssessment(xp, false);
                dead.KillWorth = static_cast<uint16_t>(GetPersonageStat(s, n, statByAttackMode));
                dead.TargetCount = 1;
                dead.Value = 0;
                SetAssessment(xp, false, dead);
                continue;
            }
            AssessOne(s, n, side, slot, a, withActor, maps, plain);
            (void)es;
        }
    }
}

// Always inline: asked twice for each pair of every weighing, and mostly
// answered from what is kept.
__attribute__((always_inline)) inline int32_t TBattle::PlainDamage(int32_t s, int32_t n, int32_t e,
                                                                   TPlainDamage& plain)
{
    if (n < 1 || n > ArmySlotCount || e < 1 || e > ArmySlotCount)
        return CalcAttackDamage(s, n, 3 - s, e, mNone, 0, 0, 0, 0);
    bool& known = plain.Known[s - 1][n][e];
    int32_t& value = plain.Value[s - 1][n][e];
    if (known)
        return value;
    known = true;
    if (plain.Memo == nullptr)
        return value = CalcAttackDamage(s, n, 3 - s, e, mNone, 0, 0, 0, 0);
    TPlainDamageMemo::TEntry& kept = plain.Memo->Entries[s - 1][n][e];
    const uint32_t attacker = plain.Memo->Slots[s - 1][n].Version;
    const uint32_t target = plain.Memo->Slots[2 - s][e].Version;
    if (attacker == 0 || target == 0 || kept.AttackerVersion != attacker || kept.TargetVersion != target)
        kept = TPlainDamageMemo::TEntry{attacker, target, CalcAttackDamage(s, n, 3 - s, e, mNone, 0, 0, 0, 0)};
    return value = kept.Value;
}

inline bool TBattle::AssessedLiving(int32_t s, int32_t n, TPlainDamage& plain) const
{
    if (n < 1 || n > ArmySlotCount)
        return IsAssessedLiving(s, n);
    int8_t& known = plain.Living[s - 1][n];
    if (known == 0)
        known = IsAssessedLiving(s, n) ? 2 : 1;
    return known == 2;
}

inline bool TBattle::ShooterInContact(int32_t s, int32_t n, TPlainDamage& plain) const
{
    if (Personage(s, n).AttackMode != mShoot)
        return false;
    if (n < 1 || n > ArmySlotCount)
        return BesideEnemyFighter(s, PersonageCell(s, n));
    int8_t& known = plain.Contact[s - 1][n];
    if (known == 0)
        known = BesideEnemyFighter(s, PersonageCell(s, n)) ? 2 : 1;
    return known == 2;
}

inline bool TBattle::ReachesEnemy(int32_t s, int32_t n, int32_t e, TPlainDamage& plain) const
{
    if (n < 1 || n > ArmySlotCount || e < 1 || e > ArmySlotCount)
        return CanAttackPersonage(s, n, 3 - s, e);
    int8_t& known = (plain.Field != nullptr ? plain.Field->Reaches : plain.Reaches)[s - 1][n][e];
    if (known != 0)
        return known == 2;
    // A shooter held by an enemy fighter beside it is so for every target.
    const int8_t contact = Personage(s, n).AttackMode == mShoot ? ShooterInContact(s, n, plain) : -1;
    known = CanAttackPersonage(s, n, 3 - s, e, contact) ? 2 : 1;
    return known == 2;
}

namespace {

// The steps of GetNeighbourCell from every cell of the grid, by map index:
// the usable cell of directions 1..18 (-1 none) and, for 13..18, the middle
// cell that must be empty (-1 outside the grid, where nothing stands).
struct TNeighbourSteps {
    int8_t To[CellMapSize][18];
    int8_t Middle[CellMapSize][6];
    TNeighbourSteps()
    {
        for (int i = 0; i < CellMapSize; ++i) {
            const THexCell c = CellMapCell(i);
            for (int32_t dir = 1; dir <= 18; ++dir) {
                THexCell next;
                To[i][dir - 1] = static_cast<int8_t>(
                    StepHexCell(c.Row, c.Column, dir, next) ? CellMapIndex(next.Row, next.Column) : -1);
            }
            for (int32_t dir = 1; dir <= 6; ++dir) {
                THexCell middle;
                StepHexCell(c.Row, c.Column, dir, middle);
                Middle[i][dir - 1] = static_cast<int8_t>(CellMapIndex(middle.Row, middle.Column));
            }
        }
    }
};
const TNeighbourSteps& NeighbourSteps()
{
    static const TNeighbourSteps steps;
    return steps;
}

} // namespace

int TBattle::NearCells(THexCell around, int32_t reach, const TCellMapInt& map, int8_t (&cells)[18]) const
{
    int count = 0;
    const int at = CellMapIndex(around.Row, around.Column);
    if (at >= 0) {
        const TNeighbourSteps& steps = NeighbourSteps();
        const int8_t* to = steps.To[at];
        const int8_t* middle = steps.Middle[at];
        for (int32_t dir = 1; dir <= reach && dir <= 18; ++dir) {
            const int j = to[dir - 1];
            if (j < 0 || (dir >= 13 && middle[dir - 13] >= 0 && Cells[middle[dir - 13]] != 0))
                continue;
            const int32_t v = map[j];
            if (v > 0 && v < MapFree)
                cells[count++] = static_cast<int8_t>(j);
        }
        return count;
    }
    for (int32_t dir = 1; dir <= reach && dir <= 18; ++dir) {
        THexCell c;
        if (!GetNeighbourCell(around, dir, c))
            continue;
        const int32_t v = ReadCellMapInt(map, c);
        if (v > 0 && v < MapFree)
            cells[count++] = static_cast<int8_t>(CellMapIndex(c.Row, c.Column));
    }
    return count;
}

// The weighing of one personage X (AssessOne): who it is and for whom it is
// weighed, the assessment being filled and the sums its steps build up.
struct TBattle::TWeighing {
    TWeighing(int32_t s, int32_t n, int32_t side, int32_t slot, int32_t a, bool withActor, TPersonage& xp,
              TAssessMaps& maps, TPlainDamage& plain)
        : S(s), N(n), Es(3 - s), Side(side), Slot(slot), A(a), WithActor(withActor), Xp(xp), Maps(maps), Plain(plain)
    {
    }
    const int32_t S, N;
    const int32_t Es;         // the enemy side
    const int32_t Side, Slot; // the actor
    const int32_t A;          // the actor's priority
    const bool WithActor;
    TPersonage& Xp;
    TAssessMaps& Maps;
    TPlainDamage& Plain;
    TThreatAssessment R;
    bool XIsActor = false;
    int32_t X = 0; // X's priority
    int32_t Hits = 0;
    THexCell XCell{};
    int32_t Enemies = 0;
    int64_t Potential = 0, OffenceSum = 0, OffenceCount = 0;
    int64_t Incoming = 0, ApproachSum = 0, ApproachCount = 0, MaxApproach = 0;
    int64_t ReachCount = 0, ReachSum = 0, Kills = 0;
    // X's estimate on each enemy and each enemy's on X: nothing they read
    // changes while X is weighed, so the same figures serve the reach and
    // the strikes.
    int32_t OnEnemy[ArmySlotCount + 1]{}, OnX[ArmySlotCount + 1]{};
    // Left uninitialised but for its counts: its rows are cleared as they
    // are entered.
    TApproachTable Table;
};

void TBattle::AssessOne(int32_t s, int32_t n, int32_t side, int32_t slot, int32_t a, bool withActor, TAssessMaps& maps,
                        TPlainDamage& plain)
{
    TPersonage& xp = Personage(s, n);
    TWeighing w(s, n, side, slot, a, withActor, xp, maps, plain);
    w.R = GetAssessment(xp, withActor);
    w.XIsActor = s == side && n == slot;
    w.X = TurnPriority(s, n, plain);
    w.Hits = GetHits(s, n);
    w.XCell = PersonageCell(s, n);
    w.Enemies = std::min(Sides[w.Es].PersonageCount, ArmySlotCount);

    AssessRoundLosses(w);
    AssessEstimates(w);
    AssessEnemyStrikes(w);
    AssessReach(w);
    AssessApproachCells(w);
    AssessWalkUp(w);
    AssessAllies(w);
    AssessValue(w);
}

// 1, 2: regeneration, poison, lost will and invalidity over the round.
void TBattle::AssessRoundLosses(TWeighing& w)
{
    const int32_t s = w.S, n = w.N;
    TThreatAssessment& r = w.R;
    int64_t regen = 0;
    if (w.Xp.NoRegeneration == 0)
        for (int32_t b : {static_cast<int32_t>(Regeneration), static_cast<int32_t>(bRegeneration),
                          static_cast<int32_t>(pRegeneration)})
            if (HasBonus(s, n, b))
                regen += BV(b);
    if (HasBonus(s, n, ePoison))
        regen -= BV(ePoison);
    if (HasBonus(s, n, Poisoned))
        regen -= BV(ePoison);
    if (regen != 0)
        r.RoundDamage = ClampToInt32(-(GetPersonageStat(s, n, statHits) * regen / 100));
    if (HasBonus(s, n, eWillLost)) {
        const int32_t will = GetPersonageStat(s, n, statWill);
        if (will < 0)
            r.RoundDamage -= will;
    }
    if (HasBonus(s, n, eInvalid))
        r.RoundDamage += Round32(GetPersonageStat(s, n, statHits) * static_cast<double>(BV(eInvalid)) / 100);
}

// 3: what threatens X anywhere, and what X could deal.
// X's estimate on an enemy's own cell (mMoveTo there) is the plain one: the
// mode only adds a long sword's flank strikes, and those are looked for
// from the cell given, which here is the target's own.
void TBattle::AssessEstimates(TWeighing& w)
{
    const int32_t s = w.S, n = w.N, es = w.Es;
    TPlainDamage& plain = w.Plain;
    for (int32_t e = 1; e <= w.Enemies; ++e) {
        if (!AssessedLiving(es, e, plain))
            continue;
        w.OnX[e] = PlainDamage(es, e, n, plain);
        w.Potential += w.OnX[e];
        const int32_t d = w.OnEnemy[e] = PlainDamage(s, n, e, plain);
        if (d > 0) {
            w.OffenceSum += d;
            ++w.OffenceCount;
        }
    }
}

// 4: the enemies that strike from where they stand and those that walk up.
void TBattle::AssessEnemyStrikes(TWeighing& w)
{
    const int32_t s = w.S, n = w.N, es = w.Es;
    const bool withActor = w.WithActor;
    TPlainDamage& plain = w.Plain;
    TThreatAssessment& r = w.R;
    const bool xPhantom = HasBonus(s, n, ThePhantom) || HasBonus(s, n, bInvincible);
    for (int32_t e = 1; e <= w.Enemies; ++e) {
        if (!AssessedLiving(es, e, plain))
            continue;
        // The enemy's figures are read where they change and written back
        // there: an enemy that neither strikes X nor walks up to it keeps
        // them as they are.
        TPersonage& ep = Personage(es, e);
        const bool eIsActor = es == w.Side && e == w.Slot;
        const bool eMelee = ep.AttackMode == mFight;
        if (ReachesEnemy(es, e, n, plain)) {
            const int32_t d = w.OnX[e];
            MarkEnemyHit(ep, withActor, d, xPhantom);
            w.Incoming += d;
            if (d != 0) {
                r.RoundDamage += d;
                ++r.RoundAttackers;
            }
            if (eMelee) {
                r.RoundMeleeDamage += d;
                ++r.RoundMeleeAttackers;
            }
            if (eIsActor)
                r.ActorDamage = d;
            if (w.XIsActor && eMelee)
                ActorValues(s, n, es, e, w.OnX[e], false, withActor);
            if (StrikesBefore(w.A, w.X, es, e, plain)) {
                r.EarlyDamage += d;
                ++r.EarlyAttackers;
                if (eMelee) {
                    r.EarlyMeleeDamage += d;
                    ++r.EarlyMeleeAttackers;
                }
            }
        } else if (eMelee && ep.InContact == 0 && !HasBonus(es, e, eImmobility)) {
            AssessWalkingEnemy(w, e, xPhantom);
        }
    }
}

// An enemy fighter e that walks up to strike X: its values entered in the
// table on the cells round X from which it strikes.
void TBattle::AssessWalkingEnemy(TWeighing& w, int32_t e, bool xPhantom)
{
    const int32_t s = w.S, n = w.N, es = w.Es;
    const bool withActor = w.WithActor;
    TPlainDamage& plain = w.Plain;
    TThreatAssessment& r = w.R;
    TApproachTable& table = w.Table;
    TPersonage& ep = Personage(es, e);
    const bool eIsActor = es == w.Side && e == w.Slot;
    // The cells round X from which e, walking, strikes it.
    int8_t fresh[ApproachCells];
    const int8_t* near = fresh;
    int nearCount = 0;
    if (plain.Field != nullptr) {
        near = plain.Field->Near[s - 1][n][e];
        int8_t& kept = plain.Field->NearCount[s - 1][n][e];
        if (kept < 0)
            kept = static_cast<int8_t>(NearCells(w.XCell, HasBonus(es, e, bPike) ? 18 : 6, ApproachMap(es, e, w.Maps),
                                                 plain.Field->Near[s - 1][n][e]));
        nearCount = kept;
    } else {
        nearCount = NearCells(w.XCell, HasBonus(es, e, bPike) ? 18 : 6, ApproachMap(es, e, w.Maps), fresh);
    }
    int idx[ApproachCells];
    int count = 0;
    for (int k = 0; k < nearCount; ++k) {
        const int i = table.Enter(CellMapCell(near[k]));
        if (i >= 0 && std::find(idx, idx + count, i) == idx + count)
            idx[count++] = i;
    }
    if (count > 0) {
        const int32_t d = w.OnX[e];
        MarkEnemyHit(ep, withActor, d, xPhantom);
        w.MaxApproach = std::max<int64_t>(w.MaxApproach, d);
        if (eIsActor)
            r.ActorDamage = d;
        if (w.XIsActor)
            ActorValues(s, n, es, e, w.OnX[e], true, withActor);
        const int64_t counter = GetAssessmentField<int32_t>(ep, withActor, CounterOnActorAt);
        const int64_t back = GetAssessmentField<int16_t>(ep, withActor, BackStrikeOnActorAt);
        const bool early = StrikesBefore(w.A, w.X, es, e, plain);
        table.AddEnemy(e);
        for (int i = 0; i < count; ++i) {
            table.Total[idx[i]][e] = ClampToInt32(counter + d + back);
            if (early)
                table.Early[idx[i]][e] = ClampToInt32(d + counter);
        }
    }
}

// 4: the enemies X strikes from where it stands.
void TBattle::AssessReach(TWeighing& w)
{
    const int32_t s = w.S, n = w.N, es = w.Es;
    TPlainDamage& plain = w.Plain;
    for (int32_t e = 1; e <= w.Enemies; ++e) {
        if (!AssessedLiving(es, e, plain) || !ReachesEnemy(s, n, e, plain))
            continue;
        const int32_t d = w.OnEnemy[e];
        if (d > 0) {
            ++w.ReachCount;
            w.ReachSum += d;
            if (GetHits(es, e) < d)
                ++w.Kills;
        }
    }
}

// 5: approaching enemies on their cells, each counted once.
void TBattle::AssessApproachCells(TWeighing& w)
{
    TThreatAssessment& r = w.R;
    TApproachTable& table = w.Table;
    if (table.Count > 0) {
        int32_t assigned[ApproachCells];
        table.Assign(table.Early, assigned);
        for (int c = 0; c < table.Count; ++c)
            if (assigned[c] > 0) {
                r.EarlyDamage += assigned[c];
                r.EarlyMeleeDamage += assigned[c];
                ++r.EarlyAttackers;
                ++r.EarlyMeleeAttackers;
            }
        table.Assign(table.Total, assigned);
        for (int c = 0; c < table.Count; ++c)
            if (assigned[c] > 0) {
                r.RoundDamage += assigned[c];
                r.RoundMeleeDamage += assigned[c];
                ++r.RoundAttackers;
                ++r.RoundMeleeAttackers;
                w.ApproachSum += assigned[c];
                ++w.ApproachCount;
            }
    }
}

// 7: a fighter with nobody in reach counts those it can walk up to.
void TBattle::AssessWalkUp(TWeighing& w)
{
    const int32_t s = w.S, n = w.N, es = w.Es;
    TPlainDamage& plain = w.Plain;
    if (w.ReachCount == 0 && w.Xp.AttackMode == mFight && !HasBonus(s, n, eImmobility)) {
        const int32_t reach = HasBonus(s, n, bPike) ? 18 : 6;
        for (int32_t e = 1; e <= w.Enemies; ++e) {
            if (!AssessedLiving(es, e, plain))
                continue;
            // The last cell round e from which X, walking, strikes it.
            int8_t* kept = plain.Field != nullptr ? &plain.Field->Last[s - 1][n][e] : nullptr;
            int8_t lastIndex;
            if (kept != nullptr && *kept >= -1) {
                lastIndex = *kept;
            } else {
                int8_t near[ApproachCells];
                const int count = NearCells(PersonageCell(es, e), reach, ApproachMap(s, n, w.Maps), near);
                lastIndex = count > 0 ? near[count - 1] : -1;
                if (kept != nullptr)
                    *kept = lastIndex;
            }
            if (lastIndex < 0)
                continue;
            const THexCell last = CellMapCell(lastIndex);
            const int32_t d = CalcAttackDamage(s, n, es, e, mFightGroup, last.Row, last.Column, 0, 0);
            if (d > 0) {
                ++w.ReachCount;
                w.ReachSum += d;
                if (GetHits(es, e) < d)
                    ++w.Kills;
            }
        }
    }
}

// 8: a caster also counts the allies its spells help.
void TBattle::AssessAllies(TWeighing& w)
{
    const int32_t s = w.S, n = w.N;
    if (w.Xp.AttackMode == mSpell)
        for (int32_t u = 1; u <= Sides[s].PersonageCount; ++u) {
            if (!AssessedLiving(s, u, w.Plain))
                continue;
            const int32_t d = CalcAttackDamage(s, n, s, u, mNone, 0, 0, 0, 0);
            if (d > 0) {
                ++w.ReachCount;
                ++w.OffenceCount;
                w.ReachSum += d;
                w.OffenceSum += d;
            }
        }
}

// 9..15: the combat value.
void TBattle::AssessValue(TWeighing& w)
{
    const int32_t s = w.S, n = w.N;
    TPersonage& xp = w.Xp;
    TPlainDamage& plain = w.Plain;
    TThreatAssessment& r = w.R;
    int64_t& offenceCount = w.OffenceCount;
    int64_t& reachCount = w.ReachCount;
    int64_t& incoming = w.Incoming;
    const int64_t approachSum = w.ApproachSum, approachCount = w.ApproachCount, maxApproach = w.MaxApproach;
    r.TargetCount = static_cast<int16_t>(reachCount);
    r.KillCount = static_cast<int16_t>(w.Kills);
    if (offenceCount == 0)
        offenceCount = 1;
    if (reachCount == 0)
        reachCount = 1;
    if (approachSum > 0) {
        if (approachCount <= 1)
            incoming += maxApproach;
        else
            incoming += (approachSum - maxApproach) / (approachCount - 1) + maxApproach;
    }
    TWorthInputs in{};
    in.OffenceSum = w.OffenceSum;
    in.OffenceCount = offenceCount;
    in.ReachSum = w.ReachSum;
    in.ReachCount = reachCount;
    in.Incoming = incoming;
    in.Potential = w.Potential;
    in.Hits = w.Hits;
    if (xp.AttackMode == mSpell && !HasBonus(s, n, eInvulnerability)) {
        in.Caster = 1;
        in.Power = GetPersonageStat(s, n, statByAttackMode);
        in.Mana = xp.Mana;
    }
    // The same figures give the same worth: kept per personage, as most are
    // weighed unchanged decision after decision.
    TWorth worth;
    if (plain.Memo != nullptr && s >= 1 && s <= 2 && n >= 1 && n <= ArmySlotCount) {
        TPlainDamageMemo::TKeptWorth& kept = plain.Memo->Worths[s - 1][n];
        if (!kept.Known || !(kept.In == in)) {
            kept.In = in;
            kept.Out = WorthOf(in);
            kept.Known = true;
        }
        worth = kept.Out;
    } else {
        worth = WorthOf(in);
    }
    r.KillWorth = worth.KillWorth;
    r.Value = worth.Value;
    PutWeighedFields(xp, w.WithActor, r);
}

void TBattle::ActorValues(int32_t s, int32_t n, int32_t es, int32_t e, int32_t plain, bool approach, bool withActor)
{
    TPersonage& ep = Personage(es, e);
    TThreatAssessment er = GetAssessment(ep, withActor);
    const TPersonage& xp = Personage(s, n);
    const bool differ = GetTurnPriority(es, e) != GetTurnPriority(s, n);
    if (CanCounterAny(es, e) && xp.ActionPointsLeft > 0 && differ) {
        if (!approach) {
            if (ep.Stance == pCounterSpear) {
                er.CounterDamageOnActor = CalcAttackDamage(es, e, s, n, mFightCounter, 0, 0, 0, 0);
                er.CounterOnActor = er.CounterDamageOnActor;
            }
        } else {
            er.CounterDamageOnActor = CalcAttackDamage(es, e, s, n, mFightCounter, 0, 0, 0, 0);
        }
    }
    if (approach) {
        if (ep.Stance == pCounterSpear)
            er.CounterOnActor = er.CounterDamageOnActor;
        else if (xp.InContact == 0)
            er.CounterOnActor = CalcAttackDamage(es, e, s, n, mFightRight, 0, 0, 0, 0);
    }
    if (CanCounterAny(s, n)) {
        er.ActorCounter = CalcAttackDamage(s, n, es, e, mFightCounter, 0, 0, 0, 0);
        if (xp.Stance == pCounterSpear)
            er.ActorCounterStance = er.ActorCounter;
        else if (approach)
            er.ActorCounterStance = CalcAttackDamage(s, n, es, e, mFightRight, 0, 0, 0, 0);
        er.LongReachLoss =
            ClampToInt32(static_cast<int64_t>(plain) - CalcAttackDamage(es, e, s, n, mFightLong, 0, 0, 0, 0));
    }
    if (HasBonus(es, e, BackStrike))
        er.BackStrikeOnActor = static_cast<int16_t>(CalcAttackDamage(es, e, s, n, mFightBack, 0, 0, 0, 0));
    if (HasBonus(es, e, eEvilProtect))
        er.BackStrikeOnActor = static_cast<int16_t>(CalcAttackDamage(es, e, s, n, mFightBack, 0, 0, 0, 0));
    if (HasBonus(es, e, pMagicRecoil))
        er.BackStrikeOnActor = static_cast<int16_t>(BV(pMagicRecoil));
    SetAssessment(ep, withActor, er);
}
