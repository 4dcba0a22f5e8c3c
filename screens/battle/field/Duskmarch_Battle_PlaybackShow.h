// The show of the battle window: every element of a performed decision
// becomes effects-manager tasks on the arena (its personage's animation,
// the horse fall, summons and ghosts, the sounds of blows, steps, falls and
// voices, the spells' effect meshes and the floating texts over the heads),
// and a personage's death takes its model out of the field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battle/Battle.h"
#include "scenes/arena/Arena_Personages.h"
#include "screens/battle/field/Duskmarch_Battle_Effects.h"
#include "screens/battle/field/Duskmarch_Battle_Playback.h"

// The show as the turn driver's playback: one performed decision's tasks, the
// length of a personage's animation (1000 ms without a model or a clip) and
// the model's side of an animation's choice (the pike's stance, which
// switches the model's base set and gives the far flag, and the model's
// death animation). The turn driver calls them directly while the battle
// window shows (TBattleShow::Shown, screens/battle/Duskmarch_BattleScreenState.h).
void ShowComplexAction(const TComplexAction& complex, const std::vector<TPlannedElement>& plan);
int32_t ShowAnimationLength(int32_t side, int32_t slot, const std::string& animation);
void ShowAnimationContext(int32_t side, int32_t slot, TAnimationContext& context);

// The scene side of the effects manager's tasks (TEffectsScene) on the
// arena's models, meshes and sprites; WireBattleShow
// (screens/battle/Duskmarch_BattleWiring.cpp) installs them.
void ShowPlayAnimation(const TEffectActor& actor, const std::string& name, int32_t start, bool loop);
void ShowAttach(const TEffectActor& parent, const TEffectActor& child, const std::string& hardPoint);
void ShowDetach(const TEffectActor& actor);
void ShowDetachHardPoint(const TEffectActor& actor, const std::string& hardPoint);
void ShowAttachEquipment(const TEffectActor& actor);
void ShowSetWeaponPrefix(const TEffectActor& actor, const std::string& prefix);
void ShowSetVisible(const TEffectActor& actor, bool visible);
void ShowPlaySound(int32_t sfx, int32_t variant);
void ShowAnimateMesh(const TEffectActor& actor, int32_t time);
bool ShowPersonagePosition(const TEffectActor& actor, float position[3]);
void ShowDrawSprite(const TEffectActor& actor, int32_t x, int32_t y);
void ShowFreeActor(const TEffectActor& actor);

// The sound-effect entry of a blow: the first battle entry whose attacker
// set holds the weapon kind and whose receiver set holds the armour class;
// "ghost" entries only on a ghostly target, "shield" entries on a target
// with a shield and only there, only "distance" entries for a bow's shot.
// Entries marked for ghosts or shields need no armour class. -1 none.
int32_t FindAttackSound(int32_t weaponKind, int32_t armourClass, bool ghostTarget, bool shieldTarget,
                        bool distance);
// The armour class of a personage: 1 without an armour item, the item's
// armour value for clothes, 2 more for armour.
int32_t PersonageArmourClass(const TPersonage& personage);

// The sound queuers: play-sound tasks of the effects manager.
void QueueAttackSound(const TBattleAction& action, int32_t start);
void QueueFootstepSounds(const TComplexElement& element, int32_t start);
void QueueDeathSounds(const TBattleAction& action, int32_t start);
void QueueVoiceSound(const TBattleAction& action, int32_t start);
// The spell's effect meshes on the personage actor from t, and its sound.
void QueueSpellEffect(int32_t t, int32_t personageActor, int32_t spell);
// The changes of an element over its personage's head.
void QueueFloatingTexts(const TBattleAction& action, int32_t start, int32_t personageActor);
// A dead personage leaves the field: its model and equipment drop out of
// the arena's groups (group bits 10) and its markers are hidden.
void HideDeadPersonage(TPersRenderAnimationData& model, TPersFieldView& view);
