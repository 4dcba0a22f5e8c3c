#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "engine/files/QX9_System_Ini.h"
#include "model/Support.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/world/World_Access.h"
#include "model/world/World_Clock.h"
#include "model/world/World_Economy.h"
#include "model/world/World_Tables.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Scenes.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/terrain/Landscape_Pipeline.h"
#include "scenes/map/Landscape_Placement.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/kit/Duskmarch_SharedTables.h"
#include "screens/kit/Duskmarch_RunOptions.h"
#include "screens/kit/panels/Duskmarch_ArmyPanel.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_HintTexts.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/kit/panels/Duskmarch_Companions.h"
#include "screens/map/Duskmarch_Map_Private.h"
#include "screens/map/Duskmarch_MapHooks.h"
#include "screens/map/Duskmarch_MiniMap_Private.h"
#include "screens/map/Duskmarch_MapWiring.h"
#include "screens/map/Duskmarch_MapMenu.h"
#include "screens/map/journal/Duskmarch_Journal.h"
#include "screens/map/Duskmarch_MapState.h"
#include "screens/map/Duskmarch_MiniMapState.h"



namespace {

void SetLabel(const char* name, const std::u16string& text)
{
    if (MapState.Window != nullptr)
        SetWindowLabelText(*MapState.Window, name, text);
}

std::u16string Ascii(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

std::u16string TextOf(const char* key)
{
    return InterfaceTexts()(key);
}

} // namespace

void SetMapPause(uint8_t paused)
{
    MapState.Paused = paused;
    if (paused == 0) {
        SetLabel("c_Pause", u" ");
    } else {
        // The window file cannot hold the sign's word in every language.
        SetLabel("c_Pause", InterfaceTexts().Or("MapPaused", u"Paused"));
    }
    if (MapState.Window == nullptr)
        return;
    // The shade covers the whole screen, so it is hidden rather than moved
    // aside; the ticked box is the mode the map is in.
    const char* shown = paused != 0 ? "1" : "0";
    MapState.Window->SetVariable("s_PauseShadow.Visible", shown, true);
    MapState.Window->SetVariable("s_Pause.Visible", shown, true);
    MapState.Window->Arrange();
    if (auto* go = dynamic_cast<TGUI_CheckBox*>(MapState.Window->FindObject("cb_Go")))
        go->Checked = paused != 0 ? 0 : 1;
    if (auto* pause = dynamic_cast<TGUI_CheckBox*>(MapState.Window->FindObject("cb_Pause")))
        pause->Checked = paused != 0 ? 1 : 0;
}

void SetGameSpeed(float speed)
{
    speed = std::clamp(speed, 0.5f, 4.0f);
    GameSpeed = speed;
    MapState.ClockTickMsX10000 = std::llround(80.0 / speed * 10000.0);
    char text[32];
    std::snprintf(text, sizeof text, "%.8f", static_cast<double>(speed));
    std::string s = text;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    SetLabel("c_Speed", Ascii(s));
}

std::u16string FormatClockTime(int32_t minute)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d:%02d", (minute / 60) % 24, minute % 60);
    return Ascii(text);
}

std::u16string FormatClockOrHour(int32_t minute, bool canonical)
{
    if (!canonical)
        return FormatClockTime(minute);
    // The hour's word comes from the texts in the player's language; the
    // English word stands in when the texts are not loaded.
    static const struct {
        const char* Key;
        const char16_t* English;
    } hours[8] = {{"HourMatins", u"Matins"},   {"HourLauds", u"Lauds"},      {"HourPrime", u"Prime"},
                  {"HourTerce", u"Terce"},     {"HourSext", u"Sext"},        {"HourNone", u"None"},
                  {"HourVespers", u"Vespers"}, {"HourCompline", u"Compline"}};
    const auto& hour = hours[((minute / 60) % 24) / 3];
    return InterfaceTexts().Or(hour.Key, hour.English);
}

