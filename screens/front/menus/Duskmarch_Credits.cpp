/*
 * Shows the credits at the end of a scenario as a text list scrolling over a picture, with a
 * candle effect and music. ScenarioEndScreen_Create reads the language's file once and builds the
 * list; each opening sets the scroll back and notes the time, and each active frame works out the
 * scroll from the time passed since. A key or a click closes the screen and opens the main menu,
 * while the list and the effect stay until the destroy state frees them.
 */
#include "screens/front/menus/Duskmarch_Credits.h"

#include <algorithm>

#include "engine/QX9_System.h"
#include "engine/files/QX9_System_Ini.h"
#include "model/Support.h"
#include "model/save/BetaLog.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Sprites.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/front/Duskmarch_Loading.h"
#include "screens/front/menus/Duskmarch_CreditsState.h"
#include "screens/front/menus/Duskmarch_MainMenu.h"
#include "screens/kit/Duskmarch_Base.h"

TCreditsState CreditsState;

namespace {

int32_t EndBackgroundSprite = -1;
// 10,000,000 ms is about 2 hours 47 minutes; StartMusic puts the next music change off by that
// long.
constexpr int32_t MusicHoldMs = 10000000;

bool Released(int32_t key)
{
    return GUI_Keys[static_cast<size_t>(key)].Released != 0;
}

void StartMusic(int32_t music)
{
    // With music off, the current track and the time of the next change stay as they are.
    if (MusicEnabled() == 0)
        return;
    CrossFadeMusicTo(music);
    SetNextMusicChange(GetFrameTime(false) + MusicHoldMs);
}

} // namespace

