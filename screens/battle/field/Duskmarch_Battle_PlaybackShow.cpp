/*
 * Carries a planned action onto the arena by queueing timed tasks in EffectsManager, and holds the
 * functions that perform such tasks on scene instances, sprites and sounds. ShowAnimationContext
 * and ShowAnimationLength supply what planning needs; ShowComplexAction then walks the finished
 * plan and hands each element to the Queue functions. Tasks name their target by actor index, and
 * the model and view are looked up again by side and slot when needed, because a summoning can
 * move those lists. Choices that vary from one showing to the next are derived from times and
 * slots, which leaves the battle's random numbers alone.
 */
#include "screens/battle/field/Duskmarch_Battle_PlaybackShow.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/sound/QX9_Sound.h"
#include "engine/QX9_System.h"
#include "engine/files/QX9_System_Ini.h"
#include "model/Support.h"
#include "model/tables/GameEnums.h"
#include "model/tables/Global.h"
#include "platform/os/OS.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/QX9_Render.h"
#include "render/resources/QX9_Render_Fonts.h"
#include "render/QX9_Render_SceneMeshes.h"
#include "render/QX9_Render_Sprites.h"
#include "render/QX9_Render_Scenes.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/arena/Arena_Scene.h"
#include "scenes/personage/PersonageRender.h"
#include "screens/battle/Duskmarch_BattleLoading.h"
#include "screens/battle/Duskmarch_BattleLoadingState.h"
#include "screens/battle/field/Duskmarch_Battle_Effects.h"
#include "screens/battle/field/Duskmarch_Battle_Field_Private.h"
#include "screens/kit/Duskmarch_SharedTables.h"
#include "screens/battle/Duskmarch_Battle_Turn.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_HintTexts.h"
#include "screens/kit/Duskmarch_Base_Sound.h"

namespace {

const char* const ShowSceneName = "ARENA";
// A dead personage's instances keep only these group bits: out of the
// shadow and picking groups.
constexpr uint32_t DeadGroupBits = ARENA_GROUP_SCENE_OBJECT | ARENA_GROUP_SHADOW;
// Milliseconds from an element's start to its spell effects. The first floating text comes at 700
// ms (FloatingTextTime), so the two appear almost together.
constexpr int32_t SpellEffectDelay = 800;
// Converts the frame counts of DeathDropFrames and BodyFallFrames: 45 frames are 1485 ms.
constexpr int32_t FrameMs = 33;

// Sides are 1 and 2 and slots count from 1, while the list counts from 0. The pointer goes into a
// vector that ShowSummonedModel may enlarge, so it must not be kept across a summoning. Null means
// there is no such entry.
TPersRenderAnimationData* ShowModelAt(int32_t side, int32_t slot)
{
    if (side < 1 || side > 2 || slot < 1)
        return nullptr;
    std::vector<TPersRenderAnimationData>& models = BattleModels(side);
    return static_cast<size_t>(slot) <= models.size() ? &models[static_cast<size_t>(slot - 1)] : nullptr;
}

// Addressed like ShowModelAt, with the same limit on how long the pointer holds.
TPersFieldView* ShowViewAt(int32_t side, int32_t slot)
{
    if (side < 1 || side > 2 || slot < 1)
        return nullptr;
    std::vector<TPersFieldView>& views = BattleViews(side);
    return static_cast<size_t>(slot) <= views.size() ? &views[static_cast<size_t>(slot - 1)] : nullptr;
}

// Checks against the battle's own count, not the model list, so a personage just summoned is found
// here before ShowModelAt knows it.
const TPersonage* ShowPersonage(int32_t side, int32_t slot)
{
    if (!CurrentBattle || side < 1 || side > 2 || slot < 1 || slot > CurrentBattle->Sides[side].PersonageCount)
        return nullptr;
    return &CurrentBattle->Personage(side, slot);
}

// A negative index stands for a piece that has no instance, which lets callers pass the fields of
// a model or view unchecked.
T3D_SceneMesh* ShowInstance(int32_t index)
{
    T3D_Scene* scene = ArenaScene();
    return scene != nullptr && index >= 0 ? scene->GetMesh(index) : nullptr;
}

// The six attachments of a model, in hard-point order.
const TWeaponData* const* ShowAttachments(const TPersRenderAnimationData& m)
{
    // One list per thread, overwritten by the next call: finish with one model's attachments
    // before asking for another's. The entries point into the model itself.
    static thread_local const TWeaponData* list[6];
    list[0] = &m.Right;
    list[1] = &m.Left;
    list[2] = &m.Back;
    list[3] = &m.Shield;
    list[4] = &m.Horse;
    list[5] = &m.Head;
    return list;
}

// Silently drops a number outside the library and a set whose first variant is empty, so callers
// may pass -1 or an unfilled entry. The time is absolute, not a delay.
void QueueSound(int32_t sfx, int32_t at)
{
    if (sfx >= 0 && sfx < static_cast<int32_t>(SoundLibrary().SfxList.size()) && SoundLibrary().SfxList[static_cast<size_t>(sfx)].Variants[0].Sound != 0)
        EffectsManager.AddNamedTask(TEffectTaskKind::PlaySound, at, std::string(), sfx);
}

// The set's own delay, which callers add to the start; a number outside the library gives 0, so no
// check is needed before the sum.
int32_t SfxDelay(int32_t sfx)
{
    return sfx >= 0 && sfx < static_cast<int32_t>(SoundLibrary().SfxList.size()) ? SoundLibrary().SfxList[static_cast<size_t>(sfx)].Delay : 0;
}

// Decides whether an attack may use the sound entries marked for ghosts.
bool IsGhostly(const TPersonage& p)
{
    return p.Nature == static_cast<uint8_t>(TPersNature::Ghost) || p.BonusSet.Has(bInvincible) ||
           p.BonusSet.Has(ThePhantom);
}

// Arenas of paved ground give the stone footsteps, the others the grass ones.
bool StoneGround()
{
    return BattleLoadingState.ArenaName == "Castle" || BattleLoadingState.ArenaName == "Tower" ||
           BattleLoadingState.ArenaName == "Ruins";
}

// Clamps the class into FallArmorFirst..FallArmorLast and counts it from 0, so classes below the
// range share its first set. The footstep and body fall tables are both indexed this way.
int32_t StepSetIndex(int32_t armourClass)
{
    const int32_t kind = std::max(armourClass, FallArmorFirst);
    return std::min(kind, FallArmorLast) - FallArmorFirst;
}

// An actor's Instance depends on its kind: for a personage it is the side, with Slot beside it,
// and for a mesh the scene index itself. Looking the model up on each call finds its present
// instance. Sprites have none and give -1.
int32_t ActorInstance(const TEffectActor& actor)
{
    if (actor.Kind == TEffectActorKind::Personage) {
        const TPersRenderAnimationData* model = ShowModelAt(actor.Instance, actor.Slot);
        return model != nullptr ? model->Instance : -1;
    }
    return actor.Kind == TEffectActorKind::Mesh ? actor.Instance : -1;
}

} // namespace

