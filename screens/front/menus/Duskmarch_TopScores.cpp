/*
 * Keeps the table of finished games in memory, moves it to and from its file, and shows its first
 * ten entries in a window with one Yes button. TopScoresScreen_Create builds the window, labels
 * and icons once. At each opening TopScoresScreen_ShowRows loads the table, or makes demonstration
 * entries when there is no file, and turns it into label texts, which TopScoresScreen_DrawRows
 * then draws frame by frame together with the icons. All of this meets in TopScoresState, where
 * entry i, achievement list i and row i belong together, so Create has to run before rows can be
 * filled or drawn.
 */
#include "screens/front/menus/Duskmarch_TopScores.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "engine/QX9_System.h"
#include "engine/files/QX9_System_DatFile.h"
#include "model/Support.h"
#include "platform/os/OS.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render.h"
#include "render/resources/QX9_Render_Fonts.h"
#include "render/QX9_Render_Scenes.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/front/Duskmarch_GameLoading.h"
#include "screens/front/Duskmarch_Loading.h"
#include "screens/front/menus/Duskmarch_Options.h"
#include "screens/front/Duskmarch_Replay.h"
#include "screens/front/menus/Duskmarch_TopScoresState.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/map/Duskmarch_Map.h"

TTopScoresState TopScoresState;

// The index is the achievement number kept in the file: value 9 draws "Bonus_Undead". Name 0 is
// loaded as well, but TopScoreRowIcons lets only 1..14 through, so it is not drawn in a row.
// Reordering the names changes the icons of saved games.
const char* const TopScoreIconNames[TopScoreIconCount] = {
    "Bonus_DuelOfHonor",  "Bonus_BlessedWeapon",    "Bonus_FlameOfFaith",  "Bonus_Poisoned", "Charact_DistantArmor",
    "Bonus_HolySoul",     "Bonus_TournamentWinner", "Bonus_TerribleCurse", "Skill_Book",     "Bonus_Undead",
    "Charact_MeleeArmor", "Bonus_Counterblow",      "Charact_Health",      "Unit_Companion", "Unit_Mercenary",
};

TTopScoreEntry MakeEmptyTopScoreEntry()
{
    TTopScoreEntry entry;
    // The whole record is cleared, padding and unused string room included, because WriteTopScores
    // puts its raw bytes in the file and leftovers in memory would go with them.
    std::memset(&entry, 0, sizeof(entry));
    entry.Difficulty = 2;
    return entry;
}

// Both tables are refilled to the same length, since the other functions use one index for an
// entry and its list.
void ResetTopScores()
{
    TopScoresState.Entries.assign(TopScoreEntryCount, MakeEmptyTopScoreEntry());
    TopScoresState.Achievements.assign(TopScoreEntryCount, {});
}

std::string TopScoreFilePath()
{
    return SavesFolder + TopScoreFileName;
}

