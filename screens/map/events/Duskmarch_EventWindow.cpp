#include "screens/map/events/Duskmarch_EventWindow.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/sound/QX9_Sound.h"
#include "engine/QX9_System.h"
#include "model/Support.h"
#include "model/save/SavedGame.h"
#include "model/tables/Global.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "render/QX9_Particles.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Scenes.h"
#include "render/QX9_Render_Sprites.h"
#include "render/resources/QX9_Render_Textures.h"
#include "scenes/arena/Arena_Scene.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/kit/Duskmarch_SharedTables.h"
#include "engine/files/QX9_System_Ini.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Sound.h"
#include "screens/map/events/Duskmarch_Event.h"
#include "screens/map/events/Duskmarch_EventText_Private.h"
#include "screens/map/Duskmarch_MapScript.h"
#include "screens/map/events/Duskmarch_EventState.h"


namespace {

// Ink on the parchment plate, where the description gives no colour.
constexpr uint32_t EventTextColour = 0xFF2E2014;
constexpr uint32_t EventSpeakerColour = 0xFF6E2A12;
constexpr uint32_t EventEmphasisColour = 0xFF7A1C1C;
// The story pictures are painted for this width; their effects scale with it.
constexpr float EventPictureWidth = 1280.0f;
// A picture's effect starts this long before the page shows.
constexpr int32_t EventEffectLead = 3000;
constexpr int32_t EventTextLines = 100;
constexpr int32_t EventChoiceLines = 20;
// The results panel's group captions stand this far inside its dark area
// (the window file places them by the same margin).
constexpr int32_t ResultsCaptionMargin = 12;

struct TEventWindowParts {
    TGUI_StringList* Text = nullptr;
    TGUI_StringList* Choices = nullptr;
    TGUI_Label* ChoiceLabel = nullptr;
    TGUI_Object* Close = nullptr;
    TGUI_Object* Yes = nullptr;
    TGUI_Object* No = nullptr;
    int32_t SpeakerFont = -1;
    int32_t TextFont = -1;
    int32_t EmphasisFont = -1;
    uint32_t TextColour = EventTextColour;
    uint32_t SpeakerColour = EventSpeakerColour;
    uint32_t EmphasisColour = EventEmphasisColour;
    int32_t FirstChoiceId = 0;
    int32_t ImageSprite = -1;    // "s_Image"
    int32_t ImageTexture = -1;   // the page's picture
    TParticleEffect ImageEffect; // the picture's own effect, when it has one
    std::u16string LoadedImage;  // the picture in ImageTexture
    int32_t GoldSprite = -1;
    int32_t ItemSprite = -1; // the cell of an item or personage entry
    int32_t UnitSprite = -1;
    TGUI_Label* Amount = nullptr;
    TGUI_Label* AmountShadow = nullptr;
    TGUI_Label* Counts[2][ResultLabelCount] = {};
    TGUI_Label* CountShadows[2][ResultLabelCount] = {};
    TScreenHotkeys Keys;
    std::vector<TGUI_Object*> Own; // the lists and labels made here
};
TEventWindowParts EventParts;

std::string EventNarrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += static_cast<char>(c < 0x80 ? c : '_');
    return out;
}

TGUI_Label* CaptionOf(const char* name)
{
    return EventState.Window != nullptr ? dynamic_cast<TGUI_Label*>(EventState.Window->FindObject(name)) : nullptr;
}

int32_t CaptionFont(const char* name)
{
    const TGUI_Label* label = CaptionOf(name);
    return label != nullptr ? label->GetFont() : -1;
}

// The colour the description gives the caption that carries a font.
uint32_t CaptionColour(const char* name, uint32_t fallback)
{
    const TGUI_Label* label = CaptionOf(name);
    return label != nullptr && label->Color != 0 ? label->Color : fallback;
}

