// Render passes: one step of a scene's frame. A pass binds a colour target
// and a depth surface, clears them and draws either the scene's visible
// instances in sort order, with the shaders, stage textures, constants and
// render states that the pass, the instance and the mesh ask for, or one
// full-screen quad; it can then draw the scene's 2D list. What a pass draws
// (its pipeline) is cached and rebuilt only when something marks the pass;
// the rebuild culls every instance against the pass's rectangle, on the
// renderer's worker threads when there are more than four entries.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/QX9_Math.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Constants.h"
#include "render/resources/QX9_Render_Meshes.h"
#include "render/QX9_Render_SceneMeshes.h"
#include "render/QX9_Render_Sprites.h"

class T3D_Scene;

// What of a pass a digest or a drawing takes: everything, only the entries
// of its static groups, or everything but them.
inline constexpr uint8_t PASS_PART_ALL = 0;
inline constexpr uint8_t PASS_PART_STATIC = 1;
inline constexpr uint8_t PASS_PART_MOVING = 2;

// One instance drawn by a pass. Shader indices are kept whole: the registry
// holds more shaders than a byte can name.
struct T3D_RenderPass_PipelineEntry {
    int32_t Index = -1;
    uint8_t Visible = 0;
    T3D_BoundInfo Bounds;
    int32_t VertexShader = 0;
    int32_t PixelShader = 0;
    // Per stage: 0 leave alone, n > 0 texture n - 1 wrapped, n < 0 texture
    // -n - 1 clamped.
    std::array<int32_t, 16> StageTextures = {};
    TRenderStateKey StateKey;
};

struct T3D_PassStageTexture {
    int32_t TextureIndex = -1;
    int32_t Stage = 0;
    uint8_t Clamp = 0;
    int32_t Priority = 2;
    uint32_t GroupMask = 0;
};

struct T3D_PassShaderRecord {
    int32_t ShaderIndex = -1;
    uint8_t Kind = 0; // 1 vertex shader, 0 pixel shader
    uint32_t GroupMask = 0;
};

struct T3D_PassQuad {
    TWordArray Indices;
    T3D_VertexArray_Sprite Vertices;
    IDirect3DVertexBuffer9* VertexBuffer = nullptr;
    IDirect3DIndexBuffer9* IndexBuffer = nullptr;
};

// Source flags: what a pass takes from the pass whose pipeline it reuses.
inline constexpr uint32_t SOURCE_VISIBILITY = 1;
inline constexpr uint32_t SOURCE_SHADERS = 2;
inline constexpr uint32_t SOURCE_TEXTURES = 4;
inline constexpr uint32_t SOURCE_STATES = 8;

class T3D_RenderPass;

// One entry of a pass as last drawn: the instance, the digest of what it
// draws with, and the rectangle of the target that holds its texels (Known
// 0: not worked out). The items of the 2D list (Item 1, Index -1) follow
// the instances, each with the rectangle it draws in (empty for a clip).
struct T3D_DrawnEntry {
    int32_t Index = -1;
    uint64_t Digest = 0;
    TRect Rect;
    float Near = 0; // the least depth (0..1 of the pass's range) its texels can have
    uint8_t Known = 0;
    uint8_t Item = 0;
};

// The parameters of an entry calculation.
struct T3D_PipelineParams {
    T3D_RenderPass* Pass = nullptr;
    uint8_t Cull = 0;
};

class T3D_RenderPass {
public:
    T3D_RenderPass(T3D_Render* owner, int32_t targetFormat, int32_t depthFormat, int32_t width, int32_t height,
                   const std::string& name, T3D_Scene* scene);
    ~T3D_RenderPass();
    T3D_RenderPass(const T3D_RenderPass&) = delete;
    T3D_RenderPass& operator=(const T3D_RenderPass&) = delete;

