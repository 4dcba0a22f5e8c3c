// Writing saved games: the container is built on the caller's thread from
// the world as it is, and a background thread writes it to the file.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "model/save/BetaLog.h"
#include "model/save/SavedGame.h"
#include "model/save/SaveNames.h"
#include "model/save/SavedGame_Route.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/SceneHooks.h"
#include "model/Support.h"
#include "platform/os/OS.h"

// Turns the running game into a named-section container and writes it to disk, one save at a time.
// The public save calls all end in StartSaveWriter, which claims the shared writer, has
// BuildSavedGame copy the world tables into its container, and then packs the file on a thread or
// within the call. SaveWriterState guards that writer, so its container and file name may change
// only after a successful claim. A background save stays claimed after its file is written until
// CloseSaveWriter joins the thread, so someone has to call that, directly or through
// WaitForSaveWriter, before the next save can start.
std::u16string HeroName;
float GameSpeed = 1.0f;
std::string StartSaveName;
std::string ScenarioFolder;
std::vector<tTutorialsList> TutorialsList;
// 0 is idle, 1 is building or writing, 3 is written but not yet joined, 2 is being joined. A
// background save goes 0, 1, 3, 2, 0; a synchronous one skips 2.
std::atomic<int32_t> SaveWriterState{0};
// Holds the outcome of the last save that got past the claim: true when the container could not be
// saved or the thread could not be started. The starting calls' return value does not report a
// failed file write.
std::atomic<bool> SaveLastFailed{false};

// BuildSavedGame writes its sections in this order but spells most names out itself, so a renamed
// or added section has to change in both places. The two images and the tutorial data can be
// absent from a save.
const char* const SaveSectionNames[SaveSectionCount] = {
    "GameHead",      "GameScenario",      "GameScenarioFolder", "GameBuilding",  "GameArmy",
    "GameArmyUnits", "GameArmyMove",      "GameArmyTarget",     "GameDiplomacy", "GameArmyItems",
    "GameGarrison",  "GameGarrisonUnits", "GameGarrisonItems",  "GameEvent",     "GameVariables",
    "GamePoint",     SaveRouteSection,    "ImageScreen",        "ImageMap",      "TutorialsData",
    "StatData"};

// WriteUnits passes several armies as one run of personages starting at slot 1 of the first.
// Padding or an extra field in TArmyUnits would shift every personage after it.
static_assert(sizeof(TArmyUnits) == ArmySlotCount * sizeof(TPersonage),
              "an army's slots are stored as records in a row");

