// The parts check of T3D_Scene: a frame drawn in part, or over kept
// pictures, compared with a whole drawing of the same frame.
#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/QX9_Render_Scenes.h"
#include "render/resources/QX9_Render_Textures.h"

namespace {

struct TPartsCheckCounters {
    std::atomic<int64_t> Frames{0}, Mismatches{0};
    bool On = false;
    ~TPartsCheckCounters()
    {
        if (On)
            std::fprintf(stderr, "parts-checks frames %" PRId64 " mismatches %" PRId64 "\n", Frames.load(),
                         Mismatches.load());
    }
} PartsChecks;

const std::string& PartsCheckScene()
{
    static const std::string scene = [] {
        const char* value = std::getenv("DUSKMARCH_CHECK_PARTS");
        const std::string name = value != nullptr && std::strcmp(value, "0") != 0 ? value : "";
        PartsChecks.On = !name.empty();
        return name;
    }();
    return scene;
}

// A surface's pixels as one block of rows; empty when it cannot be read.
struct TSurfacePixels {
    int32_t Width = 0, Height = 0, Bytes = 0;
    D3DFORMAT Format = D3DFMT_UNKNOWN;
    std::vector<uint8_t> Data;
};

TSurfacePixels ReadSurface(IDirect3DDevice9* device, IDirect3DSurface9* surface)
{
    TSurfacePixels pixels;
    D3DSURFACE_DESC desc{};
    if (device == nullptr || surface == nullptr || surface->GetDesc(&desc) != D3D_OK)
        return pixels;
    int32_t bytes = 0;
    switch (desc.Format) {
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_R32F:
        bytes = 4;
        break;
    case D3DFMT_R5G6B5:
        bytes = 2;
        break;
    case D3DFMT_A16B16G16R16:
        bytes = 8;
        break;
    default:
        return pixels;
    }
    IDirect3DSurface9* copy = nullptr;
    if (device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                            nullptr) != D3D_OK ||
        copy == nullptr)
        return pixels;
    D3DLOCKED_RECT locked{};
    if (device->GetRenderTargetData(surface, copy) == D3D_OK &&
        copy->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
        pixels.Width = static_cast<int32_t>(desc.Width);
        pixels.Height = static_cast<int32_t>(desc.Height);
        pixels.Bytes = bytes;
        pixels.Format = desc.Format;
        const size_t row = static_cast<size_t>(pixels.Width) * static_cast<size_t>(bytes);
        pixels.Data.resize(row * static_cast<size_t>(pixels.Height));
        for (int32_t y = 0; y < pixels.Height; y++)
            std::memcpy(pixels.Data.data() + row * static_cast<size_t>(y),
                        static_cast<const uint8_t*>(locked.pBits) + static_cast<ptrdiff_t>(locked.Pitch) * y, row);
        copy->UnlockRect();
    }
    copy->Release();
    return pixels;
}

// How far a pixel of one picture is from the other's: the largest channel
// difference in levels for 8-bit colour, the absolute difference for a
// float, and 0 or 1 (same bytes or not) for the other formats.
double PixelDifference(const TSurfacePixels& a, const TSurfacePixels& b, size_t at)
{
    const uint8_t* p = a.Data.data() + at;
    const uint8_t* q = b.Data.data() + at;
    switch (a.Format) {
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8R8G8B8: {
        const int32_t channels = a.Format == D3DFMT_X8R8G8B8 ? 3 : 4;
        int32_t most = 0;
        for (int32_t c = 0; c < channels; c++)
            most = std::max(most, std::abs(int32_t{p[c]} - int32_t{q[c]}));
        return most;
    }
    case D3DFMT_R32F: {
        float x = 0, y = 0;
        std::memcpy(&x, p, sizeof x);
        std::memcpy(&y, q, sizeof y);
        if (std::memcmp(&x, &y, sizeof x) == 0)
            return 0;
        const double d = std::fabs(static_cast<double>(x) - static_cast<double>(y));
        return std::isfinite(d) && d > 0 ? d : 1e30;
    }
    default:
        return std::memcmp(p, q, static_cast<size_t>(a.Bytes)) == 0 ? 0 : 1;
    }
}

// Colour may differ by the rounding of another order of blending; the
// other formats hold values that a part must give exactly.
double Tolerance(D3DFORMAT format)
{
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8 ? 2 : 0;
}

} // namespace

bool PartsCheckOn(const std::string& sceneName)
{
    const std::string& scene = PartsCheckScene();
    return !scene.empty() && (scene == "1" || scene == sceneName);
}

TPartsCheckCounts PartsCheckCounts()
{
    return {PartsChecks.Frames.load(), PartsChecks.Mismatches.load()};
}

