// Where a spell may be cast, and whom a personage may attack from where it
// stands or from a cell it could move to: melee reaches one cell (two with
// a pike through a free middle cell), a shooter anywhere unless an enemy
// fighter stands next to it, a caster every cell.
#include <cstdlib>

#include "battle/Battle.h"
#include "battle/rules/Battle_Tables.h"

namespace {

// Tests the spells in the five effect slots. A slot without a spell, or with a number outside the
// loaded table, is passed over and never reaches the test.
bool HasEffectOf(const TPersonage& p, bool (*test)(const TSpell&))
{
    for (int k = 1; k <= 5; ++k) {
        const TSpell* spell = p.Effects[k].Spell > 0 ? FindSpell(p.Effects[k].Spell) : nullptr;
        if (spell != nullptr && test(*spell))
            return true;
    }
    return false;
}

bool IsBless(const TSpell& s)
{
    return s.BlessSpell;
}

bool IsCurse(const TSpell& s)
{
    return s.CurseSpell;
}

// The attack mode a condition asks of its occupant; 0 for any.
uint8_t ConditionMode(uint8_t condition)
{
    switch (condition) {
    case cAllyFight:
    case cEnemyFight:
        return mFight;
    case cAllyShoot:
    case cEnemyShoot:
        return mShoot;
    case cAllySpell:
    case cEnemySpell:
        return mSpell;
    default:
        return 0;
    }
}

bool IsAllyCondition(uint8_t condition)
{
    // The range check relies on the ally conditions standing together in the enumeration, from
    // cAlly to cAllySpell; a value put between them would count as an ally condition too.
    return condition >= cAlly && condition <= cAllySpell;
}

bool IsEnemyCondition(uint8_t condition)
{
    return condition >= cEnemy && condition <= cEnemySpell;
}

} // namespace

// Judges the reach from fromCell, which need not be the cell the personage stands in, so possible
// moves can be tried out. Who stands in targetCell is not looked at. A personage without hits
// reaches nothing.
bool TBattle::CanAttackFromCell(int32_t side, int32_t n, THexCell targetCell, THexCell fromCell, int8_t contact) const
{
    const TPersonage& p = Personage(side, n);
    if (p.Hits <= 0)
        return false;
    const int32_t distance = GetHexDistance(fromCell, targetCell);
    switch (p.AttackMode) {
    case mFight:
        if (distance == 1)
            return true;
        // A hex grid has twelve cells at distance 2, as many as the directions 7 to 18. Distance
        // alone is not enough: one of these directions must lead to the target, and one that
        // GetNeighbourCell refuses does not count.
        if (distance == 2 && p.BonusSet.Has(bPike))
            for (int32_t d = 7; d <= 18; ++d) {
                THexCell c;
                if (GetNeighbourCell(fromCell, d, c) && IsSameHexCell(c, targetCell))
                    return true;
            }
        return false;
    case mShoot:
        // The neighbouring cell stays open to a shooter even with an enemy fighter beside it; only
        // farther targets depend on the contact test.
        if (distance <= 1)
            return true;
        // A contact of 0 or more is the caller's ready answer: 0 for no contact, above 0 for
        // contact. A negative one has the neighbourhood of fromCell searched here.
        return contact >= 0 ? contact == 0 : !BesideEnemyFighter(side, fromCell);
    case mSpell:
        return true;
    default:
        return false;
    }
}

// Refuses a fallen target and the personage itself, then leaves reach to CanAttackFromCell. An
// ally is not refused here, so a caller that wants enemies only must compare the sides.
bool TBattle::CanAttackPersonage(int32_t side, int32_t n, int32_t targetSide, int32_t targetN, int8_t contact) const
{
    if (Personage(targetSide, targetN).Hits <= 0 || (side == targetSide && n == targetN))
        return false;
    return CanAttackFromCell(side, n, PersonageCell(targetSide, targetN), PersonageCell(side, n), contact);
}

bool TBattle::CanAttackCell(int32_t side, int32_t n, THexCell cell) const
{
    return CanAttackFromCell(side, n, cell, PersonageCell(side, n));
}

