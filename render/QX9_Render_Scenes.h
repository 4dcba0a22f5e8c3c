// Scenes: the unit of drawing. A scene is named and numbered in the
// renderer's scene list and holds its render passes, its mesh instances with
// their sort keys and attachment tree, three scene matrices, scene-wide shader
// constants and the 2D draw list that sprites queue into, with the clip stack
// that pushes and pops build. The 2D list lives for one render of the scene:
// its passes that draw 2D walk it, then it is emptied (the arrays keep their
// capacity).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/QX9_Math.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Constants.h"
#include "render/QX9_Render_Passes.h"
#include "render/QX9_Render_SceneMeshes.h"
#include "render/QX9_Render_Sprites.h"

inline constexpr int32_t SCENE_SLOTS = 11;
inline constexpr int32_t SCENE_PASS_SLOTS = 101;

class T3D_RenderPass;

// One sort record per instance slot: the instance (-1 none) and its key, the
// sort word in the high half and the merged render-state value in the low.
struct T3D_SortRecord {
    int32_t Instance = -1;
    int64_t Key = 0;
};
using T3D_Sorting_Array = std::vector<T3D_SortRecord>;

// The frame statistics: the first six count the current frame.
struct T3D_SceneStats {
    int32_t Vertices = 0;
    int32_t Primitives = 0;
    int32_t DrawCalls = 0;
    int32_t TextureChanges = 0;
    int32_t ShaderChanges = 0;
    int32_t PassesRendered = 0;
    int32_t PassesKept = 0;   // enabled passes whose picture stayed as it was
    int32_t PassesInPart = 0; // passes drawn again in a part of their target only
    int64_t WindowStart = 0;
    int64_t WindowElapsed = 0;
    int32_t FramesPerSecond = 0;
    int32_t WindowFrames = 0;
};

// Called with the finished back buffer just before a scene presents it (the
// test runs' screenshots read it there); nullptr: nothing is called.
extern void (*ScenePresentHook)(T3D_Render& render);

// The parts check, for a run started with DUSKMARCH_CHECK_PARTS set to a
// scene's name (or to 1 for every scene; read once): each frame of the
// scene that drew a pass in part or laid a kept picture is drawn whole
// again at once, and the pictures the two drawings leave in the passes'
// targets are compared (colour within 2 levels a channel, other formats
// exactly). A difference is written to stderr as "parts mismatch <scene>
// <pass> ...", and the counts at exit as "parts-checks frames <N>
// mismatches <N>". The whole drawing leaves the kept pictures as they
// were, so a fault in them shows again in the frames after.
bool PartsCheckOn(const std::string& sceneName);
struct TPartsCheckCounts {
    int64_t Frames = 0, Mismatches = 0;
};
TPartsCheckCounts PartsCheckCounts();

class T3D_Scene {
public:
    explicit T3D_Scene(const std::string& name);
    ~T3D_Scene();
    T3D_Scene(const T3D_Scene&) = delete;
    T3D_Scene& operator=(const T3D_Scene&) = delete;

    // Appends an item; the list grows by one item whenever it is full.
    void AddDrawItem(const T2DDrawItem& item);
    // Draw count and clip depth become 0; the arrays keep their capacity.
    void ClearDrawList();

    int32_t AddMesh(int32_t meshIndex, const std::string& name);
    void RemoveMesh(int32_t slot);
    void ClearMeshes(uint32_t groupMask);
    T3D_SceneMesh* GetMesh(int32_t slot) const;
    // The first instance of exactly that name; nullptr when none.
    T3D_SceneMesh* FindMesh(const std::string& name) const;
    void UpdateAttachments();

    int32_t AddPass(const std::string& name, int32_t targetFormat, int32_t depthFormat, int32_t width, int32_t height);
    T3D_RenderPass* FindPass(const std::string& name) const;
    void EnablePass(const std::string& name, uint8_t enabled);
    void EnablePassAt(int32_t index, uint8_t enabled);
    void SetPresentRects(const TRect& source, const TRect& dest);
    // Sorts for the first pass of that name, or for the last pass.
    void SortPass(const std::string& passName);
    void SortPassAt(int32_t index);
    // Draws the scene under RenderLock; present shows the back buffer.
    void Render(bool present);

    // Before a read of the texel (x, y) of a pass drawn on read: draws the
    // tile of ReadTile x ReadTile texels around it when the pass is enabled
    // and the tile does not hold what the pass would draw now (its inputs,
    // the camera and the instances, changed, or it lies outside the part
    // last drawn). True when it drew. With whole (the picking check), the
    // whole target is drawn, and the pass's record of what it holds stays
    // what the tile's drawing left: the next read draws what it would have.
    bool DrawForRead(const std::string& passName, int32_t x, int32_t y, bool whole = false);
    static constexpr int32_t ReadTile = 32;

    // Marks every pass for a pipeline rebuild.
    void InvalidatePasses();
    // The next frame draws every pass (something the passes' digests do not
    // see changed).
    void MarkRedraw() { RedrawNeeded = 1; }

