/*
 * Turns a story event's raw text into the pages the event window shows. FilterEventText fits the
 * text to the hero's kind and name, then plays the music and sound cues it took out of it.
 * SplitDialoguePages cuts text at its "<p=key>" tags into EventState.DialoguePages and looks up a
 * unit type for each key; it removes no hero or cue tags, so filtering has to come first. The unit
 * types found go to EventState.Speakers, from which LoadEventSpeakers loads the models. The last
 * functions work out the text's width and where a speaker stands beside it.
 */
#include "screens/map/events/Duskmarch_EventText_Private.h"

#include <algorithm>
#include <cmath>

#include "engine/sound/QX9_Sound.h"
#include "engine/QX9_System.h"
#include "model/save/SavedGame.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/tables/Global.h"
#include "model/tables/UnitTypeOwnNames.h"
#include "model/world/World_Tables.h"
#include "scenes/arena/Arena_Scene.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/kit/Duskmarch_Base_Sound.h"
#include "screens/map/events/Duskmarch_EventState.h"


namespace {

constexpr size_t npos = std::u16string::npos;

// The search goes on behind the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty, as the loop would then never end.
void ReplaceAll(std::u16string& text, const std::u16string& from, const std::u16string& to)
{
    size_t at = text.find(from);
    while (at != npos) {
        text.replace(at, from.size(), to);
        at = text.find(from, at + to.size());
    }
}

// Deletes each block from its opening tag through its closing tag; an
// unclosed block runs to the end of the text.
void DeleteBlocks(std::u16string& text, const std::u16string& open, const std::u16string& close)
{
    size_t at = text.find(open);
    while (at != npos) {
        const size_t end = text.find(close, at + open.size());
        // An erase count of npos cuts to the end of the text; the next find then starts at the end
        // and stops the loop.
        text.erase(at, end == npos ? npos : end + close.size() - at);
        at = text.find(open, at);
    }
}

std::u16string LowerAscii(std::u16string text)
{
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return text;
}

// A "<name=N>" cue: at the first tag with at least ten units from its "<" to
// the end, the number before ">" within the next 11 units; the tag goes
// through ">", or only its head when ">" is missing or comes first.
// Returns the number, -1 when none was read.
int64_t TakeCue(std::u16string& text, const std::u16string& head)
{
    const size_t at = text.find(head);
    if (at == npos || text.size() - at < 10)
        return -1;
    const size_t after = at + head.size();
    // For "<music=12>" the head has 7 units, the window is min(11, 3) = 3 and ">" lies at index 2,
    // so 12 is read and 7 + 2 + 1 = 10 units are erased.
    const size_t window = std::min<size_t>(11, text.size() - after);
    size_t close = npos;
    for (size_t i = 0; i < window; ++i)
        if (text[after + i] == u'>') {
            close = i;
            break;
        }
    if (close == npos || close == 0) {
        text.erase(at, head.size());
        return -1;
    }
    // At most 10 digits can stand before ">", which may exceed 32 bits but fits 64. Units other
    // than digits are skipped, and a tag without digits gives 0.
    int64_t number = 0;
    for (size_t i = 0; i < close; ++i)
        if (text[after + i] >= u'0' && text[after + i] <= u'9')
            number = number * 10 + (text[after + i] - u'0');
    text.erase(at, head.size() + close + 1);
    return number;
}

// Slots count from 1, so the first personage is in slot 1. An army outside the table gives 0,
// which callers take as no model.
int32_t FirstPersonageType(int32_t army)
{
    if (army < 0 || static_cast<size_t>(army) >= ArmyUnits.size())
        return 0;
    return ArmyUnits[static_cast<size_t>(army)][1].UnitType;
}

// Positive types are unit types, negative ones NPC types, and 0 means none.
bool IsKnownUnitType(int32_t unitType)
{
    return unitType != 0 && unitType <= UnitTypeCount && unitType >= -NpcTypeCount;
}

int32_t RandomSpeakerType()
{
    if (ArmyUnits.empty() || GameArmies.empty())
        return 0;
    const int32_t count = std::min<int32_t>(GameArmies[PlayerArmy].PersonageCount, ArmySlotCount);
    // A lone personage gives no speaker at all; the fallback type below is for larger armies
    // without a candidate.
    if (count <= 1)
        return 0;
    std::vector<int32_t> candidates;
    for (int32_t slot = 1; slot <= count; ++slot) {
        const TPersonage& p = ArmyUnits[PlayerArmy][slot];
        // Candidates are gathered per slot, so a type held in two slots is twice as likely to be
        // drawn. Negative types never qualify.
        if (p.UnitType > 6 && p.Used == 1)
            candidates.push_back(p.UnitType);
    }
    if (candidates.size() >= 2)
        return candidates[static_cast<size_t>(RandomInt(static_cast<int32_t>(candidates.size())))];
    if (candidates.size() == 1)
        return candidates[0];
    // The fallback only when the tables hold it.
    return IsKnownUnitType(RandomSpeakerFallbackType) ? RandomSpeakerFallbackType : 0;
}

// The text of a page: what follows its tag up to the next one.
std::u16string PageText(const std::u16string& raw, bool& tooShort)
{
    std::u16string text = raw;
    if (text.compare(0, 2, u": ") == 0)
        text.erase(0, 2);
    else if (text.compare(0, 1, u":") == 0)
        text.erase(0, 1);
    // Measured before trimming: two spaces still count as a page, though its text ends up empty.
    // The check also guarantees that back() below has a character to read.
    tooShort = text.size() < 2;
    if (tooShort)
        return std::u16string();
    if (text.back() == u'\r')
        text.pop_back();
    ReplaceAll(text, u"\u2026", u"...");
    return TrimWide(text);
}

TDialoguePage OpenPage(const std::u16string& key)
{
    TDialoguePage page;
    // The side chosen here lasts only for the first page; SplitDialoguePages sets it anew for
    // every later one.
    page.Side = TSpeakerSide::Right;
    const std::u16string lower = LowerCaseWide(key);
    int32_t model = 0;
    bool named = false;
    if (lower == u"hero") {
        page.Side = TSpeakerSide::Left;
        model = FirstPersonageType(PlayerArmy);
    } else if (lower == u"random") {
        model = RandomSpeakerType();
    } else if (lower == u"author") {
        page.Side = TSpeakerSide::Left;
        named = true; // the narrator has neither model nor name
    } else {
        // An army met on the map goes before the one a building talk named. With neither, "leader"
        // is looked up like any other key.
        const int32_t leader = MetPlayerArmy > 0 ? MetPlayerArmy : EventState.PartnerArmy;
        if (lower == u"leader" && leader > 0 && static_cast<size_t>(leader) < ArmyUnits.size()) {
            model = FirstPersonageType(leader);
            const std::u16string name = ArmyTexts[leader].Suffix;
            if (!name.empty() && name != u"не определено") {
                page.SpeakerName = name;
                named = true;
            }
        } else {
            model = FindSpeakerUnitType(lower);
        }
    }
    if (IsKnownUnitType(model)) {
        page.HasModel = 1;
        page.UnitType = model;
    }
    // A key that leads to no model is shown as the speaker's name in its original spelling.
    if (page.HasModel == 0 && !named)
        page.SpeakerName = key;
    return page;
}

} // namespace

