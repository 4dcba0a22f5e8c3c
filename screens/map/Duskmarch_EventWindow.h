// Event_Window: the story event dialogue over the blurred map. It lays out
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

extern TGUI_GraphicWindow* Event_Window;
extern bool EventHotkeyHeld;

// Builds the window from "Event.ini", binds its buttons and lists, and
// hands the flow its window hooks.
void EventScreen_Create();
void EventResultsPanel_Create();
// Frees what EventScreen_Create made beside the description (the window's
// destruction, tests).
void EventScreen_Free();
void EventScreen_WindowHandler(int32_t state, TGUI_Window* window);
// Draws the results panel's entries for this frame.
void EventResultsPanel_Fill();

// The speaker's header of a page: hero types 1..6 speak with the hero's
// name, else the page's own name, else the unit type's name without its
// comment.
std::u16string EventSpeakerHeader(int32_t unitType, const std::u16string& pageName);
