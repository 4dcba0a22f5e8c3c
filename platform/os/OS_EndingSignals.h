// OS_EndingSignals: the signals that ask a program to end (SIGTERM, SIGINT,
// SIGHUP) while a box shown in a child process holds a thread. SDL shows its
// message boxes in a process it forks from the showing thread and waits for
// it there, retrying the wait when a signal interrupts it: a box would
// outlast the signals that end the program. A watch ends the box's process
// when such a signal arrives and passes the signal on to the handler that
// was there before, so the program takes its usual course once the box is
// gone.
#pragma once

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

inline constexpr int OSEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};
inline constexpr size_t OSEndingSignalCount = sizeof(OSEndingSignals) / sizeof(OSEndingSignals[0]);

// One showing of a box by the calling thread. While the watch lives, an
// ending signal ends (and goes on ending) every process the thread started
// since the watch began, and is handed to the handler that was there before.
// A signal that is ignored stays ignored. One watch at a time: a second one
// while another is up watches nothing (Active() is false).
class TOSEndingSignalWatch {
public:
    TOSEndingSignalWatch();
    // Puts the handlers back. A signal heard that nothing handled before the
    // watch (its default action) then ends the program as it would have
    // without the box.
    ~TOSEndingSignalWatch();
    TOSEndingSignalWatch(const TOSEndingSignalWatch&) = delete;
    TOSEndingSignalWatch& operator=(const TOSEndingSignalWatch&) = delete;

    bool Active() const { return Pipe[1] >= 0; }
    // The ending signal heard under this watch, 0 none.
    int Heard() const;

private:
    void Run();
    void EndNewProcesses();

    const uint32_t Owner;
    const std::vector<int> Before;
    std::unique_lock<std::mutex> One;
    int Pipe[2] = {-1, -1};
    bool Installed[OSEndingSignalCount] = {};
    std::atomic<int> HeardHere{0}; // the first heard; written by the watch thread
    std::mutex Lock;
    std::condition_variable Started;
    bool Waiting = false;
    std::thread Watch;
};

// Whether an ending signal was heard under a box at any time: the program is
// on its way out, and no later box may hold it.
bool OS_EndingSignalHeard();

// For a program that ends at an ending signal (no handler of its own, such as
// the headless harness): the temporary files its atomic writes have named
// but not yet renamed go with it. A kill (SIGKILL) still leaves them, for
// the next writer of the file to remove (OS_RemoveStaleTemporaries).
void OS_RemoveTemporariesOnEndingSignals();
