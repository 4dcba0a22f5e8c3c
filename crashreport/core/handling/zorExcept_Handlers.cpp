/*
 * Keeps the registered exception, action and handled-exception handlers and runs them when a
 * failure or a report action is announced. NotifyHandlers is the way in: it first runs the
 * handlers meant for the calling thread, then sends the same parameter block through a window
 * message so that the main thread runs the rest. CallHandlerLists does the work for both passes
 * and picks entries by mode and stage. The handler lists are shared between threads under
 * ZorHandlerLock, while the window channel must be opened before any handler can run on the main
 * thread. For send, save and print, an assistant may then add its answers to the report.
 */
#include "crashreport/core/handling/zorExcept_Handlers.h"

#include <atomic>
#include <mutex>

#include "crashreport/core/exception/zorExcept_Slots.h"
#include "crashreport/core/handling/zorExcept_Watchdog.h"

namespace {

// Function and Data together identify an entry for duplicate checks and removal. Call hides the
// different handler signatures behind one, so the lists can be run the same way.
struct THandlerEntry {
    uint8_t Mode = 0;
    uint8_t Stage = 0;
    const void* Function = nullptr;
    void* Data = nullptr;
    std::function<void(uint8_t action, IZXException& exception, bool& handled)> Call;
};
using THandlerList = std::vector<THandlerEntry>;

// Per kind: the method list and the procedure list.
THandlerList Methods[3];
THandlerList Procs[3];

// True only while a main-thread pass that reached the main thread is running; the fallback on the
// calling thread leaves it false.
std::atomic<bool> SyncRunning{false};
// Zero means the channel is closed, and main-thread handlers then cannot be reached.
std::atomic<THandlerWindow> ChannelWindow{0};
std::atomic<uint32_t> ChannelMessage{0};

std::mutex RunnerLock;
TAssistantRunner AssistantRunner;

// Registering the same function and data again in one list changes nothing: the first mode and
// stage stay. To change them, remove the handler first.
void Add(THandlerList& list, THandlerEntry entry)
{
    std::lock_guard guard(ZorHandlerLock());
    for (const THandlerEntry& e : list)
        if (e.Function == entry.Function && e.Data == entry.Data)
            return;
    list.push_back(std::move(entry));
}

// Fills the field for kinds whose stage is not compared; only exception handlers are matched by
// stage.
constexpr uint8_t AnyStage = 0xFF;

} // namespace

void AddExceptHandler(TExceptHandlerProc proc, uint8_t mode, uint8_t stage)
{
    Add(Procs[ZorHandlerException], {mode, stage, reinterpret_cast<const void*>(proc), nullptr,
                                     [proc](uint8_t, IZXException& e, bool& h) { proc(e, h); }});
}

void AddExceptHandler(TExceptHandlerMethod method, void* data, uint8_t mode, uint8_t stage)
{
    Add(Methods[ZorHandlerException], {mode, stage, reinterpret_cast<const void*>(method), data,
                                       [method, data](uint8_t, IZXException& e, bool& h) { method(data, e, h); }});
}

void AddActionHandler(TActionHandlerProc proc, uint8_t mode)
{
    Add(Procs[ZorHandlerAction], {mode, AnyStage, reinterpret_cast<const void*>(proc), nullptr,
                                  [proc](uint8_t a, IZXException& e, bool& h) { proc(a, e, h); }});
}

void AddActionHandler(TActionHandlerMethod method, void* data, uint8_t mode)
{
    Add(Methods[ZorHandlerAction], {mode, AnyStage, reinterpret_cast<const void*>(method), data,
                                    [method, data](uint8_t a, IZXException& e, bool& h) { method(data, a, e, h); }});
}

void AddHandledExceptHandler(TExceptHandlerProc proc, uint8_t mode)
{
    Add(Procs[ZorHandlerHandled], {mode, AnyStage, reinterpret_cast<const void*>(proc), nullptr,
                                   [proc](uint8_t, IZXException& e, bool& h) { proc(e, h); }});
}

