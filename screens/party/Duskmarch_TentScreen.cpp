// The camp window: creation, opening over the blurred map, the personage
// models in the tent arena, the tabs, the lance and the closing.
#include "screens/party/Duskmarch_Tent.h"
#include "screens/party/Duskmarch_TentState.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/sound/QX9_Sound.h"
#include "engine/QX9_System.h"
#include "model/Support.h"
#include "model/ai/AIMain_Movement.h"
#include "model/ai/AIMain_Targets.h"
#include "model/personage/Personage.h"
#include "model/personage/Personage_Rules.h"
#include "model/save/BetaLog.h"
#include "model/world/Army_Formation.h"
#include "model/world/Army_Operations.h"
#include "model/world/World_Access.h"
#include "model/world/World_Economy.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Passes.h"
#include "render/QX9_Render_SceneMeshes.h"
#include "render/QX9_Render_Scenes.h"
#include "render/QX9_Render_Sprites.h"
#include "scenes/arena/Arena_Personages.h"
#include "scenes/arena/Arena_Scene.h"
#include "scenes/arena/Arena_SceneFile.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/map/Landscape_Armies.h"
#include "scenes/terrain/Landscape_Pipeline.h"
#include "scenes/map/Landscape_Placement.h"
#include "scenes/personage/PersonageRender.h"
#include "screens/kit/Duskmarch_PartyScreen.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/kit/Duskmarch_SharedTables.h"
#include "engine/files/QX9_System_Ini.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/kit/Duskmarch_Base_Sound.h"
#include "screens/kit/Duskmarch_DragItem.h"
#include "screens/map/Duskmarch_MapHooks.h"
#include "screens/party/Duskmarch_Building.h"
#include "screens/party/Duskmarch_Tent_Trees.h"
#include "screens/map/Duskmarch_Map.h"

// The state shared by the functions below. Window may hold either the full camp window or the bare
// layout window, so a non-null Window does not prove that the camp was created; TentCreated tells
// that.
TTentState TentState;

namespace {

// The info panel refills on its own (a rider's cells): it must know that
// the trees are open so that the figures stay hidden with their plate.
void SetTreeShown(bool shown)
{
    TentState.TreeShown = shown;
    TentState.InfoPanel.UpgradeViewOpen = shown;
}

} // namespace

namespace {

constexpr const char* TentArenaScene = "ARENA";
// The tent's model stands here, facing the camera.
constexpr float TentModelZ = -3.5f;

// Set as the last step of TentScreen_Create and cleared by TentScreen_Free. It keeps both from
// running twice and keeps TentScreen_Open from opening a window made for its layout alone.
bool TentCreated = false;
// True from OpenTent until late in CloseTent. While it is false TentSelected reports no selection,
// even if the army panel still has a selected icon.
bool TentOpen = false;
// The icon whose model and cells SelectTentSlot last set up, as opposed to ArmyPanel.SelectedSlot,
// which is the icon the player has chosen. Setting it to -1 makes the next selection do the full
// work again.
int32_t TentSelectedIcon = -1;

// Name is the prefix of two window values, so a cell's place is Name.X plus DX and Name.Y plus DY.
// The fifteenth cell, for example, stands 28 to the left of s_w2 and 74 below it.
struct TTentCellPlace {
    const char* Name;
    uint8_t Kind;
    int32_t DX;
    int32_t DY;
};
// The 18 cells: their anchor, kind and the small cells' offsets from it.
constexpr TTentCellPlace TentCellPlaces[TentCellCount] = {
    {"s_t1", 11, 0, 0},    {"s_t2", 12, 0, 0},     {"s_t3", 13, 0, 0},       {"s_t4", 14, 0, 0},
    {"s_w2", 5, 0, 0},     {"s_w1", 6, 0, 0},      {"s_Helmet", 8, 0, 0},    {"s_Armor", 7, 0, 0},
    {"s_b1", 15, 0, 0},    {"s_b2", 16, 0, 0},     {"s_b3", 17, 0, 0},       {"s_b4", 19, 0, 0},
    {"s_Horse", 9, 0, 0},  {"s_Pike", 10, 0, 0},   {"s_w2", 4, -28, 74},     {"s_w1", 4, 74, 74},
    {"s_Helmet", 4, 74, 74}, {"s_Armor", 4, 21, 86}};

void TentSound(int32_t sound)
{
    PlayScreenSound(sound);
}

// Null without a window as well as for a missing control; a dynamic_cast on the result then gives
// null too, so callers need one test for both.
TGUI_Object* TentObject(const std::string& name)
{
    return TentState.Window != nullptr ? TentState.Window->FindObject(name) : nullptr;
}

int32_t TentValue(const std::string& name)
{
    return TentState.Window != nullptr ? TentState.Window->GetValue(name) : 0;
}

void TentSetVar(const std::string& name, int32_t value)
{
    if (TentState.Window != nullptr)
        TentState.Window->SetVariableInt(name, value, true);
}

std::u16string TentText(const std::string& key)
{
    return InterfaceTexts()(key);
}

// Finds a personage by army index and slot, the slots counting from 1. A slot outside the range
// and a free one, marked by unit type 0, both give null. The pointer leads to the army's own
// record, not to a copy, so a change made through it changes the army.
TPersonage* TentPersonage(int32_t army, int32_t slot)
{
    if (army < 0 || static_cast<size_t>(army) >= ArmyUnits.size() || slot < 1 || slot > ArmySlotCount)
        return nullptr;
    TPersonage& p = ArmyUnits[static_cast<size_t>(army)][slot];
    return p.UnitType != 0 ? &p : nullptr;
}

// The icon supplies just the slot number; the record itself is looked up in ArmyUnits again, so a
// slot that has become free gives null even if the icon still holds a pointer.
TPersonage* TentPersonageOfIcon(int32_t n)
{
    if (n < 0 || n >= PanelIconCount)
        return nullptr;
    const TPersIcon& icon = TentState.ArmyPanel.Icons[n];
    if (icon.Personage == nullptr || icon.Slot < 1)
        return nullptr;
    return TentPersonage(TentState.ArmyPanel.Army, icon.Slot);
}

// Panel icons and army slots are numbered separately, icons from 0 and slots from 1, so the slot
// has to be searched for. The result is -1 when no occupied icon has it.
int32_t TentIconOfSlot(int32_t slot)
{
    for (int32_t n = 0; n < PanelIconCount; n++)
        if (TentState.ArmyPanel.Icons[n].Personage != nullptr && TentState.ArmyPanel.Icons[n].Slot == slot)
            return n;
    return -1;
}

// The camp keeps one model record for each panel icon, index for index. The range test also covers
// the time when CloseTent has emptied the vector. Do not keep the pointer across an opening or
// closing, which refill or clear that vector.
TPersRenderAnimationData* TentRender(int32_t n)
{
    if (n < 0 || static_cast<size_t>(n) >= ArenaPersonageModels.size())
        return nullptr;
    return &ArenaPersonageModels[static_cast<size_t>(n)];
}

// A negative instance means there is no mesh, so pieces a model does not carry give null here and
// ShowTentModel passes over them.
T3D_SceneMesh* TentInstance(int32_t instance)
{
    T3D_Scene* scene = ArenaScene();
    return scene != nullptr && instance >= 0 ? scene->GetMesh(instance) : nullptr;
}

// The body and every piece of equipment of a model shown or hidden.
void ShowTentModel(TPersRenderAnimationData& data, bool visible)
{
    for (int32_t instance : {data.Instance, data.Right.Instance, data.Left.Instance, data.Back.Instance,
                             data.Shield.Instance, data.Horse.Instance, data.Head.Instance})
        if (T3D_SceneMesh* mesh = TentInstance(instance))
            mesh->Visible = visible ? 1 : 0;
}

bool TentModelShown(const TPersRenderAnimationData& data)
{
    const T3D_SceneMesh* mesh = TentInstance(data.Instance);
    return data.RenderMesh >= 0 && mesh != nullptr && mesh->Visible != 0;
}

// Sorts the MAIN pass at once but otherwise raises flags. UpdateTentArena, which TentFrame calls
// after drawing the window, acts on them and lowers them, so several requests before that cost one
// redraw.
void RequestArenaRedraw()
{
    if (T3D_Scene* scene = ArenaScene())
        scene->SortPass("MAIN");
    ArenaRedrawMain = 1;
    ArenaRedrawShadows = 1;
    ArenaModelsChanged = 1;
}

// Animations, equipment, place and the "relax" clip at a random phase, so
// that the models do not move in step.
void DressTentModel(TPersRenderAnimationData& data, const TPersonage& personage, int32_t pick)
{
    InitPersonageAnimations(TentArenaScene, personage, data);
    const TArenaTextureLoads arenaLoads;
    AttachPersonageEquipment(TentArenaScene, personage, data, pick, AddArenaEquipmentMesh);
    PlacePersonage(TentArenaScene, data, 0, 0, TentModelZ, 0, 1);
    PlayPersonageAnimation(data, "relax", GetFrameTime(false) - RandomInt(100000), true);
}

// The box mirrors the equipment rather than deciding it: SelectTentSlot sets it from
// HasLanceEquipped on each active frame, so a tick that did not change the weapon set does not
// last.
bool TentTakeHorse()
{
    auto* box = dynamic_cast<TGUI_CheckBox*>(TentObject("cb_TakeHorse"));
    return box != nullptr && box->Checked != 0;
}

void SetTakeHorseBox(bool on)
{
    if (auto* box = dynamic_cast<TGUI_CheckBox*>(TentObject("cb_TakeHorse")))
        box->Checked = on ? 1 : 0;
}

// Brings the equipment cells, the info panel, the signs panel and the bag into line with one
// personage. It does not touch the model, which SelectTentSlot and RefreshTentPersonageModel look
// after.
void TentFillCells(const TPersonage& personage)
{
    FillEquipmentCells(TentState.EquipmentCells, personage);
    TentState.InfoPanel.SetPersonage(personage);
    TentState.InfoPanel.Show(TentValue("Window.X") - 10, TentValue("Window.Y") + 347, true);
    TentState.SignsPanel.SetPersonage(personage, 2, false);
    // Filling the panel must not bring the signs back over an open tree, so their visibility
    // follows the tab and not the refill.
    if (TentState.TreeShown)
        TentState.SignsPanel.Hide();
    else
        TentState.SignsPanel.Show();
    if (TentState.ArmyItems.FilterCode != 0) {
        TentState.ArmyItems.ShowCategory(TentState.ArmyItems.FilterCode);
        TentState.ArmyItems.LayoutCells(true);
    }
}

// Does from code what the mouse does on a tab: the press handler first, which sets the held look,
// then the click handler, which switches the contents. Calling the click alone would leave the
// other tab looking pressed.
void PressTab(const char* name)
{
    TGUI_Object* button = TentObject(name);
    if (button == nullptr)
        return;
    HoldTentTabButton(button);
    TentTabClick(button);
}

} // namespace