// The page's picture into "s_Image", its effect started; the previous one
// freed. A picture file that is missing shows the book and candle.
void LoadEventPicture()
{
    TEventWindowParts& p = EventParts;
    if (MainRender == nullptr || EventState.ImageShown == 0 || EventState.ImageName == p.LoadedImage)
        return;
    if (p.ImageTexture >= 0)
        MainRender->Texture_Free(p.ImageTexture, 1);
    FreeParticleEffect(p.ImageEffect);
    std::string name = EventNarrow(EventState.ImageName);
    const std::string folder = InterfaceFolder + "Common\\Images\\";
    if (!FileExistsMask(folder + name + ".dds"))
        name = "Book_Candle";
    p.ImageTexture = MainRender->Texture_Load(folder + name + ".dds");
    p.LoadedImage = EventState.ImageName;
    if (T3D_Sprite* sprite = MainRender->Sprite_Get(p.ImageSprite)) {
        sprite->SetStageTexture(p.ImageTexture, 0, 1);
        // A picture kept in a larger texture shows only its own part.
        const T3D_Texture* texture =
            p.ImageTexture >= 0 && static_cast<size_t>(p.ImageTexture) < MainRender->Textures.size()
                ? MainRender->Textures[static_cast<size_t>(p.ImageTexture)]
                : nullptr;
        if (texture != nullptr && texture->DeviceWidth > 0 && texture->DeviceHeight > 0)
            sprite->SetUV(0, 0, 0, static_cast<float>(texture->ImageWidth) / static_cast<float>(texture->DeviceWidth),
                          static_cast<float>(texture->ImageHeight) / static_cast<float>(texture->DeviceHeight));
    }
    const std::string effect = folder + name + "\\" + name + ".psi";
    if (FileExistsMask(effect)) {
        LoadParticleEffect(effect, InterfaceShadersFolder + "Sprite_VS.bin", InterfaceShadersFolder + "Sprite_PS.bin",
                           GUIVirtualSize.TargetName, p.ImageEffect);
        StartParticleEffect(p.ImageEffect, GetFrameTime(false) - EventEffectLead, GUIVirtualSize.Width / 2.0f,
                            GUIVirtualSize.Height / 2.0f);
    }
}

// An entry's picture in the results panel: the item's icon, the unit
// type's small portrait; -1 when it has none.
int32_t EventItemIcon(int32_t item)
{
    if (item < 1 || item > std::min(ItemCount, ItemMax))
        return -1;
    const int32_t image = ItemTable[item].Image;
    if (image <= 0 || static_cast<size_t>(image) >= ItemIconSprites.size())
        return -1;
    const int32_t sprite = ItemIconSprites[static_cast<size_t>(image)];
    return sprite > 0 ? sprite : -1;
}

int32_t EventUnitPortrait(int32_t unitType)
{
    return UnitTypes.InRange(unitType) && UnitTypes[unitType].Icons[1] > 0 ? UnitTypes[unitType].Icons[1] : -1;
}

void DrawEventPictureEffect()
{
    TEventWindowParts& p = EventParts;
    if (EventState.ImageShown == 0 || p.ImageEffect.Running == 0 || EventState.Window == nullptr)
        return;
    const T3D_Sprite* sprite = MainRender != nullptr ? MainRender->Sprite_Get(p.ImageSprite) : nullptr;
    const float scale = sprite != nullptr && sprite->Width > 0 ? sprite->Width / EventPictureWidth : 1.0f;
    UpdateParticleEffect(p.ImageEffect, EventState.Window->DrawScene, GetFrameTime(false), GUIVirtualSize.Width / 2.0f,
                         GUIVirtualSize.Height / 2.0f, scale, false);
}

TGUI_Label* NewEventLabel(const std::string& name, int32_t font, uint32_t colour)
{
    auto* label = new TGUI_Label(MainRender);
    label->SetFont(font);
    label->SetColor(colour);
    label->SetBlending(2);
    label->Visible = 0;
    EventState.Window->AddObject(label, name, 0);
    EventParts.Own.push_back(label);
    return label;
}

