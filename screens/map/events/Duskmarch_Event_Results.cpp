/*
 * Brings the results of executed story events to the screen. ProcessEventResults works off the
 * queued map effects through TEventScreenEffects, which updates encounters, camera and map script,
 * and then checks whether the scenario has ended. Other code asks for an event through
 * RequestStoryEvent or RequestStoryTalk, which leave a negative number in EventState for the event
 * flow to pick up. EventResultsPanel_Layout turns the gold, item and unit changes into lists and
 * sizes in EventState.Collect, and these stay until EventResultsPanel_Hide or the next layout.
 */
#include <algorithm>
#include <cstdio>

#include "model/SceneHooks.h"
#include "model/scenario/ScenarioMap_Records.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/story/Campaign.h"
#include "model/story/StoryEvents.h"
#include "model/story/StoryEvents_MapEffects.h"
#include "model/world/World_Tables.h"
#include "platform/os/OS.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/map/events/Duskmarch_Event.h"
#include "screens/map/events/Duskmarch_EventText.h"
#include "screens/map/Duskmarch_Map.h"
#include "screens/map/Duskmarch_MapScript.h"
#include "screens/map/events/Duskmarch_EventState.h"
#include "screens/map/Duskmarch_MapState.h"

SCREEN_INTERFACE_INSTANCE(TEventScreenHooks, EventScreenHooks);

namespace {

// What the event screen shows of the story effects; their world part is
// the model's.
class TEventScreenEffects : public TMapEffectView {
public:
    // A negative army skips the encounter list and the building's panel, but the map pick is still
    // asked for.
    void ArmyChanged(int32_t army) override
    {
        if (army >= 0) {
            CompactEncounterList();
            if (army == PlayerArmy && EventScreenHooks.BuildingScreenCovered())
                EventScreenHooks.RebindBuildingArmyPanel();
        }
        // The map picks afresh: an army model changed under the cursor.
        RequestMapPick();
    }
    void Encounter(int32_t army) override
    {
        if (army >= 0)
            AddEncounter(army);
    }
    void PlayerArmyMoved() override
    {
        if (GameArmies.empty())
            return;
        // The model has stopped the march and taken the army's building as
        // its target; the map follows the army there, its labels rebuilt.
        FollowArmyWithCamera(PlayerArmy);
        ResetMapCameraMotion();
        StopPlayerArmy(0);
        BuildBuildingLabels();
        RefreshMapScene();
    }
    // Only queues the order; the event flow calls RunMapScript after ProcessEventResults to start
    // it.
    void ScriptAction(const TMapEffect&, const TMapScriptOrder& action) override
    {
        AddMapScriptAction(action.Kind, action.Value, action.Duration, action.Aux);
    }
};

} // namespace

void ProcessEventResults()
{
    TEventScreenEffects view;
    // Overwrites the flag on each call, so it tells of the effects just worked off and not of
    // earlier ones.
    EventState.EncounterPending = WorkOffMapEffects(view).EncounterPending ? 1 : 0;
    if (EventScreenHooks.BuildingScreenCovered()) {
        // A waiting encounter is tested first and closes the building screen with false; the
        // hostile building counts only without one.
        if (EventState.EncounterPending != 0)
            EventScreenHooks.CloseBuildingScreenLater(false);
        else if (EventScreenHooks.PlayerInHostileBuilding())
            EventScreenHooks.CloseBuildingScreenLater(true);
    }
    CheckScenarioEnd();
}

void TakePendingEncounter()
{
    EventState.EncounterPending = 0;
}

// Drops the event in hand and a waiting encounter. Stage, ContinueStage and the results panel are
// left as they are.
void ResetStoryEventState()
{
    EventState.CurrentStoryEvent = 0;
    EventState.EncounterPending = 0;
}

// Asking for event 12 stores -12 and replaces an earlier request; 0 stays 0 and requests nothing.
void RequestStoryEvent(int32_t event)
{
    // Negative: asked for, not yet shown.
    EventState.CurrentStoryEvent = -event;
}

// A plain RequestStoryEvent does not touch PartnerArmy, so the partner of the last talk remains
// there.
void RequestStoryTalk(int32_t event, int32_t partnerArmy)
{
    RequestStoryEvent(event);
    EventState.PartnerArmy = partnerArmy;
}

