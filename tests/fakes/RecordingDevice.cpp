/*
 * Stands in for a Direct3D 9 adapter and device in tests, drawing nothing but writing calls to a
 * log with the thread that made them. Creating calls first ask Injected whether to fail, then
 * build an object with its bytes in ordinary memory, count it as live and log it; the object's
 * last Release takes it off the count again. One mutex guards the log, the planned failures, the
 * live count and the serial numbers. Record, Injected, ObjectMade and ObjectGone take that mutex
 * themselves, so they must not be called while it is held.
 */
#include "tests/fakes/RecordingDevice.h"

#include <algorithm>
#include <cstring>

namespace {

// A texture level's pixels before anything is written: a pattern the uploads
// overwrite, so untouched texels show.
constexpr uint8_t LevelFill = 0xCD;

// These formats store blocks of 4x4 texels, so their sizes are worked out per block and not per
// texel.
bool IsDxt(D3DFORMAT format)
{
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT3 || format == D3DFMT_DXT5;
}

// A format not listed counts as 4 bytes, which fits the 32-bit ones such as X8R8G8B8 and D24S8.
// RowBytes handles the DXT formats before it asks here.
int32_t BytesPerTexel(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_L8:
    case D3DFMT_A8:
        return 1;
    case D3DFMT_R5G6B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8L8:
    case D3DFMT_R16F:
    case D3DFMT_D16:
        return 2;
    case D3DFMT_A16B16G16R16:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_G32R32F:
        return 8;
    case D3DFMT_A32B32G32R32F:
        return 16;
    default:
        return 4;
    }
}

std::string Hex(uint32_t v)
{
    // The longest text, 0xFFFFFFFF, needs 11 bytes with its end mark.
    char text[16];
    std::snprintf(text, sizeof(text), "0x%X", v);
    return text;
}

} // namespace

// ---------------------------------------------------------------------------
// Surfaces

ULONG TFakeSurface::AddRef()
{
    return ++Refs;
}

ULONG TFakeSurface::Release()
{
    // Kept in a local, since no member may be read after the delete below.
    const ULONG left = --Refs;
    if (left == 0) {
        // A texture level's surface gives back the reference GetSurfaceLevel took on its texture
        // and was never counted as live. A surface with its own pixels was counted by
        // NewOwnSurface and is taken off here. The parent may go with this call, and the level's
        // bytes with it, so they are not touched afterwards.
        if (Parent != nullptr)
            Parent->Release();
        else
            Device->ObjectGone();
        delete this;
    }
    return left;
}

HRESULT TFakeSurface::GetDesc(D3DSURFACE_DESC* desc)
{
    *desc = Desc;
    return D3D_OK;
}

std::vector<uint8_t>& TFakeSurface::Pixels()
{
    // Filled on first use, so a render target costs no pixel memory until somebody reads or locks
    // it.
    if (Bytes->empty())
        Bytes->assign(Size, Fill);
    return *Bytes;
}

HRESULT TFakeSurface::LockRect(D3DLOCKED_RECT* locked, const TRect* rect, DWORD flags)
{
    // A planned failure returns before the log is written, so the log shows only calls that got
    // past it.
    if (HRESULT r = Device->Injected("Surface.LockRect"); r != D3D_OK)
        return r;
    const int32_t texel = BytesPerTexel(Desc.Format);
    size_t offset = 0;
    // A rectangle must lie inside the surface and hold at least one texel. In a surface 1024 wide
    // with 4 bytes per texel, left 2 and top 1 give 1 * 4096 + 2 * 4 = 4104.
    if (rect != nullptr) {
        if (rect->Left < 0 || rect->Top < 0 || rect->Right > static_cast<int32_t>(Desc.Width) ||
            rect->Bottom > static_cast<int32_t>(Desc.Height) || rect->Left >= rect->Right || rect->Top >= rect->Bottom)
            return D3DERR_INVALIDCALL;
        offset = static_cast<size_t>(rect->Top) * Pitch + static_cast<size_t>(rect->Left) * texel;
    }
    Device->Record("Surface.LockRect" + std::string((flags & D3DLOCK_READONLY) ? " readonly" : ""));
    // The full row pitch even for a part of the surface, as the caller steps from row to row
    // through the whole image.
    locked->Pitch = Pitch;
    // Points into the stored pixels themselves, so writes count at once and UnlockRect has nothing
    // to copy back.
    locked->pBits = Pixels().data() + offset;
    return D3D_OK;
}

