// Message boxes: always written to stderr so logs keep them; shown as SDL
// boxes only when a display is there and the run is not headless, because a
// modal box nobody can see would hang tests and unattended runs.
// SDL is reached at run time, when a box is shown: a program that never
// opens a window (the headless harness) then neither links nor loads SDL
// and the libraries it brings. The game has it loaded already.
//
// While a box is up, an ending signal (SIGTERM, SIGINT, SIGHUP) ends the box
// as OK does and then takes its usual course (OS_EndingSignals.h): the
// handler that was there before (SDL's, which asks the game's loop to end)
// hears it too, and a signal that would have ended the program by itself
// ends it as soon as the box is gone.
#include "platform/os/OS.h"
#include "platform/os/OS_EndingSignals.h"

#include <SDL2/SDL.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <dlfcn.h>
#include <mutex>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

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

// Set in the thread that shows a box while it does: the process SDL forks
// from there shows the box and nothing else.
thread_local bool ShowingBoxHere = false;
std::atomic<pid_t> BoxOwner{0};

// In the process forked for the box: it goes when the thread that waits for
// it goes, even when that thread is killed outright.
void BoxChildStart()
{
    if (!ShowingBoxHere)
        return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != BoxOwner.load() || OS_EndingSignalHeard())
        _exit(1);
}

// One box at a time.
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
    if (OS_EndingSignalHeard())
        return;
    static std::once_flag atFork;
    std::call_once(atFork, [] { pthread_atfork(nullptr, nullptr, BoxChildStart); });
    BoxOwner.store(getpid());
    TOSEndingSignalWatch watch;
    ShowingBoxHere = true;
    show(flags, caption.c_str(), body.c_str(), nullptr);
    ShowingBoxHere = false;
}