std::u16string FilterEventTextFor(const std::u16string& source, int32_t heroKind, const std::u16string& heroName,
                                  int32_t sfxCount, TEventTextCues& cues)
{
    cues = TEventTextCues{};
    std::u16string text = source;
    // The table below knows only short lower-case tags. Matching without the "<" covers opening
    // and closing tags alike.
    ReplaceAll(text, u"F>", u"f>");
    ReplaceAll(text, u"M>", u"m>");
    ReplaceAll(text, u"knight>", u"kn>");
    ReplaceAll(text, u"mystic>", u"my>");
    ReplaceAll(text, u"baroness>", u"ba>");

    struct TKindBlocks {
        int32_t Kind;
        const char16_t* Keep[2];
        const char16_t* Drop[3];
    };
    // For kind 1, "<m>He</m><f>She</f>" becomes "He": kept tags lose only their marks, dropped
    // ones go with their content. A kind not listed here leaves all these tags in the text.
    static const TKindBlocks kinds[] = {
        {1, {u"m", u"kn"}, {u"f", u"my", u"ba"}},
        {2, {u"m", u"my"}, {u"f", u"kn", u"ba"}},
        {6, {u"f", u"ba"}, {u"m", u"kn", u"my"}},
    };
    for (const TKindBlocks& k : kinds) {
        if (k.Kind != heroKind)
            continue;
        for (const char16_t* tag : k.Keep) {
            ReplaceAll(text, u"<" + std::u16string(tag) + u">", u"");
            ReplaceAll(text, u"</" + std::u16string(tag) + u">", u"");
        }
        for (const char16_t* tag : k.Drop)
            DeleteBlocks(text, u"<" + std::u16string(tag) + u">", u"</" + std::u16string(tag) + u">");
    }

    // Only the text's first "#" may start the hero's name.
    const size_t hash = text.find(u'#');
    if (hash != npos && text.size() - hash >= 9) {
        const std::u16string written = text.substr(hash, 9);
        // The comparison ignores case, but the replacement then covers only occurrences spelled
        // exactly like this first one.
        if (LowerAscii(written) == u"#heroname")
            ReplaceAll(text, written, heroName);
    }

    const int64_t music = TakeCue(text, u"<music=");
    // A number out of range is ignored, yet its tag has already left the text.
    if (music >= 0 && music <= 99)
        cues.Music = static_cast<int32_t>(music);
    const int64_t sfx = TakeCue(text, u"<sfx=");
    if (sfx >= 1 && sfx <= sfxCount)
        cues.Sfx = static_cast<int32_t>(sfx);
    return text;
}

