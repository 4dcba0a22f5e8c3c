// QX9_GUI: the string list.
#include "render/gui/QX9_GUI_StringList.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "engine/QX9_Math.h"
#include "engine/QX9_System.h"
#include "platform/os/OS.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/resources/QX9_Render_Fonts.h"
#include "render/QX9_Render_Sprites.h"
#include "render/QX9_Render_StateKey.h"

namespace {

// The source-blend setting of each list blending.
int32_t SourceBlend(uint8_t blending)
{
    // Values other than 2 and 3 fall through to 0, so the default blending 1 gives 0.
    return blending == 2 ? 2 : blending == 3 ? 1 : 0;
}

} // namespace

// Allocates everything once: the number of lines never grows afterwards. A negative capacity
// counts as 0, which makes LastIndex -1, so Full reports a full list on the very first line.
TGUI_StringList::TGUI_StringList(T3D_Render* render, int32_t capacity) : TGUI_Object(render)
{
    capacity = std::max(capacity, 0);
    LastIndex = capacity - 1;
    // One record more than there are texts, because the bottom of line i is read as the Top of
    // line i + 1, for the last line too. The extra record gets no sprite.
    Lines.resize(static_cast<size_t>(capacity) + 1);
    Texts.resize(static_cast<size_t>(capacity));
    // Every slot owns its sprite for the list's whole life.
    for (int32_t i = 0; i < capacity; i++)
        Lines[static_cast<size_t>(i)].Sprite = GUI_CreateTextSprite(render, -1);
    // Clear must come after the sprites exist, since it looks each one up to empty it.
    Clear();
    Blending = 1;
}

// Empties the list for refilling. The sprite, colour, interval and Spacing of each slot stay, so a
// spacing set for all fonts still holds for the next text. OnHighlight is not called although the
// highlighted item is dropped.
void TGUI_StringList::Clear()
{
    for (size_t i = 0; i < Lines.size(); i++) {
        TGUI_ListLine& line = Lines[i];
        line.Top = 0;
        line.X = 0;
        line.Y = 0;
        line.Height = 0;
        line.ItemId = 0;
        line.Align = 2;
        line.Font = -1;
        line.HighlightFont = -1;
        // The extra record at the end has neither a text nor a sprite.
        if (i < Texts.size()) {
            Texts[i].clear();
            if (T3D_Sprite* sprite = Render != nullptr ? Render->Sprite_Get(line.Sprite) : nullptr)
                sprite->Clear();
        }
    }
    Count = 0;
    OverflowLogged = false;
    LastItemId = 0;
    ScrollY = 0;
    ScrollTarget = 0;
    MaxScroll = 0;
    WidestLine = 0;
    HighlightedItem = GUI_LIST_NO_ITEM;
}

void TGUI_StringList::Overflow(const std::u16string& text) const
{
    AppendEngineError("TGUI_StringList.Add_Item(" + OS_WideToMultiByte(OS_AnsiCodePage(), text) +
                      ") -> STRINGLIST OVERFLOW!");
    AppendEngineError("\tTGUI_StringList.CurrentListSize=" + std::to_string(Capacity()));
    FatalStop();
}

// Count is also the index of the next free line: with a capacity of 3, LastIndex is 2 and the list
// is full once Count reaches 3.
bool TGUI_StringList::Full(const std::u16string& text)
{
    if (Count <= LastIndex)
        return false;
    // Overflow does not return, so the lines below run only with StopAtCapacity on.
    if (StopAtCapacity == 0)
        Overflow(text);
    if (!OverflowLogged)
        std::fprintf(stderr, "Text list full at %d lines; left out: %s\n", Capacity(),
                     OS_WideToMultiByte(OS_AnsiCodePage(), text.substr(0, 60)).c_str());
    OverflowLogged = true;
    return true;
}

