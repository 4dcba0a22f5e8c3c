// Message boxes: always written to stderr so logs keep them; shown as SDL
// boxes only when a display is there and the run is not headless, because a
// modal box nobody can see would hang tests and unattended runs.
// SDL is reached at run time, when a box is shown: a program that never
// opens a window (the headless harness) then neither links nor loads SDL
// and the libraries it brings. The game has it loaded already.
//
// SDL shows the box in a process it forks from the showing thread and waits
// for it there, retrying the wait when a signal interrupts it: a box would
// outlast the signals that end the program. While a box is up, an ending
// signal (SIGTERM, SIGINT, SIGHUP) therefore ends the box as OK does and then
// takes its usual course: the handler that was there before (SDL's, which
// asks the game's loop to end) hears it too, and a signal that would have
// ended the program by itself ends it as soon as the box is gone.
#include "platform/os/OS.h"

#include <SDL2/SDL.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The engine's texts break lines with CR LF or LF CR pairs: one "\n" each.
std::string ToUnixLines(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            out.push_back(c);
            continue;
        }
        const char pair = (c == '\r') ? '\n' : '\r';
        if (i + 1 < text.size() && text[i + 1] == pair)
            ++i;
        out.push_back('\n');
    }
    return out;
}

void WriteStderr(const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return;
        done += static_cast<size_t>(put);
    }
}

constexpr int EndingSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr size_t EndingSignalCount = sizeof(EndingSignals) / sizeof(EndingSignals[0]);

// Written before the handlers go in, read by them: the pipe that wakes the
// box's watch and the handlers that were there before.
std::atomic<int> SignalPipe{-1};
struct sigaction PreviousActions[EndingSignalCount];
// Set once an ending signal was heard under a box: the program is on its way
// out, and no later box may hold it.
std::atomic<bool> EndHeard{false};
// Set in the thread that shows a box while it does: the process SDL forks
// from there shows the box and nothing else.
thread_local bool ShowingBoxHere = false;
std::atomic<pid_t> BoxOwner{0};

size_t SignalSlot(int signal)
{
    for (size_t i = 0; i < EndingSignalCount; ++i)
        if (EndingSignals[i] == signal)
            return i;
    return 0;
}

// Signal context: only async-signal-safe calls. The previous handler runs as
// it would have without the box.
void OnEndingSignal(int signal, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    EndHeard.store(true);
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

// In the process forked for the box: it goes when the thread that waits for
// it goes, even when that thread is killed outright.
void BoxChildStart()
{
    if (!ShowingBoxHere)
        return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != BoxOwner.load() || EndHeard.load())
        _exit(1);
}

