// The device: contexts per drawing thread, the logical state, targets,
// clears, read-backs, presentation and device loss.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "platform/d3d9/D3D9_Internal.h"
#include "platform/d3d9/D3D9_TestHook.h"

namespace {

// Live devices, so that a thread that ends can hand back its contexts.
std::mutex RegistryLock;
// Guarded by RegistryLock. Init adds a device once its window's context works, and the destructor
// takes it off before anything else.
std::vector<TD3D9Device*> LiveDevices;

// One per thread; its destructor runs as the thread ends. CurrentContext arms it when it lends the
// thread a spare context, so threads that never borrowed one skip the registry.
struct TThreadExit {
    bool Armed = false;
    ~TThreadExit()
    {
        if (!Armed)
            return;
        std::thread::id me = std::this_thread::get_id();
        // A device's destructor starts by taking this lock, so the pointers in the list stay valid
        // during the loop.
        std::lock_guard<std::mutex> guard(RegistryLock);
        for (TD3D9Device* device : LiveDevices)
            device->ReleaseThreadContext(me);
    }
};
thread_local TThreadExit ThreadExit;

bool SameRect(const TRect& a, const TRect& b)
{
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

// A software GL driver takes the memory it bins a frame's triangles into in
// 64 KB blocks and frees them when the frame is drawn. By default the C
// library hands the top of its heap back to the system on such a free, so
// every block of the next frame faults its pages in again: in a frame of a
// thousand sprites that was most of the drawing thread's time. Up to 64 MB
// of freed heap is kept instead.
//
// Setting that also fixes the size from which a block gets pages of its own
// (128 KB), and such a block is handed back whole when freed: a texture
// level's copy, the texels a compressed level decodes to and the driver's
// own texture storage then fault every page in anew, texture after texture,
// while a map loads. Blocks up to 32 MB come from the heap instead, where
// the next one reuses what the last one left.
void KeepFreedHeap()
{
#ifdef __GLIBC__
    // The settings hold for the whole process, so one call serves however many devices are made.
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
    });
#endif
}

} // namespace

// Makes no GL calls and cannot report failure; Init does the rest and must succeed before the
// device is used. The reference on the parent is held until the end of the destructor.
TD3D9Device::TD3D9Device(TD3D9Direct3D* parent, const D3DPRESENT_PARAMETERS& params, SDL_Window* window)
    : Parent(parent), Params(params), Window(window), Adapter(parent->Info)
{
    Parent->AddRef();
    State = TD3D9State{};
}

bool TD3D9Device::Init()
{
    // Held until the last context is made, because the attributes switch from unshared to shared
    // and back on the way.
    std::unique_lock<std::mutex> attributes(D3D9_ContextAttributesLock());
    D3D9_SetContextAttributes(false);
    auto main = std::make_unique<TGLContext>();
    main->Window = Window;
    main->Main = true;
    main->Context = SDL_GL_CreateContext(Window);
    if (main->Context == nullptr) {
        std::fprintf(stderr, "D3D9: no OpenGL context on the window: %s\n", SDL_GetError());
        return false;
    }
    // The probe tested a context of its own on another window, so the version is checked again
    // here. This context is not in Contexts yet, so the destructor would not delete it.
    if (epoxy_gl_version() < 45) {
        SDL_GL_DeleteContext(main->Context);
        return false;
    }
    KeepFreedHeap();
    // The window's context belongs to this thread for the device's life: CurrentContext does not
    // lend a main context to another thread, and ReleaseThreadContext leaves it alone.
    main->InUse = true;
    main->Owner = std::this_thread::get_id();
    Contexts.push_back(std::move(main));
    // The other drawing threads' contexts share with the window's; each has
    // a hidden window of its own, as a surface can be current in one thread
    // only. A context is a large allocation in a software driver and most
    // devices never see another drawing thread, so the contexts are made
    // when a thread first needs one (CurrentContext). A new context can only
    // name its share group through the context current on the thread that
    // makes it, and the window's is current on this thread for good: the
    // seed, made here and never handed out, is that context on the thread
    // that needs a new one. The windows are made here, on the thread that
    // runs the video system's events.
    D3D9_SetContextAttributes(true);
    Seed.Window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (Seed.Window != nullptr) {
        Seed.Context = SDL_GL_CreateContext(Seed.Window);
        // Makes windows alone; the null Context marks an entry as unmade for CurrentContext. A
        // failure here is not fatal: the device works with fewer spares, or with none.
        for (int i = 0; Seed.Context != nullptr && i < D3D9_EXTRA_CONTEXTS; i++) {
            SDL_Window* hidden = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
            if (hidden == nullptr)
                break;
            auto spare = std::make_unique<TGLContext>();
            spare->Window = hidden;
            spare->OwnsWindow = true;
            Contexts.push_back(std::move(spare));
        }
    }
    D3D9_SetContextAttributes(false);
    attributes.unlock();
    // Creating the seed made it current here. Going back to the window's context also frees the
    // seed, which can be current on one thread at a time.
    SDL_GL_MakeCurrent(Window, Contexts[0]->Context);
    // The interval applies to the current context, so this has to follow the switch above.
    SDL_GL_SetSwapInterval(Params.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    D3D9_SetupGLContext(*Contexts[0]);
    {
        std::lock_guard<std::mutex> guard(RegistryLock);
        LiveDevices.push_back(this);
    }
    PreTransformedShader = new TD3D9Shader(this, true, D3D9_PreTransformedVertexSource());
    if (!CreateImplicitSurfaces())
        return false;
    D3D9_DefaultStates(State, Params.EnableAutoDepthStencil != FALSE);
    SetTargetDefaults();
    return true;
}

TD3D9Device::~TD3D9Device()
{
    {
        std::lock_guard<std::mutex> guard(RegistryLock);
        LiveDevices.erase(std::remove(LiveDevices.begin(), LiveDevices.end(), this), LiveDevices.end());
    }
    // The GL objects go with the last context of the share group.
    for (auto& context : Contexts) {
        if (context->Context != nullptr) {
            // A context current on this thread is let go before it is deleted.
            if (SDL_GL_GetCurrentContext() == context->Context)
                SDL_GL_MakeCurrent(context->Window, nullptr);
            SDL_GL_DeleteContext(context->Context);
        }
        if (context->OwnsWindow)
            SDL_DestroyWindow(context->Window);
    }
    if (Seed.Context != nullptr)
        SDL_GL_DeleteContext(Seed.Context);
    if (Seed.Window != nullptr)
        SDL_DestroyWindow(Seed.Window);
    // This may be the parent's last reference, and its destructor shuts the video system down, so
    // the windows and contexts above must be gone first.
    Parent->Release();
}

ULONG TD3D9Device::AddRef()
{
    return ++Refs;
}

ULONG TD3D9Device::Release()
{
    ULONG left = --Refs;
    if (left != 0)
        return left;
    // Resources the caller still holds keep the device alive until they go.
    Released = true;
    // Counts the device itself as a resource while the state is dropped. Without it, the last
    // buffer released inside ReleaseState would bring the count to zero and delete the device in
    // the middle of that method. The ResourceDestroyed call below takes the extra count away.
    LiveResources.fetch_add(1);
    ReleaseState();
    ResourceDestroyed();
    return 0;
}

// fetch_sub returns the count before the subtraction, so 1 means that the last resource just went.
// If the caller drops the device while still holding one buffer, the count is left at 1, and that
// buffer's destructor deletes the device here.
void TD3D9Device::ResourceDestroyed()
{
    if (LiveResources.fetch_sub(1) == 1 && Released)
        delete this;
}

// Destroying a resource calls back into DeleteGL, which takes the same lock, so the lock has to be
// recursive. The implicit surfaces and the built-in shader go here too, as they count as live
// resources and would otherwise keep the device from being deleted.
void TD3D9Device::ReleaseState()
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    for (auto& texture : State.Textures)
        Assign<TD3D9Texture>(texture, nullptr);
    Assign<TD3D9Surface>(State.RenderTarget, nullptr);
    Assign<TD3D9Surface>(State.DepthStencil, nullptr);
    Assign<TD3D9VertexDeclaration>(State.Declaration, nullptr);
    Assign<TD3D9VertexBuffer>(State.Stream, nullptr);
    Assign<TD3D9IndexBuffer>(State.Indices, nullptr);
    Assign<TD3D9Shader>(State.VertexShader, nullptr);
    Assign<TD3D9Shader>(State.PixelShader, nullptr);
    Assign<TD3D9Surface>(BackBuffer, nullptr);
    Assign<TD3D9Surface>(AutoDepth, nullptr);
    Assign<TD3D9Shader>(PreTransformedShader, nullptr);
}