// Renders the stored text into the line's own sprite, not onto the screen; Draw later just places
// that sprite. The caller chooses the font, and the record's layout is not touched.
void TGUI_StringList::PrintLine(int32_t i, int32_t font, uint32_t colour, int32_t interval)
{
    TGUI_ListLine& line = Lines[static_cast<size_t>(i)];
    if (T3D_Font* printer = Render->Font_Get(font))
        printer->PrintTextWide(Texts[static_cast<size_t>(i)], line.Sprite, interval, colour);
    if (T3D_Sprite* sprite = Render->Sprite_Get(line.Sprite))
        sprite->SetRenderState(RSK_SRCBLEND, SourceBlend(Blending));
}

// Reads the fonts, colour, interval and item id from the record and the string from Texts, so both
// must be filled in before the call.
void TGUI_StringList::RenderLine(int32_t i)
{
    const TGUI_ListLine& line = Lines[static_cast<size_t>(i)];
    // Slots are reused, so an empty text has to wipe the sprite or the old picture would remain in
    // it.
    if (Texts[static_cast<size_t>(i)].empty()) {
        if (T3D_Sprite* sprite = Render->Sprite_Get(line.Sprite))
            sprite->Clear();
        return;
    }
    int32_t font = line.Font;
    if (HighlightOn != 0 && line.ItemId == HighlightedItem && line.HighlightFont != -1)
        font = line.HighlightFont;
    PrintLine(i, font, line.Colour, line.Interval);
}

int32_t TGUI_StringList::RoundedTop(int32_t i) const
{
    return Rounded(Lines[static_cast<size_t>(i)].Top);
}

void TGUI_StringList::PlaceLine(int32_t i, int32_t height, int32_t width, int32_t available)
{
    TGUI_ListLine& line = Lines[static_cast<size_t>(i)];
    TGUI_ListLine& next = Lines[static_cast<size_t>(i) + 1];
    line.Height = height;
    next.Top = line.Top + static_cast<float>(height) * line.Spacing;
    // Half of the slot's spare room goes above the text. With Top 40, height 20 and Spacing 1.5
    // the next Top is 70 and Y is 40 + (30 - 20) / 2 = 45.
    line.Y = line.Top + (next.Top - line.Top - static_cast<float>(height)) / 2;
    // Align 2 centres, 3 sets to the right, anything else to the left. With 200 available and a
    // width of 150, X is 25, 50 or 0.
    line.X = line.Align == 2 ? (available - width) / 2 : line.Align == 3 ? available - width : 0;
    WidestLine = std::max(WidestLine, width);
}

// The limit depends on the text and on Height, so it is worked out again whenever either changes.
// A text 300 high in a list with Height 120 and MarginY 10 gives 300 - 100 = 200; a text that fits
// gives 0. SetScroll is what applies the limit.
void TGUI_StringList::UpdateMaxScroll()
{
    MaxScroll = Count == 0 ? 0 : std::max(RoundedTop(Count) - (Height - 2 * MarginY), 0);
}

