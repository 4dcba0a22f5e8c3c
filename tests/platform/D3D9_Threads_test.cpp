// Drawing threads of the Direct3D-9-like layer: each gets a GL context of
// its own, shares textures with the others, and hands its context back when
// it ends.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/d3d9/D3D9_Internal.h"
#include "tests/platform/D3D9_TestDevice.h"

// Adds render-target textures and a one-pixel readback to the base fixture. The tests share one
// Device between threads, so passes that may overlap hold a lock from setting the state until the
// pixel is read back.
class D3D9ThreadTest : public D3D9Test {
protected:
    IDirect3DTexture9* Target(UINT size)
    {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(Device->CreateTexture(size, size, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                        &texture, nullptr),
                  D3D_OK);
        return texture;
    }
    // Joins bytes B, G, R of the top left pixel into 0xRRGGBB and leaves alpha out: AC 68 24 FF
    // gives 0x2468AC.
    uint32_t FirstPixel(IDirect3DSurface9* surface)
    {
        std::vector<uint8_t> bytes = ReadBack(surface);
        return static_cast<uint32_t>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16));
    }
};

TEST_F(D3D9ThreadTest, TwoThreadsDrawAlternatelyUnderTheRenderLock)
{
    IDirect3DTexture9* targets[2] = {Target(16), Target(16)};
    IDirect3DSurface9* surfaces[2] = {};
    targets[0]->GetSurfaceLevel(0, &surfaces[0]);
    targets[1]->GetSurfaceLevel(0, &surfaces[1]);
    IDirect3DPixelShader9* texturePS = PixelShader(TexturePS);

    std::mutex renderLock;
    std::condition_variable turnChanged;
    // Even turns belong to thread 0 and odd ones to thread 1, so 12 rounds make 24 turns, and each
    // turn of thread 1 follows the turn of thread 0 whose picture it samples.
    int turn = 0;
    const int rounds = 12;
    int failures[2] = {0, 0};
    auto worker = [&](int me) {
        for (int round = 0; round < rounds; round++) {
            std::unique_lock<std::mutex> lock(renderLock);
            turnChanged.wait(lock, [&] { return turn % 2 == me; });
            // Round 0 gives thread 0 the colour 0x101013 and round 11 gives 0xC0C0C3, so no
            // channel carries into the next. Thread 1 computes a colour here too but does not use
            // it.
            uint32_t colour = 0x101010u * static_cast<uint32_t>(round + 1) + (me == 0 ? 0x000003u : 0u);
            Device->BeginScene();
            Device->SetRenderTarget(0, surfaces[me]);
            Device->SetDepthStencilSurface(nullptr);
            Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            if (me == 0) {
                // Thread 0 draws a colour ...
                Device->SetTexture(0, nullptr);
                Device->SetPixelShader(ColorShader);
                if (DrawRect(0, 0, 16, 16, 0xFF000000 | colour) != D3D_OK)
                    failures[me]++;
            } else {
                // ... thread 1 samples what thread 0 drew in its context.
                Device->SetPixelShader(texturePS);
                Device->SetTexture(0, targets[0]);
                if (DrawRect(0, 0, 16, 16, 0xFFFFFFFF) != D3D_OK)
                    failures[me]++;
                // Thread 0 renders into this texture on the next turn, and a texture must not be
                // bound for sampling while it is the target.
                Device->SetTexture(0, nullptr);
            }
            Device->EndScene();
            // Thread 1 must see thread 0's colour of the same round, with its extra 3. A stale
            // copy from the round before would be 0x101010 lower and count as a failure.
            uint32_t expected = me == 0 ? colour : 0x101010u * static_cast<uint32_t>(round + 1) + 3u;
            if (FirstPixel(surfaces[me]) != expected)
                failures[me]++;
            // Advanced after the readback and with the lock still held, so the other thread starts
            // on a finished picture.
            turn++;
            turnChanged.notify_all();
        }
    };
    std::thread first(worker, 0), second(worker, 1);
    first.join();
    second.join();
    EXPECT_EQ(failures[0], 0);
    EXPECT_EQ(failures[1], 0);

    // The main thread still draws with its own context afterwards.
    IDirect3DSurface9* backBuffer = nullptr;
    Device->GetRenderTarget(0, &backBuffer);
    Device->SetPixelShader(ColorShader);
    Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(DrawRect(0, 0, 8, 8, 0xFF00FF00), D3D_OK);
    EXPECT_EQ(Rgb(ReadTarget()[0]), 0x00FF00u);

    backBuffer->Release();
    texturePS->Release();
    for (int i = 0; i < 2; i++) {
        surfaces[i]->Release();
        targets[i]->Release();
    }
}

