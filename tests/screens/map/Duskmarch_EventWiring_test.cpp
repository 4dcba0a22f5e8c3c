// The story event screen joined to the map and the building screen under the
// screen harness: a talk answered in the building keeps the map frozen and
// shows the Encounters tab again with what is due now; a result that ends
// the visit closes the building; the windows over the map show the map,
// blurred, behind them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "model/scenario/ScenarioMap_Records.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/story/StoryEvents.h"
#include "model/tables/BuildingType.h"
#include "model/world/World_Orders.h"
#include "model/world/World_Tables.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Scenes.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/terrain/Landscape_Camera.h"
#include "scenes/terrain/Landscape_Pipeline.h"
#include "screens/kit/Duskmarch_PartyScreen.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/front/Duskmarch_GameLoading.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_DragItem.h"
#include "screens/kit/Duskmarch_Inventory.h"
#include "screens/kit/panels/Duskmarch_PersIcon.h"
#include "screens/kit/panels/Duskmarch_PersPanels.h"
#include "screens/map/events/Duskmarch_Event.h"
#include "screens/map/events/Duskmarch_EventText.h"
#include "screens/map/events/Duskmarch_EventWindow.h"
#include "screens/map/journal/Duskmarch_Journal.h"
#include "screens/map/Duskmarch_Map_Private.h"
#include "screens/map/Duskmarch_MapHooks.h"
#include "screens/map/Duskmarch_MapScript.h"
#include "screens/party/Duskmarch_Building.h"
#include "screens/party/Duskmarch_BuildingState.h"
#include "screens/party/Duskmarch_Building_EncountersTab.h"
#include "screens/front/Duskmarch_GameWiring.h"
#include "tests/screens/ScreenHarness.h"
#include "tests/screens/party/BuildingWindowTest.h"
#include "screens/map/events/Duskmarch_EventState.h"
#include "screens/map/journal/Duskmarch_JournalState.h"
#include "screens/map/Duskmarch_MapState.h"

namespace {

constexpr int32_t EwTavern = 1;

// The wiring's flow and state, and the map behind the windows counted in
// pixels of the interface: the smallest screen.
class EventWiringTest : public TBuildingWindowTest {
protected:
    EventWiringTest() : TBuildingWindowTest(SmallScreen) {}
    void TearDown() override
    {
        DestroyEventWindow();
        FreeEventSpeakers();
        EventState.Speakers.clear();
        if (Saved) {
            MapBuildings[EwTavern] = SavedTavern;
            MapStory = SavedStory;
            Saved = false;
        }
        EventScreenHooks = TEventScreenHooks{};
        EventWindowHooks = TEventWindowHooks{};
        EventResultsPanel_Hide();
        ResetMapScript();
        StoryEvents.clear();
        StoryEventTexts.clear();
        GameEvents.clear();
        FollowUpEvents.clear();
        StoryEventCount = 0;
        ActionEvents.clear();
        MapEffects.clear();
        EncounterList.clear();
        EventState.CurrentStoryEvent = 0;
        EventState.ContinueStage = 0;
        EventState.EncounterPending = 0;
        EventState.WindowShown = 0;
        EventState.PartnerArmy = 0;
        CampaignTransfer = 0;
        NextScenarioName.clear();
        MapState.Frozen = 0;
        ResetPlayServices();
        TBuildingWindowTest::TearDown();
    }