void TentAddToBag(const std::vector<int32_t>& items)
{
    for (int32_t item : items)
        if (item != 0)
            TentState.ArmyItems.AddItem(item);
    // The filtered view is rebuilt once after the whole batch instead of after each item.
    if (TentState.ArmyItems.FilterCode != 0)
        TentState.ArmyItems.ShowCategory(TentState.ArmyItems.FilterCode);
    TentState.ArmyItems.LayoutCells(true);
}

// A unit's upgrade: its icon shows the new portrait, its model is loaded
// again for the new type.
void TentUnitUpgraded(int32_t slot)
{
    const int32_t n = TentIconOfSlot(slot);
    if (n < 0)
        return;
    TPersIcon& icon = TentState.ArmyPanel.Icons[n];
    icon.SetPersonage(TentPersonage(TentState.ArmyPanel.Army, slot), TentState.ArmyPanel.Army, slot, icon.Row, icon.Column);
    if (TPersRenderAnimationData* data = TentRender(n))
        FreePersonageModel(*data);
    // With the old icon forgotten, SelectTentSlot takes its full path even if this icon was
    // already selected, and loads a model in place of the one just freed. The upgraded unit also
    // becomes the selection.
    TentSelectedIcon = -1;
    SelectTentSlot(n);
}

void ShowTentHeroTab(int32_t slot)
{
    ShowTentTab(slot);
    // ShowTentTab refills the info panel just for a personage with a horse, so a hero on foot
    // would keep the old figures without this line.
    if (const TPersonage* hero = TentPersonage(PlayerArmy, slot))
        TentState.InfoPanel.SetPersonage(*hero);
}