TEST_F(D3D9ThreadTest, EndedThreadsHandTheirContextsBack)
{
    IDirect3DTexture9* target = Target(8);
    IDirect3DSurface9* surface = nullptr;
    target->GetSurfaceLevel(0, &surface);
    std::mutex renderLock;
    // More threads than spare contexts, one after the other.
    for (int i = 0; i < D3D9_EXTRA_CONTEXTS + 3; i++) {
        HRESULT result = E_FAIL;
        uint32_t pixel = 0;
        std::thread thread([&] {
            std::lock_guard<std::mutex> lock(renderLock);
            Device->SetRenderTarget(0, surface);
            Device->SetPixelShader(ColorShader);
            // The colour i + 1 differs from thread to thread, so a draw that did nothing shows up:
            // thread 2 expects 3 and would find the 2 left by thread 1.
            result = DrawRect(0, 0, 8, 8, 0xFF000000u | static_cast<uint32_t>(i + 1));
            pixel = FirstPixel(surface);
        });
        thread.join();
        EXPECT_EQ(result, D3D_OK) << "thread " << i;
        EXPECT_EQ(pixel, static_cast<uint32_t>(i + 1)) << "thread " << i;
    }
    surface->Release();
    target->Release();
}

// The spare contexts are made when threads first draw, long after the
// window's: each still joins its share group. Every spare is held at once:
// each samples a texture the main thread drew with and uploads one of its own
// that the main thread samples after the threads ended; a thread beyond the
// spares gets no context and draws nothing.
TEST_F(D3D9ThreadTest, SpareContextsMadeOnDemandShareTheWindowsObjects)
{
    IDirect3DPixelShader9* texturePS = PixelShader(TexturePS);
    const uint32_t mainTexel = 0xFF2468ACu;
    IDirect3DTexture9* fromMain = MakeTexture(1, 1, D3DFMT_A8R8G8B8, &mainTexel, 4);
    Device->SetPixelShader(texturePS);
    Device->SetTexture(0, fromMain);
    ASSERT_EQ(DrawRect(0, 0, 8, 8, 0xFFFFFFFF), D3D_OK); // goes up in the window's context
    ASSERT_EQ(Rgb(ReadTarget()[0]), 0x2468ACu);
    Device->SetTexture(0, nullptr);

    constexpr int spares = D3D9_EXTRA_CONTEXTS;
    std::vector<IDirect3DTexture9*> targets(spares), ownTextures(spares, nullptr);
    std::vector<uint32_t> seen(spares, 0);
    std::vector<HRESULT> results(spares, E_FAIL);
    for (auto& target : targets)
        target = Target(8);
    std::mutex renderLock;
    std::condition_variable drawn;
    int drawnCount = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < spares; i++) {
        // i is captured by value because the loop goes on changing it; the rest is captured by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, i] {
            std::unique_lock<std::mutex> lock(renderLock);
            IDirect3DSurface9* surface = nullptr;
            targets[i]->GetSurfaceLevel(0, &surface);
            Device->SetRenderTarget(0, surface);
            Device->SetPixelShader(texturePS);
            Device->SetTexture(0, fromMain);
            results[i] = DrawRect(0, 0, 8, 8, 0xFFFFFFFF);
            seen[i] = FirstPixel(surface);
            // A texture first drawn with, so first uploaded, in this context.
            const uint32_t texel = 0xFF000000u | (0x10u * static_cast<uint32_t>(i + 1));
            ownTextures[i] = MakeTexture(1, 1, D3DFMT_A8R8G8B8, &texel, 4);
            Device->SetTexture(0, ownTextures[i]);
            // A failure of this second draw or of its readback overwrites the first result, so
            // results[i] stands for both draws.
            if (DrawRect(0, 0, 8, 8, 0xFFFFFFFF) != D3D_OK || FirstPixel(surface) != (texel & 0xFFFFFFu))
                results[i] = E_FAIL;
            Device->SetTexture(0, nullptr);
            surface->Release();
            // Every spare stays held until all of them have drawn.
            drawnCount++;
            drawn.notify_all();
            // The count reaches spares when the last worker has drawn, which wakes the main
            // thread. The workers wait for spares + 1, a step the main thread adds, so with 3
            // spares they sleep at 3 and end at 4. Waiting releases the lock for the next worker.
            drawn.wait(lock, [&] { return drawnCount >= spares + 1; });
        });
    }
    {
        std::unique_lock<std::mutex> lock(renderLock);
        drawn.wait(lock, [&] { return drawnCount == spares; });
    }
    // Starts as success so that the check below fails if the draw does not report an error.
    HRESULT beyond = D3D_OK;
    std::thread extra([&] {
        // The lock can be taken here because the workers are asleep in their waits, each still
        // holding its context.
        std::lock_guard<std::mutex> lock(renderLock);
        IDirect3DSurface9* surface = nullptr;
        targets[0]->GetSurfaceLevel(0, &surface);
        Device->SetRenderTarget(0, surface);
        Device->SetPixelShader(ColorShader);
        beyond = DrawRect(0, 0, 8, 8, 0xFF00FF00);
        surface->Release();
    });
    // Joined before the workers are let go, as one of them ending would hand back a context that
    // this thread could take.
    extra.join();
    {
        std::lock_guard<std::mutex> lock(renderLock);
        drawnCount++;
        drawn.notify_all();
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_NE(beyond, D3D_OK) << "a thread beyond the spares drew";

    IDirect3DSurface9* backBuffer = nullptr;
    Device->GetRenderTarget(0, &backBuffer);
    for (int i = 0; i < spares; i++) {
        EXPECT_EQ(results[i], D3D_OK) << "thread " << i;
        EXPECT_EQ(seen[i], 0x2468ACu) << "thread " << i << " sampled the window's texture";
        Device->SetRenderTarget(0, backBuffer);
        Device->SetPixelShader(texturePS);
        Device->SetTexture(0, ownTextures[i]);
        ASSERT_EQ(DrawRect(0, 0, 8, 8, 0xFFFFFFFF), D3D_OK);
        EXPECT_EQ(Rgb(ReadTarget()[0]), 0x10u * static_cast<uint32_t>(i + 1)) << "thread " << i << "'s texture";
        Device->SetTexture(0, nullptr);
        ownTextures[i]->Release();
        targets[i]->Release();
    }
    backBuffer->Release();
    fromMain->Release();
    texturePS->Release();
}

