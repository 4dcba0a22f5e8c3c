// Textures and surfaces: the format table, CPU copies of texture levels,
// locks, and the GL textures and renderbuffers made on first use.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/d3d9/D3D9_Internal.h"
#include "platform/d3d9/D3D9_TestHook.h"

// ---------------------------------------------------------------------------
// Formats

namespace {

// Backs Direct3D-style textures and surfaces with GL objects made on first use. Locks and level
// writes go to a copy in memory and mark the level dirty; EnsureGL later uploads the dirty levels
// and usually drops their copies, so a later partial write first reads the level back through
// RestoreLevel. Surfaces of a texture level forward locks, reference counts and GL names to their
// texture, while stand-alone surfaces own their storage. Fresh serials tell users of an object
// that its content or its GL identity has changed.
constexpr GLint R = GL_RED, G = GL_GREEN, B = GL_BLUE, A = GL_ALPHA, One = GL_ONE, Zero = GL_ZERO;

// Direct3D fills channels a format lacks with 1 (and X8 alpha reads 1); the
// swizzles give GL's sampling the same answers.
const TD3D9FormatInfo Formats[] = {
    {D3DFMT_A8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false, false, true, {R, G, B, A}},
    {D3DFMT_X8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false, false, true, {R, G, B, One}},
    {D3DFMT_R5G6B5, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, false, false, true, {R, G, B, One}},
    {D3DFMT_A1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, false, false, true, {R, G, B, A}},
    {D3DFMT_A4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, false, false, true, {R, G, B, A}},
    {D3DFMT_A8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false, false, true, {Zero, Zero, Zero, R}},
    {D3DFMT_L8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false, false, true, {R, R, R, One}},
    {D3DFMT_A8L8, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, false, false, true, {R, R, R, G}},
    {D3DFMT_G16R16, GL_RG16, GL_RG, GL_UNSIGNED_SHORT, 4, false, false, true, {R, G, One, One}},
    {D3DFMT_A16B16G16R16, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 8, false, false, true, {R, G, B, A}},
    {D3DFMT_R16F, GL_R16F, GL_RED, GL_HALF_FLOAT, 2, false, false, true, {R, One, One, One}},
    {D3DFMT_G16R16F, GL_RG16F, GL_RG, GL_HALF_FLOAT, 4, false, false, true, {R, G, One, One}},
    {D3DFMT_A16B16G16R16F, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, false, false, true, {R, G, B, A}},
    {D3DFMT_R32F, GL_R32F, GL_RED, GL_FLOAT, 4, false, false, true, {R, One, One, One}},
    {D3DFMT_G32R32F, GL_RG32F, GL_RG, GL_FLOAT, 8, false, false, true, {R, G, One, One}},
    {D3DFMT_A32B32G32R32F, GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, false, false, true, {R, G, B, A}},
    {D3DFMT_D16, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2, false, true, false, {R, G, B, A}},
    {D3DFMT_D24S8, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, false, true, false, {R, G, B, A}},
    {D3DFMT_D24X8, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, false, true, false, {R, G, B, A}},
    {D3DFMT_DXT1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 8, true, false, false, {R, G, B, A}},
    {D3DFMT_DXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 16, true, false, false, {R, G, B, A}},
    {D3DFMT_DXT5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 16, true, false, false, {R, G, B, A}},
};

// Starts at 1, so 0 is never handed out and can stand for "no serial", as in
// TD3D9Surface::LockRect.
std::atomic<uint64_t> NextSerial{1};

// Process-wide figures with a lock of their own, since the device lock covers only the objects of
// one device.
struct {
    std::mutex Lock;
    TD3D9StorageFigures Figures;
} Storage;

} // namespace

// Takes positive bytes when storage is made and the same amount negated when it goes, so each kind
// returns to its old figure. The kind is used as an index unchecked.
void D3D9_CountStorage(int kind, int64_t bytes)
{
    if (bytes == 0)
        return;
    std::lock_guard<std::mutex> guard(Storage.Lock);
    TD3D9StorageFigures& figures = Storage.Figures;
    figures.Now[kind] += bytes;
    int64_t total = 0;
    for (int64_t now : figures.Now)
        total += now;
    // The split by kind is copied at the moment of the highest total, so AtPeak adds up to
    // PeakTotal; it is not the peak of each kind on its own. An equal total keeps the earlier
    // split.
    if (total > figures.PeakTotal) {
        figures.PeakTotal = total;
        std::copy(std::begin(figures.Now), std::end(figures.Now), std::begin(figures.AtPeak));
    }
}