// The depth format is not tested here because CreateDevice and Reset have both refused an unknown
// or non-depth one before this runs.
bool TD3D9Device::CreateImplicitSurfaces()
{
    const TD3D9FormatInfo* colour = D3D9_FindFormat(Params.BackBufferFormat);
    if (colour == nullptr)
        return false;
    BackBuffer = new TD3D9Surface(this, TSurfaceKind::RenderTarget, colour, Params.BackBufferWidth,
                                  Params.BackBufferHeight, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
    if (Params.EnableAutoDepthStencil) {
        const TD3D9FormatInfo* depth = D3D9_FindFormat(Params.AutoDepthStencilFormat);
        AutoDepth = new TD3D9Surface(this, TSurfaceKind::DepthStencil, depth, Params.BackBufferWidth,
                                     Params.BackBufferHeight, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL);
    }
    return true;
}

// Needs BackBuffer to exist already. AutoDepth may be null, in which case the device draws without
// a depth buffer until the caller sets one.
void TD3D9Device::SetTargetDefaults()
{
    Assign(State.RenderTarget, BackBuffer);
    Assign(State.DepthStencil, AutoDepth);
    State.Viewport = {0, 0, static_cast<int32_t>(BackBuffer->Width), static_cast<int32_t>(BackBuffer->Height)};
    State.Scissor = State.Viewport;
}

// ---------------------------------------------------------------------------
// Contexts

TGLContext* TD3D9Device::CurrentContext()
{
    std::thread::id me = std::this_thread::get_id();
    TGLContext* found = nullptr;
    for (auto& context : Contexts) {
        if (context->InUse && context->Owner == me) {
            found = context.get();
            break;
        }
    }
    if (found == nullptr) {
        // A context made before is taken first; a new one only when none is
        // free.
        TGLContext* unmade = nullptr;
        for (auto& context : Contexts) {
            if (context->InUse || context->Main)
                continue;
            if (context->Context == nullptr) {
                if (unmade == nullptr)
                    unmade = context.get();
                continue;
            }
            // A spare that cannot be made current is passed over and the next one is tried.
            if (SDL_GL_MakeCurrent(context->Window, context->Context) != 0)
                continue;
            context->InUse = true;
            context->Owner = me;
            // From now on the end of this thread must hand the context back, or the spare would
            // stay taken.
            ThreadExit.Armed = true;
            found = context.get();
            break;
        }
        if (found == nullptr && unmade != nullptr && MakeSpareContext(*unmade)) {
            unmade->InUse = true;
            unmade->Owner = me;
            ThreadExit.Armed = true;
            found = unmade;
        }
        if (found == nullptr)
            return nullptr;
    } else if (SDL_GL_GetCurrentContext() != found->Context) {
        // The thread owns a context here but another one is current, for instance that of a second
        // device used on the same thread.
        if (SDL_GL_MakeCurrent(found->Window, found->Context) != 0)
            return nullptr;
    }
    // Spares are made without any GL set-up, so the first thread to borrow one does it here. Init
    // has already done it for the window's context.
    if (!found->Initialised)
        D3D9_SetupGLContext(*found);
    // A context of the share group is certainly current now, so names queued by threads without
    // one can go.
    FlushDeletes();
    return found;
}

// Makes the seed current on this thread so that the new context can share with it. The caller's
// hold on the device's lock keeps two threads from wanting the seed at once.
bool TD3D9Device::MakeSpareContext(TGLContext& spare)
{
    if (Seed.Context == nullptr || SDL_GL_MakeCurrent(Seed.Window, Seed.Context) != 0)
        return false;
    // The context attributes are the video system's, shared by every thread.
    std::lock_guard<std::mutex> attributes(D3D9_ContextAttributesLock());
    D3D9_SetContextAttributes(true);
    // Made current on the spare's window, which lets go of the seed.
    spare.Context = SDL_GL_CreateContext(spare.Window);
    D3D9_SetContextAttributes(false);
    if (spare.Context == nullptr) {
        // With no new context to replace it, the seed is still current here and must be let go by
        // hand, or no other thread could use it.
        SDL_GL_MakeCurrent(Seed.Window, nullptr);
        return false;
    }
    return true;
}

// Unlike CurrentContext it does not lend a spare to a thread that has none. EndScene uses it
// because such a thread has nothing to flush.
TGLContext* TD3D9Device::HeldContext()
{
    std::thread::id me = std::this_thread::get_id();
    for (auto& context : Contexts) {
        if (context->InUse && context->Owner == me)
            return CurrentContext();
    }
    return nullptr;
}

// Runs on the ending thread itself, from its exit hook. The flush passes its pending commands on,
// and unbinding lets another thread make the context current. The context is kept and not deleted,
// so the next borrower is spared making a new one.
void TD3D9Device::ReleaseThreadContext(std::thread::id thread)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    for (auto& context : Contexts) {
        if (context->InUse && !context->Main && context->Owner == thread) {
            glFlush();
            SDL_GL_MakeCurrent(context->Window, nullptr);
            context->InUse = false;
        }
    }
}

