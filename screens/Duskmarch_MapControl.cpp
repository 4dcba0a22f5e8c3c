#include "screens/Duskmarch_MapControl.h"

TMapControl MapControl;

std::vector<TInterfaceEntry> InterfaceEntries(const TMapControl& control)
{
    return {SCREEN_INTERFACE_ENTRY(control, GetCameraPose),   SCREEN_INTERFACE_ENTRY(control, SetCameraPose),
            SCREEN_INTERFACE_ENTRY(control, RenderMap),       SCREEN_INTERFACE_ENTRY(control, HideRoute),
            SCREEN_INTERFACE_ENTRY(control, SetInput),        SCREEN_INTERFACE_ENTRY(control, ReleaseHotkey),
            SCREEN_INTERFACE_ENTRY(control, ClearMarch),      SCREEN_INTERFACE_ENTRY(control, ResumeClock),
            SCREEN_INTERFACE_ENTRY(control, StopPlayerArmy),  SCREEN_INTERFACE_ENTRY(control, ResetCameraMotion),
            SCREEN_INTERFACE_ENTRY(control, RequestPick),     SCREEN_INTERFACE_ENTRY(control, RefreshScene),
            SCREEN_INTERFACE_ENTRY(control, PlaceResourcePanel), SCREEN_INTERFACE_ENTRY(control, ScreenPointOf),
            SCREEN_INTERFACE_ENTRY(control, InputStateLine),  SCREEN_INTERFACE_ENTRY(control, SetFrozen)};
}
