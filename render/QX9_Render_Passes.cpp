// Render passes: set-up, the cached pipeline and the frame's drawing.
#include "render/QX9_Render_Passes.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "render/resources/QX9_Render_Meshes.h"
#include "render/QX9_Render_Scenes.h"
#include "render/resources/QX9_Render_Shaders.h"
#include "render/QX9_Render_StateKey.h"
#include "render/resources/QX9_Render_Textures.h"

namespace {

// Stage numbers come from callers and records unchecked, and the code below uses them as array
// indices. A number outside 0 to TEXTURE_STAGE_COUNT - 1 is passed over rather than reported.
bool ValidStage(int32_t stage)
{
    return stage >= 0 && stage < TEXTURE_STAGE_COUNT;
}

// A quad's or a sprite's stage records in the pipeline entries' form (see
// TextureStagesSetAll): the last record of a stage wins, as when they were
// set one after another; a stage without one has no texture.
template <typename TRecord>
std::array<int32_t, TEXTURE_STAGE_COUNT> WantedStages(const std::vector<TRecord>& records)
{
    std::array<int32_t, TEXTURE_STAGE_COUNT> wanted = {};
    // The sign carries the clamp flag and the added 1 keeps texture 0 apart from "no texture".
    // Texture 5 becomes 6, or -6 when clamped, and a negative index becomes 0. A later record with
    // a negative texture therefore empties a stage that an earlier one filled.
    for (const TRecord& record : records)
        if (ValidStage(record.Stage))
            wanted[static_cast<size_t>(record.Stage)] =
                record.TextureIndex < 0 ? 0 : record.Clamp != 0 ? -(record.TextureIndex + 1) : record.TextureIndex + 1;
    return wanted;
}

} // namespace

T3D_RenderPass::T3D_RenderPass(T3D_Render* owner, int32_t targetFormat, int32_t depthFormat, int32_t width,
                               int32_t height, const std::string& name, T3D_Scene* scene)
    : Owner(owner), Scene(scene), Name(name)
{
    Constants.Priority = 2;
    StageEnabled.fill(1);
    // If either size is 0, both are taken from the screen, so a caller cannot fix one side and
    // leave the other to the screen.
    if (width == 0 || height == 0) {
        width = Owner->ScreenWidth;
        height = Owner->ScreenHeight;
    }
    Width = width;
    Height = height;
    // Without a target format the pass makes no texture of its own, and no adjustment is worked
    // out. UseTargetOf can still point it at another pass's texture later, and TargetSize falls
    // back to the screen size while it has none.
    if (targetFormat == 0)
        return;
    TargetAdjust = width != height ? 1 : 0;
    int32_t targetWidth = width, targetHeight = height;
    // A single side that is not a power of two makes the texture a square of the longer side:
    // 1280x720 becomes 1280x1280, while 512x256 stays as it is. Code that needs the picture's own
    // size must read Width and Height, not the texture's.
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height))
        targetWidth = targetHeight = std::max(width, height);
    if (TargetAdjust != 0) {
        // For 1280x720 in a 1280x1280 texture sx is 1 and sy is 0.5625, with a shift of 0 and
        // 0.4375. The scaled upper edge 0.5625 plus that shift is 1 again, so the picture keeps to
        // the top of the square. For 512x256, which is not enlarged, both scales are 1 and the
        // shifts 0, which changes nothing.
        const float sx = static_cast<float>(width) / static_cast<float>(targetWidth);
        const float sy = static_cast<float>(height) / static_cast<float>(targetHeight);
        TMatrix4 s, t;
        MatrixScaling(s, sx, sy, 1);
        MatrixTranslation(t, 1 - sx, 1 - sy, 0);
        MatrixProduct(t, s, AdjustMatrix);
    }
    TargetTexture =
        Owner->Texture_Create(TEXTURE_RENDERTARGET, targetWidth, targetHeight, 1, targetFormat, depthFormat);
    // UseTargetOf finds the texture by exactly this string: the scene's name in upper case, a dot
    // and the pass's name as given. The two places have to build it in the same way, or the search
    // finds nothing.
    if (T3D_Texture* texture = TextureAt(*Owner, TargetTexture))
        texture->FileName = UpperCaseStr(scene != nullptr ? scene->Name : std::string()) + "." + name;
}

// OwnView and OwnProj tell the matrices the pass allocated from those handed in through the
// pointer setters. Only the former are deleted here; the latter stay with whoever gave them.
T3D_RenderPass::~T3D_RenderPass()
{
    ReleaseQuad();
    if (OwnView != 0)
        delete ViewPtr;
    if (OwnProj != 0)
        delete ProjPtr;
}

// ---------------------------------------------------------------------------
// Set-up

void T3D_RenderPass::SetStagesEnabled(const uint8_t flags[8])
{
    // The flags are kept in the pass and reach the renderer's stage cache when Render starts, so a
    // change made between two frames counts from the next drawing on.
    for (int i = 0; i < 8; i++)
        StageEnabled[static_cast<size_t>(i)] = flags[i];
}

void T3D_RenderPass::SetDraw2D(uint8_t flag)
{
    Draw2D = flag;
}

void T3D_RenderPass::SetConstantName(int32_t kind, int32_t reg, const std::string& name, int32_t count)
{
    if (kind != CONSTANT_VERTEX && kind != CONSTANT_PIXEL)
        return;
    // The kind and the register together pick the slot in the template. Another kind, or a
    // register for which Entry gives null, leaves the template as it was, without a report.
    if (T3D_ConstantTemplateEntry* entry = Template.Entry(static_cast<uint8_t>(kind), reg)) {
        entry->Name = name;
        entry->Count = count;
    }
}

void T3D_RenderPass::SetShader(const std::string& fileName, uint8_t kind, uint32_t groupMask)
{
    const int32_t shader = Owner->Shader_Load(fileName, kind);
    // A shader has one record, and setting it again changes its groups but not its place in the
    // list. The place matters: ChoosePassShaders and DrawQuad let the last fitting record of a
    // kind win, so a shader set again does not move ahead of those added after it.
    for (T3D_PassShaderRecord& record : Shaders)
        if (record.ShaderIndex == shader) {
            record.GroupMask = groupMask;
            return;
        }
    Shaders.push_back({shader, kind, groupMask});
}

void T3D_RenderPass::SetTextureIndex(int32_t texture, int32_t stage, uint8_t clamp, uint32_t groupMask)
{
    // The records are told apart by texture, not by stage. Setting a texture again moves its
    // record to the new stage, while two different textures for one stage both stay in the list
    // and are decided between when the stages are filled.
    for (T3D_PassStageTexture& record : StageTextures)
        if (record.TextureIndex == texture) {
            record.Stage = stage;
            record.GroupMask = groupMask;
            return;
        }
    StageTextures.push_back({texture, stage, clamp, 2, groupMask});
}

void T3D_RenderPass::SetTexture(const std::string& name, int32_t stage, uint8_t clamp, uint32_t groupMask)
{
    int32_t texture = -1;
    // A name found as a file goes before a pass of the same name. Otherwise the name is looked up
    // among the scene's passes, which must exist by then, and the index of the target is stored,
    // not the pass: if that pass takes another target later, this stage keeps the old one. A name
    // that gives no texture leaves the stages unchanged.
    if (FileExistsMask(name)) {
        texture = Owner->Texture_Load(name);
    } else {
        for (int32_t i = 0; i < Scene->PassCount; i++) {
            const T3D_RenderPass* pass = Scene->Passes[static_cast<size_t>(i)];
            if (pass != nullptr && pass->Name == name) {
                texture = pass->TargetTexture;
                break;
            }
        }
        if (texture < 0)
            return;
    }
    SetTextureIndex(texture, stage, clamp, groupMask);
}

void T3D_RenderPass::SetExcludeMask(uint32_t mask)
{
    // BuildPipeline looks at this mask while it collects entries, which it does when Rebuild is
    // set. The list already collected stays as it is until then (see Invalidate).
    ExcludeMask = mask;
}

void T3D_RenderPass::SetViewMatrixPtr(TMatrix4* matrix)
{
    // A matrix the pass made itself is freed before its pointer is lost, and the flag is cleared
    // so that the destructor leaves the new one alone. The caller's matrix is read again at each
    // build through this pointer, so it must live as long as the pass uses it.
    if (OwnView != 0)
        delete ViewPtr;
    OwnView = 0;
    ViewPtr = matrix;
}

void T3D_RenderPass::SetWorldMatrixPtr(TMatrix4* matrix)
{
    // The pass never allocates a world matrix, so there is no ownership flag to keep here. The
    // same rule holds for the caller: the matrix must outlive its use.
    WorldPtr = matrix;
}

void T3D_RenderPass::SetProjMatrixPtr(TMatrix4* matrix)
{
    if (OwnProj != 0)
        delete ProjPtr;
    OwnProj = 0;
    ProjPtr = matrix;
}

void T3D_RenderPass::InitOwnView()
{
    // A matrix is allocated only when the pass has none. If the caller has given one, it is that
    // matrix which is reset to identity below, and it still belongs to the caller.
    if (ViewPtr == nullptr) {
        ViewPtr = new TMatrix4;
        OwnView = 1;
    }
    *ViewPtr = IdentityMatrix;
    Rebuild = 1;
}

