#include "screens/battle/Duskmarch_BattleWiring.h"

#include "screens/battle/Duskmarch_BattleHooks.h"
#include "screens/battle/Duskmarch_BattleLoading.h"
#include "screens/battle/Duskmarch_BattleMenu_Private.h"
#include "screens/battle/Duskmarch_Battle_Input.h"
#include "screens/battle/Duskmarch_Battle_Log.h"
#include "screens/battle/Duskmarch_Battle_Turn.h"
#include "screens/battle/field/Duskmarch_Battle_Effects.h"
#include "screens/battle/field/Duskmarch_Battle_FieldHooks_Private.h"
#include "screens/battle/field/Duskmarch_Battle_PlaybackShow.h"
#include "screens/battle/hud/Duskmarch_Battle_Hud.h"
#include "screens/battle/hud/Duskmarch_Battle_HudWindow_Private.h"
#include "screens/battle/hud/Duskmarch_Victory_Private.h"
#include "screens/map/Duskmarch_MapHooks.h"
#include "screens/map/Duskmarch_Map_BattleEnd.h"

namespace {

void OpenBattleMenu()
{
    BattleMenuScreen_Open(nullptr);
}

} // namespace

void InstallBattleHudHooks()
{
    BattleScreenHooks.CreateHud = CreateBattleHud;
    BattleScreenHooks.OpenHud = OpenBattleHud;
    BattleScreenHooks.HudFrame = BattleHudFrame;
    BattleScreenHooks.DrawHud = DrawBattleHud;
    BattleInputHooks.PickReader = ReadArenaPicks;
}

void InstallBattleLogTexts()
{
    BattleLogTexts.Hint = LogHint;
    BattleLogTexts.PersonageName = LogPersonageName;
    BattleLogTexts.WeaponName = LogWeaponName;
    BattleLogTexts.SpellName = LogSpellName;
    BattleLogTexts.BonusName = LogBonusName;
}

void InstallBattleWindowWiring()
{
    // The outcome of a shown battle goes to the world through the map's steps.
    BattleTurnHooks.EndBattleWorld = MapBattleEndWorldSteps;
    InstallBattleShow();
    InstallBattleFieldHooks();
}

void InstallBattleShow()
{
    BattleTurnHooks.PlayComplexAction = ShowComplexAction;
    BattleTurnHooks.AnimationLength = ShowAnimationLength;
    BattleTurnHooks.AnimationContext = ShowAnimationContext;
    TEffectsScene& scene = EffectsManager.Scene;
    scene.PlayAnimation = ShowPlayAnimation;
    scene.Attach = ShowAttach;
    scene.Detach = ShowDetach;
    scene.DetachHardPoint = ShowDetachHardPoint;
    scene.AttachEquipment = ShowAttachEquipment;
    scene.SetWeaponPrefix = ShowSetWeaponPrefix;
    scene.SetVisible = ShowSetVisible;
    scene.PlaySound = ShowPlaySound;
    scene.AnimateMesh = ShowAnimateMesh;
    scene.PersonagePosition = ShowPersonagePosition;
    scene.DrawSprite = ShowDrawSprite;
    scene.FreeActor = ShowFreeActor;
}

void InstallBattleFieldHooks()
{
    BattleHudHooks.ApplyMarker = ApplyFieldMarker;
    BattleHudHooks.ProjectArenaPoint = ProjectFieldPoint;
    BattleInputHooks.DirectionArrow = PlaceDirectionArrow;
}

void InstallBattleLoadingWiring()
{
    // The battle the player watches opens from the map through here.
    MapScreenHooks.BattleLoading_Open = BattleLoading_Open;
}

void InstallBattleMenuWiring()
{
    BattleScreenHooks.OpenMenu = OpenBattleMenu;
}

void UninstallBattleMenuWiring()
{
    UninstallInterfaceEntry(BattleScreenHooks, &TBattleScreenHooks::OpenMenu, OpenBattleMenu);
}

void InstallVictoryWiring()
{
    BattleScreenHooks.ShowResult = VictoryScreen_Open;
}

void UninstallVictoryWiring()
{
    UninstallInterfaceEntry(BattleScreenHooks, &TBattleScreenHooks::ShowResult, VictoryScreen_Open);
}
