/*
 * Keeps the two in-memory lists of saves in step with the files in SavesFolder, and turns requests
 * to save, load or delete into work for the writer, the loading window and the disk. Saving runs
 * from SaveGame through CreateSaveEntry to WriteSavedGame, which may finish after the entry is
 * listed. SavePendingWrite therefore remembers the accepted write until DropFailedSaveEntry has
 * seen its outcome. Failures are kept in a flag that a screen takes once. The scan goes the other
 * way, building entries from file heads. Whenever an entry is erased or the order changes, its
 * rows are freed or renumbered along with it.
 */
#include "screens/map/saves/Duskmarch_SavedGames.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "engine/QX9_System.h"
#include "engine/files/QX9_System_Ini.h"
#include "model/Support.h"
#include "model/save/BetaLog.h"
#include "model/save/SavedGame.h"
#include "model/save/SaveNames.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/world/World_Clock.h"
#include "model/world/World_Tables.h"
#include "platform/os/OS.h"
#include "render/gui/QX9_GUI.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/map/Duskmarch_Map.h"
#include "screens/map/Duskmarch_MapHooks.h"
#include "screens/kit/Duskmarch_SharedTables.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/map/saves/Duskmarch_SaveLoad.h"
#include "screens/map/saves/Duskmarch_SaveLoadState.h"
#include "screens/map/Duskmarch_MapState.h"

TSaveLoadState SaveLoadState;


namespace {

// The entry whose file the writer is writing: its list and file name, and
// whether it is new (a failed write drops only a new entry's row).
struct TSavePendingWrite {
    // Null means no write is waiting for its outcome; it points at one of the two lists in
    // SaveLoadState, which outlive any write.
    TSavedGameArr* List = nullptr;
    // The entry is found again by file name and not by index, because deleting or sorting can move
    // it while the write is under way.
    std::string FileName;
    bool NewEntry = false;
};
TSavePendingWrite SavePendingWrite;
// A save the screens asked for failed and no screen has said so yet.
bool SaveFailureUntold = false;
// The load asked for last left the running game's map.
bool LoadLeftMap = false;

// Folds the letters A to Z only, so bytes of other characters, such as UTF-8 sequences, pass
// through unchanged whatever the locale.
std::string SaveLowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Fills the calendar fields from FileTime, so FileTime has to be set first; call it again after
// changing the stamp or the two disagree.
void SetSaveBrokenDown(TSavedGameEntry& entry)
{
    DecodeDateTimeMs(entry.FileTime, entry.Year, entry.Month, entry.Day, entry.Hour, entry.Minute, entry.Second,
                     entry.Millisecond);
}

bool SaveUserOwns(const std::string& fileName, const std::string& user)
{
    return fileName.compare(0, user.size(), user) == 0;
}


} // namespace

// The name is exact to the minute only, so two saves within one minute get the same display name;
// SaveFileNameFor keeps their files apart with "[i]".
std::u16string SaveDisplayName()
{
    const TOSLocalTime t = OS_GetLocalTime();
    return DatedSaveName(CurrentUserName, t.Year, t.Month, t.Day, t.Hour, t.Minute);
}

std::u16string AutosaveName(int32_t n)
{
    // This is the two-argument overload, which takes the user's name, and not a call to itself.
    return AutosaveName(CurrentUserName, n);
}

// The minutes are worked out in 64 bits and pinned to the int32_t range, so an extreme clock gives
// the nearest limit instead of wrapping round.
int32_t SaveGameMinutes(int64_t clock, int32_t startDate)
{
    return static_cast<int32_t>(std::clamp<int64_t>(GameMinutesOf(clock, startDate), INT32_MIN, INT32_MAX));
}

