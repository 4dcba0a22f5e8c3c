// Arena models:
// - BM_PoseArenaPersonages: one frame's posing of 24 personages of a 70-bone
//   figure (artgen's benchmark figure), each with six pieces of equipment,
//   half of them cross-fading, through UpdatePersonageAnimation;
//   BM_PoseArenaPersonagesBare: the same poses through the bare
//   Calc_Animation / Calc_BlendedAnimation calls, planned beforehand. The
//   first should stay under 2 ms and within 1.25 times the second.
// - BM_ArenaFrame: the "Plain" arena with 12 personages drawn on the device
//   (llvmpipe) at 1280 x 1024, the picking pass on; counters give each
//   pass's share of the frame, measured pass by pass.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "battle/rules/Battle_Field.h"
#include "model/Support.h"
#include "model/personage/Personage.h"
#include "model/tables/GameEnums.h"
#include "model/tables/Global.h"
#include "platform/os/OS.h"
#include "platform/window/Window.h"
#include "render/QX9_Render.h"
#include "render/resources/QX9_Render_Meshes.h"
#include "render/QX9_Render_Passes.h"
#include "render/QX9_Render_SceneMeshes.h"
#include "render/QX9_Render_Scenes.h"
#include "scenes/arena/Arena_Objects.h"
#include "scenes/arena/Arena_Personages.h"
#include "scenes/arena/Arena_Scene.h"
#include "scenes/Duskmarch_RenderSetup.h"

namespace {

constexpr int32_t FrameWidth = 1280;
constexpr int32_t FrameHeight = 1024;
constexpr int32_t PosedCount = 24;
// The steps cover 0 to 176 ms after BaseTime. The fades start 100 ms before it, so the measured
// frames lie 100 to 276 ms into them. Raising this number or the step moves the last frames
// towards the end of the fade.
constexpr int32_t TimeSteps = 12; // frames of 16 ms, all inside the cross-fades
constexpr int32_t BaseTime = 10000;
const char* const SceneName = "ARENA";

// Brings up window, renderer, game tables and arena scene in the order they depend on each other.
// Ready stays false when the window or the scene could not be made, and CheckArena turns that into
// a skipped benchmark.
struct TArenaFixture {
    bool Ready = false;
    TArenaFixture()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("DUSKMARCH_HEADLESS", "1", 0);
        QX9_Render_Initialization();
        SetGameFolders(OS_ToProgramPath(DUSKMARCH_INSTALL));
        TWindowCreateParams params;
        params.ClassName = "ArenaBench";
        params.Title = "Arena bench";
        params.Width = FrameWidth;
        params.Height = FrameHeight;
        HWND window = Window_Create(params);
        if (window == nullptr)
            return;
        RenderSettings.ScreenWidth = FrameWidth;
        RenderSettings.ScreenHeight = FrameHeight;
        // Presenting without waiting for the display's refresh, which would otherwise cap the
        // frame times.
        RenderSettings.PresentInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        CreateRender(window, FrameWidth, FrameHeight, 0);
        InstallGameRenderHooks();
        SetGameLanguage("eng");
        LoadBonuses();
        LoadSpells();
        LoadItems();
        LoadUnitTypes();
        InitArenaDefaults();
        // Set after InitArenaDefaults, which would overwrite the values, and before
        // CreateArenaScene, so that they are in place when the scene is made.
        ArenaSettings.PixelMatrixSize = 1024;
        ArenaSettings.PickingSize = 512;
        CreateArenaScene();
        SetArenaSunPower();
        SetArenaColors();
        SetArenaViewport(FrameWidth, FrameHeight);
        SetArenaProjection(0, 0);
        UpdateArenaCamera(true, true);
        Ready = ArenaScene() != nullptr;
    }
};

bool CheckArena(benchmark::State& state)
{
    // Constructed once, on the first check. A failed setup is not tried again: the benchmarks that
    // follow are skipped as well.
    static TArenaFixture fixture;
    if (fixture.Ready)
        return true;
    state.SkipWithError("no device");
    return false;
}

