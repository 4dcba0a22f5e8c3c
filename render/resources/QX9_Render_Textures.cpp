// Textures: loading, creation, upload into device objects, release, and the
// registry operations of T3D_Render.
#include "render/resources/QX9_Render_Textures.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "render/resources/QX9_Render_Images.h"
#include "render/resources/QX9_Render_Upload.h"

namespace {

// Loads pictures or creates blank surfaces, turns them into Direct3D 9 objects and tracks them by
// slot in the renderer. Texture_Load and Texture_Create register a texture and call Upload, which
// either queues the work or runs UploadNow: read the pixels if needed, create the device objects,
// copy the pixels in. A texture loaded for first use has just its header read until Texture_Ready
// finishes it. State decides whether device objects are made, refilled or released, and the
// renderer's byte and object totals must rise and fall with them. Picking reads single pixels back
// from render targets through offscreen surfaces.
bool IsDxt(int32_t format)
{
    return static_cast<D3DFORMAT>(format) == D3DFMT_DXT1 || static_cast<D3DFORMAT>(format) == D3DFMT_DXT3 ||
           static_cast<D3DFORMAT>(format) == D3DFMT_DXT5;
}

// The smallest power of two that is at least 2 and not less than size.
int32_t PowerOfTwoSize(int32_t size)
{
    int32_t p = 2;
    // 300 gives 512, and 0 or 1 gives 2. The second condition stops the shift before it overflows,
    // so sizes above 2^30 get 2^30.
    while (p < size && p < (1 << 30))
        p <<= 1;
    return p;
}

template <class T> void ReleaseObject(T*& object)
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

// Bytes of one pixel that Texture_ReadPixel copies; 0 for formats it does
// not read (depth formats, L8, DXT).
int32_t ReadPixelBytes(int32_t format)
{
    // BitsPerPixel reports 32 or 16 bits for these, so they must be turned away before the switch
    // would accept them.
    if (format == 71 || format == 75 || format == 80)
        return 0;
    switch (T3D_Texture::BitsPerPixel(format)) {
    case 16:
        return 2;
    case 32:
        return IsDxt(format) ? 0 : 4;
    case 64:
        return 8;
    case 128:
        return 16;
    default:
        return 0;
    }
}

int32_t FreeTextureSlot(T3D_Render& render, const std::string& operation, const std::string& argument)
{
    for (int32_t slot = 0; slot < TEXTURE_SLOTS; slot++)
        if (render.Textures[static_cast<size_t>(slot)] == nullptr) {
            // The slot is still empty on return; the caller has to store its texture there before
            // another search, or the same slot is found again.
            render.TextureCount = std::max(render.TextureCount, slot + 1);
            return slot;
        }
    // Callers index with the slot at once: stop here rather than hand out
    // an invalid one.
    FatalError(operation, argument, "TEXTURE REGISTRY FULL!");
}

void ReleaseTexturesForReset(T3D_Render& render)
{
    for (int32_t slot = 0; slot < render.TextureCount; slot++) {
        T3D_Texture* texture = render.Textures[static_cast<size_t>(slot)];
        // State stays RESOURCE_ON_DEVICE although the objects are gone: that is how
        // RestoreTexturesAfterReset knows which textures to make again.
        if (texture != nullptr && texture->State == RESOURCE_ON_DEVICE)
            texture->DropDeviceObjects();
    }
}

void RestoreTexturesAfterReset(T3D_Render& render)
{
    for (int32_t slot = 0; slot < render.TextureCount; slot++) {
        T3D_Texture* texture = render.Textures[static_cast<size_t>(slot)];
        if (texture != nullptr && texture->State == RESOURCE_ON_DEVICE) {
            // Takes the old objects off the totals, which the drop before the reset left alone,
            // and moves State off RESOURCE_ON_DEVICE. Without that, an upload that gets queued
            // would run unforced and skip creating the objects.
            texture->Release(0);
            texture->Upload(1);
        }
    }
}

struct TRegisterTextureHandlers {
    TRegisterTextureHandlers() { RegisterTextureDeviceLossHandlers(); }
} RegisterTextureHandlersAtStart;

// A whole level is locked discarding its old bytes: the device does not
// zero it first, since the copy below fills it. Whatever a copy leaves
// (rows shorter than the pitch, an image with fewer rows than the level) is
// zeroed here, so no unset byte reaches the card.
void ZeroUnwritten(IDirect3DTexture9* texture, UINT level, bool blocks, const D3DLOCKED_RECT& locked,
                   int32_t rows, size_t rowBytes)
{
    D3DSURFACE_DESC desc{};
    if (texture->GetLevelDesc(level, &desc) != D3D_OK || locked.pBits == nullptr)
        return;
    const size_t pitch = static_cast<size_t>(std::max(locked.Pitch, 0));
    // Block formats store four pixel rows in one row of blocks, rounded up: a level 10 pixels high
    // has (10 + 3) / 4 = 3 rows.
    const size_t levelRows = blocks ? (desc.Height + 3) / 4 : desc.Height;
    const size_t written = std::min(static_cast<size_t>(std::max(rows, 0)), levelRows);
    auto* bits = static_cast<uint8_t*>(locked.pBits);
    // With a pitch of 256 and rows of 200 bytes, the last 56 bytes of each written row are
    // cleared; if 20 of 32 rows were written, the remaining 12 are cleared whole.
    if (rowBytes < pitch)
        for (size_t y = 0; y < written; y++)
            std::memset(bits + y * pitch + rowBytes, 0, pitch - rowBytes);
    if (written < levelRows)
        std::memset(bits + written * pitch, 0, (levelRows - written) * pitch);
}

// The sizes are set only when they change: a picture read again (after its
// header, or for a reupload) has them already, and other threads read them.
template <class T> void SetIfChanged(T& field, T value)
{
    if (field != value)
        field = value;
}

} // namespace