// One showing of a box: an ending signal wakes a watch that ends the box's
// process (and any SDL starts after it) until the showing returns.
class TBoxSignalWatch {
public:
    TBoxSignalWatch() : Owner(OS_GetCurrentThreadId()), Before(OS_ChildProcesses(Owner))
    {
        static std::once_flag atFork;
        std::call_once(atFork, [] { pthread_atfork(nullptr, nullptr, BoxChildStart); });
        if (pipe2(Pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            Pipe[0] = Pipe[1] = -1;
            return;
        }
        SignalPipe.store(Pipe[1]);
        for (size_t i = 0; i < EndingSignalCount; ++i) {
            struct sigaction action = {};
            action.sa_sigaction = OnEndingSignal;
            action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
            sigemptyset(&action.sa_mask);
            sigaction(EndingSignals[i], nullptr, &PreviousActions[i]);
            // An ignored signal stays ignored: whoever ignores it wants the
            // box kept.
            Installed[i] = PreviousActions[i].sa_handler != SIG_IGN || (PreviousActions[i].sa_flags & SA_SIGINFO) != 0;
            if (Installed[i])
                sigaction(EndingSignals[i], &action, nullptr);
        }
        Watch = std::thread([this] { Run(); });
        // SDL forks for the box: the watch must be waiting, not inside the
        // memory allocator, when it does.
        std::unique_lock<std::mutex> guard(Lock);
        Started.wait(guard, [this] { return Waiting; });
    }
    ~TBoxSignalWatch()
    {
        if (Pipe[1] < 0)
            return;
        const char done = 0;
        [[maybe_unused]] const ssize_t put = write(Pipe[1], &done, 1);
        Watch.join();
        for (size_t i = 0; i < EndingSignalCount; ++i)
            if (Installed[i])
                sigaction(EndingSignals[i], &PreviousActions[i], nullptr);
        SignalPipe.store(-1);
        close(Pipe[0]);
        close(Pipe[1]);
        // A signal that nothing handled ends the program now, as it would
        // have without the box.
        if (Heard != 0 && PreviousActions[SignalSlot(Heard)].sa_handler == SIG_DFL &&
            (PreviousActions[SignalSlot(Heard)].sa_flags & SA_SIGINFO) == 0)
            raise(Heard);
    }
    TBoxSignalWatch(const TBoxSignalWatch&) = delete;
    TBoxSignalWatch& operator=(const TBoxSignalWatch&) = delete;

private:
    void Run()
    {
        {
            std::lock_guard<std::mutex> guard(Lock);
            Waiting = true;
        }
        Started.notify_all();
        for (;;) {
            pollfd wait = {Pipe[0], POLLIN, 0};
            // Once a signal came, the box's process is ended again and again:
            // SDL may not have started it yet.
            const int ready = poll(&wait, 1, Heard != 0 ? 50 : -1);
            if (ready > 0) {
                char byte = 0;
                if (read(Pipe[0], &byte, 1) == 1) {
                    if (byte == 0)
                        return;
                    if (Heard == 0)
                        Heard = static_cast<unsigned char>(byte);
                }
            }
            if (Heard != 0)
                EndNewBoxProcesses();
        }
    }
    void EndNewBoxProcesses()
    {
        for (const int pid : OS_ChildProcesses(Owner))
            if (pid > 0 && std::find(Before.begin(), Before.end(), pid) == Before.end())
                kill(pid, SIGKILL);
    }

    const uint32_t Owner;
    const std::vector<int> Before;
    int Pipe[2] = {-1, -1};
    bool Installed[EndingSignalCount] = {};
    int Heard = 0; // the watch's own
    std::mutex Lock;
    std::condition_variable Started;
    bool Waiting = false;
    std::thread Watch;
};

// One box at a time: the signal handlers belong to the box that is up.
std::mutex BoxLock;

} // namespace

bool OS_IsHeadless()
{
    if (OS_GetEnv("DUSKMARCH_HEADLESS") == "1")
        return true;
    return OS_GetEnv("DISPLAY").empty() && OS_GetEnv("WAYLAND_DISPLAY").empty();
}

void OS_MessageBox(const std::string& caption, const std::string& text, uint32_t style)
{
    const std::string body = ToUnixLines(text);
    std::string line = ToUnixLines(caption) + ": " + body;
    if (line.empty() || line.back() != '\n')
        line += '\n';
    WriteStderr(line);
    if (OS_IsHeadless())
        return;
    uint32_t flags = SDL_MESSAGEBOX_INFORMATION;
    if ((style & 0xF0) == MB_ICONERROR)
        flags = SDL_MESSAGEBOX_ERROR;
    else if ((style & 0xF0) == MB_ICONWARNING)
        flags = SDL_MESSAGEBOX_WARNING;
    void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (sdl == nullptr)
        return; // the text is on stderr already
    using TShowBox = decltype(&SDL_ShowSimpleMessageBox);
    const auto show = reinterpret_cast<TShowBox>(dlsym(sdl, "SDL_ShowSimpleMessageBox"));
    // The library stays: the game holds it anyway, and a box is rare.
    if (show == nullptr)
        return;
    std::lock_guard<std::mutex> one(BoxLock);
    if (EndHeard.load())
        return;
    BoxOwner.store(getpid());
    TBoxSignalWatch watch;
    ShowingBoxHere = true;
    show(flags, caption.c_str(), body.c_str(), nullptr);
    ShowingBoxHere = false;
}
