/*
 * Builds the achievements window, fifty picture tiles with hints, and keeps the list of what is
 * unlocked. Tiles, sprites, hints and unlock numbers share one index, 1 to 50, which each tile
 * carries in its Tag. AchievementsScreen_Create must run first and makes the tiles unplaced; the
 * handler's opening callback marks the unlocked numbers, then lays the tiles out and picks their
 * sprites. AchievementsScreen_Free takes the screen down again. The window, tiles and unlocked
 * list live in AchievementsState throughout.
 */
#include "screens/front/menus/Duskmarch_Achievements.h"

#include <algorithm>
#include <ctime>

#include "engine/QX9_System.h"
#include "engine/files/QX9_System_DatFile.h"
#include "model/Support.h"
#include "platform/os/OS.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "render/QX9_Render.h"
#include "render/resources/QX9_Render_Fonts.h"
#include "render/QX9_Render_Scenes.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/front/Duskmarch_GameLoading.h"
#include "screens/front/menus/Duskmarch_AchievementsState.h"
#include "screens/front/menus/Duskmarch_TopScores.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/map/Duskmarch_Map.h"

#define DUSKMARCH_ACHIEVEMENT_ROW(a, b, c, d, e) a, b, c, d, e, a, b, c, d, e
// Five rows of ten make 50 entries, and the empty string in front of them fills index 0. The lists
// must match AchievementTileCount + 1: a smaller count would not compile, a larger one would leave
// null pointers at the end.
#define DUSKMARCH_ACHIEVEMENT_ALL(a, b, c, d, e)                                                                       \
    DUSKMARCH_ACHIEVEMENT_ROW(a, b, c, d, e), DUSKMARCH_ACHIEVEMENT_ROW(a, b, c, d, e),                                \
        DUSKMARCH_ACHIEVEMENT_ROW(a, b, c, d, e), DUSKMARCH_ACHIEVEMENT_ROW(a, b, c, d, e),                            \
        DUSKMARCH_ACHIEVEMENT_ROW(a, b, c, d, e)

const char16_t* const AchievementIconNames[AchievementTileCount + 1] = {
    u"", DUSKMARCH_ACHIEVEMENT_ALL(u"Albedo", u"Armor", u"Bless", u"Bull", u"Heal")};
const char16_t* const AchievementHints[AchievementTileCount + 1] = {
    u"", DUSKMARCH_ACHIEVEMENT_ALL(u"Astrology hint", u"Commander long hint", u"Front long hint",
                                   u"Lancer very very long hint", u"Leader super puper very long hint")};

#undef DUSKMARCH_ACHIEVEMENT_ALL
#undef DUSKMARCH_ACHIEVEMENT_ROW

TAchievementsState AchievementsState;

namespace {

// The local date and time as days since 30 December 1899.
double AchievementLocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_gmtoff is the local offset from UTC in seconds, and 25569 is the number of days from 30
    // December 1899 to 1 January 1970. Noon on that last day at offset 0 is 43200 seconds, giving
    // 25569.5.
    return (static_cast<double>(now) + static_cast<double>(local.tm_gmtoff)) / 86400.0 + 25569.0;
}

} // namespace

bool IsAchievementUnlocked(int32_t number)
{
    for (const TUnlockedAchievement& entry : AchievementsState.Unlocked)
        if (entry.Number == number && entry.Unlocked != 0)
            return true;
    return false;
}

void MarkAchievementUnlocked(int32_t number)
{
    // Keeps each number in the list once, with the time of its first unlocking.
    if (IsAchievementUnlocked(number))
        return;
    AchievementsState.Unlocked.push_back({number, 1, AchievementLocalNow()});
}

void LoadAchievementState()
{
    const std::string path = TopScoreFilePath();
    TDatFile file;
    file.Init();
    if (FileExistsMask(path)) {
        file.Open(path);
        file.Save(0);
        file.Done();
        // Later openings come here again; the numbers are then already listed, so nothing is
        // added.
        for (int32_t number : {1, 2, 5, 14, 23})
            MarkAchievementUnlocked(number);
        return;
    }
    file.ClearEntries();
    file.Save(48, path);
    file.Done();
}

TAchievementTilePlace AchievementTilePlace(int32_t wX, int32_t wY, int32_t tile)
{
    // Tiles count from 1, columns and rows from 0. Tile 23 has index 22, so column 2 and row 2: wX
    // + 240, wY + 240.
    const int32_t index = tile - 1;
    return {wX + 40 + (index % 10) * 100, wY + 40 + (index / 10) * 100};
}

// ---------------------------------------------------------------------------
// The window

namespace {

TGUI_Button* AchievementsYes = nullptr;

} // namespace

