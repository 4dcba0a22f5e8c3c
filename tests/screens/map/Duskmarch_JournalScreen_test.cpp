// The journal window under the screen harness: a scenario after its first
// quests (a main quest with two sub-quests, another quest, one completed and
// one failed), the rows in their colours, the mini-map with its icons, the
// tracked quest's marker with its sparks and the hero's marker, the map's
// picture over its paper, the rows' frames, the Done filter, zooming about a
// point and dragging, and closing with M.
#include "screens/map/journal/Duskmarch_Journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "model/scenario/ScenarioMap_Tables.h"
#include "model/tables/Global.h"
#include "model/world/World_Tables.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "screens/Duskmarch_PlayServices.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "render/QX9_Particles.h"
#include "render/QX9_Render.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/terrain/Landscape_Pipeline.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/map/Duskmarch_Map.h"
#include "screens/map/Duskmarch_MiniMap_Private.h"
#include "tests/screens/SampleScenarioSupport.h"
#include "tests/screens/ScreenHarness.h"
#include "tests/screens/map/MapCameraGround.h"
#include "tools/TextureFiles.h"
#include "screens/map/journal/Duskmarch_JournalState.h"
#include "screens/map/Duskmarch_MapState.h"
#include "screens/map/Duskmarch_MiniMapState.h"

