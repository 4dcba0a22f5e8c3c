/*
 * Runs one frame of the world and hands the renderer a copy of the armies. RunWorldFrame advances
 * the clock, replans routes, moves the armies with their encounters and the player's follow order,
 * then looks for a due event. A paused frame skips all that but still publishes. Publishing fills
 * the buffer readers do not see and then swaps it to the front, which works as long as only one
 * thread publishes.
 */
#include "model/world/World_Frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>

#include "battle/rules/Battle_Rules.h"
#include "engine/QX9_PathFinder.h"
#include "model/ai/AIMain_Strategy.h"
#include "model/ai/AIMain_Targets.h"
#include "model/ai/AIMain_Walking.h"
#include "model/world/Army_Operations.h"
#include "model/world/World_Access.h"
#include "model/world/World_Clock.h"

namespace {

TWorldFrameHooks DefaultHooks;
TWorldFrameHooks* InstalledHooks = nullptr;

// Two buffers: the frame fills the back one without the lock, then swaps
// under it; readers copy the front one under the lock. A reader therefore
// never sees a buffer being written.
struct TRenderCopy {
    std::mutex Lock;
    std::vector<TArmyRenderState> Buffers[2];
    int Front = 0;
};
TRenderCopy RenderCopy;

} // namespace

// The target position last planned for; a new route is made only when the target has left it.
TVec3 TargetPosition{0, 0, 0};
TFollowOutcome FollowOutcome = TFollowOutcome::None;

TFollowOutcome FollowPlayerTarget()
{
    const TGameArmy* target =
        PlayerTargetArmy > 0 && PlayerTargetArmy <= ArmyCount ? FindArmy(PlayerTargetArmy) : nullptr;
    // Orders keep the target on the ground plane (y 0): x and z decide.
    if (target == nullptr || (target->Pos[0] == TargetPosition.x && target->Pos[2] == TargetPosition.z))
        return TFollowOutcome::None;
    // Stored before planning, so a failed route is not tried again until the target moves.
    TargetPosition = {target->Pos[0], 0, target->Pos[2]};
    PlayerTargetCell = {static_cast<uint16_t>(std::lround(TargetPosition.x)),
                        static_cast<uint16_t>(std::lround(TargetPosition.z))};
    return AI_PlanRoute(PlayerArmy) ? TFollowOutcome::Planned : TFollowOutcome::Failed;
}

TWorldFrameHooks& WorldFrameHooks()
{
    return InstalledHooks != nullptr ? *InstalledHooks : DefaultHooks;
}

// Keeps the pointer, not a copy: the hooks must outlive their use, and null brings back the
// defaults.
void SetWorldFrameHooks(TWorldFrameHooks* hooks)
{
    InstalledHooks = hooks;
}

bool RunWorldFrame(int64_t step, bool paused, uint8_t approachCheck, bool moveArmies)
{
    bool dayMark = false;
    if (!paused) {
        const TBattleRulesHold rules;
        const TItemTrialsHold trials;
        // Set before the clock advances, because the hourly and daily loops start from FirstArmy.
        FirstArmy = 0;
        ApproachCheck = approachCheck;
        // May shorten step, and the armies below then move by the time the clock really took.
        dayMark = AdvanceGameClock(step);
        FollowOutcome = TFollowOutcome::None;
        if (moveArmies) {
            if (ReplanQueue.Queued > 0)
                AI_ProcessReplans();
            for (int32_t a = FirstArmy; a <= ArmyCount; ++a)
                if (AI_Army_Active(a) && AI_Army_Move(a, step)) {
                    WorldFrameHooks().Encounter(a);
                    // The follow order, right after the player's army's own step.
                    if (a == PlayerArmy)
                        FollowOutcome = FollowPlayerTarget();
                }
        }
        WorldFrameHooks().FindDueEvent();
    }
    PublishArmyRenderStates();
    return dayMark;
}

void PublishArmyRenderStates()
{
    std::vector<TArmyRenderState>* back = nullptr;
    {
        std::lock_guard<std::mutex> lock(RenderCopy.Lock);
        back = &RenderCopy.Buffers[RenderCopy.Front ^ 1];
    }
    // Index 0 is published too, hence the + 1; garrisons are not.
    const int32_t count = std::max(0, std::min<int32_t>(ArmyCount + 1, static_cast<int32_t>(GameArmies.size())));
    back->resize(static_cast<size_t>(count));
    for (int32_t a = 0; a < count; ++a) {
        const TGameArmy& army = GameArmies[static_cast<size_t>(a)];
        TArmyRenderState& state = (*back)[static_cast<size_t>(a)];
        // Copies sizeof state.Pos bytes, so both Pos arrays must keep the same layout.
        std::memcpy(state.Pos, army.Pos, sizeof state.Pos);
        state.ShownHeading = army.ShownHeading;
        state.Hidden = army.Hidden;
        state.Active = army.Active;
    }
    std::lock_guard<std::mutex> lock(RenderCopy.Lock);
    RenderCopy.Front ^= 1;
}

void ReadArmyRenderStates(std::vector<TArmyRenderState>& states)
{
    std::lock_guard<std::mutex> lock(RenderCopy.Lock);
    // Copied under the lock, so the swap waits and the next frame cannot write into a buffer still
    // being read.
    states = RenderCopy.Buffers[RenderCopy.Front];
}

void ResetWorldFrame()
{
    TargetPosition = {0, 0, 0};
    FollowOutcome = TFollowOutcome::None;
    std::lock_guard<std::mutex> lock(RenderCopy.Lock);
    for (std::vector<TArmyRenderState>& buffer : RenderCopy.Buffers)
        std::vector<TArmyRenderState>().swap(buffer);
    RenderCopy.Front = 0;
}
