/*
 * Builds, times, places and draws the tooltips and notices held in KitState.HintList, where entry
 * 0 is the main hint and later entries carry numbered notices. A caller attaches a hint to an
 * owner, clears it, adds lines and lays it out; adding content arms the hint, and Update then
 * moves it through waiting, shown and closing before resetting it. While a hint is shown, Update
 * also draws it: the box is placed by the owner or the cursor, then the frame fixes the final X
 * and Y, then the lines are drawn from there. Lists and labels come from pools owned by the hint,
 * so lines hold plain pointers that must not outlive those pools. Layout has to follow the last
 * change of content, because drawing uses the sizes it stored.
 */
#include "screens/kit/Duskmarch_Base_Hints.h"

#include <algorithm>

#include "model/Support.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Sprites.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_HintTexts.h"
#include "screens/kit/Duskmarch_Base_Sound.h"
#include "screens/kit/Duskmarch_KitState.h"
#include "screens/kit/Duskmarch_SharedTables.h"
#include "screens/kit/panels/Duskmarch_ObjectTags.h"

bool HintListEmpty()
{
    return KitState.HintList.empty();
}

namespace {

// A missing renderer or a negative index gives null, so the helpers below that change a sprite do
// nothing when a picture was not loaded.
T3D_Sprite* SpriteOf(int32_t index)
{
    return MainRender != nullptr && index >= 0 ? MainRender->Sprite_Get(index) : nullptr;
}

int32_t FramePicture(const std::string& name)
{
    return MainRender != nullptr ? LoadSprite(InterfaceFolder + "Common\\" + name + ".DDS", 1) : -1;
}

// Sizes are raised to at least 1, as the frame's sides are computed by subtraction: a text frame
// around a box 40 wide asks for 40 - 43 = -3 and gets 1.
void Resize(int32_t sprite, int32_t width, int32_t height)
{
    if (T3D_Sprite* s = SpriteOf(sprite))
        s->SetSize(0, static_cast<float>(std::max(width, 1)), static_cast<float>(std::max(height, 1)));
}

void Turn(int32_t sprite, bool direction)
{
    if (T3D_Sprite* s = SpriteOf(sprite))
        s->Rotate90(direction);
}

void Mirror(int32_t sprite, bool horizontal, bool vertical)
{
    if (T3D_Sprite* s = SpriteOf(sprite))
        s->Flip(horizontal, vertical);
}

void Put(int32_t scene, int32_t sprite, int32_t x, int32_t y, int32_t alpha = -1)
{
    if (MainRender != nullptr && sprite >= 0)
        MainRender->Sprite_Draw(scene, sprite, x, y, alpha);
}

int32_t Now()
{
    return GetFrameTime(false);
}

// The object under the mouse in the processor's current window.
TGUI_Object* HoveredObject()
{
    const TGUI_Processor* processor = GUI_Input.Processor;
    const TGUI_Window* window = processor != nullptr ? processor->ActiveWindow : nullptr;
    return window != nullptr ? window->GetObject(window->Hovered) : nullptr;
}

void HideList(TGUI_StringList& list)
{
    list.Clear();
    list.Y = -500;
    list.Visible = 0;
}

// Installed by CreateHintList as the GUI's destruction hook, so that no hint keeps a pointer to a
// control that is gone.
void ObjectDestroyed(TGUI_Object* object)
{
    DetachHintOwner(object);
}

} // namespace

// Index is the hint's own position in KitState.HintList and must stay so, because Update resets
// the hint through it. The background is loaded just once: a hint created again keeps the picture
// it has.
void THint::Create(int32_t index)
{
    Reset();
    Index = index;
    if (Background < 0)
        Background = FramePicture("Black");
}

// Sets what opens and closes the hint but leaves its lines and state alone. Update ignores a hint
// with either condition mask at 0, and a finished hint is reset to 0 in both, so it must be
// attached again before it can show once more. Screen starts as null, which lets the hint draw on
// whichever window is active.
void THint::Attach(uint16_t closeConditions, uint16_t openConditions, TGUI_Object* owner, bool detach, int32_t parent)
{
    CloseConditions = closeConditions;
    OpenConditions = openConditions;
    Owner = owner;
    Screen = nullptr;
    Detach = detach;
    Parent = parent;
}

// Gives the lists and labels back without destroying them: the used counts fall to 0, and the next
// GetLineList or GetLineLabel takes the same objects from the front of the pool. Until then they
// lie at Y -500, out of view.
void THint::ReleaseLines()
{
    for (size_t i = 0; i < ListsUsed; i++)
        HideList(*ListPool[i]);
    for (size_t i = 0; i < LabelsUsed; i++) {
        LabelPool[i]->SetText(u"");
        LabelPool[i]->Y = -500;
    }
    ListsUsed = 0;
    LabelsUsed = 0;
    Lines.clear();
}

// Empties the content but keeps the owner, the conditions and the times, so it may follow Attach.
// An unknown style becomes HintNoFrame, which keeps Style usable as an index into Frames. The
// mouse position of -1 makes the next Update see the mouse as moved, so a hint that waits for a
// resting mouse needs at least one more update.
void THint::Clear(uint8_t style, uint8_t placement)
{
    State = HintEmpty;
    Timer = 0;
    MouseX = -1;
    MouseY = -1;
    Style = style <= HintTextFrame ? style : static_cast<uint8_t>(HintNoFrame);
    Placement = placement;
    ReleaseLines();
}

