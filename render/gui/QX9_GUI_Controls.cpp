// QX9_GUI: buttons, labels, check boxes, edits and scroll bars.
#include "render/gui/QX9_GUI_Controls.h"

#include <algorithm>
#include <cmath>

#include "engine/QX9_Math.h"
#include "render/resources/QX9_Render_Fonts.h"
#include "render/QX9_Render_Sprites.h"
#include "render/QX9_Render_StateKey.h"

namespace {

// Turns mouse calls into control state and that state into sprites. The mouse methods set looks,
// fades, focus or the scroll position and then call the owner's handlers; Draw works out the
// picture from those fields on every frame. Labels print into their text sprite when a property
// changes, while an edit prints during Draw. An edit takes the keyboard by naming itself in
// GUI_Input and installing three hooks, which act on whichever edit is named there. Fades, the
// caret and continuous scrolling are computed from GUI_Now against a stored start time, so they do
// not depend on the frame rate.
const T3D_Sprite* SpriteOf(const T3D_Render* render, int32_t index)
{
    return render != nullptr ? render->Sprite_Get(index) : nullptr;
}

// The font index itself when it names a font, else -1.
int32_t ValidFont(const T3D_Render* render, int32_t font)
{
    return render != nullptr && render->Font_Get(font) != nullptr ? font : -1;
}

// Blend modes of printed text: 1 blended over, 2 and 3 added.
void SetTextBlending(T3D_Render* render, int32_t textSprite, uint8_t mode)
{
    T3D_Sprite* sprite = render != nullptr ? render->Sprite_Get(textSprite) : nullptr;
    if (sprite == nullptr)
        return;
    static constexpr int32_t Blends[3][2] = {{0, 2}, {2, 2}, {2, 1}}; // destination, source
    // Any other mode leaves the sprite's blend states as they are.
    if (mode < 1 || mode > 3)
        return;
    sprite->SetRenderState(RSK_DESTBLEND, Blends[mode - 1][0]);
    sprite->SetRenderState(RSK_SRCBLEND, Blends[mode - 1][1]);
}

} // namespace

int32_t GUI_CreateTextSprite(T3D_Render* render, int32_t srcBlend)
{
    if (render == nullptr)
        return -1;
    const int32_t index = render->Sprite_Add(0, 0);
    T3D_Sprite* sprite = render->Sprite_Get(index);
    sprite->SetRenderState(RSK_FILTER(0), 0);
    sprite->SetRenderState(RSK_ALPHAMODE, static_cast<int32_t>(RSK_ALPHA_BLEND));
    sprite->SetRenderState(RSK_DESTBLEND, 2);
    sprite->SetRenderState(RSK_CULL, 4);
    // A negative value leaves the source blend as Sprite_Add made it; the label passes -1 and
    // calls SetBlending right after.
    if (srcBlend >= 0)
        sprite->SetRenderState(RSK_SRCBLEND, srcBlend);
    return index;
}

// ---------------------------------------------------------------------------
// Button

TGUI_Button::TGUI_Button(T3D_Render* render) : TGUI_Object(render) {}

// Current becomes the target look at once; Draw lays it over FadeFrom with growing alpha until the
// duration has passed. A duration of 0 shows the target immediately.
void TGUI_Button::StartFade(int32_t duration, int32_t from, int32_t to)
{
    FadeStart = GUI_Now();
    FadeTime = duration;
    FadeFrom = from;
    Current = to;
}

void TGUI_Button::SetHeld()
{
    Held = 1;
}

void TGUI_Button::ClearHeld()
{
    Held = 0;
    // Only a button still showing its pressed look fades back; any other look stays as it is.
    if (Current == Pressed)
        StartFade(FadeUp, Pressed, Normal);
}

void TGUI_Button::MouseDown()
{
    if (Visible == 0 || Held != 0)
        return;
    // A positive EnterTime makes the fade start from the hover look, otherwise from the normal
    // one.
    StartFade(FadeDown, EnterTime > 0 ? Hover : Normal, Pressed);
    OnMouseDown(this);
}

void TGUI_Button::MouseUp()
{
    if (Visible == 0)
        return;
    // A held button keeps its current look on release until ClearHeld. Otherwise LeaveTime tells
    // whether the mouse went away during the press and so which look to return to.
    if (Held == 0)
        StartFade(FadeUp, Pressed, LeaveTime > 0 ? Normal : Hover);
    OnClick(this);
}

