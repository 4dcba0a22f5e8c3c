// The renderer on the real Direct3D-9-like layer: device creation, retries
// through injected failures, and recovery from a lost device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/d3d9/D3D9_TestHook.h"
#include "render/QX9_Render.h"
#include "render/resources/QX9_Render_Shaders.h"
#include "tests/support/FatalStop.h"
#include "tests/support/TestSupport.h"

namespace {

// Gives each test a small window with a renderer on it, then makes device calls fail or the device
// get lost through the D3D9Test_ functions, and reads the renderer's fields, the error text and
// the counters. ThrowingStop turns a fatal stop into a TFatalStopped exception, so a test can
// expect the stop and go on. The device-loss handlers are global: the fixture empties them, a test
// fills them with lambdas that append to Steps, and TearDown puts the old ones back. The last test
// shares one device between two threads under RenderLock.
std::vector<std::string> Steps;

// Owns the window and the renderer of one test. Global state is reset both before and after, since
// the error text, the stop hook, the injected failures and the handlers would otherwise leak into
// the next test.
class QX9_RenderDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearEngineErrorText();
        SetFatalStopHook(&ThrowingStop);
        QX9_Render_Initialization();
        D3D9Test_Clear();
        Steps.clear();
        // The handlers registered at start-up are put back for the tests after this one.
        SavedHandlers = DeviceLossHandlers;
        // With no handlers set, a device loss runs just what the test itself installs. The old set
        // must be saved before this line.
        DeviceLossHandlers = {};
        TWindowCreateParams params;
        params.ClassName = "RenderTest";
        params.Title = "Render test";
        params.Width = 64;
        params.Height = 48;
        Window = Window_Create(params);
        // A failed ASSERT in SetUp skips the test body, but TearDown still runs. That is why
        // TearDown checks the renderer, the targets and the device for null.
        ASSERT_NE(Window, nullptr);
        Render = std::make_unique<T3D_Render>();
        Render->CreateDevice(Window, 64, 48, 0, static_cast<int32_t>(D3DPRESENT_INTERVAL_IMMEDIATE), 0, D3DFMT_D24S8);
        ASSERT_NE(Render->Device, nullptr);
    }
    void TearDown() override
    {
        // The renderer leaves its device objects alone; the test frees them.
        if (Render) {
            // Objects made by the device go first, then the device, then the Direct3D object that
            // created it. The window is closed last, when nothing draws into it any more.
            for (IDirect3DVertexDeclaration9* declaration : Render->VertexDecls)
                if (declaration != nullptr)
                    declaration->Release();
            if (Render->BackBuffer != nullptr)
                Render->BackBuffer->Release();
            if (Render->DepthSurface != nullptr)
                Render->DepthSurface->Release();
            if (Render->Device != nullptr)
                Render->Device->Release();
            Render->Direct3D->Release();
            Render.reset();
        }
        Window_Shutdown();
        SetFatalStopHook(nullptr);
        ClearEngineErrorText();
        QX9_Render_Initialization();
        D3D9Test_Clear();
        DeviceLossHandlers = SavedHandlers;
    }

    HWND Window = nullptr;
    std::unique_ptr<T3D_Render> Render;
    TDeviceLossHandlers SavedHandlers;
};

} // namespace

