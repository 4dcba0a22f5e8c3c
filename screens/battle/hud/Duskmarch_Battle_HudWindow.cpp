#include "screens/battle/hud/Duskmarch_Battle_HudWindow_Private.h"

#include <algorithm>
#include <cmath>

#include "battle/Battle.h"
#include "engine/files/QX9_System_Ini.h"
#include "model/Support.h"
#include "model/tables/Global.h"
#include "model/tables/Global_Texts.h"
#include "platform/os/OS.h"
#include "platform/window/Window.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Console.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render.h"
#include "render/resources/QX9_Render_Fonts.h"
#include "render/QX9_Render_Scenes.h"
#include "render/QX9_Render_StateKey.h"
#include "render/QX9_Render_Sprites.h"
#include "render/resources/QX9_Render_Textures.h"
#include "scenes/arena/Arena_Scene.h"
#include "scenes/arena/Arena_SceneFile.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/battle/Duskmarch_BattleInputState.h"
#include "screens/battle/Duskmarch_BattleLogState.h"
#include "screens/battle/Duskmarch_BattleMenu_Private.h"
#include "screens/battle/Duskmarch_BattleTurnDriverState.h"
#include "screens/battle/field/Duskmarch_Battle_Field_Private.h"
#include "screens/battle/field/Duskmarch_Battle_FieldHooks_Private.h"
#include "screens/battle/hud/Duskmarch_BattleHudState.h"
#include "screens/battle/hud/Duskmarch_BattleHudWindowState.h"
#include "screens/battle/hud/Duskmarch_Battle_Hud_Private.h"
#include "screens/battle/Duskmarch_Battle_Input_Private.h"
#include "screens/battle/Duskmarch_Battle_Log_Private.h"
#include "screens/battle/Duskmarch_Battle_Turn_Private.h"
#include "screens/kit/Duskmarch_SharedTables.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_HintTexts.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/kit/panels/Duskmarch_InfoWindows.h"
#include "screens/kit/panels/Duskmarch_PersIcon.h"
#include "screens/kit/panels/Duskmarch_PersPanels.h"

TBattleHudWindowState BattleHudWindowState;

size_t BattleLogWritten()
{
    return BattleHudWindowState.Log.Written;
}

namespace {

// The pressed look of an action slot: its pictures at half their brightness.
constexpr uint32_t SlotPressedTint = 0x808080u;

struct THudSprites {
    int32_t PanelFrame[3] = {-1, -1, -1}; // by side
    int32_t NumberFrame = -1;
    int32_t EmptyPanel = -1;
    int32_t LineGreen = -1, LineGray = -1, LineRed = -1;
    int32_t BarFull = -1, BarRed = -1, BarGray = -1, ManaFull = -1;
    // The slot's normal look, and its pressed look (the chosen slot): the
    // same pictures under the pressed tint.
    int32_t SlotBack = -1, SlotBackPressed = -1;
    int32_t SlotIcons[6] = {-1, -1, -1, -1, -1, -1}; // by slot kind
    int32_t SlotIconsPressed[6] = {-1, -1, -1, -1, -1, -1};
};

struct THudPanelView {
    int32_t Portrait = -1;
    int32_t Numbers[2] = {-1, -1};
    int32_t Printed[2] = {-2, -2};
    int32_t Side = 0, Slot = 0;
};

struct THudState {
    TGUI_GraphicWindow* Window = nullptr;
    TGUI_Button* Round[3] = {};
    TGUI_Button* Slots[ActionSlotCount] = {};
    uint8_t SlotKind[ActionSlotCount] = {};
    int32_t SlotValue[ActionSlotCount] = {};
    TGUI_Object* Catcher = nullptr;
    THudSprites Sprites;
    THudPanelView Panels[3];
    TPersIcon Tiles[3][16];
    bool TileMade[3][16] = {};
    TCameraDrag Drag;
};
THudState Hud;

// The action bar's row starts right of panel 1's number plates, which
// stand where the row's first slots would.
int32_t ActionSlotX(int32_t i)
{
    return 100 + 133 + 76 * i;
}

int32_t GuiWidth()
{
    return GUIVirtualSize.Width > 0 ? GUIVirtualSize.Width : 1280;
}

int32_t GuiHeight()
{
    return GUIVirtualSize.Height > 0 ? GUIVirtualSize.Height : 1024;
}

int32_t HudFont()
{
    const int32_t font = PartyFont(20);
    return font >= 0 ? font : HintFont;
}

int32_t HudSprite(const std::string& file)
{
    return MainRender != nullptr ? LoadSprite(file, 0) : -1;
}

// A slot's picture in its pressed look: a copy of its own under the
// pressed tint.
int32_t PressedSlotSprite(const std::string& file)
{
    const int32_t sprite = HudSprite(file);
    if (T3D_Sprite* tinted = MainRender != nullptr ? MainRender->Sprite_Get(sprite) : nullptr)
        tinted->SetColor(SlotPressedTint, -1);
    return sprite;
}

std::u16string HudHint(const std::string& key)
{
    if (TextsIni == nullptr)
        return std::u16string(key.begin(), key.end());
    return GetLocalizedText(*TextsIni, "Hints", key);
}

std::u16string HudText(const std::string& key)
{
    if (TextsIni == nullptr)
        return std::u16string(key.begin(), key.end());
    return GetLocalizedText(*TextsIni, "Texts", key);
}

} // namespace

