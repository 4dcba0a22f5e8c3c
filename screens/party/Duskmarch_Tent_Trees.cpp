// The camp's upgrade trees: building, layout, states, drawing and the
// node handlers.
#include "screens/party/Duskmarch_Tent_Trees.h"
#include "screens/party/Duskmarch_TentState.h"

#include <algorithm>
#include <cstdlib>

#include "model/ai/AIMain_Buildings.h"
#include "model/personage/Personage_Rules.h"
#include "model/save/BetaLog.h"
#include "model/tables/BonusType.h"
#include "model/tables/Global.h"
#include "model/tables/Global_Texts.h"
#include "model/world/World_Economy.h"
#include "model/world/World_Tables.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Sprites.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/kit/Duskmarch_SharedTables.h"
#include "screens/kit/Duskmarch_SharedSprites.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_HintTexts.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/kit/panels/Duskmarch_InfoWindows.h"
#include "screens/kit/Duskmarch_PartyScreen.h"
#include "screens/party/Duskmarch_Tent.h"

namespace {

// The camp is the current party screen: the trees' level-ups reach it.
bool TreesInTheCamp()
{
    return CurrentPartyScreen()->HasUpgradeTrees;
}

// Node objects name their tree and node in their tag: the tree in the high
// bits (0 the talent tree, k + 1 unit tree k), the node in the low ones.
constexpr int32_t TreeTagShift = 12;
// Twelve low bits leave room for nodes 0 to 4095. Node 5 of UnitTrees[1] has tree number 2, so its
// tag is 2 * 4096 + 5 = 8197.
constexpr int32_t TreeTagNodeMask = (1 << TreeTagShift) - 1;

// The talents every hero has, then those of each hero class, with their
// buttons in "Tent.ini".
struct TTalentButton {
    // Indexes BonusIndex for the table entry and is looked up in the personage's BonusSet to tell
    // whether the talent is owned.
    int32_t Talent;
    // Looked up by name in the tree's window; it supplies the place and the three pictures of the
    // node, not its meaning.
    const char* Button;
};
// AddTalentNode appends a node for each entry even when its button is not found, so these are
// always nodes 0 to 7 and the class talents 8 to 13.
constexpr TTalentButton CommonTalents[8] = {{tCommander, "b_Commander"},
                                            {tEncouragement, "b_Inspiration"},
                                            {tCohesion, "b_Front"},
                                            {tFerrumShield, "b_Leader"},
                                            {tSiegesMaster, "b_MasterOfSieges"},
                                            {tMerchant, "b_Merchant"},
                                            {tTraveler, "b_Wanderer"},
                                            {tFeudal, "b_FeudalLord"}};
constexpr TTalentButton KnightTalents[6] = {
    {tIronHealth, "b_IronConstitution"},        {tMountedCombat, "b_Lancer"},
    {tTournamentHero, "b_TournamentsChampion"}, {tRage, "b_Rage"},
    {tTwoHandedWeapon, "b_TwoHandedWeapon"},    {tPowerfulPunch, "b_PowerfulStrike"}};
constexpr TTalentButton BaronessTalents[6] = {{tExposure, "b_PointBlankShot"},   {tAdjustFire, "b_AdjustmentFire"},
                                              {tAimedShot, "b_AimedShot"},       {tReadyCrossbow, "b_PreparedShot"},
                                              {tStunningShot, "b_StunningShot"}, {tLongRange, "b_LongRange"}};
constexpr TTalentButton MysticTalents[6] = {
    {tStream, "b_Stream"},          {tNecromancy, "b_Necromancy"},    {tAlchemy, "b_Astrology"},
    {Reserved194, "b_Metaphysics"}, {tEnergyBursts, "b_EnergyBurst"}, {tPunishingFire, "b_PunishingFire"}};

// Must hold before t indexes UnitTypes. Type 0 fails it, which is how an empty NextUnit entry ends
// a branch in AddUnitNode.
bool IsTableUnitType(int32_t t)
{
    return t >= 1 && t <= UnitTypeCount && t <= UnitTypeMax;
}

// Unit type t names next among its promotions.
bool NamesNext(int32_t t, int32_t next)
{
    if (!IsTableUnitType(t))
        return false;
    const TPersonage& type = UnitTypes[t];
    return type.NextUnit[1] == next || type.NextUnit[2] == next || type.NextUnit[3] == next;
}

// Compares addresses, so it must be given the tree inside TentState, not a copy. The number rests
// on the position in UnitTrees and therefore stays right when the vector grows and moves its
// elements.
int32_t TreeId(const TUpgradeTree& tree)
{
    if (&tree == &TentState.TalentTree)
        return 0;
    for (size_t k = 0; k < TentState.UnitTrees.size(); k++)
        if (&TentState.UnitTrees[k] == &tree)
            return static_cast<int32_t>(k) + 1;
    return -1;
}

// Undoes the tag that ShowTree wrote. The node number is written even when null comes back, so
// callers must test the tree before using it.
TUpgradeTree* TreeOfTag(int32_t tag, int32_t& node)
{
    node = tag & TreeTagNodeMask;
    const int32_t id = tag >> TreeTagShift;
    TUpgradeTree* tree = nullptr;
    if (id == 0)
        tree = &TentState.TalentTree;
    else if (id > 0 && static_cast<size_t>(id) <= TentState.UnitTrees.size())
        tree = &TentState.UnitTrees[static_cast<size_t>(id) - 1];
    // The handlers index Nodes with the returned number without a check of their own; this test is
    // what keeps a tag from an older, larger tree from reaching past the end.
    if (tree == nullptr || node < 0 || static_cast<size_t>(node) >= tree->Nodes.size())
        return nullptr;
    return tree;
}

// The origin is one record shared by the unit trees, so it has to be read again before each
// layout. A tree without a window leaves the earlier values in place.
void ReadOrigin(const TUpgradeTree& tree)
{
    if (tree.Window == nullptr)
        return;
    TentState.TreeOrigin.WindowX = tree.Window->GetValue("Window.X");
    TentState.TreeOrigin.WindowY = tree.Window->GetValue("Window.Y");
    TentState.TreeOrigin.DownCenterX = tree.Window->GetValue("TreeDownCenter.X");
}

// The object starts hidden, disabled and without a tag; ShowTree supplies all three. DrawTree
// paints the node, hence DrawnByWindow is 0. The node owns the object until ClearTree deletes it.
// Null is a valid result, and the other functions test for it.
TGUI_Object* AddNodeObject(TUpgradeTree& tree, int32_t x, int32_t y, int32_t width, int32_t height, bool unit)
{
    if (tree.Window == nullptr || MainRender == nullptr)
        return nullptr;
    auto* object = new TGUI_Object(MainRender);
    object->X = x;
    object->Y = y;
    object->Width = width;
    object->Height = height;
    object->Visible = 0;
    object->Enabled = 0;
    object->DrawnByWindow = 0;
    object->OnMouseDown = UpgradeNodePress;
    object->OnEnter = UpgradeNodeEnter;
    if (unit)
        object->OnRightDown = UpgradeNodeRightPress;
    tree.Window->AddObject(object, "uc_Object", 0);
    return object;
}

// A copy of unit type t's portrait at the node's size; -1 without one.
int32_t CopyUnitPortrait(int32_t t)
{
    if (MainRender == nullptr || !IsTableUnitType(t))
        return -1;
    const T3D_Sprite* source = MainRender->Sprite_Get(UnitTypes[t].Icons[1]);
    if (source == nullptr || source->Texture < 0)
        return -1;
    // The node gets a sprite of its own, so setting the size here leaves the unit type's icon
    // alone. ClearTree frees it.
    const int32_t copy = MainRender->Sprite_Add(UnitNodeWidth, UnitNodeHeight);
    if (T3D_Sprite* sprite = MainRender->Sprite_Get(copy)) {
        sprite->SetTexture(source->Texture, 0);
        sprite->SetSize(0, UnitNodeWidth, UnitNodeHeight);
    }
    return copy;
}

// Adds type t and, depth first, everything it is promoted to, and returns the number of leaves
// below it, or 0 when no node was added. If A names B and C, and B names D, the nodes are A, B, D,
// C; B and C have one leaf each and A has two. A parent therefore always has a lower index than
// its children, which LayoutUnitNode relies on.
int32_t AddUnitNode(TUpgradeTree& tree, int32_t t, int32_t depth, int32_t parent)
{
    if (!IsTableUnitType(t) || depth > UnitTypeCount)
        return 0;
    // A type already in the tree ends the chain there: Units.Ini may name a
    // type twice or loop back.
    if (FindUnitNode(tree, t) >= 0)
        return 0;
    TUpgradeNode node;
    node.Depth = depth;
    node.Index = t;
    node.Parent = parent;
    node.FrameLocked = FindSharedSprite("Common\\slot_talent_inactive");
    // Unit trees have no separate picture for an available node; DrawTree tells it from a locked
    // one by the pulsing alpha and the glow.
    node.FrameAvailable = node.FrameLocked;
    node.FrameOwned = FindSharedSprite("Common\\slot_talent_active");
    node.Portrait = CopyUnitPortrait(t);
    node.Object = AddNodeObject(tree, 0, 0, UnitNodeWidth, UnitNodeHeight, true);
    tree.Nodes.push_back(node);
    // The recursion below pushes more nodes and may move the vector, so this node is reached by
    // index afterwards, never by a kept reference.
    const int32_t self = static_cast<int32_t>(tree.Nodes.size()) - 1;
    int32_t leaves = 0;
    for (int32_t k = 1; k <= 3; k++)
        leaves += AddUnitNode(tree, UnitTypes[t].NextUnit[k], depth + 1, self);
    // A node that got no children counts as one leaf itself, so the widths that LayoutUnitNode
    // compares start at 1.
    tree.Nodes[static_cast<size_t>(self)].Leaves = leaves > 0 ? leaves : 1;
    return tree.Nodes[static_cast<size_t>(self)].Leaves;
}

// Fills the first free of the three places, so the order of the calls is the order from which the
// layout picks its sides. A fourth child is dropped.
void AttachChild(TUpgradeNode& node, int32_t child)
{
    for (int32_t& c : node.Child)
        if (c < 0) {
            c = child;
            return;
        }
}

// X has to be set before the recursion, because LayoutUnitNode places the grandchildren relative
// to it.
void PlaceChild(TUpgradeTree& tree, int32_t child, int32_t x, int32_t link)
{
    tree.Nodes[static_cast<size_t>(child)].X = x;
    LayoutUnitNode(tree, child, link);
}

// Null means the node has no entry in the bonus table. Such a talent is never linked as a child
// and never becomes available, though it can still show as owned.
const TBonusTTX* TalentEntry(const TUpgradeNode& node)
{
    if (node.Group < 1 || node.Group > BonusGroupMax || node.Index < 1 || node.Index > BonusGroupEntryMax)
        return nullptr;
    return &BonusTable[node.Group][node.Index];
}

// Sprite -1 stands for no picture and is skipped. MainRender is not tested here; DrawTree does
// that before its first call.
void DrawSprite(int32_t scene, int32_t sprite, int32_t x, int32_t y, int32_t alpha)
{
    if (sprite >= 0)
        MainRender->Sprite_Draw(scene, sprite, x, y, alpha);
}

bool PointerOn(const TUpgradeNode& node)
{
    if (node.Object == nullptr)
        return false;
    // Only the active window's hovered object counts, so a node stops glowing as soon as another
    // window becomes the active one.
    const TGUI_Processor* processor = GUI_Input.Processor;
    const TGUI_Window* window = processor != nullptr ? processor->ActiveWindow : nullptr;
    return window != nullptr && window->GetObject(window->Hovered) == node.Object;
}

// The hover glow's fade: in over 120 ms after the pointer entered, out over
// 120 ms after it left.
int32_t HoverGlowAlpha(const TUpgradeNode& node, int32_t t)
{
    if (node.Object == nullptr)
        return 0;
    constexpr int32_t Fade = 120;
    // 30 ms after entering, the alpha is 30 * 255 / 120 = 63; 30 ms after leaving, it is 90 * 255
    // / 120 = 191. A negative time stamp means there is nothing to fade from, and a stamp later
    // than t gives 0.
    if (PointerOn(node) && node.Object->EnterTime >= 0) {
        const int32_t since = t - node.Object->EnterTime;
        return since >= Fade ? 255 : std::max(0, since * 255 / Fade);
    }
    if (node.Object->LeaveTime >= 0) {
        const int32_t since = t - node.Object->LeaveTime;
        if (since >= 0 && since < Fade)
            return (Fade - since) * 255 / Fade;
    }
    return 0;
}

int32_t ArmyOfSelection()
{
    // PlayerArmy stands unless the screen's context writes another army.
    int32_t army = PlayerArmy, slot = 0;
    CurrentPartyContext().SelectedPersonage(army, slot);
    return army;
}

// The camp and the other party screens each keep their own selected slot, so the handlers must ask
// through here.
int32_t SelectedTreeSlot()
{
    return TreesInTheCamp() ? TentSelectedSlot() : PartySelectedSlot();
}

} // namespace