namespace {

// The first section of that name wins. The result points into file.Entries, so it holds only as
// long as that list is not changed.
const TDatEntry* FindTopScoreSection(const TDatFile& file, const char* name)
{
    for (const TDatEntry& entry : file.Entries)
        if (DatEntryName(entry) == name)
            return &entry;
    return nullptr;
}

// A length byte read from a file can say more than the string has room for: 200 in a
// ShortString<32> becomes 32. Without this, reading the text would run on into the fields behind
// it.
template <int N> void ClampShortString(ShortString<N>& text)
{
    if (text.Length > N)
        text.Length = N;
}

// Reads both sections into the given tables; false on any mismatch.
bool ReadTopScoreSections(TDatFile& file, std::vector<TTopScoreEntry>& entries,
                          std::vector<std::vector<int32_t>>& lists)
{
    const TDatEntry* main = FindTopScoreSection(file, TopScoresMainSection);
    // The size and count are compared before anything is read, because the records are copied
    // straight over TTopScoreEntry objects.
    if (main == nullptr || main->ElementSize != sizeof(TTopScoreEntry) || main->ElementCount != TopScoreEntryCount)
        return false;
    entries.assign(TopScoreEntryCount, MakeEmptyTopScoreEntry());
    // 101 records of 324 bytes make 32724; a shorter read counts as a failure.
    const uint32_t mainBytes = TopScoreEntryCount * sizeof(TTopScoreEntry);
    if (file.ReadRecords(TopScoresMainSection, entries.data(), 0, TopScoreEntryCount) != mainBytes)
        return false;

    // The sum of the count bytes says how many numbers the second section must hold. It is at most
    // 101 * 255 = 25755, so it cannot overflow.
    uint32_t total = 0;
    for (TTopScoreEntry& entry : entries) {
        ClampShortString(entry.UserName);
        ClampShortString(entry.ScenarioName);
        ClampShortString(entry.PlayTime);
        total += entry.AchievementCount;
    }
    // WriteTopScores writes no record to this section when every list is empty, so its absence is
    // accepted as long as the counts add up to 0.
    const TDatEntry* variable = FindTopScoreSection(file, TopScoresVariableSection);
    lists.assign(TopScoreEntryCount, {});
    if (variable == nullptr)
        return total == 0;
    // This equality keeps the slices taken below inside the values read.
    if (variable->ElementSize != sizeof(int32_t) || variable->ElementCount != total)
        return false;
    std::vector<int32_t> values(total);
    if (total > 0 && file.ReadRecords(TopScoresVariableSection, values.data(), 0, static_cast<int32_t>(total)) !=
                         total * sizeof(int32_t))
        return false;
    // The numbers lie in one run without separators, and the counts alone cut it up. Counts of 2,
    // 0 and 3 give the slices 0..1, nothing, and 2..4.
    size_t next = 0;
    for (int32_t i = 0; i < TopScoreEntryCount; ++i) {
        lists[i].assign(values.begin() + static_cast<std::ptrdiff_t>(next),
                        values.begin() + static_cast<std::ptrdiff_t>(next + entries[i].AchievementCount));
        next += entries[i].AchievementCount;
    }
    // A section that does not unpack may have given bytes of the right
    // count that are not the scores.
    return file.DamagedEntry().empty();
}

} // namespace

bool ReadTopScores()
{
    TDatFile file;
    file.Init();
    bool read = false;
    // The file is read into local tables, so a failure halfway leaves the ones in TopScoresState
    // as they were.
    std::vector<TTopScoreEntry> entries;
    std::vector<std::vector<int32_t>> lists;
    if (file.Open(TopScoreFilePath()))
        read = ReadTopScoreSections(file, entries, lists);
    // There is no early return between Init and Done: the container is finished in the same way
    // whether the opening or the reading failed.
    file.Save(0);
    file.Done();
    if (!read)
        return false;
    // Both tables are replaced together, which keeps each list with its entry.
    TopScoresState.Entries = std::move(entries);
    TopScoresState.Achievements = std::move(lists);
    return true;
}

// Saving also tidies the tables in memory: lists are cut to 255 numbers and the counts are set
// anew from them.
bool WriteTopScores()
{
    // A table that was not filled yet is replaced by empty entries, so that the loop can index all
    // 101.
    if (TopScoresState.Entries.size() != static_cast<size_t>(TopScoreEntryCount))
        ResetTopScores();
    TDatFile file;
    file.Init();
    file.ClearEntries();
    for (int32_t i = 0; i < TopScoreEntryCount; ++i) {
        TTopScoreEntry& entry = TopScoresState.Entries[i];
        std::vector<int32_t>& list = TopScoresState.Achievements[i];
        // The count and the list are one fact; the list is cut to what a
        // count byte can say.
        if (list.size() > 255)
            list.resize(255);
        // The count comes from the list, whatever the entry said before; ReadTopScoreSections
        // refuses a file whose counts and numbers disagree.
        entry.AchievementCount = static_cast<uint8_t>(list.size());
        // The calls alternate between two sections, but within each one the records stay in entry
        // order, which the reader relies on when it hands the numbers out again.
        file.WriteRecords(TopScoresMainSection, &entry, 1, sizeof(TTopScoreEntry));
        for (int32_t value : list)
            file.WriteRecords(TopScoresVariableSection, &value, 1, sizeof(int32_t));
    }
    const bool written = file.Save(48, TopScoreFilePath());
    file.Done();
    return written;
}

