/*
 * Carries out timed effect tasks on a list of actors and draws the sprites that hang on
 * personages. The Add methods append tasks that name actors by index; Update runs the due ones
 * through Run, poses meshes, draws sprites and then drops finished tasks. Run changes the actor's
 * fields and calls the Scene hooks for the rest. Actors leave the list only in Clear, which drops
 * the tasks too, so an index holds until then.
 */
#include "screens/battle/field/Duskmarch_Battle_Effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/QX9_Math.h"

#include "screens/kit/Duskmarch_Base_Sound.h"

TEffectsManager EffectsManager;

int32_t ChooseSoundCopy(int32_t sfx, int32_t now)
{
    if (sfx < 0 || sfx >= static_cast<int32_t>(SoundLibrary().SfxList.size()))
        return -1;
    const TSoundSet& set = SoundLibrary().SfxList[static_cast<size_t>(sfx)];
    int32_t best = 0;
    // In a set of three with stamps 300, 100 and 200, copy 1 wins; once stamped with 400, it
    // leaves copy 2 as the next choice.
    for (int32_t i = 1; i < SoundSetVariantCount; ++i)
        if (set.Variants[i].TimeStamp < set.Variants[best].TimeStamp)
            best = i;
    StampSoundCopy(sfx, best, now);
    return best;
}

// The new actor starts as used, so the FindFree methods pass it over until a Release task. Adding
// may move the array: keep the index, not a reference.
int32_t TEffectsManager::AddActor(TEffectActorKind kind, const std::string& name, int32_t index)
{
    TEffectActor a;
    a.Kind = kind;
    a.Name = name;
    a.Instance = index;
    Actors.push_back(a);
    return static_cast<int32_t>(Actors.size()) - 1;
}

int32_t TEffectsManager::FindFreeSpriteActor()
{
    for (size_t i = 0; i < Actors.size(); ++i)
        if (Actors[i].Kind == TEffectActorKind::Sprite && Actors[i].Used == 0) {
            Actors[i].Used = 1;
            return static_cast<int32_t>(i);
        }
    return -1;
}

// A mesh of -1 accepts any free mesh actor. Only Used changes, so position, parent and animation
// remain from the last use.
int32_t TEffectsManager::FindFreeMeshActor(int32_t mesh)
{
    for (size_t i = 0; i < Actors.size(); ++i)
        if (Actors[i].Kind == TEffectActorKind::Mesh && Actors[i].Used == 0 &&
            (mesh == -1 || Actors[i].MeshSlot == mesh)) {
            Actors[i].Used = 1;
            return static_cast<int32_t>(i);
        }
    return -1;
}

// The Used flag is not looked at. An actor already there keeps its Model; the argument serves a
// new one only.
int32_t TEffectsManager::FindPersonageActor(int32_t side, int32_t slot, void* model)
{
    for (size_t i = 0; i < Actors.size(); ++i)
        if (Actors[i].Kind == TEffectActorKind::Personage && Actors[i].Instance == side && Actors[i].Slot == slot)
            return static_cast<int32_t>(i);
    TEffectActor a;
    a.Kind = TEffectActorKind::Personage;
    a.Instance = side;
    a.Slot = slot;
    a.Model = model;
    Actors.push_back(a);
    return static_cast<int32_t>(Actors.size()) - 1;
}

// Value is the child's index for Attach and Detach. Note the order of the flags: flag2 comes
// first, and flag becomes Loop.
void TEffectsManager::AddAnimTask(TEffectTaskKind kind, int32_t start, uint8_t flag2, uint8_t flag,
                                  const std::string& name, int32_t value, int32_t actor)
{
    TEffectTask t;
    t.Kind = kind;
    t.Start = start;
    t.Flag2 = flag2;
    t.Loop = flag;
    t.Animation = name;
    t.HardPoint = kind == TEffectTaskKind::Attach ? name : std::string();
    t.Value = value;
    t.Actor = actor;
    Tasks.push_back(t);
}