void T3D_Scene::CheckAgainstWholeDrawing()
{
    // Only a frame that drew something, and could have taken a short cut.
    if (Stats.PassesRendered == 0 || KeepUnchangedPasses == 0)
        return;
    IDirect3DDevice9* device = Owner->Device;
    // The targets as this frame left them, once each (passes share some).
    struct TChecked {
        IDirect3DSurface9* Surface = nullptr;
        std::string Pass;
        TSurfacePixels Drawn;
    };
    std::vector<TChecked> checked;
    for (int32_t i = 0; i < PassCount; i++) {
        T3D_RenderPass* pass = Passes[static_cast<size_t>(i)];
        if (pass == nullptr || PassEnabled[static_cast<size_t>(i)] == 0 || pass->DrawnOnRead != 0)
            continue;
        IDirect3DSurface9 *target = nullptr, *depth = nullptr;
        pass->SurfacesDrawn(target, depth);
        const auto it = std::find_if(checked.begin(), checked.end(),
                                     [&](const TChecked& c) { return c.Surface == target; });
        if (it != checked.end()) {
            it->Pass += "+" + pass->Name;
            continue;
        }
        checked.push_back({target, pass->Name, ReadSurface(device, target)});
    }

    // The whole drawing: every pass from nothing, none from a kept picture.
    // What the passes drawn on read hold stays theirs.
    const T3D_SceneStats stats = Stats;
    // The records of what each pass drew stay the frame's: the digests
    // count the static groups, which the whole drawing leaves out, and the
    // next frame is to choose what it draws as it would without the check.
    struct TDrawnRecord {
        uint64_t Digest = 0, Head = 0;
        std::vector<T3D_DrawnEntry> Entries;
        TRect Part;
    };
    std::vector<TDrawnRecord> records(static_cast<size_t>(PassCount));
    for (int32_t i = 0; i < PassCount; i++)
        if (const T3D_RenderPass* pass = Passes[static_cast<size_t>(i)])
            records[static_cast<size_t>(i)] = {pass->DrawnDigest, pass->DrawnHead, pass->DrawnEntries,
                                               pass->DrawnPart};
    // A static picture that saw the sampled targets as they are sees them
    // so after the whole drawing too, which leaves their texels as the
    // frame drew them (else the check reports it).
    std::vector<uint8_t> staticCurrent(static_cast<size_t>(PassCount), 0);
    for (int32_t i = 0; i < PassCount; i++)
        if (const T3D_RenderPass* pass = Passes[static_cast<size_t>(i)])
            staticCurrent[static_cast<size_t>(i)] =
                SampledVersions(*Owner, pass->StaticSamples) == pass->StaticSampled ? 1 : 0;
    std::vector<uint32_t> groups(static_cast<size_t>(PassCount), 0);
    std::vector<uint8_t> onRead(static_cast<size_t>(PassCount), 0);
    for (int32_t i = 0; i < PassCount; i++)
        if (T3D_RenderPass* pass = Passes[static_cast<size_t>(i)]) {
            groups[static_cast<size_t>(i)] = pass->StaticGroups;
            onRead[static_cast<size_t>(i)] = pass->RedrawNeeded;
            pass->StaticGroups = 0;
        }
    KeepUnchangedPasses = 0;
    device->BeginScene();
    DrawChosenPasses();
    device->EndScene();
    KeepDrawnVersions();
    KeepUnchangedPasses = 1;
    for (int32_t i = 0; i < PassCount; i++)
        if (T3D_RenderPass* pass = Passes[static_cast<size_t>(i)]) {
            pass->StaticGroups = groups[static_cast<size_t>(i)];
            if (staticCurrent[static_cast<size_t>(i)] != 0)
                pass->StaticSampled = SampledVersions(*Owner, pass->StaticSamples);
            if (pass->DrawnOnRead != 0) {
                pass->RedrawNeeded = onRead[static_cast<size_t>(i)];
                continue;
            }
            TDrawnRecord& record = records[static_cast<size_t>(i)];
            pass->DrawnDigest = record.Digest;
            pass->DrawnHead = record.Head;
            pass->DrawnEntries = std::move(record.Entries);
            pass->DrawnPart = record.Part;
        }
    Stats = stats;

    PartsChecks.Frames++;
    for (const TChecked& c : checked) {
        const TSurfacePixels whole = ReadSurface(device, c.Surface);
        if (c.Drawn.Data.empty() || whole.Data.size() != c.Drawn.Data.size())
            continue;
        const double tolerance = Tolerance(whole.Format);
        int64_t differ = 0;
        double most = 0;
        int32_t firstX = -1, firstY = -1;
        TRect bounds;
        for (size_t at = 0; at < whole.Data.size(); at += static_cast<size_t>(whole.Bytes)) {
            const double d = PixelDifference(c.Drawn, whole, at);
            if (!(d > tolerance))
                continue;
            const int32_t texel = static_cast<int32_t>(at / static_cast<size_t>(whole.Bytes));
            const int32_t x = texel % whole.Width, y = texel / whole.Width;
            if (differ == 0) {
                firstX = x;
                firstY = y;
            }
            UniteRect(bounds, TRect{x, y, x + 1, y + 1});
            differ++;
            most = std::max(most, d);
        }
        if (differ == 0)
            continue;
        PartsChecks.Mismatches++;
        std::fprintf(stderr,
                     "parts mismatch %s %s: %" PRId64 " pixels differ, at most %g, first at %d,%d, within %d,%d-%d,%d\n",
                     Name.c_str(), c.Pass.c_str(), differ, most, firstX, firstY, bounds.Left, bounds.Top,
                     bounds.Right, bounds.Bottom);
    }
}
