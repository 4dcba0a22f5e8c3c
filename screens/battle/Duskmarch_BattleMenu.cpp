/*
 * Runs the menu that stands over a battle and prepares its blurred backdrop. Opening the window
 * makes its handler draw the arena once into a square texture; the 2D scene's blur pass turns that
 * into the picture a sprite shows behind the controls. The pass is enabled at the open and
 * switched off after the first active frame, and later frames reuse its result. The buttons either
 * close just the menu or also end the battle and close its windows before another screen opens.
 * BattleMenuScreen_Create must run first, because it resets the sprite and texture indices and
 * fills the keys the active frame uses.
 */
#include "screens/battle/Duskmarch_BattleMenu_Private.h"

#include <algorithm>
#include <cstdio>

#include "engine/QX9_Math.h"
#include "engine/sound/QX9_Sound.h"
#include "engine/QX9_System.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Passes.h"
#include "render/QX9_Render_Scenes.h"
#include "render/QX9_Render_Sprites.h"
#include "render/resources/QX9_Render_Textures.h"
#include "scenes/arena/Arena_Scene.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/battle/Duskmarch_BattleMenuState.h"
#include "screens/battle/Duskmarch_BattleWiring.h"
#include "screens/battle/Duskmarch_Battle_Turn_Private.h"
#include "screens/battle/hud/Duskmarch_Victory.h"
#include "screens/battle/hud/Duskmarch_VictoryState.h"
#include "screens/kit/Duskmarch_SharedTables.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Sound.h"
#include "screens/map/saves/Duskmarch_SaveLoad.h"

TBattleMenuState BattleMenuState;

namespace {

TScreenHotkeys BattleMenuKeys;
// The blurred battle under the menu.
int32_t BattleMenuBackdropSprite = -1;
// The next music change after leaving for the main menu: far enough away
// that the menu's track plays on.
constexpr int32_t BattleMenuMusicHold = 10000000;

// An id of zero or below plays nothing, and so does a missing sound device.
void BattleMenuSound(int32_t id)
{
    if (id > 0 && SoundDevice != nullptr)
        Sound_Play(id, true, false);
}

// Null until both the renderer and the window exist, so each caller checks the result.
T3D_Scene* BattleMenuScene()
{
    return MainRender != nullptr && BattleMenuState.Window != nullptr
               ? MainRender->Scene_Get(BattleMenuState.Window->DrawScene)
               : nullptr;
}

void SetBattleMenuBlur(bool on)
{
    if (T3D_Scene* scene = BattleMenuScene())
        scene->EnablePass("BLUR", on ? 1 : 0);
}

// The blur pass reads the square picture of the battle; its screen quad
// takes the used top part of it.
void BindBlurSource()
{
    T3D_Scene* scene = BattleMenuScene();
    T3D_RenderPass* blur = scene != nullptr ? scene->FindPass("BLUR") : nullptr;
    if (blur == nullptr || BattleMenuState.BlurTarget < 0)
        return;
    blur->SetTextureIndex(BattleMenuState.BlurTarget, 0, 1, 0xFFFFFFFFu);
    blur->SetScreenProjection(1);
    blur->Invalidate();
}

// The backdrop sprite shows the blur pass's target over the whole
// interface; it is queued before the window, so every control lies on it.
void DrawBattleMenuBackdrop()
{
    T3D_Scene* scene = BattleMenuScene();
    T3D_RenderPass* blur = scene != nullptr ? scene->FindPass("BLUR") : nullptr;
    if (blur == nullptr || blur->TargetTexture < 0)
        return;
    // The sprite is made at the first draw because it needs the blur pass's target. It is then
    // kept until Create or the destroy state sets the index back to -1.
    if (BattleMenuBackdropSprite < 0)
        BattleMenuBackdropSprite = MakeBlurBackdropSprite(*blur);
    if (MainRender->Sprite_Get(BattleMenuBackdropSprite) == nullptr)
        return;
    MainRender->Sprite_Draw(scene->Index, BattleMenuBackdropSprite, 0, 0, -1);
}

void CloseBattleMenu()
{
    if (BattleMenuState.Window != nullptr)
        RequestScreenClose(BattleMenuState.Window);
}

} // namespace

