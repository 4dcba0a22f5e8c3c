// Vertex and index buffers (a CPU copy sent to GL when changed) and vertex
// declarations.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "platform/d3d9/D3D9_Internal.h"
#include "platform/d3d9/D3D9_TestHook.h"

namespace {
// Callers write through Lock straight into the CPU bytes, and Unlock marks them dirty, gives them
// a new version and raises this count. EnsureGL sends the bytes when a GL name is next asked for.
// The vertex and index buffers wrap the same data object and add the device's lock and the test
// hook. The count also rises when a buffer is created or destroyed, so an equal count at two
// moments means that no buffer came, went or was unlocked in between. Declarations do not touch
// it; they work out their vertex size once, when made.
std::atomic<uint64_t> BufferChangeCount{1};
} // namespace

void D3D9_BufferChanged()
{
    BufferChangeCount.fetch_add(1, std::memory_order_acq_rel);
}

// The acquire here pairs with the release in D3D9_BufferChanged: a thread that sees a new count
// also sees what was written before it was raised.
uint64_t D3D9_BufferChanges()
{
    return BufferChangeCount.load(std::memory_order_acquire);
}

// Needs a current GL context. A change sends the whole buffer, not just the locked range. The flag
// is set but not cleared here, so one flag can gather the result of several calls.
GLuint TD3D9BufferData::EnsureGL(bool& uploaded)
{
    if (Gl == 0) {
        glCreateBuffers(1, &Gl);
        glNamedBufferData(Gl, static_cast<GLsizeiptr>(Bytes.size()), Bytes.data(), GL_STATIC_DRAW);
        // Kept so that the owner's destructor takes the same amount off the figures again.
        StorageBytes = static_cast<int64_t>(Bytes.size());
        D3D9_CountStorage(TD3D9StorageFigures::Buffers, StorageBytes);
        Dirty = false;
        uploaded = true;
    } else if (Dirty) {
        glNamedBufferSubData(Gl, 0, static_cast<GLsizeiptr>(Bytes.size()), Bytes.data());
        Dirty = false;
        uploaded = true;
    }
    return Gl;
}

HRESULT TD3D9BufferData::Lock(UINT offset, UINT size, void** data)
{
    if (data == nullptr || Locked || offset > Bytes.size())
        return D3DERR_INVALIDCALL;
    // Size 0 means up to the end. The test subtracts so that it cannot wrap: with 100 bytes and
    // offset 60, 40 remain and a size of 50 is refused.
    if (size != 0 && size > Bytes.size() - offset)
        return D3DERR_INVALIDCALL;
    Locked = true;
    *data = Bytes.data() + offset;
    return D3D_OK;
}

HRESULT TD3D9BufferData::Unlock()
{
    if (!Locked)
        return D3DERR_INVALIDCALL;
    Locked = false;
    Dirty = true;
    // Nothing tells whether the caller really wrote through the pointer, so each unlock counts as
    // new content.
    Written = D3D9_NewSerial();
    D3D9_BufferChanged();
    return D3D_OK;
}

// ---------------------------------------------------------------------------

TD3D9VertexBuffer::TD3D9VertexBuffer(TD3D9Device* device, UINT length) : Device(device)
{
    Data.Bytes.assign(length, 0);
    Data.Serial = D3D9_NewSerial();
    D3D9_BufferChanged();
    Device->ResourceCreated();
}

TD3D9VertexBuffer::~TD3D9VertexBuffer()
{
    D3D9_CountStorage(TD3D9StorageFigures::Buffers, -Data.StorageBytes);
    // The last release may come on a thread without a GL context, so the name goes through the
    // device, which deletes it when it can.
    if (Data.Gl != 0)
        Device->DeleteGL(TGLDeleteKind::Buffer, Data.Gl);
    D3D9_BufferChanged();
    // Must stay last: it may delete the device if the caller has already let go of it.
    Device->ResourceDestroyed();
}

ULONG TD3D9VertexBuffer::AddRef()
{
    return ++Refs;
}

ULONG TD3D9VertexBuffer::Release()
{
    ULONG left = --Refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT TD3D9VertexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags)
{
    (void)flags;
    if (HRESULT injected = D3D9Test_Injected("VertexBuffer.Lock"))
        return injected;
    std::lock_guard<std::recursive_mutex> guard(Device->Lock);
    return Data.Lock(offset, size, data);
}

HRESULT TD3D9VertexBuffer::Unlock()
{
    if (HRESULT injected = D3D9Test_Injected("VertexBuffer.Unlock"))
        return injected;
    std::lock_guard<std::recursive_mutex> guard(Device->Lock);
    return Data.Unlock();
}