namespace {

// ---------------------------------------------------------------------------
// The map's resource labels, shown on the camp's own line

constexpr const char* TentResourceLabelNames[] = {"c_Gold", "c_Income", "c_Castles", "c_Units", "c_Units2"};

void UpdateTentResourceLabels()
{
    if (TentState.Window == nullptr || PlayerArmy < 0 || static_cast<size_t>(PlayerArmy) >= GameArmies.size())
        return;
    const TTentResourceTexts texts = TentResourceTexts(GameArmies[PlayerArmy]);
    SetWindowLabelText(*TentState.Window, "c_Gold", texts.Gold);
    SetWindowLabelText(*TentState.Window, "c_Income", texts.Income);
    SetWindowLabelText(*TentState.Window, "c_Castles", texts.Castles);
    SetWindowLabelText(*TentState.Window, "c_Units", texts.Units);
    SetWindowLabelText(*TentState.Window, "c_Units2", texts.Followers);
}

// As in the building window: the gold at the line's anchor, the others on
// its height; the clock and the date stay with the map.
void PlaceTentResourceLabels()
{
    const int32_t y = TentValue("c_Gold.Y");
    for (const char* name : TentResourceLabelNames)
        if (TGUI_Object* label = TentObject(name)) {
            label->Visible = 1;
            label->Enabled = 1;
            label->Y = y;
        }
    if (TGUI_Object* gold = TentObject("c_Gold"))
        gold->X = TentValue("c_Gold.X");
    for (const char* name : {"c_Time", "c_Date"})
        if (TGUI_Object* label = TentObject(name))
            label->Visible = 0;
}

// ---------------------------------------------------------------------------
// The party-screen hooks while the camp takes input

bool TentSelected(int32_t& army, int32_t& slot)
{
    // The two out values are written only when the answer is true. The selection counts while the
    // camp is open and the chosen icon holds a personage, so an empty icon answers the same as no
    // icon.
    if (!TentOpen || TentState.ArmyPanel.Army < 0)
        return false;
    const int32_t n = TentState.ArmyPanel.SelectedSlot;
    if (n < 0 || n >= PanelIconCount || TentState.ArmyPanel.Icons[n].Slot < 1 ||
        TentState.ArmyPanel.Icons[n].Personage == nullptr)
        return false;
    army = TentState.ArmyPanel.Army;
    slot = TentState.ArmyPanel.Icons[n].Slot;
    return true;
}

// The kit names a personage by army slot while the models go by icon. The cells show the selected
// personage, so they are refilled just when the changed one is selected; the others get a new
// model dress and nothing else. The last argument is not used.
void TentRefreshBySlot(int32_t slot, int32_t item, bool)
{
    const int32_t n = TentIconOfSlot(slot);
    if (n >= 0)
        RefreshTentPersonageModel(n, item, n == TentState.ArmyPanel.SelectedSlot);
}

// Two icons that trade places trade their model records as well, which keeps the index of a model
// equal to that of its icon without loading anything again.
void TentSwapModels(int32_t source, int32_t target)
{
    if (source < 0 || target < 0 || static_cast<size_t>(std::max(source, target)) >= ArenaPersonageModels.size())
        return;
    std::swap(ArenaPersonageModels[static_cast<size_t>(source)], ArenaPersonageModels[static_cast<size_t>(target)]);
}

TInventoryList* TentDismissList()
{
    return &TentState.ArmyItems;
}

void TentDismissed(TArmyPanel&)
{
    UpdateTentResourceLabels();
}

// What the camp answers for the party kit while it is open; the camp has no
// trade flags, and neither a trade list nor a selection to refresh on its
// panel.
SCREEN_INTERFACE_INSTANCE(TPartyContext, TentPartyContext,
                          {.SelectedPersonage = TentSelected,
                           .InBuilding = [] { return false; },
                           .FillEquipmentCells =
                               [] {
                                   TPersonage copy{};
                                   if (CopySelectedPersonage(copy))
                                       TentFillCells(copy);
                               },
                           .RefreshTradeFlags = [] {},
                           .RefreshTentPersonageModel = TentRefreshBySlot,
                           .TakeHorse = TentTakeHorse,
                           .ResourcesChanged = UpdateTentResourceLabels});
SCREEN_INTERFACE_INSTANCE(TArmyPanelHooks, TentArmyPanelHooks,
                          {.SelectionChanged = [](TArmyPanel&) {},
                           .DismissList = TentDismissList,
                           .Dismissed = TentDismissed,
                           .SwapArenaPersonageModels = TentSwapModels});
// OpenTent makes this record the current one; CloseTent and TentScreen_Free withdraw it.
const TPartyScreen TentPartyScreen{&TentPartyContext, &TentArmyPanelHooks, true};

// ---------------------------------------------------------------------------
// The backdrop and the frame

std::array<TBackdropQuad, 4> TentBands()
{
    // Two sizes go in: the GUI size places the bands, while the screen size supplies the aspect
    // for their texture coordinates.
    return TentBackdropBands(static_cast<float>(GUIVirtualSize.Width), static_cast<float>(GUIVirtualSize.Height),
                             static_cast<float>(RenderSettings.ScreenWidth),
                             static_cast<float>(RenderSettings.ScreenHeight));
}

void BuildTentBackdrop()
{
    if (MainRender == nullptr)
        return;
    // The sprite is made once, from TentScreen_Create, so its quads keep the GUI and screen sizes
    // of that moment.
    TentState.Backdrop = MainRender->Sprite_Add(GUIVirtualSize.Width, GUIVirtualSize.Height);
    T3D_Sprite* sprite = MainRender->Sprite_Get(TentState.Backdrop);
    if (sprite == nullptr)
        return;
    sprite->Clear();
    for (const TBackdropQuad& q : TentBands())
        sprite->AddQuad(255, q.Width, q.Height, q.X, q.Y, q.U0, q.V0, q.U1, q.V1);
    T3D_Scene* interface = MainRender->Scene_Find("2D");
    const T3D_RenderPass* blur = interface != nullptr ? interface->FindPass("BLUR") : nullptr;
    sprite->SetStageTexture(blur != nullptr ? blur->TargetTexture : -1, 0, 1);
}

void RenderBlurredMap()
{
    // The map is drawn first because the blur is made from that picture.
    RenderMapBackdrop();
    if (MainRender == nullptr)
        return;
    // Only the bands show the blur.
    T3D_Scene* interface = MainRender->Scene_Find("2D");
    const T3D_RenderPass* blur = interface != nullptr ? interface->FindPass("BLUR") : nullptr;
    // Without a blur pass the size stays 0 x 0, and the band rectangles are cut to an empty
    // target.
    int32_t width = 0, height = 0;
    if (blur != nullptr)
        blur->TargetSize(width, height);
    RenderBlurAlone(TentBackdropTexels(TentBands(), width, height));
}

void UpdateTentArena()
{
    T3D_Scene* scene = ArenaScene();
    if (scene == nullptr)
        return;
    scene->UpdateAttachments();
    if (ArenaModelsChanged != 0) {
        scene->SortPass("PIPE");
        ArenaModelsChanged = 0;
    }
    // Either flag renews all five passes and both are lowered together. When nothing has asked for
    // a redraw, the passes are not invalidated here.
    if (ArenaRedrawMain != 0 || ArenaRedrawShadows != 0) {
        for (const char* name : {"1DEPTH", "2DEPTH", "3DEPTH", "MAIN", "PIPE"})
            if (T3D_RenderPass* pass = scene->FindPass(name))
                pass->Invalidate();
        if (T3D_RenderPass* pipe = scene->FindPass("PIPE"))
            pipe->BuildPipeline();
        ArenaRedrawMain = ArenaRedrawShadows = 0;
    }
}

void DrawTentContents()
{
    TentState.InfoPanel.Draw();
    TentState.ArmyPanel.Draw();
    TentState.ArmyItems.Draw();
    if (TentState.TreeShown) {
        DrawTree(TentState.TalentTree);
        for (TUpgradeTree& tree : TentState.UnitTrees)
            DrawTree(tree);
    }
    // No test of the tab is needed here: ShowTentTab hides the cells when the tree opens and lays
    // them out again when it closes.
    for (TInventoryCell& cell : TentState.EquipmentCells)
        cell.Draw();
}

void AnimateTentModels()
{
    const int32_t now = GetFrameTime(false);
    // One model moves at a time, normally the selected one. While a personage is being dragged it
    // is the dragged one, found by comparing the address of the source icon; an icon that is not
    // on this panel matches nothing and the selection keeps moving.
    int32_t n = TentState.ArmyPanel.SelectedSlot;
    if (DragItem.Active != 0 && DragItem.Kind == DragKindPersonage && DragItem.SourceIcon != nullptr)
        for (int32_t i = 0; i < PanelIconCount; i++)
            if (&TentState.ArmyPanel.Icons[i] == DragItem.SourceIcon)
                n = i;
    if (TPersRenderAnimationData* data = TentRender(n))
        if (data->Instance >= 0)
            UpdatePersonageAnimation(TentArenaScene, *data, now, 0);
}

// A window above the camp that draws into the same scene (the personage
// pop-up) renders it, the camp's drawing beneath its own; rendered here too,
// the pop-up's frame would cover the camp's.
bool TentSceneRenderedAbove(const TGUI_Window& window)
{
    // GUI_OpenWindows is read as a stack in which later entries lie higher, so the search starts
    // just after this window. A window that is not shown, or that draws into another scene, does
    // not count.
    const auto self = std::find(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), &window);
    if (self == GUI_OpenWindows.end())
        return false;
    for (auto it = self + 1; it != GUI_OpenWindows.end(); ++it)
        if (*it != nullptr && (*it)->Shown != 0 && (*it)->DrawScene == window.DrawScene)
            return true;
    return false;
}

