// The Encounters tab in the building window: one row per story event due in
// the building, then one per army standing there with a due talk; each row
// shows a portrait, a title, its preamble and a talk button that starts the
// row's event in the story-event screen. The rules the rows follow are in
// Duskmarch_Building_Encounters.h; this unit binds them to the window.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class TGUI_Object;
class TGUI_Button;
class TGUI_Label;
class TGUI_StringList;

struct TEncounterEntry {
    int32_t Offset = 0;
    int32_t Event = 0;
    TGUI_Button* Button = nullptr;
    TGUI_Label* Label = nullptr;
    TGUI_StringList* Preamble = nullptr;
    int32_t Portrait = -1; // the row's own sprite; its texture is switched
    int32_t Title = -1;
    int32_t Army = 0;
    uint8_t Shown = 0;
    uint8_t HasPortrait = 0;
    int32_t PortraitX = 0; // the portrait inside the row
    int32_t PortraitY = 0;
};

// The rows sit in TBuildingState (Duskmarch_BuildingState.h).

void FillBuildingEncounterList();
void FillEventEncounter(int32_t i);
void FillArmyEncounter(int32_t i);
void LayoutEncounterList(TGUI_Object* sender);
void DrawEncounterList();
void TalkButtonClick(TGUI_Object* button);

// The window's steps: the shared pictures and the bar at creation; every
// row hidden when a tab is shown; everything freed with the window.
void CreateEncounterRows();
void HideEncounterRows();
void FreeEncounterRows();
