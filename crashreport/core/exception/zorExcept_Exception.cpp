// zorExcept exception object: settings look-up, captured fields, the report's
// change notification and listeners, and the actions.
#include "crashreport/core/exception/zorExcept_Exception.h"

#include <algorithm>
#include <ctime>

#include "crashreport/diagnostics/support/zorStrings.h"
#include "platform/os/OS.h"

TZorRegisters RegistersFromContext(const mcontext_t& context)
{
    const greg_t* g = context.gregs;
    TZorRegisters r;
    r.Rax = g[REG_RAX];
    r.Rbx = g[REG_RBX];
    r.Rcx = g[REG_RCX];
    r.Rdx = g[REG_RDX];
    r.Rsi = g[REG_RSI];
    r.Rdi = g[REG_RDI];
    r.Rbp = g[REG_RBP];
    r.Rsp = g[REG_RSP];
    r.R8 = g[REG_R8];
    r.R9 = g[REG_R9];
    r.R10 = g[REG_R10];
    r.R11 = g[REG_R11];
    r.R12 = g[REG_R12];
    r.R13 = g[REG_R13];
    r.R14 = g[REG_R14];
    r.R15 = g[REG_R15];
    r.Rip = g[REG_RIP];
    r.EFlags = g[REG_EFL];
    // For a page fault, trap 14, Cr2 is the address that was accessed and Err tells the kind of
    // access. For other traps Cr2 need not belong to this failure.
    r.Err = g[REG_ERR];
    r.TrapNo = g[REG_TRAPNO];
    r.Cr2 = g[REG_CR2];
    return r;
}

namespace {

TZorLocalTime LocalTimeNow()
{
    timespec now{};
    // One clock reading serves both the seconds and the milliseconds, so they cannot disagree;
    // 987654321 nanoseconds become 987.
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    TZorLocalTime t;
    // The C library counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1. Its
    // weekday is kept as it is, with 0 for Sunday.
    t.Year = static_cast<uint16_t>(local.tm_year + 1900);
    t.Month = static_cast<uint16_t>(local.tm_mon + 1);
    t.DayOfWeek = static_cast<uint16_t>(local.tm_wday);
    t.Day = static_cast<uint16_t>(local.tm_mday);
    t.Hour = static_cast<uint16_t>(local.tm_hour);
    t.Minute = static_cast<uint16_t>(local.tm_min);
    t.Second = static_cast<uint16_t>(local.tm_sec);
    t.Millisecond = static_cast<uint16_t>(now.tv_nsec / 1000000);
    return t;
}

} // namespace

// ---------------------------------------------------------------------------
// Creation and destruction

std::shared_ptr<TIZXException> TIZXException::Create(TModuleHandle module)
{
    return Create(ModuleSettings(module));
}

std::shared_ptr<TIZXException> TIZXException::Create(std::shared_ptr<IZXModuleSettings> moduleSettings)
{
    // A shared pointer owns the object from the start, because SharedException() depends on it.
    return std::shared_ptr<TIZXException>(new TIZXException(std::move(moduleSettings)));
}

// The table's module is read from the member, since the parameter has already been moved from.
// ModuleSettingsIntf must therefore stay declared before OwnTable. Without settings the module is
// 0.
TIZXException::TIZXException(std::shared_ptr<IZXModuleSettings> moduleSettings)
    : TIZXSettings(0, false), ModuleSettingsIntf(std::move(moduleSettings)),
      OwnTable(ModuleSettingsIntf ? ModuleSettingsIntf->ModuleHandle() : 0)
{
    Valid = true;
    Module = OwnTable.Module;
    Created = LocalTimeNow();
    ThreadId = OS_GetCurrentThreadId();
    // The base class is built before OwnTable exists, so it can be given the table only here.
    UseOwnTable(&OwnTable);
    if (ModuleSettingsIntf)
        SetVersionText(ModuleSettingsIntf->VersionText());
}

