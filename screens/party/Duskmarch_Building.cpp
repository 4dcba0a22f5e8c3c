// The building window: creation, opening, the camera flights, the picture
// and music, the frames and the closing.
#include "screens/party/Duskmarch_Building.h"
#include "screens/party/Duskmarch_BuildingState.h"
#include "screens/party/Duskmarch_Building_EncountersTab.h"
#include "screens/party/Duskmarch_Building_HireTab.h"

#include <cmath>
#include <iterator>
#include <numbers>

#include "model/world/World_Orders.h"
#include "model/Support.h"
#include "model/ai/AIMain_Movement.h"
#include "model/ai/AIMain_Targets.h"
#include "model/ai/AIMain_Walking.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/world/Army_Formation.h"
#include "model/world/World_Access.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Scenes.h"
#include "scenes/terrain/Landscape_Pipeline.h"
#include "scenes/map/Landscape_Placement.h"
#include "scenes/map/Landscape_Armies.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/kit/Duskmarch_PartyScreen.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/kit/Duskmarch_SharedTables.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/kit/Duskmarch_Base_Sound.h"
#include "screens/kit/panels/Duskmarch_Companions.h"
#include "screens/kit/Duskmarch_DragItem.h"
#include "model/ai/AIMain_Strategy.h"
#include "screens/map/Duskmarch_Map.h"
#include "screens/map/Duskmarch_MapHooks.h"
#include "screens/map/events/Duskmarch_Event.h"
#include "screens/party/Duskmarch_Tent.h"
#include "screens/party/Duskmarch_TentState.h"
#include "engine/sound/QX9_Sound.h"
#include "engine/QX9_System.h"
#include "model/save/BetaLog.h"
#include "model/story/StoryEvents.h"

// Runs the building window as a state machine over BuildingState. BuildingScreen_Open picks the
// building and posts the open state; after that BuildingScreen_WindowHandler does the work of each
// frame: OnOpen saves the two camera poses, the intro flies to the building, EndIntro fills the
// window, and the active state handles the tabs. BuildingScreen_Close writes the lists back and
// starts the return flight, and OnClose settles the armies once it lands. Create must come before
// Open. The Event functions let story events query the window or ask it to leave through flags.
TBuildingState BuildingState;

TGUI_GraphicWindow* BuildingWindow()
{
    return BuildingState.Window;
}