HRESULT TFakeSurface::UnlockRect()
{
    Device->Record("Surface.UnlockRect");
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Textures

std::vector<uint8_t>& TFakeTexture::TLevel::Pixels()
{
    // Also covers render target levels, which CreateTexture leaves without bytes.
    if (Bytes.empty())
        Bytes.assign(Size, LevelFill);
    return Bytes;
}

ULONG TFakeTexture::AddRef()
{
    return ++Refs;
}

// The last release logs the serial number that CreateTexture logged, so a test can tell which
// texture went and when. Serial and Device have to be read before the delete.
ULONG TFakeTexture::Release()
{
    const ULONG left = --Refs;
    if (left == 0) {
        Device->Record("Texture.Release #" + std::to_string(Serial));
        Device->ObjectGone();
        delete this;
    }
    return left;
}

HRESULT TFakeTexture::SetAutoGenFilterType(DWORD filter)
{
    if (HRESULT r = Device->Injected("SetAutoGenFilterType"); r != D3D_OK)
        return r;
    Device->Record("SetAutoGenFilterType " + std::to_string(filter));
    return D3D_OK;
}

HRESULT TFakeTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    // Levels run from 0 to one less than the count made by CreateTexture.
    if (level >= Levels.size())
        return D3DERR_INVALIDCALL;
    desc->Format = Format;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = Usage;
    desc->Pool = Pool;
    desc->Width = Levels[level].Width;
    desc->Height = Levels[level].Height;
    return D3D_OK;
}

// Makes a new surface object on every call. It holds no pixels of its own but works on those of
// the level, so what is written through it shows in the texture, and the caller has to release it.
HRESULT TFakeTexture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface)
{
    if (level >= Levels.size())
        return D3DERR_INVALIDCALL;
    if (HRESULT r = Device->Injected("GetSurfaceLevel"); r != D3D_OK)
        return r;
    auto* s = new TFakeSurface;
    GetLevelDesc(level, &s->Desc);
    s->Pitch = Levels[level].Pitch;
    // The address stays good because Levels does not grow after CreateTexture and the reference
    // taken below keeps the texture alive.
    s->Bytes = &Levels[level].Bytes;
    s->Size = Levels[level].Size;
    s->Fill = LevelFill;
    s->Parent = this;
    s->Device = Device;
    // Given back when the surface's own count reaches zero. Without it, releasing the texture
    // first would leave the surface pointing at freed bytes.
    AddRef();
    Device->Record("GetSurfaceLevel " + std::to_string(level));
    *surface = s;
    return D3D_OK;
}

HRESULT TFakeTexture::LockRect(UINT level, D3DLOCKED_RECT* locked, const TRect* rect, DWORD flags)
{
    // Checked before Injected, so a call with a bad level does not use up a planned failure.
    if (level >= Levels.size())
        return D3DERR_INVALIDCALL;
    if (HRESULT r = Device->Injected("LockRect"); r != D3D_OK)
        return r;
    (void)rect;
    Device->Record("LockRect " + std::to_string(level) + ((flags & D3DLOCK_READONLY) ? " readonly" : ""));
    locked->Pitch = Levels[level].Pitch;
    locked->pBits = Levels[level].Pixels().data();
    return D3D_OK;
}

HRESULT TFakeTexture::UnlockRect(UINT level)
{
    if (HRESULT r = Device->Injected("UnlockRect"); r != D3D_OK)
        return r;
    Device->Record("UnlockRect " + std::to_string(level));
    return D3D_OK;
}

// Not logged, unlike the release of textures and buffers; a shader that was not released shows
// only in LiveObjects.
ULONG TFakeShader::Release()
{
    const ULONG left = --Refs;
    if (left == 0) {
        Device->ObjectGone();
        delete this;
    }
    return left;
}