void TGUI_Button::MouseEnter()
{
    if (Visible == 0 || Held != 0)
        return;
    FadeStart = GUI_Now();
    // A negative PressTime means no press is in progress. Entering again during a press only stops
    // the fade and keeps the current look.
    if (PressTime < 0) {
        FadeTime = FadeEnter;
        FadeFrom = Normal;
        Current = Hover;
    } else {
        FadeTime = 0;
    }
    OnEnter(this);
}

void TGUI_Button::MouseLeave()
{
    if (Visible == 0)
        return;
    FadeStart = GUI_Now();
    FadeTime = 0;
    // Leaving while held or during a press changes no look; MouseUp or ClearHeld picks the next
    // one.
    if (Held == 0 && PressTime < 0) {
        FadeTime = FadeLeave;
        FadeFrom = Hover;
        Current = Normal;
    }
    OnLeave(this);
}

void TGUI_Button::Draw(int32_t scene)
{
    if (Visible == 0 || scene == -1 || Normal == -1 || Pressed == -1 || Render == nullptr)
        return;
    SizeFromSprite(Normal);
    // Current stays -1 until the first mouse event or draw picks a look.
    if (Current == -1)
        Current = Normal;
    if (Enabled == 0) {
        Render->Sprite_Draw(scene, Disabled != -1 ? Disabled : Pressed, X, Y, 255);
        return;
    }
    // Untouched since the window was shown: the plain look.
    if (LeaveTime == -1 && EnterTime == -1 && Held == 0) {
        Current = Normal;
        FadeTime = 0;
    }
    if (FadeTime > 0 && FadeFrom != -1) {
        // With FadeTime 200, 50 ms after the start gives 50 * 255 / 200 = 63. FadeTime is not
        // cleared when a fade ends, so the difference keeps growing; after about 2.3 hours the
        // product would overflow 32 bits, hence the 64-bit arithmetic.
        const int64_t a = static_cast<int64_t>(GUI_Now() - FadeStart) * 255 / FadeTime;
        if (a >= 255) {
            Render->Sprite_Draw(scene, Current, X, Y, 255);
        } else {
            // The old look is drawn opaque underneath, so the background does not shine through
            // halfway.
            Render->Sprite_Draw(scene, FadeFrom, X, Y, 255);
            // Alpha -1 means "the sprite's own"; a clock that stepped back
            // shows the new look transparent.
            Render->Sprite_Draw(scene, Current, X, Y, static_cast<int32_t>(std::max<int64_t>(a, 0)));
        }
        return;
    }
    Render->Sprite_Draw(scene, Current, X, Y, -1);
}

// ---------------------------------------------------------------------------
// Label

TGUI_Label::TGUI_Label(T3D_Render* render) : TGUI_Object(render)
{
    TextSprite = GUI_CreateTextSprite(render, -1);
    SetBlending(1);
}

void TGUI_Label::RenderText()
{
    T3D_Font* font = Render->Font_Get(Font);
    T3D_Sprite* sprite = Render->Sprite_Get(TextSprite);
    if (font == nullptr || sprite == nullptr)
        return;
    // Empty text is not printed; the sprite may keep its old content because Draw skips a label
    // without text.
    if (!Text.empty())
        font->PrintTextWide(Text, TextSprite, Interval, Color);
    // Text that is too wide is squeezed, not cut: with MaxWidth 100 and a printed width of 125 the
    // factor is 0.8, and the other direction keeps its scale of 1.
    if (MaxWidth > 0 && static_cast<float>(MaxWidth) < sprite->Width)
        sprite->ScaleQuad(0, static_cast<float>(MaxWidth) / sprite->Width, 1);
}

void TGUI_Label::TakeSize()
{
    // Must follow RenderText, since it takes the size of the printed and possibly squeezed sprite.
    // Draw aligns by this Width.
    if (const T3D_Sprite* sprite = Render->Sprite_Get(TextSprite)) {
        Width = Rounded(sprite->Width);
        Height = Rounded(sprite->Height);
    }
}

void TGUI_Label::SetText(const std::u16string& text)
{
    // Unchanged text returns before any printing, so a caller may set it every frame at little
    // cost.
    if (text == Text)
        return;
    Text = text;
    RenderText();
    TakeSize();
}

