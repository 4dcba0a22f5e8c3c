// The game's own frames on the software rasteriser (Mesa's llvmpipe behind
// SDL's offscreen video driver, no display), at 1280 x 1024, as processor
// time per frame: the sample's map with its clock running, the same map
// paused, a battle waiting for the player's order with the pointer still,
// and the camp. Each is the real program run by a replay script twice, with
// the state's frames differing by FrameSteps(); the difference of the two
// runs' processor time (all their threads, the rasteriser's too), divided by
// that, leaves out the start, the loading and the end.
//
// The reference, measured in the same run: one full-screen textured layer
// drawn by the Direct3D-like layer in this process at the same size. Each
// frame benchmark reports its cost also as a multiple of that layer
// ("layers"). Processor time, not wall time: a loaded machine inflates the
// wall time of the rasteriser's threads, not the work they do.
//
// The time column is the processor time per frame (manual time); the
// counters repeat it in ms with the layers. DUSKMARCH_BENCH_PROGRAM in the
// environment names another build's program (with its installation beside
// it) to measure instead of this build's, so that two builds are compared
// against the same run's reference; DUSKMARCH_BENCH_BASE names one to
// measure beside this build's (bench/BaseProgram.h).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/BaseProgram.h"
#include "platform/d3d9/D3D9.h"
#include "platform/window/Window.h"

namespace {

constexpr int ScreenWidth = 1280;
constexpr int ScreenHeight = 1024;
// The frames that tell the two runs of a state apart: 30, or
// DUSKMARCH_BENCH_FRAMES (1 to 1000) from the environment, more where the
// runs' start costs vary much (a loaded machine).
int FrameSteps()
{
    const char* text = std::getenv("DUSKMARCH_BENCH_FRAMES");
    const int frames = text != nullptr ? std::atoi(text) : 0;
    return frames >= 1 && frames <= 1000 ? frames : 30;
}
// Frames before the measured ones: the state settles (views fly in, the
// battle's opening moves play out).
constexpr int SettleFrames = 10;

// The processor time of one full-screen textured layer, ms; 0 until measured.
double LayerMs = 0;

// The program measured.
std::string Program()
{
    const char* other = std::getenv("DUSKMARCH_BENCH_PROGRAM");
    return other != nullptr && *other != 0 ? std::string(other) : std::string(DUSKMARCH_PROGRAM);
}

// A scratch folder, removed with everything in it.
struct TScratch {
    std::filesystem::path Path;
    TScratch()
    {
        char name[] = "/tmp/dm_frame_bench_XXXXXX";
        if (mkdtemp(name) != nullptr)
            Path = name;
    }
    ~TScratch()
    {
        std::error_code ec;
        if (!Path.empty())
            std::filesystem::remove_all(Path, ec);
    }
    std::string Write(const std::string& name, const std::string& text) const
    {
        const std::filesystem::path file = Path / name;
        std::ofstream(file) << text;
        return file.string();
    }
};

// The game's options with the screen at the benchmark's size, as the user's
// copy in the data home's game folder (the program reads that one first).
bool WriteUserOptions(const std::filesystem::path& dataHome, const std::string& program)
{
    std::ifstream in((std::filesystem::path(program).parent_path() / "Options_Game.ini").string());
    if (!in)
        return false;
    std::stringstream options;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("ScreenResolution=", 0) == 0)
            line = "ScreenResolution=" + std::to_string(ScreenWidth) + "," + std::to_string(ScreenHeight) +
                   (line.back() == '\r' ? "\r" : "");
        options << line << "\n";
    }
    std::error_code ec;
    std::filesystem::create_directories(dataHome / "Duskmarch", ec);
    std::ofstream(dataHome / "Duskmarch" / "Options_Game.ini") << options.str();
    return true;
}

// One run of the program with a data home of its own.
struct TGameRun {
    TScratch Home;
    std::string Err;
    pid_t Pid = -1;

