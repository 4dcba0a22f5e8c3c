#include "tests/screens/ScreenHarness.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "engine/sound/QX9_Sound.h"
#include "engine/QX9_System.h"
#include "engine/QX9_System_Window.h"
#include "model/Support.h"
#include "model/tables/Global.h"
#include "model/world/World_Tables.h"
#include "platform/d3d9/D3D9.h"
#include "platform/os/OS.h"
#include "platform/window/Window.h"
#include "platform/window/WindowSDL.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render_Passes.h"
#include "render/QX9_Render_Scenes.h"
#include "render/resources/QX9_Render_Png.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/terrain/Landscape_Pipeline.h"
#include "screens/Duskmarch_MapControl.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/front/Duskmarch_GameWiring.h"
#include "screens/front/Duskmarch_Loading.h"
#include "screens/front/Duskmarch_LoadingState.h"
#include "screens/front/menus/Duskmarch_MainMenu.h"
#include "screens/front/menus/Duskmarch_Options.h"
#include "screens/front/Duskmarch_Startup.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_HintTexts.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/map/Duskmarch_Map.h"
#include "screens/map/events/Duskmarch_EventWindow.h"
#include "screens/map/saves/Duskmarch_SaveLoad.h"
#include "tests/render/RenderTestSupport.h"
#include "tests/support/WorldBuilder.h"
#include "screens/map/events/Duskmarch_EventState.h"
#include "screens/map/Duskmarch_MapState.h"
#include "screens/kit/Duskmarch_KitState.h"

