// The battle window's show: the sound of a blow chosen from the sound sets,
// a dead personage leaving the field, and a fixture battle on the plain
// arena played until a spell's effect meshes and the floating texts of the
// changes show over the heads (shots/battle_spell.png).
#include "screens/battle/Duskmarch_Battle_PlaybackShow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "render/QX9_GUI.h"
#include "render/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Passes.h"
#include "render/QX9_Render_SceneMeshes.h"
#include "render/QX9_Render_Scenes.h"
#include "scenes/Arena_Objects.h"
#include "scenes/Arena_Scene.h"
#include "scenes/Arena_SceneFile.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/battle/Duskmarch_Battle.h"
#include "screens/battle/Duskmarch_BattleHooks.h"
#include "screens/battle/Duskmarch_Battle_Effects.h"
#include "screens/battle/Duskmarch_Battle_EffectsTable.h"
#include "screens/battle/Duskmarch_Battle_Field.h"
#include "screens/battle/Duskmarch_Battle_Turn.h"
#include "screens/front/Duskmarch_SharedSprites.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Sound.h"
#include "tests/screens/battle/BattleHudTestSupport.h"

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
    const std::vector<TSoundSet> kept = SfxList;
    SfxList = {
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
    SfxList = kept;
}

class BattleShowTest : public BattleHudTest {
protected:
    void TearDown() override
    {
        if (BattleWindow != nullptr) {
            delete BattleWindow;
            BattleWindow = nullptr;
            Battle_Window = nullptr;
        }
        PlayComplexActionHook = nullptr;
        AnimationLengthHook = nullptr;
        AnimationContextHook = nullptr;
        EffectsManager.Scene = TEffectsScene{};
        EffectsManager.Clear();
        if (Started) {
            ClearArenaScene();
            for (const TBattleEffect& e : BattleEffectTable)
                for (const TBattleEffectPart& part : e.Parts)
                    MainRender->Mesh_Free(part.Mesh);
        }
        BattleEffectTable.clear();
        BattleEffectSounds = nullptr;
        HexCells.clear();
        if (HooksKept)
            BattleScreenHooks = KeptHooks;
        BattleHudTest::TearDown();
    }

    TBattleScreenHooks KeptHooks;
    bool HooksKept = false;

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
    ASSERT_TRUE(StartWithTables());
    PrepareField("every_action.ini", 1);
    InstallBattleShow();
    ASSERT_NE(AnimationContextHook, nullptr);
    TPersonage& pikeman = CurrentBattle->Personage(1, 2);
    ASSERT_EQ(pikeman.PersBonus[3], bPike) << "the fixture's second is a pikeman";
    TPersRenderAnimationData& model = BattleModels(1)[1];
    for (const uint8_t braced : {0, 1, 0}) {
        pikeman.PikeBraced = braced;
        TAnimationContext context;
        AnimationContextHook(1, 2, context);
        EXPECT_EQ(model.Mode, braced != 0 ? 2 : 1) << int(braced);
        EXPECT_EQ(context.Far, braced == 0) << int(braced);
        EXPECT_EQ(context.DeathName, braced != 0 ? "death" : "death_far") << int(braced);
    }
    TAnimationContext knight;
    AnimationContextHook(1, 1, knight);
    EXPECT_FALSE(knight.Far);
    EXPECT_EQ(knight.DeathName, "death");
}