    // Starts the program with the parameters; false when it cannot start.
    bool Start(const std::string& program, const std::vector<std::string>& parameters)
    {
        if (Home.Path.empty() || !WriteUserOptions(Home.Path, program))
            return false;
        Err = (Home.Path / "stderr.txt").string();
        const std::string out = (Home.Path / "stdout.txt").string();
        // Everything the child needs is made before the fork: this process
        // has the rasteriser's threads, and a child of a threaded process
        // only calls what is safe there.
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& parameter : parameters)
            argv.push_back(const_cast<char*>(parameter.c_str()));
        argv.push_back(nullptr);
        const std::vector<std::string> own = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                                              "XDG_DATA_HOME=" + Home.Path.string(), "DUSKMARCH_HEADLESS=1",
                                              "DUSKMARCH_FORCE_ACTIVE=1"};
        std::vector<char*> env;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view text(*entry);
            const std::string_view name = text.substr(0, text.find('='));
            bool replaced = name == "DISPLAY" || name == "WAYLAND_DISPLAY";
            for (const std::string& setting : own)
                replaced = replaced || std::string_view(setting).substr(0, setting.find('=')) == name;
            if (!replaced)
                env.push_back(*entry);
        }
        for (const std::string& setting : own)
            env.push_back(const_cast<char*>(setting.c_str()));
        env.push_back(nullptr);
        Pid = fork();
        if (Pid == 0) {
            const int errFd = open(Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (errFd >= 0)
                dup2(errFd, 2);
            const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (outFd >= 0)
                dup2(outFd, 1);
            execve(program.c_str(), argv.data(), env.data());
            _exit(127);
        }
        return Pid > 0;
    }

    // Waits for the program's end; its processor time in ms (user and
    // system, all threads), negative when it failed.
    double WaitCpuMs(std::string& error)
    {
        int status = 0;
        rusage usage{};
        if (Pid <= 0 || wait4(Pid, &status, 0, &usage) != Pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::ifstream in(Err);
            std::stringstream text;
            text << in.rdbuf();
            error = "the program failed: " + text.str().substr(0, 400);
            return -1;
        }
        const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000.0 + t.tv_usec / 1000.0; };
        return ms(usage.ru_utime) + ms(usage.ru_stime);
    }
};

// The new game of the sample with the mystic, onto the map with its first
// story event closed; the map starts paused. The scenario's scroll is clicked
// at its place on the 1600 x 1200 interface, scaled to this screen.
std::string NewGameOnTheMap()
{
    const int x = 500 * ScreenWidth / 1600, y = 500 * ScreenHeight / 1200;
    return "DMRP 1\n"
           "wait-window MainMenu_Window 900\n"
           "click Btn_NewGame\n"
           "wait-window SelectScenario_Window 300\n"
           "frames 2\n"
           "move " +
           std::to_string(x) + " " + std::to_string(y) +
           "\n"
           "down left\n"
           "frames 1\n"
           "up left\n"
           "frames 2\n"
           "click b_Yes\n"
           "wait-window SelectHero_Window 300\n"
           "frames 2\n"
           "click Btn_Mystic\n"
           "frames 2\n"
           "click b_Yes\n"
           "wait-window Map_Window 900\n"
           "wait-window Event_Window 300\n"
           "frames 3\n"
           "click b_Close\n"
           "wait-window Map_Window 300\n"
           "move 1200 60\n";
}

struct TFrameState {
    const char* Name;
    std::string Script; // up to the state; the frames follow
    bool Battle = false;
};

TFrameState State(int which)
{
    switch (which) {
    case 0:
        return {"map running", NewGameOnTheMap() + "click cb_Go\n"};
    case 1:
        return {"map paused", NewGameOnTheMap()};
    case 2:
        // The battle file's battle: the pointer off the field; the player's
        // side waits for its order once the opening moves are over.
        return {"battle, player's turn", "DMRP 1\nwait-window Battle_Window 600\nmove 1200 60\nframes 40\n", true};
    default:
        return {"camp", NewGameOnTheMap() + "click b_Army\nwait-window Tent_Window 300\nmove 1200 60\n"};
    }
}

// The processor time per frame of the state in the program: two runs side
// by side that differ by FrameSteps() frames (most of a run's time is spent
// waiting for its frames' turn, and processor time is counted per
// process); negative, with the error, when a run fails.
double PerFrameMs(const std::string& program, const TFrameState& frame, const TScratch& work, std::string& error)
{
    const int steps = FrameSteps();
    TGameRun runs[2];
    for (int run = 0; run < 2; ++run) {
        const int frames = SettleFrames + run * steps;
        const std::string script = work.Write("frames" + std::to_string(run) + ".dmrp",
                                              frame.Script + "frames " + std::to_string(frames) + "\nquit\n");
        std::vector<std::string> parameters{"--script", script, "--seed", "7"};
        if (frame.Battle) {
            parameters.push_back("--battle");
            parameters.push_back(std::string(DUSKMARCH_BATTLE_FIXTURES) + "/melee.ini");
        }
        if (!runs[run].Start(program, parameters)) {
            error = "the program does not start: " + program;
            return -1;
        }
    }
    double cpu[2] = {0, 0};
    for (int run = 0; run < 2; ++run)
        cpu[run] = runs[run].WaitCpuMs(error);
    if (cpu[0] < 0 || cpu[1] < 0)
        return -1;
    return (cpu[1] - cpu[0]) / steps;
}

