/*
 * Turns battle actions into coloured log lines and formats the forecast shown over a target. An
 * action waits in a queue with a due time; FlushBattleLog formats the entries that have come due
 * and appends them to BattleLogState.Lines. Names and words come through the function pointers in
 * BattleLogTexts, with plain substitutes where one is null. FormatForecast stands apart from the
 * queue and shares only the stat keys and number format, while WrapBattleLogLine splits a finished
 * line to a width.
 */
#include "screens/battle/Duskmarch_Battle_Log_Private.h"

#include "screens/battle/Duskmarch_BattleLogState.h"
#include "screens/battle/Duskmarch_Battle_Turn_Private.h"

TBattleLogState BattleLogState;

// Returns the live list, not a copy: a later flush may append to it and so invalidate references
// to its lines.
const std::vector<TLogLine>& BattleLogLines()
{
    return BattleLogState.Lines;
}
TLogTexts BattleLogTexts;

namespace {

std::string LogHintText(const TLogTexts& texts, const std::string& key)
{
    return texts.Hint != nullptr ? texts.Hint(key) : key;
}

// A gain gets an explicit plus, so 5 gives "+5", while -3 and 0 are written as they are.
std::string Signed(int32_t n)
{
    return n > 0 ? "+" + std::to_string(n) : std::to_string(n);
}

uint32_t SideColour(int32_t side)
{
    return side == 1 ? LogColourSide1 : side == 2 ? LogColourSide2 : LogColourText;
}

// In these modes the log names the actor's weapon. A mode found neither here nor in SpellMode gets
// no "who -> what" line unless a spell's kill supplies one.
bool WeaponMode(uint8_t mode)
{
    switch (mode) {
    case mFight:
    case mFightGroup:
    case mFightLong:
    case mFightCounter:
    case mFightBack:
    case mShoot:
    case mShootSlow:
    case mShootAimed:
    case mQuake:
        return true;
    default:
        return false;
    }
}

// In these modes the name comes from the spell number in the action's AddedEffects[1], so without
// that number nothing is named.
bool SpellMode(uint8_t mode)
{
    switch (mode) {
    case mSpell:
    case mEnemy:
    case mEnemyAll:
    case mAlly:
    case mAllyAll:
    case mBlessed:
    case mCursed:
    case mEnemyInstantly:
    case mSpellSummon:
        return true;
    default:
        return false;
    }
}

// For these modes the action's actor is the one who falls and its target is the one who caused it.
bool FellingMode(uint8_t mode)
{
    return mode == mDie || mode == mHorseDie || mode == mDieGhost || mode == mDieGhostHorse;
}

// The stat keys in the order of the change record's stats.
const char* const LogStatKeys[8] = {"Health",       "Initiative",      "AttackMelee",  "AttackBow",
                                    "SpellPower",   "MeleeDefense",    "DistanceDefense", "MagicDefense"};

} // namespace

// Moves and retreats are never logged. The due time has to be 1 or more: 0 marks a free place in
// the queue, and Flush passes over anything lower.
void TBattleLogQueue::Queue(const TBattleAction& action, int32_t due)
{
    if (action.Mode == mMove || action.Mode == mMoveTo || action.Mode == mRetreat)
        return;
    TPendingLogEntry entry;
    entry.Action = action;
    entry.Due = due;
    switch (action.Mode) {
    case mSkip:
    case mDefense:
    case mDie:
    case mWait:
    case mHorseFall:
    case mHorseDie:
    case mDieGhost:
    case mDieGhostHorse:
        // The causer is saved before the target is cleared below. Swapping the steps would lose
        // the caster's name for a spell that kills.
        if (FellingMode(action.Mode)) {
            entry.CauserSide = action.TargetSide;
            entry.CauserSlot = action.TargetSlot;
        }
        entry.Action.TargetSide = 0;
        entry.Action.TargetSlot = 0;
        break;
    default:
        break;
    }
    // A place already written out is used again before the list grows, so the order in Pending is
    // not always the order of queueing.
    for (TPendingLogEntry& p : Pending)
        if (p.Due == 0) {
            p = entry;
            return;
        }
    Pending.push_back(entry);
}

// Writes the entries whose due time lies between 1 and now, in the order of their places and not
// of their times. With now at 10 and due times 4, 12 and 0, only the first is written.
std::vector<TLogLine> TBattleLogQueue::Flush(int32_t now, const TLogTexts& texts)
{
    std::vector<TLogLine> lines;
    for (TPendingLogEntry& p : Pending) {
        if (p.Due < 1 || p.Due > now)
            continue;
        for (TLogLine& line : FormatBattleLogEntry(p.Action, texts, p.CauserSide, p.CauserSlot))
            lines.push_back(std::move(line));
        // Frees the place for Queue and keeps the entry from being written twice.
        p.Due = 0;
    }
    return lines;
}