void RegisterTextureDeviceLossHandlers()
{
    DeviceLossHandlers.ReleaseTextures = &ReleaseTexturesForReset;
    DeviceLossHandlers.RestoreTextures = &RestoreTexturesAfterReset;
}

// ---------------------------------------------------------------------------
// T3D_UniversalResource

T3D_UniversalResource::T3D_UniversalResource(T3D_Render* owner) : Owner(owner) {}

// The derived part is already destroyed here, so T3D_Texture and T3D_Shader withdraw their tasks
// in their own destructors, under the queue lock, before touching their members.
T3D_UniversalResource::~T3D_UniversalResource()
{
    // A queued task must not outlive its resource.
    WithdrawQueuedUploads();
}

void T3D_UniversalResource::WithdrawQueuedUploads()
{
    if (Owner != nullptr)
        Owner->UploadQueue_Remove(this);
}

void SplitResourceName(const std::string& fileName, std::string& folder, std::string& name)
{
    // Both parts are put in one letter case because the registries find a loaded file by comparing
    // these strings exactly.
    folder = LowerCaseStr(ExtractPathStr(fileName));
    name = LowerCaseStr(ExtractNameStr(fileName));
}

void T3D_UniversalResource::SetFile(const std::string& fileName)
{
    SplitResourceName(fileName, Folder, FileName);
    int32_t size = -1;
    int64_t time = -1;
    if (!GetFileInfo(fileName, size, time)) {
        // Size and time are -1 for a file without information, whatever the failed call left in
        // them. That isn't an error here; the reading that follows deals with a missing file.
        size = -1;
        time = -1;
    }
    FileSize = size;
    FileTime = time;
    State = RESOURCE_FILE_READ;
}

// ---------------------------------------------------------------------------
// T3D_Texture

T3D_Texture::T3D_Texture(T3D_Render* owner, uint8_t automaticMipmaps, uint8_t keepData) : T3D_UniversalResource(owner)
{
    AutomaticMipmaps = automaticMipmaps;
    KeepData = keepData;
}

T3D_Texture::~T3D_Texture()
{
    // A loader thread may free a texture while the main thread performs the
    // queue: the texture's tasks go first, and its parts only afterwards.
    std::lock_guard<TCriticalSection> guard(UploadQueueLock);
    // Once the tasks are gone, nothing in the queue can reach the device objects and image levels
    // freed below.
    WithdrawQueuedUploads();
    if (State == RESOURCE_ON_DEVICE)
        ReleaseDeviceObjects(true);
    FreeImageLevels(ImageLevels);
}

int32_t T3D_Texture::BitsPerPixel(int32_t format)
{
    // A 4x4 block takes 8 bytes in DXT1 and 16 in DXT3 and DXT5, which makes 4 and 8 bits per
    // pixel.
    if (IsDxt(format))
        return static_cast<D3DFORMAT>(format) == D3DFMT_DXT1 ? 4 : 8;
    switch (format) {
    case 116:
        return 128;
    case 36:
    case 113:
    case 115:
        return 64;
    case 21:
    case 22:
    case 31:
    case 32:
    case 33:
    case 34:
    case 35:
    case 62:
    case 63:
    case 64:
    case 67:
    case 68:
    case 69:
    case 71:
    case 75:
    case 82:
    case 112:
    case 114:
        return 32;
    case 23:
    case 24:
    case 25:
    case 26:
    case 29:
    case 30:
    case 51:
    case 60:
    case 61:
    case 70:
    case 80:
    case 81:
    case 111:
        return 16;
    case 50:
        return 8;
    default:
        // An unlisted format counts as 0 bits, so its upload cost and its share of the byte totals
        // are 0 too.
        return 0;
    }
}

void T3D_Texture::Load(const std::string& fileName)
{
    SetFile(fileName);
    // False means an extension other than TGA or DDS. A TGA that fails to load still returns true
    // and shows itself by leaving ImageLevels empty.
    if (!ReadPixels(fileName)) {
        // Format 0 stops the program when the texture is made: name the file
        // for that stop.
        AppendEngineError("T3D_Texture.Load(" + fileName + ") -> UNSUPPORTED IMAGE FILE!");
    }
    // Set when pixels were read, because UploadNow takes a non-empty SourceFile as leave to free
    // the pixels and read them again later.
    SourceFile = ImageLevels.empty() ? std::string() : fileName;
    // The picture isn't scaled to the device size: 300x200 pixels go into the top left corner of a
    // 512x256 texture, and the rest is zeroed.
    DeviceWidth = PowerOfTwoSize(ImageWidth);
    DeviceHeight = PowerOfTwoSize(ImageHeight);
}

