/*
 * Dresses, animates and places the 3D personages of a scene. The equipment decides a prefix for
 * clip names, the prefix selects the body's clips, and pieces are then attached to the body's
 * bones or placed beside it. Starting a clip only records indices and start times; each update
 * turns these into a pose plan for the body and, derived from it, one for each equipment slot. All
 * of this state sits in the caller's render data, where -1 means no instance or no clip. The body
 * instance must exist before its animations are set up, and that setup comes before attaching
 * equipment, because it clears the slots' instance numbers.
 */
#include "scenes/personage/PersonageRender.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>

#include "model/personage/Personage.h"
#include "model/tables/BonusType.h"
#include "model/tables/GameEnums.h"
#include "model/tables/Global.h"
#include "render/resources/QX9_Render_Meshes.h"
#include "render/QX9_Render_Scenes.h"
#include "scenes/Duskmarch_RenderSetup.h"

// Sized by ResizeMapArmyRenders. Growing the vector can move the records, so references into it
// must not be kept across a resize.
std::vector<TMapArmyGameRender> ArmyRenders;

namespace {

// Equipment slots of the personage record.
constexpr int EQUIP_RIGHT_HAND = 1;
// Besides a shield or a second blade this slot carries the arrows of a bowman, which WornPieces
// puts on the back.
constexpr int EQUIP_LEFT_HAND = 2;
constexpr int EQUIP_HORSE = 13;

// A shield of this sub-type is carried on the back and gives no shield grip.
constexpr int32_t BACK_SHIELD_SUBTYPE = 3;

// Item numbers run from 1 to ItemMax inclusive and 0 is an empty slot. This check has to come
// before a lookup in ItemTable with an equipment number.
bool IsItemNumber(int32_t item)
{
    return item >= 1 && item <= ItemMax;
}

// The item's kind; only asked of valid items.
TItemType ItemKindOf(int32_t item)
{
    return static_cast<TItemType>(ItemTable[item].MainType);
}

bool ItemHasModel(int32_t item)
{
    // The range test comes first so that ItemTable is not read with a bad number. Mesh 0 is a real
    // mesh; only negative values mean none.
    return IsItemNumber(item) && ItemTable[item].Mesh >= 0;
}

bool IsItemKindOf(TItemType type, std::initializer_list<TItemType> types)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

// The one-handed blades and blunt weapons that pair in two hands.
bool IsPairable(TItemType type)
{
    // LongSword and Hammer are also in TakesBothHands. In the right hand they keep the left one
    // free of pieces, yet in the left hand beside a Sword they are still worn.
    return IsItemKindOf(type, {TItemType::Sword, TItemType::Axe, TItemType::Crowbill, TItemType::Mace,
                               TItemType::Dagger, TItemType::LongSword, TItemType::Hammer});
}

// Held in the left hand although carried as the right-hand item.
bool IsLeftHanded(TItemType type)
{
    return IsItemKindOf(type, {TItemType::Bow, TItemType::Staff, TItemType::Book});
}

// Weapons that take both hands: the left hand then holds no shield or blade.
bool TakesBothHands(TItemType type)
{
    return IsItemKindOf(type, {TItemType::Pitchfork, TItemType::Spear, TItemType::LongSword, TItemType::Halberd,
                               TItemType::Hammer, TItemType::Pike, TItemType::Spectral});
}

T3D_Scene* PersonageScene(const std::string& scene)
{
    // An empty scene name is a valid way to ask for no scene; ResetPersonageRender relies on it to
    // clear records without touching instances.
    if (scene.empty() || MainRender == nullptr)
        return nullptr;
    return MainRender->Scene_Find(scene);
}

T3D_SceneMesh* PersonageInstance(T3D_Scene* scene, int32_t instance)
{
    // Passes a missing scene on as a missing instance, so callers need only one null test.
    return scene == nullptr ? nullptr : scene->GetMesh(instance);
}

// These values index HardPointBones and the arrays sized by WeaponSlotCount, so the count must
// stay last and a new slot needs a bone name and a case in WeaponSlot.
enum TWeaponSlotIndex : int32_t { wsRight, wsLeft, wsBack, wsShield, wsHorse, wsHead, WeaponSlotCount };

// In the order of TWeaponSlotIndex; DetachHardPoint turns a bone name back into a slot by its
// position here.
const std::array<const char*, WeaponSlotCount> HardPointBones = {HP_RIGHT,  HP_LEFT,  HP_BACK,
                                                                 HP_SHIELD, HP_HORSE, HP_HEAD};

TWeaponData& WeaponSlot(TPersRenderAnimationData& data, int32_t slot)
{
    // Any number not listed ends at Head, so a new slot without its own case would silently share
    // the head's record.
    switch (slot) {
    case wsRight:
        return data.Right;
    case wsLeft:
        return data.Left;
    case wsBack:
        return data.Back;
    case wsShield:
        return data.Shield;
    case wsHorse:
        return data.Horse;
    default:
        return data.Head;
    }
}

const TWeaponData& WeaponSlot(const TPersRenderAnimationData& data, int32_t slot)
{
    // Casts const away only to reuse the switch above; the result is const again and nothing is
    // written.
    return WeaponSlot(const_cast<TPersRenderAnimationData&>(data), slot);
}

// One piece of equipment as the personage would wear it on an empty model:
// the slot, the bone it follows ("" none) and the instance name's stem.
struct TWornPiece {
    int32_t Slot = 0;
    int32_t Item = 0;
    const char* Bone = "";
    const char* Name = "";
};

// What the personage wears, in the order the pieces are attached. The
// equipment check compares against the same list, so a piece that is never
// attached (a shield beside a spear) is never expected either.
std::vector<TWornPiece> WornPieces(const TPersonage& personage)
{
    std::vector<TWornPiece> pieces;
    std::array<bool, WeaponSlotCount> taken{};
    auto add = [&](int32_t slot, int32_t item, const char* bone, const char* name) {
        // The first piece to claim a slot keeps it. With a Bow as right item and a Dagger as left
        // item, the bow takes the left-hand slot first and the dagger is dropped.
        if (taken[static_cast<size_t>(slot)])
            return;
        taken[static_cast<size_t>(slot)] = true;
        pieces.push_back({slot, item, bone, name});
    };
    const int32_t right = personage.Equipment[EQUIP_RIGHT_HAND];
    const int32_t left = personage.Equipment[EQUIP_LEFT_HAND];
    if (ItemHasModel(right)) {
        if (IsLeftHanded(ItemKindOf(right)))
            add(wsLeft, right, HP_LEFT, "Weapon1_of_");
        else
            add(wsRight, right, HP_RIGHT, "Weapon1_of_");
    }
    // Head and horse get no bone: they are not attached as children, and PlacePersonage moves them
    // along with the body.
    if (personage.ReplaceHead != 0 && ItemHasModel(personage.ReplaceHead))
        add(wsHead, personage.ReplaceHead, "", "Head_of_");
    const int32_t horse = personage.Equipment[EQUIP_HORSE];
    // A horse counts only while the personage is mounted, so dismounting makes
    // PersonageEquipmentMatches report a difference.
    if (horse != 0 && personage.Mounted != 0 && ItemHasModel(horse))
        add(wsHorse, horse, "", "Horse_of_");
    if (ItemHasModel(left)) {
        const TItemType leftType = ItemKindOf(left);
        // Asks for a valid right item, not for one with a model: a two-handed weapon that has no
        // mesh still keeps the left hand empty.
        if (!IsItemNumber(right) || !TakesBothHands(ItemKindOf(right))) {
            // A shield fills the shield slot even when it hangs on the back bone, which leaves the
            // back slot to the quiver.
            if (leftType == TItemType::Shield)
                add(wsShield, left, ItemTable[left].SubType == BACK_SHIELD_SUBTYPE ? HP_BACK : HP_SHIELD,
                    "Weapon2_of_");
            else if (IsPairable(leftType))
                add(wsLeft, left, HP_LEFT, "Weapon2_of_");
        }
        // Arrows show only beside a Bow and only with the quiver switched on; in other cases they
        // stay invisible.
        if (IsItemNumber(right) && ItemKindOf(right) == TItemType::Bow && leftType == TItemType::Arrow &&
            personage.UseQuiver != 0)
            add(wsBack, left, HP_BACK, "Weapon2_of_");
    }
    return pieces;
}

int32_t ClipTime(int64_t time)
{
    // Time differences are taken in 64 bits and limited here. From -2000000000 to 2000000000 the
    // span is 4000000000, which becomes 2147483647 instead of wrapping to a negative time.
    return static_cast<int32_t>(std::clamp<int64_t>(time, INT32_MIN, INT32_MAX));
}

bool HasAnimIndex(const TAllAnimData& anims, int32_t index)
{
    // Rejects -1, the mark for no clip, before the cast would turn it into a huge index.
    return index >= 0 && static_cast<size_t>(index) < anims.Anims.size();
}

// Calc_Animation stops the program on a mesh that is not skinned: such a
// piece of equipment simply keeps its shape.
bool IsPoseable(const T3D_SceneMesh* instance)
{
    const T3D_Mesh* mesh = instance == nullptr ? nullptr : instance->Mesh();
    return mesh != nullptr && mesh->VertexFormat == MESH_SKINNED;
}

void PoseInstance(T3D_SceneMesh& instance, const TPosePlan& plan)
{
    if (plan.Blend)
        instance.Calc_BlendedAnimation(plan.Previous, plan.Current, plan.PreviousTime, plan.CurrentTime,
                                       plan.PreviousMode, plan.CurrentMode, plan.Weight);
    else
        instance.Calc_Animation(plan.Current, plan.CurrentTime, plan.CurrentMode);
}

void EmptyAnimList(TAllAnimData& anims)
{
    anims.Anims.clear();
    anims.Current = -1;
    anims.Previous = -1;
}

} // namespace

