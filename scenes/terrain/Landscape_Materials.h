// Landscape materials: what an instance of the MAP scene draws with, by
// material kind: the world and projection constants, group bits, sort
// priority, pick number, render states and shaders.
#pragma once

#include <cstdint>
#include <string>

// Material kinds.
inline constexpr int32_t MAP_MATERIAL_BUILDING = 0;
inline constexpr int32_t MAP_MATERIAL_OBJECT = 1;
inline constexpr int32_t MAP_MATERIAL_FOLIAGE = 3;
inline constexpr int32_t MAP_MATERIAL_TRUNK = 4;
inline constexpr int32_t MAP_MATERIAL_GRASS = 5;
inline constexpr int32_t MAP_MATERIAL_LAND = 6;
inline constexpr int32_t MAP_MATERIAL_HILL = 7;
inline constexpr int32_t MAP_MATERIAL_WATER = 8;
inline constexpr int32_t MAP_MATERIAL_ARMY = 10;
inline constexpr int32_t MAP_MATERIAL_ROUTE = 15;

// Sets up instance of the named scene for the material kind; mainPass empty
// means "MAIN". pickId is the building, map object or army number the
// instance's pick id is made from (model/scenario/MapPickIds.h). Nothing happens for a scene or instance that is not
// there.
void SetupMapMeshMaterial(const std::string& sceneName, int32_t instance, int32_t kind, const std::string& mainPass,
                          int32_t pickId);
