// The map's overlay and army models: the day dial's turn, the coat's height,
// the projection onto the screen, the row of coats under a plate, the saving
// icon's turns, the plates' army lists, the army models that follow their
// armies frame by frame, and one overlay frame's plates, coats, marker and
// saving indicator, on a recording device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "model/Support.h"
#include "model/save/SavedGame.h"
#include "model/tables/BuildingType.h"
#include "model/tables/Global.h"
#include "platform/os/OS.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render.h"
#include "render/resources/QX9_Render_Fonts.h"
#include "render/resources/QX9_Render_Meshes.h"
#include "render/QX9_Render_SceneMeshes.h"
#include "render/QX9_Render_Scenes.h"
#include "render/QX9_Render_Sprites.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/map/Landscape_Armies.h"
#include "scenes/terrain/Landscape_Camera.h"
#include "scenes/terrain/Landscape_Daylight.h"
#include "scenes/terrain/Landscape_Models.h"
#include "scenes/map/Landscape_Placement.h"
#include "scenes/personage/PersonageRender.h"
#include "screens/front/Duskmarch_Loading.h"
#include "screens/map/Duskmarch_Map_Private.h"
#include "screens/map/Duskmarch_MapHooks.h"
#include "screens/map/Duskmarch_MiniMap.h"
#include "tests/model/WorldTestSupport.h"
#include "tests/render/RenderTestSupport.h"
#include "screens/map/Duskmarch_MapState.h"
#include "screens/map/Duskmarch_MiniMapState.h"
#include "screens/map/journal/Duskmarch_JournalState.h"

