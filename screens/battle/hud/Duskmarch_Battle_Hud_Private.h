// Duskmarch_Battle_Hud_Private: the HUD's own rules and state, for the battle
// group's files and its tests: the initiative queue's places and slides, the
// action bar's filling, the markers and the hooks that reach their instances,
// the highlighted personage, the panels' refresh. The HUD's face to the other
// groups is Duskmarch_Battle_Hud.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "screens/Duskmarch_ScreenInterfaces.h"
#include "screens/battle/hud/Duskmarch_Battle_Hud.h"

inline constexpr int32_t QueueNewEntry = 1000000;
inline constexpr int32_t QueueDeadKey = -100000000;
inline constexpr int32_t QueueSlideFromX = -120;

struct TQueuePlace {
    int32_t Side = 0, Slot = 0;
    bool Visible = true;
    bool Sliding = true; // slides in from the left at its next frame
    int32_t Previous = QueueNewEntry;
    int32_t Key = 0;
    int32_t TargetX = 0, TargetY = 0;
    int32_t StartX = 0, StartY = 0, SlideStart = 0;
    int32_t X = 0, Y = 0; // where the icon stands now
};

// A living personage's key: its turn priority, a round behind for each round
// its turn lies ahead of the battle's; a dead one goes last.
int32_t QueueKey(bool alive, int32_t turnPriority, int32_t personageRound, int32_t battleRound);
// The y an entry at place i slides to (the first stands higher).
inline int32_t QueueTargetY(int32_t i)
{
    return 96 + 102 * i - (i == 0 ? 50 : 0);
}
// The queue's tiles (70 x 85) run down the left edge above the target's
// panel at the bottom left, whose health line starts 142 above the GUI's
// bottom. A tile is drawn, and takes the mouse, only while it stands clear
// of that panel: a long queue runs on below the screen's edge as far as the
// turn order goes, but its lower tiles never cover the panel's portrait.
inline constexpr int32_t QueueTileHeight = 85;
inline constexpr int32_t LowerPanelTop = 142;
inline bool QueueTileShown(int32_t y, int32_t guiHeight)
{
    return y + QueueTileHeight <= guiHeight - LowerPanelTop - 4;
}
// The panels' number frames (76 wide) stand right of the portrait, and
// the lower panel's second one 42 above the GUI's bottom: the battle log's
// bar, folded along the bottom or open above it, starts right of them so
// that it covers none of the target's figures.
inline constexpr int32_t PanelNumberFrameX = 146;
inline constexpr int32_t PanelNumberFrameWidth = 76;
inline constexpr int32_t BattleLogLeft = PanelNumberFrameX + PanelNumberFrameWidth + 8;
// Sorts by key, highest first (equal keys keep their order), and gives each
// visible entry its target; an entry that moved down slides in again from
// the left, any other starts from where it stands at now.
void ArrangeQueue(std::vector<TQueuePlace>& entries, int32_t now);
// One frame of an entry's slide: straight to the target, 5 ms a pixel.
void AnimateQueuePlace(TQueuePlace& entry, int32_t now);

// What the bar is filled from.
struct TActionBarSource {
    bool Enemy = false;    // an enemy personage: the bar stays empty
    bool Waited = false;   // has waited this round
    bool CanRetreat = false; // the retreat flag with a retreat cell of column 1 or more
    struct Ability {
        int32_t Number = 0;
        bool Exhausted = false;
    };
    std::vector<Ability> Abilities;
    std::vector<int32_t> Items; // usable item places
    bool SpellMode = false;
    // The seven spell places: the spell (0 none) and whether the engine
    // allows it now.
    std::array<int32_t, 7> Spells{};
    std::array<bool, 7> SpellEnabled{};
};

// Wait, retreat, abilities, items, spells in that order; filling stops at
// the last slot.
std::array<TActionSlot, ActionSlotCount> FillActionBar(const TActionBarSource& source);

enum TMarkerKind : uint8_t {
    MarkerNone = 0,
    MarkerEnemyTarget = 1,
    MarkerActive = 2,
    MarkerFriendTarget = 3,
};
inline constexpr int32_t MarkerForever = 0x7FFFFFFF;

// The marker part of a personage's field view.
struct TFieldMarker {
    uint8_t Kind = MarkerNone;
    uint8_t Shown = 0;
    uint8_t Set = 0;
    uint8_t Aimed = 0;
    int32_t Until = 0;
    float Position[3]{};
    float Angle = 0; // the turn about the vertical axis, engine time / 2000
};

// The marker kind an action mode shows; MarkerNone switches it off.
uint8_t MarkerKindForMode(uint8_t mode);
// The border's texture name under "Common\" ("Selections\..."); the
// shadow takes the same with "-darken". Empty for no kind.
std::string MarkerTextureName(uint8_t kind, bool aimed);
// The marker's "k_SREnergy".
float MarkerEnergy(uint8_t kind);

// A marker reaches the field's instances (border, shadow, the 18 sub-hexes)
// through ApplyFieldMarker after every change, and the bars find their place
// through ProjectFieldPoint (field/Duskmarch_Battle_FieldHooks.h): the field
// keeps a marker as state while its views are not built, and places no bar
// before it is ready.

TFieldMarker* PersonageMarker(int32_t side, int32_t slot);

void MarkPersonage(uint8_t mode, int32_t side, int32_t slot, int32_t until);
void MarkCellPersonage(uint8_t mode, int32_t row, int32_t column);
// how 1: aimed, 2: not aimed, other: unchanged.
void SetMarker(int32_t side, int32_t slot, bool shown, bool textured, int32_t how);
void ClearMarker(int32_t side, int32_t slot);
void RefreshPersonageMarkers();
bool AnimateMarkers();

struct THighlighted {
    int32_t Side = 0, Slot = 0;
};
void SetHighlightedPersonage(int32_t side, int32_t slot);

void RefreshInitiativeQueue();
void UpdateQueueEntry(int32_t side, int32_t slot);
void AnimateInitiativeQueue();
// Empties the queue (its tiles freed), as the battle's end does.
void ClearInitiativeQueue();

void ShowPersonagePanel(int32_t panel, int32_t side, int32_t slot, bool active);

void UpdatePanelStats(int32_t panel);

// What the bar of (side, slot) is filled from in the battle.
TActionBarSource ActionBarSourceFor(const TBattle& battle, const TBattleDecision& decision, int32_t side,
                                    int32_t slot);
// The spell slot shown selected: the last chosen when enabled, else the
// decision's spell's, else the first enabled spell slot; -1 none.
int32_t InitialSpellSelection(const std::array<TActionSlot, ActionSlotCount>& bar, int32_t lastChosen,
                              int32_t decisionSpell);

// The slot of the action bar shown selected (-1 none).
void ShowActionSlotSelected(int32_t slot);

// Resets the HUD's state for a new battle.
void ResetBattleHud();