namespace {

class JournalScreenTest : public TScreenHarness {
protected:
    explicit JournalScreenTest(const TPlayScreen& screen = LayoutScreen) : TScreenHarness(screen) {}
    void TearDown() override
    {
        if (JournalState.Window != nullptr) {
            GUI_OpenWindows.erase(std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), JournalState.Window),
                                  GUI_OpenWindows.end());
            delete JournalState.Window;
            JournalState.Window = nullptr;
        }
        JournalState.QuestEntries.clear();
        JournalState.QuestList.Rows.clear();
        StoryEventCount = 0;
        StoryEvents.clear();
        StoryEventTexts.clear();
        GameEvents.clear();
        MapState.Frozen = 0;
        PlayableLimit = 0;
        MapInit.MapSizeMinus1 = 0;
        MiniMapState = TMiniMapState{};
        MapCamera = SavedCamera;
        MapTargets.MiniMap = SavedMiniMapTexture;
        SetParticleRender(nullptr);
        TScreenHarness::TearDown();
    }

    TMapCamera SavedCamera = MapCamera;
    int32_t SavedMiniMapTexture = MapTargets.MiniMap;
    TTempFolder Pictures;

    void LoadSample() { LoadSampleScenario(Pictures, Language); }
    // The camera's ground: its four corners (world x, z) about the company.
    static void LookAboutTheCompany(const float (&corners)[4][2])
    {
        float ground[4][2];
        for (int i = 0; i < 4; i++) {
            ground[i][0] = GameArmies[PlayerArmy].Pos[0] + corners[i][0];
            ground[i][1] = GameArmies[PlayerArmy].Pos[2] + corners[i][1];
        }
        PlaceMapCameraOverGround(ground);
    }

    // The land's colour in the stand-in picture, and its river's.
    static constexpr uint8_t Land[3] = {60, 130, 70};  // R, G, B
    static constexpr uint8_t River[3] = {40, 90, 200};

    // The scene's picture from above, drawn by the map scene in the game: a
    // stand-in of green land with a river down columns 40..43 of 64.
    void StandInMapPicture()
    {
        constexpr int32_t side = 64;
        std::vector<uint8_t> bgra(side * side * 4);
        for (int32_t y = 0; y < side; y++)
            for (int32_t x = 0; x < side; x++) {
                const uint8_t* c = x >= 40 && x < 44 ? River : Land;
                uint8_t* p = &bgra[static_cast<size_t>(y * side + x) * 4];
                p[0] = c[2], p[1] = c[1], p[2] = c[0], p[3] = 255;
            }
        const std::string file = Pictures.WriteProgramFile(
            "MiniMap.tga", [&] {
                const std::vector<uint8_t> tga = TextureFiles::MakeTGA32(side, side, bgra);
                return std::string(tga.begin(), tga.end());
            }());
        MapTargets.MiniMap = MainRender->Texture_Load(file);
    }

    // The camera's ground: a trapezoid east of the hero, clear of the icons.
    // Its near side lies a hundredth past z 200, which the 1600 layout draws
    // on a pixel's half, where the camera's rounding would tip it.
    static constexpr float FixedGround[4][2] = {{240, 260}, {300, 260}, {310, 200.01f}, {230, 200.01f}};

    static TStoryStage& Quest(int32_t e, const char16_t* title, const char16_t* text, uint8_t main, int64_t clock)
    {
        StoryEvents[e].Stages.resize(1);
        StoryEventTexts[e].Title = title;
        StoryEventTexts[e].JournalTexts = {text};
        GameEvents[e].TimesFired = 1;
        GameEvents[e].Stage = 0;
        GameEvents[e].LastClock = clock * 10000;
        TStoryStage& s = StoryEvents[e].Stages[0];
        s.JournalQuest = main;
        s.JournalNote = main != 0 ? 0 : 1;
        return s;
    }

    bool StartJournal()
    {
        if (!Start())
            return false;
        // A 513-cell map: the mini-map spans 256 world units.
        MapInit.MapSizeMinus1 = 512;
        PlayableLimit = 384;
        GameArmies[PlayerArmy].Pos[0] = 200;
        GameArmies[PlayerArmy].Pos[2] = 220;
        GameArmies[PlayerArmy].Cell = {200, 220};
        GameArmies[PlayerArmy].Active = 1;
        GameArmies[1].Pos[0] = 300;
        GameArmies[1].Pos[2] = 180;
        GameArmies[1].Active = 1;
        const float places[][2] = {{160, 330}, {330, 300}};
        for (int32_t b = 1; b <= MapBuildings.Count && b <= 2; b++) {
            MapBuildings[b].Pos[0] = places[b - 1][0];
            MapBuildings[b].Pos[2] = places[b - 1][1];
            MapBuildings[b].BuildingType = static_cast<uint8_t>(b == 1 ? 1 : 2);
            BuildingTexts[b].Name = b == 1 ? u"Greyford" : u"Hollow Keep";
        }
        GameBuildings[1].OwnerArmy = PlayerArmy;

        StoryEventCount = 7;
        StoryEvents.assign(8, TStoryEvent{});
        StoryEventTexts.assign(8, TStoryEventText{});
        GameEvents.assign(8, TGameEvent{});
        for (TGameEvent& g : GameEvents)
            g.Stage = -1;
        GameClock = 3000LL * 10000;
        TStoryStage& main = Quest(1, u"The Siege of Hollow Keep",
                                  u"The keep to the east has closed its gates. Gather men at Greyford and ride for "
                                  u"the keep before the winter comes.",
                                  1, 600);
        main.Results.push_back(MakeStoryRule(JournalResultKind, JournalMarker, 1, 0, 0, 2));
        TStoryStage& sub1 = Quest(2, u"Men for the siege", u"Hire spearmen in Greyford.", 1, 900);
        sub1.Results.push_back(MakeStoryRule(JournalResultKind, JournalParent, 0, 0, 0, 1));
        sub1.Results.push_back(MakeStoryRule(JournalResultKind, JournalMarker, 1, 0, 0, 1));
        TStoryStage& sub2 = Quest(3, u"The miller's road", u"Find the road past the mill.", 1, 1200);
        sub2.Results.push_back(MakeStoryRule(JournalResultKind, JournalParent, 0, 0, 0, 1));
        TStoryStage& other = Quest(4, u"A stranger at the ford", u"A rider waits at the ford. He is watched.", 0, 1500);
        other.Results.push_back(MakeStoryRule(JournalResultKind, JournalMarker, 3, 0, 0, 1));
        Quest(5, u"The lost cart", u"Bring the cart back to the village.", 1, 1800);
        Quest(6, u"The burnt bridge", u"Rebuild the bridge before the thaw.", 1, 2000);
        // A later event completes one quest and fails another.
        TStoryStage& later = Quest(7, u"Word from the village", u"-", 0, 2400);
        later.JournalNote = 0;
        later.Results.push_back(MakeStoryRule(JournalResultKind, JournalCompletes, 0, 0, 0, 5));
        later.Results.push_back(MakeStoryRule(JournalResultKind, JournalFails, 0, 0, 0, 6));

        PlaceMapCameraOverGround(FixedGround);
        return BuildJournalWindow();
    }

    // The journal window and its mini-map over the stand-in map picture,
    // with no quest listed yet.
    bool BuildJournalWindow()
    {
        SetParticleRender(MainRender);
        StandInMapPicture();
        ResetQuestEntries();
        JournalScreen_Create();
        JournalScreen_CreateMiniMap();
        BuildMiniMapIcons();
        return JournalState.Window != nullptr;
    }

    void OpenJournal()
    {
        ASSERT_TRUE(JournalScreen_PrepareOpen());
        OpenScreen(JournalState.Window, &JournalState.HotkeyHeld);
        WaitFrames(3);
    }

    void Click(const char* name) { TScreenHarness::ClickControl(*JournalState.Window, name); }

    // The row of an event; none when it is not listed.
    static const TQuestRow* RowOf(int32_t event)
    {
        for (const TQuestRow& r : JournalState.QuestList.Rows)
            if (r.Event == event)
                return &r;
        return nullptr;
    }
    // A shown row whose title line is drawn red.
    void ExpectRedRow(int32_t event) const
    {
        const TQuestRow* row = RowOf(event);
        ASSERT_NE(row, nullptr) << event;
        ASSERT_NE(row->Visible, 0) << event;
        const int32_t listX = JournalState.Window->GetValue("s_List.x");
        EXPECT_GT(Count(listX, row->Top, listX + 760, row->Top + 30, Reddish), 20) << event;
    }
    // The hero's yellow marker at a world place on the mini-map.
    void ExpectHeroMarkerAt(float worldX, float worldZ) const
    {
        ASSERT_EQ(MiniMapState.HeroVisible, 1);
        const uint32_t hero = Pixel(MiniMapScreenX(worldX), MiniMapScreenY(worldZ));
        EXPECT_GT((hero >> 16) & 255, 180u) << std::hex << hero;
        EXPECT_GT((hero >> 8) & 255, 150u) << std::hex << hero;
    }

    TQuestListGeometry ListGeometry() const
    {
        TQuestListGeometry g;
        g.ListX = JournalState.Window->GetValue("s_List.x");
        g.ListY = JournalState.Window->GetValue("s_List.y");
        g.ListWidth = JournalState.Window->GetValue("s_List.width");
        g.ListHeight = JournalState.Window->GetValue("s_List.height");
        g.TitleHeight = JournalState.Window->GetValue("row.titleheight");
        g.BoxSize = JournalState.Window->GetValue("row.boxsize");
        return g;
    }
    TQuestRowBoxes RowBoxes(size_t row) const
    {
        return QuestRowBoxes(ListGeometry(), JournalState.QuestList.Rows[row].Top, JournalState.QuestList.Rows[row].Sub);
    }
    void ClickBox(const TQuestBoxRect& r) { ClickAt(r.X + r.Width / 2, r.Y + r.Height / 2); }

    static bool Light(uint32_t p)
    {
        return ((p >> 16) & 255) > 200 && ((p >> 8) & 255) > 190 && (p & 255) > 150;
    }
    static bool Golden(uint32_t p)
    {
        const int32_t r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
        return r > 180 && g > 140 && b < 150 && r > b + 60;
    }
    static bool Near(uint32_t p, const uint8_t (&c)[3], int32_t tolerance)
    {
        const int32_t r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
        return std::abs(r - c[0]) <= tolerance && std::abs(g - c[1]) <= tolerance && std::abs(b - c[2]) <= tolerance;
    }
    static bool Reddish(uint32_t p)
    {
        const int32_t r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
        return r > 150 && g < 90 && b < 90;
    }
};