void EventChoiceClick(TGUI_Object*)
{
    TGUI_StringList* list = EventParts.Choices;
    if (list == nullptr || list->HighlightedItem == GUI_LIST_NO_ITEM)
        return;
    const int32_t item = list->HighlightedItem - EventParts.FirstChoiceId;
    if (item >= 0 && item < static_cast<int32_t>(EventState.Choices.size()))
        EventState.ChoiceSelection = item;
}

void EventTextScrolled(TGUI_Object*)
{
    auto* bar = EventState.Window != nullptr ? dynamic_cast<TGUI_ScrollBar*>(EventState.Window->FindObject("sb_Bar")) : nullptr;
    TGUI_StringList* list = EventParts.Text;
    if (bar != nullptr && list != nullptr && list->MaxScroll > 0)
        bar->SetPosition(static_cast<float>(list->ScrollY) / static_cast<float>(list->MaxScroll));
}

void EventBarMoved(TGUI_Object* object)
{
    auto* bar = dynamic_cast<TGUI_ScrollBar*>(object);
    TGUI_StringList* list = EventParts.Text;
    if (bar != nullptr && list != nullptr)
        list->SetScroll(static_cast<int32_t>(bar->Position * static_cast<float>(list->MaxScroll)));
}

// The body of a page: cut at "<a>" and "</a>", passages after "<a>" in the
// emphasis font.
void AddEventBody(TGUI_StringList& list, const std::u16string& text)
{
    size_t at = 0;
    bool emphasis = false;
    while (at <= text.size()) {
        const size_t open = text.find(u"<a>", at);
        const size_t close = text.find(u"</a>", at);
        const size_t cut = std::min(open, close);
        std::u16string piece = TrimWide(text.substr(at, cut == std::u16string::npos ? std::u16string::npos : cut - at));
        if (!piece.empty())
            list.AddText(piece, emphasis ? EventParts.EmphasisFont : EventParts.TextFont,
                         emphasis ? EventParts.EmphasisFont : EventParts.TextFont, 0,
                         emphasis ? EventParts.EmphasisColour : EventParts.TextColour, -1000);
        if (cut == std::u16string::npos)
            break;
        emphasis = cut == open;
        at = cut + (cut == open ? 3 : 4);
    }
}

// The height the text may take and the lowest top of the text (the plate's
// margin and shade above it) that the results panel leaves free.
struct TEventPlateRoom {
    int32_t Height = 0, Top = 0;
};

TEventPlateRoom EventPlateRoom(int32_t screenHeight)
{
    TEventPlateRoom room{screenHeight - 200, 0};
    const tEventCollect& c = EventState.Collect;
    if (c.Visible == 0 || EventState.Window == nullptr)
        return room;
    const TGUI_GraphicWindow& w = *EventState.Window;
    const int32_t shade = 8, spacing = 12;
    room.Top = c.AreaY + c.AreaHeight + spacing + shade + w.GetValue("plate.my");
    // Below the text: the plate's margin and foot, the answers' row and a
    // margin at the screen's foot.
    const TGUI_Object* answer = w.FindObject("b_Close");
    const int32_t below =
        w.GetValue("plate.my") + w.GetValue("plate.mb") + 18 + (answer != nullptr ? answer->Height : 0) + 20;
    room.Height = std::max(std::min(room.Height, screenHeight - room.Top - below - 6), 100);
    return room;
}

} // namespace