bool T3D_Texture::ReadPixels(const std::string& fileName)
{
    // The extension alone picks the reader. ImageLevels should be empty on entry, since a TGA
    // picture is appended to it.
    const std::string extension = ExtractExtUpper(fileName);
    if (extension == "TGA") {
        TImageBuffer* image = nullptr;
        int32_t format = 0;
        if (Load_TGA(fileName, format, image)) {
            SetIfChanged(Format, format);
            ImageLevels.push_back(image);
            SetIfChanged(ImageWidth, image->Width);
            SetIfChanged(ImageHeight, image->Height);
        }
        return true;
    }
    if (extension == "DDS") {
        int32_t format = 0, width = 0, height = 0;
        Load_DDS(fileName, format, ImageLevels, width, height);
        SetIfChanged(Format, format);
        SetIfChanged(ImageWidth, width);
        SetIfChanged(ImageHeight, height);
        // A file that brings its own smaller levels must not have them generated as well;
        // CreateDeviceObjects then makes as many levels as the file has.
        if (ImageLevels.size() > 1)
            SetIfChanged(AutomaticMipmaps, uint8_t{0});
        return true;
    }
    return false;
}

// Reads the header so that size and format are known at once, and leaves the pixels to
// Texture_Ready.
void T3D_Texture::LoadInfo(const std::string& fileName)
{
    SetFile(fileName);
    const std::string extension = ExtractExtUpper(fileName);
    if (extension != "TGA" && extension != "DDS") {
        Load(fileName); // says why no picture can come of it
        return;
    }
    int32_t format = 0, width = 0, height = 0, levels = 0;
    // If the header can't be read, Deferred isn't set here, and Texture_Load goes on to upload
    // straight away.
    if (Load_ImageInfo(fileName, format, width, height, levels)) {
        Format = format;
        ImageWidth = width;
        ImageHeight = height;
        // The same rule as in ReadPixels, applied early so that the setting is already right
        // before the pixels arrive.
        if (levels > 1)
            AutomaticMipmaps = 0;
        Deferred = 1;
        SourceFile = fileName;
    }
    DeviceWidth = PowerOfTwoSize(ImageWidth);
    DeviceHeight = PowerOfTwoSize(ImageHeight);
}

void T3D_Texture::SetSurface(const std::string& name, int32_t kind, int32_t depthFormat, int32_t format,
                             int32_t mipLevels, int32_t height, int32_t width)
{
    FileName = name;
    DepthFormat = depthFormat;
    Format = format;
    MipLevels = mipLevels;
    ImageWidth = width;
    ImageHeight = height;
    // Plain textures are rounded up to powers of two; render targets and offscreen surfaces keep
    // the exact size asked for, so a target can be copied to an offscreen surface of equal size.
    if (kind == TEXTURE_DEFAULT) {
        DeviceWidth = PowerOfTwoSize(width);
        DeviceHeight = PowerOfTwoSize(height);
    } else {
        DeviceWidth = width;
        DeviceHeight = height;
    }
    Offscreen = kind == TEXTURE_OFFSCREEN ? 1 : 0;
    RenderTarget = kind == TEXTURE_RENDERTARGET ? 1 : 0;
}

int32_t T3D_Texture::DepthBytes() const
{
    // Multiplied in 64 bits before dividing: 32 bits at 1024x768 come to 3145728 bytes. Without a
    // depth format the result is 0, so adding and subtracting it for such a target changes
    // nothing.
    return static_cast<int32_t>(static_cast<int64_t>(BitsPerPixel(DepthFormat)) * DeviceWidth * DeviceHeight / 8);
}

void T3D_Texture::Upload(uint8_t forced)
{
    // Device objects and the statistics change only under the queue lock,
    // whichever thread uploads or releases.
    std::lock_guard<TCriticalSection> guard(UploadQueueLock);
    // Counts the top level without mipmaps: 256x256 at 32 bits costs 262144 bytes.
    const int64_t cost = static_cast<int64_t>(BitsPerPixel(Format)) * DeviceWidth * DeviceHeight / 8;
    // A deferred upload leaves State and the device objects as they are and forgets the forced
    // flag, since PerformQueuedUpload passes 0.
    if (UploadQueue_Defer(*Owner, UPLOAD_TEXTURE, cost, this))
        return;
    UploadNow(forced);
}

void T3D_Texture::PerformQueuedUpload()
{
    UploadNow(0);
    // PreLoad brings a managed texture into video memory now instead of at its first draw.
    // Offscreen surfaces have no Texture, hence the check.
    if (Owner->PreloadingUploads != 0 && Texture != nullptr)
        Texture->PreLoad();
}

