// Renderers for the tests of the resources: one on the recording device (no
// OpenGL, every device call recorded) and one on the real device over a
// small hidden window. Fatal stops are thrown as TRenderFatalStop.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/d3d9/D3D9_TestHook.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Constants.h"
#include "render/resources/QX9_Render_Fonts.h"
#include "render/resources/QX9_Render_Meshes.h"
#include "render/QX9_Render_Passes.h"
#include "render/QX9_Render_Scenes.h"
#include "render/resources/QX9_Render_Shaders.h"
#include "render/resources/QX9_Render_Textures.h"
#include "render/resources/QX9_Render_Upload.h"
#include "tests/fakes/RecordingDevice.h"
#include "tests/support/TestSupport.h"

struct TRenderFatalStop {};

inline void ThrowRenderFatalStop()
{
    throw TRenderFatalStop{};
}

// The renderer leaves its registries to the program's end; tests free them
// (and the targets it keeps) so the leak checker sees nothing.
inline void FreeRenderRegistries(T3D_Render& render)
{
    for (size_t slot = render._r_Meshes.size(); slot-- > 0;)
        render.Mesh_Free(static_cast<int32_t>(slot));
    for (size_t slot = render.Sprites.size(); slot-- > 0;)
        render.Sprite_Free(static_cast<int32_t>(slot));
    for (T3D_Font*& font : render.Fonts) {
        delete font;
        font = nullptr;
    }
    for (T3D_Scene*& scene : render.Scenes) {
        delete scene;
        scene = nullptr;
    }
    for (int32_t slot = 0; slot < render.TextureCount; slot++)
        render.Texture_Free(slot, 1);
    for (T3D_Shader*& shader : render.Shaders) {
        delete shader;
        shader = nullptr;
    }
    FreeConstants(render.Constants);
    if (render.BackBuffer != nullptr)
        render.BackBuffer->Release();
    if (render.DepthSurface != nullptr)
        render.DepthSurface->Release();
    render.BackBuffer = nullptr;
    render.DepthSurface = nullptr;
}

// Other tests replace the recovery's handlers: put the resources' back.
inline void RegisterResourceDeviceLossHandlers()
{
    RegisterTextureDeviceLossHandlers();
    RegisterShaderDeviceLossHandlers();
    RegisterConstantDeviceLossHandlers();
    RegisterMeshDeviceLossHandlers();
}

// The names of the passes the scene's last frame drew, in order.
inline std::string DrawnPassNames(const T3D_Scene& scene)
{
    std::string drawn;
    for (int32_t i = 0; i < scene.PassCount; i++)
        if (scene.PassDrawn[static_cast<size_t>(i)] != 0 && scene.Passes[static_cast<size_t>(i)] != nullptr)
            drawn += (drawn.empty() ? "" : " ") + scene.Passes[static_cast<size_t>(i)]->Name;
    return drawn;
}

// The part of its target the scene's last frame drew the pass of that name
// in; empty when it drew it whole or not at all.
inline TRect PassPartDrawn(const T3D_Scene& scene, const std::string& name)
{
    for (int32_t i = 0; i < scene.PassCount; i++)
        if (scene.Passes[static_cast<size_t>(i)] != nullptr && scene.Passes[static_cast<size_t>(i)]->Name == name)
            return scene.PassDrawn[static_cast<size_t>(i)] == 2 ? scene.PassPart[static_cast<size_t>(i)] : TRect{};
    return TRect{};
}

// Every pixel of the back buffer (width x height), as 0xRRGGBB, row by row.
inline std::vector<uint32_t> BackBufferPixels(T3D_Render& render, int32_t width, int32_t height)
{
    std::vector<uint32_t> pixels;
    IDirect3DSurface9* copy = nullptr;
    D3DSURFACE_DESC desc;
    render.BackBuffer->GetDesc(&desc);
    EXPECT_EQ(render.Device->CreateOffscreenPlainSurface(width, height, desc.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr),
              D3D_OK);
    EXPECT_EQ(render.Device->GetRenderTargetData(render.BackBuffer, copy), D3D_OK);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            uint32_t pixel = 0;
            std::memcpy(&pixel, static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
            pixels.push_back(pixel & 0xFFFFFF);
        }
    copy->UnlockRect();
    copy->Release();
    return pixels;
}