void THint::NewLine()
{
    // A last line that is still blank is used again, so calling this twice in a row adds one line
    // and leaves no gap.
    const THintLine* last = LastLine();
    if (last != nullptr && last->Icon == 0 && last->RightIcon == 0 && last->Label == nullptr && last->List == nullptr)
        return;
    Lines.emplace_back();
}

// Each change of content comes through here. It restarts the delay counted from LastChange and
// arms even a hint that is already shown, which then has to meet its open conditions again.
void THint::Touch()
{
    LastChange = Now();
    State = HintArmed;
}

// Writes the left icon of the last line and, unlike GetLineList and GetLineLabel, makes a first
// line itself if there is none.
void THint::SetLineValue(int32_t icon)
{
    if (Lines.empty())
        Lines.emplace_back();
    Lines.back().Icon = icon;
    Touch();
}

// Returns the last line's text list, taking one from the pool on first use. It returns null when
// the hint has no lines, so NewLine must come first. The pool holds the lists by pointer, so it
// can grow without moving those that earlier lines point to.
TGUI_StringList* THint::GetLineList()
{
    THintLine* line = LastLine();
    if (line == nullptr)
        return nullptr;
    if (line->List == nullptr) {
        if (ListsUsed == ListPool.size()) {
            auto list = std::make_unique<TGUI_StringList>(MainRender, 16);
            list->Width = 400;
            list->SetHeight(400);
            list->X = 0;
            list->MarginX = 6;
            list->MarginY = 6;
            list->Blending = 2;
            list->SetLineSpacing(-1, 1.0f);
            ListPool.push_back(std::move(list));
        }
        TGUI_StringList* list = ListPool[ListsUsed++].get();
        HideList(*list);
        list->Width = 400;
        // A hint may have left its own style on the list.
        list->Blending = 2;
        line->List = list;
    }
    Touch();
    return line->List;
}

// Works as GetLineList does, for the last line's label. Text, font, colour, alignment and size are
// set again on each fresh use, since DrawLines and callers change them on pooled labels. Layout
// counts the label's box as it stands: one still 400 by 200 makes its line at least 412 wide and
// 200 high.
TGUI_Label* THint::GetLineLabel()
{
    THintLine* line = LastLine();
    if (line == nullptr)
        return nullptr;
    if (line->Label == nullptr) {
        if (LabelsUsed == LabelPool.size()) {
            auto label = std::make_unique<TGUI_Label>(MainRender);
            label->SetBlending(2);
            LabelPool.push_back(std::move(label));
        }
        TGUI_Label* label = LabelPool[LabelsUsed++].get();
        label->SetFont(FontSlots[26]);
        label->SetText(u"");
        label->Width = 400;
        label->Height = 200;
        label->X = 0;
        label->Y = -500;
        label->SetColor(HintTextColour);
        label->Align = 3;
        line->Label = label;
    }
    Touch();
    return line->Label;
}

void THint::AddText(const std::u16string& text, int32_t font)
{
    NewLine();
    if (TGUI_StringList* list = GetLineList())
        list->AddText(text, font, font, 1, HintTextColour, -1000);
    Layout();
}

// One divider picture serves all divider lines of this hint; it is loaded on first use and kept
// until Free.
int32_t THint::DividerSprite()
{
    if (Divider < 0)
        Divider = FramePicture("LittleFrame_line");
    return Divider;
}

// Measures the lines and stores each line's height, the box size and the frame's sizes. The box is
// as wide as its widest line, or the given width if that is larger, and as high as all lines
// together, with 32 as the least height. Without any characters the hint goes back to empty, so
// icons alone do not open it.
void THint::Layout(int32_t width)
{
    if (Lines.empty()) {
        State = HintEmpty;
        return;
    }
    int32_t boxWidth = std::max(width, 0), boxHeight = 0;
    size_t characters = 0;
    for (THintLine& line : Lines) {
        // A stretched icon is left out of the width because DrawLines fits it to the finished box;
        // counted here, it would widen the box by its own last size.
        int32_t lineWidth = (line.Icon != 0 && line.Stretch == 0 ? SpriteWidth(line.Icon) : 0) +
                            (line.RightIcon != 0 ? SpriteWidth(line.RightIcon) : 0);
        int32_t lineHeight = std::max(line.Icon != 0 ? SpriteHeight(line.Icon) : 0,
                                      line.RightIcon != 0 ? SpriteHeight(line.RightIcon) : 0);
        if (line.Label != nullptr) {
            // The 12 is the room around a label; DrawLines takes the same 12 off the list's width,
            // and the two must stay equal or the texts overlap.
            lineWidth += line.Label->Width + 12;
            lineHeight = std::max(lineHeight, line.Label->Height);
            characters += line.Label->GetText().size();
        }
        if (line.List != nullptr) {
            const int32_t textWidth = line.List->GetTextWidth();
            line.List->Width = textWidth;
            lineWidth += textWidth;
            lineHeight = std::max(lineHeight, line.List->GetTextHeight() + 2 * line.List->MarginY);
            for (int32_t i = 0; i < line.List->Count && i < static_cast<int32_t>(line.List->Texts.size()); i++)
                characters += line.List->Texts[static_cast<size_t>(i)].size();
        }
        line.Height = lineHeight;
        boxWidth = std::max(boxWidth, lineWidth);
        boxHeight += lineHeight;
    }
    if (boxWidth == 0 || boxHeight == 0 || characters == 0) {
        State = HintEmpty;
        return;
    }
    Width = boxWidth;
    Height = std::max(boxHeight, 32);
    PrepareFrame(Width, Height);
}