// Every row of the journal's table (docs/inputs/map.md), one harness
// window: the journal opened when a row needs it, each row's key, click,
// wheel or drag given as a player gives it, and what the journal did.
TEST_F(JournalScreenTest, EveryRowOfTheJournal)
{
    if (!StartJournal())
        return;
    UpdateQuestEntry(7);
    // Two quests long enough that every quest makes a list taller than its
    // area, for the wheel over the list.
    std::u16string longText;
    for (int i = 0; i < 12; i++)
        longText += u"The river has taken the old bridge and the new one will not stand before the thaw. ";
    for (int32_t e : {5, 6})
        StoryEventTexts[e].JournalTexts = {longText};
    // A filter box's click, the main quest's track or expand box, the wheel
    // over the quest list.
    enum TInput : uint8_t { KeyTap, ClickControl, WheelOverMap, DragMap, ClickFilter, ClickTrack, ClickExpand,
                            WheelOverList };
    // The filter boxes, their mini-map flags and their hints' keys.
    const struct {
        const char* Box;
        uint8_t* Shown;
        const char* Hint;
    } filters[] = {{"cb_Castles", &MiniMapState.ShowCastles, "JournalBuildings"},
                   {"cb_Armies", &MiniMapState.ShowArmies, "JournalArmies"},
                   {"cb_Coats", &MiniMapState.ShowCoats, "JournalCoats"},
                   {"cb_Tituls", &MiniMapState.ShowTitles, "JournalTituls"}};
    // The main quest's row in the list shown.
    const auto mainRow = [] {
        for (size_t i = 0; i < JournalState.QuestList.Rows.size(); ++i)
            if (JournalState.QuestList.Rows[i].Event == 1)
                return i;
        return JournalState.QuestList.Rows.size();
    };
    // Afterwards: the journal closed onto the map, or the filter chosen
    // (0: not looked at), or the mini-map's zoom (0: not looked at), or the
    // picture moved by the drag.
    const struct {
        const char* Row;
        TInput Input;
        int32_t Key;
        const char* Control;
        float ZoomBefore;
        bool Closes;
        int32_t Filter;
        float Zoom;
    } rows[] = {
        {"journal.key.m", KeyTap, 'M', nullptr, 1, true, 0, 0},
        {"journal.key.j", KeyTap, 'J', nullptr, 1, true, 0, 0},
        {"journal.key.q", KeyTap, 'Q', nullptr, 1, true, 0, 0},
        {"journal.key.space", KeyTap, 32, nullptr, 1, true, 0, 0},
        {"journal.key.esc", KeyTap, 27, nullptr, 1, true, 0, 0},
        {"journal.left-click.close", ClickControl, 0, "b_Close", 1, true, 0, 0},
        {"journal.key.f1", KeyTap, 0x70, nullptr, 1, false, QuestFilterMain, 0},
        {"journal.key.f2", KeyTap, 0x71, nullptr, 1, false, QuestFilterOther, 0},
        {"journal.key.f3", KeyTap, 0x72, nullptr, 1, false, QuestFilterDone, 0},
        {"journal.key.f4", KeyTap, 0x73, nullptr, 1, false, QuestFilterAll, 0},
        {"journal.left-click.main", ClickControl, 0, "b_Main", 1, false, QuestFilterMain, 0},
        {"journal.left-click.other", ClickControl, 0, "b_Other", 1, false, QuestFilterOther, 0},
        {"journal.left-click.done", ClickControl, 0, "b_Done", 1, false, QuestFilterDone, 0},
        {"journal.left-click.all", ClickControl, 0, "b_All", 1, false, QuestFilterAll, 0},
        {"journal.key.numpad-plus", KeyTap, 0x6B, nullptr, 1, false, 0, 1.5f},
        {"journal.key.numpad-minus", KeyTap, 0x6D, nullptr, 2, false, 0, 1.5f},
        {"journal.left-click.zoom-in", ClickControl, 0, "b_Plus", 1, false, 0, 1.5f},
        {"journal.left-click.zoom-out", ClickControl, 0, "b_Minus", 2, false, 0, 1.5f},
        {"journal.wheel.map", WheelOverMap, 0, nullptr, 1, false, 0, 1.5f},
        {"journal.drag.map", DragMap, 0, nullptr, 2, false, 0, 0},
        {"journal.left-click.castles", ClickFilter, 0, "cb_Castles", 1, false, 0, 0},
        {"journal.left-click.armies", ClickFilter, 0, "cb_Armies", 1, false, 0, 0},
        {"journal.left-click.coats", ClickFilter, 0, "cb_Coats", 1, false, 0, 0},
        {"journal.left-click.tituls", ClickFilter, 0, "cb_Tituls", 1, false, 0, 0},
        {"journal.left-click.track", ClickTrack, 0, nullptr, 1, false, 0, 0},
        {"journal.left-click.expand", ClickExpand, 0, nullptr, 1, false, 0, 0},
        {"journal.wheel.list", WheelOverList, 0, nullptr, 1, false, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Row);
        if (!IsOpen(JournalState.Window)) {
            OpenJournal();
            ASSERT_TRUE(IsOpen(JournalState.Window));
        }
        SetMiniMapZoom(false, row.ZoomBefore);
        UpdateMiniMapView();
        WaitFrames(1);
        const int32_t px = MiniMapScreenX(300), py = MiniMapScreenY(300);
        const auto* filter = std::find_if(std::begin(filters), std::end(filters), [&row](const auto& f) {
            return row.Control != nullptr && std::strcmp(f.Box, row.Control) == 0;
        });
        const uint8_t shownBefore = filter != std::end(filters) ? *filter->Shown : 0;
        const size_t quest = mainRow();
        const int32_t tracked = JournalState.QuestEntries[1].Tracked, expanded = JournalState.QuestEntries[1].Expanded;
        const int32_t scroll = JournalState.Scroll;
        switch (row.Input) {
        case KeyTap:
            TapKey(row.Key);
            break;
        case ClickControl:
            Click(row.Control);
            break;
        case WheelOverMap:
            Move(px, py);
            WaitFrames(1);
            Wheel(1);
            break;
        case DragMap:
            Move(px, py);
            WaitFrames(1);
            Press();
            WaitFrames(1);
            Move(px - 60, py + 40);
            WaitFrames(2);
            Release();
            break;
        case ClickFilter:
            ASSERT_NE(filter, std::end(filters));
            Click(row.Control);
            break;
        case ClickTrack:
        case ClickExpand:
            ASSERT_LT(quest, JournalState.QuestList.Rows.size());
            ClickBox(row.Input == ClickTrack ? RowBoxes(quest).Track : RowBoxes(quest).Expand);
            break;
        case WheelOverList: {
            const TQuestListGeometry g = ListGeometry();
            Move(g.ListX + 200, g.ListY + 200);
            WaitFrames(1);
            Wheel(-1);
            break;
        }
        }
        WaitFrames(3);
        EXPECT_EQ(IsOpen(JournalState.Window), !row.Closes);
        if (row.Closes) {
            EXPECT_EQ(MapState.Frozen, 0);
        }
        if (row.Filter != 0) {
            EXPECT_EQ(JournalState.QuestFilter, row.Filter);
        }
        if (row.Zoom != 0) {
            EXPECT_FLOAT_EQ(MiniMapState.Zoom, row.Zoom);
        }
        if (row.Input == DragMap) {
            EXPECT_NEAR(MiniMapScreenX(300), px - 60, 3) << "the picture follows the pointer";
        }
        if (row.Input == ClickFilter) {
            // The filter turned, and the box's hint tells the new state.
            EXPECT_EQ(*filter->Shown, shownBefore != 0 ? 0 : 1);
            const THint& hint = MainHint();
            EXPECT_EQ(hint.Owner, Control(*JournalState.Window, row.Control));
            ASSERT_FALSE(hint.Lines.empty());
            ASSERT_NE(hint.Lines[0].List, nullptr);
            ASSERT_FALSE(hint.Lines[0].List->Texts.empty());
            EXPECT_EQ(hint.Lines[0].List->Texts[0],
                      InterfaceHints()(std::string(filter->Hint) + (*filter->Shown != 0 ? "On" : "Off")));
        }
        if (row.Input == ClickTrack) {
            EXPECT_EQ(JournalState.QuestEntries[1].Tracked, tracked != 0 ? 0 : 1);
            EXPECT_EQ(JournalState.QuestEntries[1].Expanded, expanded) << "the track box alone";
        }
        if (row.Input == ClickExpand) {
            EXPECT_EQ(JournalState.QuestEntries[1].Expanded, expanded != 0 ? 0 : 1);
            EXPECT_EQ(JournalState.QuestEntries[1].Tracked, tracked) << "the expand box alone";
        }
        if (row.Input == WheelOverList) {
            // One notch down the list: a twentieth of its range.
            EXPECT_GT(JournalState.Scroll, scroll) << "the list scrolled";
        }
    }
}