std::string LogHint(const std::string& key)
{
    return WideToGameAnsi(HudHint(key));
}

// The name the player knows the personage by: the hero's own name, as the
// camp shows it, never its kind's.
std::string LogPersonageName(int32_t side, int32_t slot)
{
    if (!CurrentBattle || side < 1 || side > 2 || slot < 1 || slot > 15)
        return std::string();
    return WideToGameAnsi(PersonageDisplayName(CurrentBattle->Personage(side, slot)));
}

std::string LogBonusName(int32_t bonus)
{
    if (bonus < 0 || bonus > 255)
        return std::string();
    TBonusTTX entry;
    GetBonusTTX(static_cast<uint8_t>(bonus), entry);
    return WideToGameAnsi(entry.Name);
}

std::string LogWeaponName(int32_t side, int32_t slot)
{
    if (!CurrentBattle || side < 1 || side > 2 || slot < 1 || slot > 15)
        return std::string();
    return LogBonusName(CurrentBattle->WeaponBonus(side, slot));
}

std::string LogSpellName(int32_t spell)
{
    if (spell < 1 || spell > SpellMax)
        return std::string();
    return WideToGameAnsi(SpellTable[spell].Name);
}

namespace {

// The round buttons.
void RoundEnter(TGUI_Object* object)
{
    static const char* const keys[3] = {"Battle_AutoBattle", "Battle_FastBattle", "Battle_Menu"};
    if (object->Tag >= 0 && object->Tag < 3)
        ShowHintTextAt(HudHint(keys[object->Tag]), object);
}

void FastBattleClick(TGUI_Object*)
{
    RequestFastBattle(true);
}

void MenuClick(TGUI_Object*)
{
    BattleMenuScreen_Open();
}

// The action slots.
void SlotClick(TGUI_Object* object)
{
    SelectActionSlot(object->Tag);
}

void SlotEnter(TGUI_Object* object)
{
    ShowActionSlotHint(object->Tag, object);
}

// The mouse catcher over the field.
void CatcherDown(TGUI_Object*)
{
    ResolvePick(GUI_Input.VirtualX, GUI_Input.VirtualY);
    GiveOrder();
}

void CatcherRightDown(TGUI_Object*)
{
    // Any personage under the cursor opens its info, also one the acting
    // personage cannot reach or act on.
    int32_t side = 0, slot = 0;
    if (BattleTurnDriverState.Turn.State == TBattleTurnState::AwaitOrder &&
        PersonageUnderCursor(GUI_Input.VirtualX, GUI_Input.VirtualY, side, slot)) {
        // The pop-up draws into the battle's own scene and renders it: the
        // arena stays under the pop-up (a scene of its own shows only the
        // pop-up, on black).
        const T3D_Scene* scene =
            MainRender != nullptr && Hud.Window != nullptr ? MainRender->Scene_Get(Hud.Window->DrawScene) : nullptr;
        PersonageInfoScreen_Open(PersonageInfoPopup, scene != nullptr ? scene->Name : "2D", GUI_Input.VirtualX,
                                 GUI_Input.VirtualY, CurrentBattle->Personage(side, slot));
        return;
    }
    Hud.Drag.Begin(GUI_Input.VirtualX, GUI_Input.VirtualY, SceneInfo.Angle_X, SceneInfo.Angle_Y);
}

void CatcherOverPressed(TGUI_Object*)
{
    if (Hud.Drag.Move(GUI_Input.VirtualX, GUI_Input.VirtualY, SceneInfo.Angle_X, SceneInfo.Angle_Y) &&
        ArenaScene() != nullptr)
        UpdateArenaCamera(true, false);
}

void CatcherRightUp(TGUI_Object*)
{
    Hud.Drag.End();
}

} // namespace