    void SetStagesEnabled(const uint8_t flags[8]);
    void SetDraw2D(uint8_t flag);
    void SetScreenProjection(uint8_t squareSource);
    // The quad in two steps, for a filter that splits into its two
    // directions, each over the pass's own size (the top left of a target
    // that may be a larger square): first into a picture of that size and
    // the target's format, the pixel constant `name` (register reg, named by
    // SetConstantName) at 0, then from the whole of that picture on stage 0,
    // clamped, into the target with the constant at 1. reach: how many rows
    // of the first step's picture above and below a texel the second step
    // reads for it (its taps and the linear filter's one more); with it a
    // part of the target takes only those rows from the first step, without
    // it (-1) the first step is drawn whole.
    void SetQuadSteps(int32_t reg, const std::string& name, int32_t reach = -1);
    void SetConstantName(int32_t kind, int32_t reg, const std::string& name, int32_t count);
    void SetShader(const std::string& fileName, uint8_t kind, uint32_t groupMask);
    void SetTextureIndex(int32_t texture, int32_t stage, uint8_t clamp, uint32_t groupMask);
    // A file of that name, else the target of the scene's pass of that name;
    // a name that is neither changes nothing.
    void SetTexture(const std::string& name, int32_t stage, uint8_t clamp, uint32_t groupMask);
    void SetExcludeMask(uint32_t mask);
    void SetViewMatrixPtr(TMatrix4* matrix);
    void SetWorldMatrixPtr(TMatrix4* matrix);
    void SetProjMatrixPtr(TMatrix4* matrix);
    void InitOwnView();
    void SetPerspective(float fieldOfView, float aspect, float zNear, float zFar);
    void ViewIdentity();
    void ViewTranslate(float x, float y, float z);
    void ViewRotate(int32_t axis, float angle);
    void SetViewport(int32_t left, int32_t top, int32_t right, int32_t bottom, const std::string& matrixName);
    void SetClear(uint32_t flags, uint32_t color, float depth);
    void UseTargetOf(const std::string& passName);
    void SetSourcePass(const std::string& passName, uint32_t flags);
    void Invalidate();
    void SetRenderState(uint32_t field, int32_t value);

    // Draws the pass; with parts, only those rectangles of the target (which
    // do not overlap) are cleared and drawn, what lies outside them stays as
    // it was. entries: the places of the pass's entries (T3D_DrawnEntry's),
    // so that a rectangle leaves out those that do not reach into it.
    void Render(const std::vector<TRect>* parts = nullptr, const std::vector<T3D_DrawnEntry>* entries = nullptr);
    void BuildPipeline();
    // Brings declaration, shaders, changed stages and constants to the device.
    void ApplyEntryState(int32_t declaration, int32_t vertexShader, int32_t pixelShader);

    // Copies the pass's view, world and projection matrices into the scene
    // (the projection adjusted to the used part of a square target).
    void CopyMatricesToScene();
    // Keeps the pipeline as long as the scene's instance list.
    void ResizePipeline(size_t length);
    // The pixel size of the target (the back buffer's for target -1).
    void TargetSize(int32_t& width, int32_t& height) const;
    // Device-loss recovery of the quad's buffers.
    void ReleaseQuad();
    void RestoreQuad();

