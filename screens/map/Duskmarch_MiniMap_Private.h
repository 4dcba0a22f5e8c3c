// Duskmarch_MiniMap_Private: the mini-map's own parts, for the map group's
// files and its tests: its viewport, icons and zoom, the view's clipping and
// placing, drawing and input, the icons' frames and coats, the quest markers,
// and the names' layout. Its face to the other groups is Duskmarch_MiniMap.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "screens/map/Duskmarch_MiniMap.h"

struct TMiniMapViewport {
    int32_t X = 0, Y = 0, Width = 300, Height = 300;
    uint8_t Fixed = 1;
};

// What a mini-map icon stands for: nothing (a building without a name or
// of an iconless type), an army or a building.
enum class TMiniMapIconKind : uint8_t { None, Army, Building };
struct TMiniMapIcon {
    TMiniMapIconKind Kind = TMiniMapIconKind::None;
    int32_t Icon = -1, Background = -1;
    int32_t ScreenX = 0, ScreenY = 0;
    int32_t Name = -1, NameBackground = -1;
    uint8_t Visible = 0;
    // The icon's frame in the icon sheet.
    int32_t FrameX = 0, FrameY = 0;
};

// A rectangle in screen pixels.
struct TMiniMapBox {
    int32_t X = 0, Y = 0, Width = 0, Height = 0;
};


inline constexpr float MiniMapZoomMin = 1.0f;
inline constexpr float MiniMapZoomMax = 3.5f;
inline constexpr float MiniMapZoomStep = 0.5f;

// The part of a convex polygon (world x, z, count corners, at most 4) that
// lies in the square [low, high] on both axes, corner by corner in the same
// turn; the count of corners written to outX, outZ (at most 8), 0 when the
// polygon misses the square.
int32_t ClipToMiniMapSquare(const float* x, const float* z, int32_t count, float low, float high, float* outX,
                            float* outZ);
// The camera's view outline on the placed mini-map from its ground corners
// (world x, z: far left, far right, near right, near left), cut to the
// mapped square; shown when three corners or more are left.
void PlaceMiniMapOutline(const float x[4], const float z[4]);

// The part of the loaded map the texture covers (Low, Span) and the scale
// of the placed viewport over it.
void TakeMiniMapCover();

void PlaceMiniMap(int32_t x, int32_t y, int32_t width, int32_t height, bool fixed);
// The zoom limited to 1 .. 3.5; around the mouse the point under it keeps
// its place, else the view keeps its centre. Returns the zoom.
float SetMiniMapZoom(bool aroundMouse, float zoom, int32_t mouseX = 0, int32_t mouseY = 0);
void UpdateMiniMapView();
void DrawMiniMap(bool insideJournal);
int32_t MiniMapScreenX(float worldX);
int32_t MiniMapScreenY(float worldZ);
// The fixed mode's zoom for a grid: 200 world units across, at least 1.
float FixedMiniMapZoom(int32_t mapSizeMinus1);
// Journal input: the drag anchor and a move with it; true when it panned.
void MiniMapPress(int32_t mouseX, int32_t mouseY);
void MiniMapRelease();
bool MiniMapDrag(int32_t mouseX, int32_t mouseY);
// The icon frames: by the army's standing, by the building's type and its
// standing (0 the player's, 1 friendly, 2 hostile, 3 neither).
void MiniMapArmyFrame(int32_t army, int32_t& frameX, int32_t& frameY);
int32_t MiniMapBuildingColumn(int32_t buildingType);
void MiniMapBuildingFrame(int32_t building, int32_t& frameX, int32_t& frameY);
// The coat of arms icon i shows (armies first, then buildings): the army's
// or building's banner; none for the building types that keep their own
// colours.
int32_t MiniMapIconCoat(std::size_t icon);
// The mini-map's picture on a sprite: the map scene's picture from above in
// stage 0 over the map's paper in stage 1 through the mini-map's pixel
// shader, showing the view's texels (origin, V by V). The scroll's sprite
// and the journal's "s_Map" both. Main thread.
void SetMiniMapPicture(int32_t sprite);
// The tracked quests' particles (re)started 2000 ms in the past; the map
// starts them itself when first needed.
void StartQuestMarkerEffect();
bool QuestMarkerEffectLoaded();
// Inside the drawing margins around the viewport.
bool MiniMapOnScreen(int32_t x, int32_t y);