// Loads a style's pictures on its first layout and fits them to the box on each later one. The
// sides run top, right, bottom, left, and the corners clockwise from the top left; DrawFrame
// relies on this order.
void THint::PrepareFrame(int32_t width, int32_t height)
{
    if (Style == HintNoFrame)
        return;
    THintFrame& frame = Frames[Style];
    // Turning and mirroring change the sprite itself, so they may run just once per loading, and
    // each side and corner needs a sprite of its own. Free clears Made, which lets the pictures be
    // loaded and turned afresh.
    if (!frame.Made) {
        frame.Made = true;
        const bool text = Style == HintTextFrame;
        const std::string side = text ? "TextFrame_1-01little" : "LittleFrame_line";
        const std::string corner = text ? "TextFrameCorner_little" : "LittleFrame_corner";
        for (int32_t& s : frame.Sides)
            s = FramePicture(side);
        for (int32_t& c : frame.Corners)
            c = FramePicture(corner);
        // Sides and corners face outward: the pictures are drawn for the top
        // and the top-left corner.
        Turn(frame.Sides[1], false);
        Mirror(frame.Sides[2], false, true);
        Turn(frame.Sides[3], true);
        Mirror(frame.Corners[1], true, false);
        Mirror(frame.Corners[2], true, true);
        Mirror(frame.Corners[3], false, true);
        // Only the small frame has arrows. The straight ones end up as up, down, left, right, and
        // the diagonal ones as top left, bottom left, top right, bottom right.
        if (!text) {
            for (int32_t& a : frame.Arrows)
                a = FramePicture("HINT_Arrow");
            Mirror(frame.Arrows[1], false, true);
            Turn(frame.Arrows[2], true);
            Turn(frame.Arrows[3], false);
            for (int32_t& a : frame.DiagonalArrows)
                a = FramePicture("HINT_Arrow_Diagonal");
            Mirror(frame.DiagonalArrows[1], false, true);
            Mirror(frame.DiagonalArrows[2], true, false);
            Mirror(frame.DiagonalArrows[3], true, true);
        }
    }
    // The lengths leave room for the corners. A text frame 200 wide has a top side of 157, drawn
    // from X + 22 to X + 179; the small frame's is 170, from X + 15 to X + 185. The offsets in
    // DrawFrame belong to these numbers and must change with them.
    if (Style == HintTextFrame) {
        Resize(frame.Sides[0], width - 43, 32);
        Resize(frame.Sides[2], width - 43, 32);
        Resize(frame.Sides[1], 32, height - 22);
        Resize(frame.Sides[3], 32, height - 22);
    } else {
        Resize(frame.Sides[0], width - 30, 12);
        Resize(frame.Sides[2], width - 30, 12);
        Resize(frame.Sides[1], 12, height - 12);
        Resize(frame.Sides[3], 12, height - 12);
    }
    Resize(Background, width, height);
}

// Shows the hint without waiting for its open conditions. It has to come after the last change of
// content, since adding a line would arm the hint again.
void THint::Pin()
{
    Layout();
    State = HintShown;
}

// Hides the hint but keeps its lines. With no open conditions left Update skips it until the next
// Attach.
void THint::Close()
{
    State = HintArmed;
    if (Detach)
        Owner = nullptr;
    OpenConditions = 0;
}

void THint::Reset()
{
    // Parent is 0 or more just for notices. It is noted here because it is cleared before the
    // search below, so that this hint does not count itself among the open notices.
    const bool hadParent = Parent >= 0;
    CloseConditions = 0;
    OpenConditions = 0;
    Placement = 0;
    Style = 0;
    LastChange = 0;
    State = HintEmpty;
    Timer = 0;
    Owner = nullptr;
    Detach = false;
    Parent = -1;
    MouseX = -1;
    MouseY = -1;
    Delay = 0;
    Wait = 0;
    CloseTime = 0;
    Life = 3000;
    ReleaseLines();
    if (hadParent) {
        // Numbering starts again at 1 once the last notice in a stack is gone.
        bool other = false;
        // Entry 0 is the main hint and is skipped. With notices 1, 2 and 3 open, closing 1 leaves
        // the count at 3 and the next notice becomes 4; once all are closed the next is 1 again.
        for (size_t i = 1; i < KitState.HintList.size(); i++)
            other = other || KitState.HintList[i].Parent >= 0;
        if (!other)
            KitState.NoticeCount = 0;
    }
}

void THint::Free()
{
    // The lines go first, as they point into the two pools cleared after them.
    Lines.clear();
    ListPool.clear();
    LabelPool.clear();
    ListsUsed = LabelsUsed = 0;
    for (THintFrame& frame : Frames) {
        for (int32_t& s : frame.Sides)
            FreeSprite(s);
        for (int32_t& c : frame.Corners)
            FreeSprite(c);
        for (int32_t& a : frame.Arrows)
            FreeSprite(a);
        for (int32_t& a : frame.DiagonalArrows)
            FreeSprite(a);
        frame.Made = false;
    }
    FreeSprite(Background);
    FreeSprite(Divider);
}

