#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/os/OS.h"
#include "render/QX9_Render_Passes.h"
#include "render/QX9_Render_Scenes.h"
#include "render/QX9_Render_StateKey.h"
#include "tests/render/RenderTestSupport.h"

class PassesTest : public TRecordingRenderTest {
protected:
    void SetUp() override
    {
        TRecordingRenderTest::SetUp();
        Render->ScreenWidth = 64;
        Render->ScreenHeight = 48;
        Scene = Render->Scene_Get(Render->Scene_Add("MAP"));
        VS = Write("Shaders\\A_VS.bin", Bytes("//GLSL-VS\nvoid vs_main() {}\n"));
        PS = Write("Shaders\\A_PS.bin", Bytes("//GLSL-PS\nvoid ps_main() {}\n"));
        PS2 = Write("Shaders\\B_PS.bin", Bytes("//GLSL-PS\nvoid ps_main() { }\n"));
    }

    static std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

    // A mesh of one 3-index subset with device buffers.
    int32_t AddBox(const std::string& name)
    {
        const int32_t slot = Render->Mesh_Add(MESH_TEXTURED, name, 1);
        T3D_VertexArray vertices(3);
        vertices[1].Position = {1, 0, 0};
        vertices[2].Position = {0, 1, 0};
        Render->Mesh_Get(slot)->ImportGeometry(vertices, {0, 1, 2});
        return slot;
    }

    int32_t AddInstances(int32_t count, int32_t mesh, uint8_t noCull)
    {
        int32_t last = -1;
        for (int32_t i = 0; i < count; i++) {
            last = Scene->AddMesh(mesh, "m" + std::to_string(i));
            Scene->GetMesh(last)->NoCull = noCull;
        }
        return last;
    }

    T3D_Scene* Scene = nullptr;
    std::string VS, PS, PS2;
};

TEST_F(PassesTest, TargetSizesAndTheAdjustMatrix)
{
    T3D_RenderPass* back = Scene->Passes[static_cast<size_t>(Scene->AddPass("MAIN", 0, 0, 0, 0))];
    EXPECT_EQ(back->TargetTexture, -1);
    EXPECT_EQ(back->Width, 64);
    EXPECT_EQ(back->Height, 48);

    T3D_RenderPass* square = Scene->Passes[static_cast<size_t>(Scene->AddPass("SHADOW", D3DFMT_R32F, 0, 512, 512))];
    const T3D_Texture* squareTarget = TextureAt(*Render, square->TargetTexture);
    ASSERT_NE(squareTarget, nullptr);
    EXPECT_EQ(squareTarget->DeviceWidth, 512);
    EXPECT_EQ(square->TargetAdjust, 0);

    T3D_RenderPass* gui =
        Scene->Passes[static_cast<size_t>(Scene->AddPass("GUI", D3DFMT_A8R8G8B8, D3DFMT_D24S8, 1920, 1080))];
    const T3D_Texture* target = TextureAt(*Render, gui->TargetTexture);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->FileName, "MAP.GUI");
    EXPECT_EQ(target->DeviceWidth, 1920);
    EXPECT_EQ(target->DeviceHeight, 1920);
    EXPECT_EQ(gui->TargetAdjust, 1);
    // Scale (1, 0.5625) and translation (0, 0.4375) in place.
    const float expected[16] = {1, 0, 0, 0, 0, 0.5625f, 0, 0.4375f, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(gui->AdjustMatrix.e[i], expected[i], 1e-6f) << i;

    // Another pass draws into "MAP.GUI" and copies its adjustment.
    back->UseTargetOf("GUI");
    EXPECT_EQ(back->TargetTexture, gui->TargetTexture);
    EXPECT_EQ(back->TargetAdjust, 1);
    back->SetTexture("NO_SUCH_NAME", 0, 0, 1);
    EXPECT_TRUE(back->StageTextures.empty());
    back->SetTexture("SHADOW", 1, 1, 1);
    ASSERT_EQ(back->StageTextures.size(), 1u);
    EXPECT_EQ(back->StageTextures[0].TextureIndex, square->TargetTexture);

    // The viewport's culling bounds are fractions of the target.
    gui->SetViewport(0, 0, 960, 480, "Proj");
    EXPECT_FLOAT_EQ(gui->CullBounds[2], 0.5f);
    EXPECT_FLOAT_EQ(gui->CullBounds[3], 0.25f);
}

TEST_F(PassesTest, FiveEntriesAreCalculatedOnTheWorkersThreeOnTheCallingThread)
{
    Render->Parallelizer.Init(2);
    T3D_RenderPass* pass = Scene->Passes[static_cast<size_t>(Scene->AddPass("MAIN", 0, 0, 0, 0))];
    const int32_t box = AddBox("box");
    AddInstances(3, box, 1);
    pass->BuildPipeline();
    EXPECT_EQ(pass->EntryCount, 3);
    for (const std::thread& worker : Render->Parallelizer.Threads)
        EXPECT_FALSE(worker.joinable());

    AddInstances(2, box, 1);
    pass->BuildPipeline();
    EXPECT_EQ(pass->EntryCount, 5);
    for (int32_t n = 0; n < 5; n++)
        EXPECT_EQ(pass->_rp_Cache[static_cast<size_t>(n)].Visible, 1);
    // The pool has started its workers (the caller runs the last share itself,
    // so that slot has no thread of its own).
    size_t started = 0;
    for (const std::thread& worker : Render->Parallelizer.Threads)
        started += worker.joinable() ? 1 : 0;
    EXPECT_GT(started, 0u);
    EXPECT_GE(started + 1, Render->Parallelizer.Threads.size());
    Render->Parallelizer.Done();
}

// The rebuild on the worker pool runs under the thread sanitizer too.
using PassPipelineThreadTest = PassesTest;