std::u16string MapDateText(int32_t day)
{
    const std::u16string& month = MonthNames[static_cast<size_t>((day / 30) % 12)];
    return Ascii(std::to_string(day % 30 + 1)) + u" " + month;
}

TMapClockTime MapClockTime(int64_t gameClock, int32_t startDate)
{
    // A clock before the epoch still names a minute of its day and a day
    // before it.
    const int64_t minutes = GameMinutesOf(gameClock, startDate);
    const int64_t day = minutes / 1440 - (minutes % 1440 < 0 ? 1 : 0);
    return TMapClockTime{static_cast<int32_t>(minutes - day * 1440),
                         static_cast<int32_t>(std::clamp<int64_t>(day, 0, INT32_MAX))};
}

void UpdateClockLabels()
{
    // The game's calendar: in a campaign it goes on from the scenarios
    // before, which the saved games' dates count as well.
    const TMapClockTime time = MapClockTime(GameClock, GameStartDate);
    const int32_t m = time.Minute;
    const int32_t d = time.Day;
    if (m != MapState.ShownMinute) {
        MapState.ShownMinute = m;
        SetLabel("c_Time", FormatClockTime(m));
    }
    if (d != MapState.ShownDay) {
        MapState.ShownDay = d;
        SetLabel("c_Date", MapDateText(d));
    }
}

void UpdateMapResourcePanel()
{
    if (GameArmies.empty())
        return;
    // The camp shows the same five labels on its own line.
    const TTentResourceTexts texts = TentResourceTexts(GameArmies[PlayerArmy]);
    SetLabel("c_Gold", texts.Gold);
    SetLabel("c_Income", texts.Income);
    SetLabel("c_Castles", texts.Castles);
    SetLabel("c_Units", texts.Units);
    SetLabel("c_Units2", texts.Followers);
    // The building window shows the same figures on its own line.
    MapScreenHooks.UpdateBuildingResourcePanel();
}

namespace {

std::u16string Number(int64_t value, bool sign)
{
    return (sign && value >= 0 ? u"+" : u"") + Ascii(std::to_string(value));
}

} // namespace

std::vector<TResourceHintLine> ResourceHintLines()
{
    std::vector<TResourceHintLine> lines;
    if (PlayerArmy < 0 || static_cast<size_t>(PlayerArmy) >= GameArmies.size())
        return lines;
    const TGameArmy& army = GameArmies[static_cast<size_t>(PlayerArmy)];
    const bool treasury = MapStory.TreasuryMode != 0;
    const int32_t last = LastWorldBuilding();
    for (int32_t b = 1; b <= last; b++) {
        const TGameBuilding& building = GameBuildings[static_cast<size_t>(b)];
        if (building.OwnerArmy != PlayerArmy)
            continue;
        const std::u16string name = StripTextComment(BuildingTexts[b].Name);
        if (treasury) {
            if (building.Treasury > 0)
                lines.push_back({name, Number(building.Treasury, false), true});
        } else if (MapBuildings[b].IncomeBonus > 0) {
            // The player's share of the building's income at this difficulty.
            lines.push_back({name, Number(GetBuildingIncome(PlayerArmy, b), true), true});
        }
    }
    if (const TMapHero* hero = PlayerStartBlock(); hero != nullptr && hero->DailyIncome > 0)
        lines.push_back({TextOf("HeroIncome"), Number(hero->DailyIncome, true)});
    if (army.MercenaryCount > 0 || army.Upkeep < 0)
        lines.push_back({TextOf("MapMercenaries"), Number(army.Upkeep, false), true});

    const TTentResourceTexts panel = TentResourceTexts(army);
    const auto figure = [](const char* key, const std::u16string& value) { return TextOf(key) + u" " + value; };
    const struct {
        std::u16string Text;
        int8_t Style;
    } summary[] = {
        {figure("MapGold", panel.Gold), 3},
        {figure("MapIncome", panel.Income) + TextOf("DailyIncome"), 0},
        {figure("MapCastles", panel.Castles), 3},
        {figure("MapPersonages", FormatPersonageCount(army.PersonageCount, army.SupportLimit)), 0},
        {figure("MapMercenaries", Number(army.MercenaryCount, false)), 3},
        {figure("MapFollowers", Number(army.OtherHireCount, false)), 3},
    };
    for (const auto& line : summary)
        lines.push_back({line.Text, {}, false, line.Style});
    return lines;
}

