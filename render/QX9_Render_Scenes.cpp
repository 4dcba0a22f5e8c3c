// The scene registry of T3D_Render, the scenes' instances, attachments and
// 2D draw lists.
#include "render/QX9_Render_Scenes.h"

#include <algorithm>
#include <mutex>

#include "render/QX9_Render_Passes.h"

// Keeps a scene's instances in numbered slots and draws them through its passes, one frame per
// Render call. A slot number identifies an instance until it is removed, so removal leaves a hole
// that AddMesh fills again and only trailing holes are cut off. The instance list, the sort
// records and the passes' pipelines share one length, which ResizeInstanceLists sets. Changes to
// the scene mostly just mark passes for rebuilding. Render leaves out passes nobody reads, draws
// those chosen for redrawing, presents, then trims the slots and empties the 2D list.
void (*ScenePresentHook)(T3D_Render& render) = nullptr;

// The three matrices live on the heap so that their addresses stay the same for the life of the
// scene; AddMesh hands the view matrix to each instance's WORLD product.
T3D_Scene::T3D_Scene(const std::string& name) : Name(name)
{
    ViewMatrix = new TMatrix4(IdentityMatrix);
    WorldMatrix = new TMatrix4(IdentityMatrix);
    ProjMatrix = new TMatrix4(IdentityMatrix);
    Constants.Priority = 3;
}

// Instances go first and the matrices last, because the instances' constants were set up with the
// scene's view matrix.
T3D_Scene::~T3D_Scene()
{
    for (T3D_SceneMesh*& instance : _s_Meshes) {
        delete instance;
        instance = nullptr;
    }
    for (T3D_RenderPass*& pass : Passes) {
        delete pass;
        pass = nullptr;
    }
    delete ViewMatrix;
    delete WorldMatrix;
    delete ProjMatrix;
}

// Grows the list only when the count has reached its size. After a frame of three items the list
// keeps its three places, and the first item of the next frame overwrites place 0 without a
// resize.
void T3D_Scene::AddDrawItem(const T2DDrawItem& item)
{
    if (static_cast<size_t>(DrawCount) >= DrawList.size())
        DrawList.resize(static_cast<size_t>(DrawCount) + 1);
    DrawList[static_cast<size_t>(DrawCount)] = item;
    DrawCount++;
}

void T3D_Scene::ClearDrawList()
{
    DrawCount = 0;
    ClipDepth = 0;
}

// Rebuilds nothing itself. The scene-wide RedrawNeeded also makes LeaveUnreadPasses mark the
// passes it skips, so they do not miss the change.
void T3D_Scene::InvalidatePasses()
{
    for (int32_t i = 0; i < PassCount; i++)
        if (T3D_RenderPass* pass = Passes[static_cast<size_t>(i)])
            pass->Rebuild = 1;
    RedrawNeeded = 1;
}

// The first pass in order whose template names WORLD decides, at its lowest such register; -1 when
// none does. AddMesh passes the answer on when it creates an instance.
int32_t T3D_Scene::WorldRegister() const
{
    for (int32_t i = 0; i < PassCount; i++) {
        const T3D_RenderPass* pass = Passes[static_cast<size_t>(i)];
        if (pass == nullptr)
            continue;
        for (int32_t reg = 0; reg < T3D_ConstantTemplate::VertexRegisters; reg++)
            if (pass->Template.Entries[static_cast<size_t>(reg)].Name == "WORLD")
                return reg;
    }
    return -1;
}

// Shrinking deletes no instance, so a caller may cut off only slots that are already empty, as
// Render and ClearMeshes do.
void T3D_Scene::ResizeInstanceLists(size_t length)
{
    _s_Meshes.resize(length, nullptr);
    SortKeys.resize(length);
    for (int32_t i = 0; i < PassCount; i++)
        if (T3D_RenderPass* pass = Passes[static_cast<size_t>(i)])
            pass->ResizePipeline(length);
}

int32_t T3D_Scene::AddPass(const std::string& name, int32_t targetFormat, int32_t depthFormat, int32_t width,
                           int32_t height)
{
    // The list has 101 places; writing past them would overwrite the scene.
    if (PassCount >= SCENE_PASS_SLOTS)
        FatalError("T3D_Scene.AddPass", name, "TOO MANY PASSES!");
    const size_t index = static_cast<size_t>(PassCount);
    PassEnabled[index] = 1;
    Passes[index] = new T3D_RenderPass(Owner, targetFormat, depthFormat, width, height, name, this);
    // The lists are resized only when slots are added or cut, so a new pass must be given the
    // present length here.
    Passes[index]->ResizePipeline(_s_Meshes.size());
    return PassCount++;
}