TEST_F(PassPipelineThreadTest, WorkersCullLongRunsAsTheCallingThreadDoes)
{
    // A grid of instances around a perspective view: some in sight, some
    // partly, some not; the workers' runs are long enough to look ahead
    // into each other's entries.
    T3D_RenderPass* pass = Scene->Passes[static_cast<size_t>(Scene->AddPass("MAIN", 0, 0, 0, 0))];
    pass->InitOwnView();
    pass->ViewRotate(0, 0.9f);
    pass->ViewTranslate(0, 0, 30);
    pass->SetPerspective(0.8f, 0.75f, 1, 100);
    pass->SetViewport(0, 0, 64, 48, "Proj");
    pass->SetConstantName(CONSTANT_VERTEX, 0, "Proj", 4);
    const int32_t box = AddBox("box");
    for (int32_t i = 0; i < 400; i++) {
        T3D_SceneMesh* instance = Scene->GetMesh(Scene->AddMesh(box, "m" + std::to_string(i)));
        instance->Translate(static_cast<float>(i % 20) * 3 - 30, 0, static_cast<float>(i / 20) * 3 - 30);
        instance->Constants.AddMatrixProduct(CONSTANT_VERTEX, 0, "Proj", 0xFFFFFFFFu);
        instance->Constants.AddFactorName("Proj", "WORLD");
        instance->Constants.AddFactorPtr("Proj", *Scene->WorldMatrix);
        instance->Constants.AddFactorPtr("Proj", *Scene->ProjMatrix);
    }
    auto build = [&] {
        pass->Invalidate();
        pass->BuildPipeline();
        // Per entry: visible, then kind, first and count of each bound.
        std::vector<std::vector<int32_t>> results;
        for (int32_t n = 0; n < pass->EntryCount; n++) {
            const T3D_RenderPass_PipelineEntry& entry = pass->_rp_Cache[static_cast<size_t>(n)];
            std::vector<int32_t> result = {entry.Visible};
            for (const T3D_Bound& bound : entry.Bounds)
                result.insert(result.end(), {bound.Kind, bound.First, bound.Count});
            results.push_back(result);
        }
        return results;
    };
    const auto alone = build();
    Render->Parallelizer.Init(4);
    const auto shared = build();
    Render->Parallelizer.Done();
    ASSERT_EQ(shared.size(), 400u);
    ASSERT_EQ(alone.size(), shared.size());
    int32_t visible = 0;
    for (size_t n = 0; n < alone.size(); n++) {
        EXPECT_EQ(shared[n], alone[n]) << n;
        visible += alone[n][0];
    }
    EXPECT_GT(visible, 0);
    EXPECT_LT(visible, 400);
}

TEST_F(PassesTest, CullingWithoutAMatrixNameKeepsOnlyNoCullInstancesAndExcludeMaskFilters)
{
    T3D_RenderPass* pass = Scene->Passes[static_cast<size_t>(Scene->AddPass("MAIN", 0, 0, 0, 0))];
    const int32_t box = AddBox("box");
    const int32_t a = Scene->AddMesh(box, "a");
    const int32_t b = Scene->AddMesh(box, "b");
    const int32_t c = Scene->AddMesh(box, "c");
    Scene->GetMesh(b)->NoCull = 1;
    Scene->GetMesh(c)->NoCull = 1;
    Scene->GetMesh(c)->GroupBits = 4;
    Scene->AddMesh(-1, "no mesh");
    pass->SetExcludeMask(4);
    pass->BuildPipeline();
    ASSERT_EQ(pass->EntryCount, 2);
    EXPECT_EQ(pass->_rp_Cache[0].Index, a);
    EXPECT_EQ(pass->_rp_Cache[0].Visible, 0);
    EXPECT_EQ(pass->_rp_Cache[1].Index, b);
    EXPECT_EQ(pass->_rp_Cache[1].Visible, 1);
    EXPECT_EQ(pass->Rebuild, 0);
}

TEST_F(PassesTest, SourcePassFlagsChooseWhatIsCopied)
{
    T3D_RenderPass* first = Scene->Passes[static_cast<size_t>(Scene->AddPass("DEPTH", 0, 0, 0, 0))];
    T3D_RenderPass* second = Scene->Passes[static_cast<size_t>(Scene->AddPass("MAIN", 0, 0, 0, 0))];
    const int32_t box = AddBox("box");
    const int32_t a = Scene->AddMesh(box, "a");
    const int32_t b = Scene->AddMesh(box, "b");
    Scene->GetMesh(a)->NoCull = 1;
    Scene->GetMesh(a)->SetShader(PS, "DEPTH", 0);
    Scene->GetMesh(a)->SetShader(PS2, "MAIN", 0);
    const int32_t ps = Render->Shader_Load(PS, 0), ps2 = Render->Shader_Load(PS2, 0);
    first->BuildPipeline();
    ASSERT_EQ(first->EntryCount, 2);

    // Visibility and shaders from DEPTH: b (not visible there) is left out.
    second->SetSourcePass("DEPTH", SOURCE_VISIBILITY | SOURCE_SHADERS);
    EXPECT_EQ(second->SourcePass, 0);
    second->BuildPipeline();
    ASSERT_EQ(second->EntryCount, 1);
    EXPECT_EQ(second->_rp_Cache[0].Index, a);
    EXPECT_EQ(second->_rp_Cache[0].PixelShader, ps);

    // Without the shader flag the pass picks its own; without the visibility
    // flag it culls anew and takes b too.
    second->SetSourcePass("DEPTH", SOURCE_TEXTURES);
    second->Invalidate();
    second->BuildPipeline();
    ASSERT_EQ(second->EntryCount, 2);
    EXPECT_EQ(second->_rp_Cache[0].PixelShader, ps2);
    EXPECT_EQ(second->_rp_Cache[1].Index, b);
    EXPECT_EQ(second->_rp_Cache[1].Visible, 0);

    second->SetSourcePass("MAIN", 0);
    EXPECT_EQ(second->SourcePass, -1);
    second->SetSourcePass("NOWHERE", 0);
    EXPECT_EQ(second->SourcePass, -1);
}

TEST_F(PassesTest, ShaderIndicesBeyondAByteStayWholeInEntriesAndDraws)
{
    // The sort key keeps only 7 and 8 bits of the shaders; the entries and
    // the draw must keep the whole index, or shader 300 would draw with 44.
    T3D_RenderPass* pass = Scene->Passes[static_cast<size_t>(Scene->AddPass("MAIN", 0, 0, 0, 0))];
    const int32_t box = AddBox("box");
    T3D_SceneMesh* instance = Scene->GetMesh(Scene->AddMesh(box, "a"));
    instance->NoCull = 1;
    instance->PassShaders.push_back({"MAIN", 300, 1});
    instance->PassShaders.push_back({"MAIN", 257, 0});
    Scene->Render(false);
    ASSERT_EQ(pass->EntryCount, 1);
    EXPECT_EQ(pass->_rp_Cache[0].VertexShader, 300);
    EXPECT_EQ(pass->_rp_Cache[0].PixelShader, 257);
    EXPECT_EQ(Render->CurrentVertexShader, 300);
    EXPECT_EQ(Render->CurrentPixelShader, 257);
    Scene->SortPass("MAIN");
    const uint32_t high = static_cast<uint32_t>(static_cast<uint64_t>(Scene->SortKeys[0].Key) >> 32);
    EXPECT_EQ(high >> 20 & 0x7F, 300u & 0x7F);
    EXPECT_EQ(high >> 12 & 0xFF, 257u & 0xFF);
}

