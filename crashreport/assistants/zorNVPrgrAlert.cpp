// zorNVPrgrAlert: progress windows, their weighted areas and their sinks.
#include "crashreport/assistants/zorNVPrgrAlert.h"

#include <algorithm>
#include <unistd.h>

#include "crashreport/diagnostics/support/zorStrings.h"
#include "platform/os/OS.h"

namespace {

// Keeps the state of a progress window and reports changes to a sink that does the showing. Work
// is split into weighted areas; the position runs from 0 to 1000 within the current area, and
// BarLocked turns it into a value for the whole. Changes are made under the alert's Lock, and the
// sink is called while it is held, so a sink must not wait for another thread that needs the
// alert. Until ShowAlert, changes are just stored. The sinks at the end print to stderr or record
// events.
std::mutex FactoryLock;
TProgressSinkFactory SinkFactory;

} // namespace

TIProgressAlert::TIProgressAlert(const std::u16string& title, TModuleHandle pictureModule,
                                 const std::u16string& pictureName, std::shared_ptr<IProgressSink> sink)
    : Sink(sink ? std::move(sink) : std::make_shared<TConsoleProgressSink>()), TitleText(title),
      PictureModule(pictureModule), PictureName(pictureName)
{
}

TIProgressAlert::~TIProgressAlert()
{
    // A window still showing gets its Closed call before the alert goes away.
    CloseAlert();
}

std::u16string TIProgressAlert::Title() const
{
    std::lock_guard guard(Lock);
    return TitleText;
}

void TIProgressAlert::SetProgressTitle(const std::u16string& title)
{
    std::lock_guard guard(Lock);
    // An equal title is not sent again. One set while hidden reaches the sink through ShowAlert.
    if (title == TitleText)
        return;
    TitleText = title;
    if (Shown)
        Sink->TitleChanged(TitleText);
}

int32_t TIProgressAlert::Position() const
{
    std::lock_guard guard(Lock);
    return Pos;
}

// ((weight x p / 1000) + start) x 1000 / sum, truncating at each step. The
// products are taken in 128 bits so that no weight can wrap them.
int32_t TIProgressAlert::BarLocked() const
{
    // Without a usable area or weight the plain position stands in for the bar, which also avoids
    // dividing by zero.
    if (Sum == 0 || Current < 0 || Current >= static_cast<int32_t>(AreaList.size()))
        return Pos;
    const TProgressArea& area = AreaList[Current];
    using U128 = unsigned __int128;
    // With weights 1000 and 3000, the second area at position 500 gives 1500 within the area, then
    // (1500 + 1000) x 1000 / 4000 = 625. Pos must not be negative, as the cast would turn it into
    // a huge number.
    const U128 inArea = U128(area.Weight) * static_cast<uint32_t>(Pos) / 1000;
    const U128 value = (inArea + area.Start) * 1000 / Sum;
    return static_cast<int32_t>(std::min<U128>(value, 1000));
}

void TIProgressAlert::UpdateBarLocked()
{
    if (Shown)
        Sink->BarChanged(BarLocked());
}

void TIProgressAlert::SetProgressPosition(int32_t position)
{
    std::lock_guard guard(Lock);
    // Out-of-range positions are pulled to the nearest end, so -5 counts as 0 and 2000 as 1000.
    Pos = std::clamp(position, 0, 1000);
    UpdateBarLocked();
}

std::u16string TIProgressAlert::CurrentTextLocked() const
{
    if (Current < 0 || Current >= static_cast<int32_t>(AreaList.size()))
        return u"";
    return AreaList[Current].Text;
}

void TIProgressAlert::AddProgressArea(const std::u16string& text, uint64_t weight)
{
    std::lock_guard guard(Lock);
    // The area starts where the earlier ones end: weights 1000 and 3000 start at 0 and 1000. Sum
    // must therefore be read before the weight is added.
    TProgressArea area{Sum, weight, text};
    // An empty text takes over the one of the area before it.
    if (area.Text.empty() && !AreaList.empty())
        area.Text = AreaList.back().Text;
    AreaList.push_back(std::move(area));
    // A larger sum lowers the bar: one area of 1000 at position 500 shows 500, and 250 once a
    // second 1000 is added. The sink hears of it at the next bar update, not here.
    Sum += weight;
    if (AreaList.size() == 1 && Shown)
        Sink->TextChanged(AreaList[0].Text);
}

void TIProgressAlert::ClearProgressAreas()
{
    std::lock_guard guard(Lock);
    // The position stays and the sink is not told, so the window keeps its old text and bar until
    // the next change.
    AreaList.clear();
    Current = 0;
    Sum = 0;
}

void TIProgressAlert::NextProgressArea()
{
    int32_t next;
    {
        // The inner block gives the lock back before SelectProgressArea takes it.
        std::lock_guard guard(Lock);
        next = Current + 1;
    }
    SelectProgressArea(next);
}

int32_t TIProgressAlert::CurrentArea() const
{
    std::lock_guard guard(Lock);
    return Current;
}

void TIProgressAlert::SelectProgressArea(int32_t index)
{
    std::lock_guard guard(Lock);
    const int32_t count = static_cast<int32_t>(AreaList.size());
    // Selecting the current area again does nothing, so its position is not reset.
    if (index == Current || index < 0 || index > count)
        return;
    // One past the last area means finished: with three areas and the last one current,
    // NextProgressArea asks for 3, and the last area stays current at 1000.
    if (index == count) {
        Current = count - 1;
        Pos = 1000;
    } else {
        Current = index;
        Pos = 0;
    }
    // The sink gets the new text before the bar that belongs to it.
    if (Shown)
        Sink->TextChanged(CurrentTextLocked());
    UpdateBarLocked();
}