TIZXException::~TIZXException()
{
    // Set before the join below, so that completion work which watches the flag can stop early.
    Abort = true;
    {
        std::lock_guard guard(CompletionLock);
        // A std::thread destroyed while joinable ends the program, so it is either joined or
        // detached. The lock is held during the join, so the work must not wait for
        // CompletionLock.
        if (CompletionThread.joinable()) {
            // The completion may hold the last reference itself.
            if (CompletionThread.get_id() == std::this_thread::get_id())
                CompletionThread.detach();
            else
                CompletionThread.join();
        }
        CompletionTid = 0;
    }
    {
        std::lock_guard guard(ListsBuildLock);
        // Callers of HeaderFields() and SectionFields() may still hold the lists, which outlive
        // this object and must not refer to it any longer.
        if (Header)
            Header->DetachException();
        if (Sections)
            Sections->DetachException();
    }
    // Taken from the base class before the table is cleared and destroyed, as the base outlives
    // this class's members.
    UseOwnTable(nullptr);
    OwnTable.Clear();
    SendThread.Close();
}

std::shared_ptr<TIZXException> TIZXException::SharedException()
{
    // Works only while a shared pointer owns the object, so not in the constructor or the
    // destructor, where shared_from_this() throws.
    return std::static_pointer_cast<TIZXException>(shared_from_this());
}

// ---------------------------------------------------------------------------
// Settings

bool TIZXException::LookupProperty(std::string_view key, bool useDefaults, TSettingValue& value) const
{
    // The nearest value wins: one set for this failure, then one set for its module, then whatever
    // the base class finds. useDefaults matters only in that last step.
    if (OwnTable.Find(key, value))
        return true;
    if (ModuleSettingsIntf)
        if (const TIZXSettings* module = ModuleSettingsIntf->SettingsObject())
            if (module->FindOwnProperty(key, value))
                return true;
    return TIZXSettings::LookupProperty(key, useDefaults, value);
}

void TIZXException::ExpandRead(std::u16string& text) const
{
    if (text.find(u'%') == std::u16string::npos)
        return;
    std::shared_ptr<TIZXFields> header;
    {
        // Takes just a reference under the lock and reads the field after releasing it. A header
        // not built yet stays unbuilt; reading a setting does not start the report.
        std::lock_guard guard(ListsBuildLock);
        header = Header;
    }
    // Until there is a header, the mark is given as its own value, so it stays in the text and can
    // be filled in later.
    const std::u16string details = header ? header->FieldContent(u"Error Details") : u"%errorDetails%";
    ExpandSettingText(Module, text, FailureClass(), details, FailureText());
}

// ---------------------------------------------------------------------------
// Captured fields

void TIZXException::SetFailure(uint8_t kind, std::exception_ptr object, uintptr_t address, uint32_t threadId)
{
    // These fields are stored without FieldsLock, and the class and message texts are cached once
    // read. Call this before the object is shared with other threads and before FailureClass() or
    // FailureText().
    Kind = kind;
    Object = std::move(object);
    Address = address;
    // A thread id of 0 keeps the one from the constructor, the thread that created the object.
    if (threadId != 0)
        ThreadId = threadId;
}

void TIZXException::SetContinuableAllowed(bool allowed)
{
    ContinuableAllowed = allowed;
    // Withdrawing the permission also withdraws a value already granted, so through these two
    // setters ContinuableValue is never true while continuing is not allowed.
    if (!allowed)
        ContinuableValue = false;
}

void TIZXException::SetContinuable(bool value)
{
    // Setting false always works; setting true is ignored without permission, so the permission
    // must be given first.
    if (!value || ContinuableAllowed)
        ContinuableValue = value;
}

void TIZXException::SetStackPointers(uintptr_t stackPointer, uintptr_t framePointer)
{
    CaptureStackPointer = stackPointer;
    CaptureFramePointer = framePointer;
}

void TIZXException::SetRegisters(const TZorRegisters& registers)
{
    RegisterState = registers;
    HasRegisters = true;
}

void TIZXException::SetOrigin(uint8_t code, const void* object, uintptr_t package)
{
    Origin = code;
    OriginObj = object;
    OriginPkg = package;
}

void TIZXException::SetPreparedStackText(std::string text)
{
    std::lock_guard guard(FieldsLock);
    PreparedStack = std::move(text);
}

std::string TIZXException::PreparedStackText() const
{
    std::lock_guard guard(FieldsLock);
    return PreparedStack;
}

void TIZXException::SetInnerExceptions(TDAInnerException inner)
{
    std::lock_guard guard(FieldsLock);
    Inner = std::move(inner);
}

TDAInnerException TIZXException::InnerExceptions() const
{
    std::lock_guard guard(FieldsLock);
    // Returns a copy, which the caller can use after the lock is released.
    return Inner;
}

