// The loading window's arithmetic and hand-over, the loader's fixed order,
// and the tip under the landscape.
#include "screens/front/Duskmarch_Loading.h"
#include "screens/front/Duskmarch_LoadingState.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "engine/QX9_System.h"
#include "model/Support.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "tests/render/GUITestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

// The bar is 230 pixels long at most, and the width is progress / expected * 230 rounded to the
// nearest pixel. 500 of 1000 gives 115, and 3 of 1000 gives 0.69, drawn as 1. A progress below
// zero and an expectation of zero or less both give 0, so the division is only reached with a
// positive expectation.
TEST(LoadingBarTest, WidthOfTheProgressAgainstTheExpectation)
{
    struct Row {
        int64_t Progress;
        int64_t Expected;
        int32_t Width;
    };
    const Row rows[] = {
        {0, 1000, 0},                      // nothing arrived yet
        {-5, 1000, 0},                     // the device freed more than it received
        {500, 0, 0},                       // no amount measured yet: no division
        {500, -3, 0},                      // a broken expectation
        {1000, 1000, 230},                 // exactly the measured amount
        {2000, 1000, 230},                 // more than measured: held at the whole length
        {500, 1000, 115},                  // half
        {1, 1000, 0},                      // 0.23 px rounds to nothing
        {3, 1000, 1},                      // 0.69 px rounds to one
        {999, 1000, 230},                  // 229.77 rounds up
        {4000000000LL, 8000000000LL, 115}, // amounts past 32 bits
    };
    // Both amounts go into the message, because a failure inside the loop reports the same source
    // line for any row.
    for (const Row& row : rows)
        EXPECT_EQ(LoadingBarWidth(row.Progress, row.Expected), row.Width) << row.Progress << " of " << row.Expected;
}

// The loader's side as the test wants it: a thread that has ended (or not
// yet), and an upload queue that drains one entry a call.
class TFakeLoadingDriver : public TLoadingDriver {
public:
    int64_t DeviceBytes() override { return Bytes; }
    // No thread is made here: with FinishAtOnce the stage turns to Finished inside the call, so
    // the frame step meets an ended loader in the same frame that started it. Without it the stage
    // stays as the frame step left it until the test writes Finished by hand.
    void StartLoader() override
    {
        Started++;
        if (FinishAtOnce)
            LoadingState.Stage = TLoaderThreadState::Finished;
    }
    // Only counts. The stage isn't touched here, so a stage of Joined in the tests is
    // LoadingFrameStep's own doing.
    void JoinLoader() override { Joined++; }
    bool QueueEmpty() override { return Queue == 0; }
    void ProcessQueue(int32_t budget) override
    {
        Budgets.push_back(budget);
        // A large budget takes everything, the frame's budget one entry.
        Queue = budget > LoadingUploadBudget ? 0 : Queue - 1;
        // The device grows by 100 bytes a call, however many entries the call took. Three calls
        // from 1000 end at 1300, which is 300 above the fixture's baseline.
        Bytes += 100;
    }
    // Keeps a list rather than the last amount, so a second hand-over would show as well.
    void HandOver(int64_t measured) override { HandedOver.push_back(measured); }

    bool FinishAtOnce = true;
    int32_t Queue = 0;
    int64_t Bytes = 0;
    int32_t Started = 0;
    int32_t Joined = 0;
    std::vector<int32_t> Budgets;
    std::vector<int64_t> HandedOver;
};

// LoadingState is a global that outlives a test, so the stage is put back to NotStarted both
// before and after. The step starts the loader from that stage only, and one left behind would
// keep the next test's loader from starting.
class LoadingFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadingState.Stage = TLoaderThreadState::NotStarted;
        // The device's byte count when the window opened; the amount handed over is the current
        // count less this one.
        LoadingState.Baseline = 1000;
    }
    void TearDown() override { LoadingState.Stage = TLoaderThreadState::NotStarted; }
};

