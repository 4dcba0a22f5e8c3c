// Textures on the recording device: sharing by name, device sizes and
// creation kinds, the upload of image data, statistics, free and reupload,
// read-back, a lost device, and the registry's refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "render/resources/QX9_Render_Textures.h"
#include "tests/render/RenderTestSupport.h"
#include "tools/TextureFiles.h"

namespace {

using TBytes = std::vector<uint8_t>;

// A 32-bit top-down TGA whose pixel (x, y) is (x, y, 7, 255).
TBytes PatternTGA(uint16_t width, uint16_t height)
{
    // Rows run from the top and each pixel is four bytes in the order blue, green, red, alpha, so
    // the first byte of a texel gives its x and the second its y. Both are cut to a byte: the
    // pattern tells pixels apart only while width and height stay at 256 or below.
    TBytes bgra;
    for (uint16_t y = 0; y < height; y++)
        for (uint16_t x = 0; x < width; x++)
            bgra.insert(bgra.end(), {static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7, 255});
    return TextureFiles::MakeTGA32(width, height, bgra);
}

// An unchecked downcast: it holds only for textures made by the recording device. A released
// texture has a null Texture, and the result is then null too, so callers first make sure the
// state is RESOURCE_ON_DEVICE.
TFakeTexture* FakeOf(T3D_Texture* texture)
{
    return static_cast<TFakeTexture*>(texture->Texture);
}

// Reads level 0 only, and only of 32-bit formats, since x is scaled by 4. Rows are stepped by the
// level's pitch and not by its width: with a pitch of 512, pixel (42, 17) starts at 17 * 512 + 42
// * 4 = 8872. The pointer leads into the level's own bytes and dies with them.
const uint8_t* Texel(TFakeTexture* texture, int x, int y)
{
    const TFakeTexture::TLevel& level = texture->Levels[0];
    return level.Bytes.data() + static_cast<size_t>(y) * level.Pitch + static_cast<size_t>(x) * 4;
}

using TexturesTest = TRecordingRenderTest;

// Four loads of two files must give two slots. The second load repeats the path, the third differs
// only in letter case, and the fourth has the same file name in another folder, so a key of the
// name alone would wrongly share it.
TEST_F(TexturesTest, SameFileIsSharedByLowerCasedPathAndName)
{
    // Both files hold the same bytes, so only the folder can separate them.
    Write("Data\\A.tga", PatternTGA(2, 2));
    Write("Other\\A.tga", PatternTGA(2, 2));
    const std::string root = Folder.ProgramPath();
    const int32_t first = Render->Texture_Load(root + "Data\\A.tga");
    EXPECT_EQ(first, 0);
    EXPECT_EQ(Render->Texture_Load(root + "Data\\A.tga"), first);
    EXPECT_EQ(Render->Texture_Load(root + "data\\a.TGA"), first);
    EXPECT_EQ(Render->Texture_Load(root + "Other\\A.tga"), 1);
    EXPECT_EQ(Render->TextureCount, 2);
    // Shared loads must not reach the device: a second creation for a known file would show up
    // here as a count above 2.
    EXPECT_EQ(Device.CallsStartingWith("CreateTexture").size(), 2u);
    const T3D_Texture* texture = TextureAt(*Render, first);
    EXPECT_EQ(texture->FileName, "a.tga");
    EXPECT_EQ(texture->Folder, LowerCaseStr(root) + "data\\");
    EXPECT_EQ(texture->SlotIndex, 0);
    // The size of the whole file: an 18-byte TGA header and 2 * 2 pixels of 4 bytes.
    EXPECT_EQ(texture->FileSize, 18 + 16);
}

// Each side is rounded up to a power of two by itself: 100 becomes 128 and 60 becomes 64. The
// picture is not stretched; it keeps its pixels at the top left, and ImageWidth and ImageHeight
// tell how much of the texture is picture.
TEST_F(TexturesTest, ImageFillsTheTopLeftOfAPowerOfTwoTexture)
{
    const std::string file = Write("Big.tga", PatternTGA(100, 60));
    // The load options stay in force for the loads that follow, which is why they are put back to
    // 0 right after this one. The second value becomes the texture's Group.
    Render->Texture_SetLoadOptions(TEXTURE_NO_MIPMAPS, 4);
    const int32_t slot = Render->Texture_Load(file);
    Render->Texture_SetLoadOptions(0, 0);
    T3D_Texture* texture = TextureAt(*Render, slot);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->ImageWidth, 100);
    EXPECT_EQ(texture->ImageHeight, 60);
    EXPECT_EQ(texture->DeviceWidth, 128);
    EXPECT_EQ(texture->DeviceHeight, 64);
    EXPECT_EQ(texture->Group, 4u);
    EXPECT_EQ(texture->State, RESOURCE_ON_DEVICE);
    EXPECT_EQ(Device.CallsStartingWith("CreateTexture"),
              std::vector<std::string>{"CreateTexture 128x64 levels 1 usage 0x0 format 21 pool 1 #1"});
    TFakeTexture* fake = FakeOf(texture);
    // The four corners of the image and one point inside it. The last column, 99, and the last
    // row, 59, would show a wrong pitch or a copy that ends too early.
    for (auto [x, y] : {std::pair{0, 0}, {99, 0}, {0, 59}, {99, 59}, {42, 17}}) {
        const uint8_t* texel = Texel(fake, x, y);
        EXPECT_EQ(texel[0], x) << x << "," << y;
        EXPECT_EQ(texel[1], y) << x << "," << y;
        EXPECT_EQ(texel[2], 7);
        EXPECT_EQ(texel[3], 255);
    }
    // The level is locked discarding its bytes (the fake device's are 0xCD):
    // outside the image the upload zeroes it, so nothing unset is sent.
    for (auto [x, y] : {std::pair{100, 0}, {127, 0}, {127, 63}, {0, 60}, {99, 63}})
        for (int channel = 0; channel < 4; channel++)
            EXPECT_EQ(Texel(fake, x, y)[channel], 0) << x << "," << y;
    // The statistics count the texture on the device and not the picture in it: 128 * 64 * 4 =
    // 32768 bytes, where the image alone has 24000.
    EXPECT_EQ(Render->TextureBytes, 128 * 64 * 4);
    EXPECT_EQ(Render->TextureObjects, 1);
    EXPECT_TRUE(texture->ImageLevels.empty()) << "image data is not kept without the flag";
}