    // The tavern with two talks offered (found due by an earlier search; by
    // now neither is due any more: they have no requirements), the real event
    // screen and the wiring between them.
    bool StartTavern()
    {
        SavedTavern = MapBuildings[EwTavern];
        SavedStory = MapStory;
        Saved = true;
        if (!Start())
            return false;
        LoadIconSprites();
        LoadInventorySprites();
        LoadPanelSprites();
        MapBuildings[EwTavern].BuildingType = static_cast<uint8_t>(TBuildingType::Tavern);
        MapBuildings[EwTavern].HasShop = 0;
        GameBuildings[EwTavern].ShopOpen = 0;
        BuildingTexts[EwTavern].Name = u"The Lantern";
        GameArmies[PlayerArmy].Building = EwTavern;

        StoryEventCount = 2;
        StoryEvents.assign(3, TStoryEvent{});
        StoryEventTexts.assign(3, TStoryEventText{});
        GameEvents.assign(3, TGameEvent{});
        FollowUpEvents.assign(3, TIntArray{});
        for (int32_t e = 1; e <= 2; e++) {
            TStoryEvent& record = StoryEvents[static_cast<size_t>(e)];
            record.HasText = 1;
            record.TalkFlag = 1;
            record.Stages.resize(1);
            record.StageCount = 1;
            record.RepeatLimit = -1;
            GameEvents[static_cast<size_t>(e)].Stage = -1;
            GameEvents[static_cast<size_t>(e)].LastClock = -10000;
        }
        StoryEventTexts[1].Title = u"Dice";
        StoryEventTexts[1].Text = u"The dice rattle in a cup.";
        StoryEventTexts[2].Title = u"A knight at the fire";
        StoryEventTexts[2].Text = u"A knight in dented mail waves you over.";
        ActionEvents = {1, 2};
        MapStory = TMapStoryData{};

        ResetMapScript();
        InstallWiring("MapEventScreen");
        EventScreen_Create();
        EventResultsPanel_Create();
        InstallWiring("PartyBuilding");
        return CreateBuildingWindow() && EventState.Window != nullptr;
    }

    void OpenTheBuilding()
    {
        OpenBuildingWindowActive();
        // The map froze when the army entered.
        MapState.Frozen = 1;
    }

    // The talk of the first row (the dice), answered with Space.
    void TalkAndAnswer(void (*beforeAnswer)())
    {
        ASSERT_GE(BuildingState.EncounterShownRows, 1);
        ClickObject(BuildingState.EncounterEntries[0]->Button);
        WaitFrames(3);
        ASSERT_TRUE(IsOpen(EventState.Window));
        EXPECT_EQ(BuildingState.Window->State, GUI_STATE_INACTIVE);
        if (beforeAnswer != nullptr)
            beforeAnswer();
        KeyDown(32);
        WaitFrames(2);
        KeyUp(32);
        WaitFrames(4);
        EXPECT_FALSE(IsOpen(EventState.Window));
    }