void AddHandledExceptHandler(TExceptHandlerMethod method, void* data, uint8_t mode)
{
    Add(Methods[ZorHandlerHandled], {mode, AnyStage, reinterpret_cast<const void*>(method), data,
                                     [method, data](uint8_t, IZXException& e, bool& h) { method(data, e, h); }});
}

// Removes the pair from the lists of all three kinds; a plain procedure was stored with null data.
// A call already in progress works on its own copy and may still run the removed handler.
void RemoveHandler(const void* function, const void* data)
{
    std::lock_guard guard(ZorHandlerLock());
    for (THandlerList* lists : {Methods, Procs})
        for (int kind = 0; kind < 3; ++kind)
            std::erase_if(lists[kind],
                          [&](const THandlerEntry& e) { return e.Function == function && e.Data == data; });
}

void ClearHandlers()
{
    std::lock_guard guard(ZorHandlerLock());
    for (int kind = 0; kind < 3; ++kind) {
        Methods[kind].clear();
        Procs[kind].clear();
    }
}

bool HasCompletePhaseHandler()
{
    std::lock_guard guard(ZorHandlerLock());
    for (const THandlerList* list : {&Methods[ZorHandlerException], &Procs[ZorHandlerException]})
        for (const THandlerEntry& e : *list)
            if (e.Stage == 4)
                return true;
    return false;
}

bool HandlersRunSynchronously()
{
    return SyncRunning;
}

bool CallHandlerLists(TFireHandlersParams& p)
{
    if (p.Kind > 2 || p.Exception == nullptr)
        return false;
    const bool onMain = p.MainThreadPass && !p.MainThreadFailed;
    if (onMain)
        SyncRunning = true;
    THandlerList methods, procs;
    {
        // The lists are copied so that handlers run without the lock held. A handler may therefore
        // add or remove handlers, which takes effect from the next call.
        std::lock_guard guard(ZorHandlerLock());
        methods = Methods[p.Kind];
        procs = Procs[p.Kind];
    }
    const uint8_t stage = p.Exception->Stage();
    bool called = false;
    auto run = [&](const THandlerList& list, bool stopWhenHandled) {
        for (const THandlerEntry& e : list) {
            // Splits the entries between the passes: calling-thread entries run only when
            // MainThreadPass is false, all others only when it is true.
            if ((e.Mode != ZorModeCallingThread) != p.MainThreadPass)
                continue;
            // The main thread could not be reached, so this runs on the calling thread, and only
            // handlers that allow that may run.
            if (p.MainThreadFailed && e.Mode != ZorModeMainOrCalling)
                continue;
            if (p.Kind == ZorHandlerException && e.Stage != stage)
                continue;
            called = true;
            try {
                e.Call(p.Action, *p.Exception, p.Handled);
            } catch (...) {
                // A handler's own failure stops neither the others nor us.
            }
            // Handled is read after the catch, so a handler that set it and then threw still ends
            // the list.
            if (stopWhenHandled && p.Handled)
                break;
        }
    };
    switch (p.Kind) {
    case ZorHandlerAction:
        run(methods, true);
        if (!p.Handled)
            run(procs, true);
        break;
    case ZorHandlerHandled:
        run(methods, false);
        run(procs, false);
        break;
    default:
        // Up to stage 2 the first handler that sets Handled ends the list; from stage 3 on every
        // matching method runs.
        run(methods, stage <= 2);
        if (!p.Handled)
            run(procs, stage <= 2);
        break;
    }
    // Handlers cannot stop the later stages.
    if (p.Kind != ZorHandlerAction && stage > 2)
        p.Handled = false;
    if (onMain)
        SyncRunning = false;
    return called;
}