void LayoutEventPage()
{
    TGUI_GraphicWindow* w = EventState.Window;
    TEventWindowParts& p = EventParts;
    if (w == nullptr || p.Text == nullptr)
        return;
    const int32_t width = GUIVirtualSize.Width;
    const int32_t height = GUIVirtualSize.Height;
    const int32_t page = EventState.CurrentPage;
    w->SetVariableInt("Dialogue.mode", page >= 0 && EventState.ImageShown == 0 ? 1 : 0, true);
    w->SetVariableInt("Image.mode", EventState.ImageShown, true);
    LoadEventPicture();

    TGUI_StringList& list = *p.Text;
    list.Clear();
    list.MarginX = 7;
    list.MarginY = 0;
    list.Width = EventTextWidth(width, height, EventState.ImageShown != 0);
    list.SetHeight(2000);
    list.SetScroll(0);
    if (page >= 0 && static_cast<size_t>(page) < EventState.DialoguePages.size()) {
        const TDialoguePage& shown = EventState.DialoguePages[static_cast<size_t>(page)];
        const uint8_t align = shown.Side == TSpeakerSide::Left ? 1 : shown.Side == TSpeakerSide::Right ? 3 : 0;
        list.AddText(EventSpeakerHeader(shown.UnitType, shown.SpeakerName), p.SpeakerFont, p.SpeakerFont, align,
                     p.SpeakerColour, -1000);
        list.AddText(u" ", p.TextFont, p.TextFont, 0, p.TextColour, -1000);
    }
    AddEventBody(list, EventState.PageText);

    int32_t s = list.Width;
    int32_t r = list.GetTextHeight();
    if (page < 0) {
        s = std::max(list.GetTextWidth(), 400);
        list.Width = s;
    }
    const bool choices = !EventState.Choices.empty();
    if (p.ChoiceLabel != nullptr && p.Choices != nullptr) {
        p.ChoiceLabel->Visible = choices ? 1 : 0;
        p.Choices->Visible = choices ? 1 : 0;
        p.Choices->Enabled = choices ? 1 : 0;
        p.Choices->Clear();
        if (choices) {
            if (const TTextSection texts = InterfaceTexts())
                p.ChoiceLabel->SetText(texts("EventChoice"));
            r += 38;
            p.Choices->MarginX = 7;
            p.Choices->MarginY = 0;
            p.Choices->Width = s;
            p.Choices->SetHeight(1000);
            for (size_t i = 0; i < EventState.Choices.size(); ++i) {
                const int32_t id =
                    p.Choices->Add_Item(EventState.Choices[i], p.TextFont, p.EmphasisFont, 0, true, p.TextColour, -1000);
                if (i == 0)
                    p.FirstChoiceId = id;
            }
            r += p.Choices->GetTextHeight();
        }
    }
    r = std::max(r, page < 0 ? 100 : 250);
    // An answer's results stand in their dark area at the top: the plate
    // (with its shade) starts below it, and the text scrolls sooner so that
    // the plate and the answers under it still end on the screen.
    const TEventPlateRoom room = EventPlateRoom(height);
    int32_t listHeight = list.GetTextHeight();
    if (r > room.Height) {
        listHeight = std::max(room.Height - (r - listHeight), 100);
        r = room.Height;
        w->SetVariableInt("Scroll.vis", 1, true);
    } else {
        w->SetVariableInt("Scroll.vis", 0, true);
    }
    w->SetVariableInt("Results.push", std::max(0, room.Top - ((height - (r + 6)) / 2 - 40)), true);
    list.SetHeight(listHeight);
    const bool yesNo = EventState.AnswerMode == AnswerYesNo;
    w->SetVariableInt("YesNo.vis", yesNo ? 1 : 0, true);
    w->SetVariableInt("Next.vis", yesNo ? 0 : 1, true);
    p.Keys = {32, yesNo ? p.Yes : p.Close, yesNo ? p.No : p.Close, &EventState.HotkeyHeld};
    w->SetVariableInt("tex.Width", s + 6, true);
    w->SetVariableInt("tex.Height", r + 6, true);
    w->Arrange();
    const int32_t x = w->GetValue("tex.X") + 3;
    const int32_t y = w->GetValue("tex.Y") + 3;
    list.X = x;
    list.Y = y;
    if (choices && p.ChoiceLabel != nullptr && p.Choices != nullptr) {
        p.ChoiceLabel->X = x + s / 2;
        p.ChoiceLabel->Y = y + listHeight + 8;
        p.Choices->X = x;
        p.Choices->Y = y + listHeight + 38;
        p.Choices->Width = s;
        p.Choices->SetHeight(p.Choices->GetTextHeight());
        p.Choices->SetScroll(0);
    }
}