TEST_F(JournalScreenTest, RowsMiniMapFiltersZoomAndClose)
{
    if (!StartJournal())
        return;
    UpdateQuestEntry(7);
    EXPECT_TRUE(HasNewQuests());
    OpenJournal();
    ASSERT_TRUE(IsOpen(JournalState.Window));
    EXPECT_FALSE(HasNewQuests());
    EXPECT_EQ(JournalState.QuestFilter, QuestFilterMain);

    // Track the main quest so that its marker shows; show everything.
    Click("b_All");
    SetQuestTracked(0, true);
    WaitFrames(2);
    Shot("journal_fixture");
    // The hero's marker at the army's place on the mini-map.
    ExpectHeroMarkerAt(200, 220);
    ASSERT_EQ(MiniMapState.QuestMarkers.size(), 1u);
    EXPECT_EQ(MiniMapState.QuestMarkers[0].first, MiniMapScreenX(330));

    // "s_Map" shows the scene's picture inside and the paper at its margin,
    // where the land fades out: the land and the river as drawn, the paper's
    // own colour at the edge.
    const int32_t mapX = JournalState.Window->GetValue("s_Map.x"), mapY = JournalState.Window->GetValue("s_Map.y");
    const int32_t mapW = JournalState.Window->GetValue("s_Map.width"), mapH = JournalState.Window->GetValue("s_Map.height");
    const int32_t probeY = mapY + mapH * 9 / 10;
    EXPECT_PRED3(Near, Pixel(mapX + mapW / 10, probeY), Land, 4) << std::hex << Pixel(mapX + mapW / 10, probeY);
    EXPECT_PRED3(Near, Pixel(mapX + mapW * 83 / 128, probeY), River, 4)
        << std::hex << Pixel(mapX + mapW * 83 / 128, probeY);
    constexpr uint8_t Paper[3] = {0xE2, 0xCF, 0xA0};
    EXPECT_PRED3(Near, Pixel(mapX + 1, probeY), Paper, 8) << std::hex << Pixel(mapX + 1, probeY);

    // The failed quest's row is drawn red.
    ExpectRedRow(6);

    Click("b_Done");
    EXPECT_EQ(JournalState.QuestFilter, QuestFilterDone);
    WaitFrames(2);
    Shot("journal_fixture_done");
    // The chosen filter's button shows pressed; the one chosen before, which
    // the mouse left while it was held, goes back to its plain look.
    const auto* all = dynamic_cast<const TGUI_Button*>(JournalState.Window->FindObject("b_All"));
    const auto* done = dynamic_cast<const TGUI_Button*>(JournalState.Window->FindObject("b_Done"));
    ASSERT_NE(all, nullptr);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->Held, 1);
    EXPECT_EQ(done->Current, done->Pressed);
    EXPECT_EQ(all->Held, 0);
    EXPECT_EQ(all->Current, all->Normal);
    for (const TQuestRow& r : JournalState.QuestList.Rows)
        EXPECT_EQ(r.Visible != 0, r.Event == 5 || r.Event == 6) << r.Event;

    // Zoom 2 about a point of the map, then drag the picture.
    const int32_t px = MiniMapScreenX(300), py = MiniMapScreenY(300);
    Move(px, py);
    WaitFrames(1);
    Wheel(1);
    WaitFrames(1);
    Wheel(1);
    WaitFrames(2);
    EXPECT_FLOAT_EQ(MiniMapState.Zoom, 2.0f);
    EXPECT_NEAR(MiniMapScreenX(300), px, 2);
    Press();
    WaitFrames(1);
    Move(px - 60, py + 40);
    WaitFrames(2);
    Release();
    WaitFrames(2);
    EXPECT_NEAR(MiniMapScreenX(300), px - 60, 3);
    Shot("journal_minimap_zoom");

    KeyDown('M');
    WaitFrames(1);
    KeyUp('M');
    WaitFrames(3);
    EXPECT_FALSE(IsOpen(JournalState.Window));
    EXPECT_EQ(MapState.Frozen, 0);
}