void TGUI_Label::SetFont(int32_t font)
{
    // An index that names no font becomes -1, and Draw then shows nothing until a valid font is
    // set.
    font = ValidFont(Render, font);
    if (font == Font)
        return;
    Font = font;
    if (!Text.empty()) {
        RenderText();
        TakeSize();
    }
}

void TGUI_Label::SetColor(uint32_t colour)
{
    Color = colour;
    // The colour is part of the print, so the text is printed again; the size is not taken again
    // because text, font and interval are the same.
    RenderText();
}

void TGUI_Label::SetInterval(int32_t interval)
{
    if (interval == Interval)
        return;
    Interval = interval;
    RenderText();
    TakeSize();
}

void TGUI_Label::SetBlending(uint8_t mode)
{
    if (mode == Blending)
        return;
    Blending = mode;
    SetTextBlending(Render, TextSprite, mode);
}

void TGUI_Label::Draw(int32_t scene)
{
    if (Visible == 0 || Font == -1 || Text.empty() || Render == nullptr)
        return;
    // X is the anchor, not always the left edge. With X 100 and Width 40, Align 2 centres the text
    // at 80, Align 3 ends it at X by starting at 60, and other values start at 100.
    DrawX = Align == 2 ? X - Width / 2 : Align == 3 ? X - Width : X;
    Render->Sprite_Draw(scene, TextSprite, DrawX, Y, -1);
}

// ---------------------------------------------------------------------------
// Check box

TGUI_CheckBox::TGUI_CheckBox(T3D_Render* render) : TGUI_Object(render) {}

void TGUI_CheckBox::MouseUp()
{
    // Toggled before the handler runs, so OnClick reads the new value.
    Checked = Checked != 0 ? 0 : 1;
    OnClick(this);
}

void TGUI_CheckBox::Draw(int32_t scene)
{
    if (Visible == 0 || scene == -1 || Unchecked == -1 || UncheckedPressed == -1 || CheckedNormal == -1 ||
        CheckedPressed == -1 || Render == nullptr)
        return;
    const T3D_Sprite* box = Render->Sprite_Get(Unchecked);
    int32_t captionWidth = 0, captionHeight = 0;
    if (const T3D_Font* font = Render->Font_Get(CaptionFont))
        font->MeasureText(Caption, captionWidth, captionHeight, -1000, true);
    const int32_t boxWidth = box != nullptr ? Rounded(box->Width) : 0;
    const int32_t boxHeight = box != nullptr ? Rounded(box->Height) : 0;
    // The size is worked out on each draw, so a new caption or font counts from the next frame. A
    // 16 wide box, a 60 wide caption and a gap of 4 give 80.
    Width = boxWidth + captionWidth + CaptionGap;
    Height = std::max(boxHeight, captionHeight);

    int32_t look;
    if (Enabled != 0) {
        const bool pressed = PressTime > 0;
        look = Checked != 0 ? (pressed ? CheckedPressed : CheckedNormal) : (pressed ? UncheckedPressed : Unchecked);
    } else if (Checked != 0) {
        // Without a disabled sprite the pressed look of the same state is used, so a disabled box
        // still shows whether it is checked.
        look = CheckedDisabled != -1 ? CheckedDisabled : CheckedPressed;
    } else {
        look = UncheckedDisabled != -1 ? UncheckedDisabled : UncheckedPressed;
    }
    Render->Sprite_Draw(scene, look, X, Y, -1);
}

// ---------------------------------------------------------------------------
// Edit

TGUI_Edit::TGUI_Edit(T3D_Render* render) : TGUI_Object(render)
{
    // Destination 2 from the helper with source 2 here equals mode 2 of SetTextBlending.
    TextSprite = GUI_CreateTextSprite(render, 2);
}

void TGUI_Edit::SetFont(int32_t font)
{
    Font = ValidFont(Render, font);
}

void TGUI_Edit::SetBlending(uint8_t mode)
{
    if (mode == Blending)
        return;
    Blending = mode;
    SetTextBlending(Render, TextSprite, mode);
}

