// SaveNames: the one rule of the names of saved games and of their files.
//
// Every name the game gives a save begins with the user's name. That name
// comes from the system, in UTF-8 (never in the game's code page), and is
// read here only, into the wide text names are made of. The markers that
// tell a quicksave and an autosave are written here only; the saves, the
// save window and the telemetry log all ask this rule.
//
// File names on disk are UTF-8: a save's file is named from its wide display
// name, and a listed file's name is read back as UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The words that end a quicksave's and an autosave's name, after a blank
// and the number. The autosave's also sorts a listed file into the autosaves
// (in any letter case).
inline constexpr char QuicksaveMarker[] = "(quicksave)";
inline constexpr char AutosaveMarker[] = "(autosave)";
// The bytes a quicksave's name may take (it is cut inside the user's name).
inline constexpr size_t SaveNameLimit = 58;

// The user's name (the system's, UTF-8) as the first words of save names.
std::u16string SaveUserPrefix(const std::string& userName);
// The user's name as the start-up keeps it for the telemetry log's save
// kinds (SaveKindOf); empty until then.
extern std::u16string SaveUserName;
void SetSaveUserName(const std::string& userName);

// UTF-8 text cut to at most `bytes` bytes, never inside a character.
std::string CutUtf8(const std::string& text, size_t bytes);

// "<user> nnn (quicksave)" in UTF-8, the user's name cut between letters so
// that the whole fits SaveNameLimit bytes. F5's saves have always been named
// so: the quicksave counter is found again from these names.
std::string QuicksaveName(const std::string& userName, int32_t counter);
// "<user> nnn (autosave)".
std::u16string AutosaveName(const std::string& userName, int32_t n);
// "<user> (yyyy-mm-dd hh-mm)".
std::u16string DatedSaveName(const std::string& userName, int32_t year, int32_t month, int32_t day, int32_t hour,
                             int32_t minute);

// The one lookup of a user's quicksaves among display names (UTF-8, oldest
// first): a name counts when the rule gives it for its number. Newest: the
// index of the last one in the list (-1 none), which F8 loads; Highest: the
// highest number (0 none), which the next quicksave follows.
struct TQuicksaves {
    int32_t Newest = -1;
    int32_t Highest = 0;
};
TQuicksaves FindQuicksaves(const std::vector<std::string>& displayNames, const std::string& userName);

// What a save's name tells of it, tested in this order: a quicksave, an
// autosave, a name that holds the user's name, another name.
enum TSaveKind : uint8_t { SaveKindQuick = 0, SaveKindAuto = 1, SaveKindUser = 2, SaveKindOther = 3 };
TSaveKind SaveKindOf(const std::u16string& saveName, const std::u16string& userPrefix);
// Whether a listed file (its UTF-8 name) is an autosave: its name holds the
// autosave marker in any letter case.
bool IsAutosaveFileName(const std::string& fileName);

// A save's file name, UTF-8, from the wide name it is made of.
std::string SaveFileNameText(const std::u16string& name);
// A listed file's name (UTF-8) as wide text.
std::u16string SaveFileNameShown(const std::string& fileName);