TEST_F(D3D9ThreadTest, ResourcesMadeAndLockedOnAThreadWithoutDrawingNeedNoContext)
{
    IDirect3DTexture9* texture = nullptr;
    std::thread loader([&] {
        const uint32_t texel = 0xFF123456;
        texture = MakeTexture(1, 1, D3DFMT_A8R8G8B8, &texel, 4);
        IDirect3DTexture9* dropped = nullptr;
        Device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &dropped, nullptr);
        dropped->Release();
    });
    loader.join();
    IDirect3DPixelShader9* ps = PixelShader(TexturePS);
    Device->SetPixelShader(ps);
    Device->SetTexture(0, texture);
    // The loader has ended by now, so this draw on the main thread has to bring up the texel that
    // it wrote.
    ASSERT_EQ(DrawRect(0, 0, 8, 8, 0xFFFFFFFF), D3D_OK);
    EXPECT_EQ(Rgb(ReadTarget()[0]), 0x123456u);
    Device->SetTexture(0, nullptr);
    ps->Release();
    texture->Release();
}

// PreLoad makes a resource's GL object on a drawing thread only: a loader
// without a context leaves it to the first draw. A texture's levels go up
// with it, and a level written later still goes up at the next draw.
TEST_F(D3D9ThreadTest, PreLoadMakesTheDeviceCopyOnlyOnADrawingThread)
{
    const uint32_t texel = 0xFF123456;
    IDirect3DTexture9* texture = MakeTexture(1, 1, D3DFMT_A8R8G8B8, &texel, 4);
    // The cast reaches the layer's own texture class, whose Gl is 0 until the GL object exists.
    auto* inner = static_cast<TD3D9Texture*>(texture);
    std::thread loader([&] { texture->PreLoad(); });
    loader.join();
    EXPECT_EQ(inner->Gl, 0u) << "a thread without a context made it";
    texture->PreLoad();
    ASSERT_NE(inner->Gl, 0u);
    bool uploaded = false;
    {
        // EnsureGL is called directly here, so the test takes the device lock itself. uploaded
        // goes in as false and is expected to turn true if a level were still waiting to go up.
        std::lock_guard<std::recursive_mutex> guard(inner->Device->Lock);
        inner->EnsureGL(uploaded);
    }
    EXPECT_FALSE(uploaded) << "the level did not go up with the PreLoad";
    IDirect3DPixelShader9* ps = PixelShader(TexturePS);
    Device->SetPixelShader(ps);
    Device->SetTexture(0, texture);
    ASSERT_EQ(DrawRect(0, 0, 8, 8, 0xFFFFFFFF), D3D_OK);
    EXPECT_EQ(Rgb(ReadTarget()[0]), 0x123456u);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const uint32_t later = 0xFF654321;
    std::memcpy(locked.pBits, &later, 4);
    texture->UnlockRect(0);
    // The texture stayed bound since the last draw, so the draw itself has to notice the new texel
    // without another SetTexture.
    ASSERT_EQ(DrawRect(0, 0, 8, 8, 0xFFFFFFFF), D3D_OK);
    EXPECT_EQ(Rgb(ReadTarget()[0]), 0x654321u);
    Device->SetTexture(0, nullptr);
    ps->Release();
    texture->Release();

    // A render target's texture and a depth surface get their storage.
    IDirect3DTexture9* target = Target(16);
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(Device->CreateDepthStencilSurface(16, 16, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE, &depth, nullptr),
              D3D_OK);
    target->PreLoad();
    depth->PreLoad();
    EXPECT_NE(static_cast<TD3D9Texture*>(target)->Gl, 0u);
    EXPECT_NE(static_cast<TD3D9Surface*>(depth)->GlName, 0u);
    depth->Release();
    target->Release();
}

