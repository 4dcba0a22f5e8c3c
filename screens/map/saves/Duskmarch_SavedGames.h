// Duskmarch_SavedGames: the two lists of saved games of the per-user folder
// (the player's own saves and the autosaves), the names of new saves and of
// their files, writing a save through the saved-game writer, the autosave
// rotation, the newest save to continue, and the request to load a save.
//
// The save/load window shows the lists (each entry's row); the map screen
// calls Autosave and Quicksave, the menus LoadGame and FindLatestSave.
//
// Threads: main thread only (the lists are built on the start-up loader
// thread before the main thread uses them). The file itself is written on
// the saved-game writer's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/save/SaveNames.h"

class TGUI_Button;
class TGUI_Label;

// One saved game as listed. The row and its three texts belong to the
// entry; the save/load window builds and frees them.
struct TSavedGameEntry {
    std::string FileName; // inside SavesFolder, with ".sav"
    int64_t FileTime = 0; // engine date stamp: local time when written, else the file's write time
    std::u16string ScenarioName;
    std::u16string DisplayName;
    TGUI_Button* Row = nullptr;
    int32_t Millisecond = 0, Second = 0, Minute = 0, Hour = 0, Day = 0, Month = 0, Year = 0;
    int32_t Gold = 0;        // -1 for an unreadable file
    int32_t HeaderValue = 0; // 0 for a new save; -1 for an unreadable file
    int32_t Personages = 0;  // -1 for an unreadable file
    int32_t GameMinutes = 0;
    std::string StartSaveName; // the start save of its game (restart), from its head
    TGUI_Label* NameSprite = nullptr;
    TGUI_Label* ScenarioSprite = nullptr;
    TGUI_Label* InfoSprite = nullptr;
};
using TSavedGameArr = std::vector<TSavedGameEntry>;

// SaveCounter lives in the play services (Duskmarch_PlayServices.h).

constexpr int32_t SaveDisplayNameLimit = 58;
constexpr int32_t AutosavesPerUser = 12;
constexpr char SaveExtension[] = ".sav";
constexpr char16_t PlaceholderSaveName[] = u"New Save";
// The placeholder row's name in the language played (key "NewSaveName"), the
// English one without texts.
std::u16string LocalizedPlaceholderSaveName();
// The placeholder's name in English or in the language played: a name left
// as either is no name the player chose.
bool IsPlaceholderSaveName(const std::u16string& name);

// The names of the current user's saves (the rule of SaveNames.h):
// "<user> (yyyy-mm-dd hh-mm)" at local now, and "<user> nnn (autosave)".
std::u16string SaveDisplayName();
std::u16string AutosaveName(int32_t n);

// Game minutes from day 0 of a game clock (minutes x 10000 since the start
// day's midnight) and a start date (day x 1440 + minute): the minute the map
// shows.
int32_t SaveGameMinutes(int64_t clock, int32_t startDate);

// The file name for a display name: the extension cut where the name holds
// it, ":" to "-", control characters and " ' / \ | to "_", then "[i]" before
// the extension while a file of that name is in SavesFolder; blanks at the
// end are dropped. The name `reusable` counts as free (a rotated autosave
// keeps its file name).
std::string SaveFileNameFor(const std::u16string& displayName, const std::string& extension,
                            const std::string& reusable = std::string());

// A save's file name without its extension: the name of a save that stores
// none, and the name a rotated autosave keeps.
std::u16string SaveListedName(const std::string& fileName);

// Writes the running game. Names are cut to 58 characters and lose the
// blanks at their end; empty names are ignored. Own saves are appended to
// SaveLoadState.PrivateSaves; autosaves to SaveLoadState.AutoSaves with slot -1, else they replace that
// slot's entry and file. The writer is
// waited for first; nothing is listed, deleted or counted unless the write
// was accepted. True when it was (with SaveWriterSynchronous: when the save
// was written).
bool SaveGame(const std::u16string& displayName, bool own, int32_t slot);
// Fills list[index] for a new save, writes the game and builds the row.
// False (the entry untouched) when the writer refuses the save.
bool CreateSaveEntry(const std::u16string& displayName, TSavedGameArr& list, int32_t index,
                     const std::string& extension, const std::string& reusable = std::string());
// A "*.sav" file of SavesFolder into its list ("(autosave)" in any case goes
// to AutoSaves). False for other names or a missing file.
bool AddSaveFileToList(const std::string& fileName);
// An entry from a file: the head's values when its scenario is present, else
// "FileCorrupt" with -1 values; then its row.
void ReadSavedGameEntry(const std::string& fileName, TSavedGameEntry& entry);
// The map screen's autosave (nothing when the option is off): the user's
// 13th replaces the user's oldest under its file name.
void Autosave();
// Whether the saved-game writer is still packing or writing a save.
bool SaveWriterBusy();
// The quicksave, F5's and the only one: the user's next "<user> nnn
// (quicksave)" (QuicksaveName); the counter is raised only when the save
// started. False when it could not.
bool Quicksave();
// The own saves' display names in UTF-8, as listed (oldest first).
std::vector<std::string> PrivateSaveNames();
// The newest own save or autosave of the user's folder (of the loaded
// scenario when one is loaded), whatever its name; ties go to the autosave.
// Empty when none.
std::string FindLatestSave();
// Asks the loading window to load a save of SavesFolder.
void LoadGame(const std::string& fileName);
// Whether the load asked for last left the map of a running game, which a
// refused load goes back to; taken once, by the load's hand-over.
bool TakeLoadLeftMap();
// Deletes an entry's file (when it exists), row and texts, and closes the gap.
void DeleteSaveEntry(TSavedGameArr& list, int32_t index);

// Empties both lists (freeing rows), then lists every "*.sav" of
// SavesFolder in listing order and computes SaveLoadState.QuicksaveCounter.
void ScanSavedGames();
void ClearSavedGames();
// By FileTime, oldest first; equal times keep their order.
void SortSaveList(TSavedGameArr& list);

// The writer's last save failed: the entry it was writing for is dropped
// from its list (its file, if any, is the previous one, whole) and a notice
// is logged. Called after the writer is idle; true when an entry was dropped.
bool DropFailedSaveEntry();
// True once for every save that SaveGame could not start or that
// DropFailedSaveEntry found failed: the screen that takes it tells the player.
bool TakeSaveFailure();
// Both for the map's frame: true once for a save it asked for that failed.
bool TakeMapSaveFailure();