void OpenEventWindowRequest()
{
    if (EventState.Window != nullptr)
        RequestScreenOpen(EventState.Window, &EventState.HotkeyHeld);
    else
        std::fprintf(stderr, "Event: the event window is not built\n");
}

void CloseEventWindowRequest()
{
    if (EventState.Window != nullptr && RequestScreenClose(EventState.Window))
        return;
    EventScreen_Closed();
}

namespace {

bool EventOverBuilding()
{
    return EventWindowHooks.BuildingScreenShown();
}

// The current page's speaker stands beside the text; the others wait hidden.
void ShowPageSpeaker()
{
    const int32_t page = EventState.CurrentPage;
    if (page >= 0 && static_cast<size_t>(page) < EventState.DialoguePages.size()) {
        const TDialoguePage& shown = EventState.DialoguePages[static_cast<size_t>(page)];
        ShowEventSpeaker(shown.HasModel != 0 ? shown.UnitType : 0,
                         shown.HasModel != 0 ? shown.Side : TSpeakerSide::None);
    } else {
        ShowEventSpeaker(0, TSpeakerSide::None);
    }
}

// Under the window: the page's picture with its effect, then the map
// script's fade over them, so that a fading screen leaves the text legible.
void DrawEventUnderWindow()
{
    if (EventState.ImageShown != 0 && EventParts.ImageSprite >= 0)
        DrawSpriteAt(EventParts.ImageSprite, 0, 0, -1);
    DrawEventPictureEffect();
    DrawMapScriptEffects();
}

void DrawEventOwn()
{
    ShowPageSpeaker();
    EventResultsPanel_Fill();
    if (T3D_Scene* scene = ArenaScene();
        scene != nullptr && EventState.Window != nullptr && EventState.Window->DrawScene == scene->Index)
        scene->UpdateAttachments();
}

void OpenEventScene(TGUI_Window* window)
{
    RenderBlurredMapBackdrop(!EventOverBuilding());
    if (OpenEventArena())
        if (const T3D_Scene* arena = ArenaScene())
            window->DrawScene = arena->Index;
}

} // namespace

std::u16string EventSpeakerHeader(int32_t unitType, const std::u16string& pageName)
{
    if (unitType >= 1 && unitType <= 6)
        return HeroName;
    if (!pageName.empty())
        return pageName;
    if (unitType < -UnitTypeMax || unitType > UnitTypeMax || unitType == 0)
        return std::u16string();
    const std::u16string& name = UnitTypeNames[unitType].Name;
    return TrimWide(name.substr(0, name.find(u"//")));
}

