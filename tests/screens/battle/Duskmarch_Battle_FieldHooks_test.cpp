// The field's answers to the HUD: the bars' place on the screen through the
// arena camera, and the markers kept on the field's views.
#include <gtest/gtest.h>

#include "engine/QX9_Math.h"
#include "scenes/arena/Arena_Personages.h"
#include "scenes/arena/Arena_SceneFile.h"
#include "screens/battle/field/Duskmarch_BattleFieldState.h"
#include "screens/battle/field/Duskmarch_Battle_Field.h"
#include "screens/battle/field/Duskmarch_Battle_FieldHooks_Private.h"
#include "screens/battle/hud/Duskmarch_Battle_HudWindow.h"
#include "screens/battle/hud/Duskmarch_Battle_Hud_Private.h"

namespace {

class BattleFieldHooksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The camera at the arena's (0, 2, -10) looking at its origin.
        SceneInfo.World = IdentityMatrix;
        MatrixLookAt(SceneInfo.View, TVec3{0, 2, -10}, TVec3{0, 0, 0}, TVec3{0, 1, 0});
        MatrixPerspectiveFov(SceneInfo.Projection, 0.8f, 0.75f, 1.0f, 100.0f);
        BattleFieldState.Ready = 1;
    }
    void TearDown() override
    {
        BattleFieldState.Ready = 0;
        SceneInfo = TSceneInfo{};
        BattleViews(1).clear();
    }
};

// The HUD's points are (battle x - 1, height, battle z); the arena's ground
// axes are exchanged, so the HUD's third value is the arena's first.
TEST_F(BattleFieldHooksTest, HeadPointsProjectThroughTheArenaCamera)
{
    struct Row {
        float Point[3];
        bool Seen;
        float X; // screen fraction, or -1: right of the middle
        float Y; // or -1: above the middle
    } const rows[] = {
        {{0, 0, 0}, true, 0.5f, 0.5f},        // the camera's target: the screen's middle
        {{0, 0, 2}, true, -1, 0.5f},          // arena x 2: right of it (the camera looks along +z)
        {{0, 3, 0}, true, 0.5f, -1},          // up: above it
        {{-20, 0, 0}, false, 0, 0},           // arena z -20: behind the camera
    };
    for (const Row& row : rows) {
        float sx = -9, sy = -9, depth = -9;
        const bool seen = ProjectFieldPoint(row.Point, sx, sy, depth);
        EXPECT_EQ(seen, row.Seen) << row.Point[0] << "," << row.Point[1] << "," << row.Point[2];
        if (!row.Seen || !seen)
            continue;
        EXPECT_GT(depth, 0.0f);
        EXPECT_LT(depth, 1.0f);
        if (row.X < 0) {
            EXPECT_GT(sx, 0.55f);
        } else {
            EXPECT_NEAR(sx, row.X, 1e-3f);
        }
        if (row.Y < 0) {
            EXPECT_LT(sy, 0.45f);
        } else {
            EXPECT_NEAR(sy, row.Y, 1e-3f);
        }
    }
    // Before the field is built nothing is placed.
    BattleFieldState.Ready = 0;
    float sx = 0, sy = 0, depth = 0;
    const float middle[3] = {0, 0, 0};
    EXPECT_FALSE(ProjectFieldPoint(middle, sx, sy, depth));
}

TEST_F(BattleFieldHooksTest, MarkersAreKeptOnTheViewsOfTheField)
{
    BattleViews(1).assign(2, TPersFieldView{});
    TFieldMarker marker;
    marker.Kind = MarkerEnemyTarget;
    marker.Shown = 1;
    marker.Aimed = 1;
    marker.Position[0] = 3;
    marker.Position[1] = 0.02f;
    marker.Position[2] = -1;
    ApplyFieldMarker(1, 2, marker, true);
    const TPersFieldView& view = BattleViews(1)[1];
    EXPECT_EQ(view.MarkerKind, MarkerEnemyTarget);
    EXPECT_EQ(view.MarkerShown, 1);
    EXPECT_EQ(view.Aimed, 1);
    EXPECT_FLOAT_EQ(view.MarkerPosition.x, -1);
    EXPECT_FLOAT_EQ(view.MarkerPosition.z, 3);
    EXPECT_EQ(BattleViews(1)[0].MarkerKind, MarkerNone);
    // Slots and sides outside the field change nothing.
    for (const auto& [side, slot] : {std::pair{1, 0}, std::pair{1, 3}, std::pair{0, 1}, std::pair{3, 1}})
        ApplyFieldMarker(side, slot, marker, true);
    EXPECT_EQ(BattleViews(1)[0].MarkerKind, MarkerNone);
}

} // namespace