// Forced, it makes the device objects anew; unforced, it makes them if there are none and
// otherwise refills the existing ones. The pixels must be read first, because their format and
// number of levels decide what CreateDeviceObjects makes.
void T3D_Texture::UploadNow(uint8_t forced)
{
    // A picture read from a file keeps no copy of its pixels: an upload
    // after a device reset or of its group reads them again.
    if (ImageLevels.empty() && !SourceFile.empty())
        ReadPixels(SourceFile);
    // The old objects must come off the totals before CreateDeviceObjects overwrites their
    // pointers and adds the new ones.
    if (State == RESOURCE_ON_DEVICE && forced != 0)
        ReleaseDeviceObjects(true);
    if (forced != 0 || State != RESOURCE_ON_DEVICE)
        CreateDeviceObjects();
    State = RESOURCE_ON_DEVICE;
    FillDeviceObjects();
    // Pixels stay in memory just for a texture that keeps its data and has no source file to read
    // them from again.
    if (KeepData == 0 || !SourceFile.empty())
        FreeImageLevels(ImageLevels);
}

void T3D_Texture::CreateDeviceObjects()
{
    IDirect3DDevice9* device = Owner->Device;
    const UINT w = static_cast<UINT>(DeviceWidth), h = static_cast<UINT>(DeviceHeight);
    const D3DFORMAT format = static_cast<D3DFORMAT>(Format);
    // The order of the branches matters: target and offscreen kinds come first, then levels read
    // from a file, then generated mipmaps, then a requested level count, and last a single level.
    if (RenderTarget != 0) {
        D3DRetry(D3DOP_CreateTexture, [&] {
            return device->CreateTexture(w, h, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, &Texture, nullptr);
        });
        // This takes a reference of its own on the texture's top level, which ReleaseDeviceObjects
        // has to give back separately.
        D3DRetry(D3DOP_TextureGetSurfaceLevel, [&] { return Texture->GetSurfaceLevel(0, &Surface); });
        // A target made without a depth format (a pass that only copies or
        // draws 2D) has no depth surface: the device refuses format 0.
        if (DepthFormat != 0)
            D3DRetry(D3DOP_CreateDepthStencilSurface, [&] {
                return device->CreateDepthStencilSurface(w, h, static_cast<D3DFORMAT>(DepthFormat), D3DMULTISAMPLE_NONE,
                                                         0, TRUE, &DepthSurface, nullptr);
            });
        Owner->TextureBytes += DepthBytes();
        // A target counts as two objects, here and at the end, even without a depth surface;
        // ReleaseDeviceObjects subtracts the same two.
        Owner->TextureObjects += 1;
    } else if (Offscreen != 0) {
        D3DRetry(D3DOP_CreateOffscreenPlainSurface, [&] {
            // System memory, because GetRenderTargetData can copy a target only into such a
            // surface.
            return device->CreateOffscreenPlainSurface(w, h, format, D3DPOOL_SYSTEMMEM, &OffscreenSurface, nullptr);
        });
    } else if (ImageLevels.size() > 1) {
        const UINT levels = static_cast<UINT>(ImageLevels.size());
        D3DRetry(D3DOP_CreateTexture,
                 [&] { return device->CreateTexture(w, h, levels, 0, format, D3DPOOL_MANAGED, &Texture, nullptr); });
    } else if (AutomaticMipmaps != 0) {
        D3DRetry(D3DOP_CreateTexture, [&] {
            // A level count of 0 asks for the full chain, whose smaller levels the driver fills
            // from the top one.
            return device->CreateTexture(w, h, 0, D3DUSAGE_AUTOGENMIPMAP, format, D3DPOOL_MANAGED, &Texture, nullptr);
        });
        D3DRetry(D3DOP_TextureSetAutoGenFilterType, [&] { return Texture->SetAutoGenFilterType(D3DTEXF_ANISOTROPIC); });
    } else if (MipLevels > 1) {
        const UINT levels = static_cast<UINT>(MipLevels);
        D3DRetry(D3DOP_CreateTexture,
                 [&] { return device->CreateTexture(w, h, levels, 0, format, D3DPOOL_DEFAULT, &Texture, nullptr); });
    } else {
        D3DRetry(D3DOP_CreateTexture,
                 [&] { return device->CreateTexture(w, h, 1, 0, format, D3DPOOL_MANAGED, &Texture, nullptr); });
    }
    int64_t texels = static_cast<int64_t>(DeviceWidth) * DeviceHeight;
    // A full chain adds 1/4 + 1/16 + ... of the top level, about a third: 65536 texels become
    // 87381, which at 32 bits is 349524 bytes.
    if (ImageLevels.size() > 1 || AutomaticMipmaps != 0 || MipLevels > 1)
        texels = std::llround(static_cast<double>(texels) * 1.3333333);
    // Remembered so that the release subtracts exactly what was added, even if a later read of the
    // file changed Format.
    DeviceBytes = static_cast<int32_t>(texels * BitsPerPixel(Format) / 8);
    Owner->TextureBytes += DeviceBytes;
    Owner->TextureObjects += 1;
}

