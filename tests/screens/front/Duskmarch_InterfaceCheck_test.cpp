// The start-up check of the screens' interfaces: an entry nothing installed
// is named, so a wire that was never connected cannot pass unseen.
#include <gtest/gtest.h>

#include <algorithm>

#include "screens/Duskmarch_MapControl.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/front/Duskmarch_InterfaceCheck.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/map/Duskmarch_Map.h"

namespace {

TEST(ScreenInterfaceTest, AnEntryLeftEmptyIsNamed)
{
    InstallMapControl();
    EXPECT_TRUE(MissingInterfaceEntries("MapControl", InterfaceEntries(MapControl)).empty());

    MapControl.RenderMap = nullptr;
    MapControl.ClearMarch = nullptr;
    const std::vector<std::string> missing = MissingInterfaceEntries("MapControl", InterfaceEntries(MapControl));
    EXPECT_EQ(missing, (std::vector<std::string>{"MapControl.RenderMap", "MapControl.ClearMarch"}));
    EXPECT_EQ(MissingInterfacesMessage(missing),
              "Screen interfaces not installed: MapControl.RenderMap MapControl.ClearMarch");
    EXPECT_EQ(MissingInterfacesMessage({}), "");

    // The program's whole check names it among the others.
    const std::vector<std::string> all = MissingScreenInterfaces();
    EXPECT_NE(std::find(all.begin(), all.end(), "MapControl.RenderMap"), all.end());
    EXPECT_EQ(std::find(all.begin(), all.end(), "MapControl.SetCameraPose"), all.end());
    // The kit's before-present step, which the front end installs, is
    // checked with them.
    const TScreenPresent kept = ScreenPresent;
    ScreenPresent = {};
    const std::vector<std::string> withoutPresent = MissingScreenInterfaces();
    EXPECT_NE(std::find(withoutPresent.begin(), withoutPresent.end(), "ScreenPresent.BeforePresent"),
              withoutPresent.end());
    ScreenPresent = kept;
    ResetPlayServices();
}

} // namespace