bool TGUI_Edit::HasFocus() const
{
    // The pointer alone is not enough: another control may have installed its own hooks, and then
    // the keyboard no longer comes here.
    return GUI_Input.FocusedEdit == this && GUI_OnTypedText == GUI_EditTypedText && GUI_OnKeys == GUI_EditKeys &&
           GUI_OnFocusLost == GUI_EditFocusLost;
}

void TGUI_Edit::MouseUp()
{
    if (GUI_Input.FocusedEdit != this) {
        // Runs before FocusedEdit changes, because the hook of a focused edit settles the text of
        // the edit named there and then clears the name. It also resets the hooks, so the new ones
        // are installed afterwards.
        GUI_OnFocusLost();
        // The text to go back to on Escape.
        SavedText = Text;
        CaretOn = 1;
    }
    GUI_Input.FocusedEdit = this;
    GUI_OnTypedText = GUI_EditTypedText;
    GUI_OnKeys = GUI_EditKeys;
    GUI_OnFocusLost = GUI_EditFocusLost;
    OnClick(this);
}

void TGUI_Edit::TakeFocus()
{
    MouseUp();
    // Stands in for a real mouse release: GUI_EditKeys counts the caret's blinking from this time.
    ReleaseTime = GUI_Now();
    CaretOn = 1;
}

namespace {

// The edit gives the keyboard up.
void DropFocus(TGUI_Edit& edit)
{
    // SavedText is not touched here, so callers store or restore the text themselves.
    edit.CaretOn = 0;
    GUI_ResetFocusHooks();
    GUI_Input.FocusedEdit = nullptr;
}

} // namespace

void GUI_EditTypedText()
{
    TGUI_Edit* edit = GUI_Input.FocusedEdit;
    if (edit == nullptr || edit->Visible == 0)
        return;
    const T3D_Font* font = edit->Render != nullptr ? edit->Render->Font_Get(edit->Font) : nullptr;
    if (font == nullptr)
        return;
    for (char16_t c : GUI_Input.TypedText) {
        edit->Text.push_back(c);
        int32_t width = 0, height = 0;
        font->MeasureText(edit->Text, width, height, -1000, true);
        // The whole text is measured after each character against the width inside both margins:
        // Width 100 and Margin 5 leave 90. Characters still waiting after the one that did not fit
        // are discarded.
        if (edit->Width - 2 * edit->Margin < width) {
            // Full: keep what fitted and stop taking input.
            edit->Text.pop_back();
            edit->SavedText = edit->Text;
            DropFocus(*edit);
            return;
        }
    }
}

void GUI_EditKeys()
{
    TGUI_Edit* edit = GUI_Input.FocusedEdit;
    if (edit == nullptr || edit->Visible == 0)
        return;
    int32_t phase = 1;
    // With a CaretPeriod of 500 the caret is on for 0 to 499 ms after the release, off for 500 to
    // 999, and so on. A period of 0 keeps it on; without a positive ReleaseTime it is off.
    if (edit->ReleaseTime > 0)
        phase = edit->CaretPeriod > 0 ? ((GUI_Now() - edit->ReleaseTime) / edit->CaretPeriod) & 1 : 0;
    edit->CaretOn = phase == 0 ? 1 : 0;

    // One branch per step: while Backspace is down, Escape and Return are not looked at.
    if (GUI_Keys[VK_BACK].Down != 0) {
        // One character a press, then the desktop's repeat while held.
        const size_t remove = static_cast<size_t>(GUI_KeyActions(VK_BACK, GUI_Now()));
        // Limited to the text's length: five repeats due on a text of two characters erase two.
        edit->Text.erase(edit->Text.size() - std::min(remove, edit->Text.size()));
    } else if (GUI_Keys[VK_ESCAPE].Down != 0) {
        edit->Text = edit->SavedText;
        // The restored text is the one saved when the edit took the focus.
        DropFocus(*edit);
    } else if (GUI_Keys[VK_RETURN].Down != 0 && !edit->Text.empty()) {
        edit->SavedText = edit->Text;
        // Focus is given up before the handler runs, so a handler that gives the focus to an edit
        // again is not undone. Return on an empty text does nothing.
        DropFocus(*edit);
        edit->OnCommit(nullptr);
    }
}