// Maps 0 to 5 to the equipment members; s is not range-checked. The order is shared with the bone
// names in TPosed and with the slot numbers tested in BM_PoseArenaPersonagesBare, so the three
// must change together.
TWeaponData& Slot(TPersRenderAnimationData& data, int32_t s)
{
    TWeaponData* slots[6] = {&data.Right, &data.Left, &data.Back, &data.Shield, &data.Horse, &data.Head};
    return *slots[s];
}

// A piece of gear: two bones, a "stand" and an "idle01" clip.
int32_t GearMesh()
{
    const int32_t slot = MainRender->Mesh_Add(MESH_SKINNED, "BenchGear", 1);
    T3D_Skin& skin = MainRender->Mesh_Get(slot)->Skin;
    for (int32_t b = 0; b < 2; b++) {
        T3D_Bone bone;
        bone.Name = "Gear" + std::to_string(b);
        // Bone 0 gets -1, the root, and bone 1 hangs on it.
        bone.Parent = b - 1;
        // Track 0 belongs to "stand" and track 1 to "idle01", matching the order in which the
        // clips are pushed below.
        for (int32_t clip = 0; clip < 2; clip++) {
            T3D_Track track;
            track.Times = {0, 0.5f, 1};
            for (int32_t k = 0; k < 3; k++) {
                TMatrix4 key;
                // Adding the clip number shifts the angles, so the two clips give different poses:
                // key 1 of bone 0 is 0.1 radians in the first and 0.2 in the second.
                MatrixRotationZ(key, 0.1f * static_cast<float>(k + clip + b));
                track.Keys.push_back(key);
            }
            bone.Tracks.push_back(track);
        }
        skin.Bones.push_back(bone);
    }
    skin.Clips.push_back({"stand", 1000});
    skin.Clips.push_back({"idle01", 1000});
    return slot;
}

// The 24 posed personages, made once: the figure's unit type is a spare
// entry of the table.
struct TPosed {
    std::vector<TPersRenderAnimationData> Models;
    bool Ready = false;
    TPosed()
    {
        const std::string file = OS_ToProgramPath(ARENA_FIGURE70);
        // Without the figure's file Ready stays false and Posed skips the benchmark.
        if (!FileExistsMask(file))
            return;
        const int32_t figure = MainRender->Mesh_Add(MESH_SKINNED, "Figure70", 0);
        MainRender->Mesh_Load(figure, file, "Figure70", 2);
        const int32_t gear = GearMesh();
        // One past the last real type, so the table needs room for it. UnitTypeCount is not
        // raised, and searches from 1 to UnitTypeCount, like the one in LoadPlain, don't meet this
        // entry.
        const int32_t type = UnitTypeCount + 1;
        UnitTypes[type].FileName = "Figure70";
        UnitTypes[type].ArenaModelIndex = figure;
        UnitTypes[type].MapModelIndex = -1;
        UnitTypes[type].ModelSettings = DefaultModelSettings();
        // Sized once up front, so the references taken in the loop are not invalidated by growth.
        Models.resize(PosedCount);
        for (int32_t i = 0; i < PosedCount; i++) {
            TPersRenderAnimationData& data = Models[static_cast<size_t>(i)];
            LoadPersonageModel("Posed" + std::to_string(i), type, data, i);
            data.Prefix = "na_";
            LoadAnimationList(SceneName, data.Instance, data.Anims);
            SetBaseAnimations("stand", "idle01", "death", 1, data);
            // In the order of Slot: entry 3 is the shield's bone and Slot(data, 3) the shield.
            const char* const bones[6] = {HP_RIGHT, HP_LEFT, HP_BACK, HP_SHIELD, HP_HORSE, HP_HEAD};
            for (int32_t s = 0; s < 6; s++) {
                TWeaponData& slot = Slot(data, s);
                slot.Item = 1;
                slot.Instance = AddArenaEquipmentMesh(1, gear, i, std::string("Gear") + bones[s]);
                // Hangs the gear on the bone of the personage's own instance, so the instance must
                // already have been made by LoadPersonageModel.
                ArenaScene()->GetMesh(data.Instance)->AttachChild(slot.Instance, bones[s]);
                slot.Animated = LoadAnimationList(SceneName, slot.Instance, slot.Anims) ? 1 : 0;
                // Looked up in the list filled one line earlier. The two lines can't be swapped.
                slot.StandClip = FindAnimationIndex(slot.Anims, "stand");
            }
            // Played for all 24 from time 0, so the odd ones have a clip to fade from when they
            // turn to "idle01".
            PlayPersonageAnimation(data, "stand", 0, true);
            // Every other one turned to its idle clip 100 ms before the
            // frames measured: it cross-fades through all of them.
            if (i % 2 == 1)
                PlayPersonageAnimation(data, "idle01", BaseTime - 100, false);
        }
        Ready = true;
    }
};