namespace {

constexpr int64_t MinuteClock = 10000;

TEST(MapOverlay, DayDialTurnsOncePerDayWithTheMoonUpAtMidnight)
{
    const double pi = std::numbers::pi;
    struct TCase {
        int64_t Minute;
        double Turn; // in half turns
    } const cases[] = {
        {0, 1},         // midnight: half a turn, the moon under the pointer
        {6 * 60, 1.5},  // dawn
        {12 * 60, 2},   // noon: the sun under the pointer
        {18 * 60, 2.5}, // dusk
        {24 * 60, 3},   // the next midnight: one whole turn on
        {36 * 60, 4},
    };
    for (const TCase& c : cases)
        EXPECT_NEAR(DayDialAngle(c.Minute * MinuteClock), c.Turn * pi, 1e-9) << c.Minute;
}

TEST(MapOverlay, ProjectionKeepsOnlyPointsStrictlyOnTheScreen)
{
    const TMatrix4 identity = IdentityMatrix;
    TMatrix4 behind = IdentityMatrix;
    behind.e[15] = -1; // w < 0: the point lies behind the camera
    struct TCase {
        const char* Name;
        const TMatrix4* Matrix;
        TVec3 Point;
        bool Inside;
        float Fx, Fy;
    } const cases[] = {
        {"centre", &identity, {0, 0, 0}, true, 0.5f, 0.5f},
        {"right and down", &identity, {0.5f, -0.5f, 0}, true, 0.75f, 0.75f},
        {"left edge", &identity, {-1, 0, 0}, false, 0, 0.5f},
        {"right edge", &identity, {1, 0, 0}, false, 1, 0.5f},
        {"top edge", &identity, {0, 1, 0}, false, 0.5f, 0},
        {"past the bottom", &identity, {0, -1.5f, 0}, false, 0.5f, 1.25f},
        {"behind the camera", &behind, {0, 0, 0}, false, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        float fx = -7, fy = -7;
        EXPECT_EQ(ProjectOverlayPoint(*c.Matrix, c.Point, fx, fy), c.Inside);
        if (c.Matrix == &identity) {
            EXPECT_FLOAT_EQ(fx, c.Fx);
            EXPECT_FLOAT_EQ(fy, c.Fy);
        }
    }
}

TEST(MapOverlay, CoatsUnderAPlateAreCentredTwentyEightApart)
{
    // The coats are 26 wide: a coat's centre lies 13 right of its left edge.
    EXPECT_EQ(PlateCoatLeft(400, 1, 0) + 13, 400);
    EXPECT_EQ(PlateCoatLeft(400, 2, 0) + 13, 386);
    EXPECT_EQ(PlateCoatLeft(400, 2, 1) + 13, 414);
    EXPECT_EQ(PlateCoatLeft(400, 3, 0) + 13, 372);
    EXPECT_EQ(PlateCoatLeft(400, 3, 1) + 13, 400);
    EXPECT_EQ(PlateCoatLeft(400, 3, 2) + 13, 428);
}

TEST(MapOverlay, SavingIconTurnsAQuarterEvery150Ms)
{
    int32_t last = 1000;
    struct TStep {
        int32_t Now;
        int32_t Turns;
        int32_t Last;
    } const steps[] = {
        {1149, 0, 1000},
        {1150, 1, 1150},
        {1299, 0, 1150},
        {1760, 4, 1750},
        // A slow frame owes several turns; the remainder carries over.
        {1899, 0, 1750},
        // The engine's time began anew: no turns, and counting starts there.
        {40, 0, 40},
        {190, 1, 190},
    };
    for (const TStep& s : steps) {
        EXPECT_EQ(SavingIconTurns(s.Now, last), s.Turns) << s.Now;
        EXPECT_EQ(last, s.Last) << s.Now;
    }
}

class MapPlates : public ::testing::Test, protected TWorldTables {
protected:
    void SetUp() override
    {
        ResetWorld();
        MakeWorld(4, 2);
        MapState.BuildingLabels.clear();
    }
    void TearDown() override
    {
        MapState.BuildingLabels.clear();
        ResetWorld();
    }
    static void Inside(int32_t a, int32_t b, int32_t banner)
    {
        Army(a).Building = b;
        Army(a).Banner = banner;
    }
};

TEST_F(MapPlates, CoatHeightRisesOverAMountedLeader)
{
    Unit(1, 1).Mounted = 0;
    Unit(2, 1).Mounted = 1;
    EXPECT_FLOAT_EQ(ArmyCoatHeight(1), 5.0f);
    EXPECT_FLOAT_EQ(ArmyCoatHeight(2), 7.25f);
    EXPECT_FLOAT_EQ(ArmyCoatHeight(99), 5.0f) << "an unknown army";
    EXPECT_FLOAT_EQ(ArmyCoatHeight(-1), 5.0f);
}

TEST_F(MapPlates, TheArmiesInsideWithACoatAreListedAtTheBuild)
{
    Inside(1, 2, 3);
    Inside(2, 2, 0); // no coat of arms
    Inside(3, 2, 4);
    Army(3).Hidden = 1;
    Inside(4, 1, 5);
    Army(4).Active = 0;
    BuildBuildingLabels();
    ASSERT_EQ(MapState.BuildingLabels.size(), 3u);
    EXPECT_EQ(MapState.BuildingLabels[2].Armies, std::vector<int32_t>{1});
    EXPECT_TRUE(MapState.BuildingLabels[1].Armies.empty());
    // Without a renderer there is no font: no plate is shown.
    EXPECT_EQ(MapState.BuildingLabels[2].Width, 0);
    EXPECT_EQ(MapState.BuildingLabels[2].Background, 0);
}

TEST_F(MapPlates, AListKeepsEachArmyOnceAndDropsThoseGone)
{
    BuildBuildingLabels();
    for (int32_t a = 1; a <= 4; ++a)
        Inside(a, 1, a);
    for (int32_t a : {1, 2, 2, 3, 4})
        AddArmyToPlate(1, a);
    AddArmyToPlate(7, 1);  // no such building
    AddArmyToPlate(0, 1);  // building 0 is the field
    AddArmyToPlate(1, 40); // no such army
    EXPECT_EQ(MapState.BuildingLabels[1].Armies, (std::vector<int32_t>{1, 2, 3, 4}));
    Army(1).Building = 0; // left
    Army(2).Hidden = 1;   // no longer shown
    Army(3).Banner = 0;   // lost its coat
    CleanPlateArmies(1);
    EXPECT_EQ(MapState.BuildingLabels[1].Armies, std::vector<int32_t>{4});
    CleanPlateArmies(9); // out of range: nothing happens
}

// Army models in the "MAP" scene of a recording device: unit type 1 wears
// mesh "Knight" with a rest and a walk clip; armies 0 and 1, building 1.
class MapArmyModels : public TRecordingRenderTest, protected TWorldTables {
protected:
    void SetUp() override
    {
        TRecordingRenderTest::SetUp();
        SetGameFolders(OS_ToProgramPath(DUSKMARCH_INSTALL) + "\\");
        ResetWorld();
        MakeWorld(1, 1);
        MainRender = Render.get();
        MainRender->Scene_Add("MAP");
        const int32_t knight = MainRender->Mesh_Add(MESH_TEXTURED, "Knight", 1);
        T3D_Mesh* mesh = MainRender->Mesh_Get(knight);
        mesh->Skin.Bones.resize(1);
        mesh->Skin.Bones[0].Tracks.resize(1);
        mesh->Skin.Clips = {{"na_relax", 1000}, {"na_walk", 800}};
        PersonageMapMeshes.assign(2, {});
        PersonageMapMeshes[1] = {knight};
        UnitTypes[1].UnitType = 1;
        UnitTypes[1].MapModelIndex = knight;
        DefArmyScale = 1;
        MapWorkerBusy = 0;
        ResizeMapArmyRenders(2);
        ArmyInstances.assign(2, {});
        ArmyTrackers.resize(2);
        for (int32_t a = 0; a <= 1; ++a) {
            Unit(a, 1).UnitType = 1;
            const float at[3] = {100.0f + 20 * a, 0, 100};
            std::memcpy(Army(a).Pos, at, sizeof at);
            try {
                UpdateArmyModel(a);
            } catch (const TRenderFatalStop&) {
                FAIL() << GetEngineErrorText();
            }
        }
        ResetMapArmyModels();
        BuildBuildingLabels();
    }
    void TearDown() override
    {
        ClearArmies(true);
        ResetMapArmyModels();
        MapState.BuildingLabels.clear();
        PersonageMapMeshes.clear();
        MapWorkerBusy = 0;
        MainRender = nullptr;
        ResetWorld();
        TRecordingRenderTest::TearDown();
    }

    static TMapArmyGameRender& Record(int32_t a) { return ArmyRenders[static_cast<size_t>(a)]; }
    TVec3 ModelPosition(int32_t a)
    {
        const T3D_SceneMesh* instance = MainRender->Scene_Find("MAP")->GetMesh(Record(a).Render.Instance);
        TVec3 at{};
        Vec3TransformCoord(TVec3{0, 0, 0}, *instance->World, at);
        return at;
    }
    static void Walking(int32_t a, bool walking)
    {
        TPF_Tracker& t = ArmyTrackers[static_cast<size_t>(a)];
        t.WaypointCount = walking ? 1 : 0;
        t.WaypointIndex = walking ? 1 : 0;
    }
};

TEST_F(MapArmyModels, TheModelFollowsItsArmyFrameByFrame)
{
    ASSERT_EQ(Record(0).Visible, 1);
    for (int32_t frame = 1; frame <= 4; ++frame) {
        SCOPED_TRACE(frame);
        Army(0).Pos[0] += 2.5f;
        Army(0).Pos[2] -= 1.0f;
        UpdateArmyModels(10000);
        const TVec3 at = ModelPosition(0);
        EXPECT_NEAR(at.x, Army(0).Pos[0], 1e-4f);
        EXPECT_NEAR(at.z, Army(0).Pos[2], 1e-4f);
        // The army standing still stays where it is.
        EXPECT_NEAR(ModelPosition(1).x, 120.0f, 1e-4f);
    }
    // While the worker draws the scene is left alone; the next frame catches
    // up.
    MapWorkerBusy = 1;
    Army(0).Pos[0] = 150;
    UpdateArmyModels(10000);
    EXPECT_NEAR(ModelPosition(0).x, 110.0f, 1e-4f);
    MapWorkerBusy = 0;
    UpdateArmyModels(10000);
    EXPECT_NEAR(ModelPosition(0).x, 150.0f, 1e-4f);
}

TEST_F(MapArmyModels, IntoABuildingAndOutAgain)
{
    Army(0).Banner = 2;
    Army(1).Banner = 3;
    UpdateArmyModels(10000); // both in the field
    // The world moved army 0 into building 1 while the clock ran.
    Army(0).Building = 1;
    UpdateArmyModels(10000);
    EXPECT_EQ(Record(0).Visible, 0) << "inside, out of sight";
    EXPECT_EQ(MapState.BuildingLabels[1].Armies, std::vector<int32_t>{0});
    // A game loaded with army 1 inside: a step of 0 adds no army (the
    // plates are built anew after a load), but the model goes.
    Army(1).Building = 1;
    UpdateArmyModels(0);
    EXPECT_EQ(Record(1).Visible, 0);
    EXPECT_EQ(MapState.BuildingLabels[1].Armies, std::vector<int32_t>{0});
    // Out again: shown where the army stands, and off the plate.
    Army(0).Building = 0;
    Army(0).Pos[0] = 130;
    UpdateArmyModels(10000);
    EXPECT_EQ(Record(0).Visible, 1);
    EXPECT_NEAR(ModelPosition(0).x, 130.0f, 1e-4f);
    CleanPlateArmies(1);
    EXPECT_TRUE(MapState.BuildingLabels[1].Armies.empty());
}

TEST_F(MapArmyModels, WalkClipWhileTheArmyWalksAndTheClockRuns)
{
    struct TFrame {
        const char* Name;
        bool Walking;
        int64_t Step;
        const char* Clip;
        int32_t WalkClock; // after the frame of 40 ms
    } const frames[] = {
        {"standing", false, 10000, "relax", 0},      {"walking", true, 10000, "walk", 40},
        {"walking on", true, 10000, "walk", 80},     {"paused on the road", true, 0, "relax", 80},
        {"walking again", true, 10000, "walk", 120}, {"arrived", false, 10000, "relax", 120},
    };
    int32_t now = 5000;
    for (const TFrame& f : frames) {
        SCOPED_TRACE(f.Name);
        Walking(0, f.Walking);
        now += 40;
        AnimateMapArmies(f.Step, now, 40);
        EXPECT_EQ(Record(0).AnimationName, f.Clip);
        EXPECT_EQ(ArmyWalkClock(0), f.WalkClock);
        EXPECT_EQ(Record(1).AnimationName, "relax");
    }
}

} // namespace

namespace {

// The overlay of one frame on a recording device: a "MAP" scene whose
// camera puts world (x, z) at screen (2x, 1200 - 2z) of a 1600 x 1200
// interface, buildings 1..3 with visible models, army 0 in the field and
// army 1 inside building 1, and a window with only the journal button.
class MapOverlayFrame : public TRecordingRenderTest, protected TWorldTables {
protected:
    void SetUp() override
    {
        TRecordingRenderTest::SetUp();
        SetGameFolders(OS_ToProgramPath(DUSKMARCH_INSTALL) + "\\");
        ResetWorld();
        MakeWorld(1, 3);
        MainRender = Render.get();
        SavedVirtual = GUIVirtualSize;
        GUIVirtualSize = {1, "GUI", 1600, 1200};
        Map = MainRender->Scene_Get(MainRender->Scene_Add("MAP"));
        const int32_t box = MainRender->Mesh_Add(MESH_TEXTURED, "Box", 1);
        MainRender->Mesh_Get(box)->Subsets.resize(1);
        BuildingInstances.assign(4, {});
        const float places[4][2] = {{0, 0}, {400, 300}, {200, 400}, {600, 100}};
        for (int32_t b = 1; b <= 3; ++b) {
            const int32_t instance = Map->AddMesh(box, "Building");
            Map->GetMesh(instance)->Visible = 1;
            BuildingInstances[static_cast<size_t>(b)] = {instance};
            PlaceAt(MapBuildings[b].Pos, places[b][0], places[b][1]);
            MapBuildings[b].Scale = 1;
        }
        ArmyInstance = Map->AddMesh(box, "Army");
        ResizeMapArmyRenders(2);
        ArmyRenders[0].Visible = 1;
        ArmyRenders[0].Render.Instance = ArmyInstance;
        PlaceAt(Army(0).Pos, 200, 150);
        Army(0).Banner = 1;
        Army(1).Banner = 2;
        Army(1).Building = 1;
        State(1).Banner = 2;
        CoatIcons.assign(3, TCoatIcon{});
        for (TCoatIcon& coat : CoatIcons) {
            coat.Icon26 = MainRender->Sprite_Add(26, 26);
            coat.Icon32 = MainRender->Sprite_Add(32, 32);
        }
        CoatLast = 2;
        SavedPlateFont = FontSlots[19];
        FontSlots[19] = MainRender->Font_Load(InterfaceFolder + "Common\\Fonts\\Candara_17px_white.ini");
        SavedSavingText = SavingTextSprite;
        SavingTextSprite = MainRender->Sprite_Add(120, 20);
        SavedCamera = MapCamera;
        MapCamera.Camera = MapCamera.Projection = IdentityMatrix;
        TMatrix4& look = MapCamera.LookMatrix;
        look = IdentityMatrix;
        look.e[0] = 1.0f / 400, look.e[3] = -1;
        look.e[6] = 1.0f / 300, look.e[7] = -1;
        look.e[5] = look.e[10] = 0;
        Window = std::make_unique<TGUI_GraphicWindow>(MainRender, "Map");
        Window->DrawScene = Map->Index;
        Journal = std::make_unique<TGUI_Object>(MainRender);
        Journal->X = 300;
        Journal->Y = 1100;
        Window->AddObject(Journal.get(), "b_Journal", 0);
        MapState.Window = Window.get();
        MiniMapState.ScrollShown = 0;
        ResetMapScreenHooks();
        ShowNews(false, false);
        LoadMapOverlaySprites();
        BuildBuildingLabels();
    }
    void TearDown() override
    {
        ShowNews(false, false);
        ResetMapScreenHooks();
        MapState.Window = nullptr;
        Window.reset();
        Journal.reset();
        ArmyRenders[0].Render.Instance = -1;
        ResizeMapArmyRenders(0);
        BuildingInstances.clear();
        MapState.BuildingLabels.clear();
        CoatIcons.clear();
        CoatLast = 0;
        FontSlots[19] = SavedPlateFont;
        SavingTextSprite = SavedSavingText;
        MapCamera = SavedCamera;
        GUIVirtualSize = SavedVirtual;
        MainRender = nullptr;
        ResetWorld();
        TRecordingRenderTest::TearDown();
    }

