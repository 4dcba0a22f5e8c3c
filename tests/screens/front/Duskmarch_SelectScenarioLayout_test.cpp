// The scenario list of the sample installation as a player reads it, at the
// sizes the layouts are made for and in either language the sample speaks:
// each scroll's name and kind apart, and an open scroll's paper ending
// under its lower roll.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "screens/front/menus/Duskmarch_MainMenu.h"
#include "screens/front/menus/Duskmarch_SelectScenario.h"
#include "screens/front/menus/Duskmarch_SelectScenarioState.h"
#include "screens/kit/Duskmarch_Base.h"
#include "tests/screens/ScreenHarness.h"
#include "tests/screens/front/FrontTestSupport.h"
#include "tests/support/PlayScreen.h"

namespace {

// Ink of the name (black) or the kind (dark brown), or the stronger part of
// a letter's smoothed edge; the scroll's paper is far lighter.
bool Ink(uint32_t rgb)
{
    return ((rgb >> 16 & 0xFF) + (rgb >> 8 & 0xFF) + (rgb & 0xFF)) < 3 * 130;
}

// The description's paper (or the scroll's sheet): light.
bool PaperLight(uint32_t rgb)
{
    return ((rgb >> 16 & 0xFF) + (rgb >> 8 & 0xFF) + (rgb & 0xFF)) > 3 * 150;
}

class ScenarioListLayoutTest : public TScreenHarness,
                               public ::testing::WithParamInterface<std::tuple<TPlayScreen, const char*>> {
protected:
    ScenarioListLayoutTest() : TScreenHarness(std::get<0>(GetParam())) {}
    void TearDown() override
    {
        if (Started && SelectScenarioState.Window != nullptr)
            DestroyScreenWindow(SelectScenarioState.Window, SelectScenarioScreen_Free);
        TScreenHarness::TearDown();
    }

    // The screen's rows of the interface's rows [top, bottom) in which the
    // interface's columns [left, right) hold ink, top first.
    std::vector<bool> InkRows(int32_t left, int32_t right, int32_t top, int32_t bottom) const
    {
        std::vector<bool> rows;
        for (int32_t y = TestScreen.Y(top); y < TestScreen.Y(bottom); y++)
            rows.push_back(Count(TestScreen.X(left), y, TestScreen.X(right), y + 1, Ink) > 0);
        return rows;
    }
};

TEST_P(ScenarioListLayoutTest, NamesClearOfTheirKindsAndNoPaperUnderTheRoll)
{
    const std::string language = std::get<1>(GetParam());
    Language = language;
    ASSERT_TRUE(Start());
    SelectScenarioScreen_Create();
    ASSERT_NE(SelectScenarioState.Window, nullptr);
    OpenScreen(SelectScenarioState.Window);
    WaitFrames(3);
    ASSERT_TRUE(IsOpen(SelectScenarioState.Window));
    const TScenarioList& list = SelectScenarioState.StandardScenarios;
    ASSERT_GE(list.Count(), 2);
    ASSERT_NE(list.Selected[0], 0) << "the first scroll opens with the window";

    // Where a name's descenders meet its kind's capitals (the name's
    // baseline lies just above the kind's top), a clean row parts the two
    // lines: the name's ink above it, the kind's below.
    for (int32_t i = 0; i < list.Count(); i++) {
        const TGUI_Label* name = list.NameLabels[static_cast<size_t>(i)];
        const TGUI_Label* kind = list.KindLabels[static_cast<size_t>(i)];
        const TGUI_Object* frame = list.Frames[static_cast<size_t>(i)];
        if (frame->Y + frame->Height > SelectScenarioState.ListArea.Top + SelectScenarioState.ListArea.VisibleHeight)
            continue;
        const std::string what = "scroll " + std::to_string(i) + " (" +
                                 std::string(name->GetText().begin(), name->GetText().end()) + ")";
        SCOPED_TRACE(what);
        const int32_t left = std::max(std::min(name->X - name->Width / 2, kind->X - kind->Width / 2), frame->X + 30);
        const int32_t right =
            std::min(std::max(name->X + name->Width / 2, kind->X + kind->Width / 2), frame->X + frame->Width - 30);
        const std::vector<bool> rows = InkRows(left, right, kind->Y - 8, kind->Y + 10);
        ASSERT_FALSE(rows.empty());
        const auto firstInk = std::find(rows.begin(), rows.end(), true);
        const auto lastInk = std::find(rows.rbegin(), rows.rend(), true).base();
        ASSERT_TRUE(firstInk != rows.end()) << "no letters where the name meets its kind";
        EXPECT_TRUE(std::find(firstInk, lastInk, false) != lastInk) << "the name's letters touch the kind's";
    }

    // The open scroll: the lower roll is drawn 43 below the scroll's top
    // plus the text's height, the paper behind the text ends 38 below that.
    // From the roll's shaded lower half down to the next scroll nothing
    // light shows: the roll covers the paper's end, the list's dark well
    // lies below it.
    const int32_t top = list.KindLabels[0]->Y - 22;
    const int32_t rollTop = top + list.Descriptions[0]->Height + 43;
    const int32_t next = list.Frames[1]->Y;
    ASSERT_LT(rollTop + 30, next - 2);
    const int32_t paperLeft = SelectScenarioState.ListArea.Left + 7;
    EXPECT_EQ(CountInterface(paperLeft + 4, rollTop + 30, paperLeft + 470 - 4, next - 2, PaperLight), 0)
        << "paper under the open scroll's lower roll";

    Shot("scenario_list_" + language + "_" + std::to_string(Width));
}

INSTANTIATE_TEST_SUITE_P(LayoutSizes, ScenarioListLayoutTest,
                         LayoutCasesInBothLanguages(), LayoutCaseName);

} // namespace