    T3D_Render* Owner = nullptr;
    T3D_Scene* Scene = nullptr;
    std::string Name;
    uint8_t DrawsQuad = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    uint8_t TargetAdjust = 0;
    TMatrix4 AdjustMatrix = IdentityMatrix;
    TMatrix4* ViewPtr = nullptr;
    TMatrix4* WorldPtr = nullptr;
    TMatrix4* ProjPtr = nullptr;
    std::array<uint8_t, 16> StageEnabled = {};
    uint8_t Draw2D = 0;
    TRenderStateKey StateKey;
    uint32_t ExcludeMask = 0;
    int32_t Vertices = 0;
    int32_t Primitives = 0;
    int32_t DrawCalls = 0;
    // 1: consecutive sprites of the 2D list that share shaders, stage
    // textures and render states go to the device in one draw; 0: one draw
    // per sprite (the same pixels, for comparison).
    uint8_t Batch2D = 1;
    int32_t TargetTexture = -1;
    int32_t DepthTexture = -1;
    TRect ScissorRect;
    float CullBounds[4] = {0, 0, 1, 1};
    std::string CullMatrixName;
    T3D_PassQuad Quad;
    int32_t StepRegister = -1;
    std::string StepName;
    int32_t StepTexture = -1; // the first step's picture (-1 until drawn)
    int32_t StepReach = -1;
    // The texels of the target that anything reads (empty: all of them),
    // rectangles that do not overlap. A quad pass draws only those, cut to
    // the part asked for; the rest of the target keeps what it held. The
    // digest holds them, so a drawing for the whole target is not taken
    // for one made for some of it.
    std::vector<TRect> ShownPart;
    std::vector<T3D_PassStageTexture> StageTextures;
    std::vector<T3D_PassShaderRecord> Shaders;
    T3D_ConstantTemplate Template;
    T3D_ShaderConstant Constants;
    uint32_t ClearFlags = 3;
    uint32_t ClearColor = 0xFF000000u;
    float ClearDepth = 1.0f;
    int32_t SourcePass = -1;
    uint32_t SourceFlags = 0;
    uint8_t Rebuild = 1;
    // Redrawing: a pass is drawn again only when something its picture
    // depends on changed. DrawnDigest sums up those inputs as last drawn;
    // TargetVersion and DepthVersion are its surfaces' content versions when
    // the scene's last frame ended (Kept: they are known). RedrawNeeded asks
    // for the next frame's drawing whatever the digest says.
    uint8_t RedrawNeeded = 1;
    uint8_t Kept = 0;
    // A pass drawn on read (picking): the scene's frames leave it, and
    // T3D_Scene::DrawForRead draws the tile of its target that a read
    // needs, unless the tile is there with the picture the pass would draw
    // now. DrawnRect: the part of the target that holds the pass's picture
    // as last drawn (the whole target after a whole drawing).
    uint8_t DrawnOnRead = 0;
    TRect DrawnRect;
    uint64_t DrawnDigest = 0;
    uint64_t TargetVersion = 0;
    uint64_t DepthVersion = 0;
    // The digest of what the pass would draw now (the scene's matrices must
    // be this pass's, as CopyMatricesToScene leaves them); sampled gets the
    // textures it reads.
    // With head and entries, also the digest of everything but the entries
    // and each entry's own digest (the whole digest sums them all up).
    uint64_t InputDigest(std::vector<int32_t>& sampled, uint8_t part = PASS_PART_ALL, uint64_t* head = nullptr,
                         std::vector<T3D_DrawnEntry>* entries = nullptr) const;