namespace {

constexpr float TwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float BuildingPi = std::numbers::pi_v<float>;
// The band is symmetric: 0.1224 is cut from the left and 1 - 0.8776 = 0.1224 from the right, which
// leaves 0.7552 of the picture's width.
constexpr float PictureBandLeft = 0.1224f;
constexpr float PictureBandRight = 0.8776f;

int32_t PictureTexture = -1;
std::string PreviousPicture = "altar";
// Points into OwnObjects, which does the freeing, so BuildingScreen_Free just resets this pointer.
TGUI_StringList* Description = nullptr;
// The objects this screen made and added to its window, which it frees.
std::vector<TGUI_Object*> OwnObjects;
// Set at the end of BuildingScreen_Create and cleared by BuildingScreen_Free, so freeing twice, or
// without a creation, does nothing.
bool Created = false;

TBuildingCameraPose CurrentMapPose()
{
    TBuildingCameraPose pose;
    MapControl.GetCameraPose(pose);
    return pose;
}

void SetMapPose(const TBuildingCameraPose& pose)
{
    MapControl.SetCameraPose(pose);
}

std::u16string BuildingText(const std::string& key)
{
    return InterfaceTexts()(key);
}

// The march target, pending click and freeze of the map dropped; nothing
// without a map.
void ClearMapMarch()
{
    if (InterfaceEntryInstalled(MapControl, &TMapControl::ClearMarch))
        MapControl.ClearMarch();
}

void SetMapInput(bool on)
{
    MapControl.SetInput(on);
}

// The party-screen hooks while the window takes input.
bool BuildingSelected(int32_t& army, int32_t& slot)
{
    // OpenBuilding drops to 0 as soon as closing begins, so during the return flight nothing
    // counts as selected, although the window still exists.
    if (BuildingState.Window == nullptr || BuildingState.OpenBuilding == 0)
        return false;
    const TArmyPanel& panel = BuildingState.ArmyPanel;
    // SelectedSlot is an index into the panel's icons and is checked before it is used. The slot
    // handed out is the one stored in that icon, which need not equal the icon's index.
    if (panel.SelectedSlot < 0 || panel.SelectedSlot >= PanelIconCount || panel.Army < 0)
        return false;
    const int32_t s = panel.Icons[panel.SelectedSlot].Slot;
    // A slot below 1 counts as no selection. The output arguments are written after the last
    // check, so the caller's values stay as they were when the answer is false.
    if (s < 1)
        return false;
    army = panel.Army;
    slot = s;
    return true;
}

// With nobody selected the cells are left as they are; this does not empty them.
void BuildingFillCells()
{
    TPersonage copy{};
    if (CopySelectedPersonage(copy))
        ShowPersonageEquipment(BuildingState.EquipmentCells, copy);
}

// The panel argument is ignored, so a change in the army panel and one in the garrison panel have
// the same effect. Tabs other than Trade and Actions need no update here.
void BuildingPanelSelectionChanged(TArmyPanel&)
{
    if (BuildingState.CurrentTab == TabTrade)
        RefreshTradeFlags();
    else if (BuildingState.CurrentTab == TabActions)
        FillActionsTab();
}

TInventoryList* BuildingDismissList()
{
    // The Hire tab holds the army's goods as well and writes them back when
    // it is left: a dismissal there must go into its list.
    return BuildingState.CurrentTab == TabTrade || BuildingState.CurrentTab == TabHire ? &BuildingState.ArmyItems : nullptr;
}

void BuildingPanelDismissed(TArmyPanel& panel)
{
    BuildingPanelSelectionChanged(panel);
    // The army changed: the offer is decided again.
    if (BuildingState.CurrentTab == TabHire)
        UpdateHireAvailability(false);
}

// What the building screen answers for the party kit while it is open: no
// camp model to re-dress, no take-horse box, no arena models on its panels.
SCREEN_INTERFACE_INSTANCE(TPartyContext, BuildingPartyContext,
                          {.SelectedPersonage = BuildingSelected,
                           .InBuilding = [] { return true; },
                           .FillEquipmentCells = BuildingFillCells,
                           .RefreshTradeFlags = RefreshTradeFlags,
                           .RefreshTentPersonageModel = [](int32_t, int32_t, bool) {},
                           .TakeHorse = [] { return false; },
                           .ResourcesChanged = [] {}});
SCREEN_INTERFACE_INSTANCE(TArmyPanelHooks, BuildingArmyPanelHooks,
                          {.SelectionChanged = BuildingPanelSelectionChanged,
                           .DismissList = BuildingDismissList,
                           .Dismissed = BuildingPanelDismissed,
                           .SwapArenaPersonageModels = [](int32_t, int32_t) {}});
// Set as the current party screen when the window opens, and left again in OnClose and in
// BuildingScreen_Free. It is held by pointer, so it has to outlive the window.
const TPartyScreen BuildingPartyScreen{&BuildingPartyContext, &BuildingArmyPanelHooks};

void LoadPicture(const std::string& name)
{
    if (MainRender == nullptr || BuildingState.Window == nullptr)
        return;
    // The old texture is released before its number is overwritten; otherwise changing pictures
    // from visit to visit would leak one each time.
    if (PictureTexture > 0)
        MainRender->Texture_Free(PictureTexture, 1);
    PictureTexture = -1;
    std::string file = InterfaceFolder + "Common\\Images\\" + name + ".dds";
    if (!FileExistsMask(file))
        file = InterfaceFolder + "Unknown.tga";
    PictureTexture = MainRender->Texture_Load(file);
    // The picture's middle band fills the window's 1350 x 1000 quad.
    if (T3D_Sprite* sprite = MainRender->Sprite_Get(BuildingState.Window->FindSprite("s_Background"))) {
        sprite->SetStageTexture(PictureTexture, 0, 1);
        sprite->SetUV(0, PictureBandLeft, 0.0f, PictureBandRight, 1.0f);
    }
}

void ChoosePictureAndMusic()
{
    const TMapBuilding& record = MapBuildings[BuildingState.OpenBuilding];
    const TBuildingPicture picture =
        ChooseBuildingPicture(record.BuildingType, record.Model, record.Variant, IsDaytime(GameClock));
    // An unlisted building type gives an empty name. The picture and the music then both stay as
    // they were.
    if (picture.Name.empty())
        return;
    PreviousPicture = picture.Name;
    LoadPicture(picture.Name);
    PlayBuildingMusic(mkBuilding, picture.SubKind, picture.Tag);
}

void OnOpen()
{
    SetCursorKind(TCursorKind::Normal);
    MapControl.HideRoute();
    // The map ignores input from here until OnClose turns it on again, so the flight back is
    // covered as well.
    SetMapInput(false);
    BuildingState.TabsReentry = false;
    // Each visit shows the first hire cards; another building's scroll
    // position means nothing here.
    if (BuildingState.HireScrollBar != nullptr)
        BuildingState.HireScrollBar->SetPosition(0);
    const TMapBuilding& record = MapBuildings[BuildingState.OpenBuilding];
    const float position[3] = {record.Pos[0], record.Pos[1], record.Pos[2]};
    // Both poses are fixed once, from where the map camera stands now. The flight in runs from
    // pose 0 to pose 1 and the flight out runs back, which returns the player to the view they
    // left.
    ComputeBuildingCameraPoses(CurrentMapPose(), record.Angle, position, BuildingState.CameraPoses);
    ChoosePictureAndMusic();
    // The zero point of the flight in: the window handler measures the elapsed time from here.
    BuildingState.AnimStart = GetFrameTime(false);
    BuildingState.Window->PostState(BuildingStateIntro);
    BetaLogWriteWindowEvent(BuildingState.Window->Name, GUI_STATE_OPEN);
}

void EndIntro()
{
    // Any t above 1 gives the target pose itself, so 2.0 puts the camera exactly at its goal
    // however late the last flight frame came.
    AnimateBuildingCamera(BuildingState.CameraPoses[0], BuildingState.CameraPoses[1], 2.0f);
    // The map at rest behind the window, blurred for the first frame.
    RenderMapBackdrop();
    SetSceneBlur(BuildingState.Window->DrawScene, true);
    const TTextInfo& text = BuildingTexts[BuildingState.OpenBuilding];
    SetWindowLabelText(*BuildingState.Window, "c_Name", StripTextComment(text.Name));
    SetWindowLabelText(*BuildingState.Window, "c_Army", BuildingText("YouArmy"));
    // The list lives as long as the window and is reused for each visit, so the last building's
    // text must be cleared first.
    if (Description != nullptr) {
        Description->Clear();
        auto* label = dynamic_cast<TGUI_Label*>(FindBuildingObject("c_Description"));
        // The layout's label serves as the source of the font and is hidden further down, since
        // the list draws the text in its place. Without the label the font stays -1 and no text is
        // added.
        const int32_t font = label != nullptr ? label->GetFont() : -1;
        if (font >= 0) {
            Description->Add_Item(StripTextComment(text.Description), font, font, 2, true, 0xFF000000, -1000);
            Description->SetLineSpacing(font, 0.85f);
        }
        // Centres the text in a height of 110: a text 60 high gets a margin of (110 - 60) / 2 =
        // 25. One 140 high would give -15, which is raised to 0 so that it starts at the top.
        Description->MarginY = std::max(0, (110 - Description->GetTextHeight()) / 2);
        if (label != nullptr) {
            label->Visible = 0;
            label->Enabled = 0;
        }
    }
    // The formation is put in order before the panel reads the army, so that the icons show the
    // corrected slots.
    ValidateFormation(PlayerArmy);
    BuildingState.ArmyPanel.SetArmy(PlayerArmy);
    UpdateBuildingTabs();
    BuildingState.Window->PostState(GUI_STATE_ACTIVE);
    // The army as it was on arrival, taken after the formation was validated. OnClose compares
    // against it to see whether the visit changed anything.
    CopyArmyUnits(ArmyUnits[PlayerArmy], BuildingState.ArmySnapshot);
    PlayBuildingSound(ScreenSounds().WindowMAppear);
}

void ActiveExtras()
{
    // The flag is cleared before the order is given, so one request leads to one order.
    if (BuildingState.MoveRequest) {
        BuildingState.MoveRequest = false;
        // The event's march-out: the army sets off for the stored cell as
        // for any new order of the player's.
        OrderPlayerMarchToCell(
            {static_cast<uint16_t>(BuildingState.MoveTargetX), static_cast<uint16_t>(BuildingState.MoveTargetZ)});
    }
    // A story event asks for the exit through this flag, and it is carried out here, after the
    // window's own frame has run, through the same function as the exit button.
    if (BuildingState.LeaveRequest) {
        BuildingScreen_Close(nullptr);
        BuildingState.LeaveRequest = false;
        AdditionalPersonage.Refresh();
    }
}

void OnClose()
{
    ValidateFormation(PlayerArmy);
    UpdateArmyTotals(PlayerArmy);
    // The building is read from the army because BuildingScreen_Close has already set OpenBuilding
    // to 0 by the time this runs.
    const int32_t building = GameArmies[PlayerArmy].Building;
    if (IsWorldBuilding(building) && GameBuildings[static_cast<size_t>(building)].OwnerArmy == PlayerArmy &&
        MapBuildings[building].HasGarrison != 0) {
        // A garrison is an army of its own under a separate index. Units may have moved between
        // the two panels, so its formation and totals are renewed as well as the player's. This is
        // done just for a building the player's army owns and that has a garrison.
        ValidateFormation(GetGarrisonArmyIndex(building));
        UpdateArmyTotals(GetGarrisonArmyIndex(building));
    }
    // A drag still under way is finished before the comparison below, so that what it carries is
    // counted with its owner.
    if (DragItem.Active != 0)
        DragItem.Finish(true);
    // Targets worked out for the old army are dropped if its units differ from the snapshot taken
    // in EndIntro. A visit without changes keeps them.
    if (HasArmyUnitsChanged(ArmyUnits[PlayerArmy], BuildingState.ArmySnapshot))
        InvalidateArmyTargets(PlayerArmy);
    MapControl.ReleaseHotkey();
    SetMapInput(true);
    BuildingTabPress(nullptr);
    PlaceResourcePanelForMap();
    BetaLogWriteWindowEvent(BuildingState.Window->Name, GUI_STATE_CLOSE);
    // Ends what the open state began with SetCurrentPartyScreen: from here the party kit no longer
    // asks this window's hooks.
    LeavePartyScreen(&BuildingPartyScreen);
}

// A frame of the camera flight shows the map as AnimateBuildingCamera drew
// it: the window's own scene would clear it away. Without a map the
// window's scene is all there is.
void PresentFlightFrame(const TGUI_Window& window)
{
    if (InterfaceEntryInstalled(MapControl, &TMapControl::RenderMap))
        PresentDrawnFrame();
    else
        RenderAndPresentScene(window.DrawScene);
}

void DrawActiveFrame()
{
    // The tab comes first and the dragged item second, so that the item lies on top of it.
    DrawBuildingTab();
    DragItem.Draw();
}

} // namespace