std::vector<TCreditsLine> ParseCreditsLines(TIniFile& ini)
{
    std::vector<TCreditsLine> lines;
    if (!ini.SelectSection("Main"))
        return lines;
    const int32_t count = ini.KeyCount();
    for (int32_t i = 0; i < count; i++) {
        std::u16string text = ini.NextLineWide();
        if (text == u"---")
            break;
        // Past what the list holds the rest is dropped: a full list would
        // stop the program.
        if (static_cast<int32_t>(lines.size()) >= CreditsCapacity - CreditsLeadLines)
            break;
        TCreditsLine line;
        // Only the first character counts as a mark and is removed: "#Team" becomes the title
        // "Team", "$$5" the small line "$5". Empty lines stay in the list as gaps.
        if (!text.empty() && (text[0] == u'$' || text[0] == u'#')) {
            line.Style = text[0] == u'$' ? CreditsSmall : CreditsTitle;
            text.erase(0, 1);
        }
        line.Text = std::move(text);
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string CreditsFileName(bool russian)
{
    return russian ? "CreditsRus.txt" : "CreditsEng.txt";
}

int32_t CreditsScrollOffset(int32_t elapsedMs)
{
    // Whole division: the text moves one pixel for each full CreditsMsPerPixel, at the same speed
    // at any frame rate.
    return elapsedMs / CreditsMsPerPixel;
}

int32_t CreditsFont(TCreditsStyle style)
{
    // The interface fonts of 19, 30 and 25 pixels.
    switch (style) {
    case CreditsSmall:
        return FontSlots[28];
    case CreditsTitle:
        return FontSlots[33];
    default:
        return FontSlots[32];
    }
}

uint32_t CreditsColour(TCreditsStyle style)
{
    return style == CreditsTitle ? 0xFFFFB743u : 0xFFFFFFFFu;
}

void ScenarioEndScreen_Create()
{
    CreditsState.ScenarioEnd_Window = CreateScreenWindow("ScenarioEnd", ScenarioEndScreen_WindowHandler);
    EndBackgroundSprite = CreditsState.ScenarioEnd_Window->FindSprite("s_Background");

    auto* list = new TGUI_StringList(MainRender, CreditsCapacity);
    // The list takes the right half of the screen: at a virtual width of 1600 it is 800 wide and
    // starts at X 800.
    list->Width = GUIVirtualSize.Width / 2;
    list->X = list->Width;
    list->Y = 0;
    list->SetHeight(GUIVirtualSize.Height);
    // Light letters over the dark study: drawn by their alpha.
    list->Blending = 2;
    for (TCreditsStyle style : {CreditsPlain, CreditsSmall, CreditsTitle})
        list->SetLineSpacing(CreditsFont(style), 4.0f / 3.0f);
    // Empty lines make the first text start lower down. They use up part of CreditsCapacity, which
    // is why ParseCreditsLines subtracts them from its limit.
    for (int32_t i = 0; i < CreditsLeadLines; i++)
        list->AddText(u"", CreditsFont(CreditsPlain), -1, 2, CreditsColour(CreditsPlain), -1000);
    // The file is read, never made: without it the list stays empty.
    const std::string file = ResolveModFile(InterfaceFolder + CreditsFileName(CurrentLanguage == TLanguage::Rus));
    if (FileExistsMask(file)) {
        TIniFile ini;
        ini.Load(file);
        for (const TCreditsLine& line : ParseCreditsLines(ini))
            list->AddText(line.Text, CreditsFont(line.Style), -1, 2, CreditsColour(line.Style), -1000);
    }
    CreditsState.ScenarioEnd_Window->AddObject(list, "l_Credits", 0);
    CreditsState.List = list;

    // The candle is optional: the handler starts it only when its SystemsCount is above 0.
    const std::string candle = InterfaceFolder + "Common\\Images\\Book_Candle\\Book_Candle.psi";
    if (FileExistsMask(candle))
        LoadParticleEffect(candle, InterfaceShadersFolder + "Sprite_VS.bin", InterfaceShadersFolder + "Sprite_PS.bin",
                           GUIVirtualSize.TargetName, CreditsState.Candle);
}

void ScenarioEndScreen_WindowHandler(int32_t state, TGUI_Window* window)
{
    switch (state) {
    case GUI_STATE_OPEN:
        SetCursorKind(TCursorKind::Normal);
        // The active state must measure with this same clock, GUI_Now; the effect and the music
        // use GetFrameTime instead.
        CreditsState.StartTime = GUI_Now();
        if (CreditsState.List != nullptr)
            CreditsState.List->SetScroll(0);
        if (CreditsState.Candle.SystemsCount > 0) {
            const TPictureEffectFrame frame = PictureEffectFrame(EndBackgroundSprite);
            // A start 3000 ms in the past makes the candle appear as if it had been burning for
            // three seconds already.
            StartParticleEffect(CreditsState.Candle, GetFrameTime(false) - 3000, frame.X, frame.Y);
        }
        StartMusic(CreditsMusic());
        BetaLogWriteWindowEvent(window->Name, GUI_STATE_OPEN);
        break;
    case GUI_STATE_ACTIVE: {
        if (CreditsState.List != nullptr)
            CreditsState.List->SetScroll(CreditsScrollOffset(GUI_Now() - CreditsState.StartTime));
        auto drawCandle = [] {
            if (CreditsState.Candle.Running == 0 || CreditsState.ScenarioEnd_Window == nullptr)
                return;
            const TPictureEffectFrame frame = PictureEffectFrame(EndBackgroundSprite);
            UpdateParticleEffect(CreditsState.Candle, CreditsState.ScenarioEnd_Window->DrawScene, GetFrameTime(false),
                                 frame.X, frame.Y, frame.Scale, false);
        };
        RunScreenActiveFrame(*window, drawCandle, nullptr);
        // While the console is open, keys and clicks must not close the credits under it.
        if (!IsConsoleOpen() &&
            (Released(32) || Released(HotkeyEscape) || Released(GUI_KEY_LBUTTON) || Released(GUI_KEY_RBUTTON)))
            ScenarioEndScreen_Close();
        break;
    }
    case GUI_STATE_CLOSE:
        BetaLogWriteWindowEvent(window->Name, GUI_STATE_CLOSE);
        break;
    case GUI_STATE_DESTROY:
        ScenarioEndScreen_Free();
        break;
    default:
        break;
    }
}

void ScenarioEndScreen_Close()
{
    // This only asks for the close; the list and the effect are freed later, in the destroy state.
    RequestScreenClose(CreditsState.ScenarioEnd_Window);
    OpenMainMenu();
    StartMusic(MenuMusic());
}

void ScenarioEndScreen_Free()
{
    // The list was added in code: it belongs to the screen, not the window.
    if (CreditsState.List != nullptr) {
        // The window must let go of the list before the list is deleted. The window itself is not
        // deleted here, only forgotten.
        if (CreditsState.ScenarioEnd_Window != nullptr)
            CreditsState.ScenarioEnd_Window->RemoveObject(CreditsState.List);
        delete CreditsState.List;
    }
    FreeParticleEffect(CreditsState.Candle);
    CreditsState.Candle = {};
    CreditsState.ScenarioEnd_Window = nullptr;
    CreditsState.List = nullptr;
    EndBackgroundSprite = -1;
}