    // Drawing a part. When nothing but some entries changed since the last
    // drawing (the same head digest, the same instances in the same order,
    // the picture still in the target), only the rectangle that holds their
    // old and new texels is cleared and drawn again, every entry cut to it:
    // the same texels as a whole drawing. DrawnHead and DrawnEntries
    // describe the last drawing; DrawnPart is the part the last frame drew
    // (the whole target after a whole drawing).
    uint64_t DrawnHead = 0;
    std::vector<T3D_DrawnEntry> DrawnEntries;
    TRect DrawnPart;
    // How many texels beside the one a point maps to a lookup into another
    // pass's target reads (a filter's reach).
    int32_t SampleReach = 0;
    // 1: the other passes' targets it samples are depth maps that a point
    // is compared with (a shadow test), so a point nearer than every
    // changed texel there reads what it read before.
    uint8_t SamplesDepthMaps = 0;
    // A depth map that only the points of the pass named ReaderName at or
    // beyond the eye depth ReadBeyond read (a farther cascade of the sun's
    // shadow): a frame in which nothing that pass draws reaches so far
    // leaves it as it is, as if disabled, with the passes that draw into its
    // target. ReadBeyond 0: drawn whenever it changes.
    std::string ReaderName;
    float ReadBeyond = 0;
    // Whether a point of the pass's visible entries whose pixel program
    // reads the stage may lie at the eye depth (the clip w) or beyond, from
    // their hulls in their current pose; true also when such an entry's
    // place cannot be told. Stops at the first such point. The scene's
    // matrices must be this pass's; a marked pipeline is rebuilt first.
    bool MayReachDepth(float depth, int32_t stage);
    // The part of the target that the changed entries' old and new texels
    // lie in, when the head and the entry list are the same as drawn; false
    // when that cannot be told. The scene's matrices must be this pass's.
    // The 2D list's items may come and go: those between the longest
    // unchanged runs at its start and at its end count as changed.
    // near: the least depth the changed entries' texels have, old or new.
    // The part is a few rectangles, one per changed entry (AddChangedRect).
    bool ChangedPart(uint64_t head, std::vector<T3D_DrawnEntry>& entries, std::vector<TRect>& parts, float& near);
    // The parts of the target whose texels may read the texels of the
    // sampled pass's target inside each changed rectangle (through the
    // instances' points, which both passes map to texels through their
    // culling matrices), a few rectangles (one for each entry that reaches
    // a changed one, as AddChangedRect keeps them); false when that cannot
    // be told. Points
    // nearer than near in the sampled pass's depth read what they read
    // before: a depth map's texels there only changed behind them. Leaves
    // the scene's matrices this pass's.
    bool ReachOf(T3D_RenderPass& sampled, const std::vector<TRect>& changed, float near, std::vector<TRect>& parts);
    // The rectangle of the target that an instance's texels lie in, from
    // its current pose; false when it cannot be told. The scene's matrices
    // must be this pass's.
    bool InstanceRect(T3D_SceneMesh& instance, TRect& rect, float* near = nullptr) const;
    // The rectangles of the target that the runs of the instance's mesh
    // (T3D_Mesh::Runs) lie in, one for each; false when the mesh has none or
    // they cannot be told. The scene's matrices must be this pass's.
    bool RunRects(T3D_SceneMesh& instance, std::vector<TRect>& rects) const;
    // RunRects, taken from the last time they were worked out for the
    // instance's slot when nothing they come from changed since.
    bool RunRectsAsLast(T3D_SceneMesh& instance, std::vector<TRect>& rects);
    // After a drawing: the entries as drawn, their rectangles worked out
    // for those that changed (every one after a whole drawing).
    void KeepDrawnEntries(uint64_t head, std::vector<T3D_DrawnEntry>& entries, const TRect* part);
    // Whether a drawing of a part gives the texels of a whole drawing there:
    // the pass clears what it draws into, and draws no quad, or a quad and
    // a 2D list and no instances (the list's items are cut to the part).
    bool DrawsInParts() const;
    // A pass with static groups keeps what their instances draw in a picture
    // of its own (the same target and depth formats), drawn again only when
    // its own digest changes; a frame copies it into the pass's target and
    // draws the other instances over it. StaticIgnored: constants the
    // static instances' shaders do not read (the digest of the static part
    // leaves them out).
    // A pass that samples other passes' targets keeps its static picture as
    // long as they stay, and where they change the scene names the parts
    // that read them (StaticStale, StaticStaleKnown 1 for the frame it is
    // drawn in part), which are drawn again into the picture; StaticSampled
    // is their content as the picture last saw it.
    uint32_t StaticGroups = 0;
    std::vector<std::string> StaticIgnored;
    int32_t StaticTexture = -1;
    uint64_t StaticDigest = 0;
    uint64_t StaticVersion = 0;
    uint64_t StaticDepthVersion = 0;
    uint64_t StaticSampled = 0;
    std::vector<int32_t> StaticSamples; // the textures the static part read as last drawn
    int32_t StaticWholeDraws = 0;       // how often the static picture was drawn whole
    std::vector<TRect> StaticStale;
    uint8_t StaticStaleKnown = 0;
    // 1: the pass draws the instances that change by themselves at rest
    // (the time their programs elsewhere read reaches none of this pass's),
    // so those of its static groups stay in its static picture as well. A
    // caster left out of the picture and drawn over its copy would win
    // every tie of depth with what the picture holds, where a drawing of
    // all entries in order gives the tie to the one drawn last.
    uint8_t AnimatedAtRest = 0;
    // Whether the instance belongs to the static part (its groups, and it
    // does not change by itself in this pass).
    bool IsStatic(const T3D_SceneMesh& instance) const
    {
        return (instance.GroupBits & StaticGroups) != 0 && (instance.Animated == 0 || AnimatedAtRest != 0);
    }
    // The colour and depth surfaces the pass draws into.
    void SurfacesDrawn(IDirect3DSurface9*& target, IDirect3DSurface9*& depth) const;
    int32_t EntryCount = 0;
    std::vector<T3D_RenderPass_PipelineEntry> _rp_Cache;

private:
    // ReachOf for a sampled pass that draws in screen space (no culling
    // matrix): only pre-transformed quads that lay its target over this
    // one's can be followed. sw, sh: the sampled target's size.
    bool ScreenReachOf(const T3D_RenderPass& sampled, const std::vector<TRect>& changed, float sw, float sh,
                       std::vector<TRect>& parts);
    void CreateQuadBuffers();
    // within: only those rectangles of the target (the scissor set to each).
    void DrawQuad(const std::vector<TRect>* within = nullptr);
    void DrawQuadInSteps(int32_t vs, int32_t ps, const std::vector<TRect>* within);
    // within: only the entries whose place (in entries) may reach into it.
    // only: the entries to walk (with their places in entries), as
    // MovingEntries gives them, instead of all.
    struct TEntryPlace {
        int32_t Entry = 0;
        int32_t Place = -1;
    };
    void DrawPipeline(uint8_t part = PASS_PART_ALL, bool build = true, const TRect* within = nullptr,
                      const std::vector<T3D_DrawnEntry>* entries = nullptr,
                      const std::vector<TEntryPlace>* only = nullptr);
    // The visible entries with a mesh that are not static, in order, each
    // with its place in entries (-1: none), matched as DrawPipeline does.
    void MovingEntries(const std::vector<T3D_DrawnEntry>* entries, std::vector<TEntryPlace>& moving);
    // The rectangles of the runs of entry n's mesh (RunRects), worked out
    // once per drawing of a part; nullptr when it has none. RunRectsAt:
    // each entry's first in RunRectsKept, -1 not yet worked out, -2 none.
    const TRect* RunRectsOf(int32_t n, T3D_SceneMesh& instance);
    std::vector<int32_t> RunRectsAt;
    std::vector<TRect> RunRectsKept;
    // RunRects as last worked out for an instance slot, with what they came
    // from (the mesh, its runs' boxes, the culling matrix, the target's
    // size): a still camera over still meshes finds them again from frame
    // to frame instead of projecting every run's corners.
    struct TRunRectsLast {
        const T3D_Mesh* Mesh = nullptr;
        std::vector<T3D_JointBox> Boxes;
        std::array<float, 16> Matrix = {};
        int32_t Width = 0, Height = 0;
        bool Known = false;
        std::vector<TRect> Rects;
    };
    std::vector<TRunRectsLast> RunRectsLast;
    // Brings the static part's picture into the target, only the texels of
    // the rectangles of parts when given (drawing it first when it changed);
    // false when the pass has none or it cannot be kept.
    bool PlaceStaticPart(IDirect3DSurface9* target, IDirect3DSurface9* depth,
                         const std::vector<TRect>* parts = nullptr,
                         const std::vector<T3D_DrawnEntry>* entries = nullptr);
    // With parts only they are cleared, and the scissor is left to CutToPart.
    void BindAndClear(IDirect3DSurface9* target, IDirect3DSurface9* depth, bool clear,
                      const std::vector<TRect>* parts = nullptr);
    // Sets the scissor to the part within the pass's own scissor.
    void CutToPart(const TRect& part);
    // With parts, the list is drawn in each rectangle on its own, cut to it.
    void Draw2DList(const std::vector<TRect>* parts = nullptr);
    // Draws the sprites gathered since the last flush with one call.
    void Flush2DBatch();
    void Count(int32_t vertices, int32_t primitives);

