#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>

#include "platform/os/OS.h"
#include "render/QX9_Render_Passes.h"
#include "render/QX9_Render_Scenes.h"
#include "render/QX9_Render_StateKey.h"
#include "tests/render/RenderTestSupport.h"
#include "tools/TextureFiles.h"

class PassesDeviceTest : public TDeviceRenderTest {
protected:
    // A pass of a new scene drawing the texture over a width x height target
    // with the installation's screen vertex shader and the given pixel
    // shader, point-filtered; with squareSource the quad reads the upper
    // height / width part of the texture, as the interface overlay does.
    T3D_RenderPass* ScreenPass(const std::string& sceneName, int32_t width, int32_t height,
                               const std::string& pixelShader, int32_t texture, uint8_t squareSource = 0)
    {
        const std::string shaders = OS_ToProgramPath(DUSKMARCH_INSTALL) + "\\Interface\\Shaders\\";
        T3D_Scene* scene = Render->Scene_Get(Render->Scene_Add(sceneName));
        T3D_RenderPass* pass =
            scene->Passes[static_cast<size_t>(scene->AddPass(sceneName, D3DFMT_A8R8G8B8, 0, width, height))];
        pass->SetScreenProjection(squareSource);
        pass->SetShader(shaders + "Screen_VS.bin", 1, 0xFFFFFFFFu);
        pass->SetShader(shaders + pixelShader, 0, 0xFFFFFFFFu);
        pass->SetTextureIndex(texture, 0, 1, 0xFFFFFFFFu);
        pass->SetRenderState(RSK_CULL, 0);
        pass->SetRenderState(RSK_FILTER(0), 0);
        pass->SetRenderState(RSK_DEPTHTEST, 0);
        return pass;
    }
    T3D_RenderPass* ScreenPass(const std::string& sceneName, int32_t side, const std::string& pixelShader,
                               int32_t texture)
    {
        return ScreenPass(sceneName, side, side, pixelShader, texture);
    }
    // Renders the pass's scene and reads the width x height corner of its
    // target back, row by row (a target of other sizes is a square).
    std::vector<uint32_t> RenderAndRead(T3D_RenderPass* pass, int32_t width, int32_t height)
    {
        try {
            pass->Scene->Render(false);
        } catch (const TRenderFatalStop&) {
            ADD_FAILURE() << GetEngineErrorText();
            return {};
        }
        const T3D_Texture* target = Render->Textures[static_cast<size_t>(pass->TargetTexture)];
        const int32_t copy = Render->Texture_Create(TEXTURE_OFFSCREEN, target->DeviceWidth, target->DeviceHeight, 1,
                                                    D3DFMT_A8R8G8B8, 0);
        Render->Texture_CopyRenderTarget(pass->TargetTexture, copy);
        std::vector<uint32_t> pixels(static_cast<size_t>(width * height));
        for (int32_t y = 0; y < height; y++)
            for (int32_t x = 0; x < width; x++)
                Render->Texture_ReadPixel(copy, x, y, &pixels[static_cast<size_t>(y * width + x)]);
        return pixels;
    }
    std::vector<uint32_t> RenderAndRead(T3D_RenderPass* pass, int32_t side) { return RenderAndRead(pass, side, side); }
    // A side x side texture whose upper shown rows hold blocks of colour
    // with noise over them (edges of every direction and texel-to-texel
    // steps), white below.
    int32_t NoisyPicture(const std::string& name, int32_t side, int32_t shown)
    {
        std::vector<uint8_t> bgra(static_cast<size_t>(side * side * 4), 255);
        uint32_t seed = 12345;
        for (int32_t y = 0; y < shown; y++)
            for (int32_t x = 0; x < side; x++) {
                uint8_t* p = &bgra[static_cast<size_t>(y * side + x) * 4];
                for (int32_t c = 0; c < 3; c++) {
                    seed = seed * 1103515245u + 12345u;
                    p[c] = static_cast<uint8_t>(((x / 7 + y / 5 + c) % 3) * 90 + (seed >> 24) % 40);
                }
            }
        return Render->Texture_Load(Write(name, TextureFiles::MakeTGA32(side, side, bgra)));
    }
};

// The full-screen quad puts texel centres on pixel centres: a 4 x 4 texture
// drawn point-filtered into a 4 x 4 target comes back texel for texel.
TEST_F(PassesDeviceTest, ScreenQuadReproducesEveryTexel)
{
    std::vector<uint8_t> bgra(4 * 4 * 4);
    for (size_t i = 0; i < 16; i++) {
        bgra[i * 4 + 0] = static_cast<uint8_t>(i * 16);
        bgra[i * 4 + 1] = static_cast<uint8_t>(255 - i * 16);
        bgra[i * 4 + 2] = static_cast<uint8_t>((i * 37) & 255);
        bgra[i * 4 + 3] = 255;
    }
    const int32_t texture = Render->Texture_Load(Write("Texels.tga", TextureFiles::MakeTGA32(4, 4, bgra)));
    T3D_RenderPass* pass = ScreenPass("COPY", 4, "Screen_PS.bin", texture);
    const std::vector<uint32_t> pixels = RenderAndRead(pass, 4);
    ASSERT_EQ(pixels.size(), 16u);
    for (int32_t y = 0; y < 4; y++)
        for (int32_t x = 0; x < 4; x++) {
            uint32_t expected = 0;
            std::memcpy(&expected, &bgra[static_cast<size_t>(y * 4 + x) * 4], 4);
            EXPECT_EQ(pixels[static_cast<size_t>(y * 4 + x)], expected) << x << "," << y;
        }
    EXPECT_EQ(pass->DrawCalls, 1);
}

