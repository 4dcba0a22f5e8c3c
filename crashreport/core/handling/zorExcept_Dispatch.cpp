/*
 * Carries a failure from the thread it happened on through handlers, report, box and ending.
 * SubmitRequest writes a THandleRequest into a pipe and blocks on a second pipe made for that
 * request; HandleExceptionThread reads the requests one at a time, runs HandleRequest behind a
 * recovery point and answers on the second pipe. Because the sender is blocked, a request may
 * point at objects on its stack. Without a handler thread, HandleCaughtException does the handling
 * on its own thread. StartHandlerThread must have succeeded before requests are accepted, and
 * LinkDispatch makes the console presenter and the final actions reachable through the slots.
 */
#include "crashreport/core/handling/zorExcept_Dispatch.h"

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

#include "crashreport/assistants/zorNVPrgrAlert.h"
#include "crashreport/core/exception/zorExcept_Examine.h"
#include "crashreport/core/exception/zorExcept_Process.h"
#include "crashreport/core/handling/zorExcept_Handlers.h"
#include "crashreport/core/handling/zorExcept_Restart.h"
#include "crashreport/core/handling/zorExcept_Startup.h"
#include "crashreport/core/handling/zorExcept_Threads.h"
#include "crashreport/core/handling/zorExcept_Watchdog.h"
#include "crashreport/diagnostics/support/zorStrings.h"
#include "crashreport/diagnostics/support/zorTools.h"

namespace {

// The write end of the request pipe; -1 means that no requests are accepted, and SubmitRequest
// then fails at once.
std::atomic<int> PipeWrite{-1};
int PipeRead = -1;
std::thread HandlerThread;
// 0 until the handler thread has stored its own id; StartHandlerThread waits for that change.
std::atomic<uint32_t> HandlerTid{0};
std::atomic<bool> HandlerRunning{false};
// Set as the thread's last step, so that StopHandlerThread can tell a thread it can join from one
// still busy.
std::atomic<bool> HandlerEnded{false};

// The handler thread's way back when the handling itself faults.
thread_local sigjmp_buf RecoveryPoint;
thread_local volatile bool RecoveryArmed = false;

std::mutex ReserveLock;
// One mebibyte kept between failures and given back when a handling starts, so that a report can
// still be built after the program has used up its memory.
void* Reserve = nullptr;
constexpr size_t ReserveSize = 1u << 20;

std::atomic<int> ConsoleFd{STDOUT_FILENO};

// The handling paused the other threads; only the handler thread (or the
// thread handling in place) touches it.
std::atomic<bool> HandlingPaused{false};

// The last step of every handling: the watchdog starts counting afresh and
// the threads a pause held go on.
void EndOfHandling()
{
    WatchForRecovery(nullptr);
    ResetFreezeMisses();
    // After a request that ran through, this is reached twice on the handler thread, from the
    // guard in HandleRequest and from HandleGuarded; the exchange lets only the first call resume
    // the threads.
    if (HandlingPaused.exchange(false))
        PauseOtherThreads(false, 0);
}

// Completion holds the descriptor plus one, so that 0 can mean that nobody waits: write end 7
// travels as 8 and is used as 7 here. An accepted request hands that end over, and it is closed
// here after the mark.
void SignalCompletion(const THandleRequest& request)
{
    if (request.Completion <= 0)
        return;
    const char mark = 1;
    while (write(request.Completion - 1, &mark, 1) < 0 && errno == EINTR) {
    }
    close(request.Completion - 1);
}

// Runs the handling so that a fault inside it returns here.
void HandleGuarded(THandleRequest& request)
{
    // The argument 1 saves the signal mask. The jump leaves FaultHandler without returning from
    // it, and only the restored mask unblocks the signal for a later fault. After the jump the
    // call gives 1, so the handling is skipped and the cleaning up below runs.
    if (sigsetjmp(RecoveryPoint, 1) == 0) {
        RecoveryArmed = true;
        try {
            HandleRequest(request);
        } catch (...) {
        }
    }
    RecoveryArmed = false;
    // Also when the handling failed half-way.
    EndOfHandling();
    SetFailingThread(0, nullptr);
    ReleaseHeldThreads();
}

void HandleExceptionThread()
{
    HandlerTid = CurrentThreadId();
    HandlerTid.notify_all();
    // FaultHandler is installed with SA_ONSTACK and needs this second stack when the handling
    // overflows the thread's normal one.
    InstallAlternateStack();
    NameRegisteredThread(0, HandlerThreadName);
    for (;;) {
        THandleRequest request;
        // Ends on a closed pipe, a short read or a record without the right Magic, such as the
        // zeroed one StopHandlerThread sends.
        if (!ReadFully(PipeRead, &request, sizeof(request)) || request.Magic != RequestMagic)
            break;
        HandleGuarded(request);
        // Reached whether the handling finished, threw or jumped back after a fault, so the
        // waiting sender is released in each case.
        SignalCompletion(request);
    }
    HandlerEnded = true;
}

std::u16string HexAddress(uint64_t value)
{
    return Utf8ToWide("$" + Int64ToHexTextA(value).substr(1));
}

} // namespace

