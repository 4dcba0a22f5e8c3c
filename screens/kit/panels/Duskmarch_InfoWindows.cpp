/*
 * Builds, fills, draws and closes three pop-ups: for a personage, a building and an army. Each has
 * a Create that makes its window and controls once, an Open that fills and places them and posts
 * the open state, a window handler that draws each active frame, and a Free. Open depends on
 * Create and returns early without a window. The handlers receive just the window, so they work on
 * the global pop-up records, whatever record was passed to Create. Every active frame ends in the
 * shared step for hints, console and presenting, after which the handler tests whether to close.
 */
#include "screens/kit/panels/Duskmarch_InfoWindows.h"

#include <algorithm>

#include "engine/sound/QX9_Sound.h"
#include "model/Support.h"
#include "model/ai/AIMain_Strategy.h"
#include "model/personage/Personage.h"
#include "model/save/BetaLog.h"
#include "model/scenario/ScenarioMap_Records.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/tables/BuildingType.h"
#include "model/tables/Global.h"
#include "model/world/Army_Formation.h"
#include "model/world/World_Access.h"
#include "model/world/World_Economy.h"
#include "model/world/World_Tables.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Scenes.h"
#include "render/QX9_Render_Sprites.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/Duskmarch_MapControl.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/kit/Duskmarch_Base_Sound.h"
#include "screens/kit/Duskmarch_KitState.h"
#include "screens/kit/Duskmarch_SharedTables.h"

TPersonageInfoPopup PersonageInfoPopup;
TBuildingInfoPopup BuildingInfoPopup;
TArmyInfoPopup ArmyInfoPopup;