// ---------------------------------------------------------------------------
// Adapter

HRESULT TRecordingDirect3D::GetAdapterDisplayMode(UINT, D3DDISPLAYMODE* mode)
{
    *mode = {1024, 768, 60, D3DFMT_X8R8G8B8};
    return D3D_OK;
}

// Reports shader model 3.0, 8x anisotropy and textures up to 8192; all other capabilities stay 0,
// so code that asks for them takes its path without them.
HRESULT TRecordingDirect3D::GetDeviceCaps(UINT, D3DDEVTYPE, D3DCAPS9* caps)
{
    *caps = {};
    caps->VertexShaderVersion = D3DVS_VERSION(3, 0);
    caps->PixelShaderVersion = D3DPS_VERSION(3, 0);
    caps->MaxAnisotropy = 8;
    caps->MaxTextureWidth = caps->MaxTextureHeight = 8192;
    return D3D_OK;
}

// Refuses every sample count, so multisampling counts as unavailable.
HRESULT TRecordingDirect3D::CheckDeviceMultiSampleType(UINT, D3DDEVTYPE, D3DFORMAT, BOOL, D3DMULTISAMPLE_TYPE, DWORD*)
{
    return D3DERR_NOTAVAILABLE;
}

// Accepts every format for every use, so fallbacks for missing formats are not reached through
// this answer.
HRESULT TRecordingDirect3D::CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD, D3DRESOURCETYPE, D3DFORMAT)
{
    return D3D_OK;
}

// The adapter hands out no device; the result pointer is cleared so that the caller cannot use an
// old one.
HRESULT TRecordingDirect3D::CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*,
                                         IDirect3DDevice9** device)
{
    *device = nullptr;
    return D3DERR_NOTAVAILABLE;
}

IDirect3D9* TRecordingDirect3D::Create(UINT)
{
    // One adapter for the whole program, made on the first call. Callers share it and must not
    // delete it.
    static TRecordingDirect3D adapter;
    return &adapter;
}

// ---------------------------------------------------------------------------
// Device

TRecordingDevice::TRecordingDevice() = default;
TRecordingDevice::~TRecordingDevice() = default;

// A DXT row is a row of blocks, 8 bytes each for DXT1 and 16 for the others, with a part block
// counted as whole. Width 5 gives (5 + 3) / 4 = 2 blocks, so 16 bytes in DXT1 and 32 in DXT5; at 4
// bytes per texel it gives 20, without padding.
int32_t TRecordingDevice::RowBytes(D3DFORMAT format, UINT width)
{
    if (IsDxt(format))
        return static_cast<int32_t>((width + 3) / 4) * (format == D3DFMT_DXT1 ? 8 : 16);
    return static_cast<int32_t>(width) * BytesPerTexel(format);
}

// For DXT the number of block rows: height 6 gives (6 + 3) / 4 = 2.
int32_t TRecordingDevice::Rows(D3DFORMAT format, UINT height)
{
    return IsDxt(format) ? static_cast<int32_t>((height + 3) / 4) : static_cast<int32_t>(height);
}

// Keeps the calling thread's id with the text, so a test can check which thread used the device.
void TRecordingDevice::Record(const std::string& text)
{
    std::lock_guard<std::mutex> guard(Lock);
    Log.push_back({text, std::this_thread::get_id()});
}

// Tells a method whether it has to fail this time. A positive count goes down with each failure
// and ends at 0, after which calls succeed again; a negative count never reaches 0 and so fails
// until FailNext replaces it. With a count of 2, two calls fail and the third passes.
HRESULT TRecordingDevice::Injected(const std::string& method)
{
    std::lock_guard<std::mutex> guard(Lock);
    auto it = Failures.find(method);
    if (it == Failures.end() || it->second.second == 0)
        return D3D_OK;
    if (it->second.second > 0)
        it->second.second--;
    return it->second.first;
}

