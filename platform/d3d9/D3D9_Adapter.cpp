// The adapter object: what the machine's OpenGL offers, answered in
// Direct3D's terms, and device creation on a window.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "platform/d3d9/D3D9_Internal.h"
#include "platform/d3d9/D3D9_TestHook.h"
#include "platform/window/WindowSDL.h"

// Answers what the machine can do and makes devices from that answer. Direct3DCreate9 starts the
// video system and fills an adapter record through ProbeAdapterOnce, which uses a hidden window
// and context for a driver and display it has not met before. The caps, format and display mode
// queries then read that record without touching GL. CreateDevice checks and completes the
// caller's parameters before it builds a device on an existing window. A successful
// Window_InitVideo is paired with one SDL_QuitSubSystem, on a failed probe or in the object's
// destructor.
void D3D9_SetContextAttributes(bool shareWithCurrent)
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    // OpenGL 4.5 is the version that brings direct state access (glCreateBuffers,
    // glNamedBufferData and the like) into core, and the buffer and device code calls these
    // functions with no other path beside them.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    // With sharing on, the new context joins the share group of the context current on the calling
    // thread, so the right one must be current before SDL_GL_CreateContext.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, shareWithCurrent ? 1 : 0);
}

// SDL keeps these attributes for the whole process, not per window. Setting them and creating the
// context must happen under one hold of this lock, or another thread could change the sharing flag
// in between.
std::mutex& D3D9_ContextAttributesLock()
{
    static std::mutex lock;
    return lock;
}

// Looks for the names inside the string, case-sensitively, because drivers add details after the
// name: "llvmpipe (256 bits)" matches.
bool D3D9_IsSoftwareRasteriser(const std::string& renderer)
{
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "SwiftShader"})
        if (renderer.find(name) != std::string::npos)
            return true;
    return false;
}

namespace {

// Makes a throw-away window and context and reads what the driver offers.
bool ProbeAdapter(TD3D9AdapterInfo& info)
{
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window == nullptr)
        return false;
    // SDL_GL_CreateContext makes the new context current, so the caller's context and window are
    // noted first and put back below.
    SDL_GLContext previous = SDL_GL_GetCurrentContext();
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext context = nullptr;
    {
        std::lock_guard<std::mutex> attributes(D3D9_ContextAttributesLock());
        D3D9_SetContextAttributes(false);
        context = SDL_GL_CreateContext(window);
    }
    bool ok = false;
    if (context != nullptr) {
        info.GLVersion = epoxy_gl_version();
        // The version comes as major times ten plus minor: 4.5 is 45 and 4.6 is 46, while 3.3
        // gives 33 and is refused.
        ok = info.GLVersion >= 45;
        if (ok) {
            info.S3TC = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
            info.Anisotropic = epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic") ||
                               epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic");
            if (info.Anisotropic) {
                float maxAnisotropy = 1;
                glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAnisotropy);
                // The driver's float becomes a whole number, so 16.0 is kept as 16. Anything below
                // 1 becomes 1, which means no anisotropy.
                info.MaxAnisotropy = maxAnisotropy >= 1 ? static_cast<DWORD>(maxAnisotropy) : 1;
            }
            // A rasteriser that runs on the processor takes many texture
            // reads per pixel for anisotropic filtering: 16x made a map frame
            // at 1280 x 1024 take seconds. It gets trilinear filtering, as a
            // card without the extension does, and its compressed textures
            // decoded once (DecodeBlocks).
            const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
            if (D3D9_IsSoftwareRasteriser(renderer != nullptr ? renderer : "")) {
                info.Anisotropic = false;
                info.MaxAnisotropy = 1;
                info.DecodeBlocks = true;
            }
            GLint maxSize = 0;
            glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
            // A query that leaves maxSize at 0 falls back to 4096, so the caps do not report a
            // zero texture size.
            info.MaxTextureSize = maxSize > 0 ? static_cast<DWORD>(maxSize) : 4096;
        } else {
            std::fprintf(stderr, "D3D9: OpenGL %d.%d is too old; 4.5 core is needed\n", info.GLVersion / 10,
                         info.GLVersion % 10);
        }
        // The caller's context comes back before the probe's is deleted. If none was current, both
        // values are null and the thread is left without one.
        SDL_GL_MakeCurrent(previousWindow, previous);
        SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(window);
    return ok;
}

// What the driver offers does not change while the process runs on one
// display: the probe's throw-away context (a large allocation in a software
// driver) is made once per video driver and display, not once per Direct3D
// object. Another display or video driver is probed on its own. A failed
// probe is not kept.
bool ProbeAdapterOnce(TD3D9AdapterInfo& info)
{
    static std::mutex lock;
    static std::map<std::string, TD3D9AdapterInfo> probed;
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // The newline keeps the three parts apart in the key, and an unset variable counts as an empty
    // part.
    const std::string key = std::string(driver != nullptr ? driver : "") + '\n' + (display != nullptr ? display : "") +
                            '\n' + (wayland != nullptr ? wayland : "");
    // Held during the probe as well, so two threads that ask for the same new key do not both
    // probe: the second waits and finds the first one's record.
    std::lock_guard<std::mutex> guard(lock);
    auto known = probed.find(key);
    if (known == probed.end()) {
        TD3D9AdapterInfo fresh;
        if (!ProbeAdapter(fresh))
            return false;
        known = probed.emplace(key, fresh).first;
    }
    info = known->second;
    // The desktop's mode is asked every time: it may change between games.
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        info.DisplayMode.Width = static_cast<UINT>(mode.w);
        info.DisplayMode.Height = static_cast<UINT>(mode.h);
        info.DisplayMode.RefreshRate = static_cast<UINT>(mode.refresh_rate);
    }
    // The format is fixed whatever SDL reports, and CreateDevice uses it for a back buffer whose
    // format is left unknown.
    info.DisplayMode.Format = D3DFMT_X8R8G8B8;
    return true;
}

} // namespace