// The pick values under the cursor: the tile of each picking target around
// it is drawn when it does not hold the picture of the scene as it is (the
// last frame's), and the one texel read is copied.
bool ReadArenaPicks(int32_t, int32_t, uint32_t& index, uint32_t& direct)
{
    T3D_Scene* scene = ArenaScene();
    if (MainRender == nullptr || scene == nullptr || ArenaTargets.PickIndexReadBack < 0 ||
        ArenaTargets.PickDirectReadBack < 0)
        return false;
    const int32_t s = RenderSettings.PickingSize;
    const int32_t w = std::max(1, RenderSettings.ScreenWidth), h = std::max(1, RenderSettings.ScreenHeight);
    const int32_t x = GUI_Input.ClientX * s / w, y = GUI_Input.ClientY * s / h;
    if (x < 0 || x >= s || y < 0 || y >= s)
        return false;
    const struct {
        const char* Pass;
        int32_t Target, ReadBack;
        uint32_t& Value;
    } reads[] = {{"CP_INDEX", ArenaTargets.PickIndex, ArenaTargets.PickIndexReadBack, index},
                 {"CP_DIRECT", ArenaTargets.PickDirect, ArenaTargets.PickDirectReadBack, direct}};
    for (const auto& read : reads) {
        scene->DrawForRead(read.Pass, x, y);
        MainRender->Texture_CopyRenderTargetOnRead(read.Target, read.ReadBack);
        uint16_t value = 0;
        MainRender->Texture_ReadPixel(read.ReadBack, x, y, &value);
        read.Value = value;
        if (PickingCheckOn()) {
            scene->DrawForRead(read.Pass, x, y, true);
            CheckPickingRead(*MainRender, TPickingCheckPlace::Battle, read.Pass, read.Target, x, y, &value);
        }
    }
    return true;
}