std::string SaveFileNameFor(const std::u16string& displayName, const std::string& extension,
                            const std::string& reusable)
{
    std::u16string base = displayName;
    const std::u16string wideExtension = OS_MultiByteToWide(0, extension);
    if (!wideExtension.empty() && base.find(wideExtension) != std::u16string::npos)
        base.resize(base.size() - std::min(base.size(), wideExtension.size()));
    for (char16_t& c : base) {
        if (c == u':')
            c = u'-';
        else if (c < 32 || c == u'"' || c == u'\'' || c == u'/' || c == u'\\' || c == u'|')
            c = u'_';
    }
    // A name cut where a blank stood (the 58 characters, a full name edit)
    // would end the file's name in a blank.
    while (!base.empty() && base.back() == u' ')
        base.pop_back();
    // A name can be used up by the steps above: ".sav" loses its extension and leaves nothing, so
    // the file becomes "_" plus the extension.
    if (base.empty())
        base = u"_";
    const std::string fileBase = SaveFileNameText(base);
    std::string name = fileBase + extension;
    // The plain name is tried first, then [1], [2] and so on. If "Ann 12-30.sav" exists, "Ann
    // 12:30" gets "Ann 12-30[1].sav", provided SaveFileNameText leaves that text as it is. A match
    // with `reusable` ends the search before the disk is asked, which lets a rotated autosave
    // overwrite its own file.
    for (int32_t i = 1; name != reusable && FileExistsMask(SavesFolder + name); i++)
        name = fileBase + "[" + std::to_string(i) + "]" + extension;
    return name;
}

std::u16string SaveListedName(const std::string& fileName)
{
    // Without a dot, rfind gives npos and substr then keeps the whole name.
    const size_t dot = fileName.rfind('.');
    return SaveFileNameShown(fileName.substr(0, dot));
}

std::u16string LocalizedPlaceholderSaveName()
{
    return InterfaceTexts().Or("NewSaveName", PlaceholderSaveName);
}

bool IsPlaceholderSaveName(const std::u16string& name)
{
    return name == PlaceholderSaveName || name == LocalizedPlaceholderSaveName();
}

// The entry is put together in a local and moved into the list only once the writer has accepted
// the save. Every early return therefore leaves list[index] and its row as they were, and SaveGame
// can simply take back the slot it appended. True means accepted; the file may still fail later,
// which DropFailedSaveEntry handles.
bool CreateSaveEntry(const std::u16string& displayName, TSavedGameArr& list, int32_t index,
                     const std::string& extension, const std::string& reusable)
{
    if (index < 0 || index >= static_cast<int32_t>(list.size()))
        return false;
    TSavedGameEntry fresh;
    fresh.FileName = SaveFileNameFor(displayName, extension, reusable);
    const TOSLocalTime now = OS_GetLocalTime();
    fresh.FileTime = EncodeDateTimeMs(now.Year, now.Month, now.Day, now.Hour, now.Minute, now.Second, now.Millisecond);
    SetSaveBrokenDown(fresh);
    fresh.DisplayName = displayName;
    // FindLatestSave compares this with MapStory.Name, so both have to come from the same source.
    fresh.ScenarioName = MapStory.Name;
    if (!GameArmies.empty()) {
        fresh.Gold = GameArmies[0].Gold;
        fresh.Personages = GameArmies[0].PersonageCount;
    }
    fresh.HeaderValue = 0;
    fresh.GameMinutes = SaveGameMinutes(GameClock, GameStartDate);
    fresh.StartSaveName = StartSaveName;
    // The save stores the name it is listed under: the list shows it the
    // same after the next start.
    if (!WriteSavedGame(fresh.DisplayName, SavesFolder + fresh.FileName, HeroName, nullptr, nullptr, GameSpeed))
        return false;
    TSavedGameEntry& entry = list[static_cast<size_t>(index)];
    // The old row has to go before the move, which overwrites the pointers to it with the null
    // ones of the fresh entry.
    FreeSaveRow(entry);
    entry = std::move(fresh);
    BuildSaveRow(entry, index);
    // SaveCounter is the save window's to raise: quicksaves, autosaves and
    // the menu's placeholder must not keep a new game's start save.
    return true;
}