TD3D9StorageFigures D3D9_StorageFigures()
{
    std::lock_guard<std::mutex> guard(Storage.Lock);
    return Storage.Figures;
}

// Adds up the whole mip chain. A 4x4 texture with 4 bytes per texel and 3 levels takes 64 + 16 + 4
// = 84 bytes; as DXT1 each level still fills one 8-byte block, 24 in all, but 84 again when
// decoded.
int64_t D3D9_StorageBytes(const TD3D9FormatInfo& info, bool decoded, UINT width, UINT height, UINT levels)
{
    int64_t bytes = 0;
    for (UINT level = 0; level < levels; level++) {
        // The shorter side reaches 0 before the longer one does: level 2 of an 8x2 texture is 2x1,
        // not 2x0.
        const UINT w = std::max(width >> level, 1u), h = std::max(height >> level, 1u);
        bytes += decoded ? int64_t{4} * w * h : int64_t{D3D9_RowPitch(info, w)} * D3D9_RowCount(info, h);
    }
    return bytes;
}

// The pointer leads into the constant table, so it stays valid for the whole program and needs no
// release. An unknown format gives nullptr.
const TD3D9FormatInfo* D3D9_FindFormat(D3DFORMAT format)
{
    for (const TD3D9FormatInfo& info : Formats)
        if (info.Format == format)
            return &info;
    return nullptr;
}

// Rows are packed without padding. For block formats a row is a row of 4x4 blocks: a DXT1 width of
// 5 needs (5 + 3) / 4 = 2 blocks, 16 bytes.
uint32_t D3D9_RowPitch(const TD3D9FormatInfo& info, uint32_t width)
{
    if (info.Compressed)
        return ((width + 3) / 4) * info.Bytes;
    return width * info.Bytes;
}

// Counts rows as stored, to go with D3D9_RowPitch: a compressed height of 6 gives 2 rows of
// blocks.
uint32_t D3D9_RowCount(const TD3D9FormatInfo& info, uint32_t height)
{
    return info.Compressed ? (height + 3) / 4 : height;
}

// Halves the longer side down to 1: 256x64 passes through 256, 128 and so on to 1, which makes 9
// levels. A size of 0 still gives 1.
uint32_t D3D9_FullMipCount(uint32_t width, uint32_t height)
{
    uint32_t size = std::max(width, height), count = 1;
    while (size > 1) {
        size >>= 1;
        count++;
    }
    return count;
}

uint64_t D3D9_NewSerial()
{
    return NextSerial.fetch_add(1);
}