namespace {

// X and Y are offsets from the pop-up's top-left corner, and Slot is an index into the personage's
// Equipment.
struct TCellPlace {
    int32_t X, Y;
    uint8_t Kind;
    int32_t Slot; // 0: the cell shows no equipment slot
};
// Cell 11 stands in the corner and shows nothing.
constexpr TCellPlace CellPlaces[PopupCellCount] = {
    {482, 46, 21, 5},  {482, 87, 21, 6},   {622, 46, 21, 7},   {622, 87, 21, 8},  {603, 129, 20, 2},
    {479, 129, 20, 1}, {541, 26, 20, 3},   {541, 108, 20, 4},  {496, 196, 21, 9}, {608, 196, 21, 10},
    {1, 1, 21, 0},     {541, 243, 20, 12}, {479, 243, 20, 13}, {603, 243, 20, 14}};

struct TServicePlace {
    const char* File;
    const char* HintKey;
    int32_t OffsetX;
};
// The order must match the Service constants, since the index is also the service number given to
// BuildingServiceShown and compared with ServiceIncome. The offsets are 60 apart for icons 43
// wide, which leaves gaps of 17.
constexpr TServicePlace ServicePlaces[ServiceIconCount] = {{"info_icons_03", "BuildingCure", 160},
                                                           {"info_icons_02", "BuildingHiring", 220},
                                                           {"info_icons_01", "BuildingTrade", 280},
                                                           {"info_icons_05", "BuildingIncome", 340}};
constexpr int32_t ServiceIconY = 245;
constexpr float PopupPortraitWidth = 174;
constexpr float PopupPortraitHeight = 146;
// Where the lower plate is drawn, measured from the window's top.
constexpr int32_t BottomHalfY = 340;
// The descriptions: where each list stands in its pop-up, how high it is
// and the height its text is centred in. The list clips its text to its
// height less the top offset at both edges, so a list is never lower than
// the height its text is centred in, or the text's last line is cut.
constexpr int32_t BuildingDescriptionY = 114;
constexpr int32_t BuildingDescriptionHeight = 150;
constexpr int32_t BuildingDescriptionCentredIn = 130;
constexpr int32_t ArmyDescriptionY = 110;
constexpr int32_t ArmyDescriptionHeight = 160;
constexpr int32_t ArmyDescriptionCentredIn = 160;
static_assert(BuildingDescriptionHeight >= BuildingDescriptionCentredIn &&
              ArmyDescriptionHeight >= ArmyDescriptionCentredIn);

std::u16string TextOf(const std::string& section, const std::string& key)
{
    // Without a loaded text file every text is empty, and the pop-ups still open.
    if (TextsIni == nullptr)
        return {};
    return GetLocalizedText(*TextsIni, section, key);
}

void SpriteSize(int32_t sprite, int32_t& width, int32_t& height)
{
    width = height = 0;
    // Zeroed again on failure, so callers can add and place with the sizes without testing them.
    if (!SpriteImageSize(sprite, width, height))
        width = height = 0;
}

TGUI_GraphicWindow* MakePopupWindow(const std::string& name, void (*handler)(int32_t, TGUI_Window*))
{
    auto* window = new TGUI_GraphicWindow(MainRender, name);
    window->Handler = handler;
    // The console's edit line is one object shared by the windows. FreeWindow takes it out again
    // before the window is deleted.
    if (ConsoleEditLine() != nullptr)
        window->AddObject(ConsoleEditLine(), "", 0);
    return window;
}

// An object that spans the whole window, so that the pointer is over something even between the
// controls. PopupShouldClose takes a negative Hovered as the mouse having left, and bare
// background would otherwise close the pop-up.
TGUI_Object* MakeCatcher(TGUI_GraphicWindow* window)
{
    auto* catcher = new TGUI_Object(MainRender);
    window->AddObject(catcher, "catcher", 0);
    return catcher;
}

TGUI_Label* MakeLabel(TGUI_GraphicWindow* window, const std::string& name, int32_t fontSlot)
{
    auto* label = new TGUI_Label(MainRender);
    label->Align = 2;
    label->Enabled = 0;
    // Font slots count from 1. A number outside the range leaves the label with the font it was
    // made with.
    if (fontSlot > 0 && fontSlot <= FontSlotCount)
        label->SetFont(FontSlots[fontSlot]);
    window->AddObject(label, name, 0);
    return label;
}

void PlaySoundOnce(int32_t sound)
{
    // Sound numbers of zero or less stand for no sound.
    if (SoundDevice != nullptr && sound > 0)
        Sound_Play(sound, true, false);
}

void FillDescription(TGUI_StringList* list, const std::u16string& text, int32_t centredIn)
{
    if (list == nullptr)
        return;
    list->Clear();
    const int32_t font = FontSlots[25];
    list->AddText(text, font, font, 2, 0xFFFFFFFFu, -1000);
    // The spacing is set before the height is measured, or the centring would use the wrong
    // height.
    for (int32_t slot = 1; slot <= FontSlotCount; slot++)
        if (FontSlots[slot] >= 0)
            list->SetLineSpacing(FontSlots[slot], 0.85f);
    // Half the spare height goes above the text: 50 high in 130 gives a margin of 40. Text higher
    // than the space gets 0 and starts at the top.
    list->MarginY = std::max(0, (centredIn - list->GetTextHeight()) / 2);
}

// The window's size and place; the catcher covers it.
void PlaceWindow(TGUI_GraphicWindow* window, TGUI_Object* catcher, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // x and y are the point the pop-up is centred on, not its corner. PlacePopup shifts it where
    // it would cross an edge of the GUI.
    window->Width = width;
    window->Height = height;
    int32_t left = 0, top = 0;
    PlacePopup(x, y, width, height, GUIVirtualSize.Width, GUIVirtualSize.Height, left, top);
    window->MoveTo(left, top);
    // Read from the window after MoveTo, so the catcher lies exactly over the new place.
    if (catcher != nullptr) {
        catcher->X = window->X;
        catcher->Y = window->Y;
        catcher->Width = width;
        catcher->Height = height;
    }
}

void SetDrawScene(TGUI_GraphicWindow* window, const std::string& sceneName)
{
    if (MainRender != nullptr)
        if (const T3D_Scene* scene = MainRender->Scene_Find(sceneName))
            window->DrawScene = scene->Index;
}

void DrawCoat(int32_t coat, int32_t x, int32_t y)
{
    // Coats count from 1, so an army or building with coat 0 shows none.
    if (coat > 0 && coat <= CoatLast && static_cast<size_t>(coat) < CoatIcons.size())
        DrawSpriteAt(CoatIcons[static_cast<size_t>(coat)].Icon54, x, y, -1);
}

void HoldPopupHints(TPopupPointerHold& hold)
{
    // Called by each Open. The hold lasts until the pointer differs from this position.
    hold.Holding = true;
    hold.X = GUI_Input.VirtualX;
    hold.Y = GUI_Input.VirtualY;
}

bool IsWindowObject(const TGUI_Window* window, const TGUI_Object* object)
{
    // Compares addresses without reading the object, so an owner that belongs to another window is
    // simply not found.
    return object != nullptr &&
           std::find(window->Objects.begin(), window->Objects.end(), object) != window->Objects.end();
}

// Until the pointer moves, a hint one of the pop-up's own controls gave as
// the pop-up appeared under it is put away again before it shows. The first
// move lets the control under the pointer give its hint, as a pointer
// entering it would have.
void KeepPopupHintsUntilMoved(TPopupPointerHold& hold, TGUI_Window* window)
{
    if (!hold.Holding)
        return;
    THint& hint = MainHint();
    // Hints owned by objects of other windows are left alone, since just this window's controls
    // came up under a resting pointer.
    if (GUI_Input.VirtualX == hold.X && GUI_Input.VirtualY == hold.Y) {
        if (IsWindowObject(window, hint.Owner) && hint.State != HintEmpty)
            hint.Close();
        return;
    }
    // Cleared before the hint is given, so this part runs once for each opening.
    hold.Holding = false;
    TGUI_Object* under = window->GetObject(window->Hovered);
    // A control that already owns the hint is not entered a second time.
    if (IsWindowObject(window, under) && under->Enabled != 0 && under->OnEnter && hint.Owner != under)
        under->OnEnter(under);
}

// The frame's end shared by the pop-ups: hints, the console, the scene.
void FinishPopupFrame(TGUI_Window* window, TPopupPointerHold& hold)
{
    // The hold comes before the hint update, so a hint it closes is not shown this frame.
    // Presenting comes last: whatever a handler wants on screen must be drawn before it calls
    // this.
    KeepPopupHintsUntilMoved(hold, window);
    UpdateAllHints();
    UpdateConsole();
    RenderAndPresentScene(window->DrawScene);
}

// The mouse left the window, or the right button went up this frame. The
// button that opened the pop-up is swallowed by the window's showing, so its
// release shows as the button neither down nor swallowed any more.
bool PopupShouldClose(const TGUI_Window* window)
{
    const TGUI_KeyState& right = GUI_Keys[GUI_KEY_RBUTTON];
    return window->Hovered < 0 || right.Released != 0 || (right.Down == 0 && right.Swallowed == 0);
}

void ServiceHint(TGUI_Object* object)
{
    // The handler is given just the object, so the service is found by comparing it with the four
    // icons. An object that is none of them gives no hint.
    for (int32_t i = 0; i < ServiceIconCount; i++) {
        if (BuildingInfoPopup.Services[i].GuiObject != object)
            continue;
        std::u16string text = BuildingInfoPopup.ServiceHints[i];
        const int32_t b = BuildingInfoPopup.Building;
        // The income text is completed when the icon is hovered, as its number and name depend on
        // the building shown. The other services use the text read at creation.
        if (i == ServiceIncome && IsWorldBuilding(b)) {
            // Multiplied before the division to keep precision, and the fraction is dropped: a
            // bonus of 50 at a HeroIncome of 75 gives 3750 / 100 = 37.
            const int32_t income = MapBuildings[b].IncomeBonus * CurrentDifficulty().HeroIncome / 100;
            const int32_t receiving = GameBuildings[static_cast<size_t>(b)].CapturedFrom;
            // A CapturedFrom that is no world building passes an empty name, which makes
            // FormatIncomeHint cut the part about the receiver.
            text = FormatIncomeHint(text, income,
                                    IsWorldBuilding(receiving) ? StripTextComment(BuildingTexts[receiving].Name)
                                                               : std::u16string());
        }
        THint& hint = MainHint();
        hint.Attach(HintCloseAwayFromOwner, HintOpenOverOwner, object, true, -1);
        hint.Clear(HintSmallFrame, 0);
        hint.NewLine();
        if (TGUI_StringList* list = hint.GetLineList())
            list->AddText(text, HintFont, HintFont, 1, HintTextColour, -1000);
        hint.Layout();
        return;
    }
}

// Objects added to a window stay the adder's: out of the window and freed.
template <typename T> void FreeObject(TGUI_GraphicWindow* window, T*& object)
{
    // The pointer comes by reference and is set to null at the end, so freeing the same field
    // twice does nothing the second time.
    if (object == nullptr)
        return;
    if (window != nullptr)
        window->RemoveObject(object);
    delete object;
    object = nullptr;
}

void FreeWindow(TGUI_GraphicWindow*& window)
{
    if (window == nullptr)
        return;
    // Taken off the list of open windows first, or the GUI would go on using a deleted window.
    GUI_OpenWindows.erase(std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), window), GUI_OpenWindows.end());
    if (ConsoleEditLine() != nullptr)
        window->RemoveObject(ConsoleEditLine());
    delete window;
    window = nullptr;
}

} // namespace