// The name must be exactly the text the method passes to Injected: "LockRect" is the texture's,
// "Surface.LockRect" the surface's. Methods that do not ask Injected, such as BeginScene, cannot
// be made to fail here. A new plan replaces the old one for that name.
void TRecordingDevice::FailNext(const std::string& method, HRESULT result, int32_t count)
{
    std::lock_guard<std::mutex> guard(Lock);
    Failures[method] = {result, count};
}

void TRecordingDevice::ObjectMade()
{
    std::lock_guard<std::mutex> guard(Lock);
    Live++;
}

void TRecordingDevice::ObjectGone()
{
    std::lock_guard<std::mutex> guard(Lock);
    Live--;
}

// Counts textures, surfaces with their own pixels, shaders and buffers, but not the surfaces of
// texture levels. Back at 0, everything counted has been released.
int32_t TRecordingDevice::LiveObjects() const
{
    std::lock_guard<std::mutex> guard(Lock);
    return Live;
}

// Returns copies, so the caller can go through them while other threads keep logging.
std::vector<std::string> TRecordingDevice::Texts() const
{
    std::lock_guard<std::mutex> guard(Lock);
    std::vector<std::string> texts;
    for (const TCall& call : Log)
        texts.push_back(call.Text);
    return texts;
}

std::vector<TRecordingDevice::TCall> TRecordingDevice::Calls() const
{
    std::lock_guard<std::mutex> guard(Lock);
    return Log;
}

// Takes no lock itself because Texts does, and the mutex cannot be taken twice. A prefix also
// finds longer names and numbers: "SetTexture 1" matches stage 10 too, so end it with a space
// where that matters.
std::vector<std::string> TRecordingDevice::CallsStartingWith(const std::string& prefix) const
{
    std::vector<std::string> found;
    for (const std::string& text : Texts())
        if (text.compare(0, prefix.size(), prefix) == 0)
            found.push_back(text);
    return found;
}

// Empties the log only; live objects, planned failures and stored constants stay. The overload
// with arguments is the device call and adds to the log instead.
void TRecordingDevice::Clear()
{
    std::lock_guard<std::mutex> guard(Lock);
    Log.clear();
}

// Plays back CooperativeAnswers one per call, then answers D3D_OK. A lost device is thus a list of
// results set by the test.
HRESULT TRecordingDevice::TestCooperativeLevel()
{
    Record("TestCooperativeLevel");
    // Taken only after Record has let go of it.
    std::lock_guard<std::mutex> guard(Lock);
    if (CooperativeAnswers.empty())
        return D3D_OK;
    const HRESULT answer = CooperativeAnswers.front();
    CooperativeAnswers.erase(CooperativeAnswers.begin());
    return answer;
}

// Works like TestCooperativeLevel with its own list of answers. The parameters are not read, and
// objects still alive do not make it fail.
HRESULT TRecordingDevice::Reset(D3DPRESENT_PARAMETERS*)
{
    Record("Reset");
    std::lock_guard<std::mutex> guard(Lock);
    if (ResetAnswers.empty())
        return D3D_OK;
    const HRESULT answer = ResetAnswers.front();
    ResetAnswers.erase(ResetAnswers.begin());
    return answer;
}

HRESULT TRecordingDevice::BeginScene()
{
    Record("BeginScene");
    return D3D_OK;
}

HRESULT TRecordingDevice::EndScene()
{
    Record("EndScene");
    return D3D_OK;
}

HRESULT TRecordingDevice::Present(const TRect*, const TRect*, HWND, const void*)
{
    Record("Present");
    return D3D_OK;
}

HRESULT TRecordingDevice::Clear(DWORD, const D3DRECT*, DWORD flags, D3DCOLOR color, float, DWORD)
{
    // Flags are logged in decimal and the colour in hex, as in "Clear 3 0xFF000000". Rectangles,
    // depth and stencil values are left out.
    Record("Clear " + std::to_string(flags) + " " + Hex(color));
    return D3D_OK;
}

HRESULT TRecordingDevice::GetRenderTarget(DWORD, IDirect3DSurface9** surface)
{
    Record("GetRenderTarget");
    // A new zeroed surface of the back buffer's size on each call, which the caller releases. The
    // call logs two lines, and a failure planned for CreateOffscreenPlainSurface also strikes
    // here.
    return CreateOffscreenPlainSurface(BackBufferWidth, BackBufferHeight, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, surface,
                                       nullptr);
}

