/*
 * Holds one waiting story event at a time and works it off without a screen. The frame hook's
 * search fills DueEvent; ShowDueEvent empties it, applies the results, works off the map effects
 * they queued and then asks whether the scenario ends. After a victory, NextScenarioAfterVictory
 * gives the file to go on with, and TransferToScenario loads it and carries the hero's army
 * across.
 */
#include "tools/dmtool/WorldEvents.h"

#include <filesystem>

#include "engine/QX9_System.h"
#include "model/ai/AIMain.h"
#include "model/save/BetaLog.h"
#include "model/story/Campaign.h"
#include "model/save/SavedGame.h"
#include "model/scenario/ScenarioMap.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/SceneHooks.h"
#include "model/story/StoryEvents.h"
#include "model/story/StoryEvents_MapEffects.h"
#include "model/world/World_Access.h"
#include "model/world/World_Orders.h"
#include "model/world/World_Setup.h"
#include "tools/dmtool/WorldRun.h"

namespace {

// Index into StoryEvents of the waiting event; 0 means none.
int32_t DueEvent = 0;

std::string Signed(int64_t value)
{
    return (value > 0 ? "+" : "") + std::to_string(value);
}

// A Sign above 0 prints "+", any other "-": gold 50, unit type 12 gained and three of item 7 lost
// end the line with "gold +50, units 12+, items 7x3-".
std::string ChangeLine(int32_t e, int32_t stage)
{
    const int32_t uid = StoryEvents[static_cast<size_t>(e)].Uid;
    std::string line = "event " + std::to_string(e) + " uid " + std::to_string(uid) + " stage " +
                       std::to_string(stage) + ": gold " + Signed(EventGoldChange) + ", units";
    if (EventUnitChanges.empty())
        line += " none";
    for (const TEventUnitChange& c : EventUnitChanges)
        line += " " + std::to_string(c.UnitType) + (c.Sign > 0 ? "+" : "-");
    line += ", items";
    if (EventItemChanges.empty())
        line += " none";
    for (const TEventItemChange& c : EventItemChanges)
        line += " " + std::to_string(c.Item) + "x" + std::to_string(c.Count) + (c.Sign > 0 ? "+" : "-");
    return line;
}

// The queued effects worked off as the model does it without a map; the
// effects that only a map shows get a line each. The game minutes a clock
// flight asks for are returned.
int64_t WorkOffEffects(std::vector<std::string>& log)
{
    THeadlessMapScript script;
    WorkOffMapEffects(script);
    for (const TMapEffect& m : script.Unshown)
        log.push_back("map effect " + std::to_string(m.Kind) + "," + std::to_string(m.Sub) + " " +
                      std::to_string(m.Value));
    return script.PassMinutes;
}

} // namespace

void LookForDueEvent()
{
    if (DueEvent == 0)
        DueEvent = FindTriggeredEvent();
}

void ForgetDueEvent()
{
    DueEvent = 0;
}

TShownEvent ShowDueEvent(std::vector<std::string>& log)
{
    TShownEvent shown;
    shown.Event = DueEvent;
    // Cleared before the results run, so a later search can find the next event.
    DueEvent = 0;
    if (shown.Event == 0)
        return shown;
    const int32_t stage = EventOutcome.Chosen != 0 ? EventOutcome.Stage : 0;
    BetaLogWriteEvent(shown.Event, 1); // the event window opens
    ExecuteEventResults(shown.Event, stage);
    log.push_back(ChangeLine(shown.Event, stage));
    shown.PassMinutes = WorkOffEffects(log);
    // Asked last, so it sees the world as the results and map effects left it.
    const TScenarioEnd end = FindScenarioEnd();
    if (end.Ends)
        shown.Ending = end.Victory ? TScenarioEnding::Victory : TScenarioEnding::End;
    return shown;
}

std::string NextScenarioAfterVictory()
{
    const TScenarioEnd end = FindScenarioEnd();
    if (!end.Victory || end.Next == 0)
        return std::string();
    const std::string name = OS_WideToMultiByte(CP_UTF8, MapStory.NextScenario[end.Next]);
    if (name.empty())
        return std::string();
    // A file beside the current scenario wins; otherwise the name is resolved like the run's own
    // scenario option.
    const std::string beside = NextScenarioFile(ScenarioPath, name);
    return FileExistsMask(beside) ? beside : ResolveScenarioFile(name);
}

bool TransferToScenario(const std::string& file, std::string& error)
{
    WaitForSaveWriter();
    // The army is stored before the load and put back only after InitWorld has set up the new
    // world.
    SaveCampaignHero();
    if (!LoadScenarioMap(file) || !CheckScenarioUnitTypes(file)) {
        CampaignContinued = 0;
        error = WithScenarioRefusal("can't load the next scenario " + file);
        return false;
    }
    SceneHooks().BuildTerrainModel(true);
    AI_InitPathGrid();
    InitWorld(false, GameSeed);
    RestoreCampaignHero();
    ResetPlayerMarch();
    // An index found in the old scenario would point at an unrelated event in the new one.
    ForgetDueEvent();
    // When this fails, the new scenario is already loaded and set up.
    if (!WriteStartSave(LastScenarioName)) {
        error = "can't write the start save of " + file;
        return false;
    }
    return true;
}
