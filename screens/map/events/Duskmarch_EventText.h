// Story event texts: the author's mark-up filtered for the current hero
// (variants per hero kind, the hero's name, music and sound cues) and split
// into dialogue pages, each with a speaker. The event window lays the pages
// out and shows the speakers' models beside the text. What only the map's
// own files use is in Duskmarch_EventText_Private.h.
//
// Texts are UTF-16; every count and position below counts UTF-16 units.
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The filter for the game's hero (HeroKind, HeroName); starts the cues:
// the music unless a picture track (60..68) plays, the sound once.
void FilterEventText(const std::u16string& text, std::u16string& result);

// The unit type a "<p=key>" names: the types from the last Units.Ini one down
// to the last scenario personage, compared lower-cased by name; 0 none.
int32_t FindSpeakerUnitType(const std::u16string& lowerKey);
