// Every caption of the sample's window descriptions fits the room it is
// given, in either language at either layout size: each screen is made as
// the start-up makes it (its captions take their words from the texts in the
// game's language), and each caption's words are measured with the font it
// is drawn with against its room: a caption over a button gets the button's
// width less 10 on either side (its ornaments), one over a picture the
// picture's width from its anchor, any other the screen's. The captions a
// screen fills only when it opens from a text key are rows of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/OS.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Sprites.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "render/resources/QX9_Render_Fonts.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/battle/Duskmarch_BattleLoading.h"
#include "screens/battle/Duskmarch_BattleLoadingState.h"
#include "screens/battle/Duskmarch_BattleMenu.h"
#include "screens/battle/Duskmarch_BattleMenuState.h"
#include "screens/battle/hud/Duskmarch_Victory.h"
#include "screens/battle/hud/Duskmarch_VictoryState.h"
#include "screens/front/Duskmarch_GameLoading.h"
#include "screens/front/Duskmarch_GameLoadingState.h"
#include "screens/front/menus/Duskmarch_Achievements.h"
#include "screens/front/menus/Duskmarch_AchievementsState.h"
#include "screens/front/menus/Duskmarch_MainMenu.h"
#include "screens/front/menus/Duskmarch_Options.h"
#include "screens/front/menus/Duskmarch_SelectHero.h"
#include "screens/front/menus/Duskmarch_SelectHeroState.h"
#include "screens/front/menus/Duskmarch_SelectScenario.h"
#include "screens/front/menus/Duskmarch_SelectScenarioState.h"
#include "screens/front/menus/Duskmarch_TopScores.h"
#include "screens/front/menus/Duskmarch_TopScoresState.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/map/Duskmarch_Assault.h"
#include "screens/map/Duskmarch_AssaultState.h"
#include "screens/map/Duskmarch_Map.h"
#include "screens/map/Duskmarch_MapMenu.h"
#include "screens/map/Duskmarch_MapMenuState.h"
#include "screens/map/Duskmarch_MapState.h"
#include "screens/map/events/Duskmarch_EventState.h"
#include "screens/map/events/Duskmarch_EventWindow.h"
#include "screens/map/journal/Duskmarch_Journal.h"
#include "screens/map/journal/Duskmarch_JournalState.h"
#include "screens/map/saves/Duskmarch_SaveLoad.h"
#include "tests/screens/ScreenHarness.h"
#include "tests/screens/front/FrontTestSupport.h"

namespace {

// A caption a screen sets from a text key only when it opens.
struct TKeyedCaption {
    const char* Caption;
    const char* Key;
};

struct TScreenCase {
    const char* File;
    std::function<TGUI_GraphicWindow*()> Make;
    std::function<void()> Destroy;
    std::vector<TKeyedCaption> OnOpen;
};

// A window's own pointer dropped as the tests leave windows: out of the open
// windows and deleted.
template <class TWindow> void DeleteWindow(TWindow*& window)
{
    GUI_OpenWindows.erase(std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), window), GUI_OpenWindows.end());
    delete window;
    window = nullptr;
}

