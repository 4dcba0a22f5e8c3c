#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/resources/QX9_Render_Png.h"
#include "tests/support/PngProbe.h"

namespace {

// A picture with both smooth and busy parts, as a screenshot has: a
// gradient sky over a patterned field, rows padded past their pixels.
struct TPictureFixture {
    static constexpr int32_t Width = 96, Height = 64, Pitch = Width * 4 + 8;
    std::vector<uint8_t> Bgrx = std::vector<uint8_t>(static_cast<size_t>(Pitch) * Height, 0xEE);
    TPictureFixture()
    {
        for (int32_t y = 0; y < Height; ++y)
            for (int32_t x = 0; x < Width; ++x) {
                uint8_t* p = &Bgrx[static_cast<size_t>(y) * Pitch + static_cast<size_t>(x) * 4];
                const bool sky = y < Height / 2;
                p[0] = static_cast<uint8_t>(sky ? 200 + y : (x * 37 + y * 11) & 0xFF);
                p[1] = static_cast<uint8_t>(sky ? 120 + y * 2 : (x ^ y) * 3);
                p[2] = static_cast<uint8_t>(sky ? 60 + x : (x * y) & 0x7F);
                p[3] = 0x7F;
            }
    }
    const uint8_t* At(int32_t x, int32_t y) const
    {
        return &Bgrx[static_cast<size_t>(y) * Pitch + static_cast<size_t>(x) * 4];
    }
};

// Either packing gives the same picture back; the small one is the
// generators' (never larger than the fast one), the fast one the shots'.
TEST(RenderPngTest, BothPackingsHoldThePixelsAndTheSmallOneIsNoLarger)
{
    const TPictureFixture source;
    std::string files[2];
    const TPngPacking packings[2] = {TPngPacking::Small, TPngPacking::Fast};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "small" : "fast");
        files[i] = PngTruecolourImage(source.Width, source.Height, source.Bgrx.data(), source.Pitch, packings[i]);
        TPngPicture picture;
        ASSERT_TRUE(ReadTruecolourPng(files[i], picture));
        ASSERT_EQ(picture.Width, source.Width);
        ASSERT_EQ(picture.Height, source.Height);
        int32_t wrong = 0;
        for (int32_t y = 0; y < source.Height; ++y)
            for (int32_t x = 0; x < source.Width; ++x) {
                const TPngPicture::TColour c = picture.At(x, y);
                const uint8_t* p = source.At(x, y);
                wrong += c.R != p[2] || c.G != p[1] || c.B != p[0] ? 1 : 0;
            }
        EXPECT_EQ(wrong, 0);
    }
    EXPECT_LE(files[0].size(), files[1].size());
    EXPECT_NE(files[0], files[1]) << "the two packings are not the same";
    // The default is the small packing, which the generators' files rely on.
    EXPECT_EQ(PngTruecolourImage(source.Width, source.Height, source.Bgrx.data(), source.Pitch), files[0]);
}

} // namespace
