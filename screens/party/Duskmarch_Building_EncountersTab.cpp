// The Encounters tab in the building window (see the header).
#include "screens/party/Duskmarch_Building_EncountersTab.h"

#include <algorithm>
#include <map>
#include <string>

#include "engine/QX9_System.h"
#include "model/Support.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/story/StoryEvents.h"
#include "model/tables/Global.h"
#include "model/tables/Global_Texts.h"
#include "model/world/World_Access.h"
#include "model/world/World_Tables.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "render/QX9_Render.h"
#include "render/resources/QX9_Render_Fonts.h"
#include "render/QX9_Render_Sprites.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/kit/Duskmarch_SharedTables.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/panels/Duskmarch_PersIcon.h"
#include "screens/map/events/Duskmarch_EventText.h"
#include "screens/party/Duskmarch_Building.h"
#include "screens/party/Duskmarch_BuildingState.h"
#include "screens/party/Duskmarch_Building_Encounters.h"
#include "screens/party/Duskmarch_Building_Hire.h"

namespace {

constexpr uint32_t EncounterBlack = 0xFF000000u;
// A preamble wraps into this many lines at most; the list shows what fits.
constexpr int32_t EncounterPreambleLines = 64;
constexpr int32_t EncounterPreambleWidth = 280;
constexpr int32_t EncounterPreambleHeight = 105;

struct TEncounterSprites {
    // -1 stands for a sprite not loaded, here and in the other fields. The set is loaded by
    // CreateEncounterRows and shared by all rows.
    int32_t RowBackground = -1;
    int32_t Beer = -1;
    int32_t TalkNormal = -1;
    int32_t TalkHover = -1;
    int32_t TalkPressed = -1;
    // The "Building\" pictures preamble tags named, by file name.
    std::map<std::u16string, int32_t> Named;
};
TEncounterSprites EncounterSprites;
// Only a pointer to the window's own object. FreeEncounterRows forgets it without deleting it, and
// LayoutEncounterList treats nullptr as a list at its top.
TGUI_ScrollBar* EncounterBar = nullptr;
// The list rectangle, read when the tab opens.
int32_t EncListX = 0, EncListY = 0, EncListWidth = 0, EncListHeight = 0;

std::u16string EncounterText(const std::string& key)
{
    return InterfaceTexts()(key);
}

std::u16string FilteredEventText(const std::u16string& text)
{
    std::u16string result;
    FilterEventText(text, result);
    return result;
}

void PrintEncounterTitle(TEncounterEntry& row, const std::u16string& text)
{
    const int32_t font = PartyFont(4);
    if (MainRender == nullptr || row.Title < 0 || font < 0 || font >= static_cast<int32_t>(MainRender->Fonts.size()))
        return;
    // An empty title is printed as a space, so a reused row still has its sprite printed anew and
    // does not depend on the title it had before.
    MainRender->Fonts[static_cast<size_t>(font)]->PrintTextWide(text.empty() ? u" " : text, row.Title, -1000,
                                                              EncounterBlack);
}

void FillEncounterPreamble(TEncounterEntry& row, const std::u16string& text)
{
    if (row.Preamble == nullptr)
        return;
    // Cleared before the font and text are tested, so a row without a preamble shows nothing
    // instead of the text of its last use.
    row.Preamble->Clear();
    const int32_t font = PartyFont(25);
    if (font >= 0 && !text.empty()) {
        row.Preamble->AddText(FilteredEventText(text), font, font, 1, 0, -1000);
        row.Preamble->SetLineSpacing(font, 1.2f);
    }
}

// The row's portrait shows the source sprite's picture at a size.
void SetEncounterPortrait(TEncounterEntry& row, int32_t source, int32_t width, int32_t height, int32_t x, int32_t y)
{
    // The flag stays 0 until the picture is really in place. With a missing sprite the function
    // returns early and DrawEncounterList draws no portrait for the row.
    row.HasPortrait = 0;
    row.PortraitX = x;
    row.PortraitY = y;
    if (MainRender == nullptr)
        return;
    T3D_Sprite* portrait = MainRender->Sprite_Get(row.Portrait);
    const T3D_Sprite* from = source >= 0 ? MainRender->Sprite_Get(source) : nullptr;
    if (portrait == nullptr || from == nullptr)
        return;
    // The row's own sprite takes the source's texture and gets its own size. The source sprite is
    // not resized, so one picture can serve several rows at once.
    portrait->SetTexture(from->Texture, 0);
    portrait->SetSize(-1, static_cast<float>(width), static_cast<float>(height));
    row.HasPortrait = 1;
}

int32_t EncounterUnitPortrait(int32_t type)
{
    // Valid types run from -UnitTypeMax to UnitTypeMax without 0, which means no type. The check
    // guards the table access below.
    if (type == 0 || type < -UnitTypeMax || type > UnitTypeMax)
        return -1;
    const int32_t icon = UnitTypes[type].Icons[1];
    // An icon number of 0 or less means the type has no portrait, and the caller then falls back
    // to another picture.
    return icon > 0 ? icon : -1;
}

// The picture "Building\<tag>" when the tag may name a file there and a
// file (not a folder: "." names the folder itself) exists; -1 else.
int32_t NamedEncounterPicture(const std::u16string& tag)
{
    if (!IsPreambleTagFileName(tag) || MainRender == nullptr)
        return -1;
    auto found = EncounterSprites.Named.find(tag);
    // Failures are remembered as well: a tag whose file does not exist is stored with -1, so later
    // fills do not ask the disk again. The entries last until FreeEncounterRows.
    if (found != EncounterSprites.Named.end())
        return found->second;
    std::string file = WindowsFolder + "Building\\";
    // The file name is plain ASCII: each other character becomes an underscore, while the cache is
    // still keyed by the unchanged tag.
    for (char16_t c : tag)
        file += c < 0x80 ? static_cast<char>(c) : '_';
    int32_t size = -1;
    int64_t stamp = -1;
    const int32_t sprite = GetFileInfo(file, size, stamp) ? LoadPictureSprite(file) : -1;
    EncounterSprites.Named[tag] = sprite;
    return sprite;
}

TEncounterEntry& NewEncounterRow()
{
    auto row = std::make_unique<TEncounterEntry>();
    // Taken before the row is appended, so it is the position the row will have in
    // EncounterEntries.
    const int32_t index = static_cast<int32_t>(BuildingState.EncounterEntries.size());
    if (MainRender != nullptr) {
        row->Portrait = NewInterfaceSprite();
        row->Title = NewInterfaceSprite();
    }
    // The button, preamble and label are plain pointers that no destructor shown here releases;
    // FreeEncounterRows takes them out of the window and deletes them.
    row->Button = new TGUI_Button(MainRender);
    row->Button->Normal = EncounterSprites.TalkNormal;
    row->Button->Hover = EncounterSprites.TalkHover;
    row->Button->Pressed = EncounterSprites.TalkPressed;
    // At least 1 in each direction, so the button keeps a valid size when its sprite gives none.
    row->Button->Width = std::max(1, SpriteWidth(EncounterSprites.TalkNormal));
    row->Button->Height = std::max(1, SpriteHeight(EncounterSprites.TalkNormal));
    row->Button->OnClick = TalkButtonClick;
    row->Button->Tag = index;
    // The window must not draw the row's objects itself: DrawEncounterList draws them inside the
    // list's clip rectangle, so that rows scrolled partly out are cut at the edge.
    row->Button->DrawnByWindow = 0;
    row->Preamble = new TGUI_StringList(MainRender, EncounterPreambleLines);
    row->Preamble->Width = EncounterPreambleWidth;
    row->Preamble->SetHeight(EncounterPreambleHeight);
    row->Preamble->Blending = 2;
    row->Preamble->DrawnByWindow = 0;
    row->Label = new TGUI_Label(MainRender);
    row->Label->SetFont(PartyFont(25));
    row->Label->SetBlending(2);
    row->Label->SetColor(EncounterBlack);
    // Centred on the button's middle, 47 from its left edge: the button
    // stands under the portrait, clear of the text beside it.
    row->Label->Align = 2;
    row->Label->Height = 26;
    row->Label->SetText(EncounterText("sTalk"));
    row->Label->DrawnByWindow = 0;
    if (BuildingState.Window != nullptr) {
        BuildingState.Window->AddObject(row->Button, "ba_Btn_Go", 0);
        BuildingState.Window->AddObject(row->Preamble, "ba_SL_Preamble", 0);
        BuildingState.Window->AddObject(row->Label, "ba_Btn_Lbl", 0);
        BuildingState.Window->MoveObjectLast(row->Label);
    }
    BuildingState.EncounterEntries.push_back(std::move(row));
    // The reference stays good when the list grows later, because the vector holds pointers and
    // the row itself does not move.
    return *BuildingState.EncounterEntries.back();
}

void HideEncounterRow(TEncounterEntry& row)
{
    // Besides hiding the objects this sets Event to 0, so TalkButtonClick ignores the row even if
    // a click still reaches its button.
    row.Shown = 0;
    row.Army = 0;
    row.Event = 0;
    for (TGUI_Object* object : {static_cast<TGUI_Object*>(row.Button), static_cast<TGUI_Object*>(row.Label),
                                static_cast<TGUI_Object*>(row.Preamble)})
        if (object != nullptr) {
            object->Visible = 0;
            object->Enabled = 0;
        }
    if (row.Preamble != nullptr)
        row.Preamble->Clear();
}

void ShowEncounterRow(TEncounterEntry& row, int32_t number)
{
    row.Shown = 1;
    if (row.Button != nullptr) {
        // The Tag is the row's index in EncounterEntries, counting events and armies together, and
        // TalkButtonClick looks the row up by it.
        row.Button->Tag = number;
        row.Button->Visible = row.Button->Enabled = 1;
    }
    if (row.Preamble != nullptr)
        row.Preamble->Visible = row.Preamble->Enabled = 1;
    if (row.Label != nullptr)
        row.Label->Visible = 1;
}


} // namespace

