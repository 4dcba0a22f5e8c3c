// Duskmarch_EventText_Private: the story texts' own parts, for the map
// group's files and its tests: the dialogue pages and speakers, the filter
// without side effects and its cues, the pages' split, and the layout of a
// page and its speakers. The face to the other groups is Duskmarch_EventText.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screens/map/events/Duskmarch_EventText.h"

// Where a speaker stands beside the text: nowhere (a page without a speaker,
// a speaker not shown), on the left or on the right.
enum class TSpeakerSide : uint8_t { None, Left, Right };

struct TDialoguePage {
    std::u16string SpeakerName;
    std::u16string Text;
    uint8_t HasModel = 0;
    int32_t UnitType = 0; // UnitTypes index, negative for scenario personages
    TSpeakerSide Side = TSpeakerSide::None;
    int32_t ShownAt = 0; // engine ms the page was shown
};

struct TEventSpeaker {
    uint8_t Loaded = 0;
    int32_t UnitType = 0;
    TSpeakerSide ShownSide = TSpeakerSide::None;
};

// The pages, the speakers and the talk's partner army are the event
// screen's state (TEventState, Duskmarch_EventState.h).

// Unit type of the "random" speaker when no personage of the army fits.
inline constexpr int32_t RandomSpeakerFallbackType = 117;

// The cues a text asked for; -1 (music) and 0 (sound) when none or when the
// number is out of range (the tag is removed all the same).
struct TEventTextCues {
    int32_t Music = -1; // playlist slot 0..99
    int32_t Sfx = 0;    // SoundLibrary().SfxList entry, 1-based
};

// The filter itself, without side effects: hero-kind blocks for heroKind,
// "#heroname" to heroName, the first music and sound tags taken out into
// cues (sfxCount: the entries of SoundLibrary().SfxList).
std::u16string FilterEventTextFor(const std::u16string& text, int32_t heroKind, const std::u16string& heroName,
                                  int32_t sfxCount, TEventTextCues& cues);

// Fills EventState.DialoguePages from the event's text (main or stage text) and
// registers each page's model in EventState.Speakers. A text without "<p=" gives
// one page without speaker (side 0), shown in the page-less layout.
void SplitDialoguePages(const std::u16string& text);
// Appends a speaker for unitType unless one is there (not loaded, hidden).
void AddEventSpeaker(int32_t unitType);

// ---------------------------------------------------------------------------
// Layout of a page and its speakers

// The text list's width on a screen width x height (virtual pixels): beside
// a picture a third of the width, on screens wider than 1.78666 a third of
// the width such a screen would have; else half the width held to
// 700..1000.
int32_t EventTextWidth(int32_t width, int32_t height, bool picture);

// The event camera stands this far from the speakers' line, level with a
// speaker's middle and looking along it: far enough that a whole figure
// (about two units with its crest, the feet on y = 0) stands head to feet
// within the screen's height, near enough that it stays taller than the text
// plate.
inline constexpr float EventCameraDistance = 3.5f;
inline constexpr float EventCameraHeight = 1.0f;
// How many units half the screen's height spans across the speakers' line,
// seen through the arena camera's field of view from that distance.
float EventCameraHalfHeight();

// Where a speaker of side 1 (left) or 2 (right) stands in the event arena:
// z and its turn in radians. It stands in the middle of the strip between
// the text plate's shade and the screen's edge as the event camera sees it,
// so narrower screens, whose plate takes more of the width, bring the
// speakers inwards.
struct TSpeakerPlace {
    float X = 0;
    float Z = 0;
    float Angle = 0;
};
TSpeakerPlace EventSpeakerPlace(TSpeakerSide side, int32_t width, int32_t height);