TEST_F(QX9_RenderDeviceTest, CreateDeviceKeepsTargetsAndMakesTheTenDeclarations)
{
    EXPECT_NE(Render->BackBuffer, nullptr);
    EXPECT_NE(Render->DepthSurface, nullptr);
    for (IDirect3DVertexDeclaration9* declaration : Render->VertexDecls)
        EXPECT_NE(declaration, nullptr);
    EXPECT_EQ(Render->ScreenWidth, 64);
    EXPECT_EQ(Render->ScreenHeight, 48);
    EXPECT_EQ(Render->Fullscreen, 0);
    EXPECT_EQ(Render->VertexShaderLevel, 30);
    EXPECT_EQ(Render->PixelShaderLevel, 30);
    EXPECT_EQ(Render->MaxMultisample, 0);
    EXPECT_EQ(Render->TargetFormats, (std::array<uint8_t, 8>{1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_GE(Render->Parallelizer.WorkerCount, 2);
    DWORD value = 0;
    // The value is read back from the device, so this checks the state that was really set and not
    // a copy kept by the renderer.
    Render->Device->GetRenderState(D3DRS_ZENABLE, &value);
    EXPECT_EQ(value, static_cast<DWORD>(TRUE));
    Render->Device->GetRenderState(D3DRS_SHADEMODE, &value);
    EXPECT_EQ(value, D3DSHADE_GOURAUD);
    EXPECT_EQ(Render->CurrentVertexFormat, 0);
    EXPECT_EQ(Render->CurrentScene, -1);
    EXPECT_EQ(Render->CursorSprite, -1);
    EXPECT_EQ(Render->StageCache[15].TextureIndex, -1);
    // A sprite vertex is seven floats of four bytes, 28 in all. The draws further down pass the
    // same stride and lay out their vertices by it.
    EXPECT_EQ(VertexFormatStride[MESH_SPRITE], 28);
    EXPECT_EQ(VertexFormatNames[MESH_LANDSKAPE], "MESH_LANDSKAPE");
}

TEST_F(QX9_RenderDeviceTest, DeclarationStridesMatchTheirElements)
{
    // Each format's last element ends exactly at its stride.
    for (int32_t format = 1; format <= VertexFormatCount; format++) {
        const D3DVERTEXELEMENT9* elements = VertexFormatElements(format);
        ASSERT_NE(elements, nullptr);
        // Walks to the element just before the end mark, whose stream is 0xFF. The search starts
        // by looking at index 1, so each format needs at least one real element.
        int last = 0;
        while (elements[last + 1].Stream != 0xFF)
            last++;
        // Byte sizes indexed by the element type, from D3DDECLTYPE_FLOAT1 (0) to
        // D3DDECLTYPE_SHORT4N (10). A two-float element at offset 20, for example, would end at 20
        // + 8 = 28.
        static const int sizes[] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8};
        EXPECT_EQ(elements[last].Offset + sizes[elements[last].Type], VertexFormatStride[format])
            << VertexFormatNames[format];
    }
    // Formats count from 1 to 10, so 0 and 11 are the nearest numbers on either side that must
    // give null. The array of declarations counts from 0, hence the minus one where it is indexed.
    EXPECT_EQ(VertexFormatElements(0), nullptr);
    EXPECT_EQ(VertexFormatElements(11), nullptr);
}

TEST_F(QX9_RenderDeviceTest, RetriedCallSurvivesTenFailuresAndStopsOnTheEleventh)
{
    IDirect3DTexture9* texture = nullptr;
    // The next ten calls of CreateTexture fail. D3DRetry runs the lambda again after each failure,
    // and the eleventh run reaches the real call and fills the texture.
    D3D9Test_FailCalls("CreateTexture", D3DERR_OUTOFVIDEOMEMORY, 10);
    D3DRetry(D3DOP_CreateTexture, [&] {
        return Render->Device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
    });
    ASSERT_NE(texture, nullptr);
    texture->Release();
    // Success sets the failure count back to 0 and leaves no error text. Without that, the next
    // block would start with ten failures behind it and stop too early.
    EXPECT_EQ(D3DFailureCount.load(), 0);
    EXPECT_EQ(GetEngineErrorText(), "");

    // One failure more than before uses up the last attempt, so the retry ends in a fatal stop,
    // which the hook turns into the expected exception.
    D3D9Test_FailCalls("CreateTexture", D3DERR_OUTOFVIDEOMEMORY, 11);
    EXPECT_THROW(D3DRetry(D3DOP_CreateTexture,
                          [&] {
                              return Render->Device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                                   &texture, nullptr);
                          }),
                 TFatalStopped);
    EXPECT_EQ(GetEngineErrorText(), "\n\rD3D.CreateTexture: D3DERR_OUTOFVIDEOMEMORY -> DIRECT3D ERROR!");
}

TEST_F(QX9_RenderDeviceTest, ShaderThatIsRefusedStopsNamingItsFileOnce)
{
    TTempFolder folder;
    struct TRow {
        const char* Name;
        uint8_t Vertex;
        std::string Code;
        std::string Reason; // the start of what the file is said to be
        const char* Operation;
    };
    // The first row carries the right mark but uses an unknown identifier, so it fails in the
    // compiler. The second is loaded as a vertex shader though marked as a pixel shader, and is
    // refused for its mark.
    const TRow rows[] = {
        {"Broken_PS.bin", 0, "//GLSL-PS\nvoid ps_main() { oC0 = undefinedThing; }\n", "DOES NOT COMPILE:\n",
         "D3D.CreatePixelShader"},
        {"Marked_VS.bin", 1, "//GLSL-PS\nvoid ps_main() { oC0 = vec4(1.0); }\n", "NO //GLSL-VS MARK!",
         "D3D.CreateVertexShader"},
    };
    for (const TRow& row : rows) {
        // The previous row ended in a fatal stop and left its text behind. The checks on the start
        // and end of the text need it to hold this row's messages alone.
        ClearEngineErrorText();
        QX9_Render_Initialization();
        const std::string file = folder.WriteProgramFile(row.Name, row.Code);
        // The capture must be closed before another one starts. EXPECT_THROW catches the exception
        // in between, so the closing call is reached even though the load stops.
        testing::internal::CaptureStderr();
        EXPECT_THROW(Render->Shader_Load(file, row.Vertex), TFatalStopped) << row.Name;
        const std::string printed = testing::internal::GetCapturedStderr();
        const std::string text = GetEngineErrorText();
        const std::string head = "\n\rT3D_Shader.Upload(" + LowerCaseStr(file) + ") -> " + row.Reason;
        EXPECT_EQ(text.substr(0, head.size()), head) << text;
        const std::string tail = std::string("\n\r") + row.Operation + ": D3DERR_INVALIDCALL -> DIRECT3D ERROR!";
        // Guards the subtraction below: the sizes are unsigned, so a text shorter than the tail
        // would wrap to a huge position and substr would throw.
        ASSERT_GE(text.size(), tail.size());
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
        // One line names the file; the compiler's messages come once, in it,
        // and nothing goes to stderr on the way.
        EXPECT_EQ(text.find(LowerCaseStr(row.Name)), text.rfind(LowerCaseStr(row.Name))) << text;
        // The search starts after the leading line break, two characters long. The next break must
        // be the one that opens the tail, so no third message stands between the two.
        EXPECT_EQ(text.find("\n\r", 2), text.size() - tail.size()) << text;
        EXPECT_EQ(printed, "") << row.Name;
        if (row.Vertex == 0) {
            EXPECT_NE(text.find("undefinedThing"), std::string::npos) << text;
        }
    }
    // The registry keeps the slots of the files that stopped; free them.
    for (T3D_Shader*& shader : Render->Shaders) {
        delete shader;
        shader = nullptr;
    }
}

TEST_F(QX9_RenderDeviceTest, LostDeviceRecoversThroughCheckDevice)
{
    DeviceLossHandlers.ReleaseMeshes = [](T3D_Render&) { Steps.push_back("release meshes"); };
    DeviceLossHandlers.ReleaseTextures = [](T3D_Render&) { Steps.push_back("release textures"); };
    DeviceLossHandlers.ReleaseShaders = [](T3D_Render&) { Steps.push_back("release shaders"); };
    DeviceLossHandlers.ReleasePassQuads = [](T3D_Render&) { Steps.push_back("release quads"); };
    DeviceLossHandlers.RestoreShaders = [](T3D_Render& r) {
        // Records whether the back buffer was already there. The list expected below has the plain
        // text, so the targets must be fetched again before the shaders are restored.
        Steps.push_back(r.BackBuffer != nullptr ? "restore shaders" : "restore shaders without targets");
    };
    DeviceLossHandlers.RestoreTextures = [](T3D_Render&) { Steps.push_back("restore textures"); };
    DeviceLossHandlers.RestoreMeshes = [](T3D_Render&) { Steps.push_back("restore meshes"); };
    DeviceLossHandlers.RestorePassQuads = [](T3D_Render&) { Steps.push_back("restore quads"); };
    DeviceLossHandlers.MarkConstantsChanged = [](T3D_Render&) { Steps.push_back("constants changed"); };
    // The cached state is filled with values that a fresh renderer would not have, so that the
    // checks after the recovery can tell a real reset from fields nobody touched.
    Render->CurrentVertexFormat = 6;
    Render->CurrentKey = {0xFF, 0x12};
    Render->CurrentVertexShader = 3;
    Render->CurrentPixelShader = 4;
    Render->StageCache[0].TextureIndex = 7;
    Render->StageCache[9].TextureIndex = 2;
    Render->StageCache[9].BoundKnown = 1;

    EXPECT_TRUE(Render->CheckDevice());
    D3D9Test_LoseDevice(2);
    EXPECT_FALSE(Render->CheckDevice()); // lost, asked twice
    EXPECT_EQ(Render->DeviceState, 1);
    // While the device is merely lost, nothing is released yet. The release handlers run at the
    // next check, when the device can be reset.
    EXPECT_TRUE(Steps.empty());
    // One failing Reset splits the recovery in two: the first check releases everything and ends
    // in state 3, and the next one tries Reset again.
    D3D9Test_FailResets(1, D3DERR_DEVICELOST);
    EXPECT_FALSE(Render->CheckDevice()); // resettable, released, Reset failed
    EXPECT_EQ(Render->DeviceState, 3);
    EXPECT_EQ(Render->BackBuffer, nullptr);
    EXPECT_EQ(Steps,
              (std::vector<std::string>{"release meshes", "release textures", "release shaders", "release quads"}));
    EXPECT_TRUE(Render->CheckDevice()); // Reset, restore
    EXPECT_EQ(Render->DeviceState, 0);
    // Each release step appears once although Reset was tried twice, so the second check must not
    // release again. Shaders come back before textures and meshes, and the constants are marked
    // last.
    EXPECT_EQ(Steps, (std::vector<std::string>{"release meshes", "release textures", "release shaders", "release quads",
                                               "restore shaders", "restore textures", "restore meshes", "restore quads",
                                               "constants changed"}));
    EXPECT_NE(Render->BackBuffer, nullptr);
    EXPECT_NE(Render->DepthSurface, nullptr);
    // This is -1, not the 0 seen after CreateDevice. No real format matches it, so the next
    // request for a format cannot be taken as already set.
    EXPECT_EQ(Render->CurrentVertexFormat, -1);
    EXPECT_EQ(Render->CurrentKey.Mask, 0u);
    EXPECT_EQ(Render->CurrentKey.Value, 0u);
    EXPECT_EQ(Render->CurrentVertexShader, -1);
    EXPECT_EQ(Render->CurrentPixelShader, -1);
    for (const T3D_TextureStage& stage : Render->StageCache) {
        EXPECT_EQ(stage.TextureIndex, -1);
        EXPECT_EQ(stage.BoundKnown, 0);
    }

    // The device itself starts from its defaults: the next draw sets every
    // GL state afresh.
    const char* ps = "//GLSL-PS\nvoid ps_main() { oC0 = v_C0; }\n";
    IDirect3DPixelShader9* shader = nullptr;
    ASSERT_EQ(Render->Device->CreatePixelShader(ps, std::strlen(ps), &shader), D3D_OK);
    // The counter is read just before the draw, so the later check counts this draw alone and not
    // what the recovery did.
    uint64_t before = D3D9Test_Counters().FullStateApplies;
    Render->Device->SetVertexDeclaration(Render->VertexDecls[MESH_SPRITE - 1]);
    Render->Device->SetPixelShader(shader);
    // Four vertices of seven floats, all zero. The picture does not matter here; the draw serves
    // to make the device apply its states.
    float vertices[4 * 7] = {};
    const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
    ASSERT_EQ(
        Render->Device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, vertices, 28),
        D3D_OK);
    EXPECT_EQ(D3D9Test_Counters().FullStateApplies, before + 1);
    shader->Release();
}