TEST_F(PassesTest, StageTexturePrioritiesLetALaterSourceWinATie)
{
    T3D_RenderPass* pass = Scene->Passes[static_cast<size_t>(Scene->AddPass("MAIN", 0, 0, 0, 0))];
    const int32_t box = AddBox("box");
    T3D_Mesh* mesh = Render->Mesh_Get(box);
    T3D_SceneMesh* instance = Scene->GetMesh(Scene->AddMesh(box, "a"));
    instance->NoCull = 1;
    instance->StageTextures = {{5, 0, 0, 1}, {6, 1, 1, 1}};
    mesh->StageTextures = {{7, 1, 0, 0}, {8, 0, 1, 1}};        // slot, clamp, stage, priority
    pass->StageTextures = {{9, 2, 0, 2, 1}, {10, 0, 1, 2, 2}}; // the second's group misses bit 1
    pass->BuildPipeline();
    const auto& stages = pass->_rp_Cache[0].StageTextures;
    EXPECT_EQ(stages[0], 6);  // instance (1) beats the mesh (0): texture 5 wrapped
    EXPECT_EQ(stages[1], 9);  // mesh (1) ties the instance (1) and comes later
    EXPECT_EQ(stages[2], 10); // the pass's own
    EXPECT_EQ(stages[3], 0);

    pass->StageTextures[1].GroupMask = 1;
    pass->Invalidate();
    pass->BuildPipeline();
    EXPECT_EQ(pass->_rp_Cache[0].StageTextures[0], -11); // pass (2), clamped
}

TEST_F(PassesTest, ScreenQuadAndItsDrawAndLostDevice)
{
    T3D_RenderPass* pass = Scene->Passes[static_cast<size_t>(Scene->AddPass("COPY", 0, 0, 0, 0))];
    pass->SetScreenProjection(1);
    ASSERT_EQ(pass->Quad.Vertices.size(), 4u);
    EXPECT_FLOAT_EQ(pass->Quad.Vertices[2].X, 63.5f);
    EXPECT_FLOAT_EQ(pass->Quad.Vertices[2].Y, 47.5f);
    EXPECT_FLOAT_EQ(pass->Quad.Vertices[2].V, 0.75f);
    EXPECT_EQ(pass->Quad.Indices, (TWordArray{0, 2, 1, 0, 3, 2}));
    EXPECT_EQ(Device.CallsStartingWith("CreateVertexBuffer 112").size(), 1u);
    EXPECT_EQ(Device.CallsStartingWith("CreateIndexBuffer 12").size(), 1u);

    pass->SetShader(VS, 1, 0);
    pass->SetShader(PS, 0, 0);
    Device.Clear();
    Scene->Render(true);
    EXPECT_EQ(Device.CallsStartingWith("DrawIndexedPrimitive 4 2").size(), 1u);
    EXPECT_EQ(pass->DrawCalls, 1);
    EXPECT_EQ(Scene->Stats.Primitives, 2);
    EXPECT_EQ(Scene->Stats.PassesRendered, 1);

    DeviceLossHandlers.ReleasePassQuads(*Render);
    EXPECT_EQ(pass->Quad.VertexBuffer, nullptr);
    DeviceLossHandlers.RestorePassQuads(*Render);
    EXPECT_NE(pass->Quad.VertexBuffer, nullptr);
}

TEST_F(PassesTest, TwoDimensionalListWalk)
{
    T3D_RenderPass* pass = Scene->Passes[static_cast<size_t>(Scene->AddPass("GUI", 0, 0, 0, 0))];
    pass->SetDraw2D(1);
    const int32_t sprite = Render->Sprite_Add(4, 4);
    Render->Sprite_Get(sprite)->SetShader(VS, "GUI", 1);
    Render->Sprite_Get(sprite)->SetShader(PS, "GUI", 0);
    const int32_t bare = Render->Sprite_Add(4, 4); // no shaders for the pass, and no default ones
    const int32_t cursor = Render->Sprite_Add(2, 2);
    Render->Sprite_Get(cursor)->SetShader(VS, "GUI", 1);
    Render->Sprite_Get(cursor)->SetShader(PS, "GUI", 0);
    int32_t x = 30, y = 20;
    uint8_t visible = 1;
    Render->SetCursor(cursor, &x, &y, &visible);

    auto clip = [&](int32_t l, int32_t t, int32_t r, int32_t b) {
        T2DDrawItem item;
        item.Kind = DRAWITEM_CLIP;
        item.Values[0] = l;
        item.Values[1] = t;
        item.Values[2] = r;
        item.Values[3] = b;
        Scene->AddDrawItem(item);
    };
    Render->Sprite_Draw(Scene->Index, bare, 0, 0, -1); // nothing to draw it with
    Render->Sprite_Draw(Scene->Index, sprite, 10, 10, 128);
    clip(5, 5, 5, 20); // empty: nothing draws until the next clip item
    Render->Sprite_Draw(Scene->Index, sprite, 10, 10, -1);
    clip(-1, 7, -1, 7);                                // clipping off
    Render->Sprite_Draw(Scene->Index, bare, 0, 0, -1); // not the previous draw's shaders either
    Device.Clear();
    Scene->Render(false);

    // The sprite, then the cursor; the bare sprite never.
    EXPECT_EQ(Device.CallsStartingWith("DrawIndexedPrimitiveUP").size(), 2u);
    EXPECT_EQ(pass->DrawCalls, 2);
    EXPECT_TRUE(Render->Sprite_Get(bare)->DrawBuffer.empty());
    // The cursor went last, at its position, with its own colours.
    const T3D_Sprite* drawnCursor = Render->Sprite_Get(cursor);
    EXPECT_FLOAT_EQ(drawnCursor->DrawBuffer[0].X, 29.5f);
    EXPECT_EQ(drawnCursor->DrawBuffer[0].Color, 0xFFFFFFFFu);
    // The item alpha replaced every vertex's alpha.
    for (const T3D_SpriteVertex& v : Render->Sprite_Get(sprite)->DrawBuffer)
        EXPECT_EQ(v.Color >> 24, 128u);
    EXPECT_EQ(Device.CallsStartingWith("SetRenderState 174 0").size(), 2u); // pass start and the (-1, t, -1, t) item
    EXPECT_EQ(Scene->DrawCount, 0);
    EXPECT_EQ(Device.CallsStartingWith("Present").size(), 0u);
}

