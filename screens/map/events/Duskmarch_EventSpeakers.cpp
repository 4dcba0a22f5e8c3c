// The event window's 3D side: the "ARENA" scene with the blurred map behind
// everything, the speakers' models beside the text, and the window's own
// interface laid over them.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/QX9_System.h"
#include "model/Support.h"
#include "model/personage/Personage.h"
#include "model/tables/Global.h"
#include "model/world/World_Tables.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Passes.h"
#include "render/QX9_Render_SceneMeshes.h"
#include "render/QX9_Render_Scenes.h"
#include "render/QX9_Render_StateKey.h"
#include "scenes/arena/Arena_Personages.h"
#include "scenes/arena/Arena_Scene.h"
#include "scenes/arena/Arena_SceneFile.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "platform/os/OS.h"
#include "scenes/terrain/Landscape_Pipeline.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/map/events/Duskmarch_EventText_Private.h"
#include "screens/map/events/Duskmarch_EventWindow.h"
#include "screens/map/events/Duskmarch_EventState.h"


namespace {

const char* const EventArenaScene = "ARENA";
// Sort priorities of the arena's main pass: the backdrop before every model.
constexpr int32_t EventBackdropPriority = 0;
constexpr float EventCameraOrbit = 2.0f; // the arena camera's own distance
constexpr float EventCameraYaw = 1.5707963f;
// The figures face -z at angle 0; the camera looks along -x, so a quarter
// turn the other way shows their faces.
constexpr float EventModelFacing = -1.5707963f;
// A speaker waits off to the side until its page comes.
constexpr float EventSpeakerParkX = -3.5f;
// The talk clip starts somewhere within this span, so that two speakers of
// the same figure do not move in step.
constexpr int32_t EventTalkSpread = 100000;

T3D_SceneMesh* EventSpeakerMesh(T3D_Scene* scene, int32_t instance)
{
    return scene != nullptr && instance >= 0 ? scene->GetMesh(instance) : nullptr;
}

void ShowEventModel(const TPersRenderAnimationData& data, bool visible)
{
    T3D_Scene* scene = ArenaScene();
    for (int32_t instance : {data.Instance, data.Right.Instance, data.Left.Instance, data.Back.Instance,
                             data.Shield.Instance, data.Horse.Instance, data.Head.Instance})
        if (T3D_SceneMesh* mesh = EventSpeakerMesh(scene, instance))
            mesh->Visible = visible ? 1 : 0;
}

void RequestArenaRebuild()
{
    T3D_Scene* scene = ArenaScene();
    if (scene == nullptr)
        return;
    for (int32_t i = 0; i < scene->PassCount; i++)
        if (T3D_RenderPass* pass = scene->Passes[static_cast<size_t>(i)])
            pass->Invalidate();
    if (T3D_RenderPass* pipe = scene->FindPass("PIPE"))
        pipe->BuildPipeline();
    scene->SortPass("MAIN");
}

// The personage a speaker shows: its unit type dressed in the type's own
// weapons.
TPersonage EventSpeakerPersonage(int32_t unitType)
{
    TPersonage personage = UnitTypes[unitType];
    personage.UnitType = unitType;
    for (int32_t slot = 1; TEquipmentArray::InRange(slot); slot++)
        if (personage.Equipment[slot] == 0)
            personage.Equipment[slot] = personage.DefaultItems[slot];
    return personage;
}

// The arena as the start-up makes it, for an installation that has not
// made it yet.
void EnsureEventArena()
{
    if (ArenaScene() != nullptr || MainRender == nullptr)
        return;
    InitArenaDefaults();
    CreateArenaScene();
    SetArenaSunPower();
    SetArenaColors();
    SetArenaViewport(RenderSettings.ScreenWidth, RenderSettings.ScreenHeight);
    SetArenaProjection(0, 0);
    UpdateArenaCamera(true, true);
}

} // namespace

void RenderBlurredMapBackdrop(bool renderMap)
{
    if (MainRender == nullptr)
        return;
    if (renderMap)
        RenderMapBackdrop();
    else
        BindBlurToMapBackdrop(); // the map the building window rendered
    RenderBlurAlone();
}

void AddEventBackdropQuad(int32_t priority)
{
    T3D_Scene* scene = ArenaScene();
    T3D_Scene* flat = MainRender != nullptr ? MainRender->Scene_Find("2D") : nullptr;
    const T3D_RenderPass* blur = flat != nullptr ? flat->FindPass("BLUR") : nullptr;
    if (scene == nullptr || blur == nullptr || GUIQuadMesh < 0)
        return;
    const int32_t slot = scene->AddMesh(GUIQuadMesh, "Event_Backdrop");
    T3D_SceneMesh* quad = scene->GetMesh(slot);
    if (quad == nullptr)
        return;
    quad->Visible = 1;
    quad->NoCull = 1;
    quad->SortPriority = priority;
    quad->StageTextures.push_back({blur->TargetTexture, 0, 1, 1});
    quad->SetRenderState(RSK_CULL, 0);
    quad->SetRenderState(RSK_FILTER(0), 2);
    quad->SetRenderState(RSK_ALPHAMODE, static_cast<int32_t>(RSK_ALPHA_OPAQUE));
    quad->SetRenderState(RSK_DEPTHTEST, 0);
    quad->SetRenderState(RSK_DEPTHWRITE, 0);
    quad->SetShader(InterfaceShadersFolder + "Sprite_VS.bin", "MAIN", 1);
    quad->SetShader(InterfaceShadersFolder + "Sprite_PS.bin", "MAIN", 0);
}