namespace {

// The writer's thread and what it writes: owned by the writer from the
// moment the state leaves 0 until it is 0 again.
struct TSaveWriter {
    std::thread Thread;
    TDatFile Container;
    std::string FileName;
    // Set once Thread holds the running thread: until then the thread may not
    // report itself finished, or a frame hook closing the writer would join
    // a thread object the launcher has not filled in yet.
    std::atomic<bool> Published{false};
    // Runs at program exit, since Writer() holds the object as a function static. Destroying a
    // std::thread that is still joinable would terminate the program.
    ~TSaveWriter()
    {
        // A program that ends while a save is written lets it finish.
        if (Thread.joinable())
            Thread.join();
    }
};
TSaveWriter& Writer()
{
    static TSaveWriter writer;
    return writer;
}

void SavedGameWriterThread()
{
    TSaveWriter& writer = Writer();
    SaveWriterState.store(1, std::memory_order_release);
    const bool written = writer.Container.Save(SaveWriteMode, writer.FileName);
    writer.Container.Done();
    // Relaxed is enough here: the release store of state 3 below publishes the flag to whoever
    // reads that state with acquire.
    SaveLastFailed.store(!written, std::memory_order_relaxed);
    // Blocks only while Published is false, so a save that finishes very quickly waits here for
    // the launcher. A synchronous save sets the flag beforehand and passes straight through.
    writer.Published.wait(false, std::memory_order_acquire);
    SaveWriterState.store(3, std::memory_order_release);
}

template <class T> void WriteTable(TDatFile& save, const char* name, const T* records, size_t count)
{
    save.WriteRecords(name, records, static_cast<int32_t>(count), static_cast<int32_t>(sizeof(T)));
}

// Entries first..first + count - 1 of a table, zero records where the table
// is shorter.
template <class T>
void WriteRange(TDatFile& save, const char* name, const std::vector<T>& table, size_t first, size_t count)
{
    // The test on first keeps the unsigned subtraction from wrapping. With a table of 3 entries,
    // first 1 and count 5, held is 2 and the loop below adds 3 zero records, so the section still
    // gets 5.
    const size_t held = first < table.size() ? std::min(count, table.size() - first) : 0;
    if (held > 0)
        WriteTable(save, name, table.data() + first, held);
    else
        WriteTable<T>(save, name, nullptr, 0);
    const T zero{};
    for (size_t i = held; i < count; ++i)
        WriteTable(save, name, &zero, 1);
}

// A square or rectangular table row by row, each row `width` cells.
template <class T>
void WriteRows(TDatFile& save, const char* name, const std::vector<T>& rows, size_t height, size_t width)
{
    // The sections are built up by repeated calls under one name, starting with this empty one.
    // Short or missing rows are filled with zeros, so cell (r, c) is element r * width + c: with
    // width 4, row 2 starts at element 8.
    WriteTable<typename T::value_type>(save, name, nullptr, 0);
    for (size_t r = 0; r < height; ++r) {
        static const T none;
        WriteRange(save, name, r < rows.size() ? rows[r] : none, 0, width);
    }
}

// The personage slots of armies first..first + count - 1, one element a
// personage.
void WriteUnits(TDatFile& save, const char* name, size_t first, size_t count)
{
    const size_t held = first < ArmyUnits.size() ? std::min(count, ArmyUnits.size() - first) : 0;
    save.WriteRecords(name, held > 0 ? &ArmyUnits[first][1] : nullptr, static_cast<int32_t>(held * ArmySlotCount),
                      static_cast<int32_t>(sizeof(TPersonage)));
    // Cleared as raw bytes so that a padded army is all zeros, whatever defaults TArmyUnits gives
    // its fields.
    TArmyUnits empty;
    std::memset(static_cast<void*>(&empty), 0, sizeof empty);
    for (size_t i = held; i < count; ++i)
        save.WriteRecords(name, &empty[1], ArmySlotCount, static_cast<int32_t>(sizeof(TPersonage)));
}

// The carried items of armies first..last, entries 1..ItemCount of each.
void WriteItems(TDatFile& save, const char* name, size_t first, size_t last)
{
    WriteTable<int32_t>(save, name, nullptr, 0);
    // Armies without items add nothing, and no separators are written, so the lists can only be
    // split again with each army's ItemCount: counts 2, 0 and 3 give 5 entries, the last three
    // belonging to the third army. When last is below first, as with no garrisons, the loop does
    // not run.
    for (size_t a = first; a <= last && a < GameArmies.size() && a < ArmyItems.size(); ++a) {
        const int32_t count = GameArmies[a].ItemCount;
        if (count <= 0)
            continue;
        // A list shorter than its count is padded with zeros: the load then
        // finds exactly ItemCount entries.
        WriteRange(save, name, ArmyItems[a], 1, static_cast<size_t>(count));
    }
}

void WritePicture(TDatFile& save, const char* name, const TSavePicture* picture)
{
    // A picture that is missing or unusable is left out without failing the save. Below 8 bits per
    // pixel the byte count would come out as 0.
    if (picture == nullptr || picture->Pixels == nullptr || picture->Width <= 0 || picture->Height <= 0 ||
        picture->BitsPerPixel < 8)
        return;
    // Rows are taken to be packed without padding, and the product is formed in 64 bits so it can
    // be checked against the 32-bit record size. 1920 x 1080 at 32 bits gives 8294400 bytes,
    // stored as one element.
    const uint64_t bytes = uint64_t(picture->Width) * uint64_t(picture->Height) * uint64_t(picture->BitsPerPixel / 8);
    if (bytes > INT32_MAX)
        return;
    save.WriteRecords(name, picture->Pixels, 1, static_cast<int32_t>(bytes));
}

// Each record gets the uid of its scenario record, so a later load can match
// them to the scenario.
void StampRecords()
{
    // Records are paired by number, from 1, and the marks go into the live tables, not into a
    // copy. Those past the scenario's own count keep the mark they had; so do the garrisons, which
    // lie after the armies in GameArmies.
    for (int32_t b = 1;
         b <= std::min(BuildingCount, MapBuildings.Count) && static_cast<size_t>(b) < GameBuildings.size(); ++b)
        GameBuildings[static_cast<size_t>(b)].SaveMark = MapBuildings[b].Uid;
    for (int32_t a = 1; a <= std::min(ArmyCount, MapArmies.Count) && static_cast<size_t>(a) < GameArmies.size(); ++a)
        GameArmies[static_cast<size_t>(a)].SaveMark = MapArmies[a].Uid;
    for (int32_t e = 1; e <= StoryEventCount && static_cast<size_t>(e) < GameEvents.size() &&
                        static_cast<size_t>(e) < StoryEvents.size();
         ++e)
        GameEvents[static_cast<size_t>(e)].EventUid = StoryEvents[static_cast<size_t>(e)].Uid;
}

TSaveHead MakeHead(const std::u16string& saveName, const std::u16string& heroName, float speed)
{
    TSaveHead head;
    // The record is written to the file byte for byte, so the gaps between fields and anything not
    // set below must be zero, not leftover stack contents.
    std::memset(static_cast<void*>(&head), 0, sizeof head);
    head.Version = SaveVersion;
    head.SaveStamp = MapInit.SaveStamp;
    head.GameClock = GameClock;
    head.GameStartDate = GameStartDate;
    head.HeroKind = HeroKind;
    // Gold and personage count come from army 0; with no armies they stay 0.
    if (!GameArmies.empty()) {
        head.Gold = GameArmies[0].Gold;
        head.PersonageCount = GameArmies[0].PersonageCount;
    }
    SceneHooks().GetMapView(head.MapView);
    head.GameSpeed = speed;
    head.LastScenarioName.Assign(LastScenarioName);
    head.SaveName = MakeSaveName(saveName);
    head.HeroName = MakeSaveName(heroName);
    head.GameSeed = GameSeed;
    head.SaveMark = MapStory.SaveMark;
    head.DayBattleCount = DayBattleCount;
    head.StartSaveName.Assign(StartSaveName);
    head.GameDifficulty = GameDifficulty;
    std::memcpy(head.HourlyGoldSamples, HourlyGoldSamples, sizeof head.HourlyGoldSamples);
    head.PersonalizationEnabled = PersonalizationEnabled;
    return head;
}

} // namespace