// Draws one frame for the active and the inactive window alike. Selection, the dragged item,
// hints, the console and hot keys belong to the active frame alone, so a camp lying under a pop-up
// keeps its picture and animation but takes no input.
void TentFrame(TGUI_Window& window, bool active)
{
    if (active) {
        // The camp's SelectionChanged hook is empty, so this call is where a new choice in the
        // army panel reaches the model and the cells. With nothing selected the hero is chosen,
        // but not during a drag.
        if (TentState.ArmyPanel.SelectedSlot >= 0)
            SelectTentSlot(TentState.ArmyPanel.SelectedSlot);
        else if (DragItem.Active == 0)
            SelectTentSlot(FindHeroPanelSlot());
    }
    DrawTentWindow(window);
    AnimateTentModels();
    UpdateTentArena();
    if (!active) {
        if (!TentSceneRenderedAbove(window))
            RenderAndPresentScene(window.DrawScene);
        return;
    }
    DragItem.Draw();
    UpdateAllHints();
    UpdateConsole();
    RenderAndPresentScene(window.DrawScene);
    // Hot keys rest while the console is open, so that typing into it does not also close the
    // camp.
    if (!IsConsoleOpen()) {
        TScreenHotkeys keys;
        keys.CancelButton = TentObject("b_Exit");
        keys.Held = &TentState.HotkeyHeld;
        ApplyScreenHotkeys(keys);
    }
}

// ---------------------------------------------------------------------------
// Open and close

void LoadTentArena()
{
    // The file depends on GameClock, so a tent that is already loaded still has its parameters
    // read again on each opening.
    const std::string file = GetArenaFileName("Tent", GameClock);
    // Another screen may have emptied the arena since: then the whole tent
    // is loaded again, not only its lighting.
    if (TentSceneLoaded != 0 && ArenaObjectCount > 0) {
        LoadArenaSceneParams(file);
        return;
    }
    ClearArenaScene();
    const TArenaTextureLoads arenaLoads;
    LoadArenaScene(file);
    CreateArenaGUIQuad(ARENA_GROUPS_BATTLEFIELD);
    TentSceneLoaded = 1;
}

// The arena scene made on the main thread the first time a screen needs it.
void EnsureTentArenaScene(TGUI_Window& window)
{
    if (ArenaScene() == nullptr && MainRender != nullptr) {
        InitArenaDefaults();
        CreateArenaScene();
        SetArenaSunPower();
        SetArenaColors();
        SetArenaViewport(RenderSettings.ScreenWidth, RenderSettings.ScreenHeight);
        SetArenaProjection(0, 0);
    }
    // This moves a window that was created before the arena existed. On later openings the index
    // already matches and nothing is laid out again.
    if (T3D_Scene* scene = ArenaScene())
        if (window.DrawScene != scene->Index) {
            window.DrawScene = scene->Index;
            if (TentState.Window != nullptr)
                TentState.Window->Arrange();
        }
}

// Prepares one visit, run by the window's open state. The arena comes first, then empty model
// records, the army panel with the hero selected, the bag, the tab and last the snapshot. Each
// stage reads what an earlier one has set up, so the order should be kept.
void OpenTent(TGUI_Window& window)
{
    EnsureTentArenaScene(window);
    // Must come before the first selection: the tab handlers ask TentSelectedSlot, which answers 0
    // while this is false, and the hero's tree could then not be opened.
    TentOpen = true;
    SetCurrentPartyScreen(&TentPartyScreen);
    RenderBlurredMap();
    SetCursorKind(TCursorKind::Normal);
    SetArenaProjection(-16, 0);
    LoadTentArena();
    if (T3D_Scene* scene = ArenaScene()) {
        scene->EnablePass("CP_INDEX", 0);
        scene->EnablePass("CP_DIRECT", 0);
    }
    // Models still held in the records are freed before assign replaces those records, since the
    // instance numbers needed to free them would be lost.
    for (TPersRenderAnimationData& data : ArenaPersonageModels)
        FreePersonageModel(data);
    ArenaPersonageModels.assign(PanelIconCount, TPersRenderAnimationData{});
    for (TPersRenderAnimationData& data : ArenaPersonageModels)
        ResetPersonageRender(data);
    // The formation is put right before the army panel reads the army, so the icons show the
    // corrected one.
    ValidateFormation(PlayerArmy);

    // The unit trees have to exist before the first selection, because ShowTentTab searches them
    // for the unit's type.
    AssignUnitTrees(PlayerArmy, TentState.UnitTreeOfSlot, TentState.Window);

    TentState.ArmyPanel.SetArmy(PlayerArmy);
    TentState.ArmyPanel.SelectedSlot = -1;
    // The models have just been reset. If this still held the hero's icon from the last visit,
    // SelectTentSlot would take the work as done and the tent would stay empty.
    TentSelectedIcon = -1;
    SelectTentSlot(FindHeroPanelSlot());

    // From here until CloseTent the bag list holds the army's loose items; Store writes it back
    // over the army's own list. Items put straight into the army in between have to be added to
    // the bag too, or they are lost.
    TentState.ArmyItems.Fill(PlayerArmy);
    TentState.ArmyItems.Category = 0;
    TentState.ArmyItems.ShowCategory(1);
    TentState.ArmyItems.Show(TentValue("_Army_Items.X"), TentValue("_Army_Items.Y"), TentValue("_Army_Items.Width"),
                       TentValue("_Army_Items.Height"));
    TentState.ArmyItems.LayoutCells(true);

    // A hero with points to spend starts on the tree tab, one with none on the equipment tab.
    const TPersonage* hero = TentPersonage(PlayerArmy, 1);
    PressTab(hero != nullptr && hero->UpgradePoints > 0 ? "b_Tree" : "b_Equip");

    const int32_t slot = TentSelectedSlot();
    SetTakeHorseBox(HasLanceEquipped(PlayerArmy, slot));
    SwapPikeCell(TentTakeHorse());
    UpdateTentResourceLabels();
    PlaceTentResourceLabels();

    // CloseTent compares the army with this snapshot. It is taken after ValidateFormation, so a
    // formation corrected on opening does not count as a change made in the camp.
    CopyArmyUnits(ArmyUnits[PlayerArmy], TentState.ArmySnapshot);
    // The open request logged the window's opening; the army dump follows.
    BetaLogWriteTentClose();
    ShowEventTutorial(-1);
    TentSound(ScreenSounds().WindowMAppear);
}

