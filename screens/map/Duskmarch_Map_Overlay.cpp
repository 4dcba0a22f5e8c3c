// The map's 2D layer over the terrain: the coats of arms over the armies,
// the name plates over the buildings with the coats of their owners and of
// the armies inside, the day dial, the window itself, the mini-map of the
// open scroll, the new-quest marker on the journal button, the saving
// indicator while the save writer works, and the script's effects.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include "model/Support.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/tables/BuildingType.h"
#include "model/tables/Global.h"
#include "model/world/World_Tables.h"
#include "platform/os/OS.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render.h"
#include "render/resources/QX9_Render_Fonts.h"
#include "render/resources/QX9_Render_Meshes.h"
#include "render/QX9_Render_SceneMeshes.h"
#include "render/QX9_Render_Scenes.h"
#include "render/QX9_Render_Sprites.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/terrain/Landscape_Camera.h"
#include "scenes/terrain/Landscape_Daylight.h"
#include "scenes/terrain/Landscape_Pipeline.h"
#include "scenes/personage/PersonageRender.h"
#include "screens/kit/Duskmarch_SharedTables.h"
#include "screens/kit/Duskmarch_SharedSprites.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/map/Duskmarch_Map_Private.h"
#include "screens/map/Duskmarch_MapHooks.h"
#include "screens/map/Duskmarch_MiniMap_Private.h"
#include "screens/map/journal/Duskmarch_Journal.h"
#include "screens/map/saves/Duskmarch_SavedGames.h"
#include "screens/map/Duskmarch_MapScript.h"
#include "screens/map/Duskmarch_MapState.h"
#include "screens/map/Duskmarch_MiniMapState.h"