void T3D_RenderPass::SetPerspective(float fieldOfView, float aspect, float zNear, float zFar)
{
    // As with the view, an existing matrix is written through its pointer, whoever owns it. The
    // projection stored here is the plain one; the adjustment for a target that is not square is
    // added in CopyMatricesToScene.
    if (ProjPtr == nullptr) {
        ProjPtr = new TMatrix4(IdentityMatrix);
        OwnProj = 1;
    }
    MatrixPerspectiveFov(*ProjPtr, fieldOfView, aspect, zNear, zFar);
    Rebuild = 1;
}

void T3D_RenderPass::ViewIdentity()
{
    if (ViewPtr != nullptr)
        *ViewPtr = IdentityMatrix;
    Rebuild = 1;
}

void T3D_RenderPass::ViewTranslate(float x, float y, float z)
{
    if (ViewPtr != nullptr) {
        TMatrix4 t;
        MatrixTranslation(t, x, y, z);
        // Each call builds on what the view already holds, so the order of ViewTranslate and
        // ViewRotate calls matters and ViewIdentity starts afresh. The view is operand and result
        // at once: MatrixProduct has to finish reading it before writing.
        MatrixProduct(t, *ViewPtr, *ViewPtr);
    }
    Rebuild = 1;
}

void T3D_RenderPass::ViewRotate(int32_t axis, float angle)
{
    // The axes are 0 for X, 1 for Y and 2 for Z. With another number, or without a view matrix,
    // nothing is turned, though a rebuild is still asked for.
    if (ViewPtr != nullptr && axis >= 0 && axis <= 2) {
        TMatrix4 r;
        if (axis == 0)
            MatrixRotationX(r, angle);
        else if (axis == 1)
            MatrixRotationY(r, angle);
        else
            MatrixRotationZ(r, angle);
        MatrixProduct(r, *ViewPtr, *ViewPtr);
    }
    Rebuild = 1;
}

void T3D_RenderPass::TargetSize(int32_t& width, int32_t& height) const
{
    // The screen size stands unless the pass has a texture. With one, the result is the texture's
    // size, which may be the enlarged square: a 1280x720 pass reports 1280x1280 here.
    width = Owner->ScreenWidth;
    height = Owner->ScreenHeight;
    if (const T3D_Texture* texture = TextureAt(*Owner, TargetTexture)) {
        width = texture->DeviceWidth;
        height = texture->DeviceHeight;
    }
}

void T3D_RenderPass::SetViewport(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                 const std::string& matrixName)
{
    ScissorRect = {left, top, right, bottom};
    CullMatrixName = matrixName;
    // The matrix name doubles as the switch for clipping. Without one the cull bounds cover the
    // whole target, and BindAndClear and CutToPart take no notice of the rectangle stored above.
    if (matrixName.empty()) {
        CullBounds[0] = 0;
        CullBounds[1] = 0;
        CullBounds[2] = 1;
        CullBounds[3] = 1;
    } else {
        // The pixel edges become fractions of the target's full texture: in a 1280x1280 texture a
        // left edge of 320 gives 0.25 and a bottom edge of 720 gives 0.5625. They are worked out
        // once, here, so the target should be settled before this call. The lower limit of 1 keeps
        // a size of 0 out of the division.
        int32_t w = 0, h = 0;
        TargetSize(w, h);
        const float fw = static_cast<float>(std::max(w, 1)), fh = static_cast<float>(std::max(h, 1));
        CullBounds[0] = static_cast<float>(left) / fw;
        CullBounds[1] = static_cast<float>(top) / fh;
        CullBounds[2] = static_cast<float>(right) / fw;
        CullBounds[3] = static_cast<float>(bottom) / fh;
    }
    Rebuild = 1;
}

void T3D_RenderPass::SetClear(uint32_t flags, uint32_t color, float depth)
{
    // Flags of 0 mean that the pass draws over what the target holds. The flags also decide
    // whether the static groups can be kept apart: PlaceStaticPart needs both the target and the
    // depth bit.
    ClearFlags = flags;
    ClearColor = color;
    ClearDepth = depth;
}

void T3D_RenderPass::UseTargetOf(const std::string& passName)
{
    const std::string wanted = UpperCaseStr(Scene->Name) + "." + passName;
    // The owner of the texture must have been constructed first, since its constructor names it.
    // The adjustment goes along with the texture, because a projection not fitted to an enlarged
    // square would spread the picture over all of it. When no texture has the name, the pass keeps
    // its present target.
    for (int32_t slot = 0; slot < Owner->TextureCount; slot++) {
        const T3D_Texture* texture = TextureAt(*Owner, slot);
        if (texture == nullptr || texture->FileName != wanted)
            continue;
        TargetTexture = slot;
        for (int32_t i = 0; i < Scene->PassCount; i++) {
            const T3D_RenderPass* pass = Scene->Passes[static_cast<size_t>(i)];
            if (pass != nullptr && pass->Name == passName) {
                TargetAdjust = pass->TargetAdjust;
                AdjustMatrix = pass->AdjustMatrix;
                break;
            }
        }
        return;
    }
}

void T3D_RenderPass::SetSourcePass(const std::string& passName, uint32_t flags)
{
    if (passName == Name) {
        // Naming the pass itself means "no source": the entries then come from the scene's sort
        // keys. SourceFlags keeps its old value, which is why CalculateEntry tests SourcePass as
        // well as the flags. It also means that a source's cache is never the one being refilled.
        SourcePass = -1;
        return;
    }
    for (int32_t i = 0; i < Scene->PassCount; i++) {
        const T3D_RenderPass* pass = Scene->Passes[static_cast<size_t>(i)];
        if (pass != nullptr && pass->Name == passName) {
            SourcePass = i;
            SourceFlags = flags;
            return;
        }
    }
}

void T3D_RenderPass::Invalidate()
{
    // With this set, the next BuildPipeline collects the entries again from the scene or the
    // source pass. Without it the build keeps the list and works on the entries it already has.
    Rebuild = 1;
}

void T3D_RenderPass::SetRenderState(uint32_t field, int32_t value)
{
    // The pass's key goes over those of the mesh and the instance in MergedStateKey, whose result
    // is stored in the entries. A quad has no entries and applies this key directly.
    RenderStateKeySet(field, value, StateKey);
}

void T3D_RenderPass::ResizePipeline(size_t length)
{
    // EntryCount may not pass the length of the cache, because the walks over the entries index it
    // without a further check. Growing the cache leaves the count alone: new places are not
    // entries yet.
    _rp_Cache.resize(length);
    EntryCount = std::min(EntryCount, static_cast<int32_t>(length));
}

// ---------------------------------------------------------------------------
// The full-screen quad

void T3D_RenderPass::SetScreenProjection(uint8_t squareSource)
{
    int32_t w = 0, h = 0;
    TargetSize(w, h);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    // For a source that is a square as wide as the target, the rows read end at height over width:
    // a 1280x720 target reads v from 0 to 0.5625. Without the flag the whole height of the source
    // is read.
    const float v = squareSource != 0 && w > 0 ? fh / fw : 1.0f;
    Quad.Indices = {0, 2, 1, 0, 3, 2};
    // Direct3D 9 puts pixel centres on whole coordinates and texel centres half a texel in. Moving
    // the quad by half a pixel makes them meet; without it the linear filter would blend
    // neighbouring texels even in a copy of equal size.
    Quad.Vertices = {{-0.5f, -0.5f, 1, 1, 0, 0, 0xFFFFFFFFu},
                     {fw - 0.5f, -0.5f, 1, 1, 1, 0, 0xFFFFFFFFu},
                     {fw - 0.5f, fh - 0.5f, 1, 1, 1, v, 0xFFFFFFFFu},
                     {-0.5f, fh - 0.5f, 1, 1, 0, v, 0xFFFFFFFFu}};
    // The old buffers go first, since CreateQuadBuffers overwrites the pointers and the references
    // would be lost. The corners use the target's size as it is now, so a pass that gets a target
    // of another size needs this call again.
    ReleaseQuad();
    CreateQuadBuffers();
    DrawsQuad = 1;
}

void T3D_RenderPass::CreateQuadBuffers()
{
    IDirect3DDevice9* device = Owner->Device;
    // The draw call in DrawQuad counts on four vertices and two triangles, so other sizes make no
    // buffers. Without a device nothing is made either; DrawsQuad is still set by the caller, and
    // RestoreQuad can make them later.
    if (device == nullptr || Quad.Vertices.size() != 4 || Quad.Indices.size() != 6)
        return;
    const UINT vertexBytes = static_cast<UINT>(Quad.Vertices.size() * sizeof(T3D_SpriteVertex));
    const UINT indexBytes = static_cast<UINT>(Quad.Indices.size() * sizeof(uint16_t));
    void* data = nullptr;
    D3DRetry(D3DOP_CreateVertexBuffer, [&] {
        // Buffers in the default pool do not survive a device reset and must be released before
        // it. The vertices and indices therefore stay in Quad as well, and the new buffers are
        // filled from them.
        return device->CreateVertexBuffer(vertexBytes, 0, 0, D3DPOOL_DEFAULT, &Quad.VertexBuffer, nullptr);
    });
    D3DRetry(D3DOP_VertexBufferLock, [&] { return Quad.VertexBuffer->Lock(0, 0, &data, 0); });
    std::memcpy(data, Quad.Vertices.data(), vertexBytes);
    D3DRetry(D3DOP_VertexBufferUnlock, [&] { return Quad.VertexBuffer->Unlock(); });
    D3DRetry(D3DOP_CreateIndexBuffer, [&] {
        return device->CreateIndexBuffer(indexBytes, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &Quad.IndexBuffer, nullptr);
    });
    D3DRetry(D3DOP_IndexBufferLock, [&] { return Quad.IndexBuffer->Lock(0, 0, &data, 0); });
    std::memcpy(data, Quad.Indices.data(), indexBytes);
    D3DRetry(D3DOP_IndexBufferUnlock, [&] { return Quad.IndexBuffer->Unlock(); });
}

