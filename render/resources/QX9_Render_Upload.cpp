// The deferred upload queue of T3D_Render.
#include "render/resources/QX9_Render_Upload.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "render/resources/QX9_Render_Textures.h"

// Holds device uploads back in a first-in, first-out list and performs them from the front, a
// slice at a time. UploadQueue_Begin and UploadQueue_End switch deferral, and UploadQueue_Defer
// queues only while it is on. Every function holds UploadQueueLock for its whole body;
// UploadQueue_Defer calls UploadQueue_Add with it already held, so the lock must be re-entrant.
bool UploadQueue_Defer(T3D_Render& render, int32_t kind, int64_t cost, T3D_UniversalResource* resource)
{
    std::lock_guard<TCriticalSection> guard(UploadQueueLock);
    if (render.DeferUploads == 0)
        return false;
    // Limited before the cast: a cost of 3,000,000,000 counts as 2,147,483,647 instead of turning
    // negative.
    const int64_t clamped = std::clamp<int64_t>(cost, 0, std::numeric_limits<int32_t>::max());
    render.UploadQueue_Add(kind, static_cast<int32_t>(clamped), resource);
    return true;
}

void T3D_Render::UploadQueue_Begin()
{
    std::lock_guard<TCriticalSection> guard(UploadQueueLock);
    DeferUploads = 1;
}

// Tasks already queued stay until they are processed or removed.
void T3D_Render::UploadQueue_End()
{
    std::lock_guard<TCriticalSection> guard(UploadQueueLock);
    DeferUploads = 0;
}

void T3D_Render::UploadQueue_Add(int32_t kind, int32_t cost, void* object)
{
    std::lock_guard<TCriticalSection> guard(UploadQueueLock);
    TUploadTask task;
    task.Kind = kind;
    task.Object = object;
    task.Cost = cost;
    task.Done = 0;
    UploadQueue.push_back(task);
}

void T3D_Render::UploadQueue_Process(int32_t budget, bool preload)
{
    std::lock_guard<TCriticalSection> guard(UploadQueueLock);
    PreloadingUploads = preload ? 1 : 0;
    // The flag stays as it is: the tasks are performed through the
    // resources' own upload-now path, and loader threads keep queuing.
    int64_t total = 0;
    size_t performed = 0;
    while (performed < UploadQueue.size()) {
        TUploadTask& task = UploadQueue[performed];
        if (task.Object != nullptr)
            static_cast<T3D_UniversalResource*>(task.Object)->PerformQueuedUpload();
        task.Done = 1;
        total += task.Cost;
        performed++;
        // Tested after the task, so one costlier than the whole budget still gets through. With a
        // budget of 10 and costs of 6, 6 and 3, two run and the third waits.
        if (total >= budget)
            break;
    }
    PreloadingUploads = 0;
    UploadQueue.erase(UploadQueue.begin(), UploadQueue.begin() + static_cast<std::ptrdiff_t>(performed));
}

bool T3D_Render::UploadQueue_Empty()
{
    std::lock_guard<TCriticalSection> guard(UploadQueueLock);
    return UploadQueue.empty();
}

void T3D_Render::UploadQueue_Remove(void* object)
{
    std::lock_guard<TCriticalSection> guard(UploadQueueLock);
    std::erase_if(UploadQueue, [object](const TUploadTask& task) { return task.Object == object; });
}