TD3D9IndexBuffer::TD3D9IndexBuffer(TD3D9Device* device, UINT length, D3DFORMAT format) : Device(device), Format(format)
{
    Data.Bytes.assign(length, 0);
    Data.Serial = D3D9_NewSerial();
    D3D9_BufferChanged();
    Device->ResourceCreated();
}

TD3D9IndexBuffer::~TD3D9IndexBuffer()
{
    D3D9_CountStorage(TD3D9StorageFigures::Buffers, -Data.StorageBytes);
    if (Data.Gl != 0)
        Device->DeleteGL(TGLDeleteKind::Buffer, Data.Gl);
    D3D9_BufferChanged();
    Device->ResourceDestroyed();
}

ULONG TD3D9IndexBuffer::AddRef()
{
    return ++Refs;
}

ULONG TD3D9IndexBuffer::Release()
{
    ULONG left = --Refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT TD3D9IndexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags)
{
    (void)flags;
    if (HRESULT injected = D3D9Test_Injected("IndexBuffer.Lock"))
        return injected;
    std::lock_guard<std::recursive_mutex> guard(Device->Lock);
    return Data.Lock(offset, size, data);
}

HRESULT TD3D9IndexBuffer::Unlock()
{
    if (HRESULT injected = D3D9Test_Injected("IndexBuffer.Unlock"))
        return injected;
    std::lock_guard<std::recursive_mutex> guard(Device->Lock);
    // The caller may have written other indices, so the kept range no longer holds.
    RangeKnown = false;
    return Data.Unlock();
}

// Gives the lowest and highest index and keeps them until the next unlock: 5, 2, 9 gives 2 and 9.
// A buffer too short for one index leaves Low above High and returns false.
bool TD3D9IndexBuffer::IndexRange(uint32_t& low, uint32_t& high)
{
    // While locked the caller may still be writing: work it out afresh.
    if (!RangeKnown || Data.Locked) {
        const bool wide = Format == D3DFMT_INDEX32;
        const size_t count = Data.Bytes.size() / (wide ? 4 : 2);
        Low = UINT32_MAX;
        High = 0;
        for (size_t i = 0; i < count; i++) {
            uint32_t index = 0;
            if (wide) {
                std::memcpy(&index, Data.Bytes.data() + i * 4, 4);
            } else {
                uint16_t value = 0;
                std::memcpy(&value, Data.Bytes.data() + i * 2, 2);
                index = value;
            }
            Low = std::min(Low, index);
            High = std::max(High, index);
        }
        RangeKnown = !Data.Locked;
    }
    low = Low;
    high = High;
    return Low <= High;
}

// The end is exclusive and 64 bits wide, so it can lie past the highest 32-bit index. A count of 0
// passes. The copies by memcpy let the indices start at any address.
bool D3D9_IndicesWithin(const void* indices, bool wide, size_t count, uint64_t low, uint64_t end)
{
    const auto* bytes = static_cast<const uint8_t*>(indices);
    for (size_t i = 0; i < count; i++) {
        uint32_t index = 0;
        if (wide) {
            std::memcpy(&index, bytes + i * 4, 4);
        } else {
            uint16_t value = 0;
            std::memcpy(&value, bytes + i * 2, 2);
            index = value;
        }
        if (index < low || index >= end)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------

TD3D9VertexDeclaration::TD3D9VertexDeclaration(TD3D9Device* device, std::vector<D3DVERTEXELEMENT9> elements)
    : Device(device), Elements(std::move(elements)), Serial(D3D9_NewSerial())
{
    // Bytes of each declaration type, D3DDECLTYPE_FLOAT1 .. USHORT4N.
    static const UINT TypeBytes[] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8};
    for (const D3DVERTEXELEMENT9& element : Elements) {
        if (element.Usage == D3DDECLUSAGE_POSITIONT)
            PreTransformed = true;
        // The size is the farthest end, not a sum: a FLOAT3 at 0 and a D3DCOLOR at 12 give 16. The
        // end marker's type lies past the table and adds nothing.
        if (element.Type < std::size(TypeBytes))
            VertexBytes = std::max<UINT>(VertexBytes, element.Offset + TypeBytes[element.Type]);
    }
    Device->ResourceCreated();
}

TD3D9VertexDeclaration::~TD3D9VertexDeclaration()
{
    Device->ResourceDestroyed();
}

ULONG TD3D9VertexDeclaration::AddRef()
{
    return ++Refs;
}

ULONG TD3D9VertexDeclaration::Release()
{
    ULONG left = --Refs;
    if (left == 0)
        delete this;
    return left;
}
