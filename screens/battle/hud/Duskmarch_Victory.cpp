/*
 * Runs the window shown after a battle, one window for both victory and defeat. Its handler drives
 * it: opening reads the player's army and fills the window for one outcome, the frames draw the
 * army panel with it, and destruction frees what was made here. The trophies sit in a pool of
 * slots that is kept from battle to battle, grows on demand and is placed again after a scroll.
 * The buttons that leave the screen close the battle screens first, then go to the map, a save,
 * the main menu or the program's end.
 */
#include "screens/battle/Duskmarch_BattleWiring.h"
#include "screens/battle/hud/Duskmarch_Victory_Private.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "battle/BattleAftermath.h"
#include "engine/sound/QX9_Sound.h"
#include "model/Support.h"
#include "model/personage/Personage_Rules.h"
#include "model/tables/Global.h"
#include "model/world/World_Access.h"
#include "model/world/World_Tables.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/battle/Duskmarch_Battle_Private.h"
#include "screens/battle/Duskmarch_BattleMenu_Private.h"
#include "screens/battle/hud/Duskmarch_VictoryState.h"
#include "screens/battle/hud/Duskmarch_Victory_Layout.h"
#include "screens/kit/Duskmarch_SharedTables.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_HintTexts.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/kit/Duskmarch_Base_Sound.h"
#include "screens/map/saves/Duskmarch_SavedGames.h"
#include "screens/map/Duskmarch_Map.h"

// Shared by the handlers below. Window is set back to null once the window is destroyed, which is
// why the label lookup and the trophy layout test it before use.
TVictoryState VictoryState;

