// The story event screen's state (its flow, its texts and its window): one
// record that Duskmarch_Event_Flow.cpp owns. Only the map group's files (and
// tests) include this header; the other groups use the event screen's
// functions (Duskmarch_Event.h).
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screens/map/events/Duskmarch_Event.h"
#include "screens/map/events/Duskmarch_EventText_Private.h"

class TGUI_GraphicWindow;

struct TEventState {
    // The event being handled, 0 none; -e: follow-up e was chosen from a
    // choice list, its outcome and follow-ups still to be chosen.
    int32_t CurrentStoryEvent = 0;
    uint8_t EncounterPending = 0; // a result added an encounter of the player's army
    uint8_t ContinueStage = 0;    // the answered event continues with its stage text
    int32_t Stage = 0;            // the stage (answer) chosen
    int32_t LastAnsweredEvent = 0;
    tEventCollect Collect;

    int32_t CurrentPage = -1; // page shown, -1 the page-less layout
    int32_t AnswerMode = AnswerContinue;
    uint8_t WindowShown = 0;
    uint8_t ImageShown = 0;
    std::u16string ImageName;                // the picture of the page, lower-cased
    std::u16string PageText;                 // the page's text, filtered, picture tag removed
    std::vector<std::u16string> Choices;     // follow-ups last to first, then the answers
    TIntArray ChoiceFollowUps;               // the follow-ups the choice list offers
    int32_t ChoiceSelection = -1;            // selected choice, -1 none

    std::vector<TDialoguePage> DialoguePages;
    std::vector<TEventSpeaker> Speakers;
    // The army whose talk the building screen's Encounters tab started, 0
    // none; a "leader" page speaks for it when no army met the player's this
    // frame.
    int32_t PartnerArmy = 0;

    TGUI_GraphicWindow* Window = nullptr;
    bool HotkeyHeld = false;
};
extern TEventState EventState;