void T3D_Texture::FillDeviceObjects()
{
    // Render targets and offscreen surfaces without image levels end here and keep whatever
    // contents the device gave them.
    if (ImageLevels.empty() || Texture == nullptr)
        return;
    if (IsDxt(Format)) {
        const UINT deviceLevels = Texture->GetLevelCount();
        // Bounded by the device's levels too, since locking a level the texture doesn't have would
        // fail.
        for (size_t i = 0; i < ImageLevels.size() && i < deviceLevels; i++) {
            const TImageBuffer* level = ImageLevels[i];
            if (level == nullptr || level->Data == nullptr)
                continue;
            const UINT index = static_cast<UINT>(i);
            D3DLOCKED_RECT locked;
            D3DRetry(D3DOP_TextureLockRect,
                     [&] { return Texture->LockRect(index, &locked, nullptr, D3DLOCK_DISCARD); });
            // The device level is never smaller than the image's; bound the
            // copy by it all the same.
            const int32_t deviceRows = (std::max(1, DeviceHeight >> i) + 3) / 4;
            const int32_t rows = std::min(level->Height, deviceRows);
            // For DXT levels the image record's Width is used as bytes per row of blocks and
            // Height as the number of such rows.
            const int32_t rowBytes = level->Width;
            auto* to = static_cast<uint8_t*>(locked.pBits);
            const size_t copied = static_cast<size_t>(std::max(0, std::min(rowBytes, locked.Pitch)));
            if (rowBytes == locked.Pitch)
                std::memcpy(to, level->Data, static_cast<size_t>(rowBytes) * rows);
            else
                for (int32_t y = 0; y < rows; y++)
                    std::memcpy(to + static_cast<size_t>(y) * locked.Pitch,
                                level->Data + static_cast<size_t>(y) * rowBytes, copied);
            // Has to come before the unlock, as it writes through the locked pointer.
            ZeroUnwritten(Texture, index, true, locked, rows, copied);
            D3DRetry(D3DOP_TextureUnlockRect, [&] { return Texture->UnlockRect(index); });
        }
        return;
    }
    // Uncompressed pictures fill the top level alone.
    const TImageBuffer* image = ImageLevels[0];
    if (image == nullptr || image->Data == nullptr)
        return;
    const int32_t rowBytes = BitsPerPixel(Format) * ImageWidth / 8;
    // The image record bounds what is read, the device size what is written.
    const int32_t sourceRow = image->Width * (image->BitsPerPixel / 8);
    // The smallest of the three heights keeps the copy inside both the image and the device level.
    const int32_t rows = std::min({ImageHeight, image->Height, DeviceHeight});
    D3DLOCKED_RECT locked;
    D3DRetry(D3DOP_TextureLockRect, [&] { return Texture->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD); });
    auto* to = static_cast<uint8_t*>(locked.pBits);
    // One copy will do only if source and device rows are equally long and the heights agree;
    // otherwise padding would shift the rows.
    if (rowBytes == locked.Pitch && rowBytes == sourceRow && ImageHeight == DeviceHeight && rows == ImageHeight) {
        std::memcpy(to, image->Data, static_cast<size_t>(rowBytes) * rows);
        ZeroUnwritten(Texture, 0, false, locked, rows, static_cast<size_t>(rowBytes));
    } else {
        // A picture 300 pixels wide at 32 bits has rows of 1200 bytes; with a pitch of 2048 those
        // are copied and the other 848 are zeroed.
        const size_t bytes = static_cast<size_t>(std::max(0, std::min({rowBytes, sourceRow, locked.Pitch})));
        for (int32_t y = 0; y < rows; y++)
            std::memcpy(to + static_cast<size_t>(y) * locked.Pitch, image->Data + static_cast<size_t>(y) * sourceRow,
                        bytes);
        ZeroUnwritten(Texture, 0, false, locked, rows, bytes);
    }
    D3DRetry(D3DOP_TextureUnlockRect, [&] { return Texture->UnlockRect(0); });
}

// With count false the totals stay as they were, which suits a reset where the same texture is
// restored soon after. The pointers become null either way, so a later counted call fixes the
// totals without releasing twice.
void T3D_Texture::ReleaseDeviceObjects(bool count)
{
    if (RenderTarget != 0) {
        ReleaseObject(Surface);
        ReleaseObject(DepthSurface);
        if (count) {
            Owner->TextureBytes -= DepthBytes();
            Owner->TextureObjects -= 1;
        }
    }
    ReleaseObject(Texture);
    ReleaseObject(OffscreenSurface);
    if (count) {
        Owner->TextureBytes -= DeviceBytes;
        Owner->TextureObjects -= 1;
    }
}

void T3D_Texture::DropDeviceObjects()
{
    ReleaseDeviceObjects(false);
}