std::vector<TScreenCase> Screens()
{
    return {
        {"MainMenu",
         [] { return MainMenuScreen_Create(), MainMenu_Window; },
         [] { DeleteWindow(MainMenu_Window); },
         {}},
        {"SaveLoad", [] { return SaveLoadScreen_Create(), SaveLoad_Window; }, DestroySaveLoadWindow, {}},
        {"Options",
         [] { return OptionsScreen_Create(), static_cast<TGUI_GraphicWindow*>(Options_Window); },
         DestroyOptionsWindow,
         {}},
        {"SelectScenario",
         [] { return SelectScenarioScreen_Create(), SelectScenarioState.Window; },
         [] {
             DestroyScreenWindow(SelectScenarioState.Window, SelectScenarioScreen_Free);
             SelectScenarioState.Window = nullptr;
         },
         {}},
        {"SelectHero",
         [] { return SelectHeroScreen_Create(), SelectHeroState.Window; },
         [] {
             // The objects its creation added in code are the creator's to free.
             TGUI_GraphicWindow* window = SelectHeroState.Window;
             for (const char* name : {"l_HeroDescription", "e_HeroName"})
                 if (TGUI_Object* object = window->FindObject(name)) {
                     window->RemoveObject(object);
                     delete object;
                 }
             DestroyScreenWindow(window, [] {});
             SelectHeroState.Window = nullptr;
         },
         {}},
        {"ScenarioLoading",
         [] { return ScenarioLoadingScreen_Create(), ScenarioLoading_Window; },
         [] {
             TGUI_GraphicWindow* window = ScenarioLoading_Window;
             // The tip list is added in code, the creator's to free.
             std::vector<TGUI_Object*> lists;
             for (TGUI_Object* object : window->Objects)
                 if (dynamic_cast<TGUI_StringList*>(object) != nullptr)
                     lists.push_back(object);
             for (TGUI_Object* list : lists) {
                 window->RemoveObject(list);
                 delete list;
             }
             DestroyScreenWindow(window, [] {});
         },
         {}},
        {"Transfer",
         [] { return TransferScreen_Create(), GameLoadingScreen.Transfer_Window; },
         [] { DeleteWindow(GameLoadingScreen.Transfer_Window); },
         {}},
        {"TopScores", [] { return TopScoresScreen_Create(), TopScoresState.Window; }, TopScoresScreen_Free, {}},
        {"Achievements",
         [] { return AchievementsScreen_Create(), AchievementsState.Window; },
         AchievementsScreen_Free,
         {}},
        {"MapMenu",
         [] { return MapMenuScreen_Create(), MapMenuState.Window; },
         [] { DeleteWindow(MapMenuState.Window); },
         {}},
        {"Assault",
         [] { return AssaultScreen_Create(), AssaultState.Window; },
         [] {
             AssaultState.ArmyPanel.Destroy();
             AssaultState.EnemyPanel.Destroy();
             DeleteWindow(AssaultState.Window);
         },
         {}},
        {"Journal",
         [] { return JournalScreen_Create(), JournalState.Window; },
         [] { DeleteWindow(JournalState.Window); },
         {}},
        {"Event", [] { return EventScreen_Create(), EventState.Window; }, DestroyEventWindow, {}},
        {"BattleLoading",
         [] { return BattleLoadingScreen_Create(), BattleLoadingState.Window; },
         [] { DeleteWindow(BattleLoadingState.Window); },
         {}},
        {"BattleMenu",
         [] { return BattleMenuScreen_Create(), BattleMenuState.Window; },
         [] { DeleteWindow(BattleMenuState.Window); },
         {}},
        {"Victory",
         [] { return VictoryScreen_Create(), VictoryState.Window; },
         [] {
             VictoryScreen_Free();
             DeleteWindow(VictoryState.Window);
         },
         // Defeat: the ways out, and the two titles.
         {{"c_LoadBefore", "Defeat_Load"},
          {"c_ResetBattle", "Defeat_ResetBattle"},
          {"c_ExitToMenu", "Defeat_ExitToMenu"},
          {"c_ExitToWin", "Defeat_Exit"},
          {"c_Title", "TitleDefeat"},
          {"c_Title", "TitleVictory"}}},
        {"Map",
         [] {
             MapScreen_Create();
             return MapState.Window;
         },
         DestroyMapWindow,
         {}},
    };
}

// The room a caption has: its width and what gives it.
struct TRoom {
    int32_t Width = 0;
    std::string From;
};

bool Inside(int32_t x, int32_t y, int32_t left, int32_t top, int32_t width, int32_t height)
{
    return x >= left && x < left + width && y >= top && y < top + height;
}

// The room of a caption of the given text width, among the window's
// controls and pictures shown together with it (a window's pages stand on
// one another): a button or check box it is centred on gives its width less
// 20; else the smallest picture under its middle gives what lies between the
// caption's anchor and the picture's edges, as the caption is aligned; else
// the screen does.
TRoom RoomOf(const TGUI_GraphicWindow& window, const TGUI_Label& label, int32_t textWidth, int32_t screenWidth)
{
    const int32_t left = label.Align == 2 ? label.X - textWidth / 2 : label.Align == 3 ? label.X - textWidth : label.X;
    const int32_t cy = label.Y + std::max(label.Height, 1) / 2;
    for (size_t i = 0; i < window.Objects.size() && i < window.ObjectInfos.size(); i++) {
        const TGUI_Object* o = window.Objects[i];
        const uint8_t kind = window.ObjectInfos[i].Kind;
        if (o != nullptr && (kind == GUI_ELEMENT_BUTTON || kind == GUI_ELEMENT_CHECKBOX) &&
            o->Visible == label.Visible && label.Align == 2 && std::abs(label.X - (o->X + o->Width / 2)) <= 4 &&
            Inside(left + textWidth / 2, cy, o->X, o->Y, o->Width, o->Height))
            return {o->Width - 20, window.ObjectInfos[i].Name + ".width - 20"};
    }
    const auto within = [&label](int32_t from, int32_t to) {
        const int32_t x = label.X;
        return label.Align == 2 ? 2 * std::min(x - from, to - x) : label.Align == 3 ? x - from : to - x;
    };
    const T3D_Sprite* best = nullptr;
    std::string name;
    for (const TGUI_SpriteElement& element : window.SpriteElements) {
        const T3D_Sprite* sprite = MainRender->Sprite_Get(element.Sprite);
        if (sprite == nullptr || sprite->Vertices.empty() || element.Visible != label.Visible)
            continue;
        const int32_t x = static_cast<int32_t>(sprite->Vertices[0].X), y = static_cast<int32_t>(sprite->Vertices[0].Y);
        const int32_t w = static_cast<int32_t>(sprite->Width), h = static_cast<int32_t>(sprite->Height);
        if (!Inside(label.X, cy, x, y, w, h))
            continue;
        if (best == nullptr || w * h < static_cast<int32_t>(best->Width * best->Height)) {
            best = sprite;
            name = element.Name;
        }
    }
    if (best != nullptr) {
        const int32_t x = static_cast<int32_t>(best->Vertices[0].X);
        return {within(x, x + static_cast<int32_t>(best->Width)), "the picture " + name};
    }
    return {within(0, screenWidth), "the screen"};
}