// Decides in three stages: a two-handed weapon or lance first, then a shield, then the one-handed
// kind; a pair of blades overrides the result. Sword with a hand-held shield gives "shield_",
// Sword with a back shield "sword_", Sword with Dagger "double_". Without a valid right item the
// answer is "na_", whatever the left hand holds.
std::string GetWeaponAnimationPrefix(int32_t right, int32_t left)
{
    if (!IsItemNumber(right))
        return "na_";
    const TItemType r = ItemKindOf(right);
    // ItemKindOf reads ItemTable unchecked, so hasLeft must be tested before each look at the left
    // item's kind.
    const bool hasLeft = IsItemNumber(left);
    std::string prefix = "na_";
    switch (r) {
    case TItemType::Lance:
        prefix = "horse_";
        break;
    case TItemType::Pitchfork:
    case TItemType::Spear:
        prefix = "spear_";
        break;
    case TItemType::Halberd:
        prefix = "halberd_";
        break;
    case TItemType::Pike:
        prefix = "pike_";
        break;
    case TItemType::LongSword:
    case TItemType::Hammer:
    case TItemType::Spectral:
        prefix = "2hsword_";
        break;
    default:
        break;
    }
    // Still "na_" here means that the first switch did not match, so the left hand may now decide.
    if (prefix == "na_") {
        if (hasLeft && ItemKindOf(left) == TItemType::Shield && ItemTable[left].SubType != BACK_SHIELD_SUBTYPE) {
            prefix = "shield_";
        } else {
            switch (r) {
            case TItemType::Sword:
                prefix = "sword_";
                break;
            case TItemType::Axe:
            case TItemType::Crowbill:
            case TItemType::Mace:
                prefix = "blunt_";
                break;
            case TItemType::Bow:
                prefix = "bow_";
                break;
            case TItemType::Arbalet:
                prefix = "crossbow_";
                break;
            case TItemType::Staff:
                prefix = "staff_";
                break;
            case TItemType::Wand:
                prefix = "rod_";
                break;
            case TItemType::Book:
                prefix = "book_";
                break;
            default:
                break;
            }
        }
    }
    if (hasLeft && IsPairable(r) && IsPairable(ItemKindOf(left)))
        prefix = "double_";
    return prefix;
}