void EventScreen_Create()
{
    EventState.Window = CreateScreenWindow("Event", EventScreen_WindowHandler);
    TEventWindowParts& p = EventParts;
    p = TEventWindowParts{};
    p.SpeakerFont = CaptionFont("c_SpeakerFont");
    p.TextFont = CaptionFont("c_TextFont");
    p.EmphasisFont = CaptionFont("c_EmphasisFont");
    p.SpeakerColour = CaptionColour("c_SpeakerFont", EventSpeakerColour);
    p.TextColour = CaptionColour("c_TextFont", EventTextColour);
    p.EmphasisColour = CaptionColour("c_EmphasisFont", EventEmphasisColour);
    p.ImageSprite = EventState.Window->FindSprite("s_Image");
    const TTextSection texts = InterfaceTexts();
    const struct {
        const char* Button;
        const char* Caption;
        const char* Key;
        TGUI_Handler Handler;
    } buttons[] = {{"b_Close", "c_Close", "EventNext", EventScreen_Next},
                   {"b_Yes", "c_Yes", "EventYes", EventScreen_Next},
                   {"b_No", "c_No", "EventNo", EventScreen_No}};
    for (const auto& b : buttons) {
        if (TGUI_Object* o = EventState.Window->FindObject(b.Button))
            o->OnClick = b.Handler;
        if (TGUI_Object* c = EventState.Window->FindObject(b.Caption))
            c->OnClick = b.Handler;
        if (texts)
            SetWindowLabelText(*EventState.Window, b.Caption, texts(b.Key));
    }
    p.Close = EventState.Window->FindObject("b_Close");
    p.Yes = EventState.Window->FindObject("b_Yes");
    p.No = EventState.Window->FindObject("b_No");

    p.Text = new TGUI_StringList(MainRender, EventTextLines);
    // Drawn by their alpha in the colour asked, ink on the plate.
    p.Text->Blending = 2;
    // A scenario's text may wrap past the list's lines: the rest is left
    // out rather than stopping the game.
    p.Text->StopAtCapacity = 1;
    p.Text->SetLineSpacing(-1, 4.0f / 3.0f);
    p.Text->OnScroll = EventTextScrolled;
    EventState.Window->AddObject(p.Text, "Event_Text", 0);
    p.Own.push_back(p.Text);
    p.ChoiceLabel = NewEventLabel("Event_ChoiceLabel", p.SpeakerFont, p.SpeakerColour);
    p.ChoiceLabel->Align = 2; // centred on its x
    p.Choices = new TGUI_StringList(MainRender, EventChoiceLines);
    p.Choices->Blending = 2;
    p.Choices->StopAtCapacity = 1;
    p.Choices->HighlightOn = 1;
    // The selector of the choices; the tutorials' marker stands in where
    // an installation has none of its own.
    const std::string selector = InterfaceFolder + "Common\\Selector.DDS";
    p.Choices->HighlightSprite =
        LoadSprite(FileExistsMask(selector) ? selector : InterfaceFolder + "Common\\marker.DDS", 1);
    p.Choices->OnClick = EventChoiceClick;
    p.Choices->Visible = 0;
    EventState.Window->AddObject(p.Choices, "Event_Choices", 0);
    p.Own.push_back(p.Choices);
    if (auto* bar = dynamic_cast<TGUI_ScrollBar*>(EventState.Window->FindObject("sb_Bar")))
        bar->OnOverPressed = EventBarMoved;
}

void EventScreen_Free()
{
    TEventWindowParts& p = EventParts;
    for (TGUI_Object* object : p.Own) {
        if (EventState.Window != nullptr)
            EventState.Window->RemoveObject(object);
        delete object;
    }
    for (int32_t* sprite : {&p.GoldSprite, &p.ItemSprite, &p.UnitSprite})
        FreeSprite(*sprite);
    if (p.ImageTexture >= 0 && MainRender != nullptr)
        MainRender->Texture_Free(p.ImageTexture, 1);
    FreeParticleEffect(p.ImageEffect);
    p = TEventWindowParts{};
}