namespace {

// Picking is on in the player's turn while the camera is not dragged: the
// two picking passes may be drawn where the cursor reads them.
void UpdateArenaPicking()
{
    T3D_Scene* scene = ArenaScene();
    if (scene == nullptr)
        return;
    const bool picking = BattleTurnDriverState.Turn.State == TBattleTurnState::AwaitOrder && !Hud.Drag.Dragging;
    scene->EnablePass("CP_INDEX", picking ? 1 : 0);
    scene->EnablePass("CP_DIRECT", picking ? 1 : 0);
}

void CatcherOver(TGUI_Object*)
{
    ResolvePick(GUI_Input.VirtualX, GUI_Input.VirtualY);
    ShowCursorTarget();
    BattleInputHooks.CursorShown(true);
}

// The cursor went from the field onto a control: no target under it, so
// the highlight, the arrow and the forecast go with it.
void CatcherLeave(TGUI_Object*)
{
    ForgetCursorTarget();
    ShowCursorTarget();
    BattleInputHooks.CursorShown(false);
}

void LogToggleClick(TGUI_Object*)
{
    ToggleBattleLog();
}

// An action slot's button. The chosen slot is held to show its pressed
// look, and a held button takes no entry of the pointer; the slot's hint
// still comes on entry, or the spell chosen when the turn began (a caster's
// only spell always is) would never tell what it does.
class TActionSlotButton : public TGUI_Button {
public:
    using TGUI_Button::TGUI_Button;
    void MouseEnter() override
    {
        TGUI_Button::MouseEnter();
        if (Held != 0 && Visible != 0)
            OnEnter(this);
    }
};

TGUI_Button* MakeButton(TGUI_GraphicWindow& window, const std::string& name, int32_t normal, int32_t pressed,
                        int32_t hover, int32_t x, int32_t y, int32_t w, int32_t h, int32_t tag, bool slot = false)
{
    auto* b = slot ? new TActionSlotButton(MainRender) : new TGUI_Button(MainRender);
    b->Normal = normal;
    b->Pressed = pressed;
    b->Hover = hover;
    b->Disabled = normal;
    b->Current = normal;
    b->X = x;
    b->Y = y;
    b->Width = w;
    b->Height = h;
    b->Tag = tag;
    window.AddObject(b, name, 0);
    return b;
}

TGUI_Object* MakeImage(TGUI_GraphicWindow& window, const std::string& name, const std::string& file, int32_t x,
                       int32_t w, int32_t h)
{
    auto* o = new TGUI_Object(MainRender);
    o->Sprite = HudSprite(InterfaceFolder + file);
    if (MainRender != nullptr && o->Sprite >= 0)
        if (T3D_Sprite* s = MainRender->Sprite_Get(o->Sprite))
            s->SetSize(-1, static_cast<float>(w), static_cast<float>(h));
    o->X = x;
    o->Width = w;
    o->Height = h;
    o->Enabled = 0;
    window.AddObject(o, name, 0);
    return o;
}

void PlaceBattleLog()
{
    const bool open = BattleHudWindowState.Log.Toggle != nullptr && BattleHudWindowState.Log.Toggle->Checked != 0;
    BattleHudWindowState.LogTop = BattleLogTopFor(open, GuiHeight());
    if (BattleHudWindowState.Log.TopScroll != nullptr)
        BattleHudWindowState.Log.TopScroll->Y = BattleHudWindowState.LogTop;
    if (BattleHudWindowState.Log.Title != nullptr)
        BattleHudWindowState.Log.Title->Y = BattleHudWindowState.LogTop + 5;
    if (BattleHudWindowState.Log.Toggle != nullptr)
        BattleHudWindowState.Log.Toggle->Y = BattleHudWindowState.LogTop + 5;
    if (BattleHudWindowState.Log.Paper != nullptr) {
        BattleHudWindowState.Log.Paper->Y = BattleHudWindowState.LogTop + 20;
        BattleHudWindowState.Log.Paper->Visible = open ? 1 : 0;
    }
    if (BattleHudWindowState.Log.BottomScroll != nullptr) {
        BattleHudWindowState.Log.BottomScroll->Y = BattleHudWindowState.LogTop + 265;
        BattleHudWindowState.Log.BottomScroll->Visible = open ? 1 : 0;
    }
    if (BattleHudWindowState.Log.Console != nullptr && BattleHudWindowState.Log.Paper != nullptr) {
        // The lines fill the paper the rolls leave bare, whole lines only,
        // the newest on the bottom: the title and the upper roll take the
        // paper's top down to LogTextTop, the lower roll's shade starts
        // LogTextBottom below the log's top.
        constexpr int32_t LogTextTop = 42, LogTextBottom = 272;
        const int32_t pitch = std::max(BattleHudWindowState.Log.Console->LineHeight, 1);
        BattleHudWindowState.Log.Console->X = BattleHudWindowState.Log.Paper->X + 13;
        BattleHudWindowState.Log.Console->Height = (LogTextBottom - LogTextTop) / pitch * pitch;
        BattleHudWindowState.Log.Console->Y =
            BattleHudWindowState.LogTop + LogTextBottom - BattleHudWindowState.Log.Console->Height;
    }
}

// The width of a log text in the log's font, as its console prints it.
int32_t LogTextWidth(const std::string& text)
{
    const T3D_Font* font = MainRender != nullptr && BattleHudWindowState.Log.Console != nullptr
                               ? MainRender->Font_Get(BattleHudWindowState.Log.Console->RegularFont)
                               : nullptr;
    int32_t width = 0, height = 0;
    if (font != nullptr)
        font->MeasureText(OS_AnsiToWide(text), width, height, -1000, true);
    return width;
}

// The log's lines, drawn by the window right after the paper they lie on:
// the HUD's own sprites go into the scene before the window's objects, and
// the paper would cover them.
class TBattleLogText : public TGUI_Object {
public:
    using TGUI_Object::TGUI_Object;
    void Draw(int32_t) override { DrawBattleLog(); }
};

// The log's pieces keep their places relative to its bottom scroll, the
// leftmost, which stands at BattleLogLeft.
int32_t LogX(int32_t x)
{
    return x - 105 + BattleLogLeft;
}

void CreateBattleLog(TGUI_GraphicWindow& window)
{
    BattleHudWindowState.Log.TopScroll =
        MakeImage(window, "log_scroll_up", "Windows\\Common\\scroll_quest_up", LogX(110), 482, 53);
    BattleHudWindowState.Log.Paper =
        MakeImage(window, "log_paper", "Windows\\Journal\\quest_texture_paper512", LogX(116), 470, 280);
    auto* text = new TBattleLogText(MainRender);
    text->Enabled = 0;
    window.AddObject(text, "log_text", 0);
    BattleHudWindowState.Log.Text = text;
    BattleHudWindowState.Log.BottomScroll =
        MakeImage(window, "log_scroll_down", "Windows\\Common\\scroll_quest_dawn", LogX(105), 492, 64);
    auto* title = new TGUI_Label(MainRender);
    title->X = LogX(351); // a centred label stands on its middle
    title->Width = 482;
    title->Height = 24;
    title->Align = 2;
    title->SetFont(HudFont());
    title->SetBlending(2);
    title->SetColor(0xFF000000u);
    title->SetText(HudText("BattleLogTitle"));
    title->Enabled = 0;
    window.AddObject(title, "log_title", 0);
    BattleHudWindowState.Log.Title = title;
    auto* toggle = new TGUI_CheckBox(MainRender);
    const std::string journal = InterfaceFolder + "Windows\\Journal\\";
    toggle->Unchecked = HudSprite(journal + "button_turn_off");
    toggle->UncheckedPressed = HudSprite(journal + "button_turn_off_click");
    toggle->CheckedNormal = HudSprite(journal + "button_turn_on");
    toggle->CheckedPressed = HudSprite(journal + "button_turn_on_click");
    toggle->X = LogX(552);
    toggle->Width = 32;
    toggle->Height = 32;
    toggle->OnClick = LogToggleClick;
    window.AddObject(toggle, "log_toggle", 0);
    BattleHudWindowState.Log.Toggle = toggle;
    delete BattleHudWindowState.Log.Console;
    BattleHudWindowState.Log.Console = new TGUI_ConsoleHelper(MainRender, HudFont(), HudFont());
    // Within the paper: a margin of 13 on either side; its height is the
    // placing's.
    BattleHudWindowState.Log.Console->Width = 470 - 2 * 13;
    PlaceBattleLog();
}

void DrawPanel(int32_t panel)
{
    const TPersonagePanel& pp = BattleHudState.PersonagePanels[panel];
    const int32_t h = GuiHeight();
    // Panel 2 is panel 1 mirrored: its health line above the portrait.
    const int32_t portraitY = panel == 1 ? 6 : h - 120 - 6;
    const int32_t lineY = panel == 1 ? portraitY + 124 : portraitY - 16;
    static_assert(LowerPanelTop == 120 + 6 + 16, "the queue stops above panel 2's health line");
    if (!pp.Shows || !CurrentBattle) {
        DrawSpriteAt(Hud.Sprites.EmptyPanel, 0, portraitY - 6, 255);
        return;
    }
    THudPanelView& view = Hud.Panels[panel];
    const TPersonage& p = CurrentBattle->Personage(pp.Side, pp.Slot);
    if (view.Side != pp.Side || view.Slot != pp.Slot) {
        view.Side = pp.Side;
        view.Slot = pp.Slot;
        if (MainRender != nullptr && view.Portrait >= 0) {
            T3D_Sprite* portrait = MainRender->Sprite_Get(view.Portrait);
            const int32_t type = p.UnitType;
            if (portrait != nullptr && type != 0 && type >= -UnitTypeMax && type <= UnitTypeMax &&
                UnitTypes[type].Icons[2] > 0)
                if (const T3D_Sprite* source = MainRender->Sprite_Get(UnitTypes[type].Icons[2]))
                    portrait->SetTexture(source->Texture, 0);
            if (portrait != nullptr)
                portrait->SetSize(-1, 138, 120);
        }
    }
    DrawSpriteAt(view.Portrait, 6, portraitY, 255);
    DrawSpriteAt(Hud.Sprites.PanelFrame[pp.Side], 0, portraitY - 6, 255);
    const int32_t values[2] = {pp.Hits, pp.Second};
    const int32_t numberY[2] = {panel == 1 ? 38 : h - 94, panel == 1 ? 98 : h - 34};
    for (int i = 0; i < 2; ++i) {
        if (values[i] < 0)
            continue;
        if (view.Printed[i] != values[i]) {
            SetStackCountLabel(HudFont(), values[i], 0, view.Numbers[i], 60);
            view.Printed[i] = values[i];
        }
        DrawSpriteAt(Hud.Sprites.NumberFrame, PanelNumberFrameX, numberY[i] - 8, 255);
        DrawSpriteAt(view.Numbers[i], PanelNumberFrameX + 5, numberY[i], 255);
    }
    DrawPersonageBars(3, &p, Hud.Sprites.LineGreen, Hud.Sprites.LineGray, Hud.Sprites.LineRed, 6, lineY, 255, -1, -1);
}

void SyncSlotButtons()
{
    for (int32_t i = 0; i < ActionSlotCount; ++i) {
        TGUI_Button* b = Hud.Slots[i];
        if (b == nullptr)
            continue;
        const TActionSlot& s = BattleHudState.ActionSlots[static_cast<size_t>(i)];
        b->Visible = s.Kind != SlotEmpty ? 1 : 0;
        b->Enabled = s.Kind != SlotEmpty && s.Enabled ? 1 : 0;
        if (i == BattleHudState.SelectedActionSlot)
            b->SetHeld();
        else
            b->ClearHeld();
    }
}

void DrawQueue()
{
    AnimateInitiativeQueue();
    const int32_t h = GuiHeight();
    for (const TQueuePlace& e : BattleHudState.InitiativeQueue) {
        if (!e.Visible || e.Side < 1 || e.Side > 2 || e.Slot < 1 || e.Slot > 15 || !CurrentBattle)
            continue;
        TPersIcon& tile = Hud.Tiles[e.Side][e.Slot];
        if (!Hud.TileMade[e.Side][e.Slot]) {
            tile.Create(Hud.Window, IconBattleTile, "queue_tile");
            tile.SetPersonage(&CurrentBattle->Personage(e.Side, e.Slot), e.Side, e.Slot, 0, 0);
            if (tile.GuiObject != nullptr) {
                tile.GuiObject->Tag = e.Side * 32 + e.Slot;
                tile.GuiObject->Enabled = 1;
                tile.GuiObject->Visible = 1;
                tile.GuiObject->OnEnter = [](TGUI_Object* o) { SetHighlightedPersonage(o->Tag / 32, o->Tag % 32); };
            }
            Hud.TileMade[e.Side][e.Slot] = true;
            // The field's catcher stays behind everything that takes the mouse.
            if (Hud.Catcher != nullptr)
                Hud.Window->MoveObjectLast(Hud.Catcher);
        }
        tile.Flags = BattleHudState.QueueTileFlags[e.Side][e.Slot];
        tile.SetPosition(e.X, e.Y);
        const bool shown = QueueTileShown(e.Y, h);
        if (tile.GuiObject != nullptr)
            tile.GuiObject->Enabled = shown ? 1 : 0;
        if (shown)
            tile.Draw(0, 0);
    }
}

} // namespace

