/*
 * Brings the reporter up and down on the main thread and keeps two levels of state. Active means
 * that settings and the thread registry are in place and the parts are linked; Hooked means that
 * the signal, terminate, throw and thread hooks are installed as well. StartReporterUnit deals
 * with a restart's hand-over before it calls StartReporter, and StopReporter undoes just the
 * levels that were reached. Once stopped, the reporter can be started again.
 */
#include "crashreport/core/handling/zorExcept_Startup.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

#include "crashreport/assistants/zorNVAssistant.h"
#include "crashreport/core/exception/zorExcept_Examine.h"
#include "crashreport/core/exception/zorExcept_Process.h"
#include "crashreport/core/handling/zorExcept_Capture.h"
#include "crashreport/core/handling/zorExcept_Dispatch.h"
#include "crashreport/core/handling/zorExcept_Handlers.h"
#include "crashreport/core/handling/zorExcept_Restart.h"
#include "crashreport/core/handling/zorExcept_Threads.h"
#include "crashreport/core/handling/zorExcept_Watchdog.h"
#include "crashreport/core/report/zorBugReportFile.h"
#include "crashreport/core/report/zorReportText.h"
#include "crashreport/core/settings/zorExcept_Settings.h"
#include "crashreport/core/ui/zorExcept_Box.h"
#include "crashreport/delivery/zorDelivery.h"
#include "crashreport/diagnostics/disasm/zorLinkDisAsm.h"
#include "crashreport/diagnostics/screenshot/zorBitmap.h"
#include "crashreport/diagnostics/stacktrace/zorStackTrace.h"

int64_t StartTimeMs = 0;
std::atomic<uint32_t> ReporterMainThreadId{0};
std::atomic<bool> StartingUp{false};

// The engine's main loop calls the reporter's pump once per iteration
// (zorExcept_LoopPump.cpp: the engine's window header can't meet the
// reporter's here).
void AttachReporterPump(bool attach);

namespace {

bool Active = false;
bool Hooked = false;
std::shared_ptr<IZXModuleSettings> HeldSettings;

} // namespace

// An empty display variable counts as unset, and only the exact text 1 forces console mode. With
// DISPLAY=":0" the answer is false unless DUSKMARCH_HEADLESS is 1.
bool ConsoleProgram()
{
    const char* headless = std::getenv("DUSKMARCH_HEADLESS");
    if (headless != nullptr && std::string(headless) == "1")
        return true;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x == nullptr || *x == '\0') && (wayland == nullptr || *wayland == '\0');
}

bool ReporterActive()
{
    return Active;
}

bool ReporterHooked()
{
    return Hooked;
}

void StartReporter(TModuleHandle module)
{
    if (Active)
        return;
    timespec now{};
    // 12 seconds and 345678901 nanoseconds give 12345. If the clock can't be read, the former
    // value stays.
    if (clock_gettime(CLOCK_MONOTONIC, &now) == 0)
        StartTimeMs = static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    std::shared_ptr<TIZXSettings> settings = TIZXSettings::Create(module != 0 ? module : MainModuleHandle(), true);
    // On Linux the main thread's id equals the process id. It is stored before the settings are
    // checked, so it is also set when the reporter stays inactive.
    ReporterMainThreadId.store(static_cast<uint32_t>(getpid()));
    if (!settings || !settings->SettingsValid())
        return; // no settings resource: the reporter stays inactive
    if (!CreateThreadRegistry()) {
        std::fputs("zorExcept: internal error (opening global buffer)\n", stderr);
        // Not a success: the program could not start as it should.
        _exit(1);
    }
    RegisterThread(ReporterMainThreadId.load(), u"main thread", 0, 0);
    HeldSettings = settings;
    SetMainSettings(settings);
    Active = true;

    LinkInspection();
    LinkReportText();
    LinkBugReportFile();
    LinkScreenCapture();
    LinkDelivery();
    LinkHandlers();
    LinkDisAsm();
    LinkStackTrace();
    LinkRestart();
    LinkDispatch();
    LinkExceptionBox();
    LinkAssistants();
    LinkThreadSource();
    // From here the reporter is active but not hooked, and StopReporter skips the removal of the
    // hooks.
    if (!settings->ReadSettingBool("Enabled"))
        return;

    // The alternate stack belongs to the calling thread alone, so this has to run on the main
    // thread.
    InstallAlternateStack();
    InstallThreadStateSignal();
    InstallSignalHandlers();
    InstallTerminateHandler();
    SetThrowHooksActive(true);
    // Started while the thread hooks are still off: until they come on, pthread_create passes
    // calls straight through without the start wrapper.
    StartHandlerThread();
    SetThreadHooksActive(true);
    AttachReporterPump(true);
    OpenHandlerChannel();
    if (settings->ReadSettingBool("CheckFreeze"))
        StartFreezeWatchdog(settings->ReadSettingInt("FreezeTimeout"));
    AllocateReserve();
    Hooked = true;
}

void StopReporter()
{
    if (!Active)
        return;
    if (Hooked) {
        StopFreezeWatchdog();
        AttachReporterPump(false);
        CloseHandlerChannel();
        SetThreadHooksActive(false);
        StopHandlerThread();
        SetThrowHooksActive(false);
        RemoveTerminateHandler();
        RemoveSignalHandlers();
        // Lets go of threads still held for their state. It comes before the alternate stack is
        // removed, because the state signal's handler runs on that stack.
        RemoveThreadStateSignal();
        RemoveAlternateStack();
        // Nobody stays held.
        EndThreadPausing();
        FreeReserve();
        Hooked = false;
    }
    // An empty name with no creator address erases the main thread's entry. After the registry is
    // released the call would do nothing.
    RegisterThread(ReporterMainThreadId.load(), {}, 0, 0);
    ReleaseThreadRegistry();
    SetMainSettings(nullptr);
    HeldSettings.reset();
    UnlinkStackTrace();
    Active = false;
}

void StartReporterUnit()
{
    // Comes first because it waits for the predecessor to end; the temporary folder is cleared
    // only after that.
    TakeOverRestart();
    ClearReporterTempFolder();
    StartingUp = true;
    StartReporter(0);
    StartingUp = false;
}

void StopReporterUnit()
{
    StopReporter();
}