void EventResultsPanel_Create()
{
    if (EventState.Window == nullptr)
        return;
    TEventWindowParts& p = EventParts;
    if (const TTextSection texts = InterfaceTexts()) {
        static const char* const keys[4] = {"ItemsReceived", "ItemsLost", "UnitsAdded", "UnitsLeft"};
        for (int32_t g = 0; g < 4; ++g)
            SetWindowLabelText(*EventState.Window, "c_" + std::to_string(g + 1), texts(keys[g]));
    }
    p.GoldSprite = LoadSprite(WindowsFolder + "Common\\info_gold.DDS", 1);
    p.ItemSprite = LoadSprite(InterfaceFolder + "Common\\Invent_Selection.DDS", 1);
    p.UnitSprite = LoadSprite(WindowsFolder + "Common\\slot_army.DDS", 1);
    // Made once: a second call (the captions again in another language)
    // keeps the labels, which the panel hides and shows frame by frame; new
    // ones would leave the old ones in the window, shown as they were.
    if (p.Amount == nullptr) {
        p.AmountShadow = NewEventLabel("Event_AmountShadow", p.TextFont, 0xFF000000);
        p.Amount = NewEventLabel("Event_Amount", p.TextFont, 0xFFFFFFFF);
        for (int32_t g = 0; g < 2; ++g)
            for (int32_t k = 0; k < ResultLabelCount; ++k) {
                const std::string suffix = std::to_string(g) + "_" + std::to_string(k);
                p.CountShadows[g][k] = NewEventLabel("Event_CountShadow" + suffix, p.TextFont, 0xFF000000);
                p.Counts[g][k] = NewEventLabel("Event_Count" + suffix, p.TextFont, 0xFFFFFFFF);
                p.CountShadows[g][k]->Align = 3;
                p.Counts[g][k]->Align = 3;
            }
    }
    EventResultsPanel_Hide();
}

// The results' entries, row by row: drawn over the window (`draw`), or
// their figures placed and shown before it draws, so that they come up in
// the same frame as the area and the captions.
static void WalkResultEntries(bool draw)
{
    const tEventCollect& c = EventState.Collect;
    TEventWindowParts& p = EventParts;
    const int32_t width = GUIVirtualSize.Width;
    const TIntArray* ids[4] = {&c.ItemsReceived, &c.ItemsLost, &c.UnitsAdded, &c.UnitsLeft};
    const TIntArray* counts[2] = {&c.ReceivedCounts, &c.LostCounts};
    // A count stands in its cell's lower right corner, over the item's
    // picture, with a shadow: the cell is nearly a row high, and under it
    // the count would sit on the cell's frame.
    const T3D_Sprite* cell = MainRender != nullptr ? MainRender->Sprite_Get(p.ItemSprite) : nullptr;
    const int32_t cellSize = cell != nullptr && cell->Height > 0 ? static_cast<int32_t>(cell->Height) : ResultCellSize;
    int32_t y = 100 - c.RowHeight;
    for (int32_t g = 0; g < 4; ++g) {
        const int32_t n = static_cast<int32_t>(ids[g]->size());
        if (n == 0)
            continue;
        y += c.RowHeight;
        const int32_t x0 = (width - (n + 2) * c.CellWidth) / 2 + 10;
        // A group draws no more entries than it has count labels.
        for (int32_t k = 1; k <= std::min(n, ResultLabelCount); ++k) {
            const int32_t id = (*ids[g])[static_cast<size_t>(k - 1)];
            const int32_t x = x0 + c.CellWidth * k;
            const int32_t count = g < 2 ? (*counts[g])[static_cast<size_t>(k - 1)] : 1;
            if (g < 2 && id == GoldMarkerId) {
                if (draw) {
                    if (p.GoldSprite >= 0)
                        DrawSpriteAt(p.GoldSprite, x, y, -1);
                    continue;
                }
                const std::u16string amount = TIniFile::BytesToWide(std::to_string(count));
                p.AmountShadow->SetText(amount);
                p.AmountShadow->X = x + 42;
                p.AmountShadow->Y = y + 76;
                p.AmountShadow->Visible = 1;
                p.Amount->SetText(amount);
                p.Amount->X = x + 40;
                p.Amount->Y = y + 77;
                p.Amount->Visible = 1;
                continue;
            }
            if (draw) {
                const int32_t marker = g < 2 ? p.ItemSprite : p.UnitSprite;
                if (marker >= 0)
                    DrawSpriteAt(marker, x, y, -1);
                const int32_t picture = g < 2 ? EventItemIcon(id) : EventUnitPortrait(id);
                if (picture >= 0)
                    DrawSpriteAt(picture, x, y, -1);
                continue;
            }
            if (g < 2 && count > 1) {
                const std::u16string text = TIniFile::BytesToWide(std::to_string(count));
                TGUI_Label* label = p.Counts[g][k - 1];
                TGUI_Label* shadow = p.CountShadows[g][k - 1];
                label->SetText(text);
                shadow->SetText(text);
                label->X = x + cellSize - ResultCountInset;
                label->Y = y + cellSize - ResultCountInset - label->Height;
                shadow->X = label->X + 2;
                shadow->Y = label->Y + 1;
                shadow->Visible = 1;
                label->Visible = 1;
            }
        }
    }
}

