// The journal window's side: opening over the map, closing, the frame. The
// window's widgets are not built yet; until they are, opening brings the
// entries and rows up to date (which clears the new-quest marker) and says
// so in the log.
#include <cstdio>

#include "screens/Duskmarch_PlayServices.h"
#include "screens/map/Duskmarch_Journal.h"
#include "screens/map/Duskmarch_MiniMap.h"

TGUI_GraphicWindow* Journal_Window = nullptr;
bool JournalHotkeyHeld = false;
std::u16string GettingQuestText = u"%%";

void JournalScreen_Create() {}

void JournalScreen_Open(TGUI_Object*)
{
    JournalHotkeyHeld = false;
    RebuildQuestEntries();
    NewQuestCounter = 0;
    RebuildJournal();
    if (Journal_Window == nullptr)
        std::fprintf(stderr, "Journal: %zu quest rows; the journal window is not built yet\n", QuestList.Rows.size());
}

void JournalScreen_Close(TGUI_Object*)
{
    MapFrozen = 0;
}

void JournalScreen_WindowHandler(int32_t, TGUI_Window*) {}