// ---------------------------------------------------------------------------
// Failure texts

std::u16string SignalFailureText(const siginfo_t& record, const TZorRegisters& registers, bool stackOverflow,
                                 bool& accessViolation)
{
    accessViolation = false;
    const int signal = record.si_signo;
    // Sent by kill, tgkill, raise or abort: nothing the processor found.
    const bool sent = record.si_code <= 0;
    auto external = [&] { return u"External exception " + Utf8ToWide(Int64ToHexTextA(signal).substr(1)); };
    if (sent)
        return external();
    switch (signal) {
    case SIGSEGV:
    case SIGBUS: {
        if (stackOverflow)
            return u"Stack overflow";
        // Set before the module lookup, so that the short text without a module also becomes an
        // EAccessViolation. A stack overflow has returned by now and becomes a plain EExternal.
        accessViolation = true;
        TModuleHandle module = 0;
        std::string fileName;
        // Rip gives the module of the faulting instruction, not of the address it touched. After a
        // jump to an unmapped address there is no such module, and the short text is used.
        if (!ModuleOfAddress(static_cast<uintptr_t>(registers.Rip), module, fileName) || fileName.empty())
            return u"Access Violation";
        const size_t slash = fileName.rfind('/');
        const std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
        // Bit 1 of the processor's page fault code tells a write from a read: code 6 gives
        // "Write", code 4 gives "Read".
        const bool write = (registers.Err & 2) != 0;
        return u"Access violation at address " + HexAddress(registers.Rip) + u" in module '" + Utf8ToWide(base) +
               u"'. " + (write ? u"Write" : u"Read") + u" of address " +
               HexAddress(reinterpret_cast<uintptr_t>(record.si_addr));
    }
    case SIGFPE:
        switch (record.si_code) {
        case FPE_INTDIV:
            return u"Division by zero";
        case FPE_INTOVF:
            return u"Integer overflow";
        case FPE_FLTDIV:
            return u"Floating point division by zero";
        case FPE_FLTOVF:
            return u"Floating point overflow";
        case FPE_FLTUND:
            return u"Floating point underflow";
        case FPE_FLTINV:
        case FPE_FLTRES:
        case FPE_FLTSUB:
            return u"Invalid floating point operation";
        default:
            return external();
        }
    case SIGILL:
        if (record.si_code == ILL_PRVOPC || record.si_code == ILL_PRVREG)
            return u"Privileged instruction";
        return external();
    default:
        return external();
    }
}

std::exception_ptr SignalFailureObject(const THandleRequest& request)
{
    bool accessViolation = false;
    const std::string text =
        WideToUtf8(SignalFailureText(request.Record, request.Registers, request.StackOverflow != 0, accessViolation));
    if (accessViolation)
        return std::make_exception_ptr(EAccessViolation(text));
    return std::make_exception_ptr(EExternal(text));
}

// ---------------------------------------------------------------------------
// The faulting side

uint32_t HandlerThreadId()
{
    return HandlerTid;
}

int HandlerPipe()
{
    return PipeWrite.load();
}

// FaultHandler calls this inside a signal handler, so it must not allocate, take locks or throw.
// False means that nothing was handed over and the caller has to deal with the failure itself;
// true comes only after the wait for the handling is over.
bool SubmitRequest(THandleRequest& request)
{
    const int pipe = PipeWrite.load();
    if (pipe < 0)
        return false;
    int done[2];
    if (pipe2(done, O_CLOEXEC) != 0)
        return false;
    request.Magic = RequestMagic;
    request.Completion = done[1] + 1;
    // Waiting for the handling is no freeze.
    HoldFreezeWatchdog(true);
    ssize_t n;
    while ((n = write(pipe, &request, sizeof(request))) < 0 && errno == EINTR) {
    }
    // The request was not accepted, so both ends of the completion pipe still belong to this side.
    if (n != static_cast<ssize_t>(sizeof(request))) {
        HoldFreezeWatchdog(false);
        close(done[0]);
        close(done[1]);
        return false;
    }
    char mark = 0;
    // Blocks until SignalCompletion writes its mark. Only the read end is closed afterwards,
    // because the handler thread closes the write end; closing it here too could hit a descriptor
    // that another thread has just opened.
    while (read(done[0], &mark, 1) < 0 && errno == EINTR) {
    }
    close(done[0]);
    HoldFreezeWatchdog(false);
    return true;
}