// Gives null when there is no window, so callers check the result before they use it.
TGUI_Object* FindBuildingObject(const std::string& name)
{
    return BuildingState.Window != nullptr ? BuildingState.Window->FindObject(name) : nullptr;
}

void PlayBuildingSound(int32_t sound)
{
    PlayScreenSound(sound);
}

// ---------------------------------------------------------------------------
// Rules

float NormalizeBuildingYaw(float yaw)
{
    // An infinite yaw would keep the loops below running forever, since taking a full turn from
    // infinity changes nothing. Such a value, or NaN, becomes 0.
    if (!std::isfinite(yaw))
        return 0;
    // The result lies strictly between minus and plus one full turn, and the sign is kept: 7.0
    // becomes about 0.717 and -7.0 becomes about -0.717. Callers must not expect a range that
    // starts at 0.
    while (yaw >= TwoPi)
        yaw -= TwoPi;
    while (yaw <= -TwoPi)
        yaw += TwoPi;
    return yaw;
}

void ComputeBuildingCameraPoses(const TBuildingCameraPose& current, float angle, const float position[3],
                                TBuildingCameraPose poses[2])
{
    poses[0] = current;
    float yaw = NormalizeBuildingYaw(current.Yaw);
    const float target = NormalizeBuildingYaw(-angle);
    // The short way round.
    if (yaw - target > BuildingPi)
        yaw -= TwoPi;
    else if (target - yaw > BuildingPi)
        yaw += TwoPi;
    // The adjusted yaw faces the same way as the original but suits a straight blend. With a
    // current yaw of 6.0 and an angle of -0.5 the target is 0.5; the gap of 5.5 exceeds half a
    // turn, so yaw becomes 6.0 - 6.283 = -0.283 and the camera turns by 0.783 instead of 5.5.
    poses[0].Yaw = yaw;
    // The pose stores the negated position, with another 5 taken from the height: a building at
    // (10, 2, 30) gives (-10, -7, -30). Pitch 34 and zoom 0.4 are the same for all buildings.
    poses[1] = {34.0f, target, 0.4f, -position[0], -position[1] - 5.0f, -position[2]};
}