// Runs one step of the hint's state and draws it if it is shown. One call can go from armed
// through waiting to shown, while closing takes effect on a later call at the earliest. Timer
// means different things by state: the end of the delay while waiting, and the moment the state
// began while shown or closing.
void THint::Update()
{
    if (CloseConditions == 0 || OpenConditions == 0 || State == HintEmpty)
        return;
    const int32_t now = Now();
    const bool hovered = Owner != nullptr && HoveredObject() == Owner;
    // Compared with the position stored at the end of the last update, so a resting mouse means
    // one that has not moved between two updates.
    const bool moved = GUI_Input.VirtualX != MouseX || GUI_Input.VirtualY != MouseY;
    if (State == HintClosing) {
        if (now - Timer >= CloseTime) {
            State = HintArmed;
            if (Detach)
                Owner = nullptr;
            // The reset clears the conditions, owner and lines, so the hint stays gone until
            // someone fills and attaches it again.
            KitState.HintList[static_cast<size_t>(Index)].Reset();
            return;
        }
    } else if (State == HintShown || State == HintWaiting) {
        // A waiting hint can be called off too, for instance when the mouse moves on before it has
        // opened. The life counts just for a shown hint, because Timer may still lie ahead while
        // it waits.
        if (((OpenConditions & HintOpenRestingOnOwner) != 0 && moved) ||
            (hovered && (CloseConditions & HintCloseOverOwner) != 0) ||
            (!hovered && (CloseConditions & HintCloseAwayFromOwner) != 0) ||
            (State == HintShown && (CloseConditions & HintCloseAfterLife) != 0 && now - Timer > Life)) {
            State = HintClosing;
            Timer = now;
        }
    } else if (State == HintArmed) {
        if ((hovered && (((OpenConditions & HintOpenRestingOnOwner) != 0 && !moved) ||
                         (OpenConditions & HintOpenOverOwner) != 0)) ||
            (!hovered && (OpenConditions & HintOpenAwayFromOwner) != 0) ||
            ((OpenConditions & HintOpenAfterDelay) != 0 && now > LastChange + Delay)) {
            State = HintWaiting;
            Timer = now + Delay;
        }
    }
    // Tested after the step above and not as its else branch, so a hint with HintOpenAtOnce shows
    // in the same update in which it leaves the armed state.
    if (State == HintWaiting && ((OpenConditions & HintOpenAtOnce) != 0 || now > Timer + Wait)) {
        State = HintShown;
        Timer = now;
    }
    if (State != HintClosing) {
        MouseX = GUI_Input.VirtualX;
        MouseY = GUI_Input.VirtualY;
    }
    if (State != HintShown)
        return;
    const TGUI_Processor* processor = GUI_Input.Processor;
    if (processor == nullptr || processor->ActiveWindow == nullptr)
        return;
    // A hint bound to a window waits unseen while another window is active, but its life runs on.
    if (Screen != nullptr && Screen != processor->ActiveWindow)
        return;
    Draw(processor->ActiveWindow->DrawScene);
}

namespace {

// Keeps a span within 0 and the limit: 950 with size 200 and limit 1024 becomes 824. A span larger
// than the limit starts at 0 and runs over the far end.
int32_t Inside(int32_t value, int32_t size, int32_t limit)
{
    return std::max(0, std::min(value, limit - size));
}

} // namespace

