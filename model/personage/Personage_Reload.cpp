// ReloadPersonage and SetAttackMode: every derived field of a personage from
// its template and its own state.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>

#include "model/ai/AIMain_Random.h"
#include "model/ai/AIMain_Settings.h"
#include "model/FixedPoint.h"
#include "model/tables/GameEnums.h"
#include "model/tables/Global.h"
#include "model/personage/Personage_Rules.h"
#include "model/world/World_Tables.h"

namespace {

int32_t BV(int b)
{
    // A bonus number outside the table counts as 0.
    return b >= 0 && b < BonusTypeCount ? BonusValues[b] : 0;
}

// Draws a kind k of the allowed set: RandomInt(22) until it is allowed.
// The set always holds a kind below 22 when this is called.
int DrawKind(uint64_t allowed)
{
    // Without a kind below 22 the loop below would not end.
    if ((allowed & 0x3FFFFFu) == 0)
        return 0;
    for (;;) {
        // Kinds that are not allowed are drawn again. For the set {0, 3}, draws of 7, 12 and 3
        // give 3, so the number of draws used varies.
        const int k = RandomInt(22);
        if (k >= 0 && k < 22 && (allowed & (uint64_t{1} << k)))
            return k;
    }
}

// The allowed set cut to Sword..Mace, or {Sword} when that leaves nothing.
uint64_t OneHandedOnly(uint64_t allowed)
{
    // Bits 0..3 are the one-handed kinds. The result is never empty, so it can go straight to
    // DrawKind.
    const uint64_t cut = allowed & 0xFu;
    return cut != 0 ? cut : 1u;
}

// Counts filled places wherever they stand, since the list can have gaps.
int UsedSpellCount(const TPersonage& p)
{
    int used = 0;
    for (int n = 1; n <= 7; ++n)
        if (p.Spells[n].Spell != 0)
            ++used;
    return used;
}

const TSchoolSpells* SchoolOf(const TPersonage& p)
{
    // Null means no school or one outside the table; the callers then learn nothing.
    if (p.MagicSchool < 1 || p.MagicSchool >= MagicSchoolCount)
        return nullptr;
    return &SchoolSpells[p.MagicSchool];
}

const TSpell* SpellAt(int32_t number)
{
    return number >= 1 && number <= SpellCount && number <= SpellMax ? &SpellTable[number] : nullptr;
}

// The spells of the school that may be learnt next: a prerequisite that is
// known, a level within the limit, not yet known. At most 10.
int CollectSpellCandidates(const TPersonage& p, int32_t limit, int32_t (&candidates)[10])
{
    const TSchoolSpells* school = SchoolOf(p);
    int count = 0;
    if (school == nullptr)
        return 0;
    // Stopping at 10 keeps the writes inside the caller's array; the school's order decides which
    // spells are left out.
    for (int i = 1; i <= school->Count && i <= SchoolSpellMax && count < 10; ++i) {
        const int32_t number = school->Spells[i];
        const TSpell* spell = SpellAt(number);
        // Previous of 0 or below marks a spell that is not learnt through a prerequisite;
        // FillSpells handles those on its own.
        if (spell == nullptr || spell->Previous <= 0 || spell->Level > limit || KnowsSpell(p, number))
            continue;
        if (!KnowsSpell(p, spell->Previous))
            continue;
        candidates[count++] = number;
    }
    return count;
}

// Step 16: the spells of a new personage or of a level gain.
void FillSpells(TPersonage& p, int32_t arg)
{
    // The list is rebuilt from nothing, so spells held before are gone even when the personage has
    // no school.
    for (int n = 1; n <= 7; ++n)
        p.Spells[n] = TPersonageSpell{0, 0};
    if (p.MagicSchool == 0)
        return;
    // A temporary set from the personal bonuses, needed here for the pLifesteal tests. Talents and
    // items are not in it; step 19 of the reload builds the final set.
    p.BonusSet.Clear();
    for (int i = 1; i <= 8; ++i) {
        p.BonusSet.Include(p.PersBonus[i]);
        p.BonusSet.Include(p.BonusAdd[i]);
    }
    // For casters arg carries both weapon kind and spell set. Arg 40 gives set (40 - 26) % 6 = 2,
    // and step 15 reads the same arg as kind (40 - 32) / 6 + 19 = 20. Set 0 means that the spells
    // are drawn.
    p.SpellSet = static_cast<uint8_t>(arg < 26 ? 0 : (arg - 26) % 6);
    int entries = 0;
    auto add = [&](int32_t spell) {
        // Spells beyond the seventh are dropped without notice.
        if (entries < 7)
            p.Spells[++entries] = TPersonageSpell{spell, 1};
    };
    if (p.SpellSet != 0) {
        if (p.MagicSchool <= 8 && p.SpellSet <= SpellPresetCount)
            for (int n = 1; n <= p.Level - 1 && n <= SpellPresetSize; ++n) {
                const int32_t preset = SpellPresets[p.MagicSchool][p.SpellSet][n];
                if (preset > 0)
                    add(preset);
            }
    } else if (const TSchoolSpells* school = SchoolOf(p)) {
        for (int i = 1; i <= school->Count && i <= SchoolSpellMax; ++i) {
            const TSpell* spell = SpellAt(school->Spells[i]);
            // A negative Previous marks a starting spell, given without looking at its level.
            if (spell != nullptr && spell->Previous < 0)
                add(school->Spells[i]);
        }
        // The limit is both the number of spells wanted and the highest spell level allowed. Types
        // 1..6 also count their gained levels: level 1 with 3 levels gained gives 0 + 3 = 3.
        int32_t limit = p.Level - 1;
        if (p.UnitType >= 1 && p.UnitType <= 6)
            limit += p.ExpLevel;
        // The bonus value replaces the limit. If the starting spells already exceed it, writing
        // starts again at place 1, and the earlier spells stay in the list until they are
        // overwritten.
        if (p.BonusSet.Has(pLifesteal)) {
            limit = BV(pLifesteal);
            if (limit < entries)
                entries = 0;
        }
        // Candidates are gathered anew each time, since the spell just added may open others. The
        // loop ends early when nothing can be learnt.
        while (entries < limit && entries < 7) {
            int32_t candidates[10];
            const int count = CollectSpellCandidates(p, limit, candidates);
            if (count == 0)
                break;
            int n = RandomInt(count);
            add(candidates[n < 0 || n >= count ? 0 : n]);
        }
    }
    // On top of the limit, the bonus brings the school's spell that steals both life and mana, if
    // a place is left.
    if (p.BonusSet.Has(pLifesteal))
        if (const TSchoolSpells* school = SchoolOf(p))
            for (int i = 1; i <= school->Count && i <= SchoolSpellMax; ++i) {
                const TSpell* spell = SpellAt(school->Spells[i]);
                if (spell != nullptr && spell->Previous == 0 && spell->Effect[1] == eWillLifeSteal &&
                    spell->Effect[2] == eWillManaSteal)
                    add(school->Spells[i]);
            }
}

// Step 11: personal name, feature and small stat variations, drawn from a
// generator seeded by the personal seed so that every reload repeats them.
void ApplyPersonalVariations(TPersonage& p)
{
    // The generator is held from the seed saved to the seed given back: a
    // draw of another thread in between would come from the personal
    // sequence and then be undone. Held, each draw also only counts its
    // re-entry instead of taking the lock.
    std::lock_guard<TCriticalSection> hold(ClockLock);
    // The shared generator is borrowed and put back at the end, so a reload does not shift the
    // random sequence of the rest of the game. The order and number of draws in between decide the
    // result: an extra draw would change the names and stats of existing personages.
    const uint32_t savedSeed = RandomSeed;
    SeedRandomFixed(p.PersonalSeed, 0, 0);

    const bool woman = p.Sex == 1;
    const TStringArray* names;
    if (p.NameNature == 7 || p.NameNature == 8)
        names = woman ? &PersonalNames.NobleWomen : &PersonalNames.NobleMen;
    else if (p.NameNature == 10 || p.NameNature == 11)
        names = woman ? &PersonalNames.PriestWomen : &PersonalNames.PriestMen;
    else
        names = woman ? &PersonalNames.PlebWomen : &PersonalNames.PlebMen;
    const int32_t nameIndex = RandomInt(static_cast<int32_t>(names->size()));
    // With an empty name list the name stays as it was.
    if (nameIndex >= 0 && static_cast<size_t>(nameIndex) < names->size())
        p.Name.Assign((*names)[static_cast<size_t>(nameIndex)]);

    int32_t variation[9] = {};
    if (RandomInt(100) < FeaturesPercent) {
        // The feature list follows the attack mode, so SetAttackMode must have run on the grown
        // stats before this. Without an attack mode there is no feature.
        const int list = p.AttackMode == AttackModeFight   ? 1
                         : p.AttackMode == AttackModeShoot ? 2
                         : p.AttackMode == AttackModeSpell ? 3
                                                           : 0;
        if (list != 0 && FeatureCounts[list] > 0 && !FeatureLists[list].empty()) {
            const int32_t count = static_cast<int32_t>(FeatureLists[list].size());
            int32_t drawn = RandomInt(count);
            const int32_t number = FeatureLists[list][static_cast<size_t>(drawn < 0 || drawn >= count ? 0 : drawn)];
            if (number >= 0 && static_cast<size_t>(number) < FeatureTable.size()) {
                const TFeature& f = FeatureTable[static_cast<size_t>(number)];
                if (f.NameCount > 0) {
                    // The feature names are counted from 1 to 3; a number outside falls back to
                    // the first.
                    int32_t k = RandomInt(f.NameCount) + 1;
                    if (k < 1 || k > 3)
                        k = 1;
                    p.Name.Assign(p.Name.Str() + " " + (p.Sex == 0 ? f.MaleNames[k] : f.FemaleNames[k]));
                }
                // The feature's name is added at any setting, but its stat changes count only at
                // personalization level 3.
                if (PersonalizationEnabled != 0 && PersonalizationLevel == 3)
                    for (int i = 1; i <= 8; ++i)
                        variation[i] += f.StatDelta[i];
            }
        }
    }
    if (PersonalizationEnabled != 0 && PersonalizationLevel >= 2 && SmallRandomCount > 0) {
        for (int32_t n = 0; n < SmallRandomCount; ++n) {
            const int g = RandomInt(6) + 1;
            int stat = 0;
            switch (g) {
            case 1:
                stat = statHits;
                break;
            case 2:
                stat = statInitiative;
                break;
            // Case 3 varies the main attack stat of the personage's mode; without a mode the draw
            // is spent and nothing changes.
            case 3:
                stat = p.AttackMode == AttackModeFight   ? statAttackBlow
                       : p.AttackMode == AttackModeShoot ? statAttackShot
                       : p.AttackMode == AttackModeSpell ? statMagicPower
                                                         : 0;
                break;
            case 4:
                stat = statDefense;
                break;
            case 5:
                stat = statProtect;
                break;
            case 6:
                stat = statWill;
                break;
            default:
                break;
            }
            // A stat that has already changed, by the feature or an earlier round, is skipped
            // without further draws. Fewer than SmallRandomCount stats may therefore vary.
            if (stat != 0 && variation[stat] == 0) {
                const int32_t d = SmallRandomMaxDelta[stat];
                // Two draws in this order: the operands of one expression
                // would be drawn in an order the compiler chooses.
                const int32_t first = RandomInt(d);
                // The difference of two draws centres the variation on 0: draws of 4 and 1 give
                // +3, draws of 1 and 4 give -3.
                variation[stat] = first - RandomInt(d);
            }
        }
    }
    // Variations are added only after the last draw and clamped to the range of a stat.
    for (int i = 1; i <= 8; ++i)
        p.Stats[i] = ClampToInt16(static_cast<int64_t>(p.Stats[i]) + variation[i]);

    SetRandomSeed(savedSeed);
}

// Step 19: the stat caps, sums, factors and bonuses of one item.
struct TItemEffects {
    // Stats are numbered from 1, so index 0 is unused. A Cap of 0 means that no item replaces the
    // stat.
    int32_t Cap[9] = {};
    int64_t Sum[9] = {};
    TFx Factor[9];