// Each row loads one file into a fresh renderer and compares the complete list of device calls, so
// an additional lock or a missing filter call fails as well as a wrong creation.
TEST_F(TexturesTest, CreationKindsAndTheirStatistics)
{
    const std::string tga = Write("Icon.tga", PatternTGA(4, 4));
    struct TRow {
        const char* Name;
        int32_t Flags;
        TBytes Dds; // empty: load the TGA
        std::string Create;
        std::vector<std::string> After;
        int32_t Bytes;
    };
    // The pixel data of a 256x256 DXT1 file with nine levels. A level has 64 >> level blocks a
    // side, at 8 bytes a block, and is filled with its own number. From level 6 on one block
    // remains: the shift gives 0 for levels 7 and 8, and max keeps them at a whole block.
    TBytes chain;
    for (int level = 0; level < 9; level++)
        chain.insert(chain.end(), static_cast<size_t>(std::max(1, 64 >> level)) * 8 * std::max(1, 64 >> level),
                     static_cast<uint8_t>(level));
    // The expected bytes count pixels over all levels. A 4x4 picture with mipmaps has 16 + 4 + 1 =
    // 21 pixels of 4 bytes. The DDS chain has 87381 pixels from 256x256 down to 1x1 at 4 bits
    // each, 43690 bytes after the division; that is a little less than the 43704 in the file,
    // where the 2x2 and 1x1 levels still fill whole blocks.
    const TRow rows[] = {
        {"automatic mipmaps",
         0,
         {},
         "CreateTexture 4x4 levels 0 usage 0x400 format 21 pool 1",
         {"SetAutoGenFilterType 3", "LockRect 0", "UnlockRect 0"},
         21 * 4},
        {"keep data, no mipmaps",
         3,
         {},
         "CreateTexture 4x4 levels 1 usage 0x0 format 21 pool 1",
         {"LockRect 0", "UnlockRect 0"},
         16 * 4},
        {"DDS chain",
         0,
         TextureFiles::MakeDDS(D3DFMT_DXT1, 256, 256, 9, chain),
         "CreateTexture 256x256 levels 9 usage 0x0 format " + std::to_string(D3DFMT_DXT1) + " pool 1",
         {"LockRect 0", "UnlockRect 0", "LockRect 1", "UnlockRect 1", "LockRect 2", "UnlockRect 2", "LockRect 3",
          "UnlockRect 3", "LockRect 4", "UnlockRect 4", "LockRect 5", "UnlockRect 5", "LockRect 6", "UnlockRect 6",
          "LockRect 7", "UnlockRect 7", "LockRect 8", "UnlockRect 8"},
         87381 * 4 / 8},
    };
    for (const TRow& row : rows) {
        // A new renderer for each row, so its options, slots and statistics start afresh.
        FreeRender();
        SetUp();
        // calls[0] below is taken to be the texture's creation, so whatever the set-up recorded
        // has to go first.
        Device.Clear();
        Render->Texture_SetLoadOptions(row.Flags, 1);
        const std::string file = row.Dds.empty() ? tga : Write("Chain.dds", row.Dds);
        const int32_t slot = Render->Texture_Load(file);
        std::vector<std::string> calls = Device.Texts();
        ASSERT_FALSE(calls.empty()) << row.Name;
        // The creation text ends in " #" and a number, which is cut off because the table does not
        // give it.
        EXPECT_EQ(calls[0].substr(0, calls[0].find(" #")), row.Create) << row.Name;
        EXPECT_EQ(std::vector<std::string>(calls.begin() + 1, calls.end()), row.After) << row.Name;
        EXPECT_EQ(Render->TextureBytes, row.Bytes) << row.Name;
        const T3D_Texture* texture = TextureAt(*Render, slot);
        // A picture read from a file keeps no pixels, whatever its flags: it
        // is read again when it is uploaded again.
        EXPECT_TRUE(texture->ImageLevels.empty()) << row.Name;
        // The chain's bytes are level numbers, so any byte tells which level of the file landed
        // there. Both ends of level 0, the start of level 5 and the end of the one-block level 8
        // are looked at.
        if (!row.Dds.empty()) {
            TFakeTexture* fake = static_cast<TFakeTexture*>(texture->Texture);
            EXPECT_EQ(texture->AutomaticMipmaps, 0);
            EXPECT_EQ(fake->Levels[0].Bytes[0], 0);
            EXPECT_EQ(fake->Levels[0].Bytes.back(), 0);
            EXPECT_EQ(fake->Levels[5].Bytes[0], 5);
            EXPECT_EQ(fake->Levels[8].Bytes.back(), 8);
        }
        // The second argument 1 destroys the texture along with its slot, so the pointer in
        // texture must not be used after this. Bytes, objects and the device's live count must all
        // return to zero.
        Render->Texture_Free(slot, 1);
        EXPECT_EQ(Render->TextureBytes, 0) << row.Name;
        EXPECT_EQ(Render->TextureObjects, 0) << row.Name;
        EXPECT_EQ(Device.LiveObjects(), 0) << row.Name;
    }
}