// Ends a visit, run by the window's close state. The bag is written back before the totals, the
// formation and the map model are refreshed, so those work on the final army. TentOpen falls only
// after that, because an unfinished drag still needs the selection.
void CloseTent(TGUI_Window& window)
{
    // The drag ends as cancelled while the selection still answers, so that
    // an item from an equipment cell goes back on or into the bag before
    // the bag is written back.
    if (DragItem.Active != 0)
        DragItem.Finish(true);
    for (TPersRenderAnimationData& data : ArenaPersonageModels)
        FreePersonageModel(data);
    ArenaPersonageModels.clear();
    TentState.ArmyItems.Store(PlayerArmy);
    UpdateArmyTotals(PlayerArmy);
    ValidateFormation(PlayerArmy);
    UpdateArmyModel(PlayerArmy);
    // Targets worked out for this army are dropped just when its units differ from the snapshot; a
    // visit that changed nothing leaves them in place.
    if (HasArmyUnitsChanged(ArmyUnits[PlayerArmy], TentState.ArmySnapshot))
        InvalidateArmyTargets(PlayerArmy);
    RefreshMapScene();
    TentOpen = false;
    LeavePartyScreen(&TentPartyScreen);
    HideTree(TentState.TalentTree);
    for (TUpgradeTree& tree : TentState.UnitTrees)
        HideTree(tree);
    SetTreeShown(false);
    // A map hot key the map saw pressed before it closed is never seen
    // released: the map starts again with no key held.
    RequestMapScreenOpen();
    SetMapFrozen(false);
    PlaceResourcePanelForMap();
    BetaLogWriteWindowEvent(window.Name, GUI_STATE_CLOSE);
    TentSound(ScreenSounds().WindowMDisappear);
}

// Turns a box's category tag into the code the list filters by: tag 3 gives code 4 and tag 8 gives
// code 1, the code the camp opens with. A tag outside 1..BucketCount returns before the table is
// read.
void TentFilterClick(TGUI_Object* box)
{
    if (box == nullptr || box->Tag < 1 || box->Tag > BucketCount)
        return;
    static constexpr uint8_t Codes[BucketCount + 1] = {0, 2, 3, 4, 5, 6, 7, 0, 1};
    TentState.ArmyItems.ShowCategory(Codes[box->Tag]);
    TentState.ArmyItems.LayoutCells(true);
}

} // namespace

// ---------------------------------------------------------------------------
// The layout window

namespace {
// True while TentState.Window is the one CreateTentLayoutWindow made. FreeTentLayoutWindow deletes
// the window on this sign alone, so calling it once the real camp window exists does nothing.
bool TentLayoutOwned = false;
}

void CreateTentLayoutWindow()
{
    // A window of either kind already has the layout values, so it is kept.
    if (TentState.Window != nullptr)
        return;
    TentState.Window = CreateScreenWindow("Tent", [](int32_t, TGUI_Window*) {}, "2D");
    // The same centring as in TentScreen_Create. The two must agree, or cells placed from this
    // window would stand apart from the camp's.
    TentState.Window->SetVariableInt("Window.X", (GUIVirtualSize.Width - 1400) / 2, true);
    TentState.Window->SetVariableInt("Window.Y", (GUIVirtualSize.Height - 1050) / 2, true);
    TentState.Window->Arrange();
    TentLayoutOwned = true;
}

void FreeTentLayoutWindow()
{
    if (!TentLayoutOwned)
        return;
    delete TentState.Window;
    TentState.Window = nullptr;
    TentLayoutOwned = false;
}

// ---------------------------------------------------------------------------
// Creation

