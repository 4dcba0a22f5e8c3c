// Sprites and the 2D draw list: the registry, queueing and clipping, the
// quad operations, frames and fitting to textures.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "render/resources/QX9_Render_Meshes.h"
#include "render/QX9_Render_Scenes.h"
#include "render/QX9_Render_Sprites.h"
#include "tests/render/RenderTestSupport.h"
#include "tools/TextureFiles.h"

namespace {

// Gives each test a scene of its own and reads sprites and queued items back as plain numbers, so
// that a whole state can be compared in one expectation.
class SpritesTest : public TRecordingRenderTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the next line already uses Render.
        TRecordingRenderTest::SetUp();
        Scene = Render->Scene_Add("2D");
    }

    // The returned pointer belongs to the registry; tests must not delete it.
    T3D_Sprite* Add(int32_t width, int32_t height) { return Render->Sprite_Get(Render->Sprite_Add(width, height)); }

    // Positions of the sprite's vertices as (x, y) pairs.
    static std::vector<float> Positions(const T3D_Sprite& sprite)
    {
        // Each quad adds eight numbers, its corners running from top left over top right and
        // bottom right to bottom left.
        std::vector<float> out;
        for (const T3D_SpriteVertex& v : sprite.Vertices)
            out.insert(out.end(), {v.X, v.Y});
        return out;
    }

    static std::vector<float> TexCoords(const T3D_Sprite& sprite)
    {
        std::vector<float> out;
        for (const T3D_SpriteVertex& v : sprite.Vertices)
            out.insert(out.end(), {v.U, v.V});
        return out;
    }

    // One row per queued item, the kind followed by four values. Kind 0 is a clip rectangle (left,
    // top, right, bottom); kind 1 is a sprite (index, x, y, alpha).
    std::vector<std::vector<int32_t>> Items() const
    {
        std::vector<std::vector<int32_t>> out;
        const T3D_Scene* scene = Render->Scene_Get(Scene);
        // DrawCount bounds the loop rather than the size of the array, as clearing the list keeps
        // its storage for reuse.
        for (int32_t i = 0; i < scene->DrawCount; i++) {
            const T2DDrawItem& item = scene->DrawList[static_cast<size_t>(i)];
            out.push_back({item.Kind, item.Values[0], item.Values[1], item.Values[2], item.Values[3]});
        }
        return out;
    }

    int32_t Scene = -1;
};

TEST_F(SpritesTest, RegistryScenesAndTheDrawList)
{
    EXPECT_EQ(Render->Sprite_Add(10, 10), 0);
    EXPECT_EQ(Render->Sprite_Add(10, 10), 1);
    EXPECT_EQ(Render->Sprite_Add(10, 10), 2);
    // Freeing leaves a hole: sprite 2 keeps its index and only the count drops.
    Render->Sprite_Free(1);
    EXPECT_EQ(Render->Sprite_Get(1), nullptr);
    EXPECT_EQ(Render->SpriteCount, 2);
    Render->Sprite_Draw(Scene, 1, 5, 5, -1);
    Render->Sprite_Draw(Scene, 7, 5, 5, -1);
    Render->Sprite_Draw(Scene + 1, 0, 5, 5, -1);
    EXPECT_TRUE(Items().empty()) << "freed, unknown sprite or scene: nothing queued";
    Render->Sprite_Get(2)->Clear();
    Render->Sprite_Draw(Scene, 2, 5, 5, -1);
    EXPECT_TRUE(Items().empty()) << "a sprite without indices is not queued";
    // Alpha 300 is queued as given; it is cut to a byte only when the draw buffer is filled.
    Render->Sprite_Draw(Scene, 0, 3, 4, 300);
    EXPECT_EQ(Items(), (std::vector<std::vector<int32_t>>{{1, 0, 3, 4, 300}}));
    EXPECT_EQ(Render->Sprite_Add(1, 1), 1) << "the freed slot is reused";
    // With the last slots empty the list shrinks to sprite 0 alone, so its size is not the highest
    // index ever used.
    Render->Sprite_Free(2);
    Render->Sprite_Free(1);
    EXPECT_EQ(Render->Sprites.size(), 1u);

    // The index is 1 because the fixture has already added scene 0.
    EXPECT_EQ(Render->Scene_Add("MAP"), 1);
    EXPECT_EQ(Render->Scene_Find("MAP")->Index, 1);
    EXPECT_EQ(Render->Scene_Find("map"), nullptr);
    EXPECT_EQ(Render->Scene_Get(-1), nullptr) << "no scene rendered yet";
    // From here on index -1 stands for the current scene.
    Render->CurrentScene = 1;
    EXPECT_EQ(Render->Scene_Get(-1), Render->Scene_Find("MAP"));
    EXPECT_EQ(Render->Scene_Get(2), nullptr);
    Render->Scene_Get(Scene)->ClearDrawList();
    EXPECT_TRUE(Items().empty());
    // A capacity of one also shows that the refused draws above took no room in the array.
    EXPECT_EQ(Render->Scene_Get(Scene)->DrawList.capacity(), 1u) << "the array keeps its capacity";
}