void T3D_Texture::Release(uint8_t freeData)
{
    std::lock_guard<TCriticalSection> guard(UploadQueueLock);
    // Without its data a queued upload could only fail; without freeing the
    // data the task stays and makes the texture again.
    if (freeData != 0)
        WithdrawQueuedUploads();
    // Checked after the withdrawal, so a released texture still loses its queued upload when its
    // data is to be freed.
    if (State == RESOURCE_RELEASED)
        return;
    if (State == RESOURCE_ON_DEVICE)
        ReleaseDeviceObjects(true);
    if (freeData != 0) {
        // An empty name and group 0 keep Texture_Load and the group operations from finding this
        // texture again.
        FileName.clear();
        Format = 0;
        DeviceWidth = 0;
        DeviceHeight = 0;
        Group = 0;
        FreeImageLevels(ImageLevels);
    }
    State = RESOURCE_RELEASED;
}

// ---------------------------------------------------------------------------
// The registry

T3D_Texture* TextureAt(const T3D_Render& render, int32_t slot)
{
    if (slot < 0 || slot >= render.TextureCount || slot >= TEXTURE_SLOTS)
        return nullptr;
    return render.Textures[static_cast<size_t>(slot)];
}

void ReleaseTargetStorage(const T3D_Render& render, int32_t slot, bool colour)
{
    const T3D_Texture* texture = TextureAt(render, slot);
    if (texture == nullptr || texture->RenderTarget == 0)
        return;
    // Texture objects, pointers and totals stay as they are; depth storage is given up in either
    // case, colour storage on request.
    if (texture->DepthSurface != nullptr)
        D3D9_ReleaseStorage(texture->DepthSurface);
    if (colour && texture->Texture != nullptr)
        D3D9_ReleaseStorage(texture->Texture);
}

void T3D_Render::Texture_SetLoadOptions(int32_t flags, int32_t group)
{
    // Stays in force for later loads and creations until the next call; textures that already
    // exist keep their own settings.
    TextureLoadFlags = flags;
    TextureLoadGroup = group;
}

int32_t T3D_Render::Texture_Load(const std::string& fileName, bool onFirstUse)
{
    // The renderer's own switch can turn first-use loading on for a caller that didn't ask for it,
    // but never off.
    onFirstUse = onFirstUse || TexturesOnFirstUse.load(std::memory_order_relaxed);
    std::string folder, name;
    SplitResourceName(fileName, folder, name);
    for (int32_t slot = 0; slot < TextureCount; slot++) {
        const T3D_Texture* texture = Textures[static_cast<size_t>(slot)];
        if (texture != nullptr && texture->FileName == name && texture->Folder == folder) {
            // A caller that wants the texture now may meet one that was registered for first use,
            // so it is finished here. The found texture keeps its first group and flags.
            if (!onFirstUse)
                Texture_Ready(slot);
            return slot;
        }
    }
    const int32_t slot = FreeTextureSlot(*this, "T3D_Render.Texture_Load", fileName);
    auto* texture = new T3D_Texture(this, (TextureLoadFlags & TEXTURE_NO_MIPMAPS) == 0 ? 1 : 0,
                                    (TextureLoadFlags & TEXTURE_KEEP_DATA) != 0 ? 1 : 0);
    texture->SlotIndex = slot;
    texture->Group = static_cast<uint32_t>(TextureLoadGroup);
    Textures[static_cast<size_t>(slot)] = texture;
    if (onFirstUse) {
        texture->LoadInfo(fileName);
        // Returns without an upload; the slot is valid, and Texture_Ready must run before the
        // texture is drawn.
        if (texture->Deferred != 0)
            return slot;
    } else {
        texture->Load(fileName);
    }
    texture->Upload(1);
    return slot;
}

void T3D_Render::Texture_Ready(int32_t slot)
{
    T3D_Texture* texture = TextureAt(*this, slot);
    // A quick test without the lock for the common case. The acquire pairs with the release store
    // at the end, so a thread that reads 0 also sees the finished texture.
    if (texture == nullptr || texture->Deferred.load(std::memory_order_acquire) == 0)
        return;
    std::lock_guard<std::mutex> guard(DeferredTextureLock);
    // Another thread may have finished the texture while this one waited; without this second test
    // its pixels would be read twice.
    if (texture->Deferred.load(std::memory_order_relaxed) == 0)
        return;
    texture->ReadPixels(texture->SourceFile);
    // Takes UploadQueueLock while DeferredTextureLock is held. Code that takes both must keep this
    // order or risk a deadlock.
    texture->Upload(1);
    // Whoever sees it ready sees it made (or queued, as any upload of a
    // loader is).
    texture->Deferred.store(0, std::memory_order_release);
}