void SetPassRenderTarget(const std::string& passName, int32_t target)
{
    T3D_RenderPass* pass = ArenaPass(passName);
    if (pass == nullptr)
        return;
    pass->TargetTexture = target;
    if (target == -1) {
        // Going back to the pass's own target only drops the matrix. The Draw2D flag cleared below
        // is not restored here, so the caller has to save it and put it back.
        pass->TargetAdjust = 0;
        return;
    }
    pass->SetDraw2D(0);
    // The lower limit of 1 keeps a zero screen width from dividing by zero.
    const float width = static_cast<float>(std::max(RenderSettings.ScreenWidth, 1));
    // At 1920 by 1080 the ratio is 0.5625: y is scaled by 0.5625 and raised by 0.4375, so -1..1
    // becomes -0.125..1, the top 56.25 percent of the square.
    const float ratio = static_cast<float>(RenderSettings.ScreenHeight) / width;
    TMatrix4 scaling, translation;
    MatrixScaling(scaling, 1, ratio, 1);
    MatrixTranslation(translation, 0, 1 - ratio, 0);
    MatrixMultiply(scaling, translation, pass->AdjustMatrix);
    pass->TargetAdjust = 1;
}

// Saves the state of the main pass and the interface quad, changes them for one render into
// BlurTarget, then puts them back, so the next ordinary frame shows the arena as before.
void RenderBlurredArena()
{
    T3D_Scene* arena = ArenaScene();
    if (arena == nullptr || MainRender == nullptr)
        return;
    // The texture is created at the first opening and reused by later ones. Its side is the screen
    // width.
    if (BattleMenuState.BlurTarget < 0) {
        const int32_t side = std::max(RenderSettings.ScreenWidth, 1);
        BattleMenuState.BlurTarget =
            MainRender->Texture_Create(TEXTURE_RENDERTARGET, side, side, 1, D3DFMT_X8R8G8B8, D3DFMT_D24S8);
    }
    T3D_RenderPass* main = arena->FindPass("MAIN");
    T3D_RenderPass* gui = arena->FindPass("GUI");
    T3D_SceneMesh* quad = gui != nullptr && ArenaGUIQuad >= 0 ? arena->GetMesh(ArenaGUIQuad) : nullptr;
    // Both values are read before anything is changed, since they are what the restore below
    // writes back.
    const uint8_t quadVisible = quad != nullptr ? quad->Visible : 0;
    const uint8_t mainDraw2D = main != nullptr ? main->Draw2D : 0;
    // With the interface drawn inside the arena, its pass and quad stay out
    // of the picture; otherwise the main pass only stops showing on screen.
    auto rebuild = [arena] {
        // Both passes are invalidated each time the quad's visibility changes: once before the
        // picture and once after it.
        for (const char* name : {"MAIN", "PIPE"})
            if (T3D_RenderPass* p = arena->FindPass(name))
                p->Invalidate();
    };
    if (gui != nullptr) {
        arena->EnablePass("GUI", 0);
        if (quad != nullptr)
            quad->Visible = 0;
        rebuild();
    } else if (main != nullptr) {
        main->SetDraw2D(0);
    }
    SetPassRenderTarget("MAIN", BattleMenuState.BlurTarget);
    arena->Render(false);
    SetPassRenderTarget("MAIN", -1);
    // Needed even where the branch above left Draw2D alone, because SetPassRenderTarget clears it
    // whenever it is given a texture.
    if (main != nullptr)
        main->SetDraw2D(mainDraw2D);
    if (gui != nullptr) {
        arena->EnablePass("GUI", 1);
        if (quad != nullptr)
            quad->Visible = quadVisible;
        rebuild();
    }
    BindBlurSource();
}

// Only requests the closing. A missing victory window is normal and passes silently, while a
// missing battle window is logged.
void CloseBattleScreens()
{
    if (VictoryState.Window != nullptr)
        RequestScreenClose(VictoryState.Window);
    if (Battle_Window != nullptr)
        RequestScreenClose(Battle_Window);
    else
        std::fprintf(stderr, "Battle screens: the battle window is not built yet\n");
}