namespace {

// The plate floats a little over the building's highest point.
constexpr float PlateHeightFactor = 1.1f;
// The font the names are printed with (Candara 17).
constexpr int32_t PlateFontSlot = 19;
// Width of the small coats; PlateCoatSpacing is the step between neighbours, so two coats on a
// plate stand 2 apart.
constexpr int32_t SmallCoatWidth = 26;
constexpr int32_t PlateCoatSpacing = 28;
constexpr int32_t SavingIconTurnMs = 150;
// Places nobody holds: their plates show no owner's coat.
constexpr TBuildingType OwnerlessPlateTypes[] = {TBuildingType::Ruin, TBuildingType::Cementry, TBuildingType::Altar,
                                                 TBuildingType::Cave};

// -1 stands for a sprite not loaded yet, which DrawOverlaySprite passes over.
int32_t PlateBackgrounds[4] = {-1, -1, -1, -1};
int32_t QuestMarkerSprite = -1;
// The time up to which the saving icon's turns have been counted; SavingIconTurns moves it on.
int32_t SavingIconLastTurn = 0;

// The GUI's virtual size goes before the screen's. Projected points come as fractions of the view
// and are multiplied by this size, so the plates and coats land in the same units as the window's
// controls.
int32_t OverlayWidth()
{
    return GUIVirtualSize.Width > 0 ? GUIVirtualSize.Width : RenderSettings.ScreenWidth;
}

int32_t OverlayHeight()
{
    return GUIVirtualSize.Height > 0 ? GUIVirtualSize.Height : RenderSettings.ScreenHeight;
}

// Negative sprite numbers are dropped here, so callers can hand over the result of a coat lookup
// without testing it.
void DrawOverlaySprite(int32_t sprite, int32_t x, int32_t y, int32_t alpha)
{
    if (MainRender != nullptr && MapState.Window != nullptr && sprite >= 0)
        MainRender->Sprite_Draw(MapState.Window->DrawScene, sprite, x, y, alpha);
}

// A coat's sprite at its size: a picture whose texture arrived after the
// sprite was sized takes the texture's size, so the size is checked where
// it is drawn.
int32_t SizedCoat(int32_t sprite, float size)
{
    if (MainRender != nullptr)
        if (T3D_Sprite* s = MainRender->Sprite_Get(sprite); s != nullptr && (s->Width != size || s->Height != size))
            s->SetSize(-1, size, size);
    return sprite;
}

// A coat of 0 or less, one past CoatLast or one without an entry in CoatIcons gives -1, which
// means nothing to draw.
int32_t SmallCoatSprite(int32_t coat)
{
    return coat > 0 && coat <= CoatLast && static_cast<size_t>(coat) < CoatIcons.size()
               ? SizedCoat(CoatIcons[static_cast<size_t>(coat)].Icon26, SmallCoatWidth)
               : -1;
}

int32_t OwnerCoatSprite(int32_t coat)
{
    return coat > 0 && coat <= CoatLast && static_cast<size_t>(coat) < CoatIcons.size()
               ? SizedCoat(CoatIcons[static_cast<size_t>(coat)].Icon32, 32)
               : -1;
}

// ArmyCount is itself a valid index, hence the <= here and in the loops over the armies; the
// table's size is tested as well before anything is read from it.
bool IsMapArmyIndex(int32_t army)
{
    return army >= 0 && army <= ArmyCount && static_cast<size_t>(army) < GameArmies.size();
}

// An army is on the map (in the field or inside a building) while it is
// active and not hidden.
bool ArmyOnMap(int32_t army)
{
    if (!IsMapArmyIndex(army))
        return false;
    const TGameArmy& a = GameArmies[static_cast<size_t>(army)];
    return a.Active != 0 && a.Hidden == 0;
}

bool ArmyModelShown(int32_t army)
{
    return army >= 0 && static_cast<size_t>(army) < ArmyRenders.size() &&
           ArmyRenders[static_cast<size_t>(army)].Visible != 0 &&
           ArmyRenders[static_cast<size_t>(army)].Render.Instance >= 0;
}

// The first part speaks for the whole building: if its mesh is missing or not visible, no plate is
// drawn. A negative number turns into a huge one in the cast and fails the size test.
bool BuildingModelShown(const T3D_Scene& scene, int32_t building)
{
    if (static_cast<size_t>(building) >= BuildingInstances.size())
        return false;
    const TIntArray& parts = BuildingInstances[static_cast<size_t>(building)];
    if (parts.empty())
        return false;
    const T3D_SceneMesh* first = scene.GetMesh(parts[0]);
    return first != nullptr && first->Visible != 0;
}

// The highest corner of the building's meshes, in the building's own units.
float BuildingModelTop(const T3D_Scene& scene, int32_t building)
{
    // Starting from 0 means that a building without loaded meshes, or with every corner below its
    // base, gives 0 and not a negative height.
    float top = 0;
    if (MainRender == nullptr || static_cast<size_t>(building) >= BuildingInstances.size())
        return top;
    for (const int32_t instance : BuildingInstances[static_cast<size_t>(building)]) {
        const T3D_SceneMesh* part = scene.GetMesh(instance);
        const T3D_Mesh* mesh = part != nullptr ? MainRender->Mesh_Get(part->MeshIndex) : nullptr;
        if (mesh == nullptr)
            continue;
        for (const T3D_Subset& subset : mesh->Subsets)
            for (const auto& corner : subset.Corners)
                top = std::max(top, corner[1]);
    }
    return top;
}

} // namespace

// Joins the camera, look and projection matrices in that order, for points multiplied from the
// left as in ProjectOverlayPoint. The second call has m as both operand and result, so
// MatrixMultiply must allow that.
TMatrix4 MapViewProjection()
{
    TMatrix4 m;
    MatrixMultiply(MapCamera.Camera, MapCamera.LookMatrix, m);
    MatrixMultiply(m, MapCamera.Projection, m);
    return m;
}