// Draws one frame with frame() (which gives the names of the passes it
// drew) after a frame it takes as drawn: nothing changed, so nothing may be
// drawn, neither a pass nor a draw call nor a clear of the layer.
template <typename TFrame>
void ExpectSecondFrameDrawsNothing(TFrame frame)
{
    frame();
    const TD3D9TestCounters before = D3D9Test_Counters();
    EXPECT_EQ(frame(), "");
    EXPECT_EQ(D3D9Test_Counters().Draws, before.Draws);
    EXPECT_EQ(D3D9Test_Counters().Clears, before.Clears);
}

// Runs load() on a loader thread that queues its uploads while this thread
// performs them, `budget` at a time, as the loading window's frames do,
// until the loader is done and the queue empty. Returns the frames taken.
template <typename TLoad>
int LoadBesideTheMainThread(T3D_Render& render, int32_t budget, TLoad load)
{
    std::atomic<bool> loaded{false};
    std::thread loader([&] {
        render.UploadQueue_Begin();
        load();
        render.UploadQueue_End();
        loaded = true;
    });
    int frames = 0;
    while (!(loaded && render.UploadQueue_Empty())) {
        render.UploadQueue_Process(budget);
        frames++;
        std::this_thread::yield();
    }
    loader.join();
    return frames;
}

class TRecordingRenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearEngineErrorText();
        SetFatalStopHook(&ThrowRenderFatalStop);
        QX9_Render_Initialization();
        SetDirect3DCreate(&TRecordingDirect3D::Create);
        Render = std::make_unique<T3D_Render>();
        Render->Device = &Device;
        RegisterResourceDeviceLossHandlers();
    }

    void TearDown() override
    {
        FreeRender();
        SetDirect3DCreate(nullptr);
        SetFatalStopHook(nullptr);
        ClearEngineErrorText();
        QX9_Render_Initialization();
    }

    void FreeRender()
    {
        if (!Render)
            return;
        FreeRenderRegistries(*Render);
        Render.reset();
    }

    // Writes a file below the temporary folder; returns its program path.
    std::string Write(const std::string& relative, const std::vector<uint8_t>& bytes)
    {
        return Folder.WriteProgramFile(relative, std::string(bytes.begin(), bytes.end()));
    }

    TRecordingDevice Device;
    std::unique_ptr<T3D_Render> Render;
    TTempFolder Folder;
};

// A renderer with its device on a hidden 64 x 48 window.
class TDeviceRenderTest : public ::testing::Test {
protected:
    static constexpr int32_t Width = 64;
    static constexpr int32_t Height = 48;

    void SetUp() override
    {
        ClearEngineErrorText();
        SetFatalStopHook(&ThrowRenderFatalStop);
        QX9_Render_Initialization();
        D3D9Test_Clear();
        RegisterResourceDeviceLossHandlers();
        TWindowCreateParams params;
        params.ClassName = "RenderDeviceTest";
        params.Title = "Render device test";
        params.Width = Width;
        params.Height = Height;
        Window = Window_Create(params);
        ASSERT_NE(Window, nullptr);
        Render = std::make_unique<T3D_Render>();
        // Test frames are steps, not display frames: none waits for the display.
        Render->CreateDevice(Window, Width, Height, 0, static_cast<int32_t>(D3DPRESENT_INTERVAL_IMMEDIATE), 0, D3DFMT_D24S8);
        ASSERT_NE(Render->Device, nullptr);
    }

    void TearDown() override
    {
        if (Render) {
            FreeRenderRegistries(*Render);
            for (IDirect3DVertexDeclaration9* declaration : Render->VertexDecls)
                if (declaration != nullptr)
                    declaration->Release();
            Render->Device->Release();
            Render->Direct3D->Release();
            Render.reset();
        }
        Window_Shutdown();
        D3D9Test_Clear();
        SetFatalStopHook(nullptr);
        ClearEngineErrorText();
    }

    std::string Write(const std::string& relative, const std::vector<uint8_t>& bytes)
    {
        return Folder.WriteProgramFile(relative, std::string(bytes.begin(), bytes.end()));
    }

    HWND Window = nullptr;
    std::unique_ptr<T3D_Render> Render;
    TTempFolder Folder;
};
