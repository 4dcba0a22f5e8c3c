// Redrawing only what changed: a pass's digest of everything its picture
// depends on, the scene's choice of the passes a frame draws, and the tile
// a read of a pass drawn on read needs.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "engine/QX9_Math.h"
#include "platform/d3d9/D3D9.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Constants.h"
#include "render/resources/QX9_Render_Meshes.h"
#include "render/QX9_Render_Passes.h"
#include "render/QX9_Render_SceneMeshes.h"
#include "render/QX9_Render_Scenes.h"
#include "render/QX9_Render_Sprites.h"
#include "render/resources/QX9_Render_Textures.h"

namespace {

// A 64-bit running digest. Equal inputs give equal digests; a change of any
// word changes it but for chance.
class TDigest {
public:
    void Word(uint64_t value)
    {
        Value ^= value * 0x9E3779B97F4A7C15ull;
        Value = ((Value << 31) | (Value >> 33)) * 0xBF58476D1CE4E5B9ull;
    }
    void Bytes(const void* data, size_t size)
    {
        const auto* at = static_cast<const uint8_t*>(data);
        size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            uint64_t word;
            std::memcpy(&word, at + i, 8);
            Word(word);
        }
        uint64_t tail = size;
        for (; i < size; i++)
            tail = (tail << 8) | at[i];
        Word(tail);
    }
    void Text(const std::string& text) { Bytes(text.data(), text.size()); }
    void Matrix(const TMatrix4* matrix)
    {
        if (matrix == nullptr)
            Word(0x51);
        else
            Bytes(matrix->e, sizeof(matrix->e));
    }
    uint64_t Value = 0x243F6A8885A308D3ull;
};

// The sources of a constant's data: the data itself, or for a product its
// factors (a named factor by that constant's own sources, a few levels deep;
// deeper chains count as changed every frame).
void DigestConstantSources(TDigest& digest, const T3D_ShaderConstant& list, const T3D_Constant& constant,
                           int32_t floats, int32_t depth)
{
    if (constant.Derived == 0) {
        const float* data = constant.DataPtr != nullptr ? constant.DataPtr : constant.Data;
        if (constant.DataPtr == nullptr)
            floats = std::min(floats, 16);
        digest.Bytes(data, static_cast<size_t>(floats) * sizeof(float));
        return;
    }
    if (depth > 4) {
        digest.Word(D3D9_WrittenVersion(nullptr));
        return;
    }
    for (const T3D_ConstantFactor& factor : constant.Factors) {
        if (factor.Name.empty()) {
            digest.Bytes(factor.Matrix, factor.Matrix != nullptr ? 16 * sizeof(float) : 0);
            continue;
        }
        for (const T3D_Constant& other : list.Constants)
            if (other.Name == factor.Name)
                DigestConstantSources(digest, list, other, 16, depth + 1);
    }
}

// The constants of a list that reach the pass's shaders (but those left
// out).
void DigestConstants(TDigest& digest, const T3D_ConstantTemplate& constantTemplate, const T3D_ShaderConstant& list,
                     const std::vector<std::string>* leftOut = nullptr)
{
    for (const T3D_Constant& constant : list.Constants) {
        const T3D_ConstantTemplateEntry* entry = constantTemplate.Entry(constant.Kind, constant.Register);
        if (entry == nullptr || entry->Name != constant.Name)
            continue;
        if (leftOut != nullptr && std::find(leftOut->begin(), leftOut->end(), constant.Name) != leftOut->end())
            continue;
        digest.Word((static_cast<uint64_t>(constant.Kind) << 32) | static_cast<uint32_t>(constant.Register));
        DigestConstantSources(digest, list, constant, entry->Count * 4, 0);
    }
}

void DigestResource(TDigest& digest, IDirect3DResource9* resource)
{
    digest.Word(reinterpret_cast<uintptr_t>(resource));
    if (resource != nullptr)
        digest.Word(D3D9_WrittenVersion(resource));
}