TEST_F(SpritesTest, AlphaOfAnItemReplacesTheLowByteOnly)
{
    T3D_Sprite* sprite = Add(4, 2);
    sprite->SetColor(0x102030, -1);
    sprite->FillDrawBuffer(10, 20, 300);
    // 300 is 0x12C, and its low byte 0x2C is 44. The colour below it stays untouched.
    EXPECT_EQ(sprite->DrawBuffer[0].Color, 0x2C102030u) << "300 draws as 44";
    // Vertex 2 is the bottom right corner: 10 + 4 - 0.5 = 13.5. The half pixel lines texels up
    // with pixels in Direct3D 9.
    EXPECT_EQ(sprite->DrawBuffer[2].X, 13.5f);
    EXPECT_EQ(sprite->DrawBuffer[2].Y, 21.5f);
    // An item alpha of -1 keeps the alpha stored in the vertices, here FF.
    sprite->FillDrawBuffer(0, 0, -1);
    EXPECT_EQ(sprite->DrawBuffer[0].Color, 0xFF102030u);
}

TEST_F(SpritesTest, ClipStackIntersectsAndPops)
{
    // Pushes and pops both queue an item. The second push is cut to the first: left max(10, 50) =
    // 50, top max(10, 0) = 10, right min(100, 200) = 100, bottom min(100, 60) = 60.
    Render->ClipRect_Push(Scene, 10, 10, 100, 100, true);
    Render->ClipRect_Push(Scene, 50, 0, 200, 60, true);
    Render->ClipRect_Pop(Scene);
    Render->ClipRect_Pop(Scene);
    // One pop more than there were pushes: the depth stays at 0 and another "no clipping" item of
    // -1 values is queued.
    Render->ClipRect_Pop(Scene);
    EXPECT_EQ(Items(), (std::vector<std::vector<int32_t>>{{0, 10, 10, 100, 100},
                                                          {0, 50, 10, 100, 60},
                                                          {0, 10, 10, 100, 100},
                                                          {0, -1, -1, -1, -1},
                                                          {0, -1, -1, -1, -1}}));
    EXPECT_EQ(Render->Scene_Get(Scene)->ClipDepth, 0);
    Render->ClipRect_Push(Scene, 10, 10, 100, 100, false);
    Render->ClipRect_Push(Scene, 50, 0, 200, 60, false);
    EXPECT_EQ(Items().back(), (std::vector<int32_t>{0, 50, 0, 200, 60})) << "without intersect as given";
}

TEST_F(SpritesTest, CursorPointersReplaceOnlyWhenGiven)
{
    int32_t x = 1, y = 2;
    uint8_t shown = 1;
    Render->SetCursor(3, &x, &y, &shown);
    // The sprite index is replaced in any case, while null leaves the earlier pointers in place.
    // The renderer holds the addresses themselves, so the variables must outlive their use as the
    // cursor's source.
    Render->SetCursor(4, nullptr, nullptr, nullptr);
    EXPECT_EQ(Render->CursorSprite, 4);
    EXPECT_EQ(Render->CursorX, &x);
    EXPECT_EQ(Render->CursorVisible, &shown);
}

