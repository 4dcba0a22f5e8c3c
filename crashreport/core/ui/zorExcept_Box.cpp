// zorExcept exception box: creation rules, countdown, close rules, keys and
// actions, the show-again loop, and the details model.
#include "crashreport/core/ui/zorExcept_Box.h"

#include <algorithm>

#include "crashreport/core/exception/zorExcept_Examine.h"
#include "crashreport/core/exception/zorExcept_Process.h"
#include "crashreport/core/handling/zorExcept_Restart.h"
#include "crashreport/diagnostics/support/zorStrings.h"

namespace {

// The clock is not read here: the caller's now goes to AutoActionDue together with
// ExceptionTimeHistory, so the focus and countdown choices made in one constructor call judge the
// same moment.
bool Due(IZXException& exception, const char* key, int64_t now)
{
    return AutoActionDue(exception.ReadSettingInt(key), ExceptionTimeHistory, now);
}

// The raw text of a setting, its placeholders not yet filled.
std::u16string RawSetting(TIZXException& exception, std::string_view key)
{
    TSettingValue value;
    // A missing key and a key whose value is not a text both give an empty string, so callers
    // can't tell the two apart.
    if (!exception.LookupProperty(key, true, value) || value.Kind != TSettingKind::Text)
        return u"";
    return value.Text;
}

// The template is read raw first and expanded in place afterwards, with the failure class and the
// already broken message as the fill for %errorDetails%. A template that is missing stays an empty
// text going into the expansion.
std::u16string FilledSetting(TIZXException& exception, std::string_view key, const std::u16string& message)
{
    std::u16string text = RawSetting(exception, key);
    ExpandSettingText(exception.ModuleHandle(), text, exception.FailureClass(), u"%errorDetails%", message);
    return text;
}

} // namespace

// The order is the priority: close beats restart, restart beats continue. An automatic action
// takes the focus only when its button is visible; the stored FocusedBtn is returned without such
// a check.
int32_t ChooseFocusedButton(IZXException& exception, int64_t now)
{
    if (Due(exception, "AutoClose", now) && exception.ReadSettingBool("CloseBtnVis"))
        return BoxBtnClose;
    if (Due(exception, "AutoRestart", now) && exception.ReadSettingBool("RestartBtnVis"))
        return BoxBtnRestart;
    if (exception.ReadSettingBool("AutoContinue") && exception.ReadSettingBool("ContinueBtnVis") &&
        exception.Continuable())
        return BoxBtnContinue;
    return exception.ReadSettingInt("FocusedBtn");
}

// Keeps the same priority as the focus choice, so for close and restart the focused button is also
// the one that counts down. For continue the conditions differ: its button need not be visible
// here.
int32_t ChooseCountdownButton(IZXException& exception, int64_t now)
{
    if (Due(exception, "AutoClose", now) && exception.ReadSettingBool("CloseBtnVis"))
        return BoxBtnClose;
    if (Due(exception, "AutoRestart", now) && exception.ReadSettingBool("RestartBtnVis"))
        return BoxBtnRestart;
    if (exception.ReadSettingBool("AutoContinue") && exception.Continuable())
        return BoxBtnContinue;
    return -1;
}

// Only messages of 30 characters or more can change: with a length of 40 the full stop may stand
// at 30 down to 20, with 29 the loop doesn't start. The length is signed so that a short message
// gives a negative start instead of wrapping round.
std::u16string BreakMessageLines(const std::u16string& message)
{
    std::u16string text = message;
    const int64_t length = static_cast<int64_t>(message.size());
    // From the end, so the positions still to look at keep their place.
    for (int64_t p = length - 10; p >= 20; --p) {
        const size_t at = static_cast<size_t>(p - 1); // p counts from 1
        // Only the blank is replaced, by two characters, so the text grows by one for each break
        // and everything behind it shifts.
        if (at + 1 < text.size() && text[at] == u'.' && text[at + 1] == u' ')
            text.replace(at + 1, 1, u"\r\n");
    }
    return text;
}