namespace {

// The title's colour in victory: (alpha, red, green, blue) 255, 50, 153, 39.
constexpr uint32_t VictoryTitleColour = 0xFF329927u;
bool VictoryDefeatMode = false;
// -1 means not loaded: the first captured gold to be shown loads it, and it goes back to -1 when
// the window is created or freed, so that a new window loads its own.
int32_t VictoryGoldSprite = -1;

// An id of 0 or less is silent, and so is a run without a sound device.
void VictorySound(int32_t id)
{
    if (id > 0 && SoundDevice != nullptr)
        Sound_Play(id, true, false);
}

// Null when there is no window, no object of that name, or the object is not a label, so callers
// can treat every label as optional.
TGUI_Label* VictoryLabel(const char* name)
{
    return VictoryState.Window != nullptr ? dynamic_cast<TGUI_Label*>(VictoryState.Window->FindObject(name))
                                           : nullptr;
}

std::u16string VictoryText(const std::string& key)
{
    // Without the interface texts the key itself is shown, widened character by character; that is
    // exact for plain ASCII keys such as "TitleDefeat".
    const TTextSection texts = InterfaceTexts();
    if (!texts)
        return std::u16string(key.begin(), key.end());
    return texts(key);
}

void ShowTrophyHint(TGUI_Object* object)
{
    // The tag carries the trophy's item, written by OpenVictory; a slot not filled yet has 0 and
    // gives no hint.
    if (object == nullptr || object->Tag == 0)
        return;
    ShowItemHintAt(object->Tag, object);
}

// The count labels take the font of the window's "c_CountFont" (a hidden
// caption that only carries the look), else the reward gold's.
void StyleCountLabel(TGUI_Label& label)
{
    const TGUI_Label* style = VictoryLabel("c_CountFont");
    if (style == nullptr)
        style = VictoryLabel("c_RewardGold");
    // With neither label found the font and colour stay as they were; blending and alignment are
    // set in any case.
    if (style != nullptr) {
        label.SetFont(style->Font);
        label.SetColor(style->Color);
    }
    label.SetBlending(2);
    label.Align = 2;
}

// Slot i, made when the battle brings more trophies than there are slots.
TTrophySlot& TrophySlotAt(size_t i)
{
    // Every missing slot up to i is made, so the names follow the index without gaps: with 3
    // slots, asking for 5 makes Trophy_3, Trophy_4 and Trophy_5. Use the returned reference at
    // once, since a later call may grow the list and move its slots.
    while (VictoryState.TrophySlots.size() <= i) {
        TTrophySlot slot;
        // Without a window or renderer the slot is still added, only without objects, so the loop
        // ends; users of a slot therefore test its pointers.
        if (VictoryState.Window != nullptr && MainRender != nullptr) {
            const std::string n = std::to_string(VictoryState.TrophySlots.size());
            slot.Image = new TGUI_Object(MainRender);
            slot.Image->Visible = 0;
            slot.Image->OnEnter = ShowTrophyHint;
            VictoryState.Window->AddObject(slot.Image, "Trophy_" + n, 0);
            slot.Count = new TGUI_Label(MainRender);
            StyleCountLabel(*slot.Count);
            slot.Count->Visible = 0;
            VictoryState.Window->AddObject(slot.Count, "TrophyCount_" + n, 0);
        }
        VictoryState.TrophySlots.push_back(slot);
    }
    return VictoryState.TrophySlots[i];
}

void HideTrophySlots()
{
    // Goes through the whole pool and not just the current trophies, since slots filled by an
    // earlier battle may still be visible.
    for (TTrophySlot& slot : VictoryState.TrophySlots) {
        if (slot.Image != nullptr)
            slot.Image->Visible = 0;
        if (slot.Count != nullptr)
            slot.Count->Visible = 0;
    }
}

int32_t TrophyIconSprite(int32_t item)
{
    // Captured gold is no entry of the item table: it has a picture of its own, loaded once and
    // then reused.
    if (item == CapturedGoldItem) {
        if (VictoryGoldSprite < 0 && MainRender != nullptr)
            VictoryGoldSprite = LoadSprite(WindowsFolder + "Common\\info_gold.DDS", 1);
        return VictoryGoldSprite;
    }
    // The item's Image is an index into the icon sprites, with 0 counted as no picture: for 200
    // sprites, 1 to 199 are accepted. An unknown item or an index outside that gives -1.
    const TItems* entry = FindItem(item);
    if (entry == nullptr || entry->Image < 1 || entry->Image >= static_cast<int32_t>(ItemIconSprites.size()))
        return -1;
    return ItemIconSprites[static_cast<size_t>(entry->Image)];
}

void SetCaption(const char* name, const std::string& key, int32_t width = -1)
{
    TGUI_Label* label = VictoryLabel(name);
    if (label == nullptr)
        return;
    // The limit is set before the text, so the text arrives with its width known; 0 or less keeps
    // the label's present limit.
    if (width > 0)
        label->MaxWidth = width;
    label->SetText(VictoryText(key));
}

void OpenDefeat()
{
    HideTrophySlots();
    VictoryState.Window->SetVariableInt("Defeat.mode", 1, true);
    VictoryState.Window->SetVariableInt("Items.vis", 0, true);
    VictoryState.Window->SetVariableInt("Reward.vis", 0, true);
    // The window learns here whether there is a save to load, looked up anew at each defeat.
    VictoryState.Window->SetVariableInt("LoadGame.vis", FindLatestSave().empty() ? 0 : 1, true);
    VictoryState.ArmyPanel.SetEnabled(false);
    // The title label serves both outcomes, so each opening has to set its colour as well as its
    // text.
    if (TGUI_Label* title = VictoryLabel("c_Title")) {
        if (const TGUI_Label* style = VictoryLabel("c_DefeatTitle"))
            title->SetColor(style->Color);
        title->SetText(VictoryText("TitleDefeat"));
    }
    const struct {
        const char* Caption;
        const char* Button;
        const char* Key;
    } captions[] = {{"c_ResetBattle", "b_ResetBattle", "Defeat_ResetBattle"},
                    {"c_ExitToMenu", "b_ExitToMenu", "Defeat_ExitToMenu"},
                    {"c_LoadBefore", "b_LoadBefore", "Defeat_Load"},
                    {"c_ExitToWin", "b_ExitToWin", "Defeat_Exit"}};
    for (const auto& c : captions) {
        // A caption stays 20 narrower than its button: one 200 wide limits it to 180. Without the
        // button, -1 leaves the limit alone.
        const TGUI_Object* button = VictoryState.Window->FindObject(c.Button);
        SetCaption(c.Caption, c.Key, button != nullptr ? button->Width - 20 : -1);
    }
    // Arranged only after the variables and captions are set, so that the layout follows this
    // outcome and not the last one.
    VictoryState.Window->Arrange();
    PlayRandomMusic(mkDefeat, 0);
}

void OpenVictory()
{
    VictoryState.Window->SetVariableInt("Defeat.mode", 0, true);
    if (TGUI_Label* title = VictoryLabel("c_Title")) {
        title->SetColor(VictoryTitleColour);
        title->SetText(VictoryText("TitleVictory"));
    }
    VictoryState.ArmyPanel.SetArmy(PlayerArmy);
    const int32_t gold = BattleRewards.TrophyGold;
    SetCapturedGoldAmount(gold);
    // Negative gold leaves the label's text untouched; 0 is written as "0".
    if (gold >= 0)
        if (TGUI_Label* label = VictoryLabel("c_RewardGold")) {
            const std::string digits = std::to_string(gold);
            label->SetText(std::u16string(digits.begin(), digits.end()));
        }
    const int32_t count = static_cast<int32_t>(BattleRewards.Trophies.size());
    // The GUI's virtual width counts when it is set, else the screen's own width.
    const int32_t guiWidth = GUIVirtualSize.Width > 0 ? GUIVirtualSize.Width : RenderSettings.ScreenWidth;
    const TRewardArea area = VictoryRewardArea(gold, count, guiWidth);
    VictoryState.Window->SetVariableInt("Reward.vis", area.RewardVisible ? 1 : 0, true);
    VictoryState.Window->SetVariableInt("Items.vis", area.ItemsVisible ? 1 : 0, true);
    if (area.SetListHeight)
        VictoryState.Window->SetVariableInt("s_List.Height", 109, true);
    // A width of 0 or less keeps both the stored width and the window's variable.
    if (area.ListWidth > 0) {
        VictoryState.TrophyListWidth = area.ListWidth;
        VictoryState.Window->SetVariableInt("List.width", VictoryState.TrophyListWidth, true);
    }
    // Army slots count from 1 to 12, so index 0 is not read; a slot without a gain shows nothing.
    for (int32_t slot = 1; slot <= 12; slot++)
        if (BattleRewards.SlotExperience[slot] > 0)
            ShowExperienceGain(VictoryState.ArmyPanel, slot, BattleRewards.SlotExperience[slot]);
    // Must come before the reads of s_Back and s_List further down, which take their places from
    // the arranged window.
    VictoryState.Window->Arrange();
    PlayRandomMusic(mkTriumph, 0);
    // The pool is reused, so the old pictures are hidden before the slots take this battle's
    // items; LayoutTrophies shows the right ones again.
    HideTrophySlots();
    for (size_t i = 0; i < BattleRewards.Trophies.size(); i++) {
        TTrophySlot& slot = TrophySlotAt(i);
        slot.Item = BattleRewards.Trophies[i];
        if (slot.Image != nullptr) {
            slot.Image->Sprite = TrophyIconSprite(slot.Item);
            slot.Image->Width = slot.Image->Height = 0;
            slot.Image->Tag = slot.Item;
        }
    }
    // The panel stands at a fixed offset from the window's back: with s_Back at (100, 50) it goes
    // to (146, 160).
    VictoryState.ArmyPanel.Layout(VictoryState.Window->GetValue("s_Back.X") + 46,
                                   VictoryState.Window->GetValue("s_Back.Y") + 110, 40, 120);
    VictoryState.ArmyPanel.SetEnabled(true);
    // Comes last, because it needs the arranged window and the slots filled above.
    LayoutTrophies();
}

void OnVictoryOpen()
{
    SetCursorKind(TCursorKind::Normal);
    MainHint().Close();
    // A new battle's list starts at its first trophy.
    VictoryState.TrophyScroll = 0;
    const TGameArmy* army = FindArmy(PlayerArmy);
    // Only a found army marked as defeated opens the defeat side; a missing army is treated as a
    // victory.
    VictoryDefeatMode = army != nullptr && army->Defeated != 0;
    if (VictoryDefeatMode)
        OpenDefeat();
    else
        OpenVictory();
}

void DrawVictoryPanel()
{
    VictoryState.ArmyPanel.Draw();
}

} // namespace