// Created textures have no file, so their names are made from the kind and the slot number. The
// creation order below therefore decides the expected names.
TEST_F(TexturesTest, CreatedTexturesAreNamedAfterTheirSlot)
{
    const int32_t target = Render->Texture_Create(TEXTURE_RENDERTARGET, 100, 50, 1, D3DFMT_R5G6B5, D3DFMT_D24S8);
    const int32_t copy = Render->Texture_Create(TEXTURE_OFFSCREEN, 100, 50, 1, D3DFMT_R5G6B5, 0);
    // These options also govern created textures: both calls after this line see them, and the
    // plain texture takes its group 8 and KeepData from here.
    Render->Texture_SetLoadOptions(TEXTURE_KEEP_DATA, 8);
    const int32_t plain = Render->Texture_Create(TEXTURE_DEFAULT, 100, 50, 1, D3DFMT_A8R8G8B8, 0);
    Render->Texture_Create(TEXTURE_DEFAULT, 64, 64, 3, D3DFMT_A8R8G8B8, 0);
    EXPECT_EQ(TextureAt(*Render, target)->FileName, "RENDERTARGET_0");
    EXPECT_EQ(TextureAt(*Render, copy)->FileName, "OFFSCREEN_1");
    EXPECT_EQ(TextureAt(*Render, plain)->FileName, "DEFAULT_2");
    EXPECT_EQ(TextureAt(*Render, plain)->Group, 8u);
    EXPECT_EQ(TextureAt(*Render, plain)->KeepData, 1);
    // Only the default kind is rounded up to powers of two. A render target keeps its 100x50, as
    // does the offscreen copy in the call list below.
    EXPECT_EQ(TextureAt(*Render, plain)->DeviceWidth, 128);
    EXPECT_EQ(TextureAt(*Render, target)->DeviceWidth, 100);
    std::vector<std::string> calls = Device.Texts();
    // Calls without an object number have no " #"; find then returns npos and substr keeps the
    // whole text.
    for (std::string& call : calls)
        call = call.substr(0, call.find(" #"));
    // Formats appear as their D3DFORMAT numbers: the R5G6B5 asked for above is logged as 23.
    // Asking for one level gives automatic mipmaps, as TEXTURE_NO_MIPMAPS is not set, while asking
    // for three gives a texture of three levels without the filter call.
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "CreateTexture 100x50 levels 1 usage 0x1 format 23 pool 0",
                         "GetSurfaceLevel 0",
                         "CreateDepthStencilSurface 100x50 format 75 discard 1",
                         "CreateOffscreenPlainSurface 100x50 format 23 pool 2",
                         "CreateTexture 128x64 levels 0 usage 0x400 format 21 pool 1",
                         "SetAutoGenFilterType 3",
                         "CreateTexture 64x64 levels 3 usage 0x0 format 21 pool 0",
                     }));
    // 100x50 target and depth, 100x50 copy, 128x64 and 64x64 with mipmaps.
    EXPECT_EQ(Render->TextureBytes, 100 * 50 * 2 + 100 * 50 * 4 + 100 * 50 * 2 + 10923 * 4 + 5461 * 4);
    // Four textures but five objects: the target's depth surface counts as one of its own, while
    // the surface fetched with GetSurfaceLevel does not.
    EXPECT_EQ(Render->TextureObjects, 5);
    EXPECT_EQ(TextureAt(*Render, 99), nullptr);
    EXPECT_EQ(TextureAt(*Render, -1), nullptr);
}