bool SaveGame(const std::u16string& displayName, bool own, int32_t slot)
{
    if (displayName.empty())
        return false;
    std::u16string name = displayName.substr(0, SaveDisplayNameLimit);
    // A name cut where a blank stood does not end in it.
    while (!name.empty() && name.back() == u' ')
        name.pop_back();
    if (name.empty())
        return false;
    // A save asked for while the last one is still written waits for it:
    // the writer would drop it.
    WaitForSaveWriter();
    // SavePendingWrite holds one write, so the outcome of the previous one has to be settled
    // before it is replaced below.
    DropFailedSaveEntry();
    OS_CreateDirectoryTree(SavesFolder);
    TSavedGameArr& list = own ? SaveLoadState.PrivateSaves : SaveLoadState.AutoSaves;
    // Only autosaves can replace an entry: for own saves the slot is ignored, and a slot outside
    // the list, such as -1, appends.
    const bool reuse = !own && slot >= 0 && slot < static_cast<int32_t>(list.size());
    std::string reusable;
    int32_t index = slot;
    if (reuse) {
        reusable = list[static_cast<size_t>(slot)].FileName;
    } else {
        list.emplace_back();
        index = static_cast<int32_t>(list.size()) - 1;
    }
    if (!CreateSaveEntry(name, list, index, SaveExtension, reusable)) {
        // The appended entry never got a row, since CreateSaveEntry failed before building one, so
        // it needs no FreeSaveRow.
        if (!reuse)
            list.pop_back();
        // The writer could not start; one refused while busy stays silent.
        if (SaveLastFailed.load())
            SaveFailureUntold = true;
        return false;
    }
    // The file name is read back from the entry because CreateSaveEntry chose it, possibly with an
    // "[i]".
    SavePendingWrite = {&list, list[static_cast<size_t>(index)].FileName, !reuse};
    // A write already done (test runs) answers for itself.
    if (SaveWriterSynchronous) {
        DropFailedSaveEntry();
        return !SaveLastFailed.load();
    }
    return true;
}

// The return value says whether a list lost an entry, not whether the write failed: a failed
// overwrite returns false and shows only through TakeSaveFailure. While CloseSaveWriter returns
// false the record stays, so a later call looks again.
bool DropFailedSaveEntry()
{
    if (SavePendingWrite.List == nullptr || !CloseSaveWriter())
        return false;
    const TSavePendingWrite write = SavePendingWrite;
    // Cleared before the outcome is looked at, so one write is handled once, whether it succeeded
    // or not.
    SavePendingWrite = {};
    if (!SaveLastFailed.load())
        return false;
    std::fprintf(stderr, "Saved games: \"%s\" could not be written\n", write.FileName.c_str());
    SaveFailureUntold = true;
    if (!write.NewEntry)
        return false;
    TSavedGameArr& list = *write.List;
    for (size_t i = 0; i < list.size(); i++)
        if (list[i].FileName == write.FileName) {
            FreeSaveRow(list[i]);
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            // The entries after the gap moved down by one, so their rows need new numbers before
            // they are laid out.
            RenumberSaveRows(list);
            LayoutSaveRows();
            return true;
        }
    return false;
}

bool TakeSaveFailure()
{
    // Reads and clears in one step. It is a flag and not a count, so several failures before a
    // take are reported as one.
    return std::exchange(SaveFailureUntold, false);
}

// Any row the entry had is freed and none is built here; the caller does that, as
// AddSaveFileToList shows. An unreadable file still gives a listed entry, with FileTime and Month
// left at 0, so SaveDateLine yields no date for it.
void ReadSavedGameEntry(const std::string& fileName, TSavedGameEntry& entry)
{
    const std::string path = SavesFolder + fileName;
    TSaveFileSummary summary;
    FreeSaveRow(entry);
    entry = TSavedGameEntry{};
    entry.FileName = fileName;
    if (IsSavedGameScenarioPresent(path) && ReadSaveFileSummary(path, summary)) {
        int32_t size = 0;
        int64_t stamp = 0;
        if (GetFileInfo(path, size, stamp))
            entry.FileTime = stamp;
        SetSaveBrokenDown(entry);
        // Saves store the name they are listed under (those of earlier
        // versions their file's, with its extension); an overwritten one none.
        entry.DisplayName = SaveNameText(summary.Head.SaveName);
        const std::u16string extension = OS_MultiByteToWide(0, SaveExtension);
        // The ending is compared without regard to case, so "Ann.SAV" is shown as "Ann". The size
        // test is strict: a name that is nothing but the extension stays whole.
        if (entry.DisplayName.size() > extension.size() &&
            SaveLowerAscii(OS_WideToMultiByte(0, entry.DisplayName.substr(entry.DisplayName.size() - extension.size()))) ==
                SaveExtension)
            entry.DisplayName.resize(entry.DisplayName.size() - extension.size());
        if (entry.DisplayName.empty())
            entry.DisplayName = SaveListedName(fileName);
        entry.StartSaveName = summary.Head.StartSaveName.Str();
        entry.ScenarioName = OS_AnsiToWide(summary.ScenarioName);
        entry.Gold = summary.Head.Gold;
        entry.HeaderValue = summary.Head.Reserved28;
        entry.Personages = summary.Head.PersonageCount;
        entry.GameMinutes = SaveGameMinutes(summary.Head.GameClock, summary.Head.GameStartDate);
    } else {
        entry.DisplayName = SaveFileNameShown(fileName);
        if (const TTextSection texts = InterfaceTexts())
            entry.ScenarioName = texts("FileCorrupt");
        else
            entry.ScenarioName = u"FileCorrupt";
        entry.Gold = entry.HeaderValue = entry.Personages = -1;
        entry.GameMinutes = SaveGameMinutes(0, 0);
    }
}