TPosed* Posed(benchmark::State& state)
{
    // Checked before the static below is constructed, because TPosed works with MainRender and the
    // arena scene.
    if (!CheckArena(state))
        return nullptr;
    static TPosed posed;
    if (!posed.Ready) {
        state.SkipWithError("no benchmark figure");
        return nullptr;
    }
    return &posed;
}

// Iteration 13 gives 13 % 12 = 1, hence 10016. Time jumps back to BaseTime every twelve
// iterations, which keeps a run of any length inside the cross-fades.
int32_t StepTime(int64_t iteration)
{
    return BaseTime + static_cast<int32_t>(iteration % TimeSteps) * 16;
}

void BM_PoseArenaPersonages(benchmark::State& state)
{
    TPosed* posed = Posed(state);
    if (posed == nullptr)
        return;
    int64_t iteration = 0;
    for (auto _ : state) {
        const int32_t now = StepTime(iteration++);
        // One iteration is a whole frame: planning and posing of the 24 bodies together with their
        // equipment.
        for (TPersRenderAnimationData& data : posed->Models)
            UpdatePersonageAnimation(SceneName, data, now, 0);
    }
    state.counters["personages"] = PosedCount;
    state.counters["bones"] = static_cast<double>(MainRender->Mesh_Get(posed->Models[0].RenderMesh)->Skin.Bones.size());
}
BENCHMARK(BM_PoseArenaPersonages)->Unit(benchmark::kMillisecond);

// The same instances posed by the same plans, made before the loop.
void BM_PoseArenaPersonagesBare(benchmark::State& state)
{
    TPosed* posed = Posed(state);
    if (posed == nullptr)
        return;
    struct TPlanned {
        T3D_SceneMesh* Instance;
        TPosePlan Plan;
    };
    // One list per time step. With a body and six slots for each of 24 personages, a step holds
    // 168 plans and the whole table 2016.
    std::vector<std::vector<TPlanned>> steps(TimeSteps);
    T3D_Scene* scene = ArenaScene();
    for (int32_t k = 0; k < TimeSteps; k++) {
        const int32_t now = StepTime(k);
        for (const TPersRenderAnimationData& data : posed->Models) {
            // The body is planned first because the slot plans take it as input. It is also pushed
            // first, ahead of the gear attached to its bones.
            const TPosePlan body = PlanBodyPose(data, now, 0);
            steps[static_cast<size_t>(k)].push_back({scene->GetMesh(data.Instance), body});
            for (int32_t s = 0; s < 6; s++) {
                // The cast is there because Slot takes a non-const reference. The result is bound
                // to a const reference and only read.
                const TWeaponData& slot = Slot(const_cast<TPersRenderAnimationData&>(data), s);
                // Slots 2 and 3, the back and the shield, are planned with blending disallowed.
                const bool mayBlend = s != 2 && s != 3;
                steps[static_cast<size_t>(k)].push_back(
                    {scene->GetMesh(slot.Instance), PlanSlotPose(slot, body, now, 0, mayBlend)});
            }
        }
    }
    int64_t iteration = 0;
    for (auto _ : state) {
        // Replays the same twelve steps as BM_PoseArenaPersonages, with the planning left out of
        // the timing. The difference between the two is the cost of deciding what to play.
        for (const TPlanned& p : steps[static_cast<size_t>(iteration++ % TimeSteps)]) {
            if (p.Plan.Blend)
                p.Instance->Calc_BlendedAnimation(p.Plan.Previous, p.Plan.Current, p.Plan.PreviousTime,
                                                  p.Plan.CurrentTime, p.Plan.PreviousMode, p.Plan.CurrentMode,
                                                  p.Plan.Weight);
            else
                p.Instance->Calc_Animation(p.Plan.Current, p.Plan.CurrentTime, p.Plan.CurrentMode);
        }
    }
}
BENCHMARK(BM_PoseArenaPersonagesBare)->Unit(benchmark::kMillisecond);