// The target is filled with known bytes, copied to the offscreen texture and read back there pixel
// by pixel. Reads outside the 8x4 surface must leave the caller's variable alone.
TEST_F(TexturesTest, ReadPixelCopiesOnePixelInsideTheSurfaceOnly)
{
    const int32_t target = Render->Texture_Create(TEXTURE_RENDERTARGET, 8, 4, 1, D3DFMT_R5G6B5, D3DFMT_D24S8);
    const int32_t copy = Render->Texture_Create(TEXTURE_OFFSCREEN, 8, 4, 1, D3DFMT_R5G6B5, 0);
    TFakeTexture* fake = FakeOf(TextureAt(*Render, target));
    std::vector<uint8_t>& pixels = fake->Levels[0].Pixels();
    // Every byte holds its own offset, so a pixel's value tells exactly where it was read from.
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = static_cast<uint8_t>(i);
    Render->Texture_CopyRenderTarget(target, copy);
    struct TRow {
        int32_t X, Y;
        uint16_t Expected;
    };
    // A pixel has 2 bytes and a row 16. Pixel (3, 2) starts at 2 * 16 + 3 * 2 = 38, so its bytes
    // are 0x26 and 0x27, which read as 0x2726 with the low byte first. The last four rows lie one
    // step past each edge.
    const TRow rows[] = {
        {0, 0, 0x0100}, {3, 2, 0x2726},  {7, 3, 0x3F3E},  {8, 0, 0xAAAA},
        {0, 4, 0xAAAA}, {-1, 0, 0xAAAA}, {0, -1, 0xAAAA},
    };
    for (const TRow& row : rows) {
        // Set anew for each row to a value that no pixel holds, so an untouched variable can be
        // told from a read one.
        uint16_t pixel = 0xAAAA;
        Render->Texture_ReadPixel(copy, row.X, row.Y, &pixel);
        EXPECT_EQ(pixel, row.Expected) << row.X << "," << row.Y;
    }
    // Only offscreen textures are read; nothing for free slots.
    uint32_t value = 0xAAAAAAAA;
    // The target holds pixels, but it is not an offscreen texture, so nothing is written. Slot 57
    // was never given out; reading it or copying from it must simply return.
    Render->Texture_ReadPixel(target, 0, 0, &value);
    Render->Texture_ReadPixel(57, 0, 0, &value);
    Render->Texture_CopyRenderTarget(57, copy);
    EXPECT_EQ(value, 0xAAAAAAAAu);
}