void TentScreen_Create()
{
    if (TentCreated)
        return;
    // The building window may have made the layout window already: the
    // camp's own takes its place.
    FreeTentLayoutWindow();
    // The window draws into the arena; until a screen has made the arena
    // scene it is laid out on the interface's scene, and moves at its
    // first opening.
    TentState.Window = CreateScreenWindow("Tent", TentScreen_WindowHandler, ArenaScene() != nullptr ? "ARENA" : "2D");
    // TentCreated stays false here, so the camp cannot be opened and a later call may try again.
    if (TentState.Window == nullptr)
        return;
    // In each pair the text key comes first and the label that receives it second.
    static const char* const Captions[][2] = {{"Tent_Inventory", "c_Inventory"},
                                              {"Tent_Character", "c_Character"},
                                              {"Tent_Upgrade", "c_Upgrade"},
                                              {"Tent_Skills", "c_Skills"},
                                              {"Tent_Army", "c_Equip"}};
    for (const auto& caption : Captions)
        SetWindowLabelText(*TentState.Window, caption[1], TentText(caption[0]));
    SetWindowCaptionsFromTexts(*TentState.Window, {{"Tent_Equipment", "c_EquipTab"},
                                              {"Tent_Upgrades", "c_TreeTab"},
                                              {"Tent_TakeHorse", "c_TakeHorse"},
                                              {"ButtonLeave", "c_Exit"}});
    TentState.Window->Arrange();
    if (TGUI_Object* exit = TentObject("b_Exit"))
        exit->OnClick = TentScreen_Close;

    static const char* const Boxes[FilterBoxCount] = {"cb_All",     "cb_Weapon", "cb_Armor", "cb_Talismans",
                                                      "cb_Potions", "cb_Horses", "cb_Goods"};
    TentState.ArmyItems.Create(TentState.Window, ListBag);
    TentState.ArmyItems.BindScrollBar("sb_Bar", "s_SBBody");
    for (int32_t i = 0; i < FilterBoxCount; i++)
        if (auto* box = dynamic_cast<TGUI_CheckBox*>(TentObject(Boxes[i]))) {
            // The tag carries the box's category, which TentFilterClick translates when the box is
            // clicked.
            box->Tag = FilterBoxCategories[i];
            box->OnClick = TentFilterClick;
            box->OnEnter = FilterBoxHint;
            TentState.ArmyItems.FilterBoxes[static_cast<size_t>(i)] = box;
        }
    for (const char* name : {"b_Equip", "b_Tree"})
        if (TGUI_Object* tab = TentObject(name)) {
            tab->OnMouseDown = HoldTentTabButton;
            tab->OnClick = TentTabClick;
        }
    if (TGUI_Object* tree = TentObject("b_Tree"))
        tree->OnEnter = TreeButtonEnter;

    // Centres a window of 1400 x 1050: a GUI space of 1920 x 1200 gives x 260 and y 75. The army
    // panel is placed from the same pair, in this case at 297, 148.
    const int32_t x = (GUIVirtualSize.Width - 1400) / 2;
    const int32_t y = (GUIVirtualSize.Height - 1050) / 2;
    TentState.Window->SetVariableInt("Window.X", x, true);
    TentState.Window->SetVariableInt("Window.Y", y, true);
    TentState.Window->Arrange();
    BuildTentBackdrop();

    TentState.ArmyPanel.Create(TentState.Window, PanelArmy);
    TentState.ArmyPanel.Layout(x + 37, y + 73, 41, 100);
    TentState.ArmyPanel.BindDropTarget(TentObject("b_Dismiss"));
    if (auto* box = dynamic_cast<TGUI_CheckBox*>(TentObject("cb_TakeHorse"))) {
        box->Checked = 0;
        box->OnClick = TakeHorseClick;
    }
    for (int32_t i = 0; i < TentCellCount; i++) {
        const TTentCellPlace& place = TentCellPlaces[i];
        const int32_t cx = TentValue(std::string(place.Name) + ".X") + place.DX;
        const int32_t cy = TentValue(std::string(place.Name) + ".Y") + place.DY;
        TentState.EquipmentCells[i].Create(TentState.Window, place.Kind, cx, cy, nullptr);
        // The first fourteen cells, up to and including the pike, work with the bag. The last
        // four, the small ones of kind 4, get no linked list.
        if (i < 14)
            TentState.EquipmentCells[i].LinkedList = &TentState.ArmyItems;
    }
    TentState.InfoPanel.Create(TentState.Window);
    TentState.SignsPanel.Create(TentState.Window);
    TentState.SignsPanel.SetPosition(TentValue("s_Skills.X") + 190, TentValue("s_Skills.Y"));
    // Makes the first opening load the whole tent and not just its parameters.
    TentSceneLoaded = 0;
    InitUpgradeTree(TentState.TalentTree, TentState.Window);
    // The developer console types into the camp as into every play screen.
    if (ConsoleEditLine() != nullptr)
        TentState.Window->AddObject(ConsoleEditLine(), "", 0);
    TentState.TreeGlows.Unit = LoadSprite(WindowsFolder + "Tent\\talent_glow_unit.DDS", 0);
    TentState.TreeGlows.Talent = LoadSprite(WindowsFolder + "Tent\\talent_glow.DDS", 0);
    TentCreated = true;
}

// Takes down what TentScreen_Create made; a second call finds TentCreated false and returns. The
// party record is withdrawn first, so the kit no longer calls into a camp being taken apart, and
// the controls go before the window they were created on.
void TentScreen_Free()
{
    if (!TentCreated)
        return;
    LeavePartyScreen(&TentPartyScreen);
    for (TUpgradeTree& tree : TentState.UnitTrees)
        ClearTree(tree);
    TentState.UnitTrees.clear();
    ClearTree(TentState.TalentTree);
    // Cuts the talent tree's tie to the window, which is deleted below.
    InitUpgradeTree(TentState.TalentTree, nullptr);
    for (TInventoryCell& cell : TentState.EquipmentCells)
        cell.Destroy();
    TentState.ArmyItems.Destroy();
    TentState.ArmyPanel.Destroy();
    TentState.InfoPanel.Destroy();
    TentState.SignsPanel.Destroy();
    if (MainRender != nullptr && TentState.Backdrop >= 0)
        MainRender->Sprite_Free(TentState.Backdrop);
    // Sprite indices count from 0, so -1 marks a freed one and a later test for >= 0 passes over
    // it.
    for (int32_t* glow : {&TentState.TreeGlows.Unit, &TentState.TreeGlows.Talent}) {
        if (MainRender != nullptr && *glow >= 0)
            MainRender->Sprite_Free(*glow);
        *glow = -1;
    }
    TentState.Backdrop = -1;
    delete TentState.Window;
    TentState.Window = nullptr;
    TentOpen = false;
    SetTreeShown(false);
    TentCreated = false;
}

// ---------------------------------------------------------------------------
// Open, frame, close

void TentScreen_Open(TGUI_Object*)
{
    // Both tests are needed: the layout window makes the first one pass although no camp exists.
    if (TentState.Window == nullptr || !TentCreated)
        return;
    RequestScreenClose(MapWindow());
    if (TentState.ArmyItems.FilterCode != 0) {
        TentState.ArmyItems.ShowCategory(TentState.ArmyItems.FilterCode);
        TentState.ArmyItems.LayoutCells(true);
    }
    // This is a request; the real work follows in OpenTent when the window handler receives the
    // open state. The freeze set next is lifted by CloseTent, so a way out that skips the close
    // state would leave the map frozen.
    RequestScreenOpen(TentState.Window, &TentState.HotkeyHeld);
    SetMapFrozen(true);
    StopMapPlayerArmy(false);
}

void TentScreen_WindowHandler(int32_t state, TGUI_Window* window)
{
    // States sent for another window are ignored, among them null and a window that is no longer
    // the camp's.
    if (window == nullptr || window != TentState.Window)
        return;
    switch (state) {
    case GUI_STATE_OPEN:
        OpenTent(*window);
        break;
    case GUI_STATE_ACTIVE:
        TentFrame(*window, true);
        break;
    case GUI_STATE_INACTIVE:
        TentFrame(*window, false);
        break;
    case GUI_STATE_CLOSE:
        CloseTent(*window);
        break;
    default:
        break;
    }
}

// Serves the exit button and Esc. It posts the close state and leaves the clearing up to
// CloseTent, which the window handler runs. Nothing is posted when the camp is not open.
void TentScreen_Close(TGUI_Object*)
{
    if (TentState.Window == nullptr || !TentOpen)
        return;
    TentState.Window->PostState(GUI_STATE_CLOSE);
}

void DrawTentWindow(TGUI_Window& window)
{
    // Drawn first, so that the window and its contents lie over the blurred bands.
    if (MainRender != nullptr && TentState.Backdrop >= 0)
        MainRender->Sprite_Draw(window.DrawScene, TentState.Backdrop, 0, 0, -1);
    window.Draw();
    DrawTentContents();
}

// ---------------------------------------------------------------------------
// The selected personage