// A mesh's buffers as DigestResource takes each: the address, and the
// written version of one that is there (kept on the mesh while no buffer
// anywhere changed).
void DigestMeshBuffers(TDigest& digest, const T3D_Mesh& mesh)
{
    T3D_Mesh::TKeptBufferVersions& kept = mesh.KeptBufferVersions;
    const uint64_t changes = D3D9_BufferChanges();
    if (kept.Changes == 0 || kept.Changes != changes || kept.Vertex != mesh.VertexBuffer ||
        kept.Index != mesh.IndexBuffer) {
        bool ownVertex = true, ownIndex = true;
        kept.VertexWritten = mesh.VertexBuffer != nullptr ? D3D9_WrittenVersion(mesh.VertexBuffer, ownVertex) : 0;
        kept.IndexWritten = mesh.IndexBuffer != nullptr ? D3D9_WrittenVersion(mesh.IndexBuffer, ownIndex) : 0;
        kept.Vertex = mesh.VertexBuffer;
        kept.Index = mesh.IndexBuffer;
        // Another kind's buffer has a new version at every look.
        kept.Changes = ownVertex && ownIndex ? changes : 0;
    }
    digest.Word(reinterpret_cast<uintptr_t>(mesh.VertexBuffer));
    if (mesh.VertexBuffer != nullptr)
        digest.Word(kept.VertexWritten);
    digest.Word(reinterpret_cast<uintptr_t>(mesh.IndexBuffer));
    if (mesh.IndexBuffer != nullptr)
        digest.Word(kept.IndexWritten);
}

} // namespace

void T3D_RenderPass::SurfacesDrawn(IDirect3DSurface9*& target, IDirect3DSurface9*& depth) const
{
    target = Owner->BackBuffer;
    depth = Owner->DepthSurface;
    if (const T3D_Texture* texture = TextureAt(*Owner, TargetTexture)) {
        target = texture->Surface;
        depth = texture->DepthSurface;
    }
    if (const T3D_Texture* texture = TextureAt(*Owner, DepthTexture))
        depth = texture->DepthSurface;
}