// Returns false on other threads and while no handling is guarded. Otherwise it does not return:
// control goes on in HandleGuarded, with the flag already cleared so that the same point isn't
// used twice.
bool RecoverHandlerThread()
{
    if (!RecoveryArmed || CurrentThreadId() != HandlerTid)
        return false;
    RecoveryArmed = false;
    siglongjmp(RecoveryPoint, 1);
}

// Fills a request for a failure that exists as a C++ exception. A missing object or an address of
// 0 is taken from the thread's recorded state, which is cleared once the handling is done. No
// exception leaves this function, since it is also called from the terminate handler.
void HandleCaughtException(uint8_t kind, std::exception_ptr object, uintptr_t address, const TZorRegisters* registers,
                           uint8_t source, bool canContinue, const void* related)
{
    try {
        // A failure inside the handling is not handled again.
        if (HandlerTid != 0 && CurrentThreadId() == HandlerTid)
            return;
        FreeReserve();
        TThreadExceptionState& state = ThreadExceptionState();
        if (!object)
            object = state.Object;
        if (address == 0)
            address = state.Address;
        // An EAbort is silent: no request, no report and no handlers. It still ends the program
        // when the failure can't be continued.
        if (ClassInheritsNamed(object, "EAbort")) {
            ClearThreadExceptionState();
            if (!canContinue)
                TerminateProgram();
            AllocateReserve();
            return;
        }
        THandleRequest request;
        request.Kind = kind;
        request.Source = source;
        request.CanContinue = canContinue;
        request.ThreadId = CurrentThreadId();
        request.Address = address;
        if (registers != nullptr) {
            request.HasRegisters = 1;
            request.Registers = *registers;
            request.StackPointer = static_cast<uintptr_t>(registers->Rsp);
            request.FramePointer = static_cast<uintptr_t>(registers->Rbp);
        } else {
            request.StackPointer = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
            request.FramePointer = request.StackPointer;
        }
        // Both pointers lead to data of this thread, which stays valid because SubmitRequest
        // doesn't return before the handling is over.
        request.Object = &object;
        request.Inner = &state.Inner;
        request.Related = related;
        // The handling runs in place here. Completion goes back to 0 because SubmitRequest may
        // have left the number of a descriptor it has already closed, and the watchdog is held
        // because the handling may take long on a watched thread.
        if (!SubmitRequest(request)) {
            request.Magic = RequestMagic;
            request.Completion = 0;
            HoldFreezeWatchdog(true);
            HandleRequest(request);
            HoldFreezeWatchdog(false);
        }
        ClearThreadExceptionState();
        AllocateReserve();
    } catch (...) {
    }
}

// With address 0 and no registers, the address comes from the thread's recorded state and the
// stack pointers from the frame of HandleCaughtException.
void ReportThreadException(std::exception_ptr object)
{
    HandleCaughtException(ZorFailureException, std::move(object), 0, nullptr, ZorSourceThread, true);
}

// ---------------------------------------------------------------------------
// The handler thread

bool StartHandlerThread()
{
    if (HandlerRunning)
        return true;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    // The new thread reads PipeRead and later sets HandlerEnded, so both are prepared before it
    // starts. PipeWrite follows only once the thread exists, so no sender can wait on a pipe that
    // nobody reads.
    PipeRead = fds[0];
    HandlerEnded = false;
    try {
        HandlerThread = std::thread(HandleExceptionThread);
    } catch (...) {
        close(fds[0]);
        close(fds[1]);
        PipeRead = -1;
        return false;
    }
    PipeWrite = fds[1];
    HandlerRunning = true;
    // The thread's id is known before start-up goes on: a failure on the
    // handler thread itself is told apart by it.
    HandlerTid.wait(0);
    return true;
}