TEST_F(PassesTest, StaleEntryStopsWithTheInvalidMeshMessage)
{
    T3D_RenderPass* pass = Scene->Passes[static_cast<size_t>(Scene->AddPass("MAIN", 0, 0, 0, 0))];
    const int32_t box = AddBox("box");
    const int32_t a = Scene->AddMesh(box, "a");
    Scene->AddMesh(box, "b");
    Scene->GetMesh(a)->NoCull = 1;
    pass->BuildPipeline();
    // Removing an instance marks the passes: the next build drops it.
    Scene->RemoveMesh(a);
    EXPECT_EQ(pass->Rebuild, 1);
    pass->BuildPipeline();
    EXPECT_EQ(pass->_rp_Cache[0].Index, 1);

    // An entry pointing at a free slot by other means still stops.
    pass->_rp_Cache[0].Index = a;
    pass->_rp_Cache[0].Visible = 1;
    EXPECT_THROW(pass->BuildPipeline(), TRenderFatalStop);
    EXPECT_NE(GetEngineErrorText().find("T3D_RenderPass_Pipeline_CalculateEntry(0) -> INVALID MESH POINTER!\n\r\t"
                                        "Pass[MAIN]._rp_Cache[0].Index=0\n\r\tScene[MAP]._s_Meshes[0]=Nil"),
              std::string::npos);
}

// ---------------------------------------------------------------------------
// Scenes

namespace {

uint32_t FakeNow = 100000;
uint32_t FakeClock()
{
    return FakeNow;
}

} // namespace

TEST_F(PassesTest, FrameRateWindowAndSceneSwitches)
{
    OS_SetTimeSource(&FakeClock);
    FakeNow = 100000;
    Scene->Stats.WindowStart = GetTimeMs(true);
    for (int frame = 1; frame <= 10; frame++) {
        FakeNow += 60;
        Scene->Render(false);
    }
    EXPECT_EQ(Scene->Stats.FramesPerSecond, 16); // 10 * 1000 div 600
    EXPECT_EQ(Scene->Stats.WindowFrames, 10);
    FakeNow += 1500;
    Scene->Render(false);
    EXPECT_EQ(Scene->Stats.WindowFrames, 0); // more than 2000 ms: a new window

    // Another scene empties the merged constants and restarts its statistics.
    T3D_Scene* other = Render->Scene_Get(Render->Scene_Add("2D"));
    other->Stats.FramesPerSecond = 99;
    Render->Constants.push_back(new T3D_Constant);
    Scene->Render(false);
    EXPECT_EQ(Render->Constants.size(), 1u);
    other->Render(false);
    EXPECT_TRUE(Render->Constants.empty());
    EXPECT_EQ(other->Stats.FramesPerSecond, 0);
    EXPECT_EQ(Render->Scene_Get(-1), other);
    OS_SetTimeSource(nullptr);

    Device.Clear();
    Scene->SetPresentRects({0, 0, 10, 10}, {0, 0, 20, 20});
    EXPECT_EQ(Scene->PresentRects, 1);
    Render->Fullscreen = 1;
    Scene->SetPresentRects({0, 0, 10, 10}, {0, 0, 20, 20});
    EXPECT_EQ(Scene->PresentRects, 0);
    Scene->Render(true);
    EXPECT_EQ(Device.Texts(), (std::vector<std::string>{"BeginScene", "EndScene", "Present"}));
}

TEST_F(PassesTest, SlotsAreReusedAndTheListCompactsAtTheEnd)
{
    T3D_RenderPass* pass = Scene->Passes[static_cast<size_t>(Scene->AddPass("MAIN", 0, 0, 0, 0))];
    const int32_t box = AddBox("box");
    for (int i = 0; i < 3; i++)
        Scene->AddMesh(box, "m");
    Scene->RemoveMesh(1);
    EXPECT_EQ(Scene->_s_Meshes.size(), 3u);
    pass->Rebuild = 0;
    EXPECT_EQ(Scene->AddMesh(box, "again"), 1);
    EXPECT_EQ(pass->Rebuild, 0); // reusing a slot marks nothing

    Scene->RemoveMesh(2);
    pass->Rebuild = 0;
    Scene->Render(false);
    EXPECT_EQ(Scene->_s_Meshes.size(), 2u);
    EXPECT_EQ(Scene->SortKeys.size(), 2u);
    EXPECT_EQ(pass->_rp_Cache.size(), 2u);
    EXPECT_EQ(pass->Rebuild, 1);

    // Mesh index 7 of a registry that has fewer: an instance without a mesh;
    // an empty slot 0 too.
    T3D_SceneMesh* none = Scene->GetMesh(Scene->AddMesh(7, "none"));
    EXPECT_EQ(none->NoMesh, 1);
    EXPECT_EQ(none->MeshIndex, -1);
    Render->Mesh_Free(box);
    EXPECT_EQ(Scene->GetMesh(Scene->AddMesh(0, "zero"))->NoMesh, 1);
    EXPECT_EQ(Scene->GetMesh(-1), nullptr);
    EXPECT_EQ(Scene->GetMesh(99), nullptr);
}

TEST_F(PassesTest, ClearingByGroupAndEverything)
{
    T3D_RenderPass* pass = Scene->Passes[static_cast<size_t>(Scene->AddPass("MAIN", 0, 0, 0, 0))];
    const int32_t box = AddBox("box");
    const int32_t a = Scene->AddMesh(box, "a");
    const int32_t b = Scene->AddMesh(box, "b");
    Scene->GetMesh(b)->GroupBits = 4 | 1;
    Scene->GetMesh(a)->AttachChild(b, "");
    Scene->ClearMeshes(4);
    EXPECT_NE(Scene->GetMesh(a), nullptr);
    EXPECT_EQ(Scene->GetMesh(b), nullptr);
    Scene->GetMesh(a)->NoCull = 1;
    pass->BuildPipeline();
    Scene->ClearMeshes(0);
    EXPECT_TRUE(Scene->_s_Meshes.empty());
    EXPECT_TRUE(Scene->AttachNodes.empty());
    EXPECT_TRUE(Scene->AttachRoots.empty());
    EXPECT_EQ(pass->EntryCount, 0);
    EXPECT_TRUE(pass->_rp_Cache.empty());
    EXPECT_EQ(pass->Rebuild, 1);
}

