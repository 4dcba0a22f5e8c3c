// Block-compressed textures held decoded: the decoder's colours and alphas,
// and the same texture sampled decoded and compressed.
#include "platform/d3d9/D3D9_Internal.h"
#include "tests/platform/D3D9_TestDevice.h"

namespace {

struct TTexel {
    uint8_t R, G, B, A;
    bool operator==(const TTexel&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TTexel& t)
{
    return out << "(" << int(t.R) << "," << int(t.G) << "," << int(t.B) << "," << int(t.A) << ")";
}

// 5:6:5 end colours.
constexpr uint16_t Red565 = 0xF800, Blue565 = 0x001F;

// One block's bytes: the end colours and the first row's four 2-bit indices
// (the other rows index 0).
void ColourBlock(uint8_t* at, uint16_t c0, uint16_t c1, uint8_t firstRow)
{
    at[0] = static_cast<uint8_t>(c0);
    at[1] = static_cast<uint8_t>(c0 >> 8);
    at[2] = static_cast<uint8_t>(c1);
    at[3] = static_cast<uint8_t>(c1 >> 8);
    at[4] = firstRow;
    at[5] = at[6] = at[7] = 0;
}

std::vector<TTexel> Decode(D3DFORMAT format, const std::vector<uint8_t>& blocks, uint32_t width, uint32_t height)
{
    std::vector<TTexel> texels(static_cast<size_t>(width) * height, TTexel{1, 2, 3, 4});
    EXPECT_TRUE(D3D9_DecodeBlocks(format, blocks.data(), blocks.size(), width, height,
                                  reinterpret_cast<uint8_t*>(texels.data())));
    return texels;
}

} // namespace

TEST(D3D9Dxt, BlocksDecodeToTheirColoursAndAlphas)
{
    // First row indices 0, 1, 2, 3.
    const uint8_t ramp = 0b11100100;
    std::vector<uint8_t> block(8);

    ColourBlock(block.data(), Red565, Blue565, ramp); // first colour greater: four colours
    EXPECT_EQ(Decode(D3DFMT_DXT1, block, 4, 1),
              (std::vector<TTexel>{{255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {85, 0, 170, 255}}));
    ColourBlock(block.data(), Blue565, Red565, ramp); // not greater: three colours and transparent black
    EXPECT_EQ(Decode(D3DFMT_DXT1, block, 4, 1),
              (std::vector<TTexel>{{0, 0, 255, 255}, {255, 0, 0, 255}, {127, 0, 127, 255}, {0, 0, 0, 0}}));

    // DXT3: explicit 4-bit alphas 0, 15, 8, 1 over the same colour block,
    // which has four colours whatever the order of its ends.
    std::vector<uint8_t> dxt3(16, 0);
    dxt3[0] = 0xF0;
    dxt3[1] = 0x18;
    ColourBlock(dxt3.data() + 8, Blue565, Red565, ramp);
    EXPECT_EQ(Decode(D3DFMT_DXT3, dxt3, 4, 1),
              (std::vector<TTexel>{{0, 0, 255, 0}, {255, 0, 0, 255}, {85, 0, 170, 136}, {170, 0, 85, 17}}));

    // DXT5: eight interpolated alphas when the first end is greater, else
    // six and the fixed 0 and 255. First row codes 0, 1, 2, 7 / 0, 2, 6, 7.
    struct {
        uint8_t A0, A1;
        uint32_t Codes; // 3 bits a texel, first row only
        std::vector<uint8_t> Alphas;
    } alphaCases[] = {
        {255, 0, 0 | (1 << 3) | (2 << 6) | (7 << 9), {255, 0, 218, 36}},
        {0, 255, 0 | (2 << 3) | (6 << 6) | (7 << 9), {0, 51, 0, 255}},
    };
    for (const auto& c : alphaCases) {
        std::vector<uint8_t> dxt5(16, 0);
        dxt5[0] = c.A0;
        dxt5[1] = c.A1;
        for (int i = 0; i < 3; i++)
            dxt5[2 + i] = static_cast<uint8_t>(c.Codes >> (8 * i));
        ColourBlock(dxt5.data() + 8, Red565, Red565, 0);
        const std::vector<TTexel> texels = Decode(D3DFMT_DXT5, dxt5, 4, 1);
        for (size_t i = 0; i < 4; i++)
            EXPECT_EQ(texels[i], (TTexel{255, 0, 0, c.Alphas[i]})) << int(c.A0) << "/" << int(c.A1) << " texel " << i;
    }
}

TEST(D3D9Dxt, SmallLevelsAndBadInput)
{
    // A 2 x 1 level is one block, of which two texels are written.
    std::vector<uint8_t> block(8);
    ColourBlock(block.data(), Red565, Blue565, 0b0100);
    EXPECT_EQ(Decode(D3DFMT_DXT1, block, 2, 1), (std::vector<TTexel>{{255, 0, 0, 255}, {0, 0, 255, 255}}));
    // 5 x 5 takes four blocks; three are too few.
    std::vector<uint8_t> out(5 * 5 * 4);
    EXPECT_FALSE(D3D9_DecodeBlocks(D3DFMT_DXT1, block.data(), 3 * 8, 5, 5, out.data()));
    EXPECT_FALSE(D3D9_DecodeBlocks(D3DFMT_A8R8G8B8, block.data(), block.size(), 1, 1, out.data()));
}

// A level of many blocks: every texel is its block's texel at the same
// place in the block (the block decoded alone as a 4 x 4 level), edges of
// levels whose size is not a multiple of 4 included, and nothing is written
// past the level.
TEST(D3D9Dxt, LevelsOfManyBlocksPlaceEveryBlock)
{
    struct TCase {
        D3DFORMAT Format;
        uint32_t Width, Height;
    };
    const TCase cases[] = {
        {D3DFMT_DXT1, 8, 8},  {D3DFMT_DXT1, 13, 9}, {D3DFMT_DXT1, 6, 3}, {D3DFMT_DXT3, 12, 8},
        {D3DFMT_DXT3, 7, 10}, {D3DFMT_DXT5, 16, 4}, {D3DFMT_DXT5, 9, 13},
    };
    for (const TCase& c : cases) {
        const uint32_t blockBytes = c.Format == D3DFMT_DXT1 ? 8 : 16;
        const uint32_t across = (c.Width + 3) / 4, down = (c.Height + 3) / 4;
        std::vector<uint8_t> blocks(static_cast<size_t>(across) * down * blockBytes);
        uint32_t seed = 12345u + c.Width * 31u + c.Height;
        for (uint8_t& byte : blocks) {
            seed = seed * 1664525u + 1013904223u;
            byte = static_cast<uint8_t>(seed >> 24);
        }
        const size_t texelCount = static_cast<size_t>(c.Width) * c.Height;
        const TTexel guard{1, 2, 3, 4};
        std::vector<TTexel> level(texelCount + 8, guard);
        ASSERT_TRUE(D3D9_DecodeBlocks(c.Format, blocks.data(), blocks.size(), c.Width, c.Height,
                                      reinterpret_cast<uint8_t*>(level.data())));
        for (uint32_t by = 0; by < down; by++)
            for (uint32_t bx = 0; bx < across; bx++) {
                const size_t first = (static_cast<size_t>(by) * across + bx) * blockBytes;
                const std::vector<uint8_t> one(blocks.begin() + static_cast<std::ptrdiff_t>(first),
                                               blocks.begin() + static_cast<std::ptrdiff_t>(first + blockBytes));
                const std::vector<TTexel> alone = Decode(c.Format, one, 4, 4);
                for (uint32_t py = 0; py < 4 && by * 4 + py < c.Height; py++)
                    for (uint32_t px = 0; px < 4 && bx * 4 + px < c.Width; px++)
                        ASSERT_EQ(level[(by * 4 + py) * c.Width + bx * 4 + px], alone[py * 4 + px])
                            << c.Format << " " << c.Width << "x" << c.Height << " block " << bx << "," << by
                            << " texel " << px << "," << py;
            }
        for (size_t i = texelCount; i < level.size(); i++)
            EXPECT_EQ(level[i], guard) << c.Format << " " << c.Width << "x" << c.Height << " past the level";
    }
}

// The same blocks sampled from a texture the layer decodes and from one the
// driver decodes: the pictures agree, colour and alpha. The driver weighs the
// interpolated alphas in steps of 1/256, which can leave them 2 apart.
TEST_F(D3D9Test, DecodedAndCompressedTexturesSampleAlike)
{
    constexpr UINT Size = 8; // 2 x 2 blocks
    // Varied blocks: both colour modes, all indices, DXT5 alpha ramps.
    std::vector<uint8_t> dxt1(4 * 8), dxt5(4 * 16);
    const uint16_t ends[4][2] = {{Red565, Blue565}, {Blue565, Red565}, {0x07E0, 0x1234}, {0xFFFF, 0x0000}};
    for (int b = 0; b < 4; b++) {
        ColourBlock(&dxt1[b * 8], ends[b][0], ends[b][1], 0b11100100);
        dxt1[b * 8 + 5] = 0b00011011;
        dxt1[b * 8 + 6] = 0b10110001;
        dxt1[b * 8 + 7] = 0b01001110;
        std::memcpy(&dxt5[b * 16 + 8], &dxt1[b * 8], 8);
        dxt5[b * 16] = static_cast<uint8_t>(b % 2 == 0 ? 240 : 10);
        dxt5[b * 16 + 1] = static_cast<uint8_t>(b % 2 == 0 ? 10 : 240);
        for (int i = 2; i < 8; i++)
            dxt5[b * 16 + i] = static_cast<uint8_t>(0x53 * i + b); // every code somewhere
    }
    IDirect3DPixelShader9* colour = PixelShader(TexturePS);
    IDirect3DPixelShader9* alpha = PixelShader("//GLSL-PS\nvoid ps_main() { oC0 = vec4(texture(s0, v_T0.xy).aaa, 1.0); }\n");
    ASSERT_NE(colour, nullptr);
    ASSERT_NE(alpha, nullptr);
    auto& adapter = static_cast<TD3D9Device*>(Device)->Adapter;
    const bool decodes = adapter.DecodeBlocks;

    for (const auto& [format, blocks] : {std::pair{D3DFMT_DXT1, &dxt1}, std::pair{D3DFMT_DXT5, &dxt5}}) {
        std::vector<uint32_t> pictures[2];
        for (int decoded = 0; decoded < 2; decoded++) {
            adapter.DecodeBlocks = decoded != 0;
            IDirect3DTexture9* texture = nullptr;
            ASSERT_EQ(Device->CreateTexture(Size, Size, 1, 0, format, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
            D3DLOCKED_RECT locked;
            ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
            const size_t rowBytes = blocks->size() / 2;
            for (int row = 0; row < 2; row++)
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + row * locked.Pitch, blocks->data() + row * rowBytes,
                            rowBytes);
            texture->UnlockRect(0);
            Device->SetTexture(0, texture);
            Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080, 1.0f, 0);
            Device->SetPixelShader(colour);
            ASSERT_EQ(DrawRect(0, 0, Size, Size, 0xFFFFFFFF), D3D_OK);
            Device->SetPixelShader(alpha);
            ASSERT_EQ(DrawRect(Size, 0, Size, Size, 0xFFFFFFFF), D3D_OK);
            pictures[decoded] = ReadTarget();
            Device->SetTexture(0, nullptr);
            texture->Release();
        }
        for (UINT y = 0; y < Size; y++)
            for (UINT x = 0; x < 2 * Size; x++)
                EXPECT_TRUE(Near(pictures[0][y * Width + x], pictures[1][y * Width + x], 2))
                    << format << " at " << x << "," << y << ": " << std::hex << pictures[0][y * Width + x] << " "
                    << pictures[1][y * Width + x];
    }
    adapter.DecodeBlocks = decodes;
    colour->Release();
    alpha->Release();
}

// A decoded texture reaches GL in bands of block rows: the picture is the
// same whatever the band's size, for a level whose height is not a multiple
// of the band's nor of a block's, and for a later upload of a changed level.
TEST_F(D3D9Test, DecodedLevelsArriveWholeInBands)
{
    constexpr UINT W = 16, H = 22; // 4 x 6 blocks, the last half outside the level
    auto& adapter = static_cast<TD3D9Device*>(Device)->Adapter;
    const bool decodes = adapter.DecodeBlocks;
    const uint32_t bandBytes = adapter.DecodeBandBytes;
    adapter.DecodeBlocks = true;
    IDirect3DPixelShader9* colour = PixelShader(TexturePS);
    ASSERT_NE(colour, nullptr);
    Device->SetPixelShader(colour);

    for (const D3DFORMAT format : {D3DFMT_DXT1, D3DFMT_DXT5}) {
        const uint32_t blockBytes = format == D3DFMT_DXT1 ? 8 : 16;
        std::vector<uint8_t> blocks(4 * 6 * blockBytes);
        uint32_t seed = 777u + blockBytes;
        auto fill = [&] {
            for (uint8_t& byte : blocks) {
                seed = seed * 1664525u + 1013904223u;
                byte = static_cast<uint8_t>(seed >> 24);
            }
        };
        // The first picture in one band (the whole level), then in bands of
        // one, two and four block rows (the last band short).
        std::vector<uint32_t> whole[2];
        for (const uint32_t band : {1u << 20, W * 4 * 4, W * 4 * 8, W * 4 * 16}) {
            adapter.DecodeBandBytes = band;
            IDirect3DTexture9* texture = nullptr;
            ASSERT_EQ(Device->CreateTexture(W, H, 1, 0, format, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
            seed = 777u + blockBytes;
            for (int upload = 0; upload < 2; upload++) {
                fill(); // the second upload changes every block
                D3DLOCKED_RECT locked;
                ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
                for (int row = 0; row < 6; row++)
                    std::memcpy(static_cast<uint8_t*>(locked.pBits) + row * locked.Pitch,
                                blocks.data() + row * 4 * blockBytes, 4 * blockBytes);
                texture->UnlockRect(0);
                Device->SetTexture(0, texture);
                Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080, 1.0f, 0);
                ASSERT_EQ(DrawRect(0, 0, W, H, 0xFFFFFFFF), D3D_OK);
                const std::vector<uint32_t> picture = ReadTarget();
                if (whole[upload].empty())
                    whole[upload] = picture;
                else
                    EXPECT_EQ(picture, whole[upload]) << format << " in bands of " << band << " bytes, upload " << upload;
            }
            Device->SetTexture(0, nullptr);
            texture->Release();
        }
        EXPECT_NE(whole[0], whole[1]) << "the second upload changed the picture";
    }
    adapter.DecodeBlocks = decodes;
    adapter.DecodeBandBytes = bandBytes;
    colour->Release();
}