void PersonageInfoScreen_Free(TPersonageInfoPopup& popup)
{
    // A copy of the pointer for the steps below. Cells, panels and objects go while the window
    // still exists, because they have to be taken out of it, and the window itself goes last.
    TGUI_GraphicWindow* window = popup.Window;
    for (TInventoryCell& cell : popup.Cells)
        cell.Destroy();
    popup.InfoPanel.Destroy();
    popup.SignsPanel.Destroy();
    // The sprite number is held by the portrait object, so it is freed before that object.
    if (popup.PortraitObject != nullptr)
        FreeSprite(popup.PortraitObject->Sprite);
    FreeObject(window, popup.PortraitObject);
    FreeObject(window, popup.SkillsLabel);
    FreeObject(window, popup.Catcher);
    FreeSprite(popup.Background);
    FreeSprite(popup.HorseFrame);
    // Cleared just when it names this window, so freeing one record does not unset another's.
    if (KitState.PersonageInfoWindow == window)
        KitState.PersonageInfoWindow = nullptr;
    FreeWindow(popup.Window);
    // The personage belongs to the caller; the pointer is dropped and nothing is deleted.
    popup.Shown = nullptr;
}

void BuildingInfoScreen_Free(TBuildingInfoPopup& popup)
{
    TGUI_GraphicWindow* window = popup.Window;
    popup.Panel.Destroy();
    for (TServiceIcon& icon : popup.Services) {
        if (icon.GuiObject != nullptr)
            FreeSprite(icon.GuiObject->Sprite);
        FreeObject(window, icon.GuiObject);
        icon.Window = nullptr;
    }
    // The list holds the addresses of the fields, so that FreeObject sets the record's own
    // pointers to null and not copies of them.
    for (TGUI_Label** label :
         {&popup.TitleLabel, &popup.RelationLabel, &popup.GarrisonLabel, &popup.IncomeLabel, &popup.ShareLabel})
        FreeObject(window, *label);
    FreeObject(window, popup.DescriptionList);
    FreeObject(window, popup.Catcher);
    for (int32_t* sprite : {&popup.TopBackground, &popup.BottomBackground, &popup.GoldIcon, &popup.CastleIcon})
        FreeSprite(*sprite);
    FreeWindow(popup.Window);
    // 0 is no building, so nothing later takes the freed pop-up as showing one.
    popup.Building = 0;
}

void ArmyInfoScreen_Free(TArmyInfoPopup& popup)
{
    TGUI_GraphicWindow* window = popup.Window;
    popup.Panel.Destroy();
    for (TGUI_Label** label : {&popup.TitleLabel, &popup.RelationLabel, &popup.CaptionLabel})
        FreeObject(window, *label);
    FreeObject(window, popup.DescriptionList);
    FreeObject(window, popup.Catcher);
    FreeSprite(popup.TopBackground);
    FreeSprite(popup.BottomBackground);
    FreeWindow(popup.Window);
    // Forgets the army shown; the army itself is not touched.
    popup.Army = 0;
}

// ---------------------------------------------------------------------------
// Pure rules

void PlacePopup(int32_t x, int32_t y, int32_t width, int32_t height, int32_t guiWidth, int32_t guiHeight, int32_t& left,
                int32_t& top)
{
    // Centres the pop-up on the point and then keeps it inside. In a GUI 1024 wide, a pop-up 600
    // wide at x 100 gives -200, raised to 0; at x 900 it gives 600, lowered to 424. The far edge
    // is applied last, so a pop-up wider than the GUI gets a negative left.
    left = std::max(0, x - width / 2);
    top = std::max(0, y - height / 2);
    left = std::min(left, guiWidth - width);
    top = std::min(top, guiHeight - height);
}