void StopHandlerThread()
{
    if (!HandlerRunning)
        return;
    // Taking the write end away first makes new calls of SubmitRequest fail. Requests already in
    // the pipe are read before the stop record, which ends the loop.
    const int pipe = PipeWrite.exchange(-1);
    THandleRequest stop;
    std::memset(static_cast<void*>(&stop), 0, sizeof(stop));
    (void)!write(pipe, &stop, sizeof(stop));
    close(pipe);
    // A handler thread stuck in a handling is left behind rather than
    // holding up the program's end.
    for (int i = 0; i < 550 && !HandlerEnded; ++i)
        usleep(1000);
    if (HandlerEnded)
        HandlerThread.join();
    else
        HandlerThread.detach();
    close(PipeRead);
    PipeRead = -1;
    // Needs the old id, so it comes before the reset to 0. That 0 also makes a later
    // StartHandlerThread wait for the new thread's id.
    RegisterThread(HandlerTid, {}, 0, 0);
    HandlerTid = 0;
    HandlerRunning = false;
}

// ---------------------------------------------------------------------------
// Handling

void ApplyClassFilters(TIZXException& exception)
{
    // The chosen name is the prefix of the settings read below. "Gn" applies when neither class
    // list names the failure's class or a base of it; a class in both lists gets "F1", because the
    // first match ends the search, and then "F1NoBugRep" decides about the report.
    std::string filter = "Gn";
    const std::exception_ptr object = exception.FailureObject();
    for (const char* candidate : {"F1", "F2"}) {
        std::u16string list = exception.ReadSettingText(std::string(candidate) + "Classes");
        TidyItemsW(list, u',');
        const int32_t count = ItemCountW(list, u',');
        bool named = false;
        for (int32_t i = 1; i <= count && !named; ++i)
            named = ClassInheritsNamed(object, WideToUtf8(ItemW(list, i, u',')));
        if (named) {
            filter = candidate;
            break;
        }
    }
    exception.SetWantReport(!exception.ReadSettingBool(filter + "NoBugRep"));
    exception.SetWantScreenImage(!exception.ReadSettingBool(filter + "NoScrShot") &&
                                 exception.ReadSettingInt("ScrShotDepth") > 0);
    exception.SetAttachScreenImage(exception.WantScreenImage());
    // The filter can only switch pausing off, never on. The result is written back because
    // HandleRequest reads "PauseThreads" from the exception later.
    exception.WriteSettingBool("PauseThreads", !exception.ReadSettingBool(filter + "NoSuspend") &&
                                                   exception.ReadSettingBool("PauseThreads"));
    exception.SetRunHandlers(!exception.ReadSettingBool(filter + "NoHandlers"));
    exception.SetBoxChoice(exception.ReadSettingInt(filter + "ShowCfg"));
    exception.SetAssistantName(exception.ReadSettingText(filter + "Assis"));
}

std::shared_ptr<TIZXException> CreateExceptionObject(std::shared_ptr<IZXModuleSettings> settings,
                                                     const THandleRequest& request, const std::exception_ptr& object)
{
    if (!settings)
        settings = CallerSettingsAt(1);
    std::shared_ptr<TIZXException> exception = TIZXException::Create(settings);
    exception->SetFailure(request.Kind, object, request.Address,
                          request.ThreadId != 0 ? request.ThreadId : CurrentThreadId());
    exception->SetContinuableAllowed(request.CanContinue != 0);
    exception->SetContinuable(request.CanContinue != 0);
    exception->SetStackPointers(request.StackPointer, request.FramePointer);
    if (request.HasRegisters)
        exception->SetRegisters(request.Registers);
    if (request.HasRecord)
        exception->SetSystemRecord(request.Record);
    exception->SetOrigin(request.Source, request.Related, 0);
    // The please-wait window; whoever completes the report shows it when
    // PlWaitBox asks for it.
    exception->SetProgressWindow(
        CreateProgressWindow(exception->ReadSettingText("PlWaitTitle"), exception->ModuleHandle(), u"ZXIPLWAIT"));
    // Comes after SetFailure, because the filters look at the failure object's class.
    ApplyClassFilters(*exception);
    return exception;
}