TEST_F(PassesTest, SortKeysOrderByPriorityShadersTextureAndStates)
{
    Scene->AddPass("DEPTH", 0, 0, 0, 0);
    T3D_RenderPass* pass = Scene->Passes[static_cast<size_t>(Scene->AddPass("MAIN", 0, 0, 0, 0))];
    const int32_t box = AddBox("box");
    const int32_t front = Scene->AddMesh(box, "front");
    const int32_t late = Scene->AddMesh(box, "late");
    const int32_t other = Scene->AddMesh(box, "other");
    Scene->AddMesh(-1, "no mesh");
    const int32_t freed = Scene->AddMesh(box, "freed");
    Scene->RemoveMesh(freed);
    Scene->GetMesh(late)->SortPriority = 15;
    Scene->GetMesh(other)->SetShader(PS2, "MAIN", 0);
    Scene->GetMesh(other)->SetRenderState(RSK_DEPTHWRITE, 1);
    pass->SetShader(VS, 1, 1);
    pass->SetShader(PS, 0, 1);
    const int32_t vs = Render->Shader_Load(VS, 1), ps = Render->Shader_Load(PS, 0), ps2 = Render->Shader_Load(PS2, 0);

    Scene->SortPass("NOT A PASS"); // the last pass
    ASSERT_EQ(Scene->SortKeys.size(), 5u);
    const T3D_SortRecord& first = Scene->SortKeys[0];
    const auto high = [](const T3D_SortRecord& r) { return static_cast<uint32_t>(static_cast<uint64_t>(r.Key) >> 32); };
    EXPECT_EQ(first.Instance, ps < ps2 ? front : other);
    EXPECT_EQ(high(first) >> 20 & 0x7F, static_cast<uint32_t>(vs));
    EXPECT_EQ(Scene->SortKeys[2].Instance, late);
    // The instance without a mesh and the free slot sort last, all bits set
    // but the sign.
    EXPECT_EQ(Scene->SortKeys[3].Instance + Scene->SortKeys[4].Instance, 3 - 1);
    EXPECT_EQ(high(Scene->SortKeys[4]), 0x7FFFFFFFu);
    EXPECT_EQ(static_cast<uint32_t>(Scene->SortKeys[4].Key), 0xFFFFFFFFu);
    const T3D_SortRecord& lateRecord = *std::find_if(Scene->SortKeys.begin(), Scene->SortKeys.end(),
                                                     [&](const T3D_SortRecord& r) { return r.Instance == late; });
    EXPECT_EQ(high(lateRecord) >> 27, 15u);
    const T3D_SortRecord& otherRecord = *std::find_if(Scene->SortKeys.begin(), Scene->SortKeys.end(),
                                                      [&](const T3D_SortRecord& r) { return r.Instance == other; });
    EXPECT_EQ(high(otherRecord) >> 12 & 0xFF, static_cast<uint32_t>(ps2));
    EXPECT_EQ(static_cast<uint32_t>(otherRecord.Key), 0x10u);
}

TEST_F(PassesTest, TooManyPassesOrScenesStop)
{
    for (int i = 0; i < SCENE_PASS_SLOTS; i++)
        Scene->AddPass("P" + std::to_string(i), 0, 0, 0, 0);
    EXPECT_THROW(Scene->AddPass("EXTRA", 0, 0, 0, 0), TRenderFatalStop);
    EXPECT_NE(GetEngineErrorText().find("T3D_Scene.AddPass(EXTRA) -> TOO MANY PASSES!"), std::string::npos);
}