void PersonageHeadPoint(const TPersonage& p, int32_t sizePercent, float point[3])
{
    float h = p.Mounted != 0 ? 2.7f : 1.8f;
    if (sizePercent > 0 && sizePercent != 100)
        h = h * static_cast<float>(sizePercent) / 100.0f;
    point[0] = p.GetShownPosition(0) - 1.0f;
    point[1] = p.GetShownPosition(1) + h + 0.2f;
    point[2] = p.GetShownPosition(2);
}

void DrawPersonageBarsAt(int32_t side, int32_t slot)
{
    if (!CurrentBattle)
        return;
    const TPersonage& p = CurrentBattle->Personage(side, slot);
    if (p.Hits <= 0)
        return;
    float point[3];
    PersonageHeadPoint(p, 100, point);
    float sx = 0, sy = 0, depth = 0;
    if (!ProjectFieldPoint(point, sx, sy, depth) || !(depth > 0 && depth < 1))
        return;
    const int32_t x = static_cast<int32_t>(std::lround(GuiWidth() * sx)) - 32;
    const int32_t y = static_cast<int32_t>(std::lround(GuiHeight() * sy - 4));
    DrawPersonageBars(3, &p, Hud.Sprites.BarFull, Hud.Sprites.BarGray, Hud.Sprites.BarRed, x, y, 200,
                      Hud.Sprites.ManaFull, Hud.Sprites.BarGray);
}