T3D_RenderPass* T3D_Scene::FindPass(const std::string& name) const
{
    for (int32_t i = 0; i < PassCount; i++)
        if (Passes[static_cast<size_t>(i)] != nullptr && Passes[static_cast<size_t>(i)]->Name == name)
            return Passes[static_cast<size_t>(i)];
    return nullptr;
}

// With duplicate names only the first pass added is switched; an unknown name changes nothing.
void T3D_Scene::EnablePass(const std::string& name, uint8_t enabled)
{
    for (int32_t i = 0; i < PassCount; i++)
        if (Passes[static_cast<size_t>(i)] != nullptr && Passes[static_cast<size_t>(i)]->Name == name) {
            EnablePassAt(i, enabled);
            return;
        }
}

// Marks the pass for rebuilding even when the value stays the same. Render and LeaveUnreadPasses
// write PassEnabled directly instead, so their switching within a frame costs no rebuild.
void T3D_Scene::EnablePassAt(int32_t index, uint8_t enabled)
{
    if (index < 0 || index >= PassCount)
        return;
    PassEnabled[static_cast<size_t>(index)] = enabled;
    Passes[static_cast<size_t>(index)]->Rebuild = 1;
}

// In fullscreen the rectangles are dropped, and Render then passes null for both, which presents
// the whole picture.
void T3D_Scene::SetPresentRects(const TRect& source, const TRect& dest)
{
    if (Owner != nullptr && Owner->Fullscreen != 0) {
        PresentRects = 0;
        return;
    }
    PresentRects = 1;
    PresentSource = source;
    PresentDest = dest;
}

void T3D_Scene::SortPass(const std::string& passName)
{
    for (int32_t i = 0; i < PassCount; i++)
        if (Passes[static_cast<size_t>(i)] != nullptr && Passes[static_cast<size_t>(i)]->Name == passName) {
            SortPassAt(i);
            return;
        }
    // An unknown name sorts for the last pass. Without passes the index is -1, and SortPassAt then
    // gives every record the same largest key.
    SortPassAt(PassCount - 1);
}

namespace {

// Sorts by ascending key; both bounds are inclusive. Equal keys may change places, so nothing may
// rely on their order. Keys 3, 1, 2: the pivot is 1, the first swap gives 1, 3, 2, and the next
// round over places 1 and 2 gives 1, 2, 3.
void QuickSortRecords(T3D_Sorting_Array& records, int64_t low, int64_t high)
{
    while (low < high) {
        // The key is copied because the swaps below can move the pivot's record. The strict
        // comparisons stop both scans at keys equal to it.
        const int64_t pivot = records[static_cast<size_t>((low + high) / 2)].Key;
        int64_t i = low, j = high;
        while (i <= j) {
            while (records[static_cast<size_t>(i)].Key < pivot)
                i++;
            while (records[static_cast<size_t>(j)].Key > pivot)
                j--;
            if (i <= j) {
                std::swap(records[static_cast<size_t>(i)], records[static_cast<size_t>(j)]);
                i++;
                j--;
            }
        }
        // The smaller side recursively, the larger in the loop: the depth
        // stays logarithmic.
        if (j - low < high - i) {
            QuickSortRecords(records, low, j);
            low = i;
        } else {
            QuickSortRecords(records, i, high);
            high = j;
        }
    }
}

} // namespace