void T3D_RenderPass::ReleaseQuad()
{
    if (Quad.VertexBuffer != nullptr)
        Quad.VertexBuffer->Release();
    if (Quad.IndexBuffer != nullptr)
        Quad.IndexBuffer->Release();
    // The null pointers make a second release do nothing, and they are the sign by which
    // RestoreQuad knows that buffers have to be made again and DrawQuad that it cannot draw.
    Quad.VertexBuffer = nullptr;
    Quad.IndexBuffer = nullptr;
}

void T3D_RenderPass::RestoreQuad()
{
    if (DrawsQuad != 0 && Quad.VertexBuffer == nullptr)
        CreateQuadBuffers();
}

namespace {

template <class TAction> void ForEachPass(T3D_Render& render, TAction action)
{
    // SceneCount and PassCount count slots, and a slot may be empty, so both levels are checked
    // before the action gets a pass.
    for (int32_t s = 0; s < render.SceneCount; s++) {
        T3D_Scene* scene = render.Scenes[static_cast<size_t>(s)];
        if (scene == nullptr)
            continue;
        for (int32_t p = 0; p < scene->PassCount; p++)
            if (T3D_RenderPass* pass = scene->Passes[static_cast<size_t>(p)])
                action(*pass);
    }
}

void ReleasePassQuads(T3D_Render& render)
{
    ForEachPass(render, [](T3D_RenderPass& pass) { pass.ReleaseQuad(); });
}

void RestorePassQuads(T3D_Render& render)
{
    ForEachPass(render, [](T3D_RenderPass& pass) { pass.RestoreQuad(); });
}

struct TRegisterPassHandlers {
    // The constructor of a static object does the registration during static initialisation, so
    // set-up code need not call it. Calling the function again just stores the same two pointers.
    TRegisterPassHandlers() { RegisterPassDeviceLossHandlers(); }
} RegisterPassHandlersAtStart;

} // namespace

void RegisterPassDeviceLossHandlers()
{
    DeviceLossHandlers.ReleasePassQuads = &ReleasePassQuads;
    DeviceLossHandlers.RestorePassQuads = &RestorePassQuads;
}

// ---------------------------------------------------------------------------
// The pipeline

void T3D_RenderPass::CopyMatricesToScene()
{
    // The scene has one set of matrices that its passes take turns to fill. A pass without a
    // matrix of its own leaves the scene's as it finds it, so it works with what was put there
    // before, possibly by another pass.
    if (ViewPtr != nullptr)
        *Scene->ViewMatrix = *ViewPtr;
    if (WorldPtr != nullptr)
        *Scene->WorldMatrix = *WorldPtr;
    if (ProjPtr != nullptr) {
        *Scene->ProjMatrix = *ProjPtr;
        // The adjusted product goes to the scene only. Writing it back through ProjPtr would apply
        // the scale and shift once more at each build.
        if (TargetAdjust != 0)
            MatrixProduct(AdjustMatrix, *ProjPtr, *Scene->ProjMatrix);
    }
}

namespace {

// An entry's data lies in blocks of its own around the heap (the instance,
// its constants, their factors, its world matrix), and runs of entries are
// long: the blocks of the entries a few places ahead are asked for in
// stages, each stage reading only what an earlier one brought in, so that
// waiting on memory overlaps the work on the current entry. The entries
// ahead may belong to another worker: only what no worker changes during a
// build is read for this (never the bounds).
void PrefetchLines(const void* address, size_t bytes)
{
    const auto* at = static_cast<const char*>(address);
    for (size_t offset = 0; offset < bytes; offset += 64)
        __builtin_prefetch(at + offset);
}

// The lines of the fields an entry reads.
void PrefetchInstance(const T3D_SceneMesh* instance)
{
    if (instance == nullptr)
        return;
    __builtin_prefetch(&instance->World);
    __builtin_prefetch(&instance->MeshIndex);
    __builtin_prefetch(&instance->Bounds);
    __builtin_prefetch(&instance->ParentMatrix);
    __builtin_prefetch(&instance->StateKey);
    __builtin_prefetch(&instance->Constants);
    __builtin_prefetch(&instance->PassShaders);
    __builtin_prefetch(&instance->StageTextures);
}

// Without culling only the visible entries are worked on.
void PrefetchEntryData(const T3D_RenderPass& pass, int32_t n, bool culling)
{
    // At entry 100 the instance of 116 is asked for, the constants and matrices of 108 and the
    // factors and subsets of 103. The instance of 108 was asked for at entry 92 and the constants
    // of 103 at entry 95, so each stage follows pointers that have had some entries' time to
    // arrive.
    constexpr int32_t instanceAhead = 16, listsAhead = 8, factorsAhead = 3;
    const int32_t count = std::min(pass.EntryCount, static_cast<int32_t>(pass._rp_Cache.size()));
    auto instanceAt = [&](int32_t at) -> const T3D_SceneMesh* {
        const T3D_RenderPass_PipelineEntry& entry = pass._rp_Cache[static_cast<size_t>(at)];
        return culling || entry.Visible != 0 ? pass.Scene->GetMesh(entry.Index) : nullptr;
    };
    if (n + instanceAhead < count)
        PrefetchInstance(instanceAt(n + instanceAhead));
    if (n + listsAhead < count) {
        if (const T3D_SceneMesh* instance = instanceAt(n + listsAhead)) {
            const std::vector<T3D_Constant>& constants = instance->Constants.Constants;
            PrefetchLines(constants.data(), constants.size() * sizeof(T3D_Constant));
            if (instance->World != nullptr)
                PrefetchLines(instance->World, sizeof(TMatrix4));
            if (instance->ParentMatrix != nullptr)
                PrefetchLines(instance->ParentMatrix, sizeof(TMatrix4));
        }
    }
    if (n + factorsAhead < count) {
        if (const T3D_SceneMesh* instance = instanceAt(n + factorsAhead)) {
            for (const T3D_Constant& constant : instance->Constants.Constants)
                PrefetchLines(constant.Factors.data(), constant.Factors.size() * sizeof(T3D_ConstantFactor));
            if (const T3D_Mesh* mesh = instance->Mesh())
                PrefetchLines(mesh->Subsets.data(), mesh->Subsets.size() * sizeof(T3D_Subset));
        }
    }
}

// The entries of a rebuild on the worker pool: every share of the run takes
// blocks of entries in turn until none are left. Processors do not all run
// at the same speed (one shares its core, one was woken late), so fixed
// thirds or eighths would leave the run waiting on the slowest.
struct TEntryShares {
    const T3D_PipelineParams* Params = nullptr;
    int32_t Count = 0;
    // This counter is the one thing the shares change in common; the other two fields are set
    // before the run and then only read. The object lies on BuildPipeline's stack, so the run must
    // have ended before that function returns.
    std::atomic<int32_t> Next{0};
};
constexpr int32_t EntryBlock = 64;

void CalculateShareProc(int32_t, void* userData)
{
    auto& shares = *static_cast<TEntryShares*>(userData);
    for (;;) {
        // Each call gets a block no other share has: with 150 entries the blocks start at 0, 64
        // and 128, the last ending at 150, and a share that gets 192 stops. Relaxed order is
        // enough because the counter hands out numbers and passes no other data between threads.
        const int32_t first = shares.Next.fetch_add(EntryBlock, std::memory_order_relaxed);
        if (first >= shares.Count)
            return;
        const int32_t end = std::min(shares.Count, first + EntryBlock);
        for (int32_t n = first; n < end; n++)
            T3D_RenderPass_Pipeline_CalculateEntry(n, *shares.Params);
    }
}

} // namespace