TBuildingCameraPose InterpolateBuildingPose(const TBuildingCameraPose& from, const TBuildingCameraPose& to, float t)
{
    // Written as a negation so that NaN, which fails each comparison, also ends at the start pose
    // and does not spread into the camera.
    if (!(t >= 0))
        return from;
    if (t > 1)
        return to;
    // A plain linear blend: a pitch going from 60 to 34 is 60 - 26 * 0.25 = 53.5 at t = 0.25. Yaw
    // gets no wrap-around here, which is why ComputeBuildingCameraPoses prepares it.
    const auto mix = [t](float a, float b) { return a + (b - a) * t; };
    return {mix(from.Pitch, to.Pitch), mix(from.Yaw, to.Yaw), mix(from.Zoom, to.Zoom),
            mix(from.X, to.X),         mix(from.Y, to.Y),     mix(from.Z, to.Z)};
}

TBuildingPicture ChooseBuildingPicture(uint8_t type, int32_t model, int32_t variant, bool day)
{
    // A starred row has separate day and night versions. Its picture gets the suffix "_night"
    // after dark and its music tag is 1 by day and 2 by night: a town at night gives "town_night",
    // kind 6, tag 2.
    struct TRow {
        const char* Name;
        uint8_t SubKind;
        bool Starred;
    };
    TRow row{nullptr, 0, false};
    switch (static_cast<TBuildingType>(type)) {
    case TBuildingType::Town:
        row = {"town", 6, true};
        break;
    case TBuildingType::Castle:
        row = {"castle", 0, true};
        break;
    case TBuildingType::Fort:
        row = {"tower", 0, true};
        break;
    case TBuildingType::Village:
        row = {"village", 7, true};
        break;
    case TBuildingType::Farm:
    case TBuildingType::House:
        // Variant 6 turns a farm or house into a forge, which has one picture for day and night;
        // the other variants share the house picture.
        row = variant == 6 ? TRow{"Forge", 10, false} : TRow{"house", 12, true};
        break;
    case TBuildingType::Tavern:
        row = {"inn", 5, false};
        break;
    case TBuildingType::Market:
    case TBuildingType::Camp:
        row = {"market", 2, true};
        break;
    case TBuildingType::Mine:
    case TBuildingType::Cave:
        row = {"mine", 3, true};
        break;
    case TBuildingType::Port:
        row = {"harbor", 11, true};
        break;
    case TBuildingType::Ruin:
        row = {"rhuins", 4, true};
        break;
    case TBuildingType::Cementry:
    case TBuildingType::Altar:
        row = {"altar", 9, true};
        break;
    case TBuildingType::Monastery:
    case TBuildingType::Church:
    case TBuildingType::Chapel:
        row = {"church", 1, false};
        break;
    default:
        break;
    }
    TBuildingPicture picture;
    if (row.Name != nullptr) {
        picture.Name = row.Name;
        picture.SubKind = row.SubKind;
        if (row.Starred) {
            picture.Tag = day ? 1 : 2;
            if (!day)
                picture.Name += "_night";
        }
    }
    // These models override whatever the type chose, including the night suffix, so the check has
    // to come last. Model 24 lies between the two ranges and keeps the picture of its type.
    if ((model >= 21 && model <= 23) || (model >= 25 && model <= 27))
        picture = {"village_ruins", 8, 0};
    return picture;
}

// ---------------------------------------------------------------------------
// The window

bool IsBuildingEnterable(int32_t building)
{
    // The range check comes first and guards the array access: a number that is no world building
    // is refused without being looked up.
    return IsWorldBuilding(building) && GameBuildings[static_cast<size_t>(building)].Closed == 0;
}