// Text beyond SaveNameUnits units is cut off. Count carries the length, and a name that fills the
// record has no terminator.
TSaveName MakeSaveName(const std::u16string& text)
{
    TSaveName name;
    std::memset(static_cast<void*>(&name), 0, sizeof name);
    const size_t count = std::min<size_t>(text.size(), SaveNameUnits);
    std::copy_n(text.data(), count, name.Units);
    name.Count = static_cast<uint16_t>(count);
    return name;
}

std::u16string SaveNameText(const TSaveName& name)
{
    // Count may come from a file, so it is limited to the record's room before it sizes the copy;
    // a larger value would read past Units.
    const size_t count = std::min<size_t>(name.Count, SaveNameUnits);
    std::u16string text(count, u'\0');
    std::memcpy(text.data(), reinterpret_cast<const uint8_t*>(&name) + offsetof(TSaveName, Units), count * 2);
    return text;
}

void BuildSavedGame(TDatFile& save, const std::u16string& saveName, const std::u16string& heroName,
                    const TSavePicture* mapPicture, const TSavePicture* screenPicture, float speed)
{
    save.Done();
    save.Init();
    // Must come before the tables are written, or the saved records would carry the old marks.
    StampRecords();
    const TSaveHead head = MakeHead(saveName, heroName, speed);
    // Entry 0 counts as an army, hence the + 1, which also keeps armies - 1 below from wrapping.
    // With ArmyCount 5 and GarrisonCount 3, armies are entries 0..5 and garrisons 6..8 of the same
    // tables.
    const size_t armies = static_cast<size_t>(std::max(ArmyCount, 0)) + 1;
    const size_t buildings = static_cast<size_t>(std::max(BuildingCount, 0)) + 1;
    const size_t garrisons = static_cast<size_t>(std::max(GarrisonCount, 0));
    const size_t groups = size_t{MapStory.GroupCount} + 1;

    WriteTable(save, "GameHead", &head, 1);
    save.WriteLine("GameScenario", WideToGameAnsi(MapStory.Name));
    save.WriteLine("GameScenarioFolder", ScenarioFolder);
    WriteRange(save, "GameBuilding", GameBuildings, 0, buildings);
    WriteRange(save, "GameArmy", GameArmies, 0, armies);
    WriteUnits(save, "GameArmyUnits", 0, armies);
    WriteRows(save, "GameArmyMove", ArmyMoves, armies, armies);
    WriteRows(save, "GameArmyTarget", ArmyTargets, armies, buildings);
    WriteRows(save, "GameDiplomacy", Diplomacy, groups, groups);
    WriteItems(save, "GameArmyItems", 0, armies - 1);
    WriteRange(save, "GameGarrison", GameArmies, armies, garrisons);
    WriteUnits(save, "GameGarrisonUnits", armies, garrisons);
    WriteItems(save, "GameGarrisonItems", armies, armies + garrisons - 1);
    WriteRange(save, "GameEvent", GameEvents, 0, static_cast<size_t>(std::max(StoryEventCount, 0)) + 1);
    // The cast gives WriteRange a plain vector from which it can deduce the element type.
    WriteRange(save, "GameVariables", static_cast<const std::vector<int32_t>&>(ScenarioVariables), 0,
               static_cast<size_t>(std::max(ScenarioVariableCount, 0)) + 1);
    WriteRange(save, "GamePoint", PointStates, 0, static_cast<size_t>(std::max(PointCount, 0)) + 1);
    const std::vector<int32_t> routes = SaveArmyRoutes();
    WriteTable(save, SaveRouteSection, routes.data(), routes.size());
    WritePicture(save, "ImageScreen", screenPicture);
    WritePicture(save, "ImageMap", mapPicture);
    // One byte per tutorial, in list order, so the bytes mean something only against the same
    // TutorialsList.
    if (MapStory.Tutorial != 0 && !TutorialsList.empty()) {
        std::vector<uint8_t> done;
        for (const tTutorialsList& t : TutorialsList)
            done.push_back(t.Shown);
        save.WriteRecords("TutorialsData", done.data(), 1, static_cast<int32_t>(done.size()));
    }
    save.WriteRecords("StatData", BetaLog.Data.data(), 1,
                      static_cast<int32_t>(std::min<size_t>(BetaLog.Size, BetaLog.Data.size())));
}