int32_t T3D_Render::Texture_Create(int32_t kind, int32_t width, int32_t height, int32_t mipLevels, int32_t format,
                                   int32_t depthFormat)
{
    const int32_t slot = FreeTextureSlot(*this, "T3D_Render.Texture_Create", std::to_string(kind));
    std::string prefix;
    uint8_t mipmaps = 0, keep = 0;
    if (kind == TEXTURE_OFFSCREEN) {
        prefix = "OFFSCREEN_";
    } else if (kind == TEXTURE_RENDERTARGET) {
        prefix = "RENDERTARGET_";
    } else {
        prefix = "DEFAULT_";
        keep = (TextureLoadFlags & TEXTURE_KEEP_DATA) != 0 ? 1 : 0;
        // Generated mipmaps are for textures with one level or none requested; an explicit count
        // above 1 rules them out.
        mipmaps = mipLevels <= 1 && (TextureLoadFlags & TEXTURE_NO_MIPMAPS) == 0 ? 1 : 0;
    }
    auto* texture = new T3D_Texture(this, mipmaps, keep);
    texture->SlotIndex = slot;
    texture->Group = static_cast<uint32_t>(TextureLoadGroup);
    Textures[static_cast<size_t>(slot)] = texture;
    // The slot number tells the names apart, as in RENDERTARGET_12. Mind the arguments: height
    // comes before width.
    texture->SetSurface(prefix + std::to_string(slot), kind, depthFormat, format, mipLevels, height, width);
    texture->Upload(1);
    return slot;
}

void T3D_Render::Texture_CopyRenderTarget(int32_t source, int32_t target)
{
    T3D_Texture* from = TextureAt(*this, source);
    T3D_Texture* to = TextureAt(*this, target);
    if (from == nullptr || to == nullptr || from->Surface == nullptr || to->OffscreenSurface == nullptr)
        return;
    // A full copy replaces a copy still waiting for a read, so the pending one is cancelled.
    to->ReadBackSource = -1;
    D3DRetry(D3DOP_GetRenderTargetData,
             [&] { return Device->GetRenderTargetData(from->Surface, to->OffscreenSurface); });
}

void T3D_Render::Texture_CopyRenderTargetOnRead(int32_t source, int32_t target)
{
    T3D_Texture* from = TextureAt(*this, source);
    T3D_Texture* to = TextureAt(*this, target);
    if (from == nullptr || to == nullptr || from->Surface == nullptr || to->OffscreenSurface == nullptr)
        return;
    // Nothing is copied yet. The source's version is noted so that Texture_ReadPixel can tell
    // whether the target has been drawn to since.
    to->ReadBackSource = source;
    to->ReadBackVersion = D3D9_WrittenVersion(from->Surface);
}

void T3D_Render::Texture_ReadPixel(int32_t slot, int32_t x, int32_t y, void* buffer)
{
    T3D_Texture* texture = TextureAt(*this, slot);
    if (texture == nullptr || texture->Offscreen == 0 || texture->OffscreenSurface == nullptr || buffer == nullptr)
        return;
    // Callers pass positions derived from the mouse: outside the surface
    // nothing is read.
    if (x < 0 || y < 0 || x >= texture->DeviceWidth || y >= texture->DeviceHeight)
        return;
    const int32_t bytes = ReadPixelBytes(texture->Format);
    if (bytes == 0)
        return;
    TRect rect;
    rect.Left = x;
    rect.Top = y;
    // Right and bottom are exclusive, so this rectangle covers one pixel.
    rect.Right = x + 1;
    rect.Bottom = y + 1;
    if (texture->ReadBackSource >= 0) {
        const T3D_Texture* from = TextureAt(*this, texture->ReadBackSource);
        if (from == nullptr || from->Surface == nullptr) {
            // The source is gone, so the read falls back on what the offscreen surface already
            // holds.
            texture->ReadBackSource = -1;
        } else if (D3D9_WrittenVersion(from->Surface) == texture->ReadBackVersion) {
            // Only the texel read; the layer leaves out a copy it still holds.
            D3DRetry(D3DOP_GetRenderTargetData, [&] {
                return D3D9_GetRenderTargetRect(Device, from->Surface, texture->OffscreenSurface, rect);
            });
        } else {
            // The target was written after the request: it is copied whole as it stands now, which
            // also ends the pending state, and later reads use that copy.
            Texture_CopyRenderTarget(texture->ReadBackSource, slot);
        }
    }
    D3DLOCKED_RECT locked;
    // If the lock fails, the caller's buffer keeps its old contents.
    if (texture->OffscreenSurface->LockRect(&locked, &rect, D3DLOCK_READONLY) != D3D_OK)
        return;
    // The lock covers a single pixel, so pBits points right at it. The buffer needs room for up to
    // 16 bytes, depending on the format.
    std::memcpy(buffer, locked.pBits, static_cast<size_t>(bytes));
    texture->OffscreenSurface->UnlockRect();
}

