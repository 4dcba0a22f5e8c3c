/*
 * Turns rendered images into PNG data held in a string, and reads render targets back into arrays
 * of 32-bit pixels. The back buffer and texture slots share one helper, which copies the surface
 * to system memory and hands back rows without padding. The back-buffer path then passes those
 * pixels to the encoder, which drops the fourth byte of each and writes 8-bit RGB. Failure comes
 * back as false or an empty string.
 */
#include "render/resources/QX9_Render_Png.h"

#include <zlib.h>

#include <cstring>
#include <vector>

#include "engine/files/QX9_PngFile.h"
#include "render/QX9_Render.h"
#include "render/resources/QX9_Render_Textures.h"

std::string PngTruecolourImage(int32_t width, int32_t height, const uint8_t* bgrx, int64_t pitch, TPngPacking packing)
{
    // Padded rows are fine, but a pitch below width * 4, negative ones included, is refused.
    if (width <= 0 || height <= 0 || bgrx == nullptr || pitch < static_cast<int64_t>(width) * 4)
        return {};
    // The extra byte is the row's filter type: a 2 x 2 image takes 7 bytes a row, 14 in all. The
    // 64-bit product lets the limit below see the true size.
    const uint64_t rowBytes = static_cast<uint64_t>(width) * 3 + 1;
    const uint64_t rawSize = rowBytes * static_cast<uint64_t>(height);
    if (rawSize > 0x7FFFFFFFu)
        return {};
    std::vector<uint8_t> raw(static_cast<size_t>(rawSize));
    uint8_t* out = raw.data();
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* p = bgrx + static_cast<int64_t>(y) * pitch;
        *out++ = 0; // filter: none
        // PNG stores red first while the source has blue first, so the three bytes are swapped.
        for (int32_t x = 0; x < width; ++x, p += 4) {
            *out++ = p[2];
            *out++ = p[1];
            *out++ = p[0];
        }
    }
    // Goes in as the buffer's capacity and comes back as the compressed length, which is why the
    // chunk uses it and not packed.size().
    uLongf packedSize = compressBound(static_cast<uLong>(rawSize));
    std::vector<uint8_t> packed(packedSize);
    const int level = packing == TPngPacking::Fast ? Z_BEST_SPEED : Z_DEFAULT_COMPRESSION;
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(rawSize), level) != Z_OK)
        return {};
    std::string png = PngFileHead(width, height, 8, PNG_COLOUR_TRUECOLOUR);
    PngPutChunk(png, "IDAT", {std::string_view(reinterpret_cast<const char*>(packed.data()), packedSize)});
    PngPutChunk(png, "IEND", {});
    return png;
}

namespace {

// A 32-bit render target surface copied to system memory and read row by row.
bool ReadSurfacePixels(IDirect3DDevice9* device, IDirect3DSurface9* surface, std::vector<uint32_t>& pixels,
                       int32_t& width, int32_t& height)
{
    if (device == nullptr || surface == nullptr)
        return false;
    D3DSURFACE_DESC desc{};
    if (surface->GetDesc(&desc) != D3D_OK || desc.Width == 0 || desc.Height == 0 ||
        (desc.Format != D3DFMT_A8R8G8B8 && desc.Format != D3DFMT_X8R8G8B8))
        return false;
    IDirect3DSurface9* copy = nullptr;
    // GetRenderTargetData demands a system-memory surface of the source's own size and format.
    if (device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr) !=
            D3D_OK ||
        copy == nullptr)
        return false;
    bool read = false;
    D3DLOCKED_RECT locked{};
    if (device->GetRenderTargetData(surface, copy) == D3D_OK &&
        copy->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
        // The outputs are written only once the lock holds, so a failed read leaves them as they
        // were.
        width = static_cast<int32_t>(desc.Width);
        height = static_cast<int32_t>(desc.Height);
        pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        // Locked.Pitch may exceed width * 4, so rows are copied one by one.
        for (int32_t y = 0; y < height; y++)
            std::memcpy(&pixels[static_cast<size_t>(y) * static_cast<size_t>(width)],
                        static_cast<const uint8_t*>(locked.pBits) + static_cast<int64_t>(y) * locked.Pitch,
                        static_cast<size_t>(width) * 4);
        copy->UnlockRect();
        read = true;
    }
    copy->Release();
    return read;
}

} // namespace

bool ReadBackBufferPixels(T3D_Render& render, std::vector<uint32_t>& pixels, int32_t& width, int32_t& height)
{
    // Only the 32-bit formats a back buffer is made with are read.
    return ReadSurfacePixels(render.Device, render.BackBuffer, pixels, width, height);
}

bool ReadTargetTexturePixels(T3D_Render& render, int32_t slot, std::vector<uint32_t>& pixels, int32_t& width,
                             int32_t& height)
{
    const T3D_Texture* texture = slot >= 0 ? TextureAt(render, slot) : nullptr;
    if (texture == nullptr || texture->Texture == nullptr)
        return false;
    IDirect3DSurface9* surface = nullptr;
    if (texture->Texture->GetSurfaceLevel(0, &surface) != D3D_OK || surface == nullptr)
        return false;
    const bool read = ReadSurfacePixels(render.Device, surface, pixels, width, height);
    // GetSurfaceLevel added a reference, given back whether or not the read succeeded.
    surface->Release();
    return read;
}

std::string PngOfBackBuffer(T3D_Render& render)
{
    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;
    if (!ReadBackBufferPixels(render, pixels, width, height))
        return {};
    // A little-endian ARGB pixel lies in memory as B, G, R, A, the order the encoder reads.
    return PngTruecolourImage(width, height, reinterpret_cast<const uint8_t*>(pixels.data()),
                              static_cast<int64_t>(width) * 4, TPngPacking::Fast);
}