void InitPersonageAnimations(const std::string& scene, const TPersonage& personage, TPersRenderAnimationData& data)
{
    // The prefix and the clip list must both be ready before SetBaseAnimations, which searches the
    // one with the other. A list that is already filled is kept, so a personage given another body
    // needs its list emptied first.
    data.Prefix = GetWeaponAnimationPrefix(personage.Equipment[EQUIP_RIGHT_HAND], personage.Equipment[EQUIP_LEFT_HAND]);
    if (data.Anims.Anims.empty())
        LoadAnimationList(scene, data.Instance, data.Anims);
    // 0 stands for no base clips chosen yet; SetBaseAnimations writes 1 or 2, and the plain set
    // below is used only if the value is still 0.
    data.Mode = 0;
    if (personage.PersBonus[3] == bPike) {
        // The pike is held braced in the front row and shouldered behind it.
        if (personage.PikeBraced != 0)
            SetBaseAnimations("stand", "idle01", "death", 2, data);
        else
            SetBaseAnimations("stand_far", "idle01_far", "death_far", 1, data);
    }
    if (data.Mode == 0)
        SetBaseAnimations("stand", "idle01", "death", 1, data);
    // Forgets the slots' instance numbers so that AttachPersonageEquipment fills each slot anew.
    // Nothing is taken out of the scene here.
    for (int32_t s = 0; s < WeaponSlotCount; s++) {
        WeaponSlot(data, s).Instance = -1;
        WeaponSlot(data, s).Animated = 0;
    }
}

