// EventState.Window: the story event dialogue over the blurred map. It lays out
// the page the flow chose (speaker header, text, emphasised passages, the
// choice list), offers Next or Yes/No, and shows what an answer gave and
// took in the results panel. The flow between events is Duskmarch_Event.
//
// Threads: EventScreen_Create runs on the start-up loader thread; the rest
// on the main thread.
#pragma once

#include <cstdint>
#include <string>

class TGUI_GraphicWindow;
class TGUI_Object;
class TGUI_Window;
enum class TSpeakerSide : uint8_t; // Duskmarch_EventText.h

// The window and its hot-key flag are the event screen's state (TEventState,
// Duskmarch_EventState.h).

// Builds the window from "Event.ini", binds its buttons and lists, and
// hands the flow its window hooks.
void EventScreen_Create();
void EventResultsPanel_Create();
// Frees what EventScreen_Create made beside the description (the window's
// destruction, tests).
void EventScreen_Free();
void EventScreen_WindowHandler(int32_t state, TGUI_Window* window);
// The flow's window entries (EventWindowHooks): the open and close requests
// of the window, and the chosen page laid out in the lists and the window's
// variables.
void OpenEventWindowRequest();
void CloseEventWindowRequest();
void LayoutEventPage();
// Sets the results panel's area, captions and figure labels for the
// answer's results (EventState.Collect), before the window draws.
void EventResultsPanel_Arrange();
// Draws the results panel's entries for this frame (after the window, over
// its area) and shows their figures.
void EventResultsPanel_Fill();

// The speaker's header of a page: hero types 1..6 speak with the hero's
// name, else the page's own name, else the unit type's name without its
// comment.
std::u16string EventSpeakerHeader(int32_t unitType, const std::u16string& pageName);

// ---------------------------------------------------------------------------
// The window's 3D side: the "ARENA" scene with the blurred map behind the
// speakers' models (the list EventState.Speakers, their models the arena's
// first personage list).

// The map into its backdrop target (renderMap) and that through the "2D"
// scene's "BLUR" pass, whose target then holds the blurred map; the scene's
// other passes are left as they are.
void RenderBlurredMapBackdrop(bool renderMap);
// Empties the arena, loads the event arena's light and look, adds the
// backdrop and the interface quads and loads the speakers; false without
// an arena.
bool OpenEventArena();
// A screen-sized quad showing the "BLUR" target, drawn in that sort order.
void AddEventBackdropQuad(int32_t priority);
// One hidden model per speaker, talking.
void LoadEventSpeakers();
// The speaker of that unit type stands on its side (1 left, 2 right); every
// other one is hidden. Unit type 0 hides all.
void ShowEventSpeaker(int32_t unitType, TSpeakerSide side);
void FreeEventSpeakers();