TEST_F(JournalScreenTest, ClickedBoxesTrackAndOpenQuestsAndTheMapShowsNamesAndTheViewOutline)
{
    if (!StartJournal())
        return;
    OpenJournal();
    ASSERT_TRUE(IsOpen(JournalState.Window));
    ASSERT_GE(JournalState.QuestList.Rows.size(), 3u);
    ASSERT_EQ(JournalState.QuestList.Rows[0].Event, 1);
    ASSERT_TRUE(JournalState.QuestList.Rows[0].TrackShown);

    // Nothing tracked: no quest marker; a click on the main quest's track
    // box tracks it and its marker shows on the keep, with golden sparks
    // rising above it, clear of the keep's own icon and name.
    WaitFrames(1);
    EXPECT_TRUE(MiniMapState.QuestMarkers.empty());
    const int32_t kx = MiniMapScreenX(330), ky = MiniMapScreenY(300);
    const int32_t sparksBefore = Count(kx - 24, ky - 44, kx + 24, ky - 18, Golden);
    ClickBox(RowBoxes(0).Track);
    EXPECT_EQ(JournalState.QuestEntries[1].Tracked, 1);
    ASSERT_EQ(MiniMapState.QuestMarkers.size(), 1u);
    EXPECT_EQ(MiniMapState.QuestMarkers[0].first, MiniMapScreenX(330));
    ASSERT_TRUE(QuestMarkerEffectLoaded());
    WaitFrames(1);
    EXPECT_EQ(sparksBefore, 0);
    EXPECT_GT(Count(kx - 24, ky - 44, kx + 24, ky - 18, Golden), 15);

    // Opening the quest shows its sub-quest's box, ticked with it; the
    // sub-quest's marker (on Greyford) joins. Unticking it takes it away.
    ASSERT_TRUE(JournalState.QuestList.Rows[1].Sub);
    EXPECT_FALSE(JournalState.QuestList.Rows[1].TrackShown);
    ClickBox(RowBoxes(0).Expand);
    EXPECT_EQ(JournalState.QuestEntries[1].Expanded, 1);
    EXPECT_TRUE(JournalState.QuestList.Rows[1].TrackShown);
    EXPECT_TRUE(JournalState.QuestList.Rows[1].TrackTicked);
    WaitFrames(1);
    EXPECT_EQ(MiniMapState.QuestMarkers.size(), 2u);
    Shot("journal_boxes");
    // The open quest's frame runs down the list's left side past its two
    // sub-rows, to the next row's top.
    EXPECT_EQ(JournalState.QuestList.Rows[0].FrameHeight,
              JournalState.QuestList.Rows[0].Height + JournalState.QuestList.Rows[1].Height + JournalState.QuestList.Rows[2].Height);
    const int32_t frameX = ListGeometry().ListX + 6;
    auto bronze = [](uint32_t p) {
        const int32_t r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
        return r > g + 20 && g > b + 20 && r < 200;
    };
    const int32_t subY = JournalState.QuestList.Rows[2].Top + JournalState.QuestList.Rows[2].Height / 2;
    EXPECT_TRUE(bronze(Pixel(frameX, subY))) << std::hex << Pixel(frameX, subY);
    ClickBox(RowBoxes(0).Expand);
    WaitFrames(1);
    EXPECT_FALSE(bronze(Pixel(frameX, subY))) << std::hex << Pixel(frameX, subY);
    ClickBox(RowBoxes(0).Expand);
    EXPECT_EQ(JournalState.QuestEntries[1].Expanded, 1);
    ClickBox(RowBoxes(1).Track);
    EXPECT_EQ(JournalState.QuestEntries[2].Tracked, 0);
    EXPECT_EQ(MiniMapState.QuestMarkers.size(), 1u);

    // Greyford's name right of its icon, gone with the names box off.
    const int32_t gx = MiniMapScreenX(160), gy = MiniMapScreenY(330);
    const int32_t named = Count(gx + 18, gy - 10, gx + 110, gy + 10, Light);
    EXPECT_GT(named, 20);
    // The view outline's edge between its first two corners.
    const int32_t ox = (MiniMapScreenX(240) + MiniMapScreenX(300)) / 2, oy = MiniMapScreenY(260);
    EXPECT_GT(Count(ox - 10, oy - 4, ox + 10, oy + 5, Light), 5);
    ClickControl(*JournalState.Window, "cb_Tituls");
    EXPECT_EQ(MiniMapState.ShowTitles, 0);
    WaitFrames(1);
    EXPECT_LT(Count(gx + 18, gy - 10, gx + 110, gy + 10, Light), named / 4);
    // The box's hint tells what the next click does.
    const THint& hint = MainHint();
    EXPECT_EQ(hint.Owner, Control(*JournalState.Window, "cb_Tituls"));
    ASSERT_FALSE(hint.Lines.empty());
    ASSERT_NE(hint.Lines[0].List, nullptr);
    ASSERT_FALSE(hint.Lines[0].List->Texts.empty());
    EXPECT_EQ(hint.Lines[0].List->Texts[0], u"Show the names");
}

