/*
 * Runs the dialog that previews an assault by writing a trial battle's outcome into the live army
 * records and undoing it on leaving. AssaultScreen_Open only requests the window; the handler's
 * open step then saves both armies' blocks, sets up the battle from AttackerSide and DefenderSide
 * and copies its results into the records the panels show. The save has to come before the
 * preview, and the restore before the armies are used for anything else. Both buttons therefore
 * restore at once, and the window's close step restores again for the case that neither button was
 * pressed.
 */
#include "screens/map/Duskmarch_Assault.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "battle/Battle.h"
#include "battle/BattleArena.h"
#include "battle/BattleSide.h"
#include "engine/sound/QX9_Sound.h"
#include "model/ai/AIMain_Targets.h"
#include "model/ai/AIMain_Walking.h"
#include "model/world/World_Access.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Scenes.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/terrain/Landscape_Pipeline.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/kit/Duskmarch_SharedTables.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Sound.h"
#include "model/ai/AIMain_PlayerBattle.h"
#include "screens/map/Duskmarch_Map_Private.h"
#include "screens/map/Duskmarch_MapHooks.h"
#include "screens/map/Duskmarch_AssaultState.h"
#include "screens/map/Duskmarch_MapState.h"

TAssaultState AssaultState;

TGUI_GraphicWindow* AssaultWindow()
{
    return AssaultState.Window;
}


namespace {

TScreenHotkeys AssaultKeys;

void AssaultSound(int32_t id)
{
    // An id of 0 or less means no sound.
    if (id > 0 && SoundDevice != nullptr)
        Sound_Play(id, true, false);
}

bool AssaultWindowOpen(const TGUI_Window* window)
{
    return GUI_WindowShown(window);
}

// The map behind the dialog, blurred; the blur goes off again once the
// dialog's own frames are drawn over it.
void SetAssaultBlur(bool on)
{
    if (AssaultState.Window != nullptr)
        SetSceneBlur(AssaultState.Window->DrawScene, on);
}

void DrawAssaultPanels()
{
    AssaultState.ArmyPanel.Draw();
    AssaultState.EnemyPanel.Draw();
}

void PlaceAssaultPanel(TArmyPanel& panel, int32_t army, const char* frame)
{
    // The frame name is the prefix of two window values, so "s_Army" reads "s_Army.X" and
    // "s_Army.Y". With a frame at 100, 50 the panel is laid out from 103, 52; without a window it
    // starts at 3, 2.
    panel.SetArmy(army);
    int32_t x = 0, y = 0;
    if (AssaultState.Window != nullptr) {
        x = AssaultState.Window->GetValue(std::string(frame) + ".X");
        y = AssaultState.Window->GetValue(std::string(frame) + ".Y");
    }
    // Rows 105 apart, each row 40 further in, as the battle lines stand.
    panel.Layout(x + 3, y + 2, 40, 105);
    panel.SetEnabled(true);
}

void OpenAssault()
{
    SetCursorKind(TCursorKind::Normal);
    RenderMapBackdrop();
    SetAssaultBlur(true);
    const int32_t army = AttackerSide.Army;
    const int32_t enemy = DefenderSide.Army;
    // This must stay ahead of ApplyAssaultPreview: a save taken later would hold the previewed
    // values, and the restore would make them permanent.
    SaveAssaultBlocks(army, enemy);

    const TCellXZ cell = FindArmy(PlayerArmy) != nullptr ? GameArmies[PlayerArmy].Cell : TCellXZ{};
    const TArenaChoice arena = ChooseBattleArena(cell.X, cell.Z);
    // The battle object is made on first need and reused; Init sets it up anew at each opening.
    if (!CurrentBattle)
        CurrentBattle = std::make_unique<TBattle>();
    CurrentBattle->Init(AttackerSide, DefenderSide, arena.ArenaKind, GetBattleLightVariant(0, GameClock), PlayerSide1);
    ApplyAssaultPreview(*CurrentBattle);

    // The panels get their armies after the preview is written, so they show the records with the
    // volley already taken.
    PlaceAssaultPanel(AssaultState.ArmyPanel, army, "s_Army");
    PlaceAssaultPanel(AssaultState.EnemyPanel, enemy, "s_Enemy");
    // The battle's tidy-up goes into copies: the sides the map built stay as
    // they were, so that the battle the player begins takes the opening
    // volley once, not twice.
    auto finished = std::make_unique<TBattleSide[]>(2);
    CurrentBattle->Finish(finished[0], finished[1]);
    ShowEventTutorial(-1);
    AssaultSound(ScreenSounds().WindowMAppear);
}

void CloseAssault()
{
    // After a button press this finds nothing left to restore. It matters when the window closes
    // some other way, and it comes before the map scene is refreshed.
    RestoreAssaultBlocks();
    // Active frames already switch the blur off, but a dialog closed before its first active frame
    // would leave it on.
    SetAssaultBlur(false);
    if (AssaultWindowOpen(MapState.Window))
        RefreshMapScene();
    AssaultState.HotkeyHeld = false;
    AssaultSound(ScreenSounds().WindowMDisappear);
}

} // namespace