// A 2D list of overlapping, half-transparent sprites in runs of equal state,
// the runs broken by texture changes and clip changes: drawn run by run it
// gives the same pixels as sprite by sprite, with one draw per run.
TEST_F(PassesDeviceTest, TwoDimensionalRunsDrawAsOneCallEach)
{
    constexpr int32_t Side = 32;
    const std::string shaders = OS_ToProgramPath(DUSKMARCH_INSTALL) + "\\Interface\\Shaders\\";
    std::vector<int32_t> textures;
    for (uint32_t colour : {0xFFFF4020u, 0xFF20C0FFu}) {
        std::vector<uint8_t> bgra(4 * 4 * 4);
        for (size_t i = 0; i < 16; i++)
            std::memcpy(&bgra[i * 4], &colour, 4);
        textures.push_back(Render->Texture_Load(
            Write("T" + std::to_string(textures.size()) + ".tga", TextureFiles::MakeTGA32(4, 4, bgra))));
    }
    T3D_Scene* scene = Render->Scene_Get(Render->Scene_Add("2D"));
    T3D_RenderPass* pass = scene->Passes[static_cast<size_t>(scene->AddPass("GUI", D3DFMT_A8R8G8B8, 0, Side, Side))];
    pass->SetDraw2D(1);
    pass->SetRenderState(RSK_DEPTHTEST, 0);
    auto sprite = [&](int32_t texture) {
        const int32_t index = Render->Sprite_Add(0, 0);
        T3D_Sprite* s = Render->Sprite_Get(index);
        s->AddQuad(-1, 10, 10, 0, 0, 0, 0, 1, 1);
        s->AddQuad(-1, 6, 6, 3, 3, 0, 0, 1, 1);
        s->SetStageTexture(textures[static_cast<size_t>(texture)], 0, 1);
        s->SetShader(shaders + "Sprite_VS.bin", "GUI", 1);
        s->SetShader(shaders + "Sprite_PS.bin", "GUI", 0);
        s->SetRenderState(RSK_ALPHAMODE, static_cast<int32_t>(RSK_ALPHA_BLEND));
        s->SetRenderState(RSK_SRCBLEND, 2);
        s->SetRenderState(RSK_DESTBLEND, 2);
        s->SetRenderState(RSK_CULL, 0x4);
        return index;
    };
    const int32_t a = sprite(0), b = sprite(1);
    auto clip = [&](int32_t l, int32_t t, int32_t r, int32_t bottom) {
        T2DDrawItem item;
        item.Kind = DRAWITEM_CLIP;
        item.Values[0] = l;
        item.Values[1] = t;
        item.Values[2] = r;
        item.Values[3] = bottom;
        scene->AddDrawItem(item);
    };
    // Runs: a a a | b b | a (clipped) a | a (unclipped) b -> 5 draws.
    auto queue = [&] {
        Render->Sprite_Draw(scene->Index, a, 0, 0, 160);
        Render->Sprite_Draw(scene->Index, a, 4, 2, 160);
        Render->Sprite_Draw(scene->Index, a, 8, 4, 160);
        Render->Sprite_Draw(scene->Index, b, 6, 6, 120);
        Render->Sprite_Draw(scene->Index, b, 12, 8, 120);
        clip(2, 2, 24, 20);
        Render->Sprite_Draw(scene->Index, a, 14, 12, 200);
        Render->Sprite_Draw(scene->Index, a, 18, 14, 90);
        clip(-1, 0, -1, 0);
        Render->Sprite_Draw(scene->Index, a, 20, 20, 140);
        Render->Sprite_Draw(scene->Index, b, 22, 22, 140);
    };
    auto draw = [&](uint8_t batch) {
        pass->Batch2D = batch;
        pass->DrawCalls = 0;
        queue();
        return RenderAndRead(pass, Side);
    };
    const std::vector<uint32_t> single = draw(0);
    const int32_t singleCalls = pass->DrawCalls;
    const std::vector<uint32_t> batched = draw(1);
    EXPECT_EQ(singleCalls, 9);
    EXPECT_EQ(pass->DrawCalls, 5);
    EXPECT_TRUE(batched == single);
    // Not a blank picture: both textures and the blending show.
    EXPECT_GT(std::count(single.begin(), single.end(), single[static_cast<size_t>(Side * Side - 1)]), 0);
    EXPECT_NE(single[static_cast<size_t>(1 * Side + 1)], single[static_cast<size_t>(9 * Side + 14)]);
}

