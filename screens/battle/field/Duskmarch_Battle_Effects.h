// The battle effects manager: the playback turns every action into small
// timed tasks (play an animation at t, attach a mesh, move a text sprite,
// play a sound) and the manager carries them out frame by frame on the
// actors it owns: effect meshes, personage models and sprites.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screens/Duskmarch_ScreenInterfaces.h"

// What an actor is: an effect mesh (an ARENA instance), a personage's model
// or a sprite (a floating text or icon).
enum class TEffectActorKind : uint8_t { None, Mesh, Personage, Sprite };

struct TEffectActor {
    TEffectActorKind Kind = TEffectActorKind::None;
    std::string Name;
    uint8_t Used = 1;
    uint8_t Visible = 1;
    int32_t Parent = -1;
    float Scale = 1.0f;
    float Position[3] = {0, 0, 0};
    float Offset[3] = {0, 0, 0};
    uint8_t Animating = 0;
    std::string AnimationName;
    int32_t AnimationStart = 0;
    uint8_t AnimationFlag = 0;
    int32_t Instance = 0; // mesh: ARENA instance; sprite: sprite; personage: side
    int32_t Slot = 0;     // personage: slot 1..15
    void* Model = nullptr;
    int32_t MeshSlot = -1; // the mesh an effect-mesh actor shows
};

// What a task does to its actor, by the number the playback queues it with.
enum class TEffectTaskKind : uint8_t {
    None = 0,
    AnimateMesh = 1,     // an effect mesh starts its clip (Animation) at Value
    PlayAnimation = 2,   // a personage plays Animation from Value, looped or not
    Attach = 3,          // the actor Value hangs on the actor at HardPoint
    Detach = 5,          // the actor Value comes off its parent
    DetachHardPoint = 7, // what hangs at HardPoint comes off a personage
    AttachEquipment = 9, // a personage's equipment hung on again
    SetPosition = 10,    // Position set to Vector
    SetOffset = 11,      // Offset set to Vector
    SetWeaponPrefix = 12,
    PlaySound = 13, // the sound set Actor, its least recently played copy
    SetVisible = 14,
    MovePosition = 15, // Vector added to Position over Duration
    MoveOffset = 16,   // Vector added to Offset over Duration
    Release = 17,      // the actor free for the next task that asks for one
};

struct TEffectTask {
    TEffectTaskKind Kind = TEffectTaskKind::None;
    int32_t Start = 0;
    int32_t Duration = 0;
    int32_t Last = 0;
    uint8_t Begun = 0; // the move task has had its first frame
    std::string Prefix, HardPoint, Animation;
    int32_t Actor = 0;
    int32_t Value = 0;
    float Vector[3] = {0, 0, 0};
    uint8_t Loop = 0, Flag2 = 0, VisibleFlag = 0;
};

// What the tasks do to the scene and the sound. Installed by WireBattleShow
// (screens/battle/Duskmarch_BattleWiring.cpp) on the battle's manager at
// start-up; tests fill their own managers' or leave them at
// their least behaviour (nothing done, no position).
#define EFFECTS_SCENE_ENTRIES(X)                                                                              \
    X(void, PlayAnimation, (const TEffectActor& actor, const std::string& name, int32_t start, bool loop))    \
    X(void, Attach, (const TEffectActor& parent, const TEffectActor& child, const std::string& hardPoint))    \
    X(void, Detach, (const TEffectActor& actor))                                                              \
    X(void, DetachHardPoint, (const TEffectActor& actor, const std::string& hardPoint))                       \
    X(void, AttachEquipment, (const TEffectActor& actor))                                                     \
    X(void, SetWeaponPrefix, (const TEffectActor& actor, const std::string& prefix))                          \
    X(void, SetVisible, (const TEffectActor& actor, bool visible))                                            \
    X(void, PlaySound, (int32_t sfx, int32_t variant))                                                        \
    /* Poses an animating effect mesh at time ms into its clip. */                                            \
    X(void, AnimateMesh, (const TEffectActor& actor, int32_t time))                                           \
    /* The battle position of a personage actor (x, y, z). */                                                 \
    X(bool, PersonagePosition, (const TEffectActor& actor, float position[3]))                                \
    X(void, DrawSprite, (const TEffectActor& actor, int32_t x, int32_t y))                                    \
    /* An actor goes with Clear: what it holds of the renderer is given back. */                              \
    X(void, FreeActor, (const TEffectActor& actor))
SCREEN_INTERFACE_RECORD(TEffectsScene, EFFECTS_SCENE_ENTRIES)

class TEffectsManager {
public:
    std::vector<TEffectActor> Actors;
    std::vector<TEffectTask> Tasks;
    TEffectsScene Scene;
    // The ARENA camera's view x projection (as Vec4Transform applies it), and
    // the GUI size.
    float ViewProjection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int32_t GuiWidth = 1024, GuiHeight = 768;
    // Set when a task changed the arena's meshes (re-render the passes).
    uint8_t PassesDirty = 0;

    void Create() { Clear(); }
    int32_t AddActor(TEffectActorKind kind, const std::string& name, int32_t index);
    int32_t FindFreeSpriteActor();
    int32_t FindFreeMeshActor(int32_t mesh);
    int32_t FindPersonageActor(int32_t side, int32_t slot, void* model);
    void AddAnimTask(TEffectTaskKind kind, int32_t start, uint8_t flag2, uint8_t flag, const std::string& name,
                     int32_t value, int32_t actor);
    void AddValueTask(TEffectTaskKind kind, int32_t start, uint8_t flag, int32_t actor);
    void AddNamedTask(TEffectTaskKind kind, int32_t start, const std::string& name, int32_t actor);
    void AddMoveTask(TEffectTaskKind kind, int32_t start, int32_t duration, const float vector[3], int32_t actor);
    // One frame at engine time now.
    void Update(int32_t now);
    void Clear();

private:
    bool ValidActor(int32_t index) const { return index >= 0 && index < static_cast<int32_t>(Actors.size()); }
    void Run(TEffectTask& task, int32_t now);
};

extern TEffectsManager EffectsManager;

// The sound copy to play of a set: the smallest time stamp, the first on
// ties; it is stamped with now so that overlapping sounds rotate.
int32_t ChooseSoundCopy(int32_t sfx, int32_t now);