void CreateEncounterRows()
{
    if (MainRender != nullptr) {
        const std::string building = WindowsFolder + "Building\\";
        const std::string common = WindowsFolder + "Common\\";
        EncounterSprites.RowBackground = LoadSprite(building + "slot_talk.DDS", 0);
        EncounterSprites.Beer = LoadSprite(building + "Beer.DDS", 0);
        EncounterSprites.TalkNormal = LoadSprite(common + "button_talk1_inactive.DDS", 0);
        EncounterSprites.TalkHover = LoadSprite(common + "button_talk1_active.DDS", 0);
        EncounterSprites.TalkPressed = LoadSprite(common + "button_talk1_click.DDS", 0);
    }
    EncounterBar = dynamic_cast<TGUI_ScrollBar*>(FindBuildingObject("sb_eBar"));
    if (EncounterBar != nullptr) {
        // Moving the bar runs the layout again, which reads the new position from the bar. No
        // refill is needed, as scrolling changes only places.
        EncounterBar->OnOverPressed = LayoutEncounterList;
        EncounterBar->SetPosition(0);
    }
    BuildingState.EncounterShownRows = 0;
}

void HideEncounterRows()
{
    // The rows are kept with their objects and sprites and only emptied, so the next fill can use
    // them again.
    for (auto& row : BuildingState.EncounterEntries)
        HideEncounterRow(*row);
    BuildingState.EncounterShownRows = 0;
}