// May be called with or without a context. The name is queued first and deleted at once if this
// thread has one of the device's contexts current; otherwise it waits for the next CurrentContext
// call on any drawing thread.
void TD3D9Device::DeleteGL(TGLDeleteKind kind, GLuint name)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    PendingDeletes.push_back({kind, name});
    std::thread::id me = std::this_thread::get_id();
    for (auto& context : Contexts) {
        if (context->InUse && context->Owner == me && SDL_GL_GetCurrentContext() == context->Context) {
            FlushDeletes();
            break;
        }
    }
}

// Needs the device's lock and a current context of its share group. Which one does not matter,
// since these kinds of object are shared by the group.
void TD3D9Device::FlushDeletes()
{
    for (auto& [kind, name] : PendingDeletes) {
        switch (kind) {
        case TGLDeleteKind::Texture:
            glDeleteTextures(1, &name);
            break;
        case TGLDeleteKind::Buffer:
            glDeleteBuffers(1, &name);
            break;
        case TGLDeleteKind::Renderbuffer:
            glDeleteRenderbuffers(1, &name);
            break;
        case TGLDeleteKind::Shader:
            glDeleteShader(name);
            break;
        case TGLDeleteKind::Program:
            glDeleteProgram(name);
            break;
        }
    }
    PendingDeletes.clear();
}

// Removes each linked program whose key holds the shader's serial in either of its first two
// places. The last-used shortcut is dropped as well, because it may refer to one of them.
void TD3D9Device::ForgetShaderPrograms(uint64_t shaderSerial)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    LastProgramKnown = false;
    for (auto it = Programs.begin(); it != Programs.end();) {
        if (std::get<0>(it->first) == shaderSerial || std::get<1>(it->first) == shaderSerial) {
            // A stored 0 is no GL program, so there is nothing to delete for that entry.
            if (it->second != 0)
                DeleteGL(TGLDeleteKind::Program, it->second);
            it = Programs.erase(it);
        } else {
            ++it;
        }
    }
}

// ---------------------------------------------------------------------------
// Device loss and scenes

HRESULT TD3D9Device::TestCooperativeLevel()
{
    if (HRESULT injected = D3D9Test_Injected("TestCooperativeLevel"))
        return injected;
    return D3D9Test_CooperativeLevel(true);
}