namespace {

struct TPickingCheckCounters {
    std::atomic<int64_t> Map{0}, Battle{0}, Mismatches{0};
    ~TPickingCheckCounters()
    {
        // The destructor runs at program exit, so the totals are printed once, and not at all with
        // the check off.
        if (PickingCheckOn())
            std::fprintf(stderr, "picking-checks map %" PRId64 " battle %" PRId64 " mismatches %" PRId64 "\n",
                         Map.load(), Battle.load(), Mismatches.load());
    }
} PickingChecks;

// The texel as the whole target holds it: the target copied in full, as
// readers did before they copied only what they read. The reader's copy is
// left alone so that its own reads stay what they would be without the check.
bool ReadWholeTargetTexel(T3D_Render& render, int32_t source, int32_t x, int32_t y, void* buffer, int32_t& bytes)
{
    const T3D_Texture* from = TextureAt(render, source);
    if (render.Device == nullptr || from == nullptr || from->Surface == nullptr)
        return false;
    bytes = ReadPixelBytes(from->Format);
    D3DSURFACE_DESC desc{};
    // Checked against the surface's own description, because the source is a render target and not
    // the reader's offscreen surface.
    if (bytes == 0 || from->Surface->GetDesc(&desc) != D3D_OK || x < 0 || y < 0 ||
        x >= static_cast<int32_t>(desc.Width) || y >= static_cast<int32_t>(desc.Height))
        return false;
    IDirect3DSurface9* copy = nullptr;
    // A new surface for every check is slow, but it leaves the reader's surface and its pending
    // copy untouched.
    if (render.Device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                   nullptr) != D3D_OK ||
        copy == nullptr)
        return false;
    bool read = false;
    const TRect texel{x, y, x + 1, y + 1};
    D3DLOCKED_RECT locked{};
    if (render.Device->GetRenderTargetData(from->Surface, copy) == D3D_OK &&
        copy->LockRect(&locked, &texel, D3DLOCK_READONLY) == D3D_OK) {
        std::memcpy(buffer, locked.pBits, static_cast<size_t>(bytes));
        copy->UnlockRect();
        read = true;
    }
    // Reached whether or not the copy and the lock worked, so the temporary surface isn't leaked.
    copy->Release();
    return read;
}

std::string TexelHex(const void* texel, int32_t bytes)
{
    std::string hex;
    // Two digits and the terminator; the bytes 0F and A0 come out as 0FA0, in memory order.
    char digits[3];
    for (int32_t i = 0; i < bytes; i++) {
        std::snprintf(digits, sizeof digits, "%02X", static_cast<const uint8_t*>(texel)[i]);
        hex += digits;
    }
    return hex;
}

} // namespace

bool PickingCheckOn()
{
    // Read once and kept, so changing the variable while the program runs has no effect. Unset,
    // empty and 0 all mean off.
    static const bool on = [] {
        const char* value = std::getenv("DUSKMARCH_CHECK_PICKING");
        return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
    }();
    return on;
}

bool CheckPickingRead(T3D_Render& render, TPickingCheckPlace place, const char* what, int32_t source, int32_t x,
                      int32_t y, const void* read)
{
    if (!PickingCheckOn())
        return true;
    // 16 bytes is the largest size ReadPixelBytes returns.
    uint8_t whole[16] = {};
    int32_t bytes = 0;
    (place == TPickingCheckPlace::Map ? PickingChecks.Map : PickingChecks.Battle)++;
    const char* where = place == TPickingCheckPlace::Map ? "map" : "battle";
    // A check that couldn't be made counts as a mismatch, so it can't pass unnoticed.
    if (!ReadWholeTargetTexel(render, source, x, y, whole, bytes)) {
        PickingChecks.Mismatches++;
        std::fprintf(stderr, "picking mismatch %s %s at %d,%d: the whole target could not be read\n", where, what, x,
                     y);
        return false;
    }
    // Compares as many bytes as the source's format has, so the caller's data must be at least
    // that long.
    if (std::memcmp(whole, read, static_cast<size_t>(bytes)) == 0)
        return true;
    PickingChecks.Mismatches++;
    std::fprintf(stderr, "picking mismatch %s %s at %d,%d: read %s whole %s\n", where, what, x, y,
                 TexelHex(read, bytes).c_str(), TexelHex(whole, bytes).c_str());
    return false;
}

TPickingCheckCounts PickingCheckCounts()
{
    // The counters are loaded one after another, so a check running on another thread may show in
    // one and not yet in the next.
    return {PickingChecks.Map.load(), PickingChecks.Battle.load(), PickingChecks.Mismatches.load()};
}

void T3D_Render::Texture_Free(int32_t slot, uint8_t destroy)
{
    T3D_Texture* texture = TextureAt(*this, slot);
    if (texture == nullptr)
        return;
    texture->Release(destroy);
    // Without destroy the object keeps its slot, name and group, so Texture_ReuploadGroup can
    // bring it back; with it the slot is free for the next texture.
    if (destroy != 0) {
        delete texture;
        Textures[static_cast<size_t>(slot)] = nullptr;
    }
}

void T3D_Render::Texture_FreeGroup(int32_t group, uint8_t destroy)
{
    for (int32_t slot = 0; slot < TextureCount; slot++) {
        const T3D_Texture* texture = Textures[static_cast<size_t>(slot)];
        // Groups are bits: a mask of 6 matches textures of group 2 or 4, and a mask of 0 matches
        // none.
        if (texture != nullptr && (texture->Group & static_cast<uint32_t>(group)) != 0)
            Texture_Free(slot, destroy);
    }
}

void T3D_Render::Texture_ReuploadGroup(int32_t group)
{
    for (int32_t slot = 0; slot < TextureCount; slot++) {
        T3D_Texture* texture = Textures[static_cast<size_t>(slot)];
        if (texture != nullptr && (texture->Group & static_cast<uint32_t>(group)) != 0)
            texture->Upload(0);
    }
}