std::u16string FormatIncomeHint(const std::u16string& text, int32_t income, const std::u16string& receivingName)
{
    const std::string digits = std::to_string(income);
    // Digits are plain ASCII, so widening them character by character is enough.
    std::u16string result = ReplaceAll(text, u"[#]", std::u16string(digits.begin(), digits.end()));
    // Searched after the number is in, since the replacement can shift the marker.
    const size_t marker = result.find(u"<>");
    // The marker splits the text into a part for every building and a part about the receiver.
    // "Income [#]<> goes to" with 37 and "Keep" becomes "Income 37 goes to Keep"; with an empty
    // name it is cut at the marker to "Income 37".
    if (!receivingName.empty()) {
        if (marker != std::u16string::npos)
            result.erase(marker, 2);
        return result + u" " + receivingName;
    }
    if (marker != std::u16string::npos)
        result.resize(marker);
    return result;
}

int32_t GetBuildingShownArmy(int32_t negativeBuilding)
{
    // Buildings come as negative numbers, which keeps them apart from armies. Garrisons are
    // numbered after the ordinary armies: with an ArmyCount of 100, -5 means building 5 and
    // garrison 105.
    const int32_t b = -negativeBuilding;
    const int32_t garrison = b + ArmyCount;
    // One filled cell of the formation is enough for the garrison to be the army shown.
    if (const TGameArmy* g = FindArmy(garrison))
        for (int32_t row = 0; row < 3; row++)
            for (int32_t column = 0; column < 6; column++)
                if (g->Formation[row][column] != 0)
                    return garrison;
    // With an empty garrison the active armies standing in the building are searched. The first
    // hostile one is returned at once; without one, the last of the others is.
    int32_t last = 0;
    for (int32_t a = 1; a <= ArmyCount; a++) {
        const TGameArmy* army = FindArmy(a);
        if (army == nullptr || army->Building != b || army->Active == 0)
            continue;
        if (GetRelation(PlayerArmy, a, false) < 0)
            return a;
        last = a;
    }
    // With nobody there the empty garrison is returned, so the result still names an army.
    return last != 0 ? last : garrison;
}

// The scenario record's garrison flag, with the garrison neither switched
// off nor the building closed.
bool BuildingAllowsGarrison(int32_t building)
{
    if (!IsWorldBuilding(building))
        return false;
    // All three conditions are needed. The building pop-up drops its lower plate, and with it the
    // garrison's caption, when this is false.
    const TMapBuilding& record = MapBuildings[building];
    return record.HasGarrison != 0 && record.GarrisonInactive == 0 && record.Closed == 0;
}

bool BuildingServiceShown(int32_t building, int32_t service)
{
    if (!IsWorldBuilding(building))
        return false;
    // Cure, hiring and trade need both the scenario's record and the running game's state to
    // agree, so a service the scenario gives can still be shut during play.
    const TMapBuilding& record = MapBuildings[building];
    const TGameBuilding& state = GameBuildings[static_cast<size_t>(building)];
    switch (service) {
    case ServiceCure:
        return record.ServiceC != 0 && state.HealingOpen != 0;
    case ServiceHiring:
        // Besides being open, hiring needs at least one hire slot in the building and at least one
        // open to the player's army, or the icon would promise an empty list.
        return record.HasHire != 0 && state.HireOpen != 0 && CountHireSlots(building, false) > 0 &&
               CountOpenHireSlots(building, PlayerArmy) > 0;
    case ServiceTrade:
        return record.HasShop != 0 && record.TradeClosed == 0 && state.ShopOpen != 0;
    case ServiceIncome:
        // Income has no open state: a bonus above zero is enough.
        return record.IncomeBonus > 0;
    default:
        return false;
    }
}

const char* BuildingRelationKey(int32_t building, uint32_t& colour)
{
    // Ownership is tested before the relation, so an own building reads as own whatever
    // GetRelation would say of it. Each path sets the colour, so callers need not prepare it.
    if (IsWorldBuilding(building) && GameBuildings[static_cast<size_t>(building)].OwnerArmy == PlayerArmy) {
        colour = RelationOwnColour;
        return "InfoRelationship_Own";
    }
    // GetRelation takes the building as a negative number, and the sign alone decides: below zero
    // is hostile, above is friendly, zero is neutral.
    const int32_t relation = GetRelation(PlayerArmy, -building, false);
    if (relation < 0) {
        colour = RelationHostileColour;
        return "InfoRelationship_Hostile";
    }
    if (relation > 0) {
        colour = RelationFriendlyColour;
        return "InfoRelationship_Friendly";
    }
    colour = RelationNeutralColour;
    return "InfoRelationship_Neutral";
}

void ResumeMapClockAfterPopup()
{
    // Runs as a building or army pop-up closes. The personage pop-up's handler does not call it,
    // so the map's clock is not affected by that one.
    MapControl.ResumeClock(GetFrameTime(false));
}