void T3D_RenderPass::BuildPipeline()
{
    // This is done at each build, also when the entry list is kept, because another pass may have
    // put its own matrices into the scene since.
    CopyMatricesToScene();
    T3D_PipelineParams params{this, 0};
    if (Rebuild != 0) {
        // Every entry is cleared: those taken as they are appended (one walk
        // over the cache instead of two), the rest after the walk.
        int32_t count = 0;
        // Old entries are used again in place, so that their vectors keep their memory. The
        // reference returned holds until the next append, which may move the whole cache.
        auto append = [&](int32_t slot) -> T3D_RenderPass_PipelineEntry& {
            if (static_cast<size_t>(count) >= _rp_Cache.size())
                _rp_Cache.resize(static_cast<size_t>(count) + 1);
            T3D_RenderPass_PipelineEntry& entry = _rp_Cache[static_cast<size_t>(count++)];
            entry.Index = slot;
            entry.Visible = 0;
            entry.Bounds.clear();
            return entry;
        };
        const T3D_RenderPass* source =
            SourcePass >= 0 && SourcePass < Scene->PassCount ? Scene->Passes[static_cast<size_t>(SourcePass)] : nullptr;
        if (source == nullptr) {
            // Instances asked for ahead of the walk: a step of the walk is
            // short beside a wait on memory. The fields it reads lie on two
            // lines.
            constexpr size_t ahead = 48;
            // The entries take over the order of the sort keys, and DrawPipeline walks them in
            // that order. Whatever changes the keys shows in the pass after its next rebuild.
            const std::vector<T3D_SortRecord>& keys = Scene->SortKeys;
            for (size_t k = 0; k < keys.size(); k++) {
                const T3D_SortRecord& record = keys[k];
                if (k + ahead < keys.size())
                    if (const T3D_SceneMesh* next = Scene->GetMesh(keys[k + ahead].Instance)) {
                        __builtin_prefetch(&next->MeshIndex);
                        __builtin_prefetch(&next->GroupBits);
                        __builtin_prefetch(&next->Visible);
                        __builtin_prefetch(&next->NoMesh);
                    }
                const T3D_SceneMesh* instance = Scene->GetMesh(record.Instance);
                // One excluded group is enough to leave an instance out: group bits 6 against a
                // mask of 4 give 4, although the instance is also in group 2. What passes here is
                // known to have a mesh index, and visibility is still to be decided by the
                // culling.
                if (instance != nullptr && (instance->GroupBits & ExcludeMask) == 0 && instance->Visible != 0 &&
                    instance->NoMesh == 0 && instance->MeshIndex >= 0)
                    append(record.Instance);
            }
            params.Cull = 1;
        } else {
            // With SOURCE_VISIBILITY the pass trusts the source's culling: it takes the visible
            // entries with their bounds and does none itself. Without the flag, entries hidden in
            // the source come along too, since they may be visible here. The copy needs a source
            // already built, and it happens during a rebuild only.
            params.Cull = (SourceFlags & SOURCE_VISIBILITY) != 0 ? 0 : 1;
            const int32_t sourceCount = std::min(source->EntryCount, static_cast<int32_t>(source->_rp_Cache.size()));
            for (int32_t i = 0; i < sourceCount; i++) {
                const T3D_RenderPass_PipelineEntry& from = source->_rp_Cache[static_cast<size_t>(i)];
                const T3D_SceneMesh* instance = Scene->GetMesh(from.Index);
                if (instance == nullptr || (instance->GroupBits & ExcludeMask) != 0)
                    continue;
                if (from.Visible == 0 && params.Cull == 0)
                    continue;
                T3D_RenderPass_PipelineEntry& entry = append(from.Index);
                if ((SourceFlags & SOURCE_VISIBILITY) != 0) {
                    entry.Visible = from.Visible;
                    entry.Bounds = from.Bounds;
                }
                if ((SourceFlags & SOURCE_SHADERS) != 0) {
                    entry.VertexShader = from.VertexShader;
                    entry.PixelShader = from.PixelShader;
                }
                if ((SourceFlags & SOURCE_TEXTURES) != 0)
                    entry.StageTextures = from.StageTextures;
                if ((SourceFlags & SOURCE_STATES) != 0)
                    entry.StateKey = from.StateKey;
            }
        }
        for (size_t n = static_cast<size_t>(count); n < _rp_Cache.size(); n++) {
            T3D_RenderPass_PipelineEntry& entry = _rp_Cache[n];
            entry.Index = -1;
            entry.Visible = 0;
            entry.Bounds.clear();
        }
        EntryCount = count;
    }
    if (params.Cull != 0 && EntryCount > 4) {
        // One share more than workers: the pool gives each worker one and
        // the calling thread two (it splits the range into whole shares).
        TEntryShares shares;
        // A share writes to its entries and also to their instances, through Resolve and Cull. The
        // split into blocks therefore relies on no instance standing in the list twice; otherwise
        // two threads could write to the same one.
        shares.Params = &params;
        shares.Count = EntryCount;
        Owner->Parallelizer.Run(&CalculateShareProc, 0, std::max(1, Owner->Parallelizer.WorkerCount), &shares, true);
    } else {
        for (int32_t n = 0; n < EntryCount; n++)
            T3D_RenderPass_Pipeline_CalculateEntry(n, params);
    }
    // This may be cleared only after the entries are done, since CalculateEntry reads it to decide
    // whether an entry needs more than culling.
    Rebuild = 0;
}

void T3D_RenderPass_Pipeline_CalculateEntry(int32_t n, const T3D_PipelineParams& params)
{
    T3D_RenderPass& pass = *params.Pass;
    T3D_RenderPass_PipelineEntry& entry = pass._rp_Cache[static_cast<size_t>(n)];
    if (params.Cull == 0 && entry.Visible == 0)
        return;
    PrefetchEntryData(pass, n, params.Cull != 0);
    T3D_SceneMesh* instance = pass.Scene->GetMesh(entry.Index);
    // BuildPipeline appends no index without an instance, so null here means that the slot was
    // emptied after the list was collected. The pass has to be invalidated when an instance goes.
    // The report names the pass, the entry and the slot before the stop.
    if (instance == nullptr) {
        const std::string number = std::to_string(n), slot = std::to_string(entry.Index);
        AppendEngineError("T3D_RenderPass_Pipeline_CalculateEntry(" + number + ") -> INVALID MESH POINTER!");
        AppendEngineError("\tPass[" + pass.Name + "]._rp_Cache[" + number + "].Index=" + slot);
        AppendEngineError("\tScene[" + pass.Scene->Name + "]._s_Meshes[" + slot + "]=Nil");
        FatalStop();
    }
    instance->Constants.Resolve();
    if (params.Cull != 0) {
        instance->Cull(pass.CullMatrixName, pass.CullBounds[0], pass.CullBounds[1], pass.CullBounds[2],
                       pass.CullBounds[3]);
        // The instance holds the result of its latest culling, which the next pass to cull it
        // overwrites. The entry keeps a copy, so that drawing and passes that use this one as
        // source see this pass's result.
        entry.Visible = instance->CullVisible;
        entry.Bounds = instance->Bounds;
        if (entry.Visible == 0)
            return;
    }
    if (pass.SourcePass < 0 && pass.Rebuild == 0)
        return;
    const T3D_Mesh* mesh = instance->Mesh();
    if ((pass.SourceFlags & SOURCE_SHADERS) == 0 || pass.SourcePass < 0) {
        ChoosePassShaders(pass, *instance, false, entry.VertexShader, entry.PixelShader);
    }
    if ((pass.SourceFlags & SOURCE_TEXTURES) == 0 || pass.SourcePass < 0) {
        entry.StageTextures.fill(0);
        std::array<int32_t, TEXTURE_STAGE_COUNT> best = {};
        auto consider = [&](int32_t texture, int32_t stage, uint8_t clamp, int32_t priority) {
            // Equal priority replaces the earlier candidate and a lower one does not: of
            // priorities 2, 2 and 1 for one stage the second stays. The stored form is that of
            // WantedStages, and texture -1 gives 0, no texture, with or without clamp.
            if (!ValidStage(stage) || priority < best[static_cast<size_t>(stage)])
                return;
            entry.StageTextures[static_cast<size_t>(stage)] = clamp != 0 ? -(texture + 1) : texture + 1;
            best[static_cast<size_t>(stage)] = priority;
        };
        ForEachStageTextureCandidate(pass, *instance, mesh, consider);
    }
    if ((pass.SourceFlags & SOURCE_STATES) == 0 || pass.SourcePass < 0) {
        entry.StateKey = MergedStateKey(mesh, *instance, pass);
    }
}

void ChoosePassShaders(const T3D_RenderPass& pass, const T3D_SceneMesh& instance, bool everyForNoGroups,
                       int32_t& vertexShader, int32_t& pixelShader)
{
    // Within each list the last fitting record wins, and the instance's own records for this pass
    // go over the pass's. The two results are written only when a record fits, so otherwise the
    // caller's values stand. Kind 1 is the vertex shader and any other kind counts as the pixel
    // shader.
    const uint32_t groups = instance.GroupBits;
    for (const T3D_PassShaderRecord& record : pass.Shaders)
        if ((record.GroupMask & groups) != 0 || (everyForNoGroups && groups == 0))
            (record.Kind == 1 ? vertexShader : pixelShader) = record.ShaderIndex;
    for (const T3D_PassShader& record : instance.PassShaders)
        if (record.PassName == pass.Name)
            (record.Kind == 1 ? vertexShader : pixelShader) = record.ShaderIndex;
}

TRenderStateKey MergedStateKey(const T3D_Mesh* mesh, const T3D_SceneMesh& instance, const T3D_RenderPass& pass)
{
    // The order gives the precedence: the instance's states go over the mesh's and the pass's over
    // both. A missing mesh starts from an empty key.
    TRenderStateKey key = mesh != nullptr ? mesh->Key : TRenderStateKey{};
    RenderStateKeyOverlay(key, instance.StateKey);
    RenderStateKeyOverlay(key, pass.StateKey);
    return key;
}

// ---------------------------------------------------------------------------
// Drawing