// Drops the nodes without freeing their objects or portraits, so a tree that was already built
// must go through ClearTree first.
void InitUpgradeTree(TUpgradeTree& tree, TGUI_GraphicWindow* window)
{
    tree.Kind = TreeEmpty;
    tree.Shown = 0;
    tree.Nodes.clear();
    tree.Window = window;
}

// Frees what the nodes own but keeps Kind and Window, so the tree can be filled again at once.
void ClearTree(TUpgradeTree& tree)
{
    for (TUpgradeNode& node : tree.Nodes) {
        if (node.Object != nullptr) {
            // The hint may still have this object as its owner, and the window still lists it;
            // both must let go before the delete.
            DetachHintOwner(node.Object);
            if (tree.Window != nullptr)
                tree.Window->RemoveObject(node.Object);
            delete node.Object;
        }
        // Only unit portraits are the tree's own sprites. The frames belong to the shared sprites
        // or to the window's buttons and must not be freed here.
        if (tree.Kind == TreeUnits && node.Portrait >= 0 && MainRender != nullptr)
            MainRender->Sprite_Free(node.Portrait);
    }
    tree.Nodes.clear();
    tree.Shown = 0;
}

// Makes the objects react to the mouse and gives them their tags. The tree must already sit in
// TentState, since TreeId looks it up there: node 3 of the first unit tree gets 4096 + 3 = 4099.
void ShowTree(TUpgradeTree& tree)
{
    tree.Shown = 1;
    const int32_t id = TreeId(tree);
    for (size_t i = 0; i < tree.Nodes.size(); i++)
        if (TGUI_Object* object = tree.Nodes[i].Object) {
            object->Visible = 1;
            object->Enabled = 1;
            object->Tag = (id << TreeTagShift) | static_cast<int32_t>(i);
        }
}