// Chooses the top left corner of a tooltip's box and changes nothing else. It tries the cursor's
// side first, then four places around the owner, then places pushed past the neighbours. The
// result may still lie partly off the space when nothing fits, and DrawFrame moves framed boxes
// back inside.
THintRect PlaceTooltip(int32_t width, int32_t height, const THintRect& cursor, const THintRect* owner,
                       int32_t spaceWidth, int32_t spaceHeight, bool centred, const std::vector<THintRect>& neighbours)
{
    THintRect box{0, 0, width, height};
    const int32_t right = cursor.X + cursor.Width, bottom = cursor.Y + cursor.Height;
    // The box goes to the right of and below the cursor, or flips to its other side where it would
    // run over the edge. On a space 1024 wide, a cursor 32 wide at 1000 and a box of 200 give
    // 1232, so the box starts at 1000 - 200 = 800.
    box.X = right + width > spaceWidth ? cursor.X - width : right;
    box.Y = bottom + height > spaceHeight ? cursor.Y - height : bottom;
    if (centred)
        box.X = right - width / 2;
    if (owner == nullptr || centred)
        return box;
    // The owner as far as it lies on the screen. One that covers half of it
    // or more is a surface (the map, the arena): what the hint describes is
    // the thing under the cursor, and the box stays by the cursor.
    const int32_t left = std::max(owner->X, 0), top = std::max(owner->Y, 0);
    const int32_t ownerRight = std::min(owner->X + owner->Width, spaceWidth);
    const int32_t ownerBottom = std::min(owner->Y + owner->Height, spaceHeight);
    // An owner wholly off the screen also leaves the box by the cursor. On 1024 by 768, an owner
    // of 800 by 500 counts as a surface: twice its 400000 is 800000, more than 786432. The
    // products are taken in 64 bits so that they cannot overflow.
    if (ownerRight <= left || ownerBottom <= top ||
        int64_t{ownerRight - left} * (ownerBottom - top) * 2 >= int64_t{spaceWidth} * spaceHeight)
        return box;
    // Above a control in the screen's lower half, below one in its upper
    // half: the box goes towards the screen's middle, away from the
    // neighbours that crowd its edges (the clock under the speed buttons,
    // the market's last row), and the frame's rim keeps clear of the owner.
    // Too tall for either, it goes to the owner's side, the one towards the
    // middle first.
    const int32_t below = ownerBottom + TooltipGap, above = top - TooltipGap - height;
    // Compares the owner's middle with the screen's without dividing: an owner from 700 to 740 on
    // a height of 768 gives 1440, so it lies in the lower half and the box is tried above it
    // first.
    const bool lower = top + ownerBottom >= spaceHeight;
    const int32_t onRight = ownerRight + TooltipGap, onLeft = left - TooltipGap - width;
    const bool rightHalf = left + ownerRight >= spaceWidth;
    const int32_t alongX = std::max(0, std::min(box.X, spaceWidth - width));
    const int32_t alongY = std::max(0, std::min(box.Y, spaceHeight - height));
    const THintRect places[4] = {{alongX, lower ? above : below, width, height},
                                 {alongX, lower ? below : above, width, height},
                                 {rightHalf ? onLeft : onRight, alongY, width, height},
                                 {rightHalf ? onRight : onLeft, alongY, width, height}};
    const auto fits = [&](const THintRect& r) {
        return r.X >= 0 && r.Y >= 0 && r.X + width <= spaceWidth && r.Y + height <= spaceHeight;
    };
    // The box with its frame's rim over one of the other controls hides
    // its caption: the first place on the screen that covers none, else the
    // first on the screen.
    const auto clear = [&](const THintRect& r) {
        // Both boxes are tested with strict comparisons, so one that ends exactly TooltipRim away
        // from a neighbour counts as clear. The pushing loop further down depends on this, as it
        // moves boxes to just that distance.
        for (const THintRect& n : neighbours)
            if (r.X - TooltipRim < n.X + n.Width && n.X < r.X + width + TooltipRim &&
                r.Y - TooltipRim < n.Y + n.Height && n.Y < r.Y + height + TooltipRim)
                return false;
        return true;
    };
    const THintRect* first = nullptr;
    for (const THintRect& place : places) {
        if (!fits(place))
            continue;
        if (clear(place))
            return place;
        if (first == nullptr)
            first = &place;
    }
    // Hemmed in on every side (a button in a block of buttons): above or
    // below the owner still, moved on past the controls in the way, the
    // nearest such place that lies on the space; by the cursor across, else
    // centred over the owner (a box that reaches from the cursor over a
    // column of controls beside the owner finds no room up or down, where
    // one over the owner's middle does).
    const int32_t overMiddle = std::max(0, std::min((left + ownerRight - width) / 2, spaceWidth - width));
    const THintRect hemmed[4] = {
        places[0], places[1], {overMiddle, places[0].Y, width, height}, {overMiddle, places[1].Y, width, height}};
    for (int k = 0; k < 4; k++) {
        THintRect place = hemmed[k];
        // The direction is fixed before the first push, so a box moves one way only and cannot
        // swing between two neighbours.
        const bool up = place.Y < top;
        // A push can bring the box onto a control passed earlier in the same round, hence the
        // repeated rounds. Their number is limited by the count of neighbours, and they stop early
        // once the box is clear or has left the space.
        for (size_t step = 0; step <= neighbours.size() && fits(place) && !clear(place); step++)
            for (const THintRect& n : neighbours)
                if (place.X - TooltipRim < n.X + n.Width && n.X < place.X + width + TooltipRim &&
                    place.Y - TooltipRim < n.Y + n.Height && n.Y < place.Y + height + TooltipRim)
                    place.Y = up ? std::min(place.Y, n.Y - TooltipRim - height)
                                 : std::max(place.Y, n.Y + n.Height + TooltipRim);
        if (fits(place) && clear(place))
            return place;
    }
    // With no clear place left, covering a neighbour is accepted before leaving the screen; the
    // box by the cursor is the last resort.
    return first != nullptr ? *first : box;
}

// Collects the rectangles a tooltip should not cover: visible labels with text, buttons, check
// boxes and item cells of the window. The owner itself is left out, and a null window gives an
// empty list.
std::vector<THintRect> TooltipNeighbours(const TGUI_Window* window, const TGUI_Object* owner, int32_t spaceWidth,
                                         int32_t spaceHeight)
{
    std::vector<THintRect> result;
    if (window == nullptr)
        return result;
    for (const TGUI_Object* object : window->Objects) {
        if (object == nullptr || object == owner || object->Visible == 0 || object->Width <= 0 || object->Height <= 0)
            continue;
        THintRect r{object->X, object->Y, object->Width, object->Height};
        if (const auto* label = dynamic_cast<const TGUI_Label*>(object)) {
            if (label->GetText().empty())
                continue;
            // A label's X is its middle for Align 2 and its right edge for Align 3, so the left
            // edge is worked out: X 500 and Width 120 with Align 3 cover 380 to 500.
            r.X = label->Align == 2 ? object->X - object->Width / 2 : label->Align == 3 ? object->X - object->Width
                                                                                       : object->X;
        } else if (dynamic_cast<const TGUI_Button*>(object) == nullptr &&
                   dynamic_cast<const TGUI_CheckBox*>(object) == nullptr &&
                   ObjectTagTarget(object->Tag, TagKindCell) == nullptr) {
            // An item's cell is a control too: a hint over the next cell
            // hides the item the player is about to compare.
            continue;
        }
        // What covers half the screen is a surface, not a neighbour.
        if (int64_t{r.Width} * r.Height * 2 >= int64_t{spaceWidth} * spaceHeight)
            continue;
        // Nor is what the owner overlaps (a small cell in its large cell's
        // well): no place beside the owner leaves it clear.
        if (owner != nullptr && r.X < owner->X + owner->Width && owner->X < r.X + r.Width &&
            r.Y < owner->Y + owner->Height && owner->Y < r.Y + r.Height)
            continue;
        result.push_back(r);
    }
    return result;
}