    TItemEffects()
    {
        for (TFx& f : Factor)
            f = TFx::Int(1);
    }
    // The largest factor that a step of 0 % leaves exactly as it is (times
    // 100 and back without saturating). Most items change a stat or two:
    // every item tried on every personage passes here, and the wide
    // multiplications and divisions of the untouched stats were most of it.
    static constexpr int64_t KeptFactor = std::numeric_limits<int64_t>::max() / 100;
    // The largest stat that a factor of exactly 1 gives back as it is.
    static constexpr int64_t KeptStat = std::numeric_limits<int64_t>::max() / TFx::One;

    void Add(const TItems& item, TBonusSet& set)
    {
        for (int i = 1; i <= 8; ++i) {
            const int32_t v = item.Max[i];
            // The larger positive value wins, but a negative one beats any positive, and the
            // lowest negative wins. Items with 5, 8, -3 and 10 leave -3, which ApplyTo uses as 3.
            if ((Cap[i] >= 0 && Cap[i] < v) || (v < 0 && v < Cap[i]))
                Cap[i] = v;
            Sum[i] += item.Abs[i];
            // Percentages multiply: +20 % and -50 % give 1.2 x 0.5 = 0.6.
            if (item.Prc[i] != 0 || Factor[i].V > KeptFactor || Factor[i].V < -KeptFactor)
                Factor[i] = (Factor[i] * (static_cast<int64_t>(item.Prc[i]) + 100)) / 100;
        }
        for (int b = 1; b <= 8; ++b)
            if (item.Bonus[b] != 0)
                set.Include(item.Bonus[b]);
    }
    // The order is fixed: the cap replaces the stat, the sums are added, then the factor scales
    // the total. A stat of 10 with +5 and +20 % becomes 15 x 1.2 = 18.
    void ApplyTo(TStatArray& stats) const
    {
        for (int i = 1; i <= 8; ++i) {
            int64_t stat = stats[i];
            if (Cap[i] != 0)
                stat = Cap[i] < 0 ? -static_cast<int64_t>(Cap[i]) : Cap[i];
            stat += Sum[i];
            const bool kept = Factor[i].V == TFx::One && stat <= KeptStat && stat >= -KeptStat;
            // A factor of exactly 0, as after -100 %, is not applied; the stat then keeps its
            // value from cap and sums.
            if (Factor[i].V != 0 && !kept)
                stat = RoundDivHalfEven((TFx::Int(stat) * Factor[i]).V, TFx::One);
            stats[i] = ClampToInt16(stat);
        }
    }
};

} // namespace