void BM_Frame(benchmark::State& state)
{
    const TFrameState frame = State(static_cast<int>(state.range(0)));
    state.SetLabel(frame.Name);
    TScratch work;
    const std::string base = BaseProgram();
    double perFrameMs = 0, basePerFrameMs = 0;
    for (auto _ : state) {
        std::string error;
        perFrameMs = PerFrameMs(Program(), frame, work, error);
        if (perFrameMs >= 0 && !base.empty())
            basePerFrameMs = PerFrameMs(base, frame, work, error);
        if (perFrameMs < 0 || basePerFrameMs < 0) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(perFrameMs / 1000.0);
    }
    state.counters["cpu_ms_per_frame"] = perFrameMs;
    if (LayerMs > 0)
        state.counters["layers"] = perFrameMs / LayerMs;
    if (!base.empty()) {
        state.counters["base_cpu_ms_per_frame"] = basePerFrameMs;
        if (LayerMs > 0)
            state.counters["base_layers"] = basePerFrameMs / LayerMs;
    }
}

// Level 0 of a square texture of side texels, texel (x, y) given by
// texel(x, y); false when it does not lock.
template <typename TTexel, typename TFill>
bool FillTexture(IDirect3DTexture9* texture, int side, TFill texel)
{
    D3DLOCKED_RECT locked;
    if (texture->LockRect(0, &locked, nullptr, 0) != D3D_OK)
        return false;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            reinterpret_cast<TTexel*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] = texel(x, y);
    texture->UnlockRect(0);
    return true;
}

// The layers' colour pattern.
uint32_t PatternTexel(int x, int y)
{
    return 0xFF000000u | static_cast<uint32_t>((x * 7) & 255) << 16 | static_cast<uint32_t>((y * 5) & 255) << 8 |
           static_cast<uint32_t>((x ^ y) & 255);
}