void TIZXException::SetProgressWindow(std::shared_ptr<IProgressAlert> window)
{
    std::lock_guard guard(FieldsLock);
    Progress = std::move(window);
}

std::shared_ptr<IProgressAlert> TIZXException::ProgressWindow() const
{
    std::lock_guard guard(FieldsLock);
    return Progress;
}

std::u16string TIZXException::FailureClass() const
{
    {
        std::lock_guard guard(FieldsLock);
        if (!ClassCache.empty())
            return ClassCache;
    }
    // The slot is called without the lock, as it runs code of other parts. Two threads may
    // therefore both work out the text.
    const TZorSlots& slots = ZorSlots();
    const std::u16string text = slots.ObjectClassText ? slots.ObjectClassText(Object) : u"Unknown";
    std::lock_guard guard(FieldsLock);
    // The first text stored wins and is returned to both, so the class never changes between
    // calls. An "Unknown" for lack of a slot is kept as well.
    if (ClassCache.empty())
        ClassCache = text;
    return ClassCache;
}

std::u16string TIZXException::FailureText() const
{
    {
        std::lock_guard guard(FieldsLock);
        if (!MessageCache.empty())
            return MessageCache;
    }
    std::u16string text;
    // A frozen program threw nothing that could carry a message, so the text comes from the
    // settings.
    if (Kind == ZorFailureFrozen)
        text = ReadSettingText("FrozenMsg");
    else if (ZorSlots().ObjectMessageText)
        text = ZorSlots().ObjectMessageText(Object);
    else
        text = u"Unknown";
    std::lock_guard guard(FieldsLock);
    if (MessageCache.empty())
        MessageCache = text;
    return MessageCache;
}

void TIZXException::SetFailureText(const std::u16string& text)
{
    std::lock_guard guard(FieldsLock);
    // Takes the place of the message worked out from the object. An empty text empties the cache,
    // and the next FailureText() works it out anew.
    MessageCache = text;
}

uint32_t TIZXException::ThreadIdAt(int32_t index) const
{
    std::lock_guard guard(FieldsLock);
    if (index < 0 || index >= static_cast<int32_t>(Stacks.size()))
        return 0;
    return Stacks[index].ThreadId;
}

TStackTrace TIZXException::StackOfThread(int32_t index) const
{
    std::lock_guard guard(FieldsLock);
    if (index < 0 || index >= static_cast<int32_t>(Stacks.size()))
        return {};
    return Stacks[index].CallStack;
}

std::vector<TThreadStack> TIZXException::ThreadStacks() const
{
    std::lock_guard guard(FieldsLock);
    // A snapshot: an index into it may mean another thread in a later call, once the stacks have
    // been updated.
    return Stacks;
}

void TIZXException::UpdateThreadStacks(const std::function<void(std::vector<TThreadStack>&)>& update)
{
    std::lock_guard guard(FieldsLock);
    // The callback runs with FieldsLock held, so it should be short and must not call members that
    // take this lock, such as ThreadStacks() or FailureText().
    update(Stacks);
}

uint32_t TIZXException::StackChecksum(int32_t index) const
{
    return index >= 0 && index < 3 ? Checksums[index].load() : 0;
}

void TIZXException::SetStackChecksums(uint32_t first, uint32_t second, uint32_t third)
{
    Checksums[0] = first;
    Checksums[1] = second;
    Checksums[2] = third;
}

siginfo_t TIZXException::SystemRecord() const
{
    std::lock_guard guard(FieldsLock);
    return Record;
}

void TIZXException::SetSystemRecord(const siginfo_t& record)
{
    std::lock_guard guard(FieldsLock);
    Record = record;
}

std::u16string TIZXException::AssistantName() const
{
    std::lock_guard guard(FieldsLock);
    return Assistant;
}

void TIZXException::SetAssistantName(const std::u16string& name)
{
    std::lock_guard guard(FieldsLock);
    Assistant = name;
}

void TIZXException::SetStage(uint8_t value)
{
    // Asking for stage 3 once the report is complete stores 4 instead; other values are stored as
    // given.
    StageValue = (value == 3 && Complete) ? 4 : value;
}

bool TIZXException::StartCompletionThread(std::function<void()> work)
{
    std::lock_guard guard(CompletionLock);
    // A thread stays joinable after its work has ended, so each object gets one completion thread
    // at most and later calls return false.
    if (CompletionThread.joinable())
        return false;
    // The plain this is enough, because the destructor joins the thread. The work may itself drop
    // the last reference and destroy the object, so nothing after work() may touch a member.
    CompletionThread = std::thread([this, work = std::move(work)] {
        CompletionTid = OS_GetCurrentThreadId();
        work();
    });
    return true;
}