// The queue goes 3, 2, 1, 0 over the frames. The third call both takes the last entry and returns
// true, so the menu doesn't wait for a fourth frame to find the queue empty.
TEST_F(LoadingFrameTest, QueueDrainingOverThreeFramesOpensTheMenuInTheThird)
{
    TFakeLoadingDriver driver;
    driver.Queue = 3;
    driver.Bytes = 1000;
    EXPECT_FALSE(LoadingFrameStep(driver, false));
    EXPECT_EQ(driver.Started, 1);
    EXPECT_EQ(LoadingState.Stage, TLoaderThreadState::Joined) << "the ended thread is joined in the same frame";
    EXPECT_FALSE(LoadingFrameStep(driver, false));
    // Two frames have passed and one upload is still queued, so nothing may be handed over
    // although the thread was joined in the first frame.
    EXPECT_TRUE(driver.HandedOver.empty());
    EXPECT_TRUE(LoadingFrameStep(driver, false));
    EXPECT_EQ(driver.Started, 1);
    EXPECT_EQ(driver.Joined, 1);
    // Three budgets mean one upload call a frame, each with the frame's small budget, and no
    // further call after the queue ran empty.
    EXPECT_EQ(driver.Budgets, (std::vector<int32_t>{LoadingUploadBudget, LoadingUploadBudget, LoadingUploadBudget}));
    // The measured amount: the bytes since the window opened.
    EXPECT_EQ(driver.HandedOver, (std::vector<int64_t>{300}));
}

// The queue is empty from the first frame, yet the menu must not open: an empty queue may only
// mean that the thread hasn't put anything in it yet. Both conditions are needed, the ended thread
// and the empty queue.
TEST_F(LoadingFrameTest, EmptyQueueWaitsForTheThread)
{
    TFakeLoadingDriver driver;
    driver.FinishAtOnce = false;
    for (int frame = 0; frame < 3; frame++)
        EXPECT_FALSE(LoadingFrameStep(driver, false)) << frame;
    EXPECT_EQ(driver.Started, 1) << "one thread, started in the first frame";
    EXPECT_EQ(driver.Joined, 0);
    // Plays the thread's end. The next step then joins it and opens the menu within one frame, as
    // no upload is left.
    LoadingState.Stage = TLoaderThreadState::Finished;
    EXPECT_TRUE(LoadingFrameStep(driver, false));
    EXPECT_EQ(driver.Joined, 1);
}

// With 50 entries, the frame's budget would leave 49 in the fake queue, so a count of 0 after one
// step shows that a larger budget was used. The driver's bytes start below the baseline here, so
// the number of hand-overs is checked and not the amount.
TEST_F(LoadingFrameTest, TestModeEndsTheLoaderAndUploadsAllInTheFirstFrame)
{
    TFakeLoadingDriver driver;
    driver.Queue = 50;
    EXPECT_TRUE(LoadingFrameStep(driver, true));
    EXPECT_EQ(driver.Joined, 2) << "joined as it starts, and again (harmlessly) at state 3";
    EXPECT_EQ(driver.Queue, 0);
    EXPECT_EQ(driver.HandedOver.size(), 1u);
}

// ---------------------------------------------------------------------------
// The loader's order

std::vector<std::string> Ran;

// Replaces every slot's step by one that records its name, for one test.
class LoaderOrderTest : public ::testing::Test {
protected:
    // Both tables are program-wide and the tests overwrite them, so their function pointers are
    // copied out first. The fixture itself only saves and restores; a test puts in the recording
    // steps it wants.
    void SetUp() override
    {
        for (const TLoaderSlot& slot : ScreenCreators)
            SavedCreators.push_back(slot.Run);
        for (int32_t i = 0; i < LoaderStepCount; i++)
            SavedSteps.push_back(LoaderSteps[i].Run);
        Ran.clear();
        LoadingState.Stage = TLoaderThreadState::NotStarted;
    }
    // Restores by index, which works because the tests change the Run pointers and never the
    // number or order of the slots.
    void TearDown() override
    {
        for (size_t i = 0; i < SavedCreators.size(); i++)
            ScreenCreators[i].Run = SavedCreators[i];
        for (size_t i = 0; i < SavedSteps.size(); i++)
            LoaderSteps[i].Run = SavedSteps[i];
        LoadingState.Stage = TLoaderThreadState::NotStarted;
    }
    std::vector<void (*)()> SavedCreators;
    std::vector<void (*)()> SavedSteps;
};

// A slot holds a plain function pointer without arguments, so the slot's number has to be a
// template argument. Different numbers give different functions, which also lets a test compare
// addresses to see which one a slot holds.
template <int N> void RecordCreator()
{
    Ran.push_back(ScreenCreators[N].Name);
}