TEST_F(SpritesTest, QuadsColoursAndAlpha)
{
    T3D_Sprite* sprite = Add(10, 20);
    EXPECT_EQ(sprite->Indices, (TWordArray{0, 2, 1, 0, 3, 2}));
    EXPECT_EQ(Positions(*sprite), (std::vector<float>{0, 0, 10, 0, 10, 20, 0, 20}));
    EXPECT_EQ(sprite->Width, 10);
    // The size comes before the position: 5 x 5 at (20, 30). The sprite's extent therefore grows
    // to 20 + 5 = 25 by 30 + 5 = 35, and the new indices start at vertex 4.
    sprite->AddQuad(128, 5, 5, 20, 30, 0.5f, 0.5f, 1, 1);
    EXPECT_EQ(sprite->Indices.size(), 12u);
    EXPECT_EQ(sprite->Indices[6], 4);
    EXPECT_EQ(sprite->Vertices[4].Color, 0x80FFFFFFu);
    EXPECT_EQ(sprite->Width, 25);
    EXPECT_EQ(sprite->Height, 35);

    sprite->SetAlpha(7, 2);
    EXPECT_EQ(sprite->Vertices[7].Color, 0x80FFFFFFu) << "no quad 2: nothing";
    // Quad -1 means all quads.
    sprite->SetAlpha(7, -1);
    for (const T3D_SpriteVertex& v : sprite->Vertices)
        EXPECT_EQ(v.Color >> 24, 7u);
    sprite->SetColor(0x123456, 1);
    EXPECT_EQ(sprite->Vertices[5].Color, 0x07123456u);
    EXPECT_EQ(sprite->Vertices[0].Color, 0x07FFFFFFu);
    // A marker: Z tells whether SetQuad rewrote the vertex or left colour and depth alone.
    sprite->Vertices[0].Z = 3;
    sprite->SetQuad(255, 0, 4, 4, 0, 0, 1, 1);
    EXPECT_EQ(sprite->Vertices[0].Color, 0x07FFFFFFu) << "alpha 255 keeps the colours";
    EXPECT_EQ(sprite->Vertices[0].Z, 3);
    sprite->SetQuad(9, 0, 4, 4, 0, 0, 1, 1);
    EXPECT_EQ(sprite->Vertices[0].Color, 0x09FFFFFFu);
    EXPECT_EQ(sprite->Vertices[0].Z, 0);
}

TEST_F(SpritesTest, FramesOfATextureGrid)
{
    // Only the size matters, so the pixels stay zero: 256 x 128 holds four columns and two rows of
    // 64 x 64 frames.
    const std::string file = Write("Cells.tga", TextureFiles::MakeTGA32(256, 128, std::vector<uint8_t>(256 * 128 * 4)));
    T3D_Sprite* sprite = Add(1, 1);
    sprite->SetFrameIndex(64, 64, 5, 0);
    EXPECT_EQ(TexCoords(*sprite), (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1})) << "no texture: nothing";
    sprite->LoadStageTexture(file, 0, 1);
    // Frame 5 of four columns is column 5 % 4 = 1, row 5 / 4 = 1, which starts at u = 64 / 256 and
    // v = 64 / 128.
    sprite->SetFrameIndex(64, 64, 5, 0);
    EXPECT_EQ(TexCoords(*sprite), (std::vector<float>{0.25f, 0.5f, 0.5f, 0.5f, 0.5f, 1, 0.25f, 1}))
        << "column 1, row 1";
    EXPECT_EQ(Positions(*sprite), (std::vector<float>{0, 0, 64, 0, 64, 64, 0, 64}));
    EXPECT_EQ(sprite->Width, 64);
    // Zero and negative widths are refused, and so is 300, as no column of that width fits into
    // 256. The coordinates of frame 5 must survive.
    for (int32_t bad : {0, -64, 300}) {
        sprite->SetFrameIndex(bad, 64, 1, 0);
        EXPECT_EQ(sprite->Vertices[0].U, 0.25f) << bad;
    }
}