namespace {

// The opening and closing of a map pop-up, shared by the building and army
// pop-ups; true when `state` is the active frame the caller draws.
bool MapPopupActive(int32_t state)
{
    // Opening and closing are single events with their own sound and draw nothing. Any other state
    // than active also returns false, so the handlers need no test of their own.
    if (state == GUI_STATE_OPEN) {
        SetCursorKind(TCursorKind::Normal);
        PlaySoundOnce(ScreenSounds().WindowMAppear);
        return false;
    }
    if (state == GUI_STATE_CLOSE) {
        ResumeMapClockAfterPopup();
        PlaySoundOnce(ScreenSounds().WindowMDisappear);
        return false;
    }
    return state == GUI_STATE_ACTIVE;
}

// The set-up the building and army pop-ups share: the window over both army
// plates, the catcher, the army panel, and the title, relation and caption
// labels named prefix + "_Title", "_Relation" and "_" + captionName, the
// caption showing the text of captionKey.
template <typename TPopup>
void CreateArmyPlatesPopup(TPopup& popup, const std::string& prefix, void (*handler)(int32_t, TGUI_Window*),
                           TGUI_Label*& caption, const std::string& captionName, const char* captionKey)
{
    popup.Window = MakePopupWindow(prefix + "_Window", handler);
    popup.TopBackground = LoadSprite(WindowsFolder + "Info\\window_info_army_01.DDS", 0);
    popup.BottomBackground = LoadSprite(WindowsFolder + "Info\\window_info_army_02.DDS", 0);
    // The window takes its width from the upper plate and its height from both. The army pop-up
    // keeps that height; the building pop-up chooses again each time it opens.
    int32_t width = 0, topHeight = 0, w2 = 0, bottomHeight = 0;
    SpriteSize(popup.TopBackground, width, topHeight);
    SpriteSize(popup.BottomBackground, w2, bottomHeight);
    popup.Window->Width = width;
    popup.Window->Height = topHeight + bottomHeight;
    popup.Catcher = MakeCatcher(popup.Window);
    popup.Panel.Create(popup.Window, PanelInfo);
    popup.Panel.SetEnabled(true);
    popup.TitleLabel = MakeLabel(popup.Window, prefix + "_Title", 31);
    popup.TitleLabel->MaxWidth = 280;
    popup.RelationLabel = MakeLabel(popup.Window, prefix + "_Relation", 26);
    // The caption comes by reference, so each pop-up keeps it in a field of its own and can move
    // or hide it later.
    caption = MakeLabel(popup.Window, prefix + "_" + captionName, 19);
    caption->SetText(TextOf("Texts", captionKey));
}

// A pop-up's description: a list of lines that takes no mouse.
TGUI_StringList* MakeDescriptionList(TGUI_GraphicWindow* window, const std::string& name)
{
    auto* list = new TGUI_StringList(MainRender, 30);
    list->Enabled = 0;
    list->Blending = 2;
    window->AddObject(list, name, 0);
    return list;
}

} // namespace

// ---------------------------------------------------------------------------
// The personage pop-up

void PersonageInfoScreen_Create(TPersonageInfoPopup& popup)
{
    // Needed once before the first Open. Places given here are provisional, since Open moves
    // everything to where the window then stands.
    popup.Window = MakePopupWindow("piw_Window", PersonageInfoScreen_WindowHandler);
    KitState.PersonageInfoWindow = popup.Window;
    popup.Background = LoadSprite(WindowsFolder + "Info\\window_info.DDS", 0);
    int32_t width = 0, height = 0;
    SpriteSize(popup.Background, width, height);
    popup.Window->Width = width;
    popup.Window->Height = height;
    popup.Catcher = MakeCatcher(popup.Window);
    popup.Catcher->Width = width;
    popup.Catcher->Height = height;
    popup.SkillsLabel = MakeLabel(popup.Window, "piw_Skills", 6);
    // The info panel writes the skills' caption over its own well: this
    // label has no place of its own and stays hidden, or it would stand
    // half off the pop-up's top-left corner.
    popup.SkillsLabel->Visible = 0;
    popup.PortraitObject = new TGUI_Object(MainRender);
    popup.PortraitObject->X = 6;
    popup.PortraitObject->Y = 7;
    popup.PortraitObject->Width = 10;
    popup.PortraitObject->Height = 10;
    popup.PortraitObject->Enabled = 0;
    popup.PortraitObject->Visible = 0;
    // The portrait gets a sprite of its own, whose texture Open exchanges for that of the
    // personage shown.
    popup.PortraitObject->Sprite = MainRender != nullptr ? NewInterfaceSprite() : -1;
    popup.Window->AddObject(popup.PortraitObject, "piw_Portrait", 0);
    popup.InfoPanel.Create(popup.Window);
    popup.SignsPanel.Create(popup.Window);
    // The cells share their index with CellPlaces, which Open relies on to find each cell's
    // equipment slot.
    for (int32_t i = 0; i < PopupCellCount; i++)
        popup.Cells[i].Create(popup.Window, CellPlaces[i].Kind, CellPlaces[i].X, CellPlaces[i].Y, nullptr);
    // The catcher stays behind everything else for the hit tests.
    popup.Window->MoveObjectLast(popup.Catcher);
}