void T3D_RenderPass::ApplyEntryState(int32_t declaration, int32_t vertexShader, int32_t pixelShader)
{
    T3D_Render& render = *Owner;
    IDirect3DDevice9* device = render.Device;
    // Only what differs from the renderer's record of the device is sent, so code that sets a
    // declaration or shader directly must update that record too. Declarations are numbered from 1
    // and stored from 0: number 3 is VertexDecls[2]. A number out of range leaves the current one
    // in place.
    if (declaration != render.CurrentVertexFormat && declaration >= 1 && declaration <= VertexFormatCount) {
        IDirect3DVertexDeclaration9* decl = render.VertexDecls[static_cast<size_t>(declaration - 1)];
        D3DRetry(D3DOP_SetVertexDeclaration, [&] { return device->SetVertexDeclaration(decl); });
        render.CurrentVertexFormat = declaration;
    }
    if (vertexShader != render.CurrentVertexShader) {
        render.CurrentVertexShader = vertexShader;
        const T3D_Shader* shader = ShaderAt(render, vertexShader);
        IDirect3DVertexShader9* object = shader != nullptr ? shader->VertexShader : nullptr;
        D3DRetry(D3DOP_SetVertexShader, [&] { return device->SetVertexShader(object); });
        Scene->Stats.ShaderChanges++;
    }
    if (pixelShader != render.CurrentPixelShader) {
        render.CurrentPixelShader = pixelShader;
        const T3D_Shader* shader = ShaderAt(render, pixelShader);
        IDirect3DPixelShader9* object = shader != nullptr ? shader->PixelShader : nullptr;
        D3DRetry(D3DOP_SetPixelShader, [&] { return device->SetPixelShader(object); });
        Scene->Stats.ShaderChanges++;
    }
    // The stage cache and the template have to be filled before this point, since here they go to
    // the device. Texture_Ready comes before the lookup so that the pointer bound is the one the
    // texture has after that call.
    Scene->Stats.TextureChanges +=
        BindTextureStages(device, render.StageCache.data(), TEXTURE_STAGE_COUNT, [&](int32_t index) {
            render.Texture_Ready(index);
            const T3D_Texture* texture = TextureAt(render, index);
            return texture != nullptr ? static_cast<IDirect3DBaseTexture9*>(texture->Texture) : nullptr;
        });
    render.UploadConstants(Template);
}

void T3D_RenderPass::Count(int32_t vertices, int32_t primitives)
{
    // The same numbers go to the pass, which starts from 0 at each Render, and to the scene's
    // running totals. DrawPipeline passes the mesh's full vertex count for each range, so a mesh
    // drawn in three ranges has its vertices counted three times.
    Vertices += vertices;
    Primitives += primitives;
    DrawCalls++;
    Scene->Stats.Vertices += vertices;
    Scene->Stats.Primitives += primitives;
    Scene->Stats.DrawCalls++;
}

void T3D_RenderPass::Render(const std::vector<TRect>* parts, const std::vector<T3D_DrawnEntry>* entries)
{
    T3D_Render& render = *Owner;
    Vertices = Primitives = DrawCalls = 0;
    // The scene's constants and then the pass's go into the template before any entry or sprite
    // merges its own, so those further down work on a template that already holds the common ones.
    render.MergeConstants(Template, Scene->Constants, 1);
    Constants.Resolve();
    render.MergeConstants(Template, Constants, 1);
    for (size_t i = 0; i < StageEnabled.size(); i++)
        render.StageCache[i].Used = StageEnabled[i];

    IDirect3DSurface9 *target = nullptr, *depth = nullptr;
    SurfacesDrawn(target, depth);
    // A quad that only some texels of are read draws those alone.
    std::vector<TRect> shown;
    // Each shown rectangle is cut with each part asked for: 0,0-100,100 and 50,50-200,200 leave
    // 50,50-100,100. From here on even a whole drawing goes the way of parts, and if nothing meets
    // the list is empty and no texel is drawn. The list is declared outside this block because
    // parts points to it until the end.
    if (DrawsQuad != 0 && !ShownPart.empty()) {
        for (const TRect& rect : ShownPart)
            if (parts == nullptr)
                shown.push_back(rect);
            else
                for (const TRect& part : *parts)
                    if (RectsMeet(rect, part))
                        shown.push_back(CutRect(rect, part));
        parts = &shown;
    }
    // A -1 means that the entry's run rectangles have not been asked for in this drawing. The
    // count is the one before any build below; if a build adds entries, RunRectsOf finds them
    // beyond the list and their ranges are drawn whole.
    RunRectsAt.assign(static_cast<size_t>(std::max(EntryCount, 0)), -1);
    RunRectsKept.clear();
    // A part takes the static groups' texels from the kept picture too, a
    // copy for each rectangle, and draws the others over them, cut to each.
    if (DrawsQuad == 0 && StaticGroups != 0 && PlaceStaticPart(target, depth, parts, entries)) {
        // The clear is left out because the target and depth now hold the copied static picture,
        // which it would wipe. PlaceStaticPart has also built the entries already, hence no build
        // in the calls below.
        BindAndClear(target, depth, false, parts);
        if (parts == nullptr) {
            DrawPipeline(PASS_PART_MOVING, false);
        } else {
            // The entries each rectangle draws are found once: most are
            // static, and a walk over them all for every rectangle reaches
            // into every instance again.
            std::vector<TEntryPlace> moving;
            MovingEntries(entries, moving);
            for (const TRect& rect : *parts) {
                CutToPart(rect);
                DrawPipeline(PASS_PART_MOVING, false, &rect, entries, &moving);
            }
        }
    } else if (parts != nullptr) {
        BindAndClear(target, depth, true, parts);
        // Each rectangle on its own with the entries that reach into it:
        // the texels of a whole drawing there, the same primitives cut to it.
        bool build = true;
        if (DrawsQuad != 0 && !StepName.empty())
            DrawQuad(parts); // the steps share the first one's picture
        else
            for (const TRect& rect : *parts) {
                CutToPart(rect);
                if (DrawsQuad != 0)
                    DrawQuad();
                else
                    DrawPipeline(PASS_PART_ALL, build, &rect, entries);
                // The first rectangle builds the entries and the others draw the same list, so the
                // culling is done once for the whole set.
                build = false;
            }
    } else {
        BindAndClear(target, depth, true);
        if (DrawsQuad != 0)
            DrawQuad();
        else
            DrawPipeline();
    }
    if (Draw2D != 0)
        Draw2DList(parts);
}

void T3D_RenderPass::BindAndClear(IDirect3DSurface9* target, IDirect3DSurface9* depth, bool clear,
                                  const std::vector<TRect>* parts)
{
    IDirect3DDevice9* device = Owner->Device;
    D3DRetry(D3DOP_SetRenderTarget, [&] { return device->SetRenderTarget(0, target); });
    D3DRetry(D3DOP_SetDepthStencilSurface, [&] { return device->SetDepthStencilSurface(depth); });
    if (clear && ClearFlags != 0) {
        if (parts != nullptr) {
            std::vector<D3DRECT> rects;
            for (const TRect& part : *parts)
                rects.push_back({part.Left, part.Top, part.Right, part.Bottom});
            // An empty list must not reach the device: a count of 0 with a null pointer means the
            // whole target to Clear, and data() of an empty vector may be null.
            if (!rects.empty())
                device->Clear(static_cast<DWORD>(rects.size()), rects.data(), ClearFlags, ClearColor, ClearDepth, 0);
        } else {
            device->Clear(0, nullptr, ClearFlags, ClearColor, ClearDepth, 0);
        }
    }
    // With parts, the scissor belongs to each rectangle and is set by CutToPart, or by the steps
    // of a quad, before each draw.
    if (parts != nullptr)
        return;
    if (!CullMatrixName.empty()) {
        device->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
        device->SetScissorRect(&ScissorRect);
    } else {
        device->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
    }
}

void T3D_RenderPass::CutToPart(const TRect& part)
{
    IDirect3DDevice9* device = Owner->Device;
    TRect scissor = part;
    if (!CullMatrixName.empty()) {
        scissor.Left = std::max(scissor.Left, ScissorRect.Left);
        scissor.Top = std::max(scissor.Top, ScissorRect.Top);
        // The right and bottom edges never fall below the left and top. A part from 0 to 100 under
        // a viewport from 200 to 300 gives left 200 and right 200: an empty rectangle that draws
        // nothing, rather than one turned inside out.
        scissor.Right = std::max(scissor.Left, std::min(scissor.Right, ScissorRect.Right));
        scissor.Bottom = std::max(scissor.Top, std::min(scissor.Bottom, ScissorRect.Bottom));
    }
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
    device->SetScissorRect(&scissor);
}

uint64_t SampledVersions(const T3D_Render& render, const std::vector<int32_t>& textures)
{
    uint64_t seen = 1469598103934665603ull;
    // The versions are folded in one after another, so the order of the textures counts as well as
    // their content. A texture without a surface adds nothing. The result means something only
    // when compared with another result of this function for the same list.
    for (int32_t index : textures)
        if (const T3D_Texture* texture = TextureAt(render, index))
            if (texture->Surface != nullptr)
                seen = (seen ^ D3D9_WrittenVersion(texture->Surface)) * 1099511628211ull;
    return seen;
}