bool AddSaveFileToList(const std::string& fileName)
{
    const std::string lower = SaveLowerAscii(fileName);
    if (lower.find(".sav") == std::string::npos || !FileExistsMask(SavesFolder + fileName))
        return false;
    TSavedGameArr& list = IsAutosaveFileName(fileName) ? SaveLoadState.AutoSaves : SaveLoadState.PrivateSaves;
    // The entry is appended first and filled in place, and its row is built last because it shows
    // the values read. Neither sorting nor layout happens here; ScanSavedGames lays out once after
    // its loop.
    list.emplace_back();
    const int32_t index = static_cast<int32_t>(list.size()) - 1;
    ReadSavedGameEntry(fileName, list.back());
    BuildSaveRow(list.back(), index);
    return true;
}

void Autosave()
{
    // The option as the settings read it: off unless the file says on.
    if (AutoSave == 0)
        return;
    // Counts only the current user's autosaves and finds the one with the smallest FileTime; on
    // equal times the earlier entry in the list stays chosen.
    int32_t count = 0, oldest = -1;
    for (size_t i = 0; i < SaveLoadState.AutoSaves.size(); i++) {
        if (!SaveUserOwns(SaveLoadState.AutoSaves[i].FileName, CurrentUserName))
            continue;
        count++;
        if (oldest < 0 || SaveLoadState.AutoSaves[i].FileTime < SaveLoadState.AutoSaves[static_cast<size_t>(oldest)].FileTime)
            oldest = static_cast<int32_t>(i);
    }
    if (count >= AutosavesPerUser) {
        // With 12 autosaves the oldest one's slot and listed name are passed on, so the count
        // stays at 12 and the file name is kept.
        SaveGame(SaveListedName(SaveLoadState.AutoSaves[static_cast<size_t>(oldest)].FileName), false, oldest);
    } else {
        int32_t n = 1;
        // Numbers are tested against the files on disk, so gaps are filled: with 1, 2 and 4
        // present, the new autosave is number 3.
        while (FileExistsMask(SavesFolder + SaveFileNameText(AutosaveName(n)) + SaveExtension))
            n++;
        SaveGame(AutosaveName(n), false, -1);
    }
    LayoutSaveRows();
}

bool SaveWriterBusy()
{
    return SaveWriterState.load(std::memory_order_acquire) != 0;
}

bool TakeMapSaveFailure()
{
    // Has to come first: a write that failed on the writer's thread sets the flag only when
    // DropFailedSaveEntry looks at the outcome.
    DropFailedSaveEntry();
    return TakeSaveFailure();
}

bool Quicksave()
{
    // A refused save leaves the counter alone and its number is tried again: at 7, a refusal means
    // the next attempt is 8 once more. A write that fails after being accepted does not lower it.
    const int32_t next = SaveLoadState.QuicksaveCounter + 1;
    if (!SaveGame(TIniFile::BytesToWide(QuicksaveName(CurrentUserName, next)), true, -1))
        return false;
    SaveLoadState.QuicksaveCounter = next;
    return true;
}