// Gives up to two lines: who used what on whom, and what changed for the actor. An action with
// neither a named weapon or spell nor a change gives an empty list.
std::vector<TLogLine> FormatBattleLogEntry(const TBattleAction& action, const TLogTexts& texts, int32_t causerSide,
                                           int32_t causerSlot)
{
    const TLogSegment actor{texts.PersonageName != nullptr ? texts.PersonageName(action.Side, action.Slot)
                                                           : std::string(),
                            SideColour(action.Side)};
    const bool hasTarget = action.TargetSide >= 1 && action.TargetSlot >= 1;
    const TLogSegment target{hasTarget && texts.PersonageName != nullptr
                                 ? texts.PersonageName(action.TargetSide, action.TargetSlot)
                                 : std::string(),
                             SideColour(action.TargetSide)};

    std::string what;
    if (WeaponMode(action.Mode)) {
        if (texts.WeaponName != nullptr)
            what = texts.WeaponName(action.Side, action.Slot);
    } else if (SpellMode(action.Mode)) {
        const int32_t spell = action.Delta.AddedEffects[1];
        if (spell > 0 && texts.SpellName != nullptr)
            what = texts.SpellName(spell);
    }
    // A spell's cast is told by its target's answer (cursed, blessed); a
    // target the spell fells answers with its death, which tells nothing of
    // the cast: the caster's line is written for it, as the answer's would be.
    const bool castKilled = FellingMode(action.Mode) && action.Delta.AddedEffects[1] > 0 && causerSide >= 1 &&
                            causerSlot >= 1 && texts.SpellName != nullptr;
    // A felling mode is neither a weapon nor a spell mode, so the name is still empty here and is
    // filled from the spell that killed.
    if (castKilled)
        what = texts.SpellName(action.Delta.AddedEffects[1]);
    const TLogSegment causer{castKilled && texts.PersonageName != nullptr ? texts.PersonageName(causerSide, causerSlot)
                                                                          : std::string(),
                             SideColour(causerSide)};

    std::string details;
    // Gained bonuses come before marked ones, and a bonus in both sets is listed twice. Without
    // BonusName its number stands in.
    for (const TBonusSet* set : {&action.Delta.GainedBonuses, &action.Delta.MarkedBonuses})
        for (int32_t b = 0; b <= TBonusSet::MaxValue; ++b)
            if (set->Has(b))
                details += (texts.BonusName != nullptr ? texts.BonusName(b) : std::to_string(b)) + " / ";
    if (action.Delta.HitsChange != 0)
        details += LogHintText(texts, action.Delta.HitsChange < 0 ? "Health_Dec" : "Health_Inc") + " " +
                   Signed(action.Delta.HitsChange) + " / ";
    for (int32_t s = 1; s <= 8; ++s) {
        if (s == 5)
            continue; // the spell power is not written in the log
        // Stats count from 1 and the keys from 0: with s = 2 and a change of 10, a missing Hint
        // gives "Initiative_Title +10 / ".
        if (action.Delta.StatChange[s] != 0)
            details += LogHintText(texts, std::string(LogStatKeys[s - 1]) + "_Title") + " " +
                       Signed(action.Delta.StatChange[s]) + " / ";
    }

    std::vector<TLogLine> lines;
    if (!what.empty()) {
        // A blessed or cursed action is recorded from the receiver's side, with the caster as its
        // target. The names are swapped so that the line still reads from caster to receiver.
        const bool reversed = action.Mode == mBlessed || action.Mode == mCursed;
        TLogLine line;
        if (castKilled) {
            line.push_back({causer.Text + " ", causer.Colour});
            line.push_back({"-> " + what + " -> ", LogColourText});
            line.push_back(actor);
        } else if (reversed && hasTarget) {
            line.push_back({target.Text + " ", target.Colour});
            line.push_back({"-> " + what + " -> ", LogColourText});
            line.push_back(actor);
        } else {
            line.push_back({actor.Text + " ", actor.Colour});
            line.push_back({"-> " + what + " -> ", LogColourText});
            if (hasTarget)
                line.push_back(target);
        }
        lines.push_back(std::move(line));
    }
    if (!details.empty()) {
        TLogLine line;
        // The changes belong to the action's actor, so this line starts with it even when the line
        // above was turned round.
        line.push_back({actor.Text + " ", actor.Colour});
        line.push_back({"-> " + details, LogColourText});
        lines.push_back(std::move(line));
    }
    return lines;
}