// Logs the index but keeps no reference to the surface, so GetRenderTarget does not give it back.
HRESULT TRecordingDevice::SetRenderTarget(DWORD index, IDirect3DSurface9*)
{
    Record("SetRenderTarget " + std::to_string(index));
    return D3D_OK;
}

HRESULT TRecordingDevice::GetDepthStencilSurface(IDirect3DSurface9** surface)
{
    Record("GetDepthStencilSurface");
    // As with GetRenderTarget, the surface is new each time, and failures planned for
    // CreateDepthStencilSurface apply.
    return CreateDepthStencilSurface(BackBufferWidth, BackBufferHeight, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE,
                                     surface, nullptr);
}

HRESULT TRecordingDevice::SetDepthStencilSurface(IDirect3DSurface9*)
{
    Record("SetDepthStencilSurface");
    return D3D_OK;
}

// State and value are logged as plain numbers: switching on D3DRS_ZENABLE, which is 7, reads
// "SetRenderState 7 1".
HRESULT TRecordingDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    Record("SetRenderState " + std::to_string(state) + " " + std::to_string(value));
    return D3D_OK;
}

// Answers 0 whatever was set before, so code that saves and restores a state will write back 0.
HRESULT TRecordingDevice::GetRenderState(D3DRENDERSTATETYPE, DWORD* value)
{
    *value = 0;
    return D3D_OK;
}

// The order in the text is sampler, type, value.
HRESULT TRecordingDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    Record("SetSamplerState " + std::to_string(sampler) + " " + std::to_string(type) + " " + std::to_string(value));
    return D3D_OK;
}

HRESULT TRecordingDevice::GetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD* value)
{
    *value = 0;
    return D3D_OK;
}

HRESULT TRecordingDevice::SetScissorRect(const TRect*)
{
    Record("SetScissorRect");
    return D3D_OK;
}

// Gives an empty rectangle, not the one last set.
HRESULT TRecordingDevice::GetScissorRect(TRect* rect)
{
    *rect = TRect{};
    return D3D_OK;
}

// Declarations cannot be made on this device; callers get a null pointer and an error.
HRESULT TRecordingDevice::CreateVertexDeclaration(const D3DVERTEXELEMENT9*, IDirect3DVertexDeclaration9** declaration)
{
    *declaration = nullptr;
    Record("CreateVertexDeclaration");
    return D3DERR_NOTAVAILABLE;
}

HRESULT TRecordingDevice::SetVertexDeclaration(IDirect3DVertexDeclaration9*)
{
    Record("SetVertexDeclaration");
    return D3D_OK;
}

HRESULT TRecordingDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                        D3DPOOL pool, IDirect3DTexture9** texture, void*)
{
    if (HRESULT r = Injected("CreateTexture"); r != D3D_OK)
        return r;
    // A refused size or format is logged under its own text, so a test can tell it from a planned
    // failure, which leaves no line.
    if (format == D3DFMT_UNKNOWN || width == 0 || height == 0) {
        Record("CreateTexture invalid");
        return D3DERR_INVALIDCALL;
    }
    auto* t = new TFakeTexture;
    t->Format = format;
    t->Usage = usage;
    t->Pool = pool;
    t->Device = this;
    UINT count = levels;
    // 0 asks for the full chain down to 1x1. The longer side decides: 256 is halved 8 times, which
    // makes 9 levels, and 640 makes 10.
    if (count == 0) {
        count = 1;
        for (UINT size = std::max(width, height); size > 1; size >>= 1)
            count++;
    }
    UINT w = width, h = height;
    for (UINT i = 0; i < count; i++) {
        TFakeTexture::TLevel level;
        level.Width = w;
        level.Height = h;
        level.Pitch = RowBytes(format, w);
        // A 1x1 level in DXT1 still takes a whole block of 8 bytes.
        level.Size = static_cast<size_t>(level.Pitch) * Rows(format, h);
        // Ordinary levels get their fill now; targets and depth textures get it when first read.
        if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) == 0)
            level.Pixels();
        t->Levels.push_back(std::move(level));
        // Neither side falls below 1, so 8x2 goes on as 4x1, 2x1 and 1x1.
        w = std::max<UINT>(1, w / 2);
        h = std::max<UINT>(1, h / 2);
    }
    {
        // The block ends the lock before ObjectMade and Record, which take the same mutex.
        std::lock_guard<std::mutex> guard(Lock);
        t->Serial = NextSerial++;
    }
    ObjectMade();
    // Logs the number of levels asked for, so a full chain reads "levels 0" and not its real
    // count.
    Record("CreateTexture " + std::to_string(width) + "x" + std::to_string(height) + " levels " +
           std::to_string(levels) + " usage " + Hex(usage) + " format " + std::to_string(format) + " pool " +
           std::to_string(pool) + " #" + std::to_string(t->Serial));
    *texture = t;
    return D3D_OK;
}