void ToggleBattleLog()
{
    PlaceBattleLog();
}

void DrawBattleLog()
{
    if (BattleHudWindowState.Log.Console == nullptr)
        return;
    // A line wider than the paper goes on over the next lines.
    for (; BattleHudWindowState.Log.Written < BattleLogState.Lines.size(); ++BattleHudWindowState.Log.Written)
        for (const TLogLine& line : WrapBattleLogLine(BattleLogState.Lines[BattleHudWindowState.Log.Written],
                                                      BattleHudWindowState.Log.Console->Width, LogTextWidth)) {
            for (const TLogSegment& segment : line)
                BattleHudWindowState.Log.Console->Write(segment.Text, 0, segment.Colour);
            BattleHudWindowState.Log.Console->NewLine();
        }
    if (BattleHudWindowState.Log.Paper != nullptr && BattleHudWindowState.Log.Paper->Visible != 0 &&
        Hud.Window != nullptr)
        BattleHudWindowState.Log.Console->Draw(Hud.Window->DrawScene);
}

void DrawBattleHud()
{
    if (Hud.Window == nullptr)
        return;
    DrawQueue();
    DrawPanel(1);
    DrawPanel(2);
    SyncSlotButtons();
    for (int32_t i = 0; i < ActionSlotCount; ++i) {
        const TActionSlot& slot = BattleHudState.ActionSlots[static_cast<size_t>(i)];
        if (slot.Kind == SlotEmpty || slot.Kind > SlotRetreat)
            continue;
        // The chosen slot shows its pressed look, a disabled one its icon
        // dimmed.
        const bool pressed = slot.Enabled && i == BattleHudState.SelectedActionSlot;
        DrawSpriteAt(pressed ? Hud.Sprites.SlotBackPressed : Hud.Sprites.SlotBack, ActionSlotX(i), 0, 255);
        const int32_t alpha = !slot.Enabled ? 90 : pressed ? 255 : 210;
        DrawSpriteAt(pressed ? Hud.Sprites.SlotIconsPressed[slot.Kind] : Hud.Sprites.SlotIcons[slot.Kind],
                     ActionSlotX(i) + 5, 5, alpha);
    }
    if (CurrentBattle)
        for (int32_t s = 1; s <= 2; ++s)
            for (int32_t n = 1; n <= std::min<int32_t>(CurrentBattle->Sides[s].PersonageCount, 15); ++n)
                DrawPersonageBarsAt(s, n);
}

