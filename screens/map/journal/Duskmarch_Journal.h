// Duskmarch_Journal: the player's quests. Every story event that fired at a
// stage with a journal flag is a quest: the stage gives its text, whether it
// is a main or another quest, its map markers, its parent quest and marks
// (completed, failed) on other quests. The journal window lists the quests
// in rows with four filters, expand and track boxes, and the mini-map
// (Duskmarch_MiniMap.h) beside them.
//
// Split: Duskmarch_Journal.cpp (entries and rows, no window),
// Duskmarch_JournalWindow.cpp (the window and its widgets).
//
// Threads: JournalScreen_Create runs on the start-up loader thread; the rest
// on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TGUI_GraphicWindow;
class TGUI_Object;
class TGUI_Window;

// ---------------------------------------------------------------------------
// Quest entries

enum TQuestMarkerKind : uint8_t { QuestMarkerNone = 0, QuestMarkerArmy = 1, QuestMarkerBuilding = 2, QuestMarkerPoint = 5 };
struct TQuestMarker {
    float X = 0;
    float Z = 0;
    uint8_t Kind = QuestMarkerNone;
};

// Marks other events' results set on a quest; both may be set.
inline constexpr uint8_t QuestCompleted = 1;
inline constexpr uint8_t QuestFailed = 2;
// Quest states.
inline constexpr uint8_t QuestNone = 0;
inline constexpr uint8_t QuestMain = 1;
inline constexpr uint8_t QuestOther = 2;
// Sub-kinds of the journal result (kind 8).
inline constexpr uint8_t JournalResultKind = 8;
inline constexpr uint8_t JournalCompletes = 0;
inline constexpr uint8_t JournalFails = 1;
inline constexpr uint8_t JournalMarker = 2;
inline constexpr uint8_t JournalParent = 3;

struct TEventStructure {
    int32_t Event = 0;
    std::u16string Title;
    std::u16string Text;
    int32_t Parent = 0;
    uint8_t Expanded = 0;
    uint8_t Tracked = 0;
    uint8_t State = QuestNone;
    int32_t Fired = 0;
    std::vector<TQuestMarker> Markers;
    uint8_t HasMarkers = 0;
    uint8_t Marks = 0;
    uint8_t HasSubQuests = 0;
};

// The journal's state is its record TJournalState (Duskmarch_JournalState.h,
// the map group's own).

// A marker of a quest the player has now, and whether its quest is
// tracked.
struct TOpenQuestMarker {
    TQuestMarker Marker;
    bool Tracked = false;
};
// The markers the journal would give the player's quests if opened now
// (the current stage of every fired event that has a journal flag there),
// read from the story tables: the entries take them only when the journal
// opens. A finished quest (completed or failed) gives none unless tracked.
std::vector<TOpenQuestMarker> OpenQuestMarkers();

void ResetQuestEntries();
// The entry of event after its results; news raises JournalState.NewQuestCounter.
void UpdateQuestEntry(int32_t event);
void UpdateAllQuestEntries();
// States, parents and markers of every fired event from the world model.
void RebuildQuestEntries();
void MarkParentQuests();
bool HasNewQuests();
// An interface sound of the journal (none for 0, a sound not loaded).
void PlayJournalSound(int32_t sound);

// ---------------------------------------------------------------------------
// Rows

enum TQuestFilter : int32_t { QuestFilterAll = 1, QuestFilterMain = 2, QuestFilterOther = 3, QuestFilterDone = 4 };
enum TQuestRowKind : uint8_t { RowSingle = 0, RowParent = 1, RowSub = 2, RowLastSub = 3 };

struct TQuestRow {
    int32_t Event = 0;
    uint8_t Visible = 1;
    int32_t Top = 0;
    int32_t Height = 0;
    uint8_t Kind = RowSingle;
    uint8_t QuestKind = QuestMain; // 1 main, 2 other
    uint8_t Marks = 0;
    bool Sub = false;             // listed under its parent
    std::u16string Title;         // cut to the frame
    std::u16string Text;          // four blanks + the filtered journal text
    std::u16string TimeText;      // "GettingQuest" with the time since received
    double ReceivedClock = 0;     // game minutes
    bool TrackShown = false;
    bool TrackTicked = false;
    bool Expanded = false;
    // The row's frame from its top: a top-level row's own height, an open
    // parent's with its sub-rows'; 0 for a sub-row or a hidden row.
    int32_t FrameHeight = 0;
};

struct TQuestList {
    int32_t LeftX = 0;
    int32_t Top = 0; // where the last layout stacked the rows from
    std::vector<TQuestRow> Rows;
};