// The reference: full-screen textured layers drawn by the Direct3D-like
// layer into a back buffer of the screen's size and presented, against
// frames that only clear and present; the difference per layer.
class TLayerDevice {
public:
    TLayerDevice()
    {
        // The rasteriser without a display, as the program's own runs have.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("DUSKMARCH_HEADLESS", "1", 1);
        TWindowCreateParams params;
        params.ClassName = "FrameBench";
        params.Title = "Frame bench";
        params.Width = ScreenWidth;
        params.Height = ScreenHeight;
        Window = Window_Create(params);
        Direct3D = Window != nullptr ? Direct3DCreate9(D3D_SDK_VERSION) : nullptr;
        if (Direct3D == nullptr)
            return;
        D3DPRESENT_PARAMETERS present{};
        present.BackBufferWidth = ScreenWidth;
        present.BackBufferHeight = ScreenHeight;
        present.BackBufferCount = 1;
        present.SwapEffect = D3DSWAPEFFECT_DISCARD;
        present.hDeviceWindow = Window;
        present.Windowed = TRUE;
        present.EnableAutoDepthStencil = TRUE;
        present.AutoDepthStencilFormat = D3DFMT_D24S8;
        present.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        if (Direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, Window, 0x44, &present, &Device) != D3D_OK)
            return;
        static const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITIONT, 0},
            {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
            {0, 24, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
            D3DDECL_END,
        };
        Device->CreateVertexDeclaration(elements, &Declaration);
        static const char* const shader = "//GLSL-PS\nvoid ps_main() { oC0 = texture(s0, v_T0.xy) * v_C0; }\n";
        Device->CreatePixelShader(shader, std::strlen(shader), &Shader);
        // A 256² pattern, filtered and repeated over the screen as a layer of
        // the interface would be.
        if (Device->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &Texture, nullptr) == D3D_OK)
            FillTexture<uint32_t>(Texture, 256, PatternTexel);
        Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        Device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        Device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    }
    ~TLayerDevice()
    {
        for (IUnknownLike* object : std::initializer_list<IUnknownLike*>{SunDepthTexture, LandTexture, LandPixel,
                                                                          LandVertex, LandDeclaration, Texture,
                                                                          Shader, Declaration, Device, Direct3D})
            if (object != nullptr)
                object->Release();
        if (Window != nullptr)
            Window_Shutdown();
    }
    bool Ready() const { return Texture != nullptr && Shader != nullptr && Declaration != nullptr; }

    // The map land's pixel program of the installation measured, fed by a
    // vertex program that gives every pixel four blended slots, a lit normal
    // and a place on the sun's depth map; false when it does not build. Its
    // textures are read as the map reads them: the atlas and the normal map
    // with their mipmaps, filtered between levels (each read a few texels
    // wide on the screen), and a sun depth map of the map's size (2048²,
    // 32-bit float) texel by texel.
    bool PrepareLand()
    {
        if (Device->CreateTexture(512, 512, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &LandTexture,
                                  nullptr) != D3D_OK ||
            Device->CreateTexture(2048, 2048, 1, 0, D3DFMT_R32F, D3DPOOL_MANAGED, &SunDepthTexture, nullptr) != D3D_OK)
            return false;
        // Casters in blocks, empty texels and ground behind them.
        if (!FillTexture<uint32_t>(LandTexture, 512, PatternTexel) ||
            !FillTexture<float>(SunDepthTexture, 2048, [](int x, int y) { return ((x / 37 + y / 29) % 3) * 0.5f; }))
            return false;
        std::ifstream in((std::filesystem::path(Program()).parent_path() / "Landscape" / "Shaders" / "Land_PS.bin")
                             .string(),
                         std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string land = text.str();
        static const char* const vertex =
            "//GLSL-VS\n"
            "void vs_main() {\n"
            "    oPos = vec4(POSITION.xyz, 1.0);\n"
            "    vec2 uv = TEXCOORD0.xy * 6.0;\n"
            "    v_T0 = vec4(uv, uv + vec2(0.31, 0.07));\n"
            "    v_T6 = vec4(uv + vec2(0.13, 0.41), uv + vec2(0.57, 0.23));\n"
            "    v_T7 = vec4(0.4, 0.3, 0.2, 0.1);\n"
            "    v_T1 = vec4(0.0, 1.0, 0.0, 0.3);\n"
            "    v_T2 = vec4(1.0, 0.0, 0.0, 0.9);\n"
            "    v_T3 = vec4(0.0, 0.0, 1.0, 0.3);\n"
            "    v_T4 = vec4(0.0, 0.0, -10.0, 10.0);\n"
            "    v_T5 = vec4(TEXCOORD0.xy, 0.5, 1.0);\n"
            "    v_C0 = vec4(0.0, 1.0, 0.0, 1.0);\n"
            "    v_C1 = vec4(0.0, 5.0, 0.0, 0.6);\n"
            "}\n";
        static const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
            D3DDECL_END,
        };
        if (land.empty() || Device->CreateVertexDeclaration(elements, &LandDeclaration) != D3D_OK ||
            Device->CreateVertexShader(vertex, std::strlen(vertex), &LandVertex) != D3D_OK ||
            Device->CreatePixelShader(land.data(), land.size(), &LandPixel) != D3D_OK)
            return false;
        return true;
    }
    void LandFrame(int layers)
    {
        Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        Device->SetVertexDeclaration(LandDeclaration);
        Device->SetVertexShader(LandVertex);
        Device->SetPixelShader(LandPixel);
        // The atlas and the normal map: the one pattern.
        for (DWORD stage : {0u, 2u}) {
            Device->SetTexture(stage, LandTexture);
            for (D3DSAMPLERSTATETYPE filter : {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MIPFILTER})
                Device->SetSamplerState(stage, filter, D3DTEXF_LINEAR);
        }
        Device->SetTexture(3, SunDepthTexture);
        Device->SetSamplerState(3, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        Device->SetSamplerState(3, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        // Ambient, gamma, sky; sun power; fog; colours; normal and gloss;
        // the scene's factors; the shadow ring; tints.
        float constants[21][4] = {};
        const float rows[][5] = {{0, 1, 1, 1, 1},       {3, 10, 0, 0, 0},     {4, 0.99f, 50, 100, 0.5f},
                                 {5, 0.6f, 0.7f, 0.8f, 1}, {6, 1, 0.95f, 0.9f, 1}, {7, 0.4f, 0.45f, 0.5f, 1},
                                 {8, 1, 1, 0, 0},       {9, 0.5f, 1, 0.5f, 1}, {12, 0.004f, 0.004f, 0.5f, 0}};
        for (const auto& row : rows)
            for (int k = 0; k < 4; ++k)
                constants[static_cast<int>(row[0])][k] = row[k + 1];
        Device->SetPixelShaderConstantF(0, &constants[0][0], 21);
        struct TVertex {
            float X, Y, Z, U, V;
        } const quad[4] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {1, -1, 0.5f, 1, 1}, {-1, -1, 0.5f, 0, 1}};
        static const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
        for (int i = 0; i < layers; ++i)
            Device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, quad, sizeof(TVertex));
        Device->SetVertexShader(nullptr);
        Device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    void Frame(int layers)
    {
        Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        Device->SetVertexDeclaration(Declaration);
        Device->SetPixelShader(Shader);
        Device->SetTexture(0, Texture);
        const float w = ScreenWidth, h = ScreenHeight, u = w / 256.0f, v = h / 256.0f;
        struct TVertex {
            float X, Y, Z, Rhw, U, V;
            D3DCOLOR Color;
        } const quad[4] = {{-0.5f, -0.5f, 0, 1, 0, 0, 0xFFFFFFFF},
                           {w - 0.5f, -0.5f, 0, 1, u, 0, 0xFFFFFFFF},
                           {w - 0.5f, h - 0.5f, 0, 1, u, v, 0xFFFFFFFF},
                           {-0.5f, h - 0.5f, 0, 1, 0, v, 0xFFFFFFFF}};
        static const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
        for (int i = 0; i < layers; ++i)
            Device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, quad, sizeof(TVertex));
        Device->Present(nullptr, nullptr, nullptr, nullptr);
    }