void GUI_EditFocusLost()
{
    TGUI_Edit* edit = GUI_Input.FocusedEdit;
    if (edit != nullptr) {
        // The flag decides whether leaving cancels the typing or accepts it.
        if (edit->RestoreOnFocusLoss != 0)
            edit->Text = edit->SavedText;
        else
            edit->SavedText = edit->Text;
        edit->CaretOn = 0;
    }
    // Done even when no edit is named, so the hooks end up empty in either case.
    GUI_ResetFocusHooks();
    GUI_Input.FocusedEdit = nullptr;
}

void TGUI_Edit::Draw(int32_t scene)
{
    if (Visible == 0 || scene == -1 || Render == nullptr)
        return;
    T3D_Font* font = Render->Font_Get(Font);
    if (font == nullptr)
        return;
    if (Sprite != -1)
        SizeFromSprite(Sprite);
    int32_t textWidth = 0, textHeight = 0;
    // Measured without the caret, so centred text does not shift when the caret blinks.
    font->MeasureText(Text, textWidth, textHeight, -1000, true);
    const int32_t tx = Align == 2 ? X + (Width - textWidth) / 2 : X + Margin;
    // The height grows to fit the text and is not reduced again later.
    if (Height < textHeight)
        Height = textHeight;
    const int32_t ty = Y + (Height - textHeight) / 2;
    if (Sprite != -1)
        Render->Sprite_Draw(scene, Sprite, X, Y, -1);
    if (Text.empty() && CaretOn == 0)
        return;
    // The caret is added to a copy and never becomes part of Text.
    std::u16string shown = Text;
    if (CaretOn != 0)
        shown.push_back(u'|');
    font->PrintTextWide(shown, TextSprite, Interval, Color);
    Render->Sprite_Draw(scene, TextSprite, tx, ty, -1);
}

// ---------------------------------------------------------------------------
// Scroll bar

TGUI_ScrollBar::TGUI_ScrollBar(T3D_Render* render) : TGUI_Object(render) {}

void TGUI_ScrollBar::SetPosition(float value)
{
    // The result lies between 0 and 1. NaN fails the comparison and gives 0.
    Position = value >= 0 ? std::min(value, 1.0f) : 0.0f;
}

int32_t TGUI_ScrollBar::MouseOffset() const
{
    // Orientation 0 is a vertical bar. Offsets run from the bar's top or left edge in virtual GUI
    // pixels, the same unit as ArrowSize.
    return Orientation == 0 ? GUI_Input.VirtualY - Y : GUI_Input.VirtualX - X;
}

int32_t TGUI_ScrollBar::Length() const
{
    return Orientation == 0 ? Height : Width;
}

int32_t TGUI_ScrollBar::SliderLength() const
{
    return Orientation == 0 ? SliderHeight : SliderWidth;
}

int32_t TGUI_ScrollBar::SliderOffset() const
{
    // With ArrowSize 16, a travel of 100 and Position 0.25 the slider starts at 16 + 25 = 41.
    return ArrowSize + Rounded(static_cast<float>(Travel()) * Position);
}

void TGUI_ScrollBar::MouseDown()
{
    const int32_t a = MouseOffset();
    const int32_t far = Length() - ArrowSize;
    // On a bar 200 long with arrows of 16, offsets below 16 hit the first arrow and those above
    // 184 the second. A press between them moves nothing here; MouseOver does the dragging.
    if (a < ArrowSize || a > far) {
        const bool first = a < ArrowSize;
        Mode = first ? 1 : 2;
        (first ? ArrowA : ArrowB) = first ? ArrowAPressed : ArrowBPressed;
        // A continuous bar only notes its start here, and MouseOver moves it while the button is
        // down. Otherwise the press moves the bar by one Step.
        if (Continuous != 0) {
            PressStart = GUI_Now();
            BasePosition = Position;
        } else {
            SetPosition(first ? Position - Step : Position + Step);
        }
    }
    OnMouseDown(this);
}