int32_t TentSelectedSlot()
{
    // The 0 for no selection lies outside the slot range, so TentPersonage answers null and
    // HasLanceEquipped false when it is passed on.
    int32_t army = 0, slot = 0;
    return TentSelected(army, slot) ? slot : 0;
}

// Makes icon n the selection and, if that is a change, brings up its model, tab and cells.
// TentFrame calls it on each active frame, so work outside the inner test must stay cheap. An
// empty icon or an n of -1 leaves the selection alone and just renews the lance box and the two
// weapon cells.
void SelectTentSlot(int32_t n)
{
    TPersonage* personage = TentPersonageOfIcon(n);
    if (personage != nullptr) {
        TentState.ArmyPanel.SelectedSlot = n;
        TPersRenderAnimationData* data = TentRender(n);
        // The heavy work runs once per selection: a unit type without a
        // model would otherwise press the tab again every frame.
        if (data != nullptr && (n != TentSelectedIcon || (!TentModelShown(*data) && data->Instance >= 0))) {
            // Noted before the load is tried. If icon 3 has no model, the next frame finds the
            // same icon with an instance below 0, so neither half of the test holds and the load
            // is not repeated.
            TentSelectedIcon = n;
            TentState.SignsPanel.SetPersonage(*personage, 2, false);
            PressTab(personage->UpgradePoints > 0 ? "b_Tree" : "b_Equip");
            // A model is loaded when its icon is first chosen in a visit. Afterwards it stays in
            // the arena hidden, and choosing it again just changes which one is visible.
            if (data->Instance < 0) {
                const TArenaTextureLoads arenaLoads;
                LoadPersonageModel("Tent[" + std::to_string(n) + "]", personage->UnitType, *data, 0);
                if (data->Instance >= 0)
                    DressTentModel(*data, *personage, 0);
                else
                    std::fprintf(stderr, "Camp: SelectTentSlot(%d): no model of unit type %d in the arena\n", n,
                                 static_cast<int>(personage->UnitType));
            }
            for (size_t i = 0; i < ArenaPersonageModels.size(); i++)
                ShowTentModel(ArenaPersonageModels[i], static_cast<int32_t>(i) == n);
            // Whether the model has a horse mesh, not the lance box, decides between the near and
            // the far camera.
            SetTentCamera(data->Horse.Instance >= 0);
            RequestArenaRedraw();
            TentFillCells(*personage);
            const int32_t slot = TentState.ArmyPanel.Icons[n].Slot;
            // The player's hero and unit types marked ImportantNPC cannot be dismissed. InRange is
            // tested first, so a type outside the table never indexes it.
            const bool keep = (TentState.ArmyPanel.Army == PlayerArmy && slot == 1) ||
                              (UnitTypes.InRange(personage->UnitType) &&
                               UnitTypes[personage->UnitType].ImportantNPC != 0);
            if (TGUI_Object* dismiss = TentObject("b_Dismiss"))
                dismiss->Enabled = keep ? 0 : 1;
        }
    }
    SetTakeHorseBox(HasLanceEquipped(TentState.ArmyPanel.Army, TentSelectedSlot()));
    SwapPikeCell(TentTakeHorse());
}

// Dresses the model of icon n again after an item was put on or taken off. Model and cells are
// handled apart: an item that does not touch the model can still refill the cells, and an icon
// that is not selected can change its model without them.
void RefreshTentPersonageModel(int32_t n, int32_t item, bool refill)
{
    TPersRenderAnimationData* data = TentRender(n);
    const TPersonage* personage = TentPersonageOfIcon(n);
    // An item below 1 gives kind -1, which skips the dressing. Kinds 0 to 23 and kind 32 change
    // the model; a kind of 25, for example, does not.
    const int32_t kind = item >= 1 ? static_cast<int32_t>(ItemMainType(item)) : -1;
    if (data != nullptr && personage != nullptr && data->Instance >= 0 && (kind >= 0 && (kind < 24 || kind == 32))) {
        // Remembered because dressing attaches new pieces: the model of an icon that is not
        // selected has to stay hidden, its new equipment included.
        const bool visible = TentModelShown(*data);
        // The old pieces come off first, or the newly attached ones would join them.
        DetachAllHardPoints(TentArenaScene, *data, true);
        DressTentModel(*data, *personage, 0);
        ShowTentModel(*data, visible);
        SetTentCamera(data->Horse.Instance >= 0);
        RequestArenaRedraw();
    }
    if (refill && personage != nullptr)
        TentFillCells(*personage);
    SetTakeHorseBox(HasLanceEquipped(TentState.ArmyPanel.Army, TentSelectedSlot()));
    SwapPikeCell(TentTakeHorse());
}

// ---------------------------------------------------------------------------
// Tabs

void HoldTentTabButton(TGUI_Object* button)
{
    // The two tabs exclude each other: holding one releases the other. A button that is neither of
    // them releases both.
    for (const char* name : {"b_Equip", "b_Tree"})
        if (auto* tab = dynamic_cast<TGUI_Button*>(TentObject(name))) {
            if (tab == button)
                tab->SetHeld();
            else
                tab->ClearHeld();
        }
}

void TentTabClick(TGUI_Object* button)
{
    if (button == nullptr)
        return;
    // The sign passed on picks the tab. With no selection the slot is 0, which has no sign, and
    // ShowTentTab takes it as the equipment side without a personage.
    const int32_t slot = TentSelectedSlot();
    if (button == TentObject("b_Tree")) {
        ShowTentTab(slot);
    } else if (button == TentObject("b_Equip")) {
        ShowTentTab(-slot);
        TentState.InfoPanel.Show(TentValue("Window.X") - 10, TentValue("Window.Y") + 347, true);
    }
}

