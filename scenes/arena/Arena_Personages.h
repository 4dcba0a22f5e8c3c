// Arena personages: the instances the battle, story event and camp screens
// put into the "ARENA" scene (personage bodies with their equipment, battle
// effect meshes and the pickable marks of the battle field), their shaders,
// render states, textures and material constants; the body meshes shared
// per unit type; freeing models, and clearing the arena before another
// scene file is loaded. Picking works by colour: every pickable instance
// writes its 16-bit pick number, as an R5G6B5 colour, into "CP_INDEX".
//
// Threads: the battle arena loader builds models on its own thread while
// the renderer defers uploads; every other call runs on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/QX9_Math.h"
#include "scenes/personage/PersonageRender.h"

// One mesh of a battle effect: its render mesh and the values its arena
// instance is set up from. The effect descriptions fill the rest.
struct TBattleEffectPart {
    int32_t Mesh = -1;                      // render mesh
    int32_t Ambient = 100;                  // percent
    int32_t Occlusion = 100;                // percent
    int32_t Gamma = 100;                    // percent
    int32_t Specular = 0;                   // percent
    int32_t Normal = 0;                     // percent
    int32_t Alpha = 0;                      // "none" 0, "alpha-test" 1, "alpha-blend" 2, "linear-add" 3
    int32_t Sides = 0;                      // "convex" 0, "two sided" 1, "concave" 2
    uint8_t Shadow = 0;                     // casts a shadow
    uint32_t Colorization_Color = 0xFFFFFF; // 0xRRGGBB
    int32_t Colorization_Strength = 0;      // percent
    TVec4 ColorizationValue{1, 1, 1, 1};    // the colour normalised (blue, green, red, 1), kept by the arena

    // The effect description's timing and look (ms from the spell's start;
    // the arena reads only the fields above).
    int32_t AnimationDelay = 0;
    std::string Animation;
    int32_t TransparencyShowFrom = 0, TransparencyShowTo = 0, TransparencyHideFrom = 0, TransparencyHideTo = 0;
    std::string TextureModification;
    int32_t TextureShowFrom = 0, TextureHideFrom = 0, TextureShowTo = 0, TextureHideTo = 0;
    int32_t BorderHardPercent = 0;
    uint8_t GlowBorder = 0;
    int32_t GlowBorderStrength = 0;
    uint8_t LightSource = 0;
    int32_t LightSourcePercent = 0, LightSourceColor = 0;
    uint8_t LightDropShadow = 0;
    int32_t LightSourceStrength = 0;
    int32_t TextureAnimationGridCol = 0, TextureAnimationGridRow = 0, TextureAnimationFrequency = 0;
    float X = 0, Y = 0, Z = 0;
    int32_t Scale = 100; // percent
    int32_t RotateG = 0, RotateV = 0; // degrees
};

struct TBattleEffect {
    std::string Name;
    int32_t Sound = -1;
    std::vector<TBattleEffectPart> Parts;
    // The look of the spell's target, from the description's "target" section.
    int32_t TargetTexture = -1;
    int32_t TextureShowFrom = 0, TextureHideFrom = 0, TextureShowTo = 0, TextureHideTo = 0;
    int32_t BorderHardPercent = 0;
    uint8_t GlowBorder = 0;
    int32_t GlowBorderStrength = 0;
};

// The battle effects, one per effect description (filled by their loader).
extern std::vector<TBattleEffect> BattleEffectTable;

// The battle's view of one personage or hex cell: its marker, border and
// shadow instances, the 18 sub-hexes around it with their pick numbers and,
// for personages, the five bar sprites over its head. The battle screen
// fills it; the arena frees the sprites.
struct TPersFieldView {
    uint8_t MarkerKind = 0; // 0 none, 1 enemy target, 2 active personage, 3 friendly target
    uint8_t MarkerShown = 0;
    uint8_t MarkerSet = 0;
    uint8_t Aimed = 0;
    int32_t MarkerUntil = 0; // engine ms, 0x7FFFFFFF for no end
    TVec3 MarkerPosition;
    int32_t BorderInstance = -1;
    int32_t ShadowInstance = -1;
    int32_t SubHexInstance[18] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t SubHexPick[18] = {};
    int32_t BarSprites[5] = {-1, -1, -1, -1, -1}; // health, red, grey, mana, grey
};

// The arena's personage models: the camp and the story events use the
// first list, the battle one per side.
extern std::vector<TPersRenderAnimationData> ArenaPersonageModels;
extern std::vector<TPersRenderAnimationData> ArenaPersonageModels2;
// The battle's per-personage marks, one list per side.
extern std::vector<TPersFieldView> ArenaPersonageMarks1;
extern std::vector<TPersFieldView> ArenaPersonageMarks2;

// The texture group of everything a screen loads with an arena: freed when
// the arena is cleared.
inline constexpr int32_t ARENA_TEXTURE_GROUP = 64;

// While one lives, textures load into ARENA_TEXTURE_GROUP (kept image data);
// at its end the load options before it come back. A screen that left the
// arena's group set would have the next screen's textures (a building's
// picture) freed by the next arena clear, their slots then taken by another
// file while the screen still draws them.
class TArenaTextureLoads {
public:
    TArenaTextureLoads();
    ~TArenaTextureLoads();
    TArenaTextureLoads(const TArenaTextureLoads&) = delete;
    TArenaTextureLoads& operator=(const TArenaTextureLoads&) = delete;

private:
    int32_t Flags = 0;
    int32_t Group = 0;
};
// Group bit of personage bodies.
inline constexpr uint32_t ARENA_GROUP_PERSONAGE = 0x200;

// A plain pickable instance (marks, cells, the arrow); returns its index.
int32_t AddArenaPickMesh(int32_t mesh, const std::string& name, int32_t pick);
// Mesh n of effect e of BattleEffectTable, created hidden; -1 when the
// table has no such mesh.
int32_t AddArenaEffectMesh(int32_t effect, int32_t n, const std::string& name);
// The equipment callback of the arena screens: a piece of equipment with the
// item's material and its large textures.
int32_t AddArenaEquipmentMesh(int32_t item, int32_t mesh, int32_t pick, const std::string& name);
// Fills the render data with a new body instance of the unit type (the
// body's mesh shared by every model of that type).
void LoadPersonageModel(const std::string& name, int32_t unitType, TPersRenderAnimationData& data, int32_t pick);
// Removes the body and its equipment; frees the body's mesh when no other
// arena model and not the map holds it.
void FreePersonageModel(TPersRenderAnimationData& data);
// Empties the arena before another scene file is loaded.
void ClearArenaScene();