// A sprite without shaders of its own for the pass draws with the renderer's
// default 2D shaders (the installation's textured sprite shaders here),
// wherever it stands in the list: first, after a sprite with a shader that
// paints flat green, and with only a pixel shader of its own (the default
// vertex shader then). Without defaults such a sprite is not drawn at all.
TEST_F(PassesDeviceTest, SpritesWithoutShadersDrawWithTheDefault2DShaders)
{
    constexpr int32_t Side = 32;
    constexpr uint32_t Red = 0xFFFF0000u, Green = 0xFF00FF00u, Black = 0xFF000000u;
    const std::string shaders = OS_ToProgramPath(DUSKMARCH_INSTALL) + "\\Interface\\Shaders\\";
    const std::string text = "//GLSL-PS\nvoid ps_main() { oC0 = vec4(0.0, 1.0, 0.0, 1.0); }\n";
    const std::string green = Write("Green_PS.bin", std::vector<uint8_t>(text.begin(), text.end()));
    std::vector<uint8_t> bgra(4 * 4 * 4);
    for (size_t i = 0; i < 16; i++)
        std::memcpy(&bgra[i * 4], &Red, 4);
    const int32_t red = Render->Texture_Load(Write("Red.tga", TextureFiles::MakeTGA32(4, 4, bgra)));
    T3D_Scene* scene = Render->Scene_Get(Render->Scene_Add("2D"));
    T3D_RenderPass* pass = scene->Passes[static_cast<size_t>(scene->AddPass("GUI", D3DFMT_A8R8G8B8, 0, Side, Side))];
    pass->SetDraw2D(1);
    pass->SetRenderState(RSK_DEPTHTEST, 0);
    auto sprite = [&](bool ownVertexShader, const std::string& pixelShader) {
        const int32_t index = Render->Sprite_Add(8, 8);
        T3D_Sprite* s = Render->Sprite_Get(index);
        s->SetStageTexture(red, 0, 1);
        if (ownVertexShader)
            s->SetShader(shaders + "Sprite_VS.bin", "GUI", 1);
        if (!pixelShader.empty())
            s->SetShader(pixelShader, "GUI", 0);
        s->SetRenderState(RSK_CULL, 0x4);
        return index;
    };
    const int32_t bare = sprite(false, ""), painted = sprite(true, green);
    const int32_t half = sprite(false, shaders + "Sprite_PS.bin");
    auto draw = [&] {
        Render->Sprite_Draw(scene->Index, bare, 0, 0, -1);
        Render->Sprite_Draw(scene->Index, painted, 8, 0, -1);
        Render->Sprite_Draw(scene->Index, bare, 16, 0, -1);
        Render->Sprite_Draw(scene->Index, half, 24, 0, -1);
        return RenderAndRead(pass, Side);
    };
    const struct {
        bool Defaults;
        uint32_t First, Painted, AfterPainted, OwnPixelShader;
    } cases[] = {
        {true, Red, Green, Red, Red},
        {false, Black, Green, Black, Black},
    };
    for (const auto& c : cases) {
        Render->Default2DVertexShader = Render->Default2DPixelShader = -1;
        if (c.Defaults)
            Render->SetDefault2DShaders(shaders + "Sprite_VS.bin", shaders + "Sprite_PS.bin");
        const std::vector<uint32_t> pixels = draw();
        ASSERT_EQ(pixels.size(), static_cast<size_t>(Side * Side));
        auto at = [&](int32_t x) { return pixels[static_cast<size_t>(4 * Side + x)]; };
        EXPECT_EQ(at(4), c.First) << "defaults " << c.Defaults;
        EXPECT_EQ(at(12), c.Painted) << "defaults " << c.Defaults;
        EXPECT_EQ(at(20), c.AfterPainted) << "defaults " << c.Defaults;
        EXPECT_EQ(at(28), c.OwnPixelShader) << "defaults " << c.Defaults;
    }
}

// The installation's blur: a lit column spreads over its neighbours as a bell
// two taps wide, nine taps across, the taps two Blur_Radius pixels apart. The
// constants reach the shader in the registers the pass names: "Source_Size"
// 0, "Blur_Radius" 1, and its two steps tell themselves apart by "Blur_Step" 2.
TEST_F(PassesDeviceTest, BlurSpreadsALitColumnByItsRadius)
{
    constexpr int32_t Side = 64, Lit = 32;
    std::vector<uint8_t> bgra(Side * Side * 4, 0);
    for (int32_t y = 0; y < Side; y++) {
        uint8_t* p = &bgra[static_cast<size_t>(y * Side + Lit) * 4];
        p[0] = p[1] = p[2] = 255;
    }
    for (size_t i = 3; i < bgra.size(); i += 4)
        bgra[i] = 255;
    const int32_t texture = Render->Texture_Load(Write("Column.tga", TextureFiles::MakeTGA32(Side, Side, bgra)));

    // Columns and the grey each should get (of 255): the tap k steps away
    // weighs exp(-k * k / 8) of the nine taps' 4.9, and nothing lies
    // beyond the fourth tap.
    const struct {
        float Radius;
        int32_t Column;
        int32_t Grey;
    } cases[] = {{1, Lit, 52},      {1, Lit + 2, 46},  {1, Lit - 4, 31}, {1, Lit + 8, 7},
                 {1, Lit - 10, 0},  {2, Lit, 52},      {2, Lit - 4, 46}, {2, Lit + 8, 31},
                 {2, Lit - 16, 7},  {2, Lit + 20, 0}};
    for (const auto& c : cases) {
        T3D_RenderPass* pass = ScreenPass("BLUR" + std::to_string(c.Radius), Side, "Blur_PS.bin", texture);
        pass->SetConstantName(CONSTANT_PIXEL, 0, "Source_Size", 1);
        pass->SetConstantName(CONSTANT_PIXEL, 1, "Blur_Radius", 1);
        pass->Scene->Constants.SetFloat(CONSTANT_PIXEL, 0, "Source_Size", Side, 1);
        pass->Scene->Constants.SetFloat(CONSTANT_PIXEL, 1, "Blur_Radius", c.Radius, 1);
        pass->SetConstantName(CONSTANT_PIXEL, 2, "Blur_Step", 1);
        pass->SetQuadSteps(2, "Blur_Step");
        const std::vector<uint32_t> pixels = RenderAndRead(pass, Side);
        ASSERT_EQ(pixels.size(), static_cast<size_t>(Side * Side));
        EXPECT_NEAR(static_cast<int32_t>(pixels[static_cast<size_t>(Side / 2 * Side + c.Column)] & 0xFF), c.Grey, 3)
            << "radius " << c.Radius << ", column " << c.Column;
    }
}