namespace {

void DrawArmyCoats(const TMatrix4& viewProjection, int32_t width, int32_t height)
{
    for (int32_t a = 0; a <= ArmyCount && static_cast<size_t>(a) < GameArmies.size(); ++a) {
        const TGameArmy& army = GameArmies[static_cast<size_t>(a)];
        const int32_t coat = SmallCoatSprite(army.Banner);
        // An army without a valid banner has no coat to show, and an army whose model is not shown
        // gets none either, so that no coat hangs over empty ground.
        if (coat < 0 || !ArmyOnMap(a) || !ArmyModelShown(a))
            continue;
        const TVec3 over{army.Pos[0], army.Pos[1] + ArmyCoatHeight(a), army.Pos[2]};
        float fx = 0, fy = 0;
        if (!ProjectOverlayPoint(viewProjection, over, fx, fy))
            continue;
        const int32_t x = static_cast<int32_t>(std::lround(fx * width));
        const int32_t y = static_cast<int32_t>(std::lround(fy * height));
        // The coat is 26 wide and high, so x - 12 about centres it on the projected point, and y -
        // 27 makes it end just above that point.
        DrawOverlaySprite(coat, x - 12, y - 27, LabelAlpha(150, x, 20, 20, y + 12, width, height));
    }
}

// Takes x as the plate's centre and y as its top. The caller must have checked that Background is
// 1 to 4, since it is used as an index here, and must have run CleanPlateArmies, since the army
// numbers are used unchecked.
void DrawPlate(int32_t b, const TBuildingLabel& label, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const int32_t left = x - label.Width / 2;
    const int32_t alpha = LabelAlpha(100, x, 60, 80, y + 12, width, height);
    // The background is drawn at x because LoadMapOverlaySprites has already shifted it left by
    // half its width; the name has no such shift and starts at left.
    DrawOverlaySprite(PlateBackgrounds[label.Background - 1], x, y, alpha);
    DrawOverlaySprite(label.Name, left, y + 4, LabelAlpha(300, x, 60, 80, y + 12, width, height));
    const auto type = static_cast<TBuildingType>(MapBuildings[b].BuildingType);
    // The owner's coat is 32 wide and starts 38 before the name, which leaves a gap of 6 between
    // them.
    if (std::find(std::begin(OwnerlessPlateTypes), std::end(OwnerlessPlateTypes), type) ==
        std::end(OwnerlessPlateTypes))
        DrawOverlaySprite(OwnerCoatSprite(GameBuildings[static_cast<size_t>(b)].Banner), left - 38, y,
                          LabelAlpha(150, x, 60, 80, y + 12, width, height));
    const int32_t count = static_cast<int32_t>(label.Armies.size());
    for (int32_t i = 0; i < count; ++i) {
        const int32_t army = label.Armies[static_cast<size_t>(i)];
        DrawOverlaySprite(SmallCoatSprite(GameArmies[static_cast<size_t>(army)].Banner), PlateCoatLeft(x, count, i),
                          y + 30, LabelAlpha(150, x, 60, 80, y + 12, width, height));
    }
}

void DrawBuildingPlates(const T3D_Scene& scene, const TMatrix4& viewProjection, int32_t width, int32_t height)
{
    // Buildings are numbered from 1 and slot 0 is unused, so the last usable number of a table is
    // its size minus one. The smallest limit wins; an empty table gives -1 and the loop does not
    // run.
    const int32_t last = std::min({BuildingCount, MapBuildings.Count, static_cast<int32_t>(MapState.BuildingLabels.size()) - 1,
                                   static_cast<int32_t>(GameBuildings.size()) - 1});
    for (int32_t b = 1; b <= last; ++b) {
        const TBuildingLabel& label = MapState.BuildingLabels[static_cast<size_t>(b)];
        // A label without a measured name is passed over, and so is a building the player has not
        // discovered yet.
        if (label.Width <= 0 || label.Background < 1 || label.Background > 4 ||
            GameBuildings[static_cast<size_t>(b)].Undiscovered != 0 || !BuildingModelShown(scene, b))
            continue;
        const TMapBuilding& record = MapBuildings[b];
        const TVec3 over{record.Pos[0], record.Pos[1] + label.Height, record.Pos[2]};
        float fx = 0, fy = 0;
        if (!ProjectOverlayPoint(viewProjection, over, fx, fy))
            continue;
        // The list is cleaned just before it is drawn, so armies that have left, been hidden or
        // lost their banner drop off the plate. Plates out of view keep their old entries until
        // they are next drawn.
        CleanPlateArmies(b);
        DrawPlate(b, label, static_cast<int32_t>(std::lround(fx * width)),
                  static_cast<int32_t>(std::lround(fy * height)) - 20, width, height);
    }
}

void DrawDayDial()
{
    if (MainRender == nullptr || MapState.Window == nullptr)
        return;
    const int32_t dial = MapState.Window->FindSprite("s_time");
    T3D_Sprite* sprite = MainRender->Sprite_Get(dial);
    if (sprite == nullptr || sprite->QuadCount() < 1)
        return;
    // The picture's part of its texture is kept: a texture may be larger
    // than the picture it holds.
    const T3D_SpriteVertex* q = sprite->Vertices.data();
    // The quad is laid out afresh on every draw because the angle from DayDialAngle is absolute:
    // turning an already turned quad would add the angles up. The picture is 186 a side, so 93, 93
    // is its centre.
    sprite->SetQuad(255, 0, 186, 186, q[0].U, q[0].V, q[2].U, q[2].V);
    sprite->SetAlpha(255, 0);
    sprite->Rotate(93, 93, static_cast<float>(DayDialAngle(GameClock)));
    DrawOverlaySprite(dial, MapState.Window->GetValue("s_Time.X"), MapState.Window->GetValue("s_Time.Y"), -1);
}

void DrawQuestMarker()
{
    if (MapState.Window == nullptr || !HasNewQuests())
        return;
    // The marker is placed relative to the button, so it follows wherever the window puts the
    // journal button.
    if (const TGUI_Object* journal = MapState.Window->FindObject("b_Journal"))
        DrawOverlaySprite(QuestMarkerSprite, journal->X + 32, journal->Y + 7, -1);
}

void DrawSavingIndicator(int32_t width, int32_t height)
{
    if (MainRender == nullptr || !SaveWriterBusy())
        return;
    const int32_t icon = FindSharedSprite("Common\\Saving_Icon");
    T3D_Sprite* caption = MainRender->Sprite_Get(SavingTextSprite);
    const int32_t captionWidth = caption != nullptr ? static_cast<int32_t>(std::lround(caption->Width)) : 0;
    // The caption and 40 of room for the icon before it are centred together. With a width of 1280
    // and a caption of 200, the caption starts at 560 and the icon at 536.
    const int32_t x = (width - captionWidth - 40) / 2 + 40, y = height - 120;
    if (T3D_Sprite* sprite = MainRender->Sprite_Get(icon); sprite != nullptr && sprite->QuadCount() > 0) {
        // Only the quarter turns that have fallen due since the last draw are returned, so the
        // icon is left alone on frames in between.
        const int32_t turns = SavingIconTurns(GetFrameTime(false), SavingIconLastTurn);
        if (turns > 0) {
            // About the icon's own centre, so that it spins in place.
            const T3D_SpriteVertex* q = sprite->Vertices.data();
            const float cx = (q[0].X + q[2].X) / 2, cy = (q[0].Y + q[2].Y) / 2;
            // Full circles are dropped: after 750 ms five quarter turns are due and one is
            // applied.
            sprite->Rotate(cx, cy, static_cast<float>(turns % 4) * std::numbers::pi_v<float> / 2);
        }
    }
    DrawOverlaySprite(SavingTextSprite, x, y, 160);
    DrawOverlaySprite(icon, x - 24, y, 160);
}

} // namespace