void PersonageInfoScreen_Open(TPersonageInfoPopup& popup, const std::string& sceneName, int32_t x, int32_t y,
                              TPersonage& personage)
{
    TGUI_GraphicWindow* window = popup.Window;
    if (window == nullptr)
        return;
    // Kept by address and read again by the handler in each frame, so the personage must stay in
    // place for as long as the pop-up is shown.
    popup.Shown = &personage;
    HoldPopupHints(popup.PointerHold);
    // Comes first among the placing steps, because the portrait, panels and cells below are all
    // set from the window's new corner.
    PlaceWindow(window, popup.Catcher, x, y, window->Width, window->Height);
    SetDrawScene(window, sceneName);
    window->PostState(GUI_STATE_OPEN);
    popup.InfoPanel.SetPersonage(personage);
    if (MainRender != nullptr && popup.PortraitObject != nullptr) {
        T3D_Sprite* portrait = MainRender->Sprite_Get(popup.PortraitObject->Sprite);
        const int32_t type = personage.UnitType;
        // Unit types run below zero as well as above, so the range is tested on both sides. Type 0
        // has no picture, and an icon number of 0 or less is not looked up.
        if (portrait != nullptr && type != 0 && type >= -UnitTypeMax && type <= UnitTypeMax &&
            UnitTypes[type].Icons[1] > 0)
            if (const T3D_Sprite* source = MainRender->Sprite_Get(UnitTypes[type].Icons[1]))
                portrait->SetTexture(source->Texture, 0);
        // The portrait fills the frame of the pop-up's picture, left of the
        // statistics.
        if (portrait != nullptr)
            portrait->SetSize(-1, PopupPortraitWidth, PopupPortraitHeight);
        // The same offsets as in Create, now counted from the window's corner.
        popup.PortraitObject->X = window->X + 6;
        popup.PortraitObject->Y = window->Y + 7;
    }
    popup.InfoPanel.Show(window->X + 200, window->Y - 7, false);
    popup.SignsPanel.SetPosition(window->X + 450, window->Y + 250);
    popup.SignsPanel.SetPersonage(personage, 3, false);
    popup.SignsPanel.Show();
    if (popup.SkillsLabel != nullptr)
        popup.SkillsLabel->SetText(TextOf("Texts", "Tent_Skills"));
    for (int32_t i = 0; i < PopupCellCount; i++) {
        TInventoryCell& cell = popup.Cells[i];
        // Emptied first, or a slot without equipment would go on showing the previous personage's
        // item.
        cell.SetItem(0);
        const int32_t slot = CellPlaces[i].Slot;
        if (slot > 0 && personage.Equipment[slot] > 0)
            cell.SetItem(personage.Equipment[slot]);
        // A cell whose slot is 0 is hidden, and the handler then skips it because Shown is 0.
        if (slot > 0)
            cell.SetPosition(window->X + CellPlaces[i].X, window->Y + CellPlaces[i].Y);
        else
            cell.Hide();
    }
    // Loaded at the first opening and kept. A negative number means it is not loaded yet, so later
    // openings reuse it.
    if (popup.HorseFrame < 0)
        popup.HorseFrame = LoadSprite(WindowsFolder + "Info\\window_info_horse.DDS", 0);
    if (popup.PortraitObject != nullptr)
        popup.PortraitObject->Visible = 1;
    BetaLogWriteWindowEvent(window->Name, GUI_STATE_OPEN);
}

void PersonageInfoScreen_WindowHandler(int32_t state, TGUI_Window* window)
{
    TPersonageInfoPopup& popup = PersonageInfoPopup;
    // Opening and closing need nothing here: this pop-up plays no sound and leaves the map's clock
    // alone.
    if (state != GUI_STATE_ACTIVE)
        return;
    DrawSpriteAt(popup.Background, window->X, window->Y, -1);
    // The frame for the horse's equipment belongs between the background and the cells, and is
    // drawn just for a personage with a horse.
    if (popup.Shown != nullptr && popup.Shown->Horse != 0)
        DrawSpriteAt(popup.HorseFrame, window->X + 472, window->Y + 237, -1);
    popup.InfoPanel.Draw();
    window->Draw();
    // Drawn after the window's own objects, so the items lie on top of them.
    for (TInventoryCell& cell : popup.Cells)
        if (cell.Shown != 0)
            cell.Draw();
    FinishPopupFrame(window, popup.PointerHold);
    if (PopupShouldClose(window)) {
        // The statistics and signs are put away along with the close request. The test follows the
        // presented frame, so the pop-up is drawn once more before it goes.
        popup.InfoPanel.HideStatObjects();
        popup.SignsPanel.Hide();
        window->PostState(GUI_STATE_CLOSE);
    }
}

// ---------------------------------------------------------------------------
// The building pop-up

void BuildingInfoScreen_Create(TBuildingInfoPopup& popup)
{
    CreateArmyPlatesPopup(popup, "biw", BuildingInfoScreen_WindowHandler, popup.GarrisonLabel, "Garrison",
                          "Build_Garrison");
    popup.GoldIcon = LoadSprite(WindowsFolder + "Common\\info_gold.DDS", 0);
    popup.CastleIcon = LoadSprite(WindowsFolder + "Info\\info_castle.DDS", 0);
    popup.IncomeLabel = MakeLabel(popup.Window, "biw_Income", 26);
    popup.ShareLabel = MakeLabel(popup.Window, "biw_Share", 26);
    popup.DescriptionList = MakeDescriptionList(popup.Window, "biw_Description");
    // The icons start hidden and disabled, and Open decides for each building which of them to
    // show.
    for (int32_t i = 0; i < ServiceIconCount; i++) {
        TServiceIcon& icon = popup.Services[i];
        icon.Window = popup.Window;
        icon.GuiObject = new TGUI_Object(MainRender);
        icon.GuiObject->Width = 43;
        icon.GuiObject->Height = 43;
        icon.GuiObject->Visible = 0;
        icon.GuiObject->Enabled = 0;
        icon.GuiObject->Sprite = LoadSprite(InterfaceFolder + "Windows\\Info\\" + ServicePlaces[i].File + ".DDS", 0);
        icon.GuiObject->OnEnter = ServiceHint;
        popup.Window->AddObject(icon.GuiObject, std::string("biw_Service") + std::to_string(i), 0);
        // Read once and kept by service number. The income text still holds its markers here;
        // ServiceHint fills them at each hover.
        popup.ServiceHints[i] = TextOf("Hints", ServicePlaces[i].HintKey);
    }
    // Done after every control has been added, or later ones would lie behind the catcher and get
    // no mouse.
    popup.Window->MoveObjectLast(popup.Catcher);
}