// A rider's horse falls: at the end of the fall the horse and the weapon
// come off and drop out of the arena's groups, the rider gets up, and
// 2300 ms later the equipment is put on anew with the weapon's prefix.
TEST_F(BattleShowTest, TheHorseFallsTheRiderGetsUpAndIsDressedAgain)
{
    ASSERT_TRUE(StartWithTables());
    T3D_Scene* scene = ArenaScene();
    PrepareField("every_action.ini", 1);
    InstallBattleShow();
    TPersRenderAnimationData& rider = BattleModels(1)[0];
    ASSERT_GE(rider.Horse.Instance, 0) << "the fixture's knight rides";
    const int32_t horse = rider.Horse.Instance;
    TComplexAction complex;
    complex.Side = 1;
    complex.Slot = 1;
    complex.Actions.resize(1);
    complex.Actions[0].Action.Side = 1;
    complex.Actions[0].Action.Slot = 1;
    complex.Actions[0].Action.Mode = mHorseFall;
    TStepTable steps;
    TAnimationContext context;
    const std::vector<TPlannedElement> plan =
        PlanComplexAction(complex, steps, Clock, context, [](const std::string&) { return 1200; });
    const int32_t fallen = Clock + 1200;
    ASSERT_EQ(plan[0].Duration, 1200 + 2300 + 700);
    PlayComplexActionHook(complex, plan);
    std::vector<std::string> seen;
    for (const TEffectTask& t : EffectsManager.Tasks) {
        std::string what = std::to_string(t.Kind) + "@" + std::to_string(t.Start - Clock);
        if (t.Kind == 7)
            what += " " + t.HardPoint;
        if (t.Kind == 2)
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
    ASSERT_TRUE(StartWithTables());
    T3D_Scene* scene = ArenaScene();
    ASSERT_NE(scene, nullptr);
    PrepareField("every_action.ini", 1);
    InstallBattleShow();
    TBattleSide& side = CurrentBattle->Sides[1];
    const int32_t summoned = side.PersonageCount + 1;
    side.PersonageCount = summoned;
    CurrentBattle->Personage(1, summoned) = CurrentBattle->Personage(1, 1);
    TComplexAction complex;
    complex.Side = 1;
    complex.Slot = 3;
    complex.Actions.resize(1);
    complex.Actions[0].Action.Side = 1;
    complex.Actions[0].Action.Slot = 3;
    complex.Actions[0].Action.Mode = mSpellSummon;
    complex.Actions[0].Action.TargetSide = 1;
    complex.Actions[0].Action.TargetSlot = summoned;
    TPlannedElement element;
    element.Start = element.Reference = Clock;
    element.Duration = 1000;
    element.Animation = "attack";
    PlayComplexActionHook(complex, {element});
    ASSERT_EQ(static_cast<int32_t>(BattleModels(1).size()), summoned);
    ASSERT_EQ(static_cast<int32_t>(BattleViews(1).size()), summoned);
    const TPersRenderAnimationData& model = BattleModels(1)[static_cast<size_t>(summoned - 1)];
    ASSERT_GE(model.Instance, 0);
    EXPECT_EQ(scene->FindMesh("Hero[" + std::to_string(summoned) + "]"), scene->GetMesh(model.Instance));
    EXPECT_NE(scene->GetMesh(BattleViews(1)[static_cast<size_t>(summoned - 1)].BorderInstance), nullptr);
    bool casterAnimated = false;
    for (const TEffectTask& task : EffectsManager.Tasks)
        casterAnimated = casterAnimated || (task.Kind == 2 && task.Animation == "attack");
    EXPECT_TRUE(casterAnimated);
}

// The every-action fixture under the battle window: the battle runs without
// drawing through its first blows, then a bolt of fire strikes the last
// personage struck, as the playback queues a spell of the change record, and
// the window draws the arena while the effect shows. Probe: the effect's
// meshes change the picture.
TEST_F(BattleShowTest, ASpellShowsItsMeshesAndTheChangesFloatOverTheHeads)
{
    ASSERT_TRUE(StartWithTables());
    ASSERT_NE(ArenaScene(), nullptr);
    LoadPlainArena();
    LoadBattleEffects();
    ASSERT_EQ(BattleEffectTable.size(), 4u);
    for (const TBattleEffect& e : BattleEffectTable)
        EXPECT_FALSE(e.Parts.empty()) << e.Name;
    int32_t bolt = 0, named = 0;
    for (int32_t s = 1; s <= SpellCount; ++s) {
        named += SpellTable[s].VideoEffectIndex >= 0 ? 1 : 0;
        if (SpellTable[s].VideoEffect == "fire_bolt")
            bolt = s;
    }
    EXPECT_EQ(named, 4) << "each sample spell finds its effect";
    ASSERT_GT(bolt, 0);

    PrepareField("every_action.ini", 1);
    // The window alone, without a HUD or a menu another test may have left
    // installed: the picture is the arena's.
    KeptHooks = BattleScreenHooks;
    HooksKept = true;
    BattleScreenHooks = TBattleScreenHooks{};
    BattleScreen_Create();
    ResetBattleViewState();
    int32_t texts = 0;
    for (int32_t frame = 0; frame < 20000 && texts < 3; ++frame) {
        RunBattleTurn();
        if (BattleTurn.State == 1)
            BattleTurn.State = 2;
        Clock += 40;
        texts = 0;
        for (const TEffectActor& actor : EffectsManager.Actors)
            texts += actor.Kind == 3 ? 1 : 0;
        ASSERT_FALSE(BattleScreenFinished(*CurrentBattle));
    }
    ASSERT_GE(texts, 3) << "the changes of the first blows float over the heads";

    // The bolt on a personage of the enemy's line, its line of text with it.
    TBattleAction struck{};
    struck.Side = 2;
    struck.Slot = 1;
    struck.Mode = mDefense;
    struck.Delta.AddedEffects[1] = bolt;
    struck.Delta.HitsChange = -12;
    const int32_t personageActor =
        EffectsManager.FindPersonageActor(2, 1, &BattleModels(2)[0]);
    const int32_t spellStart = Clock;
    const size_t actorsBefore = EffectsManager.Actors.size();
    QueueSpellEffect(spellStart, personageActor, bolt);
    QueueFloatingTexts(struck, spellStart - 700, personageActor);
    int32_t meshActor = -1, meshes = 0;
    for (size_t i = actorsBefore; i < EffectsManager.Actors.size(); ++i)
        if (EffectsManager.Actors[i].Kind == 1) {
            meshActor = meshActor < 0 ? static_cast<int32_t>(i) : meshActor;
            ++meshes;
        }
    EXPECT_EQ(meshes, static_cast<int32_t>(BattleEffectTable[static_cast<size_t>(SpellTable[bolt].VideoEffectIndex)]
                                               .Parts.size()));
    ASSERT_GE(meshActor, 0);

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
    Shot("battle_spell");
    const std::vector<uint32_t> withEffect = Frame;

    // The same frame without the effect's meshes.
    for (const TEffectActor& actor : EffectsManager.Actors)
        if (actor.Kind == 1)
            if (T3D_SceneMesh* instance = scene->GetMesh(actor.Instance))
                instance->Visible = 0;
    WaitFrames(1);
    int32_t changed = 0;
    for (size_t i = 0; i < Frame.size() && i < withEffect.size(); ++i) {
        const uint32_t a = Frame[i], b = withEffect[i];
        int32_t d = 0;
        for (int32_t shift : {0, 8, 16})
            d += std::abs(static_cast<int32_t>((a >> shift) & 0xFF) - static_cast<int32_t>((b >> shift) & 0xFF));
        changed += d > 60 ? 1 : 0;
    }
    EXPECT_GT(changed, 400) << "the spell's meshes show";
}

} // namespace
