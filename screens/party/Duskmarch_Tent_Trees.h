// The camp's upgrade trees: the hero's talent tree (eight talents every hero
// has and six of the hero's class, on the talent buttons of "Tent.ini") and
// one unit upgrade tree per promotion chain met in the army, drawn as
// portraits that branch upwards. Pressing an available node spends one of
// the personage's unspent level-ups through the model's LevelUp.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "model/personage/Personage.h"
#include "screens/kit/Duskmarch_PartyScreen.h"

class TGUI_GraphicWindow;
class TGUI_Object;

enum TUpgradeTreeKind : uint8_t {
    TreeEmpty = 0,
    TreeTalents = 1,
    TreeUnits = 2,
};

enum TUpgradeNodeState : uint8_t {
    NodeOwned = 0, // owned, or the personage's current unit type
    NodeAvailable = 1,
    NodeLocked = 2,
};

// A unit node's picture size.
inline constexpr int32_t UnitNodeWidth = 70;
inline constexpr int32_t UnitNodeHeight = 83;
// The hero may not take a talent once this many level-ups are spent.
inline constexpr int32_t HeroTalentLevelCap = 24;
// The telemetry value of an upgrade taken: only the two top bits set.
inline constexpr int32_t UpgradeTakenLogValue = -1073741824;
inline constexpr uint8_t UpgradeTakenLogKind = 45;

struct TUpgradeNode {
    int32_t X = 0;
    int32_t Y = 0;
    int32_t FrameLocked = -1;
    int32_t FrameAvailable = -1;
    int32_t FrameOwned = -1;
    int32_t Portrait = -1;
    uint8_t State = NodeLocked;
    int32_t Child[3] = {-1, -1, -1};
    // Talent trees: the talent's place in the bonus table; unit trees: Index
    // holds the unit type.
    int32_t Group = 0;
    int32_t Index = 0;
    int32_t Talent = 0; // talent trees: the TBonusType value
    int32_t Depth = 0;
    int32_t Leaves = 1;
    int32_t Parent = -1; // unit trees: the node it was reached from
    TGUI_Object* Object = nullptr;
    int32_t Link = 0; // -3..3, 0 straight above the parent
};

struct TUpgradeTree {
    uint8_t Kind = TreeEmpty;
    uint8_t Shown = 0;
    std::vector<TUpgradeNode> Nodes;
    TGUI_GraphicWindow* Window = nullptr;
};

// Where unit trees stand: the camp frame's left and top ("Window.X",
// "Window.Y") and the root's offset "TreeDownCenter.X". Read from the
// tree's window when it has one.
struct TTreeOrigin {
    int32_t WindowX = 0;
    int32_t WindowY = 0;
    int32_t DownCenterX = 0;
};

// The glows of available nodes, loaded by the camp (-1: none drawn).
struct TTreeGlows {
    int32_t Unit = -1;
    int32_t Talent = -1;
};
// The unit nodes' glow stands this far left and above the node's portrait
// (the shared frames carry the same offset in their sprites).
inline constexpr int32_t UnitFrameDX = -14;
inline constexpr int32_t UnitFrameDY = -9;

// The trees themselves, their origin and glows sit in TTentState
// (Duskmarch_TentState.h).

// The trees are the camp's: while the camp is the current party screen
// (HasUpgradeTrees) a level-up taken in a tree reaches its bag, its tabs and
// its icons, and the selection is the camp's; otherwise the selection comes
// from the party context and nothing else is told.

void InitUpgradeTree(TUpgradeTree& tree, TGUI_GraphicWindow* window);
void ClearTree(TUpgradeTree& tree);
void ShowTree(TUpgradeTree& tree);
void HideTree(TUpgradeTree& tree);
// The talent's node at the named button's place and with its pictures.
void AddTalentNode(TUpgradeTree& tree, int32_t talent, const char* button);
// The chain of unit type t from its root, depth first with the root first;
// the root's leaf count. A chain that names a type twice ends at the second.
int32_t BuildUnitTree(TUpgradeTree& tree, int32_t unitType);
void LinkAndLayoutTree(TUpgradeTree& tree);
void LayoutUnitNode(TUpgradeTree& tree, int32_t node, int32_t link);
// States from the personage: its unit type (unit trees) or its talents (the
// talent tree); with may, the next steps become available.
void MarkTreeStates(TUpgradeTree& tree, const TPersonage& personage, bool may);
// The node of unit type t, -1 none.
int32_t FindUnitNode(const TUpgradeTree& tree, int32_t unitType);
void DrawTree(TUpgradeTree& tree);
// The hero's tree rebuilt after a game starts or loads; the unit trees go.
void BuildTalentTree();
// The unit tree holding unit type t, appended when none does; its index.
int32_t UnitTreeFor(int32_t unitType, TGUI_GraphicWindow* window);

// The refusal rule of a press: an unavailable node, or the hero past the
// level cap.
bool CanTakeUpgrade(const TUpgradeNode& node, const TPersonage& personage, int32_t slot);
// The press's work on the selected personage of the player's army.
bool TakeUpgrade(TUpgradeTree& tree, int32_t node, int32_t slot);

// Pulsing alphas of the drawing at frame time t (ms).
int32_t TalentPulseAlpha(int32_t t);
int32_t UnitPulseAlpha(int32_t t);
int32_t GlowPulseAlpha(int32_t t);
// The connector's offset from a node for its link mark.
void LinkConnectorOffset(int32_t link, int32_t& dx, int32_t& dy);

void UpgradeNodePress(TGUI_Object* object);
void UpgradeNodeRightPress(TGUI_Object* object);
void UpgradeNodeEnter(TGUI_Object* object);