// ---------------------------------------------------------------------------
// The report

std::shared_ptr<IZXFields> TIZXException::BuildList(std::shared_ptr<TIZXFields>& list, bool header)
{
    // Held through the whole build, so a second thread asking at the same time waits and gets the
    // same list instead of building another. The slot below therefore runs under this lock.
    std::lock_guard guard(ListsBuildLock);
    if (!list) {
        // Closed unless a report is wanted: then fields put in later (a
        // handler's, an assistant's results) are refused, and the report
        // stays empty.
        list = std::make_shared<TIZXFields>();
        if (WantReport())
            list->AllowChanges();
        list->SetExceptionParent(SharedException());
        const TZorSlots& slots = ZorSlots();
        const auto& build = header ? slots.BuildReportHeader : slots.BuildReportSections;
        // Without a slot the caller still gets a list, just an empty one.
        if (build)
            build(*this, *list);
    }
    return list;
}

std::shared_ptr<IZXFields> TIZXException::HeaderFields()
{
    return BuildList(Header, true);
}

std::shared_ptr<IZXFields> TIZXException::SectionFields()
{
    return BuildList(Sections, false);
}

uint64_t TIZXException::ChangeStamp() const
{
    std::lock_guard guard(ObjectLock);
    return Stamp;
}

std::u16string TIZXException::CachedReportText(uint64_t* stamp) const
{
    std::lock_guard guard(ObjectLock);
    // Text and stamp are read under one lock, so they belong together; the stamp can later be
    // given to StoreReportText().
    if (stamp != nullptr)
        *stamp = Stamp;
    return TextCache;
}

bool TIZXException::StoreReportText(const std::u16string& text, uint64_t stamp)
{
    std::lock_guard guard(ObjectLock);
    // Refuses a text made from outdated fields. If a caller read stamp 5 and a change has raised
    // it to 6 while the text was being made, the text is dropped and the caller has to start
    // again.
    if (stamp != Stamp)
        return false;
    TextCache = text;
    return true;
}

std::u16string TIZXException::ReportTextEx(bool wait)
{
    if (ZorSlots().ReportTextEx)
        return ZorSlots().ReportTextEx(*this, wait);
    // Without the slot nobody builds a text, so this may be empty after a change.
    return CachedReportText();
}

void TIZXException::SetReportText(const std::u16string& text)
{
    {
        std::lock_guard guard(ObjectLock);
        TextCache = text;
    }
    // Called after the lock is released, because Notify() reads the text again. It goes out at
    // once, even while notifications are held.
    Notify();
}

int32_t TIZXException::HoldNotifications()
{
    return ++HoldCount;
}

int32_t TIZXException::ReleaseNotifications()
{
    // Holds nest. After two holds and any number of changes the first release gives 1 and does
    // nothing, and the second gives 0 and sends a single notification, provided something changed.
    const int32_t count = --HoldCount;
    if (count == 0 && Stale)
        ReportChanged();
    return count;
}

void TIZXException::ReportChanged()
{
    if (HoldCount != 0) {
        Stale = true;
        return;
    }
    Stale = false;
    {
        // The stamp rises and the text is emptied in one step; otherwise a reader could take the
        // old text together with the new stamp.
        std::lock_guard guard(ObjectLock);
        ++Stamp;
        TextCache.clear();
    }
    Notify();
}

// The listeners are called without any lock: they may read the report, add
// listeners or change fields.
void TIZXException::Notify()
{
    std::vector<TProcListener> procs;
    std::vector<TMethodListener> methods;
    {
        // Copied so that the lock is free during the calls. A listener removed after this point
        // still gets this call, so its data must remain usable until then.
        std::lock_guard guard(ZorHandlerLock());
        procs = ProcListeners;
        methods = MethodListeners;
    }
    // Spares building the text when nobody listens.
    if (procs.empty() && methods.empty())
        return;
    // Text and completeness are read once, so the listeners of one round are all told the same.
    // Passing false asks for the text without waiting for a complete report.
    const std::u16string text = ReportTextEx(false);
    const bool complete = Complete;
    const std::shared_ptr<IZXException> self = SharedException();
    for (const TProcListener& p : procs)
        p.Callback(complete, text, self);
    for (const TMethodListener& m : methods)
        m.Method(m.Data, complete, text, self);
}

