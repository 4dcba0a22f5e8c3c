// Resources of the Direct3D-9-like layer: texture formats and locks,
// compressed and mipmapped textures, surface copies, the front buffer,
// injected failures and device loss.
#include <thread>

#include "platform/d3d9/D3D9_Internal.h"
#include "tests/platform/D3D9_TestDevice.h"

TEST_F(D3D9Test, TextureCreationRefusesWhatGlCannotHold)
{
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(Device->CreateTexture(16, 16, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, &texture, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(Device->CreateTexture(0, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(
        Device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
        D3DERR_INVALIDCALL);
    EXPECT_EQ(Device->CreateTexture(16, 16, 1, 0, D3DFMT_D24S8, D3DPOOL_DEFAULT, &texture, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(texture, nullptr);

    ASSERT_EQ(Device->CreateTexture(100, 60, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), 7u); // 100x60 .. 1x1
    D3DSURFACE_DESC desc;
    ASSERT_EQ(texture->GetLevelDesc(6, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 1u);
    EXPECT_EQ(desc.Height, 1u);
    ASSERT_EQ(texture->GetLevelDesc(2, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 25u);
    EXPECT_EQ(desc.Height, 15u);
    texture->Release();

    ASSERT_EQ(
        Device->CreateTexture(64, 64, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
        D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), 1u);
    EXPECT_EQ(texture->SetAutoGenFilterType(D3DTEXF_ANISOTROPIC), D3D_OK);
    texture->Release();
}

TEST_F(D3D9Test, LocksAreBoundedAndRenderTargetsAreNotLockable)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(Device->CreateTexture(8, 8, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    TRect outside = {4, 4, 9, 8};
    EXPECT_EQ(texture->LockRect(0, &locked, &outside, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->LockRect(1, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    TRect inside = {2, 3, 8, 8};
    ASSERT_EQ(texture->LockRect(0, &locked, &inside, 0), D3D_OK);
    EXPECT_EQ(locked.Pitch, 16);
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL); // already locked
    EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
    EXPECT_EQ(texture->UnlockRect(0), D3DERR_INVALIDCALL);
    texture->Release();

    ASSERT_EQ(
        Device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr),
        D3D_OK);
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    texture->Release();

    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(Device->CreateVertexBuffer(112, 0, 0, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
    void* data = nullptr;
    EXPECT_EQ(vb->Lock(100, 20, &data, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    EXPECT_EQ(vb->Unlock(), D3D_OK);
    vb->Release();
}

// A first lock hands out a zeroed copy of the level unless it discards the
// whole level, whose caller writes every byte; a rectangle that discards
// still leaves the rest of the level to be read (and sent to GL). Under the
// address checker the heap hands out filled bytes, so an unset copy shows.
TEST_F(D3D9Test, AFirstLockZeroesWhatItsCallerDoesNotWrite)
{
    TRect corner = {2, 3, 5, 6};
    struct TCase {
        const char* Name;
        const TRect* Rect;
        DWORD Flags;
    };
    const TCase cases[] = {
        {"a plain lock of the whole level", nullptr, 0},
        {"a plain lock of a rectangle", &corner, 0},
        {"a discarding lock of a rectangle", &corner, D3DLOCK_DISCARD},
        {"a discarding lock of the whole level, written whole", nullptr, D3DLOCK_DISCARD},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(Device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(0, &locked, c.Rect, c.Flags), D3D_OK);
        ASSERT_EQ(locked.Pitch, 32);
        // Texel (x, y) of the lock's rectangle gets 0x11 * (y + 1).
        const int rows = c.Rect != nullptr ? c.Rect->Bottom - c.Rect->Top : 8;
        const int columns = c.Rect != nullptr ? c.Rect->Right - c.Rect->Left : 8;
        for (int y = 0; y < rows; y++)
            std::memset(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, 0x11 * (y + 1), columns * 4);
        ASSERT_EQ(texture->UnlockRect(0), D3D_OK);

        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        const TRect written = c.Rect != nullptr ? *c.Rect : TRect{0, 0, 8, 8};
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 32; x++) {
                const bool inside = y >= written.Top && y < written.Bottom && x / 4 >= written.Left &&
                                    x / 4 < written.Right;
                const int expected = inside ? 0x11 * (y - written.Top + 1) : 0;
                ASSERT_EQ(static_cast<const uint8_t*>(locked.pBits)[y * locked.Pitch + x], expected)
                    << "byte " << x << " of row " << y;
            }
        texture->UnlockRect(0);
        texture->Release();
    }
}

// Once GL has a level, the layer drops its own copy of it. Whatever then
// keeps part of the level (a read-only lock, a lock or an update of a
// rectangle) must find the content GL holds, for every kind of row: odd
// widths of one- and two-byte texels (rows not a multiple of four bytes),
// compressed blocks held as blocks, and blocks decoded into GL (whose copy
// stays, the blocks not being readable from GL). The last lock of each row
// reads the level back from GL again after the change was uploaded.
TEST_F(D3D9Test, ALevelOnlyGLHoldsKeepsItsContentForLocksAndUpdates)
{
    struct TCase {
        const char* Name;
        D3DFORMAT Format;
        UINT W, H;
        bool Decoded;
        uint32_t Bytes; // per texel, or per block when compressed
    };
    const TCase cases[] = {
        {"A8R8G8B8 7x5", D3DFMT_A8R8G8B8, 7, 5, false, 4},
        {"R5G6B5 3x3", D3DFMT_R5G6B5, 3, 3, false, 2},
        {"L8 5x3", D3DFMT_L8, 5, 3, false, 1},
        {"DXT1 8x8 held as blocks", D3DFMT_DXT1, 8, 8, false, 8},
        {"DXT5 8x8 decoded", D3DFMT_DXT5, 8, 8, true, 16},
    };
    enum TChange { ReadOnly, LockedRect, UpdatedRect };
    auto& adapter = static_cast<TD3D9Device*>(Device)->Adapter;
    const bool decodes = adapter.DecodeBlocks;
    for (const TCase& c : cases)
        for (const TChange change : {ReadOnly, LockedRect, UpdatedRect}) {
            SCOPED_TRACE(std::string(c.Name) + ", change " + std::to_string(change));
            adapter.DecodeBlocks = c.Decoded;
            const bool blocks = c.Format == D3DFMT_DXT1 || c.Format == D3DFMT_DXT5;
            const UINT columns = blocks ? c.W / 4 : c.W, rows = blocks ? c.H / 4 : c.H;
            const UINT pitch = columns * c.Bytes;
            std::vector<uint8_t> expected(static_cast<size_t>(pitch) * rows);
            for (size_t i = 0; i < expected.size(); i++)
                expected[i] = static_cast<uint8_t>(i * 37 + 11);
            IDirect3DTexture9* texture = nullptr;
            ASSERT_EQ(Device->CreateTexture(c.W, c.H, 1, 0, c.Format, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
            D3DLOCKED_RECT locked;
            ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD), D3D_OK);
            ASSERT_EQ(static_cast<UINT>(locked.Pitch), pitch);
            std::memcpy(locked.pBits, expected.data(), expected.size());
            ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
            texture->PreLoad(); // GL takes the level

            // The change: one texel (one block) of the second row and column
            // set to 0xEE bytes.
            const TRect one = blocks ? TRect{4, 4, 8, 8} : TRect{1, 1, 2, 2};
            if (change != ReadOnly)
                std::memset(expected.data() + pitch + c.Bytes, 0xEE, c.Bytes);
            if (change == ReadOnly) {
                ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
                for (UINT row = 0; row < rows; row++)
                    ASSERT_EQ(std::memcmp(static_cast<uint8_t*>(locked.pBits) + row * locked.Pitch,
                                          expected.data() + row * pitch, pitch),
                              0)
                        << "row " << row;
                texture->UnlockRect(0);
            } else if (change == LockedRect) {
                ASSERT_EQ(texture->LockRect(0, &locked, &one, 0), D3D_OK);
                std::memset(locked.pBits, 0xEE, c.Bytes);
                ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
            } else {
                IDirect3DSurface9* system = nullptr;
                ASSERT_EQ(Device->CreateOffscreenPlainSurface(c.W, c.H, c.Format, D3DPOOL_SYSTEMMEM, &system, nullptr),
                          D3D_OK);
                ASSERT_EQ(system->LockRect(&locked, &one, 0), D3D_OK);
                std::memset(locked.pBits, 0xEE, c.Bytes);
                system->UnlockRect();
                IDirect3DSurface9* level = nullptr;
                ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
                const TPoint at = {one.Left, one.Top};
                ASSERT_EQ(Device->UpdateSurface(system, &one, level, &at), D3D_OK);
                level->Release();
                system->Release();
            }
            texture->PreLoad();
            ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
            for (UINT row = 0; row < rows; row++)
                EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(locked.pBits) + row * locked.Pitch,
                                      expected.data() + row * pitch, pitch),
                          0)
                    << "row " << row << " after the change";
            texture->UnlockRect(0);
            texture->Release();
        }
    adapter.DecodeBlocks = decodes;
}

// A thread without a context of the device can't read a level back from
// GL: a lock that would keep the level's content fails instead of showing
// zeros (which its unlock would then upload); one that replaces the whole
// level needs nothing from GL.
TEST_F(D3D9Test, ALockThatCannotReadTheLevelBackFails)
{
    const uint32_t texels[4] = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0};
    IDirect3DTexture9* texture = MakeTexture(2, 2, D3DFMT_A8R8G8B8, texels, 4);
    texture->PreLoad();
    HRESULT keeping = D3D_OK, replacing = D3DERR_INVALIDCALL;
    std::thread([&] {
        D3DLOCKED_RECT locked;
        keeping = texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY);
        if (keeping == D3D_OK)
            texture->UnlockRect(0);
        replacing = texture->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD);
        if (replacing == D3D_OK) {
            std::memcpy(locked.pBits, texels, sizeof texels);
            texture->UnlockRect(0);
        }
    }).join();
    EXPECT_EQ(keeping, D3DERR_INVALIDCALL);
    EXPECT_EQ(replacing, D3D_OK);
    IDirect3DPixelShader9* ps = PixelShader(TexturePS);
    Device->SetPixelShader(ps);
    Device->SetTexture(0, texture);
    ASSERT_EQ(DrawRect(0, 0, 2, 2, 0xFFFFFFFF), D3D_OK);
    const std::vector<uint32_t> target = ReadTarget();
    EXPECT_EQ(Rgb(target[0]), 0x102030u);
    EXPECT_EQ(Rgb(target[Width + 1]), 0xA0B0C0u);
    Device->SetTexture(0, nullptr);
    texture->Release();
    ps->Release();
}

TEST_F(D3D9Test, ALevelWrittenAgainAfterItsUploadKeepsItsCopy)
{
    // A texture changed as the program runs (written again after GL took
    // it) keeps its copy: later locks, even from a thread with no context,
    // see the last content without reading GL back, and each new content
    // still reaches GL.
    const uint32_t first[4] = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0};
    IDirect3DTexture9* texture = MakeTexture(2, 2, D3DFMT_A8R8G8B8, first, 4);
    texture->PreLoad(); // GL takes the level; its copy goes
    IDirect3DPixelShader9* ps = PixelShader(TexturePS);
    Device->SetPixelShader(ps);
    for (const uint32_t change : {0xFF0A0B0Cu, 0xFF0D0E0Fu}) {
        SCOPED_TRACE(change);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD), D3D_OK);
        uint32_t texels[4] = {change, first[1], first[2], first[3]};
        std::memcpy(locked.pBits, texels, sizeof texels);
        ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
        texture->PreLoad();
        HRESULT reading = D3DERR_INVALIDCALL;
        uint32_t seen = 0;
        std::thread([&] {
            D3DLOCKED_RECT other;
            reading = texture->LockRect(0, &other, nullptr, D3DLOCK_READONLY);
            if (reading == D3D_OK) {
                std::memcpy(&seen, other.pBits, sizeof seen);
                texture->UnlockRect(0);
            }
        }).join();
        EXPECT_EQ(reading, D3D_OK);
        EXPECT_EQ(seen, change);
        Device->SetTexture(0, texture);
        ASSERT_EQ(DrawRect(0, 0, 2, 2, 0xFFFFFFFF), D3D_OK);
        const std::vector<uint32_t> target = ReadTarget();
        EXPECT_EQ(Rgb(target[0]), change & 0xFFFFFFu);
        EXPECT_EQ(Rgb(target[Width + 1]), 0xA0B0C0u);
    }
    Device->SetTexture(0, nullptr);
    texture->Release();
    ps->Release();
}

TEST_F(D3D9Test, FormatsSampleAsDirect3DReadsThem)
{
    // Each texture is one texel; the quad shows what the shader sampled.
    struct TCase {
        const char* Name;
        D3DFORMAT Format;
        std::vector<uint8_t> Texel;
        uint32_t Expected; // 0xRRGGBB
    };
    const TCase cases[] = {
        {"A8R8G8B8", D3DFMT_A8R8G8B8, {0x30, 0x20, 0x10, 0xFF}, 0x102030},
        {"X8R8G8B8 ignores alpha", D3DFMT_X8R8G8B8, {0x30, 0x20, 0x10, 0x00}, 0x102030},
        {"R5G6B5", D3DFMT_R5G6B5, {0x1F, 0xF8}, 0xFF00FF},
        {"L8 grey", D3DFMT_L8, {0x80}, 0x808080},
        {"A16B16G16R16", D3DFMT_A16B16G16R16, {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF}, 0xFF0080},
    };
    IDirect3DPixelShader9* ps = PixelShader(TexturePS);
    Device->SetPixelShader(ps);
    for (const TCase& c : cases) {
        IDirect3DTexture9* texture = MakeTexture(1, 1, c.Format, c.Texel.data(), static_cast<UINT>(c.Texel.size()));
        Device->SetTexture(0, texture);
        Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        ASSERT_EQ(DrawRect(0, 0, 8, 8, 0xFFFFFFFF), D3D_OK);
        uint32_t got = Rgb(ReadTarget()[Width + 1]);
        EXPECT_EQ(got, c.Expected) << c.Name << std::hex << " got " << got;
        Device->SetTexture(0, nullptr);
        texture->Release();
    }
    ps->Release();
}

TEST_F(D3D9Test, CompressedAndAutomaticallyMipmappedTexturesSample)
{
    IDirect3DPixelShader9* ps = PixelShader(TexturePS);
    Device->SetPixelShader(ps);
    // One DXT1 block, both end colours pure green in 5:6:5, every index 0.
    const uint8_t block[8] = {0xE0, 0x07, 0xE0, 0x07, 0, 0, 0, 0};
    IDirect3DTexture9* dxt = nullptr;
    ASSERT_EQ(Device->CreateTexture(4, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &dxt, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(dxt->LockRect(0, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(locked.Pitch, 8);
    std::memcpy(locked.pBits, block, 8);
    dxt->UnlockRect(0);
    Device->SetTexture(0, dxt);
    ASSERT_EQ(DrawRect(0, 0, 8, 8, 0xFFFFFFFF), D3D_OK);
    EXPECT_EQ(Rgb(ReadTarget()[Width + 1]), 0x00FF00u);
    dxt->Release();

    // A 64x64 checkerboard with automatic mipmaps, drawn 1x1 with a mip
    // filter: the smallest level is the average grey.
    IDirect3DTexture9* mipped = nullptr;
    ASSERT_EQ(
        Device->CreateTexture(64, 64, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &mipped, nullptr),
        D3D_OK);
    ASSERT_EQ(mipped->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] =
                ((x + y) & 1) != 0 ? 0xFFFFFFFF : 0xFF000000;
    mipped->UnlockRect(0);
    Device->SetTexture(0, mipped);
    Device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    Device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(DrawRect(0, 0, 1, 1, 0xFFFFFFFF), D3D_OK);
    uint32_t grey = ReadTarget()[0] & 0xFF;
    EXPECT_NEAR(static_cast<int>(grey), 128, 3);
    Device->SetTexture(0, nullptr);
    mipped->Release();
    ps->Release();
}

// A system-memory surface's bytes are made when first used: one nothing
// wrote uploads black and locks as zeros, and the bytes a rectangle's lock
// wrote are those the whole surface's lock then reads.
TEST_F(D3D9Test, SystemSurfaceIsZeroUntilWritten)
{
    IDirect3DSurface9* system = nullptr;
    ASSERT_EQ(Device->CreateOffscreenPlainSurface(8, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &system, nullptr), D3D_OK);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(Device->CreateTexture(8, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr), D3D_OK);
    IDirect3DSurface9* level = nullptr;
    texture->GetSurfaceLevel(0, &level);
    ASSERT_EQ(Device->UpdateSurface(system, nullptr, level, nullptr), D3D_OK);
    IDirect3DPixelShader9* ps = PixelShader(TexturePS);
    Device->SetPixelShader(ps);
    Device->SetTexture(0, texture);
    ASSERT_EQ(DrawRect(0, 0, 64, 48, 0xFFFFFFFF), D3D_OK);
    EXPECT_EQ(Rgb(ReadTarget()[100]), 0u);

    const TRect inner = {2, 1, 4, 3};
    D3DLOCKED_RECT locked;
    ASSERT_EQ(system->LockRect(&locked, &inner, 0), D3D_OK);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 2; x++)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] = 0xFF00FF00;
    system->UnlockRect();
    ASSERT_EQ(system->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 8; x++) {
            const uint32_t texel =
                reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x];
            const bool written = x >= 2 && x < 4 && y >= 1 && y < 3;
            EXPECT_EQ(texel, written ? 0xFF00FF00u : 0u) << x << "," << y;
        }
    system->UnlockRect();
    Device->SetTexture(0, nullptr);
    level->Release();
    texture->Release();
    ps->Release();
    system->Release();
}

TEST_F(D3D9Test, UpdateSurfaceAndFrontBufferCopies)
{
    IDirect3DSurface9* system = nullptr;
    ASSERT_EQ(Device->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &system, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(system->LockRect(&locked, nullptr, 0), D3D_OK);
    for (int i = 0; i < 16; i++)
        static_cast<uint32_t*>(locked.pBits)[i] = 0xFF0000FF;
    system->UnlockRect();
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(Device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr), D3D_OK);
    IDirect3DSurface9* level = nullptr;
    texture->GetSurfaceLevel(0, &level);
    ASSERT_EQ(Device->UpdateSurface(system, nullptr, level, nullptr), D3D_OK);
    TPoint outside = {2, 2};
    EXPECT_EQ(Device->UpdateSurface(system, nullptr, level, &outside), D3DERR_INVALIDCALL);
    IDirect3DPixelShader9* ps = PixelShader(TexturePS);
    Device->SetPixelShader(ps);
    Device->SetTexture(0, texture);
    ASSERT_EQ(DrawRect(0, 0, 64, 48, 0xFFFFFFFF), D3D_OK);
    EXPECT_EQ(Rgb(ReadTarget()[100]), 0x0000FFu);

    // The front buffer is the frame last presented, top row first; one
    // asked to be kept survives drawing the next frame.
    Device->SetTexture(0, nullptr);
    Device->SetPixelShader(ColorShader);
    ASSERT_EQ(DrawRect(0, 0, 64, 1, 0xFFFF0000), D3D_OK);
    D3D9_KeepFrontBuffer(Device);
    ASSERT_EQ(Device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    IDirect3DSurface9* front = nullptr;
    ASSERT_EQ(Device->CreateOffscreenPlainSurface(Width, Height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &front, nullptr),
              D3D_OK);
    ASSERT_EQ(Device->GetFrontBufferData(0, front), D3D_OK);
    ASSERT_EQ(front->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    const uint32_t* pixels = static_cast<const uint32_t*>(locked.pBits);
    EXPECT_EQ(pixels[0], 0xFFFF0000u);
    EXPECT_EQ(pixels[Width * 2], 0xFF0000FFu);
    front->UnlockRect();

    front->Release();
    ps->Release();
    level->Release();
    texture->Release();
    system->Release();
}

// Presenting copies nothing: between frames the shown frame is read from the
// back buffer; once that is drawn over, only a frame asked to be kept (or the
// one after a refused read) can be read.
TEST_F(D3D9Test, FrontBufferWithoutACopyAtEveryPresent)
{
    IDirect3DSurface9* front = nullptr;
    ASSERT_EQ(Device->CreateOffscreenPlainSurface(Width, Height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &front, nullptr),
              D3D_OK);
    auto firstPixel = [&] {
        D3DLOCKED_RECT locked;
        EXPECT_EQ(front->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        const uint32_t pixel = static_cast<const uint32_t*>(locked.pBits)[0];
        front->UnlockRect();
        return pixel;
    };
    auto present = [&](D3DCOLOR colour) {
        Device->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0);
        return Device->Present(nullptr, nullptr, nullptr, nullptr);
    };
    Device->SetPixelShader(ColorShader);

    ASSERT_EQ(present(0xFFFF0000), D3D_OK);
    ASSERT_EQ(Device->GetFrontBufferData(0, front), D3D_OK);
    EXPECT_EQ(firstPixel(), 0xFFFF0000u);
    // Drawing into another target leaves the shown frame where it is.
    IDirect3DTexture9* other = nullptr;
    ASSERT_EQ(Device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &other, nullptr),
              D3D_OK);
    IDirect3DSurface9* otherLevel = nullptr;
    other->GetSurfaceLevel(0, &otherLevel);
    IDirect3DSurface9* back = nullptr;
    Device->GetRenderTarget(0, &back);
    Device->SetRenderTarget(0, otherLevel);
    ASSERT_EQ(DrawRect(0, 0, 4, 4, 0xFF0000FF), D3D_OK);
    Device->SetRenderTarget(0, back);
    ASSERT_EQ(Device->GetFrontBufferData(0, front), D3D_OK);
    EXPECT_EQ(firstPixel(), 0xFFFF0000u);

    // Drawn over, not kept: refused, and the next frame presented is kept.
    ASSERT_EQ(DrawRect(0, 0, 64, 1, 0xFF00FF00), D3D_OK);
    EXPECT_EQ(Device->GetFrontBufferData(0, front), D3DERR_NOTAVAILABLE);
    ASSERT_EQ(Device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    ASSERT_EQ(Device->GetFrontBufferData(0, front), D3D_OK);
    EXPECT_EQ(firstPixel(), 0xFF00FF00u);
    // Only that one.
    ASSERT_EQ(present(0xFFFFFFFF), D3D_OK);
    Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    EXPECT_EQ(Device->GetFrontBufferData(0, front), D3DERR_NOTAVAILABLE);

    back->Release();
    otherLevel->Release();
    other->Release();
    front->Release();
}

// A frame presented again with nothing drawn into the back buffer is not
// copied to the window again, unless the window may have lost what it shows
// or a capture of the shown frame was asked for.
TEST_F(D3D9Test, AnUnchangedFrameIsCopiedToTheWindowOnlyWhenItMustBe)
{
    Device->SetPixelShader(ColorShader);
    auto copies = [] { return D3D9Test_Counters().WindowCopies; };
    ASSERT_EQ(Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
    ASSERT_EQ(Device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    const uint64_t first = copies();
    EXPECT_GE(first, 1u);
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(Device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(copies(), first) << "nothing drawn: nothing copied";

    ASSERT_EQ(DrawRect(0, 0, 4, 4, 0xFF00FF00), D3D_OK);
    ASSERT_EQ(Device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(copies(), first + 1) << "a draw into the back buffer";

    // The window uncovered: its content is gone, the same frame is copied.
    SDL_Event exposed{};
    exposed.type = SDL_WINDOWEVENT;
    exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
    exposed.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    ASSERT_EQ(SDL_PushEvent(&exposed), 1);
    TMsg msg;
    while (PeekMessage(msg, true)) {
    }
    ASSERT_EQ(Device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(copies(), first + 2) << "after an expose";
    ASSERT_EQ(Device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(copies(), first + 2);

    // A part of the frame, or another place, is a different copy.
    const TRect part = {0, 0, 8, 8};
    ASSERT_EQ(Device->Present(&part, &part, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(copies(), first + 3);
}

TEST_F(D3D9Test, InjectedFailuresComeBackThenStop)
{
    D3D9Test_FailCalls("CreateTexture", D3DERR_OUTOFVIDEOMEMORY, 2);
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(Device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(Device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3DERR_OUTOFVIDEOMEMORY);
    ASSERT_EQ(Device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    texture->Release();
    D3D9Test_FailCalls("DrawIndexedPrimitiveUP", D3DERR_DRIVERINTERNALERROR, -1);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(DrawRect(0, 0, 4, 4, 0xFFFFFFFF), D3DERR_DRIVERINTERNALERROR);
}

TEST_F(D3D9Test, LostDeviceResetsToDefaultsAndTheNextDrawSetsEveryState)
{
    Device->SetPixelShader(ColorShader);
    ASSERT_EQ(DrawRect(0, 0, 4, 4, 0xFFFFFFFF), D3D_OK);
    Device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);

    D3D9Test_LoseDevice(2);
    EXPECT_EQ(Device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(Device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(Device->Reset(&Params), D3DERR_DEVICELOST); // not yet resettable
    EXPECT_EQ(Device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(Device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    D3D9Test_FailResets(1, D3DERR_INVALIDCALL);
    EXPECT_EQ(Device->Reset(&Params), D3DERR_INVALIDCALL);
    EXPECT_EQ(Device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    ASSERT_EQ(Device->Reset(&Params), D3D_OK);
    EXPECT_EQ(Device->TestCooperativeLevel(), D3D_OK);

    DWORD value = 0;
    Device->GetRenderState(D3DRS_ZWRITEENABLE, &value);
    EXPECT_EQ(value, static_cast<DWORD>(TRUE));
    Device->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, D3DCULL_CCW);

    uint64_t fullBefore = D3D9Test_Counters().FullStateApplies;
    Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    Device->SetPixelShader(ColorShader);
    Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(DrawRect(0, 0, 4, 4, 0xFF00FF00), D3D_OK);
    EXPECT_EQ(D3D9Test_Counters().FullStateApplies, fullBefore + 1);
    EXPECT_EQ(Rgb(ReadTarget()[Width + 1]), 0x00FF00u);
    ASSERT_EQ(DrawRect(0, 0, 4, 4, 0xFF00FF00), D3D_OK);
    EXPECT_EQ(D3D9Test_Counters().FullStateApplies, fullBefore + 1);
}

TEST_F(D3D9Test, UserMemoryDrawsUnsetTheStreamAndIndices)
{
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(Device->CreateVertexBuffer(112, 0, 0, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
    ASSERT_EQ(Device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr), D3D_OK);
    Device->SetStreamSource(0, vb, 0, 28);
    Device->SetIndices(ib);
    Device->SetPixelShader(ColorShader);
    ASSERT_EQ(DrawRect(0, 0, 4, 4, 0xFFFFFFFF), D3D_OK);
    EXPECT_EQ(Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    vb->Release();
    ib->Release();
}

// Content versions tell a caller whether a picture it made is still there:
// they change with a clear or a draw into a target (and its depth surface),
// an upload to a texture and an unlock of a buffer, and with nothing else.
// A read-back copies a picture it already holds no second time, and a
// rectangle's read-back copies only those texels.
TEST_F(D3D9Test, ContentVersionsAndReadBacksOfWhatChanged)
{
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(
        Device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
        D3D_OK);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &level), D3D_OK);
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(Device->CreateDepthStencilSurface(8, 8, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &depth, nullptr),
              D3D_OK);
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(Device->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
    IDirect3DTexture9* managed = nullptr;
    ASSERT_EQ(Device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(Device->CreateVertexBuffer(64, 0, 0, D3DPOOL_DEFAULT, &buffer, nullptr), D3D_OK);

    const uint64_t surface0 = D3D9_WrittenVersion(level), depth0 = D3D9_WrittenVersion(depth);
    const uint64_t managed0 = D3D9_WrittenVersion(managed), buffer0 = D3D9_WrittenVersion(buffer);
    // Looking changes nothing; another kind of object is new every time.
    EXPECT_EQ(D3D9_WrittenVersion(level), surface0);
    EXPECT_NE(D3D9_WrittenVersion(nullptr), D3D9_WrittenVersion(nullptr));

    ASSERT_EQ(Device->SetRenderTarget(0, level), D3D_OK);
    ASSERT_EQ(Device->SetDepthStencilSurface(depth), D3D_OK);
    const TD3D9TestCounters before = D3D9Test_Counters();
    ASSERT_EQ(Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFF0000, 1.0f, 0), D3D_OK);
    EXPECT_EQ(D3D9Test_Counters().Clears, before.Clears + 1);
    const uint64_t surface1 = D3D9_WrittenVersion(level);
    EXPECT_NE(surface1, surface0);
    EXPECT_NE(D3D9_WrittenVersion(depth), depth0);
    EXPECT_EQ(D3D9_WrittenVersion(target), surface1); // the texture follows its level
    EXPECT_EQ(D3D9_WrittenVersion(managed), managed0);

    D3DLOCKED_RECT locked;
    ASSERT_EQ(managed->LockRect(0, &locked, nullptr, 0), D3D_OK);
    managed->UnlockRect(0);
    EXPECT_NE(D3D9_WrittenVersion(managed), managed0);
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
    buffer->Unlock();
    EXPECT_NE(D3D9_WrittenVersion(buffer), buffer0);
    EXPECT_EQ(D3D9_WrittenVersion(level), surface1);

    auto texel = [&](int32_t x, int32_t y) {
        EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        const uint32_t value = static_cast<const uint32_t*>(locked.pBits)[y * 8 + x];
        copy->UnlockRect();
        return value;
    };
    uint64_t readBacks = D3D9Test_Counters().ReadBacks;
    ASSERT_EQ(Device->GetRenderTargetData(level, copy), D3D_OK);
    ASSERT_EQ(Device->GetRenderTargetData(level, copy), D3D_OK);
    EXPECT_EQ(D3D9Test_Counters().ReadBacks, readBacks + 1);
    EXPECT_EQ(texel(5, 6), 0xFFFF0000u);

    // Drawn again: a rectangle's copy brings only its texels, once.
    ASSERT_EQ(Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
    readBacks = D3D9Test_Counters().ReadBacks;
    const TRect one{5, 6, 6, 7};
    ASSERT_EQ(D3D9_GetRenderTargetRect(Device, level, copy, one), D3D_OK);
    ASSERT_EQ(D3D9_GetRenderTargetRect(Device, level, copy, one), D3D_OK);
    EXPECT_EQ(D3D9Test_Counters().ReadBacks, readBacks + 1);
    EXPECT_EQ(texel(5, 6), 0xFF00FF00u);
    EXPECT_EQ(texel(4, 6), 0xFFFF0000u);
    EXPECT_EQ(texel(5, 5), 0xFFFF0000u);
    // A rectangle outside the target copies nothing; the whole copy after a
    // part copies everything.
    ASSERT_EQ(D3D9_GetRenderTargetRect(Device, level, copy, TRect{8, 0, 9, 1}), D3D_OK);
    EXPECT_EQ(D3D9Test_Counters().ReadBacks, readBacks + 1);
    ASSERT_EQ(Device->GetRenderTargetData(level, copy), D3D_OK);
    EXPECT_EQ(texel(0, 0), 0xFF00FF00u);

    buffer->Release();
    managed->Release();
    copy->Release();
    depth->Release();
    level->Release();
    target->Release();
}

// A source and a destination for the copies: 8-texel-wide colour targets
// with depth surfaces, the source 4 rows, red at depth 0.25, the destination
// the given rows, blue at depth 1.
struct TCopyTargets {
    IDirect3DTexture9* Textures[2] = {};
    IDirect3DSurface9* Levels[2] = {};
    IDirect3DSurface9* Depths[2] = {};
    TCopyTargets(IDirect3DDevice9* device, UINT width, UINT destRows)
    {
        for (int i = 0; i < 2; i++) {
            const UINT rows = i == 0 ? 4 : destRows;
            EXPECT_EQ(device->CreateTexture(width, rows, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                            &Textures[i], nullptr),
                      D3D_OK);
            EXPECT_EQ(device->CreateDepthStencilSurface(width, rows, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE,
                                                        &Depths[i], nullptr),
                      D3D_OK);
            if (Textures[i] == nullptr || Depths[i] == nullptr)
                return;
            Textures[i]->GetSurfaceLevel(0, &Levels[i]);
            device->SetRenderTarget(0, Levels[i]);
            device->SetDepthStencilSurface(Depths[i]);
            EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, i == 0 ? 0xFFFF0000 : 0xFF0000FF,
                                    i == 0 ? 0.25f : 1.0f, 0),
                      D3D_OK);
        }
    }
    ~TCopyTargets()
    {
        for (int i = 0; i < 2; i++) {
            if (Depths[i] != nullptr)
                Depths[i]->Release();
            if (Levels[i] != nullptr)
                Levels[i]->Release();
            if (Textures[i] != nullptr)
                Textures[i]->Release();
        }
    }
};

// A copy of a rectangle brings its texels only, colour and depth alike; a
// rectangle partly outside the surfaces is cut to them, one wholly outside
// copies nothing. Rows count from the top, as a draw's rows do.
TEST_F(D3D9Test, CopyTargetOfARectangleCopiesItsTexelsOnly)
{
    const TCopyTargets t(Device, 8, 4);
    ASSERT_FALSE(HasFailure());
    IDirect3DSurface9* const* levels = t.Levels;
    IDirect3DSurface9* const* depths = t.Depths;
    const TRect inside{2, 1, 5, 3};
    ASSERT_EQ(D3D9_CopyTarget(Device, levels[0], levels[1], &inside), D3D_OK);
    ASSERT_EQ(D3D9_CopyTarget(Device, depths[0], depths[1], &inside), D3D_OK);
    const TRect across{7, -5, 20, 1}, outside{8, 0, 12, 4};
    ASSERT_EQ(D3D9_CopyTarget(Device, levels[0], levels[1], &across), D3D_OK);
    ASSERT_EQ(D3D9_CopyTarget(Device, levels[0], levels[1], &outside), D3D_OK);
    const std::vector<uint8_t> bytes = ReadBack(levels[1]);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 8; x++) {
            uint32_t texel = 0;
            std::memcpy(&texel, bytes.data() + (y * 8 + x) * 4, 4);
            const bool copied = (x >= 2 && x < 5 && y >= 1 && y < 3) || (x == 7 && y == 0);
            EXPECT_EQ(Rgb(texel), copied ? 0xFF0000u : 0x0000FFu) << x << "," << y;
        }
    // The copied depth is that of the source: a quad at depth 0.5 passes
    // the less-or-equal test only outside the rectangle.
    Device->SetRenderTarget(0, levels[1]);
    Device->SetDepthStencilSurface(depths[1]);
    Device->SetPixelShader(ColorShader);
    ASSERT_EQ(DrawRect(0, 0, 8, 4, 0xFF00FF00, 0, 0, 0, 0, 0.5f), D3D_OK);
    const std::vector<uint32_t> drawn = ReadTarget();
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 8; x++) {
            const bool copied = x >= 2 && x < 5 && y >= 1 && y < 3;
            EXPECT_EQ(Rgb(drawn[static_cast<size_t>(y * 8 + x)]), copied ? 0xFF0000u : 0x00FF00u) << x << "," << y;
        }
}

// A rectangle goes to the same place of a surface of another size (a
// picture of the screen laid into the top of a larger square), colour and
// depth alike, cut to the smaller; a whole copy between sizes is refused.
TEST_F(D3D9Test, CopyTargetOfARectangleGoesToTheSamePlaceOfAnotherSize)
{
    const TCopyTargets t(Device, 8, 8);
    ASSERT_FALSE(HasFailure());
    IDirect3DSurface9* const* levels = t.Levels;
    IDirect3DSurface9* const* depths = t.Depths;
    EXPECT_EQ(D3D9_CopyTarget(Device, levels[0], levels[1]), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3D9_CopyTarget(Device, depths[0], depths[1]), D3DERR_INVALIDCALL);
    // Reaching past the smaller surface: only its rows are copied.
    const TRect placed{1, 2, 7, 8};
    ASSERT_EQ(D3D9_CopyTarget(Device, levels[0], levels[1], &placed), D3D_OK);
    ASSERT_EQ(D3D9_CopyTarget(Device, depths[0], depths[1], &placed), D3D_OK);
    const auto copied = [](int x, int y) { return x >= 1 && x < 7 && y >= 2 && y < 4; };
    const std::vector<uint8_t> bytes = ReadBack(levels[1]);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            uint32_t texel = 0;
            std::memcpy(&texel, bytes.data() + (y * 8 + x) * 4, 4);
            EXPECT_EQ(Rgb(texel), copied(x, y) ? 0xFF0000u : 0x0000FFu) << x << "," << y;
        }
    // The copied depth is the source's: a quad at depth 0.5 is hidden there.
    Device->SetRenderTarget(0, levels[1]);
    Device->SetDepthStencilSurface(depths[1]);
    Device->SetPixelShader(ColorShader);
    ASSERT_EQ(DrawRect(0, 0, 8, 8, 0xFF00FF00, 0, 0, 0, 0, 0.5f), D3D_OK);
    const std::vector<uint8_t> drawn = ReadBack(levels[1]);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            uint32_t texel = 0;
            std::memcpy(&texel, drawn.data() + (y * 8 + x) * 4, 4);
            EXPECT_EQ(Rgb(texel), copied(x, y) ? 0xFF0000u : 0x00FF00u) << x << "," << y;
        }
}

// A target's and a depth surface's storage let go between two drawings: the
// layer's count drops by their bytes, the written versions move on (a kept
// picture of them is stale), and the next drawing, with the same objects
// still bound, makes the storage again and gives the same picture, the
// depth test included. Only render target textures and depth surfaces let
// their storage go: a sampled texture's is its only content.
TEST_F(D3D9Test, ReleasedTargetStorageIsMadeAgainByTheNextDrawing)
{
    constexpr UINT Side = 16;
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(
        Device->CreateTexture(Side, Side, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
        D3D_OK);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &level), D3D_OK);
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(
        Device->CreateDepthStencilSurface(Side, Side, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE, &depth, nullptr),
        D3D_OK);
    ASSERT_EQ(Device->SetRenderTarget(0, level), D3D_OK);
    ASSERT_EQ(Device->SetDepthStencilSurface(depth), D3D_OK);
    Device->SetRenderState(D3DRS_ZENABLE, TRUE);
    Device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    Device->SetPixelShader(ColorShader);
    // Red in front on the left half; green behind it across the whole.
    const auto draw = [&] {
        EXPECT_EQ(Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0), D3D_OK);
        EXPECT_EQ(DrawRect(0, 0, Side / 2, Side, 0xFFFF0000, 0, 0, 0, 0, 0.25f), D3D_OK);
        EXPECT_EQ(DrawRect(0, 0, Side, Side, 0xFF00FF00, 0, 0, 0, 0, 0.5f), D3D_OK);
        return ReadBack(level);
    };
    const std::vector<uint8_t> first = draw();
    uint32_t left = 0, right = 0;
    std::memcpy(&left, first.data(), 4);
    std::memcpy(&right, first.data() + (Side - 1) * 4, 4);
    EXPECT_EQ(Rgb(left), 0xFF0000u);
    EXPECT_EQ(Rgb(right), 0x00FF00u);

    const int64_t bytes = int64_t{Side} * Side * 4;
    const TD3D9StorageFigures before = D3D9_StorageFigures();
    const uint64_t levelVersion = D3D9_WrittenVersion(level), depthVersion = D3D9_WrittenVersion(depth);
    ASSERT_EQ(D3D9_ReleaseStorage(depth), D3D_OK);
    ASSERT_EQ(D3D9_ReleaseStorage(target), D3D_OK);
    const TD3D9StorageFigures released = D3D9_StorageFigures();
    EXPECT_EQ(released.Now[TD3D9StorageFigures::Depths], before.Now[TD3D9StorageFigures::Depths] - bytes);
    EXPECT_EQ(released.Now[TD3D9StorageFigures::Targets], before.Now[TD3D9StorageFigures::Targets] - bytes);
    EXPECT_NE(D3D9_WrittenVersion(level), levelVersion);
    EXPECT_NE(D3D9_WrittenVersion(target), levelVersion);
    EXPECT_NE(D3D9_WrittenVersion(depth), depthVersion);
    // Twice is harmless.
    EXPECT_EQ(D3D9_ReleaseStorage(depth), D3D_OK);

    EXPECT_EQ(draw(), first);
    const TD3D9StorageFigures again = D3D9_StorageFigures();
    EXPECT_EQ(again.Now[TD3D9StorageFigures::Depths], before.Now[TD3D9StorageFigures::Depths]);
    EXPECT_EQ(again.Now[TD3D9StorageFigures::Targets], before.Now[TD3D9StorageFigures::Targets]);

    IDirect3DTexture9* managed = nullptr;
    ASSERT_EQ(Device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    EXPECT_EQ(D3D9_ReleaseStorage(managed), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3D9_ReleaseStorage(nullptr), D3DERR_INVALIDCALL);
    managed->Release();
    depth->Release();
    level->Release();
    target->Release();
}