void SetBaseAnimations(const std::string& standName, const std::string& idleName, const std::string& deathName,
                       int32_t mode, TPersRenderAnimationData& data)
{
    // The clip is looked up with the prefix but the name is stored without it: "sword_" and
    // "stand" search for "sword_stand". A clip the model lacks leaves -1.
    data.StandClip = FindAnimationIndex(data.Anims, data.Prefix + standName);
    data.StandName = standName;
    data.IdleClip = FindAnimationIndex(data.Anims, data.Prefix + idleName);
    data.IdleName = idleName;
    data.DeathClip = FindAnimationIndex(data.Anims, data.Prefix + deathName);
    data.DeathName = deathName;
    data.Mode = mode;
}

bool LoadAnimationList(const std::string& scene, int32_t instance, TAllAnimData& anims)
{
    // A negative instance returns before the list is emptied, so the old clips stay. Later
    // failures leave an empty list.
    if (instance < 0)
        return false;
    EmptyAnimList(anims);
    const T3D_SceneMesh* found = PersonageInstance(PersonageScene(scene), instance);
    const T3D_Mesh* mesh = found == nullptr ? nullptr : found->Mesh();
    if (mesh == nullptr || mesh->Skin.Clips.empty())
        return false;
    for (size_t c = 0; c < mesh->Skin.Clips.size(); c++) {
        TAnimData anim;
        anim.Name = mesh->Skin.Clips[c].Name;
        anim.Clip = static_cast<int32_t>(c);
        anim.Length = mesh->Skin.Clips[c].FrameCount;
        anims.Anims.push_back(anim);
    }
    return true;
}

int32_t FindAnimationIndex(const TAllAnimData& anims, const std::string& name)
{
    // Runs from the back, so the last of several clips with one name wins. The test comes before
    // the decrement, which lets the unsigned counter stop at 0 and handles an empty list.
    for (size_t i = anims.Anims.size(); i-- > 0;)
        if (anims.Anims[i].Name == name)
            return static_cast<int32_t>(i);
    return -1;
}

// Answers with the clip's length, not its index; 0 stands for a clip that is not there.
int32_t FindPersonageAnimation(const TPersRenderAnimationData& data, const std::string& name)
{
    const std::string full = data.Prefix + name;
    for (const TAnimData& anim : data.Anims.Anims)
        if (anim.Name == full)
            return anim.Length;
    return 0;
}

void AttachPersonageEquipment(const std::string& scene, const TPersonage& personage, TPersRenderAnimationData& data,
                              int32_t owner, const TEquipmentInstanceCallback& callback)
{
    T3D_Scene* found = PersonageScene(scene);
    // Nothing to wear without a body in the scene.
    if (PersonageInstance(found, data.Instance) == nullptr || !callback)
        return;
    // Copied as a string, because the callback may grow the scene's list and a reference into the
    // mesh might not survive that.
    const std::string bodyName = found->GetMesh(data.Instance)->Name;
    for (const TWornPiece& piece : WornPieces(personage)) {
        TWeaponData& slot = WeaponSlot(data, piece.Slot);
        // Filled slots are skipped, so a second call only adds what is missing. It does not
        // exchange a piece whose item has changed; that slot has to be detached first.
        if (slot.Instance >= 0)
            continue;
        const int32_t instance = callback(piece.Item, ItemTable[piece.Item].Mesh, owner, piece.Name + bodyName);
        // The item is noted even if the callback returned a negative instance. The equipment check
        // then counts it as worn, while the next attach call tries again.
        slot.Item = piece.Item;
        slot.Instance = instance;
        // The callback may have grown the scene's list: look the body up again.
        T3D_SceneMesh* body = found->GetMesh(data.Instance);
        if (*piece.Bone != '\0' && instance >= 0 && body != nullptr)
            body->AttachChild(instance, piece.Bone);
    }
    for (int32_t s = 0; s < WeaponSlotCount; s++) {
        TWeaponData& slot = WeaponSlot(data, s);
        // Head and horse keep a list they already have, and with it their running clip. The other
        // slots reload theirs, which resets Current and leaves them in the rest pose until a clip
        // is started.
        if ((s != wsHorse && s != wsHead) || slot.Anims.Anims.empty())
            slot.Animated = LoadAnimationList(scene, slot.Instance, slot.Anims) ? 1 : 0;
        if (slot.Animated == 0)
            slot.StandClip = -1;
        else
            slot.StandClip = FindAnimationIndex(slot.Anims, s == wsHead ? data.Prefix + "stand" : "stand");
    }
}

