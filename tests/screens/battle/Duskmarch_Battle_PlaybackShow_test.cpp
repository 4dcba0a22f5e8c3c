// The battle window's show: the sound of a blow chosen from the sound sets,
// a dead personage leaving the field, and a fixture battle on the plain
// arena played until a spell's effect meshes and the floating texts of the
// changes show over the heads (shots/battle_spell.png).
#include "screens/front/Duskmarch_GameWiring.h"
#include "screens/battle/Duskmarch_BattleTurnDriverState.h"
#include "screens/battle/field/Duskmarch_BattleFieldState.h"
#include "screens/battle/field/Duskmarch_Battle_PlaybackShow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "battle/rules/Battle_Loop.h"
#include "battle/BattleFile.h"
#include "engine/QX9_System.h"
#include "model/Support.h"
#include "model/ai/AIMain.h"
#include "model/ai/AIMain_Settings.h"
#include "model/tables/Global.h"
#include "platform/os/OS.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render.h"
#include "render/resources/QX9_Render_Fonts.h"
#include "render/QX9_Render_Passes.h"
#include "render/QX9_Render_SceneMeshes.h"
#include "render/QX9_Render_Scenes.h"
#include "scenes/arena/Arena_Objects.h"
#include "scenes/arena/Arena_Scene.h"
#include "scenes/arena/Arena_SceneFile.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/battle/Duskmarch_Battle_Private.h"
#include "screens/battle/Duskmarch_BattleScreenState.h"
#include "screens/battle/field/Duskmarch_Battle_Effects.h"
#include "screens/battle/field/Duskmarch_Battle_EffectsTable.h"
#include "screens/battle/field/Duskmarch_Battle_Field_Private.h"
#include "screens/battle/Duskmarch_Battle_Turn.h"
#include "screens/battle/Duskmarch_Battle_Turn_Private.h"
#include "screens/front/Duskmarch_Loading.h"
#include "screens/kit/Duskmarch_SharedSprites.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Sound.h"
#include "tests/screens/battle/BattleHudTestSupport.h"
#include "tests/support/TestSupport.h"
#include "screens/kit/Duskmarch_SoundState.h"

