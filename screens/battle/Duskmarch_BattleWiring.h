// Where the battle screens are joined to each other and to the screens
// around them: every entry of an interface record that the battle group
// fills is assigned here, one function per moment it happens.
//
// Threads: main thread, except where a screen's create procedure runs on the
// start-up loader thread (it then installs from there, before the check).
#pragma once

// At start-up, before the battle window is built: the HUD's parts of the
// battle window's hooks (CreateHud, OpenHud, HudFrame, DrawHud) and the
// input's pick reader.
void InstallBattleHudHooks();

// When the HUD is made in the battle window: the battle log's texts.
void InstallBattleLogTexts();

// When the battle window is built: the world steps that take a shown
// battle's outcome, the show (InstallBattleShow) and the field's side of the
// HUD (InstallBattleFieldHooks).
void InstallBattleWindowWiring();
// The show as the turn driver's playback and the effects manager's scene.
void InstallBattleShow();
// The field's markers and screen points for the HUD, the approach arrow for
// the input.
void InstallBattleFieldHooks();

// When the battle loading window is built: the map opens a battle through it.
void InstallBattleLoadingWiring();

// The battle menu while its window lives: Esc and the menu button open it.
void InstallBattleMenuWiring();
void UninstallBattleMenuWiring();

// The victory window while it lives: it shows a battle's result.
void InstallVictoryWiring();
void UninstallVictoryWiring();