void VictoryScreen_Create()
{
    VictoryState.Window = CreateScreenWindow("Victory", VictoryScreen_WindowHandler);
    VictoryGoldSprite = -1;
    const struct {
        const char* Button;
        TGUI_Handler Handler;
    } buttons[] = {{"b_Close", VictoryScreen_Continue},          {"b_LoadBefore", VictoryScreen_LoadBefore},
                   {"b_ExitToWin", VictoryScreen_ExitToWindows}, {"b_ResetBattle", VictoryScreen_ResetBattle},
                   {"b_ExitToMenu", VictoryScreen_ExitToMenu},   {"b_ArrowLeft", VictoryScreen_ScrollLeft},
                   {"b_ArrowRight", VictoryScreen_ScrollRight}};
    // A button the window does not have is skipped, leaving the others wired.
    for (const auto& b : buttons)
        if (TGUI_Object* o = VictoryState.Window->FindObject(b.Button))
            o->OnClick = b.Handler;
    if (const TTextSection texts = InterfaceTexts()) {
        SetWindowLabelText(*VictoryState.Window, "c_Close", texts("Continue"));
        SetWindowLabelText(*VictoryState.Window, "c_Trophies", texts("cTrophies"));
    }
    VictoryState.ArmyPanel.Create(VictoryState.Window, PanelVictory);
    // Clearing drops the pointers without deleting the objects, so an earlier window's slots must
    // have gone through VictoryScreen_Free first.
    VictoryState.TrophySlots.clear();
    // Asking for the last slot makes all those before it too: were TrophySlotsCreated 8, this call
    // for slot 7 would make slots 0 to 7.
    TrophySlotAt(TrophySlotsCreated - 1);
    VictoryState.TrophyScroll = 0;
}