void BuildingInfoScreen_Open(TBuildingInfoPopup& popup, const std::string& sceneName, int32_t x, int32_t y,
                             int32_t negativeBuilding)
{
    TGUI_GraphicWindow* window = popup.Window;
    const int32_t b = -negativeBuilding;
    // Tested before anything is changed, so a wrong number leaves the pop-up as it was.
    if (window == nullptr || !IsWorldBuilding(b))
        return;
    popup.Building = b;
    HoldPopupHints(popup.PointerHold);
    // The panel shows whichever army stands for the building: its garrison or an army inside it.
    popup.Panel.SetArmy(GetBuildingShownArmy(negativeBuilding));
    popup.TitleLabel->SetText(StripTextComment(BuildingTexts[b].Name));
    SetDrawScene(window, sceneName);
    int32_t width = 0, topHeight = 0, w2 = 0, bottomHeight = 0;
    SpriteSize(popup.TopBackground, width, topHeight);
    SpriteSize(popup.BottomBackground, w2, bottomHeight);
    // The upper plate alone, unless a garrison is allowed. With plates 340 and 300 high the window
    // is 340 or 640 high, which also changes where it is centred.
    int32_t height = topHeight;
    if (BuildingAllowsGarrison(b)) {
        popup.Panel.SetEnabled(true);
        popup.NoGarrison = 0;
        popup.GarrisonLabel->Visible = 1;
        height = topHeight + bottomHeight;
    } else {
        popup.Panel.SetEnabled(false);
        // Tells the handler to leave out the lower plate. Both branches set the panel, the flag
        // and the caption, because the same window serves one building after another.
        popup.NoGarrison = 1;
        popup.GarrisonLabel->Visible = 0;
    }
    PlaceWindow(window, popup.Catcher, x, y, width, height);
    window->Background = popup.TopBackground;
    // Read after PlaceWindow, which may have shifted the window away from the requested point.
    const int32_t wx = window->X, wy = window->Y;
    // The labels below hang from the title, so moving it moves them all. With the title at 6 the
    // relation stands at 30, the income at 76 and the garrison's caption at 326.
    popup.TitleLabel->X = wx + width / 2;
    popup.TitleLabel->Y = wy + 6;
    popup.RelationLabel->X = popup.TitleLabel->X;
    popup.RelationLabel->Y = popup.TitleLabel->Y + 24;
    popup.GarrisonLabel->X = popup.TitleLabel->X;
    popup.GarrisonLabel->Y = popup.TitleLabel->Y + 320;
    popup.IncomeLabel->X = popup.TitleLabel->X - 80;
    popup.IncomeLabel->Y = popup.TitleLabel->Y + 70;
    popup.ShareLabel->X = popup.TitleLabel->X + 85;
    popup.ShareLabel->Y = popup.IncomeLabel->Y;
    // The army pop-up uses the same figures, as both panels stand on the same plates.
    popup.Panel.Layout(wx + 50, wy + 582, 40, -100);
    if (popup.DescriptionList != nullptr) {
        popup.DescriptionList->X = wx + 50;
        popup.DescriptionList->Y = wy + BuildingDescriptionY;
        popup.DescriptionList->Width = width - 100;
        popup.DescriptionList->SetHeight(BuildingDescriptionHeight);
    }
    // The text is filled in after the list has its width, since the wrapping and so the centring
    // depend on it.
    FillDescription(popup.DescriptionList, BuildingTexts[b].Description, BuildingDescriptionCentredIn);

    for (int32_t i = 0; i < ServiceIconCount; i++) {
        TGUI_Object* icon = popup.Services[i].GuiObject;
        icon->Visible = BuildingServiceShown(b, i) ? 1 : 0;
        // Follows Visible, so a hidden icon cannot be hovered and give a hint.
        icon->Enabled = icon->Visible;
        icon->X = wx + ServicePlaces[i].OffsetX;
        icon->Y = wy + ServiceIconY;
    }
    uint32_t colour = 0;
    const char* key = BuildingRelationKey(b, colour);
    popup.RelationLabel->SetColor(colour);
    popup.RelationLabel->SetText(TextOf("Texts", key));
    // In treasury mode the number is what the building holds; otherwise it is the bonus scaled by
    // the difficulty. A bonus of 40 at a HeroIncome of 150 gives 60.
    const int32_t income = MapStory.TreasuryMode != 0
                               ? GameBuildings[static_cast<size_t>(b)].Treasury
                               : MapBuildings[b].IncomeBonus * CurrentDifficulty().HeroIncome / 100;
    const std::string incomeText = std::to_string(income);
    popup.IncomeLabel->SetText(std::u16string(incomeText.begin(), incomeText.end()));
    // The second number is reckoned for the player's army, and so can differ from the building's
    // own income beside it.
    const std::string shareText = std::to_string(GetBuildingIncome(PlayerArmy, b));
    popup.ShareLabel->SetText(std::u16string(shareText.begin(), shareText.end()));
    window->PostState(GUI_STATE_OPEN);
    BetaLogWriteWindowEvent(window->Name, GUI_STATE_OPEN);
}