// Fills the records anew from the slots, so the order left by an earlier sort does not matter.
// Without a valid pass the instances are still listed, but without a meaningful order.
void T3D_Scene::SortPassAt(int32_t index)
{
    const T3D_RenderPass* pass = index >= 0 && index < PassCount ? Passes[static_cast<size_t>(index)] : nullptr;
    for (size_t slot = 0; slot < SortKeys.size(); slot++) {
        T3D_SortRecord& record = SortKeys[slot];
        record.Instance = -1;
        // These halves form the largest signed 64-bit value, so empty slots and instances without
        // a mesh sort to the end.
        uint32_t low = 0xFFFFFFFFu, high = 0x7FFFFFFFu;
        const T3D_SceneMesh* instance = slot < _s_Meshes.size() ? _s_Meshes[slot] : nullptr;
        if (instance != nullptr) {
            record.Instance = static_cast<int32_t>(slot);
            const T3D_Mesh* mesh = instance->Mesh();
            if (mesh != nullptr && pass != nullptr) {
                int32_t vs = 0, ps = 0;
                ChoosePassShaders(*pass, *instance, true, vs, ps);
                int32_t texture = 0, best = 0;
                ForEachStageTextureCandidate(*pass, *instance, mesh,
                                             [&](int32_t candidate, int32_t stage, uint8_t, int32_t priority) {
                                                 // Only stage 0 counts. Of candidates with equal
                                                 // priority the later one wins, and one with a
                                                 // negative priority is never taken; without a
                                                 // candidate the texture stays 0.
                                                 if (stage == 0 && priority >= best) {
                                                     texture = candidate;
                                                     best = priority;
                                                 }
                                             });
                const TRenderStateKey key = MergedStateKey(mesh, *instance, *pass);
                low = key.Value;
                // From the top: sort priority in bits 27 to 30, vertex shader from 20, pixel
                // shader from 12, texture from 0. Priority 1, shaders 3 and 2 and texture 5 give
                // 0x08302005. Only the low four bits of the priority count, so 16 sorts like 0.
                high = (static_cast<uint32_t>(texture) & 0xFFFu) | ((static_cast<uint32_t>(ps) & 0xFFu) << 12) |
                       ((static_cast<uint32_t>(vs) & 0x7Fu) << 20) |
                       ((static_cast<uint32_t>(instance->SortPriority) & 0xFu) << 27);
            }
        }
        // Bit 31 of the high half is always clear, so the key is never negative and the signed
        // comparison orders by the high half first, then by the state key.
        record.Key = static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
    }
    if (!SortKeys.empty())
        QuickSortRecords(SortKeys, 0, static_cast<int64_t>(SortKeys.size()) - 1);
}

// Switches off, for this frame, passes whose picture is not needed. A pass is left out only if its
// enabled reader is found, samples its target on some stage and cannot reach the depth ReadBeyond;
// in any doubt it is drawn.
void T3D_Scene::LeaveUnreadPasses()
{
    PassUnread.fill(0);
    for (int32_t i = 0; i < PassCount && SkipUnreadPasses != 0; i++) {
        T3D_RenderPass* pass = Passes[static_cast<size_t>(i)];
        if (pass == nullptr || PassEnabled[static_cast<size_t>(i)] == 0 || pass->ReadBeyond <= 0 ||
            pass->DrawnOnRead != 0)
            continue;
        T3D_RenderPass* reader = nullptr;
        for (int32_t r = 0; r < PassCount && reader == nullptr; r++)
            if (Passes[static_cast<size_t>(r)] != nullptr && PassEnabled[static_cast<size_t>(r)] != 0 &&
                Passes[static_cast<size_t>(r)]->Name == pass->ReaderName)
                reader = Passes[static_cast<size_t>(r)];
        if (reader == nullptr)
            continue;
        // The stage the reader samples the pass's target on: only the
        // entries whose programs read that stage count.
        int32_t stage = -1;
        for (const T3D_PassStageTexture& record : reader->StageTextures)
            if (pass->TargetTexture >= 0 && record.TextureIndex == pass->TargetTexture)
                stage = record.Stage;
        if (stage < 0)
            continue;
        // Must come before the depth test, just as DrawChosenPasses makes the same call before it
        // renders a pass.
        reader->CopyMatricesToScene();
        if (reader->MayReachDepth(pass->ReadBeyond, stage))
            continue;
        IDirect3DSurface9 *target = nullptr, *depth = nullptr;
        pass->SurfacesDrawn(target, depth);
        for (int32_t j = 0; j < PassCount; j++) {
            T3D_RenderPass* other = Passes[static_cast<size_t>(j)];
            IDirect3DSurface9 *otherTarget = nullptr, *otherDepth = nullptr;
            if (other != nullptr && other != pass)
                other->SurfacesDrawn(otherTarget, otherDepth);
            // Passes drawing into the same target are left out with it. Copying PassEnabled,
            // rather than writing 1, keeps a pass that was already off unmarked, so Render does
            // not switch it on afterwards.
            if (other == pass || (target != nullptr && otherTarget == target))
                PassUnread[static_cast<size_t>(j)] = PassEnabled[static_cast<size_t>(j)];
        }
    }
    // Switching off waits until every pass has been judged, so the decisions above all see the
    // caller's settings and do not depend on the order of the passes.
    for (int32_t i = 0; i < PassCount; i++) {
        const size_t at = static_cast<size_t>(i);
        if (PassUnread[at] == 0)
            continue;
        PassEnabled[at] = 0;
        // A frame that takes every picture anew (a device reset, the
        // surfaces made again) reaches the left pass when it is next drawn.
        if (KeepUnchangedPasses == 0 || RedrawNeeded != 0)
            Passes[at]->RedrawNeeded = 1;
    }
}