    // The building records are packed: their floats may lie unaligned.
    static void PlaceAt(void* pos, float x, float z)
    {
        const float at[3] = {x, 0, z};
        std::memcpy(pos, at, sizeof at);
    }

    // The sprites the frame queued at a place: (sprite, alpha) pairs.
    std::vector<std::pair<int32_t, int32_t>> DrawnAt(int32_t x, int32_t y) const
    {
        std::vector<std::pair<int32_t, int32_t>> found;
        for (const T2DDrawItem& item : Map->DrawList)
            if (item.Kind == DRAWITEM_SPRITE && item.Values[1] == x && item.Values[2] == y)
                found.emplace_back(item.Values[0], item.Values[3]);
        return found;
    }

    void Frame()
    {
        Map->DrawList.clear();
        DrawMapOverlay();
    }

    // What the overlay reads for its two notices: the journal's counters of
    // new and seen quests, and the saved-game writer's state.
    static void ShowNews(bool newQuests, bool saving)
    {
        JournalState.NewQuestCounter = newQuests ? 1 : 0;
        JournalState.SeenQuestCounter = 0;
        SaveWriterState.store(saving ? 1 : 0, std::memory_order_release);
    }
    T3D_Scene* Map = nullptr;
    int32_t ArmyInstance = -1;
    std::unique_ptr<TGUI_GraphicWindow> Window;
    std::unique_ptr<TGUI_Object> Journal;
    TGUIVirtualSize SavedVirtual;
    TMapCamera SavedCamera;
    int32_t SavedPlateFont = -1;
    int32_t SavedSavingText = -1;
};

TEST_F(MapOverlayFrame, PlateWithNameOwnerAndTheArmiesInside)
{
    const TBuildingLabel& label = MapState.BuildingLabels[1];
    ASSERT_GT(label.Width, 0) << "the name was printed";
    ASSERT_GE(label.Background, 1);
    Frame();
    // Building 1 at (400, 300): the plate's centre at (800, 600 - 20).
    const int32_t left = 800 - label.Width / 2;
    EXPECT_EQ(DrawnAt(800, 580).size(), 1u) << "the plate's background";
    EXPECT_EQ(DrawnAt(800, 580).at(0).second, 100);
    EXPECT_EQ(DrawnAt(left, 584), (std::vector<std::pair<int32_t, int32_t>>{{label.Name, 255}}));
    EXPECT_EQ(DrawnAt(left - 38, 580), (std::vector<std::pair<int32_t, int32_t>>{{CoatIcons[2].Icon32, 150}}));
    EXPECT_EQ(DrawnAt(800 - 13, 610), (std::vector<std::pair<int32_t, int32_t>>{{CoatIcons[2].Icon26, 150}}));
    // Army 0 in the field at (200, 150): its coat 12 left of and 27 above
    // (400, 900).
    EXPECT_EQ(DrawnAt(388, 873), (std::vector<std::pair<int32_t, int32_t>>{{CoatIcons[1].Icon26, 150}}));
}

TEST_F(MapOverlayFrame, NoPlateOrCoatWhereNothingIsShown)
{
    State(2).Undiscovered = 1;                                                // not yet seen
    Map->GetMesh(BuildingInstances[3][0])->Visible = 0;                       // its model hidden
    MapBuildings[1].BuildingType = static_cast<uint8_t>(TBuildingType::Ruin); // nobody's
    Army(1).Building = 0;                                                     // left building 1
    ArmyRenders[0].Visible = 0;                                               // army 0's model hidden
    Frame();
    const int32_t left = 800 - MapState.BuildingLabels[1].Width / 2;
    EXPECT_EQ(DrawnAt(800, 580).size(), 1u) << "building 1 keeps its plate";
    EXPECT_TRUE(DrawnAt(left - 38, 580).empty()) << "a ruin shows no owner";
    EXPECT_TRUE(DrawnAt(800 - 13, 610).empty()) << "the army left";
    EXPECT_TRUE(MapState.BuildingLabels[1].Armies.empty());
    EXPECT_TRUE(DrawnAt(400, 380).empty()) << "building 2 at (200, 400)";
    EXPECT_TRUE(DrawnAt(1200, 980).empty()) << "building 3 at (600, 100)";
    EXPECT_TRUE(DrawnAt(388, 873).empty());
    // A building past the screen's edge has no plate either.
    MapBuildings[2].Pos[0] = 900;
    State(2).Undiscovered = 0;
    Frame();
    for (const T2DDrawItem& item : Map->DrawList)
        EXPECT_LT(item.Values[1], 1600);
}

TEST_F(MapOverlayFrame, QuestMarkerAndSavingIndicator)
{
    struct TCase {
        bool NewQuests, Saving;
    } const cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "news " << c.NewQuests << " saving " << c.Saving);
        ShowNews(c.NewQuests, c.Saving);
        Frame();
        // The marker on the journal button, 32 right and 7 down.
        EXPECT_EQ(DrawnAt(332, 1107).size(), c.NewQuests ? 1u : 0u);
        // The caption (120 wide) centred with the icon 24 left of it, 120
        // above the bottom, at alpha 160.
        const int32_t x = (1600 - 120 - 40) / 2 + 40;
        EXPECT_EQ(DrawnAt(x, 1080), (c.Saving ? std::vector<std::pair<int32_t, int32_t>>{{SavingTextSprite, 160}}
                                              : std::vector<std::pair<int32_t, int32_t>>{}));
    }
}

} // namespace