private:
    HWND Window = nullptr;
    IDirect3D9* Direct3D = nullptr;
    IDirect3DDevice9* Device = nullptr;
    IDirect3DVertexDeclaration9* Declaration = nullptr;
    IDirect3DPixelShader9* Shader = nullptr;
    IDirect3DTexture9* Texture = nullptr;
    IDirect3DVertexDeclaration9* LandDeclaration = nullptr;
    IDirect3DVertexShader9* LandVertex = nullptr;
    IDirect3DPixelShader9* LandPixel = nullptr;
    IDirect3DTexture9* LandTexture = nullptr;
    IDirect3DTexture9* SunDepthTexture = nullptr;
};

// Processor time of the whole process (the rasteriser's threads too), ms.
double ProcessCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The processor time of one layer: frames of `layers` layers against frames
// of none, drawn by `frame` after a warm frame (programs linked, textures
// uploaded), per layer.
double PerLayerMs(TLayerDevice& device, void (TLayerDevice::*frame)(int), int layers, int frames)
{
    (device.*frame)(layers);
    double cost[2] = {0, 0};
    for (int drawn : {0, layers}) {
        const double start = ProcessCpuMs();
        for (int f = 0; f < frames; ++f)
            (device.*frame)(drawn);
        cost[drawn == 0 ? 0 : 1] = ProcessCpuMs() - start;
    }
    return (cost[1] - cost[0]) / (frames * layers);
}

void BM_FullScreenLayer(benchmark::State& state)
{
    TLayerDevice device;
    if (!device.Ready()) {
        state.SkipWithError("no Direct3D-like device");
        return;
    }
    double perLayer = 0;
    for (auto _ : state) {
        perLayer = PerLayerMs(device, &TLayerDevice::Frame, 8, 20);
        state.SetIterationTime(perLayer / 1000.0);
    }
    LayerMs = perLayer;
    state.counters["cpu_ms_per_layer"] = perLayer;
}

// The map land's pixel program over the whole screen, the same way: what
// the program costs a frame where the land fills the view.
void BM_LandLayer(benchmark::State& state)
{
    TLayerDevice device;
    if (!device.Ready() || !device.PrepareLand()) {
        state.SkipWithError("the land's program does not build");
        return;
    }
    double perLayer = 0;
    for (auto _ : state) {
        perLayer = PerLayerMs(device, &TLayerDevice::LandFrame, 4, 10);
        state.SetIterationTime(perLayer / 1000.0);
    }
    state.counters["cpu_ms_per_layer"] = perLayer;
    if (LayerMs > 0)
        state.counters["layers"] = perLayer / LayerMs;
}

} // namespace

// The reference first: the frames' multiples use it.
BENCHMARK(BM_FullScreenLayer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LandLayer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame)->DenseRange(0, 3)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