    // Consecutive sprites of the 2D list that draw with the same state, in
    // list order: their moved vertices and their indices, offset to them.
    // Kept from frame to frame, so a frame allocates nothing once warm.
    T3D_VertexArray_Sprite BatchVertices;
    TWordArray BatchIndices;
    const T3D_Sprite* BatchLast = nullptr; // the last sprite gathered, nullptr when empty
    int32_t BatchVS = -1, BatchPS = -1;

    uint8_t OwnView = 0;
    uint8_t OwnProj = 0;
};

void T3D_RenderPass_Pipeline_CalculateEntry(int32_t n, const T3D_PipelineParams& params);

// The content versions of the textures' surfaces, summed up in one value
// (what a kept picture saw of the targets it reads).
uint64_t SampledVersions(const T3D_Render& render, const std::vector<int32_t>& textures);

// Grows rect to hold other too (an empty rectangle adds nothing).
void UniteRect(TRect& rect, const TRect& other);
// Whether two rectangles share a texel.
bool RectsMeet(const TRect& a, const TRect& b);
// The part of a rectangle inside another (empty when they do not meet).
TRect CutRect(const TRect& rect, const TRect& within);
// What a clip item of the 2D list does to the items after it: no clipping,
// clipping to rect, or nothing drawn (an empty rectangle).
inline constexpr uint8_t CLIP_NONE = 0;
inline constexpr uint8_t CLIP_RECT = 1;
inline constexpr uint8_t CLIP_NOTHING = 2;
uint8_t ItemClip(const T2DDrawItem& item, TRect& rect);
// The rectangle of target pixels a sprite of the 2D list drawn at (x, y)
// covers (its pre-transformed vertices moved there), a pixel of room round.
TRect SpriteItemRect(const T3D_Sprite& sprite, int32_t x, int32_t y);
// Adds a rectangle to a part made of several that never overlap: it is
// merged with those it costs less to draw with as one (cost: what drawing a
// rectangle more costs, in texels), and cut around those it overlaps
// otherwise (merged with them when cost is negative); past a few rectangles
// the two that grow least as one are merged.
void AddPartRect(std::vector<TRect>& parts, TRect rect, int64_t cost);
// Adds a rectangle to a list of changed ones, which may overlap; past a few
// the two that grow least as one are merged.
void AddChangedRect(std::vector<TRect>& changed, const TRect& rect);
// The texels of a part's rectangles, and the rectangle round them all.
int64_t PartArea(const std::vector<TRect>& parts);
TRect PartBounds(const std::vector<TRect>& parts);