// The blur in its two steps, rows then columns, against the 9 x 9 grid of
// taps drawn at once with the same bell, over a picture in the upper part of
// a square (the map's backdrop) whose lower part is white. The grid reads
// only the picture: a tap beyond it reads the picture's edge. The two agree
// within 1 of 255 per channel over the whole picture, its edges too, and
// the lowest rows take nothing of the white below them.
TEST_F(PassesDeviceTest, BlurInTwoStepsIsTheGridOfTapsOverThePicture)
{
    constexpr int32_t Side = 64, Shown = 40;
    const int32_t texture = NoisyPicture("Picture.tga", Side, Shown);
    // The grid over the picture: every tap clamped to its texel centres.
    const std::string grid = Write("Grid_PS.bin", [] {
        const std::string text = "//GLSL-PS\n"
                                 "void ps_main() {\n"
                                 "    vec2 texels = vec2(textureSize(s0, 0));\n"
                                 "    vec2 step = vec2(1.0, texels.x / texels.y) * (2.0 * PC[1].x / PC[0].x);\n"
                                 "    vec2 low = 0.5 / texels;\n"
                                 "    vec2 high = vec2(1.0, PC[3].x) - low;\n"
                                 "    vec4 sum = vec4(0.0);\n"
                                 "    float weights = 0.0;\n"
                                 "    for (int y = -4; y <= 4; y++)\n"
                                 "        for (int x = -4; x <= 4; x++) {\n"
                                 "            float w = exp(-float(x * x + y * y) / 8.0);\n"
                                 "            sum += texture(s0, clamp(v_T0.xy + vec2(x, y) * step, low, high)) * w;\n"
                                 "            weights += w;\n"
                                 "        }\n"
                                 "    oC0 = sum / weights;\n"
                                 "}\n";
        return std::vector<uint8_t>(text.begin(), text.end());
    }());
    const std::string shaders = OS_ToProgramPath(DUSKMARCH_INSTALL) + "\\Interface\\Shaders\\";
    const struct {
        const char* Name;
        int32_t Filter;
    } filters[] = {{"point", 0}, {"linear", 1}};
    for (const auto& filter : filters) {
        SCOPED_TRACE(filter.Name);
        std::vector<uint32_t> pictures[2];
        for (int32_t steps = 0; steps < 2; steps++) {
            const std::string name = std::string("BLUR_") + filter.Name + std::to_string(steps);
            T3D_RenderPass* pass = ScreenPass(name, Side, Shown, "Blur_PS.bin", texture, 1);
            pass->SetRenderState(RSK_FILTER(0), filter.Filter);
            pass->SetConstantName(CONSTANT_PIXEL, 0, "Source_Size", 1);
            pass->SetConstantName(CONSTANT_PIXEL, 1, "Blur_Radius", 1);
            T3D_ShaderConstant& constants = pass->Scene->Constants;
            constants.SetFloat(CONSTANT_PIXEL, 0, "Source_Size", Side, 1);
            constants.SetFloat(CONSTANT_PIXEL, 1, "Blur_Radius", 1.2f, 1);
            if (steps == 1) {
                pass->SetConstantName(CONSTANT_PIXEL, 2, "Blur_Step", 1);
                pass->SetQuadSteps(2, "Blur_Step");
            } else {
                pass->Shaders.clear();
                pass->SetShader(shaders + "Screen_VS.bin", 1, 0xFFFFFFFFu);
                pass->SetShader(grid, 0, 0xFFFFFFFFu);
                pass->SetConstantName(CONSTANT_PIXEL, 3, "Picture_End", 1);
                constants.SetFloat(CONSTANT_PIXEL, 3, "Picture_End", static_cast<float>(Shown) / Side, 1);
            }
            pictures[steps] = RenderAndRead(pass, Side, Shown);
            ASSERT_EQ(pictures[steps].size(), static_cast<size_t>(Side * Shown));
        }
        int32_t most = 0;
        for (size_t i = 0; i < pictures[0].size(); i++)
            for (int32_t shift : {0, 8, 16}) {
                const int32_t a = static_cast<int32_t>((pictures[0][i] >> shift) & 0xFF);
                const int32_t b = static_cast<int32_t>((pictures[1][i] >> shift) & 0xFF);
                most = std::max(most, std::abs(a - b));
                ASSERT_LE(std::abs(a - b), 1) << "pixel " << i % Side << "," << i / Side;
            }
        std::printf("blur in two steps (%s filter): at most %d of 255 from the grid\n", filter.Name, most);
    }
}

