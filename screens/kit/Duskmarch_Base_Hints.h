// Hints: small framed boxes of text lines with optional icons, drawn next to
// the mouse (tooltips) or next to a control (the map's stacked notices).
// They are not windows: each is a record that decides every frame whether it
// is armed, waiting, shown or closing and draws itself into the current
// window's 2D list while shown. Element 0 of HintList, MainHint, is the one
// tooltip every hover handler fills; the elements from 1 on are notices.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "screens/Duskmarch_ScreenInterfaces.h"

class TGUI_Object;
class TGUI_Window;
class TGUI_StringList;
class TGUI_Label;

// Close conditions.
inline constexpr uint16_t HintCloseOverOwner = 0x2;
inline constexpr uint16_t HintCloseAwayFromOwner = 0x4;
inline constexpr uint16_t HintCloseAfterLife = 0x80;
// Open conditions.
inline constexpr uint16_t HintOpenRestingOnOwner = 0x1;
inline constexpr uint16_t HintOpenOverOwner = 0x2;
inline constexpr uint16_t HintOpenAwayFromOwner = 0x4;
inline constexpr uint16_t HintOpenAfterDelay = 0x80;
inline constexpr uint16_t HintOpenAtOnce = 0x200;

enum THintState : uint8_t {
    HintEmpty = 0,
    HintArmed = 1,
    HintShown = 2,
    HintClosing = 3,
    HintWaiting = 4,
};

enum THintStyle : uint8_t {
    HintNoFrame = 0,
    HintSmallFrame = 1, // with an arrow to the anchor
    HintTextFrame = 2,
};

struct THintLine {
    int32_t Icon = 0;
    uint8_t Stretch = 0; // the icon spans the whole width: a divider
    int32_t RightIcon = 0;
    TGUI_StringList* List = nullptr; // from the hint's own pool
    TGUI_Label* Label = nullptr;     // from the hint's own pool
    int32_t Y = 0;
    int32_t Height = 0; // measured by Layout
};

// The frame pictures of one style, made once per hint and reused by every
// layout (sides top, right, bottom, left; corners top-left, top-right,
// bottom-right, bottom-left; the arrow).
struct THintFrame {
    bool Made = false;
    int32_t Sides[4] = {-1, -1, -1, -1};
    int32_t Corners[4] = {-1, -1, -1, -1};
    // Straight arrows pointing up, down, left, right; diagonal ones pointing
    // to the top left, bottom left, top right, bottom right.
    int32_t Arrows[4] = {-1, -1, -1, -1};
    int32_t DiagonalArrows[4] = {-1, -1, -1, -1};
};

class THint {
public:
    void Create(int32_t index);
    void Attach(uint16_t closeConditions, uint16_t openConditions, TGUI_Object* owner, bool detach, int32_t parent);
    void Clear(uint8_t style, uint8_t placement);
    void NewLine();
    void SetLineValue(int32_t icon);
    TGUI_StringList* GetLineList();
    TGUI_Label* GetLineLabel();
    void AddText(const std::u16string& text, int32_t font);
    void Layout(int32_t width = 0);
    void Pin();
    // The divider line's picture (made once per hint, stretched per layout).
    int32_t DividerSprite();
    void Close();
    void Update();
    void Reset();
    // The lines' text objects and frame sprites back to the renderer.
    void Free();

    // Where the box stands this frame (after Update placed it).
    int32_t Index = 0;
    uint16_t CloseConditions = 0;
    uint16_t OpenConditions = 0;
    uint8_t Placement = 0;
    uint8_t Style = 0;
    int32_t LastChange = 0;
    uint8_t State = HintEmpty;
    int32_t Timer = 0;
    TGUI_Object* Owner = nullptr;
    // A notice's window: the one its anchor belongs to. It is said on that
    // screen only, not over another window that covers it.
    const TGUI_Window* Screen = nullptr;
    bool Detach = false;
    int32_t Parent = -1; // the notice above it, -1 none
    int32_t MouseX = -1;
    int32_t MouseY = -1;
    int32_t Delay = 0;
    int32_t Wait = 0;
    int32_t CloseTime = 0;
    int32_t Life = 3000;
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Background = -1;
    int32_t Divider = -1;
    std::vector<THintLine> Lines;
    THintFrame Frames[3];

private:
    THintLine* LastLine() { return Lines.empty() ? nullptr : &Lines.back(); }
    void Touch();
    void PrepareFrame(int32_t width, int32_t height);
    void Draw(int32_t scene);
    void DrawFrame(int32_t scene, int32_t anchorX, int32_t anchorY);
    void DrawLines(int32_t scene);
    void ReleaseLines();