// A skinned instance's rectangle holds every vertex as the skin program
// poses it (the weighted mean of its joints' moves, the weights as packed
// bytes), in any pose, though the mesh let its vertices go after the upload.
TEST_F(PassesTest, SkinnedInstanceRectHoldsEveryPosedVertex)
{
    const int32_t slot = Render->Mesh_Add(MESH_SKINNED, "Skin", 0);
    T3D_Mesh& mesh = *Render->Mesh_Get(slot);
    mesh.Skin.Bones.resize(3);
    struct {
        TVec3 Position;
        uint8_t Bones[2];
        float Weights[2];
    } const points[] = {
        {{-1, 0, 0}, {0, 0}, {1, 0}},
        {{1, 0, 0}, {1, 0}, {1, 0}},
        {{0, 1, 0}, {0, 1}, {0.5f, 0.5f}},
        {{0, -1, 0.5f}, {1, 2}, {0.2f, 0.8f}},
        {{0.5f, 0.5f, -0.5f}, {2, 0}, {0.7f, 0}},
        {{0.2f, 0.1f, 0}, {0, 0}, {0, 0}},
    };
    T3D_VertexArray vertices(std::size(points));
    for (size_t i = 0; i < vertices.size(); i++) {
        vertices[i].Position = points[i].Position;
        for (int k = 0; k < 2; k++) {
            vertices[i].BoneIndex[k] = points[i].Bones[k];
            vertices[i].Weight[k] = points[i].Weights[k];
        }
    }
    mesh.ImportGeometry(vertices, {0, 1, 2, 3, 4, 5});
    ASSERT_FALSE(mesh.HasGeometryData());

    T3D_RenderPass* pass = Scene->Passes[static_cast<size_t>(Scene->AddPass("MAIN", 0, 0, 0, 0))];
    pass->SetViewport(0, 0, 64, 48, "Proj");
    T3D_SceneMesh& instance = *Scene->GetMesh(Scene->AddMesh(slot, "Figure"));
    ASSERT_EQ(instance.SkinMatrices.size(), 3u);
    // A perspective: w grows with z.
    const TMatrix4 projection{{0.8f, 0, 0, 0.1f, 0, 0.9f, 0, -0.2f, 0, 0, 0.5f, 0.5f, 0, 0, 1, 3}};
    instance.Constants.Add(CONSTANT_VERTEX, 0, "Proj", projection.e, 1);

    auto turned = [](float angle, float x, float y, float z) {
        TMatrix4 m;
        MatrixRotationZ(m, angle);
        TMatrix4 y2;
        MatrixRotationX(y2, angle * 0.5f);
        MatrixProduct(m, y2, m);
        m.e[3] = x, m.e[7] = y, m.e[11] = z;
        return m;
    };
    const struct {
        const char* Pose;
        TMatrix4 Joints[3];
    } poses[] = {
        {"rest", {IdentityMatrix, IdentityMatrix, IdentityMatrix}},
        {"turned", {turned(0.7f, 0, 0, 0), turned(-1.2f, 0.3f, 0, 0), turned(2.5f, 0, -0.4f, 0.2f)}},
        {"moved apart", {turned(0, -0.5f, 0, 0), turned(3.0f, 0.6f, 0.2f, 0), turned(-0.4f, 0, 0.5f, -0.3f)}},
    };
    for (const auto& pose : poses) {
        SCOPED_TRACE(pose.Pose);
        for (size_t j = 0; j < 3; j++)
            instance.SkinMatrices[j] = pose.Joints[j];
        TRect rect;
        ASSERT_TRUE(pass->InstanceRect(instance, rect));
        for (const auto& point : points) {
            float bytes[2], total = 0;
            for (int k = 0; k < 2; k++)
                total += bytes[k] = std::round(std::clamp(point.Weights[k], 0.0f, 1.0f) * 255) / 255;
            float p[3] = {point.Position.x, point.Position.y, point.Position.z};
            if (total > 0) {
                float sum[3] = {0, 0, 0};
                for (int k = 0; k < 2; k++) {
                    if (bytes[k] <= 0)
                        continue;
                    const float* r = pose.Joints[point.Bones[k]].e;
                    for (int a = 0; a < 3; a++)
                        sum[a] +=
                            bytes[k] * (r[4 * a] * p[0] + r[4 * a + 1] * p[1] + r[4 * a + 2] * p[2] + r[4 * a + 3]);
                }
                for (int a = 0; a < 3; a++)
                    p[a] = sum[a] / total;
            }
            const TProjectedCorner c = ProjectBoxCorner(p, projection.e);
            EXPECT_GE(c.X * 64, static_cast<float>(rect.Left));
            EXPECT_LE(c.X * 64, static_cast<float>(rect.Right));
            EXPECT_GE(c.Y * 48, static_cast<float>(rect.Top));
            EXPECT_LE(c.Y * 48, static_cast<float>(rect.Bottom));
        }
        EXPECT_LT(rect.Width() * rect.Height(), 64 * 48);
    }
}

namespace {

// A 16 x 16-cell grid, 512 triangles: flat on its first half, hilly (up to
// 2.8) on the other.
constexpr int32_t HillyGridSide = 17;

T3D_VertexArray HillyGridVertices()
{
    constexpr int32_t Side = HillyGridSide;
    T3D_VertexArray grid(Side * Side);
    for (int32_t z = 0; z < Side; z++)
        for (int32_t x = 0; x < Side; x++)
            grid[static_cast<size_t>(z * Side + x)].Position = {
                static_cast<float>(x), x < 8 ? 0.0f : (x * z % 5) * 0.7f, static_cast<float>(z)};
    return grid;
}

TWordArray HillyGridTriangles()
{
    constexpr int32_t Side = HillyGridSide;
    TWordArray triangles;
    for (int32_t z = 0; z + 1 < Side; z++)
        for (int32_t x = 0; x + 1 < Side; x++) {
            const auto at = [&](int32_t dx, int32_t dz) { return static_cast<uint16_t>((z + dz) * Side + x + dx); };
            for (uint16_t index : {at(0, 0), at(1, 0), at(1, 1), at(0, 0), at(1, 1), at(0, 1)})
                triangles.push_back(index);
        }
    return triangles;
}

} // namespace

// A large unskinned mesh is bounded by the boxes of its primitives' groups,
// made before its vertices are let go: every primitive lies whole in one of
// them (a long one that crosses many groups too), and a flat stretch of a
// hilly mesh gets a flat box. A small mesh, or one with an index past its
// vertices, keeps its subsets' boxes.
TEST_F(PassesTest, LargeMeshPieceBoxesHoldEveryPrimitiveWhole)
{
    constexpr int32_t Side = HillyGridSide;
    const T3D_VertexArray grid = HillyGridVertices();
    TWordArray triangles = HillyGridTriangles();
    // A sliver from one corner to the far one.
    for (uint16_t index : {uint16_t{0}, static_cast<uint16_t>(Side * Side - 1), uint16_t{1}})
        triangles.push_back(index);
    TWordArray few(triangles.begin(), triangles.begin() + 30);
    TWordArray some(triangles.begin(), triangles.begin() + 120);
    TWordArray past = triangles;
    past.back() = static_cast<uint16_t>(Side * Side);

    const struct {
        const char* Mesh;
        const TWordArray& Indices;
        bool Pieces;
        bool Runs;
    } cases[] = {{"grid", triangles, true, true},
                 {"some triangles", some, true, false},
                 {"few triangles", few, false, false},
                 {"index past the vertices", past, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Mesh);
        T3D_Mesh& mesh = *Render->Mesh_Get(Render->Mesh_Add(MESH_TEXTURED, c.Mesh, 0));
        mesh.ImportGeometry(grid, c.Indices);
        ASSERT_FALSE(mesh.HasGeometryData());
        if (!c.Pieces) {
            EXPECT_TRUE(mesh.PieceBoxes.empty());
            EXPECT_TRUE(mesh.Runs.empty());
            continue;
        }
        ASSERT_GT(mesh.PieceBoxes.size(), c.Runs ? 8u : 1u);
        const auto holds = [](const T3D_JointBox& box, const TVec3& p) {
            return box.Min[0] <= p.x && p.x <= box.Max[0] && box.Min[1] <= p.y && p.y <= box.Max[1] &&
                   box.Min[2] <= p.z && p.z <= box.Max[2];
        };
        for (size_t t = 0; t + 2 < c.Indices.size(); t += 3)
            EXPECT_TRUE(std::any_of(mesh.PieceBoxes.begin(), mesh.PieceBoxes.end(),
                                    [&](const T3D_JointBox& box) {
                                        return holds(box, grid[c.Indices[t]].Position) &&
                                               holds(box, grid[c.Indices[t + 1]].Position) &&
                                               holds(box, grid[c.Indices[t + 2]].Position);
                                    }))
                << "triangle " << t / 3;
        EXPECT_TRUE(std::any_of(mesh.PieceBoxes.begin(), mesh.PieceBoxes.end(),
                                [](const T3D_JointBox& box) { return box.Max[1] - box.Min[1] == 0; }));
        if (!c.Runs) {
            EXPECT_TRUE(mesh.Runs.empty());
            continue;
        }
        // The runs follow each other over the whole index buffer, each box
        // holding its own primitives.
        ASSERT_GT(mesh.Runs.size(), 1u);
        int32_t next = 0;
        for (const T3D_Mesh::TRun& run : mesh.Runs) {
            EXPECT_EQ(run.First, next);
            next = run.First + run.Count;
            for (int32_t i = run.First; i < next; i++)
                EXPECT_TRUE(holds(run.Box, grid[c.Indices[static_cast<size_t>(i)]].Position)) << "index " << i;
        }
        EXPECT_EQ(next, static_cast<int32_t>(c.Indices.size()));
    }
}

