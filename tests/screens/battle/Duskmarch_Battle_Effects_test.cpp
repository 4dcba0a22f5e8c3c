// The effects manager's tasks over irregular frames and its actors.
#include "screens/battle/field/Duskmarch_Battle_Effects.h"

#include <gtest/gtest.h>

#include "screens/kit/Duskmarch_Base_Sound.h"
#include "screens/kit/Duskmarch_SoundState.h"

namespace {

// A total offset, not a speed. Negative y is up on the screen.
const float Up[3] = {0, -300, 0};

// A move is spread over the time between frames, so uneven frames must add up to the same total.
// Time before the first frame seen is lost.
TEST(EffectsManagerTest, OffsetMoveOverIrregularFrames)
{
    // The task starts at 1000 and lasts 2000 ms, so it moves -300 / 2000 = -0.15 per ms. A first
    // frame at 1000 loses nothing. One at 1100 loses 100 ms, or 15 units, and leaves -285.
    const struct {
        int32_t FirstFrame;
        float Total;
    } rows[] = {{1000, -300.0f}, {1100, -285.0f}};
    for (const auto& row : rows) {
        TEffectsManager m;
        const int32_t actor = m.AddActor(TEffectActorKind::Sprite, "Sprite_Text", 0);
        m.AddMoveTask(TEffectTaskKind::MoveOffset, 1000, 2000, Up, actor);
        m.Update(row.FirstFrame);
        EXPECT_EQ(m.Actors[0].Offset[1], 0.0f); // the first frame only notes its time
        for (const int32_t t : {row.FirstFrame + 17, row.FirstFrame + 250, 2400, 2401, 2999, 3500})
            m.Update(t);
        EXPECT_NEAR(m.Actors[0].Offset[1], row.Total, 1e-3) << row.FirstFrame;
        // The move ends at 3000. The step from 2999 to 3500 must count only the last millisecond
        // and then drop the task, or the total would overshoot.
        EXPECT_TRUE(m.Tasks.empty());
    }
}

TEST(EffectsManagerTest, ZeroDurationMoveAppliesAtOnce)
{
    TEffectsManager m;
    const int32_t actor = m.AddActor(TEffectActorKind::Sprite, "s", 0);
    // The task is pushed directly, with its start and duration left at their defaults. A single
    // update must add the whole vector and remove the task, unlike a timed move, whose first frame
    // only notes the time.
    m.Tasks.push_back(TEffectTask{});
    m.Tasks.back().Kind = TEffectTaskKind::MovePosition;
    m.Tasks.back().Actor = actor;
    m.Tasks.back().Vector[0] = 2;
    m.Update(0);
    EXPECT_EQ(m.Actors[0].Position[0], 2.0f);
    EXPECT_TRUE(m.Tasks.empty());
}

// Mixes due, late, running and waiting tasks in one list, to check that removing finished ones
// neither skips a neighbour nor reorders the rest.
TEST(EffectsManagerTest, OneShotLateAndRemovalOrder)
{
    TEffectsManager m;
    const int32_t a = m.AddActor(TEffectActorKind::Mesh, "m", 5);
    m.AddValueTask(TEffectTaskKind::SetVisible, 100, 0, a);         // due now: runs in this update
    m.AddValueTask(TEffectTaskKind::SetVisible, 500, 1, a);         // later
    m.AddNamedTask(TEffectTaskKind::Release, 50, "", a);         // in the past: runs now
    const float v[3] = {1, 0, 0};
    m.AddMoveTask(TEffectTaskKind::MovePosition, 90, 1000, v, a);     // running
    m.AddAnimTask(TEffectTaskKind::AnimateMesh, 300, 1, 0, "anim", 300, a);
    m.Update(100);
    EXPECT_EQ(m.Actors[0].Visible, 0);
    EXPECT_EQ(m.Actors[0].Used, 0);
    // At 100 the first SetVisible and the late Release have run and gone. The task for 500, the
    // running move and the animation for 300 stay in the order they were added.
    ASSERT_EQ(m.Tasks.size(), 3u);
    EXPECT_EQ(m.Tasks[0].Start, 500);
    EXPECT_EQ(m.Tasks[1].Kind, TEffectTaskKind::MovePosition);
    EXPECT_EQ(m.Tasks[2].Kind, TEffectTaskKind::AnimateMesh);
    EXPECT_EQ(m.PassesDirty, 1);
    // The animation starts although the actor was released at 100: releasing an actor does not
    // cancel its tasks. The move runs until 1090, so two tasks remain.
    m.Update(300);
    EXPECT_EQ(m.Actors[0].Animating, 1);
    EXPECT_EQ(m.Actors[0].AnimationName, "anim");
    ASSERT_EQ(m.Tasks.size(), 2u);
    EXPECT_EQ(m.Tasks[0].Start, 500);
}

TEST(EffectsManagerTest, FindersReuseFreeActors)
{
    TEffectsManager m;
    const int32_t mesh = m.AddActor(TEffectActorKind::Mesh, "m", 3);
    m.Actors[mesh].MeshSlot = 7;
    m.Actors[mesh].Used = 0;
    // The free actor holds mesh slot 7, so a request for slot 8 must not take it, while -1 accepts
    // any slot. Finding an actor also marks it used, which is why the same request fails the
    // second time.
    EXPECT_EQ(m.FindFreeMeshActor(8), -1);
    EXPECT_EQ(m.FindFreeMeshActor(-1), mesh);
    EXPECT_EQ(m.FindFreeMeshActor(-1), -1); // taken now
    EXPECT_EQ(m.FindFreeSpriteActor(), -1);
    // The first call adds the actor for side 2, slot 4; the second must return that one and not
    // add another.
    const int32_t p = m.FindPersonageActor(2, 4, nullptr);
    EXPECT_EQ(m.FindPersonageActor(2, 4, nullptr), p);
    EXPECT_NE(m.FindPersonageActor(1, 4, nullptr), p);
    m.Clear();
    EXPECT_TRUE(m.Actors.empty());
}

// At namespace scope, so that the drawing callback can count without capturing anything.
int32_t Drawn = 0;

TEST(EffectsManagerTest, ASpriteBehindTheCameraIsNotDrawn)
{
    TEffectsManager m;
    m.Scene.DrawSprite = [](const TEffectActor&, int32_t, int32_t) { ++Drawn; };
    m.Scene.PersonagePosition = [](const TEffectActor&, float p[3]) {
        p[0] = 1;
        p[1] = 0;
        p[2] = 0;
        return true;
    };
    const int32_t parent = m.FindPersonageActor(1, 1, nullptr);
    const int32_t sprite = m.AddActor(TEffectActorKind::Sprite, "Sprite_Text", 0);
    // The parent stands at z 0, so the sprite's own z alone decides its depth.
    m.Actors[sprite].Parent = parent;
    // Depth = (z / w + 1) / 2: z 0 is in front, z -2 (d = -0.5) behind.
    for (const float z : {0.0f, 0.999f, -2.0f, 1.0f}) {
        // Depth must lie strictly between 0 and 1: z 0.999 gives 0.9995 and is drawn, z 1 gives
        // exactly 1 and is not.
        Drawn = 0;
        m.Actors[sprite].Position[2] = z;
        m.Update(0);
        EXPECT_EQ(Drawn, z > -1.0f && z < 1.0f ? 1 : 0) << z;
    }
}

// The sprite lands where the engine's own transform puts its point: a
// camera moved half a screen to the right (a translation in the matrix's
// first row) moves the sprite a quarter of the GUI's width.
TEST(EffectsManagerTest, ASpriteIsPlacedByTheEngineTransform)
{
    TEffectsManager m;
    static int32_t x = 0, y = 0;
    m.Scene.DrawSprite = [](const TEffectActor&, int32_t sx, int32_t sy) {
        x = sx;
        y = sy;
    };
    m.Scene.PersonagePosition = [](const TEffectActor&, float p[3]) {
        // The expected 768 holds only if this x of 1 reaches the matrix as 0, so that x' is 0.5.
        p[0] = 1;
        p[1] = 0;
        p[2] = 0.5f;
        return true;
    };
    const int32_t parent = m.FindPersonageActor(1, 1, nullptr);
    const int32_t sprite = m.AddActor(TEffectActorKind::Sprite, "Sprite_Text", 0);
    m.Actors[sprite].Parent = parent;
    // The offset is added in screen pixels after the projection: 288 - 10 = 278.
    m.Actors[sprite].Offset[1] = -10;
    m.ViewProjection[3] = 0.5f; // x' = x + 0.5 w
    m.ViewProjection[7] = 0.25f; // y' = y + 0.25 w
    m.Update(0);
    EXPECT_EQ(x, 768); // (0.5 + 1) / 2 of 1024
    EXPECT_EQ(y, 278); // (1 - (0.25 + 1) / 2) of 768, 10 pixels up
}

// Clear gives every actor back before it forgets them.
TEST(EffectsManagerTest, ClearFreesEveryActor)
{
    TEffectsManager m;
    static int32_t freed = 0;
    // A static keeps its value when the test is repeated in one run, so it is reset here.
    freed = 0;
    m.Scene.FreeActor = [](const TEffectActor&) { ++freed; };
    m.AddActor(TEffectActorKind::Sprite, "Sprite_Text", 4);
    m.AddActor(TEffectActorKind::Mesh, "SFX_MESH", 7);
    m.FindPersonageActor(1, 1, nullptr);
    m.Clear();
    EXPECT_EQ(freed, 3);
    EXPECT_TRUE(m.Actors.empty());
}

// One sound has four copies, taken in turn: the fifth request returns to copy 0. Sound 1 is past
// the end of the one-entry list and gives -1.
TEST(EffectsManagerTest, SoundCopiesRotate)
{
    SoundState.Library.SfxList.assign(1, TSoundSet{});
    EXPECT_EQ(ChooseSoundCopy(0, 100), 0);
    EXPECT_EQ(ChooseSoundCopy(0, 110), 1);
    EXPECT_EQ(ChooseSoundCopy(0, 120), 2);
    EXPECT_EQ(ChooseSoundCopy(0, 130), 3);
    EXPECT_EQ(ChooseSoundCopy(0, 140), 0);
    EXPECT_EQ(ChooseSoundCopy(1, 140), -1);
    // The library is shared state, so the entry is removed for later tests.
    SoundState.Library.SfxList.clear();
}

} // namespace
