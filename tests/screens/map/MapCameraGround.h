// The map camera placed so that its view meets the ground at four given
// points: the mini-map's tests read the view's outline through the real
// camera's ground corners (MapCameraGroundCorners) at places they choose.
#pragma once

#include <algorithm>
#include <cmath>

#include "scenes/terrain/Landscape_Camera.h"

// The view's corners, far left, far right, near right, near left (the
// order the mini-map takes them), meet the ground at corners[i] (world x,
// z), a convex quadrilateral in that order, as exactly as the camera's
// single precision gives them back: a few units in the last place (some
// millionths of a unit near the map), so a corner that falls on a pixel's
// half may tip either way. The camera looks down along vertical rays from
// height 100 through a projective view (a trapezoid of ground is as easy as
// a square); the ground is at height 0, the view fills the screen, and the
// depth range is so short that no fog cuts the view.
inline void PlaceMapCameraOverGround(const float (&corners)[4][2])
{
    // The unit square's (u, v) to the ground: (0, 0) to the first corner,
    // (1, 0), (1, 1) and (0, 1) to the next ones.
    const double x0 = corners[0][0], x1 = corners[1][0], x2 = corners[2][0], x3 = corners[3][0];
    const double z0 = corners[0][1], z1 = corners[1][1], z2 = corners[2][1], z3 = corners[3][1];
    const double dx1 = x1 - x2, dx2 = x3 - x2, sx = x0 - x1 + x2 - x3;
    const double dz1 = z1 - z2, dz2 = z3 - z2, sz = z0 - z1 + z2 - z3;
    double g = 0, h = 0;
    if (sx != 0 || sz != 0) {
        const double det = dx1 * dz2 - dx2 * dz1;
        g = (sx * dz2 - dx2 * sz) / det;
        h = (dx1 * sz - sx * dz1) / det;
    }
    const double square[3][3] = {
        {x1 - x0 + g * x1, x3 - x0 + h * x3, x0}, {z1 - z0 + g * z1, z3 - z0 + h * z3, z0}, {g, h, 1}};
    // The view's (x, y) in -1..1 to (u, v): u = (x + 1) / 2, v = (1 - y) / 2.
    double view[3][3];
    for (int r = 0; r < 3; r++) {
        view[r][0] = square[r][0] * 0.5;
        view[r][1] = square[r][1] * -0.5;
        view[r][2] = (square[r][0] + square[r][1]) * 0.5 + square[r][2];
    }
    // Its inverse takes the ground (x, z, 1) to the view's (x w, y w, w).
    double ground[3][3];
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            ground[r][c] = view[r1][c1] * view[r2][c2] - view[r1][c2] * view[r2][c1];
        }
    // w at least 2 at every corner (and of one sign): the ray's far end lies
    // at least 100 below the ground, so every ray meets it.
    double least = 1e300;
    double w[4];
    for (int i = 0; i < 4; i++) {
        w[i] = ground[2][0] * corners[i][0] + ground[2][1] * corners[i][1] + ground[2][2];
        least = std::min(least, std::fabs(w[i]));
    }
    const double scale = (w[0] < 0 ? -2.0 : 2.0) / least;
    for (auto& row : ground)
        for (double& e : row)
            e *= scale;
    // Row by row the view's x, y, depth and w: depth 0 at height 100, and
    // (1 - y / 100) / w below, so depth 1 at 100 (1 - w).
    const double p[4][4] = {{ground[0][0], 0, ground[0][1], ground[0][2]},
                            {ground[1][0], 0, ground[1][1], ground[1][2]},
                            {0, -0.01, 0, 1},
                            {ground[2][0], 0, ground[2][1], ground[2][2]}};
    // The same projection scaled to a determinant of 1, which the camera's
    // inverse does not take for a singular one however wide the ground.
    const double det = -0.01 * (ground[0][0] * (ground[1][1] * ground[2][2] - ground[1][2] * ground[2][1]) -
                                ground[0][1] * (ground[1][0] * ground[2][2] - ground[1][2] * ground[2][0]) +
                                ground[0][2] * (ground[1][0] * ground[2][1] - ground[1][1] * ground[2][0]));
    const double unit = 1 / std::sqrt(std::sqrt(std::fabs(det)));
    MapCamera = TMapCamera{};
    MapCamera.Camera = MapCamera.LookMatrix = IdentityMatrix;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            MapCamera.Projection.e[4 * r + c] = static_cast<float>(p[r][c] * unit);
    MapCamera.ScreenWidth = MapCamera.ViewWidth = 1600;
    MapCamera.ScreenHeight = MapCamera.ViewHeight = 1200;
    MapCamera.Target = {(corners[0][0] + corners[2][0]) / 2, 0, (corners[0][1] + corners[2][1]) / 2};
    MapCamera.NearPlane = 0.001f;
    MapCamera.FarPlane = 0.002f;
}
