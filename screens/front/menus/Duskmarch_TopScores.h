// Duskmarch_TopScores: the table of finished games kept in "topscore.dat"
// in the per-user folder (a data container with two sections: the 101
// entries, then every entry's achievement numbers in entry order), the
// demonstration entries made when the file is missing, and the layout
// arithmetic of the top scores window (rows, icons, wheel, column texts).
//
// Threads: the main thread (the window's opening and frames); the reset at
// start-up runs on the start-up loader thread before the window is ever seen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "model/ShortString.h"

inline constexpr int32_t TopScoreEntryCount = 101;
inline constexpr int32_t TopScoreShownRows = 10;
inline constexpr int32_t TopScoreIconCount = 15;
inline constexpr const char* TopScoreFileName = "topscore.dat";
inline constexpr const char* TopScoresMainSection = "TopScoresMain";
inline constexpr const char* TopScoresVariableSection = "TopScoresVariable";

#pragma pack(push, 1)
struct TTopScoreEntry {
    int32_t Id;
    ShortString<128> UserName;
    ShortString<128> ScenarioName;
    ShortString<32> PlayTime;
    uint8_t Pad1;
    int32_t Score;
    int32_t Experience;
    int32_t Spare;
    uint16_t WoundsA;
    uint16_t WoundsB;
    uint16_t BattlesA;
    uint16_t BattlesB;
    uint16_t QuestsDone;
    uint16_t QuestsTotal;
    uint8_t Difficulty;
    uint8_t AchievementCount;
    uint8_t Pad2[2];
};
#pragma pack(pop)
static_assert(sizeof(TTopScoreEntry) == 324);
static_assert(offsetof(TTopScoreEntry, UserName) == 4);
static_assert(offsetof(TTopScoreEntry, ScenarioName) == 133);
static_assert(offsetof(TTopScoreEntry, PlayTime) == 262);
static_assert(offsetof(TTopScoreEntry, Score) == 296);
static_assert(offsetof(TTopScoreEntry, Experience) == 300);
static_assert(offsetof(TTopScoreEntry, Spare) == 304);
static_assert(offsetof(TTopScoreEntry, WoundsA) == 308);
static_assert(offsetof(TTopScoreEntry, WoundsB) == 310);
static_assert(offsetof(TTopScoreEntry, BattlesA) == 312);
static_assert(offsetof(TTopScoreEntry, BattlesB) == 314);
static_assert(offsetof(TTopScoreEntry, QuestsDone) == 316);
static_assert(offsetof(TTopScoreEntry, QuestsTotal) == 318);
static_assert(offsetof(TTopScoreEntry, Difficulty) == 320);
static_assert(offsetof(TTopScoreEntry, AchievementCount) == 321);

// A zeroed entry (unused string bytes and padding 0) as the window keeps it
// after start-up: numbers 0, empty texts, difficulty 2.
TTopScoreEntry MakeEmptyTopScoreEntry();

extern const char* const TopScoreIconNames[TopScoreIconCount];

// Every entry reset and its list emptied (the window's creation).
void ResetTopScores();

// SavesFolder + "topscore.dat".
std::string TopScoreFilePath();

// Reads the file into the tables. The file is taken only when it is a
// readable container whose "TopScoresMain" holds 101 elements of 324 bytes
// and whose "TopScoresVariable" holds 4-byte elements, exactly as many as
// the entries' counts add up to; otherwise nothing is changed and the
// result is false. Short-string lengths above their room are clamped.
bool ReadTopScores();
// Writes the tables to the file (bzip2 level 1, one block per section).
bool WriteTopScores();
// The demonstration entries; r(n) drawn from the given generator.
void MakeDemoTopScores(std::mt19937& generator);
// The same with a generator seeded from --seed in test mode, else the clock.
void MakeDemoTopScores();

// Loads the file, or makes, keeps and writes the demonstration entries
// when it is missing (each opening of the window).
void LoadOrMakeTopScores();

// Column texts and layout.
std::string TopScoreQuestsText(uint16_t done, uint16_t total); // "17%"; total 0: "0%"
const char* TopScoreDifficultyKey(uint8_t difficulty);         // text key, nullptr outside 1..4
int32_t TopScoreRowY(int32_t innerBorderY, int32_t row);
// The icons drawn for an entry, in order: list values 1..14, others skipped.
std::vector<int32_t> TopScoreRowIcons(int32_t entry);
int32_t TopScoreIconX(int32_t ml5X, int32_t k);
// The scroll bar's position after one wheel frame (1/200 a step, within 0..1).
float TopScoresWheelStep(float position, int32_t wheelSum);

// ---------------------------------------------------------------------------
// The window

class TGUI_GraphicWindow;
class TGUI_Window;
class TGUI_Object;
class TGUI_Label;
class TGUI_ScrollBar;
class TGUI_Button;

// The columns in the order their labels are made.
enum TTopScoreColumn : int32_t {
    TopScoreNumber,
    TopScoreName,
    TopScoreScenario,
    TopScoreDifficulty,
    TopScoreQuests,
    TopScoreTime,
    TopScoreWounds,
    TopScoreBattles,
    TopScoreScore,
    TopScoreExperience,
    TopScoreColumnCount
};

struct TTopScoreRow {
    int32_t Y = 0;
    TGUI_Label* Labels[TopScoreColumnCount] = {};
};

// The layout value naming a column's x, and whether it sits on a row's
// second line.
const char* TopScoreColumnLayout(TTopScoreColumn column);
bool TopScoreColumnOnSecondLine(TTopScoreColumn column);
// The text a column shows for an entry.
std::u16string TopScoreColumnText(TTopScoreColumn column, int32_t entry);

void TopScoresScreen_Create();
void TopScoresScreen_WindowHandler(int32_t state, TGUI_Window* window);
void TopScoresScreen_Close(TGUI_Object* object);
void TopScoresScreen_Wheel(TGUI_Object* object);
void TopScoresScreen_ShowRows();
// The window, its labels and the icons freed (the program's end; tests).
void TopScoresScreen_Free();