void EventResultsPanel_Arrange()
{
    TGUI_GraphicWindow* w = EventState.Window;
    if (w == nullptr)
        return;
    const tEventCollect& c = EventState.Collect;
    TEventWindowParts& p = EventParts;
    w->SetVariableInt("Items.vis", c.Visible, true);
    // The captions stand in a column left of the cells (a cell is nearly a
    // row's height, and its count hangs below it: there is no room above
    // the next row for a caption); the dark area grows by that column on
    // both sides and stays centred over the cells.
    int32_t captionColumn = 0;
    for (int32_t g = 0; g < 4; ++g)
        if (c.CaptionVisible[g] != 0)
            if (const TGUI_Object* caption = w->FindObject("c_" + std::to_string(g + 1)))
                captionColumn = std::max(captionColumn, caption->Width + 2 * ResultsCaptionMargin);
    const int32_t areaWidth = c.AreaWidth + 2 * captionColumn;
    w->SetVariableInt("Area.w", areaWidth, true);
    w->SetVariableInt("Area.h", c.AreaHeight, true);
    w->SetVariableInt("Area.y", c.AreaY, true);
    for (int32_t g = 0; g < 4; ++g) {
        const std::string caption = "Cap" + std::to_string(g + 1);
        w->SetVariableInt(caption + ".vis", c.CaptionVisible[g], true);
        w->SetVariableInt(caption + ".y", c.CaptionY[g], true);
    }
    w->Arrange();
    if (p.Amount != nullptr) {
        p.Amount->Visible = 0;
        p.AmountShadow->Visible = 0;
    }
    for (auto* labels : {&p.Counts, &p.CountShadows})
        for (auto& group : *labels)
            for (TGUI_Label* label : group)
                if (label != nullptr)
                    label->Visible = 0;
    if (c.Visible != 0)
        WalkResultEntries(false);
}

void EventResultsPanel_Fill()
{
    if (EventState.Window != nullptr && EventState.Collect.Visible != 0)
        WalkResultEntries(true);
}

void EventScreen_WindowHandler(int32_t state, TGUI_Window* window)
{
    switch (state) {
    case GUI_STATE_OPEN:
        OpenEventScene(window);
        SetCursorKind(TCursorKind::Normal);
        EventState.HotkeyHeld = false;
        if (SoundDevice != nullptr && ScreenSounds().WindowPAppear > 0)
            Sound_Play(ScreenSounds().WindowPAppear, true, false);
        break;
    case GUI_STATE_ACTIVE:
        DrawEventUnderWindow();
        SetCursorKind(TCursorKind::Normal);
        // The panel's dark area and captions are the window's own, drawn
        // with it; settled before it draws, they show from the frame the
        // answer's results arrive in, with the entries drawn over them.
        EventResultsPanel_Arrange();
        RunScreenActiveFrame(*window, DrawEventOwn, &EventParts.Keys);
        break;
    case GUI_STATE_INACTIVE:
        window->Draw();
        break;
    case GUI_STATE_CLOSE:
        // The speakers belong to the event that closes; a next one loads
        // its own when its window opens.
        FreeEventSpeakers();
        EventScreen_Closed();
        break;
    case GUI_STATE_DESTROY:
        EventScreen_Free();
        EventState.Window = nullptr;
        break;
    default:
        break;
    }
}