// Needs the render; without it the numbers stay at -1 and the plates' backgrounds and the quest
// marker are simply not drawn.
void LoadMapOverlaySprites()
{
    if (MainRender == nullptr)
        return;
    for (int32_t i = 0; i < 4; ++i) {
        PlateBackgrounds[i] = LoadSprite(InterfaceFolder + "Map\\Over_Title_" + std::to_string(i + 1) + ".DDS", 1);
        // Drawn at the plate's centre.
        if (T3D_Sprite* sprite = MainRender->Sprite_Get(PlateBackgrounds[i]))
            sprite->SetPosition(-std::floor(sprite->Width / 2), 0);
    }
    QuestMarkerSprite = LoadSprite(InterfaceFolder + "Common\\Quest.DDS", 1);
}

// The unit in slot 1 decides for the whole army: if it is mounted, the coat hangs higher to clear
// the rider. An army without an entry in ArmyUnits gets the height used for foot.
float ArmyCoatHeight(int32_t army)
{
    if (army < 0 || static_cast<size_t>(army) >= ArmyUnits.size())
        return 5.0f;
    return ArmyUnits[static_cast<size_t>(army)][1].Mounted != 0 ? 7.25f : 5.0f;
}

// The dial makes half a turn in 7,200,000 units of the game clock and starts half a turn round:
// clock 0 gives pi, 3,600,000 gives 1.5 pi.
double DayDialAngle(int64_t gameClock)
{
    return (static_cast<double>(gameClock) / 720.0 / 10000.0 + 1.0) * std::numbers::pi;
}