void TIProgressAlert::PumpProgressMessages()
{
    {
        std::lock_guard guard(Lock);
        // Pumping is left to the thread that called ShowAlert; calls from others return without
        // effect.
        if (!Shown || OwnerThread != OS_GetCurrentThreadId())
            return;
    }
    // Runs without the lock, as other threads could not update the alert for as long as the call
    // takes.
    PumpHandlerMessages(0);
}

bool TIProgressAlert::ShowAlert(THandlerWindow parent, bool activate)
{
    std::lock_guard guard(Lock);
    // A second call while showing changes nothing, not even the parent or owner thread.
    if (Shown)
        return false;
    Parent = parent;
    // There must be an area to take the text from. This one stays in the list, so areas added
    // later start behind its weight of 1000.
    if (AreaList.empty()) {
        AreaList.push_back({Sum, 1000, u"Please wait..."});
        Sum += 1000;
    }
    // Must be set before UpdateBarLocked, which sends nothing for a hidden alert. The sink hears
    // Shown first and the bar after it.
    Shown = true;
    OwnerThread = OS_GetCurrentThreadId();
    Sink->Shown(TitleText, CurrentTextLocked(), activate);
    UpdateBarLocked();
    return true;
}

void TIProgressAlert::CloseAlert()
{
    std::lock_guard guard(Lock);
    // Repeated calls are harmless, so the destructor can follow an explicit close. Areas and
    // position stay for another ShowAlert.
    if (!Shown)
        return;
    Shown = false;
    Parent = 0;
    Sink->Closed();
}

int32_t TIProgressAlert::BarValue() const
{
    std::lock_guard guard(Lock);
    return BarLocked();
}

std::vector<TProgressArea> TIProgressAlert::Areas() const
{
    std::lock_guard guard(Lock);
    return AreaList;
}

bool TIProgressAlert::Showing() const
{
    std::lock_guard guard(Lock);
    return Shown;
}

std::shared_ptr<IProgressAlert> CreateProgressWindow(const std::u16string& title, TModuleHandle pictureModule,
                                                     const std::u16string& pictureName)
{
    TProgressSinkFactory factory;
    {
        std::lock_guard guard(FactoryLock);
        // Copied under the lock but run outside it, so a factory may itself call
        // SetProgressSinkFactory without a deadlock.
        factory = SinkFactory;
    }
    // With no factory, or one that returns null, the constructor falls back to the console sink.
    std::shared_ptr<IProgressSink> sink = factory ? factory() : nullptr;
    return std::make_shared<TIProgressAlert>(title, pictureModule, pictureName, std::move(sink));
}

void SetProgressSinkFactory(TProgressSinkFactory factory)
{
    std::lock_guard guard(FactoryLock);
    // Windows that already exist keep their sink; an empty factory brings the console back for new
    // ones.
    SinkFactory = std::move(factory);
}

// ---------------------------------------------------------------------------
// Sinks

void TConsoleProgressSink::Shown(const std::u16string& title, const std::u16string& text, bool)
{
    TitleText = title;
    TextChanged(text);
}

void TConsoleProgressSink::TitleChanged(const std::u16string& title)
{
    // Prints nothing; the new title shows up in front of the next text.
    TitleText = title;
}

void TConsoleProgressSink::TextChanged(const std::u16string& text)
{
    const std::string line = WideToUtf8(TitleText) + ": " + WideToUtf8(text) + "\n";
    // The line is put together first and handed over in one call, instead of piece by piece.
    OS_WriteFile(STDERR_FILENO, line.data(), static_cast<int64_t>(line.size()));
}

void TConsoleProgressSink::BarChanged(int32_t) {}

void TConsoleProgressSink::Closed() {}

void TRecordingProgressSink::Add(TEventKind kind, const std::u16string& text, int32_t value)
{
    std::lock_guard guard(Lock);
    EventList.push_back({kind, text, value});
}

void TRecordingProgressSink::Shown(const std::u16string& title, const std::u16string& text, bool)
{
    // Recorded as two events, so that Texts() also holds the opening text.
    Add(TEventKind::Shown, title, 0);
    Add(TEventKind::Text, text, 0);
}

void TRecordingProgressSink::TitleChanged(const std::u16string& title)
{
    Add(TEventKind::Title, title, 0);
}

void TRecordingProgressSink::TextChanged(const std::u16string& text)
{
    Add(TEventKind::Text, text, 0);
}

void TRecordingProgressSink::BarChanged(int32_t value)
{
    Add(TEventKind::Bar, u"", value);
}

void TRecordingProgressSink::Closed()
{
    Add(TEventKind::Closed, u"", 0);
}

std::vector<TRecordingProgressSink::TEvent> TRecordingProgressSink::Events() const
{
    std::lock_guard guard(Lock);
    return EventList;
}

std::vector<int32_t> TRecordingProgressSink::Bars() const
{
    std::vector<int32_t> bars;
    // Events() returns a copy made under the lock, so the loop runs without it while other threads
    // go on recording.
    for (const TEvent& e : Events())
        if (e.Kind == TEventKind::Bar)
            bars.push_back(e.Value);
    return bars;
}

std::vector<std::u16string> TRecordingProgressSink::Texts() const
{
    std::vector<std::u16string> texts;
    for (const TEvent& e : Events())
        if (e.Kind == TEventKind::Text)
            texts.push_back(e.Text);
    return texts;
}

int32_t TRecordingProgressSink::LastBar() const
{
    const std::vector<int32_t> bars = Bars();
    // -1 means no bar was recorded, which can't be confused with a bar at 0.
    return bars.empty() ? -1 : bars.back();
}