TEST_F(QX9_RenderDeviceTest, ImmediatelyResettableDeviceRecoversInOneCall)
{
    // With a count of 0 the device never answers that it is lost and can be reset at the first
    // check. The fixture left the handlers empty, so the recovery also has to work without any.
    D3D9Test_LoseDevice(0);
    EXPECT_TRUE(Render->CheckDevice());
    EXPECT_EQ(Render->DeviceState, 0);
    EXPECT_EQ(D3D9Test_Counters().Resets, 1u);
}

namespace {

// Adds nothing to the fixture; the separate suite name lets a gtest filter pick or leave out the
// threaded test.
class QX9_RenderDeviceThreadTest : public QX9_RenderDeviceTest {};

} // namespace

TEST_F(QX9_RenderDeviceThreadTest, TwoThreadsTakingTurnsUnderRenderLockBothDrawTheirFrames)
{
    IDirect3DDevice9* device = Render->Device;
    // The shader outputs pixel constant 0 unchanged, so the colour read back shows whose constants
    // were in force during the draw.
    const char* text = "//GLSL-PS\nvoid ps_main() { oC0 = PC[0]; }\n";
    IDirect3DPixelShader9* shader = nullptr;
    ASSERT_EQ(device->CreatePixelShader(text, std::strlen(text), &shader), D3D_OK);
    IDirect3DTexture9* targets[2] = {};
    IDirect3DSurface9* surfaces[2] = {};
    IDirect3DSurface9* copies[2] = {};
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &targets[i],
                                        nullptr),
                  D3D_OK);
        targets[i]->GetSurfaceLevel(0, &surfaces[i]);
        // GetRenderTargetData needs a system-memory surface with the size and format of its
        // source, so each target gets a matching copy.
        ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copies[i], nullptr),
                  D3D_OK);
    }
    // The turn counter is read and changed under RenderLock alone. Each thread writes its own
    // element of wrong, and the main thread reads both after the joins.
    int turn = 0;
    int wrong[2] = {0, 0};
    const int rounds = 10;
    auto worker = [&](int me) {
        // The round has no step in the loop head. It advances only when the thread had its turn;
        // otherwise the lock is released and the loop tries again.
        for (int round = 0; round < rounds;) {
            RenderLock.Enter();
            if (turn % 2 == me) {
                // Thread 0 draws red and thread 1 blue, while green grows by a tenth per round. A
                // frame of the other thread or of an earlier round therefore shows up as a wrong
                // colour.
                float colour[4] = {me == 0 ? 1.0f : 0.0f, round / 10.0f, me == 1 ? 1.0f : 0.0f, 1.0f};
                device->BeginScene();
                // All the state the draw needs is set anew in every turn, because the other thread
                // has used the same device in the meantime and left its own target and constants.
                device->SetRenderTarget(0, surfaces[me]);
                device->SetDepthStencilSurface(nullptr);
                device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
                device->SetVertexDeclaration(Render->VertexDecls[MESH_SPRITE - 1]);
                device->SetPixelShader(shader);
                device->SetPixelShaderConstantF(0, colour, 1);
                // The quad runs from -0.5 to 7.5, eight units for eight pixels. Direct3D 9 puts
                // pixel centres on whole numbers, so the half shift makes it cover the target
                // exactly.
                float v[4 * 7] = {-0.5f, -0.5f, 0, 1, 0, 0, 0, 7.5f,  -0.5f, 0, 1, 0, 0, 0,
                                  7.5f,  7.5f,  0, 1, 0, 0, 0, -0.5f, 7.5f,  0, 1, 0, 0, 0};
                const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
                D3DRetry(D3DOP_DrawIndexedPrimitiveUP, [&] {
                    return device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, v, 28);
                });
                device->EndScene();
                D3DRetry(D3DOP_GetRenderTargetData,
                         [&] { return device->GetRenderTargetData(surfaces[me], copies[me]); });
                D3DLOCKED_RECT locked;
                copies[me]->LockRect(&locked, nullptr, D3DLOCK_READONLY);
                // Points at row 4, column 4: four times the pitch, plus 16 bytes for four pixels.
                // The bytes of a pixel are blue, green, red, alpha, so p[0] is blue and p[2] red.
                const uint8_t* p = static_cast<const uint8_t*>(locked.pBits) + 4 * locked.Pitch + 16;
                // Round 5 gives 127.5, which lround takes to 128, while the device may store 127.
                // The comparison therefore allows green to be off by one.
                int green = static_cast<int>(std::lround(round / 10.0 * 255));
                if (p[2] != (me == 0 ? 255 : 0) || p[0] != (me == 1 ? 255 : 0) || std::abs(p[1] - green) > 1)
                    wrong[me]++;
                copies[me]->UnlockRect();
                turn++;
                round++;
            }
            RenderLock.Leave();
            // The yield comes after the lock is released, so a thread waiting for its turn lets
            // the other one in instead of taking the lock straight back.
            std::this_thread::yield();
        }
    };
    std::thread first(worker, 0), second(worker, 1);
    // Both threads use this function's locals by reference, so they must have ended before the
    // counters are read and the surfaces released.
    first.join();
    second.join();
    EXPECT_EQ(turn, 2 * rounds);
    EXPECT_EQ(wrong[0], 0);
    EXPECT_EQ(wrong[1], 0);
    for (int i = 0; i < 2; i++) {
        copies[i]->Release();
        surfaces[i]->Release();
        targets[i]->Release();
    }
    shader->Release();
}