TEST_F(SpritesTest, FittingToTheImage)
{
    const std::string file = Write("Icon.tga", TextureFiles::MakeTGA32(100, 60, std::vector<uint8_t>(100 * 60 * 4)));
    T3D_Sprite* sprite = Add(1, 1);
    sprite->SetTexture(-1, 0);
    EXPECT_EQ(sprite->Width, 1) << "no stage-0 texture: nothing";
    sprite->AddQuad(255, 3, 3, 50, 50, 0, 0, 1, 1);
    sprite->LoadTexture(file, 0);
    EXPECT_EQ(sprite->Texture, 0);
    EXPECT_EQ(sprite->StageTextures[0].Clamp, 0);
    EXPECT_EQ(Positions(*sprite), (std::vector<float>{0, 0, 100, 0, 100, 60, 0, 60, 50, 50, 53, 50, 53, 53, 50, 53}))
        << "quad 0 fitted, the other stays";
    // The 100 x 60 image lies in a 128 x 64 texture, so the quad's coordinates stop at the image's
    // edge rather than at 1.
    EXPECT_EQ(sprite->Vertices[2].U, 100.0f / 128);
    EXPECT_EQ(sprite->Vertices[2].V, 60.0f / 64);
    sprite->SetStageTexture(0, 0, 1);
    EXPECT_EQ(sprite->StageTextures.size(), 1u);
    EXPECT_EQ(sprite->StageTextures[0].Clamp, 0) << "an existing record keeps its clamp byte";
}

TEST_F(SpritesTest, QuarterTurnFlipAndRotation)
{
    T3D_Sprite* sprite = Add(100, 20);
    sprite->MoveQuad(0, 10, 10);
    sprite->Rotate90(false);
    // The quad keeps its top left corner and swaps its sides. The picture turns through the
    // texture coordinates: the top left corner now shows (0, 1), the image's bottom left, which is
    // a clockwise turn.
    EXPECT_EQ(Positions(*sprite), (std::vector<float>{10, 10, 30, 10, 30, 110, 10, 110}));
    EXPECT_EQ(TexCoords(*sprite), (std::vector<float>{0, 1, 0, 0, 1, 0, 1, 1}));
    EXPECT_EQ(sprite->Width, 20);
    EXPECT_EQ(sprite->Height, 100);
    sprite->Rotate90(true);
    EXPECT_EQ(Positions(*sprite), (std::vector<float>{10, 10, 110, 10, 110, 30, 10, 30})) << "and back";
    EXPECT_EQ(TexCoords(*sprite), (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1}));

    sprite->AddQuad(255, 1, 1, 0, 0, 0.5f, 0.5f, 1, 1);
    sprite->Flip(true, false);
    // Each quad swaps its own range, so quad 1 exchanges 0.5 and 1; mirroring with 1 - u would
    // have given 0.5 and 0.
    EXPECT_EQ(TexCoords(*sprite), (std::vector<float>{1, 0, 0, 0, 0, 1, 1, 1, 1, 0.5f, 0.5f, 0.5f, 0.5f, 1, 1, 1}));
    sprite->Flip(false, true);
    EXPECT_EQ(sprite->Vertices[0].V, 1);
    EXPECT_EQ(sprite->Vertices[4].V, 1);

    const TVec2 turned = RotatePoint2D(20, 10, 10, 10, 3.14159265f / 2);
    EXPECT_NEAR(turned.x, 10, 1e-5);
    EXPECT_NEAR(turned.y, 20, 1e-5) << "a positive angle turns clockwise on screen";
    // Half a turn takes the offset (0, -5) from the centre to (0, 5).
    const TVec2 above = RotatePoint2D(10, 5, 10, 10, 3.14159265f);
    EXPECT_NEAR(above.y, 15, 1e-5);
}