void ArrangeBuildingWindow()
{
    if (BuildingState.Window == nullptr)
        return;
    // The window is laid out first, since the resource panel then takes its place from the
    // layout's values.
    BuildingState.Window->Arrange();
    PlaceResourcePanelForBuilding();
}

void PlaceResourcePanelForBuilding()
{
    if (BuildingState.Window == nullptr)
        return;
    const int32_t x = BuildingState.Window->GetValue("c_Gold.X");
    const int32_t y = BuildingState.Window->GetValue("c_Gold.Y");
    // The order must match the figures array below, because the two are paired by index.
    static const char* const Shown[] = {"cGold", "cIncome", "cCastles", "cUnits", "cUnits2"};
    // The player's figures, as the map's panel shows them.
    if (PlayerArmy >= 0 && static_cast<size_t>(PlayerArmy) < GameArmies.size()) {
        // Without a valid player army the texts stay as they were, but the labels are still shown
        // and placed.
        const TTentResourceTexts texts = TentResourceTexts(GameArmies[static_cast<size_t>(PlayerArmy)]);
        const std::u16string* figures[] = {&texts.Gold, &texts.Income, &texts.Castles, &texts.Units,
                                           &texts.Followers};
        for (size_t i = 0; i < std::size(Shown); i++)
            SetWindowLabelText(*BuildingState.Window, Shown[i], *figures[i]);
    }
    for (const char* name : Shown)
        if (TGUI_Object* label = FindBuildingObject(name)) {
            label->Visible = 1;
            label->Enabled = 1;
            // All five labels share the row of c_Gold, while just cGold also takes its X; the
            // others keep their own.
            label->Y = y;
        }
    if (TGUI_Object* gold = FindBuildingObject("cGold"))
        gold->X = x;
    for (const char* name : {"cTime", "cDate"})
        if (TGUI_Object* label = FindBuildingObject(name))
            label->Visible = 0;
}