namespace {

// A surface with its own zeroed pixels (depth and plain surfaces).
TFakeSurface* NewOwnSurface(TRecordingDevice* device, UINT width, UINT height, D3DFORMAT format)
{
    auto* s = new TFakeSurface;
    s->Desc.Format = format;
    s->Desc.Type = D3DRTYPE_SURFACE;
    s->Desc.Width = width;
    s->Desc.Height = height;
    s->Pitch = TRecordingDevice::RowBytes(format, width);
    s->Size = static_cast<size_t>(s->Pitch) * height;
    // Points into the object itself, so the surface must not be copied or moved.
    s->Bytes = &s->OwnBytes;
    s->Device = device;
    // Matched by ObjectGone in the surface's last Release.
    device->ObjectMade();
    return s;
}

// The same object serves as a vertex and a pixel shader.
TFakeShader* NewShader(TRecordingDevice* device, const void* code, size_t size)
{
    auto* s = new TFakeShader;
    // Copied with its length, so zero bytes inside the code are kept and the caller may free its
    // buffer.
    s->Code.assign(static_cast<const char*>(code), size);
    s->Device = device;
    device->ObjectMade();
    return s;
}

} // namespace

HRESULT TRecordingDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE,
                                                    DWORD, BOOL discard, IDirect3DSurface9** surface, void*)
{
    if (HRESULT r = Injected("CreateDepthStencilSurface"); r != D3D_OK)
        return r;
    TFakeSurface* s = NewOwnSurface(this, width, height, format);
    // Set here because NewOwnSurface fills in only what both kinds of surface share.
    s->Desc.Usage = D3DUSAGE_DEPTHSTENCIL;
    Record("CreateDepthStencilSurface " + std::to_string(width) + "x" + std::to_string(height) + " format " +
           std::to_string(format) + " discard " + std::to_string(discard));
    *surface = s;
    return D3D_OK;
}

HRESULT TRecordingDevice::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                      IDirect3DSurface9** surface, void*)
{
    if (HRESULT r = Injected("CreateOffscreenPlainSurface"); r != D3D_OK)
        return r;
    TFakeSurface* s = NewOwnSurface(this, width, height, format);
    s->Desc.Pool = pool;
    Record("CreateOffscreenPlainSurface " + std::to_string(width) + "x" + std::to_string(height) + " format " +
           std::to_string(format) + " pool " + std::to_string(pool));
    *surface = s;
    return D3D_OK;
}

HRESULT TRecordingDevice::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface)
{
    if (HRESULT r = Injected("GetRenderTargetData"); r != D3D_OK)
        return r;
    // Both surfaces must come from this device; the casts do not check it.
    auto* from = static_cast<TFakeSurface*>(renderTarget);
    auto* to = static_cast<TFakeSurface*>(destSurface);
    // Logged before the check, so a refused copy is in the log too.
    Record("GetRenderTargetData");
    // Nothing is converted or scaled: format, width and height must all be equal.
    if (from == nullptr || to == nullptr || from->Desc.Format != to->Desc.Format ||
        from->Desc.Width != to->Desc.Width || from->Desc.Height != to->Desc.Height)
        return D3DERR_INVALIDCALL;
    // Copies all bytes. A target nobody wrote to passes on its fill.
    to->Pixels() = from->Pixels();
    return D3D_OK;
}