bool PersonageEquipmentMatches(const TPersonage& personage, const TPersRenderAnimationData& data)
{
    // Slots without a piece expect item 0, the value DetachHardPoint leaves behind, so a piece
    // worn too many is noticed as well as one missing.
    std::array<int32_t, WeaponSlotCount> expected{};
    for (const TWornPiece& piece : WornPieces(personage))
        expected[static_cast<size_t>(piece.Slot)] = piece.Item;
    for (int32_t s = 0; s < WeaponSlotCount; s++) {
        // Without a quiver the back is not the personage's concern.
        if (s == wsBack && personage.UseQuiver == 0)
            continue;
        if (WeaponSlot(data, s).Item != expected[static_cast<size_t>(s)])
            return false;
    }
    return true;
}

void DetachHardPoint(const std::string& scene, TPersRenderAnimationData& data, const std::string& hardPoint,
                     bool remove)
{
    for (int32_t s = 0; s < WeaponSlotCount; s++) {
        if (hardPoint != HardPointBones[static_cast<size_t>(s)])
            continue;
        TWeaponData& slot = WeaponSlot(data, s);
        T3D_Scene* found = PersonageScene(scene);
        // With remove set the instance leaves the scene; otherwise it is only unhooked from the
        // body and stays in the scene for the caller. The slot's record is cleared in either case,
        // even when the scene is not found.
        if (slot.Instance >= 0 && remove) {
            if (found != nullptr)
                found->RemoveMesh(slot.Instance);
        } else if (slot.Instance >= 0) {
            if (T3D_SceneMesh* body = PersonageInstance(found, data.Instance))
                body->Detach(slot.Instance);
        }
        slot.Item = 0;
        slot.Instance = -1;
        slot.Animated = 0;
        slot.StandClip = -1;
        EmptyAnimList(slot.Anims);
        return;
    }
}

void DetachAllHardPoints(const std::string& scene, TPersRenderAnimationData& data, bool remove)
{
    for (const char* bone : HardPointBones)
        DetachHardPoint(scene, data, bone, remove);
}

void ResetPersonageRender(TPersRenderAnimationData& data)
{
    // The empty scene name makes this a pure reset of the slot records: no instance is removed or
    // unhooked. A caller that wants them gone must do that first, since their numbers are lost
    // afterwards.
    DetachAllHardPoints("", data, false);
    data.UnitType = 0;
    data.RenderMesh = -1;
    data.Instance = -1;
    data.StandClip = -1;
    data.IdleClip = -1;
    data.DeathClip = -1;
    data.Mode = -1;
    data.Prefix.clear();
    data.StandName.clear();
    data.IdleName.clear();
    data.DeathName.clear();
    EmptyAnimList(data.Anims);
}