// Switches between tree and equipment for one slot. The window's visibility variables are set
// first and take effect together in the Arrange near the end, while panels, trees and cells are
// shown or hidden directly.
void ShowTentTab(int32_t k)
{
    // All the tree variables go off first, so a part belonging to the personage shown before
    // cannot remain beside the new one.
    for (const char* name : {"Upg.vis", "UpgHero.vis", "UpgKnight.vis", "UpgBaroness.vis", "UpgMystic.vis"})
        TentSetVar(name, 0);
    const int32_t slot = k < 0 ? -k : k;
    const TPersonage* personage = TentPersonage(TentState.ArmyPanel.Army, slot);
    if (k > 0) {
        // Set before anything is refilled, because TentFillCells and SwapPikeCell read it to
        // decide what stays hidden.
        SetTreeShown(true);
        TentSetVar("Upg.vis", 1);
        // The trees stand where the cells are: the cells give way.
        for (TInventoryCell& cell : TentState.EquipmentCells)
            cell.Hide();
        TentState.SignsPanel.Hide();
        TentState.InfoPanel.HideStatObjects();
        const bool may = personage != nullptr && personage->UpgradePoints > 0;
        if (k == 1) {
            for (TUpgradeTree& tree : TentState.UnitTrees)
                HideTree(tree);
            const int32_t type = personage != nullptr ? personage->UnitType : 0;
            // Other hero types switch on none of these parts, though the talent tree itself is
            // still shown.
            if (type == 1 || type == 2 || type == 6) {
                TentSetVar("UpgHero.vis", 1);
                TentSetVar(type == 1 ? "UpgKnight.vis" : type == 2 ? "UpgMystic.vis" : "UpgBaroness.vis", 1);
            }
            if (personage != nullptr)
                MarkTreeStates(TentState.TalentTree, *personage, may);
            ShowTree(TentState.TalentTree);
        } else {
            HideTree(TentState.TalentTree);
            for (TUpgradeTree& tree : TentState.UnitTrees) {
                // The tree is found by the unit's present type, so it is still the right one after
                // an upgrade has moved the unit along its chain.
                if (personage != nullptr && FindUnitNode(tree, personage->UnitType) >= 0) {
                    MarkTreeStates(tree, *personage, may);
                    ShowTree(tree);
                } else {
                    HideTree(tree);
                }
            }
        }
        TentState.InfoPanel.ShowStats = 0;
    } else {
        SetTreeShown(false);
        HideTree(TentState.TalentTree);
        for (TUpgradeTree& tree : TentState.UnitTrees)
            HideTree(tree);
        // Setting a cell to its own position looks idle, but laying it out is what shows it again
        // after the tree tab hid it.
        for (int32_t i = 0; i < TentCellCount; i++)
            TentState.EquipmentCells[i].SetPosition(TentState.EquipmentCells[i].X, TentState.EquipmentCells[i].Y);
        TentState.SignsPanel.Show();
        TentState.InfoPanel.ShowStats = 1;
    }
    if (k != 0 && personage != nullptr) {
        if (personage->Horse != 0) {
            // Must be set before SwapPikeCell, which reads it and hides the pike cell while it is
            // 0.
            TentSetVar("Horse.vis", 1);
            if (!TentState.TreeShown)
                SwapPikeCell(TentTakeHorse());
            TentFillCells(*personage);
        } else {
            TentSetVar("Horse.vis", 0);
            // Without a horse three cells go away, counted from 0: 11 is s_b4, 12 is s_Horse and
            // 13 is s_Pike.
            for (int32_t i = 11; i < 14; i++)
                TentState.EquipmentCells[i].Hide();
        }
    }
    if (TentState.Window != nullptr)
        TentState.Window->Arrange();
    // Comes after Arrange, so that this placing of the resource labels is the one that holds.
    PlaceTentResourceLabels();
}

void TreeButtonEnter(TGUI_Object* button)
{
    const int32_t slot = TentSelectedSlot();
    // The hero and an empty selection need no explanation. The upper limit keeps the slot inside
    // UnitTreeOfSlot, which has 13 entries.
    if (button == nullptr || slot <= 1 || slot > 12)
        return;
    const int32_t tree = TentState.UnitTreeOfSlot[slot];
    // A tree of two or more nodes offers something to see, so no hint appears. One node alone, or
    // no tree at all, leads on to the hint that explains the useless tab.
    if (tree >= 0 && static_cast<size_t>(tree) < TentState.UnitTrees.size() &&
        TentState.UnitTrees[static_cast<size_t>(tree)].Nodes.size() > 1)
        return;
    const TPersonage* personage = TentPersonage(TentState.ArmyPanel.Army, slot);
    if (personage == nullptr)
        return;
    THint& hint = MainHint();
    hint.Attach(HintCloseAwayFromOwner, HintOpenOverOwner, button, true, -1);
    hint.Clear(HintSmallFrame, 0);
    hint.NewLine();
    std::u16string text;
    // Without the texts the hint opens with an empty line. The %% in the text is replaced by the
    // personage's name.
    if (TextsIni != nullptr)
        text =
            ReplaceAll(GetLocalizedText(*TextsIni, "Hints", "PersTreeDisable"), u"%%", PersonageDisplayName(*personage));
    if (TGUI_StringList* list = hint.GetLineList())
        list->AddText(text, HintFont, HintFont, 1, HintTextColour, -1000);
    hint.Layout(0);
}

// ---------------------------------------------------------------------------
// The lance

bool SwitchTentWeaponSet(int32_t army, int32_t slot, int32_t direction)
{
    // With nothing in Equipment[13] no switch takes place and the present state is returned, so
    // the caller sets the box back to what it was.
    const TPersonage* personage = TentPersonage(army, slot);
    if (personage == nullptr || personage->Equipment[13] == 0)
        return HasLanceEquipped(army, slot);
    TIntArray removed;
    SwitchWeaponSet(army, slot, direction > 0, removed);
    // The model put them among the army's items, which the bag list writes
    // over when the camp closes: the list takes them.
    TentAddToBag(std::vector<int32_t>(removed.begin(), removed.end()));
    return HasLanceEquipped(army, slot);
}

// Toggles the weapon set: a personage holding the lance is switched with -1, any other with 1. The
// box is then set from the outcome and not from the click, so a switch that was refused also shows
// as refused.
void TakeHorseClick(TGUI_Object*)
{
    const int32_t slot = TentSelectedSlot();
    const int32_t army = TentState.ArmyPanel.Army;
    const bool lance = SwitchTentWeaponSet(army, slot, HasLanceEquipped(army, slot) ? -1 : 1);
    SetTakeHorseBox(lance);
    const TPersonage* personage = TentPersonage(army, slot);
    // The item handed over just decides whether the model is dressed again; with no personage it
    // is 0 and the model is left alone.
    RefreshTentPersonageModel(TentState.ArmyPanel.SelectedSlot, personage != nullptr ? personage->Equipment[1] : 0, true);
    SwapPikeCell(lance);
}

// Exchanges the places of the right hand and pike cells. Both places come from the window's values
// and not from the cells, so repeating the call on each frame does not swap them back. With s_w1
// at 100, 300 and s_Pike at 200, 500, a lance puts the right hand cell at 200, 500 and the pike
// cell at 100, 300, however often it runs.
void SwapPikeCell(bool lance)
{
    const int32_t wx = TentValue("s_w1.X"), wy = TentValue("s_w1.Y");
    const int32_t px = TentValue("s_Pike.X"), py = TentValue("s_Pike.Y");
    TentState.EquipmentCells[TentRightHandCell].SetPosition(lance ? px : wx, lance ? py : wy);
    TentState.EquipmentCells[TentPikeCell].SetPosition(lance ? wx : px, lance ? wy : py);
    // Laying a cell out shows it: the tree tab and a unit that cannot ride
    // keep them away.
    if (TentState.TreeShown) {
        TentState.EquipmentCells[TentRightHandCell].Hide();
        TentState.EquipmentCells[TentPikeCell].Hide();
    } else if (TentValue("Horse.vis") == 0) {
        TentState.EquipmentCells[TentPikeCell].Hide();
    }
}
