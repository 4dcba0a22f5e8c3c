// QX9_Render_Png: pictures of the back buffer as truecolour PNG files (the
// test runs' screenshots).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// How hard a PNG's pixels are packed: Small for files that are kept and
// shipped (the generators' pictures, byte for byte the same from run to
// run), Fast for the test runs' screenshots, written inside a frame of the
// game: the fastest packing takes about a third of the time for files a
// tenth larger.
enum class TPngPacking : uint8_t { Small, Fast };

// A truecolour PNG (8 bits per channel, no alpha) of 32-bit pixels stored
// B, G, R, X, top row first, rows `pitch` bytes apart. Empty for a size it
// can't describe (no pixels, a pitch shorter than a row, more than 2 GB).
std::string PngTruecolourImage(int32_t width, int32_t height, const uint8_t* bgrx, int64_t pitch,
                               TPngPacking packing = TPngPacking::Small);

// The back buffer of the renderer's device as a PNG (packed Fast), read
// before it is presented; empty when there is no device or the read fails.
class T3D_Render;
std::string PngOfBackBuffer(T3D_Render& render);
// The back buffer's pixels as 0xXXRRGGBB, top row first, read before it is
// presented; false (and nothing filled) when there is no device, the buffer
// is not 32-bit or the read fails.
bool ReadBackBufferPixels(T3D_Render& render, std::vector<uint32_t>& pixels, int32_t& width, int32_t& height);
// The same of a 32-bit render target texture of the renderer (its top
// level), by slot; false when the slot holds no such target.
bool ReadTargetTexturePixels(T3D_Render& render, int32_t slot, std::vector<uint32_t>& pixels, int32_t& width,
                             int32_t& height);
