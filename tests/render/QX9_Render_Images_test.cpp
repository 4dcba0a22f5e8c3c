// The TGA and DDS readers: every type, depth and orientation; mipmap chains;
// malformed files refused without reading past the data.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/d3d9/D3D9.h"
#include "render/resources/QX9_Render_Images.h"
#include "tests/support/FatalStop.h"
#include "tests/support/TestSupport.h"
#include "tools/TextureFiles.h"

namespace {

using TBytes = std::vector<uint8_t>;
using TextureFiles::MakeDDS;
using TextureFiles::MakeTGA;
using TextureFiles::TTgaImage;

// While it lives, the heap hands out blocks filled with 0xA5 (and the
// sanitizer's allocator fills its own), so a decoder that leaves a byte of
// its image unwritten fails a byte-for-byte check instead of passing on a
// block that happened to be zero. The C library fills only blocks it does not
// take from its per-thread cache, so the pictures checked with it are larger
// than that cache's blocks (1 KB).
struct TDirtyHeap {
    // glibc fills a newly allocated block with the complement of this byte, so 0x5A gives the 0xA5
    // named above.
    TDirtyHeap() { mallopt(M_PERTURB, 0x5A); }
    // Zero turns the filling off again. The setting belongs to the whole process, so without this
    // it would carry over into later tests.
    ~TDirtyHeap() { mallopt(M_PERTURB, 0); }
};

// The size comes from the image's own fields, so a wrong Width or Height also shows up as a byte
// mismatch. For a DDS level, Width is the bytes in a row of blocks and Height the rows of blocks
// at 8 bits, so the same product gives the compressed size. The image must not be null.
TBytes ImageBytes(const TImageBuffer* image)
{
    return TBytes(image->Data, image->Data + image->Width * image->Height * (image->BitsPerPixel / 8));
}

// A 3x2 picture in file order; pixel p's bytes are p*16 + byte number.
TBytes FilePixels(int depth)
{
    TBytes out;
    // At depth 24, pixel 2 gives 32, 33, 34. With at most four bytes to a pixel and steps of 16,
    // no two bytes of the picture are equal, so a swapped pixel or channel cannot pass unnoticed.
    for (int p = 0; p < 6; p++)
        for (int b = 0; b < depth / 8; b++)
            out.push_back(static_cast<uint8_t>(p * 16 + b));
    return out;
}

// The decoded bytes of the pixels of file positions, in output order.
TBytes Expected(const std::vector<int>& order, int bytes, bool addAlpha)
{
    TBytes out;
    // The order lists, for each output position, which file pixel belongs there. Order {2, ...}
    // with 3 bytes and added alpha starts 32, 33, 34, 255.
    for (int p : order) {
        for (int b = 0; b < bytes; b++)
            out.push_back(static_cast<uint8_t>(p * 16 + b));
        if (addAlpha)
            out.push_back(255);
    }
    return out;
}

// Each row of the table builds a 3x2 file through MakeTGA, decodes it from memory, and compares
// format, size and bytes with an order of pixels written out by hand. The expected orders do not
// come from a flip formula, so an error in such a formula cannot hide on both sides.
TEST(ImageReaderTest, TgaTypesDepthsAndOrientations)
{
    // Output is top row first, left to right. With three columns and two rows, file pixels 0 to 2
    // are the first stored row and 3 to 5 the second.
    const std::vector<int> asRead = {0, 1, 2, 3, 4, 5};
    // A bottom-up file stores its lowest row first, so the output has to start with the second
    // stored row.
    const std::vector<int> flipped = {3, 4, 5, 0, 1, 2};
    // Right-to-left reverses the pixels within a row but leaves the rows where they are.
    const std::vector<int> mirrored = {2, 1, 0, 5, 4, 3};
    const std::vector<int> both = {5, 4, 3, 2, 1, 0};
    struct TRow {
        const char* Name;
        // In the descriptor, bit 0x20 means the top row is stored first and bit 0x10 means rows
        // run right to left. The low four bits count attribute bits, so 0x28 must decode with the
        // same orientation as 0x20.
        uint8_t Type, Depth, Descriptor;
        int32_t Format, Bits;
        TBytes Pixels;
    };
    // Output depth follows file depth except at 24 bits, which widens to 32 with alpha 255. Depth
    // also decides the format over the image type: type 2 at 8 bits is still grey, and type 3 at
    // 32 bits is still A8R8G8B8.
    const TRow rows[] = {
        {"32-bit top-down", 2, 32, 0x20, D3DFMT_A8R8G8B8, 32, Expected(asRead, 4, false)},
        {"32-bit bottom-up", 2, 32, 0x00, D3DFMT_A8R8G8B8, 32, Expected(flipped, 4, false)},
        {"32-bit right-to-left top-down", 2, 32, 0x30, D3DFMT_A8R8G8B8, 32, Expected(mirrored, 4, false)},
        {"32-bit right-to-left bottom-up", 2, 32, 0x10, D3DFMT_A8R8G8B8, 32, Expected(both, 4, false)},
        {"32-bit with attribute bits", 2, 32, 0x28, D3DFMT_A8R8G8B8, 32, Expected(asRead, 4, false)},
        {"24-bit top-down gains alpha", 2, 24, 0x20, D3DFMT_A8R8G8B8, 32, Expected(asRead, 3, true)},
        {"24-bit bottom-up", 2, 24, 0x00, D3DFMT_A8R8G8B8, 32, Expected(flipped, 3, true)},
        {"16-bit kept", 2, 16, 0x20, D3DFMT_R5G6B5, 16, Expected(asRead, 2, false)},
        {"16-bit bottom-up right-to-left", 2, 16, 0x10, D3DFMT_R5G6B5, 16, Expected(both, 2, false)},
        {"8-bit true colour is grey", 2, 8, 0x20, D3DFMT_L8, 8, Expected(asRead, 1, false)},
        {"8-bit grey bottom-up", 3, 8, 0x00, D3DFMT_L8, 8, Expected(flipped, 1, false)},
        {"32-bit grey type", 3, 32, 0x20, D3DFMT_A8R8G8B8, 32, Expected(asRead, 4, false)},
    };
    for (const TRow& row : rows) {
        TTgaImage source;
        source.ImageType = row.Type;
        source.Width = 3;
        source.Height = 2;
        source.Depth = row.Depth;
        source.Descriptor = row.Descriptor;
        // The two ID bytes sit between the 18-byte header and the pixels. A reader that forgot to
        // skip them would shift the whole picture by two bytes.
        source.Id = "id";
        source.Pixels = FilePixels(row.Depth);
        const TBytes file = MakeTGA(source);
        // Starts at a value that no row expects, so a decoder that never sets the format fails the
        // check.
        int32_t format = -1;
        TImageBuffer* image = nullptr;
        // ASSERT rather than EXPECT, because the lines below dereference the image, and it is null
        // after a refusal.
        ASSERT_EQ(DecodeTGA(file.data(), file.size(), format, image), TImageDecode::Ok) << row.Name;
        EXPECT_EQ(format, row.Format) << row.Name;
        EXPECT_EQ(image->Width, 3) << row.Name;
        EXPECT_EQ(image->Height, 2) << row.Name;
        EXPECT_EQ(image->BitsPerPixel, row.Bits) << row.Name;
        EXPECT_EQ(ImageBytes(image), row.Pixels) << row.Name;
        FreeImageBuffer(image);
    }
}

// Every kind of picture the decoder reads, at a size past the heap's cache:
// each output byte is the file's byte of the pixel the orientation puts
// there (a 24-bit pixel gains an opaque alpha, a colour-mapped one its map
// entry), so none is left as the heap gave it.
TEST(ImageReaderTest, TgaDecodersWriteEveryByteOfALargePicture)
{
    // Must be declared before the decoding starts, since only blocks handed out while it lives are
    // filled.
    const TDirtyHeap dirty;
    // The smallest output here is the 8-bit picture, 64 * 40 = 2560 bytes, which is still above
    // the 1 KB limit given for TDirtyHeap.
    constexpr int32_t W = 64, H = 40;
    struct TRow {
        const char* Name;
        uint8_t Type, Depth, Descriptor;
        int32_t OutBytes;
    };
    const TRow rows[] = {
        {"32-bit top-down", 2, 32, 0x20, 4},       {"32-bit bottom-up right-to-left", 2, 32, 0x10, 4},
        {"24-bit top-down", 2, 24, 0x20, 4},       {"24-bit bottom-up", 2, 24, 0x00, 4},
        {"16-bit right-to-left", 2, 16, 0x30, 2},  {"8-bit grey bottom-up", 3, 8, 0x00, 1},
        {"colour-mapped top-down", 1, 8, 0x20, 4}, {"colour-mapped bottom-up right-to-left", 1, 8, 0x10, 4},
    };
    for (const TRow& row : rows) {
        TTgaImage source;
        source.ImageType = row.Type;
        source.Width = W;
        source.Height = H;
        source.Depth = row.Depth;
        source.Descriptor = row.Descriptor;
        const int32_t inBytes = row.Depth / 8;
        // Type 1 pixels are one-byte indexes, so a map of 256 entries makes any byte value a valid
        // index and the pixel pattern below needs no limit.
        if (row.Type == 1) {
            source.MapType = 1;
            source.MapLength = 256;
            source.MapEntryBits = 24;
            // Entry 0 becomes 1, 6, 11 and entry 1 becomes 16, 21, 26.
            for (int32_t i = 0; i < 256 * 3; i++)
                source.Map.push_back(static_cast<uint8_t>(i * 5 + 1));
        }
        // i * 7 alone repeats every 256 bytes, which is exactly one row of 64 pixels at 32 bits:
        // all rows would be equal and a missing vertical flip would pass. Adding i / 251 makes
        // neighbouring rows differ.
        for (int32_t i = 0; i < W * H * inBytes; i++)
            source.Pixels.push_back(static_cast<uint8_t>(i * 7 + i / 251));
        const TBytes file = MakeTGA(source);

        TBytes expected;
        // Walks the output top-down and left to right and looks up the file pixel that belongs at
        // each place.
        for (int32_t y = 0; y < H; y++)
            for (int32_t x = 0; x < W; x++) {
                // For a bottom-up file, output row 0 is file row 39 and output row 39 is file row
                // 0.
                const int32_t fileY = (row.Descriptor & 0x20) != 0 ? y : H - 1 - y;
                // For a right-to-left file, output column 0 is file column 63.
                const int32_t fileX = (row.Descriptor & 0x10) != 0 ? W - 1 - x : x;
                const uint8_t* pixel = source.Pixels.data() + (static_cast<size_t>(fileY) * W + fileX) * inBytes;
                if (row.Type == 1) {
                    // An index of 7 takes map bytes 21 to 23. The map's byte order is kept, and
                    // only the alpha is added.
                    expected.insert(expected.end(), source.Map.begin() + *pixel * 3,
                                    source.Map.begin() + *pixel * 3 + 3);
                    expected.push_back(255);
                } else {
                    // Pixel bytes go across unchanged. Just the 24-bit kind needs a fourth byte,
                    // because its output is 32-bit.
                    expected.insert(expected.end(), pixel, pixel + inBytes);
                    if (row.Depth == 24)
                        expected.push_back(255);
                }
            }
        int32_t format = 0;
        TImageBuffer* image = nullptr;
        ASSERT_EQ(DecodeTGA(file.data(), file.size(), format, image), TImageDecode::Ok) << row.Name;
        EXPECT_EQ(image->BitsPerPixel, row.OutBytes * 8) << row.Name;
        EXPECT_EQ(ImageBytes(image), expected) << row.Name;
        FreeImageBuffer(image);
    }
}

// Checks the map lookup together with a bottom-up flip on values small enough to follow by hand,
// then checks that a map the pixels do not use is stepped over.
TEST(ImageReaderTest, TgaColourMapped)
{
    TTgaImage source;
    source.ImageType = 1;
    source.MapType = 1;
    source.MapLength = 3;
    source.MapEntryBits = 24;
    source.Map = {10, 11, 12, 20, 21, 22, 30, 31, 32};
    source.Width = 2;
    source.Height = 2;
    source.Depth = 8;
    source.Descriptor = 0x00; // bottom-up
    // The stored rows are {2, 0} and {1, 1}. Bottom-up puts the second on top, so the indexes come
    // out as 1, 1, 2, 0 and the colours as entry 1 twice, then entry 2, then entry 0.
    source.Pixels = {2, 0, 1, 1};
    const TBytes file = MakeTGA(source);
    int32_t format = 0;
    TImageBuffer* image = nullptr;
    ASSERT_EQ(DecodeTGA(file.data(), file.size(), format, image), TImageDecode::Ok);
    EXPECT_EQ(format, static_cast<int32_t>(D3DFMT_A8R8G8B8));
    EXPECT_EQ(image->BitsPerPixel, 32);
    EXPECT_EQ(ImageBytes(image), (TBytes{20, 21, 22, 255, 20, 21, 22, 255, 30, 31, 32, 255, 10, 11, 12, 255}));
    FreeImageBuffer(image);

    // A true-colour file that carries a map: the pixels come after it.
    TTgaImage withMap;
    withMap.MapType = 1;
    withMap.MapLength = 2;
    withMap.MapEntryBits = 24;
    // Six map bytes lie ahead of the single pixel. A reader that ignored the map would return 1,
    // 2, 3, 4 instead of 7, 8, 9, 10.
    withMap.Map = {1, 2, 3, 4, 5, 6};
    withMap.Width = 1;
    withMap.Height = 1;
    withMap.Pixels = {7, 8, 9, 10};
    const TBytes second = MakeTGA(withMap);
    ASSERT_EQ(DecodeTGA(second.data(), second.size(), format, image), TImageDecode::Ok);
    EXPECT_EQ(ImageBytes(image), (TBytes{7, 8, 9, 10}));
    FreeImageBuffer(image);
}

// Each bad file goes to both the full decoder and the header reader. They must agree on result and
// message, except where the fault lies in the pixel values, which the header reader does not see.
TEST(ImageReaderTest, TgaRefusals)
{
    // Starts from a 2x2 picture with four bytes to a pixel, applies the row's change, and
    // serialises the result, so a refusal can be traced to that change.
    auto source = [](auto change) {
        TTgaImage s;
        s.Width = 2;
        s.Height = 2;
        s.Pixels = TBytes(16, 1);
        change(s);
        return MakeTGA(s);
    };
    struct TRow {
        const char* Name;
        TBytes File;
        TImageDecode Result;
        std::string Why = ""; // what an unsupported file is said to be
        bool InHeader = true; // the header and the file's size show it (not the pixels)
    };
    // The unchanged file less its last byte: one missing byte is enough to be refused.
    TBytes shortPixels = source([](TTgaImage&) {});
    shortPixels.pop_back();
    // Unsupported results carry a message in Why, and BadFormat leaves it empty. The 65535 x 65535
    // picture would need about 17 GB at 32 bits, more than a 32-bit size can hold, so it must be
    // refused by its size against the file's and not by trying to allocate it.
    const TRow rows[] = {
        {"run-length type", source([](TTgaImage& s) { s.ImageType = 10; }), TImageDecode::Unsupported,
         "UNSUPPORTED IMAGE TYPE 10!"},
        {"no image", source([](TTgaImage& s) { s.ImageType = 0; }), TImageDecode::Unsupported,
         "UNSUPPORTED IMAGE TYPE 0!"},
        {"15-bit depth", source([](TTgaImage& s) { s.Depth = 15; }), TImageDecode::Unsupported,
         "UNSUPPORTED PIXEL DEPTH 15!"},
        {"colour map of 16-bit entries", source([](TTgaImage& s) {
             s.ImageType = 1, s.MapType = 1, s.MapLength = 1, s.MapEntryBits = 16, s.Depth = 8;
             s.Map = {0, 0};
             s.Pixels = TBytes(4, 0);
         }),
         TImageDecode::Unsupported, "UNSUPPORTED COLOUR MAP!"},
        {"colour-mapped without a map", source([](TTgaImage& s) { s.ImageType = 1, s.Depth = 8; }),
         TImageDecode::Unsupported, "UNSUPPORTED COLOUR MAP!"},
        {"index beyond the map", source([](TTgaImage& s) {
             // A map of two entries allows indexes 0 and 1. The 2 in the third pixel is the first
             // value past the end, so this catches a check that is off by one.
             s.ImageType = 1, s.MapType = 1, s.MapLength = 2, s.MapEntryBits = 24, s.Depth = 8;
             s.Map = TBytes(6, 0);
             s.Pixels = {0, 1, 2, 0};
         }),
         TImageDecode::BadFormat, "", false},
        {"map longer than the file", source([](TTgaImage& s) {
             // The header promises 300 * 3 = 900 map bytes, but none are supplied, and the four
             // pixel bytes are all that follows.
             s.ImageType = 1, s.MapType = 1, s.MapLength = 300, s.MapEntryBits = 24, s.Depth = 8;
             s.Pixels = TBytes(4, 0);
         }),
         TImageDecode::BadFormat},
        {"pixels cut short", shortPixels, TImageDecode::BadFormat},
        {"zero width", source([](TTgaImage& s) { s.Width = 0; }), TImageDecode::BadFormat},
        {"zero height", source([](TTgaImage& s) { s.Height = 0; }), TImageDecode::BadFormat},
        {"huge size", source([](TTgaImage& s) { s.Width = 65535, s.Height = 65535; }), TImageDecode::BadFormat},
        {"header cut short", TBytes(17, 0), TImageDecode::BadFormat},
        {"ID field past the end",
         [] {
             // The ID would run to byte 218 of an 18-byte file. The other fields describe an
             // ordinary 1x1 picture of type 2 at 32 bits.
             TBytes f(18, 0);
             f[0] = 200, f[2] = 2, f[12] = 1, f[14] = 1, f[16] = 32;
             return f;
         }(),
         TImageDecode::BadFormat},
    };
    for (const TRow& row : rows) {
        int32_t format = 0;
        // A non-null start proves that the decoder itself sets the pointer to null on a refusal.
        // The value is never dereferenced.
        TImageBuffer* image = reinterpret_cast<TImageBuffer*>(1);
        std::string why;
        EXPECT_EQ(DecodeTGA(row.File.data(), row.File.size(), format, image, &why), row.Result) << row.Name;
        EXPECT_EQ(image, nullptr) << row.Name;
        EXPECT_EQ(why, row.Why) << row.Name;
        // What a picture read later is checked by at once: its header alone.
        TTGAHeader header;
        std::string headerWhy;
        // 18 is the size of the TGA header. The minimum keeps the 17-byte file from being read
        // past its end.
        const size_t head = std::min<size_t>(row.File.size(), 18);
        // The reader gets the bytes at hand and the full file size separately. That is how it can
        // tell from 18 bytes that the pixels or the map are cut short.
        EXPECT_EQ(ReadTGAHeader(row.File.data(), head, row.File.size(), header, &headerWhy),
                  row.InHeader ? row.Result : TImageDecode::Ok)
            << row.Name;
        EXPECT_EQ(headerWhy, row.Why) << row.Name;
    }
}

// Checks how a DDS body is split into levels. A level's row is its width in 4x4 blocks, rounded
// up, times 8 bytes for DXT1 or 16 for DXT3 and DXT5, and its height is counted in rows of blocks.
TEST(ImageReaderTest, DdsLevelsAndFormats)
{
    const TDirtyHeap dirty;
    struct TRow {
        const char* Name;
        uint32_t FourCC, Width, Height, MipCount;
        int32_t Format;
        std::vector<std::pair<int32_t, int32_t>> Levels; // row bytes, block rows
    };
    // Worked sizes: DXT5 at 5x9 is 2 blocks by 3, so 32 bytes by 3 rows. The 16x4 DXT1 chain
    // halves to 8x2, 4x1, 2x1 and 1x1, and no level goes below one 8-byte block.
    const TRow rows[] = {
        {"DXT1 256 with 9 levels",
         MakeFourCC('D', 'X', 'T', '1'),
         256,
         256,
         9,
         D3DFMT_DXT1,
         {{512, 64}, {256, 32}, {128, 16}, {64, 8}, {32, 4}, {16, 2}, {8, 1}, {8, 1}, {8, 1}}},
        {"DXT2 reads as DXT1", MakeFourCC('D', 'X', 'T', '2'), 8, 8, 1, D3DFMT_DXT1, {{16, 2}}},
        {"DXT3 16-byte blocks", MakeFourCC('D', 'X', 'T', '3'), 8, 4, 2, D3DFMT_DXT3, {{32, 1}, {16, 1}}},
        {"DXT5 odd size", MakeFourCC('D', 'X', 'T', '5'), 5, 9, 1, D3DFMT_DXT5, {{32, 3}}},
        {"mipmap count 0 is one level", MakeFourCC('D', 'X', 'T', '1'), 16, 16, 0, D3DFMT_DXT1, {{32, 4}}},
        {"narrow chain keeps one block row",
         MakeFourCC('D', 'X', 'T', '1'),
         16,
         4,
         5,
         D3DFMT_DXT1,
         {{32, 1}, {16, 1}, {8, 1}, {8, 1}, {8, 1}}},
    };
    for (const TRow& row : rows) {
        TBytes body;
        // Level i is filled with the value i + 1, so a level read from the wrong offset shows even
        // where neighbouring levels have the same size, as the last three of the 256 chain do.
        for (size_t i = 0; i < row.Levels.size(); i++)
            body.insert(body.end(), static_cast<size_t>(row.Levels[i].first) * row.Levels[i].second,
                        static_cast<uint8_t>(i + 1));
        const TBytes file = MakeDDS(row.FourCC, row.Width, row.Height, row.MipCount, body);
        int32_t format = 0, width = 0, height = 0;
        std::vector<TImageBuffer*> levels;
        ASSERT_EQ(DecodeDDS(file.data(), file.size(), format, levels, width, height), TImageDecode::Ok) << row.Name;
        EXPECT_EQ(format, row.Format) << row.Name;
        EXPECT_EQ(width, static_cast<int32_t>(row.Width)) << row.Name;
        EXPECT_EQ(height, static_cast<int32_t>(row.Height)) << row.Name;
        // Must stop here on a mismatch, because the loop below uses one index for both lists.
        ASSERT_EQ(levels.size(), row.Levels.size()) << row.Name;
        for (size_t i = 0; i < levels.size(); i++) {
            // A level's Width is bytes in a row of blocks, not pixels: 512 for the 256-pixel DXT1
            // picture. The pixel size is returned only through width and height.
            EXPECT_EQ(levels[i]->Width, row.Levels[i].first) << row.Name << " level " << i;
            EXPECT_EQ(levels[i]->Height, row.Levels[i].second) << row.Name << " level " << i;
            EXPECT_EQ(levels[i]->BitsPerPixel, 8) << row.Name;
            // Every byte of the level is the file's.
            EXPECT_EQ(ImageBytes(levels[i]), TBytes(static_cast<size_t>(row.Levels[i].first) * row.Levels[i].second,
                                                     static_cast<uint8_t>(i + 1)))
                << row.Name << " level " << i;
        }
        FreeImageLevels(levels);
    }
}

// Both DDS readers must refuse these files, and the full one must leave its list of levels empty,
// so that a caller has nothing to free.
TEST(ImageReaderTest, DdsRefusals)
{
    const uint32_t dxt1 = MakeFourCC('D', 'X', 'T', '1');
    // 8x8 DXT1 takes 4 blocks of 8 bytes and its 4x4 level one more, 40 bytes in all. Dropping one
    // leaves the first level whole and the second a byte short.
    TBytes cut = MakeDDS(dxt1, 8, 8, 2, TBytes(40, 0));
    cut.pop_back();
    const struct {
        const char* Name;
        TBytes File;
    } rows[] = {
        {"header cut short", TBytes(127, 0)},
        {"last level cut short", cut},
        {"zero width", MakeDDS(dxt1, 0, 8, 1, TBytes(32, 0))},
        {"zero height", MakeDDS(dxt1, 8, 0, 1, TBytes(32, 0))},
        {"more levels than the chain", MakeDDS(dxt1, 4, 4, 4, TBytes(64, 0))},
        {"huge size", MakeDDS(dxt1, 0x40000000, 0x40000000, 1, TBytes(64, 0))},
        {"size above 31 bits", MakeDDS(dxt1, 0x80000000u, 4, 1, TBytes(64, 0))},
        {"huge mipmap count", MakeDDS(dxt1, 4, 4, 0xFFFFFFFFu, TBytes(64, 0))},
    };
    for (const auto& row : rows) {
        int32_t format = 0, width = 0, height = 0;
        std::vector<TImageBuffer*> levels;
        EXPECT_EQ(DecodeDDS(row.File.data(), row.File.size(), format, levels, width, height), TImageDecode::BadFormat)
            << row.Name;
        EXPECT_TRUE(levels.empty()) << row.Name;
        TDDSHeader header;
        // A DDS header takes 128 bytes with its four-byte magic, so the 127-byte file is one
        // short.
        const size_t head = std::min<size_t>(row.File.size(), 128);
        EXPECT_EQ(ReadDDSHeader(row.File.data(), head, row.File.size(), header), TImageDecode::BadFormat) << row.Name;
    }
}

// Fixture for the tests that read real files. A fatal stop reaches them as a TFatalStopped
// exception, so a test can catch it and then look at the error text.
class ImageFileTest : public TFatalStopTest {
protected:
    // GoogleTest builds a new fixture object for each test, so files written by one test are not
    // in another's Folder object.
    TTempFolder Folder;
};

// The error text is compared whole, including the leading "\n\r" and the full path, so the wording
// is part of what is tested. It is cleared before each new case to keep an earlier message out of
// the comparison.
TEST_F(ImageFileTest, MissingAndMalformedFilesStopWithTheirName)
{
    const std::string missing = Folder.ProgramPath() + "none.tga";
    int32_t format = 0;
    TImageBuffer* image = nullptr;
    EXPECT_THROW(Load_TGA(missing, format, image), TFatalStopped);
    EXPECT_EQ(GetEngineErrorText(), "\n\rLoad_TGA(" + missing + ") -> FILE NOT FOUND!");

    ClearEngineErrorText();
    // Ten bytes cannot hold the 18-byte header.
    Folder.WriteFile("bad.tga", std::string(10, 'x'));
    EXPECT_THROW(Load_TGA(Folder.ProgramPath() + "bad.tga", format, image), TFatalStopped);
    EXPECT_EQ(GetEngineErrorText(), "\n\rLoad_TGA(" + Folder.ProgramPath() + "bad.tga) -> BAD FORMAT!");

    ClearEngineErrorText();
    std::vector<TImageBuffer*> levels;
    int32_t width = 0, height = 0;
    EXPECT_THROW(Load_DDS(Folder.ProgramPath() + "none.dds", format, levels, width, height), TFatalStopped);
    EXPECT_EQ(GetEngineErrorText(), "\n\rLoad_DDS(" + Folder.ProgramPath() + "none.dds) -> FILE NOT FOUND!");
    ClearEngineErrorText();
    // 130 bytes are enough for the 128-byte header, so this refusal has to come from what the
    // bytes say and not from a short header.
    Folder.WriteFile("bad.dds", std::string(130, 'x'));
    EXPECT_THROW(Load_DDS(Folder.ProgramPath() + "bad.dds", format, levels, width, height), TFatalStopped);
    EXPECT_EQ(GetEngineErrorText(), "\n\rLoad_DDS(" + Folder.ProgramPath() + "bad.dds) -> BAD FORMAT!");

    // Another image type does not stop here: no image, and the file and
    // its type are named for the stop that follows when the texture is made.
    ClearEngineErrorText();
    TTgaImage rle;
    rle.ImageType = 10;
    const TBytes file = MakeTGA(rle);
    Folder.WriteFile("rle.tga", std::string(file.begin(), file.end()));
    EXPECT_FALSE(Load_TGA(Folder.ProgramPath() + "rle.tga", format, image));
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(GetEngineErrorText(), "\n\rLoad_TGA(" + Folder.ProgramPath() + "rle.tga) -> UNSUPPORTED IMAGE TYPE 10!");
}

// The header-only read of a picture whose pixels come later agrees with the
// full readers: the same format, size and levels for a good file, the same
// stop with the same words for a missing, cut or unsupported one.
TEST_F(ImageFileTest, HeaderOnlyReadAgreesWithTheFullReaders)
{
    const uint32_t dxt5 = MakeFourCC('D', 'X', 'T', '5');
    TTgaImage bottomUp;
    bottomUp.Width = 3;
    bottomUp.Height = 2;
    bottomUp.Depth = 24;
    // 3 * 2 pixels of 3 bytes.
    bottomUp.Pixels = TBytes(18, 9);
    TTgaImage grey = bottomUp;
    grey.Depth = 8, grey.ImageType = 3, grey.Pixels = TBytes(6, 1);
    TTgaImage rle;
    rle.ImageType = 10;
    TBytes cutTga = MakeTGA(bottomUp);
    cutTga.pop_back();
    // 8x8 DXT5 is 4 blocks of 16 bytes and its 4x4 level one more: 64 + 16 = 80.
    TBytes cutDds = MakeDDS(dxt5, 8, 8, 2, TBytes(80, 0));
    cutDds.pop_back();
    const struct {
        const char* Name; // its extension chooses the reader
        TBytes File;      // empty: the file is missing
    } rows[] = {
        {"rgb.tga", MakeTGA(bottomUp)},  {"grey.tga", MakeTGA(grey)},   {"chain.dds", MakeDDS(dxt5, 8, 8, 2, TBytes(80, 0))},
        {"missing.tga", {}},             {"missing.dds", {}},           {"cut.tga", cutTga},
        {"cut.dds", cutDds},             {"rle.tga", MakeTGA(rle)},     {"short.dds", TBytes(100, 1)},
    };
    for (const auto& row : rows) {
        const std::string file = Folder.ProgramPath() + row.Name;
        // A row with no bytes is not written, which makes its file the missing one.
        if (!row.File.empty())
            Folder.WriteFile(row.Name, std::string(row.File.begin(), row.File.end()));
        const bool tga = std::string(row.Name).ends_with(".tga");

        ClearEngineErrorText();
        int32_t format = 0, width = 0, height = 0, levels = 0;
        bool stopped = false, read = false;
        // The full reader goes first and sets the reference: whether it stopped, whether it gave a
        // picture, its numbers and its error text.
        try {
            if (tga) {
                TImageBuffer* image = nullptr;
                read = Load_TGA(file, format, image);
                // A TGA has no mipmaps, so the header-only read has to report one level for it.
                // When the type is unsupported there is no image and the zeros stay.
                if (image != nullptr)
                    width = image->Width, height = image->Height, levels = 1;
                FreeImageBuffer(image);
            } else {
                std::vector<TImageBuffer*> chain;
                Load_DDS(file, format, chain, width, height);
                levels = static_cast<int32_t>(chain.size());
                // Load_DDS reports failure by stopping, so reaching this line means the file was
                // read.
                read = true;
                FreeImageLevels(chain);
            }
        } catch (const TFatalStopped&) {
            stopped = true;
        }
        // Saved before the text is cleared, so the second read can be compared with it word for
        // word.
        const std::string fullText = GetEngineErrorText();

        ClearEngineErrorText();
        int32_t infoFormat = 0, infoWidth = 0, infoHeight = 0, infoLevels = 0;
        bool infoStopped = false, infoRead = false;
        try {
            infoRead = Load_ImageInfo(file, infoFormat, infoWidth, infoHeight, infoLevels);
        } catch (const TFatalStopped&) {
            infoStopped = true;
        }
        EXPECT_EQ(infoStopped, stopped) << row.Name;
        EXPECT_EQ(GetEngineErrorText(), fullText) << row.Name;
        EXPECT_EQ(infoRead, read) << row.Name;
        // After a stop or an unsupported type the full reader has no picture, so there are no
        // numbers to compare.
        if (read && !stopped) {
            EXPECT_EQ(infoFormat, format) << row.Name;
            EXPECT_EQ(infoWidth, width) << row.Name;
            EXPECT_EQ(infoHeight, height) << row.Name;
            EXPECT_EQ(infoLevels, levels) << row.Name;
        }
    }
}

// A file is read piece by piece, straight into the picture, yet gives the
// picture (or the refusal) its bytes give in memory: every kind of picture,
// a 24-bit one taller than the reader's band of rows (its rows do not divide
// the band), files cut short at the header, the map, the pixels and the last
// level.
TEST_F(ImageFileTest, FilesReadAsTheyGoGiveWhatTheirBytesGive)
{
    const TDirtyHeap dirty;
    // Builds a file of the given kind with a two-byte ID, so map and pixels start at an offset the
    // reader must work out.
    auto tga = [](uint8_t type, uint8_t depth, uint8_t descriptor, uint16_t width, uint16_t height) {
        TTgaImage s;
        s.ImageType = type;
        s.Depth = depth;
        s.Descriptor = descriptor;
        s.Width = width;
        s.Height = height;
        s.Id = "id";
        if (type == 1) {
            s.MapType = 1;
            s.MapLength = 200;
            s.MapEntryBits = 24;
            for (int i = 0; i < 600; i++)
                s.Map.push_back(static_cast<uint8_t>(i * 3 + 1));
        }
        // Colour-mapped pixels stay within 0 to 198, inside the map of 200 entries; a larger index
        // would be refused. Other kinds use a pattern that does not simply repeat every 256 bytes.
        for (size_t i = 0; i < static_cast<size_t>(width) * height * (depth / 8); i++)
            s.Pixels.push_back(static_cast<uint8_t>(type == 1 ? i % 199 : i * 7 + i / 251));
        return MakeTGA(s);
    };
    // Takes its argument by value, so the whole file stays intact for the other rows.
    auto cut = [](TBytes bytes, size_t keep) {
        bytes.resize(keep);
        return bytes;
    };
    // At 87 rows to a band, 300 rows make three full bands and a last one of 39, so both a full
    // and a partial band are read.
    const TBytes tall24 = tga(2, 24, 0x00, 1001, 300); // 3003-byte rows, 87 to a band
    const TBytes mapped = tga(1, 8, 0x10, 64, 40);
    // The map cut keeps 300 of the map's 600 bytes, after 18 of header and 2 of ID, so the file
    // ends in the middle of the map.
    const struct {
        const char* Name;
        TBytes File;
    } tgaRows[] = {
        {"32-bit", tga(2, 32, 0x20, 70, 50)},
        {"24-bit over several bands", tall24},
        {"16-bit right-to-left", tga(2, 16, 0x30, 33, 9)},
        {"8-bit grey", tga(3, 8, 0x00, 33, 9)},
        {"colour-mapped", mapped},
        {"header cut short", cut(tall24, 17)},
        {"map cut short", cut(mapped, 18 + 2 + 300)},
        {"pixels cut short", cut(tall24, tall24.size() - 1)},
        {"another image type", [] {
             TTgaImage s;
             s.ImageType = 10;
             return MakeTGA(s);
         }()},
    };
    for (const auto& row : tgaRows) {
        int32_t format = 0, fileFormat = 0;
        TImageBuffer* image = nullptr;
        TImageBuffer* fromFile = nullptr;
        // The in-memory result is the reference and is not required to be Ok, so refused files go
        // through the same comparison.
        const TImageDecode result = DecodeTGA(row.File.data(), row.File.size(), format, image);
        Folder.WriteFile("a.tga", std::string(row.File.begin(), row.File.end()));
        bool stopped = false;
        try {
            // The file is written as a.tga and opened as A.TGA, so on a case-sensitive file system
            // this passes only if the lookup ignores case.
            EXPECT_EQ(Load_TGA(Folder.ProgramPath() + "A.TGA", fileFormat, fromFile), result == TImageDecode::Ok)
                << row.Name;
        } catch (const TFatalStopped&) {
            stopped = true;
        }
        // The three results map to three outcomes: Ok returns true, Unsupported returns false with
        // no image, and BadFormat stops.
        EXPECT_EQ(stopped, result == TImageDecode::BadFormat) << row.Name;
        EXPECT_EQ(fromFile == nullptr, image == nullptr) << row.Name;
        if (image != nullptr && fromFile != nullptr) {
            EXPECT_EQ(fileFormat, format) << row.Name;
            EXPECT_EQ(fromFile->Width, image->Width) << row.Name;
            EXPECT_EQ(fromFile->Height, image->Height) << row.Name;
            EXPECT_EQ(fromFile->BitsPerPixel, image->BitsPerPixel) << row.Name;
            EXPECT_EQ(ImageBytes(fromFile), ImageBytes(image)) << row.Name;
        }
        FreeImageBuffer(image);
        FreeImageBuffer(fromFile);
        ClearEngineErrorText();
    }
    // And the picture of several bands is the file's, row by row.
    int32_t format = 0;
    TImageBuffer* image = nullptr;
    Folder.WriteFile("tall.tga", std::string(tall24.begin(), tall24.end()));
    ASSERT_TRUE(Load_TGA(Folder.ProgramPath() + "tall.tga", format, image));
    TBytes expected;
    // The loop above only shows that the two readers agree. This one compares with the file's own
    // bytes, so a mistake common to both is caught too.
    for (int32_t y = 0; y < 300; y++)
        for (int32_t x = 0; x < 1001; x++) {
            // Pixels start after 18 header bytes and 2 ID bytes. The file is bottom-up, so output
            // row 0 is file row 299.
            const uint8_t* pixel = tall24.data() + 18 + 2 + (static_cast<size_t>(299 - y) * 1001 + x) * 3;
            expected.insert(expected.end(), pixel, pixel + 3);
            expected.push_back(255);
        }
    EXPECT_EQ(ImageBytes(image), expected);
    FreeImageBuffer(image);

    const uint32_t dxt5 = MakeFourCC('D', 'X', 'T', '5');
    TBytes body;
    // Three DXT5 levels, as blocks across, rows of blocks and bytes to a block: 64 * 16 * 16 for
    // 256x64, 32 * 8 * 16 for 128x32 and 16 * 4 * 16 for 64x16, 21504 bytes together.
    for (int i = 0; i < 16 * 64 * 16 + 16 * 32 * 8 + 16 * 16 * 4; i++)
        body.push_back(static_cast<uint8_t>(i * 13 + i / 256));
    const TBytes chain = MakeDDS(dxt5, 256, 64, 3, body);
    const struct {
        const char* Name;
        TBytes File;
    } ddsRows[] = {
        {"three levels", chain},
        {"header cut short", cut(chain, 127)},
        {"last level cut short", cut(chain, chain.size() - 1)},
    };
    for (const auto& row : ddsRows) {
        int32_t format = 0, width = 0, height = 0, fileFormat = 0, fileWidth = 0, fileHeight = 0;
        std::vector<TImageBuffer*> levels, fromFile;
        const TImageDecode result = DecodeDDS(row.File.data(), row.File.size(), format, levels, width, height);
        Folder.WriteFile("a.dds", std::string(row.File.begin(), row.File.end()));
        bool stopped = false;
        try {
            Load_DDS(Folder.ProgramPath() + "a.dds", fileFormat, fromFile, fileWidth, fileHeight);
        } catch (const TFatalStopped&) {
            stopped = true;
        }
        // Unlike Load_TGA, whose unsupported types return false, any result here other than Ok
        // must stop.
        EXPECT_EQ(stopped, result != TImageDecode::Ok) << row.Name;
        // For the file with a cut last level, this also requires that levels read before the fault
        // are not left in the list. It has to be an ASSERT because the loop below indexes both
        // lists.
        ASSERT_EQ(fromFile.size(), levels.size()) << row.Name;
        if (result == TImageDecode::Ok) {
            EXPECT_EQ(fileFormat, format) << row.Name;
            EXPECT_EQ(fileWidth, width) << row.Name;
            EXPECT_EQ(fileHeight, height) << row.Name;
        }
        for (size_t i = 0; i < levels.size(); i++) {
            EXPECT_EQ(fromFile[i]->Width, levels[i]->Width) << row.Name << " level " << i;
            EXPECT_EQ(fromFile[i]->Height, levels[i]->Height) << row.Name << " level " << i;
            EXPECT_EQ(ImageBytes(fromFile[i]), ImageBytes(levels[i])) << row.Name << " level " << i;
        }
        FreeImageLevels(levels);
        FreeImageLevels(fromFile);
        ClearEngineErrorText();
    }
}

} // namespace