void TIZXException::AddReportListener(TBugReportCallback callback, bool critical)
{
    if (callback == nullptr)
        return;
    {
        std::lock_guard guard(ZorHandlerLock());
        // Adding a known callback again just updates its critical mark, without the first call
        // that a new listener gets below.
        for (TProcListener& p : ProcListeners)
            if (p.Callback == callback) {
                p.Critical = critical;
                return;
            }
        ProcListeners.push_back({callback, critical});
    }
    CompleteInBackgroundValue = true;
    // A new listener is called right away with the present text, so it need not wait for the next
    // change. The handler lock is free again by now, so the callback may add or remove listeners.
    const std::u16string text = ReportTextEx(false);
    callback(Complete, text, SharedException());
}

void TIZXException::AddReportListener(TBugReportMethod method, void* data, bool critical)
{
    if (method == nullptr)
        return;
    {
        std::lock_guard guard(ZorHandlerLock());
        // Method and data together identify a listener, so the same method with two data pointers
        // is called twice.
        for (TMethodListener& m : MethodListeners)
            if (m.Method == method && m.Data == data) {
                m.Critical = critical;
                return;
            }
        MethodListeners.push_back({method, data, critical});
    }
    CompleteInBackgroundValue = true;
    const std::u16string text = ReportTextEx(false);
    method(data, Complete, text, SharedException());
}

void TIZXException::RemoveReportListener(TBugReportCallback callback)
{
    std::lock_guard guard(ZorHandlerLock());
    const auto found = std::find_if(ProcListeners.begin(), ProcListeners.end(),
                                    [&](const TProcListener& p) { return p.Callback == callback; });
    // Removing a listener that was never added does nothing.
    if (found != ProcListeners.end())
        ProcListeners.erase(found);
}

void TIZXException::RemoveReportListener(TBugReportMethod method, void* data)
{
    std::lock_guard guard(ZorHandlerLock());
    const auto found = std::find_if(MethodListeners.begin(), MethodListeners.end(),
                                    [&](const TMethodListener& m) { return m.Method == method && m.Data == data; });
    if (found != MethodListeners.end())
        MethodListeners.erase(found);
}

bool TIZXException::CriticalListenerExists() const
{
    std::lock_guard guard(ZorHandlerLock());
    return std::any_of(ProcListeners.begin(), ProcListeners.end(), [](const auto& p) { return p.Critical; }) ||
           std::any_of(MethodListeners.begin(), MethodListeners.end(), [](const auto& m) { return m.Critical; });
}

std::shared_ptr<INVBitmap> TIZXException::ScreenImage()
{
    std::lock_guard guard(ImageLock);
    // Taken on first demand and then kept. The lock is held during the capture, so a second thread
    // waits for the image instead of taking another.
    if (!Image && WantScreenImage() && ZorSlots().CaptureScreenImage) {
        Image = ZorSlots().CaptureScreenImage(ReadSettingBool("ScrShotAppOnly"));
        // A failed capture is not tried again for this failure.
        if (!Image)
            SetWantScreenImage(false);
    }
    return Image;
}

void TIZXException::SetScreenImage(std::shared_ptr<INVBitmap> image)
{
    std::lock_guard guard(ImageLock);
    // Setting no image while one is wanted makes the next ScreenImage() capture again.
    Image = std::move(image);
}

// ---------------------------------------------------------------------------
// Actions

THandlerWindow TIZXException::BoxWindow(THandlerWindow window) const
{
    // A window given by the caller comes first. The result can still be 0 when no box is open.
    return window != 0 ? window : ExceptionBoxWindow();
}

void TIZXException::RunActionHandlers(THandlerWindow window, uint8_t action, bool& handled)
{
    // Handlers report through handled that they did the action themselves; without the slot it
    // keeps its value.
    if (ZorSlots().NotifyHandlers)
        ZorSlots().NotifyHandlers(window, ZorHandlerAction, action, handled, *this);
}

// The box closes before the program goes on, restarts or ends.
void TIZXException::CloseBox(THandlerWindow window)
{
    if (window != 0)
        SendHandlerMessage(window, ZorMsgCloseBox, 0, 0, 0x7FFFFFFE);
}