// What a pass draws an instance with, shared by the pipeline's entries and
// the scene's sort keys. Shaders: the pass's defaults whose group mask meets
// the instance's group bits (every default when everyForNoGroups and the
// bits are 0), then the instance's shaders for the pass; a later one wins and
// the numbers stay where nothing matches.
void ChoosePassShaders(const T3D_RenderPass& pass, const T3D_SceneMesh& instance, bool everyForNoGroups,
                       int32_t& vertexShader, int32_t& pixelShader);
// Offers take(texture, stage, clamp, priority) the stage textures of the pass
// (those whose group mask meets the instance's bits), of the instance and of
// the mesh, in that order.
template <class TTake>
void ForEachStageTextureCandidate(const T3D_RenderPass& pass, const T3D_SceneMesh& instance, const T3D_Mesh* mesh,
                                  TTake take)
{
    for (const T3D_PassStageTexture& record : pass.StageTextures)
        if ((record.GroupMask & instance.GroupBits) != 0)
            take(record.TextureIndex, record.Stage, record.Clamp, record.Priority);
    for (const T3D_InstanceStageTexture& record : instance.StageTextures)
        take(record.TextureIndex, record.Stage, record.Clamp, record.Priority);
    if (mesh != nullptr)
        for (const T3D_MeshStageTexture& record : mesh->StageTextures)
            take(record.TextureSlot, record.Stage, record.Clamp, record.Reserved);
}
// The mesh's key overlaid by the instance's and then by the pass's.
TRenderStateKey MergedStateKey(const T3D_Mesh* mesh, const T3D_SceneMesh& instance, const T3D_RenderPass& pass);

// Lets the lost-device recovery release and restore the passes' quads (done
// at start-up; tests that replace the handlers call it again).
void RegisterPassDeviceLossHandlers();
