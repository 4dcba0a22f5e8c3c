// TGA and DDS readers. Every size read from a file is checked against the
// bytes that are really there before anything is allocated or copied.
#include "render/QX9_Render_Images.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d9/D3D9.h"

namespace {

// The loaders read a whole file and pass it to a decoder, which first has the header reader check
// sizes and work out format and offsets, then copies pixels into new image buffers. Load_ImageInfo
// uses the same header readers on the first 128 bytes alone, so it accepts or refuses by the same
// size rules. A bad format ends in FatalError, while an unsupported TGA is logged and gives false.
// The caller owns the buffers it receives.
uint16_t Word(const uint8_t* p)
{
    // The low byte comes first: 0x34, 0x12 gives 0x1234.
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Each byte is widened to unsigned before its shift, since a top byte of 0x80 or more would not
// fit a signed int when shifted by 24.
uint32_t DWord(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Swaps from the outside in through one spare row. With height 5, rows 0 and 4, then 1 and 3
// change places, and row 2 stays. rowBytes must be the full distance between rows.
void FlipRows(TImageBuffer* image, int32_t rowBytes)
{
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    for (int32_t top = 0, bottom = image->Height - 1; top < bottom; top++, bottom--) {
        uint8_t* a = image->Data + static_cast<size_t>(top) * rowBytes;
        uint8_t* b = image->Data + static_cast<size_t>(bottom) * rowBytes;
        std::memcpy(row.data(), a, row.size());
        std::memcpy(a, b, row.size());
        std::memcpy(b, row.data(), row.size());
    }
}

// Whole pixels change places, so the byte order inside each pixel is kept. Rows are taken to
// follow each other without padding.
void MirrorRows(TImageBuffer* image, int32_t pixelBytes)
{
    const int32_t rowBytes = image->Width * pixelBytes;
    for (int32_t y = 0; y < image->Height; y++) {
        uint8_t* row = image->Data + static_cast<size_t>(y) * rowBytes;
        for (int32_t left = 0, right = image->Width - 1; left < right; left++, right--)
            std::swap_ranges(row + left * pixelBytes, row + (left + 1) * pixelBytes, row + right * pixelBytes);
    }
}

} // namespace

// Two lengths are needed: available counts the bytes in memory, size the whole file. Only the 18
// header bytes are read here; the map and the pixels are checked by arithmetic against size, so
// they need not be loaded.
TImageDecode ReadTGAHeader(const uint8_t* data, size_t available, uint64_t size, TTGAHeader& header,
                           std::string* why)
{
    header = {};
    if (available < 18 || size < 18)
        return TImageDecode::BadFormat;
    const uint8_t idLength = data[0];
    const uint8_t mapType = data[1];
    header.ImageType = data[2];
    header.MapLength = Word(data + 5);
    const uint8_t mapEntryBits = data[7];
    header.Width = Word(data + 12);
    header.Height = Word(data + 14);
    header.Depth = data[16];
    header.Descriptor = data[17];
    // The identification field follows the fixed header, so all later offsets start after it.
    uint64_t at = 18 + static_cast<uint64_t>(idLength);

    // The reason is written only when the caller passed a string for it.
    auto unsupported = [why](const std::string& what) {
        if (why != nullptr)
            *why = "UNSUPPORTED " + what + "!";
        return TImageDecode::Unsupported;
    };
    const uint8_t imageType = header.ImageType, depth = header.Depth;
    if (imageType != 1 && imageType != 2 && imageType != 3)
        return unsupported("IMAGE TYPE " + std::to_string(imageType));
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32)
        return unsupported("PIXEL DEPTH " + std::to_string(depth));
    if (imageType == 1) {
        // Only 8-bit indices into a 24-bit map are read.
        if (mapType != 1 || mapEntryBits != 24 || depth != 8)
            return unsupported("COLOUR MAP");
        // Testing at > size first keeps the unsigned subtraction from wrapping round to a huge
        // number.
        if (at > size || size - at < static_cast<uint64_t>(header.MapLength) * 3)
            return TImageDecode::BadFormat;
        header.MapAt = at;
        // With no identification field and 256 map entries, the map starts at 18 and the pixels at
        // 18 + 768 = 786.
        at += static_cast<uint64_t>(header.MapLength) * 3;
    } else if (mapType == 1) {
        // A true-colour file may still carry a map: its pixels follow it.
        const uint64_t mapBytes = static_cast<uint64_t>(header.MapLength) * ((mapEntryBits + 7) / 8);
        // Entry sizes were rounded up to whole bytes, so 15-bit entries count as 2 bytes each.
        if (at > size || size - at < mapBytes)
            return TImageDecode::BadFormat;
        at += mapBytes;
    }
    if (header.Width == 0 || header.Height == 0)
        return TImageDecode::BadFormat;
    const int32_t inBytes = depth / 8;
    // The 64-bit product matters: 65535 x 65535 pixels of 4 bytes would overflow 32 bits and could
    // slip past the size check.
    const uint64_t pixelBytes = static_cast<uint64_t>(header.Width) * header.Height * inBytes;
    if (at > size || size - at < pixelBytes)
        return TImageDecode::BadFormat;
    header.PixelsAt = at;
    header.InBytes = inBytes;
    header.OutBytes = inBytes;
    // Indexed and 24-bit pixels grow to 4 bytes on output, while 8-bit and 16-bit pixels keep
    // their size; InBytes therefore measures the file and OutBytes the buffer.
    if (imageType == 1) {
        header.OutBytes = 4;
        header.Format = D3DFMT_A8R8G8B8;
    } else if (depth == 8) {
        header.Format = D3DFMT_L8;
    } else if (depth == 16) {
        header.Format = D3DFMT_R5G6B5;
    } else {
        header.OutBytes = 4;
        header.Format = D3DFMT_A8R8G8B8;
    }
    return TImageDecode::Ok;
}

TImageDecode DecodeTGA(const uint8_t* data, size_t size, int32_t& format, TImageBuffer*& image, std::string* why)
{
    // Cleared without freeing, so the caller must release an earlier image first. It stays null on
    // each failure return.
    image = nullptr;
    format = 0;
    TTGAHeader header;
    // The whole file is in memory, so both lengths are the same and the checked offsets can be
    // read directly.
    const TImageDecode read = ReadTGAHeader(data, size, size, header, why);
    if (read != TImageDecode::Ok)
        return read;
    const uint8_t imageType = header.ImageType, depth = header.Depth, descriptor = header.Descriptor;
    const int32_t width = header.Width, height = header.Height;
    const uint32_t mapLength = header.MapLength;
    const uint8_t* map = imageType == 1 ? data + header.MapAt : nullptr;
    const int32_t inBytes = header.InBytes;
    const size_t pixelBytes = static_cast<size_t>(width) * height * inBytes;
    const uint8_t* pixels = data + header.PixelsAt;
    const size_t count = static_cast<size_t>(width) * height;

    // All indices are checked before the buffer is created, so this return leaves nothing to free
    // and the map copy below stays inside the map.
    if (imageType == 1)
        for (size_t i = 0; i < count; i++)
            if (pixels[i] >= mapLength)
                return TImageDecode::BadFormat;
    const int32_t outBytes = header.OutBytes;
    format = header.Format;

    // Every branch below writes every byte of the image.
    image = CreateImageBuffer(width, height, outBytes * 8, false);
    uint8_t* out = image->Data;
    if (imageType == 1) {
        for (size_t i = 0; i < count; i++, out += 4) {
            // Index 5 copies map bytes 15 to 17 in their stored order; the alpha byte is then set
            // to opaque.
            std::memcpy(out, map + pixels[i] * 3, 3);
            out[3] = 255;
        }
    } else if (depth == 24) {
        for (size_t i = 0; i < count; i++, out += 4) {
            std::memcpy(out, pixels + i * 3, 3);
            out[3] = 255;
        }
    } else {
        // Depths 8, 16 and 32 have the same pixel size in the file and in the buffer, so one copy
        // does.
        std::memcpy(out, pixels, pixelBytes);
    }

    // Bit 0x10 means pixels are stored right to left, and a clear bit 0x20 means the bottom row
    // comes first. Both steps bring the image to top-left order and work on the converted pixels,
    // hence outBytes.
    if (descriptor & 0x10)
        MirrorRows(image, outBytes);
    if ((descriptor & 0x20) == 0)
        FlipRows(image, width * outBytes);
    return TImageDecode::Ok;
}

// As with TGA, only the header must be in memory, while the levels are measured against the full
// file size.
TImageDecode ReadDDSHeader(const uint8_t* data, size_t available, uint64_t size, TDDSHeader& header)
{
    header = {};
    if (available < 128 || size < 128)
        return TImageDecode::BadFormat;
    const uint32_t h = DWord(data + 12);
    const uint32_t w = DWord(data + 16);
    uint32_t mipCount = DWord(data + 28);
    const uint32_t code = DWord(data + 84);
    // The upper limit keeps both sizes positive when they are stored as int32_t.
    if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu)
        return TImageDecode::BadFormat;