bool TIZXException::ShowBox()
{
    return ZorSlots().ShowForException && ZorSlots().ShowForException(*this);
}

bool TIZXException::OpenReportView(THandlerWindow window)
{
    window = BoxWindow(window);
    return window != 0 && PostHandlerMessage(window, ZorMsgShowBugReport, 0, 0);
}

bool TIZXException::SendReport(THandlerWindow window)
{
    const TZorSlots& slots = ZorSlots();
    // Tested before the handlers are told, so they never hear of an action that cannot be carried
    // out.
    if (!slots.DeliverBugReport)
        return false;
    window = BoxWindow(window);
    bool handled = false;
    RunActionHandlers(window, ZorActionSend, handled);
    // A handler has taken over: this counts as success, and no "sent" notice follows.
    if (handled)
        return true;
    std::shared_ptr<INVBitmap> image;
    // May take the screen image now, if it is wanted and there is none yet.
    if (AttachScreenImage())
        image = ScreenImage();
    // Closed before delivery gets the same handle again, so that nothing of an earlier sending is
    // left in it.
    SendThread.Close();
    // Passing true asks for the finished report, where the listeners are content with the present
    // state.
    const std::u16string text = ReportTextEx(true);
    const bool sent = slots.DeliverBugReport(text, image, window, false, ReadSettingBool("SendInBackgr"),
                                             SharedException(), false, &SendThread);
    // Told after a failed delivery too. What the handlers leave in handled no longer matters here;
    // the result is that of the delivery.
    RunActionHandlers(window, ZorActionSent, handled);
    return sent;
}

bool TIZXException::SaveReport(THandlerWindow window)
{
    const TZorSlots& slots = ZorSlots();
    if (!slots.StoreBugReport)
        return false;
    window = BoxWindow(window);
    bool handled = false;
    RunActionHandlers(window, ZorActionSave, handled);
    if (handled)
        return true;
    // The full text is asked for only after the handlers have declined, so a handler that saves
    // the report itself does not have to wait for it.
    const bool saved = slots.StoreBugReport(u"", ReportTextEx(true), window, *this, false);
    RunActionHandlers(window, ZorActionSaved, handled);
    return saved;
}

bool TIZXException::PrintReport(THandlerWindow window)
{
    const TZorSlots& slots = ZorSlots();
    if (!slots.PrintReportText)
        return false;
    window = BoxWindow(window);
    bool handled = false;
    RunActionHandlers(window, ZorActionPrint, handled);
    if (handled)
        return true;
    // Follows the same steps as sending and saving: slot, handlers, the work, then the closing
    // notice.
    const bool printed = slots.PrintReportText(ReportTextEx(true), window, nullptr);
    RunActionHandlers(window, ZorActionPrinted, handled);
    return printed;
}

bool TIZXException::ContinueProgram(THandlerWindow window)
{
    window = BoxWindow(window);
    bool handled = false;
    RunActionHandlers(window, ZorActionContinue, handled);
    // Unlike the other actions this one ignores handled: the box closes and the result is true
    // whatever a handler says.
    CloseBox(window);
    return true;
}

bool TIZXException::EndProgram(THandlerWindow window, uint8_t action, const std::function<void()>& end)
{
    // An empty function means that the program has no way to do this, and false is returned before
    // a handler is told.
    if (!end)
        return false;
    window = BoxWindow(window);
    bool handled = false;
    RunActionHandlers(window, action, handled);
    if (handled)
        return true;
    // The order matters: end() may end the process, so closing the box and finishing the automatic
    // actions come first.
    CloseBox(window);
    if (ZorSlots().FinishAutoActions)
        ZorSlots().FinishAutoActions(*this, true);
    end();
    return true;
}

bool TIZXException::RestartProgram(THandlerWindow window)
{
    const auto& relaunch = ZorSlots().RelaunchProgram;
    // The slot is tested here because a lambda around an empty slot would itself not be empty and
    // would pass the test in EndProgram(). Capturing by reference is enough, as the lambda is
    // called before EndProgram() returns.
    return EndProgram(window, ZorActionRestart, relaunch ? std::function<void()>([&] { relaunch(u""); }) : nullptr);
}

bool TIZXException::CloseProgram(THandlerWindow window)
{
    // Passed on as it is; with an empty slot EndProgram() returns false.
    return EndProgram(window, ZorActionClose, ZorSlots().TerminateProgram);
}
