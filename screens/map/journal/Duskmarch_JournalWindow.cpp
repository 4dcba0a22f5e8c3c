// The journal window: opened over the map by its journal button and keys.
// The quest rows are drawn by the screen from the rows' data (title, text
// lines, received time, in the row's colour), clipped to the list area and
// scrolled by the wheel and the scroll bar; the mini-map sits in "s_Map" in
// free mode, its input object over it.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/QX9_System.h"
#include "engine/files/QX9_System_Ini.h"
#include "model/Support.h"
#include "model/save/BetaLog.h"
#include "model/world/World_Tables.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Scenes.h"
#include "render/QX9_Render_Sprites.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/terrain/Landscape_Pipeline.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/kit/Duskmarch_SharedTables.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_HintTexts.h"
#include "screens/kit/Duskmarch_Base_Sound.h"
#include "screens/map/journal/Duskmarch_Journal.h"
#include "screens/map/Duskmarch_Map.h"
#include "screens/map/Duskmarch_MapHooks.h"
#include "screens/map/Duskmarch_MiniMap_Private.h"
#include "screens/map/journal/Duskmarch_JournalState.h"
#include "screens/map/Duskmarch_MapState.h"
#include "screens/map/Duskmarch_MiniMapState.h"


namespace {

// The journal screen runs as a window state machine. JournalScreen_Create builds the window, binds
// its handlers and reads its layout into JournalGeometry, and opening rebuilds the quest entries
// before asking for the window. The handler's open state then makes the rows through
// ChooseJournalFilter, and each active frame takes input first and draws second. Rows, scroll and
// filter are shared through JournalState; measuring, drawing and click tests all take their sizes
// from JournalGeometry, so they agree only while it stays the one source. Row tops are stored
// unscrolled, and the scroll is applied when drawing or testing a click.
TScreenHotkeys JournalKeys;
// The bar's position as the list last set it: a bar found elsewhere was
// moved by the player.
float JournalBarShown = 0;
// "objJournalMouseMove": the mini-map's input over its viewport. Added to the
// window by code, so the window does not free it; freed with the window.
TGUI_Object* JournalMapInput = nullptr;

void FreeJournalMapInput()
{
    // The window must drop its pointer before the object is deleted, so this has to run while
    // JournalState.Window still names the window the object was added to. Clearing the pointer
    // makes a second call harmless.
    if (JournalState.Window != nullptr && JournalMapInput != nullptr)
        JournalState.Window->RemoveObject(JournalMapInput);
    delete JournalMapInput;
    JournalMapInput = nullptr;
}

// The rows' labels, one set per row shown (made as needed, kept).
struct TJournalRowLabels {
    TGUI_Label* Title = nullptr;
    std::vector<TGUI_Label*> Lines;
    TGUI_Label* Time = nullptr;
    int32_t Frame = -1; // four edge quads about the row, or its group
};
// Indexed by a row's place in QuestList.Rows, not by its event, so after a rebuild the same set
// may serve another quest. The struct only holds raw pointers: clearing the vector frees no label,
// which is why JournalScreen_Create deletes them one by one.
std::vector<TJournalRowLabels> JournalLabels;
// A label that is never drawn. MeasureJournalText makes it on first need and switches its font for
// each measurement.
TGUI_Label* JournalMeasure = nullptr;

// These defaults last until JournalScreen_Create reads the window's own values over them.
struct TJournalGeometry {
    int32_t ListX = 0, ListY = 0, ListWidth = 760, ListHeight = 820;
    int32_t TitleHeight = 30, LineHeight = 22, TimeHeight = 24, TextLeft = 30, Gap = 12;
    int32_t BoxSize = 28;
};
TJournalGeometry JournalGeometry;

// Only the fields the layout sets are copied. The box margin, the sub-row indent and the expand
// area keep the defaults of TQuestListGeometry, so its SubIndent of 30 has to match the 30 that
// DrawJournalRows indents text by.
TQuestListGeometry JournalBoxGeometry()
{
    const TJournalGeometry& g = JournalGeometry;
    TQuestListGeometry b;
    b.ListX = g.ListX;
    b.ListY = g.ListY;
    b.ListWidth = g.ListWidth;
    b.ListHeight = g.ListHeight;
    b.TitleHeight = g.TitleHeight;
    b.BoxSize = g.BoxSize;
    return b;
}

// The row boxes' pictures: [on][pressed], and the done rows' marks.
struct TJournalBoxSprites {
    int32_t Track[2][2] = {{-1, -1}, {-1, -1}};
    int32_t Expand[2][2] = {{-1, -1}, {-1, -1}};
    int32_t Done = -1, Failed = -1;
};
TJournalBoxSprites JournalBoxSprites;

void LoadJournalBoxSprites()
{
    JournalBoxSprites = {};
    TJournalBoxSprites& s = JournalBoxSprites;
    const char* const track[2][2] = {{"button_track_off.tga", "button_track_off_click.tga"},
                                     {"button_track_on.tga", "button_track_on_click.tga"}};
    const char* const expand[2][2] = {{"button_turn_off.tga", "button_turn_off_click.tga"},
                                      {"button_turn_on.tga", "button_turn_on_click.tga"}};
    for (int on = 0; on < 2; on++)
        for (int pressed = 0; pressed < 2; pressed++) {
            s.Track[on][pressed] = LoadPictureSprite(InterfaceFolder + "Journal\\" + track[on][pressed]);
            s.Expand[on][pressed] = LoadPictureSprite(InterfaceFolder + "Windows\\Journal\\" + expand[on][pressed]);
        }
    s.Done = LoadPictureSprite(InterfaceFolder + "Journal\\quest_done.tga");
    s.Failed = LoadPictureSprite(InterfaceFolder + "Journal\\quest_fail.tga");
}

int32_t JournalTitleFont()
{
    return FontSlots[21];
}
int32_t JournalTextFont()
{
    return FontSlots[18];
}

// Titles use align 2 and are given the middle of the list as x; text and time lines use align 1
// and are given their left edge. The labels are not added to the window: DrawJournalLabel places
// and draws them.
TGUI_Label* MakeJournalLabel(int32_t font, uint8_t align)
{
    auto* label = new TGUI_Label(MainRender);
    label->SetBlending(2);
    label->SetFont(font);
    label->Align = align;
    label->DrawnByWindow = 0;
    return label;
}

int32_t MeasureJournalText(const std::u16string& text, int32_t font)
{
    // With no renderer there is no font to measure by, so a character counts as 9 pixels: a text
    // of 10 gives 90.
    if (MainRender == nullptr)
        return static_cast<int32_t>(text.size()) * 9;
    if (JournalMeasure == nullptr)
        JournalMeasure = MakeJournalLabel(font, 1);
    JournalMeasure->SetFont(font);
    JournalMeasure->SetText(text);
    return JournalMeasure->Width;
}

// The text wrapped at blanks into lines of the text width.
std::vector<std::u16string> WrapJournalText(const std::u16string& text, int32_t width)
{
    std::vector<std::u16string> lines;
    std::u16string line;
    size_t i = 0;
    while (i < text.size()) {
        // The search starts one past i, so a word carries the blank before it and end always moves
        // forward. "  ab cd" splits into " ", " ab" and " cd", which keeps the blanks that indent
        // the first line of a quest's text.
        size_t end = text.find(u' ', i + 1);
        if (end == std::u16string::npos)
            end = text.size();
        const std::u16string word = text.substr(i, end - i);
        // The test for an empty line lets a single word wider than the width have a line to itself
        // instead of looping or being cut. A word that starts a new line loses its leading blank,
        // so only the first line is indented. An empty text gives no lines.
        if (!line.empty() && MeasureJournalText(line + word, JournalTextFont()) > width) {
            lines.push_back(line);
            line = word.size() > 1 && word[0] == u' ' ? word.substr(1) : word;
        } else
            line += word;
        i = end;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// The text list is the list's width - 60 wide; the labels' measure leaves
// out the glyphs' overhang, which the last 40 pixels keep inside the paper.
int32_t JournalTextWidth(int32_t indent)
{
    // At the default list width of 760 this is 660, and 630 for a sub-row indented by 30.
    return JournalGeometry.ListWidth - 60 - 40 - indent;
}

int32_t JournalTextHeight(const std::u16string& text)
{
    // Title line, text lines and time line are stacked in the order DrawJournalRows draws them, so
    // a change to one needs the other. Three lines at the default sizes give 30 + 3 * 22 + 24 =
    // 120.
    const auto lines = WrapJournalText(text, JournalTextWidth(0));
    return JournalGeometry.TitleHeight + static_cast<int32_t>(lines.size()) * JournalGeometry.LineHeight +
           JournalGeometry.TimeHeight;
}

int32_t JournalTitleWidth(const std::u16string& text)
{
    return MeasureJournalText(text, JournalTitleFont());
}

uint32_t JournalLabelColour(uint8_t marks)
{
    // Turns RGBA into the opaque ARGB that labels take: the shift drops the alpha byte and the
    // mask puts a full one on top. The failed ink 0x9E0000FF becomes 0xFF9E0000.
    const uint32_t rgba = QuestRowColour(marks);
    return 0xFF000000u | (rgba >> 8);
}

// The chosen filter's button held down in its pressed look, the others
// released: a button let go fades back to its plain look, so the one chosen
// before does not stay lit.
void JournalFilterButtons()
{
    // In the order of TQuestFilter, whose values run from 1 to 4, so filter f has its name at f -
    // 1.
    const char* const names[4] = {"b_All", "b_Main", "b_Other", "b_Done"};
    for (int32_t f = 1; f <= 4; f++)
        if (JournalState.Window != nullptr)
            if (auto* b = dynamic_cast<TGUI_Button*>(JournalState.Window->FindObject(names[f - 1])))
                ShowButtonHeld(*b, f == JournalState.QuestFilter);
}

int32_t JournalListHeight()
{
    // Sums Height and not FrameHeight, because an open parent's frame already spans its sub-rows
    // and would count them twice.
    int32_t h = 0;
    for (const TQuestRow& row : JournalState.QuestList.Rows)
        if (row.Visible != 0)
            h += row.Height;
    return h;
}

// How far the rows can scroll: what of them stands below the list area.
int32_t JournalScrollRange()
{
    // Of the 20 pixels, 10 make up for the rows starting 10 below the area's top (see
    // ChooseJournalFilter) and 10 stay free under the last row at full scroll. Rows of 1200 in an
    // area of 820 can scroll by 400; rows that fit give 0.
    return std::max(0, JournalListHeight() - JournalGeometry.ListHeight + 20);
}

TGUI_ScrollBar* JournalBar()
{
    return JournalState.Window != nullptr ? dynamic_cast<TGUI_ScrollBar*>(JournalState.Window->FindObject("sb_Bar")) : nullptr;
}

// The list scrolled within its range, the bar showing where.
void SetJournalScroll(int32_t scroll)
{
    const int32_t range = JournalScrollRange();
    // Everything that moves the list comes through here, so the scroll stays within 0 and the
    // range.
    JournalState.Scroll = std::clamp(scroll, 0, range);
    // Remembered so that FollowJournalBar can tell this position from one the player set. Scroll
    // 100 of a range of 400 puts the bar at 0.25; an empty range would divide by zero, so it
    // counts as 0.
    JournalBarShown = range > 0 ? static_cast<float>(JournalState.Scroll) / static_cast<float>(range) : 0.0f;
    if (TGUI_ScrollBar* bar = JournalBar())
        bar->SetPosition(JournalBarShown);
}

// Every frame: a bar the player moved scrolls the list to its place; else
// the scroll stays inside a range that opening or closing rows changed.
void FollowJournalBar()
{
    const TGUI_ScrollBar* bar = JournalBar();
    // The exact float comparison is intended, since any difference means the bar was moved by
    // something other than SetJournalScroll. A bar at 0.5 over a range of 400 scrolls to 200. In
    // the other branch, a scroll of 300 whose range shrank to 150 is pulled back to 150.
    if (bar != nullptr && bar->Position != JournalBarShown)
        SetJournalScroll(static_cast<int32_t>(std::lrint(bar->Position * static_cast<float>(JournalScrollRange()))));
    else
        SetJournalScroll(JournalState.Scroll);
}

void ChooseJournalFilter(int32_t filter)
{
    // The order matters: the rows must exist before they are stacked, the scroll range comes from
    // their heights, and the buttons read the filter just stored.
    SetQuestFilter(filter);
    LayoutQuestRows(JournalGeometry.ListY + 10);
    SetJournalScroll(0);
    JournalFilterButtons();
}

void OnJournalAll(TGUI_Object*) { ChooseJournalFilter(QuestFilterAll); }
void OnJournalMain(TGUI_Object*) { ChooseJournalFilter(QuestFilterMain); }
void OnJournalOther(TGUI_Object*) { ChooseJournalFilter(QuestFilterOther); }
void OnJournalDone(TGUI_Object*) { ChooseJournalFilter(QuestFilterDone); }

void UpdateJournalZoomLabel()
{
    if (JournalState.Window == nullptr)
        return;
    char text[32];
    std::snprintf(text, sizeof text, "x%.8f", static_cast<double>(MiniMapState.Zoom));
    std::string s = text;
    // Eight decimals are printed and the needless ones stripped: "x1.25000000" becomes "x1.25" and
    // "x2.00000000" becomes "x2". The loop stops at the decimal point at the latest, so it cannot
    // eat the zeros of a whole number such as 10.
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    SetWindowLabelText(*JournalState.Window, "c_Zoom", TIniFile::BytesToWide(s));
}

void OnJournalZoom(float step)
{
    // No screen point is passed, unlike the wheel's zoom in OnJournalMapMouseMove. The label comes
    // last because it shows the zoom as stored in MiniMapState, not the sum asked for here.
    SetMiniMapZoom(false, MiniMapState.Zoom + step);
    UpdateMiniMapView();
    UpdateJournalZoomLabel();
}
void OnJournalPlus(TGUI_Object*)
{
    // At the limit the click does nothing, so neither the view nor the label is refreshed.
    // JournalInput calls this with nullptr for its key, so the argument must stay unused.
    if (MiniMapState.Zoom < MiniMapZoomMax)
        OnJournalZoom(MiniMapZoomStep);
}
void OnJournalMinus(TGUI_Object*)
{
    if (MiniMapState.Zoom > MiniMapZoomMin)
        OnJournalZoom(-MiniMapZoomStep);
}
// The mini-map's filter boxes and the stem of their hint keys (section
// "Hints"): "On" names what a click on a ticked box does, "Off" an unticked.
const struct {
    const char* Box;
    const char* Hint;
} JournalMapFilterHints[] = {
    {"cb_Castles", "JournalBuildings"}, {"cb_Armies", "JournalArmies"}, {"cb_Coats", "JournalCoats"}, {"cb_Tituls", "JournalTituls"}};

// Runs when the mouse enters a box and again from OnJournalMapFilter after a click, so the hint
// turns to the box's new state while the mouse rests on it. A ticked "cb_Armies" looks up
// "JournalArmiesOn".
void ShowJournalMapFilterHint(TGUI_Object* object)
{
    auto* box = dynamic_cast<TGUI_CheckBox*>(object);
    if (box == nullptr || JournalState.Window == nullptr || TextsIni == nullptr)
        return;
    for (const auto& h : JournalMapFilterHints)
        if (JournalState.Window->FindObject(h.Box) == box && InterfaceHints().Found())
            ShowHintTextAt(InterfaceHints()(std::string(h.Hint) + (box->Checked != 0 ? "On" : "Off")), box);
}

void OnJournalMapFilter(TGUI_Object* object)
{
    auto* box = dynamic_cast<TGUI_CheckBox*>(object);
    if (box == nullptr || JournalState.Window == nullptr)
        return;
    // The tick is taken as it stands when the click handler runs and copied to the one flag that
    // belongs to the box; the view is refreshed after that so it sees the new flag.
    const uint8_t on = box->Checked != 0 ? 1 : 0;
    if (box == JournalState.Window->FindObject("cb_Castles"))
        MiniMapState.ShowCastles = on;
    else if (box == JournalState.Window->FindObject("cb_Armies"))
        MiniMapState.ShowArmies = on;
    else if (box == JournalState.Window->FindObject("cb_Coats"))
        MiniMapState.ShowCoats = on;
    else if (box == JournalState.Window->FindObject("cb_Tituls"))
        MiniMapState.ShowTitles = on;
    UpdateMiniMapView();
    ShowJournalMapFilterHint(object);
}

TJournalRowLabels& JournalRowLabels(size_t row)
{
    // Fills every place up to the row asked for: with two sets kept, row 5 makes four more.
    // Growing may move the vector, so the returned reference holds only until the next call.
    while (JournalLabels.size() <= row) {
        TJournalRowLabels labels;
        labels.Title = MakeJournalLabel(JournalTitleFont(), 2);
        labels.Time = MakeJournalLabel(JournalTextFont(), 1);
        JournalLabels.push_back(labels);
    }
    return JournalLabels[row];
}

bool JournalRectInList(const TQuestBoxRect& r)
{
    const TJournalGeometry& g = JournalGeometry;
    // A box has to lie wholly inside the list, as it is drawn without a clip rectangle. With the
    // area from 100 to 920, a box 28 high is drawn at y 892 but not at 893.
    return r.Y >= g.ListY && r.Y + r.Height <= g.ListY + g.ListHeight;
}

// A box drawn pressed while the left button is held over it.
void DrawJournalBox(const int32_t (&sprites)[2][2], bool on, const TQuestBoxRect& r)
{
    if (!JournalRectInList(r))
        return;
    const bool pressed = GUI_Keys[GUI_KEY_LBUTTON].Down != 0 && r.Contains(GUI_Input.VirtualX, GUI_Input.VirtualY);
    DrawSpriteAt(sprites[on ? 1 : 0][pressed ? 1 : 0], r.X, r.Y, -1);
}

void DrawJournalRowBoxes(const TQuestRow& row, int32_t top)
{
    const TQuestRowBoxes boxes = QuestRowBoxes(JournalBoxGeometry(), top, row.Sub);
    // The track box and the finished mark share one place, and the track box wins when it is
    // shown. A quest marked both completed and failed shows the failed picture.
    if (row.TrackShown)
        DrawJournalBox(JournalBoxSprites.Track, row.TrackTicked, boxes.Track);
    else if ((row.Marks & 3) != 0 && JournalRectInList(boxes.Track))
        DrawSpriteAt((row.Marks & QuestFailed) != 0 ? JournalBoxSprites.Failed : JournalBoxSprites.Done, boxes.Track.X,
                     boxes.Track.Y, -1);
    DrawJournalBox(JournalBoxSprites.Expand, row.Expanded, boxes.Expand);
}

// The row's frame: four thin edges of the separator picture around the
// frame's height, clipped to the list.
void DrawJournalRowFrame(TJournalRowLabels& labels, const TQuestRow& row, int32_t top, int32_t scene)
{
    const TJournalGeometry& g = JournalGeometry;
    // A sub-row has a frame height of 0 and stops here, because its parent's frame goes around it.
    // This and the next return stand before ClipRect_Push, so a push always meets its pop.
    if (row.FrameHeight <= 0 || MainRender == nullptr || scene < 0)
        return;
    // Each row loads a sprite of its own, since the quads built into it follow that row's height.
    if (labels.Frame < 0)
        labels.Frame = LoadPictureSprite(InterfaceFolder + "Windows\\Journal\\separator_quest_part.tga");
    T3D_Sprite* frame = MainRender->Sprite_Get(labels.Frame);
    if (frame == nullptr)
        return;
    // The width leaves 6 pixels at either side of the list. A frame height of 122 with a gap of 12
    // gives 116, drawn from 4 above the row's top, so it ends 6 pixels before the frame of a row
    // stacked directly below.
    const float w = static_cast<float>(g.ListWidth - 12), h = static_cast<float>(row.FrameHeight - g.Gap / 2);
    constexpr float edge = 2;
    // The quads are built anew each frame because the height changes when a row opens or closes;
    // without the clear they would pile up. They are the top, bottom, left and right edges.
    frame->Clear();
    frame->AddQuad(-1, w, edge, 0, 0, 0, 0, 1, 1);
    frame->AddQuad(-1, w, edge, 0, h - edge, 0, 0, 1, 1);
    frame->AddQuad(-1, edge, h, 0, 0, 0, 0, 1, 1);
    frame->AddQuad(-1, edge, h, w - edge, 0, 0, 0, 1, 1);
    MainRender->ClipRect_Push(scene, g.ListX, g.ListY, g.ListX + g.ListWidth, g.ListY + g.ListHeight, true);
    DrawSpriteAt(labels.Frame, g.ListX + 6, top - 4, -1);
    MainRender->ClipRect_Pop(scene);
}

void DrawJournalLabel(TGUI_Label* label, int32_t x, int32_t y, int32_t scene)
{
    const TJournalGeometry& g = JournalGeometry;
    // A label that crosses the list's edge is left out whole, so text appears and vanishes line by
    // line while scrolling and never spills over the paper.
    if (y < g.ListY || y + label->Height > g.ListY + g.ListHeight)
        return;
    label->X = x;
    label->Y = y;
    label->Draw(scene);
}

// The rows inside the list area, scrolled.
void DrawJournalRows()
{
    if (JournalState.Window == nullptr)
        return;
    const int32_t scene = JournalState.Window->DrawScene;
    const TJournalGeometry& g = JournalGeometry;
    for (size_t i = 0; i < JournalState.QuestList.Rows.size(); i++) {
        const TQuestRow& row = JournalState.QuestList.Rows[i];
        if (row.Visible == 0)
            continue;
        // Row.Top stays unscrolled, so scrolling needs no new layout. ClickQuestBox is given the
        // same scroll and has to stay in step with this.
        const int32_t top = row.Top - JournalState.Scroll;
        // Skips only rows wholly outside the area; for a row partly inside, each label and box
        // tests its own place.
        if (top > g.ListY + g.ListHeight || top + row.Height < g.ListY)
            continue;
        TJournalRowLabels& labels = JournalRowLabels(i);
        DrawJournalRowFrame(labels, row, top, scene);
        const uint32_t colour = JournalLabelColour(row.Marks);
        const int32_t indent = row.Sub ? 30 : 0;
        labels.Title->SetColor(colour);
        // The set at this index may still hold another quest's title from before a rebuild, so the
        // text is compared and set only when it differs.
        if (labels.Title->Text != row.Title)
            labels.Title->SetText(row.Title);
        // Half the indent moves the title to the middle of the space a sub-row has left: 15 pixels
        // for an indent of 30.
        DrawJournalLabel(labels.Title, g.ListX + g.ListWidth / 2 + indent / 2, top, scene);
        const auto lines = WrapJournalText(row.Text, JournalTextWidth(indent));
        // Line labels are added but not removed. Those left over from a longer text stay undrawn,
        // as the loop below ends at the current number of lines.
        while (labels.Lines.size() < lines.size())
            labels.Lines.push_back(MakeJournalLabel(JournalTextFont(), 1));
        int32_t y = top + g.TitleHeight;
        for (size_t l = 0; l < lines.size(); l++) {
            labels.Lines[l]->SetColor(colour);
            if (labels.Lines[l]->Text != lines[l])
                labels.Lines[l]->SetText(lines[l]);
            DrawJournalLabel(labels.Lines[l], g.ListX + g.TextLeft + indent, y, scene);
            y += g.LineHeight;
        }
        labels.Time->SetColor(0xFF5A4630u);
        if (labels.Time->Text != row.TimeText)
            labels.Time->SetText(row.TimeText);
        // y has moved past the last text line by now, so the received time always stands directly
        // under the text.
        DrawJournalLabel(labels.Time, g.ListX + g.TextLeft + indent, y, scene);
        DrawJournalRowBoxes(row, top);
    }
}

// "s_Map" shows the texel window of the view (origin, V by V) of the
// scene's picture over the map's paper.
void SyncJournalMapSprite()
{
    if (JournalState.Window != nullptr)
        SetMiniMapPicture(JournalState.Window->FindSprite("s_Map"));
}

void DrawJournalOwn()
{
    SyncJournalMapSprite();
    DrawJournalRows();
    DrawMiniMap(true);
}

// objJournalMouseMove, pressed: the drag's anchor.
void OnJournalMapPress(TGUI_Object*)
{
    MiniMapPress(GUI_Input.VirtualX, GUI_Input.VirtualY);
}

// Released, wherever the mouse is now: the drag ends.
void OnJournalMapRelease(TGUI_Object*)
{
    MiniMapRelease();
}

// Every frame the mouse is over the map: the wheel zooms about the mouse, a
// move with the button held drags the picture.
void OnJournalMapMouseMove(TGUI_Object*)
{
    const int32_t mx = GUI_Input.VirtualX, my = GUI_Input.VirtualY;
    if (GUI_Input.Wheel != 0) {
        SetMiniMapZoom(true, MiniMapState.Zoom + (GUI_Input.Wheel > 0 ? MiniMapZoomStep : -MiniMapZoomStep), mx, my);
        UpdateMiniMapView();
        UpdateJournalZoomLabel();
    }
    // The held button alone is not enough: DragX must be set as well, so a press that began
    // elsewhere and slid onto the map does not drag it.
    if (MiniMapState.DragX >= 0 && GUI_Keys[GUI_KEY_LBUTTON].Down != 0)
        MiniMapDrag(mx, my);
}

void MakeJournalMapInput()
{
    if (JournalState.Window == nullptr)
        return;
    // The old pointer is overwritten, so FreeJournalMapInput has to come first, as it does in
    // JournalScreen_Create. The object gets its place and size only in PlaceJournalMapInput, when
    // the window opens.
    JournalMapInput = new TGUI_Object(MainRender);
    TGUI_Object& input = *JournalMapInput;
    input.Sprite = -1;
    input.DrawnByWindow = 0;
    input.OnMouseDown = OnJournalMapPress;
    input.OnClick = OnJournalMapRelease;
    // The same handler serves the mouse with the button up and down, so the wheel works in both
    // cases and a drag gets its moves.
    input.OnOver = OnJournalMapMouseMove;
    input.OnOverPressed = OnJournalMapMouseMove;
    JournalState.Window->AddObject(&input, "objJournalMouseMove", 0);
    // Behind every control of the file: a box or caption over the map keeps
    // its own clicks.
    JournalState.Window->MoveObjectLast(&input);
}

// The input object takes the mini-map's viewport.
void PlaceJournalMapInput()
{
    if (JournalMapInput == nullptr)
        return;
    // Reads the viewport that PlaceMiniMap sets, so it must be called after it.
    const TMiniMapViewport& v = MiniMapState.View;
    JournalMapInput->X = v.X;
    JournalMapInput->Y = v.Y;
    JournalMapInput->Width = v.Width;
    JournalMapInput->Height = v.Height;
}

void JournalInput()
{
    const TJournalGeometry& g = JournalGeometry;
    const int32_t mx = GUI_Input.VirtualX, my = GUI_Input.VirtualY;
    const bool overList = mx >= g.ListX && mx < g.ListX + g.ListWidth && my >= g.ListY && my < g.ListY + g.ListHeight;
    // Before the wheel, so that a bar the player has just moved is taken over first;
    // SetJournalScroll would otherwise write the old position back to it.
    FollowJournalBar();
    // The wheel over a list taller than its area scrolls by a twentieth of
    // the range.
    const int32_t range = JournalScrollRange();
    if (GUI_Input.Wheel != 0 && overList && range > 0) {
        // A range of 400 moves by 20 a notch. A range of 5 would round to 0, so the step is at
        // least 1.
        const int32_t step = std::max(1, static_cast<int32_t>(std::lrint(range * 0.05)));
        SetJournalScroll(JournalState.Scroll + (GUI_Input.Wheel > 0 ? -step : step));
    }
    if (overList && GUI_Keys[GUI_KEY_LBUTTON].Released != 0)
        ClickQuestBox(JournalBoxGeometry(), JournalState.Scroll, mx, my);
    // Only the keys below are held back while the console is open, so that typing there does not
    // close the journal or change the filter; the wheel and clicks above still work.
    if (IsConsoleOpen())
        return;
    for (int32_t key : {'M', 'J', 'Q'})
        if (GUI_Keys[key].Released != 0)
            JournalScreen_Close(nullptr);
    // The keys' order differs from that of TQuestFilter: the codes 0x70 to 0x73 choose main,
    // other, done and all.
    const int32_t filters[4] = {QuestFilterMain, QuestFilterOther, QuestFilterDone, QuestFilterAll};
    for (int32_t f = 0; f < 4; f++)
        if (GUI_Keys[0x70 + f].Released != 0)
            ChooseJournalFilter(filters[f]);
    if (GUI_Keys[0x6B].Released != 0)
        OnJournalPlus(nullptr);
    if (GUI_Keys[0x6D].Released != 0)
        OnJournalMinus(nullptr);
}

// The rows as the list lays them out, in the window's fonts.
std::u16string FitJournalRowTitle(const std::u16string& title)
{
    // Leaves 50 pixels at either side of the centred title, where the track and expand boxes
    // stand.
    return FitQuestTitle(title, JournalGeometry.ListWidth - 100, JournalTitleWidth);
}

int32_t JournalRowTextHeight(const std::u16string& text)
{
    // Three lines at the default sizes give 120 - 10 + 12 = 122. The gap is part of the row's
    // height, and DrawJournalRowFrame takes half of it off again.
    return JournalTextHeight(text) - 10 + JournalGeometry.Gap;
}

} // namespace

TQuestRowMeasure JournalRowMeasure()
{
    // The empty braces give the data-only defaults of TQuestRowMeasure. As a default argument this
    // is evaluated at each call, so callers switch to the fonts as soon as the window exists and
    // back once it is destroyed.
    if (JournalState.Window == nullptr)
        return {};
    return {FitJournalRowTitle, JournalRowTextHeight};
}

void JournalScreen_Create()
{
    // Labels made for an earlier renderer are not this one's.
    for (TJournalRowLabels& labels : JournalLabels) {
        delete labels.Title;
        for (TGUI_Label* line : labels.Lines)
            delete line;
        delete labels.Time;
        FreeSprite(labels.Frame);
    }
    JournalLabels.clear();
    delete JournalMeasure;
    JournalMeasure = nullptr;
    // Must come before JournalState.Window is replaced, because the object is removed from the
    // window it was added to.
    FreeJournalMapInput();
    JournalState.Window = CreateScreenWindow("Journal", JournalScreen_WindowHandler);
    if (JournalState.Window == nullptr)
        return;
    // Set before Arrange so that the layout can use it, and the s_List values further down are
    // read only after Arrange. A screen 1500 wide gets an inset of 50, one of 1600 or more gets 0.
    JournalState.Window->SetVariableInt("Journal.inset", JournalInset(GUIVirtualSize.Width), true);
    JournalState.Window->Arrange();
    MakeJournalMapInput();
    const struct {
        const char* Name;
        TGUI_Handler Handler;
    } buttons[] = {{"b_All", OnJournalAll},     {"b_Main", OnJournalMain},   {"b_Other", OnJournalOther},
                   {"b_Done", OnJournalDone},   {"b_Close", JournalScreen_Close}, {"b_Plus", OnJournalPlus},
                   {"b_Minus", OnJournalMinus}, {"cb_Castles", OnJournalMapFilter}, {"cb_Armies", OnJournalMapFilter},
                   {"cb_Coats", OnJournalMapFilter}, {"cb_Tituls", OnJournalMapFilter}};
    for (const auto& b : buttons)
        if (TGUI_Object* o = JournalState.Window->FindObject(b.Name))
            o->OnClick = b.Handler;
    // Only the ticks are set here; the flags in MiniMapState change first on a click. The two sets
    // of starting values therefore have to agree.
    const struct {
        const char* Box;
        uint8_t On;
    } boxes[] = {{"cb_Castles", 1}, {"cb_Armies", 1}, {"cb_Coats", 0}, {"cb_Tituls", 1}};
    for (const auto& b : boxes)
        if (auto* box = dynamic_cast<TGUI_CheckBox*>(JournalState.Window->FindObject(b.Box))) {
            box->Checked = b.On;
            box->OnEnter = ShowJournalMapFilterHint;
        }
    // Without the text section the captions stay as they are and GettingQuestText keeps its "%%",
    // so a row shows the time alone.
    if (const TTextSection texts = InterfaceTexts(); texts.Found()) {
        SetWindowLabelText(*JournalState.Window, "c_Title", texts("TitleJournal"));
        JournalState.GettingQuestText = texts("GettingQuest");
        DayCharText = texts("DayChar");
        SetWindowCaptionsFromTexts(*JournalState.Window, {{"sJournalButtonMain", "c_Main"},
                                                     {"sJournalButtonOther", "c_Other"},
                                                     {"sJournalButtonDone", "c_Done"},
                                                     {"sJournalButtonAll", "c_All"},
                                                     {"ButtonClose", "c_Close"}});
    }
    TJournalGeometry& g = JournalGeometry;
    g.ListX = JournalState.Window->GetValue("s_List.x");
    g.ListY = JournalState.Window->GetValue("s_List.y");
    // The lower bounds keep a zero or negative layout value from collapsing the list or stacking
    // text lines on top of each other.
    g.ListWidth = std::max(JournalState.Window->GetValue("s_List.width"), 100);
    g.ListHeight = std::max(JournalState.Window->GetValue("s_List.height"), 100);
    g.TitleHeight = std::max(JournalState.Window->GetValue("row.titleheight"), 1);
    g.LineHeight = std::max(JournalState.Window->GetValue("row.lineheight"), 1);
    g.TimeHeight = std::max(JournalState.Window->GetValue("row.timeheight"), 1);
    g.TextLeft = JournalState.Window->GetValue("row.textleft");
    g.Gap = JournalState.Window->GetValue("row.gap");
    g.BoxSize = std::max(JournalState.Window->GetValue("row.boxsize"), 1);
    LoadJournalBoxSprites();
    JournalState.QuestList.LeftX = g.ListX + 13;
    TGUI_Object* close = JournalState.Window->FindObject("b_Close");
    // Holds pointers to this window's close button, so it has to be filled again for every window
    // made.
    JournalKeys = {32, close, close, &JournalState.HotkeyHeld};
}

bool JournalScreen_PrepareOpen()
{
    JournalState.HotkeyHeld = false;
    // The entries come first, as the rows are made from them. With a window, the rows follow
    // later, in the handler's open state, where they can be measured in its fonts.
    RebuildQuestEntries();
    SetMapFrozen(true);
    JournalState.NewQuestCounter = 0;
    if (JournalState.Window == nullptr) {
        RebuildJournal();
        std::fprintf(stderr, "Journal: %zu quest rows; the journal window is not built\n", JournalState.QuestList.Rows.size());
        return false;
    }
    SetWindowLabelText(*JournalState.Window, "c_MapName", GetScenarioDisplayName(u""));
    return true;
}

void JournalScreen_Open(TGUI_Object*)
{
    if (JournalScreen_PrepareOpen())
        RequestScreenOpen(JournalState.Window, &JournalState.HotkeyHeld);
}

void JournalScreen_Close(TGUI_Object*)
{
    if (JournalState.Window != nullptr)
        RequestScreenClose(JournalState.Window);
    // Undoes the freeze of JournalScreen_PrepareOpen, which is set even when there is no window,
    // so this stands outside the test.
    SetMapFrozen(false);
}

void JournalScreen_WindowHandler(int32_t state, TGUI_Window* window)
{
    switch (state) {
    case GUI_STATE_OPEN: {
        SetCursorKind(TCursorKind::Normal);
        // The journal always opens on the main quests, scrolled to the top, whatever filter was
        // chosen last. This call also builds the rows for this opening.
        ChooseJournalFilter(QuestFilterMain);
        if (JournalState.Window != nullptr) {
            const int32_t x = JournalState.Window->GetValue("s_Map.x"), y = JournalState.Window->GetValue("s_Map.y");
            PlaceMiniMap(x, y, JournalState.Window->GetValue("s_Map.width"), JournalState.Window->GetValue("s_Map.height"), false);
            TakeMiniMapCover();
            PlaceJournalMapInput();
        }
        UpdateMiniMapView();
        UpdateJournalZoomLabel();
        StartQuestMarkerEffect();
        // The map at rest behind the journal, blurred once.
        RenderMapBackdrop();
        SetSceneBlur(window->DrawScene, true);
        BetaLogWriteWindowEvent(window->Name, GUI_STATE_OPEN);
        ShowEventTutorial(-1);
        PlayJournalSound(ScreenSounds().WindowMAppear);
        break;
    }
    case GUI_STATE_ACTIVE:
        // Input runs before drawing, so a scroll or an opened row shows in the same frame.
        JournalInput();
        DrawBlurredBackdrop(window->DrawScene);
        RunScreenActiveFrame(*window, DrawJournalOwn, &JournalKeys);
        SetSceneBlur(window->DrawScene, false);
        break;
    // Neither JournalInput nor DrawJournalOwn runs in this state, so the list does not scroll or
    // take clicks.
    case GUI_STATE_INACTIVE:
        DrawBlurredBackdrop(window->DrawScene);
        window->Draw();
        break;
    case GUI_STATE_CLOSE:
        // Back to the map's scroll.
        PlaceMiniMap(10, 37, 300, 300, true);
        UpdateMiniMapView();
        BetaLogWriteWindowEvent(window->Name, GUI_STATE_CLOSE);
        PlayJournalSound(ScreenSounds().WindowMDisappear);
        RefreshMapScene();
        break;
    case GUI_STATE_DESTROY:
        // The input object has to go while JournalState.Window is still set. Clearing the pointer
        // then makes the other functions treat the journal as not built; the row labels stay until
        // the next JournalScreen_Create.
        FreeJournalMapInput();
        JournalState.Window = nullptr;
        break;
    default:
        break;
    }
}