// Value stays 0, so this does not suit Detach, which finds its actor there. For PlaySound, actor
// is the sound set.
void TEffectsManager::AddValueTask(TEffectTaskKind kind, int32_t start, uint8_t flag, int32_t actor)
{
    TEffectTask t;
    t.Kind = kind;
    t.Start = start;
    t.VisibleFlag = flag;
    t.Actor = actor;
    Tasks.push_back(t);
}

void TEffectsManager::AddNamedTask(TEffectTaskKind kind, int32_t start, const std::string& name, int32_t actor)
{
    TEffectTask t;
    t.Kind = kind;
    t.Start = start;
    if (kind == TEffectTaskKind::SetWeaponPrefix)
        t.Prefix = name;
    else
        t.HardPoint = name;
    t.Actor = actor;
    Tasks.push_back(t);
}

void TEffectsManager::AddMoveTask(TEffectTaskKind kind, int32_t start, int32_t duration, const float vector[3], int32_t actor)
{
    TEffectTask t;
    t.Kind = kind;
    t.Start = start;
    // A task with duration 0 runs once and is dropped in the same Update; only the two move kinds
    // spread over frames.
    t.Duration = kind == TEffectTaskKind::MovePosition || kind == TEffectTaskKind::MoveOffset ? duration : 0;
    for (int i = 0; i < 3; ++i)
        t.Vector[i] = vector[i];
    t.Actor = actor;
    Tasks.push_back(t);
}

void TEffectsManager::Run(TEffectTask& t, int32_t now)
{
    const TEffectsScene& s = Scene;
    // Actor is a sound set here, so this must come before the check against Actors.
    if (t.Kind == TEffectTaskKind::PlaySound) {
        const int32_t copy = ChooseSoundCopy(t.Actor, now);
        if (copy >= 0)
            s.PlaySound(t.Actor, copy);
        return;
    }
    const int32_t target = t.Kind == TEffectTaskKind::Detach ? t.Value : t.Actor;
    if (!ValidActor(target))
        return;
    TEffectActor& a = Actors[static_cast<size_t>(target)];
    switch (t.Kind) {
    case TEffectTaskKind::AnimateMesh:
        a.Animating = 1;
        a.AnimationName = t.Animation;
        // The clip counts from Value, not Start: with Value 900, Update at 1000 poses the mesh 100
        // ms into it.
        a.AnimationStart = t.Value;
        a.AnimationFlag = t.Flag2;
        break;
    case TEffectTaskKind::PlayAnimation:
        s.PlayAnimation(a, t.Animation, t.Value, t.Loop != 0);
        break;
    case TEffectTaskKind::Attach:
        if (ValidActor(t.Value)) {
            TEffectActor& child = Actors[static_cast<size_t>(t.Value)];
            child.Parent = target;
            // Other kinds only record the parent, by which Update places a sprite at its
            // personage.
            if (child.Kind == TEffectActorKind::Mesh)
                s.Attach(a, child, t.HardPoint);
        }
        break;
    case TEffectTaskKind::Detach:
        s.Detach(a);
        PassesDirty = 1;
        break;
    case TEffectTaskKind::DetachHardPoint:
        s.DetachHardPoint(a, t.HardPoint);
        break;
    case TEffectTaskKind::AttachEquipment:
        s.AttachEquipment(a);
        PassesDirty = 1;
        break;
    case TEffectTaskKind::SetPosition:
    case TEffectTaskKind::SetOffset: {
        float* v = t.Kind == TEffectTaskKind::SetPosition ? a.Position : a.Offset;
        for (int i = 0; i < 3; ++i)
            v[i] = t.Vector[i];
        break;
    }
    case TEffectTaskKind::SetWeaponPrefix:
        s.SetWeaponPrefix(a, t.Prefix);
        break;
    case TEffectTaskKind::SetVisible:
        a.Visible = t.VisibleFlag;
        s.SetVisible(a, t.VisibleFlag != 0);
        // Update reads a sprite's Visible each frame, so sprites need no rebuilt passes.
        if (a.Kind != TEffectActorKind::Sprite)
            PassesDirty = 1;
        break;
    case TEffectTaskKind::MovePosition:
    case TEffectTaskKind::MoveOffset: {
        float* v = t.Kind == TEffectTaskKind::MovePosition ? a.Position : a.Offset;
        if (t.Duration <= 0) {
            // Nothing to spread it over: the whole vector at once.
            for (int i = 0; i < 3; ++i)
                v[i] += t.Vector[i];
            break;
        }
        // The first frame only notes the time. With Start 1000, Duration 500 and frames at 1000,
        // 1200 and 1600, the later two add 0.4 and 0.6 of the vector; the cap at 1500 keeps the
        // sum at 1.
        if (t.Begun == 0) {
            t.Begun = 1;
            t.Last = now;
            break;
        }
        {
            const int32_t end = std::min(now, t.Start + t.Duration);
            const float part = static_cast<float>(end - t.Last) / static_cast<float>(t.Duration);
            for (int i = 0; i < 3; ++i)
                v[i] += t.Vector[i] * part;
        }
        t.Last = now;
        break;
    }
    case TEffectTaskKind::Release:
        a.Used = 0;
        break;
    default:
        break;
    }
}