// All refusals come before the first change, so a refused reset leaves state and surfaces as they
// were. After that the old references and implicit surfaces go first, the new surfaces are made
// from the new parameters, and defaults and targets are set last, as the targets point at those
// surfaces.
HRESULT TD3D9Device::Reset(D3DPRESENT_PARAMETERS* params)
{
    if (params == nullptr)
        return D3DERR_INVALIDCALL;
    if (D3D9Test_CooperativeLevel(false) == D3DERR_DEVICELOST)
        return D3DERR_DEVICELOST;
    if (HRESULT failure = D3D9Test_ResetResult())
        return failure;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    D3DPRESENT_PARAMETERS actual = *params;
    if (actual.MultiSampleType != D3DMULTISAMPLE_NONE)
        return D3DERR_NOTAVAILABLE;
    if (actual.BackBufferWidth == 0 || actual.BackBufferHeight == 0) {
        int w = 0, h = 0;
        SDL_GetWindowSize(Window, &w, &h);
        actual.BackBufferWidth = w > 0 ? static_cast<UINT>(w) : 1;
        actual.BackBufferHeight = h > 0 ? static_cast<UINT>(h) : 1;
    }
    if (actual.BackBufferFormat == D3DFMT_UNKNOWN)
        actual.BackBufferFormat = Adapter.DisplayMode.Format;
    // Looked up in any case but judged only when an automatic depth buffer is asked for, so the
    // field may hold anything otherwise.
    const TD3D9FormatInfo* depth = D3D9_FindFormat(actual.AutoDepthStencilFormat);
    if ((actual.BackBufferFormat != D3DFMT_X8R8G8B8 && actual.BackBufferFormat != D3DFMT_A8R8G8B8) ||
        (actual.EnableAutoDepthStencil && (depth == nullptr || !depth->Depth)))
        return D3DERR_INVALIDCALL;
    // The window stays the one the device was made on, because its contexts and hidden windows
    // were built around it.
    actual.hDeviceWindow = Params.hDeviceWindow;
    // Everything goes back to Direct3D's defaults, the targets to the new
    // implicit surfaces.
    for (auto& texture : State.Textures)
        Assign<TD3D9Texture>(texture, nullptr);
    Assign<TD3D9Surface>(State.RenderTarget, nullptr);
    Assign<TD3D9Surface>(State.DepthStencil, nullptr);
    Assign<TD3D9VertexDeclaration>(State.Declaration, nullptr);
    Assign<TD3D9VertexBuffer>(State.Stream, nullptr);
    Assign<TD3D9IndexBuffer>(State.Indices, nullptr);
    Assign<TD3D9Shader>(State.VertexShader, nullptr);
    Assign<TD3D9Shader>(State.PixelShader, nullptr);
    Assign<TD3D9Surface>(BackBuffer, nullptr);
    Assign<TD3D9Surface>(AutoDepth, nullptr);
    // The new back buffer holds no presented frame, so the next Present must not take the shortcut
    // for unchanged pictures.
    BackHoldsFront = false;
    Params = actual;
    if (!CreateImplicitSurfaces())
        return D3DERR_INVALIDCALL;
    // The constants go back to zero but their versions move on: 7 becomes 8, not 0. Whoever noted
    // the old number then sees that the constants changed.
    uint64_t vcVersion = State.VCVersion, pcVersion = State.PCVersion;
    std::memset(State.VC, 0, sizeof(State.VC));
    std::memset(State.PC, 0, sizeof(State.PC));
    State.VCVersion = vcVersion + 1;
    State.PCVersion = pcVersion + 1;
    State.StreamOffset = State.StreamStride = 0;
    D3D9_DefaultStates(State, Params.EnableAutoDepthStencil != FALSE);
    SetTargetDefaults();
    // The contexts' records describe the old targets; without this BindTarget would trust them and
    // skip the work.
    for (auto& context : Contexts)
        context->Valid = false;
    InScene = false;
    if (TGLContext* context = CurrentContext(); context != nullptr && context->Main)
        SDL_GL_SetSwapInterval(Params.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    D3D9Test_ResetDone();
    D3D9Test_Count(3);
    return D3D_OK;
}

HRESULT TD3D9Device::BeginScene()
{
    if (HRESULT injected = D3D9Test_Injected("BeginScene"))
        return injected;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (InScene)
        return D3DERR_INVALIDCALL;
    InScene = true;
    return D3D_OK;
}

HRESULT TD3D9Device::EndScene()
{
    if (HRESULT injected = D3D9Test_Injected("EndScene"))
        return injected;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (!InScene)
        return D3DERR_INVALIDCALL;
    InScene = false;
    // Another thread's context may sample what this scene drew.
    if (HeldContext() != nullptr)
        glFlush();
    return D3D_OK;
}

// Keeps one texture of the back buffer's size. Storage made by glTextureStorage2D cannot change
// its size, so another size needs a new texture.
void TD3D9Device::CopyToFront(TGLContext& context)
{
    (void)context;
    GLuint source = BackBuffer->ColorTexture();
    if (FrontCopy == 0 || FrontWidth != BackBuffer->Width || FrontHeight != BackBuffer->Height) {
        if (FrontCopy != 0)
            glDeleteTextures(1, &FrontCopy);
        glCreateTextures(GL_TEXTURE_2D, 1, &FrontCopy);
        glTextureStorage2D(FrontCopy, 1, GL_RGBA8, BackBuffer->Width, BackBuffer->Height);
        FrontWidth = BackBuffer->Width;
        FrontHeight = BackBuffer->Height;
    }
    // Copies texels directly, without a framebuffer, so the scissor test and the colour mask have
    // no effect on it.
    glCopyImageSubData(source, GL_TEXTURE_2D, 0, 0, 0, 0, FrontCopy, GL_TEXTURE_2D, 0, 0, 0, 0,
                       static_cast<GLsizei>(FrontWidth), static_cast<GLsizei>(FrontHeight), 1);
}

// Shows the back buffer and then waits for the frame's turn. A call from a thread without the
// window's context cannot show anything: it finishes the frame and returns success, and the
// picture appears with the window thread's next Present.
HRESULT TD3D9Device::Present(const TRect* sourceRect, const TRect* destRect, HWND overrideWindow,
                             const void* dirtyRegion)
{
    (void)overrideWindow;
    (void)dirtyRegion;
    if (HRESULT injected = D3D9Test_Injected("Present"))
        return injected;
    // Anything but an intact device is reported as lost, including a state in which a reset would
    // already be possible.
    if (D3D9Test_CooperativeLevel(false) != D3D_OK)
        return D3DERR_DEVICELOST;
    std::unique_lock<std::recursive_mutex> guard(Lock);
    TGLContext* context = CurrentContext();
    if (context == nullptr)
        return D3DERR_INVALIDCALL;
    // Nothing drawn into the back buffer since the frame on the screen, and
    // the window kept what it shows: presenting again would only copy the
    // same picture (a full-window copy and a swap, on a software rasteriser
    // the most costly part of a frame that changed nothing).
    const uint64_t losses = Window_ContentLosses();
    int drawableW = 0, drawableH = 0;
    // Left at 0 x 0 for another thread's context, which has no view of the window.
    if (context->Main)
        SDL_GL_GetDrawableSize(Window, &drawableW, &drawableH);
    // The wait is taken without the device's lock: other threads may draw
    // into their targets meanwhile.
    auto paced = [&] {
        // The pace is read and moved on under the lock, which is then given up for the rest of the
        // function. That is why this is called in the return statements alone.
        const int64_t waitNs = FramePaceWaitNs();
        guard.unlock();
        if (waitNs > 0)
            std::this_thread::sleep_for(std::chrono::nanoseconds(waitNs));
        return D3D_OK;
    };
    // Each test rules out a way in which the window could need a new picture: another context,
    // nothing shown yet, a back buffer drawn into since, a capture asked for, a partial present,
    // lost content or a new size. A skipped frame still takes its wait, so a loop with nothing new
    // to show does not run flat out.
    if (context->Main && Presented && BackHoldsFront && !FrontCaptureAsked && sourceRect == nullptr &&
        destRect == nullptr && losses == ShownLosses && drawableW == ShownWidth && drawableH == ShownHeight)
        return paced();
    ShownLosses = losses;
    // After a present from another thread these hold 0 x 0. A window of, say, 1024 x 768 then does
    // not match, so the window thread's next call does show the frame.
    ShownWidth = drawableW;
    ShownHeight = drawableH;
    // An older copy shows an earlier frame, so it counts as the front buffer only if this call
    // renews it.
    FrontCopyCurrent = FrontCaptureAsked;
    if (FrontCaptureAsked)
        CopyToFront(*context);
    FrontCaptureAsked = false;
    Presented = true;
    // Holds until BindTarget or CopyTarget next touches the back buffer.
    BackHoldsFront = true;
    // Only the window's own context can reach the window; a frame presented
    // from another thread is kept as the front buffer, complete, for the
    // window's thread to show next (a flush alone leaves the software
    // rasteriser's threads still drawing it).
    if (!context->Main) {
        glFinish();
        return D3D_OK;
    }
    TRect source = {0, 0, static_cast<int32_t>(BackBuffer->Width), static_cast<int32_t>(BackBuffer->Height)};
    // The blit below turns the picture over by swapping top and bottom: in a drawable 600 high, a
    // destination from 0 to 600 is passed as 600 to 0. The back buffer's row 0, its top row, so
    // ends at the top of the window.
    TRect dest = {0, 0, drawableW, drawableH};
    if (sourceRect != nullptr)
        source = *sourceRect;
    if (destRect != nullptr)
        dest = *destRect;
    glNamedFramebufferTexture(context->ReadFbo, GL_COLOR_ATTACHMENT0, BackBuffer->ColorTexture(), 0);
    glNamedFramebufferReadBuffer(context->ReadFbo, GL_COLOR_ATTACHMENT0);
    // Blits obey the scissor test and the colour mask; the record keeps the
    // next draw truthful.
    glDisable(GL_SCISSOR_TEST);
    context->RenderStates[D3DRS_SCISSORTESTENABLE] = FALSE;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    context->RenderStates[D3DRS_COLORWRITEENABLE] = 0xF;
    // The window's row 0 is its bottom row.
    glBlitNamedFramebuffer(context->ReadFbo, 0, source.Left, source.Top, source.Right, source.Bottom, dest.Left,
                           drawableH - dest.Top, dest.Right, drawableH - dest.Bottom, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    // The window's own framebuffer is bound for the swap, then the context's drawing framebuffer
    // comes back.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    SDL_GL_SwapWindow(Window);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, context->DrawFbo);
    D3D9Test_Count(6);
    return paced();
}

// Gives 0 for intervals that do not wait. A full-screen device uses the refresh rate it asked for,
// if any; a windowed one uses the desktop's, so asking for 75 in a window on a 60 Hz desktop paces
// at 60.
int64_t TD3D9Device::FramePaceWaitNs()
{
    if (!D3D9_IntervalWaits(Params.PresentationInterval))
        return 0;
    const UINT rate = !Params.Windowed && Params.FullScreen_RefreshRateInHz > 0 ? Params.FullScreen_RefreshRateInHz
                                                                                 : Adapter.DisplayMode.RefreshRate;
    // The steady clock is used because a change of the system time must not lengthen or skip a
    // wait.
    const int64_t nowNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    return D3D9_PaceFrame(FramePace, nowNs, D3D9_RefreshPeriodNs(rate));
}

// ---------------------------------------------------------------------------
// Targets

void TD3D9Device::BindTarget(TGLContext& context, bool& uploaded)
{
    TD3D9Surface* target = State.RenderTarget;
    // The frame on the screen is about to be drawn over, so Present may not skip and
    // GetFrontBufferData may not read it from here any more.
    if (target == BackBuffer)
        BackHoldsFront = false;
    // Whoever binds the targets is about to clear or draw into them.
    target->MarkWritten();
    if (State.DepthStencil != nullptr)
        State.DepthStencil->MarkWritten();
    // A texture's storage is made on demand and has to exist before one of its levels can be
    // attached.
    if (target->Kind == TSurfaceKind::TextureLevel)
        target->Container->EnsureGL(uploaded);
    if (!context.Valid || context.TargetSerial != target->Serial) {
        glNamedFramebufferTexture(context.DrawFbo, GL_COLOR_ATTACHMENT0, target->ColorTexture(),
                                  static_cast<GLint>(target->Level));
        context.TargetSerial = target->Serial;
    }
    TD3D9Surface* depth = State.DepthStencil;
    // 0 stands for no depth buffer, so removing one is noticed as a change too.
    uint64_t depthSerial = depth != nullptr ? depth->Serial : 0;
    if (!context.Valid || context.DepthSerial != depthSerial) {
        // Both depth and stencil are detached first. Going from a combined format to D16 attaches
        // depth alone and would otherwise leave the old buffer's stencil in place.
        glNamedFramebufferRenderbuffer(context.DrawFbo, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        if (depth != nullptr) {
            GLenum attachment = depth->Info->Format == D3DFMT_D16 ? GL_DEPTH_ATTACHMENT : GL_DEPTH_STENCIL_ATTACHMENT;
            glNamedFramebufferRenderbuffer(context.DrawFbo, attachment, GL_RENDERBUFFER, depth->DepthRenderbuffer());
        }
        context.DepthSerial = depthSerial;
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, context.DrawFbo);
    if (!context.Valid || !SameRect(context.Viewport, State.Viewport)) {
        glViewport(State.Viewport.Left, State.Viewport.Top, State.Viewport.Width(), State.Viewport.Height());
        context.Viewport = State.Viewport;
    }
}

// Binds the targets through BindTarget, gathers the wanted buffers in one mask and clears them
// together. Depth and stencil flags are ignored when no depth buffer is set, and a call left with
// nothing to clear succeeds.
HRESULT TD3D9Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    if (HRESULT injected = D3D9Test_Injected("Clear"))
        return injected;
    if (count != 0 && rects == nullptr)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    TGLContext* context = CurrentContext();
    if (context == nullptr)
        return D3DERR_INVALIDCALL;
    bool uploaded = false;
    BindTarget(*context, uploaded);
    GLbitfield bits = 0;
    if (flags & D3DCLEAR_TARGET) {
        // glClear obeys the write masks, so they are opened first. The record is changed along
        // with GL, so that the next draw notices the difference and sets its own mask again.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        context->RenderStates[D3DRS_COLORWRITEENABLE] = 0xF;
        // The colour is packed as alpha, red, green, blue from the top byte down: 0xFF336699 gives
        // red 0.2, green 0.4, blue 0.6 and alpha 1.
        glClearColor(((color >> 16) & 255) / 255.0f, ((color >> 8) & 255) / 255.0f, (color & 255) / 255.0f,
                     ((color >> 24) & 255) / 255.0f);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (State.DepthStencil != nullptr) {
        if (flags & D3DCLEAR_ZBUFFER) {
            glDepthMask(GL_TRUE);
            context->RenderStates[D3DRS_ZWRITEENABLE] = TRUE;
            glClearDepth(std::clamp(z, 0.0f, 1.0f));
            bits |= GL_DEPTH_BUFFER_BIT;
        }
        // D16 has no stencil bits, so the flag is passed over for it and not treated as an error.
        if ((flags & D3DCLEAR_STENCIL) && State.DepthStencil->Info->Format != D3DFMT_D16) {
            glStencilMask(0xFF);
            glClearStencil(static_cast<GLint>(stencil & 0xFF));
            bits |= GL_STENCIL_BUFFER_BIT;
        }
    }
    if (bits == 0)
        return D3D_OK;
    D3D9Test_Count(4);
    // The whole target, whatever the scissor state says.
    context->RenderStates[D3DRS_SCISSORTESTENABLE] = FALSE;
    if (count == 0) {
        glDisable(GL_SCISSOR_TEST);
        glClear(bits);
    } else {
        glEnable(GL_SCISSOR_TEST);
        for (DWORD i = 0; i < count; i++) {
            // Rectangles are cut to the viewport: with one from 0 to 640, a rectangle from -10 to
            // 50 clears 0 to 50. One wholly outside is skipped, as glScissor does not take a
            // negative size.
            int32_t x1 = std::max(rects[i].x1, State.Viewport.Left), y1 = std::max(rects[i].y1, State.Viewport.Top);
            int32_t x2 = std::min(rects[i].x2, State.Viewport.Right), y2 = std::min(rects[i].y2, State.Viewport.Bottom);
            if (x2 <= x1 || y2 <= y1)
                continue;
            glScissor(x1, y1, x2 - x1, y2 - y1);
            glClear(bits);
        }
        glDisable(GL_SCISSOR_TEST);
        context->Scissor = {-1, -1, -1, -1}; // the next draw sets its own
    }
    return D3D_OK;
}

HRESULT TD3D9Device::GetRenderTarget(DWORD index, IDirect3DSurface9** surface)
{
    if (HRESULT injected = D3D9Test_Injected("GetRenderTarget"))
        return injected;
    if (index != 0 || surface == nullptr)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // The caller gets a reference of its own and has to release it.
    State.RenderTarget->AddRef();
    *surface = State.RenderTarget;
    return D3D_OK;
}

HRESULT TD3D9Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surface)
{
    if (HRESULT injected = D3D9Test_Injected("SetRenderTarget"))
        return injected;
    auto* target = dynamic_cast<TD3D9Surface*>(surface);
    // A null surface fails the cast and is refused here, so this call cannot leave the device
    // without a render target. BindTarget and GetRenderTarget use the pointer without a test.
    if (index != 0 || target == nullptr || !target->IsRenderTarget())
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    Assign(State.RenderTarget, target);
    // As Direct3D 9: a new target resets the viewport and scissor rectangle.
    State.Viewport = {0, 0, static_cast<int32_t>(target->Width), static_cast<int32_t>(target->Height)};
    State.Scissor = State.Viewport;
    return D3D_OK;
}

// The pointer is written before the test, so a caller told that no surface is set also finds null
// in it.
HRESULT TD3D9Device::GetDepthStencilSurface(IDirect3DSurface9** surface)
{
    if (HRESULT injected = D3D9Test_Injected("GetDepthStencilSurface"))
        return injected;
    if (surface == nullptr)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    *surface = State.DepthStencil;
    if (State.DepthStencil == nullptr)
        return D3DERR_NOTFOUND;
    State.DepthStencil->AddRef();
    return D3D_OK;
}

HRESULT TD3D9Device::SetDepthStencilSurface(IDirect3DSurface9* surface)
{
    if (HRESULT injected = D3D9Test_Injected("SetDepthStencilSurface"))
        return injected;
    auto* depth = dynamic_cast<TD3D9Surface*>(surface);
    // Null is allowed and takes the depth buffer away. A surface that is not null but fails the
    // cast belongs to another implementation and is refused.
    if (surface != nullptr && (depth == nullptr || depth->Kind != TSurfaceKind::DepthStencil))
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    Assign(State.DepthStencil, depth);
    return D3D_OK;
}

// Copies the whole target into system memory of the same size and format. The source's serial and
// write version are noted on the destination, so a second call without drawing in between does no
// read-back, which would make the CPU wait for GL.
HRESULT TD3D9Device::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface)
{
    if (HRESULT injected = D3D9Test_Injected("GetRenderTargetData"))
        return injected;
    auto* source = dynamic_cast<TD3D9Surface*>(renderTarget);
    auto* dest = dynamic_cast<TD3D9Surface*>(destSurface);
    if (source == nullptr || dest == nullptr || !source->IsRenderTarget() || dest->Kind != TSurfaceKind::SystemMemory ||
        source->Width != dest->Width || source->Height != dest->Height || source->Info != dest->Info)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // The memory still holds a copy of this very picture: copying it again
    // would read the same texels.
    if (dest->CopiedSerial == source->Serial && dest->CopiedWritten == source->Written && !dest->Locked)
        return D3D_OK;
    TGLContext* context = CurrentContext();
    if (context == nullptr)
        return D3DERR_INVALIDCALL;
    ReadTargetRows(*context, *source, *dest, TRect{0, 0, static_cast<int32_t>(dest->Width),
                                                   static_cast<int32_t>(dest->Height)});
    // The whole picture is there now, so the record of a partial copy is no longer needed.
    dest->RectSerial = dest->RectWritten = 0;
    dest->CopiedSerial = source->Serial;
    dest->CopiedWritten = source->Written;
    D3D9Test_Count(5);
    return D3D_OK;
}

// Reads one rectangle to the same place in the destination, leaving its other bytes alone. Rows
// come out top first, as render targets keep their top row at 0. The caller has checked size and
// format and cut the rectangle to the surface.
void TD3D9Device::ReadTargetRows(TGLContext& context, TD3D9Surface& source, TD3D9Surface& dest, const TRect& rect)
{
    glNamedFramebufferTexture(context.ReadFbo, GL_COLOR_ATTACHMENT0, source.ColorTexture(),
                              static_cast<GLint>(source.Level));
    glNamedFramebufferReadBuffer(context.ReadFbo, GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, context.ReadFbo);
    // Byte position of the first texel. In a surface 640 wide with 4 bytes per texel, left 10 and
    // top 2 give (2 * 640 + 10) * 4 = 5160.
    const size_t offset =
        (static_cast<size_t>(rect.Top) * dest.Width + static_cast<size_t>(rect.Left)) * dest.Info->Bytes;
    // The rectangle may be narrower than the surface, so GL is told the full row length; it steps
    // by that from row to row. The setting stays with the context and goes back to 0 afterwards.
    glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(dest.Width));
    glReadPixels(rect.Left, rect.Top, rect.Width(), rect.Height(), dest.Info->Upload, dest.Info->Type,
                 dest.Bytes() + offset);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
}