// A level that another drawing thread's context uploaded (its copy then
// dropped) reads back on this thread as it was written, and a rectangle
// locked here changes only that rectangle of what the other thread's
// context sampled.
TEST_F(D3D9ThreadTest, ALevelUploadedByAnotherContextReadsBackHere)
{
    uint32_t texels[4 * 4];
    // Texel 15 is 0xFFE1A569: 15 * 0x0F, 15 * 0x0B and 15 * 0x07 each fit a byte, so no channel
    // carries and the 16 texels all differ.
    for (uint32_t i = 0; i < 16; i++)
        texels[i] = 0xFF000000u | (i * 0x0F0B07u);
    IDirect3DTexture9* texture = MakeTexture(4, 4, D3DFMT_A8R8G8B8, texels, 4);
    IDirect3DTexture9* target = Target(4);
    IDirect3DSurface9* surface = nullptr;
    target->GetSurfaceLevel(0, &surface);
    IDirect3DPixelShader9* ps = PixelShader(TexturePS);
    std::thread drawer([&] {
        Device->SetRenderTarget(0, surface);
        Device->SetPixelShader(ColorShader);
        DrawRect(0, 0, 4, 4, 0xFF000000); // the thread takes a context
        texture->PreLoad();
    });
    drawer.join();
    D3DLOCKED_RECT locked;
    // The drawer has ended, so this read cannot lean on that thread. Rows are stepped by Pitch,
    // which may exceed 16 bytes.
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x],
                      texels[y * 4 + x])
                << x << "," << y;
    texture->UnlockRect(0);
    // Right and bottom are exclusive, so this is the single texel at (3, 3), index 3 * 4 + 3 = 15.
    // pBits then points at that texel and not at the start of the level.
    const TRect corner = {3, 3, 4, 4};
    ASSERT_EQ(texture->LockRect(0, &locked, &corner, 0), D3D_OK);
    *static_cast<uint32_t*>(locked.pBits) = 0xFFFFFFFF;
    texture->UnlockRect(0);
    texels[15] = 0xFFFFFFFF;
    std::thread sampler([&] {
        Device->SetRenderTarget(0, surface);
        Device->SetPixelShader(ps);
        Device->SetTexture(0, texture);
        DrawRect(0, 0, 4, 4, 0xFFFFFFFF);
        Device->SetTexture(0, nullptr);
    });
    sampler.join();
    const std::vector<uint8_t> bytes = ReadBack(surface);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) {
            // The offset counts on rows of exactly 16 bytes in the readback. Pixel (1, 2) is read
            // from byte (2 * 4 + 1) * 4 = 36.
            uint32_t pixel = 0;
            std::memcpy(&pixel, bytes.data() + (y * 4 + x) * 4, 4);
            EXPECT_EQ(Rgb(pixel), Rgb(texels[y * 4 + x])) << x << "," << y;
        }
    ps->Release();
    surface->Release();
    target->Release();
    texture->Release();
}