namespace {

const char* const Variables[4] = {"DISPLAY", "SDL_VIDEODRIVER", "DUSKMARCH_FORCE_ACTIVE", "SDL_AUDIODRIVER"};

uint32_t Clock = 100000;
uint32_t HarnessClock()
{
    return Clock;
}

TGUI_Window* PendingOpen = nullptr;
bool* PendingHeld = nullptr;
TGUI_Window* PendingClose = nullptr;

// The driver: under the screen, it posts the open and close requests from
// inside a frame step (a request made between steps is dropped by the next one).
void DriverHandler(int32_t state, TGUI_Window* window)
{
    // A close is asked for while the screen covers the driver.
    if (PendingClose != nullptr && (state == GUI_STATE_ACTIVE || state == GUI_STATE_INACTIVE)) {
        RequestScreenClose(PendingClose);
        PendingClose = nullptr;
    }
    if (state != GUI_STATE_ACTIVE)
        return;
    // An empty frame with the cursor until a screen covers it.
    RenderAndPresentScene(window->DrawScene);
    if (PendingOpen == nullptr)
        return;
    RequestScreenOpen(PendingOpen, PendingHeld);
    PendingOpen = nullptr;
    PendingHeld = nullptr;
}

std::string BuildFolder()
{
    return std::filesystem::path(DUSKMARCH_PROGRAM).parent_path().parent_path().string();
}

SDL_Keycode KeycodeOf(int32_t virtualKey)
{
    switch (virtualKey) {
    case 13:
        return SDLK_RETURN;
    case 27:
        return SDLK_ESCAPE;
    case 32:
        return SDLK_SPACE;
    case 35:
        return SDLK_END;
    case 36:
        return SDLK_HOME;
    case 38:
        return SDLK_UP;
    case 40:
        return SDLK_DOWN;
    // The numeric pad's plus and minus: as letters' codes they would be 'k'
    // and 'm'.
    case 0x6B:
        return SDLK_KP_PLUS;
    case 0x6D:
        return SDLK_KP_MINUS;
    default:
        // F1 to F12 (0x70..0x7B), as the window layer maps them back.
        if (virtualKey >= 0x70 && virtualKey <= 0x7B)
            return static_cast<SDL_Keycode>(SDLK_F1 + (virtualKey - 0x70));
        if (virtualKey >= 'A' && virtualKey <= 'Z')
            return static_cast<SDL_Keycode>(virtualKey - 'A' + 'a');
        return static_cast<SDL_Keycode>(virtualKey);
    }
}

SDL_Window* MainSDLWindow()
{
    return GetMainWindow() != nullptr ? Window_GetSDLWindow(GetMainWindow()) : nullptr;
}

// The X server of a screen size, started by the first test that draws at
// that size and kept for the test program's other tests: a server's start
// (its keyboard map compiled, its screen made) cost about half a processor
// second, as much as a small test's own work. Each test still makes its own
// window, device and installation copy and leaves nothing on the server but
// the pointer's place, which the start moves; the servers stop with the
// program.
const TXvfb& SharedServer(const std::string& screen)
{
    static std::map<std::string, std::unique_ptr<TXvfb>> servers;
    std::unique_ptr<TXvfb>& server = servers[screen];
    if (server == nullptr || server->Name.empty())
        server = std::make_unique<TXvfb>(false, screen);
    return *server;
}

// The video connection kept between the tests on one server. Each test
// used to open SDL's video afresh and close it at its end: with the
// connection the GL driver went too (its libraries unloaded, its screen with
// the rasteriser's threads and the driver's caches freed), and the next test
// loaded and made them again, a tenth of a second or more of every drawn
// test's processor time. The harness holds one more reference on the video
// subsystem while its tests run on the same server; each test still makes
// and destroys its own windows, GL contexts and device, so a test starts
// with nothing of the last one's but the driver. A test of another fixture
// (one that picks its own video driver or server) finds video closed, as
// before: the reference is let go before any test whose suite is not the
// harness's, before a test on another server and when the program ends.
class TKeptVideo : public ::testing::EmptyTestEventListener {
public:
    static TKeptVideo& Get()
    {
        static TKeptVideo* const kept = [] {
            auto* made = new TKeptVideo;
            ::testing::UnitTest::GetInstance()->listeners().Append(made);
            return made;
        }();
        return *kept;
    }
    // At a harness test's start, DISPLAY set to its server.
    void Keep(const std::string& display, const std::string& suite)
    {
        HarnessSuites.insert(suite);
        if (Display == display)
            return;
        Release();
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
            Display = display;
    }
    void Release()
    {
        if (Display.empty())
            return;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        Display.clear();
    }
    // After a harness test's windows are gone: what its windows were sent
    // and nobody read is no input of the next test's.
    void Drain()
    {
        if (Display.empty())
            return;
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void OnTestStart(const ::testing::TestInfo& info) override
    {
        if (HarnessSuites.count(info.test_suite_name()) == 0)
            Release();
    }
    void OnTestProgramEnd(const ::testing::UnitTest&) override { Release(); }

private:
    std::string Display;
    std::set<std::string> HarnessSuites;
};

} // namespace

void TScreenHarness::FrameShown()
{
    FramesShown++;
}

const std::vector<uint32_t>& TScreenHarness::LastFrame()
{
    if (FrameRead != FramesShown && MainRender != nullptr) {
        ReadBackBufferPixels(*MainRender, Frame, FrameWidth, FrameHeight);
        FrameRead = FramesShown;
    }
    return Frame;
}

void TScreenHarness::SetUp()
{
    const TXvfb& server = SharedServer(TestScreen.Xvfb());
    if (server.Name.empty())
        GTEST_SKIP() << "no Xvfb";
    ServerName = server.Name;
    for (int i = 0; i < 4; i++) {
        const char* value = getenv(Variables[i]);
        HadEnvironment[i] = value != nullptr;
        SavedEnvironment[i] = value != nullptr ? value : "";
    }
    setenv("DISPLAY", ServerName.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("DUSKMARCH_FORCE_ACTIVE", "1", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    TKeptVideo::Get().Keep(ServerName, ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name());
    // The scenarios folder is the installation's own, not a link to the
    // build's: the map tests write their "Harness.Tdm" into it, which linked
    // would land in the build folder, where every later run lists it.
    Installation = std::make_unique<TGameInstallation>(
        DUSKMARCH_PROGRAM, std::vector<std::string>{"Interface/.harness", "Scenarios/Harness.Tdm"});
    Frame.clear();
    FrameWidth = FrameHeight = 0;
    FramesShown = FrameRead = 0;
}

void TScreenHarness::InstallFixture(const std::string& fixture, const std::string& relative)
{
    const std::filesystem::path target = std::filesystem::path(Installation->Folder.Path()) / relative;
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    std::filesystem::copy_file(std::string(DUSKMARCH_FIXTURES) + "/" + fixture, target,
                               std::filesystem::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << fixture << ": " << ec.message();
}

bool TScreenHarness::Start()
{
    try {
        return StartSteps();
    } catch (const TRenderFatalStop&) {
        ADD_FAILURE() << GetEngineErrorText();
        return false;
    }
}

bool TScreenHarness::StartSteps()
{
    OS_SetTimeSource(HarnessClock);
    ClearEngineErrorText();
    SetFatalStopHook(&ThrowRenderFatalStop);
    Support_Initialization();
    QX9_Render_Initialization();
    QX9_GUI_Initialization();
    SetGameFolders(OS_ToProgramPath(Installation->Folder.Path()));
    SetGameLanguage(Language);
    KitState.LanguageName = Language;
    GameOptions = new TIniFile();
    GameOptions->LoadFromMemory("Options.ini", "[Main]\nMusic_Enable=1\n");
    TextsIni = new TIniFile();
    TextsIni->Load(GameFolder + "Config\\Texts.ini");
    TextsIni->SelectSection("Texts");

    MainRender = new T3D_Render();
    RenderSettings = {};
    RenderSettings.Created = 1;
    RenderSettings.ScreenWidth = Width;
    RenderSettings.ScreenHeight = Height;
    GUIProcessor = new TGUI_Processor("DuskmarchHarness");
    GUIProcessor->Init(Width, Height, 1, MainRender);
    if (GetMainWindow() == nullptr) {
        ADD_FAILURE() << "no main window on " << ServerName;
        return false;
    }
    RenderSettings.PresentInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    CreateRender(GetMainWindow(), Width, Height, 0);
    InstallGameRenderHooks();
    const TVirtualSize size = TestScreen.Virtual();
    GUIVirtualSize = {1, "GUI", size.Width, size.Height};
    GUI_Input.ScaleX = size.ScaleX;
    GUI_Input.ScaleY = size.ScaleY;

    // Dummy audio with music on: the post-frame hook feeds the streams.
    Sound_Init(2, 44100, 16, false, -1);
    KitState.MusicEnabled = 1;

    // The loading window's set-up (scene "2D", cursors, fonts, the post-frame
    // hook), then the loader's steps the screens need.
    LoadingState.Stage = TLoaderThreadState::Running;
    LoadingScreen_Create();
    GUIProcessor->SetCursorSprite(KitState.CursorSprites[1]);
    CreateHintList();
    LoadStatIcons();
    DayCharText = GetLocalizedText(*TextsIni, "DayChar");
    BuildScreenWorld();
    // The game's wiring as the start-up loader installs it.
    InstallGameWiring();
    ScreenPresent.BeforePresent = FrameShown;

    Driver = new TGUI_Window(MainRender, "Driver_Window");
    Driver->Handler = DriverHandler;
    Driver->DrawScene = MainRender->Scene_Find("2D")->Index;
    GUI_OpenWindows.clear();
    Driver->Show();
    Driver->Handler(GUI_STATE_OPEN, Driver);
    Driver->State = GUI_STATE_ACTIVE;
    Started = true;
    Move(Width / 2, Height / 2);
    WaitFrames(1);
    return true;
}

void TScreenHarness::TearDown()
{
    if (Started) {
        UninstallGameWiring();
        ScreenPresent = {};
        PendingOpen = nullptr;
        PendingClose = nullptr;
        FreeHintList();
        delete Driver;
        Driver = nullptr;
        GUI_OpenWindows.clear();
        LoadingScreen_Free();
        FreeBackgroundEffect();
        QX9_Sound_Finalization();
        KitState.MusicEnabled = 0;
        LoadingState.Stage = TLoaderThreadState::NotStarted;
        delete TextsIni;
        TextsIni = nullptr;
        FreeGameOptions();
        RemoveGameRenderHooks();
        DestroyMainRender();
        // The game tables a test loaded keep the renderer's numbers (item
        // icons, portraits, coats, meshes): with the renderer gone they name
        // whatever the next test's renderer makes under those numbers, and
        // its screens would draw that (a text line in an item's cell).
        ResetGameTables();
        delete GUIProcessor;
        GUIProcessor = nullptr;
        GUI_Input.Processor = nullptr;
        QX9_GUI_Initialization();
        RenderSettings = {};
        GUIVirtualSize = {};
        SizeWorldTables(0, 0);
        ResetPlayServices();
        KitState.CursorKind = TCursorKind::None;
    }
    // The next test starts in English unless it says otherwise.
    SetGameLanguage("eng");
    KitState.LanguageName = "eng";
    Window_Shutdown();
    TKeptVideo::Get().Drain();
    // The engine's handle of the main window goes with it.
    MainWindowHandle = nullptr;
    OS_SetTimeSource(nullptr);
    SetFatalStopHook(nullptr);
    for (int i = 0; i < 4; i++) {
        if (HadEnvironment[i])
            setenv(Variables[i], SavedEnvironment[i].c_str(), 1);
        else
            unsetenv(Variables[i]);
    }
    Installation.reset();
}

void TScreenHarness::OpenScreen(TGUI_Window* window, bool* hotkeyHeld)
{
    PendingOpen = window;
    PendingHeld = hotkeyHeld;
    WaitFrames(2);
}

void TScreenHarness::CloseScreen(TGUI_Window* window)
{
    PendingClose = window;
    WaitFrames(2);
}

void TScreenHarness::Pump()
{
    TMsg msg;
    while (PeekMessage(msg, true))
        if (msg.Window != nullptr)
            DispatchMessage(msg);
}

void TScreenHarness::Step()
{
    Pump();
    Clock += 1;
    try {
        GUI_ProcessFrame();
    } catch (const TRenderFatalStop&) {
        ADD_FAILURE() << GetEngineErrorText();
    }
}

void TScreenHarness::WaitFrames(int32_t frames)
{
    for (int32_t i = 0; i < frames; i++)
        Step();
}

void TScreenHarness::Advance(int32_t milliseconds)
{
    Clock += static_cast<uint32_t>(std::max(milliseconds, 0));
}

void TScreenHarness::Move(int32_t x, int32_t y)
{
    SDL_Window* window = MainSDLWindow();
    if (window == nullptr)
        return;
    // The X server moves its pointer and reports the motion as it does for a
    // real mouse; wait (bounded) until the window layer sees it. A loaded
    // machine can keep the server from answering for a good while.
    SDL_WarpMouseInWindow(window, x, y);
    for (int32_t i = 0; i < 5000; i++) {
        Pump();
        TPoint point;
        if (GetCursorPos(point) && ScreenToClient(GetMainWindow(), point) && point.X == x && point.Y == y)
            return;
        OS_SleepMs(2);
    }
    ADD_FAILURE() << "the pointer did not reach " << x << "," << y;
}

void TScreenHarness::Press(bool right)
{
    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.windowID = SDL_GetWindowID(MainSDLWindow());
    event.button.button = right ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT;
    event.button.state = SDL_PRESSED;
    event.button.clicks = 1;
    SDL_GetMouseState(&event.button.x, &event.button.y);
    SDL_PushEvent(&event);
    Pump();
}

void TScreenHarness::Release(bool right)
{
    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONUP;
    event.button.windowID = SDL_GetWindowID(MainSDLWindow());
    event.button.button = right ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT;
    event.button.state = SDL_RELEASED;
    event.button.clicks = 1;
    SDL_GetMouseState(&event.button.x, &event.button.y);
    SDL_PushEvent(&event);
    Pump();
}

void TScreenHarness::Wheel(int32_t notches)
{
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = SDL_GetWindowID(MainSDLWindow());
    event.wheel.y = notches;
    event.wheel.preciseY = static_cast<float>(notches);
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&event);
    Pump();
}

void TScreenHarness::KeyDown(int32_t virtualKey)
{
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = SDL_GetWindowID(MainSDLWindow());
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = KeycodeOf(virtualKey);
    event.key.keysym.scancode = SDL_GetScancodeFromKey(event.key.keysym.sym);
    SDL_PushEvent(&event);
    Pump();
}

void TScreenHarness::TapKey(int32_t virtualKey)
{
    KeyDown(virtualKey);
    WaitFrames(1);
    KeyUp(virtualKey);
}

void TScreenHarness::Type(int32_t virtualKey, const char* text)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = SDL_GetWindowID(MainSDLWindow());
    std::snprintf(event.text.text, sizeof event.text.text, "%s", text);
    SDL_PushEvent(&event);
    KeyDown(virtualKey);
    WaitFrames(2);
    KeyUp(virtualKey);
    WaitFrames(2);
}

void TScreenHarness::KeyUp(int32_t virtualKey)
{
    SDL_Event event{};
    event.type = SDL_KEYUP;
    event.key.windowID = SDL_GetWindowID(MainSDLWindow());
    event.key.state = SDL_RELEASED;
    event.key.keysym.sym = KeycodeOf(virtualKey);
    event.key.keysym.scancode = SDL_GetScancodeFromKey(event.key.keysym.sym);
    SDL_PushEvent(&event);
    Pump();
}

TGUI_Object* TScreenHarness::Control(TGUI_GraphicWindow& window, const std::string& name)
{
    return window.FindObject(name);
}

void TScreenHarness::ClickAt(int32_t x, int32_t y)
{
    Move(x, y);
    WaitFrames(2);
    Press();
    WaitFrames(1);
    Release();
    WaitFrames(2);
}

TPoint TScreenHarness::PointOver(const TGUI_Object& object, int32_t dx, int32_t dy) const
{
    return {TestScreen.X(object.X + object.Width / 2.0 + dx), TestScreen.Y(object.Y + object.Height / 2.0 + dy)};
}

void TScreenHarness::MoveToInterface(double x, double y)
{
    Move(TestScreen.X(x), TestScreen.Y(y));
}

void TScreenHarness::MoveOver(const TGUI_Object& object, int32_t dx, int32_t dy)
{
    const TPoint point = PointOver(object, dx, dy);
    Move(point.X, point.Y);
}

void TScreenHarness::ClickObject(const TGUI_Object* object)
{
    ASSERT_NE(object, nullptr);
    const TPoint point = PointOver(*object, 0, 0);
    ClickAt(point.X, point.Y);
}

void TScreenHarness::ClickControl(TGUI_GraphicWindow& window, const std::string& name)
{
    const TGUI_Object* object = Control(window, name);
    ASSERT_NE(object, nullptr) << name;
    ClickObject(object);
}

bool TScreenHarness::IsOpen(const TGUI_Window* window) const
{
    return GUI_WindowShown(window);
}

uint32_t TScreenHarness::Pixel(int32_t x, int32_t y) const
{
    LastFrame();
    if (x < 0 || y < 0 || x >= FrameWidth || y >= FrameHeight)
        return 0;
    return Frame[static_cast<size_t>(y) * static_cast<size_t>(FrameWidth) + static_cast<size_t>(x)] & 0xFFFFFF;
}

int32_t TScreenHarness::Count(int32_t left, int32_t top, int32_t right, int32_t bottom, bool (*test)(uint32_t)) const
{
    LastFrame();
    int32_t count = 0;
    for (int32_t y = std::max(top, 0); y < std::min(bottom, FrameHeight); y++)
        for (int32_t x = std::max(left, 0); x < std::min(right, FrameWidth); x++)
            count += test(Pixel(x, y)) ? 1 : 0;
    return count;
}

int32_t TScreenHarness::CountInterface(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                       bool (*test)(uint32_t)) const
{
    return Count(TestScreen.X(left), TestScreen.Y(top), TestScreen.X(right), TestScreen.Y(bottom), test);
}

namespace {
uint32_t HarnessMapColour = 0;
}

void TScreenHarness::PaintMapColour(uint32_t colour)
{
    HarnessMapColour = colour;
    for (const char* name : {"EARLY_Z", "MAIN"})
        if (T3D_RenderPass* pass = MapPass(name)) {
            pass->ClearFlags |= D3DCLEAR_TARGET;
            pass->ClearColor = colour;
        }
}

bool TScreenHarness::NearPaintedMap(uint32_t rgb)
{
    for (int shift : {0, 8, 16}) {
        const int channel = static_cast<int>((rgb >> shift) & 0xFF);
        const int wanted = static_cast<int>((HarnessMapColour >> shift) & 0xFF);
        if (std::abs(channel - wanted) > 12)
            return false;
    }
    return true;
}

int32_t TScreenHarness::PaintedMapAtLeftEdge() const
{
    const int32_t half = TestScreen.Y(50);
    return Count(0, Height / 2 - half, TestScreen.X(20), Height / 2 + half, NearPaintedMap);
}

void TScreenHarness::Shot(const std::string& name)
{
    // A folder of their own: the game-process tests write shots of the same
    // names into shots/ and read them back, at their own sizes, while these
    // tests run beside them.
    const std::filesystem::path folder = std::filesystem::path(BuildFolder()) / "shots" / "screens";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    LastFrame();
    ASSERT_EQ(FrameWidth, Width) << "no frame read for " << name;
    // Packed for speed, as the game's test shots are: a shot is looked at,
    // never compared byte for byte, and the default packing took several
    // times as long at the layout sizes.
    const std::string png = PngTruecolourImage(FrameWidth, FrameHeight, reinterpret_cast<const uint8_t*>(Frame.data()),
                                               static_cast<int64_t>(FrameWidth) * 4, TPngPacking::Fast);
    ASSERT_FALSE(png.empty());
    const std::string file = (folder / (name + ".png")).string();
    FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr) << file;
    std::fwrite(png.data(), 1, png.size(), out);
    std::fclose(out);
}

void DestroyOptionsWindow()
{
    if (TGUI_Window* window = Options_Window) {
        GUI_OpenWindows.erase(std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), window),
                              GUI_OpenWindows.end());
        OptionsScreen_Free();
        delete window;
    }
    OptionsScreen_Free();
}