// A list may move its current clip into Previous unless a switch already
// happened in this very millisecond: the clip faded out then is kept.
bool SelectAnimation(TAllAnimData& anims, const std::string& name, int32_t now, bool restart, int32_t fallback)
{
    // Example: stand is playing, walk and then attack are both started at 5000. Walk pushes stand
    // into Previous; for attack the current start equals now, so Previous stays stand and the fade
    // does not begin from a walk that was never seen. This must be computed before any Start is
    // changed below.
    const bool mayPush = anims.Previous == -1 || !HasAnimIndex(anims, anims.Current) ||
                         anims.Anims[static_cast<size_t>(anims.Current)].Start != now;
    const int32_t index = FindAnimationIndex(anims, name);
    if (index >= 0) {
        TAnimData& anim = anims.Anims[static_cast<size_t>(index)];
        if (index != anims.Current) {
            if (mayPush)
                anims.Previous = anims.Current;
            anims.Current = index;
            anim.Start = now;
        } else if (restart) {
            anim.Start = now;
            // A restarted clip begins without a fade, unless it was switched to in this same
            // millisecond.
            if (mayPush)
                anims.Previous = -1;
        }
        // The end moves with each request, even if the clip simply runs on. Started at 1000 with
        // length 800 and requested again at 1500, it keeps Start 1000 and gets End 2300.
        anim.End = ClipTime(static_cast<int64_t>(anim.Length) + now);
        return true;
    }
    // The result stays false although the fallback starts playing; End is left as it was. With a
    // fallback of -1 a missing clip changes nothing.
    if (HasAnimIndex(anims, fallback)) {
        if (mayPush)
            anims.Previous = anims.Current;
        anims.Current = fallback;
        anims.Anims[static_cast<size_t>(fallback)].Start = now;
    }
    return false;
}

int32_t PlayPersonageAnimation(TPersRenderAnimationData& data, const std::string& name, int32_t now, bool restart)
{
    // The body decides: if it lacks the clip, the equipment is not touched either and 0 is
    // returned. The body has no fallback, so its present clip plays on.
    if (!SelectAnimation(data.Anims, data.Prefix + name, now, restart, -1))
        return 0;
    for (int32_t s = 0; s < WeaponSlotCount; s++) {
        TWeaponData& slot = WeaponSlot(data, s);
        if (slot.Animated == 0)
            continue;
        // A piece without a clip of this name goes to its stand clip, so it does not continue an
        // older movement beside the body.
        SelectAnimation(slot.Anims, s == wsHead ? data.Prefix + name : name, now, restart, slot.StandClip);
    }
    return data.Anims.Anims[static_cast<size_t>(data.Anims.Current)].Length;
}

TPosePlan PlanBodyPose(const TPersRenderAnimationData& data, int32_t now, int32_t playMode)
{
    TPosePlan plan;
    const TAllAnimData& anims = data.Anims;
    // With no current clip the default plan is returned; UpdatePersonageAnimation repeats this
    // test and leaves the body unposed then.
    if (!HasAnimIndex(anims, anims.Current))
        return plan;
    const TAnimData& current = anims.Anims[static_cast<size_t>(anims.Current)];
    const int64_t elapsed = static_cast<int64_t>(now) - current.Start;
    plan.Current = current.Clip;
    plan.CurrentTime = ClipTime(elapsed);
    plan.CurrentMode = playMode;
    // The stand clip loops on while it fades out; any other clip holds its
    // last key.
    plan.PreviousMode = anims.Previous == data.StandClip ? 0 : 2;
    // Previous can equal Current after two switches in one millisecond, such as stand to walk and
    // back, and then there is nothing to fade. A death clip is never faded out: the next clip
    // shows at once.
    if (elapsed < ANIMATION_BLEND_TIME && HasAnimIndex(anims, anims.Previous) && anims.Previous != anims.Current &&
        anims.Previous != data.DeathClip) {
        const TAnimData& previous = anims.Anims[static_cast<size_t>(anims.Previous)];
        plan.Blend = true;
        plan.Previous = previous.Clip;
        plan.PreviousTime = ClipTime(static_cast<int64_t>(now) - previous.Start);
        // A clip set to start later than now shows the clip before it.
        plan.Weight = std::clamp(static_cast<float>(elapsed) / ANIMATION_BLEND_TIME, 0.0f, 1.0f);
    }
    return plan;
}

TPosePlan PlanSlotPose(const TWeaponData& slot, const TPosePlan& body, int32_t now, int32_t playMode, bool mayBlend)
{
    TPosePlan plan;
    const TAllAnimData& anims = slot.Anims;
    if (slot.Animated == 0 || !HasAnimIndex(anims, anims.Current))
        return plan; // the rest pose
    const TAnimData& current = anims.Anims[static_cast<size_t>(anims.Current)];
    const int64_t elapsed = static_cast<int64_t>(now) - current.Start;
    plan.Current = current.Clip;
    plan.CurrentTime = ClipTime(elapsed);
    plan.CurrentMode = playMode;
    // Taken from the body, since indices in the slot's own clip list cannot be compared with the
    // body's StandClip.
    plan.PreviousMode = body.PreviousMode;
    // A piece fades only while the body does, so weapon and hand do not drift apart when the body
    // switches without a fade.
    if (mayBlend && body.Blend && elapsed < ANIMATION_BLEND_TIME && HasAnimIndex(anims, anims.Previous) &&
        anims.Previous != anims.Current) {
        const TAnimData& previous = anims.Anims[static_cast<size_t>(anims.Previous)];
        plan.Blend = true;
        plan.Previous = previous.Clip;
        plan.PreviousTime = ClipTime(static_cast<int64_t>(now) - previous.Start);
        plan.Weight = std::clamp(static_cast<float>(elapsed) / ANIMATION_BLEND_TIME, 0.0f, 1.0f);
    }
    return plan;
}