uint64_t T3D_RenderPass::InputDigest(std::vector<int32_t>& sampled, uint8_t part, uint64_t* head,
                                     std::vector<T3D_DrawnEntry>* entries) const
{
    const std::vector<std::string>* leftOut = part == PASS_PART_STATIC ? &StaticIgnored : nullptr;
    const T3D_Render& render = *Owner;
    // The head (everything but the entries) and each entry have a digest of
    // their own; the pass's sums them up in order.
    TDigest headDigest;
    TDigest* into = &headDigest;
    std::vector<uint64_t> entryDigests;
    if (entries != nullptr)
        entries->clear();
    auto total = [&] {
        TDigest all;
        all.Word(headDigest.Value);
        for (uint64_t value : entryDigests)
            all.Word(value);
        if (head != nullptr)
            *head = headDigest.Value;
        return all.Value;
    };
    sampled.clear();
    // Textures drawn by this scene's own passes are followed by the scene
    // (a pass that samples one is drawn after it); any other texture counts
    // by its content version.
    auto texture = [&](int32_t index) {
        into->Word(static_cast<uint64_t>(static_cast<uint32_t>(index)));
        sampled.push_back(index);
        // A picture drawn for the first time is read now, so that what the
        // digest sees is what the pass will draw.
        Owner->Texture_Ready(index);
        const T3D_Texture* t = TextureAt(render, index);
        if (t == nullptr)
            return;
        for (int32_t i = 0; i < Scene->PassCount; i++)
            if (const T3D_RenderPass* pass = Scene->Passes[static_cast<size_t>(i)])
                if (pass->TargetTexture == index) {
                    into->Word(reinterpret_cast<uintptr_t>(t->Texture));
                    return;
                }
        DigestResource(*into, t->Texture);
    };

    // The pass itself: target and its size, clear, matrices, view, states.
    IDirect3DSurface9 *target = nullptr, *depth = nullptr;
    SurfacesDrawn(target, depth);
    into->Word(reinterpret_cast<uintptr_t>(target));
    into->Word(reinterpret_cast<uintptr_t>(depth));
    int32_t width = 0, height = 0;
    TargetSize(width, height);
    into->Word((static_cast<uint64_t>(static_cast<uint32_t>(width)) << 32) | static_cast<uint32_t>(height));
    into->Word((static_cast<uint64_t>(ClearFlags) << 32) | ClearColor);
    into->Bytes(&ClearDepth, sizeof(ClearDepth));
    into->Matrix(ViewPtr);
    into->Matrix(WorldPtr);
    into->Matrix(ProjPtr);
    into->Word(TargetAdjust);
    if (TargetAdjust != 0)
        into->Matrix(&AdjustMatrix);
    into->Bytes(&ScissorRect, sizeof(ScissorRect));
    into->Word((static_cast<uint64_t>(static_cast<uint32_t>(StepReach)) << 32) | ShownPart.size());
    for (const TRect& rect : ShownPart)
        into->Bytes(&rect, sizeof(rect));
    into->Bytes(CullBounds, sizeof(CullBounds));
    into->Text(CullMatrixName);
    into->Word((static_cast<uint64_t>(StateKey.Mask) << 32) | StateKey.Value);
    // The static part never draws the 2D list: an image of the view drawn
    // without it (the backdrop) finds the view's kept picture its own.
    into->Word((static_cast<uint64_t>(ExcludeMask) << 32) | (static_cast<uint64_t>(DrawsQuad) << 8) |
               (part == PASS_PART_STATIC ? 0 : Draw2D));
    into->Bytes(StageEnabled.data(), StageEnabled.size());
    into->Word(Batch2D);
    for (const T3D_PassShaderRecord& record : Shaders)
        into->Word((static_cast<uint64_t>(static_cast<uint32_t>(record.ShaderIndex)) << 32) ^
                   (static_cast<uint64_t>(record.Kind) << 24) ^ record.GroupMask);
    for (const T3D_PassStageTexture& record : StageTextures) {
        into->Word((static_cast<uint64_t>(static_cast<uint32_t>(record.Stage)) << 40) ^
                   (static_cast<uint64_t>(record.Clamp) << 32) ^ record.GroupMask);
        texture(record.TextureIndex);
    }
    DigestConstants(*into, Template, Scene->Constants, leftOut);
    DigestConstants(*into, Template, Constants, leftOut);
    into->Word((static_cast<uint64_t>(StaticGroups) << 8) | part);

    if (DrawsQuad == 0) {
        // Without culling of its own the pass draws its visible entries as
        // they are; with it every entry may turn visible.
        const bool culls = SourcePass < 0 || (SourceFlags & SOURCE_VISIBILITY) == 0;
        const int32_t count = std::min(EntryCount, static_cast<int32_t>(_rp_Cache.size()));
        entryDigests.reserve(static_cast<size_t>(std::max(count, 0)));
        auto digestEntry = [&](const T3D_RenderPass_PipelineEntry& entry, const T3D_SceneMesh* instance) {
            into->Word(static_cast<uint32_t>(entry.Index));
            if (instance == nullptr)
                return;
            into->Word((static_cast<uint64_t>(instance->Visible) << 24) |
                       (static_cast<uint64_t>(instance->NoMesh) << 16) |
                       (static_cast<uint64_t>(instance->NoCull) << 8) | entry.Visible);
            into->Word((static_cast<uint64_t>(instance->GroupBits) << 32) | static_cast<uint32_t>(instance->MeshIndex));
            if (!culls)
                for (const T3D_Bound& bound : entry.Bounds)
                    into->Word((static_cast<uint64_t>(bound.Kind) << 56) ^
                               (static_cast<uint64_t>(static_cast<uint32_t>(bound.First)) << 24) ^
                               static_cast<uint32_t>(bound.Count));
            into->Word((static_cast<uint64_t>(static_cast<uint32_t>(entry.VertexShader)) << 32) |
                       static_cast<uint32_t>(entry.PixelShader));
            into->Word((static_cast<uint64_t>(entry.StateKey.Mask) << 32) | entry.StateKey.Value);
            for (size_t stage = 0; stage < entry.StageTextures.size(); stage++) {
                const int32_t value = entry.StageTextures[stage];
                if (value == 0)
                    continue;
                into->Word(stage);
                into->Word(static_cast<uint32_t>(value));
                texture(value > 0 ? value - 1 : -value - 1);
            }
            if (const T3D_Mesh* mesh = instance->Mesh()) {
                into->Word(reinterpret_cast<uintptr_t>(mesh));
                into->Word((static_cast<uint64_t>(static_cast<uint32_t>(mesh->DeviceVertexCount)) << 32) |
                           static_cast<uint32_t>(mesh->DeviceIndexCount));
                DigestMeshBuffers(*into, *mesh);
            }
            DigestConstants(*into, Template, instance->Constants, leftOut);
        };
        for (int32_t n = 0; n < count; n++) {
            const T3D_RenderPass_PipelineEntry& entry = _rp_Cache[static_cast<size_t>(n)];
            if (!culls && entry.Visible == 0)
                continue;
            const T3D_SceneMesh* instance = Scene->GetMesh(entry.Index);
            if (part != PASS_PART_ALL && instance != nullptr && IsStatic(*instance) != (part == PASS_PART_STATIC))
                continue;
            TDigest entryDigest;
            into = &entryDigest;
            digestEntry(entry, instance);
            into = &headDigest;
            entryDigests.push_back(entryDigest.Value);
            if (entries != nullptr)
                entries->push_back({entry.Index, entryDigest.Value, TRect{}, 0});
        }
    }
    if (part == PASS_PART_STATIC)
        return total();

    if (Draw2D != 0) {
        // Each item of the list has a digest of its own and the rectangle it
        // draws in, cut to the clip in force; a sprite's digest holds that
        // clip too. The cursor is the list's last item.
        const bool cursor = render.CursorSprite >= 0 && render.CursorVisible != nullptr && *render.CursorVisible != 0;
        int32_t width = 0, height = 0;
        TargetSize(width, height);
        const TRect whole{0, 0, width, height};
        TRect clip = whole;
        uint8_t clipKind = CLIP_NONE;
        // A sprite sets only its own states, stages and constants and draws
        // with what the sprites before it left for the rest: each sprite's
        // digest holds what they set, so a change there counts as a change
        // of every sprite after it.
        TDigest carried;
        const int32_t items = std::min(Scene->DrawCount, static_cast<int32_t>(Scene->DrawList.size()));
        entryDigests.reserve(entryDigests.size() + static_cast<size_t>(std::max(items, 0)) + 1);
        for (int32_t i = 0; i < items + (cursor ? 1 : 0); i++) {
            T2DDrawItem cursorItem;
            if (i == items) {
                cursorItem.Kind = DRAWITEM_SPRITE;
                cursorItem.Values[0] = render.CursorSprite;
                cursorItem.Values[1] = render.CursorX != nullptr ? *render.CursorX : 0;
                cursorItem.Values[2] = render.CursorY != nullptr ? *render.CursorY : 0;
                cursorItem.Values[3] = -1;
            }
            const T2DDrawItem& item = i == items ? cursorItem : Scene->DrawList[static_cast<size_t>(i)];
            TDigest itemDigest;
            into = &itemDigest;
            into->Word(item.Kind);
            into->Bytes(item.Values, sizeof(item.Values));
            TRect rect;
            if (item.Kind == DRAWITEM_CLIP) {
                clipKind = ItemClip(item, clip);
                if (clipKind == CLIP_NONE)
                    clip = whole;
            } else if (const T3D_Sprite* sprite = const_cast<T3D_Render&>(render).Sprite_Get(item.Values[0])) {
                into->Word(clipKind);
                into->Bytes(&clip, sizeof(clip));
                into->Word(carried.Value);
                carried.Word((static_cast<uint64_t>(sprite->StateKey.Mask) << 32) | sprite->StateKey.Value);
                for (const T3D_SpriteStageTexture& stage : sprite->StageTextures)
                    carried.Word((static_cast<uint64_t>(static_cast<uint32_t>(stage.TextureIndex)) << 32) |
                                 (static_cast<uint64_t>(static_cast<uint32_t>(stage.Stage)) << 8) | stage.Clamp);
                DigestConstants(carried, Template, sprite->Constants);
                into->Word(reinterpret_cast<uintptr_t>(sprite));
                into->Bytes(sprite->Vertices.data(), sprite->Vertices.size() * sizeof(T3D_SpriteVertex));
                into->Bytes(sprite->Indices.data(), sprite->Indices.size() * sizeof(uint16_t));
                into->Bytes(&sprite->Width, sizeof(sprite->Width));
                into->Bytes(&sprite->Height, sizeof(sprite->Height));
                into->Word((static_cast<uint64_t>(sprite->StateKey.Mask) << 32) | sprite->StateKey.Value);
                for (const T3D_SpriteStageTexture& stage : sprite->StageTextures) {
                    into->Word((static_cast<uint64_t>(static_cast<uint32_t>(stage.Stage)) << 8) | stage.Clamp);
                    texture(stage.TextureIndex);
                }
                for (const T3D_SpriteShader& shader : sprite->Shaders)
                    if (shader.PassName == Name)
                        into->Word((static_cast<uint64_t>(shader.Kind) << 32) |
                                   static_cast<uint32_t>(shader.ShaderIndex));
                DigestConstants(*into, Template, sprite->Constants);
                if (clipKind != CLIP_NOTHING)
                    rect = CutRect(CutRect(SpriteItemRect(*sprite, item.Values[1], item.Values[2]), clip), whole);
            }
            into = &headDigest;
            entryDigests.push_back(itemDigest.Value);
            if (entries != nullptr) {
                T3D_DrawnEntry& drawn = entries->emplace_back();
                drawn.Digest = itemDigest.Value;
                drawn.Rect = rect;
                drawn.Known = 1;
                drawn.Item = 1;
            }
        }
        into->Word((static_cast<uint64_t>(static_cast<uint32_t>(render.Default2DVertexShader)) << 32) |
                   static_cast<uint32_t>(render.Default2DPixelShader));
    }
    return total();
}