void BuildingScreen_Create()
{
    BuildingState.Window = CreateScreenWindow("Building", BuildingScreen_WindowHandler);
    // Centres a window of 1400 x 1050 on the virtual screen: a width of 1680 gives (1680 - 1400) /
    // 2 = 140. The panels below are placed relative to this corner.
    BuildingState.WinX = (GUIVirtualSize.Width - 1400) / 2;
    BuildingState.WinY = (GUIVirtualSize.Height - 1050) / 2;
    // The corner is handed to the layout before ArrangeBuildingWindow runs, so that the
    // arrangement works with the new values.
    BuildingState.Window->SetVariableInt("Window.X", BuildingState.WinX, true);
    BuildingState.Window->SetVariableInt("Window.Y", BuildingState.WinY, true);
    ArrangeBuildingWindow();

    // The hire area, its bar and the nine cards; the encounter rows.
    if (auto* area = new TGUI_Object(MainRender)) {
        area->X = BuildingState.Window->GetValue("s_BodyHire.X");
        area->Y = BuildingState.Window->GetValue("s_BodyHire.Y");
        area->Width = BuildingState.Window->GetValue("s_BodyHire.Width");
        area->Height = BuildingState.Window->GetValue("s_BodyHire.Height");
        area->Visible = 0;
        area->Enabled = 1;
        area->DrawnByWindow = 0;
        BuildingState.Window->AddObject(area, "AllHireObject", 0);
        // Whatever this function adds to the window itself is also listed here, because
        // BuildingScreen_Free goes through this list to remove and delete it.
        OwnObjects.push_back(area);
    }
    CreateHireCards();
    CreateEncounterRows();
    // The area takes the wheel where no card's object is: it is hit last.
    if (TGUI_Object* area = FindBuildingObject("AllHireObject"))
        BuildingState.Window->MoveObjectLast(area);

    // Each pair holds the text key first and the label second.
    static const char* const Captions[][2] = {
        {"Build_Encounters", "c_Title"},  {"Build_Actions", "c_ActTitle"},  {"Tent_Character", "c_Character"},
        {"Tent_Inventory", "c_Inventory"}, {"Build_Market", "c_Marketplace"}, {"HireCharacter", "c_HireCharacter"},
        {"Build_Garrison", "c_Garrison"}};
    for (const auto& caption : Captions)
        SetWindowLabelText(*BuildingState.Window, caption[1], BuildingText(caption[0]));
    SetWindowCaptionsFromTexts(*BuildingState.Window, {{"Build_Encounters", "c_EncTab"},
                                                  {"HireCharacter", "c_HireTab"},
                                                  {"Build_Trade", "c_TradeTab"},
                                                  {"Build_Actions", "c_ActionsTab"},
                                                  {"Build_Garrison", "c_GarrisonTab"},
                                                  {"ButtonLeave", "c_Exit"}});

    if (TGUI_Object* exit = FindBuildingObject("b_Exit")) {
        exit->OnClick = BuildingScreen_Close;
        // The tag picks the hint text in BuildingButtonEnter: the exit uses 0 and the tabs, tagged
        // from 1 in the order below, follow on.
        exit->Tag = 0;
        exit->OnEnter = BuildingButtonEnter;
    }
    static const char* const Tabs[BuildingTabCount] = {"b_Enc", "b_Hire", "b_Trade", "b_Actions", "b_Garrison"};
    for (int32_t t = 0; t < BuildingTabCount; t++)
        if (TGUI_Object* tab = FindBuildingObject(Tabs[t])) {
            tab->Tag = t + 1;
            tab->OnMouseDown = BuildingTabPress;
            tab->OnEnter = BuildingButtonEnter;
        }

    Description = new TGUI_StringList(MainRender, 10);
    Description->X = BuildingState.Window->GetValue("c_Description.X");
    Description->Y = BuildingState.Window->GetValue("c_Description.Y");
    const int32_t width = BuildingState.Window->GetValue("c_Description.SizeX");
    // A layout width below 300, which includes a missing value read as 0, is replaced by 360; 300
    // and above are taken as they are.
    Description->Width = width < 300 ? 360 : width;
    Description->SetHeight(150);
    Description->Blending = 2;
    BuildingState.Window->AddObject(Description, "Building_Description", 0);
    OwnObjects.push_back(Description);

    BuildingState.ArmyPanel.Create(BuildingState.Window, PanelArmy);
    BuildingState.ArmyPanel.Layout(BuildingState.WinX + 36, BuildingState.WinY + 73, 41, 100);
    BuildingState.ArmyPanel.BindDropTarget(FindBuildingObject("b_Dismiss"));
    BuildingState.GarrisonPanel.Create(BuildingState.Window, PanelGarrison);
    BuildingState.GarrisonPanel.Layout(BuildingState.WinX + 963, BuildingState.WinY + 73, 41, 100);
    BuildingState.GarrisonPanel.BindDropTarget(FindBuildingObject("b_gDismiss"));
    BuildingState.GarrisonPanel.SetEnabled(false);

    BuildingState.ArmyItems.Create(BuildingState.Window, ListArmyGoods);
    BuildingState.ArmyItems.BindScrollBar("sb_Bar", "s_SBBody");
    // Trading from the army's list sells and trading from the market's list buys, so the two
    // handlers must not be swapped.
    BuildingState.ArmyItems.TradeHandler = SellItemToMarket;
    BuildingState.MarketItems.Create(BuildingState.Window, ListShop);
    BuildingState.MarketItems.BindScrollBar("sb_tBar", "s_tSBBody");
    BuildingState.MarketItems.TradeHandler = BuyItemFromMarket;

    // The filter boxes in the lists' order of categories.
    static const char* const Army[FilterBoxCount] = {"cb_All",     "cb_Weapon",  "cb_Armor", "cb_Talismans",
                                                     "cb_Potions", "cb_Horses", "cb_Goods"};
    static const char* const Market[FilterBoxCount] = {"cb_tAll",     "cb_tWeapon",  "cb_tArmor", "cb_tTalismans",
                                                       "cb_tPotions", "cb_tHorses", "cb_tGoods"};
    for (int32_t i = 0; i < FilterBoxCount; i++) {
        if (auto* box = dynamic_cast<TGUI_CheckBox*>(FindBuildingObject(Army[i]))) {
            // Name, category and FilterBoxes entry share the index i, so both name tables must
            // follow the order of FilterBoxCategories. A box absent from the layout is skipped.
            box->Tag = FilterBoxCategories[i];
            box->OnClick = ArmyFilterClick;
            box->OnEnter = FilterBoxHint;
            BuildingState.ArmyItems.FilterBoxes[static_cast<size_t>(i)] = box;
        }
        if (auto* box = dynamic_cast<TGUI_CheckBox*>(FindBuildingObject(Market[i]))) {
            box->Tag = FilterBoxCategories[i];
            box->OnClick = MarketFilterClick;
            box->OnEnter = FilterBoxHint;
            BuildingState.MarketItems.FilterBoxes[static_cast<size_t>(i)] = box;
        }
    }

    if (auto* name = dynamic_cast<TGUI_Label*>(FindBuildingObject("c_Name")))
        name->MaxWidth = 414;

    // The rows count from 1, in the names of the lists and buttons as well as in the tag that
    // tells ActionButtonClick which row was pressed.
    for (int32_t n = 1; n <= ActionRowCount; n++) {
        auto* list = new TGUI_StringList(MainRender, 10);
        list->Blending = 2;
        list->Visible = 0;
        BuildingState.Window->AddObject(list, "Building_SL_Actions[" + std::to_string(n) + "]", 0);
        OwnObjects.push_back(list);
        if (TGUI_Object* button = FindBuildingObject("b_acAction" + std::to_string(n))) {
            button->Tag = n;
            button->OnClick = ActionButtonClick;
        }
    }

    // The equipment cells at the camp's layout values.
    if (TentState.Window == nullptr)
        CreateTentLayoutWindow();
    // The tent's window is just the source of the coordinates, so the cells sit here as they do in
    // the camp. If it could not be made, this window's own layout values are used.
    TGUI_GraphicWindow* tent = TentState.Window != nullptr ? TentState.Window : BuildingState.Window;
    struct TCellPlace {
        const char* Name;
        uint8_t Kind;
        int32_t DX;
        int32_t DY;
    };
    // The last four cells have no layout name of their own. They are placed by an offset from
    // another cell: the one at "s_w1" with 74, 74 lands at (374, 274) if that cell stands at (300,
    // 200).
    static constexpr TCellPlace Places[EquipmentCellCount] = {
        {"s_t1", 11, 0, 0},    {"s_t2", 12, 0, 0},       {"s_t3", 13, 0, 0},       {"s_t4", 14, 0, 0},
        {"s_w2", 5, 0, 0},     {"s_w1", 6, 0, 0},        {"s_Helmet", 8, 0, 0},    {"s_Armor", 7, 0, 0},
        {"s_b1", 15, 0, 0},    {"s_b2", 16, 0, 0},       {"s_b3", 17, 0, 0},       {"s_b4", 19, 0, 0},
        {"s_Horse", 9, 0, 0},  {"s_Pike", 10, 0, 0},     {"s_w2", 4, -28, 74},     {"s_w1", 4, 74, 74},
        {"s_Helmet", 4, 74, 74}, {"s_Armor", 4, 21, 86}};
    for (int32_t i = 0; i < EquipmentCellCount; i++) {
        const TCellPlace& place = Places[i];
        const int32_t x = tent->GetValue(std::string(place.Name) + ".X") + place.DX;
        const int32_t y = tent->GetValue(std::string(place.Name) + ".Y") + place.DY;
        BuildingState.EquipmentCells[i].Create(BuildingState.Window, place.Kind, x, y, nullptr);
        BuildingState.EquipmentCells[i].LinkedList = &BuildingState.ArmyItems;
    }
    BuildingState.CurrentTab = 0;
    Created = true;
}