namespace {

// A battle sound set as the [SFX] section makes it.
TSoundSet ShowTestSet(std::initializer_list<int32_t> weapons, uint8_t receiver, uint8_t flags,
                      uint8_t category = SoundCategoryBattle)
{
    TSoundSet set;
    for (int32_t w : weapons)
        set.Attacker.Include(static_cast<uint8_t>(w));
    set.Receiver = receiver;
    set.Flags = flags;
    set.Category = category;
    return set;
}

TEST(AttackSoundTest, FirstEntryOfWeaponAndArmourWithTheMarksOfTheTarget)
{
    const std::vector<TSoundSet> kept = SoundState.Library.SfxList;
    SoundState.Library.SfxList = {
        ShowTestSet({bSword}, 0x3F, 0, SoundCategoryGui),  // 0: not a battle sound
        ShowTestSet({bSword, bAxe}, 0x07, 0),              // 1: cloth
        ShowTestSet({bSword, bAxe}, 0x38, 0),              // 2: armour
        ShowTestSet({bSword}, 0, SoundFlagShield),         // 3: on a shield
        ShowTestSet({bSword}, 0, SoundFlagGhost),          // 4: on a ghost
        ShowTestSet({bBow}, 0x3F, 0),                      // 5: a bow at hand
        ShowTestSet({bBow}, 0x3F, SoundFlagDistance),      // 6: an arrow
    };
    const struct {
        const char* Case;
        int32_t Weapon, Armour;
        bool Ghost, Shield, Distance;
        int32_t Expected;
    } rows[] = {
        {"sword on cloth", bSword, 1, false, false, false, 1},
        {"axe on heavy armour", bAxe, 5, false, false, false, 2},
        {"sword on a shield", bSword, 4, false, true, false, 3},
        {"axe on a shield: no shield entry", bAxe, 4, false, true, false, -1},
        {"sword on an armoured ghost: the armour's entry comes first", bSword, 4, true, false, false, 2},
        {"sword on a ghost of no armour kind", bSword, 7, true, false, false, 4},
        {"sword on no armour kind", bSword, 7, false, false, false, -1},
        {"bow at hand", bBow, 2, false, false, false, 5},
        {"bow shooting", bBow, 2, false, false, true, 6},
        {"a weapon without sound", bPike, 1, false, false, false, -1},
    };
    for (const auto& r : rows)
        EXPECT_EQ(FindAttackSound(r.Weapon, r.Armour, r.Ghost, r.Shield, r.Distance), r.Expected) << r.Case;
    SoundState.Library.SfxList = kept;
}

// ---------------------------------------------------------------------------
// The every-action battle: its unit types beyond the installation's come
// from the fixture table its battle file names. The harness appends that
// table to the installation's unit table (through the table source), so the
// window's loader knows the types from the start; the tool runs in the
// plain installation and takes them from the battle file.

std::string EveryActionRead(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string EveryActionUnits()
{
    return EveryActionRead(OS_ResolvePath(GetConfigFilePath("Units.Ini"))) + "\n" +
           EveryActionRead(FixturePath("battle/every_action_units.ini"));
}

const std::string* EveryActionTableText(const std::string& name, int language)
{
    static std::string text;
    const std::string path =
        language < 0 ? GetConfigFilePath(name) : GetLanguageConfigPath(name, static_cast<TLanguage>(language), false);
    if (path.empty())
        return nullptr;
    text = language < 0 && name == "Units.Ini" ? EveryActionUnits() : EveryActionRead(OS_ResolvePath(path));
    return &text;
}

// The tool's output, run in a copy of the plain installation: the battle
// file alone brings the types the installation lacks.
std::string EveryActionTool(const std::string& arguments)
{
    TGameInstallation tool(DUSKMARCH_DMTOOL, {});
    int status = 0;
    const std::string out = RunProgram(tool.Program, arguments, status);
    EXPECT_EQ(status, 0) << out;
    return out;
}

// What reached the playback: the engine's record of each element, with
// the weapon its personage held then.
struct TEveryActionRecord {
    TBattleAction Action;
    int32_t Weapon = 0;
};
std::vector<TEveryActionRecord> EveryActionSeen;

// The elements the driver played since the last call, taken out of its
// record of the actions played. A frame of the driver plays one decision
// at most, after it is performed: taken after each frame, the personages
// still hold what they held when it played.
void TakePlayedActions()
{
    std::deque<TPlayedComplexAction>& played = BattleTurnDriverState.Played;
    EXPECT_LT(played.size(), PlayedActionLogLength) << "the record may have dropped actions";
    for (const TPlayedComplexAction& complex : played)
        for (const TComplexElement& e : complex.Complex.Actions)
            EveryActionSeen.push_back(
                {e.Action, CurrentBattle->Personage(e.Action.Side, e.Action.Slot).PersBonus[3]});
    played.clear();
}

// Whether a spell the record names has an effect of the kind.
bool EveryActionCasts(const TBattleAction& a, uint8_t effect)
{
    for (int32_t k = 1; k <= 5; ++k) {
        const int32_t spell = a.Delta.AddedEffects[k];
        if (spell >= 1 && spell <= SpellCount)
            for (int32_t e = 1; e <= 3; ++e)
                if (SpellTable[spell].Effect[e] == effect)
                    return true;
    }
    return false;
}

bool EveryActionWoundingSpell(const TEveryActionRecord& r)
{
    return EveryActionCasts(r.Action, eDamage) && r.Action.Delta.HitsChange < 0;
}

// The kinds the battle must reach, each found in the engine's records.
const struct {
    const char* Kind;
    bool (*Seen)(const TEveryActionRecord& r);
} EveryActionKinds[] = {
    {"a pike's strike",
     [](const TEveryActionRecord& r) {
         return r.Action.Mode >= mFight && r.Action.Mode <= mFightRecoil && r.Weapon == bPike;
     }},
    {"a bow's shot",
     [](const TEveryActionRecord& r) {
         return r.Action.Mode >= mShoot && r.Action.Mode <= mShootAimed && r.Weapon == bBow;
     }},
    {"a spell that wounds", EveryActionWoundingSpell},
    {"a spell that heals",
     [](const TEveryActionRecord& r) { return EveryActionCasts(r.Action, eCure) && r.Action.Delta.HitsChange > 0; }},
    {"a potion drunk", [](const TEveryActionRecord& r) { return r.Action.Mode == mPotion; }},
    {"a horse's fall", [](const TEveryActionRecord& r) { return r.Action.Mode == mHorseFall; }},
    {"a ghost's end",
     [](const TEveryActionRecord& r) { return r.Action.Mode == mDieGhost || r.Action.Mode == mDieGhostHorse; }},
};

// A complex action of one element: the personage's action of the mode.
TComplexAction OneElementAction(int32_t side, int32_t slot, uint8_t mode)
{
    TComplexAction complex;
    complex.Side = side;
    complex.Slot = slot;
    complex.Actions.resize(1);
    complex.Actions[0].Action.Side = side;
    complex.Actions[0].Action.Slot = slot;
    complex.Actions[0].Action.Mode = mode;
    return complex;
}

// The playback's models and effects follow the battle: state, drawn on the
// small screen.
class BattleShowTest : public BattleHudTest {
protected:
    BattleShowTest() : BattleHudTest(SmallScreen) {}

    void TearDown() override
    {
        if (Battle_Window != nullptr) {
            delete Battle_Window;
            Battle_Window = nullptr;
        }
        EveryActionSeen.clear();
        BattleTurnDriverState.Played.clear();
        BattleScreenState.Show = TBattleShow::Shown;
        TableTextSource = nullptr;
        EffectsManager.Scene = TEffectsScene{};
        EffectsManager.Clear();
        if (Started) {
            ClearArenaScene();
            for (const TBattleEffect& e : BattleEffectTable)
                for (const TBattleEffectPart& part : e.Parts)
                    MainRender->Mesh_Free(part.Mesh);
        }
        BattleEffectTable.clear();
        SoundState.BattleEffectSounds = nullptr;
        BattleFieldState.HexCells.clear();
        BattleScreenState.Parts = TBattleWindowParts::WithHud;
        BattleHudTest::TearDown();
    }

    // The plain arena as the battle shows it.
    void LoadPlainArena()
    {
        ArenaSettings.PickingSize = 512;
        MainRender->Texture_SetLoadOptions(1, ARENA_TEXTURE_GROUP);
        ClearArenaScene();
        LoadArenaScene(GameFolder + "Arenas\\Plain\\Plain.qxs");
        SetArenaObjectTags(" -collision");
        CreateArenaGUIQuad(73);
        MainRender->Texture_SetLoadOptions(0, 0);
    }

    // The battle's field on the arena, as the loader leaves it.
    void PrepareField(const std::string& fixture, int32_t seed)
    {
        LoadSharedMeshes();
        Prepare(fixture, seed);
        BuildBattleField(0);
    }

    // The harness with the installation's tables, its unit table with the
    // every-action battle's own types after the installation's, as the tool
    // in its installation loads them.
    bool StartEveryAction()
    {
        if (!StartWithTables())
            return false;
        TableTextSource = EveryActionTableText;
        LoadUnitTypes();
        TableTextSource = nullptr;
        AIMain_Initialization();
        AI_LoadSettings();
        return FindUnitTypeByName("grave_shade") > 0;
    }

    std::vector<TBattleDecision> EveryActionDecisions()
    {
        std::vector<TBattleDecision> decisions;
        std::string error;
        EXPECT_TRUE(ReadDecisionsFile(FixturePath("battle/every_action_decisions.txt"), decisions, error)) << error;
        return decisions;
    }

    // The player's turn answered as the tool answers it: the file's next
    // decision, past its end the engine's suggestion. A decision for another
    // personage than the one asked means the file no longer fits the battle.
    static void AnswerFromFile(const std::vector<TBattleDecision>& file, size_t& next)
    {
        if (BattleTurnDriverState.Turn.State != TBattleTurnState::AwaitOrder)
            return;
        if (next < file.size()) {
            const TBattleDecision& d = file[next++];
            EXPECT_EQ(d.Side, BattleDecision.Side) << "decision " << next;
            EXPECT_EQ(d.Slot, BattleDecision.Slot) << "decision " << next;
            BattleDecision = d;
        }
        BattleTurnDriverState.Turn.State = TBattleTurnState::Perform;
    }
};

TEST_F(BattleShowTest, ADeadPersonageLeavesTheGroupsAndItsMarkersHide)
{
    ASSERT_TRUE(StartWithTables());
    T3D_Scene* scene = ArenaScene();
    ASSERT_NE(scene, nullptr);
    PrepareField("melee.ini", 1);
    TPersRenderAnimationData& dead = BattleModels(1)[0];
    TPersFieldView& view = BattleViews(1)[0];
    const TPersRenderAnimationData& living = BattleModels(1)[1];
    const uint32_t livingBits = scene->GetMesh(living.Instance)->GroupBits;
    for (int32_t i = 0; i < PickSubHexes; ++i)
        scene->GetMesh(view.SubHexInstance[i])->Visible = 1;
    HideDeadPersonage(dead, view);
    EXPECT_EQ(scene->GetMesh(dead.Instance)->GroupBits, 10u);
    int32_t attached = 0;
    for (const TWeaponData* slot : {&dead.Right, &dead.Left, &dead.Back, &dead.Shield, &dead.Horse, &dead.Head})
        if (slot->Instance >= 0) {
            EXPECT_EQ(scene->GetMesh(slot->Instance)->GroupBits, 10u);
            ++attached;
        }
    EXPECT_GT(attached, 0) << "the fixture's soldier carries something";
    for (int32_t i = 0; i < PickSubHexes; ++i)
        EXPECT_EQ(scene->GetMesh(view.SubHexInstance[i])->Visible, 0) << i;
    EXPECT_EQ(scene->GetMesh(living.Instance)->GroupBits, livingBits) << "the others stay";
}

// The pike braced in the front row plays the near set, shouldered behind it
// the "_far" set, and the far flag follows the set the model then uses;
// other weapons stay as they are and are never far.
TEST_F(BattleShowTest, ThePikesStanceChoosesTheModelsSetAndTheFarFlag)
{
    ASSERT_TRUE(StartEveryAction());
    PrepareField("every_action.ini", 1);
    TPersonage& pikeman = CurrentBattle->Personage(1, 2);
    ASSERT_EQ(pikeman.PersBonus[3], bPike) << "the fixture's second is a pikeman";
    TPersRenderAnimationData& model = BattleModels(1)[1];
    for (const uint8_t braced : {0, 1, 0}) {
        pikeman.PikeBraced = braced;
        TAnimationContext context;
        ShowAnimationContext(1, 2, context);
        EXPECT_EQ(model.Mode, braced != 0 ? 2 : 1) << int(braced);
        EXPECT_EQ(context.Far, braced == 0) << int(braced);
        EXPECT_EQ(context.DeathName, braced != 0 ? "death" : "death_far") << int(braced);
    }
    TAnimationContext knight;
    ShowAnimationContext(1, 1, knight);
    EXPECT_FALSE(knight.Far);
    EXPECT_EQ(knight.DeathName, "death");
}

// A rider's horse falls: at the end of the fall the horse and the weapon
// come off and drop out of the arena's groups, the rider gets up, and
// 2300 ms later the equipment is put on anew with the weapon's prefix.
TEST_F(BattleShowTest, TheHorseFallsTheRiderGetsUpAndIsDressedAgain)
{
    ASSERT_TRUE(StartEveryAction());
    T3D_Scene* scene = ArenaScene();
    PrepareField("every_action.ini", 1);
    InstallWiring("BattleShow");
    TPersRenderAnimationData& rider = BattleModels(1)[0];
    ASSERT_GE(rider.Horse.Instance, 0) << "the fixture's knight rides";
    const int32_t horse = rider.Horse.Instance;
    const TComplexAction complex = OneElementAction(1, 1, mHorseFall);
    TStepTable steps;
    TAnimationContext context;
    const std::vector<TPlannedElement> plan =
        PlanComplexAction(complex, steps, Clock, context, [](const std::string&) { return 1200; });
    const int32_t fallen = Clock + 1200;
    ASSERT_EQ(plan[0].Duration, 1200 + 2300 + 700);
    ShowComplexAction(complex, plan);
    std::vector<std::string> seen;
    for (const TEffectTask& t : EffectsManager.Tasks) {
        std::string what = std::to_string(static_cast<int>(t.Kind)) + "@" + std::to_string(t.Start - Clock);
        if (t.Kind == TEffectTaskKind::DetachHardPoint)
            what += " " + t.HardPoint;
        if (t.Kind == TEffectTaskKind::PlayAnimation)
            what += " " + t.Animation;
        seen.push_back(what);
    }
    for (const std::string& wanted : {std::string("7@1200 HP_horse"), std::string("7@1200 HP_right"),
                                      std::string("2@1200 up"), std::string("9@3500"), std::string("12@3500")})
        EXPECT_NE(std::find(seen.begin(), seen.end(), wanted), seen.end()) << wanted;
    EffectsManager.Update(fallen);
    EXPECT_EQ(scene->GetMesh(horse)->GroupBits, 10u);
    EXPECT_EQ(rider.Horse.Instance, -1) << "the horse no longer hangs on the rider";
}

// A caster's summoning brings the summoned personage's model into the arena
// under its side's name, with its markers, and the caster plays on.
TEST_F(BattleShowTest, ASummonedPersonageGetsItsModel)
{
    ASSERT_TRUE(StartEveryAction());
    T3D_Scene* scene = ArenaScene();
    ASSERT_NE(scene, nullptr);
    PrepareField("every_action.ini", 1);
    InstallWiring("BattleShow");
    TBattleSide& side = CurrentBattle->Sides[1];
    const int32_t summoned = side.PersonageCount + 1;
    side.PersonageCount = summoned;
    CurrentBattle->Personage(1, summoned) = CurrentBattle->Personage(1, 1);
    TComplexAction complex = OneElementAction(1, 3, mSpellSummon);
    complex.Actions[0].Action.TargetSide = 1;
    complex.Actions[0].Action.TargetSlot = summoned;
    TPlannedElement element;
    element.Start = element.Reference = Clock;
    element.Duration = 1000;
    element.Animation = "attack";
    ShowComplexAction(complex, {element});
    ASSERT_EQ(static_cast<int32_t>(BattleModels(1).size()), summoned);
    ASSERT_EQ(static_cast<int32_t>(BattleViews(1).size()), summoned);
    const TPersRenderAnimationData& model = BattleModels(1)[static_cast<size_t>(summoned - 1)];
    ASSERT_GE(model.Instance, 0);
    EXPECT_EQ(scene->FindMesh("Hero[" + std::to_string(summoned) + "]"), scene->GetMesh(model.Instance));
    EXPECT_NE(scene->GetMesh(BattleViews(1)[static_cast<size_t>(summoned - 1)].BorderInstance), nullptr);
    bool casterAnimated = false;
    for (const TEffectTask& task : EffectsManager.Tasks)
        casterAnimated = casterAnimated || (task.Kind == TEffectTaskKind::PlayAnimation && task.Animation == "attack");
    EXPECT_TRUE(casterAnimated);
}

// The driver shows what it plays only while the window shows. Shown, the
// blow the pikeman takes is timed by its model's clip (the wound's 600 ms),
// the model first takes the set of the braced stance, and the blow becomes
// the show's tasks on it; unshown, the same blow is timed
// UnshownAnimationLength, the model keeps its set and no task is made.
// Either way the blow goes on the timeline and among the actions played.
TEST_F(BattleShowTest, TheDriverShowsWhatItPlaysOnlyWhileTheWindowShows)
{
    ASSERT_TRUE(StartEveryAction());
    PrepareField("every_action.ini", 1);
    InstallWiring("BattleShow");
    TPersonage& pikeman = CurrentBattle->Personage(1, 2);
    ASSERT_EQ(pikeman.PersBonus[3], bPike) << "the fixture's second is a pikeman";
    const TPersRenderAnimationData& model = BattleModels(1)[1];
    const struct {
        const char* Case;
        TBattleShow Show;
    } rows[] = {{"shown", TBattleShow::Shown}, {"unshown", TBattleShow::Unshown}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        const bool shown = row.Show == TBattleShow::Shown;
        // Shouldered first: the model on its far set.
        pikeman.PikeBraced = 0;
        TAnimationContext shouldered;
        ShowAnimationContext(1, 2, shouldered);
        ASSERT_EQ(model.Mode, 1);
        pikeman.PikeBraced = 1;
        EffectsManager.Clear();
        BattleTurnDriverState.Played.clear();
        const int32_t events = CurrentBattle->EventCount;
        const TComplexAction complex = OneElementAction(1, 2, mDefense);
        TStepTable steps;
        BattleScreenState.Show = row.Show;
        PlayComplexAction(*CurrentBattle, complex, steps, Clock);
        BattleScreenState.Show = TBattleShow::Shown;

        ASSERT_EQ(BattleTurnDriverState.Played.size(), 1u);
        ASSERT_EQ(BattleTurnDriverState.Played.back().Plan.size(), 1u);
        const TPlannedElement element = BattleTurnDriverState.Played.back().Plan[0];
        ASSERT_FALSE(element.Animation.empty());
        const int32_t clip = ShowAnimationLength(1, 2, element.Animation);
        ASSERT_NE(clip, UnshownAnimationLength(1, 2, element.Animation)) << "the model's clip tells the two apart";
        EXPECT_EQ(element.Duration, shown ? clip : UnshownAnimationLength(1, 2, element.Animation));
        EXPECT_EQ(model.Mode, shown ? 2 : 1) << "the braced stance's set";
        const bool animated =
            std::any_of(EffectsManager.Tasks.begin(), EffectsManager.Tasks.end(), [&](const TEffectTask& task) {
                return task.Kind == TEffectTaskKind::PlayAnimation && task.Animation == element.Animation;
            });
        EXPECT_EQ(animated, shown);
        EXPECT_EQ(EffectsManager.Tasks.empty(), !shown) << "the show's tasks, and only its";
        EXPECT_EQ(CurrentBattle->EventCount, events + 1) << "on the timeline";
    }
}

// The every-action battle through the turn driver, each of the player's
// turns answered from the decisions file beside it (the window's orders: a
// potion, spells on their targets, strikes at the rider and the ghost):
// every kind of action reaches the playback, and the tool, fed the same
// file, plays the same battle to the byte. The driver alone, unshown.
TEST_F(BattleShowTest, TheEveryActionBattleReachesEveryKindAndTheToolPlaysItToTheByte)
{
    ASSERT_TRUE(StartEveryAction());
    const std::vector<TBattleDecision> file = EveryActionDecisions();
    ASSERT_FALSE(file.empty());
    Prepare("every_action.ini", 1);
    BattleScreenState.Show = TBattleShow::Unshown;
    BattleTurnDriverState.Played.clear();
    size_t next = 0;
    for (int32_t frame = 0; frame < 200000 && !BattleScreenFinished(*CurrentBattle); ++frame) {
        RunBattleTurn();
        TakePlayedActions();
        AnswerFromFile(file, next);
        Clock += 40;
    }
    ASSERT_TRUE(BattleScreenFinished(*CurrentBattle));
    EXPECT_EQ(next, file.size()) << "every decision of the file was asked for";
    for (const auto& kind : EveryActionKinds)
        EXPECT_TRUE(std::any_of(EveryActionSeen.begin(), EveryActionSeen.end(), kind.Seen)) << kind.Kind;

    CurrentBattle->Finish(Sides[0], Sides[1]);
    char expected[16];
    std::snprintf(expected, sizeof expected, "crc %08X", static_cast<unsigned>(BattleSidesCrc(&Sides[0])));
    const std::string tool =
        EveryActionTool("battle --file " + FixturePath("battle/every_action.ini") + " --seeds 1-1 --mode player1" +
                        " --decisions " + FixturePath("battle/every_action_decisions.txt"));
    EXPECT_NE(tool.find(expected), std::string::npos) << expected << " / " << tool;
}

// The every-action battle under the battle window: it runs without drawing
// until the playback queues its first wounding spell, then the window draws
// the arena while the spell's effect hangs on the struck personage and the
// changes float over its head (shots/battle_spell.png). Probe: the effect's
// meshes change the picture.
TEST_F(BattleShowTest, ASpellShowsItsMeshesAndTheChangesFloatOverTheHeads)
{
    ASSERT_TRUE(StartEveryAction());
    ASSERT_NE(ArenaScene(), nullptr);
    LoadPlainArena();
    LoadBattleEffects();
    ASSERT_EQ(BattleEffectTable.size(), 4u);
    for (const TBattleEffect& e : BattleEffectTable)
        EXPECT_FALSE(e.Parts.empty()) << e.Name;
    int32_t named = 0;
    for (int32_t s = 1; s <= SpellCount; ++s)
        named += SpellTable[s].VideoEffectIndex >= 0 ? 1 : 0;
    EXPECT_EQ(named, 4) << "each sample spell finds its effect";

    const std::vector<TBattleDecision> file = EveryActionDecisions();
    PrepareField("every_action.ini", 1);
    // The window alone, without a HUD: the picture is the arena's.
    BattleScreenState.Parts = TBattleWindowParts::WithoutHud;
    BattleScreen_Create();
    ResetBattleViewState();
    BattleTurnDriverState.Played.clear();
    size_t next = 0;
    auto wounding = EveryActionSeen.end();
    for (int32_t frame = 0; frame < 200000 && wounding == EveryActionSeen.end(); ++frame) {
        RunBattleTurn();
        TakePlayedActions();
        AnswerFromFile(file, next);
        Clock += 40;
        wounding = std::find_if(EveryActionSeen.begin(), EveryActionSeen.end(), EveryActionWoundingSpell);
        ASSERT_FALSE(BattleScreenFinished(*CurrentBattle));
    }
    ASSERT_NE(wounding, EveryActionSeen.end()) << "the battle casts a wounding spell";
    const TBattleAction struck = wounding->Action;

    // The effect's meshes hang on the struck personage from the time the
    // playback gave them.
    const int32_t personageActor = EffectsManager.FindPersonageActor(
        struck.Side, struck.Slot, &BattleModels(struck.Side)[static_cast<size_t>(struck.Slot - 1)]);
    int32_t meshActor = -1, spellStart = 0;
    for (const TEffectTask& task : EffectsManager.Tasks)
        if (task.Kind == TEffectTaskKind::Attach && task.Actor == personageActor && task.Value >= 0 &&
            task.Value < static_cast<int32_t>(EffectsManager.Actors.size()) &&
            EffectsManager.Actors[static_cast<size_t>(task.Value)].Kind == TEffectActorKind::Mesh && meshActor < 0) {
            meshActor = task.Value;
            spellStart = task.Start;
        }
    ASSERT_GE(meshActor, 0) << "the spell's effect is queued on the struck personage";

    // Into the effect, a frame at a time: the first line of text shows, then
    // the second, and both rise while the meshes show.
    Clock = spellStart + 50;
    OpenScreen(Battle_Window);
    WaitFrames(1);
    Clock = spellStart + 250;
    WaitFrames(1);
    Clock = spellStart + 900;
    WaitFrames(1);
    ASSERT_TRUE(IsOpen(Battle_Window));
    T3D_Scene* scene = ArenaScene();
    const TEffectActor& mesh = EffectsManager.Actors[static_cast<size_t>(meshActor)];
    ASSERT_NE(scene->GetMesh(mesh.Instance), nullptr);
    EXPECT_EQ(scene->GetMesh(mesh.Instance)->Visible, 1);
    EXPECT_EQ(mesh.Parent, personageActor);
    EXPECT_EQ(mesh.Animating, 1) << "the flame turns";
    int32_t texts = 0;
    for (const TEffectActor& actor : EffectsManager.Actors)
        texts += actor.Kind == TEffectActorKind::Sprite && actor.Parent == personageActor ? 1 : 0;
    EXPECT_GE(texts, 2) << "the spell's name and the wound float over the struck personage";
    // No icon of a line sits on the text of another: the wound's heart
    // clears the spell's name over it.
    const int32_t lineHeight = MainRender->Fonts[static_cast<size_t>(FloatingTextFont())]->LineHeight;
    for (const TEffectActor& icon : EffectsManager.Actors) {
        if (icon.Kind != TEffectActorKind::Sprite || icon.Parent != personageActor || icon.Visible == 0 ||
            icon.Name != "Sprite_Icon")
            continue;
        const float iconTop = icon.Offset[1], iconBottom = iconTop + static_cast<float>(SpriteHeight(icon.Instance));
        for (const TEffectActor& text : EffectsManager.Actors)
            if (text.Kind == TEffectActorKind::Sprite && text.Parent == personageActor && text.Visible != 0 &&
                text.Name == "Sprite_Text") {
                EXPECT_TRUE(iconBottom <= text.Offset[1] || iconTop >= text.Offset[1] + static_cast<float>(lineHeight))
                    << "an icon over " << iconTop << ".." << iconBottom << ", a line of text over " << text.Offset[1]
                    << ".." << text.Offset[1] + static_cast<float>(lineHeight);
            }
    }
    Shot("battle_spell");
    const std::vector<uint32_t> withEffect = LastFrame();

    // The same frame without the effect's meshes.
    for (const TEffectActor& actor : EffectsManager.Actors)
        if (actor.Kind == TEffectActorKind::Mesh)
            if (T3D_SceneMesh* instance = scene->GetMesh(actor.Instance))
                instance->Visible = 0;
    WaitFrames(1);
    int32_t changed = 0;
    const std::vector<uint32_t>& frame = LastFrame();
    for (size_t i = 0; i < frame.size() && i < withEffect.size(); ++i) {
        const uint32_t a = frame[i], b = withEffect[i];
        int32_t d = 0;
        for (int32_t shift : {0, 8, 16})
            d += std::abs(static_cast<int32_t>((a >> shift) & 0xFF) - static_cast<int32_t>((b >> shift) & 0xFF));
        changed += d > 60 ? 1 : 0;
    }
    EXPECT_GT(changed, 400) << "the spell's meshes show";
}

} // namespace