HRESULT TRecordingDevice::UpdateSurface(IDirect3DSurface9*, const TRect*, IDirect3DSurface9*, const TPoint*)
{
    // Only the call is logged; no pixels move between the surfaces.
    Record("UpdateSurface");
    return D3D_OK;
}

HRESULT TRecordingDevice::GetFrontBufferData(UINT, IDirect3DSurface9*)
{
    Record("GetFrontBufferData");
    return D3D_OK;
}

HRESULT TRecordingDevice::CreateVertexShader(const void* code, size_t size, IDirect3DVertexShader9** shader)
{
    if (HRESULT r = Injected("CreateVertexShader"); r != D3D_OK)
        return r;
    TFakeShader* s = NewShader(this, code, size);
    // Only the size of the code goes into the log.
    Record("CreateVertexShader " + std::to_string(size));
    *shader = s;
    return D3D_OK;
}

HRESULT TRecordingDevice::CreatePixelShader(const void* code, size_t size, IDirect3DPixelShader9** shader)
{
    if (HRESULT r = Injected("CreatePixelShader"); r != D3D_OK)
        return r;
    TFakeShader* s = NewShader(this, code, size);
    Record("CreatePixelShader " + std::to_string(size));
    *shader = s;
    return D3D_OK;
}

HRESULT TRecordingDevice::SetVertexShader(IDirect3DVertexShader9*)
{
    Record("SetVertexShader");
    return D3D_OK;
}

HRESULT TRecordingDevice::SetPixelShader(IDirect3DPixelShader9*)
{
    Record("SetPixelShader");
    return D3D_OK;
}

HRESULT TRecordingDevice::SetVertexShaderConstantF(UINT startRegister, const float* data, UINT count)
{
    if (HRESULT r = Injected("SetVertexShaderConstantF"); r != D3D_OK)
        return r;
    Record("SetVertexShaderConstantF " + std::to_string(startRegister) + " " + std::to_string(count));
    std::lock_guard<std::mutex> guard(Lock);
    // A register holds 4 floats, so 2 registers from 4 on are 8 floats, all stored under key 4 and
    // none under 5. A later upload with the same start replaces them whole. After a planned
    // failure the old values stay.
    VertexConstants[startRegister].assign(data, data + 4 * count);
    return D3D_OK;
}

HRESULT TRecordingDevice::SetPixelShaderConstantF(UINT startRegister, const float* data, UINT count)
{
    if (HRESULT r = Injected("SetPixelShaderConstantF"); r != D3D_OK)
        return r;
    Record("SetPixelShaderConstantF " + std::to_string(startRegister) + " " + std::to_string(count));
    std::lock_guard<std::mutex> guard(Lock);
    // Stored by start register as for the vertex shader, in a map of its own.
    PixelConstants[startRegister].assign(data, data + 4 * count);
    return D3D_OK;
}