// Scales the elapsed time to the width; adding d * 500 before dividing by d * 1000 rounds to the
// nearest position. With 10 seconds, 5000 ms and width 100 this gives 505000 / 10000 = 50. The
// sums are done in 64 bits, since time times width can outgrow 32.
int32_t CountdownPosition(uint64_t elapsedMs, int32_t delaySeconds, int32_t width, bool ugly)
{
    // Also keeps the divisions below from dividing by zero.
    if (delaySeconds <= 0)
        return 0;
    const int64_t d = delaySeconds;
    const int64_t t = static_cast<int64_t>(elapsedMs);
    // The ugly button keeps a margin: the position runs from 5 to width - 6. At width 100 and the
    // full 10 seconds it is 895000 / 10000 + 5 = 94.
    if (ugly)
        return static_cast<int32_t>((t * (width - 11) + d * 500) / (d * 1000) + 5);
    return static_cast<int32_t>((t * width + d * 500) / (d * 1000));
}

TExceptionBox::TExceptionBox(TIZXException& exception, int32_t variant, int64_t now)
    : Owner(exception), VariantValue(variant)
{
    // Must come before the buttons are read below: the report is already shown, so the show button
    // is to be hidden. The change is written to the exception's settings and outlives this box.
    if (variant == 0 && exception.ReadSettingBool("AutoShowBugRep"))
        exception.WriteSettingBool("ShowBtnVis", false);
    Focused = ChooseFocusedButton(exception, now);
    exception.WriteSettingInt("FocusedBtn", Focused);

    const std::u16string message = BreakMessageLines(exception.FailureText());
    const bool frozen = exception.FailureKind() == ZorFailureFrozen;
    if (variant == 0) {
        // The break positions were counted in the bare message, before the template puts its own
        // text around it.
        MessageText = FilledSetting(exception, frozen ? "FrozenMsg" : "ExceptMsg", message);
        CaptionText = FilledSetting(exception, "TitleBar", message);
    } else {
        // In the message variants only a freeze uses a template; other failures show the bare
        // message, and the caption is the file name of module 0 without its folder.
        MessageText = frozen ? FilledSetting(exception, "FrozenMsg", message) : message;
        std::u16string name = ModuleFileName(0);
        const size_t slash = name.rfind(u'/');
        if (slash != std::u16string::npos)
            name.erase(0, slash + 1);
        CaptionText = StripExtension(name);
    }

    if (variant == 0) {
        static const char* const visible[BoxBtnCount] = {"SendBtnVis",     "SaveBtnVis",    "PrintBtnVis", "ShowBtnVis",
                                                         "ContinueBtnVis", "RestartBtnVis", "CloseBtnVis"};
        static const char* const captions[BoxBtnCount] = {
            "SendBtnTxt", "SaveBtnTxt", "PrintBtnTxt", "ShowBtnTxt", "ContinueBtnTxt", "RestartBtnTxt", "CloseBtnTxt"};
        for (int32_t i = 0; i < BoxBtnCount; ++i) {
            Buttons[i].Visible = exception.ReadSettingBool(visible[i]);
            Buttons[i].Caption = exception.ReadSettingText(captions[i]);
        }
        TBoxButtonState& continueButton = Buttons[BoxBtnContinue];
        // Continue is greyed only when restart or close is there to use instead. As the sole way
        // out it stays enabled, and Press then turns it into a close.
        if (continueButton.Visible && !exception.Continuable() &&
            (Buttons[BoxBtnRestart].Visible || Buttons[BoxBtnClose].Visible)) {
            continueButton.Enabled = false;
            continueButton.CannotContinueImage = true;
        }
        // Set for the full box only; the message variants keep Countdown at -1 and so never press
        // by themselves.
        Countdown = ChooseCountdownButton(exception, now);
        ReportShownValue = exception.ReadSettingBool("AutoShowBugRep");
    } else {
        Buttons[BoxBtnContinue] = {true, true, false, exception.ReadSettingText("OkBtnTxt")};
        if (variant == 2)
            Buttons[BoxBtnShow] = {true, true, false, exception.ReadSettingText("DetailsBtnTxt")};
    }
}

// The delay is widened before it is multiplied, so a large AutoDelay can't overflow 32 bits.
uint64_t TExceptionBox::CountdownMs() const
{
    const int32_t delay = Owner.ReadSettingInt("AutoDelay");
    return Countdown < 0 || delay <= 0 ? 0 : static_cast<uint64_t>(delay) * 1000;
}