void BuildingInfoScreen_WindowHandler(int32_t state, TGUI_Window* window)
{
    TBuildingInfoPopup& popup = BuildingInfoPopup;
    if (!MapPopupActive(state))
        return;
    const int32_t x = window->X, y = window->Y;
    DrawSpriteAt(popup.TopBackground, x, y, -1);
    // The icons are placed from their labels, so they follow wherever Open puts the numbers.
    if (popup.IncomeLabel != nullptr)
        DrawSpriteAt(popup.GoldIcon, popup.IncomeLabel->X - 65, popup.IncomeLabel->Y - 2, -1);
    if (popup.ShareLabel != nullptr)
        DrawSpriteAt(popup.CastleIcon, popup.ShareLabel->X - 55, popup.ShareLabel->Y - 2, -1);
    window->Draw();
    // Drawn after the window's objects and before the panel, so the personages stand on the plate
    // and not under it.
    if (popup.NoGarrison == 0)
        DrawSpriteAt(popup.BottomBackground, x, y + BottomHalfY, -1);
    popup.Panel.Draw();
    if (IsWorldBuilding(popup.Building)) {
        using B = TBuildingType;
        const auto type = static_cast<B>(MapBuildings[popup.Building].BuildingType);
        // Ruins, cemeteries, altars and caves show no coat, even if their record holds a banner.
        if (type != B::Ruin && type != B::Cementry && type != B::Altar && type != B::Cave)
            DrawCoat(GameBuildings[static_cast<size_t>(popup.Building)].Banner, x + 220, y + 60);
    }
    FinishPopupFrame(window, popup.PointerHold);
    if (PopupShouldClose(window))
        window->PostState(GUI_STATE_CLOSE);
}

// ---------------------------------------------------------------------------
// The army pop-up

void ArmyInfoScreen_Create(TArmyInfoPopup& popup)
{
    // Needs no service icons or income labels, so beyond the shared set-up there is just the
    // description to add.
    CreateArmyPlatesPopup(popup, "aiw", ArmyInfoScreen_WindowHandler, popup.CaptionLabel, "Caption", "InfoArmy");
    popup.DescriptionList = MakeDescriptionList(popup.Window, "aiw_Description");
    popup.Window->MoveObjectLast(popup.Catcher);
}

void ArmyInfoScreen_Open(TArmyInfoPopup& popup, const std::string& sceneName, int32_t x, int32_t y, int32_t army)
{
    TGUI_GraphicWindow* window = popup.Window;
    // An unknown army leaves the window closed and unchanged.
    if (window == nullptr || FindArmy(army) == nullptr)
        return;
    // The window keeps the height of both plates from its creation, as an army has a formation to
    // show every time.
    PlaceWindow(window, popup.Catcher, x, y, window->Width, window->Height);
    window->Background = popup.TopBackground;
    popup.Army = army;
    HoldPopupHints(popup.PointerHold);
    // Comes before SetArmy, so the panel takes up the formation after it has been checked.
    ValidateFormation(army);
    popup.Panel.SetArmy(army);
    const int32_t wx = window->X, wy = window->Y;
    popup.Panel.Layout(wx + 50, wy + 582, 40, -100);
    // The texts cover armies 0 to MapArmyMax. An army beyond them opens with an empty title and
    // description, and ArmyTexts is not read out of range.
    const bool named = army >= 0 && army <= MapArmyMax;
    popup.TitleLabel->SetText(named ? StripTextComment(ArmyTexts[army].Name) : std::u16string());
    popup.TitleLabel->X = wx + window->Width / 2;
    popup.TitleLabel->Y = wy + 6;
    SetDrawScene(window, sceneName);
    if (popup.DescriptionList != nullptr) {
        popup.DescriptionList->X = wx + 50;
        popup.DescriptionList->Y = wy + ArmyDescriptionY;
        popup.DescriptionList->Width = window->Width - 100;
        popup.DescriptionList->SetHeight(ArmyDescriptionHeight);
    }
    FillDescription(popup.DescriptionList, named ? ArmyTexts[army].Description : std::u16string(),
                    ArmyDescriptionCentredIn);
    // There are two outcomes here, unlike for buildings: a relation of 0 is shown as friendly.
    const bool hostile = GetRelation(PlayerArmy, army, false) < 0;
    popup.RelationLabel->SetColor(hostile ? RelationHostileColour : RelationFriendlyColour);
    popup.RelationLabel->SetText(TextOf("Texts", hostile ? "InfoRelationship_Hostile" : "InfoRelationship_Friendly"));
    // Relation and caption copy the title's place, so the title has to be placed before them.
    popup.RelationLabel->X = popup.TitleLabel->X;
    popup.RelationLabel->Y = popup.TitleLabel->Y + 24;
    popup.CaptionLabel->X = popup.TitleLabel->X;
    popup.CaptionLabel->Y = popup.TitleLabel->Y + 320;
    window->PostState(GUI_STATE_OPEN);
    BetaLogWriteWindowEvent(window->Name, GUI_STATE_OPEN);
}

void ArmyInfoScreen_WindowHandler(int32_t state, TGUI_Window* window)
{
    TArmyInfoPopup& popup = ArmyInfoPopup;
    if (!MapPopupActive(state))
        return;
    DrawSpriteAt(popup.TopBackground, window->X, window->Y, -1);
    window->Draw();
    // Drawn in every frame, without the test the building pop-up makes, since the window has its
    // full height here.
    DrawSpriteAt(popup.BottomBackground, window->X, window->Y + BottomHalfY, -1);
    popup.Panel.Draw();
    // Looked up again each frame, so an army that can no longer be found just loses its coat.
    if (const TGameArmy* army = FindArmy(popup.Army))
        DrawCoat(army->Banner, window->X + 220, window->Y + 60);
    FinishPopupFrame(window, popup.PointerHold);
    if (PopupShouldClose(window))
        window->PostState(GUI_STATE_CLOSE);
}
