// zorExcept slots: the slot table, the handler lock, the exception box
// windows and the send-thread slot.
#include "crashreport/core/exception/zorExcept_Slots.h"

#include <algorithm>

TZorSlots& ZorSlots()
{
    // The table is made on first use and never destroyed, so code that still runs while the
    // program's static objects are torn down can use it.
    static TZorSlots* const slots = new TZorSlots;
    return *slots;
}

std::mutex& ZorHandlerLock()
{
    static std::mutex* const lock = new std::mutex;
    return *lock;
}

namespace {

std::mutex BoxLock;
std::vector<THandlerWindow> BoxWindows;

} // namespace

void RegisterExceptionBoxWindow(THandlerWindow window)
{
    if (window == 0)
        return;
    std::lock_guard guard(BoxLock);
    BoxWindows.push_back(window);
}

void UnregisterExceptionBoxWindow(THandlerWindow window)
{
    std::lock_guard guard(BoxLock);
    // The search runs from the newest entry back, so a window registered twice loses its later
    // entry: removing 5 from 5, 7, 5 leaves 5, 7.
    const auto found = std::find(BoxWindows.rbegin(), BoxWindows.rend(), window);
    if (found != BoxWindows.rend())
        BoxWindows.erase(std::next(found).base());
}

THandlerWindow ExceptionBoxWindow()
{
    std::lock_guard guard(BoxLock);
    return BoxWindows.empty() ? 0 : BoxWindows.back();
}

void TSendThreadSlot::Store(std::thread thread)
{
    std::lock_guard guard(Lock);
    // Assigning to a thread object that is still joinable would end the program.
    if (Thread.joinable())
        Thread.detach();
    Thread = std::move(thread);
}

bool TSendThreadSlot::Running() const
{
    std::lock_guard guard(Lock);
    return Thread.joinable();
}

void TSendThreadSlot::WaitAndClose()
{
    std::thread thread;
    {
        // Moved out under the lock and joined outside it, so Running, Store and Close don't block
        // during the wait.
        std::lock_guard guard(Lock);
        thread = std::move(Thread);
    }
    if (!thread.joinable())
        return;
    // A thread can't join itself.
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

void TSendThreadSlot::Close()
{
    std::lock_guard guard(Lock);
    if (Thread.joinable())
        Thread.detach();
}
