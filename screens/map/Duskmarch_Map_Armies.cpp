// The armies' models on the map between world frames: the world moves the
// armies, the screen moves their models after them, refreshes the models of
// armies that went into or came out of a building, and plays their walk and
// rest clips.
//
// Threads: main thread, never while the render worker draws (the scene is
// the worker's then); a frame that finds it busy leaves the models as they
// are.
#include <algorithm>
#include <cstring>

#include "model/ai/AIMain_Walking.h"
#include "model/world/World_Tables.h"
#include "render/QX9_Render.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/map/Landscape_Armies.h"
#include "scenes/terrain/Landscape_Daylight.h"
#include "scenes/terrain/Landscape_Pipeline.h"
#include "scenes/map/Landscape_Placement.h"
#include "scenes/personage/PersonageRender.h"
#include "screens/map/Duskmarch_Map_Private.h"

namespace {

const char* const ArmyModelScene = "MAP";

// What the screen last saw of an army.
struct TArmyModelFrame {
    int32_t Building = 0;  // the building it stood in
    int32_t WalkClock = 0; // ms walked: the time base of its walk clip
};
std::vector<TArmyModelFrame> ArmyModelFrames;

TArmyModelFrame& FrameOf(int32_t army)
{
    if (static_cast<size_t>(army) >= ArmyModelFrames.size()) {
        const size_t from = ArmyModelFrames.size();
        ArmyModelFrames.resize(static_cast<size_t>(army) + 1);
        // An army first seen is where it is: no entering.
        for (size_t a = from; a < ArmyModelFrames.size() && a < GameArmies.size(); ++a)
            ArmyModelFrames[a].Building = GameArmies[a].Building;
    }
    return ArmyModelFrames[static_cast<size_t>(army)];
}

int32_t LastModelArmy()
{
    return std::min(ArmyCount, static_cast<int32_t>(GameArmies.size()) - 1);
}

bool SceneFree()
{
    return MainRender != nullptr && MapScene() != nullptr && MapWorkerBusy.load() == 0;
}

} // namespace

void ResetMapArmyModels()
{
    ArmyModelFrames.clear();
}

int32_t ArmyWalkClock(int32_t army)
{
    return army >= 0 && static_cast<size_t>(army) < ArmyModelFrames.size()
               ? ArmyModelFrames[static_cast<size_t>(army)].WalkClock
               : 0;
}

void UpdateArmyModels(int64_t step)
{
    const bool scene = SceneFree();
    for (int32_t a = FirstArmy; a <= LastModelArmy(); ++a) {
        const TGameArmy& army = GameArmies[static_cast<size_t>(a)];
        TArmyModelFrame& frame = FrameOf(a);
        const bool hasRender = static_cast<size_t>(a) < ArmyRenders.size();
        if (scene && hasRender && ArmyRenders[static_cast<size_t>(a)].UpdatePending != 0)
            UpdateArmyModel(a);
        if (army.Active == 0 || army.Hidden != 0) {
            frame.Building = army.Building;
            continue;
        }
        if (army.Building != frame.Building) {
            // Into a building the model goes out of sight, out of it back
            // into the field.
            if (step > 0 && army.Building > 0 && army.Banner > 0)
                AddArmyToPlate(army.Building, a);
            frame.Building = army.Building;
            if (scene && hasRender)
                UpdateArmyModel(a);
            else
                MarkArmyModelUpdate(a);
        }
        if (!scene || !hasRender || ArmyRenders[static_cast<size_t>(a)].Visible == 0)
            continue;
        PlacePersonage(ArmyModelScene, ArmyRenders[static_cast<size_t>(a)].Render, army.Pos[0], army.Pos[1],
                       army.Pos[2], ArmyModelAngle(army.Heading), DefArmyScale);
    }
}

void AnimateMapArmies(int64_t step, int32_t now, int32_t elapsedMs)
{
    const bool scene = SceneFree();
    for (int32_t a = FirstArmy; a <= LastModelArmy(); ++a) {
        TArmyModelFrame& frame = FrameOf(a);
        const bool walking = step != 0 && ArmyHasPath(a);
        if (walking)
            frame.WalkClock += std::max(elapsedMs, 0);
        if (!scene || static_cast<size_t>(a) >= ArmyRenders.size())
            continue;
        TMapArmyGameRender& record = ArmyRenders[static_cast<size_t>(a)];
        if (record.Visible == 0 || record.Render.Instance < 0)
            continue;
        const char* clip = walking ? "walk" : "relax";
        const int32_t time = walking ? frame.WalkClock : now;
        if (record.AnimationName != clip && PlayPersonageAnimation(record.Render, clip, time, true) > 0)
            record.AnimationName = clip;
        UpdatePersonageAnimation(ArmyModelScene, record.Render, record.AnimationName == "walk" ? frame.WalkClock : now,
                                 0);
    }
}