HRESULT TRecordingDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture)
{
    // Null and any texture not made by this device are logged as "none"; otherwise the serial
    // number links the line to the one from CreateTexture.
    auto* t = dynamic_cast<TFakeTexture*>(texture);
    Record("SetTexture " + std::to_string(stage) + " " + (t != nullptr ? "#" + std::to_string(t->Serial) : "none"));
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Buffers

template <class TInterface> ULONG TFakeBuffer<TInterface>::Release()
{
    const ULONG left = --Refs;
    if (left == 0) {
        // Kind gives the same text as the creating call, so "VertexBuffer.Release #3" belongs to
        // "CreateVertexBuffer ... #3".
        Device->Record(Kind + ".Release #" + std::to_string(Serial));
        Device->ObjectGone();
        delete this;
    }
    return left;
}

template <class TInterface> D3DRESOURCETYPE TFakeBuffer<TInterface>::GetType()
{
    // Direct3D's numbers of the two buffer kinds.
    return static_cast<D3DRESOURCETYPE>(Kind == "VertexBuffer" ? 6 : 7);
}

template <class TInterface> HRESULT TFakeBuffer<TInterface>::Lock(UINT offset, UINT size, void** data, DWORD)
{
    if (HRESULT r = Device->Injected(Kind + ".Lock"); r != D3D_OK)
        return r;
    // The offset is checked first, so the unsigned subtraction cannot wrap. In a buffer of 100
    // bytes, offset 80 leaves 20, and a size of 30 is refused.
    if (offset > Bytes.size() || size > Bytes.size() - offset)
        return D3DERR_INVALIDCALL;
    // Size 0 locks from the offset to the end.
    Device->Record(Kind + ".Lock #" + std::to_string(Serial));
    *data = Bytes.data() + offset;
    return D3D_OK;
}

template <class TInterface> HRESULT TFakeBuffer<TInterface>::Unlock()
{
    if (HRESULT r = Device->Injected(Kind + ".Unlock"); r != D3D_OK)
        return r;
    Device->Record(Kind + ".Unlock #" + std::to_string(Serial));
    return D3D_OK;
}

// The template's methods are defined in this source file, so both kinds have to be instantiated
// here for other sources to link against them.
template class TFakeBuffer<IDirect3DVertexBuffer9>;
template class TFakeBuffer<IDirect3DIndexBuffer9>;

HRESULT TRecordingDevice::CreateVertexBuffer(UINT length, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer9** buffer, void*)
{
    *buffer = nullptr;
    if (HRESULT r = Injected("CreateVertexBuffer"); r != D3D_OK)
        return r;
    auto* made = new TFakeVertexBuffer();
    made->Bytes.assign(length, 0);
    made->Device = this;
    made->Kind = "VertexBuffer";
    {
        std::lock_guard<std::mutex> guard(Lock);
        // Textures and both kinds of buffer draw from one series, so a number names one object on
        // this device.
        made->Serial = NextSerial++;
    }
    Record("CreateVertexBuffer " + std::to_string(length) + " #" + std::to_string(made->Serial));
    ObjectMade();
    *buffer = made;
    return D3D_OK;
}

HRESULT TRecordingDevice::CreateIndexBuffer(UINT length, DWORD, D3DFORMAT, D3DPOOL, IDirect3DIndexBuffer9** buffer,
                                            void*)
{
    *buffer = nullptr;
    if (HRESULT r = Injected("CreateIndexBuffer"); r != D3D_OK)
        return r;
    auto* made = new TFakeIndexBuffer();
    // Starts zeroed; the index format is not stored, so the bytes alone do not tell 16-bit from
    // 32-bit indices.
    made->Bytes.assign(length, 0);
    made->Device = this;
    made->Kind = "IndexBuffer";
    {
        std::lock_guard<std::mutex> guard(Lock);
        made->Serial = NextSerial++;
    }
    Record("CreateIndexBuffer " + std::to_string(length) + " #" + std::to_string(made->Serial));
    ObjectMade();
    *buffer = made;
    return D3D_OK;
}

HRESULT TRecordingDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer9*, UINT, UINT)
{
    Record("SetStreamSource " + std::to_string(stream));
    return D3D_OK;
}

HRESULT TRecordingDevice::SetIndices(IDirect3DIndexBuffer9*)
{
    Record("SetIndices");
    return D3D_OK;
}

HRESULT TRecordingDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t, UINT, UINT, UINT, UINT count)
{
    // Logs the primitive type and the number of primitives: 12 triangles of a list read
    // "DrawIndexedPrimitive 4 12".
    Record("DrawIndexedPrimitive " + std::to_string(type) + " " + std::to_string(count));
    return D3D_OK;
}

HRESULT TRecordingDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT, UINT, UINT count, const void*, D3DFORMAT,
                                                 const void*, UINT)
{
    // The vertex and index data are not kept. A search for "DrawIndexedPrimitive" finds these
    // lines too, unless the prefix ends with a space.
    Record("DrawIndexedPrimitiveUP " + std::to_string(type) + " " + std::to_string(count));
    return D3D_OK;
}