// Repeating the table from the same seed depends on the order of the draws: a call to r added or
// moved here changes every value drawn after it.
void MakeDemoTopScores(std::mt19937& generator)
{
    // r(n) gives 0..n-1, both ends included, so n has to be at least 1.
    auto r = [&generator](int32_t n) { return std::uniform_int_distribution<int32_t>(0, n - 1)(generator); };
    TopScoresState.Entries.assign(TopScoreEntryCount, MakeEmptyTopScoreEntry());
    TopScoresState.Achievements.assign(TopScoreEntryCount, {});
    for (int32_t i = 0; i < TopScoreEntryCount; ++i) {
        TTopScoreEntry& entry = TopScoresState.Entries[i];
        entry.Id = i * 111;
        entry.UserName.Assign("Hero Player");
        entry.ScenarioName.Assign("The Sample March");
        const int32_t h = 1 + r(5);
        // The range is 10..59, so minutes, like seconds, have two digits without any padding, as
        // in "3:10:42".
        const int32_t m = 10 + r(50);
        const int32_t s = 10 + r(50);
        entry.PlayTime.Assign(std::to_string(h) + ":" + std::to_string(m) + ":" + std::to_string(s));
        entry.Score = r(60) * 50;
        entry.Experience = 1000 + r(3000);
        entry.Spare = 1234;
        entry.BattlesA = static_cast<uint16_t>(10 + r(30));
        entry.BattlesB = 10;
        // With 10..59 of 60 quests done the column shows between 17% and 98%.
        entry.QuestsDone = static_cast<uint16_t>(10 + r(50));
        entry.QuestsTotal = 60;
        entry.WoundsA = static_cast<uint16_t>(10 + r(20));
        entry.WoundsB = static_cast<uint16_t>(5 + r(10));
        entry.Difficulty = static_cast<uint8_t>(1 + r(3));
        entry.AchievementCount = static_cast<uint8_t>(i);
        // Entry i gets the numbers 1..i: row 0 has no icons and row 9 has nine. From entry 15 on
        // the lists also hold numbers that have no icon.
        for (int32_t v = 1; v <= i; ++v)
            TopScoresState.Achievements[i].push_back(v);
    }
}