TEST_F(LoaderOrderTest, ScreensAreBuiltInTheirFixedOrder)
{
    const std::vector<std::string> order = {"MainMenuScreen_Create",
                                            "OptionsScreen_Create",
                                            "TopScoresScreen_Create",
                                            "AchievementsScreen_Create",
                                            "SelectScenarioScreen_Create",
                                            "PersonageInfoScreen_Create",
                                            "BuildingInfoScreen_Create",
                                            "ArmyInfoScreen_Create",
                                            "SelectHeroScreen_Create",
                                            "SaveLoadScreen_Create",
                                            "ScenarioLoadingScreen_Create",
                                            "TransferScreen_Create",
                                            "ScenarioEndScreen_Create",
                                            "MapScreen_Create",
                                            "MapMenuScreen_Create",
                                            "JournalScreen_Create",
                                            "TentScreen_Create",
                                            "BuildingScreen_Create",
                                            "EventScreen_Create",
                                            "BattleLoadingScreen_Create",
                                            "BattleScreen_Create",
                                            "VictoryScreen_Create",
                                            "AssaultScreen_Create",
                                            "TutorialsScreen_Create",
                                            "BattleMenuScreen_Create",
                                            "JournalScreen_CreateMiniMap",
                                            "TAdditionalPersonage.Create",
                                            "EventResultsPanel_Create"};
    // Must stop the test on a mismatch: the loop below indexes ScreenCreators by the size of the
    // expected list and would read past the table if that list were longer.
    ASSERT_EQ(order.size(), static_cast<size_t>(ScreenCreatorCount));
    for (size_t i = 0; i < order.size(); i++)
        EXPECT_EQ(ScreenCreators[i].Name, order[i]) << i;
    // Every screen is built by the table itself: no slot waits for a unit
    // to fill it.
    for (const TLoaderSlot& slot : ScreenCreators)
        EXPECT_NE(slot.Run, nullptr) << slot.Name;
}

TEST_F(LoaderOrderTest, TheThreadRunsTheFilledStepsInOrderAndSkipsTheEmpty)
{
    // Only the creators run for real here (recording); every other step is
    // left empty except the one that walks the creators.
    void (*walk)() = nullptr;
    // The real walking step is fetched before the table is emptied, since the second pass
    // overwrites the pointers and it couldn't be found again.
    for (int32_t i = 0; i < LoaderStepCount; i++)
        if (std::string(LoaderSteps[i].Name) == "ScreenCreators")
            walk = LoaderSteps[i].Run;
    ASSERT_NE(walk, nullptr);
    for (int32_t i = 0; i < LoaderStepCount; i++)
        LoaderSteps[i].Run = std::string(LoaderSteps[i].Name) == "ScreenCreators" ? walk : nullptr;
    for (TLoaderSlot& slot : ScreenCreators)
        slot.Run = nullptr;
    // The first slot, one in the middle and the last of the 28. The gaps between them show that an
    // empty slot is passed over and doesn't end the walk.
    ScreenCreators[0].Run = RecordCreator<0>;
    ScreenCreators[13].Run = RecordCreator<13>;
    ScreenCreators[27].Run = RecordCreator<27>;
    // Called directly, on the test's own thread, so the record needs no lock and is complete on
    // return. The function marks the stage Finished itself.
    StartupLoaderThread();
    EXPECT_EQ(Ran, (std::vector<std::string>{"MainMenuScreen_Create", "MapScreen_Create", "EventResultsPanel_Create"}));
    EXPECT_EQ(LoadingState.Stage, TLoaderThreadState::Finished);
}