// Adds one text, wrapped onto as many lines as it needs, and returns its item id. With newItem
// false the lines join the last item and are highlighted together with it.
int32_t TGUI_StringList::Add_Item(const std::u16string& text, int32_t font, int32_t highlightFont, uint8_t align,
                                  bool newItem, uint32_t colour, int32_t interval)
{
    // Nothing is added to a full list; the caller gets the id of the last item, or 0 when there is
    // none.
    if (Full(text))
        return Count == 0 ? 0 : Lines[static_cast<size_t>(Count) - 1].ItemId;
    const T3D_Font* printer = Render != nullptr ? Render->Font_Get(font) : nullptr;
    // -1000 stands for the font's own spacing. It is resolved here because the wrapping below adds
    // the interval to its sums.
    if (interval == -1000 && printer != nullptr)
        interval = printer->Spacing;
    // The first line gets id 0 whatever newItem says. After an item 4 the next id is 5 with
    // newItem and 4 without.
    const int32_t id = Count == 0 ? 0 : Lines[static_cast<size_t>(Count) - 1].ItemId + (newItem ? 1 : 0);
    LastItemId = id;
    const int32_t available = Width - 2 * MarginX;

    auto start = [&](int32_t i) -> TGUI_ListLine& {
        TGUI_ListLine& line = Lines[static_cast<size_t>(i)];
        line.Colour = colour;
        line.Interval = interval;
        line.Align = align;
        line.Font = font;
        line.HighlightFont = highlightFont;
        line.ItemId = id;
        return line;
    };

    // A blank text still takes a line as high as the font, which is how gaps between paragraphs
    // come about. Without a font the height is 0.
    if (text.empty()) {
        start(Count).Align = align;
        Texts[static_cast<size_t>(Count)].clear();
        if (T3D_Sprite* sprite = Render->Sprite_Get(Lines[static_cast<size_t>(Count)].Sprite))
            sprite->Clear();
        PlaceLine(Count, printer != nullptr ? printer->LineHeight : 0, 0, available);
        // PlaceLine has aligned a width of 0, which would put a centred blank line at half the
        // available width; it is set back to the left edge.
        Lines[static_cast<size_t>(Count)].X = 0;
        Count++;
        UpdateMaxScroll();
        return id;
    }

    // Without a font no character has a width, so the text is not wrapped by measured width.
    static const TFontAdvances NoAdvances;
    const TFontAdvances& advances = printer != nullptr ? *printer->Advances : NoAdvances;
    const size_t n = text.size();
    size_t pos = 0;
    // Each pass makes one line and moves pos on by at least one character, so the loop ends.
    while (pos < n) {
        // Tested again for each wrapped line: with StopAtCapacity on, the lines that fitted stay
        // and the rest of the text is dropped.
        if (Full(text))
            break;
        // Walk until the width is exceeded, remembering the last space.
        int64_t sum = 0;
        size_t lastSpace = std::string::npos;
        size_t i = pos;
        bool exceeded = false;
        for (; i < n; i++) {
            const char16_t c = text[i];
            // A character the font has no advance for adds nothing, not even the interval.
            if (c > 0 && c < advances.size() && advances[c] != 0) {
                sum += advances[c];
                if (c != u' ')
                    sum += interval;
            }
            // Noted before the width test, so a space that itself crosses the edge can still be
            // the place to break.
            if (c == u' ')
                lastSpace = i;
            if (sum > available) {
                exceeded = true;
                break;
            }
        }
        size_t end = n; // one past the line's last character
        // If only the very last character crosses the edge, the line is not broken and that
        // character overhangs. AddClippedItem builds on this.
        if (exceeded && i != n - 1) {
            if (lastSpace != std::string::npos)
                end = lastSpace + 1;
            else // a word wider than the list: after what fits, one character at least
                end = std::max(i, pos + 1);
        }
        std::u16string piece = text.substr(pos, end - pos);
        size_t next = end;
        // Trailing spaces are cut off so that they do not shift centred or right-aligned text. For
        // "ab  cd" broken after the second space, the piece becomes "ab" and the next line starts
        // at the second space.
        if (!piece.empty() && piece.back() == u' ') {
            const size_t kept = piece.find_last_not_of(u' ');
            piece.resize(kept == std::u16string::npos ? 0 : kept + 1);
            // One character after the last kept one: the rest of a run of
            // spaces leads the next line.
            next = pos + piece.size() + 1;
        }
        const int32_t line = Count;
        start(line);
        Texts[static_cast<size_t>(line)] = piece;
        // Printing must come first, because the height and width below are read from the finished
        // sprite.
        RenderLine(line);
        const T3D_Sprite* sprite = Render->Sprite_Get(Lines[static_cast<size_t>(line)].Sprite);
        int32_t height = sprite != nullptr ? Rounded(sprite->Height) : 0;
        // A line that is drawn in a taller highlight font while its item is
        // highlighted keeps room for that in its slot: its descenders would
        // otherwise run past the slot and the highlight band under it, over
        // the next line or out of the list (a story event's chosen answer).
        if (HighlightOn != 0 && highlightFont != -1 && highlightFont != font)
            if (const T3D_Font* emphasis = Render->Font_Get(highlightFont))
                height = std::max(height, emphasis->LineHeight);
        // An empty piece counts as 0 wide, whatever size its cleared sprite reports.
        const int32_t width = sprite != nullptr && !piece.empty() ? Rounded(sprite->Width) : 0;
        PlaceLine(line, height, width, available);
        Count++;
        pos = next;
    }
    UpdateMaxScroll();
    return id;
}