void SaveAssaultBlocks(int32_t army, int32_t enemy)
{
    // Clearing both marks first keeps an earlier save from being restored into an army that is not
    // found this time.
    AssaultState.SavedArmy = AssaultState.SavedEnemy = -1;
    if (const TArmyUnits* units = FindArmyUnits(army)) {
        // A raw byte copy is valid only while TArmyUnits owns no memory: with a string or vector
        // inside, both copies would free the same buffer.
        std::memcpy(static_cast<void*>(&AssaultState.SavedArmyUnits), units, sizeof(TArmyUnits));
        AssaultState.SavedArmy = army;
    }
    // When both sides name the same army, its block is already saved above.
    if (const TArmyUnits* units = FindArmyUnits(enemy); units != nullptr && enemy != army) {
        std::memcpy(static_cast<void*>(&AssaultState.SavedEnemyUnits), units, sizeof(TArmyUnits));
        AssaultState.SavedEnemy = enemy;
    }
}

bool RestoreAssaultBlocks()
{
    bool restored = false;
    if (TArmyUnits* units = FindArmyUnits(AssaultState.SavedArmy)) {
        std::memcpy(static_cast<void*>(units), &AssaultState.SavedArmyUnits, sizeof(TArmyUnits));
        restored = true;
    }
    if (TArmyUnits* units = FindArmyUnits(AssaultState.SavedEnemy)) {
        std::memcpy(static_cast<void*>(units), &AssaultState.SavedEnemyUnits, sizeof(TArmyUnits));
        restored = true;
    }
    // With the marks back at -1 a second call changes nothing, so it cannot overwrite what
    // happened to the armies after the first restore.
    AssaultState.SavedArmy = AssaultState.SavedEnemy = -1;
    return restored;
}

void ApplyAssaultPreview(const TBattle& battle)
{
    // Sides, personages and army slots all count from 1 here, so index 0 is skipped.
    for (int32_t s = 1; s <= 2; s++) {
        const TBattleSide& side = battle.Sides[s];
        TArmyUnits* units = FindArmyUnits(side.Army);
        if (units == nullptr)
            continue;
        const int32_t count = std::clamp(side.PersonageCount, 0, ArmySlotCount);
        for (int32_t k = 1; k <= count; k++) {
            const TPersonage& copy = side.Personages[k];
            // A personage's place in the battle side can differ from its slot in the army. If
            // ArmySlot[2] is 5 and personage 2 has 37 hits left, record 5 gets the 37; with 1 hit
            // left, record 5 would keep its old values.
            const int32_t slot = side.ArmySlot[k];
            if (copy.Hits <= 1 || slot < 1 || slot > ArmySlotCount)
                continue;
            TPersonage& record = (*units)[slot];
            record.Hits = copy.Hits;
            record.Mana = copy.Mana;
            record.Effects = copy.Effects;
            // Only the preview loses the debts; the restore brings them back with the rest of the
            // block.
            record.UpkeepDebt = 0;
            record.HitsDebt = 0;
        }
    }
}