bool T3D_Scene::KeepsPicture(int32_t at, const std::array<IDirect3DSurface9*, SCENE_PASS_SLOTS>& targets,
                             const std::array<IDirect3DSurface9*, SCENE_PASS_SLOTS>& depths) const
{
    const size_t i = static_cast<size_t>(at);
    const T3D_RenderPass* pass = Passes[i];
    return DrawChangedParts != 0 && KeepUnchangedPasses != 0 && RedrawNeeded == 0 && pass->RedrawNeeded == 0 &&
           pass->Kept != 0 && D3D9_WrittenVersion(targets[i]) == pass->TargetVersion &&
           (depths[i] == nullptr || D3D9_WrittenVersion(depths[i]) == pass->DepthVersion) && pass->DrawsInParts();
}

void T3D_Scene::WidenPart(std::array<uint8_t, SCENE_PASS_SLOTS>& draw, size_t at, const std::vector<TRect>& parts,
                          bool changes)
{
    std::vector<TRect>& own = PassParts[at];
    if (draw[at] == 0) {
        own.clear();
        PassChanged[at].clear();
    }
    const T3D_RenderPass& pass = *Passes[at];
    // What a rectangle more sends again: every primitive of a small mesh,
    // and of one with runs about one run each (those it cuts through).
    int64_t primitives = 0;
    for (int32_t n = 0; n < std::min(pass.EntryCount, static_cast<int32_t>(pass._rp_Cache.size())); n++) {
        const T3D_RenderPass_PipelineEntry& entry = pass._rp_Cache[static_cast<size_t>(n)];
        const T3D_SceneMesh* instance = entry.Visible != 0 ? GetMesh(entry.Index) : nullptr;
        if (const T3D_Mesh* mesh = instance != nullptr ? instance->Mesh() : nullptr)
            primitives += mesh->Runs.empty() || mesh->VertexFormat == MESH_SKINNED
                              ? mesh->PrimitiveCount
                              : static_cast<int64_t>(mesh->Runs.size());
    }
    for (const TRect& rect : parts) {
        if (changes)
            AddChangedRect(PassChanged[at], rect);
        AddPartRect(own, rect, PartRectTexels + PartPrimitiveTexels * primitives);
    }
    PassPart[at] = PartBounds(own);
    int32_t width = 0, height = 0;
    Passes[at]->TargetSize(width, height);
    draw[at] = PartArea(own) * 100 > static_cast<int64_t>(width) * height * PartLimit ? 1 : 2;
}