void FreeEncounterRows()
{
    for (auto& row : BuildingState.EncounterEntries) {
        for (TGUI_Object* object : {static_cast<TGUI_Object*>(row->Button), static_cast<TGUI_Object*>(row->Label),
                                    static_cast<TGUI_Object*>(row->Preamble)}) {
            if (object == nullptr)
                continue;
            // The object leaves the window before it is deleted; otherwise the window would keep a
            // pointer to freed memory.
            if (BuildingState.Window != nullptr)
                BuildingState.Window->RemoveObject(object);
            delete object;
        }
        FreeSprite(row->Portrait);
        FreeSprite(row->Title);
    }
    BuildingState.EncounterEntries.clear();
    for (int32_t* sprite : {&EncounterSprites.RowBackground, &EncounterSprites.Beer, &EncounterSprites.TalkNormal,
                            &EncounterSprites.TalkHover, &EncounterSprites.TalkPressed})
        FreeSprite(*sprite);
    for (auto& [name, sprite] : EncounterSprites.Named)
        FreeSprite(sprite);
    // Emptied after its sprites are freed, so a later lookup loads the picture again instead of
    // finding a freed sprite number.
    EncounterSprites.Named.clear();
    EncounterBar = nullptr;
    BuildingState.EncounterShownRows = 0;
}