// The unread passes must be switched off before the choice of what to redraw. In the choice 0
// keeps the old picture, 2 redraws only a part and any other value redraws the whole.
void T3D_Scene::DrawChosenPasses()
{
    std::array<uint8_t, SCENE_PASS_SLOTS>& draw = PassDrawn;
    LeaveUnreadPasses();
    ChooseRedrawnPasses(draw);
    for (int32_t i = 0; i < PassCount; i++) {
        T3D_RenderPass* pass = Passes[static_cast<size_t>(i)];
        if (PassEnabled[static_cast<size_t>(i)] == 0 || pass == nullptr)
            continue;
        if (pass->DrawnOnRead != 0)
            continue;
        // Done for kept passes too, so the call happens for each pass reached here whether or not
        // it is redrawn.
        pass->CopyMatricesToScene();
        if (draw[static_cast<size_t>(i)] == 0) {
            Stats.PassesKept++;
            continue;
        }
        const size_t at = static_cast<size_t>(i);
        const TRect* part = draw[at] == 2 ? &PassPart[at] : nullptr;
        pass->Render(part != nullptr ? &PassParts[at] : nullptr, &RedrawEntries[at]);
        // Noted only after Render, so that the record describes what the target now holds.
        pass->DrawnDigest = RedrawDigests[at];
        pass->KeepDrawnEntries(RedrawHeads[at], RedrawEntries[at], part);
        pass->RedrawNeeded = 0;
        pass->Kept = 1;
        Stats.PassesRendered++;
        // A partly drawn pass counts in PassesRendered as well, so PassesInPart is a share of that
        // number and not an addition to it.
        if (part != nullptr)
            Stats.PassesInPart++;
    }
}

void T3D_Scene::Render(bool present)
{
    std::lock_guard<TCriticalSection> lock(RenderLock);
    T3D_Render& render = *Owner;
    IDirect3DDevice9* device = render.Device;
    // When another scene was drawn last, the renderer's constants are freed and this scene's
    // statistics start afresh. CurrentScene -1 means no scene came before, so nothing is dropped.
    if (render.CurrentScene != Index && render.CurrentScene != -1) {
        FreeConstants(render.Constants);
        Stats = {};
    }
    Stats.Vertices = Stats.Primitives = Stats.DrawCalls = 0;
    Stats.TextureChanges = Stats.ShaderChanges = Stats.PassesRendered = Stats.PassesKept = Stats.PassesInPart = 0;
    render.CurrentScene = Index;
    Constants.Resolve();
    device->BeginScene();
    DrawChosenPasses();
    device->EndScene();
    KeepDrawnVersions();
    // The check draws what the frame drew: the passes left unread stay so.
    if (PartsCheckOn(Name))
        CheckAgainstWholeDrawing();
    // Switches the left-out passes on again, so the caller's settings outlast the frame.
    for (int32_t i = 0; i < PassCount; i++)
        if (PassUnread[static_cast<size_t>(i)] != 0)
            PassEnabled[static_cast<size_t>(i)] = 1;
    PassUnread.fill(0);
    if (present) {
        // Called after EndScene and right before Present, and only for frames that are presented.
        if (ScenePresentHook != nullptr)
            ScenePresentHook(render);
        const TRect* source = PresentRects == 1 ? &PresentSource : nullptr;
        const TRect* dest = PresentRects == 1 ? &PresentDest : nullptr;
        D3DRetry(D3DOP_Present, [&] { return device->Present(source, dest, nullptr, nullptr); });
    }

    // Cuts only the empty slots at the end, since moving an instance would change its number. With
    // slots 0 and 2 used out of five, the length becomes 3 and slot 1 stays a hole.
    int64_t highest = static_cast<int64_t>(_s_Meshes.size()) - 1;
    while (highest >= 0 && _s_Meshes[static_cast<size_t>(highest)] == nullptr)
        highest--;
    if (highest < static_cast<int64_t>(_s_Meshes.size()) - 1) {
        ResizeInstanceLists(static_cast<size_t>(highest + 1));
        InvalidatePasses();
    }
    // Happens without presenting too, so 2D items must be added again before every Render.
    ClearDrawList();

    Stats.WindowFrames++;
    const int64_t now = GetTimeMs(true);
    Stats.WindowElapsed = now - Stats.WindowStart;
    // The rate is refreshed once the window is longer than half a second, which also rules out a
    // division by zero: 90 frames in 1500 ms give 60. Past two seconds a new window starts.
    if (Stats.WindowElapsed > 500)
        Stats.FramesPerSecond = static_cast<int32_t>(Stats.WindowFrames * 1000LL / Stats.WindowElapsed);
    if (Stats.WindowElapsed > 2000) {
        Stats.WindowStart = GetTimeMs(false);
        Stats.WindowFrames = 0;
    }
}