void DestroyMapWindow()
{
    if (MapState.Window == nullptr)
        return;
    GUI_OpenWindows.erase(std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), MapState.Window),
                          GUI_OpenWindows.end());
    MapScreen_WindowHandler(GUI_STATE_DESTROY, MapState.Window);
    delete MapState.Window;
    MapState.Window = nullptr;
}

void DrawMapThroughInterface()
{
    T3D_Scene* interface = MainRender->Scene_Find("2D");
    if (MapState.Window == nullptr || interface == nullptr)
        return;
    MapState.Window->DrawScene = interface->Index;
    MapRenderHooks.DrawScene = [](bool) {
        if (T3D_Scene* scene = MainRender->Scene_Find("2D"))
            scene->Render(false);
    };
}

void DestroySaveLoadWindow()
{
    if (SaveLoad_Window != nullptr) {
        GUI_OpenWindows.erase(std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), SaveLoad_Window),
                              GUI_OpenWindows.end());
        SaveLoadScreen_Free();
        delete SaveLoad_Window;
        SaveLoad_Window = nullptr;
    }
    SaveLoad_Window = nullptr;
}

void DestroyEventWindow()
{
    if (EventState.Window == nullptr)
        return;
    GUI_OpenWindows.erase(std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), EventState.Window),
                          GUI_OpenWindows.end());
    EventScreen_Free();
    delete EventState.Window;
    EventState.Window = nullptr;
}