bool T3D_RenderPass::PlaceStaticPart(IDirect3DSurface9* target, IDirect3DSurface9* depth,
                                     const std::vector<TRect>* parts, const std::vector<T3D_DrawnEntry>* entries)
{
    T3D_Render& render = *Owner;
    // Only a pass that clears its whole target and depth draws the static
    // part from nothing.
    D3DSURFACE_DESC colour, depthDesc;
    if (target == nullptr || depth == nullptr ||
        (ClearFlags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER)) != (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER) ||
        target->GetDesc(&colour) != D3D_OK || depth->GetDesc(&depthDesc) != D3D_OK)
        return false;
    const int32_t width = static_cast<int32_t>(colour.Width), height = static_cast<int32_t>(colour.Height);
    // The kept picture is made on first use with the target's size and formats. If the sizes do
    // not agree later, the function gives false and Render draws the static groups together with
    // the rest.
    if (StaticTexture < 0)
        StaticTexture = render.Texture_Create(TEXTURE_RENDERTARGET, width, height, 1,
                                              static_cast<int32_t>(colour.Format),
                                              static_cast<int32_t>(depthDesc.Format));
    const T3D_Texture* kept = TextureAt(render, StaticTexture);
    if (kept == nullptr || kept->Surface == nullptr || kept->DepthSurface == nullptr || kept->DeviceWidth != width ||
        kept->DeviceHeight != height)
        return false;
    // The digest is taken over the built entries, so the build comes first. When this function
    // fails above, nothing has been built yet, and the ordinary drawing in Render does it.
    BuildPipeline();
    std::vector<int32_t> sampled;
    const uint64_t digest = InputDigest(sampled, PASS_PART_STATIC);
    // The targets of the scene's passes that the static part reads, as they
    // are now (the digest leaves their content to the scene).
    const uint64_t seen = SampledVersions(render, sampled);
    const bool sampledChanged = seen != StaticSampled;
    // The picture is drawn whole when its inputs changed, when its surfaces were written since
    // they were recorded, or when sampled targets changed in places unknown. If the places are
    // known, only those are drawn again, and if they are known to be none, the picture stays as it
    // is.
    if (digest != StaticDigest || D3D9_WrittenVersion(kept->Surface) != StaticVersion ||
        D3D9_WrittenVersion(kept->DepthSurface) != StaticDepthVersion ||
        (sampledChanged && StaticStaleKnown == 0)) {
        BindAndClear(kept->Surface, kept->DepthSurface, true);
        DrawPipeline(PASS_PART_STATIC, false);
        StaticWholeDraws++;
    } else if (sampledChanged && !StaticStale.empty()) {
        // Only where the sampled targets changed under it; what a part
        // draws again there is every static entry that reaches into it.
        std::vector<TRect> stale;
        for (const TRect& rect : StaticStale)
            AddPartRect(stale, rect, -1);
        BindAndClear(kept->Surface, kept->DepthSurface, true, &stale);
        for (const TRect& rect : stale) {
            CutToPart(rect);
            DrawPipeline(PASS_PART_STATIC, false, &rect, entries);
        }
    }
    StaticDigest = digest;
    StaticSampled = seen;
    StaticSamples = std::move(sampled);
    // The versions are read after the drawing, so that the pass's own writes are part of the
    // record. Read earlier, they would differ at the next call and the picture would be drawn
    // whole each time.
    StaticVersion = D3D9_WrittenVersion(kept->Surface);
    StaticDepthVersion = D3D9_WrittenVersion(kept->DepthSurface);
    // Only the rectangles' texels: what lies outside them stays as drawn.
    const auto copy = [&](const TRect* rect) {
        // The depth goes along with the colour, because the moving entries drawn afterwards have
        // to be hidden by the static ones in front of them.
        return D3D9_CopyTarget(render.Device, kept->Surface, target, rect) == D3D_OK &&
               D3D9_CopyTarget(render.Device, kept->DepthSurface, depth, rect) == D3D_OK;
    };
    bool copied = true;
    if (parts == nullptr)
        copied = copy(nullptr);
    else
        for (size_t i = 0; i < parts->size() && copied; i++)
            copied = copy(&(*parts)[i]);
    if (!copied) {
        StaticDigest = 0; // drawn whole until it can be copied
        return false;
    }
    return true;
}

void T3D_RenderPass::DrawQuad(const std::vector<TRect>* within)
{
    T3D_Render& render = *Owner;
    int32_t vs = -1, ps = -1;
    // A quad belongs to no group, so the masks of the records are not looked at: the last vertex
    // shader and the last pixel shader set are used.
    for (const T3D_PassShaderRecord& record : Shaders)
        (record.Kind == 1 ? vs : ps) = record.ShaderIndex;
    TextureStagesSetAll(render.StageCache.data(), TEXTURE_STAGE_COUNT, WantedStages(StageTextures).data());
    render.ApplyRenderStateKey(StateKey);
    // The device draws nothing without a program; neither does the pass.
    if (vs < 0 || ps < 0 || Quad.VertexBuffer == nullptr || Quad.IndexBuffer == nullptr)
        return;
    if (!StepName.empty()) {
        DrawQuadInSteps(vs, ps, within);
        return;
    }
    ApplyEntryState(MESH_SPRITE, vs, ps);
    IDirect3DDevice9* device = render.Device;
    D3DRetry(D3DOP_SetStreamSource,
             [&] { return device->SetStreamSource(0, Quad.VertexBuffer, 0, sizeof(T3D_SpriteVertex)); });
    D3DRetry(D3DOP_SetIndices, [&] { return device->SetIndices(Quad.IndexBuffer); });
    D3DRetry(D3DOP_DrawIndexedPrimitive,
             [&] { return device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2); });
    Count(4, 2);
}

void T3D_RenderPass::SetQuadSteps(int32_t reg, const std::string& name, int32_t reach)
{
    // A name that is not empty makes DrawQuad draw in two steps. The pixel shader learns from this
    // constant which one is running: 0 for the first and 1 for the second. The reach is the number
    // of rows the second step reads above and below a texel; a negative one means unknown.
    StepRegister = reg;
    StepName = name;
    StepReach = reach;
}

void T3D_RenderPass::DrawQuadInSteps(int32_t vs, int32_t ps, const std::vector<TRect>* within)
{
    T3D_Render& render = *Owner;
    IDirect3DDevice9* device = render.Device;
    IDirect3DSurface9 *target = nullptr, *depth = nullptr;
    SurfacesDrawn(target, depth);
    D3DSURFACE_DESC desc;
    if (target == nullptr || target->GetDesc(&desc) != D3D_OK || Quad.Vertices.size() != 4)
        return;
    // The picture is the pass's own size, in the top left of a target that
    // may be a larger square: the steps draw that part alone, the first into
    // a picture of just that size.
    const int32_t width = std::clamp(Width, 1, static_cast<int32_t>(desc.Width));
    const int32_t height = std::clamp(Height, 1, static_cast<int32_t>(desc.Height));
    // The picture between the steps is kept from one frame to the next and made again only when
    // its size or format no longer fits the pass.
    const T3D_Texture* between = TextureAt(render, StepTexture);
    if (between == nullptr || between->DeviceWidth != width || between->DeviceHeight != height ||
        between->Format != static_cast<int32_t>(desc.Format)) {
        if (between != nullptr)
            render.Texture_Free(StepTexture, 1);
        StepTexture =
            render.Texture_Create(TEXTURE_RENDERTARGET, width, height, 1, static_cast<int32_t>(desc.Format), 0);
        between = TextureAt(render, StepTexture);
    }
    if (between == nullptr || between->Surface == nullptr)
        return;
    // The quad over the picture: its pixel centres on texel centres, the
    // source read as the pass's own quad reads it over that part.
    const float fw = static_cast<float>(width), fh = static_cast<float>(height);
    // A 1280x720 pass in a 1280x1280 target whose quad ends at u and v 1 gets uEnd 1 and vEnd 720
    // / 1280 = 0.5625, the share of the source that its quad reads over the picture. The second
    // step reads a picture of just that size, hence 0 to 1 there.
    const float uEnd = Quad.Vertices[2].U * fw / static_cast<float>(desc.Width);
    const float vEnd = Quad.Vertices[2].V * fh / static_cast<float>(desc.Height);
    const auto quad = [&](float u, float v) {
        return std::array<T3D_SpriteVertex, 4>{{{-0.5f, -0.5f, 1, 1, 0, 0, 0xFFFFFFFFu},
                                               {fw - 0.5f, -0.5f, 1, 1, u, 0, 0xFFFFFFFFu},
                                               {fw - 0.5f, fh - 0.5f, 1, 1, u, v, 0xFFFFFFFFu},
                                               {-0.5f, fh - 0.5f, 1, 1, 0, v, 0xFFFFFFFFu}}};
    };
    static const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
    const auto draw = [&](const std::array<T3D_SpriteVertex, 4>& vertices, float step) {
        T3D_ShaderConstant constant;
        constant.SetFloat(CONSTANT_PIXEL, StepRegister, StepName, step, 0xFFFFFFFFu);
        // The step's constant must be in the template before ApplyEntryState, which uploads it.
        // DrawIndexedPrimitiveUP leaves stream 0 and the index buffer unset on the device;
        // DrawQuad and DrawPipeline set both again before their own draws.
        render.MergeConstants(Template, constant, 1);
        ApplyEntryState(MESH_SPRITE, vs, ps);
        D3DRetry(D3DOP_DrawIndexedPrimitiveUP, [&] {
            return device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16,
                                                  vertices.data(), sizeof(T3D_SpriteVertex));
        });
        Count(4, 2);
    };
    // A part of the target reads the first step's picture in its own
    // columns and a column of room either side (the linear filter), and in
    // the rows the second step's reach gives above and below; each texel
    // of the first step reads its source alone, so drawn in those rows
    // only it holds there what it holds drawn whole. With no reach known,
    // or for the whole target, the first step is drawn whole.
    std::vector<TRect> rows;
    // A rectangle 100,200-300,400 with a reach of 8 asks for 99,192-301,408 of the first step's
    // picture, cut to the picture's edges.
    if (within != nullptr && StepReach >= 0)
        for (const TRect& rect : *within)
            AddPartRect(rows,
                        CutRect({rect.Left - 1, rect.Top - StepReach, rect.Right + 1, rect.Bottom + StepReach},
                                {0, 0, width, height}),
                        0);
    DWORD scissor = 0;
    device->GetRenderState(D3DRS_SCISSORTESTENABLE, &scissor);
    D3DRetry(D3DOP_SetRenderTarget, [&] { return device->SetRenderTarget(0, between->Surface); });
    D3DRetry(D3DOP_SetDepthStencilSurface, [&] { return device->SetDepthStencilSurface(nullptr); });
    if (within != nullptr && StepReach >= 0) {
        device->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
        for (const TRect& rect : rows) {
            device->SetScissorRect(&rect);
            draw(quad(uEnd, vEnd), 0);
        }
    } else {
        device->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
        draw(quad(uEnd, vEnd), 0);
    }
    // The second over the target from the first's picture, in each
    // rectangle asked for (else in the scissor as it was).
    D3DRetry(D3DOP_SetRenderTarget, [&] { return device->SetRenderTarget(0, target); });
    D3DRetry(D3DOP_SetDepthStencilSurface, [&] { return device->SetDepthStencilSurface(depth); });
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, scissor);
    std::array<int32_t, TEXTURE_STAGE_COUNT> stages = WantedStages(StageTextures);
    // The second step reads the first's picture in stage 0 and the pass's own textures in the
    // others. The minus sign asks for clamping, so that the filter at an edge does not take texels
    // from the opposite side. The stage is set after the target has been switched, as a texture
    // should not be read while it is drawn to.
    stages[0] = -(StepTexture + 1);
    TextureStagesSetAll(render.StageCache.data(), TEXTURE_STAGE_COUNT, stages.data());
    if (within == nullptr) {
        draw(quad(1, 1), 1);
        return;
    }
    for (const TRect& rect : *within) {
        CutToPart(rect);
        draw(quad(1, 1), 1);
    }
}