void MapResourceHint(TGUI_Object* owner)
{
    THint& hint = MainHint();
    hint.Attach(HintCloseAwayFromOwner, HintOpenOverOwner, owner, true, -1);
    hint.Clear(HintSmallFrame, 0);
    for (const TResourceHintLine& line : ResourceHintLines()) {
        hint.NewLine();
        TGUI_StringList* list = hint.GetLineList();
        if (list == nullptr)
            continue;
        list->AddText(line.Text, HintFont, HintFont, 1, HintTextColour, -1000);
        if (!line.Amount.empty())
            if (TGUI_Label* label = hint.GetLineLabel()) {
                label->SetFont(HintFont);
                label->SetText(line.Amount);
            }
        if (line.Gold && MapState.ResourceGoldIcon > 0)
            hint.Lines.back().RightIcon = MapState.ResourceGoldIcon;
        if (line.Style >= 0)
            list->Blending = static_cast<uint8_t>(line.Style);
    }
    hint.Layout();
}

int32_t LabelAlpha(int32_t max, int32_t x, int32_t ex, int32_t ey, int32_t y, int32_t width, int32_t height)
{
    auto factor = [](int32_t v, int32_t e, int32_t size) {
        if (e <= 0)
            return 1.0;
        if (v < e)
            return static_cast<double>(v) / e;
        if (v > size - e)
            return 1.0 - static_cast<double>(v + e - size) / e;
        return 1.0;
    };
    const double f = std::min({factor(x, ex, width), factor(y, ey, height), 1.0});
    return std::clamp(static_cast<int32_t>(std::lround(max * f)), 0, 255);
}

int32_t PlateBackgroundNumber(int32_t width)
{
    return width <= 92 ? 1 : width <= 134 ? 2 : width <= 176 ? 3 : 4;
}

void SetMapScrollExpanded(bool expanded)
{
    MiniMapState.ScrollShown = expanded ? 1 : 0;
    if (MapState.Window == nullptr)
        return;
    for (TGUI_SpriteElement& element : MapState.Window->SpriteElements)
        if (element.Name == "s_scrollpaper" || element.Name == "s_scrolldawn")
            element.Visible = expanded ? 1 : 0;
    if (auto* box = dynamic_cast<TGUI_CheckBox*>(MapState.Window->FindObject("cb_MapScroll")))
        box->Checked = expanded ? 1 : 0;
}

void PlaceMapScrollMiniMap()
{
    const int32_t width = GUIVirtualSize.Width > 0 ? GUIVirtualSize.Width : RenderSettings.ScreenWidth;
    const int32_t x = width - MapScrollWidth + 10, y = 37;
    // Another screen (the journal) may have placed it for itself.
    if (MiniMapState.View.X != x || MiniMapState.View.Y != y || MiniMapState.View.Width != 300 || MiniMapState.View.Height != 300 ||
        MiniMapState.View.Fixed == 0)
        PlaceMiniMap(x, y, 300, 300, true);
    // The scroll's lower roll lies over the view's foot.
    const int32_t roll = MapState.Window != nullptr ? MapState.Window->GetValue("s_ScrollDawn.Y") : 0;
    MiniMapState.CoveredBelow = roll > y ? std::max(0, y + 300 - roll) : 0;
}