// Like GetRenderTargetData for a part of the picture. It reads nothing if the memory already holds
// the whole current picture or a rectangle of it that covers the one asked for.
HRESULT TD3D9Device::GetRenderTargetRect(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface,
                                         const TRect& rect)
{
    auto* source = dynamic_cast<TD3D9Surface*>(renderTarget);
    auto* dest = dynamic_cast<TD3D9Surface*>(destSurface);
    if (source == nullptr || dest == nullptr || !source->IsRenderTarget() || dest->Kind != TSurfaceKind::SystemMemory ||
        source->Width != dest->Width || source->Height != dest->Height || source->Info != dest->Info ||
        dest->Info->Compressed)
        return D3DERR_INVALIDCALL;
    // Cut to the surface, so a rectangle partly outside is accepted; one with nothing left
    // succeeds without reading.
    TRect clipped{std::max(rect.Left, 0), std::max(rect.Top, 0), std::min(rect.Right, static_cast<int32_t>(dest->Width)),
                  std::min(rect.Bottom, static_cast<int32_t>(dest->Height))};
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (clipped.Right <= clipped.Left || clipped.Bottom <= clipped.Top)
        return D3D_OK;
    if (dest->Locked)
        return D3DERR_INVALIDCALL;
    if (dest->CopiedSerial == source->Serial && dest->CopiedWritten == source->Written)
        return D3D_OK; // the whole picture is there already
    const TRect& held = dest->CopiedRect;
    // With 0 to 100 held in both directions, a request for 10 to 50 is covered. One rectangle is
    // remembered, so asking in turn for two that lie apart reads each time.
    if (dest->RectSerial == source->Serial && dest->RectWritten == source->Written && clipped.Left >= held.Left &&
        clipped.Top >= held.Top && clipped.Right <= held.Right && clipped.Bottom <= held.Bottom)
        return D3D_OK;
    TGLContext* context = CurrentContext();
    if (context == nullptr)
        return D3DERR_INVALIDCALL;
    ReadTargetRows(*context, *source, *dest, clipped);
    // Only part of the picture: the next whole copy reads it all.
    dest->CopiedSerial = dest->CopiedWritten = 0;
    dest->RectSerial = source->Serial;
    dest->RectWritten = source->Written;
    dest->CopiedRect = clipped;
    D3D9Test_Count(5);
    return D3D_OK;
}