void LoadBattleTileSprites()
{
    if (MainRender == nullptr)
        return;
    SetBattleTileSprite(BattleTileSideFirst, HudSprite(WindowsFolder + "Siege\\slot_army_assault_01"));
    SetBattleTileSprite(BattleTileSideSecond, HudSprite(WindowsFolder + "Siege\\slot_army_assault_02"));
    SetBattleTileSprite(BattleTileHighlightA, HudSprite(WindowsFolder + "Battle\\slot_army_ini_selection"));
    SetBattleTileSprite(BattleTileHighlightB, HudSprite(WindowsFolder + "Battle\\slot_army_ini_selection"));
    // The two highlights are tinted copies: friends green, enemies red.
    if (T3D_Sprite* a = MainRender->Sprite_Get(BattleTileSprite(BattleTileHighlightA)))
        a->SetColor(0xFF60E060u, -1);
    if (T3D_Sprite* b = MainRender->Sprite_Get(BattleTileSprite(BattleTileHighlightB)))
        b->SetColor(0xFFE06050u, -1);
}

void CreateBattleHud(TGUI_GraphicWindow& window)
{
    Hud.Window = &window;
    const std::string battle = WindowsFolder + "Battle\\";
    THudSprites& s = Hud.Sprites;
    s.PanelFrame[1] = HudSprite(battle + "panel_frame_01");
    s.PanelFrame[2] = HudSprite(battle + "panel_frame_02");
    s.NumberFrame = HudSprite(battle + "panel_number_frame");
    s.EmptyPanel = HudSprite(battle + "panel_empty");
    s.LineGreen = HudSprite(battle + "HealthLine_Big_Green");
    s.LineGray = HudSprite(battle + "HealthLine_Big_Gray");
    s.LineRed = HudSprite(battle + "HealthLine_Big_Red");
    s.BarFull = HudSprite(InterfaceFolder + "Battle\\HealthBar2");
    s.BarRed = HudSprite(InterfaceFolder + "Battle\\HealthBar2_Red");
    s.BarGray = HudSprite(InterfaceFolder + "Battle\\HealthBar2_Gray");
    s.ManaFull = HudSprite(InterfaceFolder + "Battle\\ManaBar_Blue");
    s.SlotBack = HudSprite(battle + "slot_action");
    s.SlotBackPressed = PressedSlotSprite(battle + "slot_action");
    static const char* const icons[6] = {"", "slot_spell", "slot_potion", "slot_ability", "slot_wait", "slot_retreat"};
    for (int k = 1; k < 6; ++k) {
        s.SlotIcons[k] = HudSprite(battle + icons[k]);
        s.SlotIconsPressed[k] = PressedSlotSprite(battle + icons[k]);
    }
    // The number sprites are made on first print, by this HUD's renderer.
    // The portraits name their own blending: a sprite takes the states the
    // one drawn before it left for every field it does not set, and the
    // queue's tiles under panel 1 end with an additive highlight, which
    // showed the tile through the portrait.
    for (int panel = 1; panel <= 2; ++panel) {
        Hud.Panels[panel] = THudPanelView{MainRender != nullptr ? NewInterfaceSprite() : -1};
        if (T3D_Sprite* portrait = MainRender != nullptr ? MainRender->Sprite_Get(Hud.Panels[panel].Portrait) : nullptr)
            portrait->SetRenderState(RSK_FILTER(0), 2); // scaled down from the portrait's picture
    }
    LoadBattleTileSprites();

    const int32_t w = GuiWidth(), h = GuiHeight();
    static const TGUI_Handler clicks[3] = {GUI_EmptyHandler, FastBattleClick, MenuClick};
    for (int i = 0; i < 3; ++i) {
        const std::string base = battle + "button_battle_0" + std::to_string(i + 1);
        // The 100-pixel pictures centred on a 70-pixel hit area.
        const int32_t looks[3] = {HudSprite(base + "_inactive"), HudSprite(base + "_click"),
                                  HudSprite(base + "_active")};
        for (const int32_t look : looks)
            if (T3D_Sprite* sprite = MainRender != nullptr && look >= 0 ? MainRender->Sprite_Get(look) : nullptr)
                sprite->SetPosition(-15, -15);
        TGUI_Button* b = MakeButton(window, "battle_button_" + std::to_string(i + 1), looks[0], looks[1], looks[2],
                                    w - 260 + 90 * i - 35, h - 80 - 35, 70, 70, i);
        b->OnClick = clicks[i];
        b->OnEnter = RoundEnter;
        Hud.Round[i] = b;
    }
    for (int32_t i = 0; i < ActionSlotCount; ++i) {
        TGUI_Button* b =
            MakeButton(window, "action_slot_" + std::to_string(i), -1, -1, -1, ActionSlotX(i), 0, 76, 76, i, true);
        b->OnClick = SlotClick;
        b->OnEnter = SlotEnter;
        b->Visible = 0;
        Hud.Slots[i] = b;
    }
    CreateBattleLog(window);

    auto* catcher = new TGUI_Object(MainRender);
    catcher->X = 0;
    catcher->Y = 0;
    catcher->Width = w;
    catcher->Height = h;
    BattleInputState.ForecastHintOwner = catcher;
    catcher->OnMouseDown = CatcherDown;
    catcher->OnRightDown = CatcherRightDown;
    catcher->OnOverPressed = CatcherOverPressed;
    catcher->OnRightUp = CatcherRightUp;
    catcher->OnOver = CatcherOver;
    catcher->OnLeave = CatcherLeave;
    window.AddObject(catcher, "mouse_catcher", 0);
    Hud.Catcher = catcher;
}