// Applies one item by itself. Calling this for several items in turn is not the same as step 19,
// because a later cap would replace what earlier items had added.
void ApplyItemEffects(const TItems& item, TStatArray& stats, TBonusSet& set)
{
    TItemEffects effects;
    effects.Add(item, set);
    effects.ApplyTo(stats);
}

namespace {

// The last figures worked out on this thread, by their inputs: every trial
// of an item reloads the personage and asks again for the same level, and
// the long double power costs more than the rest of the reload's sums.
struct TNextLevelMemo {
    // Each set of inputs has one possible entry; a new set that falls on a used entry replaces it.
    static constexpr size_t Size = 64;
    struct TEntry {
        // Needed because a fresh entry holds zeros, which would otherwise match a personage whose
        // three inputs are 0.
        bool Used = false;
        int32_t Multiplier = 0, Level = 0, Start = 0, Value = 0;
    };
    TEntry Entries[Size];
};

// The start value times (multiplier / 100) to the power of the level, rounded to a multiple of 5.
// Multiplier 120, level 2 and start 100 give 144 / 5 = 28.8, rounded to 29, so 145.
int32_t WorkNextLevelExp(int32_t multiplier, int32_t level, int32_t start)
{
    const long double base = static_cast<long double>(multiplier) / 100.0L;
    const long double value = std::pow(base, static_cast<long double>(level)) * start / 5.0L;
    const int64_t fifths = RoundHalfEven(value);
    // The bound is tested on the fifths, before the multiplication by 5 could overflow; the result
    // stays a multiple of 5.
    if (fifths > INT32_MAX / 5)
        return INT32_MAX / 5 * 5;
    if (fifths < INT32_MIN / 5)
        return INT32_MIN / 5 * 5;
    return static_cast<int32_t>(fifths * 5);
}

} // namespace