namespace {

// Where a rectangle starts in a level of `pitch` bytes per row; false when it
// lies outside or cuts through compressed blocks.
bool RectOffset(const TD3D9FormatInfo& info, UINT width, UINT height, const TRect* rect, uint32_t pitch, size_t& offset)
{
    offset = 0;
    if (rect == nullptr)
        return true;
    // Right and bottom are exclusive, so they may equal the level's size. The signs are tested
    // first because a negative value cast to UINT would become a huge one.
    if (rect->Left < 0 || rect->Top < 0 || rect->Left >= rect->Right || rect->Top >= rect->Bottom ||
        static_cast<UINT>(rect->Right) > width || static_cast<UINT>(rect->Bottom) > height)
        return false;
    if (info.Compressed) {
        if ((rect->Left % 4) != 0 || (rect->Top % 4) != 0)
            return false;
        // In units of blocks: with a DXT1 pitch of 16, left 4 and top 4 give 1 * 16 + 1 * 8 = 24.
        offset = static_cast<size_t>(rect->Top / 4) * pitch + static_cast<size_t>(rect->Left / 4) * info.Bytes;
    } else {
        offset = static_cast<size_t>(rect->Top) * pitch + static_cast<size_t>(rect->Left) * info.Bytes;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Surfaces

TD3D9Surface::TD3D9Surface(TD3D9Device* device, TSurfaceKind kind, const TD3D9FormatInfo* info, UINT width, UINT height,
                           D3DPOOL pool, DWORD usage)
    : Serial(D3D9_NewSerial()), Written(D3D9_NewSerial()), Device(device), Kind(kind), Info(info), Width(width), Height(height), Pool(pool),
      Usage(usage)
{
    // A texture's level surfaces are not counted as resources of their own; the texture has
    // already reported itself. The destructor leaves early for the same kind to keep the two in
    // balance.
    if (Kind != TSurfaceKind::TextureLevel)
        Device->ResourceCreated();
}

// System memory is allocated, zeroed, when first asked for. Other kinds allocate nothing here, so
// callers must check the kind before using the pointer.
uint8_t* TD3D9Surface::Bytes()
{
    if (Memory.empty() && Kind == TSurfaceKind::SystemMemory)
        Memory.assign(static_cast<size_t>(D3D9_RowPitch(*Info, Width)) * D3D9_RowCount(*Info, Height), 0);
    return Memory.data();
}

TD3D9Surface::~TD3D9Surface()
{
    if (Kind == TSurfaceKind::TextureLevel)
        return;
    // StorageBytes matches what was counted when the GL object was made; if none was made it adds
    // nothing.
    D3D9_CountStorage(Kind == TSurfaceKind::DepthStencil ? TD3D9StorageFigures::Depths : TD3D9StorageFigures::Targets,
                      -StorageBytes);
    if (GlName != 0)
        Device->DeleteGL(Kind == TSurfaceKind::DepthStencil ? TGLDeleteKind::Renderbuffer : TGLDeleteKind::Texture,
                         GlName);
    Device->ResourceDestroyed();
}

// A level surface has no life of its own: references to it count on the texture, so holding the
// surface keeps the whole texture alive.
ULONG TD3D9Surface::AddRef()
{
    if (Container != nullptr)
        return Container->AddRef();
    return ++Refs;
}

ULONG TD3D9Surface::Release()
{
    if (Container != nullptr)
        return Container->Release();
    // The count is kept in a local because the object may be gone by the return.
    ULONG left = --Refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT TD3D9Surface::GetDesc(D3DSURFACE_DESC* desc)
{
    if (desc == nullptr)
        return D3DERR_INVALIDCALL;
    *desc = {};
    desc->Format = Info->Format;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = Usage;
    desc->Pool = Pool;
    desc->Width = Width;
    desc->Height = Height;
    return D3D_OK;
}

void TD3D9Surface::MarkWritten()
{
    // Texture and surface get the same serial, so a write through the surface is seen by those who
    // only watch the texture.
    Written = D3D9_NewSerial();
    if (Container != nullptr)
        Container->Written = Written;
}

void TD3D9Surface::ReleaseStorage()
{
    if (GlName != 0) {
        Device->DeleteGL(TGLDeleteKind::Renderbuffer, GlName);
        // With the name back at 0, DepthRenderbuffer makes a new renderbuffer when one is next
        // needed; the old content is lost.
        GlName = 0;
        D3D9_CountStorage(TD3D9StorageFigures::Depths, -StorageBytes);
        StorageBytes = 0;
    }
    // A new identity too: every context attaches the fresh renderbuffer
    // instead of trusting the one it attached last.
    Serial = D3D9_NewSerial();
    MarkWritten();
}

bool TD3D9Surface::IsRenderTarget() const
{
    return Kind == TSurfaceKind::RenderTarget ||
           (Kind == TSurfaceKind::TextureLevel && (Usage & D3DUSAGE_RENDERTARGET));
}

// Only level surfaces and system memory can be locked. A level surface goes through the texture,
// which keeps its own lock state per level; a system memory surface allows one lock at a time.
HRESULT TD3D9Surface::LockRect(D3DLOCKED_RECT* locked, const TRect* rect, DWORD flags)
{
    if (HRESULT injected = D3D9Test_Injected("LockRect"))
        return injected;
    if (Kind == TSurfaceKind::TextureLevel)
        return Container->LockRect(Level, locked, rect, flags);
    if (locked == nullptr || Kind != TSurfaceKind::SystemMemory)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> guard(Device->Lock);
    if (Locked)
        return D3DERR_INVALIDCALL;
    uint32_t pitch = D3D9_RowPitch(*Info, Width);
    size_t offset = 0;
    if (!RectOffset(*Info, Width, Height, rect, pitch, offset))
        return D3DERR_INVALIDCALL;
    Locked = true;
    // The caller may now change the bytes, so what was recorded about earlier copies must no
    // longer match; 0 equals no serial ever handed out. A read-only lock leaves the records
    // usable.
    if ((flags & D3DLOCK_READONLY) == 0)
        CopiedSerial = CopiedWritten = RectSerial = RectWritten = 0;
    locked->Pitch = static_cast<int32_t>(pitch);
    locked->pBits = Bytes() + offset;
    return D3D_OK;
}

HRESULT TD3D9Surface::UnlockRect()
{
    if (HRESULT injected = D3D9Test_Injected("UnlockRect"))
        return injected;
    if (Kind == TSurfaceKind::TextureLevel)
        return Container->UnlockRect(Level);
    std::lock_guard<std::recursive_mutex> guard(Device->Lock);
    if (!Locked)
        return D3DERR_INVALIDCALL;
    Locked = false;
    return D3D_OK;
}

// Makes the GL object ahead of the first draw. Without a held context it does nothing, and the
// object is made on first use instead.
void TD3D9Surface::PreLoad()
{
    if (Kind == TSurfaceKind::TextureLevel) {
        Container->PreLoad();
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(Device->Lock);
    if (Device->HeldContext() == nullptr)
        return;
    // Each of the two calls checks the kind itself, so at most one of them creates anything.
    ColorTexture();
    DepthRenderbuffer();
}

// Gives the GL texture behind a colour surface, or 0 for depth and system memory surfaces. May
// create or upload, so a GL context must be current.
GLuint TD3D9Surface::ColorTexture()
{
    if (Kind == TSurfaceKind::TextureLevel) {
        bool uploaded = false;
        return Container->EnsureGL(uploaded);
    }
    if (Kind == TSurfaceKind::RenderTarget && GlName == 0) {
        glCreateTextures(GL_TEXTURE_2D, 1, &GlName);
        glTextureStorage2D(GlName, 1, Info->Internal, Width, Height);
        glTextureParameteriv(GlName, GL_TEXTURE_SWIZZLE_RGBA, Info->Swizzle);
        // Remembered so that the release subtracts exactly what is added here.
        StorageBytes = D3D9_StorageBytes(*Info, false, Width, Height, 1);
        D3D9_CountStorage(TD3D9StorageFigures::Targets, StorageBytes);
    }
    return Kind == TSurfaceKind::RenderTarget ? GlName : 0;
}

// The depth counterpart of ColorTexture: 0 for every other kind, otherwise a renderbuffer created
// on the first call and reused after that.
GLuint TD3D9Surface::DepthRenderbuffer()
{
    if (Kind != TSurfaceKind::DepthStencil)
        return 0;
    if (GlName == 0) {
        glCreateRenderbuffers(1, &GlName);
        glNamedRenderbufferStorage(GlName, Info->Internal, Width, Height);
        StorageBytes = D3D9_StorageBytes(*Info, false, Width, Height, 1);
        D3D9_CountStorage(TD3D9StorageFigures::Depths, StorageBytes);
    }
    return GlName;
}

// ---------------------------------------------------------------------------
// Textures

TD3D9Texture::TD3D9Texture(TD3D9Device* device, const TD3D9FormatInfo* info, UINT width, UINT height, UINT levels,
                           UINT storageLevels, DWORD usage, D3DPOOL pool)
    : Serial(D3D9_NewSerial()), Written(D3D9_NewSerial()), Device(device), Info(info), Width(width), Height(height), Levels(levels),
      StorageLevels(storageLevels), Usage(usage), Pool(pool), Decoded(info->Compressed && device->Adapter.DecodeBlocks)
{
    // These arrays cover the levels a caller can reach. StorageLevels, the number allocated in GL,
    // is kept apart because EnsureGL also sizes storage for generated mips with it.
    LevelData.resize(Levels);
    LevelDirty.assign(Levels, 0);
    LevelInGLOnly.assign(Levels, 0);
    LevelKeepsCopy.assign(Levels, 0);
    LevelLocked.assign(Levels, 0);
    Surfaces.assign(Levels, nullptr);
    Device->ResourceCreated();
}

TD3D9Texture::~TD3D9Texture()
{
    // Container must be cleared before the Release: while it is set, the surface would pass the
    // call back to this texture, whose count has already reached 0.
    for (TD3D9Surface* surface : Surfaces) {
        if (surface != nullptr) {
            surface->Container = nullptr; // its own count now drops it
            surface->Release();
        }
    }
    D3D9_CountStorage(StorageKind(), -StorageBytes);
    if (Gl != 0)
        Device->DeleteGL(TGLDeleteKind::Texture, Gl);
    Device->ResourceDestroyed();
}

// Used both for adding and for subtracting storage, so the two always meet in the same figure.
int TD3D9Texture::StorageKind() const
{
    return (Usage & D3DUSAGE_RENDERTARGET) ? TD3D9StorageFigures::Targets : TD3D9StorageFigures::Textures;
}

ULONG TD3D9Texture::AddRef()
{
    return ++Refs;
}

ULONG TD3D9Texture::Release()
{
    ULONG left = --Refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT TD3D9Texture::SetAutoGenFilterType(DWORD filter)
{
    if (HRESULT injected = D3D9Test_Injected("SetAutoGenFilterType"))
        return injected;
    if (filter > D3DTEXF_ANISOTROPIC)
        return D3DERR_INVALIDCALL;
    return D3D_OK; // GL's mipmap generation has one filter
}

HRESULT TD3D9Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    if (desc == nullptr || level >= Levels)
        return D3DERR_INVALIDCALL;
    *desc = {};
    desc->Format = Info->Format;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = Usage;
    desc->Pool = Pool;
    desc->Width = LevelWidth(level);
    desc->Height = LevelHeight(level);
    return D3D_OK;
}

// Each level's surface is made once and cached, so repeated calls return the same pointer.
HRESULT TD3D9Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface)
{
    if (HRESULT injected = D3D9Test_Injected("GetSurfaceLevel"))
        return injected;
    if (surface == nullptr || level >= Levels)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> guard(Device->Lock);
    if (Surfaces[level] == nullptr) {
        auto* made = new TD3D9Surface(Device, TSurfaceKind::TextureLevel, Info, LevelWidth(level), LevelHeight(level),
                                      Pool, Usage);
        made->Container = this;
        made->Level = level;
        Surfaces[level] = made;
    }
    // The caller's reference is taken on the texture because the surface's Release will drop it
    // there.
    AddRef();
    *surface = Surfaces[level];
    return D3D_OK;
}

// Hands out a pointer into the level's copy in memory; GL sees the change only when EnsureGL runs
// after the unlock. The pitch is that of the full level even for a partial rectangle, so the
// caller steps by pitch from row to row.
HRESULT TD3D9Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const TRect* rect, DWORD flags)
{
    if (HRESULT injected = D3D9Test_Injected("LockRect"))
        return injected;
    // Render targets live only in GL; Direct3D does not lock them either.
    if (locked == nullptr || level >= Levels || (Usage & D3DUSAGE_RENDERTARGET))
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> guard(Device->Lock);
    if (LevelLocked[level])
        return D3DERR_INVALIDCALL;
    uint32_t pitch = D3D9_RowPitch(*Info, LevelWidth(level));
    size_t offset = 0;
    if (!RectOffset(*Info, LevelWidth(level), LevelHeight(level), rect, pitch, offset))
        return D3DERR_INVALIDCALL;
    TD3D9LevelBytes& data = LevelData[level];
    const size_t bytes = static_cast<size_t>(pitch) * D3D9_RowCount(*Info, LevelHeight(level));
    // A discarding lock of the whole level promises to write all of it: the
    // new copy is not zeroed first (nor read back from GL). Any other first
    // lock sees zeros, so no byte the caller leaves alone reaches GL unset,
    // and a lock of a level that only GL holds sees its content.
    const bool wholeDiscard = rect == nullptr && (flags & D3DLOCK_DISCARD) != 0;
    // The level had been uploaded and is now wanted again, so EnsureGL will let it keep its copy
    // from here on. This must come before the branches below, which clear LevelInGLOnly.
    if (data.empty() && LevelInGLOnly[level])
        LevelKeepsCopy[level] = 1;
    if (data.empty() && wholeDiscard) {
        data.resize(bytes);
        LevelInGLOnly[level] = 0;
    } else if (data.empty() && LevelInGLOnly[level]) {
        // Without a held context the content cannot be fetched. The lock then fails rather than
        // showing zeros that the next upload would write over the real texels.
        if (!RestoreLevel(level))
            return D3DERR_INVALIDCALL;
    } else if (data.empty()) {
        data.assign(bytes, 0);
    }
    LevelLocked[level] = 1;
    locked->Pitch = static_cast<int32_t>(pitch);
    locked->pBits = data.data() + offset;
    return D3D_OK;
}

HRESULT TD3D9Texture::UnlockRect(UINT level)
{
    if (HRESULT injected = D3D9Test_Injected("UnlockRect"))
        return injected;
    if (level >= Levels)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> guard(Device->Lock);
    if (!LevelLocked[level])
        return D3DERR_INVALIDCALL;
    LevelLocked[level] = 0;
    // The lock's flags are not remembered, so every unlock schedules an upload of the whole level.
    LevelDirty[level] = 1;
    AnyLevelDirty = true;
    Written = D3D9_NewSerial();
    // Lower levels are generated from level 0, so only a change there makes them stale.
    if (level == 0 && (Usage & D3DUSAGE_AUTOGENMIPMAP))
        NeedMips = true;
    return D3D_OK;
}

// Copies a block of texels into the level's copy and marks it for upload. It takes no lock and
// checks no bounds: the caller must pass a rectangle inside the level, with x and y on multiples
// of 4 for compressed formats, and a source pitch that covers a row.
bool TD3D9Texture::WriteLevel(UINT level, UINT x, UINT y, UINT width, UINT height, const uint8_t* source,
                              uint32_t pitch)
{
    uint32_t levelPitch = D3D9_RowPitch(*Info, LevelWidth(level));
    TD3D9LevelBytes& data = LevelData[level];
    const bool whole = x == 0 && y == 0 && width == LevelWidth(level) && height == LevelHeight(level);
    if (data.empty() && LevelInGLOnly[level])
        LevelKeepsCopy[level] = 1;
    // A partial write needs the rest of the level first. A whole one replaces every byte, so it
    // saves the read-back from GL.
    if (data.empty() && LevelInGLOnly[level] && !whole) {
        if (!RestoreLevel(level))
            return false;
    } else if (data.empty()) {
        data.assign(static_cast<size_t>(levelPitch) * D3D9_RowCount(*Info, LevelHeight(level)), 0);
        LevelInGLOnly[level] = 0;
    }
    uint32_t rowBytes = D3D9_RowPitch(*Info, width);
    uint32_t rows = D3D9_RowCount(*Info, height);
    // Block formats are addressed in blocks: y 8 is stored row 2, and x 8 in DXT5 starts at byte 2
    // * 16 = 32.
    uint32_t firstRow = Info->Compressed ? y / 4 : y;
    uint32_t firstByte = Info->Compressed ? (x / 4) * Info->Bytes : x * Info->Bytes;
    // Goes row by row because the source and the level may have different pitches.
    for (uint32_t row = 0; row < rows; row++)
        std::memcpy(data.data() + static_cast<size_t>(firstRow + row) * levelPitch + firstByte,
                    source + static_cast<size_t>(row) * pitch, rowBytes);
    LevelDirty[level] = 1;
    AnyLevelDirty = true;
    Written = D3D9_NewSerial();
    if (level == 0 && (Usage & D3DUSAGE_AUTOGENMIPMAP))
        NeedMips = true;
    return true;
}

// Reads a level back from GL into its copy. When it fails the copy is still empty and
// LevelInGLOnly still set, so a later try can succeed. Decoded textures never get here: EnsureGL
// keeps their copies, as GL holds RGBA8 texels for them and not the blocks.
bool TD3D9Texture::RestoreLevel(UINT level)
{
    if (Gl == 0 || Device->HeldContext() == nullptr)
        return false;
    TD3D9LevelBytes& data = LevelData[level];
    const size_t bytes =
        static_cast<size_t>(D3D9_RowPitch(*Info, LevelWidth(level))) * D3D9_RowCount(*Info, LevelHeight(level));
    data.resize(bytes);
    // Rows are packed as the copy lays them out (the contexts pack with
    // alignment 1); the swizzle only changes what sampling sees.
    if (Info->Compressed)
        glGetCompressedTextureImage(Gl, static_cast<GLint>(level), static_cast<GLsizei>(bytes), data.data());
    else
        glGetTextureImage(Gl, static_cast<GLint>(level), Info->Upload, Info->Type, static_cast<GLsizei>(bytes),
                          data.data());
    // The level is not marked dirty, since copy and GL now agree; the caller does that once the
    // bytes change.
    LevelInGLOnly[level] = 0;
    return true;
}

void TD3D9Texture::ReleaseStorage()
{
    if (Gl != 0) {
        Device->DeleteGL(TGLDeleteKind::Texture, Gl);
        Gl = 0;
        D3D9_CountStorage(StorageKind(), -StorageBytes);
        StorageBytes = 0;
    }
    Serial = D3D9_NewSerial();
    Written = D3D9_NewSerial();
    // Level surfaces carry serials of their own, so they need new ones too, or users that know
    // only the surface would take the old texture for the present one.
    for (TD3D9Surface* surface : Surfaces)
        if (surface != nullptr) {
            surface->Serial = D3D9_NewSerial();
            surface->Written = Written;
        }
}

// Frees the GL storage of depth surfaces and render target textures only; it comes back empty on
// the next use. Other textures are refused because GL may hold the only copy of their levels.
HRESULT D3D9_ReleaseStorage(IDirect3DResource9* resource)
{
    // Null maps to 0, which matches neither case and ends in D3DERR_INVALIDCALL.
    switch (resource != nullptr ? resource->GetType() : 0) {
    case D3DRTYPE_SURFACE:
        if (auto* surface = dynamic_cast<TD3D9Surface*>(resource)) {
            if (surface->Kind != TSurfaceKind::DepthStencil)
                return D3DERR_INVALIDCALL;
            std::lock_guard<std::recursive_mutex> guard(surface->Device->Lock);
            surface->ReleaseStorage();
            return D3D_OK;
        }
        break;
    case D3DRTYPE_TEXTURE:
        if (auto* texture = dynamic_cast<TD3D9Texture*>(resource)) {
            if ((texture->Usage & D3DUSAGE_RENDERTARGET) == 0)
                return D3DERR_INVALIDCALL;
            std::lock_guard<std::recursive_mutex> guard(texture->Device->Lock);
            texture->ReleaseStorage();
            return D3D_OK;
        }
        break;
    default:
        break;
    }
    return D3DERR_INVALIDCALL;
}

void TD3D9Texture::PreLoad()
{
    std::lock_guard<std::recursive_mutex> guard(Device->Lock);
    if (Device->HeldContext() == nullptr)
        return;
    bool uploaded = false;
    EnsureGL(uploaded);
    // As after a draw that uploads: other contexts (and a read-back of a
    // level whose copy was dropped, made from another thread) see the new
    // content only after a flush.
    if (uploaded)
        glFlush();
}

// Decodes the blocks to RGBA8 in bands and uploads each in turn, so a large level never needs a
// buffer for all its texels.
void TD3D9Texture::UploadDecodedLevel(UINT level)
{
    const TD3D9LevelBytes& blocks = LevelData[level];
    const uint32_t width = LevelWidth(level), height = LevelHeight(level);
    const uint32_t blockBytes = Info->Format == D3DFMT_DXT1 ? 8 : 16;
    const size_t bandRowBytes = static_cast<size_t>(width + 3) / 4 * blockBytes; // one row of blocks
    // Whole rows of blocks (four texel rows each) that fit the band's bytes,
    // at least one.
    const size_t texelRowBytes = static_cast<size_t>(width) * 4;
    // Example: at width 256 four rows take 4096 bytes, so 65536 band bytes give 16 rows of blocks,
    // or 64 texel rows. The limit is the height rounded up to whole blocks, so height 6 needs at
    // most 8 rows.
    const uint32_t bandRows = static_cast<uint32_t>(std::min<size_t>(
        std::max<size_t>(Device->Adapter.DecodeBandBytes / (texelRowBytes * 4), 1) * 4, (height + 3) / 4 * 4));
    // The decoder writes every texel of a band, so the buffer starts unset.
    thread_local TD3D9LevelBytes band;
    // The buffer belongs to the thread and only grows, so later levels reuse it without a new
    // allocation.
    if (band.size() < texelRowBytes * bandRows)
        band.resize(texelRowBytes * bandRows);
    for (uint32_t top = 0; top < height; top += bandRows) {
        // The last band may be shorter and need not be a multiple of 4: with height 6 a single
        // band covers 6 rows.
        const uint32_t rows = std::min(bandRows, height - top);
        const size_t first = static_cast<size_t>(top / 4) * bandRowBytes;
        // Testing first against the size keeps the subtraction from wrapping around when the data
        // is too short. On a failure the remaining bands are not uploaded.
        if (first > blocks.size() ||
            !D3D9_DecodeBlocks(Info->Format, blocks.data() + first, blocks.size() - first, width, rows, band.data()))
            return;
        glTextureSubImage2D(Gl, static_cast<GLint>(level), 0, static_cast<GLint>(top), static_cast<GLsizei>(width),
                            static_cast<GLsizei>(rows), GL_RGBA, GL_UNSIGNED_BYTE, band.data());
    }
}

// Brings the GL texture up to date and returns its name; a context must be current. The uploaded
// flag is only ever set to true, so the caller has to start it at false.
GLuint TD3D9Texture::EnsureGL(bool& uploaded)
{
    // The usual case for a draw: nothing has changed since the last upload.
    if (Gl != 0 && !AnyLevelDirty && !NeedMips)
        return Gl;
    if (Gl == 0) {
        glCreateTextures(GL_TEXTURE_2D, 1, &Gl);
        glTextureStorage2D(Gl, static_cast<GLsizei>(StorageLevels), Decoded ? GL_RGBA8 : Info->Internal, Width,
                           Height);
        glTextureParameteriv(Gl, GL_TEXTURE_SWIZZLE_RGBA, Info->Swizzle);
        // The highest index is one less than the number of levels, so 3 levels give 2. Sampling
        // then stays within the storage allocated.
        glTextureParameteri(Gl, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(StorageLevels - 1));
        StorageBytes = D3D9_StorageBytes(*Info, Decoded, Width, Height, StorageLevels);
        D3D9_CountStorage(StorageKind(), StorageBytes);
    }
    AnyLevelDirty = false;
    for (UINT level = 0; level < Levels; level++) {
        if (!LevelDirty[level] || LevelData[level].empty())
            continue;
        LevelDirty[level] = 0;
        uploaded = true;
        GLsizei w = static_cast<GLsizei>(LevelWidth(level)), h = static_cast<GLsizei>(LevelHeight(level));
        if (Decoded) {
            // The copy stays in memory, since the blocks cannot be recovered from the decoded
            // texels in GL.
            UploadDecodedLevel(level);
            continue;
        }
        if (Info->Compressed)
            glCompressedTextureSubImage2D(Gl, static_cast<GLint>(level), 0, 0, w, h, Info->Internal,
                                          static_cast<GLsizei>(LevelData[level].size()), LevelData[level].data());
        else
            glTextureSubImage2D(Gl, static_cast<GLint>(level), 0, 0, w, h, Info->Upload, Info->Type,
                                LevelData[level].data());
        // GL holds the level now; the copy's memory goes back to the heap,
        // where the next texture's copy or the driver's storage reuses it
        // instead of faulting in fresh pages. A lock that needs the content
        // reads it back from GL. A level that was written again after that
        // changes as the program runs (a texture drawn into every frame):
        // it keeps its copy, or each change would make a fresh one, and a
        // partial lock would read the level back from GL.
        if (LevelKeepsCopy[level])
            continue;
        // Swapping with an empty temporary gives the memory back, where clear() would keep the
        // capacity.
        TD3D9LevelBytes().swap(LevelData[level]);
        LevelInGLOnly[level] = 1;
    }
    if (NeedMips) {
        // Comes after the uploads so that the smaller levels are made from the new level 0.
        // Compressed and single-level textures skip the generation.
        NeedMips = false;
        uploaded = true;
        if (!Info->Compressed && StorageLevels > 1)
            glGenerateTextureMipmap(Gl);
    }
    return Gl;
}