void FilterEventText(const std::u16string& text, std::u16string& result)
{
    TEventTextCues cues;
    result = FilterEventTextFor(text, HeroKind, HeroName, static_cast<int32_t>(SoundLibrary().SfxList.size()), cues);
    // A music cue does not interrupt tracks 60 to 68.
    if (cues.Music >= 0 && !(PlayingMusicTrack() >= 60 && PlayingMusicTrack() <= 68))
        PlayMusicTrack(cues.Music, 0);
    // Sound cues count from 1, the list from 0; the filter has already held the number to the
    // list's size.
    if (cues.Sfx > 0)
        Sound_Play(SoundLibrary().SfxList[static_cast<size_t>(cues.Sfx - 1)].Variants[0].Sound, true, false);
}

// The key must already be lower-case. Types are tried from the highest down, so of two equal names
// the higher type wins, and unit types come before NPC types.
int32_t FindSpeakerUnitType(const std::u16string& lowerKey)
{
    if (lowerKey.empty())
        return 0;
    // The names in the language played first; then the names the table and
    // the scenario wrote, which a translated text keeps in its tags: without
    // them a Russian text's "<p=Marksman>" would find no speaker.
    for (const bool own : {false, true})
        for (int32_t t = std::min(UnitTypeCount, UnitTypeMax); t >= -std::min(NpcTypeCount, UnitTypeMax); --t) {
            if (t == 0)
                continue;
            if (LowerCaseWide(own ? UnitTypeOwnNames[t] : UnitTypeNames[t].Name) == lowerKey)
                return t;
        }
    return 0;
}

// Pages with the same unit type share one speaker and so one model; ShowEventSpeaker finds it by
// that type.
void AddEventSpeaker(int32_t unitType)
{
    for (const TEventSpeaker& s : EventState.Speakers)
        if (s.UnitType == unitType)
            return;
    TEventSpeaker speaker;
    speaker.UnitType = unitType;
    EventState.Speakers.push_back(speaker);
}