// Chooses the mode for WriteSavedGame and WriteStartSave; WriteStartSaveInBackground ignores it.
bool SaveWriterSynchronous = false;

namespace {

// Returns false when another save holds the writer or the thread can't be started. True means the
// save was started, or in synchronous mode carried out; whether the file was written is in
// SaveLastFailed.
bool StartSaveWriter(const std::u16string& saveName, const std::string& fileName, const std::u16string& heroName,
                     const TSavePicture* mapPicture, const TSavePicture* screenPicture, float speed, bool synchronous)
{
    // The state leaves 0 here: a second save asked for meanwhile is dropped.
    int32_t idle = 0;
    if (!SaveWriterState.compare_exchange_strong(idle, 1, std::memory_order_acq_rel))
        return false;
    TSaveWriter& writer = Writer();
    writer.FileName = fileName;
    BuildSavedGame(writer.Container, saveName, heroName, mapPicture, screenPicture, speed);
    if (synchronous) {
        // Written before the call returns; the state goes back to 0 at once,
        // so a save right after this one is never refused.
        writer.Published.store(true, std::memory_order_release);
        SavedGameWriterThread();
        SaveWriterState.store(0, std::memory_order_release);
        return true;
    }
    // Reset before the thread exists, because the previous save left it true and the new thread
    // could then report itself finished too early.
    writer.Published.store(false, std::memory_order_relaxed);
    try {
        writer.Thread = std::thread(SavedGameWriterThread);
        writer.Published.store(true, std::memory_order_release);
        writer.Published.notify_one();
    } catch (const std::system_error&) {
        // No thread took over the container, so it is released here, and the state goes straight
        // back to 0 because there is nothing to join.
        writer.Container.Done();
        SaveLastFailed.store(true, std::memory_order_relaxed);
        SaveWriterState.store(0, std::memory_order_release);
        return false;
    }
    return true;
}

bool StartSaveWith(const std::string& name, bool synchronous)
{
    // Set before the save is built, because MakeHead copies StartSaveName into the head. The cut
    // name is also used for the file name.
    StartSaveName = CutUtf8(name, 64);
    OS_CreateDirectoryTree(SavesFolder);
    return StartSaveWriter(SaveFileNameShown(StartSaveName),
                           SavesFolder + StartSaveName + StartSaveExtension, HeroName, nullptr, nullptr, GameSpeed,
                           synchronous);
}

} // namespace

