// Block-compressed texture levels decoded into 8-bit RGBA, for rasterisers
// that would otherwise decode a block at every texel they read.
#include <algorithm>
#include <cstring>

#include "platform/d3d9/D3D9_Internal.h"

namespace {

struct TRgba {
    uint8_t R, G, B, A;
};

uint16_t Word16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// A 5:6:5 colour widened by repeating its high bits, as the hardware does.
TRgba Widen565(uint16_t c)
{
    const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return {static_cast<uint8_t>((r << 3) | (r >> 2)), static_cast<uint8_t>((g << 2) | (g >> 4)),
            static_cast<uint8_t>((b << 3) | (b >> 2)), 255};
}

TRgba Mix(const TRgba& a, int wa, const TRgba& b, int wb)
{
    const int sum = wa + wb;
    return {static_cast<uint8_t>((a.R * wa + b.R * wb) / sum), static_cast<uint8_t>((a.G * wa + b.G * wb) / sum),
            static_cast<uint8_t>((a.B * wa + b.B * wb) / sum), 255};
}

// The four colours of a colour block. A DXT1 block whose first colour is not
// the greater has three colours and transparent black; the colour blocks of
// DXT3 and DXT5 always have four.
void BlockColours(const uint8_t* block, bool threeColourMode, TRgba colours[4])
{
    const uint16_t c0 = Word16(block), c1 = Word16(block + 2);
    colours[0] = Widen565(c0);
    colours[1] = Widen565(c1);
    if (!threeColourMode || c0 > c1) {
        colours[2] = Mix(colours[0], 2, colours[1], 1);
        colours[3] = Mix(colours[0], 1, colours[1], 2);
    } else {
        colours[2] = Mix(colours[0], 1, colours[1], 1);
        colours[3] = {0, 0, 0, 0};
    }
}

// The eight alphas of a DXT5 alpha block.
void BlockAlphas(const uint8_t* block, uint8_t alphas[8])
{
    const int a0 = block[0], a1 = block[1];
    alphas[0] = static_cast<uint8_t>(a0);
    alphas[1] = static_cast<uint8_t>(a1);
    if (a0 > a1) {
        for (int i = 1; i < 7; i++)
            alphas[i + 1] = static_cast<uint8_t>(((7 - i) * a0 + i * a1) / 7);
    } else {
        for (int i = 1; i < 5; i++)
            alphas[i + 1] = static_cast<uint8_t>(((5 - i) * a0 + i * a1) / 5);
        alphas[6] = 0;
        alphas[7] = 255;
    }
}

} // namespace

namespace {

// A texel as the decoded level holds it: R, G, B, A in memory order.
uint32_t Packed(const TRgba& c)
{
    uint32_t texel;
    std::memcpy(&texel, &c, 4);
    return texel;
}

// One block's sixteen texels, row by row.
template <D3DFORMAT Format>
void DecodeBlock(const uint8_t* block, uint32_t texels[16])
{
    const uint8_t* colourBlock = Format == D3DFMT_DXT1 ? block : block + 8;
    TRgba colours[4];
    BlockColours(colourBlock, Format == D3DFMT_DXT1, colours);
    const uint32_t packed[4] = {Packed(colours[0]), Packed(colours[1]), Packed(colours[2]), Packed(colours[3])};
    const uint32_t indices = static_cast<uint32_t>(colourBlock[4]) | (colourBlock[5] << 8) |
                             (colourBlock[6] << 16) | (static_cast<uint32_t>(colourBlock[7]) << 24);
    for (uint32_t texel = 0; texel < 16; texel++)
        texels[texel] = packed[(indices >> (2 * texel)) & 3];
    if constexpr (Format == D3DFMT_DXT3) {
        for (uint32_t texel = 0; texel < 16; texel++) {
            const uint32_t alpha = ((block[texel / 2] >> (4 * (texel & 1))) & 15) * 17;
            texels[texel] = (texels[texel] & 0x00FFFFFFu) | (alpha << 24);
        }
    } else if constexpr (Format == D3DFMT_DXT5) {
        uint8_t alphas[8] = {};
        BlockAlphas(block, alphas);
        uint64_t alphaBits = 0;
        for (int i = 0; i < 6; i++)
            alphaBits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
        for (uint32_t texel = 0; texel < 16; texel++)
            texels[texel] = (texels[texel] & 0x00FFFFFFu) |
                            (static_cast<uint32_t>(alphas[(alphaBits >> (3 * texel)) & 7]) << 24);
    }
}

// A level's blocks, each decoded whole and its rows copied out: a block at
// the right or bottom edge of a level whose size is not a multiple of 4
// gives only the texels inside the level.
template <D3DFORMAT Format>
void DecodeLevel(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* rgba)
{
    constexpr uint32_t blockBytes = Format == D3DFMT_DXT1 ? 8 : 16;
    const uint32_t across = (width + 3) / 4, down = (height + 3) / 4;
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    const uint8_t* block = blocks;
    for (uint32_t by = 0; by < down; by++) {
        const uint32_t rows = std::min(4u, height - by * 4);
        uint8_t* const bandStart = rgba + static_cast<size_t>(by) * 4 * rowBytes;
        for (uint32_t bx = 0; bx < across; bx++, block += blockBytes) {
            uint32_t texels[16];
            DecodeBlock<Format>(block, texels);
            uint8_t* const at = bandStart + static_cast<size_t>(bx) * 16;
            const uint32_t columns = std::min(4u, width - bx * 4);
            if (columns == 4) {
                for (uint32_t py = 0; py < rows; py++)
                    std::memcpy(at + py * rowBytes, texels + py * 4, 16);
            } else {
                for (uint32_t py = 0; py < rows; py++)
                    std::memcpy(at + py * rowBytes, texels + py * 4, columns * 4);
            }
        }
    }
}

} // namespace

bool D3D9_DecodeBlocks(D3DFORMAT format, const uint8_t* blocks, size_t size, uint32_t width, uint32_t height,
                       uint8_t* rgba)
{
    if (format != D3DFMT_DXT1 && format != D3DFMT_DXT3 && format != D3DFMT_DXT5)
        return false;
    const uint32_t blockBytes = format == D3DFMT_DXT1 ? 8 : 16;
    const uint32_t across = (width + 3) / 4, down = (height + 3) / 4;
    if (size < static_cast<size_t>(across) * down * blockBytes)
        return false;
    if (format == D3DFMT_DXT1)
        DecodeLevel<D3DFMT_DXT1>(blocks, width, height, rgba);
    else if (format == D3DFMT_DXT3)
        DecodeLevel<D3DFMT_DXT3>(blocks, width, height, rgba);
    else
        DecodeLevel<D3DFMT_DXT5>(blocks, width, height, rgba);
    return true;
}