    header.Format = static_cast<int32_t>(D3DFMT_DXT1);
    if (code == D3DFMT_DXT3)
        header.Format = static_cast<int32_t>(D3DFMT_DXT3);
    else if (code == D3DFMT_DXT5)
        header.Format = static_cast<int32_t>(D3DFMT_DXT5);
    // The size of one compressed block of 4 x 4 pixels.
    header.BlockBytes = header.Format == static_cast<int32_t>(D3DFMT_DXT1) ? 8 : 16;

    // A file without a mipmap chain may say 0 levels: it still has one.
    if (mipCount == 0)
        mipCount = 1;
    // Counts the halvings of the longer side down to 1, plus the top level: 256 x 64 allows 9
    // levels.
    uint32_t fullChain = 1;
    for (uint32_t s = std::max(w, h); s > 1; s >>= 1)
        fullChain++;
    if (mipCount > fullChain)
        return TImageDecode::BadFormat;

    // Every level must lie within the file.
    uint64_t at = 128;
    uint64_t lw = w, lh = h;
    for (uint32_t i = 0; i < mipCount; i++) {
        // Partial blocks count as whole ones: a 10 x 10 DXT1 level has 3 x 3 blocks of 8 bytes, 72
        // in all.
        const uint64_t bytes = (lw + 3) / 4 * header.BlockBytes * ((lh + 3) / 4);
        // The subtraction cannot wrap, because at starts at 128 with size no smaller and grows
        // only by amounts that passed this test.
        if (bytes > size - at)
            return TImageDecode::BadFormat;
        at += bytes;
        // A side stops at 1 while the other goes on halving: 8 x 2, 4 x 1, 2 x 1, 1 x 1.
        lw = std::max<uint64_t>(1, lw / 2);
        lh = std::max<uint64_t>(1, lh / 2);
    }
    header.Width = static_cast<int32_t>(w);
    header.Height = static_cast<int32_t>(h);
    header.Levels = mipCount;
    return TImageDecode::Ok;
}

