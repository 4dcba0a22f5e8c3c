// The layer's test hook: injected failures, device loss and counters.
#include "platform/d3d9/D3D9_TestHook.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

#include "platform/d3d9/D3D9_Internal.h"

namespace {

// Lets tests steer the layer's results from outside: the setters store failures, device loss and
// reset failures under HookLock, and the layer's calls consult them through the query functions
// below. AnyInjection is a flag raised with the first setting, so a call without any takes no
// lock. Counted failures use themselves up as they are answered, while D3D9Test_Clear drops
// everything at once.
struct TInjection {
    HRESULT Result = D3D_OK;
    int32_t Count = 0; // -1: for ever
};

std::mutex HookLock;
std::atomic<bool> AnyInjection{false};
std::map<std::string, TInjection> Injections;
bool Lost = false;
int32_t LostAnswers = 0;
// Kept apart from AnyInjection: D3D9Test_ResetResult takes the lock without looking at that flag,
// so D3D9Test_FailResets need not raise it.
int32_t ResetFailures = 0;
HRESULT ResetFailure = D3D_OK;
std::atomic<bool> Refuse{false};
// The counters are kept only once a test has looked at them or cleared
// them: a draw of a program without tests pays one relaxed load. Each is
// counted on its own, without the hook's lock (several threads draw).
std::atomic<bool> Counting{false};
std::atomic<uint64_t> Counts[7];

} // namespace

void D3D9Test_FailCalls(const std::string& operation, HRESULT result, int32_t count)
{
    std::lock_guard<std::mutex> guard(HookLock);
    Injections[operation] = {result, count};
    AnyInjection = true;
}

void D3D9Test_LoseDevice(int32_t lostAnswers)
{
    std::lock_guard<std::mutex> guard(HookLock);
    Lost = true;
    LostAnswers = lostAnswers;
    AnyInjection = true;
}

void D3D9Test_FailResets(int32_t count, HRESULT result)
{
    std::lock_guard<std::mutex> guard(HookLock);
    ResetFailures = count;
    ResetFailure = result;
}

void D3D9Test_RefuseDirect3D(bool refuse)
{
    Refuse = refuse;
}

TD3D9TestCounters D3D9Test_Counters()
{
    // Reading switches the counting on, so a first call returns zeros and later work shows up in
    // the next one. The indices here must match those passed to D3D9Test_Count.
    Counting.store(true, std::memory_order_relaxed);
    TD3D9TestCounters counters;
    counters.Draws = Counts[0].load(std::memory_order_relaxed);
    counters.FullStateApplies = Counts[1].load(std::memory_order_relaxed);
    counters.ProgramLinks = Counts[2].load(std::memory_order_relaxed);
    counters.Resets = Counts[3].load(std::memory_order_relaxed);
    counters.Clears = Counts[4].load(std::memory_order_relaxed);
    counters.ReadBacks = Counts[5].load(std::memory_order_relaxed);
    counters.WindowCopies = Counts[6].load(std::memory_order_relaxed);
    return counters;
}

void D3D9Test_Clear()
{
    std::lock_guard<std::mutex> guard(HookLock);
    Injections.clear();
    AnyInjection = false;
    Lost = false;
    LostAnswers = 0;
    ResetFailures = 0;
    ResetFailure = D3D_OK;
    Refuse = false;
    for (std::atomic<uint64_t>& count : Counts)
        count.store(0, std::memory_order_relaxed);
    Counting.store(true, std::memory_order_relaxed);
}

HRESULT D3D9Test_Injected(const char* operation)
{
    if (!AnyInjection.load(std::memory_order_relaxed))
        return D3D_OK;
    std::lock_guard<std::mutex> guard(HookLock);
    auto found = Injections.find(operation);
    if (found == Injections.end() || found->second.Count == 0)
        return D3D_OK;
    // With a count of 2, two calls fail (2 to 1, 1 to 0) and the third finds 0 and passes. A
    // negative count is left alone and so never runs out.
    if (found->second.Count > 0)
        found->second.Count--;
    return found->second.Result;
}

HRESULT D3D9Test_CooperativeLevel(bool consume)
{
    if (!AnyInjection.load(std::memory_order_relaxed))
        return D3D_OK;
    std::lock_guard<std::mutex> guard(HookLock);
    if (!Lost)
        return D3D_OK;
    // After D3D9Test_LoseDevice(2), two consuming calls answer D3DERR_DEVICELOST and the next
    // D3DERR_DEVICENOTRESET. With consume false the state is only looked at, so the test's count
    // stays exact.
    if (LostAnswers > 0) {
        if (consume)
            LostAnswers--;
        return D3DERR_DEVICELOST;
    }
    return D3DERR_DEVICENOTRESET;
}

bool D3D9Test_RefuseCreate()
{
    return Refuse.load();
}

HRESULT D3D9Test_ResetResult()
{
    std::lock_guard<std::mutex> guard(HookLock);
    if (ResetFailures > 0) {
        ResetFailures--;
        return ResetFailure;
    }
    return D3D_OK;
}

void D3D9Test_ResetDone()
{
    std::lock_guard<std::mutex> guard(HookLock);
    // Ends the loss only; injected call failures and remaining reset failures stay in force.
    Lost = false;
    LostAnswers = 0;
}

void D3D9Test_Count(int which)
{
    if (!Counting.load(std::memory_order_relaxed))
        return;
    // An index outside 0 to 6 lands on the nearest counter instead of outside the array.
    Counts[std::clamp(which, 0, 6)].fetch_add(1, std::memory_order_relaxed);
}
