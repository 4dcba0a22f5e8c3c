#include "platform/os/OS_EndingSignals.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include "platform/os/OS.h"

namespace {

// Written before the handlers go in, read by them: the pipe that wakes the
// watch and the handlers that were there before.
std::atomic<int> SignalPipe{-1};
struct sigaction PreviousActions[OSEndingSignalCount];
std::atomic<int> HeardSignal{0};
// The process whose watch installed the handlers. The box's own process is
// forked with them: there a signal (the box ended from outside) takes its
// plain course and says nothing to the watch through the pipe it shares.
std::atomic<pid_t> WatchProcess{0};
// One watch at a time: the handlers belong to the watch that is up.
std::mutex WatchLock;

size_t SignalSlot(int signal)
{
    for (size_t i = 0; i < OSEndingSignalCount; ++i)
        if (OSEndingSignals[i] == signal)
            return i;
    return 0;
}

// Signal context: only async-signal-safe calls. The previous handler runs as
// it would have without the box.
void OnEndingSignal(int signal, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    if (getpid() != WatchProcess.load()) {
        struct sigaction plain = {};
        plain.sa_handler = SIG_DFL;
        sigemptyset(&plain.sa_mask);
        sigaction(signal, &plain, nullptr);
        raise(signal);
        errno = savedErrno;
        return;
    }
    HeardSignal.store(signal);
    const int fd = SignalPipe.load();
    if (fd >= 0) {
        const char byte = static_cast<char>(signal);
        [[maybe_unused]] const ssize_t put = write(fd, &byte, 1);
    }
    const struct sigaction& previous = PreviousActions[SignalSlot(signal)];
    if ((previous.sa_flags & SA_SIGINFO) != 0) {
        if (previous.sa_sigaction != nullptr)
            previous.sa_sigaction(signal, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler != nullptr) {
        previous.sa_handler(signal);
    }
    errno = savedErrno;
}

bool HandledByDefault(const struct sigaction& action)
{
    return action.sa_handler == SIG_DFL && (action.sa_flags & SA_SIGINFO) == 0;
}

} // namespace

bool OS_EndingSignalHeard()
{
    return HeardSignal.load() != 0;
}

TOSEndingSignalWatch::TOSEndingSignalWatch()
    : Owner(OS_GetCurrentThreadId()), Before(OS_ChildProcesses(Owner)), One(WatchLock, std::try_to_lock)
{
    if (!One.owns_lock() || pipe2(Pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        Pipe[0] = Pipe[1] = -1;
        return;
    }
    SignalPipe.store(Pipe[1]);
    WatchProcess.store(getpid());
    for (size_t i = 0; i < OSEndingSignalCount; ++i) {
        struct sigaction action = {};
        action.sa_sigaction = OnEndingSignal;
        action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(OSEndingSignals[i], nullptr, &PreviousActions[i]);
        // An ignored signal stays ignored: whoever ignores it wants the box
        // kept.
        Installed[i] = PreviousActions[i].sa_handler != SIG_IGN || (PreviousActions[i].sa_flags & SA_SIGINFO) != 0;
        if (Installed[i])
            sigaction(OSEndingSignals[i], &action, nullptr);
    }
    Watch = std::thread([this] { Run(); });
    // The box's process is forked from the owner: the watch must be waiting,
    // not inside the memory allocator, when it is.
    std::unique_lock<std::mutex> guard(Lock);
    Started.wait(guard, [this] { return Waiting; });
}

TOSEndingSignalWatch::~TOSEndingSignalWatch()
{
    if (Pipe[1] < 0)
        return;
    const char done = 0;
    [[maybe_unused]] const ssize_t put = write(Pipe[1], &done, 1);
    Watch.join();
    for (size_t i = 0; i < OSEndingSignalCount; ++i)
        if (Installed[i])
            sigaction(OSEndingSignals[i], &PreviousActions[i], nullptr);
    SignalPipe.store(-1);
    close(Pipe[0]);
    close(Pipe[1]);
    // A signal that nothing handled ends the program now, as it would have
    // without the box.
    const int heard = HeardHere.load();
    if (heard != 0 && HandledByDefault(PreviousActions[SignalSlot(heard)]))
        raise(heard);
}

int TOSEndingSignalWatch::Heard() const
{
    return HeardHere.load();
}

void TOSEndingSignalWatch::Run()
{
    // The threads of a failed program may all block the ending signals (a
    // crash reporter's do): the watch takes them, so that one is heard.
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : OSEndingSignals)
        sigaddset(&ending, signal);
    pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
    {
        std::lock_guard<std::mutex> guard(Lock);
        Waiting = true;
    }
    Started.notify_all();
    for (;;) {
        pollfd wait = {Pipe[0], POLLIN, 0};
        // Once a signal came, the box's process is ended again and again:
        // it may not have been started yet.
        const int ready = poll(&wait, 1, HeardHere.load() != 0 ? 50 : -1);
        if (ready > 0) {
            char byte = 0;
            if (read(Pipe[0], &byte, 1) == 1) {
                if (byte == 0)
                    return;
                if (HeardHere.load() == 0)
                    HeardHere.store(static_cast<unsigned char>(byte));
            }
        }
        if (HeardHere.load() != 0)
            EndNewProcesses();
    }
}

void TOSEndingSignalWatch::EndNewProcesses()
{
    for (const int pid : OS_ChildProcesses(Owner))
        if (pid > 0 && std::find(Before.begin(), Before.end(), pid) == Before.end())
            kill(pid, SIGKILL);
}