void AssaultScreen_Create()
{
    AssaultState.Window = CreateScreenWindow("Assault", AssaultScreen_WindowHandler);
    const struct {
        const char* Label;
        const char* Key;
    } labels[] = {{"c_Title", "TitleAssault"}, {"c_Info", "Assault_Info"},       {"c_Ask", "Assault_Ask"},
                  {"c_Army", "Assault_Army"},  {"c_ArmyEnemy", "Assault_Enemy"}, {"c_Yes", "Assault_Begin"},
                  {"c_No", "Assault_End"}};
    // Without the interface texts the labels keep what the window was created with.
    if (const TTextSection texts = InterfaceTexts())
        for (const auto& l : labels)
            SetWindowLabelText(*AssaultState.Window, l.Label, texts(l.Key));
    TGUI_Object* yes = AssaultState.Window->FindObject("b_Yes");
    TGUI_Object* no = AssaultState.Window->FindObject("b_No");
    if (yes != nullptr)
        yes->OnClick = AssaultScreen_Begin;
    if (no != nullptr)
        no->OnClick = AssaultScreen_Withdraw;
    // The panels only show: nothing is dragged in a preview that is undone.
    AssaultState.ArmyPanel.Create(AssaultState.Window, PanelInfo);
    AssaultState.EnemyPanel.Create(AssaultState.Window, PanelInfo);
    AssaultKeys = {32, yes, no, &AssaultState.HotkeyHeld};
}

void AssaultScreen_Open()
{
    // Returning here, before the map is frozen and its clock stopped, keeps the map from standing
    // still with no dialog to release it.
    if (AssaultState.Window == nullptr) {
        std::fprintf(stderr, "Assault: the dialog is not built\n");
        return;
    }
    RequestScreenOpen(AssaultState.Window, &AssaultState.HotkeyHeld);
    SetMapFrozen(true);
    MapState.ClockRun = 0;
}

void AssaultScreen_WindowHandler(int32_t state, TGUI_Window* window)
{
    switch (state) {
    case GUI_STATE_OPEN:
        OpenAssault();
        break;
    case GUI_STATE_ACTIVE:
        // The backdrop goes first because the dialog and its panels are drawn over it.
        DrawBlurredBackdrop(window->DrawScene);
        RunScreenActiveFrame(*window, DrawAssaultPanels, &AssaultKeys);
        SetAssaultBlur(false);
        break;
    case GUI_STATE_INACTIVE:
        DrawBlurredBackdrop(window->DrawScene);
        window->Draw();
        DrawAssaultPanels();
        break;
    case GUI_STATE_CLOSE:
        CloseAssault();
        break;
    case GUI_STATE_DESTROY:
        AssaultState.ArmyPanel.Destroy();
        AssaultState.EnemyPanel.Destroy();
        AssaultState.Window = nullptr;
        break;
    default:
        break;
    }
}

void AssaultScreen_Begin(TGUI_Object*)
{
    RequestScreenClose(AssaultState.Window);
    // The preview is undone before the battle takes the armies, not a frame
    // later when the window's close step runs.
    RestoreAssaultBlocks();
    MapScreenHooks.BattleLoading_Open();
}

void AssaultScreen_Withdraw(TGUI_Object*)
{
    RequestScreenClose(AssaultState.Window);
    RestoreAssaultBlocks();
    // Withdrawing drops the encounters still listed, releases the map and discards the stored
    // click before the march is ordered. The path is shown only if the army really sets off.
    EncounterList.clear();
    SetMapFrozen(false);
    MapState.Click = TMapClick{};
    if (OrderPlayerMarchToCell(MapState.LastFreeCell) == TMarchResult::Marching)
        VisualArmyPath_Show(PlayerArmy);
}