// Follows one texture through release, reupload, destruction and reloading, with a second one in
// another group to show that group calls leave it alone.
TEST_F(TexturesTest, FreeKeepsTheSlotAndReuploadBringsItBack)
{
    const std::string a = Write("A.tga", PatternTGA(4, 4));
    const std::string b = Write("B.tga", PatternTGA(4, 4));
    // A texture takes its group from the options in force when it is loaded, so they are set again
    // before the second file.
    Render->Texture_SetLoadOptions(TEXTURE_KEEP_DATA | TEXTURE_NO_MIPMAPS, 2);
    const int32_t kept = Render->Texture_Load(a);
    Render->Texture_SetLoadOptions(TEXTURE_KEEP_DATA | TEXTURE_NO_MIPMAPS, 0x20);
    const int32_t other = Render->Texture_Load(b);
    Render->Texture_SetLoadOptions(0, 0);

    // With 0 as the second argument only the device object goes. The slot and its T3D_Texture
    // stay, so the texture pointer fetched next remains usable across the reupload.
    Render->Texture_FreeGroup(2, 0);
    T3D_Texture* texture = TextureAt(*Render, kept);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->State, RESOURCE_RELEASED);
    EXPECT_EQ(texture->Texture, nullptr);
    EXPECT_EQ(texture->FileName, "a.tga");
    EXPECT_TRUE(texture->ImageLevels.empty()) << "the reupload reads the file again";
    EXPECT_EQ(TextureAt(*Render, other)->State, RESOURCE_ON_DEVICE);
    EXPECT_EQ(Render->TextureObjects, 1);

    // Cleared so that the count of creations below covers the reupload alone.
    Device.Clear();
    Render->Texture_ReuploadGroup(2);
    EXPECT_EQ(texture->State, RESOURCE_ON_DEVICE);
    EXPECT_EQ(Device.CallsStartingWith("CreateTexture").size(), 1u);
    EXPECT_EQ(Texel(FakeOf(texture), 3, 2)[0], 3);
    EXPECT_EQ(Texel(FakeOf(texture), 3, 2)[1], 2);
    // A texture already on the device is refilled, not made again.
    Device.Clear();
    Render->Texture_ReuploadGroup(0x20);
    EXPECT_EQ(Device.Texts(), (std::vector<std::string>{"LockRect 0", "UnlockRect 0"}));

    // Now the slot is emptied as well, and the texture pointer from above is no longer valid.
    Render->Texture_Free(kept, 1);
    EXPECT_EQ(TextureAt(*Render, kept), nullptr);
    EXPECT_EQ(Render->TextureCount, 2) << "the count never shrinks";
    Render->Texture_Free(kept, 1); // an empty slot: nothing
    Render->Texture_Free(5000, 1);
    // The order matters: B is loaded first, while a free slot exists, to show that a file still
    // registered is found again and does not take that slot. A then has no entry left and gets the
    // lowest free one.
    EXPECT_EQ(Render->Texture_Load(b), other);
    EXPECT_EQ(Render->Texture_Load(a), kept) << "a freed slot is reused";
}