// The "Plain" arena as the battle loads it, twelve personages of the
// sample on the field.
bool LoadPlain()
{
    // Set at the very end, so a load that stopped at an absent unit type is tried again on the
    // next call, while a completed one is not repeated.
    static bool loaded = false;
    if (loaded)
        return true;
    // Stays in force for the textures loaded by the scene and the personages, until it is reset
    // after the loops.
    MainRender->Texture_SetLoadOptions(1, ARENA_TEXTURE_GROUP);
    ClearArenaScene();
    LoadArenaScene(GameFolder + "Arenas\\Plain\\Plain.qxs");
    SetArenaObjectTags("-collision");
    const char* const units[6] = {"Man-at-arms", "Levy archer", "Pikeman", "Household knight", "Mystic", "Grey wolf"};
    ArenaPersonageModels.resize(6);
    ArenaPersonageModels2.resize(6);
    for (int32_t side = 1; side <= 2; side++)
        for (int32_t slot = 1; slot <= 6; slot++) {
            // Types are numbered from 1, so 0 can stand for not found. The search has no early
            // exit: with equal names the highest index wins.
            int32_t type = 0;
            for (int32_t t = 1; t <= UnitTypeCount; t++)
                if (UnitTypes[t].Name.Str() == units[slot - 1])
                    type = t;
            if (type == 0)
                return false;
            // Starts from the table's entry as a template. UnitType and the two equipment places
            // are then filled in, before the animations and the gear are derived from the
            // personage.
            TPersonage personage = UnitTypes[type];
            personage.UnitType = type;
            personage.Equipment[1] = personage.DefaultItems[1];
            personage.Equipment[2] = personage.DefaultItems[2];
            TPersRenderAnimationData& data = (side == 1 ? ArenaPersonageModels : ArenaPersonageModels2)[slot - 1];
            // Distinct for the twelve: side 1 gives 33 to 38 and side 2 gives 65 to 70. It also
            // makes the instance name unique.
            const int32_t pick = side * 32 + slot;
            LoadPersonageModel("Pers" + std::to_string(pick), type, data, pick);
            InitPersonageAnimations(SceneName, personage, data);
            AttachPersonageEquipment(SceneName, personage, data, pick, AddArenaEquipmentMesh);
            PlayPersonageAnimation(data, "stand", 0, true);
            // Rows -2..3 on columns 2 and 5.
            TVec3 at;
            GetHexCellPosition(slot - 3, side == 1 ? 2 : 5, at);
            // The sign reverses the facing between the two sides.
            PlacePersonage(SceneName, data, at.x, at.y, at.z, side == 1 ? -1.0f : 1.0f, 1);
            // Poses the figures once at 1500 ms. RenderArena does not animate, so the frames
            // measured later show this same pose.
            UpdatePersonageAnimation(SceneName, data, 1500, 0);
        }
    MainRender->Texture_SetLoadOptions(0, 0);
    // The index pass drawn whole in every frame: its share of a frame that
    // draws every pass.
    ArenaScene()->EnablePass("CP_INDEX", 1);
    ArenaPass("CP_INDEX")->DrawnOnRead = 0;
    loaded = true;
    return true;
}