// The blur drawn for a frame of bands round an inner hole (the camp's
// backdrop) over a picture in the upper part of a square: the rows step only
// in the rows the columns step reaches from the bands. The bands hold the
// texels of the whole blur bit for bit; a reach too short would change those
// at their inner edges, so the rows step is indeed drawn in part. A drawing
// for the whole target afterwards is a new one, not the kept bands.
TEST_F(PassesDeviceTest, BlurDrawnInBandsHoldsTheWholeBlursTexels)
{
    constexpr int32_t Side = 96, Shown = 64, Band = 8;
    const int32_t texture = NoisyPicture("Bands.tga", Side, Shown);
    // Four taps 2 x 1.2 rows apart, the linear filter's row and one of room.
    constexpr int32_t Reach = 12;
    const std::vector<TRect> bands = {
        {0, 0, Side, Band}, {0, Band, Band, Shown - Band}, {Side - Band, Band, Side, Shown - Band},
        {0, Shown - Band, Side, Shown}};
    const auto blur = [&](const std::string& name, int32_t reach) {
        T3D_RenderPass* pass = ScreenPass(name, Side, Shown, "Blur_PS.bin", texture, 1);
        pass->SetRenderState(RSK_FILTER(0), 1);
        pass->SetConstantName(CONSTANT_PIXEL, 0, "Source_Size", 1);
        pass->SetConstantName(CONSTANT_PIXEL, 1, "Blur_Radius", 1);
        pass->SetConstantName(CONSTANT_PIXEL, 2, "Blur_Step", 1);
        pass->SetQuadSteps(2, "Blur_Step", reach);
        pass->Scene->Constants.SetFloat(CONSTANT_PIXEL, 0, "Source_Size", Side, 1);
        pass->Scene->Constants.SetFloat(CONSTANT_PIXEL, 1, "Blur_Radius", 1.2f, 1);
        return pass;
    };
    const auto inside = [](const std::vector<TRect>& rects, int32_t x, int32_t y) {
        return std::any_of(rects.begin(), rects.end(), [&](const TRect& r) {
            return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
        });
    };
    // Texels of the rectangles that differ from the whole blur's.
    const auto differing = [&](const std::vector<uint32_t>& whole, const std::vector<uint32_t>& drawn,
                               const std::vector<TRect>& rects) {
        int32_t count = 0;
        for (int32_t y = 0; y < Shown; y++)
            for (int32_t x = 0; x < Side; x++)
                if (inside(rects, x, y) && whole[static_cast<size_t>(y * Side + x)] !=
                                               drawn[static_cast<size_t>(y * Side + x)])
                    count++;
        return count;
    };
    const std::vector<uint32_t> whole = RenderAndRead(blur("WHOLE", Reach), Side, Shown);
    ASSERT_EQ(whole.size(), static_cast<size_t>(Side * Shown));

    T3D_RenderPass* banded = blur("BANDED", Reach);
    banded->ShownPart = bands;
    const std::vector<uint32_t> inBands = RenderAndRead(banded, Side, Shown);
    ASSERT_EQ(inBands.size(), whole.size());
    EXPECT_EQ(differing(whole, inBands, bands), 0);
    // Nothing drew in the hole.
    const size_t centre = static_cast<size_t>(Shown / 2 * Side + Side / 2);
    EXPECT_NE(inBands[centre], whole[centre]);

    T3D_RenderPass* tooShort = blur("SHORT", 0);
    tooShort->ShownPart = bands;
    EXPECT_GT(differing(whole, RenderAndRead(tooShort, Side, Shown), bands), 0);

    banded->ShownPart.clear();
    const std::vector<uint32_t> again = RenderAndRead(banded, Side, Shown);
    ASSERT_EQ(again.size(), whole.size());
    EXPECT_EQ(differing(whole, again, {{0, 0, Side, Shown}}), 0);
}

// The interface overlay on a screen smaller than the interface: one-texel
// dark strokes on paper, rows of horizontal ones over columns of vertical
// ones, four texels apart so that every phase against the 1.17 scale comes
// up. Each stroke keeps nearly all its contrast in some screen row or column
// (linear sampling left some at 41 %). At the interface's own size the
// overlay copies the target texel for pixel.
TEST_F(PassesDeviceTest, InterfaceOverlayKeepsOneTexelStrokes)
{
    constexpr int32_t Side = 512, Split = 200;
    constexpr uint32_t Paper = 0xFFD8C8A0u, Ink = 0xFF201810u;
    std::vector<uint8_t> bgra(Side * Side * 4);
    auto ink = [](int32_t x, int32_t y) { return y < Split ? y % 4 == 1 : x % 4 == 1; };
    for (int32_t y = 0; y < Side; y++)
        for (int32_t x = 0; x < Side; x++) {
            const uint32_t colour = ink(x, y) ? Ink : Paper;
            std::memcpy(&bgra[static_cast<size_t>(y * Side + x) * 4], &colour, 4);
        }
    const int32_t texture = Render->Texture_Load(Write("Strokes.tga", TextureFiles::MakeTGA32(Side, Side, bgra)));
    const int32_t paperGreen = (Paper >> 8) & 0xFF, inkGreen = (Ink >> 8) & 0xFF;

    const struct {
        int32_t Width, Height;
    } screens[] = {{437, 350}, {Side, 256}};
    for (const auto& screen : screens) {
        SCOPED_TRACE(std::to_string(screen.Width) + " x " + std::to_string(screen.Height));
        T3D_RenderPass* pass = ScreenPass("OVERLAY" + std::to_string(screen.Width), screen.Width, screen.Height,
                                          "Scale_PS.bin", texture, 1);
        // Filtered as the game's overlay is.
        pass->SetRenderState(RSK_FILTER(0), 1);
        const std::vector<uint32_t> pixels = RenderAndRead(pass, screen.Width, screen.Height);
        ASSERT_EQ(pixels.size(), static_cast<size_t>(screen.Width * screen.Height));
        auto green = [&](int32_t x, int32_t y) {
            return static_cast<int32_t>((pixels[static_cast<size_t>(y * screen.Width + x)] >> 8) & 0xFF);
        };
        if (screen.Width == Side) {
            for (int32_t y = 0; y < screen.Height; y++)
                for (int32_t x = 0; x < screen.Width; x++)
                    ASSERT_EQ(pixels[static_cast<size_t>(y * screen.Width + x)], ink(x, y) ? Ink : Paper)
                        << x << "," << y;
            continue;
        }
        const double scale = static_cast<double>(Side) / screen.Width;
        // The darkest of the screen rows (columns) around a stroke, as a
        // share of the stroke's own contrast.
        auto kept = [&](int32_t texel, bool rows) {
            const int32_t at = static_cast<int32_t>((texel + 0.5) / scale);
            int32_t darkest = 255;
            for (int32_t p = at - 1; p <= at + 1; p++)
                darkest = std::min(darkest, rows ? green(screen.Width / 2, p) : green(p, screen.Height * 3 / 4));
            return static_cast<double>(paperGreen - darkest) / (paperGreen - inkGreen);
        };
        for (int32_t row = 1; row + 2 < Split; row += 4)
            EXPECT_GE(kept(row, true), 0.9) << "row " << row;
        for (int32_t column = 1; column + 2 < Side; column += 4)
            EXPECT_GE(kept(column, false), 0.9) << "column " << column;
        // And the paper between two strokes stays paper in some row: the
        // strokes are not just smeared darker.
        for (int32_t row = 1; row + 6 < Split; row += 4) {
            bool paper = false;
            for (int32_t p = static_cast<int32_t>((row + 1) / scale); p < static_cast<int32_t>((row + 4) / scale); p++)
                paper = paper || green(screen.Width / 2, p) >= paperGreen - 8;
            EXPECT_TRUE(paper) << "after row " << row;
        }
    }
}