// Tells whether a main-thread pass would find anything to run, which spares the trip to the main
// thread when it would not.
bool SyncHandlerRegistered(const TFireHandlersParams& p)
{
    if (p.Kind > 2 || p.Exception == nullptr)
        return false;
    const uint8_t stage = p.Exception->Stage();
    std::lock_guard guard(ZorHandlerLock());
    for (const THandlerList* list : {&Methods[p.Kind], &Procs[p.Kind]})
        for (const THandlerEntry& e : *list)
            if (e.Mode != ZorModeCallingThread && (p.Kind != ZorHandlerException || e.Stage == stage))
                return true;
    return false;
}

namespace {

// Tells a reply from ReceiveHandlerCall apart from the 0 that answer starts with.
constexpr intptr_t ChannelAnswer = 777;
constexpr uint32_t ProbeTimeoutMs = 1500;
// The parameter block lives on the sender's stack, so giving up early would leave the main thread
// working on a dead object. The limit is about 24 days, in effect no limit.
constexpr uint32_t RunTimeoutMs = 0x7FFFFFFE;

// Runs the main-thread handlers there; false when the main thread could not
// be reached.
bool RunOnMainThread(TFireHandlersParams& p, const TIZXException& exception)
{
    const THandlerWindow window = ChannelWindow;
    const uint32_t message = ChannelMessage;
    if (window == 0 || message == 0 || exception.FailureKind() == ZorFailureFrozen)
        return false;
    // A main thread held with the others is let go for the handlers alone.
    const bool released = exception.ReadSettingBool("PauseThreads") && ReleaseMainThread();
    intptr_t answer = 0;
    // The short probe (wParam 1) runs no handlers. It finds out within 1.5 seconds whether the
    // main thread answers, before the practically endless call below is risked.
    bool ran = SendHandlerMessage(window, message, 1, 0, ProbeTimeoutMs, &answer) && answer == ChannelAnswer;
    if (ran) {
        answer = 0;
        ran = SendHandlerMessage(window, message, 0, reinterpret_cast<intptr_t>(&p), RunTimeoutMs, &answer) &&
              answer == ChannelAnswer;
    }
    if (released)
        HoldMainThread();
    return ran;
}

bool KindListsEmpty(uint8_t kind)
{
    std::lock_guard guard(ZorHandlerLock());
    return Methods[kind].empty() && Procs[kind].empty();
}

} // namespace

void NotifyHandlers(THandlerWindow window, uint8_t kind, uint8_t action, bool& handled, TIZXException& exception)
{
    if (kind > 2)
        return;
    // The program ends only after a report someone depends on is complete.
    if (kind == ZorHandlerAction && (action == ZorActionRestart || action == ZorActionClose)) {
        if (exception.CriticalListenerExists() || (HasCompletePhaseHandler() && exception.RunHandlers()))
            exception.ReportTextEx(true);
    }
    // The caller's handled value goes in and the handlers' result comes back through the same
    // block.
    if (exception.RunHandlers() && !KindListsEmpty(kind)) {
        TFireHandlersParams p;
        p.Kind = kind;
        p.Action = action;
        p.Exception = &exception;
        p.Handled = handled;
        const bool called = CallHandlerLists(p);
        // The main thread gets its turn unless a handler on this thread has already handled the
        // failure. If none ran here, a handled value that came in from the caller does not prevent
        // it.
        if ((!p.Handled || !called) && ChannelWindow != 0) {
            p.MainThreadPass = true;
            if (SyncHandlerRegistered(p) && !RunOnMainThread(p, exception)) {
                // With both flags set, the second call runs the handlers that accept either thread
                // here and skips those that insist on the main thread.
                p.MainThreadFailed = true;
                CallHandlerLists(p);
            }
        }
        handled = p.Handled;
    }
    if (handled || kind != ZorHandlerAction || window == 0 || action > ZorActionPrint)
        return;
    // Indexed by action, so actions past ZorActionPrint must have returned above.
    static const char* const keys[] = {"SendAssis", "SaveAssis", "PrintAssis"};
    const std::u16string name = exception.ReadSettingText(keys[action]);
    if (name.empty())
        return;
    TAssistantRunner runner;
    {
        // The runner is copied so that the lock is not held while the assistant runs.
        std::lock_guard guard(RunnerLock);
        runner = AssistantRunner;
    }
    if (runner) {
        TAssistantResults results;
        // 1 stores the answers, -1 goes on as if there were no assistant, and anything else counts
        // as cancelled.
        const int32_t outcome = runner(window, exception, name, results);
        if (outcome == 1)
            StoreAssistantResults(results, exception);
        else if (outcome != -1)
            handled = true; // cancelled: nothing is sent, saved or printed
    }
    // Announces the action again after the assistant step, with 3 added (0 becomes 3), and
    // handlers can still set handled. The nested call must lie past ZorActionPrint, or the
    // assistant would be run again.
    if (!handled)
        NotifyHandlers(window, kind, static_cast<uint8_t>(action + 3), handled, exception);
}