// Due tasks run in the order queued, not by Start. They run before the actor loop, so their
// changes show in the same frame.
void TEffectsManager::Update(int32_t now)
{
    for (size_t i = 0; i < Tasks.size(); ++i)
        if (Tasks[i].Start <= now)
            Run(Tasks[i], now);
    for (TEffectActor& a : Actors) {
        if (a.Used == 0)
            continue;
        // A personage actor is placed by the field, which moves the model.
        if (a.Kind == TEffectActorKind::Mesh && a.Animating != 0) {
            Scene.AnimateMesh(a, now - a.AnimationStart);
        } else if (a.Kind == TEffectActorKind::Sprite && a.Visible != 0 && ValidActor(a.Parent) &&
                   Actors[static_cast<size_t>(a.Parent)].Kind == TEffectActorKind::Personage) {
            float base[3] = {0, 0, 0};
            Scene.PersonagePosition(Actors[static_cast<size_t>(a.Parent)], base);
            const TVec4 p{base[0] + a.Position[0] - 1.0f, base[1] + a.Position[1], base[2] + a.Position[2], 1.0f};
            // The camera's matrices as the renderer and the field's bars use them.
            TMatrix4 viewProjection;
            std::memcpy(viewProjection.e, ViewProjection, sizeof viewProjection.e);
            TVec4 clip;
            Vec4Transform(p, viewProjection, clip);
            const float r[4] = {clip.x, clip.y, clip.z, clip.w};
            const float w = std::fabs(r[3]);
            if (w <= 0.0f)
                continue;
            // The range -1 to 1 becomes 0 to 1, with y turned over because the screen counts
            // downwards: x/w of 0 on a width of 1024 gives 512. Offset is added after this, in
            // pixels, so distance does not shrink it.
            const float sx = (r[0] / w + 1.0f) / 2.0f, sy = 1.0f - (r[1] / w + 1.0f) / 2.0f;
            const float d = (r[2] / w + 1.0f) / 2.0f;
            if (d > 0.0f && d < 1.0f)
                Scene.DrawSprite(a, static_cast<int32_t>(std::lround(GuiWidth * sx + a.Offset[0])),
                                 static_cast<int32_t>(std::lround(GuiHeight * sy + a.Offset[1])));
        }
    }
    // Closes the gaps in place and keeps the queue's order. A move is dropped only after Run has
    // added its last share. The test for kept != i avoids moving a task onto itself, which could
    // empty its strings.
    size_t kept = 0;
    for (size_t i = 0; i < Tasks.size(); ++i)
        if (!(now >= Tasks[i].Start + Tasks[i].Duration)) {
            if (kept != i)
                Tasks[kept] = std::move(Tasks[i]);
            ++kept;
        }
    Tasks.resize(kept);
}

// FreeActor needs the actors before the list is emptied. The tasks go too, since their indices
// would otherwise point at actors added later.
void TEffectsManager::Clear()
{
    for (const TEffectActor& a : Actors)
        Scene.FreeActor(a);
    Actors.clear();
    Tasks.clear();
}
