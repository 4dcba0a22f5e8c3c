#include "screens/battle/Duskmarch_BattleWiring.h"

#include "screens/battle/Duskmarch_BattleLoading.h"
#include "screens/battle/Duskmarch_Battle_Input.h"
#include "screens/battle/Duskmarch_Battle_Log.h"
#include "screens/battle/Duskmarch_Battle_Turn.h"
#include "screens/battle/field/Duskmarch_Battle_Effects.h"
#include "screens/battle/field/Duskmarch_Battle_FieldHooks_Private.h"
#include "screens/battle/field/Duskmarch_Battle_PlaybackShow.h"
#include "screens/battle/hud/Duskmarch_Battle_Hud.h"
#include "screens/battle/hud/Duskmarch_Battle_HudWindow_Private.h"
#include "screens/map/Duskmarch_MapHooks.h"
#include "screens/map/Duskmarch_Map_BattleEnd.h"

void WireBattleLog(TWireWay way)
{
    // The texts the HUD's battle log writes its lines with.
    Wire(way, BattleLogTexts, &TLogTexts::Hint, LogHint);
    Wire(way, BattleLogTexts, &TLogTexts::PersonageName, LogPersonageName);
    Wire(way, BattleLogTexts, &TLogTexts::WeaponName, LogWeaponName);
    Wire(way, BattleLogTexts, &TLogTexts::SpellName, LogSpellName);
    Wire(way, BattleLogTexts, &TLogTexts::BonusName, LogBonusName);
}

void WireBattleWorld(TWireWay way)
{
    // The outcome of a shown battle goes to the world through the map's steps.
    Wire(way, BattleTurnHooks, &TBattleTurnHooks::EndBattleWorld, MapBattleEndWorldSteps);
}

void WireBattleShow(TWireWay way)
{
    // What the show's tasks do to the arena's models, meshes and sprites and
    // to the sound; the turn driver calls the show itself directly.
    TEffectsScene& scene = EffectsManager.Scene;
    Wire(way, scene, &TEffectsScene::PlayAnimation, ShowPlayAnimation);
    Wire(way, scene, &TEffectsScene::Attach, ShowAttach);
    Wire(way, scene, &TEffectsScene::Detach, ShowDetach);
    Wire(way, scene, &TEffectsScene::DetachHardPoint, ShowDetachHardPoint);
    Wire(way, scene, &TEffectsScene::AttachEquipment, ShowAttachEquipment);
    Wire(way, scene, &TEffectsScene::SetWeaponPrefix, ShowSetWeaponPrefix);
    Wire(way, scene, &TEffectsScene::SetVisible, ShowSetVisible);
    Wire(way, scene, &TEffectsScene::PlaySound, ShowPlaySound);
    Wire(way, scene, &TEffectsScene::AnimateMesh, ShowAnimateMesh);
    Wire(way, scene, &TEffectsScene::PersonagePosition, ShowPersonagePosition);
    Wire(way, scene, &TEffectsScene::DrawSprite, ShowDrawSprite);
    Wire(way, scene, &TEffectsScene::FreeActor, ShowFreeActor);
}

void WireBattleLoading(TWireWay way)
{
    // The battle the player watches opens from the map through here.
    Wire(way, MapScreenHooks, &TMapScreenHooks::BattleLoading_Open, BattleLoading_Open);
}