// Takes the lowest free slot and lengthens the lists only when there is none. An invalid mesh
// index still creates an instance, marked NoMesh.
int32_t T3D_Scene::AddMesh(int32_t meshIndex, const std::string& name)
{
    size_t slot = 0;
    while (slot < _s_Meshes.size() && _s_Meshes[slot] != nullptr)
        slot++;
    if (slot == _s_Meshes.size()) {
        ResizeInstanceLists(slot + 1);
        InvalidatePasses();
    }
    auto* instance = new T3D_SceneMesh(Owner, name, this);
    _s_Meshes[slot] = instance;
    instance->SlotIndex = static_cast<int32_t>(slot);
    // Every index is checked, 0 included: an empty slot gives no mesh.
    if (meshIndex >= 0 && (Owner == nullptr || MeshAt(*Owner, meshIndex) == nullptr))
        meshIndex = -1;
    T3D_Mesh* mesh = nullptr;
    if (meshIndex >= 0) {
        instance->MeshIndex = meshIndex;
        mesh = MeshAt(*Owner, meshIndex);
        // One identity matrix per bone, so both lists have their full length before the first pose
        // is computed.
        if (!mesh->Skin.Bones.empty()) {
            instance->BoneMatrices.assign(mesh->Skin.Bones.size(), IdentityMatrix);
            instance->SkinMatrices.assign(mesh->Skin.Bones.size(), IdentityMatrix);
        }
    }
    if (mesh == nullptr)
        instance->NoMesh = 1;
    else
        instance->Visible = mesh->VertexCount > 0 ? 1 : 0;

    instance->Constants.AddMatrixProduct(CONSTANT_VERTEX, WorldRegister(), "WORLD", 0xEFFFFFFFu);
    if (mesh != nullptr)
        instance->Constants.AddFactorPtr("WORLD", *mesh->World);
    // The instance's own world matrix comes before the parent's, the same order in which
    // UpdateAttachNode combines them for followers.
    instance->Constants.AddFactorPtr("WORLD", *instance->World);
    instance->Constants.AddFactorPtr("WORLD", *instance->ParentMatrix);
    instance->Constants.AddFactorPtr("WORLD", *ViewMatrix);
    SortKeys[slot].Instance = static_cast<int32_t>(slot);
    return static_cast<int32_t>(slot);
}

// Gives nullptr for a number out of range as well as for an empty slot, so callers can pass the -1
// of a free attachment node.
T3D_SceneMesh* T3D_Scene::GetMesh(int32_t slot) const
{
    if (slot < 0 || static_cast<size_t>(slot) >= _s_Meshes.size())
        return nullptr;
    return _s_Meshes[static_cast<size_t>(slot)];
}

T3D_SceneMesh* T3D_Scene::FindMesh(const std::string& name) const
{
    for (T3D_SceneMesh* instance : _s_Meshes)
        if (instance != nullptr && instance->Name == name)
            return instance;
    return nullptr;
}

// Detaching comes first, while the instance still exists, so that no follower stays linked to it.
// The slot stays as a hole and the other numbers keep their meaning.
void T3D_Scene::RemoveMesh(int32_t slot)
{
    T3D_SceneMesh* instance = GetMesh(slot);
    if (instance == nullptr)
        return;
    instance->Detach(slot);
    delete instance;
    _s_Meshes[static_cast<size_t>(slot)] = nullptr;
    // The records are in key order after a sort, so the slot has to be looked up by value and not
    // by position.
    for (T3D_SortRecord& record : SortKeys)
        if (record.Instance == slot)
            record.Instance = -1;
    // No pipeline may keep drawing the freed instance.
    InvalidatePasses();
}