TEST_F(LoaderOrderTest, StepsKeepTheirPlacesAroundTheScreens)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < LoaderStepCount; i++)
        names.push_back(LoaderSteps[i].Name);
    // Gives the place of a step in the table. A name that isn't there gets names.size(), which is
    // past any real place, so a pair that has it on the left fails.
    auto at = [&](const std::string& name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    const char* const order[] = {"UploadQueue_Begin",
                                 "GameWiring",
                                 "MonthNames",
                                 "CreateConsole",
                                 "CurrentUserName",
                                 "ReadSettings",
                                 "GameTables",
                                 "LoadBattleEffects",
                                 "AI_LoadSettings",
                                 "HintList",
                                 "IconSizes",
                                 "LoadMapEditOptions",
                                 "LoadTerrainResources",
                                 "BattleMeshes",
                                 "TVisualArmyPath.Init",
                                 "SharedSprites",
                                 "ScreenCreators",
                                 "LoadSoundLibrary",
                                 "OptionsScreen_LoadSettings",
                                 "BetaLogWriteSettings",
                                 "UploadQueue_End"};
    // Only neighbours are compared, which is enough to fix the whole chain. Other steps may stand
    // between two named ones without breaking the test.
    for (size_t i = 0; i + 1 < std::size(order); i++)
        EXPECT_LT(at(order[i]), at(order[i + 1])) << order[i] << " before " << order[i + 1];
    // SetLoaderSlot looks a name up in the loader's steps, the screen creators and the loading
    // screen's slots, and returns whether it found one. A different recorder for each call shows
    // which slot was filled.
    EXPECT_TRUE(SetLoaderSlot("CreateConsole", RecordCreator<0>));
    EXPECT_TRUE(SetLoaderSlot("OptionsScreen_Create", RecordCreator<1>));
    EXPECT_EQ(ScreenCreators[1].Run, RecordCreator<1>);
    EXPECT_TRUE(SetLoaderSlot("TDragItem.Init", RecordCreator<2>));
    EXPECT_EQ(LoadingScreenSlots[1].Run, RecordCreator<2>);
    // The fixture saves the other two tables but not this one, so the slot is emptied by hand.
    LoadingScreenSlots[1].Run = nullptr;
    EXPECT_FALSE(SetLoaderSlot("NoSuchStep", RecordCreator<0>));
}

// ---------------------------------------------------------------------------
// The hand-over between the loader thread and the window's frames

int32_t LoadedValue = 0; // written by the loader thread, read by the frame after the hand-over
// Guards QueuedUploads, which the loader thread raises while the frames lower it. LoadedValue
// isn't under it: its reader relies on the thread being joined before the hand-over.
std::mutex QueueLock;
int32_t QueuedUploads = 0;

// Five uploads arrive about 2 ms apart while the frames run far more often, so the frames find the
// queue empty many times before the thread has ended. The value is written last, so a hand-over
// made too early would see 0.
void LoadSomething()
{
    for (int i = 0; i < 5; i++) {
        // Sleeps before taking the lock, so the frames aren't held up while the thread waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::lock_guard<std::mutex> guard(QueueLock);
        QueuedUploads++;
    }
    LoadedValue = 42;
}

class TThreadLoadingDriver : public TLoadingDriver {
public:
    int64_t DeviceBytes() override { return 0; }
    void StartLoader() override { Thread = std::thread(StartupLoaderThread); }
    // The check lets it be called again after the thread was joined, where std::thread::join would
    // throw. The test relies on this with its closing call.
    void JoinLoader() override
    {
        if (Thread.joinable())
            Thread.join();
    }
    bool QueueEmpty() override
    {
        std::lock_guard<std::mutex> guard(QueueLock);
        return QueuedUploads == 0;
    }
    void ProcessQueue(int32_t) override
    {
        std::lock_guard<std::mutex> guard(QueueLock);
        if (QueuedUploads > 0)
            QueuedUploads--;
    }
    // Copies the value at the moment of the hand-over; looking at LoadedValue after the test's
    // last join would show 42 even if the menu had opened too early.
    void HandOver(int64_t) override { SeenAtHandOver = LoadedValue; }
    std::thread Thread;
    int32_t SeenAtHandOver = 0;
};

class LoaderHandOverThreadTest : public LoaderOrderTest {};

TEST_F(LoaderHandOverThreadTest, TheMenuSeesWhatTheThreadLoaded)
{
    for (int32_t i = 0; i < LoaderStepCount; i++)
        LoaderSteps[i].Run = nullptr;
    LoaderSteps[1].Run = LoadSomething;
    LoadedValue = 0;
    QueuedUploads = 0;
    LoadingState.Baseline = 0;
    TThreadLoadingDriver driver;
    // The thread is waited for by the clock, not by a count of frames.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Ends when the step opens the menu or after 60 seconds, so a loader that never finishes fails
    // the expectations below instead of hanging the run.
    while (!LoadingFrameStep(driver, false) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    // After a timeout the thread may still be running, and destroying a joinable std::thread ends
    // the whole program. After a normal finish this does nothing.
    driver.JoinLoader();
    EXPECT_EQ(driver.SeenAtHandOver, 42);
    EXPECT_EQ(LoadingState.Stage, TLoaderThreadState::Joined);
    EXPECT_EQ(QueuedUploads, 0);
}

// ---------------------------------------------------------------------------
// The tip

class TipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SavedSuffix = LanguageSuffix;
        LanguageSuffix = "_Eng";
    }
    void TearDown() override { LanguageSuffix = SavedSuffix; }
    // The marker A_Eng stands in the section Texts alone, so reading it back tells whether that
    // section is selected. Calls share the fixture's one Ini, and the returned reference refers to
    // that object.
    TIniFile& Texts(const std::string& body)
    {
        Ini.Load(Folder.WriteProgramFile("Texts.ini", "[Texts]\r\nA_Eng=a\r\n" + body));
        return Ini;
    }
    TTempFolder Folder;
    TIniFile Ini;
    std::string SavedSuffix;
};

