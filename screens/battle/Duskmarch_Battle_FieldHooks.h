// The field's side of the HUD: installs how the HUD's markers reach the
// field's instances and how its bars find their place on the screen.
#pragma once

void InstallBattleFieldHooks();