// Notices hang from their anchor's lower left corner, other hints go through PlaceTooltip. A
// notice whose anchor is gone, or lies at 0 or less on either axis, takes the second way and
// appears by the cursor.
void THint::Draw(int32_t scene)
{
    const int32_t spaceWidth = GUIVirtualSize.Width, spaceHeight = GUIVirtualSize.Height;
    int32_t x = 0, y = 0;
    if ((OpenConditions & HintOpenAfterDelay) != 0 && Owner != nullptr && Owner->X > 0 && Owner->Y > 0) {
        x = Owner->X;
        y = Owner->Y + Owner->Height;
        if (x + Width > spaceWidth)
            x -= Width;
        // Where there is no room below, notices stack upwards by their number: the first is 20
        // above the anchor, and each later one is NoticeSpacing higher.
        if (y + Height > spaceHeight)
            y = Owner->Y - Height - 20 - (Index - 1) * NoticeSpacing;
    } else {
        const int32_t kind = static_cast<int32_t>(KitState.CursorKind);
        const int32_t cursor = GUI_Input.CursorSprite >= 0           ? GUI_Input.CursorSprite
                               : kind > 0 && kind <= CursorKindCount ? KitState.CursorSprites[kind]
                                                                     : -1;
        const THintRect pointer{GUI_Input.VirtualX, GUI_Input.VirtualY, SpriteWidth(cursor), SpriteHeight(cursor)};
        // A box with an arrow points at the cursor and stays by it.
        const bool arrow = Style == HintSmallFrame && Placement >= 2 && Placement <= 10;
        const THintRect owner = Owner != nullptr ? THintRect{Owner->X, Owner->Y, Owner->Width, Owner->Height}
                                                 : THintRect{};
        // Passing no owner keeps a box with an arrow by the cursor, since PlaceTooltip then
        // returns before it looks at places around a control.
        const bool beside = Owner != nullptr && !arrow;
        const TGUI_Processor* processor = GUI_Input.Processor;
        const std::vector<THintRect> neighbours =
            beside && processor != nullptr
                ? TooltipNeighbours(processor->ActiveWindow, Owner, spaceWidth, spaceHeight)
                : std::vector<THintRect>{};
        const THintRect box = PlaceTooltip(Width, Height, pointer, beside ? &owner : nullptr, spaceWidth, spaceHeight,
                                           Placement == 2 || Placement == 3, neighbours);
        x = box.X;
        y = box.Y;
    }
    X = x;
    Y = y;
    // DrawFrame comes first because it may shift X and Y to keep the box on the screen, and
    // DrawLines starts from those final values.
    DrawFrame(scene, x, y);
    DrawLines(scene);
}

// Gives the box's shift from the anchor so that the arrow fills the space between them. For
// placement 3, with an arrow 20 high and a box 50 high, the box starts 70 above the anchor and the
// arrow, drawn at its lower edge, covers the last 20. Other placements have no shift.
THintOffset SmallFrameOffset(uint8_t placement, int32_t arrowWidth, int32_t arrowHeight, int32_t width, int32_t height)
{
    const int32_t a = arrowWidth, b = arrowHeight;
    switch (placement) {
    case 2:
        return {0, b};
    case 3:
        return {0, -b - height};
    case 4:
        return {a - 18, b - 8};
    case 5:
    case 10:
        return {a, -height / 2};
    case 6:
        return {a - 18, -b - 24};
    case 7:
        return {19 - a - width, b - 6};
    case 8:
        return {-a - width, -height / 2};
    case 9:
        return {19 - a - width, -b - 26};
    default:
        return {};
    }
}

