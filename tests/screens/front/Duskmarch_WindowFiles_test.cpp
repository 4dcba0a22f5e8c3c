// The screens' window descriptions are files the program cannot go on
// without: one taken away, cut short or damaged stops the program with a
// fatal error that names it, whichever screen it belongs to.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/QX9_System.h"
#include "model/Support.h"
#include "platform/os/OS.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "screens/battle/Duskmarch_BattleLoading.h"
#include "screens/battle/Duskmarch_BattleMenu.h"
#include "screens/battle/hud/Duskmarch_Victory.h"
#include "screens/front/menus/Duskmarch_Achievements.h"
#include "screens/front/menus/Duskmarch_Credits.h"
#include "screens/front/Duskmarch_GameLoading.h"
#include "screens/front/menus/Duskmarch_MainMenu.h"
#include "screens/front/menus/Duskmarch_Options.h"
#include "screens/front/menus/Duskmarch_SelectHero.h"
#include "screens/front/menus/Duskmarch_SelectScenario.h"
#include "screens/front/menus/Duskmarch_TopScores.h"
#include "screens/map/Duskmarch_Assault.h"
#include "screens/map/Duskmarch_MapMenu.h"
#include "screens/map/events/Duskmarch_EventWindow.h"
#include "screens/map/journal/Duskmarch_Journal.h"
#include "screens/map/saves/Duskmarch_SaveLoad.h"
#include "tests/render/RenderTestSupport.h"
#include "tests/screens/ScreenHarness.h"

namespace {

namespace fs = std::filesystem;

class WindowFilesTest : public TScreenHarness {
protected:
    // The installation copy's description (a link to the installation's own
    // file, which the test never touches).
    static fs::path Description(const std::string& name) { return OS_ResolvePath(InterfaceFolder + name); }

    // The fatal text a screen's making stops with; empty when it does not.
    static std::string FatalTextOf(void (*make)())
    {
        ClearEngineErrorText();
        try {
            make();
        } catch (const TRenderFatalStop&) {
            const std::string text = GetEngineErrorText();
            ClearEngineErrorText();
            return text;
        }
        return std::string();
    }

    // The description replaced by these bytes (none: taken away) while
    // the body runs, then the link put back.
    template <typename TBody> void WithDescription(const std::string& name, const std::string* bytes, TBody body)
    {
        const fs::path path = Description(name);
        std::error_code ec;
        const fs::path target = fs::read_symlink(path, ec);
        ASSERT_FALSE(ec) << name << " is no link of the installation copy";
        fs::remove(path);
        if (bytes != nullptr)
            std::ofstream(path, std::ios::binary) << *bytes;
        body();
        fs::remove(path);
        fs::create_symlink(target, path);
    }

    static std::string Read(const std::string& name)
    {
        std::ifstream in(Description(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_F(WindowFilesTest, EachScreenStopsWithoutItsWindowFile)
{
    ASSERT_TRUE(Start());
    const struct {
        const char* File;
        void (*Make)();
    } screens[] = {
        {"MainMenu.ini", MainMenuScreen_Create},
        {"SaveLoad.ini", SaveLoadScreen_Create},
        {"Options.ini", OptionsScreen_Create},
        {"SelectScenario.ini", SelectScenarioScreen_Create},
        {"SelectHero.ini", SelectHeroScreen_Create},
        {"ScenarioLoading.ini", ScenarioLoadingScreen_Create},
        {"Transfer.ini", TransferScreen_Create},
        {"ScenarioEnd.ini", ScenarioEndScreen_Create},
        {"TopScores.ini", TopScoresScreen_Create},
        {"Achievements.ini", AchievementsScreen_Create},
        {"MapMenu.ini", MapMenuScreen_Create},
        {"Assault.ini", AssaultScreen_Create},
        {"Journal.ini", JournalScreen_Create},
        {"Event.ini", EventScreen_Create},
        {"BattleLoading.ini", BattleLoadingScreen_Create},
        {"BattleMenu.ini", BattleMenuScreen_Create},
        {"Victory.ini", VictoryScreen_Create},
    };
    for (const auto& screen : screens) {
        WithDescription(screen.File, nullptr, [&] {
            const std::string text = FatalTextOf(screen.Make);
            EXPECT_NE(text.find(screen.File), std::string::npos) << screen.File << ": " << text;
            EXPECT_NE(text.find("FILE NOT FOUND!"), std::string::npos) << screen.File << ": " << text;
        });
    }
}

// A description cut before the menu's way out, one with a NUL among its
// lines and one with bytes that are no UTF-8, and an empty one.
TEST_F(WindowFilesTest, ACutOrDamagedDescriptionStopsTheScreen)
{
    ASSERT_TRUE(Start());
    const std::string menu = Read("MainMenu.ini");
    const size_t exit = menu.find("\nBtn_Exit");
    ASSERT_NE(exit, std::string::npos);
    const std::string cut = menu.substr(0, exit + 1);
    std::string withNul = menu, flipped = menu;
    withNul[menu.size() / 2] = '\0';
    flipped[menu.size() / 3] = static_cast<char>(0xC3);
    flipped[menu.size() / 3 + 1] = '(';
    const std::string empty;
    const struct {
        const char* Case;
        const std::string* Bytes;
        const char* Reason;
    } cases[] = {
        {"cut", &cut, "NO Btn_Exit IN THE FILE!"},
        {"a NUL", &withNul, "FILE DAMAGED!"},
        {"no UTF-8", &flipped, "FILE DAMAGED!"},
        {"empty", &empty, "FILE DAMAGED!"},
    };
    for (const auto& c : cases) {
        WithDescription("MainMenu.ini", c.Bytes, [&] {
            const std::string text = FatalTextOf(MainMenuScreen_Create);
            EXPECT_NE(text.find("MainMenu.ini"), std::string::npos) << c.Case << ": " << text;
            EXPECT_NE(text.find(c.Reason), std::string::npos) << c.Case << ": " << text;
        });
        // A cut menu was made before its controls were missed.
        delete MainMenu_Window;
        MainMenu_Window = nullptr;
    }
    // The whole file makes the whole menu.
    EXPECT_EQ(FatalTextOf(MainMenuScreen_Create), "");
    EXPECT_NE(MainMenu_Window, nullptr);
    delete MainMenu_Window;
    MainMenu_Window = nullptr;
}

} // namespace