// Levels stay compressed. Each buffer is a byte grid, as wide as one row of blocks and as high as
// the number of block rows: a 10 x 10 DXT5 level becomes 48 x 3. The real pixel size comes back
// only through width and height.
TImageDecode DecodeDDS(const uint8_t* data, size_t size, int32_t& format, std::vector<TImageBuffer*>& levels,
                       int32_t& width, int32_t& height)
{
    // This drops the pointers without freeing them, so a list still in use must go through
    // FreeImageLevels first.
    levels.clear();
    format = 0;
    width = 0;
    height = 0;
    TDDSHeader header;
    const TImageDecode read = ReadDDSHeader(data, size, size, header);
    if (read != TImageDecode::Ok)
        return read;
    format = header.Format;
    const uint64_t blockBytes = header.BlockBytes;
    const uint32_t w = static_cast<uint32_t>(header.Width), h = static_cast<uint32_t>(header.Height);
    const uint32_t mipCount = header.Levels;
    size_t at = 128;
    uint64_t lw = w, lh = h;
    // These steps must match the size walk in ReadDDSHeader, whose check is what keeps the copies
    // within the file.
    for (uint32_t i = 0; i < mipCount; i++) {
        const int32_t rowBytes = static_cast<int32_t>((lw + 3) / 4 * blockBytes);
        const int32_t rows = static_cast<int32_t>((lh + 3) / 4);
        TImageBuffer* level = CreateImageBuffer(rowBytes, rows, 8, false);
        const size_t bytes = static_cast<size_t>(rowBytes) * rows;
        std::memcpy(level->Data, data + at, bytes);
        at += bytes;
        levels.push_back(level);
        lw = std::max<uint64_t>(1, lw / 2);
        lh = std::max<uint64_t>(1, lh / 2);
    }
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return TImageDecode::Ok;
}