// Three textures go into the loss: an image from a file, a render target with depth, and an
// offscreen copy that was already released. The first two must come back, and the third must stay
// released.
TEST_F(TexturesTest, LostDeviceRestoresEveryTextureFromItsKeptData)
{
    const std::string a = Write("A.tga", PatternTGA(4, 4));
    Render->Texture_SetLoadOptions(TEXTURE_KEEP_DATA | TEXTURE_NO_MIPMAPS, 1);
    const int32_t image = Render->Texture_Load(a);
    Render->Texture_SetLoadOptions(0, 0);
    const int32_t target = Render->Texture_Create(TEXTURE_RENDERTARGET, 16, 16, 1, D3DFMT_A8R8G8B8, D3DFMT_D24S8);
    // Released but not destroyed: its slot is still occupied during the restoration, yet no sixth
    // creation may appear for it.
    Render->Texture_Free(Render->Texture_Create(TEXTURE_OFFSCREEN, 16, 16, 1, D3DFMT_A8R8G8B8, 0), 0);
    const int32_t bytes = Render->TextureBytes, objects = Render->TextureObjects;
    const int32_t live = Device.LiveObjects();

    // While the device answers that it is lost, CheckDevice can only return false. Once it answers
    // that it may be reset, the next check resets it and restores the textures. The log is cleared
    // between the two, so created lists only the restoring check's work.
    Device.CooperativeAnswers = {D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET};
    EXPECT_FALSE(Render->CheckDevice());
    Device.Clear();
    EXPECT_TRUE(Render->CheckDevice());
    const std::vector<std::string> created = Device.CallsStartingWith("Create");
    ASSERT_EQ(created.size(), 5u) << "back buffer, depth, the image, the target and its depth";
    EXPECT_EQ(created[2].substr(0, created[2].find(" #")), "CreateTexture 4x4 levels 1 usage 0x0 format 21 pool 1");
    // The second byte of pixel (2, 3) is its y, so the image has its contents again and not just
    // its size.
    EXPECT_EQ(Texel(FakeOf(TextureAt(*Render, image)), 2, 3)[1], 3);
    EXPECT_NE(TextureAt(*Render, target)->Surface, nullptr);
    // Restoring must not count a texture twice: the totals equal those taken before the loss.
    EXPECT_EQ(Render->TextureBytes, bytes);
    EXPECT_EQ(Render->TextureObjects, objects);
    // The new back buffer and depth surface; nothing leaked or released twice.
    EXPECT_EQ(Device.LiveObjects(), live + 2);
}

// A window's picture is loaded for first use: its sizes are known at once
// (the window lays out by them), its pixels reach the device only when it is
// first bound or loaded again by a caller that needs it now.
TEST_F(TexturesTest, APictureForFirstUseIsReadWhenItIsFirstNeeded)
{
    const std::string file = Write("Window.tga", PatternTGA(100, 60));
    Render->Texture_SetLoadOptions(TEXTURE_KEEP_DATA | TEXTURE_NO_MIPMAPS, 1);
    // The second argument makes the load wait for first use. The file's sizes and format are
    // filled in, but no pixels are held and the device is not called.
    const int32_t slot = Render->Texture_Load(file, true);
    T3D_Texture* texture = TextureAt(*Render, slot);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->ImageWidth, 100);
    EXPECT_EQ(texture->ImageHeight, 60);
    EXPECT_EQ(texture->DeviceWidth, 128);
    EXPECT_EQ(texture->DeviceHeight, 64);
    EXPECT_EQ(texture->Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(texture->State, RESOURCE_FILE_READ);
    EXPECT_TRUE(texture->ImageLevels.empty());
    EXPECT_TRUE(Device.CallsStartingWith("CreateTexture").empty());
    // A repeated load that can also wait must not end the waiting of the first.
    EXPECT_EQ(Render->Texture_Load(file, true), slot) << "shared, and still waiting";
    EXPECT_TRUE(Device.CallsStartingWith("CreateTexture").empty());

    // Another caller that loads it now makes it ready, once.
    EXPECT_EQ(Render->Texture_Load(file), slot);
    Render->Texture_Ready(slot);
    Render->Texture_SetLoadOptions(0, 0);
    EXPECT_EQ(Device.CallsStartingWith("CreateTexture"),
              std::vector<std::string>{"CreateTexture 128x64 levels 1 usage 0x0 format 21 pool 1 #1"});
    EXPECT_EQ(texture->State, RESOURCE_ON_DEVICE);
    EXPECT_EQ(Texel(FakeOf(texture), 99, 59)[0], 99);
    EXPECT_EQ(Texel(FakeOf(texture), 99, 59)[1], 59);

    // Ready on a slot that is not waiting, or on no texture, does nothing.
    Device.Clear();
    Render->Texture_Ready(slot);
    Render->Texture_Ready(-1);
    Render->Texture_Ready(4000);
    EXPECT_TRUE(Device.Texts().empty());

    // A loader that fills the registry long before anything is drawn has
    // every picture it loads wait for its first use.
    Render->TexturesOnFirstUse = true;
    const int32_t icon = Render->Texture_Load(Write("Icon.tga", PatternTGA(8, 8)));
    Render->TexturesOnFirstUse = false;
    EXPECT_EQ(TextureAt(*Render, icon)->Deferred, 1);
    EXPECT_TRUE(Device.Texts().empty());
}