// Fixes the box's final X and Y, then draws the background and the frame around it. Both framed
// styles are kept on the screen; a hint without a frame stays exactly at the anchor. The arrow is
// placed from the box, so it moves along when the box is pushed in from an edge.
void THint::DrawFrame(int32_t scene, int32_t anchorX, int32_t anchorY)
{
    const int32_t spaceWidth = GUIVirtualSize.Width, spaceHeight = GUIVirtualSize.Height;
    const THintFrame& frame = Frames[Style];
    if (Style == HintTextFrame) {
        X = Inside(anchorX, Width, spaceWidth);
        Y = Inside(anchorY, Height, spaceHeight);
        const int32_t cornerWidth = SpriteWidth(frame.Corners[0]);
        // Puts the right corners 10 beyond the box, matching the left ones at X - 10.
        const int32_t right = X + Width - cornerWidth + 10;
        Put(scene, Background, X, Y, HintBackgroundAlpha);
        Put(scene, frame.Sides[0], X + 22, Y - 9);
        Put(scene, frame.Sides[3], X - 10, Y + 11);
        Put(scene, frame.Sides[1], right + cornerWidth - 32, Y + 11);
        Put(scene, frame.Sides[2], X + 22, Y + Height - 23);
        Put(scene, frame.Corners[0], X - 10, Y - 9);
        Put(scene, frame.Corners[1], right, Y - 9);
        Put(scene, frame.Corners[2], right, Y + Height - 23);
        Put(scene, frame.Corners[3], X - 10, Y + Height - 23);
        return;
    }
    if (Style != HintSmallFrame) {
        X = anchorX;
        Y = anchorY;
        return;
    }
    // The arrow of the placement: straight 2 up, 3 down, 5 and 10 left,
    // 8 right; diagonal 4 top left, 6 bottom left, 7 top right, 9 bottom right.
    int32_t arrow = -1;
    switch (Placement) {
    case 2:
        arrow = frame.Arrows[0];
        break;
    case 3:
        arrow = frame.Arrows[1];
        break;
    case 5:
    case 10:
        arrow = frame.Arrows[2];
        break;
    case 8:
        arrow = frame.Arrows[3];
        break;
    case 4:
        arrow = frame.DiagonalArrows[0];
        break;
    case 6:
        arrow = frame.DiagonalArrows[1];
        break;
    case 7:
        arrow = frame.DiagonalArrows[2];
        break;
    case 9:
        arrow = frame.DiagonalArrows[3];
        break;
    default:
        break;
    }
    const int32_t a = SpriteWidth(arrow), b = SpriteHeight(arrow);
    const THintOffset offset = SmallFrameOffset(Placement, a, b, Width, Height);
    X = Inside(anchorX + offset.X, Width, spaceWidth);
    Y = Inside(anchorY + offset.Y, Height, spaceHeight);
    Put(scene, Background, X, Y, HintBackgroundAlpha);
    Put(scene, frame.Sides[0], X + 15, Y - 9);
    Put(scene, frame.Sides[2], X + 15, Y + Height - 3);
    Put(scene, frame.Sides[3], X - 9, Y + 6);
    Put(scene, frame.Sides[1], X + Width - 3, Y + 6);
    const int32_t cw = SpriteWidth(frame.Corners[0]), ch = SpriteHeight(frame.Corners[0]);
    // Corners reach 9 beyond the box on each side: with X 100, Width 200 and a corner 30 wide, the
    // right one starts at 279 and ends at 309.
    const int32_t cornerX[4] = {X - 9, X + Width + 9 - cw, X + Width + 9 - cw, X - 9};
    const int32_t cornerY[4] = {Y - 9, Y - 9, Y + Height + 9 - ch, Y + Height + 9 - ch};
    // The diagonal arrow takes the place of its corner.
    const int32_t replaced = Placement == 4 ? 0 : Placement == 6 ? 3 : Placement == 7 ? 1 : Placement == 9 ? 2 : -1;
    for (int32_t i = 0; i < 4; i++)
        if (i != replaced)
            Put(scene, frame.Corners[i], cornerX[i], cornerY[i]);
    switch (Placement) {
    case 2:
        Put(scene, arrow, X + Width / 2 - a / 2, Y - b);
        break;
    case 3:
        Put(scene, arrow, X + Width / 2 - a / 2, Y + Height);
        break;
    case 5:
    case 10:
        Put(scene, arrow, X - a, Y + Height / 2 - b / 2);
        break;
    case 8:
        Put(scene, arrow, X + Width, Y + Height / 2 - b / 2);
        break;
    case 4:
        Put(scene, arrow, X - 9, Y - 9);
        break;
    case 6:
        Put(scene, arrow, X - 9, Y + Height + 9 - b);
        break;
    case 7:
        Put(scene, arrow, X + Width + 9 - a, Y - 9);
        break;
    case 9:
        Put(scene, arrow, X + Width + 9 - a, Y + Height + 9 - b);
        break;
    default:
        break;
    }
}

// Draws the lines downwards from Y with the heights Layout stored, centring each part within its
// line. The icons stand at the two ends, and the list takes what the left icon and the label
// leave.
void THint::DrawLines(int32_t scene)
{
    int32_t top = Y;
    for (THintLine& line : Lines) {
        line.Y = top;
        const int32_t h = line.Height;
        int32_t iconWidth = 0;
        if (line.Icon != 0) {
            if (line.Stretch != 0) {
                // Done at each drawing, as the box width may differ from the one the sprite was
                // last stretched to. The icon width stays 0 here, so a list on the same line
                // starts at the box's left edge.
                Resize(line.Icon, Width, SpriteHeight(line.Icon));
            } else {
                iconWidth = SpriteWidth(line.Icon);
            }
            Put(scene, line.Icon, X, top + (h - SpriteHeight(line.Icon)) / 2);
        }
        const int32_t rightWidth = line.RightIcon != 0 ? SpriteWidth(line.RightIcon) : 0;
        if (line.RightIcon != 0)
            Put(scene, line.RightIcon, X + Width - rightWidth, top + (h - SpriteHeight(line.RightIcon)) / 2);
        const int32_t labelWidth = line.Label != nullptr ? line.Label->Width + 12 : 0;
        if (line.List != nullptr) {
            TGUI_StringList& list = *line.List;
            list.X = X + iconWidth;
            list.Width = std::max(Width - iconWidth - labelWidth, 0);
            const int32_t listHeight = list.GetTextHeight() + 2 * list.MarginY;
            list.Y = top + (h - listHeight) / 2;
            list.Visible = 1;
            list.Draw(scene);
        }
        if (line.Label != nullptr) {
            TGUI_Label& label = *line.Label;
            label.Y = top + (h - label.Height) / 2;
            // A label alone, or with just a left icon, is centred in the box. Beside a right icon
            // it ends at that icon's left edge; next to a list alone it keeps its alignment.
            if (line.List == nullptr && line.RightIcon == 0) {
                label.Align = 2;
                label.X = X + Width / 2;
            } else if (line.RightIcon != 0) {
                label.Align = 3;
                label.X = X + Width - rightWidth;
            } else {
                label.X = label.Align == 3 ? X + Width : X + 6;
            }
            label.Draw(scene);
        }
        top += h;
    }
}

