// The building's tab and Leave captions, which its window file gives as
// English text, read in the player's language (the camp's go through the
// same look-up); a key the texts lack keeps the window file's caption.
#include <gtest/gtest.h>

#include <string>

#include "model/Support.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_SharedTables.h"
#include "screens/party/Duskmarch_Building.h"
#include "screens/party/Duskmarch_BuildingState.h"
#include "tests/screens/party/BuildingWindowTest.h"
#include "screens/kit/Duskmarch_KitState.h"

namespace {

// A null look-up or a control that is not a label gives "(no label)", so a wrong name fails the
// comparison with a readable text instead of a null dereference.
std::u16string Caption(TGUI_GraphicWindow& window, const char* name)
{
    auto* label = dynamic_cast<TGUI_Label*>(window.FindObject(name));
    return label != nullptr ? label->GetText() : u"(no label)";
}

class PartyCaptionsTest : public TBuildingWindowTest {
protected:
    // The language lives in globals that outlast the test, so it is put back here, which gtest
    // runs even after a failed ASSERT.
    void TearDown() override
    {
        KitState.LanguageName = Saved[0];
        LanguageCode = Saved[1];
        LanguageSuffix = Saved[2];
        TBuildingWindowTest::TearDown();
    }

    void Speak(const char* name, const char* code, const char* suffix)
    {
        KitState.LanguageName = name;
        LanguageCode = code;
        LanguageSuffix = suffix;
    }

    // Filled when the fixture is constructed, before the test body can call Speak; TearDown relies
    // on this order of name, code, suffix.
    const std::string Saved[3] = {KitState.LanguageName, LanguageCode, LanguageSuffix};
};

TEST_F(PartyCaptionsTest, TheBuildingsTabsAndLeaveReadInThePlayersLanguage)
{
    ASSERT_TRUE(Start());
    // The language must be set before the window is created: the captions are checked with no
    // further call to refresh them.
    Speak("rus", "RU", "_Rus");
    ASSERT_TRUE(CreateBuildingWindow());
    const struct {
        const char* Label;
        const char16_t* Expected;
    } rows[] = {{"c_EncTab", u"Встречи"},      {"c_HireTab", u"Наём"},         {"c_TradeTab", u"Торговля"},
                {"c_ActionsTab", u"Действия"}, {"c_GarrisonTab", u"Гарнизон"}, {"c_Exit", u"Уйти"}};
    for (const auto& row : rows)
        EXPECT_EQ(Caption(*BuildingState.Window, row.Label), row.Expected) << row.Label;
}

TEST_F(PartyCaptionsTest, AKeyTheTextsLackKeepsTheWindowFilesCaption)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(CreateBuildingWindow());
    ASSERT_EQ(Caption(*BuildingState.Window, "c_TradeTab"), u"Trade");
    // This text has an entry for Other_Eng but none for Build_Trade, so the look-up below has
    // nothing to find.
    TextsIni->LoadFromMemory("Texts.ini", "[Texts]\nOther_Eng=x\n");
    // Each pair is a text key, then the label it fills; a miss that blanked the label would fail
    // the last check.
    SetWindowCaptionsFromTexts(*BuildingState.Window, {{"Build_Trade", "c_TradeTab"}});
    EXPECT_EQ(Caption(*BuildingState.Window, "c_TradeTab"), u"Trade");
}

} // namespace