// Splits the text at its written breaks and adds each piece as an item of its own, so "A<br>B"
// gives two items. A lone line feed is not a break.
void TGUI_StringList::AddText(const std::u16string& text, int32_t font, int32_t highlightFont, uint8_t align,
                              uint32_t colour, int32_t interval)
{
    // Returns the length of the break that starts at i, or 0. The bounds are tested first, so a
    // break cut off by the end of the text stays ordinary text.
    auto isBreak = [&](size_t i) -> size_t {
        if (i + 1 < text.size() && text[i] == u'\r' && text[i + 1] == u'\n')
            return 2;
        if (i + 1 < text.size() && text[i] == u'#' && text[i + 1] == u'\\')
            return 2;
        if (i + 3 < text.size() && text[i] == u'<' && (text[i + 1] == u'b' || text[i + 1] == u'B') &&
            (text[i + 2] == u'r' || text[i + 2] == u'R') && text[i + 3] == u'>')
            return 4;
        return 0;
    };
    size_t pieceStart = 0;
    for (size_t i = 0; i < text.size();) {
        if (const size_t length = isBreak(i)) {
            Add_Item(TrimWide(text.substr(pieceStart, i - pieceStart)), font, highlightFont, align, true, colour,
                     interval);
            i += length;
            pieceStart = i;
        } else {
            i++;
        }
    }
    // The rest after the last break is added even when it is empty: a text ending in a break gets
    // a blank last line, and an empty text gives one blank item.
    Add_Item(TrimWide(text.substr(pieceStart)), font, highlightFont, align, true, colour, interval);
}

// Shortens the text from its end until it fits, then puts back the last character removed. If
// "Hel" fits and "Hell" does not, "Hello" becomes "Hell". Add_Item does not wrap for an overhang
// of the last character alone, so the item can stay on one line.
int32_t TGUI_StringList::AddClippedItem(const std::u16string& text, int32_t font, int32_t highlightFont, uint8_t align,
                                        bool newItem, uint32_t colour, int32_t interval)
{
    std::u16string clipped = text;
    const T3D_Font* printer = Render != nullptr ? Render->Font_Get(font) : nullptr;
    if (printer != nullptr) {
        char16_t removed = 0;
        bool anyRemoved = false;
        int32_t width = 0, height = 0;
        while (!clipped.empty()) {
            printer->MeasureText(clipped, width, height, interval, true);
            if (Width - 2 * MarginX >= width)
                break;
            removed = clipped.back();
            anyRemoved = true;
            clipped.pop_back();
        }
        // The last character reaches past the margin and is cut by the clip.
        if (anyRemoved && removed != u' ')
            clipped.push_back(removed);
    }
    return Add_Item(clipped, font, highlightFont, align, newItem, colour, interval);
}

void TGUI_StringList::SetHeight(int32_t height)
{
    Height = height;
    UpdateMaxScroll();
}

// Moves the text, with the offset held between 0 and MaxScroll: with a limit of 200, an offset of
// 250 becomes 200 and -4 becomes 0. ScrollY and ScrollTarget are set together.
void TGUI_StringList::SetScroll(int32_t offset)
{
    offset = std::clamp(offset, 0, std::max(MaxScroll, 0));
    if (offset != ScrollY) {
        ScrollY = offset;
        ScrollTarget = offset;
    }
}

// Prints again just the lines whose look changes, those of the old and the new item. No line is
// placed anew, as Add_Item has already kept room for a taller highlight font. An id without lines
// simply takes the highlight off the old item.
void TGUI_StringList::SetHighlightedItem(int32_t id)
{
    if (id == HighlightedItem)
        return;
    const int32_t old = HighlightedItem;
    HighlightedItem = id;
    for (int32_t i = 0; i < Count; i++) {
        const TGUI_ListLine& line = Lines[static_cast<size_t>(i)];
        // Lines without a separate highlight font look the same either way.
        if (line.HighlightFont == -1 || line.HighlightFont == line.Font || Texts[static_cast<size_t>(i)].empty())
            continue;
        if (line.ItemId == id)
            PrintLine(i, line.HighlightFont, 0, -1000);
        else if (line.ItemId == old)
            PrintLine(i, line.Font, 0, -1000);
    }
    OnHighlight(this);
}

