// TGA and DDS readers. Every size read from a file is checked against the
// bytes that are really there before anything is allocated or copied.
#include "render/resources/QX9_Render_Images.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/d3d9/D3D9.h"

namespace {

// Decodes TGA and DDS pictures into image buffers, or reads just their headers. The decoders are
// templates over a source, either memory or an open file, and run in two stages: a header reader
// checks the sizes against the source, then the decoder allocates and copies, relying on those
// checks. DecodeFile picks the source for a file name. The Decode and Read functions hand the
// result back to the caller, while the Load functions turn a bad format into a fatal error and an
// unsupported TGA into a logged one.
uint16_t Word(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t DWord(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// rowBytes must be the full distance between rows, as rows lie back to back. With height 5, rows 0
// and 4 and rows 1 and 3 change places and row 2 stays.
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

// Swaps whole pixels, so the byte order within a pixel is kept; the middle pixel of an odd width
// stays.
void MirrorRows(TImageBuffer* image, int32_t pixelBytes)
{
    const int32_t rowBytes = image->Width * pixelBytes;
    for (int32_t y = 0; y < image->Height; y++) {
        uint8_t* row = image->Data + static_cast<size_t>(y) * rowBytes;
        for (int32_t left = 0, right = image->Width - 1; left < right; left++, right--)
            std::swap_ranges(row + left * pixelBytes, row + (left + 1) * pixelBytes, row + right * pixelBytes);
    }
}

// Where a decoder takes the file's bytes from. Sizes read from the file are
// checked against Size() before anything is allocated; a source refuses
// bytes beyond its end.
class TMemorySource {
public:
    TMemorySource(const uint8_t* data, size_t size) : Data(data), Length(size), Claimed(size) {}
    // The first available bytes of a file of fileSize bytes: enough for a
    // header, whose sizes are checked against the whole file's.
    TMemorySource(const uint8_t* data, size_t available, uint64_t fileSize)
        : Data(data), Length(available),
          Claimed(static_cast<size_t>(std::min<uint64_t>(fileSize, std::numeric_limits<size_t>::max())))
    {
    }
    // Gives the file's claimed size, which may exceed the bytes at hand. With the first 128 bytes
    // of a 1000-byte file, header checks run against 1000, while Bytes refuses to go past 128.
    size_t Size() const { return Claimed; }
    // count bytes at position at, until the next call; nullptr past the end.
    const uint8_t* Bytes(size_t at, size_t count)
    {
        // Written as a subtraction because at + count could overflow and pass the test; at <=
        // Length comes first so that the subtraction cannot wrap.
        return at <= Length && count <= Length - at ? Data + at : nullptr;
    }
    bool CopyTo(size_t at, size_t count, uint8_t* out)
    {
        const uint8_t* bytes = Bytes(at, count);
        if (bytes != nullptr && count > 0)
            std::memcpy(out, bytes, count);
        return bytes != nullptr;
    }

private:
    const uint8_t* Data;
    size_t Length;
    size_t Claimed;
};

// An open regular file, read where the decoder asks: the pixels go straight
// from the file into the picture, with no copy of the whole file between.
// Its size is the one the file had when it was opened; a file cut shorter
// meanwhile fails the read that runs past its new end.
class TFileSource {
public:
    TFileSource(THandle file, size_t size) : File(file), Length(size) {}
    size_t Size() const { return Length; }
    // The buffer is reused, so a pointer from an earlier call is dead after the next one. It is
    // resized before CopyTo tests the range, so a count taken from the file must be checked
    // against Size() beforehand.
    const uint8_t* Bytes(size_t at, size_t count)
    {
        Buffer.resize(count);
        return CopyTo(at, count, Buffer.data()) ? Buffer.data() : nullptr;
    }
    bool CopyTo(size_t at, size_t count, uint8_t* out)
    {
        if (at > Length || count > Length - at)
            return false;
        if (count == 0)
            return true;
        // Seeks on each call, so reads may come in any order. A short read counts as a failure,
        // and out may then be partly written.
        return OS_SeekFile(File, static_cast<int64_t>(at), 0) == static_cast<int64_t>(at) &&
               OS_ReadFile(File, out, static_cast<int64_t>(count)) == static_cast<int64_t>(count);
    }

private:
    THandle File;
    size_t Length;
    std::vector<uint8_t> Buffer;
};

// 24-bit pixels are expanded a band of rows at a time: a file source then
// holds no more than a band.
constexpr size_t ExpandBandBytes = 256 * 1024;

// The header and what it promises, checked against the file's size: the
// colour map and the pixels lie within the file.
template <class TSource> TImageDecode ReadTGAHeaderFrom(TSource& source, TTGAHeader& header, std::string* why)
{
    // The header is filled in as the checks go on, so after any result but Ok it may be
    // incomplete.
    header = {};
    const size_t size = source.Size();
    const uint8_t* bytes = source.Bytes(0, 18);
    if (bytes == nullptr)
        return TImageDecode::BadFormat;
    const uint8_t idLength = bytes[0];
    const uint8_t mapType = bytes[1];
    header.ImageType = bytes[2];
    header.MapLength = Word(bytes + 5);
    const uint8_t mapEntryBits = bytes[7];
    header.Width = Word(bytes + 12);
    header.Height = Word(bytes + 14);
    header.Depth = bytes[16];
    header.Descriptor = bytes[17];
    size_t at = 18 + static_cast<size_t>(idLength);

    auto unsupported = [why](const std::string& what) {
        if (why != nullptr)
            *why = "UNSUPPORTED " + what + "!";
        return TImageDecode::Unsupported;
    };
    const uint8_t imageType = header.ImageType, depth = header.Depth;
    // Type and depth are tested before the sizes, because the two failures end differently:
    // Load_TGA logs an unsupported file and goes on, but stops on a bad format. Run-length encoded
    // types (9 to 11) end here as unsupported.
    if (imageType != 1 && imageType != 2 && imageType != 3)
        return unsupported("IMAGE TYPE " + std::to_string(imageType));
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32)
        return unsupported("PIXEL DEPTH " + std::to_string(depth));
    if (imageType == 1) {
        // Only 8-bit indices into a 24-bit map are read.
        if (mapType != 1 || mapEntryBits != 24 || depth != 8)
            return unsupported("COLOUR MAP");
        const size_t mapBytes = static_cast<size_t>(header.MapLength) * 3;
        // Testing at > size first matters: a long ID field can put at beyond the end, and size -
        // at would wrap to a huge number.
        if (at > size || size - at < mapBytes)
            return TImageDecode::BadFormat;
        header.MapAt = at;
        at += mapBytes;
    } else if (mapType == 1) {
        // A true-colour file may still carry a map: its pixels follow it.
        const size_t mapBytes = static_cast<size_t>(header.MapLength) * ((mapEntryBits + 7) / 8);
        // Entry bits are rounded up to whole bytes, so a 15-bit entry takes 2. The map is skipped,
        // not decoded.
        if (at > size || size - at < mapBytes)
            return TImageDecode::BadFormat;
        at += mapBytes;
    }
    if (header.Width == 0 || header.Height == 0)
        return TImageDecode::BadFormat;
    header.InBytes = depth / 8;
    const size_t pixelBytes = static_cast<size_t>(header.Width) * header.Height * header.InBytes;
    if (at > size || size - at < pixelBytes)
        return TImageDecode::BadFormat;
    header.PixelsAt = at;
    // 8-bit and 16-bit pixels keep their size. Indexed and 24-bit ones grow to 4 bytes, so InBytes
    // measures the file and OutBytes the image.
    header.OutBytes = header.InBytes;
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

// On Ok the caller owns image and must free it with FreeImageBuffer. The mirroring and flipping at
// the end leave the top row and the left pixel first, whatever order the file uses.
template <class TSource>
TImageDecode DecodeTGAFrom(TSource& source, int32_t& format, TImageBuffer*& image, std::string* why)
{
    image = nullptr;
    format = 0;
    TTGAHeader header;
    const TImageDecode headerRead = ReadTGAHeaderFrom(source, header, why);
    if (headerRead != TImageDecode::Ok)
        return headerRead;
    const uint8_t imageType = header.ImageType, depth = header.Depth, descriptor = header.Descriptor;
    const int32_t width = header.Width, height = header.Height;
    const uint32_t mapLength = header.MapLength;
    const size_t at = header.PixelsAt;
    const size_t pixelBytes = static_cast<size_t>(width) * height * header.InBytes;
    const size_t count = static_cast<size_t>(width) * height;
    std::vector<uint8_t> map;
    if (imageType == 1) {
        // The map is copied out, not borrowed through Bytes, because a file source reuses its
        // buffer when the indices are fetched.
        map.resize(static_cast<size_t>(mapLength) * 3);
        if (!source.CopyTo(header.MapAt, map.size(), map.data()))
            return TImageDecode::BadFormat;
    }

    const uint8_t* indices = nullptr;
    if (imageType == 1) {
        // All indices are checked here, before the image is allocated, so the expansion loop can
        // look up the map without a test. A map of 16 entries makes index 16 a bad format.
        indices = source.Bytes(at, count);
        if (indices == nullptr)
            return TImageDecode::BadFormat;
        for (size_t i = 0; i < count; i++)
            if (indices[i] >= mapLength)
                return TImageDecode::BadFormat;
    }
    const int32_t outBytes = header.OutBytes;
    format = header.Format;

    // Every branch below writes every byte of the image.
    image = CreateImageBuffer(width, height, outBytes * 8, false);
    uint8_t* out = image->Data;
    bool read = true;
    if (imageType == 1) {
        for (size_t i = 0; i < count; i++, out += 4) {
            // The file stores blue, green, red, which is also the byte order of D3DFMT_A8R8G8B8 in
            // memory; the fourth byte is alpha, set to opaque.
            std::memcpy(out, map.data() + indices[i] * 3, 3);
            out[3] = 255;
        }
    } else if (depth == 24) {
        const size_t rowBytes = static_cast<size_t>(width) * 3;
        // Width is at least 1 after the header check, so there is no division by 0. A width of
        // 1000 gives 3000 bytes a row and 262144 / 3000 = 87 rows a band; a height of 200 is then
        // read as 87, 87 and 26 rows.
        const size_t bandRows = std::max<size_t>(1, ExpandBandBytes / rowBytes);
        for (size_t row = 0; read && row < static_cast<size_t>(height); row += bandRows) {
            const size_t rows = std::min(bandRows, static_cast<size_t>(height) - row);
            const uint8_t* pixels = source.Bytes(at + row * rowBytes, rows * rowBytes);
            read = pixels != nullptr;
            // out runs on from band to band, while pixels starts anew with each. A failed read
            // skips this loop and ends the outer one.
            for (size_t i = 0; read && i < rows * static_cast<size_t>(width); i++, out += 4) {
                std::memcpy(out, pixels + i * 3, 3);
                out[3] = 255;
            }
        }
    } else {
        // These pixels have the same layout in the file and in the image, so they are read
        // straight into it.
        read = source.CopyTo(at, pixelBytes, out);
    }
    if (!read) {
        FreeImageBuffer(image);
        format = 0;
        return TImageDecode::BadFormat;
    }

    // Descriptor bit 0x10 means that pixels run from right to left, bit 0x20 that the top row
    // comes first. Without 0x20 the file starts at the bottom and is flipped.
    if (descriptor & 0x10)
        MirrorRows(image, outBytes);
    if ((descriptor & 0x20) == 0)
        FlipRows(image, width * outBytes);
    return TImageDecode::Ok;
}

// The header and its chain of levels, every level within the file.
template <class TSource> TImageDecode ReadDDSHeaderFrom(TSource& source, TDDSHeader& header)
{
    header = {};
    const size_t size = source.Size();
    const uint8_t* bytes = source.Bytes(0, 128);
    if (bytes == nullptr)
        return TImageDecode::BadFormat;
    const uint32_t h = DWord(bytes + 12);
    const uint32_t w = DWord(bytes + 16);
    uint32_t mipCount = DWord(bytes + 28);
    const uint32_t code = DWord(bytes + 84);
    // The upper limit keeps both sizes within the int32_t fields they are stored in below.
    if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu)
        return TImageDecode::BadFormat;

    // DXT1 stands for any code other than DXT3 and DXT5, so a code alone does not make the read
    // fail.
    header.Format = static_cast<int32_t>(D3DFMT_DXT1);
    if (code == D3DFMT_DXT3)
        header.Format = static_cast<int32_t>(D3DFMT_DXT3);
    else if (code == D3DFMT_DXT5)
        header.Format = static_cast<int32_t>(D3DFMT_DXT5);
    header.BlockBytes = header.Format == static_cast<int32_t>(D3DFMT_DXT1) ? 8 : 16;

    // A file without a mipmap chain may say 0 levels: it still has one.
    if (mipCount == 0)
        mipCount = 1;
    uint32_t fullChain = 1;
    // Counts the halvings down to 1: a longer side of 256 gives 9 levels, 256 to 1. A file that
    // claims more is refused, which also bounds the loop below.
    for (uint32_t s = std::max(w, h); s > 1; s >>= 1)
        fullChain++;
    if (mipCount > fullChain)
        return TImageDecode::BadFormat;

    // Check every level against the file before allocating anything.
    size_t at = 128;
    uint64_t lw = w, lh = h;
    for (uint32_t i = 0; i < mipCount; i++) {
        // Sizes are rounded up to whole 4x4 blocks: a 10 by 6 DXT1 level has 3 by 2 blocks of 8
        // bytes, 48 in all. The largest sizes let through give 2^62, which still fits 64 bits.
        const uint64_t levelBytes = (lw + 3) / 4 * header.BlockBytes * ((lh + 3) / 4);
        if (levelBytes > size - at)
            return TImageDecode::BadFormat;
        at += static_cast<size_t>(levelBytes);
        // A side stays at 1 once it gets there while the other goes on halving; 8 by 2 goes on
        // with 4 by 1, 2 by 1 and 1 by 1.
        lw = std::max<uint64_t>(1, lw / 2);
        lh = std::max<uint64_t>(1, lh / 2);
    }
    header.Width = static_cast<int32_t>(w);
    header.Height = static_cast<int32_t>(h);
    header.Levels = mipCount;
    return TImageDecode::Ok;
}

// Each level becomes an 8-bit buffer that holds blocks, not pixels: its width is the bytes in a
// row of blocks and its height the number of such rows. A 10 by 6 DXT1 level is a 24 by 2 buffer,
// so the size in pixels is handed out separately in width and height.
template <class TSource>
TImageDecode DecodeDDSFrom(TSource& source, int32_t& format, std::vector<TImageBuffer*>& levels, int32_t& width,
                           int32_t& height)
{
    levels.clear();
    format = 0;
    width = 0;
    height = 0;
    TDDSHeader header;
    const TImageDecode headerRead = ReadDDSHeaderFrom(source, header);
    if (headerRead != TImageDecode::Ok)
        return headerRead;
    format = header.Format;
    const uint64_t blockBytes = header.BlockBytes;
    const uint32_t w = static_cast<uint32_t>(header.Width), h = static_cast<uint32_t>(header.Height);
    const uint32_t mipCount = header.Levels;
    size_t at = 128;
    uint64_t lw = w, lh = h;
    for (uint32_t i = 0; i < mipCount; i++) {
        const int32_t rowBytes = static_cast<int32_t>((lw + 3) / 4 * blockBytes);
        const int32_t rows = static_cast<int32_t>((lh + 3) / 4);
        TImageBuffer* level = CreateImageBuffer(rowBytes, rows, 8, false);
        // Added before it is read, so that FreeImageLevels also frees the level whose read fails.
        levels.push_back(level);
        const size_t bytes = static_cast<size_t>(rowBytes) * rows;
        if (!source.CopyTo(at, bytes, level->Data)) {
            FreeImageLevels(levels);
            format = 0;
            return TImageDecode::BadFormat;
        }
        at += bytes;
        // These steps must follow ReadDDSHeaderFrom's exactly, since at and the level sizes rely
        // on the checks made there.
        lw = std::max<uint64_t>(1, lw / 2);
        lh = std::max<uint64_t>(1, lh / 2);
    }
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return TImageDecode::Ok;
}

// Decodes a file through decode (called with a source); a file that can't be
// opened or read stops the program with the reader's "FILE NOT FOUND!". A
// regular file is read as the decoder goes; anything else (a pipe, a
// device) is read whole first.
template <class TDecode>
TImageDecode DecodeFile(const char* reader, const std::string& fileName, TDecode decode)
{
    const THandle file = OS_OpenFileRead(fileName);
    // -1 covers both a file that did not open and one that is not regular; either way the
    // whole-file read below takes over.
    const int64_t size = file != INVALID_HANDLE_VALUE ? OS_GetRegularFileSize(file) : -1;
    if (size >= 0) {
        TFileSource source(file, static_cast<size_t>(size));
        // The source reads through the handle, so decoding must be finished before it is closed.
        // The decoders return their failures, which lets the handle be closed before a caller
        // raises a fatal error.
        const TImageDecode result = decode(source);
        OS_CloseHandle(file);
        return result;
    }
    if (file != INVALID_HANDLE_VALUE)
        OS_CloseHandle(file);
    std::vector<uint8_t> bytes;
    // Opens the file again by name, so a missing file is reported from here. An empty regular file
    // does not get this far: it fails in the decoder as a bad format.
    if (!OS_ReadWholeFile(fileName, bytes))
        FatalError(reader, fileName, "FILE NOT FOUND!");
    TMemorySource source(bytes.data(), bytes.size());
    return decode(source);
}

} // namespace

// why may be null; it is written when the result is Unsupported and left alone otherwise.
TImageDecode DecodeTGA(const uint8_t* data, size_t size, int32_t& format, TImageBuffer*& image, std::string* why)
{
    TMemorySource source(data, size);
    return DecodeTGAFrom(source, format, image, why);
}

// levels is cleared without freeing what it holds, so pass a vector that owns no buffers. On Ok
// the caller owns the new ones and frees them with FreeImageLevels.
TImageDecode DecodeDDS(const uint8_t* data, size_t size, int32_t& format, std::vector<TImageBuffer*>& levels,
                       int32_t& width, int32_t& height)
{
    TMemorySource source(data, size);
    return DecodeDDSFrom(source, format, levels, width, height);
}

// Needs at least the first 18 bytes in data, and the whole file's size in size. With less the
// result is BadFormat, even if the file itself is complete.
TImageDecode ReadTGAHeader(const uint8_t* data, size_t available, uint64_t size, TTGAHeader& header,
                           std::string* why)
{
    TMemorySource source(data, available, size);
    return ReadTGAHeaderFrom(source, header, why);
}

// Needs the first 128 bytes; the levels are checked against size without being read.
TImageDecode ReadDDSHeader(const uint8_t* data, size_t available, uint64_t size, TDDSHeader& header)
{
    TMemorySource source(data, available, size);
    return ReadDDSHeaderFrom(source, header);
}

// False means an unsupported kind of TGA, with the reason logged and image null, so callers must
// test one or the other. T3D_Font::Load tests the image.
bool Load_TGA(const std::string& fileName, int32_t& format, TImageBuffer*& image)
{
    std::string why;
    const TImageDecode result =
        DecodeFile("Load_TGA", fileName, [&](auto& source) { return DecodeTGAFrom(source, format, image, &why); });
    if (result == TImageDecode::BadFormat)
        FatalError("Load_TGA", fileName, "BAD FORMAT!");
    if (result == TImageDecode::Unsupported)
        AppendEngineError("Load_TGA(" + fileName + ") -> " + why);
    return result == TImageDecode::Ok;
}

// Has no result to test, because any failure is fatal here.
void Load_DDS(const std::string& fileName, int32_t& format, std::vector<TImageBuffer*>& levels, int32_t& width,
              int32_t& height)
{
    const TImageDecode result = DecodeFile(
        "Load_DDS", fileName, [&](auto& source) { return DecodeDDSFrom(source, format, levels, width, height); });
    if (result != TImageDecode::Ok)
        FatalError("Load_DDS", fileName, "BAD FORMAT!");
}

// Goes by the extension: whatever is not TGA is read as DDS. format is the one decoding would
// give, so a 24-bit TGA reports D3DFMT_A8R8G8B8. False is returned for an unsupported TGA, with
// all outputs 0.
bool Load_ImageInfo(const std::string& fileName, int32_t& format, int32_t& width, int32_t& height, int32_t& levels)
{
    format = width = height = levels = 0;
    if (ExtractExtUpper(fileName) == "TGA") {
        TTGAHeader header;
        std::string why;
        const TImageDecode result =
            DecodeFile("Load_TGA", fileName, [&](auto& source) { return ReadTGAHeaderFrom(source, header, &why); });
        if (result == TImageDecode::BadFormat)
            FatalError("Load_TGA", fileName, "BAD FORMAT!");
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
    if (DecodeFile("Load_DDS", fileName, [&](auto& source) { return ReadDDSHeaderFrom(source, header); }) !=
        TImageDecode::Ok)
        FatalError("Load_DDS", fileName, "BAD FORMAT!");
    format = header.Format;
    width = header.Width;
    height = header.Height;
    levels = static_cast<int32_t>(header.Levels);
    return true;
}

// Clearing the list after the buffers are freed leaves no dead pointers behind, and an empty list
// is fine.
void FreeImageLevels(std::vector<TImageBuffer*>& levels)
{
    for (TImageBuffer*& level : levels)
        FreeImageBuffer(level);
    levels.clear();
}
