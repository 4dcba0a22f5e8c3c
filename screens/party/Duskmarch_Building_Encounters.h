// The Encounters tab's rules: the preamble block of a story event's text
// (its portrait tag and text), the talk button's caption for a row, the
// talk text of an army row and the rows' scrolling. Free of the window, so
// that the tab, its tests and its benchmark share them.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int32_t EncounterRowPitch = 160;
inline constexpr int32_t EncounterVisibleHeight = 480;

// The part of an event text between "<preamb" and "</preamb>": the portrait
// tag before its first ">" (lower-cased, one leading "=" removed, empty when
// the ">" stands first or second) and the preamble after it. A text without
// a whole block, or a block without ">", gives an empty tag and preamble.
struct TPreamble {
    std::u16string Tag;
    std::u16string Text;
};
TPreamble ParsePreamble(const std::u16string& eventText);
// Whether a tag may name a picture file under "Building\": not empty and
// free of path separators, "..", ":" and wildcards. Scenario text names the
// file, so a tag that could leave the folder or match another file names
// none.
bool IsPreambleTagFileName(const std::u16string& tag);
// The talk button's caption key for an event row: "sTalk" when the tag named
// a unit type, else "sEvent" for a non-empty tag without "beer", else
// "sListen".
const char* EncounterCaptionKey(const std::u16string& tag, bool namesUnit);
// The talk text of an army row: with a second text, talkWith with every
// "<MetArmy>" (any letter case) replaced by it; without one, talkWithLeader
// with the army's log name.
std::u16string ArmyTalkText(const std::u16string& secondText, const std::u16string& logName,
                            const std::u16string& talkWith, const std::u16string& talkWithLeader);
// The list's scroll offset for the shown rows and a bar position 0..1, and
// row k's offset inside the list.
int32_t EncounterScrollOffset(int32_t rows, double position);
inline int32_t EncounterRowOffset(int32_t row, int32_t scrollOffset)
{
    return row * EncounterRowPitch - scrollOffset;
}

// A row's talk: the event screen starts `event` directly (the shown event
// and the talk selection -event, no continuation) with `army` as the
// partner (0 for a building event), and is asked to open it.
void StartEncounterTalk(int32_t event, int32_t army);