void BattleMenuScreen_Create()
{
    BattleMenuState.Window = CreateScreenWindow("BattleMenu", BattleMenuScreen_WindowHandler);
    // Pictures of the renderer the window is built with.
    BattleMenuBackdropSprite = -1;
    // With -1 the next opening creates a new texture instead of using an index from an earlier
    // renderer.
    BattleMenuState.BlurTarget = -1;
    // One row ties a button to its handler, its label and the key of its text. A null handler
    // leaves the button's OnClick untouched, though its label is still filled.
    const struct {
        const char* Button;
        TGUI_Handler Handler;
        const char* Label;
        const char* Key;
    } buttons[] = {{"b_LoadGame", BattleMenuScreen_LoadGame, "c_LoadGame", "ButtonLoad"},
                   {"b_Restart", nullptr, "c_Restart", "ButtonRestartBattle"},
                   {"b_Options", BattleMenuScreen_Options, "c_Options", "ButtonOptions"},
                   {"b_ExitToMenu", BattleMenuScreen_ExitToMenu, "c_ExitToMenu", "ButtonExit"},
                   {"b_Close", BattleMenuScreen_Close, "c_Close", "Continue"}};
    const TTextSection texts = InterfaceTexts();
    for (const auto& b : buttons) {
        if (TGUI_Object* o = BattleMenuState.Window->FindObject(b.Button); o != nullptr && b.Handler != nullptr)
            o->OnClick = b.Handler;
        // Without the interface texts the labels keep what the window was built with.
        if (texts)
            SetWindowLabelText(*BattleMenuState.Window, b.Label, texts(b.Key));
    }
    if (texts)
        SetWindowLabelText(*BattleMenuState.Window, "c_Title", texts("BattleMenuTitle"));
    // Restarting a battle is not offered.
    for (const char* name : {"b_Restart", "c_Restart"})
        if (TGUI_Object* o = BattleMenuState.Window->FindObject(name))
            o->Visible = 0;
    TGUI_Object* close = BattleMenuState.Window->FindObject("b_Close");
    // Space and Esc both go back to the battle.
    BattleMenuKeys = {32, close, close, &BattleMenuState.HotkeyDown};
}

void BattleMenuScreen_Open(TGUI_Object*)
{
    if (BattleMenuState.Window == nullptr) {
        std::fprintf(stderr, "Battle: the battle menu is not built yet\n");
        return;
    }
    // This is the same HotkeyDown flag that BattleMenuKeys points to, so opening the menu and its
    // key handling share one state.
    RequestScreenOpen(BattleMenuState.Window, &BattleMenuState.HotkeyDown);
}

void BattleMenuScreen_WindowHandler(int32_t state, TGUI_Window* window)
{
    switch (state) {
    case GUI_STATE_OPEN:
        SetCursorKind(TCursorKind::Normal);
        // The picture must be drawn before the blur is enabled, because this call also binds the
        // texture the blur pass reads.
        RenderBlurredArena();
        SetBattleMenuBlur(true);
        BattleMenuSound(ScreenSounds().WindowMAppear);
        break;
    case GUI_STATE_ACTIVE:
        // Queued ahead of the window in both shown states; the other order would lay the backdrop
        // over the controls.
        DrawBattleMenuBackdrop();
        RunScreenActiveFrame(*window, nullptr, &BattleMenuKeys);
        // The blurred picture stays in the blur pass's target.
        SetBattleMenuBlur(false);
        break;
    case GUI_STATE_INACTIVE:
        DrawBattleMenuBackdrop();
        window->Draw();
        break;
    case GUI_STATE_CLOSE:
        // Covers a menu that closes before any active frame has switched the blur off.
        SetBattleMenuBlur(false);
        BattleMenuSound(ScreenSounds().WindowMDisappear);
        break;
    case GUI_STATE_DESTROY:
        // With the pointer cleared, a later open only logs and a close request does nothing.
        BattleMenuState.Window = nullptr;
        BattleMenuBackdropSprite = -1;
        break;
    default:
        break;
    }
}

// Leaves the battle as the exit button does, without touching the music, then opens the save
// window after the main menu. The mode is set before that window opens.
void BattleMenuScreen_LoadGame(TGUI_Object*)
{
    CloseBattleMenu();
    EndBattle(0);
    CloseBattleScreens();
    OpenMainMenu();
    if (SaveLoad_Window != nullptr)
        SaveLoad_Window->SetVariable("MainMenu.mode", "1", true);
    SaveLoadScreen_SetMode(SaveLoadOwn);
    OpenScreenWindow(SaveLoad_Window, "SaveLoad_Window");
}

// The battle is not ended and its windows stay; only the menu gives way to the options.
void BattleMenuScreen_Options(TGUI_Object*)
{
    CloseBattleMenu();
    OpenScreenWindow(Options_Window, "Options_Window");
}

void BattleMenuScreen_ExitToMenu(TGUI_Object*)
{
    CloseBattleMenu();
    EndBattle(0);
    CloseBattleScreens();
    OpenMainMenu();
    // With music off, neither the track nor the time of the next change is touched.
    if (MusicEnabled() != 0) {
        CrossFadeMusicTo(MenuMusic());
        SetNextMusicChange(GUI_Now() + BattleMenuMusicHold);
    }
}

void BattleMenuScreen_Close(TGUI_Object*)
{
    CloseBattleMenu();
}