// Gives the point's place as fractions of the view, from the left and from the top; clip space has
// y pointing up, hence the subtraction for fy. A clip point with x 1, y 1 and w 2 gives 0.75 and
// 0.25.
bool ProjectOverlayPoint(const TMatrix4& viewProjection, const TVec3& point, float& fx, float& fy)
{
    TVec4 clip;
    Vec4Transform(TVec4{point.x, point.y, point.z, 1.0f}, viewProjection, clip);
    // Written as a negated comparison so that a w that is not a number is refused too, before the
    // divisions.
    if (!(clip.w > 1e-6f))
        return false; // behind the camera
    fx = (clip.x / clip.w + 1.0f) * 0.5f;
    fy = (1.0f - clip.y / clip.w) * 0.5f;
    // A point outside the view or exactly on its edge gives false, though fx and fy have been
    // written by then.
    return fx > 0 && fx < 1 && fy > 0 && fy < 1;
}

// The row of coats is centred on x as a whole. With x at 400 and three coats the centres are 372,
// 400 and 428, so the left edges are 359, 387 and 415.
int32_t PlateCoatLeft(int32_t x, int32_t count, int32_t index)
{
    const int32_t centre = x - (count - 1) * PlateCoatSpacing / 2 + index * PlateCoatSpacing;
    return centre - SmallCoatWidth / 2;
}

int32_t SavingIconTurns(int32_t now, int32_t& lastTurn)
{
    if (now < lastTurn) {
        // The engine's time began anew (a new run of the window): start over.
        lastTurn = now;
        return 0;
    }
    const int32_t turns = (now - lastTurn) / SavingIconTurnMs;
    // Only whole steps are added, so the rest carries over to the next call: from 1000 to 1400
    // gives 2 turns and moves lastTurn to 1300, with 100 still counting.
    lastTurn += turns * SavingIconTurnMs;
    return turns;
}

// Numbers out of range are ignored and an army already listed is not added twice, so repeated
// calls do no harm. Whether the army really stands in the building is left to CleanPlateArmies.
void AddArmyToPlate(int32_t building, int32_t army)
{
    if (building < 1 || static_cast<size_t>(building) >= MapState.BuildingLabels.size() || !IsMapArmyIndex(army))
        return;
    std::vector<int32_t>& armies = MapState.BuildingLabels[static_cast<size_t>(building)].Armies;
    if (std::find(armies.begin(), armies.end(), army) == armies.end())
        armies.push_back(army);
}

void CleanPlateArmies(int32_t building)
{
    if (building < 1 || static_cast<size_t>(building) >= MapState.BuildingLabels.size())
        return;
    std::vector<int32_t>& armies = MapState.BuildingLabels[static_cast<size_t>(building)].Armies;
    std::erase_if(armies, [building](int32_t a) {
        return !ArmyOnMap(a) || GameArmies[static_cast<size_t>(a)].Building != building ||
               GameArmies[static_cast<size_t>(a)].Banner <= 0;
    });
}