void T3D_Scene::ChooseRedrawnPasses(std::array<uint8_t, SCENE_PASS_SLOTS>& draw)
{
    draw.fill(0);
    RedrawSampled.resize(SCENE_PASS_SLOTS);
    RedrawEntries.resize(SCENE_PASS_SLOTS);
    std::array<IDirect3DSurface9*, SCENE_PASS_SLOTS> targets{}, depths{};
    std::array<uint8_t, SCENE_PASS_SLOTS> keeps{};
    // Whether a pass's static picture saw the targets it reads as they are
    // before this frame: the changes a frame names are the frame's own, and
    // those of frames that did not draw the picture (the pass disabled, or
    // drawn whole without it for a one-shot image) reached it nowhere.
    std::array<uint8_t, SCENE_PASS_SLOTS> staticCurrent{};
    PassNear.fill(1);
    for (int32_t i = 0; i < PassCount; i++) {
        T3D_RenderPass* pass = Passes[static_cast<size_t>(i)];
        if (pass != nullptr && pass->DrawnOnRead != 0) {
            // Left to its reads, enabled or not; what the digests do not see
            // reaches it.
            if (KeepUnchangedPasses == 0 || RedrawNeeded != 0)
                pass->RedrawNeeded = 1;
            continue;
        }
        if (PassEnabled[static_cast<size_t>(i)] == 0 || pass == nullptr)
            continue;
        const size_t at = static_cast<size_t>(i);
        pass->StaticStale.clear();
        pass->StaticStaleKnown = 0;
        staticCurrent[at] = SampledVersions(*Owner, pass->StaticSamples) == pass->StaticSampled ? 1 : 0;
        pass->CopyMatricesToScene();
        // A marked pipeline is rebuilt first: the digest walks what the pass
        // is about to draw, and a rebuild that gives the same entries draws
        // nothing new.
        if (pass->Rebuild != 0 && pass->DrawsQuad == 0)
            pass->BuildPipeline();
        pass->SurfacesDrawn(targets[at], depths[at]);
        RedrawDigests[at] = pass->InputDigest(RedrawSampled[at], PASS_PART_ALL, &RedrawHeads[at], &RedrawEntries[at]);
        keeps[at] = KeepsPicture(i, targets, depths) ? 1 : 0;
        bool redraw = KeepUnchangedPasses == 0 || RedrawNeeded != 0 || pass->RedrawNeeded != 0 || pass->Kept == 0 ||
                      RedrawDigests[at] != pass->DrawnDigest;
        if (!redraw)
            redraw = D3D9_WrittenVersion(targets[at]) != pass->TargetVersion ||
                     (depths[at] != nullptr && D3D9_WrittenVersion(depths[at]) != pass->DepthVersion);
        draw[at] = redraw ? 1 : 0;
        // Only some entries changed: the part of the target they lie in.
        std::vector<TRect> part;
        float near = 1;
        if (redraw && keeps[at] != 0 && pass->ChangedPart(RedrawHeads[at], RedrawEntries[at], part, near)) {
            draw[at] = 0;
            WidenPart(draw, at, part);
            PassNear[at] = near;
        }
    }
    // Passes that share a target or depth surface are drawn together (the
    // first one clears what the others draw on), in the same part when
    // both can; a pass that samples the target of a pass drawn before it is
    // drawn again, in the part whose texels read what changed there.
    // Parts only grow and adding what a part holds leaves it as it is, so
    // the rounds end; should a part still change after twice as many rounds
    // as there are passes, its pass is drawn whole, which ends them whatever
    // the rectangles do (a pass drawn whole is never looked at again).
    const int32_t partRounds = 2 * PassCount + 2;
    // The rounds ask for the same reach again until nothing changes (the
    // second round at least): a reach is worked out once for the changed
    // rectangles and depth it was asked with.
    struct TReachAsked {
        size_t Pass = 0, Sampled = 0;
        std::vector<TRect> Changed;
        float Near = 1;
        bool Known = false;
        std::vector<TRect> Reaches;
    };
    std::vector<TReachAsked> asked;
    const auto reachOf = [&](size_t at, size_t other, std::vector<TRect>& reaches) {
        const std::vector<TRect>& changed = PassChanged[other];
        const auto same = [](const TRect& a, const TRect& b) {
            return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
        };
        for (const TReachAsked& earlier : asked)
            if (earlier.Pass == at && earlier.Sampled == other && earlier.Near == PassNear[other] &&
                std::equal(changed.begin(), changed.end(), earlier.Changed.begin(), earlier.Changed.end(), same)) {
                reaches = earlier.Reaches;
                return earlier.Known;
            }
        const bool known = Passes[at]->ReachOf(*Passes[other], changed, PassNear[other], reaches);
        asked.push_back({at, other, changed, PassNear[other], known, reaches});
        return known;
    };
    for (int32_t round = 0, changed = 1; changed != 0; round++) {
        changed = 0;
        for (int32_t i = 0; i < PassCount; i++) {
            const size_t at = static_cast<size_t>(i);
            if (draw[at] == 1 || PassEnabled[at] == 0 || Passes[at] == nullptr || Passes[at]->DrawnOnRead != 0)
                continue;
            const uint8_t before = draw[at];
            const std::vector<TRect> beforeParts = PassParts[at];
            const std::vector<TRect> beforeChanged = PassChanged[at];
            for (int32_t j = 0; j < PassCount && draw[at] != 1; j++) {
                const size_t other = static_cast<size_t>(j);
                if (j == i || draw[other] == 0)
                    continue;
                bool whole = false;
                if (targets[other] == targets[at] || (depths[at] != nullptr && depths[other] == depths[at])) {
                    if (draw[other] == 1 || keeps[at] == 0)
                        whole = true;
                    else
                        WidenPart(draw, at, PassParts[other], false);
                }
                const int32_t drawn = Passes[other]->TargetTexture;
                bool samples = false;
                if (j < i && drawn >= 0)
                    for (int32_t texture : RedrawSampled[at])
                        samples = samples || texture == drawn;
                // A part of a pass that only clears depth leaves the
                // colour a sampler reads as it was.
                const T3D_RenderPass& o = *Passes[other];
                if (draw[other] == 2 && o.DrawsQuad == 0 && o.Draw2D == 0 && o.ExcludeMask == 0xFFFFFFFFu &&
                    (o.ClearFlags & D3DCLEAR_TARGET) == 0)
                    samples = false;
                if (samples && !whole) {
                    if (draw[other] == 1 || keeps[at] == 0)
                        whole = true;
                    std::vector<TRect> reaches;
                    if (!whole && !reachOf(at, other, reaches))
                        whole = true;
                    if (!whole && !reaches.empty()) {
                        WidenPart(draw, at, reaches);
                        // The kept static picture is stale there only when
                        // its entries read that target (the interface's
                        // overlay is no static entry); one that starts to
                        // read it changes its digest and is drawn whole.
                        const std::vector<int32_t>& read = Passes[at]->StaticSamples;
                        if (std::find(read.begin(), read.end(), drawn) != read.end())
                            for (const TRect& rect : reaches)
                                AddChangedRect(Passes[at]->StaticStale, rect);
                    }
                }
                if (whole)
                    draw[at] = 1;
            }
            const auto same = [](const TRect& a, const TRect& b) {
                return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
            };
            const std::vector<TRect>& now = PassParts[at];
            const std::vector<TRect>& changedNow = PassChanged[at];
            if (draw[at] != before ||
                !std::equal(changedNow.begin(), changedNow.end(), beforeChanged.begin(), beforeChanged.end(), same) ||
                (draw[at] == 2 && !std::equal(now.begin(), now.end(), beforeParts.begin(), beforeParts.end(), same))) {
                changed = 1;
                if (round >= partRounds)
                    draw[at] = 1;
            }
        }
    }
    // Drawn in part, a pass has met every sampled target's change on the
    // way: its static picture is out of date only where they reach. Drawn
    // whole, it still keeps its static picture where the targets that the
    // static part reads changed in part only (a whole drawing of another
    // target, the interface's, may be what takes it whole).
    for (int32_t i = 0; i < PassCount; i++) {
        const size_t at = static_cast<size_t>(i);
        T3D_RenderPass* pass = Passes[at];
        if (pass == nullptr)
            continue;
        pass->StaticStaleKnown = draw[at] == 2 && staticCurrent[at] != 0 ? 1 : 0;
        if (draw[at] != 1 || pass->StaticGroups == 0 || KeepUnchangedPasses == 0 || RedrawNeeded != 0 ||
            pass->RedrawNeeded != 0 || PassEnabled[at] == 0 || pass->DrawnOnRead != 0)
            continue;
        pass->StaticStale.clear();
        bool known = true;
        for (int32_t j = 0; j < i && known; j++) {
            const size_t other = static_cast<size_t>(j);
            const T3D_RenderPass* sampled = Passes[other];
            if (draw[other] == 0 || sampled == nullptr || sampled->TargetTexture < 0 ||
                std::find(pass->StaticSamples.begin(), pass->StaticSamples.end(), sampled->TargetTexture) ==
                    pass->StaticSamples.end())
                continue;
            std::vector<TRect> reaches;
            known = draw[other] == 2 && reachOf(at, other, reaches);
            for (const TRect& rect : reaches)
                AddChangedRect(pass->StaticStale, rect);
        }
        pass->StaticStaleKnown = known && staticCurrent[at] != 0 ? 1 : 0;
    }
}