// A caption the description does not place carries only a look (a font and
// a colour) for labels the screen makes.
bool PlacedByTheDescription(const TGUI_GraphicWindow& window, const std::string& name)
{
    return std::any_of(window.Expressions.begin(), window.Expressions.end(),
                       [&name](const TGUI_LayoutExpression& e) { return e.Name == name + ".x"; });
}

class CaptionsFitTest : public TScreenHarness, public ::testing::WithParamInterface<TLayoutCase> {
protected:
    CaptionsFitTest() : TScreenHarness(std::get<0>(GetParam())) { Language = std::get<1>(GetParam()); }
    void TearDown() override
    {
        if (Destroy)
            Destroy();
        TScreenHarness::TearDown();
    }
    std::function<void()> Destroy;

    // One row: the caption's words against its room.
    void ExpectFits(const std::string& file, const TGUI_GraphicWindow& window, const TGUI_Label& label,
                    const std::string& name, const std::u16string& text)
    {
        const T3D_Font* font = MainRender->Font_Get(label.GetFont());
        if (font == nullptr || text.empty())
            return;
        int32_t width = 0, height = 0;
        font->MeasureText(text, width, height, label.Interval, true);
        const TRoom room = RoomOf(window, label, width, GUIVirtualSize.Width);
        EXPECT_LE(width, room.Width) << file << ".ini " << name << " (" << Language << ", " << Width << "x" << Height
                                     << "): \"" << OS_WideToMultiByte(CP_UTF8, text) << "\" is " << width << " wide, "
                                     << room.From << " gives " << room.Width;
    }
};

TEST_P(CaptionsFitTest, EveryCaptionFitsItsRoom)
{
    ASSERT_TRUE(Start());
    const TTextSection texts = InterfaceTexts();
    for (const TScreenCase& screen : Screens()) {
        SCOPED_TRACE(screen.File);
        Destroy = screen.Destroy;
        TGUI_GraphicWindow* window = screen.Make();
        ASSERT_NE(window, nullptr);
        window->Arrange();
        size_t rows = 0;
        for (size_t i = 0; i < window->Objects.size() && i < window->ObjectInfos.size(); i++) {
            const auto* label = dynamic_cast<const TGUI_Label*>(window->Objects[i]);
            if (label == nullptr || window->ObjectInfos[i].Kind != GUI_ELEMENT_CAPTION ||
                !PlacedByTheDescription(*window, window->ObjectInfos[i].Name))
                continue;
            ExpectFits(screen.File, *window, *label, window->ObjectInfos[i].Name, label->GetText());
            rows++;
        }
        EXPECT_GT(rows, 0u) << "a window without captions";
        for (const TKeyedCaption& row : screen.OnOpen) {
            const auto* label = dynamic_cast<const TGUI_Label*>(window->FindObject(row.Caption));
            ASSERT_NE(label, nullptr) << row.Caption;
            const std::u16string text = texts(row.Key);
            EXPECT_FALSE(text.empty()) << row.Key;
            ExpectFits(screen.File, *window, *label, std::string(row.Caption) + " = " + row.Key, text);
        }
        Destroy();
        Destroy = nullptr;
    }
}

INSTANTIATE_TEST_SUITE_P(LayoutSizes, CaptionsFitTest, LayoutCasesInBothLanguages(), LayoutCaseName);

} // namespace