void BuildingScreen_Free()
{
    if (!Created)
        return;
    // The hooks are withdrawn first, before the panels and lists they reach into are destroyed.
    LeavePartyScreen(&BuildingPartyScreen);
    for (TInventoryCell& cell : BuildingState.EquipmentCells)
        cell.Destroy();
    BuildingState.ArmyItems.Destroy();
    BuildingState.MarketItems.Destroy();
    BuildingState.ArmyPanel.Destroy();
    BuildingState.GarrisonPanel.Destroy();
    FreeHireCards();
    FreeEncounterRows();
    for (TGUI_Object* object : OwnObjects) {
        // Each object leaves the window before it is deleted, so that the window never holds a
        // pointer to freed memory. The window itself goes after all its contents.
        BuildingState.Window->RemoveObject(object);
        delete object;
    }
    OwnObjects.clear();
    delete BuildingState.Window;
    FreeTentLayoutWindow();
    BuildingState.Window = nullptr;
    Description = nullptr;
    PictureTexture = -1;
    PreviousPicture = "altar";
    BuildingState.OpenBuilding = 0;
    BuildingState.CurrentTab = 0;
    Created = false;
}

void BuildingScreen_Open()
{
    if (BuildingState.Window == nullptr)
        return;
    UpdateArmyModel(PlayerArmy);
    BuildingState.OpenBuilding = GameArmies[PlayerArmy].Building;
    // The map stands still behind the window: its clock does not run on
    // through the visit.
    StopMapPlayerArmy(true);
    // The visit is dropped if map scripts are still waiting or the army does not stand in a world
    // building. The state goes back to "no building", so that the other functions here see the
    // window as closed.
    if (MapScriptQueueLength() > 0 || !IsWorldBuilding(BuildingState.OpenBuilding)) {
        BuildingState.OpenBuilding = 0;
        BuildingState.CurrentTab = 0;
        ClearMapMarch();
        return;
    }
    BuildingState.ArmiesInBuilding.clear();
    ListBuildingArmyEvents(BuildingState.OpenBuilding, BuildingState.ArmiesInBuilding);
    // Posts the state and leaves the rest to the window handler, which calls OnOpen.
    BuildingState.Window->PostState(GUI_STATE_OPEN);
    BuildingState.HotkeyHeld = false;
    ResetMapCameraMotion();
    // Requests left over from an earlier visit would otherwise send the player out again as soon
    // as the window became active.
    BuildingState.MoveRequest = false;
    BuildingState.LeaveRequest = false;
}

void AnimateBuildingCamera(const TBuildingCameraPose& from, const TBuildingCameraPose& to, float t)
{
    // The order matters: the pose is set, the scene is brought up to date with it, and then the
    // map is drawn. Drawing earlier would show the previous frame's view.
    SetMapPose(InterpolateBuildingPose(from, to, t));
    RefreshMapScene();
    UpdateConsole();
    MapControl.RenderMap();
}

void BuildingScreen_WindowHandler(int32_t state, TGUI_Window* window)
{
    if (window == nullptr || window != BuildingState.Window)
        return;
    // The share of the flight that has passed: 0 at its start, 1 at its end. It has meaning in the
    // intro and outro states alone, whose AnimStart was set beforehand by OnOpen and
    // BuildingScreen_Close.
    const float t = static_cast<float>(GetFrameTime(false) - BuildingState.AnimStart) / BuildingFlightMs;
    switch (state) {
    case GUI_STATE_OPEN:
        SetCurrentPartyScreen(&BuildingPartyScreen);
        OnOpen();
        break;
    case BuildingStateIntro:
        if (t >= 1) {
            EndIntro();
            RenderAndPresentScene(window->DrawScene);
        } else {
            AnimateBuildingCamera(BuildingState.CameraPoses[0], BuildingState.CameraPoses[1], t);
            PresentFlightFrame(*window);
        }
        break;
    case BuildingStateOutro:
        AdditionalPersonage.Refresh();
        StopBuildingMusic();
        if (t >= 1) {
            // The same flight with the poses exchanged. The final call lands exactly on the saved
            // map pose before the close state is posted.
            AnimateBuildingCamera(BuildingState.CameraPoses[1], BuildingState.CameraPoses[0], 2.0f);
            window->PostState(GUI_STATE_CLOSE);
        } else {
            AnimateBuildingCamera(BuildingState.CameraPoses[1], BuildingState.CameraPoses[0], t);
        }
        PresentFlightFrame(*window);
        break;
    case GUI_STATE_ACTIVE: {
        TScreenHotkeys keys;
        keys.CancelButton = FindBuildingObject("b_Exit");
        keys.Held = &BuildingState.HotkeyHeld;
        DrawBlurredBackdrop(window->DrawScene);
        RunScreenActiveFrame(*window, DrawActiveFrame, &keys);
        // Switches off the blur that EndIntro turned on, once a frame has been drawn with it.
        SetSceneBlur(window->DrawScene, false);
        // The frame's input may have moved the window to another state, for instance through the
        // exit button; a waiting request is then not carried out in this frame.
        if (window->State == GUI_STATE_ACTIVE)
            ActiveExtras();
        break;
    }
    case GUI_STATE_INACTIVE:
        // The story-event window covers the screen with its own scene and
        // never renders this one: what would be queued here each frame piles
        // up until the building's next frame draws it all at once.
        if (StoryEventWindowShown())
            break;
        DrawBlurredBackdrop(window->DrawScene);
        window->Draw();
        DrawBuildingTab();
        break;
    case GUI_STATE_CLOSE:
        OnClose();
        break;
    default:
        break;
    }
}