int32_t CalcNextLevelExp(const TPersonage& p)
{
    // One memo per thread, so no lock is needed.
    thread_local TNextLevelMemo memo;
    // The casts to unsigned make the products wrap, where signed overflow would be undefined.
    const uint32_t hash = static_cast<uint32_t>(p.LevelMultipler) * 2654435761u ^
                          static_cast<uint32_t>(p.ExpLevel) * 40503u ^ static_cast<uint32_t>(p.StartExpirience);
    TNextLevelMemo::TEntry& e = memo.Entries[(hash ^ hash >> 16) % TNextLevelMemo::Size];
    // Different inputs can share an entry, so the three of them are compared and not the hash.
    if (!e.Used || e.Multiplier != p.LevelMultipler || e.Level != p.ExpLevel || e.Start != p.StartExpirience)
        e = {true, p.LevelMultipler, p.ExpLevel, p.StartExpirience,
             WorkNextLevelExp(p.LevelMultipler, p.ExpLevel, p.StartExpirience)};
    return e.Value;
}

// Only a strictly greatest positive stat decides. Blow 10 and shot 10 with magic 3 give no attack
// mode at all, as do three stats of 0.
void SetAttackMode(TPersonage& p)
{
    const int a = p.Stats[statAttackBlow], s = p.Stats[statAttackShot], m = p.Stats[statMagicPower];
    if (a > 0 && a > s && a > m)
        p.AttackMode = AttackModeFight;
    else if (s > 0 && s > a && s > m)
        p.AttackMode = AttackModeShoot;
    else if (m > 0 && m > a && m > s)
        p.AttackMode = AttackModeSpell;
    else
        p.AttackMode = AttackModeNone;
}

