// The journal's state: one record that Duskmarch_Journal.cpp owns. Only the
// map group's files (and tests) include this header.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screens/map/journal/Duskmarch_Journal.h"

class TGUI_GraphicWindow;

struct TJournalState {
    // Indexed by story event 1..StoryEventCount; entry 0 stays empty.
    std::vector<TEventStructure> QuestEntries;
    // The journal button's marker shows while they differ.
    int32_t NewQuestCounter = 0;
    int32_t SeenQuestCounter = 0;
    TQuestList QuestList;
    int32_t QuestFilter = QuestFilterMain;
    // The window.
    TGUI_GraphicWindow* Window = nullptr;
    bool HotkeyHeld = false;
    std::u16string GettingQuestText = u"%%";
    // The pixels the quest list is scrolled by: the scroll bar "sb_Bar" and
    // the wheel over the list move it, within what the rows stand below the
    // area.
    int32_t Scroll = 0;
};
extern TJournalState JournalState;