// Whether a row shows under the filter: marks are the row's own, parentMarks
// its parent's (sub-rows only).
bool QuestRowVisible(int32_t filter, bool sub, uint8_t questKind, uint8_t marks, uint8_t parentMarks);
// The ink of a quest's row (RGBA, red in the high byte): red for a failed
// quest, green for a completed one, else black. Both colours are dark enough
// to read on the journal's paper as easily as running text wants.
inline constexpr uint32_t QuestFailedInk = 0x9E0000FFu;
inline constexpr uint32_t QuestCompletedInk = 0x005A00FFu;
uint32_t QuestRowColour(uint8_t marks);
// The journal's panel is 1500 wide; on a virtual screen narrower than 1600
// (1500 on a 5:4 screen) it gives up this much at either side, so that a
// margin of the screen shows beside it.
inline int32_t JournalInset(int32_t screenWidth)
{
    return screenWidth >= 1600 ? 0 : 50;
}
// The title cut character by character until measure says it fits width;
// "." when nothing fits.
std::u16string FitQuestTitle(const std::u16string& title, int32_t width,
                             const std::function<int32_t(const std::u16string&)>& measure);
// "GettingQuest" with "%%" replaced by the time since the clock (minutes).
std::u16string QuestReceivedText(const std::u16string& pattern, double sinceMinutes);

// How the rows are measured: the title cut to the list's width
// (FitQuestTitle) and the height of a row's wrapped text. Without the
// journal window (its fonts and list width) the rows are kept as data only:
// the title as given, no text height.
inline std::u16string QuestTitleAsGiven(const std::u16string& title)
{
    return title;
}
inline int32_t NoQuestTextHeight(const std::u16string&)
{
    return 0;
}
struct TQuestRowMeasure {
    std::u16string (*FitTitle)(const std::u16string& title) = QuestTitleAsGiven;
    int32_t (*TextHeight)(const std::u16string& text) = NoQuestTextHeight;
};
// The journal window's measure once the window is built, else the data-only
// one.
TQuestRowMeasure JournalRowMeasure();

// The rows of every quest anew, filtered, measured by measure;
// JournalState.SeenQuestCounter catches up.
void RebuildJournal(const TQuestRowMeasure& measure = JournalRowMeasure());
void AddQuestRow(TQuestList& list, int32_t event, const TQuestRowMeasure& measure);
// Visibility of every row under QuestFilter, row kinds and track boxes.
void ApplyQuestFilter();
// Rows stacked from the list top; a hidden row goes to -700. Frames follow
// the rows.
void LayoutQuestRows(int32_t listTop);
// The filter chosen and the rows rebuilt for it.
void SetQuestFilter(int32_t filter, const TQuestRowMeasure& measure = JournalRowMeasure());
// Opening or closing a row (its sound), the sub-rows' track boxes, the
// frame resized and the list laid out again.
void SetQuestExpanded(int32_t row, bool expanded);
void SetQuestTracked(int32_t row, bool tracked);

// The boxes of a row: the track box at the list's left edge, the expand box
// at its right edge and the expand click area across the title line; a
// sub-row is indented. Screen pixels for a row whose top is at top.
struct TQuestBoxRect {
    int32_t X = 0, Y = 0, Width = 0, Height = 0;
    bool Contains(int32_t x, int32_t y) const { return x >= X && x < X + Width && y >= Y && y < Y + Height; }
};
struct TQuestRowBoxes {
    TQuestBoxRect Track, Expand, ExpandArea;
};
struct TQuestListGeometry {
    int32_t ListX = 0, ListY = 0, ListWidth = 760, ListHeight = 820;
    int32_t TitleHeight = 30, BoxSize = 28, BoxMargin = 13, SubIndent = 30;
    int32_t ExpandAreaWidth = 440, ExpandAreaHeight = 35;
};
TQuestRowBoxes QuestRowBoxes(const TQuestListGeometry& g, int32_t top, bool sub);
enum TQuestBoxHit : int32_t { QuestBoxNone = 0, QuestBoxTrack = 1, QuestBoxExpand = 2 };
// What a click at (x, y) with the list scrolled by scroll pixels hits, after
// LayoutQuestRows: a shown track box, or an expand box or area; only inside
// the list area. The row goes to row (-1 for nothing).
int32_t QuestBoxAt(const TQuestListGeometry& g, int32_t scroll, int32_t x, int32_t y, int32_t& row);
// The click: toggles the box it hits. Returns what it hit.
int32_t ClickQuestBox(const TQuestListGeometry& g, int32_t scroll, int32_t x, int32_t y);

// ---------------------------------------------------------------------------
// The window

// The journal's window (nullptr before it is built).
TGUI_GraphicWindow* JournalWindow();
void JournalScreen_Create();
// The open's work before the window's open request; false without a window.
bool JournalScreen_PrepareOpen();
void JournalScreen_Open(TGUI_Object* object = nullptr);
void JournalScreen_Close(TGUI_Object* object = nullptr);
void JournalScreen_WindowHandler(int32_t state, TGUI_Window* window);