void BuildBuildingLabels()
{
    // A negative count is raised to 0, because it sizes the label table below.
    const int32_t count = std::max(0, std::min(BuildingCount, MapBuildings.Count));
    // The game loading worker builds the plates while the loading window
    // draws: the name sprites are made and freed under the render's lock.
    std::lock_guard<TCriticalSection> lock(RenderLock);
    // The old name sprites are freed before the table is replaced, since the labels hold their
    // numbers and these would otherwise be lost with the sprites still allocated.
    for (TBuildingLabel& label : MapState.BuildingLabels)
        FreeSprite(label.Name);
    // One slot more than there are buildings, so that a building's number is its index.
    MapState.BuildingLabels.assign(static_cast<size_t>(count) + 1, TBuildingLabel{});
    const T3D_Scene* scene = MainRender != nullptr ? MapScene() : nullptr;
    T3D_Font* font = MainRender != nullptr ? MainRender->Font_Get(FontSlots[PlateFontSlot]) : nullptr;
    for (int32_t b = 1; b <= count; ++b) {
        TBuildingLabel& label = MapState.BuildingLabels[static_cast<size_t>(b)];
        const std::u16string name = StripTextComment(BuildingTexts[b].Name);
        // A building without a name, or any building while the font is missing, keeps a default
        // label.
        if (name.empty() || font == nullptr)
            continue;
        const float top = scene != nullptr ? BuildingModelTop(*scene, b) : 0;
        // The model's top is in its own units, so both scales are applied to reach the map's: a
        // top of 20 at a combined scale of 0.1 gives 2.2 with the plate's factor.
        label.Height = top * MapBuildings[b].Scale * DefBuildingScale * PlateHeightFactor;
        label.Name = NewInterfaceSprite();
        font->PrintTextWide(name, label.Name, -1000, 0xFF000000u);
        int32_t width = 0, height = 0;
        font->MeasureText(name, width, height, -1000, true);
        label.Width = width;
        label.Background = PlateBackgroundNumber(width);
    }
    // Runs after the labels exist, because AddArmyToPlate ignores buildings beyond the table. The
    // lists start empty, so the coats on a plate stand in the order of the armies' numbers.
    for (int32_t a = 0; a <= ArmyCount && static_cast<size_t>(a) < GameArmies.size(); ++a) {
        const TGameArmy& army = GameArmies[static_cast<size_t>(a)];
        if (ArmyOnMap(a) && army.Building > 0 && army.Banner > 0)
            AddArmyToPlate(army.Building, a);
    }
}

void DrawMapOverlay()
{
    const int32_t width = OverlayWidth(), height = OverlayHeight();
    // Without a scene only the coats and plates tied to places on the map are left out; the rest
    // is still drawn.
    if (const T3D_Scene* scene = MainRender != nullptr ? MapScene() : nullptr) {
        const TMatrix4 viewProjection = MapViewProjection();
        DrawArmyCoats(viewProjection, width, height);
        DrawBuildingPlates(*scene, viewProjection, width, height);
    }
    DrawDayDial();
    // The window's controls, then the mini-map on the open scroll's paper,
    // the markers, the hints over them, and the script's effects over
    // everything.
    if (MapState.Window != nullptr)
        MapState.Window->Draw();
    if (MiniMapState.ScrollShown != 0) {
        PlaceMapScrollMiniMap();
        // Asked again because PlaceMapScrollMiniMap may change ScrollShown, and a scroll no longer
        // shown must not get a mini-map.
        if (MiniMapState.ScrollShown != 0) {
            UpdateMiniMapView();
            DrawMiniMap(false);
        }
    }
    DrawQuestMarker();
    DrawSavingIndicator(width, height);
    UpdateAllHints();
    DrawMapScriptEffects();
}