// A mesh whose vertex program bends it sideways (plants in the wind) is
// redrawn in part by the same boxes: every one of them, the subsets', the
// pieces' and the runs', holds each vertex it bounds wherever the program
// may move it along x and z; up and down nothing moves.
TEST_F(PassesTest, SwayingMeshBoxesHoldItsPrimitivesWhereverTheyLean)
{
    constexpr float Reach = 0.6f;
    const T3D_VertexArray grid = HillyGridVertices();
    const TWordArray triangles = HillyGridTriangles();
    T3D_Mesh& mesh = *Render->Mesh_Get(Render->Mesh_Add(MESH_TEXTURED, "Swaying", 0));
    mesh.SwayReach = Reach;
    mesh.ImportGeometry(grid, triangles);
    ASSERT_EQ(mesh.Subsets.size(), 1u);
    ASSERT_GT(mesh.PieceBoxes.size(), 8u);
    ASSERT_GT(mesh.Runs.size(), 1u);
    const auto holds = [&](const float low[3], const float high[3], const TVec3& p) {
        return low[0] <= p.x - Reach && p.x + Reach <= high[0] && low[1] <= p.y && p.y <= high[1] &&
               low[2] <= p.z - Reach && p.z + Reach <= high[2];
    };
    const auto position = [&](size_t i) { return grid[triangles[i]].Position; };
    float low[3], high[3];
    for (int a = 0; a < 3; a++) {
        low[a] = std::min({mesh.Subsets[0].Corners[0][a], mesh.Subsets[0].Corners[5][a]});
        high[a] = std::max({mesh.Subsets[0].Corners[0][a], mesh.Subsets[0].Corners[5][a]});
    }
    for (size_t i = 0; i < triangles.size(); i++)
        ASSERT_TRUE(holds(low, high, position(i))) << "the subset, index " << i;
    EXPECT_FLOAT_EQ(high[1] - low[1], 2.8f) << "nothing moves up or down";
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
        EXPECT_TRUE(std::any_of(mesh.PieceBoxes.begin(), mesh.PieceBoxes.end(),
                                [&](const T3D_JointBox& box) {
                                    return holds(box.Min, box.Max, position(t)) &&
                                           holds(box.Min, box.Max, position(t + 1)) &&
                                           holds(box.Min, box.Max, position(t + 2));
                                }))
            << "triangle " << t / 3;
    for (const T3D_Mesh::TRun& run : mesh.Runs)
        for (int32_t i = run.First; i < run.First + run.Count; i++)
            EXPECT_TRUE(holds(run.Box.Min, run.Box.Max, position(static_cast<size_t>(i)))) << "index " << i;
}

namespace {

// Many small, scattered and overlapping rectangles over a 1280x1024
// target, a few of them large.
std::vector<TRect> ScatteredRects()
{
    uint32_t seed = 12345;
    const auto next = [&](int32_t below) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(below));
    };
    std::vector<TRect> rects;
    for (int32_t n = 0; n < 400; n++) {
        const int32_t x = next(1280), y = next(1024);
        rects.push_back({x, y, x + 1 + next(n % 7 == 0 ? 600 : 90), y + 1 + next(n % 5 == 0 ? 500 : 70)});
    }
    return rects;
}

std::string RectsText(const std::vector<TRect>& rects)
{
    std::string text;
    for (const TRect& r : rects)
        text += "(" + std::to_string(r.Left) + "," + std::to_string(r.Top) + " " + std::to_string(r.Right) + "," +
                std::to_string(r.Bottom) + ")";
    return text;
}

} // namespace

