// The route's arrows and the map's culling between frames, without a window:
// where each copy of the arrow lands and how it is turned, its colour, the
// copies one mesh can hold, and when "PIPE" is culled again.
#include <gtest/gtest.h>

#include <cstring>

#include "render/QX9_Render.h"
#include "render/resources/QX9_Render_Meshes.h"
#include "scenes/terrain/Landscape_Camera.h"
#include "scenes/terrain/Landscape_Pipeline.h"
#include "screens/map/Duskmarch_MapState.h"
#include "screens/map/Duskmarch_Map_Private.h"

namespace {

// An arrow template in the loader's format (24 bytes a vertex, position
// first) with the given vertices and indices.
void MakeArrow(T3D_Mesh& mesh, const std::vector<TVec3>& positions, const std::vector<uint16_t>& indices)
{
    mesh.VertexStride = VertexFormatStride[MESH_TEXTURED];
    mesh.VertexCount = static_cast<int32_t>(positions.size());
    mesh.Vertices.assign(positions.size() * static_cast<size_t>(mesh.VertexStride), 0);
    for (size_t v = 0; v < positions.size(); ++v)
        std::memcpy(mesh.Vertices.data() + v * static_cast<size_t>(mesh.VertexStride), &positions[v], 12);
    mesh.Indices = indices;
    mesh.IndexCount = static_cast<int32_t>(indices.size());
}

TEST(MapRouteGeometry, EachArrowPointsAlongItsDirection)
{
    // The tip at +z (the arrow's forward), a corner at +x, lifted 0.1.
    T3D_Mesh arrow(nullptr, "Pass_arrow", MESH_TEXTURED, 1);
    MakeArrow(arrow, {{0, 0.1f, 1}, {1, 0.1f, 0}, {0, 0.1f, 0}}, {0, 1, 2});
    struct TCase {
        float Cos, Sin;
    };
    const TCase cases[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {0.6f, 0.8f}};
    for (const TCase& c : cases) {
        const std::vector<TVisualPathPoint> points = {{100, 200, c.Cos, c.Sin}};
        std::vector<T3D_Vertex> vertices;
        std::vector<uint16_t> indices;
        BuildRouteGeometry(arrow, points, vertices, indices, false);
        ASSERT_EQ(vertices.size(), 3u);
        // Twice the template's size: the tip two units ahead along the
        // direction, the corner two units to its right.
        EXPECT_NEAR(vertices[0].Position.x, 100 + 2 * c.Cos, 1e-4) << c.Cos << "," << c.Sin;
        EXPECT_NEAR(vertices[0].Position.z, 200 + 2 * c.Sin, 1e-4) << c.Cos << "," << c.Sin;
        EXPECT_NEAR(vertices[1].Position.x, 100 + 2 * c.Sin, 1e-4) << c.Cos << "," << c.Sin;
        EXPECT_NEAR(vertices[1].Position.z, 200 - 2 * c.Cos, 1e-4) << c.Cos << "," << c.Sin;
        EXPECT_NEAR(vertices[2].Position.x, 100, 1e-4);
        EXPECT_NEAR(vertices[2].Position.y, 0.2f, 1e-6);
        for (const T3D_Vertex& v : vertices)
            EXPECT_EQ(v.Color, 0x50FF7800u) << "translucent orange";
        EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2}));
    }
}

TEST(MapRouteGeometry, CopiesShareOneMeshAsFarAsItsIndicesReach)
{
    T3D_Mesh arrow(nullptr, "Pass_arrow", MESH_TEXTURED, 1);
    MakeArrow(arrow, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}, {0, 1, 2, 2, 1, 3});
    std::vector<TVisualPathPoint> points;
    for (int k = 0; k < 3; ++k)
        points.push_back({static_cast<float>(10 * k), 0, 1, 0});
    std::vector<T3D_Vertex> vertices;
    std::vector<uint16_t> indices;
    BuildRouteGeometry(arrow, points, vertices, indices, false);
    ASSERT_EQ(vertices.size(), 12u);
    // Each copy's indices are the template's, moved by its vertices.
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7, 8, 9, 10, 10, 9, 11}));
    EXPECT_NEAR(vertices[8].Position.x - vertices[0].Position.x, 20, 1e-4);

    // A route longer than 16-bit indices reach keeps the copies that fit.
    points.assign(20000, TVisualPathPoint{500, 500, 1, 0});
    BuildRouteGeometry(arrow, points, vertices, indices, false);
    EXPECT_EQ(vertices.size(), static_cast<size_t>(MESH_MAX_VERTICES / 4 * 4));
    for (const uint16_t i : indices)
        ASSERT_LT(i, vertices.size());
}

TEST(MapRouteGeometry, ABrokenTemplateDrawsNothing)
{
    const std::vector<TVisualPathPoint> points = {{100, 200, 1, 0}};
    std::vector<T3D_Vertex> vertices;
    std::vector<uint16_t> indices;

    T3D_Mesh empty(nullptr, "Pass_arrow", MESH_TEXTURED, 1);
    BuildRouteGeometry(empty, points, vertices, indices, false);
    EXPECT_TRUE(vertices.empty() && indices.empty());

    // More vertices claimed than stored (the data was not kept).
    T3D_Mesh claimed(nullptr, "Pass_arrow", MESH_TEXTURED, 1);
    MakeArrow(claimed, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 2});
    claimed.VertexCount = 30;
    BuildRouteGeometry(claimed, points, vertices, indices, false);
    EXPECT_TRUE(vertices.empty() && indices.empty());

    // An index past the template's vertices is dropped, not followed.
    T3D_Mesh stray(nullptr, "Pass_arrow", MESH_TEXTURED, 1);
    MakeArrow(stray, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 2, 7});
    BuildRouteGeometry(stray, points, vertices, indices, false);
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2}));
}

// "PIPE" is culled again only when something it depends on changed.
TEST(MapPipe, CulledAgainOnlyWhenDue)
{
    const TMapCamera saved = MapCamera;
    MapState.PipeStale = 1;
    EXPECT_TRUE(RebuildMapPipeIfDue(false)) << "a stale scene";
    EXPECT_FALSE(RebuildMapPipeIfDue(false)) << "nothing changed";

    struct TCase {
        const char* What;
        void (*Change)();
        bool Picking;
    };
    const TCase cases[] = {
        {"the camera turned", [] { MapCamera.Camera.e[1] += 0.25f; }, false},
        {"the projection changed", [] { MapCamera.Projection.e[0] += 1.5f; }, false},
        {"the world matrix changed", [] { MapCamera.LookMatrix.e[12] += 1; }, false},
        {"the view was resized", [] { MapCamera.ViewWidth += 16; }, false},
        {"the scene changed", [] { MapState.PipeStale = 1; }, false},
        {"a one-shot render rebuilt it", [] { ++MapPipeBuilds; }, false},
        {"the picking passes draw", [] {}, true},
    };
    for (const TCase& c : cases) {
        c.Change();
        EXPECT_TRUE(RebuildMapPipeIfDue(c.Picking)) << c.What;
        EXPECT_FALSE(RebuildMapPipeIfDue(false)) << c.What << ", then nothing";
    }
    MapCamera = saved;
}

} // namespace