// ---------------------------------------------------------------------------
// The list

THint& MainHint()
{
    // Makes the entry on first use, so callers may ask for the main hint before CreateHintList has
    // run.
    if (KitState.HintList.empty()) {
        KitState.HintList.emplace_back();
        KitState.HintList[0].Create(0);
    }
    return KitState.HintList[0];
}

std::u16string HintWords(const THint& hint)
{
    // Puts a space after each text, the last one included, and takes a line's list before its
    // label: a list with "Gold" and a label with "12" give "Gold 12 ".
    std::u16string words;
    for (const THintLine& line : hint.Lines) {
        if (line.List != nullptr)
            for (int32_t i = 0; i < line.List->Count && i < static_cast<int32_t>(line.List->Texts.size()); ++i)
                words += line.List->Texts[static_cast<size_t>(i)] + u" ";
        if (line.Label != nullptr)
            words += line.Label->GetText() + u" ";
    }
    return words;
}

void CreateHintList()
{
    // Adds just the entries still lacking, so a list that MainHint has already begun keeps its
    // first hint.
    for (int32_t i = static_cast<int32_t>(KitState.HintList.size()); i < HintListStartCount; i++) {
        KitState.HintList.emplace_back();
        KitState.HintList.back().Create(i);
    }
    GUI_OnObjectDestroyed = ObjectDestroyed;
}

void FreeHintList()
{
    for (THint& hint : KitState.HintList)
        hint.Free();
    KitState.HintList.clear();
    KitState.NoticeCount = 0;
    // The hook is taken back only if it is still this one, so a handler set by someone else stays
    // in place.
    if (GUI_OnObjectDestroyed == ObjectDestroyed)
        GUI_OnObjectDestroyed = nullptr;
}

void DetachHintOwner(TGUI_Object* object)
{
    if (object == nullptr)
        return;
    for (THint& hint : KitState.HintList)
        if (hint.Owner == object) {
            hint.Owner = nullptr;
            // Without a screen or an owner, a notice lives out its time over any active window.
            // Hints without HintOpenAfterDelay are armed again at once, which takes them off the
            // screen.
            hint.Screen = nullptr;
            // A tooltip of a gone control has nothing left to follow.
            if (hint.State != HintEmpty && (hint.OpenConditions & HintOpenAfterDelay) == 0)
                hint.State = HintArmed;
        }
}

// Shows a text for NoticeLife in a small frame. The count gives the notice its number, which is
// also its place in the list, and the list grows when needed. Attach comes before the window
// search because it clears Screen, and GetLineList arms the hint after Clear has emptied it.
void AddNotice(const std::u16string& text, TGUI_Object* anchor, uint8_t placement)
{
    const int32_t n = ++KitState.NoticeCount;
    while (static_cast<int32_t>(KitState.HintList.size()) <= n) {
        KitState.HintList.emplace_back();
        KitState.HintList.back().Create(static_cast<int32_t>(KitState.HintList.size()) - 1);
    }
    THint& hint = KitState.HintList[static_cast<size_t>(n)];
    hint.Attach(HintCloseAfterLife, HintOpenAfterDelay, anchor, true, n - 1);
    // Binds the notice to the open window that holds its anchor, so it does not show over another
    // one. An anchor found in no open window leaves it unbound.
    for (const TGUI_Window* window : GUI_OpenWindows)
        if (anchor != nullptr && window != nullptr &&
            std::find(window->Objects.begin(), window->Objects.end(), anchor) != window->Objects.end())
            hint.Screen = window;
    hint.Clear(HintSmallFrame, placement);
    hint.NewLine();
    if (TGUI_StringList* list = hint.GetLineList()) {
        list->AddText(text, HintFont, HintFont, 1, HintTextColour, -1000);
        list->Tag = n;
    }
    hint.Layout();
    hint.Delay = 0;
    hint.Life = NoticeLife;
    hint.Parent = n - 1;
    hint.Index = n;
}

void ShowSaveFailedNotice(TGUI_Object* anchor)
{
    AddNotice(InterfaceTexts().Or("SaveFailed", u"The game could not be saved."), anchor, 0);
}

void ShowBuildingNotice(const std::u16string& first, const std::u16string& second, int32_t outcome, TGUI_Object* anchor)
{
    // An outcome of -1 reports a captured building and 0 a defended one; any other value, or texts
    // that are not loaded, shows nothing and plays no sound.
    if ((outcome != -1 && outcome != 0) || TextsIni == nullptr)
        return;
    std::u16string text = InterfaceTexts()(outcome == -1 ? "BuildingCaptured" : "BuildingDefended");
    // The first name replaces each "%%" and the second each "##", so a text may use them in either
    // order or leave one out.
    text = ReplaceAll(text, u"%%", StripTextComment(first));
    text = ReplaceAll(text, u"##", StripTextComment(second));
    AddNotice(text, anchor, 0);
    if (outcome == -1)
        PlayScreenSound(ScreenSounds().CastleLost);
}