// ---------------------------------------------------------------------------
// The scene side of the effects manager's tasks

void ShowPlayAnimation(const TEffectActor& actor, const std::string& name, int32_t start, bool)
{
    // The model is looked up when the task runs, not when it was queued, so a list that has grown
    // meanwhile does no harm.
    if (TPersRenderAnimationData* model = ShowModelAt(actor.Instance, actor.Slot))
        PlayPersonageAnimation(*model, name, start, true);
}

void ShowAttach(const TEffectActor& parent, const TEffectActor& child, const std::string& hardPoint)
{
    // Only mesh children are hung on a hard point. A sprite child is passed over, as it has no
    // scene instance; ShowPersonagePosition gives the place it follows.
    T3D_SceneMesh* owner = ShowInstance(ActorInstance(parent));
    if (owner != nullptr && child.Kind == TEffectActorKind::Mesh && ShowInstance(child.Instance) != nullptr)
        owner->AttachChild(child.Instance, hardPoint);
}

void ShowDetach(const TEffectActor& actor)
{
    // Instance is taken as a scene index without a look at the kind, so a Detach task has to name
    // a mesh actor, as QueueSpellEffect does. A personage's Instance would be its side.
    if (T3D_SceneMesh* instance = ShowInstance(actor.Instance))
        instance->Detach(actor.Instance);
}

// Only the horse fall takes pieces off a rider: the horse, the right hand's
// weapon and the shield stay on the ground where they fell, out of the
// arena's groups.
void ShowDetachHardPoint(const TEffectActor& actor, const std::string& hardPoint)
{
    TPersRenderAnimationData* model = ShowModelAt(actor.Instance, actor.Slot);
    if (model == nullptr)
        return;
    // Other hard points give no piece: they are still detached below, but no group bits change.
    const TWeaponData* piece = hardPoint == "HP_horse"    ? &model->Horse
                               : hardPoint == "HP_right"  ? &model->Right
                               : hardPoint == "HP_shield" ? &model->Shield
                                                          : nullptr;
    if (piece != nullptr)
        if (T3D_SceneMesh* instance = ShowInstance(piece->Instance))
            instance->GroupBits = DeadGroupBits;
    DetachHardPoint(ShowSceneName, *model, hardPoint, false);
}

void ShowAttachEquipment(const TEffectActor& actor)
{
    TPersRenderAnimationData* model = ShowModelAt(actor.Instance, actor.Slot);
    const TPersonage* p = ShowPersonage(actor.Instance, actor.Slot);
    if (model == nullptr || p == nullptr)
        return;
    // The number is the pick id of the personage's sub-hex 0, with the side from bit 5 up and the
    // slot in the low five bits: side 2, slot 3 gives 67. The pass is sorted afterwards because
    // the equipment may have brought new meshes into the scene.
    AttachPersonageEquipment(ShowSceneName, *p, *model, actor.Instance * 32 + actor.Slot, AddArenaEquipmentMesh);
    if (T3D_Scene* scene = ArenaScene())
        scene->SortPass("MAIN");
}

void ShowSetWeaponPrefix(const TEffectActor& actor, const std::string& prefix)
{
    // The prefix is stored first, so that it is already on the model when SetBaseAnimations picks
    // the clips. Mode 2 is the plain set, as opposed to the "_far" set of mode 1.
    if (TPersRenderAnimationData* model = ShowModelAt(actor.Instance, actor.Slot)) {
        model->Prefix = prefix;
        SetBaseAnimations("stand", "idle01", "death", 2, *model);
    }
}