// The frame finished: reading one picking texel waits for the device.
void Finish()
{
    // The index target is copied to a read-back texture first, and the pixel is read from there.
    // The read can't complete before the drawing that leads up to it.
    MainRender->Texture_CopyRenderTarget(ArenaTargets.PickIndex, ArenaTargets.PickIndexReadBack);
    uint16_t texel = 0;
    MainRender->Texture_ReadPixel(ArenaTargets.PickIndexReadBack, 0, 0, &texel);
    benchmark::DoNotOptimize(texel);
}

// One complete frame with nothing carried over from the last one: attachments are brought up to
// date first, then the passes are invalidated so their pipelines are rebuilt. Finish at the end
// makes the caller's clock include the drawing itself, not just the issuing of commands.
void RenderArena()
{
    T3D_Scene* scene = ArenaScene();
    scene->UpdateAttachments();
    for (int32_t i = 0; i < scene->PassCount; i++)
        scene->Passes[static_cast<size_t>(i)]->Invalidate();
    ArenaPass("PIPE")->BuildPipeline();
    scene->SortPass("MAIN");
    scene->Render(false);
    Finish();
}

// Milliseconds of a frame drawn with only the named passes on.
double PassTime(const std::vector<std::string>& names)
{
    T3D_Scene* scene = ArenaScene();
    // The switches are copied before the loop changes them and are put back at the end, so one
    // measurement doesn't affect the next.
    std::vector<uint8_t> saved(scene->PassEnabled.begin(), scene->PassEnabled.begin() + scene->PassCount);
    for (int32_t i = 0; i < scene->PassCount; i++) {
        // A pass is switched on by exact name. With an empty list everything is off, and what
        // remains is the cost labelled "finish".
        bool on = false;
        for (const std::string& n : names)
            on = on || scene->Passes[static_cast<size_t>(i)]->Name == n;
        scene->EnablePassAt(i, on ? 1 : 0);
    }
    // An untimed frame first, so that the change to another set of passes does not count towards
    // the average.
    RenderArena();
    const auto start = std::chrono::steady_clock::now();
    constexpr int Reps = 3;
    for (int r = 0; r < Reps; r++)
        RenderArena();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / Reps;
    for (int32_t i = 0; i < scene->PassCount; i++)
        scene->EnablePassAt(i, saved[static_cast<size_t>(i)]);
    return ms;
}

void BM_ArenaFrame(benchmark::State& state)
{
    if (!CheckArena(state))
        return;
    if (!LoadPlain()) {
        state.SkipWithError("the sample lacks a unit type");
        return;
    }
    // The loop times frames with the passes as LoadPlain left them. The shares are measured
    // afterwards and don't enter the benchmark's time.
    for (auto _ : state)
        RenderArena();
    // Each pass's share, measured alone; "finish" is the wait and read-back
    // every measurement includes.
    const struct {
        const char* Counter;
        std::vector<std::string> Passes;
    } groups[] = {
        {"cascade1", {"1DEPTH", "DEPTHCLEAR1"}},
        {"cascade2", {"2DEPTH", "DEPTHCLEAR2"}},
        {"cascade3", {"3DEPTH", "DEPTHCLEAR3"}},
        {"picking", {"CP_INDEX"}},
        {"main", {"MAIN"}},
        {"pipe", {"PIPE"}},
        {"finish", {}},
    };
    double total = 0;
    std::vector<double> times;
    // Each time contains the common cost of a frame, so the total is larger than a real frame by
    // the repeats of it. The shares are fractions of this total, not of the time reported for the
    // benchmark.
    for (const auto& g : groups) {
        times.push_back(PassTime(g.Passes));
        total += times.back();
    }
    for (size_t i = 0; i < times.size(); i++) {
        state.counters[std::string(groups[i].Counter) + "_ms"] = times[i];
        // The index links times to groups, since they were pushed in that order. A total of 0
        // gives a share of 0 and no division.
        state.counters[std::string(groups[i].Counter) + "_share"] = total > 0 ? times[i] / total : 0;
    }
    state.counters["personages"] = 12;
}
// A fixed number of frames, so the library does not rerun the function to find a count, which
// would repeat the pass-by-pass measurement too.
BENCHMARK(BM_ArenaFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