    // Text objects are reused from clear to clear: the toolkit's controls
    // keep their text sprites for their whole life.
    std::vector<std::unique_ptr<TGUI_StringList>> ListPool;
    std::vector<std::unique_ptr<TGUI_Label>> LabelPool;
    size_t ListsUsed = 0;
    size_t LabelsUsed = 0;
};

struct THintRect {
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Width = 0;
    int32_t Height = 0;
};
// The room between a tooltip's box and its owner: the frame's rim (about
// 10 pixels outside the box) and a little air.
inline constexpr int32_t TooltipGap = 14;
inline constexpr int32_t TooltipRim = 10;
// Where a tooltip's box of width x height stands in a space of spaceWidth x
// spaceHeight: right of and below the cursor's picture, on its other side
// where the box would leave the space (centred: centred on the cursor's
// right edge). With an owner (the object it describes) the box is then set
// beside the owner, never over it: above an owner in the space's lower
// half, below one in its upper half, else at its side, the first of these
// that lies on the space and whose box and rim cover none of the
// neighbours (the other controls on the screen); else above or below it
// past the neighbours in the way; else the first that lies on the space.
// It stays by the cursor when nothing fits or the owner covers half the
// space or more (a surface such as the map, where the hint describes what
// the cursor points at).
THintRect PlaceTooltip(int32_t width, int32_t height, const THintRect& cursor, const THintRect* owner,
                       int32_t spaceWidth, int32_t spaceHeight, bool centred,
                       const std::vector<THintRect>& neighbours = {});
// The controls of a window a tooltip keeps clear of: its shown buttons,
// check boxes, item cells and captions with text (where the caption's
// letters are), but the owner, what overlaps the owner and what covers half
// the space.
std::vector<THintRect> TooltipNeighbours(const TGUI_Window* window, const TGUI_Object* owner, int32_t spaceWidth,
                                         int32_t spaceHeight);

// Where the small frame's box of width x height stands from the anchor (the
// cursor's corner) for an arrow placement (2 up, 3 down, 5 and 10 left, 8
// right; diagonal 4 top left, 6 bottom left, 7 top right, 9 bottom right),
// with the arrow as turned for it arrowWidth x arrowHeight; no offset for
// any other placement.
struct THintOffset {
    int32_t X = 0;
    int32_t Y = 0;
    bool operator==(const THintOffset&) const = default;
};
THintOffset SmallFrameOffset(uint8_t placement, int32_t arrowWidth, int32_t arrowHeight, int32_t width, int32_t height);

// No hint exists yet (CreateHintList makes them).
bool HintListEmpty();
inline constexpr int32_t HintListStartCount = 12;
inline constexpr uint32_t HintTextColour = 0xC8FFFF78u; // alpha 200, pale yellow
// The hints' black ground is laid this opaque over what is under them.
inline constexpr int32_t HintBackgroundAlpha = 220;
inline constexpr int32_t NoticeLife = 5000;
inline constexpr int32_t NoticeSpacing = 60;

THint& MainHint();
// Every text the hint's lines show, each followed by a blank.
std::u16string HintWords(const THint& hint);
// The start-up loader's step: 12 hints created with their indices, and the
// GUI's object destruction tied to the hints' owners.
void CreateHintList();
// The unit's end: every hint freed, the list emptied.
void FreeHintList();
// Forgets the object in every hint that names it as owner.
void DetachHintOwner(TGUI_Object* object);

void AddNotice(const std::u16string& text, TGUI_Object* anchor, uint8_t placement);
// outcome -1 captured (with its sound), 0 defended; others nothing.
void ShowBuildingNotice(const std::u16string& first, const std::u16string& second, int32_t outcome,
                        TGUI_Object* anchor);
// A save that could not be written, said at the anchor ("SaveFailed"): the
// writer leaves the earlier saves whole, but only the screen tells the player.
void ShowSaveFailedNotice(TGUI_Object* anchor);