void ShowSetVisible(const TEffectActor& actor, bool visible)
{
    const uint8_t flag = visible ? 1 : 0;
    if (actor.Kind == TEffectActorKind::Mesh) {
        if (T3D_SceneMesh* instance = ShowInstance(actor.Instance))
            instance->Visible = flag;
        return;
    }
    // Sprites have no instance in the scene, so nothing is done for them here.
    if (actor.Kind != TEffectActorKind::Personage)
        return;
    const TPersRenderAnimationData* model = ShowModelAt(actor.Instance, actor.Slot);
    if (model == nullptr)
        return;
    if (T3D_SceneMesh* instance = ShowInstance(model->Instance))
        instance->Visible = flag;
    // The attachments are scene instances of their own and do not follow the body's flag; without
    // this loop a vanished ghost would leave its weapon and horse hanging in the air.
    const TWeaponData* const* attached = ShowAttachments(*model);
    for (int32_t i = 0; i < 6; i++)
        if (T3D_SceneMesh* instance = ShowInstance(attached[i]->Instance))
            instance->Visible = flag;
}

void ShowPlaySound(int32_t sfx, int32_t variant)
{
    // Both numbers are checked because they index straight into the library; a variant whose sound
    // is 0 is an empty place and stays silent.
    if (sfx < 0 || sfx >= static_cast<int32_t>(SoundLibrary().SfxList.size()) || variant < 0 || variant >= SoundSetVariantCount)
        return;
    if (const int32_t sound = SoundLibrary().SfxList[static_cast<size_t>(sfx)].Variants[variant].Sound; sound != 0)
        Sound_Play(sound, true, false);
}

void ShowAnimateMesh(const TEffectActor& actor, int32_t time)
{
    // A mesh without bones has nothing to pose, so it is left as it is.
    T3D_SceneMesh* instance = ShowInstance(actor.Instance);
    if (instance == nullptr || instance->Mesh() == nullptr || instance->Mesh()->Skin.Bones.empty())
        return;
    instance->Calc_AnimationByName(actor.AnimationName, time, 0);
}

// Where a sprite's personage stands, in the frame the manager projects: it
// takes one unit off x as the battle's positions carry it.
bool ShowPersonagePosition(const TEffectActor& actor, float position[3])
{
    // On false the position is left unwritten and must not be used.
    const TPersonage* p = ShowPersonage(actor.Instance, actor.Slot);
    if (p == nullptr)
        return false;
    const TVec3 at = ArenaPointOfBattle(p->GetShownPosition(0), p->GetShownPosition(1), p->GetShownPosition(2));
    position[0] = at.x + 1.0f;
    position[1] = at.y;
    position[2] = at.z;
    return true;
}

void ShowDrawSprite(const TEffectActor& actor, int32_t x, int32_t y)
{
    // An icon is placed by its left edge, its shift to the left being part of its queued offset. A
    // text is centred instead: 120 pixels wide at x 400, it starts at 340.
    if (actor.Name == "Sprite_Icon")
        DrawSpriteAt(actor.Instance, x, y, 255);
    else
        DrawSpriteAt(actor.Instance, x - SpriteWidth(actor.Instance) / 2, y, 255);
}

// The pike is braced in the front row and shouldered behind it: the model
// takes the base set of the stance the battle gives it before it plays.
void ShowAnimationContext(int32_t side, int32_t slot, TAnimationContext& context)
{
    TPersRenderAnimationData* model = ShowModelAt(side, slot);
    const TPersonage* p = ShowPersonage(side, slot);
    if (model == nullptr || p == nullptr)
        return;
    // PersBonus[3] is the kind of weapon in use. The base set is changed only if it disagrees with
    // the stance, so a pike already in the right set is left alone.
    if (p->PersBonus[3] == bPike) {
        if (p->PikeBraced != 0 && model->Mode == 1)
            SetBaseAnimations("stand", "idle01", "death", 2, *model);
        else if (p->PikeBraced == 0 && model->Mode == 2)
            SetBaseAnimations("stand_far", "idle01_far", "death_far", 1, *model);
        // Read after the possible switch, so that the planned clip names fit the set the model now
        // has. This is why the context has to be filled before PlanComplexAction runs. For other
        // weapons Far stays as the caller set it.
        context.Far = model->Mode == 1;
    }
    // An empty name keeps the context's default "death".
    if (!model->DeathName.empty())
        context.DeathName = model->DeathName;
}

// The text and icon sprites are the show's own; the effect meshes go with
// the arena's scene.
void ShowFreeActor(const TEffectActor& actor)
{
    if (actor.Kind == TEffectActorKind::Sprite && MainRender != nullptr && actor.Instance >= 0)
        MainRender->Sprite_Free(actor.Instance);
}

int32_t ShowAnimationLength(int32_t side, int32_t slot, const std::string& animation)
{
    // A clip that is missing or has no length counts as one second; with 0 the following elements
    // would start on top of this one.
    const TPersRenderAnimationData* model = ShowModelAt(side, slot);
    const int32_t length = model != nullptr ? FindPersonageAnimation(*model, animation) : 0;
    return length > 0 ? length : 1000;
}