// Nodes, objects and tags all stay, so showing the tree again needs no rebuilding.
void HideTree(TUpgradeTree& tree)
{
    tree.Shown = 0;
    for (TUpgradeNode& node : tree.Nodes)
        if (node.Object != nullptr) {
            node.Object->Visible = 0;
            node.Object->Enabled = 0;
        }
}

void AddTalentNode(TUpgradeTree& tree, int32_t talent, const char* button)
{
    tree.Kind = TreeTalents;
    TUpgradeNode node;
    // A talent outside the table keeps the node's default Group and Index, and the node is still
    // added.
    if (talent >= 0 && talent < BonusTypeCount) {
        node.Group = BonusIndex[talent].Group;
        node.Index = BonusIndex[talent].Entry;
    }
    node.Talent = talent;
    auto* source = tree.Window != nullptr ? dynamic_cast<TGUI_Button*>(tree.Window->FindObject(button)) : nullptr;
    if (source != nullptr) {
        node.X = source->X;
        node.Y = source->Y;
        // The button's three pictures become the three states: normal for locked, hover for
        // available, pressed for owned.
        node.FrameLocked = source->Normal;
        node.FrameAvailable = source->Hover;
        node.FrameOwned = source->Pressed;
        // The node draws the talent instead of the button.
        source->Visible = 0;
        source->Enabled = 0;
        node.Object = AddNodeObject(tree, source->X, source->Y, source->Width, source->Height, false);
    }
    tree.Nodes.push_back(node);
}