// The runs' rectangles a drawing in part keeps from frame to frame are those
// the runs' boxes give now: after the instance moved, after its mesh's runs
// changed, after another mesh took its slot, and back again.
TEST_F(PassesTest, RunRectsKeptAreThoseOfTheInstanceAsItIsNow)
{
    const T3D_VertexArray grid = HillyGridVertices();
    const TWordArray triangles = HillyGridTriangles();
    const int32_t gridSlot = Render->Mesh_Add(MESH_TEXTURED, "Grid", 0);
    Render->Mesh_Get(gridSlot)->ImportGeometry(grid, triangles);
    const int32_t otherSlot = Render->Mesh_Add(MESH_TEXTURED, "Other grid", 0);
    T3D_VertexArray shifted = grid;
    for (T3D_Vertex& v : shifted)
        v.Position.x += 5;
    Render->Mesh_Get(otherSlot)->ImportGeometry(shifted, triangles);
    T3D_Mesh& mesh = *Render->Mesh_Get(gridSlot);
    ASSERT_GT(mesh.Runs.size(), 1u);

    T3D_RenderPass* pass = Scene->Passes[static_cast<size_t>(Scene->AddPass("MAIN", 0, 0, 0, 0))];
    pass->SetViewport(0, 0, 64, 48, "Proj");
    T3D_SceneMesh& instance = *Scene->GetMesh(Scene->AddMesh(gridSlot, "Land"));
    // A perspective looking down on the grid.
    TMatrix4 projection{{0.1f, 0, 0, -0.8f, 0, 0, 0.1f, -0.8f, 0, 0.05f, 0, 0.5f, 0, 0.02f, 0, 1}};
    instance.Constants.Add(CONSTANT_VERTEX, 0, "Proj", projection.e, 1);
    const T3D_Mesh::TRun firstRun = mesh.Runs[0];

    const struct {
        const char* Change;
        void (*Make)(TMatrix4& projection, T3D_Mesh& mesh, T3D_SceneMesh& instance, int32_t other);
    } changes[] = {
        {"first", [](TMatrix4&, T3D_Mesh&, T3D_SceneMesh&, int32_t) {}},
        {"nothing", [](TMatrix4&, T3D_Mesh&, T3D_SceneMesh&, int32_t) {}},
        {"instance moved", [](TMatrix4& p, T3D_Mesh&, T3D_SceneMesh&, int32_t) { p.e[3] += 0.3f; }},
        {"nearer", [](TMatrix4& p, T3D_Mesh&, T3D_SceneMesh&, int32_t) { p.e[13] *= 0.5f; }},
        {"run moved", [](TMatrix4&, T3D_Mesh& m, T3D_SceneMesh&, int32_t) { m.Runs[0].Box.Max[0] += 4; }},
        {"another mesh", [](TMatrix4&, T3D_Mesh&, T3D_SceneMesh& i, int32_t other) { i.MeshIndex = other; }},
    };
    std::vector<TRect> kept, now, first;
    for (const auto& change : changes) {
        SCOPED_TRACE(change.Change);
        change.Make(projection, mesh, instance, otherSlot);
        ASSERT_TRUE(pass->RunRects(instance, now));
        ASSERT_TRUE(pass->RunRectsAsLast(instance, kept));
        EXPECT_EQ(RectsText(kept), RectsText(now));
        if (first.empty()) {
            first = now;
        } else if (std::string(change.Change) != "nothing") {
            EXPECT_NE(RectsText(now), RectsText(first)) << "the change moves the rectangles";
        }
    }
    // Back to the first mesh as it was, in its first place.
    instance.MeshIndex = gridSlot;
    mesh.Runs[0] = firstRun;
    projection.e[3] -= 0.3f;
    projection.e[13] *= 2;
    ASSERT_TRUE(pass->RunRectsAsLast(instance, kept));
    ASSERT_TRUE(pass->RunRects(instance, now));
    EXPECT_EQ(RectsText(kept), RectsText(now));
}


// Rectangles added to a part, at every cost from "always merge" to "merge
// only what overlaps": the part ends up as at most 16 rectangles that never
// overlap (a texel drawn twice would blend twice) and that hold every texel
// of every rectangle added. Many small, scattered and overlapping ones at a
// low cost once cut and merged each other without end.
TEST(PartRects, NeverOverlapAndHoldEveryRectangleAdded)
{
    for (const int64_t cost : {int64_t{-1}, int64_t{0}, int64_t{64}, int64_t{4096}, int64_t{300000}}) {
        SCOPED_TRACE(cost);
        const std::vector<TRect> added = ScatteredRects();
        std::vector<TRect> parts;
        for (size_t n = 0; n < added.size(); n++) {
            const TRect& rect = added[n];
            AddPartRect(parts, rect, cost);
            ASSERT_LE(parts.size(), 16u);
            for (size_t a = 0; a < parts.size(); a++)
                for (size_t b = a + 1; b < parts.size(); b++)
                    ASSERT_FALSE(RectsMeet(parts[a], parts[b])) << n << ": " << a << " " << b;
        }
        // Every texel added lies in the part (checked on a coarse grid of
        // each rectangle's texels, its corners included).
        for (const TRect& rect : added)
            for (int32_t y = rect.Top; y < rect.Bottom; y += std::max(1, (rect.Bottom - rect.Top - 1) / 4))
                for (int32_t x = rect.Left; x < rect.Right; x += std::max(1, (rect.Right - rect.Left - 1) / 4))
                    ASSERT_TRUE(std::any_of(parts.begin(), parts.end(),
                                            [&](const TRect& held) {
                                                return RectsMeet(held, TRect{x, y, x + 1, y + 1});
                                            }))
                        << x << "," << y;
    }
}

// Adding a rectangle the part already holds, in one of its rectangles or
// across several, leaves the part as it is, rectangle for rectangle and in
// its order: the scene widens the passes' parts round after round until
// none changes, and a part that merged such a rectangle with one of its
// own, cut that back around the next and so put it back last went round
// without end (a battle's screen pass, its interface changing in part).
TEST(PartRects, AddingWhatThePartHoldsLeavesItAsItIs)
{
    const std::vector<TRect> screen = {{0, 0, 388, 305}, {0, 305, 792, 600}, {388, 296, 792, 305}};
    const struct {
        const char* Name;
        TRect Added;
    } cases[] = {
        {"across the seam of two", {312, 296, 388, 316}},
        {"across the seams of three", {380, 298, 400, 320}},
        {"the whole of two and a piece of the third", {0, 296, 792, 600}},
        {"two of them side by side, whole width", {0, 296, 792, 305}},
        {"inside one", {10, 10, 20, 20}},
        {"one of them again", {388, 296, 792, 305}},
    };
    for (const int64_t cost : {int64_t{-1}, int64_t{0}, int64_t{4096}, int64_t{300000}})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + ", cost " + std::to_string(cost));
            std::vector<TRect> parts = screen;
            AddPartRect(parts, c.Added, cost);
            EXPECT_EQ(RectsText(parts), RectsText(screen));
        }

    // Parts grown from many scattered rectangles: every one of them added
    // again, and a thin rectangle across each seam where one of the part's
    // rectangles sits on another, change nothing.
    for (const int64_t cost : {int64_t{-1}, int64_t{0}, int64_t{4096}}) {
        SCOPED_TRACE(cost);
        const std::vector<TRect> added = ScatteredRects();
        std::vector<TRect> parts;
        for (const TRect& rect : added)
            AddPartRect(parts, rect, cost);
        const std::string grown = RectsText(parts);
        for (const TRect& rect : added) {
            AddPartRect(parts, rect, cost);
            ASSERT_EQ(RectsText(parts), grown);
        }
        for (size_t a = 0; a < parts.size(); a++)
            for (size_t b = 0; b < parts.size(); b++)
                if (parts[a].Bottom == parts[b].Top && parts[a].Left < parts[b].Right &&
                    parts[b].Left < parts[a].Right) {
                    const TRect across{std::max(parts[a].Left, parts[b].Left), parts[a].Bottom - 1,
                                       std::min(parts[a].Right, parts[b].Right), parts[b].Top + 1};
                    AddPartRect(parts, across, cost);
                    ASSERT_EQ(RectsText(parts), grown) << a << " " << b;
                }
    }
}