void T3D_RenderPass::MovingEntries(const std::vector<T3D_DrawnEntry>* entries, std::vector<TEntryPlace>& moving)
{
    moving.clear();
    size_t known = 0;
    for (int32_t n = 0; n < EntryCount; n++) {
        const T3D_RenderPass_PipelineEntry& entry = _rp_Cache[static_cast<size_t>(n)];
        // The places are matched as DrawPipeline matches them.
        int32_t place = -1;
        // The place is taken before the entry can be skipped, since a hidden or static entry uses
        // up its place too. With pipeline indices 4, 9, 7 and places for 4 and 7, the entries get
        // places 0, -1 and 1; if a skipped entry did not move the count on, those after it would
        // find no match.
        if (entries != nullptr && known < entries->size() && (*entries)[known].Index == entry.Index)
            place = static_cast<int32_t>(known++);
        if (entry.Visible == 0)
            continue;
        const T3D_SceneMesh* instance = Scene->GetMesh(entry.Index);
        if (instance == nullptr || instance->Mesh() == nullptr || IsStatic(*instance))
            continue;
        moving.push_back({n, place});
    }
}

void T3D_RenderPass::DrawPipeline(uint8_t part, bool build, const TRect* within,
                                  const std::vector<T3D_DrawnEntry>* entries, const std::vector<TEntryPlace>* only)
{
    if (build)
        BuildPipeline();
    T3D_Render& render = *Owner;
    IDirect3DDevice9* device = render.Device;
    size_t known = 0;
    // With a list of chosen entries the walk covers that list alone, and each item brings its
    // place along. The list holds positions in the cache, so no build may come between choosing
    // and drawing.
    const int32_t walked = only != nullptr ? static_cast<int32_t>(only->size()) : EntryCount;
    for (int32_t step = 0; step < walked; step++) {
        const int32_t n = only != nullptr ? (*only)[static_cast<size_t>(step)].Entry : step;
        const T3D_RenderPass_PipelineEntry& entry = _rp_Cache[static_cast<size_t>(n)];
        // The entries' places follow the pipeline's order (some may be left
        // out of them); an entry whose place lies outside the rectangle
        // draws no texel in it.
        bool outside = false;
        if (only != nullptr) {
            const int32_t at = (*only)[static_cast<size_t>(step)].Place;
            if (within != nullptr && entries != nullptr && at >= 0 && static_cast<size_t>(at) < entries->size()) {
                const T3D_DrawnEntry& place = (*entries)[static_cast<size_t>(at)];
                // Only a known place can rule an entry out. One without a place, or with a place
                // not known, is drawn and left to the scissor.
                outside = place.Known != 0 && !RectsMeet(place.Rect, *within);
            }
        } else if (within != nullptr && entries != nullptr && known < entries->size() &&
                   (*entries)[known].Index == entry.Index) {
            const T3D_DrawnEntry& place = (*entries)[known++];
            outside = place.Known != 0 && !RectsMeet(place.Rect, *within);
        }
        if (entry.Visible == 0)
            continue;
        T3D_SceneMesh* instance = Scene->GetMesh(entry.Index);
        const T3D_Mesh* mesh = instance != nullptr ? instance->Mesh() : nullptr;
        if (mesh == nullptr)
            continue;
        if (part != PASS_PART_ALL && IsStatic(*instance) != (part == PASS_PART_STATIC))
            continue;
        render.MergeConstants(Template, instance->Constants, instance->GroupBits);
        TextureStagesSetAll(render.StageCache.data(), TEXTURE_STAGE_COUNT, entry.StageTextures.data());
        render.ApplyRenderStateKey(entry.StateKey);
        // The states above are merged as in a whole drawing: the next entry
        // finds what this one left.
        if (outside || mesh->VertexBuffer == nullptr || mesh->IndexBuffer == nullptr || entry.VertexShader < 0 ||
            entry.PixelShader < 0)
            continue;
        ApplyEntryState(mesh->VertexFormat, entry.VertexShader, entry.PixelShader);
        D3DRetry(D3DOP_SetStreamSource, [&] {
            return device->SetStreamSource(0, mesh->VertexBuffer, 0, static_cast<UINT>(mesh->DeviceStride));
        });
        D3DRetry(D3DOP_SetIndices, [&] { return device->SetIndices(mesh->IndexBuffer); });
        const bool lines = mesh->VertexFormat == MESH_GRID;
        const int32_t corners = lines ? 2 : 3;
        const auto drawRange = [&](int32_t first, int32_t count) {
            // Indices that do not fill a primitive are dropped: 10 indices of triangles draw 3. A
            // range too short for one primitive draws nothing, which the code below relies on when
            // its span is still empty.
            const int32_t primitives = count / corners;
            if (primitives <= 0)
                return;
            const UINT vertexCount = static_cast<UINT>(mesh->DeviceVertexCount);
            D3DRetry(D3DOP_DrawIndexedPrimitive, [&] {
                return device->DrawIndexedPrimitive(lines ? D3DPT_LINELIST : D3DPT_TRIANGLELIST, 0, 0, vertexCount,
                                                    static_cast<UINT>(first), static_cast<UINT>(primitives));
            });
            Count(mesh->DeviceVertexCount, primitives);
        };
        // Cut to a rectangle, a mesh with runs draws those that reach into
        // it, consecutive ones with one call.
        const TRect* runRects = within != nullptr ? RunRectsOf(n, *instance) : nullptr;
        for (const T3D_Bound& bound : entry.Bounds) {
            // Ranges come from files: only those inside the index buffer draw.
            if (bound.Kind != BOUND_DRAW || bound.First < 0 || bound.Count <= 0 ||
                static_cast<int64_t>(bound.First) + bound.Count > mesh->DeviceIndexCount)
                continue;
            // The runs are used only when the range starts on a primitive's first index. A
            // triangle range starting at 7 lies one index off, and cutting it at the runs' borders
            // would join corners of different triangles, so it is drawn whole.
            if (runRects == nullptr || bound.First % corners != 0) {
                drawRange(bound.First, bound.Count);
                continue;
            }
            const int32_t end = bound.First + bound.Count;
            int32_t spanFirst = bound.First, spanEnd = bound.First, covered = 0;
            // Neighbouring pieces grow one span, and a gap sends the span off. With runs 0-30,
            // 30-60 and 60-90, of which the middle one lies outside, the first piece sets the span
            // to 0-30, the next starts at 60 and causes 0-30 to be drawn, and 60-90 follows after
            // the loop.
            const auto take = [&](int32_t from, int32_t to) {
                if (from != spanEnd) {
                    drawRange(spanFirst, spanEnd - spanFirst);
                    spanFirst = from;
                }
                spanEnd = to;
            };
            for (size_t r = 0; r < mesh->Runs.size(); r++) {
                const T3D_Mesh::TRun& run = mesh->Runs[r];
                covered = std::max(covered, run.First + run.Count);
                const int32_t from = std::max(run.First, bound.First), to = std::min(run.First + run.Count, end);
                if (from < to && RectsMeet(runRects[r], *within))
                    take(from, to);
            }
            // Indices past the runs have no place: they are drawn.
            if (covered < end)
                take(std::max(covered, bound.First), end);
            drawRange(spanFirst, spanEnd - spanFirst);
        }
    }
}

const TRect* T3D_RenderPass::RunRectsOf(int32_t n, T3D_SceneMesh& instance)
{
    if (n < 0 || static_cast<size_t>(n) >= RunRectsAt.size())
        return nullptr;
    int32_t& at = RunRectsAt[static_cast<size_t>(n)];
    // The number is -1 before the first question, -2 when the instance has no such rectangles, and
    // otherwise where they start in the common list. Each entry is worked out once per Render,
    // however many rectangles are drawn.
    if (at == -1) {
        std::vector<TRect> rects;
        at = RunRectsAsLast(instance, rects) ? static_cast<int32_t>(RunRectsKept.size()) : -2;
        RunRectsKept.insert(RunRectsKept.end(), rects.begin(), rects.end());
    }
    // The list stores offsets and not pointers because it grows and may move. The pointer returned
    // is good until the next call that adds to the list; DrawPipeline is done with it before it
    // turns to the next entry.
    return at >= 0 ? RunRectsKept.data() + at : nullptr;
}