int32_t FindUnitNode(const TUpgradeTree& tree, int32_t unitType)
{
    // In a talent tree Index is a bonus entry, not a unit type, so a match there would mean
    // nothing.
    if (tree.Kind != TreeUnits)
        return -1;
    for (size_t i = 0; i < tree.Nodes.size(); i++)
        if (tree.Nodes[i].Index == unitType)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t BuildUnitTree(TUpgradeTree& tree, int32_t unitType)
{
    // Must be set before any node is added: AddUnitNode finds repeated types through FindUnitNode,
    // which answers -1 for every other kind and would let a loop of promotions run on.
    tree.Kind = TreeUnits;
    // Climb to the root: the last type that names the current one. The
    // types met so far end a loop of promotions.
    std::vector<uint8_t> visited(static_cast<size_t>(std::max(UnitTypeCount, 0)) + 1, 0);
    // If 3 names 5 and 5 names 9, starting at 9 climbs to 5, then to 3, and the tree grows from 3.
    // If 4 and 7 name each other, starting at 7 climbs to 4 and stops there, because 7 has been
    // visited.
    int32_t t = unitType;
    if (IsTableUnitType(t))
        visited[static_cast<size_t>(t)] = 1;
    for (;;) {
        int32_t parent = 0;
        for (int32_t u = 1; u <= UnitTypeCount && u <= UnitTypeMax; u++)
            if (NamesNext(u, t))
                parent = u;
        if (parent == 0 || visited[static_cast<size_t>(parent)] != 0)
            break;
        visited[static_cast<size_t>(parent)] = 1;
        t = parent;
    }
    return AddUnitNode(tree, t, 0, -1);
}

void LinkAndLayoutTree(TUpgradeTree& tree)
{
    // AttachChild only fills free places, so old links have to go before the tree is linked again.
    for (TUpgradeNode& node : tree.Nodes)
        node.Child[0] = node.Child[1] = node.Child[2] = -1;
    const int32_t count = static_cast<int32_t>(tree.Nodes.size());
    if (tree.Kind == TreeTalents) {
        for (int32_t i = 0; i < count; i++)
            for (int32_t j = 0; j < count; j++) {
                TUpgradeNode& a = tree.Nodes[static_cast<size_t>(i)];
                const TUpgradeNode& b = tree.Nodes[static_cast<size_t>(j)];
                // Previous names the needed entry within the same group: an entry with Previous 3
                // becomes a child of entry 3 of its own group.
                const TBonusTTX* entry = TalentEntry(b);
                if (i != j && a.Group == b.Group && entry != nullptr && entry->Previous == a.Index)
                    AttachChild(a, j);
            }
        // Talent nodes keep the places of their buttons and need no layout.
        return;
    }
    if (tree.Kind != TreeUnits || count == 0)
        return;
    ReadOrigin(tree);
    // Children in the order of the promotions, each reached from this node.
    for (int32_t i = 0; i < count; i++) {
        TUpgradeNode& node = tree.Nodes[static_cast<size_t>(i)];
        if (!IsTableUnitType(node.Index))
            continue;
        for (int32_t k = 1; k <= 3; k++) {
            const int32_t next = UnitTypes[node.Index].NextUnit[k];
            if (next <= 0)
                continue;
            const int32_t j = FindUnitNode(tree, next);
            // A type named by two nodes was added only once, under the one that reached it first.
            // The Parent test links it there alone, so no node is laid out twice.
            if (j >= 0 && tree.Nodes[static_cast<size_t>(j)].Parent == i)
                AttachChild(node, j);
        }
    }
    // The root is the only node placed from the window's values; every other X follows from it by
    // offsets.
    tree.Nodes[0].X = TentState.TreeOrigin.DownCenterX + TentState.TreeOrigin.WindowX;
    LayoutUnitNode(tree, 0, 0);
    for (TUpgradeNode& node : tree.Nodes)
        if (node.Object != nullptr) {
            // The objects were made at 0, 0. Without this step the mouse would not meet them where
            // the nodes are drawn.
            node.Object->X = node.X;
            node.Object->Y = node.Y;
        }
}

// Places node n's row and then its subtree. The caller must have set the node's X. The link mark
// is kept for the connector: negative to the left of the parent, positive to the right, 0 straight
// above, with the size growing with the distance.
void LayoutUnitNode(TUpgradeTree& tree, int32_t n, int32_t link)
{
    if (n < 0 || static_cast<size_t>(n) >= tree.Nodes.size())
        return;
    TUpgradeNode& node = tree.Nodes[static_cast<size_t>(n)];
    node.Link = link;
    // The tree grows upwards from the root: depth 0 lies at WindowY + 905, depth 2 at WindowY +
    // 675.
    node.Y = TentState.TreeOrigin.WindowY - node.Depth * 115 + 905;
    const int32_t x = node.X;
    const int32_t a = node.Child[0], b = node.Child[1], c = node.Child[2];
    // Children always come after their parent, so the walk ends.
    const auto leaves = [&](int32_t i) {
        return i > n && static_cast<size_t>(i) < tree.Nodes.size() ? tree.Nodes[static_cast<size_t>(i)].Leaves : 1;
    };
    const auto place = [&](int32_t child, int32_t offset, int32_t mark) {
        if (child > n)
            PlaceChild(tree, child, x + offset, mark);
    };
    // The leaves of the whole tree. They tell a split that is all there is, which may spread wide,
    // from one that has neighbours and must stay narrow.
    const int32_t r = tree.Nodes.empty() ? 1 : tree.Nodes[0].Leaves;
    if (a < 0)
        return;
    if (b < 0) {
        place(a, 0, 0);
        return;
    }
    const int32_t la = leaves(a), lb = leaves(b);
    if (c < 0) {
        // With the parent at X 500, the only split of a tree puts its children at 403 and 597; in
        // a larger tree they go to 450 and 550.
        if (la == 1 && lb == 1) {
            if (r == 2) {
                place(a, -97, -2);
                place(b, 97, 2);
            } else {
                place(a, -50, -1);
                place(b, 50, 1);
            }
        } else if (la == lb) {
            // Two equal branches of two leaves each, being the whole tree, need only 97 to either
            // side; otherwise they take 145.
            if (r == 4) {
                place(a, -97, -2);
                place(b, 97, 2);
            } else {
                place(a, -145, -3);
                place(b, 145, 3);
            }
        } else if (la == 1) {
            // The single leaf moves out by the width of its neighbour: beside two leaves it goes
            // 97 to the left, beside three or more 145, while the branching child stays close at
            // 50.
            if (lb == 2)
                place(a, -97, -2);
            else
                place(a, -145, -3);
            place(b, 50, 1);
        } else if (lb == 1) {
            // The mirror of the case above: the branching child stays close and the single leaf on
            // the right moves out.
            place(a, -50, -1);
            if (la == 2)
                place(b, 97, 2);
            else
                place(b, 145, 3);
        } else if (la == 2) {
            place(a, -97, -2);
            place(b, 145, 3);
        } else {
            place(a, -145, -3);
            place(b, 97, 2);
        }
        return;
    }
    const int32_t lc = leaves(c);
    // With three children a single leaf takes the middle, leaving the sides to the others. The
    // tests run in order, so the first single leaf wins: leaves 2, 1, 1 put the second child in
    // the middle, the first left and the third right.
    if (la == 1) {
        place(a, 0, 0);
        place(b, -97, -2);
        place(c, 97, 2);
    } else if (lb == 1) {
        place(a, -97, -2);
        place(b, 0, 0);
        place(c, 97, 2);
    } else if (lc == 1) {
        place(a, -97, -2);
        place(b, 97, 2);
        place(c, 0, 0);
    } else {
        // Three branching children: the first straight up, the others
        // wide to either side.
        place(a, 0, 0);
        place(b, -145, -3);
        place(c, 145, 3);
    }
}

// Works out each state afresh from the personage; call it again after anything that changes the
// unit type or the talents. When may is false nothing becomes available and only owned nodes stand
// out. Needs the child links of LinkAndLayoutTree.
void MarkTreeStates(TUpgradeTree& tree, const TPersonage& personage, bool may)
{
    for (TUpgradeNode& node : tree.Nodes)
        node.State = NodeLocked;
    if (tree.Kind == TreeUnits) {
        int32_t t = personage.UnitType;
        int32_t n = FindUnitNode(tree, t);
        // A personage whose type is not in this tree leaves every node locked.
        if (n < 0)
            return;
        tree.Nodes[static_cast<size_t>(n)].State = NodeOwned;
        if (may)
            for (int32_t c : tree.Nodes[static_cast<size_t>(n)].Child)
                if (c >= 0 && static_cast<size_t>(c) < tree.Nodes.size())
                    tree.Nodes[static_cast<size_t>(c)].State = NodeAvailable;
        // The path down to the root is owned; a node met twice ends a loop.
        std::vector<uint8_t> visited(tree.Nodes.size(), 0);
        visited[static_cast<size_t>(n)] = 1;
        for (;;) {
            // Walks down by the promotions, not by Parent: each round takes the first unvisited
            // node that names the current type. In the chain 3, 5, 9 a unit of type 5 owns 5 and
            // 3, and 9 is available.
            int32_t below = -1;
            for (size_t i = 0; i < tree.Nodes.size(); i++)
                if (visited[i] == 0 && NamesNext(tree.Nodes[i].Index, t)) {
                    below = static_cast<int32_t>(i);
                    break;
                }
            if (below < 0)
                break;
            visited[static_cast<size_t>(below)] = 1;
            tree.Nodes[static_cast<size_t>(below)].State = NodeOwned;
            t = tree.Nodes[static_cast<size_t>(below)].Index;
        }
        return;
    }
    if (tree.Kind != TreeTalents)
        return;
    // Owned talents are marked first, because both passes below skip them and the last one starts
    // from them.
    for (TUpgradeNode& node : tree.Nodes)
        if (node.Talent <= TBonusSet::MaxValue && personage.BonusSet.Has(node.Talent))
            node.State = NodeOwned;
    if (!may)
        return;
    // Entries without a predecessor are open from the start; the rest open only through an owned
    // parent.
    for (TUpgradeNode& node : tree.Nodes) {
        const TBonusTTX* entry = TalentEntry(node);
        if (node.State != NodeOwned && entry != nullptr && entry->Previous == 0)
            node.State = NodeAvailable;
    }
    for (const TUpgradeNode& node : tree.Nodes)
        if (node.State == NodeOwned)
            for (int32_t c : node.Child)
                if (c >= 0 && static_cast<size_t>(c) < tree.Nodes.size() &&
                    tree.Nodes[static_cast<size_t>(c)].State != NodeOwned)
                    tree.Nodes[static_cast<size_t>(c)].State = NodeAvailable;
}

int32_t TalentPulseAlpha(int32_t t)
{
    // One beat lasts 1200 ms. The alpha runs from 255 at 0 down to 128 at 600 ms and back. The
    // doubled remainder keeps a negative time within 0 to 1199.
    return std::abs(((t % 1200 + 1200) % 1200) * 254 / 1200 - 127) + 128;
}

int32_t UnitPulseAlpha(int32_t t)
{
    // The same beat with a deeper swing: 255 at 0, 65 at 600 ms.
    return std::abs(((t % 1200 + 1200) % 1200) * 380 / 1200 - 190) + 65;
}

int32_t GlowPulseAlpha(int32_t t)
{
    // Runs from 140 down to 0 in step with the two pulses above, so the glow is strongest when the
    // frame is.
    return std::abs(((t % 1200 + 1200) % 1200) * 280 / 1200 - 140);
}

void LinkConnectorOffset(int32_t link, int32_t& dx, int32_t& dy)
{
    // One pair for each mark from -3 to 3, found at mark + 3: mark -2 uses the second pair, 46 and
    // 86, and mark 0 the fourth. The clamp keeps an odd mark within the table.
    static constexpr int32_t Offsets[7][2] = {{47, 86}, {46, 86}, {43, 85}, {22, 84}, {-1, 85}, {-24, 86}, {-70, 86}};
    const int32_t i = std::clamp(link, -3, 3) + 3;
    dx = Offsets[i][0];
    dy = Offsets[i][1];
}

// Only draws: places come from LinkAndLayoutTree and states from MarkTreeStates, so both must have
// run. Hidden trees are skipped.
void DrawTree(TUpgradeTree& tree)
{
    if (tree.Shown == 0 || MainRender == nullptr || tree.Window == nullptr)
        return;
    const int32_t scene = tree.Window->DrawScene;
    const int32_t t = GetFrameTime(false);
    if (tree.Kind == TreeTalents) {
        const int32_t glow = TentState.TreeGlows.Talent;
        for (const TUpgradeNode& node : tree.Nodes) {
            if (node.State == NodeOwned) {
                DrawSprite(scene, node.FrameOwned, node.X, node.Y, -1);
            } else if (node.State == NodeAvailable) {
                // Under the pointer the frame stops pulsing and stays fully opaque; the glow is
                // then drawn twice, once for the pulse and once for the hover fade.
                DrawSprite(scene, node.FrameAvailable, node.X, node.Y, PointerOn(node) ? 255 : TalentPulseAlpha(t));
                DrawSprite(scene, glow, node.X, node.Y, GlowPulseAlpha(t));
                DrawSprite(scene, glow, node.X, node.Y, HoverGlowAlpha(node, t));
            } else {
                DrawSprite(scene, node.FrameLocked, node.X, node.Y, 180);
            }
        }
        return;
    }
    // Connectors: one picture per |link mark| and state, mirrored for the
    // left-hand marks by the picture's own second copy.
    const int32_t glow = TentState.TreeGlows.Unit;
    constexpr int32_t fx = UnitFrameDX, fy = UnitFrameDY;
    static const char* const Connectors[2][4] = {{"Tent\\talent_arrow_inactive", "Tent\\talent_arrow_inactive",
                                                  "Tent\\talent_arrow_inactive_02", "Tent\\talent_arrow_inactive_03"},
                                                 {"Tent\\talent_arrow_active", "Tent\\talent_arrow_active",
                                                  "Tent\\talent_arrow_active_02", "Tent\\talent_arrow_active_03"}};
    for (size_t i = 0; i < tree.Nodes.size(); i++) {
        const TUpgradeNode& node = tree.Nodes[i];
        int32_t dx = 0, dy = 0;
        LinkConnectorOffset(node.Link, dx, dy);
        const bool owned = node.State == NodeOwned;
        // The connector belongs to the child and turns active when the child is owned; the root
        // has none. The mark's size indexes four names, so marks must stay within -3 to 3. Marks 0
        // and 1 share a picture.
        const int32_t connector =
            i == 0 ? -1 : FindSharedSprite(Connectors[owned ? 1 : 0][std::abs(node.Link)], node.Link < 0 ? 1 : 0);
        if (owned) {
            DrawSprite(scene, connector, node.X + dx, node.Y + dy, -1);
            DrawSprite(scene, node.FrameOwned, node.X, node.Y, -1);
            DrawSprite(scene, node.Portrait, node.X, node.Y, -1);
            continue;
        }
        // A locked unit shows its frame at 190 and its portrait dimmer at 96; an available one
        // uses a single alpha for both, so they pulse together.
        int32_t a = 190, b = 96;
        if (node.State == NodeAvailable)
            a = b = PointerOn(node) ? 255 : UnitPulseAlpha(t);
        // Connector, frame, portrait, glow: each covers the one before, so this order must stay.
        DrawSprite(scene, connector, node.X + dx, node.Y + dy, a);
        DrawSprite(scene, node.FrameLocked, node.X, node.Y, a);
        DrawSprite(scene, node.Portrait, node.X, node.Y, b);
        if (node.State == NodeAvailable) {
            DrawSprite(scene, glow, node.X + fx, node.Y + fy, GlowPulseAlpha(t));
            DrawSprite(scene, glow, node.X + fx, node.Y + fy, HoverGlowAlpha(node, t));
        }
    }
}

void BuildTalentTree()
{
    // The nodes hold plain pointers and sprite numbers, so each tree has to be cleared before the
    // vector drops it. Indexes that UnitTreeFor gave out earlier are void from here on and must be
    // fetched again.
    for (TUpgradeTree& tree : TentState.UnitTrees)
        ClearTree(tree);
    TentState.UnitTrees.clear();
    ClearTree(TentState.TalentTree);
    TentState.TalentTree.Kind = TreeTalents;
    for (const TTalentButton& b : CommonTalents)
        AddTalentNode(TentState.TalentTree, b.Talent, b.Button);
    int32_t heroType = 0;
    // The hero stands in slot 1 of the player's army. A type other than 1, 2 or 6 gets the eight
    // common talents alone.
    if (PlayerArmy >= 0 && static_cast<size_t>(PlayerArmy) < ArmyUnits.size())
        heroType = ArmyUnits[static_cast<size_t>(PlayerArmy)][1].UnitType;
    const TTalentButton* own = heroType == 1   ? KnightTalents
                               : heroType == 2 ? MysticTalents
                               : heroType == 6 ? BaronessTalents
                                               : nullptr;
    if (own != nullptr)
        for (int32_t i = 0; i < 6; i++)
            AddTalentNode(TentState.TalentTree, own[i].Talent, own[i].Button);
    LinkAndLayoutTree(TentState.TalentTree);
}

// Returns an index into UnitTrees, one less than the tree's number in the tags. Unit types of one
// chain share a tree, so the window is used only when a new one is built. Adding a tree may move
// the others: keep indexes, not references. A new tree stays hidden until ShowTree.
int32_t UnitTreeFor(int32_t unitType, TGUI_GraphicWindow* window)
{
    for (size_t k = 0; k < TentState.UnitTrees.size(); k++)
        if (FindUnitNode(TentState.UnitTrees[k], unitType) >= 0)
            return static_cast<int32_t>(k);
    TentState.UnitTrees.emplace_back();
    TUpgradeTree& tree = TentState.UnitTrees.back();
    InitUpgradeTree(tree, window);
    BuildUnitTree(tree, unitType);
    LinkAndLayoutTree(tree);
    return static_cast<int32_t>(TentState.UnitTrees.size()) - 1;
}

bool CanTakeUpgrade(const TUpgradeNode& node, const TPersonage& personage, int32_t slot)
{
    // Unspent points are taken off first, so the cap applies to the level the next point stands
    // for: at level 10 with 3 points left that is 8. Only the hero in slot 1 has this cap.
    if (slot == 1 && personage.Level - personage.UpgradePoints + 1 > HeroTalentLevelCap)
        return false;
    return node.State == NodeAvailable;
}

// Returns true only when the upgrade was made; an index out of range or a node that is not
// available changes nothing.
bool TakeUpgrade(TUpgradeTree& tree, int32_t n, int32_t slot)
{
    const int32_t army = ArmyOfSelection();
    if (n < 0 || static_cast<size_t>(n) >= tree.Nodes.size() || army < 0 ||
        static_cast<size_t>(army) >= ArmyUnits.size() || slot < 1 || slot > ArmySlotCount)
        return false;
    const TUpgradeNode& node = tree.Nodes[static_cast<size_t>(n)];
    if (!CanTakeUpgrade(node, ArmyUnits[static_cast<size_t>(army)][slot], slot))
        return false;
    BetaLogWritePlayerPersonageEvent(slot, UpgradeTakenLogValue, UpgradeTakenLogKind);
    // LevelUp takes one number: for the hero group * 100 + entry, so entry 5 of group 2 is 205;
    // for a unit simply the type it becomes.
    const int32_t choice = slot < 2 ? node.Group * 100 + node.Index : node.Index;
    TIntArray removed;
    LevelUp(army, slot, choice, removed);
    // The bag and the tabs belong to the camp, so on other party screens this part is left out.
    if (TreesInTheCamp()) {
        if (!removed.empty())
            TentAddToBag(std::vector<int32_t>(removed.begin(), removed.end()));
        if (slot == 1)
            ShowTentHeroTab(slot);
        else
            TentUnitUpgraded(slot);
    }
    // The level-up may change what the army costs, so the sums are made again before the panel
    // shows them.
    CalcArmyEconomy(army, -1);
    UpdatePartyResourcePanel();
    return true;
}

void UpgradeNodePress(TGUI_Object* object)
{
    if (object == nullptr)
        return;
    int32_t n = 0;
    // The slot is read at the moment of the press, and TakeUpgrade refuses nodes that are not
    // available, so a press on a locked or owned node does nothing.
    if (TUpgradeTree* tree = TreeOfTag(object->Tag, n))
        TakeUpgrade(*tree, n, SelectedTreeSlot());
}

void UpgradeNodeRightPress(TGUI_Object* object)
{
    if (object == nullptr)
        return;
    int32_t n = 0;
    TUpgradeTree* tree = TreeOfTag(object->Tag, n);
    const int32_t slot = SelectedTreeSlot();
    const TPersonage* personage = PartySelectedPersonage();
    // The preview is for units only; slots below 2 are turned away.
    if (tree == nullptr || tree->Kind != TreeUnits || slot < 2 || personage == nullptr)
        return;
    // Being static, the record still exists after the handler returns. Each right press overwrites
    // it.
    static TPersonage preview;
    CopyPersonageAsType(*personage, tree->Nodes[static_cast<size_t>(n)].Index, preview);
    PersonageInfoScreen_Open(PersonageInfoPopup, "ARENA", GUI_Input.VirtualX, GUI_Input.VirtualY, preview);
}

void UpgradeNodeEnter(TGUI_Object* object)
{
    // Talent hints belong to the hero, so a selected unit slot shows none.
    if (object == nullptr || SelectedTreeSlot() > 1)
        return;
    int32_t n = 0;
    TUpgradeTree* tree = TreeOfTag(object->Tag, n);
    if (tree == nullptr || tree->Kind != TreeTalents)
        return;
    const int32_t talent = tree->Nodes[static_cast<size_t>(n)].Talent;
    THint& hint = MainHint();
    // The node's object becomes the hint's owner, which is why ClearTree detaches it before
    // deleting the object. The old lines are cleared before the new text goes in, and the layout
    // comes last, when the text is there.
    hint.Attach(HintCloseAwayFromOwner, HintOpenOverOwner, object, true, -1);
    hint.Clear(HintSmallFrame, 0);
    hint.NewLine();
    if (TGUI_StringList* list = hint.GetLineList())
        list->AddText(GetBonusDescription(static_cast<uint8_t>(talent)), HintFont, HintFont, 1, HintTextColour, -1000);
    hint.Layout(0);
}