HRESULT D3D9_GetRenderTargetRect(IDirect3DDevice9* device, IDirect3DSurface9* renderTarget,
                                 IDirect3DSurface9* destSurface, const TRect& rect)
{
    if (auto* own = dynamic_cast<TD3D9Device*>(device))
        return own->GetRenderTargetRect(renderTarget, destSurface, rect);
    // Another implementation's device has no call for a rectangle, so the whole target is copied
    // there.
    return device != nullptr ? device->GetRenderTargetData(renderTarget, destSurface) : D3DERR_INVALIDCALL;
}

// Copies between two render targets or two depth buffers within GL, without a trip through the
// CPU. Texels are moved as they are, with no scaling, which is why both must have the same format
// entry.
HRESULT TD3D9Device::CopyTarget(IDirect3DSurface9* sourceSurface, IDirect3DSurface9* destSurface, const TRect* rect)
{
    auto* source = dynamic_cast<TD3D9Surface*>(sourceSurface);
    auto* dest = dynamic_cast<TD3D9Surface*>(destSurface);
    // A rectangle may go to a surface of another size, at the same place.
    if (source == nullptr || dest == nullptr || source == dest || source->Info != dest->Info ||
        (rect == nullptr && (source->Width != dest->Width || source->Height != dest->Height)))
        return D3DERR_INVALIDCALL;
    const bool depth = source->Kind == TSurfaceKind::DepthStencil;
    if (depth ? dest->Kind != TSurfaceKind::DepthStencil : !(source->IsRenderTarget() && dest->IsRenderTarget()))
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    TGLContext* context = CurrentContext();
    if (context == nullptr)
        return D3DERR_INVALIDCALL;
    bool uploaded = false;
    // A texture level has no GL name to copy from or to until its texture's storage exists.
    for (TD3D9Surface* surface : {source, dest})
        if (surface->Kind == TSurfaceKind::TextureLevel)
            surface->Container->EnsureGL(uploaded);
    const GLenum kind = depth ? GL_RENDERBUFFER : GL_TEXTURE_2D;
    const GLuint from = depth ? source->DepthRenderbuffer() : source->ColorTexture();
    const GLuint to = depth ? dest->DepthRenderbuffer() : dest->ColorTexture();
    const int32_t width = static_cast<int32_t>(std::min(source->Width, dest->Width));
    const int32_t height = static_cast<int32_t>(std::min(source->Height, dest->Height));
    TRect copied{0, 0, width, height};
    // Limited to the area both surfaces have: from 800 wide to 640 wide, columns 600 to 700 become
    // 600 to 640. A rectangle with nothing left succeeds without a copy.
    if (rect != nullptr)
        copied = {std::clamp(rect->Left, 0, width), std::clamp(rect->Top, 0, height),
                  std::clamp(rect->Right, 0, width), std::clamp(rect->Bottom, 0, height)};
    if (copied.Width() <= 0 || copied.Height() <= 0)
        return D3D_OK;
    glCopyImageSubData(from, kind, static_cast<GLint>(source->Level), copied.Left, copied.Top, 0, to, kind,
                       static_cast<GLint>(dest->Level), copied.Left, copied.Top, 0, copied.Width(), copied.Height(), 1);
    // This path does not go through BindTarget, so it has to note the change to the back buffer
    // itself.
    if (dest == BackBuffer)
        BackHoldsFront = false;
    dest->MarkWritten();
    return D3D_OK;
}