    T3D_Render* Owner = nullptr;
    int32_t Index = 0;
    std::string Name;
    TMatrix4* ViewMatrix = nullptr;
    TMatrix4* WorldMatrix = nullptr;
    TMatrix4* ProjMatrix = nullptr;
    std::array<T3D_RenderPass*, SCENE_PASS_SLOTS> Passes = {};
    int32_t PassCount = 0;
    std::array<uint8_t, SCENE_PASS_SLOTS> PassEnabled = {};
    std::vector<T3D_SceneMesh*> _s_Meshes; // nullptr: a free slot
    T3D_Sorting_Array SortKeys;
    int32_t DrawCount = 0;
    std::vector<T2DDrawItem> DrawList;
    int32_t ClipDepth = 0;
    std::vector<TRect> ClipStack;
    T3D_ShaderConstant Constants;
    std::vector<T3D_AttachNode> AttachNodes;
    std::vector<int32_t> AttachRoots; // node numbers
    uint8_t PresentRects = 0;
    TRect PresentSource;
    TRect PresentDest;
    T3D_SceneStats Stats;
    uint8_t RedrawNeeded = 1;
    // Per pass: 1 when the last Render drew it whole, 2 when it drew the
    // rectangles of PassParts only; PassPart is the rectangle round them.
    std::array<uint8_t, SCENE_PASS_SLOTS> PassDrawn = {};
    std::array<TRect, SCENE_PASS_SLOTS> PassPart = {};
    std::array<std::vector<TRect>, SCENE_PASS_SLOTS> PassParts;
    // Per pass drawn in part: the rectangles its changed texels lie in (they
    // may overlap, and PassParts holds them), which tell the passes that
    // sample its target where they read something new.
    std::array<std::vector<TRect>, SCENE_PASS_SLOTS> PassChanged;
    // Per pass drawn in part: the least depth its changed texels have.
    std::array<float, SCENE_PASS_SLOTS> PassNear = {};
    // 1: a pass whose change lies in a small part of its target draws that
    // part only (no larger than PartLimit of the target, in percent).
    uint8_t DrawChangedParts = 1;
    int32_t PartLimit = 75;
    // What drawing one rectangle more of a part costs, in texels: so many,
    // and so many for each primitive the pass draws (every entry that
    // reaches into it is sent again). Two rectangles that cost less as one
    // are merged.
    int32_t PartRectTexels = 64 * 64;
    int32_t PartPrimitiveTexels = 8;
    // 1: a pass whose inputs and surfaces did not change since it was drawn
    // keeps its picture; 0: every enabled pass is drawn every frame.
    uint8_t KeepUnchangedPasses = 1;
    // 1: a depth map that no point of its reader reads this frame is left
    // as it is (LeaveUnreadPasses); 0: drawn as any other pass.
    uint8_t SkipUnreadPasses = 1;

private:
    // Per pass: 1 when this frame draws it whole, 2 in PassPart only.
    void ChooseRedrawnPasses(std::array<uint8_t, SCENE_PASS_SLOTS>& draw);
    // Whether the pass may draw a part this frame: its picture is still in
    // its target as last drawn.
    bool KeepsPicture(int32_t at, const std::array<IDirect3DSurface9*, SCENE_PASS_SLOTS>& targets,
                      const std::array<IDirect3DSurface9*, SCENE_PASS_SLOTS>& depths) const;
    // Draws the pass in part (or whole when the part grew too large);
    // changes: the texels of the rectangles may change (else they are only
    // drawn again as they were, for a pass that shares the surfaces).
    void WidenPart(std::array<uint8_t, SCENE_PASS_SLOTS>& draw, size_t at, const std::vector<TRect>& parts,
                   bool changes = true);
    void KeepDrawnVersions();
    // Disables for this frame the depth maps that no point of their reader
    // reads (T3D_RenderPass::ReadBeyond), and the passes that draw into
    // their targets; PassUnread names them for the frame's end to enable
    // again.
    void LeaveUnreadPasses();
    std::array<uint8_t, SCENE_PASS_SLOTS> PassUnread = {};
    // Draws the passes ChooseRedrawnPasses picks for this frame.
    void DrawChosenPasses();
    // The parts check (PartsCheckOn): after a frame that kept or drew in
    // part what it could, every pass is drawn whole again, and the targets
    // as the frame left them are compared with that drawing.
    void CheckAgainstWholeDrawing();
    std::array<uint64_t, SCENE_PASS_SLOTS> RedrawDigests = {};
    std::array<uint64_t, SCENE_PASS_SLOTS> RedrawHeads = {};
    std::vector<std::vector<T3D_DrawnEntry>> RedrawEntries;
    std::vector<std::vector<int32_t>> RedrawSampled;

    friend class T3D_SceneMesh;
    // The register of "WORLD" in the passes' templates, -1 when none names it.
    int32_t WorldRegister() const;
    // Resizes the instance list, the sort keys and every pipeline.
    void ResizeInstanceLists(size_t length);
    void UpdateAttachNode(int32_t node, int32_t depth);
};