void FillBuildingEncounterList()
{
    if (BuildingState.Window == nullptr)
        return;
    // If the tab is still hidden it is switched on only while the window is active, inactive or
    // flying in. In other states, such as the flight out, the list is left alone and only the
    // resource panel is placed.
    if (BuildingState.Window->GetValue("Enc.vis") == 0) {
        const int32_t state = BuildingState.Window->State;
        if (state == GUI_STATE_ACTIVE || state == GUI_STATE_INACTIVE || state == BuildingStateIntro) {
            BuildingState.Window->SetVariableInt("Enc.vis", 1, true);
            ArrangeBuildingWindow();
        } else {
            PlaceResourcePanelForBuilding();
            return;
        }
    }
    // Read after the arrangement above, which may have moved the list. The layout and the drawing
    // use these stored values until the next fill.
    EncListX = BuildingState.Window->GetValue("_Enc_List.X");
    EncListY = BuildingState.Window->GetValue("_Enc_List.Y");
    EncListWidth = BuildingState.Window->GetValue("_Enc_List.Width");
    EncListHeight = BuildingState.Window->GetValue("_Enc_List.Height");
    HideEncounterRows();
    const int32_t events = static_cast<int32_t>(ActionEvents.size());
    const int32_t armies = static_cast<int32_t>(BuildingState.ArmiesInBuilding.size());
    // Events come first and armies after them. With two events and one army, rows 0 and 1 show the
    // events and row 2 shows army entry 0. Rows are made only when the list is shorter than
    // needed, one for each step at most.
    for (int32_t i = 0; i < events + armies; i++) {
        if (static_cast<int32_t>(BuildingState.EncounterEntries.size()) <= i)
            NewEncounterRow();
        if (i < events)
            FillEventEncounter(i);
        else
            FillArmyEncounter(i - events);
    }
    // Set before the layout, which works out the scroll range from it.
    BuildingState.EncounterShownRows = events + armies;
    LayoutEncounterList(nullptr);
    PlaceResourcePanelForBuilding();
}

void FillEventEncounter(int32_t i)
{
    if (i < 0 || static_cast<size_t>(i) >= ActionEvents.size() ||
        static_cast<size_t>(i) >= BuildingState.EncounterEntries.size())
        return;
    TEncounterEntry& row = *BuildingState.EncounterEntries[static_cast<size_t>(i)];
    const int32_t event = ActionEvents[static_cast<size_t>(i)];
    row.Event = event;
    row.Army = 0;
    // An event number without an entry in the text table gives nullptr, and the row then has an
    // empty title and preamble instead of reading past the table.
    const TStoryEventText* texts =
        event >= 0 && static_cast<size_t>(event) < StoryEventTexts.size() ? &StoryEventTexts[static_cast<size_t>(event)]
                                                                          : nullptr;
    PrintEncounterTitle(row, texts != nullptr ? FilteredEventText(StripTextComment(texts->Title)) : u"");
    const TPreamble preamble = ParsePreamble(texts != nullptr ? texts->Text : u"");
    const int32_t type = preamble.Tag.empty() ? 0 : FindSpeakerUnitType(preamble.Tag);
    // The portrait is chosen in steps: the icon of the unit type the tag names, then a picture
    // file of the tag's name, then the beer picture. An empty tag goes straight to the last one,
    // as it names neither a type nor a file.
    const int32_t unitPortrait = EncounterUnitPortrait(type);
    if (unitPortrait >= 0) {
        SetEncounterPortrait(row, unitPortrait, 89, 110, 4, 5);
    } else {
        const int32_t named = NamedEncounterPicture(preamble.Tag);
        SetEncounterPortrait(row, named >= 0 ? named : EncounterSprites.Beer, 89, 110, 4, 5);
    }
    if (row.Label != nullptr)
        row.Label->SetText(EncounterText(EncounterCaptionKey(preamble.Tag, unitPortrait >= 0)));
    FillEncounterPreamble(row, preamble.Text);
    ShowEncounterRow(row, i);
}

