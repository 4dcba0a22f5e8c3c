// The mini-map's state: one record that Duskmarch_MiniMap.cpp owns. Only the
// map group's files (and tests) include this header.
//
// Threads: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "screens/map/Duskmarch_MiniMap_Private.h"

struct TMiniMapState {
    TMiniMapViewport View;
    // Rows at the view's foot that the frame it stands in draws over (the
    // map scroll's lower roll); names keep off them where a place is free.
    int32_t CoveredBelow = 0;
    int32_t TextureSize = 2048; // T
    int32_t Low = 128;          // world x and z of the texture's left and bottom edges
    int32_t Span = 0;           // M: world units the texture covers
    float Scale = 0;            // width / M
    float Zoom = 1;
    int32_t ViewSize = 2048;    // V = rint(T / z)
    int32_t OriginX = 0, OriginY = 0;
    uint8_t ShowCastles = 1, ShowArmies = 1, ShowCoats = 0, ShowTitles = 1;
    int32_t DragX = -1, DragY = -1;
    // The hero marker and the camera's view outline in screen pixels.
    int32_t HeroX = 0, HeroY = 0;
    uint8_t HeroVisible = 0;
    float HeroAngle = 0;
    // The outline is the camera's view on the ground cut to the mapped
    // square: up to 8 corners, OutlineCount of them in use.
    int32_t OutlineX[8] = {}, OutlineY[8] = {};
    int32_t OutlineCount = 0;
    uint8_t OutlineShown = 0;
    // Armies 1..ArmyCount at [a - 1], then the buildings.
    std::vector<TMiniMapIcon> Icons;
    // Quest markers drawn in the last frame (screen pixels).
    std::vector<std::pair<int32_t, int32_t>> QuestMarkers;
    // The names drawn in the last frame: their icons' indexes and boxes
    // (screen pixels, the label's size).
    std::vector<std::pair<size_t, TMiniMapBox>> NamesDrawn;
    // The map's scroll is open: the map draws the fixed-mode mini-map in it.
    // The scroll sets it; until then the map draws no mini-map.
    uint8_t ScrollShown = 0;
};
extern TMiniMapState MiniMapState;