void MapRefreshScene()
{
    if (MapSceneResort != 0)
        if (T3D_Scene* scene = MapScene())
            scene->SortPass("MAIN");
    if (MapSceneChanged != 0 || MapSceneResort != 0) {
        InvalidateMapPasses();
        MapState.PipeStale = 1;
    }
    MapSceneChanged = 0;
    MapSceneResort = 0;
}

namespace {

void OnGo(TGUI_Object*)
{
    SetMapPause(0);
}
// A plain click pauses; with Space held (its hot key clicks the box so) the
// click turns the pause over.
void OnPause(TGUI_Object*)
{
    SetMapPause(GUI_Keys[MapPauseKey].Down != 0 && MapState.Paused != 0 ? 0 : 1);
}
void OnMinus(TGUI_Object*)
{
    SetGameSpeed(GameSpeed - 0.5f);
}
void OnPlus(TGUI_Object*)
{
    SetGameSpeed(GameSpeed + 0.5f);
}
void OnArmy(TGUI_Object*)
{
    MapScreenHooks.TentScreen_Open();
}
void OnJournal(TGUI_Object*)
{
    JournalScreen_Open();
}
void OnMenu(TGUI_Object*)
{
    MapMenuScreen_Open();
}
void OnCompanions(TGUI_Object* button)
{
    ShowCompanionsPanel(button);
}
void OnCompanionsClose(TGUI_Object* button)
{
    HideCompanionsPanel(button);
}
// A map button's hint: key "MapButton" + its number (the button's tag).
void MapButtonHint(TGUI_Object* button)
{
    if (button != nullptr && button->Tag > 0)
        ShowPanelHint(button, "Hints", "MapButton" + std::to_string(button->Tag));
}
// The clock's hint over the time panel: the time of day, or its canonical
// hour with the option on; rewritten while the mouse stays whenever the
// clock moves on. A hint laid out afresh starts its wait for the mouse
// again, so one laid out every frame would never open: the hint already
// waiting or shown over the panel keeps its state and takes the new text.
std::u16string MapTimeHintText;
void MapTimeHint(TGUI_Object* panel)
{
    const int32_t minute = MapClockTime(GameClock, GameStartDate).Minute;
    const std::u16string text = FormatClockOrHour(minute, TimeLiturgia != 0);
    THint& hint = MainHint();
    const bool ours = hint.Owner == panel && hint.State != HintEmpty;
    if (ours && text == MapTimeHintText)
        return;
    const uint8_t state = hint.State;
    const int32_t timer = hint.Timer;
    MapTimeHintText = text;
    ShowHintTextAt(text, panel);
    if (ours && hint.State != HintEmpty) {
        hint.State = state;
        hint.Timer = timer;
    }
}
void OnMapScroll(TGUI_Object* object)
{
    auto* box = dynamic_cast<TGUI_CheckBox*>(object);
    SetMapScrollExpanded(box != nullptr && box->Checked != 0);
}

} // namespace