// A loader that needs a shared picture now and the drawing thread that binds
// it for the first time may ready it at once: it is read and made once, and
// whoever sees it ready sees all of it.
using FirstUseThreadTest = TexturesTest;

TEST_F(FirstUseThreadTest, ReadiedFromTwoThreadsAtOnceIsReadOnce)
{
    const std::string file = Write("Shared.tga", PatternTGA(64, 32));
    const int32_t slot = Render->Texture_Load(file, true);
    // Deferral is on while both threads run, so that the loader's upload goes into the queue and
    // is left to the main thread.
    Render->UploadQueue_Begin();
    std::thread loader([&] { Render->Texture_Load(file); });
    Render->Texture_Ready(slot);
    // The loader has to end before deferral does: a load finishing after UploadQueue_End would
    // upload from its own thread.
    loader.join();
    Render->UploadQueue_End();
    Render->UploadQueue_Process(UPLOAD_FRAME_BUDGET);
    T3D_Texture* texture = TextureAt(*Render, slot);
    EXPECT_EQ(texture->Deferred, 0);
    // If both threads had readied the picture separately, a second creation could appear here. The
    // last pixel, (63, 31), shows that the picture was complete when it was uploaded.
    EXPECT_EQ(Device.CallsStartingWith("CreateTexture").size(), 1u);
    EXPECT_EQ(Texel(FakeOf(texture), 63, 31)[0], 63);
    EXPECT_EQ(Texel(FakeOf(texture), 63, 31)[1], 31);
}

TEST_F(TexturesTest, FilesThatCannotBeUsedStopTheProgram)
{
    // The fatal stop arrives here as an exception, which lets the test read the error text
    // afterwards. The text names the full path in the case it was asked for, not lower-cased.
    const std::string missing = Folder.ProgramPath() + "None.tga";
    EXPECT_THROW(Render->Texture_Load(missing), TRenderFatalStop);
    EXPECT_EQ(GetEngineErrorText(), "\n\rLoad_TGA(" + missing + ") -> FILE NOT FOUND!");

    // Another extension, or a TGA of a type the reader does not read, gives
    // no image and format 0, which no device takes; the stop names the file.
    struct TRow {
        const char* Name;
        TBytes File;
        std::string Operation, Reason;
    };
    TextureFiles::TTgaImage rle;
    rle.ImageType = 10;
    const TRow rows[] = {
        {"Picture.png", TBytes(20, 1), "T3D_Texture.Load", "UNSUPPORTED IMAGE FILE!"},
        {"Packed.tga", TextureFiles::MakeTGA(rle), "Load_TGA", "UNSUPPORTED IMAGE TYPE 10!"},
    };
    for (const TRow& row : rows) {
        // Errors are appended to one text and compared whole, so each row has to start with an
        // empty one. The renderer's global state is also set up again after the previous row's
        // stop.
        ClearEngineErrorText();
        QX9_Render_Initialization();
        const std::string file = Write(row.Name, row.File);
        EXPECT_THROW(Render->Texture_Load(file), TRenderFatalStop) << row.Name;
        // Two lines in this order: the reader's refusal with the file name, then the device's
        // refusal of the texture without a format.
        EXPECT_EQ(GetEngineErrorText(), "\n\r" + row.Operation + "(" + file + ") -> " + row.Reason +
                                            "\n\rD3D.CreateTexture: D3DERR_INVALIDCALL -> DIRECT3D ERROR!")
            << row.Name;
    }
}

TEST_F(TexturesTest, FullRegistryStops)
{
    // Any pointer that is not null marks a slot as taken. This one does not point to a texture and
    // must never be followed.
    T3D_Texture* placeholder = reinterpret_cast<T3D_Texture*>(&Device);
    for (T3D_Texture*& slot : Render->Textures)
        slot = placeholder;
    EXPECT_THROW(Render->Texture_Create(TEXTURE_DEFAULT, 4, 4, 1, D3DFMT_A8R8G8B8, 0), TRenderFatalStop);
    EXPECT_EQ(GetEngineErrorText(), "\n\rT3D_Render.Texture_Create(2) -> TEXTURE REGISTRY FULL!");
    // Emptied again before the fixture takes the renderer down, since anything that walks the
    // registry would take the device for a texture.
    for (T3D_Texture*& slot : Render->Textures)
        slot = nullptr;
}

} // namespace