// Each part is written with a two-character separator in front, and the first separator is cut at
// the end, so no part needs to know whether it comes first. An empty delta gives an empty string.
std::string FormatForecast(const TPersonageDelta& delta, std::string (*hint)(const std::string& key))
{
    auto text = [hint](const std::string& key) { return hint != nullptr ? hint(key) : key; };
    std::string out;
    if (delta.HitsChange > 0)
        out += "#\\" + text("Health_Inc") + " +" + std::to_string(delta.HitsChange);
    else if (delta.HitsChange < 0)
        out += "#\\" + text("Health_Dec") + " " + std::to_string(delta.HitsChange);
    // All eight stats are written here, including the fifth, which the log leaves out.
    for (int32_t s = 1; s <= 8; ++s)
        if (delta.StatChange[s] != 0)
            out += "#\\" + text(std::string(LogStatKeys[s - 1]) + "_Title") + " " + Signed(delta.StatChange[s]);
    // The direction is told by the key and the amount is written without a sign: a change of -3
    // with no hint function gives "Spell_Dec = 3".
    if (delta.ManaChange < 0)
        out += "#\\" + text("Spell_Dec") + " = " + std::to_string(-delta.ManaChange);
    else if (delta.ManaChange > 0)
        out += "#\\" + text("Spell_Inc") + " = " + std::to_string(delta.ManaChange);
    if (delta.Dead != 0)
        out += "#\\" + text("Target_Defeated");
    if (delta.ShieldBlocked != 0)
        out += "#\\" + text("Shield_Full_Block");
    if (delta.Immune != 0)
        out += "#\\" + text("Physically_Invulnerable");
    if (out.rfind("#\\", 0) == 0)
        out.erase(0, 2);
    return out;
}

void QueueBattleLogEntry(const TBattleAction& action, int32_t due)
{
    BattleLogState.Entries.Queue(action, due);
}

// Entries are freed as they are written, so a second call with the same time adds nothing unless
// something was queued in between.
void FlushBattleLog(int32_t now)
{
    for (TLogLine& line : BattleLogState.Entries.Flush(now, BattleLogTexts))
        BattleLogState.Lines.push_back(std::move(line));
}

std::vector<TLogLine> WrapBattleLogLine(const TLogLine& line, int32_t width,
                                        int32_t (*measure)(const std::string& text))
{
    // Starting with one empty line keeps lines.back() valid, and an empty input comes back as one
    // empty line.
    std::vector<TLogLine> lines(1);
    // The current line's text, measured whole: a font's spacing between
    // glyphs makes the widths of pieces add up to less than the whole's.
    std::string text;
    // A pending blank is written only when a word follows it on the same line.
    std::string blank;
    uint32_t blankColour = LogColourText;
    // Neighbouring pieces of one colour are joined into a single segment. The plain text grows
    // with the line, so the two have to be changed together.
    const auto append = [&](const std::string& piece, uint32_t colour) {
        TLogLine& current = lines.back();
        if (!current.empty() && current.back().Colour == colour)
            current.back().Text += piece;
        else
            current.push_back({piece, colour});
        text += piece;
    };
    for (const TLogSegment& segment : line) {
        size_t at = 0;
        while (at < segment.Text.size()) {
            if (segment.Text[at] == ' ') {
                const size_t end = segment.Text.find_first_not_of(' ', at);
                // Blanks add up across segment borders, and the last segment to supply one gives
                // the colour.
                blank += segment.Text.substr(at, end == std::string::npos ? std::string::npos : end - at);
                blankColour = segment.Colour;
                at = end == std::string::npos ? segment.Text.size() : end;
                continue;
            }
            size_t end = segment.Text.find(' ', at);
            if (end == std::string::npos)
                end = segment.Text.size();
            const std::string word = segment.Text.substr(at, end - at);
            // Lines break at blanks only: a word glued to the one before it
            // (a name and its colon in two segments) stays beside it.
            if (!text.empty() && !blank.empty()) {
                // The blank is measured with the word, and an exact fit stays on the line. With
                // one unit per character and a width of 10, "abcd efgh ijk" breaks before "ijk": 9
                // fits, 13 does not.
                if (measure(text + blank + word) > width) {
                    lines.emplace_back();
                    text.clear();
                } else {
                    append(blank, blankColour);
                }
            }
            // Whether written or not, the blank is used up here, so blanks at a break or at the
            // start of the input vanish. Those at the very end are never written either.
            blank.clear();
            // A word is never split, so one wider than the width runs past it.
            append(word, segment.Colour);
            at = end;
        }
    }
    return lines;
}