namespace {

void Notify(TIZXException& exception, uint8_t kind, uint8_t action, bool& handled)
{
    if (ZorSlots().NotifyHandlers)
        ZorSlots().NotifyHandlers(0, kind, action, handled, exception);
}

void OnReportComplete(bool complete, const std::u16string& text, const std::shared_ptr<IZXException>& intf)
{
    auto exception = std::dynamic_pointer_cast<TIZXException>(intf);
    // A report may complete more than once or be watched by several parties; only the call that
    // gets the claim goes on.
    if (!complete || !exception || !exception->ClaimCompletionNotice())
        return;
    if (exception->ReadSettingBool("AutoSend") && !text.empty()) {
        bool handled = false;
        Notify(*exception, ZorHandlerAction, ZorActionSend, handled);
        if (!handled && ZorSlots().DeliverBugReport) {
            std::shared_ptr<INVBitmap> image = exception->AttachScreenImage() ? exception->ScreenImage() : nullptr;
            // Lets an earlier send go on by itself, so that the slot is free for the new one.
            exception->SendThreadSlot()->Close();
            // Shares ownership with the exception, so whoever keeps these settings for the
            // background send keeps the whole exception alive.
            std::shared_ptr<IZXSettings> settings(exception, static_cast<IZXSettings*>(exception.get()));
            ZorSlots().DeliverBugReport(text, image, 0, true, true, settings, false, exception->SendThreadSlot());
            Notify(*exception, ZorHandlerAction, ZorActionSent, handled);
        }
    }
    if (!exception->ReadSettingBool("AutoClip"))
        exception->RemoveReportListener(OnReportComplete);
    else
        CopyTextToClipboard(text);
}

bool AnyHandledBy(TIZXException& exception, uint8_t stage, bool& handled)
{
    if (!handled)
        Notify(exception, ZorHandlerException, stage, handled);
    return handled;
}

} // namespace

void AutoSaveReport(TIZXException& exception, bool atEnd)
{
    if (!exception.ReadSettingBool("AutoSave"))
        return;
    // With "AutoSaveIfNotSent" the save waits for the end and is dropped if the report was sent.
    // This stands before the claim, so an early call doesn't use up the one that the final call
    // needs.
    if (exception.ReadSettingBool("AutoSaveIfNotSent") && (!atEnd || exception.WasSent()))
        return;
    if (!exception.ClaimAutoSave())
        return;
    const std::u16string text = exception.ReportTextEx(true);
    if (text.empty())
        return;
    bool handled = false;
    Notify(exception, ZorHandlerAction, ZorActionSave, handled);
    if (handled || !ZorSlots().StoreBugReport)
        return;
    ZorSlots().StoreBugReport(u"", text, 0, exception, true);
    Notify(exception, ZorHandlerAction, ZorActionSaved, handled);
}

void FinishAutoActions(TIZXException& exception, bool wait)
{
    // Completes the report even if nobody has asked for its text, because these listeners and
    // handlers depend on its completion.
    if (exception.CriticalListenerExists() || (HasCompletePhaseHandler() && exception.RunHandlers()))
        exception.ReportTextEx(true);
    AutoSaveReport(exception, true);
    if (wait)
        exception.SendThreadSlot()->WaitAndClose();
}