void T3D_Scene::KeepDrawnVersions()
{
    for (int32_t i = 0; i < PassCount; i++) {
        T3D_RenderPass* pass = Passes[static_cast<size_t>(i)];
        // A disabled pass keeps the versions of its last frame: its picture
        // is still there when nothing drew over it since.
        if (pass == nullptr || PassEnabled[static_cast<size_t>(i)] == 0 || pass->DrawnOnRead != 0)
            continue;
        IDirect3DSurface9 *target = nullptr, *depth = nullptr;
        pass->SurfacesDrawn(target, depth);
        pass->TargetVersion = D3D9_WrittenVersion(target);
        pass->DepthVersion = depth != nullptr ? D3D9_WrittenVersion(depth) : 0;
    }
    RedrawNeeded = 0;
}

bool T3D_Scene::DrawForRead(const std::string& passName, int32_t x, int32_t y, bool whole)
{
    std::lock_guard<TCriticalSection> lock(RenderLock);
    int32_t at = 0;
    while (at < PassCount &&
           (Passes[static_cast<size_t>(at)] == nullptr || Passes[static_cast<size_t>(at)]->Name != passName))
        at++;
    if (at == PassCount || PassEnabled[static_cast<size_t>(at)] == 0)
        return false;
    T3D_RenderPass& pass = *Passes[static_cast<size_t>(at)];
    int32_t width = 0, height = 0;
    pass.TargetSize(width, height);
    if (pass.DrawnOnRead == 0 || x < 0 || y < 0 || x >= width || y >= height)
        return false;

    T3D_Render& render = *Owner;
    if (render.CurrentScene != Index && render.CurrentScene != -1)
        FreeConstants(render.Constants);
    render.CurrentScene = Index;
    Constants.Resolve();
    // The scene's matrices are the last pass's of the frame again after the
    // drawing: whoever reads them between frames sees the frame's.
    const TMatrix4 view = *ViewMatrix, world = *WorldMatrix, projection = *ProjMatrix;
    pass.CopyMatricesToScene();
    if (pass.Rebuild != 0 && pass.DrawsQuad == 0)
        pass.BuildPipeline();
    std::vector<int32_t> sampled;
    const uint64_t digest = pass.InputDigest(sampled);
    IDirect3DSurface9 *target = nullptr, *depth = nullptr;
    pass.SurfacesDrawn(target, depth);
    const TRect& held = pass.DrawnRect;
    const bool kept = KeepUnchangedPasses != 0 && pass.RedrawNeeded == 0 && pass.Kept != 0 &&
                      digest == pass.DrawnDigest && x >= held.Left && x < held.Right && y >= held.Top &&
                      y < held.Bottom && D3D9_WrittenVersion(target) == pass.TargetVersion &&
                      (depth == nullptr || D3D9_WrittenVersion(depth) == pass.DepthVersion);
    // What the tile's drawing left, for a whole drawing to keep: the
    // surfaces' versions move on only when the record was current.
    const TRect heldBefore = held;
    const uint64_t digestBefore = pass.DrawnDigest;
    const uint8_t keptBefore = pass.Kept, redrawBefore = pass.RedrawNeeded;
    const bool current = D3D9_WrittenVersion(target) == pass.TargetVersion &&
                         (depth == nullptr || D3D9_WrittenVersion(depth) == pass.DepthVersion);
    if (!kept || whole) {
        // A pass that lays a kept picture of its static groups, or draws
        // 2D, is drawn whole.
        TRect part{0, 0, width, height};
        if (pass.StaticGroups == 0 && pass.Draw2D == 0 && !whole) {
            part.Left = x / ReadTile * ReadTile;
            part.Top = y / ReadTile * ReadTile;
            part.Right = std::min(part.Left + ReadTile, width);
            part.Bottom = std::min(part.Top + ReadTile, height);
        }
        render.Device->BeginScene();
        const std::vector<TRect> parts{part};
        pass.Render(&parts);
        render.Device->EndScene();
        pass.DrawnDigest = digest;
        pass.RedrawNeeded = 0;
        pass.Kept = 1;
        pass.DrawnRect = part;
        pass.TargetVersion = D3D9_WrittenVersion(target);
        pass.DepthVersion = depth != nullptr ? D3D9_WrittenVersion(depth) : 0;
        if (whole) {
            pass.DrawnRect = heldBefore;
            pass.DrawnDigest = digestBefore;
            pass.Kept = keptBefore;
            pass.RedrawNeeded = redrawBefore;
            if (!current)
                pass.TargetVersion = pass.DepthVersion = 0;
        }
    }
    *ViewMatrix = view;
    *WorldMatrix = world;
    *ProjMatrix = projection;
    return !kept || whole;
}