// Finds the press time from the same formula the ticks use, so a caller can sleep until then
// instead of ticking. The press comes a little after the delay, because the position must pass the
// end, not just reach it: 10 seconds at width 100 give 10050 ms, or 10057 ms with ugly buttons.
uint64_t TExceptionBox::CountdownPressMs(int32_t width) const
{
    const uint64_t whole = CountdownMs();
    if (whole == 0)
        return 0;
    const int32_t delay = Owner.ReadSettingInt("AutoDelay");
    const bool ugly = Owner.ReadSettingBool("UglyBtns");
    const int32_t end = ugly ? width - 6 : width;
    // The position grows with the time: the first past the end by halving.
    uint64_t low = 0, high = 2 * whole + 1000;
    // Low never goes past the first pressing time, and high is lowered only to times that do
    // press; they meet at the first one.
    while (low < high) {
        const uint64_t middle = (low + high) / 2;
        if (CountdownPosition(middle, delay, width, ugly) > end)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

int32_t TExceptionBox::CountdownTick(uint64_t elapsedMs, int32_t width, bool& press)
{
    press = false;
    const int32_t delay = Owner.ReadSettingInt("AutoDelay");
    // Without a running countdown the last position is returned again, which is -1 if there was no
    // tick yet.
    if (Countdown < 0 || delay <= 0)
        return LastPosition;
    const bool ugly = Owner.ReadSettingBool("UglyBtns");
    const int32_t position = CountdownPosition(elapsedMs, delay, width, ugly);
    LastPosition = position;
    if (position > (ugly ? width - 6 : width)) {
        press = true;
        // This also makes CountdownButton answer -1, so a caller that wants to know which button
        // was pressed must read it before this tick.
        Countdown = -1; // pressed once
    }
    return position;
}

// The focused button wins if it is one that ends the box. Otherwise the mildest action comes
// first: a visible continue that can work, then close, then restart. A message box whose program
// can't continue gets close, though it shows no such button.
int32_t TExceptionBox::CloseButton() const
{
    if (Focused == BoxBtnContinue || Focused == BoxBtnRestart || Focused == BoxBtnClose)
        return Focused;
    if (Buttons[BoxBtnContinue].Visible && Owner.Continuable())
        return BoxBtnContinue;
    if (Buttons[BoxBtnClose].Visible)
        return BoxBtnClose;
    if (Buttons[BoxBtnRestart].Visible)
        return BoxBtnRestart;
    return MessageVariant() ? BoxBtnClose : -1;
}

// Send, save and print leave the box open, so the run loop presents it again; the other buttons
// close it. A button number not listed only stops the countdown.
void TExceptionBox::Press(int32_t button, THandlerWindow window)
{
    StopCountdown();
    bool handled = false;
    switch (button) {
    case BoxBtnShow:
        // The slot may be empty. The handlers are told of the show, but what they put into handled
        // doesn't change what follows.
        if (ZorSlots().NotifyHandlers)
            ZorSlots().NotifyHandlers(window, ZorHandlerAction, ZorActionShowReport, handled, Owner);
        ShowAgainValue = true;
        Closed = true;
        break;
    case BoxBtnSend:
        Owner.SendReport(window);
        break;
    case BoxBtnSave:
        Owner.SaveReport(window);
        break;
    case BoxBtnPrint:
        Owner.PrintReport(window);
        break;
    case BoxBtnContinue:
        // OK in the message variants comes here too: when the program can't continue, the press
        // falls through and closes the program.
        if (Owner.Continuable()) {
            Owner.ContinueProgram(window);
            Closed = true;
            break;
        }
        [[fallthrough]];
    case BoxBtnClose:
        // Returns only when a handler took the close over, or there is no end.
        Owner.CloseProgram(window);
        Closed = true;
        break;
    case BoxBtnRestart:
        Owner.RestartProgram(window);
        Closed = true;
        break;
    default:
        break;
    }
}

void TExceptionBox::Key(TBoxKey key, THandlerWindow window)
{
    switch (key) {
    case TBoxKey::Escape: {
        // With no button to take (-1) the box stays open, and the run loop calls the presenter
        // again.
        const int32_t button = CloseButton();
        if (button >= 0)
            Press(button, window);
        break;
    }
    case TBoxKey::F1: {
        bool handled = false;
        if (ZorSlots().NotifyHandlers)
            ZorSlots().NotifyHandlers(window, ZorHandlerAction, ZorActionHelp, handled, Owner);
        break;
    }
    case TBoxKey::CtrlC:
        // The setting is read at the moment of the key, not taken from the state stored at
        // creation.
        CopyTextToClipboard(Owner.ReadSettingBool("AutoShowBugRep") ? Owner.ReportTextEx(true) : MessageText);
        break;
    }
}

// Each round builds a new box, since the constructor is what turns the settings into buttons,
// focus and countdown. The inner loop calls the presenter until some result closes the box.
void RunExceptionBox(TIZXException& exception, int32_t variant, bool /*beep*/, const TBoxPresenter& presenter)
{
    for (;;) {
        TExceptionBox box(exception, variant, NowInSeconds());
        while (!box.IsClosed()) {
            const int32_t result = presenter(box);
            if (result == BoxClosedOutside)
                box.Close();
            else if (result == BoxEndedBySignal)
                box.Press(BoxBtnClose, 0);
            else if (result == BoxClosedByWindow)
                box.Key(TBoxKey::Escape, 0);
            else if (result >= 0 && result < BoxBtnCount && box.Button(result).Visible && box.Button(result).Enabled)
                box.Press(result, 0);
            else
                box.Close(); // a presenter that cannot show the box
        }
        // The box with OK alone is never followed by another one, even if a show was asked for.
        if (variant == 3 || !box.ShowAgain())
            return;
        // These settings must be written before the next box is built. With AutoShowBugRep set,
        // its constructor hides the show button and marks the report as shown; variant 0 makes the
        // follow-up a full box even after a message box.
        exception.WriteSettingBool("AutoShowBugRep", true);
        exception.WriteSettingBool("AutoContinue", false);
        exception.WriteSettingInt("AutoRestart", 0);
        exception.WriteSettingInt("AutoClose", 0);
        variant = 0;
    }
}

// ---------------------------------------------------------------------------
// The details model

std::vector<std::u16string> DetailsTabCaptions(const std::vector<std::u16string>& stackTitles,
                                               const std::vector<std::u16string>& sectionTitles, bool leakReport)
{
    std::vector<std::u16string> tabs;
    if (!leakReport)
        tabs.push_back(u"general");
    if (!stackTitles.empty()) {
        // All stacks share one tab. The plural needs at least two titles and a "$" in the second;
        // the others are not looked at.
        const bool plural = stackTitles.size() > 1 && stackTitles[1].find(u'$') != std::u16string::npos;
        tabs.push_back(plural ? u"call stacks" : u"call stack");
    }
    for (const std::u16string& title : sectionTitles) {
        if (title == u"cpu registers")
            tabs.push_back(u"cpu regs");
        else if (title == u"disassembling")
            tabs.push_back(u"disasm");
        else
            tabs.push_back(title);
    }
    return tabs;
}

// Takes the full section titles as well as the short ones DetailsTabCaptions makes. Where the
// layout varies, columnGaps picks it: in "processes" the gaps are one fewer than the columns, so 3
// gaps mean 4 columns, and a number outside 3 to 6 gives no columns.
std::u16string SectionColumns(const std::u16string& section, int32_t columnGaps)
{
    if (section == u"general")
        return u"description|value";
    if (section == u"call stack" || section == u"call stacks")
        return u"^address|^ rel.|module|unit| line| rel.|function";
    if (section == u"cpu registers" || section == u"cpu regs")
        return u"reg.|content";
    if (section == u"memory dump" || section == u"stack dump")
        return u"address|data - hexadecimal|data - chars";
    if (section == u"modules")
        return u"^handle|file name| version|path";
    if (section == u"processes") {
        switch (columnGaps) {
        case 3:
            return u"^id|file name|priority|path";
        case 4:
            return u"^id|file name|session|priority|path";
        case 5:
            return u"^id|file name|gdi objects|user objects|priority|path";
        case 6:
            return u"^id|file name|session|gdi objects|user objects|priority|path";
        default:
            return u"";
        }
    }
    if (section == u"disassembling" || section == u"disasm")
        return columnGaps >= 3 ? u"address|line|asm code|comments" : u"address|asm code|comments";
    return u"";
}

std::vector<TColumn> ParseColumns(const std::u16string& columns)
{
    std::vector<TColumn> result;
    const int32_t count = columns.empty() ? 0 : ItemCountW(columns, u'|');
    for (int32_t i = 1; i <= count; ++i) {
        TColumn column;
        column.Caption = ItemW(columns, i, u'|');
        // The "^" is tested before the blank, so the marks must stand in that order: "^ rel."
        // becomes "rel.", right-aligned and indented. Only one blank is taken off.
        if (!column.Caption.empty() && column.Caption[0] == u'^') {
            column.RightAligned = true;
            column.Caption.erase(0, 1);
        }
        if (!column.Caption.empty() && column.Caption[0] == u' ') {
            column.Indented = true;
            column.Caption.erase(0, 1);
        }
        result.push_back(std::move(column));
    }
    return result;
}

namespace {

// Strips blanks but not tabs, which AutoColumns relies on when it trims a finished row: the tab of
// an empty first or last cell survives, so the columns stay in line.
std::u16string TrimBlanks(const std::u16string& text)
{
    const size_t first = text.find_first_not_of(u' ');
    if (first == std::u16string::npos)
        return u"";
    return text.substr(first, text.find_last_not_of(u' ') - first + 1);
}

} // namespace

// Looks for positions where the lines agree on a separator, using the longest line as the model.
// For "ab  x" and "c   yz" only index 2 qualifies, and the rows become "ab", tab, "x" and "c",
// tab, "yz". When the result is false, rows is left empty.
bool AutoColumns(const std::vector<std::u16string>& lines, std::vector<std::u16string>& rows)
{
    rows.clear();
    if (lines.empty())
        return false;
    size_t longest = 0;
    for (size_t i = 1; i < lines.size(); ++i)
        if (lines[i].size() > lines[longest].size())
            longest = i;
    const std::u16string& model = lines[longest];
    std::vector<bool> boundary(model.size(), false);
    for (size_t p = 0; p < model.size(); ++p) {
        const char16_t c = model[p];
        // A colon followed by a blank is no separator itself; it stays in its cell, and the blank
        // after it is judged instead.
        const bool colon = c == u':' && (p + 1 >= model.size() || model[p + 1] != u' ');
        if (!colon && c != u' ' && c != u'=' && c != u'|')
            continue;
        bool same = true;
        int32_t wideGaps = 0;
        for (const std::u16string& line : lines) {
            // A line too short to reach this position has no say in it.
            if (line.size() <= p)
                continue;
            if (line[p] != c) {
                same = false;
                break;
            }
            if (c == u' ' && (p + 1 >= line.size() || line[p + 1] == u' '))
                ++wideGaps;
        }
        // Blanks need more proof than the other separators: in at least two lines the blank must
        // be followed by another blank or the line's end. Single blanks between words that happen
        // to line up therefore don't split, and neither do the blanks of a lone line.
        boundary[p] = same && (c != u' ' || wideGaps >= 2);
    }
    if (std::find(boundary.begin(), boundary.end(), true) == boundary.end())
        return false;
    for (const std::u16string& line : lines) {
        std::u16string row;
        std::u16string cell;
        bool lastWasBoundary = false;
        for (size_t p = 0; p < line.size(); ++p) {
            if (p < boundary.size() && boundary[p]) {
                // A run of boundaries is one gap.
                if (!lastWasBoundary) {
                    row += TrimBlanks(cell) + u"\t";
                    cell.clear();
                }
                lastWasBoundary = true;
                continue;
            }
            lastWasBoundary = false;
            cell.push_back(line[p]);
        }
        // The last cell has no boundary behind it, so it is added here without a tab; a line that
        // ends before a boundary gets fewer cells.
        row += TrimBlanks(cell);
        rows.push_back(TrimBlanks(row));
    }
    return true;
}