void FreeBattleHudTiles()
{
    for (int s = 1; s <= 2; ++s)
        for (int n = 1; n <= 15; ++n)
            if (Hud.TileMade[s][n]) {
                Hud.Tiles[s][n].Destroy();
                Hud.TileMade[s][n] = false;
            }
}

void OpenBattleHud()
{
    ResetBattleHud();
    BattleLogState.Lines.clear();
    BattleLogState.Entries.Clear();
    if (BattleHudWindowState.Log.Console != nullptr)
        BattleHudWindowState.Log.Console->Clear();
    BattleHudWindowState.Log.Written = 0;
    FreeBattleHudTiles();
    for (THudPanelView& view : Hud.Panels)
        view.Side = view.Slot = 0, view.Printed[0] = view.Printed[1] = -2;
    if (Hud.Window != nullptr && Hud.Catcher != nullptr)
        Hud.Window->MoveObjectLast(Hud.Catcher);
    RefreshInitiativeQueue();
}

void BattleHudFrame()
{
    // F1, F3, F7 and Esc are the battle window's (it leaves them to the
    // console while that is open).
    if (BattleTurnDriverState.Turn.State != TBattleTurnState::AwaitOrder)
        ForgetCursorTarget();
    UpdateArenaPicking();
    // The log's due entries (freed when written, so a second flush of the
    // frame writes nothing).
    FlushBattleLog(GameTimeSource != nullptr ? GameTimeSource(false) : 0);
    DrawBattleHud();
}