void TGUI_StringList::ShowItem(int32_t id)
{
    int32_t top = INT_MAX, bottom = INT_MIN;
    for (int32_t i = 0; i < Count; i++)
        if (Lines[static_cast<size_t>(i)].ItemId == id) {
            top = std::min(top, RoundedTop(i) - ScrollTarget);
            bottom = std::max(bottom, RoundedTop(i + 1) - ScrollTarget);
        }
    // No line carries this id.
    if (top == INT_MAX)
        return;
    // The top is tested first, so an item taller than the list shows its beginning when that lies
    // above the view. Without margins, an item from 120 to 140 in a list 100 high scrolls to 40.
    if (top < 0)
        SetScroll(top + ScrollTarget);
    else if (bottom > Height)
        SetScroll(bottom - Height + ScrollTarget);
}

// With font -1 the spacing also goes to the unused slots and so holds for lines added later; with
// a given font it reaches just the lines that use it now.
void TGUI_StringList::SetLineSpacing(int32_t font, float spacing)
{
    for (TGUI_ListLine& line : Lines)
        if (font == -1 || line.Font == font)
            line.Spacing = spacing;
    Lines[0].Top = 0;
    for (int32_t i = 0; i < Count; i++) {
        TGUI_ListLine& line = Lines[static_cast<size_t>(i)];
        TGUI_ListLine& next = Lines[static_cast<size_t>(i) + 1];
        next.Top = line.Top + std::min(static_cast<float>(line.Height) * line.Spacing, 128.0f);
        line.Y = line.Top + (next.Top - line.Top - static_cast<float>(line.Height)) / 2;
    }
    UpdateMaxScroll();
}

int32_t TGUI_StringList::GetTextHeight() const
{
    return RoundedTop(Count);
}

int32_t TGUI_StringList::FirstVisibleLine() const
{
    for (int32_t i = 0; i < Count; i++)
        if (RoundedTop(i + 1) > ScrollY)
            return i;
    return 0;
}

void TGUI_StringList::Draw(int32_t scene)
{
    if (Visible == 0 || scene == -1 || Render == nullptr)
        return;
    if (Sprite != -1)
        Render->Sprite_Draw(scene, Sprite, X, Y, -1);
    const int32_t first = FirstVisibleLine();
    // Each push needs its pop at the end, so do not return in between.
    Render->ClipRect_Push(scene, X + MarginX, Y + MarginY, X + Width - MarginX, Y + Height - MarginY, true);
    // The band is drawn before the lines so that it lies under the text.
    if (HighlightOn != 0 && HighlightSprite != -1) {
        int32_t top = INT_MAX, bottom = INT_MIN;
        for (int32_t i = first; i < Count; i++)
            if (Lines[static_cast<size_t>(i)].ItemId == HighlightedItem) {
                top = std::min(top, RoundedTop(i) - ScrollY);
                bottom = std::max(bottom, RoundedTop(i + 1) - ScrollY);
            }
        // False when no line from the first visible one on belongs to the highlighted item, since
        // top and bottom then keep their starting values.
        if (bottom > top) {
            T3D_Sprite* sprite = Render->Sprite_Get(HighlightSprite);
            if (sprite != nullptr && StretchHighlight != 0)
                sprite->SetSize(-1, static_cast<float>(Width), static_cast<float>(bottom - top));
            Render->Sprite_Draw(scene, HighlightSprite, X, Y + MarginY + top, -1);
        }
    }
    for (int32_t i = first; i < Count; i++) {
        const TGUI_ListLine& line = Lines[static_cast<size_t>(i)];
        const int32_t ly = Rounded(line.Y) - ScrollY + MarginY;
        // Lines run downwards, so the first one below the text area ends the drawing.
        if (ly >= Height - MarginY)
            break;
        if (!Texts[static_cast<size_t>(i)].empty())
            Render->Sprite_Draw(scene, line.Sprite, X + MarginX + line.X, Y + ly, -1);
    }
    Render->ClipRect_Pop(scene);
}

