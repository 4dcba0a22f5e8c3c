/*
 * Holds the action codes' keyword table and its lookup, the program-wide battle and decision with
 * their reset, and a row-and-column form of the neighbour lookup.
 */
#include "battle/Battle.h"

#include "battle/BattleAftermath.h"
#include "battle/BattleSide.h"
#include "battle/rules/Battle_Rules.h"
#include "model/tables/GameEnums.h"

// A name's position is its code, as with mFight at 4 and mSpell at 16, so the order must match
// TActionMode. Too few names would leave null pointers at the end.
const char* const ActionModeNames[ActionModeCount] = {
    "mNone",          "mSkip",           "mMove",         "mMoveTo",       "mFight",       "mFightGroup",  "mFightLeft",
    "mFightRight",    "mFightLong",      "mFightCounter", "mFightBack",    "mFightMirror", "mFightRecoil", "mShoot",
    "mShootSlow",     "mShootAimed",     "mSpell",        "mEnemy",        "mEnemyAll",    "mAlly",        "mAllyAll",
    "mCure",          "mDefense",        "mProtect",      "mResist",       "mBlessed",     "mCursed",      "mDie",
    "mError",         "mWait",           "mBusy",         "mSelect",       "mRetreat",     "mSitDown",     "mStand Up",
    "mPoint",         "mHorseFall",      "mHorseDie",     "mAction",       "mPotion",      "mFightWill",   "mScared",
    "mEffect",        "mEnemyInstantly", "mSummon",       "mEnemySpecial", "mQuake",       "mSpellSummon", "mDieGhost",
    "mDieGhostHorse",
};

TActionMode ActionModeByName(const std::string& text)
{
    return static_cast<TActionMode>(WordToValue(ActionModeNames, ActionModeCount, text));
}

std::unique_ptr<TBattle> CurrentBattle = std::make_unique<TBattle>();
TBattleDecision BattleDecision = {};

void ResetBattleGlobals()
{
    ResetBattleRules();
    AnimationWait = false;
    // The old battle is destroyed here, so no pointer or reference into it may be used after a
    // reset.
    CurrentBattle = std::make_unique<TBattle>();
    BattleDecision = TBattleDecision{};
    AttackerSide = TBattleSide{};
    DefenderSide = TBattleSide{};
    BattleRewards = TBattleRewards{};
}

bool TBattle::GetNeighbourCellAt(int32_t row, int32_t column, THexCell& result, int32_t direction) const
{
    // The result and direction parameters stand in the opposite order to GetNeighbourCell's.
    return GetNeighbourCell(THexCell{row, column}, direction, result);
}