// Fills TargetMap for one spell slot and returns the number of marked cells. The three conditions
// run in order over the same map: some write marks, others only clear them, so a narrowing
// condition must follow the one that marks. With cEnemy first and cNearby second, for a caster
// without levitation or punishing fire, all castable enemies are marked and then those two or more
// cells away are cleared.
int32_t TBattle::MarkSpellTargets(int32_t side, int32_t n, int32_t spellSlot)
{
    // Emptied before the checks, so that a refused slot or an unknown spell leaves no marks of an
    // earlier call.
    TargetMap.fill(0);
    if (spellSlot < 1 || spellSlot > 7)
        return 0;
    const TPersonage& caster = Personage(side, n);
    const TSpell* spell = FindSpell(caster.Spells[spellSlot].Spell);
    if (spell == nullptr)
        return 0;
    // Insanity swaps friend and foe: 3 - side turns 1 into 2 and 2 into 1. The marks below compare
    // with friendly, not with side.
    const int32_t friendly = HasBonus(side, n, eInsanity) ? 3 - side : side;
    const THexCell casterCell = PersonageCell(side, n);

    TCellMapInt moveMap{};
    int32_t approach = NoApproach;
    const bool punishingFire = HasBonus(side, n, tPunishingFire);
    const bool levitation = HasBonus(side, n, bLevitation);
    // The move map is built only when the cNearby test below can need it. Punishing fire goes
    // before levitation, here and in that test, and only it needs the approach value.
    if (spell->NearbyCondition) {
        if (punishingFire) {
            BuildMoveMap(side, n, moveMap);
            approach = GetAttackApproach(side, n, false, moveMap);
        } else if (levitation) {
            BuildMoveMap(side, n, moveMap);
        }
    }

    const int8_t ghost = SlotState(side, n).GhostSlot;
    // While the caster's ghost lives, a spell that summons one gets no targets at all. A ghost
    // slot outside 1 to ArmySlotCount counts as no ghost.
    const bool ghostLives = ghost >= 1 && ghost <= ArmySlotCount && Personage(side, ghost).Hits > 0;
    if (!(spell->SummonsGhost && ghostLives)) {
        for (int i = 1; i <= 3; ++i) {
            const uint8_t condition = spell->Condition[i];
            if (condition == cNone)
                continue;
            if (condition == cMag) {
                if (CanCastSpell(side, n, spellSlot, side, n))
                    WriteCellMapByte(TargetMap, casterCell, mAlly);
                continue;
            }
            // Turns the choice to the fallen. The first condition says whose dead and of which
            // attack mode, so its marks on the living are wiped before the scan. With cAllyShoot
            // first, the living allied shooters lose their marks and the fallen allied shooters
            // get them.
            if (condition == cDead) {
                // Asked with side and slot 0, that is, without a target. A refusal comes before
                // the wipe, so the marks made so far stay.
                if (!CanCastSpell(side, n, spellSlot, 0, 0))
                    continue;
                const uint8_t first = spell->Condition[1];
                const uint8_t filter = ConditionMode(first);
                TargetMap.fill(0);
                for (int32_t s = 1; s <= 2; ++s) {
                    const bool scanned = first == cAll || (IsAllyCondition(first) && s == friendly) ||
                                         (IsEnemyCondition(first) && s != friendly);
                    if (!scanned)
                        continue;
                    for (int32_t k = 1; k <= Sides[s].PersonageCount && k <= ArmySlotCount; ++k) {
                        const TPersonage& q = Personage(s, k);
                        const THexCell c = PersonageCell(s, k);
                        // Only hits below 0 count as fallen here; exactly 0 is passed over. The
                        // cell must also be free, so a body with somebody standing on it cannot be
                        // chosen.
                        if (q.Hits < 0 && ReadCellMapInt(Cells, c) == 0 && (filter == 0 || q.AttackMode == filter))
                            WriteCellMapByte(TargetMap, c, s == friendly ? mAlly : mEnemy);
                    }
                }
                continue;
            }
            for (int32_t row = HexRowMin; row <= HexRowMax; ++row)
                for (int32_t column = HexColumnMin; column <= HexColumnMax; ++column) {
                    if (!IsHexCellOnField(row, column, 0))
                        continue;
                    const THexCell c{row, column};
                    const int32_t occupant = ReadCellMapInt(Cells, c);
                    // The sign of a cell's value gives the side and its size the slot: 5 is slot 5
                    // of side 1, -5 is slot 5 of side 2. A size above ArmySlotCount is no
                    // personage, yet the cell is not empty either.
                    const int32_t os = occupant > 0 ? 1 : occupant < 0 ? 2 : 0;
                    const int32_t ok = std::abs(occupant);
                    const TPersonage* q = os != 0 && ok <= ArmySlotCount ? &Personage(os, ok) : nullptr;
                    auto clear = [&]() { WriteCellMapByte(TargetMap, c, mNone); };
                    // Where the cast is refused, the condition neither marks nor clears the cell,
                    // and a mark from an earlier condition stays.
                    if (CanCastSpell(side, n, spellSlot, q != nullptr ? os : 0, q != nullptr ? ok : 0)) {
                        const bool ally = q != nullptr && os == friendly;
                        const bool enemy = q != nullptr && os != friendly;
                        const uint8_t mode = ConditionMode(condition);
                        switch (condition) {
                        case cAll:
                            if (q != nullptr)
                                WriteCellMapByte(TargetMap, c, ally ? mAlly : mEnemy);
                            break;
                        case cAlly:
                            // An enemy with pCharming passes as an ally and is marked as one, so
                            // later code sees mAlly on that cell.
                            if (ally || (enemy && HasBonus(os, ok, pCharming)))
                                WriteCellMapByte(TargetMap, c, mAlly);
                            break;
                        case cAllyFight:
                        case cAllyShoot:
                        case cAllySpell:
                            if (ally && q->AttackMode == mode)
                                WriteCellMapByte(TargetMap, c, mAlly);
                            break;
                        case cEnemy:
                            if (enemy)
                                WriteCellMapByte(TargetMap, c, mEnemy);
                            break;
                        case cEnemyFight:
                        case cEnemyShoot:
                        case cEnemySpell:
                            if (enemy && q->AttackMode == mode)
                                WriteCellMapByte(TargetMap, c, mEnemy);
                            break;
                        case cEmpty:
                            // Both tests are needed: q is also null for a cell taken by something
                            // other than a personage.
                            if (q == nullptr && occupant == 0)
                                WriteCellMapByte(TargetMap, c, mSpell);
                            break;
                        // Only clears marks, never sets one.
                        case cNearby: {
                            bool keep;
                            if ((caster.BonusSet.Has(bLevitation) || caster.BonusSet.Has(tPunishingFire)) &&
                                spell->NearbyCondition) {
                                keep = true;
                                // With levitation or punishing fire the distance to the caster no
                                // longer matters. The cell keeps its mark if at least one
                                // neighbour passes in the move map: one holding the approach value
                                // for punishing fire, one at or below MapFree for levitation.
                                auto anyNeighbour = [&](auto test) {
                                    return CountNeighbourCells(
                                               c, [&](THexCell x) { return test(ReadCellMapInt(moveMap, x)); }) > 0;
                                };
                                if (punishingFire)
                                    keep = anyNeighbour([&](int32_t v) { return v == approach; });
                                else if (levitation)
                                    keep = anyNeighbour([](int32_t v) { return v <= MapFree; });
                            } else {
                                // Below 2 means the caster's own cell and the cells next to it.
                                keep = GetHexDistance(casterCell, c) < 2;
                            }
                            if (!keep)
                                clear();
                            break;
                        }
                        default:
                            // The conditions below describe a personage, so a mark on an empty
                            // cell is left as it is.
                            if (q == nullptr)
                                break;
                            switch (condition) {
                            case cLive:
                                if (HoldsAny(q->BonusSet, {ThePhantom, TheUndead, bUndead, bVampire}))
                                    clear();
                                break;
                            case cUndead:
                                if (!HoldsAny(q->BonusSet, {ThePhantom, TheUndead, bUndead, bVampire}))
                                    clear();
                                break;
                            case cUneadPossesed:
                                if (!HoldsAny(q->BonusSet, {ThePhantom, TheUndead, eDemoniac, eEvilProtect, eBloodyRage,
                                                            eRevenge, bUndead, bVampire}))
                                    clear();
                                break;
                            case cBlessed:
                                if (!HasEffectOf(*q, IsBless))
                                    clear();
                                break;
                            case cCursed:
                                // One trouble of the list is enough to keep the mark: a curse
                                // spell, stun, fear, the Cursed value or poison.
                                if (!HasEffectOf(*q, IsCurse) && q->StunLevel <= 0 && q->Fear <= 0 && q->Cursed == 0 &&
                                    q->Poison == 0)
                                    clear();
                                break;
                            case cHealthy:
                                // Healthy asks for full hits and no wounds, while cWounded looks
                                // at hits alone. A personage with 30 of 30 hits and one wound
                                // therefore passes neither.
                                if (q->Hits < q->RefStats[statHits] || q->Wounds > 0)
                                    clear();
                                break;
                            case cWounded:
                                if (q->Hits >= q->RefStats[statHits])
                                    clear();
                                break;
                            case cHorse:
                                if (q->Mounted == 0)
                                    clear();
                                break;
                            case cNoWill:
                                // Only a will below 0 keeps the mark; exactly 0 loses it.
                                if (q->Stats[statWill] >= 0)
                                    clear();
                                break;
                            default:
                                break;
                            }
                            break;
                        }
                    }
                    if (q == nullptr)
                        continue;
                    const int32_t thisSpell = caster.Spells[spellSlot].Spell;
                    // These exclusions run after each condition of the cell scan and whatever
                    // CanCastSpell said, so they override a mark just written. The same spell
                    // already among the target's five effects excludes it too, which keeps a spell
                    // from being laid twice.
                    bool excluded = q->BonusSet.Has(pLifesteal) || q->BonusSet.Has(bStone);
                    for (int k = 1; k <= 5; ++k)
                        excluded = excluded || q->Effects[k].Spell == thisSpell;
                    excluded = excluded || (SpellHasEffect(spell, eCure) && q->BonusSet.Has(eStopCure));
                    excluded = excluded || (spell->Mode == 2 && q->BonusSet.Has(eAnafema));
                    if (excluded)
                        clear();
                }
        }
    }

    // Counts marks on empty cells (mSpell) as well as those on personages.
    int32_t count = 0;
    for (uint8_t mark : TargetMap)
        if (mark != mNone && mark != mPoint)
            ++count;
    return count;
}
