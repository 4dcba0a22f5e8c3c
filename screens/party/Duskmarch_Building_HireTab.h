// The Hire tab in the building window: the nine hire cards (portrait, six
// stat lines, up to 24 skill, spell and bonus icons, price, stock and the
// recruit button), their layout over the hire band and its scrolling, the
// tab's fill from the building's offered slots, the refusal codes and the
// recruit button's purchase. The rules the cards follow are in
// Duskmarch_Building_Hire.h; this unit binds them to the window.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "model/personage/Personage.h"
#include "screens/kit/panels/Duskmarch_PersIcon.h"
#include "screens/kit/panels/Duskmarch_PersPanels.h"
#include "screens/party/Duskmarch_Building_Hire.h"

class TGUI_Object;
class TGUI_Button;
class TGUI_Label;
class TGUI_ScrollBar;
class TGUI_GraphicWindow;

// One stat line of a card: its icon (the object's Tag selects the hint) and
// its value.
struct TOneProp {
    TGUI_Object* Icon = nullptr;
    TGUI_Label* Value = nullptr;
    std::u16string Title;
};

struct THireUnit {
    int32_t UnitType = -1;
    int32_t Number = 0;
    uint8_t Shown = 0;
    uint8_t ButtonShown = 0;
    int32_t Stock = 0;
    int32_t Price = 0;
    int32_t X = -1;
    int32_t Y = -1;
    int32_t Background = -1;
    TPersIcon Portrait;
    TOneProp Props[6];
    TGUI_Button* Button = nullptr;
    TGUI_Label* Caption = nullptr;
    TGUI_Label* StockLabel = nullptr;
    TGUI_Label* PriceLabel = nullptr;
    int32_t PriceBackground = -1;
    TSignEntry Bonuses[HireIconCount];
    int32_t UsedIcons = 0;
    uint8_t RandomPortrait = 0;

    // Builds the card's objects in the window (number 1..9).
    void Init(TGUI_GraphicWindow* window, int32_t number);
    void Destroy();
};

// The tab's state sits in TBuildingState (Duskmarch_BuildingState.h).

void SetCardShown(THireUnit& card, bool shown);
void HideCard(THireUnit& card);
void PlaceCard(THireUnit& card, int32_t x, int32_t y, bool shown);
void UpdateCardVisibility(THireUnit& card, int32_t y);
bool AddCardIcon(THireUnit& card, int32_t value, uint8_t kind, int32_t extra);
// Which of a card's icons FillCardIcons adds: the equipment skills, armour,
// shields and spells, or the listed bonuses. Both set the attack line's icon
// from the weapon bonus.
enum class THireCardIcons : uint8_t { Skills, ListedBonuses };
void FillCardIcons(THireUnit& card, const TPersonage& personage, THireCardIcons part);
// n 1..9.
void ClearHireCardBonuses(int32_t n);
void DrawHireCard(THireUnit& card);
int32_t GetHireListX();
int32_t GetHireCardY(int32_t n);
void LayoutHireCards(TGUI_Object* sender);
void HireAreaWheel(TGUI_Object* sender);
void HireButtonEnter(TGUI_Object* button);
void HireIconRightPress(TGUI_Object* icon);

// The window's steps: the cards, the area and the bar bound at creation,
// freed with the window.
void CreateHireCards();
void FreeHireCards();
// The tab's fill (BuildingScreen_ShowTab (2)).
void FillHireTab();
// Every card hidden (the tab is left).
void HideHireCards();
// The cards clipped to the hire band (each frame on the Hire tab).
void DrawHireTab();
void UpdateHireAvailability(bool keep);
// The recruit button's handler; the model's purchase of the same name takes
// the army, building and slot.
void RecruitPersonage(TGUI_Object* button);
// The slot's candidate when the building offers the slot (sold-out slots
// counted), else a copy of the card's unit type.
void GetHireCardPersonage(int32_t building, int32_t slot, TPersonage& personage);