void AchievementsScreen_Create()
{
    TGUI_GraphicWindow* window = CreateYesOnlyWindow("Achievements", AchievementsScreen_WindowHandler,
                                                     AchievementsScreen_Close, AchievementsYes);
    AchievementsState.Window = window;

    for (int32_t i = 1; i <= AchievementTileCount; ++i) {
        // Locked and unlocked show the same picture.
        const std::string file = InterfaceFolder + "Common\\Icons\\Achievements\\" +
                                 OS_WideToMultiByte(OS_AnsiCodePage(), AchievementIconNames[i]);
        // The two sprites are loaded separately, and AchievementsScreen_Free frees each of them.
        // Without a renderer both are -1 and the tile is given no size here.
        AchievementsState.All[i].LockedSprite = MainRender != nullptr ? LoadSprite(file, 1) : -1;
        AchievementsState.All[i].UnlockedSprite = MainRender != nullptr ? LoadSprite(file, 1) : -1;
        auto* tile = new TGUI_Object(MainRender);
        tile->Tag = i;
        tile->OnEnter = AchievementsScreen_TileHint;
        tile->X = 0;
        tile->Y = 0;
        tile->Sprite = AchievementsState.All[i].LockedSprite;
        if (MainRender != nullptr && tile->Sprite >= 0) {
            tile->Width = SpriteWidth(tile->Sprite);
            tile->Height = SpriteHeight(tile->Sprite);
        }
        window->AddObject(tile, "", 0);
        AchievementsState.Tiles[i] = tile;
    }
    for (int32_t i = 0; i <= AchievementTileCount; ++i) {
        AchievementsState.All[i].Number = i;
        AchievementsState.All[i].Text1.clear();
    }
    // A newly made screen starts with nothing unlocked until its first opening.
    AchievementsState.Unlocked.clear();

    if (ConsoleEditLine() != nullptr)
        window->AddObject(ConsoleEditLine(), "", 0);
}

void AchievementsScreen_Layout()
{
    // Without a window the tiles are placed from 0, 0. Tiles not made yet are skipped, so a call
    // before AchievementsScreen_Create changes nothing.
    const int32_t wX = AchievementsState.Window != nullptr ? AchievementsState.Window->GetValue("w_.X") : 0;
    const int32_t wY = AchievementsState.Window != nullptr ? AchievementsState.Window->GetValue("w_.Y") : 0;
    for (int32_t i = 1; i <= AchievementTileCount; ++i) {
        TGUI_Object* tile = AchievementsState.Tiles[i];
        if (tile == nullptr)
            continue;
        const TAchievementTilePlace place = AchievementTilePlace(wX, wY, i);
        tile->X = place.X;
        tile->Y = place.Y;
        tile->Sprite = IsAchievementUnlocked(i) ? AchievementsState.All[i].UnlockedSprite
                                                : AchievementsState.All[i].LockedSprite;
    }
}

void AchievementsScreen_TileHint(TGUI_Object* object)
{
    // Tag indexes AchievementHints below, so anything outside 1 to 50 is turned away first.
    if (object == nullptr || HintListEmpty() || object->Tag < 1 || object->Tag > AchievementTileCount)
        return;
    THint& hint = MainHint();
    hint.Attach(HintCloseAwayFromOwner, HintOpenOverOwner, object, true, -1);
    hint.Clear(HintSmallFrame, 1);
    hint.NewLine();
    if (TGUI_StringList* list = hint.GetLineList())
        list->AddText(AchievementHints[object->Tag], FontSlots[25], FontSlots[25], 1, HintTextColour, -1000);
    hint.Layout();
}

namespace {

void AchievementsScreen_Open()
{
    // The order matters: the layout chooses each sprite from the list that the load has just
    // filled.
    LoadAchievementState();
    AchievementsScreen_Layout();
}

} // namespace

void AchievementsScreen_WindowHandler(int32_t state, TGUI_Window* window)
{
    // window must not be null here. HotkeyHeld lives in the state, so it lasts from one call to
    // the next.
    YesOnlyScreenHandler(state, *window, AchievementsYes, AchievementsState.HotkeyHeld, AchievementsScreen_Open,
                         nullptr);
}

void AchievementsScreen_Close(TGUI_Object*)
{
    // The Yes: the window closes and the map under it runs again.
    RequestScreenClose(AchievementsState.Window);
    SetMapFrozen(false);
}

void AchievementsScreen_Free()
{
    if (AchievementsState.Window != nullptr) {
        // The window leaves the list of open windows before it is deleted, or that list would keep
        // a dangling pointer.
        GUI_OpenWindows.erase(std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), AchievementsState.Window),
                              GUI_OpenWindows.end());
        // The console's edit line is not this screen's own: it is taken out of the window before
        // the window goes, and is not deleted itself.
        if (ConsoleEditLine() != nullptr)
            AchievementsState.Window->RemoveObject(ConsoleEditLine());
        for (TGUI_Object*& tile : AchievementsState.Tiles) {
            if (tile == nullptr)
                continue;
            AchievementsState.Window->RemoveObject(tile);
            delete tile;
            tile = nullptr;
        }
        delete AchievementsState.Window;
    }
    // Runs even without a window and over all 51 entries, so FreeSprite is also given the -1 of
    // entries that never had a sprite.
    for (tAllAchievements& entry : AchievementsState.All) {
        FreeSprite(entry.LockedSprite);
        FreeSprite(entry.UnlockedSprite);
    }
    AchievementsState.Window = nullptr;
    AchievementsYes = nullptr;
}