void MakeDemoTopScores()
{
    // A repeatable table needs both test mode and a given seed. Otherwise the clock's count is cut
    // to its low 32 bits, which is enough to vary the table between runs.
    std::mt19937 generator(TestMode() && RunOptions.Seeded
                               ? RunOptions.Seed
                               : static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    MakeDemoTopScores(generator);
}

void LoadOrMakeTopScores()
{
    // A file that exists is not overwritten here, even when it cannot be read; the tables then
    // keep what they held before.
    if (FileExistsMask(TopScoreFilePath())) {
        ReadTopScores();
        return;
    }
    MakeDemoTopScores();
    WriteTopScores();
}

std::string TopScoreQuestsText(uint16_t done, uint16_t total)
{
    if (total == 0)
        return "0%";
    // The product is made in double, so it does not overflow. Under the default rounding mode
    // halves go to the even number: 1 of 8 is 12.5 and gives "12%", 3 of 8 is 37.5 and gives
    // "38%".
    const double percent = std::nearbyint(static_cast<double>(done) * 100.0 / total);
    return std::to_string(static_cast<int64_t>(percent)) + "%";
}

const char* TopScoreDifficultyKey(uint8_t difficulty)
{
    // The range check comes before the index, because the difficulty byte may come from a file. An
    // empty entry has 2 and so still gets a text.
    return difficulty >= 1 && difficulty <= 4 ? DifficultyTexts[difficulty] : nullptr;
}

int32_t TopScoreRowY(int32_t innerBorderY, int32_t row)
{
    // With the inner border at 100, row 2 stands at 100 + 80 + 100 = 280. The step of 50 leaves
    // room for a row's second line, 20 below the first.
    return innerBorderY + 80 + 50 * row;
}

std::vector<int32_t> TopScoreRowIcons(int32_t entry)
{
    std::vector<int32_t> icons;
    if (entry < 0 || static_cast<size_t>(entry) >= TopScoresState.Achievements.size())
        return icons;
    // The upper bound is the last index of TopScoresState.Icons, which the drawing indexes with
    // these values unchecked. The list 0, 3, 20, 7 gives 3, 7.
    for (int32_t value : TopScoresState.Achievements[entry])
        if (value >= 1 && value <= 14)
            icons.push_back(value);
    return icons;
}

int32_t TopScoreIconX(int32_t ml5X, int32_t k)
{
    // k counts the icons drawn, not places in the list, so skipped values leave no gap. With ml5X
    // 500 the fourth icon, k = 3, stands at 630.
    return ml5X + 10 + 40 * k;
}

// Only the sign of wheelSum counts, so a fast turn moves no further than a slow one. From 0.003 a
// step up would give -0.002 and is held at 0.
float TopScoresWheelStep(float position, int32_t wheelSum)
{
    constexpr float Step = 1.0f / 200.0f;
    if (wheelSum > 0) {
        position -= Step;
        if (position < 0.0f)
            position = 0.0f;
    } else if (wheelSum < 0) {
        position += Step;
        if (position > 1.0f)
            position = 1.0f;
    }
    return position;
}

// ---------------------------------------------------------------------------
// The window

namespace {

// Passed to CreateYesOnlyWindow and later to the shared handler. TopScoresScreen_Free clears this
// pointer but does not delete the button through it.
TGUI_Button* TopScoresYes = nullptr;

// The order the window procedure draws a row's labels in.
constexpr TTopScoreColumn TopScoreDrawOrder[TopScoreColumnCount] = {
    TopScoreNumber,  TopScoreName,   TopScoreScenario, TopScoreDifficulty, TopScoreTime,
    TopScoreBattles, TopScoreQuests, TopScoreWounds,   TopScoreScore,      TopScoreExperience};

std::u16string TopScoreWide(const std::string& ansi)
{
    return OS_AnsiToWide(ansi);
}

std::u16string TopScoreNumberText(int64_t value)
{
    const std::string text = std::to_string(value);
    // Copying char by char is enough here, as digits and a minus sign have the same codes in
    // UTF-16.
    return std::u16string(text.begin(), text.end());
}

} // namespace

const char* TopScoreColumnLayout(TTopScoreColumn column)
{
    // These follow the enum's order, where quests come before time, and not TopScoreDrawOrder. A
    // column moved in the enum has to be moved here too.
    static const char* const names[TopScoreColumnCount] = {
        "c_Num.X",  "c_UserName.X", "c_Scenario.X", "c_DifLevel1.X", "c_Quests1.X",
        "c_Time.X", "c_Wounds1.X",  "c_Battles1.X", "c_Scores.X",    "c_Experience.X"};
    return column >= 0 && column < TopScoreColumnCount ? names[column] : "";
}

bool TopScoreColumnOnSecondLine(TTopScoreColumn column)
{
    return column == TopScoreTime || column == TopScoreBattles || column == TopScoreQuests ||
           column == TopScoreExperience;
}

std::u16string TopScoreColumnText(TTopScoreColumn column, int32_t entry)
{
    // An entry outside the table gives an empty text, so a row without an entry shows blank.
    if (entry < 0 || static_cast<size_t>(entry) >= TopScoresState.Entries.size())
        return u"";
    const TTopScoreEntry& e = TopScoresState.Entries[static_cast<size_t>(entry)];
    switch (column) {
    case TopScoreNumber:
        // The number is the index itself, so the first row shows 0.
        return TopScoreNumberText(entry);
    case TopScoreName:
        return TopScoreWide(e.UserName.Str());
    case TopScoreScenario:
        return TopScoreWide(e.ScenarioName.Str());
    case TopScoreDifficulty: {
        const char* key = TopScoreDifficultyKey(e.Difficulty);
        if (key == nullptr)
            return u"";
        return InterfaceTexts()(key);
    }
    case TopScoreTime:
        return TopScoreWide(e.PlayTime.Str());
    case TopScoreBattles:
        return TopScoreNumberText(e.BattlesA);
    case TopScoreQuests:
        return TopScoreWide(TopScoreQuestsText(e.QuestsDone, e.QuestsTotal));
    case TopScoreWounds:
        return TopScoreNumberText(e.WoundsA) + u" / " + TopScoreNumberText(e.WoundsB);
    case TopScoreScore:
        return TopScoreNumberText(e.Score);
    case TopScoreExperience:
        return TopScoreNumberText(e.Experience);
    default:
        return u"";
    }
}

void TopScoresScreen_Create()
{
    TGUI_GraphicWindow* window =
        CreateYesOnlyWindow("TopScores", TopScoresScreen_WindowHandler, TopScoresScreen_Close, TopScoresYes);
    TopScoresState.Window = window;
    // The cast gives nullptr when the layout has no such object or it is of another type;
    // TopScoresScreen_Wheel then does nothing.
    TopScoresState.Bar = dynamic_cast<TGUI_ScrollBar*>(window->FindObject("sb_Bar"));

    ResetTopScores();
    // All 101 rows get labels, 1010 in all, although only the first ten rows are filled and drawn.
    TopScoresState.Rows.assign(TopScoreEntryCount, {});
    const int32_t innerY = window->GetValue("s_inner_border.Y");
    for (int32_t i = 0; i < TopScoreEntryCount; ++i)
        TopScoresState.Rows[static_cast<size_t>(i)].Y = TopScoreRowY(innerY, i);
    for (int32_t c = 0; c < TopScoreColumnCount; ++c) {
        const auto column = static_cast<TTopScoreColumn>(c);
        const int32_t x = window->GetValue(TopScoreColumnLayout(column));
        for (TTopScoreRow& row : TopScoresState.Rows) {
            auto* label = new TGUI_Label(MainRender);
            label->X = x;
            label->Y = row.Y + (TopScoreColumnOnSecondLine(column) ? 20 : 0);
            label->Align = 2;
            label->SetBlending(2);
            label->SetFont(column == TopScoreDifficulty ? FontSlots[24] : FontSlots[28]);
            label->SetColor(0xFFFFFFFFu);
            label->Visible = 1;
            // TopScoresScreen_DrawRows draws the labels itself, so that it controls their order
            // and puts the icons after them.
            label->DrawnByWindow = 0;
            // Text only: the wheel catcher under the rows takes the mouse.
            label->Enabled = 0;
            window->AddObject(label, "", 0);
            row.Labels[c] = label;
        }
    }

    for (int32_t i = 0; i < TopScoreIconCount; ++i)
        TopScoresState.Icons[i] =
            MainRender != nullptr ? LoadSprite(InterfaceFolder + "Big\\Common\\Icons\\" + TopScoreIconNames[i], 1) : -1;

    // An object without a picture that covers the w_ area and passes the wheel on through OnOver.
    // It is moved behind the labels in the window's order once they have all been added.
    auto* catcher = new TGUI_Object(MainRender);
    catcher->Enabled = 1;
    catcher->Visible = 1;
    catcher->Sprite = -1;
    catcher->OnOver = TopScoresScreen_Wheel;
    catcher->X = window->GetValue("w_.X");
    catcher->Y = window->GetValue("w_.Y");
    catcher->Width = window->GetValue("w_.Width");
    catcher->Height = window->GetValue("w_.Height");
    window->AddObject(catcher, "", 0);
    window->MoveObjectLast(catcher);
    TopScoresState.WheelCatcher = catcher;

    if (ConsoleEditLine() != nullptr)
        window->AddObject(ConsoleEditLine(), "", 0);
}

void TopScoresScreen_ShowRows()
{
    // The table is loaded before the texts are made. The labels keep these texts, so a later
    // change to the table shows only after another call.
    LoadOrMakeTopScores();
    for (int32_t i = 0; i < TopScoreShownRows && static_cast<size_t>(i) < TopScoresState.Rows.size(); ++i)
        for (int32_t c = 0; c < TopScoreColumnCount; ++c)
            if (TGUI_Label* label = TopScoresState.Rows[static_cast<size_t>(i)].Labels[c])
                label->SetText(TopScoreColumnText(static_cast<TTopScoreColumn>(c), i));
}

namespace {

// The rows' labels in their drawing order, with each row's icons after them.
void TopScoresScreen_DrawRows()
{
    if (TopScoresState.Window == nullptr)
        return;
    const int32_t scene = TopScoresState.Window->DrawScene;
    const int32_t ml5 = TopScoresState.Window->GetValue("s_ml5.X");
    for (int32_t i = 0; i < TopScoreShownRows && static_cast<size_t>(i) < TopScoresState.Rows.size(); ++i) {
        const TTopScoreRow& row = TopScoresState.Rows[static_cast<size_t>(i)];
        for (TTopScoreColumn column : TopScoreDrawOrder)
            if (row.Labels[column] != nullptr)
                row.Labels[column]->Draw(scene);
        int32_t k = 0;
        for (int32_t icon : TopScoreRowIcons(i))
            DrawSpriteAt(TopScoresState.Icons[icon], TopScoreIconX(ml5, k++), row.Y, -1);
    }
}

void TopScoresScreen_Open()
{
    // A key state left from the last time the window was open must not carry over into this one.
    TopScoresState.HotkeyHeld = false;
    TopScoresScreen_ShowRows();
}

} // namespace

void TopScoresScreen_WindowHandler(int32_t state, TGUI_Window* window)
{
    YesOnlyScreenHandler(state, *window, TopScoresYes, TopScoresState.HotkeyHeld, TopScoresScreen_Open,
                         TopScoresScreen_DrawRows);
}

void TopScoresScreen_Close(TGUI_Object*)
{
    // The Yes: the window closes and the map under it runs again.
    RequestScreenClose(TopScoresState.Window);
    SetMapFrozen(false);
}

void TopScoresScreen_Wheel(TGUI_Object*)
{
    if (TopScoresState.Bar == nullptr)
        return;
    TopScoresState.Bar->Position = TopScoresWheelStep(TopScoresState.Bar->Position, GUI_Input.Wheel);
}

void TopScoresScreen_Free()
{
    if (TopScoresState.Window != nullptr) {
        // The order matters: the window leaves the open list first, then gives up the console
        // line, which is shared and must outlive it, then its labels and the wheel catcher, and is
        // deleted last.
        GUI_OpenWindows.erase(std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), TopScoresState.Window),
                              GUI_OpenWindows.end());
        if (ConsoleEditLine() != nullptr)
            TopScoresState.Window->RemoveObject(ConsoleEditLine());
        for (TTopScoreRow& row : TopScoresState.Rows)
            for (TGUI_Label*& label : row.Labels) {
                // Each object is taken out of the window before it is deleted, so the window is
                // not left holding a pointer to it.
                TopScoresState.Window->RemoveObject(label);
                delete label;
                label = nullptr;
            }
        if (TopScoresState.WheelCatcher != nullptr) {
            TopScoresState.Window->RemoveObject(TopScoresState.WheelCatcher);
            delete TopScoresState.WheelCatcher;
        }
        delete TopScoresState.Window;
    }
    // The rows go only after the loop above, since they hold the pointers through which the labels
    // are deleted.
    TopScoresState.Rows.clear();
    for (int32_t& icon : TopScoresState.Icons)
        FreeSprite(icon);
    TopScoresState.Window = nullptr;
    TopScoresYes = nullptr;
    TopScoresState.Bar = nullptr;
    TopScoresState.WheelCatcher = nullptr;
}