void FillArmyEncounter(int32_t i)
{
    const int32_t events = static_cast<int32_t>(ActionEvents.size());
    // Clamped to 0 so that a negative number does not turn into a huge unsigned index; the check
    // that follows still rejects it.
    const size_t index = static_cast<size_t>(events) + static_cast<size_t>(std::max(0, i));
    if (i < 0 || static_cast<size_t>(i) >= BuildingState.ArmiesInBuilding.size() ||
        index >= BuildingState.EncounterEntries.size())
        return;
    TEncounterEntry& row = *BuildingState.EncounterEntries[index];
    const TArmyEventEntry entry = BuildingState.ArmiesInBuilding[static_cast<size_t>(i)];
    row.Event = entry.Event;
    row.Army = entry.Army;
    // Army numbers outside 0..MapArmyMax have no entry in ArmyTexts, so their row gets an empty
    // title and the leader form of the talk text.
    const bool named = entry.Army >= 0 && entry.Army <= MapArmyMax;
    const TTextInfo* text = named ? &ArmyTexts[entry.Army] : nullptr;
    PrintEncounterTitle(row, text != nullptr ? StripTextComment(text->Name) : u"");
    int32_t type = 0;
    if (entry.Army >= 0 && static_cast<size_t>(entry.Army) < ArmyUnits.size())
        for (int32_t slot = 1; slot <= 15 && type == 0; slot++)
            type = ArmyUnits[static_cast<size_t>(entry.Army)][slot].UnitType;
    const int32_t portrait = EncounterUnitPortrait(type);
    SetEncounterPortrait(row, portrait >= 0 ? portrait : EncounterSprites.Beer, 89, 106, 3, 9);
    if (row.Label != nullptr)
        row.Label->SetText(EncounterText(portrait >= 0 ? "sTalk" : "sListen"));
    const std::u16string talk =
        ArmyTalkText(text != nullptr ? text->Suffix : u"", OS_AnsiToWide(GetArmyLogName(entry.Army)),
                     EncounterText("sTalkWith"), EncounterText("sTalkWithLeader"));
    FillEncounterPreamble(row, talk);
    // Passes the index among all rows, not i, since the click looks up the combined list. With two
    // events, army entry 0 gets number 2.
    ShowEncounterRow(row, static_cast<int32_t>(index));
}