void VictoryScreen_Free()
{
    // The trophies' objects are the screen's own: the window only lists them.
    for (TTrophySlot& slot : VictoryState.TrophySlots)
        for (TGUI_Object* object : {slot.Image, static_cast<TGUI_Object*>(slot.Count)}) {
            if (object == nullptr)
                continue;
            // Taken out of the window before the delete, so that its list keeps no pointer to a
            // freed object.
            if (VictoryState.Window != nullptr)
                VictoryState.Window->RemoveObject(object);
            delete object;
        }
    VictoryState.TrophySlots.clear();
    VictoryState.ArmyPanel.Destroy();
    if (MainRender != nullptr)
        FreeSprite(VictoryGoldSprite);
    VictoryGoldSprite = -1;
}

void VictoryScreen_Open(uint8_t)
{
    // Without the window the player is sent back to the map, so the battle's end does not get
    // stuck here.
    if (VictoryState.Window == nullptr) {
        std::fprintf(stderr, "Victory window: not built; back to the map\n");
        ReturnToMapAfterBattle();
        return;
    }
    // Only a request: the contents are filled when the handler receives GUI_STATE_OPEN.
    RequestScreenOpen(VictoryState.Window, nullptr);
}

void VictoryScreen_WindowHandler(int32_t state, TGUI_Window* window)
{
    switch (state) {
    case GUI_STATE_OPEN:
        OnVictoryOpen();
        break;
    case GUI_STATE_ACTIVE:
        RunScreenActiveFrame(*window, DrawVictoryPanel, nullptr);
        break;
    case GUI_STATE_INACTIVE:
        // An inactive window is still drawn, and the panel after it, so that the army lies over
        // the window's back.
        window->Draw();
        DrawVictoryPanel();
        break;
    case GUI_STATE_CLOSE:
        PlayRandomMusic(mkMap, 0);
        VictorySound(ScreenSounds().WindowMDisappear);
        break;
    case GUI_STATE_DESTROY:
        // Freeing needs the window to remove the trophies from it, so the pointer is cleared only
        // afterwards.
        VictoryScreen_Free();
        VictoryState.Window = nullptr;
        break;
    default:
        break;
    }
}