// An icon as drawn and the size of its name (0 by 0 for none); the name
// stands Gap pixels right of the icon's centre where nothing is in the way.
// Claim: a quest marks the icon's place (MiniMapClaimTracked for a tracked
// quest's marker, MiniMapClaimQuest for another open quest's): its name is
// laid out before the others', so that where the map is crowded the places
// a quest sends the player to keep their names.
inline constexpr uint8_t MiniMapClaimNone = 0;
inline constexpr uint8_t MiniMapClaimQuest = 1;
inline constexpr uint8_t MiniMapClaimTracked = 2;
struct TMiniMapNamePlace {
    TMiniMapBox Icon;
    int32_t Gap = 0;
    int32_t Width = 0, Height = 0;
    uint8_t Claim = MiniMapClaimNone;
};
// The room a name takes on the mini-map: its label, the shadow one pixel
// right and down, and a clear strip below and on the right, so that names
// laid out side by side or a line apart never touch (a line's descenders
// would run into the capitals under it).
inline constexpr int32_t MiniMapNameSpacing = 2;
TMiniMapNamePlace MiniMapNamePlaceFor(const TMiniMapBox& icon, int32_t labelWidth, int32_t labelHeight);
// The icon's picture, which a name beside it must leave free.
TMiniMapBox MiniMapIconBox(const TMiniMapIcon& icon);
// The part of an icon's box its round picture fills: a name may take the
// corners the round backing leaves free, never more.
inline constexpr int32_t MiniMapIconCorner = 4;
TMiniMapBox MiniMapIconPicture(const TMiniMapBox& icon);
// The names' places, one per icon in drawing order, laid out in the order
// of their claims (the higher first, else in drawing order): each to the
// right of its icon, vertically centred, where that covers no other icon and
// no name placed before it and lies inside the area; else the first such
// place of
// these: left, a line lower or higher on either side, below or above the
// icon, two lines off, below or above flush with a side, then each of them
// pulled inside the area and then inside the land; where none is free, the
// one that hides least of the name (under the others or past the area's
// edge) and of what is there. Among places that hide nothing, one on the
// land (the part of the area off the paper's faded margin) comes first; the
// land is the whole area when it is left out. No name goes further than
// two lines from its icon. A name whose best place lies over a name placed
// before it or over another icon's round picture is left out: its box is 0
// by 0.
// The claim of an icon drawn over that box: the highest of the quest
// markers (of the kinds the mini-map draws) that lie on it, a tracked
// quest's above another's (OpenQuestMarkers of the journal).
struct TOpenQuestMarker;
uint8_t MiniMapQuestClaim(const TMiniMapBox& icon, const std::vector<TOpenQuestMarker>& markers);
std::vector<TMiniMapBox> LayOutMiniMapNames(const std::vector<TMiniMapNamePlace>& places, const TMiniMapBox& area);
std::vector<TMiniMapBox> LayOutMiniMapNames(const std::vector<TMiniMapNamePlace>& places, const TMiniMapBox& area,
                                            const TMiniMapBox& land);
// The map's paper fades the land out over this part of the texture's side
// at each edge (the paper's alpha is full inside it).
inline constexpr float MiniMapPaperMargin = 0.05f;
// The part of the viewport that shows the land inside the paper's faded
// margin, for the view's origin and zoom, above the rows its frame covers.
TMiniMapBox MiniMapLandBox();
// The part of the viewport the names are kept inside: across, the land
// (white names on the paper's faded margin hardly read); down, the whole
// view.
TMiniMapBox MiniMapNameArea();
// Where a name's dark copy is drawn, as offsets from the name: one pixel
// right and down where the whole name lies on the land, whose dark ground
// the light name reads on; where any of it reaches onto the paper's light
// margin, which a name near a crowded corner may be left no other place
// than, also one pixel right and one down, so that every stroke has a dark
// edge against the paper. Returns how many of `offsets` it filled.
struct TMiniMapOffset {
    int32_t X, Y;
};
int32_t MiniMapNameShadowOffsets(const TMiniMapBox& name, const TMiniMapBox& land, TMiniMapOffset (&offsets)[3]);