bool Load_TGA(const std::string& fileName, int32_t& format, TImageBuffer*& image)
{
    std::vector<uint8_t> bytes;
    if (!OS_ReadWholeFile(fileName, bytes))
        FatalError("Load_TGA", fileName, "FILE NOT FOUND!");
    std::string why;
    const TImageDecode result = DecodeTGA(bytes.data(), bytes.size(), format, image, &why);
    if (result == TImageDecode::BadFormat)
        FatalError("Load_TGA", fileName, "BAD FORMAT!");
    // The caller must test the result: on false the image is null and the format 0.
    if (result == TImageDecode::Unsupported)
        AppendEngineError("Load_TGA(" + fileName + ") -> " + why);
    return result == TImageDecode::Ok;
}

void Load_DDS(const std::string& fileName, int32_t& format, std::vector<TImageBuffer*>& levels, int32_t& width,
              int32_t& height)
{
    std::vector<uint8_t> bytes;
    if (!OS_ReadWholeFile(fileName, bytes))
        FatalError("Load_DDS", fileName, "FILE NOT FOUND!");
    // There is no result to test here, as an unsupported outcome is treated like a bad format.
    if (DecodeDDS(bytes.data(), bytes.size(), format, levels, width, height) != TImageDecode::Ok)
        FatalError("Load_DDS", fileName, "BAD FORMAT!");
}

// Gives format and size without loading pixels. On false all four outputs are still 0.
bool Load_ImageInfo(const std::string& fileName, int32_t& format, int32_t& width, int32_t& height, int32_t& levels)
{
    format = width = height = levels = 0;
    const std::string extension = ExtractExtUpper(fileName);
    // Every extension other than TGA goes to the DDS reader.
    const bool tga = extension == "TGA";
    const char* reader = tga ? "Load_TGA" : "Load_DDS";
    // 128 bytes cover the DDS header and more than the 18 that the TGA reader needs.
    uint8_t head[128] = {};
    // The -1 remains when the file cannot be opened and leads to the "not found" error below.
    int64_t size = -1, got = 0;
    const THandle file = OS_OpenFileRead(fileName);
    if (file != INVALID_HANDLE_VALUE) {
        size = OS_GetFileSize(file);
        got = OS_ReadFile(file, head, sizeof head);
        OS_CloseHandle(file);
    }
    if (size < 0)
        FatalError(reader, fileName, "FILE NOT FOUND!");
    // A negative read count becomes 0, which the header readers refuse as too short.
    const auto available = static_cast<size_t>(std::max<int64_t>(got, 0));
    if (tga) {
        TTGAHeader header;
        std::string why;
        // The true file size goes in beside the short head, so a file cut off in its pixels is
        // refused here too.
        const TImageDecode result = ReadTGAHeader(head, available, static_cast<uint64_t>(size), header, &why);
        if (result == TImageDecode::BadFormat)
            FatalError(reader, fileName, "BAD FORMAT!");
        if (result == TImageDecode::Unsupported) {
            AppendEngineError("Load_TGA(" + fileName + ") -> " + why);
            return false;
        }
        format = header.Format;
        width = header.Width;
        height = header.Height;
        levels = 1;
        return true;
    }
    TDDSHeader header;
    if (ReadDDSHeader(head, available, static_cast<uint64_t>(size), header) != TImageDecode::Ok)
        FatalError(reader, fileName, "BAD FORMAT!");
    format = header.Format;
    width = header.Width;
    height = header.Height;
    levels = static_cast<int32_t>(header.Levels);
    return true;
}

// Each buffer is released before the list is cleared, since clearing alone would only lose the
// pointers.
void FreeImageLevels(std::vector<TImageBuffer*>& levels)
{
    for (TImageBuffer*& level : levels)
        FreeImageBuffer(level);
    levels.clear();
}