std::vector<std::string> PrivateSaveNames()
{
    std::vector<std::string> names;
    for (const TSavedGameEntry& entry : SaveLoadState.PrivateSaves)
        names.push_back(OS_WideToMultiByte(CP_UTF8, entry.DisplayName));
    return names;
}

std::string FindLatestSave()
{
    // The folder is the user's own: every save in it is the user's, whatever
    // name the player typed for it.
    const std::u16string scenario = LoadedScenarioName.empty() ? std::u16string() : MapStory.Name;
    // Walks from the back and takes the first match without comparing times, so it relies on the
    // lists being ordered oldest first, as SortSaveList leaves them. With no scenario loaded, any
    // entry matches.
    auto latest = [&](const TSavedGameArr& list) -> const TSavedGameEntry* {
        for (size_t i = list.size(); i-- > 0;)
            if (scenario.empty() || list[i].ScenarioName == scenario)
                return &list[i];
        return nullptr;
    };
    const TSavedGameEntry* own = latest(SaveLoadState.PrivateSaves);
    const TSavedGameEntry* automatic = latest(SaveLoadState.AutoSaves);
    if (own != nullptr && automatic != nullptr)
        return own->FileTime > automatic->FileTime ? own->FileName : automatic->FileName;
    if (own != nullptr)
        return own->FileName;
    return automatic != nullptr ? automatic->FileName : std::string();
}

// Only records the request and switches windows; the save is not opened or checked here.
void LoadGame(const std::string& fileName)
{
    PendingSave = fileName;
    // Asked before the close is posted below, while the window's state still tells whether a map
    // was showing.
    LoadLeftMap = GUI_WindowShown(MapState.Window);
    if (LoadLeftMap) {
        SetMapFrozen(true);
        MapState.Click.Pending = TMapClickPending::None;
        MapState.Window->PostState(GUI_STATE_CLOSE);
    }
    TGUI_Window* menu = MainMenu_Window;
    if (GUI_WindowShown(menu))
        menu->PostState(GUI_STATE_CLOSE);
    OpenScreenWindow(ScenarioLoading_Window, "ScenarioLoading_Window");
}

bool TakeLoadLeftMap()
{
    return std::exchange(LoadLeftMap, false);
}

void DeleteSaveEntry(TSavedGameArr& list, int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(list.size()))
        return;
    TSavedGameEntry& entry = list[static_cast<size_t>(index)];
    const std::string path = SavesFolder + entry.FileName;
    // With an empty file name the path would be SavesFolder itself, so such an entry loses only
    // its row and its place in the list.
    if (!entry.FileName.empty() && FileExistsMask(path))
        OS_DeleteFile(path);
    FreeSaveRow(entry);
    list.erase(list.begin() + index);
    // Rows are renumbered but not laid out, which is left to the caller. An index held across the
    // call, such as SelectedSave, may mean another entry afterwards.
    RenumberSaveRows(list);
}

void ClearSavedGames()
{
    for (TSavedGameArr* list : {&SaveLoadState.PrivateSaves, &SaveLoadState.AutoSaves}) {
        for (TSavedGameEntry& entry : *list)
            FreeSaveRow(entry);
        list->clear();
    }
    // Forgetting the pending write keeps a late outcome from being matched against entries listed
    // anew under the same file name.
    SavePendingWrite = {};
    SaveFailureUntold = false;
}

void ScanSavedGames()
{
    ClearSavedGames();
    TStringArray names;
    ListFiles(SavesFolder + "*.sav", names, false);
    for (const std::string& name : names)
        AddSaveFileToList(name);
    LayoutSaveRows();
    // Has to follow the loop, since the highest quicksave number is taken from the display names
    // just listed. Entries stay in listing order; ordering by time is SortSaveList's work.
    SaveLoadState.QuicksaveCounter = FindQuicksaves(PrivateSaveNames(), CurrentUserName).Highest;
}

void SortSaveList(TSavedGameArr& list)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const TSavedGameEntry& a, const TSavedGameEntry& b) { return a.FileTime < b.FileTime; });
    // Sorting carries each row pointer along with its entry, but the rows still hold their old
    // numbers until this call.
    RenumberSaveRows(list);
}