// A list taller than its area: the bar at its end shows the last row at the
// area's foot, the wheel over the list moves by a twentieth of the range and
// the bar follows it, a click lands on a box where the scrolled row is
// drawn, and another filter goes back to the top.
TEST_F(JournalScreenTest, TheBarAndTheWheelScrollAListTallerThanItsArea)
{
    if (!StartJournal())
        return;
    std::u16string longText;
    for (int i = 0; i < 12; i++)
        longText += u"The river has taken the old bridge and the new one will not stand before the thaw. ";
    for (int32_t e : {5, 6})
        StoryEventTexts[e].JournalTexts = {longText};
    OpenJournal();
    Click("b_All");
    WaitFrames(1);
    auto* bar = dynamic_cast<TGUI_ScrollBar*>(JournalState.Window->FindObject("sb_Bar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(JournalState.Scroll, 0);
    const TQuestListGeometry g = ListGeometry();
    const TQuestRow& last = JournalState.QuestList.Rows.back();
    ASSERT_EQ(last.Event, 6);
    ASSERT_GT(last.Top + last.Height, g.ListY + g.ListHeight);

    // The bar dragged to its end and half-way.
    bar->SetPosition(1);
    WaitFrames(1);
    const int32_t range = JournalState.Scroll;
    EXPECT_GT(range, 0);
    EXPECT_LE(last.Top + last.Height - range, g.ListY + g.ListHeight);
    EXPECT_GT(last.Top + last.Height - range, g.ListY + g.ListHeight - 40);
    bar->SetPosition(0.5f);
    WaitFrames(1);
    EXPECT_NEAR(JournalState.Scroll, range / 2, 1);

    // The wheel over the list, up a notch, then down past the end.
    Move(g.ListX + 200, g.ListY + 200);
    WaitFrames(1);
    const int32_t before = JournalState.Scroll;
    Wheel(1);
    WaitFrames(1);
    EXPECT_NEAR(JournalState.Scroll, before - range / 20, 1);
    EXPECT_NEAR(bar->Position, static_cast<float>(JournalState.Scroll) / range, 1e-4);
    for (int i = 0; i < 25; i++) {
        Wheel(-1);
        WaitFrames(1);
    }
    EXPECT_EQ(JournalState.Scroll, range);
    EXPECT_FLOAT_EQ(bar->Position, 1.0f);

    // The last row's expand box where it is drawn now.
    TQuestBoxRect expand = RowBoxes(JournalState.QuestList.Rows.size() - 1).Expand;
    expand.Y -= JournalState.Scroll;
    ASSERT_EQ(JournalState.QuestEntries[6].Expanded, 0);
    ClickBox(expand);
    EXPECT_EQ(JournalState.QuestEntries[6].Expanded, 1);

    Click("b_Main");
    WaitFrames(1);
    EXPECT_EQ(JournalState.Scroll, 0);
    EXPECT_FLOAT_EQ(bar->Position, 0.0f);
}

// The sample after its first quests, in the order it gives them: the
// welcome's main quest with markers on Ravenscar Keep and on Red Jory, the
// marksman's tip about Jory's camp with a marker on it, the pedlar's salve
// and Jory beaten listed under the main quest (the beating fails the tip),
// the rider's summons to Thornwall with a marker at the gate, and the
// greeting at the gate, which completes it.
TEST_F(JournalScreenTest, TheSampleAfterItsFirstQuests)
{
    if (!Start())
        return;
    ASSERT_NO_FATAL_FAILURE(LoadSample());
    const int32_t welcome = 1, beaten = 2, pedlar = 5, rider = 9, marksman = 10, gate = 12;
    ASSERT_GE(StoryEventCount, gate);
    int64_t clock = 600;
    for (int32_t e : {welcome, marksman, pedlar, beaten, rider, gate}) {
        GameEvents[e].TimesFired = 1;
        GameEvents[e].Stage = 0;
        GameEvents[e].LastClock = clock * 10000;
        clock += 300;
    }
    GameClock = clock * 10000;
    // The camera's ground about the company.
    LookAboutTheCompany({{-30, 25}, {30, 25}, {40, -25}, {-40, -25}});
    const float heroX = GameArmies[PlayerArmy].Pos[0], heroZ = GameArmies[PlayerArmy].Pos[2];
    ASSERT_TRUE(BuildJournalWindow());
    OpenJournal();
    ASSERT_TRUE(IsOpen(JournalState.Window));

    // The entries as the sample's results make them.
    ASSERT_EQ(JournalState.QuestEntries[welcome].State, QuestMain);
    // The keep, Jory's band where it stands and the camp it comes back to:
    // a new player finds the band near one of its two marks.
    ASSERT_EQ(JournalState.QuestEntries[welcome].Markers.size(), 3u);
    EXPECT_EQ(JournalState.QuestEntries[welcome].Markers[0].Kind, QuestMarkerBuilding);
    EXPECT_EQ(JournalState.QuestEntries[welcome].Markers[1].Kind, QuestMarkerArmy);
    EXPECT_EQ(JournalState.QuestEntries[welcome].Markers[2].Kind, QuestMarkerBuilding);
    // The building record is packed: its position is read by value.
    const float campX = MapBuildings[9].Pos[0], campZ = MapBuildings[9].Pos[2];
    EXPECT_EQ(JournalState.QuestEntries[welcome].Markers[2].X, campX) << "Crowfoot Camp";
    EXPECT_EQ(JournalState.QuestEntries[welcome].Markers[2].Z, campZ) << "Crowfoot Camp";
    EXPECT_EQ(JournalState.QuestEntries[pedlar].Parent, welcome);
    EXPECT_EQ(JournalState.QuestEntries[beaten].Parent, welcome);
    EXPECT_EQ(JournalState.QuestEntries[marksman].Parent, 0);
    EXPECT_EQ(JournalState.QuestEntries[marksman].Marks, QuestFailed);
    EXPECT_EQ(JournalState.QuestEntries[rider].Marks, QuestCompleted);
    ASSERT_EQ(JournalState.QuestEntries[rider].Markers.size(), 1u);
    EXPECT_EQ(JournalState.QuestEntries[rider].Markers[0].Kind, QuestMarkerPoint);

    // Everything shown, the main quest open and tracked.
    Click("b_All");
    const TQuestRow* mainRow = RowOf(welcome);
    ASSERT_NE(mainRow, nullptr);
    const auto main = static_cast<int32_t>(mainRow - JournalState.QuestList.Rows.data());
    SetQuestExpanded(main, true);
    SetQuestTracked(main, true);
    WaitFrames(2);
    Shot("journal");
    // The main quest's markers, the keep's, Jory's and his camp's, show.
    EXPECT_EQ(MiniMapState.QuestMarkers.size(), 3u);
    // The hero's marker at the company's place; the failed tip's row red.
    ExpectHeroMarkerAt(heroX, heroZ);
    ExpectRedRow(marksman);

    Click("b_Done");
    WaitFrames(2);
    Shot("journal_done");
    for (const TQuestRow& r : JournalState.QuestList.Rows)
        EXPECT_EQ(r.Visible != 0, r.Event == rider || r.Event == marksman) << r.Event;
}

// The journal as the player sees it on the screens the layouts are written
// for: the panel leaves a margin of the screen at either side, and the
// list, its bar, the filters, the mini-map with its boxes and the close
// button stand inside the panel, side by side and over none of the others.
class JournalLayoutTest : public JournalScreenTest, public ::testing::WithParamInterface<TPlayScreen> {
protected:
    JournalLayoutTest() : JournalScreenTest(GetParam()) {}
};

struct TLayoutBox {
    const char* Name;
    int32_t X, Y, Width, Height;
};

TEST_P(JournalLayoutTest, ThePanelLeavesAMarginAndItsPartsStandApart)
{
    ASSERT_TRUE(StartJournal());
    OpenJournal();
    Shot("journal_layout_" + std::to_string(GetParam().Width));
    const auto value = [](const std::string& name) { return JournalState.Window->GetValue(name); };
    const auto object = [](const char* name) {
        const TGUI_Object* o = JournalState.Window->FindObject(name);
        return o != nullptr ? TLayoutBox{name, o->X, o->Y, o->Width, o->Height} : TLayoutBox{name, 0, 0, 0, 0};
    };
    const auto sprite = [&](const char* name) {
        const std::string n = name;
        return TLayoutBox{name, value(n + ".x"), value(n + ".y"), value(n + ".width"), value(n + ".height")};
    };
    const int32_t screenWidth = GUIVirtualSize.Width;
    const TLayoutBox panel = sprite("s_Panel");
    EXPECT_GE(panel.X, 40) << "a margin of the screen on the left";
    EXPECT_LE(panel.X + panel.Width, screenWidth - 40) << "and on the right";
    const TLayoutBox parts[] = {sprite("s_List"),    object("sb_Bar"),  sprite("s_Map"),  object("b_All"),
                                object("b_Main"),    object("b_Other"), object("b_Done"), object("cb_Castles"),
                                object("cb_Tituls"), object("b_Minus"), object("b_Plus"), object("b_Close")};
    for (const TLayoutBox& part : parts) {
        SCOPED_TRACE(part.Name);
        ASSERT_GT(part.Width, 0);
        EXPECT_GE(part.X, panel.X + 20);
        EXPECT_LE(part.X + part.Width, panel.X + panel.Width - 20);
        EXPECT_GE(part.Y, panel.Y + 20);
        EXPECT_LE(part.Y + part.Height, panel.Y + panel.Height - 20);
        for (const TLayoutBox& other : parts) {
            if (&other != &part) {
                EXPECT_FALSE(part.X < other.X + other.Width && other.X < part.X + part.Width &&
                             part.Y < other.Y + other.Height && other.Y < part.Y + part.Height)
                    << "over " << other.Name;
            }
        }
    }
    // The mini-map keeps its square, the list its rows' width.
    EXPECT_EQ(value("s_Map.width"), value("s_Map.height"));
    EXPECT_GE(value("s_List.width"), 700);
}

INSTANTIATE_TEST_SUITE_P(Screens, JournalLayoutTest, LayoutSizes(),
                         [](const ::testing::TestParamInfo<TPlayScreen>& info) {
                             return std::to_string(info.param.Width) + "x" + std::to_string(info.param.Height);
                         });

// The sample's journal as a player of either language sees it on the
// screens the layouts are written for, the map camera at its pitch: the
// rays through the view's upper corners pass over the horizon and end at
// the far plane, thousands of units off the map. The view's outline keeps
// to the mini-map's picture, and every name shown stands clear of the
// other names and of the icons.
class JournalSampleLayoutTest : public JournalScreenTest, public ::testing::WithParamInterface<TLayoutCase> {
protected:
    JournalSampleLayoutTest() : JournalScreenTest(std::get<0>(GetParam())) { Language = std::get<1>(GetParam()); }
};

bool BoxesMeet(const TMiniMapBox& a, const TMiniMapBox& b)
{
    return a.X < b.X + b.Width && b.X < a.X + a.Width && a.Y < b.Y + b.Height && b.Y < a.Y + a.Height;
}

// The names the mini-map drew in its last frame: none over another, none
// over the round picture of an icon drawn with it.
void ExpectMiniMapNamesApart()
{
    const TMiniMapState& m = MiniMapState;
    EXPECT_FALSE(m.NamesDrawn.empty());
    for (size_t a = 0; a < m.NamesDrawn.size(); a++) {
        const auto& [icon, box] = m.NamesDrawn[a];
        const std::string what = "the name of icon " + std::to_string(icon);
        for (size_t b = a + 1; b < m.NamesDrawn.size(); b++)
            EXPECT_FALSE(BoxesMeet(box, m.NamesDrawn[b].second))
                << what << " over the name of icon " << m.NamesDrawn[b].first;
        for (size_t i = 0; i < m.Icons.size(); i++)
            if (m.Icons[i].Visible != 0 && i != icon) {
                EXPECT_FALSE(BoxesMeet(box, MiniMapIconPicture(MiniMapIconBox(m.Icons[i])))) << what << " over icon " << i;
            }
    }
}

TEST_P(JournalSampleLayoutTest, TheOutlineKeepsToTheMapAndNamesStandApart)
{
    ASSERT_TRUE(Start());
    ASSERT_NO_FATAL_FAILURE(LoadSample());
    LookAboutTheCompany({{-9000, 30000}, {9000, 30000}, {40, -25}, {-40, -25}});
    ASSERT_TRUE(BuildJournalWindow());
    OpenJournal();
    ASSERT_TRUE(IsOpen(JournalState.Window));
    WaitFrames(2);
    Shot("journal_sample_" + Language + "_" + std::to_string(Width));

    const TMiniMapState& m = MiniMapState;
    ASSERT_EQ(m.OutlineShown, 1);
    for (int32_t i = 0; i < m.OutlineCount; i++) {
        EXPECT_GE(m.OutlineX[i], m.View.X) << "corner " << i;
        EXPECT_LE(m.OutlineX[i], m.View.X + m.View.Width) << "corner " << i;
        EXPECT_GE(m.OutlineY[i], m.View.Y) << "corner " << i;
        EXPECT_LE(m.OutlineY[i], m.View.Y + m.View.Height) << "corner " << i;
    }
    ExpectMiniMapNamesApart();
}

INSTANTIATE_TEST_SUITE_P(LayoutSizes, JournalSampleLayoutTest, LayoutCasesInBothLanguages(), LayoutCaseName);

} // namespace