// Places the trophies for the current scroll position; called at a victory's opening and after
// each scroll that moved the list. It can be repeated freely, as every position is worked out anew
// from the window's values.
void LayoutTrophies()
{
    if (VictoryState.Window == nullptr)
        return;
    const int32_t listX = VictoryState.Window->GetValue("s_List.X");
    const int32_t listY = VictoryState.Window->GetValue("s_List.Y");
    const int32_t listHeight = VictoryState.Window->GetValue("s_List.Height");
    const int32_t gold = BattleRewards.TrophyGold;
    for (size_t i = 0; i < BattleRewards.Trophies.size(); i++) {
        const int32_t item = BattleRewards.Trophies[i];
        // An empty trophy keeps its index, so the ones after it do not move up.
        if (item == 0)
            continue;
        TTrophySlot& slot = TrophySlotAt(i);
        if (slot.Image == nullptr)
            continue;
        const TTrophyPlace place = PlaceTrophy(static_cast<int32_t>(i), VictoryState.TrophyScroll, listX, listY);
        slot.Image->X = place.X;
        slot.Image->Y = place.Y;
        slot.Image->Visible = place.Shown ? 1 : 0;
        // The count is hidden first and comes back only for captured gold, the one trophy that
        // shows an amount.
        slot.Count->Visible = 0;
        if (item == CapturedGoldItem) {
            const std::string digits = std::to_string(gold);
            slot.Count->SetText(std::u16string(digits.begin(), digits.end()));
            // Near the picture's lower part: for a place at (300, 500) and a list 109 high, the
            // amount stands at (348, 579).
            slot.Count->X = place.X + 48;
            slot.Count->Y = place.Y + listHeight - 30;
            slot.Count->Visible = place.Shown ? 1 : 0;
        }
        if (place.Shown) {
            // Picture first, then count, so that the count ends up after its own picture in the
            // window's order.
            VictoryState.Window->MoveObjectLast(slot.Image);
            VictoryState.Window->MoveObjectLast(slot.Count);
        }
    }
    // Slots of an earlier, longer list stay hidden.
    for (size_t i = BattleRewards.Trophies.size(); i < VictoryState.TrophySlots.size(); i++) {
        if (VictoryState.TrophySlots[i].Image != nullptr)
            VictoryState.TrophySlots[i].Image->Visible = 0;
        if (VictoryState.TrophySlots[i].Count != nullptr)
            VictoryState.TrophySlots[i].Count->Visible = 0;
    }
    const std::string key = VictoryOutcomeKey(BattleRewards.Outcome);
    if (TGUI_Label* text = VictoryLabel("c_Text")) {
        // An outcome without a text key hides the line, so that no text of an earlier battle
        // remains.
        if (key.empty()) {
            text->Visible = 0;
        } else {
            text->SetText(VictoryText(key));
            text->Visible = 1;
        }
    }
}

void VictoryScreen_Continue(TGUI_Object*)
{
    // The level-up marks of the player's army are cleared on the way out, over the full slot
    // range, so they do not carry over to the next battle.
    if (TArmyUnits* units = FindArmyUnits(PlayerArmy))
        for (int32_t slot = TArmyUnits::LowIndex; slot <= TArmyUnits::HighIndex; slot++)
            (*units)[slot].LevelUp = 0;
    CloseBattleScreens();
    if (MapWindow() != nullptr)
        RequestScreenOpen(MapWindow(), nullptr);
    else
        std::fprintf(stderr, "Victory window: the map window is not built yet\n");
    // Done whether or not the map window was there to open, so the map does not stay frozen.
    SetMapFrozen(false);
}

void VictoryScreen_LoadBefore(TGUI_Object*)
{
    CloseBattleScreens();
    const std::string save = FindLatestSave();
    // The save is looked up again at the click instead of relying on the check made at opening;
    // with none left, the main menu opens.
    if (save.empty()) {
        std::fprintf(stderr, "Victory window: no save to load\n");
        OpenMainMenu();
        return;
    }
    LoadGame(save);
}

void VictoryScreen_ResetBattle(TGUI_Object*)
{
    CloseBattleScreens();
    OpenMainMenu();
}

void VictoryScreen_ExitToMenu(TGUI_Object*)
{
    CloseBattleScreens();
    OpenMainMenu();
}

void VictoryScreen_ExitToWindows(TGUI_Object*)
{
    CloseBattleScreens();
    // The program ends through the map window, so without one this can only report it and return.
    if (MapWindow() == nullptr) {
        std::fprintf(stderr, "Victory window: no map window to end the program with\n");
        return;
    }
    RequestScreenClose(MapWindow());
    // Destroying the map window, which has no owner, ends the program
    // through the normal shut-down.
    MapWindow()->PostState(GUI_STATE_DESTROY);
}

void VictoryScreen_ScrollLeft(TGUI_Object*)
{
    // The trophies are placed again only when the scroll reports a change.
    if (ScrollTrophiesLeft(VictoryState.TrophyScroll))
        LayoutTrophies();
}

void VictoryScreen_ScrollRight(TGUI_Object*)
{
    // Scrolling right also needs the number of trophies, which sets where the list ends.
    if (ScrollTrophiesRight(VictoryState.TrophyScroll, static_cast<int32_t>(BattleRewards.Trophies.size())))
        LayoutTrophies();
}