namespace {

bool SameStageTextures(const std::vector<T3D_SpriteStageTexture>& a, const std::vector<T3D_SpriteStageTexture>& b)
{
    // Lists of different lengths are unequal, and so are the same records in another order. The
    // latter costs an extra draw call and nothing else.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const T3D_SpriteStageTexture& x, const T3D_SpriteStageTexture& y) {
                          return x.Stage == y.Stage && x.TextureIndex == y.TextureIndex && x.Clamp == y.Clamp;
                      });
}

// Whether the sprite draws with the state the previous one left: the same
// shaders, stage textures and render states, and no constants of its own
// (setting the same state again would change nothing). Its vertices must
// still be reachable by 16-bit indices.
bool Joins2DBatch(const T3D_Sprite* previous, const T3D_Sprite& sprite, bool sameShaders, size_t batchVertices)
{
    // The highest 16-bit index is 65535, so a batch may hold 65536 vertices: 65532 and a sprite of
    // 4 still fit, one more does not. Without a previous sprite there is no state to share and a
    // new batch starts.
    return previous != nullptr && sameShaders && batchVertices + sprite.DrawBuffer.size() <= 65536 &&
           previous->Constants.Constants.empty() && sprite.Constants.Constants.empty() &&
           previous->StateKey.Mask == sprite.StateKey.Mask && previous->StateKey.Value == sprite.StateKey.Value &&
           SameStageTextures(previous->StageTextures, sprite.StageTextures);
}

// The states a 2D list starts from.
const TRenderStateKey& List2DStates()
{
    static const TRenderStateKey states = [] {
        TRenderStateKey key;
        RenderStateKeySet(RSK_CULL, 0, key);
        RenderStateKeySet(RSK_ALPHAMODE, static_cast<int32_t>(RSK_ALPHA_BLEND), key);
        RenderStateKeySet(RSK_SRCBLEND, 2, key);
        RenderStateKeySet(RSK_DESTBLEND, 2, key);
        RenderStateKeySet(RSK_DEPTHTEST, 0, key);
        RenderStateKeySet(RSK_DEPTHWRITE, 0, key);
        RenderStateKeySet(RSK_COLORWRITE, 1, key);
        RenderStateKeySet(RSK_SHADING, static_cast<int32_t>(RSK_SHADING), key);
        RenderStateKeySet(RSK_FILL, static_cast<int32_t>(RSK_FILL), key);
        return key;
    }();
    return states;
}

} // namespace

void T3D_RenderPass::Draw2DList(const std::vector<TRect>* parts)
{
    T3D_Render& render = *Owner;
    IDirect3DDevice9* device = render.Device;
    // The cursor goes to the end of the list and so over the sprites before it, under whatever
    // clip is in force there. It is added once, ahead of the rounds, and not for each rectangle. A
    // missing coordinate pointer counts as 0.
    if (render.CursorSprite >= 0 && render.CursorVisible != nullptr && render.Sprite_Get(render.CursorSprite) &&
        *render.CursorVisible != 0) {
        T2DDrawItem cursor;
        cursor.Kind = DRAWITEM_SPRITE;
        cursor.Values[0] = render.CursorSprite;
        cursor.Values[1] = render.CursorX != nullptr ? *render.CursorX : 0;
        cursor.Values[2] = render.CursorY != nullptr ? *render.CursorY : 0;
        cursor.Values[3] = -1;
        Scene->AddDrawItem(cursor);
    }
    // Each rectangle walks the whole list, because the clips and states in it have to be followed
    // from the start. Without parts there is one uncut round, and with an empty list of parts
    // there is none.
    const size_t rounds = parts != nullptr ? parts->size() : 1;
    for (size_t round = 0; round < rounds; round++) {
        const TRect* part = parts != nullptr ? &(*parts)[round] : nullptr;
        // In a part the scissor is the clip cut to it; a sprite that lies
        // outside is not sent, but the state it sets is, as in a whole
        // drawing, so the sprites after it draw with the same.
        const auto scissor = [&](const TRect& rect) {
            const TRect cut = part != nullptr ? CutRect(rect, *part) : rect;
            // When nothing is left of the clip the device's scissor stays as it was, and the false
            // result keeps the sprites from being drawn until another clip item changes that.
            if (cut.Right <= cut.Left || cut.Bottom <= cut.Top)
                return false;
            device->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
            device->SetScissorRect(&cut);
            return true;
        };
        bool drawing = true;
        if (part != nullptr)
            drawing = scissor(*part);
        // The start of a round sets new states, so no sprite of an earlier round may pass for the
        // previous one. With null here the first sprite sets its own states in full.
        BatchLast = nullptr;
        // Every rectangle's list starts from the same states, whatever the
        // pass's last entry, the rectangle before or the frame before left:
        // a sprite sets only some of them, and the rest must not make the
        // first frame, or a part, differ from a whole drawing.
        render.ApplyRenderStateKey(List2DStates());
        for (int32_t i = 0; i < Scene->DrawCount && static_cast<size_t>(i) < Scene->DrawList.size(); i++) {
            const T2DDrawItem& item = Scene->DrawList[static_cast<size_t>(i)];
            const int32_t* v = item.Values;
            if (item.Kind == DRAWITEM_CLIP) {
                // The sprites gathered so far belong to the old clip, but the scissor acts when
                // the draw call is made. They have to go out before it changes.
                Flush2DBatch();
                TRect clip;
                const uint8_t kind = ItemClip(item, clip);
                if (kind == CLIP_NONE && part == nullptr) {
                    device->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
                    drawing = true;
                } else if (kind == CLIP_NONE) {
                    drawing = scissor(*part);
                } else {
                    // A clip of another kind, or a rectangle with nothing left inside the part,
                    // hides the sprites that follow, up to the next clip item.
                    drawing = kind == CLIP_RECT && scissor(clip);
                }
                continue;
            }
            T3D_Sprite* sprite = render.Sprite_Get(v[0]);
            if (!drawing || sprite == nullptr || sprite->Indices.empty())
                continue;
            // Each sprite draws with its own shaders for the pass, or else
            // with the renderer's default 2D ones: never with whatever the
            // draw before it happened to use, so that a sprite's look does
            // not depend on its place in the list. Without either there is
            // nothing to draw it with.
            int32_t vs = render.Default2DVertexShader, ps = render.Default2DPixelShader;
            for (const T3D_SpriteShader& shader : sprite->Shaders)
                if (shader.PassName == Name)
                    (shader.Kind == 1 ? vs : ps) = shader.ShaderIndex;
            if (vs < 0 || ps < 0)
                continue;
            const bool outside = part != nullptr && !RectsMeet(SpriteItemRect(*sprite, v[1], v[2]), *part);
            if (!outside)
                sprite->FillDrawBuffer(v[1], v[2], v[3]);
            if (Batch2D == 0 ||
                !Joins2DBatch(BatchLast, *sprite, vs == BatchVS && ps == BatchPS, BatchVertices.size())) {
                // The waiting vertices are drawn with whatever the device has set at that moment,
                // so they go out before this sprite's constants, textures and states replace those
                // they were gathered under.
                Flush2DBatch();
                render.MergeConstants(Template, sprite->Constants, 1);
                TextureStagesSetAll(render.StageCache.data(), TEXTURE_STAGE_COUNT,
                                    WantedStages(sprite->StageTextures).data());
                render.ApplyRenderStateKey(sprite->StateKey);
                ApplyEntryState(MESH_SPRITE, vs, ps);
                BatchVS = vs;
                BatchPS = ps;
            }
            // A sprite outside the part is remembered too, because its states are the ones now
            // set. The next one can then join without setting them again, although no vertices of
            // this one are in the batch.
            BatchLast = sprite;
            if (outside)
                continue;
            // A sprite numbers its vertices from 0. If the batch already holds 8 vertices, the
            // sprite's index 2 becomes 10. The limit in Joins2DBatch keeps the sum within 16 bits.
            const auto base = static_cast<uint16_t>(BatchVertices.size());
            BatchVertices.insert(BatchVertices.end(), sprite->DrawBuffer.begin(), sprite->DrawBuffer.end());
            for (uint16_t index : sprite->Indices)
                BatchIndices.push_back(static_cast<uint16_t>(base + index));
        }
        // The last batch of a round goes out here, while the scissor of its rectangle is still
        // set.
        Flush2DBatch();
    }
}

void T3D_RenderPass::Flush2DBatch()
{
    // A call with nothing waiting draws nothing, as after a clip item or a row of sprites outside
    // the part.
    if (BatchLast != nullptr && !BatchIndices.empty()) {
        const UINT triangles = static_cast<UINT>(BatchIndices.size() / 3);
        const UINT vertexCount = static_cast<UINT>(BatchVertices.size());
        D3DRetry(D3DOP_DrawIndexedPrimitiveUP, [&] {
            return Owner->Device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, vertexCount, triangles,
                                                         BatchIndices.data(), D3DFMT_INDEX16, BatchVertices.data(),
                                                         sizeof(T3D_SpriteVertex));
        });
        Count(static_cast<int32_t>(vertexCount), static_cast<int32_t>(triangles));
    }
    // The draw call has read the vertices and indices by the time it returns, so both lists can be
    // emptied at once; they keep their memory for the next batch. Without a last sprite the next
    // one sets its states anew, even if they are the same.
    BatchVertices.clear();
    BatchIndices.clear();
    BatchLast = nullptr;
}
