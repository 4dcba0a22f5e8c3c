// Duskmarch_Battle_Field_Private: the battle group's own part of the field
// (its files and its tests). The field's pick ids and what the cursor may
// mean: every sub-hex around a personage and every sub-hex of a field cell is
// drawn into the picking passes with a 16-bit id, and the window decodes the
// pixel under the cursor back into a personage, a cell or nothing; the camera
// drag and zoom; the field view's build, markers and idle behaviour. The
// field's face to the other groups is Duskmarch_Battle_Field.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/QX9_Math.h"
#include "scenes/arena/Arena_Personages.h"
#include "screens/battle/field/Duskmarch_Battle_Field.h"

// The field has rows -3..3 with 6 - |row| cells each (30 cells).
inline constexpr int32_t HexFieldRows = 7;
inline constexpr int32_t HexFieldCells = 30;
inline constexpr int32_t PickSubHexes = 18;
inline constexpr int32_t PickCellSide = 3;
// A pick id packs three parts: from bit 11 up the sub-hex around a personage
// (for a cell its row + PickCellRowOffset), bits 5..10 the side
// (PickCellSide for a cell), bits 0..4 the slot (for a cell its column - 1).
inline constexpr int32_t PickSideShift = 5;
inline constexpr int32_t PickSubHexShift = 11;
inline constexpr int32_t PickCellRowOffset = 3;

// The cells of a row; 0 outside -3..3.
int32_t HexRowCells(int32_t row);
// The battle column (1-based) of cell k (0-based within its row).
int32_t HexCellColumn(int32_t row, int32_t k);
// Whether (row, column) is a field cell.
bool IsHexFieldCell(int32_t row, int32_t column);

// The id of sub-hex i (0..17) around the personage of side and slot.
int32_t PersonagePickId(int32_t subHex, int32_t side, int32_t slot);
// The id every sub-hex of cell k of a row carries.
int32_t CellPickId(int32_t row, int32_t k);

// What a pick pixel designates: nothing, a personage (side 1 or 2, slot
// 1..slotsOnSide) or a cell (row -3..3, column of the field).
enum class TPickKind : uint8_t { Nothing, Personage, Cell };
struct TPickTarget {
    TPickKind Kind = TPickKind::Nothing;
    int32_t Side = 0, Slot = 0, SubHex = 0;
    int32_t Row = 0, Column = 0;
};
// slotsOnSide gives each side's personage count (nullptr: 15); any other
// value, a stray pixel or the background, is nothing.
TPickTarget DecodePick(uint32_t id, int32_t (*slotsOnSide)(int32_t side) = nullptr);

// The direction arrow's turn (radians) for an approach direction 1..18; 0
// for any other.
float DirectionArrowAngle(int32_t direction);

// The y of the battle log's top edge, open or folded.
inline int32_t BattleLogTopFor(bool open, int32_t guiHeight)
{
    return open ? guiHeight - 335 : guiHeight - 45;
}

// A wheel movement's camera zoom request.
inline int32_t WheelZoomStep(int32_t wheel)
{
    return 3 * wheel;
}

// The camera drag with the right button: the angles follow the cursor's
// way from the anchor, 150 pixels a radian.
struct TCameraDrag {
    bool Dragging = false;
    int32_t AnchorX = 0, AnchorY = 0;
    float StartPitch = 0, StartYaw = 0;
    void Begin(int32_t x, int32_t y, float pitch, float yaw)
    {
        Dragging = true;
        AnchorX = x;
        AnchorY = y;
        StartPitch = pitch;
        StartYaw = yaw;
    }
    // Whether the angles changed (the camera is to be updated).
    bool Move(int32_t x, int32_t y, float& pitch, float& yaw) const
    {
        if (!Dragging)
            return false;
        const float p = StartPitch + static_cast<float>(AnchorY - y) / 150.0f;
        const float w = StartYaw + static_cast<float>(AnchorX - x) / 150.0f;
        if (p == pitch && w == yaw)
            return false;
        pitch = p;
        yaw = w;
        return true;
    }
    void End() { Dragging = false; }
};

// The model's turn in the arena for a battle heading (radians x 10000).
float ArenaAngleOfBattle(int64_t heading);

void SetBattleFieldReady(bool ready);

// Builds the whole view for CurrentBattle: models of both sides, the cells,
// the idle behaviour started. The loader calls it with the enemy's army.
void BuildBattleField(int32_t enemyArmy);
// The field gone with its arena: the ARENA scene cleared, the cells, views
// and models dropped, the field no longer ready.
void ClearBattleField();
// One personage's model, dressed, placed and posed, with its markers.
void BuildPersonageModel(const std::string& name, int32_t army, int32_t unitType, TPersFieldView& view,
                         TPersRenderAnimationData& model, int32_t slot, int32_t side);
// The 18 sub-hexes (pick ids: the same id, or sub-hex i's id from the
// personage's sub-hex 0 id), the border and
// the shadow of a personage or cell, at an arena point.
void AddFieldMarkers(const std::string& name, const TVec3& position, int32_t pick, TPersFieldView& view, bool same);

// The idle behaviour of one model: after standing for wait ms the idle
// clip starts; when another clip (not the death clip) has ended the stand
// clip starts again.
enum class TIdleStep : uint8_t { Keep, StartIdle, StartStand };
TIdleStep IdleAnimationStep(const TPersRenderAnimationData& model, int32_t now, int32_t wait);
// Every model of both sides, each frame.
void UpdateIdleAnimations();
