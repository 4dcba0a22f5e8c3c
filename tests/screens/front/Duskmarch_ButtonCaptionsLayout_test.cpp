// The captions written on the front windows' plate buttons, at the sizes the
// layouts are made for and in either language: each caption's letters stay
// between the small diamonds at the plate's ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/os/OS.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "screens/front/menus/Duskmarch_SelectScenarioState.h"
#include "screens/front/menus/Duskmarch_Options.h"
#include "screens/front/menus/Duskmarch_SelectScenario.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/map/Duskmarch_Map.h"
#include "tests/screens/ScreenHarness.h"
#include "screens/map/Duskmarch_MapState.h"

namespace {

// A plate button and the caption centred on it. The plate's diamonds stand
// at its ends, their inner points `Ornament` in from either edge of the
// plate (the plate's corner radius plus 14).
struct TCaptionedButton {
    const char* Button;
    const char* Caption;
    int32_t Ornament;
};

// The captions of a window that must stay clear of their plates' diamonds,
// with air on either side: a caption 4 from a diamond's point reads as run
// into it.
void ExpectCaptionsBetweenTheOrnaments(TGUI_GraphicWindow& window,
                                       std::initializer_list<TCaptionedButton> buttons)
{
    constexpr int32_t Air = 10;
    for (const TCaptionedButton& pair : buttons) {
        const TGUI_Object* button = window.FindObject(pair.Button);
        const auto* caption = dynamic_cast<const TGUI_Label*>(window.FindObject(pair.Caption));
        ASSERT_NE(button, nullptr) << pair.Button;
        ASSERT_NE(caption, nullptr) << pair.Caption;
        // Centred on its x, drawn or not (a caption of a page not shown).
        const int32_t left = caption->X - caption->Width / 2;
        const std::string what = std::string(pair.Caption) + " \"" + OS_WideToMultiByte(CP_UTF8, caption->GetText()) +
                                 "\" is " + std::to_string(caption->Width) + " wide, the plate leaves " +
                                 std::to_string(button->Width - 2 * (pair.Ornament + Air));
        EXPECT_GE(left, button->X + pair.Ornament + Air) << what;
        EXPECT_LE(left + caption->Width, button->X + button->Width - pair.Ornament - Air) << what;
    }
}

class ButtonCaptionsLayoutTest : public TScreenHarness, public ::testing::WithParamInterface<TLayoutCase> {
protected:
    ButtonCaptionsLayoutTest() : TScreenHarness(std::get<0>(GetParam())) { Language = std::get<1>(GetParam()); }
    void TearDown() override
    {
        if (Started)
            for (TGUI_Window* window : {Options_Window, static_cast<TGUI_Window*>(SelectScenarioState.Window)})
                GUI_OpenWindows.erase(std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), window),
                                      GUI_OpenWindows.end());
        if (TGUI_Window* window = Options_Window) {
            OptionsScreen_Free();
            delete window;
        }
        OptionsScreen_Free();
        if (TGUI_GraphicWindow* window = SelectScenarioState.Window) {
            SelectScenarioScreen_WindowHandler(GUI_STATE_DESTROY, window);
            SelectScenarioScreen_Free();
            delete window;
        }
        TScreenHarness::TearDown();
    }
};

TEST_P(ButtonCaptionsLayoutTest, CaptionsStayBetweenTheirPlatesDiamonds)
{
    ASSERT_TRUE(Start());
    const std::string suffix = Language + "_" + std::to_string(Width);

    // The options: the choices of the difficulty and of the graphics' page
    // (plates of radius 9), apply and back (radius 10). A caption's width is
    // its text's whether its page shows or not.
    OptionsScreen_Create();
    ASSERT_NE(Options_Window, nullptr);
    MapState.Frozen = 1;
    OpenScreen(Options_Window);
    WaitFrames(2);
    ASSERT_TRUE(IsOpen(Options_Window));
    auto& options = *static_cast<TGUI_GraphicWindow*>(Options_Window);
    ExpectCaptionsBetweenTheOrnaments(options,
                                      {{"b_DL1", "c_DL1", 23},
                                       {"b_DL2", "c_DL2", 23},
                                       {"b_DL3", "c_DL3", 23},
                                       {"b_DL4", "c_DL4", 23},
                                       {"b_SQ1", "c_SQ1", 23},
                                       {"b_SQ2", "c_SQ2", 23},
                                       {"b_SQ3", "c_SQ3", 23},
                                       {"b_TQ1", "c_TQ1", 23},
                                       {"b_TQ2", "c_TQ2", 23},
                                       {"b_TQ3", "c_TQ3", 23},
                                       {"b_IS1", "c_IS1", 23},
                                       {"b_IS2", "c_IS2", 23},
                                       {"b_IS3", "c_IS3", 23},
                                       {"b_Yes", "c_Yes", 24},
                                       {"b_No", "c_No", 24}});
    Shot("options_captions_" + suffix);
}

INSTANTIATE_TEST_SUITE_P(LayoutSizes, ButtonCaptionsLayoutTest, LayoutCasesInBothLanguages(), LayoutCaseName);

} // namespace