TEST_F(TipTest, NoTipWithoutCountOrText)
{
    const char* const bodies[] = {
        "",                                            // no section
        "[Tips]\r\nTips1_Eng=one\r\n",                 // no count
        "[Tips]\r\nTipsCount=0\r\nTips1_Eng=one\r\n",  // count 0
        "[Tips]\r\nTipsCount=1\r\nTips1_Eng=\r\n",     // an empty tip
        "[Tips]\r\nTipsCount=1\r\nTips1_Rus=один\r\n", // not in this language
    };
    for (const char* body : bodies) {
        SetRandomSeed(7);
        EXPECT_EQ(ChooseTip(Texts(body)), u"") << body;
        EXPECT_EQ(Ini.ReadString("A_Eng", -1), "a") << "section Texts is selected again";
    }
}

// Tips4_Eng has a text but lies beyond TipsCount=3, so it must not come up. Comparing whole sets
// checks both directions: each of the three tips was drawn over the 200 seeds, and neither a
// fourth nor an empty one was.
TEST_F(TipTest, EveryTipCanBeChosenAndNoOther)
{
    TIniFile& texts =
        Texts("[Tips]\r\nTipsCount=3\r\nTips1_Eng=one\r\nTips2_Eng=two\r\nTips3_Eng=three\r\nTips4_Eng=four\r\n");
    std::set<std::u16string> seen;
    for (uint32_t seed = 0; seed < 200; seed++) {
        SetRandomSeed(seed);
        seen.insert(ChooseTip(texts));
    }
    EXPECT_EQ(seen, (std::set<std::u16string>{u"one", u"two", u"three"}));
}

class TipFrameTest : public TGUITest {};

TEST_F(TipFrameTest, EmptyTipHidesTheFrameAndATipShowsIt)
{
    const std::string file = Folder.WriteProgramFile(
        "Loading.ini", "[Loading]\nLoading: window\nframe: sprite\nframe.width = 300\nframe.height = 100\n"
                       "frame.x = 10\nframe.y = 20\nframe.visible = 1\n");
    Render->Scene_Get(Scene)->AddPass("GUI", 0, 0, 640, 480);
    // Objects added by code belong to their maker: the list outlives the window.
    auto owned = std::make_unique<TGUI_StringList>(Render.get(), 20);
    TGUI_StringList* list = owned.get();
    // Declared after the list, so it is destroyed first, while the list it refers to still exists.
    TGUI_GraphicWindow window(Render.get(), "Loading_Window");
    window.DrawScene = Scene;
    window.LoadFromFile(file, "GUI", "");
    window.Arrange();
    window.AddObject(list, "", 0);
    const int32_t font = AddFixedFont(*Render, 8, 16);
    // Looks the element up afresh on each call. A missing frame is reported as a failure of its
    // own, so it can't pass for a hidden one.
    auto frameVisible = [&] {
        for (const TGUI_SpriteElement& element : window.SpriteElements)
            if (element.Name == "frame")
                return element.Visible != 0;
        ADD_FAILURE() << "no frame";
        return false;
    };

    ShowTip(window, *list, u"", font);
    // The file sets frame.visible = 1, so it is ShowTip that hid the frame.
    EXPECT_FALSE(frameVisible());
    ShowTip(window, *list, u"A tip", font);
    EXPECT_TRUE(frameVisible());
    // The frame is at 10, 20 and measures 300 by 100. The text keeps 20 pixels free at the left
    // and right, giving X = 30 and width 260, and 10 at the top and bottom, giving a box from 30
    // that is 80 high.
    EXPECT_EQ(list->X, 30);
    EXPECT_EQ(list->Width, 260);
    // One 16-pixel line in an 80-pixel box: 32 pixels above it.
    EXPECT_EQ(list->Y, 30 + 32);
    // An empty tip after a shown one must hide the frame again, not just leave it as it was.
    ShowTip(window, *list, u"", font);
    EXPECT_FALSE(frameVisible());
}

} // namespace