TEST_F(SpritesTest, ScaleMoveAndSize)
{
    T3D_Sprite* sprite = Add(10, 10);
    sprite->AddQuad(255, 10, 10, 20, 0, 0, 0, 1, 1);
    // Scales about the quad's own corner: x runs from 20 to 20 + 10 * 2 = 40, and quad 0 stays as
    // it is.
    sprite->ScaleQuad(1, 2, 3);
    EXPECT_EQ(Positions(*sprite), (std::vector<float>{0, 0, 10, 0, 10, 10, 0, 10, 20, 0, 40, 0, 40, 30, 20, 30}));
    // Scaling quad 0 takes the other quad along: its x range 20 to 40 becomes 10 to 20.
    sprite->ScaleQuad(0, 0.5f, 0.5f);
    EXPECT_EQ(Positions(*sprite), (std::vector<float>{0, 0, 5, 0, 5, 5, 0, 5, 10, 0, 20, 0, 20, 15, 10, 15}));
    sprite->SetPosition(1, 2);
    EXPECT_EQ(sprite->Vertices[4].X, 11);

    // quad -1 on several quads stretches everything about the smallest corner.
    sprite->SetSize(-1, 38, 30);
    // Before the call the sprite spans 20 x 15 from (1, 2), so the factors are 38 / 20 = 1.9 and
    // 30 / 15 = 2. Quad 1 starts at 1 + 10 * 1.9 = 20.
    EXPECT_EQ(Positions(*sprite), (std::vector<float>{1, 2, 10.5f, 2, 10.5f, 12, 1, 12, 20, 2, 39, 2, 39, 32, 20, 32}));
    EXPECT_EQ(sprite->Width, 38);
    sprite->SetSize(1, 4, 4);
    EXPECT_EQ(sprite->Vertices[6].X, 24);
    EXPECT_EQ(sprite->Vertices[6].Y, 6);

    T3D_Sprite* single = Add(10, 10);
    single->SetSize(-1, 30, 40);
    EXPECT_EQ(Positions(*single), (std::vector<float>{0, 0, 30, 0, 30, 40, 0, 40})) << "one quad: quad 0";
}

TEST_F(SpritesTest, ResizeKeepsTheTextureScale)
{
    T3D_Sprite* sprite = Add(10, 20);
    sprite->SetUV(0, 0.25f, 0.5f, 0.5f, 1);
    sprite->ResizeQuadKeepScale(0, 20, 10);
    EXPECT_EQ(Positions(*sprite), (std::vector<float>{0, 0, 20, 0, 20, 10, 0, 10}));
    // Twice the width doubles the u span from 0.25 to 0.5, and half the height halves the v span
    // from 0.5 to 0.25; both now end at 0.75.
    EXPECT_EQ(TexCoords(*sprite), (std::vector<float>{0.25f, 0.5f, 0.75f, 0.5f, 0.75f, 0.75f, 0.25f, 0.75f}));
    // Quad 3 does not exist, so nothing may change.
    sprite->ResizeQuadKeepScale(3, 1, 1);
    EXPECT_EQ(sprite->Width, 20);
}

// The start-up loader's thread creates the screens' sprites and meshes while
// the main thread draws the loading window from the same lists; a slot added
// there may move a list under a look-up here. The sanitizer builds report the
// read of a moved list.
TEST_F(SpritesTest, AddedOnAnotherThreadWhileLookedUpOnThisOne)
{
    const int32_t sprite = Render->Sprite_Add(1, 1);
    const int32_t mesh = Render->Mesh_Add(VERTEX_FORMAT_UNDEFINED, "First", 1);
    // These addresses are the reference for the loop below: a list may move its slots, but the
    // objects they refer to have to stay put.
    T3D_Sprite* const firstSprite = Render->Sprite_Get(sprite);
    T3D_Mesh* const firstMesh = Render->Mesh_Get(mesh);
    std::atomic<bool> done{false};
    std::thread loader([&] {
        for (int i = 0; i < 3000; i++) {
            Render->Sprite_Add(1, 1);
            Render->Mesh_Add(VERTEX_FORMAT_UNDEFINED, "", 1);
        }
        // Set last, so that the look-ups go on for as long as slots are being added.
        done = true;
    });
    bool same = true;
    while (!done)
        same = same && Render->Sprite_Get(sprite) == firstSprite && Render->Mesh_Get(mesh) == firstMesh;
    // Must come before the end of the test, because destroying a thread that is still joinable
    // terminates the program.
    loader.join();
    EXPECT_TRUE(same);
    EXPECT_EQ(Render->SpriteCount, 3001);
}

} // namespace