HRESULT D3D9_CopyTarget(IDirect3DDevice9* device, IDirect3DSurface9* source, IDirect3DSurface9* dest,
                        const TRect* rect)
{
    if (auto* own = dynamic_cast<TD3D9Device*>(device))
        return own->CopyTarget(source, dest, rect);
    return D3DERR_INVALIDCALL;
}

uint64_t D3D9_WrittenVersion(IDirect3DResource9* resource)
{
    bool own = false;
    return D3D9_WrittenVersion(resource, own);
}

// Gives a number that changes when the resource's content does, for callers that compare it with
// an earlier one. With own false, as for a null resource, it is a fresh serial that matches no
// earlier value, so the content is taken as changed.
uint64_t D3D9_WrittenVersion(IDirect3DResource9* resource, bool& own)
{
    own = true;
    // The redraw digests ask this of every buffer and texture a frame
    // draws: the kind names the one class to try.
    switch (resource != nullptr ? resource->GetType() : 0) {
    case D3DRTYPE_SURFACE:
        if (auto* surface = dynamic_cast<TD3D9Surface*>(resource))
            return surface->Written;
        break;
    case D3DRTYPE_TEXTURE:
        if (auto* texture = dynamic_cast<TD3D9Texture*>(resource))
            return texture->Written;
        break;
    case D3DRTYPE_VERTEXBUFFER:
        if (auto* buffer = dynamic_cast<TD3D9VertexBuffer*>(resource))
            return buffer->Data.Written;
        break;
    case D3DRTYPE_INDEXBUFFER:
        if (auto* buffer = dynamic_cast<TD3D9IndexBuffer*>(resource))
            return buffer->Data.Written;
        break;
    default:
        break;
    }
    // Nothing is known of another kind's content: it counts as new each time.
    own = false;
    return D3D9_NewSerial();
}