void LayoutEncounterList(TGUI_Object*)
{
    const double position = EncounterBar != nullptr ? EncounterBar->Position : 0.0;
    const int32_t scroll = EncounterScrollOffset(BuildingState.EncounterShownRows, position);
    const int32_t x = EncListX, y = EncListY;
    for (int32_t k = 0; k < static_cast<int32_t>(BuildingState.EncounterEntries.size()); k++) {
        TEncounterEntry& row = *BuildingState.EncounterEntries[static_cast<size_t>(k)];
        // With five rows and the bar at 0.5 the scroll is 160: row 0 lies at -160, above the list,
        // and row 1 at its top. The drawing uses the same stored offset, so pictures and buttons
        // move together.
        row.Offset = EncounterRowOffset(k, scroll);
        if (row.Shown == 0)
            continue;
        if (row.Button != nullptr) {
            row.Button->X = x;
            row.Button->Y = y + row.Offset + 115;
            // A button scrolled out of the list takes no clicks.
            const bool inside = row.Button->Y >= y && row.Button->Y + row.Button->Height <= y + EncListHeight;
            // The button must lie wholly inside the list to be active; one cut by the upper or
            // lower edge is switched off, though DrawEncounterList still paints the part that
            // shows.
            row.Button->Visible = row.Button->Enabled = inside ? 1 : 0;
            if (row.Label != nullptr) {
                // The label is placed from the button's position, so it has to follow the lines
                // that move the button.
                row.Label->X = row.Button->X + 47;
                row.Label->Y = row.Button->Y + 4;
            }
        }
        if (row.Preamble != nullptr) {
            row.Preamble->X = x + 100;
            row.Preamble->Y = y + row.Offset + 28;
        }
    }
}

void DrawEncounterList()
{
    if (BuildingState.Window == nullptr || MainRender == nullptr)
        return;
    const int32_t scene = BuildingState.Window->DrawScene;
    const int32_t x = EncListX, y = EncListY;
    // Everything drawn up to the matching pop is cut to the list rectangle, 5 pixels wider on the
    // right. The loop leaves only by continue, so the pop is always reached.
    MainRender->ClipRect_Push(scene, x, y, x + EncListWidth + 5, y + EncListHeight, false);
    for (auto& entry : BuildingState.EncounterEntries) {
        TEncounterEntry& row = *entry;
        if (row.Shown == 0)
            continue;
        const int32_t top = y + row.Offset;
        // Drawn first, as the other parts of the row lie on top of it.
        DrawSpriteAt(EncounterSprites.RowBackground, x, top, -1);
        if (row.Button != nullptr) {
            // Kept and put back after drawing, so that showing a partly visible button does not
            // undo what the layout decided.
            const uint8_t visible = row.Button->Visible;
            row.Button->Visible = 1; // drawn even when only partly inside, clipped
            row.Button->Draw(scene);
            row.Button->Visible = visible;
        }
        if (row.Label != nullptr)
            row.Label->Draw(scene);
        if (row.Preamble != nullptr)
            row.Preamble->Draw(scene);
        const T3D_Sprite* title = MainRender->Sprite_Get(row.Title);
        // Half the title's width, so the title is centred 238 from the list's left edge: one 100
        // wide starts at 188.
        const int32_t h = title != nullptr ? RoundHalfEven(title->Width) / 2 : 0;
        DrawSpriteAt(row.Title, x + 238 - h, top + 5, -1);
        if (row.HasPortrait != 0)
            DrawSpriteAt(row.Portrait, x + row.PortraitX, top + row.PortraitY, -1);
    }
    MainRender->ClipRect_Pop(scene);
}

void TalkButtonClick(TGUI_Object* button)
{
    if (button == nullptr || button->Tag < 0 ||
        static_cast<size_t>(button->Tag) >= BuildingState.EncounterEntries.size())
        return;
    const TEncounterEntry& row = *BuildingState.EncounterEntries[static_cast<size_t>(button->Tag)];
    // A row left over from an earlier fill, or an army entry without an event, starts no talk.
    if (row.Shown == 0 || row.Event <= 0)
        return;
    // The talk is requested even when there is no window. Only the hiding below needs one.
    StartEncounterTalk(row.Event, row.Army);
    if (BuildingState.Window == nullptr)
        return;
    // Switches off the panels of the other tabs along with this one, so the building's lists are
    // out of the way of the talk. The variables take effect on the layout through the arrangement
    // that follows.
    for (const char* name : {"Enc.vis", "Hire.vis", "Hire.count", "Trade.vis", "Actions.vis"})
        BuildingState.Window->SetVariableInt(name, 0, true);
    ArrangeBuildingWindow();
}