    bool Saved = false;
    TMapBuilding SavedTavern{};
    TMapStoryData SavedStory{};
};

TEST_F(EventWiringTest, TalkAnsweredInTheBuildingKeepsTheMapFrozenAndRefreshesTheTab)
{
    ASSERT_TRUE(StartTavern());
    OpenTheBuilding();
    ASSERT_EQ(BuildingState.Window->State, GUI_STATE_ACTIVE);
    ASSERT_EQ(BuildingState.CurrentTab, TabEncounters);
    ASSERT_EQ(BuildingState.EncounterShownRows, 2);

    TalkAndAnswer(nullptr);
    EXPECT_EQ(GameEvents[1].TimesFired, 1);
    // The building window is back, over a map that stays frozen.
    EXPECT_EQ(BuildingState.Window->State, GUI_STATE_ACTIVE);
    EXPECT_NE(BuildingState.OpenBuilding, 0);
    EXPECT_EQ(MapState.Frozen, 1);
    // The Encounters tab shows what is due now: nothing.
    EXPECT_EQ(BuildingState.CurrentTab, TabEncounters);
    EXPECT_TRUE(ActionEvents.empty());
    EXPECT_EQ(BuildingState.EncounterShownRows, 0);
    Shot("event_building_after_talk");
}

// What reaches the event window's scene from the windows walked before it
// in a frame: the most at any of its active frames.
TGUI_WindowHandler EventHandlerUnderTest = nullptr;
int32_t EventSceneQueuedByOthers = 0;
void CountingEventHandler(int32_t state, TGUI_Window* window)
{
    if (state == GUI_STATE_ACTIVE && MainRender != nullptr)
        if (const T3D_Scene* scene = MainRender->Scene_Get(window->DrawScene))
            EventSceneQueuedByOthers = std::max(EventSceneQueuedByOthers, scene->DrawCount);
    EventHandlerUnderTest(state, window);
}

// Under the story-event window the building queues nothing: the event draws
// its own scene and never the building's, whose list would otherwise grow
// every frame of the dialogue and be drawn all at once (minutes of drawing
// after a long read on a slow machine). The frame that takes the answer
// still shows the event window: the building's cards are not drawn into it.
TEST_F(EventWiringTest, TheBuildingUnderTheEventQueuesNothing)
{
    ASSERT_TRUE(StartTavern());
    OpenTheBuilding();
    ASSERT_EQ(BuildingState.CurrentTab, TabEncounters);
    ASSERT_GE(BuildingState.EncounterShownRows, 1);
    const T3D_Scene* building = MainRender->Scene_Get(BuildingState.Window->DrawScene);
    ASSERT_NE(building, nullptr);
    EventHandlerUnderTest = EventState.Window->Handler;
    EventSceneQueuedByOthers = 0;
    EventState.Window->Handler = CountingEventHandler;

    ClickObject(BuildingState.EncounterEntries[0]->Button);
    WaitFrames(3);
    ASSERT_TRUE(IsOpen(EventState.Window));
    ASSERT_NE(EventState.Window->DrawScene, BuildingState.Window->DrawScene);
    const int32_t queued = building->DrawCount;
    WaitFrames(20);
    EXPECT_EQ(building->DrawCount, queued) << "the building's list grows under the event";
    EXPECT_EQ(EventState.WindowShown, 1);

    // Answered with the mouse: the click is taken before the windows are
    // walked, so the building's frame after it still lies under the event.
    TGUI_Object* answer = EventState.Window->FindObject(EventState.AnswerMode == AnswerYesNo ? "b_Yes" : "b_Close");
    ASSERT_NE(answer, nullptr);
    ClickObject(answer);
    WaitFrames(4);
    EventState.Window->Handler = EventHandlerUnderTest;
    EXPECT_FALSE(IsOpen(EventState.Window));
    EXPECT_EQ(EventState.WindowShown, 0);
    EXPECT_EQ(EventSceneQueuedByOthers, 0) << "drawn into the event's scene by the windows under it";
    EXPECT_EQ(BuildingState.Window->State, GUI_STATE_ACTIVE);
}

// Results that end the visit close the building: an encounter of the
// player's army once the building is active again, the scenario's end at
// once.
void EncounterResult()
{
    MapEffects.push_back(TMapEffect{MapEffectEncounter, 0, 0});
}
void ScenarioEndResult()
{
    MapStory.EndEvent = 1 * 10 + 1;
}

TEST_F(EventWiringTest, EncounterResultClosesTheBuildingWhenItIsActiveAgain)
{
    ASSERT_TRUE(StartTavern());
    OpenTheBuilding();
    TalkAndAnswer(EncounterResult);
    EXPECT_EQ(EventState.EncounterPending, 1);
    Advance(BuildingFlightMs + 10);
    WaitFrames(4);
    EXPECT_EQ(BuildingState.OpenBuilding, 0);
    EXPECT_FALSE(IsOpen(BuildingState.Window));
}

// An answer in a hostile building marches the army out: the building
// closes and the army's march goes to the last free cell it stood on, the
// target set before the route is planned.
TEST_F(EventWiringTest, AnswerInAHostileBuildingMarchesTheArmyOut)
{
    ASSERT_TRUE(StartTavern());
    EventScreenHooks.PlayerInHostileBuilding = [] { return true; };
    MapState.LastFreeCell = {203, 211};
    PlayerTargetCell = {1, 1};
    TargetBuilding = EwTavern;
    OpenTheBuilding();
    TalkAndAnswer(nullptr);
    Advance(BuildingFlightMs + 10);
    WaitFrames(4);
    EXPECT_EQ(BuildingState.OpenBuilding, 0);
    EXPECT_EQ(PlayerTargetCell.X, 203);
    EXPECT_EQ(PlayerTargetCell.Z, 211);
    EXPECT_EQ(TargetBuilding, 0);
}

TEST_F(EventWiringTest, ScenarioEndClosesTheBuilding)
{
    ASSERT_TRUE(StartTavern());
    OpenTheBuilding();
    TalkAndAnswer(ScenarioEndResult);
    EXPECT_EQ(BuildingState.OpenBuilding, 0);
    EXPECT_EQ(CampaignTransfer, 0);
    Advance(BuildingFlightMs + 10);
    WaitFrames(4);
    EXPECT_FALSE(IsOpen(BuildingState.Window));
}

// The map's side of the results: a moved army brings the camera to it and
// makes its building the target; a changed army asks for fresh picks.
TEST_F(EventWiringTest, ResultsMoveTheCameraAndAskForPicks)
{
    ASSERT_TRUE(StartTavern());
    const int32_t mapSize = MapInit.MapSizeMinus1;
    MapInit.MapSizeMinus1 = 512;
    TGameArmy& army = GameArmies[PlayerArmy];
    army.Pos[0] = 210;
    army.Pos[1] = 3;
    army.Pos[2] = 190;
    TargetBuilding = 0;
    MapState.PickState = TPickState::Valid;
    MapEffects = {TMapEffect{MapEffectArmyMoved, 0, 0}};
    ProcessEventResults();
    EXPECT_FLOAT_EQ(MapCamera.ViewOffset.x, -210);
    EXPECT_FLOAT_EQ(MapCamera.ViewOffset.z, -190 - MapState.CameraHeightOffset);
    EXPECT_EQ(TargetBuilding, EwTavern);
    EXPECT_EQ(MapState.PickState, TPickState::Settling); // the army stopped without freezing the map

    MapEffects = {TMapEffect{MapEffectArmyChanged, MapEffectArmySub, PlayerArmy}};
    ProcessEventResults();
    EXPECT_EQ(MapState.PickState, TPickState::Picking);
    TargetBuilding = 0;
    MapInit.MapSizeMinus1 = mapSize;
}

// The map's flat colour that the windows over it show through the blur.
constexpr uint32_t EwMapColour = 0xFF3C8CC8u;

TEST_F(EventWiringTest, BuildingShowsTheBlurredMapBehindIt)
{
    ASSERT_TRUE(StartTavern());
    ASSERT_NE(MapScene(), nullptr);
    PaintMapColour(EwMapColour);
    OpenTheBuilding();
    ASSERT_EQ(BuildingState.Window->State, GUI_STATE_ACTIVE);
    WaitFrames(2);
    Shot("building_backdrop");
    // The left edge of the screen lies outside the building's panels.
    EXPECT_GT(PaintedMapAtLeftEdge(), TestScreen.InterfaceCount(1000));
}

// The event window over the map: the backdrop quad of its arena shows the
// blurred map.
TEST_F(EventWiringTest, EventWindowOverTheMapShowsTheBlurredMap)
{
    ASSERT_TRUE(StartTavern());
    GameArmies[PlayerArmy].Building = 0;
    PaintMapColour(EwMapColour);
    EventState.CurrentStoryEvent = -1;
    // Its own open request, made outside a frame step, is dropped.
    EventScreen_OpenNextEvent();
    ASSERT_EQ(EventState.WindowShown, 1);
    OpenScreen(EventState.Window, &EventState.HotkeyHeld);
    WaitFrames(3);
    Shot("event_backdrop");
    EXPECT_GT(PaintedMapAtLeftEdge(), TestScreen.InterfaceCount(1000));
}

TEST_F(EventWiringTest, JournalShowsTheBlurredMapBehindIt)
{
    ASSERT_TRUE(StartTavern());
    PaintMapColour(EwMapColour);
    JournalScreen_Create();
    ASSERT_NE(JournalState.Window, nullptr);
    ASSERT_TRUE(JournalScreen_PrepareOpen());
    OpenScreen(JournalState.Window, &JournalState.HotkeyHeld);
    WaitFrames(3);
    Shot("journal_backdrop");
    EXPECT_GT(PaintedMapAtLeftEdge(), TestScreen.InterfaceCount(1000));
    GUI_OpenWindows.erase(std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), JournalState.Window),
                          GUI_OpenWindows.end());
    delete JournalState.Window;
    JournalState.Window = nullptr;
    JournalState.QuestEntries.clear();
    JournalState.QuestList.Rows.clear();
}

} // namespace