void SplitDialoguePages(const std::u16string& source)
{
    EventState.DialoguePages.clear();
    std::u16string text = source;
    const size_t preamble = text.find(u"<preamb");
    const size_t preambleEnd = text.find(u"</preamb>");
    if (preamble != npos && preambleEnd != npos && preamble < preambleEnd)
        text.erase(preamble, preambleEnd + 9 - preamble);
    ReplaceAll(text, u"<P", u"<p");
    ReplaceAll(text, u"< P", u"<p");
    ReplaceAll(text, u"< p", u"<p");

    bool open = false;
    size_t contentStart = 0;
    size_t at = text.find(u"<p=");
    // In "<p=hero>Hi!<p=author>Ok" the first key ends at 7, its content starts at 8 and the next
    // tag is at 11, so the page gets the 3 units "Hi!". Once a tag is found, text before the first
    // one goes to no page.
    while (at != npos) {
        bool reuse = false;
        if (open) {
            bool tooShort = false;
            EventState.DialoguePages.back().Text = PageText(text.substr(contentStart, at - contentStart), tooShort);
            reuse = tooShort; // a page too short to show gives its place to this one
        }
        const size_t keyStart = at + 3;
        const size_t close = text.find(u'>', keyStart);
        const std::u16string key = text.substr(keyStart, close == npos ? npos : close - keyStart);
        if (reuse)
            EventState.DialoguePages.back() = OpenPage(key);
        else
            EventState.DialoguePages.push_back(OpenPage(key));
        open = true;
        // Without a ">" the key takes the rest of the text, no content remains and the loop ends.
        contentStart = close == npos ? text.size() : close + 1;
        at = text.find(u"<p=", contentStart);
    }
    if (open) {
        bool tooShort = false;
        EventState.DialoguePages.back().Text = PageText(text.substr(contentStart), tooShort);
        if (tooShort)
            EventState.DialoguePages.pop_back();
    }
    // Text without a usable page is shown whole on one page without a speaker, and the steps for
    // sides and speakers are skipped.
    if (EventState.DialoguePages.empty()) {
        TDialoguePage page;
        page.Text = text;
        EventState.DialoguePages.push_back(page);
        return;
    }
    // Runs forward because each side depends on the one just set: speakers A, A, B, A starting on
    // the left give left, left, right, left. Pages without a model share the default unit type, so
    // two in a row keep their side.
    for (size_t i = 1; i < EventState.DialoguePages.size(); ++i) {
        const TDialoguePage& previous = EventState.DialoguePages[i - 1];
        EventState.DialoguePages[i].Side = EventState.DialoguePages[i].UnitType == previous.UnitType ? previous.Side
                                           : previous.Side == TSpeakerSide::Left ? TSpeakerSide::Right
                                                                                 : TSpeakerSide::Left;
    }
    for (const TDialoguePage& page : EventState.DialoguePages)
        if (page.HasModel != 0)
            AddEventSpeaker(page.UnitType);
}

int32_t EventTextWidth(int32_t width, int32_t height, bool picture)
{
    constexpr double wideShape = 1.78666;
    if (picture) {
        // Takes a third of the screen's width, or on wider shapes a third of the width that
        // wideShape allows: 1920x1080 gives 640, 2560x1080 gives 643.
        const double w = static_cast<double>(width) / height < wideShape ? width / 3.0 : height * wideShape / 3.0;
        return static_cast<int32_t>(std::nearbyint(w));
    }
    // Half the width within limits: 1280 gives 700, 1920 gives 960, 2560 gives 1000.
    return std::clamp(width / 2, 700, 1000);
}

float EventCameraHalfHeight()
{
    // Half the height the camera sees at the speakers' distance; EventSpeakerPlace scales it by
    // the screen's shape to get half the width.
    return EventCameraDistance * std::tan(ArenaFieldOfView / 2);
}

TSpeakerPlace EventSpeakerPlace(TSpeakerSide side, int32_t width, int32_t height)
{
    constexpr float pi = 3.14159265358979f;
    // The plate's shade reaches this far beyond the text list on each side.
    constexpr float plateShade = 11;
    const float w = static_cast<float>(std::max(width, 1));
    const float h = static_cast<float>(std::max(height, 1));
    const float halfSpan = EventCameraHalfHeight() * w / h;
    const float plateEdge = std::min((EventTextWidth(width, height, false) / 2.0f + plateShade) / (w / 2), 1.0f);
    // Halfway between the plate's edge and the screen's edge. At 1920x1080 the edge is (480 + 11)
    // / 960 = 0.51 of the half width, so the speaker stands at 0.76 of it. The cap at 1 keeps the
    // place from passing the screen's edge on narrow screens.
    const float z = halfSpan * (1 + plateEdge) / 2;
    TSpeakerPlace place;
    // OpenEventArena derives the camera's target from this X, so moving it moves the camera along
    // and the distance used above still holds.
    place.X = -6.3f;
    place.Z = side == TSpeakerSide::Left ? -z : z;
    place.Angle = side == TSpeakerSide::Left ? -pi / 5 : pi / 5;
    return place;
}