bool WriteSavedGame(const std::u16string& saveName, const std::string& fileName, const std::u16string& heroName,
                    const TSavePicture* mapPicture, const TSavePicture* screenPicture, float speed)
{
    return StartSaveWriter(saveName, fileName, heroName, mapPicture, screenPicture, speed, SaveWriterSynchronous);
}

bool WriteStartSave(const std::string& name)
{
    return StartSaveWith(name, SaveWriterSynchronous);
}

bool WriteStartSaveInBackground(const std::string& name)
{
    return StartSaveWith(name, false);
}

bool DropStartSave(const std::string& name)
{
    if (name.empty())
        return false;
    const std::string file = SavesFolder + name + StartSaveExtension;
    // Deleted while the writer still packs it, the file would come back.
    if (SaveWriterState.load(std::memory_order_acquire) != 0 && Writer().FileName == file)
        WaitForSaveWriter();
    return OS_DeleteFile(file);
}

int32_t RemoveStaleStartSaves(const std::vector<std::string>& kept)
{
    TStringArray names;
    ListFiles(SavesFolder + "*" + StartSaveExtension, names, false);
    int32_t removed = 0;
    for (const std::string& name : names) {
        // Strips the extension by length, since the kept names come without it. The min keeps a
        // name shorter than the extension from wrapping; its base is then empty.
        const std::string base = name.substr(0, name.size() - std::min(name.size(), std::strlen(StartSaveExtension)));
        // Names compare as the file system does: without regard to case.
        const bool named = std::any_of(kept.begin(), kept.end(),
                                       [&](const std::string& k) { return LowerCaseStr(k) == LowerCaseStr(base); });
        if (!named && OS_DeleteFile(SavesFolder + name))
            removed++;
    }
    return removed;
}

bool CloseSaveWriter()
{
    int32_t written = 3;
    // Only the caller that moves 3 to 2 joins, so two callers can't both join the thread. The join
    // is short, as setting 3 is the thread's last step.
    if (SaveWriterState.compare_exchange_strong(written, 2, std::memory_order_acq_rel)) {
        Writer().Thread.join();
        SaveWriterState.store(0, std::memory_order_release);
    }
    // True whenever the writer is idle, even if there was nothing to close; false while a save is
    // still being written, so the caller has to try again later.
    return SaveWriterState.load(std::memory_order_acquire) == 0;
}

void WaitForSaveWriter()
{
    for (;;) {
        const int32_t state = SaveWriterState.load(std::memory_order_acquire);
        if (state == 0)
            return;
        // A finished thread leaves the state at 3 until someone closes it, so waiting for 0
        // without closing it here could go on forever.
        if (state == 3) {
            CloseSaveWriter();
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