void CheckScenarioEnd()
{
    // Cleared before the test, so a transfer left from an earlier ending is gone even if the
    // scenario goes on.
    CampaignTransfer = 0;
    NextScenarioName.clear();
    const TScenarioEnd end = FindScenarioEnd();
    if (!end.Ends)
        return;
    // The ending answer's results belong to a window that does not come
    // back: left set, the next scenario's first event would show them.
    EventResultsPanel_Hide();
    if (end.Next > 0)
        NextScenarioName = OS_WideToMultiByte(CP_UTF8, MapStory.NextScenario[end.Next]);
    // Without a next scenario, or with one whose name is empty, the end screen opens with no
    // transfer.
    CampaignTransfer = NextScenarioName.empty() ? 0 : 1;
    if (EventScreenHooks.PlayerInBuilding())
        EventScreenHooks.CloseBuildingScreen();
    if (MapStory.Tutorial != 0)
        PlayServices.MarkTutorialCompleted();
    SetMapFrozen(true);
    EventScreenHooks.OpenScenarioEnd(CampaignTransfer != 0);
}

// ---------------------------------------------------------------------------
// The results panel

void EventResultsPanel_Hide()
{
    // A fresh value also restores CellWidth, which the layout reads right after hiding.
    EventState.Collect = tEventCollect{};
}

// Reads the change lists as they stand at the call, so it has to run after the event's results
// have been executed and before others replace them.
void EventResultsPanel_Layout(int32_t event, int32_t stage, int32_t screenWidth)
{
    (void)event;
    (void)stage;
    EventResultsPanel_Hide();
    tEventCollect& c = EventState.Collect;
    // Gold takes a cell like an item, under GoldMarkerId. Losses are stored as positive amounts: a
    // change of -50 gives GoldLost 50.
    if (EventGoldChange > 0) {
        c.GoldReceived = EventGoldChange;
        c.ItemsReceived.push_back(GoldMarkerId);
        c.ReceivedCounts.push_back(EventGoldChange);
    } else if (EventGoldChange < 0) {
        c.GoldLost = -EventGoldChange;
        c.ItemsLost.push_back(GoldMarkerId);
        c.LostCounts.push_back(-EventGoldChange);
    }
    for (const TEventItemChange& item : EventItemChanges) {
        // Ids and counts are filled in step, so one index serves both lists.
        TIntArray& ids = item.Sign > 0 ? c.ItemsReceived : c.ItemsLost;
        TIntArray& counts = item.Sign > 0 ? c.ReceivedCounts : c.LostCounts;
        ids.push_back(item.Item);
        counts.push_back(item.Count);
    }
    for (const TEventUnitChange& unit : EventUnitChanges)
        (unit.Sign > 0 ? c.UnitsAdded : c.UnitsLeft).push_back(unit.UnitType);
    c.ItemsReceivedCount = static_cast<int32_t>(c.ItemsReceived.size());
    c.ItemsLostCount = static_cast<int32_t>(c.ItemsLost.size());
    c.UnitsAddedCount = static_cast<int32_t>(c.UnitsAdded.size());
    c.UnitsLeftCount = static_cast<int32_t>(c.UnitsLeft.size());
    const int32_t counts[4] = {c.ItemsReceivedCount, c.ItemsLostCount, c.UnitsAddedCount, c.UnitsLeftCount};
    const int32_t columns = *std::max_element(std::begin(counts), std::end(counts));
    // The widest group sets the columns. With a cell width of 100, 3 columns and a screen of 1024
    // this is (1024 - 300 - 200) / 2 + 10 = 272.
    c.XOrigin = (screenWidth - columns * c.CellWidth - 200) / 2 + 10;
    if (columns == 0)
        return;
    c.Visible = 1;
    // The same 3 columns give 320; a single column has a fixed width of its own.
    c.AreaWidth = columns == 1 ? 220 : columns * c.CellWidth + 20;
    int32_t groups = 0;
    // Groups that have entries move up to the first free heights. If only items received and units
    // added exist, their captions stand at 83 and 203, and the area is 2 * 130 + 10 = 270 high.
    static const int32_t captionY[4] = {83, 203, 323, 443};
    for (int32_t g = 0; g < 4; ++g)
        if (counts[g] > 0) {
            c.CaptionVisible[g] = 1;
            c.CaptionY[g] = captionY[groups];
            ++groups;
        }
    c.AreaHeight = groups * 130 + 10;
    c.AreaY = 70;
}
