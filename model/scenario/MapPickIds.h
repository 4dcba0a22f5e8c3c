// The map's pick ids: the 16-bit numbers the index passes and the map index
// image hold for what a pixel or a cell designates. A building b shows b,
// its "Enter" parts 16384 + b, a map object o 3000 + o, an army a 6000 + a.
// Every writer and reader goes through one pair of functions per kind; a
// reader gives 0 for an id outside its kind's range.
#pragma once

#include <cstdint>

inline constexpr int32_t PickBuildingLast = 2999;
inline constexpr int32_t PickObjectBase = 3000;
inline constexpr int32_t PickArmyBase = 6000;
inline constexpr int32_t PickArmyLast = 8999;
inline constexpr int32_t PickEnterBase = 16384;

constexpr int32_t BuildingPickId(int32_t building)
{
    return building;
}
constexpr int32_t PickedBuilding(int64_t id)
{
    return id >= 1 && id <= PickBuildingLast ? static_cast<int32_t>(id) : 0;
}

constexpr int32_t BuildingEnterPickId(int32_t building)
{
    return PickEnterBase + building;
}
constexpr int32_t PickedBuildingEnter(int64_t id)
{
    return id > PickEnterBase && id <= 0xFFFF ? static_cast<int32_t>(id - PickEnterBase) : 0;
}

constexpr int32_t MapObjectPickId(int32_t object)
{
    return PickObjectBase + object;
}
constexpr int32_t PickedMapObject(int64_t id)
{
    return id > PickObjectBase && id < PickArmyBase ? static_cast<int32_t>(id - PickObjectBase) : 0;
}

constexpr int32_t ArmyPickId(int32_t army)
{
    return PickArmyBase + army;
}
constexpr int32_t PickedArmy(int64_t id)
{
    return id > PickArmyBase && id <= PickArmyLast ? static_cast<int32_t>(id - PickArmyBase) : 0;
}