namespace {

// ---------------------------------------------------------------------------
// Texts

std::string ShowSpellName(int32_t spell)
{
    // Spells count from 1. A number outside the table gives an empty text instead of a read past
    // its end. The result is UTF-8, as FloatingTextLines and the printing expect.
    return spell >= 1 && spell <= SpellCount ? OS_WideToMultiByte(CP_UTF8, SpellTable[spell].Name) : std::string();
}

std::string ShowNoBonusName(int32_t)
{
    return std::string();
}

// Refusing each bonus keeps bonus lines out of the show, so ShowNoBonusName is not asked for a
// text. A null pointer here would do the opposite: FloatingTextLines takes it as leave to show
// them all.
bool ShowNoBonus(int32_t)
{
    return false;
}

// Falls back to the key itself both without a text file and for an empty entry, so a health line
// has some word before its number.
std::string ShowHintText(const char* key)
{
    if (TextsIni == nullptr)
        return key;
    const std::string text = OS_WideToMultiByte(CP_UTF8, GetLocalizedText(*TextsIni, "Hints", key));
    return text.empty() ? std::string(key) : text;
}

// The floating sprites are drawn before the window's own pictures, so they
// cannot borrow the shaders of a picture drawn before them.
void ShowSpriteShaders(int32_t sprite)
{
    // MainRender is used without a check; both callers have tested it before creating the sprite.
    if (T3D_Sprite* shown = MainRender->Sprite_Get(sprite)) {
        shown->SetShader(InterfaceShadersFolder + "Sprite_VS.bin", GUIVirtualSize.TargetName, 1);
        shown->SetShader(InterfaceShadersFolder + "Sprite_PS.bin", GUIVirtualSize.TargetName, 0);
    }
}

// A free sprite actor of that name (a text's sprite holds its printed text,
// an icon's its picture), marked used; -1 when none.
int32_t ShowFreeSpriteActor(const char* name)
{
    for (size_t i = 0; i < EffectsManager.Actors.size(); ++i) {
        TEffectActor& a = EffectsManager.Actors[i];
        if (a.Kind == TEffectActorKind::Sprite && a.Used == 0 && a.Name == name) {
            // Claimed now, not when its tasks run: the next line of the same action is queued
            // before that and would otherwise print over this sprite.
            a.Used = 1;
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// A text sprite actor: a free one, or a new sprite.
int32_t ShowTextActor()
{
    // A reused sprite still holds its old text, so the caller has to print the new one before it
    // is shown.
    const int32_t free = ShowFreeSpriteActor("Sprite_Text");
    if (free >= 0)
        return free;
    if (MainRender == nullptr)
        return -1;
    const int32_t sprite = GUI_CreateTextSprite(MainRender, 2);
    ShowSpriteShaders(sprite);
    return EffectsManager.AddActor(TEffectActorKind::Sprite, "Sprite_Text", sprite);
}

// The health icon beside a line with a number: a free icon actor, or a new
// sprite of the stat icon's picture. Spells and bonuses have no pictures of
// their own yet: their lines go without one.
int32_t ShowHealthIconActor()
{
    // Any free icon will do, because the icon actors made here share one picture. A second kind of
    // icon would need another actor name, or the two would be mixed up.
    const int32_t free = ShowFreeSpriteActor("Sprite_Icon");
    if (free >= 0)
        return free;
    if (MainRender == nullptr)
        return -1;
    const int32_t sprite =
        LoadPictureSprite(InterfaceFolder + "Windows\\Common\\Icons\\" + StatIconFiles[StatIconHealth]);
    // A picture that fails to load is not an error: the caller shows the line without an icon.
    if (sprite < 0)
        return -1;
    ShowSpriteShaders(sprite);
    return EffectsManager.AddActor(TEffectActorKind::Sprite, "Sprite_Icon", sprite);
}

// The six tasks of a floating sprite: shown over the personage's head at t,
// rising 300 pixels in two seconds, then hidden and freed.
void QueueFloatingSprite(int32_t actor, int32_t personageActor, int32_t t, float height, float dx, float dy)
{
    // Two measures are mixed here: the height is in the arena's units above the personage, while
    // offset and rise are screen pixels with y downward, hence -300 to go up.
    const float above[3] = {0, height, 0}, offset[3] = {dx, dy, 0}, rise[3] = {0, -300, 0};
    EffectsManager.AddValueTask(TEffectTaskKind::SetVisible, t, 1, actor);
    EffectsManager.AddAnimTask(TEffectTaskKind::Attach, t, 0, 0, std::string(), actor, personageActor);
    EffectsManager.AddMoveTask(TEffectTaskKind::SetPosition, t, 0, above, actor);
    EffectsManager.AddMoveTask(TEffectTaskKind::SetOffset, t, 0, offset, actor);
    EffectsManager.AddMoveTask(TEffectTaskKind::MoveOffset, t, 2000, rise, actor);
    EffectsManager.AddValueTask(TEffectTaskKind::SetVisible, t + 2000, 0, actor);
    // Release comes last, because a released actor can be taken by ShowFreeSpriteActor for another
    // line while this one would still be moving.
    EffectsManager.AddNamedTask(TEffectTaskKind::Release, t + 2000, std::string(), actor);
}

// ---------------------------------------------------------------------------
// The playback of one complex action

// A personage the battle has just summoned gets its model: the side's lists
// grow to the side's personages, and the new model starts idling at a point
// of its idle clip of its own (taken from its slot: the show draws nothing
// from the battle's random numbers).
void ShowSummonedModel(int32_t side, int32_t slot)
{
    const TPersonage* p = ShowPersonage(side, slot);
    if (p == nullptr)
        return;
    const size_t count = static_cast<size_t>(CurrentBattle->Sides[side].PersonageCount);
    std::vector<TPersRenderAnimationData>& models = BattleModels(side);
    std::vector<TPersFieldView>& views = BattleViews(side);
    // Growing a list can move its elements, so pointers from ShowModelAt or ShowViewAt taken
    // before this call are no longer valid after it.
    if (models.size() < count)
        models.resize(count);
    if (views.size() < count)
        views.resize(count);
    TPersRenderAnimationData& model = models[static_cast<size_t>(slot - 1)];
    // A model that already has an instance is left alone, so a repeated call builds nothing twice.
    // The entries just added must therefore start with a negative Instance.
    if (model.Instance >= 0)
        return;
    const std::string name = (side == 1 ? "Hero[" : "Enemy[") + std::to_string(slot) + "]";
    BuildPersonageModel(name, 0, p->UnitType, views[static_cast<size_t>(slot - 1)], model, slot, side);
    if (model.Instance >= 0) {
        const int32_t now = GameTimeSource != nullptr ? GameTimeSource(true) : 0;
        // The clip is started in the past: slot 3 begins 2391 ms into it and slot 4, with 3188 %
        // 2500, 688 ms, so neighbours do not move in step.
        PlayPersonageAnimation(model, model.IdleName.empty() ? "idle01" : model.IdleName, now - (slot * 797) % 2500,
                               true);
    }
    // New instances have joined the scene, so the manager is told that the render passes need
    // renewing.
    EffectsManager.PassesDirty = 1;
}

} // namespace

// Queues the whole show of one personage at absolute times, pairing plan[i] with
// complex.Actions[i]; the plan must come from this same complex action. Without a model in the
// arena nothing is queued, neither sounds nor texts. Apart from summoned models and the clean-up
// after a death, which happen at once, the work is left to the manager's tasks.
void ShowComplexAction(const TComplexAction& complex, const std::vector<TPlannedElement>& plan)
{
    TPersRenderAnimationData* model = ShowModelAt(complex.Side, complex.Slot);
    if (model == nullptr || model->Instance < 0)
        return;
    // An index into the manager's actors, not a pointer, so it stays usable when the model list
    // moves below.
    const int32_t actor = EffectsManager.FindPersonageActor(complex.Side, complex.Slot, model);
    bool died = false;
    for (size_t i = 0; i < plan.size() && i < complex.Actions.size(); i++) {
        const TPlannedElement& element = plan[i];
        const TComplexElement& e = complex.Actions[i];
        const TBattleAction& a = e.Action;
        // The new model is built while queueing, not at the element's start.
        if (a.Mode == mSpellSummon) {
            ShowSummonedModel(a.TargetSide, a.TargetSlot);
            // The side's list may have moved.
            model = ShowModelAt(complex.Side, complex.Slot);
            if (model == nullptr)
                return;
        }
        // Clips and the sounds tied to them need an animation; the effects and texts further down
        // are queued without one too, since a change can come with a mode that has no clip.
        if (!element.Animation.empty()) {
            EffectsManager.AddAnimTask(TEffectTaskKind::PlayAnimation, element.Start, 0, a.Mode == mMove ? 0 : 1, element.Animation,
                                       element.Reference, actor);
            if (a.Mode == mHorseFall) {
                // Finds the end of the fall clip again by taking off the 2300 and 700 ms added in
                // planning. A 1200 ms fall from 5000 has a duration of 4200: the pieces drop and
                // "up" starts at 6200, the equipment returns at 8500 and the element ends at 9200.
                const int32_t t = element.Reference + element.Duration - 3000;
                for (const char* point : {"HP_horse", "HP_right"})
                    EffectsManager.AddNamedTask(TEffectTaskKind::DetachHardPoint, t, point, actor);
                // A model on the "shield_" set keeps its shield; with any other set it falls along
                // with the weapon.
                if (GetWeaponAnimationPrefix(model->Right.Item, model->Left.Item) != "shield_")
                    EffectsManager.AddNamedTask(TEffectTaskKind::DetachHardPoint, t, "HP_shield", actor);
                EffectsManager.AddAnimTask(TEffectTaskKind::PlayAnimation, t, 0, 0, "up", t, actor);
                EffectsManager.AddNamedTask(TEffectTaskKind::AttachEquipment, t + 2300, std::string(), actor);
                // The prefix is copied now, at queueing time, so the rider gets back the set he
                // had before the fall.
                EffectsManager.AddNamedTask(TEffectTaskKind::SetWeaponPrefix, t + 2300, model->Prefix, actor);
            } else if (a.Mode == mSummon) {
                // The newcomer starts two units under the ground and rises for a second. The last
                // task sets the offset to exactly zero, whatever small remainder the movement
                // leaves.
                const float down[3] = {0, -2, 0}, up[3] = {0, 2, 0}, zero[3] = {0, 0, 0};
                EffectsManager.AddMoveTask(TEffectTaskKind::SetPosition, element.Start, 0, down, actor);
                EffectsManager.AddMoveTask(TEffectTaskKind::MovePosition, element.Start, 1000, up, actor);
                EffectsManager.AddMoveTask(TEffectTaskKind::SetPosition, element.Start + 1000, 0, zero, actor);
            } else if (a.Mode == mDieGhost || a.Mode == mDieGhostHorse) {
                // A ghost leaves no body: model and attachments vanish as the clip ends, while an
                // ordinary dead personage stays on the field.
                EffectsManager.AddValueTask(TEffectTaskKind::SetVisible, element.Start + element.Duration, 0, actor);
            }
            // The range leans on the order of the mode numbers, so inserting or renumbering a mode
            // changes which ones sound. Pre-actions are left out to give one attack sound for the
            // pair.
            const bool attack = (a.Mode >= 4 && a.Mode <= 15) || a.Mode == mFightWill;
            if (attack && e.PreAction == 0)
                QueueAttackSound(a, element.Start);
            if (a.Mode == mDie || a.Mode == mHorseDie)
                QueueDeathSounds(a, element.Start);
            const bool hurt = a.Mode == mDefense || a.Mode == mDie || a.Mode == mHorseDie || a.Mode == mDieGhost ||
                              a.Mode == mDieGhostHorse;
            // The voice is heard from a loss of 15 up; a loss of 14 passes in silence. The main
            // half of a split action has its changes zeroed, so it cannot cry out a second time.
            if (hurt && a.Delta.HitsChange < -14)
                QueueVoiceSound(a, element.Start);
            if (a.Mode == mMove || a.Mode == mMoveTo || a.Mode == mRetreat)
                QueueFootstepSounds(e, element.Start);
        }
        // Negative entries also get this far; QueueSpellEffect drops them, as it does numbers past
        // the table.
        for (const auto* list : {&a.Delta.AddedEffects, &a.Delta.EffectChange})
            for (int32_t k = 1; k <= 5; ++k)
                if ((*list)[k] != 0)
                    QueueSpellEffect(element.Start + SpellEffectDelay, actor, (*list)[k]);
        QueueFloatingTexts(a, element.Start, actor);
        died = died || a.Mode == mDie || a.Mode == mHorseDie;
    }
    // Done at queueing time, not as a task: the dead personage leaves picking at once, while its
    // death clip has yet to play. The view is fetched only now because a summoning in the loop may
    // have moved the list.
    if (died)
        if (TPersFieldView* view = ShowViewAt(complex.Side, complex.Slot))
            HideDeadPersonage(*model, *view);
}

// Returns the first entry that passes, so the library's order matters when several fit, and -1 if
// none does. A ghost entry needs a ghost, but a ghost may also match an ordinary entry standing
// earlier. In the same way a distance shot needs the distance mark, while a close attack does not
// exclude marked entries.
int32_t FindAttackSound(int32_t weaponKind, int32_t armourClass, bool ghostTarget, bool shieldTarget, bool distance)
{
    for (size_t i = 0; i < SoundLibrary().SfxList.size(); ++i) {
        const TSoundSet& set = SoundLibrary().SfxList[i];
        // The range is checked before Has, because the weapon kind is an index into the set.
        if (set.Category != SoundCategoryBattle || weaponKind < 0 || weaponKind > TBonusSet::MaxValue ||
            !set.Attacker.Has(weaponKind))
            continue;
        // Receiver holds one bit per class, so class 2 is looked up as 4. A class outside 0..7
        // fits no armour, though shield and ghost entries can still match.
        const bool armourFits = armourClass >= 0 && armourClass < 8 && (set.Receiver & (1u << armourClass)) != 0;
        if ((set.Flags & SoundFlagGhost) != 0 && !ghostTarget)
            continue;
        // A shield's entries sound on a shield and nowhere else.
        if (shieldTarget != ((set.Flags & SoundFlagShield) != 0))
            continue;
        if (distance && (set.Flags & SoundFlagDistance) == 0)
            continue;
        // Entries for shields and ghosts name no armour: their mark is enough.
        if (!armourFits && (set.Flags & (SoundFlagShield | SoundFlagGhost)) == 0)
            continue;
        return static_cast<int32_t>(i);
    }
    return -1;
}

// The first piece of clothing or armour in slot order decides; other items are passed over. Armour
// is numbered two above its subtype, so clothes of subtype 0 give class 0 and armour of subtype 0
// gives class 2. A personage with neither counts as class 1.
int32_t PersonageArmourClass(const TPersonage& p)
{
    for (int32_t slot = 1; slot <= 14; ++slot) {
        const int32_t item = p.Equipment[slot];
        if (item < 1 || item > ItemMax)
            continue;
        const TItems& it = ItemTable[item];
        if (it.MainType == static_cast<uint8_t>(TItemType::Clothes))
            return std::clamp(it.SubType, 0, ArmorKindCount - 1);
        if (it.MainType == static_cast<uint8_t>(TItemType::Armor))
            return std::clamp(it.SubType + 2, 0, ArmorKindCount - 1);
    }
    return 1;
}

// Weapon, armour and shield are read from the battle as it stands when the sound is queued.
// Without a target there is no armour to strike, so nothing sounds.
void QueueAttackSound(const TBattleAction& action, int32_t start)
{
    const TPersonage* attacker = ShowPersonage(action.Side, action.Slot);
    const TPersonage* target = ShowPersonage(action.TargetSide, action.TargetSlot);
    if (attacker == nullptr || target == nullptr)
        return;
    const int32_t weapon = attacker->PersBonus[3];
    // Only mShoot with a bow counts as a distance shot; other shots are matched like close
    // attacks.
    const bool distance = action.Mode == mShoot && attacker->BonusSet.Has(bBow);
    const int32_t sfx = FindAttackSound(weapon, PersonageArmourClass(*target), IsGhostly(*target),
                                        target->ShieldInHand != 0, distance);
    if (sfx >= 0)
        QueueSound(sfx, start + SfxDelay(sfx));
}

void QueueFootstepSounds(const TComplexElement& element, int32_t start)
{
    const TPersonage* p = ShowPersonage(element.Action.Side, element.Action.Slot);
    // No cells walked means no steps, and a levitating personage does not touch the ground.
    if (p == nullptr || element.CellsWalked == 0 || p->BonusSet.Has(bLevitation))
        return;
    const std::vector<TStepSounds>& list = SoundLibrary().ArmorStepSounds[static_cast<size_t>(StepSetIndex(PersonageArmourClass(*p)))];
    if (list.empty())
        return;
    const TStepSounds& set = list.front();
    const bool stone = StoneGround();
    const int32_t first = stone ? set.Stone1 : set.Grass1, second = stone ? set.Stone2 : set.Grass2;
    const int32_t foley[3] = {set.Foley1, set.Foley2, set.Foley3};
    // The foley is picked from the step's time, not from the battle's random
    // numbers: the show must not change the battle it shows.
    for (const TFootstep& step : FootstepTimes(element.CellsWalked)) {
        QueueSound(step.Second != 0 ? second : first, start + step.Time);
        // The sum is made unsigned so that the remainder is a valid index even for a negative
        // time. With a start of 10000 the first step falls at 10467, which divides by three and
        // takes Foley1.
        if (step.Foley != 0)
            QueueSound(foley[static_cast<uint32_t>(start + step.Time) % 3u], start + step.Time);
    }
}

// Queues two separate sounds, the weapon's drop and the body's fall, each with its own delay and
// its own set for the ground. Either may be absent without stopping the other.
void QueueDeathSounds(const TBattleAction& action, int32_t start)
{
    const TPersonage* p = ShowPersonage(action.Side, action.Slot);
    if (p == nullptr)
        return;
    const int32_t weapon = p->PersBonus[3];
    const bool shield = p->ShieldInHand != 0;
    const bool female = p->Sex == static_cast<uint8_t>(TSex::Female);
    // The bounds also protect the index below; a weapon outside them, having no drop sets, lands
    // without a sound.
    if (weapon >= FallWeaponFirst && weapon <= FallWeaponLast) {
        const std::vector<TFallSounds>& drop = SoundLibrary().WeaponFallSounds[static_cast<size_t>(weapon - FallWeaponFirst)];
        if (!drop.empty()) {
            const int32_t set = StoneGround() ? drop.front().StoneSet : drop.front().SoilSet;
            // The set's delay is in milliseconds and is cut to whole frames: 100 becomes 3 frames,
            // or 99 ms. With no own delay and no shield a sword drops after 45 frames, at 1485 ms.
            QueueSound(set, start + DeathDropFrames(weapon, shield, drop.front().Delay / FrameMs) * FrameMs);
        }
    }
    const std::vector<TFallSounds>& body =
        SoundLibrary().ArmorFallSounds[static_cast<size_t>(StepSetIndex(PersonageArmourClass(*p)))];
    if (!body.empty()) {
        const int32_t set = StoneGround() ? body.front().StoneSet : body.front().SoilSet;
        // No own delay is passed, so a weapon kind without an entry in BodyFallFrames lets the
        // body sound at the very start.
        QueueSound(set, start + BodyFallFrames(weapon, shield, female, 0) * FrameMs);
    }
}

// Takes the first voice whose name matches the personage's tag, regardless of case, and stays
// silent for an unknown tag. A defence uses the hurt voices, any other mode the death voices.
void QueueVoiceSound(const TBattleAction& action, int32_t start)
{
    const TPersonage* p = ShowPersonage(action.Side, action.Slot);
    if (p == nullptr)
        return;
    const std::vector<TVoiceEntry>& voices = action.Mode == mDefense ? SoundLibrary().HurtVoices : SoundLibrary().DeathVoices;
    const std::string name = LowerCaseStr(p->VoiceTag.Str());
    for (const TVoiceEntry& voice : voices)
        if (LowerCaseStr(voice.Name) == name) {
            // The parity of the start time chooses between the two sets, which gives variety
            // without drawing a battle random number: 5000 takes Set, 5001 VariantSet.
            const int32_t sfx = static_cast<uint32_t>(start) % 2u == 0 ? voice.Set : voice.VariantSet;
            QueueSound(sfx, start + SfxDelay(sfx));
            return;
        }
}

// Plays the spell's effect on the personage: one sound, then a mesh for each part, attached at t
// and shown for that part's own span. A spell outside the table, or one with no valid effect
// index, is skipped without a trace.
void QueueSpellEffect(int32_t t, int32_t personageActor, int32_t spell)
{
    if (spell <= 0 || spell > SpellCount)
        return;
    const int32_t index = SpellTable[spell].VideoEffectIndex;
    if (index < 0 || index >= static_cast<int32_t>(BattleEffectTable.size()))
        return;
    const TBattleEffect& effect = BattleEffectTable[static_cast<size_t>(index)];
    if (effect.Sound >= 0)
        QueueSound(effect.Sound, t + SfxDelay(effect.Sound));
    for (size_t n = 0; n < effect.Parts.size(); ++n) {
        const TBattleEffectPart& part = effect.Parts[n];
        // An idle mesh of the same kind is used again before a new one is added, so the scene
        // grows only with the number of effects running at once.
        int32_t actor = EffectsManager.FindFreeMeshActor(part.Mesh);
        if (actor < 0) {
            const std::string name = "SFX_MESH[" + OS_WideToMultiByte(CP_UTF8, SpellTable[spell].Name) + "][\xE2\x84\x96" +
                                     std::to_string(n + 1) + "]";
            const int32_t instance = AddArenaEffectMesh(index, static_cast<int32_t>(n), name);
            // A part that cannot be added is skipped; the others still play.
            if (instance < 0)
                continue;
            actor = EffectsManager.AddActor(TEffectActorKind::Mesh, name, instance);
            // FindFreeMeshActor is asked by part.Mesh, so without this mark the new mesh could not
            // be matched for a later effect.
            EffectsManager.Actors[static_cast<size_t>(actor)].MeshSlot = part.Mesh;
        }
        EffectsManager.PassesDirty = 1;
        EffectsManager.AddAnimTask(TEffectTaskKind::Attach, t, 0, 0, std::string(), actor, personageActor);
        EffectsManager.AddValueTask(TEffectTaskKind::SetVisible, t + part.TransparencyShowFrom, 1, actor);
        if (!part.Animation.empty())
            EffectsManager.AddAnimTask(TEffectTaskKind::AnimateMesh, t + part.AnimationDelay, 0, 0, "anim", t + part.AnimationDelay, actor);
        const int32_t end = t + part.TransparencyHideTo;
        // Hidden, detached and released in that order: a mesh released while still attached could
        // be handed to another effect and hang on the earlier personage.
        EffectsManager.AddValueTask(TEffectTaskKind::SetVisible, end, 0, actor);
        EffectsManager.AddAnimTask(TEffectTaskKind::Detach, end, 0, 0, std::string(), actor, actor);
        EffectsManager.AddNamedTask(TEffectTaskKind::Release, end, std::string(), actor);
    }
}

int32_t FloatingTextFont()
{
    const int32_t font = FontSlots[FloatingTextFontSlot];
    // The slot has to hold a loaded font, not merely a number. The fallback is returned unchecked,
    // which is why QueueFloatingTexts tests the range again.
    if (MainRender != nullptr && font >= 0 && font < static_cast<int32_t>(MainRender->Fonts.size()) &&
        MainRender->Fonts[static_cast<size_t>(font)] != nullptr)
        return font;
    return HintFont;
}

void QueueFloatingTexts(const TBattleAction& action, int32_t start, int32_t personageActor)
{
    const TPersonage* p = ShowPersonage(action.Side, action.Slot);
    const int32_t font = FloatingTextFont();
    if (p == nullptr || MainRender == nullptr || font < 0 || font >= static_cast<int32_t>(MainRender->Fonts.size()))
        return;
    // An unknown unit type counts as full size, which FloatingTextHeight leaves unscaled.
    const int32_t size = UnitTypes.InRange(p->UnitType) ? UnitTypes[p->UnitType].ModelSettings.Scale : 100;
    const float height = FloatingTextHeight(p->Mounted != 0, size);
    // Read once, on the first call, and kept from then on. TextsIni has to be loaded by that time,
    // or the bare keys remain for the rest of the run.
    static const std::string healthDec = ShowHintText("Health_Dec"), healthInc = ShowHintText("Health_Inc");
    const std::vector<TFloatingLine> lines =
        FloatingTextLines(action.Delta, ShowSpellName, ShowNoBonusName, ShowNoBonus, healthDec, healthInc);
    for (size_t i = 0; i < lines.size(); i++) {
        const int32_t actor = ShowTextActor();
        if (actor < 0)
            return;
        const TFloatingLine& line = lines[i];
        // The line's text already carries its number. It is UTF-8 (the
        // texts' words): read as the font's 8-bit code page a Russian word
        // came out as letter salad.
        MainRender->Fonts[static_cast<size_t>(font)]->PrintTextWide(
            OS_MultiByteToWide(CP_UTF8, line.Text), EffectsManager.Actors[static_cast<size_t>(actor)].Instance, 0,
            FloatingTextColor(line));
        const int32_t t = FloatingTextTime(start, static_cast<int32_t>(i));
        const float drop = FloatingTextDrop(static_cast<int32_t>(i));
        QueueFloatingSprite(actor, personageActor, t, height, 0, drop);
        // The icon takes the same start and path as its text, so the two rise together; without an
        // icon the text still shows.
        if (line.IconKind == TFloatingIconKind::Health)
            if (const int32_t icon = ShowHealthIconActor(); icon >= 0)
                QueueFloatingSprite(icon, personageActor, t, height, -16, drop - FloatingIconRise);
    }
}

// Despite the name the body stays in sight: its instance and attachments only lose group bits, and
// Visible is left alone. What disappears are the 18 sub-hexes around it, so the cursor can no
// longer find the dead personage through them.
void HideDeadPersonage(TPersRenderAnimationData& model, TPersFieldView& view)
{
    if (T3D_SceneMesh* instance = ShowInstance(model.Instance))
        instance->GroupBits = DeadGroupBits;
    const TWeaponData* const* attached = ShowAttachments(model);
    for (int32_t i = 0; i < 6; i++)
        if (T3D_SceneMesh* instance = ShowInstance(attached[i]->Instance))
            instance->GroupBits = DeadGroupBits;
    for (int32_t i = 0; i < 18; i++)
        if (T3D_SceneMesh* instance = ShowInstance(view.SubHexInstance[i]))
            instance->Visible = 0;
}
