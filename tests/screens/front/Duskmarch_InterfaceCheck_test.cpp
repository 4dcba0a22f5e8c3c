// The start-up check of the screens' interfaces: an entry nothing installed
// is named, so a wire that was never connected cannot pass unseen.
#include <gtest/gtest.h>

#include <algorithm>

#include "screens/Duskmarch_MapControl.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/front/Duskmarch_InterfaceCheck.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/map/Duskmarch_Map.h"
#include "screens/map/Duskmarch_MapHooks.h"
#include "screens/front/Duskmarch_GameWiring.h"

namespace {

bool Has(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A record of this test only, declared as the program's are; its last entry
// stands for one added to a record without anyone installing it.
int32_t TwiceAsGiven(int32_t value)
{
    return value * 2;
}
#define CHECK_TEST_ENTRIES(X)                                                                                      \
    X(void, Open, ())                                                                                              \
    X(int32_t, Twice, (int32_t value), TwiceAsGiven)                                                               \
    X(bool, AddedLater, (const std::string& name))
SCREEN_INTERFACE_RECORD(TCheckTestHooks, CHECK_TEST_ENTRIES)
SCREEN_INTERFACE_INSTANCE(TCheckTestHooks, CheckTestHooks);

TEST(ScreenInterfaceTest, AnEntryAddedToARecordIsCheckedUntilInstalled)
{
    // The entries start at their least behaviour, callable as they are.
    CheckTestHooks.Open();
    EXPECT_EQ(CheckTestHooks.Twice(4), 8);
    EXPECT_FALSE(CheckTestHooks.AddedLater("x"));
    EXPECT_EQ(MissingInterfaceEntries("CheckTestHooks", InterfaceEntries(CheckTestHooks)),
              (std::vector<std::string>{"CheckTestHooks.Open", "CheckTestHooks.Twice", "CheckTestHooks.AddedLater"}));

    // The owner installs what it knows; the entry added later is still named,
    // by the program's whole check too.
    CheckTestHooks.Open = [] {};
    CheckTestHooks.Twice = [](int32_t value) { return value + value; };
    EXPECT_TRUE(InterfaceEntryInstalled(CheckTestHooks, &TCheckTestHooks::Twice));
    EXPECT_FALSE(InterfaceEntryInstalled(CheckTestHooks, &TCheckTestHooks::AddedLater));
    std::vector<std::string> all = MissingScreenInterfaces();
    EXPECT_TRUE(Has(all, "CheckTestHooks.AddedLater"));
    EXPECT_FALSE(Has(all, "CheckTestHooks.Open"));
    EXPECT_FALSE(Has(all, "CheckTestHooks.Twice"));

    CheckTestHooks.AddedLater = [](const std::string& name) { return !name.empty(); };
    all = MissingScreenInterfaces();
    EXPECT_FALSE(Has(all, "CheckTestHooks.AddedLater"));

    // An owner going away puts its entry back to the least behaviour, which
    // the check names again.
    UninstallInterfaceEntry(CheckTestHooks, &TCheckTestHooks::Twice);
    EXPECT_EQ(CheckTestHooks.Twice(5), 10);
    EXPECT_EQ(MissingInterfaceEntries("CheckTestHooks", InterfaceEntries(CheckTestHooks)),
              std::vector<std::string>{"CheckTestHooks.Twice"});
    CheckTestHooks = {};
}

TEST(ScreenInterfaceTest, AnEntryLeftEmptyIsNamed)
{
    InstallWiring("MapControl");
    EXPECT_TRUE(MissingInterfaceEntries("MapControl", InterfaceEntries(MapControl)).empty());

    UninstallInterfaceEntry(MapControl, &TMapControl::RenderMap);
    UninstallInterfaceEntry(MapControl, &TMapControl::ClearMarch);
    const std::vector<std::string> missing = MissingInterfaceEntries("MapControl", InterfaceEntries(MapControl));
    EXPECT_EQ(missing, (std::vector<std::string>{"MapControl.RenderMap", "MapControl.ClearMarch"}));
    EXPECT_EQ(MissingInterfacesMessage(missing),
              "Screen interfaces not installed: MapControl.RenderMap MapControl.ClearMarch");
    EXPECT_EQ(MissingInterfacesMessage({}), "");

    // The program's whole check names it among the others.
    const std::vector<std::string> all = MissingScreenInterfaces();
    EXPECT_TRUE(Has(all, "MapControl.RenderMap"));
    EXPECT_FALSE(Has(all, "MapControl.SetCameraPose"));
    // The kit's before-present step, which the front end installs, is
    // checked with them.
    const TScreenPresent kept = ScreenPresent;
    ScreenPresent = {};
    EXPECT_TRUE(Has(MissingScreenInterfaces(), "ScreenPresent.BeforePresent"));
    ScreenPresent = kept;
    // Every entry of a record is checked, the one added last too.
    const TMapScreenHooks keptMap = MapScreenHooks;
    MapScreenHooks = {};
    EXPECT_TRUE(Has(MissingScreenInterfaces(), "MapScreenHooks.TutorialsScreen_Open"));
    MapScreenHooks = keptMap;
    ResetPlayServices();
}

} // namespace