void TGUI_ScrollBar::MouseOver()
{
    const int32_t a = MouseOffset();
    const int32_t s = ArrowSize, t = SliderLength(), far = Length() - s, travel = Travel();
    if (a >= s && a <= far) {
        // Moving from a pressed arrow onto the track ends the arrow's scrolling, and with the
        // button still down the slider is dragged from then on.
        Mode = 0;
        ArrowA = ArrowANormal;
        ArrowB = ArrowBNormal;
        const int32_t start = SliderOffset();
        Slider = a >= start && a <= start + t ? SliderHover : SliderNormal;
    } else {
        Slider = SliderNormal;
        // While an arrow is pressed (Mode 1 or 2) it keeps its pressed look instead of the hover
        // one.
        if (Mode == 0) {
            ArrowA = a < s ? ArrowAHover : ArrowANormal;
            ArrowB = a > far ? ArrowBHover : ArrowBNormal;
        }
    }
    if (GUI_Keys[GUI_KEY_LBUTTON].Down == 0 && GUI_Keys[GUI_KEY_RBUTTON].Down == 0) {
        OnOver(this);
        return;
    }
    const int32_t now = GUI_Now();
    if (Mode == 0) {
        // The slider's centre follows the mouse. A bar without travel has
        // nowhere to drag: it stays at 0.
        const int32_t p = std::clamp(a - s - t / 2, 0, std::max(travel, 0));
        // Compared before Position is overwritten, so ChangeTime moves only when the slider shifts
        // by at least a pixel.
        if (p != SliderOffset() - s)
            ChangeTime = now;
        Position = travel > 0 ? static_cast<float>(p) / static_cast<float>(travel) : 0.0f;
    } else if (Continuous != 0) {
        // Speed is in Position units per second, counted from the press and not added up per
        // frame: from 0.2 at Speed 0.5, 400 ms on the second arrow reach 0.4.
        const float d = static_cast<float>(now - PressStart) * Speed / 1000.0f;
        SetPosition(Mode == 1 ? BasePosition - d : BasePosition + d);
        ChangeTime = now;
    }
    OnOverPressed(this);
}

void TGUI_ScrollBar::MouseUp()
{
    Mode = 0;
    OnClick(this);
}

void TGUI_ScrollBar::MouseLeave()
{
    // Also stops continuous scrolling: if the mouse comes back with the button down, MouseOver
    // drags the slider.
    Mode = 0;
    ArrowA = ArrowANormal;
    ArrowB = ArrowBNormal;
    Slider = SliderNormal;
    OnLeave(this);
}

void TGUI_ScrollBar::Draw(int32_t scene)
{
    if (Visible == 0 || scene < 0 || ArrowANormal < 0 || ArrowBNormal < 0 || SliderNormal < 0 || Render == nullptr)
        return;
    // The current looks may still be -1 before any mouse event, so the normal ones stand in for
    // them.
    const int32_t arrowA = ArrowA != -1 ? ArrowA : ArrowANormal;
    const int32_t arrowB = ArrowB != -1 ? ArrowB : ArrowBNormal;
    const int32_t slider = Slider != -1 ? Slider : SliderNormal;
    const T3D_Sprite* a = SpriteOf(Render, arrowA);
    const T3D_Sprite* b = SpriteOf(Render, arrowB);
    const int32_t aw = a != nullptr ? Rounded(a->Width) : 0, ah = a != nullptr ? Rounded(a->Height) : 0;
    const int32_t bw = b != nullptr ? Rounded(b->Width) : 0, bh = b != nullptr ? Rounded(b->Height) : 0;
    if (Sprite != -1)
        Render->Sprite_Draw(scene, Sprite, X, Y, -1);
    // Added to ArrowSize below, this gives the same place as SliderOffset, so the drawn slider
    // matches the range MouseOver tests.
    const int32_t along = Rounded(static_cast<float>(Travel()) * Position);
    if (Orientation == 0) {
        const int32_t x = X + (Width - aw) / 2;
        Render->Sprite_Draw(scene, arrowA, x, Y, -1);
        Render->Sprite_Draw(scene, arrowB, x, Y + Height - bh, -1);
        // A disabled bar shows its arrows without a slider.
        if (Enabled != 0)
            Render->Sprite_Draw(scene, slider, X + (Width - SliderWidth) / 2, Y + ArrowSize + along, -1);
    } else {
        const int32_t y = Y + (Height - ah) / 2;
        Render->Sprite_Draw(scene, arrowA, X, y, -1);
        Render->Sprite_Draw(scene, arrowB, X + Width - bw, y, -1);
        if (Enabled != 0)
            Render->Sprite_Draw(scene, slider, X + ArrowSize + along, Y + (Height - SliderHeight) / 2, -1);
    }
}