// For callers that do not need the items taken off; the list is dropped here.
void ReloadPersonage(TPersonage& p, uint8_t mode)
{
    TIntArray removed;
    ReloadPersonage(p, mode, -1, removed);
}

// Modes 4, 5 and 6 make a new personage, 1 follows a level or type change, 0 refreshes a kept one,
// 7 resets its personal bonuses and goes on as 0, and 2 only cuts health to the maximum. The steps
// depend on each other: grown stats give the attack mode, which steers variations, weapons and
// spells; items then change the stats, wounds scale the result, and health follows last. Items for
// the caller to hand back are listed in removed.
void ReloadPersonage(TPersonage& p, uint8_t mode, int32_t arg, TIntArray& removed)
{
    // 1. What the personage keeps of its own.
    removed.clear();
    const int32_t unitType = p.UnitType;
    // Without a type nothing is changed, and removed comes back empty.
    if (unitType == 0 || !UnitTypes.InRange(unitType))
        return;
    // Saved now because the template copy below overwrites DefaultItems.
    const TEquipmentArray ownDefaults = p.DefaultItems;

    // 2. The type part from the template; a personal name stays. TypeName
    // holds only the first 20 characters of a longer type name, which is
    // still the type's name and follows the template.
    const std::string personalName = p.Name.Str();
    const std::string typeName = p.TypeName.Str();
    const bool personal = personalName != typeName && !(typeName.size() == static_cast<size_t>(p.TypeName.Capacity) &&
                                                        personalName.compare(0, typeName.size(), typeName) == 0);
    const TPersonage& type = UnitTypes[unitType];
    // The personage can be the template itself, and memcpy must not copy an object onto itself.
    // Only the first PersonageTypePartSize bytes are replaced, so the order of the members in
    // TPersonage decides what survives a reload.
    if (&type != &p)
        std::memcpy(static_cast<void*>(&p), &type, PersonageTypePartSize);
    if (personal)
        p.Name.Assign(personalName);

    // 3, 4.
    const TEquipmentArray typeDefaults = p.DefaultItems;
    if (p.NameNature == 0)
        p.NameNature = p.Kind;
    // These talents widen what a hero may use, so they are worked in before the first equipment
    // checks. The class goes into place 2 or, if that is taken, place 3.
    if (p.Kind == static_cast<uint8_t>(TPersNature::Hero))
        for (int i = 1; i <= 11; ++i) {
            if (p.Talents[i] == tMountedCombat)
                p.Horse = 1;
            if (p.Talents[i] == tTwoHandedWeapon) {
                if (p.Weapon[2] == 0)
                    p.Weapon[2] = static_cast<uint8_t>(TWeaponClass::AllTwoHand);
                else if (p.Weapon[3] == 0)
                    p.Weapon[3] = static_cast<uint8_t>(TWeaponClass::AllTwoHand);
            }
        }

    // 5..7.
    if (mode == 0 || mode == 7)
        p.DefaultItems = ownDefaults;
    if (mode == 7) {
        // FullHits is still the value of the last reload here, as ApplyWoundStats sets it anew
        // only in step 25.
        if (p.Hits > p.FullHits)
            p.Hits = ClampToInt16(p.FullHits);
        p.PersBonus = p.Bonus;
        p.PersBonusAdd = p.BonusAdd;
        mode = 0;
    }
    p.UnitType = unitType;

    // 8. After an upgrade the old type's own defaults stay where allowed.
    if (mode == 1) {
        // Each hand is judged by itself under the new type's rules; where the old default is
        // refused, the new template's default stays.
        for (int slot = 1; slot <= 2; ++slot)
            if (GetItemEquipRefusal(p, ownDefaults[slot], -1) == 0)
                p.DefaultItems[slot] = ownDefaults[slot];
        // Armour that was only the old type's default is taken off and not put in removed.
        if (p.Equipment[4] == ownDefaults[4])
            p.Equipment[4] = 0;
        if (p.Equipment[3] == ownDefaults[3])
            p.Equipment[3] = 0;
    }

    // 9, 10.
    int64_t referenceHealth = p.Stats[statHits];
    // The line above keeps the old maximum, which step 26 needs to move health by the difference.
    // Growth is counted in tenths: growth 1 and 5 tenths at level 4 give 15 x 4 / 10 = 6 on top of
    // the base.
    for (int i = 1; i <= 8; ++i) {
        const int64_t tenths = static_cast<int64_t>(p.StatGrowth[i]) * 10 + p.StatGrowthTenths[i];
        p.Stats[i] = ClampToInt16(RoundDivHalfEven(tenths * p.ExpLevel, 10) + p.BaseStats[i]);
    }
    // A first judgement on the bare stats, for steps 11 to 17; it is repeated once the items have
    // been counted.
    SetAttackMode(p);

    // 11.
    if (UseUnitPersonalization && p.PersonalSeed > 0 && p.ImportantNPC == 0 && p.Sex < 2)
        ApplyPersonalVariations(p);

    // 12.
    if (mode == 1)
        referenceHealth =
            p.WoundLimit > 0
                ? RoundDivHalfEven(static_cast<int64_t>(p.FullHits) * (static_cast<int64_t>(p.WoundLimit) - p.Wounds),
                                   p.WoundLimit)
                : p.FullHits;

    // 13.
    if (mode == 6 && arg == -1)
        mode = 5;
    else if (mode == 6 && arg == 0)
        mode = 4;

    // 14. Hands and armour of a kept personage.
    if (mode == 0 || mode == 1) {
        auto refused = [&](int32_t item) { return GetItemEquipRefusal(p, item, -1) != 0; };
        auto drop = [&](int slot) {
            const int32_t item = p.Equipment[slot];
            // The type's own default is not handed back; otherwise changes of equipment would
            // create items for the army. The lambda only lists the item, so the caller must
            // overwrite the slot.
            if (item != 0 && item != ownDefaults[slot])
                removed.push_back(item);
        };
        // A refused weapon gives way to the default. In mode 0 it is not listed in removed, in
        // mode 1 it is.
        if (refused(p.Equipment[1])) {
            if (mode == 1)
                drop(1);
            p.Equipment[1] = p.DefaultItems[1];
        }
        // The main hand is settled first because its kind decides what the second hand may hold.
        // An empty hand gives -1.
        const int main = p.Equipment[1] != 0 ? ItemMainType(p.Equipment[1]) : -1;
        if (main < 0) {
            if (mode == 1) {
                drop(2);
                p.Equipment[2] = 0;
            }
        } else if (main <= 3 || main == 12 || main == 15 || main == 16) {
            if (refused(p.Equipment[2])) {
                if (mode == 1)
                    drop(2);
                p.Equipment[2] = p.DefaultItems[2];
            }
        } else if (main >= 5 && main <= 11) {
            // These weapons leave no room in the second hand, so it is emptied in both modes.
            drop(2);
            p.Equipment[2] = 0;
        } else if (mode == 1) {
            drop(2);
            p.Equipment[2] = 0;
        }
        for (int slot : {4, 3})
            if (refused(p.Equipment[slot])) {
                drop(slot);
                p.Equipment[slot] = p.DefaultItems[slot];
            }
    }

    // 15. A new personage.
    if (mode == 4 || mode == 5 || mode == 6) {
        p.Hits = p.Stats[statHits];
        p.Mana = p.Stats[statMagicPower];
        p.PersBonus = p.Bonus;
        p.PersBonusAdd = p.BonusAdd;
        // Reference and hits start equal, so step 26 adds just what items bring: 30 hits and a
        // final maximum of 35 give 30 + 35 - 30 = 35.
        referenceHealth = p.Stats[statHits];
        p.Wounds = 0;
        p.DefaultItems = typeDefaults;
        p.Equipment = p.DefaultItems;
        if (p.AttackMode == AttackModeFight) {
            const int main = ItemMainType(p.Equipment[1]);
            if (main >= 6 && main <= 11)
                p.Equipment[2] = 0;
        }
        if (arg > 0) {
            // Each attack mode has its own range of weapon choices. One from another range, such
            // as 22 for a fighter, falls back to the type's own equipment.
            const bool fits = (p.AttackMode == AttackModeFight && arg >= 1 && arg <= 20) ||
                              (p.AttackMode == AttackModeShoot && arg >= 21 && arg <= 25) ||
                              (p.AttackMode == AttackModeSpell && arg >= 32 && arg <= 49);
            if (!fits)
                mode = 4;
        }
        // arg 19 and 20 fit a fighter but name no weapon kind: the type's
        // own weapon stays.
        if (mode == 6 && (arg == 19 || arg == 20))
            mode = 4;
        uint64_t allowed = GetEquipableItemKinds(p);
        if ((mode == 5 || mode == 6) && allowed != 0) {
            int k = 0;
            if (mode == 6) {
                // Choices 1..14 are kinds 0..13, 15..18 are kinds 0..3 again but with item kind 4
                // in the second hand, 21..25 are kinds 14..18, and 32..49 give kinds 19..21, six
                // choices to each.
                if (arg >= 1 && arg <= 14)
                    k = arg - 1;
                else if (arg >= 15 && arg <= 18)
                    k = arg - 15;
                else if (arg >= 21 && arg <= 25)
                    k = arg - 7;
                else
                    k = (arg - 32) / 6 + 19;
            } else {
                k = DrawKind(allowed);
            }
            bool lancer = false;
            // A lancer also needs a one-handed weapon, so a second kind is drawn here. That weapon
            // becomes the default below, and only then does the lance take the main hand.
            if (k == 12) {
                allowed = OneHandedOnly(allowed);
                k = DrawKind(allowed);
                lancer = true;
            }
            p.Equipment[1] = FindUsableItemOfKind(p, static_cast<uint8_t>(k));
            if (k <= 3 || k == 12)
                p.Equipment[2] = FindUsableItemOfKind(p, arg >= 15 && arg <= 18 ? 4 : 23);
            else if (k == 15 || k == 16)
                p.Equipment[2] = FindUsableItemOfKind(p, 22);
            else
                p.Equipment[2] = 0;
            // Must come before the lance is put in hand, so that the default remains the
            // one-handed weapon.
            p.DefaultItems[1] = p.Equipment[1];
            if (lancer) {
                p.Equipment[13] = FindUsableItemOfKind(p, 32);
                p.Equipment[1] = FindUsableItemOfKind(p, 12);
            }
        } else if (mode == 4 && ItemMainType(p.DefaultItems[1]) == 12) {
            // The type's own weapon is a lance: it stays in hand, and the default becomes a drawn
            // one-handed weapon as in the branch above.
            p.Equipment[13] = FindUsableItemOfKind(p, 32);
            const int k = DrawKind(OneHandedOnly(allowed));
            p.DefaultItems[1] = FindUsableItemOfKind(p, static_cast<uint8_t>(k));
        }
    }

    // 16.
    if (mode == 1 || mode == 4 || mode == 5 || mode == 6)
        FillSpells(p, arg);

    // 17, 18. Weapon and armour bonus.
    if (p.AttackMode == AttackModeFight)
        p.PersBonus[3] = GetWeaponBonus(p.AttackMode, p.Kind, p.Equipment[1], p.Equipment[2]);
    else if (p.AttackMode == AttackModeShoot || p.AttackMode == AttackModeSpell)
        p.PersBonus[3] = GetWeaponBonus(p.AttackMode, p.Kind, p.Equipment[1], 0);
    if (p.Bonus[5] != bShootIgnor && p.Bonus[5] != bInvincible && p.Bonus[5] != bEvasive) {
        const TItems* armour = FindItem(p.Equipment[4]);
        // Armour bonuses follow bClothes in the order of SubType, so the enum and the item data
        // must keep the same order. No armour counts as bClothes.
        p.PersBonus[5] = static_cast<uint8_t>(bClothes + (armour ? armour->SubType : 0));
    }

    // 19. Bonus set and the effects of the worn items.
    p.BonusSet.Clear();
    for (int i = 1; i <= 8; ++i) {
        p.BonusSet.Include(p.PersBonus[i]);
        p.BonusSet.Include(p.BonusAdd[i]);
    }
    TItemEffects effects;
    // Read after step 17, which may just have set the weapon bonus.
    const bool lance = p.PersBonus[3] == bLance;
    for (int slot = 1; slot <= 14; ++slot) {
        // Slots 9 to 11 give no worn effects; 9 and 10 are the belt places read by
        // RebuildPotionBelt.
        if (slot >= 9 && slot <= 11)
            continue;
        const TItems* item = FindItem(p.Equipment[slot]);
        if (item == nullptr)
            continue;
        // Horse items count only while the weapon bonus is bLance.
        if ((slot == 13 || item->MainType == static_cast<uint8_t>(TItemType::HorseItem)) && !lance)
            continue;
        effects.Add(*item, p.BonusSet);
    }
    // Applied once for the whole outfit, so the order of the slots does not decide whether a sum
    // comes before a percentage.
    effects.ApplyTo(p.Stats);

    // 20, 21.
    for (int i = 1; i <= 24; ++i)
        p.BonusSet.Include(p.Talents[i]);
    // Adds spell 7 in the first free place. This needs the talents in the set and must follow
    // FillSpells, which clears the list. It is limited to the modes that refill spells, as
    // otherwise each reload would add it again.
    if (p.BonusSet.Has(tNecromancy) && p.MagicSchool != 0 && (mode == 1 || mode == 4 || mode == 5 || mode == 6) &&
        UsedSpellCount(p) <= 6)
        for (int n = 1; n <= 7; ++n)
            if (p.Spells[n].Spell == 0) {
                p.Spells[n] = TPersonageSpell{7, 1};
                break;
            }

    // 22. Lance charges.
    if (lance) {
        p.Mounted = 1;
        int32_t charges = 3;
        if (p.BonusSet.Has(tTournamentHero))
            charges += 1;
        if (p.BonusSet.Has(Stability))
            charges += BV(Stability);
        // Clamped because the field holds 0..255. The usual 3 charges become 4 with
        // tTournamentHero, before Stability adds its value.
        p.LanceCharges = static_cast<uint8_t>(charges < 0 ? 0 : charges > 255 ? 255 : charges);
        p.HorseHits = p.LanceCharges;
    } else {
        p.Mounted = 0;
        p.HorseHits = 0;
    }

    // 23..25.
    SetAttackMode(p);
    p.NextLevelExp = CalcNextLevelExp(p);
    // Mode 0 stores the present stats as the full ones, so it has to come after growth, variations
    // and items and must run once per reload.
    ApplyWoundStats(p, 0);

    // 26. Health.
    int64_t hits = p.Hits;
    // HitsDebt remembers health that a falling maximum would have taken below 1. With 5 hits and a
    // maximum down by 9 the result is -4: hits become 1 and the debt -5. When the maximum rises by
    // 9 again, 1 + 9 - 5 gives back the 5. Hits of 0 without debt stay 0.
    if (hits - p.HitsDebt > 1) {
        if (mode == 2) {
            if (hits > p.Stats[statHits])
                hits = p.Stats[statHits];
        } else if (mode == 1) {
            // After an upgrade the share of health is kept: 20 of 40 becomes 30 of 60.
            if (referenceHealth > 0)
                hits = RoundDivHalfEven(hits * p.Stats[statHits], referenceHealth);
        } else {
            hits += p.Stats[statHits] - referenceHealth;
        }
        if (mode != 2) {
            hits += p.HitsDebt;
            if (hits > 0) {
                p.HitsDebt = 0;
            } else {
                p.HitsDebt = ClampToInt16(hits - 1);
                hits = 1;
            }
        }
    }
    p.Hits = ClampToInt16(hits);

    // 27, 28.
    if (p.Stats[statDefense] < 0)
        p.Stats[statDefense] = 0;
    if (p.Stats[statProtect] < 0)
        p.Stats[statProtect] = 0;
    // Raises even the 0 that ApplyWoundStats can leave, so initiative ends at 1 or more.
    if (p.Stats[statInitiative] < 1)
        p.Stats[statInitiative] = 1;
    // Comes last so that it sees the final stats and health.
    CalcPersonageStrength(p);
}