// Mask 0 removes everything; otherwise one common bit is enough. Group bits 6 go with mask 4 but
// stay with mask 1. RemoveMesh does not shorten the list, so the loop can run over it.
void T3D_Scene::ClearMeshes(uint32_t groupMask)
{
    for (size_t slot = 0; slot < _s_Meshes.size(); slot++) {
        const T3D_SceneMesh* instance = _s_Meshes[slot];
        if (instance != nullptr && (groupMask == 0 || (instance->GroupBits & groupMask) != 0))
            RemoveMesh(static_cast<int32_t>(slot));
    }
    if (groupMask == 0) {
        _s_Meshes.clear();
        SortKeys.clear();
        AttachRoots.clear();
        AttachNodes.clear();
        ResizeInstanceLists(0);
        for (int32_t i = 0; i < PassCount; i++)
            if (T3D_RenderPass* pass = Passes[static_cast<size_t>(i)]) {
                // The pipelines are emptied at once instead of waiting for the rebuild, as the
                // instances are already freed.
                pass->_rp_Cache.clear();
                pass->EntryCount = 0;
            }
    }
    InvalidatePasses();
}

void T3D_Scene::UpdateAttachments()
{
    // Attaching refuses loops; the depth guard only keeps a damaged tree from
    // recursing for ever.
    for (int32_t root : AttachRoots)
        UpdateAttachNode(root, 0);
}

// Gives each follower its parent matrix, then goes down the tree. If the parent is missing, the
// whole branch keeps its last matrices.
void T3D_Scene::UpdateAttachNode(int32_t node, int32_t depth)
{
    if (node < 0 || static_cast<size_t>(node) >= AttachNodes.size() || depth > static_cast<int32_t>(AttachNodes.size()))
        return;
    const T3D_AttachNode& own = AttachNodes[static_cast<size_t>(node)];
    const T3D_SceneMesh* parent = GetMesh(own.Instance);
    if (own.Children.empty() || parent == nullptr)
        return;
    const bool parentSkinned = parent->BoneCount() > 0;
    TMatrix4 base;
    // The parent's world matrix applies first, then what the parent itself follows. With plain
    // shifts along one axis, world 10 and parent 5 give 15; a bone at 2 and an offset of 1 then
    // put the follower at 18.
    MatrixProduct(*parent->ParentMatrix, *parent->World, base);
    for (int32_t child : own.Children) {
        if (child < 0 || static_cast<size_t>(child) >= AttachNodes.size())
            continue;
        T3D_SceneMesh* instance = GetMesh(AttachNodes[static_cast<size_t>(child)].Instance);
        if (instance == nullptr)
            continue;
        // A skinned follower of a skinned parent ignores the bone and the offset and takes only
        // the base.
        if (instance->BoneMatrixPtr != nullptr && !(parentSkinned && instance->BoneCount() > 0)) {
            TMatrix4 followed;
            MatrixProduct(base, *instance->BoneMatrixPtr, followed);
            MatrixProduct(followed, instance->AttachOffset, *instance->ParentMatrix);
        } else {
            *instance->ParentMatrix = base;
        }
    }
    // Goes down only after the matrices above are written, because each child reads its own
    // ParentMatrix as the base for its followers.
    for (int32_t child : own.Children)
        UpdateAttachNode(child, depth + 1);
}

// The returned number is also the scene's Index, which Render compares with CurrentScene; adding a
// scene does not make it the current one.
int32_t T3D_Render::Scene_Add(const std::string& name)
{
    // The list has eleven places; writing past them would overwrite the
    // renderer.
    if (SceneCount >= SCENE_SLOTS)
        FatalError("T3D_Render.Scene_Add", name, "TOO MANY SCENES!");
    auto* scene = new T3D_Scene(name);
    scene->Owner = this;
    scene->Index = SceneCount;
    Scenes[static_cast<size_t>(SceneCount)] = scene;
    return SceneCount++;
}

T3D_Scene* T3D_Render::Scene_Find(const std::string& name) const
{
    for (int32_t i = 0; i < SceneCount; i++)
        if (Scenes[static_cast<size_t>(i)] != nullptr && Scenes[static_cast<size_t>(i)]->Name == name)
            return Scenes[static_cast<size_t>(i)];
    return nullptr;
}

// Index -1 asks for the current scene; if CurrentScene is itself -1, the result is nullptr.
T3D_Scene* T3D_Render::Scene_Get(int32_t index) const
{
    if (index == -1)
        index = CurrentScene;
    if (index < 0 || index >= SceneCount)
        return nullptr;
    return Scenes[static_cast<size_t>(index)];
}