bool OpenEventArena()
{
    EnsureEventArena();
    T3D_Scene* scene = ArenaScene();
    if (scene == nullptr)
        return false;
    ClearArenaScene();
    SetArenaProjection(0, 0);
    const std::string file = GetArenaFileName("Event", GameClock);
    MainRender->Texture_SetLoadOptions(1, ARENA_TEXTURE_GROUP);
    if (FileExistsMask(file)) {
        LoadArenaScene(file);
        // The scene gives the light and the look; the map stays the
        // backdrop, so its own scenery is not shown.
        for (const TObjectInfo& object : SceneInfo.Objects)
            if (T3D_SceneMesh* mesh = EventSpeakerMesh(scene, object.Instance))
                mesh->Visible = 0;
    } else {
        std::fprintf(stderr, "Event: no arena %s\n", OS_ShownPath(file).c_str());
    }
    // The arena camera orbits its target at its distance (plus the five of
    // its look-at); the target is chosen so that the eye lands where wanted.
    const float speakersX =
        EventSpeakerPlace(TSpeakerSide::Left, GUIVirtualSize.Width, std::max(GUIVirtualSize.Height, 1)).X;
    SceneInfo.FixCamera = 0;
    SceneInfo.Angle_X = 0;
    SceneInfo.Angle_Y = EventCameraYaw;
    SceneInfo.Distance = EventCameraOrbit;
    SceneInfo.Target_pos = TVec3{EventCameraOrbit + 5 - (speakersX + EventCameraDistance), -EventCameraHeight, 0};
    AddEventBackdropQuad(EventBackdropPriority);
    CreateArenaGUIQuad(ARENA_GROUPS_BATTLEFIELD);
    scene->EnablePass("CP_INDEX", 0);
    scene->EnablePass("CP_DIRECT", 0);
    UpdateArenaCamera(true, true);
    LoadEventSpeakers();
    MainRender->Texture_SetLoadOptions(0, 0);
    return true;
}

void LoadEventSpeakers()
{
    ArenaPersonageModels.resize(EventState.Speakers.size());
    const int32_t now = GetFrameTime(true);
    for (size_t n = 0; n < EventState.Speakers.size(); n++) {
        TEventSpeaker& speaker = EventState.Speakers[n];
        TPersRenderAnimationData& data = ArenaPersonageModels[n];
        speaker.Loaded = 0;
        speaker.ShownSide = TSpeakerSide::None;
        LoadPersonageModel("Event[" + std::to_string(n) + "]", speaker.UnitType, data, 0);
        if (data.Instance < 0)
            continue;
        const TPersonage personage = EventSpeakerPersonage(speaker.UnitType);
        InitPersonageAnimations(EventArenaScene, personage, data);
        AttachPersonageEquipment(EventArenaScene, personage, data, 0, AddArenaEquipmentMesh);
        PlacePersonage(EventArenaScene, data, EventSpeakerParkX, 0, 0, 0, 1);
        data.Prefix = "na_";
        PlayPersonageAnimation(data, "talk", now - RandomInt(EventTalkSpread), true);
        speaker.Loaded = 1;
        ShowEventModel(data, false);
    }
    RequestArenaRebuild();
}

void ShowEventSpeaker(int32_t unitType, TSpeakerSide side)
{
    const int32_t now = GetFrameTime(false);
    bool changed = false;
    for (size_t n = 0; n < EventState.Speakers.size() && n < ArenaPersonageModels.size(); n++) {
        TEventSpeaker& speaker = EventState.Speakers[n];
        TPersRenderAnimationData& data = ArenaPersonageModels[n];
        if (speaker.Loaded == 0)
            continue;
        if (unitType != 0 && speaker.UnitType == unitType && side != TSpeakerSide::None) {
            if (speaker.ShownSide != side) {
                const TSpeakerPlace place = EventSpeakerPlace(side, GUIVirtualSize.Width, GUIVirtualSize.Height);
                ShowEventModel(data, true);
                speaker.ShownSide = side;
                PlacePersonage(EventArenaScene, data, place.X, 0, place.Z, place.Angle + EventModelFacing, 1);
                changed = true;
            }
            UpdatePersonageAnimation(EventArenaScene, data, now, 0);
        } else if (speaker.ShownSide != TSpeakerSide::None) {
            ShowEventModel(data, false);
            speaker.ShownSide = TSpeakerSide::None;
            changed = true;
        }
    }
    if (changed)
        RequestArenaRebuild();
}

void FreeEventSpeakers()
{
    for (TPersRenderAnimationData& data : ArenaPersonageModels)
        FreePersonageModel(data);
    ArenaPersonageModels.clear();
    for (TEventSpeaker& speaker : EventState.Speakers) {
        speaker.Loaded = 0;
        speaker.ShownSide = TSpeakerSide::None;
    }
}