void TGUI_StringList::MouseOver()
{
    // Four pixels per frame step, whatever the wheel turned.
    if (GUI_Input.Wheel != 0) {
        if (WheelStep > 0) {
            // A notch is 120; a finer wheel's part notches add up over steps.
            WheelRest += GUI_Input.Wheel;
            // Three turns of 50 add up to 150: one notch is used and 30 stays in WheelRest. The
            // division cuts towards zero, so turning back works the same way.
            const int32_t notches = WheelRest / 120;
            WheelRest -= notches * 120;
            SetScroll(ScrollTarget - notches * WheelStep);
        } else {
            SetScroll(GUI_Input.Wheel > 0 ? ScrollTarget - 4 : ScrollTarget + 4);
        }
        OnScroll(this);
    }
    // With no button held the pointer changes neither the focus nor the highlight.
    if (GUI_Keys[GUI_KEY_LBUTTON].Down == 0 && GUI_Keys[GUI_KEY_RBUTTON].Down == 0) {
        OnOver(this);
        return;
    }
    if (GUI_Input.FocusedList != this) {
        // The former holder of the focus is told before its hooks are replaced. If that was
        // another list, GUI_ListFocusLost clears FocusedList and the hooks, so the new values must
        // be set afterwards.
        GUI_OnFocusLost();
        GUI_Input.FocusedList = this;
        GUI_OnTypedText = GUI_ListKeys;
        GUI_OnKeys = GUI_ListKeys;
        GUI_OnFocusLost = GUI_ListFocusLost;
    }
    for (int32_t i = FirstVisibleLine(); i < Count; i++) {
        const int32_t slotTop = RoundedTop(i) - ScrollY + MarginY;
        if (slotTop >= Height - MarginY)
            break;
        const int32_t screenTop = Y + slotTop;
        const int32_t screenBottom = Y + RoundedTop(i + 1) - ScrollY + MarginY;
        // The top edge is excluded and the bottom edge included, so a pointer on the border of two
        // lines picks the upper one alone.
        if (HighlightOn != 0 && GUI_Input.VirtualY > screenTop && GUI_Input.VirtualY <= screenBottom)
            SetHighlightedItem(Lines[static_cast<size_t>(i)].ItemId);
    }
    OnOverPressed(this);
}

void GUI_ListKeys()
{
    TGUI_StringList* list = GUI_Input.FocusedList;
    if (list == nullptr)
        return;
    // A step a press, then one every KeyRepeat ms while the key stays held.
    const int32_t now = GUI_Now();
    const int32_t ups = GUI_KeyActions(VK_UP, now, list->KeyRepeat);
    const int32_t downs = GUI_KeyActions(VK_DOWN, now, list->KeyRepeat);
    if (ups == 0 && downs == 0)
        return;
    GUI_Input.ListKeyTime = now;
    // With highlighting on, the arrow keys move from item to item and ShowItem scrolls after them;
    // otherwise each step scrolls one pixel. Steps up are taken before steps down, and steps down
    // stop at LastItemId.
    if (list->HighlightOn != 0) {
        int32_t d = list->HighlightedItem;
        for (int32_t i = 0; i < ups && d > 0; i++)
            d--;
        for (int32_t i = 0; i < downs && d < list->LastItemId; i++)
            d++;
        list->SetHighlightedItem(d);
        list->ShowItem(d);
    } else {
        if (ups > 0)
            list->SetScroll(list->ScrollTarget - ups);
        if (downs > 0)
            list->SetScroll(list->ScrollTarget + downs);
    }
    list->OnScroll(list);
}

void GUI_ListFocusLost()
{
    GUI_ResetFocusHooks();
    GUI_Input.FocusedList = nullptr;
}