// The debug bit is masked off before the version check, so a caller built against the debug SDK is
// accepted too.
IDirect3D9* Direct3DCreate9(UINT sdkVersion)
{
    if ((sdkVersion & ~D3D_SDK_DEBUG_INFO_BIT) != D3D_SDK_VERSION || D3D9Test_RefuseCreate())
        return nullptr;
    if (!Window_InitVideo())
        return nullptr;
    TD3D9AdapterInfo info;
    if (!ProbeAdapterOnce(info)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    return new TD3D9Direct3D(info);
}

// Each device holds a reference on this object and drops it last in its destructor, so the video
// system outlives the devices' windows and contexts.
TD3D9Direct3D::~TD3D9Direct3D()
{
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

ULONG TD3D9Direct3D::AddRef()
{
    return ++Refs;
}

ULONG TD3D9Direct3D::Release()
{
    // The count is copied out first because the member is gone after the delete.
    ULONG left = --Refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT TD3D9Direct3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode)
{
    if (adapter != D3DADAPTER_DEFAULT || mode == nullptr)
        return D3DERR_INVALIDCALL;
    *mode = Info.DisplayMode;
    return D3D_OK;
}

HRESULT TD3D9Direct3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps)
{
    if (adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL || caps == nullptr)
        return D3DERR_INVALIDCALL;
    *caps = {};
    caps->DeviceType = type;
    caps->MaxTextureWidth = Info.MaxTextureSize;
    caps->MaxTextureHeight = Info.MaxTextureSize;
    caps->MaxAnisotropy = Info.MaxAnisotropy;
    caps->MaxSimultaneousTextures = D3D9_SAMPLER_COUNT;
    caps->VertexShaderVersion = D3DVS_VERSION(3, 0);
    caps->MaxVertexShaderConst = 256;
    caps->PixelShaderVersion = D3DPS_VERSION(3, 0);
    return D3D_OK;
}

HRESULT TD3D9Direct3D::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL windowed,
                                                  D3DMULTISAMPLE_TYPE multiSample, DWORD* qualityLevels)
{
    (void)surfaceFormat;
    (void)windowed;
    if (adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL)
        return D3DERR_INVALIDCALL;
    // The back buffer is never multisampled here.
    if (multiSample != D3DMULTISAMPLE_NONE)
        return D3DERR_NOTAVAILABLE;
    if (qualityLevels != nullptr)
        *qualityLevels = 1;
    return D3D_OK;
}

// Answers from the format table alone. The adapter format and resource type are ignored, so a
// surface and a texture of one format get the same answer.
HRESULT TD3D9Direct3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                         D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat)
{
    (void)adapterFormat;
    (void)resourceType;
    if (adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL)
        return D3DERR_INVALIDCALL;
    const TD3D9FormatInfo* info = D3D9_FindFormat(checkFormat);
    if (info == nullptr)
        return D3DERR_NOTAVAILABLE; // the vendor codes ATOC and A2M1 among them: no multisampling
    if (info->Compressed && !Info.S3TC)
        return D3DERR_NOTAVAILABLE;
    if ((usage & D3DUSAGE_RENDERTARGET) && !info->Renderable)
        return D3DERR_NOTAVAILABLE;
    if ((usage & D3DUSAGE_DEPTHSTENCIL) != 0 && !info->Depth)
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

// Works on a copy of the parameters and writes it back at the very end, so a refused call leaves
// the caller's structure as it was.
HRESULT TD3D9Direct3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviourFlags,
                                    D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device)
{
    (void)behaviourFlags;
    if (HRESULT injected = D3D9Test_Injected("CreateDevice"))
        return injected;
    if (adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL || params == nullptr || device == nullptr)
        return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (params->MultiSampleType != D3DMULTISAMPLE_NONE)
        return D3DERR_NOTAVAILABLE;
    HWND windowHandle = params->hDeviceWindow != nullptr ? params->hDeviceWindow : focusWindow;
    SDL_Window* window = Window_GetSDLWindow(windowHandle);
    if (window == nullptr)
        return D3DERR_INVALIDCALL;
    D3DPRESENT_PARAMETERS actual = *params;
    actual.hDeviceWindow = windowHandle;
    // One zero is enough to replace both sizes: 1024 x 0 takes the window's width and height. A
    // window that reports no size gives 1, as surfaces need at least one texel.
    if (actual.BackBufferWidth == 0 || actual.BackBufferHeight == 0) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        actual.BackBufferWidth = w > 0 ? static_cast<UINT>(w) : 1;
        actual.BackBufferHeight = h > 0 ? static_cast<UINT>(h) : 1;
    }
    if (actual.BackBufferFormat == D3DFMT_UNKNOWN)
        actual.BackBufferFormat = Info.DisplayMode.Format;
    if (actual.BackBufferFormat != D3DFMT_X8R8G8B8 && actual.BackBufferFormat != D3DFMT_A8R8G8B8)
        return D3DERR_NOTAVAILABLE;
    if (actual.EnableAutoDepthStencil) {
        const TD3D9FormatInfo* depth = D3D9_FindFormat(actual.AutoDepthStencilFormat);
        if (depth == nullptr || !depth->Depth)
            return D3DERR_INVALIDCALL;
    }
    auto* made = new TD3D9Device(this, actual, window);
    if (!made->Init()) {
        // Release rather than delete: it drops the state's references first, and the device then
        // deletes itself once its last resource is gone.
        made->Release();
        return D3DERR_NOTAVAILABLE;
    }
    *params = actual;
    *device = made;
    return D3D_OK;
}