void UpdatePersonageAnimation(const std::string& scene, TPersRenderAnimationData& data, int32_t now, int32_t playMode)
{
    // Instance 0 is a body like any other.
    if (data.Instance < 0)
        return;
    T3D_Scene* found = PersonageScene(scene);
    T3D_SceneMesh* body = PersonageInstance(found, data.Instance);
    if (body == nullptr)
        return;
    // Planned before the slots because each slot plan reads Blend and PreviousMode from it.
    const TPosePlan bodyPlan = PlanBodyPose(data, now, playMode);
    if (HasAnimIndex(data.Anims, data.Anims.Current) && IsPoseable(body))
        PoseInstance(*body, bodyPlan);
    for (int32_t s = 0; s < WeaponSlotCount; s++) {
        const TWeaponData& slot = WeaponSlot(data, s);
        // An empty slot or vanished instance becomes null here, which IsPoseable turns down.
        T3D_SceneMesh* instance = slot.Instance >= 0 ? PersonageInstance(found, slot.Instance) : nullptr;
        if (!IsPoseable(instance))
            continue;
        // The quiver and the shield stay still while the body fades.
        const bool mayBlend = s != wsBack && s != wsShield;
        PoseInstance(*instance, PlanSlotPose(slot, bodyPlan, now, playMode, mayBlend));
    }
}

float ModelScaleFactor(int32_t scale)
{
    // Scales are percentages: 150 gives 1.5. Zero and negative values count as not set and give
    // 1.0, so a model cannot shrink to nothing or turn inside out.
    return scale < 1 || scale == 100 ? 1.0f : static_cast<float>(scale) / 100.0f;
}

void PlacePersonage(const std::string& scene, TPersRenderAnimationData& data, float x, float y, float z, float angle,
                    float scale)
{
    if (data.Instance < 0)
        return;
    T3D_Scene* found = PersonageScene(scene);
    auto place = [&](int32_t instance, float factor) {
        T3D_SceneMesh* mesh = PersonageInstance(found, instance);
        if (mesh == nullptr)
            return;
        // The matrix is built afresh on each call; without the reset, scale, turn and position
        // would add up from call to call.
        mesh->ResetMatrix();
        mesh->Scale(factor * scale);
        mesh->Rotate(1, angle);
        mesh->Translate(x, y, z);
    };
    // A unit type outside the table is drawn at 100 percent.
    const int32_t typeScale = UnitTypes.InRange(data.UnitType) ? UnitTypes[data.UnitType].ModelSettings.Scale : 100;
    place(data.Instance, ModelScaleFactor(typeScale));
    // Head and horse use the scale of their own item, not that of the unit type. With scale 0.5, a
    // type at 120 and a horse at 80, the body gets 0.6 and the horse 0.4. Pieces on bones are not
    // placed here, as they are children of the body.
    for (const TWeaponData* slot : {&data.Head, &data.Horse})
        if (slot->Instance >= 0)
            place(slot->Instance, ModelScaleFactor(IsItemNumber(slot->Item) ? ItemTable[slot->Item].Model.Scale : 100));
}

void ResizeMapArmyRenders(int32_t length)
{
    const size_t n = static_cast<size_t>(std::max(length, 0));
    // Records about to be cut off are reset first; going from 5 to 3 resets 3 and 4, while 0 to 2
    // keep their state. When the list grows this loop does not run. A negative length counts as 0
    // and empties the list.
    for (size_t i = n; i < ArmyRenders.size(); i++) {
        TMapArmyGameRender& record = ArmyRenders[i];
        record.AnimationName.clear();
        record.Label.reset();
        ResetPersonageRender(record.Render);
    }
    ArmyRenders.resize(n);
}
