// Any bytes as "Options_MapEdit.ini": the model scales and the seven light
// sets are read, then the light of the whole day is blended from them. The
// sun handed to the map's camera stays a finite point, whatever the numbers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "scenes/terrain/Landscape_Daylight.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string folder = FuzzProgramFolder("mapedit-fuzz");
    static const bool set = [] {
        SetGameFolders(folder);
        return true;
    }();
    (void)set;
    if (!FuzzWriteFile(folder + "Options_MapEdit.ini", data, size))
        return 0;
    LightSet = TLightSet{};
    MapCamera = TMapCamera{};
    LoadMapEditOptions();
    for (int64_t minute = 0; minute < 1440 * 2; minute += 37) {
        UpdateDaylight(minute * 10000);
        const TVec3& sun = MapCamera.LightPosition;
        FuzzCheck(std::isfinite(sun.x) && std::isfinite(sun.y) && std::isfinite(sun.z));
        MapClearColor();
    }
    return 0;
}