// Copies system memory into a texture level. An ordinary texture takes the texels through
// WriteLevel, while a render target gets them directly in GL.
HRESULT TD3D9Device::UpdateSurface(IDirect3DSurface9* sourceSurface, const TRect* sourceRect,
                                   IDirect3DSurface9* destSurface, const TPoint* destPoint)
{
    if (HRESULT injected = D3D9Test_Injected("UpdateSurface"))
        return injected;
    auto* source = dynamic_cast<TD3D9Surface*>(sourceSurface);
    auto* dest = dynamic_cast<TD3D9Surface*>(destSurface);
    if (source == nullptr || dest == nullptr || source->Kind != TSurfaceKind::SystemMemory ||
        dest->Kind != TSurfaceKind::TextureLevel || source->Info != dest->Info)
        return D3DERR_INVALIDCALL;
    TRect rect = {0, 0, static_cast<int32_t>(source->Width), static_cast<int32_t>(source->Height)};
    if (sourceRect != nullptr)
        rect = *sourceRect;
    // Without a point, the texels land at the source rectangle's own corner, not at 0, 0.
    TPoint at = destPoint != nullptr ? *destPoint : TPoint{rect.Left, rect.Top};
    if (rect.Left < 0 || rect.Top < 0 || rect.Right <= rect.Left || rect.Bottom <= rect.Top ||
        rect.Right > static_cast<int32_t>(source->Width) || rect.Bottom > static_cast<int32_t>(source->Height) ||
        at.X < 0 || at.Y < 0 || at.X + rect.Width() > static_cast<int32_t>(dest->Width) ||
        at.Y + rect.Height() > static_cast<int32_t>(dest->Height))
        return D3DERR_INVALIDCALL;
    const TD3D9FormatInfo& info = *source->Info;
    // Compressed texels come in blocks of 4 x 4, so each corner must be a multiple of 4. Joining
    // the four values with OR tests them at once: 8, 4, 0 and 12 pass, while a 6 among them leaves
    // bit 2 and is refused.
    if (info.Compressed && ((rect.Left | rect.Top | at.X | at.Y) & 3) != 0)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    uint32_t pitch = D3D9_RowPitch(info, source->Width);
    // For compressed data the pitch is that of a row of blocks: left 8 and top 4 lie one pitch
    // plus two blocks in.
    size_t offset = info.Compressed
                        ? static_cast<size_t>(rect.Top / 4) * pitch + static_cast<size_t>(rect.Left / 4) * info.Bytes
                        : static_cast<size_t>(rect.Top) * pitch + static_cast<size_t>(rect.Left) * info.Bytes;
    TD3D9Texture* texture = dest->Container;
    if (!(texture->Usage & D3DUSAGE_RENDERTARGET)) {
        if (!texture->WriteLevel(dest->Level, static_cast<UINT>(at.X), static_cast<UINT>(at.Y),
                                 static_cast<UINT>(rect.Width()), static_cast<UINT>(rect.Height()),
                                 source->Bytes() + offset, pitch))
            return D3DERR_INVALIDCALL;
        return D3D_OK;
    }
    // A render target has no CPU copy: the rows go straight to GL.
    TGLContext* context = CurrentContext();
    if (context == nullptr || info.Compressed)
        return D3DERR_INVALIDCALL;
    bool uploaded = false;
    GLuint gl = texture->EnsureGL(uploaded);
    // The source's full width is the row step, as the rectangle may be narrower than the surface
    // it is taken from.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(source->Width));
    glTextureSubImage2D(gl, static_cast<GLint>(dest->Level), at.X, at.Y, rect.Width(), rect.Height(), info.Upload,
                        info.Type, source->Bytes() + offset);
    dest->MarkWritten();
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Sends the upload on its way, since a context on another thread may sample this texture next.
    glFlush();
    return D3D_OK;
}

// Asks for one frame: the next Present that is not refused copies its picture and clears the
// request.
void TD3D9Device::KeepFrontBuffer()
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    FrontCaptureAsked = true;
}

void D3D9_KeepFrontBuffer(IDirect3DDevice9* device)
{
    if (auto* own = dynamic_cast<TD3D9Device*>(device))
        own->KeepFrontBuffer();
}

// Reads the frame last presented. It comes from the back buffer if nothing has drawn over it
// since, otherwise from the copy kept at that Present. With neither, the call fails but asks for a
// copy, so a try after the next Present can succeed.
HRESULT TD3D9Device::GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destSurface)
{
    if (HRESULT injected = D3D9Test_Injected("GetFrontBufferData"))
        return injected;
    auto* dest = dynamic_cast<TD3D9Surface*>(destSurface);
    if (swapChain != 0 || dest == nullptr || dest->Kind != TSurfaceKind::SystemMemory ||
        dest->Info->Format != D3DFMT_A8R8G8B8)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // Succeeds without writing to the destination, whose bytes stay as they were.
    if (!Presented)
        return D3D_OK; // nothing presented yet
    GLuint shown = 0;
    UINT shownWidth = 0, shownHeight = 0;
    if (BackHoldsFront) {
        shown = BackBuffer->ColorTexture();
        shownWidth = BackBuffer->Width;
        shownHeight = BackBuffer->Height;
    } else if (FrontCopyCurrent) {
        shown = FrontCopy;
        shownWidth = FrontWidth;
        shownHeight = FrontHeight;
    } else {
        // The shown frame was drawn over and nobody asked to keep it: the
        // next frame presented is kept, for a later attempt.
        FrontCaptureAsked = true;
        return D3DERR_NOTAVAILABLE;
    }
    TGLContext* context = CurrentContext();
    if (context == nullptr)
        return D3DERR_INVALIDCALL;
    // A size difference crops and does not scale; texels of a larger destination outside the frame
    // are left alone.
    GLsizei w = static_cast<GLsizei>(std::min(shownWidth, dest->Width));
    GLsizei h = static_cast<GLsizei>(std::min(shownHeight, dest->Height));
    glNamedFramebufferTexture(context->ReadFbo, GL_COLOR_ATTACHMENT0, shown, 0);
    glNamedFramebufferReadBuffer(context->ReadFbo, GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, context->ReadFbo);
    glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(dest->Width));
    // Blue, green, red, alpha is the byte order of A8R8G8B8 in little-endian memory.
    glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, dest->Bytes());
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // The shown frame is opaque.
    uint8_t* bytes = dest->Bytes();
    // The fourth byte of each texel is its alpha. Rows are the destination's width apart: at a
    // width of 640, column 2 of row 1 has its alpha at (640 + 2) * 4 + 3 = 2571.
    for (GLsizei y = 0; y < h; y++)
        for (GLsizei x = 0; x < w; x++)
            bytes[(static_cast<size_t>(y) * dest->Width + static_cast<size_t>(x)) * 4 + 3] = 255;
    return D3D_OK;
}