void HandleRequest(THandleRequest& request)
{
    // Declared first, so that it runs on each way out, the early return and exceptions included.
    // In-place handling has no HandleGuarded around it and relies on this alone.
    struct TEndOfHandling {
        ~TEndOfHandling() { EndOfHandling(); }
    } endOfHandling;
    FreeReserve();
    ClearReporterTempFolder();
    SetFailingThread(request.ThreadId, request.HasRegisters ? &request.Registers : nullptr);
    std::exception_ptr object;
    if (request.Object != nullptr)
        object = *request.Object;
    else if (request.HasRecord)
        object = SignalFailureObject(request);
    TDAInnerException inner;
    // Copied, since the list is moved into the exception below while the original stays with the
    // failing thread, which clears it itself.
    if (request.Inner != nullptr)
        inner = *request.Inner;
    // The settings the reporter started with are the program's; a test's
    // stand-in module replaces them.
    std::shared_ptr<IZXModuleSettings> settings = MainSettings();
    if (!settings)
        settings = SettingsOfAddress(request.Address);
    std::shared_ptr<TIZXException> exception = CreateExceptionObject(settings, request, object);
    exception->SetStage(1);
    exception->SetInnerExceptions(std::move(inner));

    bool handled = false;
    // A failure the program handled itself starts as handled and isn't added to the times that the
    // automatic close and restart look at.
    if (request.Kind == ZorFailureHandled) {
        handled = true;
        Notify(*exception, ZorHandlerHandled, 0, handled);
    } else {
        NoteExceptionTime(NowInSeconds());
        AnyHandledBy(*exception, 1, handled);
    }
    exception->SetStage(2);
    bool handledLater = false;
    if (!handled) {
        // A frozen main thread is reported while the others go on.
        if (request.Kind != ZorFailureFrozen && exception->ReadSettingBool("PauseThreads")) {
            // Set before the pause, so that a fault in the middle of pausing still lets the
            // stopped threads go on.
            HandlingPaused = true;
            PauseOtherThreads(true, exception->CompletionThreadId());
        }
        // The screenshot is taken before the box exists and so doesn't show it. The report is
        // completed before stage 2, whose handlers can then read the whole text.
        if (exception->WantScreenImage())
            exception->ScreenImage();
        if (exception->WantReport())
            exception->ReportTextEx(true);
        handledLater = AnyHandledBy(*exception, 2, handled);
    }
    exception->SetStage(3);
    if (!handled)
        handledLater = AnyHandledBy(*exception, 3, handled);
    // Handled at stage 1, nothing more happens. Handled at stage 2 or 3, a failure that can't
    // continue skips the box but still goes on to the ending below, while one that can continue
    // returns here.
    if (handled) {
        if (!handledLater || exception->Continuable())
            return;
    }
    if (!handled) {
        if (exception->ReadSettingBool("AutoSave") || exception->ReadSettingBool("AutoSend") ||
            exception->ReadSettingBool("AutoClip"))
            exception->AddReportListener(OnReportComplete, true);
        // The threads stopped for their stacks go on while the box is shown:
        // a frozen main thread must be free to come back and close it.
        ReleaseHeldThreads();
        if (request.Kind == ZorFailureFrozen)
            WatchForRecovery(exception.get());
        if (!(ConsoleProgram() && exception->BoxChoice() == 4))
            exception->ShowBox();
    }
    // In other cases the choice made in the box has already decided how the program goes on.
    if (!exception->Continuable() || exception->BoxChoice() == 4 || ConsoleProgram()) {
        const int64_t now = NowInSeconds();
        const bool closeDue = AutoActionDue(exception->ReadSettingInt("AutoClose"), ExceptionTimeHistory, now);
        const bool restartDue = AutoActionDue(exception->ReadSettingInt("AutoRestart"), ExceptionTimeHistory, now);
        // Closing wins when both are due. If neither is, a failure that can't continue closes and
        // one that can continues; a restart needs its own setting to be due.
        if (closeDue || (!exception->Continuable() && !restartDue))
            exception->CloseProgram(0);
        else if (restartDue)
            exception->RestartProgram(0);
        else
            exception->ContinueProgram(0);
    }
    FinishAutoActions(*exception, false);
}

// ---------------------------------------------------------------------------
// The console presenter

void SetConsoleOutput(int fd)
{
    ConsoleFd = fd;
}

bool ShowForException(TIZXException& exception)
{
    std::u16string text = exception.FailureKind() == ZorFailureFrozen ? exception.ReadSettingText("FrozenMsg")
                                                                      : exception.ReadSettingText("ExceptMsg");
    std::string out = WideToUtf8(text) + "\n";
    if (exception.ReadSettingBool("AutoShowBugRep") || exception.ReadSettingBool("ShowBtnVis")) {
        // Switched off before the text is asked for, since completing the report would otherwise
        // show the please-wait window.
        exception.WriteSettingBool("PlWaitBox", false);
        std::string report = WideToUtf8(exception.ReportTextEx(true));
        out += "\n" + report;
        if (!report.empty() && report.back() != '\n')
            out += "\n";
    }
    WriteFully(ConsoleFd, out.data(), out.size());
    return true;
}

// ---------------------------------------------------------------------------
// The reserve

void AllocateReserve()
{
    std::lock_guard guard(ReserveLock);
    if (Reserve != nullptr)
        return;
    // Mapped directly rather than taken from the heap, so that munmap gives the pages back to the
    // system at once. If the mapping fails there is no reserve, and the next call tries again.
    void* block = mmap(nullptr, ReserveSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return;
    // Touched, so that the memory is really taken and really given back.
    std::memset(block, 0, ReserveSize);
    Reserve = block;
}

// Called by both HandleCaughtException and HandleRequest for one failure; the second call finds
// nothing and returns.
void FreeReserve()
{
    std::lock_guard guard(ReserveLock);
    if (Reserve == nullptr)
        return;
    munmap(Reserve, ReserveSize);
    Reserve = nullptr;
}

// Must run before the first failure: with an empty ShowForException slot, nothing is presented.
void LinkDispatch()
{
    ZorSlots().ShowForException = ShowForException;
    ZorSlots().FinishAutoActions = FinishAutoActions;
}