// A thread's context that fell behind while another thread wrote constant
// registers gets every one of them at its next draw.
TEST_F(D3D9ThreadTest, AContextCatchesUpOnEveryConstantWrittenWhileItWaited)
{
    IDirect3DTexture9* target = Target(16);
    IDirect3DSurface9* surface = nullptr;
    target->GetSurfaceLevel(0, &surface);
    // The sum needs both registers to be current, so a stale value in either shows in the pixel.
    IDirect3DPixelShader9* ps = PixelShader("//GLSL-PS\nvoid ps_main() { oC0 = PC[3] + PC[31]; }\n");
    ASSERT_NE(ps, nullptr);
    std::mutex renderLock;
    std::condition_variable turnChanged;
    // The main thread acts on turns 0 and 2, the drawer on 1 and 3.
    int turn = 0;
    uint32_t seen[2] = {};
    auto waitFor = [&](std::unique_lock<std::mutex>& lock, int wanted) {
        turnChanged.wait(lock, [&] { return turn == wanted; });
    };
    // The caller holds renderLock, since turn is shared by both threads.
    auto pass = [&] {
        turn++;
        turnChanged.notify_all();
    };
    std::thread drawer([&] {
        for (int round = 0; round < 2; round++) {
            std::unique_lock<std::mutex> lock(renderLock);
            waitFor(lock, 2 * round + 1);
            Device->BeginScene();
            Device->SetRenderTarget(0, surface);
            Device->SetDepthStencilSurface(nullptr);
            Device->SetPixelShader(ps);
            Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            DrawRect(0, 0, 16, 16, 0xFFFFFFFF);
            Device->EndScene();
            seen[round] = FirstPixel(surface);
            pass();
        }
    });
    // Alpha adds up to 1 in both rounds. Round 0 gives red 0.25 * 255 = 63.75, about 0x40; round 1
    // gives green 0.5 and blue 0.25, about 0x008040.
    const float red[4] = {0.25f, 0, 0, 0}, opaque[4] = {0, 0, 0, 1};
    const float green[4] = {0, 0.5f, 0, 0}, blue[4] = {0, 0, 0.25f, 1};
    {
        std::unique_lock<std::mutex> lock(renderLock);
        Device->SetPixelShaderConstantF(3, red, 1);
        Device->SetPixelShaderConstantF(31, opaque, 1);
        pass();
        // Two writes, to two registers, while the drawer waits.
        waitFor(lock, 2);
        Device->SetPixelShaderConstantF(3, green, 1);
        Device->SetPixelShaderConstantF(31, blue, 1);
        // The lock ends with this block and before the join; otherwise the drawer could not return
        // from its wait and both threads would hang.
        pass();
    }
    drawer.join();
    EXPECT_TRUE(Near(seen[0], 0x400000u, 1)) << std::hex << seen[0];
    // Near allows 1 per channel because 127.5 may round either way. In round 1 a stale register 3
    // would give 0x400040 and a stale register 31 would give 0x008000, both far outside that.
    EXPECT_TRUE(Near(seen[1], 0x008040u, 1)) << std::hex << seen[1];
    ps->Release();
    surface->Release();
    target->Release();
}