void MapScreen_Create()
{
    MapState.Window = CreateScreenWindow("Map", MapScreen_WindowHandler, MapScene() != nullptr ? "MAP" : "2D");
    struct TBinding {
        const char* Name;
        TGUI_Handler Handler;
        bool Down;
        int32_t Hint; // 0: none
    };
    static const TBinding bindings[] = {
        {"cb_Go", OnGo, false, 6},         {"cb_Pause", OnPause, false, 7},
        {"b_Minus", OnMinus, true, 4},     {"b_Plus", OnPlus, true, 5},
        {"b_Army", OnArmy, false, 1},      {"b_Journal", OnJournal, false, 2},
        {"b_Menu", OnMenu, false, 3},      {"b_Companions", OnCompanions, false, 11},
        {"b_Companions_Close", OnCompanionsClose, false, 12}, {"cb_MapScroll", OnMapScroll, false, 0}};
    for (const TBinding& b : bindings)
        if (TGUI_Object* object = MapState.Window->FindObject(b.Name)) {
            if (b.Down)
                object->OnMouseDown = b.Handler;
            else
                object->OnClick = b.Handler;
            if (b.Hint > 0) {
                object->Tag = b.Hint;
                object->OnEnter = MapButtonHint;
            }
        }
    // The time panel's hint: an object over its plate, not drawn.
    auto* timePanel = new TGUI_Object(MainRender);
    timePanel->X = MapState.Window->GetValue("s_TimePanel.X");
    timePanel->Y = MapState.Window->GetValue("s_TimePanel.Y");
    timePanel->Width = MapState.Window->GetValue("s_TimePanel.Width");
    timePanel->Height = MapState.Window->GetValue("s_TimePanel.Height");
    timePanel->Visible = 0;
    timePanel->OnEnter = MapTimeHint;
    timePanel->OnOver = MapTimeHint;
    MapState.Window->AddObject(timePanel, MapTimePanelName, 0);
    // The resource panel's hint: an object over its plate, behind the five
    // labels, which show the same hint. The plate itself is the window's
    // sprite and is drawn by the window.
    auto* resourcePanel = new TGUI_Object(MainRender);
    resourcePanel->Sprite = MapState.Window->FindSprite("s_Panel_resource");
    resourcePanel->X = MapState.Window->GetValue("s_Panel_resource.X");
    resourcePanel->Y = MapState.Window->GetValue("s_Panel_resource.Y");
    resourcePanel->Width = MapState.Window->GetValue("s_Panel_resource.Width");
    resourcePanel->Height = MapState.Window->GetValue("s_Panel_resource.Height");
    resourcePanel->DrawnByWindow = 0;
    resourcePanel->OnEnter = MapResourceHint;
    MapState.Window->AddObject(resourcePanel, MapResourcePanelName, 0);
    MapState.Window->MoveObjectLast(resourcePanel);
    for (const char* label : {"c_Gold", "c_Income", "c_Castles", "c_Units", "c_Units2"})
        if (TGUI_Object* object = MapState.Window->FindObject(label))
            object->OnEnter = MapResourceHint;
    MapState.ResourceGoldIcon = LoadSprite(InterfaceFolder + "_OldGraphics\\Gold.tga", 1);
    // The map surface under every control: left press orders, right press
    // turns the camera. The window hands the mouse to its first object under
    // it, so the surface stays last, behind the buttons.
    auto* surface = new TGUI_Object(MainRender);
    surface->Width = GUIVirtualSize.Width > 0 ? GUIVirtualSize.Width : RenderSettings.ScreenWidth;
    surface->Height = GUIVirtualSize.Height > 0 ? GUIVirtualSize.Height : RenderSettings.ScreenHeight;
    surface->OnMouseDown = MapScreen_LeftPress;
    surface->OnRightDown = MapScreen_RightPress;
    MapState.Window->AddObject(surface, MapSurfaceName, 0);
    SetWindowCaptionsFromTexts(*MapState.Window, {{"MapGo", "c_Go"},
                                            {"MapPause", "c_PauseButton"},
                                            {"MapSlower", "c_Minus"},
                                            {"MapFaster", "c_Plus"},
                                            {"MapSpeed", "c_SpeedLabel"},
                                            {"MapCamp", "c_Army"},
                                            {"MapJournal", "c_Journal"},
                                            {"MapMenu", "c_Menu"},
                                            {"MiniMapScrollTitle", "c_ScrollTitle"},
                                            {"Companions", "c_Companions"}});
    SetMapScrollExpanded(true);
    // The day dial is drawn turned by the overlay, not by the window.
    for (TGUI_SpriteElement& element : MapState.Window->SpriteElements)
        if (element.Name == "s_time")
            element.Visible = 0;
    LoadMapOverlaySprites();
    // The map scene's render worker, made once; it lives until the program's
    // end.
    if (RunOptions.MapRenderWorker)
        StartMapRenderThread();
}