void BuildingScreen_Close(TGUI_Object*)
{
    // A second call during the return flight stops here because OpenBuilding is already 0, so the
    // lists are not stored twice and the flight does not start over.
    if (BuildingState.Window == nullptr || BuildingState.OpenBuilding == 0)
        return;
    // A drag ends first, so that what it carries is back in a list or on
    // its personage before the lists are written back.
    if (DragItem.Active != 0)
        DragItem.Finish(true);
    // Must come before the two resets below, while the state still names the building and the tab
    // the lists belong to.
    StoreBuildingLists();
    BuildingState.OpenBuilding = 0;
    BuildingState.CurrentTab = 0;
    ClearMapMarch();
    // Starts the return flight; the armies and the map's input are dealt with in OnClose, after
    // the camera has arrived.
    BuildingState.Window->PostState(BuildingStateOutro);
    BuildingState.AnimStart = GetFrameTime(false);
    RefreshMapScene();
    // The filters chosen on this visit do not carry over to the next one.
    BuildingState.ArmyItems.FilterCode = 0;
    BuildingState.MarketItems.FilterCode = 0;
    PlayBuildingSound(ScreenSounds().WindowMDisappear);
}

void BuildingButtonEnter(TGUI_Object* button)
{
    if (button == nullptr)
        return;
    ShowPanelHint(button, "Hints", "BuildingButtonHint" + std::to_string(button->Tag));
}

bool EventBuildingShown()
{
    if (BuildingState.Window == nullptr || BuildingState.OpenBuilding == 0)
        return false;
    const int32_t state = BuildingState.Window->State;
    // The flight in counts as shown, and so does a window covered by another. The open state
    // before the flight and the flight out do not.
    return state == GUI_STATE_ACTIVE || state == GUI_STATE_INACTIVE || state == BuildingStateIntro;
}

// Another window (the event's) stands over the building window.
bool EventBuildingCovered()
{
    return BuildingState.Window != nullptr && BuildingState.OpenBuilding != 0 && BuildingState.Window->State == GUI_STATE_INACTIVE;
}

bool EventPlayerInBuilding()
{
    // The check for an empty army list keeps the index valid when no game world is loaded.
    return !GameArmies.empty() && IsWorldBuilding(GameArmies[PlayerArmy].Building);
}

bool EventPlayerInHostileBuilding()
{
    // GetRelation takes the building as a negative number, which sets it apart from an army:
    // building 12 is passed as -12. A result below zero counts as hostile, and 0 does not.
    return EventPlayerInBuilding() && GetRelation(PlayerArmy, -GameArmies[PlayerArmy].Building, false) < 0;
}

// The building window leaves at its next active frame; marching out, the
// army walks back to the last free cell it stood on.
void EventCloseBuildingLater(bool marchOut)
{
    if (marchOut) {
        // The cell is read now, when the event asks, and not when the window leaves. Without
        // marchOut an earlier march request stays untouched.
        BuildingState.MoveRequest = true;
        BuildingState.MoveTargetX = MapLastFreeCell().X;
        BuildingState.MoveTargetZ = MapLastFreeCell().Z;
    }
    BuildingState.LeaveRequest = true;
}

void EventBuildingChainEnded(bool queueEmpty)
{
    // With the queue empty the player stays and sees the encounters; otherwise the window leaves
    // at its next active frame, without a march order.
    if (queueEmpty)
        BuildingScreen_ShowTab(TabEncounters);
    else
        EventCloseBuildingLater(false);
}

void RefreshBuildingResourcePanel()
{
    // The panel is placed again if the building window is the topmost one or directly below it, as
    // under a single dialog. The count is tested before each index, so an empty list or one with a
    // single window is not read out of range.
    const size_t open = GUI_OpenWindows.size();
    if (BuildingState.Window != nullptr && open > 0 &&
        (GUI_OpenWindows[open - 1] == BuildingState.Window ||
         (open > 1 && GUI_OpenWindows[open - 2] == BuildingState.Window)))
        PlaceResourcePanelForBuilding();
}