void ReceiveHandlerCall(THandlerWindow, uint32_t, uintptr_t wParam, intptr_t lParam, intptr_t& result)
{
    // A held main thread answers nothing, so the probe times out.
    WaitIfPaused();
    // Only wParam 0 carries a parameter block. The probe and the wake-up message use 1 and merely
    // pass the pause check above.
    if (wParam == 0 && lParam != 0)
        CallHandlerLists(*reinterpret_cast<TFireHandlersParams*>(lParam));
    result = ChannelAnswer;
}

void OpenHandlerChannel()
{
    // The message is set before the window, and the window stays 0 when registration failed, so a
    // nonzero window implies a registered message.
    ChannelMessage = RegisterWindowMsgHandler(ReceiveHandlerCall, 0);
    ChannelWindow = ChannelMessage != 0 ? HandlerWindowOfThread() : 0;
}

void CloseHandlerChannel()
{
    // The exchange lets only one caller see the open window, so closing twice unregisters once.
    const THandlerWindow window = ChannelWindow.exchange(0);
    ChannelMessage = 0;
    if (window != 0)
        UnregisterWindowMsgHandler(ReceiveHandlerCall, 0);
}

void ReporterPump()
{
    if (!TakeThreadDoorbell())
        return;
    // A thread that is to be held stops here, before it handles any message.
    WaitIfPaused();
    PumpHandlerMessages(0);
}

// Posts without waiting for an answer; does nothing while the channel is closed.
void WakeMainThread()
{
    const THandlerWindow window = ChannelWindow;
    if (window != 0)
        PostHandlerMessage(window, ChannelMessage, 1, 0);
}

void StoreAssistantResults(const TAssistantResults& results, IZXException& exception)
{
    for (const TAssistantFormResult& form : results) {
        if (form.Result != 1)
            continue;
        for (const TAssistantItemResult& item : form.Items) {
            if (item.OutputName.empty())
                continue;
            // Empty text is not stored. Only a text of more than one line that asks for its own
            // section gets one; a single line goes to the header even with OwnSection set.
            if (item.Kind == TAssistantItemResult::Edit && !item.Text.empty()) {
                if (item.OwnSection && item.Lines > 1)
                    exception.SectionFields()->PutField(item.OutputName, item.Text);
                else
                    exception.HeaderFields()->PutField(item.OutputName, item.Text);
            } else if (item.Kind == TAssistantItemResult::CheckBox) {
                // Unlike an empty edit, an unchecked box is still recorded, as "no".
                exception.HeaderFields()->PutField(item.OutputName, item.Checked ? u"yes" : u"no");
            }
        }
    }
}

void SetAssistantRunner(TAssistantRunner runner)
{
    std::lock_guard guard(RunnerLock);
    AssistantRunner = std::move(runner);
}

void LinkHandlers()
{
    ZorSlots().NotifyHandlers = NotifyHandlers;
}