// A drawing samples only the textures it names. Its program adds what
// stages 0 and 1 hold; the second drawing names a texture on stage 0 only,
// after a first that names one on stage 1 too, so on stage 1 it must read
// nothing (black), whatever the first left bound there: in the same 2D
// list, among the same pass's meshes, or in the pass drawn before it. And
// the texture a stage shows is the one its slot holds now: a slot freed and
// loaded again between two frames, or a device lost and restored between
// them, binds anew.
TEST_F(PassesDeviceTest, DrawingsSampleOnlyTheTexturesTheyName)
{
    constexpr int32_t Side = 16;
    constexpr uint32_t Red = 0xFF800000u, Green = 0xFF008000u, Blue = 0xFF000080u, Yellow = Red | Green;
    const std::string shaders = OS_ToProgramPath(DUSKMARCH_INSTALL) + "\\Interface\\Shaders\\";
    const auto text = [&](const std::string& name, const std::string& source) {
        return Write(name, std::vector<uint8_t>(source.begin(), source.end()));
    };
    const std::string addPS =
        text("Add_PS.bin", "//GLSL-PS\nvoid ps_main() { oC0 = vec4(texture(s0, v_T0.xy).rgb + "
                           "texture(s1, v_T0.xy).rgb, 1.0); }\n");
    const std::string clipVS =
        text("Clip_VS.bin", "//GLSL-VS\nvoid vs_main() { oPos = vec4(POSITION.xyz, 1.0); v_T0 = TEXCOORD0; }\n");
    const auto solid = [&](const std::string& name, uint32_t colour) {
        std::vector<uint8_t> bgra(4 * 4 * 4);
        for (size_t i = 0; i < 16; i++)
            std::memcpy(&bgra[i * 4], &colour, 4);
        return Render->Texture_Load(Write(name, TextureFiles::MakeTGA32(4, 4, bgra)));
    };
    const int32_t red = solid("Red.tga", Red), green = solid("Green.tga", Green);
    int32_t scenes = 0;
    // A new scene with one 2D pass, its sprites drawn with the adding program.
    const auto listPass = [&] {
        const std::string name = "LIST" + std::to_string(scenes++);
        T3D_Scene* scene = Render->Scene_Get(Render->Scene_Add(name));
        T3D_RenderPass* pass =
            scene->Passes[static_cast<size_t>(scene->AddPass(name, D3DFMT_A8R8G8B8, 0, Side, Side))];
        pass->SetDraw2D(1);
        pass->SetRenderState(RSK_DEPTHTEST, 0);
        return pass;
    };
    // An 8 x 8 sprite of the pass with the given textures on stages 0 and 1
    // (-1: none).
    const auto sprite = [&](const T3D_RenderPass* pass, int32_t stage0, int32_t stage1) {
        const int32_t index = Render->Sprite_Add(8, 8);
        T3D_Sprite* s = Render->Sprite_Get(index);
        s->SetStageTexture(stage0, 0, 1);
        if (stage1 >= 0)
            s->SetStageTexture(stage1, 1, 1);
        s->SetShader(shaders + "Sprite_VS.bin", pass->Name, 1);
        s->SetShader(addPS, pass->Name, 0);
        s->SetRenderState(RSK_CULL, 0);
        return index;
    };
    // The pixels at (x, 4) of the pass's target after its scene's frame.
    const auto probe = [&](T3D_RenderPass* pass, std::initializer_list<int32_t> xs) {
        const std::vector<uint32_t> pixels = RenderAndRead(pass, Side);
        std::vector<uint32_t> at;
        for (int32_t x : xs)
            at.push_back(pixels.size() == static_cast<size_t>(Side * Side) ? pixels[static_cast<size_t>(4 * Side + x)]
                                                                            : 0);
        return at;
    };
    using TPixels = std::vector<uint32_t>;
    const struct {
        const char* Drawing;
        std::function<TPixels()> Draw; // the pixels probed
        TPixels Expected;
    } cases[] = {
        {"a sprite after one with a texture on stage 1",
         [&] {
             T3D_RenderPass* pass = listPass();
             const int32_t both = sprite(pass, red, green), one = sprite(pass, red, -1);
             Render->Sprite_Draw(pass->Scene->Index, both, 0, 0, -1);
             Render->Sprite_Draw(pass->Scene->Index, one, 8, 0, -1);
             return probe(pass, {4, 12});
         },
         {Yellow, Red}},
        {"a mesh after one with a texture on stage 1",
         [&] {
             const std::string name = "MESHES";
             T3D_Scene* scene = Render->Scene_Get(Render->Scene_Add(name));
             T3D_RenderPass* pass =
                 scene->Passes[static_cast<size_t>(scene->AddPass(name, D3DFMT_A8R8G8B8, 0, Side, Side))];
             pass->SetShader(clipVS, 1, 1);
             pass->SetShader(addPS, 0, 1);
             pass->SetRenderState(RSK_CULL, 0);
             pass->SetRenderState(RSK_DEPTHTEST, 0);
             // The left half of the target, then the right half.
             for (const int32_t half : {0, 1}) {
                 T3D_VertexArray vertices(4);
                 const float x0 = half == 0 ? -1.0f : 0.0f;
                 const float xy[4][2] = {{x0, -1}, {x0 + 1, -1}, {x0 + 1, 1}, {x0, 1}};
                 for (size_t i = 0; i < 4; i++)
                     vertices[i].Position = {xy[i][0], xy[i][1], 0.5f};
                 const int32_t mesh = Render->Mesh_Add(MESH_TEXTURED, "Half" + std::to_string(half), 1);
                 Render->Mesh_Get(mesh)->ImportGeometry(vertices, {0, 1, 2, 0, 2, 3});
                 T3D_SceneMesh& instance = *scene->GetMesh(scene->AddMesh(mesh, "Half" + std::to_string(half)));
                 instance.GroupBits = 1;
                 instance.NoCull = 1;
                 instance.SortPriority = half; // the left one first
                 instance.StageTextures.push_back({red, 0, 1, 1});
                 if (half == 0)
                     instance.StageTextures.push_back({green, 1, 1, 1});
             }
             return probe(pass, {4, 12});
         },
         {Yellow, Red}},
        {"a screen quad after a pass that left a texture on stage 1",
         [&] {
             T3D_RenderPass* list = listPass();
             const int32_t both = sprite(list, red, green);
             T3D_Scene* scene = list->Scene;
             T3D_RenderPass* copy = scene->Passes[static_cast<size_t>(
                 scene->AddPass("COPY", D3DFMT_A8R8G8B8, 0, Side, Side))];
             copy->SetScreenProjection(0);
             copy->SetShader(shaders + "Screen_VS.bin", 1, 0xFFFFFFFFu);
             copy->SetShader(addPS, 0, 0xFFFFFFFFu);
             copy->SetTextureIndex(list->TargetTexture, 0, 1, 0xFFFFFFFFu);
             copy->SetRenderState(RSK_CULL, 0);
             copy->SetRenderState(RSK_DEPTHTEST, 0);
             Render->Sprite_Draw(scene->Index, both, 0, 0, -1);
             return probe(copy, {4});
         },
         {Yellow}},
        {"a sprite whose slot was freed and loaded again",
         [&] {
             T3D_RenderPass* pass = listPass();
             const int32_t slot = solid("Before.tga", Green);
             const int32_t one = sprite(pass, slot, -1);
             Render->Sprite_Draw(pass->Scene->Index, one, 0, 0, -1);
             TPixels seen = probe(pass, {4});
             Render->Texture_Free(slot, 1);
             EXPECT_EQ(solid("After.tga", Blue), slot) << "the slot is reused";
             Render->Sprite_Draw(pass->Scene->Index, one, 0, 0, -1);
             seen.push_back(probe(pass, {4})[0]);
             return seen;
         },
         {Green, Blue}},
        {"a sprite after the device was lost",
         [&] {
             T3D_RenderPass* pass = listPass();
             // Its image kept, so that the texture is filled again.
             Render->Texture_SetLoadOptions(TEXTURE_KEEP_DATA, 0);
             const int32_t kept = solid("Kept.tga", Red);
             Render->Texture_SetLoadOptions(0, 0);
             const int32_t one = sprite(pass, kept, -1);
             Render->Sprite_Draw(pass->Scene->Index, one, 0, 0, -1);
             TPixels seen = probe(pass, {4});
             D3D9Test_LoseDevice(2);
             bool restored = false;
             for (int frame = 0; frame < 5 && !restored; frame++)
                 restored = Render->CheckDevice();
             EXPECT_TRUE(restored);
             Render->Sprite_Draw(pass->Scene->Index, one, 0, 0, -1);
             seen.push_back(probe(pass, {4})[0]);
             return seen;
         },
         {Red, Red}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Draw(), c.Expected) << c.Drawing;
}

// A pass keeps its picture while nothing it draws with changed, and the
// digest that tells so keeps each mesh's buffer versions while no buffer
// anywhere changed. A mesh's buffer written, or given up for a new one
// (which may take the old one's address), reaches the next frame; a buffer
// of another mesh written leaves the picture kept.
TEST_F(PassesDeviceTest, ChangedMeshBuffersRedrawThePassThatDrawsThem)
{
    constexpr int32_t Side = 16;
    constexpr uint32_t Black = 0xFF000000u, Red = 0xFF800000u;
    const auto text = [&](const std::string& name, const std::string& source) {
        return Write(name, std::vector<uint8_t>(source.begin(), source.end()));
    };
    const std::string redPS = text("Red_PS.bin", "//GLSL-PS\nvoid ps_main() { oC0 = vec4(0.5, 0.0, 0.0, 1.0); }\n");
    const std::string clipVS = text("Clip_VS.bin", "//GLSL-VS\nvoid vs_main() { oPos = vec4(POSITION.xyz, 1.0); }\n");
    int32_t scenes = 0;
    struct TSetUp {
        T3D_RenderPass* Pass = nullptr;
        T3D_Mesh* Mesh = nullptr;  // the drawn quad, over the target's left half
        T3D_Mesh* Other = nullptr; // a mesh of another scene
    };
    const auto quadMesh = [&](const std::string& name) {
        T3D_VertexArray vertices(4);
        const float xy[4][2] = {{-1, -1}, {0, -1}, {0, 1}, {-1, 1}};
        for (size_t i = 0; i < 4; i++)
            vertices[i].Position = {xy[i][0], xy[i][1], 0.5f};
        const int32_t mesh = Render->Mesh_Add(MESH_TEXTURED, name, 1);
        Render->Mesh_Get(mesh)->ImportGeometry(vertices, {0, 1, 2, 0, 2, 3});
        return mesh;
    };
    // A scene of one pass drawing one instance of a new quad mesh.
    const auto quadScene = [&](T3D_Mesh*& mesh) {
        const std::string name = "BUFFERS" + std::to_string(scenes++);
        T3D_Scene* scene = Render->Scene_Get(Render->Scene_Add(name));
        T3D_RenderPass* pass =
            scene->Passes[static_cast<size_t>(scene->AddPass(name, D3DFMT_A8R8G8B8, 0, Side, Side))];
        pass->SetShader(clipVS, 1, 1);
        pass->SetShader(redPS, 0, 1);
        pass->SetRenderState(RSK_CULL, 0);
        pass->SetRenderState(RSK_DEPTHTEST, 0);
        const int32_t slot = quadMesh(name + "Quad");
        T3D_SceneMesh& instance = *scene->GetMesh(scene->AddMesh(slot, "Quad"));
        instance.GroupBits = 1;
        instance.NoCull = 1;
        mesh = Render->Mesh_Get(slot);
        return pass;
    };
    const auto setUp = [&] {
        TSetUp made;
        made.Pass = quadScene(made.Mesh);
        // Drawn once, so that its buffers are made.
        quadScene(made.Other)->Scene->Render(false);
        return made;
    };
    // The vertices moved by a target's half width to the right.
    const auto movedRight = [](const T3D_Mesh& mesh) {
        std::vector<uint8_t> bytes = mesh.Vertices;
        for (size_t at = 0; at + sizeof(float) <= bytes.size(); at += static_cast<size_t>(mesh.VertexStride)) {
            float x = 0;
            std::memcpy(&x, &bytes[at], sizeof x);
            x += 1;
            std::memcpy(&bytes[at], &x, sizeof x);
        }
        return bytes;
    };
    const auto fill = [](auto* buffer, const void* bytes, size_t size) {
        void* data = nullptr;
        ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, bytes, size);
        ASSERT_EQ(buffer->Unlock(), D3D_OK);
    };
    using TPixels = std::vector<uint32_t>;
    const struct {
        const char* Change;
        std::function<void(TSetUp&)> Make;
        int32_t Redrawn; // passes the frame after the change draws
        TPixels Expected; // at (4, 8) and (12, 8) then
    } cases[] = {
        {"its vertices rewritten",
         [&](TSetUp& s) {
             const std::vector<uint8_t> bytes = movedRight(*s.Mesh);
             fill(s.Mesh->VertexBuffer, bytes.data(), bytes.size());
         },
         1, {Black, Red}},
        {"its indices rewritten",
         [&](TSetUp& s) {
             const uint16_t none[6] = {0, 0, 0, 0, 0, 0};
             fill(s.Mesh->IndexBuffer, none, sizeof none);
         },
         1, {Black, Black}},
        {"its vertex buffer given up for a new one",
         [&](TSetUp& s) {
             const std::vector<uint8_t> bytes = movedRight(*s.Mesh);
             s.Mesh->VertexBuffer->Release();
             s.Mesh->VertexBuffer = nullptr;
             ASSERT_EQ(Render->Device->CreateVertexBuffer(static_cast<UINT>(bytes.size()), 0, 0, D3DPOOL_DEFAULT,
                                                          &s.Mesh->VertexBuffer, nullptr),
                       D3D_OK);
             fill(s.Mesh->VertexBuffer, bytes.data(), bytes.size());
         },
         1, {Black, Red}},
        {"another mesh's vertices rewritten",
         [&](TSetUp& s) {
             const std::vector<uint8_t> bytes = movedRight(*s.Other);
             fill(s.Other->VertexBuffer, bytes.data(), bytes.size());
         },
         0, {Red, Black}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Change);
        TSetUp s = setUp();
        EXPECT_EQ(RenderAndRead(s.Pass, Side)[8 * Side + 4], Red);
        s.Pass->Scene->Render(false);
        EXPECT_EQ(s.Pass->Scene->Stats.PassesRendered, 0) << "a frame without a change draws nothing";
        ASSERT_NE(s.Mesh->VertexBuffer, nullptr);
        c.Make(s);
        const TPixels pixels = RenderAndRead(s.Pass, Side);
        EXPECT_EQ(s.Pass->Scene->Stats.PassesRendered, c.Redrawn);
        ASSERT_EQ(pixels.size(), static_cast<size_t>(Side * Side));
        EXPECT_EQ((TPixels{pixels[8 * Side + 4], pixels[8 * Side + 12]}), c.Expected);
    }
}
